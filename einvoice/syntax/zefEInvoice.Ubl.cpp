/*
 * Converts between the invoice model and a UBL document tree in both directions. Writing goes
 * through one TUblWriter: Run sets the fields its helpers share and appends elements from top to
 * bottom, so the order of the statements is the order in the XML. Reading looks children up by
 * name, and there the order counts only where a later value replaces or completes an earlier one.
 * Both halves share conventions, such as the "NA" order number, the SEPA scheme and the type codes
 * 130 and 50, so a change in one half needs its counterpart in the other.
 */
#include "einvoice/syntax/zefEInvoice.Ubl.h"

#include "einvoice/syntax/zefEInvoice.Cii.h"
#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/syntax/zefEInvoice.SourceRules.h"
#include "einvoice/model/zefEInvoice.Util.h"
#include "einvoice/syntax/zefEInvoice.Xml.h"
#include "platform/rtl/zefRtl.Base64.h"

namespace {

// Built at program start from the constants of the header, so neither the writer nor the reader
// may run from the initializer of a global in another source file.
const std::string kInv(kEiUblInvoice), kCn(kEiUblCreditNote), kCac(kEiUblCac), kCbc(kEiUblCbc);

// ---- writing ----

TeiXmlNode* Agg(TeiXmlNode* N, const char* AName) { return N->Add(kCac, AName); }
// Callers have to reckon with a null result: Id and WriteLine test it before they set an
// attribute. The callers that skip the test have made sure beforehand that there is a text to
// write.
TeiXmlNode* Text(TeiXmlNode* N, const char* AName, const std::string& AText) {
  return N->AddText(kCbc, AName, AText);
}
void Date(TeiXmlNode* N, const char* AName, TDate ADate) { Text(N, AName, EiIsoDate(ADate)); }
// An unset value writes no element, while a zero that is set does, so a VAT rate of 0 stays
// distinct from no rate at all.
void Number(TeiXmlNode* N, const char* AName, const TeiDecimal& V) {
  if (V.HasValue()) Text(N, AName, EiDecimalText(V));
}
TeiXmlNode* Id(TeiXmlNode* N, const char* AName, const TeiId& AId) {
  TeiXmlNode* e = Text(N, AName, AId.Value);
  if (e && !AId.Scheme.empty()) e->SetAttr("schemeID", AId.Scheme);
  return e;
}
// The test has to come before Agg, because Agg already adds the outer element and would leave it
// in the tree without an ID.
void Ref(TeiXmlNode* N, const char* AName, const std::string& AText) {
  if (!AText.empty()) Text(Agg(N, AName), "ID", AText);
}
void TaxScheme(TeiXmlNode* N, const char* AId) { Text(Agg(N, "TaxScheme"), "ID", AId); }

void Address(TeiXmlNode* N, const char* AName, const TeiAddress& A) {
  if (A.IsEmpty()) return;
  TeiXmlNode* a = Agg(N, AName);
  Text(a, "StreetName", A.Line1);
  Text(a, "AdditionalStreetName", A.Line2);
  Text(a, "CityName", A.City);
  Text(a, "PostalZone", A.PostCode);
  Text(a, "CountrySubentity", A.Subdivision);
  if (!A.Line3.empty()) Text(Agg(a, "AddressLine"), "Line", A.Line3);
  if (!A.CountryCode.empty()) Text(Agg(a, "Country"), "IdentificationCode", A.CountryCode);
}

// Line breaks in the encoded text are removed so that the element holds one unbroken run of
// characters. EiReadUbl strips breaks and spaces again before it decodes, so it also takes wrapped
// text from other writers.
std::string OneLineBase64(const TBytes& AData) {
  std::string s = Base64Encode(AData);
  std::erase_if(s, [](char c) { return c == '\r' || c == '\n'; });
  return s;
}

}  // namespace

// An unset value writes nothing, so callers that need the element in any case pass OrZero().
// ACurrency replaces the invoice currency for this one element; Run uses it for the tax total in
// the tax currency.
void TUblWriter::Amount(TeiXmlNode* N, const char* AName, const TeiDecimal& V, int32_t AMinDecimals,
                        const std::string* ACurrency) {
  if (!V.HasValue()) return;
  TeiXmlNode* e = N->AddText(kCbc, AName, V.ToString(AMinDecimals));
  e->SetAttr("currencyID", ACurrency ? *ACurrency : FCur);
}

std::unique_ptr<TeiXmlDocument> TUblWriter::Run(const TeiInvoice& AInv, bool ACredit) {
  // The helpers read these fields instead of taking parameters, so they must be set before the
  // first element is written. FInv only points to the caller's invoice, which has to stay alive
  // during the run.
  FInv = &AInv;
  FCredit = ACredit;
  FCur = AInv.CurrencyCode;
  const TeiInvoice& I = AInv;
  auto doc = std::make_unique<TeiXmlDocument>();
  const std::string& ns = ACredit ? kCn : kInv;
  doc->DeclarePrefix("", ns);
  doc->DeclarePrefix("cac", kCac);
  doc->DeclarePrefix("cbc", kCbc);
  TeiXmlNode* r = doc->CreateRoot(ns, ACredit ? "CreditNote" : "Invoice");

  Text(r, "CustomizationID", I.GuidelineId);
  Text(r, "ProfileID", I.BusinessProcess);
  Text(r, "ID", I.Id);
  Date(r, "IssueDate", I.IssueDate);
  // UBL fixes the sequence of the children, and the two document kinds differ. A credit note has
  // no DueDate at this level and takes TaxPointDate before the type code, an invoice takes it
  // after the notes; hence the two TaxPointDate lines under opposite conditions. The due date of a
  // credit note is written by WritePaymentMeans.
  if (!ACredit) Date(r, "DueDate", I.DueDate);
  if (ACredit) Date(r, "TaxPointDate", I.TaxPointDate);
  Text(r, ACredit ? "CreditNoteTypeCode" : "InvoiceTypeCode", I.TypeCode);
  // UBL has no element for the subject code of a note, so it is joined into the text; the reader
  // separates it again with EiSplitNoteSubject.
  for (const TeiNote& n : I.Notes)
    if (!n.Text.empty()) Text(r, "Note", EiJoinNoteSubject(n.SubjectCode, n.Text));
  if (!ACredit) Date(r, "TaxPointDate", I.TaxPointDate);
  Text(r, "DocumentCurrencyCode", I.CurrencyCode);
  Text(r, "TaxCurrencyCode", I.TaxCurrencyCode);
  Text(r, "AccountingCost", I.BuyerAccountingReference);
  Text(r, "BuyerReference", I.BuyerReference);
  // Tested as a whole so that no empty InvoicePeriod is added. A date of 0 counts as not given,
  // and the VAT date code alone is enough to need the element.
  if (I.PeriodStart != 0 || I.PeriodEnd != 0 || !I.VatPointDateCode.empty()) {
    TeiXmlNode* p = Agg(r, "InvoicePeriod");
    Date(p, "StartDate", I.PeriodStart);
    Date(p, "EndDate", I.PeriodEnd);
    Text(p, "DescriptionCode", I.VatPointDateCode);
  }
  // The placeholder read goes out again: the copy names an order reference as its source did.
  if (!I.PurchaseOrderReference.empty() || !I.SalesOrderReference.empty() || I.OrderReferencePlaceholder) {
    TeiXmlNode* o = Agg(r, "OrderReference");
    // With no purchase order and the sales order "S-7", this writes the ID "NA" followed by the
    // SalesOrderID "S-7". The reader turns "NA" back into an empty order number and sets
    // OrderReferencePlaceholder.
    Text(o, "ID", I.PurchaseOrderReference.empty() ? std::string("NA") : I.PurchaseOrderReference);
    Text(o, "SalesOrderID", I.SalesOrderReference);
  }
  for (const TeiPrecedingInvoice& p : I.PrecedingInvoices) {
    TeiXmlNode* d = Agg(Agg(r, "BillingReference"), "InvoiceDocumentReference");
    Text(d, "ID", p.Id);
    Date(d, "IssueDate", p.IssueDate);
  }
  Ref(r, "DespatchDocumentReference", I.DespatchAdviceReference);
  Ref(r, "ReceiptDocumentReference", I.ReceivingAdviceReference);
  // In an invoice this reference comes before the contract, in a credit note after the additional
  // documents, so it is written at one of two places.
  if (!ACredit) Ref(r, "OriginatorDocumentReference", I.TenderOrLotReference);
  Ref(r, "ContractDocumentReference", I.ContractReference);
  // Type code 130 is what lets the reader tell the invoiced object from an ordinary attachment, as
  // both use the same element.
  if (!I.InvoicedObject.Value.empty()) {
    TeiXmlNode* d = Agg(r, "AdditionalDocumentReference");
    Id(d, "ID", I.InvoicedObject);
    Text(d, "DocumentTypeCode", "130");
  }
  // A UBL 2.1 credit note has no ProjectReference element, so the project travels as an additional
  // document with type code 50. An invoice uses ProjectReference further down.
  if (ACredit && !I.ProjectReference.empty()) {
    TeiXmlNode* d = Agg(r, "AdditionalDocumentReference");
    Text(d, "ID", I.ProjectReference);
    Text(d, "DocumentTypeCode", "50");
  }
  for (const auto& doc : I.AdditionalDocuments) {
    TeiXmlNode* d = Agg(r, "AdditionalDocumentReference");
    Text(d, "ID", doc->Id);
    if (doc->TypeCode != "916") Text(d, "DocumentTypeCode", doc->TypeCode);
    Text(d, "DocumentDescription", doc->Description);
    // With neither content nor a link the document is complete here; going on would add an empty
    // Attachment.
    if (doc->Content.empty() && doc->ExternalUri.empty()) continue;
    TeiXmlNode* a = Agg(d, "Attachment");
    if (!doc->Content.empty()) {
      TeiXmlNode* b = Text(a, "EmbeddedDocumentBinaryObject", OneLineBase64(doc->Content));
      b->SetAttr("mimeCode", doc->MimeCode);
      b->SetAttr("filename", doc->FileName);
    }
    if (!doc->ExternalUri.empty()) Text(Agg(a, "ExternalReference"), "URI", doc->ExternalUri);
  }
  if (ACredit) Ref(r, "OriginatorDocumentReference", I.TenderOrLotReference);
  if (!ACredit) Ref(r, "ProjectReference", I.ProjectReference);
  // Seller, Buyer, Payee, TaxRepresentative, DeliverToAddress and Payment are dereferenced without
  // a null test, so the model has to supply these objects even when they hold nothing.
  WriteParty(Agg(r, "AccountingSupplierParty"), *I.Seller, true);
  WriteParty(Agg(r, "AccountingCustomerParty"), *I.Buyer, false);
  if (!I.Payee->IsEmpty()) WritePayee(r);
  if (!I.TaxRepresentative->IsEmpty()) {
    const TeiParty& t = *I.TaxRepresentative;
    TeiXmlNode* p = Agg(r, "TaxRepresentativeParty");
    Text(Agg(p, "PartyName"), "Name", t.Name);
    Address(p, "PostalAddress", *t.Address);
    TeiXmlNode* ts = Agg(p, "PartyTaxScheme");
    Text(ts, "CompanyID", t.VatId);
    TaxScheme(ts, "VAT");
  }
  if (I.ActualDeliveryDate != 0 || !I.DeliverToName.empty() || !I.DeliverToLocation.IsEmpty() ||
      !I.DeliverToAddress->IsEmpty()) {
    TeiXmlNode* d = Agg(r, "Delivery");
    Date(d, "ActualDeliveryDate", I.ActualDeliveryDate);
    if (!I.DeliverToLocation.IsEmpty() || !I.DeliverToAddress->IsEmpty()) {
      TeiXmlNode* l = Agg(d, "DeliveryLocation");
      Id(l, "ID", I.DeliverToLocation);
      Address(l, "Address", *I.DeliverToAddress);
    }
    if (!I.DeliverToName.empty()) Text(Agg(Agg(d, "DeliveryParty"), "PartyName"), "Name", I.DeliverToName);
  }
  if (!I.Payment->MeansCode.empty()) {
    // Each credit transfer gets a PaymentMeans of its own, which repeats the code, the payment ID,
    // the card and the mandate. Three accounts give three elements, and only the first carries the
    // text of the payment means. Without a transfer a single element is written, with null in its
    // place.
    if (I.Payment->CreditTransfers.empty()) WritePaymentMeans(r, nullptr, true);
    bool first = true;
    for (const TeiCreditTransfer& t : I.Payment->CreditTransfers) {
      WritePaymentMeans(r, &t, first);
      first = false;
    }
  }
  if (!I.PaymentTermsText.empty()) Text(Agg(r, "PaymentTerms"), "Note", I.PaymentTermsText);
  if (!ACredit)
    for (const TeiThirdPartyPayment& p : I.ThirdPartyPayments) {
      TeiXmlNode* e = Agg(r, "PrepaidPayment");
      Text(e, "ID", p.TypeId);
      Amount(e, "PaidAmount", p.Amount);
      Text(e, "InstructionID", p.Description);
    }
  // The final argument marks the document level, where an allowance or charge states its own VAT
  // category; lines pass false.
  for (const auto& ac : I.AllowanceCharges) WriteAllowanceCharge(r, *ac, true);
  TeiXmlNode* tt = Agg(r, "TaxTotal");
  Amount(tt, "TaxAmount", I.TaxTotal.OrZero());
  for (const auto& v : I.VatBreakdown) {
    TeiXmlNode* s = Agg(tt, "TaxSubtotal");
    Amount(s, "TaxableAmount", v->TaxableAmount);
    Amount(s, "TaxAmount", v->TaxAmount.OrZero());
    TeiXmlNode* c = Agg(s, "TaxCategory");
    Text(c, "ID", v->Category);
    Number(c, "Percent", v->Rate);
    Text(c, "TaxExemptionReasonCode", v->ExemptionCode);
    Text(c, "TaxExemptionReason", v->ExemptionReason);
    TaxScheme(c, "VAT");
  }
  // The tax in the second currency goes into another TaxTotal without subtotals. The reader relies
  // on both marks, the absent subtotals and the currencyID, to keep it apart from the first one.
  if (I.TaxTotalInTaxCurrency.HasValue() && !I.TaxCurrencyCode.empty())
    Amount(Agg(r, "TaxTotal"), "TaxAmount", I.TaxTotalInTaxCurrency, 2, &I.TaxCurrencyCode);
  TeiXmlNode* m = Agg(r, "LegalMonetaryTotal");
  // The amounts taken with OrZero() appear even when the model has no value for them. The optional
  // ones, from AllowanceTotal to RoundingAmount, are left out when unset, so a total that was
  // never given does not turn into a stated 0.
  Amount(m, "LineExtensionAmount", I.LineTotal.OrZero());
  Amount(m, "TaxExclusiveAmount", I.TaxExclusiveAmount.OrZero());
  Amount(m, "TaxInclusiveAmount", I.TaxInclusiveAmount.OrZero());
  Amount(m, "AllowanceTotalAmount", I.AllowanceTotal);
  Amount(m, "ChargeTotalAmount", I.ChargeTotal);
  Amount(m, "PrepaidAmount", I.PrepaidAmount);
  Amount(m, "PayableRoundingAmount", I.RoundingAmount);
  Amount(m, "PayableAmount", I.PayableAmount.OrZero());
  for (const auto& l : I.Lines()) WriteLineTree(r, *l, 0);
  return doc;
}

void TUblWriter::WriteParty(TeiXmlNode* AParent, const TeiParty& P, bool ASeller) {
  TeiXmlNode* p = Agg(AParent, "Party");
  Id(p, "EndpointID", P.ElectronicAddress);
  for (const TeiId& id : P.Identifiers) Id(Agg(p, "PartyIdentification"), "ID", id);
  // The creditor identifier is written at one place: here when there is no payee, otherwise in
  // WritePayee. The scheme "SEPA" lets the reader pick it out from the ordinary identifiers.
  if (ASeller && !FInv->Payment->CreditorId.empty() && FInv->Payee->IsEmpty())
    Id(Agg(p, "PartyIdentification"), "ID", TeiId::Create(FInv->Payment->CreditorId, "SEPA"));
  // For seller and buyer, PartyName holds the trading name, and the party's Name goes into
  // PartyLegalEntity below. The payee and the tax representative have their Name in PartyName
  // instead, and the reader follows the same split.
  if (!P.TradingName.empty()) Text(Agg(p, "PartyName"), "Name", P.TradingName);
  Address(p, "PostalAddress", *P.Address);
  if (!P.VatId.empty()) {
    TeiXmlNode* t = Agg(p, "PartyTaxScheme");
    Text(t, "CompanyID", P.VatId);
    TaxScheme(t, "VAT");
  }
  // A second PartyTaxScheme, told apart by its scheme ID alone: ReadParty takes "VAT" as the VAT
  // number and whatever else it finds as the tax registration.
  if (!P.TaxRegistrationId.empty()) {
    TeiXmlNode* t = Agg(p, "PartyTaxScheme");
    Text(t, "CompanyID", P.TaxRegistrationId);
    TaxScheme(t, "FC");
  }
  TeiXmlNode* le = Agg(p, "PartyLegalEntity");
  Text(le, "RegistrationName", P.Name);
  Id(le, "CompanyID", P.LegalRegistration);
  Text(le, "CompanyLegalForm", P.LegalInfo);
  if (!P.Contact->IsEmpty()) {
    TeiXmlNode* c = Agg(p, "Contact");
    Text(c, "Name", P.Contact->Name);
    Text(c, "Telephone", P.Contact->Phone);
    Text(c, "ElectronicMail", P.Contact->Email);
  }
}

void TUblWriter::WritePayee(TeiXmlNode* ARoot) {
  const TeiParty& P = *FInv->Payee;
  TeiXmlNode* p = Agg(ARoot, "PayeeParty");
  // Only the first identifier of the payee goes out; the creditor identifier may follow as a
  // second PartyIdentification.
  if (!P.Identifiers.empty()) Id(Agg(p, "PartyIdentification"), "ID", P.Identifiers.front());
  if (!FInv->Payment->CreditorId.empty())
    Id(Agg(p, "PartyIdentification"), "ID", TeiId::Create(FInv->Payment->CreditorId, "SEPA"));
  Text(Agg(p, "PartyName"), "Name", P.Name);
  if (!P.LegalRegistration.IsEmpty()) Id(Agg(p, "PartyLegalEntity"), "CompanyID", P.LegalRegistration);
}

// Run calls this only with a non-empty MeansCode, so the code element has a text and can carry the
// name attribute. ATransfer is null when the payment has no credit transfer, and the account is
// then left out.
void TUblWriter::WritePaymentMeans(TeiXmlNode* ARoot, const TeiCreditTransfer* ATransfer, bool AFirst) {
  const TeiPayment& P = *FInv->Payment;
  TeiXmlNode* m = Agg(ARoot, "PaymentMeans");
  TeiXmlNode* code = Text(m, "PaymentMeansCode", P.MeansCode);
  if (AFirst && !P.MeansText.empty()) code->SetAttr("name", P.MeansText);
  if (FCredit) Date(m, "PaymentDueDate", FInv->DueDate);
  Text(m, "PaymentID", P.RemittanceInfo);
  if (!P.CardPan.empty()) {
    TeiXmlNode* c = Agg(m, "CardAccount");
    Text(c, "PrimaryAccountNumberID", P.CardPan);
    // The schema demands a NetworkID in a card account, so a fixed text is filled in; the reader
    // does not look at it.
    Text(c, "NetworkID", "NA");
    Text(c, "HolderName", P.CardHolder);
  }
  if (ATransfer && !ATransfer->AccountId.empty()) {
    TeiXmlNode* a = Agg(m, "PayeeFinancialAccount");
    Text(a, "ID", ATransfer->AccountId);
    Text(a, "Name", ATransfer->AccountName);
    if (!ATransfer->ServiceProviderId.empty())
      Text(Agg(a, "FinancialInstitutionBranch"), "ID", ATransfer->ServiceProviderId);
  }
  if (!P.MandateId.empty() || !P.DebitedAccount.empty()) {
    TeiXmlNode* d = Agg(m, "PaymentMandate");
    Text(d, "ID", P.MandateId);
    if (!P.DebitedAccount.empty()) Text(Agg(d, "PayerFinancialAccount"), "ID", P.DebitedAccount);
  }
}

// Serves both the document and its lines. A line names its VAT category once, under Item, so the
// category is added here only at document level.
void TUblWriter::WriteAllowanceCharge(TeiXmlNode* AParent, const TeiAllowanceCharge& A, bool ADocumentLevel) {
  TeiXmlNode* e = Agg(AParent, "AllowanceCharge");
  Text(e, "ChargeIndicator", A.IsCharge ? "true" : "false");
  Text(e, "AllowanceChargeReasonCode", A.ReasonCode);
  Text(e, "AllowanceChargeReason", A.Reason);
  Number(e, "MultiplierFactorNumeric", A.Percentage);
  Amount(e, "Amount", A.Amount);
  Amount(e, "BaseAmount", A.BaseAmount);
  if (ADocumentLevel && !A.VatCategory.empty()) {
    TeiXmlNode* c = Agg(e, "TaxCategory");
    Text(c, "ID", A.VatCategory);
    Number(c, "Percent", A.VatRate);
    TaxScheme(c, "VAT");
  }
}

// Nested to the depth the readers accept; the sub-lines below the last level are written flat
// at that level, so no line is lost.
void TUblWriter::WriteLineTree(TeiXmlNode* AParent, const TeiInvoiceLine& L, int32_t ADepth) {
  TeiXmlNode* e = WriteLine(AParent, L, ADepth > 0);
  // The line at ADepth holds its sub-lines at ADepth + 1, and these may nest further only while
  // ADepth + 2 is below the limit. With a limit of 4, depths 0 and 1 recurse, and a line at depth
  // 2 takes all its descendants as direct children at depth 3, the last level that ReadLine opens.
  if (ADepth + 2 < kEiCiiMaxLineDepth) {
    for (const auto& s : L.SubLines) WriteLineTree(e, *s, ADepth + 1);
    return;
  }
  std::vector<const TeiInvoiceLine*> stack;
  for (auto it = L.SubLines.rbegin(); it != L.SubLines.rend(); ++it) stack.push_back(it->get());
  while (!stack.empty()) {
    const TeiInvoiceLine* s = stack.back();
    stack.pop_back();
    WriteLine(e, *s, true);
    for (auto it = s->SubLines.rbegin(); it != s->SubLines.rend(); ++it) stack.push_back(it->get());
  }
}

// Hands back the new element so that WriteLineTree can append the sub-lines to it. They thereby
// follow Price, which is where the UBL sequence has them.
TeiXmlNode* TUblWriter::WriteLine(TeiXmlNode* AParent, const TeiInvoiceLine& L, bool ASub) {
  const char* name = ASub ? (FCredit ? "SubCreditNoteLine" : "SubInvoiceLine")
                          : (FCredit ? "CreditNoteLine" : "InvoiceLine");
  TeiXmlNode* e = Agg(AParent, name);
  Text(e, "ID", L.Id);
  Text(e, "Note", L.Note);
  if (L.Quantity.HasValue()) {
    TeiXmlNode* q = Text(e, FCredit ? "CreditedQuantity" : "InvoicedQuantity", EiDecimalText(L.Quantity));
    if (!L.UnitCode.empty()) q->SetAttr("unitCode", L.UnitCode);
  }
  Amount(e, "LineExtensionAmount", L.NetAmount);
  Text(e, "AccountingCost", L.AccountingReference);
  if (L.PeriodStart != 0 || L.PeriodEnd != 0) {
    TeiXmlNode* p = Agg(e, "InvoicePeriod");
    Date(p, "StartDate", L.PeriodStart);
    Date(p, "EndDate", L.PeriodEnd);
  }
  if (!L.OrderLineReference.empty()) Text(Agg(e, "OrderLineReference"), "LineID", L.OrderLineReference);
  if (!L.ObjectId.Value.empty()) {
    TeiXmlNode* d = Agg(e, "DocumentReference");
    Id(d, "ID", L.ObjectId);
    Text(d, "DocumentTypeCode", "130");
  }
  for (const auto& ac : L.AllowanceCharges) WriteAllowanceCharge(e, *ac, false);
  TeiXmlNode* it = Agg(e, "Item");
  Text(it, "Description", L.ItemDescription);
  Text(it, "Name", L.ItemName);
  if (!L.BuyerItemId.empty()) Text(Agg(it, "BuyersItemIdentification"), "ID", L.BuyerItemId);
  if (!L.SellerItemId.empty()) Text(Agg(it, "SellersItemIdentification"), "ID", L.SellerItemId);
  if (!L.StandardItemId.Value.empty()) Id(Agg(it, "StandardItemIdentification"), "ID", L.StandardItemId);
  if (!L.OriginCountry.empty()) Text(Agg(it, "OriginCountry"), "IdentificationCode", L.OriginCountry);
  for (const TeiId& c : L.Classifications) {
    TeiXmlNode* code = Text(Agg(it, "CommodityClassification"), "ItemClassificationCode", c.Value);
    // Without a code element there is nothing to carry the list attributes.
    if (!code) continue;
    if (!c.Scheme.empty()) code->SetAttr("listID", c.Scheme);
    if (!c.SchemeVersion.empty()) code->SetAttr("listVersionID", c.SchemeVersion);
  }
  if (!L.VatCategory.empty()) {
    TeiXmlNode* c = Agg(it, "ClassifiedTaxCategory");
    Text(c, "ID", L.VatCategory);
    Number(c, "Percent", L.VatRate);
    TaxScheme(c, "VAT");
  }
  for (const TeiItemAttribute& a : L.Attributes) {
    TeiXmlNode* p = Agg(it, "AdditionalItemProperty");
    Text(p, "Name", a.Name);
    Text(p, "Value", a.Value);
  }
  // The net price decides whether there is a Price at all; base quantity, discount and gross price
  // are details inside it and are not written without it.
  if (L.NetPrice.HasValue()) {
    TeiXmlNode* p = Agg(e, "Price");
    // The 0 lifts the default minimum of two decimals, since a unit price is written with the
    // precision it has and not as a sum of money.
    Amount(p, "PriceAmount", L.NetPrice, 0);
    if (L.PriceBaseQuantity.HasValue()) {
      TeiXmlNode* q = Text(p, "BaseQuantity", EiDecimalText(L.PriceBaseQuantity));
      if (!L.PriceBaseUnitCode.empty()) q->SetAttr("unitCode", L.PriceBaseUnitCode);
    }
    if (L.PriceDiscount.HasValue() || L.GrossPrice.HasValue()) {
      TeiXmlNode* a = Agg(p, "AllowanceCharge");
      Text(a, "ChargeIndicator", "false");
      // With a gross price of 10 and no discount this gives Amount 0 and BaseAmount 10. With a
      // discount alone, BaseAmount is left out, because Amount skips unset values.
      Amount(a, "Amount", L.PriceDiscount.OrZero(), 0);
      Amount(a, "BaseAmount", L.GrossPrice, 0);
    }
  }
  return e;
}

std::unique_ptr<TeiXmlDocument> EiWriteUbl(const TeiInvoice& AInv, bool ACredit) {
  TUblWriter w;
  return w.Run(AInv, ACredit);
}

// Takes the document kind from the invoice itself, whereas EiWriteUbl leaves the choice to its
// caller.
std::unique_ptr<TeiXmlDocument> EiInvoiceToUbl(const TeiInvoice& AInv) {
  return EiWriteUbl(AInv, AInv.Kind() == ikCreditNote);
}

// ---- reading ----

namespace {

using N = const TeiXmlNode*;

// The lookups are chained, as in T(A(E, "Country"), "IdentificationCode"), and pass on what Find
// returns without a test. Find, FindAll and ChildText therefore have to accept a null node, or
// each optional aggregate would need a check of its own.
N A(N ANode, std::string_view AName) { return TeiXmlNode::Find(ANode, kCac, AName); }
std::string T(N ANode, std::string_view AName) { return TeiXmlNode::ChildText(ANode, kCbc, AName); }
TeiDecimal Dec(N ANode, std::string_view AName) { return EiDecimalOf(T(ANode, AName)); }
TDate DateOf(N ANode, std::string_view AName) { return EiParseDate(T(ANode, AName)); }
TeiId IdOf(N ANode, std::string_view AName) {
  N e = TeiXmlNode::Find(ANode, kCbc, AName);
  return e ? TeiId::Create(e->Text(), e->Attr("", "schemeID")) : TeiId();
}
std::vector<TeiXmlNode*> All(N ANode, std::string_view AName) { return TeiXmlNode::FindAll(ANode, kCac, AName); }

// Folds only the letters A to Z, independent of the locale, and compares other bytes exactly. That
// is enough for the fixed words "SEPA" and "true".
bool SameIgnoringCase(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i) {
    auto low = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (low(A[i]) != low(B[i])) return false;
  }
  return true;
}

// A missing element leaves the address as it was, so the caller need not test for it.
void ReadAddress(N E, TeiAddress& Ad) {
  if (!E) return;
  Ad.Line1 = T(E, "StreetName");
  Ad.Line2 = T(E, "AdditionalStreetName");
  Ad.Line3 = T(A(E, "AddressLine"), "Line");
  Ad.City = T(E, "CityName");
  Ad.PostCode = T(E, "PostalZone");
  Ad.Subdivision = T(E, "CountrySubentity");
  Ad.CountryCode = T(A(E, "Country"), "IdentificationCode");
}

// AInv is given for the seller only. An identifier with the scheme SEPA then becomes the creditor
// identifier of the payment and is kept out of P.Identifiers; for the buyer, with AInv null, it
// stays an ordinary identifier.
void ReadParty(N E, TeiParty& P, TeiInvoice* AInv) {
  if (!E) return;
  P.ElectronicAddress = IdOf(E, "EndpointID");
  for (N pi : All(E, "PartyIdentification")) {
    TeiId id = IdOf(pi, "ID");
    if (AInv && SameIgnoringCase(id.Scheme, "SEPA")) AInv->Payment->CreditorId = id.Value;
    else if (!id.Value.empty()) P.Identifiers.push_back(std::move(id));
  }
  P.TradingName = T(A(E, "PartyName"), "Name");
  ReadAddress(A(E, "PostalAddress"), *P.Address);
  // If several elements have the same meaning, the last one wins, as each assignment replaces the
  // one before.
  for (N ts : All(E, "PartyTaxScheme")) {
    if (T(A(ts, "TaxScheme"), "ID") == "VAT") P.VatId = T(ts, "CompanyID");
    else P.TaxRegistrationId = T(ts, "CompanyID");
  }
  if (N le = A(E, "PartyLegalEntity")) {
    P.Name = T(le, "RegistrationName");
    P.LegalRegistration = IdOf(le, "CompanyID");
    P.LegalInfo = T(le, "CompanyLegalForm");
  }
  if (N c = A(E, "Contact")) {
    P.Contact->Name = T(c, "Name");
    P.Contact->Phone = T(c, "Telephone");
    P.Contact->Email = T(c, "ElectronicMail");
  }
}

void ReadAllowanceCharge(N E, TeiAllowanceCharge& Ac) {
  Ac.IsCharge = SameIgnoringCase(T(E, "ChargeIndicator"), "true");
  Ac.ReasonCode = T(E, "AllowanceChargeReasonCode");
  Ac.Reason = T(E, "AllowanceChargeReason");
  Ac.Percentage = Dec(E, "MultiplierFactorNumeric");
  Ac.Amount = Dec(E, "Amount");
  Ac.BaseAmount = Dec(E, "BaseAmount");
  if (N c = A(E, "TaxCategory")) {
    Ac.VatCategory = T(c, "ID");
    Ac.VatRate = Dec(c, "Percent");
  }
}

void ReadLineFields(N E, TeiInvoiceLine& L) {
  L.Id = T(E, "ID");
  L.Note = T(E, "Note");
  N q = TeiXmlNode::Find(E, kCbc, "InvoicedQuantity");
  // This function is not told which kind of document it reads, so it tries the invoice name first
  // and then that of the credit note.
  if (!q) q = TeiXmlNode::Find(E, kCbc, "CreditedQuantity");
  if (q) {
    L.Quantity = EiDecimalOf(q->Text());
    L.UnitCode = q->Attr("", "unitCode");
  }
  L.NetAmount = Dec(E, "LineExtensionAmount");
  L.AccountingReference = T(E, "AccountingCost");
  if (N p = A(E, "InvoicePeriod")) {
    L.PeriodStart = DateOf(p, "StartDate");
    L.PeriodEnd = DateOf(p, "EndDate");
  }
  L.OrderLineReference = T(A(E, "OrderLineReference"), "LineID");
  // A reference with type code 130 is always taken, another one only while no object is known.
  // With "X" lacking a code and "Y" coded 130, the result is "Y" in either order.
  for (N d : All(E, "DocumentReference"))
    if (T(d, "DocumentTypeCode") == "130" || L.ObjectId.Value.empty()) L.ObjectId = IdOf(d, "ID");
  for (N ac : All(E, "AllowanceCharge")) {
    L.AllowanceCharges.push_back(std::make_unique<TeiAllowanceCharge>());
    ReadAllowanceCharge(ac, *L.AllowanceCharges.back());
  }
  if (N it = A(E, "Item")) {
    L.ItemDescription = T(it, "Description");
    L.ItemName = T(it, "Name");
    L.BuyerItemId = T(A(it, "BuyersItemIdentification"), "ID");
    L.SellerItemId = T(A(it, "SellersItemIdentification"), "ID");
    L.StandardItemId = IdOf(A(it, "StandardItemIdentification"), "ID");
    L.OriginCountry = T(A(it, "OriginCountry"), "IdentificationCode");
    // A classification without a code element is passed over, so no empty entry gets into the
    // list.
    for (N c : All(it, "CommodityClassification"))
      if (N code = TeiXmlNode::Find(c, kCbc, "ItemClassificationCode"))
        L.Classifications.push_back(TeiId{code->Text(), code->Attr("", "listID"), code->Attr("", "listVersionID")});
    if (N c = A(it, "ClassifiedTaxCategory")) {
      L.VatCategory = T(c, "ID");
      L.VatRate = Dec(c, "Percent");
    }
    for (N p : All(it, "AdditionalItemProperty")) L.Attributes.push_back({T(p, "Name"), T(p, "Value")});
  }
  if (N p = A(E, "Price")) {
    L.NetPrice = Dec(p, "PriceAmount");
    if (N b = TeiXmlNode::Find(p, kCbc, "BaseQuantity")) {
      L.PriceBaseQuantity = EiDecimalOf(b->Text());
      L.PriceBaseUnitCode = b->Attr("", "unitCode");
    }
    if (N ac = A(p, "AllowanceCharge")) {
      L.PriceDiscount = Dec(ac, "Amount");
      L.GrossPrice = Dec(ac, "BaseAmount");
    }
  }
}

// A line and its sub-lines; sub-lines below the deepest allowed level join the lines of that level.
void ReadLine(N E, std::vector<std::unique_ptr<TeiInvoiceLine>>& AList, int32_t ADepth) {
  AList.push_back(std::make_unique<TeiInvoiceLine>());
  // The reference is to the line object, which its unique_ptr keeps in place. It stays valid when
  // AList grows in the recursion below, which a reference to the list element would not.
  TeiInvoiceLine& L = *AList.back();
  ReadLineFields(E, L);
  // At the last level the children go into AList itself and ADepth stays the same, so the limit is
  // not exceeded. With a limit of 4, a child of a line at depth 3 is appended to the list at depth
  // 3, behind its parent. This matches the flattening in WriteLineTree.
  const bool nest = ADepth + 1 < kEiCiiMaxLineDepth;
  auto& target = nest ? L.SubLines : AList;
  // Both names are tried whatever the document kind, so sub-lines are found under either; should a
  // line mix them, those named SubInvoiceLine come first.
  for (const char* name : {"SubInvoiceLine", "SubCreditNoteLine"})
    for (N s : All(E, name)) ReadLine(s, target, nest ? ADepth + 1 : ADepth);
}

}  // namespace

// Name and namespace have to fit together: an Invoice root in the credit note namespace is
// refused. A null document or one without a root gives false.
bool EiIsUbl(const TeiXmlDocument* ADoc) {
  const TeiXmlNode* r = ADoc ? ADoc->Root() : nullptr;
  if (!r) return false;
  return (r->LocalName() == "Invoice" && r->NamespaceURI() == kEiUblInvoice) ||
         (r->LocalName() == "CreditNote" && r->NamespaceURI() == kEiUblCreditNote);
}

std::unique_ptr<TeiInvoice> EiReadUbl(const TeiXmlDocument& ADoc) {
  // This guard also ensures that the root exists, which the rest of the function uses without a
  // test.
  if (!EiIsUbl(&ADoc)) throw EeiXmlError("Kein UBL-Rechnungsdokument (Invoice/CreditNote)");
  auto inv = std::make_unique<TeiInvoice>();
  TeiInvoice& I = *inv;
  N r = ADoc.Root();
  const bool credit = r->LocalName() == "CreditNote";
  I.GuidelineId = T(r, "CustomizationID");
  I.BusinessProcess = T(r, "ProfileID");
  I.Id = T(r, "ID");
  I.IssueDate = DateOf(r, "IssueDate");
  I.DueDate = DateOf(r, "DueDate");
  I.TypeCode = T(r, credit ? "CreditNoteTypeCode" : "InvoiceTypeCode");
  for (N n : TeiXmlNode::FindAll(r, kCbc, "Note")) {
    std::string code, text;
    // The split delivers the code before the text, while AddNote takes the text first; mind the
    // order when changing either call.
    EiSplitNoteSubject(n->Text(), code, text);
    I.AddNote(text, code);
  }
  I.TaxPointDate = DateOf(r, "TaxPointDate");
  I.CurrencyCode = T(r, "DocumentCurrencyCode");
  I.TaxCurrencyCode = T(r, "TaxCurrencyCode");
  I.BuyerAccountingReference = T(r, "AccountingCost");
  I.BuyerReference = T(r, "BuyerReference");
  if (N p = A(r, "InvoicePeriod")) {
    I.PeriodStart = DateOf(p, "StartDate");
    I.PeriodEnd = DateOf(p, "EndDate");
    I.VatPointDateCode = T(p, "DescriptionCode");
  }
  if (N o = A(r, "OrderReference")) {
    I.PurchaseOrderReference = T(o, "ID");
    // Undoes the writer's placeholder. The flag remembers that an OrderReference was present, so
    // Run writes it again even if there is no sales order either.
    if (I.PurchaseOrderReference == "NA") {
      I.PurchaseOrderReference.clear();
      I.OrderReferencePlaceholder = true;
    }
    I.SalesOrderReference = T(o, "SalesOrderID");
  }
  for (N b : All(r, "BillingReference"))
    if (N d = A(b, "InvoiceDocumentReference")) I.PrecedingInvoices.push_back({T(d, "ID"), DateOf(d, "IssueDate")});
  I.DespatchAdviceReference = T(A(r, "DespatchDocumentReference"), "ID");
  I.ReceivingAdviceReference = T(A(r, "ReceiptDocumentReference"), "ID");
  I.TenderOrLotReference = T(A(r, "OriginatorDocumentReference"), "ID");
  I.ContractReference = T(A(r, "ContractDocumentReference"), "ID");
  I.ProjectReference = T(A(r, "ProjectReference"), "ID");
  // One element name serves three purposes, told apart by the type code: 130 is the invoiced
  // object, 50 the project in a credit note, and the rest become attached documents. In an
  // invoice, code 50 stays an ordinary document, because the project has its own element there.
  for (N d : All(r, "AdditionalDocumentReference")) {
    const std::string code = T(d, "DocumentTypeCode");
    if (code == "130") {
      I.InvoicedObject = IdOf(d, "ID");
    } else if (code == "50" && credit) {
      I.ProjectReference = T(d, "ID");
    } else {
      TeiDocumentReference* doc = I.AddDocument();
      doc->Id = T(d, "ID");
      doc->TypeCode = code;
      doc->Description = T(d, "DocumentDescription");
      if (N a = A(d, "Attachment")) {
        if (N b = TeiXmlNode::Find(a, kCbc, "EmbeddedDocumentBinaryObject")) {
          std::string text = b->Text();
          // Indented or wrapped XML brings breaks and spaces into the text, which are no part of
          // the Base64 data and are taken out before decoding.
          std::erase_if(text, [](char c) { return c == '\n' || c == '\r' || c == ' '; });
          // Text that is no Base64 gives an attachment without content.
          if (!Base64TryDecode(text, doc->Content)) doc->Content.clear();
          doc->MimeCode = b->Attr("", "mimeCode");
          doc->FileName = b->Attr("", "filename");
        }
        doc->ExternalUri = T(A(a, "ExternalReference"), "URI");
      }
    }
  }
  // Passing the invoice lets ReadParty store a SEPA identifier of the seller in the payment.
  ReadParty(A(A(r, "AccountingSupplierParty"), "Party"), *I.Seller, &I);
  ReadParty(A(A(r, "AccountingCustomerParty"), "Party"), *I.Buyer, nullptr);
  if (N p = A(r, "PayeeParty")) {
    for (N pi : All(p, "PartyIdentification")) {
      TeiId id = IdOf(pi, "ID");
      // Runs after the seller has been read, so a creditor identifier given at the payee replaces
      // one found there. The writer uses only one of the two places.
      if (SameIgnoringCase(id.Scheme, "SEPA")) I.Payment->CreditorId = id.Value;
      else I.Payee->Identifiers.push_back(std::move(id));
    }
    I.Payee->Name = T(A(p, "PartyName"), "Name");
    I.Payee->LegalRegistration = IdOf(A(p, "PartyLegalEntity"), "CompanyID");
  }
  if (N t = A(r, "TaxRepresentativeParty")) {
    I.TaxRepresentative->Name = T(A(t, "PartyName"), "Name");
    ReadAddress(A(t, "PostalAddress"), *I.TaxRepresentative->Address);
    I.TaxRepresentative->VatId = T(A(t, "PartyTaxScheme"), "CompanyID");
  }
  if (N d = A(r, "Delivery")) {
    I.ActualDeliveryDate = DateOf(d, "ActualDeliveryDate");
    I.DeliverToLocation = IdOf(A(d, "DeliveryLocation"), "ID");
    ReadAddress(A(A(d, "DeliveryLocation"), "Address"), *I.DeliverToAddress);
    I.DeliverToName = T(A(A(d, "DeliveryParty"), "PartyName"), "Name");
  }
  TeiPayment& P = *I.Payment;
  // Several PaymentMeans are merged into one payment. Credit transfers add up, while the code,
  // card and mandate come from the last element that has them. The means text and the payment ID
  // are replaced only by a non-empty value, so a name given on the first element alone, as the
  // writer does it, survives the later ones.
  for (N m : All(r, "PaymentMeans")) {
    if (N c = TeiXmlNode::Find(m, kCbc, "PaymentMeansCode")) {
      P.MeansCode = c->Text();
      const std::string name = c->Attr("", "name");
      if (!name.empty()) P.MeansText = name;
    }
    // Asked only while no due date is known: a DueDate at the root wins, and among several
    // PaymentMeans the first one with a date does.
    if (I.DueDate == 0) I.DueDate = DateOf(m, "PaymentDueDate");
    const std::string pid = T(m, "PaymentID");
    if (!pid.empty()) P.RemittanceInfo = pid;
    if (N c = A(m, "CardAccount")) {
      P.CardPan = T(c, "PrimaryAccountNumberID");
      P.CardHolder = T(c, "HolderName");
    }
    if (N a = A(m, "PayeeFinancialAccount"))
      P.CreditTransfers.push_back({T(a, "ID"), T(a, "Name"), T(A(a, "FinancialInstitutionBranch"), "ID")});
    if (N d = A(m, "PaymentMandate")) {
      P.MandateId = T(d, "ID");
      P.DebitedAccount = T(A(d, "PayerFinancialAccount"), "ID");
    }
  }
  I.PaymentTermsText = T(A(r, "PaymentTerms"), "Note");
  for (N p : All(r, "PrepaidPayment"))
    I.ThirdPartyPayments.push_back({T(p, "ID"), Dec(p, "PaidAmount"), T(p, "InstructionID")});
  // Whatever kind the argument asks for, ReadAllowanceCharge sets IsCharge from the XML straight
  // afterwards.
  for (N ac : All(r, "AllowanceCharge")) ReadAllowanceCharge(ac, *I.AddAllowanceCharge(false));
  for (N tt : All(r, "TaxTotal")) {
    N amount = TeiXmlNode::Find(tt, kCbc, "TaxAmount");
    if (!amount) continue;
    const std::string cur = amount->Attr("", "currencyID");
    const auto subs = All(tt, "TaxSubtotal");
    // Only a total without subtotals, in the tax currency, and with that currency differing from
    // the invoice currency goes to TaxTotalInTaxCurrency. With an invoice in EUR and SEK as tax
    // currency, a bare total in SEK lands there, while one in EUR, or one with subtotals, sets
    // TaxTotal. Both currency codes must therefore be read before this loop.
    if (!subs.empty() || I.TaxCurrencyCode.empty() || cur != I.TaxCurrencyCode || cur == I.CurrencyCode) {
      I.TaxTotal = EiDecimalOf(amount->Text());
      for (N s : subs) {
        TeiVatBreakdown* v = I.AddVat();
        v->TaxableAmount = Dec(s, "TaxableAmount");
        v->TaxAmount = Dec(s, "TaxAmount");
        if (N c = A(s, "TaxCategory")) {
          v->Category = T(c, "ID");
          v->Rate = Dec(c, "Percent");
          v->ExemptionCode = T(c, "TaxExemptionReasonCode");
          v->ExemptionReason = T(c, "TaxExemptionReason");
        }
      }
    } else {
      I.TaxTotalInTaxCurrency = EiDecimalOf(amount->Text());
    }
  }
  if (N m = A(r, "LegalMonetaryTotal")) {
    I.LineTotal = Dec(m, "LineExtensionAmount");
    I.TaxExclusiveAmount = Dec(m, "TaxExclusiveAmount");
    I.TaxInclusiveAmount = Dec(m, "TaxInclusiveAmount");
    I.AllowanceTotal = Dec(m, "AllowanceTotalAmount");
    I.ChargeTotal = Dec(m, "ChargeTotalAmount");
    I.PrepaidAmount = Dec(m, "PrepaidAmount");
    I.RoundingAmount = Dec(m, "PayableRoundingAmount");
    I.PayableAmount = Dec(m, "PayableAmount");
  }
  // Starts at depth 0, as WriteLineTree does, so that both count the levels alike.
  for (const char* name : {"InvoiceLine", "CreditNoteLine"})
    for (N l : All(r, name)) ReadLine(l, I.Lines(), 0);
  // The judge is given the XML and not the model, so it can also look at content that the mapping
  // above does not keep.
  inv->SourceFindings = EiJudgeUblSource(ADoc);
  return inv;
}
