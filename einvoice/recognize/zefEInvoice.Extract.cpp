/*
 * Keeps the editable draft of an invoice as text fields with state, confidence and place on the
 * page, and turns it into totals, a list of issues, a TeiInvoice or JSON. Values stay text and are
 * parsed on use; an empty TeiDecimal or the date 0 stands for both missing and unreadable.
 * Recogniser or user fill the fields, the Computed methods rebuild the totals from lines and
 * allowances, and Issues compares these with the totals that were read. ToInvoice copies the same
 * values into the model and calculates last. ToJson and FromJson must agree on names, enum numbers
 * and box order, because saved drafts depend on them.
 */
#include "einvoice/recognize/zefEInvoice.Extract.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <tuple>

#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/model/zefEInvoice.Util.h"
#include "platform/rtl/zefRtl.Json.h"
#include "platform/rtl/zefRtl.SysUtils.h"

// Indexed by TeiFieldKey, so the order must follow the enum. The names are also the member names
// in saved drafts: after a rename, FromJson no longer finds the old member and leaves the field
// unset without an error.
const std::array<const char*, kEiFieldKeyCount> EiFieldNames = {
    "documentType", "number", "issueDate", "currency", "buyerReference", "orderReference",
    "customerNumber", "deliveryDate", "periodStart", "periodEnd", "dueDate", "paymentTerms",
    "paymentMeans", "iban", "bic", "accountName", "sellerName", "sellerStreet", "sellerPostCode",
    "sellerCity", "sellerCountry", "sellerVatId", "sellerTaxNumber", "sellerEmail", "sellerPhone",
    "sellerContact", "sellerElectronicAddress", "sellerElectronicScheme", "buyerName", "buyerStreet",
    "buyerPostCode", "buyerCity", "buyerCountry", "buyerVatId", "buyerEmail", "buyerElectronicAddress",
    "buyerElectronicScheme", "netTotal", "allowanceTotal", "chargeTotal", "taxTotal", "grossTotal",
    "prepaid", "rounding", "payable"};

// Same order as TeiFieldKey. Issues puts these captions in front of its messages about a single
// field.
const std::array<const char*, kEiFieldKeyCount> EiFieldCaptions = {
    "Dokumentart", "Rechnungsnummer", "Rechnungsdatum", "Währung", "Käuferreferenz / Leitweg-ID",
    "Bestellnummer", "Kundennummer", "Liefer-/Leistungsdatum", "Leistungszeitraum von",
    "Leistungszeitraum bis", "Fällig am", "Zahlungsbedingungen", "Zahlungsart (Code)", "IBAN", "BIC",
    "Kontoinhaber", "Verkäufer: Name", "Verkäufer: Straße", "Verkäufer: PLZ", "Verkäufer: Ort",
    "Verkäufer: Land", "Verkäufer: USt-IdNr.", "Verkäufer: Steuernummer", "Verkäufer: E-Mail",
    "Verkäufer: Telefon", "Verkäufer: Ansprechpartner", "Verkäufer: elektronische Adresse",
    "Verkäufer: Adress-Schema", "Käufer: Name", "Käufer: Straße", "Käufer: PLZ", "Käufer: Ort",
    "Käufer: Land", "Käufer: USt-IdNr.", "Käufer: E-Mail", "Käufer: elektronische Adresse",
    "Käufer: Adress-Schema", "Nettobetrag", "Summe Abschläge", "Summe Zuschläge", "Umsatzsteuer",
    "Bruttobetrag", "Anzahlung", "Rundung", "Zahlbetrag"};

// Indexed by the line keys. In JSON these names share one object with "source", "uncertain" and
// "note", so a new key must not take one of those three names.
const std::array<const char*, kEiLineKeyCount> EiLineKeyNames = {
    "position", "description", "quantity", "unit", "unitPrice", "baseQuantity", "discount", "charge",
    "vatRate", "netAmount"};

const std::array<const char*, kEiLineKeyCount> EiLineCaptions = {
    "Pos.", "Bezeichnung", "Menge", "Einheit", "Einzelpreis", "Preisbasis", "Abschlag", "Zuschlag",
    "USt-%", "Netto"};

namespace {

TeiDecimal Round2(const TeiDecimal& V) { return V.Round(2); }

// 24 characters hold the sign and 19 digits of the longest int64_t, so to_chars cannot run out of
// room. It writes no terminator, hence the end is taken from r.ptr.
std::string IntText(int64_t AValue) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, AValue);
  return std::string(buf, r.ptr);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Fields

TeiDecimal TeiField::Decimal() const { return IsSet() ? EiDecimalOf(Value) : TeiDecimal::Empty(); }

// 0 means no date, whether the field is unset or its text cannot be parsed. Issues separates the
// two by testing for empty text first.
TDate TeiField::DateValue() const { return IsSet() ? EiParseDate(Value) : 0; }

// The result has no source, source text or rule. SetManual does not go through here, because it
// may have to keep the place of the value it replaces.
TeiField TeiField::Manual(std::string AValue) {
  TeiField F;
  F.Value = std::move(AValue);
  F.State = fsManual;
  F.Confidence = 100;
  return F;
}

// The confidence is held within 0 to 100, so a rule that adds up to 120 is stored as 100. Issues
// warns about recognised fields of 59 or less.
TeiField TeiField::Recognized(std::string AValue, TeiFieldSource ASource, std::string ASourceText,
                              std::string ARule, int32_t AConfidence) {
  TeiField F;
  F.Value = std::move(AValue);
  F.State = fsRecognized;
  F.Source = ASource;
  F.SourceText = std::move(ASourceText);
  F.Rule = std::move(ARule);
  F.Confidence = std::clamp(AConfidence, 0, 100);
  return F;
}

// The comparison is exact and case-sensitive. AKey is left untouched when the name is unknown, so
// callers must look at the result first.
bool EiFieldKeyByName(std::string_view AName, TeiFieldKey& AKey) {
  for (int32_t k = 0; k < kEiFieldKeyCount; ++k)
    if (AName == EiFieldNames[k]) {
      AKey = static_cast<TeiFieldKey>(k);
      return true;
    }
  return false;
}

TeiFieldSource EiNoSource() { return TeiFieldSource{}; }

TeiFieldSource EiSourceOf(int32_t APage, const TeiRect& AR) { return TeiFieldSource{APage, AR}; }

// Derives a category from the rate alone: 19 gives "S", 0 gives "Z", no rate gives an empty text.
// An exemption cannot be seen from a rate; ApplyDraftCategory adds it afterwards.
std::string EiRateCategory(const TeiDecimal& ARate) {
  if (ARate.IsEmpty()) return {};
  return ARate.IsZero() ? "Z" : "S";
}

// Writes the German form used in the messages: -1234567.5 becomes "-1.234.567,50". An empty amount
// gives an empty text, not "0,00".
std::string EiAmountText(const TeiDecimal& AValue) {
  if (AValue.IsEmpty()) return {};
  std::string s = AValue.Round(2).ToString(2);
  const bool negative = !s.empty() && s[0] == '-';
  // The sign must go before grouping, since it would be counted as a digit: "-123" would come out
  // as "-.123".
  if (negative) s.erase(0, 1);
  const size_t point = s.find('.');
  std::string integer = point == std::string::npos ? s : s.substr(0, point);
  std::string fraction = point == std::string::npos ? "00" : s.substr(point + 1);
  std::string grouped;
  grouped.reserve(integer.size() + integer.size() / 3);
  for (size_t i = 0; i < integer.size(); ++i) {
    // A dot goes in where the number of digits left is a multiple of three. In "1234567" that is
    // at i = 1 with six left and at i = 4 with three left; i > 0 prevents a leading dot in
    // "123456".
    if (i > 0 && (integer.size() - i) % 3 == 0) grouped += '.';
    grouped += integer[i];
  }
  return (negative ? "-" : "") + grouped + "," + fraction;
}

// ---------------------------------------------------------------------------------------------
// Lines and the draft

TeiDecimal TeiExtractedLine::ComputedNet() const {
  // Quantity times price, divided by the base quantity, less discount, plus charge. 10 pieces at
  // 25.00 per 100 with a discount of 0.50 give 2.50 - 0.50 = 2.00. Without a quantity or a price
  // the result is empty, which callers treat as "cannot be checked".
  const TeiDecimal Q = Fields[lkQuantity].Decimal();
  const TeiDecimal P = Fields[lkUnitPrice].Decimal();
  if (Q.IsEmpty() || P.IsEmpty()) return TeiDecimal::Empty();
  const TeiDecimal B = Fields[lkBaseQuantity].Decimal();
  // A missing or zero base quantity means that the price is for one unit; the test also keeps zero
  // out of the division.
  TeiDecimal N = (B.IsEmpty() || B.IsZero()) ? Round2(Q * P) : (Q * P).Divide(B, 2);
  const TeiDecimal D = Fields[lkDiscount].Decimal();
  // Discounts are printed as "5.00" or "-5.00"; both lower the amount.
  if (D.HasValue()) N = N - D.Abs();
  const TeiDecimal C = Fields[lkCharge].Decimal();
  if (C.HasValue()) N = N + C;
  return Round2(N);
}

TeiExtractedInvoice::TeiExtractedInvoice() : Modified(NowLocal()) {}

TeiExtractedInvoice::~TeiExtractedInvoice() = default;

// Makes a deep copy: the lines are owned one by one, so new ones are created and filled. Line
// pointers taken from this draft before the call are invalid afterwards. Modified is copied too,
// so a copy does not look newly edited.
void TeiExtractedInvoice::Assign(const TeiExtractedInvoice& ASource) {
  // Without this test, assigning a draft to itself would clear FLines before they are copied.
  if (&ASource == this) return;
  Fields = ASource.Fields;
  SourceFile = ASource.SourceFile;
  PageCount = ASource.PageCount;
  TextSource = ASource.TextSource;
  NeedsOcr = ASource.NeedsOcr;
  Language = ASource.Language;
  DecimalComma = ASource.DecimalComma;
  TemplateId = ASource.TemplateId;
  TemplateName = ASource.TemplateName;
  VatCategory = ASource.VatCategory;
  VatExemptionReason = ASource.VatExemptionReason;
  Confirmed = ASource.Confirmed;
  Modified = ASource.Modified;
  FLines.clear();
  for (const auto& L : ASource.FLines) AddLine()->Assign(*L);
  FTaxes = ASource.FTaxes;
  FAllowances = ASource.FAllowances;
}

// The draft owns the line. The pointer stays valid while more lines are added, because the vector
// moves the unique_ptrs and not the lines; it ends when Assign or FromJson clears the list.
TeiExtractedLine* TeiExtractedInvoice::AddLine() {
  FLines.push_back(std::make_unique<TeiExtractedLine>());
  return FLines.back().get();
}

// An unset field and a field set to an empty text both give "", so callers that need the
// difference must look at IsSet.
std::string TeiExtractedInvoice::Get(TeiFieldKey AKey) const {
  const TeiField& F = Fields[AKey];
  return F.IsSet() ? F.Value : std::string();
}

void TeiExtractedInvoice::SetManual(TeiFieldKey AKey, const std::string& AValue) {
  TeiField& F = Fields[AKey];
  // Entering the same manual value again leaves Modified alone. A recognised value entered
  // unchanged does pass, and so becomes manual with full confidence.
  if (F.State == fsManual && F.Value == AValue) return;
  // Trimmed for the search only; the value itself is stored as it was entered.
  const std::string trimmed = Trim(AValue);
  // A correction that still occurs in the text it was read from keeps its place on the page.
  if (F.Source.HasValue() && !trimmed.empty() &&
      LowerCase(F.SourceText).find(LowerCase(trimmed)) == std::string::npos) {
    // With the source text "Rechnung Nr. 4711", the correction "4711" keeps the box, while "4712"
    // loses it because the page does not show that text. Clearing the field keeps the box as well.
    F.Source = EiNoSource();
    F.SourceText.clear();
  }
  F.Value = AValue;
  F.State = fsManual;
  F.Confidence = 100;
  F.Rule = "manual";
  Modified = NowLocal();
}

// Replaces the whole field, even one set by hand, and does not touch Modified. A caller that wants
// to protect manual values has to check the state first.
void TeiExtractedInvoice::SetRecognized(TeiFieldKey AKey, std::string AValue, TeiFieldSource ASource,
                                        std::string ASourceText, std::string ARule, int32_t AConfidence) {
  Fields[AKey] = TeiField::Recognized(std::move(AValue), ASource, std::move(ASourceText), std::move(ARule),
                                      AConfidence);
}

// ---------------------------------------------------------------------------------------------
// Totals

namespace {

// The net amount read from the page wins over quantity times price. ToInvoice makes the same
// choice for its lines, so both add up the same amounts. The result is empty when neither is
// available.
TeiDecimal LineAmount(const TeiExtractedLine& L) {
  const TeiDecimal net = L.Fields[lkNetAmount].Decimal();
  return net.HasValue() ? net : L.ComputedNet();
}

}  // namespace

// Lines without an amount are passed over instead of making the sum empty. A draft with no lines
// therefore gives 0.
TeiDecimal TeiExtractedInvoice::ComputedLineTotal() const {
  TeiDecimal sum = TeiDecimal::Zero();
  for (const auto& L : FLines) {
    const TeiDecimal a = LineAmount(*L);
    if (a.HasValue()) sum = sum + a;
  }
  return Round2(sum);
}

// One pass serves both kinds. The direction comes from IsCharge alone, so an allowance entered as
// "-10.00" counts the same as "10.00".
TeiDecimal TeiExtractedInvoice::AllowanceSum(bool ACharges) const {
  TeiDecimal sum = TeiDecimal::Zero();
  for (const auto& A : FAllowances) {
    if (A.IsCharge != ACharges) continue;
    const TeiDecimal a = A.Amount.Decimal();
    if (a.HasValue()) sum = sum + a.Abs();
  }
  return Round2(sum);
}

TeiDecimal TeiExtractedInvoice::ComputedAllowanceTotal() const { return AllowanceSum(false); }

TeiDecimal TeiExtractedInvoice::ComputedChargeTotal() const { return AllowanceSum(true); }

// The computed parts are used, not the totals read from the page: lines of 100.00, an allowance of
// 10.00 and a charge of 5.00 give 95.00.
TeiDecimal TeiExtractedInvoice::ComputedNetTotal() const {
  return Round2(ComputedLineTotal() - ComputedAllowanceTotal() + ComputedChargeTotal());
}

TeiDecimal TeiExtractedInvoice::ComputedTaxTotal() const {
  // Tax per rate on the summed base, so three lines of 0.03 at 19 % give 0.02, not 0.03.
  struct TGroup {
    TeiDecimal Base, Rate;
  };
  std::map<std::string, TGroup> groups;
  auto add = [&groups](const TeiDecimal& AAmount, const TeiDecimal& ARate) {
    // An amount without a rate enters no group and so adds no tax. The net total still contains
    // it.
    if (AAmount.IsEmpty() || ARate.IsEmpty()) return;
    auto [it, fresh] = groups.try_emplace(ARate.ToString(), TGroup{AAmount, ARate});
    // try_emplace has already stored the first amount as the base of a fresh group; adding it
    // without this test would count it twice.
    if (!fresh) it->second.Base = it->second.Base + AAmount;
  };
  for (const auto& L : FLines) add(LineAmount(*L), L->VatRate());
  for (const auto& A : FAllowances) {
    const TeiDecimal a = A.Amount.Decimal();
    // An allowance lowers the base of its rate and a charge raises it: a line of 100.00 and an
    // allowance of 10.00, both at 19 %, are taxed on 90.00, which gives 17.10. An empty amount is
    // passed on as it is, for add to drop.
    add(a.IsEmpty() ? a : (A.IsCharge ? a.Abs() : a.Abs().Negate()), A.VatRate.Decimal());
  }
  TeiDecimal sum = TeiDecimal::Zero();
  const TeiDecimal hundred = TeiDecimal(100);
  // The tax is rounded for each rate before it is summed, so the total equals the sum of the
  // amounts per rate to the cent.
  for (const auto& [key, g] : groups) sum = sum + (Round2(g.Base) * g.Rate).Divide(hundred, 2);
  return Round2(sum);
}

TeiDecimal TeiExtractedInvoice::ComputedGrossTotal() const {
  return Round2(ComputedNetTotal() + ComputedTaxTotal());
}

// Prepaid is subtracted and rounding is added with its own sign: 119.00 gross, 50.00 prepaid and a
// rounding of -0.02 give 68.98. Either one may be missing.
TeiDecimal TeiExtractedInvoice::ComputedPayable() const {
  TeiDecimal p = ComputedGrossTotal();
  const TeiDecimal prepaid = Fields[fkPrepaid].Decimal();
  if (prepaid.HasValue()) p = p - prepaid;
  const TeiDecimal rounding = Fields[fkRounding].Decimal();
  if (rounding.HasValue()) p = p + rounding;
  return Round2(p);
}

// ---------------------------------------------------------------------------------------------
// Issues

namespace {

// Absent, these are errors for every target. Document type, tax numbers and addresses are not in
// the set because Issues checks them with conditions or texts of their own.
constexpr TeiFieldKeys kRequiredKeys{fkNumber,        fkIssueDate, fkCurrency,     fkSellerName,
                                     fkSellerCountry, fkBuyerName, fkBuyerCountry, fkNetTotal,
                                     fkGrossTotal,    fkPayable};
// Text in one of these fields must parse as an amount; otherwise Issues reports a format error in
// place of a missing value.
constexpr TeiFieldKeys kAmountKeys{fkNetTotal, fkAllowanceTotal, fkChargeTotal, fkTaxTotal,
                                   fkGrossTotal, fkPrepaid,      fkRounding,    fkPayable};
constexpr TeiFieldKeys kDateKeys{fkIssueDate, fkDeliveryDate, fkPeriodStart, fkPeriodEnd, fkDueDate};

// Collects issues in the order they are found. Text holds the finished message, and Args repeats
// the variable parts of it where a caller passes them.
class TIssueList {
 public:
  std::vector<TeiIssue> Items;

  void Add(TeiIssueSeverity ASeverity, const char* ACode, const char* ADetail, std::string AText,
           std::vector<std::string> AArgs = {}) {
    TeiIssue I;
    I.Severity = ASeverity;
    I.Code = ACode;
    I.Detail = ADetail;
    I.Args = std::move(AArgs);
    I.Text = std::move(AText);
    Items.push_back(std::move(I));
  }
  void AddField(TeiIssueSeverity ASeverity, const char* ACode, const char* ADetail, TeiFieldKey AKey,
                std::string AText, std::vector<std::string> AArgs = {}) {
    Add(ASeverity, ACode, ADetail, std::move(AText), std::move(AArgs));
    // Add must have run before this, since back() is the issue just appended. HasField tells
    // readers that Field was set on purpose.
    Items.back().Field = AKey;
    Items.back().HasField = true;
  }
  void AddLine(TeiIssueSeverity ASeverity, const char* ACode, const char* ADetail, int32_t ALine,
               std::string AText, std::vector<std::string> AArgs = {}) {
    Add(ASeverity, ACode, ADetail, std::move(AText), std::move(AArgs));
    // The index counts from 0, while the message texts count positions from 1.
    Items.back().Line = ALine;
  }
};

}  // namespace

// An empty type is not supported either; Issues asks for that case first, to report it as missing
// and not as unsupported.
bool TeiExtractedInvoice::TypeSupported() const {
  const std::string t = Get(fkDocumentType);
  return t == "380" || t == "381";
}

// Works the list out anew on each call and changes nothing in the draft. The target decides only
// how strict the seller address is and whether the XRechnung checks run.
std::vector<TeiIssue> TeiExtractedInvoice::Issues(TeiTarget ATarget) const {
  TIssueList L;
  const bool xr = ATarget == etXRechnungUbl || ATarget == etXRechnungCii;
  auto empty = [this](TeiFieldKey K) { return Get(K).empty(); };

  // A category such as "E" needs a reason, and blanks do not count as one. "S" and "Z" need none.
  if (!VatCategory.empty() && VatCategory != "Z" && VatCategory != "S" && Trim(VatExemptionReason).empty())
    L.AddField(isError, "missing", "vatExemptionReason", fkTaxTotal,
               "Steuerbefreiung: Befreiungsgrund fehlt (z. B. „Kleinunternehmer gemäß § 19 UStG“).");
  // A hint to the user that goes away once a line has been entered by hand. The error for missing
  // lines further down is reported in addition.
  if (NeedsOcr && FLines.empty())
    L.Add(isWarning, "ocr", "",
          "Das Dokument enthält keine Textebene. Texterkennung (OCR) oder manuelle Erfassung nötig.");
  if (empty(fkDocumentType))
    L.AddField(isError, "missing", "field", fkDocumentType, "Dokumentart fehlt (Rechnung oder Gutschrift).");
  else if (!TypeSupported()) {
    const std::string code = Get(fkDocumentType);
    L.AddField(isError, "unsupported", "", fkDocumentType,
               "Dokumentart " + code +
                   " wird nicht unterstützt (nur Rechnung 380 und Gutschrift 381). Anzahlungs-, Schluss- und "
                   "Korrekturrechnungen bitte manuell behandeln.",
               {code});
  }

  for (int32_t k = 0; k < kEiFieldKeyCount; ++k) {
    const auto key = static_cast<TeiFieldKey>(k);
    const TeiField& F = Fields[key];
    const std::string caption = EiFieldCaptions[key];
    // A required field without a value is reported as missing and not also as uncertain; the two
    // branches exclude each other.
    if (kRequiredKeys.Contains(key) && empty(key))
      L.AddField(isError, "missing", "field", key, caption + " fehlt.");
    else if (F.State == fsRecognized && F.Confidence <= 59) {
      // A confidence of 59 still warns and 60 does not. Fields set by hand do not get here,
      // whatever their confidence.
      const std::string conf = IntText(F.Confidence);
      L.AddField(isWarning, "uncertain", "field", key,
                 caption + ": unsicher erkannt („" + F.SourceText + "“, " + conf + " %).", {F.SourceText, conf});
    }
    // The text is there but does not parse, such as "abc". The test for empty keeps a missing
    // amount from being reported as a wrong one.
    if (kAmountKeys.Contains(key) && !empty(key) && F.Decimal().IsEmpty())
      L.AddField(isError, "format", "amount", key, caption + ": kein gültiger Betrag.");
    if (kDateKeys.Contains(key) && !empty(key) && F.DateValue() == 0)
      L.AddField(isError, "format", "date", key, caption + ": kein gültiges Datum (JJJJ-MM-TT).");
  }

  // One of the two numbers is enough. The issue is attached to the VAT ID although either field
  // would settle it.
  if (empty(fkSellerVatId) && empty(fkSellerTaxNumber))
    L.AddField(isError, "missing", "sellerTaxOrVat", fkSellerVatId,
               "Verkäufer: USt-IdNr. oder Steuernummer fehlt (BR-CO-26).");
  // An error for the XRechnung targets and a warning for the other. The buyer's address below
  // gives a warning in both cases.
  if (empty(fkSellerPostCode) || empty(fkSellerCity))
    L.AddField(xr ? isError : isWarning, "missing", "sellerAddress", fkSellerCity,
               xr ? "Verkäufer: Anschrift unvollständig (PLZ, Ort; BR-DE-3/4)."
                  : "Verkäufer: Anschrift unvollständig (PLZ, Ort).");
  if (empty(fkBuyerPostCode) || empty(fkBuyerCity))
    L.AddField(isWarning, "missing", "buyerAddress", fkBuyerCity, "Käufer: Anschrift unvollständig (PLZ, Ort).");
  if (xr) {
    // A check passes when Key or Alternative has a value. Checks without a real alternative name
    // the same key twice, so the loop needs no special case; the payment check accepts an IBAN or
    // a payment means.
    struct TXrCheck {
      TeiFieldKey Key, Alternative;
      TeiIssueSeverity Severity;
      const char* Detail;
      const char* Text;
    };
    static constexpr TXrCheck kXrChecks[] = {
        {fkBuyerReference, fkBuyerReference, isError, "xrBuyerRef",
         "XRechnung: Käuferreferenz (Leitweg-ID) fehlt (BR-DE-15)."},
        {fkSellerEmail, fkSellerEmail, isError, "xrSellerEmail",
         "XRechnung: E-Mail des Verkäufers fehlt (BR-DE-6 Kontakt)."},
        {fkSellerContact, fkSellerContact, isWarning, "xrSellerContact",
         "XRechnung: Ansprechpartner des Verkäufers fehlt (BR-DE-2)."},
        {fkSellerPhone, fkSellerPhone, isWarning, "xrSellerPhone", "XRechnung: Telefon des Verkäufers fehlt (BR-DE-5)."},
        {fkSellerElectronicAddress, fkSellerElectronicAddress, isWarning, "xrSellerElectronic",
         "XRechnung: elektronische Adresse des Verkäufers fehlt."},
        {fkBuyerElectronicAddress, fkBuyerElectronicAddress, isWarning, "xrBuyerElectronic",
         "XRechnung: elektronische Adresse des Käufers fehlt."},
        {fkIban, fkPaymentMeans, isError, "xrPayment",
         "XRechnung: Zahlungsangaben fehlen (IBAN oder Zahlungsart, BR-DE-1)."},
    };
    for (const TXrCheck& C : kXrChecks)
      if (empty(C.Key) && empty(C.Alternative)) L.AddField(C.Severity, "missing", C.Detail, C.Key, C.Text);
  }
  if (FLines.empty()) L.Add(isError, "missing", "noLines", "Keine Rechnungspositionen.");

  for (size_t i = 0; i < FLines.size(); ++i) {
    const TeiExtractedLine& X = *FLines[i];
    const auto line = static_cast<int32_t>(i);
    const std::string pos = "Position " + IntText(line + 1) + ": ";
    if (X.Uncertain)
      L.AddLine(isWarning, "uncertain", "line", line,
                pos + "Zuordnung unsicher" + (X.Note.empty() ? "" : " – " + X.Note) + ".", {X.Note});
    if (Trim(X.Description()).empty())
      L.AddLine(isError, "missing", "description", line, pos + "Bezeichnung fehlt.");
    if (X.Fields[lkQuantity].Decimal().IsEmpty())
      L.AddLine(isError, "missing", "quantity", line, pos + "Menge fehlt.");
    if (X.Fields[lkUnit].Value.empty())
      L.AddLine(isError, "missing", "unit", line, pos + "Einheit fehlt (z. B. C62 Stück, HUR Stunde).");
    // Kept for two uses: it makes up for a missing unit price, and it is compared with the
    // computed amount below.
    const TeiDecimal net = X.Fields[lkNetAmount].Decimal();
    if (X.Fields[lkUnitPrice].Decimal().IsEmpty() && net.IsEmpty())
      L.AddLine(isError, "missing", "price", line, pos + "Einzelpreis oder Nettobetrag fehlt.");
    // A line may lack a rate when the draft has a category, because ToInvoice then gives the line
    // a rate of 0 and that category.
    if (X.VatRate().IsEmpty() && VatCategory.empty())
      L.AddLine(isError, "missing", "vatRate", line,
                pos + "Steuersatz fehlt (bei Rechnungen ohne Umsatzsteuer: Steuerkategorie wählen).");
    for (int32_t k = 0; k < kEiLineKeyCount; ++k) {
      // These three columns hold free text or a code, so they are not expected to parse as
      // numbers.
      if (k == lkPosition || k == lkDescription || k == lkUnit) continue;
      const TeiField& F = X.Fields[k];
      if (F.IsSet() && !F.Value.empty() && F.Decimal().IsEmpty())
        L.AddLine(isError, "format", "notNumber", line, pos + EiLineCaptions[k] + " ist keine Zahl.",
                  {EiLineKeyNames[k]});
    }
    const TeiDecimal computed = X.ComputedNet();
    // Compared to the cent, without tolerance, and only when both amounts exist: 3 x 9.99 gives
    // 29.97, so a net amount of 29.79 that was read is reported.
    if (computed.HasValue() && net.HasValue() && Round2(net) != computed) {
      const std::string a = EiAmountText(net), b = EiAmountText(computed);
      L.AddLine(isError, "mismatch", "line", line,
                pos + "Netto erkannt " + a + ", berechnet " + b + " (Menge × Preis).", {a, b});
    }
  }

  const std::string vatId = Get(fkSellerVatId);
  // Only the length is tested: "DE1" is too short. An empty ID is left to the check for a missing
  // VAT ID or tax number.
  if (!vatId.empty() && vatId.size() <= 3)
    L.AddField(isError, "format", "vatShort", fkSellerVatId, "Verkäufer: USt-IdNr. ist zu kurz.");

  // Without lines the sums have nothing to add up, and totals read correctly would be reported as
  // mismatches on top of the missing lines.
  if (!FLines.empty()) {
    struct TTotal {
      TeiFieldKey Key;
      const char* Label;
      TeiDecimal (TeiExtractedInvoice::*Computed)() const;
    };
    // Pairs each total that was read with the method that computes it. A further total needs just
    // a row here, as long as its method is const and takes no arguments.
    static constexpr TTotal kTotals[] = {
        {fkNetTotal, "Nettobetrag", &TeiExtractedInvoice::ComputedNetTotal},
        {fkTaxTotal, "Umsatzsteuer", &TeiExtractedInvoice::ComputedTaxTotal},
        {fkGrossTotal, "Bruttobetrag", &TeiExtractedInvoice::ComputedGrossTotal},
        {fkPayable, "Zahlbetrag", &TeiExtractedInvoice::ComputedPayable},
    };
    for (const TTotal& T : kTotals) {
      const TeiDecimal seen = Fields[T.Key].Decimal();
      // A total that is missing or unreadable gives no mismatch.
      if (seen.IsEmpty()) continue;
      const TeiDecimal computed = (this->*T.Computed)();
      if (computed.IsEmpty() || Round2(seen) == Round2(computed)) continue;
      const std::string a = EiAmountText(seen), b = EiAmountText(computed);
      L.AddField(isError, "mismatch", "total", T.Key,
                 std::string(T.Label) + ": erkannt " + a + ", berechnet " + b + ".", {a, b});
    }
  }
  // The move is needed: Items is a member of a local object, and a plain return would copy the
  // vector.
  return std::move(L.Items);
}

// Runs the complete check on every call. Warnings do not count.
bool TeiExtractedInvoice::HasErrors(TeiTarget ATarget) const {
  const auto list = Issues(ATarget);
  return std::any_of(list.begin(), list.end(), [](const TeiIssue& I) { return I.Severity == isError; });
}

// ---------------------------------------------------------------------------------------------
// Conversion

namespace {

// The key set of one party, so FillParty can serve seller and buyer alike. ToInvoice fills it by
// position, so the order of the members matters.
struct TPartyKeys {
  TeiFieldKey Name, Street, PostCode, City, Country, VatId, Email, Electronic, Scheme;
};

// Address and Contact of the party must already exist. Missing values are written as empty texts,
// over anything the party held before.
void FillParty(const TeiExtractedInvoice& D, const TPartyKeys& K, TeiParty& P) {
  P.Name = D.Get(K.Name);
  P.Address->Line1 = D.Get(K.Street);
  P.Address->PostCode = D.Get(K.PostCode);
  P.Address->City = D.Get(K.City);
  P.Address->CountryCode = UpperCase(D.Get(K.Country));
  P.VatId = D.Get(K.VatId);
  P.Contact->Email = D.Get(K.Email);
  const std::string E = D.Get(K.Electronic);
  // ElectronicAddress is left as it was when the draft has no such address.
  if (E.empty()) return;
  // A scheme given in the draft wins. Otherwise "@" means "EM", and failing that the text before
  // the first colon is used: "0204:991-12345-67" gives "0204". The "@" is tested first, so a mail
  // address containing a colon stays a mail address.
  std::string S = D.Get(K.Scheme);
  if (S.empty()) {
    if (E.find('@') != std::string::npos)
      S = "EM";
    else if (const size_t colon = E.find(':'); colon != std::string::npos)
      S = E.substr(0, colon);
  }
  // Text with neither "@" nor a colon gives no scheme, and the electronic address is then not set.
  if (S.empty()) return;
  // The prefix is cut off so the scheme is not carried twice: "0204:991-12345-67" leaves
  // "991-12345-67". This also applies when the scheme came from its own field.
  const std::string prefix = S + ":";
  P.ElectronicAddress = E.starts_with(prefix) ? TeiId::Create(E.substr(prefix.size()), S) : TeiId::Create(E, S);
}

// Lines, allowances and charges without a rate take the draft's exemption category.
void ApplyDraftCategory(const std::string& ACategory, TeiDecimal& ARate, std::string& ALineCategory) {
  // A rate other than zero keeps its own category, so a line at 19 % stays "S" in a draft marked
  // "E". Both arguments are changed in place, which is why callers run this after EiRateCategory:
  // it replaces the "Z" of a zero rate.
  if (ACategory.empty() || !(ARate.IsEmpty() || ARate.IsZero())) return;
  ARate = TeiDecimal::Zero();
  ALineCategory = ACategory;
}

}  // namespace

// Builds a new invoice that the caller owns and leaves the draft unchanged. Issues is not
// consulted: missing values go over as empty texts, empty amounts or the date 0.
std::unique_ptr<TeiInvoice> TeiExtractedInvoice::ToInvoice(TeiTarget ATarget) const {
  auto inv = std::make_unique<TeiInvoice>();
  if (ATarget == etZugferd) {
    inv->GuidelineId = "urn:cen.eu:en16931:2017";
  } else {
    inv->GuidelineId = "urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0";
    inv->BusinessProcess = "urn:fdc:peppol.eu:2017:poacc:billing:01:1.0";
  }
  inv->Id = Get(fkNumber);
  inv->IssueDate = Fields[fkIssueDate].DateValue();
  // Type and currency are written only when the draft has them; otherwise the invoice keeps the
  // values it was created with.
  if (!Get(fkDocumentType).empty()) inv->TypeCode = Get(fkDocumentType);
  if (!Get(fkCurrency).empty()) inv->CurrencyCode = UpperCase(Get(fkCurrency));
  inv->BuyerReference = Get(fkBuyerReference);
  inv->PurchaseOrderReference = Get(fkOrderReference);
  inv->ActualDeliveryDate = Fields[fkDeliveryDate].DateValue();
  inv->PeriodStart = Fields[fkPeriodStart].DateValue();
  inv->PeriodEnd = Fields[fkPeriodEnd].DateValue();
  inv->DueDate = Fields[fkDueDate].DateValue();
  inv->PaymentTermsText = Get(fkPaymentTerms);

  FillParty(*this,
            {fkSellerName, fkSellerStreet, fkSellerPostCode, fkSellerCity, fkSellerCountry, fkSellerVatId,
             fkSellerEmail, fkSellerElectronicAddress, fkSellerElectronicScheme},
            *inv->Seller);
  inv->Seller->TaxRegistrationId = Get(fkSellerTaxNumber);
  inv->Seller->Contact->Name = Get(fkSellerContact);
  inv->Seller->Contact->Phone = Get(fkSellerPhone);
  FillParty(*this,
            {fkBuyerName, fkBuyerStreet, fkBuyerPostCode, fkBuyerCity, fkBuyerCountry, fkBuyerVatId,
             fkBuyerEmail, fkBuyerElectronicAddress, fkBuyerElectronicScheme},
            *inv->Buyer);
  // The customer number becomes an identifier of the buyer, with an empty scheme.
  if (!Get(fkCustomerNumber).empty()) inv->Buyer->Identifiers.push_back(TeiId::Create(Get(fkCustomerNumber), ""));

  if (!Get(fkIban).empty()) {
    // A preset for drafts with an IBAN. The payment means of the draft is written further down and
    // replaces it, so that order has to stay.
    inv->Payment->MeansCode = "58";
    std::string iban = Get(fkIban);
    // An IBAN is usually printed in groups of four; the blanks are removed from the copy, and the
    // draft keeps its text.
    std::erase(iban, ' ');
    inv->Payment->CreditTransfers.push_back({iban, Get(fkAccountName), Get(fkBic)});
  }
  if (!Get(fkPaymentMeans).empty()) inv->Payment->MeansCode = Get(fkPaymentMeans);

  for (const auto& X : FLines) {
    TeiInvoiceLine* L = inv->AddLine();
    L->ItemName = X->Description();
    TeiDecimal Q = X->Fields[lkQuantity].Decimal();
    TeiDecimal P = X->Fields[lkUnitPrice].Decimal();
    // A credited item is written as a negative quantity at a positive price.
    if (P.HasValue() && P.Sign() < 0 && Q.HasValue()) {
      // Both signs have to change together, or the amount would flip: 2 x -5.00 becomes -2 x 5.00,
      // which is still -10.00.
      Q = Q.Negate();
      P = P.Abs();
    }
    L->Quantity = Q;
    L->NetPrice = P;
    L->UnitCode = X->Fields[lkUnit].Value;
    L->PriceBaseQuantity = X->Fields[lkBaseQuantity].Decimal();
    // The base quantity is counted in the unit of the line, for example 10 pieces priced per 100
    // pieces.
    if (L->PriceBaseQuantity.HasValue()) L->PriceBaseUnitCode = L->UnitCode;
    // The discount goes first; the sign of either amount is ignored.
    for (const auto& [key, isCharge, reason] :
         {std::tuple{lkDiscount, false, "Rabatt"}, std::tuple{lkCharge, true, "Zuschlag"}}) {
      const TeiDecimal amount = X->Fields[key].Decimal();
      // No entry for zero, so a printed discount column full of 0.00 does not add empty discounts
      // to the lines.
      if (amount.IsEmpty() || amount.IsZero()) continue;
      auto A = std::make_unique<TeiAllowanceCharge>();
      A->IsCharge = isCharge;
      A->Amount = Round2(amount.Abs());
      A->Reason = reason;
      L->AllowanceCharges.push_back(std::move(A));
    }
    // The order matters: first the rate, then the category it implies, and last the draft's
    // category, which may change both.
    L->VatRate = X->VatRate();
    L->VatCategory = EiRateCategory(L->VatRate);
    ApplyDraftCategory(VatCategory, L->VatRate, L->VatCategory);
    L->NetAmount = X->Fields[lkNetAmount].Decimal();
    if (L->NetAmount.IsEmpty()) L->NetAmount = X->ComputedNet();
  }

  for (const TeiExtractedAllowance& X : FAllowances) {
    TeiAllowanceCharge* A = inv->AddAllowanceCharge(X.IsCharge);
    // The amount goes over without its sign, as in AllowanceSum; IsCharge alone says whether it is
    // subtracted or added.
    A->Amount = Round2(X.Amount.Decimal().Abs());
    A->Reason = X.Reason;
    A->VatRate = X.VatRate.Decimal();
    A->VatCategory = EiRateCategory(A->VatRate);
    ApplyDraftCategory(VatCategory, A->VatRate, A->VatCategory);
  }

  // Carries the exemption reason of the draft into the invoice. Only category, rate and reason are
  // set here, no amounts.
  if (!VatCategory.empty() && VatCategory != "S") {
    TeiVatBreakdown* V = inv->AddVat();
    V->Category = VatCategory;
    V->Rate = TeiDecimal::Zero();
    V->ExemptionReason = VatExemptionReason;
  }
  for (const TeiExtractedTax& T : FTaxes) {
    // Skips entries without a category and those with "S" or "Z"; the others bring their own
    // reason and the amounts that were read.
    if (T.Category.empty() || T.Category == "S" || T.Category == "Z") continue;
    TeiVatBreakdown* V = inv->AddVat();
    V->Category = T.Category;
    V->Rate = T.Rate.Decimal();
    V->ExemptionReason = T.ExemptionReason;
    V->TaxableAmount = T.Taxable.Decimal();
    V->TaxAmount = T.Tax.Decimal();
  }

  inv->PrepaidAmount = Fields[fkPrepaid].Decimal();
  inv->RoundingAmount = Fields[fkRounding].Decimal();
  inv->AddNote("Daten aus dem PDF-Dokument übernommen und vom Benutzer geprüft (zefPDF).", "");
  // Comes last, when lines, allowances, VAT entries, prepaid amount and rounding are all in place.
  inv->Calculate();
  return inv;
}

// ---------------------------------------------------------------------------------------------
// JSON form

std::string EiLocalIsoText(TDateTime ALocal) {
  // Gives the local time with its distance from UTC, such as "2024-07-01T10:00:00.000+02:00", so
  // another time zone can still find the same moment.
  const int64_t localSecs = DateTimeToUnix(ALocal);
  int64_t offset = 0;
  try {
    offset = LocalOffsetAt(LocalToUnix(localSecs));
  } catch (const ELocalTimeInvalid&) {
    // An hour skipped by the change to summer time has no UTC time, and LocalToUnix throws. The
    // local seconds are then looked up as if they were UTC, so saving a draft does not fail
    // because of its time stamp.
    offset = LocalOffsetAt(localSecs);
  }
  std::string s = FormatDateTime("yyyy-mm-dd'T'hh:nn:ss.zzz", ALocal);
  if (offset == 0) return s + "Z";
  // The sign is taken off first, since division and remainder of a negative number would give
  // negative digits. -12600 seconds become 210 minutes and are written as "-03:30".
  const int64_t m = (offset < 0 ? -offset : offset) / 60;
  const auto two = [](int64_t v) { return std::string(1, char('0' + v / 10)) + char('0' + v % 10); };
  return s + (offset < 0 ? "-" : "+") + two(m / 60) + ":" + two(m % 60);
}

// The reverse of EiLocalIsoText, but in the zone of this machine: "10:00+02:00" is read as 08:00
// where local time is UTC. ALocal stays unchanged when the result is false.
bool EiLocalFromIso(const std::string& AText, TDateTime& ALocal) {
  TDateTime utc = 0;
  if (AText.empty() || !TryISO8601ToDate(AText, utc)) return false;
  const int64_t offset = LocalOffsetAt(DateTimeToUnix(utc));
  // Added in milliseconds, so the fraction of a second survives.
  ALocal = MillisecondsToDateTime(DateTimeToMilliseconds(utc) + offset * 1000);
  return true;
}

namespace {

// The corners are written as left, bottom, right, top. SourceJson reads them by position, so both
// orders must change together.
void WriteBox(TJsonValue& AObject, const TeiFieldSource& ASource) {
  AObject.Add("page", TJsonValue::Integer(ASource.Page));
  TJsonValue box = TJsonValue::Array();
  for (double v : {ASource.R.Left, ASource.R.Bottom, ASource.R.Right, ASource.R.Top}) box.Add(TJsonValue::Number(v));
  AObject.Add("box", std::move(box));
}

// Place, source text and rule are left out when empty, and JsonField reads their absence as the
// same empty values. The state is stored as a number, so the values of TeiFieldState are part of
// the file format.
TJsonValue FieldJson(const TeiField& F) {
  TJsonValue o = TJsonValue::Object();
  o.Add("value", TJsonValue::String(F.Value));
  o.Add("state", TJsonValue::Integer(F.State));
  if (F.Source.HasValue()) WriteBox(o, F.Source);
  if (!F.SourceText.empty()) o.Add("sourceText", TJsonValue::String(F.SourceText));
  if (!F.Rule.empty()) o.Add("rule", TJsonValue::String(F.Rule));
  o.Add("confidence", TJsonValue::Integer(F.Confidence));
  return o;
}

// Lenient reads: absent, null or another type give the default.
int64_t IntOf(const TJsonValue& AObject, std::string_view AName, int64_t ADefault) {
  // A number that TryGetInt64 refuses gives the default as well.
  const TJsonValue* v = AObject.Member(AName);
  int64_t out = 0;
  return v != nullptr && v->IsNumber() && v->TryGetInt64(out) ? out : ADefault;
}

bool BoolOf(const TJsonValue& AObject, std::string_view AName, bool ADefault) {
  const TJsonValue* v = AObject.Member(AName);
  return v != nullptr && v->IsBool() ? v->AsBool() : ADefault;
}

std::string StrOf(const TJsonValue& AObject, std::string_view AName) {
  const TJsonValue* v = AObject.Member(AName);
  return v != nullptr && v->IsString() ? v->AsString() : std::string();
}

// Limits the value before it is narrowed: 5000000000 becomes INT32_MAX instead of wrapping round.
// For the enums the range 0 to 2 keeps the cast on a known value, so a stored 7 is read as 2.
int32_t Clamped(int64_t AValue, int32_t ALow, int32_t AHigh) {
  return static_cast<int32_t>(std::clamp<int64_t>(AValue, ALow, AHigh));
}

// Without an array of exactly four items there is no source, and the page is ignored. Four items
// of which one is not a number are treated as damage and throw.
TeiFieldSource SourceJson(const TJsonValue& AObject) {
  const TJsonValue* box = AObject.Member("box");
  if (box == nullptr || !box->IsArray() || box->Count() != 4) return EiNoSource();
  double v[4];
  for (size_t i = 0; i < 4; ++i) {
    if (!box->Item(i).IsNumber()) throw EConvertError("Ungültige Koordinate im Rechnungsentwurf");
    v[i] = box->Item(i).AsNumber();
  }
  TeiFieldSource S;
  S.Page = Clamped(IntOf(AObject, "page", -1), INT32_MIN, INT32_MAX);
  S.R.Left = v[0];
  S.R.Bottom = v[1];
  S.R.Right = v[2];
  S.R.Top = v[3];
  return S;
}

// Null or a value that is not an object gives a default field. The taxes and allowances rely on
// this, since they pass on Member results without a check.
TeiField JsonField(const TJsonValue* AObject) {
  TeiField F;
  if (AObject == nullptr || !AObject->IsObject()) return F;
  F.Value = StrOf(*AObject, "value");
  F.State = static_cast<TeiFieldState>(Clamped(IntOf(*AObject, "state", 0), 0, 2));
  F.SourceText = StrOf(*AObject, "sourceText");
  F.Rule = StrOf(*AObject, "rule");
  F.Confidence = Clamped(IntOf(*AObject, "confidence", 0), INT32_MIN, INT32_MAX);
  F.Source = SourceJson(*AObject);
  return F;
}

// Stricter than the reads above: an entry of lines, taxes or allowances that is not an object ends
// the loading with an exception, so no position is dropped silently.
const TJsonValue& ObjectItem(const TJsonValue& AArray, size_t AIndex) {
  const TJsonValue& v = AArray.Item(AIndex);
  if (!v.IsObject()) throw EInvalidCast("Ungültige Typumwandlung");
  return v;
}

}  // namespace

TJsonValue TeiExtractedInvoice::ToJson() const {
  TJsonValue o = TJsonValue::Object();
  o.Add("schema", TJsonValue::String(kEiExtractionSchema));
  o.Add("sourceFile", TJsonValue::String(SourceFile));
  o.Add("pageCount", TJsonValue::Integer(PageCount));
  o.Add("textSource", TJsonValue::Integer(TextSource));
  o.Add("needsOcr", TJsonValue::Bool(NeedsOcr));
  o.Add("language", TJsonValue::String(Language));
  o.Add("decimalComma", TJsonValue::Bool(DecimalComma));
  o.Add("templateId", TJsonValue::String(TemplateId));
  o.Add("templateName", TJsonValue::String(TemplateName));
  o.Add("confirmed", TJsonValue::Bool(Confirmed));
  o.Add("vatCategory", TJsonValue::String(VatCategory));
  o.Add("vatExemptionReason", TJsonValue::String(VatExemptionReason));
  o.Add("modified", TJsonValue::String(EiLocalIsoText(Modified)));
  TJsonValue fields = TJsonValue::Object();
  // Unset fields are not written; FromJson starts with all fields unset, so their absence restores
  // them.
  for (int32_t k = 0; k < kEiFieldKeyCount; ++k)
    if (Fields[k].IsSet()) fields.Add(EiFieldNames[k], FieldJson(Fields[k]));
  o.Add("fields", std::move(fields));
  TJsonValue lines = TJsonValue::Array();
  lines.Reserve(FLines.size());
  for (const auto& L : FLines) {
    TJsonValue l = TJsonValue::Object();
    for (int32_t k = 0; k < kEiLineKeyCount; ++k)
      if (L->Fields[k].IsSet()) l.Add(EiLineKeyNames[k], FieldJson(L->Fields[k]));
    if (L->Source.HasValue()) {
      // The place of the whole line gets an object of its own, apart from the boxes of its single
      // fields.
      TJsonValue s = TJsonValue::Object();
      WriteBox(s, L->Source);
      l.Add("source", std::move(s));
    }
    l.Add("uncertain", TJsonValue::Bool(L->Uncertain));
    if (!L->Note.empty()) l.Add("note", TJsonValue::String(L->Note));
    lines.Add(std::move(l));
  }
  o.Add("lines", std::move(lines));
  TJsonValue taxes = TJsonValue::Array();
  for (const TeiExtractedTax& T : FTaxes) {
    TJsonValue t = TJsonValue::Object();
    // Unlike header and line fields, these are written even when unset; their stored state tells
    // JsonField what they were.
    t.Add("rate", FieldJson(T.Rate));
    t.Add("taxable", FieldJson(T.Taxable));
    t.Add("tax", FieldJson(T.Tax));
    t.Add("category", TJsonValue::String(T.Category));
    t.Add("exemptionReason", TJsonValue::String(T.ExemptionReason));
    taxes.Add(std::move(t));
  }
  o.Add("taxes", std::move(taxes));
  TJsonValue allowances = TJsonValue::Array();
  for (const TeiExtractedAllowance& A : FAllowances) {
    TJsonValue a = TJsonValue::Object();
    a.Add("isCharge", TJsonValue::Bool(A.IsCharge));
    a.Add("amount", FieldJson(A.Amount));
    a.Add("reason", TJsonValue::String(A.Reason));
    a.Add("vatRate", FieldJson(A.VatRate));
    allowances.Add(std::move(a));
  }
  o.Add("allowances", std::move(allowances));
  return o;
}

// Replaces the whole draft; nothing of the old content stays. After an exception the draft holds
// what was read up to that point, so a caller that needs the old one must load into a second
// draft.
void TeiExtractedInvoice::FromJson(const TJsonValue& AJson) {
  // Needed because the loop below assigns only the fields that the JSON contains.
  Fields.fill(TeiField::Unset());
  FLines.clear();
  FTaxes.clear();
  FAllowances.clear();
  SourceFile = StrOf(AJson, "sourceFile");
  PageCount = Clamped(IntOf(AJson, "pageCount", 0), INT32_MIN, INT32_MAX);
  TextSource = static_cast<TeiTextSource>(Clamped(IntOf(AJson, "textSource", 0), 0, 2));
  NeedsOcr = BoolOf(AJson, "needsOcr", false);
  Language = StrOf(AJson, "language");
  // Drafts without this member are read as using a decimal comma.
  DecimalComma = BoolOf(AJson, "decimalComma", true);
  TemplateId = StrOf(AJson, "templateId");
  TemplateName = StrOf(AJson, "templateName");
  Confirmed = BoolOf(AJson, "confirmed", false);
  VatCategory = StrOf(AJson, "vatCategory");
  VatExemptionReason = StrOf(AJson, "vatExemptionReason");
  // Without a readable time the moment of loading is used, since EiLocalFromIso would leave the
  // old draft's time in place.
  if (!EiLocalFromIso(StrOf(AJson, "modified"), Modified)) Modified = NowLocal();

  // Looks up the known names one by one, so unknown members are ignored.
  if (const TJsonValue* fields = AJson.Member("fields"); fields != nullptr && fields->IsObject())
    for (int32_t k = 0; k < kEiFieldKeyCount; ++k)
      if (const TJsonValue* f = fields->Member(EiFieldNames[k]); f != nullptr && f->IsObject())
        Fields[k] = JsonField(f);

  if (const TJsonValue* lines = AJson.Member("lines"); lines != nullptr && lines->IsArray()) {
    FLines.reserve(lines->Count());
    for (size_t i = 0; i < lines->Count(); ++i) {
      // Checked before AddLine, so a bad entry leaves no empty line behind.
      const TJsonValue& l = ObjectItem(*lines, i);
      TeiExtractedLine* L = AddLine();
      for (int32_t k = 0; k < kEiLineKeyCount; ++k)
        if (const TJsonValue* f = l.Member(EiLineKeyNames[k]); f != nullptr && f->IsObject())
          L->Fields[k] = JsonField(f);
      if (const TJsonValue* s = l.Member("source"); s != nullptr && s->IsObject()) L->Source = SourceJson(*s);
      L->Uncertain = BoolOf(l, "uncertain", false);
      L->Note = StrOf(l, "note");
    }
  }
  if (const TJsonValue* taxes = AJson.Member("taxes"); taxes != nullptr && taxes->IsArray())
    for (size_t i = 0; i < taxes->Count(); ++i) {
      const TJsonValue& t = ObjectItem(*taxes, i);
      // Filled by position, so the order must match the members of TeiExtractedTax.
      FTaxes.push_back({JsonField(t.Member("rate")), JsonField(t.Member("taxable")), JsonField(t.Member("tax")),
                        StrOf(t, "category"), StrOf(t, "exemptionReason")});
    }
  if (const TJsonValue* allowances = AJson.Member("allowances"); allowances != nullptr && allowances->IsArray())
    for (size_t i = 0; i < allowances->Count(); ++i) {
      const TJsonValue& a = ObjectItem(*allowances, i);
      FAllowances.push_back(
          {BoolOf(a, "isCharge", false), JsonField(a.Member("amount")), StrOf(a, "reason"), JsonField(a.Member("vatRate"))});
    }
}

std::string TeiExtractedInvoice::SaveToString() const {
  TJsonWriteOptions options;
  options.Indent = 2;
  return JsonToString(ToJson(), options);
}

// Syntax and schema are checked before FromJson clears anything, so text of another kind throws
// and leaves the draft as it was.
void TeiExtractedInvoice::LoadFromString(std::string_view AText) {
  TJsonValue json;
  if (!JsonTryParse(AText, json) || !json.IsObject()) throw Exception("Kein gültiger Rechnungsentwurf (JSON).");
  const std::string schema = ZpJsonStr(json, "schema");
  // The schema must match exactly. Changing kEiExtractionSchema makes all drafts saved before
  // unreadable unless the old value is accepted here too.
  if (schema != kEiExtractionSchema) throw Exception("Unbekanntes Entwurfsformat: " + schema);
  FromJson(json);
}
