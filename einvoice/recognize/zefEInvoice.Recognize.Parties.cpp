// Recogniser steps for the parties: address blocks of the first two pages, the choice of the
// seller's and the buyer's block, and the fallbacks for the seller's name.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <unordered_set>
#include <vector>

#include "einvoice/recognize/zefEInvoice.Pattern.h"
#include "einvoice/recognize/zefEInvoice.Recognize.h"
#include "platform/rtl/zefRtl.Character.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

ZEF_PATTERN(SenderSeparators, R"(\s[·•●∙⋅▪|]\s)")
// Separators of a sender line; a scan reads the middle dot as "-", "+" or ":" as often as not.
ZEF_PATTERN(SenderMarks, R"([·•●∙⋅▪|]|\s[-+–]\s.*\s[-+–:]\s)")
ZEF_PATTERN(CommaSpace, R"(,\s+)")
// A US state and ZIP code ("OR 97205", "NY 10001-2345") or a Canadian province and postal code
// ("ON M5V 2T6") closing an address line.
ZEF_PATTERN(StateAndZip, R"(^[A-Z]{2}\s+(?:\d{5}(?:-\d{4})?|[A-Z]\d[A-Z] ?\d[A-Z]\d)$)")
ZEF_PATTERN(ItemSeparators, R"(,\s|\s-\s|[·•●∙⋅▪|])")
ZEF_PATTERN(ItemSplit, R"(\s*[·•●∙⋅▪|]\s*|\s+-\s+|,\s*)")
ZEF_PATTERN(FooterSplit, R"(\s*[·•●∙⋅▪|]\s*|\s+-\s+|,\s+|\s{2,})")
// Salutations and attention lines of six languages, in normal form ("t.a.v." gives "t a v").
ZEF_PATTERN(Salutation,
            R"(^(herrn|herr|frau|mr|mrs|ms|miss|attn|attention|z hd|zhd|z h|c o|t a v|tav|ter attentie van|à l'attention de|a l'attention de|alla c a|a la atencion de|a la atención de|atencion|atención|att)\b)")
ZEF_PATTERN(LoneSalutation, R"(^(herrn|herr|frau|firma)$)")
ZEF_PATTERN(SalutationRaw,
            R"((?i)^(Herrn|Herr|Frau|Mr\.?|Mrs\.?|Ms\.?|Miss|Attn\.?:?|Attention:?|z\. ?Hd\.?:?|c/o|t\.? ?a\.? ?v\.?:?|ter attentie van|à l'attention de|a l'attention de|alla c\.a\.|a la atención de|atención:?|Att\.?:?)(?:\s+(?:de heer|mevrouw|dhr\.?|mevr\.?|M\.|Mme|Sig\.(?:ra)?|Sr\.|Sra\.))?\s*)")
// The font size of the words of a line inside R (a segment): a line that joins an address window
// to a letterhead column has the dominant size of both, which is neither's.
double SizeIn(const TeiTextLine& ALine, const TeiRect& R) {
  double size = 0;
  for (const TeiTextWord& w : ALine.Words)
    if (w.FontSize > 0 && R.Contains(w.R.CenterX(), w.R.CenterY())) size = std::max(size, w.FontSize);
  return size > 0 ? size : ALine.FontSize;
}

// A line of a party's identifiers ("GLN 4333741000005 Lief-Nr: 549910"), never its name.
ZEF_PATTERN(IdentifierLine, R"((?i)^(?:gln|iln|ean|duns)\b[\s:.#-]*\d)")
ZEF_PATTERN(ContactWord, R"(\b(contact|kontakt|ansprechpartner|ansprechpartnerin|attn|attention)\b)")
ZEF_PATTERN(LabelNumberWord, R"((?i)^(?:nr|no|n°|nº|#|numero|numéro)[.:]?$)")
ZEF_PATTERN(SentenceWords, R"(\b(ist|sind|wird|werden|wir|sie|bitte|erfolgen)\b)")

// A line of a party's block that identifies rather than names: "GLN 4304171000002", "Globale
// Nummer: 4000001123452 (GTIN)", "Steuernummer : 201/113/40209", a label on its own ("Nummer",
// "Telefon") or a value without a letter word ("549910", ": DE123456789").
bool IsIdentifierText(std::string_view AText) {
  const std::string t = Trim(AText);
  std::string bare = t;
  while (!bare.empty() && (bare.back() == ':' || bare.back() == '.' || bare.back() == ' ')) bare.pop_back();
  if (t.empty() || IdentifierLine().Matches(t) || EiIsLabelText(bare)) return true;
  // A bank or tax line ("IBAN DE89 3704 …", "USt-IdNr. DE123456789"), labelled or not.
  {
    std::string found;
    if (EiFindIban(t, found) || EiFindVatId(t, found)) return true;
    const std::vector<std::string> w = EiSplitWords(t);
    std::string head = w.empty() ? std::string() : w.front();
    while (!head.empty() && (head.back() == ':' || head.back() == '.')) head.pop_back();
    if (w.size() > 1 && (EiHasDigit(t) || EiFindBic(t, found)) && EiIsLabelText(head)) return true;
  }
  const size_t colon = t.find(':');
  if (colon != std::string::npos && EiHasDigit(t.substr(colon + 1))) return true;
  // A web or mail address.
  const std::string lower = LowerCase(t);
  if (lower.find("http") != std::string::npos || lower.find("www.") != std::string::npos ||
      (t.find('@') != std::string::npos && t.find(' ') == std::string::npos))
    return true;
  bool letterWord = false;
  const std::vector<std::string> words = EiSplitWords(t);
  // "4333741000005 (GLN)": a long number first is a code with its scheme.
  if (!words.empty() && words.front().size() >= 5 &&
      std::all_of(words.front().begin(), words.front().end(), [](char c) { return c >= '0' && c <= '9'; }))
    return true;
  // Letters, not symbols: "☎ +33 4 50 44 68 99" is a phone line.
  for (const std::string& w : words) {
    if (EiHasDigit(w)) continue;
    for (size_t pos = 0; pos < w.size() && !letterWord;) letterWord = UnicodeIsLetter(Utf8Next(w, pos));
  }
  return !letterWord;
}

// Words that head an address or a block of labels, and the small words between them.
bool HeadingNoun(const std::string& AWord) {
  static const std::unordered_set<std::string> words = {
      "adresse", "address", "adres", "anschrift", "identifiant", "identifiants", "identifier", "identifiers",
      "entite", "entité", "name", "names", "nom", "naam", "references", "références", "referenzen", "coordonnees",
      "coordonnées", "details", "donnees", "données", "daten", "information", "informations", "juridique", "legal",
      "lieu", "ort", "contact", "informationen"};
  return words.count(AWord) > 0;
}
bool HeadingFiller(const std::string& AWord) {
  static const std::unordered_set<std::string> words = {
      "du", "de", "des", "la", "le", "les", "l", "d", "of", "the", "your", "our", "vos", "votre", "nos", "notre",
      "ihre", "unsere", "und", "and", "et", "trade", "commercial", "commerciale", "company", "societe", "société",
      "postal", "postale", "e", "en", "y", "van", "het", "zum", "zur", "about"};
  return words.count(AWord) > 0;
}
std::string WithoutComma(const std::string& AWord) {
  return AWord.ends_with(",") ? AWord.substr(0, AWord.size() - 1) : AWord;
}

// A heading of the list, or one of words that are each a heading ("Käufer/Leistungsempfänger").
bool IsIn(const std::vector<std::string>& AList, std::string_view AText) {
  auto one = [&](std::string_view T) {
    return std::any_of(AList.begin(), AList.end(), [&](const std::string& w) { return SameText(w, T); });
  };
  if (one(AText)) return true;
  const std::vector<std::string> words = EiSplitWords(std::string(AText));
  if (words.size() > 1 && words.size() <= 3 && std::all_of(words.begin(), words.end(), one)) return true;
  // A party word with heading words: "SELLER TRADE NAME", "Adresse du Client", "Customer name / company".
  if (words.size() < 2 || words.size() > 4 ||
      std::none_of(words.begin(), words.end(), [](const std::string& w) { return HeadingNoun(WithoutComma(w)); }))
    return false;
  bool party = false;
  for (const std::string& w : words) {
    const std::string t = WithoutComma(w);
    if (HeadingNoun(t) || HeadingFiller(t)) continue;
    if (!one(t)) return false;
    party = true;
  }
  return party;
}
bool IsBuyerHeading(std::string_view N) {
  static const std::vector<std::string> list = EiBuyerHeadings();
  return IsIn(list, N);
}
bool IsSellerHeading(std::string_view N) {
  static const std::vector<std::string> list = EiSellerHeadings();
  // "Van" (Dutch) and "Od" (Polish) head the sender's block as "Von" and "From" do.
  return IsIn(list, N) || SameText(N, "van") || SameText(N, "od");
}
bool IsDeliveryHeading(std::string_view N) {
  static const std::vector<std::string> list = EiDeliveryHeadings();
  return IsIn(list, N);
}
bool PlaceAndDate(const std::string& AText) {
  const size_t comma = AText.rfind(", ");
  if (comma == std::string::npos || !EiHasDigit(AText.substr(comma))) return false;
  std::string date = Trim(AText.substr(comma + 2));
  for (const char* lead : {"le ", "den ", "am ", "the ", "on ", "il ", "el "})
    if (StartsText(lead, date)) date = Trim(date.substr(std::string_view(lead).size()));
  std::string iso;
  return EiLooksLikeDate(date) && EiParseAnyDate(date, iso);
}

// Heading words alone, of no party: "Vos identifiants", "Entité juridique", "Nos références"; or
// a label that waits for its value ("AFFACTUREE N°", "Lieu livraison :").
bool IsLabelHeading(std::string_view ARaw) {
  const std::string raw = Trim(ARaw);
  if (raw.empty() || EiHasDigit(raw)) return false;
  if (raw.back() == ':') return true;
  const std::vector<std::string> rawWords = EiSplitWords(raw);
  if (rawWords.size() >= 2 && LabelNumberWord().Matches(rawWords.back())) return true;
  const std::vector<std::string> words = EiSplitWords(EiNormalizeText(raw));
  if (words.empty() || words.size() > 4 ||
      std::none_of(words.begin(), words.end(), [](const std::string& w) { return HeadingNoun(WithoutComma(w)); }))
    return false;
  for (const std::string& w : words) {
    const std::string t = WithoutComma(w);
    if (!HeadingNoun(t) && !HeadingFiller(t) && !IsBuyerHeading(t) && !IsSellerHeading(t) && !IsDeliveryHeading(t))
      return false;
  }
  return true;
}

// Small words of names that stand in lower case ("Haus von Dorn", "Studio di Luca").
bool NameParticle(const std::string& AWord) {
  static const std::unordered_set<std::string> words = {"von", "vom", "van", "der", "den", "de", "di", "du", "da",
                                                         "des", "del", "dos", "la", "le", "und", "and", "et", "y",
                                                         "e", "i", "für", "of", "the", "zu", "zum", "zur", "am", "an"};
  return words.count(AWord) > 0;
}

// The greeting of a letter or mail ("Hello Kestrel Marine Services,", "Guten Tag …", "Gentile
// cliente …"): the words after it name the addressee, the greeting itself names no party.
ZEF_PATTERN(Greeting,
            R"((?i)^(?:hello|hi|dear|hallo|guten tag|sehr geehrte|sehr geehrter|liebe|lieber|bonjour|cher|chère|chers|hola|estimado|estimada|estimados|gentile cliente|gentili|gentile|caro|cara|beste klant|beste|geachte|dzień dobry|szanowni państwo|szanowny|szanowna)\b[\s,:]*)")
// A placeholder a template left unfilled ("[Company Name, LLC]").
bool IsPlaceholder(const std::string& AText) {
  const std::string t = Trim(AText);
  return !t.empty() && (t.front() == '[' || t.back() == ']' || t.front() == '{' || t.back() == '}');
}
// A line of a legal form alone ("B.V.", "GmbH & Co. KG"): the rest of a name wrapped in its column.
ZEF_PATTERN(LegalFormOnly,
            R"((?i)^(?:&\s*)?(?:b\.?\s?v\.?|n\.?\s?v\.?|gmbh(?:\s*&\s*co\.?\s*kg)?|ag|kg|ohg|ug(?:\s*\(haftungsbeschränkt\))?|e\.\s?v\.|ltd\.?|llc|inc\.?|plc|s\.?a\.?s?|s\.?a\.?r\.?l\.?|s\.?r\.?l\.?|s\.?p\.?a\.?|s\.?l\.?|sp\.\s*z\s*o\.\s*o\.|v\.?o\.?f\.?|co\.?|\(haftungsbeschränkt\))$)")

std::string StripSalutation(const std::string& AText) {
  const std::u16string u = Utf8ToUtf16(AText);
  std::vector<int64_t> g;
  if (!SalutationRaw().Find(u, 0, g)) return Trim(AText);
  return Trim(Utf16ToUtf8(std::u16string_view(u).substr(static_cast<size_t>(g[1]))));
}

}  // namespace

bool EiLooksLikeSenderLine(std::string_view AText) {
  return SenderMarks().Matches(AText) || EiSplitBy(CommaSpace(), AText).size() > 2;
}

void TRecognizer::BuildBlocks() {
  FBlocks.clear();
  const double median = FLayout.MedianFontSize();
  std::vector<TBlock> open;
  for (const auto& page : FLayout.Pages()) {
    if (page->Index > 1) break;
    open.clear();
    for (const auto& holder : page->Lines()) {
      const TeiTextLine* line = holder.get();
      if (IsTableLine(line) || SenderSeparators().Matches(line->Text) || line->FontSize < 0.45 * median) continue;
      const double u = FontUnit(*line);
      for (const TeiSegment& seg : line->Segments) {
        bool taken = false;
        // A party heading ("Rechnungsempfänger") or a salutation on a line of its own ("Herrn")
        // opens an address: it never continues the block above it.
        const std::string n = EiNormalizeText(seg.Text);
        // The document's own title with its number ("Faktura VAT #INV/2027/8999") ends the
        // address above it just as well.
        const bool opens = IsBuyerHeading(n) || IsSellerHeading(n) || IsDeliveryHeading(n) ||
                           LoneSalutation().Matches(n) || (EiHasDigit(seg.Text) && !EiDocumentTypeOf(seg.Text).empty());
        for (TBlock& b : open) {
          if (opens) break;
          const double gap = b.R.Bottom - seg.R.Top;
          // An address ends with its town: after a postcode line, a blank line's worth more space
          // than between the block's last two lines ends the block (the letter's text follows).
          if (b.HasPostCode && b.Rects.size() >= 2) {
            const double before = b.Rects[b.Rects.size() - 2].Bottom - b.Rects.back().Top;
            if (gap > 0.8 * u && gap > before + 0.8 * u) continue;
          }
          // A postcode line flush below a street line belongs to it even when the window's lines
          // are spaced wide apart.
          std::string pc, city;
          const bool postBelowStreet = gap <= 3 * u && std::abs(b.Rects.back().Left - seg.R.Left) < 0.5 * u &&
                                       EiLooksLikeStreet(b.Texts.back()) && EiParseAddressLine(seg.Text, pc, city);
          if (gap < -0.3 * u || (gap > 1.9 * u && !postBelowStreet)) continue;
          const double last = SizeIn(*b.Lines.back(), b.Rects.back()), size = SizeIn(*line, seg.R);
          // A party heading is often set apart in size ("Cliente:" large, "Rechnungsempfänger"
          // small); the line right below it is its party's all the same.
          const std::string head = EiNormalizeText(b.Texts.front());
          const bool underHeading =
              b.Texts.size() == 1 && (IsBuyerHeading(head) || IsSellerHeading(head) || IsDeliveryHeading(head));
          if (std::min(last, size) < 0.6 * std::max(last, size) && !underHeading) continue;
          const TeiRect& lr = b.Rects.back();
          if (!(std::abs(lr.Left - seg.R.Left) < 1.5 * u ||
                lr.OverlapX(seg.R) > 0.5 * std::min(lr.Width(), seg.R.Width())))
            continue;
          b.Lines.push_back(line);
          b.Texts.push_back(seg.Text);
          b.Rects.push_back(seg.R);
          b.R = b.R.Union(seg.R);
          b.HasPostCode = b.HasPostCode || EiParseAddressLine(seg.Text, pc, city);
          taken = true;
          break;
        }
        if (!taken) {
          TBlock b;
          b.Page = line->Page;
          b.Lines = {line};
          b.Texts = {seg.Text};
          b.Rects = {seg.R};
          b.R = seg.R;
          std::string pc, city;
          b.HasPostCode = EiParseAddressLine(seg.Text, pc, city);
          open.push_back(std::move(b));
        }
      }
      for (size_t i = open.size(); i-- > 0;)
        if (open[i].R.Bottom - line->R.Top > 3 * u) {
          FBlocks.push_back(std::move(open[i]));
          open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    for (TBlock& b : open) FBlocks.push_back(std::move(b));
  }
  for (TBlock& b : FBlocks) {
    std::string pc, city;
    // A letterhead writes street and town on one line between separators.
    std::vector<std::string> parts;
    for (const std::string& t : b.Texts) {
      parts.push_back(t);
      if (SenderMarks().Matches(t) && Utf8ToUtf16(t).size() <= 90)
        for (const std::string& part : EiSplitBy(ItemSplit(), t))
          if (!Trim(part).empty()) parts.push_back(Trim(part));
    }
    // "ul. Przemysłowa 21, 00-950 Warszawa": street and town on one line, parted by a comma.
    auto commaPart = [&](const std::string& t) {
      if (t.find(", ") == std::string::npos || Utf8ToUtf16(t).size() > 90) return false;
      const std::vector<std::string> split = EiSplitBy(CommaSpace(), t);
      return split.size() >= 2 && std::any_of(split.begin() + 1, split.end(), [&](const std::string& AP) {
               return EiParseAddressLine(Trim(AP), pc, city) || StateAndZip().Matches(Trim(AP));
             });
    };
    b.HasPostCode = std::any_of(parts.begin(), parts.end(), [&](const std::string& t) {
      return EiParseAddressLine(t, pc, city) || (t.find(',') != std::string::npos && EiFindPostcodeCity(t, pc, city)) ||
             commaPart(t);
    });
    b.HasStreet = std::any_of(parts.begin(), parts.end(), [&](const std::string& t) {
      return EiLooksLikeStreet(t) || (b.HasPostCode && EiLooksLikeStreetLine(t));
    });
    if (IsDeliveryHeading(EiNormalizeText(b.Texts.front()))) {
      b.Score = -10;
      continue;
    }
    b.Score = (b.HasPostCode ? 3 : 0) + (b.HasStreet ? 2 : 0) + (b.Texts.size() >= 2 && b.Texts.size() <= 8 ? 1 : 0);
    for (const std::string& t : b.Texts)
      if (!EiCountryCodeOf(t).empty()) ++b.Score;
  }
}

std::string TRecognizer::BlockHeading(const TBlock& ABlock) const {
  if (ABlock.Texts.empty()) return {};
  const std::string n = EiNormalizeText(ABlock.Texts.front());
  if (IsBuyerHeading(n) || IsSellerHeading(n)) return n;
  const TeiTextLine* first = ABlock.Lines.front();
  const TeiPageLayout* page = PageOf(*first);
  if (first->Index > 0 && page && first->Index <= static_cast<int32_t>(page->Lines().size())) {
    const TeiTextLine& above = *page->Lines()[static_cast<size_t>(first->Index - 1)];
    const double u = FontUnit(above);
    const std::string a = EiNormalizeText(above.Text);
    if (above.R.Bottom - ABlock.R.Top < 2.5 * u && std::abs(above.R.Left - ABlock.R.Left) < 3 * u &&
        (IsBuyerHeading(a) || IsSellerHeading(a)))
      return a;
  }
  return {};
}

bool TRecognizer::BlockHasOwnCompany(const TBlock& ABlock) const {
  if (FOwnNames.empty()) return false;
  return std::any_of(ABlock.Texts.begin(), ABlock.Texts.end(),
                     [&](const std::string& t) { return MatchesOwnCompany(t) && !EiLooksLikeSenderLine(t); });
}

void TRecognizer::ApplyBlock(const TBlock& ABlock, bool AIsSeller, int32_t AConfidence, const std::string& ARule) {
  const TeiFieldKey kName = AIsSeller ? fkSellerName : fkBuyerName, kStreet = AIsSeller ? fkSellerStreet : fkBuyerStreet,
                    kPost = AIsSeller ? fkSellerPostCode : fkBuyerPostCode,
                    kCity = AIsSeller ? fkSellerCity : fkBuyerCity,
                    kCountry = AIsSeller ? fkSellerCountry : fkBuyerCountry;
  struct TItem {
    std::string Text;
    size_t Index;
  };
  std::vector<TItem> items;
  // A placeholder stands where the name would be: the block's other lines are no name.
  bool placeholder = false;
  for (size_t i = 0; i < ABlock.Texts.size(); ++i) {
    const std::string t = Trim(ABlock.Texts[i]);
    {
      // A label line ("Rechnungsempfänger", "Lieferanschrift", "Kunde") is never the party's name.
      const std::string n = EiNormalizeText(t);
      if (IsBuyerHeading(n) || IsSellerHeading(n) || IsDeliveryHeading(n) || IsLabelHeading(t)) continue;
      // The contact person's line ("Contact Acheteur", "Buyer contact name, Buyer dep") and the
      // letter's place and date ("Issy les Moulineaux, le 31 octobre 2017") name no party.
      if (ContactWord().Matches(n) || PlaceAndDate(t)) continue;
      // A letter's greeting and a template's unfilled placeholder name no party of this block.
      if (Greeting().Matches(t)) continue;
      if (IsPlaceholder(t)) {
        placeholder = true;
        continue;
      }
    }
    // A first line in smaller type is the sender's line over the window; sizes that text
    // recognition estimates from word boxes vary by a sixth, so a scan needs the clearer margin.
    const double smaller = FLayout.FromOcr() ? 0.72 : 0.85;
    if (i + 1 < ABlock.Texts.size() &&
        (EiLooksLikeSenderLine(t) || (i == 0 && ABlock.Lines.size() > 1 &&
                                      SizeIn(*ABlock.Lines[i], ABlock.Rects[i]) <=
                                          smaller * SizeIn(*ABlock.Lines.back(), ABlock.Rects.back()))))
      continue;
    std::string pc, city;
    if (!EiParseAddressLine(t, pc, city) && ItemSeparators().Matches(t) && Utf8ToUtf16(t).size() <= 90) {
      for (const std::string& part : EiSplitBy(ItemSplit(), t))
        if (IsPlaceholder(part))
          placeholder = true;
        else if (!Trim(part).empty())
          items.push_back({Trim(part), i});
    } else {
      items.push_back({t, i});
    }
  }
  struct TFound {
    std::string Value;
    int64_t Item = -1;
  };
  TFound name, street, contact, country, postLine;
  std::string postCode, city, salutation;
  for (size_t k = 0; k < items.size(); ++k) {
    std::string g = items[k].Text;
    const std::string s = EiNormalizeText(g);
    if (city.empty() && postLine.Item < 0) {
      std::string pc, c;
      if (EiParseAddressLine(g, pc, c)) {
        postCode = pc;
        city = c;
        if (city.empty() && k > 0) city = items[k - 1].Text;
        postLine = {g, static_cast<int64_t>(k)};
        continue;
      }
    } else if (country.Item < 0) {
      const std::string code = EiCountryCodeOf(g);
      if (!code.empty()) country = {code, static_cast<int64_t>(k)};
      continue;
    } else {
      break;
    }
    if (street.Item >= 0) continue;
    // "CLIENT 1" over "1 rue du Client": a name with a digit above the street is the name.
    auto streetFollows = [&] {
      for (size_t j = k + 1; j < items.size(); ++j) {
        std::string pc, c;
        if (EiParseAddressLine(items[j].Text, pc, c)) return false;
        if (EiLooksLikeStreet(items[j].Text)) return true;
      }
      return false;
    };
    if ((EiLooksLikeStreet(g) || (ABlock.HasPostCode && EiLooksLikeStreetLine(g))) &&
        !(name.Item < 0 && !EiLooksLikeStreet(g) && streetFollows())) {
      street = {g, static_cast<int64_t>(k)};
      continue;
    }
    if (LoneSalutation().Matches(s) && name.Item < 0 && k + 1 < items.size()) {
      // "Herrn" over "Max Mustermann": the addressee is a person, named with the salutation as
      // the line below continues it; "Firma" alone only announces the name below.
      if (s != "firma") salutation = g;
      continue;
    }
    if (Salutation().Matches(s)) {
      contact = {StripSalutation(g), static_cast<int64_t>(k)};
      continue;
    }
    if (IsIdentifierText(g)) continue;
    if (StartsText("firma ", s)) g = Trim(g.substr(6));
    const std::vector<std::string> words = EiSplitWords(g);
    if ((words.size() > 5 && !g.empty() && g.back() == '.') || SentenceWords().Matches(s)) continue;
    // "Van der Berg Installatietechniek" over "B.V.": the name wrapped in its column.
    if (name.Item >= 0 && static_cast<size_t>(name.Item) + 1 == k && LegalFormOnly().Matches(Trim(g))) {
      name.Value += " " + Trim(g);
      continue;
    }
    if (name.Item < 0 && !g.empty() && !salutation.empty()) g = salutation + " " + g;
    if ((name.Item < 0 && !g.empty()) || (MatchesOwnCompany(g) && !EiLooksLikeSenderLine(g)))
      name = {g, static_cast<int64_t>(k)};
  }
  if (name.Item < 0 && contact.Item >= 0) {
    name = contact;
    contact = {};
  }
  if (placeholder) name = {};
  auto write = [&](TeiFieldKey AKey, const std::string& AValue, int64_t AItem, int32_t AConf) {
    if (AValue.empty() || AItem < 0) return;
    const size_t i = items[static_cast<size_t>(AItem)].Index;
    SetField(AKey, AValue, ABlock.Lines[i], ABlock.Rects[i], ARule, AConf);
  };
  write(kName, name.Value, name.Item, AConfidence);
  write(kStreet, street.Value, street.Item, AConfidence);
  write(kPost, postCode, postLine.Item, AConfidence);
  write(kCity, city, postLine.Item, AConfidence);
  if (country.Item >= 0)
    write(kCountry, country.Value, country.Item, AConfidence);
  else if (postLine.Item >= 0)
    write(kCountry, EiCountryOfPostcodePrefix(postLine.Value), postLine.Item, AConfidence);
  if (contact.Item >= 0 && AIsSeller && !FInv->Fields[fkSellerContact].IsSet())
    write(fkSellerContact, contact.Value, contact.Item, AConfidence - 10);
}

TeiLearnBlock TRecognizer::LearnBlock(const TBlock& ABlock) const {
  TeiLearnBlock r;
  r.Page = ABlock.Page;
  r.R = ABlock.R;
  r.Texts = ABlock.Texts;
  r.HasPostCode = ABlock.HasPostCode;
  r.HasStreet = ABlock.HasStreet;
  if (ABlock.Lines.empty()) return r;
  const TeiTextLine& first = *ABlock.Lines.front();
  r.FontSize = first.FontSize;
  r.Bold = first.Bold;
  r.Repeated = first.Repeated;
  for (const TeiTextLine* line : ABlock.Lines) r.MaxFontSize = std::max(r.MaxFontSize, line->FontSize);
  r.LabelText = BlockHeading(ABlock);
  const double u = FontUnit(first);
  if (const TeiPageLayout* page = PageOf(first)) r.Boxed = page->RuleAbove(ABlock.R, 2 * u) && page->RuleBelow(ABlock.R, 2 * u);
  return r;
}

void TRecognizer::ClassifyBlocks(bool ABuyerFirm, bool ASellerFirm) {
  FLearnedSeller = 0;
  FLearnedBuyer = 0;
  if (!FLearner || !FLearner->Ready() || FLayout.Pages().empty()) return;
  const TeiPageLayout& page0 = *FLayout.Pages()[0];
  double bestS = 0, bestB = 0;
  int32_t seller = -1, buyer = -1;
  for (size_t i = 0; i < FBlocks.size(); ++i) {
    const TBlock& b = FBlocks[i];
    if (b.Page != 0 || b.Score < 0) continue;
    const TzlPrediction p =
        FLearner->Predict(EiPartyFeatures(LearnBlock(b), page0.Width, page0.Height, FLayout.MedianFontSize()));
    double pS = p.Probability("verkaeufer"), pB = p.Probability("kaeufer");
    if (IsBuyerHeading(BlockHeading(b))) pS = 0;
    if (!b.HasPostCode && !b.HasStreet) pS = pB = 0;
    if (pS > bestS) {
      bestS = pS;
      seller = static_cast<int32_t>(i);
    }
    if (pB > bestB) {
      bestB = pB;
      buyer = static_cast<int32_t>(i);
    }
  }
  if (seller >= 0 && seller != FBuyerBlock &&
      ((FSellerBlock < 0 && bestS >= 0.5) || (FSellerBlock >= 0 && FSellerBlock != seller && bestS >= 0.9 && !ASellerFirm))) {
    FSellerBlock = seller;
    FLearnedSeller = bestS;
  }
  if (buyer >= 0 && buyer != FSellerBlock &&
      ((FBuyerBlock < 0 && bestB >= 0.5) || (FBuyerBlock >= 0 && FBuyerBlock != buyer && bestB >= 0.9 && !ABuyerFirm))) {
    FBuyerBlock = buyer;
    FLearnedBuyer = bestB;
  }
}

bool TRecognizer::IsDeliveryBlock(const TBlock& ABlock) const {
  if (ABlock.Texts.empty()) return false;
  if (IsDeliveryHeading(EiNormalizeText(ABlock.Texts.front()))) return true;
  // The heading stands above the block's left edge; a column beside it may come between.
  const TeiTextLine* first = ABlock.Lines.front();
  const TeiPageLayout* page = PageOf(*first);
  if (!page) return false;
  for (int32_t k = first->Index - 1; k >= 0 && k >= first->Index - 3; --k) {
    const TeiTextLine& above = *page->Lines()[static_cast<size_t>(k)];
    const double u = FontUnit(above);
    if (above.R.Bottom - ABlock.R.Top >= 2.5 * u) break;
    for (const TeiSegment& seg : above.Segments)
      if (std::abs(seg.R.Left - ABlock.R.Left) < 3 * u && seg.R.Bottom >= ABlock.R.Top - 0.5 * u)
        return IsDeliveryHeading(EiNormalizeText(seg.Text));
  }
  return false;
}

void TRecognizer::FindParties() {
  if (FLayout.Pages().empty()) return;
  BuildBlocks();
  const double W = FLayout.Pages()[0]->Width, H = FLayout.Pages()[0]->Height;
  const auto n = static_cast<int32_t>(FBlocks.size());
  int32_t firmBuyer = -1, firmSeller = -1;
  auto decide = [&](const std::string& AN, int32_t AIndex) {
    if (IsBuyerHeading(AN) && firmBuyer < 0)
      firmBuyer = AIndex;
    else if (IsSellerHeading(AN) && firmSeller < 0)
      firmSeller = AIndex;
  };
  for (int32_t i = 0; i < n; ++i) {
    const TBlock& b = FBlocks[static_cast<size_t>(i)];
    if (b.Score <= 2) continue;
    const std::string first = EiNormalizeText(b.Texts.front());
    if (IsBuyerHeading(first) && firmBuyer < 0) {
      firmBuyer = i;
      continue;
    }
    if (IsSellerHeading(first) && firmSeller < 0) {
      firmSeller = i;
      continue;
    }
    const TeiTextLine* line = b.Lines.front();
    const TeiPageLayout* page = PageOf(*line);
    if (line->Index > 0 && page && line->Index <= static_cast<int32_t>(page->Lines().size())) {
      const TeiTextLine& above = *page->Lines()[static_cast<size_t>(line->Index - 1)];
      const double u = FontUnit(above);
      if (above.R.Bottom - b.R.Top < 2.5 * u && std::abs(above.R.Left - b.R.Left) < 3 * u)
        decide(EiNormalizeText(above.Text), i);
    }
  }
  FBuyerBlock = firmBuyer;
  FSellerBlock = firmSeller;
  FOwnIsBuyer = false;
  auto at = [&](int32_t i) -> const TBlock& { return FBlocks[static_cast<size_t>(i)]; };
  auto inWindow = [&](const TBlock& b) { return b.R.Left < 0.45 * W && b.R.Top > 0.6 * H && b.R.Top < 0.9 * H; };

  if (!FOwnNames.empty() && (FBuyerBlock < 0 || FSellerBlock < 0)) {
    int32_t best = -1;
    for (int32_t i = 0; i < n; ++i) {
      const TBlock& b = at(i);
      if (b.Page != 0 || i == FSellerBlock || i == FBuyerBlock || !(b.HasPostCode || b.HasStreet) || b.Score < 0 ||
          !BlockHasOwnCompany(b))
        continue;
      if (best < 0 || b.Score > at(best).Score) best = i;
    }
    if (best >= 0) {
      const std::string heading = BlockHeading(at(best));
      if (inWindow(at(best)) && !IsSellerHeading(heading)) {
        if (FBuyerBlock < 0) {
          FBuyerBlock = firmBuyer = best;
          FOwnIsBuyer = true;
        }
      } else if (FSellerBlock < 0 && !IsBuyerHeading(heading)) {
        FSellerBlock = firmSeller = best;
      }
    }
  }

  auto sourceOnPage0 = [&](TeiFieldKey AKey, TeiRect& AR) {
    const TeiField& f = FInv->Fields[AKey];
    if (!f.Source.HasValue() || f.Source.Page != 0) return false;
    AR = f.Source.R;
    return true;
  };
  // A sender's block names its phone, mail or web address; a recipient's does not.
  auto hasContact = [](const TBlock& b) {
    return std::any_of(b.Texts.begin(), b.Texts.end(), [](const std::string& t) {
      const std::string l = LowerCase(t);
      return l.find('@') != std::string::npos || l.find("www.") != std::string::npos || l.starts_with("tel") ||
             l.starts_with("fon") || l.starts_with("fax") || l.starts_with("phone") || l.starts_with("http");
    });
  };
  auto issuerSign = [&](const TBlock& b) {
    return hasContact(b) || std::any_of(b.Texts.begin(), b.Texts.end(), [](const std::string& t) {
             std::string found;
             return EiFindVatId(t, found) || EiFindIban(t, found);
           });
  };
  // The delivery address names neither party when another block does.
  auto delivery = [&](const TBlock& b) { return IsDeliveryBlock(b); };
  if (FBuyerBlock < 0) {
    int32_t best = -1, bestValue = 0;
    TeiRect vat, iban;
    const bool hasVat = sourceOnPage0(fkSellerVatId, vat), hasIban = sourceOnPage0(fkIban, iban);
    for (int32_t i = 0; i < n; ++i) {
      const TBlock& b = at(i);
      if (b.Page != 0 || i == FSellerBlock || !b.HasPostCode || b.Score < 0 || IsSellerHeading(BlockHeading(b)) ||
          !inWindow(b) || b.R.Right >= 0.62 * W || (hasVat && b.R.Intersects(vat)) || (hasIban && b.R.Intersects(iban)) ||
          delivery(b) || hasContact(b))
        continue;
      const int32_t value = b.Score + (b.HasStreet ? 1 : 0);
      if (best < 0 || value > bestValue) {
        best = i;
        bestValue = value;
      }
    }
    FBuyerBlock = best;
  }
  // No window on the left: a window on the right (French and Swiss letters) below a letterhead
  // holds the buyer. The letterhead is a line in large type at the head of the page, or the
  // sender's own address there, above the window (Odoo: the company top left, the customer
  // indented lower right).
  if (FBuyerBlock < 0) {
    bool letterhead = false;
    for (const auto& line : FLayout.Pages()[0]->Lines())
      letterhead = letterhead || (line->R.Top > 0.88 * H && line->FontSize > 1.2 * FLayout.MedianFontSize());
    auto senderAbove = [&](int32_t AWindow) {
      for (int32_t i = 0; i < n; ++i) {
        const TBlock& b = at(i);
        if (i != AWindow && b.Page == 0 && b.HasPostCode && b.Score >= 0 && b.R.Top > 0.88 * H &&
            b.R.Bottom > at(AWindow).R.Top && BlockHeading(b).empty() && !delivery(b))
          return true;
      }
      return false;
    };
    int32_t best = -1;
    for (int32_t i = 0; i < n; ++i) {
      const TBlock& b = at(i);
      if (b.Page != 0 || i == FSellerBlock || !b.HasPostCode || !b.HasStreet || b.Score < 0 || b.R.Left < 0.45 * W ||
          b.R.Top <= 0.6 * H || b.R.Top >= 0.88 * H || IsSellerHeading(BlockHeading(b)) || hasContact(b) ||
          !(letterhead || senderAbove(i)))
        continue;
      if (best < 0 || b.Score > at(best).Score) best = i;
    }
    FBuyerBlock = best;
  }
  // Without a seller's heading, lines right above an unlabelled buyer's window at its left edge,
  // without digits and no larger than the window's type, are the sender's return address: they
  // name the seller.
  if (FSellerBlock < 0 && FBuyerBlock >= 0 && BlockHeading(at(FBuyerBlock)).empty()) {
    const TBlock& buyer = at(FBuyerBlock);
    const double u = FontUnit(*buyer.Lines.front());
    for (int32_t i = 0; i < n; ++i) {
      const TBlock& b = at(i);
      if (i == FBuyerBlock || b.Page != buyer.Page || b.Score < 0 || b.Texts.size() > 3 ||
          std::abs(b.R.Left - buyer.R.Left) > 1.5 * u || b.R.Bottom - buyer.R.Top < -0.3 * u ||
          b.R.Bottom - buyer.R.Top > 2.5 * u || !BlockHeading(b).empty() ||
          SizeIn(*b.Lines.front(), b.Rects.front()) > SizeIn(*buyer.Lines.back(), buyer.Rects.back()) + 0.5 ||
          std::any_of(b.Texts.begin(), b.Texts.end(),
                      [](const std::string& t) { return EiHasDigit(t) || !EiDocumentTypeOf(t).empty(); }))
        continue;
      FSellerBlock = i;
      break;
    }
  }
  auto sellerCandidate = [&](int32_t i) {
    const TBlock& b = at(i);
    return (b.HasPostCode || b.HasStreet) && i != FBuyerBlock && b.Score >= 0 && !IsBuyerHeading(BlockHeading(b)) &&
           !delivery(b) && !(FOwnIsBuyer && BlockHasOwnCompany(b));
  };
  // A sender's line with its address at the head of the page ("Au bon moulin SARL -
  // 1242 chemin de l'olive - 84340 Malaucène - France"), names the seller: the blocks below it are
  // the buyer's and the delivery's, and the sender line step reads it.
  bool headSender = false;
  if (FSellerBlock < 0)
    for (const auto& line : FLayout.Pages()[0]->Lines()) {
      if (line->R.Top <= 0.85 * H) break;
      if (IsTableLine(line.get()) || line->Segments.size() != 1) continue;
      const std::vector<std::string> parts = EiSplitBy(FooterSplit(), line->Text);
      std::string pc, city;
      headSender = parts.size() >= 3 && std::any_of(parts.begin() + 1, parts.end(), [&](const std::string& AP) {
                     return EiParseAddressLine(AP, pc, city);
                   });
      if (headSender) break;
    }
  if (FSellerBlock < 0 && !headSender) {
    const TeiField& vat = FInv->Fields[fkSellerVatId];
    const TeiField& iban = FInv->Fields[fkIban];
    const TeiFieldSource* anchor = vat.Source.HasValue() ? &vat.Source : iban.Source.HasValue() ? &iban.Source : nullptr;
    if (anchor) {
      double bestDistance = 0.35 * (H + W);
      for (int32_t i = 0; i < n; ++i) {
        if (at(i).Page != anchor->Page || !sellerCandidate(i)) continue;
        const double d = std::abs(at(i).R.CenterY() - anchor->R.CenterY()) +
                         0.3 * std::abs(at(i).R.CenterX() - anchor->R.CenterX());
        if (d < bestDistance) {
          bestDistance = d;
          FSellerBlock = i;
        }
      }
    }
  }
  if (FSellerBlock < 0 && !headSender) {
    int32_t best = -1, bestValue = 0;
    for (int32_t i = 0; i < n; ++i) {
      if (at(i).Page != 0 || !sellerCandidate(i) || at(i).R.Top <= 0.6 * H) continue;
      // The letterhead: a block at the head of the page that opens in a large type.
      const bool letterhead = at(i).R.Top > 0.88 * H && at(i).Lines.front()->FontSize > 1.2 * FLayout.MedianFontSize();
      // The issuer's signs (mail, phone, web, VAT id, IBAN) outweigh the side of the page.
      const int32_t value =
          at(i).Score + (at(i).R.CenterX() > 0.5 * W ? 1 : 0) + (letterhead ? 2 : 0) + (issuerSign(at(i)) ? 5 : 0);
      if (value > 0 && (best < 0 || value > bestValue)) {
        best = i;
        bestValue = value;
      }
    }
    FSellerBlock = best;
  }
  if (FBuyerBlock < 0) {
    int32_t best = -1, bestValue = 0;
    for (int32_t i = 0; i < n; ++i) {
      const TBlock& b = at(i);
      if (b.Page != 0 || i == FSellerBlock || !b.HasPostCode || b.Score < 0 || b.R.Left >= 0.5 * W ||
          b.R.Top <= 0.5 * H || b.R.Top >= 0.95 * H)
        continue;
      if (best < 0 || b.Score + 2 > bestValue) {
        best = i;
        bestValue = b.Score + 2;
      }
    }
    if (best < 0)
      for (int32_t i = 0; i < n; ++i) {
        const TBlock& b = at(i);
        if (i == FSellerBlock || !b.HasPostCode || b.Lines.front()->Repeated || b.Score <= 0 ||
            (FSellerBlock < 0 && issuerSign(b)))
          continue;
        if (best < 0 || b.Score > bestValue) {
          best = i;
          bestValue = b.Score;
        }
      }
    FBuyerBlock = best;
  }
  ClassifyBlocks(firmBuyer >= 0, firmSeller >= 0);

  FBuyerLines.Clear();
  FBuyerRect = TeiRect::Empty();
  if (FBuyerBlock >= 0) {
    for (const TeiTextLine* line : at(FBuyerBlock).Lines) FBuyerLines.Add(line);
    FBuyerRect = at(FBuyerBlock).R;
    if (FLearnedBuyer > 0)
      ApplyBlock(at(FBuyerBlock), false, static_cast<int32_t>(std::nearbyint(FLearnedBuyer * 100)), "learned");
    else
      ApplyBlock(at(FBuyerBlock), false, firmBuyer >= 0 ? 85 : 70, "address-block");
  }
  // A number labelled inside a party's block ("Nummer", "Kunden-Nr.", "Lief-Nr.") is the party's
  // own, never the invoice's: the buyer's becomes the customer number, and the heading may give
  // the invoice's.
  TeiField& number = FInv->Fields[fkNumber];
  auto inBlock = [&](int32_t ABlock) {
    return ABlock >= 0 && number.Source.Page == at(ABlock).Page &&
           at(ABlock).R.Contains(number.Source.R.CenterX(), number.Source.R.CenterY());
  };
  const bool inBuyer = inBlock(FBuyerBlock);
  if (number.State == fsRecognized && !FLocked.Contains(fkNumber) && number.Source.HasValue() &&
      !StartsStr("heading", number.Rule) && (inBuyer || ((number.Confidence < 72 || WeakNumberRule(number.Rule)) && inBlock(FSellerBlock)))) {
    if (inBuyer && !FInv->Fields[fkCustomerNumber].IsSet() && !FLocked.Contains(fkCustomerNumber))
      FInv->Fields[fkCustomerNumber] = number;
    number = TeiField::Unset();
    const TeiField& type = FInv->Fields[fkDocumentType];
    if (type.Rule == "heading" && type.Source.HasValue() && type.Source.Page < static_cast<int32_t>(FLayout.Pages().size()))
      for (const auto& line : FLayout.Pages()[static_cast<size_t>(type.Source.Page)]->Lines())
        if (line->R.Left == type.Source.R.Left && line->R.Top == type.Source.R.Top) {
          NumberNearHeading(*line);
          break;
        }
  }
  if (FSellerBlock >= 0) {
    if (FLearnedSeller > 0)
      ApplyBlock(at(FSellerBlock), true, static_cast<int32_t>(std::nearbyint(FLearnedSeller * 100)), "learned");
    else
      ApplyBlock(at(FSellerBlock), true, firmSeller >= 0 ? 85 : 70, "address-block");
  }

  if (FInv->Fields[fkSellerName].IsSet() && FInv->Get(fkSellerName) == FInv->Get(fkBuyerName) &&
      !FLocked.Contains(fkSellerName))
    for (TeiFieldKey k : {fkSellerName, fkSellerStreet, fkSellerPostCode, fkSellerCity, fkSellerCountry})
      if (!FLocked.Contains(k)) FInv->Fields[k] = TeiField::Unset();

  const double median = FLayout.MedianFontSize();
  // The sender's lines stand at the head of the page the document begins on.
  const TeiPageLayout& page0 = *FLayout.Pages()[FHeadPage];
  for (const auto& holder : page0.Lines()) {
    if (FInv->Fields[fkSellerName].IsSet()) break;
    const TeiTextLine& line = *holder;
    if (IsTableLine(&line) || (FOwnIsBuyer && MatchesOwnCompany(line.Text))) continue;
    if (!(line.Repeated || line.R.Bottom < 0.12 * H || (line.R.Top > 0.78 * H && line.FontSize < median))) continue;
    const std::vector<std::string> parts = EiSplitBy(FooterSplit(), line.Text);
    if (parts.size() < 3) continue;
    TBlock b;
    b.Page = static_cast<int32_t>(FHeadPage);
    b.Texts = parts;
    b.Lines.assign(parts.size(), &line);
    b.Rects.assign(parts.size(), line.R);
    b.R = line.R;
    std::string pc, city;
    if (!std::any_of(parts.begin(), parts.end(), [&](const std::string& p) { return EiParseAddressLine(p, pc, city); }))
      continue;
    ApplyBlock(b, true, 60, "footer-line");
    if (line.Index <= 0) continue;
    const TeiTextLine& above = *page0.Lines()[static_cast<size_t>(line.Index - 1)];
    // "Silverbirch Software Inc." over "Unit 5, Riverside Park, Dublin D02 X285 · VAT No. …": a
    // sender line that opens with its address has its name on the line right above it.
    if (FInv->Fields[fkSellerName].IsSet() && EiHasDigit(parts.front()) && above.Segments.size() == 1 &&
        above.R.Bottom - line.R.Top < 2.0 * FontUnit(line) && above.FontSize >= line.FontSize) {
      const std::string t = Trim(above.Text);
      if (!EiHasDigit(t) && !EiIsLabelText(t) && t.find(':') == std::string::npos && Utf8ToUtf16(t).size() >= 4 &&
          EiDocumentTypeOf(t).empty() && !Greeting().Matches(t) && !(FOwnIsBuyer && MatchesOwnCompany(t)))
        SetField(fkSellerName, t, &above, above.R, "footer-line", 60);
      continue;
    }
    if (FInv->Fields[fkSellerName].IsSet()) continue;
    if (above.Segments.empty() || std::abs(above.FontSize - line.FontSize) >= 1.5 ||
        above.R.Bottom - line.R.Top >= 0.5 * FontUnit(line))
      continue;
    const std::string& t = above.Segments.front().Text;
    if (!EiHasDigit(t) && !EiIsLabelText(t) && t.find(':') == std::string::npos && Utf8ToUtf16(t).size() >= 4)
      SetField(fkSellerName, t, &above, above.Segments.front().R, "footer-line", 55);
  }

  if (!FInv->Fields[fkSellerName].IsSet()) {
    const TeiTextLine* best = nullptr;
    for (const auto& holder : page0.Lines()) {
      const TeiTextLine& line = *holder;
      if (line.R.Top <= 0.75 * H || line.FontSize < 1.3 * median || !EiDocumentTypeOf(line.Text).empty() ||
          EiHasDigit(line.Text) || EiSplitWords(line.Text).size() >= 7 || Greeting().Matches(line.Text) ||
          Trim(line.Text).ends_with(",") || Trim(line.Text).starts_with("(") ||
          (FOwnIsBuyer && MatchesOwnCompany(line.Text)))
        continue;
      if (!best || line.FontSize > best->FontSize) best = &line;
    }
    if (best) SetField(fkSellerName, best->Text, best, best->R, "logo-text", 45);
  }
  // A name standing alone at the head of the page that the text names again ("Thanks for using
  // Pinewood Dental Group.", "The Pinewood Dental Group team") is the sender's.
  // The logo line may stand alone on a page of its own before the head's page.
  if (!FInv->Fields[fkSellerName].IsSet()) {
    std::vector<const TeiTextLine*> lines;
    for (size_t p = 0; p <= FHeadPage && p < FLayout.Pages().size(); ++p)
      for (const auto& holder : FLayout.Pages()[p]->Lines()) lines.push_back(holder.get());
    std::vector<std::string> lower;
    for (size_t i = 0; i < lines.size() && (static_cast<size_t>(lines[i]->Page) < FHeadPage || lines[i]->R.Top > 0.75 * H);
         ++i) {
      const TeiTextLine& line = *lines[i];
      const std::string t = Trim(line.Text);
      if (line.Segments.size() != 1 || IsTableLine(&line) || EiHasDigit(t) || Utf8ToUtf16(t).size() < 4 ||
          EiSplitWords(t).size() >= 7 || !EiDocumentTypeOf(t).empty() || EiIsLabelText(t) ||
          t.find(':') != std::string::npos || Greeting().Matches(t) || IsPlaceholder(t) ||
          (FOwnIsBuyer && MatchesOwnCompany(t)))
        continue;
      if (lower.empty())
        for (const auto& other : lines) lower.push_back(UnicodeLowerCase(other->Text));
      const std::string key = UnicodeLowerCase(t);
      bool again = false;
      for (size_t k = 0; k < lines.size() && !again; ++k)
        again = k != i && Trim(lines[k]->Text) != t && lower[k].find(key) != std::string::npos;
      if (!again) continue;
      SetField(fkSellerName, t, &line, line.R, "logo-text", 45);
      break;
    }
  }

  if (!FInv->Fields[fkBuyerName].IsSet()) FindGreetingBuyer();

  FindLabelledParties();

  // Northern Irish VAT ids begin with "XI" and Greek ones with "EL": neither is a country code.
  for (auto [kCountry, kVat] : {std::pair{fkSellerCountry, fkSellerVatId}, std::pair{fkBuyerCountry, fkBuyerVatId}}) {
    const TeiField vat = FInv->Fields[kVat];
    if (!FInv->Fields[kCountry].IsSet() && vat.Value.size() > 1 && !FLocked.Contains(kCountry))
      FInv->SetRecognized(kCountry, vat.Value.substr(0, 2), vat.Source, vat.SourceText, "vat-prefix", 65);
    TeiField& c = FInv->Fields[kCountry];
    if (c.Value == "EL") c.Value = "GR";
    if (c.Value == "XI") c.Value = "GB";
  }
}

// The addressee of a letter's greeting ("Hello Kestrel Marine Services,", "Guten Tag Grünwald
// IT-Service UG" over "(haftungsbeschränkt),"), when no block named the buyer.
void TRecognizer::FindGreetingBuyer() {
  static const std::unordered_set<std::string> kGeneric = {
      "damen", "herren", "und", "kunde", "kundin", "kunden", "customer", "customers", "client", "clients", "cliente",
      "clienti", "sir", "madam", "or", "mesdames", "messieurs", "monsieur", "madame", "señor", "señora", "señores",
      "signore", "signora", "signori", "heer", "mevrouw", "klant", "klanten", "team", "all", "there", "friend",
      "państwo", "panie", "pani", "et", "y", "e", "o", "or", "and", "en", "of", "user", "member"};
  const TeiPageLayout& page = *FLayout.Pages()[FHeadPage];
  const auto& lines = page.Lines();
  for (size_t i = 0; i < lines.size() && i < 40; ++i) {
    const TeiTextLine& line = *lines[i];
    if (line.Segments.size() != 1 || IsTableLine(&line)) continue;
    const std::u16string u = Utf8ToUtf16(line.Text);
    std::vector<int64_t> g;
    if (!Greeting().Find(u, 0, g)) continue;
    std::string name = Trim(Utf16ToUtf8(std::u16string_view(u).substr(static_cast<size_t>(g[1]))));
    // The name's own words are its source, not the greeting's.
    TeiRect r = TeiRect::Empty();
    const size_t greetingWords = EiSplitWords(Utf16ToUtf8(std::u16string_view(u).substr(0, static_cast<size_t>(g[1])))).size();
    for (size_t w = greetingWords; w < line.Words.size(); ++w) r = r.IsEmpty() ? line.Words[w].R : r.Union(line.Words[w].R);
    if (r.IsEmpty()) r = line.R;
    // The greeting ends with its comma, on this line or on the next one that carries the name on.
    if (!name.ends_with(",") && i + 1 < lines.size() && lines[i + 1]->Segments.size() == 1 &&
        Trim(lines[i + 1]->Text).ends_with(",") && EiSplitWords(lines[i + 1]->Text).size() <= 3 &&
        r.Bottom - lines[i + 1]->R.Top < 1.0 * FontUnit(line)) {
      name += " " + Trim(lines[i + 1]->Text);
      r = r.Union(lines[i + 1]->R);
    }
    if (!name.ends_with(",")) return;
    name = Trim(name.substr(0, name.size() - 1));
    const std::vector<std::string> words = EiSplitWords(EiNormalizeText(name));
    if (words.empty() || words.size() > 8 || EiHasDigit(name) || IsPlaceholder(name) || IsIdentifierText(name) ||
        std::all_of(words.begin(), words.end(), [](const std::string& w) { return kGeneric.count(w) > 0; }) ||
        (!FOwnIsBuyer && MatchesOwnCompany(name)))
      return;
    SetField(fkBuyerName, name, &line, r, "greeting", 65);
    return;
  }
}

void TRecognizer::FindLabelledParties() {
  static const std::vector<std::string> kNameLabels = {
      "name", "firma", "firmenname", "company", "company name", "name of company", "nom", "raison sociale",
      "denomination", "naam", "bedrijfsnaam", "nombre", "razon social", "ragione sociale", "denominazione"};
  static const std::vector<std::string> kAddressLabels = {"anschrift", "adresse", "address", "adres",
                                                          "indirizzo", "direccion", "domicilio"};
  const TeiPageLayout& page = *FLayout.Pages()[0];
  const auto& lines = page.Lines();
  // The party headings in force: one per column of the page ("Informationen zum Käufer" beside
  // "Informationen zum Verkäufer"), each reaching right to the next; party 1 seller, 2 buyer, 0 none.
  struct THeadingColumn {
    double Left;
    int32_t Party;
  };
  std::vector<THeadingColumn> columns;
  size_t since = 0;
  bool named[3] = {false, false, false};
  auto partyOf = [&](const std::string& ALabel) {
    return IsSellerHeading(ALabel) ? 1 : IsBuyerHeading(ALabel) ? 2 : IsDeliveryHeading(ALabel) ? 0 : -1;
  };
  auto columnOf = [&](const TeiRect& AR, double AUnit) {
    int32_t party = -1;
    double best = -1e300;
    for (const THeadingColumn& c : columns)
      if (c.Left <= AR.Left + 1.5 * AUnit && c.Left > best) {
        best = c.Left;
        party = c.Party;
      }
    return party < 0 && !columns.empty() ? columns.front().Party : party;
  };
  auto isLabel = [](const std::string& AText) { return Trim(AText).ends_with(":"); };
  for (size_t i = 0; i < lines.size(); ++i) {
    const TeiTextLine& line = *lines[i];
    if (line.Segments.empty() || IsTableLine(&line)) continue;
    const double u = FontUnit(line);
    // A line of headings only opens new columns.
    if (line.Segments.front().Text.find(':') == std::string::npos) {
      std::vector<THeadingColumn> heads;
      for (const TeiSegment& seg : line.Segments) {
        if (seg.Text.find(':') != std::string::npos) break;
        const int32_t p = partyOf(EiNormalizeText(seg.Text));
        if (p < 0) break;
        heads.push_back({seg.R.Left, p});
      }
      if (!heads.empty() && heads.size() == line.Segments.size()) {
        columns = heads;
        since = i;
        continue;
      }
    }
    for (size_t s = 0; s < line.Segments.size(); ++s) {
      if (columns.empty() || i - since > 24) break;
      const TeiSegment& seg = line.Segments[s];
      const std::string first = seg.Text;
      const size_t colon = first.find(':');
      const std::string label = EiNormalizeText(colon == std::string::npos ? first : first.substr(0, colon));
      if (partyOf(label) >= 0) {
        // A heading with its value on the line ("Kunde: …") closes the columns above.
        columns.clear();
        break;
      }
      const int32_t party = columnOf(seg.R, u);
      if (party <= 0) continue;
      const bool seller = party == 1;
      const bool nameLabel = !named[party] && IsIn(kNameLabels, label);
      if (!nameLabel && !IsIn(kAddressLabels, label)) continue;
      // The value: after the colon in the label's segment, else the next segment of its column.
      std::string value = colon == std::string::npos ? std::string() : Trim(first.substr(colon + 1));
      TeiRect r = seg.R;
      if (value.empty() && s + 1 < line.Segments.size() && !isLabel(line.Segments[s + 1].Text) &&
          columnOf(line.Segments[s + 1].R, u) == party) {
        value = Trim(line.Segments[s + 1].Text);
        r = line.Segments[s + 1].R;
      }
      if (nameLabel) {
        // A value set beside its label on lines of its own: a segment of the lines around that
        // starts right of the label, before the label's next column.
        double valueLeft = value.empty() ? -1 : r.Left;
        auto valueSegment = [&](const TeiTextLine& AOther) -> const TeiSegment* {
          for (const TeiSegment& g : AOther.Segments) {
            if (valueLeft >= 0 ? std::abs(g.R.Left - valueLeft) < 1.5 * u
                               : g.R.Left > seg.R.Right && g.R.Left < seg.R.Right + 12 * u)
              return &g;
            if (g.R.Left > seg.R.Right + 12 * u) break;
          }
          return nullptr;
        };
        // A line with a label of this column (at the label's own left edge) holds another value.
        auto labelled = [&](const TeiTextLine& AOther) {
          return std::any_of(AOther.Segments.begin(), AOther.Segments.end(), [&](const TeiSegment& g) {
            return std::abs(g.R.Left - seg.R.Left) < 1.5 * u;
          });
        };
        // A value line belongs to the label of this column nearest to it: a value set centred
        // on its label ("35 rue de la" over "Adresszeile 1:") is not the line above's.
        auto ownLine = [&](size_t AK, const TeiSegment& g) {
          const double own = std::abs(g.R.CenterY() - line.R.CenterY());
          for (size_t k = AK > 3 ? AK - 3 : 0; k < lines.size() && k <= AK + 3; ++k)
            if (k != i && labelled(*lines[k]) && std::abs(g.R.CenterY() - lines[k]->R.CenterY()) < own) return false;
          return true;
        };
        auto usable = [&](const TeiSegment& g) {
          const std::string t = Trim(g.Text), an = EiNormalizeText(t);
          return !t.empty() && t.find(':') == std::string::npos && !IsIdentifierText(t) && partyOf(an) < 0;
        };
        if (value.empty())
          for (size_t d = 1; d <= 2 && valueLeft < 0; ++d)
            for (const size_t k : {i + d, i - d}) {
              if (k >= lines.size() || k <= since || labelled(*lines[k])) continue;
              const TeiSegment* g = valueSegment(*lines[k]);
              if (g && usable(*g) && ownLine(k, *g) && std::abs(g->R.CenterY() - line.R.CenterY()) < 2.5 * u) {
                valueLeft = g->R.Left;
                break;
              }
            }
        if (valueLeft < 0) continue;
        // Whole lines of the value above and below the label's line (a name wrapped in its
        // column, "Herrn Max" over "Mustermann"), up to two each way.
        std::vector<std::pair<const TeiTextLine*, const TeiSegment*>> parts;
        TeiRect top = value.empty() ? line.R : r;
        // A line with nothing in the value's column (the other party's label between) is passed over.
        auto elsewhere = [&](const TeiTextLine& AOther) {
          return std::none_of(AOther.Segments.begin(), AOther.Segments.end(),
                              [&](const TeiSegment& g) { return g.R.Right > valueLeft - 1.5 * u; });
        };
        for (size_t k = i, n = 0; k > since + 1 && n < 4; --k, ++n) {
          const TeiTextLine& above = *lines[k - 1];
          if (k - 1 != i && elsewhere(above) && !labelled(above)) continue;
          const TeiSegment* g = labelled(above) ? nullptr : valueSegment(above);
          if (!g || !usable(*g) || !ownLine(k - 1, *g) || g->R.Bottom - top.Top > 1.0 * u ||
              g->R.CenterY() <= top.CenterY() + 0.3 * u)
            break;
          parts.insert(parts.begin(), {&above, g});
          top = g->R;
        }
        if (!value.empty()) parts.push_back({&line, nullptr});
        TeiRect bottom = value.empty() ? line.R : r;
        for (size_t k = i + 1, n = 0; k < lines.size() && n < 3; ++k, ++n) {
          const TeiTextLine& below = *lines[k];
          if (elsewhere(below) && !labelled(below)) continue;
          const TeiSegment* g = labelled(below) ? nullptr : valueSegment(below);
          if (!g || !usable(*g) || !ownLine(k, *g) || bottom.Bottom - g->R.Top > 1.9 * u ||
              g->R.CenterY() >= bottom.CenterY() - 0.3 * u)
            break;
          parts.push_back({&below, g});
          bottom = g->R;
        }
        std::string joined;
        TeiRect all = TeiRect::Empty();
        for (const auto& [l, g] : parts) {
          const std::string t = g ? Trim(g->Text) : value;
          const TeiRect& gr = g ? g->R : r;
          all = all.IsEmpty() ? gr : all.Union(gr);
          // "Versicherungsver-" over "ein": a word cut at the column's edge (its soft hyphen is
          // gone from the text); a small word in lower case ("von", "und") starts a word of its own.
          const std::string head = EiFirstWord(t);
          if (!joined.empty() && (joined.back() == '-' || UnicodeIsLetter(static_cast<unsigned char>(joined.back()))) &&
              !head.empty() && std::all_of(head.begin(), head.end(), [](char c) { return c >= 'a' && c <= 'z'; }) &&
              !NameParticle(head)) {
            if (joined.back() == '-') joined.pop_back();
          } else if (!joined.empty()) {
            joined += ' ';
          }
          joined += t;
        }
        if (joined.empty() || IsIdentifierText(joined) || (FOwnIsBuyer != seller && MatchesOwnCompany(joined))) continue;
        SetField(seller ? fkSellerName : fkBuyerName, joined, &line, all, "label-column", 88);
        named[party] = true;
        continue;
      }
      if (value.empty()) continue;
      const TeiFieldKey kStreet = seller ? fkSellerStreet : fkBuyerStreet, kPost = seller ? fkSellerPostCode : fkBuyerPostCode,
                        kCity = seller ? fkSellerCity : fkBuyerCity, kCountry = seller ? fkSellerCountry : fkBuyerCountry;
      std::string pc, city;
      const TeiTextLine* placeLine = nullptr;
      std::string place;
      if (EiParseAddressLine(value, pc, city)) {
        placeLine = &line;
        place = value;
      } else if (i + 1 < lines.size() && !lines[i + 1]->Segments.empty()) {
        place = Trim(lines[i + 1]->Segments.back().Text);
        if (EiParseAddressLine(place, pc, city)) placeLine = lines[i + 1].get();
      }
      if (!placeLine) continue;
      if (placeLine != &line) SetField(kStreet, value, &line, r, "label-column", 85);
      SetField(kPost, pc, placeLine, placeLine->R, "label-column", 85);
      SetField(kCity, city, placeLine, placeLine->R, "label-column", 85);
      const std::string code = EiCountryCodeOf(EiFirstWord(place));
      if (!code.empty()) SetField(kCountry, code, placeLine, placeLine->R, "label-column", 80);
    }
  }
}
