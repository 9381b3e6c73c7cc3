/*
 * Describes text blocks, text segments and table columns as lists of named features for the
 * learners. EiPartyFeatures, EiFieldFeatures and EiColumnFeatures each combine position,
 * typography, labels and the kind of value found, with measured quantities reduced to buckets. The
 * small text tests and shape functions above them supply the parts, and the name functions
 * translate between field keys or column roles and class names. A feature is known only by its
 * text, so changing a key or a bucket limit changes what a learner sees, and samples made before
 * no longer match.
 */
#include "einvoice/recognize/zefEInvoice.Learn.h"

#include <algorithm>
#include <array>
#include <map>

#include "einvoice/recognize/zefEInvoice.Pattern.h"
#include "einvoice/recognize/zefEInvoice.Recognize.h"
#include "platform/rtl/zefRtl.Character.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// Case is ignored, and the word boundaries keep short forms from matching inside a word: "AG" is
// not found in "Tag".
ZEF_PATTERN(CompanyName,
            R"((?i)\b(GmbH|AG|KG|OHG|UG|e\.?K\.?|e\.?V\.?|Ltd\.?|Limited|Inc\.?|LLC|S\.?A\.?|S\.?L\.?|S\.?r\.?l\.?|SARL|SAS|B\.?V\.?|N\.?V\.?|Oy|AB|A/S|ApS|Sp\. z o\.o\.|s\.r\.o\.|GesmbH|mbH)\b)")
ZEF_PATTERN(Phone, R"((?i)(tel|phone|fon|fax)\b|\+\d{2}[\s\d/-]{6,})")
ZEF_PATTERN(Amount, R"(\d{1,3}([.,]\d{3})*[.,]\d{2}\b)")
ZEF_PATTERN(ForAttention, R"((?i)\b(z\.\s?Hd\.?|zu Händen|Attn\.?|Attention|c/o)\b)")
ZEF_PATTERN(ShapeDate, R"(^\d{1,2}[./]\d{1,2}[./]\d{2,4})")
ZEF_PATTERN(ShapePercent, R"(^-?\d{1,3}([.,]\d{1,4})?[\s\x{00A0}]*%)")
ZEF_PATTERN(ShapeAmount, R"(^[-−]?(€|EUR|\$|£)?\s?\d{1,3}([.,\s]\d{3})*[.,]\d{2}(\b|\s|$))")
ZEF_PATTERN(ShapeQuantityUnit, R"(^\d{1,5}([.,]\d{1,3})?\s*[\p{L}]{1,6}\.?$)")
ZEF_PATTERN(ShapeWhole, R"(^\d{1,4}$)")
ZEF_PATTERN(ShapeIdentifier, R"(^[A-Za-z0-9][A-Za-z0-9\-/.]{3,}$)")
ZEF_PATTERN(ShapeText, R"(\p{L}{3,})")
ZEF_PATTERN(Digit, R"(\d)")
ZEF_PATTERN(ValueAmount, R"(^\s*-?\d{1,3}([.,]\d{3})*[.,]\d{2}\s*(€|EUR|CHF|GBP|USD)?\s*$)")
ZEF_PATTERN(ValuePercent, R"(^\s*\d{1,2}([.,]\d+)?\s*%\s*$)")
ZEF_PATTERN(ValueNumber, R"(^\s*\d+\s*$)")
ZEF_PATTERN(ValueIdentifier, R"(^\s*[A-Za-z]{0,6}[-/ ]?\d[\w/.-]*\s*$)")

constexpr std::array<double, 7> kY = {0.08, 0.16, 0.25, 0.35, 0.5, 0.7, 0.88};

// Presence is the whole message: each key is stored with value 1.0, and absent properties are
// mostly not listed. Keys added twice stay in the list twice.
struct TFeatures {
  std::vector<TzlFeature> List;
  void Add(std::string AKey) { List.push_back(ZlFeature(std::move(AKey), 1.0)); }
};

// Makes the divisions by width, height and median font size possible for pages without usable
// measures. If either page side is not positive both are replaced, so the proportions stay
// plausible.
void PageDefaults(double& W, double& H, double& M) {
  if (W <= 0 || H <= 0) {
    W = 595;
    H = 842;
  }
  if (M <= 0) M = 9;
}

// ASCII digits only; the empty word is not a number.
bool IsNumberWord(const std::string& AWord) {
  return !AWord.empty() && std::all_of(AWord.begin(), AWord.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Compares the whole text apart from case; a heading inside a longer label does not count.
bool HasHeading(const std::vector<std::string>& AHeadings, std::string_view AText) {
  const std::string t = UnicodeLowerCase(AText);
  return std::any_of(AHeadings.begin(), AHeadings.end(), [&](const std::string& h) { return UnicodeLowerCase(h) == t; });
}

// The fields that have a class of their own. EiFieldClassName and EiFieldKeyOfClass both rely on
// this list, so a field added here becomes known in both directions.
constexpr std::array<TeiFieldKey, 15> kLearnable = {
    fkNumber, fkIssueDate, fkBuyerReference, fkOrderReference, fkCustomerNumber, fkDeliveryDate, fkDueDate,
    fkIban, fkSellerVatId, fkSellerTaxNumber, fkNetTotal, fkTaxTotal, fkGrossTotal, fkPrepaid, fkPayable};

}  // namespace

bool EiIsCompanyName(std::string_view AText) { return CompanyName().Matches(AText); }
bool EiHasPhone(std::string_view AText) { return Phone().Matches(AText); }
bool EiHasAmount(std::string_view AText) { return Amount().Matches(AText); }

// Counts UTF-16 units, so an umlaut weighs as much as a plain letter, and leaves out spaces: "12
// ab" gives 2 / 4 = 0.5. A text without visible characters gives 0.
double EiDigitShare(std::string_view AText) {
  const std::u16string u = Utf8ToUtf16(AText);
  int32_t digits = 0, visible = 0;
  for (char16_t c : u) {
    if (c == ' ' || (c >= 9 && c <= 13) || c == 0xA0 || c == 0x2009 || c == 0x202F) continue;
    ++visible;
    if (c >= '0' && c <= '9') ++digits;
  }
  return visible == 0 ? 0.0 : static_cast<double>(digits) / visible;
}

// Reduces a label to its normalised words joined by single spaces. Texts with a digit or more than
// four words are not taken as labels and give an empty key, which callers treat as "no label".
std::string EiLabelKey(std::string_view AText) {
  const std::string x = Trim(EiNormalizeText(AText));
  if (x.empty() || EiHasDigit(x)) return {};
  const std::vector<std::string> words = EiSplitWords(x);
  if (words.empty() || words.size() > 4) return {};
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

// The first matching shape wins and the patterns overlap, so the order matters. "12.03.2024" also
// begins like an amount (12.03) and must meet the date test first; "19,00 %" likewise needs the
// percent test before the amount. "12,50 EUR" would pass as quantity with unit, and "1234" as an
// identifier, if those came earlier. An empty text has no shape.
std::string EiValueShape(std::string_view AText) {
  const std::u16string t = Utf8ToUtf16(Trim(AText));
  if (t.empty()) return {};
  if (ShapeDate().Matches(t)) return "datum";
  if (ShapePercent().Matches(t)) return "prozent";
  if (ShapeAmount().Matches(t)) return "betrag";
  if (ShapeQuantityUnit().Matches(t)) return "mengeeinheit";
  if (ShapeWhole().Matches(t)) return "ganz";
  if (ShapeIdentifier().Matches(t) && Digit().Matches(t)) return "kennung";
  if (ShapeText().Matches(t)) return "text";
  return "sonst";
}

bool EiIsLearnableField(TeiFieldKey AKey) {
  return std::find(kLearnable.begin(), kLearnable.end(), AKey) != kLearnable.end();
}

std::string EiFieldClassName(TeiFieldKey AKey) {
  return EiIsLearnableField(AKey) ? EiFieldNames[AKey] : kEiClassOther;
}

// The reverse of EiFieldClassName for learnable fields. For any other name it returns false and
// leaves AKey untouched.
bool EiFieldKeyOfClass(std::string_view AName, TeiFieldKey& AKey) {
  for (TeiFieldKey k : kLearnable)
    if (AName == EiFieldNames[k]) {
      AKey = k;
      return true;
    }
  return false;
}

// The role's value is the index, so the names must stay in the order of the roles. A value past
// the end gives an empty name.
std::string EiColumnRoleName(TeiColumnRole ARole) {
  static constexpr std::array<const char*, 11> kNames = {
      "", "position", "beschreibung", "menge", "einheit", "einzelpreis", "rabatt", "steuersatz", "betrag", "artikel",
      "ignorieren"};
  return ARole < kNames.size() ? kNames[ARole] : "";
}

std::vector<TzlFeature> EiPartyFeatures(const TeiLearnBlock& B, double W, double H, double M) {
  PageDefaults(W, H, M);
  TFeatures f;
  // Layout coordinates grow upwards, so the subtraction gives the distance from the top of the
  // page: a block with Top 700 on a height of 842 has y = 0.17.
  const double y = 1 - B.R.Top / H, x = B.R.Left / W;
  const std::string Y = ZlBucketFeature("y", kY, y);
  const std::string X = ZlBucketFeature("x", std::array<double, 4>{0.15, 0.3, 0.5, 0.65}, x);
  // Left part of the page, between 12 % and 36 % from the top, judged by the block's top-left
  // corner.
  const bool window = x < 0.45 && 0.12 < y && y < 0.36;
  f.Add(Y);
  f.Add(X);
  // Joined keys state that two properties occur together, which the two separate keys cannot
  // express.
  f.Add(Y + "&" + X);
  f.Add(B.Page != 0 ? "seite:weitere" : "seite:erste");
  const std::string side = B.R.CenterX() > W * 0.5 ? "rechts" : "links";
  f.Add("lage:" + side);
  f.Add(ZlBucketFeature("breite", std::array<double, 3>{0.2, 0.35, 0.5}, B.R.Width() / W));
  f.Add(ZlBucketFeature("hoehe", std::array<double, 4>{0.03, 0.06, 0.1, 0.2}, B.R.Height() / H));
  f.Add(ZlBucketFeature("zeilen", std::array<double, 5>{2, 3, 4, 6, 9}, static_cast<double>(B.Texts.size())));
  if (window) f.Add("anschriftfeld");
  f.Add(ZlBucketFeature("schrift", std::array<double, 5>{0.85, 0.95, 1.1, 1.3, 1.7}, B.FontSize / M));
  f.Add(ZlBucketFeature("maxschrift", std::array<double, 3>{1.1, 1.3, 1.7}, B.MaxFontSize / M));
  if (B.Bold) f.Add("erste:fett");
  if (B.Repeated) f.Add("wiederholt");
  if (B.Boxed) f.Add("kasten");

  // Post code and street start from what the block already knows; the loop can only add to them. A
  // flag once set skips its test for the remaining lines.
  bool plz = B.HasPostCode, street = B.HasStreet, country = false, vat = false, iban = false, mail = false,
       phone = false, date = false, amount = false, firm = false, attn = false;
  double digits = 0;
  // Only receive the found values, which are not used here; the tests' results are what counts.
  std::string s1, s2;
  for (const std::string& t : B.Texts) {
    plz = plz || EiParseAddressLine(t, s1, s2);
    street = street || EiLooksLikeStreet(t);
    country = country || !EiCountryCodeOf(t).empty();
    vat = vat || EiFindVatId(t, s1);
    iban = iban || EiFindIban(t, s1);
    mail = mail || EiFindEmail(t, s1);
    phone = phone || EiHasPhone(t);
    date = date || EiParseDateStyle(t, false, s1);
    amount = amount || EiHasAmount(t);
    firm = firm || EiIsCompanyName(t);
    attn = attn || ForAttention().Matches(t);
    // The line richest in digits decides, so one number line is not thinned out by the text lines
    // around it.
    digits = std::max(digits, EiDigitShare(t));
  }
  const std::pair<bool, const char*> flags[] = {
      {plz, "hat:plz"},       {street, "hat:strasse"}, {country, "hat:land"}, {vat, "hat:ustid"},
      {iban, "hat:iban"},     {mail, "hat:email"},     {phone, "hat:telefon"}, {date, "hat:datum"},
      {amount, "hat:betrag"}, {firm, "hat:firma"},     {attn, "hat:zuhanden"}};
  for (const auto& [on, key] : flags)
    if (on) f.Add(key);
  f.Add(ZlBucketFeature("ziffern", std::array<double, 3>{0.1, 0.3, 0.5}, digits));
  if (!B.Texts.empty()) {
    if (EiIsCompanyName(B.Texts.front())) f.Add("erste:firma");
    if (EiParseAddressLine(B.Texts.back(), s1, s2)) f.Add("letzte:plz");
    // With a single line the last is also the first, so a lone country name does not count as the
    // closing line of an address.
    if (B.Texts.size() >= 2 && !EiCountryCodeOf(B.Texts.back()).empty()) f.Add("letzte:land");
  }
  if (B.LabelText.empty())
    f.Add("label:keine");
  else if (HasHeading(EiBuyerHeadings(), B.LabelText))
    f.Add("label:kaeufer");
  else if (HasHeading(EiSellerHeadings(), B.LabelText))
    f.Add("label:verkaeufer");
  else
    f.Add("label:andere");
  // A post code is combined with position and contact details, because it can appear in the
  // address of either party.
  if (plz) {
    f.Add("plz&" + Y);
    f.Add("plz&" + side);
    if (window) f.Add("plz&anschriftfeld");
    if (vat || iban || phone || mail) f.Add("plz&kontakt");
    if (B.Repeated) f.Add("plz&wiederholt");
  }
  // The list is a member of a local object, so a plain return would copy it.
  return std::move(f.List);
}

std::vector<TzlFeature> EiFieldFeatures(const TeiLearnSegment& S, double W, double H, double M) {
  PageDefaults(W, H, M);
  TFeatures f;
  const std::string T = Trim(S.Text);
  const std::u16string t16 = Utf8ToUtf16(T);
  std::string found;
  // The kind of value, from the most specific test to the most general. "4711" also fits the
  // identifier pattern and "12.50" does too, so number and amount are tried before it. A text with
  // a digit that fits nothing is mixed.
  std::string C;
  if (EiFindIban(T, found))
    C = "iban";
  else if (EiFindVatId(T, found))
    C = "ustid";
  else if (EiParseDateStyle(T, false, found))
    C = "datum";
  else if (ValueAmount().Matches(t16))
    C = "betrag";
  else if (ValuePercent().Matches(t16))
    C = "prozent";
  else if (ValueNumber().Matches(t16))
    C = "zahl";
  else if (ValueIdentifier().Matches(t16))
    C = "kennung";
  else if (Digit().Matches(t16))
    C = "gemischt";
  else
    C = "text";
  // Appended to label and position keys, so that the same label beside a date and beside an amount
  // gives different features.
  const std::string W1 = "&wert:" + C;
  f.Add("wert:" + C);
  f.Add(ZlBucketFeature("laenge", std::array<double, 5>{4, 8, 12, 20, 40}, static_cast<double>(t16.size())));
  f.Add(ZlBucketFeature("ziffern", std::array<double, 4>{0.1, 0.3, 0.6, 0.9}, EiDigitShare(T)));
  if (EiHasAmount(T)) f.Add("hat:betrag");
  if (T.find(':') != std::string::npos) f.Add("hat:doppelpunkt");

  const std::vector<std::string> words = EiSplitWords(T);
  // Looks for a label within the segment itself: the words before the first one with a digit. With
  // the words "Rechnung", "Nr", "4711" the label is built from the first two.
  for (size_t i = 0; i < words.size(); ++i) {
    if (!EiHasDigit(words[i])) continue;
    // At 0 nothing stands before the value; above 4 EiLabelKey would reject the words as too many.
    if (i >= 1 && i <= 4) {
      std::string before;
      for (size_t j = 0; j < i; ++j) before += (j ? " " : "") + words[j];
      if (const std::string L = EiLabelKey(before); !L.empty()) {
        f.Add("inline:" + L);
        f.Add("inline:" + L + W1);
      }
    }
    break;
  }
  if (const std::string L = EiLabelKey(S.LeftLabel); !L.empty()) {
    f.Add("links:" + L);
    f.Add("links:" + L + W1);
  } else {
    f.Add("links:keine");
  }
  // Kept beyond the test because the cell feature further down uses it again.
  const std::string A = EiLabelKey(S.AboveLabel);
  if (!A.empty()) {
    f.Add("oben:" + A);
    f.Add("oben:" + A + W1);
  } else {
    f.Add("oben:keine");
  }
  const std::string Y = ZlBucketFeature("y", kY, 1 - S.R.Top / H);
  f.Add(Y);
  f.Add(ZlBucketFeature("x", std::array<double, 5>{0.15, 0.3, 0.5, 0.65, 0.8}, S.R.Left / W));
  f.Add(Y + W1);
  f.Add(S.Page != 0 ? "seite:weitere" : "seite:erste");
  f.Add(S.R.CenterX() > W * 0.5 ? "lage:rechts" : "lage:links");
  f.Add(ZlBucketFeature("schrift", std::array<double, 5>{0.85, 0.95, 1.1, 1.3, 1.7}, S.FontSize / M));
  if (S.Bold) f.Add("fett");
  if (S.Repeated) f.Add("wiederholt");
  if (S.InTable) f.Add("tabelle");
  // A lone segment is both first and last: it is reported as first and as the only one, and still
  // counts as last for the amount feature below.
  const bool last = S.SegmentCount == S.SegmentIndex + 1;
  f.Add(S.SegmentIndex == 0 ? "segment:erstes" : last ? "segment:letztes" : "segment:mitte");
  if (S.SegmentCount == 1) f.Add("segment:einziges");
  if (C == "betrag" && S.Bold) f.Add("betrag&fett");
  if (C == "betrag" && last) f.Add("betrag&letztes");
  if (S.LineAbove) {
    f.Add("linie:oben");
    f.Add("linie:oben&wert:" + C);
  }
  if (S.LineBelow) {
    f.Add("linie:unten");
    f.Add("linie:unten&wert:" + C);
  }
  if (S.InCell) {
    f.Add("zelle");
    f.Add("zelle&wert:" + C);
    if (!A.empty()) f.Add("zelle&oben:" + A);
  }
  return std::move(f.List);
}

std::vector<TzlFeature> EiColumnFeatures(std::string_view AHeader, std::span<const std::string> ACells, bool AIsLast,
                                         double ARelX) {
  TFeatures f;
  const std::string HN = Trim(EiNormalizeText(AHeader));
  const std::vector<std::string> words = EiSplitWords(HN);
  if (!HN.empty()) {
    for (const std::string& w : words) {
      // Plain numbers in a header say nothing about the column's role as words do, so they give no
      // word features, here or in the joined keys at the end.
      if (IsNumberWord(w)) continue;
      f.Add("kopf:" + w);
      // The shared beginning links related words: "einzelpreis" and "einzelbetrag" both give
      // "einze". Cutting UTF-16 units instead of bytes keeps an umlaut whole.
      if (Utf8ToUtf16(w).size() > 5) f.Add("kopf6:" + Utf16ToUtf8(Utf8ToUtf16(w).substr(0, 5)));
    }
    if (words.size() <= 4) f.Add("kopftext:" + HN);
  } else {
    f.Add("kopf:leer");
  }
  // Ordered by shape name, so the features and the choice among equal counts stay stable.
  std::map<std::string, int32_t> counts;
  // Empty cells have no shape and are not counted, but the shares below still divide by all cells.
  // Six amounts and four empty cells give a share of 0.6.
  for (const std::string& c : ACells)
    if (std::string s = EiValueShape(c); !s.empty()) ++counts[s];
  std::string D = "keine";
  int32_t best = 0;
  for (const auto& [shape, n] : counts) {
    // Strictly greater, so with equal counts the alphabetically first shape stays: "betrag" before
    // "ganz".
    if (n > best) {
      best = n;
      D = shape;
    }
    f.Add(ZlBucketFeature("anteil:" + shape, std::array<double, 3>{0.3, 0.6, 0.9},
                          static_cast<double>(n) / static_cast<double>(ACells.size())));
  }
  f.Add("wertart:" + D);
  f.Add(ZlBucketFeature("x", std::array<double, 5>{0.15, 0.35, 0.55, 0.75, 0.9}, ARelX));
  if (AIsLast) {
    f.Add("rechts");
    f.Add("rechts&wertart:" + D);
  }
  // A second pass over the header words, since the dominant shape is known only after the cells
  // have been counted.
  if (!HN.empty())
    for (const std::string& w : words)
      if (!IsNumberWord(w)) f.Add("kopf:" + w + "&wertart:" + D);
  return std::move(f.List);
}
