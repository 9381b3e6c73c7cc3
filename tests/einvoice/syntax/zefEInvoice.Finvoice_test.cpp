// Finvoice 3.0 writer and reader: no namespace, comma decimals, dates with "Format",
// ISO 11649 references (judged by python-stdnum) and round trips.
#include "einvoice/syntax/zefEInvoice.Finvoice.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/syntax/zefEInvoice.Xml.h"
#include "tests/einvoice/CiiTestInvoice.h"
#include "tests/einvoice/EInvoiceTestSupport.h"
#include "tests/einvoice/NationalTestSupport.h"

namespace zefEInvoice_Finvoice_test {

namespace {

using zef::test::ChildNames;
using zef::test::Day;
using zef::test::Dec;
using zef::test::Has;
using zef::test::NationalAt;
using zef::test::TextAt;
using V = std::vector<std::string>;

// The notes argument is optional, so tests that only look at the XML leave it out and tests that
// check the writer's remarks pass a vector to be filled.
std::unique_ptr<TeiXmlDocument> Write(const TeiInvoice& inv, V* notes = nullptr) { return EiWriteFinvoice(inv, notes); }

// Puts the body inside a root without a namespace. The attribute text is inserted as it stands, so
// it has to start with a blank: " Version=\"2.01\"" gives <Finvoice Version="2.01">. The parsed
// document is a temporary that dies when this statement ends, so the returned invoice is used
// without its source document.
std::unique_ptr<TeiInvoice> Read(const std::string& body, const std::string& attrs = " Version=\"3.0\"") {
  return EiReadFinvoice(*TeiXmlDocument::ParseString("<Finvoice" + attrs + ">" + body + "</Finvoice>"));
}

// Builds the invoice the writer and round trip tests start from: one line of 100 at 24 %, so tax
// is 24 and the gross total 124. Each call returns a new object, which lets a test change it
// freely. No due date, delivery date or payment reference is set here, and several expectations
// below depend on those gaps.
std::unique_ptr<TeiInvoice> Finnish() {
  auto inv = std::make_unique<TeiInvoice>();
  TeiInvoice& I = *inv;
  I.Id = "2025/123";
  I.IssueDate = Day("2025-05-02");
  I.Seller->Name = "Myyjä Oy";
  I.Seller->VatId = "FI12345678";
  I.Seller->LegalRegistration = TeiId::Create("1234567-8", "0212");
  I.Seller->Address->Line1 = "Mannerheimintie 1";
  I.Seller->Address->City = "Helsinki";
  I.Seller->Address->PostCode = "00100";
  I.Seller->Address->CountryCode = "FI";
  I.Buyer->Name = "Ostaja Ab";
  I.Buyer->Address->Line1 = "Kauppatori 2";
  I.Buyer->Address->City = "Turku";
  I.Buyer->Address->PostCode = "20100";
  I.Buyer->Address->CountryCode = "FI";
  TeiInvoiceLine& L = *I.AddLine();
  L.ItemName = "Palvelu";
  L.Quantity = Dec("3.000");
  L.UnitCode = "HUR";
  // Six decimals, one more than the writer puts out, so the rounding of prices shows. 3 x
  // 33.333333 is 99.999999, which is why the net amount is set by hand to 100.
  L.NetPrice = Dec("33.333333");
  L.NetAmount = Dec("100");
  L.VatCategory = "S";
  L.VatRate = Dec("24");
  TeiVatBreakdown* v = I.AddVat();
  v->Category = "S";
  v->Rate = Dec("24");
  v->TaxableAmount = Dec("100");
  v->TaxAmount = Dec("24");
  I.LineTotal = I.TaxExclusiveAmount = Dec("100");
  I.TaxTotal = Dec("24");
  I.TaxInclusiveAmount = I.PayableAmount = Dec("124");
  I.Payment->MeansCode = "58";
  // The account number carries print blanks on purpose: the writer has to remove them, and the
  // tests expect FI2112345600000785 both in the XML and after reading it back. The values are
  // account, account name and bank identifier.
  I.Payment->CreditTransfers.push_back({"FI21 1234 5600 0007 85", "Myyjä", "NDEAFIHH"});
  return inv;
}

// Our references against python-stdnum's ISO 11649 check, and our "send unchanged"
// decisions against the rule as stated.
TEST(Finvoice, CreditorReferences) {
  // Letters are raised to capitals, separators dropped, and a text with nothing left becomes the
  // body 0. The check digits are 98 minus the remainder modulo 97 of the body followed by RF00,
  // with A as 10 up to Z as 35: ABC gives 101112271500, remainder 53, so 45. The last entry has 30
  // letters, of which 21 are kept. Its question marks leave the check digits open, so only the
  // text after the first four characters is compared.
  const std::pair<const char*, const char*> known[] = {
      {"abc", "RF45ABC"}, {"", "RF040"}, {"--", "RF040"}, {"539007547034", "RF18539007547034"},
      {"a b.c", "RF45ABC"}, {"ABCDEFGHIJKLMNOPQRSTUVWXYZABCD", "RF??ABCDEFGHIJKLMNOPQRSTU"}};
  std::vector<std::string> refs;
  for (const auto& [in, out] : known) {
    const std::string r = EiRfReference(in);
    refs.push_back(r);
    if (std::string(out).find('?') == std::string::npos)
      EXPECT_EQ(r, out) << in;
    else
      EXPECT_EQ(r.substr(4), std::string(out).substr(4)) << in;
    // ISO 11649 allows 25 characters: RF, two check digits and up to 21 of body.
    EXPECT_LE(r.size(), 25u);
  }
  // These inputs have no expected value here; python-stdnum alone judges their references. They
  // cover a slash, a single character, a long run of zeros and letters outside ASCII.
  for (const char* t : {"Rechnung 2025/123", "x", "00000000000000000000001", "zz", "ÄÖ 17"}) refs.push_back(EiRfReference(t));
  // A text goes out unchanged if it is 2 to 20 digits or starts with capital RF. RFxyz shows that
  // the check digits play no part in this decision, and "12 34" that an inner blank is enough to
  // refuse.
  const std::pair<const char*, bool> decisions[] = {
      {"RF18539007547034", true}, {"RFxyz", true}, {"rf18", false}, {"12", true}, {"1", false},
      {"12345678901234567890", true}, {"123456789012345678901", false}, {"1234a", false}, {"", false}, {"12 34", false}};
  for (const auto& [t, ok] : decisions) EXPECT_EQ(EiIsPaymentReference(t), ok) << t;

  // Stands after the plain C++ checks, so those have already run if the Python module is not
  // there.
  ZEF_REQUIRE_PYTHON_MODULE("stdnum");
  // One script checks all references in a single Python process. They are placed between single
  // quotes without escaping, so a reference holding a quote or a backslash would break the script.
  std::string script = "import stdnum.iso11649 as m\nfor r in [";
  for (const std::string& r : refs) script += "'" + r + "',";
  script += "]:\n    print(r, m.is_valid(r))\n";
  const auto res = zef::test::RunProgram({"/usr/bin/python3", "-c", script});
  // A failed script prints no usable verdicts, so the test stops here and shows its output instead
  // of reporting every reference as invalid.
  ASSERT_EQ(res.ExitCode, 0) << res.Output;
  for (const std::string& r : refs) EXPECT_NE(res.Output.find(r + " True"), std::string::npos) << r << "\n" << res.Output;
}

TEST(FinvoiceWriter, ConventionsAndLayout) {
  auto inv = Finnish();
  // This total no longer fits the line of 100 plus 24 tax. It shows that the amount is taken from
  // the model and not added up again, and that it is written with two decimals and no thousands
  // separator: 1234.5 becomes 1234,50.
  inv->TaxInclusiveAmount = Dec("1234.5");
  const auto d = Write(*inv);
  EXPECT_EQ(d->Root()->LocalName(), "Finvoice");
  EXPECT_EQ(d->Root()->Attr("", "Version"), "3.0");
  const std::string text = d->SaveToString(true);
  // Searches the whole text, so a namespace declared on any element would be found, not only one
  // on the root.
  EXPECT_EQ(text.find("xmlns"), std::string::npos);
  EXPECT_EQ(TextAt(*d, "InvoiceDetails/InvoiceTotalVatIncludedAmount"), "1234,50");
  EXPECT_EQ(NationalAt(d->Root(), "InvoiceDetails/InvoiceTotalVatIncludedAmount")->Attr("", "AmountCurrencyIdentifier"), "EUR");
  EXPECT_EQ(TextAt(*d, "InvoiceDetails/InvoiceDate"), "20250502");
  EXPECT_EQ(NationalAt(d->Root(), "InvoiceDetails/InvoiceDate")->Attr("", "Format"), "CCYYMMDD");
  // Checks the order as well as the presence of the blocks. DeliveryDetails is missing from the
  // list because the invoice has neither a delivery date nor a period.
  EXPECT_EQ(ChildNames(*d, ""), (V{"SellerPartyDetails", "SellerInformationDetails", "BuyerPartyDetails",
                                   "InvoiceDetails", "InvoiceRow", "EpiDetails"}));
  EXPECT_EQ(TextAt(*d, "InvoiceDetails/InvoiceTypeCode"), "INV01");
  EXPECT_EQ(TextAt(*d, "InvoiceDetails/InvoiceTypeText"), "LASKU");
  EXPECT_EQ(TextAt(*d, "InvoiceDetails/InvoiceNumber"), "2025/123");
  EXPECT_EQ(TextAt(*d, "SellerInformationDetails/SellerAccountDetails/SellerAccountID"), "FI2112345600000785");
  EXPECT_EQ(NationalAt(d->Root(), "SellerInformationDetails/SellerAccountDetails/SellerAccountID")->Attr("", "IdentificationSchemeName"), "IBAN");
  EXPECT_EQ(TextAt(*d, "SellerInformationDetails/SellerAccountDetails/SellerBic"), "NDEAFIHH");
  // The same account is written twice, once among the seller's accounts and once in the payment
  // block. The reader has to make one credit transfer out of the two.
  EXPECT_EQ(TextAt(*d, "EpiDetails/EpiPartyDetails/EpiBeneficiaryPartyDetails/EpiAccountID"), "FI2112345600000785");
  EXPECT_EQ(TextAt(*d, "EpiDetails/EpiPartyDetails/EpiBfiPartyDetails/EpiBfiIdentifier"), "NDEAFIHH");
  // The payment block carries the invoice number without its slash, while InvoiceNumber above
  // keeps 2025/123 as it is.
  EXPECT_EQ(TextAt(*d, "EpiDetails/EpiIdentificationDetails/EpiReference"), "2025123");
  // Without a due date the payment block falls back to the issue date, but no payment terms are
  // written. The reader later takes this date as the due date, which the round trip test allows
  // for.
  EXPECT_EQ(TextAt(*d, "EpiDetails/EpiPaymentInstructionDetails/EpiDateOptionDate"), "20250502");
  EXPECT_FALSE(Has(*d, "InvoiceDetails/PaymentTermsDetails"));
  EXPECT_EQ(TextAt(*d, "SellerPartyDetails/SellerPostalAddressDetails/CountryName"), "Finland");
  // Row amounts and price forms.
  EXPECT_EQ(TextAt(*d, "InvoiceRow/InvoicedQuantity"), "3");
  EXPECT_EQ(NationalAt(d->Root(), "InvoiceRow/InvoicedQuantity")->Attr("", "QuantityUnitCodeUN"), "HUR");
  EXPECT_EQ(TextAt(*d, "InvoiceRow/UnitPriceNetAmount"), "33,33333");
  // The line has only a net amount and a rate, so the writer works out the tax, 100 x 24 % = 24,
  // and the row total, 100 + 24 = 124.
  EXPECT_EQ(TextAt(*d, "InvoiceRow/RowVatAmount"), "24,00");
  EXPECT_EQ(TextAt(*d, "InvoiceRow/RowVatExcludedAmount"), "100,00");
  EXPECT_EQ(TextAt(*d, "InvoiceRow/RowAmount"), "124,00");
  EXPECT_EQ(TextAt(*d, "InvoiceRow/RowVatRatePercent"), "24");
  struct TPrice {
    const char *In, *Out;
  };
  // Prices have at least two and at most five decimals: 12 is filled up to 12,00, 12.125 keeps its
  // three, and 1.123456 is rounded to 1,12346.
  for (const TPrice& p : {TPrice{"12", "12,00"}, {"12.5", "12,50"}, {"12.125", "12,125"}, {"1.123456", "1,12346"},
                          {"0.1", "0,10"}, {"0.123456", "0,12346"}, {"-3", "-3,00"}}) {
    inv->Lines()[0]->NetPrice = Dec(p.In);
    EXPECT_EQ(TextAt(*Write(*inv), "InvoiceRow/UnitPriceNetAmount"), p.Out) << p.In;
  }
  // Rates follow another rule than prices: trailing zeros go, so 24.00 becomes 24, and at most
  // three decimals stay, so 13.3333 becomes 13,333.
  for (const TPrice& p : {TPrice{"24.00", "24"}, {"25.5", "25,5"}, {"0", "0"}, {"13.3333", "13,333"}}) {
    inv->Lines()[0]->VatRate = Dec(p.In);
    EXPECT_EQ(TextAt(*Write(*inv), "InvoiceRow/RowVatRatePercent"), p.Out) << p.In;
  }
  // INV02 is written together with the plain code 381. The reader prefers the plain code, which
  // keeps apart types that share one INV code.
  inv->TypeCode = "381";
  const auto credit = Write(*inv);
  EXPECT_EQ(TextAt(*credit, "InvoiceDetails/InvoiceTypeCode"), "INV02");
  EXPECT_EQ(TextAt(*credit, "InvoiceDetails/InvoiceTypeCodeUN"), "381");
  EXPECT_EQ(TextAt(*credit, "InvoiceDetails/InvoiceTypeText"), "HYVITYSLASKU");
}

TEST(FinvoiceWriter, PlaceholdersAccountsAndReferences) {
  auto inv = Finnish();
  // An address with no fields set, as opposed to the one-letter town on the next line. Both must
  // lead to the placeholder, since a single character counts as too short for a town.
  inv->Seller->Address = std::make_unique<TeiAddress>();
  inv->Buyer->Address->City = "X";
  inv->Payment->CreditTransfers.clear();
  V notes;
  auto d = Write(*inv, &notes);
  EXPECT_EQ(TextAt(*d, "SellerPartyDetails/SellerPostalAddressDetails/SellerStreetName"), "--");
  EXPECT_EQ(TextAt(*d, "SellerPartyDetails/SellerPostalAddressDetails/SellerTownName"), "--");
  // The post code has its own placeholder, 00 instead of two dashes. The country name gets none
  // and is left out.
  EXPECT_EQ(TextAt(*d, "SellerPartyDetails/SellerPostalAddressDetails/SellerPostCodeIdentifier"), "00");
  EXPECT_FALSE(Has(*d, "SellerPartyDetails/SellerPostalAddressDetails/CountryName"));
  EXPECT_EQ(TextAt(*d, "BuyerPartyDetails/BuyerPostalAddressDetails/BuyerTownName"), "--");
  EXPECT_FALSE(Has(*d, "SellerInformationDetails"));
  // The payment block always needs an account, so a Finnish number made of zeros fills the gap,
  // whereas the seller's account block is simply dropped.
  EXPECT_EQ(TextAt(*d, "EpiDetails/EpiPartyDetails/EpiBeneficiaryPartyDetails/EpiAccountID"), "FI0000000000000000");
  EXPECT_EQ(ChildNames(*d, "EpiDetails/EpiPartyDetails/EpiBfiPartyDetails"), V{});
  // Compares the complete list: only the missing account is reported, while the address
  // placeholders go in without a remark.
  EXPECT_EQ(notes, V{"Finvoice verlangt ein Empfängerkonto (EpiAccountID)."});
  // An account whose number is only blanks counts as missing for the payment block.
  inv->Payment->CreditTransfers.push_back({"   ", "", "ABCDEFG"});
  d = Write(*inv);
  EXPECT_EQ(TextAt(*d, "EpiDetails/EpiPartyDetails/EpiBeneficiaryPartyDetails/EpiAccountID"), "FI0000000000000000");
  EXPECT_FALSE(Has(*d, "SellerInformationDetails/SellerAccountDetails"));
  // Now that there is a real account, the missing SellerBic can only come from the length of the
  // bank identifier. A BIC has 8 or 11 characters.
  inv->Payment->CreditTransfers[0].AccountId = "FI21";
  EXPECT_FALSE(Has(*Write(*inv), "SellerInformationDetails/SellerAccountDetails/SellerBic"));  // 7 characters
  struct TRef {
    const char *Info, *Out, *Scheme;
  };
  // Each row picks one path: digits of fitting length go out as SPY, text starting with RF goes
  // out unchanged as ISO, other text is turned into an RF reference, and empty text writes no
  // element, for which TextAt yields <missing>.
  const TRef refs[] = {{"123456789012", "123456789012", "SPY"}, {"1", "RF731", "ISO"},
                       {"RF18539007547034", "RF18539007547034", "ISO"}, {"12a", "RF5812A", "ISO"},
                       {"", "<missing>", ""}};
  for (const TRef& r : refs) {
    inv->Payment->RemittanceInfo = r.Info;
    d = Write(*inv);
    const std::string out = TextAt(*d, "EpiDetails/EpiPaymentInstructionDetails/EpiRemittanceInfoIdentifier");
    // True when the writer had to build the reference itself. The result is then compared with
    // EiRfReference, so in these rows Out serves only to choose the branch.
    if (std::string(r.Out).rfind("RF", 0) == 0 && std::string(r.Info).rfind("RF", 0) != 0)
      EXPECT_EQ(out, EiRfReference(r.Info)) << r.Info;
    else
      EXPECT_EQ(out, r.Out) << r.Info;
    // The last row writes no element, so there is no attribute to look at.
    if (*r.Scheme) {
      EXPECT_EQ(NationalAt(d->Root(), "EpiDetails/EpiPaymentInstructionDetails/EpiRemittanceInfoIdentifier")
                    ->Attr("", "IdentificationSchemeName"),
                r.Scheme);
    }
  }
  // Delivery details: empty with only the period, with the date when set.
  inv->PeriodStart = Day("2025-04-01");
  inv->PeriodEnd = Day("2025-04-30");
  d = Write(*inv);
  // Asks for the element first, so that the empty child list on the next line means an empty block
  // and not a missing one.
  EXPECT_TRUE(Has(*d, "DeliveryDetails"));
  EXPECT_EQ(ChildNames(*d, "DeliveryDetails"), V{});
  inv->ActualDeliveryDate = Day("2025-04-15");
  EXPECT_EQ(TextAt(*Write(*inv), "DeliveryDetails/DeliveryDate"), "20250415");
}

TEST(FinvoiceWriter, RowAllowancesAndCharges) {
  auto inv = Finnish();
  TeiInvoiceLine& L = *inv->Lines()[0];
  // Each text packs one entry: the kind at position 0, a one-digit amount at position 2 and the
  // reason from position 4 on. "C:2:Rahti" is a charge of 2 with the reason Rahti; an amount of
  // two digits would not fit this layout.
  for (const char* spec : {"A:5:Alennus", "C:2:Rahti", "A:3:Toinen"}) {
    auto ac = std::make_unique<TeiAllowanceCharge>();
    ac->IsCharge = spec[0] == 'C';
    ac->Amount = Dec(std::string(1, spec[2]).c_str());
    ac->Reason = spec + 4;
    L.AllowanceCharges.push_back(std::move(ac));
  }
  L.AllowanceCharges[0]->Percentage = Dec("5");
  L.SubLines.push_back(std::make_unique<TeiInvoiceLine>());
  V notes;
  const auto d = Write(*inv, &notes);
  // The row has room for one discount, and the first allowance takes it. The charge goes into its
  // own block, and the second allowance, Toinen, appears only in the notes.
  EXPECT_EQ(TextAt(*d, "InvoiceRow/RowDiscountPercent"), "5");
  EXPECT_EQ(TextAt(*d, "InvoiceRow/RowDiscountAmount"), "5,00");
  EXPECT_EQ(TextAt(*d, "InvoiceRow/RowDiscountTypeText"), "Alennus");
  EXPECT_EQ(ChildNames(*d, "InvoiceRow/RowChargeDetails"), (V{"ReasonText", "Amount"}));
  EXPECT_EQ(TextAt(*d, "InvoiceRow/RowChargeDetails/Amount"), "2,00");
  EXPECT_EQ(notes, (V{"Finvoice: je Position nur ein Rabatt; weitere sind nur im Positionsbetrag enthalten.",
                      "Unterpositionen werden in dieser Fassung nicht als SubInvoiceRow geschrieben."}));
  // Of the three entries two come back, the discount before the charge. Toinen is not read back as
  // an entry of its own.
  const auto back = EiReadFinvoice(*d);
  const auto& acs = back->Lines()[0]->AllowanceCharges;
  ASSERT_EQ(acs.size(), 2u);
  EXPECT_FALSE(acs[0]->IsCharge);
  EXPECT_EQ(acs[0]->Percentage.ToString(), "5");
  EXPECT_TRUE(acs[1]->IsCharge);
  EXPECT_EQ(acs[1]->Reason, "Rahti");
}

TEST(FinvoiceReader, RootTestAndEdgeCases) {
  EXPECT_FALSE(EiIsFinvoice(nullptr));
  // Only the local name of the root counts, whatever the prefix or namespace, but its case
  // matters, as the next line shows.
  EXPECT_TRUE(EiIsFinvoice(TeiXmlDocument::ParseString("<x:Finvoice xmlns:x=\"urn:any\"/>").get()));
  EXPECT_FALSE(EiIsFinvoice(TeiXmlDocument::ParseString("<finvoice/>").get()));
  // A root in a default namespace is accepted, and its children are read from that namespace.
  auto spaced = EiReadFinvoice(*TeiXmlDocument::ParseString(
      "<Finvoice xmlns=\"urn:any\" Version=\"3.0\"><InvoiceDetails><InvoiceTypeCode>INV02</InvoiceTypeCode>"
      "<InvoiceTotalVatAmount>12,50</InvoiceTotalVatAmount></InvoiceDetails><InvoiceRow/></Finvoice>"));
  EXPECT_EQ(spaced->GuidelineId, "finvoice:3.0");
  EXPECT_EQ(spaced->TypeCode, "381");
  EXPECT_EQ(spaced->TaxTotal.ToString(), "12.5");
  EXPECT_EQ(spaced->Lines().size(), 1u);
  // The message is part of the check, so the exception is caught by hand. FAIL is reached only if
  // the reader accepts the foreign root.
  try {
    EiReadFinvoice(*TeiXmlDocument::ParseString("<Invoice/>"));
    FAIL();
  } catch (const EeiXmlError& e) {
    EXPECT_STREQ(e.what(), "Keine Finvoice-Datei");
  }
  // The version is copied into the guideline as found, without a check against known ones. A
  // missing attribute leaves the part after the colon empty.
  EXPECT_EQ(Read("", " Version=\"2.01\"")->GuidelineId, "finvoice:2.01");
  EXPECT_EQ(Read("", "")->GuidelineId, "finvoice:");
  struct TAmount {
    const char *Text, *Value;
  };
  // A comma or a point may be the decimal sign, and blanks around the number are ignored. Anything
  // with a thousands separator yields an empty value and not a guess: 1.234,50 becomes neither
  // 1234.5 nor 1.234.
  const TAmount amounts[] = {{"1234,50", "1234.5"}, {"1234.50", "1234.5"}, {" 12,5 ", "12.5"}, {"1 234,50", ""},
                             {"1,234,50", ""},       {"1.234,50", ""},      {",5", "0.5"},    {"", ""}};
  for (const TAmount& a : amounts)
    EXPECT_EQ(Read(std::string("<InvoiceDetails><InvoiceTotalVatAmount>") + a.Text + "</InvoiceTotalVatAmount></InvoiceDetails>")
                  ->TaxTotal.ToString(),
              a.Value)
        << a.Text;
  EXPECT_EQ(Read("<InvoiceDetails><InvoiceTypeCode>INV02</InvoiceTypeCode></InvoiceDetails>")->TypeCode, "381");
  EXPECT_EQ(Read("<InvoiceDetails><InvoiceTypeCode>INV01</InvoiceTypeCode></InvoiceDetails>")->TypeCode, "380");
  EXPECT_EQ(Read("")->TypeCode, "380");
  // The plain code wins over INV02, which alone would give 381. With neither element the type is
  // 380.
  EXPECT_EQ(Read("<InvoiceDetails><InvoiceTypeCodeUN>384</InvoiceTypeCodeUN><InvoiceTypeCode>INV02</InvoiceTypeCode>"
                 "</InvoiceDetails>")
                ->TypeCode,
            "384");
  // Gathers several cases in one document: a date with dashes despite its Format, a charge placed
  // before the discounts, rows without a number, and a bank account that appears only in the
  // payment block.
  auto inv = Read(
      "<InvoiceDetails><InvoiceDate Format=\"CCYYMMDD\">2025-05-02</InvoiceDate>"
      "<ChargeDetails><ReasonText>C</ReasonText><Amount>1</Amount></ChargeDetails>"
      "<DiscountDetails><FreeText>D1</FreeText><Amount>2</Amount></DiscountDetails>"
      "<DiscountDetails><FreeText>D2</FreeText><Amount>3</Amount></DiscountDetails></InvoiceDetails>"
      "<InvoiceRow><RowDiscountAmount>1</RowDiscountAmount><RowChargeDetails><Amount>1</Amount></RowChargeDetails>"
      "<RowChargeDetails><Amount>2</Amount></RowChargeDetails></InvoiceRow><InvoiceRow/><InvoiceRow/>"
      "<EpiDetails><EpiPartyDetails><EpiBfiPartyDetails><EpiBfiIdentifier>NDEAFIHH</EpiBfiIdentifier></EpiBfiPartyDetails>"
      "<EpiBeneficiaryPartyDetails><EpiAccountID>FI21</EpiAccountID></EpiBeneficiaryPartyDetails></EpiPartyDetails>"
      "<EpiPaymentInstructionDetails><EpiDateOptionDate>20250601</EpiDateOptionDate></EpiPaymentInstructionDetails>"
      "</EpiDetails>");
  EXPECT_EQ(inv->IssueDate, Day("2025-05-02"));
  std::string acs;
  for (const auto& x : inv->AllowanceCharges) acs += x->Reason + (x->IsCharge ? "+" : "-");
  // The discounts come first although the charge stands first in the XML, so the reader goes by
  // kind and then by document order.
  EXPECT_EQ(acs, "D1-D2-C+");
  ASSERT_EQ(inv->Lines().size(), 3u);
  // Rows without an identifier are numbered by position, starting at 1.
  EXPECT_EQ(inv->Lines()[2]->Id, "3");
  EXPECT_EQ(inv->Lines()[0]->AllowanceCharges.size(), 3u);
  ASSERT_EQ(inv->Payment->CreditTransfers.size(), 1u);
  EXPECT_EQ(inv->Payment->CreditTransfers[0].AccountId, "FI21");
  EXPECT_EQ(inv->Payment->CreditTransfers[0].ServiceProviderId, "NDEAFIHH");
  // No means code is given, so the reader falls back to 58 for the account it found.
  EXPECT_EQ(inv->Payment->MeansCode, "58");
  EXPECT_EQ(inv->DueDate, Day("2025-06-01"));
  // Seller accounts win over EpiAccountID; an InvoiceDueDate is kept.
  inv = Read(
      "<SellerInformationDetails><SellerAccountDetails><SellerAccountID>FI99</SellerAccountID>"
      "<SellerAccountName>Tili</SellerAccountName></SellerAccountDetails></SellerInformationDetails>"
      "<InvoiceDetails><PaymentTermsDetails><InvoiceDueDate>20250515</InvoiceDueDate></PaymentTermsDetails></InvoiceDetails>"
      "<EpiDetails><EpiPartyDetails><EpiBeneficiaryPartyDetails><EpiAccountID>FI21</EpiAccountID>"
      "</EpiBeneficiaryPartyDetails></EpiPartyDetails><EpiPaymentInstructionDetails>"
      "<EpiDateOptionDate>20250601</EpiDateOptionDate><EpiPaymentMeansCode>30</EpiPaymentMeansCode>"
      "</EpiPaymentInstructionDetails></EpiDetails>");
  // The account of the payment block is not added as a second transfer when the seller block
  // already has one.
  ASSERT_EQ(inv->Payment->CreditTransfers.size(), 1u);
  EXPECT_EQ(inv->Payment->CreditTransfers[0].AccountId, "FI99");
  EXPECT_EQ(inv->Payment->CreditTransfers[0].AccountName, "Tili");
  EXPECT_EQ(inv->Payment->MeansCode, "30");
  EXPECT_EQ(inv->DueDate, Day("2025-05-15"));
}

TEST(Finvoice, RoundTrips) {
  struct TCase {
    const char* Name;
    // A plain function pointer, so the lambdas in the table cannot capture anything and work only
    // on the invoice passed in.
    void (*Change)(TeiInvoice&);
  };
  const TCase cases[] = {
      {"plain", [](TeiInvoice&) {}},
      {"credit note, references and terms",
       [](TeiInvoice& I) {
         I.TypeCode = "381";
         I.PrecedingInvoices.push_back({"2025/100", Day("2025-04-01")});
         I.PurchaseOrderReference = "PO-1";
         I.SalesOrderReference = "SO-1";
         I.ContractReference = "K-1";
         I.BuyerReference = "BR";
         I.ProjectReference = "PR";
         I.PaymentTermsText = "14 päivää netto";
         I.DueDate = Day("2025-05-16");
         I.AddNote("Kiitos", "");
         // Has to be a text the writer sends unchanged, here four digits. Free text would come
         // back as an RF reference and differ from the original.
         I.Payment->RemittanceInfo = "1232";
       }},
      {"document allowances and charges, prepaid and rounding",
       [](TeiInvoice& I) {
         // The charge is added first, but the reader lists discounts first. The comparison below
         // therefore pairs entries by kind and not by index.
         TeiAllowanceCharge* a = I.AddAllowanceCharge(true);
         a->Amount = Dec("5");
         a->Reason = "Rahti";
         a->ReasonCode = "FC";
         a->VatCategory = "S";
         a->VatRate = Dec("24");
         TeiAllowanceCharge* b = I.AddAllowanceCharge(false);
         b->Amount = Dec("10");
         b->BaseAmount = Dec("100");
         b->Percentage = Dec("10");
         b->Reason = "Alennus";
         b->VatCategory = "S";
         b->VatRate = Dec("24");
         I.AllowanceTotal = Dec("10");
         I.ChargeTotal = Dec("5");
         I.PrepaidAmount = Dec("20");
         I.RoundingAmount = Dec("0.02");
         // Follows from the gross total: 124 - 20 prepaid + 0.02 rounding = 104.02.
         I.PayableAmount = Dec("104.02");
       }},
      {"payment card, direct debit and line details",
       [](TeiInvoice& I) {
         I.Payment->CardPan = "1234";
         I.Payment->CardHolder = "M. Meikäläinen";
         I.Payment->MandateId = "M-1";
         I.Payment->CreditorId = "FI00ZZZ123";
         I.Payment->DebitedAccount = "FI3715903000000776";
         TeiInvoiceLine& L = *I.Lines()[0];
         L.GrossPrice = Dec("40");
         // 40 - 6.666667 = 33.333333, the net price of the base invoice, so the three prices
         // agree.
         L.PriceDiscount = Dec("6.666667");
         L.PriceBaseQuantity = Dec("1");
         L.PriceBaseUnitCode = "HUR";
         L.SellerItemId = "A-1";
         L.BuyerItemId = "B-1";
         L.StandardItemId = TeiId::Create("6410000000005", "0160");
         L.OrderLineReference = "10";
         L.Note = "Rivi";
         L.PeriodStart = Day("2025-04-01");
         L.PeriodEnd = Day("2025-04-30");
         I.VatBreakdown[0]->ExemptionReason = "";
         // A second tax group with rate 0 shows that a zero rate survives the trip and that the
         // exemption texts stay with their own group.
         TeiVatBreakdown* e = I.AddVat();
         e->Category = "E";
         e->Rate = Dec("0");
         e->TaxableAmount = Dec("0");
         e->TaxAmount = Dec("0");
         e->ExemptionReason = "Verovapaa";
         e->ExemptionCode = "VATEX-EU-132";
       }},
  };
  std::vector<std::string> texts;
  for (const TCase& c : cases) {
    auto inv = Finnish();
    c.Change(*inv);
    texts.push_back(Write(*inv)->SaveToString(true));
    // Parses the saved text instead of passing on the document in memory, so escaping and letters
    // such as ä are part of the trip.
    const auto back = EiReadFinvoice(*TeiXmlDocument::ParseString(texts.back()));
    const TeiInvoice& I = *inv;
    const TeiInvoice& B = *back;
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(B.GuidelineId, "finvoice:3.0");
    EXPECT_EQ(B.Id, I.Id);
    EXPECT_EQ(B.TypeCode, I.TypeCode);
    EXPECT_EQ(B.IssueDate, I.IssueDate);
    // Without a due date the issue date comes back, since the writer puts it into the payment
    // block and the reader uses it as the due date. The plain case thus returns 2025-05-02.
    EXPECT_EQ(B.DueDate, I.DueDate != 0 ? I.DueDate : I.IssueDate);
    EXPECT_EQ(B.Seller->Name, I.Seller->Name);
    EXPECT_EQ(B.Seller->VatId, I.Seller->VatId);
    EXPECT_EQ(B.Seller->LegalRegistration.Value, I.Seller->LegalRegistration.Value);
    EXPECT_EQ(B.Seller->Address->City, I.Seller->Address->City);
    EXPECT_EQ(B.Buyer->Address->PostCode, I.Buyer->Address->PostCode);
    EXPECT_EQ(B.PurchaseOrderReference, I.PurchaseOrderReference);
    EXPECT_EQ(B.SalesOrderReference, I.SalesOrderReference);
    EXPECT_EQ(B.BuyerReference, I.BuyerReference);
    EXPECT_EQ(B.PaymentTermsText, I.PaymentTermsText);
    EXPECT_EQ(B.Notes.size(), I.Notes.size());
    EXPECT_EQ(B.PrecedingInvoices.size(), I.PrecedingInvoices.size());
    // Walks over the totals through member pointers, so a new total needs only one more entry.
    // Totals a case leaves unset are compared too, so the writer must not turn them into something
    // else.
    for (const TeiDecimal TeiInvoice::*f : {&TeiInvoice::LineTotal, &TeiInvoice::AllowanceTotal, &TeiInvoice::ChargeTotal,
                                            &TeiInvoice::TaxExclusiveAmount, &TeiInvoice::TaxTotal,
                                            &TeiInvoice::TaxInclusiveAmount, &TeiInvoice::PrepaidAmount,
                                            &TeiInvoice::RoundingAmount, &TeiInvoice::PayableAmount})
      EXPECT_EQ(B.*f, I.*f) << (I.*f).ToString() << " vs " << (B.*f).ToString();
    // The loop below indexes both lists with the same counter, so the test must stop here if the
    // lengths differ.
    ASSERT_EQ(B.VatBreakdown.size(), I.VatBreakdown.size());
    for (size_t i = 0; i < I.VatBreakdown.size(); ++i) {
      EXPECT_EQ(B.VatBreakdown[i]->Category, I.VatBreakdown[i]->Category);
      EXPECT_EQ(B.VatBreakdown[i]->Rate, I.VatBreakdown[i]->Rate);
      EXPECT_EQ(B.VatBreakdown[i]->ExemptionReason, I.VatBreakdown[i]->ExemptionReason);
      EXPECT_EQ(B.VatBreakdown[i]->ExemptionCode, I.VatBreakdown[i]->ExemptionCode);
    }
    ASSERT_EQ(B.AllowanceCharges.size(), I.AllowanceCharges.size());
    for (const auto& x : B.AllowanceCharges) {
      // Finds the partner by kind alone, which is clear only while a case holds at most one
      // document allowance and one charge. A case with two of a kind would need another way to
      // pair them.
      const auto& orig = *std::find_if(I.AllowanceCharges.begin(), I.AllowanceCharges.end(),
                                       [&](const auto& y) { return y->IsCharge == x->IsCharge; });
      EXPECT_EQ(x->Amount, orig->Amount);
      EXPECT_EQ(x->Reason, orig->Reason);
      EXPECT_EQ(x->Percentage, orig->Percentage);
      EXPECT_EQ(x->VatRate, orig->VatRate);
    }
    const TeiInvoiceLine& L = *I.Lines()[0];
    const TeiInvoiceLine& M = *B.Lines()[0];
    EXPECT_EQ(M.Quantity, L.Quantity);
    EXPECT_EQ(M.UnitCode, L.UnitCode);
    EXPECT_EQ(M.NetAmount, L.NetAmount);
    // Prices are written with at most five decimals, so the original is rounded the same way
    // before comparing. An unset gross price has to come back unset. The net price is not
    // compared: 33.333333 goes out as 33,33333 and cannot come back equal.
    EXPECT_EQ(M.GrossPrice, L.GrossPrice.HasValue() ? L.GrossPrice.Round(5) : TeiDecimal());
    EXPECT_EQ(M.PriceBaseQuantity, L.PriceBaseQuantity);
    EXPECT_EQ(M.StandardItemId.Value, L.StandardItemId.Value);
    EXPECT_EQ(M.PeriodEnd, L.PeriodEnd);
    EXPECT_EQ(M.Note, L.Note);
    EXPECT_EQ(B.Payment->MeansCode, I.Payment->MeansCode);
    EXPECT_EQ(B.Payment->CardPan, I.Payment->CardPan);
    EXPECT_EQ(B.Payment->DebitedAccount, I.Payment->DebitedAccount);
    // Exactly one transfer in every case, although the account is written in two places. The
    // expected number is spelled out because the original still contains its blanks.
    ASSERT_EQ(B.Payment->CreditTransfers.size(), 1u);
    EXPECT_EQ(B.Payment->CreditTransfers[0].AccountId, "FI2112345600000785");
    const std::string& ref = I.Payment->RemittanceInfo;
    EXPECT_EQ(B.Payment->RemittanceInfo, ref);
  }
  // Checks the texts of all cases together after the loop. A failed ASSERT inside the loop ends
  // the test before this point.
  zef::test::ExpectWellFormed(texts);
}

}  // namespace

}  // namespace zefEInvoice_Finvoice_test
