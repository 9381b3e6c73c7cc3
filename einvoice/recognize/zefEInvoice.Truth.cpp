/*
 * Turns the header fields of an invoice into comparable reference texts, tests recognised values
 * against them and tallies the results over a corpus. EiInvoiceFieldText produces the reference
 * text and EiSameFieldValue checks a candidate against it, so the two must agree on formats such
 * as the '|' between account numbers. TeiTruthTally takes in one TeiTruthScore per document
 * through Add; its counters feed the JSON, the German report and the regression gate, and
 * percentages are derived from them on demand. A tally restored by LoadFromJson can serve as the
 * base for CompareWith.
 */
#include "einvoice/recognize/zefEInvoice.Truth.h"

#include <algorithm>

#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/recognize/zefEInvoice.Parse.h"
#include "platform/os/zefOs.Locale.h"
#include "platform/rtl/zefRtl.Character.h"
#include "platform/rtl/zefRtl.Json.h"
#include "platform/rtl/zefRtl.StrUtils.h"

namespace {

// Drops only the plain space character; tabs and other white space stay in the text.
std::string WithoutSpaces(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s)
    if (c != ' ') out += c;
  return out;
}

// Pads with zeros on the left up to the width: 7 with width 2 gives "07". A longer number is never
// cut.
std::string PadNumber(int32_t AValue, int32_t AWidth) {
  std::string s = std::to_string(AValue);
  if (static_cast<int32_t>(s.size()) < AWidth) s.insert(0, static_cast<size_t>(AWidth) - s.size(), '0');
  return s;
}

// Relies on the enum order: whatever lies between fkNetTotal and fkPayable is compared as a
// decimal, so a new key placed in that range must hold an amount.
bool IsAmountKey(TeiFieldKey AKey) { return AKey >= fkNetTotal && AKey <= fkPayable; }

// Percent text of the report: "–" without cases.
std::string Percent(int32_t AHits, int32_t ACases, const TFormatSettings& AFormat) {
  // Also keeps the division below from running with zero cases. With cases, 2 hits of 3 give 66.7
  // in the separators of AFormat.
  if (ACases < 1) return "\u2013";
  return FormatFloat("0.0", AHits * 100.0 / ACases, AFormat) + " %";
}

// A missing member, a value that is no number and a number that TryGetInt32 rejects all read as 0,
// so an incomplete file still loads.
int32_t ReadCounter(const TJsonValue& AObject, std::string_view AName) {
  const TJsonValue* v = AObject.Member(AName);
  int32_t n = 0;
  if (!v || !v->IsNumber() || !v->TryGetInt32(n)) return 0;
  return n;
}

}  // namespace

// The fixed two decimals make equal amounts equal as text. An empty decimal stays distinct from
// zero: it gives an empty text, which EiSameFieldValue never matches.
std::string EiAmountCompareText(const TeiDecimal& AValue) {
  if (AValue.IsEmpty()) return {};
  return AValue.Round(2).ToString(2);
}

std::string EiIsoDateText(TDate ADate) {
  // A date of 0 stands for "no date" and must not reach the decoding.
  if (!(ADate > 0)) return {};
  int32_t y, mo, d, h, mi, s, ms;
  DecodeDateTime(ADate, y, mo, d, h, mi, s, ms);
  return PadNumber(y, 4) + "-" + PadNumber(mo, 2) + "-" + PadNumber(d, 2);
}

// Used for comparing names only, not for display. A name without any such character gives an empty
// key, which EiSameFieldValue has to treat separately.
std::string EiNameKey(std::string_view AText) {
  std::string out;
  for (char c : EiNormalizeText(AText, false))
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) out += c;
  return out;
}

std::string EiInvoiceFieldText(const TeiInvoice* AInvoice, TeiFieldKey AKey) {
  if (!AInvoice) return {};
  const TeiInvoice& inv = *AInvoice;
  switch (AKey) {
    case fkDocumentType:
      return Trim(inv.TypeCode);
    case fkNumber:
      return Trim(inv.Id);
    case fkIssueDate:
      return EiIsoDateText(inv.IssueDate);
    case fkCurrency:
      return UnicodeUpperCase(Trim(inv.CurrencyCode));
    case fkDueDate: {
      // The due date of the invoice itself wins; only without it does the first payment term that
      // has a date count.
      std::string due = EiIsoDateText(inv.DueDate);
      if (!due.empty()) return due;
      for (const TeiPaymentTerm& term : inv.PaymentTerms)
        if (term.DueDate > 0) return EiIsoDateText(term.DueDate);
      return {};
    }
    // An invoice may name several accounts, so the result is a list joined with '|', without
    // spaces and in upper case. EiSameFieldValue splits at the same character; change both
    // together.
    case fkIban: {
      std::string out;
      if (!inv.Payment) return out;
      for (const TeiCreditTransfer& ct : inv.Payment->CreditTransfers) {
        // Blank accounts are skipped before the separator is added, so the list has no empty
        // pieces.
        if (Trim(ct.AccountId).empty()) continue;
        if (!out.empty()) out += '|';
        out += UnicodeUpperCase(WithoutSpaces(ct.AccountId));
      }
      return out;
    }
    case fkSellerName:
      return inv.Seller ? Trim(inv.Seller->Name) : std::string();
    case fkSellerVatId:
      return inv.Seller ? UnicodeUpperCase(WithoutSpaces(Trim(inv.Seller->VatId))) : std::string();
    case fkBuyerName:
      return inv.Buyer ? Trim(inv.Buyer->Name) : std::string();
    case fkNetTotal:
      return EiAmountCompareText(inv.TaxExclusiveAmount);
    case fkTaxTotal:
      return EiAmountCompareText(inv.TaxTotal);
    case fkGrossTotal:
      return EiAmountCompareText(inv.TaxInclusiveAmount);
    case fkPayable:
      return EiAmountCompareText(inv.PayableAmount);
    default:
      return {};
  }
}

// The arguments are not interchangeable: for fkIban, A is a single account and B the list from
// EiInvoiceFieldText.
bool EiSameFieldValue(TeiFieldKey AKey, std::string_view A, std::string_view B) {
  // Two empty texts do not match either: an absent value is never counted as agreement.
  if (A.empty() || B.empty()) return false;
  // Only the kind of document counts. Two different codes match when both are credit notes or
  // neither is.
  if (AKey == fkDocumentType) return EiIsCreditNoteCode(std::string(A)) == EiIsCreditNoteCode(std::string(B));
  if (AKey == fkIban) {
    // Matching one of the listed accounts is enough. Only the candidate loses its spaces here,
    // since the reference list is built without them.
    const std::string candidate = WithoutSpaces(A);
    for (std::string_view piece : SplitAt(B, '|'))
      if (SameText(piece, candidate)) return true;
    return false;
  }
  if (AKey == fkSellerName || AKey == fkBuyerName) {
    const std::string ka = EiNameKey(A), kb = EiNameKey(B);
    // An empty key would be found inside every other key and so match any name.
    if (ka.empty() || kb.empty()) return false;
    // One key containing the other is enough, so that a missing legal form does no harm: "muster"
    // matches "mustergmbh" in either direction.
    return ka.find(kb) != std::string::npos || kb.find(ka) != std::string::npos;
  }
  if (IsAmountKey(AKey)) {
    // Comparing numbers instead of texts lets "20" match "20.00". Both sides are rounded to cents
    // first, so 19.996 equals 20 as well. Text that does not parse is a mismatch, not an error.
    TeiDecimal da, db;
    if (!TeiDecimal::TryParse(A, da) || !TeiDecimal::TryParse(B, db)) return false;
    return da.Round(2).Compare(db.Round(2)) == 0;
  }
  // The remaining keys, such as number, dates, currency and VAT ID, are compared without regard to
  // spaces.
  return SameText(WithoutSpaces(A), WithoutSpaces(B));
}

// --- TeiTruthScore ---

bool TeiTruthScore::HeaderCorrect() const {
  // Fields without a reference value are passed over, but at least one correct field is needed: a
  // document with no outcome at all is not correct.
  bool any = false;
  for (TeiTruthOutcome o : Outcome) {
    if (o == toMissing || o == toWrong) return false;
    if (o == toCorrect) any = true;
  }
  return any;
}

// --- TeiTruthTally ---

void TeiTruthTally::Clear() {
  // LoadFromJson depends on this reset, because it leaves the counters of an absent section
  // untouched.
  FCorrect = {};
  FMissing = {};
  FWrong = {};
  FDocuments = FHeaderCorrectDocs = FAllCorrectDocs = 0;
  FLineDocs = FLineCountOkDocs = FLinesCompleteDocs = 0;
  FLinesTruth = FLinesRecognized = FLineAmountsOk = FLineQuantitiesOk = 0;
}

// Call once per document. A field with the outcome toNotGiven raises no counter and so stays out
// of Cases and of its rate.
void TeiTruthTally::Add(const TeiTruthScore& AScore) {
  ++FDocuments;
  for (int32_t k = 0; k < kEiFieldKeyCount; ++k) {
    switch (AScore.Outcome[k]) {
      case toCorrect: ++FCorrect[k]; break;
      case toMissing: ++FMissing[k]; break;
      case toWrong: ++FWrong[k]; break;
      default: break;
    }
  }
  if (AScore.HeaderCorrect()) ++FHeaderCorrectDocs;
  if (AScore.AllCorrect()) ++FAllCorrectDocs;
  // Documents without reference lines must not enter the line counters, or they would distort the
  // denominators FLineDocs and FLinesTruth. Lines recognised in such a document are not counted
  // either.
  if (!AScore.LinesGiven()) return;
  ++FLineDocs;
  FLinesTruth += AScore.LinesTruth;
  FLinesRecognized += AScore.LinesRecognized;
  FLineAmountsOk += AScore.LineAmountsOk;
  FLineQuantitiesOk += AScore.LineQuantitiesOk;
  if (AScore.LineCountOk()) ++FLineCountOkDocs;
  if (AScore.LinesComplete()) ++FLinesCompleteDocs;
}

double TeiTruthTally::Rate(TeiFieldKey AKey) const {
  const int32_t cases = Cases(AKey);
  // With 3 correct, 1 missing and 0 wrong there are 4 cases and the rate is 75.
  return cases < 1 ? 0.0 : FCorrect[AKey] * 100.0 / cases;
}

// The member names must stay in step with LoadFromJson, which reads an unknown or renamed counter
// as 0. Rates are not stored, as they follow from the counters.
std::string TeiTruthTally::ToJson() const {
  TJsonWriteOptions opt;
  opt.Indent = 1;
  TJsonWriter w(opt);
  w.BeginObject();
  w.Key("schema");
  w.String(kEiTruthSchema);
  w.Key("label");
  w.String(FLabel);
  w.Key("corpus");
  w.String(FCorpus);
  auto num = [&w](const char* AName, int32_t AValue) {
    w.Key(AName);
    w.Integer(AValue);
  };
  num("documents", FDocuments);
  num("header_correct_docs", FHeaderCorrectDocs);
  num("all_correct_docs", FAllCorrectDocs);
  w.Key("lines");
  w.BeginObject();
  num("documents", FLineDocs);
  num("count_ok_docs", FLineCountOkDocs);
  num("complete_docs", FLinesCompleteDocs);
  num("truth", FLinesTruth);
  num("recognized", FLinesRecognized);
  num("amounts_ok", FLineAmountsOk);
  num("quantities_ok", FLineQuantitiesOk);
  w.EndObject();
  w.Key("fields");
  w.BeginObject();
  // Only keys listed in EiTruthFields are written; counters of another key would not survive
  // saving and loading.
  for (TeiFieldKey k : EiTruthFields) {
    w.Key(EiFieldNames[k]);
    w.BeginObject();
    num("correct", FCorrect[k]);
    num("missing", FMissing[k]);
    num("wrong", FWrong[k]);
    w.EndObject();
  }
  w.EndObject();
  w.EndObject();
  return w.TakeText();
}

bool TeiTruthTally::LoadFromJson(std::string_view AJson) {
  // Byte order marks are cut off before parsing, even several in a row. Only the view moves; the
  // caller's text is unchanged.
  static constexpr std::string_view kBom = "\xEF\xBB\xBF";
  while (AJson.substr(0, kBom.size()) == kBom) AJson.remove_prefix(kBom.size());
  TJsonValue root;
  if (!JsonTryParse(AJson, root) || !root.IsObject()) return false;
  const TJsonValue* schema = root.Member("schema");
  if (!schema || !schema->IsString() || schema->AsString() != kEiTruthSchema) return false;
  // Nothing may be changed before this point: the parse and schema checks above have to pass
  // first, so that a rejected text leaves the tally as it was.
  Clear();
  FLabel = ZpJsonStr(root, "label");
  FCorpus = ZpJsonStr(root, "corpus");
  FDocuments = ReadCounter(root, "documents");
  FHeaderCorrectDocs = ReadCounter(root, "header_correct_docs");
  FAllCorrectDocs = ReadCounter(root, "all_correct_docs");
  if (const TJsonValue* lines = root.Member("lines"); lines && lines->IsObject()) {
    FLineDocs = ReadCounter(*lines, "documents");
    FLineCountOkDocs = ReadCounter(*lines, "count_ok_docs");
    FLinesCompleteDocs = ReadCounter(*lines, "complete_docs");
    FLinesTruth = ReadCounter(*lines, "truth");
    FLinesRecognized = ReadCounter(*lines, "recognized");
    FLineAmountsOk = ReadCounter(*lines, "amounts_ok");
    FLineQuantitiesOk = ReadCounter(*lines, "quantities_ok");
  }
  if (const TJsonValue* fields = root.Member("fields"); fields && fields->IsObject()) {
    for (size_t i = 0; i < fields->Count(); ++i) {
      TeiFieldKey key;
      const TJsonValue& f = fields->Item(i);
      // Unknown field names and entries that are no object are skipped without failing the load.
      // This check must come first, as key has no value until the lookup succeeds.
      if (!EiFieldKeyByName(fields->Name(i), key) || !f.IsObject()) continue;
      FCorrect[key] = ReadCounter(f, "correct");
      FMissing[key] = ReadCounter(f, "missing");
      FWrong[key] = ReadCounter(f, "wrong");
    }
  }
  return true;
}

// A separator is taken over only when it is a single byte. A longer one, such as a no-break space
// in UTF-8, does not fit the char field, so the default stays.
TFormatSettings EiUserNumberSettings() {
  TFormatSettings fs;
  const std::string dec = OsDecimalSeparator();
  if (dec.size() == 1) fs.DecimalSeparator = dec[0];
  const std::string thousands = OsThousandsSeparator();
  if (thousands.size() == 1) fs.ThousandSeparator = thousands[0];
  return fs;
}

std::string TeiTruthTally::Report() const { return Report(EiUserNumberSettings()); }

std::string TeiTruthTally::Report(const TFormatSettings& AFormat) const {
  std::string out;
  auto line = [&out](const std::string& s) { out += s + "\n"; };
  auto p = [&AFormat](int32_t a, int32_t b) { return Percent(a, b, AFormat); };
  line(Format("Prüfkorpus: %d Rechnungen mit Sollwerten%s",
              {FDocuments, FLabel.empty() ? std::string() : " (" + FLabel + ")"}));
  line(Format("  %-26s %7s %6s %6s  %s", {"Feld", "richtig", "fehlt", "falsch", "Quote"}));
  for (TeiFieldKey k : EiTruthFields) {
    // Fields without any case get no row.
    if (Cases(k) <= 0) continue;
    line(Format("  %-26s %7d %6d %6d  %s",
                {EiFieldCaptions[k], FCorrect[k], FMissing[k], FWrong[k], p(FCorrect[k], Cases(k))}));
  }
  line(Format("  Kopffelder alle richtig: %d von %d (%s)",
              {FHeaderCorrectDocs, FDocuments, p(FHeaderCorrectDocs, FDocuments)}));
  // Two denominators are at work: count and completeness relate to the documents with reference
  // lines, amounts and quantities to the reference lines themselves.
  line(Format("  Positionen (in %d Rechnungen angegeben): Anzahl gleich %d (%s), Beträge %d von %d (%s), "
              "davon Mengen %d (%s), vollständig %d (%s); erkannt insgesamt %d",
              {FLineDocs, FLineCountOkDocs, p(FLineCountOkDocs, FLineDocs), FLineAmountsOk, FLinesTruth,
               p(FLineAmountsOk, FLinesTruth), FLineQuantitiesOk, p(FLineQuantitiesOk, FLinesTruth),
               FLinesCompleteDocs, p(FLinesCompleteDocs, FLineDocs), FLinesRecognized}));
  line(Format("  Ohne jede Korrektur: %d von %d (%s)", {FAllCorrectDocs, FDocuments, p(FAllCorrectDocs, FDocuments)}));
  return out;
}

// Messages are appended to AMessages without clearing it, and they have no influence on the
// verdict.
bool TeiTruthTally::CompareWith(const TeiTruthTally* ABase, int32_t ATolerance,
                                std::vector<std::string>* AMessages) const {
  if (!ABase) return true;
  const TeiTruthTally& base = *ABase;
  // An equal number of documents is required; the corpus names can only contradict when both are
  // set, so a run without a name still counts as the same corpus.
  const bool sameCorpus = base.FDocuments == FDocuments &&
                          (base.FCorpus.empty() || FCorpus.empty() || base.FCorpus == FCorpus);
  const TFormatSettings fs = EiUserNumberSettings();
  if (AMessages) {
    if (sameCorpus)
      AMessages->push_back(Format("Regressionstor: gleicher Prüfkorpus (%d Rechnungen), Vergleich der Fälle, Toleranz %d",
                                  {FDocuments, ATolerance}));
    else
      AMessages->push_back(Format("Regressionstor: Prüfkorpus verschieden (%d → %d Rechnungen), Vergleich der Quoten",
                                  {base.FDocuments, FDocuments}));
  }
  // One row of the comparison: the hits and cases of the base run and of this run.
  struct TMeasure {
    std::string Caption;
    int32_t BaseHits, BaseCases, Hits, Cases;
  };
  std::vector<TMeasure> measures;
  for (TeiFieldKey k : EiTruthFields)
    measures.push_back({EiFieldCaptions[k], base.FCorrect[k], base.Cases(k), FCorrect[k], Cases(k)});
  measures.push_back({"Kopffelder alle richtig", base.FHeaderCorrectDocs, base.FDocuments, FHeaderCorrectDocs, FDocuments});
  measures.push_back({"Positionen: Anzahl gleich", base.FLineCountOkDocs, base.FLineDocs, FLineCountOkDocs, FLineDocs});
  measures.push_back({"Positionen: Beträge", base.FLineAmountsOk, base.FLinesTruth, FLineAmountsOk, FLinesTruth});
  measures.push_back({"Positionen: Mengen", base.FLineQuantitiesOk, base.FLinesTruth, FLineQuantitiesOk, FLinesTruth});
  measures.push_back(
      {"Positionen: vollständig", base.FLinesCompleteDocs, base.FLineDocs, FLinesCompleteDocs, FLineDocs});
  measures.push_back({"Ohne jede Korrektur", base.FAllCorrectDocs, base.FDocuments, FAllCorrectDocs, FDocuments});

  bool regressed = false;
  for (const TMeasure& m : measures) {
    // Nothing was measured in either run, so there is nothing to compare.
    if (m.BaseCases < 1 && m.Cases < 1) continue;
    if (sameCorpus) {
      // On the same corpus the hits are compared directly. With 50 in the base and a tolerance of
      // 2, 48 passes and 47 is a regression.
      const bool bad = m.Hits < m.BaseHits - ATolerance;
      // The loop goes on after a regression so that the messages cover every measure.
      regressed = regressed || bad;
      if (AMessages)
        AMessages->push_back(Format("  %-26s %5d → %5d%s",
                                    {m.Caption, m.BaseHits, m.Hits, bad ? "  RÜCKSCHRITT" : ""}));
    } else {
      const double baseRate = m.BaseCases > 0 ? m.BaseHits * 100.0 / m.BaseCases : 0.0;
      const double rate = m.Cases > 0 ? m.Hits * 100.0 / m.Cases : 0.0;
      // The tolerance in cases becomes percentage points of the base: 1 case of 50 gives 2 points,
      // so a base of 80 % allows 78 %. The maximum avoids a division by zero.
      const double tolerance = ATolerance * 100.0 / std::max(m.BaseCases, 1);
      // A measure with cases in only one run cannot regress here. The tiny extra margin keeps
      // floating-point rounding from failing a rate that lies exactly on the limit.
      const bool bad = m.BaseCases > 0 && m.Cases > 0 && rate < baseRate - tolerance - 0.000000001;
      regressed = regressed || bad;
      if (AMessages)
        AMessages->push_back(Format("  %-26s %5.1f %% → %5.1f %%%s",
                                    {m.Caption, baseRate, rate, bad ? "  RÜCKSCHRITT" : ""}, fs));
    }
  }
  if (AMessages)
    AMessages->push_back(regressed ? "Ergebnis: RÜCKSCHRITT \u2013 nicht übernehmen" : "Ergebnis: kein Rückschritt");
  return !regressed;
}
