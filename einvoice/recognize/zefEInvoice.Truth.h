// Reference values of invoice header fields and their comparison, and the tally of recognition
// results against known answers ("zefEInvoice-truth/1") with its regression gate.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "einvoice/model/zefEInvoice.Decimal.h"
#include "einvoice/recognize/zefEInvoice.Extract.h"
#include "platform/rtl/zefRtl.DateUtils.h"
#include "platform/rtl/zefRtl.SysUtils.h"

class TeiInvoice;

// The header fields that have a reference value, in report order.
inline constexpr std::array<TeiFieldKey, 13> EiTruthFields = {
    fkDocumentType, fkNumber, fkIssueDate, fkDueDate, fkCurrency, fkSellerName, fkBuyerName,
    fkSellerVatId, fkIban, fkNetTotal, fkTaxTotal, fkGrossTotal, fkPayable};

// The reference text of a field of the invoice; empty for a null invoice, an absent value and
// every key without a reference value.
std::string EiInvoiceFieldText(const TeiInvoice* AInvoice, TeiFieldKey AKey);
// Whether the candidate A denotes the value of the reference text B; false when either is empty.
bool EiSameFieldValue(TeiFieldKey AKey, std::string_view A, std::string_view B);
// "1234.50", "-3.00" (rounded half away from zero); empty for the empty decimal.
std::string EiAmountCompareText(const TeiDecimal& AValue);
// "yyyy-mm-dd" for a date above 0, else empty.
std::string EiIsoDateText(TDate ADate);
// The normalised text with only the characters 0-9 and a-z left.
std::string EiNameKey(std::string_view AText);

enum TeiTruthOutcome : uint8_t { toNotGiven, toCorrect, toMissing, toWrong };

// The result of one corpus document.
struct TeiTruthScore {
  std::array<TeiTruthOutcome, kEiFieldKeyCount> Outcome{};
  std::array<int32_t, kEiFieldKeyCount> Confidence{};
  int32_t LinesTruth = 0;
  int32_t LinesRecognized = 0;
  int32_t LineAmountsOk = 0;
  int32_t LineQuantitiesOk = 0;

  bool LinesGiven() const { return LinesTruth > 0; }
  bool LineCountOk() const { return LinesGiven() && LinesTruth == LinesRecognized; }
  bool LinesComplete() const {
    return LineCountOk() && LineAmountsOk == LinesTruth && LineQuantitiesOk == LinesTruth;
  }
  bool HeaderCorrect() const;
  bool AllCorrect() const { return HeaderCorrect() && (!LinesGiven() || LinesComplete()); }
};

inline constexpr const char* kEiTruthSchema = "zefEInvoice-truth/1";

class TeiTruthTally {
 public:
  // Every counter to 0; Corpus and LabelText stay.
  void Clear();
  void Add(const TeiTruthScore& AScore);
  int32_t Cases(TeiFieldKey AKey) const { return FCorrect[AKey] + FMissing[AKey] + FWrong[AKey]; }
  // Percent correct of the cases, 0 without cases.
  double Rate(TeiFieldKey AKey) const;

  int32_t GetCorrect(TeiFieldKey AKey) const { return FCorrect[AKey]; }
  int32_t GetMissing(TeiFieldKey AKey) const { return FMissing[AKey]; }
  int32_t GetWrong(TeiFieldKey AKey) const { return FWrong[AKey]; }
  int32_t Correct(TeiFieldKey AKey) const { return FCorrect[AKey]; }
  int32_t Missing(TeiFieldKey AKey) const { return FMissing[AKey]; }
  int32_t Wrong(TeiFieldKey AKey) const { return FWrong[AKey]; }
  int32_t Documents() const { return FDocuments; }
  int32_t HeaderCorrectDocs() const { return FHeaderCorrectDocs; }
  int32_t AllCorrectDocs() const { return FAllCorrectDocs; }
  int32_t LineDocs() const { return FLineDocs; }
  int32_t LineCountOkDocs() const { return FLineCountOkDocs; }
  int32_t LinesCompleteDocs() const { return FLinesCompleteDocs; }
  int32_t LinesTruth() const { return FLinesTruth; }
  int32_t LinesRecognized() const { return FLinesRecognized; }
  int32_t LineAmountsOk() const { return FLineAmountsOk; }
  int32_t LineQuantitiesOk() const { return FLineQuantitiesOk; }
  const std::string& Corpus() const { return FCorpus; }
  void SetCorpus(const std::string& AValue) { FCorpus = AValue; }
  const std::string& LabelText() const { return FLabel; }
  void SetLabelText(const std::string& AValue) { FLabel = AValue; }

  // JSON with one space of indentation per level and a fixed member order.
  std::string ToJson() const;
  // False for text that is no JSON object of the schema "zefEInvoice-truth/1"; the tally then
  // stays as it was. Never raises.
  bool LoadFromJson(std::string_view AJson);
  // The German text report; percentages with the decimal separator of the user's number
  // settings, or of AFormat.
  std::string Report() const;
  std::string Report(const TFormatSettings& AFormat) const;
  // The regression gate against an earlier run: true when nothing regressed. AMessages may be
  // null; ABase null is no regression.
  bool CompareWith(const TeiTruthTally* ABase, int32_t ATolerance, std::vector<std::string>* AMessages) const;

 private:
  std::array<int32_t, kEiFieldKeyCount> FCorrect{}, FMissing{}, FWrong{};
  int32_t FDocuments = 0;
  int32_t FHeaderCorrectDocs = 0;
  int32_t FAllCorrectDocs = 0;
  int32_t FLineDocs = 0;
  int32_t FLineCountOkDocs = 0;
  int32_t FLinesCompleteDocs = 0;
  int32_t FLinesTruth = 0;
  int32_t FLinesRecognized = 0;
  int32_t FLineAmountsOk = 0;
  int32_t FLineQuantitiesOk = 0;
  std::string FCorpus;
  std::string FLabel;
};

// The number settings of the user's LC_NUMERIC locale (decimal separator only).
TFormatSettings EiUserNumberSettings();
