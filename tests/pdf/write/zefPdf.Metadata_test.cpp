/*
 * Checks the date, XML and metadata functions, from single strings up to files read back by other
 * programs. TpdfMetadata is filled by hand or by Load, which merges the information dictionary
 * with the XMP packet; Save writes both again, and BuildXmp produces the packet text alone. The
 * tests look at the result through XmpValue, XmpOf and a fresh Load, and count how often a name
 * occurs to catch properties written twice. Packets also go through xmllint where it is installed.
 * Dates are compared as milliseconds in UTC or as written text with whole seconds.
 */
#include "pdf/write/zefPdf.Metadata.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Objects.h"
#include "tests/common/TestSupport.h"
#include "tests/pdf/ToolOracle.h"

namespace {

using zef::test::HaveProgram;
using zef::test::RunProgram;
using zef::test::TTempDir;

// An impossible date fails the running test here instead of passing on a zero value. Omitted time
// parts mean midnight.
TDateTime Dt(int y, int mo, int d, int h = 0, int n = 0, int s = 0) {
  TDateTime v = 0;
  EXPECT_TRUE(TryEncodeDateTime(y, mo, d, h, n, s, 0, v));
  return v;
}

// ---------------------------------------------------------------------------------------
// Dates

TEST(PdfDates, ParsePdfDates) {
  // Both expectations use this value: v starts with it, so a refused text must return false and
  // also leave v unchanged.
  const TDateTime unset = -1;
  struct {
    // A zone is taken off to reach UTC, which can change the day or the month. 23:59:59 at -05'30'
    // becomes 05:29:59 on 1 February, and a bare 31 January at +01'00' becomes 23:00 on 30
    // January. Missing parts take their lowest value, so D:2024 is 1 January, but a year of three
    // digits, month 13 or 30 February is refused.
    const char* text;
    TDateTime want;  // `unset`: refused
  } cases[] = {
      {"D:20240131235959+01'00'", Dt(2024, 1, 31, 22, 59, 59)},
      {"D:20240131235959-05'30'", Dt(2024, 2, 1, 5, 29, 59)},
      {"D:20240131235959Z", Dt(2024, 1, 31, 23, 59, 59)},
      {"D:20240131235959", Dt(2024, 1, 31, 23, 59, 59)},
      {"D:20240131235959Z00'00'", Dt(2024, 1, 31, 23, 59, 59)},
      {"D:20240131235959+0530", Dt(2024, 1, 31, 18, 29, 59)},
      {"20240131", Dt(2024, 1, 31)},
      {"D:2024", Dt(2024, 1, 1)},
      {"  D:20240131235959Z \n", Dt(2024, 1, 31, 23, 59, 59)},
      // Minutes without seconds, then the zone: the zone still counts.
      {"D:202401312359+01'00'", Dt(2024, 1, 31, 22, 59)},
      {"D:2024013123-02'00'", Dt(2024, 2, 1, 1, 0)},
      {"D:20240131+01'00'", Dt(2024, 1, 30, 23, 0)},
      {"D:202", unset},
      {"D:20241331", unset},
      {"d:20240131", unset},
      {"D:20240230", unset},
      {"D:2024-01-31", unset},
      {"", unset},
  };
  for (const auto& c : cases) {
    TDateTime v = unset;
    const bool ok = PdfParseDate(c.text, v);
    EXPECT_EQ(ok, c.want != unset) << c.text;
    EXPECT_EQ(DateTimeToMilliseconds(v), DateTimeToMilliseconds(c.want)) << c.text;
  }
}

// Both written forms end in Z and must read back to the same instant. The PDF form and the ISO
// form each have their own parser.
TEST(PdfDates, WriteAndReadBack) {
  const TDateTime t = Dt(2024, 1, 31, 22, 59, 59);
  EXPECT_EQ(PdfDateString(t), "D:20240131225959Z");
  EXPECT_EQ(PdfIsoDateString(t), "2024-01-31T22:59:59Z");
  TDateTime a = 0, b = 0;
  ASSERT_TRUE(PdfParseDate(PdfDateString(t), a));
  ASSERT_TRUE(PdfParseIsoDate(PdfIsoDateString(t), b));
  EXPECT_EQ(DateTimeToMilliseconds(a), DateTimeToMilliseconds(t));
  EXPECT_EQ(DateTimeToMilliseconds(b), DateTimeToMilliseconds(t));
  // Milliseconds never round a second up in the written text.
  EXPECT_EQ(PdfDateString(t + 0.999 / 86400), "D:20240131225959Z");
}

TEST(PdfDates, ParseIsoDates) {
  TDateTime v = 0;
  ASSERT_TRUE(PdfParseIsoDate("2024-01-31T23:59:59+01:00", v));
  EXPECT_EQ(DateTimeToMilliseconds(v), DateTimeToMilliseconds(Dt(2024, 1, 31, 22, 59, 59)));
  // A time without zone is read as UTC, and blanks around the text are ignored.
  ASSERT_TRUE(PdfParseIsoDate(" 2024-01-31T23:59:59 ", v));
  EXPECT_EQ(DateTimeToMilliseconds(v), DateTimeToMilliseconds(Dt(2024, 1, 31, 23, 59, 59)));
  // The 5 is a marker: failed parsing must not touch the caller's variable. A year and month
  // without a day count as a failure.
  v = 5;
  EXPECT_FALSE(PdfParseIsoDate("2024-01", v));
  EXPECT_FALSE(PdfParseIsoDate("gestern", v));
  EXPECT_EQ(v, 5);
}

// ---------------------------------------------------------------------------------------
// XML escaping

TEST(PdfXml, Escape) {
  // Apostrophes and line breaks pass unchanged, so an attribute holding escaped text has to use
  // double quotes.
  EXPECT_EQ(PdfXmlEscape("A & B <c> \"d\" 'e'\n"), "A &amp; B &lt;c&gt; &quot;d&quot; 'e'\n");
  // Escaping does not look for existing references, so text that is escaped twice comes out
  // doubled. Callers must escape exactly once.
  EXPECT_EQ(PdfXmlEscape("&amp;"), "&amp;amp;");
}

TEST(PdfXml, Unescape) {
  // Numeric references are resolved before named ones. "&#38;lt;" therefore becomes "&lt;" and
  // then "<", while "&amp;lt;" stops at "&lt;" because the result of a named reference is not read
  // again. What cannot be read as a reference stays as it was, including a number too large for 32
  // bits.
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"&amp;lt;", "&lt;"},
      {"&#38;lt;", "<"},
      {"&#x41;&#66;", "AB"},
      {"&#;", "&#;"},
      {"&#xZZ;", "&#xZZ;"},
      {"&#-5;", "&#-5;"},
      {"&#&#65;", "&#A"},  // an "&" ends the unreadable reference before it
      {"&#x1F600;", "\xF0\x9F\x98\x80"},
      {"&lt;&gt;&quot;&apos;&nbsp;", "<>\"'&nbsp;"},
      {"&#65", "&#65"},
      {"&#x100000000;", "&#x100000000;"},
  };
  for (const auto& c : cases) EXPECT_EQ(PdfXmlUnescape(c.in), c.out) << c.in;
  // A readable number that is no valid character throws instead of staying as text: D800 is a
  // surrogate, and 1114112 is one past the last code point, 10FFFF.
  EXPECT_THROW(PdfXmlUnescape("&#xD800;"), EArgumentOutOfRangeException);
  EXPECT_THROW(PdfXmlUnescape("&#1114112;"), EArgumentOutOfRangeException);
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------------------
// Metadata

std::unique_ptr<TpdfDocument> NewDocument(int pages = 1) {
  auto doc = TpdfDocument::Create();
  for (int i = 0; i < pages; ++i) doc->InsertPage(-1, TpdfRect::Create(0, 0, 595, 842));
  return doc;
}

// Goes through the saved bytes, so later checks see only what was really written and no objects
// left in memory.
std::unique_ptr<TpdfDocument> Reload(TpdfDocument* doc) { return TpdfDocument::LoadFromBytes(doc->SaveToBytes()); }

// A document whose catalog carries the packet text and whose Info has the given entries.
std::unique_ptr<TpdfDocument> DocumentWith(const std::string& info, const std::string& xmp) {
  // With an empty packet the catalog has no Metadata entry, but object 4 still exists as an empty
  // stream. That keeps the information dictionary at number 5, which the trailer refers to.
  std::vector<std::string> objs = {
      "<< /Type /Catalog /Pages 2 0 R" + std::string(xmp.empty() ? "" : " /Metadata 4 0 R") + " >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
      "<< /Type /Metadata /Subtype /XML /Length " + std::to_string(xmp.size()) + " >>\nstream\n" + xmp +
          "\nendstream",
      "<< " + info + " >>"};
  return TpdfDocument::LoadFromBytes(zef::test::ToBytes(zef::test::MakePdf(objs, " /Info 5 0 R")));
}

// Only the prefixes x and rdf are declared here. A body that uses others must bind them itself, or
// the packet is not namespace-correct.
std::string Packet(const std::string& body) {
  return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
         "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">" +
         body + "</rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>";
}

size_t Count(const std::string& s, const std::string& what) {
  size_t n = 0;
  // A name is found in the start tag and again in the end tag, so one element counts as 2 when the
  // search text has no angle bracket.
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
  return n;
}

// xmllint must accept the packet as well-formed, namespace-correct XML.
void ExpectWellFormed(const std::string& xmp) {
  // Without xmllint the check is left out and the calling test goes on with its other
  // expectations.
  if (!zef::test::HaveOracle("xmllint")) return;
  TTempDir dir;
  zef::test::WriteText(dir.File("x.xml"), xmp);
  auto r = RunProgram({"xmllint", "--noout", dir.File("x.xml")});
  EXPECT_EQ(r.ExitCode, 0) << r.Output << "\n" << xmp;
  EXPECT_EQ(r.Output, "") << xmp;
}

// Two descriptions that belong together: the first declares the invoice schema inside a bag of
// extension schemas, the second holds the values under the prefix fx. The bag matters to the
// PDF/UA tests, since a further schema has to join it instead of opening a second one.
const char* const kHybridExtra =
    "  <rdf:Description rdf:about=\"\" xmlns:pdfaExtension=\"http://www.aiim.org/pdfa/ns/extension/\" "
    "xmlns:pdfaSchema=\"http://www.aiim.org/pdfa/ns/schema#\" xmlns:pdfaProperty=\"http://www.aiim.org/pdfa/ns/property#\">\n"
    "   <pdfaExtension:schemas><rdf:Bag><rdf:li rdf:parseType=\"Resource\">"
    "<pdfaSchema:schema>Factur-X PDFA Extension Schema</pdfaSchema:schema>"
    "<pdfaSchema:namespaceURI>urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#</pdfaSchema:namespaceURI>"
    "<pdfaSchema:prefix>fx</pdfaSchema:prefix>"
    "<pdfaSchema:property><rdf:Seq><rdf:li rdf:parseType=\"Resource\"><pdfaProperty:name>DocumentType</pdfaProperty:name>"
    "<pdfaProperty:valueType>Text</pdfaProperty:valueType><pdfaProperty:category>external</pdfaProperty:category>"
    "<pdfaProperty:description>INVOICE</pdfaProperty:description></rdf:li></rdf:Seq></pdfaSchema:property>"
    "</rdf:li></rdf:Bag></pdfaExtension:schemas>\n"
    "  </rdf:Description>\n"
    "  <rdf:Description rdf:about=\"\" xmlns:fx=\"urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#\">\n"
    "   <fx:DocumentType>INVOICE</fx:DocumentType>\n"
    "   <fx:DocumentFileName>factur-x.xml</fx:DocumentFileName>\n"
    "   <fx:Version>1.0</fx:Version>\n"
    "   <fx:ConformanceLevel>EN 16931</fx:ConformanceLevel>\n"
    "  </rdf:Description>";

// Supplies one of the four fx properties only, so a test can tell replaced properties from carried
// ones.
std::string ReplaceExtra() {
  return "  <rdf:Description rdf:about=\"\" xmlns:fx=\"urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#\">\n"
         "   <fx:DocumentType>ORDER</fx:DocumentType>\n"
         "  </rdf:Description>";
}

TEST(PdfMetadata, XmpValueFindsElementsAndAttributes) {
  // Each piece is a trap for a simple text search: dc:titles starts like dc:title, the CreatorTool
  // attribute has blanks around its equals sign, its element is empty, and x:y has no end tag. For
  // dc:title the first list item counts, trimmed and unescaped, so "C" is not returned.
  const std::string x =
      "<dc:titles>falsch</dc:titles><dc:title>\n <rdf:Alt><rdf:li xml:lang=\"x-default\"> A &amp; B </rdf:li>"
      "<rdf:li xml:lang=\"de\">C</rdf:li></rdf:Alt></dc:title>"
      "<rdf:Description pdfaid:part=\"3\" pdfuaid:part='1' xmp:CreatorTool = 'gs &amp; co'/>"
      "<xmp:CreatorTool/><pdf:Producer>  Ein Programm </pdf:Producer>"
      "<dc:creator><rdf:Seq><rdf:li>ohne Ende</rdf:Seq></dc:creator><pdfaid:part>7</pdfaid:part><x:y>"
      "<pdfaid:conformance>B</pdfaid:conformance>";
  struct {
    const char* name;
    const char* value;
  } cases[] = {
      {"dc:title", "A & B"},
      {"pdfaid:part", "7"},            // the element comes before the attribute search
      {"pdfuaid:part", "1"},           // single quotes read like double ones
      {"xmp:CreatorTool", "gs & co"},  // empty element: falls back to the attribute
      {"pdf:Producer", "Ein Programm"},
      {"dc:creator", ""},  // a list item without end tag gives nothing, not the raw text
      {"pdfaid:conformance", "B"},
      {"x:y", ""},  // no end tag, no attribute
      {"dc:description", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TpdfMetadata::XmpValue(x, c.name), c.value) << c.name;
  EXPECT_EQ(TpdfMetadata::XmpValue("<r pdfaid:part=\"3\"/>", "pdfaid:part"), "3");
  // The closing quote is missing, so the value has no end and the result is empty instead of the
  // rest of the text.
  EXPECT_EQ(TpdfMetadata::XmpValue("<r pdfaid:part=\"3/>", "pdfaid:part"), "");
}

TEST(PdfMetadata, EmptyPacket) {
  TpdfMetadata m;
  const std::string x = m.BuildXmp();
  // Compared byte for byte. The xmp and pdf descriptions appear even with nothing in them, while
  // unset texts and dates leave no element. The 1000 blanks are padding, which XMP recommends so
  // that a packet can be edited in place; end="w" marks it as writable.
  const std::string want =
      "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
      " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
      "  <rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
      "   <dc:format>application/pdf</dc:format>\n"
      "  </rdf:Description>\n"
      "  <rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n"
      "  </rdf:Description>\n"
      "  <rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">\n"
      "  </rdf:Description>\n"
      " </rdf:RDF>\n"
      "</x:xmpmeta>\n" +
      std::string(1000, ' ') + "\n<?xpacket end=\"w\"?>";
  EXPECT_EQ(x, want);
  ExpectWellFormed(x);
}

// Every text with characters that need escaping or lie outside ASCII.
TpdfMetadata Filled() {
  // ModDate and the PDF/A and PDF/UA fields stay at their defaults, so each test sets the ones it
  // needs.
  TpdfMetadata m;
  m.Title = "Grüße & <Tags> \"zitiert\"";
  m.Author = "Jörg Müller";
  m.Subject = "Prüfung";
  m.Keywords = "eins, zwei";
  m.Creator = "zefPDF";
  m.Producer = "zefPDF Engine";
  m.CreationDate = Dt(2024, 1, 31, 22, 59, 59);
  return m;
}

TEST(PdfMetadata, IdentificationBlocksAndUAExtension) {
  TpdfMetadata m = Filled();
  m.ModDate = Dt(2024, 2, 1, 8, 0, 0);
  // Part 4 is written with a revision year, and claiming PDF/UA beside it adds no schema
  // description. Changing the same object to part 2 below reverses both.
  m.PdfAPart = 4;
  m.PdfAConformance = "E";
  m.PdfUAPart = 1;
  std::string x = m.BuildXmp();
  EXPECT_NE(x.find("<pdfaid:rev>2020</pdfaid:rev>"), std::string::npos);
  EXPECT_EQ(x.find("PDF/UA Universal Accessibility Schema"), std::string::npos);
  EXPECT_NE(x.find("<xmp:MetadataDate>2024-02-01T08:00:00Z</xmp:MetadataDate>"), std::string::npos);
  EXPECT_EQ(TpdfMetadata::XmpValue(x, "dc:title"), m.Title);
  EXPECT_EQ(TpdfMetadata::XmpValue(x, "dc:creator"), m.Author);
  ExpectWellFormed(x);

  // PDF/A-2 with PDF/UA: the schema description goes in front of </rdf:RDF>, which then
  // starts at the left margin.
  m.PdfAPart = 2;
  m.PdfAConformance = "B";
  x = m.BuildXmp();
  EXPECT_EQ(x.find("<pdfaid:rev>"), std::string::npos);
  EXPECT_NE(x.find("</pdfaExtension:schemas></rdf:Description>\n</rdf:RDF>"), std::string::npos);
  // The "<" at the end of the search text makes the match cover the whole namespace address, so
  // the schema must be described exactly once.
  EXPECT_EQ(Count(x, "<pdfaSchema:namespaceURI>http://www.aiim.org/pdfua/ns/id/<"), 1u);
  ExpectWellFormed(x);

  // With a bag of schemas in XmpExtra the PDF/UA schema becomes its first item.
  m.XmpExtra = kHybridExtra;
  x = m.BuildXmp();
  // There must still be one schemas element after this. The new item goes directly behind the
  // opening tag of the existing bag, before the invoice schema.
  EXPECT_NE(x.find("<rdf:Bag><rdf:li rdf:parseType=\"Resource\"><pdfaSchema:schema>PDF/UA"), std::string::npos);
  EXPECT_EQ(Count(x, "<pdfaExtension:schemas>"), 1u);
  ExpectWellFormed(x);
  // Adding the extension twice must change nothing, as a packet that was saved before already
  // contains it.
  EXPECT_EQ(PdfXmpAddUAExtension(x), x);  // already described
  const std::string plain = TpdfMetadata().BuildXmp();
  EXPECT_EQ(PdfXmpAddUAExtension(plain), plain);  // no PDF/UA namespace at all

  // A conformance value taken from a foreign packet is escaped like every other text.
  m.XmpExtra.clear();
  m.PdfAConformance = "B<&";
  x = m.BuildXmp();
  EXPECT_NE(x.find("<pdfaid:conformance>B&lt;&amp;</pdfaid:conformance>"), std::string::npos);
  EXPECT_EQ(TpdfMetadata::XmpValue(x, "pdfaid:conformance"), "B<&");
  ExpectWellFormed(x);
}

TEST(PdfMetadata, LoadPrefersInfoAndFillsGapsFromPacket) {
  const std::string xmp = Packet(
      "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
      "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">XMP-Titel</rdf:li></rdf:Alt></dc:title>"
      "<dc:creator><rdf:Seq><rdf:li>XMP-Autor</rdf:li></rdf:Seq></dc:creator></rdf:Description>"
      "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">"
      "<xmp:ModifyDate>2024-01-31T23:59:59+01:00</xmp:ModifyDate></rdf:Description>"
      "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">"
      "<pdfaid:part>3</pdfaid:part><pdfaid:conformance>A</pdfaid:conformance></rdf:Description>");
  // Each Info entry stands for another case: a usable title that wins over the packet, an author
  // of the wrong object type, a producer the packet lacks, and a date that cannot be parsed.
  auto doc = DocumentWith("/Title (Info-Titel) /Author /NameNotString /Producer (X) /CreationDate (kaputt)", xmp);
  TpdfMetadata m;
  m.Load(doc.get());
  EXPECT_EQ(m.Title, "Info-Titel");
  EXPECT_EQ(m.Author, "XMP-Autor");  // a name object is no text: the packet fills the gap
  EXPECT_EQ(m.Producer, "X");
  EXPECT_EQ(m.CreationDate, 0);  // unreadable and not in the packet
  // Info has no ModDate, so this one comes from the packet, moved from +01:00 to UTC. A zero date,
  // as for CreationDate above, means that none is known.
  EXPECT_EQ(DateTimeToMilliseconds(m.ModDate), DateTimeToMilliseconds(Dt(2024, 1, 31, 22, 59, 59)));
  EXPECT_EQ(m.PdfAPart, 3);
  EXPECT_EQ(m.PdfAConformance, "A");
  EXPECT_EQ(m.PdfUAPart, 0);

  // Saving with a new modification time gives the creation time too.
  const TDateTime before = NowUTC();
  m.Save(doc.get(), true);
  EXPECT_GE(m.ModDate, before - 1.0 / 86400);
  EXPECT_EQ(m.CreationDate, m.ModDate);
  auto back = Reload(doc.get());
  TpdfMetadata r;
  r.Load(back.get());
  // Compared as text because the file holds whole seconds while the value in memory may be finer.
  EXPECT_EQ(PdfDateString(r.CreationDate), PdfDateString(m.ModDate));
  EXPECT_EQ(r.Author, "XMP-Autor");
}

TEST(PdfMetadata, SaveKeepsOrAddsTheMetadataObject) {
  auto doc = DocumentWith("/Title (Alt)", Packet(""));
  TpdfMetadata m;
  m.Title = "Neu";
  m.Save(doc.get(), false);
  auto* ref = PdfCast<TpdfRef>(doc->Catalog()->Get("Metadata"));
  ASSERT_NE(ref, nullptr);
  // The existing stream is rewritten under its number, so the reference in the catalog stays
  // valid.
  EXPECT_EQ(ref->Num(), 4);
  auto* s = doc->ResolveStream(ref);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Dict()->NameValue("Subtype", ""), "XML");
  // The packet is stored without a filter, which lets programs that only scan the file for XMP
  // find it.
  EXPECT_FALSE(s->Dict()->Has("Filter"));

  auto fresh = NewDocument();
  const int32_t before = fresh->MaxObjectNumber();
  m.Save(fresh.get(), false);
  ref = PdfCast<TpdfRef>(fresh->Catalog()->Get("Metadata"));
  ASSERT_NE(ref, nullptr);
  EXPECT_GT(ref->Num(), before);

  // A catalog that points "Metadata" at a page or past the table gets a new object.
  auto odd = DocumentWith("", "");
  // Object 3 is the page. Writing the packet over it would lose the page, which the page count
  // below would show.
  odd->Catalog()->PutRef("Metadata", 3, 0);
  m.Save(odd.get(), false);
  EXPECT_NE(PdfCast<TpdfRef>(odd->Catalog()->Get("Metadata"))->Num(), 3);
  EXPECT_EQ(odd->PageCount(), 1);
  // A reference far past the table must not be used as the new number either, or the table would
  // grow to millions of entries. The limit of 100 shows that it stayed small.
  odd->Catalog()->PutRef("Metadata", 9999999, 0);
  m.Save(odd.get(), false);
  EXPECT_LT(odd->MaxObjectNumber(), 100);
}

TEST(PdfMetadata, TextsOutsidePdfDocEncoding) {
  auto doc = NewDocument();
  TpdfMetadata m;
  // Greek letters do not exist in PDFDocEncoding, so the Info string has to switch to UTF-16BE,
  // recognised by its first bytes FE FF. The length is checked before those bytes are read.
  m.Title = "Ελληνικά €";
  m.Save(doc.get(), false);
  auto* s = PdfCast<TpdfString>(doc->InfoDict(false)->Get("Title"));
  ASSERT_NE(s, nullptr);
  ASSERT_GE(s->Bytes().size(), 2u);
  EXPECT_EQ(s->Bytes()[0], 0xFE);
  EXPECT_EQ(s->Bytes()[1], 0xFF);
  const std::string x = TpdfMetadata::XmpOf(doc.get());
  EXPECT_NE(x.find("Ελληνικά €"), std::string::npos);  // UTF-8 in the packet
}

// PDF text strings may hold control characters that XML 1.0 cannot carry even as references.
TEST(PdfMetadata, ControlCharactersStayOutOfThePacket) {
  // The doubled backslashes reach the PDF as octal escapes, where 013 is the vertical tab 0B. The
  // author is UTF-16BE: A, then U+FFFF, which XML does not allow, then B. Tab is allowed in XML,
  // so it alone of the title's control characters survives in the packet.
  auto doc = DocumentWith("/Title (A\\001B\\013C\\tD) /Author <FEFF0041FFFF0042>", "");
  TpdfMetadata m;
  m.Load(doc.get());
  EXPECT_EQ(m.Title, "A\x01" "B\x0B" "C\tD");
  m.Save(doc.get(), false);
  const std::string x = TpdfMetadata::XmpOf(doc.get());
  ExpectWellFormed(x);
  EXPECT_EQ(TpdfMetadata::XmpValue(x, "dc:title"), "ABC\tD");
  EXPECT_EQ(TpdfMetadata::XmpValue(x, "dc:creator"), "AB");
  TpdfMetadata back;
  // Info and packet now differ, and Load gives the unshortened title because it prefers Info.
  back.Load(doc.get());
  EXPECT_EQ(back.Title, m.Title);  // the information dictionary keeps the text as it was
}

// Ghostscript writes its PDF/A identification with single-quoted attributes; saving our
// metadata keeps what we do not model (its document ID) and drops what we do.
TEST(PdfMetadata, GhostscriptPdfAPacket) {
  ZEF_REQUIRE_TOOLS("gs");
  TTempDir dir;
  zef::test::WriteText(dir.File("a.ps"), "%!PS\n/Helvetica findfont 12 scalefont setfont 72 700 moveto (PDF/A) show showpage\n");
  auto r = RunProgram({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-dPDFA=2", "-dPDFACompatibilityPolicy=1",
                       "-sColorConversionStrategy=RGB", "-sDEVICE=pdfwrite", "-sOutputFile=" + dir.File("a.pdf"),
                       dir.File("a.ps")});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  auto doc = TpdfDocument::LoadFromFile(dir.File("a.pdf"));
  const std::string old = TpdfMetadata::XmpOf(doc.get());
  // Makes sure that the input really has the single-quoted attribute; otherwise the checks after
  // saving would prove nothing about it.
  ASSERT_NE(old.find("pdfaid:part='2'"), std::string::npos) << old;
  TpdfMetadata m;
  m.Load(doc.get());
  EXPECT_EQ(m.PdfAPart, 2);
  EXPECT_EQ(m.PdfAConformance, "B");
  const std::string docId = TpdfMetadata::XmpValue(old, "xapMM:DocumentID");
  ASSERT_FALSE(docId.empty());

  m.Title = "Neuer Titel";
  m.Save(doc.get(), true);
  const std::string x = TpdfMetadata::XmpOf(doc.get());
  ExpectWellFormed(x);
  EXPECT_EQ(TpdfMetadata::XmpValue(x, "xapMM:DocumentID"), docId);
  // One element gives 2 matches, from its start and end tag. A leftover attribute would make it 3
  // and leave two statements about the same property.
  EXPECT_EQ(Count(x, "pdfaid:part"), 2u);  // our element only, not gs's attribute
  EXPECT_EQ(Count(x, "dc:format"), 2u);
  EXPECT_EQ(Count(x, "pdf:Producer"), 2u);  // one element, following the field
  EXPECT_EQ(TpdfMetadata::XmpValue(x, "dc:title"), "Neuer Titel");
}

TEST(PdfMetadata, SaveKeepsForeignPropertiesOnce) {
  auto doc = NewDocument();
  TpdfMetadata inv;
  inv.Title = "Rechnung 1";
  inv.PdfAPart = 3;
  inv.PdfAConformance = "B";
  inv.XmpExtra = kHybridExtra;
  inv.Save(doc.get(), true);

  // Someone else edits the title and claims PDF/UA, knowing nothing of the invoice schema.
  for (int round = 0; round < 2; ++round) {
    auto again = Reload(doc.get());
    TpdfMetadata m;
    m.Load(again.get());
    EXPECT_EQ(m.Title, round == 0 ? "Rechnung 1" : "Geändert");
    m.Title = "Geändert";
    m.PdfUAPart = 1;
    m.Save(again.get(), true);
    const std::string x = TpdfMetadata::XmpOf(again.get());
    ExpectWellFormed(x);
    EXPECT_EQ(TpdfMetadata::XmpValue(x, "fx:ConformanceLevel"), "EN 16931");
    EXPECT_EQ(Count(x, "<fx:DocumentType>"), 1u);
    EXPECT_EQ(Count(x, "<pdfaExtension:schemas>"), 1u);
    EXPECT_EQ(Count(x, "Factur-X PDFA Extension Schema"), 1u);
    EXPECT_EQ(Count(x, "<pdfaSchema:namespaceURI>http://www.aiim.org/pdfua/ns/id/<"), 1u);
    EXPECT_EQ(Count(x, "<dc:title>"), 1u);
    // Hands the reloaded document on, so the next round and the part after the loop work on the
    // latest save.
    doc = std::move(again);
  }

  // A caller that supplies the schema again replaces the carried one.
  TpdfMetadata m;
  m.Load(doc.get());
  // Merging works per property and not per namespace: DocumentType changes from INVOICE to ORDER,
  // while ConformanceLevel stays because the new text does not mention it.
  m.XmpExtra = ReplaceExtra();
  m.Save(doc.get(), false);
  const std::string x = TpdfMetadata::XmpOf(doc.get());
  ExpectWellFormed(x);
  EXPECT_EQ(Count(x, "<fx:DocumentType>"), 1u);
  EXPECT_EQ(TpdfMetadata::XmpValue(x, "fx:DocumentType"), "ORDER");
  EXPECT_EQ(TpdfMetadata::XmpValue(x, "fx:ConformanceLevel"), "EN 16931");  // not supplied: carried
}

TEST(PdfMetadata, ForeignDescriptionsOnlyFromWellFormedPackets) {
  using zef::pdf::detail::XmpForeignDescriptions;
  // The document ID is an attribute in single quotes with a double quote in its value. It is
  // written back in double quotes, so the inner one must become &quot;. The dc:format attribute is
  // dropped, since BuildXmp writes that property itself.
  const std::string good = Packet(
      "<rdf:Description rdf:about='' xmlns:xmpMM='http://ns.adobe.com/xap/1.0/mm/' xmpMM:DocumentID='a\"b' "
      "xmlns:dc='http://purl.org/dc/elements/1.1/' dc:format='application/pdf'>"
      "<xmpMM:History><rdf:Seq><rdf:li>&lt;x&gt;</rdf:li></rdf:Seq></xmpMM:History></rdf:Description>");
  const std::string kept = XmpForeignDescriptions(good, "");
  EXPECT_NE(kept.find("xmpMM:DocumentID=\"a&quot;b\""), std::string::npos) << kept;
  EXPECT_NE(kept.find("<xmpMM:History><rdf:Seq><rdf:li>&lt;x&gt;</rdf:li></rdf:Seq></xmpMM:History>"),
            std::string::npos);
  EXPECT_EQ(kept.find("dc:format"), std::string::npos);
  // What was kept must be usable as XmpExtra, with its prefixes still bound, because it ends up
  // inside a new packet.
  TpdfMetadata m;
  m.XmpExtra = kept;
  ExpectWellFormed(m.BuildXmp());

  // One error anywhere makes the whole result empty. Copying a part of such a packet could spoil
  // the newly written one, so nothing is carried over.
  const char* bad[] = {
      "<rdf:Description xmlns:a='urn:a'><a:b>&nbsp;</a:b></rdf:Description>",  // unknown entity
      "<rdf:Description xmlns:a='urn:a'><a:b></a:c></rdf:Description>",        // mismatched tags
      "<rdf:Description><q:b/></rdf:Description>",                             // unbound prefix
      "<rdf:Description xmlns:a='urn:a'><a:b>\x01</a:b></rdf:Description>",    // control character
      "<rdf:Description xmlns:a='urn:a' a:b='1' a:b='2'/>",                    // repeated attribute
      "<rdf:Description xmlns:a='urn:a'><a:b>&#X41;</a:b></rdf:Description>",   // upper-case X
      "<rdf:Description xmlns:a='urn:a'><a:b>]]></a:b></rdf:Description>",      // CDATA end in text
      "<rdf:Description xmlns:a='urn:a'><a:1b/></rdf:Description>",            // name starts with a digit
  };
  for (const char* b : bad) EXPECT_EQ(XmpForeignDescriptions(Packet(b), ""), "") << b;
  EXPECT_EQ(XmpForeignDescriptions("<!DOCTYPE x [<!ENTITY e 'y'>]>" + Packet(""), ""), "");
  // Neither a long run of "<" nor a thousand nested tags without an end may crash the parser; both
  // simply give an empty result.
  EXPECT_EQ(XmpForeignDescriptions(std::string(100000, '<'), ""), "");
  std::string deep;
  for (int i = 0; i < 1000; ++i) deep += "<a:b>";
  EXPECT_EQ(XmpForeignDescriptions(Packet("<rdf:Description xmlns:a='urn:a'>" + deep), ""), "");
}

// Other readers see what we write: poppler and exiftool read Info and packet back, qpdf
// finds the file sound.
TEST(PdfMetadata, OtherReadersReadItBack) {
  ZEF_REQUIRE_TOOLS("pdfinfo", "exiftool", "qpdf");
  TTempDir dir;
  auto doc = NewDocument(2);
  TpdfMetadata m = Filled();
  // Part 3 brings the identification block into the packet, which the exiftool lines further down
  // expect as Part and Conformance.
  m.PdfAPart = 3;
  m.PdfAConformance = "B";
  m.Save(doc.get(), true);
  const std::string path = dir.File("m.pdf");
  doc->SaveToFile(path);

  auto q = RunProgram({"qpdf", "--check", path});
  EXPECT_EQ(q.ExitCode, 0) << q.Output;

  auto info = RunProgram({"pdfinfo", "-isodates", path});
  ASSERT_EQ(info.ExitCode, 0) << info.Output;
  // pdfinfo prints the title from the file as plain text, so the special characters appear
  // unescaped here. The -meta call below prints the raw packet, where the same title must appear
  // with its references.
  EXPECT_NE(info.Output.find("Title:           Grüße & <Tags> \"zitiert\"\n"), std::string::npos) << info.Output;
  EXPECT_NE(info.Output.find("Author:          Jörg Müller\n"), std::string::npos);
  EXPECT_NE(info.Output.find("CreationDate:    2024-01-31T22:59:59Z\n"), std::string::npos);
  EXPECT_NE(info.Output.find("Pages:           2\n"), std::string::npos);

  auto meta = RunProgram({"pdfinfo", "-meta", path});
  ASSERT_EQ(meta.ExitCode, 0);
  EXPECT_NE(meta.Output.find("<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Grüße &amp; &lt;Tags&gt; &quot;zitiert&quot;</rdf:li>"),
            std::string::npos)
      << meta.Output;
  ExpectWellFormed(TpdfMetadata::XmpOf(doc.get()));

  // The option -a also lists repeated tags and -G1 names the group, so the same title can be
  // checked once for Info and once for the packet.
  auto exif = RunProgram({"exiftool", "-a", "-G1", "-s", "-charset", "UTF8", path});
  ASSERT_EQ(exif.ExitCode, 0) << exif.Output;
  for (const char* line : {"[PDF]           Title                           : Grüße & <Tags> \"zitiert\"",
                           "[PDF]           Author                          : Jörg Müller",
                           "[XMP-dc]        Title                           : Grüße & <Tags> \"zitiert\"",
                           "[XMP-dc]        Creator                         : Jörg Müller",
                           "[XMP-dc]        Description                     : Prüfung",
                           "[XMP-pdf]       Keywords                        : eins, zwei",
                           "[XMP-xmp]       CreatorTool                     : zefPDF",
                           "[XMP-xmp]       CreateDate                      : 2024:01:31 22:59:59Z",
                           "[XMP-pdfaid]    Part                            : 3",
                           "[XMP-pdfaid]    Conformance                     : B"})
    EXPECT_NE(exif.Output.find(line), std::string::npos) << line << "\n" << exif.Output;
  // exiftool reports damaged or odd structures as warnings in the same output, so finding the
  // right values is not enough.
  EXPECT_EQ(exif.Output.find("Warning"), std::string::npos) << exif.Output;
}


// This reader's rules for the shared XML decoder, over each kind of reference, well-formed and
// not ("!" marks an error message).
TEST(PdfMetadata, ReferencesDecodeAsBefore) {
  // This decoder is more lenient than the check on foreign packets: it accepts the upper-case X in
  // "&#X43;", which that check refuses. Surrogates are not joined into a pair, so D83D followed by
  // DE00 is an error, although the single reference 1F600 works. Leading zeros do not count
  // towards the size of a number.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"a&amp;b&lt;&gt;&quot;&apos;", "a&b<>\"'"},
      {"&#65;&#x42;&#X43;&#x1F600;", "ABC\xF0\x9F\x98\x80"},
      {"&#xD83D;&#xDE00;", "!range"},
      {"&#0;", "!range"},  // XML cannot carry U+0000
      {"&#x110000;", "!range"},
      {"&#999999999999;", "&#999999999999;"},
      {"&#00000000065;", "A"},
      {"AT&T", "AT&T"},
      {"&unknown;", "&unknown;"},
      {"&nbsp;", "&nbsp;"},
      {"&AMP;", "&AMP;"},
      {"&euro;", "&euro;"},
      {"&#xG;", "&#xG;"},
      {"&x &amp;", "&x &"},
      {"&#38;lt;", "<"},  // numeric references first, names after
      {"a & b; c", "a & b; c"},
      {"&#+65;", "&#+65;"},  // no sign in XML
  };
  for (const auto& [in, want] : cases) {
    std::string got;
    // Turning the exception into "!range" lets accepted and refused inputs share one table.
    // Another type of exception is not caught and fails the test.
    try {
      got = PdfXmlUnescape(in);
    } catch (const EArgumentOutOfRangeException&) {
      got = "!range";
    }
    EXPECT_EQ(got, want) << in;
  }
}

}  // namespace
