/*
 * Checks a page's way from its operator stream to tagged blocks stage by stage: operators recorded
 * with their graphics state, text gathered into lines, rulings turned into tables, lines put in
 * reading order, blocks classified. Small PDFs with fixed glyph widths are built in memory, and
 * each stage reads what the one before left in the shared TPageInfo, so the order of the calls
 * matters. Reading order and classification also get bare lines and blocks without a document.
 * Later tests compare the layout with poppler and mupdf and put very large or unbalanced content
 * through it.
 */
#include "pdf/access/zefPdf.AutoTag.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "pdf/access/zefPdf.AutoTag.Detail.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Errors.h"
#include "pdf/text/zefPdf.Text.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "tests/common/TestSupport.h"

namespace zefPdf_AutoTag_test {

using namespace zef::test;
using namespace zef::pdf::autotag;
using TLine = TTagger::TLine;
using TBlock = TTagger::TBlock;
using TPageInfo = TTagger::TPageInfo;

namespace {

std::string Stream(const std::string& dict, const std::string& data) {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// Every character of 32..122 is 500 units wide, so glyph boxes land on exact values: a glyph
// at size 10 is 5 wide.
std::string FontDict(const std::string& base) {
  std::string w;
  for (int i = 32; i <= 122; ++i) w += "500 ";
  return "<< /Type /Font /Subtype /Type1 /BaseFont /" + base + " /FirstChar 32 /LastChar 122 /Widths [" + w + "] >>";
}

// One 600 x 800 page with F1 (regular, object 4) and F2 (bold, object 5); content object 6,
// more objects from 7 on.
std::unique_ptr<TpdfDocument> PageDoc(const std::string& content, const std::string& extraRes = "",
                                      const std::vector<std::string>& more = {},
                                      const std::string& box = "0 0 600 800") {
  // An object's number is its place in this vector plus one. Tests write such numbers into
  // extraRes as plain text, for instance 7 0 R for the first entry of more, so the order here has
  // to stay.
  std::vector<std::string> objs = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [" + box + "] /Resources << /Font << /F1 4 0 R /F2 5 0 R >> " +
          extraRes + " >> /Contents 6 0 R >>",
      FontDict("Helvetica"), FontDict("Helvetica-Bold"), Stream("", content)};
  objs.insert(objs.end(), more.begin(), more.end());
  return TpdfDocument::LoadFromBytes(ToBytes(MakePdf(objs)), "");
}

// A page analysed by the tagger up to line building (and blocks when asked).
struct TAnalysed {
  // Doc and Tagger are owned; Info points at the page entry inside the tagger, which is kept
  // behind a unique_ptr and so stays in place when this struct is moved. Because Doc is declared
  // before Tagger, the tagger, which was given a plain pointer to the document, is destroyed
  // first.
  std::unique_ptr<TpdfDocument> Doc;
  std::unique_ptr<TTagger> Tagger;
  TPageInfo* Info = nullptr;
};

// Runs the tagger's stages on page 0 by hand. A call with blocks needs lines as well, since blocks
// are built from the lines; with lines off, only the recorded operators can be looked at.
TAnalysed Analyse(std::unique_ptr<TpdfDocument> doc, bool lines = true, bool blocks = false) {
  TAnalysed a;
  a.Doc = std::move(doc);
  a.Tagger = std::make_unique<TTagger>(a.Doc.get(), TpdfAutoTagOptions::Default());
  TpdfPage* page = a.Doc->GetPage(0);
  a.Info = a.Tagger->FPages.emplace_back(std::make_unique<TPageInfo>()).get();
  a.Info->PageBox = page->CropBox();
  a.Tagger->CapturePage(*a.Info, page);
  if (lines) {
    TpdfTextExtractor ex(a.Doc.get());
    a.Tagger->BuildLines(*a.Info, page, ex);
  }
  if (blocks) {
    a.Tagger->BuildBlocks(*a.Info);
    a.Tagger->ClassifyBlocks();
  }
  return a;
}

std::string U8(const std::u16string& s) { return Utf16ToUtf8(s); }

// nth counts from 0. The name is compared first, so nth goes down only on a match: with nth 1 the
// first match lowers it to 0 and the second one is returned. The result is -1 when there are too
// few matches.
int IndexOf(const TPageInfo& info, const std::string& name, int nth = 0) {
  for (size_t i = 0; i < info.Ops.size(); ++i)
    if (info.Ops[i].Name == name && nth-- == 0) return static_cast<int>(i);
  return -1;
}

void ExpectBox(const TpdfRect& r, double l, double b, double rt, double t) {
  EXPECT_NEAR(r.Left, l, 1e-9);
  EXPECT_NEAR(r.Bottom, b, 1e-9);
  EXPECT_NEAR(r.Right, rt, 1e-9);
  EXPECT_NEAR(r.Top, t, 1e-9);
}

std::vector<std::string> LineTexts(const TPageInfo& info) {
  std::vector<std::string> out;
  for (const auto& l : info.Lines)
    if (!l->Figure && l->Table < 0) out.push_back(U8(l->Text));
  return out;
}

// Text at (x, y) in F1 (or F2 when bold) at the size.
std::string Txt(double x, double y, const std::string& s, double size = 10, bool bold = false) {
  return "BT /" + std::string(bold ? "F2 " : "F1 ") + std::to_string(size) + " Tf " + std::to_string(x) + " " +
         std::to_string(y) + " Td (" + s + ") Tj ET\n";
}

}  // namespace

// ---- Capture --------------------------------------------------------------------------

TEST(AutoTagCapture, RecordsTable) {
  const std::string image = Stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "\x80");
  // The box is 10 by 10 and the form's matrix doubles it, so after a shift by (100, 100) the form
  // covers 100 to 120 both ways. The operators inside are there to show that they are not recorded
  // with the page's own.
  const std::string form = Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Matrix [2 0 0 2 0 0]", "0 0 5 5 re f (x) Tj");
  const std::string tform = Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /StructParents 3", "");
  // Fm2 carries StructParents and MC0 an MCID, both signs of a page already tagged; MC1 has only a
  // language and is no such sign.
  const std::string xres = "/XObject << /Im1 7 0 R /Fm1 8 0 R /Fm2 9 0 R >> /Properties << /MC0 << /MCID 4 >> /MC1 << /Lang (de) >> >>";
  struct {
    const char* Name;
    std::string Content;
    std::function<void(const TPageInfo&)> Check;
  } cases[] = {
      {"q cm path S Q", "q 1 0 0 1 100 200 cm 0 0 m 50 0 l S Q 0 0 m",
       [](const TPageInfo& p) {
         // Index 4 is S, after q, cm, m and l. The path runs from (0, 0) to (50, 0), shifted by
         // (100, 200); its box has no height but still counts as a box.
         const auto& s = p.Ops[4];
         EXPECT_EQ(s.Kind, TOpKind::okPaint);
         EXPECT_EQ(s.PathStart, 2);
         EXPECT_TRUE(s.HasBox);
         ExpectBox(s.Box, 100, 200, 150, 200);
         EXPECT_EQ(p.Ops[5].Name, "Q");
         // An operator holds the state from before it acts: Q still has depth 1 and the shifted
         // matrix, q has depth 0, and only the operator after Q is back at the identity.
         EXPECT_EQ(p.Ops[5].QDepth, 1);
         EXPECT_EQ(p.Ops[5].CTM.E, 100);
         EXPECT_EQ(p.Ops[6].CTM, TpdfMatrix::Identity());
         EXPECT_EQ(p.Ops[6].QDepth, 0);
         EXPECT_EQ(p.Ops[0].QDepth, 0);
         EXPECT_EQ(p.Ops[1].QDepth, 1);
       }},
      {"re f", "10 10 50 20 re f",
       [](const TPageInfo& p) {
         // Building a path gives no box. The painting operator gets it, with PathStart naming the
         // first operator of the path, so that a mark can enclose both.
         EXPECT_EQ(p.Ops[0].Kind, TOpKind::okOther);
         EXPECT_FALSE(p.Ops[0].HasBox);
         EXPECT_EQ(p.Ops[1].PathStart, 0);
         ExpectBox(p.Ops[1].Box, 10, 10, 60, 30);
       }},
      {"f without path", "f",
       [](const TPageInfo& p) {
         EXPECT_EQ(p.Ops[0].Kind, TOpKind::okPaint);
         // Without a path, PathStart is the operator's own index, so the range from PathStart to
         // the operator is valid even then.
         EXPECT_EQ(p.Ops[0].PathStart, 0);
         EXPECT_FALSE(p.Ops[0].HasBox);
       }},
      {"clip path ends with n", "10 10 50 20 re W n 0 0 m 5 5 l S",
       [](const TPageInfo& p) {
         // n ends the clipping path without painting, so re, W and n stay plain operators and the
         // next path starts fresh at index 3 with m.
         for (int i = 0; i < 3; ++i) EXPECT_EQ(p.Ops[i].Kind, TOpKind::okOther);
         EXPECT_EQ(p.Ops[5].PathStart, 3);
         ExpectBox(p.Ops[5].Box, 0, 0, 5, 5);
       }},
      {"fill colours", "0.2 0.4 0.6 0.2 k n /P0 scn n 0.5 g n /DeviceRGB cs n 0.1 0.2 0.3 rg 1 0 0 RG n",
       [](const TPageInfo& p) {
         auto fill = [&](int i) { return std::vector<double>{p.Ops[i].Fill.R, p.Ops[i].Fill.G, p.Ops[i].Fill.B}; };
         // CMYK goes to RGB as (1 - c)(1 - k): 0.8 times 0.8 is 0.64, 0.6 times 0.8 is 0.48, 0.4
         // times 0.8 is 0.32.
         EXPECT_NEAR(fill(1)[0], 0.64, 1e-12);
         EXPECT_NEAR(fill(1)[1], 0.48, 1e-12);
         EXPECT_NEAR(fill(1)[2], 0.32, 1e-12);
         EXPECT_EQ(fill(3), fill(1));  // a pattern name alone leaves the fill
         EXPECT_EQ(fill(5), (std::vector<double>{0.5, 0.5, 0.5}));
         EXPECT_EQ(fill(7), (std::vector<double>{0, 0, 0}));
         EXPECT_EQ(fill(10), (std::vector<double>{0.1, 0.2, 0.3}));  // RG changes nothing
       }},
      {"Tf without size and q/Q", "BT /F1 Tf (x) Tj q /F2 8 Tf Q (y) Tj ET",
       [](const TPageInfo& p) {
         EXPECT_EQ(p.Ops[2].FontRes, "F1");
         EXPECT_EQ(p.Ops[2].FontSize, 12);
         EXPECT_EQ(p.Ops[2].Kind, TOpKind::okText);
         EXPECT_TRUE(p.Ops[2].InBT);
         EXPECT_FALSE(p.Ops[0].InBT);
         EXPECT_EQ(p.Ops[6].FontRes, "F1");
         EXPECT_EQ(p.Ops[6].FontSize, 12);
       }},
      {"artifact depth", "/Artifact BMC (x) Tj /P BMC (y) Tj EMC EMC (z) Tj",
       [](const TPageInfo& p) {
         EXPECT_FALSE(p.Ops[0].InArtifact);
         EXPECT_EQ(p.Ops[0].McDepth, 0);
         EXPECT_TRUE(p.Ops[1].InArtifact);
         EXPECT_EQ(p.Ops[1].McDepth, 1);
         // The P sequence lies inside the artifact, so its text is an artifact too, at depth 2.
         // Leaving P must not end the artifact: that happens only with the second EMC.
         EXPECT_TRUE(p.Ops[3].InArtifact);
         EXPECT_EQ(p.Ops[3].McDepth, 2);
         EXPECT_TRUE(p.Ops[5].InArtifact);  // the closing EMC is still inside
         EXPECT_EQ(p.Ops[5].McDepth, 1);
         EXPECT_FALSE(p.Ops[6].InArtifact);
         EXPECT_TRUE(p.Ops[0].Structural);
         EXPECT_FALSE(p.Ops[1].Structural);
         EXPECT_FALSE(p.Tagged);
       }},
      {"inline MCID", "/P <</MCID 0>> BDC EMC", [](const TPageInfo& p) { EXPECT_TRUE(p.Tagged); }},
      {"ActualText only", "/Span <</ActualText (a)>> BDC EMC", [](const TPageInfo& p) { EXPECT_FALSE(p.Tagged); }},
      {"MCID through Properties", "/P /MC0 BDC EMC", [](const TPageInfo& p) { EXPECT_TRUE(p.Tagged); }},
      {"Properties without MCID", "/P /MC1 BDC EMC", [](const TPageInfo& p) { EXPECT_FALSE(p.Tagged); }},
      {"image and inline image", "q 100 0 0 50 10 20 cm /Im1 Do BI /W 1 /H 1 /CS /G /BPC 8 ID \x80 EI Q",
       [](const TPageInfo& p) {
         EXPECT_EQ(p.Ops[2].Kind, TOpKind::okImage);
         ExpectBox(p.Ops[2].Box, 10, 20, 110, 70);
         EXPECT_EQ(p.Ops[3].Name, "BI");
         EXPECT_EQ(p.Ops[3].Kind, TOpKind::okImage);
         ExpectBox(p.Ops[3].Box, 10, 20, 110, 70);
         // q, cm, Do, the inline image and Q: BI with its data up to EI is recorded as one
         // operator.
         EXPECT_EQ(p.Ops.size(), 5u);
       }},
      {"form box, tagged form, unknown name", "q 1 0 0 1 100 100 cm /Fm1 Do Q /Fm2 Do /Nope Do",
       [](const TPageInfo& p) {
         EXPECT_EQ(p.Ops.size(), 6u);  // the form's own operators are not recorded
         EXPECT_EQ(p.Ops[2].Kind, TOpKind::okForm);
         ExpectBox(p.Ops[2].Box, 100, 100, 120, 120);
         EXPECT_TRUE(p.Tagged);
         EXPECT_EQ(p.Ops[5].Kind, TOpKind::okOther);
         EXPECT_FALSE(p.Ops[5].HasBox);
       }},
      {"Q and EMC without partners", "Q EMC Q 0 0 m",
       [](const TPageInfo& p) {
         for (const auto& o : p.Ops) {
           EXPECT_EQ(o.QDepth, 0);
           EXPECT_EQ(o.McDepth, 0);
           EXPECT_EQ(o.CTM, TpdfMatrix::Identity());
         }
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto a = Analyse(PageDoc(c.Content, xres, {image, form, tform}), false);
    ASSERT_FALSE(a.Info->Ops.empty());
    for (const auto& o : a.Info->Ops) {
      EXPECT_EQ(o.Target, -2);
      EXPECT_LE(o.OpStart, o.OpEnd);
      EXPECT_LE(static_cast<size_t>(o.OpEnd), a.Info->Data.size());
    }
    c.Check(*a.Info);
  }
}

// The capture numbers operators as the text extractor does, also around forms and inline images.
TEST(AutoTagCapture, OperatorIndexMatchesTextExtractor) {
  const std::string form = Stream("/Type /XObject /Subtype /Form /BBox [0 0 300 300] /Resources << /Font << /F1 4 0 R >> >>",
                                  "BT /F1 10 Tf 0 0 Td (Form) Tj ET q 0 0 1 1 re f Q");
  // A character is tied to its operator by index only, so a count going off by one would give text
  // to the wrong operator. An inline image and a form stand before the last text because their
  // inner bytes and operators are places where two counters could drift apart.
  const std::string content =
      "q 20 0 0 20 10 10 cm BI /W 1 /H 1 /CS /G /BPC 8 ID \x01 EI Q\n"
      "BT /F1 10 Tf 100 700 Td (One) Tj ET\n"
      "q 1 0 0 1 100 500 cm /Fm1 Do Q\n"
      "BT /F1 10 Tf 100 400 Td [(Tw) 20 (o)] TJ ET";
  auto doc = PageDoc(content, "/XObject << /Fm1 7 0 R >>", {form});
  auto layout = PdfAnalyzePage(doc.get(), 0);
  TpdfTextExtractor ex(doc.get());
  auto text = ex.Extract(doc->GetPage(0));
  ASSERT_FALSE(text->Chars().empty());
  std::string seen;
  for (size_t i = 0; i < text->Chars().size(); ++i) {
    const auto& c = text->Chars()[i];
    ASSERT_GE(c.OpIndex, 0);
    ASSERT_LT(static_cast<size_t>(c.OpIndex), layout->Ops.size());
    const TpdfPageOp& op = layout->Ops[static_cast<size_t>(c.OpIndex)];
    // Characters 0 to 2 are One, 3 to 6 are Form, the rest Two. The text in the form points to the
    // page's Do, because the form's own operators have no index on the page.
    if (i >= 3 && i < 7) {
      EXPECT_EQ(op.Name, "Do");
    } else {
      EXPECT_NE(op.Name, "Do");
      EXPECT_NE(U8(op.Text).find(c.Text), std::string::npos) << c.Text << " in " << op.Name;
    }
    seen += c.Text;
  }
  EXPECT_EQ(seen, "OneFormTwo");
  // The form showing text is a text run, not a figure.
  EXPECT_EQ(U8(layout->Ops[static_cast<size_t>(text->Chars()[3].OpIndex)].Text), "Form");
}

// ---- Lines ------------------------------------------------------------------------------

TEST(AutoTagLines, JoinsTable) {
  // "AAAA" at size 10 from x 100 spans 100..120.
  struct {
    const char* Name;
    std::string Content;
    std::vector<std::string> Lines;
    std::vector<bool> Bold;
  } cases[] = {
      {"gap 1.4 x size joins with a space", Txt(100, 500, "AAAA") + Txt(134, 500, "BB"), {"AAAA BB"}, {false}},
      {"gap 2.5 x size splits", Txt(100, 500, "AAAA") + Txt(145, 500, "BB"), {"AAAA", "BB"}, {false, false}},
      {"small gap joins without space", Txt(100, 500, "AAAA") + Txt(121, 500, "BB"), {"AAAABB"}, {false}},
      {"run starting left still joins", Txt(100, 500, "AAAA") + Txt(90, 500, "BBBBBB"), {"AAAABBBBBB"}, {false}},
      {"run ending left of the line splits", Txt(100, 500, "AAAA") + Txt(80, 500, "BB"), {"AAAA", "BB"}, {false, false}},
      {"leading space in run", Txt(100, 500, "AAAA") + Txt(134, 500, " BB"), {"AAAA BB"}, {false}},
      {"trailing space in line", Txt(100, 500, "AAAA ") + Txt(134, 500, "BB"), {"AAAA BB"}, {false}},
      {"half a size higher splits", Txt(100, 500, "AAAA") + Txt(121, 505, "BB"), {"AAAA", "BB"}, {false, false}},
      {"bold and regular", Txt(100, 500, "AA", 10, true) + Txt(113, 500, "BB") + Txt(126, 500, "CC", 10, true),
       {"AA BB CC"}, {false}},
      {"one bold run", Txt(100, 500, "AA", 10, true), {"AA"}, {true}},
      {"artifact text", "/Artifact BMC " + Txt(100, 500, "AA") + " EMC " + Txt(100, 300, "BB"), {"BB"}, {false}},
      // Words kerned apart inside one operator keep the space the page text gives them.
      {"words kerned apart in one TJ", "BT /F1 10 Tf 100 500 Td [(AAAA) -400 (BB) -250 (CC)] TJ ET", {"AAAA BB CC"},
       {false}},
      {"tight kerning stays one word", "BT /F1 10 Tf 100 500 Td [(AA) 40 (BB) -30 (CC)] TJ ET", {"AABBCC"}, {false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // AAAA ends at 120, so the run at 134 leaves 14 units, 1.4 times the size, and joins with a
    // blank; at 145 the gap is 25 and splits; at 121 it is 1 and adds no blank. A run from 90 to
    // 120 ends level with the line and joins, one from 80 to 90 ends left of it and splits.
    auto a = Analyse(PageDoc(c.Content));
    EXPECT_EQ(LineTexts(*a.Info), c.Lines);
    // One regular run among bold ones makes the whole line regular. The second bound on i keeps
    // the loop inside Lines when a case yields fewer lines than expected, which the comparison
    // above has then already reported.
    for (size_t i = 0; i < c.Bold.size() && i < a.Info->Lines.size(); ++i) EXPECT_EQ(a.Info->Lines[i]->Bold, c.Bold[i]);
  }
  // Text operators carry their run; the artifact's keeps no box.
  auto a = Analyse(PageDoc("/Artifact BMC " + Txt(100, 500, "AA") + " EMC " + Txt(100, 300, "BB")));
  // Text marked as an artifact is passed over when lines are built, so its operator stays without
  // box and text. The other operator gets an exact box from 100 to 110, two glyphs of 5 units.
  const auto& art = a.Info->Ops[static_cast<size_t>(IndexOf(*a.Info, "Tj", 0))];
  EXPECT_FALSE(art.HasBox);
  EXPECT_TRUE(art.Text.empty());
  const auto& bb = a.Info->Ops[static_cast<size_t>(IndexOf(*a.Info, "Tj", 1))];
  EXPECT_TRUE(bb.HasBox);
  EXPECT_EQ(U8(bb.Text), "BB");
  EXPECT_EQ(bb.Box.Left, 100);
  EXPECT_EQ(bb.Box.Right, 110);
}

TEST(AutoTagLines, BulletsAndFigures) {
  // A line of size 10 at baseline 500; its glyph boxes reach from 498 to 508.
  const std::string line = Txt(100, 500, "Item");
  struct {
    const char* Name;
    std::string Content;
    bool Bullet;
  } bullets[] = {
      {"4 x 4, 8 left of the line", "88 501 4 4 re f\n" + line, true},
      {"8 x 8 is too large", "84 499 8 8 re f\n" + line, false},
      {"a list label in the text", "88 501 4 4 re f\n" + Txt(100, 500, "1. Item"), false},
      {"stroked circle counts too", "88 501 m 92 501 l 92 505 l 88 505 l s\n" + line, true},
      {"in an artifact", "/Artifact BMC 88 501 4 4 re f EMC\n" + line, false},
      {"too far left", "70 501 4 4 re f\n" + line, false},
      {"of two that fit, the first in content order", "88 503 3 3 re f 88 500 3 3 re f\n" + line, true},
  };
  for (const auto& c : bullets) {
    SCOPED_TRACE(c.Name);
    // The 4 by 4 square ends at x 92, 8 units before the text. The 8 by 8 one ends at the same
    // place and fails on size alone, and the one ending at 74 is 26 units away.
    auto a = Analyse(PageDoc(c.Content));
    ASSERT_EQ(a.Info->Lines.size(), 1u);
    // Only the stroked case has a name starting with s, so there the mark is the s operator, in
    // the other bullet cases the first f. For the two squares that both fit, IndexOf thus asks for
    // the one drawn first. -1 stands for no mark.
    EXPECT_EQ(a.Info->Lines[0]->MarkOp, c.Bullet ? IndexOf(*a.Info, c.Name[0] == 's' ? "s" : "f") : -1);
  }

  // 1 % of the 600 x 800 page is 4800.
  const std::string image = Stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "\x80");
  struct {
    const char* Name;
    std::string Cm;
    bool Figure;
    TpdfRect Box;
  } figures[] = {
      {"1 %", "60 0 0 80 10 10", true, {10, 10, 70, 90}},
      {"0.9 %", "54 0 0 80 10 10", false, {}},
      {"half outside, clipped", "120 0 0 80 -60 10", true, {0, 10, 60, 90}},
  };
  for (const auto& c : figures) {
    SCOPED_TRACE(c.Name);
    // 60 by 80 is 4800, exactly the limit, and counts; 54 by 80 is 4320 and does not. The image of
    // 120 by 80 starts at x -60, and the half on the page is again 4800, with its box cut at the
    // page edge.
    auto a = Analyse(PageDoc("q " + c.Cm + " cm /Im1 Do Q", "/XObject << /Im1 7 0 R >>", {image}));
    ASSERT_EQ(a.Info->Lines.size(), c.Figure ? 1u : 0u);
    if (!c.Figure) continue;
    EXPECT_TRUE(a.Info->Lines[0]->Figure);
    EXPECT_EQ(a.Info->Lines[0]->Ops, std::vector<int32_t>{2});
    ExpectBox(a.Info->Lines[0]->Box, c.Box.Left, c.Box.Bottom, c.Box.Right, c.Box.Top);
  }
}

// ---- Tables -------------------------------------------------------------------------------

namespace {

// A ruled grid: xs ascending, ys descending (top first). Every cell edge is its own rule, so
// single edges can be left out (skip returns true for them). Style "S": stroked lines,
// "f": filled rules 1 unit thick, "cells": every cell a stroked rectangle.
std::string Grid(const std::vector<double>& xs, const std::vector<double>& ys, const std::string& style = "S",
                 const std::function<bool(bool horz, size_t i, size_t k)>& skip = nullptr) {
  // For a horizontal edge, skip gets the index of its rule and the column; for a vertical edge,
  // the index of its rule and the row. With kXs and kYs, (false, 1, 0) is the piece at x 200
  // between y 700 and 670. The style "cells" draws without asking skip.
  std::string out;
  auto n = [](double v) { return std::to_string(v); };
  if (style == "cells") {
    for (size_t r = 0; r + 1 < ys.size(); ++r)
      for (size_t c = 0; c + 1 < xs.size(); ++c)
        out += n(xs[c]) + " " + n(ys[r + 1]) + " " + n(xs[c + 1] - xs[c]) + " " + n(ys[r] - ys[r + 1]) + " re S\n";
    return out;
  }
  for (size_t r = 0; r < ys.size(); ++r)
    for (size_t c = 0; c + 1 < xs.size(); ++c) {
      if (skip && skip(true, r, c)) continue;
      if (style == "S") out += n(xs[c]) + " " + n(ys[r]) + " m " + n(xs[c + 1]) + " " + n(ys[r]) + " l S\n";
      else out += n(xs[c]) + " " + n(ys[r] - 0.5) + " " + n(xs[c + 1] - xs[c]) + " 1 re f\n";
    }
  for (size_t c = 0; c < xs.size(); ++c)
    for (size_t r = 0; r + 1 < ys.size(); ++r) {
      if (skip && skip(false, c, r)) continue;
      if (style == "S") out += n(xs[c]) + " " + n(ys[r + 1]) + " m " + n(xs[c]) + " " + n(ys[r]) + " l S\n";
      else out += n(xs[c] - 0.5) + " " + n(ys[r + 1]) + " 1 " + n(ys[r] - ys[r + 1]) + " re f\n";
    }
  return out;
}

// Rules across the whole grid: one line per position.
std::string FullGrid(const std::vector<double>& xs, const std::vector<double>& ys) {
  std::string out;
  auto n = [](double v) { return std::to_string(v); };
  for (double y : ys) out += n(xs.front()) + " " + n(y) + " m " + n(xs.back()) + " " + n(y) + " l S\n";
  for (double x : xs) out += n(x) + " " + n(ys.back()) + " m " + n(x) + " " + n(ys.front()) + " l S\n";
  return out;
}

const std::vector<double> kXs = {100, 200, 300, 400};
const std::vector<double> kYs = {700, 670, 640, 610};

// Text in cell (r, c) of the kXs/kYs grid.
std::string CellText(int r, int c, const std::string& s, bool bold = false) {
  return Txt(kXs[static_cast<size_t>(c)] + 5, kYs[static_cast<size_t>(r)] - 20, s, 10, bold);
}

}  // namespace

TEST(AutoTagTables, GridsTable) {
  // All three cells of row 0 hold bold text, which is what makes it a head row; the table cases
  // without a head have an empty, regular or extra cell there.
  const std::string text = CellText(0, 0, "A1", true) + CellText(0, 1, "B1", true) + CellText(0, 2, "C1", true) +
                           CellText(1, 0, "A2") + CellText(2, 2, "C3");
  struct {
    const char* Name;
    std::string Content;
    int Rows, Cols;  // 0: no table
    bool Head;
  } cases[] = {
      {"stroked 3 x 3 cells", Grid(kXs, kYs, "cells") + text, 3, 3, true},
      {"filled rules 1 unit thick", Grid(kXs, kYs, "f") + text, 3, 3, true},
      {"stroked rules", Grid(kXs, kYs, "S") + text, 3, 3, true},
      {"large filled rectangles give no rules", "100 610 300 90 re f 100 500 300 90 re f\n" + text, 0, 0, false},
      {"five segments", "100 700 m 400 700 l S 100 600 m 400 600 l S 100 600 m 100 700 l S 250 600 m 250 700 l S 400 600 m 400 700 l S\n" + text, 0, 0, false},
      {"one column", Grid({100, 400}, kYs) + text, 0, 0, false},
      {"rules 1.5 apart are one", FullGrid({100, 200, 201.5, 300, 400}, kYs) + text, 3, 3, true},
      {"rules 1.7 apart are two", FullGrid({100, 200, 201.7, 300, 400}, kYs) + text, 3, 4, false},
      {"empty head cell", Grid(kXs, kYs) + CellText(0, 0, "A1", true) + CellText(0, 1, "B1", true) + CellText(1, 0, "A2"), 3, 3, false},
      {"regular head cell", Grid(kXs, kYs) + CellText(0, 0, "A1", true) + CellText(0, 1, "B1", true) + CellText(0, 2, "C1") + CellText(1, 0, "A2"), 3, 3, false},
      {"text in one cell only", Grid(kXs, kYs) + CellText(1, 1, "Only"), 0, 0, false},
      {"L-shaped merge", Grid(kXs, kYs, "S", [](bool h, size_t i, size_t k) { return (!h && i == 1 && k == 0) || (h && i == 1 && k == 1); }) + text, 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto a = Analyse(PageDoc(c.Content));
    // Without a table the cell lists stay empty too, so no text is taken from the ordinary lines.
    // In the L-shaped case the missing edges join (0,0), (0,1) and (1,1), which is no rectangle
    // and cannot be a cell with spans.
    if (c.Rows == 0) {
      EXPECT_TRUE(a.Info->Tables.empty());
      EXPECT_TRUE(a.Info->CellLines.empty());
      continue;
    }
    ASSERT_EQ(a.Info->Tables.size(), 1u);
    const auto& t = *a.Info->Tables[0];
    EXPECT_EQ(t.Rows, c.Rows);
    // At 200 and 201.7 the two rules stay apart, which gives a fourth column; its narrow head cell
    // is empty, so that table has no head row.
    EXPECT_EQ(t.Cols, c.Cols);
    EXPECT_EQ(t.HeadRow, c.Head);
    EXPECT_EQ(t.Box.Left, 100);
    EXPECT_EQ(t.Box.Top, 700);
    EXPECT_EQ(t.Regions.size(), static_cast<size_t>(c.Rows * c.Cols));
    // The placeholder stands in the lines; cell pieces are not there.
    ASSERT_EQ(a.Info->Lines.size(), 1u);
    // Table is the index into Tables. The placeholder keeps the table's place among the lines, and
    // its size equals that of the text in the cells.
    EXPECT_EQ(a.Info->Lines[0]->Table, 0);
    EXPECT_EQ(a.Info->Lines[0]->Size, 10);
  }
  // A grid with text in one cell keeps the piece as an ordinary line.
  auto a = Analyse(PageDoc(Grid(kXs, kYs) + CellText(1, 1, "Only")));
  EXPECT_EQ(LineTexts(*a.Info), std::vector<std::string>{"Only"});
}

TEST(AutoTagTables, MergedCellsAndSplitLines) {
  // No rule between cells (0,0) and (0,1): one region with ColSpan 2.
  auto merged = Analyse(PageDoc(Grid(kXs, kYs, "S", [](bool h, size_t i, size_t k) { return !h && i == 1 && k == 0; }) +
                                CellText(0, 0, "Wide") + CellText(1, 1, "B2")));
  ASSERT_EQ(merged.Info->Tables.size(), 1u);
  const auto& t = *merged.Info->Tables[0];
  // Nine cells with one pair joined leave eight regions, each given as row, column, row span and
  // column span. The region after the wide one therefore starts at column 2.
  ASSERT_EQ(t.Regions.size(), 8u);
  EXPECT_EQ(t.Regions[0], (std::array<int32_t, 4>{0, 0, 1, 2}));
  EXPECT_EQ(t.Regions[1], (std::array<int32_t, 4>{0, 2, 1, 1}));

  // One text line across two cells of a row becomes two pieces with the line's size and weight.
  auto split = Analyse(PageDoc(Grid(kXs, kYs) + "BT /F2 10 Tf 178 680 Td (Left) Tj 24 0 Td (Right) Tj ET\n" + CellText(2, 2, "C3")));
  // Left covers 178 to 198 and Right starts at 202, so the gap of 4 first joins them into one
  // line; the rule at x 200 then cuts it.
  ASSERT_EQ(split.Info->Tables.size(), 1u);
  const auto& s = *split.Info->Tables[0];
  ASSERT_EQ(s.CellLines[0].size(), 1u);
  ASSERT_EQ(s.CellLines[1].size(), 1u);
  EXPECT_EQ(U8(s.CellLines[0][0]->Text), "Left");
  EXPECT_EQ(U8(s.CellLines[1][0]->Text), "Right");
  EXPECT_TRUE(s.CellLines[0][0]->Bold);
  EXPECT_EQ(s.CellLines[1][0]->Size, 10);
  EXPECT_EQ(split.Info->CellLines.size(), 3u);

  // A line sticking out of the table stays whole and outside.
  auto out = Analyse(PageDoc(Grid(kXs, kYs) + CellText(0, 0, "A1") + CellText(1, 1, "B2") + Txt(355, 680, "C1") + Txt(385, 680, "XXXXXXXX")));
  // C1 and the run of X are 20 units apart and form one line from 355 to 425, past the table's
  // right edge at 400. Cutting it there would tear apart a line that does not belong to the table.
  EXPECT_EQ(LineTexts(*out.Info), std::vector<std::string>{"C1 XXXXXXXX"});
}

// ---- Small text tests -----------------------------------------------------------------------

TEST(AutoTagText, ListMarkersAndBoldNames) {
  struct {
    std::u16string Text;
    bool Marker;
    int Len;
  } markers[] = {
      {u"\u2022 Punkt", true, 1}, {u"\u2022", true, 1},       {u"\u2022Punkt", false, 1}, {u"a) Punkt", true, 2},
      {u"12. Punkt", true, 3},    {u"iv. Punkt", true, 3},    {u"ab. Punkt", false, 0},   {u"12345. Punkt", false, 0},
      {u"1.5 cm", false, 0},      {u"  - Punkt", true, 1},    {u"", false, 0},            {u"A.", true, 2},
      {u"\u0663) Punkt", true, 2}, {u"1.\tPunkt", true, 2},   {u"Wort", false, 0},        {u"IX) Punkt", true, 3},
  };
  for (const auto& c : markers) {
    SCOPED_TRACE(Utf16ToUtf8(c.Text));
    int32_t len = -1;
    // Single letters, roman numerals and short numbers count when a full stop or parenthesis
    // follows and then a blank or the end: ab. is neither letter nor numeral, 12345. is too long,
    // and 1.5 has a digit after the stop.
    EXPECT_EQ(IsListMarker(c.Text, len), c.Marker);
    // The length counts the marker alone, without blanks before or after it: "  - Punkt" gives 1
    // and "12. Punkt" 3. A bullet glued to its word gives the length 1 although the answer is
    // false, so the length says nothing without the answer.
    EXPECT_EQ(len, c.Len);
  }
  struct {
    const char* Name;
    bool Bold;
  } names[] = {{"Arial-BoldMT", true}, {"Frutiger-Bd", true}, {"Arial,B", true}, {"Inter-SemiBold", true},
               {"Helvetica-BLACK", true}, {"Verdana,Italic", false}, {"Helvetica", false}, {"Optima-DemiItalic", true}};
  for (const auto& c : names) EXPECT_EQ(IsBoldFontName(c.Name), c.Bold) << c.Name;
}

TEST(AutoTagText, PageNumbersAndShapes) {
  struct {
    std::u16string Text;
    bool PageNumber;
  } cases[] = {{u"Seite 3 von 12", true}, {u"Page 4 of 9", true}, {u"- 7 -", true},         {u"3/12", true},
               {u"(12)", true},          {u"Kapitel 3", false},  {u"3 \u2013 4", false},  {u"Seite", false},
               {u"", false},              {u"P\u00e1gina 2", true}, {u"3 \u0096 4", true}, {u"Strona 2 z 5", true}};
  // A number with a known page word, or standing alone between dashes or brackets, counts. A page
  // word without a number does not, nor does a number after another word, such as a chapter.
  for (const auto& c : cases) EXPECT_EQ(IsPageNumberText(c.Text), c.PageNumber) << Utf16ToUtf8(c.Text);
  // Each digit becomes one # and blanks are dropped, so a footer has one shape on pages 1 to 9 and
  // another on pages 10 to 99. Unicode digits and blanks, such as the no-break space, are treated
  // the same way.
  EXPECT_EQ(TextShape(u"Seite 3 von 12"), u"Seite#von##");
  EXPECT_EQ(TextShape(u"Seite\u00a0\u0663\u2003x"), u"Seite#x");
}

// ---- Reading order -----------------------------------------------------------------------------

namespace {

struct TFakeLine {
  const char* Text;
  double Left, Bottom, Right, Top;
};

// lines owns the objects while the tagger sorts plain pointers; these stay valid as lines grows
// because only the unique_ptrs move. The texts are copied out before lines goes away.
std::vector<std::string> Order(const std::vector<TFakeLine>& fake, double size = 10) {
  std::vector<std::unique_ptr<TLine>> lines;
  std::vector<TLine*> in;
  for (const auto& f : fake) {
    auto l = std::make_unique<TLine>();
    l->Text = Utf8ToUtf16(f.Text);
    l->Box = {f.Left, f.Bottom, f.Right, f.Top};
    l->Size = size;
    in.push_back(l.get());
    lines.push_back(std::move(l));
  }
  TTagger t(nullptr, TpdfAutoTagOptions::Default());
  std::vector<TLine*> out;
  t.OrderLines(in, out, 0);
  std::vector<std::string> texts;
  for (const TLine* l : out) texts.push_back(U8(l->Text));
  return texts;
}

}  // namespace

TEST(AutoTagOrder, ReadingOrderTable) {
  struct {
    const char* Name;
    std::vector<TFakeLine> Lines;
    std::vector<std::string> Expect;
  } cases[] = {
      {"single column, equal tops left to right",
       {{"b", 200, 690, 300, 700}, {"c", 100, 670, 300, 680}, {"a", 100, 690, 150, 700}},
       {"a", "b", "c"}},
      {"two columns under a spanning title",
       {{"R1", 320, 650, 500, 660}, {"L1", 100, 650, 280, 660}, {"Title", 100, 700, 500, 715},
        {"R2", 320, 630, 500, 640}, {"L2", 100, 630, 280, 640}},
       {"Title", "L1", "L2", "R1", "R2"}},
      {"a column heading is read with its column",
       {{"Head", 100, 680, 200, 690}, {"L1", 100, 650, 280, 660}, {"R1", 320, 650, 500, 660},
        {"L2", 100, 630, 280, 640}, {"R2", 320, 630, 500, 640}},
       {"Head", "L1", "L2", "R1", "R2"}},
      {"a narrow gutter is one column",
       {{"L1", 100, 650, 280, 660}, {"R1", 290, 650, 500, 660}, {"L2", 100, 630, 280, 640}, {"R2", 290, 630, 500, 640}},
       {"L1", "R1", "L2", "R2"}},
      {"columns split again one level deeper",
       {{"W", 100, 650, 250, 660}, {"A", 100, 630, 150, 640}, {"B", 200, 630, 250, 640}, {"A2", 100, 610, 150, 620},
        {"B2", 200, 610, 250, 620}, {"R", 320, 650, 500, 660}, {"R3", 320, 630, 500, 640}, {"R2", 320, 610, 500, 620}},
       {"W", "A", "A2", "B", "B2", "R", "R3", "R2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // At size 10 a gutter from 280 to 320 separates columns, while one from 280 to 290 does not
    // and is read row by row. Title runs across the gutter and so comes before both columns; Head
    // ends at 200, left of it, and belongs to the left column. In the last case W lies over two
    // narrower columns with a gap from 150 to 200, so the left half is split once more below it.
    EXPECT_EQ(Order(c.Lines), c.Expect);
  }
}

// ---- Blocks and classification -------------------------------------------------------------------

namespace {

// A tagger with one page per entry, each page with one block per (text, size, bold, zone).
struct TBlockSpec {
  // Zone 0 is the body of the page, 1 and 2 are the bands where running text can stand. Kind is
  // the kind before classification, which a preset list item keeps.
  std::u16string Text;
  double Size;
  bool Bold = false;
  int Zone = 0;
  TTagger::TBlockKind Kind = TTagger::bkP;
  int Lines = 1;
};

struct TClassified {
  std::unique_ptr<TTagger> Tagger;
  std::vector<std::unique_ptr<TLine>> Lines;
};

TClassified Classify(const std::vector<std::vector<TBlockSpec>>& pages) {
  TClassified c;
  c.Tagger = std::make_unique<TTagger>(nullptr, TpdfAutoTagOptions::Default());
  for (const auto& specs : pages) {
    auto& page = *c.Tagger->FPages.emplace_back(std::make_unique<TPageInfo>());
    for (const auto& s : specs) {
      auto b = std::make_unique<TBlock>();
      b->Text = s.Text;
      b->Size = s.Size;
      b->Bold = s.Bold;
      b->Zone = s.Zone;
      b->Kind = s.Kind;
      for (int i = 0; i < s.Lines; ++i) b->Lines.push_back(c.Lines.emplace_back(std::make_unique<TLine>()).get());
      // Counts how often a text shape stands in a band, with the band in front of the key: Firma
      // GmbH Blatt 1 in zone 2 is counted under 2:FirmaGmbHBlatt#. The counts of all pages have to
      // be complete before classification, which is therefore called after the loops.
      if (s.Zone >= 1) ++c.Tagger->FZoneCount[(s.Zone == 1 ? u"1:" : u"2:") + TextShape(s.Text)];
      page.Blocks.push_back(std::move(b));
    }
  }
  c.Tagger->ClassifyBlocks();
  return c;
}

const std::u16string kBody(300, u'x');

std::vector<int> Levels(const TTagger& t) {
  std::vector<int> out;
  for (const auto& p : t.FPages)
    for (const auto& b : p->Blocks)
      if (b->Kind == TTagger::bkH) out.push_back(b->Level);
  return out;
}

}  // namespace

TEST(AutoTagBlocks, HeadingLevelsTable) {
  struct {
    const char* Name;
    std::vector<double> Sizes;
    std::vector<int> Levels;
  } cases[] = {
      {"20 16 14", {20, 16, 14}, {1, 2, 3}},
      {"20 14 16", {20, 14, 16}, {1, 2, 2}},
      {"14 20", {14, 20}, {1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<TBlockSpec> page = {{kBody, 10}};
    for (double s : c.Sizes) page.push_back({u"Kapitel", s});
    auto r = Classify({page});
    EXPECT_EQ(r.Tagger->FBodySize, 10);
    // A level may not skip one: after 20 comes 14, the third size, and it still becomes 2; the 16
    // that follows is 2 as well. The first heading is 1 whatever its size, so 14 before 20 gives 1
    // and 1.
    EXPECT_EQ(Levels(*r.Tagger), c.Levels);
  }
  struct {
    const char* Name;
    TBlockSpec Block;
    bool Heading;
  } bold[] = {
      {"bold line at body size", {u"Einleitung", 10, true}, true},
      {"ends with a full stop", {u"Einleitung.", 10, true}, false},
      {"ends with a comma", {u"Einleitung,", 10, true}, false},
      {"two bold lines", {u"Einleitung", 10, true, 0, TTagger::bkP, 2}, false},
      {"a list item", {u"Einleitung", 20, true, 0, TTagger::bkListItem}, false},
      {"one letter", {u"1 A", 20}, false},
      {"four lines", {u"Einleitung", 20, false, 0, TTagger::bkP, 4}, false},
  };
  for (const auto& c : bold) {
    SCOPED_TRACE(c.Name);
    auto r = Classify({{{kBody, 10}, c.Block}});
    // Block 1 is the one under test, after the body text. At body size, one bold line without
    // closing punctuation makes a heading; a larger size does not help a list item, a text with a
    // single letter or a block of four lines.
    EXPECT_EQ(r.Tagger->FPages[0]->Blocks[1]->Kind == TTagger::bkH, c.Heading);
  }
  EXPECT_EQ(Classify({{}}).Tagger->FBodySize, 4);
}

TEST(AutoTagBlocks, ArtifactsTable) {
  auto kindOf = [](const TClassified& c, size_t page, size_t block) { return c.Tagger->FPages[page]->Blocks[block]->Kind; };
  // One page: only page numbers in the bands are artifacts.
  auto one = Classify({{{kBody, 10}, {u"Seite 1 von 3", 8, false, 2}, {u"Firma GmbH", 8, false, 1}, {u"Seite 1", 8}}});
  EXPECT_EQ(kindOf(one, 0, 1), TTagger::bkArtifact);
  EXPECT_EQ(kindOf(one, 0, 2), TTagger::bkP);
  EXPECT_EQ(kindOf(one, 0, 3), TTagger::bkP);  // the body band is never an artifact
  // The same footer on every page, page numbers differing, is an artifact everywhere.
  auto three = Classify({{{kBody, 10}, {u"Firma GmbH Blatt 1", 8, false, 2}},
                         {{kBody, 10}, {u"Firma GmbH Blatt 2", 8, false, 2}},
                         {{kBody, 10}, {u"Firma GmbH Blatt 3", 8, false, 2}}});
  for (size_t p = 0; p < 3; ++p) EXPECT_EQ(kindOf(three, p, 1), TTagger::bkArtifact);
}

// ---- Page layout analysis ---------------------------------------------------------------------------

TEST(AutoTagLayout, AnalyzesPages) {
  // An empty page.
  auto empty = PageDoc("");
  auto e = PdfAnalyzePage(empty.get(), 0);
  EXPECT_TRUE(e->Ops.empty());
  EXPECT_TRUE(e->Blocks.empty());
  EXPECT_EQ(e->BlockAt({300, 400}), -1);
  EXPECT_THROW(PdfAnalyzePage(empty.get(), 1), EpdfError);

  // Heading, paragraph of two lines, list item with a vector bullet, page number, table,
  // an image, a loose path and an artifact path; the page carries MCID marks.
  const std::string image = Stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "\x80");
  // The positions matter: the square ends at 92, 8 units before Punkt eins; the two paragraph
  // lines are 12 units apart; the page number stands at y 20, near the edge; the image of 200 by
  // 100 is over the 1 % limit.
  std::string content = "/P <</MCID 0>> BDC " + Txt(100, 760, "Bericht", 20, true) + "EMC\n" +
                        Txt(100, 730, "Erste Zeile des Absatzes") + Txt(100, 718, "zweite Zeile des Absatzes") +
                        "88 691 4 4 re f\n" + Txt(100, 690, "Punkt eins") + Txt(290, 20, "Seite 1 von 2", 8) +
                        Grid({100, 200, 300}, {600, 570, 540}) + Txt(105, 580, "Name", 10, true) + Txt(205, 580, "Wert", 10, true) +
                        Txt(105, 550, "A") + Txt(205, 550, "1") + "q 200 0 0 100 100 300 cm /Im1 Do Q\n" +
                        "500 100 m 550 150 l S\n/Artifact BMC 500 200 m 550 250 l S EMC\n";
  auto doc = PageDoc(content, "/XObject << /Im1 7 0 R >>", {image});
  // The MCID on the heading would stop automatic tagging, but the analysis only reads the page and
  // goes on.
  auto l = PdfAnalyzePage(doc.get(), 0);
  std::vector<std::pair<TpdfLayoutKind, std::string>> got;
  for (const auto& b : l->Blocks) got.emplace_back(b.Kind, U8(b.Text));
  const std::vector<std::pair<TpdfLayoutKind, std::string>> want = {
      {lkHeading, "Bericht"},
      {lkParagraph, "Erste Zeile des Absatzes zweite Zeile des Absatzes"},
      {lkListItem, "Punkt eins"},
      {lkFigure, ""},
      {lkArtifact, "Seite 1 von 2"},
      {lkCell, "Name"}, {lkCell, "Wert"}, {lkCell, "A"}, {lkCell, "1"},
  };
  ASSERT_GE(got.size(), want.size());
  EXPECT_EQ(std::vector(got.begin(), got.begin() + static_cast<long>(want.size())), want);
  // After the cells: the ruling lines and the loose path, never the artifact path.
  for (size_t i = want.size(); i < got.size(); ++i) EXPECT_EQ(got[i].first, lkPath);
  // The loose path from (500, 100) to (550, 150) is the last one drawn outside an artifact, so it
  // ends the list.
  EXPECT_EQ(l->Blocks.back().Box.Left, 500);
  EXPECT_EQ(l->Blocks.back().Box.Top, 150);
  for (const auto& b : l->Blocks) {
    EXPECT_FALSE(b.Ops.empty());
    EXPECT_TRUE(std::is_sorted(b.Ops.begin(), b.Ops.end()));
    EXPECT_NE(b.Kind, lkTable);
  }
  const auto& h = l->Blocks[0];
  EXPECT_EQ(h.Level, 1);
  EXPECT_EQ(h.FontSize, 20);
  EXPECT_TRUE(h.Bold);
  EXPECT_EQ(h.FontName, "Helvetica-Bold");
  const auto& li = l->Blocks[2];
  EXPECT_EQ(l->Ops[static_cast<size_t>(li.Ops[0])].Name, "f");  // the bullet belongs to the item
  const auto& fig = l->Blocks[3];
  EXPECT_EQ(fig.Box.Left, 100);
  EXPECT_EQ(fig.Box.Top, 400);
  const auto& head = l->Blocks[5];
  EXPECT_TRUE(head.IsHeader);
  EXPECT_EQ(head.RowSpan, 1);
  EXPECT_EQ(l->Blocks[8].Row, 1);
  EXPECT_EQ(l->Blocks[8].Col, 1);
  EXPECT_EQ(l->Ops[static_cast<size_t>(h.Ops[0])].Text, u"Bericht");
  EXPECT_EQ(l->Data, doc->GetPage(0)->ContentData());
}

TEST(AutoTagLayout, BlockAtTable) {
  TpdfPageLayout l;
  auto add = [&](TpdfLayoutKind k, TpdfRect r) {
    TpdfLayoutBlock b;
    b.Kind = k;
    b.Box = r;
    b.Ops = {0};
    l.Blocks.push_back(b);
  };
  add(lkImage, {0, 0, 50, 50});        // 0
  add(lkParagraph, {40, 40, 300, 300});  // 1: large paragraph over the image's corner
  add(lkParagraph, {100, 100, 150, 150});  // 2: nested small paragraph
  add(lkArtifact, {400, 400, 500, 500});  // 3
  add(lkPath, {10, 10, 20, 20});          // 4: small path inside the image
  struct {
    TpdfPoint P;
    int32_t Block;
  } cases[] = {
      {{45, 45}, 1},   {{120, 120}, 2}, {{152, 120}, 2}, {{153, 120}, 1}, {{450, 450}, -1},
      {{15, 15}, 4},   {{302, 302}, 1}, {{302.1, 302}, -1}, {{-2, 25}, 0},
  };
  // At (45, 45) the text wins over the image although it is larger; at (120, 120) the smaller of
  // two paragraphs wins. Boxes reach 2 units beyond their edges: x 152 still hits block 2, which
  // ends at 150, while 153 falls through to block 1, and 302.1 hits nothing. An artifact gives -1,
  // and the small path inside the image is found before the image.
  for (const auto& c : cases) EXPECT_EQ(l.BlockAt(c.P), c.Block) << c.P.X << " " << c.P.Y;
}

// ---- Independent readers ------------------------------------------------------------------------

namespace {

// A word of another reader in page space (y upwards).
struct TWord {
  std::string Text;
  double X0, Y0, X1, Y1;
  TpdfPoint Centre() const { return {(X0 + X1) / 2, (Y0 + Y1) / 2}; }
};

std::string Attr(const std::string& tag, const std::string& name) {
  // The blank before the name keeps c from matching the end of a longer attribute name. A missing
  // attribute gives an empty string, which Num turns into 0.
  const std::string key = " " + name + "=\"";
  size_t p = tag.find(key);
  if (p == std::string::npos) return "";
  p += key.size();
  return tag.substr(p, tag.find('"', p) - p);
}

double Num(const std::string& s) { return s.empty() ? 0 : std::stod(s); }

std::string Unescape(std::string s) {
  const std::pair<const char*, const char*> ents[] = {{"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}};
  for (const auto& [e, r] : ents)
    for (size_t p = s.find(e); p != std::string::npos; p = s.find(e, p + 1)) s.replace(p, std::string(e).size(), r);
  return s;
}

// The words of pdftotext -bbox or -bbox-layout output, in its order.
std::vector<TWord> PopplerWords(const std::string& html, double pageHeight) {
  std::vector<TWord> out;
  for (size_t p = html.find("<word"); p != std::string::npos; p = html.find("<word", p + 1)) {
    const size_t close = html.find('>', p);
    const size_t end = html.find("</word>", close);
    const std::string tag = html.substr(p, close - p);
    // pdftotext counts y from the top, so the axis is turned: yMax, the lower edge there, becomes
    // Y0. On a page 792 high, yMax 92 gives Y0 700.
    out.push_back({Unescape(html.substr(close + 1, end - close - 1)), Num(Attr(tag, "xMin")),
                   pageHeight - Num(Attr(tag, "yMax")), Num(Attr(tag, "xMax")), pageHeight - Num(Attr(tag, "yMin"))});
  }
  return out;
}

// The words of mutool's structured text, in its order: the characters of each line split at spaces.
std::vector<std::string> MupdfWords(const std::string& xml) {
  std::vector<std::string> out;
  for (size_t l = xml.find("<line"); l != std::string::npos; l = xml.find("<line", l + 1)) {
    const size_t end = xml.find("</line>", l);
    std::string text;
    // Characters are taken up to the end of this line element; without the comparison with end,
    // the text of later lines would be added again to each line.
    for (size_t c = xml.find("<char", l); c != std::string::npos && c < end; c = xml.find("<char", c + 1))
      text += Unescape(Attr(xml.substr(c, xml.find('>', c) - c), "c"));
    // The blank at the end makes the loop store the last word, which no other blank follows.
    text += ' ';
    std::string w;
    for (char ch : text) {
      if (ch != ' ') {
        w += ch;
      } else if (!w.empty()) {
        out.push_back(w);
        w.clear();
      }
    }
  }
  return out;
}

int Position(const std::vector<std::string>& seq, const std::string& key) {
  auto it = std::find(seq.begin(), seq.end(), key);
  return it == seq.end() ? -1 : static_cast<int>(it - seq.begin());
}

std::vector<std::string> Split(const std::u16string& s) {
  std::vector<std::string> out;
  std::string w;
  for (char ch : Utf16ToUtf8(s) + " ") {
    if (ch != ' ') w += ch;
    else if (!w.empty()) out.push_back(std::move(w)), w.clear();
  }
  return out;
}

// PostScript of one letter page: paragraphs of lines in columns, each paragraph opened by a key word.
struct TPsPage {
  std::string Body;
  void Text(double x, double y, const std::string& s, const char* font = "Helvetica", double size = 10) {
    Body += "/" + std::string(font) + " findfont " + std::to_string(size) + " scalefont setfont " + std::to_string(x) +
            " " + std::to_string(y) + " moveto (" + s + ") show\n";
  }
  // Paragraph key k in a column from x: four lines of filler, 12 apart, from y down.
  void Paragraph(double x, double y, const std::string& key, int lines = 4) {
    const char* filler[] = {"lorem ipsum dolor sit amet", "consectetur adipisici elit", "sed eiusmod tempor incidunt",
                            "ut labore et dolore magna"};
    for (int i = 0; i < lines; ++i) Text(x, y - 12 * i, (i == 0 ? key + " " : std::string()) + filler[i % 4]);
  }
  std::string Ps() const { return "%!PS\n<< /PageSize [612 792] >> setpagedevice\n" + Body + "showpage\n"; }
};

std::string MakeWithGhostscript(const TTempDir& dir, const std::string& name, const std::string& ps) {
  WriteText(dir.File(name + ".ps"), ps);
  const std::string pdf = dir.File(name + ".pdf");
  TRunResult r = RunProgram({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite", "-sOutputFile=" + pdf, dir.File(name + ".ps")});
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  return pdf;
}

std::string ReadOutput(const std::vector<std::string>& argv, const std::string& file) {
  TRunResult r = RunProgram(argv);
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  return ReadText(file);
}

}  // namespace

TEST(AutoTagOracle, ReadingOrderAgreesWithPopplerAndMupdf) {
  ZEF_REQUIRE_TOOLS("gs", "pdftotext", "mutool");
  TTempDir dir;
  std::vector<std::pair<std::string, TPsPage>> pages;
  {
    TPsPage p;  // two columns under a spanning title
    p.Text(72, 740, "Titelzeile des Berichts ueber zwei Spalten", "Helvetica-Bold", 18);
    p.Paragraph(72, 700, "KeyA");
    p.Paragraph(72, 640, "KeyB");
    p.Paragraph(72, 580, "KeyC");
    p.Paragraph(330, 700, "KeyD");
    p.Paragraph(330, 640, "KeyE");
    pages.emplace_back("two", p);
  }
  {
    TPsPage p;  // three columns
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 3; ++k) p.Paragraph(40 + 190.0 * c, 720 - 70.0 * k, "Key" + std::to_string(c) + std::to_string(k));
    pages.emplace_back("three", p);
  }
  for (const auto& [name, page] : pages) {
    SCOPED_TRACE(name);
    const std::string pdf = MakeWithGhostscript(dir, name, page.Ps());
    const auto popplerWords = PopplerWords(ReadOutput({"pdftotext", "-bbox-layout", pdf, dir.File(name + ".html")}, dir.File(name + ".html")), 792);
    std::vector<std::string> poppler;
    for (const auto& w : popplerWords) poppler.push_back(w.Text);
    const auto mupdf = MupdfWords(ReadOutput({"mutool", "draw", "-F", "stext", "-o", dir.File(name + ".xml"), pdf}, dir.File(name + ".xml")));

    auto doc = TpdfDocument::LoadFromFile(pdf, "");
    auto layout = PdfAnalyzePage(doc.get(), 0);
    std::vector<std::string> ours;
    for (const auto& b : layout->Blocks)
      for (auto& w : Split(b.Text)) ours.push_back(w);
    std::vector<std::string> keys;
    for (const auto& w : ours)
      if (w.rfind("Key", 0) == 0) keys.push_back(w);
    ASSERT_GE(keys.size(), 5u);
    int agreed = 0;
    for (size_t a = 0; a < keys.size(); ++a)
      for (size_t b = 0; b < keys.size(); ++b) {
        if (a == b) continue;
        const int pa = Position(poppler, keys[a]), pb = Position(poppler, keys[b]);
        const int ma = Position(mupdf, keys[a]), mb = Position(mupdf, keys[b]);
        // Only pairs whose order both readers agree on are used, since columns can be read in more
        // than one way. Skipping pa > pb leaves each pair in one direction, so five keys give at
        // most 10 pairs and nine keys 36.
        if (pa < 0 || pb < 0 || ma < 0 || mb < 0 || (pa < pb) != (ma < mb) || pa > pb) continue;
        ++agreed;
        EXPECT_LT(Position(ours, keys[a]), Position(ours, keys[b])) << keys[a] << " before " << keys[b];
      }
    // Without this lower bound the test would pass when the readers agree on nothing or do not
    // find the keys.
    EXPECT_GE(agreed, static_cast<int>(keys.size()));

    // The block under each word's centre holds that word.
    for (const auto& w : popplerWords) {
      // Ties the geometry to the text: a box in the wrong place or a word sorted into the wrong
      // block shows up here even if the reading order is right.
      const int32_t i = layout->BlockAt(w.Centre());
      ASSERT_GE(i, 0) << w.Text;
      const auto words = Split(layout->Blocks[static_cast<size_t>(i)].Text);
      EXPECT_NE(std::find(words.begin(), words.end(), w.Text), words.end()) << w.Text;
    }
  }
}

TEST(AutoTagOracle, TableWordsFallIntoOurCells) {
  ZEF_REQUIRE_TOOLS("gs", "pdftotext");
  TTempDir dir;
  TPsPage p;
  p.Text(72, 740, "KeyT Tabelle der Werte", "Helvetica-Bold", 14);
  const std::vector<double> xs = {72, 200, 330, 460}, ys = {700, 680, 660, 640, 620};
  p.Body += "0.5 setlinewidth\n";
  for (double y : ys) p.Body += "72 " + std::to_string(y) + " moveto 460 " + std::to_string(y) + " lineto stroke\n";
  for (double x : xs) p.Body += std::to_string(x) + " 620 moveto " + std::to_string(x) + " 700 lineto stroke\n";
  // Column by column: ghostscript joins the shows of one baseline into one TJ, and a text
  // operator goes to one cell as a whole.
  const char* head[] = {"Artikel", "Menge", "Preis"};
  for (int c = 0; c < 3; ++c) {
    p.Text(xs[static_cast<size_t>(c)] + 4, 686, head[c], "Helvetica-Bold");
    for (int r = 1; r < 4; ++r)
      p.Text(xs[static_cast<size_t>(c)] + 4, ys[static_cast<size_t>(r)] - 14, "W" + std::to_string(r) + std::to_string(c) + " Zelle");
  }
  p.Paragraph(72, 580, "KeyU");
  const std::string pdf = MakeWithGhostscript(dir, "table", p.Ps());
  const auto words = PopplerWords(ReadOutput({"pdftotext", "-bbox", pdf, dir.File("t.html")}, dir.File("t.html")), 792);

  auto doc = TpdfDocument::LoadFromFile(pdf, "");
  auto layout = PdfAnalyzePage(doc.get(), 0);
  int cells = 0, inTable = 0;
  for (const auto& b : layout->Blocks) {
    if (b.Kind != lkCell) continue;
    ++cells;
    EXPECT_EQ(b.IsHeader, b.Row == 0);
  }
  EXPECT_EQ(cells, 12);
  for (const auto& w : words) {
    const TpdfPoint c = w.Centre();
    const bool inside = c.X > 72 && c.X < 460 && c.Y > 620 && c.Y < 700;
    const int32_t i = layout->BlockAt(c);
    ASSERT_GE(i, 0) << w.Text;
    const auto& b = layout->Blocks[static_cast<size_t>(i)];
    EXPECT_EQ(b.Kind == lkCell, inside) << w.Text;
    const auto ws = Split(b.Text);
    EXPECT_NE(std::find(ws.begin(), ws.end(), w.Text), ws.end()) << w.Text;
    if (!inside) continue;
    ++inTable;
    // The cell's grid place is the one the word's centre lies in.
    const int col = static_cast<int>(std::upper_bound(xs.begin(), xs.end(), c.X) - xs.begin()) - 1;
    // ys falls, so the search runs backwards over it. For y 650 the reversed list 620, 640, 660,
    // 680, 700 gives 660 at index 2, and 5 - 2 - 1 is row 2, between 660 and 640.
    const int row = static_cast<int>(ys.rend() - std::upper_bound(ys.rbegin(), ys.rend(), c.Y)) - 1;
    EXPECT_EQ(b.Col, col) << w.Text;
    EXPECT_EQ(b.Row, row) << w.Text;
  }
  // Three head cells with one word and nine cells with two, such as W10 Zelle, make 21; the count
  // shows that the loop did not miss words of the table.
  EXPECT_EQ(inTable, 3 + 9 * 2);
}

// ---- Hostile pages -------------------------------------------------------------------------------

TEST(AutoTagHostile, ManyHairlinesGiveNoTable) {
  // 200,000 short rules crossing in a dense net: far above the ruling-segment bound.
  std::string content;
  content.reserve(200000 * 40);
  for (int i = 0; i < 100000; ++i) {
    const int x = 50 + (i % 250) * 2, y = 50 + (i / 250) % 700;
    content += std::to_string(x) + " " + std::to_string(y) + " 8 0.2 re f " + std::to_string(x) + " " +
               std::to_string(y) + " 0.2 8 re f\n";
  }
  content += Txt(100, 780, "Zeile oben") + Txt(100, 20, "Zeile unten");
  auto doc = PageDoc(content);
  auto layout = PdfAnalyzePage(doc.get(), 0);
  // The net stays as 200,000 single paths after the two text lines: giving up on tables must not
  // lose content.
  ASSERT_EQ(layout->Blocks.size(), 2u + 200000u);
  EXPECT_EQ(U8(layout->Blocks[0].Text), "Zeile oben");
  EXPECT_EQ(U8(layout->Blocks[1].Text), "Zeile unten");
  for (size_t i = 2; i < layout->Blocks.size(); ++i) ASSERT_EQ(layout->Blocks[i].Kind, lkPath);
}

TEST(AutoTagHostile, TinyRectanglesBesideManyLines) {
  // 5,000 lines on a tall page, 20 tiny squares beside each; one square per 500 lines sits
  // where a bullet goes.
  std::string content;
  int bullets = 0;
  for (int i = 0; i < 5000; ++i) {
    const double base = 60000 - 12.0 * i;
    content += Txt(100, base, "Zeile " + std::to_string(i));
    // These squares start at x 200, right of the longest text, which ends at 150, so they cannot
    // be bullets; they only add work for the search.
    for (int k = 0; k < 20; ++k) content += std::to_string(200 + 6 * k) + " " + std::to_string(base + 1) + " 2 2 re f\n";
    if (i % 500 == 0) {
      content += "90 " + std::to_string(base + 1) + " 3 3 re f\n";
      ++bullets;
    }
  }
  auto a = Analyse(PageDoc(content, "", {}, "0 0 600 60100"), true, true);
  ASSERT_EQ(a.Info->Lines.size(), 5000u);
  int marked = 0;
  for (const auto& l : a.Info->Lines) marked += l->MarkOp >= 0;
  EXPECT_EQ(marked, bullets);
  int items = 0;
  for (const auto& b : a.Info->Blocks) items += b->Kind == TTagger::bkListItem;
  EXPECT_EQ(items, bullets);
}

TEST(AutoTagHostile, ColumnsNestedDeeperThanTheLimit) {
  // Each level: a line across its region, then a left region nested one level deeper beside a
  // right column; 24 levels.
  constexpr int kLevels = 24;
  std::vector<std::unique_ptr<TLine>> own;
  std::vector<TLine*> in;
  auto add = [&](const std::string& text, double l, double r, int band) {
    auto line = std::make_unique<TLine>();
    line->Text = Utf8ToUtf16(text);
    line->Box = {l, 10000.0 - 20 * band, r, 10010.0 - 20 * band};
    line->Size = 10;
    in.push_back(line.get());
    own.push_back(std::move(line));
  };
  std::vector<std::pair<double, double>> region(kLevels + 1);
  // Each step halves the width and takes 20 off, so 24 steps have to leave something: from 100
  // times 2^24 units the innermost region is still about 60 wide. The gutters, from mid - 20 to
  // mid + 20, are 40 wide, four times the font size.
  region[0] = {0, 100.0 * (1 << kLevels)};
  for (int d = 0; d < kLevels; ++d) {
    const double mid = (region[static_cast<size_t>(d)].first + region[static_cast<size_t>(d)].second) / 2;
    region[static_cast<size_t>(d + 1)] = {region[static_cast<size_t>(d)].first, mid - 20};
  }
  // Band k holds the line across region k and a piece of the right column for each level above it.
  // R0 thus has a line in each band from 1 to 24, and below band 0 no line crosses the outermost
  // gutter.
  for (int k = 0; k <= kLevels; ++k) {
    add("W" + std::to_string(k), region[static_cast<size_t>(k)].first, region[static_cast<size_t>(k)].second, k);
    for (int d = 0; d < k && d < kLevels; ++d) {
      const double mid = (region[static_cast<size_t>(d)].first + region[static_cast<size_t>(d)].second) / 2;
      add("R" + std::to_string(d) + "." + std::to_string(k), mid + 20, region[static_cast<size_t>(d)].second, k);
    }
  }
  std::reverse(in.begin(), in.end());
  TTagger t(nullptr, TpdfAutoTagOptions::Default());
  std::vector<TLine*> out;
  t.OrderLines(in, out, 0);
  ASSERT_EQ(out.size(), in.size());
  // Past the depth limit the order may be rough, but no line may be lost or doubled; the set shows
  // that the pointers all differ.
  EXPECT_EQ(std::set<TLine*>(out.begin(), out.end()).size(), in.size());
  // The W lines down to the limit have to come first, since each level reads its crossing line
  // before its columns. What follows deeper down is not checked.
  for (int k = 0; k <= kMaxOrderDepth; ++k) EXPECT_EQ(U8(out[static_cast<size_t>(k)]->Text), "W" + std::to_string(k));
  EXPECT_EQ(U8(out.back()->Text), "R0." + std::to_string(kLevels));
}

TEST(AutoTagHostile, UnbalancedSavesAndMarks) {
  std::string content;
  for (int i = 0; i < 10000; ++i) content += "Q EMC ";
  // The artifact opens before q and closes before the matching Q, so the two kinds of pairs
  // overlap. They have to be counted apart: the mark ends with the first EMC while the saved state
  // lives until the first Q.
  content += "/Artifact BMC q " + Txt(100, 700, "Kopf") + "EMC EMC Q Q " + Txt(100, 600, "Absatz") + "10 10 50 50 re f";
  auto doc = PageDoc(content);
  auto l = PdfAnalyzePage(doc.get(), 0);
  for (const auto& op : l->Ops) EXPECT_LE(op.QDepth, 1);
  ASSERT_EQ(l->Blocks.size(), 2u);
  EXPECT_EQ(U8(l->Blocks[0].Text), "Absatz");
  EXPECT_EQ(l->Blocks[1].Kind, lkPath);
  EXPECT_EQ(l->Ops.back().QDepth, 0);
}

TEST(AutoTagHostile, MillionOperators) {
  std::string content;
  content.reserve(10000000);
  for (int i = 0; i < 250000; ++i) content += "q 1 0 0 1 0 0 cm Q n\n";
  content += Txt(100, 700, "Ende");
  auto doc = PageDoc(content);
  auto l = PdfAnalyzePage(doc.get(), 0);
  // Four operators in each of 250,000 rounds, then BT, Tf, Td, Tj and ET. The text operator is the
  // fourth of these, hence index 1000003 below.
  EXPECT_EQ(l->Ops.size(), 1000000u + 5u);
  ASSERT_EQ(l->Blocks.size(), 1u);
  EXPECT_EQ(U8(l->Blocks[0].Text), "Ende");
  EXPECT_EQ(l->Blocks[0].Ops, std::vector<int32_t>{1000000 + 3});
}

}  // namespace zefPdf_AutoTag_test
