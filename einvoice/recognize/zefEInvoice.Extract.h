// The invoice draft of capture: header values, lines, VAT lines and allowances with where
// they were found, exact computed totals, the issue list per target, the conversion to the
// invoice model and the draft's JSON form "zefEInvoice-extraction/1".
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "einvoice/model/zefEInvoice.Decimal.h"
#include "einvoice/recognize/zefEInvoice.Layout.h"
#include "platform/rtl/zefRtl.DateUtils.h"

class TeiInvoice;

class TJsonValue;

enum TeiFieldKey : uint8_t {
  fkDocumentType, fkNumber, fkIssueDate, fkCurrency, fkBuyerReference, fkOrderReference,
  fkCustomerNumber, fkDeliveryDate, fkPeriodStart, fkPeriodEnd, fkDueDate, fkPaymentTerms,
  fkPaymentMeans, fkIban, fkBic, fkAccountName, fkSellerName, fkSellerStreet, fkSellerPostCode,
  fkSellerCity, fkSellerCountry, fkSellerVatId, fkSellerTaxNumber, fkSellerEmail, fkSellerPhone,
  fkSellerContact, fkSellerElectronicAddress, fkSellerElectronicScheme, fkBuyerName, fkBuyerStreet,
  fkBuyerPostCode, fkBuyerCity, fkBuyerCountry, fkBuyerVatId, fkBuyerEmail,
  fkBuyerElectronicAddress, fkBuyerElectronicScheme, fkNetTotal, fkAllowanceTotal, fkChargeTotal,
  fkTaxTotal, fkGrossTotal, fkPrepaid, fkRounding, fkPayable
};
inline constexpr int32_t kEiFieldKeyCount = 45;

enum TeiLineKey : uint8_t {
  lkPosition, lkDescription, lkQuantity, lkUnit, lkUnitPrice, lkBaseQuantity, lkDiscount, lkCharge,
  lkVatRate, lkNetAmount
};
inline constexpr int32_t kEiLineKeyCount = 10;

// A set of header keys, one bit per key.
class TeiFieldKeys {
 public:
  constexpr TeiFieldKeys() = default;
  constexpr TeiFieldKeys(std::initializer_list<TeiFieldKey> AKeys) {
    for (TeiFieldKey K : AKeys) FBits |= uint64_t(1) << K;
  }
  constexpr bool Contains(TeiFieldKey K) const { return (FBits >> K) & 1u; }
  constexpr void Include(TeiFieldKey K) { FBits |= uint64_t(1) << K; }

 private:
  uint64_t FBits = 0;
};

extern const std::array<const char*, kEiFieldKeyCount> EiFieldNames;
extern const std::array<const char*, kEiFieldKeyCount> EiFieldCaptions;
extern const std::array<const char*, kEiLineKeyCount> EiLineKeyNames;
extern const std::array<const char*, kEiLineKeyCount> EiLineCaptions;

enum TeiFieldState : uint8_t { fsUnset = 0, fsRecognized = 1, fsManual = 2 };
enum TeiTextSource : uint8_t { tsNone = 0, tsPdfText = 1, tsOcr = 2 };
enum TeiTarget : uint8_t { etXRechnungUbl, etXRechnungCii, etZugferd };

struct TeiFieldSource {
  int32_t Page = -1;
  TeiRect R;
  bool HasValue() const { return Page >= 0 && !R.IsEmpty(); }
  bool operator==(const TeiFieldSource& B) const {
    return Page == B.Page && R.Left == B.R.Left && R.Bottom == B.R.Bottom && R.Right == B.R.Right &&
           R.Top == B.R.Top;
  }
};

struct TeiField {
  std::string Value;
  TeiFieldState State = fsUnset;
  TeiFieldSource Source;
  std::string SourceText;
  std::string Rule;
  int32_t Confidence = 0;

  bool IsSet() const { return State != fsUnset; }
  TeiDecimal Decimal() const;
  TDate DateValue() const;
  static TeiField Unset() { return {}; }
  static TeiField Manual(std::string AValue);
  static TeiField Recognized(std::string AValue, TeiFieldSource ASource, std::string ASourceText,
                             std::string ARule, int32_t AConfidence);
  bool operator==(const TeiField&) const = default;
};

bool EiFieldKeyByName(std::string_view AName, TeiFieldKey& AKey);
TeiFieldSource EiNoSource();
TeiFieldSource EiSourceOf(int32_t APage, const TeiRect& AR);
// "Z" for a zero rate, "S" for another rate, empty for the empty decimal.
std::string EiRateCategory(const TeiDecimal& ARate);
// Display text of an amount: "1.234.567,89", "-0,50"; empty for the empty decimal.
std::string EiAmountText(const TeiDecimal& AValue);

class TeiExtractedLine {
 public:
  std::array<TeiField, kEiLineKeyCount> Fields;
  TeiFieldSource Source;
  bool Uncertain = false;
  std::string Note;

  void Assign(const TeiExtractedLine& ASource) { *this = ASource; }
  const std::string& Description() const { return Fields[lkDescription].Value; }
  // Quantity × price (per base quantity), minus the discount, plus the charge.
  TeiDecimal ComputedNet() const;
  TeiDecimal VatRate() const { return Fields[lkVatRate].Decimal(); }
};

struct TeiExtractedTax {
  TeiField Rate, Taxable, Tax;
  std::string Category, ExemptionReason;
  bool operator==(const TeiExtractedTax&) const = default;
};

struct TeiExtractedAllowance {
  bool IsCharge = false;
  TeiField Amount;
  std::string Reason;
  TeiField VatRate;
  bool operator==(const TeiExtractedAllowance&) const = default;
};

enum TeiIssueSeverity : uint8_t { isError, isWarning, isInfo };

struct TeiIssue {
  TeiIssueSeverity Severity = isError;
  std::string Code;
  std::string Detail;
  std::vector<std::string> Args;
  std::string Text;
  TeiFieldKey Field = fkDocumentType;
  bool HasField = false;
  int32_t Line = -1;
};

class TeiExtractedInvoice {
 public:
  TeiExtractedInvoice();
  ~TeiExtractedInvoice();
  TeiExtractedInvoice(const TeiExtractedInvoice&) = delete;
  TeiExtractedInvoice& operator=(const TeiExtractedInvoice&) = delete;

  const std::vector<std::unique_ptr<TeiExtractedLine>>& Lines() const { return FLines; }
  std::vector<TeiExtractedTax>& Taxes() { return FTaxes; }
  const std::vector<TeiExtractedTax>& Taxes() const { return FTaxes; }
  std::vector<TeiExtractedAllowance>& Allowances() { return FAllowances; }
  const std::vector<TeiExtractedAllowance>& Allowances() const { return FAllowances; }

  std::array<TeiField, kEiFieldKeyCount> Fields;
  std::string SourceFile;
  int32_t PageCount = 0;
  TeiTextSource TextSource = tsNone;
  bool NeedsOcr = false;
  std::string Language;
  bool DecimalComma = true;
  std::string TemplateId, TemplateName;
  std::string VatCategory;
  std::string VatExemptionReason;
  bool Confirmed = false;
  TDateTime Modified = 0;  // local time

  void Assign(const TeiExtractedInvoice& ASource);
  // The draft owns the new line.
  TeiExtractedLine* AddLine();
  void ClearLines() { FLines.clear(); }
  std::string Get(TeiFieldKey AKey) const;
  void SetManual(TeiFieldKey AKey, const std::string& AValue);
  void SetRecognized(TeiFieldKey AKey, std::string AValue, TeiFieldSource ASource, std::string ASourceText,
                     std::string ARule, int32_t AConfidence);

  // Exact totals, computed afresh on every call; EeiDecimalError on overflow.
  TeiDecimal ComputedLineTotal() const;
  TeiDecimal ComputedAllowanceTotal() const;
  TeiDecimal ComputedChargeTotal() const;
  TeiDecimal ComputedNetTotal() const;
  TeiDecimal ComputedTaxTotal() const;
  TeiDecimal ComputedGrossTotal() const;
  TeiDecimal ComputedPayable() const;

  std::vector<TeiIssue> Issues(TeiTarget ATarget) const;
  bool HasErrors(TeiTarget ATarget) const;
  bool TypeSupported() const;

  // A new invoice owned by the caller; on any error nothing is returned.
  std::unique_ptr<TeiInvoice> ToInvoice(TeiTarget ATarget) const;

  TJsonValue ToJson() const;
  void FromJson(const TJsonValue& AJson);
  std::string SaveToString() const;
  // "Kein gültiger Rechnungsentwurf (JSON)." / "Unbekanntes Entwurfsformat: …" leave the
  // draft as it was.
  void LoadFromString(std::string_view AText);

 private:
  TeiDecimal AllowanceSum(bool ACharges) const;
  std::vector<std::unique_ptr<TeiExtractedLine>> FLines;
  std::vector<TeiExtractedTax> FTaxes;
  std::vector<TeiExtractedAllowance> FAllowances;
};

// Local wall time as ISO 8601 with milliseconds and the zone offset at that moment ("Z" at
// zero), and back to local time; false for empty or invalid text.
std::string EiLocalIsoText(TDateTime ALocal);
bool EiLocalFromIso(const std::string& AText, TDateTime& ALocal);

inline constexpr const char* kEiExtractionSchema = "zefEInvoice-extraction/1";
