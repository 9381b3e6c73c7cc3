// ISDOC 6.0.2 writer and reader: code tables, tax-inclusive companions and unit prices,
// document allowances and charges as extra lines, the UUID, and round trips.
#include "einvoice/syntax/zefEInvoice.Isdoc.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>

#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/syntax/zefEInvoice.Xml.h"
#include "tests/einvoice/CiiTestInvoice.h"
#include "tests/einvoice/NationalTestSupport.h"

namespace zefEInvoice_Isdoc_test {

namespace {

using zef::test::ChildNames;
using zef::test::Day;
using zef::test::Dec;
using zef::test::Has;
using zef::test::NationalAt;
using zef::test::TextAt;
using V = std::vector<std::string>;

// Stands in for the GUID generator that the writer accepts, so the UUID element has a known value
// and two writes of the same invoice agree. The value is in upper case with dashes, the shape the
// header test expects from generated ones.
std::string FixedGuid() { return "0F8FAD5B-D9CB-469F-A165-70867728950E"; }

// Writes with FixedGuid as the generator. Notes about content that cannot be shown go to the
// vector, and tests that don't look at them pass null. To exercise the built-in generator, a test
// has to call EiWriteIsdoc directly without the third argument.
std::unique_ptr<TeiXmlDocument> Write(const TeiInvoice& inv, V* notes = nullptr) {
  return EiWriteIsdoc(inv, notes, FixedGuid);
}

// Wraps a fragment in an Invoice root and parses it, so reader tests can state just the elements
// they need. The strings are joined without escaping: the body must be well-formed XML, and attrs
// must begin with a space because it follows the closing quote of xmlns directly.
std::unique_ptr<TeiXmlDocument> Isdoc(const std::string& body, const std::string& attrs = " version=\"6.0.2\"",
                                      const std::string& ns = std::string(kEiIsdocNamespace)) {
  return TeiXmlDocument::ParseString("<Invoice xmlns=\"" + ns + "\"" + attrs + ">" + body + "</Invoice>");
}

// Base invoice that the tests alter. Its figures agree with each other: 2 hours at 500 give 1000,
// 21 percent of that is 210, and the total is 1210. The buyer has neither a VAT ID nor a
// registration, and no due date or payment data is set; other tests rely on these gaps, so fill
// them in the test that needs them and not here.
std::unique_ptr<TeiInvoice> Czech() {
  auto inv = std::make_unique<TeiInvoice>();
  TeiInvoice& I = *inv;
  I.Id = "FA-2025-001";
  I.IssueDate = Day("2025-03-01");
  I.CurrencyCode = "CZK";
  I.Seller->Name = "Dodavatel s.r.o.";
  I.Seller->VatId = "CZ12345678";
  I.Seller->LegalRegistration = TeiId::Create("12345678", "");
  I.Seller->Address->Line1 = "Na Poříčí 1041";
  I.Seller->Address->City = "Praha";
  I.Seller->Address->PostCode = "110 00";
  I.Seller->Address->CountryCode = "CZ";
  I.Buyer->Name = "Odběratel a.s.";
  I.Buyer->Address->Line1 = "Hlavní 12a";
  I.Buyer->Address->City = "Brno";
  I.Buyer->Address->CountryCode = "CZ";
  TeiInvoiceLine& L = *I.AddLine();
  L.ItemName = "Služba";
  L.ItemDescription = "Konzultace";
  L.Quantity = Dec("2");
  L.UnitCode = "HUR";
  L.NetPrice = Dec("500");
  L.NetAmount = Dec("1000");
  L.VatCategory = "S";
  L.VatRate = Dec("21");
  TeiVatBreakdown* v = I.AddVat();
  v->Category = "S";
  v->Rate = Dec("21");
  v->TaxableAmount = Dec("1000");
  v->TaxAmount = Dec("210");
  I.LineTotal = I.TaxExclusiveAmount = Dec("1000");
  I.TaxTotal = Dec("210");
  I.TaxInclusiveAmount = I.PayableAmount = Dec("1210");
  return inv;
}

TEST(Isdoc, HelpersAndCodeTables) {
  // Each row holds the input, the expected street and the expected number. A last word that starts
  // with a digit is split off, as in "Hlavní 12a". "Main Street 5 B" stays whole because its last
  // word is "B", and "12" stays the street because no name would be left before it. Outer blanks
  // are dropped.
  const std::array<const char*, 3> streets[] = {{"Na Poříčí 1041", "Na Poříčí", "1041"}, {"Hlavní 12a", "Hlavní", "12a"},
                                                {"Dlouhá", "Dlouhá", ""},               {"Main Street 5 B", "Main Street 5 B", ""},
                                                {"  Dlouhá 7  ", "Dlouhá", "7"},         {"", "", ""},
                                                {"12", "12", ""}};
  for (const auto& s : streets) {
    std::string street, number;
    EiIsdocSplitStreet(s[0], street, number);
    EXPECT_EQ(street, s[1]) << s[0];
    EXPECT_EQ(number, s[2]) << s[0];
  }
  // Digits are collected across all separators and cut after ten: the input holds 123456789012, so
  // the final 12 is lost. Text without digits gives an empty symbol.
  EXPECT_EQ(EiIsdocVariableSymbol("VS: 12-34 abc 5678/9012"), "1234567890");
  EXPECT_EQ(EiIsdocVariableSymbol("ohne"), "");
  // Several type codes share one ISDOC document type, so the mapping cannot be undone in full: 384
  // is written as 1, which the reader turns into 380, and 261 is written as 2, which comes back as
  // 381. An empty code counts as an ordinary invoice.
  const std::pair<const char*, const char*> types[] = {{"380", "1"}, {"", "1"}, {"384", "1"}, {"381", "2"},
                                                       {"261", "2"}, {"383", "3"}, {"386", "4"}};
  for (const auto& [t, d] : types) {
    auto inv = Czech();
    inv->TypeCode = t;
    EXPECT_EQ(TextAt(*Write(*inv), "DocumentType"), d) << t;
  }
  // The first six codes pass through unchanged. Card codes 54 and 55 collapse into 48, 59 becomes
  // 49, and both 58 and the unknown ZZZ end up as 42.
  const std::pair<const char*, const char*> means[] = {{"10", "10"}, {"20", "20"}, {"31", "31"}, {"48", "48"},
                                                       {"49", "49"}, {"97", "97"}, {"54", "48"}, {"55", "48"},
                                                       {"59", "49"}, {"58", "42"}, {"ZZZ", "42"}};
  for (const auto& [m, c] : means) {
    auto inv = Czech();
    inv->Payment->MeansCode = m;
    EXPECT_EQ(TextAt(*Write(*inv), "PaymentMeans/Payment/PaymentMeansCode"), c) << m;
  }
  // The reverse table is not a mirror of the one above: 42 becomes 58, so a written ZZZ returns as
  // 58, and a written 49 returns as 59. A code outside the table, here 30, is read as ZZZ.
  const std::pair<const char*, const char*> back[] = {{"42", "58"}, {"49", "59"}, {"30", "ZZZ"}, {"10", "10"}, {"97", "97"}};
  for (const auto& [c, m] : back)
    EXPECT_EQ(EiReadIsdoc(*Isdoc(std::string("<PaymentMeans><Payment><PaymentMeansCode>") + c +
                                  "</PaymentMeansCode></Payment></PaymentMeans>"))
                  ->Payment->MeansCode,
              m);
  // Both 4 and 5 are read as 386, and the unknown type 9 falls back to 380 instead of failing.
  const std::pair<const char*, const char*> kinds[] = {{"2", "381"}, {"3", "383"}, {"4", "386"}, {"5", "386"}, {"1", "380"}, {"9", "380"}};
  for (const auto& [d, t] : kinds)
    EXPECT_EQ(EiReadIsdoc(*Isdoc(std::string("<DocumentType>") + d + "</DocumentType>"))->TypeCode, t);
}

// Pins down what the writer puts out for an invoice with no data at all, then how the header
// fields are derived from a filled one.
TEST(IsdocWriter, EmptyInvoiceAndHeader) {
  TeiInvoice empty;
  const auto d = Write(empty);
  EXPECT_EQ(d->Root()->NamespaceURI(), kEiIsdocNamespace);
  EXPECT_EQ(d->Root()->Attr("", "version"), "6.0.2");
  // Comparing vectors checks the order as well as the names, so moving an element in the writer
  // fails here even if its content is right.
  EXPECT_EQ(ChildNames(*d, ""), (V{"DocumentType", "UUID", "VATApplicable", "ElectronicPossibilityAgreementReference",
                                   "LocalCurrencyCode", "CurrRate", "RefCurrRate", "AccountingSupplierParty",
                                   "AccountingCustomerParty", "InvoiceLines", "TaxTotal", "LegalMonetaryTotal"}));
  EXPECT_EQ(TextAt(*d, "VATApplicable"), "false");
  EXPECT_EQ(ChildNames(*d, "InvoiceLines"), V{});
  EXPECT_EQ(ChildNames(*d, "TaxTotal"), V{"TaxAmount"});
  EXPECT_EQ(TextAt(*d, "TaxTotal/TaxAmount"), "0");
  // The totals are written even when the model holds no amounts, and each of them must then be "0"
  // and not an empty element.
  V monetary = ChildNames(*d, "LegalMonetaryTotal");
  EXPECT_EQ(monetary, (V{"TaxExclusiveAmount", "TaxInclusiveAmount", "AlreadyClaimedTaxExclusiveAmount",
                         "AlreadyClaimedTaxInclusiveAmount", "DifferenceTaxExclusiveAmount",
                         "DifferenceTaxInclusiveAmount", "PaidDepositsAmount", "PayableAmount"}));
  for (const std::string& n : monetary) EXPECT_EQ(TextAt(*d, "LegalMonetaryTotal/" + n), "0") << n;
  // The UUID: the extension when set, a new upper-case GUID otherwise.
  EXPECT_EQ(TextAt(*d, "UUID"), FixedGuid());
  // These calls leave out the generator argument, so the built-in one runs. Two writes of the same
  // invoice must give different UUIDs.
  const std::string a = TextAt(*EiWriteIsdoc(empty, nullptr), "UUID");
  const std::string b = TextAt(*EiWriteIsdoc(empty, nullptr), "UUID");
  EXPECT_NE(a, b);
  ASSERT_EQ(a.size(), 36u);
  // The dashes at 8, 13, 18 and 23 separate groups of 8, 4, 4, 4 and 12 digits, which with the
  // four dashes make the 36 characters checked before. Digits pass the lower-case test because
  // islower is false for them.
  for (size_t i = 0; i < a.size(); ++i)
    EXPECT_TRUE((i == 8 || i == 13 || i == 18 || i == 23) ? a[i] == '-' : std::isxdigit(a[i]) && !std::islower(a[i])) << a;
  // "mine" is no GUID in form, which shows that the extension value is copied as it stands, with
  // no check and no change of case.
  empty.Extensions["CZ.UUID"] = "mine";
  EXPECT_EQ(TextAt(*EiWriteIsdoc(empty, nullptr), "UUID"), "mine");

  auto inv = Czech();
  // Zero means no date. With the tax point missing, the writer takes the delivery date of 27
  // February, not the issue date of 1 March.
  inv->TaxPointDate = 0;
  inv->ActualDeliveryDate = Day("2025-02-27");
  // The two notes share one Note element, joined by a line break. The subject code AAI does not
  // appear in the text.
  inv->AddNote("Řádek 1", "AAI");
  inv->AddNote("Řádek 2", "");
  const auto h = Write(*inv);
  EXPECT_EQ(TextAt(*h, "TaxPointDate"), "2025-02-27");
  EXPECT_EQ(TextAt(*h, "VATApplicable"), "true");
  EXPECT_EQ(TextAt(*h, "Note"), "Řádek 1\nŘádek 2");
  EXPECT_EQ(TextAt(*h, "AccountingSupplierParty/Party/PostalAddress/StreetName"), "Na Poříčí");
  EXPECT_EQ(TextAt(*h, "AccountingSupplierParty/Party/PostalAddress/BuildingNumber"), "1041");
  // The model holds just the country code CZ; the name comes from the writer.
  EXPECT_EQ(TextAt(*h, "AccountingSupplierParty/Party/PostalAddress/Country/Name"), "Czechia");
  EXPECT_EQ(TextAt(*h, "AccountingSupplierParty/Party/PartyIdentification/ID"), "12345678");
  EXPECT_EQ(TextAt(*h, "AccountingSupplierParty/Party/PartyTaxScheme/TaxScheme"), "VAT");
  EXPECT_FALSE(Has(*h, "AccountingCustomerParty/Party/PartyTaxScheme"));
  EXPECT_EQ(TextAt(*h, "AccountingCustomerParty/Party/PartyIdentification/ID"), "");  // fixed, empty
}

TEST(IsdocWriter, LinePricesAndCompanions) {
  // One line calculation: decimal inputs as text, then the four expected results. An empty Base or
  // Rate stands for a value that is not set, which is different from zero, and Allowances is the
  // number of line allowances to add.
  struct TCase {
    const char *Qty, *Net, *Price, *Base, *Rate;
    int Allowances;
    const char *Unit, *UnitIncl, *Tax, *Incl;
  };
  // Row one divides the price by its base quantity, 10 / 3 = 3.3333, and adds 21 percent for
  // 4.0333. In row two a line allowance makes the unit price net amount by quantity, 90 / 4 = 22.5
  // instead of 25. Row three has quantity zero, so no division is possible and the price of 25
  // stays. The last row has no rate, so the tax is 0; it also shows rounding to four places for
  // unit prices (1.2346) and two for the line amount (1.23).
  const TCase cases[] = {
      {"3", "10", "10.00", "3", "21", 0, "3.3333", "4.0333", "2.1", "12.1"},
      {"4", "90", "25", "", "21", 1, "22.5", "27.225", "18.9", "108.9"},
      {"0", "90", "25", "", "21", 1, "25", "30.25", "18.9", "108.9"},
      {"-2", "-50", "30", "", "0", 1, "-25", "-25", "0", "-50"},
      {"1", "1.23456", "1.23456", "", "", 0, "1.2346", "1.2346", "0", "1.23"},
  };
  for (const TCase& c : cases) {
    auto inv = Czech();
    TeiInvoiceLine& L = *inv->Lines()[0];
    L.Quantity = Dec(c.Qty);
    L.NetAmount = Dec(c.Net);
    L.NetPrice = Dec(c.Price);
    // Looks at the first character: an empty string has just its terminator there, so the field
    // becomes an unset decimal instead of a parsed one.
    L.PriceBaseQuantity = *c.Base ? Dec(c.Base) : TeiDecimal();
    L.VatRate = *c.Rate ? Dec(c.Rate) : TeiDecimal();
    // The allowances carry no amounts. Their presence alone makes the writer derive the unit price
    // from the net amount.
    for (int i = 0; i < c.Allowances; ++i) L.AllowanceCharges.push_back(std::make_unique<TeiAllowanceCharge>());
    V notes;
    const auto d = Write(*inv, &notes);
    SCOPED_TRACE(std::string(c.Qty) + " " + c.Net);
    EXPECT_EQ(TextAt(*d, "InvoiceLines/InvoiceLine/UnitPrice"), c.Unit);
    EXPECT_EQ(TextAt(*d, "InvoiceLines/InvoiceLine/UnitPriceTaxInclusive"), c.UnitIncl);
    EXPECT_EQ(TextAt(*d, "InvoiceLines/InvoiceLine/LineExtensionTaxAmount"), c.Tax);
    EXPECT_EQ(TextAt(*d, "InvoiceLines/InvoiceLine/LineExtensionAmountTaxInclusive"), c.Incl);
    // The note depends on the allowances and not on whether the price changed: the row with
    // quantity zero keeps its price and still reports it.
    EXPECT_EQ(notes, c.Allowances ? V{"Positionsrabatte werden in ISDOC in den Einheitspreis eingerechnet."} : V{});
  }
  auto inv = Czech();
  const auto d = Write(*inv);
  EXPECT_EQ(ChildNames(*d, "InvoiceLines/InvoiceLine"),
            (V{"ID", "InvoicedQuantity", "LineExtensionAmount", "LineExtensionAmountTaxInclusive",
               "LineExtensionTaxAmount", "UnitPrice", "UnitPriceTaxInclusive", "ClassifiedTaxCategory", "Item"}));
  EXPECT_EQ(NationalAt(d->Root(), "InvoiceLines/InvoiceLine/InvoicedQuantity")->Attr("", "unitCode"), "HUR");
  // Name and description share one element, split by a line break. The round trip below gets both
  // back from it.
  EXPECT_EQ(TextAt(*d, "InvoiceLines/InvoiceLine/Item/Description"), "Služba\nKonzultace");
  EXPECT_EQ(ChildNames(*d, "InvoiceLines/InvoiceLine/ClassifiedTaxCategory"), (V{"Percent", "VATCalculationMethod", "VATApplicable"}));
  // Sub-lines are reported once for many lines.
  for (int i = 0; i < 3; ++i) inv->AddLine()->SubLines.push_back(std::make_unique<TeiInvoiceLine>());
  V notes;
  Write(*inv, &notes);
  EXPECT_EQ(notes, V{"Unterpositionen werden in ISDOC nicht abgebildet."});
}

// Document allowances and charges are written as extra invoice lines, marked through their Note,
// and the reader must sort them out again. Both directions are checked here because they depend on
// the same marker text.
TEST(IsdocWriter, DocumentAllowancesBecomeLines) {
  auto inv = Czech();
  // A second ordinary line, so that the numbers of the extra lines, 3 and 4, show that they
  // continue the count. It has no amount, which keeps the line total at 1000 after reading.
  inv->AddLine()->ItemName = "Druhá";
  TeiAllowanceCharge* a = inv->AddAllowanceCharge(false);
  a->Amount = Dec("10.00");
  a->VatCategory = "S";
  a->VatRate = Dec("21");
  a->ReasonCode = "95";
  TeiAllowanceCharge* c = inv->AddAllowanceCharge(true);
  c->Amount = Dec("5");
  c->VatCategory = "E";
  c->VatRate = Dec("0");
  c->Reason = "Doprava";
  const auto d = Write(*inv);
  const auto lines = TeiXmlNode::FindAll(NationalAt(d->Root(), "InvoiceLines"), kEiIsdocNamespace, "InvoiceLine");
  ASSERT_EQ(lines.size(), 4u);
  const std::string ns(kEiIsdocNamespace);
  // Ordinary lines come first, so index 2 is the allowance and index 3 the charge. The allowance
  // of 10 appears with a negative sign throughout: -10 net, -2.1 tax at 21 percent and -12.1
  // together.
  const TeiXmlNode* x = lines[2];
  EXPECT_EQ(x->ChildText(ns, "ID"), "3");
  EXPECT_EQ(x->ChildText(ns, "LineExtensionAmount"), "-10");
  EXPECT_EQ(x->ChildText(ns, "LineExtensionTaxAmount"), "-2.1");
  EXPECT_EQ(x->ChildText(ns, "LineExtensionAmountTaxInclusive"), "-12.1");
  // The marker that tells the reader this is no ordinary line. A reason code follows after a
  // colon; without one, as for the charge below, the marker stands alone.
  EXPECT_EQ(x->ChildText(ns, "Note"), "zefEInvoice:AllowanceCharge:95");
  // No reason was set, so the writer fills in "Abschlag". After reading, this text is found in
  // Reason, so an empty reason does not survive a round trip.
  EXPECT_EQ(TeiXmlNode::ChildText(x->Find(ns, "Item"), ns, "Description"), "Abschlag");
  EXPECT_EQ(lines[3]->ChildText(ns, "ID"), "4");
  EXPECT_EQ(lines[3]->ChildText(ns, "Note"), "zefEInvoice:AllowanceCharge");
  // Category E is carried by this flag. The reader turns it back into E further down.
  EXPECT_EQ(TeiXmlNode::ChildText(lines[3]->Find(ns, "ClassifiedTaxCategory"), ns, "VATApplicable"), "false");
  EXPECT_EQ(TeiXmlNode::ChildText(lines[3]->Find(ns, "Item"), ns, "Description"), "Doprava");
  // Read back: lines and allowances apart again.
  const auto back = EiReadIsdoc(*d);
  ASSERT_EQ(back->Lines().size(), 2u);
  ASSERT_EQ(back->AllowanceCharges.size(), 2u);
  // The sign decides the kind: -10 becomes an allowance with the positive amount 10, while the
  // positive 5 becomes a charge.
  EXPECT_FALSE(back->AllowanceCharges[0]->IsCharge);
  EXPECT_EQ(back->AllowanceCharges[0]->Amount.ToString(), "10");
  EXPECT_EQ(back->AllowanceCharges[0]->ReasonCode, "95");
  EXPECT_EQ(back->AllowanceCharges[0]->Reason, "Abschlag");
  EXPECT_EQ(back->AllowanceCharges[0]->VatCategory, "S");
  EXPECT_TRUE(back->AllowanceCharges[1]->IsCharge);
  EXPECT_EQ(back->AllowanceCharges[1]->ReasonCode, "");
  EXPECT_EQ(back->AllowanceCharges[1]->VatCategory, "E");
  EXPECT_EQ(back->AllowanceTotal.ToString(), "10");
  EXPECT_EQ(back->ChargeTotal.ToString(), "5");
  // The extra lines must stay out of the line total. Had they been counted, it would be 1000 - 10
  // + 5 = 995.
  EXPECT_EQ(back->LineTotal.ToString(), "1000");
}

// Covers the values the writer fills in when the model has no exact counterpart, such as a second
// order number, a contract date, a delivery name and a due date.
TEST(IsdocWriter, ReferencesDeliveryAndPayment) {
  auto inv = Czech();
  inv->PurchaseOrderReference = "OBJ-1";
  inv->Lines()[0]->OrderLineReference = "3";
  inv->DespatchAdviceReference = "DL-7";
  inv->PrecedingInvoices.push_back({"FA-1", Day("2025-01-01")});
  // A preceding invoice with no date must still be written, so two references are expected below.
  inv->PrecedingInvoices.push_back({"FA-2", 0});
  inv->ContractReference = "SML-9";
  inv->DeliverToAddress->Line1 = "Skladová 3";
  inv->DeliverToAddress->City = "Ostrava";
  inv->Payment->MeansCode = "58";
  inv->Payment->RemittanceInfo = "VS 2025/0001-12";
  inv->Payment->CreditTransfers.push_back({"CZ6508000000192000145399", "Dodavatel", "GIBACZPX"});
  const auto d = Write(*inv);
  // With no sales order reference set, the purchase order number is used for both IDs.
  EXPECT_EQ(TextAt(*d, "OrderReferences/OrderReference/SalesOrderID"), "OBJ-1");
  EXPECT_EQ(TextAt(*d, "OrderReferences/OrderReference/ExternalOrderID"), "OBJ-1");
  EXPECT_EQ(TextAt(*d, "InvoiceLines/InvoiceLine/OrderReference/LineID"), "3");
  // The line points to its order through this reference, next to the order line number 3.
  EXPECT_EQ(NationalAt(d->Root(), "InvoiceLines/InvoiceLine/OrderReference")->Attr("", "ref"), "O1");
  EXPECT_EQ(TextAt(*d, "DeliveryNoteReferences/DeliveryNoteReference/ID"), "DL-7");
  EXPECT_EQ(ChildNames(*d, "OriginalDocumentReferences"), (V{"OriginalDocumentReference", "OriginalDocumentReference"}));
  // The model has no contract date here, so the invoice's issue date is used. The payment due date
  // below falls back in the same way.
  EXPECT_EQ(TextAt(*d, "ContractReferences/ContractReference/IssueDate"), "2025-03-01");
  // Just an address was given for the delivery, so the name is taken from the buyer. The street is
  // split as for the other parties.
  EXPECT_EQ(TextAt(*d, "Delivery/Party/PartyName/Name"), "Odběratel a.s.");
  EXPECT_EQ(TextAt(*d, "Delivery/Party/PostalAddress/StreetName"), "Skladová");
  EXPECT_EQ(TextAt(*d, "PaymentMeans/Payment/PaidAmount"), "1210");
  EXPECT_EQ(TextAt(*d, "PaymentMeans/Payment/Details/PaymentDueDate"), "2025-03-01");
  EXPECT_EQ(TextAt(*d, "PaymentMeans/Payment/Details/IBAN"), "CZ6508000000192000145399");
  EXPECT_EQ(TextAt(*d, "PaymentMeans/Payment/Details/BankCode"), "");
  // Digits of "VS 2025/0001-12" joined together, exactly ten, so none are cut.
  EXPECT_EQ(TextAt(*d, "PaymentMeans/Payment/Details/VariableSymbol"), "2025000112");
  // A due date without an account cannot be shown.
  inv->Payment->CreditTransfers.clear();
  inv->DueDate = Day("2025-03-15");
  V notes;
  // This write also fills the notes that the next check compares, so the two belong together.
  EXPECT_FALSE(Has(*Write(*inv, &notes), "PaymentMeans/Payment/Details"));
  EXPECT_EQ(notes, V{"ISDOC: Fälligkeit nur zusammen mit Bankverbindung darstellbar."});
}

TEST(IsdocReader, RootTestAndEdgeCases) {
  EXPECT_FALSE(EiIsIsdoc(nullptr));
  EXPECT_TRUE(EiIsIsdoc(Isdoc("").get()));
  // The namespace is compared without regard to case, and another year at its end is accepted too.
  // The version attribute is not needed for recognition.
  EXPECT_TRUE(EiIsIsdoc(Isdoc("", "", "HTTP://ISDOC.CZ/NAMESPACE/2013").get()));
  EXPECT_TRUE(EiIsIsdoc(Isdoc("", "", "http://isdoc.cz/namespace/2025").get()));
  // The first has the right namespace but a lower-case root name, the second the right name in the
  // UBL namespace. Name and namespace must both match, and the name is case-sensitive.
  for (const char* bad : {"<invoice xmlns=\"http://isdoc.cz/namespace/2013\"/>",
                          "<Invoice xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2\"/>"}) {
    const auto doc = TeiXmlDocument::ParseString(bad);
    EXPECT_FALSE(EiIsIsdoc(doc.get()));
    try {
      // Reading must refuse what EiIsIsdoc rejects. The line after it is reached just when no
      // exception was thrown, and an exception of another type would fail the test as well.
      EiReadIsdoc(*doc);
      ADD_FAILURE() << bad;
    } catch (const EeiXmlError& e) {
      EXPECT_STREQ(e.what(), "Keine ISDOC-Datei");
    }
  }
  // Without a version attribute the prefix stands alone, and reading still succeeds.
  EXPECT_EQ(EiReadIsdoc(*Isdoc("", ""))->GuidelineId, "isdoc:");
  // One document gathers many small edge cases, each checked below: missing quantity, empty
  // building number, blank note line, two tax schemes, two currencies and bank details without a
  // due date.
  auto inv = EiReadIsdoc(*Isdoc(
      "<IssueDate>2025-03-01</IssueDate><TaxPointDate>2025-03-01</TaxPointDate><Note>a\n\nb</Note>"
      "<LocalCurrencyCode>CZK</LocalCurrencyCode><ForeignCurrencyCode>EUR</ForeignCurrencyCode>"
      "<AccountingSupplierParty><Party><PartyIdentification><ID>123</ID></PartyIdentification>"
      "<PostalAddress><StreetName>Hlavní</StreetName><BuildingNumber>12a</BuildingNumber></PostalAddress>"
      "<PartyTaxScheme><CompanyID>CZ1</CompanyID><TaxScheme>VAT</TaxScheme></PartyTaxScheme>"
      "<PartyTaxScheme><CompanyID>X</CompanyID><TaxScheme>TIN</TaxScheme></PartyTaxScheme></Party></AccountingSupplierParty>"
      "<AccountingCustomerParty><Party><PostalAddress><StreetName>Hlavní</StreetName><BuildingNumber/></PostalAddress>"
      "</Party></AccountingCustomerParty>"
      "<OrderReferences><OrderReference><SalesOrderID>S1</SalesOrderID></OrderReference></OrderReferences>"
      "<InvoiceLines><InvoiceLine><ID>7</ID><LineExtensionAmount>10</LineExtensionAmount></InvoiceLine>"
      "<InvoiceLine><ID>8</ID><InvoicedQuantity>2</InvoicedQuantity><Note>zefEInvoice:AllowanceChargeX</Note>"
      "<LineExtensionAmount>4</LineExtensionAmount></InvoiceLine>"
      "<InvoiceLine><ID>9</ID><Note>zefEInvoice:AllowanceCharge</Note><LineExtensionAmount>0</LineExtensionAmount></InvoiceLine>"
      "</InvoiceLines>"
      "<TaxTotal><TaxSubTotal><TaxCategory><Percent>21</Percent></TaxCategory></TaxSubTotal>"
      "<TaxSubTotal><TaxCategory><Percent>0</Percent><VATApplicable>false</VATApplicable></TaxCategory></TaxSubTotal>"
      "<TaxSubTotal><TaxCategory><Percent>0</Percent><VATApplicable>true</VATApplicable></TaxCategory></TaxSubTotal>"
      "</TaxTotal><LegalMonetaryTotal><PaidDepositsAmount>0</PaidDepositsAmount></LegalMonetaryTotal>"
      "<PaymentMeans><Payment><PaymentMeansCode>42</PaymentMeansCode><Details><IBAN>X</IBAN></Details></Payment></PaymentMeans>"));
  // The tax point equals the issue date and so carries no extra information; the reader leaves it
  // unset.
  EXPECT_EQ(inv->TaxPointDate, 0);
  // The note is split at line breaks and the blank line is dropped, which leaves "a" and "b".
  ASSERT_EQ(inv->Notes.size(), 2u);
  EXPECT_EQ(inv->Notes[1].Text, "b");
  // A foreign currency takes precedence over the local one as the invoice currency.
  EXPECT_EQ(inv->CurrencyCode, "EUR");
  EXPECT_EQ(inv->Seller->LegalRegistration.Value, "123");
  EXPECT_EQ(inv->Seller->Address->Line1, "Hlavní 12a");
  // The entry with scheme VAT supplies the VAT ID; the later TIN entry must not overwrite it.
  EXPECT_EQ(inv->Seller->VatId, "CZ1");
  // An empty building number must not leave a trailing blank after the street.
  EXPECT_EQ(inv->Buyer->Address->Line1, "Hlavní");
  // A lone sales order ID fills both references.
  EXPECT_EQ(inv->PurchaseOrderReference, "S1");
  EXPECT_EQ(inv->SalesOrderReference, "S1");
  ASSERT_EQ(inv->Lines().size(), 1u);
  EXPECT_EQ(inv->Lines()[0]->Id, "7");
  // The line has no quantity, so 1 and the unit C62 are assumed.
  EXPECT_EQ(inv->Lines()[0]->Quantity.ToString(), "1");
  EXPECT_EQ(inv->Lines()[0]->UnitCode, "C62");
  ASSERT_EQ(inv->AllowanceCharges.size(), 2u);
  // The marker is matched as a prefix, so the note ending in X still makes this line a charge. The
  // bare marker has 27 characters, and the one extra character is not taken as a code.
  EXPECT_TRUE(inv->AllowanceCharges[0]->IsCharge);
  EXPECT_EQ(inv->AllowanceCharges[0]->ReasonCode, "");  // 28 characters: no code
  EXPECT_FALSE(inv->AllowanceCharges[1]->IsCharge);     // zero gives an allowance
  EXPECT_EQ(inv->LineTotal.ToString(), "10");
  std::string cats;
  for (const auto& v : inv->VatBreakdown) cats += v->Category + "/" + v->ExemptionReason + ";";
  // 21 percent gives S even without the flag. At 0 percent the flag decides: false gives E, true
  // gives Z. Both of these get the same fixed reason.
  EXPECT_EQ(cats, "S/;E/ISDOC: ohne Steuer;Z/ISDOC: ohne Steuer;");
  // A deposit of zero is read as not set. The writer puts out 0 for a missing amount, so without
  // this rule an invoice without prepayment would gain one on a round trip.
  EXPECT_TRUE(inv->PrepaidAmount.IsEmpty());
  EXPECT_EQ(inv->Payment->MeansCode, "58");
  EXPECT_TRUE(inv->Payment->CreditTransfers.empty());  // details without a due date
  EXPECT_EQ(EiReadIsdoc(*Isdoc("<LegalMonetaryTotal><PaidDepositsAmount>100</PaidDepositsAmount></LegalMonetaryTotal>"))
                ->PrepaidAmount.ToString(),
            "100");
}

// Writes each variant, reads it back and compares the fields. The variants hold values that ISDOC
// can carry without loss, so a new one must avoid codes that collapse, such as 384 or ZZZ.
TEST(Isdoc, RoundTripsAndHugeNote) {
  // Change is a plain function pointer, so the lambdas in the table must not capture anything.
  struct TCase {
    const char* Name;
    void (*Change)(TeiInvoice&);
  };
  const TCase cases[] = {
      {"plain", [](TeiInvoice&) {}},
      {"credit note with references",
       [](TeiInvoice& I) {
         I.TypeCode = "381";
         I.PrecedingInvoices.push_back({"FA-2024-9", Day("2024-12-01")});
         // Both order references are set and differ, so neither can be filled from the other
         // unnoticed.
         I.PurchaseOrderReference = "PO";
         I.SalesOrderReference = "SO";
         I.ContractReference = "C";
         I.DespatchAdviceReference = "D";
         I.Extensions["CZ.UUID"] = "11111111-2222-3333-4444-555555555555";
         I.AddNote("Poznámka", "");
       }},
      {"allowances, exempt rate, prepaid and rounding",
       [](TeiInvoice& I) {
         TeiAllowanceCharge* a = I.AddAllowanceCharge(false);
         a->Amount = Dec("100");
         a->Reason = "Sleva";
         a->ReasonCode = "95";
         a->VatCategory = "S";
         a->VatRate = Dec("21");
         // The reader sums the allowance lines itself, so the model needs this total for the
         // comparison below.
         I.AllowanceTotal = Dec("100");
         TeiVatBreakdown* e = I.AddVat();
         e->Category = "E";
         e->Rate = Dec("0");
         e->TaxableAmount = Dec("50");
         e->TaxAmount = Dec("0");
         // The same text the reader test expects for untaxed entries; with another wording,
         // equality would depend on the reason being carried in the file.
         e->ExemptionReason = "ISDOC: ohne Steuer";
         I.PrepaidAmount = Dec("200");
         I.RoundingAmount = Dec("-0.4");
         // Agrees with the other totals: 1210 - 200 - 0.4 = 1009.6.
         I.PayableAmount = Dec("1009.6");
       }},
      {"payment with account",
       [](TeiInvoice& I) {
         I.Payment->MeansCode = "31";
         // The due date needs the account below to be written at all, since both go into the
         // payment details.
         I.DueDate = Day("2025-03-31");
         // Digits alone and fewer than ten, so it passes unchanged through the reduction to a
         // variable symbol.
         I.Payment->RemittanceInfo = "2025001";
         I.Payment->CreditTransfers.push_back({"CZ6508000000192000145399", "Účet", "GIBACZPX"});
         I.Lines()[0]->SellerItemId = "S-1";
         I.Lines()[0]->BuyerItemId = "B-1";
         I.Lines()[0]->StandardItemId = TeiId::Create("8590000000003", "0160");
         I.Seller->Contact->Email = "info@example.cz";
       }},
  };
  std::vector<std::string> texts;
  for (const TCase& c : cases) {
    auto inv = Czech();
    c.Change(*inv);
    texts.push_back(Write(*inv)->SaveToString(true));
    // Parses the saved text instead of reusing the document in memory, so saving and parsing, with
    // their escaping and non-ASCII letters, are part of the check.
    const auto back = EiReadIsdoc(*TeiXmlDocument::ParseString(texts.back()));
    const TeiInvoice& I = *inv;
    const TeiInvoice& B = *back;
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(B.GuidelineId, "isdoc:6.0.2");
    EXPECT_EQ(B.Id, I.Id);
    EXPECT_EQ(B.TypeCode, I.TypeCode);
    EXPECT_EQ(B.IssueDate, I.IssueDate);
    EXPECT_EQ(B.CurrencyCode, I.CurrencyCode);
    // The invoice's own UUID must survive; where none was set, the one from FixedGuid is expected.
    EXPECT_EQ(B.Extensions.at("CZ.UUID"), I.Extensions.count("CZ.UUID") ? I.Extensions.at("CZ.UUID") : FixedGuid());
    EXPECT_EQ(B.Seller->Name, I.Seller->Name);
    EXPECT_EQ(B.Seller->VatId, I.Seller->VatId);
    EXPECT_EQ(B.Seller->Address->Line1, I.Seller->Address->Line1);
    EXPECT_EQ(B.Seller->Address->PostCode, I.Seller->Address->PostCode);
    EXPECT_EQ(B.Seller->Contact->Email, I.Seller->Contact->Email);
    EXPECT_EQ(B.Buyer->Address->Line1, I.Buyer->Address->Line1);
    EXPECT_EQ(B.PurchaseOrderReference, I.PurchaseOrderReference);
    EXPECT_EQ(B.SalesOrderReference, I.SalesOrderReference);
    EXPECT_EQ(B.ContractReference, I.ContractReference);
    EXPECT_EQ(B.DespatchAdviceReference, I.DespatchAdviceReference);
    EXPECT_EQ(B.Notes.size(), I.Notes.size());
    ASSERT_EQ(B.PrecedingInvoices.size(), I.PrecedingInvoices.size());
    // The size checks use ASSERT because elements are accessed by index afterwards. A failure ends
    // the whole test, including the remaining variants.
    ASSERT_EQ(B.Lines().size(), I.Lines().size());
    const TeiInvoiceLine& L = *I.Lines()[0];
    const TeiInvoiceLine& M = *B.Lines()[0];
    EXPECT_EQ(M.ItemName, L.ItemName);
    EXPECT_EQ(M.ItemDescription, L.ItemDescription);
    // Compares the numeric value, so a different number of decimal places in the file does not
    // matter.
    EXPECT_EQ(M.Quantity.Compare(L.Quantity), 0);
    EXPECT_EQ(M.UnitCode, L.UnitCode);
    EXPECT_EQ(M.NetPrice.Compare(L.NetPrice), 0);
    EXPECT_EQ(M.NetAmount.Compare(L.NetAmount), 0);
    EXPECT_EQ(M.VatCategory, L.VatCategory);
    EXPECT_EQ(M.SellerItemId, L.SellerItemId);
    EXPECT_EQ(M.StandardItemId.Value, L.StandardItemId.Value);
    ASSERT_EQ(B.AllowanceCharges.size(), I.AllowanceCharges.size());
    for (size_t i = 0; i < I.AllowanceCharges.size(); ++i) {
      EXPECT_EQ(B.AllowanceCharges[i]->IsCharge, I.AllowanceCharges[i]->IsCharge);
      EXPECT_EQ(B.AllowanceCharges[i]->Amount.Compare(I.AllowanceCharges[i]->Amount), 0);
      EXPECT_EQ(B.AllowanceCharges[i]->Reason, I.AllowanceCharges[i]->Reason);
      EXPECT_EQ(B.AllowanceCharges[i]->ReasonCode, I.AllowanceCharges[i]->ReasonCode);
    }
    EXPECT_EQ(B.AllowanceTotal.Compare(I.AllowanceTotal), 0);
    ASSERT_EQ(B.VatBreakdown.size(), I.VatBreakdown.size());
    for (size_t i = 0; i < I.VatBreakdown.size(); ++i) {
      EXPECT_EQ(B.VatBreakdown[i]->Category, I.VatBreakdown[i]->Category);
      EXPECT_EQ(B.VatBreakdown[i]->TaxableAmount.Compare(I.VatBreakdown[i]->TaxableAmount), 0);
      EXPECT_EQ(B.VatBreakdown[i]->ExemptionReason, I.VatBreakdown[i]->ExemptionReason);
    }
    EXPECT_EQ(B.TaxExclusiveAmount.Compare(I.TaxExclusiveAmount), 0);
    EXPECT_EQ(B.TaxInclusiveAmount.Compare(I.TaxInclusiveAmount), 0);
    EXPECT_EQ(B.PrepaidAmount, I.PrepaidAmount);
    EXPECT_EQ(B.RoundingAmount.Compare(I.RoundingAmount), 0);
    EXPECT_EQ(B.PayableAmount.Compare(I.PayableAmount), 0);
    EXPECT_EQ(B.Payment->MeansCode, I.Payment->MeansCode.empty() ? "" : I.Payment->MeansCode);
    EXPECT_EQ(B.DueDate, I.DueDate);
    EXPECT_EQ(B.Payment->RemittanceInfo, I.Payment->RemittanceInfo);
    EXPECT_EQ(B.Payment->CreditTransfers.size(), I.Payment->CreditTransfers.size());
  }
  // A note of one megabyte in one line.
  auto inv = Czech();
  // 1,048,576 characters without a line break, so the reader must return exactly one note with
  // nothing cut off.
  inv->AddNote(std::string(1 << 20, 'x'), "");
  texts.push_back(Write(*inv)->SaveToString(false));
  const auto back = EiReadIsdoc(*TeiXmlDocument::ParseString(texts.back()));
  ASSERT_EQ(back->Notes.size(), 1u);
  EXPECT_EQ(back->Notes[0].Text.size(), 1u << 20);
  // Checks the collected texts together: the four variants and the large note.
  zef::test::ExpectWellFormed(texts);
}

}  // namespace

}  // namespace zefEInvoice_Isdoc_test
