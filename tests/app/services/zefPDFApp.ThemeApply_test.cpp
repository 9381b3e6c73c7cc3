/*
 * Checks how applying the light or dark style recolours and resizes a tree of controls, how the
 * chosen style is saved and its file found, and how colours convert to hue, saturation and
 * lightness and back. BuildTree makes the same form on each call and Describe writes a form out as
 * text, so two forms with different histories can be compared as strings. The current style is
 * state of the whole process: tests set it with ZpThemeSetAktuell before they apply it, and the
 * fixture puts zvsSystem back afterwards.
 */
#include "app/services/zefPDFApp.ThemeApply.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "app/services/zefPDFApp.Settings.h"
#include "platform/fmx/zefFmx.ColorQuad.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "platform/fmx/zefFmx.StyleFixups.h"
#include "tests/app/AppTestSupport.h"
#include "tests/common/TestSupport.h"
#include "ui/ribbon/zefRibbon.SVGImage.h"

namespace {

// A panel that paints with its own colours.
class TClientPanel : public TLayout, public IzpThemeClient {
 public:
  using TLayout::TLayout;
  // Keeps one palette colour and counts the calls, so a test can tell which style's palette
  // arrived and that one walk calls the panel once.
  void ApplyTheme(const TzpPalette& APalette) override {
    Received = APalette.Inhalt;
    ++Calls;
  }
  TAlphaColor Received = 0;
  int Calls = 0;
};

// AParent goes to the constructor as owner and is set as the visual parent too; callers keep the
// raw pointer for looking and leave the deleting to the parent.
template <class T>
T* Add(TFmxObject* AParent, float x, float y, float w, float h) {
  auto* c = new T(AParent);
  c->SetParent(AParent);
  c->SetBounds(x, y, w, h);
  return c;
}

// One of each kind the walk cares about, in palette colours of both styles and in others.
std::unique_ptr<TForm> BuildTree() {
  const TzpPalette L = ZpPalette(zvsHell), D = ZpPalette(zvsDunkel);
  auto form = std::make_unique<TForm>(nullptr);
  auto rect = [&](TAlphaColor fill, TAlphaColor stroke) {
    auto* r = Add<TRectangle>(form.get(), 0, 0, 10, 10);
    r->Fill = {bkSolid, fill};
    r->Stroke = {bkSolid, stroke, 1};
    return r;
  };
  rect(0xFFFFFFFF, L.Rahmen);
  rect(D.Linie, D.Rahmen);
  rect(L.Sekundaer, 0xFF123456);
  rect(D.Hinweis, L.Linie);
  rect(L.Navigation, D.Linie);
  rect(D.Akzent, 0xFF000000);
  // Child 6, which DarkColoursAndSizeFixups finds by its position, as it does child 0; a control
  // added further up would shift it.
  rect(0xFF123456, 0xFF654321);
  auto* gone = rect(L.Inhalt, L.Rahmen);
  gone->Fill.Kind = bkNone;  // only solid brushes change
  auto* line = Add<TLine>(form.get(), 0, 0, 10, 1);
  line->Stroke = {bkSolid, L.Linie, 1};
  for (TAlphaColor c : {0xFF000000u, L.TextGedaempft, D.Text, D.Akzent, 0xFF777777u}) {
    auto* l = Add<TLabel>(form.get(), 0, 0, 10, 10);
    l->StyledSettings = static_cast<TStyledSettings>(l->StyledSettings & ~ssFontColor);
    l->SetFontColor(c);
  }
  Add<TLabel>(form.get(), 0, 0, 10, 10)->SetFontColor(L.Akzent);  // colour from the style: left alone
  auto* edit = Add<TEdit>(form.get(), 0, 100, 80, 30);
  // A rectangle inside an edit is expected to take the field colour Feld, though 0xFF123456
  // directly on the form stays as it is.
  auto* inner = Add<TRectangle>(edit, 0, 0, 5, 5);
  inner->Fill = {bkSolid, 0xFF102030};
  Add<TEdit>(form.get(), 0, 200, 80, 50);
  auto* aligned = Add<TEdit>(form.get(), 0, 300, 80, 22);
  aligned->SetAlign(TAlignLayout::Top);
  Add<TButton>(form.get(), 0, 400, 80, 30);
  Add<TButton>(form.get(), 0, 400, 80, 44);
  Add<TComboBox>(form.get(), 0, 500, 80, 28);
  Add<TCheckBox>(form.get(), 0, 600, 80, 20);
  Add<TScrollBox>(form.get(), 0, 700, 80, 80);
  return form;
}

// Everything the walk may change, control by control.
void Describe(TFmxObject* AObj, std::ostringstream& AOut) {
  // The casts are tried one after another, not as alternatives, so a combo box writes both its
  // bounds and its drop-down kind on one line.
  AOut << AObj->ClassName();
  if (auto* c = dynamic_cast<TControl*>(AObj))
    AOut << " " << c->Left() << "," << c->Top() << " " << c->Width() << "x" << c->Height();
  if (auto* s = dynamic_cast<TShape*>(AObj))
    AOut << " fill " << int(s->Fill.Kind) << ":" << IntToHex(s->Fill.Color, 8) << " stroke " << int(s->Stroke.Kind)
         << ":" << IntToHex(s->Stroke.Color, 8);
  if (auto* t = dynamic_cast<TTextControl*>(AObj)) AOut << " text " << IntToHex(t->FontColor(), 8);
  if (auto* c = dynamic_cast<TComboBox*>(AObj)) AOut << " dropdown " << int(c->DropDownKind);
  if (auto* c = dynamic_cast<TCheckBox*>(AObj)) AOut << " box " << FmxCheckIndicatorSize(*c);
  if (auto* b = dynamic_cast<TScrollBox*>(AObj)) AOut << " bars " << FmxScrollBarWidth(*b) << "," << FmxScrollBarHeight(*b);
  AOut << "\n";
  for (int32_t i = 0; i < AObj->ChildrenCount(); ++i) Describe(AObj->Children(i), AOut);
}

std::string Describe(TForm& AForm) {
  std::ostringstream out;
  out << "form " << int(AForm.Fill.Kind) << ":" << IntToHex(AForm.Fill.Color, 8) << "\n";
  Describe(&AForm, out);
  return out.str();
}

class ThemeApply : public ::testing::Test {
 protected:
  void SetUp() override { Application().Initialize(); }
  // The style outlives the test, so without this the next test in the process would start in light
  // or dark.
  void TearDown() override { ZpThemeSetAktuell(zvsSystem); }
};

// The dark pass must lose nothing that the light pass needs: colours have to find their way back,
// and sizes must not shift twice. The edit at top 100 and height 30 goes to 101 and 28 in the dark
// pass and has to end where one light pass puts it. The final inequality rules out a walk that
// changes nothing, which would make the two forms equal as well.
TEST_F(ThemeApply, DarkThenLightEqualsLightAlone) {
  auto once = BuildTree();
  auto twice = BuildTree();
  ZpThemeSetAktuell(zvsDunkel);
  ZpThemeAufObjektAnwenden(twice.get());
  const std::string dark = Describe(*twice);
  ZpThemeSetAktuell(zvsHell);
  ZpThemeAufObjektAnwenden(twice.get());
  ZpThemeAufObjektAnwenden(once.get());
  EXPECT_EQ(Describe(*twice), Describe(*once));
  EXPECT_NE(dark, Describe(*once));
}

TEST_F(ThemeApply, DarkColoursAndSizeFixups) {
  auto form = BuildTree();
  auto* panel = Add<TClientPanel>(form.get(), 0, 0, 10, 10);
  auto* below = Add<TRectangle>(panel, 0, 0, 5, 5);
  below->Fill = {bkSolid, 0xFFFFFFFF};
  ZpThemeSetAktuell(zvsDunkel);
  const TzpPalette D = ZpPalette(zvsDunkel);
  ZpThemeAufObjektAnwenden(form.get());
  EXPECT_EQ(form->Fill.Color, 0xFFDCDCDCu);
  auto* first = dynamic_cast<TRectangle*>(form->Children(0));
  EXPECT_EQ(first->Fill.Color, 0xFFDCDCDCu);  // white becomes the dark content colour
  EXPECT_EQ(first->Stroke.Color, D.Rahmen);
  auto* other = dynamic_cast<TRectangle*>(form->Children(6));
  EXPECT_EQ(other->Fill.Color, 0xFF123456u);  // fits no row
  EXPECT_EQ(panel->Calls, 1);
  EXPECT_EQ(panel->Received, D.Inhalt);
  EXPECT_EQ(below->Fill.Color, D.Inhalt);  // the client's children are walked too
  std::vector<TControl*> edits, buttons;
  for (int32_t i = 0; i < form->ChildrenCount(); ++i) {
    if (auto* e = dynamic_cast<TEdit*>(form->Children(i))) edits.push_back(e);
    if (auto* b = dynamic_cast<TButton*>(form->Children(i))) buttons.push_back(b);
  }
  ASSERT_EQ(edits.size(), 3u);
  // The edit loses 2 in height, and half of that moves the top from 100 to 101, so its middle
  // stays at 115.
  EXPECT_EQ(edits[0]->Top(), 101);
  EXPECT_EQ(edits[0]->Height(), 28);
  EXPECT_EQ(dynamic_cast<TRectangle*>(edits[0]->Children(0))->Fill.Color, D.Feld);
  EXPECT_EQ(edits[1]->Height(), 50);  // outside 22..40: stays
  EXPECT_EQ(edits[2]->Height(), 28);  // aligned: grows without moving its top
  EXPECT_EQ(buttons[0]->Height(), 32);
  EXPECT_EQ(buttons[1]->Height(), 44);
  const std::string d = Describe(*form);
  EXPECT_NE(d.find("TComboBox 0,500 80x28 dropdown 1"), std::string::npos) << d;
  EXPECT_NE(d.find("box 16"), std::string::npos) << d;
  EXPECT_NE(d.find("bars 10,10"), std::string::npos) << d;
}

// White stays, the accent of either style becomes the current style's accent, and the other two
// values, 0 and 0xFF123456, become the text colour.
TEST_F(ThemeApply, GlyphImagesKeepWhiteAndTakeAccentOrText) {
  const TzpPalette L = ZpPalette(zvsHell), D = ZpPalette(zvsDunkel);
  struct Case {
    TAlphaColor Before, After;
  };
  const Case cases[] = {{0xFFFFFFFF, 0xFFFFFFFF}, {L.Akzent, D.Akzent}, {D.Akzent, D.Akzent},
                        {0, D.Text}, {0xFF123456, D.Text}};
  TForm form(nullptr);
  std::vector<TZefSvgImage*> images;
  for (const Case& c : cases) {
    images.push_back(Add<TZefSvgImage>(&form, 0, 0, 24, 24));
    images.back()->SetFixedColor(c.Before);
  }
  ZpThemeSetAktuell(zvsDunkel);
  ZpThemeAufObjektAnwenden(&form);
  for (size_t i = 0; i < images.size(); ++i)
    EXPECT_EQ(images[i]->FixedColor(), cases[i].After) << IntToHex(cases[i].Before, 8);
}

TEST_F(ThemeApply, DropdownsOnlyAndAbsentObjects) {
  TLayout layout(nullptr);
  auto* combo = Add<TComboBox>(&layout, 0, 0, 80, 30);
  auto* check = Add<TCheckBox>(&layout, 0, 40, 80, 30);
  ZpThemeDropdowns(&layout);
  EXPECT_EQ(combo->DropDownKind, TDropDownKind::Custom);
  EXPECT_EQ(combo->Height(), 30);  // no sizes
  EXPECT_EQ(FmxCheckIndicatorSize(*check), 16);
  // A hook set by the form itself stays.
  int own = 0;
  auto* mine = Add<TCheckBox>(&layout, 0, 80, 80, 20);
  // A count of 1 shows two things: the pass kept this handler, and it made the handler run.
  mine->OnApplyStyleLookup = [&](TFmxObject*) { ++own; };
  ZpThemeDropdowns(&layout);
  EXPECT_EQ(own, 1);
  ZpThemeDropdowns(nullptr);
  ZpThemeAufObjektAnwenden(nullptr);
}

TEST_F(ThemeApply, ApplyingWithoutStyleDataSavesTheRequestedStyle) {
  TzpSettings& s = zef::test::AppTestSettings();
  s.SetString("ui.style", "dunkel");
  TForm open(nullptr);
  // ZpThemeAnwenden gets no form as an argument, so it has to find this open one by itself.
  open.Show();
  auto* r = Add<TRectangle>(&open, 0, 0, 10, 10);
  r->Fill = {bkSolid, 0xFFFFFFFF};
  // False tells of the missing style data and nothing more: the style has become current and the
  // open form is recoloured all the same.
  EXPECT_FALSE(ZpThemeAnwenden(zvsDunkel, false));
  EXPECT_EQ(ZpThemeFehler(), "Style-Daten fehlen");
  EXPECT_EQ(ZpThemeAktuell(), zvsDunkel);
  EXPECT_TRUE(ZpThemeIstDunkel());
  EXPECT_EQ(r->Fill.Color, 0xFFDCDCDCu);  // open forms are recoloured
  EXPECT_EQ(s.GetString("ui.style", ""), "dunkel");
  EXPECT_FALSE(ZpThemeAnwenden(zvsHell, true));
  EXPECT_EQ(s.GetString("ui.style", ""), "hell");
  EXPECT_EQ(r->Fill.Color, 0xFFFFFFFFu);
  // The setting keeps the request itself, system, and not the light or dark style that it leads
  // to.
  EXPECT_FALSE(ZpThemeAnwenden(zvsSystem, true));
  EXPECT_EQ(s.GetString("ui.style", ""), "system");
  open.Hide();
}

TEST_F(ThemeApply, StyleFileAndData) {
  EXPECT_EQ(ZpThemeStyleDatei(zvsSystem), "");
  // Starts with one byte, so that an empty result shows the call cleared it.
  TBytes data{1};
  EXPECT_FALSE(ZpThemeStyleDaten(zvsSystem, data));
  EXPECT_TRUE(data.empty());
  // A style file in the working folder is found (folders do not count).
  zef::test::TTempDir dir;
  const std::string before = std::filesystem::current_path().string();
  // A folder with the style file's name, which must not be taken for the file; it is removed
  // before the real file is written in its place.
  std::filesystem::create_directories(dir.File("Styles/ZefwerkDunkel.Style"));
  std::filesystem::current_path(dir.Path());
  EXPECT_EQ(ZpThemeStyleDatei(zvsDunkel), "");
  std::filesystem::remove(dir.File("Styles/ZefwerkDunkel.Style"));
  zef::test::WriteText(dir.File("Styles/ZefwerkDunkel.Style"), "object TStyleContainer");
  const std::string found = ZpThemeStyleDatei(zvsDunkel);
  // Set back before the check, so a relative result would no longer lead to the file; canonical
  // then evens out links in the temporary path on both sides.
  std::filesystem::current_path(before);
  EXPECT_EQ(std::filesystem::canonical(found), std::filesystem::canonical(dir.File("Styles/ZefwerkDunkel.Style")));
}

// Our conversions against python's colorsys over a table of colours.
TEST(ColourModel, HslAgainstColorsys) {
  ZEF_REQUIRE_TOOLS("python3");
  const TAlphaColor colours[] = {0xFF2B579A, 0xFF000000, 0xFFFFFFFF, 0xFF808080, 0xFFFF0000, 0xFF00FF00,
                                 0xFF0000FF, 0xFF00A7E1, 0xFFFFFF00, 0xFFFF00FF, 0xFF123456, 0xFFFEDCBA,
                                 0xFF7F7F80, 0xFF010203, 0xFFC0FFEE, 0xFF8000FF};
  std::string list;
  for (TAlphaColor c : colours) list += IntToHex(c & 0xFFFFFF, 6) + " ";
  // colorsys returns hue, lightness, saturation, and the script prints them as hue, saturation,
  // lightness to fit RGBtoHSL. Six decimals are off by at most 0.0000005, well within the
  // tolerance of 0.00001 below.
  const auto r = zef::test::RunProgram(
      {"/usr/bin/python3", "-c",
       "import colorsys,sys\n"
       "for h in sys.argv[1].split():\n"
       "  v=int(h,16); hh,l,s=colorsys.rgb_to_hls((v>>16)/255,((v>>8)&255)/255,(v&255)/255)\n"
       "  print('%.6f %.6f %.6f' % (hh,s,l))\n",
       list});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  std::istringstream in(r.Output);
  for (TAlphaColor c : colours) {
    double h, s, l;
    in >> h >> s >> l;
    float H, S, L;
    RGBtoHSL(c, H, S, L);
    EXPECT_NEAR(H, h, 1e-5) << IntToHex(c, 8);
    EXPECT_NEAR(S, s, 1e-5) << IntToHex(c, 8);
    EXPECT_NEAR(L, l, 1e-5) << IntToHex(c, 8);
    const TAlphaColor back = HSLtoRGB(H, S, L);
    for (int shift : {0, 8, 16})
      EXPECT_NEAR(int((back >> shift) & 0xFF), int((c >> shift) & 0xFF), 1) << IntToHex(c, 8);
    EXPECT_EQ(back >> 24, 0xFFu);
  }
  // Hue 1 wraps to red; channels round half to even (0.5 * 255 = 127.5 gives 128).
  EXPECT_EQ(HSLtoRGB(1, 1, 0.5f), 0xFFFF0000u);
  EXPECT_EQ(HSLtoRGB(0, 0, 0.5f), 0xFF808080u);
}

}  // namespace
