/*
 * Checks whether the values in an invoice's XML also appear on its printed page. The page text is
 * reduced to a compact form and a letters-and-digits key, and each XML value is expanded into the
 * spellings it might be printed in, which are then searched there. A recognised draft, passed in
 * or made by the registered recogniser, supplies the value the page shows instead when the search
 * fails. The outcome is one report item per compared field, followed by items for the line
 * amounts. The recogniser is the only state shared between calls.
 */
#include "einvoice/recognize/zefEInvoice.Consistency.h"

#include <algorithm>
#include <array>
#include <atomic>

#include "einvoice/model/zefEInvoice.Decimal.h"
#include "einvoice/recognize/zefEInvoice.Layout.h"
#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/recognize/zefEInvoice.Parse.h"
#include "einvoice/recognize/zefEInvoice.Recognize.h"
#include "einvoice/recognize/zefEInvoice.Truth.h"
#include "platform/rtl/zefRtl.Character.h"
#include "platform/rtl/zefRtl.Unicode.h"

// Indexed by month minus one, with "|" between the aliases. EiDateVariants searches them as
// written in lower-cased text without spaces, so a new alias must be lower-case and free of
// spaces.
const char* const EiMonthAliases[12] = {
    "januar|jänner|january|janvier|gennaio|enero|januari|jan",
    "februar|feber|february|février|fevrier|febbraio|febrero|februari|feb",
    "märz|maerz|march|mars|marzo|maart|mär|mar",
    "april|avril|aprile|abril|apr",
    "mai|may|maggio|mayo|mei",
    "juni|june|juin|giugno|junio|jun",
    "juli|july|juillet|luglio|julio|jul",
    "august|août|aout|agosto|augustus|aug",
    "september|septembre|settembre|septiembre|sep|sept",
    "oktober|october|octobre|ottobre|octubre|okt|oct",
    "november|novembre|noviembre|nov",
    "dezember|december|décembre|decembre|dicembre|diciembre|dez|dec"};

namespace {

// The order here is also the order of the field items in the report.
constexpr std::array<TeiFieldKey, 12> kComparedFields = {fkNumber,    fkIssueDate,  fkDueDate,  fkSellerName,
                                                         fkSellerVatId, fkBuyerName, fkIban,     fkNetTotal,
                                                         fkTaxTotal,  fkGrossTotal, fkPrepaid, fkPayable};

// Decides that a field is expanded by EiAmountVariants and that an XML value of "0.00" is skipped.
// A new total in kComparedFields belongs here too.
bool IsAmountField(TeiFieldKey K) {
  return K == fkNetTotal || K == fkTaxTotal || K == fkGrossTotal || K == fkPrepaid || K == fkPayable;
}

// A total the recogniser took from another total (the gross as the amount due where the page
// shows no prepayment, the net as gross minus tax): the page prints no value of that meaning,
// so it cannot differ from the XML's.
bool DerivedFromAnother(const TeiField& AField) {
  // These names must match the Rule texts the recogniser sets. An unmatched derived total would
  // count as read from the page and could be reported as different.
  return AField.Rule == "gross-as-payable" || AField.Rule == "payable-as-gross" || AField.Rule == "net-plus-tax" ||
         AField.Rule == "gross-minus-tax" || AField.Rule == "gross-minus-net";
}

// The XML value a printed field is compared with: the total of the same meaning (BT-109,
// BT-110, BT-112, BT-113, BT-115).
std::string XmlFieldText(const TeiInvoice& AInvoice, TeiFieldKey AKey) {
  if (AKey == fkPrepaid) return EiAmountCompareText(AInvoice.PrepaidAmount);
  return EiInvoiceFieldText(&AInvoice, AKey);
}

bool IsNameField(TeiFieldKey K) { return K == fkSellerName || K == fkBuyerName; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::unique_ptr<TeiExtractedInvoice> LayoutAlone(const TeiDocumentLayout& ALayout) {
  return EiRecognize(ALayout, nullptr, nullptr, nullptr, nullptr);
}

// Never null, because registering nullptr restores LayoutAlone; callers can therefore invoke it
// unchecked. Being atomic, it can be replaced while another thread reads it.
std::atomic<TeiLayoutRecognizer> GRecognizer{&LayoutAlone};

std::string TwoDigits(int32_t v) { return v < 10 ? "0" + std::to_string(v) : std::to_string(v); }

// Year, month and day of a "yyyy-mm-dd" text that names a calendar date.
bool ReadIsoDate(std::string_view s, int32_t& Y, int32_t& M, int32_t& D) {
  // The output values mean something only when the result is true, since they may already be
  // written when a later check fails.
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (!IsDigit(s[i])) return false;
  Y = (s[0] - '0') * 1000 + (s[1] - '0') * 100 + (s[2] - '0') * 10 + (s[3] - '0');
  M = (s[5] - '0') * 10 + (s[6] - '0');
  D = (s[8] - '0') * 10 + (s[9] - '0');
  if (M < 1 || M > 12 || D < 1 || Y < 1) return false;
  // February is listed with 29 days; the leap year test at the end then refuses 1900-02-29 and
  // accepts 2000-02-29.
  static constexpr int32_t kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (D > kDays[M - 1]) return false;
  const bool leap = (Y % 4 == 0 && Y % 100 != 0) || Y % 400 == 0;
  return !(M == 2 && D == 29 && !leap);
}

// The compact text of each line, a line feed between lines. Compacting the whole text at once
// would run the last value of a line into a digit that starts the next line ("… 1.000,00" and
// "2 Reisekosten"), and the digit boundary would then hide a value that is plainly printed.
// Columns of one line are kept apart the same way: a line's segments stand two spaces apart in
// its text, and number columns would otherwise touch ("5,50  27,50" as "5,5027,50").
std::string CompactLines(std::string_view AText) {
  std::string out;
  size_t start = 0;
  while (start <= AText.size()) {
    // Without a further break the search returns npos, and min turns that into the end of the
    // text.
    const size_t lineEnd = std::min(AText.find_first_of("\n\f", start), AText.size());
    size_t end = AText.find("  ", start);
    // The piece ends at the nearer of column gap and line end. "5,50  27,50" becomes two pieces
    // with a line feed between them, so neither number touches a digit of the other.
    if (end == std::string_view::npos || end > lineEnd) end = lineEnd;
    std::string piece = EiCompactText(AText.substr(start, end - start));
    if (!piece.empty()) {
      if (!out.empty()) out += '\n';
      out += piece;
    }
    // Skips one character only. The second space of a gap starts the next piece, where
    // EiCompactText removes it; wider gaps give empty pieces, which are dropped above.
    start = end + 1;
  }
  return out;
}

}  // namespace

int32_t TeiConsistencyReport::Count(TeiConsistencyState AState) const {
  int32_t n = 0;
  for (const TeiConsistencyItem& item : Items)
    if (item.State == AState) ++n;
  return n;
}

void EiRegisterLayoutRecognizer(TeiLayoutRecognizer ARecognizer) {
  GRecognizer.store(ARecognizer ? ARecognizer : &LayoutAlone);
}

std::unique_ptr<TeiExtractedInvoice> EiRecognizeLayout(const TeiDocumentLayout& ALayout) {
  return GRecognizer.load()(ALayout);
}

// Both the page text and the searched values pass through here, so they differ neither in case nor
// in spacing. Any change must keep the spellings built by EiAmountVariants and EiDateVariants
// findable.
std::string EiCompactText(std::string_view AText) {
  const std::string lower = UnicodeLowerCase(AText);
  std::string out;
  out.reserve(lower.size());
  size_t pos = 0;
  while (pos < lower.size()) {
    const size_t start = pos;
    const char32_t c = Utf8Next(lower, pos);
    // Besides control characters and the plain space, this drops the no-break, figure, thin and
    // narrow no-break spaces. "1 234,56" becomes "1234,56" with any of them, so no spelling with
    // spaces is needed among the variants.
    if (c <= 32 || c == 0xA0 || c == 0x2007 || c == 0x2009 || c == 0x202F) continue;
    // Typographic hyphens, dashes and the minus sign become "-", and the curly apostrophe becomes
    // a straight one, as the variants use only the plain characters.
    if ((c >= 0x2010 && c <= 0x2014) || c == 0x2212)
      out += '-';
    else if (c == 0x2019)
      out += '\'';
    else
      out.append(lower, start, pos - start);
  }
  return out;
}

// Spaces, punctuation and line breaks vanish, so a name broken over two lines is still found. A
// name without any such letter or digit gives an empty key, which EiValueShown passes over.
std::string EiAlnumKey(std::string_view AText) {
  std::string out;
  for (char c : EiNormalizeText(AText, true))
    if (IsDigit(c) || (c >= 'a' && c <= 'z')) out += c;
  return out;
}

std::string EiGroupThousands(std::string_view ADigits, std::string_view ASeparator) {
  std::string out;
  out.reserve(ADigits.size() + ADigits.size() / 3 * ASeparator.size());
  for (size_t i = 0; i < ADigits.size(); ++i) {
    // Counts the digits still to come: for "1234567" a separator goes in before index 1 and index
    // 4, giving "1.234.567". The input must be plain digits, since a sign would be counted as one.
    if (i > 0 && (ADigits.size() - i) % 3 == 0) out += ASeparator;
    out += ADigits[i];
  }
  return out;
}

// "1234.5" gives "1.234,50", "1234,50", "1,234.50", "1234.50", "1'234.50" and "1'234,50". A text
// that is no decimal gives no variants and so is never found.
std::vector<std::string> EiAmountVariants(std::string_view AValue) {
  TeiDecimal value;
  if (!TeiDecimal::TryParse(AValue, value)) return {};
  // The sign is dropped, so an XML value of -50.00 is also found where the page prints 50,00.
  const std::string text = value.Abs().Round(2).ToString(2);
  const size_t point = text.find('.');
  const std::string I = text.substr(0, point);
  const std::string F = point == std::string::npos ? "00" : text.substr(point + 1);
  std::vector<std::string> v = {EiGroupThousands(I, ".") + "," + F, I + "," + F,
                                EiGroupThousands(I, ",") + "." + F, I + "." + F,
                                EiGroupThousands(I, "'") + "." + F, EiGroupThousands(I, "'") + "," + F};
  // Whole amounts may be printed with a dash for the cents: 1000.00 is also searched as "1.000,-"
  // and "1.000,--".
  if (F == "00") {
    v.push_back(EiGroupThousands(I, ".") + ",-");
    v.push_back(EiGroupThousands(I, ".") + ",--");
  }
  return v;
}

// For "2026-03-05" this yields "05.03.2026", "5.3.2026", "05/03/2026", "03/05/2026" and more;
// day-first and month-first slashes both count. A value that is no calendar date yields nothing.
std::vector<std::string> EiDateVariants(std::string_view AValue) {
  int32_t Y, M, D;
  if (!ReadIsoDate(AValue, Y, M, D)) return {};
  const std::string dd = TwoDigits(D), mm = TwoDigits(M), d = std::to_string(D), m = std::to_string(M);
  const std::string yyyy(AValue.substr(0, 4));
  const std::string yy = yyyy.substr(2, 2);
  std::vector<std::string> v = {dd + "." + mm + "." + yyyy, d + "." + m + "." + yyyy, dd + "." + mm + "." + yy,
                                yyyy + "-" + mm + "-" + dd, dd + "/" + mm + "/" + yyyy, mm + "/" + dd + "/" + yyyy,
                                m + "/" + d + "/" + yyyy,   dd + "-" + mm + "-" + yyyy, yyyy + mm + dd};
  std::string_view aliases = EiMonthAliases[M - 1];
  for (;;) {
    const size_t bar = aliases.find('|');
    const std::string N(aliases.substr(0, bar));
    // The spellings have no spaces because the searched text has none: "5. März 2026" on the page
    // is compacted to "5.märz2026", the first form here.
    for (const std::string& s : {d + "." + N + yyyy, dd + "." + N + yyyy, d + N + yyyy, dd + N + yyyy,
                                 N + d + "," + yyyy, N + dd + "," + yyyy, d + "." + N + "." + yyyy,
                                 d + "-" + N + "-" + yyyy})
      v.push_back(s);
    if (bar == std::string_view::npos) break;
    aliases.remove_prefix(bar + 1);
  }
  return v;
}

std::vector<std::string> EiValueVariants(TeiFieldKey AKey, std::string_view AValue) {
  if (AKey == fkIssueDate || AKey == fkDueDate) return EiDateVariants(AValue);
  if (IsAmountField(AKey)) return EiAmountVariants(AValue);
  if (IsNameField(AKey)) return {EiAlnumKey(AValue)};
  // The value may hold several accounts separated by "|". Each becomes a variant of its own, so
  // one of them on the page is enough.
  if (AKey == fkIban) {
    std::vector<std::string> v;
    for (;;) {
      const size_t bar = AValue.find('|');
      v.push_back(EiCompactText(AValue.substr(0, bar)));
      if (bar == std::string_view::npos) return v;
      AValue.remove_prefix(bar + 1);
    }
  }
  return {EiCompactText(AValue)};
}

// Names are searched in the alphanumeric key and everything else in the compact text, so both must
// come from the same page. One matching variant suffices.
bool EiValueShown(TeiFieldKey AKey, std::string_view AValue, std::string_view ACompactText,
                  std::string_view AAlnumText) {
  const bool name = IsNameField(AKey);
  for (const std::string& V : EiValueVariants(AKey, AValue)) {
    // An empty search text would be found at position 0 and could make a missing value count as
    // shown.
    if (V.empty()) continue;
    if (name) {
      if (AAlnumText.find(V) != std::string_view::npos) return true;
      continue;
    }
    // Overlapping occurrences count: the next search starts one character after the last hit.
    for (size_t at = ACompactText.find(V); at != std::string_view::npos; at = ACompactText.find(V, at + 1)) {
      const size_t after = at + V.size();
      // A hit inside a longer run of digits does not count: "100,00" is not accepted within
      // "1100,00". The line feeds from CompactLines serve as boundaries here.
      const bool digitBefore = at > 0 && IsDigit(ACompactText[at - 1]);
      const bool digitAfter = after < ACompactText.size() && IsDigit(ACompactText[after]);
      if (!digitBefore && !digitAfter) return true;
    }
  }
  return false;
}

// Without an invoice, a layout or any text the report comes back with no items and Checked not
// set, which tells "not compared" from "nothing to compare".
TeiConsistencyReport EiCheckConsistency(const TeiInvoice* AInvoice, const TeiDocumentLayout* ALayout,
                                        const TeiExtractedInvoice* ADraft) {
  TeiConsistencyReport report;
  if (!AInvoice || !ALayout || !ALayout->HasText()) return report;
  report.Checked = true;
  const std::string text = ALayout->Text();
  const std::string compact = CompactLines(text);
  const std::string alnum = EiAlnumKey(text);
  std::unique_ptr<TeiExtractedInvoice> ownDraft;
  if (!ADraft) {
    // ownDraft keeps the draft alive for the loop below. The recogniser may return nullptr, which
    // is why ADraft is tested again there.
    ownDraft = EiRecognizeLayout(*ALayout);
    ADraft = ownDraft.get();
  }
  for (TeiFieldKey K : kComparedFields) {
    TeiConsistencyItem item;
    item.Key = K;
    item.XmlValue = XmlFieldText(*AInvoice, K);
    // Only what the XML states is compared; an absent value or a zero total produces no item, even
    // if the page prints one.
    if (item.XmlValue.empty() || (IsAmountField(K) && item.XmlValue == "0.00")) continue;
    if (ADraft && ADraft->Fields[K].IsSet() && !DerivedFromAnother(ADraft->Fields[K])) {
      item.PdfValue = ADraft->Get(K);
      item.Source = ADraft->Fields[K].Source;
    }
    // The XML value anywhere on the page outweighs the draft. With 119.00 in the XML and 119,00
    // printed, the state is csSame even if the draft read 100.00. csDifferent needs both: the XML
    // value not found and another value read. If nothing was read, the state is csNotShown.
    if (EiValueShown(K, item.XmlValue, compact, alnum) || EiSameFieldValue(K, item.PdfValue, item.XmlValue))
      item.State = csSame;
    else
      item.State = item.PdfValue.empty() ? csNotShown : csDifferent;
    report.Items.push_back(std::move(item));
  }
  const auto& lines = AInvoice->Lines();
  // The draft is not consulted for lines, so these items are either csSame or csNotShown, never
  // csDifferent. They borrow the key fkNetTotal for its amount spellings; LineIndex holds the
  // zero-based position of the line.
  for (size_t i = 0; i < lines.size(); ++i) {
    const TeiDecimal& net = lines[i]->NetAmount;
    if (net.IsEmpty() || net.IsZero()) continue;
    TeiConsistencyItem item;
    item.Key = fkNetTotal;
    item.LineIndex = static_cast<int32_t>(i);
    item.XmlValue = EiAmountCompareText(net);
    item.State = EiValueShown(fkNetTotal, item.XmlValue, compact, alnum) ? csSame : csNotShown;
    report.Items.push_back(std::move(item));
  }
  return report;
}
