// Links found in the scene (tokens, cells, item URLs, nested scenes), the download attribute of
// the anchor behind an activation, and the scroll target of URL fragments, on real laid-out
// documents and on small hand-made scenes where the order of items and cells matters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/viewer/core/uHtmlViewerBuildServices.h"
#include "htmlviewer/viewer/core/uHtmlViewerLifecycle.h"
#include "htmlviewer/viewer/core/uHtmlViewerLinks.h"
#include "htmlviewer/viewer/core/uHtmlViewerNestedDraw.h"
#include "htmlviewer/viewer/core/uHtmlViewerNestedScenes.h"

namespace uHtmlViewerLinks_test {

THtmlTextLayoutToken LinkToken(TRectF ARect, std::u16string AHref, uint64_t ANode) {
  THtmlTextLayoutToken token;
  token.Rect = ARect;
  token.Text = u"x";
  token.EditStyle()->LinkHref = std::move(AHref);
  token.SourceNodeId = ANode;
  return token;
}

THtmlPaintItem TextItem(TRectF ARect, std::vector<THtmlTextLayoutToken> ATokens) {
  THtmlPaintItem item;
  item.Kind = mpiText;
  item.Rect = ARect;
  item.TextTokens = std::move(ATokens);
  return item;
}

THtmlLayoutCell LinkCell(std::u16string AHref, uint64_t ANode) {
  THtmlLayoutCell cell;
  cell.LinkHref = AHref;
  THtmlLayoutRun plain;
  plain.SourceNodeId = ANode + 1;
  THtmlLayoutRun linked;
  linked.SourceNodeId = ANode;
  linked.LinkHref = AHref;
  cell.Runs = {plain, linked};
  return cell;
}

struct THit {
  bool Found;
  std::u16string Href;
  uint64_t Node;
};

THit HitAt(const std::vector<THtmlPaintItem>& AItems, TPointF APoint) {
  THit hit{};
  hit.Found = HitTestSceneLink(nullptr, APoint, AItems, hit.Href, hit.Node);
  return hit;
}

// The topmost wins: later items over earlier ones, cells by paint order, and the cell's node is
// the run that carries its href; hidden items and cells take no part.
TEST(HtmlViewerLinks, HitTestTakesTheTopmostLink) {
  THtmlPaintItem under = TextItem({0, 0, 100, 20}, {LinkToken({0, 0, 100, 20}, u"under", 1)});
  THtmlPaintItem over = TextItem({50, 0, 150, 20}, {LinkToken({50, 0, 150, 20}, u" over ", 2)});
  THtmlPaintItem hidden = over;
  hidden.VisibilityHidden = true;
  hidden.TextTokens[0].EditStyle()->LinkHref = u"hidden";
  THtmlPaintItem image;
  image.Kind = mpiImage;
  image.Rect = {0, 40, 100, 80};
  image.Url = u"img-link";
  image.SourceNodeId = 9;
  THtmlPaintItem table;
  table.Kind = mpiTableRow;
  table.Rect = {0, 100, 200, 140};
  table.EditTable().CellItems = {LinkCell(u"cell0", 20), LinkCell(u"cell1", 30), LinkCell(u"cell2", 40)};
  table.EditTable().CellItems[2].VisibilityHidden = true;
  table.EditTable().CellRects = {{0, 100, 120, 140}, {80, 100, 200, 140}, {0, 100, 200, 140}};
  table.EditTable().CellPaintOrder = {1, 0, 2};  // cell 0 is painted over cell 1

  const std::vector<THtmlPaintItem> items = {under, over, hidden, image, table};
  struct TCase {
    TPointF Point;
    THit Want;
  } cases[] = {
      {{10, 10}, {true, u"under", 1}},
      {{60, 10}, {true, u" over ", 2}},  // the href keeps its spaces
      {{10, 50}, {true, u"img-link", 9}},
      {{100, 120}, {true, u"cell0", 20}},  // overlap: the later-painted cell
      {{150, 120}, {true, u"cell1", 30}},
      {{300, 10}, {false, u"", 0}},
  };
  for (const TCase& c : cases) {
    const THit hit = HitAt(items, c.Point);
    EXPECT_EQ(hit.Found, c.Want.Found) << c.Point.X << "," << c.Point.Y;
    EXPECT_EQ(hit.Href, c.Want.Href) << c.Point.X << "," << c.Point.Y;
    EXPECT_EQ(hit.Node, c.Want.Node) << c.Point.X << "," << c.Point.Y;
  }

  // Without a paint order of one entry per cell the table model's order decides: a positioned
  // cell comes over a static one.
  table.EditTable().CellPaintOrder.clear();
  table.EditTable().CellItems[0].PositionKind = mpRelative;
  EXPECT_EQ(HitAt({table}, {100, 120}).Href, u"cell0");
  table.EditTable().CellItems[0].PositionKind = mpStatic;
  table.EditTable().CellItems[1].PositionKind = mpRelative;
  EXPECT_EQ(HitAt({table}, {100, 120}).Href, u"cell1");
}

TEST(HtmlViewerLinks, FirstLinkIsInDocumentOrderWithItsCentre) {
  THtmlPaintItem plain = TextItem({0, 0, 100, 20}, {LinkToken({0, 0, 40, 20}, u"  ", 1)});
  THtmlPaintItem hidden = TextItem({0, 20, 100, 40}, {LinkToken({0, 20, 40, 40}, u"hidden", 2)});
  hidden.VisibilityHidden = true;
  THtmlPaintItem table;
  table.Kind = mpiTableGroup;
  table.Rect = {0, 40, 200, 80};
  table.EditTable().CellItems = {THtmlLayoutCell{}, LinkCell(u"cell", 5)};
  table.EditTable().CellItems[0].VisibilityHidden = true;
  table.EditTable().CellRects = {{0, 40, 100, 80}, {100, 40, 200, 80}};
  std::u16string href;
  uint64_t node = 0;
  TPointF point;
  ASSERT_TRUE(FindFirstSceneLink(nullptr, {plain, hidden, table}, {10, 1000}, href, node, point));
  EXPECT_EQ(href, u"cell");
  EXPECT_EQ(node, 5u);
  EXPECT_FLOAT_EQ(point.X, 160);
  EXPECT_FLOAT_EQ(point.Y, 1060);
  EXPECT_FALSE(FindFirstSceneLink(nullptr, {plain, hidden}, {0, 0}, href, node, point));
  EXPECT_TRUE(href.empty());
  EXPECT_EQ(node, 0u);
}

// The node id of an anchor as the parser numbers it.
uint64_t AnchorNodeId(const std::u16string& AHtml, int32_t AIndex) {
  auto document = THtmlDomDocument::Parse(AHtml);
  std::vector<const THtmlNode*> stack{document->Root()};
  int32_t seen = 0;
  while (!stack.empty()) {
    const THtmlNode* node = stack.back();
    stack.pop_back();
    if (zef::html::detail::IsTag(node, u"a") && seen++ == AIndex) return node->NodeId;
    for (auto it = node->Children.rbegin(); it != node->Children.rend(); ++it) stack.push_back(it->get());
  }
  return 0;
}

TEST(HtmlViewerLinks, ActivationReadsTheDownloadAttributeOfItsAnchor) {
  const std::u16string twice =
      u"<p><a href=\"f.pdf\" download=\"one.pdf\">1</a> <a href=\"f.pdf\"><b>2</b></a></p>";
  const std::u16string once = u"<p><a href=\" g.zip \" download>g</a><a href=\"h\" DOWNLOAD=\"h.txt\">h</a></p>";
  struct TCase {
    const char* Name;
    std::u16string Html, Href;
    uint64_t Node;
    bool Download;
    std::u16string FileName;
  } cases[] = {
      {"twice without node: no anchor", twice, u"f.pdf", 0, false, u""},
      {"twice, node of the first", twice, u"f.pdf", AnchorNodeId(twice, 0), true, u"one.pdf"},
      {"twice, node of the second", twice, u"f.pdf", AnchorNodeId(twice, 1), false, u""},
      {"only one anchor, empty value", once, u"  g.zip\t", 0, true, u""},
      {"attribute name in any case", once, u"h", 0, true, u"h.txt"},
      {"no anchor with that href", once, u"other", 0, false, u""},
      {"no html", u"", u"x", 0, false, u""},
  };
  for (const TCase& c : cases) {
    THtmlViewerLinkActivation link;
    EXPECT_TRUE(BuildLinkActivation(c.Html, c.Href, c.Node, link)) << c.Name;
    EXPECT_EQ(link.Href, TrimViewerText(c.Href)) << c.Name;
    EXPECT_EQ(link.HasDownloadAttribute, c.Download) << c.Name;
    EXPECT_EQ(link.SuggestedFileName, c.FileName) << c.Name;
  }
  THtmlViewerLinkActivation link;
  link.HasDownloadAttribute = true;
  EXPECT_FALSE(BuildLinkActivation(once, u" \t", 0, link));
  EXPECT_TRUE(link.Href.empty());
  EXPECT_FALSE(link.HasDownloadAttribute);
}

TEST(HtmlViewerLinks, FragmentsDecodeAsIds) {
  struct TCase {
    std::u16string Fragment, Id;
  } cases[] = {
      {u"#a+b", u"a+b"},         {u"caf%C3%A9", u"caf\u00e9"}, {u"##x", u"#x"},
      {u"%zz", u"%zz"},          {u"%FF%FE", u"%FF%FE"},       {u"#", u""},
      {u"a%20b", u"a b"},
  };
  for (const TCase& c : cases) EXPECT_EQ(DecodeHtmlFragment(c.Fragment), c.Id) << std::string(c.Fragment.begin(), c.Fragment.end());
}

class HtmlViewerFragments : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallViewerSceneBuildServices();
    InstallNestedSceneBuilder();
  }
  // The top of the first item showing the text, in the viewport's scene.
  static float TopOfText(const THtmlViewerViewportCore& AViewport, const std::u16string& AText) {
    for (const THtmlPaintItem& item : AViewport.Items())
      for (const THtmlTextLayoutToken& token : item.TextTokens)
        if (token.Text.find(AText) != std::u16string::npos) return token.Rect.Top;
    ADD_FAILURE() << "text not in the scene";
    return -1;
  }
};

TEST_F(HtmlViewerFragments, TargetsScrollToTheirContent) {
  THtmlViewerViewportCore v;
  v.SetControlSize(640, 400);
  v.LoadHtml(
      u"<html><body><p>Start</p><div style=\"height:300px\">Pad</div>"
      u"<h2 id=\"caf\u00e9\">Kapitel</h2><div style=\"height:300px\">Pad</div>"
      u"<p id=\"a+b\">Plus</p><p id=\"a b\">Space</p><p><a name=\"anchor\"></a>AfterAnchor</p>"
      u"<div style=\"height:300px\">Pad</div><p id=\"top\">TopId</p>"
      u"<div style=\"height:300px\">Pad</div><p>Ende</p></body></html>");
  ASSERT_FALSE(v.Items().empty());
  struct TCase {
    std::u16string Fragment;
    bool Found;
    std::u16string Text;  // the content the view scrolls to; empty for the top
  } cases[] = {
      {u"#caf%C3%A9", true, u"Kapitel"},
      {u"a+b", true, u"Plus"},
      {u"#anchor", true, u"AfterAnchor"},  // an empty anchor: its parent's content
      {u"top", true, u"TopId"},            // an element with that id wins
      {u"#", true, u""},
      {u"#missing", false, u""},
  };
  for (const TCase& c : cases) {
    float top = -1;
    EXPECT_EQ(FindHtmlFragmentScrollTop(v, c.Fragment, top), c.Found) << std::string(c.Fragment.begin(), c.Fragment.end());
    const float want = c.Text.empty() ? 0 : TopOfText(v, c.Text);
    if (c.Found) {
      EXPECT_NEAR(top, want, 0.5) << std::string(c.Fragment.begin(), c.Fragment.end());
    }
  }
  float kapitel = 0;
  ASSERT_TRUE(FindHtmlFragmentScrollTop(v, u"caf%C3%A9", kapitel));
  EXPECT_GT(kapitel, 250);
}

TEST_F(HtmlViewerFragments, SpecialTopAndTargetsWithoutContent) {
  THtmlViewerViewportCore v;
  v.SetControlSize(640, 400);
  v.LoadHtml(
      u"<html><body><div style=\"height:200px\">Pad</div><span id=\"empty\"></span><p>Next</p>"
      u"<div style=\"height:200px\">Pad</div></body></html>");
  float top = -1;
  EXPECT_TRUE(FindHtmlFragmentScrollTop(v, u"#TOP", top));
  EXPECT_EQ(top, 0);
  ASSERT_TRUE(FindHtmlFragmentScrollTop(v, u"#empty", top));
  EXPECT_NEAR(top, TopOfText(v, u"Next"), 0.5);  // the next content after it
}

// A real page: the first link's point hits it again, and a table cell's link is found. Nested HTML
// of a container is searched
// with points relative to its content box, and the anchor behind the nested link is found.
TEST_F(HtmlViewerFragments, DocumentAndNestedLinksAreFoundUnderTheirPoint) {
  THtmlViewerViewportCore v;
  v.SetControlSize(640, 400);
  const std::u16string nested = u"<p>Vorher <a href=\"mailto:b@example.org\" download=\"b.eml\">zweiter</a></p>";
  v.LoadHtml(u"<html><body><p>Text <a href=\"https://a.example/\">erster</a></p><table><tr><td>" + nested +
             u"</td></tr></table></body></html>");
  std::u16string href, again;
  uint64_t node = 0, againNode = 0;
  TPointF point;
  ASSERT_TRUE(FindFirstSceneLink(&v, v.Items(), {0, 0}, href, node, point));
  EXPECT_EQ(href, u"https://a.example/");
  ASSERT_TRUE(HitTestSceneLink(&v, point, v.Items(), again, againNode));
  EXPECT_EQ(again, href);
  EXPECT_EQ(againNode, node);
  // The table cell's link, in the cell's nested scene, is under some point of the page.
  bool inTable = false;
  for (float y = 0; y < 200 && !inTable; y += 1)
    for (float x = 0; x < 400 && !inTable; x += 2)
      inTable = HitTestSceneLink(&v, {x, y}, v.Items(), again, againNode) && again == u"mailto:b@example.org";
  EXPECT_TRUE(inTable);

  THtmlPaintItem box;
  box.Kind = mpiContainer;
  box.Rect = {100, 500, 500, 700};
  box.PaddingLeft = box.PaddingTop = 10;
  box.EditNested().NestedHtml = nested;
  ASSERT_TRUE(FindFirstSceneLink(&v, {box}, {0, 0}, href, node, point));
  EXPECT_EQ(href, u"mailto:b@example.org");
  EXPECT_GT(point.X, 110);
  EXPECT_GT(point.Y, 510);
  ASSERT_TRUE(HitTestSceneLink(&v, point, {box}, again, againNode));
  EXPECT_EQ(again, href);
  EXPECT_FALSE(HitTestSceneLink(&v, {point.X - 100, point.Y - 500}, {box}, again, againNode));
  THtmlViewerLinkActivation link;
  ASSERT_TRUE(BuildLinkActivation(v.Html(), href, node, link));
  EXPECT_TRUE(link.HasDownloadAttribute);
  EXPECT_EQ(link.SuggestedFileName, u"b.eml");
}

// The scene dump reaches table cells through the installed probe collector.
TEST_F(HtmlViewerFragments, TableItemsGiveTheirCellProbes) {
  THtmlViewerViewportCore v;
  v.SetControlSize(640, 400);
  THtmlPaintItem table;
  table.Kind = mpiTableRow;
  table.Rect = {0, 0, 300, 40};
  THtmlLayoutCell cell;
  cell.Text = u"Zelle eins";
  THtmlLayoutRun run;
  run.Text = cell.Text;
  cell.Runs = {run};
  table.EditTable().CellItems = {cell};
  table.EditTable().Cells = {cell.Text};
  table.EditTable().CellRects = {{0, 0, 300, 40}};
  THtmlPaintTableCellMeta meta;
  meta.Rect = table.Table().CellRects[0];
  table.EditTable().TableCells = {meta};
  std::vector<THtmlSceneProbe> text, images;
  CollectSceneProbes(&v, {table}, {0, 0}, text, images, 0);
  bool found = false;
  for (const THtmlSceneProbe& p : text) found = found || p.Text.find(u"Zelle") != std::u16string::npos;
  EXPECT_TRUE(found);
}

TEST(HtmlViewerLinks, HostileSizesStayBounded) {
  // A 1 MB href: found, trimmed and matched to its anchor.
  const std::u16string longHref = u"https://x.example/" + std::u16string(1 << 20, u'a');
  const std::u16string html = u"<a href=\"" + longHref + u"\" download=\"n\">x</a>";
  THtmlViewerLinkActivation link;
  ASSERT_TRUE(BuildLinkActivation(html, longHref, 0, link));
  EXPECT_EQ(link.Href.size(), longHref.size());
  EXPECT_TRUE(link.HasDownloadAttribute);
  // A 64 KB fragment decodes and finds nothing in a small document.
  std::u16string fragment = u"#";
  for (int i = 0; i < 64 * 1024 / 3; ++i) fragment += u"%41";
  EXPECT_EQ(DecodeHtmlFragment(fragment).size(), static_cast<size_t>(64 * 1024 / 3));
  THtmlViewerViewportCore v;
  v.SetControlSize(320, 200);
  v.LoadHtml(u"<p id=\"a\">x</p>");
  float top = -1;
  EXPECT_FALSE(FindHtmlFragmentScrollTop(v, fragment, top));
}

}  // namespace uHtmlViewerLinks_test
