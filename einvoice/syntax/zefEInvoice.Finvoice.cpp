/*
 * Turns an invoice model into a Finvoice 3.0 XML tree and builds a model from such a tree. Writing
 * goes through one short-lived writer object that holds the invoice and the note list by reference
 * and appends elements in call order, so the order of its statements is the element order in the
 * file. Reading uses free functions that look children up by name, so it does not depend on
 * sibling order. Both directions share the same element names and the "Seller"/"Buyer" prefix
 * trick, so a renamed element has to change on both sides. The payment reference helpers decide
 * how the remittance text goes into the payment block at the end of the document.
 */
#include "einvoice/syntax/zefEInvoice.Finvoice.h"

#include "einvoice/model/zefEInvoice.Countries.h"
#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/model/zefEInvoice.Util.h"
#include "einvoice/syntax/zefEInvoice.Xml.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

const std::string kNo;  // every element lies in no namespace

const char* const kWarnDiscounts = "Finvoice: je Position nur ein Rabatt; weitere sind nur im Positionsbetrag enthalten.";
const char* const kWarnSubLines = "Unterpositionen werden in dieser Fassung nicht als SubInvoiceRow geschrieben.";
const char* const kWarnAccount = "Finvoice verlangt ein Empfängerkonto (EpiAccountID).";
const char* const kNoAccount = "FI0000000000000000";

// Finvoice numbers carry a decimal comma, so each number helper below passes its text through
// here; Dec turns the comma back into a dot when reading.
std::string Comma(std::string s) {
  for (char& c : s)
    if (c == '.') c = ',';
  return s;
}
std::string A(const TeiDecimal& x) { return Comma(EiRoundedText(x, 2, 2)); }
std::string P(const TeiDecimal& x) { return Comma(EiRoundedText(x, 5, 2)); }
std::string R(const TeiDecimal& x) { return Comma(EiRoundedText(x, 3, 0)); }
// Quantities are not rounded here, and a missing value goes out as 0, so the text is not empty
// when the caller sets the unit attribute on the new element.
std::string Q(const TeiDecimal& x) { return Comma(x.OrZero().ToString()); }
std::string First(const std::string& s, size_t n) { return EiFirstChars(s, n); }

// Account numbers are often typed in blocks of four; "FI21 1234" becomes "FI211234". Only the
// space character is dropped, and a string of nothing but spaces becomes empty, which callers
// treat as no account.
std::string NoBlanks(const std::string& s) {
  std::string r;
  for (char c : s)
    if (c != ' ') r += c;
  return r;
}

// Keeps references only, so the invoice and the note list must outlive the object; EiWriteFinvoice
// uses it as a temporary within one statement.
class TWriter {
 public:
  TWriter(const TeiInvoice& AInv, std::vector<std::string>* ANotes) : I(AInv), FNotes(ANotes) {}
  void Run(TeiXmlDocument& D);

 private:
  const TeiInvoice& I;
  std::vector<std::string>* FNotes;

  void Warn(const char* AText) { EiAddWarning(FNotes, AText); }
  static TeiXmlNode* T(TeiXmlNode* N, const char* AName, std::string AText) {
    return N->AddText(kNo, AName, std::move(AText));
  }
  // Accepts a null node so that the result of T can be passed straight in. Amount, Price and Date
  // dereference that result instead and therefore depend on a text that yields an element.
  static void Scheme(TeiXmlNode* N, const char* AScheme) {
    if (N) N->SetAttr("IdentificationSchemeName", AScheme);
  }
  // The currency is always the invoice currency; amounts in the model carry none of their own
  // here.
  void Amount(TeiXmlNode* N, const char* AName, const TeiDecimal& x) const {
    T(N, AName, A(x))->SetAttr("AmountCurrencyIdentifier", I.CurrencyCode);
  }
  void Price(TeiXmlNode* N, const char* AName, const TeiDecimal& x) const {
    T(N, AName, P(x))->SetAttr("AmountCurrencyIdentifier", I.CurrencyCode);
  }
  // A date of 0 means "not set" and leaves the whole element out, so callers pass optional dates
  // without testing them.
  static void Date(TeiXmlNode* N, const char* AName, TDate ADate) {
    if (ADate != 0) T(N, AName, EiCompactDate(ADate))->SetAttr("Format", "CCYYMMDD");
  }
  // The last parameter is the "Seller" or "Buyer" prefix that most of the element names start
  // with.
  static void Address(TeiXmlNode* N, const char* AName, const TeiAddress& A, const std::string& X);
  static void Party(TeiXmlNode* R, const TeiParty& P, const std::string& X);
  void AllowanceCharge(TeiXmlNode* N, const TeiAllowanceCharge& X);
  void Row(TeiXmlNode* N, const TeiInvoiceLine& L);
  void Epi(TeiXmlNode* N);
};

void TWriter::Address(TeiXmlNode* N, const char* AName, const TeiAddress& A, const std::string& X) {
  TeiXmlNode* a = N->Add(kNo, AName);
  // Both street lines share one element of 35 characters. Trim removes the joining blank when
  // either line is empty, and a result with nothing left is replaced by "--".
  const std::string street = First(Trim(A.Line1 + " " + A.Line2), 35);
  T(a, (X + "StreetName").c_str(), street.empty() ? std::string("--") : street);
  // Town and postcode need at least two characters, counted as code points and not as UTF-8 bytes,
  // so a single "Å" gets the filler too. The fillers are "--" for the town and "00" for the
  // postcode.
  T(a, (X + "TownName").c_str(), CodePointCount(A.City) >= 2 ? First(A.City, 35) : std::string("--"));
  T(a, (X + "PostCodeIdentifier").c_str(), CodePointCount(A.PostCode) >= 2 ? First(A.PostCode, 35) : std::string("00"));
  T(a, "CountryCode", A.CountryCode);
  if (!A.CountryCode.empty()) T(a, "CountryName", First(EiCountryName(A.CountryCode), 35));
}

// X is "Seller" or "Buyer"; only the seller has a trading name.
void TWriter::Party(TeiXmlNode* R, const TeiParty& P, const std::string& X) {
  TeiXmlNode* d = R->Add(kNo, X + "PartyDetails");
  T(d, (X + "PartyIdentifier").c_str(), First(P.LegalRegistration.Value, 35));
  T(d, (X + "OrganisationName").c_str(), First(P.Name, 70));
  if (X == "Seller") T(d, "SellerOrganisationTradingName", First(P.TradingName, 70));
  T(d, (X + "OrganisationTaxCode").c_str(), P.VatId);
  Address(d, (X + "PostalAddressDetails").c_str(), *P.Address, X);
  // The contact name and the communication block hang on the root beside the party block, not
  // inside it; ReadParty looks for them in the same place.
  T(R, (X + "ContactPersonName").c_str(), First(P.Contact->Name, 70));
  if (!P.Contact->Phone.empty() || !P.Contact->Email.empty()) {
    TeiXmlNode* c = R->Add(kNo, X + "CommunicationDetails");
    T(c, (X + "PhoneNumberIdentifier").c_str(), First(P.Contact->Phone, 35));
    T(c, (X + "EmailaddressIdentifier").c_str(), First(P.Contact->Email, 70));
  }
}

void TWriter::AllowanceCharge(TeiXmlNode* N, const TeiAllowanceCharge& X) {
  // Discounts and charges share one layout but differ in the name of the block and of the reason
  // element (FreeText against ReasonText). Read makes the same distinction.
  TeiXmlNode* d = N->Add(kNo, X.IsCharge ? "ChargeDetails" : "DiscountDetails");
  T(d, X.IsCharge ? "ReasonText" : "FreeText", First(X.Reason, 70));
  T(d, "ReasonCode", X.ReasonCode);
  // Percentage and base amount are optional, so they are tested first to keep a missing value from
  // turning into a number in the file.
  if (X.Percentage.HasValue()) T(d, "Percent", R(X.Percentage));
  Amount(d, "Amount", X.Amount);
  if (X.BaseAmount.HasValue()) Amount(d, "BaseAmount", X.BaseAmount);
  T(d, "VatCategoryCode", X.VatCategory);
  T(d, "VatRatePercent", R(X.VatRate));
}

void TWriter::Row(TeiXmlNode* N, const TeiInvoiceLine& L) {
  TeiXmlNode* r = N->Add(kNo, "InvoiceRow");
  T(r, "ArticleIdentifier", First(L.SellerItemId, 35));
  T(r, "ArticleName", First(L.ItemName, 100));
  T(r, "ArticleDescription", First(L.ItemDescription, 512));
  T(r, "BuyerArticleIdentifier", First(L.BuyerItemId, 35));
  // EanCode has no attribute for a scheme, so only an identifier with scheme 0160 fits; ReadRow
  // attaches that same scheme again.
  if (L.StandardItemId.Scheme == "0160") T(r, "EanCode", L.StandardItemId.Value);
  T(r, "InvoicedQuantity", Q(L.Quantity))->SetAttr("QuantityUnitCodeUN", L.UnitCode);
  Date(r, "StartDate", L.PeriodStart);
  Date(r, "EndDate", L.PeriodEnd);
  // The price discount only makes sense against a gross price, so it is written only together with
  // one. The net price follows in either case.
  if (L.GrossPrice.HasValue()) {
    Price(r, "UnitPriceAmount", L.GrossPrice);
    if (L.PriceDiscount.HasValue()) Price(r, "UnitPriceDiscountAmount", L.PriceDiscount);
  }
  Price(r, "UnitPriceNetAmount", L.NetPrice);
  if (L.PriceBaseQuantity.HasValue())
    T(r, "UnitPriceBaseQuantity", Q(L.PriceBaseQuantity))->SetAttr("QuantityUnitCodeUN", L.PriceBaseUnitCode);
  T(r, "RowIdentifier", First(L.OrderLineReference, 70));
  T(r, "RowFreeText", First(L.Note, 512));
  int32_t allowances = 0;
  for (const auto& ac : L.AllowanceCharges) {
    // The order of this test matters: a charge is skipped before the counter moves, and an
    // allowance raises the counter even when it is not written. With charge, allowance, allowance
    // the counter ends at 2, the first allowance is written and the warning below fires.
    if (ac->IsCharge || ++allowances > 1) continue;
    if (ac->Percentage.HasValue()) T(r, "RowDiscountPercent", R(ac->Percentage));
    Amount(r, "RowDiscountAmount", ac->Amount);
    if (ac->BaseAmount.HasValue()) Amount(r, "RowDiscountBaseAmount", ac->BaseAmount);
    T(r, "RowDiscountTypeCode", ac->ReasonCode);
    T(r, "RowDiscountTypeText", First(ac->Reason, 35));
  }
  if (allowances > 1) Warn(kWarnDiscounts);
  // Charges get a repeatable block of their own, so all of them are written, unlike the allowances
  // above.
  for (const auto& ac : L.AllowanceCharges) {
    if (!ac->IsCharge) continue;
    TeiXmlNode* c = r->Add(kNo, "RowChargeDetails");
    T(c, "ReasonText", First(ac->Reason, 70));
    T(c, "ReasonCode", ac->ReasonCode);
    if (ac->Percentage.HasValue()) T(c, "Percent", R(ac->Percentage));
    Amount(c, "Amount", ac->Amount);
    if (ac->BaseAmount.HasValue()) Amount(c, "BaseAmount", ac->BaseAmount);
  }
  T(r, "RowVatRatePercent", R(L.VatRate));
  T(r, "RowVatCode", L.VatCategory);
  const TeiDecimal net = L.NetAmount.OrZero();
  // The model line has no tax amount, so it is derived from net and rate, with a missing rate
  // counting as 0. A net of 200.00 at 25.5 gives 200 * 25.5 / 100 = 51.00 and a row total of
  // 251.00. These are per-row figures; the invoice tax total is written from the model and not
  // summed from them.
  const TeiDecimal tax = (net * L.VatRate.OrZero()).Divide(TeiDecimal(100), 2);
  Amount(r, "RowVatAmount", tax);
  Amount(r, "RowVatExcludedAmount", net);
  Amount(r, "RowAmount", net + tax);
  // Sub-lines get no rows of their own; the caller learns of it through the note.
  if (!L.SubLines.empty()) Warn(kWarnSubLines);
}

void TWriter::Epi(TeiXmlNode* N) {
  const TeiPayment& Pm = *I.Payment;
  // The payment block holds one account, so the first credit transfer is used; Run lists the
  // others under the seller. The pointer refers into the invoice's vector and stays valid because
  // the invoice is const here.
  const TeiCreditTransfer* account = Pm.CreditTransfers.empty() ? nullptr : &Pm.CreditTransfers[0];
  TeiXmlNode* e = N->Add(kNo, "EpiDetails");
  TeiXmlNode* id = e->Add(kNo, "EpiIdentificationDetails");
  Date(id, "EpiDate", I.IssueDate);
  std::string ref;
  for (char c : I.Id)
    if (((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_') ref += c;
  T(id, "EpiReference", ref.empty() ? std::string("0") : ref.substr(0, 35));
  TeiXmlNode* parties = e->Add(kNo, "EpiPartyDetails");
  TeiXmlNode* bfi = parties->Add(kNo, "EpiBfiPartyDetails");
  // A BIC has 8 or 11 characters, so anything shorter than 8 is left out rather than labelled as a
  // BIC.
  if (account && account->ServiceProviderId.size() > 7)
    Scheme(T(bfi, "EpiBfiIdentifier", account->ServiceProviderId), "BIC");
  TeiXmlNode* ben = parties->Add(kNo, "EpiBeneficiaryPartyDetails");
  // Without a separate payee the seller receives the money and is named as beneficiary.
  T(ben, "EpiNameAddressDetails", First(I.Payee->Name.empty() ? I.Seller->Name : I.Payee->Name, 35));
  // An account without a number counts as missing, so the element never goes out empty.
  std::string accountId = account ? NoBlanks(account->AccountId) : std::string();
  if (accountId.empty()) {
    Warn(kWarnAccount);
    accountId = kNoAccount;
  }
  Scheme(T(ben, "EpiAccountID", accountId), "IBAN");
  TeiXmlNode* pi = e->Add(kNo, "EpiPaymentInstructionDetails");
  std::string f = Pm.RemittanceInfo;
  // A text that already is a usable reference goes out unchanged; any other text is converted to
  // an RF reference. The prefix then selects the scheme: "RF541234" is marked ISO, while a plain
  // number such as "1234" is marked SPY. The check must come first, or an existing RF reference
  // would be wrapped a second time.
  if (!f.empty() && !EiIsPaymentReference(f)) f = EiRfReference(f);
  if (!f.empty()) Scheme(T(pi, "EpiRemittanceInfoIdentifier", f), StartsStr("RF", f) ? "ISO" : "SPY");
  Amount(pi, "EpiInstructedAmount", I.PayableAmount);
  T(pi, "EpiCharge", "SHA")->SetAttr("ChargeOption", "SHA");
  // The payment block gets a date even without a due date: the issue date stands in.
  Date(pi, "EpiDateOptionDate", I.DueDate != 0 ? I.DueDate : I.IssueDate);
  T(pi, "EpiPaymentMeansCode", Pm.MeansCode);
}

// Builds the document top down: seller, buyer, delivery, invoice details, card and direct debit
// data, rows, and the payment block last.
void TWriter::Run(TeiXmlDocument& D) {
  const TeiParty& S = *I.Seller;
  const TeiPayment& Pm = *I.Payment;
  TeiXmlNode* root = D.CreateRoot(kNo, "Finvoice");
  root->SetAttr("Version", "3.0");

  Party(root, S, "Seller");
  // The block is opened when there is legal text or at least one credit transfer; the accounts
  // inside are then filtered one by one.
  if (!S.LegalInfo.empty() || !Pm.CreditTransfers.empty()) {
    TeiXmlNode* si = root->Add(kNo, "SellerInformationDetails");
    T(si, "SellerAdditionalLegalInfo", First(S.LegalInfo, 512));
    for (const TeiCreditTransfer& c : Pm.CreditTransfers) {
      const std::string id = NoBlanks(c.AccountId);
      if (id.empty()) continue;  // an account without a number has nothing to send
      TeiXmlNode* a = si->Add(kNo, "SellerAccountDetails");
      Scheme(T(a, "SellerAccountID", id), "IBAN");
      if (c.ServiceProviderId.size() > 7) Scheme(T(a, "SellerBic", c.ServiceProviderId), "BIC");
    }
  }

  Party(root, *I.Buyer, "Buyer");
  if (I.ActualDeliveryDate != 0 || (I.PeriodStart != 0 && I.PeriodEnd != 0))
    Date(root->Add(kNo, "DeliveryDetails"), "DeliveryDate", I.ActualDeliveryDate);

  TeiXmlNode* d = root->Add(kNo, "InvoiceDetails");
  const bool credit = EiIsCreditNoteCode(I.TypeCode);
  // The Finvoice code only tells invoice from credit note. The exact UN code goes out beside it,
  // and the reader prefers that one, so a finer type survives a round trip.
  T(d, "InvoiceTypeCode", credit ? "INV02" : "INV01");
  T(d, "InvoiceTypeCodeUN", I.TypeCode);
  T(d, "InvoiceTypeText", credit ? "HYVITYSLASKU" : "LASKU");
  T(d, "OriginCode", "Original");
  T(d, "InvoiceNumber", First(I.Id, 20));
  Date(d, "InvoiceDate", I.IssueDate);
  // There is room for one original invoice, so the first preceding invoice is taken.
  if (!I.PrecedingInvoices.empty()) {
    T(d, "OriginalInvoiceNumber", First(I.PrecedingInvoices[0].Id, 20));
    Date(d, "OriginalInvoiceDate", I.PrecedingInvoices[0].IssueDate);
  }
  Date(d, "InvoicingPeriodStartDate", I.PeriodStart);
  Date(d, "InvoicingPeriodEndDate", I.PeriodEnd);
  T(d, "SellerReferenceIdentifier", First(I.SalesOrderReference, 70));
  T(d, "OrderIdentifier", First(I.PurchaseOrderReference, 70));
  T(d, "AgreementIdentifier", First(I.ContractReference, 70));
  T(d, "BuyerReferenceIdentifier", First(I.BuyerReference, 70));
  T(d, "ProjectReferenceIdentifier", First(I.ProjectReference, 70));
  Amount(d, "RowsTotalVatExcludedAmount", I.LineTotal);
  // Optional totals are written only when set, so a reader can tell "no allowances" from an
  // allowance total of 0,00. The totals without a test are written in every case.
  if (I.AllowanceTotal.HasValue()) Amount(d, "DiscountsTotalVatExcludedAmount", I.AllowanceTotal);
  if (I.ChargeTotal.HasValue()) Amount(d, "ChargesTotalVatExcludedAmount", I.ChargeTotal);
  Amount(d, "InvoiceTotalVatExcludedAmount", I.TaxExclusiveAmount);
  Amount(d, "InvoiceTotalVatAmount", I.TaxTotal);
  Amount(d, "InvoiceTotalVatIncludedAmount", I.TaxInclusiveAmount);
  if (I.RoundingAmount.HasValue()) Amount(d, "InvoiceTotalRoundoffAmount", I.RoundingAmount);
  if (I.PrepaidAmount.HasValue()) Amount(d, "InvoicePaidAmount", I.PrepaidAmount);
  for (const auto& V : I.VatBreakdown) {
    TeiXmlNode* v = d->Add(kNo, "VatSpecificationDetails");
    Amount(v, "VatBaseAmount", V->TaxableAmount);
    T(v, "VatRatePercent", R(V->Rate));
    T(v, "VatCode", V->Category);
    Amount(v, "VatRateAmount", V->TaxAmount);
    T(v, "VatFreeText", First(V->ExemptionReason, 70));
    T(v, "VatExemptionReasonCode", V->ExemptionCode);
  }
  for (const TeiNote& n : I.Notes) T(d, "InvoiceFreeText", First(n.Text, 512));
  if (I.DueDate != 0 || !I.PaymentTermsText.empty()) {
    TeiXmlNode* t = d->Add(kNo, "PaymentTermsDetails");
    T(t, "PaymentTermsFreeText", First(I.PaymentTermsText, 70));
    Date(t, "InvoiceDueDate", I.DueDate);
  }
  // Two passes over the same list put all discounts before the first charge, whatever order the
  // model has.
  for (const auto& X : I.AllowanceCharges)
    if (!X->IsCharge) AllowanceCharge(d, *X);
  for (const auto& X : I.AllowanceCharges)
    if (X->IsCharge) AllowanceCharge(d, *X);

  if (!Pm.CardPan.empty()) {
    TeiXmlNode* c = root->Add(kNo, "PaymentCardInfo");
    T(c, "PrimaryAccountNumber", Pm.CardPan);
    T(c, "CardHolderName", Pm.CardHolder);
  }
  // The mandate reference decides whether there is a direct debit block; creditor and debited
  // account are written only along with it.
  if (!Pm.MandateId.empty()) {
    TeiXmlNode* m = root->Add(kNo, "DirectDebitInfo");
    T(m, "MandateReference", Pm.MandateId);
    T(m, "CreditorIdentifier", Pm.CreditorId);
    if (!Pm.DebitedAccount.empty()) Scheme(T(m, "DebitedAccountID", Pm.DebitedAccount), "IBAN");
  }
  for (const auto& L : I.Lines()) Row(root, *L);
  Epi(root);
}

// ---- reader

// Children are looked up in their parent's namespace: Finvoice has none, but a file that puts
// the root in a default namespace (which detection accepts) has its children there too.
const std::string& NsOf(const TeiXmlNode* N) { return N ? N->NamespaceURI() : kNo; }
// A null node is allowed here and in F and All: NsOf then returns the empty namespace instead of
// dereferencing. That is why the reader can chain lookups through blocks that may be missing.
std::string Tx(const TeiXmlNode* N, std::string_view AName) { return TeiXmlNode::ChildText(N, NsOf(N), AName); }
TeiXmlNode* F(const TeiXmlNode* N, std::string_view AName) { return TeiXmlNode::Find(N, NsOf(N), AName); }
std::vector<TeiXmlNode*> All(const TeiXmlNode* N, std::string_view AName) { return TeiXmlNode::FindAll(N, NsOf(N), AName); }

// Converts "1234,50" to "1234.50" before parsing; a text that already has a dot and no comma
// passes through unchanged.
TeiDecimal Dec(const TeiXmlNode* N, std::string_view AName) {
  std::string t = Trim(Tx(N, AName));
  const size_t comma = t.find(',');
  if (comma != std::string::npos) t[comma] = '.';
  return EiDecimalOf(t);
}
// The Format attribute is not consulted, so EiParseDate has to work from the text alone.
TDate Day(const TeiXmlNode* N, std::string_view AName) { return EiParseDate(Tx(N, AName)); }

// A missing address block leaves the target as it was. The writer's joined street text comes back
// in Line1 only, and the fillers "--" and "00" are taken over as ordinary text.
void ReadAddress(const TeiXmlNode* E, const std::string& X, TeiAddress& A) {
  if (!E) return;
  A.Line1 = Tx(E, X + "StreetName");
  A.City = Tx(E, X + "TownName");
  A.PostCode = Tx(E, X + "PostCodeIdentifier");
  A.Subdivision = Tx(E, X + "CountrySubdivision");
  A.CountryCode = Tx(E, "CountryCode");
}

// X is "Seller" or "Buyer"; only the seller has a trading name.
void ReadParty(const TeiXmlNode* R, const std::string& X, TeiParty& P) {
  const TeiXmlNode* d = F(R, X + "PartyDetails");
  // The identifier is assigned only when there is a value, so a missing element keeps the party's
  // default.
  if (const std::string id = Tx(d, X + "PartyIdentifier"); !id.empty()) P.LegalRegistration = TeiId::Create(id, "");
  P.Name = Tx(d, X + "OrganisationName");
  if (X == "Seller") P.TradingName = Tx(d, "SellerOrganisationTradingName");
  P.VatId = Tx(d, X + "OrganisationTaxCode");
  ReadAddress(F(d, X + "PostalAddressDetails"), X, *P.Address);
  P.Contact->Name = Tx(R, X + "ContactPersonName");
  if (const TeiXmlNode* c = F(R, X + "CommunicationDetails")) {
    P.Contact->Phone = Tx(c, X + "PhoneNumberIdentifier");
    P.Contact->Email = Tx(c, X + "EmailaddressIdentifier");
  }
}

void ReadRow(const TeiXmlNode* W, TeiInvoice& I) {
  auto line = std::make_unique<TeiInvoiceLine>();
  TeiInvoiceLine& L = *line;
  // The line is moved into the invoice before it is filled. L stays valid because it refers to the
  // heap object and not to the pointer in the vector, even if the vector grows.
  I.Lines().push_back(std::move(line));
  // Rows are numbered by position instead of by an identifier from the file. The count is taken
  // after the insertion, so the first row gets "1".
  L.Id = std::to_string(I.Lines().size());
  L.SellerItemId = Tx(W, "ArticleIdentifier");
  L.ItemName = Tx(W, "ArticleName");
  L.ItemDescription = Tx(W, "ArticleDescription");
  L.BuyerItemId = Tx(W, "BuyerArticleIdentifier");
  if (const std::string ean = Tx(W, "EanCode"); !ean.empty()) L.StandardItemId = TeiId::Create(ean, "0160");
  // The node is needed for its unit attribute, and the test keeps quantity and unit untouched when
  // the element is missing.
  if (const TeiXmlNode* q = F(W, "InvoicedQuantity")) {
    L.Quantity = Dec(W, "InvoicedQuantity");
    L.UnitCode = q->Attr("", "QuantityUnitCodeUN");
  }
  L.PeriodStart = Day(W, "StartDate");
  L.PeriodEnd = Day(W, "EndDate");
  L.GrossPrice = Dec(W, "UnitPriceAmount");
  L.PriceDiscount = Dec(W, "UnitPriceDiscountAmount");
  L.NetPrice = Dec(W, "UnitPriceNetAmount");
  if (const TeiXmlNode* b = F(W, "UnitPriceBaseQuantity")) {
    L.PriceBaseQuantity = Dec(W, "UnitPriceBaseQuantity");
    L.PriceBaseUnitCode = b->Attr("", "QuantityUnitCodeUN");
  }
  L.OrderLineReference = Tx(W, "RowIdentifier");
  L.Note = Tx(W, "RowFreeText");
  // The amount decides whether the row has a discount; percentage, base and reason are only read
  // along with it. IsCharge is not set here, so its default has to mean an allowance.
  if (!Tx(W, "RowDiscountAmount").empty()) {
    auto ac = std::make_unique<TeiAllowanceCharge>();
    ac->Percentage = Dec(W, "RowDiscountPercent");
    ac->Amount = Dec(W, "RowDiscountAmount");
    ac->BaseAmount = Dec(W, "RowDiscountBaseAmount");
    ac->ReasonCode = Tx(W, "RowDiscountTypeCode");
    ac->Reason = Tx(W, "RowDiscountTypeText");
    L.AllowanceCharges.push_back(std::move(ac));
  }
  for (const TeiXmlNode* c : All(W, "RowChargeDetails")) {
    auto ac = std::make_unique<TeiAllowanceCharge>();
    ac->IsCharge = true;
    ac->Reason = Tx(c, "ReasonText");
    ac->ReasonCode = Tx(c, "ReasonCode");
    ac->Percentage = Dec(c, "Percent");
    ac->Amount = Dec(c, "Amount");
    ac->BaseAmount = Dec(c, "BaseAmount");
    L.AllowanceCharges.push_back(std::move(ac));
  }
  L.VatRate = Dec(W, "RowVatRatePercent");
  L.VatCategory = Tx(W, "RowVatCode");
  // RowVatAmount and RowAmount are not read, since the writer derives both from net amount and
  // rate.
  L.NetAmount = Dec(W, "RowVatExcludedAmount");
}

// Fills an invoice from the root element. The payment block comes last on purpose: its values fill
// gaps that the seller, terms and account sections may have left.
void Read(const TeiXmlNode* R, TeiInvoice& I) {
  TeiParty& S = *I.Seller;
  TeiPayment& Pm = *I.Payment;
  I.GuidelineId = "finvoice:" + R->Attr("", "Version");
  ReadParty(R, "Seller", S);
  if (const TeiXmlNode* si = F(R, "SellerInformationDetails")) {
    S.LegalInfo = Tx(si, "SellerAdditionalLegalInfo");
    // The three values follow the member order of TeiCreditTransfer: account, name, BIC.
    // Reordering that struct would silently swap them, as all three are strings.
    for (const TeiXmlNode* a : All(si, "SellerAccountDetails"))
      Pm.CreditTransfers.push_back({Tx(a, "SellerAccountID"), Tx(a, "SellerAccountName"), Tx(a, "SellerBic")});
  }
  ReadParty(R, "Buyer", *I.Buyer);
  I.ActualDeliveryDate = Day(F(R, "DeliveryDetails"), "DeliveryDate");

  const TeiXmlNode* d = F(R, "InvoiceDetails");
  I.TypeCode = Tx(d, "InvoiceTypeCodeUN");
  // Files without the UN code fall back on the Finvoice code: INV02 becomes 381, and anything
  // else, including a missing element, becomes 380.
  if (I.TypeCode.empty()) I.TypeCode = Tx(d, "InvoiceTypeCode") == "INV02" ? "381" : "380";
  I.Id = Tx(d, "InvoiceNumber");
  I.IssueDate = Day(d, "InvoiceDate");
  if (const std::string o = Tx(d, "OriginalInvoiceNumber"); !o.empty())
    I.PrecedingInvoices.push_back({o, Day(d, "OriginalInvoiceDate")});
  I.PeriodStart = Day(d, "InvoicingPeriodStartDate");
  I.PeriodEnd = Day(d, "InvoicingPeriodEndDate");
  I.SalesOrderReference = Tx(d, "SellerReferenceIdentifier");
  I.PurchaseOrderReference = Tx(d, "OrderIdentifier");
  I.ContractReference = Tx(d, "AgreementIdentifier");
  I.BuyerReference = Tx(d, "BuyerReferenceIdentifier");
  I.ProjectReference = Tx(d, "ProjectReferenceIdentifier");
  I.LineTotal = Dec(d, "RowsTotalVatExcludedAmount");
  I.AllowanceTotal = Dec(d, "DiscountsTotalVatExcludedAmount");
  I.ChargeTotal = Dec(d, "ChargesTotalVatExcludedAmount");
  I.TaxExclusiveAmount = Dec(d, "InvoiceTotalVatExcludedAmount");
  I.TaxTotal = Dec(d, "InvoiceTotalVatAmount");
  I.TaxInclusiveAmount = Dec(d, "InvoiceTotalVatIncludedAmount");
  I.RoundingAmount = Dec(d, "InvoiceTotalRoundoffAmount");
  I.PrepaidAmount = Dec(d, "InvoicePaidAmount");
  for (const TeiXmlNode* v : All(d, "VatSpecificationDetails")) {
    TeiVatBreakdown* V = I.AddVat();
    V->TaxableAmount = Dec(v, "VatBaseAmount");
    V->Rate = Dec(v, "VatRatePercent");
    V->Category = Tx(v, "VatCode");
    V->TaxAmount = Dec(v, "VatRateAmount");
    V->ExemptionReason = Tx(v, "VatFreeText");
    V->ExemptionCode = Tx(v, "VatExemptionReasonCode");
  }
  for (const TeiXmlNode* n : All(d, "InvoiceFreeText")) I.AddNote(n->Text(), std::string());
  if (const TeiXmlNode* t = F(d, "PaymentTermsDetails")) {
    I.PaymentTermsText = Tx(t, "PaymentTermsFreeText");
    I.DueDate = Day(t, "InvoiceDueDate");
  }
  // The first letter of the element name tells the two kinds apart, so a further name in this list
  // would need a different test. Discounts are added first, as in the written order.
  for (const char* name : {"DiscountDetails", "ChargeDetails"})
    for (const TeiXmlNode* x : All(d, name)) {
      const bool charge = name[0] == 'C';
      TeiAllowanceCharge* X = I.AddAllowanceCharge(charge);
      X->Reason = Tx(x, charge ? "ReasonText" : "FreeText");
      X->ReasonCode = Tx(x, "ReasonCode");
      X->Percentage = Dec(x, "Percent");
      X->Amount = Dec(x, "Amount");
      X->BaseAmount = Dec(x, "BaseAmount");
      X->VatCategory = Tx(x, "VatCategoryCode");
      X->VatRate = Dec(x, "VatRatePercent");
    }
  if (const TeiXmlNode* c = F(R, "PaymentCardInfo")) {
    Pm.CardPan = Tx(c, "PrimaryAccountNumber");
    Pm.CardHolder = Tx(c, "CardHolderName");
  }
  if (const TeiXmlNode* m = F(R, "DirectDebitInfo")) {
    Pm.MandateId = Tx(m, "MandateReference");
    Pm.CreditorId = Tx(m, "CreditorIdentifier");
    Pm.DebitedAccount = Tx(m, "DebitedAccountID");
  }
  for (const TeiXmlNode* w : All(R, "InvoiceRow")) ReadRow(w, I);
  const TeiXmlNode* epi = F(R, "EpiDetails");
  if (const TeiXmlNode* pi = F(epi, "EpiPaymentInstructionDetails")) {
    Pm.RemittanceInfo = Tx(pi, "EpiRemittanceInfoIdentifier");
    I.PayableAmount = Dec(pi, "EpiInstructedAmount");
    // A date from PaymentTermsDetails wins; the payment block is used only when that gave none.
    // This therefore has to run after the terms have been read.
    if (I.DueDate == 0) I.DueDate = Day(pi, "EpiDateOptionDate");
    Pm.MeansCode = Tx(pi, "EpiPaymentMeansCode");
  }
  const TeiXmlNode* parties = F(epi, "EpiPartyDetails");
  // The beneficiary account is a fallback for files that list no seller accounts. Adding it
  // regardless would duplicate the first account, which the writer puts in both places.
  if (const TeiXmlNode* ben = F(parties, "EpiBeneficiaryPartyDetails"); ben && Pm.CreditTransfers.empty())
    Pm.CreditTransfers.push_back(
        {Tx(ben, "EpiAccountID"), std::string(), Tx(F(parties, "EpiBfiPartyDetails"), "EpiBfiIdentifier")});
  // An account without a means code is taken as a credit transfer. The test comes after the
  // fallback above, so an account found only in the payment block counts as well.
  if (Pm.MeansCode.empty() && !Pm.CreditTransfers.empty()) Pm.MeansCode = "58";
}

}  // namespace

// Tests the form only: either the prefix "RF" or 2 to 20 digits. "7" is too short and "INV-7" has
// letters, so Epi converts both.
bool EiIsPaymentReference(std::string_view AText) {
  if (StartsStr("RF", AText)) return true;
  if (AText.size() < 2 || AText.size() > 20) return false;
  for (char c : AText)
    if (c < '0' || c > '9') return false;
  return true;
}

// Builds an ISO 11649 creditor reference: "RF", two check digits, then the letters and digits of
// the text in upper case. For "1234" the remainder is 44, the check value 98 - 44 = 54 and the
// result "RF541234".
std::string EiRfReference(std::string_view AText) {
  std::string k;
  for (char c : AText) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // Other characters are dropped, and everything past the 21st kept one is ignored, because a
    // reference has at most 25 characters and the prefix with its check digits takes 4.
    if (((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) && k.size() < 21) k += c;
  }
  // A text without a usable character still gives a valid reference, "RF040".
  if (k.empty()) k = "0";
  int32_t rem = 0;
  // The check digits are computed with the prefix and two zeros moved behind the reference. Taking
  // the remainder after each digit keeps the value below 970, so a long reference cannot overflow.
  for (char c : k + "RF00") {
    if (c >= 'A' && c <= 'Z') {
      // Letters count as two digits, A = 10 to Z = 35, and are fed in one digit at a time; R is
      // 27, so first 2, then 7.
      const int32_t v = c - 'A' + 10;
      rem = (rem * 10 + v / 10) % 97;
      rem = (rem * 10 + v % 10) % 97;
    } else {
      rem = (rem * 10 + (c - '0')) % 97;
    }
  }
  // The remainder lies between 0 and 96, so the check value lies between 2 and 98. It is written
  // digit by digit to keep a leading zero, as in "04".
  const int32_t check = 98 - rem;
  std::string r = "RF";
  r += static_cast<char>('0' + check / 10);
  r += static_cast<char>('0' + check % 10);
  return r + k;
}

// The caller owns the returned document. ANotes receives the notes on content that was left out or
// replaced, and is held only during this call.
std::unique_ptr<TeiXmlDocument> EiWriteFinvoice(const TeiInvoice& AInvoice, std::vector<std::string>* ANotes) {
  auto doc = std::make_unique<TeiXmlDocument>();
  TWriter(AInvoice, ANotes).Run(*doc);
  return doc;
}

// Only the local name of the root counts, so a file with a default namespace is recognised as
// well. A null document or one without a root gives false.
bool EiIsFinvoice(const TeiXmlDocument* ADoc) {
  return ADoc && ADoc->Root() && ADoc->Root()->LocalName() == "Finvoice";
}

std::unique_ptr<TeiInvoice> EiReadFinvoice(const TeiXmlDocument& ADoc) {
  // This check also guarantees that Read gets a root, since it dereferences it without a test.
  if (!EiIsFinvoice(&ADoc)) throw EeiXmlError("Keine Finvoice-Datei");
  auto inv = std::make_unique<TeiInvoice>();
  Read(ADoc.Root(), *inv);
  return inv;
}
