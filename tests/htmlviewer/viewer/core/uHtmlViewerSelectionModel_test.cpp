// The viewport's selection over its token list: collecting tokens from paint items, mouse and
// keyboard selection with the caret's goal, copy text, source and logical ranges across a
// rebuild, the flat view of the input method, and the image data URL.
#include "htmlviewer/viewer/core/uHtmlViewerSelectionModel.h"

#include <gtest/gtest.h>

namespace uHtmlViewerSelectionModel_test {

THtmlTextLayoutToken Word(const std::u16string& AText, float ALeft, float ATop, uint64_t ANode, int32_t AOffset) {
  THtmlTextLayoutToken t;
  t.Kind = mlrText;
  t.Text = AText;
  t.Rect = {ALeft, ATop, ALeft + 10.0f * static_cast<float>(AText.size()), ATop + 16};
  t.SourceNodeId = ANode;
  t.SourceTextOffset = AOffset;
  t.SourceTextLength = static_cast<int32_t>(AText.size());
  t.LineAvailableWidth = 400;
  return t;
}

// The item's rectangle is fixed and does not follow its tokens, so hit positions have to be read
// from the token rectangles.
THtmlPaintItem TextItem(std::vector<THtmlTextLayoutToken> ATokens) {
  THtmlPaintItem item;
  item.Kind = mpiText;
  item.TextTokens = std::move(ATokens);
  item.Rect = {0, 0, 400, 100};
  return item;
}

// ANode 0 makes an image without a source, which the collector is expected to leave out.
THtmlPaintItem ImageItem(TRectF ARect, uint64_t ANode, const std::u16string& AKey) {
  THtmlPaintItem item;
  item.Kind = mpiImage;
  item.Rect = ARect;
  item.SourceNodeId = ANode;
  item.EditImage().ImageKey = AKey;
  return item;
}

// Stands in for the viewport: it holds a scene, answers the model's questions and counts its
// notifications. Changing Items does not tell the model anything, so a test that does so must call
// Invalidate before the model is asked again.
class THost : public ISelectionModelHost {
 public:
  std::vector<THtmlPaintItem> Items;
  THtmlSelectableCollectHooks Hooks;
  bool Editable = false;
  float Height = 100, ScrollY = 0;
  int32_t Changes = 0, Repaints = 0, Focuses = 0;
  void CollectSelectionTokens(THtmlSelectableTokens& ATokens) override {
    // Origin zero and depth zero keep token coordinates equal to those given in Items.
    CollectSelectableTokens(Items, {0, 0}, 0, Hooks, ATokens);
  }
  bool SelectionEditable() const override { return Editable; }
  float SelectionViewportHeight() const override { return Height; }
  float SelectionScrollY() const override { return ScrollY; }
  // The value is stored unclamped, so a test sees exactly the target the model asked for.
  void SelectionScrollToY(float AY) override { ScrollY = AY; }
  void SelectionRepaint() override { ++Repaints; }
  void SelectionChanged() override { ++Changes; }
  void SelectionFocusCanvas() override { ++Focuses; }
};

// Three lines of two words each (nodes 1, 2, 3), an image on node 9 below them.
std::vector<THtmlPaintItem> Page() {
  // The words become tokens 0 to 5 and the image token 6. Source offsets leave room for a space
  // that has no token: "alpha" is 5 long, yet "beta" starts at 6.
  return {TextItem({Word(u"alpha", 0, 0, 1, 0), Word(u"beta", 60, 0, 1, 6)}),
          TextItem({Word(u"gamma", 0, 20, 2, 0), Word(u"delta", 60, 20, 2, 6)}),
          TextItem({Word(u"eps", 0, 40, 3, 0), Word(u"zeta", 60, 40, 3, 4)}),
          ImageItem({0, 60, 40, 90}, 9, u"img.png")};
}

TEST(HtmlSelectionTokens, CollectFromItems) {
  THtmlTextLayoutToken brk = Word(u"", 100, 0, 1, 5);
  brk.IsStructuralBreak = true;
  brk.Rect.Right = brk.Rect.Left;
  THtmlTextLayoutToken rtlBreak = brk;
  rtlBreak.TextDirection = mtdRtl;
  // It has a width but no text, so it must be dropped for its missing text and not for its size.
  THtmlTextLayoutToken emptyText = Word(u"", 0, 0, 1, 0);
  emptyText.Rect.Right = 20;
  THtmlTextLayoutToken orphanImage = Word(u"", 0, 0, 0, 0);
  orphanImage.Kind = mlrImage;
  orphanImage.Rect.Right = 20;
  THtmlPaintItem rule;
  rule.Kind = mpiRule;
  rule.Rect = {0, 50, 100, 50};
  rule.SourceNodeId = 4;
  THtmlPaintItem hidden = TextItem({Word(u"hidden", 0, 0, 5, 0)});
  hidden.VisibilityHidden = true;
  THtmlPaintItem plain;
  plain.Kind = mpiText;
  plain.Text = u"generated";
  plain.Rect = {0, 70, 90, 86};
  const std::vector<THtmlPaintItem> items = {TextItem({Word(u"one", 0, 0, 1, 0), brk, rtlBreak, emptyText, orphanImage}),
                                             rule, ImageItem({0, 0, 10, 10}, 0, u"orphan.png"),
                                             ImageItem({0, 0, 10, 10}, 8, u"k.png"), hidden, plain};
  THtmlSelectableTokens tokens;
  // Ten candidates go in and six come out, in item order: the empty text, both images without a
  // node and the hidden item are missing. The origin {5, 7} is added to every rectangle checked
  // below.
  CollectSelectableTokens(items, {5, 7}, 0, {}, tokens);
  ASSERT_EQ(tokens.size(), 6u);
  EXPECT_EQ(tokens[0].Text, u"one");
  EXPECT_TRUE(tokens[0].StartsTextBlock);
  EXPECT_FLOAT_EQ(tokens[0].Rect.Left, 5);
  EXPECT_FLOAT_EQ(tokens[0].Rect.Top, 7);
  // Breaks without width become 8 px, to the right or (right-to-left) to the left.
  EXPECT_TRUE(tokens[1].IsLineBreak && tokens[1].IsObject && !tokens[1].StartsTextBlock);
  // The break stood at x 100 and the origin moves it to 105. Left-to-right it then covers 105 to
  // 113, right-to-left 97 to 105, so the edge at the text stays in place in both directions.
  EXPECT_FLOAT_EQ(tokens[1].Rect.Width(), kSelectableBreakWidth);
  EXPECT_FLOAT_EQ(tokens[1].Rect.Left, 105);
  EXPECT_FLOAT_EQ(tokens[2].Rect.Right, 105);
  EXPECT_EQ(tokens[1].Text, u"\uFFFC");
  // A rule without height is 8 px high; images need a source node.
  EXPECT_FLOAT_EQ(tokens[3].Rect.Height(), 2 * kSelectableRuleGrow);
  EXPECT_EQ(tokens[3].SourceNodeId, 4u);
  EXPECT_TRUE(tokens[4].IsImage);
  EXPECT_EQ(tokens[4].ImageUrl, u"k.png");
  EXPECT_EQ(tokens[4].SourceTextLength, 1);
  // An item with Text but no tokens of its own still yields one token. Node 0 marks it as having
  // no place in the source.
  EXPECT_EQ(tokens[5].Text, u"generated");
  EXPECT_EQ(tokens[5].SourceNodeId, 0u);
}

TEST(HtmlSelectionTokens, NestedHtmlStopsAtTheDepthLimit) {
  // Every level's item holds one more level; the text sits at the innermost level.
  THtmlSelectableCollectHooks hooks;
  int32_t calls = 0;
  const int32_t levels = 45;
  // The nested HTML is nothing but the level number, which the hook parses back to know how deep
  // it is.
  hooks.NestedItems = [&](const std::u16string& AHtml, float) {
    ++calls;
    const int32_t level = std::stoi(std::string(AHtml.begin(), AHtml.end()));
    // The node id equals the level, so the last token collected tells how far the descent went.
    THtmlPaintItem text = TextItem({Word(u"deep" + std::u16string(1, static_cast<char16_t>(u'a' + level % 26)), 0, 0,
                                         static_cast<uint64_t>(level), 0)});
    text.Rect = {0, 0, 100, 20};
    std::vector<THtmlPaintItem> out{text};
    // 45 levels exceed the limit, so the limit is what stops the descent, while the scene itself
    // stays finite.
    if (level < levels) {
      THtmlPaintItem box;
      box.Kind = mpiContainer;
      box.Rect = {0, 20, 100, 40};
      const std::string next = std::to_string(level + 1);
      box.EditNested().NestedHtml = std::u16string(next.begin(), next.end());
      out.push_back(box);
    }
    return out;
  };
  THtmlPaintItem top;
  top.Kind = mpiContainer;
  top.Rect = {0, 0, 100, 40};
  top.EditNested().NestedHtml = u"1";
  THtmlSelectableTokens tokens;
  CollectSelectableTokens({top}, {0, 0}, 0, hooks, tokens);
  // Levels 1 to 40 contribute; nothing is laid out beyond.
  EXPECT_EQ(tokens.size(), static_cast<size_t>(kSelectableMaxDepth));
  EXPECT_EQ(calls, kSelectableMaxDepth);
  EXPECT_EQ(tokens.back().SourceNodeId, static_cast<uint64_t>(kSelectableMaxDepth));
  // The second level lies in a box at top 20, which shows that a container's position is added to
  // its nested tokens.
  EXPECT_FLOAT_EQ(tokens[1].Rect.Top, 20);
}

TEST(HtmlSelectionModel, MouseSelectionAndCopy) {
  THost host;
  host.Items = Page();
  THtmlViewerSelectionModel m(host);
  // x 12 is nearest to the boundary after the first letter, hence "lpha" below. The drag ends at x
  // 75, midway through the "e" of "delta", so the check asks for no more than the "d".
  m.BeginSelectionAt({12, 5}, false);
  EXPECT_TRUE(m.SelectionActive());
  m.ExtendSelectionTo({75, 25});
  m.EndSelectionDrag({75, 25});
  EXPECT_FALSE(m.SelectionActive());
  const std::u16string text = m.CopyText();
  EXPECT_NE(text.find(u"lpha"), std::u16string::npos);
  // Lines are joined by one line feed, while "gamma" and "delta" on the same line are joined
  // without a space, as there is no token for it.
  EXPECT_NE(text.find(u"beta\ngammad"), std::u16string::npos);
  EXPECT_EQ(text, m.GetSelectedText());

  // A click on an image selects it whole and starts no drag; copy leaves no U+FFFC behind.
  m.BeginSelectionAt({20, 70}, false);
  EXPECT_FALSE(m.SelectionActive());
  uint64_t node = 0;
  TRectF bounds;
  EXPECT_TRUE(m.TryGetSelectedImageToken(node, bounds, false));
  EXPECT_EQ(node, 9u);
  std::u16string url;
  EXPECT_TRUE(m.TryGetSelectedImageUrl(url));
  EXPECT_EQ(url, u"img.png");
  // The image's text is the placeholder U+FFFC, which copying strips, so nothing remains.
  EXPECT_EQ(m.CopyText(), u"");
  // After a scene change only the rebuilding query sees it.
  m.Invalidate();
  EXPECT_FALSE(m.TryGetSelectedImageToken(node, bounds, false));
  EXPECT_TRUE(m.TryGetSelectedImageToken(node, bounds, true));

  // Shift extends the active end only; a press on nothing clears.
  m.BeginSelectionAt({5, 5}, false);
  // The second press hits "zeta", token 5, while the anchor stays in "alpha", token 0.
  m.BeginSelectionAt({65, 45}, true);
  EXPECT_EQ(m.Selection().Anchor.TokenIndex, 0);
  EXPECT_EQ(m.Selection().Active.TokenIndex, 5);
  host.Items.clear();
  m.Invalidate();
  m.BeginSelectionAt({5, 5}, false);
  // With no tokens left there is nothing to hit, and the old anchor must not survive as an index
  // into an empty list.
  EXPECT_EQ(m.Selection().Anchor, NoTextSelectionPoint());
  EXPECT_GT(host.Changes, 4);
}

TEST(HtmlSelectionModel, SelectAllAndWholeDocument) {
  THost host;
  THtmlPaintItem generated;
  generated.Kind = mpiText;
  generated.Text = u"1.";
  generated.Rect = {0, 0, 20, 16};
  host.Items = Page();
  // The generated marker becomes token 0 and shifts "alpha" to token 1.
  host.Items.insert(host.Items.begin(), generated);
  THtmlViewerSelectionModel m(host);
  m.SelectAll();
  EXPECT_TRUE(m.IsWholeDocumentSelected());
  EXPECT_EQ(m.CopyText().substr(0, 3), u"1.\n");
  host.Editable = true;
  m.SelectAll();
  // When editable, the selection begins at the first token with a source node. Skipping the marker
  // also means the whole document no longer counts as selected.
  EXPECT_EQ(m.Selection().Anchor.TokenIndex, 1);
  EXPECT_FALSE(m.IsWholeDocumentSelected());
  EXPECT_EQ(m.CopyText().substr(0, 5), u"alpha");
}

// A word divided at its soft hyphen shows a hyphen at the line's end; a copy gives the source's
// soft hyphen, not that hyphen, while a hyphen of the text stays.
TEST(HtmlSelectionModel, CopyGivesTheSoftHyphenOfADividedWord) {
  THost host;
  // The shown hyphen takes the unit of the soft hyphen in the source, so "Daten-" spans offsets 0
  // to 6 and "schutz" follows at 6. The flag alone tells it from the real hyphen in "well-".
  THtmlTextLayoutToken divided = Word(u"Daten-", 0, 0, 1, 0);
  divided.ShowsSoftHyphen = true;
  host.Items = {TextItem({divided, Word(u"schutz", 0, 20, 1, 6), Word(u"well-", 70, 20, 1, 13),
                          Word(u"known", 0, 40, 1, 18)})};
  THtmlViewerSelectionModel m(host);
  m.SelectAll();
  const std::u16string text = m.CopyText();
  EXPECT_NE(text.find(u"Daten\u00AD"), std::u16string::npos);
  EXPECT_EQ(text.find(u"Daten-"), std::u16string::npos);
  EXPECT_NE(text.find(u"well-"), std::u16string::npos);
  // A word wrapped after its hyphen copies whole.
  EXPECT_NE(text.find(u"well-known"), std::u16string::npos) << zef::test::html::U8(text);
}

TEST(HtmlSelectionModel, KeyMovesKeepTheGoalAndTheCaretInView) {
  THost host;
  host.Items = Page();
  THtmlViewerSelectionModel m(host);
  m.BeginSelectionAt({75, 5}, false);  // inside "beta"
  // A read-only view does not move a caret by key and reports the key as not handled.
  EXPECT_FALSE(m.MoveSelectionByKey(htmLineDown, false));
  host.Editable = true;
  EXPECT_TRUE(m.MoveSelectionByKey(htmLineDown, false));
  ASSERT_TRUE(m.HasGoalX());
  // The first line move sets the goal. Later line moves must reuse it rather than take the caret's
  // new x, or the caret would drift sideways over lines with other word widths.
  const float goal = m.GoalX();
  EXPECT_TRUE(m.MoveSelectionByKey(htmLineDown, false));
  EXPECT_TRUE(m.MoveSelectionByKey(htmLineUp, false));
  EXPECT_FLOAT_EQ(m.GoalX(), goal);
  // From "beta", down, down and up lead through tokens 3 and 5 back to 3.
  EXPECT_EQ(m.Selection().Active.TokenIndex, 3);
  EXPECT_TRUE(m.MoveSelectionByKey(htmVisualLeft, false));
  EXPECT_FALSE(m.HasGoalX());

  // The caret is scrolled into view with a 4 px margin.
  struct TCase {
    TRectF Caret;
    float Y, H, Want;
  } cases[] = {
      {{0, 10, 1, 26}, 50, 100, 6}, {{0, 2, 1, 18}, 50, 100, 0}, {{0, 140, 1, 156}, 50, 100, 60}, {{0, 60, 1, 76}, 50, 100, 50},
  };
  // In a view of 100 at scroll 50, a caret top of 10 gives 10 - 4 = 6, and a top of 2 would give
  // -2 and is held at 0. A caret bottom of 156 gives 156 + 4 - 100 = 60, and a caret from 60 to 76
  // is already in view and leaves 50.
  for (const TCase& c : cases) EXPECT_FLOAT_EQ(THtmlViewerSelectionModel::CaretScrollTarget(c.Caret, c.Y, c.H), c.Want);
  host.Height = 30;
  host.ScrollY = 0;
  m.ApplySourceRange({3, 1, 3, 1}, false);
  // The caret stands in "eps", whose line ends at 56, so the target is 56 - 30 + 4 = 30.
  EXPECT_FLOAT_EQ(host.ScrollY, 40 + 16 - 30 + kCaretScrollMargin);
}

TEST(HtmlSelectionModel, RangesSurviveARebuild) {
  THost host;
  host.Editable = true;
  host.Items = Page();
  THtmlViewerSelectionModel m(host);
  // The range is node and offset for the start, then for the end. The last argument asks for the
  // focus, counted once below.
  ASSERT_TRUE(m.ApplySourceRange({1, 2, 2, 3}, true));
  EXPECT_EQ(host.Focuses, 1);
  THtmlTextSourceRange range;
  ASSERT_TRUE(m.TryGetSourceRange(range));
  EXPECT_EQ(range, (THtmlTextSourceRange{1, 2, 2, 3}));
  int32_t s = 0, so = 0, e = 0, eo = 0;
  ASSERT_TRUE(m.TryGetLogicalTextRange(s, so, e, eo));
  // The logical form replaces node ids by the position of the text in the document: node 1 becomes
  // 0 and node 2 becomes 1, with the offsets unchanged.
  EXPECT_EQ(std::vector<int32_t>({s, so, e, eo}), std::vector<int32_t>({0, 2, 1, 3}));

  // The rebuilt document has other node ids; the logical range finds the same place.
  for (THtmlPaintItem& item : host.Items)
    for (THtmlTextLayoutToken& t : item.TextTokens) t.SourceNodeId += 100;
  m.Invalidate();
  ASSERT_TRUE(m.ApplyLogicalTextRange(s, so, e, eo, false));
  ASSERT_TRUE(m.TryGetSourceRange(range));
  EXPECT_EQ(range, (THtmlTextSourceRange{101, 2, 102, 3}));
  const THtmlTextSelection before = m.Selection();
  // The page has three texts, numbered 0 to 2, and the image does not serve as a fourth. A refused
  // range must leave the selection as it was.
  EXPECT_FALSE(m.ApplyLogicalTextRange(0, 0, 3, 0, false));
  EXPECT_EQ(m.Selection(), before);
  EXPECT_FALSE(m.ApplySourceRange({77, 0, 77, 0}, false));
}

TEST(HtmlSelectionModel, FlatViewOfTheInputMethod) {
  THost host;
  host.Items = Page();
  THtmlViewerSelectionModel m(host);
  const std::u16string flat = m.FlatText();
  EXPECT_EQ(flat, u"alphabetagammadeltaepszeta\uFFFC");
  // Offset 5 is both the end of "alpha" and the start of "beta". The flag chooses: true gives the
  // start of the next token, false the end of the previous one.
  EXPECT_EQ(m.SelectionPointAtFlatOffset(5, true), (THtmlTextSelectionPoint{1, 0}));
  EXPECT_EQ(m.SelectionPointAtFlatOffset(5, false), (THtmlTextSelectionPoint{0, 5}));
  EXPECT_EQ(m.SelectionPointAtFlatOffset(9999, true), (THtmlTextSelectionPoint{6, 1}));
  // An offset past the token's end is held at its length: "gamma" starts at 9 and has 5
  // characters, giving 14. A token index past the list gives the whole length, 27.
  EXPECT_EQ(m.FlatTextOffsetOf({2, 99}), 14);
  EXPECT_EQ(m.FlatTextOffsetOf({99, 0}), static_cast<int32_t>(flat.size()));
  // A negative length selects backwards, from 7 to 3, and the bounds still come out in ascending
  // order.
  m.SetFlatSelection(7, -4);
  int32_t l = 0, r = 0;
  m.FlatSelectionBounds(l, r);
  EXPECT_EQ(l, 3);
  EXPECT_EQ(r, 7);
  // A start beyond the text gives a caret at its end.
  m.SetFlatSelection(5000, 3);
  EXPECT_TRUE(IsCollapsedTextSelection(m.Selection()));
  EXPECT_EQ(m.FlatTextOffsetOf(m.Selection().Active), static_cast<int32_t>(flat.size()));
  host.Items.clear();
  m.Invalidate();
  m.SetFlatSelection(0, 1);
  EXPECT_EQ(m.Selection().Active, NoTextSelectionPoint());
}

TEST(HtmlSelectionModel, MillionCharacterCopy) {
  THost host;
  const std::u16string chunk(100, u'x');
  std::vector<THtmlTextLayoutToken> words;
  // The source offsets run on from line to line here too, but no line ends in a hyphen, so each
  // gets its line feed, unlike "well-known" above.
  for (int32_t i = 0; i < 10000; ++i) words.push_back(Word(chunk, 0, static_cast<float>(i) * 20, 1, i * 100));
  host.Items = {TextItem(std::move(words))};
  THtmlViewerSelectionModel m(host);
  m.SelectAll();
  // One line feed between lines.
  EXPECT_EQ(m.CopyText().size(), 1000000u + 9999u);
  // Selecting and copying share one token list, so a large document is collected once and not for
  // each call.
  EXPECT_EQ(m.TokenBuildCount(), 1u);
}

TEST(HtmlSelectionModel, TableColumnUnderThePoint) {
  THtmlPaintItem table;
  table.Kind = mpiTableGroup;
  table.Rect = {0, 0, 130, 20};
  table.EditTable().TableColumnWidths = {50, 80};
  table.EditTable().CellRects = {{0, 0, 50, 20}, {50, 0, 130, 20}, {0, 20, 130, 40}};
  table.EditTable().TableCells.resize(3);
  table.EditTable().TableCells[1].ColumnIndex = 1;
  table.EditTable().TableCells[2].ColumnIndex = 7;  // outside the widths
  THtmlPaintItem box;
  box.Kind = mpiContainer;
  box.Rect = {200, 100, 400, 200};
  box.EditNested().NestedHtml = u"<table>";
  // The hook returns the same table whatever HTML it is given, in coordinates that start at the
  // container's corner.
  const THtmlNestedSceneItems nested = [&](const std::u16string&, float) { return std::vector<THtmlPaintItem>{table}; };
  struct TCase {
    TPointF Point;
    int32_t Column;
  } cases[] = {{{10, 10}, 0}, {{60, 10}, 1}, {{60, 30}, -1}, {{300, 300}, -1}, {{260, 110}, 1}, {{210, 105}, 0}};
  for (const TCase& c : cases) {
    // Both outputs start with stale values, so the checks also prove that a miss sets the column
    // to -1 and empties the widths.
    int32_t column = 5;
    std::vector<float> widths{1};
    EXPECT_EQ(FindTableColumnAtPoint({table, box}, c.Point, 0, nested, column, widths), c.Column >= 0);
    // The box starts at {200, 100}, so {260, 110} is {60, 10} inside its nested table and hits
    // column 1, just as it does in the outer table.
    EXPECT_EQ(column, c.Column) << c.Point.X << "," << c.Point.Y;
    EXPECT_EQ(widths.size(), c.Column >= 0 ? 2u : 0u);
  }
  int32_t column = 0;
  std::vector<float> widths;
  // The same point gives column 0 at depth 0, so the depth alone causes the refusal.
  EXPECT_FALSE(FindTableColumnAtPoint({table}, {10, 10}, kSelectableMaxDepth + 1, nested, column, widths));

  // Through the selection: the active end's token sits in the second column.
  THost host;
  host.Items = {table};
  // The table needs a text token for the press to land on. It starts at x 60, inside the second
  // column's 50 to 130.
  host.Items[0].TextTokens = {Word(u"cell", 60, 2, 1, 0)};
  THtmlViewerSelectionModel m(host);
  m.BeginSelectionAt({65, 5}, false);
  EXPECT_TRUE(m.TryGetSelectedTableColumnLayout(host.Items, nested, column, widths));
  EXPECT_EQ(column, 1);
}

TEST(HtmlSelectionModel, ImageDataUrlAndLimit) {
  std::vector<uint8_t> png(100, 0xAB);
  const std::u16string url = PngDataUrl(png);
  ASSERT_EQ(url.rfind(u"data:image/png;base64,", 0), 0u);
  // 22 is the length of the prefix checked above, so the body is pure Base64 with its line breaks.
  const std::u16string body = url.substr(22);
  // 100 bytes are 136 Base64 characters: one line break after the 76th.
  EXPECT_EQ(body.find(u"\r\n"), 76u);
  // 100 bytes make 34 groups of 4 characters, the last one padded. The lines hold 76 and 60
  // characters, and no break follows the last.
  EXPECT_EQ(body.size(), 136u + 2u);
  EXPECT_FALSE(SelectedImagePngWithinLimit({}));
  // The limit itself is still allowed, one byte more is not, and an empty image is refused as
  // well.
  EXPECT_TRUE(SelectedImagePngWithinLimit(std::vector<uint8_t>(kSelectedImagePngMaxBytes)));
  EXPECT_FALSE(SelectedImagePngWithinLimit(std::vector<uint8_t>(kSelectedImagePngMaxBytes + 1)));
}

}  // namespace uHtmlViewerSelectionModel_test
