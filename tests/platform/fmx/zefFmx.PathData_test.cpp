// SVG path text into paths, trimmed text layouts and popup menus of the user-interface layer.
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>

#include "platform/fmx/zefFmx.Controls.h"
#include "platform/fmx/graphics/zefFmx.Graphics.h"
#include "platform/fmx/zefFmx.Menus.h"
#include "platform/fmx/graphics/zefFmx.TextLayout.h"
#include "tests/common/RenderCompare.h"
#include "tests/common/TestSupport.h"

using namespace zef::test;

namespace {

// Checks drawing-layer behaviour by comparing visible results with fixed expectations. Path text
// is parsed, turned by Describe into a canonical string and matched against a table, then stroked
// and held against another renderer's picture. Further tests cover oversized input, text shortened
// to a width, rotated text, a popup menu driven from a callback while it is open, and mouse
// transparency. Describe relies on Fmt for stable numbers, so a change in Fmt's rounding shifts
// the expected strings in the grammar table.
std::string Fmt(float v) {
  // Without this, -0.0003 would round to negative zero and print as "-0", which matches no "0" in
  // the expected strings.
  if (std::fabs(v) < 0.0005f) v = 0;
  char b[32];
  // to_chars gives the shortest digits that read back to the same float, so 4.47715 becomes 4477,
  // then "4.477". It writes no terminator, which is why the string is built up to r.ptr.
  auto r = std::to_chars(b, b + sizeof b, std::round(v * 1000) / 1000);
  return std::string(b, r.ptr);
}

// "M0,0 L10,0 C1,2 3,4 5,6 Z": the path's verbs and points, rounded to three decimals.
std::string Describe(const TPathData& p) {
  // A rejected text and an empty one both come out as "", the same value the table uses for "no
  // path".
  if (p.IsEmpty()) return "";
  const ISkPath path = p.Path();
  std::string s;
  size_t i = 0;
  // Takes the next point from the flat point list. Verbs carry no coordinates, so i must advance
  // by exactly what each verb owns: one for a move or line, two for a quad, three for a cubic,
  // none for a close.
  auto pt = [&] {
    const TPointF q = path->Points()[i++];
    return Fmt(q.X) + "," + Fmt(q.Y);
  };
  for (TSkPath::TVerb v : path->Verbs()) {
    if (!s.empty()) s += ' ';
    switch (v) {
      case TSkPath::vMove: s += "M" + pt(); break;
      case TSkPath::vLine: s += "L" + pt(); break;
      // Each pt() call gets a statement of its own. Two calls inside one + expression may run in
      // either order, which could swap the control point and the end point.
      case TSkPath::vQuad: s += "Q" + pt(); s += " " + pt(); break;
      case TSkPath::vCubic: s += "C" + pt(); s += " " + pt(); s += " " + pt(); break;
      case TSkPath::vClose: s += "Z"; break;
    }
  }
  return s;
}

}  // namespace

// Curve rows can be checked by hand. S mirrors the last control point about the current point:
// 2*(5,6) - (3,4) = (7,8). T does the same for quads: 2*(10,0) - (5,5) = (15,-5). A quarter arc of
// radius 10 puts its controls 5.523 along the tangent, hence 4.477 = 10 - 5.523. An error anywhere
// discards the whole path: "M10 10 L" does not even keep its valid move.
TEST(FmxPathData, Grammar) {
  const struct {
    const char* Text;
    const char* Path;  // empty: no path
  } cases[] = {
      {"M10 20L30 40", "M10,20 L30,40"},
      {"m10 20l5 5", "M10,20 L15,25"},
      {"M0 0 10 0 10 10", "M0,0 L10,0 L10,10"},  // a move's further pairs are lines
      {"m1 1 2 2 3 3", "M1,1 L3,3 L6,6"},         // relative ones too
      {"M0,0H10V5h-3v2", "M0,0 L10,0 L10,5 L7,5 L7,7"},
      {"M1e1-2E-1", "M10,-0.2"},                  // exponents, a sign as separator
      {"M.5.5L-.5-.5", "M0.5,0.5 L-0.5,-0.5"},    // a second dot starts the next number
      {"M+1 +2", "M1,2"},
      {"M0 0C1 2 3 4 5 6S9 10 11 12", "M0,0 C1,2 3,4 5,6 C7,8 9,10 11,12"},
      {"M0 0S1 1 2 2", "M0,0 C0,0 1,1 2,2"},       // no previous curve: no reflection
      {"M0 0Q5 5 10 0T20 0", "M0,0 Q5,5 10,0 Q15,-5 20,0"},
      {"M0 0q5 5 10 0t10 0", "M0,0 Q5,5 10,0 Q15,-5 20,0"},
      {"M0 0L10 0Z l5 5", "M0,0 L10,0 Z L5,5"},      // after a close, relative to the subpath start
      {"M0 0A10 10 0 0 1 20 0", "M0,0 C0,-5.523 4.477,-10 10,-10 C15.523,-10 20,-5.523 20,0"},
      {"M0 0a10 10 0 0020 0", "M0,0 C0,5.523 4.477,10 10,10 C15.523,10 20,5.523 20,0"},  // packed flags
      {"M0 0a10,10,0,1,0,20,0", "M0,0 C0,5.523 4.477,10 10,10 C15.523,10 20,5.523 20,0"},
      {"M0 0A1 1 0 0 1 20 0", "M0,0 C0,-5.523 4.477,-10 10,-10 C15.523,-10 20,-5.523 20,0"},  // radii grow
      {"M0 0A0 5 0 0 1 10 0", "M0,0 L10,0"},      // a zero radius is a line
      {"M5 5A3 3 0 0 1 5 5", "M5,5"},              // no arc to the same point
      {"M9 3h6 M10 3v6l-3 4h10l-3-4V3 M12 13v8",
       "M9,3 L15,3 M10,3 L10,9 L7,13 L17,13 L14,9 L14,3 M12,13 L12,21"},
      {"", ""},
      {"   ", ""},
      {"L10 10", ""},           // no move first
      {"10 10", ""},
      {"M10", ""},              // a coordinate missing
      {"M10 10 L", ""},
      {"M0 0 L1,,2", ""},
      {"M0 0 Z 5 5", ""},       // numbers after a close
      {"M0x0", ""},
      {"M 0x10 0", ""},         // no hexadecimal
      {"M NaN 0", ""},
      {"M nan 0", ""},
      {"M inf 0", ""},
      {"M 1e400 0", ""},        // beyond float
      {"M 3e38 0 l 3e38 0", ""},  // finite numbers, a sum beyond float
      {"M0 0A10 10 0 2 1 5 5", ""},  // flags are 0 or 1
      {"M0 0A10 10 0 1", ""},        // cut-off arc
      {"M0 0A10 10 0 1 1 5", ""},
      {"M0 0A10 10", ""},
      {"M0 0 X 1 1", ""},
  };
  for (const auto& c : cases) {
    TPathData p(c.Text);
    EXPECT_EQ(Describe(p), c.Path) << '"' << c.Text << '"';
    // The source text is kept as given, even when it was rejected and no path came of it.
    EXPECT_EQ(p.Data(), c.Text);
    EXPECT_EQ(p.IsEmpty(), std::string(c.Path).empty()) << c.Text;
    // Rejected text still yields a path object, which is why callers may dereference Path()
    // without a check.
    EXPECT_NE(p.Path(), nullptr);
  }
  TPathData t("M1 2L3 4");
  // Transforms apply in call order: x = 1*2 + 10 = 12 and y = 2*3 + 20 = 26. Translating first
  // would give x = (1 + 10)*2 = 22.
  t.Scale(2, 3);
  t.Translate(10, 20);
  EXPECT_EQ(Describe(t), "M12,26 L16,32");
  EXPECT_FLOAT_EQ(t.GetBounds().Right, 16);
}

TEST(FmxPathData, HostileTextStaysBounded) {
  // Taken before any input is built, so that the NoHang check at the end covers every parse in
  // this test.
  const double start = CpuSeconds();
  // Each repeated pair is 9 characters, so a megabyte holds about 116,500 implicit lines,
  // comfortably above the 100,000 points expected below.
  std::string pairs = "M0 0";
  while (pairs.size() < (1u << 20)) pairs += " 1.5 -2e1";
  TPathData many(pairs);
  EXPECT_FALSE(many.IsEmpty());
  EXPECT_GT(many.Path()->Points().size(), 100000u);
  TPathData huge("M" + std::string(1u << 20, '9') + " 0");
  EXPECT_TRUE(huge.IsEmpty());  // a million digits is no float
  std::string arcs = "M0 0";
  while (arcs.size() < (1u << 20)) arcs += "a1e30 1e-30 45 1 1 1e30 1";
  TPathData wild(arcs);  // extreme radii: cut into at most four pieces each, never a hang
  // One arc is 25 characters of text. Dividing by 20 therefore leaves some slack over four pieces
  // per arc, and the 2 makes room for the opening move.
  EXPECT_LE(wild.Path()->Verbs().size(), 4 * arcs.size() / 20 + 2);
  // The last arc has four of its seven numbers. The long valid part before it must not survive as
  // a partial path.
  TPathData cut(pairs + " A10 10 0 1");
  EXPECT_TRUE(cut.IsEmpty());
  EXPECT_TRUE(NoHang(start));
}

namespace {

// Our path stroked at ASize pixels against rsvg-convert's rendering of the same SVG path.
double DiffAgainstRsvg(const std::string& APath, int ASize, float AStrokeUnits, const TTempDir& ADir) {
  // The names differ only by size, so the next glyph at the same size overwrites these files. That
  // works because each comparison is finished before the next one starts.
  const std::string svg = ADir.File("p" + std::to_string(ASize) + ".svg");
  const std::string png = ADir.File("p" + std::to_string(ASize) + ".png");
  char sw[32];
  const auto r = std::to_chars(sw, sw + sizeof sw, AStrokeUnits);
  // The white rectangle matches the Clear(White) below, so only the stroke can differ. APath goes
  // unescaped into a single-quoted attribute and must contain no quote, ampersand or angle
  // bracket.
  WriteText(svg, "<svg xmlns='http://www.w3.org/2000/svg' width='" + std::to_string(ASize) + "' height='" +
                     std::to_string(ASize) + "' viewBox='0 0 24 24'><rect width='24' height='24' fill='white'/>" +
                     "<path d='" + APath + "' fill='none' stroke='black' stroke-width='" + std::string(sw, r.ptr) +
                     "' stroke-linecap='round' stroke-linejoin='round'/></svg>");
  const TRunResult run = RunProgram({"rsvg-convert", "-o", png, svg});
  if (run.ExitCode != 0) {
    ADD_FAILURE() << run.Output;
    // A difference of 1 also fails the caller's limit, and returning here avoids comparing with a
    // picture that was not produced.
    return 1;
  }
  TBitmap bmp(ASize, ASize);
  TCanvas& c = bmp.Canvas();
  c.Clear(TAlphaColors::White);
  const float s = static_cast<float>(ASize) / 24;
  TPathData p(APath);
  p.Scale(s, s);
  // Scaling the path moves its points but not the pen, so the width is scaled separately. The
  // pins' 1.2 * 24 / 14 units become 1.2 pixels at size 14 and about 4.1 at size 48.
  c.Stroke = {bkSolid, TAlphaColors::Black, AStrokeUnits * s, scRound, sjRound};
  c.DrawPath(p, 1);
  TBytes rgba(static_cast<size_t>(ASize) * ASize * 4);
  bmp.Image()->ReadPixels(TSkColorType::RGBA8888, TSkAlphaType::Unpremul, rgba.data(), static_cast<size_t>(ASize) * 4,
                          0, 0, ASize, ASize);
  const TImageDiff d = CompareWithPng(rgba, ASize, ASize, png, 48);
  EXPECT_TRUE(d.SameSize) << d.Message;
  return d.DifferentFraction;
}

}  // namespace

TEST(FmxPathData, GlyphsMatchRsvg) {
  ZEF_REQUIRE_TOOLS("rsvg-convert");
  TTempDir dir;
  const struct {
    const char* Name;
    std::string Path;
    float Stroke;  // in the 24-unit grid
  } glyphs[] = {
      {"pin, upright", "M9 3h6 M10 3v6l-3 4h10l-3-4V3 M12 13v8", 1.2f * 24 / 14},
      {"pin, lying", "M21 9v6 M21 10h-6l-4-3v10l4-3h6 M11 12H3", 1.2f * 24 / 14},
      // The toolbar's default glyph style (stroke 1.7) over every command kind, packed arc flags included.
      {"toolbar", "M4 6.5h16M4 12h9.5m-9.5 5.5H12 M17 14a3 3 0 1 0 .01 0zm2.2 5.2 1.8 1.8 M3 3c3-2 6 2 9 0s6-2 9 0"
                  "Q21 5 19.5 5T17 5.5", 1.7f},
  };
  for (const auto& g : glyphs)
    for (int size : {14, 16, 48}) EXPECT_LT(DiffAgainstRsvg(g.Path, size, g.Stroke, dir), 0.02) << g.Name << " at " << size;
}

TEST(FmxTextLayout, EllipsisTrimming) {
  TTextLayout l;
  l.Text = "Ein langer Reitertitel";
  const float full = l.TextWidth();
  l.Trimming = TTextTrimming::Character;
  // One unit of slack keeps rounding in the measurement from trimming a text that fits.
  l.MaxSize = {full + 1, 20};
  EXPECT_EQ(l.DisplayText(), l.Text);  // fits: untouched
  l.MaxSize = {full / 2, 20};
  const std::string shown = l.DisplayText();
  // The ellipsis takes three bytes in UTF-8, so four means at least one byte of text remains. It
  // also keeps size() - 3 from wrapping around below.
  ASSERT_GE(shown.size(), 4u);
  EXPECT_EQ(shown.substr(shown.size() - 3), "\xE2\x80\xA6");
  // rfind with position 0 is a starts-with test: what precedes the ellipsis must be an unchanged
  // beginning of the text.
  EXPECT_EQ(l.Text.rfind(shown.substr(0, shown.size() - 3), 0), 0u);
  // The shortened string is measured in a copy with trimming off, so its own width, ellipsis
  // included, is held against the limit.
  TTextLayout m = l;
  m.Text = shown;
  m.Trimming = TTextTrimming::None;
  EXPECT_LE(m.TextWidth(), full / 2);
  l.Text = "Größenänderung";  // cut between whole characters, never inside one
  // Text has to be set first, because the limit is 60 percent of the new text's width.
  l.MaxSize = {l.TextWidth() * 0.6f, 20};
  const std::string umlaut = l.DisplayText();
  EXPECT_EQ(umlaut.substr(umlaut.size() - 3), "\xE2\x80\xA6");
  EXPECT_EQ(l.Text.rfind(umlaut.substr(0, umlaut.size() - 3), 0), 0u);
  l.MaxSize = {2, 20};
  EXPECT_EQ(l.DisplayText(), "");  // not even the ellipsis fits
  l.Trimming = TTextTrimming::None;
  // The limit is still 2 here: without trimming it has no effect on the text.
  EXPECT_EQ(l.DisplayText(), l.Text);
}

TEST(FmxTextLayout, RotatedTextRunsDown) {
  TBitmap bmp(40, 120);
  TCanvas& c = bmp.Canvas();
  c.Clear(TAlphaColors::White);
  TTextLayout l;
  l.Text = "IIIIIIIIIIIIIIIIIIII";
  l.MaxSize = {100, 30};
  l.VerticalAlign = taCenter;
  // The quarter turn comes first, then the shift, so a local point (x, y) lands at (35 - y, 10 +
  // x). The text starts at y = 10 and runs down, and its 30-unit height spans x from 35 back to 5.
  // In the other order the shift would be turned as well and the text would leave the bitmap.
  c.MultiplyMatrix(MatrixRotation(std::acos(-1.0f) / 2) * TMatrix::CreateTranslation(35, 10));
  l.RenderLayout(c);
  int minY = 1000, maxY = -1, minX = 1000, maxX = -1;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 40; ++x)
      if ((bmp.Pixel(x, y) & 0xFF) < 128) {
        minY = std::min(minY, y), maxY = std::max(maxY, y);
        minX = std::min(minX, x), maxX = std::max(maxX, x);
      }
  // maxY keeps its start value of -1 when no dark pixel was found, and the extents below would
  // then mean nothing.
  ASSERT_GE(maxY, 0);
  EXPECT_GT(maxY - minY, 3 * (maxX - minX)) << "the line stands upright";
  EXPECT_GE(minY, 10);
  EXPECT_LE(maxX, 35);
}

TEST(FmxPopupMenu, ChosenItemRunsAfterTheMenuCloses) {
  TPopupMenu menu(nullptr);
  std::string ran;
  for (const char* t : {"Eins", "Zwei", "Drei"}) menu.AddItem(t)->OnClick = [&](TMenuItem* i) { ran = i->Text; };
  menu.Items(1)->IsChecked = true;
  bool checked = false;
  // The hook is static, not tied to this menu, and runs while Popup is still in progress. It finds
  // the open Qt menu, reads the check mark and picks the third entry by keyboard, so the results
  // can be examined once Popup returns.
  TPopupMenu::OnMenuShown = [&] {
    auto* q = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(q, nullptr);
    checked = q->actions()[1]->isChecked();
    q->setActiveAction(q->actions()[2]);
    QTest::keyClick(q, Qt::Key_Return);
  };
  menu.Popup(100, 100);
  // The callback refers to locals of this test and must not outlive it.
  TPopupMenu::OnMenuShown = nullptr;
  EXPECT_TRUE(checked);
  EXPECT_EQ(ran, "Drei");
  menu.Clear();
  EXPECT_EQ(menu.ItemsCount(), 0);
}

TEST(FmxControl, HitTestFreeControlsLetTheMouseThrough) {
  TLayout parent(nullptr);
  auto* c = new TRectangle(&parent);
  c->SetParent(&parent);
  c->SetHitTest(false);
  EXPECT_TRUE(c->Widget()->testAttribute(Qt::WA_TransparentForMouseEvents));
  // Switching back must clear the Qt attribute again, or the control would stay deaf to the mouse.
  c->SetHitTest(true);
  EXPECT_FALSE(c->Widget()->testAttribute(Qt::WA_TransparentForMouseEvents));
}
