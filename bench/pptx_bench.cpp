// A generated presentation of 200 slides (title, bulleted text, a styled table and a
// picture on every slide) converted into PDF pages.
#include <benchmark/benchmark.h>

#include <string>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/image/zefPdf.Images.h"
#include "pdf/office/zefPdf.Pptx.h"
#include "platform/rtl/zefRtl.Zip.h"

namespace {

// A complete presentation is put together as XML text in a ZIP archive, then imported and saved as
// PDF in each timed iteration. Small helpers produce the relationship parts and text frames, and
// the slides repeat the same table, picture and bullet markup. Parts find each other only through
// relationship ids, so an id used in a slide must match the one in its .rels part.
const char* const kNs =
    R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" )"
    R"(xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main")";

std::string Rels(const std::string& AItems) {
  return R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)" + AItems +
         "</Relationships>";
}

// All relationships carry the same dummy type "t", so only Id and Target tell them apart. Neither
// is escaped.
std::string Rel(const std::string& AId, const std::string& ATarget) {
  return "<Relationship Id=\"" + AId + "\" Type=\"t\" Target=\"" + ATarget + "\"/>";
}

// Position and size are in EMU, 12,700 to the point, so x = 500000 is about 39.4 pt. Fill and text
// are pasted in as ready markup, without escaping.
std::string Shape(int x, int y, int w, int h, const std::string& AFill, const std::string& AText) {
  return "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"s\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x=\"" +
         std::to_string(x) + "\" y=\"" + std::to_string(y) + "\"/><a:ext cx=\"" + std::to_string(w) + "\" cy=\"" +
         std::to_string(h) + "\"/></a:xfrm><a:prstGeom prst=\"roundRect\"/>" + AFill + "</p:spPr><p:txBody><a:bodyPr/>" +
         AText + "</p:txBody></p:sp>";
}

TBytes Presentation(int ASlides) {
  TZipWriter z;
  std::string list, presRels;
  for (int i = 1; i <= ASlides; ++i) {
    // Slide ids start at 256, the lowest value the format permits. The r:id "s1" is resolved by
    // the relationship of the same name added in the next line.
    list += "<p:sldId id=\"" + std::to_string(255 + i) + "\" r:id=\"s" + std::to_string(i) + "\"/>";
    presRels += Rel("s" + std::to_string(i), "slides/slide" + std::to_string(i) + ".xml");
  }
  // The slide measures 12192000 by 6858000 EMU, which is 960 by 540 pt or a 16:9 page.
  z.Add("ppt/presentation.xml", std::string("<p:presentation ") + kNs +
                                    "><p:sldSz cx=\"12192000\" cy=\"6858000\"/><p:sldIdLst>" + list +
                                    "</p:sldIdLst></p:presentation>");
  z.Add("ppt/_rels/presentation.xml.rels", Rels(presRels));
  // Five rows of three cells, numbered through from 0 to 14 by r * 3 + c.
  std::string rows;
  for (int r = 0; r < 5; ++r) {
    rows += "<a:tr h=\"370840\">";
    for (int c = 0; c < 3; ++c)
      rows += "<a:tc><a:txBody><a:bodyPr/><a:p><a:r><a:t>Zelle " + std::to_string(r * 3 + c) +
              "</a:t></a:r></a:p></a:txBody><a:tcPr/></a:tc>";
    rows += "</a:tr>";
  }
  // The three columns add up to 4,999,998 EMU and the five rows to 1,854,200, so the grid fits the
  // frame of 5,000,000 by 1,900,000.
  const std::string table =
      "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"5\" name=\"t\"/><p:cNvGraphicFramePr/><p:nvPr/>"
      "</p:nvGraphicFramePr><p:xfrm><a:off x=\"6400000\" y=\"1500000\"/><a:ext cx=\"5000000\" cy=\"1900000\"/></p:xfrm>"
      "<a:graphic><a:graphicData><a:tbl><a:tblPr firstRow=\"1\" bandRow=\"1\"><a:tableStyleId>"
      "{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}</a:tableStyleId></a:tblPr><a:tblGrid><a:gridCol w=\"1666666\"/>"
      "<a:gridCol w=\"1666666\"/><a:gridCol w=\"1666666\"/></a:tblGrid>" + rows +
      "</a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
  // The picture starts at y = 4000000, below the table frame, which ends at 3400000. Its rId2 is
  // looked up in the relationships of the slide that contains it.
  const std::string picture =
      "<p:pic><p:nvPicPr><p:cNvPr id=\"7\" name=\"p\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill>"
      "<a:blip r:embed=\"rId2\"/></p:blipFill><p:spPr><a:xfrm><a:off x=\"6400000\" y=\"4000000\"/>"
      "<a:ext cx=\"2000000\" cy=\"1500000\"/></a:xfrm></p:spPr></p:pic>";
  // Six numbered paragraphs, each too long for one line, so that line breaking is part of the
  // work.
  std::string bullets;
  for (int p = 0; p < 6; ++p)
    bullets += "<a:p><a:pPr><a:buAutoNum type=\"arabicPeriod\"/></a:pPr><a:r><a:t>Ein Punkt mit etwas Text, der "
               "umbrechen muss, weil er laenger ist als die Zeile des Rahmens.</a:t></a:r></a:p>";
  for (int i = 1; i <= ASlides; ++i) {
    const std::string n = std::to_string(i);
    z.Add("ppt/slides/slide" + n + ".xml",
          std::string("<p:sld ") + kNs + "><p:cSld><p:spTree>" +
              Shape(500000, 300000, 11000000, 900000, "<a:noFill/>",
                    "<a:p><a:r><a:rPr sz=\"4000\"/><a:t>Folie " + n + "</a:t></a:r></a:p>") +
              Shape(500000, 1500000, 5600000, 4800000,
                    "<a:solidFill><a:schemeClr val=\"accent1\"><a:lumMod val=\"20000\"/><a:lumOff val=\"80000\"/>"
                    "</a:schemeClr></a:solidFill>",
                    bullets) +
              table + picture + "</p:spTree></p:cSld></p:sld>");
    // Targets are relative to the slide's own folder: from ppt/slides, "../media/image1.png" leads
    // to ppt/media/image1.png. All slides share that one image.
    z.Add("ppt/slides/_rels/slide" + n + ".xml.rels",
          Rels(Rel("rId1", "../slideLayouts/slideLayout1.xml") + Rel("rId2", "../media/image1.png")));
  }
  z.Add("ppt/slideLayouts/slideLayout1.xml", std::string("<p:sldLayout ") + kNs + "><p:cSld><p:spTree/></p:cSld></p:sldLayout>");
  // Slide, layout, master and theme are chained through their .rels parts. Breaking a link would
  // cut the slides off from the theme's colours and font.
  z.Add("ppt/slideLayouts/_rels/slideLayout1.xml.rels", Rels(Rel("rId1", "../slideMasters/slideMaster1.xml")));
  z.Add("ppt/slideMasters/slideMaster1.xml", std::string("<p:sldMaster ") + kNs +
                                                 "><p:cSld><p:spTree/></p:cSld></p:sldMaster>");
  z.Add("ppt/slideMasters/_rels/slideMaster1.xml.rels", Rels(Rel("rId1", "../theme/theme1.xml")));
  // Defines accent1, the colour that the bullet frame refers to and lightens with lumMod and
  // lumOff.
  z.Add("ppt/theme/theme1.xml", std::string("<a:theme ") + kNs +
                                    "><a:themeElements><a:clrScheme name=\"x\"><a:accent1><a:srgbClr val=\"4472C4\"/>"
                                    "</a:accent1></a:clrScheme><a:fontScheme name=\"f\"><a:minorFont><a:latin "
                                    "typeface=\"Liberation Sans\"/></a:minorFont></a:fontScheme></a:themeElements></a:theme>");
  TBytes rgba;
  // Four bytes per pixel, 12,288 in all. Blue runs from 0 to 254 and starts again, and since 255
  // is no multiple of the width of 64, the pattern shifts from row to row.
  for (int i = 0; i < 64 * 48; ++i) rgba.insert(rgba.end(), {40, 90, static_cast<uint8_t>(i % 255), 255});
  z.Add("ppt/media/image1.png", PdfPngEncode(64, 48, rgba, 0));
  return z.Finish();
}

void BM_PptxToPdf(benchmark::State& state) {
  const TBytes data = Presentation(200);
  int64_t slides = 0;
  for (auto _ : state) {
    // Each iteration needs a fresh document, because the page count read after the import is added
    // to the slide total.
    auto doc = TpdfDocument::Create();
    PdfImportPptx(*doc, data);
    slides += doc->PageCount();
    // Saving is timed too, so the rate covers the way from the PPTX bytes to the finished PDF
    // bytes.
    benchmark::DoNotOptimize(doc->SaveToBytes());
  }
  state.counters["slides/s"] = benchmark::Counter(static_cast<double>(slides), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PptxToPdf)->Unit(benchmark::kMillisecond);

}  // namespace
