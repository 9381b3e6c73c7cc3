// ebInterface writer and reader: round trips over a table of invoices with the syntax's losses
// checked as losses, document types, party identifications, payment methods and conditions,
// files of other versions and producers, and hostile input; xmllint and lxml judge every
// written file.
#include "einvoice/syntax/zefEInvoice.EbInterface.h"

#include <gtest/gtest.h>

#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/syntax/zefEInvoice.Xml.h"
#include "tests/einvoice/NationalTestInvoice.h"

namespace {

using namespace zef::test;
using V = std::vector<std::string>;

// Spliced into the XML strings of the reader tests, so those follow the constant. RootTest and the
// check on the raw xmlns text spell the namespace out instead and fail if the constant's value
// changes.
const std::string kNs(kEiEbInterfaceNamespace);

std::string AttrAt(const TeiXmlDocument& d, const std::string& path, const char* attr) {
  const TeiXmlNode* n = NationalAt(d.Root(), path);
  return n ? (n->HasAttr(attr) ? n->Attr(attr) : "<none>") : "<missing>";
}

// Builds the case a second time and applies the changes a write and read may make to it. The round
// trip compares its dump with that of the invoice read back, so a field the syntax newly carries
// or loses must be changed here too.
std::unique_ptr<TeiInvoice> Expected(const TNationalCase& C) {
  auto e = MakeNationalInvoice(C);
  TeiInvoice& I = *e;
  // The reader derives this from the namespace version of the file, so whatever guideline the case
  // had is replaced.
  I.GuidelineId = "ebinterface:6p1";
  // 384 is written as document type Invoice, and Invoice reads back as 380.
  if (std::string(C.TypeCode) == "384") I.TypeCode = "380";
  I.Seller->Address->Subdivision.clear();
  I.Buyer->Address->Subdivision.clear();
  for (auto& v : I.VatBreakdown)
    if (!v->ExemptionCode.empty()) {
      // Reason and code share one comment element, as in "Steuerfrei VATEX-EU-132", and the reader
      // cannot part them again. This line needs cases that have a reason beside the code: for a
      // code alone the writer puts no blank in front.
      v->ExemptionReason += " " + v->ExemptionCode;
      v->ExemptionCode.clear();
    }
  if (I.Payment->CreditTransfers.empty()) {  // written as OtherPayment, without a reference
    // OtherPayment reads back as ZZZ whatever code was written. This holds as long as no case
    // without transfers is a card payment or a direct debit, since those get elements and codes of
    // their own.
    I.Payment->MeansCode = "ZZZ";
    I.Payment->RemittanceInfo.clear();
  }
  I.AdditionalDocuments.clear();
  return e;
}

TEST(EbInterface, RoundTripsKeepEveryCarriedField) {
  for (const TNationalCase& c : NationalCases("AT", "DE")) {
    SCOPED_TRACE(c.Name);
    const auto inv = MakeNationalInvoice(c);
    V notes;
    auto doc = EiWriteEbInterface(*inv, &notes);
    // The losses listed in Expected are silent: none of them adds a note for the caller.
    EXPECT_TRUE(notes.empty());
    const std::string first = doc->SaveToString(true);
    const auto back = EiReadEbInterface(*Reparse(*doc));
    EXPECT_EQ(DumpNational(*back), DumpNational(*Expected(c)));
    // Writing what was read must give the same text as the first write, so a second pass loses
    // nothing more. This also catches differences that the dump does not show.
    EXPECT_EQ(EiWriteEbInterface(*back, nullptr)->SaveToString(true), first);
  }
}

TEST(EbInterface, StatedLossesAreLosses) {
  auto inv = MakeNationalInvoice(NationalCases("AT", "DE")[0]);
  inv->Notes[0].SubjectCode = "AAI";
  // A note without text is not written, which is why one note comes back and not two.
  inv->AddNote("", "");
  // Free-form line ids do not survive; the first line comes back as "1".
  inv->Lines()[0]->Id = "L-9";
  // The reader gives a GTIN article number the scheme 0160, so an id under 0088 has no form to
  // return in and comes back empty.
  inv->Lines()[0]->StandardItemId = TeiId::Create("4711", "0088");
  // Line1 and Line2 are joined with a blank into the one street element and stay joined in Line1.
  // Line3 is dropped: "Stiege 2" turns up in neither field.
  inv->Seller->Address->Line2 = "Top 4";
  inv->Seller->Address->Line3 = "Stiege 2";
  // The order id holds the buyer reference only when there is no purchase order reference, so here
  // it is lost.
  inv->BuyerReference = "REF";
  const auto back = EiReadEbInterface(*Reparse(*EiWriteEbInterface(*inv, nullptr)));
  ASSERT_EQ(back->Notes.size(), 1u);
  EXPECT_EQ(back->Notes[0].SubjectCode, "");
  EXPECT_EQ(back->Lines()[0]->Id, "1");
  EXPECT_TRUE(back->Lines()[0]->StandardItemId.IsEmpty());
  EXPECT_EQ(back->Seller->Address->Line1, "Hauptstraße 1 Top 4");
  EXPECT_EQ(back->Seller->Address->Line3, "");
  EXPECT_EQ(back->BuyerReference, "");
}

// The two mappings are not inverse. Several codes share one type, so 396 and 532 return as 381 and
// 875 returns as 877.
TEST(EbInterface, DocumentTypes) {
  // An empty or unknown code falls back to Invoice. The row with 81 shows that codes are compared
  // whole, so it is not taken for 381.
  const std::pair<const char*, const char*> out[] = {
      {"381", "CreditMemo"}, {"396", "CreditMemo"}, {"532", "CreditMemo"}, {"386", "InvoiceForAdvancePayment"},
      {"389", "SelfBilling"}, {"875", "FinalSettlement"}, {"877", "FinalSettlement"},
      {"326", "InvoiceForPartialDelivery"}, {"383", "SubsequentDebit"}, {"380", "Invoice"}, {"384", "Invoice"},
      {"", "Invoice"}, {"81", "Invoice"}};
  for (const auto& [code, type] : out) EXPECT_EQ(EiEbDocumentType(code), type) << code;
  // SubsequentCredit is understood on reading, though no code in the table above produces it.
  // Names are case-sensitive: "creditmemo" is unknown and falls back to 380.
  const std::pair<const char*, const char*> in[] = {
      {"CreditMemo", "381"}, {"SubsequentCredit", "381"}, {"InvoiceForAdvancePayment", "386"},
      {"SelfBilling", "389"}, {"FinalSettlement", "877"}, {"InvoiceForPartialDelivery", "326"},
      {"SubsequentDebit", "383"}, {"Invoice", "380"}, {"", "380"}, {"creditmemo", "380"}};
  for (const auto& [type, code] : in) EXPECT_EQ(EiEbTypeCode(type), code) << type;
}

TEST(EbInterfaceWriter, DocumentsAndParties) {
  // A credit note names the preceding invoice twice, as cancelled and as related document; other
  // types name it only as related. If its date is empty, the cancelled document still gets one,
  // 2024-03-15 from the test invoice, while the related document omits the date.
  const std::tuple<const char*, const char*, const char*, const char*> docs[] = {
      // type code, preceding date, cancelled date, related date
      {"381", "2024-03-01", "2024-03-01", "2024-03-01"},
      {"381", "", "2024-03-15", "<missing>"},
      {"380", "2024-03-01", "<missing>", "2024-03-01"},
  };
  for (const auto& [type, date, cancelled, related] : docs) {
    auto inv = MakeNationalInvoice(NationalCases("AT", "DE")[0]);
    inv->TypeCode = type;
    inv->PrecedingInvoices.push_back({"INV-7", EiParseDate(date)});
    const auto d = EiWriteEbInterface(*inv, nullptr);
    EXPECT_EQ(TextAt(*d, "CancelledOriginalDocument/InvoiceDate"), cancelled) << type << date;
    EXPECT_EQ(TextAt(*d, "RelatedDocument/InvoiceNumber"), "INV-7");
    EXPECT_EQ(TextAt(*d, "RelatedDocument/InvoiceDate"), related);
  }
  auto inv = MakeNationalInvoice(NationalCases("AT", "DE")[0]);
  // An empty VAT id is written as the placeholder 00000000, which the reader turns back into an
  // empty id.
  inv->Seller->VatId.clear();
  // Scheme 0088 becomes GLN, an empty scheme becomes Other, and 0204 passes through unchanged. The
  // last entry has a scheme but no value and must be skipped.
  inv->Seller->Identifiers = {TeiId::Create("9000000000001", "0088"), TeiId::Create("X-1", "0204"),
                              TeiId::Create("Y-1", ""), TeiId::Create("", "0088")};
  // Written after the identifiers as a further identification of type FN, so it takes index 3 in
  // the check below.
  inv->Seller->LegalRegistration = TeiId::Create("FN 123456a", "");
  // Town and ZIP are written as "-" when empty, whereas an empty country leaves its element out.
  // With Line1 empty the street is just "Top 4", without a leading blank.
  inv->Buyer->Address->City.clear();
  inv->Buyer->Address->PostCode.clear();
  inv->Buyer->Address->CountryCode.clear();
  inv->Buyer->Address->Line1.clear();
  inv->Buyer->Address->Line2 = "Top 4";
  inv->Buyer->Contact->Name = "Eva";
  inv->PurchaseOrderReference.clear();
  inv->BuyerReference = "B-REF";
  const auto d = EiWriteEbInterface(*inv, nullptr);
  EXPECT_EQ(TextAt(*d, "Biller/VATIdentificationNumber"), "00000000");
  const char* types[] = {"GLN", "0204", "Other", "FN"};
  // Path indexes count from 0, so [4] in the next check asks for a fifth entry, which the
  // identifier without a value would have become.
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(AttrAt(*d, "Biller/FurtherIdentification[" + std::to_string(i) + "]", "IdentificationType"), types[i]);
  EXPECT_EQ(TextAt(*d, "Biller/FurtherIdentification[4]"), "<missing>");
  EXPECT_EQ(TextAt(*d, "Biller/OrderReference"), "<missing>");
  EXPECT_EQ(TextAt(*d, "InvoiceRecipient/OrderReference/OrderID"), "B-REF");
  EXPECT_EQ(TextAt(*d, "InvoiceRecipient/Address/Town"), "-");
  EXPECT_EQ(TextAt(*d, "InvoiceRecipient/Address/ZIP"), "-");
  EXPECT_EQ(TextAt(*d, "InvoiceRecipient/Address/Street"), "Top 4");
  EXPECT_EQ(TextAt(*d, "InvoiceRecipient/Address/Country"), "<missing>");
  EXPECT_EQ(TextAt(*d, "Biller/Address/Country"), "AT");
  EXPECT_EQ(AttrAt(*d, "Biller/Address/Country", "CountryCode"), "AT");
  EXPECT_EQ(TextAt(*d, "InvoiceRecipient/Contact/Name"), "Eva");
  EXPECT_EQ(d->Root()->Attr("GeneratingSystem"), "zefEInvoice");
  EXPECT_NE(d->SaveToString(false).find("<Invoice xmlns=\"http://www.ebinterface.at/schema/6p1/\""), std::string::npos);
}

TEST(EbInterfaceWriter, LinesTaxesAndPayment) {
  auto inv = MakeNationalInvoice(NationalCases("AT", "DE")[2]);
  TeiInvoiceLine& l = *inv->Lines()[1];
  // The base amount of the line's reduction is computed as quantity times price over base
  // quantity: 3 * 10 / 2 = 15.00.
  l.Quantity = NDec("3");
  l.NetPrice = NDec("10");
  l.PriceBaseQuantity = NDec("2");
  TeiInvoiceLine& l1 = *inv->Lines()[0];
  // Quantities are rounded to four decimals, giving 1.2346, while the price is written with two.
  l1.Quantity = NDec("1.23456");
  l1.NetPrice = NDec("5");
  // Deliberately unlike quantity times price, which would be about 6.17. The tax must come from
  // the net amount: 20 percent of 99.99 is 19.998, written as 20.00.
  l1.NetAmount = NDec("99.99");
  // An empty category is written as S.
  l1.VatCategory.clear();
  // An empty net amount is written as 0.00; the element is not left out.
  inv->Lines()[2]->NetAmount = TeiDecimal();
  // With a code but no reason the comment is the code alone. The first breakdown entry gets no
  // comment element at all.
  inv->VatBreakdown[1]->ExemptionReason = "";
  inv->VatBreakdown[1]->ExemptionCode = "VATEX-EU-IC";
  auto d = EiWriteEbInterface(*inv, nullptr);
  EXPECT_EQ(TextAt(*d, "Details/ItemList/ListLineItem[1]/ReductionAndSurchargeListLineItemDetails/"
                       "ReductionListLineItem/BaseAmount"), "15.00");
  EXPECT_EQ(AttrAt(*d, "Details/ItemList/ListLineItem[1]/UnitPrice", "BaseQuantity"), "2.00");
  EXPECT_EQ(TextAt(*d, "Details/ItemList/ListLineItem/Quantity"), "1.2346");
  EXPECT_EQ(AttrAt(*d, "Details/ItemList/ListLineItem/Quantity", "Unit"), "HUR");
  EXPECT_EQ(TextAt(*d, "Details/ItemList/ListLineItem/UnitPrice"), "5.00");
  EXPECT_EQ(AttrAt(*d, "Details/ItemList/ListLineItem/UnitPrice", "BaseQuantity"), "<none>");
  EXPECT_EQ(TextAt(*d, "Details/ItemList/ListLineItem/TaxItem/TaxAmount"), "20.00");
  EXPECT_EQ(AttrAt(*d, "Details/ItemList/ListLineItem/TaxItem/TaxPercent", "TaxCategoryCode"), "S");
  EXPECT_EQ(TextAt(*d, "Details/ItemList/ListLineItem[2]/LineItemAmount"), "0.00");
  EXPECT_EQ(TextAt(*d, "Tax/TaxItem[2]/Comment"), "Steuerfrei VATEX-EU-132");
  EXPECT_EQ(TextAt(*d, "Tax/TaxItem[1]/Comment"), "VATEX-EU-IC");
  EXPECT_EQ(TextAt(*d, "Tax/TaxItem/Comment"), "<missing>");
  EXPECT_EQ(TextAt(*d, "ReductionAndSurchargeDetails/Reduction/BaseAmount"), "184.00");
  EXPECT_EQ(TextAt(*d, "ReductionAndSurchargeDetails/Surcharge/TaxItem/TaxAmount"), "1.00");
  // A base quantity of zero counts as one, so nothing is divided by zero and the base amount
  // becomes 3 * 10 = 30.00.
  l.PriceBaseQuantity = NDec("0");
  d = EiWriteEbInterface(*inv, nullptr);
  EXPECT_EQ(TextAt(*d, "Details/ItemList/ListLineItem[1]/ReductionAndSurchargeListLineItemDetails/"
                       "ReductionListLineItem/BaseAmount"), "30.00");

  // One row for each way the means code selects the payment element. Code 59 gives a direct debit
  // although transfers are present, and an empty code gives no PaymentMethod even with transfers
  // and a card number.
  struct TPay {
    const char* Means;
    int Transfers;
    const char* Card;
    const char* Element;
  } pays[] = {{"59", 2, "", "SEPADirectDebit"},
              {"58", 2, "", "UniversalBankTransaction"},
              {"48", 0, "4111", "PaymentCard"},
              {"30", 0, "", "OtherPayment"},
              {"", 2, "4111", "<none>"}};
  for (const TPay& p : pays) {
    auto pi = MakeNationalInvoice(NationalCases("AT", "DE")[0]);
    pi->Payment->MeansCode = p.Means;
    pi->Payment->CreditTransfers.clear();
    for (int i = 0; i < p.Transfers; ++i) pi->Payment->CreditTransfers.push_back({"AT" + std::to_string(i), "", ""});
    pi->Payment->CardPan = p.Card;
    // Five characters over the limit: the payment reference is cut to 35.
    pi->Payment->RemittanceInfo = std::string(40, 'R');
    const auto pd = EiWriteEbInterface(*pi, nullptr);
    const TeiXmlNode* m = NationalAt(pd->Root(), "PaymentMethod");
    // The last child is looked at because a comment may stand before the element that names the
    // method, as it does in kForeign.
    const std::string last = m ? m->GetChild(m->Count() - 1)->LocalName() : "<none>";
    EXPECT_EQ(last, p.Element) << p.Means;
    if (std::string(p.Element) == "UniversalBankTransaction") {
      EXPECT_EQ(TextAt(*pd, "PaymentMethod/UniversalBankTransaction/BeneficiaryAccount[1]/IBAN"), "AT1");
      EXPECT_EQ(TextAt(*pd, "PaymentMethod/UniversalBankTransaction/PaymentReference"), std::string(35, 'R'));
    }
  }
}

TEST(EbInterfaceWriter, ConditionsCommentsAndNotes) {
  auto inv = MakeNationalInvoice(NationalCases("AT", "DE")[0]);
  inv->Notes.clear();
  // The empty note must leave no blank line in the joined comment "A\nB". The subject code of the
  // third note is dropped.
  inv->AddNote("", "");
  inv->AddNote("A", "");
  inv->AddNote("B", "AAI");
  // A discount without a due date is not written, so the 3 percent term below becomes the first
  // and only Discount element.
  TeiPaymentTerm noDate;
  noDate.DiscountPercent = NDec("2");
  TeiPaymentTerm discount;
  discount.DiscountPercent = NDec("3");
  discount.DueDate = EiParseDate("2024-03-25");
  inv->PaymentTerms = {noDate, discount};
  // Two lines with sublines, yet the message is expected once for the whole invoice.
  for (int i = 0; i < 2; ++i) inv->Lines()[i]->SubLines.push_back(std::make_unique<TeiInvoiceLine>());
  // The entry "x" shows that the writer appends to the caller's list and does not clear it.
  V notes{"x"};
  const std::string with = EiWriteEbInterface(*inv, &notes)->SaveToString(true);
  EXPECT_EQ(notes, (V{"x", "Unterpositionen werden in ebInterface nicht abgebildet."}));
  // Passing no list for the notes must not change the document.
  const auto d = EiWriteEbInterface(*inv, nullptr);
  EXPECT_EQ(d->SaveToString(true), with);
  EXPECT_EQ(TextAt(*d, "Comment"), "A\nB");
  EXPECT_EQ(TextAt(*d, "PaymentConditions/Discount/PaymentDate"), "2024-03-25");
  EXPECT_EQ(TextAt(*d, "PaymentConditions/Discount/Percentage"), "3.00");
  EXPECT_EQ(TextAt(*d, "PaymentConditions/Discount/BaseAmount"), "<missing>");
  EXPECT_EQ(TextAt(*d, "PaymentConditions/Discount[1]"), "<missing>");
  // With no terms left the conditions shrink to a single child, the due date.
  inv->PaymentTerms.clear();
  const auto d2 = EiWriteEbInterface(*inv, nullptr);
  EXPECT_EQ(NationalAt(d2->Root(), "PaymentConditions")->Count(), 1);
  EXPECT_EQ(TextAt(*d2, "PaymentConditions/DueDate"), "2024-04-15");
}

// The element name is case-sensitive but the namespace is not, and it needs a version part after
// the common beginning. A root that the test function refuses must make the reader throw as well.
TEST(EbInterface, RootTest) {
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"Invoice", "http://www.ebinterface.at/schema/6p1/", true},
      {"Invoice", "http://www.ebinterface.at/schema/6p0/", true},
      {"Invoice", "HTTP://WWW.EBINTERFACE.AT/SCHEMA/6P1/", true},
      {"invoice", "http://www.ebinterface.at/schema/6p1/", false},
      {"Invoice", "http://www.ebinterface.at/", false},
      {"Invoice", "urn:oasis:names:specification:ubl:schema:xsd:Invoice-2", false},
  };
  for (const auto& [name, ns, ok] : cases) {
    TeiXmlDocument d;
    d.CreateRoot(ns, name);
    EXPECT_EQ(EiIsEbInterface(&d), ok) << name << " " << ns;
    if (ok) {
      // The part before the version is 33 characters long, so this takes "6p1" or "6p0". For the
      // upper-case row it takes "6P1", which means the reader keeps the spelling of the file.
      EXPECT_EQ(EiReadEbInterface(d)->GuidelineId, "ebinterface:" + std::string(ns).substr(33, 3));
    } else {
      // Written out as try and catch because the text of the message is checked too.
      try {
        EiReadEbInterface(d);
        ADD_FAILURE() << ns;
      } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Keine ebInterface-Datei");
      }
    }
  }
  EXPECT_FALSE(EiIsEbInterface(nullptr));
}

// Version 6.0 with a prefix, several item lists, mixed reductions and surcharges.
const char* const kForeign = R"(<?xml version="1.0" encoding="UTF-8"?>
<eb:Invoice xmlns:eb="http://www.ebinterface.at/schema/6p0/" DocumentType="SubsequentCredit" InvoiceCurrency="EUR">
 <eb:InvoiceNumber>G-1</eb:InvoiceNumber><eb:InvoiceDate>2024-05-06</eb:InvoiceDate>
 <eb:CancelledOriginalDocument><eb:InvoiceNumber>R-0</eb:InvoiceNumber><eb:InvoiceDate>2024-01-01</eb:InvoiceDate></eb:CancelledOriginalDocument>
 <eb:Delivery><eb:DeliveryID>LS-1</eb:DeliveryID><eb:Period><eb:FromDate>2024-04-01</eb:FromDate><eb:ToDate>2024-04-30</eb:ToDate></eb:Period>
  <eb:Address><eb:Name>Lager</eb:Name><eb:Town>Graz</eb:Town><eb:Country>Österreich</eb:Country></eb:Address></eb:Delivery>
 <eb:Biller><eb:VATIdentificationNumber>00000000</eb:VATIdentificationNumber>
  <eb:FurtherIdentification IdentificationType="FN">FN 1a</eb:FurtherIdentification>
  <eb:FurtherIdentification IdentificationType="GLN">900</eb:FurtherIdentification>
  <eb:FurtherIdentification IdentificationType="Other">O-1</eb:FurtherIdentification>
  <eb:FurtherIdentification IdentificationType="0204">L-1</eb:FurtherIdentification>
  <eb:FurtherIdentification IdentificationType="FN">FN 2b</eb:FurtherIdentification>
  <eb:OrderReference><eb:OrderID>SO-1</eb:OrderID></eb:OrderReference>
  <eb:Address><eb:Name>Biller</eb:Name><eb:Country CountryCode="AT">Österreich</eb:Country></eb:Address>
  <eb:Contact><eb:Name>Max</eb:Name></eb:Contact></eb:Biller>
 <eb:InvoiceRecipient><eb:VATIdentificationNumber>ATU1</eb:VATIdentificationNumber>
  <eb:Address><eb:Name>Kunde</eb:Name></eb:Address><eb:AccountingArea>KST</eb:AccountingArea></eb:InvoiceRecipient>
 <eb:Details>
  <eb:ItemList><eb:ListLineItem><eb:Description>Eins</eb:Description><eb:Description>Mehr</eb:Description>
   <eb:Description>Ignoriert</eb:Description>
   <eb:ArticleNumber ArticleNumberType="GTIN">400</eb:ArticleNumber><eb:ArticleNumber>S-1</eb:ArticleNumber>
   <eb:ArticleNumber ArticleNumberType="InvoiceRecipientsArticleNumber">K-1</eb:ArticleNumber>
   <eb:Quantity Unit="KGM">2</eb:Quantity><eb:UnitPrice BaseQuantity="1">50</eb:UnitPrice>
   <eb:ReductionAndSurchargeListLineItemDetails>
    <eb:SurchargeListLineItem><eb:BaseAmount>100</eb:BaseAmount><eb:Amount>1</eb:Amount></eb:SurchargeListLineItem>
    <eb:ReductionListLineItem><eb:Amount>2</eb:Amount><eb:Comment>R1</eb:Comment></eb:ReductionListLineItem>
    <eb:ReductionListLineItem><eb:Percentage>3</eb:Percentage><eb:Amount>3</eb:Amount></eb:ReductionListLineItem>
   </eb:ReductionAndSurchargeListLineItemDetails>
   <eb:InvoiceRecipientsOrderReference><eb:OrderID>PO</eb:OrderID><eb:OrderPositionNumber>4</eb:OrderPositionNumber></eb:InvoiceRecipientsOrderReference>
   <eb:Classification ClassificationSchema="CPV">123</eb:Classification>
   <eb:TaxItem><eb:TaxPercent TaxCategoryCode="AA">10</eb:TaxPercent></eb:TaxItem>
   <eb:LineItemAmount>100.00</eb:LineItemAmount></eb:ListLineItem></eb:ItemList>
  <eb:ItemList><eb:ListLineItem><eb:Description>Zwei</eb:Description><eb:LineItemAmount>50.00</eb:LineItemAmount></eb:ListLineItem>
   <eb:ListLineItem><eb:PositionNumber>9</eb:PositionNumber><eb:Description>Drei</eb:Description></eb:ListLineItem></eb:ItemList>
 </eb:Details>
 <eb:ReductionAndSurchargeDetails>
  <eb:Surcharge><eb:BaseAmount>150</eb:BaseAmount><eb:Percentage>2</eb:Percentage><eb:Amount>4.00</eb:Amount></eb:Surcharge>
  <eb:Reduction><eb:BaseAmount>100.00</eb:BaseAmount><eb:Amount>10.00</eb:Amount>
   <eb:TaxItem><eb:TaxPercent TaxCategoryCode="S">20</eb:TaxPercent></eb:TaxItem></eb:Reduction>
 </eb:ReductionAndSurchargeDetails>
 <eb:Tax><eb:TaxItem><eb:TaxableAmount>144</eb:TaxableAmount><eb:TaxPercent TaxCategoryCode="S">20</eb:TaxPercent>
  <eb:TaxAmount>28.80</eb:TaxAmount><eb:Comment>Hinweis</eb:Comment></eb:TaxItem></eb:Tax>
 <eb:TotalGrossAmount>172.80</eb:TotalGrossAmount><eb:PayableAmount>172.80</eb:PayableAmount>
 <eb:PaymentMethod><eb:Comment>Bitte zahlen</eb:Comment><eb:UniversalBankTransaction>
  <eb:BeneficiaryAccount><eb:BankAccountNr>12345</eb:BankAccountNr></eb:BeneficiaryAccount>
  <eb:PaymentReference>RF1</eb:PaymentReference></eb:UniversalBankTransaction><eb:OtherPayment/></eb:PaymentMethod>
 <eb:PaymentConditions><eb:DueDate>2024-06-01</eb:DueDate><eb:Discount><eb:PaymentDate>2024-05-20</eb:PaymentDate>
  <eb:Percentage>2</eb:Percentage></eb:Discount><eb:Comment>30 Tage</eb:Comment></eb:PaymentConditions>
 <eb:Comment>Erste

Dritte</eb:Comment>
</eb:Invoice>)";

// Reads kForeign, whose prefix, element order and repeated elements differ from what the writer
// produces, and checks which value is chosen where the file offers several or none.
TEST(EbInterfaceReader, OtherVersionsAndProducers) {
  const auto I = EiReadEbInterface(*TeiXmlDocument::ParseString(kForeign));
  EXPECT_EQ(I->GuidelineId, "ebinterface:6p0");
  EXPECT_EQ(I->TypeCode, "381");
  ASSERT_EQ(I->PrecedingInvoices.size(), 1u);
  // The number comes from the cancelled document, as the file has no RelatedDocument.
  EXPECT_EQ(I->PrecedingInvoices[0].Id, "R-0");
  EXPECT_EQ(I->DespatchAdviceReference, "LS-1");
  EXPECT_EQ(EiIsoDate(I->PeriodEnd), "2024-04-30");
  EXPECT_EQ(I->DeliverToAddress->City, "Graz");
  // The country is given only as the name "Österreich" here, without a code attribute, and a name
  // is not translated into a code.
  EXPECT_EQ(I->DeliverToAddress->CountryCode, "");
  EXPECT_EQ(I->Seller->VatId, "");
  // The file has two FN entries and the later one wins. Neither counts as an identifier, so three
  // of the five entries remain in the list below.
  EXPECT_EQ(I->Seller->LegalRegistration.Value, "FN 2b");
  ASSERT_EQ(I->Seller->Identifiers.size(), 3u);
  EXPECT_EQ(I->Seller->Identifiers[0].Scheme, "0088");
  // Type Other is the written form of an empty scheme and is turned back into one.
  EXPECT_EQ(I->Seller->Identifiers[1].Scheme, "");
  EXPECT_EQ(I->Seller->Identifiers[2].Scheme, "0204");
  EXPECT_EQ(I->Seller->Address->CountryCode, "AT");
  EXPECT_EQ(I->Seller->Contact->Name, "Max");
  EXPECT_EQ(I->SalesOrderReference, "SO-1");
  EXPECT_EQ(I->BuyerAccountingReference, "KST");
  ASSERT_EQ(I->Lines().size(), 3u);
  const TeiInvoiceLine& L = *I->Lines()[0];
  EXPECT_EQ(L.Id, "1");
  // The first description is the name and the second the description; a third is ignored.
  EXPECT_EQ(L.ItemName, "Eins");
  EXPECT_EQ(L.ItemDescription, "Mehr");
  EXPECT_EQ(L.StandardItemId.Scheme, "0160");
  // An article number without a type is taken as the seller's.
  EXPECT_EQ(L.SellerItemId, "S-1");
  EXPECT_EQ(L.BuyerItemId, "K-1");
  EXPECT_EQ(L.UnitCode, "KGM");
  // The file gives the base quantity no unit of its own, so it takes the unit of the quantity.
  EXPECT_EQ(L.PriceBaseUnitCode, "KGM");
  ASSERT_EQ(L.AllowanceCharges.size(), 3u);
  // Reductions are put before surcharges whatever their order in the file, where the surcharge
  // comes first.
  EXPECT_FALSE(L.AllowanceCharges[0]->IsCharge);
  EXPECT_EQ(L.AllowanceCharges[0]->Reason, "R1");
  EXPECT_FALSE(L.AllowanceCharges[1]->IsCharge);
  EXPECT_TRUE(L.AllowanceCharges[2]->IsCharge);
  // The file states a base of 100 but no percentage, and a base without a percentage is dropped.
  // The same holds for the document-level reduction below, while the surcharge with 2 percent
  // keeps its base of 150.
  EXPECT_TRUE(L.AllowanceCharges[2]->BaseAmount.IsEmpty());
  EXPECT_EQ(L.OrderLineReference, "4");
  EXPECT_EQ(L.Classifications[0].Scheme, "CPV");
  EXPECT_EQ(L.VatCategory, "AA");
  // Numbering runs on across item lists, so the first line of the second list is 2. A position
  // number in the file, such as 9, takes precedence.
  EXPECT_EQ(I->Lines()[1]->Id, "2");
  EXPECT_EQ(I->Lines()[2]->Id, "9");
  EXPECT_TRUE(I->Lines()[2]->Quantity.IsEmpty());
  EXPECT_TRUE(I->Lines()[2]->NetPrice.IsEmpty());
  ASSERT_EQ(I->AllowanceCharges.size(), 2u);
  EXPECT_FALSE(I->AllowanceCharges[0]->IsCharge);
  EXPECT_TRUE(I->AllowanceCharges[0]->BaseAmount.IsEmpty());
  EXPECT_EQ(I->AllowanceCharges[0]->VatCategory, "S");
  EXPECT_EQ(DText(I->AllowanceCharges[1]->BaseAmount), "150");
  EXPECT_EQ(I->VatBreakdown[0]->ExemptionReason, "Hinweis");
  // Summed from the lines: 100 + 50, with the third line adding nothing because it has no amount.
  // The other totals agree with it: 150 - 10 + 4 = 144.
  EXPECT_EQ(DText(I->LineTotal), "150");
  EXPECT_EQ(DText(I->AllowanceTotal), "10");
  EXPECT_EQ(DText(I->ChargeTotal), "4");
  EXPECT_EQ(DText(I->TaxExclusiveAmount), "144");
  EXPECT_EQ(DText(I->TaxTotal), "28.8");
  // The bank transaction decides the code although an OtherPayment element follows it.
  EXPECT_EQ(I->Payment->MeansCode, "58");
  EXPECT_EQ(I->Payment->MeansText, "Bitte zahlen");
  // The plain account number fills the account id when there is no IBAN.
  EXPECT_EQ(I->Payment->CreditTransfers[0].AccountId, "12345");
  EXPECT_EQ(I->Payment->RemittanceInfo, "RF1");
  EXPECT_EQ(I->PaymentTermsText, "30 Tage");
  ASSERT_EQ(I->PaymentTerms.size(), 1u);
  EXPECT_EQ(DText(I->PaymentTerms[0].DiscountPercent), "2");
  // The comment is split at line breaks and its blank middle line dropped, leaving "Erste" and
  // "Dritte".
  ASSERT_EQ(I->Notes.size(), 2u);
  EXPECT_EQ(I->Notes[1].Text, "Dritte");
}

TEST(EbInterfaceReader, TypesAndPaymentMethods) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"DocumentType=\"SubsequentDebit\"", "<PaymentMethod/>", ""},
      {"DocumentType=\"FinalSettlement\"", "<PaymentMethod><OtherPayment/></PaymentMethod>", "ZZZ"},
      {"", "<PaymentMethod><PaymentCard><PrimaryAccountNumber>4</PrimaryAccountNumber></PaymentCard></PaymentMethod>", "48"},
      {"", "<PaymentMethod><SEPADirectDebit><IBAN>AT1</IBAN></SEPADirectDebit></PaymentMethod>", "59"},
  };
  // Runs parallel to the cases by index, so a new case needs an entry here at the same place.
  const char* types[] = {"383", "877", "380", "380"};
  int i = 0;
  for (const auto& [attr, payment, means] : cases) {
    const std::string xml = "<Invoice xmlns=\"" + kNs + "\" " + attr + ">" + payment + "</Invoice>";
    const auto I = EiReadEbInterface(*TeiXmlDocument::ParseString(xml));
    EXPECT_EQ(I->TypeCode, types[i++]) << attr;
    EXPECT_EQ(I->Payment->MeansCode, means) << payment;
    // Without a currency attribute the code stays empty; no default is put in.
    EXPECT_EQ(I->CurrencyCode, "");
  }
}

// Text that is not a number, including "1,5" with a comma, gives an empty value and not an error,
// and NaN adds nothing to the tax total. The 10000 lines with the CPU time limit catch reading
// time that grows out of proportion to the line count.
TEST(EbInterfaceReader, HostileInput) {
  std::string xml = "<Invoice xmlns=\"" + kNs + "\"><Details><ItemList>";
  for (int i = 0; i < 10000; ++i)
    xml += "<ListLineItem><Quantity>x</Quantity><UnitPrice>1,5</UnitPrice><LineItemAmount>1</LineItemAmount></ListLineItem>";
  xml += "</ItemList></Details><Tax><TaxItem><TaxAmount>NaN</TaxAmount></TaxItem></Tax></Invoice>";
  const double t0 = CpuSeconds();
  const auto I = EiReadEbInterface(*TeiXmlDocument::ParseString(xml));
  EXPECT_TRUE(NoHang(t0));
  ASSERT_EQ(I->Lines().size(), 10000u);
  EXPECT_EQ(I->Lines()[9999]->Id, "10000");
  EXPECT_TRUE(I->Lines()[0]->Quantity.IsEmpty());
  EXPECT_TRUE(I->Lines()[0]->NetPrice.IsEmpty());
  EXPECT_EQ(DText(I->LineTotal), "10000");
  EXPECT_EQ(DText(I->TaxTotal), "0");
  // Unlike unreadable numbers, an overflow is not swallowed: two reductions that add up to
  // 18000000000000000000 make the reader throw, so the caller gets no invoice with a wrong total.
  const std::string overflow = "<Invoice xmlns=\"" + kNs +
                               "\"><ReductionAndSurchargeDetails><Reduction><Amount>9000000000000000000</Amount>"
                               "</Reduction><Reduction><Amount>9000000000000000000</Amount></Reduction>"
                               "</ReductionAndSurchargeDetails></Invoice>";
  EXPECT_THROW(EiReadEbInterface(*TeiXmlDocument::ParseString(overflow)), EeiDecimalError);
}

// The half-built document is freed on the way out (the sanitizer build checks for leaks).
TEST(EbInterfaceWriter, DecimalOverflowPasses) {
  auto inv = MakeNationalInvoice(NationalCases("AT", "DE")[2]);
  // NDec accepts the value outside the EXPECT_THROW, so the error has to come from the writer.
  inv->AllowanceCharges[1]->Amount = NDec("9000000000000000000");
  EXPECT_THROW(EiWriteEbInterface(*inv, nullptr), EeiDecimalError);
}

TEST(EbInterfaceWriter, OutputsPassXmllintAndTheOrderCheck) {
  ZEF_REQUIRE_TOOLS("xmllint");
  ZEF_REQUIRE_PYTHON_MODULE("lxml");
  TTempDir dir;
  std::vector<std::string> files;
  for (const TNationalCase& c : NationalCases("AT", "DE")) {
    auto inv = MakeNationalInvoice(c);
    // From here on optional fields are filled in, so that the elements they produce are present in
    // every file when the order is checked. An optional element added to the writer should get a
    // value here too.
    inv->ActualDeliveryDate = EiParseDate("2024-03-02");
    inv->DespatchAdviceReference = "LS-1";
    inv->DeliverToAddress->City = "Graz";
    inv->Seller->Identifiers.push_back(TeiId::Create("9000000000001", "0088"));
    inv->Seller->LegalRegistration = TeiId::Create("FN 1a", "");
    inv->Seller->Contact->Name = "Max";
    inv->SalesOrderReference = "SO-1";
    inv->BuyerAccountingReference = "KST";
    inv->Lines()[0]->OrderLineReference = "1";
    inv->Lines()[0]->Classifications.push_back(TeiId::Create("123", "CPV"));
    inv->Lines()[0]->BuyerItemId = "K-1";
    inv->PrepaidAmount = NDec("0");
    inv->RoundingAmount = NDec("0.01");
    inv->PaymentTermsText = "30 Tage";
    TeiPaymentTerm t;
    t.DueDate = EiParseDate("2024-03-25");
    t.DiscountPercent = NDec("2");
    t.DiscountBase = NDec("100");
    t.DiscountAmount = NDec("2");
    inv->PaymentTerms.push_back(t);
    // The case name becomes the file name, so names must be unique; a repeated one would overwrite
    // the earlier file and check the later one twice.
    files.push_back(dir.File(std::string(c.Name) + ".xml"));
    EiWriteEbInterface(*inv, nullptr)->SaveToFile(files.back());
  }
  // All files are checked in one call after the loop, so dir has to stay in scope until here.
  CheckNationalFiles("ebinterface", files);
}

}  // namespace
