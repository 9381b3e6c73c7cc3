/*
 * Converts between the invoice model and an ebInterface XML tree. For output, EiWriteEbInterface
 * hands the invoice to TWriter, whose Run builds the tree from the root down and lets helpers
 * append their sections, so the order of calls is the order of elements. For input,
 * EiReadEbInterface checks the root and TReader then fills a new invoice. The reader undoes
 * several defaults and placeholders that the writer inserts, so the two sides have to be changed
 * together. It sums up line, allowance, charge and tax totals last, from what it has read.
 */
#include "einvoice/syntax/zefEInvoice.EbInterface.h"

#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/model/zefEInvoice.Util.h"
#include "einvoice/syntax/zefEInvoice.Xml.h"

namespace {

using N = TeiXmlNode*;
using C = const TeiXmlNode*;

const char* const kWarnSubLines = "Unterpositionen werden in ebInterface nicht abgebildet.";

// Codes without a row become "Invoice", so 380 needs none. Several codes share one type: 381, 396
// and 532 all give CreditMemo.
const TeiCodePair kDocumentTypes[] = {{"381", "CreditMemo"},   {"396", "CreditMemo"},
                                    {"532", "CreditMemo"},   {"386", "InvoiceForAdvancePayment"},
                                    {"389", "SelfBilling"},  {"875", "FinalSettlement"},
                                    {"877", "FinalSettlement"}, {"326", "InvoiceForPartialDelivery"},
                                    {"383", "SubsequentDebit"}};
// The way back picks one code per type, so a round trip can change it: 396 is written as
// CreditMemo and read as 381, 875 as FinalSettlement and read as 877. SubsequentCredit is accepted
// on reading although kDocumentTypes does not yield it.
const TeiCodePair kTypeCodes[] = {{"CreditMemo", "381"},      {"SubsequentCredit", "381"},
                                {"InvoiceForAdvancePayment", "386"}, {"SelfBilling", "389"},
                                {"FinalSettlement", "877"}, {"InvoiceForPartialDelivery", "326"},
                                {"SubsequentDebit", "383"}};

std::string A2(const TeiDecimal& V) { return EiRoundedText(V, 2, 2); }
// The finer scale is for quantities and unit prices; amounts and percentages go through A2.
std::string Q4(const TeiDecimal& V) { return EiRoundedText(V, 4, 2); }
// VAT on an amount at a percentage rate, to two decimals: 250.00 at 20 gives 5000 / 100 = 50.00.
// OrZero makes a missing amount or rate count as zero.
TeiDecimal Tax(const TeiDecimal& AAmount, const TeiDecimal& ARate) {
  return (AAmount.OrZero() * ARate.OrZero()).Divide(100, 2);
}

// ---- writing ----

class TWriter {
 public:
  TWriter(const TeiInvoice& AInv, std::vector<std::string>* AWarnings)
      : I(AInv), FWarnings(AWarnings), FNs(kEiEbInterfaceNamespace) {}
  std::unique_ptr<TeiXmlDocument> Run();

 private:
  // Held by reference, so the invoice must outlive the writer; EiWriteEbInterface ensures this by
  // running a temporary TWriter within one statement.
  const TeiInvoice& I;
  std::vector<std::string>* FWarnings;
  const std::string FNs;

  // Add and Text create their elements in FNs, the namespace that Run declares for the empty
  // prefix.
  N Add(N P, const char* AName) { return P->Add(FNs, AName); }
  N Text(N P, const char* AName, std::string AText) { return P->AddText(FNs, AName, std::move(AText)); }
  void Date(N P, const char* AName, TDate ADate) { Text(P, AName, EiIsoDate(ADate)); }
  // Left out together with its attribute when the text is empty.
  void TextAttr(N P, const char* AName, std::string AText, const char* AAttr, std::string AValue) {
    if (N e = Text(P, AName, std::move(AText))) e->SetAttr(AAttr, std::move(AValue));
  }
  void TaxItem(N P, const TeiDecimal& ATaxable, const TeiDecimal& ARate, const TeiDecimal& ATax,
               const std::string& ACategory);
  // The code serves as element text and as attribute, and an empty one writes no Country. The
  // reader takes only the attribute.
  void Country(N P, const std::string& ACode) { TextAttr(P, "Country", ACode, "CountryCode", ACode); }
  void Party(N P, const TeiParty& AParty, const std::string& AOrderId);
  void Line(N AList, const TeiInvoiceLine& L, int32_t APosition);
  void Delivery(N R);
  void PaymentMethod(N R);
  void PaymentConditions(N R);
};

// Shared by the lines and the document-level reductions and surcharges. The entries below Tax are
// built in Run, because they also carry a comment.
void TWriter::TaxItem(N P, const TeiDecimal& ATaxable, const TeiDecimal& ARate, const TeiDecimal& ATax,
                      const std::string& ACategory) {
  N t = Add(P, "TaxItem");
  Text(t, "TaxableAmount", A2(ATaxable));
  // A missing category is written as S. SetAttr is called on the new element unchecked, which
  // relies on A2 returning a non-empty text.
  Text(t, "TaxPercent", A2(ARate))->SetAttr("TaxCategoryCode", ACategory.empty() ? std::string("S") : ACategory);
  Text(t, "TaxAmount", A2(ATax));
}

// Fills Biller and InvoiceRecipient alike. AOrderId is the sales order for the seller, and for the
// buyer the purchase order or else the buyer reference.
void TWriter::Party(N P, const TeiParty& AParty, const std::string& AOrderId) {
  // Eight zeros stand in for a missing VAT number. TReader::Party turns exactly this text back
  // into an empty VatId, so both places must agree on it.
  Text(P, "VATIdentificationNumber", AParty.VatId.empty() ? std::string("00000000") : AParty.VatId);
  for (const TeiId& id : AParty.Identifiers) {
    // Scheme 0088 becomes GLN, an empty scheme becomes Other, and a different one passes through
    // as it is. The reader reverses these cases.
    const std::string type = id.Scheme == "0088" ? "GLN" : (id.Scheme.empty() ? "Other" : id.Scheme);
    TextAttr(P, "FurtherIdentification", id.Value, "IdentificationType", type);
  }
  // The type FN lets the reader tell the legal registration from the other identifiers. Its scheme
  // is not written and comes back empty.
  TextAttr(P, "FurtherIdentification", AParty.LegalRegistration.Value, "IdentificationType", "FN");
  if (!AOrderId.empty()) Text(Add(P, "OrderReference"), "OrderID", AOrderId);
  const TeiAddress& A = *AParty.Address;
  N a = Add(P, "Address");
  Text(a, "Name", AParty.Name);
  Text(a, "TradingName", AParty.TradingName);
  // Both address lines share one Street, and Trim removes the blank left when one is empty. On
  // reading, the whole text lands in Line1.
  Text(a, "Street", Trim(A.Line1 + " " + A.Line2));
  Text(a, "Town", A.City.empty() ? std::string("-") : A.City);
  Text(a, "ZIP", A.PostCode.empty() ? std::string("-") : A.PostCode);
  Country(a, A.CountryCode);
  Text(a, "Phone", AParty.Contact->Phone);
  Text(a, "Email", AParty.Contact->Email);
  // A Contact is written only when there is a name. Phone and email also stand in Address for that
  // reason; the reader takes them from there and just the name from Contact.
  if (!AParty.Contact->Name.empty()) {
    N c = Add(P, "Contact");
    Text(c, "Name", AParty.Contact->Name);
    Text(c, "Phone", AParty.Contact->Phone);
    Text(c, "Email", AParty.Contact->Email);
  }
}

// APosition is the running number from Run, starting at 1; the line's own Id is not written.
void TWriter::Line(N AList, const TeiInvoiceLine& L, int32_t APosition) {
  N l = Add(AList, "ListLineItem");
  Text(l, "PositionNumber", std::to_string(APosition));
  // The order of the two Description elements carries their meaning: the reader takes the first as
  // item name and the second as item description.
  Text(l, "Description", L.ItemName);
  Text(l, "Description", L.ItemDescription);
  TextAttr(l, "ArticleNumber", L.SellerItemId, "ArticleNumberType", "BillersArticleNumber");
  TextAttr(l, "ArticleNumber", L.BuyerItemId, "ArticleNumberType", "InvoiceRecipientsArticleNumber");
  // Only a standard identifier of scheme 0160 is written; under a different scheme it is left out.
  if (L.StandardItemId.Scheme == "0160")
    TextAttr(l, "ArticleNumber", L.StandardItemId.Value, "ArticleNumberType", "GTIN");
  Text(l, "Quantity", Q4(L.Quantity))->SetAttr("Unit", L.UnitCode.empty() ? std::string("C62") : L.UnitCode);
  N price = Text(l, "UnitPrice", Q4(L.NetPrice));
  if (L.PriceBaseQuantity.HasValue()) price->SetAttr("BaseQuantity", Q4(L.PriceBaseQuantity));
  if (!L.AllowanceCharges.empty()) {
    // The base for entries that carry none of their own: quantity times price, divided by the base
    // quantity of the price. 200 pieces at 5.00 per 100 give 1000 / 100 = 10.00. A base quantity
    // of zero is treated like a missing one, which keeps it out of the division.
    const TeiDecimal gross = L.Quantity.OrZero() * L.NetPrice.OrZero();
    const TeiDecimal base = L.PriceBaseQuantity.HasValue() && !L.PriceBaseQuantity.IsZero()
                                ? gross.Divide(L.PriceBaseQuantity, 2)
                                : gross.Round(2);
    N rs = Add(l, "ReductionAndSurchargeListLineItemDetails");
    for (const auto& a : L.AllowanceCharges) {
      N e = Add(rs, a->IsCharge ? "SurchargeListLineItem" : "ReductionListLineItem");
      Text(e, "BaseAmount", A2(a->BaseAmount.HasValue() ? a->BaseAmount : base));
      if (a->Percentage.HasValue()) Text(e, "Percentage", A2(a->Percentage));
      Text(e, "Amount", A2(a->Amount));
      Text(e, "Comment", a->Reason);
    }
  }
  if (!L.OrderLineReference.empty()) {
    N o = Add(l, "InvoiceRecipientsOrderReference");
    // Uses the same fallback as Run does for the recipient, so line and header name the same
    // order.
    Text(o, "OrderID", I.PurchaseOrderReference.empty() ? I.BuyerReference : I.PurchaseOrderReference);
    Text(o, "OrderPositionNumber", L.OrderLineReference);
  }
  for (const TeiId& c : L.Classifications) TextAttr(l, "Classification", c.Value, "ClassificationSchema", c.Scheme);
  Text(l, "AdditionalInformation", L.Note);
  // The line's tax is computed here from net amount and rate; the reader takes back only the rate
  // and the category.
  TaxItem(l, L.NetAmount, L.VatRate, Tax(L.NetAmount, L.VatRate), L.VatCategory);
  Text(l, "LineItemAmount", A2(L.NetAmount));
  if (!L.SubLines.empty()) EiAddWarning(FWarnings, kWarnSubLines);
}

void TWriter::Delivery(N R) {
  // Needs a delivery date or both ends of the period. With just one end no Delivery is written,
  // and the despatch advice reference and delivery address are left out with it.
  if (I.ActualDeliveryDate == 0 && (I.PeriodStart == 0 || I.PeriodEnd == 0)) return;
  N d = Add(R, "Delivery");
  Text(d, "DeliveryID", I.DespatchAdviceReference);
  // The delivery date takes precedence: when it is set, the period is not written even if it is
  // complete.
  if (I.ActualDeliveryDate != 0) {
    Date(d, "Date", I.ActualDeliveryDate);
  } else {
    N p = Add(d, "Period");
    Date(p, "FromDate", I.PeriodStart);
    Date(p, "ToDate", I.PeriodEnd);
  }
  const TeiAddress& A = *I.DeliverToAddress;
  if (A.IsEmpty()) return;
  N a = Add(d, "Address");
  Text(a, "Name", I.DeliverToName.empty() ? I.Buyer->Name : I.DeliverToName);
  Text(a, "Street", A.Line1);
  Text(a, "Town", A.City.empty() ? std::string("-") : A.City);
  Text(a, "ZIP", A.PostCode.empty() ? std::string("-") : A.PostCode);
  Country(a, A.CountryCode);
}

// Writes one kind of payment, the first that matches: direct debit for code 59, then credit
// transfers, then a card, else OtherPayment. The means code itself is not written, so code 30 with
// a bank account comes back from the reader as 58.
void TWriter::PaymentMethod(N R) {
  const TeiPayment& P = *I.Payment;
  if (P.MeansCode.empty()) return;
  N m = Add(R, "PaymentMethod");
  Text(m, "Comment", P.MeansText);
  if (P.MeansCode == "59") {
    N s = Add(m, "SEPADirectDebit");
    Text(s, "Type", "B2B");
    Text(s, "IBAN", P.DebitedAccount);
    Text(s, "CreditorID", P.CreditorId);
    Text(s, "MandateReference", P.MandateId);
  } else if (!P.CreditTransfers.empty()) {
    N u = Add(m, "UniversalBankTransaction");
    for (const TeiCreditTransfer& t : P.CreditTransfers) {
      N b = Add(u, "BeneficiaryAccount");
      Text(b, "BIC", t.ServiceProviderId);
      Text(b, "IBAN", t.AccountId);
      Text(b, "BankAccountOwner", t.AccountName);
    }
    Text(u, "PaymentReference", EiFirstChars(P.RemittanceInfo, 35));
  } else if (!P.CardPan.empty()) {
    N c = Add(m, "PaymentCard");
    Text(c, "PrimaryAccountNumber", P.CardPan);
    Text(c, "CardHolderName", P.CardHolder);
  } else {
    Add(m, "OtherPayment");
  }
}

void TWriter::PaymentConditions(N R) {
  if (I.DueDate == 0 && I.PaymentTerms.empty() && I.PaymentTermsText.empty()) return;
  N c = Add(R, "PaymentConditions");
  Date(c, "DueDate", I.DueDate);
  for (const TeiPaymentTerm& t : I.PaymentTerms) {
    // A discount needs both a percentage and a date to pay by; a term lacking either is passed
    // over.
    if (!t.DiscountPercent.HasValue() || t.DueDate == 0) continue;
    N d = Add(c, "Discount");
    Date(d, "PaymentDate", t.DueDate);
    if (t.DiscountBase.HasValue()) Text(d, "BaseAmount", A2(t.DiscountBase));
    Text(d, "Percentage", A2(t.DiscountPercent));
    if (t.DiscountAmount.HasValue()) Text(d, "Amount", A2(t.DiscountAmount));
  }
  Text(c, "Comment", I.PaymentTermsText);
}

std::unique_ptr<TeiXmlDocument> TWriter::Run() {
  auto doc = std::make_unique<TeiXmlDocument>();
  doc->DeclarePrefix("", FNs);
  N r = doc->CreateRoot(FNs, "Invoice");
  r->SetAttr("GeneratingSystem", "zefEInvoice");
  r->SetAttr("DocumentType", EiEbDocumentType(I.TypeCode));
  r->SetAttr("InvoiceCurrency", I.CurrencyCode);
  Text(r, "InvoiceNumber", I.Id);
  Date(r, "InvoiceDate", I.IssueDate);
  // A credit note names the first preceding invoice as the cancelled one, with its own issue date
  // standing in for an unknown date. The loop below lists the same invoice again as a
  // RelatedDocument, which the reader has to allow for.
  if (EiIsCreditNoteCode(I.TypeCode) && !I.PrecedingInvoices.empty()) {
    const TeiPrecedingInvoice& p = I.PrecedingInvoices.front();
    N c = Add(r, "CancelledOriginalDocument");
    Text(c, "InvoiceNumber", p.Id);
    Date(c, "InvoiceDate", p.IssueDate != 0 ? p.IssueDate : I.IssueDate);
  }
  for (const TeiPrecedingInvoice& p : I.PrecedingInvoices) {
    N d = Add(r, "RelatedDocument");
    Text(d, "InvoiceNumber", p.Id);
    Date(d, "InvoiceDate", p.IssueDate);
  }
  Delivery(r);
  Party(Add(r, "Biller"), *I.Seller, I.SalesOrderReference);
  N rec = Add(r, "InvoiceRecipient");
  // The file does not show which of the two references was used; the reader stores either as
  // PurchaseOrderReference.
  Party(rec, *I.Buyer, I.PurchaseOrderReference.empty() ? I.BuyerReference : I.PurchaseOrderReference);
  Text(rec, "AccountingArea", I.BuyerAccountingReference);
  N list = Add(Add(r, "Details"), "ItemList");
  int32_t pos = 0;
  for (const auto& l : I.Lines()) Line(list, *l, ++pos);
  if (!I.AllowanceCharges.empty()) {
    N rs = Add(r, "ReductionAndSurchargeDetails");
    // Two passes put the reductions before the surcharges whatever their order in the invoice;
    // within each kind the order is kept.
    for (const bool charge : {false, true})
      for (const auto& a : I.AllowanceCharges) {
        if (a->IsCharge != charge) continue;
        N e = Add(rs, charge ? "Surcharge" : "Reduction");
        // An entry without a base of its own is given the line total, even when it has no
        // percentage. The reader therefore drops a base that has no percentage beside it.
        Text(e, "BaseAmount", A2(a->BaseAmount.HasValue() ? a->BaseAmount : I.LineTotal));
        if (a->Percentage.HasValue()) Text(e, "Percentage", A2(a->Percentage));
        Text(e, "Amount", A2(a->Amount));
        Text(e, "Comment", a->Reason);
        TaxItem(e, a->Amount, a->VatRate, Tax(a->Amount, a->VatRate), a->VatCategory);
      }
  }
  N tax = Add(r, "Tax");
  for (const auto& v : I.VatBreakdown) {
    N t = Add(tax, "TaxItem");
    Text(t, "TaxableAmount", A2(v->TaxableAmount));
    Text(t, "TaxPercent", A2(v->Rate))->SetAttr("TaxCategoryCode", v->Category);
    Text(t, "TaxAmount", A2(v->TaxAmount));
    std::string comment = v->ExemptionReason;
    // Reason and code share one comment. A code alone would start with a blank, which Trim
    // removes. The reader puts the whole comment into ExemptionReason.
    if (!v->ExemptionCode.empty()) comment += " " + v->ExemptionCode;
    Text(t, "Comment", Trim(comment));
  }
  Text(r, "TotalGrossAmount", A2(I.TaxInclusiveAmount));
  if (I.PrepaidAmount.HasValue()) Text(r, "PrepaidAmount", A2(I.PrepaidAmount));
  if (I.RoundingAmount.HasValue()) Text(r, "RoundingAmount", A2(I.RoundingAmount));
  Text(r, "PayableAmount", A2(I.PayableAmount));
  PaymentMethod(r);
  PaymentConditions(r);
  std::string comment;
  for (const TeiNote& n : I.Notes) {
    // Notes are joined by line feeds and the reader splits the text into lines, so one note of
    // three lines comes back as three notes.
    if (!comment.empty()) comment += '\n';
    comment += n.Text;
  }
  Text(r, "Comment", comment);
  return doc;
}

// ---- reading ----

class TReader {
 public:
  // Takes the namespace found on the document's root instead of the writer's constant, so that
  // files of another schema version are matched too.
  explicit TReader(std::string ANs) : FNs(std::move(ANs)) {}
  void Run(C R, TeiInvoice& I);

 private:
  const std::string FNs;

  // Lookups are nested without checks, as in T(F(P, "OrderReference"), "OrderID"), so they depend
  // on the TeiXmlNode functions accepting a parent that was not found.
  N F(C P, std::string_view AName) const { return TeiXmlNode::Find(P, FNs, AName); }
  std::vector<N> All(C P, std::string_view AName) const { return TeiXmlNode::FindAll(P, FNs, AName); }
  std::string T(C P, std::string_view AName) const { return TeiXmlNode::ChildText(P, FNs, AName); }
  TeiDecimal Dec(C P, std::string_view AName) const { return EiDecimalOf(T(P, AName)); }
  TDate DateOf(C P, std::string_view AName) const { return EiParseDate(T(P, AName)); }
  std::string CountryOf(C A) const { return TeiXmlNode::Attr(F(A, "Country"), "CountryCode"); }
  std::string Party(C P, TeiParty& AParty) const;
  void Line(C E, TeiInvoice& I) const;
  void Payment(C R, TeiInvoice& I) const;
};

// Returns the party's order number instead of storing it, because seller and buyer keep it in
// different invoice fields. A missing party gives an empty text and leaves AParty untouched.
std::string TReader::Party(C P, TeiParty& AParty) const {
  if (!P) return std::string();
  AParty.VatId = T(P, "VATIdentificationNumber");
  if (AParty.VatId == "00000000") AParty.VatId.clear();
  for (C f : All(P, "FurtherIdentification")) {
    const std::string type = f->Attr("IdentificationType");
    if (type == "FN") AParty.LegalRegistration = TeiId::Create(f->Text(), "");
    else AParty.Identifiers.push_back(TeiId::Create(f->Text(), type == "GLN" ? "0088" : (type == "Other" ? "" : type)));
  }
  if (C a = F(P, "Address")) {
    AParty.Name = T(a, "Name");
    AParty.TradingName = T(a, "TradingName");
    AParty.Address->Line1 = T(a, "Street");
    AParty.Address->City = T(a, "Town");
    AParty.Address->PostCode = T(a, "ZIP");
    // Assigned only when Country exists, so a file without it keeps the code the address already
    // had.
    if (F(a, "Country")) AParty.Address->CountryCode = CountryOf(a);
    AParty.Contact->Phone = T(a, "Phone");
    AParty.Contact->Email = T(a, "Email");
  }
  if (C c = F(P, "Contact")) AParty.Contact->Name = T(c, "Name");
  return T(F(P, "OrderReference"), "OrderID");
}

void TReader::Line(C E, TeiInvoice& I) const {
  TeiInvoiceLine& L = *I.AddLine();
  L.Id = T(E, "PositionNumber");
  // AddLine has already run, so the count includes this line: a third line without a number gets
  // 3.
  if (L.Id.empty()) L.Id = std::to_string(I.Lines().size());
  const auto descriptions = All(E, "Description");
  if (!descriptions.empty()) L.ItemName = descriptions[0]->Text();
  if (descriptions.size() > 1) L.ItemDescription = descriptions[1]->Text();
  // A type other than the recipient's number or GTIN, or none at all, ends up as the seller's item
  // number; if several do, the last one wins.
  for (C a : All(E, "ArticleNumber")) {
    const std::string type = a->Attr("ArticleNumberType");
    if (type == "InvoiceRecipientsArticleNumber") L.BuyerItemId = a->Text();
    else if (type == "GTIN") L.StandardItemId = TeiId::Create(a->Text(), "0160");
    else L.SellerItemId = a->Text();
  }
  C q = F(E, "Quantity");
  L.Quantity = Dec(E, "Quantity");
  L.UnitCode = TeiXmlNode::Attr(q, "Unit");
  C price = F(E, "UnitPrice");
  L.NetPrice = Dec(E, "UnitPrice");
  const std::string base = TeiXmlNode::Attr(price, "BaseQuantity");
  if (!base.empty()) {
    L.PriceBaseQuantity = EiDecimalOf(base);
    // The file states no unit for the base quantity, so the unit of the invoiced quantity is used.
    L.PriceBaseUnitCode = L.UnitCode;
  }
  if (C rs = F(E, "ReductionAndSurchargeListLineItemDetails"))
    for (const bool charge : {false, true})
      for (C e : All(rs, charge ? "SurchargeListLineItem" : "ReductionListLineItem")) {
        L.AllowanceCharges.push_back(std::make_unique<TeiAllowanceCharge>());
        TeiAllowanceCharge& a = *L.AllowanceCharges.back();
        a.IsCharge = charge;
        // The BaseAmount of a line entry is not taken over; on writing it is worked out anew from
        // quantity and price.
        a.Percentage = Dec(e, "Percentage");
        a.Amount = Dec(e, "Amount");
        a.Reason = T(e, "Comment");
      }
  L.OrderLineReference = T(F(E, "InvoiceRecipientsOrderReference"), "OrderPositionNumber");
  for (C c : All(E, "Classification")) L.Classifications.push_back(TeiId::Create(c->Text(), c->Attr("ClassificationSchema")));
  L.Note = T(E, "AdditionalInformation");
  if (C t = F(E, "TaxItem")) {
    L.VatRate = Dec(t, "TaxPercent");
    L.VatCategory = TeiXmlNode::Attr(F(t, "TaxPercent"), "TaxCategoryCode");
  }
  L.NetAmount = Dec(E, "LineItemAmount");
}

// Derives the means code from the payment element that is present. The checks are independent, so
// if a file holds several kinds, the later check decides the code. ZZZ applies only when
// OtherPayment is there and none of the others set a code.
void TReader::Payment(C R, TeiInvoice& I) const {
  TeiPayment& P = *I.Payment;
  if (C m = F(R, "PaymentMethod")) {
    P.MeansText = T(m, "Comment");
    if (C s = F(m, "SEPADirectDebit")) {
      P.MeansCode = "59";
      P.DebitedAccount = T(s, "IBAN");
      P.CreditorId = T(s, "CreditorID");
      P.MandateId = T(s, "MandateReference");
    }
    if (C u = F(m, "UniversalBankTransaction")) {
      P.MeansCode = "58";
      for (C b : All(u, "BeneficiaryAccount")) {
        std::string account = T(b, "IBAN");
        if (account.empty()) account = T(b, "BankAccountNr");
        P.CreditTransfers.push_back({account, T(b, "BankAccountOwner"), T(b, "BIC")});
      }
      P.RemittanceInfo = T(u, "PaymentReference");
    }
    if (C c = F(m, "PaymentCard")) {
      P.MeansCode = "48";
      P.CardPan = T(c, "PrimaryAccountNumber");
      P.CardHolder = T(c, "CardHolderName");
    }
    if (F(m, "OtherPayment") && P.MeansCode.empty()) P.MeansCode = "ZZZ";
  }
  if (C c = F(R, "PaymentConditions")) {
    I.DueDate = DateOf(c, "DueDate");
    I.PaymentTermsText = T(c, "Comment");
    for (C d : All(c, "Discount")) {
      TeiPaymentTerm t;
      t.DueDate = DateOf(d, "PaymentDate");
      t.DiscountBase = Dec(d, "BaseAmount");
      t.DiscountPercent = Dec(d, "Percentage");
      t.DiscountAmount = Dec(d, "Amount");
      I.PaymentTerms.push_back(t);
    }
  }
}

// R is dereferenced at once and must not be null; EiReadEbInterface has checked the root by then.
void TReader::Run(C R, TeiInvoice& I) {
  I.TypeCode = EiEbTypeCode(R->Attr("DocumentType"));
  I.CurrencyCode = R->Attr("InvoiceCurrency");
  I.Id = T(R, "InvoiceNumber");
  I.IssueDate = DateOf(R, "InvoiceDate");
  for (C d : All(R, "RelatedDocument")) I.PrecedingInvoices.push_back({T(d, "InvoiceNumber"), DateOf(d, "InvoiceDate")});
  // The writer repeats the cancelled invoice as a RelatedDocument, so this element counts only if
  // none of those was read. Otherwise the same invoice would be entered twice.
  if (C c = F(R, "CancelledOriginalDocument"); c && I.PrecedingInvoices.empty())
    I.PrecedingInvoices.push_back({T(c, "InvoiceNumber"), DateOf(c, "InvoiceDate")});
  if (C d = F(R, "Delivery")) {
    I.DespatchAdviceReference = T(d, "DeliveryID");
    I.ActualDeliveryDate = DateOf(d, "Date");
    if (C p = F(d, "Period")) {
      I.PeriodStart = DateOf(p, "FromDate");
      I.PeriodEnd = DateOf(p, "ToDate");
    }
    if (C a = F(d, "Address")) {
      I.DeliverToName = T(a, "Name");
      I.DeliverToAddress->Line1 = T(a, "Street");
      I.DeliverToAddress->City = T(a, "Town");
      I.DeliverToAddress->PostCode = T(a, "ZIP");
      if (F(a, "Country")) I.DeliverToAddress->CountryCode = CountryOf(a);
    }
  }
  I.SalesOrderReference = Party(F(R, "Biller"), *I.Seller);
  C rec = F(R, "InvoiceRecipient");
  I.PurchaseOrderReference = Party(rec, *I.Buyer);
  I.BuyerAccountingReference = T(rec, "AccountingArea");
  // The lines of several ItemLists are joined into one list.
  for (C list : All(F(R, "Details"), "ItemList"))
    for (C e : All(list, "ListLineItem")) Line(e, I);
  if (C rs = F(R, "ReductionAndSurchargeDetails"))
    for (const bool charge : {false, true})
      for (C e : All(rs, charge ? "Surcharge" : "Reduction")) {
        TeiAllowanceCharge* a = I.AddAllowanceCharge(charge);
        a->BaseAmount = Dec(e, "BaseAmount");
        a->Percentage = Dec(e, "Percentage");
        a->Amount = Dec(e, "Amount");
        a->Reason = T(e, "Comment");
        if (C t = F(e, "TaxItem")) {
          a->VatRate = Dec(t, "TaxPercent");
          a->VatCategory = TeiXmlNode::Attr(F(t, "TaxPercent"), "TaxCategoryCode");
        }
        // A base amount only means something beside a percentage.
        if (a->Percentage.IsEmpty()) a->BaseAmount = TeiDecimal::Empty();
      }
  for (C t : All(F(R, "Tax"), "TaxItem")) {
    TeiVatBreakdown* v = I.AddVat();
    v->TaxableAmount = Dec(t, "TaxableAmount");
    v->Rate = Dec(t, "TaxPercent");
    v->Category = TeiXmlNode::Attr(F(t, "TaxPercent"), "TaxCategoryCode");
    v->TaxAmount = Dec(t, "TaxAmount");
    v->ExemptionReason = T(t, "Comment");
  }
  // These four amounts are taken as the file states them, whereas the totals further down are
  // summed here.
  I.TaxInclusiveAmount = Dec(R, "TotalGrossAmount");
  I.PrepaidAmount = Dec(R, "PrepaidAmount");
  I.RoundingAmount = Dec(R, "RoundingAmount");
  I.PayableAmount = Dec(R, "PayableAmount");
  Payment(R, I);
  for (const std::string& note : EiNonEmptyLines(T(R, "Comment"))) I.AddNote(note, "");
  // Uses the lines and entries read above, so it has to stay behind them. Lines of 100.00 and
  // 50.00 with a reduction of 10.00 and a surcharge of 5.00 give a line total of 150.00 and a
  // tax-exclusive amount of 150.00 - 10.00 + 5.00 = 145.00.
  I.LineTotal = TeiDecimal::Zero();
  for (const auto& l : I.Lines()) I.LineTotal = I.LineTotal + l->NetAmount;
  I.TaxExclusiveAmount = I.LineTotal;
  for (const auto& a : I.AllowanceCharges) {
    TeiDecimal& total = a->IsCharge ? I.ChargeTotal : I.AllowanceTotal;
    total = total + a->Amount;
    I.TaxExclusiveAmount = a->IsCharge ? I.TaxExclusiveAmount + a->Amount : I.TaxExclusiveAmount - a->Amount;
  }
  I.TaxTotal = TeiDecimal::Zero();
  for (const auto& v : I.VatBreakdown) I.TaxTotal = I.TaxTotal + v->TaxAmount;
}

}  // namespace

std::string EiEbDocumentType(std::string_view ATypeCode) { return EiMapCode(kDocumentTypes, ATypeCode, "Invoice"); }
std::string EiEbTypeCode(std::string_view ADocumentType) { return EiMapCode(kTypeCodes, ADocumentType, "380"); }

std::unique_ptr<TeiXmlDocument> EiWriteEbInterface(const TeiInvoice& AInv, std::vector<std::string>* AWarnings) {
  return TWriter(AInv, AWarnings).Run();
}

bool EiIsEbInterface(const TeiXmlDocument* ADoc) {
  const TeiXmlNode* r = ADoc ? ADoc->Root() : nullptr;
  return r && r->LocalName() == "Invoice" && StartsText(kEiEbInterfaceStem, r->NamespaceURI());
}

std::unique_ptr<TeiInvoice> EiReadEbInterface(const TeiXmlDocument& ADoc) {
  if (!EiIsEbInterface(&ADoc)) throw EeiXmlError("Keine ebInterface-Datei");
  auto inv = std::make_unique<TeiInvoice>();
  const TeiXmlNode* r = ADoc.Root();
  // The check above guarantees a namespace at least as long as the stem, so substr cannot throw
  // for its start position.
  inv->GuidelineId = "ebinterface:" + r->NamespaceURI().substr(kEiEbInterfaceStem.size(), 3);
  TReader(r->NamespaceURI()).Run(r, *inv);
  return inv;
}
