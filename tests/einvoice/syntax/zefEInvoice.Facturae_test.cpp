// Facturae writer and reader: round trips over a table of invoices with the syntax's losses
// checked as losses, the code maps, tax numbers and residence types, the corrective block,
// the writer's notes, files in other producers' habits and hostile input; xmllint and lxml
// judge every written file.
#include "einvoice/syntax/zefEInvoice.Facturae.h"

#include <gtest/gtest.h>

#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/syntax/zefEInvoice.Xml.h"
#include "tests/einvoice/NationalTestInvoice.h"

namespace zefEInvoice_Facturae_test {

namespace {

using namespace zef::test;
using V = std::vector<std::string>;

// A std::string copy, so that the reader tests can splice the namespace into XML literals with
// plus.
const std::string kNs(kEiFacturaeNamespace);
// The three notes are compared word for word with what the writer reports, umlauts included. A
// changed wording in the writer has to be changed here as well.
const char* const kNoteAccounts = "Facturae: nur ein Empfängerkonto je Zahlungstermin.";
const char* const kNoteCategory = "Facturae ordnet Zu-/Abschläge auf Belegebene keiner Steuerkategorie zu.";
const char* const kNoteTaxNumber = "Facturae verlangt eine Steuernummer (TaxIdentificationNumber) für jede Partei.";

// Builds a path below the root down to the first invoice. It returns a std::string so that callers
// can go on appending, as with Inv("Items/InvoiceLine[1]/") + "Quantity". Indexes in these paths
// count from zero, so InvoiceLine[1] belongs to Lines()[1], and a step without an index means the
// first element.
std::string Inv(const char* path) { return std::string("Invoices/Invoice/") + path; }

// Builds the template invoice a second time and applies to it the losses a trip through Facturae
// causes. The round trip compares dumps of whole invoices, so a loss missing here fails the test
// just as a field the reader forgets does.
std::unique_ptr<TeiInvoice> Expected(const TNationalCase& C) {
  auto e = MakeNationalInvoice(C);
  TeiInvoice& I = *e;
  I.GuidelineId = std::string(kEiFacturaeSpecification);
  if (std::string(C.TypeCode) == "384") I.TypeCode = "381";  // every corrective invoice is class OR
  // The account holder's name has no place in the written file, so it comes back empty for the
  // transfer that survives.
  for (auto& t : I.Payment->CreditTransfers) t.AccountName.clear();
  // Only the first account is carried. The size test matters because a plain resize(1) would add a
  // default transfer to a case that has none.
  if (I.Payment->CreditTransfers.size() > 1) I.Payment->CreditTransfers.resize(1);
  for (auto& v : I.VatBreakdown)
    if (!v->ExemptionCode.empty()) {
      // The exemption code travels inside the reason text, after one space, and the reader does
      // not take it apart again. The reason therefore grows by the code and the code itself ends
      // up empty.
      v->ExemptionReason += " " + v->ExemptionCode;
      v->ExemptionCode.clear();
    }
  for (auto& d : I.AdditionalDocuments) {
    // An attachment carries a description but no id and no file name. The reader uses the
    // description as the id and makes up the name from "anhang." and the format, here pdf.
    d->Id = d->Description;
    d->FileName = "anhang.pdf";
  }
  return e;
}

// Lists the notes in the order the writer reports them, since the test compares the vectors
// element by element: the category note has to stand before the account note.
V ExpectedNotes(const TNationalCase& C) {
  V notes;
  // The template's breakdown holds S 20 and S 10: two pairs for the document-level amounts.
  if (C.DocumentAllowances) notes.push_back(kNoteCategory);
  // Belongs to the cut to one transfer in Expected: with two accounts the second is dropped and
  // this note says so.
  if (C.Transfers > 1) notes.push_back(kNoteAccounts);
  return notes;
}

// Runs each case of the table through write, read and second write. The first comparison shows
// that what is carried arrives, the second that reading and writing agree on where it is kept.
TEST(Facturae, RoundTripsKeepEveryCarriedField) {
  for (const TNationalCase& c : NationalCases("ES", "FR")) {
    SCOPED_TRACE(c.Name);
    const auto inv = MakeNationalInvoice(c);
    V notes;
    auto doc = EiWriteFacturae(*inv, &notes);
    EXPECT_EQ(notes, ExpectedNotes(c));
    const std::string first = doc->SaveToString(true);
    // The reader gets the reparsed document and not the tree the writer built.
    const auto back = EiReadFacturae(*Reparse(*doc));
    EXPECT_EQ(DumpNational(*back), DumpNational(*Expected(c)));
    // After the first pass the losses have already happened, so a second write must give the same
    // text. An exemption code is a good example: it is merged into the reason once, and because
    // the code is empty afterwards it must not be appended again.
    EXPECT_EQ(EiWriteFacturae(*back, nullptr)->SaveToString(true), first);
  }
}

// Sets fields that Facturae drops, merges or folds into others and pins what comes back. A change
// that starts to carry one of them fails here on purpose and needs Expected looked at too.
TEST(Facturae, StatedLossesAreLosses) {
  // Tests that need a plain invoice take a case of the table by its index. Reordering the table in
  // the shared header would change what they run on.
  auto inv = MakeNationalInvoice(NationalCases("ES", "FR")[0]);
  inv->Notes[0].SubjectCode = "AAI";
  inv->Lines()[0]->ItemDescription = "Fase 2";
  inv->Lines()[0]->BuyerItemId = "K-1";
  // The base quantity has no element of its own and is folded into the price. The 25 expected
  // below is the price of one unit after division by 2, and the base quantity comes back empty.
  inv->Lines()[0]->PriceBaseQuantity = NDec("2");
  inv->Buyer->Address->Line2 = "Piso 3";
  // Code 30 is written as 04, and 04 is read as 58, so the two kinds of credit transfer cannot be
  // told apart afterwards.
  inv->Payment->MeansCode = "30";
  inv->Payment->CreditTransfers[0].AccountName = "Verkauf";
  const auto back = EiReadFacturae(*Reparse(*EiWriteFacturae(*inv, nullptr)));
  EXPECT_EQ(back->Notes[0].SubjectCode, "");
  EXPECT_EQ(back->Lines()[0]->ItemName, "Beratung");
  // Name and description share one element but survive separately, because the reader takes the
  // first line as the name and the rest as the description.
  EXPECT_EQ(back->Lines()[0]->ItemDescription, "Fase 2");
  EXPECT_EQ(back->Lines()[0]->BuyerItemId, "");
  EXPECT_EQ(DText(back->Lines()[0]->NetPrice), "25");
  EXPECT_TRUE(back->Lines()[0]->PriceBaseQuantity.IsEmpty());
  // The second address line is appended to the first with a space, and nothing marks the joint for
  // the reader.
  EXPECT_EQ(back->Buyer->Address->Line1, "Calle Mayor 5 Piso 3");
  EXPECT_EQ(back->Payment->MeansCode, "58");
  EXPECT_EQ(back->Payment->CreditTransfers[0].AccountName, "");
}

// Pins the maps in both directions. They are not inverses of each other: several codes share one
// Facturae value, and the way back has to settle for one of them.
TEST(Facturae, CodeMaps) {
  // 59 and 49 both become 02, and 02 is read as 59, so a 49 changes on the way. Unknown and empty
  // codes, like 30, fall to 04.
  const std::pair<const char*, const char*> means[] = {{"10", "01"}, {"59", "02"}, {"49", "02"}, {"20", "11"},
                                                       {"48", "19"}, {"54", "19"}, {"55", "19"}, {"97", "14"},
                                                       {"58", "04"}, {"30", "04"}, {"", "04"}};
  for (const auto& [in, out] : means) EXPECT_EQ(EiFacturaePaymentMeans(in), out) << in;
  // 05 is the value for metres and also the catch-all for units not in the map. The lookup is
  // case-sensitive, so "c62" ends there although "C62" gives 01.
  const std::pair<const char*, const char*> units[] = {{"C62", "01"}, {"H87", "01"}, {"EA", "01"}, {"XPP", "01"},
                                                       {"PCE", "01"}, {"HUR", "02"}, {"KGM", "03"}, {"LTR", "04"},
                                                       {"MTR", "05"}, {"", "05"},    {"c62", "05"}};
  for (const auto& [in, out] : units) EXPECT_EQ(EiFacturaeUnitOfMeasure(in), out) << in;
  // R stands for Spain, U for other countries of the European Union and E for the rest. The map
  // expects upper-case ISO codes: Greece is GR, while EL, the prefix of Greek VAT ids, counts as
  // outside, and so does "es".
  const std::pair<const char*, const char*> residence[] = {{"ES", "R"}, {"FR", "U"}, {"SK", "U"}, {"GR", "U"},
                                                           {"CH", "E"}, {"GB", "E"}, {"EL", "E"}, {"", "E"},
                                                           {"es", "E"}};
  for (const auto& [in, out] : residence) EXPECT_EQ(EiFacturaeResidenceType(in), out) << in;
  // 16 and 17 are not among the values the map above writes, but files from elsewhere use them,
  // and they read as 20 just like 11. An empty value gives 58.
  const std::pair<const char*, const char*> back[] = {{"01", "10"}, {"02", "59"}, {"11", "20"}, {"16", "20"},
                                                      {"17", "20"}, {"19", "48"}, {"14", "97"}, {"04", "58"},
                                                      {"", "58"}};
  for (const auto& [in, out] : back) EXPECT_EQ(EiFacturaeMeansCode(in), out) << in;
  // 05 reads as C62 and not as MTR because it also covers unknown units. A length in metres
  // therefore comes back as a plain piece: MTR, 05, C62.
  const std::pair<const char*, const char*> unitsBack[] = {
      {"02", "HUR"}, {"03", "KGM"}, {"04", "LTR"}, {"01", "C62"}, {"05", "C62"}, {"", "C62"}};
  for (const auto& [in, out] : unitsBack) EXPECT_EQ(EiFacturaeUnitCode(in), out) << in;
}

// Follows the tax number through its fallbacks, which are VAT id, tax registration, legal
// registration and at last a placeholder, and then checks the placeholders of the address and the
// administrative centres.
TEST(FacturaeWriter, TaxNumbersAndAddresses) {
  // The prefix ES is cut off, in capitals or small letters, only when the party's country is Spain
  // too. The last row shows the other side: "ESB1" with a French address stays whole, and the
  // residence type follows the address and not the number.
  struct TCase {
    const char* Country;
    const char* VatId;
    const char* TaxNumber;
    const char* Residence;
  } cases[] = {
      {"ES", "ESB12345678", "B12345678", "R"},
      {"ES", "esB12345678", "B12345678", "R"},
      {"FR", "FR12345678901", "FR12345678901", "U"},
      {"CH", "CHE123456789", "CHE123456789", "E"},
      {"FR", "ESB1", "ESB1", "U"},
  };
  for (const TCase& c : cases) {
    auto inv = MakeNationalInvoice(NationalCases("ES", "FR")[0]);
    inv->Buyer->VatId = c.VatId;
    inv->Buyer->Address->CountryCode = c.Country;
    const auto d = EiWriteFacturae(*inv, nullptr);
    EXPECT_EQ(TextAt(*d, "Parties/BuyerParty/TaxIdentification/TaxIdentificationNumber"), c.TaxNumber) << c.VatId;
    EXPECT_EQ(TextAt(*d, "Parties/BuyerParty/TaxIdentification/ResidenceTypeCode"), c.Residence) << c.VatId;
  }
  // From here on one invoice is changed step by step and written again, so the later checks rest
  // on the fields cleared here. The buyer in particular stays without country and street to the
  // end.
  auto inv = MakeNationalInvoice(NationalCases("ES", "FR")[0]);
  inv->Seller->VatId.clear();
  inv->Buyer->VatId.clear();
  inv->Buyer->Address->CountryCode.clear();
  inv->Buyer->Address->Line1.clear();
  V notes;
  auto d = EiWriteFacturae(*inv, &notes);
  // Both parties lack a number, yet the note appears once.
  EXPECT_EQ(notes, V{kNoteTaxNumber});
  // The batch identifier is the seller's tax number followed by the invoice number, so the
  // placeholder 000 turns up at its front as well.
  EXPECT_EQ(TextAt(*d, "FileHeader/Batch/BatchIdentifier"), "000RE-2024-0815");
  EXPECT_EQ(TextAt(*d, "Parties/SellerParty/TaxIdentification/TaxIdentificationNumber"), "000");
  // An empty country is not ES, so the overseas form of the address is chosen, but its country
  // code still falls back to ESP.
  EXPECT_EQ(TextAt(*d, "Parties/BuyerParty/LegalEntity/OverseasAddress/CountryCode"), "ESP");
  EXPECT_EQ(TextAt(*d, "Parties/BuyerParty/LegalEntity/OverseasAddress/Address"), "-");
  // The overseas form has one element for post code and town, joined with a space. The reader has
  // to split it again.
  EXPECT_EQ(TextAt(*d, "Parties/BuyerParty/LegalEntity/OverseasAddress/PostCodeAndTown"), "28013 Madrid");
  // The tax registration, then the legal registration stand in for a missing VAT id.
  inv->Seller->TaxRegistrationId = "12345678Z";
  inv->Buyer->LegalRegistration = TeiId::Create("B87654321", "");
  d = EiWriteFacturae(*inv, nullptr);
  EXPECT_EQ(TextAt(*d, "Parties/SellerParty/TaxIdentification/TaxIdentificationNumber"), "12345678Z");
  EXPECT_EQ(TextAt(*d, "Parties/BuyerParty/TaxIdentification/TaxIdentificationNumber"), "B87654321");
  // A Spanish post code that is not five characters long becomes a placeholder.
  inv->Seller->Address->PostCode = "280";
  EXPECT_EQ(TextAt(*EiWriteFacturae(*inv, nullptr), "Parties/SellerParty/LegalEntity/AddressInSpain/PostCode"), "00000");
  // Administrative centres come from the extensions in the order of their roles.
  inv->Extensions = {{"ES.UnidadTramitadora", "L01280796"}, {"ES.OficinaContable", "L01280796X1"}};
  d = EiWriteFacturae(*inv, nullptr);
  EXPECT_EQ(TextAt(*d, "Parties/BuyerParty/AdministrativeCentres/AdministrativeCentre/RoleTypeCode"), "01");
  EXPECT_EQ(TextAt(*d, "Parties/BuyerParty/AdministrativeCentres/AdministrativeCentre/CentreCode"), "L01280796X");
  EXPECT_EQ(TextAt(*d, "Parties/BuyerParty/AdministrativeCentres/AdministrativeCentre[1]/RoleTypeCode"), "03");
  // A centre gets an AddressInSpain block here although the buyer itself was written with an
  // overseas address. The street is missing, so the dash stands in for it again.
  EXPECT_EQ(TextAt(*d, "Parties/BuyerParty/AdministrativeCentres/AdministrativeCentre/AddressInSpain/Address"), "-");
  EXPECT_EQ(TextAt(*d, "Parties/SellerParty/AdministrativeCentres"), "<missing>");
  // Reading turns the roles back into extension keys. The cut code comes back cut, so the eleventh
  // character is lost for good.
  const auto back = EiReadFacturae(*Reparse(*d));
  EXPECT_EQ(back->Extensions, (std::map<std::string, std::string>{{"ES.OficinaContable", "L01280796X"},
                                                                   {"ES.UnidadTramitadora", "L01280796"}}));
}

// Checks when the corrective block is written and what fills it. The class follows from the type
// code alone, while a preceding invoice only adds its number and date to the block.
TEST(FacturaeWriter, CorrectiveBlock) {
  // The fourth row is the counterpart: an ordinary 380 with a preceding invoice remains class OO
  // and gets no block, so the reference is not written there. 396 counts as corrective like 381
  // and 384.
  const std::tuple<const char*, bool, const char*, const char*> cases[] = {
      {"381", true, "OR", "RE-2024-0700"}, {"384", true, "OR", "RE-2024-0700"}, {"381", false, "OR", "<missing>"},
      {"380", true, "OO", ""},             {"396", false, "OR", "<missing>"}};
  for (const auto& [type, preceding, cls, number] : cases) {
    auto inv = MakeNationalInvoice(NationalCases("ES", "FR")[0]);
    inv->TypeCode = type;
    if (preceding) inv->PrecedingInvoices.push_back({"RE-2024-0700", EiParseDate("2024-02-01")});
    V notes;
    const auto d = EiWriteFacturae(*inv, &notes);
    EXPECT_EQ(TextAt(*d, Inv("InvoiceHeader/InvoiceClass")), cls) << type;
    if (std::string(cls) == "OO") {
      EXPECT_EQ(TextAt(*d, Inv("InvoiceHeader/Corrective")), "<missing>");
      // For class OO there is nothing below Corrective to look at, so the remaining checks are
      // skipped, the one on the notes included.
      continue;
    }
    EXPECT_EQ(TextAt(*d, Inv("InvoiceHeader/Corrective/InvoiceNumber")), number) << type;
    // Reason 16 and the method text further down do not depend on the row. They are the same in
    // the four corrective cases, with or without a preceding invoice.
    EXPECT_EQ(TextAt(*d, Inv("InvoiceHeader/Corrective/ReasonCode")), "16");
    EXPECT_EQ(TextAt(*d, Inv("InvoiceHeader/Corrective/TaxPeriod/StartDate")), "2024-03-15");
    EXPECT_EQ(TextAt(*d, Inv("InvoiceHeader/Corrective/CorrectionMethodDescription")), "Rectificación por diferencias");
    EXPECT_EQ(TextAt(*d, Inv("InvoiceHeader/Corrective/InvoiceIssueDate")), preceding ? "2024-02-01" : "<missing>");
    // Without a preceding invoice the block is still written, only without number and date, and
    // the writer reports the gap in a note.
    EXPECT_EQ(notes, preceding ? V{} : V{"Facturae: Korrekturrechnung ohne Bezug auf die ursprüngliche Rechnung (BG-3)."});
  }
}

// Changes one line so that its amounts no longer follow from quantity and price, which shows which
// figures the writer takes over and which it works out.
TEST(FacturaeWriter, LinesTotalsAndNotes) {
  auto inv = MakeNationalInvoice(NationalCases("ES", "FR")[0]);
  inv->Notes.clear();
  inv->AddNote("A", "");
  inv->AddNote("B", "");
  TeiInvoiceLine& l = *inv->Lines()[1];
  l.Quantity = NDec("1.500");
  l.NetPrice = NDec("12.50");
  // TotalCost is worked back from this net amount: 90.00 plus the discount of 10.00 less the
  // charge of 2.5 gives 97.5. Quantity times price would be 1.5 * 12.5 = 18.75 and is not what
  // gets written.
  l.NetAmount = NDec("90.00");
  l.VatRate = NDec("21");
  l.AllowanceCharges[0]->Amount = NDec("10.00");
  auto charge = std::make_unique<TeiAllowanceCharge>();
  charge->IsCharge = true;
  charge->Amount = NDec("2.5");
  l.AllowanceCharges.push_back(std::move(charge));
  // Two lines get a subline, so that the single note below also proves that it is not repeated.
  l.SubLines.push_back(std::make_unique<TeiInvoiceLine>());
  inv->Lines()[0]->SubLines.push_back(std::make_unique<TeiInvoiceLine>());
  inv->PrepaidAmount = NDec("50");
  TeiDocumentReference* png = inv->AddDocument();
  // No description is set, so the id serves as the attachment's description. The format png is not
  // provided for, so the file is declared as pdf and a note says so.
  png->FileName = "scan.png";
  png->Id = "S-1";
  png->Content = ToBytes("png");
  // A document that is only a link has no content to embed. It yields no second attachment and,
  // unlike in the FatturaPA writer, no note.
  inv->AddDocument()->ExternalUri = "https://example.com";
  V notes;
  const auto d = EiWriteFacturae(*inv, &notes);
  EXPECT_EQ(notes, (V{"Unterpositionen werden in Facturae nicht abgebildet.",
                      "Facturae: Anhangsformat \"png\" nicht vorgesehen, als pdf deklariert."}));
  EXPECT_EQ(TextAt(*d, Inv("InvoiceIssueData/InvoiceDescription")), "A\nB");
  const std::string line = Inv("Items/InvoiceLine[1]/");
  // Quantities, prices and line amounts lose trailing zeros, "1.500" to "1.5", while tax amounts
  // and totals keep two places, as in 18.90 and 50.00.
  EXPECT_EQ(TextAt(*d, line + "Quantity"), "1.5");
  EXPECT_EQ(TextAt(*d, line + "UnitPriceWithoutTax"), "12.5");
  EXPECT_EQ(TextAt(*d, line + "TotalCost"), "97.5");
  EXPECT_EQ(TextAt(*d, line + "DiscountsAndRebates/Discount/DiscountAmount"), "10");
  EXPECT_EQ(TextAt(*d, line + "DiscountsAndRebates/Discount/DiscountReason"), "Mengenrabatt");
  EXPECT_EQ(TextAt(*d, line + "Charges/Charge/ChargeReason"), "Cargo");
  EXPECT_EQ(TextAt(*d, line + "Charges/Charge/ChargeAmount"), "2.5");
  EXPECT_EQ(TextAt(*d, line + "GrossAmount"), "90");
  // Worked out from the line: 21 % of 90.00 is 18.90.
  EXPECT_EQ(TextAt(*d, line + "TaxesOutputs/Tax/TaxAmount/TotalAmount"), "18.90");
  EXPECT_EQ(TextAt(*d, line + "TaxesOutputs/Tax/TaxableBase/TotalAmount"), "90.00");
  EXPECT_EQ(TextAt(*d, Inv("InvoiceTotals/TotalOutstandingAmount")), "129.40");
  EXPECT_EQ(TextAt(*d, Inv("InvoiceTotals/TotalPaymentsOnAccount")), "50.00");
  EXPECT_EQ(TextAt(*d, Inv("InvoiceTotals/PaymentsOnAccount/PaymentOnAccount/PaymentOnAccountDate")), "2024-03-15");
  // The file holds a single invoice, so the batch total repeats the outstanding amount of that
  // invoice.
  EXPECT_EQ(TextAt(*d, "FileHeader/Batch/TotalOutstandingAmount/TotalAmount"), "129.40");
  EXPECT_EQ(TextAt(*d, Inv("InvoiceTotals/GeneralDiscounts")), "<missing>");
  EXPECT_EQ(TextAt(*d, Inv("AdditionalData/RelatedDocuments/Attachment/AttachmentFormat")), "pdf");
  EXPECT_EQ(TextAt(*d, Inv("AdditionalData/RelatedDocuments/Attachment/AttachmentDescription")), "S-1");
  EXPECT_EQ(TextAt(*d, Inv("AdditionalData/RelatedDocuments/Attachment[1]")), "<missing>");
  // One allowance with a single VAT pair gives no note; the lists take their defaults.
  auto one = MakeNationalInvoice(NationalCases("ES", "FR")[3]);
  // With one breakdown entry left, a document-level discount can belong to only one category and
  // rate. That is why the category note expected for the same kind of case in the round trip must
  // stay away here.
  one->VatBreakdown.resize(1);
  one->AllowanceCharges[0]->Reason.clear();
  one->Payment->MeansCode.clear();
  // A percentage keeps its third decimal, 5.125, whereas the amounts beside it are written with
  // two.
  one->AllowanceCharges[0]->Percentage = NDec("5.125");
  V none;
  const auto d2 = EiWriteFacturae(*one, &none);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(TextAt(*d2, Inv("InvoiceTotals/GeneralDiscounts/Discount/DiscountReason")), "Descuento");
  EXPECT_EQ(TextAt(*d2, Inv("InvoiceTotals/GeneralDiscounts/Discount/DiscountRate")), "5.125");
  EXPECT_EQ(TextAt(*d2, Inv("InvoiceTotals/GeneralSurcharges/Charge/ChargeAmount")), "5.00");
  EXPECT_EQ(TextAt(*d2, Inv("InvoiceTotals/TotalGeneralDiscounts")), "10.00");
  EXPECT_EQ(TextAt(*d2, Inv("PaymentDetails")), "<missing>");
  EXPECT_EQ(TextAt(*d2, Inv("LegalLiterals")), "<missing>");
}

// The local name has to match exactly, while the namespace is compared without regard to case and
// may be an older version. The test also shows that a bare root is enough for the reader.
TEST(Facturae, RootTest) {
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"Facturae", "http://www.facturae.gob.es/formato/Versiones/Facturaev3_2_2.xml", true},
      {"Facturae", "http://www.facturae.es/Facturae/2014/v3.2.1/Facturae", true},
      {"Facturae", "http://www.facturae.es/Facturae/2009/v3.2/Facturae", true},
      {"Facturae", "HTTP://WWW.FACTURAE.GOB.ES/formato/Versiones/Facturaev3_2_2.xml", true},
      {"Facturae", "http://www.facturas.es/Facturae", false},
      {"Facturae", "", false},
      {"facturae", "http://www.facturae.gob.es/formato/Versiones/Facturaev3_2_2.xml", false},
  };
  for (const auto& [name, ns, ok] : cases) {
    TeiXmlDocument d;
    // CreateRoot takes the namespace first and the name second, the other way round from the table
    // above.
    d.CreateRoot(ns, name);
    EXPECT_EQ(EiIsFacturae(&d), ok) << name << " " << ns;
    if (ok) {
      // Older versions are accepted but not remembered: the guideline is the constant whatever
      // namespace was read.
      EXPECT_EQ(EiReadFacturae(d)->GuidelineId, kEiFacturaeSpecification);
    } else {
      // The exception is caught by hand because the message is checked too, and the ADD_FAILURE
      // reports a call that did not throw.
      try {
        EiReadFacturae(d);
        ADD_FAILURE() << ns;
      } catch (const EeiXmlError& e) {
        EXPECT_STREQ(e.what(), "Keine Facturae-Datei");
      }
    }
  }
  // Callers may ask without a document and get a plain no.
  EXPECT_FALSE(EiIsFacturae(nullptr));
}

// One file that gathers many habits: a prefixed root with an older namespace, series codes, a
// natural person as buyer, missing elements and a second invoice. The line breaks inside the
// description texts and the base64 data are part of the test, so the literal must not be
// re-indented there.
const char* const kForeign = R"(<?xml version="1.0" encoding="UTF-8"?>
<f:Facturae xmlns:f="http://www.facturae.es/Facturae/2014/v3.2.1/Facturae">
 <FileHeader><Batch><InvoiceCurrencyCode>EUR</InvoiceCurrencyCode></Batch></FileHeader>
 <Parties>
  <SellerParty><TaxIdentification><TaxIdentificationNumber>B12345678</TaxIdentificationNumber></TaxIdentification>
   <AdministrativeCentres><AdministrativeCentre><CentreCode>X1</CentreCode><RoleTypeCode>02</RoleTypeCode></AdministrativeCentre>
    <AdministrativeCentre><CentreCode>X9</CentreCode><RoleTypeCode>09</RoleTypeCode></AdministrativeCentre></AdministrativeCentres>
   <LegalEntity><CorporateName>Venta SL</CorporateName><TradeName>Venta</TradeName>
    <AddressInSpain><Address>Calle 1</Address><PostCode>28001</PostCode><Town>Madrid</Town><Province>Madrid</Province>
     <CountryCode>ESP</CountryCode></AddressInSpain>
    <ContactDetails><Telephone>911</Telephone><ElectronicMail>v@v.es</ElectronicMail><ContactPersons>Ana</ContactPersons></ContactDetails>
   </LegalEntity></SellerParty>
  <BuyerParty><TaxIdentification><TaxIdentificationNumber>FR12345678901</TaxIdentificationNumber></TaxIdentification>
   <Individual><Name>Jean</Name><FirstSurname>Dupont</FirstSurname>
    <OverseasAddress><Address>Rue 2</Address><PostCodeAndTown>75001 Paris</PostCodeAndTown><Province>Paris</Province>
     <CountryCode>FRA</CountryCode></OverseasAddress></Individual></BuyerParty>
 </Parties>
 <Invoices><Invoice>
  <InvoiceHeader><InvoiceNumber>17</InvoiceNumber><InvoiceSeriesCode>A</InvoiceSeriesCode><InvoiceClass>OR</InvoiceClass>
   <Corrective><InvoiceNumber>9</InvoiceNumber><InvoiceSeriesCode>A</InvoiceSeriesCode><InvoiceIssueDate>2024-01-02</InvoiceIssueDate></Corrective>
  </InvoiceHeader>
  <InvoiceIssueData><IssueDate>2024-02-03</IssueDate><InvoiceCurrencyCode>USD</InvoiceCurrencyCode>
   <TaxCurrencyCode>EUR</TaxCurrencyCode><InvoiceDescription>Uno

Dos</InvoiceDescription></InvoiceIssueData>
  <TaxesOutputs>
   <Tax><TaxTypeCode>01</TaxTypeCode><TaxRate>21.00</TaxRate><TaxableBase><TotalAmount>100.00</TotalAmount></TaxableBase>
    <TaxAmount><TotalAmount>21.00</TotalAmount></TaxAmount></Tax>
   <Tax><TaxTypeCode>03</TaxTypeCode><TaxRate>0.00</TaxRate><TaxableBase><TotalAmount>10.00</TotalAmount></TaxableBase></Tax>
  </TaxesOutputs>
  <InvoiceTotals><TotalGrossAmount>110.00</TotalGrossAmount>
   <GeneralDiscounts><Discount><DiscountReason>Pronto</DiscountReason><DiscountAmount>1.005</DiscountAmount></Discount></GeneralDiscounts>
   <TotalExecutableAmount>abc</TotalExecutableAmount></InvoiceTotals>
  <Items><InvoiceLine><ItemDescription>Nombre
Detalle
Mas</ItemDescription><Quantity>1</Quantity><UnitOfMeasure>03</UnitOfMeasure>
   <DiscountsAndRebates><Discount><DiscountReason>D</DiscountReason><DiscountAmount>10.005</DiscountAmount></Discount></DiscountsAndRebates>
   <GrossAmount>89.995</GrossAmount><TaxesOutputs><Tax><TaxRate>21.00</TaxRate></Tax></TaxesOutputs></InvoiceLine>
   <InvoiceLine><ItemDescription>Solo</ItemDescription></InvoiceLine></Items>
  <PaymentDetails><Installment><InstallmentDueDate>2024-03-01</InstallmentDueDate><PaymentMeans>16</PaymentMeans>
   <AccountToBeCredited><AccountNumber>0049-1</AccountNumber></AccountToBeCredited></Installment>
   <Installment><PaymentMeans>01</PaymentMeans></Installment></PaymentDetails>
  <LegalLiterals><LegalReference>Exenta art. 20</LegalReference><LegalReference>Otra</LegalReference></LegalLiterals>
  <AdditionalData><RelatedInvoice>R-1</RelatedInvoice><RelatedDocuments><Attachment><AttachmentFormat>PDF</AttachmentFormat>
   <AttachmentDescription>Doc</AttachmentDescription><AttachmentData>SGVs
bG8=</AttachmentData></Attachment></RelatedDocuments></AdditionalData>
 </Invoice><Invoice><InvoiceHeader><InvoiceNumber>SECOND</InvoiceNumber></InvoiceHeader></Invoice></Invoices>
</f:Facturae>)";

// Reads the literal above and pins how gaps, surplus entries and malformed numbers are treated.
// Its expectations lean on single values in that text, so the two have to be changed together.
TEST(FacturaeReader, OtherProducersHabits) {
  const auto I = EiReadFacturae(*TeiXmlDocument::ParseString(kForeign));
  EXPECT_EQ(I->GuidelineId, "facturae:3.2.2");
  // Series and number are joined without a separator, "A" and "17" to "A17". The corrected invoice
  // below is treated the same way.
  EXPECT_EQ(I->Id, "A17");
  EXPECT_EQ(I->TypeCode, "381");
  ASSERT_EQ(I->PrecedingInvoices.size(), 1u);
  EXPECT_EQ(I->PrecedingInvoices[0].Id, "A9");
  EXPECT_EQ(EiIsoDate(I->PrecedingInvoices[0].IssueDate), "2024-01-02");
  // The currency of the invoice wins over the EUR given in the batch header.
  EXPECT_EQ(I->CurrencyCode, "USD");
  EXPECT_EQ(I->TaxCurrencyCode, "EUR");
  EXPECT_EQ(I->Notes.size(), 3u);  // two pieces of the description and the surplus legal reference
  EXPECT_EQ(I->Notes[1].Text, "Dos");
  EXPECT_EQ(I->Notes[2].Text, "Otra");
  // A number without prefix at a Spanish address gets ES put in front, which undoes what the
  // writer does. The French number below already has its prefix and stays as it is.
  EXPECT_EQ(I->Seller->VatId, "ESB12345678");
  EXPECT_EQ(I->Seller->TradingName, "Venta");
  EXPECT_EQ(I->Seller->Contact->Name, "Ana");
  EXPECT_EQ(I->Seller->Address->CountryCode, "ES");
  // Role 02 becomes the OrganoGestor key even though the centre stands under the seller in this
  // file. Role 09 has no key and is dropped.
  EXPECT_EQ(I->Extensions, (std::map<std::string, std::string>{{"ES.OrganoGestor", "X1"}}));
  EXPECT_EQ(I->Buyer->Name, "Jean Dupont");
  EXPECT_EQ(I->Buyer->VatId, "FR12345678901");
  // The joined "75001 Paris" is split at the space into post code and town. The province of the
  // overseas address is not taken over.
  EXPECT_EQ(I->Buyer->Address->PostCode, "75001");
  EXPECT_EQ(I->Buyer->Address->City, "Paris");
  EXPECT_EQ(I->Buyer->Address->Subdivision, "");
  EXPECT_EQ(I->Buyer->Address->CountryCode, "FR");
  // The file names no category, so the rate decides: 21 gives S and 0 gives E.
  EXPECT_EQ(I->VatBreakdown[0]->Category, "S");
  EXPECT_EQ(I->VatBreakdown[1]->Category, "E");
  // A tax amount that is absent stays empty and does not turn into zero.
  EXPECT_TRUE(I->VatBreakdown[1]->TaxAmount.IsEmpty());
  // The first legal reference becomes the reason of the exempt entry, not of the taxed one. Only
  // the second is left over and ends up among the notes.
  EXPECT_EQ(I->VatBreakdown[1]->ExemptionReason, "Exenta art. 20");
  EXPECT_EQ(I->VatBreakdown[0]->ExemptionReason, "");
  // The document-level amount keeps its third decimal, whereas the line's discount of 10.005 is
  // rounded to 10.01 and its 89.995 to 90.
  EXPECT_EQ(DText(I->AllowanceCharges[0]->Amount), "1.005");
  // The discount states neither category nor rate, and both match the first breakdown entry, S
  // with 21.
  EXPECT_EQ(I->AllowanceCharges[0]->VatCategory, "S");
  EXPECT_EQ(DText(I->AllowanceCharges[0]->VatRate), "21");
  EXPECT_TRUE(I->TaxInclusiveAmount.IsEmpty());
  // "abc" is no number, so the amount stays empty, just like the total above that the file leaves
  // out altogether.
  EXPECT_TRUE(I->PayableAmount.IsEmpty());
  EXPECT_EQ(DText(I->LineTotal), "110");
  ASSERT_EQ(I->Lines().size(), 2u);
  const TeiInvoiceLine& L = *I->Lines()[0];
  EXPECT_EQ(L.Id, "1");
  EXPECT_EQ(L.ItemName, "Nombre");
  EXPECT_EQ(L.ItemDescription, "Detalle\nMas");
  EXPECT_EQ(L.UnitCode, "KGM");
  EXPECT_EQ(DText(L.AllowanceCharges[0]->Amount), "10.01");
  EXPECT_EQ(DText(L.NetAmount), "90");
  EXPECT_EQ(L.VatCategory, "S");
  // The lines in the file have no number of their own, so the ids are counted from 1.
  EXPECT_EQ(I->Lines()[1]->Id, "2");
  // This line has no tax block at all and is treated like one with a zero rate.
  EXPECT_EQ(I->Lines()[1]->VatCategory, "E");
  EXPECT_EQ(EiIsoDate(I->DueDate), "2024-03-01");
  // Means and due date come from the first instalment, whose 16 reads as 20. The 01 of the second
  // one would have given 10.
  EXPECT_EQ(I->Payment->MeansCode, "20");
  EXPECT_EQ(I->Payment->CreditTransfers[0].AccountId, "0049-1");
  ASSERT_EQ(I->AdditionalDocuments.size(), 1u);
  // The format goes into the file name as it was written, capitals included, and in capitals it
  // leads to the general MIME type.
  EXPECT_EQ(I->AdditionalDocuments[0]->FileName, "anhang.PDF");
  EXPECT_EQ(I->AdditionalDocuments[0]->MimeCode, "application/octet-stream");
  EXPECT_EQ(I->AdditionalDocuments[0]->Id, "Doc");
  // The base64 text is broken across two lines in the file, and decoding has to skip the break.
  EXPECT_EQ(ToString(I->AdditionalDocuments[0]->Content), "Hello");
}

// Crosses four address forms with three invoice classes to show that the VAT id depends on the
// address block and the number, while the type code depends on the class alone.
TEST(FacturaeReader, PartiesAndClasses) {
  const std::tuple<const char*, const char*, const char*, const char*> parties[] = {
      // address block, tax number, VAT id, city
      {"<AddressInSpain><Town>Madrid</Town></AddressInSpain>", "B12345678", "ESB12345678", "Madrid"},
      {"<AddressInSpain><Town>Madrid</Town></AddressInSpain>", "esB12345678", "esB12345678", "Madrid"},
      {"<OverseasAddress><PostCodeAndTown>Berlin</PostCodeAndTown><CountryCode>DEU</CountryCode></OverseasAddress>",
       "DE1", "DE1", "Berlin"},
      {"<OverseasAddress><PostCodeAndTown>Berlin</PostCodeAndTown><CountryCode>XXX</CountryCode></OverseasAddress>",
       "B1", "B1", "Berlin"},
  };
  // The first two rows have no country code, so AddressInSpain by itself has to mean Spain. In the
  // second the prefix is already there in small letters and is neither doubled nor changed. With
  // the unknown country XXX the number "B1" gets no prefix.
  for (const auto& [address, number, vat, city] : parties)
    for (const char* cls : {"OR", "OO", "CR"}) {
      // The root puts its namespace on everything below it by default. The empty xmlns on Parties
      // and Invoices takes it off again, since the children of a Facturae root are unqualified.
      const std::string xml = "<Facturae xmlns=\"" + kNs +
                              "\"><Parties xmlns=\"\"><SellerParty><TaxIdentification><TaxIdentificationNumber>" + number +
                              "</TaxIdentificationNumber></TaxIdentification><LegalEntity>" + address +
                              "</LegalEntity></SellerParty></Parties><Invoices xmlns=\"\"><Invoice><InvoiceHeader>"
                              "<InvoiceClass>" + cls + "</InvoiceClass></InvoiceHeader></Invoice></Invoices></Facturae>";
      const auto I = EiReadFacturae(*TeiXmlDocument::ParseString(xml));
      EXPECT_EQ(I->Seller->VatId, vat) << address;
      EXPECT_EQ(I->Seller->Address->City, city);
      // OR gives 381 even though this file has no Corrective block. OO and CR both read as 380.
      EXPECT_EQ(I->TypeCode, std::string(cls) == "OR" ? "381" : "380");
      EXPECT_TRUE(I->PrecedingInvoices.empty());
    }
}

// Ten thousand lines with malformed numbers and a huge attachment must be read without an error
// and without the time growing out of hand.
TEST(FacturaeReader, HostileInput) {
  std::string xml = "<Facturae xmlns=\"" + kNs + "\"><Invoices xmlns=\"\"><Invoice><Items>";
  for (int i = 0; i < 10000; ++i)
    xml += "<InvoiceLine><ItemDescription>x</ItemDescription><Quantity>--1</Quantity><GrossAmount>1e3</GrossAmount>"
           "</InvoiceLine>";
  xml += "</Items><AdditionalData><RelatedDocuments><Attachment><AttachmentData>" +
         std::string(20 * 1024 * 1024, 'B') + "</AttachmentData></Attachment></RelatedDocuments></AdditionalData>";
  xml += "</Invoice></Invoices></Facturae>";
  // Taken before parsing, so that the limit covers the parser and the reader together but not the
  // building of the text.
  const double t0 = CpuSeconds();
  const auto I = EiReadFacturae(*TeiXmlDocument::ParseString(xml));
  EXPECT_TRUE(NoHang(t0));
  ASSERT_EQ(I->Lines().size(), 10000u);
  EXPECT_EQ(I->Lines()[9999]->Id, "10000");
  // Neither "--1" nor the exponent form "1e3" counts as a decimal. Both leave the field empty and
  // raise nothing.
  EXPECT_TRUE(I->Lines()[0]->Quantity.IsEmpty());
  EXPECT_TRUE(I->Lines()[0]->NetAmount.IsEmpty());
  // Base64 turns four characters into three bytes, so 20 MiB of text give 15 MiB. The length is a
  // multiple of four and needs no padding.
  EXPECT_EQ(I->AdditionalDocuments[0]->Content.size(), 15u * 1024 * 1024);
}

// The half-built document is freed on the way out (the sanitizer build checks for leaks).
TEST(FacturaeWriter, DecimalOverflowPasses) {
  auto inv = MakeNationalInvoice(NationalCases("ES", "FR")[0]);
  // NDec accepts this value outside the EXPECT_THROW, so the error has to arise during the write
  // and must reach the caller unchanged.
  inv->Lines()[0]->NetAmount = NDec("9000000000000000000");
  EXPECT_THROW(EiWriteFacturae(*inv, nullptr), EeiDecimalError);
}

// Fills optional fields on top of the table's cases, so that the elements they produce take part
// in the check of the element order.
TEST(FacturaeWriter, OutputsPassXmllintAndTheOrderCheck) {
  ZEF_REQUIRE_TOOLS("xmllint");
  ZEF_REQUIRE_PYTHON_MODULE("lxml");
  TTempDir dir;
  std::vector<std::string> files;
  for (const TNationalCase& c : NationalCases("ES", "FR")) {
    auto inv = MakeNationalInvoice(c);
    inv->Extensions["ES.OficinaContable"] = "L01";
    inv->Extensions["ES.OrganoGestor"] = "L02";
    inv->Buyer->Contact->Name = "Jean";
    inv->PrepaidAmount = NDec("1.00");
    inv->PeriodStart = EiParseDate("2024-03-01");
    inv->PeriodEnd = EiParseDate("2024-03-31");
    inv->ActualDeliveryDate = EiParseDate("2024-03-02");
    inv->Lines()[0]->PeriodStart = inv->PeriodStart;
    inv->Lines()[0]->PeriodEnd = inv->PeriodEnd;
    inv->Lines()[0]->OrderLineReference = "3";
    inv->Payment->DebitedAccount = "ES9121000418450200051332";
    inv->ContractReference = "C-1";
    inv->ProjectReference = "P-1";
    // The case name becomes the file name, so names in the table have to differ or a later file
    // would replace an earlier one.
    files.push_back(dir.File(std::string(c.Name) + ".xml"));
    EiWriteFacturae(*inv, nullptr)->SaveToFile(files.back());
  }
  // All files are written first and then judged in one call.
  CheckNationalFiles("facturae", files);
}

}  // namespace

}  // namespace zefEInvoice_Facturae_test
