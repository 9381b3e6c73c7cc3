/*
 * Converts between the invoice model and a Facturae XML tree. EiWriteFacturae lets TWriter::Run
 * build file header, parties and one invoice, section by section in call order; values that do not
 * fit are shortened or replaced by defaults, in some cases with a warning. EiReadFacturae checks
 * the root and reads batch currency, parties and invoice in that order, since later steps use what
 * earlier ones stored. Payment means and units are translated through separate tables for each
 * direction. The root alone is in the Facturae namespace; its descendants are created and looked
 * up with an empty one.
 */
#include "einvoice/syntax/zefEInvoice.Facturae.h"

#include <algorithm>

#include "einvoice/model/zefEInvoice.Countries.h"
#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/model/zefEInvoice.Util.h"
#include "einvoice/syntax/zefEInvoice.Xml.h"
#include "platform/rtl/zefRtl.Base64.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

using N = TeiXmlNode*;

const char* const kWarnTaxNumber = "Facturae verlangt eine Steuernummer (TaxIdentificationNumber) für jede Partei.";
const char* const kWarnCorrective = "Facturae: Korrekturrechnung ohne Bezug auf die ursprüngliche Rechnung (BG-3).";
const char* const kWarnDocumentCategory = "Facturae ordnet Zu-/Abschläge auf Belegebene keiner Steuerkategorie zu.";
const char* const kWarnSubLines = "Unterpositionen werden in Facturae nicht abgebildet.";
const char* const kWarnAccounts = "Facturae: nur ein Empfängerkonto je Zahlungstermin.";

// Codes without a row become 04, and 04 is read as 58, so a payment coded 30 comes back as 58.
// Likewise 48, 54 and 55 all become 19 and come back as 48.
const TeiCodePair kPaymentMeans[] = {{"10", "01"}, {"59", "02"}, {"49", "02"}, {"20", "11"},
                                   {"48", "19"}, {"54", "19"}, {"55", "19"}, {"97", "14"}};
// Units without a row become 05. Several units fold into 01, so EA is written as 01 and comes back
// as C62.
const TeiCodePair kUnits[] = {{"C62", "01"}, {"H87", "01"}, {"EA", "01"}, {"XPP", "01"},
                            {"PCE", "01"}, {"HUR", "02"}, {"KGM", "03"}, {"LTR", "04"}};
// 16 and 17 are accepted on reading only; kPaymentMeans does not produce them.
const TeiCodePair kMeansCodes[] = {{"01", "10"}, {"02", "59"}, {"11", "20"}, {"16", "20"},
                                 {"17", "20"}, {"19", "48"}, {"14", "97"}};
// 01 needs no row, because the fallback in EiFacturaeUnitCode already gives C62; 05 ends there
// too.
const TeiCodePair kUnitCodes[] = {{"02", "HUR"}, {"03", "KGM"}, {"04", "LTR"}};
// The EU member states other than Spain ("U"); Spain itself is "R".
const char* const kEuCountries[] = {"AT", "BE", "BG", "CY", "CZ", "DE", "DK", "EE", "FI", "FR", "GR", "HR", "HU",
                                    "IE", "IT", "LT", "LU", "LV", "MT", "NL", "PL", "PT", "RO", "SE", "SI", "SK"};
// Compared with the lower-cased file extension by exact match, so jpeg is not covered by jpg.
const char* const kAttachmentFormats[] = {"xml", "doc", "gif", "rtf", "pdf", "xls", "jpg", "bmp", "tiff", "html"};
// The buyer's administrative centres: extension key and role.
const TeiCodePair kCentres[] = {{"ES.OficinaContable", "01"}, {"ES.OrganoGestor", "02"}, {"ES.UnidadTramitadora", "03"}};

// ---- writing ----

N Add(N P, const char* AName) { return P->Add("", AName); }
// The empty namespace has to match the one used by the lookups F, All and T on the reading side.
void Text(N P, const char* AName, std::string AText) { P->AddText("", AName, std::move(AText)); }
void Date(N P, const char* AName, TDate ADate) { Text(P, AName, EiIsoDate(ADate)); }
std::string A2(const TeiDecimal& V) { return EiRoundedText(V, 2, 2); }
// The finer scale is for prices, percentages and amounts within a line; document amounts go
// through A2. ReadLine rounds line amounts back to two decimals.
std::string D8(const TeiDecimal& V) { return EiRoundedText(V, 8, 0); }
// For amounts that sit in a TotalAmount child of their own; AmountOf is the counterpart on
// reading.
void AmountBlock(N P, const char* AName, const TeiDecimal& V) { Text(Add(P, AName), "TotalAmount", A2(V)); }
std::string First(const std::string& AText, size_t ACount) { return EiFirstChars(AText, ACount); }

// Written only when both ends are known; half a period is left out.
void Period(N P, const char* AName, TDate AStart, TDate AEnd) {
  if (AStart == 0 || AEnd == 0) return;
  N p = Add(P, AName);
  Date(p, "StartDate", AStart);
  Date(p, "EndDate", AEnd);
}

class TWriter {
 public:
  TWriter(const TeiInvoice& AInv, std::vector<std::string>* AWarnings) : I(AInv), FWarnings(AWarnings) {}
  std::unique_ptr<TeiXmlDocument> Run();

 private:
  const TeiInvoice& I;
  std::vector<std::string>* FWarnings;

  void Warn(const std::string& AText) { EiAddWarning(FWarnings, AText); }
  std::string TaxNumber(const TeiParty& P);
  void SpanishAddress(N P, const TeiAddress& A);
  void ForeignAddress(N P, const TeiAddress& A);
  void Party(N AParent, const char* AName, const TeiParty& P, bool ABuyer);
  void Header(N AInvoice);
  void Totals(N AInvoice);
  void Line(N AItems, const TeiInvoiceLine& L, int32_t APosition);
  void Payment(N AInvoice);
  void AdditionalData(N AInvoice);
};

// Tries the VAT number, then the tax registration, then the legal registration. A Spanish party's
// VAT number loses its ES prefix, ESB12345678 giving B12345678, and ReadParty puts it back.
std::string TWriter::TaxNumber(const TeiParty& P) {
  std::string t = P.VatId;
  if (P.Address->CountryCode == "ES" && StartsText("ES", t)) t.erase(0, 2);
  if (t.empty()) t = P.TaxRegistrationId;
  if (t.empty()) t = P.LegalRegistration.Value;
  // Two characters or fewer count as no number: 000 is written and a warning raised. The length is
  // tested after the fallbacks, so a number that is too short is not replaced by the next
  // candidate.
  if (CodePointCount(t) <= 2) {
    Warn(kWarnTaxNumber);
    t = "000";
  }
  return t;
}

void TWriter::SpanishAddress(N P, const TeiAddress& A) {
  N a = Add(P, "AddressInSpain");
  Text(a, "Address", First(Trim(A.Line1 + " " + A.Line2), 80));
  // A postcode that is not five characters long gives way to 00000; 2801 is not padded.
  Text(a, "PostCode", CodePointCount(A.PostCode) == 5 ? A.PostCode : std::string("00000"));
  Text(a, "Town", First(A.City, 50));
  // Without a subdivision the town also serves as the province.
  Text(a, "Province", First(A.Subdivision.empty() ? A.City : A.Subdivision, 20));
  Text(a, "CountryCode", "ESP");
}

void TWriter::ForeignAddress(N P, const TeiAddress& A) {
  N a = Add(P, "OverseasAddress");
  const std::string street = First(Trim(A.Line1 + " " + A.Line2), 80);
  Text(a, "Address", street.empty() ? std::string("-") : street);
  // Postcode and town share one field, for example "10115 Berlin"; ReadParty separates them again.
  Text(a, "PostCodeAndTown", First(Trim(A.PostCode + " " + A.City), 50));
  // The town stands in for a missing subdivision, and ReadParty drops a province that equals the
  // town for that reason.
  const std::string province = First(!A.Subdivision.empty() ? A.Subdivision : A.City, 20);
  Text(a, "Province", province.empty() ? std::string("-") : province);
  const std::string alpha3 = EiCountryAlpha3(A.CountryCode);
  Text(a, "CountryCode", alpha3.empty() ? std::string("ESP") : alpha3);
}

// ABuyer controls just the administrative centres, whose codes come from the invoice's Extensions
// and not from the party. The rest is the same for seller and buyer.
void TWriter::Party(N AParent, const char* AName, const TeiParty& P, bool ABuyer) {
  N p = Add(AParent, AName);
  N ti = Add(p, "TaxIdentification");
  Text(ti, "PersonTypeCode", "J");
  Text(ti, "ResidenceTypeCode", EiFacturaeResidenceType(P.Address->CountryCode));
  Text(ti, "TaxIdentificationNumber", First(TaxNumber(P), 30));
  if (ABuyer) {
    // Created with the first centre found, so a buyer without routing codes gets no empty
    // container.
    N centres = nullptr;
    for (const TeiCodePair& c : kCentres) {
      const auto it = I.Extensions.find(c.From);
      if (it == I.Extensions.end()) continue;
      if (!centres) centres = Add(p, "AdministrativeCentres");
      N ac = Add(centres, "AdministrativeCentre");
      Text(ac, "CentreCode", First(it->second, 10));
      Text(ac, "RoleTypeCode", c.To);
      // Public-sector routing codes are Spanish, so the centre's address is written as one.
      const TeiAddress& A = *P.Address;
      N a = Add(ac, "AddressInSpain");
      const std::string street = First(A.Line1, 80);
      Text(a, "Address", street.empty() ? std::string("-") : street);
      Text(a, "PostCode", CodePointCount(A.PostCode) == 5 ? A.PostCode : std::string("00000"));
      const std::string town = First(A.City, 50);
      Text(a, "Town", town.empty() ? std::string("-") : town);
      Text(a, "Province", First(A.Subdivision.empty() ? A.City : A.Subdivision, 20));
      Text(a, "CountryCode", "ESP");
    }
  }
  N le = Add(p, "LegalEntity");
  Text(le, "CorporateName", First(P.Name, 80));
  Text(le, "TradeName", First(P.TradingName, 40));
  // Spain alone uses the domestic form; an empty country code takes the overseas one.
  if (P.Address->CountryCode == "ES") SpanishAddress(le, *P.Address);
  else ForeignAddress(le, *P.Address);
  if (!P.Contact->IsEmpty()) {
    N c = Add(le, "ContactDetails");
    Text(c, "Telephone", First(P.Contact->Phone, 15));
    Text(c, "ElectronicMail", First(P.Contact->Email, 60));
    Text(c, "ContactPersons", First(P.Contact->Name, 40));
  }
}

void TWriter::Header(N AInvoice) {
  // 384 counts as corrective alongside the credit note codes. The reader sees only the class OR,
  // so 384 comes back as 381.
  const bool corrective = EiIsCreditNoteCode(I.TypeCode) || I.TypeCode == "384";
  N h = Add(AInvoice, "InvoiceHeader");
  Text(h, "InvoiceNumber", First(I.Id, 20));
  Text(h, "InvoiceDocumentType", "FC");
  Text(h, "InvoiceClass", corrective ? "OR" : "OO");
  if (corrective) {
    N c = Add(h, "Corrective");
    // Just the first preceding invoice is named here. Without one the Corrective block is still
    // written, lacking number and date, and a warning is raised.
    const TeiPrecedingInvoice* first = I.PrecedingInvoices.empty() ? nullptr : &I.PrecedingInvoices.front();
    if (first) Text(c, "InvoiceNumber", First(first->Id, 20));
    else Warn(kWarnCorrective);
    Text(c, "ReasonCode", "16");
    Text(c, "ReasonDescription", "Base imponible");
    N tp = Add(c, "TaxPeriod");
    // Each end falls back to the issue date on its own, unlike InvoicingPeriod below, which needs
    // both ends.
    Date(tp, "StartDate", I.PeriodStart != 0 ? I.PeriodStart : I.IssueDate);
    Date(tp, "EndDate", I.PeriodEnd != 0 ? I.PeriodEnd : I.IssueDate);
    Text(c, "CorrectionMethod", "02");
    Text(c, "CorrectionMethodDescription", "Rectificación por diferencias");
    if (first) Date(c, "InvoiceIssueDate", first->IssueDate);
  }
  N d = Add(AInvoice, "InvoiceIssueData");
  Date(d, "IssueDate", I.IssueDate);
  Date(d, "OperationDate", I.ActualDeliveryDate);
  Period(d, "InvoicingPeriod", I.PeriodStart, I.PeriodEnd);
  Text(d, "InvoiceCurrencyCode", I.CurrencyCode);
  Text(d, "TaxCurrencyCode", I.TaxCurrencyCode.empty() ? I.CurrencyCode : I.TaxCurrencyCode);
  Text(d, "LanguageName", "es");
  std::string description;
  for (size_t i = 0; i < I.Notes.size(); ++i) description += (i ? "\n" : "") + I.Notes[i].Text;
  // The limit applies to the joined notes as a whole, so a long early note can displace later
  // ones.
  Text(d, "InvoiceDescription", First(description, 2500));
  Text(d, "ReceiverTransactionReference", First(I.PurchaseOrderReference, 20));
  Text(d, "FileReference", First(I.ProjectReference, 20));
  Text(d, "ReceiverContractReference", First(I.ContractReference, 20));
}

void TWriter::Totals(N AInvoice) {
  N t = Add(AInvoice, "InvoiceTotals");
  Text(t, "TotalGrossAmount", A2(I.LineTotal));
  for (const bool charge : {false, true}) {
    // The entries depend on the stored totals: a list is written only when AllowanceTotal or
    // ChargeTotal is non-zero, so these must be filled along with the entries themselves.
    if (!(charge ? I.ChargeTotal : I.AllowanceTotal).OrZero().Sign()) continue;
    N list = Add(t, charge ? "GeneralSurcharges" : "GeneralDiscounts");
    for (const auto& a : I.AllowanceCharges) {
      if (a->IsCharge != charge) continue;
      N e = Add(list, charge ? "Charge" : "Discount");
      const std::string reason = First(a->Reason, 2500);
      Text(e, charge ? "ChargeReason" : "DiscountReason", reason.empty() ? (charge ? "Cargo" : "Descuento") : reason);
      if (a->Percentage.HasValue()) Text(e, charge ? "ChargeRate" : "DiscountRate", D8(a->Percentage));
      Text(e, charge ? "ChargeAmount" : "DiscountAmount", A2(a->Amount));
    }
  }
  if (I.AllowanceTotal.OrZero().Sign()) Text(t, "TotalGeneralDiscounts", A2(I.AllowanceTotal));
  if (I.ChargeTotal.OrZero().Sign()) Text(t, "TotalGeneralSurcharges", A2(I.ChargeTotal));
  Text(t, "TotalGrossAmountBeforeTaxes", A2(I.TaxExclusiveAmount));
  Text(t, "TotalTaxOutputs", A2(I.TaxTotal));
  Text(t, "TotalTaxesWithheld", "0.00");
  Text(t, "InvoiceTotal", A2(I.TaxInclusiveAmount));
  const bool prepaid = I.PrepaidAmount.OrZero().Sign() != 0;
  if (prepaid) {
    N p = Add(Add(t, "PaymentsOnAccount"), "PaymentOnAccount");
    // The issue date stands in as the date of the prepayment.
    Date(p, "PaymentOnAccountDate", I.IssueDate);
    Text(p, "PaymentOnAccountAmount", A2(I.PrepaidAmount));
  }
  // 1210.00 including tax with 210.00 prepaid leaves 1000.00 outstanding. The batch header in Run
  // uses the same difference, so both have to change together.
  Text(t, "TotalOutstandingAmount", A2(I.TaxInclusiveAmount - I.PrepaidAmount));
  if (prepaid) Text(t, "TotalPaymentsOnAccount", A2(I.PrepaidAmount));
  Text(t, "TotalExecutableAmount", A2(I.PayableAmount));
  if (!I.AllowanceCharges.empty()) {
    // Collects the distinct pairs of category and rate. The entries written above carry neither,
    // so with one pair their tax is still clear, while two or more raise the warning.
    std::vector<std::string> keys;
    for (const auto& v : I.VatBreakdown) {
      const std::string k = EiVatBreakdownKey(v->Category, v->Rate);
      if (std::find(keys.begin(), keys.end(), k) == keys.end()) keys.push_back(k);
    }
    if (keys.size() > 1) Warn(kWarnDocumentCategory);
  }
}

void TWriter::Line(N AItems, const TeiInvoiceLine& L, int32_t APosition) {
  N l = Add(AItems, "InvoiceLine");
  Text(l, "ReceiverTransactionReference", First(L.OrderLineReference, 20));
  Text(l, "SequenceNumber", std::to_string(APosition));
  // Name and description share one field, separated by a line feed; ReadLine splits at the first
  // one.
  Text(l, "ItemDescription",
       First(L.ItemDescription.empty() ? L.ItemName : L.ItemName + "\n" + L.ItemDescription, 2500));
  Text(l, "Quantity", L.Quantity.OrZero().ToString());
  Text(l, "UnitOfMeasure", EiFacturaeUnitOfMeasure(L.UnitCode));
  // The base quantity is not written, so the price is brought down to one unit: 12.50 per 100
  // becomes 0.125. A base of zero is treated like a missing one, which keeps it out of the
  // division.
  if (L.PriceBaseQuantity.HasValue() && !L.PriceBaseQuantity.IsZero())
    Text(l, "UnitPriceWithoutTax", D8(L.NetPrice.OrZero().Divide(L.PriceBaseQuantity, 8)));
  else
    Text(l, "UnitPriceWithoutTax", D8(L.NetPrice));
  // The cost before the line's own allowances and charges.
  TeiDecimal cost = L.NetAmount.OrZero();
  // Works back from the net amount: 95.00 net with a discount of 10.00 and a charge of 5.00 gives
  // 95.00 + 10.00 - 5.00 = 100.00.
  for (const auto& a : L.AllowanceCharges) cost = a->IsCharge ? cost - a->Amount : cost + a->Amount;
  Text(l, "TotalCost", D8(cost));
  for (const bool charge : {false, true}) {
    // Reset for each kind, so discounts and charges get lists of their own and neither list is
    // created empty.
    N list = nullptr;
    for (const auto& a : L.AllowanceCharges) {
      if (a->IsCharge != charge) continue;
      if (!list) list = Add(l, charge ? "Charges" : "DiscountsAndRebates");
      N e = Add(list, charge ? "Charge" : "Discount");
      const std::string reason = First(a->Reason, 2500);
      Text(e, charge ? "ChargeReason" : "DiscountReason", reason.empty() ? (charge ? "Cargo" : "Descuento") : reason);
      if (a->Percentage.HasValue()) Text(e, charge ? "ChargeRate" : "DiscountRate", D8(a->Percentage));
      Text(e, charge ? "ChargeAmount" : "DiscountAmount", D8(a->Amount));
    }
  }
  // Receives the line's net amount, that is TotalCost less discounts plus charges; ReadLine maps
  // it back to NetAmount.
  Text(l, "GrossAmount", D8(L.NetAmount));
  N tax = Add(Add(l, "TaxesOutputs"), "Tax");
  Text(tax, "TaxTypeCode", "01");
  // Only the rate is written, not the VAT category; on reading, CategoryOf infers the category
  // from the rate.
  Text(tax, "TaxRate", A2(L.VatRate));
  AmountBlock(tax, "TaxableBase", L.NetAmount);
  AmountBlock(tax, "TaxAmount", (L.NetAmount.OrZero() * L.VatRate.OrZero()).Divide(100, 2));
  Period(l, "LineItemPeriod", L.PeriodStart, L.PeriodEnd);
  Text(l, "AdditionalLineItemInformation", First(L.Note, 2500));
  Text(l, "ArticleCode", First(L.SellerItemId, 20));
  if (!L.SubLines.empty()) Warn(kWarnSubLines);
}

void TWriter::Payment(N AInvoice) {
  const TeiPayment& P = *I.Payment;
  // The whole section depends on the means code: without one, due date and accounts are not
  // written either.
  if (P.MeansCode.empty()) return;
  N in = Add(Add(AInvoice, "PaymentDetails"), "Installment");
  // One installment carries the whole payable amount. Because of the issue date fallback, an
  // invoice without a due date has one after reading back.
  Date(in, "InstallmentDueDate", I.DueDate != 0 ? I.DueDate : I.IssueDate);
  Text(in, "InstallmentAmount", A2(I.PayableAmount));
  Text(in, "PaymentMeans", EiFacturaePaymentMeans(P.MeansCode));
  if (!P.CreditTransfers.empty()) {
    N a = Add(in, "AccountToBeCredited");
    Text(a, "IBAN", P.CreditTransfers.front().AccountId);
    Text(a, "BIC", P.CreditTransfers.front().ServiceProviderId);
    if (P.CreditTransfers.size() > 1) Warn(kWarnAccounts);
  }
  Text(in, "PaymentReconciliationReference", First(P.RemittanceInfo, 60));
  if (!P.DebitedAccount.empty()) Text(Add(in, "AccountToBeDebited"), "IBAN", P.DebitedAccount);
}

void TWriter::AdditionalData(N AInvoice) {
  if (I.PrecedingInvoices.empty() && I.AdditionalDocuments.empty()) return;
  N ad = Add(AInvoice, "AdditionalData");
  if (!I.PrecedingInvoices.empty()) Text(ad, "RelatedInvoice", First(I.PrecedingInvoices.front().Id, 40));
  N docs = nullptr;
  for (const auto& d : I.AdditionalDocuments) {
    // A document without content has nothing to embed and is passed over.
    if (d->Content.empty()) continue;
    if (!docs) docs = Add(ad, "RelatedDocuments");
    N a = Add(docs, "Attachment");
    Text(a, "AttachmentCompressionAlgorithm", "NONE");
    const size_t dot = d->FileName.rfind('.');
    // The text after the last dot is the format, so Plan.v2.PDF gives pdf. The test for npos
    // matters: npos + 1 wraps to 0, and the whole file name would be taken for an extension.
    std::string format = dot == std::string::npos ? std::string() : LowerCase(First(d->FileName.substr(dot + 1), 10));
    if (std::find_if(std::begin(kAttachmentFormats), std::end(kAttachmentFormats),
                     [&](const char* f) { return format == f; }) == std::end(kAttachmentFormats)) {
      // Reached for a format outside the list and for a name without an extension. Only the
      // declared format changes; the content is embedded as it is.
      Warn("Facturae: Anhangsformat \"" + format + "\" nicht vorgesehen, als pdf deklariert.");
      format = "pdf";
    }
    Text(a, "AttachmentFormat", format);
    Text(a, "AttachmentEncoding", "BASE64");
    // The Id stands in for a missing description; on reading, this one text fills both fields.
    Text(a, "AttachmentDescription", First(d->Description.empty() ? d->Id : d->Description, 250));
    Text(a, "AttachmentData", Base64Encode(d->Content));
  }
}

std::unique_ptr<TeiXmlDocument> TWriter::Run() {
  auto doc = std::make_unique<TeiXmlDocument>();
  const std::string ns(kEiFacturaeNamespace);
  doc->DeclarePrefix("fe", ns);
  N r = doc->CreateRoot(ns, "Facturae");
  N fh = Add(r, "FileHeader");
  Text(fh, "SchemaVersion", "3.2.2");
  Text(fh, "Modality", "I");
  Text(fh, "InvoiceIssuerType", "EM");
  N b = Add(fh, "Batch");
  Text(b, "BatchIdentifier", First(TaxNumber(*I.Seller) + I.Id, 70));
  // With a single invoice in the batch, its amounts are also the batch totals below.
  Text(b, "InvoicesCount", "1");
  AmountBlock(b, "TotalInvoicesAmount", I.TaxInclusiveAmount);
  AmountBlock(b, "TotalOutstandingAmount", I.TaxInclusiveAmount - I.PrepaidAmount);
  AmountBlock(b, "TotalExecutableAmount", I.PayableAmount);
  Text(b, "InvoiceCurrencyCode", I.CurrencyCode);
  N parties = Add(r, "Parties");
  Party(parties, "SellerParty", *I.Seller, false);
  Party(parties, "BuyerParty", *I.Buyer, true);
  N inv = Add(Add(r, "Invoices"), "Invoice");
  Header(inv);
  // The invoice-level taxes come from the stored breakdown and are not summed from the lines,
  // whose tax amounts are rounded one by one.
  N taxes = Add(inv, "TaxesOutputs");
  for (const auto& v : I.VatBreakdown) {
    N t = Add(taxes, "Tax");
    Text(t, "TaxTypeCode", "01");
    Text(t, "TaxRate", A2(v->Rate));
    AmountBlock(t, "TaxableBase", v->TaxableAmount);
    AmountBlock(t, "TaxAmount", v->TaxAmount);
  }
  Totals(inv);
  N items = Add(inv, "Items");
  int32_t pos = 0;
  for (const auto& l : I.Lines()) Line(items, *l, ++pos);
  Payment(inv);
  N literals = nullptr;
  for (const auto& v : I.VatBreakdown) {
    // Entries with neither reason nor code add no literal. A literal does not say which entry it
    // belongs to, so ReadInvoice can assign it only by order.
    if (v->ExemptionReason.empty() && v->ExemptionCode.empty()) continue;
    if (!literals) literals = Add(inv, "LegalLiterals");
    Text(literals, "LegalReference", First(Trim(v->ExemptionReason + " " + v->ExemptionCode), 250));
  }
  AdditionalData(inv);
  return doc;
}

// ---- reading ----

using C = const TeiXmlNode*;

// These lookups are nested without checks, as in F(F(r, "FileHeader"), "Batch"), so they depend on
// the TeiXmlNode functions accepting a parent that was not found.
N F(C P, std::string_view AName) { return TeiXmlNode::Find(P, "", AName); }
std::vector<N> All(C P, std::string_view AName) { return TeiXmlNode::FindAll(P, "", AName); }
std::string T(C P, std::string_view AName) { return TeiXmlNode::ChildText(P, "", AName); }
TeiDecimal Dec(C P, std::string_view AName) { return EiDecimalOf(T(P, AName)); }
TeiDecimal AmountOf(C P, std::string_view AName) { return Dec(F(P, AName), "TotalAmount"); }
TDate DateOf(C P, std::string_view AName) { return EiParseDate(T(P, AName)); }
// The category is inferred from the rate: zero or missing gives E, a different rate S. An entry
// written with another category at rate 0 therefore comes back as E.
std::string CategoryOf(const TeiDecimal& ARate) { return ARate.OrZero().IsZero() ? "E" : "S"; }

// Needs the invoice besides the party, because the codes of the administrative centres are stored
// in its Extensions.
void ReadParty(C P, TeiParty& AParty, TeiInvoice& I) {
  if (!P) return;
  const std::string taxNumber = T(F(P, "TaxIdentification"), "TaxIdentificationNumber");
  C holder = F(P, "LegalEntity");
  if (holder) {
    AParty.Name = T(holder, "CorporateName");
    AParty.TradingName = T(holder, "TradeName");
  } else if ((holder = F(P, "Individual"))) {
    // A natural person's name is put together from three fields; Trim removes the blanks that
    // missing ones leave at the ends.
    AParty.Name = Trim(T(holder, "Name") + " " + T(holder, "FirstSurname") + " " + T(holder, "SecondSurname"));
  }
  TeiAddress& A = *AParty.Address;
  if (C s = F(holder, "AddressInSpain")) {
    A.Line1 = T(s, "Address");
    A.PostCode = T(s, "PostCode");
    A.City = T(s, "Town");
    A.Subdivision = T(s, "Province");
    A.CountryCode = "ES";
  } else if (C o = F(holder, "OverseasAddress")) {
    A.Line1 = T(o, "Address");
    A.City = T(o, "PostCodeAndTown");
    const size_t blank = A.City.find(' ');
    // Splits only a text that starts with a digit and contains a blank: "10115 Berlin" gives
    // postcode 10115 and town Berlin, while "Dublin 2" stays whole as the town.
    if (!A.City.empty() && A.City[0] >= '0' && A.City[0] <= '9' && blank != std::string::npos) {
      A.PostCode = A.City.substr(0, blank);
      A.City.erase(0, blank + 1);
    }
    A.Subdivision = T(o, "Province");
    // Has to follow the split: the writer repeats the bare town as province, and the two are equal
    // only once the postcode is gone.
    if (A.Subdivision == A.City) A.Subdivision.clear();
    A.CountryCode = EiCountryAlpha2(T(o, "CountryCode"));
  }
  if (C c = F(holder, "ContactDetails")) {
    AParty.Contact->Phone = T(c, "Telephone");
    AParty.Contact->Email = T(c, "ElectronicMail");
    AParty.Contact->Name = T(c, "ContactPersons");
  }
  // Has to follow the address, which sets the country. For Spain a missing prefix is put back,
  // B12345678 becoming ESB12345678; a number that has it already, or one from another country, is
  // kept as read.
  AParty.VatId = A.CountryCode != "ES" || StartsText("ES", taxNumber) ? taxNumber : "ES" + taxNumber;
  for (C ac : All(F(P, "AdministrativeCentres"), "AdministrativeCentre")) {
    const std::string role = T(ac, "RoleTypeCode");
    // Maps the role back to its extension key; a role outside kCentres is ignored.
    for (const TeiCodePair& c : kCentres)
      if (role == c.To) I.Extensions[c.From] = T(ac, "CentreCode");
  }
}

// Serves lines and document alike, with the child names following from ACharge. ARound is set for
// the lines, whose amounts are written with a finer scale; document amounts are kept as read.
void ReadAllowanceCharges(C AList, const char* AName, bool ACharge, bool ARound,
                          std::vector<std::unique_ptr<TeiAllowanceCharge>>& ATarget) {
  for (C e : All(AList, AName)) {
    auto a = std::make_unique<TeiAllowanceCharge>();
    a->IsCharge = ACharge;
    a->Reason = T(e, ACharge ? "ChargeReason" : "DiscountReason");
    a->Percentage = Dec(e, ACharge ? "ChargeRate" : "DiscountRate");
    a->Amount = Dec(e, ACharge ? "ChargeAmount" : "DiscountAmount");
    if (ARound) a->Amount = a->Amount.Round(2);
    ATarget.push_back(std::move(a));
  }
}

void ReadLine(C E, TeiInvoiceLine& L, int32_t APosition) {
  L.Id = T(E, "SequenceNumber");
  if (L.Id.empty()) L.Id = std::to_string(APosition);
  L.OrderLineReference = T(E, "ReceiverTransactionReference");
  const std::string description = T(E, "ItemDescription");
  const size_t lf = description.find('\n');
  // Without a line feed lf is npos, and substr(0, npos) returns the whole text as the name.
  L.ItemName = description.substr(0, lf);
  if (lf != std::string::npos) L.ItemDescription = description.substr(lf + 1);
  L.Quantity = Dec(E, "Quantity");
  L.UnitCode = EiFacturaeUnitCode(T(E, "UnitOfMeasure"));
  // The price already refers to one unit, so no base quantity is set.
  L.NetPrice = Dec(E, "UnitPriceWithoutTax");
  ReadAllowanceCharges(F(E, "DiscountsAndRebates"), "Discount", false, true, L.AllowanceCharges);
  ReadAllowanceCharges(F(E, "Charges"), "Charge", true, true, L.AllowanceCharges);
  L.NetAmount = Dec(E, "GrossAmount").Round(2);
  L.VatRate = Dec(F(F(E, "TaxesOutputs"), "Tax"), "TaxRate");
  L.VatCategory = CategoryOf(L.VatRate);
  if (C p = F(E, "LineItemPeriod")) {
    L.PeriodStart = DateOf(p, "StartDate");
    L.PeriodEnd = DateOf(p, "EndDate");
  }
  L.Note = T(E, "AdditionalLineItemInformation");
  L.SellerItemId = T(E, "ArticleCode");
}

void ReadInvoice(C E, TeiInvoice& I) {
  C h = F(E, "InvoiceHeader");
  // Series A and number 17 give A17. The writer puts the complete number into InvoiceNumber and
  // writes no series.
  I.Id = T(h, "InvoiceSeriesCode") + T(h, "InvoiceNumber");
  const bool corrective = T(h, "InvoiceClass") == "OR";
  I.TypeCode = corrective ? "381" : "380";
  if (C c = corrective ? F(h, "Corrective") : nullptr) {
    const std::string number = T(c, "InvoiceNumber");
    // A correction without a number makes no entry, which leaves room for RelatedInvoice further
    // down.
    if (!number.empty()) I.PrecedingInvoices.push_back({T(c, "InvoiceSeriesCode") + number, DateOf(c, "InvoiceIssueDate")});
  }
  C d = F(E, "InvoiceIssueData");
  I.IssueDate = DateOf(d, "IssueDate");
  I.ActualDeliveryDate = DateOf(d, "OperationDate");
  if (C p = F(d, "InvoicingPeriod")) {
    I.PeriodStart = DateOf(p, "StartDate");
    I.PeriodEnd = DateOf(p, "EndDate");
  }
  const std::string currency = T(d, "InvoiceCurrencyCode");
  // The batch currency is already stored and stays unless the invoice names its own. The tax
  // currency test below compares against the final value, so it has to come second.
  if (!currency.empty()) I.CurrencyCode = currency;
  const std::string taxCurrency = T(d, "TaxCurrencyCode");
  if (!taxCurrency.empty() && taxCurrency != I.CurrencyCode) I.TaxCurrencyCode = taxCurrency;
  for (const std::string& note : EiNonEmptyLines(T(d, "InvoiceDescription"))) I.AddNote(note, "");
  I.PurchaseOrderReference = T(d, "ReceiverTransactionReference");
  I.ProjectReference = T(d, "FileReference");
  I.ContractReference = T(d, "ReceiverContractReference");

  for (C t : All(F(E, "TaxesOutputs"), "Tax")) {
    TeiVatBreakdown* v = I.AddVat();
    v->Rate = Dec(t, "TaxRate");
    v->TaxableAmount = AmountOf(t, "TaxableBase");
    v->TaxAmount = AmountOf(t, "TaxAmount");
    v->Category = CategoryOf(v->Rate);
  }

  C tot = F(E, "InvoiceTotals");
  // The totals are taken as the file states them and are not summed from the lines.
  I.LineTotal = Dec(tot, "TotalGrossAmount");
  ReadAllowanceCharges(F(tot, "GeneralDiscounts"), "Discount", false, false, I.AllowanceCharges);
  ReadAllowanceCharges(F(tot, "GeneralSurcharges"), "Charge", true, false, I.AllowanceCharges);
  I.AllowanceTotal = Dec(tot, "TotalGeneralDiscounts");
  I.ChargeTotal = Dec(tot, "TotalGeneralSurcharges");
  I.TaxExclusiveAmount = Dec(tot, "TotalGrossAmountBeforeTaxes");
  I.TaxTotal = Dec(tot, "TotalTaxOutputs");
  I.TaxInclusiveAmount = Dec(tot, "InvoiceTotal");
  I.PrepaidAmount = Dec(tot, "TotalPaymentsOnAccount");
  I.PayableAmount = Dec(tot, "TotalExecutableAmount");
  // The entries are read without a tax category, so the first breakdown entry lends its category
  // and rate. Breakdown and entries must both be read by now; with an empty breakdown nothing is
  // assigned.
  if (!I.VatBreakdown.empty())
    for (const auto& a : I.AllowanceCharges) {
      a->VatCategory = I.VatBreakdown.front()->Category;
      a->VatRate = I.VatBreakdown.front()->Rate;
    }

  int32_t pos = 0;
  for (C l : All(F(E, "Items"), "InvoiceLine")) ReadLine(l, *I.AddLine(), ++pos);

  if (C in = F(F(E, "PaymentDetails"), "Installment")) {
    I.DueDate = DateOf(in, "InstallmentDueDate");
    I.Payment->MeansCode = EiFacturaeMeansCode(T(in, "PaymentMeans"));
    if (C a = F(in, "AccountToBeCredited")) {
      std::string account = T(a, "IBAN");
      if (account.empty()) account = T(a, "AccountNumber");
      I.Payment->CreditTransfers.push_back({account, std::string(), T(a, "BIC")});
    }
    I.Payment->RemittanceInfo = T(in, "PaymentReconciliationReference");
    I.Payment->DebitedAccount = T(F(in, "AccountToBeDebited"), "IBAN");
  }

  // Legal references belong to the exempt entries, in order; a surplus one stays a note.
  size_t next = 0;
  // The position carries over from one reference to the next: with entries S, E, E the first
  // reference goes to the second entry, the second to the third, and a third reference becomes a
  // note.
  for (C ref : All(F(E, "LegalLiterals"), "LegalReference")) {
    while (next < I.VatBreakdown.size() && I.VatBreakdown[next]->Category == "S") ++next;
    if (next < I.VatBreakdown.size()) I.VatBreakdown[next++]->ExemptionReason = ref->Text();
    else I.AddNote(ref->Text(), "");
  }

  if (C ad = F(E, "AdditionalData")) {
    const std::string related = T(ad, "RelatedInvoice");
    // Used only if the Corrective block gave no reference, since the writer names the same invoice
    // in both places. No date is read for it, hence the 0.
    if (!related.empty() && I.PrecedingInvoices.empty()) I.PrecedingInvoices.push_back({related, 0});
    for (C a : All(F(ad, "RelatedDocuments"), "Attachment")) {
      TeiDocumentReference* doc = I.AddDocument();
      doc->Description = doc->Id = T(a, "AttachmentDescription");
      const std::string format = T(a, "AttachmentFormat");
      // The writer passes on the format but not the file name, so a name is made from it: pdf
      // gives anhang.pdf.
      doc->FileName = "anhang." + format;
      doc->MimeCode = format == "pdf" ? "application/pdf" : "application/octet-stream";
      std::string data = T(a, "AttachmentData");
      // Line breaks inside the encoded text are removed before it is decoded.
      std::erase_if(data, [](char ch) { return ch == '\r' || ch == '\n'; });
      // Text that is no Base64 leaves the attachment without content.
      if (!Base64TryDecodeLenient(data, doc->Content)) doc->Content.clear();
    }
  }
}

}  // namespace

std::string EiFacturaePaymentMeans(std::string_view AMeansCode) { return EiMapCode(kPaymentMeans, AMeansCode, "04"); }
std::string EiFacturaeUnitOfMeasure(std::string_view AUnitCode) { return EiMapCode(kUnits, AUnitCode, "05"); }
std::string EiFacturaeMeansCode(std::string_view APaymentMeans) { return EiMapCode(kMeansCodes, APaymentMeans, "58"); }
std::string EiFacturaeUnitCode(std::string_view AUnitOfMeasure) { return EiMapCode(kUnitCodes, AUnitOfMeasure, "C62"); }

// Matches the country code exactly; an empty or unlisted code counts as outside the EU and gives
// E.
std::string EiFacturaeResidenceType(std::string_view ACountryCode) {
  if (ACountryCode == "ES") return "R";
  for (const char* c : kEuCountries)
    if (ACountryCode == c) return "U";
  return "E";
}

std::unique_ptr<TeiXmlDocument> EiWriteFacturae(const TeiInvoice& AInv, std::vector<std::string>* AWarnings) {
  return TWriter(AInv, AWarnings).Run();
}

bool EiIsFacturae(const TeiXmlDocument* ADoc) {
  const TeiXmlNode* r = ADoc ? ADoc->Root() : nullptr;
  return r && r->LocalName() == "Facturae" && StartsText(kEiFacturaeStem, r->NamespaceURI());
}

std::unique_ptr<TeiInvoice> EiReadFacturae(const TeiXmlDocument& ADoc) {
  if (!EiIsFacturae(&ADoc)) throw EeiXmlError("Keine Facturae-Datei");
  auto inv = std::make_unique<TeiInvoice>();
  TeiInvoice& I = *inv;
  C r = ADoc.Root();
  I.GuidelineId = std::string(kEiFacturaeSpecification);
  I.CurrencyCode = T(F(F(r, "FileHeader"), "Batch"), "InvoiceCurrencyCode");
  C parties = F(r, "Parties");
  ReadParty(F(parties, "SellerParty"), *I.Seller, I);
  // Read after the seller, so if both parties held a centre of the same role, the buyer's code
  // would remain.
  ReadParty(F(parties, "BuyerParty"), *I.Buyer, I);
  // A single Invoice is read, even if the batch holds several.
  ReadInvoice(F(F(r, "Invoices"), "Invoice"), I);
  return inv;
}
