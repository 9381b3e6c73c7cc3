/*
 * Checks PDFs that carry their invoice as embedded XML, from the naming rules up to complete
 * files. An invoice is rendered, its CII is attached and described in the XMP metadata, and the
 * saved bytes then go to external tools as well as to the project's own validator and reader. The
 * other direction takes PDFs made elsewhere or assembled by hand and looks at which attachment is
 * chosen and what is reported about it. Search results travel in a TeiHybridInfo that is filled
 * even when no invoice can be read. Files pass between the steps through a temporary directory
 * that lives as long as its test.
 */
#include "einvoice/syntax/zefEInvoice.Hybrid.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "einvoice/syntax/zefEInvoice.Cii.h"
#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/syntax/zefEInvoice.Ubl.h"
#include "einvoice/syntax/zefEInvoice.Visual.h"
#include "einvoice/syntax/zefEInvoice.Xml.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/pdfa/zefPdf.PdfA.h"
#include "pdf/write/zefPdf.Attachments.h"
#include "tests/common/TestSupport.h"
#include "tests/einvoice/CiiTestInvoice.h"

namespace {

using zef::test::ToBytes;
using zef::test::ToString;

const std::string kSchema =
    std::string(ZEF_SOURCE_DIR) + "/einvoice/schemas/cii-d16b/CrossIndustryInvoice_100pD16B.xsd";

zef::test::TRunResult Tool(const std::vector<std::string>& AArgv) { return zef::test::RunProgram(AArgv); }

std::unique_ptr<TpdfDocument> Load(const TBytes& AData) { return TpdfDocument::LoadFromBytes(AData); }

// Ties a guideline to the conformance level written into the XMP and to the relationship of the
// attachment. MINIMUM and BASIC WL use "Data" because their XML holds less than the visible
// invoice; the fuller profiles use "Alternative", since XML and page stand for the same invoice.
struct TProfileCase {
  const char* GuidelineId;
  const char* Level;
  const char* Relationship;
};
const TProfileCase kProfiles[] = {
    {"urn:factur-x.eu:1p0:minimum", "MINIMUM", "Data"},
    {"urn:factur-x.eu:1p0:basicwl", "BASIC WL", "Data"},
    {"urn:cen.eu:en16931:2017", "EN 16931", "Alternative"},
    {"urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0", "XRECHNUNG", "Alternative"},
};

// The level is derived from the guideline text alone, without regard to case. "basic" is also the
// beginning of "basicwl", so the longer name has to be told apart or BASIC WL would end up as
// BASIC. A guideline without a level of its own, such as the Peppol one, and an empty text both
// fall back to "EN 16931". "COMFORT" comes only from the older urn:ferd form.
TEST(HybridNaming, ConformanceLevels) {
  const std::pair<const char*, const char*> cases[] = {
      {"urn:cen.eu:en16931:2017#conformant#urn:factur-x.eu:1p0:extended", "EXTENDED"},
      {"urn:cen.eu:en16931:2017#compliant#urn:factur-x.eu:1p0:basic", "BASIC"},
      {"URN:FACTUR-X.EU:1P0:BASICWL", "BASIC WL"},
      {"urn:factur-x.eu:1p0:minimum", "MINIMUM"},
      {"urn:zugferd.de:2p0:minimum", "MINIMUM"},
      {"urn:zugferd.de:2p0:basicwl", "BASIC WL"},
      {"urn:cen.eu:en16931:2017#compliant#urn:zugferd.de:2p0:basic", "BASIC"},
      {"urn:cen.eu:en16931:2017#conformant#urn:zugferd.de:2p0:extended", "EXTENDED"},
      {"urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0", "XRECHNUNG"},
      {"urn:ferd:CrossIndustryDocument:invoice:1p0:comfort", "COMFORT"},
      {"urn:ferd:CrossIndustryDocument:invoice:1p0:extended", "EXTENDED"},
      {"urn:ferd:CrossIndustryDocument:invoice:1p0:basic", "BASIC"},
      {"urn:cen.eu:en16931:2017#compliant#urn:fdc:peppol.eu:2017:poacc:billing:3.0", "EN 16931"},
      {"", "EN 16931"}};
  for (const auto& [spec, level] : cases) EXPECT_EQ(EiHybridConformance(spec), level) << spec;
}

// The fragment is well-formed XMP inside an rdf:RDF, byte-equal to the fixed layout for the
// texts the callers pass, and escapes what it is given.
TEST(HybridNaming, XmpFragment) {
  // The arguments are the namespace, its prefix, the attachment name, the version and the
  // conformance level.
  const std::string x = EiHybridXmp("urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#", "fx", "factur-x.xml", "1.0",
                                    "EN 16931");
  // Searching backwards from position 0 can match only at the very start, so this tests a prefix
  // without scanning the whole text.
  EXPECT_EQ(x.rfind("<rdf:Description rdf:about=\"\" xmlns:pdfaExtension=\"http://www.aiim.org/pdfa/ns/extension/\" "
                    "xmlns:pdfaSchema=\"http://www.aiim.org/pdfa/ns/schema#\" xmlns:pdfaProperty=\"http://www.aiim.org/"
                    "pdfa/ns/property#\"><pdfaExtension:schemas><rdf:Bag><rdf:li rdf:parseType=\"Resource\">"
                    "<pdfaSchema:schema>Factur-X PDFA Extension Schema</pdfaSchema:schema><pdfaSchema:namespaceURI>urn:"
                    "factur-x:pdfa:CrossIndustryDocument:invoice:1p0#</pdfaSchema:namespaceURI><pdfaSchema:prefix>fx</"
                    "pdfaSchema:prefix><pdfaSchema:property><rdf:Seq><rdf:li rdf:parseType=\"Resource\"><pdfaProperty:"
                    "name>DocumentFileName</pdfaProperty:name><pdfaProperty:valueType>Text</pdfaProperty:valueType>",
                    0),
            0u);
  // Only the beginning and the end are pinned byte for byte. The declarations of the remaining
  // properties lie between them and are covered by the xmllint run.
  const std::string tail =
      "</rdf:Seq></pdfaSchema:property></rdf:li></rdf:Bag></pdfaExtension:schemas></rdf:Description>"
      "<rdf:Description rdf:about=\"\" xmlns:fx=\"urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#\">"
      "<fx:DocumentType>INVOICE</fx:DocumentType><fx:DocumentFileName>factur-x.xml</fx:DocumentFileName>"
      "<fx:Version>1.0</fx:Version><fx:ConformanceLevel>EN 16931</fx:ConformanceLevel></rdf:Description>";
  // Without this guard the unsigned subtraction below would wrap around for a short fragment, and
  // substr would throw instead of giving a readable failure.
  ASSERT_GE(x.size(), tail.size());
  EXPECT_EQ(x.substr(x.size() - tail.size()), tail);

  // Each text except the prefix and the version contains markup characters. The file name lands in
  // element content and the namespace also in an attribute, where quotes have to be escaped as
  // well. The closing tag passed as the level would break the nesting if it were copied literally,
  // which the xmllint run below would reveal.
  const std::string hostile = EiHybridXmp("urn:x?a=1&b=\"2\"", "zf", "a<b>&c.xml", "1.0", "</fx:ConformanceLevel>");
  EXPECT_NE(hostile.find("<zf:DocumentFileName>a&lt;b&gt;&amp;c.xml</zf:DocumentFileName>"), std::string::npos);
  EXPECT_NE(hostile.find("xmlns:zf=\"urn:x?a=1&amp;b=&quot;2&quot;\""), std::string::npos);
  // The tool is required only from here on, so the comparisons above do not depend on xmllint
  // being installed.
  ZEF_REQUIRE_TOOLS("xmllint");
  zef::test::TTempDir dir;
  for (const std::string& frag : {x, hostile}) {
    const std::string file = dir.File("x.xml");
    // The fragment uses the rdf prefix without declaring it. The wrapper supplies that
    // declaration, as the surrounding packet does in a real PDF.
    zef::test::WriteText(file, "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">" + frag + "</rdf:RDF>");
    const auto r = Tool({"xmllint", "--noout", file});
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
  }
}

// Every version and profile: the attachment with its name, bytes, relationship and AF entry,
// the XMP with the PDF/A-3b identification and the extension properties, a clean qpdf check
// and our own PDF/A validator; the embedded bytes pass the D16B schema and read back.
TEST(HybridPdf, VersionsAndProfilesCheckedByTools) {
  ZEF_REQUIRE_TOOLS("pdfdetach", "pdfinfo", "qpdf", "xmllint");
  zef::test::TTempDir dir;
  // Collects the XML extracted from every combination, so that one xmllint run after the loops
  // covers two versions times four profiles, eight files in all.
  std::vector<std::string> schemaRun{"xmllint", "--noout", "--schema", kSchema};
  int n = 0;
  for (TeiHybridVersion version : {hvFacturX, hvZugferd20}) {
    for (const TProfileCase& c : kProfiles) {
      SCOPED_TRACE(std::string(c.Level) + (version == hvFacturX ? " fx" : " zf"));
      // A fresh invoice per combination, because its guideline is overwritten on the next line.
      auto inv = zef::test::MakeFullInvoice(true);
      inv->GuidelineId = c.GuidelineId;
      const TBytes pdf = EiCreateHybridPdf(*inv, version, nullptr);
      // The version is decided before the level: under ZUGFeRD 2.0 even an XRECHNUNG invoice is
      // attached as zugferd-invoice.xml, and only Factur-X tells xrechnung.xml from factur-x.xml.
      const std::string expectedName = version == hvZugferd20                        ? "zugferd-invoice.xml"
                                       : std::string(c.Level) == "XRECHNUNG" ? "xrechnung.xml"
                                                                                     : "factur-x.xml";
      // Writes the expected XML a second time from the same invoice, with the scope that belongs
      // to the guideline. The byte comparison below works only as long as the CII writer gives the
      // same output for the same input and embedding uses the same save option.
      const TBytes xml = EiWriteCii(*inv, EiCiiScopeOf(c.GuidelineId), nullptr)->SaveToBytes(true);
      const std::string file = dir.File("h" + std::to_string(++n) + ".pdf");
      zef::test::WriteText(file, ToString(pdf));

      auto r = Tool({"pdfdetach", "-list", file});
      // The number in front shows that the invoice is the first attachment, which is the one saved
      // in the next step.
      EXPECT_NE(r.Output.find("1: " + expectedName), std::string::npos) << r.Output;
      const std::string saved = dir.File("e" + std::to_string(n) + ".xml");
      r = Tool({"pdfdetach", "-save", "1", "-o", saved, file});
      EXPECT_EQ(r.ExitCode, 0) << r.Output;
      EXPECT_EQ(zef::test::ReadText(saved), ToString(xml));
      schemaRun.push_back(saved);

      r = Tool({"pdfinfo", "-meta", file});
      const std::string meta = dir.File("m" + std::to_string(n) + ".xml");
      const size_t start = r.Output.find("<?xpacket begin");
      ASSERT_NE(start, std::string::npos) << r.Output;
      // Cuts the packet out of the tool's output, from the opening instruction to the end of the
      // last one. The 2 keeps the closing "?>": with a start at 10 and the last "?>" at 500, the
      // length is 492.
      const std::string packet = r.Output.substr(start, r.Output.rfind("?>") + 2 - start);
      zef::test::WriteText(meta, packet);
      r = Tool({"xmllint", "--noout", meta});
      EXPECT_EQ(r.ExitCode, 0) << r.Output;
      // XMP allows a simple property as an element or as an attribute, so the pattern accepts both
      // >3 and ="3.
      EXPECT_TRUE(std::regex_search(packet, std::regex(R"(pdfaid:part(>|=")3)"))) << packet;
      EXPECT_TRUE(std::regex_search(packet, std::regex(R"(pdfaid:conformance(>|=")B)"))) << packet;
      const std::string p = version == hvFacturX ? "fx:" : "zf:";
      EXPECT_NE(packet.find("<" + p + "ConformanceLevel>" + c.Level + "<"), std::string::npos);
      EXPECT_NE(packet.find("<" + p + "DocumentFileName>" + expectedName + "<"), std::string::npos);
      EXPECT_NE(packet.find("<" + p + "DocumentType>INVOICE<"), std::string::npos);

      r = Tool({"qpdf", "--json", "--json-key=qpdf", file});
      // The catalogue's /AF has to be an array whose first entry is an indirect reference, which
      // qpdf prints in the form "12 0 R". An attachment listed only in the name tree would not
      // satisfy this.
      EXPECT_TRUE(std::regex_search(r.Output, std::regex(R"("/AF": \[\s*"\d+ 0 R")"))) << "no /AF in the catalog";
      EXPECT_NE(r.Output.find(std::string("\"/AFRelationship\": \"/") + c.Relationship + "\""), std::string::npos);
      r = Tool({"qpdf", "--check", file});
      EXPECT_EQ(r.ExitCode, 0) << r.Output;

      auto doc = Load(pdf);
      // An empty issue list means the document conforms to part 3. The second validation runs only
      // on failure, to print the issues.
      EXPECT_TRUE(PdfValidateAPart(doc.get(), 3).empty()) << PdfAIssuesText(PdfValidateAPart(doc.get(), 3));
      TeiHybridInfo info;
      // Returns the invoice and fills info along the way, so both are checked from a single call.
      auto back = EiReadHybridInvoice(doc.get(), info);
      ASSERT_TRUE(back);
      EXPECT_EQ(back->Id, inv->Id);
      EXPECT_EQ(info.FileName, expectedName);
      EXPECT_EQ(info.Relationship, c.Relationship);
      EXPECT_EQ(info.XmpConformance, c.Level);
      EXPECT_EQ(info.XmpVersion, "1.0");
      EXPECT_EQ(info.XmpDocumentType, "INVOICE");
      // Prefix, namespace and file name change together with the version, while the XMP version
      // checked above stays "1.0" for both.
      EXPECT_EQ(info.XmpNamespace, version == hvFacturX ? "urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#"
                                                        : "urn:zugferd:pdfa:CrossIndustryDocument:invoice:2p0#");
      EXPECT_EQ(info.PdfAPart, 3);
      EXPECT_EQ(info.PdfAConformance, "B");
    }
  }
  const auto r = Tool(schemaRun);
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
}

// ZUGFeRD 1.0 is refused before the document changes; embedding an existing 1.0 XML works.
TEST(HybridPdf, ZugferdOneIsOnlyEmbeddedAsIs) {
  auto inv = zef::test::MakeFullInvoice(false);
  auto doc = EiRenderInvoice(*inv);
  try {
    // The refusal has to come before anything is attached or any metadata is written. The checks
    // after the catch use the same document to show that it is still untouched.
    EiMakeHybrid(doc.get(), *inv, hvZugferd1, nullptr);
    ADD_FAILURE() << "no error";
  } catch (const EeiXmlError& e) {
    EXPECT_STREQ(e.what(), "ZUGFeRD 1.0 wird nur gelesen; zum Erzeugen ZUGFeRD 2.x/Factur-X verwenden.");
  }
  EXPECT_TRUE(PdfListAttachments(doc.get()).empty());
  // Part 0 stands for a document without a PDF/A identification.
  EXPECT_EQ(EiFindHybridXml(doc.get()).PdfAPart, 0);
  EXPECT_THROW(EiCreateHybridPdf(*inv, hvZugferd1, nullptr), EeiXmlError);

  // Embedding takes the bytes as they are: "<x/>" is no invoice and is attached all the same. The
  // level is likewise taken from the caller and not derived from the XML, so the caller has to
  // keep the two consistent.
  EiEmbedInvoiceXml(doc.get(), ToBytes("<x/>"), "COMFORT", hvZugferd1);
  const TeiHybridInfo info = EiFindHybridXml(doc.get());
  EXPECT_TRUE(info.Found);
  EXPECT_EQ(info.FileName, "ZUGFeRD-invoice.xml");
  EXPECT_EQ(info.XmpNamespace, "urn:ferd:pdfa:CrossIndustryDocument:invoice:1p0#");
  EXPECT_EQ(info.XmpConformance, "COMFORT");
}

// PDFs of another producer: a cairo page with files attached by qpdf, without XMP.
TEST(HybridFind, ForeignPdfsGiveTheChosenFile) {
  ZEF_REQUIRE_TOOLS("pdftocairo", "qpdf");
  zef::test::TTempDir dir;
  auto inv = zef::test::MakeFullInvoice(false);
  auto visual = EiRenderInvoice(*inv);
  zef::test::WriteText(dir.File("ours.pdf"), ToString(visual->SaveToBytes()));
  // Cairo draws the page anew into a file of its own, which serves as the base without attachments
  // for all the cases below.
  auto r = Tool({"pdftocairo", "-pdf", dir.File("ours.pdf"), dir.File("cairo.pdf")});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  const std::string cii = ToString(EiWriteCii(*inv, EiCiiScopeOf(inv->GuidelineId), nullptr)->SaveToBytes(true));
  const std::string ubl = ToString(EiWriteUbl(*inv, false)->SaveToBytes(true));

  struct TCase {
    std::vector<std::pair<std::string, std::string>> Files;  // name, content, in order attached
    std::string Chosen;
    const char* Root;  // "cii", "ubl" or "" for no invoice
  };
  // The choice goes by name first: a known invoice name wins, so factur-x.xml is taken although
  // ZUGFeRD-invoice.xml was attached before it. Failing that, an XML extension is enough in any
  // case of letters, and bild.png is passed over for Rechnung.XML. In the last case the file is
  // found by its name, but its root is an order, so no invoice comes back.
  const std::vector<TCase> cases = {
      {{{"factur-x.xml", cii}}, "factur-x.xml", "cii"},
      {{{"ZUGFeRD-invoice.xml", cii}}, "ZUGFeRD-invoice.xml", "cii"},
      {{{"bild.png", "x"}, {"Rechnung.XML", cii}}, "Rechnung.XML", "cii"},
      {{{"ZUGFeRD-invoice.xml", "<a/>"}, {"factur-x.xml", cii}}, "factur-x.xml", "cii"},
      {{{"invoice.xml", ubl}}, "invoice.xml", "ubl"},
      {{{"factur-x.xml", "<Order xmlns=\"urn:x\"/>"}}, "factur-x.xml", ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Chosen);
    std::vector<std::string> argv{"qpdf", dir.File("cairo.pdf")};
    for (const auto& [name, content] : c.Files) {
      // Each attachment gets a directory of its own, because qpdf takes the attachment name from
      // the last part of the path. The name can then be exactly the one under test without
      // colliding with a file of an earlier case.
      const std::string sub = dir.File("f" + std::to_string(++n));
      std::filesystem::create_directory(sub);
      zef::test::WriteText(sub + "/" + name, content);
      // The "--" closes the options of this one attachment, so the next one or the output file can
      // follow.
      argv.insert(argv.end(), {"--add-attachment", sub + "/" + name, "--"});
    }
    // The counter has moved on by at least one file in each case, which keeps the output names
    // distinct as well.
    const std::string out = dir.File("out" + std::to_string(n) + ".pdf");
    argv.push_back(out);
    r = Tool(argv);
    ASSERT_EQ(r.ExitCode, 0) << r.Output;
    auto doc = Load(ToBytes(zef::test::ReadText(out)));
    TeiHybridInfo info;
    auto read = EiReadHybridInvoice(doc.get(), info);
    EXPECT_TRUE(info.Found);
    EXPECT_EQ(info.FileName, c.Chosen);
    // Found rests on the attachment alone; without XMP the describing fields simply stay empty.
    EXPECT_TRUE(info.XmpNamespace.empty() && info.XmpConformance.empty() && info.XmpVersion.empty());
    EXPECT_EQ(info.PdfAPart, 0);
    // An empty Root marks a file that can be found but not read. The result is then a null
    // pointer, not an exception.
    if (*c.Root) {
      ASSERT_TRUE(read);
      EXPECT_EQ(read->Id, inv->Id);
    } else {
      EXPECT_FALSE(read);
    }
  }
}

// An existing PDF of another producer becomes a valid hybrid.
TEST(HybridPdf, ExistingForeignPdfBecomesHybrid) {
  ZEF_REQUIRE_TOOLS("pdftocairo", "qpdf");
  zef::test::TTempDir dir;
  auto inv = zef::test::MakeFullInvoice(false);
  // Set before the conversion, since the level "BASIC WL" and the relationship "Data" checked at
  // the end both follow from this guideline.
  inv->GuidelineId = "urn:factur-x.eu:1p0:basicwl";
  zef::test::WriteText(dir.File("ours.pdf"), ToString(EiRenderInvoice(*inv)->SaveToBytes()));
  auto r = Tool({"pdftocairo", "-pdf", dir.File("ours.pdf"), dir.File("cairo.pdf")});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  auto doc = Load(ToBytes(zef::test::ReadText(dir.File("cairo.pdf"))));
  std::vector<std::string> notes;
  // Changes the loaded document in place, adding attachment, metadata and whatever PDF/A needs;
  // nothing reaches the disk until it is saved.
  EiMakeHybrid(doc.get(), *inv, hvFacturX, &notes);
  zef::test::WriteText(dir.File("hybrid.pdf"), ToString(doc->SaveToBytes()));
  r = Tool({"qpdf", "--check", dir.File("hybrid.pdf")});
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  // Loads the saved file again, so that the validator and the reader see what was actually written
  // and not the state in memory.
  auto back = Load(ToBytes(zef::test::ReadText(dir.File("hybrid.pdf"))));
  EXPECT_TRUE(PdfValidateAPart(back.get(), 3).empty()) << PdfAIssuesText(PdfValidateAPart(back.get(), 3));
  TeiHybridInfo info;
  ASSERT_TRUE(EiReadHybridInvoice(back.get(), info));
  EXPECT_EQ(info.FileName, "factur-x.xml");
  EXPECT_EQ(info.Relationship, "Data");
  EXPECT_EQ(info.XmpConformance, "BASIC WL");
}

// Hand-made hostile files: an attachment that is not XML, a broken XMP packet and an
// attachment stream that does not decode.
TEST(HybridFind, HostileInput) {
  // Builds a one-page PDF around the given attachment stream. The place in the list is the object
  // number used in the references: the file specification is fourth, the stream fifth and the
  // metadata sixth. An object inserted in between would shift every later number and break the
  // links.
  const auto pdfWith = [](const std::string& AStream, const std::string& AMetadata) {
    std::vector<std::string> objs = {
        "<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles << /Names [(factur-x.xml) 4 0 R] >> >>" +
            std::string(AMetadata.empty() ? "" : " /Metadata 6 0 R") + " >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
        "<< /Type /Filespec /F (factur-x.xml) /UF (factur-x.xml) /EF << /F 5 0 R >> >>",
        AStream,
    };
    // The same condition governs the catalogue's /Metadata entry and this sixth object, so the
    // reference never points to an object that does not exist.
    if (!AMetadata.empty())
      objs.push_back("<< /Type /Metadata /Subtype /XML /Length " + std::to_string(AMetadata.size()) + " >>\nstream\n" +
                     AMetadata + "\nendstream");
    return ToBytes(zef::test::MakePdf(objs));
  };
  // Wraps data as an unfiltered embedded file. /Length counts the data alone, without the line
  // break in front of endstream.
  const auto plain = [](const std::string& AData) {
    return "<< /Type /EmbeddedFile /Length " + std::to_string(AData.size()) + " >>\nstream\n" + AData + "\nendstream";
  };

  {  // not XML: found, and the parse error passes on
    auto doc = Load(pdfWith(plain("%PDF-1.4 binary \x01\x02"), ""));
    // Finding goes by the attachment's name and does not parse the content, so even binary data
    // counts as found.
    EXPECT_TRUE(EiFindHybridXml(doc.get()).Found);
    TeiHybridInfo info;
    EXPECT_THROW(EiReadHybridInvoice(doc.get(), info), EeiXmlError);
    // info is filled before parsing starts, so a caller that catches the error can still name the
    // file in its message.
    EXPECT_EQ(info.FileName, "factur-x.xml");
  }
  {  // malformed XMP: the attachment is still reported, values come from the text search
    auto doc = Load(pdfWith(plain("<a/>"), "<x:xmpmeta><rdf:RDF><fx:ConformanceLevel>EN 16931</fx:Conf <<<&&"));
    const TeiHybridInfo info = EiFindHybridXml(doc.get());
    EXPECT_TRUE(info.Found);
    // The packet contains no PDF/A identification, so the part stays 0 although a conformance
    // level is present in the text.
    EXPECT_EQ(info.PdfAPart, 0);
  }
  {  // a stream that fails to decode
    // The text declares /FlateDecode but is no deflate data. The second escape ends after 02,
    // because the g that follows is not a hexadecimal digit.
    const std::string junk = "\x01\x02garbage-not-deflate";
    auto doc = Load(pdfWith("<< /Type /EmbeddedFile /Filter /FlateDecode /Length " + std::to_string(junk.size()) +
                                " >>\nstream\n" + junk + "\nendstream",
                            ""));
    TeiHybridInfo info;
    try {
      // Two outcomes are accepted, a null result or an error derived from Exception. An invoice
      // returned from undecodable data would fail here.
      EXPECT_FALSE(EiReadHybridInvoice(doc.get(), info));
    } catch (const Exception&) {
      // A decoding error reported as such is as good as nothing found.
    }
  }
}

}  // namespace
