// Edit command routing, word deletion and the gestures on editable objects over a small scene: an
// image item that the resolver maps to an object, with a line of text above it.
#include "htmlviewer/viewer/core/uHtmlViewerEditGestures.h"

#include <gtest/gtest.h>

#include <vector>

namespace uHtmlViewerEditGestures_test {

// Three distinct ids, so a test can tell them apart: the paint item carries 7, the resolver turns
// that into object 70, and the line of text belongs to node 3.
constexpr uint64_t kImageNode = 7, kObject = 70, kTextNode = 3;

// Stands in for the viewer: it hands out its selection state by reference for the gestures to
// change in place, and records raised events without applying them, so the scene stays the same
// after a resize or move.
class TGestureHost : public IHtmlEditGestureHost {
 public:
  bool Editable = true, MoveHandler = true;
  std::vector<THtmlPaintItem> Items;
  THtmlSelectableTokens Tokens;
  THtmlTextSelection Selection{NoTextSelectionPoint(), NoTextSelectionPoint()};
  // Starts as true so that picking an object visibly has to switch the text selection off.
  bool Active = true;
  uint64_t Selected = 0;
  struct TResize {
    uint64_t Node;
    int32_t W, H;
  };
  struct TMove {
    uint64_t Node;
    THtmlTextSourceRange Target;
    float Dx, Dy;
    bool Valid;
  };
  std::vector<TResize> Resizes;
  std::vector<TMove> Moves;
  int32_t Repaints = 0, Changes = 0;

  // The image covers 100 by 50 px at (100, 100), an aspect of 2 to 1. Above it, between y 0 and
  // 16, lie "Hello " at x 0 to 60, "world" at 60 to 120 and the object's own token at 200 to 216.
  TGestureHost() {
    THtmlPaintItem image;
    image.Kind = mpiImage;
    image.SourceNodeId = kImageNode;
    image.Rect = {100, 100, 200, 150};
    Items.push_back(image);
    auto token = [](float AL, const char16_t* AText, uint64_t ANode, int32_t AOffset) {
      THtmlSelectableTextToken t;
      t.Rect = {AL, 0, AL + 60, 16};
      t.Text = AText;
      t.SourceNodeId = ANode;
      // Offsets count within the source node, not the token: "world" starts at 6 and so covers 6
      // to 11 of node 3.
      t.SourceTextOffset = AOffset;
      t.SourceTextLength = static_cast<int32_t>(t.Text.size());
      t.StartsTextBlock = AOffset == 0;
      return t;
    };
    Tokens = {token(0, u"Hello ", kTextNode, 0), token(60, u"world", kTextNode, 6)};
    // The object's place in the text is a token holding the object replacement character, under
    // the object's id and not the paint item's. The helper's 60 px width is replaced by 16 px
    // below.
    THtmlSelectableTextToken own = token(200, u"\xFFFC", kObject, 0);
    own.IsObject = own.IsImage = true;
    own.Rect = {200, 0, 216, 16};
    Tokens.push_back(own);
  }
  bool GestureEditable() const override { return Editable; }
  const std::vector<THtmlPaintItem>& GestureItems() const override { return Items; }
  const THtmlSelectableTokens& GestureTokens() override { return Tokens; }
  THtmlTextSelection& GestureSelection() override { return Selection; }
  bool& GestureSelectionActive() override { return Active; }
  uint64_t& GestureSelectedObjectNodeId() override { return Selected; }
  // Any source other than the image node clears the output to 0 and fails, and 0 is also the value
  // for no selected object.
  bool ResolveEditableObject(uint64_t ASource, uint64_t& AObject) override {
    AObject = ASource == kImageNode ? kObject : 0;
    return AObject != 0;
  }
  bool HasImageMoveHandler() const override { return MoveHandler; }
  void RaiseImageResize(uint64_t ANode, int32_t AW, int32_t AH) override { Resizes.push_back({ANode, AW, AH}); }
  void RaiseImageMove(uint64_t ANode, const THtmlTextSourceRange& ATarget, float ADx, float ADy, bool AValid) override {
    Moves.push_back({ANode, ATarget, ADx, ADy, AValid});
  }
  void GestureRepaint() override { ++Repaints; }
  void GestureSelectionChanged() override { ++Changes; }
};

TEST(HtmlEditGestures, CommandsReachTheFirstHandlerThatTakesThem) {
  using R = THtmlEditCommandRoute;
  // Any action other than kEditActionReplaceText serves here. With only a text-edit handler
  // present, the two actions give different routes.
  const uint8_t kReturn = 1;
  // The three flags after Editable say which handlers exist. They are tried in that order, and a
  // viewer that is not editable yields None even when all three are present.
  struct TCase {
    bool Editable, Viewer, EditCommand, TextEdit;
    uint8_t Action;
    R Want;
  } cases[] = {
      {false, true, true, true, kEditActionReplaceText, R::None},
      {true, true, false, false, kReturn, R::ViewerHook},
      {true, false, true, true, kEditActionReplaceText, R::EditCommand},
      {true, false, false, true, kEditActionReplaceText, R::TextEdit},
      {true, false, false, true, kReturn, R::None},  // only typing reaches a text-edit handler
      {true, false, false, false, kEditActionReplaceText, R::None},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(RouteEditCommand(c.Editable, c.Viewer, c.EditCommand, c.TextEdit, c.Action), c.Want)
        << c.Editable << c.Viewer << c.EditCommand << c.TextEdit << int(c.Action);
}

TEST(HtmlEditGestures, WordDeletionFollowsTheTextDirection) {
  TGestureHost h;
  THtmlTextSourceRange range;
  // A point is a token index and an offset inside that token, so {1, 5} is the end of "world": 6 +
  // 5 = 11 in the source node.
  const THtmlTextSelectionPoint end{1, 5};
  ASSERT_TRUE(DeleteWordRangeAtCaret(h.Tokens, {end, end}, true, range));
  EXPECT_EQ(range.EndTextOffset, 11);
  EXPECT_LT(range.StartTextOffset, 11);
  // The moves are visual: in right-to-left text backward deletion moves to the right, which is
  // still the word before the caret, and forward deletion the word after it.
  const THtmlTextSelectionPoint mid{1, 2};
  // The caret {1, 2} is source offset 6 + 2 = 8. A backward range has to end there and a forward
  // range has to start there.
  THtmlTextSourceRange ltr, rtl, forward;
  ASSERT_TRUE(DeleteWordRangeAtCaret(h.Tokens, {mid, mid}, true, ltr));
  EXPECT_EQ(ltr.EndTextOffset, 8);
  // Only the direction changes. Texts and offsets stay as they were, so the right-to-left range
  // can be compared directly with the left-to-right one.
  for (THtmlSelectableTextToken& t : h.Tokens) t.Direction = mtdRtl;
  ASSERT_TRUE(DeleteWordRangeAtCaret(h.Tokens, {mid, mid}, true, rtl));
  EXPECT_EQ(rtl, ltr);
  ASSERT_TRUE(DeleteWordRangeAtCaret(h.Tokens, {mid, mid}, false, forward));
  EXPECT_EQ(forward.StartTextOffset, 8);
  EXPECT_FALSE(forward == ltr);
  const THtmlTextSelectionPoint start{0, 0};
  EXPECT_FALSE(DeleteWordRangeAtCaret(h.Tokens, {start, end}, true, range));  // not a caret
}

TEST(HtmlEditGestures, ObjectsArePickedByTheirEdgeOrWithCtrl) {
  struct TCase {
    const char* Name;
    TPointF Point;
    bool Ctrl, Want;
  } cases[] = {
      {"edge band", {102, 102}, false, true},
      {"interior", {150, 125}, false, false},
      {"interior with ctrl", {150, 125}, true, true},
      {"outside", {250, 125}, true, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new host for each case, since a selection or change count left by the previous one would
    // distort the checks.
    TGestureHost h;
    THtmlObjectGestureState state;
    THtmlEditGestures g(h, state);
    EXPECT_EQ(g.SelectObjectAtPoint(c.Point, c.Ctrl), c.Want);
    EXPECT_EQ(h.Selected, c.Want ? kObject : 0u);
    // A pick ends the text selection and reports exactly one change. A miss leaves both alone, and
    // Ctrl does not extend the reach beyond the image.
    EXPECT_EQ(h.Active, !c.Want);
    EXPECT_EQ(h.Changes, c.Want ? 1 : 0);
  }
}

TEST(HtmlEditGestures, ResizeKeepsTheAspectAndReportsOnlyAChange) {
  TGestureHost h;
  THtmlObjectGestureState state;
  THtmlEditGestures g(h, state);
  // Resizing acts on the object already selected, so the id is set directly instead of going
  // through a pick.
  h.Selected = kObject;
  EXPECT_FALSE(g.BeginImageResize({150, 125}));  // no handle there
  ASSERT_TRUE(g.BeginImageResize({200, 150}));   // bottom right
  EXPECT_EQ(state.ImageResizeHandle, hirhBottomRight);
  // Released where it began, the gesture has changed no size: no event is raised, yet the active
  // flag must still be cleared.
  g.FinishImageResize({200, 150});
  EXPECT_TRUE(h.Resizes.empty());
  EXPECT_FALSE(state.ImageResizeActive);

  ASSERT_TRUE(g.BeginImageResize({200, 150}));
  // The corner moves by 100 and 50 px, which fits the 100 by 50 image's aspect exactly. The check
  // is on the 2 to 1 ratio, not on the absolute size.
  g.FinishImageResize({300, 200});
  ASSERT_EQ(h.Resizes.size(), 1u);
  EXPECT_EQ(h.Resizes[0].Node, kObject);
  EXPECT_EQ(h.Resizes[0].W, 2 * h.Resizes[0].H);

  // Far past the opposite corner the smaller side stops at 16 px.
  ASSERT_TRUE(g.BeginImageResize({200, 150}));
  // The height is the smaller side and stops at 16, and the aspect then gives the width: 16 * 100
  // / 50 = 32. The event after the finish must report the same numbers as this preview.
  g.UpdateImageResize({-900, -900});
  EXPECT_FLOAT_EQ(state.ImageResizePreviewBounds.Height(), 16);
  EXPECT_FLOAT_EQ(state.ImageResizePreviewBounds.Width(), 32);
  EXPECT_FLOAT_EQ(state.ImageResizePreviewBounds.Left, 100);  // the opposite corner stays
  g.FinishImageResize({-900, -900});
  ASSERT_EQ(h.Resizes.size(), 2u);
  EXPECT_EQ(h.Resizes[1].W, 32);
  EXPECT_EQ(h.Resizes[1].H, 16);
  // The object is still selected and the point is on a handle, so the refusal can only come from
  // the host no longer being editable.
  h.Editable = false;
  EXPECT_FALSE(g.BeginImageResize({200, 150}));
}

TEST(HtmlEditGestures, MovesReportTheirTextTarget) {
  struct TCase {
    const char* Name;
    TPointF To;
    bool Reported, Valid;
  } cases[] = {
      {"less than a pixel", {150.5f, 125.5f}, false, false},
      {"onto the text", {70, 8}, true, true},
      {"onto the image's own position", {208, 8}, true, false},
      {"onto nothing", {150, 400}, true, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TGestureHost h;
    THtmlObjectGestureState state;
    THtmlEditGestures g(h, state);
    h.Selected = kObject;
    // Grabbed at the image's centre. The reported distances count from this point, so the drop at
    // x = 70 gives Dx = 70 - 150 = -80.
    ASSERT_TRUE(g.BeginImageMove({150, 125}));
    g.FinishImageMove(c.To);
    EXPECT_FALSE(state.ImageMoveActive);
    ASSERT_EQ(h.Moves.size(), c.Reported ? 1u : 0u);
    if (!c.Reported) continue;
    // A drop without a usable text target is still reported, with Valid false and the distance
    // moved. The point (208, 8) falls into the object's own token, which is no new position.
    EXPECT_EQ(h.Moves[0].Valid, c.Valid);
    EXPECT_FLOAT_EQ(h.Moves[0].Dx, c.To.X - 150);
    if (c.Valid) {
      EXPECT_EQ(h.Moves[0].Target.StartNodeId, kTextNode);
    }
  }
}

TEST(HtmlEditGestures, NudgeNeedsAHandlerAndASelectedObject) {
  TGestureHost h;
  THtmlObjectGestureState state;
  THtmlEditGestures g(h, state);
  EXPECT_FALSE(g.NudgeSelectedObject(1, 0));  // nothing selected
  h.Selected = kObject;
  EXPECT_FALSE(g.NudgeSelectedObject(0, 0));
  h.MoveHandler = false;
  EXPECT_FALSE(g.NudgeSelectedObject(1, 0));  // the arrow key falls through to the caret
  h.MoveHandler = true;
  ASSERT_TRUE(g.NudgeSelectedObject(0, 10));
  // Exactly one move also proves that the three refused nudges above raised nothing.
  ASSERT_EQ(h.Moves.size(), 1u);
  // A nudge has a distance but no text target, so it arrives as not valid with a default range,
  // and a handler has only Dx and Dy to go by.
  EXPECT_FALSE(h.Moves[0].Valid);
  EXPECT_EQ(h.Moves[0].Target, THtmlTextSourceRange{});
  EXPECT_FLOAT_EQ(h.Moves[0].Dy, 10);
}

}  // namespace uHtmlViewerEditGestures_test
