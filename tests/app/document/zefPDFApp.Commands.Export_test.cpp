#include <gtest/gtest.h>

#include <filesystem>

#include "app/document/zefPDFApp.Commands.h"
#include "app/document/zefPDFApp.Document.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/image/zefPdf.Images.h"
#include "pdf/image/zefPdf.Tiff.h"
#include "platform/rtl/zefRtl.Zip.h"
#include "tests/common/TestSupport.h"

namespace zefPDFApp_Commands_Export_test {

using namespace zef::test;

namespace {

// Pages of the given size, each with a filled square so that renderings are not blank.
std::string Pages(int32_t count, const std::string& size) {
  static const std::string kSquare = "<< /Length 24 >>\nstream\n0 0 1 rg 10 10 20 20 re f\nendstream";
  std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
  std::string kids;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t page = 3 + 2 * i;
    kids += std::to_string(page) + " 0 R ";
    objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + size + "] /Contents " +
                   std::to_string(page + 1) + " 0 R >>");
    objs.push_back(kSquare);
  }
  objs[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) + " >>";
  return MakePdf(objs);
}

std::unique_ptr<TzpDocument> Open(const std::string& pdf) {
  auto doc = std::make_unique<TzpDocument>();
  doc->LoadPdf("in.pdf", ToBytes(pdf), "");
  return doc;
}

TBytes Png(int32_t w, int32_t h) { return PdfPngEncode(w, h, TBytes(size_t(w) * size_t(h) * 4, 120), 0); }

std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

}  // namespace

TEST(ExportDocument, PageImagesAndTiff) {
  TTempDir dir;
  auto doc = Open(Pages(3, "144 72"));
  // Upper-case PNG, all pages: three numbered files in page order.
  const auto three = ZpExportDocument(*doc, "PNG", dir.File("bericht.png"), 72, {});
  ASSERT_EQ(three, (std::vector<std::string>{dir.File("bericht_001.png"), dir.File("bericht_002.png"),
                                              dir.File("bericht_003.png")}));
  for (const auto& f : three) {
    TpdfImage img;
    ASSERT_TRUE(PdfReadPngImage(ReadAllBytes(f), img)) << f;
    EXPECT_EQ(img.Width, 144);
    EXPECT_EQ(img.Height, 72);
  }
  // "jpeg" is no JPEG word: PNG data; "jpg" with one page writes the target itself.
  EXPECT_EQ(ZpExportDocument(*doc, "jpeg", dir.File("a.jpeg"), 72, {1}), std::vector<std::string>{dir.File("a.jpeg")});
  EXPECT_TRUE(PdfIsPng(ReadAllBytes(dir.File("a.jpeg"))));
  ZpExportDocument(*doc, "jpg", dir.File("b.jpg"), 144, {2});
  TpdfImage jpeg;
  ASSERT_TRUE(PdfReadJpegImage(ReadAllBytes(dir.File("b.jpg")), jpeg));
  EXPECT_EQ(jpeg.Width, 288);
  EXPECT_EQ(jpeg.Height, 144);
  // Office and text formats: the export engines; texts with a byte-order mark.
  EXPECT_EQ(ZpExportDocument(*doc, "DOCX", dir.File("x.docx"), 150, {}), std::vector<std::string>{dir.File("x.docx")});
  const std::string docx = ReadText(dir.File("x.docx"));
  EXPECT_TRUE(docx.starts_with("PK"));
  EXPECT_NE(docx.find("word/document.xml"), std::string::npos);
  ZpExportDocument(*doc, "txt", dir.File("x.txt"), 150, {});
  EXPECT_TRUE(ReadText(dir.File("x.txt")).starts_with("\xEF\xBB\xBF"));
  // No single-pixel pages from a resolution of nothing.
  EXPECT_EQ(ErrorOf([&] { ZpExportDocument(*doc, "png", dir.File("z.png"), 0, {}); }), "Ungültige Auflösung: 0 dpi.");

  // One multi-page TIFF, read back by libtiff and by our reader.
  EXPECT_EQ(ZpExportDocument(*doc, "tif", dir.File("all.tif"), 100, {0, 2}), std::vector<std::string>{dir.File("all.tif")});
  const auto pages = PdfReadTiff(ReadAllBytes(dir.File("all.tif")));
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].Image.Width, 200);
  EXPECT_EQ(pages[0].DpiX, 100);
  ZEF_REQUIRE_TOOLS("tiffinfo");
  const std::string info = RunProgram({"tiffinfo", dir.File("all.tif")}).Output;
  size_t dirs = 0;
  for (size_t at = info.find("TIFF Directory"); at != std::string::npos; at = info.find("TIFF Directory", at + 1)) ++dirs;
  EXPECT_EQ(dirs, 2u) << info;
  EXPECT_NE(info.find("AdobeDeflate"), std::string::npos) << info;
  EXPECT_NE(info.find("RGB color"), std::string::npos) << info;
}

TEST(ConvertToPdf, ByContentThenByExtension) {
  ZEF_REQUIRE_TOOLS("pdfimages", "pdftotext", "qpdf");
  TTempDir dir;
  // A PNG named like a text file is a picture.
  const TBytes scan = ZpConvertToPdf(dir.File("scan.txt"), Png(96, 48));
  WriteAllBytes(dir.File("scan.pdf"), scan);
  const std::string list = RunProgram({"pdfimages", "-list", dir.File("scan.pdf")}).Output;
  EXPECT_NE(list.find("   96    48"), std::string::npos) << list;
  EXPECT_EQ(TpdfDocument::LoadFromBytes(scan)->GetPage(0)->MediaBox().Width(), 72);

  // Text files: UTF-8 (byte-order mark dropped) on A4.
  const TBytes text = ZpConvertToPdf("/x/Notiz.LOG", ToBytes("\xEF\xBB\xBFGrüße aus der Straße\r\nzweite Zeile"));
  WriteAllBytes(dir.File("text.pdf"), text);
  EXPECT_EQ(RunProgram({"qpdf", "--check", dir.File("text.pdf")}).ExitCode, 0);
  const std::string got = RunProgram({"pdftotext", dir.File("text.pdf"), "-"}).Output;
  EXPECT_EQ(got.rfind("Grüße aus der Straße\nzweite Zeile", 0), 0u) << got;

  // Unknown types give nothing; a broken office package is an error, not an empty PDF.
  EXPECT_TRUE(ZpConvertToPdf("notes.md", ToBytes("# Titel")).empty());
  EXPECT_TRUE(ZpConvertToPdf("in.pdf", ToBytes(Pages(1, "10 10"))).empty());
  EXPECT_FALSE(ErrorOf([] { ZpConvertToPdf("Folien.PPTX", ToBytes("PK")); }).empty());
  const TBytes html = ZpConvertToPdf(dir.File("seite.htm"), ToBytes("<h1>Titel</h1><p>Hallo <b>Welt</b></p>"));
  WriteAllBytes(dir.File("html.pdf"), html);
  EXPECT_EQ(RunProgram({"qpdf", "--check", dir.File("html.pdf")}).ExitCode, 0);
  EXPECT_EQ(RunProgram({"pdftotext", dir.File("html.pdf"), "-"}).Output.rfind("Titel\nHallo Welt", 0), 0u);
}

TEST(ConvertToPdf, PresentationsByNameOrContent) {
  TTempDir dir;
  const std::string ns = R"(xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" )"
                         R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
                         R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";
  TZipWriter zip;
  zip.Add("ppt/presentation.xml", "<p:presentation " + ns +
                                      R"(><p:sldSz cx="12192000" cy="6858000"/><p:sldIdLst><p:sldId r:id="rId1"/>)"
                                      "</p:sldIdLst></p:presentation>");
  zip.Add("ppt/_rels/presentation.xml.rels",
          R"(<Relationships><Relationship Id="rId1" Target="slides/slide1.xml"/></Relationships>)");
  zip.Add("ppt/slides/slide1.xml", "<p:sld " + ns +
                                       R"(><p:cSld><p:spTree><p:sp><p:spPr><a:xfrm><a:off x="0" y="0"/>)"
                                       R"(<a:ext cx="5000000" cy="1000000"/></a:xfrm></p:spPr><p:txBody><a:bodyPr/>)"
                                       "<a:p><a:r><a:t>Folie eins</a:t></a:r></a:p></p:txBody></p:sp></p:spTree>"
                                       "</p:cSld></p:sld>");
  const TBytes pptx = zip.Finish();
  for (const char* name : {"Vortrag.PPTX", "vortrag.bin"}) {
    const std::string pdf = dir.File(std::string(name) + ".pdf");
    WriteAllBytes(pdf, ZpConvertToPdf(name, pptx));
    EXPECT_EQ(RunProgram({"qpdf", "--check", pdf}).ExitCode, 0) << name;
    EXPECT_EQ(RunProgram({"pdftotext", pdf, "-"}).Output.rfind("Folie eins", 0), 0u) << name;
    EXPECT_EQ(TpdfDocument::LoadFromBytes(ReadAllBytes(pdf))->GetPage(0)->MediaBox().Width(), 960) << name;
  }
}

TEST(ImagesToPdf, OnePagePerPictureAndTiffPage) {
  TTempDir dir;
  WriteAllBytes(dir.File("a.png"), Png(30, 20));
  TpdfTiffSource p{10, 10, TBytes(400, 9), 72};
  WriteAllBytes(dir.File("b.tif"), PdfWriteTiff({p, p}, tcGray, tzNone));
  auto doc = TpdfDocument::LoadFromBytes(ZpImagesToPdf({dir.File("a.png"), dir.File("b.tif")}));
  ASSERT_EQ(doc->PageCount(), 3);
  EXPECT_DOUBLE_EQ(doc->GetPage(0)->MediaBox().Width(), 22.5);
  EXPECT_DOUBLE_EQ(doc->GetPage(2)->MediaBox().Height(), 10);
  // A missing file fails before any document is made.
  EXPECT_FALSE(ErrorOf([&] { ZpImagesToPdf({dir.File("a.png"), dir.File("fehlt.png")}); }).empty());
}

TEST(CliExport, UmwandelnWritesFilesAndLines) {
  ZEF_REQUIRE_TOOLS("qpdf", "tiffinfo", "pdftotext");
  TTempDir dir;
  WriteText(dir.File("a4.pdf"), Pages(2, "595.28 841.89"));
  WriteText(dir.File("notiz.txt"), "Hallo Welt");
  // Standard output apart: the fixture's stream lengths are off, which is said on standard error.
  auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), ProgramPath());
    return RunProgramApart(args);
  };
  // Output ".JPEG" is the word "jpg": JPEG pages at 300 dpi, A4 2480 x 3508.
  TRunResult r = run({"--umwandeln", dir.File("a4.pdf"), dir.File("seite.JPEG"), "300"});
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_EQ(r.Output, "geschrieben: " + dir.File("seite_001.JPEG") + "\ngeschrieben: " + dir.File("seite_002.JPEG") + "\n");
  TpdfImage jpeg;
  ASSERT_TRUE(PdfReadJpegImage(ReadAllBytes(dir.File("seite_002.JPEG")), jpeg));
  EXPECT_NEAR(jpeg.Width, 2480, 1);
  EXPECT_NEAR(jpeg.Height, 3508, 1);

  // A text file straight to PDF; the PDF to one TIFF (".tiff" is "tif", default 150 dpi).
  r = run({"--umwandeln", dir.File("notiz.txt"), dir.File("notiz.pdf")});
  EXPECT_EQ(r.Output, "geschrieben: " + dir.File("notiz.pdf") + "\n");
  EXPECT_EQ(RunProgram({"qpdf", "--check", dir.File("notiz.pdf")}).ExitCode, 0);
  r = run({"--umwandeln", dir.File("a4.pdf"), dir.File("alle.tiff")});
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  const auto tiff = PdfReadTiff(ReadAllBytes(dir.File("alle.tiff")));
  ASSERT_EQ(tiff.size(), 2u);
  EXPECT_NEAR(tiff[0].Image.Width, 1240, 1);  // 595.28 pt at 150 dpi
  // A text file as page images goes through its converted PDF.
  r = run({"--umwandeln", dir.File("notiz.txt"), dir.File("notiz.png"), "20"});
  EXPECT_EQ(r.Output, "geschrieben: " + dir.File("notiz.png") + "\n");
  // A PDF to a PDF is a copy that other readers accept, not a picture under a .pdf name.
  r = run({"--umwandeln", dir.File("a4.pdf"), dir.File("kopie.pdf")});
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_EQ(RunProgram({"qpdf", "--check", dir.File("kopie.pdf")}).ExitCode, 0);
  // Office output is written; office input this build cannot read gives one error line, exit 1.
  r = run({"--umwandeln", dir.File("a4.pdf"), dir.File("x.xlsx")});
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_EQ(r.Output, "geschrieben: " + dir.File("x.xlsx") + "\n");
  // Word-processing input converts by extension.
  TZipWriter zip;
  zip.Add("word/document.xml", "<w:document xmlns:w=\"w\"><w:body><w:p><w:r><w:t>Brieftext</w:t></w:r></w:p></w:body></w:document>");
  WriteAllBytes(dir.File("brief.docx"), zip.Finish());
  r = run({"--umwandeln", dir.File("brief.docx"), dir.File("brief.pdf")});
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_NE(RunProgram({"pdftotext", dir.File("brief.pdf"), "-"}).Output.find("Brieftext"), std::string::npos);
  WriteText(dir.File("folien.pptx"), "PK");
  r = run({"--umwandeln", dir.File("folien.pptx"), dir.File("folien.pdf")});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_TRUE(r.Output.starts_with("Fehler: ")) << r.Output;
  EXPECT_FALSE(std::filesystem::exists(dir.File("folien.pdf")));
}

// Page images are all or nothing: when a later page cannot be rendered (here one too large
// for any image), the images of the pages before it do not replace what their names held.
TEST(ExportDocument, FailedPageLeavesEveryImageAsItWas) {
  TTempDir dir;
  auto doc = Open(MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 144 72] /Contents 4 0 R >>",
                           "<< /Length 24 >>\nstream\n0 0 1 rg 10 10 20 20 re f\nendstream",
                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 14400000 14400000] /Contents 4 0 R >>"}));
  for (const char* name : {"s_001.png", "s_002.png"}) WriteText(dir.File(name), std::string("alt ") + name);
  const std::string error = ErrorOf([&] { ZpExportDocument(*doc, "png", dir.File("s.png"), 72, {}); });
  EXPECT_NE(error, "");
  EXPECT_EQ(error.find("Seite 1"), std::string::npos) << error;
  EXPECT_EQ(ReadText(dir.File("s_001.png")), "alt s_001.png");
  EXPECT_EQ(ReadText(dir.File("s_002.png")), "alt s_002.png");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2);
}

}  // namespace zefPDFApp_Commands_Export_test
