// Recogniser steps for identifiers found anywhere on the invoice, the dates and payment terms,
// remembered supplier data and the late confidence corrections.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "einvoice/recognize/zefEInvoice.Learn.h"
#include "einvoice/recognize/zefEInvoice.Pattern.h"
#include "einvoice/recognize/zefEInvoice.Recognize.h"
#include "einvoice/recognize/zefEInvoice.Supplier.h"
#include "einvoice/model/zefEInvoice.Util.h"
#include "platform/rtl/zefRtl.DateUtils.h"
#include "platform/rtl/zefRtl.RegularExpressions.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// Matched against text from EiNormalizeText, which is why it is spelled "glaeubiger" and carries
// no case option.
ZEF_PATTERN(OwnAccount,
            R"((ihr(em|es|e)? (konto|iban|bankverbindung)|von ihrem|mandat|glaeubiger|lastschrift von|abbuchung von|abgebucht von|eingezogen von|your (account|iban|bank account)|from your|direct debit from|debited from|creditor id))")
ZEF_PATTERN(BicWord, R"(\b(BIC|SWIFT)\b)")
ZEF_PATTERN(BuyerWording, R"((ihre|kunde|kunden|customer|your|buyer|client))")
ZEF_PATTERN(TaxNumberLine, R"((?i)(Steuernummer|Steuer-Nr|St\.?-Nr|StNr|Tax (number|no))\.?:?\s*(\d[\d/ ]{7,}))")
ZEF_PATTERN(PhoneLine, R"((?i)\b(Tel|Telefon|Phone|Fon)\.?:?\s*([+(]?\d[\d\s/().\-]{5,}))")
// Dates written with the month's name: "5. März 2024", "February 17, 2026", "3 mars 2024"; "Marz":
// the umlaut as OCR often loses it.
// A macro, so that the patterns below join it as one literal at compile time.
#define ZEF_LONG_DATE \
    R"(\d{1,2}\.\s?(?:Januar|Jänner|Februar|März|Maerz|Marz|April|Mai|Juni|Juli|August|September|)" \
    R"(Oktober|November|Dezember)\s+\d{4}|)" \
    R"((?:January|February|March|April|May|June|July|August|September|October|November|December)\.?\s+)" \
    R"(\d{1,2}(?:st|nd|rd|th)?,?\s+\d{4}|)" \
    R"(\d{1,2}(?:st|nd|rd|th|er)?\s+(?:January|February|March|April|May|June|July|August|September|October|)" \
    R"(November|December|janvier|février|fevrier|mars|avril|mai|juin|juillet|août|aout|septembre|octobre|)" \
    R"(novembre|décembre|decembre)\s+\d{4})"
ZEF_PATTERN(HeadingDate, R"((?i)(?<![\d./-])(\d{1,2}[./]\d{1,2}[./]\d{2,4}|\d{4}-\d{2}-\d{2}|)" ZEF_LONG_DATE
                             R"()(?![\d./-]))")
ZEF_PATTERN(PaymentLine,
            R"((zahlbar|zahlung|zahlungsziel|zahlungsbedingung|faellig|ueberweis|payable|payment|due|net \d+|lastschrift|kreditkarte|belast|abbuch|einzieh|charge|debit))")
ZEF_PATTERN(ExplicitDueDate, R"((\d{1,2}[./]\s?\d{1,2}[./]\s?\d{2,4}|\d{4}-\d{2}-\d{2}|\d{1,2}\.?\s?\p{L}+\s?\d{4}))")
ZEF_PATTERN(DayCount, R"((?:^|\D)(\d{1,3})\s*(tage|tagen|days|day|tg|jours|dias|giorni|dagen|dni)\b)")
ZEF_PATTERN(NetDays, R"(^\s*(?:rein\s+)?(?:netto|net\b|ohne\s+abzug|without\s+deduction))")
ZEF_PATTERN(PayAtOnce, R"(\b(sofort|ohne abzug sofort|bei erhalt|nach erhalt|immediately|upon receipt|on receipt|due on receipt)\b)")
ZEF_PATTERN(DayCountGuard, R"(\d\s*(tage|tagen|days|jours|dias|giorni|dagen|dni))")

ZEF_PATTERN(SmallBusiness, R"((?i)(§|par\.?|paragraph)\s*19\b.{0,40}UStG)")
ZEF_PATTERN(SmallBusinessNormal, R"(\b19 ustg\b)")
ZEF_PATTERN(ReverseCharge, R"((?i)§\s*13\s*b\b.{0,20}UStG)")

// The VAT exemption category a line's text names, "" when none.
std::string ExemptionOf(const std::string& ARaw) {
  // The first match wins, so a line that names two grounds gets the earlier category. Patterns
  // with the paragraph sign look at the raw line, plain wording at the normalised one. "§ 19 Abs.
  // 1 UStG" gives E.
  const std::string n = EiNormalizeText(ARaw);
  auto has = [&](std::string_view AText) { return n.find(AText) != std::string::npos; };
  if (has("kleinunternehmer") || SmallBusiness().Matches(ARaw) || SmallBusinessNormal().Matches(n)) return "E";
  if (has("reverse charge") || has("steuerschuldnerschaft des leistungsempfaengers") || ReverseCharge().Matches(ARaw))
    return "AE";
  if (has("innergemeinschaftliche lieferung") || has("intra community") || has("intra-community")) return "K";
  if (has("steuerfreie ausfuhr") || has("ausfuhrlieferung") || has("export delivery")) return "G";
  if (has("nicht steuerbar")) return "O";
  return {};
}

// Guards GClock, which may be set on one thread while another recognises.
std::mutex GClockLock;
TeiTodayClock GClock = nullptr;

// The groups are flat pairs of start and end in UTF-16 units: group 3 sits at indexes 6 and 7. A
// group missing from the list or not part of the match (negative start) gives an empty text.
std::string GroupText(const std::u16string& AText, const std::vector<int64_t>& AGroups, size_t AIndex) {
  if (2 * AIndex + 1 >= AGroups.size() || AGroups[2 * AIndex] < 0) return {};
  const auto b = static_cast<size_t>(AGroups[2 * AIndex]), e = static_cast<size_t>(AGroups[2 * AIndex + 1]);
  return Utf16ToUtf8(std::u16string_view(AText).substr(b, e - b));
}

// A parse result of 0 is taken as failure.
bool IsIsoDate(std::string_view AText) { return AText.size() == 10 && EiParseDate(AText) != 0; }

// AIso must have passed IsIsoDate; a failed parse would otherwise count on from day 0.
std::string AddDays(const std::string& AIso, int32_t ADays) { return EiIsoDate(EiParseDate(AIso) + ADays); }

// Folds A to Z and compares other bytes as they are, independent of the locale.
bool SameIgnoringAsciiCase(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(A[i]) != lower(B[i])) return false;
  }
  return true;
}

bool IsRecognized(const TeiExtractedInvoice& AInv, TeiFieldKey AKey) { return AInv.Fields[AKey].State == fsRecognized; }

// Lowers a recognised confidence to AMax and never raises it; fields in another state are left
// alone.
void Cap(TeiExtractedInvoice& AInv, TeiFieldKey AKey, int32_t AMax) {
  TeiField& f = AInv.Fields[AKey];
  if (f.State == fsRecognized && f.Confidence > AMax) f.Confidence = AMax;
}

// Tries to set the due date from one payment terms text; true when it did.
bool DueDateFromTerms(TRecognizer& R, const std::string& AText, const TeiFieldSource& ASource,
                      const std::string& ASourceText) {
  // Tries three readings, the most explicit first: a written date (65), a number of days after the
  // issue date (60), wording for payment at once (55).
  TeiExtractedInvoice& inv = *R.FInv;
  const std::string issue = inv.Get(fkIssueDate);
  auto set = [&](const std::string& AValue, const char* ARule, int32_t AConfidence) {
    inv.SetRecognized(fkDueDate, AValue, ASource, ASourceText, ARule, AConfidence);
    return true;
  };
  const std::u16string raw = Utf8ToUtf16(AText);
  std::vector<int64_t> g;
  for (size_t from = 0; from <= raw.size() && ExplicitDueDate().Find(raw, from, g);) {
    std::string iso;
    // Terms often repeat the invoice date, so with an issue date known only a later one counts;
    // ISO texts sort like dates. With issue 2024-03-05, "vom 05.03.2024, zahlbar bis 04.04.2024"
    // yields 2024-04-04. Without an issue date the first readable date is taken.
    if (EiParseAnyDate(GroupText(raw, g, 1), iso) && iso != issue && (issue.empty() || iso > issue))
      return set(iso, "terms-date", 65);
    // Goes at least one unit past the start of the match, so the search moves forward in any case.
    from = std::max(static_cast<size_t>(g[1]), static_cast<size_t>(g[0]) + 1);
  }
  // Day counts and "at once" need an issue date to start from.
  if (!inv.Fields[fkIssueDate].IsSet()) return false;
  const std::u16string n = Utf8ToUtf16(EiNormalizeText(AText));
  // -1 means none found; 0 days is a valid count.
  int32_t days = -1, net = -1;
  for (size_t from = 0; from <= n.size() && DayCount().Find(n, from, g);) {
    int32_t count = -1;
    if (!TryStrToInt(GroupText(n, g, 1), count)) count = -1;
    if (count >= 0 && count <= 180) {
      // Terms with a discount name several periods and the longest is the default: "14 Tage 2%
      // Skonto, 30 Tage" gives 30.
      days = std::max(days, count);
      // The end of group 2, the word for days. The next 24 units show whether this period is the
      // net one.
      const auto end = static_cast<size_t>(g[5]);
      if (net < 0 && NetDays().Matches(n.substr(end, 24))) net = count;
    }
    from = std::max(static_cast<size_t>(g[1]), static_cast<size_t>(g[0]) + 1);
  }
  // A period marked as net beats the longest: "10 Tage netto, Mahnung nach 45 Tagen" gives 10 and
  // not 45.
  if (net >= 0) days = net;
  // 2024-03-05 plus 30 days is 2024-04-04.
  if (days >= 0 && IsIsoDate(issue)) return set(AddDays(issue, days), "terms-days", 60);
  // The guard covers a day count that was not usable above, such as 200 days: with a period in the
  // text, the payment is not due at once.
  if (PayAtOnce().Matches(n) && !DayCountGuard().Matches(n)) return set(issue, "terms-immediate", 55);
  return false;
}

// Merges one stored value into the invoice. A reading that agrees rises to at least 90. A
// differing one is replaced if it is below 70 and AStrong is false; a strong field, such as a tax
// number or IBAN, is just filled when unset, so that what the invoice says stands. Locked and
// manual fields stay as they are.
void SetSupplierField(TRecognizer& R, TeiFieldKey AKey, const std::string& AValue, bool AStrong) {
  TeiField& f = R.FInv->Fields[AKey];
  if (AValue.empty() || R.FLocked.Contains(AKey) || f.State == fsManual) return;
  if (f.State == fsRecognized && SameIgnoringAsciiCase(Trim(f.Value), AValue)) {
    f.Confidence = std::max(f.Confidence, 90);
    return;
  }
  if (f.State == fsUnset || (!AStrong && f.Confidence < 70))
    R.FInv->SetRecognized(AKey, AValue, EiNoSource(), "", "supplier", 85);
}

// Drops the time of day, so that differences to other dates are whole days.
TDate LocalToday() { return std::floor(NowLocal()); }

}  // namespace

bool EiIsOwnAccountText(std::string_view AText) { return OwnAccount().Matches(EiNormalizeText(AText)); }

// Reduces a text to capitals and digits for comparing: "Re-2024/017" becomes "RE2024017". Bytes
// outside ASCII fall away.
std::string EiKeyChars(std::string_view AText) {
  std::string out;
  for (char c : AText) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) out += c;
  }
  return out;
}

// A null clock returns to the local date.
void EiSetRecognizeClock(TeiTodayClock AClock) {
  std::lock_guard<std::mutex> lock(GClockLock);
  GClock = AClock;
}

TDate EiRecognizeToday() {
  TeiTodayClock clock;
  {
    // Copies the pointer under the lock and calls it after release, so a clock that sets the clock
    // itself cannot block here.
    std::lock_guard<std::mutex> lock(GClockLock);
    clock = GClock;
  }
  return clock ? clock() : LocalToday();
}

bool TRecognizer::InBuyerBlock(const TeiTextLine* ALine) const {
  return FBuyerBlock >= 0 && FBuyerLines.Contains(ALine);
}

// Searches the whole text for identifiers still unset, with a confidence of 60 to 75. The IBAN
// comes before the BIC, because the BIC is sought around the place of the IBAN.
void TRecognizer::FindIdentifiers() {
  const std::vector<TeiTextLine*> lines = FLayout.AllLines();
  TeiExtractedInvoice& inv = *FInv;
  std::string value;
  if (!inv.Fields[fkIban].IsSet())
    for (const TeiTextLine* line : lines)
      if (EiFindIban(line->Text, value) && !EiIsOwnAccountText(line->Text)) {
        // The first IBAN whose line does not speak of the customer's own account, as a direct
        // debit notice does.
        SetField(fkIban, value, line, line->R, "pattern", 75);
        break;
      }
  const TeiField& iban = inv.Fields[fkIban];
  // An IBAN without a place on a page gives no neighbourhood to search.
  if (!inv.Fields[fkBic].IsSet() && iban.Source.HasValue() &&
      iban.Source.Page < static_cast<int32_t>(FLayout.Pages().size())) {
    const TeiRect ir = iban.Source.R;
    for (const auto& line : FLayout.Pages()[static_cast<size_t>(iban.Source.Page)]->Lines()) {
      // Takes lines that touch the IBAN or whose top lies within 2.5 font units of its lower edge,
      // 25 points for a unit of 10.
      if (!line->R.Intersects(ir) && std::abs(line->R.Top - ir.Bottom) >= 2.5 * FontUnit(*line)) continue;
      // The label BIC or SWIFT is required, since ordinary words of 8 or 11 letters can have the
      // shape of a BIC.
      if (BicWord().Matches(UpperCase(line->Text)) && EiFindBic(line->Text, value)) {
        SetField(fkBic, value, line.get(), line->R, "pattern", 70);
        break;
      }
    }
  }
  // The first VAT id in reading order becomes the seller's when none is known. A later, different
  // one goes to the buyer if it stands in the buyer's block or beside wording such as "Ihre" or
  // "customer".
  std::string current = inv.Get(fkSellerVatId);
  for (const TeiTextLine* line : lines) {
    if (!EiFindVatId(line->Text, value)) continue;
    if (current.empty()) {
      current = value;
      SetField(fkSellerVatId, value, line, line->R, "pattern", 70);
    } else if (value != current && !inv.Fields[fkBuyerVatId].IsSet() &&
               (InBuyerBlock(line) || BuyerWording().Matches(EiNormalizeText(line->Text)))) {
      SetField(fkBuyerVatId, value, line, line->R, "pattern", 65);
    }
  }
  // The buyer's address and the delivery address name the buyer's mail, not the seller's.
  std::vector<const TBlock*> deliveries;
  // Gathered once before the search over lines, and just when that search will run.
  if (!inv.Fields[fkSellerEmail].IsSet())
    for (const TBlock& b : FBlocks)
      if (IsDeliveryBlock(b)) deliveries.push_back(&b);
  auto inDelivery = [&](const TeiTextLine* ALine) {
    return std::any_of(deliveries.begin(), deliveries.end(),
                       [&](const TBlock* B) { return B->Page == ALine->Page && B->R.Intersects(ALine->R); });
  };
  if (!inv.Fields[fkSellerEmail].IsSet())
    for (const TeiTextLine* line : lines)
      if (!(FBuyerBlock >= 0 && line->R.Intersects(FBuyerRect)) && !inDelivery(line) && EiFindEmail(line->Text, value)) {
        SetField(fkSellerEmail, value, line, line->R, "pattern", 60);
        break;
      }
  std::vector<int64_t> g;
  if (!inv.Fields[fkSellerTaxNumber].IsSet())
    for (const TeiTextLine* line : lines) {
      const std::u16string u = Utf8ToUtf16(line->Text);
      // Group 3 is the number after the label; it must also pass the tax number check, otherwise
      // the search goes on to the next line.
      if (TaxNumberLine().Find(u, 0, g) && EiFindTaxNumber(GroupText(u, g, 3), value)) {
        SetField(fkSellerTaxNumber, value, line, line->R, "pattern", 70);
        break;
      }
    }
  if (!inv.Fields[fkSellerPhone].IsSet())
    for (const TeiTextLine* line : lines) {
      const std::u16string u = Utf8ToUtf16(line->Text);
      if (PhoneLine().Find(u, 0, g)) {
        SetField(fkSellerPhone, Trim(GroupText(u, g, 2)), line, line->R, "pattern", 60);
        break;
      }
    }
}

// Takes category and reason from the first line that names an exemption, looking at pages with
// index 0 and 1. A category already present is kept.
void TRecognizer::FindExemption() {
  if (!FInv->VatCategory.empty()) return;
  for (const auto& page : FLayout.Pages()) {
    if (page->Index > 1) break;
    for (const auto& line : page->Lines()) {
      // The text of an invoice position may mention such wording without stating it for the
      // invoice.
      if (IsTableLine(line.get())) continue;
      const std::string category = ExemptionOf(line->Text);
      if (category.empty()) continue;
      FInv->VatCategory = category;
      const std::u16string reason = Utf8ToUtf16(Trim(line->Text));
      size_t cut = std::min<size_t>(reason.size(), 250);
      // If the cut at 250 units falls inside a surrogate pair, it moves back by one, since half a
      // pair is not valid UTF-16.
      if (cut < reason.size() && cut > 0 && reason[cut - 1] >= 0xD800 && reason[cut - 1] < 0xDC00) --cut;
      FInv->VatExemptionReason = Utf16ToUtf8(std::u16string_view(reason).substr(0, cut));
      return;
    }
  }
}

bool TRecognizer::DateBesideNumber() {
  // A heading read whole, the type word first: "Factuur R2702939  23-12-2027", "Invoice 6428/2027
  // September 28, 2027"; or the number's line with its date alone right under it ("Invoice
  // #FAC-27-2173" over "11/07/2027").
  TeiExtractedInvoice& inv = *FInv;
  const TeiField& number = inv.Fields[fkNumber];
  const auto& pages = FLayout.Pages();
  // A number without a place may carry a page outside the document.
  if (number.Source.Page < 0 || number.Source.Page >= static_cast<int32_t>(pages.size())) return false;
  const auto& lines = pages[static_cast<size_t>(number.Source.Page)]->Lines();
  for (size_t i = 0; i < lines.size(); ++i) {
    const TeiTextLine& line = *lines[i];
    // Finds the heading again by its text; the first line that matches decides, and later ones are
    // not tried.
    if (line.Text != number.SourceText || line.Segments.empty()) continue;
    // The line has to begin with a word for a document type, even one set in spaced letters. A
    // number found elsewhere says little about the date next to it.
    if (EiDocumentTypeOf(EiFirstWord(EiJoinSpacedLetters(line.Segments.front().Text))).empty()) return false;
    auto dateOf = [&](const TeiSegment& ASeg, std::string& AIso) { return EiParseDateStyle(Trim(ASeg.Text), FUsDates, AIso); };
    std::string iso;
    for (size_t k = 0; k + 1 < line.Segments.size(); ++k)
      if (line.Segments[k].Text.find(number.Value) != std::string::npos) {
        // The date must be the one segment after the number and the last of the line: with two
        // segments and the number in the first, k = 0 and 0 + 2 equals 2. Further segments make
        // the line a row of several values.
        if (k + 2 == line.Segments.size() && dateOf(line.Segments[k + 1], iso)) {
          inv.SetRecognized(fkIssueDate, iso, EiSourceOf(line.Page, line.Segments[k + 1].R), line.Text, "heading-date", 62);
          return true;
        }
        return false;
      }
    if (i + 1 < lines.size()) {
      const TeiTextLine& below = *lines[i + 1];
      const double u = FontUnit(line);
      // Close below and flush left: with a font unit of 10, a gap under 15 points and left edges
      // less than 10 apart, and nothing else on that line.
      if (below.Segments.size() == 1 && line.R.Bottom - below.R.Top < 1.5 * u &&
          std::abs(below.R.Left - line.R.Left) < u && dateOf(below.Segments.front(), iso)) {
        inv.SetRecognized(fkIssueDate, iso, EiSourceOf(below.Page, below.R), below.Text, "number-date-below", 60);
        return true;
      }
    }
    return false;
  }
  return false;
}

// Tries the sources from strong to weak and stops at the first hit: a date joined to the invoice
// number (75), one beside or below it (62 or 60), one in a heading line (62), one alone in the
// heading's block (60), and last the delivery date (40). It needs the number, document type and
// delivery date from earlier steps.
void TRecognizer::FindIssueDate() {
  TeiExtractedInvoice& inv = *FInv;
  if (inv.Fields[fkIssueDate].IsSet() || FLocked.Contains(fkIssueDate)) return;
  const TeiField& number = inv.Fields[fkNumber];
  std::vector<int64_t> g;
  if (!number.Value.empty() && !number.SourceText.empty()) {
    // Built anew per call as it contains the number itself, escaped because signs such as "." or
    // "+" have a meaning in patterns. For number R-17 it reads the date in "R-17 vom 05.03.2024".
    const TeiPattern p("(?i)" + TRegEx8::Escape(number.Value) +
                       R"(\s*(?:/|,|-|–|vom|from|dated|of|du|del)\s*)"
                       R"((\d{1,2}[./]\s?\d{1,2}[./]\s?\d{2,4}|\d{4}-\d{2}-\d{2}|)" +
                       ZEF_LONG_DATE ")");
    // A heading wrapped after "vom" carries its date on the next line.
    std::string text = number.SourceText;
    const auto& pages = FLayout.Pages();
    if (number.Source.Page >= 0 && number.Source.Page < static_cast<int32_t>(pages.size())) {
      const auto& lines = pages[static_cast<size_t>(number.Source.Page)]->Lines();
      for (size_t i = 0; i + 1 < lines.size(); ++i)
        if (lines[i]->Text == number.SourceText) {
          text += " " + lines[i + 1]->Text;
          break;
        }
    }
    const std::u16string u = Utf8ToUtf16(text);
    std::string iso;
    if (p.Find(u, 0, g) && EiParseAnyDate(GroupText(u, g, 1), iso)) {
      inv.SetRecognized(fkIssueDate, iso, number.Source, number.SourceText, "number-date", 75);
      return;
    }
    if (DateBesideNumber()) return;
  }
  if (!FLayout.Pages().empty())
    for (const auto& line : FLayout.Pages()[FHeadPage]->Lines()) {
      if (line->Repeated || IsTableLine(line.get()) || line->Segments.size() > 6) continue;
      // The segment count stands for "no type word found"; otherwise head is the first segment
      // that starts with one.
      size_t head = line->Segments.size();
      for (size_t s = 0; s < line->Segments.size() && head == line->Segments.size(); ++s)
        if (!EiDocumentTypeOf(EiFirstWord(EiJoinSpacedLetters(line->Segments[s].Text))).empty()) head = s;
      if (head == line->Segments.size()) continue;
      size_t words = 0;
      for (size_t s = head; s < line->Segments.size(); ++s) words += EiSplitWords(line->Segments[s].Text).size();
      // Counted from the type word on. More than eight words suggest a sentence that mentions an
      // invoice and not its heading.
      if (words > 8) continue;
      int32_t found = 0;
      std::string date;
      TeiRect rect;
      for (size_t s = head; s < line->Segments.size(); ++s) {
        const std::u16string u = Utf8ToUtf16(line->Segments[s].Text);
        for (size_t from = 0; from <= u.size() && HeadingDate().Find(u, from, g);) {
          std::string iso;
          if (EiParseAnyDate(GroupText(u, g, 1), iso)) {
            ++found;
            date = iso;
            rect = line->Segments[s].R;
          }
          from = std::max(static_cast<size_t>(g[1]), static_cast<size_t>(g[0]) + 1);
        }
      }
      // Two dates, as in "Rechnung 01.03.2024 - 31.03.2024", more likely name a period, and
      // nothing tells which is the issue date; such a line is passed over.
      if (found == 1) {
        inv.SetRecognized(fkIssueDate, date, EiSourceOf(line->Page, rect), line->Text, "heading-date", 62);
        return;
      }
    }
  // A date alone on a line of the heading's block: "FACTURE" over "20/09/2023".
  const TeiField& type = inv.Fields[fkDocumentType];
  if (type.State == fsRecognized && StartsStr("heading", type.Rule) &&
      type.Source.Page == static_cast<int32_t>(FHeadPage) && !FLayout.Pages().empty())
    for (const auto& line : FLayout.Pages()[FHeadPage]->Lines()) {
      // The heading's line is found again by its upper left corner, with half a point of
      // tolerance.
      if (std::abs(line->R.Top - type.Source.R.Top) > 0.5 || std::abs(line->R.Left - type.Source.R.Left) > 0.5) continue;
      for (const TeiTextLine* below : HeadingBlock(*line)) {
        const std::string text = Trim(below->Text);
        std::string iso;
        if (EiLooksLikeDate(text) && EiParseDateStyle(text, FUsDates, iso)) {
          inv.SetRecognized(fkIssueDate, iso, EiSourceOf(below->Page, below->R), below->Text, "heading-block-date", 60);
          return;
        }
      }
      break;
    }
  // Last resort: the delivery date is often the same day, and the low confidence marks it as a
  // guess.
  const TeiField& delivery = inv.Fields[fkDeliveryDate];
  if (!delivery.Value.empty())
    inv.SetRecognized(fkIssueDate, delivery.Value, delivery.Source, delivery.SourceText, "delivery-date", 40);
}

// Sets the due date from the recognised terms, or else from the first line with payment wording on
// the first two pages that yields one. Run it after the issue date is set, because day counts
// start from there.
void TRecognizer::FindPaymentTerms() {
  TeiExtractedInvoice& inv = *FInv;
  if (inv.Fields[fkDueDate].IsSet() || FLocked.Contains(fkDueDate)) return;
  const TeiField terms = inv.Fields[fkPaymentTerms];
  if (terms.State == fsRecognized && DueDateFromTerms(*this, terms.Value, terms.Source, terms.SourceText)) return;
  for (size_t p = 0; p < 2 && p < FLayout.Pages().size(); ++p)
    for (const auto& line : FLayout.Pages()[p]->Lines()) {
      if (IsTableLine(line.get()) || !PaymentLine().Matches(EiNormalizeText(line->Text))) continue;
      if (DueDateFromTerms(*this, line->Text, EiSourceOf(line->Page, line->R), line->Text)) return;
    }
}

// Fills in what is stored about a known supplier. The VAT id or IBAN identifies it, so both must
// have been searched for before.
void TRecognizer::ApplySupplierData() {
  if (!EiSupplierStorage()) return;
  TeiSupplierInfo info;
  if (!EiFindSupplier(FInv->Get(fkSellerVatId), FInv->Get(fkIban), info)) return;
  // When the own company is the buyer, a stored entry with its name cannot be the seller.
  if (FOwnIsBuyer && MatchesOwnCompany(info.Name)) return;
  // The rows refer to the strings in info, which lives to the end of this function.
  const struct {
    TeiFieldKey Key;
    const std::string& Value;
    bool Strong;
  } rows[] = {{fkSellerName, info.Name, false},        {fkSellerStreet, info.Street, false},
              {fkSellerPostCode, info.PostCode, false}, {fkSellerCity, info.City, false},
              {fkSellerCountry, info.Country, false},   {fkSellerVatId, info.VatId, true},
              {fkSellerTaxNumber, info.TaxNumber, true}, {fkSellerEmail, info.Email, true},
              {fkSellerPhone, info.Phone, true},        {fkIban, info.Iban, true},
              {fkBic, info.Bic, true}};
  for (const auto& row : rows) SetSupplierField(*this, row.Key, row.Value, row.Strong);
  const std::string issue = FInv->Get(fkIssueDate);
  // Usual terms count when the invoice names neither a due date nor terms; a negative number of
  // days means none are stored. 14 days after 2024-03-05 is 2024-03-19.
  if (info.TermsDays >= 0 && !FInv->Fields[fkDueDate].IsSet() && !FInv->Fields[fkPaymentTerms].IsSet() &&
      !FLocked.Contains(fkDueDate) && IsIsoDate(issue))
    FInv->SetRecognized(fkDueDate, AddDays(issue, info.TermsDays), EiNoSource(), "", "supplier-terms", 60);
}

// Checks the recognised values against each other. It lowers confidence where a value is doubtful
// and unsets those that contradict the rest; it raises nothing.
void TRecognizer::CheckPlausibility() {
  TeiExtractedInvoice& inv = *FInv;
  // An amount written in the other notation than the document's is read by its own shape, and
  // stays uncertain so that the user looks at it.
  for (int32_t k = 0; k < kEiFieldKeyCount; ++k) {
    const auto key = static_cast<TeiFieldKey>(k);
    TeiField& f = inv.Fields[key];
    // The comparison of keys relies on the amount fields lying together in the enum, from
    // fkNetTotal to fkPayable.
    if (key < fkNetTotal || key > fkPayable || !IsRecognized(inv, key) || FLocked.Contains(key) || f.SourceText.empty())
      continue;
    const TeiDecimalStyle own = EiAmountNotation(f.SourceText);
    // A text whose notation cannot be told is no contradiction.
    if (own == dsAuto || own == FStyle) continue;
    f.Confidence = std::min(f.Confidence, 55);
    // The suffix is added once, even if the check runs again.
    if (!EndsStr("+notation", f.Rule)) f.Rule += "+notation";
  }
  // A wrong checksum may come from one misread character, so the value stays visible with at most
  // 45.
  for (TeiFieldKey key : {fkSellerVatId, fkBuyerVatId})
    if (IsRecognized(inv, key) && !EiVatIdChecksumOk(inv.Fields[key].Value)) Cap(inv, key, 45);
  // An account described as the customer's own is not the one to pay to. The BIC goes with it, as
  // it belongs to the same account.
  if (IsRecognized(inv, fkIban) && !FLocked.Contains(fkIban) && EiIsOwnAccountText(inv.Fields[fkIban].SourceText)) {
    inv.Fields[fkIban] = TeiField::Unset();
    if (IsRecognized(inv, fkBic) && !FLocked.Contains(fkBic)) inv.Fields[fkBic] = TeiField::Unset();
  }
  // Read after the step above, so values just removed are empty here and fail the length tests.
  const std::string iban = inv.Get(fkIban), bic = inv.Get(fkBic);
  // Characters 5 and 6 of a BIC and the first two of an IBAN are country codes. FR in the BIC
  // beside an IBAN starting with DE limits the BIC to 45.
  if (iban.size() >= 2 && bic.size() > 5 && IsRecognized(inv, fkBic) &&
      !SameIgnoringAsciiCase(bic.substr(4, 2), iban.substr(0, 2)))
    Cap(inv, fkBic, 45);
  const std::string issue = inv.Get(fkIssueDate);
  // The checks from here on compare with the issue date and make no sense without one.
  if (!IsIsoDate(issue)) return;
  const TDate d = EiParseDate(issue);
  // More than 45 days ahead of today, or before 1990. The text comparison works as ISO dates start
  // with the year: "1989-12-31" sorts before "1990", "1990-01-01" after it.
  if (IsRecognized(inv, fkIssueDate) && (d > EiRecognizeToday() + 45 || issue < "1990")) Cap(inv, fkIssueDate, 35);
  const std::string due = inv.Get(fkDueDate);
  // Due before issue is impossible, so the date is removed; the same day is allowed.
  if (IsRecognized(inv, fkDueDate) && !FLocked.Contains(fkDueDate) && IsIsoDate(due) && EiParseDate(due) < d)
    inv.Fields[fkDueDate] = TeiField::Unset();
  const std::string delivery = inv.Get(fkDeliveryDate);
  if (IsRecognized(inv, fkDeliveryDate) && IsIsoDate(delivery) && std::abs(EiParseDate(delivery) - d) > 400)
    Cap(inv, fkDeliveryDate, 40);
}

// Raises the confidence of the invoice number when the file name or another place in the document
// repeats it.
void TRecognizer::ConfirmNumber() {
  TeiField& number = FInv->Fields[fkNumber];
  if (FLocked.Contains(fkNumber) || number.State != fsRecognized) return;
  const std::string key = EiKeyChars(number.Value);
  // Three characters or fewer turn up by chance in many names and lines.
  if (key.size() <= 3) return;
  // Both rises start from this value, so they do not add up.
  const int32_t c = number.Confidence;
  std::string file = FLayout.FileName();
  // Accepts both path separators, then drops the extension.
  const size_t slash = file.find_last_of("/\\");
  if (slash != std::string::npos) file.erase(0, slash + 1);
  const size_t dot = file.rfind('.');
  if (dot != std::string::npos) file.erase(dot);
  // The result lies between 85 and 97: 60 becomes 85, 75 becomes 95, 90 becomes 97.
  if (EiKeyChars(file).find(key) != std::string::npos) number.Confidence = std::clamp(c + 20, 85, 97);
  // The number must stand alone: 4711 is not found inside "RE47110".
  const TeiPattern token("(?<![A-Za-z0-9])" + TRegEx8::Escape(Trim(number.Value)) + "(?![A-Za-z0-9])");
  for (const TeiTextLine* line : FLayout.AllLines()) {
    // The place the number was read from cannot confirm it.
    if (number.Source.HasValue() && line->Page == number.Source.Page && line->R.Intersects(number.Source.R)) continue;
    if (token.Matches(line->Text)) {
      // 75 becomes 87 and 85 becomes 90; the maximum keeps a higher value gained from the file
      // name.
      number.Confidence = std::max(number.Confidence, std::min(c + 12, 90));
      break;
    }
  }
}

void TRecognizer::ScaleForOcr() {
  if (!FLayout.FromOcr() || FLayout.OcrQuality() >= 0.85) return;
  // Lowers confidence in proportion to the share of plausible words, by half at most. A quality of
  // 0.68 gives 0.8, so 75 becomes 60; a quality of 0.3 stops at the factor 0.5.
  const double f = std::max(0.5, FLayout.OcrQuality() / 0.85);
  for (size_t k = 0; k < FInv->Fields.size(); ++k) {
    TeiField& field = FInv->Fields[k];
    if (field.State == fsRecognized && !FLocked.Contains(static_cast<TeiFieldKey>(k)))
      field.Confidence = static_cast<int32_t>(std::nearbyint(field.Confidence * f));
  }
}

// Last touches on the result. Calibration replaces the confidence by its calibrated value, so this
// belongs after all steps that change confidence and should run once.
void TRecognizer::Finish() {
  for (const auto& line : FInv->Lines())
    if (!line->Fields[lkDescription].IsSet() && line->Note.empty()) line->Note = "keine Bezeichnung erkannt";
  FInv->NeedsOcr = !FLayout.HasText();
  if (FInv->NeedsOcr) FInv->TextSource = tsNone;
  FInv->PageCount = static_cast<int32_t>(FLayout.Pages().size());
  // Template fields are locked and keep their 90; manual fields are never recognised.
  if (EiCalibrationLoaded())
    for (size_t k = 0; k < FInv->Fields.size(); ++k) {
      const auto key = static_cast<TeiFieldKey>(k);
      TeiField& field = FInv->Fields[k];
      if (field.State == fsRecognized && !FLocked.Contains(key))
        field.Confidence = EiCalibratedConfidence(key, field.Confidence);
    }
  for (TeiFieldKey key : {fkSellerName, fkBuyerName, fkSellerStreet, fkBuyerStreet, fkSellerCity, fkBuyerCity,
                          fkSellerContact}) {
    TeiField& f = FInv->Fields[key];
    if (f.State != fsRecognized) continue;
    // Separators left over from an address written on one line, such as "Musterstr. 5,".
    while (!f.Value.empty() && (f.Value.back() == ',' || f.Value.back() == ';' || f.Value.back() == ' '))
      f.Value.pop_back();
    // Specks that text recognition reads as marks before or after a word ("_Lakeside", "‘Gemeente",
    // "Hoffmann e.K. |"): no name begins with them, and none ends with a bar or underscore.
    if (FLayout.FromOcr()) {
      // The full stop is missing from the second list on purpose of meaning: names such as "Muster
      // & Co." end with one.
      static const std::u16string kLead = u"_‘’'`|.,:;~»«", kTail = u"_|‘’'`~";
      // Worked on in UTF-16, where each of these marks is one unit; in UTF-8 the curly quotes take
      // several bytes.
      std::u16string v = Utf8ToUtf16(f.Value);
      size_t a = 0, b = v.size();
      while (a < b && (kLead.find(v[a]) != std::u16string::npos || v[a] == u' ')) ++a;
      while (b > a && (kTail.find(v[b - 1]) != std::u16string::npos || v[b - 1] == u' ')) --b;
      // A value made up of marks alone is left as it is and not emptied.
      if (a < b) f.Value = Utf16ToUtf8(v.substr(a, b - a));
    }
  }
}
