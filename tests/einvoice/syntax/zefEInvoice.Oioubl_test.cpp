// OIOUBL writer and reader: the Danish rewrite of the UBL tree, judged by the UBL schemas, and
// its mapping back into EN 16931 terms.
#include "einvoice/syntax/zefEInvoice.Oioubl.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/syntax/zefEInvoice.Ubl.h"
#include "einvoice/syntax/zefEInvoice.Xml.h"
#include "tests/einvoice/CiiTestInvoice.h"
#include "tests/einvoice/EInvoiceTestSupport.h"
#include "tests/einvoice/NationalTestSupport.h"

namespace {

using zef::test::Day;
using zef::test::Dec;
using zef::test::MakeFullInvoice;

using V = std::vector<std::string>;

// Stands in for the random GUID source that EiWriteOioubl uses when it gets no third argument. The
// value has the usual 36 characters, which the stability test relies on when it splices it over a
// random one.
std::string FixedGuid() { return "0F8FAD5B-D9CB-469F-A165-70867728950E"; }

// Passes FixedGuid as the GUID source, so two calls on the same invoice must give the same text
// and whole documents can be compared. With a null warnings pointer the messages are not
// collected.
std::string Write(const TeiInvoice& inv, V* warnings = nullptr) {
  return EiWriteOioubl(inv, warnings, FixedGuid)->SaveToString(true);
}

using zef::test::NationalAt;
using zef::test::TextAt;

// An absent node gives "<missing>" instead of a crash, so a wrong path shows up as a readable
// mismatch in the table-driven tests.
std::string AttrAt(const TeiXmlDocument& d, const std::string& path, const char* attr) {
  const TeiXmlNode* n = NationalAt(d.Root(), path);
  return n ? n->Attr("", attr) : "<missing>";
}

TEST(Oioubl, CodeMaps) {
  // Blanks and letter case do not matter and a missing DK is added, but exactly eight digits must
  // remain. Seven digits or a trailing letter give an empty string, which means the value is no
  // CVR number.
  const std::pair<const char*, const char*> cvr[] = {
      {"DK 1234 5678", "DK12345678"}, {"dk12345678", "DK12345678"}, {"12345678", "DK12345678"},
      {"1234567", ""},                {"DK1234567X", ""},           {"", ""},
  };
  for (const auto& [in, out] : cvr) EXPECT_EQ(OioublCvr(in), out) << in;
  // The scheme comes from the prefix of the VAT number. DE, AT and DK have schemes of their own
  // here and FR falls back to EU:VAT. So does "DK123", because its prefix alone is not enough
  // without a full CVR number.
  const std::pair<const char*, const char*> vat[] = {
      {"DE123456789", "DE:VAT"}, {"dk12345678", "DK:CVR"}, {"FR12345678901", "EU:VAT"},
      {"at U123", "AT:VAT"},     {"DK123", "EU:VAT"},      {"", "EU:VAT"},
  };
  for (const auto& [in, out] : vat) EXPECT_EQ(OioublVatScheme(in), out) << in;
  // One row holds the four inputs of OioublScheme, then the scheme it returns and the value it
  // hands back through its last parameter.
  struct S {
    const char *Scheme, *Value, *Country;
    bool AllowEmpty;
    const char *Out, *NewValue;
  };
  // Scheme, value and country must fit together. 9930 becomes DE:VAT for a party in DE but finds
  // no match for the same number in AT. AllowEmpty then decides the result: an empty scheme when
  // true, "ZZZ" when false. Only the accepted CVR row changes its value; "123" under 0184 comes
  // back as it was.
  const S schemes[] = {
      {"0088", "4000001123452", "DK", true, "GLN", "4000001123452"},
      {"0184", "DK 1234 5678", "DK", true, "DK:CVR", "DK12345678"},
      {"0184", "123", "DK", true, "", "123"},
      {"0198", "1", "DK", false, "DK:SE", "1"},
      {"0096", "1", "DK", false, "DK:P", "1"},
      {"0060", "1", "DK", false, "DUNS", "1"},
      {"9930", "DE123456789", "DE", true, "DE:VAT", "DE123456789"},
      {"9930", "DE123456789", "AT", true, "", "DE123456789"},
      {"9930", "DE123456789", "AT", false, "ZZZ", "DE123456789"},
      {"SEPA", "DE98ZZZ09999999999", "DE", false, "ZZZ", "DE98ZZZ09999999999"},
  };
  for (const S& s : schemes) {
    // Starts empty for each row, so the check below also proves that the value is filled in when
    // no scheme was found.
    std::string nv;
    EXPECT_EQ(OioublScheme(s.Scheme, s.Value, s.Country, s.AllowEmpty, nv), s.Out) << s.Scheme << " " << s.Value;
    EXPECT_EQ(nv, s.NewValue);
  }
  // The way back to EN 16931 codes. EU:VAT and ZZZ name no single code and give an empty string, a
  // code such as 0088 passes through, and the match is case-sensitive, as "de:VAT" shows.
  const std::tuple<const char*, const char*, const char*> back[] = {
      {"GLN", "4000001123452", "0088"}, {"DK:CVR", "12345678", "0184"}, {"DK:SE", "1", "0198"},
      {"DK:P", "1", "0096"},           {"DUNS", "1", "0060"},          {"DE:VAT", "DE1", "9930"},
      {"FI:VAT", "FI1", "0213"},       {"EU:VAT", "FR1", ""},          {"ZZZ", "X", ""},
      {"0088", "1", "0088"},           {"de:VAT", "1", ""},
  };
  for (const auto& [scheme, value, out] : back) {
    // OioublEnScheme edits the value in place. The CVR row therefore starts from "dk12345678" and
    // must end as the bare "12345678", while the other rows must leave their value alone.
    std::string v = std::string(scheme) == "DK:CVR" ? "dk12345678" : value;
    EXPECT_EQ(OioublEnScheme(scheme, v), out) << scheme;
    EXPECT_EQ(v, value) << scheme;
  }
  // Z, E and an empty category all become ZeroRated, so the writer's mapping cannot be undone
  // exactly: ZeroRated maps back to Z below, and an E once written is gone.
  for (const auto& [en, dk] : {std::pair{"S", "StandardRated"}, {"AE", "ReverseCharge"}, {"Z", "ZeroRated"},
                               {"E", "ZeroRated"}, {"", "ZeroRated"}})
    EXPECT_EQ(OioublTaxCategory(en), dk) << en;
  // A category that is not one of the Danish names, here "E", is returned unchanged.
  for (const auto& [dk, en] : {std::pair{"StandardRated", "S"}, {"ReverseCharge", "AE"}, {"ZeroRated", "Z"},
                               {"E", "E"}})
    EXPECT_EQ(OioublEnTaxCategory(dk), en) << dk;
}

TEST(Oioubl, GuidIsRandomVersionFour) {
  const std::string a = OioublRandomGuid(), b = OioublRandomGuid();
  EXPECT_NE(a, b);
  ASSERT_EQ(a.size(), 36u);
  // The layout is 8-4-4-4-12 with hyphens at the four listed positions, and the hex digits must be
  // upper case.
  for (size_t i = 0; i < a.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) EXPECT_EQ(a[i], '-');
    else EXPECT_TRUE((a[i] >= '0' && a[i] <= '9') || (a[i] >= 'A' && a[i] <= 'F')) << a;
  }
  // In a random UUID the digit at index 14 is the version, and the one at index 19 carries the
  // variant bits 10xx, which leaves only 8, 9, A or B.
  EXPECT_EQ(a[14], '4');
  EXPECT_NE(std::string("89AB").find(a[19]), std::string::npos);
}

TEST(OioublWriter, ValidatesAndIsStableWithAFixedGuid) {
  ZEF_REQUIRE(zef::test::HaveProgram("xmllint"), "xmllint");
  zef::test::TTempDir dir;
  const std::string xsd = std::string(ZEF_SOURCE_DIR) + "/einvoice/schemas/ubl-2.5/maindoc/";
  // 380 must come out as an Invoice and 381 as a CreditNote, since each file is judged below
  // against the schema for that root.
  for (const char* type : {"380", "381"}) {
    const auto inv = MakeFullInvoice(true);
    inv->TypeCode = type;
    const std::string a = Write(*inv);
    EXPECT_EQ(Write(*inv), a);
    // The real source changes nothing but the UUID.
    std::string r1 = EiWriteOioubl(*inv, nullptr)->SaveToString(true);
    std::string r2 = EiWriteOioubl(*inv, nullptr)->SaveToString(true);
    EXPECT_NE(r1, r2);
    // The offset found in the fixed text is valid in the random ones too, because everything
    // before the UUID is identical and every GUID has the same length.
    const size_t at = a.find(FixedGuid());
    ASSERT_NE(at, std::string::npos);
    r1.replace(at, 36, FixedGuid());
    r2.replace(at, 36, FixedGuid());
    EXPECT_EQ(r1, a);
    EXPECT_EQ(r2, a);
    const std::string f = dir.File(std::string(type) + ".xml");
    zef::test::WriteText(f, a);
    const bool credit = std::string(type) == "381";
    const auto r = zef::test::RunProgram(
        {"xmllint", "--noout", "--schema", xsd + (credit ? "UBL-CreditNote-2.5.xsd" : "UBL-Invoice-2.5.xsd"), f});
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
  }
}

TEST(OioublWriter, Rewrites) {
  // The settings below each force one rewrite, and the table further down checks the results.
  // Changing a value here means recomputing the expected text there.
  auto inv = MakeFullInvoice(true);
  inv->Seller->Address->CountryCode = "DK";
  inv->Seller->ElectronicAddress = TeiId::Create("DK 1234 5678", "0184");
  inv->Seller->LegalRegistration = TeiId::Create("12345678", "0002");
  // Scheme 9930 does not fit a buyer in AT, so this endpoint cannot be used. The writer falls back
  // to the VAT number set below, which gives FR12345678901 under EU:VAT.
  inv->Buyer->ElectronicAddress = TeiId::Create("DE123456789", "9930");
  inv->Buyer->Address->CountryCode = "AT";
  inv->Buyer->VatId = "FR12345678901";
  // Without a buyer reference the writer puts "n/a" into the buyer's Contact/ID.
  inv->BuyerReference.clear();
  inv->Payee = std::make_unique<TeiParty>();  // the creditor identifier moves to the seller
  // Categories Z and E are both written as ZeroRated, so after this and the added row two
  // breakdown entries share one OIOUBL category.
  inv->VatBreakdown[1]->Category = "Z";
  TeiVatBreakdown* e = inv->AddVat();
  e->Category = "E";
  e->TaxAmount = Dec("2.50");
  // Together with the 2.50 above this makes 27.50, the expected TaxExclusiveAmount: in OIOUBL that
  // element carries the tax sum, not the net total.
  inv->VatBreakdown[0]->TaxAmount = Dec("25.00");
  // A percentage in the model, a factor in the output: 12.5 becomes 0.125.
  inv->AllowanceCharges[0]->Percentage = Dec("12.5");
  // The price is recomputed as net amount over quantity, 90 / 4 = 22.5, and the line tax as 90 *
  // 25 % = 22.50.
  inv->Lines()[0]->Quantity = Dec("4");
  inv->Lines()[0]->NetAmount = Dec("90");
  inv->Lines()[0]->VatRate = Dec("25");
  // 10.02 * 25 % is 2.505, a value that tests rounding of the half cent; 2.51 is expected.
  inv->Lines()[1]->NetAmount = Dec("10.02");
  inv->Lines()[1]->VatRate = Dec("25");
  // With quantity 0 there is nothing to divide by, so the line must keep its price of 100.
  inv->Lines()[1]->Quantity = Dec("0");
  // The entry already in the list must survive, which shows that the writer appends to the
  // caller's warnings.
  V warnings{"vorher"};
  const auto doc = EiWriteOioubl(*inv, &warnings, FixedGuid);
  const TeiXmlDocument& d = *doc;
  const std::string S = "AccountingSupplierParty/Party/", B = "AccountingCustomerParty/Party/";
  // Each row is a path, an attribute name and the expected value. A null attribute name compares
  // the text of the element instead.
  const std::tuple<std::string, const char*, std::string> cases[] = {
      {"UBLVersionID", nullptr, "2.1"},
      {"CustomizationID", nullptr, "OIOUBL-2.1"},
      {"ProfileID", nullptr, "Procurement-BilSim-1.0"},
      {"ProfileID", "schemeID", "urn:oioubl:id:profileid-1.2"},
      {"CopyIndicator", nullptr, "false"},
      {"UUID", nullptr, FixedGuid()},
      {"InvoiceTypeCode", "listID", "urn:oioubl:codelist:invoicetypecode-1.1"},
      {"Note", "languageID", "de"},
      {S + "EndpointID", nullptr, "DK12345678"},
      {S + "EndpointID", "schemeID", "DK:CVR"},
      {S + "EndpointID", "schemeAgencyID", "9"},
      {S + "PartyLegalEntity/CompanyID", nullptr, "DK12345678"},
      {S + "PartyLegalEntity/CompanyID", "schemeID", "DK:CVR"},
      {S + "PartyTaxScheme/TaxScheme/ID", nullptr, "63"},
      {S + "PartyTaxScheme/TaxScheme/Name", nullptr, "Moms"},
      {S + "PartyTaxScheme/CompanyID", "schemeID", "ZZZ"},
      {S + "PostalAddress/AddressFormatCode", nullptr, "StructuredLax"},
      {S + "PostalAddress/AdditionalStreetName", nullptr, "Hinterhaus, 3. OG"},
      {B + "EndpointID", nullptr, "FR12345678901"},
      {B + "EndpointID", "schemeID", "EU:VAT"},
      {B + "PartyLegalEntity/CompanyID", "schemeID", "ZZZ"},
      {B + "PartyLegalEntity/CompanyID", nullptr, "HRB Kaeufer"},
      {B + "Contact/ID", nullptr, "n/a"},
      {"PaymentTerms/Amount", nullptr, "495.004"},
      {"PrepaidPayment/ID", nullptr, "Forudbetaling"},
      {"PrepaidPayment/PaidAmount", nullptr, "100.00"},
      {"AllowanceCharge/MultiplierFactorNumeric", nullptr, "0.125"},
      {"AllowanceCharge/TaxCategory/ID", nullptr, "StandardRated"},
      {"TaxTotal/TaxSubtotal/TaxCategory/ID", "schemeID", "urn:oioubl:id:taxcategoryid-1.1"},
      {"LegalMonetaryTotal/TaxExclusiveAmount", nullptr, "27.50"},
      {"InvoiceLine/Price/PriceAmount", nullptr, "22.5"},
      {"InvoiceLine/TaxTotal/TaxAmount", nullptr, "22.50"},
      {"InvoiceLine/Item/ClassifiedTaxCategory/ID", nullptr, "StandardRated"},
      {"AdditionalDocumentReference/DocumentType", nullptr, "<missing>"},  // the invoiced object keeps its code
  };
  for (const auto& [path, attr, want] : cases)
    EXPECT_EQ(attr ? AttrAt(d, path, attr) : TextAt(d, path), want) << path << (attr ? std::string("@") + attr : "");
  // UBL content is an ordered sequence, so the position of the added elements matters as much as
  // their presence.
  const TeiXmlNode* r = d.Root();
  EXPECT_EQ(r->GetChild(0)->LocalName(), "UBLVersionID");
  EXPECT_EQ(r->GetChild(r->IndexOfChild(NationalAt(r, "ID")) + 1)->LocalName(), "CopyIndicator");
  // Line 1 is folded into its price; line 2 (quantity 0) keeps its price; sub-lines, origin, legal form go.
  const std::string xml = doc->SaveToString(true);
  for (const char* gone : {"SubInvoiceLine", "OriginCountry", "CompanyLegalForm", "TaxExemptionReasonCode",
                           "<cbc:ID>FC</cbc:ID>", "AddressLine", "schemeID=\"SEPA\""})
    EXPECT_EQ(xml.find(gone), std::string::npos) << gone;
  EXPECT_NE(xml.find("<cbc:PriceAmount currencyID=\"EUR\">100</cbc:PriceAmount>"), std::string::npos);
  EXPECT_NE(xml.find("<cbc:TaxAmount currencyID=\"EUR\">2.51</cbc:TaxAmount>"), std::string::npos);  // 2.505
  EXPECT_NE(xml.find("<cbc:DocumentType>Bilag</cbc:DocumentType>"), std::string::npos);
  EXPECT_EQ(warnings, (V{"vorher", "OIOUBL: mehrere Steuersätze in einer Kategorie sind nicht zulässig (F-LIB315).",
                         "OIOUBL: Positionsrabatte wurden in den Preis eingerechnet.",
                         "OIOUBL: Unterpositionen werden nicht abgebildet."}));
  // A second run into the same list must add nothing, as a message that is already there is not
  // repeated.
  V again = warnings;
  EiWriteOioubl(*inv, &again, FixedGuid);
  EXPECT_EQ(again, warnings);
}

TEST(OioublWriter, EdgesOfTermsEndpointsAndPrepayment) {
  TeiInvoice I;
  I.Id = "1";
  // Zero is a set value, unlike an unset decimal, and must still not produce a PrepaidPayment.
  I.PrepaidAmount = Dec("0");
  I.Buyer->ElectronicAddress = TeiId::Create("x", "0002");
  I.TaxRepresentative->Name = "Rep";
  V w;
  auto d = EiWriteOioubl(I, &w, FixedGuid);
  const TeiXmlNode* r = d->Root();
  // With no elements in between, the payment terms follow the tax representative directly. They
  // are written even though the invoice sets none, with an amount of 0.00.
  EXPECT_EQ(r->GetChild(r->IndexOfChild(NationalAt(r, "TaxRepresentativeParty")) + 1)->LocalName(), "PaymentTerms");
  EXPECT_EQ(NationalAt(r, "PrepaidPayment"), nullptr);
  // "x" under 0002 fits no scheme and the buyer has no VAT number to fall back on, so the endpoint
  // is kept under DK:CVR with a warning.
  EXPECT_EQ(AttrAt(*d, "AccountingCustomerParty/Party/EndpointID", "schemeID"), "DK:CVR");
  EXPECT_EQ(w, V{"OIOUBL: Endpunkt ohne passendes Schema."});
  EXPECT_EQ(TextAt(*d, "PaymentTerms/Amount"), "0.00");
  // A credit note with a prepaid amount gets no prepayment either.
  I.TypeCode = "381";
  I.PrepaidAmount = Dec("5");
  // Once d is reassigned, r belongs to the earlier document, so the checks below ask d for its
  // root again.
  d = EiWriteOioubl(I, nullptr, FixedGuid);
  EXPECT_EQ(NationalAt(d->Root(), "PrepaidPayment"), nullptr);
  EXPECT_EQ(d->Root()->LocalName(), "CreditNote");
}

TEST(OioublReader, MapsBackAndCountsPrepaymentOnce) {
  auto inv = MakeFullInvoice(false);
  inv->Seller->Address->CountryCode = "DK";
  inv->Seller->ElectronicAddress = TeiId::Create("12345678", "0184");
  inv->Seller->TaxRegistrationId.clear();
  inv->Payee = std::make_unique<TeiParty>();
  inv->AllowanceCharges[0]->Percentage = Dec("12.5");
  inv->ThirdPartyPayments.push_back({"Gutschein", Dec("20"), "G-1"});
  // Runs after the third-party payment is added, so the amount due recorded next already includes
  // the 20.
  inv->Calculate();
  const TeiDecimal payable = inv->PayableAmount;
  const auto back = EiReadOioubl(*TeiXmlDocument::ParseString(Write(*inv)));
  const TeiInvoice& B = *back;
  EXPECT_EQ(B.GuidelineId, "OIOUBL-2.1");
  EXPECT_EQ(B.Extensions.at("DK.Profile"), "Procurement-BilSim-1.0");
  // The writer adds the DK prefix and the reader takes it off again, so the round trip ends with
  // the value it began with.
  EXPECT_EQ(B.Seller->ElectronicAddress.Value, "12345678");
  EXPECT_EQ(B.Seller->ElectronicAddress.Scheme, "0184");
  EXPECT_EQ(B.Seller->VatId, "DE123456789");
  EXPECT_EQ(B.Seller->TaxRegistrationId, "");
  EXPECT_EQ(B.Payment->CreditorId, "");  // written under "ZZZ": an ordinary identifier now
  EXPECT_EQ(B.Seller->Identifiers.back().Value, "DE98ZZZ09999999999");
  EXPECT_EQ(B.Seller->Identifiers.back().Scheme, "");
  EXPECT_EQ(B.Seller->Identifiers[1].Scheme, "0088");
  // Both sizes are asserted because the checks below index into these lists.
  ASSERT_EQ(B.AllowanceCharges.size(), 1u);
  ASSERT_EQ(B.VatBreakdown.size(), inv->VatBreakdown.size());
  EXPECT_EQ(B.AllowanceCharges[0]->Percentage, Dec("12.5"));
  EXPECT_EQ(B.AllowanceCharges[0]->VatCategory, "S");
  EXPECT_EQ(B.VatBreakdown[0]->Category, "S");
  EXPECT_EQ(B.Lines()[0]->VatCategory, "S");
  // The writer folded the line allowance into the price, so none can be read back.
  EXPECT_TRUE(B.Lines()[0]->AllowanceCharges.empty());
  // The document carries the tax sum in TaxExclusiveAmount, so the reader has to rebuild the net
  // total for this to match.
  EXPECT_EQ(B.TaxExclusiveAmount, inv->TaxExclusiveAmount);
  EXPECT_EQ(B.PrepaidAmount, inv->PrepaidAmount);
  // Written again, the prepayment stands once: kept as a third-party payment as well, every round
  // trip would add another "Forudbetaling", and a conversion would pay the prepaid amount twice.
  std::vector<std::string> prepaid;
  const auto again = TeiXmlDocument::ParseString(Write(B));
  for (int32_t i = 0; i < again->Root()->Count(); ++i)
    if (const TeiXmlNode* n = again->Root()->Children(i); n->LocalName() == "PrepaidPayment")
      for (int32_t k = 0; k < n->Count(); ++k)
        if (n->Children(k)->LocalName() == "ID") prepaid.push_back(n->Children(k)->Text());
  EXPECT_EQ(prepaid, (V{"Forudbetaling", "Gutschein"}));
  ASSERT_EQ(B.ThirdPartyPayments.size(), 1u);  // "Forudbetaling" is the prepaid amount itself
  EXPECT_EQ(B.ThirdPartyPayments[0].TypeId, "Gutschein");
  // Recalculating from the values read must reach the same amount due, which fails if a payment is
  // lost or counted twice.
  back->Calculate();
  EXPECT_EQ(back->PayableAmount, payable);
}

TEST(OioublReader, ForeignValues) {
  // Written by hand to hold combinations beyond what the writer's own output covers: an older
  // customization, a VAT scheme next to scheme 63, and ZeroRated with a rate.
  const std::string xml =
      "<Invoice xmlns='" + std::string(kEiUblInvoice) + "' " +
      "xmlns:cac='" + std::string(kEiUblCac) + "' xmlns:cbc='" + std::string(kEiUblCbc) + "'>" +
      "<cbc:CustomizationID>OIOUBL-2.02</cbc:CustomizationID><cbc:ProfileID>P</cbc:ProfileID>"
      "<cac:AccountingSupplierParty><cac:Party><cbc:EndpointID schemeID='DE:VAT'>DE1</cbc:EndpointID>"
      "<cac:PartyTaxScheme><cbc:CompanyID>DK1</cbc:CompanyID><cac:TaxScheme><cbc:ID>VAT</cbc:ID></cac:TaxScheme></cac:PartyTaxScheme>"
      "<cac:PartyTaxScheme><cbc:CompanyID>X</cbc:CompanyID><cac:TaxScheme><cbc:ID>63</cbc:ID></cac:TaxScheme></cac:PartyTaxScheme>"
      "</cac:Party></cac:AccountingSupplierParty>"
      "<cac:TaxTotal><cbc:TaxAmount currencyID='DKK'>1</cbc:TaxAmount>"
      "<cac:TaxSubtotal><cac:TaxCategory><cbc:ID>ZeroRated</cbc:ID><cbc:Percent>25</cbc:Percent></cac:TaxCategory></cac:TaxSubtotal>"
      "<cac:TaxSubtotal><cac:TaxCategory><cbc:ID>ReverseCharge</cbc:ID></cac:TaxCategory></cac:TaxSubtotal>"
      "</cac:TaxTotal>"
      "<cac:LegalMonetaryTotal><cbc:LineExtensionAmount>100</cbc:LineExtensionAmount>"
      "<cbc:TaxExclusiveAmount>22.50</cbc:TaxExclusiveAmount><cbc:AllowanceTotalAmount>10</cbc:AllowanceTotalAmount>"
      "</cac:LegalMonetaryTotal>"
      "<cac:InvoiceLine><cbc:ID>1</cbc:ID><cac:Item><cac:ClassifiedTaxCategory><cbc:ID>ZeroRated</cbc:ID>"
      "<cbc:Percent>25</cbc:Percent></cac:ClassifiedTaxCategory></cac:Item></cac:InvoiceLine></Invoice>";
  const auto I = EiReadOioubl(*TeiXmlDocument::ParseString(xml));
  EXPECT_EQ(I->GuidelineId, "OIOUBL-2.02");
  EXPECT_EQ(I->Extensions.at("DK.Profile"), "P");
  EXPECT_EQ(I->Seller->ElectronicAddress.Scheme, "9930");
  EXPECT_EQ(I->Seller->VatId, "DK1");  // both tax schemes stay as read
  EXPECT_EQ(I->Seller->TaxRegistrationId, "X");
  // ZeroRated with 25 percent contradicts itself. In the breakdown the rate wins and gives S,
  // while the line below with the same pair keeps Z.
  EXPECT_EQ(I->VatBreakdown[0]->Category, "S");
  EXPECT_EQ(I->VatBreakdown[1]->Category, "AE");
  EXPECT_EQ(I->Lines()[0]->VatCategory, "Z");
  // Rebuilt as line total minus allowances, 100 - 10 = 90. The 22.50 in the element itself is a
  // tax sum and must not be taken over.
  EXPECT_EQ(I->TaxExclusiveAmount, Dec("90"));
  // The right element name without the UBL namespace is not enough.
  EXPECT_THROW(EiReadOioubl(*TeiXmlDocument::ParseString("<Invoice/>")), EeiXmlError);
}

}  // namespace
