/*
 * Writes invoices as ISDOC 6.0.2 and reads ISDOC files into the invoice model. EiWriteIsdoc
 * settles the UUID and lets TWriter build the tree; EiReadIsdoc checks the root and lets TReader
 * fill a new invoice. The two classes are counterparts and rest on shared conventions: document
 * allowances and charges travel as specially marked invoice lines, item name and description as
 * one text split at a line feed, and the UUID in the invoice's extensions. A change to one of
 * these on one side needs the same change on the other.
 */
#include "einvoice/syntax/zefEInvoice.Isdoc.h"

#include "einvoice/model/zefEInvoice.Countries.h"
#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/syntax/zefEInvoice.NsReader.h"
#include "einvoice/model/zefEInvoice.Util.h"
#include "einvoice/syntax/zefEInvoice.Xml.h"
#include "platform/rtl/zefRtl.StrUtils.h"
#include "platform/rtl/zefRtl.SysUtils.h"

namespace {

// Used by the writer. The reader works with the namespace of the root it finds, so a file whose
// namespace differs but begins with kEiIsdocStem is read too.
const std::string kNs(kEiIsdocNamespace);

const char* const kWarnLinePrice = "Positionsrabatte werden in ISDOC in den Einheitspreis eingerechnet.";
const char* const kWarnSubLines = "Unterpositionen werden in ISDOC nicht abgebildet.";
const char* const kWarnDueDate = "ISDOC: Fälligkeit nur zusammen mit Bankverbindung darstellbar.";
// Marks, in its Note, a line that stands for a document allowance or charge. The text has 27
// characters; TReader::Line counts on these plus a colon, so the text and the 28 there change
// together.
const char* const kAllowanceNote = "zefEInvoice:AllowanceCharge";
// The reader stores the UUID under this key and the writer looks for it there, so an invoice that
// is read and written again keeps its UUID.
const char* const kUuidKey = "CZ.UUID";

// Several codes fall together and unlisted ones become "42", so a round trip can change the code:
// "30" is written as "42" and read back as "58", and "54" comes back as "48".
const TeiCodePair kIsdocMeans[] = {{"10", "10"}, {"20", "20"}, {"31", "31"}, {"48", "48"}, {"49", "49"},
                                   {"97", "97"}, {"54", "48"}, {"55", "48"}, {"59", "49"}};
// Not a mirror of the table above: "49" is read as "59". Unlisted codes become "ZZZ".
const TeiCodePair kMeansOfIsdoc[] = {{"42", "58"}, {"10", "10"}, {"20", "20"}, {"31", "31"},
                                     {"48", "48"}, {"97", "97"}, {"49", "59"}};
// Both "4" and "5" are read as 386, while the writer puts out "4" for it. Other types are read as
// 380.
const TeiCodePair kTypeOfDocument[] = {{"2", "381"}, {"3", "383"}, {"4", "386"}, {"5", "386"}};

// A2 serves amounts and P4 unit prices; Plain serves rates and quantities, which go out without
// rounding, a missing one as zero.
std::string A2(const TeiDecimal& x) { return EiRoundedText(x, 2, 0); }
std::string P4(const TeiDecimal& x) { return EiRoundedText(x, 4, 0); }
std::string Plain(const TeiDecimal& x) { return x.OrZero().ToString(); }
// Categories other than E and O count as taxable even at rate 0, so Z gives "true". CategoryOf in
// the reader relies on this difference.
const char* VatApplicable(const std::string& c) { return c == "E" || c == "O" ? "false" : "true"; }

const TeiDecimal kHundred = TeiDecimal(100);

class TWriter {
 public:
  // Good for one document, because the line counter is not reset. The invoice and the list belong
  // to the caller and must outlive the writer.
  TWriter(const TeiInvoice& AInv, std::vector<std::string>* ANotes) : I(AInv), FNotes(ANotes) {}
  void Run(TeiXmlDocument& D, const std::string& AUuid);

 private:
  const TeiInvoice& I;
  std::vector<std::string>* FNotes;
  // Shared by Line and AllowanceLine, so the IDs run on: after three invoice lines the first
  // allowance gets ID 4. The line's own Id is not written.
  int32_t FLine = 0;

  void Warn(const char* AText) { EiAddWarning(FNotes, AText); }
  static TeiXmlNode* T(TeiXmlNode* N, const char* AName, std::string AText) {
    return N->AddText(kNs, AName, std::move(AText));
  }
  // Creates the element whatever the text is, so an empty value still leaves its element in the
  // file, as with BankCode in PaymentMeans.
  static TeiXmlNode* Fixed(TeiXmlNode* N, const char* AName, std::string AText) {
    TeiXmlNode* e = N->Add(kNs, AName);
    e->SetText(std::move(AText));
    return e;
  }
  static void Party(TeiXmlNode* AParent, const char* AName, const TeiParty& P);
  static void Amounts(TeiXmlNode* L, const TeiDecimal& N, const TeiDecimal& r, const TeiDecimal& U);
  static void Category(TeiXmlNode* L, const char* AName, const TeiDecimal& r, const std::string& c);
  void Line(TeiXmlNode* AParent, const TeiInvoiceLine& L);
  void AllowanceLine(TeiXmlNode* AParent, const TeiAllowanceCharge& X);
  void PaymentMeans(TeiXmlNode* R);
};

// Serves seller, buyer and delivery. The single ID is the legal registration or, failing that, the
// party's first identifier. Its scheme is not written, and the reader stores either kind as the
// legal registration.
void TWriter::Party(TeiXmlNode* AParent, const char* AName, const TeiParty& P) {
  TeiXmlNode* p = AParent->Add(kNs, AName)->Add(kNs, "Party");
  const std::string id = P.LegalRegistration.Value.empty() ? P.FirstIdentifier().Value : P.LegalRegistration.Value;
  Fixed(p->Add(kNs, "PartyIdentification"), "ID", id);
  T(p->Add(kNs, "PartyName"), "Name", P.Name);
  TeiXmlNode* a = p->Add(kNs, "PostalAddress");
  std::string street, building;
  EiIsdocSplitStreet(P.Address->Line1, street, building);
  Fixed(a, "StreetName", street);
  Fixed(a, "BuildingNumber", building);
  Fixed(a, "CityName", P.Address->City);
  Fixed(a, "PostalZone", P.Address->PostCode);
  TeiXmlNode* c = a->Add(kNs, "Country");
  Fixed(c, "IdentificationCode", P.Address->CountryCode);
  Fixed(c, "Name", P.Address->CountryCode.empty() ? std::string() : EiCountryName(P.Address->CountryCode));
  if (!P.VatId.empty()) {
    TeiXmlNode* t = p->Add(kNs, "PartyTaxScheme");
    T(t, "CompanyID", P.VatId);
    T(t, "TaxScheme", "VAT");
  }
  if (!P.Contact->IsEmpty()) {
    TeiXmlNode* k = p->Add(kNs, "Contact");
    T(k, "Name", P.Contact->Name);
    T(k, "Telephone", P.Contact->Phone);
    T(k, "ElectronicMail", P.Contact->Email);
  }
}

// The tax is worked out per line and not taken from the VAT breakdown: net 100.00 at 21 % gives
// 21.00 tax and 121.00 inclusive, and a unit price of 50 becomes 50 * 121 / 100 = 60.5. Since each
// line is rounded, the line taxes may not add up exactly to TaxTotal.
void TWriter::Amounts(TeiXmlNode* L, const TeiDecimal& N, const TeiDecimal& r, const TeiDecimal& U) {
  const TeiDecimal n = N.OrZero(), rate = r.OrZero();
  const TeiDecimal tax = (n * rate).Divide(kHundred, 2);
  T(L, "LineExtensionAmount", A2(n));
  T(L, "LineExtensionAmountTaxInclusive", A2(n + tax));
  T(L, "LineExtensionTaxAmount", A2(tax));
  T(L, "UnitPrice", P4(U));
  T(L, "UnitPriceTaxInclusive", P4((U.OrZero() * (kHundred + rate)).Divide(kHundred, 4)));
}

void TWriter::Category(TeiXmlNode* L, const char* AName, const TeiDecimal& r, const std::string& c) {
  TeiXmlNode* t = L->Add(kNs, AName);
  T(t, "Percent", Plain(r));
  // A line's category carries the calculation method, the TaxCategory of a subtotal does not; the
  // element name tells them apart.
  if (std::string(AName) == "ClassifiedTaxCategory") T(t, "VATCalculationMethod", "0");
  T(t, "VATApplicable", VatApplicable(c));
}

void TWriter::Line(TeiXmlNode* AParent, const TeiInvoiceLine& L) {
  ++FLine;
  TeiDecimal U = L.NetPrice.OrZero();
  // The price may apply to several units: 250 per 100 pieces goes out as 2.5. The base quantity
  // itself is not written, and a base of zero is passed over to avoid dividing by it.
  if (L.PriceBaseQuantity.HasValue() && !L.PriceBaseQuantity.IsZero()) U = U.Divide(L.PriceBaseQuantity, 4);
  if (!L.AllowanceCharges.empty()) {
    Warn(kWarnLinePrice);
    // Line discounts have no element of their own here, so the unit price is derived from the net
    // amount: 2 pieces at 50 with 10 off have net 90 and go out at 45. With quantity zero the
    // price from above stays.
    const TeiDecimal q = L.Quantity.OrZero();
    if (!q.IsZero()) U = L.NetAmount.OrZero().Divide(q.Abs(), 4);
  }
  TeiXmlNode* x = AParent->Add(kNs, "InvoiceLine");
  T(x, "ID", std::to_string(FLine));
  // "O1" is the id of the OrderReference that Run writes when there is a purchase order; without
  // that order the ref would have no target.
  if (!L.OrderLineReference.empty() && !I.PurchaseOrderReference.empty()) {
    TeiXmlNode* o = x->Add(kNs, "OrderReference");
    o->SetAttr("ref", "O1");
    T(o, "LineID", L.OrderLineReference);
  }
  Fixed(x, "InvoicedQuantity", Plain(L.Quantity))->SetAttr("unitCode", L.UnitCode);
  Amounts(x, L.NetAmount, L.VatRate, U);
  Category(x, "ClassifiedTaxCategory", L.VatRate, L.VatCategory);
  T(x, "Note", L.Note);
  TeiXmlNode* item = x->Add(kNs, "Item");
  // Name and description share one element, and the reader cuts it at the first line feed. If the
  // name is empty, Trim removes the leading line feed and the description comes back as the name.
  T(item, "Description", Trim(L.ItemDescription.empty() ? L.ItemName : L.ItemName + "\n" + L.ItemDescription));
  if (!L.StandardItemId.Value.empty()) T(item->Add(kNs, "CatalogueItemIdentification"), "ID", L.StandardItemId.Value);
  if (!L.SellerItemId.empty()) T(item->Add(kNs, "SellersItemIdentification"), "ID", L.SellerItemId);
  if (!L.BuyerItemId.empty()) T(item->Add(kNs, "BuyersItemIdentification"), "ID", L.BuyerItemId);
  if (!L.SubLines.empty()) Warn(kWarnSubLines);
}

// Turns a document allowance or charge into a line of quantity 1 whose sign shows the direction:
// 10 off at 21 % gives -10.00 net, -2.10 tax and -12.10 inclusive.
void TWriter::AllowanceLine(TeiXmlNode* AParent, const TeiAllowanceCharge& X) {
  ++FLine;
  const TeiDecimal a = X.IsCharge ? X.Amount.OrZero() : X.Amount.OrZero().Negate();
  TeiXmlNode* x = AParent->Add(kNs, "InvoiceLine");
  T(x, "ID", std::to_string(FLine));
  T(x, "InvoicedQuantity", "1")->SetAttr("unitCode", "C62");
  Amounts(x, a, X.VatRate, a);
  Category(x, "ClassifiedTaxCategory", X.VatRate, X.VatCategory);
  // The reader recognises the line by this Note and takes the reason code from behind the colon,
  // as in "zefEInvoice:AllowanceCharge:95".
  T(x, "Note", X.ReasonCode.empty() ? std::string(kAllowanceNote) : ConcatText({kAllowanceNote, ":", X.ReasonCode}));
  T(x->Add(kNs, "Item"), "Description", !X.Reason.empty() ? X.Reason : X.IsCharge ? "Zuschlag" : "Abschlag");
}

void TWriter::PaymentMeans(TeiXmlNode* R) {
  const TeiPayment& P = *I.Payment;
  if (P.MeansCode.empty()) return;
  TeiXmlNode* p = R->Add(kNs, "PaymentMeans")->Add(kNs, "Payment");
  T(p, "PaidAmount", A2(I.PayableAmount));
  T(p, "PaymentMeansCode", EiMapCode(kIsdocMeans, P.MeansCode, "42"));
  if (P.CreditTransfers.empty()) {
    // The due date has its place inside Details, which is written only with a bank account.
    if (I.DueDate != 0) Warn(kWarnDueDate);
    return;
  }
  // The first account goes out, further ones are left aside.
  const TeiCreditTransfer& C = P.CreditTransfers[0];
  TeiXmlNode* d = p->Add(kNs, "Details");
  // The issue date stands in for a missing due date, and the reader then returns it as DueDate.
  // The reader also takes the presence of this element as the sign of a bank account.
  T(d, "PaymentDueDate", EiIsoDate(I.DueDate != 0 ? I.DueDate : I.IssueDate));
  // The account goes into both ID and IBAN; the reader prefers IBAN and falls back to ID.
  Fixed(d, "ID", C.AccountId);
  Fixed(d, "BankCode", std::string());
  Fixed(d, "Name", C.AccountName);
  Fixed(d, "IBAN", C.AccountId);
  Fixed(d, "BIC", C.ServiceProviderId);
  T(d, "VariableSymbol", EiIsdocVariableSymbol(P.RemittanceInfo));
}

void TWriter::Run(TeiXmlDocument& D, const std::string& AUuid) {
  // The empty prefix makes kNs the default namespace, so the elements carry no prefix.
  D.DeclarePrefix("", kNs);
  // Elements stand in the file in the order they are added, so moving a block below changes the
  // sequence of the document.
  TeiXmlNode* R = D.CreateRoot(kNs, "Invoice");
  R->SetAttr("version", "6.0.2");
  const std::string& tc = I.TypeCode;
  T(R, "DocumentType", EiIsCreditNoteCode(tc) ? "2" : tc == "383" ? "3" : tc == "386" ? "4" : "1");
  T(R, "ID", I.Id);
  T(R, "UUID", AUuid);
  T(R, "IssueDate", EiIsoDate(I.IssueDate));
  // Falls back from the tax point to the delivery date and then the issue date. The reader drops a
  // tax point equal to the issue date, but a delivery date used here comes back as TaxPointDate.
  const TDate tax = I.TaxPointDate != 0 ? I.TaxPointDate : I.ActualDeliveryDate != 0 ? I.ActualDeliveryDate : I.IssueDate;
  T(R, "TaxPointDate", EiIsoDate(tax));
  T(R, "VATApplicable", I.Seller->VatId.empty() ? "false" : "true");
  Fixed(R, "ElectronicPossibilityAgreementReference", std::string());
  if (!I.Notes.empty()) {
    std::string text;
    // The reader makes a note of each non-empty line, so one note of two lines comes back as two
    // notes.
    for (size_t i = 0; i < I.Notes.size(); ++i) text += (i ? "\n" : "") + I.Notes[i].Text;
    T(R, "Note", text);
  }
  T(R, "LocalCurrencyCode", I.CurrencyCode);
  // The invoice currency is declared as the local one, so both rates are 1.
  T(R, "CurrRate", "1");
  T(R, "RefCurrRate", "1");
  Party(R, "AccountingSupplierParty", *I.Seller);
  Party(R, "AccountingCustomerParty", *I.Buyer);
  if (!I.PurchaseOrderReference.empty()) {
    TeiXmlNode* o = R->Add(kNs, "OrderReferences")->Add(kNs, "OrderReference");
    o->SetAttr("id", "O1");
    // The purchase order number stands in for a missing sales order. With order "4711" alone both
    // elements say 4711, and the reader then leaves SalesOrderReference empty.
    T(o, "SalesOrderID", I.SalesOrderReference.empty() ? I.PurchaseOrderReference : I.SalesOrderReference);
    T(o, "ExternalOrderID", I.PurchaseOrderReference);
  }
  if (!I.DespatchAdviceReference.empty()) {
    TeiXmlNode* d = R->Add(kNs, "DeliveryNoteReferences")->Add(kNs, "DeliveryNoteReference");
    d->SetAttr("id", "D1");
    T(d, "ID", I.DespatchAdviceReference);
  }
  if (!I.PrecedingInvoices.empty()) {
    TeiXmlNode* refs = R->Add(kNs, "OriginalDocumentReferences");
    int32_t k = 0;
    for (const TeiPrecedingInvoice& p : I.PrecedingInvoices) {
      TeiXmlNode* o = refs->Add(kNs, "OriginalDocumentReference");
      o->SetAttr("id", "P" + std::to_string(++k));
      T(o, "ID", p.Id);
      if (p.IssueDate != 0) T(o, "IssueDate", EiIsoDate(p.IssueDate));
    }
  }
  if (!I.ContractReference.empty()) {
    TeiXmlNode* c = R->Add(kNs, "ContractReferences")->Add(kNs, "ContractReference");
    c->SetAttr("id", "C1");
    T(c, "ID", I.ContractReference);
    // Filled with the invoice's own date; the reader takes just the ID of the contract.
    T(c, "IssueDate", EiIsoDate(I.IssueDate));
  }
  if (!I.DeliverToAddress->IsEmpty()) {
    // A temporary party lets Party write the delivery address as well. It gets a name and an
    // address but no VAT ID, contact or identifier.
    TeiParty delivery;
    delivery.Name = I.DeliverToName.empty() ? I.Buyer->Name : I.DeliverToName;
    delivery.Address->Assign(*I.DeliverToAddress);
    Party(R, "Delivery", delivery);
  }
  TeiXmlNode* lines = R->Add(kNs, "InvoiceLines");
  // Invoice lines come before allowances and charges, which continue their numbering.
  for (const auto& L : I.Lines()) Line(lines, *L);
  for (const auto& X : I.AllowanceCharges) AllowanceLine(lines, *X);
  TeiXmlNode* tt = R->Add(kNs, "TaxTotal");
  for (const auto& B : I.VatBreakdown) {
    TeiXmlNode* s = tt->Add(kNs, "TaxSubTotal");
    const std::string base = A2(B->TaxableAmount), amount = A2(B->TaxAmount);
    // The amounts are added first and rounded afterwards.
    const std::string incl = A2(B->TaxableAmount.OrZero() + B->TaxAmount.OrZero());
    T(s, "TaxableAmount", base);
    T(s, "TaxAmount", amount);
    T(s, "TaxInclusiveAmount", incl);
    // No earlier claims are entered, so the claimed amounts are 0 and the differences repeat the
    // full amounts. A prepayment appears in PaidDepositsAmount further down and does not reduce
    // these figures.
    T(s, "AlreadyClaimedTaxableAmount", "0");
    T(s, "AlreadyClaimedTaxAmount", "0");
    T(s, "AlreadyClaimedTaxInclusiveAmount", "0");
    T(s, "DifferenceTaxableAmount", base);
    T(s, "DifferenceTaxAmount", amount);
    T(s, "DifferenceTaxInclusiveAmount", incl);
    Category(s, "TaxCategory", B->Rate, B->Category);
  }
  T(tt, "TaxAmount", A2(I.TaxTotal));
  TeiXmlNode* m = R->Add(kNs, "LegalMonetaryTotal");
  T(m, "TaxExclusiveAmount", A2(I.TaxExclusiveAmount));
  T(m, "TaxInclusiveAmount", A2(I.TaxInclusiveAmount));
  T(m, "AlreadyClaimedTaxExclusiveAmount", "0");
  T(m, "AlreadyClaimedTaxInclusiveAmount", "0");
  T(m, "DifferenceTaxExclusiveAmount", A2(I.TaxExclusiveAmount));
  T(m, "DifferenceTaxInclusiveAmount", A2(I.TaxInclusiveAmount));
  if (I.RoundingAmount.HasValue()) T(m, "PayableRoundingAmount", A2(I.RoundingAmount));
  T(m, "PaidDepositsAmount", A2(I.PrepaidAmount));
  T(m, "PayableAmount", A2(I.PayableAmount));
  PaymentMeans(R);
}

// ---- reader

class TReader : TeiNsReader {
 public:
  // Dereferences the root at once, so the caller must have made sure that there is one;
  // EiReadIsdoc does so through EiIsIsdoc.
  TReader(const TeiXmlDocument& ADoc, TeiInvoice& AInv)
      : TeiNsReader(ADoc.Root()->NamespaceURI()), R(ADoc.Root()), I(AInv) {}
  void Run();

 private:
  const TeiXmlNode* R;
  TeiInvoice& I;

  // The category code is not in the file and is inferred: a rate above zero gives S, otherwise
  // VATApplicable "false" gives E and anything else Z. An invoice written with category O
  // therefore returns as E.
  std::string CategoryOf(const TeiXmlNode* T) const {
    const TeiDecimal rate = EiDecimalOf(Tx(T, "Percent"));
    if (rate.HasValue() && rate.Sign() > 0) return "S";
    return Tx(T, "VATApplicable") == "false" ? "E" : "Z";
  }
  void Address(const TeiXmlNode* A, TeiAddress& T) const {
    // Joins what EiIsdocSplitStreet separated; Trim removes the blank when either part is empty.
    T.Line1 = Trim(Tx(A, "StreetName") + " " + Tx(A, "BuildingNumber"));
    T.City = Tx(A, "CityName");
    T.PostCode = Tx(A, "PostalZone");
    T.CountryCode = Tx(F(A, "Country"), "IdentificationCode");
  }
  void Party(const TeiXmlNode* E, TeiParty& P) const;
  void Line(const TeiXmlNode* X);
};

void TReader::Party(const TeiXmlNode* E, TeiParty& P) const {
  const TeiXmlNode* p = F(E, "Party");
  // A missing Party element leaves the party as it was created.
  if (!p) return;
  if (const std::string id = Tx(F(p, "PartyIdentification"), "ID"); !id.empty())
    P.LegalRegistration = TeiId::Create(id, "");
  P.Name = Tx(F(p, "PartyName"), "Name");
  Address(F(p, "PostalAddress"), *P.Address);
  for (const TeiXmlNode* t : All(p, "PartyTaxScheme"))
    if (Tx(t, "TaxScheme") == "VAT") P.VatId = Tx(t, "CompanyID");
  if (const TeiXmlNode* c = F(p, "Contact")) {
    P.Contact->Name = Tx(c, "Name");
    P.Contact->Phone = Tx(c, "Telephone");
    P.Contact->Email = Tx(c, "ElectronicMail");
  }
}

void TReader::Line(const TeiXmlNode* X) {
  const std::string M = Tx(X, "Note");
  const TeiXmlNode* cat = F(X, "ClassifiedTaxCategory");
  // A marked line becomes a document allowance or charge and is not added to Lines. An amount of
  // -10.00 gives an allowance of 10 and raises AllowanceTotal by 10; a missing or zero amount also
  // counts as an allowance.
  if (StartsStr(kAllowanceNote, M)) {
    const TeiDecimal a = EiDecimalOf(Tx(X, "LineExtensionAmount"));
    TeiAllowanceCharge* ac = I.AddAllowanceCharge(a.HasValue() && a.Sign() > 0);
    ac->Amount = a.Abs();
    ac->Reason = Tx(F(X, "Item"), "Description");
    // 28 is the length of kAllowanceNote plus the colon. A Note no longer than that carries no
    // reason code.
    if (M.size() > 28) ac->ReasonCode = M.substr(28);
    ac->VatRate = EiDecimalOf(Tx(cat, "Percent"));
    ac->VatCategory = CategoryOf(cat);
    (ac->IsCharge ? I.ChargeTotal : I.AllowanceTotal) = (ac->IsCharge ? I.ChargeTotal : I.AllowanceTotal).OrZero() + ac->Amount.OrZero();
    return;
  }
  auto line = std::make_unique<TeiInvoiceLine>();
  TeiInvoiceLine& L = *line;
  // The vector takes over the pointer, not the object, so the reference L stays valid.
  I.Lines().push_back(std::move(line));
  L.Id = Tx(X, "ID");
  L.OrderLineReference = Tx(F(X, "OrderReference"), "LineID");
  if (const TeiXmlNode* q = F(X, "InvoicedQuantity")) {
    L.Quantity = EiDecimalOf(q->Text());
    L.UnitCode = q->Attr("", "unitCode");
  } else {
    // A line without a quantity counts as one unit, and C62 stands in for a missing unit code just
    // below.
    L.Quantity = TeiDecimal(1);
  }
  if (L.UnitCode.empty()) L.UnitCode = "C62";
  L.NetAmount = EiDecimalOf(Tx(X, "LineExtensionAmount"));
  L.NetPrice = EiDecimalOf(Tx(X, "UnitPrice"));
  L.VatRate = EiDecimalOf(Tx(cat, "Percent"));
  L.VatCategory = CategoryOf(cat);
  L.Note = M;
  if (const TeiXmlNode* item = F(X, "Item")) {
    const std::string D = Tx(item, "Description");
    // Counterpart of the joined text in TWriter::Line. Further line feeds stay inside the
    // description.
    const size_t lf = D.find('\n');
    if (lf != std::string::npos) {
      L.ItemName = D.substr(0, lf);
      L.ItemDescription = D.substr(lf + 1);
    } else {
      L.ItemName = D;
    }
    // The file has no scheme for this identifier, so the reader sets "0160" itself.
    if (const std::string g = Tx(F(item, "CatalogueItemIdentification"), "ID"); !g.empty())
      L.StandardItemId = TeiId::Create(g, "0160");
    L.SellerItemId = Tx(F(item, "SellersItemIdentification"), "ID");
    L.BuyerItemId = Tx(F(item, "BuyersItemIdentification"), "ID");
  }
}

void TReader::Run() {
  // Version "6.0.2" gives "isdoc:6.0.2", the same text as in the profile catalogue.
  I.GuidelineId = "isdoc:" + R->Attr("", "version");
  I.TypeCode = EiMapCode(kTypeOfDocument, Tx(R, "DocumentType"), "380");
  I.Id = Tx(R, "ID");
  I.Extensions[kUuidKey] = Tx(R, "UUID");
  I.IssueDate = EiParseDate(Tx(R, "IssueDate"));
  I.TaxPointDate = EiParseDate(Tx(R, "TaxPointDate"));
  // The writer repeats the issue date when no tax point is known, so an equal date is taken as not
  // given.
  if (I.TaxPointDate == I.IssueDate) I.TaxPointDate = 0;
  for (const std::string& note : EiNonEmptyLines(Tx(R, "Note"))) I.AddNote(note, std::string());
  I.CurrencyCode = Tx(R, "LocalCurrencyCode");
  if (const std::string f = Tx(R, "ForeignCurrencyCode"); !f.empty()) I.CurrencyCode = f;
  Party(F(R, "AccountingSupplierParty"), *I.Seller);
  Party(F(R, "AccountingCustomerParty"), *I.Buyer);
  if (const TeiXmlNode* o = F(F(R, "OrderReferences"), "OrderReference")) {
    I.PurchaseOrderReference = Tx(o, "ExternalOrderID");
    const std::string sales = Tx(o, "SalesOrderID");
    // Equal numbers mean that the writer filled in the purchase order. If just the sales order
    // number is present, the next step uses it as the purchase order.
    if (sales != I.PurchaseOrderReference) I.SalesOrderReference = sales;
    if (I.PurchaseOrderReference.empty()) I.PurchaseOrderReference = sales;
  }
  I.DespatchAdviceReference = Tx(F(F(R, "DeliveryNoteReferences"), "DeliveryNoteReference"), "ID");
  for (const TeiXmlNode* o : All(F(R, "OriginalDocumentReferences"), "OriginalDocumentReference"))
    I.PrecedingInvoices.push_back({Tx(o, "ID"), EiParseDate(Tx(o, "IssueDate"))});
  I.ContractReference = Tx(F(F(R, "ContractReferences"), "ContractReference"), "ID");
  if (const TeiXmlNode* d = F(F(R, "Delivery"), "Party")) {
    I.DeliverToName = Tx(F(d, "PartyName"), "Name");
    Address(F(d, "PostalAddress"), *I.DeliverToAddress);
  }
  for (const TeiXmlNode* x : All(F(R, "InvoiceLines"), "InvoiceLine")) Line(x);
  const TeiXmlNode* tt = F(R, "TaxTotal");
  for (const TeiXmlNode* s : All(tt, "TaxSubTotal")) {
    TeiVatBreakdown* B = I.AddVat();
    const TeiXmlNode* c = F(s, "TaxCategory");
    B->TaxableAmount = EiDecimalOf(Tx(s, "TaxableAmount"));
    B->TaxAmount = EiDecimalOf(Tx(s, "TaxAmount"));
    B->Rate = EiDecimalOf(Tx(c, "Percent"));
    B->Category = CategoryOf(c);
    // The inferred category has no reason in the file, so untaxed groups get a fixed text.
    if (B->Category != "S") B->ExemptionReason = "ISDOC: ohne Steuer";
  }
  I.TaxTotal = EiDecimalOf(Tx(tt, "TaxAmount"));
  const TeiXmlNode* m = F(R, "LegalMonetaryTotal");
  I.TaxExclusiveAmount = EiDecimalOf(Tx(m, "TaxExclusiveAmount"));
  I.TaxInclusiveAmount = EiDecimalOf(Tx(m, "TaxInclusiveAmount"));
  I.RoundingAmount = EiDecimalOf(Tx(m, "PayableRoundingAmount"));
  I.PrepaidAmount = EiDecimalOf(Tx(m, "PaidDepositsAmount"));
  // The writer puts out 0.00 when nothing was prepaid, so a zero is turned back into no value.
  if (I.PrepaidAmount.IsEmpty() || I.PrepaidAmount.IsZero()) I.PrepaidAmount = TeiDecimal();
  I.PayableAmount = EiDecimalOf(Tx(m, "PayableAmount"));
  // Summed from the lines, without the marked allowances and charges: lines of 100 and 50 with an
  // allowance of 10 give 150, while TaxExclusiveAmount says 140.
  TeiDecimal total = TeiDecimal::Zero();
  for (const auto& L : I.Lines()) total = total + L->NetAmount.OrZero();
  I.LineTotal = total;
  if (const TeiXmlNode* p = F(F(R, "PaymentMeans"), "Payment")) {
    I.Payment->MeansCode = EiMapCode(kMeansOfIsdoc, Tx(p, "PaymentMeansCode"), "ZZZ");
    const TeiXmlNode* d = F(p, "Details");
    // Without a due date in Details neither a credit transfer nor the remittance text is taken
    // over.
    if (F(d, "PaymentDueDate")) {
      I.DueDate = EiParseDate(Tx(d, "PaymentDueDate"));
      const std::string iban = Tx(d, "IBAN");
      I.Payment->CreditTransfers.push_back({iban.empty() ? Tx(d, "ID") : iban, Tx(d, "Name"), Tx(d, "BIC")});
      I.Payment->RemittanceInfo = Tx(d, "VariableSymbol");
    }
  }
}

}  // namespace

// Splits at the last blank if a digit follows: "Hlavní 12/3" gives "Hlavní" and "12/3". "12 Main
// Street" and a lone "12" stay whole in AStreet, and ABuilding is emptied.
void EiIsdocSplitStreet(const std::string& ALine, std::string& AStreet, std::string& ABuilding) {
  const std::string t = Trim(ALine);
  const size_t blank = t.rfind(' ');
  if (blank != std::string::npos && blank + 1 < t.size() && t[blank + 1] >= '0' && t[blank + 1] <= '9') {
    AStreet = t.substr(0, blank);
    ABuilding = t.substr(blank + 1);
  } else {
    AStreet = t;
    ABuilding.clear();
  }
}

// Keeps the first ten digits and drops everything else: "12 345 678 901" gives "1234567890". A
// text without digits gives an empty symbol.
std::string EiIsdocVariableSymbol(std::string_view AText) {
  std::string r;
  for (char c : AText)
    if (c >= '0' && c <= '9' && r.size() < 10) r += c;
  return r;
}

std::unique_ptr<TeiXmlDocument> EiWriteIsdoc(const TeiInvoice& AInvoice, std::vector<std::string>* ANotes,
                                             TOioublGuidSource AGuid) {
  const auto it = AInvoice.Extensions.find(kUuidKey);
  // A stored, non-empty UUID is reused. Otherwise AGuid is called, or OioublRandomGuid if none was
  // passed; a fixed source makes the UUID repeatable.
  const std::string uuid =
      it != AInvoice.Extensions.end() && !it->second.empty() ? it->second : (AGuid ? AGuid : OioublRandomGuid)();
  auto doc = std::make_unique<TeiXmlDocument>();
  TWriter(AInvoice, ANotes).Run(*doc, uuid);
  return doc;
}

bool EiIsIsdoc(const TeiXmlDocument* ADoc) {
  if (!ADoc || !ADoc->Root()) return false;
  const TeiXmlNode* r = ADoc->Root();
  // The local name alone would not do, since UBL invoices also have the root "Invoice"; the
  // namespace decides.
  return r->LocalName() == "Invoice" && StartsText(kEiIsdocStem, r->NamespaceURI());
}

std::unique_ptr<TeiInvoice> EiReadIsdoc(const TeiXmlDocument& ADoc) {
  // Has to come before TReader is built, whose constructor needs a root.
  if (!EiIsIsdoc(&ADoc)) throw EeiXmlError("Keine ISDOC-Datei");
  auto inv = std::make_unique<TeiInvoice>();
  TReader(ADoc, *inv).Run();
  return inv;
}
