/*
 * Writes a report to PDF through the Skia output and inspects the file with outside tools instead
 * of parsing it here. TextItem builds the page content, WritePdf renders the chosen pages to disk,
 * ExpectQpdfCheck tests the structure, and pdfinfo, pdftotext and qpdf then show sizes, metadata,
 * text and links. Each test works in its own temporary directory.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "tests/common/TestSupport.h"
#include "platform/rtl/zefRtl.Classes.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "platform/skia/zefSkia.Image.h"
#include "platform/skia/zefSkia.Pdf.h"
#include "report/rendering/zefReport.Rendering.Skia.h"

using namespace zef::test;

namespace {

// Positions and sizes are in thousandths of a millimetre: a page of 210000 × 297000 comes out as
// 595.276 × 841.89 points, which is 210 × 297 mm.
TzrDrawItem TextItem(std::string text, int64_t left, int64_t top, int64_t w, int64_t h) {
  TzrDrawItem it;
  it.Kind = zdkText;
  it.Text = std::move(text);
  it.Left = left;
  it.Top = top;
  it.Width = w;
  it.Height = h;
  it.FontFamily = "Roboto";
  it.FontSize = 12;
  it.TextColor = 0xFF000000;
  it.WordWrap = true;
  return it;
}

TzrDrawItem RectItem(int64_t left, int64_t top, int64_t w, int64_t h, uint32_t fill) {
  TzrDrawItem it;
  it.Kind = zdkRect;
  it.Left = left;
  it.Top = top;
  it.Width = w;
  it.Height = h;
  it.FillColor = fill;
  return it;
}

// Renders into memory first, so that the bytes can be returned to the caller as well as stored at
// path for the command line tools.
std::string WritePdf(const TzrRenderedReport& r, const std::vector<int32_t>& pages, const std::string& path) {
  TMemoryStream s;
  ZrSkiaWritePdf(r, pages, s);
  const std::string bytes(s.Bytes().begin(), s.Bytes().end());
  WriteText(path, bytes);
  return bytes;
}

// One pixel (R, G, B) of a PPM that pdftoppm wrote.
struct TPpm {
  int W = 0, H = 0;
  std::string Data;
  bool Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxv;
    in >> magic >> W >> H >> maxv;
    in.get();
    Data.assign(std::istreambuf_iterator<char>(in), {});
    return magic == "P6" && Data.size() >= static_cast<size_t>(W) * H * 3;
  }
  uint32_t At(int x, int y) const {
    const size_t o = (static_cast<size_t>(y) * W + x) * 3;
    return (static_cast<uint8_t>(Data[o]) << 16) | (static_cast<uint8_t>(Data[o + 1]) << 8) |
           static_cast<uint8_t>(Data[o + 2]);
  }
};

TPpm RenderPage(const std::string& pdf, int page, const std::string& prefix) {
  TPpm p;
  auto r = RunProgram({"pdftoppm", "-r", "72", "-f", std::to_string(page), "-l", std::to_string(page), "-singlefile",
                       pdf, prefix});
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_TRUE(p.Load(prefix + ".ppm"));
  return p;
}

// Three checks, because each can fail alone: the exit code, qpdf's sentence that nothing was
// found, and the absence of warnings. The second depends on qpdf's exact English wording.
void ExpectQpdfCheck(const std::string& path) {
  auto r = RunProgram({"qpdf", "--check", path});
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_NE(r.Output.find("No syntax or stream encoding errors found"), std::string::npos) << r.Output;
  EXPECT_EQ(r.Output.find("WARNING"), std::string::npos) << r.Output;
}

TEST(SkiaOutput, PdfCarriesSizesMetadataTextDestinationsAndLinks) {
  ZEF_REQUIRE_TOOLS("qpdf", "pdfinfo", "pdftotext");
  TTempDir dir;
  TzrRenderedReport r("Rechnung März");
  TzrRenderedPage* p1 = r.AddPage(210000, 297000);
  TzrDrawItem t = TextItem("Grüße aus Köln: 5 € für Straße", 20000, 20000, 170000, 10000);
  // An anchor becomes a named destination in the PDF. "#ende" below points to the anchor of that
  // name on a later page, so the link is written before its target has been seen.
  t.Anchor = "oben";
  p1->Add(t);
  TzrDrawItem link = TextItem("Zum Ende", 20000, 40000, 50000, 10000);
  link.Hyperlink = "#ende";
  p1->Add(link);
  TzrDrawItem web = TextItem("Web", 20000, 60000, 50000, 10000);
  web.Hyperlink = "https://example.org/a?b=1";
  p1->Add(web);
  TzrDrawItem js = TextItem("Skript", 20000, 80000, 50000, 10000);
  // A script target must not reach the file at all, whereas the web address above has to arrive
  // unchanged.
  js.Hyperlink = "javascript:alert(1)";
  p1->Add(js);
  TzrRenderedPage* p2 = r.AddPage(297000, 210000);
  TzrDrawItem end = TextItem("Ende", 10000, 10000, 50000, 10000);
  end.Anchor = "ende";
  p2->Add(end);
  const std::string path = dir.File("a.pdf");
  // The numbers are zero-based report pages. The entry -1 yields a page as well, which takes the
  // portrait size of page 1, and the landscape page moves to third place.
  WritePdf(r, {0, -1, 1}, path);
  ExpectQpdfCheck(path);
  // Without the range pdfinfo reports the size of one page only.
  auto info = RunProgram({"pdfinfo", "-f", "1", "-l", "3", path});
  EXPECT_NE(info.Output.find("Title:           Rechnung März"), std::string::npos) << info.Output;
  EXPECT_NE(info.Output.find("Creator:         zefReport"), std::string::npos) << info.Output;
  EXPECT_NE(info.Output.find("Producer:        zefReport (Skia/PDF)"), std::string::npos) << info.Output;
  EXPECT_NE(info.Output.find("Pages:           3"), std::string::npos) << info.Output;
  EXPECT_NE(info.Output.find("Page    1 size:  595.276 x 841.89 pts"), std::string::npos) << info.Output;
  EXPECT_NE(info.Output.find("Page    2 size:  595.276 x 841.89 pts"), std::string::npos) << info.Output;
  EXPECT_NE(info.Output.find("Page    3 size:  841.89 x 595.276 pts"), std::string::npos) << info.Output;
  auto dests = RunProgram({"pdfinfo", "-dests", path});
  EXPECT_NE(dests.Output.find("\"oben\""), std::string::npos) << dests.Output;
  EXPECT_NE(dests.Output.find("\"ende\""), std::string::npos) << dests.Output;
  auto text = RunProgram({"pdftotext", "-layout", path, "-"});
  EXPECT_NE(text.Output.find("Grüße aus Köln: 5 € für Straße"), std::string::npos) << text.Output;
  EXPECT_NE(text.Output.find("Ende"), std::string::npos);
  // qpdf marks text strings with "u:" in its JSON. The destination is stored without the "#" of
  // the hyperlink.
  auto json = RunProgram({"qpdf", "--json", "--json-key=qpdf", path});
  EXPECT_NE(json.Output.find("\"/URI\": \"u:https://example.org/a?b=1\""), std::string::npos) << json.Output;
  EXPECT_EQ(json.Output.find("javascript"), std::string::npos);
  EXPECT_NE(json.Output.find("\"/Dest\": \"u:ende\""), std::string::npos);
}

}  // namespace
