/*
 * Turns the laid-out text of an invoice's pages into a draft of fields and line items, each value
 * kept with its source place, rule and confidence. EiRecognize builds a TRecognizer for a single
 * Run, whose steps must keep their order: language and number style come before parsing, the table
 * before the labels, the labels before the heading. Labels, sentences and a learned model propose
 * scored candidates, and the best one per field is stored unless the field is locked. Own company
 * names and the trace are process-wide and taken once per recogniser. EiLocateFieldSources works
 * the other way and finds where given values stand on the pages.
 */
#include "einvoice/recognize/zefEInvoice.Recognize.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "einvoice/model/zefEInvoice.CodeLists.h"
#include "einvoice/recognize/zefEInvoice.Pattern.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// Currencies a page names that the general currency rule leaves out: the złoty's sign after an
// amount and the ISO codes of further currencies standing as words ("CAD 1,094.69").
std::string FurtherCurrencyOf(std::string_view AText) {
  // The złoty sign is sought as a plain part of the text and before the codes, so a text that
  // holds both "zł" and "CAD" gives PLN.
  if (AText.find("zł") != std::string_view::npos || AText.find("ZŁ") != std::string_view::npos) return "PLN";
  static constexpr std::string_view kCodes[] = {"CAD", "AUD", "NZD", "JPY", "CNY", "INR", "HKD", "SGD",
                                                "MXN", "BRL", "ZAR", "TRY", "ISK", "ILS", "KRW"};
  // The codes are tried in list order, not in the order of the text: with "AUD" and "CAD" both
  // present the result is CAD.
  for (std::string_view code : kCodes)
    for (size_t at = AText.find(code); at != std::string_view::npos; at = AText.find(code, at + 1)) {
      const auto letter = [&](size_t i) {
        const char c = AText[i];
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
      };
      // A code counts only where no ASCII letter touches it, so "CAD 1,094.69" matches and "CADRE"
      // does not. A digit may touch it ("CAD100"). The tests for the start and the end of the text
      // come first and keep the letter lookup inside the text.
      if ((at == 0 || !letter(at - 1)) && (at + 3 == AText.size() || !letter(at + 3))) return std::string(code);
    }
  return {};
}

// The type codes of an invoice or credit note that a heading names.
bool InvoiceKind(const std::string& AType) {
  // An empty type and the "unsupported:" types give false here, so callers use this as the gate
  // before they take a number from a heading or its surroundings.
  return AType == "380" || AType == "381" || AType == "384" || AType == "393" || AType == "396";
}

// NumberInHeadingText tests the word after a possible number with this: a date word ("vom") or a
// numeric date right behind the number allows a looser wording before it.
ZEF_PATTERN(DateWord, R"((?i)^(?:vom|from|dated|of|du|del|de|van|d[uo]|\d{1,2}[./-]\d{1,2}[./-]\d{2,4})$)")
ZEF_PATTERN(NumberWord, R"((?i)^(?:nr|no|nummer|number|num|numero|número|numéro|n°|nº|#)[.:]?$)")
// A spaced hyphen parts label groups, but not the two dates of a period ("01.03.2024 - 31.03.2024").
ZEF_PATTERN(PartSeparator, R"(\s*[·•●∙⋅▪|]\s*|\s+-\s+(?!\d{1,2}[./]\d{1,2}[./]\d{2,4}))")
ZEF_PATTERN(PaymentSentence,
            R"((zahlbar|zahlung (innerhalb|bis|erfolgt)|bitte ueberweisen|payable within|payment within|net \d+ days|due within|please pay|payment is due|(kreditkarte|konto|lastschrift).*(belast|abbuch|abgebucht|einzieh|eingezogen)|(belast|abbuch|einzieh)\w* .*(kreditkarte|konto)|(charge|debit)\w* (your|the) (credit card|card|account)))")
ZEF_PATTERN(AmountWord, R"(^\(?[-+]?(?:\d{1,3}([.,]\d{3})+|\d+)[.,]\d{2}-?\)?[,;.]?$)")
ZEF_PATTERN(Bilingual, R"(^\s*([^/\d]+?)\s+/\s+([^/\d]+?)\s*:?\s*$)")
ZEF_PATTERN(OtherDocumentLabel, R"((?i)[-\s](nr|nummer|no|number|datum|date|ref|referenz)\.?\s*:|\p{L}\.?\s*:\s*\S*\d)")
// The type printed as its code under a label: "Rechnungsart: 575", "Invoice type: 381".
ZEF_PATTERN(TypeCodeLabel, R"((?i)^(rechnungsart|rechnungstyp|dokumentart|belegart|invoice type|document type|)"
                           R"(type de facture|type de document|tipo de factura|tipo documento|factuurtype)\s*:?\s*(\d{2,3})?$)")
ZEF_PATTERN(CentsAmount, R"(^[-−]?(?:\d{1,3}(?:[.,' \x{00A0}\x{202F}]\d{3})+|\d+)[.,]\d{2}$)")
ZEF_PATTERN(CentsIn, R"(\d[.,]\d{2}(?![\d.,]))")
ZEF_PATTERN(VatKindWord, R"((?i)^(vat|mwst\.?|ust\.?|tva|iva|btw)$)")
ZEF_PATTERN(NumberShape, R"(^[A-Za-z0-9][A-Za-z0-9\-/._#]*[A-Za-z0-9]$)")
ZEF_PATTERN(AmountShape, R"(^(?:\d{1,3}([.,]\d{3})+|\d+)[.,]\d{2}-?$)")
ZEF_PATTERN(TwoDigits, R"(^\d{1,2}$)")
ZEF_PATTERN(PhoneShape, R"(^[+(]?\d[\d\s/().\-]{5,}$)")
ZEF_PATTERN(DigitsOnly, R"(^\d+$)")
ZEF_PATTERN(SeriesPrefix, R"(^[A-Z]{1,4}$)")
ZEF_PATTERN(CompactDate, R"(^(?:19|20)\d{2}(?:0[1-9]|1[0-2])(?:0[1-9]|[12]\d|3[01])$)")
ZEF_PATTERN(SlashDate, R"((?<![\d/.])(\d{1,2})/(\d{1,2})/(\d{4}|\d{2})(?![\d/]))")
// A number word glued to its number ("n°562044387", "#10045", "Nr.4711").
ZEF_PATTERN(GluedNumberWord, R"((?i)^(?:n[°º]|nr\.|no\.|#)\s*(?=[A-Za-z0-9]))")
// Words after a label that make it name another document's value: "Date de facture associée",
// "Facture liée", "Rechnungsdatum ursprünglich", "Invoice date original".
ZEF_PATTERN(OtherDocumentWord,
            R"(^(associee?s?|liee?s?|d origine|origine|initiale?|originale?|rectifiee?|precedente?|corrigee?|)"
            R"(annulee?|ursprueng\w*|vorherig\w*|korrigiert\w*|stornier\w*|original|previous|related|referenced|)"
            R"(corrected|cancelled|canceled)\b)")
// Words that make a bare "Nummer", "Nr." or "No." name another number: the customer's, an
// order's, a delivery note's, a contract's, the tax office's.
ZEF_PATTERN(OtherNumberOwner,
            R"(\b(kunde|kunden\w*|kd|customer|client|bestell\w*|order|auftrag\w*|commande|lieferschein\w*|)"
            R"(delivery|livraison|steuer\w*|tax|fiscal|vertrag\w*|contract|contrat|konto|account|compte|mitglied\w*|)"
            R"(member|police|versicherungsschein\w*|artikel\w*|article|item|projekt\w*|project|projet)\b)")
// The letter's place and date: "München, den 01.11.2024", "Lyon, le 3 mars 2024", "Boston, May 2, 2024".
ZEF_PATTERN(PlaceDate, R"(^\s*(\p{Lu}[\p{L}.'\-]+(?:[ \-/]\p{L}[\p{L}.'\-]*){0,3})\s*,\s*)"
                       R"((?:(?:den|le|am|the|on)\s+)?(\S.*?)\s*$)")

bool IsDigitAt(std::string_view AText, size_t AIndex) { return AIndex < AText.size() && AText[AIndex] >= '0' && AText[AIndex] <= '9'; }

// "1 326,00": a digit, a space (also a no-break one), three digits, a comma and two decimals.
bool SpaceGroupedComma(std::string_view AText) {
  // Each comma is tested in turn, since an earlier one may belong to a sentence or to an amount
  // without a grouped thousand.
  for (size_t c = AText.find(','); c != std::string_view::npos; c = AText.find(',', c + 1)) {
    // The shortest match, "1 326,00", has its comma at index 5, so an earlier comma cannot fit,
    // and c - 3 stays in range. A third digit after the comma rules the amount out.
    if (c < 5 || !IsDigitAt(AText, c + 1) || !IsDigitAt(AText, c + 2) || IsDigitAt(AText, c + 3)) continue;
    if (!IsDigitAt(AText, c - 1) || !IsDigitAt(AText, c - 2) || !IsDigitAt(AText, c - 3)) continue;
    const std::string_view before = AText.substr(0, c - 3);
    // In UTF-8 the three kinds of space take one, two and three bytes, so the step back to the
    // leading digit uses the gap's own size. If nothing stands before the gap, the index wraps to
    // a huge value and IsDigitAt answers false.
    for (std::string_view gap : {" ", "\u00A0", "\u202F"})
      if (before.ends_with(gap) && IsDigitAt(AText, before.size() - gap.size() - 1)) return true;
  }
  return false;
}

// Rounds to the nearest integer, halves to the even neighbour.
int32_t RoundEven(double AValue) { return static_cast<int32_t>(std::nearbyint(AValue)); }

std::string FirstToken(std::string_view ANormalized) {
  // Without a space find returns npos, and substr then takes the whole text.
  const size_t sp = ANormalized.find(' ');
  return std::string(ANormalized.substr(0, sp));
}

// Labels by the first word of their text, each list in dictionary order: a label can only
// match a text whose normal form starts with the same word.
struct TLabelIndex {
  // Holds positions in EiFieldLabels(), not labels, in rising order. Code that picks the first of
  // equal labels therefore picks the one listed first in that table.
  std::unordered_map<std::string, std::vector<int32_t>> ByFirst;
  std::unordered_set<std::string> Texts;  // field and totals labels
};

const TLabelIndex& LabelIndex() {
  // Built once, on first use; C++ makes that safe for several threads. The index stores positions,
  // so the label table must not change its order afterwards.
  static const TLabelIndex index = [] {
    TLabelIndex r;
    const auto& labels = EiFieldLabels();
    for (size_t i = 0; i < labels.size(); ++i) {
      r.ByFirst[FirstToken(labels[i].Text)].push_back(static_cast<int32_t>(i));
      r.Texts.insert(labels[i].Text);
    }
    // Totals labels go into Texts alone: EiIsLabelText knows them, but LabelsStartingLike does not
    // return them as field labels.
    for (const TeiTotalLabel& t : EiTotalLabels()) r.Texts.insert(t.Text);
    return r;
  }();
  return index;
}

const std::vector<int32_t>& LabelsStartingLike(std::string_view ANormalized) {
  // The function returns a reference, so the empty result must outlive the call as well.
  static const std::vector<int32_t> none;
  const auto& by = LabelIndex().ByFirst;
  // The text must already be normalised, as the keys are first words of label texts in normal
  // form.
  const auto it = by.find(FirstToken(ANormalized));
  return it == by.end() ? none : it->second;
}

std::vector<std::string> SplitBy(const TeiPattern& APattern, std::string_view AText) {
  // Match positions count UTF-16 units, so the cutting is done in UTF-16 and each part is turned
  // back into UTF-8.
  const std::u16string u = Utf8ToUtf16(AText);
  std::vector<std::string> parts;
  std::vector<int64_t> g;
  // pos is where the current part begins and from where the next search begins. They differ only
  // after an empty match.
  size_t pos = 0, from = 0;
  while (from <= u.size() && APattern.Find(u, from, g)) {
    const auto b = static_cast<size_t>(g[0]), e = static_cast<size_t>(g[1]);
    if (e == b) {  // an empty match splits nothing
      // Stepping one unit on keeps an empty match from being found again without end. pos stays,
      // so the skipped unit remains in its part.
      from = e + 1;
      continue;
    }
    parts.push_back(Utf16ToUtf8(std::u16string_view(u).substr(pos, b - pos)));
    pos = from = e;
  }
  // The rest after the last separator is added in any case: n separators give n + 1 parts, and a
  // text without one comes back whole. Parts can be empty.
  parts.push_back(Utf16ToUtf8(std::u16string_view(u).substr(pos)));
  return parts;
}

std::string JoinWords(const std::vector<std::string>& AWords, size_t AFrom, size_t ATo) {
  std::string out;
  // The range runs from AFrom up to, but not including, ATo, and an ATo past the end is cut to the
  // number of words. An empty range gives an empty string.
  for (size_t i = AFrom; i < ATo && i < AWords.size(); ++i) {
    if (!out.empty()) out += ' ';
    out += AWords[i];
  }
  return out;
}

std::string TrimTrailing(std::string AText, std::string_view AChars) {
  while (!AText.empty() && AChars.find(AText.back()) != std::string_view::npos) AText.pop_back();
  // The comparison goes byte by byte, so AChars must hold ASCII marks only; a byte of a longer
  // UTF-8 character would cut that character apart.
  return AText;
}

std::string ReplaceAll(std::string AText, std::string_view AFrom, std::string_view ATo) {
  size_t pos = 0;
  while ((pos = AText.find(AFrom, pos)) != std::string::npos) {
    AText.replace(pos, AFrom.size(), ATo);
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text ("-" by " - ") ends. AFrom must not be empty, or the loop would not end.
    pos += ATo.size();
  }
  return AText;
}

// A text of marks alone, without a letter or digit (":", "#", "»", "…").
bool Marks(std::string_view AText) {
  // Goes by code points, so letters outside ASCII count as letters too. An empty text counts as
  // marks, and so does a lone minus sign, which is why callers look for "-" separately.
  for (size_t pos = 0; pos < AText.size();) {
    const char32_t c = Utf8Next(AText, pos);
    if ((c >= '0' && c <= '9') || UnicodeIsLetter(c)) return false;
  }
  return true;
}

bool IsDateKey(TeiFieldKey AKey) {
  return AKey == fkIssueDate || AKey == fkDeliveryDate || AKey == fkDueDate || AKey == fkPeriodStart ||
         AKey == fkPeriodEnd;
}
// Relies on the order of the enumeration: a key placed between fkNetTotal and fkPayable counts as
// an amount and is parsed as one in NormalizeValue.
bool IsAmountKey(TeiFieldKey AKey) { return AKey >= fkNetTotal && AKey <= fkPayable; }

// GOwnLock guards GOwnNames and GTraceLock guards GTrace. No function here holds both, so there is
// no lock order to keep.
std::mutex GOwnLock;
std::vector<std::string> GOwnNames;
std::mutex GTraceLock;
std::shared_ptr<TeiRecognizeTrace> GTrace;

}  // namespace

std::vector<std::string> EiSplitBy(const TeiPattern& APattern, std::string_view AText) { return SplitBy(APattern, AText); }

// ---------------------------------------------------------------------------------------------
// Process-wide settings

void EiSetOwnCompanyNames(const std::vector<std::string>& ANames) {
  // The new list is built before the lock is taken, so readers wait only for the move. It replaces
  // the former list as a whole.
  std::vector<std::string> kept;
  for (const std::string& n : ANames) {
    std::string s = EiNormalizeText(n);
    // Names are later sought as parts of longer texts, so one of one or two characters would hit
    // inside unrelated words. Length is counted in UTF-16 units after normalising.
    if (Utf8ToUtf16(s).size() > 2) kept.push_back(std::move(s));
  }
  std::lock_guard<std::mutex> lock(GOwnLock);
  GOwnNames = std::move(kept);
}

std::vector<std::string> EiOwnCompanyNames() {
  std::lock_guard<std::mutex> lock(GOwnLock);
  // Returns a copy, so the caller can walk the names without holding the lock.
  return GOwnNames;
}

namespace {
bool MatchesAny(const std::vector<std::string>& ANames, std::string_view AText) {
  if (ANames.empty()) return false;
  // The names must already be normalised, as EiSetOwnCompanyNames leaves them; only the text is
  // normalised here. A name counts wherever it occurs, also inside a longer word.
  const std::string n = EiNormalizeText(AText);
  return std::any_of(ANames.begin(), ANames.end(), [&](const std::string& own) { return n.find(own) != std::string::npos; });
}
}  // namespace

bool EiMatchesOwnCompany(std::string_view AText) { return MatchesAny(EiOwnCompanyNames(), AText); }

void TeiRecognizeTrace::Add(std::string ALine) {
  std::lock_guard<std::mutex> lock(FLock);
  FLines.push_back(std::move(ALine));
}

std::vector<std::string> TeiRecognizeTrace::Lines() const {
  std::lock_guard<std::mutex> lock(FLock);
  // A copy again, as other threads may still add lines while the caller reads.
  return FLines;
}

void EiSetRecognizeTraceOn(bool AOn) {
  std::lock_guard<std::mutex> lock(GTraceLock);
  // Switching on starts a new, empty trace even when one is already on. A recogniser that runs at
  // that moment keeps the former one through its own shared pointer.
  GTrace = AOn ? std::make_shared<TeiRecognizeTrace>() : nullptr;
}

std::shared_ptr<TeiRecognizeTrace> EiRecognizeTrace() {
  std::lock_guard<std::mutex> lock(GTraceLock);
  // Null while tracing is off. The shared pointer keeps the trace alive for its holder after it
  // has been switched off.
  return GTrace;
}

// ---------------------------------------------------------------------------------------------
// Small text routines

std::vector<std::string> EiSplitWords(std::string_view AText) {
  // Splits at ASCII blanks and tabs only; a no-break space or a line break stays inside its word.
  // Empty words are not returned, and LongerLabel depends on that when it looks at a word's last
  // character.
  std::vector<std::string> words;
  size_t i = 0;
  while (i < AText.size()) {
    while (i < AText.size() && (AText[i] == ' ' || AText[i] == '\t')) ++i;
    const size_t b = i;
    while (i < AText.size() && AText[i] != ' ' && AText[i] != '\t') ++i;
    if (i > b) words.emplace_back(AText.substr(b, i - b));
  }
  return words;
}

std::string EiFirstWord(std::string_view AText) {
  const auto w = EiSplitWords(AText);
  return w.empty() ? std::string() : w.front();
}

bool EiHasDigit(std::string_view AText) {
  return std::any_of(AText.begin(), AText.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string EiWithoutNumberWord(std::string_view AText) {
  const std::u16string u = Utf8ToUtf16(AText);
  std::vector<int64_t> g;
  // The pattern asks for a letter or digit behind the number word but does not consume it:
  // "Nr.4711" gives "4711", while "Nr." alone stays as it is.
  if (!GluedNumberWord().Find(u, 0, g)) return std::string(AText);
  return Utf16ToUtf8(std::u16string_view(u).substr(static_cast<size_t>(g[1])));
}

bool EiLooksLikeDocumentNumber(std::string_view AText) {
  const std::string s = TrimTrailing(Trim(AText), ":.,");
  // Three to thirty UTF-16 units are allowed, counted after a trailing colon, full stop or comma
  // is gone.
  const size_t len = Utf8ToUtf16(s).size();
  if (len <= 2 || len > 30) return false;
  const std::u16string u = Utf8ToUtf16(s);
  std::string a, b;
  TeiDecimal d;
  // At least one digit is needed, and otherwise only ASCII letters, digits and - / . _ #, with a
  // letter or digit at both ends.
  if (!EiHasDigit(s) || !NumberShape().Matches(u)) return false;
  // Dates, postcode lines, IBANs and VAT ids can have the same shape as a number, so they are
  // ruled out one by one. The strings a and b only receive results nobody reads.
  if (EiParseAnyDate(s, a) || EiParseAddressLine(s, a, b) || EiFindIban(s, a) || EiFindVatId(s, a)) return false;
  if (AmountShape().Matches(u) || TwoDigits().Matches(u)) return false;
  // A comma-style amount such as "1234,5" is no number either.
  return !(EiParseAmountIn(s, true, d) && s.find(',') != std::string::npos);
}

std::string EiBilingualLabel(std::string_view AText) {
  const std::u16string u = Utf8ToUtf16(AText);
  std::vector<int64_t> g;
  // Neither half may contain a slash or a digit, so a date such as "31/12/2018" is not taken for
  // two labels.
  if (!Bilingual().Find(u, 0, g) || g[2] < 0) return std::string(AText);
  const std::string first = Utf16ToUtf8(std::u16string_view(u).substr(static_cast<size_t>(g[2]),
                                                                        static_cast<size_t>(g[3] - g[2])));
  const std::string n = EiNormalizeText(first);
  // The first half is returned only if it is a known field label as it stands. Otherwise the whole
  // text comes back unchanged, so "Menge / Einheit" loses nothing unless "Menge" is a label.
  for (int32_t i : LabelsStartingLike(n))
    if (EiFieldLabels()[static_cast<size_t>(i)].Text == n) return first;
  return std::string(AText);
}

int32_t EiFieldLabelIndex(std::string_view AText) {
  const std::string n = EiNormalizeText(TrimTrailing(Trim(AText), ":"));
  // Returns -1 for a text with nothing left after normalising, and also when no label equals the
  // text.
  if (n.empty()) return -1;
  int32_t best = -1;
  for (int32_t i : LabelsStartingLike(n)) {
    const TeiLabel& l = EiFieldLabels()[static_cast<size_t>(i)];
    // The same text may label several fields. The highest weight wins, and among equal weights the
    // first in the table.
    if (l.Text == n && (best < 0 || l.Weight > EiFieldLabels()[static_cast<size_t>(best)].Weight)) best = i;
  }
  return best;
}

bool EiIsLabelText(std::string_view AText) {
  const std::string n = EiNormalizeText(AText);
  // True for totals labels too. AddCandidate uses this to refuse a "value" that is really the next
  // label.
  return !n.empty() && LabelIndex().Texts.count(n) > 0;
}

// ---------------------------------------------------------------------------------------------
// Driver

namespace {

// Pages that repeat each other line for line (an original and its copy) flag every line as a
// running header or footer; such a document is read from its first page alone.
bool PagesAreCopies(const TeiDocumentLayout& ALayout) {
  const auto& pages = ALayout.Pages();
  // A first page of fewer than eight lines is too little to tell copies from pages that merely
  // share a letterhead.
  if (pages.size() < 2 || pages.front()->Lines().size() < 8) return false;
  // Copies are equal line for line; only marks without digits may differ ("Original", "Kopie").
  std::unordered_set<std::string> first;
  // The set holds distinct texts, so lines that occur twice on the first page count once in the
  // size comparison.
  for (const auto& line : pages.front()->Lines()) first.insert(line->Text);
  for (size_t p = 1; p < pages.size(); ++p) {
    const auto& lines = pages[p]->Lines();
    // A copy may have up to two lines more or fewer than the first page has distinct texts: with
    // 40 of those, 38 to 42 lines pass.
    if (lines.size() + 2 < first.size() || lines.size() > first.size() + 2) return false;
    for (const auto& line : lines)
      if (!first.count(line->Text) && EiHasDigit(line->Text)) return false;
  }
  return true;
}

std::unique_ptr<TeiDocumentLayout> FirstCopy(const TeiDocumentLayout& ALayout) {
  // The page is built anew from its words, so the layout is worked out from one page and its lines
  // are not marked as repeated because of the copies.
  auto doc = std::make_unique<TeiDocumentLayout>();
  const TeiPageLayout& first = *ALayout.Pages().front();
  doc->AddPage(first.Width, first.Height)->Rules = first.Rules;
  std::vector<TeiTextItem> items;
  // Each word goes in with page 0 and its line's baseline, so the words of a line stay at one
  // height in the new layout.
  for (const auto& line : first.Lines())
    for (const TeiTextWord& w : line->Words) items.push_back({0, w.Text, w.R, line->Baseline, w.FontSize, w.Bold});
  doc->Build(items);
  // File name, OCR flag and OCR quality are no part of the items, so they have to be carried over
  // by hand.
  doc->SetFileName(ALayout.FileName());
  doc->SetFromOcr(ALayout.FromOcr());
  doc->SetOcrQuality(ALayout.OcrQuality());
  return doc;
}

}  // namespace

namespace {

// EiRecognize exchanges these eight totals as one set, so that sums from two different readings
// are not mixed in a draft.
constexpr TeiFieldKey kDraftTotals[] = {fkNetTotal, fkAllowanceTotal, fkChargeTotal, fkTaxTotal,
                                        fkGrossTotal, fkPrepaid, fkRounding, fkPayable};

// Whether the draft's totals contradict each other: net + allowances/charges + VAT against the
// gross, gross − prepaid + rounding against the amount due (a cent of slack each).
bool TotalsContradict(const TeiExtractedInvoice& AInv) {
  const auto value = [&](TeiFieldKey k) {
    // An unset field yields the empty decimal, which the checks below tell apart from an amount of
    // zero.
    return AInv.Fields[k].IsSet() ? AInv.Fields[k].Decimal() : TeiDecimal::Empty();
  };
  const TeiDecimal cent = TeiDecimal::Create(1, 2);
  const TeiDecimal net = value(fkNetTotal), tax = value(fkTaxTotal), gross = value(fkGrossTotal);
  const TeiDecimal due = value(fkPayable);
  // A missing total proves nothing, so the sum is checked only when net, VAT and gross are all
  // there.
  if (!net.IsEmpty() && !tax.IsEmpty() && !gross.IsEmpty()) {
    // Net 100.00, allowance 0.00, charge 5.00 and VAT 19.95 give 124.95. A printed gross of 124.96
    // still passes, 124.97 is a contradiction.
    const TeiDecimal sum = net - value(fkAllowanceTotal) + value(fkChargeTotal) + tax;
    if ((sum - gross).Abs() > cent) return true;
  }
  if (!gross.IsEmpty() && !due.IsEmpty()) {
    // Gross 119.00 less 19.00 prepaid with a rounding of 0.00 leaves 100.00, which must be the
    // amount due, again within a cent.
    const TeiDecimal left = gross - value(fkPrepaid) + value(fkRounding);
    if ((left - due).Abs() > cent) return true;
  }
  return false;
}

}  // namespace

std::unique_ptr<TeiExtractedInvoice> EiRecognize(const TeiDocumentLayout& ALayout, const TeiTemplate* ATemplate,
                                                 IzlLearnerPtr ALearner, IzlLearnerPtr AFieldLearner,
                                                 IzlLearnerPtr AColumnLearner) {
  // Owns the one-page layout until the function ends. The reference below may point into it, and
  // both recognisers read through that reference.
  const std::unique_ptr<TeiDocumentLayout> copy = PagesAreCopies(ALayout) ? FirstCopy(ALayout) : nullptr;
  const TeiDocumentLayout& layout = copy ? *copy : ALayout;
  // The learners are passed as copies here because a second recogniser may need them; only that
  // one takes them over.
  TRecognizer r(layout, ATemplate, ALearner, AFieldLearner);
  r.FColumnLearner = AColumnLearner;
  auto draft = r.Run();
  // Totals a template read at its places that do not add up give way to the page's own reading
  // where that one adds up: the sums decide, not the place a total stood on another invoice.
  if (ATemplate && !draft->TemplateId.empty() && TotalsContradict(*draft)) {
    // A recogniser runs only once, so the page's own reading needs a new one, built without the
    // template. Only its totals can enter the draft; the other fields and the lines stay as the
    // first run read them.
    TRecognizer plain(layout, nullptr, std::move(ALearner), std::move(AFieldLearner));
    plain.FColumnLearner = std::move(AColumnLearner);
    const auto own = plain.Run();
    if (!TotalsContradict(*own))
      for (TeiFieldKey k : kDraftTotals) draft->Fields[k] = own->Fields[k];
  }
  // The recogniser saw the single page of the copy, but the draft reports the pages of the whole
  // document.
  if (copy) draft->PageCount = static_cast<int32_t>(ALayout.Pages().size());
  return draft;
}

// Own names and trace are taken at construction, so a change to the process-wide settings during a
// run does not reach this recogniser.
TRecognizer::TRecognizer(const TeiDocumentLayout& ALayout, const TeiTemplate* ATemplate, IzlLearnerPtr ALearner,
                         IzlLearnerPtr AFieldLearner)
    : FLayout(ALayout),
      FSingleRate(TeiDecimal::Empty()),
      FTemplate(ATemplate),
      FLearner(std::move(ALearner)),
      FFieldLearner(std::move(AFieldLearner)),
      FOwnNames(EiOwnCompanyNames()),
      FTrace(EiRecognizeTrace()) {}

TRecognizer::~TRecognizer() = default;

std::unique_ptr<TeiExtractedInvoice> TRecognizer::Run() {
  // The steps collect their findings in members and Run hands FInv away at the end, so a second
  // run would start from leftovers.
  if (FRan) throw Exception("Der Erkenner läuft nur einmal.");
  FRan = true;
  FInv = std::make_unique<TeiExtractedInvoice>();
  FInv->PageCount = static_cast<int32_t>(FLayout.Pages().size());
  FInv->TextSource = tsPdfText;
  // Without text no step has anything to read. The draft goes back marked as needing OCR, with
  // only its page count filled in.
  if (!FLayout.HasText()) {
    FInv->NeedsOcr = true;
    FInv->TextSource = tsNone;
    return std::move(FInv);
  }
  // A step that raises leaves the draft in FInv, which the recogniser's end frees.
  FindHeadPage();
  // Sets FStyle and FUsDates, by which NormalizeValue reads amounts and dates, so it has to
  // precede the steps that read values.
  DetectLanguage();
  if (FTemplate) {
    ApplyTemplate();
    ApplyTemplateColumns();
  }
  // Later steps ask IsTableLine in order to skip or mark down the table's lines, so the table must
  // be known before labels and headings are read.
  FindTable();
  FindLabelledValues();
  // Comes after the labels because it looks for a number at the heading only when no label gave
  // one or the labelled one is doubtful.
  FindDocumentType();
  FindParties();
  FindIdentifiers();
  FindExemption();
  FindTotals();
  FindFreeLines();
  ConvertGrossLines();
  CrossCheckAmounts();
  CreditNoteSigns();
  FindCurrencySymbol();
  FindIssueDate();
  FindPaymentTerms();
  // Comes late on purpose: the learned fields fill only what the rules left unset or below a
  // confidence of 60.
  FindLearnedFields();
  ApplySupplierData();
  CheckPlausibility();
  ConfirmNumber();
  ScaleForOcr();
  Finish();
  // FInv is a member, not a local variable, so it needs the explicit move; the recogniser is left
  // without a draft.
  return std::move(FInv);
}

void TRecognizer::FindTable() {
  FTableFound = false;
  if (!FindTableHeader()) {
    if (Tracing()) Trace("Tabelle: kein Kopf gefunden");
    return;
  }
  std::vector<TRow> rows = ReadRows();
  // Group headings go before the table counts as found, so a table that consists of headings alone
  // counts as none.
  RemoveGroupHeadings(rows);
  FTableFound = !rows.empty();
  for (const TRow& row : rows) AddLineItem(row);
}

const TeiPageLayout* TRecognizer::PageOf(const TeiTextLine& ALine) const {
  // Gives null for a page index outside the layout, so callers have to test the result before they
  // look at neighbouring lines.
  const auto& pages = FLayout.Pages();
  if (ALine.Page < 0 || ALine.Page >= static_cast<int32_t>(pages.size())) return nullptr;
  return pages[static_cast<size_t>(ALine.Page)].get();
}

// The unit in which distances on the page are measured, so that thresholds grow with the type
// size. The floor of 4 keeps them from shrinking to nothing when a line reports a tiny size or
// none.
double TRecognizer::FontUnit(const TeiTextLine& ALine) { return std::max(ALine.FontSize, 4.0); }

bool TRecognizer::IsTableLine(const TeiTextLine* ALine) const {
  // Lines are recognised by their address, so the pointer must come from the layout this
  // recogniser reads, not from a copy of the line.
  return FHeaderLines.Contains(ALine) || FRowLines.Contains(ALine);
}

void TRecognizer::SetField(TeiFieldKey AKey, const std::string& AValue, const TeiTextLine* ALine, const TeiRect& ARect,
                           const std::string& ARule, int32_t AConfidence) {
  // A locked field keeps its value. Code that calls FInv->SetRecognized directly bypasses this
  // test and has to check FLocked itself.
  if (FLocked.Contains(AKey)) return;
  if (ALine)
    FInv->SetRecognized(AKey, AValue, EiSourceOf(ALine->Page, ARect), ALine->Text, ARule, AConfidence);
  else
    FInv->SetRecognized(AKey, AValue, EiNoSource(), "", ARule, AConfidence);
}

// Uses the names taken at construction, whereas EiMatchesOwnCompany reads the current process-wide
// list.
bool TRecognizer::MatchesOwnCompany(std::string_view AText) const { return MatchesAny(FOwnNames, AText); }

void TRecognizer::Trace(std::string ALine) const {
  if (FTrace) FTrace->Add(std::move(ALine));
}

// ---------------------------------------------------------------------------------------------
// Language and number style

void TRecognizer::DetectLanguage() {
  const auto& labels = EiFieldLabels();
  std::vector<std::string> texts;
  // Kept in order of the first hit, so that of two languages with equal counts the one seen first
  // on the pages wins.
  std::vector<std::pair<std::string, int32_t>> hits;  // language, count; in order of the first hit
  for (const auto& page : FLayout.Pages())
    for (const auto& line : page->Lines()) {
      texts.push_back(line->Text);
      for (const TeiSegment& seg : line->Segments) {
        const std::string n = EiNormalizeText(seg.Text);
        if (n.empty()) continue;
        for (int32_t i : LabelsStartingLike(n)) {
          const TeiLabel& l = labels[static_cast<size_t>(i)];
          // Labels of a weight below 2 are left out of the count.
          if (l.Weight < 2) continue;
          // The label must be the whole segment or be followed by a space: for a label "invoice
          // number", the text "invoice number 4711" counts and "invoice numbers" does not.
          if (n != l.Text && !(n.size() > l.Text.size() && n.compare(0, l.Text.size(), l.Text) == 0 &&
                               n[l.Text.size()] == ' '))
            continue;
          (l.Lang == "en" ? FEn : FDe)++;
          auto it = std::find_if(hits.begin(), hits.end(), [&](const auto& h) { return h.first == l.Lang; });
          if (it == hits.end())
            hits.emplace_back(l.Lang, 1);
          else
            ++it->second;
          // One hit per segment is enough. Without this break a segment would vote once for each
          // label its text starts with.
          break;
        }
      }
    }
  std::string language;
  int32_t best = 0;
  for (const auto& [lang, n] : hits)
    if (n > best) {
      best = n;
      language = lang;
    }
  // The amounts on the pages decide the decimal style first; the language of the labels is asked
  // only if they leave it open.
  FStyle = EiDetectDecimalStyle(texts);
  // Spaces as thousands separators are looked for only with a decimal comma, and the first amount
  // such as "1 326,00" settles it.
  for (size_t i = 0; i < texts.size() && !FSpaceThousands && FStyle == dsComma; ++i)
    FSpaceThousands = SpaceGroupedComma(texts[i]);
  // FDe counts the hits of all languages other than English. More English hits give the decimal
  // point; a tie, also 0 to 0, gives the comma.
  if (FStyle == dsAuto) FStyle = FDe < FEn ? dsPoint : dsComma;
  FInv->DecimalComma = FStyle == dsComma;
  if (!language.empty()) FInv->Language = language;
  // A first guess: month first needs English labels, a decimal point and a dollar sign together.
  // Slashed dates found below can overrule it.
  FUsDates = FInv->Language == "en" && FStyle == dsPoint && FLayout.Text().find('$') != std::string::npos;
  // The order of day and month is the document's own: a slashed date whose first part cannot be
  // a month ("25/03/2024") shows day first, one whose second part cannot be ("03/25/2024") month
  // first. Only evidence of one kind decides; otherwise the currency and language habit stands.
  bool dayFirst = false, monthFirst = false;
  std::vector<int64_t> g;
  for (const std::string& t : texts) {
    if (t.find('/') == std::string::npos) continue;
    const std::u16string u = Utf8ToUtf16(t);
    for (size_t from = 0; from < u.size() && SlashDate().Find(u, from, g);) {
      // Positions 2 and 3 of g bound the first part of the date, 4 and 5 the second. "03/04/2024"
      // fits both orders and so proves neither.
      const int32_t a = std::stoi(Utf16ToUtf8(u.substr(static_cast<size_t>(g[2]), static_cast<size_t>(g[3] - g[2]))));
      const int32_t b = std::stoi(Utf16ToUtf8(u.substr(static_cast<size_t>(g[4]), static_cast<size_t>(g[5] - g[4]))));
      if (a > 12 && a <= 31 && b >= 1 && b <= 12) dayFirst = true;
      if (b > 12 && b <= 31 && a >= 1 && a <= 12) monthFirst = true;
      // The search goes on behind the match, and by at least one unit, so the loop always ends.
      from = static_cast<size_t>(std::max(g[1], g[0] + 1));
    }
  }
  if (dayFirst != monthFirst) FUsDates = monthFirst;
}

// ---------------------------------------------------------------------------------------------
// Values of labels

namespace {

// The first word that can be a reference; false when a date word ends the search first.
bool ReferenceWord(const std::vector<std::string>& AWords, std::string& AWord) {
  for (const std::string& word : AWords) {
    const std::string w = EiWithoutNumberWord(word);
    const std::string lw = LowerCase(EiNormalizeText(w));
    // What follows a date word belongs to a date, so the search gives up: "vom 05.03.2018" yields
    // no reference, while "4711 vom 05.03.2018" has already returned 4711.
    if (lw == "vom" || lw == "dated" || lw == "date" || lw == "datum" || lw == "of") return false;
    // A reference needs a digit, must be neither an amount nor a date, and may have at most 40
    // UTF-16 units.
    if (!AmountWord().Matches(w) && EiHasDigit(w) && !EiLooksLikeDate(w) && Utf8ToUtf16(w).size() <= 40) {
      AWord = w;
      return true;
    }
  }
  return false;
}

// Words of letters that end in a colon before any digit: the label goes on past the matched words.
bool LongerLabel(const std::vector<std::string>& AWords) {
  for (size_t i = 0; i < AWords.size(); ++i) {
    const std::string& w = AWords[i];
    // A digit means that the value has begun, so a colon further on no longer belongs to the
    // label.
    if (EiHasDigit(w)) return false;
    // A lone ":" right after the matched words only closes the label. In "CLIENT :" the colon is
    // the second word, so the label goes on.
    if (w.back() == ':') return i > 0 || w.size() > 1;
  }
  return false;
}

// Goes from the plainest form to the longest: single words, dates printed with an odd year, groups
// of two to four words, eight digits, then five words. The first that parses wins, and AIso has
// meaning only when the result is true.
bool FindDate(const std::vector<std::string>& AWords, bool AUsDates, std::string& AIso) {
  for (const std::string& w : AWords)
    if (EiParseDateStyle(w, AUsDates, AIso)) return true;
  // A label names the value a date: a four-digit year stands as printed however odd
  // ("01.01.0001"); the plausibility check marks it uncertain.
  for (const std::string& w : AWords)
    if (EiParsePrintedDate(w, AUsDates, AIso)) return true;
  for (size_t i = 0; i + 1 < AWords.size(); ++i) {
    // "August 3 , 2014": a comma set apart makes the date four words.
    if (i + 3 < AWords.size() && AWords[i + 2] == "," &&
        EiParseDateStyle(JoinWords(AWords, i, i + 2) + ", " + AWords[i + 3], AUsDates, AIso))
      return true;
    // Three words are tried before two at the same place, so that in "3 March 2024" the year is
    // not left off.
    if (i + 2 < AWords.size() && EiParseDateStyle(JoinWords(AWords, i, i + 3), AUsDates, AIso)) return true;
    if (EiParseDateStyle(JoinWords(AWords, i, i + 2), AUsDates, AIso)) return true;
  }
  // After a date label the date may be written without separators, year first ("20260815").
  for (const std::string& w : AWords) {
    std::vector<int64_t> g;
    const std::u16string u = Utf8ToUtf16(TrimTrailing(w, ".,;"));
    // "20260815" is rewritten as "2026-08-15" and parsed like any other date. The pattern admits
    // only years from 1900 to 2099, months 01 to 12 and days 01 to 31, which keeps most other
    // eight-digit numbers out.
    if (CompactDate().Find(u, 0, g) &&
        EiParseDateStyle(Utf16ToUtf8(u.substr(0, 4)) + "-" + Utf16ToUtf8(u.substr(4, 2)) + "-" +
                             Utf16ToUtf8(u.substr(6, 2)),
                         AUsDates, AIso))
      return true;
  }
  if (AWords.size() >= 5)
    for (size_t i = 0; i + 5 <= AWords.size(); ++i)
      if (EiParseDateStyle(JoinWords(AWords, i, i + 5), AUsDates, AIso)) return true;
  return false;
}

}  // namespace

bool TRecognizer::NormalizeValue(TeiFieldKey AKey, std::string& AValue) const {
  // Works on a copy: AValue changes only when the result is true, so a caller can go on using the
  // raw text after a refusal.
  std::string v = Trim(AValue);
  if (!v.empty() && (v[0] == ':' || v[0] == '-')) v = Trim(v.substr(1));
  if (v.empty()) return false;
  const std::vector<std::string> words = EiSplitWords(v);
  std::string found;
  // Always returns true, so that it can end a chain of conditions: the value is stored only if
  // everything before it held.
  auto accept = [&AValue](const std::string& AResult) {
    AValue = AResult;
    return true;
  };
  switch (AKey) {
    case fkNumber:
    case fkBuyerReference:
    case fkOrderReference:
    case fkCustomerNumber: {
      std::string word;
      if (ReferenceWord(words, word))
        return !(AKey == fkNumber && word.find(',') != std::string::npos && EiLooksLikeAmount(word)) &&
               accept(TrimTrailing(word, ",;."));
      // Without a word that has the form of a reference, only the buyer reference may be free
      // text, such as a name or department, up to 60 units and not a date.
      return AKey == fkBuyerReference && Utf8ToUtf16(v).size() <= 60 && !EiLooksLikeDate(v) && accept(v);
    }
    case fkIssueDate:
    case fkDeliveryDate:
    case fkDueDate:
      return FindDate(words, FUsDates, found) && accept(found);
    case fkPeriodStart: {
      // Dash and "bis" become a spaced hyphen so that the two dates stand as separate words:
      // "01.03.2024–31.03.2024" turns into three words.
      std::string t = ReplaceAll(ReplaceAll(ReplaceAll(v, "–", " - "), "bis", " - "), "to", " - ");
      // "01.03.2024-31.03.2024": the cleaned text has a hyphen between two dotted or slashed dates.
      if (t.find('.') != std::string::npos || t.find('/') != std::string::npos) t = ReplaceAll(t, "-", " - ");
      std::string first;
      for (const std::string& part : EiSplitWords(t)) {
        if (!EiParseDateStyle(part, FUsDates, found)) continue;
        // Two dates are returned as one value, "2024-03-01/2024-03-31", which FindLabelledValues
        // takes apart again. A single date is returned alone as the start.
        if (!first.empty()) return accept(first + "/" + found);
        first = found;
      }
      return !first.empty() && accept(first);
    }
    case fkCurrency:
      found = EiCurrencyOf(v);
      return !found.empty() && accept(found);
    case fkPaymentTerms:
    case fkAccountName:
    case fkSellerContact:
    case fkSellerElectronicAddress: {
      const size_t n = Utf8ToUtf16(v).size();
      // Free texts have no form to test, so only their length is limited: 2 to 200 UTF-16 units.
      return n >= 2 && n <= 200 && accept(v);
    }
    case fkIban:
      return EiFindIban(v, found) && accept(found);
    case fkBic:
      return EiFindBic(v, found) && accept(found);
    case fkSellerVatId:
    case fkBuyerVatId:
      return EiFindVatId(v, found) && accept(found);
    case fkSellerTaxNumber:
      return EiFindTaxNumber(v, found) && accept(found);
    case fkSellerEmail:
    case fkBuyerEmail:
      return EiFindEmail(v, found) && accept(found);
    case fkSellerPhone:
      // The whole text must look like a phone number: a digit, after an optional + or (, and at
      // least five more digits or separators.
      return PhoneShape().Matches(v) && accept(v);
    case fkPaymentMeans:
      // A payment means code stands as written: "058" stays "058".
      return DigitsOnly().Matches(v) && accept(v);
    default:
      break;
  }
  // Names, addresses, countries and schemes come from blocks, identifiers and templates; a
  // label's value is taken as an amount only for the totals.
  if (!IsAmountKey(AKey)) return false;
  TeiDecimal d;
  // The amount is read in the document's decimal style and stored in the decimal's own notation,
  // so candidates printed in different ways can be compared as strings.
  return EiParseAmount(v, FStyle, d) && accept(d.ToString());
}

void TRecognizer::AddCandidate(TeiFieldKey AKey, TCandidates& AList, const std::string& AValue, int32_t AScore,
                               const TeiTextLine& ALine, const TeiRect& ARect, const std::string& ARule) const {
  std::string v = AValue;
  // A text that does not fit the field, or that is itself a label, is dropped without a word.
  // Callers can therefore offer whatever stands near a label.
  if (!NormalizeValue(AKey, v) || EiIsLabelText(v)) return;
  // A number wrapped at its hyphen goes on under its first part: "R2026011-" over "EN".
  if (AKey == fkNumber && EndsStr("-", v) && ALine.Page >= 0 && ALine.Page < static_cast<int32_t>(FLayout.Pages().size())) {
    const auto& lines = FLayout.Pages()[static_cast<size_t>(ALine.Page)]->Lines();
    const size_t next = static_cast<size_t>(ALine.Index) + 1;
    // y grows upwards on the page, so the line's bottom less the next line's top is the gap
    // between them. Under 1.2 font units the next line counts as the continuation.
    if (next < lines.size() && ALine.R.Bottom - lines[next]->R.Top < 1.2 * FontUnit(ALine)) {
      const int32_t s = lines[next]->SegmentAt(ARect.Left + 1);
      const std::string rest = s >= 0 ? EiFirstWord(lines[next]->Segments[static_cast<size_t>(s)].Text) : "";
      // The rest must also begin at the same left edge, within one font unit. Otherwise it belongs
      // to another column and the number stays as read.
      if (!rest.empty() && NumberShape().Matches(Utf8ToUtf16(rest)) &&
          std::abs(lines[next]->Segments[static_cast<size_t>(s)].R.Left - ARect.Left) < FontUnit(ALine))
        v += rest;
    }
  }
  // All candidates get 30 points on top. A label of weight 1 that does not open its line, with the
  // value behind it, scores 20 + 30 + 30 = 80, which BestCandidate turns into a confidence of 72.
  AList.push_back(TCandidate{std::move(v), AScore + 30, EiSourceOf(ALine.Page, ARect), ALine.Text, ARule});
}

int32_t TRecognizer::BestCandidate(const TCandidates& AList, int32_t& AConfidence) {
  AConfidence = 0;
  // An empty list gives -1 and confidence 0, so the result must not be used as an index unchecked.
  if (AList.empty()) return -1;
  int32_t w = 0;
  // Only a higher score replaces the leader, so of equal candidates the first one added wins.
  for (size_t i = 1; i < AList.size(); ++i)
    if (AList[i].Score > AList[static_cast<size_t>(w)].Score) w = static_cast<int32_t>(i);
  // The runner-up is the best of the others. Whether it agrees with the winner decides how far the
  // winner is trusted.
  int32_t r = -1;
  for (size_t i = 0; i < AList.size(); ++i)
    if (static_cast<int32_t>(i) != w && (r < 0 || AList[i].Score > AList[static_cast<size_t>(r)].Score))
      r = static_cast<int32_t>(i);
  const TCandidate& win = AList[static_cast<size_t>(w)];
  int32_t conf = std::min(95, RoundEven(win.Score * 0.9));
  // A different value less than 15 points behind makes the winner doubtful and costs 25, down to
  // 20 at the lowest: scores of 100 and 90 give 90 - 25 = 65.
  if (r >= 0 && AList[static_cast<size_t>(r)].Value != win.Value &&
      AList[static_cast<size_t>(r)].Score > win.Score - 15) {
    // A rival that only the model proposes does not weaken a winner found by a rule.
    const bool modelOnly = AList[static_cast<size_t>(r)].Rule.rfind("model:", 0) == 0 && win.Rule.rfind("model:", 0) != 0;
    if (!modelOnly) conf = std::max(20, conf - 25);
  } else if (r < 0 || AList[static_cast<size_t>(r)].Value == win.Value) {
    // No rival at all, or a runner-up with the same value, adds 15: a score of 80 gives 72 + 15 =
    // 87. The top is 95. A different value far behind changes nothing.
    conf = std::min(95, conf + 15);
  }
  AConfidence = conf;
  return w;
}

bool TRecognizer::MatchLabelWords(const std::vector<std::string>& AWords, std::string_view ALabelText,
                                  int32_t& ACount) {
  ACount = 0;
  std::string joined;
  for (size_t i = 0; i < AWords.size(); ++i) {
    if (i) joined += ' ';
    joined += AWords[i];
    // The words are normalised together as they grow, because normalising may split or merge them.
    // ACount thus counts words as printed, and the caller can cut the value off right behind them.
    const std::string n = EiNormalizeText(joined);
    if (n == ALabelText) {
      ACount = static_cast<int32_t>(i + 1);
      return true;
    }
    // As soon as the words so far are no beginning of the label, further words cannot help.
    if (ALabelText.compare(0, n.size(), n) != 0 || n.size() > ALabelText.size()) return false;
  }
  return false;
}

std::string TRecognizer::ValueAfterLabel(std::string_view AText) {
  std::string r = Trim(AText);
  const std::vector<std::string> words = EiSplitWords(r);
  const auto& labels = EiFieldLabels();
  int32_t best = 0;
  if (!words.empty())
    for (int32_t i : LabelsStartingLike(EiNormalizeText(r))) {
      int32_t n = 0;
      // The longest label wins, but at least one word must remain as the value; a text that is a
      // label and nothing more is not used up.
      if (MatchLabelWords(words, labels[static_cast<size_t>(i)].Text, n) && n > best &&
          n < static_cast<int32_t>(words.size()))
        best = n;
    }
  if (best == 0) {
    // Without a known label the text behind the last colon is the value, provided there is some.
    // Otherwise the whole text is returned.
    const size_t colon = r.rfind(':');
    if (colon != std::string::npos && colon + 1 < r.size()) r = r.substr(colon + 1);
  } else {
    r = JoinWords(words, static_cast<size_t>(best), words.size());
  }
  r = Trim(r);
  if (!r.empty() && r[0] == ':') r = Trim(r.substr(1));
  return r;
}

bool TRecognizer::ValueBelow(const TeiTextLine& ALine, int32_t ASegment, std::string& AText, TeiRect& ARect) const {
  const TeiPageLayout* page = PageOf(ALine);
  if (!page || ASegment < 0 || ASegment >= static_cast<int32_t>(ALine.Segments.size())) return false;
  // Lines are looked up by their Index on the page, so "below" means the next line in the layout's
  // order.
  const size_t next = static_cast<size_t>(ALine.Index) + 1;
  if (next >= page->Lines().size()) return false;
  const TeiTextLine& below = *page->Lines()[next];
  const double u = FontUnit(ALine);
  const TeiRect& seg = ALine.Segments[static_cast<size_t>(ASegment)].R;
  // The next line may start at most 2.4 font units under the label; beyond that it belongs to
  // another block.
  if (seg.Bottom - below.R.Top > 2.4 * u) return false;
  // A segment stands under the label if it shares more than 30 percent of the narrower width, or
  // if the left edges differ by less than 1.5 units. The first such segment from the left is
  // taken.
  for (const TeiSegment& s : below.Segments)
    if (seg.OverlapX(s.R) > 0.3 * std::min(seg.Width(), s.R.Width()) || std::abs(s.R.Left - seg.Left) < 1.5 * u) {
      AText = s.Text;
      ARect = s.R;
      return true;
    }
  return false;
}

TeiLearnSegment TRecognizer::LearnSegment(const TeiTextLine& ALine, int32_t ASegment) const {
  // Describes a segment by its text, type, lines and neighbours for EiFieldFeatures. ASegment must
  // be a valid index into the line's segments.
  TeiLearnSegment r;
  const double u = FontUnit(ALine);
  const TeiPageLayout* page = PageOf(ALine);
  const TeiSegment& seg = ALine.Segments[static_cast<size_t>(ASegment)];
  r.Page = ALine.Page;
  r.R = seg.R;
  r.Text = seg.Text;
  r.FontSize = ALine.FontSize;
  r.Bold = ALine.Bold;
  r.Repeated = ALine.Repeated;
  r.InTable = IsTableLine(&ALine);
  r.SegmentIndex = ASegment;
  r.SegmentCount = static_cast<int32_t>(ALine.Segments.size());
  if (page) {
    r.LineAbove = page->RuleAbove(seg.R, 1.2 * u);
    r.LineBelow = page->RuleBelow(seg.R, 1.2 * u);
    // A cell has a ruled line on both sides, each sought within 6 font units.
    r.InCell = page->RuleLeft(seg.R, 6 * u) && page->RuleRight(seg.R, 6 * u);
  }
  // A neighbour with a digit is more likely a value than a label, so it is not offered as one. The
  // same holds for the segment above.
  if (ASegment > 0 && !EiHasDigit(ALine.Segments[static_cast<size_t>(ASegment) - 1].Text))
    r.LeftLabel = ALine.Segments[static_cast<size_t>(ASegment) - 1].Text;
  if (page && ALine.Index > 0 && static_cast<size_t>(ALine.Index) <= page->Lines().size()) {
    const TeiTextLine& above = *page->Lines()[static_cast<size_t>(ALine.Index) - 1];
    if (above.R.Bottom - ALine.R.Top < 2.5 * u)
      for (const TeiSegment& s : above.Segments)
        if (seg.R.OverlapX(s.R) > 0.3 * std::min(seg.R.Width(), s.R.Width()) && !EiHasDigit(s.Text)) {
          r.AboveLabel = s.Text;
          break;
        }
  }
  return r;
}

void TRecognizer::PredictFields(double AMinConfidence, const TFieldVisit& AVisit) const {
  // Without a trained model nothing is visited, so callers need no test of their own for the
  // candidates they add.
  if (!FFieldLearner || !FFieldLearner->Ready()) return;
  for (const auto& page : FLayout.Pages()) {
    if (page->Index > 1) break;
    for (const auto& linePtr : page->Lines()) {
      const TeiTextLine& line = *linePtr;
      // The amounts in the table's rows would look like totals or references to the model, so
      // those lines stay out.
      if (IsTableLine(&line)) continue;
      for (size_t s = 0; s < line.Segments.size(); ++s) {
        // Only segments with a digit are judged, which also means that a name or a currency word
        // is not proposed here.
        if (!EiHasDigit(line.Segments[s].Text)) continue;
        const TzlPrediction pr = FFieldLearner->Predict(EiFieldFeatures(
            LearnSegment(line, static_cast<int32_t>(s)), page->Width, page->Height, FLayout.MedianFontSize()));
        TeiFieldKey key;
        // Skipped are an empty result, the class for "none of the fields", too low a confidence,
        // and a class that stands for no field.
        if (pr.Best.empty() || pr.Best == kEiClassOther || pr.Confidence < AMinConfidence ||
            !EiFieldKeyOfClass(pr.Best, key))
          continue;
        AVisit(line, line.Segments[s], pr.Confidence, key);
      }
    }
  }
}

void TRecognizer::FindLabelledValues() {
  // One list per field. Labels, place lines, payment sentences and the model all add to these
  // lists, and nothing reaches the draft until all of the pages are read.
  std::vector<TCandidates> lists(kEiFieldKeyCount);
  const auto& labels = EiFieldLabels();
  for (const auto& page : FLayout.Pages())
    for (const auto& linePtr : page->Lines()) {
      const TeiTextLine& line = *linePtr;
      // Column headings look like labels ("Datum", "Nr.") and are left out altogether; the lines
      // of rows only lose points further down.
      if (FHeaderLines.Contains(&line)) continue;
      const bool rowLine = FRowLines.Contains(&line);
      for (size_t s = 0; s < line.Segments.size(); ++s) {
        const TeiSegment& seg = line.Segments[s];
        // Spaced letters are joined first, then a bilingual label is cut to its first half, and
        // last the text is split at bullets. In the other order neither label would be recognised.
        const std::vector<std::string> parts = SplitBy(PartSeparator(), EiBilingualLabel(EiJoinSpacedLetters(seg.Text)));
        for (size_t p = 0; p < parts.size(); ++p) {
          const std::vector<std::string> words = EiSplitWords(parts[p]);
          if (words.empty()) continue;
          int32_t bestLabel = -1, bestCount = 0;
          for (int32_t i : LabelsStartingLike(EiNormalizeText(parts[p]))) {
            int32_t n = 0;
            const TeiLabel& l = labels[static_cast<size_t>(i)];
            if (!MatchLabelWords(words, l.Text, n)) continue;
            // The label that covers more words wins, then the heavier one. A match covers at least
            // one word, so bestLabel is set before its weight is compared.
            if (n > bestCount || (n == bestCount && l.Weight > labels[static_cast<size_t>(bestLabel)].Weight)) {
              bestLabel = i;
              bestCount = n;
            }
          }
          // A kind of invoice with its number word outweighs the kind's word alone ("Rechnung #:"
          // over "Rechnung").
          TeiLabel typed;
          int32_t typedCount = 0;
          const bool isTyped = TypedNumberLabel(words, typed, typedCount) &&
                               (bestLabel < 0 || (labels[static_cast<size_t>(bestLabel)].Weight <= 1 && typedCount > bestCount));
          if (bestLabel < 0 && !isTyped) continue;
          if (isTyped) bestCount = typedCount;
          const TeiLabel& label = isTyped ? typed : labels[static_cast<size_t>(bestLabel)];
          const TeiFieldKey key = label.Key;
          std::vector<std::string> valueWords;
          for (size_t w = static_cast<size_t>(bestCount); w < words.size(); ++w)
            // Punctuation standing alone after the label (":", "#", a speck read as "»") is no
            // value; a minus sign is.
            if (!Marks(words[w]) || words[w].find('-') != std::string::npos) valueWords.push_back(words[w]);
          // "Date de facture associée : 31/12/2018" is the credited invoice's date, not this one's.
          if (!valueWords.empty() && OtherDocumentWord().Matches(EiNormalizeText(valueWords.front(), true)))
            continue;
          // A bare label with more words before its colon is the start of a longer one that names
          // another value: "DATE DE DEBUT DE PRESTATION : 01/12/2018", "N° DE CLIENT : 4711".
          if (label.Weight <= 1 &&
              LongerLabel(std::vector<std::string>(words.begin() + std::min<size_t>(bestCount, words.size()), words.end())))
            continue;
          // An invoice number follows its label at once, after "Nr." or "n°" at most: in "Rechnung
          // gemäß Bestellung Nr. 2018-471331" the number is the order's.
          // "Facture: 8 803,39 €": an amount after the kind's word is the invoice's total, no number.
          if (key == fkNumber && !valueWords.empty()) {
            // Both must hold: stripping a currency changes the text, and what remains is an amount
            // with cents. A number without a currency beside it stays a possible invoice number.
            const std::string all = EiStripCurrency(JoinWords(valueWords, 0, valueWords.size()));
            if (EiStripCurrency(parts[p]) != Trim(parts[p]) && CentsAmount().Matches(Utf8ToUtf16(all))) continue;
          }
          if (key == fkNumber && !valueWords.empty()) {
            // Skips "Nr." and the like but keeps the last word, so one word always remains. In
            // "gemäß Bestellung Nr. 2018-471331" that is "gemäß", which NormalizeValue refuses for
            // want of a digit.
            size_t w = 0;
            while (w + 1 < valueWords.size() && NumberWord().Matches(valueWords[w])) ++w;
            valueWords = {valueWords[w]};
          }
          if (key == fkNumber && label.Weight <= 1 && OtherNumberContext(line, s, p > 0 ? parts[p - 1] : std::string()))
            continue;
          // Weight sets the scale at 20 points each, a label at the start of its line adds 5. How
          // the value stands to its label adds 12 to 30 more.
          int32_t base = label.Weight * 20;
          if (s == 0 && p == 0) base += 5;
          // Bank details and the seller's data often stand in a footer on each page, so for these
          // fields repetition is no reason to deduct points.
          static constexpr TeiFieldKeys kNotRepeatedDown = {fkIban,          fkBic,         fkAccountName,
                                                            fkSellerVatId,   fkSellerTaxNumber, fkSellerEmail,
                                                            fkSellerPhone};
          if (line.Repeated && !kNotRepeatedDown.Contains(key)) base -= 15;
          // Text in a table row usually describes an item, so a label there has to be a strong one
          // to win.
          if (rowLine) base -= 30;
          const std::string rest = JoinWords(valueWords, 0, valueWords.size());
          TCandidates& list = lists[key];
          if (!rest.empty()) {
            AddCandidate(key, list, rest, base + 30, line, seg.R, "label-inline:" + label.Text);
          } else if (p + 1 < parts.size()) {
            AddCandidate(key, list, parts[p + 1], base + 25, line, seg.R, "label-right:" + label.Text);
          } else {
            // With nothing behind the label, both the segment to its right and the one below are
            // added; the scores decide between them, and the loser still counts as a rival in
            // BestCandidate.
            int32_t ns = line.NextSegment(static_cast<int32_t>(s));
            // A colon set apart as a segment of its own (monospaced type read by OCR, "Beleg-Nr  :
            // KR8765") leads on to the value after it.
            while (ns >= 0 && Marks(line.Segments[static_cast<size_t>(ns)].Text) &&
                   line.Segments[static_cast<size_t>(ns)].Text.find('-') == std::string::npos)
              ns = line.NextSegment(ns);
            if (ns >= 0)
              AddCandidate(key, list, line.Segments[static_cast<size_t>(ns)].Text, base + 25, line,
                           line.Segments[static_cast<size_t>(ns)].R, "label-right:" + label.Text);
            std::string below;
            TeiRect belowR;
            if (ValueBelow(line, static_cast<int32_t>(s), below, belowR)) {
              // Dates, IBANs, BICs and VAT ids have a form that NormalizeValue can check, so a hit
              // below the label is less likely to be chance and gets 22 points instead of 12.
              static constexpr TeiFieldKeys kStrongBelow = {fkIssueDate, fkDeliveryDate, fkDueDate, fkIban,
                                                            fkBic,       fkSellerVatId,  fkBuyerVatId};
              // ValueBelow has just found a segment there, so the next line exists. The candidate
              // names that line as its source, not the label's.
              const TeiTextLine& belowLine = *page->Lines()[static_cast<size_t>(line.Index) + 1];
              AddCandidate(key, list, below, base + (kStrongBelow.Contains(key) ? 22 : 12), belowLine, belowR,
                           "label-below:" + label.Text);
            }
          }
          // A due label followed by words instead of a date, such as "14 days net", is kept as
          // payment terms.
          if (key == fkDueDate && !rest.empty()) {
            std::string probe = rest;
            if (!NormalizeValue(fkDueDate, probe))
              AddCandidate(fkPaymentTerms, lists[fkPaymentTerms], rest, base + 10, line, seg.R, "due-text");
          }
        }
      }
      if (!rowLine) PlaceDateCandidate(line, lists[fkIssueDate]);
      if (!IsTableLine(&line) && PaymentSentence().Matches(EiNormalizeText(line.Text)))
        AddCandidate(fkPaymentTerms, lists[fkPaymentTerms], line.Text, 40, line, line.R, "sentence");
    }

  PredictFields(0.5, [&](const TeiTextLine& ALine, const TeiSegment& ASeg, double AConfidence, TeiFieldKey AKey) {
    // The model does not propose these four totals here, and its vote for the VAT total is limited
    // to 70. FindLearnedFields can still offer them later, checked against the other sums.
    if (AKey == fkNetTotal || AKey == fkGrossTotal || AKey == fkPrepaid || AKey == fkPayable) return;
    const int32_t pct = RoundEven(AConfidence * 100);
    const int32_t score = AKey == fkTaxTotal ? std::min(pct, 70) : pct;
    AddCandidate(AKey, lists[AKey], ValueAfterLabel(ASeg.Text), score, ALine, ASeg.R, "model:" + std::to_string(pct));
  });

  for (int32_t k = 0; k < kEiFieldKeyCount; ++k) {
    const auto key = static_cast<TeiFieldKey>(k);
    if (lists[key].empty()) continue;
    int32_t conf = 0;
    const int32_t i = BestCandidate(lists[key], conf);
    // The test has to stand here, as the calls below write to the draft directly.
    if (FLocked.Contains(key)) continue;
    const TCandidate& c = lists[key][static_cast<size_t>(i)];
    // The value has the form "2024-03-01/2024-03-31": characters 0 to 9 are the start, 10 is the
    // slash, and the end begins at 11.
    if (key == fkPeriodStart && c.Value.find('/') != std::string::npos) {
      FInv->SetRecognized(fkPeriodStart, c.Value.substr(0, 10), c.Source, c.SourceText, c.Rule, conf);
      if (!FLocked.Contains(fkPeriodEnd))
        FInv->SetRecognized(fkPeriodEnd, c.Value.size() > 11 ? c.Value.substr(11, 10) : std::string(), c.Source,
                            c.SourceText, c.Rule, conf);
    } else {
      FInv->SetRecognized(key, c.Value, c.Source, c.SourceText, c.Rule, conf);
    }
  }
  TeiField& number = FInv->Fields[fkNumber];
  // The rule ends in ":nr" when a bare "Nr." was the label, which may number anything.
  // FindDocumentType raises the confidence again if the number stands at the heading.
  if (number.State == fsRecognized && EndsStr(":nr", number.Rule)) number.Confidence = std::min(number.Confidence, 50);
}

bool TRecognizer::OtherNumberContext(const TeiTextLine& ALine, size_t ASegment, const std::string& APartBefore) const {
  auto names = [](std::string_view AText) { return OtherNumberOwner().Matches(EiNormalizeText(AText, true)); };
  // The nearest context decides alone: the part before on the same segment, else the segment to
  // the left, else the line above. A text with a digit counts as a value and names no owner.
  if (!APartBefore.empty()) return !EiHasDigit(APartBefore) && names(APartBefore);
  if (ASegment > 0) {
    const std::string& before = ALine.Segments[ASegment - 1].Text;
    return !EiHasDigit(before) && names(before);
  }
  // A short heading right above: "Kunde" over "Nummer: 998877".
  const TeiPageLayout* page = PageOf(ALine);
  if (!page || ALine.Index <= 0) return false;
  const TeiTextLine& above = *page->Lines()[static_cast<size_t>(ALine.Index - 1)];
  const TeiRect& seg = ALine.Segments[ASegment].R;
  // The heading must be close above, overlap the segment, have at most four words and no digit; a
  // line of running text does not count as a heading.
  return above.R.Bottom - ALine.R.Top < 2.5 * FontUnit(ALine) && above.R.OverlapX(seg) > 0 &&
         EiSplitWords(above.Text).size() <= 4 && !EiHasDigit(above.Text) && names(above.Text);
}

bool TRecognizer::TypedNumberLabel(const std::vector<std::string>& AWords, TeiLabel& ALabel, int32_t& ACount) {
  // A kind of invoice and a number word label the invoice's number: "Rechnungskorrektur-Nr.",
  // "Stornorechnung Nr.", "Gutschrift-Nr.", "Avoir N°".
  // The kind may take several words and the number word be a "#": "Nota de crédito #:", "Rechnung #:".
  for (int32_t k = 1; k <= 4 && k <= static_cast<int32_t>(AWords.size()); ++k) {
    // Cheap test first: the label's last word must be a number word.
    const std::string& last = AWords[static_cast<size_t>(k - 1)];
    // A label of one word must hold a hyphen or a full stop, as in "Gutschrift-Nr.", whose normal
    // form then has to give two words. With more words, the last one has to be the number word.
    if (k >= 2 ? !NumberWord().Matches(last) : last.find_first_of("-.") == std::string::npos) continue;
    const std::string n = EiNormalizeText(JoinWords(AWords, 0, static_cast<size_t>(k)));
    std::string kind;
    if (k == 1) {
      const std::vector<std::string> tokens = EiSplitWords(n);
      if (tokens.size() != 2 || !NumberWord().Matches(tokens[1])) continue;
      kind = tokens[0];
    } else {
      // In "Nota de crédito #:" the kind is the first three words. The test below asks that they
      // name a kind only when complete, so "Nota de" alone must not name one.
      kind = JoinWords(AWords, 0, static_cast<size_t>(k - 1));
      // Every word names the kind: in "Beitragsrechnung zur Kraftfahrtversicherung Nr." the number is
      // the policy's.
      if (k >= 3 && !EiDocumentTypeOf(JoinWords(AWords, 0, static_cast<size_t>(k - 2))).empty()) continue;
    }
    const std::string t = EiDocumentTypeOf(kind);
    if (!InvoiceKind(t)) continue;
    // A label made on the spot, with the weight of a strong one. Its text goes into the rule,
    // where FindDocumentType later looks for words like "gutschrift" to set the type.
    ALabel = TeiLabel{fkNumber, n, "", 3};
    ACount = k;
    return true;
  }
  return false;
}

void TRecognizer::PlaceDateCandidate(const TeiTextLine& ALine, TCandidates& AList) const {
  // The letter's date is the issue date: it outweighs a bare "Datum" (often the print date) but
  // not a label that names the invoice's date.
  for (const TeiSegment& seg : ALine.Segments) {
    // Cheap tests first, since the pattern would otherwise run on every segment of the document.
    if (seg.Text.empty() || seg.Text.find(", ") == std::string::npos || !EiHasDigit(seg.Text)) continue;
    const std::u16string u = Utf8ToUtf16(seg.Text);
    std::vector<int64_t> g;
    if (!PlaceDate().Find(u, 0, g) || g[4] < 0) continue;
    const std::string place = Utf16ToUtf8(std::u16string_view(u).substr(static_cast<size_t>(g[2]),
                                                                           static_cast<size_t>(g[3] - g[2])));
    const std::string date = Utf16ToUtf8(std::u16string_view(u).substr(static_cast<size_t>(g[4]),
                                                                          static_cast<size_t>(g[5] - g[4])));
    std::string iso;
    // The place must be a plain name: a label or a text with a digit before the comma is not one,
    // and what follows must really parse as a date.
    if (EiHasDigit(place) || EiIsLabelText(place) || !EiLooksLikeDate(date) || !EiParseDateStyle(date, FUsDates, iso))
      continue;
    // 70 + 30 = 100 points beat a label of weight 1, which reaches at most 25 + 30 + 30 = 85. A
    // label of weight 3 with its date behind it has at least 60 + 30 + 30 = 120 on a plain line.
    AddCandidate(fkIssueDate, AList, date, 70, ALine, seg.R, "place-date");
    return;
  }
}

bool TRecognizer::WeakNumberRule(const std::string& ARule) {
  if (!StartsStr("label-", ARule)) return false;
  // Reads the label back out of a rule such as "label-inline:nummer". The form of the rules built
  // in FindLabelledValues must therefore stay as it is.
  const size_t colon = ARule.find(':');
  const std::string text = colon == std::string::npos ? std::string() : ARule.substr(colon + 1);
  for (const TeiLabel& l : EiFieldLabels())
    if (l.Key == fkNumber && l.Weight <= 1 && l.Text == text) return true;
  return false;
}

void TRecognizer::FindLearnedFields() {
  if (!FFieldLearner || !FFieldLearner->Ready()) return;
  struct TBest {
    double P = 0;
    const TeiTextLine* Line = nullptr;
    // Line and segment point into the layout, which must stay unchanged until the values are
    // written below.
    const TeiSegment* Segment = nullptr;
  };
  std::vector<TBest> best(kEiFieldKeyCount);
  PredictFields(0.6, [&](const TeiTextLine& ALine, const TeiSegment& ASeg, double AConfidence, TeiFieldKey AKey) {
    // Only a higher confidence replaces the entry, so of equal ones the first in reading order
    // stays.
    if (AConfidence > best[AKey].P) best[AKey] = TBest{AConfidence, &ALine, &ASeg};
  });
  for (int32_t k = 0; k < kEiFieldKeyCount; ++k) {
    const auto key = static_cast<TeiFieldKey>(k);
    const TBest& b = best[key];
    if (!b.Line || FLocked.Contains(key)) continue;
    const TeiField& f = FInv->Fields[key];
    // A value set by hand stays in any case, and so does one that the rules found with a
    // confidence of 60 or more.
    if ((f.State == fsRecognized && f.Confidence >= 60) || f.State == fsManual) continue;
    std::string value = ValueAfterLabel(b.Segment->Text);
    if (!NormalizeValue(key, value)) continue;
    // Prepaid and payable amounts are only filled in when missing; there is no sum here to show
    // that the model's value is the better one.
    if ((key == fkPrepaid || key == fkPayable) && f.IsSet()) continue;
    // A total already set is replaced only if the new value makes net plus VAT equal the gross:
    // with net 100.00 and gross 119.00, a read VAT of 19.00 is taken and 16.00 is not.
    if ((key == fkNetTotal || key == fkTaxTotal || key == fkGrossTotal) && f.IsSet()) {
      TeiDecimal v;
      if (!TeiDecimal::TryParse(value, v)) continue;
      TeiDecimal net = FInv->Fields[fkNetTotal].Decimal(), tax = FInv->Fields[fkTaxTotal].Decimal(),
                 gross = FInv->Fields[fkGrossTotal].Decimal();
      (key == fkNetTotal ? net : key == fkTaxTotal ? tax : gross) = v;
      // With one of the three missing the sum cannot be checked, and the value already there
      // stays.
      if (net.IsEmpty() || tax.IsEmpty() || gross.IsEmpty()) continue;
      if ((net + tax).Round(2).Compare(gross.Round(2)) != 0) continue;
    }
    SetField(key, value, b.Line, b.Segment->R, "learned", RoundEven(b.P * 100));
  }
}

// ---------------------------------------------------------------------------------------------
// Document type, number and currency

bool TRecognizer::FindTypeCode() {
  if (FLocked.Contains(fkDocumentType)) return false;
  for (const auto& pagePtr : FLayout.Pages())
    for (const auto& linePtr : pagePtr->Lines()) {
      const TeiTextLine& line = *linePtr;
      if (line.Repeated || IsTableLine(&line)) continue;
      for (size_t k = 0; k < line.Segments.size(); ++k) {
        const std::u16string u = Utf8ToUtf16(Trim(line.Segments[k].Text));
        std::vector<int64_t> g;
        if (!TypeCodeLabel().Find(u, 0, g)) continue;
        // Position 4 of g begins the code's group and is negative when the label stands alone. The
        // code is then looked for in the next segment.
        std::string code = g.size() > 5 && g[4] >= 0 ? Utf16ToUtf8(u.substr(static_cast<size_t>(g[4]),
                                                                             static_cast<size_t>(g[5] - g[4])))
                                                     : std::string();
        const TeiSegment* at = &line.Segments[k];
        if (code.empty() && k + 1 < line.Segments.size()) {
          at = &line.Segments[k + 1];
          code = Trim(at->Text);
        }
        // Only a code from the list of invoice types counts, so an empty text or a word beside the
        // label lets the search go on.
        if (!EiInCodeList(clInvoiceTypes, code)) continue;
        SetField(fkDocumentType, code, &line, at->R, "type-code", 90);
        return true;
      }
    }
  return false;
}

void TRecognizer::FindHeadPage() {
  FHeadPage = 0;
  const auto& pages = FLayout.Pages();
  // A page of at most two lines without a digit is taken for a cover sheet or an empty page that
  // cannot carry the invoice's heading.
  auto bare = [](const TeiPageLayout& APage) {
    const auto& lines = APage.Lines();
    return lines.size() <= 2 &&
           std::none_of(lines.begin(), lines.end(), [](const auto& ALine) { return EiHasDigit(ALine->Text); });
  };
  size_t p = 0;
  while (p + 1 < pages.size() && bare(*pages[p])) ++p;
  // If all pages are bare the first one stays the head page, so FHeadPage is a valid index
  // whenever there are pages.
  if (p > 0 && !bare(*pages[p])) FHeadPage = p;
}

void TRecognizer::FindDocumentType() {
  if (FLayout.Pages().empty()) return;
  // A code printed under its label names the type more exactly than a heading word.
  const bool coded = FindTypeCode();
  const TeiPageLayout& page = *FLayout.Pages()[FHeadPage];
  const TeiTextLine* bestLine = nullptr;
  std::string bestType;
  int32_t bestScore = 0;
  for (const auto& linePtr : page.Lines()) {
    const TeiTextLine& line = *linePtr;
    if (line.Repeated || IsTableLine(&line) || line.Segments.empty()) continue;
    // Bold type, type at least 15 percent above the median, or a line of fewer than five words
    // marks a heading rather than running text.
    const bool prominent = line.Bold || line.FontSize >= 1.15 * FLayout.MedianFontSize() ||
                           EiSplitWords(line.Text).size() < 5;
    // The first segment is asked first, then the whole line, then the later segments. The variable
    // from keeps the text that named the type, because the tests below must judge that text.
    const std::string& first = line.Segments.front().Text;
    std::string t = EiDocumentTypeOf(first);
    const bool inFirst = !t.empty();
    if (t.empty()) t = EiDocumentTypeOf(line.Text);
    // A heading block on the right: "LOGO LE FOURNISSEUR   FACTURE N° :   F20220023".
    const std::string* from = inFirst ? &first : &line.Text;
    for (size_t k = 1; t.empty() && k < line.Segments.size(); ++k) {
      t = EiDocumentTypeOf(line.Segments[k].Text);
      if (!t.empty()) from = &line.Segments[k].Text;
    }
    if (t.empty()) continue;
    const bool unsupported = t.rfind("unsupported", 0) == 0;
    // "81669 München   Lieferschein-Nr.: LS-4711", "N° BON DE LIVRAISON : DESPADV002": a label of
    // another document, a reference.
    if (unsupported && OtherDocumentLabel().Matches(*from)) continue;
    // "Totale fattura:  € 671,04": a totals label with its amount names a sum, not the document.
    if (EiStartsWithTotalLabel(*from) && CentsIn().Matches(Utf8ToUtf16(line.Text))) continue;
    // "Lieferschein:  L87654321012": a label before its value in the next column names a
    // reference, not this document.
    if (unsupported && from != &line.Text && EndsStr(":", Trim(*from)) && line.Segments.size() > 1) continue;
    // The score doubles as confidence. A bold "Rechnung Nr. 4711" in the upper part gets 85 + 5 =
    // 90, the same line in the lowest 40 percent of the page 70.
    int32_t score = prominent ? 85 : 55;
    if (line.R.Top < 0.4 * page.Height) score -= 20;
    // A type other than the plain invoice is the more telling word, so it gets ahead of "Rechnung"
    // on an equally prominent line.
    if (unsupported || (InvoiceKind(t) && t != "380")) score += 5;
    // A heading that carries its number names this document; "Pay Invoice" on a button does not.
    std::string numbered;
    if (!unsupported && NumberInHeading(line, numbered)) score += 5;
    // Only a higher score replaces the leader, so of equal headings the upper one stays.
    if (!bestLine || score > bestScore) {
      bestLine = &line;
      bestType = t;
      bestScore = score;
    }
  }
  // A reference into the draft: the tests further down see the number that a call in between has
  // stored.
  TeiField& number = FInv->Fields[fkNumber];
  if (bestLine) {
    // The 12 characters cut off are "unsupported:"; the field keeps only the type behind it.
    if (!coded && bestType.rfind("unsupported:", 0) == 0)
      SetField(fkDocumentType, bestType.substr(12), bestLine, bestLine->R, "heading-unsupported", bestScore);
    else if (!coded)
      SetField(fkDocumentType, bestType, bestLine, bestLine->R, "heading", bestScore);
    const bool invoiceKind = InvoiceKind(bestType);
    // A missing number is looked for around the heading, too. A weak labelled one gives way only
    // to a number inside the heading itself, which is the stronger evidence.
    if (!number.IsSet() && invoiceKind && !FLocked.Contains(fkNumber)) {
      NumberNearHeading(*bestLine);
    } else if (invoiceKind && number.State == fsRecognized && (number.Confidence < 72 || WeakNumberRule(number.Rule)) &&
               !FLocked.Contains(fkNumber)) {
      // "Handelsrechnung Nr. 471102 vom 05.03.2018": a number inside the heading is the invoice's
      // own and outweighs an uncertain labelled one elsewhere.
      std::string inHeading;
      if (NumberInHeading(*bestLine, inHeading) && inHeading != number.Value)
        FInv->SetRecognized(fkNumber, inHeading, EiSourceOf(bestLine->Page, bestLine->R), bestLine->Text,
                            "heading-number", 72);
    }
    // The other half of the bare "Nr." rule: its number was held at 50 and returns to 72 when it
    // stands beside the heading or just below it.
    if (number.State == fsRecognized && EndsStr(":nr", number.Rule) &&
        number.Source.Page == static_cast<int32_t>(FHeadPage) && bestType == "380") {
      const double u = FontUnit(*bestLine);
      const TeiRect& nr = number.Source.R;
      const bool beside = std::abs(nr.CenterY() - bestLine->R.CenterY()) < 1.2 * u;
      const double drop = bestLine->R.Bottom - nr.Top;
      // Below means from half a font unit of overlap to three units under the heading, with left
      // edges less than 12 units apart.
      const bool below = drop >= -0.5 * u && drop < 3 * u && std::abs(nr.Left - bestLine->R.Left) < 12 * u;
      if (beside || below) {
        number.Confidence = std::max(number.Confidence, 72);
        number.Rule += "+heading";
      }
    }
    return;
  }
  // No heading names the document, yet a prominent line may number it: "Buchungshilfe - keine
  // Rechnung Nr. 471102 vom 05.03.2020". The number is taken, the type stays open.
  if (!number.IsSet() && !FLocked.Contains(fkNumber))
    for (const auto& linePtr : page.Lines()) {
      const TeiTextLine& line = *linePtr;
      // Only the upper half of the page counts here, as y grows upwards; a numbered line further
      // down more likely refers to another document.
      if (line.Repeated || IsTableLine(&line) || line.Segments.empty() || line.R.Top < 0.5 * page.Height) continue;
      if (!line.Bold && line.FontSize < 1.15 * FLayout.MedianFontSize()) continue;
      std::string inHeading;
      if (NumberInHeading(line, inHeading)) {
        FInv->SetRecognized(fkNumber, inHeading, EiSourceOf(line.Page, line.R), line.Text, "heading-number", 60);
        break;
      }
    }
  // Without a heading the label of the number tells the type. Credit words are tested first, so a
  // rule with both words gives 381. The rule "heading-number" contains none of them and leaves the
  // type open.
  if (number.State == fsRecognized && !coded) {
    const std::string rule = number.Rule;
    if (rule.find("gutschrift") != std::string::npos || rule.find("credit") != std::string::npos)
      SetField(fkDocumentType, "381", nullptr, TeiRect::Empty(), "number-label", 60);
    else if (rule.find("rechnung") != std::string::npos || rule.find("invoice") != std::string::npos)
      SetField(fkDocumentType, "380", nullptr, TeiRect::Empty(), "number-label", 60);
  }
  // The template's type is the last resort, taken only if the page itself named none.
  if (!FInv->Fields[fkDocumentType].IsSet() && FTemplate && FTemplateMatch.Applicable &&
      !FTemplate->DocumentType.empty())
    SetField(fkDocumentType, FTemplate->DocumentType, nullptr, TeiRect::Empty(), "template", 75);
}

bool TRecognizer::NumberInHeading(const TeiTextLine& AHeading, std::string& ANumber) {
  if (NumberInHeadingText(AHeading.Text, ANumber)) return true;
  // "Sprzedawca   Nabywca   Faktura VAT #FAC-27-7264": the heading opens a later segment of its line.
  for (size_t k = 1; k < AHeading.Segments.size(); ++k) {
    // The segment's first word must name a document type. The first such segment decides, even if
    // no number is found after it.
    if (EiDocumentTypeOf(EiFirstWord(EiJoinSpacedLetters(AHeading.Segments[k].Text))).empty()) continue;
    std::string rest;
    // The later segments are joined on again, since the number may stand in the next column.
    for (size_t j = k; j < AHeading.Segments.size(); ++j) rest += (j > k ? "  " : "") + AHeading.Segments[j].Text;
    return NumberInHeadingText(rest, ANumber);
  }
  return false;
}

bool TRecognizer::NumberInHeadingText(const std::string& AText, std::string& ANumber) {
  const std::vector<std::string> words = EiSplitWords(EiJoinSpacedLetters(AText));
  // Only number labels between the invoice word and the number: in "Beitragsrechnung zur
  // Kraftfahrtversicherung Nr. 00.123.456.7" the number is the contract's.
  // Other words may stand between when a date follows the number ("Rechnung des Versicherers
  // Nr. 00.123.456.7-2018-1 vom 11.03.2018"); codes in parentheses always may ("Handelsrechnung
  // (380) Nr. 280081").
  auto numberLabel = [&](size_t AFrom, size_t ATo) {
    // The index ATo is the word taken for the number, so the word behind it shows whether a date
    // follows.
    const bool dated = ATo + 1 < words.size() && DateWord().Matches(words[ATo + 1]);
    int32_t depth = 0, fillers = 0;
    bool sawNumberWord = false;
    for (size_t i = AFrom; i < ATo; ++i) {
      const std::string& w = words[i];
      if (w.starts_with("(")) ++depth;
      // Noted before the closing bracket is counted, so that "(380)", one word that opens and
      // closes, is skipped as a whole.
      const bool inside = depth > 0;
      if (w.ends_with(")") && depth > 0) --depth;
      if (inside) continue;
      if (NumberWord().Matches(w)) {
        sawNumberWord = true;
        continue;
      }
      // "Faktura VAT", "MwSt-Rechnung": the tax word belongs to the kind.
      if (!EiDocumentTypeOf(w).empty() || VatKindWord().Matches(Utf8ToUtf16(w))) continue;
      // Without a date any foreign word ends the match. With one, up to three are allowed: "des
      // Versicherers" in the example above counts two.
      if (!dated || ++fillers > 3) return false;
    }
    // With foreign words in between, a number word such as "Nr." must have come as well; the date
    // alone is not enough.
    return fillers == 0 || sawNumberWord;
  };
  // The label words start after the kind's own words ("Credit Memo #CM-10023", "Tax Invoice #17").
  // A further word that changes the kind belongs to it ("Factura rectificativa GS-RE-2027-1772").
  size_t kind = 1;
  std::string kindType;
  // Tries the first one to three words as the kind. It ends with the word that first names a type,
  // or with the one that then changes it.
  for (size_t k = 1; k <= 3 && k < words.size(); ++k) {
    const std::string t = EiDocumentTypeOf(JoinWords(words, 0, k));
    if (t.empty() || t == kindType) continue;
    // A word that looks like the number itself must not be taken into the kind, even if the type
    // appears to change with it.
    if (!kindType.empty() && EiLooksLikeDocumentNumber(EiWithoutNumberWord(words[k - 1]))) break;
    kind = k;
    if (!kindType.empty()) break;
    kindType = t;
  }
  for (size_t p = 1; p < words.size(); ++p) {
    const std::string w = EiWithoutNumberWord(words[p]);
    // The words before the number must name a document type, and those between kind and number
    // must pass numberLabel. The first word that meets all this is the number.
    if (EiLooksLikeDocumentNumber(w) && !EiDocumentTypeOf(JoinWords(words, 0, p)).empty() &&
        numberLabel(std::min(kind, p), p)) {
      ANumber = TrimTrailing(w, ":.,");
      return true;
    }
    // A series in capitals before the running number belongs to it: "Faktura nr FV 1/2021".
    if (p >= 2 && EiLooksLikeDocumentNumber(w) && SeriesPrefix().Matches(words[p - 1]) &&
        !NumberWord().Matches(words[p - 1]) && !EiDocumentTypeOf(JoinWords(words, 0, p - 1)).empty() &&
        numberLabel(std::min(kind, p - 1), p - 1) && NumberWord().Matches(words[p - 2])) {
      // Series and number are joined by one space: "FV 1/2021".
      ANumber = words[p - 1] + " " + TrimTrailing(w, ":.,");
      return true;
    }
  }
  return false;
}

void TRecognizer::NumberNearHeading(const TeiTextLine& AHeading) {
  // Writes to the draft without looking at FLocked, so the caller has to make sure that the number
  // is neither set nor locked.
  const double u = FontUnit(AHeading);
  std::string number;
  const TeiTextLine* line = nullptr;
  TeiRect rect;
  if (NumberInHeading(AHeading, number)) {
    line = &AHeading;
    rect = AHeading.R;
  }
  const TeiPageLayout* page = PageOf(AHeading);
  if (!line && page) {
    double best = 0;
    for (const auto& other : page->Lines()) {
      // Only lines whose middle lies within 1.8 font units of the heading's middle are searched,
      // which is about the same height.
      if (other.get() == &AHeading || other->Repeated || IsTableLine(other.get()) ||
          std::abs(other->R.CenterY() - AHeading.R.CenterY()) > 1.8 * u)
        continue;
      for (const TeiSegment& seg : other->Segments) {
        const std::string text = EiWithoutNumberWord(Trim(seg.Text));
        if (!EiLooksLikeDocumentNumber(text)) continue;
        // The nearest number wins, and height weighs far more than distance to the side: 10 points
        // lower count as much as 600 points further along (3 × 10 = 0.05 × 600).
        const double d = 3 * std::abs(seg.R.CenterY() - AHeading.R.CenterY()) + 0.05 * std::abs(seg.R.Left - AHeading.R.Right);
        if (!line || d < best) {
          best = d;
          line = other.get();
          rect = seg.R;
          number = TrimTrailing(text, ":.,");
        }
      }
    }
  }
  // A number word and the number alone on a line of the heading's block: "FACTURE" over "nº 2023-6013".
  if (!line)
    for (const TeiTextLine* below : HeadingBlock(AHeading)) {
      const std::vector<std::string> words = EiSplitWords(below->Text);
      std::string text;
      // The line must hold nothing but number word and number, either as two words or as one, like
      // "n°562044387". A longer line could number something else.
      if (words.size() == 2 && NumberWord().Matches(words[0]))
        text = words[1];
      else if (words.size() == 1 && EiWithoutNumberWord(words[0]) != words[0])
        text = EiWithoutNumberWord(words[0]);
      text = TrimTrailing(text, ":.,");
      if (text.empty() || !EiLooksLikeDocumentNumber(text)) continue;
      line = below;
      rect = below->R;
      number = text;
      break;
    }
  if (line) FInv->SetRecognized(fkNumber, number, EiSourceOf(line->Page, rect), line->Text, "heading-number", 72);
}

std::vector<const TeiTextLine*> TRecognizer::HeadingBlock(const TeiTextLine& AHeading) const {
  std::vector<const TeiTextLine*> block;
  const TeiPageLayout* page = PageOf(AHeading);
  if (!page) return block;
  const TeiTextLine* prev = &AHeading;
  // At most three lines under the heading, and the first one that does not fit ends the block, so
  // a line further down is not reached across a gap.
  for (size_t i = static_cast<size_t>(AHeading.Index) + 1; i < page->Lines().size() && block.size() < 3; ++i) {
    const TeiTextLine& line = *page->Lines()[i];
    const double u = FontUnit(line);
    // A line belongs to the block if it follows closely and has a single segment. Several segments
    // point to columns, whose values have labels of their own.
    if (prev->R.Bottom - line.R.Top > 2.5 * u || line.Segments.size() != 1 || line.Repeated || IsTableLine(&line))
      break;
    // Either edge may line up with the heading, since heading blocks are set flush left or flush
    // right.
    const bool aligned = std::abs(line.R.Right - AHeading.R.Right) < 2 * u || std::abs(line.R.Left - AHeading.R.Left) < 2 * u;
    if (!aligned) break;
    block.push_back(&line);
    prev = &line;
  }
  return block;
}

void TRecognizer::FindCurrencySymbol() {
  // A currency from a label or a template names the invoice's currency directly and is not put to
  // the vote.
  if (FInv->Fields[fkCurrency].IsSet()) return;
  std::vector<std::pair<std::string, int32_t>> counts;  // in order of the first sighting
  const TeiTextLine* first = nullptr;
  for (const auto& page : FLayout.Pages())
    for (const auto& line : page->Lines())
      for (const TeiSegment& seg : line->Segments) {
        // Each segment has one vote. The further currencies are asked only if the general rule
        // finds none.
        std::string code = EiCurrencyOf(seg.Text);
        if (code.empty()) code = FurtherCurrencyOf(seg.Text);
        if (code.empty()) continue;
        if (!first) first = line.get();
        auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == code; });
        if (it == counts.end())
          counts.emplace_back(code, 1);
        else
          ++it->second;
      }
  if (counts.empty()) return;
  size_t win = 0;
  // The most frequent currency wins, and of equal ones the one seen first. If others occur as
  // well, the confidence drops from 85 to 60.
  for (size_t i = 1; i < counts.size(); ++i)
    if (counts[i].second > counts[win].second) win = i;
  SetField(fkCurrency, counts[win].first, first, first->R, "symbol", counts.size() == 1 ? 85 : 60);
}

// ---------------------------------------------------------------------------------------------
// Finished drafts

namespace {

// 2 when the label names the total AKey, 0 when it names another total, else 1.
int32_t TotalLabelTier(std::string_view ALabel, TeiFieldKey AKey) {
  std::string text = EiNormalizeText(ALabel, true);
  // Cuts the text at its first digit, so that a rate or an amount does not hide the label: "MwSt
  // 19 %" is compared as "MwSt" in normal form.
  const size_t digit = text.find_first_of("0123456789");
  if (digit != std::string::npos) text.resize(digit);
  text = Trim(text);
  while (!text.empty() && (text.back() == ':' || text.back() == ' ')) text.pop_back();
  // Nothing left, as with a label of digits only, says neither yes nor no.
  if (text.empty()) return 1;
  for (const TeiTotalLabel& l : EiTotalLabels()) {
    if (l.Text != text) continue;
    switch (AKey) {
      // A subtotal counts for the net total as well. Any other known totals label gives 0 and so
      // speaks against the spot.
      case fkNetTotal: return l.Kind == tkNet || l.Kind == tkSubtotal ? 2 : 0;
      case fkTaxTotal: return l.Kind == tkTax ? 2 : 0;
      case fkGrossTotal: return l.Kind == tkGross ? 2 : 0;
      case fkPayable: return l.Kind == tkPayable ? 2 : 0;
      case fkPrepaid: return l.Kind == tkPrepaid ? 2 : 0;
      case fkAllowanceTotal: return l.Kind == tkAllowance ? 2 : 0;
      case fkChargeTotal: return l.Kind == tkCharge ? 2 : 0;
      case fkRounding: return l.Kind == tkRounding ? 2 : 0;
      default: return 1;
    }
  }
  return 1;
}

// A segment that holds a confirmed amount, with the tier of the label before it.
struct TAmountSpot {
  int32_t Page = 0;
  TeiRect R;
  std::string Text;
  // The neutral value stands for a spot without a label before it.
  int32_t Tier = 1;
};

}  // namespace

int32_t EiLocateFieldSources(const TeiDocumentLayout* ALayout, TeiExtractedInvoice* AInvoice) {
  if (!ALayout || !AInvoice) return 0;
  // This recogniser is never run. It only lends its NormalizeValue, and FStyle has to be set by
  // hand because DetectLanguage does not run either.
  TRecognizer r(*ALayout, nullptr, nullptr, nullptr);
  r.FStyle = AInvoice->DecimalComma ? dsComma : dsPoint;
  int32_t count = 0;
  const auto& pages = ALayout->Pages();
  std::vector<std::pair<TeiFieldKey, std::vector<TAmountSpot>>> pending;
  for (int32_t k = 0; k < kEiFieldKeyCount; ++k) {
    const auto key = static_cast<TeiFieldKey>(k);
    TeiField& f = AInvoice->Fields[key];
    const std::string value = Trim(f.Value);
    // Only fields that have a value and no place yet are looked up, so places already known are
    // kept.
    if (!f.IsSet() || f.Source.HasValue() || value.empty()) continue;
    // A type printed as its code ("Rechnungsart: 380") is placed like a number; a type word is not.
    const bool typeCode = key == fkDocumentType && value.find_first_not_of("0123456789") == std::string::npos;
    // These values are codes that need not stand on the page in that form; a search could only hit
    // by chance.
    if ((key == fkDocumentType && !typeCode) || key == fkCurrency || key == fkSellerCountry || key == fkBuyerCountry)
      continue;
    const bool place = key == fkSellerPostCode || key == fkSellerCity || key == fkBuyerPostCode || key == fkBuyerCity;
    const bool postcode = key == fkSellerPostCode || key == fkBuyerPostCode;
    // Dates and amounts are printed in many ways, so each segment is normalised like a candidate
    // and then compared with the value.
    const bool exact = IsDateKey(key) || IsAmountKey(key);
    const std::string N = EiNormalizeText(value);
    int32_t best = 0, ties = 0, bestPage = -1;
    TeiRect bestR;
    std::string bestText;
    // An amount printed on several rows ("Summe" and "Gesamtsumme" alike) is placed by the row
    // whose label names its total, or, failing that, the only row whose label names no other.
    std::vector<TAmountSpot> spots;
    // Only the first three pages are searched.
    for (size_t p = 0; p < pages.size() && p < 3; ++p)
      for (const auto& line : pages[p]->Lines())
        for (size_t s = 0; s < line->Segments.size(); ++s) {
          const TeiSegment& seg = line->Segments[s];
          const std::string T = Trim(seg.Text);
          if (T.empty()) continue;
          int32_t score = 0;
          if (place) {
            std::string pc, city;
            if (EiParseAddressLine(T, pc, city) && (postcode ? pc : city) == value) score = 3;
          } else if (exact) {
            std::string v = T;
            // Amounts compare by value: "624.90" confirmed is "624.9" read.
            TeiDecimal a, b;
            if (r.NormalizeValue(key, v) &&
                (v == value || (IsAmountKey(key) && TeiDecimal::TryParse(v, a) && TeiDecimal::TryParse(value, b) &&
                                a.Compare(b) == 0)))
              score = 3;
          } else {
            const std::string n = EiNormalizeText(T);
            // 3 stands for the same text, 2 for a longer text that contains the value. Values of
            // up to three bytes must match as a whole, as they would turn up inside too many
            // words.
            if (n == N)
              score = 3;
            else if (N.size() > 3 && n.find(N) != std::string::npos)
              score = 2;
          }
          if (score == 0) continue;
          if (score > best) {
            best = score;
            // ties counts the places with the best score so far and starts again at 1 when a
            // better one appears.
            ties = 1;
            bestPage = static_cast<int32_t>(p);
            bestR = seg.R;
            bestText = seg.Text;
          } else if (score == best) {
            ++ties;
          }
          if (score == 3 && IsAmountKey(key))
            spots.push_back({static_cast<int32_t>(p), seg.R, seg.Text,
                             s > 0 ? TotalLabelTier(line->Segments[s - 1].Text, key) : 1});
        }
    // An amount found in several places waits until the other fields are placed, as its choice may
    // depend on where the VAT stands.
    if (best == 3 && ties > 1 && IsAmountKey(key)) {
      pending.emplace_back(key, std::move(spots));
      continue;
    }
    // Numbers, dates, amounts and type codes are placed only if the hit is the only one, since a
    // wrong place misleads. For other texts the first of several equal places will do.
    if (best > 0 && (ties == 1 || !(key == fkNumber || exact || typeCode))) {
      f.Source = EiSourceOf(bestPage, bestR);
      f.SourceText = bestText;
      ++count;
    }
  }
  // Amounts printed on several rows: the VAT first, then the net right above it and the gross
  // right below it in its column, else the row whose label names the total.
  std::stable_sort(pending.begin(), pending.end(),
                   [](const auto& A, const auto& B) { return (A.first == fkTaxTotal) > (B.first == fkTaxTotal); });
  for (auto& [key, spots] : pending) {
    // Read anew for each amount: the VAT comes first in the sorted list, so a place found for it
    // in this loop already helps net and gross.
    const TeiField& tax = AInvoice->Fields[fkTaxTotal];
    const TAmountSpot* pick = nullptr;
    if ((key == fkNetTotal || key == fkGrossTotal) && tax.Source.HasValue()) {
      const TeiRect& t = tax.Source.R;
      double nearest = 0;
      for (const TAmountSpot& a : spots) {
        if (a.Page != tax.Source.Page || a.R.OverlapX(t) <= 0) continue;
        // y grows upwards, so this distance is positive for a net above the VAT and for a gross
        // below it. Other spots are skipped, and the nearest one wins.
        const double dy = key == fkNetTotal ? a.R.CenterY() - t.CenterY() : t.CenterY() - a.R.CenterY();
        if (dy <= 0 || (pick && dy >= nearest)) continue;
        nearest = dy;
        pick = &a;
      }
    }
    // Without a placed VAT, or with no spot in its column, the labels decide.
    if (!pick) {
      int32_t tier = 0, ties = 0;
      for (const TAmountSpot& a : spots) {
        if (a.Tier > tier) {
          tier = a.Tier;
          ties = 0;
          pick = &a;
        }
        ties += a.Tier == tier;
      }
      // The best tier must be at least 1 and occur once: tiers 0, 2 and 1 pick the second spot, 1
      // and 1 pick none, and a lone 0 is refused because its label names another total.
      if (tier < 1 || ties != 1) pick = nullptr;
    }
    if (!pick) continue;
    TeiField& f = AInvoice->Fields[key];
    f.Source = EiSourceOf(pick->Page, pick->R);
    f.SourceText = pick->Text;
    ++count;
  }
  for (const auto& item : AInvoice->Lines()) {
    const int32_t pageIndex = item->Source.Page;
    // A line item without a place of its own has no area to search, so its values stay without a
    // source.
    if (pageIndex < 0 || pageIndex >= static_cast<int32_t>(pages.size())) continue;
    const TeiPageLayout& page = *pages[static_cast<size_t>(pageIndex)];
    for (TeiLineKey lk : {lkQuantity, lkUnitPrice, lkNetAmount, lkVatRate, lkDiscount}) {
      TeiField& f = item->Fields[lk];
      TeiDecimal want;
      if (!f.IsSet() || f.Source.HasValue() || !TeiDecimal::TryParse(f.Value, want)) continue;
      const TeiTextWord* hit = nullptr;
      for (const TeiTextLine* line : page.LinesIn(item->Source.R))
        for (const TeiTextWord& w : line->Words) {
          // The middle of the word must lie inside the item's area, so words of neighbouring rows
          // that only touch it are left out.
          if (!item->Source.R.Contains(w.R.CenterX(), w.R.CenterY())) continue;
          TeiDecimal got;
          // Compares by value, and "19%" is read without its percent sign. The draft's own decimal
          // style is used, as the words are raw text from the page.
          if (!EiParseAmount(TrimTrailing(w.Text, "%"), r.FStyle, got) || got.Compare(want) != 0) continue;
          // With a quantity of 1, unit price and net amount are the same figure. The first match
          // goes to the price and the last to the net amount, which stands further right in the
          // usual order of columns.
          if (!hit || lk == lkNetAmount) hit = &w;
          if (lk != lkNetAmount) break;
        }
      if (hit) {
        f.Source = EiSourceOf(pageIndex, hit->R);
        f.SourceText = hit->Text;
        ++count;
      }
    }
  }
  return count;
}

void EiFieldsRect(const TeiExtractedInvoice& AInvoice, std::span<const TeiFieldKey> AKeys, TeiRect& ARect,
                  int32_t& APage) {
  ARect = TeiRect::Empty();
  APage = -1;
  for (TeiFieldKey k : AKeys) {
    const TeiField& f = AInvoice.Fields[k];
    if (!f.IsSet() || !f.Source.HasValue()) continue;
    // The first placed field decides the page, so the order of AKeys matters: fields on other
    // pages do not enlarge the rectangle. If none is placed, APage stays -1 and the rectangle
    // empty.
    if (APage < 0) {
      APage = f.Source.Page;
      ARect = f.Source.R;
    } else if (f.Source.Page == APage) {
      ARect = ARect.Union(f.Source.R);
    }
  }
}

bool EiCoversHalf(const TeiRect& A, const TeiRect& B) {
  if (B.Width() <= 0 || B.Height() <= 0) return false;
  // Not symmetric: it is B's area that counts. If B is 10 by 4 and A overlaps 5 by 4 of it, that
  // is 20 of 40 and just enough. A B without area is never covered.
  return A.OverlapX(B) * A.OverlapY(B) >= 0.5 * B.Width() * B.Height();
}
