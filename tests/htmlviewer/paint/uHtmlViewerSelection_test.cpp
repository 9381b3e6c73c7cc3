// The selection model on a small page of tokens: hit tests and cluster snapping, copied text,
// caret and source ranges, moves, format state, image handles and UTF-16 input; and the probes
// a text paint item leaves for the scene dump.
#include <algorithm>

#include <gtest/gtest.h>

#include "htmlviewer/paint/uHtmlViewerSelection.h"
#include "htmlviewer/paint/uHtmlViewerTextProbe.h"

namespace uHtmlViewerSelection_test {

// A negative ALength makes the source length equal to the text's UTF-16 length, so text and source
// map unit by unit. The tests pass a length of their own where the two differ, as for collapsed
// spaces or a letter that became two.
THtmlSelectableTextToken Tok(std::u16string AText, TRectF ARect, uint64_t ANode = 0, int32_t AOffset = 0,
                             int32_t ALength = -1) {
  THtmlSelectableTextToken t;
  t.Text = std::move(AText);
  t.Rect = ARect;
  t.SourceNodeId = ANode;
  t.SourceTextOffset = AOffset;
  // Reads the size from t.Text because AText has been moved from by now, so its own size can no
  // longer be relied on.
  t.SourceTextLength = ALength < 0 ? static_cast<int32_t>(t.Text.size()) : ALength;
  t.FontSize = 12;
  t.FontFamily = u"Arial";
  return t;
}

// Two lines: "Hello " "world" in one paragraph, "Next" beginning the next one.
THtmlSelectableTokens Page() {
  // Every character is 10 px wide here (60 px for 6, 50 for 5, 40 for 4), so an expected offset is
  // the distance from the token's left edge divided by 10. A gap of 10 px, from y 20 to 30,
  // separates the two lines.
  THtmlSelectableTokens t{Tok(u"Hello ", {0, 0, 60, 20}, 1, 0), Tok(u"world", {60, 0, 110, 20}, 1, 6),
                          Tok(u"Next", {0, 30, 40, 50}, 2, 0)};
  t[2].StartsTextBlock = true;
  return t;
}

// The anchor comes first and the moving end second. Nothing sorts them, so Sel(2, 4, 0, 0) is a
// selection made backwards.
THtmlTextSelection Sel(int32_t AT1, int32_t AO1, int32_t AT2, int32_t AO2) { return {{AT1, AO1}, {AT2, AO2}}; }
THtmlTextSelection Caret(int32_t AT, int32_t AO) { return Sel(AT, AO, AT, AO); }

}  // namespace uHtmlViewerSelection_test

using namespace uHtmlViewerSelection_test;

// The raw offset is the share of the width times the number of UTF-16 units, counted from the
// right edge in a right-to-left token: x = 60 of 100 with ten units gives 6, or 4 when mirrored.
// It is clamped to the text and then moved to a cluster boundary. The emoji with its skin tone
// takes units 1 to 5 of 6, so raw offset 2 goes to 1 and raw offset 4 to 5.
TEST(HtmlSelection, OffsetsFollowTheDirectionAndSnapToClusters) {
  struct TCase {
    std::u16string Text;
    THtmlTextDirectionKind Direction;
    float X;  // in a token 0..100 wide
    int32_t Offset;
  } cases[] = {
      {u"abcdefghij", mtdLtr, 60, 6},
      {u"abcdefghij", mtdRtl, 60, 4},
      {u"abcdefghij", mtdLtr, -5, 0},
      {u"abcdefghij", mtdLtr, 500, 10},
      {u"abcd", mtdLtr, 62.5f, 2},                    // 2.5 rounds half to even
      {u"a\U0001F44D\U0001F3FBb", mtdLtr, 100 * 2.0f / 6, 1},  // inside the emoji, nearer its start
      {u"a\U0001F44D\U0001F3FBb", mtdLtr, 100 * 4.0f / 6, 5},  // nearer its end
      {u"a\U0001F600b", mtdLtr, 50, 1},                        // a tie takes the lower boundary
  };
  for (const TCase& c : cases) {
    THtmlSelectableTextToken t = Tok(c.Text, {0, 0, 100, 20});
    t.Direction = c.Direction;
    EXPECT_EQ(TextOffsetAtX(t, c.X), c.Offset) << c.X;
  }
  // A token without width must give offset 0, since there is no width to divide by.
  EXPECT_EQ(TextOffsetAtX(Tok(u"abc", {5, 0, 5, 20}), 5), 0);
}

TEST(HtmlSelection, HitTestsTakeTheNearestLineThenTheNearestToken) {
  const THtmlSelectableTokens page = Page();
  THtmlTextSelectionPoint p;
  // With no tokens the hit test fails, and the point is expected to hold the "no point" value, so
  // a caller cannot go on with an older position.
  EXPECT_FALSE(HitTestTextSelectionPoint({}, {1, 1}, p));
  EXPECT_EQ(p, NoTextSelectionPoint());
  ASSERT_TRUE(HitTestTextSelectionPoint(page, {30, 10}, p));
  EXPECT_EQ(p, (THtmlTextSelectionPoint{0, 3}));
  // The right edge belongs to the next token.
  ASSERT_TRUE(HitTestTextSelectionPoint(page, {60, 10}, p));
  EXPECT_EQ(p.TokenIndex, 1);
  // Between the lines: 4 px to the first, 6 px to the second.
  ASSERT_TRUE(HitTestTextSelectionPoint(page, {100, 24}, p));
  // At x = 100 the token "world" is 40 px in, hence offset 4.
  EXPECT_EQ(p, (THtmlTextSelectionPoint{1, 4}));
  ASSERT_TRUE(HitTestTextSelectionPoint(page, {100, 27}, p));
  // At y = 27 the second line is 3 px away and the first 7. x = 100 lies past the right edge of
  // "Next" at 40, so the offset is clamped to its length.
  EXPECT_EQ(p, (THtmlTextSelectionPoint{2, 4}));
  // The line test is strict about y but not about x: 500 is far right of the text and still gives
  // the line's end, while y = 25 in the gap between the lines fails.
  EXPECT_TRUE(HitTestTextLinePoint(page, {500, 40}, p));
  EXPECT_EQ(p, (THtmlTextSelectionPoint{2, 4}));
  EXPECT_FALSE(HitTestTextLinePoint(page, {10, 25}, p));
}

TEST(HtmlSelection, CopiedTextJoinsBlocksAndLinesWithOneLineFeed) {
  THtmlSelectableTokens page = Page();
  // The selection runs backwards and must give the same text as a forward one. The line feed comes
  // before "Next" because that token starts a text block.
  EXPECT_EQ(SelectedTextOfTokens(page, Sel(2, 4, 0, 0)), u"Hello world\nNext");
  EXPECT_EQ(SelectedTextOfTokens(page, Sel(0, 2, 1, 3)), u"llo wor");
  EXPECT_EQ(SelectedTextOfTokens(page, Caret(0, 2)), u"");
  // A line-break token gives exactly one line feed, a placeholder nothing.
  THtmlSelectableTokens br{Tok(u"a", {0, 0, 10, 20}), Tok(u"\n", {10, 0, 12, 20}), Tok(u"b", {0, 20, 10, 40}),
                           Tok(u"type here", {10, 20, 80, 40})};
  // The token after the break also lies on a new line, so break and line change together must
  // still give a single line feed.
  br[1].IsLineBreak = true;
  br[3].IsEditorPlaceholder = true;
  EXPECT_EQ(SelectedTextOfTokens(br, Sel(0, 0, 3, 9)), u"a\nb");
  // Rectangles: the selected parts, mirrored in a right-to-left token.
  page[1].Direction = mtdRtl;
  // Offsets 3 to 6 of "Hello " cover 30 to 60. Offset 0 to 1 of the mirrored "world" is its
  // rightmost 10 px, 100 to 110, which is why x = 62 below is outside the selection although it
  // would be inside in a left-to-right token.
  const std::vector<TRectF> rects = SelectionRectangles(page, Sel(0, 3, 1, 1));
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_FLOAT_EQ(rects[0].Left, 30);
  EXPECT_FLOAT_EQ(rects[0].Right, 60);
  EXPECT_FLOAT_EQ(rects[1].Left, 100);
  EXPECT_FLOAT_EQ(rects[1].Right, 110);
  EXPECT_TRUE(IsPointInTextSelection(page, Sel(0, 3, 1, 1), {105, 5}));
  EXPECT_FALSE(IsPointInTextSelection(page, Sel(0, 3, 1, 1), {62, 5}));
}

TEST(HtmlSelection, CaretAndSourceRangesSurviveCollapsedSpacesAndBullets) {
  // Four visible characters stand for six source units, the last two being collapsed spaces that
  // have no text in the token.
  THtmlSelectableTokens words{Tok(u"word", {0, 0, 40, 20}, 3, 0, 6)};
  words[0].CollapsedTrailingWidth = 8;
  TRectF caret;
  ASSERT_TRUE(TryGetCaretRect(words, Caret(0, 4), caret));
  // The caret after the last character moves past the collapsed width: 40 + 8 = 48, with a caret
  // 1.5 px wide centred on it.
  EXPECT_FLOAT_EQ(caret.Left, 47.25f);
  EXPECT_FLOAT_EQ(caret.Right, 48.75f);
  EXPECT_FALSE(TryGetCaretRect(words, Sel(0, 0, 0, 2), caret));

  // A list bullet has no source node: the range starts at the first real text.
  const THtmlSelectableTokens item{Tok(u"\u2022 ", {0, 0, 10, 20}), Tok(u"Item", {10, 0, 50, 20}, 5, 3)};
  THtmlTextSourceRange range;
  ASSERT_TRUE(TryGetTextSelectionSourceRange(item, Sel(0, 0, 1, 4), range));
  EXPECT_EQ(range, (THtmlTextSourceRange{5, 3, 5, 7}));
  // Only the bullet is selected, so no source position exists. The call fails and the range from
  // the call before must be gone.
  EXPECT_FALSE(TryGetTextSelectionSourceRange(item, Sel(0, 0, 0, 2), range));
  EXPECT_EQ(range, THtmlTextSourceRange{});

  // Round trip through the source: a boundary between two tokens of one node goes to the
  // following token for the anchor and stays with the preceding one for the end.
  const THtmlSelectableTokens page = Page();
  ASSERT_TRUE(TryGetTextSelectionSourceRange(page, Sel(0, 6, 2, 2), range));
  EXPECT_EQ(range, (THtmlTextSourceRange{1, 6, 2, 2}));
  THtmlTextSelection back;
  ASSERT_TRUE(TextSelectionFromSourceRange(page, range, back));
  // Offset 6 of node 1 is both the end of "Hello " and the start of "world". The anchor takes the
  // second form, so the selection does not come back as the (0, 6) it started from, although it
  // marks the same place.
  EXPECT_EQ(back, Sel(1, 0, 2, 2));
  ASSERT_TRUE(TextSelectionFromSourceRange(page, {1, 6, 1, 6}, back));
  // For an empty range both ends must land on the same point, so the end follows the anchor here
  // instead of staying with the preceding token.
  EXPECT_EQ(back, Caret(1, 0));
  EXPECT_FALSE(TextSelectionFromSourceRange(page, {9, 0, 9, 0}, back));
  // A token whose text does not map unit by unit maps only at its ends.
  const THtmlSelectableTokens upper{Tok(u"STRASSE", {0, 0, 70, 20}, 4, 10, 6)};
  int32_t so = 0;
  EXPECT_TRUE(TokenSourceOffset(upper[0], 7, so));
  EXPECT_EQ(so, 16);
  EXPECT_FALSE(TokenSourceOffset(upper[0], 3, so));
}

// Several results name one place in two ways: (0, 6) and (1, 0) are both x = 60 on the first line.
// Word right reports the start of the next token, word left the end of the previous one, so a
// change to either form shows up here. Vertical moves go by x: offset 2 of "Hello " is at 20 px,
// which is offset 2 of "Next".
TEST(HtmlSelection, MovesCollapseStepAndStopAtTheEdges) {
  const THtmlSelectableTokens page = Page();
  struct TCase {
    const char* Name;
    THtmlTextSelection From;
    THtmlTextSelectionMove Move;
    bool Extend;
    bool Changed;
    THtmlTextSelection To;
  } cases[] = {
      {"right collapses to the end", Sel(0, 1, 0, 4), htmVisualRight, false, true, Caret(0, 4)},
      {"left collapses to the start", Sel(0, 4, 0, 1), htmVisualLeft, false, true, Caret(0, 1)},
      {"word left collapses to the end as well", Sel(0, 1, 0, 4), htmWordLeft, false, true, Caret(0, 4)},
      {"right inside a token", Caret(0, 1), htmVisualRight, false, true, Caret(0, 2)},
      {"right at a token's end goes on the line", Caret(0, 6), htmVisualRight, false, true, Caret(1, 0)},
      {"left at a line's start goes up", Caret(2, 0), htmVisualLeft, false, true, Caret(1, 5)},
      {"extend keeps the anchor", Caret(0, 1), htmVisualRight, true, true, Sel(0, 1, 0, 2)},
      {"word right skips the word and the space", Caret(0, 0), htmWordRight, false, true, Caret(1, 0)},
      {"word left to the word's start", Caret(1, 3), htmWordLeft, false, true, Caret(0, 6)},
      {"line end", Caret(0, 2), htmLineEnd, false, true, Caret(1, 5)},
      {"line start there already", Caret(0, 0), htmLineStart, false, false, Caret(0, 0)},
      {"line down keeps the x", Caret(0, 2), htmLineDown, false, true, Caret(2, 2)},
      {"line down from the last line", Caret(2, 1), htmLineDown, false, false, Caret(2, 1)},
      {"line up from the first line", Caret(1, 1), htmLineUp, false, false, Caret(1, 1)},
      {"page down", Caret(0, 3), htmPageDown, false, true, Caret(2, 3)},
      {"document end", Caret(0, 0), htmDocumentEnd, false, true, Caret(2, 4)},
      {"document start there already", Caret(0, 0), htmDocumentStart, false, false, Caret(0, 0)},
  };
  for (const TCase& c : cases) {
    THtmlTextSelection out;
    EXPECT_EQ(MoveTextSelection(page, c.From, c.Move, c.Extend, out, -1, 100), c.Changed) << c.Name;
    // Checked for moves that change nothing too: the output must then hold the selection that was
    // passed in, not stay unset.
    EXPECT_EQ(out, c.To) << c.Name;
  }
  THtmlTextSelection out;
  EXPECT_FALSE(MoveTextSelection({}, Caret(0, 0), htmDocumentEnd, false, out, -1, 100));
}

TEST(HtmlSelection, FormatStateReportsMixedValuesOfTheTokensTakingPart) {
  THtmlSelectableTokens page = Page();
  page[1].FontStyles = kHtmlFontBold;
  // Family names are compared without regard to case and outer blanks, so this one does not count
  // as a different font. The reported name is the first token's spelling.
  page[1].FontFamily = u" arial ";
  page[2].FontSize = 14;
  page[2].StrikeThrough = true;
  bool any = false, all = false, mixed = false;
  ASSERT_TRUE(TryGetSelectionStyleState(page, Sel(0, 0, 1, 5), kHtmlFontBold, any, all));
  EXPECT_TRUE(any);
  EXPECT_FALSE(all);
  // The caret's token alone; a selection ending at a token's start leaves that token out.
  ASSERT_TRUE(TryGetSelectionStyleState(page, Caret(1, 2), kHtmlFontBold, any, all));
  EXPECT_TRUE(all);
  // The struck-out "Next" is touched only at its offset 0, so it contributes nothing and no
  // strike-out is found.
  ASSERT_TRUE(TryGetSelectionStyleState(page, Sel(1, 0, 2, 0), kHtmlFontStrikeOut, any, all));
  EXPECT_FALSE(any);
  std::u16string family;
  ASSERT_TRUE(TryGetSelectionFontFamily(page, Sel(0, 0, 1, 5), family, mixed));
  EXPECT_EQ(family, u"Arial");
  EXPECT_FALSE(mixed);
  float size = 0;
  ASSERT_TRUE(TryGetSelectionFontSize(page, Sel(0, 0, 2, 1), size, mixed));
  EXPECT_TRUE(mixed);
  // There are only three tokens, so a caret in token 7 must be refused rather than looked up.
  EXPECT_FALSE(TryGetSelectionFontSize(page, Caret(7, 0), size, mixed));
}

TEST(HtmlSelection, ImageHandlesResizeAgainstTheOppositeSideKeepingTheRatio) {
  const TRectF image{0, 0, 100, 50};
  THtmlImageResizeHandle h;
  // The point is 4 px right of the image and 4 px above its bottom edge: a handle reaches over the
  // border on both sides.
  ASSERT_TRUE(HitTestObjectHandle(image, {104, 46}, h));
  EXPECT_EQ(h, hirhBottomRight);
  EXPECT_FALSE(HitTestObjectHandle(image, {50, 25}, h));
  EXPECT_EQ(h, hirhNone);
  // A corner drag projects the pointer onto the image's diagonal and anchors the opposite corner;
  // a side drag takes the new length along its own axis and centres the other one. For the
  // smallest size the scale stops where the shorter side reaches 16, so 100 by 50 becomes 32 by
  // 16.
  struct TCase {
    THtmlImageResizeHandle Handle;
    TPointF Point;
    TRectF Expected;
  } cases[] = {
      {hirhBottomRight, {150, 60}, {0, 0, 144, 72}},   // (150*100 + 60*50) / (100² + 50²) = 1.44
      {hirhRight, {200, 10}, {0, -25, 200, 75}},      // centred on the left side's middle
      {hirhTop, {30, -50}, {-50, -50, 150, 50}},      // anchored at the bottom
      {hirhTopLeft, {-100, -50}, {-100, -50, 100, 50}},
      {hirhBottomRight, {1, 1}, {0, 0, 32, 16}},      // at least 16 on either side
      {hirhRight, {1e6f, 0}, {0, 25 - 8191.75f, 32767, 25 + 8191.75f}},  // at most 32767
  };
  for (const TCase& c : cases) {
    TRectF r;
    ASSERT_TRUE(ResizeObjectRectByHandle(image, c.Handle, c.Point, r));
    EXPECT_NEAR(r.Left, c.Expected.Left, 0.01) << int(c.Handle);
    EXPECT_NEAR(r.Top, c.Expected.Top, 0.01) << int(c.Handle);
    EXPECT_NEAR(r.Right, c.Expected.Right, 0.01) << int(c.Handle);
    EXPECT_NEAR(r.Bottom, c.Expected.Bottom, 0.01) << int(c.Handle);
  }
  TRectF r;
  EXPECT_FALSE(ResizeObjectRectByHandle(image, hirhNone, {1, 1}, r));

  // The selected image: exactly offsets 0 to 1 of an image object token.
  THtmlSelectableTokens img{Tok(u"\uFFFC", {0, 0, 100, 50}, 9, 0, 1)};
  img[0].IsObject = img[0].IsImage = true;
  uint64_t node = 0;
  // The selection runs from 1 back to 0 and still counts as the whole image; a caret beside the
  // image does not.
  EXPECT_TRUE(TryGetSelectedImageToken(img, Sel(0, 1, 0, 0), node, r));
  EXPECT_EQ(node, 9u);
  EXPECT_FALSE(TryGetSelectedImageToken(img, Caret(0, 0), node, r));
}

TEST(HtmlSelection, InputUnitsJoinIntoCharactersAndBrokenPairsBecomeReplacements) {
  struct TCase {
    std::u16string Units;
    std::u16string Text;
  } cases[] = {
      {u"x", u"x"},
      {{char16_t(0xD83D), char16_t(0xDE00)}, u"\U0001F600"},
      {{char16_t(0xD83D), u'a'}, u"\uFFFDa"},
      {{char16_t(0xDE00)}, u"\uFFFD"},
  };
  for (const TCase& c : cases) {
    // The waiting high surrogate lives in the caller's variable between calls, so each case needs
    // a fresh one.
    char16_t pending = 0;
    std::u16string out, text;
    for (const char16_t u : c.Units)
      if (ComposeUtf16InputUnit(u, pending, text)) out += text;
    EXPECT_EQ(out, c.Text);
    EXPECT_EQ(pending, 0);
  }
  char16_t pending = 0;
  std::u16string text;
  // A high surrogate alone yields no text yet: the call returns false and keeps the unit until the
  // next one shows whether the pair is complete.
  EXPECT_FALSE(ComposeUtf16InputUnit(0xD83D, pending, text));
  EXPECT_EQ(pending, 0xD83D);
}

TEST(HtmlTextProbe, PaintItemsLeaveProbesOfVisibleTextAndDescribedImages) {
  std::vector<THtmlSceneProbe> probes;
  AddTextProbe(probes, u" \u00A0\t\n", u"", {0, 0, 10, 10});
  AddTextProbe(probes, u"x", u"", {0, 0, 0.2f, 0.2f});  // area 0.04
  AddSceneProbe(probes, u" ", u"", u"", u"", {0, 0, 10, 10});
  EXPECT_TRUE(probes.empty());
  // An area of 0.0625 is enough, while 0.04 above was dropped as too small to see.
  AddTextProbe(probes, u"x", u"", {0, 0, 0.25f, 0.25f});
  EXPECT_EQ(probes.size(), 1u);

  THtmlPaintItem item;
  THtmlTextLayoutToken a;
  a.Text = u"Hello";
  a.Rect = {0, 0, 30, 12};
  a.EditStyle()->FontSize = 12;
  a.SourceNodeId = 1;
  a.SourceTextLength = 5;
  a.EditStyle()->LinkHref = u"https://example.org/";
  THtmlTextLayoutToken b = a;
  b.Text = u"World";
  // The source offset continues exactly where the first token ends, in the same node, on the same
  // line and with the same link. That lets the two become one probe despite the 2 px gap, with no
  // blank put between them.
  b.SourceTextOffset = 5;
  b.Rect = {32, 0, 60, 12};
  THtmlTextLayoutToken image;
  image.Kind = mlrImage;
  image.EditItem().ImageKey = u"cid:logo";
  image.Rect = {0, 14, 20, 34};
  item.TextTokens = {a, b, image};
  std::vector<THtmlSceneProbe> text, images;
  AddPaintItemProbes(item, text, images);
  ASSERT_EQ(text.size(), 1u);
  EXPECT_EQ(text[0].Text, u"HelloWorld");
  EXPECT_EQ(text[0].Rect.Right, 60);
  EXPECT_EQ(text[0].Url, u"https://example.org/");
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].ImageKey, u"cid:logo");
  // An image without alternative text is still reported because it has a key.
  EXPECT_EQ(images[0].Text, u"");
}

// A word's probe reaches over the white space of its own text node laid out beside it on the line,
// never over another node's, and over leading blanks only from a no-break space on.
TEST(HtmlTextProbe, WordsTakeInTheSpacesOfTheirTextNode) {
  struct TPiece {
    std::u16string Text;
    uint64_t Node;
    bool Collapsible;
  };
  struct TCase {
    const char* Name;
    std::vector<TPiece> Pieces;  // laid side by side, 10 px each, on one line
    std::u16string Word;         // the probe looked at
    float Left, Right;
  };
  // Each piece is 10 px wide, so the edges can be counted: in the first case "Hello" (0 to 10)
  // takes in its own node's space and ends at 20. In the third the no-break space at 10 opens the
  // way for the collapsible one behind it, and "Web" starts at 10 instead of 30.
  const TCase cases[] = {
      {"space before another node", {{u"Hello", 1, false}, {u" ", 1, true}, {u"link", 2, false}}, u"Hello", 0, 20},
      {"space of the next node", {{u"link", 2, false}, {u" ", 1, true}, {u"world", 1, false}}, u"link", 0, 10},
      {"leading no-break space", {{u"1.", 2, false}, {u"\u00A0", 1, false}, {u" ", 1, true}, {u"Web", 1, false}},
       u"Web", 10, 40},
      {"leading collapsible space", {{u"1.", 2, false}, {u" ", 1, true}, {u"Web", 1, false}}, u"Web", 20, 30},
  };
  for (const TCase& c : cases) {
    std::vector<THtmlTextLayoutToken> tokens;
    int32_t offset = 0;
    for (const TPiece& piece : c.Pieces) {
      THtmlTextLayoutToken t;
      t.Text = piece.Text;
      t.SourceNodeId = piece.Node;
      // Offsets start again at 0 for a new node and run on within one, so neighbouring pieces of a
      // node are also neighbours in the source.
      if (!tokens.empty() && tokens.back().SourceNodeId != piece.Node) offset = 0;
      t.SourceTextOffset = offset;
      t.SourceTextLength = static_cast<int32_t>(piece.Text.size());
      offset += t.SourceTextLength;
      t.IsCollapsibleWhitespace = piece.Collapsible;
      t.EditStyle()->FontSize = 12;
      const float left = 10.0f * static_cast<float>(tokens.size());
      t.Rect = {left, 0, left + 10, 12};
      tokens.push_back(t);
    }
    std::vector<THtmlSceneProbe> text, images;
    AddTokenProbes(tokens, text, images);
    const auto it =
        std::find_if(text.begin(), text.end(), [&](const THtmlSceneProbe& p) { return p.Text == c.Word; });
    // Stops the test here if the word has no probe, since the lines below dereference the
    // iterator.
    ASSERT_NE(it, text.end()) << c.Name;
    EXPECT_EQ(it->Rect.Left, c.Left) << c.Name;
    EXPECT_EQ(it->Rect.Right, c.Right) << c.Name;
  }
}
