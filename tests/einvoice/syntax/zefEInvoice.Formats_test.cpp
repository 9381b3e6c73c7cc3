// Format catalogue, syntax detection and dispatch: the catalogue rows, profile names, a
// detection table over roots and namespaces, every profile written, detected and read back
// (UBL and CII outputs judged by their schemas), and the profile fields restored on every path.
#include "einvoice/syntax/zefEInvoice.Formats.h"

#include <gtest/gtest.h>

#include <limits>

#include "einvoice/syntax/zefEInvoice.Cii.h"
#include "einvoice/syntax/zefEInvoice.Ubl.h"
#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/syntax/zefEInvoice.Xml.h"
#include "tests/einvoice/CiiTestInvoice.h"
#include "tests/einvoice/NationalTestSupport.h"

namespace zefEInvoice_Formats_test {

namespace {

using zef::test::Day;
using zef::test::Dec;
using V = std::vector<std::string>;

const std::string kFixtures = std::string(ZEF_SOURCE_DIR) + "/tests/fixtures/einvoice/";

// Pins the whole catalogue by value and by position. The row index has to equal the enumerator's
// number, because EveryProfileWrittenDetectedAndRead casts a running index to TeiProfile and
// relies on each number below kEiProfileCount having a row. A new profile therefore needs its row
// here at the matching place, not just somewhere in the list.
TEST(Formats, CatalogueRows) {
  struct TRow {
    TeiProfile P;
    const char *Name, *Country;
    TeiSyntax S;
    const char *Spec, *Process;
  };
  const char* peppol = "urn:fdc:peppol.eu:2017:poacc:billing:01:1.0";
  const TRow rows[] = {
      {epEN16931Ubl, "EN 16931 UBL", "EU", esUbl, "urn:cen.eu:en16931:2017", ""},
      {epEN16931Cii, "EN 16931 CII", "EU", esCii, "urn:cen.eu:en16931:2017", ""},
      {epXRechnungUbl, "XRechnung 3.0 UBL", "DE", esUbl,
       "urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0", peppol},
      {epXRechnungCii, "XRechnung 3.0 CII", "DE", esCii,
       "urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0", peppol},
      {epPeppol, "Peppol BIS Billing 3.0", "EU", esUbl,
       "urn:cen.eu:en16931:2017#compliant#urn:fdc:peppol.eu:2017:poacc:billing:3.0", peppol},
      {epFacturXMinimum, "Factur-X/ZUGFeRD MINIMUM", "DE/FR", esCii, "urn:factur-x.eu:1p0:minimum", ""},
      {epFacturXBasicWL, "Factur-X/ZUGFeRD BASIC WL", "DE/FR", esCii, "urn:factur-x.eu:1p0:basicwl", ""},
      {epFacturXBasic, "Factur-X/ZUGFeRD BASIC", "DE/FR", esCii,
       "urn:cen.eu:en16931:2017#compliant#urn:factur-x.eu:1p0:basic", ""},
      {epFacturXEN16931, "Factur-X/ZUGFeRD EN 16931 (COMFORT)", "DE/FR", esCii, "urn:cen.eu:en16931:2017", ""},
      {epFacturXExtended, "Factur-X/ZUGFeRD EXTENDED", "DE/FR", esCii,
       "urn:cen.eu:en16931:2017#conformant#urn:factur-x.eu:1p0:extended", ""},
      {epNLCius, "SI-UBL 2.0 / NLCIUS", "NL", esUbl, "urn:cen.eu:en16931:2017#compliant#urn:fdc:nen.nl:nlcius:v1.0",
       peppol},
      {epCiusRO, "CIUS-RO (RO e-Factura)", "RO", esUbl,
       "urn:cen.eu:en16931:2017#compliant#urn:efactura.mfinante.ro:CIUS-RO:1.0.1", ""},
      {epCiusPT, "CIUS-PT", "PT", esUbl, "urn:cen.eu:en16931:2017#compliant#urn:feap.gov.pt:CIUS-PT:2.1.1", ""},
      {epCiusHR, "CIUS-HR (eRačun)", "HR", esUbl, "urn:cen.eu:en16931:2017#compliant#urn:mfin.gov.hr:cius-2025:1.0",
       "P1"},
      {epOioubl3, "OIOUBL 3.0 (Peppol-basiert)", "DK", esUbl,
       "urn:cen.eu:en16931:2017#compliant#urn:fdc:oioubl.dk:trns:billing:invoice:3.0", peppol},
      {epOioubl21, "OIOUBL 2.1", "DK", esOioubl, "OIOUBL-2.1", "Procurement-BilSim-1.0"},
      {epFatturaPA, "FatturaPA 1.2.2", "IT", esFatturaPA,
       "urn:cen.eu:en16931:2017#compliant#urn:fatturapa.gov.it:CIUS-IT:2.0.0", ""},
      {epFacturae, "Facturae 3.2.2", "ES", esFacturae, "facturae:3.2.2", ""},
      {epEbInterface, "ebInterface 6.1", "AT", esEbInterface, "ebinterface:6.1", ""},
      {epKSeF, "KSeF FA(3)", "PL", esKSeF, "ksef:FA(3)", ""},
      {epIsdoc, "ISDOC 6.0.2", "CZ", esIsdoc, "isdoc:6.0.2", ""},
      {epFinvoice, "Finvoice 3.0", "FI", esFinvoice, "finvoice:3.0", ""},
  };
  // A wrong count ends the test at once, since a shifted or incomplete table would only yield a
  // long run of follow-on failures.
  ASSERT_EQ(std::size(rows), static_cast<size_t>(kEiProfileCount));
  for (size_t i = 0; i < std::size(rows); ++i) {
    const TRow& r = rows[i];
    EXPECT_EQ(static_cast<size_t>(r.P), i);
    const TeiProfileInfo info = EiProfileInfo(r.P);
    EXPECT_EQ(info.Name, r.Name);
    EXPECT_EQ(info.Country, r.Country);
    EXPECT_EQ(info.Syntax, r.S) << r.Name;
    EXPECT_EQ(info.GuidelineId, r.Spec) << r.Name;
    EXPECT_EQ(info.Process, r.Process) << r.Name;
  }
  // The first number past the last row gets a placeholder row instead of an error. Its name "?"
  // turns up again in the message that ProfileFieldsAreAppliedAndRestored expects for a profile
  // without a writer.
  const TeiProfileInfo none = EiProfileInfo(static_cast<TeiProfile>(kEiProfileCount));
  EXPECT_EQ(none.Name, "?");
  EXPECT_EQ(none.Country, "");
  EXPECT_EQ(none.Syntax, esUnknown);
  // The concatenation is empty only if both texts are, so one comparison covers the two fields.
  EXPECT_EQ(none.GuidelineId + none.Process, "");
  const TeiProfileInfo made = EiMakeProfileInfo("N", "C", esIsdoc, "S", "P");
  // Four different letters make a swapped argument visible: exchanging country and guideline, for
  // example, would give "NSCP" instead of "NCSP".
  EXPECT_EQ(made.Name + made.Country + made.GuidelineId + made.Process, "NCSP");
  EXPECT_EQ(made.Syntax, esIsdoc);
  EXPECT_STREQ(EiSyntaxDisplayName(esCii), "UN/CEFACT CII D16B");
  EXPECT_STREQ(EiSyntaxDisplayName(esZugferd1), "ZUGFeRD 1.0 (CII D13B)");
  EXPECT_STREQ(EiSyntaxDisplayName(static_cast<TeiSyntax>(200)), "unbekannt");
}

// Lookup goes by the enumerator's name without its "ep", ignoring case, blanks, hyphens and
// underscores: " k-s_e f " becomes "ksef" and finds epKSeF. Other characters count, so "isdoc."
// fails on its dot. The rest must match in full: "facturx" is only the start of several names and
// finds nothing, and neither the display name "XRechnung 3.0 CII" nor "epPeppol" with its prefix
// is accepted.
TEST(Formats, ProfileByName) {
  // The second value is the expected profile number, or -1 where the lookup has to report failure.
  const std::pair<const char*, int> cases[] = {
      {"xrechnung-cii", epXRechnungCii}, {"XRechnung_CII", epXRechnungCii}, {"xrechnungcii", epXRechnungCii},
      {"facturx en16931", epFacturXEN16931}, {"peppol", epPeppol}, {"FACTURXBASICWL", epFacturXBasicWL},
      {"ciusro", epCiusRO}, {" k-s_e f ", epKSeF}, {"OIOUBL21", epOioubl21}, {"Finvoice", epFinvoice},
      {"EN16931-UBL", epEN16931Ubl}, {"Peppol-BIS", -1}, {"XRechnung 3.0 CII", -1}, {"", -1},
      {"epPeppol", -1}, {"facturx", -1}, {"isdoc.", -1},
  };
  for (const auto& [name, want] : cases) {
    TeiProfile p = epFinvoice;
    const bool found = EiProfileByName(name, p);
    EXPECT_EQ(found, want >= 0) << name;
    // The output is compared only after a hit. What p holds after a failed lookup is left open, so
    // callers have to look at the returned flag first.
    if (want >= 0) {
      EXPECT_EQ(p, static_cast<TeiProfile>(want)) << name;
    }
  }
}

// Detection looks at the root's local name and namespace, and for UBL also at the CustomizationID.
// Prefixes play no part: p:FatturaElettronica and a FatturaElettronica in a default namespace give
// the same result.
TEST(Formats, DetectionTable) {
  const std::string ubl(kEiUblInvoice);
  const std::string cbc(kEiUblCbc);
  struct TCase {
    std::string Xml;
    TeiSyntax Want;
  };
  // Root names are case-sensitive ("invoice" and "FINVOICE" stay unknown), while several national
  // namespaces also match in capitals. Finvoice and CrossIndustryDocument are recognised by the
  // name alone, but Faktura, Invoice and CrossIndustryInvoice need a known namespace.
  // "OIOUBL-2.01" selects esOioubl only when its CustomizationID is in the cbc namespace; the same
  // element in the Invoice namespace leaves the result at esUbl.
  const TCase cases[] = {
      {"<Invoice xmlns=\"" + ubl + "\"/>", esUbl},
      {"<CreditNote xmlns=\"" + std::string(kEiUblCreditNote) + "\"/>", esUbl},
      {"<Invoice xmlns=\"" + ubl + "\" xmlns:cbc=\"" + cbc + "\"><cbc:CustomizationID>OIOUBL-2.01</cbc:CustomizationID></Invoice>",
       esOioubl},
      {"<Invoice xmlns=\"" + ubl + "\" xmlns:cbc=\"" + cbc +
           "\"><cbc:CustomizationID>urn:cen.eu:en16931:2017#compliant#urn:fdc:peppol.eu:2017:poacc:billing:3.0"
           "</cbc:CustomizationID></Invoice>",
       esUbl},
      {"<Invoice xmlns=\"" + ubl + "\"><CustomizationID>OIOUBL-2.01</CustomizationID></Invoice>", esUbl},
      {"<rsm:CrossIndustryInvoice xmlns:rsm=\"urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100\"/>", esCii},
      {"<CrossIndustryInvoice xmlns=\"urn:other\"/>", esUnknown},
      {"<p:FatturaElettronica xmlns:p=\"http://ivaservizi.agenziaentrate.gov.it/docs/xsd/fatture/v1.2\"/>", esFatturaPA},
      {"<FatturaElettronica xmlns=\"HTTP://IVASERVIZI.AGENZIAENTRATE.GOV.IT/DOCS/XSD/FATTURE/V1.2\"/>", esFatturaPA},
      {"<fe:Facturae xmlns:fe=\"http://www.facturae.gob.es/formato/Versiones/Facturaev3_2_2.xml\"/>", esFacturae},
      {"<Facturae xmlns=\"http://www.facturae.es/Facturae/2009/v3.2/Facturae\"/>", esFacturae},
      {"<Facturae xmlns=\"HTTP://WWW.FACTURAE.GOB.ES/formato/Versiones/Facturaev3_2_2.xml\"/>", esFacturae},
      {"<Invoice xmlns=\"http://www.ebinterface.at/schema/6p1/\"/>", esEbInterface},
      {"<Invoice xmlns=\"HTTP://WWW.EBINTERFACE.AT/SCHEMA/6p0/\"/>", esEbInterface},
      {"<Faktura xmlns=\"http://crd.gov.pl/wzor/2025/06/25/13775/\"/>", esKSeF},
      {"<Faktura xmlns=\"HTTP://CRD.GOV.PL/WZOR/2023/06/29/12648/\"/>", esKSeF},
      {"<Faktura/>", esUnknown},
      {"<Invoice xmlns=\"http://isdoc.cz/namespace/2013\"/>", esIsdoc},
      {"<Invoice xmlns=\"HTTP://ISDOC.CZ/NAMESPACE/2013\"/>", esIsdoc},
      {"<Invoice/>", esUnknown},
      {"<Invoice xmlns=\"urn:something\"/>", esUnknown},
      {"<invoice xmlns=\"http://isdoc.cz/namespace/2013\"/>", esUnknown},
      {"<Finvoice Version=\"3.0\"/>", esFinvoice},
      {"<f:Finvoice xmlns:f=\"urn:whatever\"/>", esFinvoice},
      {"<FINVOICE/>", esUnknown},
      {"<rsm:CrossIndustryDocument xmlns:rsm=\"urn:ferd:CrossIndustryDocument:invoice:1p0\"/>", esZugferd1},
      {"<CrossIndustryDocument/>", esZugferd1},
      {"<html/>", esUnknown},
  };
  // The parsed document is a temporary that lives until the end of the full expression, so the raw
  // pointer from get() stays valid for the call. It must not be kept for later.
  for (const TCase& c : cases) EXPECT_EQ(EiDetectSyntax(TeiXmlDocument::ParseString(c.Xml).get()), c.Want) << c.Xml;
  // A null pointer and a document without a root are both answered with esUnknown, not with an
  // exception.
  EXPECT_EQ(EiDetectSyntax(nullptr), esUnknown);
  TeiXmlDocument empty;
  EXPECT_EQ(EiDetectSyntax(&empty), esUnknown);
}

TEST(Formats, UnknownFormatsAndParserErrors) {
  // Only the start of the message is compared, which leaves room for details such as the line
  // number after "XML-Fehler in Zeile". A message shorter than expected simply compares unequal.
  // ADD_FAILURE is reached only when loading did not throw.
  const auto expectError = [](const std::string& xml, const std::string& message) {
    try {
      EiLoadInvoice(zef::test::ToBytes(xml));
      ADD_FAILURE() << xml;
    } catch (const EeiXmlError& e) {
      EXPECT_EQ(std::string(e.what()).substr(0, message.size()), message) << xml;
    }
  };
  // The refusal names the local name and the namespace: "x:root" appears as "root (urn:a)", and a
  // root without a namespace leaves the brackets empty.
  expectError("<Invoice xmlns=\"urn:something\"><ID>1</ID></Invoice>", "Format wird nicht unterstützt: Invoice (urn:something)");
  expectError("<x:root xmlns:x=\"urn:a\"/>", "Format wird nicht unterstützt: root (urn:a)");
  expectError("<Invoice/>", "Format wird nicht unterstützt: Invoice ()");
  // Truncated and empty input fail in the parser, before any format is looked for, so the message
  // differs although the exception class is the same.
  expectError("<Invoice", "XML-Fehler in Zeile");
  expectError("", "XML-Fehler in Zeile");
  // A reader's own refusal passes through unchanged, and an invoice of a known syntax loads.
  const auto inv = EiLoadInvoice(zef::test::ToBytes("<Finvoice Version=\"3.0\"><InvoiceDetails><InvoiceNumber>7"
                                                    "</InvoiceNumber></InvoiceDetails></Finvoice>"));
  EXPECT_EQ(inv->Id, "7");
  // The XML above has no guideline element, yet the invoice carries the same id as the catalogue
  // row of epFinvoice.
  EXPECT_EQ(inv->GuidelineId, "finvoice:3.0");
}

// Parses written CII and returns the ram:ID below the named child of ExchangedDocumentContext. The
// guideline and the business process are stored in the same shape there, so the element name is
// all that tells them apart.
std::string CiiContext(const TBytes& xml, const char* name) {
  const auto doc = TeiXmlDocument::Parse(xml);
  const TeiXmlNode* ctx = TeiXmlNode::Find(doc->Root(), kEiCiiRsm, "ExchangedDocumentContext");
  return TeiXmlNode::ChildText(TeiXmlNode::Find(ctx, kEiCiiRam, name), kEiCiiRam, "ID");
}

// The invoice carries values of its own that differ from those in the catalogue, so the output
// shows which side won and the invoice afterwards shows whether its values came back.
TEST(Formats, ProfileFieldsAreAppliedAndRestored) {
  auto inv = zef::test::MakeFullInvoice(false);
  inv->GuidelineId = "urn:own";
  inv->BusinessProcess = "own-process";
  TBytes xml = EiInvoiceToXml(*inv, epXRechnungCii, nullptr);
  EXPECT_EQ(CiiContext(xml, "GuidelineSpecifiedDocumentContextParameter"), EiProfileInfo(epXRechnungCii).GuidelineId);
  EXPECT_EQ(CiiContext(xml, "BusinessProcessSpecifiedDocumentContextParameter"), EiProfileInfo(epXRechnungCii).Process);
  EXPECT_EQ(inv->GuidelineId, "urn:own");
  EXPECT_EQ(inv->BusinessProcess, "own-process");
  // The row's empty process leaves the invoice's own one in the output.
  xml = EiInvoiceToXml(*inv, epEN16931Cii, nullptr);
  EXPECT_EQ(CiiContext(xml, "BusinessProcessSpecifiedDocumentContextParameter"), "own-process");
  // Without applying the profile the invoice's own guideline is written and sets the scope: the
  // minimum guideline gives a minimum document whatever profile is named.
  inv->GuidelineId = "urn:factur-x.eu:1p0:minimum";
  V notes;
  // The last argument, false, turns off applying the profile's fields. The profile still selects
  // the CII writer, but the scope follows the invoice's own guideline.
  const auto doc = EiWriteInvoice(*inv, epFacturXExtended, &notes, false);
  const std::string text = doc->SaveToString(false);
  EXPECT_NE(text.find("urn:factur-x.eu:1p0:minimum"), std::string::npos);
  // Trade line items are missing because the minimum scope carries none, although the named
  // profile is EXTENDED.
  EXPECT_EQ(text.find("IncludedSupplyChainTradeLineItem"), std::string::npos);
  EXPECT_FALSE(notes.empty());
  EXPECT_EQ(inv->GuidelineId, "urn:factur-x.eu:1p0:minimum");
  // A writer that raises, and a profile without a writer: the fields come back all the same.
  inv->GuidelineId = "urn:own";
  // The amounts lie just below the int64 limit. Each can still be stored as a decimal, but the
  // arithmetic of the KSeF writer on them ends in EeiDecimalError, which gives a failure in the
  // middle of writing.
  for (int i = 0; i < 2; ++i) {
    TeiVatBreakdown* v = inv->AddVat();
    v->Category = "S";
    v->Rate = Dec("23");
    v->TaxableAmount = TeiDecimal::FromInt(std::numeric_limits<int64_t>::max() - 1);
  }
  // The exception leaves the writer while the profile's fields are in force. Restoring therefore
  // has to happen during unwinding as well; a plain assignment after the writer call would be
  // skipped and "urn:own" would be lost.
  EXPECT_THROW(EiInvoiceToXml(*inv, epKSeF, nullptr), EeiDecimalError);
  EXPECT_EQ(inv->GuidelineId, "urn:own");
  EXPECT_EQ(inv->BusinessProcess, "own-process");
  try {
    // The number one past the last profile has only the placeholder row and no writer, so the call
    // ends in an error of a different kind from the one above.
    EiWriteInvoice(*inv, static_cast<TeiProfile>(kEiProfileCount), nullptr, true);
    ADD_FAILURE();
  } catch (const EeiXmlError& e) {
    EXPECT_STREQ(e.what(), "Schreiben im Profil ? wird noch nicht unterstützt.");
  }
  EXPECT_EQ(inv->GuidelineId, "urn:own");
  EXPECT_EQ(inv->BusinessProcess, "own-process");
}

// One complete invoice in all 22 profiles: indented UTF-8 without BOM, detected as the
// profile's syntax, read back, well-formed, and valid against the UBL and CII schemas.
TEST(Formats, EveryProfileWrittenDetectedAndRead) {
  ZEF_REQUIRE(zef::test::HaveProgram("xmllint"), "xmllint");
  zef::test::TTempDir dir;
  // Three argument lists grow in the loop: every file is checked for being well-formed, the CII
  // and UBL files also against their schema. xmllint runs once per list at the end, so the
  // temporary directory has to outlive the loop.
  std::vector<std::string> all{"xmllint", "--noout"};
  std::vector<std::string> cii{"xmllint", "--noout", "--schema", std::string(ZEF_SOURCE_DIR) + "/einvoice/schemas/cii-d16b/CrossIndustryInvoice_100pD16B.xsd"};
  std::vector<std::string> ubl{"xmllint", "--noout", "--schema", std::string(ZEF_SOURCE_DIR) + "/einvoice/schemas/ubl-2.5/maindoc/UBL-Invoice-2.5.xsd"};
  auto inv = zef::test::MakeFullInvoice(false);
  const std::string before = inv->GuidelineId;
  for (int i = 0; i < kEiProfileCount; ++i) {
    const TeiProfile p = static_cast<TeiProfile>(i);
    const TeiProfileInfo info = EiProfileInfo(p);
    SCOPED_TRACE(info.Name);
    V notes;
    const TBytes xml = EiInvoiceToXml(*inv, p, &notes);
    const std::string text = zef::test::ToString(xml);
    // Guards the access to text[0] below, which needs a non-empty text.
    ASSERT_GT(text.size(), 3u);
    // 0xEF is the first byte of a UTF-8 byte order mark. The cast matters because char may be
    // signed, and the byte would then be -17 and never equal 0xEF.
    EXPECT_NE(static_cast<uint8_t>(text[0]), 0xEF);
    EXPECT_EQ(text.rfind("<?xml", 0), 0u);
    // A line break, two blanks and an opening bracket occur only when child elements are indented.
    EXPECT_NE(text.find("\n  <"), std::string::npos);
    const auto doc = TeiXmlDocument::Parse(xml);
    EXPECT_EQ(EiDetectSyntax(doc.get()), info.Syntax);
    const auto back = EiReadInvoice(*doc);
    // Only the first four characters have to agree, so a syntax that writes the rest of the number
    // differently still passes.
    EXPECT_EQ(back->Id.substr(0, 4), inv->Id.substr(0, 4));
    EXPECT_EQ(back->IssueDate, inv->IssueDate);
    EXPECT_NE(back->Seller->Name.find("Verkaeufer"), std::string::npos) << back->Seller->Name;
    // MINIMUM and BASIC WL documents carry no invoice lines, so the count cannot survive the round
    // trip there.
    if (p != epFacturXMinimum && p != epFacturXBasicWL) {
      EXPECT_EQ(back->Lines().size(), inv->Lines().size());
    }
    // The exact guideline is expected back only for plain UBL and CII. OIOUBL 2.1 has the syntax
    // esOioubl and is left out here.
    if (info.Syntax == esUbl || info.Syntax == esCii) {
      EXPECT_EQ(back->GuidelineId, info.GuidelineId);
    }
    // The same invoice goes through all the profiles, so a guideline left behind by one would
    // reach the next.
    EXPECT_EQ(inv->GuidelineId, before);
    const std::string file = dir.File("p" + std::to_string(i) + ".xml");
    WriteAllBytes(file, xml);
    all.push_back(file);
    if (info.Syntax == esCii) cii.push_back(file);
    // OIOUBL 2.1 is UBL in structure and has to pass the same schema, although detection gives it
    // its own syntax value.
    if (info.Syntax == esUbl || info.Syntax == esOioubl) ubl.push_back(file);
  }
  // xmllint ends with a non-zero code as soon as one file of the list fails, and its output names
  // that file.
  for (const auto& argv : {all, cii, ubl}) {
    const auto r = zef::test::RunProgram(argv);
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
  }
}

}  // namespace

}  // namespace zefEInvoice_Formats_test
