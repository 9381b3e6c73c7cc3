/*
 * Checks the XFA layouter stage by stage, mostly without a PDF document: small XML snippets are
 * parsed, handed to a TXfaLayouter and the resulting items compared with numbers worked out by
 * hand. The order follows the layout itself: measures and page sets, binding of data to
 * containers, single draws and fields, the flow into blocks, then pagination. ReadPageSet comes
 * before the flow or the pagination wherever a test uses them. The last group feeds oversized
 * counts, indexes, nesting and sizes, and expects a cap, a default or an error that leaves the
 * document as it was. One layouter keeps state between calls, such as the field names it has
 * handed out.
 */
#include "pdf/forms/zefPdf.XfaLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Errors.h"
#include "pdf/core/zefPdf.MiniXml.h"
#include "pdf/forms/zefPdf.Xfa.h"
#include "pdf/text/zefPdf.TrueType.h"

namespace {

using namespace zef::pdf::xfa;

// The caller owns the tree, while the layouter gets raw pointers. A temporary such as Xml(t).get()
// lives until the end of the full expression, which is enough for a single call but not for a node
// kept longer.
std::unique_ptr<TpdfXmlNode> Xml(const std::string& AText) { return PdfParseXml(AText, false); }

// The blocks of a root subform's children flowed into AWidth.
struct TFlow {
  // Members are destroyed in reverse order, so the trees declared here outlive the layouter and
  // the blocks made from them.
  std::unique_ptr<TpdfXmlNode> Template, Data;
  std::unique_ptr<TXfaLayouter> L;
  TBlockList Blocks;
  TFlow(const std::string& ASubform, const std::string& AData = "", double AWidth = 540) {
    Template = Xml("<template>" + ASubform + "</template>");
    // With no data text the tree stays null, which lets a test lay out a template on its own.
    if (!AData.empty()) Data = Xml(AData);
    L = std::make_unique<TXfaLayouter>(nullptr, Template.get(), Data.get());
    L->ReadPageSet(Root());
    L->FlowChildren(Root(), Data.get(), Blocks, AWidth);
  }
  const TpdfXmlNode* Root() const { return Template->Child("subform"); }
  // Joins the items of all blocks in order. The block limits are lost, so tests about rows or
  // breaks look at Blocks instead.
  std::vector<TItem> Items() const {
    std::vector<TItem> r;
    for (const auto& b : Blocks) r.insert(r.end(), b->Items.begin(), b->Items.end());
    return r;
  }
};

TEST(XfaLayoutShared, MeasuresAndColours) {
  struct TCase {
    const char* Text;
    double Expected;
  };
  // 400 digits are more than a double can hold, whose largest value is near 1.8e308.
  const std::string huge(400, '9');
  // A number without a unit counts as inches (12 gives 864), and so does one with an unknown unit:
  // "2em" gives 2 * 72 = 144. In "1e308in" the number is 1 and the rest is no known unit, hence
  // 72. A text that is no number gives 0, and so does one out of range. Empty or blank text gives
  // the fallback.
  const TCase cases[] = {{"10pt", 10},      {"0.5in", 36},     {"12", 864},   {"1cm", 72 / 2.54}, {"5px", 3.75},
                         {"2em", 144},      {"abc", 0},        {"", -7},      {"  ", -7},         {" 3mm ", 3 * 72 / 25.4},
                         {"+2pt", 2},       {"1-2pt", 0},      {"1e308in", 72},  // the run of digits stops at "e"
                         {huge.c_str(), 0}};                  // beyond the double range
  // The fallback of -7 occurs in no real measure, so a case that returns it is told apart from one
  // that returns 0.
  for (const TCase& c : cases) EXPECT_NEAR(XfaMeasure(c.Text, -7), c.Expected, 1e-9) << c.Text;

  struct TColor {
    const char* Xml;
    std::vector<double> Expected;
  };
  // Components are divided by 255, so 51 gives 0.2, and one that is no number counts as 0. There
  // must be exactly three: two, or a trailing comma that opens a fourth, give no colour. Values
  // above 255 are not clamped: 300 gives about 1.18.
  const TColor colors[] = {{"<color value='255,0,0'/>", {1, 0, 0}},
                           {"<color value=' 0 , 51,x'/>", {0, 0.2, 0}},
                           {"<color value='0,128'/>", {}},
                           {"<color value=''/>", {}},
                           {"<color value='1,2,3,'/>", {}},
                           {"<color value='300,0,0'/>", {300 / 255.0, 0, 0}}};
  for (const TColor& c : colors) {
    const std::vector<double> got = XfaColor(Xml(c.Xml).get());
    // The loop below indexes both lists by the same counter, so their sizes must agree first.
    ASSERT_EQ(got.size(), c.Expected.size()) << c.Xml;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.Expected[i], 1e-9) << c.Xml;
  }
  // The helpers accept a null node, so callers can chain lookups without testing each step.
  EXPECT_TRUE(XfaColor(nullptr).empty());
  EXPECT_EQ(XfaAttrOf(nullptr, "x", "d"), "d");
  EXPECT_EQ(XfaChildOf(nullptr, "x"), nullptr);
}

TEST(XfaLayoutShared, PageSets) {
  struct TCase {
    const char* Subform;
    double W, H;
    TContentArea Area;
    size_t Count;
    bool HasNode;
  };
  // Without a page area there is one built-in page of 612 by 792 with margins of 36. Landscape
  // swaps the sides of the medium. A content area without w and h reaches to the page edges: 792 -
  // 72 = 720 and 612 - 36 = 576. A page area without any content area gets the margins of 36, so
  // 100 by 200 leaves 28 by 128.
  const TCase cases[] = {
      {"<subform/>", 612, 792, {36, 36, 540, 720}, 1, false},
      {"<subform><pageSet/></subform>", 612, 792, {36, 36, 540, 720}, 1, false},
      {"<subform><pageSet><pageArea/></pageSet></subform>", 612, 792, {36, 36, 540, 720}, 1, true},
      {"<subform><pageSet><pageArea><medium short='8.5in' long='11in' orientation='landscape'/>"
       "<contentArea x='1in' y='0.5in'/><contentArea/></pageArea><pageArea/></pageSet></subform>",
       792, 612, {72, 36, 720, 576}, 2, true},
      {"<subform><pageSet><pageArea><medium short='100pt' long='200pt'/></pageArea></pageSet></subform>", 100, 200,
       {36, 36, 28, 128}, 1, true},
  };
  for (const TCase& c : cases) {
    auto t = Xml(c.Subform);
    TXfaLayouter l(nullptr, t.get(), nullptr);
    l.ReadPageSet(t.get());
    ASSERT_EQ(l.PageAreas().size(), c.Count) << c.Subform;
    const TPageArea& pa = l.PageAreas()[0];
    // A null node marks the built-in page, which has no template element behind it.
    EXPECT_EQ(pa.Node != nullptr, c.HasNode) << c.Subform;
    EXPECT_DOUBLE_EQ(pa.W, c.W) << c.Subform;
    EXPECT_DOUBLE_EQ(pa.H, c.H) << c.Subform;
    ASSERT_FALSE(pa.Areas.empty());
    EXPECT_DOUBLE_EQ(pa.Areas[0].X, c.Area.X) << c.Subform;
    EXPECT_DOUBLE_EQ(pa.Areas[0].Y, c.Area.Y) << c.Subform;
    EXPECT_DOUBLE_EQ(pa.Areas[0].W, c.Area.W) << c.Subform;
    EXPECT_DOUBLE_EQ(pa.Areas[0].H, c.Area.H) << c.Subform;
  }
}

TEST(XfaLayoutShared, FontsFollowTheAliasTable) {
  TXfaLayouter l(nullptr, nullptr, nullptr);
  // The fonts are compared by pointer: asking for the same face again, under an alias or in other
  // letter case, must return the same object. Bold is a different face.
  TpdfWriterFont* arial = l.FontFor("", false, false);
  EXPECT_EQ(arial, l.FontFor("Myriad Pro", false, false));
  EXPECT_EQ(arial, l.FontFor("myriad pro", false, false));
  EXPECT_EQ(arial, l.FontFor("Arial", false, false));
  EXPECT_NE(arial, l.FontFor("", true, false));
  EXPECT_EQ(arial->Font().Family(), "Liberation Sans");
  EXPECT_EQ(l.FontFor("Minion Pro", false, false)->Font().Family(), "Liberation Serif");
  // A typeface nobody has installed falls back to Helvetica.
  EXPECT_EQ(l.FontFor("Zzq Nowhere Sans", false, false)->Font().Family(), "Liberation Sans");
}

// ---- binding --------------------------------------------------------------------------

TEST(XfaLayoutBinding, OccurrencesPerData) {
  struct TCase {
    const char* Container;
    const char* Data;
    std::vector<std::string> Expected;  // inner texts, "-" for an empty instance
  };
  // A named subform takes one instance per matching child. Missing ones are filled with null up to
  // min, and those beyond max are dropped. With no match, min 0 and initial 3 give one empty
  // instance, not three. A subform that repeats but has no name cannot match and gives one empty
  // instance too.
  const TCase cases[] = {
      {"<subform name='item'><occur max='-1'/></subform>", "<r><item>1</item><x/><item>2</item><item>3</item></r>",
       {"1", "2", "3"}},
      {"<subform name='item'><occur min='0' initial='3' max='-1'/></subform>", "<r/>", {"-"}},
      {"<subform name='item'><occur min='2' max='-1'/></subform>", "<r><item>1</item></r>", {"1", "-"}},
      {"<subform name='item'><occur max='2'/></subform>", "<r><item>1</item><item>2</item><item>3</item></r>",
       {"1", "2"}},
      {"<subform name='item'><bind match='none'/></subform>", "<r><item>1</item></r>", {"-"}},
      {"<subform name='nope'/>", "<r><item>1</item></r>", {"r"}},  // unbound single: parent context
      {"<subform><occur max='-1'/></subform>", "<r><item>1</item></r>", {"-"}},
      // global binds the same node every time: the loop ends when it comes back.
      {"<subform name='item'><occur max='-1'/><bind match='global'/></subform>", "<r><a><item>g</item></a></r>",
       {"g"}},
      {"<subform name='item'><occur max='-1'/><bind match='dataRef' ref='$.item[0]'/></subform>",
       "<r><item>1</item><item>2</item></r>", {"1"}},
  };
  for (const TCase& c : cases) {
    auto node = Xml(c.Container);
    auto data = Xml(c.Data);
    TXfaLayouter l(nullptr, nullptr, data.get());
    std::vector<std::string> got;
    for (const TpdfXmlNode* d : l.Occurrences(node.get(), data.get()))
      got.push_back(!d ? "-" : d == data.get() ? "r" : d->InnerText());
    EXPECT_EQ(got, c.Expected) << c.Container;
  }
}

TEST(XfaLayoutBinding, DataRefPathsAndValues) {
  auto data = Xml(
      "<form1><name>Ann</name><order><item>i0</item><item>i1</item><item>i2</item></order>"
      "<a><b>x</b></a><a><b>b0</b><b>b1</b></a><deep><name>Deep</name></deep></form1>");
  TXfaLayouter l(nullptr, nullptr, data.get());
  struct TCase {
    const char* Field;
    int Index;
    const char* Expected;  // "" for nil, "R" for the record
  };
  // The index picks among the nodes the last step finds: "$.a[1].b" settles on the second a, and
  // index 1 then gives "b1". A global bind searches the record and ignores the index, so 3 still
  // gives "Ann". A plain name looks at direct children, so index 1 gives nothing although a second
  // "name" lies deeper. A field without a name binds to the context itself.
  const TCase cases[] = {
      {"<field><bind match='dataRef' ref='$record.order.item[*]'/></field>", 2, "i2"},
      {"<field><bind match='dataRef' ref='$data.order.item'/></field>", 1, "i1"},
      {"<field><bind match='dataRef' ref='$.a[1].b'/></field>", 0, "b0"},
      {"<field><bind match='dataRef' ref='$.a[1].b'/></field>", 1, "b1"},
      {"<field><bind match='dataRef' ref='$.a[x].b'/></field>", 0, "x"},  // non-numeric index counts 0
      {"<field><bind match='dataRef' ref='$.missing.b'/></field>", 0, ""},
      {"<field><bind match='dataRef' ref='$record'/></field>", 0, "R"},
      {"<field name='name'><bind match='global'/></field>", 3, "Ann"},
      {"<field name='name'/>", 0, "Ann"},
      {"<field name='name'/>", 1, ""},
      {"<field/>", 0, "R"},
  };
  for (const TCase& c : cases) {
    auto f = Xml(c.Field);
    // Null means that the path led nowhere, which the next line shows as an empty text.
    const TpdfXmlNode* d = l.Bind(f.get(), data.get(), c.Index);
    const std::string got = !d ? "" : d == data.get() ? "R" : d->InnerText();
    EXPECT_EQ(got, c.Expected) << c.Field << " " << c.Index;
  }
  auto name = Xml("<field name='name'><value><text>T</text></value></field>");
  auto city = Xml("<field name='city'><value><text>Bonn</text></value></field>");
  // Data wins over the default in the template. "city" has no node in the data, so the next line
  // gets its default "Bonn".
  EXPECT_EQ(l.FieldValue(name.get(), data.get()), "Ann");
  EXPECT_EQ(l.FieldValue(city.get(), data.get()), "Bonn");

  auto rich = Xml(
      "<value><exData><body><p>A</p><p>B<br/>C</p></body></exData></value>");
  // The break between paragraphs and the br element each become one newline, with none at the end.
  EXPECT_EQ(XfaValueText(rich.get()), "A\nB\nC");
  // The content of an image is picture data and must not show up as text.
  EXPECT_EQ(XfaValueText(Xml("<value><image>AAAA</image></value>").get()), "");
  // The first value element counts; the text after it is ignored.
  EXPECT_EQ(XfaValueText(Xml("<value><decimal>1.5</decimal><text>x</text></value>").get()), "1.5");
  EXPECT_EQ(XfaValueText(Xml("<value/>").get()), "");
}

// ---- leaves ---------------------------------------------------------------------------

TEST(XfaLayoutLeaves, UniqueNamesNeverRepeat) {
  TXfaLayouter l(nullptr, nullptr, nullptr);
  // Order matters, because the names already given out stay taken for the life of the layouter.
  const std::vector<std::string> given = {"a.b", "qty", "qty", "qty", "", "", "Name", "Name", "Name_2", " "};
  std::vector<std::string> got;
  for (const std::string& n : given) got.push_back(l.UniqueName(n));
  // A dot separates the levels of a full field name in PDF, so "a.b" becomes "a_b". Empty and
  // blank names share the base "Feld". The explicit "Name_2" finds its name taken by the second
  // "Name" and becomes "Name_2_2".
  const std::vector<std::string> expected = {"a_b", "qty", "qty_2", "qty_3", "Feld", "Feld_2",
                                             "Name", "Name_2", "Name_2_2", "Feld_3"};
  EXPECT_EQ(got, expected);
}

TEST(XfaLayoutLeaves, DrawsAndTheirSizes) {
  TXfaLayouter l(nullptr, nullptr, nullptr);
  TBlock b;
  double w = 0, h = 0;
  auto t = Xml("<draw><value><text>Total</text></value><font typeface='Arial'/></draw>");
  l.LayoutDraw(t.get(), b, w, h, 0, 0);
  // The word is narrower than 100, so the width without w stays at that minimum. The height is one
  // line: 1.2 * 10 = 12.
  EXPECT_DOUBLE_EQ(w, 100);
  EXPECT_NEAR(h, 12, 1e-9);
  ASSERT_EQ(b.Items.size(), 1u);
  EXPECT_EQ(b.Items[0].Kind, ikText);
  EXPECT_EQ(b.Items[0].HAlign, 'l');

  const std::string longText(60, 'W');
  auto wide = Xml("<draw><value><text>" + longText + "</text></value><margin leftInset='2pt' rightInset='3pt'/></draw>");
  // LayoutDraw appends to the block, so it is emptied before each new case. The width and height
  // are overwritten.
  b.Items.clear();
  l.LayoutDraw(wide.get(), b, w, h, 0, 0);
  // Text wider than the minimum sets the width itself: text width, plus insets 2 + 3, plus 2 more,
  // which makes the 7.
  EXPECT_NEAR(w, l.FontFor("", false, false)->TextWidth(longText, 10) + 7, 1e-9);

  auto empty = Xml("<draw w='50pt'><value><text/></value><border><edge thickness='2pt'/></border></draw>");
  b.Items.clear();
  l.LayoutDraw(empty.get(), b, w, h, 5, 6);
  ASSERT_EQ(b.Items.size(), 1u);  // only its border
  EXPECT_EQ(b.Items[0].Kind, ikRect);
  EXPECT_DOUBLE_EQ(b.Items[0].LineW, 2);
  // The position passed in, (5, 6), is added to the item, so nested content needs no later shift.
  EXPECT_EQ(b.Items[0].X, 5);

  // Without a slope attribute the line runs from the top left down to the bottom right.
  for (const auto& [slope, expected] : std::vector<std::pair<std::string, char>>{{" slope='/'", '/'}, {"", '\\'}}) {
    auto line = Xml("<draw w='40pt' h='30pt'><value><line" + slope + "/></value></draw>");
    b.Items.clear();
    l.LayoutDraw(line.get(), b, w, h, 0, 0);
    ASSERT_EQ(b.Items.size(), 1u);
    EXPECT_EQ(b.Items[0].Kind, ikLine);
    EXPECT_EQ(b.Items[0].Slope, expected);
    EXPECT_EQ(b.Items[0].Stroke, (std::vector<double>{0, 0, 0}));
  }
  auto rect = Xml("<draw w='40pt' h='30pt'><value><rectangle><fill/></rectangle></value></draw>");
  b.Items.clear();
  l.LayoutDraw(rect.get(), b, w, h, 0, 0);
  ASSERT_EQ(b.Items.size(), 1u);
  // A fill without a colour is white, and a rectangle without an edge still gets an outline of
  // 0.5.
  EXPECT_EQ(b.Items[0].Fill, (std::vector<double>{1, 1, 1}));
  EXPECT_DOUBLE_EQ(b.Items[0].LineW, 0.5);

  // Image text that cannot be decoded adds no item and raises no error, so one bad picture does
  // not stop the form.
  auto badImage = Xml("<draw><value><image>!!not base64!!</image></value></draw>");
  b.Items.clear();
  l.LayoutDraw(badImage.get(), b, w, h, 0, 0);
  EXPECT_TRUE(b.Items.empty());
}

TEST(XfaLayoutLeaves, FieldsCaptionsAndKinds) {
  TXfaLayouter l(nullptr, nullptr, nullptr);
  // Returns a copy of the items, since the block and the parsed node end with the call. All calls
  // share one layouter and therefore its set of used names.
  const auto lay = [&](const std::string& AXml, const TpdfXmlNode* AData, double& W, double& H) {
    auto n = Xml(AXml);
    TBlock b;
    l.LayoutField(n.get(), AData, b, W, H, 0, 0, 0);
    return b.Items;
  };
  double w = 0, h = 0;
  // Caption at the left takes its text width + 6.
  auto items = lay("<field name='n' w='200pt' h='20pt'><caption><value><text>Name:</text></value></caption></field>",
                   nullptr, w, h);
  // The caption comes first and the input field second. The field gets what the caption leaves of
  // the 200 points.
  ASSERT_EQ(items.size(), 2u);
  const double capW = l.FontFor("", false, false)->TextWidth("Name:", 10) + 6;
  EXPECT_NEAR(items[0].W, capW, 1e-9);
  EXPECT_EQ(items[0].VAlign, 'm');
  EXPECT_EQ(items[1].Kind, ikField);
  EXPECT_NEAR(items[1].X, capW, 1e-9);
  EXPECT_NEAR(items[1].W, 200 - capW, 1e-9);
  EXPECT_EQ(items[1].FieldName, "n");

  // Caption on top: 14 points, text at its bottom.
  items = lay("<field w='100pt' h='40pt'><caption placement='top'><value><text>T</text></value></caption></field>",
              nullptr, w, h);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_NEAR(items[0].H, 14, 1e-9);
  EXPECT_EQ(items[0].VAlign, 'b');
  EXPECT_NEAR(items[1].Y, 14, 1e-9);
  // 40 - 14 = 26 remain for the field under its caption.
  EXPECT_NEAR(items[1].H, 26, 1e-9);
  EXPECT_EQ(items[1].FieldName, "Feld");

  // A check button: a 10 by 10 box, centred, caption to the right, checked by "1".
  auto data = Xml("<r><ok>1</ok></r>");
  items = lay("<field name='ok' w='150pt' h='20pt'><ui><checkButton size='10pt'/></ui>"
              "<caption><value><text>OK</text></value></caption></field>",
              data.get(), w, h);
  // Caption, outline and field, in this order; the indexes below depend on it.
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[1].Kind, ikRect);  // the outline
  const TItem& cb = items[2];
  EXPECT_EQ(cb.FieldType, ftCheckBox);
  EXPECT_DOUBLE_EQ(cb.W, 10);
  EXPECT_DOUBLE_EQ(cb.H, 10);
  // (20 - 10) / 2 = 5 centres the box in the height of the field.
  EXPECT_DOUBLE_EQ(cb.Y, 5);
  EXPECT_DOUBLE_EQ(cb.X, 0);
  EXPECT_TRUE(cb.Checked);
  EXPECT_EQ(cb.ExportValue, "Ja");
  // The caption takes a strip at the far right end of the 150 points, not the place next to the
  // box.
  EXPECT_GT(items[0].X, 100);  // caption at the right

  // A choice list shows the display entry of its saved value.
  auto country = Xml("<r><c>FR</c></r>");
  items = lay("<field name='c'><ui><choiceList open='always'/></ui><items><text>Germany</text><text>France</text></items>"
              "<items save='1'><text>DE</text><text>FR</text></items></field>",
              country.get(), w, h);
  ASSERT_EQ(items.size(), 1u);
  // The saved list holds "FR" in second place, so the second display entry is shown. With
  // open='always' the field becomes a list, and the options carry the display texts.
  EXPECT_EQ(items[0].Text, "France");
  EXPECT_EQ(items[0].FieldType, ftList);
  EXPECT_EQ(items[0].Options, (std::vector<std::string>{"Germany", "France"}));

  // A button is a grey face and no field.
  items = lay("<field name='send'><ui><button/></ui><caption><value><text>Send</text></value></caption></field>",
              nullptr, w, h);
  // Text and face, with no item of kind ikField.
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].Kind, ikText);
  EXPECT_EQ(items[1].Kind, ikRect);
  EXPECT_EQ(items[1].Fill, (std::vector<double>{0.92, 0.92, 0.92}));

  // A multi-line field without h grows to fit its value: three lines of 10pt.
  auto multi = Xml("<r><m>abc\nabc\nabc</m></r>");
  items = lay("<field name='m' w='60pt'><ui><textEdit multiLine='1'/></ui></field>",
              multi.get(), w, h);
  ASSERT_EQ(items.size(), 1u);
  // Three lines of 12 make 36, and 6 more points make the height of 42. The same value comes back
  // through h, so what follows is moved down.
  EXPECT_NEAR(items[0].H, 42, 1e-9);
  EXPECT_NEAR(h, 42, 1e-9);
  EXPECT_TRUE(items[0].Multiline);

  // Hidden fields take no space.
  items = lay("<field presence='hidden' w='1in'/>", nullptr, w, h);
  EXPECT_TRUE(items.empty());
  // The earlier call left 60 in w, so this shows that a hidden field resets the size and does not
  // merely leave it alone.
  EXPECT_EQ(w, 0);
}

TEST(XfaLayoutLeaves, ExclusionGroupMakesOneRadioField) {
  auto data = Xml("<r><pick>b</pick></r>");
  auto g = Xml(
      "<exclGroup name='pick'><field x='0' w='20pt' h='20pt'><ui><checkButton/></ui><items><text>a</text></items></field>"
      "<field x='30pt' w='20pt' h='20pt'><ui><checkButton/></ui><items><text>b</text></items></field></exclGroup>");
  TXfaLayouter l(nullptr, nullptr, data.get());
  TBlock b;
  double w = 0, h = 0;
  l.LayoutExclGroup(g.get(), data.get(), b, w, h, 0, 0);
  // These point into b.Items, so nothing may be added to the block while they are in use.
  std::vector<const TItem*> radios;
  // The check button test above shows that a box also brings an outline, so the fields are picked
  // out by kind.
  for (const TItem& it : b.Items)
    if (it.Kind == ikField) radios.push_back(&it);
  ASSERT_EQ(radios.size(), 2u);
  for (const TItem* r : radios) {
    // The template says checkButton, but membership in the group turns the field into a radio
    // button. Both keep the plain name "pick", without the number that repeated names otherwise
    // get.
    EXPECT_EQ(r->FieldType, ftRadio);
    EXPECT_EQ(r->FieldName, "pick");
  }
  EXPECT_EQ(radios[0]->ExportValue, "a");
  EXPECT_FALSE(radios[0]->Checked);
  // The group value "b" is compared with the item text of each button, and the second one matches.
  EXPECT_TRUE(radios[1]->Checked);
  // The width is the right edge of the last button: 30 + 20 = 50.
  EXPECT_DOUBLE_EQ(w, 50);
  EXPECT_DOUBLE_EQ(h, 20);
}

// ---- flow -----------------------------------------------------------------------------

TEST(XfaLayoutFlow, TopToBottomAndRows) {
  {
    TFlow f("<subform layout='tb'><field name='a'/><field name='b' presence='invisible'/>"
            "<field name='c' presence='hidden'/><draw presence='inactive'/></subform>");
    // "a" and the invisible "b" remain: invisible keeps its space, while hidden and inactive take
    // none.
    ASSERT_EQ(f.Blocks.size(), 2u);
    EXPECT_DOUBLE_EQ(f.Blocks[0]->Items[0].W, 540);
  }
  struct TCase {
    const char* Layout;
    const char* FourthW;
    size_t Rows;
  };
  // Three fields of 100 fill 300; 100.4 still fits within half a point.
  const TCase cases[] = {{"lr-tb", "100pt", 2}, {"rl-tb", "100pt", 2}, {"lr-tb", "0pt", 1}};
  for (const TCase& c : cases) {
    // Each row ends up as one block. A fourth field of 100 opens a second row, while one of width
    // 0 still fits into the full one.
    TFlow f(std::string("<subform layout='") + c.Layout +
                "'><field w='100pt'/><field w='100pt'/><field w='100pt'/><field w='" + c.FourthW + "' minW='0'/>"
                "</subform>",
            "", 300);
    EXPECT_EQ(f.Blocks.size(), c.Rows) << c.Layout << c.FourthW;
  }
  // The third field ends at 300.4 and stays; the fourth, 1 point wide, would end at 301.4 and goes
  // to a second row.
  TFlow tol("<subform layout='lr-tb'><field w='100pt'/><field w='100pt'/><field w='100.4pt'/><field w='1pt'/></subform>",
            "", 300);
  ASSERT_EQ(tol.Blocks.size(), 2u);
  EXPECT_EQ(tol.Blocks[0]->Items.size(), 3u);
  EXPECT_DOUBLE_EQ(tol.Blocks[0]->Items[2].X, 200);
  // A field without w in a row is 150 wide.
  TFlow row("<subform layout='lr-tb'><field/></subform>");
  EXPECT_DOUBLE_EQ(row.Blocks[0]->Items[0].W, 150);
  // A nested tb subform without w in a row lays its children out in 400.
  TFlow nested("<subform layout='lr-tb'><subform layout='tb'><field/></subform></subform>");
  EXPECT_DOUBLE_EQ(nested.Blocks[0]->Items[0].W, 400);
}

TEST(XfaLayoutFlow, TablesAndColumnSpans) {
  // The columns are 144 and 72 wide. A cell past the last column is 100 wide. A span covers the
  // columns that exist, so 2 and 2147483647 both give 144 + 72 = 216.
  TFlow f("<subform layout='table' columnWidths='2in 1in'>"
          "<subform layout='row'><field/><field/><field/></subform>"
          "<subform layout='row'><field colSpan='2'/><field/></subform>"
          "<subform layout='row'><field colSpan='2147483647'/><field/></subform>"
          "<field/></subform>");
  ASSERT_EQ(f.Blocks.size(), 4u);
  const auto widths = [](const TBlock& B) {
    std::vector<double> r;
    for (const TItem& it : B.Items) r.push_back(it.W);
    return r;
  };
  EXPECT_EQ(widths(*f.Blocks[0]), (std::vector<double>{144, 72, 100}));
  EXPECT_EQ(widths(*f.Blocks[1]), (std::vector<double>{216, 100}));
  EXPECT_EQ(widths(*f.Blocks[2]), (std::vector<double>{216, 100}));
  // The next cell starts where the span ends, not at the edge of the second column.
  EXPECT_DOUBLE_EQ(f.Blocks[1]->Items[1].X, 216);
  EXPECT_DOUBLE_EQ(f.Blocks[3]->Items[0].W, 540);  // not a row: stacked like tb
}

TEST(XfaLayoutFlow, InlineSubformsRepeatsAndBreaks) {
  // Without h and border a tb subform flows inline (one block per child); with h it is one block.
  TFlow inl("<subform layout='tb'><subform layout='tb'><margin leftInset='10pt' topInset='5pt'/>"
            "<field/><field/></subform><subform layout='tb' h='1in'><field/><field/></subform></subform>");
  // An empty block for the top inset, one for each of the two inline fields, and one for the
  // subform with h.
  ASSERT_EQ(inl.Blocks.size(), 4u);
  EXPECT_DOUBLE_EQ(inl.Blocks[0]->H, 5);
  EXPECT_DOUBLE_EQ(inl.Blocks[1]->Items[0].X, 10);
  // The left inset is taken off the width: 540 - 10 = 530.
  EXPECT_DOUBLE_EQ(inl.Blocks[1]->Items[0].W, 530);
  EXPECT_DOUBLE_EQ(inl.Blocks[3]->H, 72);

  const std::string data = "<form1><item><v>1</v></item><item><v>2</v></item><item><v>3</v></item></form1>";
  TFlow rep("<subform layout='tb'><subform name='item' w='2in'><occur max='-1'/><breakBefore targetType='pageArea'/>"
            "<field name='v' w='1in'/></subform></subform>",
            data);
  // Each of the three instances gives a break block and then a block with its field, so the even
  // ones carry the page break.
  ASSERT_EQ(rep.Blocks.size(), 6u);
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(rep.Blocks[i]->PageBreak, i % 2 == 0) << i;
  EXPECT_EQ(rep.Blocks[5]->Items[0].Text, "3");

  // Two instances inside a positioned subform lie on top of each other; its size is their extent.
  TFlow pos("<subform layout='tb'><subform><margin leftInset='4pt' rightInset='6pt'/>"
            "<subform name='item' x='1in' y='1in'><occur max='-1'/><field name='v' w='1in' h='10pt'/></subform>"
            "</subform></subform>",
            data);
  // A subform without a layout attribute places its children by x and y, and comes out as one
  // block whatever the number of instances inside.
  ASSERT_EQ(pos.Blocks.size(), 1u);
  ASSERT_EQ(pos.Blocks[0]->Items.size(), 3u);
  EXPECT_DOUBLE_EQ(pos.Blocks[0]->Items[0].Y, pos.Blocks[0]->Items[2].Y);
  // The lowest edge counts: y of 72 plus the field height of 10.
  EXPECT_DOUBLE_EQ(pos.Blocks[0]->H, 82);
  // The left inset of 4 is added to x: 4 + 72 = 76.
  EXPECT_DOUBLE_EQ(pos.Blocks[0]->Items[0].X, 76);
}

TEST(XfaLayoutFlow, PaginationTolerance) {
  struct TCase {
    double Second;
    size_t Pages;
  };
  // The default content area is 720 high. 700 + 20.4 overshoots by 0.4 and is let through, while
  // 700 + 21 overshoots by 1 and moves to a second page.
  for (const TCase& c : {TCase{20.4, 1}, TCase{21, 2}}) {
    TXfaLayouter l(nullptr, nullptr, nullptr);
    // With a null root this sets up the built-in page, whose content area Paginate fills.
    l.ReadPageSet(nullptr);
    TBlockList blocks;
    for (double h : {0.0, 700.0, c.Second}) {
      blocks.push_back(std::make_unique<TBlock>());
      if (h == 0) blocks.back()->PageBreak = true;  // at the top: no empty page
      blocks.back()->H = h;
      TItem it;
      it.Kind = ikRect;
      blocks.back()->Items.push_back(it);
    }
    // The break block stays empty, so the last item on the last page is the one of the third
    // block.
    blocks[0]->Items.clear();
    const auto pages = l.Paginate(blocks);
    ASSERT_EQ(pages.size(), c.Pages) << c.Second;
    // On one page the block lies under the 700 high one: 36 + 700 = 736. On a new page it starts
    // at the top margin of 36.
    EXPECT_DOUBLE_EQ(pages.back().back().Y, c.Pages == 1 ? 736 : 36);
    EXPECT_DOUBLE_EQ(pages.back().back().X, 36);
  }
}

// ---- hostile input --------------------------------------------------------------------

TEST(XfaLayoutHostile, InstancesAreCapped) {
  // Two billion empty instances are asked for with no data at all. The count must stop at the cap
  // before a list of that size is built.
  auto node = Xml("<subform name='x'><occur min='2000000000' initial='2000000000' max='-1'/></subform>");
  TXfaLayouter l(nullptr, nullptr, nullptr);
  EXPECT_EQ(l.Occurrences(node.get(), nullptr).size(), size_t(kXfaMaxInstances));
}

// Nested repeats multiply (three levels of 10,000 would be 10^12 instances): one layout hands
// out no more than its budget, however the levels are nested.
TEST(XfaLayoutHostile, NestedRepeatsShareOneBudget) {
  const std::string occur = "<occur min='10000' initial='10000' max='-1'/>";
  // Each level repeats by its own occur, so the cap for a single subform would still let the
  // product of the three grow. The innermost field shows how many instances came through.
  TFlow f("<subform name='form1' layout='tb'><subform name='a' layout='tb'>" + occur +
          "<subform name='b' layout='tb'>" + occur + "<subform name='c' layout='tb'>" + occur +
          "<field name='v' w='10pt' h='10pt'/></subform></subform></subform></subform>");
  size_t fields = 0;
  for (const TItem& item : f.Items()) fields += item.Kind == ikField;
  // Without this lower bound a layout that drops everything would pass as well.
  EXPECT_GT(fields, 0u);
  EXPECT_LE(fields, size_t(kXfaMaxLayoutInstances));
}

// Indexes, counts and spans at the 32- and 64-bit wrap points: an index past 32 bits names no
// node (never the first one it would wrap to), counts stay within the instance cap.
TEST(XfaLayoutHostile, WrapPointRows) {
  auto data = Xml("<form1><a><b>first</b></a><a><b>second</b></a></form1>");
  TXfaLayouter l(nullptr, nullptr, data.get());
  // Cut to 32 bits, 4294967296 would become 0 and find "first", and 4294967297 would become 1 and
  // find "second". Both must find nothing, as must negative indexes and one beyond 64 bits.
  const struct {
    const char* Ref;
    const char* Expected;
  } refs[] = {{"$.a[1].b", "second"},     {"$.a[4294967296].b", ""}, {"$.a[4294967297].b", ""},
              {"$.a[2147483648].b", ""},  {"$.a[-2147483648].b", ""}, {"$.a[-4294967296].b", ""},
              {"$.a[18446744073709551616].b", ""}};
  for (const auto& r : refs) {
    auto f = Xml(std::string("<field><bind match='dataRef' ref='") + r.Ref + "'/></field>");
    const TpdfXmlNode* d = l.Bind(f.get(), data.get(), 0);
    EXPECT_EQ(d ? d->InnerText() : "", r.Expected) << r.Ref;
  }
  // Paths into the datasets tree follow the same rule. The lookup of "name[1]" comes first, to
  // show that a valid index still works on this tree.
  auto tree = XfaParse("<xfa:datasets><xfa:data><form1><name>A</name><name>B</name></form1></xfa:data></xfa:datasets>");
  TXNode* root = XfaDataRoot(tree.get());
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(XfaFindBySom(root, XfaSplitSom("form1[0].name[1]"))->InnerText(), "B");
  for (const char* som : {"form1[0].name[4294967296]", "form1[0].name[4294967297]", "form1[0].name[-2147483649]"})
    EXPECT_EQ(XfaFindBySom(root, XfaSplitSom(som)), nullptr) << som;

  // A count at the top of the 32-bit range is cut to the cap. Negative counts give no instance,
  // and neither does a huge initial value when min is 0.
  const struct {
    const char* Occur;
    size_t Instances;
  } occurs[] = {{"min='2147483647' initial='2147483647' max='2147483647'", size_t(kXfaMaxInstances)},
                {"min='4294967297' initial='4294967297' max='-1'", 1},
                {"min='-2147483648' initial='-2147483648' max='-2147483648'", 0},
                {"min='0' initial='9223372036854775807' max='-1'", 0}};
  for (const auto& o : occurs) {
    auto node = Xml(std::string("<subform name='x'><occur ") + o.Occur + "/></subform>");
    EXPECT_EQ(l.Occurrences(node.get(), nullptr).size(), o.Instances) << o.Occur;
  }
  // The span may be cut or refused, so the test fixes just the outline: one row, with no more
  // items than the two cells.
  for (const char* span : {"4294967297", "2147483648", "-2147483648", "9223372036854775807"}) {
    TFlow f(std::string("<subform layout='table' columnWidths='10pt 20pt'><subform layout='row'><field colSpan='") +
            span + "'/><field/></subform></subform>");
    ASSERT_EQ(f.Blocks.size(), 1u) << span;
    EXPECT_LE(f.Blocks[0]->Items.size(), 2u) << span;
  }
}

TEST(XfaLayoutHostile, DeepNestingIsSkipped) {
  std::string t;
  for (int i = 0; i < 10000; ++i) t += "<subform layout='tb'><field/>";
  for (int i = 0; i < 10000; ++i) t += "</subform>";
  TFlow f("<subform layout='tb'>" + t + "</subform>");
  // Each level adds a field that flows inline as a block of its own, so the number of blocks tells
  // how deep the layout went. It must stop near kXfaMaxDepth, far before 10000.
  EXPECT_GT(f.Blocks.size(), 10u);
  EXPECT_LT(f.Blocks.size(), size_t(kXfaMaxDepth) + 2);
  std::string p;
  for (int i = 0; i < 10000; ++i) p += "<subform>";
  TFlow g("<subform layout='tb'>" + p + "</subform>");
  // Positioned subforms do not flow inline, so the whole nest is one block at the outer level.
  EXPECT_EQ(g.Blocks.size(), 1u);
  std::string rich = "<value><exData>";
  for (int i = 0; i < 10000; ++i) rich += "<p>";
  rich += "x";
  // The letter sits below 10000 open paragraphs. It does not come back as text, and the call
  // returns instead of running out of stack.
  EXPECT_EQ(XfaValueText(Xml(rich).get()), "");
}

TEST(XfaLayoutHostile, HugeTablesAndMeasurements) {
  // A million columns of one point. The full span adds them all up to 1000000, and the cell after
  // it has no column left and gets the default of 100.
  std::string widths;
  for (int i = 0; i < 1000000; ++i) widths += "1pt ";
  TFlow f("<subform layout='table' columnWidths='" + widths +
          "'><subform layout='row'><field colSpan='2147483647'/><field/></subform></subform>");
  ASSERT_EQ(f.Blocks.size(), 1u);
  EXPECT_DOUBLE_EQ(f.Blocks[0]->Items[0].W, 1000000);
  EXPECT_DOUBLE_EQ(f.Blocks[0]->Items[1].W, 100);

  // The same rules as in the measure test, now through a whole layout: the width is out of range
  // and becomes 0, the height is read as 1 inch.
  TFlow m("<subform layout='tb'><field w='" + std::string(400, '9') + "in' h='1e308in'/></subform>");
  ASSERT_EQ(m.Blocks.size(), 1u);
  EXPECT_DOUBLE_EQ(m.Blocks[0]->H, 72);
  EXPECT_DOUBLE_EQ(m.Blocks[0]->Items[0].W, 0);
}

TEST(XfaLayoutHostile, HugeImageIsLeftOut) {
  std::string t = "<draw><value><image>";
  // 100 * 2^20 base64 characters stand for about 78 million bytes. The draw must come out without
  // an item.
  t.append(size_t(100) << 20, 'A');
  t += "</image></value></draw>";
  auto d = Xml(t);
  t.clear();
  TXfaLayouter l(nullptr, nullptr, nullptr);
  TBlock b;
  double w = 0, h = 0;
  l.LayoutDraw(d.get(), b, w, h, 0, 0);
  EXPECT_TRUE(b.Items.empty());
}

TEST(XfaLayoutHostile, TooManyPagesFailBeforeTheDocumentChanges) {
  std::string data = "<form1>";
  // One million records, each with a page break before it, ask for far more pages than
  // kXfaMaxPages allows.
  for (int i = 0; i < 1000000; ++i) data += "<r/>";
  data += "</form1>";
  auto t = Xml("<template><subform name='form1' layout='tb'><subform name='r' h='1pt'><occur max='-1'/>"
               "<breakBefore targetType='pageArea'/></subform></subform></template>");
  auto d = Xml(data);
  auto doc = TpdfDocument::Create();
  doc->InsertPage(-1, TpdfRect::Create(0, 0, 595, 842));
  // This layouter gets a real document, since Run writes its pages there.
  TXfaLayouter l(doc.get(), t.get(), d.get());
  try {
    l.Run();
    FAIL() << "no error";
  } catch (const EpdfError& e) {
    // The message must name the limit, so the user learns why the form was refused.
    EXPECT_NE(std::string(e.what()).find(std::to_string(kXfaMaxPages)), std::string::npos) << e.what();
  }
  // The placeholder page is still there with its width of 595, so the page limit is checked before
  // any page is replaced.
  EXPECT_EQ(doc->PageCount(), 1);
  EXPECT_DOUBLE_EQ(doc->GetPage(0)->MediaBox().Width(), 595);
}

}  // namespace
