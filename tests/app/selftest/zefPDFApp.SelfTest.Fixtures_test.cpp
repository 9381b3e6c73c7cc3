// The fixture files, each judged by an independent reader.
#include <gtest/gtest.h>

#include "app/selftest/zefPDFApp.SelfTest.h"
#include "platform/rtl/zefRtl.Json.h"
#include "tests/common/TestSupport.h"

namespace {

// Passing the same number as first and last page limits the text to that one page, and "-" sends
// it to standard output, where it is captured. The exit code is dropped, so a caller that expects
// a word to be missing should also expect one that is there.
std::string PageText(const std::string& APdf, int APage) {
  return zef::test::RunProgram({"pdftotext", "-f", std::to_string(APage), "-l", std::to_string(APage), APdf, "-"}).Output;
}

// The RGB of the pixel at the centre of page 1 as pdftoppm renders it at 72 dpi.
std::string CentreRgb(const std::string& APdf, const std::string& AFolder) {
  // "-singlefile" leaves the page number out of the file name, so the result is exactly
  // "page.ppm".
  zef::test::RunProgram({"pdftoppm", "-r", "72", "-f", "1", "-l", "1", "-singlefile", APdf, AFolder + "/page"});
  const std::string ppm = zef::test::ReadText(AFolder + "/page.ppm");
  // "P6\nW H\n255\n" then the pixels.
  int w = 0, h = 0, max = 0, used = 0;
  // "%n" stores how many characters were read so far and does not count as a conversion, hence 3
  // and not 4.
  if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &w, &h, &max, &used) != 3) return "no image";
  // One whitespace byte follows the maximum value, then come rows of three bytes per pixel. For
  // 200 x 100 the header "P6\n200 100\n255" gives used = 14, so the pixels start at 15 and the
  // centre lies at 15 + (50 * 200 + 100) * 3 = 30315.
  const size_t at = static_cast<size_t>(used + 1) + (static_cast<size_t>(h / 2) * w + w / 2) * 3;
  if (at + 3 > ppm.size()) return "short image";
  char out[16];
  // Without the casts a signed char such as 0xFF would be widened to a negative int and print as
  // FFFFFFFF.
  std::snprintf(out, sizeof(out), "%02X%02X%02X", static_cast<uint8_t>(ppm[at]), static_cast<uint8_t>(ppm[at + 1]),
                static_cast<uint8_t>(ppm[at + 2]));
  return out;
}

// The object of a "N 0 R" reference in qpdf's JSON.
const TJsonValue* QpdfObject(const TJsonValue& AJson, const std::string& ARef) {
  // In version 2 of the JSON, "qpdf" is an array whose second item maps keys such as "obj:4 0 R"
  // to the objects. Streams carry "stream" instead of "value", so they give nullptr here.
  const TJsonValue* qpdf = AJson.Find("qpdf");
  if (!qpdf || qpdf->Count() < 2) return nullptr;
  const TJsonValue* obj = qpdf->Item(1).Find("obj:" + ARef);
  return obj ? obj->Find("value") : nullptr;
}

TEST(SelfTestFixtures, ThreePagePdfTextAndLinkToPageThree) {
  ZEF_REQUIRE_TOOLS("qpdf", "pdftotext");
  zef::test::TTempDir dir;
  auto dry = TzpSelfTest::CreateDry();
  const std::string pdf = dir.File("test.pdf");
  dry->WriteFixturePdf(pdf);
  const auto check = zef::test::RunProgram({"qpdf", "--check", pdf});
  EXPECT_EQ(check.ExitCode, 0) << check.Output;
  EXPECT_NE(PageText(pdf, 1).find("Suchwort"), std::string::npos);
  // This would also hold if no text came out at all; the next check shows that page 2 was really
  // read.
  EXPECT_EQ(PageText(pdf, 2).find("Suchwort"), std::string::npos);
  EXPECT_NE(PageText(pdf, 2).find("Geheim 4711 – wird abgedeckt."), std::string::npos) << PageText(pdf, 2);
  EXPECT_NE(PageText(pdf, 3).find("zefPDF Selbsttest Seite 3"), std::string::npos);
  EXPECT_NE(PageText(pdf, 3).find("Suchwort"), std::string::npos);

  TJsonValue json;
  ASSERT_TRUE(JsonTryParse(zef::test::RunProgram({"qpdf", "--json=2", pdf}).Output, json));
  const TJsonValue* pages = json.Find("pages");
  ASSERT_TRUE(pages && pages->Count() == 3);
  const TJsonValue* page1 = QpdfObject(json, pages->Item(0).Find("object")->Text());
  ASSERT_NE(page1, nullptr);
  const TJsonValue* annots = page1->Find("/Annots");
  ASSERT_TRUE(annots && annots->Count() == 1);
  const TJsonValue* link = QpdfObject(json, annots->Item(0).Text());
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->Find("/Subtype")->Text(), "/Link");
  const TJsonValue* dest = link->Find("/Dest");
  // A link may name its target directly or through an action; either form is accepted.
  if (!dest && link->Find("/A")) dest = link->Find("/A")->Find("/D");
  ASSERT_TRUE(dest && dest->Count() >= 2);
  // The destination starts with a reference to its page object, which must be that of the third
  // page (index 2).
  EXPECT_EQ(dest->Item(0).Text(), pages->Item(2).Find("object")->Text());
  EXPECT_EQ(dest->Item(1).Text(), "/XYZ");
}

TEST(SelfTestFixtures, RawLayerAndXfaFilesPictureAndInvoice) {
  ZEF_REQUIRE_TOOLS("qpdf", "pdftoppm", "xmllint");
  zef::test::TTempDir dir;
  zef::test::WriteText(dir.File("layer.pdf"), zef::test::ToString(LayerFixturePdf()));
  zef::test::WriteText(dir.File("xfa.pdf"), zef::test::ToString(XfaFixturePdf()));
  for (const char* f : {"layer.pdf", "xfa.pdf"}) {
    const auto check = zef::test::RunProgram({"qpdf", "--check", dir.File(f)});
    EXPECT_EQ(check.ExitCode, 0) << f << check.Output;
  }
  EXPECT_EQ(CentreRgb(dir.File("layer.pdf"), dir.Path()), "FF0000");
  const std::string raw = zef::test::ToString(LayerFixturePdf());
  // Compares the bytes as written, including the two spaces after "<<", which a PDF parser would
  // ignore.
  EXPECT_NE(raw.find("4 0 obj\n<<  /Length 43 >>\nstream\n"), std::string::npos) << raw;

  WriteFixtureInvoice(dir.File("rechnung.xml"));
  const auto schema = zef::test::RunProgram(
      {"xmllint", "--noout", "--schema",
       std::string(ZEF_SOURCE_DIR) + "/einvoice/schemas/ubl-2.5/maindoc/UBL-Invoice-2.5.xsd", dir.File("rechnung.xml")});
  EXPECT_EQ(schema.ExitCode, 0) << schema.Output;
  // The schema only judges structure, so the values are looked up separately.
  const std::string xml = zef::test::ReadText(dir.File("rechnung.xml"));
  for (const char* part : {"ST-2026-001", "2026-10-09", "2026-11-08", "04011000-12345-34", "xrechnung_3.0",
                           ">117.81</cbc:PayableAmount>", "zefPDF Testlizenz"})
    EXPECT_NE(xml.find(part), std::string::npos) << part;

  ZEF_REQUIRE_PYTHON_MODULE("PIL");
  WriteFixturePng(dir.File("bild.png"));
  // Converting to RGBA makes each pixel a tuple of four, whatever mode the file is stored in. (40,
  // 30) is the centre of the 80 x 60 picture.
  const auto pil = zef::test::RunProgram(
      {"/usr/bin/python3", "-c",
       "import sys; from PIL import Image\n"
       "im = Image.open(sys.argv[1]).convert('RGBA')\n"
       "print(im.size, im.getpixel((40, 30)), im.getpixel((2, 2)), im.getpixel((40, 8)))",
       dir.File("bild.png")});
  EXPECT_EQ(pil.Output, "(80, 60) (255, 255, 255, 255) (18, 100, 163, 255) (18, 100, 163, 255)\n");
}

}  // namespace
