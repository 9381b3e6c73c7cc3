/*
 * Builds small PowerPoint packages in memory from XML literals, imports them, and checks the
 * outcome. The first tests call TPptxConverter directly for paths, relationships, colours and
 * placeholder lookup. The later ones go through Convert, which zips a package, imports it into a
 * new PDF document and saves that to a temporary directory, where command-line tools read back
 * page counts, words, pixels or raw syntax. A test sets only the parts it cares about, before
 * zipping, because TPackage::Zip fills in just those that are absent. Expected positions are in
 * points from the top left of the slide.
 */
#include "pdf/office/zefPdf.Pptx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.MiniXml.h"
#include "pdf/image/zefPdf.Images.h"
#include "platform/rtl/zefRtl.Zip.h"
#include "tests/common/TestSupport.h"
#include "tests/pdf/FlowOracle.h"
#include "tests/pdf/PageRaster.h"

namespace zefPdf_Pptx_test {

using namespace zef::test;
using namespace zef::test::flow;

namespace {

// Pasted into root elements, and into fragments parsed on their own, so that the a:, r: and p:
// prefixes are declared. It ends without a space, so attributes appended after it must bring their
// own leading space.
constexpr const char* kNs =
    R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" )"
    R"(xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main")";

// One point is 12700 EMU, so Emu(0.5) gives "6350". The result passes through a 64-bit integer;
// values beyond that range, such as 1e300, are therefore written as literals in the tests that
// need them.
std::string Emu(double pt) { return std::to_string(static_cast<int64_t>(std::llround(pt * 12700))); }

// attrs is pasted directly behind the tag name, so a non-empty value has to start with a space.
std::string Xfrm(double x, double y, double w, double h, const std::string& attrs = "") {
  return "<a:xfrm" + attrs + "><a:off x=\"" + Emu(x) + "\" y=\"" + Emu(y) + "\"/><a:ext cx=\"" + Emu(w) +
         "\" cy=\"" + Emu(h) + "\"/></a:xfrm>";
}

// text goes in unescaped, so it must already be valid XML. rPr and pPr are whole elements; pPr has
// to stand before the run.
std::string Para(const std::string& text, const std::string& rPr = "", const std::string& pPr = "") {
  return "<a:p>" + pPr + "<a:r>" + rPr + "<a:t>" + text + "</a:t></a:r></a:p>";
}

// The empty lstStyle gives the shape no text style of its own, so font sizes have to come from the
// run or from the inherited styles.
std::string Body(const std::string& paras, const std::string& bodyPr = "<a:bodyPr/>") {
  return "<p:txBody>" + bodyPr + "<a:lstStyle/>" + paras + "</p:txBody>";
}

// A shape; ph is the placeholder element ("" for none), spPr what goes inside spPr.
std::string Sp(const std::string& spPr, const std::string& body = "", const std::string& ph = "") {
  // With an empty spPr the shape has no frame of its own, which is how the tests force the frame
  // to be taken from the layout or master placeholder.
  return "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"s\"/><p:cNvSpPr/><p:nvPr>" + ph + "</p:nvPr></p:nvSpPr><p:spPr>" +
         spPr + "</p:spPr>" + body + "</p:sp>";
}

std::string Solid(const std::string& hex) { return "<a:solidFill><a:srgbClr val=\"" + hex + "\"/></a:solidFill>"; }

// The Type is the same dummy "t" for all entries, so looking up a part by kind can only succeed
// through its target path. Order and repeated ids are kept as given.
std::string Rels(const std::vector<std::pair<std::string, std::string>>& rels) {
  std::string s = R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
  for (const auto& [id, target] : rels) s += "<Relationship Id=\"" + id + "\" Type=\"t\" Target=\"" + target + "\"/>";
  return s + "</Relationships>";
}

// lt1 carries no lastClr, so the bg1 check also covers a system colour without a stored value. The
// heading and body fonts differ so that ThemeFont's answers can be told apart.
const std::string kTheme = std::string("<a:theme ") + kNs +
                           R"(><a:themeElements><a:clrScheme name="x">)"
                           R"(<a:dk1><a:sysClr val="windowText" lastClr="000000"/></a:dk1>)"
                           R"(<a:lt1><a:sysClr val="window"/></a:lt1>)"
                           R"(<a:dk2><a:srgbClr val="44546A"/></a:dk2><a:lt2><a:srgbClr val="E7E6E6"/></a:lt2>)"
                           R"(<a:accent1><a:srgbClr val="4472C4"/></a:accent1><a:accent2><a:srgbClr val="ED7D31"/></a:accent2>)"
                           R"(</a:clrScheme><a:fontScheme name="f"><a:majorFont><a:latin typeface="Liberation Serif"/></a:majorFont>)"
                           R"(<a:minorFont><a:latin typeface="Liberation Sans"/></a:minorFont></a:fontScheme></a:themeElements></a:theme>)";

// Slides name colours by role and this map leads to the theme slot: tx2 goes to dk2, which kTheme
// defines as 44546A.
const std::string kClrMap =
    R"(<p:clrMap bg1="lt1" tx1="dk1" bg2="lt2" tx2="dk2" accent1="accent1" accent2="accent2" accent3="accent3" )"
    R"(accent4="accent4" accent5="accent5" accent6="accent6" hlink="hlink" folHlink="folHlink"/>)";

// A presentation package built from XML literals: master (title and body placeholders with
// prompts), one layout, the theme, and one part per slide body.
struct TPackage {
  // Package path to content. An entry set by a test before Zip wins over the default. Zip also
  // stores its defaults here, so once it has run, later changes to the other fields no longer
  // reach parts that already exist.
  std::map<std::string, std::string> Parts;
  std::string SldSz;  // whole element or empty
  // Shape XML for the inside of each slide's spTree. SlideAttrs runs parallel to it and Zip reads
  // both with the same index, so slides should be added through Add.
  std::vector<std::string> Slides;
  std::vector<std::string> SlideAttrs;
  // The first two shapes are placeholders whose text is only a prompt and must not reach a page.
  // The third has no placeholder element, so "Fusszeile" is the one master text expected on
  // slides.
  std::string MasterTree = Sp(Xfrm(40, 20, 640, 80), Body(Para("Mastertitel")), "<p:ph type=\"title\"/>") +
                           Sp(Xfrm(40, 120, 640, 380), Body(Para("Mastertext")), "<p:ph idx=\"1\"/>") +
                           Sp(Xfrm(600, 500, 100, 30), Body(Para("Fusszeile")));
  // The whole background element, or empty; it is placed ahead of the shape tree.
  std::string MasterBg;
  // The title has no frame and there is no body placeholder, so both frames have to be found one
  // level up, in the master.
  std::string LayoutTree = Sp("", Body(Para("Layouttitel")), "<p:ph type=\"title\"/>");
  std::string LayoutAttrs;
  // Sizes are in hundredths of a point: 4400 is 44 points for titles, 2800 is 28 points for body
  // text.
  std::string MasterStyles =
      R"(<p:txStyles><p:titleStyle><a:lvl1pPr><a:defRPr sz="4400"/></a:lvl1pPr></p:titleStyle>)"
      R"(<p:bodyStyle><a:lvl1pPr><a:defRPr sz="2800"/></a:lvl1pPr></p:bodyStyle><p:otherStyle/></p:txStyles>)";

  // attrs lands directly behind kNs in the root tag, hence the leading space in values such as "
  // show=\"0\"".
  void Add(const std::string& tree, const std::string& attrs = "") {
    Slides.push_back(tree);
    SlideAttrs.push_back(attrs);
  }

  // Completes Parts and writes them to an archive. Calling it again is harmless to earlier
  // content, since present parts are left alone; several tests call it more than once on the same
  // package.
  TBytes Zip() {
    std::string list, presRels;
    std::vector<std::pair<std::string, std::string>> rels;
    for (size_t i = 0; i < Slides.size(); ++i) {
      const std::string n = std::to_string(i + 1);
      // Slide relationship ids start at rId10, so they cannot collide with rId1, which the master
      // uses. The first slide gets id 256, rId10 and slides/slide1.xml.
      list += "<p:sldId id=\"" + std::to_string(256 + i) + "\" r:id=\"rId" + std::to_string(10 + i) + "\"/>";
      rels.emplace_back("rId" + std::to_string(10 + i), "slides/slide" + n + ".xml");
      // try_emplace keeps a part the test has already supplied; plain assignment would overwrite
      // every override.
      Parts.try_emplace("ppt/slides/slide" + n + ".xml", std::string("<p:sld ") + kNs + SlideAttrs[i] +
                                                             "><p:cSld><p:spTree>" + Slides[i] +
                                                             "</p:spTree></p:cSld></p:sld>");
      // image1.png is related by default but exists only if a test puts it into Parts.
      Parts.try_emplace("ppt/slides/_rels/slide" + n + ".xml.rels",
                        Rels({{"rId1", "../slideLayouts/slideLayout1.xml"}, {"rId2", "../media/image1.png"}}));
    }
    rels.emplace_back("rId1", "slideMasters/slideMaster1.xml");
    Parts.try_emplace("ppt/presentation.xml", std::string("<p:presentation ") + kNs + ">" + SldSz +
                                                  "<p:sldIdLst>" + list + "</p:sldIdLst></p:presentation>");
    Parts.try_emplace("ppt/_rels/presentation.xml.rels", Rels(rels));
    Parts.try_emplace("ppt/slideLayouts/slideLayout1.xml", std::string("<p:sldLayout ") + kNs + LayoutAttrs +
                                                               "><p:cSld><p:spTree>" + LayoutTree +
                                                               "</p:spTree></p:cSld></p:sldLayout>");
    Parts.try_emplace("ppt/slideLayouts/_rels/slideLayout1.xml.rels",
                      Rels({{"rId1", "../slideMasters/slideMaster1.xml"}}));
    Parts.try_emplace("ppt/slideMasters/slideMaster1.xml", std::string("<p:sldMaster ") + kNs + "><p:cSld>" +
                                                               MasterBg + "<p:spTree>" + MasterTree +
                                                               "</p:spTree></p:cSld>" + kClrMap + MasterStyles +
                                                               "</p:sldMaster>");
    Parts.try_emplace("ppt/slideMasters/_rels/slideMaster1.xml.rels",
                      Rels({{"rId1", "../slideLayouts/slideLayout1.xml"}, {"rId2", "../theme/theme1.xml"}}));
    Parts.try_emplace("ppt/theme/theme1.xml", kTheme);
    TZipWriter w;
    // The map is sorted, so archive entries come in path order and not in the order in which a
    // reader follows the relationships.
    for (const auto& [name, text] : Parts) w.Add(name, text);
    return w.Finish();
  }
};

// Returns the path of the saved PDF. The package is not const because Zip fills it. Calls with the
// default name in one directory share one file name, so a result should be read before the next
// conversion.
std::string Convert(TPackage& pkg, const TTempDir& dir, const std::string& name = "out.pdf") {
  auto doc = TpdfDocument::Create();
  PdfImportPptx(*doc, pkg.Zip());
  return SavePdf(*doc, dir, name);
}

void ExpectColor(const TPptxColor& c, double r, double g, double b, const std::string& what) {
  // The size check leaves this helper before the index reads below; an unresolved colour is an
  // empty vector.
  ASSERT_EQ(c.size(), 3u) << what;
  // 0.002 is about half of one 8-bit colour step (1/255 is roughly 0.0039), so neighbouring byte
  // values do not pass as equal.
  EXPECT_NEAR(c[0], r, 0.002) << what;
  EXPECT_NEAR(c[1], g, 0.002) << what;
  EXPECT_NEAR(c[2], b, 0.002) << what;
}

void ExpectPixel(const TRaster& r, int x, int y, const std::vector<double>& rgb, const std::string& what) {
  ASSERT_GT(r.W, x) << what;
  const uint8_t* p = r.At(x, y);
  // Expected channels run from 0 to 1 and are scaled to bytes here. The tolerance of 3 leaves room
  // for rounding in the PDF numbers and the renderer.
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], rgb[c] * 255, 3) << what << " channel " << c;
}

// Colours from Python's colorsys, the independent HLS reference: "r g b" per line.
std::vector<std::vector<double>> ColorsysCases(const std::string& script) {
  // The import line is put in front, so a script must begin at column zero; indented code would be
  // a Python syntax error.
  const TRunResult r = RunProgram({"/usr/bin/python3", "-c", "import colorsys\n" + script});
  std::vector<std::vector<double>> out;
  size_t pos = 0;
  while (pos < r.Output.size()) {
    size_t e = r.Output.find('\n', pos);
    if (e == std::string::npos) e = r.Output.size();
    std::vector<double> v;
    size_t a = pos;
    while (a < e) {
      size_t b = r.Output.find(' ', a);
      // The last number of a line has no space after it. The search then finds one in a later line
      // or none at all, and the end is clamped to the line end.
      if (b == std::string::npos || b > e) b = e;
      v.push_back(Num(r.Output.substr(a, b - a)));
      a = b + 1;
    }
    // Lines without exactly three numbers are dropped, so a failing script shows up as too few
    // cases and callers must check the count.
    if (v.size() == 3) out.push_back(v);
    pos = e + 1;
  }
  return out;
}

// A single-colour, fully opaque image with four bytes per pixel, so 4 by 4 pixels give 64 bytes
// before encoding.
TBytes Png(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  TBytes rgba;
  for (int i = 0; i < w * h; ++i) rgba.insert(rgba.end(), {r, g, b, 255});
  return PdfPngEncode(w, h, rgba, 0);
}

}  // namespace

TEST(PptxPackage, PathsRelationshipsAndOrder) {
  const struct {
    const char* In;
    const char* Out;
  } paths[] = {{"ppt/slides/../slideLayouts/slideLayout2.xml", "ppt/slideLayouts/slideLayout2.xml"},
               {"./a//b/./c", "a/b/c"},
               {"ppt/slides/../../../../x", "x"},
               {"", ""}};
  // In the third path, two of the four ".." use up ppt and slides; the other two have nothing left
  // to remove and are ignored, which leaves "x".
  for (const auto& p : paths) EXPECT_EQ(TPptxConverter::NormalizePath(p.In), p.Out) << p.In;

  TPackage pkg;
  pkg.Add("");
  // Set before Zip, so the default relationships are not used. The list mixes a relative target,
  // one that starts at the package root, one that climbs too far, and rId2 twice.
  pkg.Parts["ppt/slides/_rels/slide1.xml.rels"] =
      Rels({{"rId9", "../theme/themeZ.xml"}, {"rId1", "../slideLayouts/slideLayout1.xml"},
            {"rId2", "/ppt/media/image1.png"}, {"rId3", "../../../../x"}, {"rId2", "/ppt/media/image2.png"}}) ;
  // Rels cannot write a TargetMode, so the external entry is spliced in before the closing tag.
  // Its target is named like a layout, which must not disturb the slideLayout lookup below.
  pkg.Parts["ppt/slides/_rels/slide1.xml.rels"].insert(
      pkg.Parts["ppt/slides/_rels/slide1.xml.rels"].rfind("</Relationships>"),
      R"(<Relationship Id="rId4" TargetMode="External" Target="http://example.org/slideLayout9.xml"/>)");
  auto doc = TpdfDocument::Create();
  TPptxConverter c(doc.get(), pkg.Zip());
  TPptxPart* slide = c.LoadPart("ppt/slides/slide1.xml");
  ASSERT_NE(slide, nullptr);
  // Comparing pointers shows that the second call hands back the same part and does not parse a
  // new one.
  EXPECT_EQ(c.LoadPart("ppt/slides/slide1.xml"), slide) << "cached";
  EXPECT_EQ(c.LoadPart("ppt/slides/slide7.xml"), nullptr);
  EXPECT_EQ(c.LoadPart(""), nullptr);
  EXPECT_EQ(slide->Rel("rId1"), "ppt/slideLayouts/slideLayout1.xml");
  EXPECT_EQ(slide->Rel("rId2"), "ppt/media/image2.png") << "a repeated id overwrites";
  EXPECT_EQ(slide->Rel("rId3"), "x") << "never above the package root";
  EXPECT_EQ(slide->Rel("rId4"), "") << "external relationships are skipped";
  // The package holds no themeZ.xml, so this answer comes from the relationships alone, without
  // opening the target.
  EXPECT_EQ(TPptxConverter::FindRelTarget(slide, "theme"), "ppt/theme/themeZ.xml");
  EXPECT_EQ(TPptxConverter::FindRelTarget(slide, "slideLayout"), "ppt/slideLayouts/slideLayout1.xml");
  EXPECT_EQ(TPptxConverter::FindRelTarget(slide, "slideMaster"), "");

  EXPECT_TRUE(PdfIsPptx(pkg.Zip()));
  TZipWriter other;
  other.Add("word/document.xml", "<w/>");
  EXPECT_FALSE(PdfIsPptx(other.Finish()));
  // This starts with the zip signature but holds no archive, so the signature alone must not be
  // enough.
  EXPECT_FALSE(PdfIsPptx(ToBytes("PK\3\4 not really")));
  EXPECT_FALSE(PdfIsPptx(ToBytes("PK")));
  EXPECT_THROW(PdfImportPptx(*doc, ToBytes("no zip at all")), Exception);
  try {
    auto d = TpdfDocument::Create();
    PdfImportPptx(*d, other.Finish());
    // Reached only if the import returns normally; the exception it should raise skips this line.
    ADD_FAILURE() << "no presentation part";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Keine PowerPoint-Präsentation (ppt/presentation.xml fehlt).");
  }
}

TEST(PptxPackage, ThemeColoursAndTransforms) {
  TPackage pkg;
  pkg.Add("");
  auto doc = TpdfDocument::Create();
  TPptxConverter c(doc.get(), pkg.Zip());
  // Without a master: the scheme defaults.
  c.LoadTheme(nullptr);
  // Wraps a fragment in a fill element that declares the namespaces, as it is parsed without a
  // surrounding document. An empty fragment gives a fill with no colour child.
  auto color = [&](const std::string& xml) {
    auto n = PdfParseXml(std::string("<a:solidFill ") + kNs + ">" + xml + "</a:solidFill>", true);
    return c.ResolveColor(n.get());
  };
  // These two must run before the real theme is loaded below: the same converter then answers
  // accent1 with the theme's blue and no longer with black.
  ExpectColor(color(R"(<a:schemeClr val="bg1"/>)"), 1, 1, 1, "bg1 without theme");
  ExpectColor(color(R"(<a:schemeClr val="accent1"/>)"), 0, 0, 0, "accent1 without theme");
  // The master part is the starting point; its relationships lead to theme1.xml.
  c.LoadTheme(c.LoadPart("ppt/slideMasters/slideMaster1.xml"));
  // "+mj-lt" stands for the heading font, an empty name falls back to the body font, and a real
  // font name passes through unchanged.
  EXPECT_EQ(c.ThemeFont("+mj-lt"), "Liberation Serif");
  EXPECT_EQ(c.ThemeFont(""), "Liberation Sans");
  EXPECT_EQ(c.ThemeFont("Arial"), "Arial");
  // Expected transforms: Python colorsys on 4472C4.
  const struct {
    // Luminance changes work on the HLS lightness: 4472C4 has 0.5176, and 20 % plus 80 % gives
    // 0.9035. Tint and shade work per channel: red 0.2667 becomes 0.2667 * 0.4 + 0.6 = 0.7067 with
    // tint 40 %, and 0.1333 with shade 50 %.
    const char* Xml;
    double R, G, B;
  } cases[] = {
      {R"(<a:schemeClr val="bg1"/>)", 1, 1, 1},
      {R"(<a:schemeClr val="tx2"/>)", 0x44 / 255.0, 0x54 / 255.0, 0x6A / 255.0},
      {R"(<a:schemeClr val="phClr"/>)", 0, 0, 0},
      {R"(<a:srgbClr val="4472c4"/>)", 0.266667, 0.447059, 0.768627},
      {R"(<a:srgbClr val="4472C4"><a:lumMod val="75000"/></a:srgbClr>)", 0.186227, 0.331420, 0.590244},
      {R"(<a:schemeClr val="accent1"><a:lumMod val="20000"/><a:lumOff val="80000"/></a:schemeClr>)", 0.853333,
       0.889412, 0.953725},
      {R"(<a:srgbClr val="4472C4"><a:tint val="40000"/></a:srgbClr>)", 0.706667, 0.778824, 0.907451},
      {R"(<a:srgbClr val="4472C4"><a:shade val="50000"/></a:srgbClr>)", 0.133333, 0.223529, 0.384314},
      {R"(<a:sysClr val="window"/>)", 0, 0, 0},
      {R"(<a:prstClr val="red"/>)", 1, 0, 0},
      {R"(<a:prstClr val="blue"/>)", 0, 0, 0},
  };
  for (const auto& k : cases) ExpectColor(color(k.Xml), k.R, k.G, k.B, k.Xml);
  // A colour that cannot be read must give an empty vector, which callers can tell from black: too
  // few digits, digits that are not hex, an element that is not handled, and no element at all.
  for (const char* none : {R"(<a:srgbClr val="FFF"/>)", R"(<a:srgbClr val="GG0000"/>)", R"(<a:scrgbClr r="0"/>)", ""})
    EXPECT_TRUE(color(none).empty()) << none;
}

TEST(PptxPackage, PlaceholderLookup) {
  TPackage pkg;
  // The x offsets 1 to 4 serve as labels showing which shape was picked. The fourth has no
  // placeholder element and must never match.
  pkg.LayoutTree = Sp(Xfrm(1, 1, 1, 1), "", "<p:ph type=\"body\" idx=\"4\"/>") +
                   Sp(Xfrm(2, 2, 2, 2), "", "<p:ph type=\"obj\" idx=\"1\"/>") +
                   Sp(Xfrm(3, 3, 3, 3), "", "<p:ph type=\"title\"/>") + Sp(Xfrm(4, 4, 4, 4));
  pkg.Add("");
  auto doc = TpdfDocument::Create();
  TPptxConverter c(doc.get(), pkg.Zip());
  const TPptxPart* layout = c.LoadPart("ppt/slideLayouts/slideLayout1.xml");
  // A dash stands for "nothing found", so hits and misses can be compared in the same way.
  auto offX = [](const TpdfXmlNode* n) { return n ? n->Find("off")->Attr("x") : std::string("-"); };
  // The second shape has type obj, yet its idx 1 equals the one asked for and beats the body shape
  // that comes first.
  EXPECT_EQ(offX(TPptxConverter::FindPlaceholder(layout, "body", "1")), Emu(2)) << "idx before class";
  EXPECT_EQ(offX(TPptxConverter::FindPlaceholder(layout, "subTitle", "")), Emu(1)) << "first of the class";
  EXPECT_EQ(offX(TPptxConverter::FindPlaceholder(layout, "ctrTitle", "")), Emu(3));
  EXPECT_EQ(offX(TPptxConverter::FindPlaceholder(layout, "dt", "")), "-");
  EXPECT_EQ(offX(TPptxConverter::FindPlaceholder(nullptr, "title", "")), "-");
  // A placeholder with neither type nor idx counts as body, with an empty idx.
  auto sp = PdfParseXml(Sp("", "", "<p:ph/>"), true);
  std::string type, idx;
  EXPECT_TRUE(TPptxConverter::PlaceholderOf(sp.get(), type, idx));
  EXPECT_EQ(type, "body");
  EXPECT_EQ(idx, "");
  const struct {
    const char* In;
    // The second argument, 7, is the fallback. It is returned for empty text, for non-numbers and
    // for 1e400, which overflows a double; a decimal such as "6350.0" is accepted.
    double Out;
  } emu[] = {{"12700", 1}, {"-25400", -2}, {"", 7}, {"x", 7}, {"1e400", 7}, {"6350.0", 0.5}};
  for (const auto& e : emu) EXPECT_DOUBLE_EQ(TPptxConverter::EmuToPt(e.In, 7), e.Out) << e.In;
}

TEST(PptxSlides, PagesSizesAndVisibility) {
  ZEF_REQUIRE_TOOLS("pdfinfo", "qpdf");
  TTempDir dir;
  const struct {
    const char* What;
    std::string SldSz;
    // One entry per slide, so the length of this list is the number of slides before hidden ones
    // are left out.
    std::vector<std::string> Attrs;
    // Cases with no visible slide still expect 1, since a page is produced at the slide size even
    // then. 12192000 EMU / 12700 is 960 points. A negative width ends at 3 points, a huge one at
    // 14400, and the unreadable height 1e400 falls back to 540.
    int Pages;
    const char* Size;
  } cases[] = {
      {"no sldSz", "", {"", ""}, 2, "720 x 540 pts"},
      {"16:9", "<p:sldSz cx=\"12192000\" cy=\"6858000\"/>", {""}, 1, "960 x 540 pts"},
      {"hidden slide", "", {" show=\"0\"", ""}, 1, "720 x 540 pts"},
      {"only hidden", "<p:sldSz cx=\"12192000\" cy=\"6858000\"/>", {" show=\"0\""}, 1, "960 x 540 pts"},
      {"negative size", "<p:sldSz cx=\"-1\" cy=\"6858000\"/>", {""}, 1, "3 x 540 pts"},
      {"huge size", "<p:sldSz cx=\"1e300\" cy=\"1e400\"/>", {""}, 1, "14400 x 540 pts"},
      {"no slides", "", {}, 1, "720 x 540 pts"},
  };
  for (const auto& k : cases) {
    TPackage pkg;
    pkg.SldSz = k.SldSz;
    for (const std::string& a : k.Attrs) pkg.Add(Sp(Xfrm(10, 10, 100, 50), Body(Para("Hallo"))), a);
    const std::string pdf = Convert(pkg, dir);
    EXPECT_EQ(InfoField(pdf, "Pages"), std::to_string(k.Pages)) << k.What;
    // Only the start is compared, because pdfinfo may add a paper name after the size.
    EXPECT_TRUE(InfoField(pdf, "Page    1 size").starts_with(k.Size)) << k.What << ": " << InfoField(pdf, "Page    1 size");
    EXPECT_EQ(QpdfCheck(pdf), 0) << k.What;
  }
}

TEST(PptxSlides, TextOrderPromptsAndMasterShapes) {
  ZEF_REQUIRE_TOOLS("pdftotext");
  TTempDir dir;
  // ctrTitle has to find the master's title placeholder and idx 1 its body. The unbound shape
  // stands between them so that the text order shows the slide's own sequence.
  const std::string slideTree = Sp("", Body(Para("Folientitel")), "<p:ph type=\"ctrTitle\"/>") +
                                Sp(Xfrm(40, 300, 600, 60), Body(Para("Zweiter"))) +
                                Sp("", Body(Para("Aufzählung")), "<p:ph idx=\"1\"/>");
  const struct {
    const char* What;
    std::string SlideAttr, LayoutAttr;
    // The whole text is compared, so a prompt such as "Mastertitel" or "Layouttitel" leaking onto
    // the page makes the case fail.
    const char* Text;
  } cases[] = {
      {"master and layout shown", "", "", "Fusszeile Folientitel Zweiter Aufzählung"},
      {"slide hides both", " showMasterSp=\"0\"", "", "Folientitel Zweiter Aufzählung"},
      {"layout hides the master", "", " showMasterSp=\"0\"", "Folientitel Zweiter Aufzählung"},
  };
  for (const auto& k : cases) {
    TPackage pkg;
    pkg.LayoutAttrs = k.LayoutAttr;
    pkg.Add(slideTree, k.SlideAttr);
    // Raw order: as the content stream draws it.
    std::string text;
    for (char ch : RunProgram({"pdftotext", "-raw", Convert(pkg, dir), "-"}).Output)
      if (ch == '\n' || ch == '\f') {
        // Line and page breaks shrink to one space, so the comparison does not depend on where the
        // text wraps.
        if (!text.empty() && text.back() != ' ') text += ' ';
      } else {
        text += ch;
      }
    EXPECT_EQ(Trim(text), k.Text) << k.What;
  }
  // Frames come from the layout's placeholder, then the master's: the title from the master
  // (layout title has no frame), the body from the master's idx 1.
  TPackage pkg;
  // A fresh package, because the one in the loop carried hiding attributes and went out of scope.
  pkg.Add(slideTree);
  const auto words = Words(Convert(pkg, dir));
  const TWord* title = FindWord(words, "Folientitel");
  const TWord* body = FindWord(words, "Aufzählung");
  ASSERT_TRUE(title && body);
  EXPECT_GT(title->XMin, 40);
  EXPECT_LT(title->XMin, 60);
  // No anchor is set anywhere in this package, so the centring has to come from the title being a
  // title; the body below stays at the top.
  EXPECT_NEAR((title->YMin + title->YMax) / 2, 60, 6) << "title centred in 20..100";
  EXPECT_NEAR(title->YMax - title->YMin, 44 * 1.15, 12) << "44-point title style";
  EXPECT_NEAR(body->YMin, 124, 6) << "body at the top of 120..500";
}

TEST(PptxText, AnchorsInsetsAndAutofit) {
  ZEF_REQUIRE_TOOLS("pdftotext");
  TTempDir dir;
  TPackage pkg;
  auto box = [](double x, const std::string& word, const std::string& bodyPr, const std::string& extra = "") {
    // Frames span y 100 to 400. With the default inset of 3.6 points the text area is 103.6 to
    // 396.4, its middle 250; the checks below rest on these numbers.
    return Sp(Xfrm(x, 100, 150, 300), Body(Para(word) + extra, bodyPr));
  };
  pkg.Add(box(10, "Oben", "<a:bodyPr/>") + box(170, "Mitte", "<a:bodyPr anchor=\"ctr\"/>") +
          box(330, "Unten", "<a:bodyPr anchor=\"b\"/>", "<a:p/><a:p><a:endParaRPr/></a:p><a:p/>") +
          box(490, "Eingerueckt", "<a:bodyPr lIns=\"381000\" tIns=\"254000\"/>") +
          Sp(Xfrm(10, 420, 700, 100),
             Body(Para("Klein", "<a:rPr sz=\"4400\"/>"), "<a:bodyPr><a:normAutofit fontScale=\"62500\"/></a:bodyPr>")));
  const auto words = Words(Convert(pkg, dir));
  const TWord* top = FindWord(words, "Oben");
  const TWord* mid = FindWord(words, "Mitte");
  const TWord* bottom = FindWord(words, "Unten");
  const TWord* inset = FindWord(words, "Eingerueckt");
  const TWord* small = FindWord(words, "Klein");
  ASSERT_TRUE(top && mid && bottom && inset && small);
  EXPECT_NEAR(top->YMin, 103.6, 4);
  EXPECT_NEAR((mid->YMin + mid->YMax) / 2, 250, 4);
  // If the three empty paragraphs counted, the word would sit several lines higher, well outside
  // the tolerance.
  EXPECT_NEAR(bottom->YMax, 396.4, 6) << "trailing empty paragraphs do not count";
  // lIns 381000 is 30 points and tIns 254000 is 20 points, measured from the frame at 490, 100.
  EXPECT_NEAR(inset->XMin, 490 + 30, 2);
  EXPECT_NEAR(inset->YMin, 120, 4);
  // 44 * 0.625 = 27.5, so the word is about 31.6 points high. Unscaled it would be about 50.6,
  // beyond the tolerance.
  EXPECT_NEAR(small->YMax - small->YMin, 27.5 * 1.15, 6) << "44 points scaled to 27.5";
}

TEST(PptxText, BulletsNumberingAndLevels) {
  ZEF_REQUIRE_TOOLS("pdftotext");
  TTempDir dir;
  const std::string alpha = "<a:pPr><a:buAutoNum type=\"alphaLcParenR\"/></a:pPr>";
  const std::string arabic = "<a:pPr><a:buAutoNum type=\"arabicPeriod\" startAt=\"5\"/></a:pPr>";
  TPackage pkg;
  // The empty paragraph ends the running list, so "drei" starts again at a) and does not become
  // c). The bullet is the private-use character U+F0A7, expected as an ordinary bullet, and lvl 12
  // lies past the nine levels of the format but must not lose its text.
  pkg.Add(Sp(Xfrm(10, 10, 600, 400),
             Body(Para("eins", "", alpha) + Para("zwei", "", alpha) + "<a:p/>" + Para("drei", "", alpha) + "<a:p/>" +
                  Para("fuenf", "", arabic) + Para("Punkt", "", "<a:pPr><a:buChar char=\"\xEF\x82\xA7\"/></a:pPr>") +
                  Para("tief", "", "<a:pPr lvl=\"12\"/>"))));
  const std::string text = PlainText(Convert(pkg, dir));
  for (const char* s : {"a) eins", "b) zwei", "a) drei", "5. fuenf", "\xE2\x80\xA2 Punkt", "tief"})
    EXPECT_NE(text.find(s), std::string::npos) << s << " in " << text;
}

TEST(PptxShapes, FillsTablesAndColours) {
  ZEF_REQUIRE_TOOLS("pdftoppm", "qpdf");
  TTempDir dir;
  TPackage pkg;
  // The cell has no fill, so its background can only come from the table style.
  const std::string cell = "<a:tc><a:txBody><a:bodyPr/><a:p><a:r><a:t>x</a:t></a:r></a:p></a:txBody><a:tcPr/></a:tc>";
  // Three rows of 30 points put the row tops at 20, 50 and 80; the pixels probed later lie 5
  // points below each.
  const std::string row = "<a:tr h=\"" + Emu(30) + "\">" + cell + cell + "</a:tr>";
  const std::string table =
      "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"5\" name=\"t\"/><p:cNvGraphicFramePr/><p:nvPr/>"
      "</p:nvGraphicFramePr><p:xfrm><a:off x=\"" + Emu(400) + "\" y=\"" + Emu(20) + "\"/><a:ext cx=\"" + Emu(200) +
      "\" cy=\"" + Emu(90) + "\"/></p:xfrm>" +
      "<a:graphic><a:graphicData><a:tbl><a:tblPr firstRow=\"1\" bandRow=\"1\"><a:tableStyleId>"
      "{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}</a:tableStyleId></a:tblPr><a:tblGrid><a:gridCol w=\"" + Emu(100) +
      "\"/><a:gridCol w=\"" + Emu(100) + "\"/></a:tblGrid>" + row + row + row + "</a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
  const std::string scheme = "<a:solidFill><a:schemeClr val=\"accent1\">%s</a:schemeClr></a:solidFill>";
  // Works on a copy of scheme, so each call replaces the marker with its own colour transforms.
  auto fill = [&](const std::string& mods) {
    std::string s = scheme;
    return s.replace(s.find("%s"), 2, mods);
  };
  // The group maps a child space of 400 x 200 onto 200 x 100, a scale of 0.5. Its child at (200,
  // 0), 100 wide, therefore lands at 100 + 200 * 0.5 = 200 and y 300, 50 points wide.
  pkg.Add(Sp(Xfrm(20, 20, 60, 60) + "<a:prstGeom prst=\"ellipse\"/>" + Solid("FF0000")) +
          Sp(Xfrm(100, 20, 60, 60) + fill("<a:lumMod val=\"75000\"/>")) +
          Sp(Xfrm(180, 20, 60, 60) + fill("<a:lumMod val=\"20000\"/><a:lumOff val=\"80000\"/>")) +
          Sp(Xfrm(260, 20, 60, 60) + fill("<a:tint val=\"40000\"/>")) +
          Sp(Xfrm(20, 200, 60, 60) + fill("<a:shade val=\"50000\"/>")) +
          Sp(Xfrm(100, 200, 60, 60) + "<a:custGeom/>" + Solid("00FF00")) +
          "<p:cxnSp><p:nvCxnSpPr><p:cNvPr id=\"3\" name=\"c\"/><p:cNvCxnSpPr/><p:nvPr/></p:nvCxnSpPr><p:spPr>" +
          Xfrm(180, 200, 60, 60) + Solid("0000FF") + "</p:spPr></p:cxnSp>" +
          "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"4\" name=\"g\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr>"
          "<a:xfrm><a:off x=\"" + Emu(100) + "\" y=\"" + Emu(300) + "\"/><a:ext cx=\"" + Emu(200) + "\" cy=\"" +
          Emu(100) + "\"/><a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"" + Emu(400) + "\" cy=\"" + Emu(200) +
          "\"/></a:xfrm></p:grpSpPr>" + Sp(Xfrm(200, 0, 100, 100) + Solid("FF00FF")) + "</p:grpSp>" + table);
  const std::string pdf = Convert(pkg, dir);
  EXPECT_EQ(QpdfCheck(pdf), 0);
  // At 72 dpi one pixel is one point, so the frame coordinates above serve as pixel positions.
  const TRaster r = RenderPage(pdf, 1, 72);
  ASSERT_EQ(r.W, 720);
  // The order of the printed colours is the order of the indexes used below: two luminance
  // changes, tint, shade, then header row, first band and second band.
  const auto expected = ColorsysCases(R"(
c = (0x44/255, 0x72/255, 0xC4/255)
h, l, s = colorsys.rgb_to_hls(*c)
for rgb in (colorsys.hls_to_rgb(h, l * 0.75, s), colorsys.hls_to_rgb(h, min(1, l * 0.2 + 0.8), s),
            [x * 0.4 + 0.6 for x in c], [x * 0.5 for x in c], c, [x * 0.4 + 0.6 for x in c], [x * 0.2 + 0.8 for x in c]):
    print(*rgb)
)");
  // Guards the index reads below if Python failed or printed less.
  ASSERT_EQ(expected.size(), 7u);
  ExpectPixel(r, 50, 50, {1, 0, 0}, "ellipse centre");
  // Inside the 20..80 frame but outside the curve, so a fill drawn as a plain rectangle would be
  // caught.
  ExpectPixel(r, 22, 22, {1, 1, 1}, "outside the ellipse");
  ExpectPixel(r, 130, 50, expected[0], "lumMod");
  ExpectPixel(r, 210, 50, expected[1], "lumMod + lumOff");
  ExpectPixel(r, 290, 50, expected[2], "tint");
  ExpectPixel(r, 50, 230, expected[3], "shade");
  ExpectPixel(r, 130, 230, {0, 1, 0}, "custom geometry as a rectangle");
  // Inside the connector's frame but well off its diagonal, so the line itself cannot colour this
  // pixel.
  ExpectPixel(r, 230, 210, {1, 1, 1}, "connector never filled");
  ExpectPixel(r, 225, 325, {1, 0, 1}, "group child at (200, 300), 50 x 50");
  // An unscaled child would reach to x 300 and cover this point.
  ExpectPixel(r, 260, 325, {1, 1, 1}, "beyond the scaled child");
  // x 480 lies near the right edge of the first column, clear of the letter at its left.
  ExpectPixel(r, 480, 25, expected[4], "header row in accent1");
  ExpectPixel(r, 480, 55, expected[5], "first band, tint 0.4");
  ExpectPixel(r, 480, 85, expected[6], "second band, tint 0.2");
}

TEST(PptxShapes, PicturesAndBackgrounds) {
  ZEF_REQUIRE_TOOLS("pdftoppm");
  TTempDir dir;
  auto pic = [](const std::string& id, double x) {
    return "<p:pic><p:nvPicPr><p:cNvPr id=\"7\" name=\"p\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill>"
           "<a:blip r:embed=\"" + id + "\"/></p:blipFill><p:spPr>" + Xfrm(x, 100, 80, 80) + "</p:spPr></p:pic>";
  };
  TPackage pkg;
  pkg.MasterBg = "<p:bg><p:bgPr>" + Solid("FFFF00") + "</p:bgPr></p:bg>";
  // rId99 has no relationship at all; such a picture must not stop the import.
  pkg.Add(pic("rId2", 100) + pic("rId3", 300) + pic("rId99", 500));
  // The slide must be added even though its XML is replaced below, because Zip lists only the
  // slides counted here in the presentation.
  pkg.Add("");
  pkg.Parts["ppt/slides/_rels/slide1.xml.rels"] = Rels({{"rId1", "../slideLayouts/slideLayout1.xml"},
                                                        {"rId2", "../media/image1.png"},
                                                        {"rId3", "../media/image2.gif"}});
  pkg.Parts["ppt/slides/slide2.xml"] = std::string("<p:sld ") + kNs + "><p:cSld><p:bg><p:bgPr><a:blipFill>"
                                       "<a:blip r:embed=\"rId3\"/></a:blipFill><a:noFill/></p:bgPr></p:bg>"
                                       "<p:spTree/></p:cSld></p:sld>";
  pkg.Parts["ppt/slides/_rels/slide2.xml.rels"] = pkg.Parts["ppt/slides/_rels/slide1.xml.rels"];
  const TBytes png = Png(4, 4, 0, 0, 255);
  pkg.Parts["ppt/media/image1.png"] = ToString(png);
  // The header is that of a GIF but no image data follows, so nothing can be drawn.
  pkg.Parts["ppt/media/image2.gif"] = "GIF89a not supported";
  const std::string pdf = Convert(pkg, dir);
  const TRaster one = RenderPage(pdf, 1, 72);
  ExpectPixel(one, 140, 140, {0, 0, 1}, "PNG picture");
  ExpectPixel(one, 340, 140, {1, 1, 0}, "GIF left out, master background shows");
  ExpectPixel(one, 10, 10, {1, 1, 0}, "master background");
  const TRaster two = RenderPage(pdf, 2, 72);
  // The slide's own background element replaces the master's even when it yields no paint;
  // otherwise this pixel would be yellow.
  ExpectPixel(two, 10, 10, {1, 1, 1}, "undecodable background picture and noFill leave white");
}

TEST(PptxHostile, DeepNestingZeroExtentsAndMissingSlides) {
  ZEF_REQUIRE_TOOLS("qpdf");
  TTempDir dir;
  {
    // 100,000 nested groups: the deep part is dropped, the shallow shape stays.
    std::string open, close;
    for (int i = 0; i < 100000; ++i) {
      open += "<p:grpSp>";
      close += "</p:grpSp>";
    }
    TPackage pkg;
    // The shallow shape stands before the nested groups, so dropping the deep part must not take
    // earlier siblings along.
    pkg.Add(Sp(Xfrm(10, 10, 100, 50), Body(Para("flach"))) + open + Sp(Xfrm(10, 100, 100, 50), Body(Para("tief"))) +
            close);
    const std::string pdf = Convert(pkg, dir, "deep.pdf");
    EXPECT_EQ(QpdfCheck(pdf), 0);
    const std::string text = PlainText(pdf);
    EXPECT_NE(text.find("flach"), std::string::npos);
    EXPECT_EQ(text.find("tief"), std::string::npos);
  }
  {
    // chExt 0 scales by 10^6 and huge offsets: every number stays finite and writable.
    TPackage pkg;
    // Used three times, one inside the other, so the scale factors multiply to 10^18 before the
    // shape's own large offset is applied.
    std::string g = "<p:grpSp><p:grpSpPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"" + Emu(100) + "\" cy=\"" +
                    Emu(100) + "\"/><a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"0\" cy=\"0\"/></a:xfrm></p:grpSpPr>";
    pkg.Add(g + g + g + Sp(Xfrm(1e9, 10, 100, 50) + Solid("FF0000"), Body(Para("weit"))) + "</p:grpSp></p:grpSp></p:grpSp>" +
            Sp("<a:xfrm><a:off x=\"1e400\" y=\"NaN\"/><a:ext cx=\"1e300\" cy=\"-1e300\"/></a:xfrm>" + Solid("00FF00")));
    const std::string pdf = Convert(pkg, dir, "scale.pdf");
    EXPECT_EQ(QpdfCheck(pdf), 0);
    // The qdf form unpacks the streams, so the numbers in the page content can be searched as
    // text. PDF has no exponent notation, hence the search for "e+".
    const std::string content = RunProgram({"qpdf", "--qdf", "--object-streams=disable", pdf, "-"}).Output;
    EXPECT_EQ(content.find("inf"), std::string::npos);
    EXPECT_EQ(content.find("nan"), std::string::npos);
    EXPECT_EQ(content.find("e+"), std::string::npos);
  }
  {
    // A slide list naming 10,000 missing slides and one present slide.
    TPackage pkg;
    pkg.Add(Sp(Xfrm(10, 10, 100, 50), Body(Para("da"))));
    // Called only to fill Parts, so that the generated XML can be edited below; Convert zips again
    // and keeps the edited parts.
    pkg.Zip();
    std::string list, rels;
    for (int i = 0; i < 10000; ++i) {
      list += "<p:sldId id=\"" + std::to_string(1000 + i) + "\" r:id=\"m" + std::to_string(i) + "\"/>";
      rels += "<Relationship Id=\"m" + std::to_string(i) + "\" Target=\"slides/missing" + std::to_string(i) + ".xml\"/>";
    }
    std::string& pres = pkg.Parts["ppt/presentation.xml"];
    // 12 is the length of the opening tag, so the absent slides come ahead of the real one. Ids
    // from 1000 and names starting with m avoid those Zip hands out.
    pres.insert(pres.find("<p:sldIdLst>") + 12, list);
    std::string& pr = pkg.Parts["ppt/_rels/presentation.xml.rels"];
    pr.insert(pr.rfind("</Relationships>"), rels);
    const std::string pdf = Convert(pkg, dir, "missing.pdf");
    // Entries whose part does not exist must add no blank pages, and the slide after them must
    // still be found.
    EXPECT_EQ(InfoField(pdf, "Pages"), "1");
  }
}

}  // namespace zefPdf_Pptx_test
