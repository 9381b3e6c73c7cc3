// Invoices for the national syntax tests (FatturaPA, Facturae, ebInterface): a table of cases
// built from one template, a text dump of every field the syntaxes touch, and the oracle runs
// (xmllint well-formedness, the lxml order check) over written files.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/model/zefEInvoice.Util.h"
#include "einvoice/syntax/zefEInvoice.Xml.h"
#include "tests/einvoice/EInvoiceTestSupport.h"

namespace zef::test {

// Turns a small table of cases into invoices and gives the tests means to compare and inspect what
// comes back from a syntax. NationalCases yields the table, and MakeNationalInvoice builds one
// invoice per case from the party, line and VAT helpers. DumpNational flattens an invoice to text,
// so two of them can be compared as strings. CheckNationalFiles hands written files to external
// tools, while NationalAt and TextAt look up single elements in an XML tree. Cases hold plain
// character pointers, so the strings behind them must outlive the table.
struct TNationalCase {
  const char* Name;
  const char* SellerCountry;  // "IT", "ES", "AT", "DE"
  const char* BuyerCountry;
  const char* TypeCode;
  bool Exemption;           // a third line at 0 % (category E) with its breakdown entry
  bool DocumentAllowances;  // one allowance and one charge at document level
  bool Attachment;
  int Transfers;            // credit transfer accounts, 0 to 2
};

// One row of the fixed party table. VatId includes its country prefix.
struct TNationalParty {
  const char* Country;
  const char* VatId;
  const char* Street;
  const char* City;
  const char* PostCode;
  const char* Subdivision;
};

// Returns a row that lives as long as the program. A country outside the table falls back to the
// first row, so "PL" gives the Italian party.
inline const TNationalParty& NationalParty(const std::string& ACountry) {
  static const TNationalParty kParties[] = {
      {"IT", "IT01234567890", "Via Roma 1", "Milano", "20121", "MI"},
      {"ES", "ESB12345678", "Calle Mayor 5", "Madrid", "28013", "Madrid"},
      {"AT", "ATU12345678", "Hauptstraße 1", "Wien", "1010", "Wien"},
      {"DE", "DE123456789", "Unter den Linden 7", "Berlin", "10117", "BE"},
      {"FR", "FR12345678901", "Rue de Rivoli 3", "Paris", "75001", "IDF"},
  };
  for (const auto& p : kParties)
    if (ACountry == p.Country) return p;
  return kParties[0];
}

inline TeiDecimal NDec(const char* s) { return TeiDecimal::Parse(s); }

// The country code comes from the row and not from ACountry, so address and VAT id still agree
// when the lookup falls back.
inline void FillNationalParty(TeiParty& P, const std::string& ACountry, const std::string& AName) {
  const TNationalParty& n = NationalParty(ACountry);
  P.Name = AName;
  P.VatId = n.VatId;
  P.Address->Line1 = n.Street;
  P.Address->City = n.City;
  P.Address->PostCode = n.PostCode;
  P.Address->Subdivision = n.Subdivision;
  P.Address->CountryCode = n.Country;
}

// Amounts are taken as given and not checked: the caller keeps ANet equal to quantity × price less
// any line allowance. The returned line already belongs to the invoice, and the caller may go on
// filling it.
inline TeiInvoiceLine* AddNationalLine(TeiInvoice& I, const char* AName, const char* AQty, const char* AUnit,
                                       const char* APrice, const char* ANet, const char* ACategory,
                                       const char* ARate) {
  TeiInvoiceLine* L = I.AddLine();
  L->ItemName = AName;
  L->Quantity = NDec(AQty);
  L->UnitCode = AUnit;
  L->NetPrice = NDec(APrice);
  L->NetAmount = NDec(ANet);
  L->VatCategory = ACategory;
  L->VatRate = NDec(ARate);
  return L;
}

// Adds one breakdown entry; the caller makes ATax match ARate and ATaxable, for instance 54.00 at
// 10 % with 5.40.
inline TeiVatBreakdown* AddNationalVat(TeiInvoice& I, const char* ACategory, const char* ARate, const char* ATaxable,
                                       const char* ATax) {
  TeiVatBreakdown* v = I.AddVat();
  v->Category = ACategory;
  v->Rate = NDec(ARate);
  v->TaxableAmount = NDec(ATaxable);
  v->TaxAmount = NDec(ATax);
  return v;
}

// Amounts add up: lines 100.00 (20 %) and 54.00 (10 %, after a line allowance of 6.00), an
// optional exempt line of 30.00, an optional allowance of 10.00 and charge of 5.00 at 20 %.
inline std::unique_ptr<TeiInvoice> MakeNationalInvoice(const TNationalCase& C) {
  auto inv = std::make_unique<TeiInvoice>();
  TeiInvoice& I = *inv;
  I.Id = "RE-2024-0815";
  I.IssueDate = EiParseDate("2024-03-15");
  I.DueDate = EiParseDate("2024-04-15");
  I.TypeCode = C.TypeCode;
  I.CurrencyCode = "EUR";
  I.PurchaseOrderReference = "PO-77";
  I.AddNote("Vielen Dank für Ihren Auftrag.", "");
  // Credit notes and type 384 refer back to an earlier invoice. The std::string around TypeCode
  // makes this compare the text; two plain character pointers would compare addresses.
  if (EiIsCreditNoteCode(I.TypeCode) || std::string(C.TypeCode) == "384")
    I.PrecedingInvoices.push_back({"RE-2024-0700", EiParseDate("2024-02-01")});
  FillNationalParty(*I.Seller, C.SellerCountry, "Verkauf GmbH");
  I.Seller->Contact->Phone = "+43 1 2345";
  I.Seller->Contact->Email = "info@example.com";
  FillNationalParty(*I.Buyer, C.BuyerCountry, "Kunde AG");

  TeiInvoiceLine* l1 = AddNationalLine(I, "Beratung", "2", "HUR", "50", "100.00", "S", "20");
  l1->SellerItemId = "A-1";
  l1->Note = "Vor Ort";
  // 3 × 20 = 60, less the 10 % allowance of 6.00 added below, gives the net 54.00.
  TeiInvoiceLine* l2 = AddNationalLine(I, "Material", "3", "C62", "20", "54.00", "S", "10");
  auto ac = std::make_unique<TeiAllowanceCharge>();
  ac->Amount = NDec("6.00");
  ac->Percentage = NDec("10");
  ac->Reason = "Mengenrabatt";
  l2->AllowanceCharges.push_back(std::move(ac));
  // Starting values for the two fixed lines: 100.00 + 54.00 = 154.00. The 20 % share is kept apart
  // because document allowances change that share alone.
  TeiDecimal lines = NDec("154.00"), taxable20 = NDec("100.00"), tax20 = NDec("20.00");
  if (C.Exemption) {
    AddNationalLine(I, "Versicherung", "1", "C62", "30", "30.00", "E", "0");
    // The exempt line raises the line total to 184.00 but leaves both taxed shares alone.
    lines = lines + NDec("30.00");
  }
  if (C.DocumentAllowances) {
    TeiAllowanceCharge* a = I.AddAllowanceCharge(false);
    a->Amount = NDec("10.00");
    a->VatCategory = "S";
    a->VatRate = NDec("20");
    a->Reason = "Treuerabatt";
    TeiAllowanceCharge* c = I.AddAllowanceCharge(true);
    c->Amount = NDec("5.00");
    c->VatCategory = "S";
    c->VatRate = NDec("20");
    c->Reason = "Versand";
    // These totals feed TaxExclusiveAmount below, so they have to be set before it is worked out.
    I.AllowanceTotal = NDec("10.00");
    I.ChargeTotal = NDec("5.00");
    // Both entries are at 20 %, so the base becomes 100.00 − 10.00 + 5.00 = 95.00 and its tax
    // 19.00. The 10 % share stays at 54.00.
    taxable20 = NDec("95.00");
    tax20 = NDec("19.00");
  }
  // The temporary strings live until the call ends, and AddNationalVat parses them before that.
  AddNationalVat(I, "S", "20", taxable20.ToString(2).c_str(), tax20.ToString(2).c_str());
  AddNationalVat(I, "S", "10", "54.00", "5.40");
  if (C.Exemption) {
    TeiVatBreakdown* v = AddNationalVat(I, "E", "0", "30.00", "0.00");
    v->ExemptionReason = "Steuerfrei";
    v->ExemptionCode = "VATEX-EU-132";
  }
  I.LineTotal = lines;
  // With exemption and allowances: 184.00 − 10.00 + 5.00 = 179.00, tax 19.00 + 5.40 = 24.40, gross
  // 203.40. With neither: 154.00, 25.40 and 179.40; the allowance and charge totals are then left
  // unassigned, so the sum relies on their counting as zero.
  I.TaxExclusiveAmount = lines - I.AllowanceTotal + I.ChargeTotal;
  I.TaxTotal = tax20 + NDec("5.40");
  I.TaxInclusiveAmount = I.TaxExclusiveAmount + I.TaxTotal;
  I.PayableAmount = I.TaxInclusiveAmount;

  I.Payment->MeansCode = "58";
  I.Payment->RemittanceInfo = "RE-2024-0815";
  // The tests are cumulative: 2 adds both accounts, 1 the first, and 0 leaves the list empty while
  // the means code stays 58.
  if (C.Transfers >= 1) I.Payment->CreditTransfers.push_back({"AT611904300234573201", "Verkauf GmbH", "BKAUATWW"});
  if (C.Transfers >= 2) I.Payment->CreditTransfers.push_back({"DE02120300000000202051", "Verkauf GmbH", "BYLADEM1001"});
  if (C.Attachment) {
    TeiDocumentReference* d = I.AddDocument();
    d->Id = "LS-1";
    d->FileName = "lieferschein.pdf";
    d->Description = "Lieferschein";
    d->MimeCode = "application/pdf";
    // The length 12 covers the nine bytes up to the newline and the three non-text bytes after it,
    // without the terminating zero.
    const std::string bytes = std::string("%PDF-1.4\n\x01\x02\xff", 12);
    d->Content.assign(bytes.begin(), bytes.end());
  }
  return inv;
}

// Each call refills the same static table, so a reference from an earlier call shows the new
// countries from then on. Finish looping over one table before asking for another.
inline const std::vector<TNationalCase>& NationalCases(const char* ADomestic, const char* AForeign) {
  static std::vector<TNationalCase> cases;
  cases = {
      {"domestic", ADomestic, ADomestic, "380", false, false, false, 1},
      {"foreign_buyer_exempt", ADomestic, AForeign, "380", true, false, true, 1},
      {"credit_note", ADomestic, ADomestic, "381", true, true, false, 2},
      {"corrective", ADomestic, AForeign, "384", false, true, true, 0},
      {"foreign_seller", AForeign, ADomestic, "380", true, true, true, 2},
  };
  return cases;
}

// An unset value prints as "-", which keeps a field lost on the way apart from one that was read
// as zero.
inline std::string DText(const TeiDecimal& V) { return V.HasValue() ? V.ToString() : "-"; }

// Identifiers get a line each, in stored order, so a changed order counts as a difference. Address
// Line3 is not printed, and a change there goes unnoticed. Address and Contact are dereferenced
// without a check and must exist.
inline void DumpParty(std::string& o, const char* ATag, const TeiParty& P) {
  o += std::string(ATag) + ": " + P.Name + "|" + P.TradingName + "|" + P.VatId + "|" + P.TaxRegistrationId + "|" +
       P.LegalRegistration.Value + "/" + P.LegalRegistration.Scheme + "|" + P.ElectronicAddress.Value + "/" +
       P.ElectronicAddress.Scheme + "\n";
  for (const TeiId& id : P.Identifiers) o += std::string(ATag) + " id: " + id.Value + "/" + id.Scheme + "\n";
  const TeiAddress& A = *P.Address;
  o += std::string(ATag) + " address: " + A.Line1 + "|" + A.Line2 + "|" + A.City + "|" + A.PostCode + "|" +
       A.Subdivision + "|" + A.CountryCode + "\n";
  o += std::string(ATag) + " contact: " + P.Contact->Name + "|" + P.Contact->Phone + "|" + P.Contact->Email + "\n";
}

// ReasonCode is left out, so two entries that differ in it alone dump alike.
inline void DumpAllowance(std::string& o, const char* ATag, const TeiAllowanceCharge& A) {
  o += std::string(ATag) + (A.IsCharge ? " charge: " : " allowance: ") + DText(A.Amount) + "|" + DText(A.BaseAmount) +
       "|" + DText(A.Percentage) + "|" + A.Reason + "|" + A.VatCategory + "|" + DText(A.VatRate) + "\n";
}

// One line per field group; compared as a whole so that a failure shows the differing lines.
inline std::string DumpNational(const TeiInvoice& I) {
  std::string o;
  o += "head: " + I.Id + "|" + EiIsoDate(I.IssueDate) + "|" + I.TypeCode + "|" + I.CurrencyCode + "|" +
       I.TaxCurrencyCode + "|" + EiIsoDate(I.DueDate) + "|" + I.GuidelineId + "\n";
  o += "refs: " + I.PurchaseOrderReference + "|" + I.SalesOrderReference + "|" + I.ContractReference + "|" +
       I.ReceivingAdviceReference + "|" + I.DespatchAdviceReference + "|" + I.ProjectReference + "|" +
       I.BuyerReference + "|" + I.BuyerAccountingReference + "|" + I.PaymentTermsText + "\n";
  o += "dates: " + EiIsoDate(I.ActualDeliveryDate) + "|" + EiIsoDate(I.PeriodStart) + "|" + EiIsoDate(I.PeriodEnd) + "\n";
  for (const TeiNote& n : I.Notes) o += "note: " + n.SubjectCode + "|" + n.Text + "\n";
  for (const auto& p : I.PrecedingInvoices) o += "preceding: " + p.Id + "|" + EiIsoDate(p.IssueDate) + "\n";
  // Seller, buyer and tax representative are the parties covered; the payee is not part of the
  // dump.
  DumpParty(o, "seller", *I.Seller);
  DumpParty(o, "buyer", *I.Buyer);
  DumpParty(o, "taxrep", *I.TaxRepresentative);
  for (const auto& l : I.Lines()) {
    const TeiInvoiceLine& L = *l;
    o += "line " + L.Id + ": " + L.ItemName + "|" + L.ItemDescription + "|" + L.SellerItemId + "|" + L.BuyerItemId +
         "|" + L.StandardItemId.Value + "/" + L.StandardItemId.Scheme + "|" + DText(L.Quantity) + " " + L.UnitCode +
         "|" + DText(L.NetPrice) + "/" + DText(L.PriceBaseQuantity) + "|" + DText(L.NetAmount) + "|" + L.VatCategory +
         " " + DText(L.VatRate) + "|" + L.Note + "|" + L.OrderLineReference + "|" + EiIsoDate(L.PeriodStart) + "|" +
         EiIsoDate(L.PeriodEnd) + "\n";
    for (const auto& a : L.AllowanceCharges) DumpAllowance(o, "  line", *a);
  }
  for (const auto& a : I.AllowanceCharges) DumpAllowance(o, "document", *a);
  for (const auto& v : I.VatBreakdown)
    o += "vat: " + v->Category + " " + DText(v->Rate) + "|" + DText(v->TaxableAmount) + "|" + DText(v->TaxAmount) + "|" +
         v->ExemptionReason + "|" + v->ExemptionCode + "\n";
  o += "totals: " + DText(I.LineTotal) + "|" + DText(I.AllowanceTotal) + "|" + DText(I.ChargeTotal) + "|" +
       DText(I.TaxExclusiveAmount) + "|" + DText(I.TaxTotal) + "|" + DText(I.TaxInclusiveAmount) + "|" +
       DText(I.PrepaidAmount) + "|" + DText(I.RoundingAmount) + "|" + DText(I.PayableAmount) + "\n";
  const TeiPayment& P = *I.Payment;
  o += "payment: " + P.MeansCode + "|" + P.MeansText + "|" + P.RemittanceInfo + "|" + P.CardPan + "|" + P.CardHolder +
       "|" + P.MandateId + "|" + P.CreditorId + "|" + P.DebitedAccount + "\n";
  for (const auto& t : P.CreditTransfers) o += "transfer: " + t.AccountId + "|" + t.AccountName + "|" + t.ServiceProviderId + "\n";
  for (const auto& t : I.PaymentTerms)
    o += "term: " + EiIsoDate(t.DueDate) + "|" + DText(t.DiscountPercent) + "|" + DText(t.DiscountBase) + "|" +
         DText(t.DiscountAmount) + "\n";
  // Content goes in byte for byte, zero bytes included, so attachments are compared in full and a
  // dump may hold unprintable characters.
  for (const auto& d : I.AdditionalDocuments)
    o += "document: " + d->Id + "|" + d->Description + "|" + d->FileName + "|" + d->MimeCode + "|" +
         std::string(d->Content.begin(), d->Content.end()) + "\n";
  for (const auto& [k, v] : I.Extensions) o += "ext: " + k + "=" + v + "\n";
  return o;
}

// Every file is well-formed for xmllint, and the lxml script finds the required elements of
// the syntax in their order. The caller requires xmllint and lxml.
inline void CheckNationalFiles(const char* ASyntax, const std::vector<std::string>& AFiles) {
  // Stops this function, not the calling test, when there is nothing to check.
  ASSERT_FALSE(AFiles.empty());
  std::vector<std::string> lint{"xmllint", "--noout"};
  lint.insert(lint.end(), AFiles.begin(), AFiles.end());
  const auto r = RunProgram(lint);
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  // The script takes the syntax name first and then the files. It runs even if xmllint complained,
  // since the expectation above does not end the function.
  std::vector<std::string> order{"/usr/bin/python3", EinvoiceTestDir() + "/national_order.py", ASyntax};
  order.insert(order.end(), AFiles.begin(), AFiles.end());
  const auto o = RunProgram(order);
  EXPECT_EQ(o.ExitCode, 0) << o.Output;
}

// A child path of local names, "A/B[1]/C" taking the second B.
inline const TeiXmlNode* NationalAt(const TeiXmlNode* n, const std::string& path) {
  // An empty path returns the start node, and a null start node returns null.
  size_t start = 0;
  while (n && start < path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    std::string name = path.substr(start, slash - start);
    int32_t index = 0;
    // For "B[1]", stoi reads 1 and stops at the bracket, then the name is cut to "B". Without
    // brackets the index stays 0, the first match. Brackets without a number make stoi throw.
    if (const size_t b = name.find('['); b != std::string::npos) {
      index = std::stoi(name.substr(b + 1));
      name.resize(b);
    }
    const TeiXmlNode* next = nullptr;
    // The index drops only on children whose name matches, because && skips the right side
    // otherwise. For "B[1]" the first B sees 1 and lowers it to 0, the second sees 0 and is taken.
    for (int32_t i = 0; i < n->Count() && !next; ++i)
      if (n->GetChild(i)->LocalName() == name && index-- == 0) next = n->GetChild(i);
    // A step without a match makes n null, which ends the loop and becomes the result.
    n = next;
    // After the last step this lies past the end of the path, which also ends the loop.
    start = slash + 1;
  }
  return n;
}

// An absent element gives "<missing>", so a failed comparison tells it apart from an element with
// empty text.
inline std::string TextAt(const TeiXmlDocument& d, const std::string& path) {
  const TeiXmlNode* n = NationalAt(d.Root(), path);
  return n ? n->Text() : "<missing>";
}

// Goes through the serialised text, so checks on the result cover what a reader would get, not the
// tree as it was built.
inline std::unique_ptr<TeiXmlDocument> Reparse(TeiXmlDocument& ADoc) {
  return TeiXmlDocument::ParseString(ADoc.SaveToString(true));
}

}  // namespace zef::test
