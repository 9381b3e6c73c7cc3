// The viewport's form side without a toolkit: the key handler on small fixture forms, submission
// with its "submit" and "invalid" events (a stub runtime records them), the validity bubble's
// geometry, text field editing with a fixed-width measure, and the select drop-down list with a
// test clock for its type-ahead.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "htmlviewer/viewer/core/uHtmlViewerFormControls.h"
#include "tests/htmlviewer/HtmlFormTestSupport.h"

namespace uHtmlViewerFormControls_test {

using namespace zef::test::html;
namespace k = html_form_keys;

constexpr float kCharWidth = 7;  // the test measure: every code unit this wide

// Stands in for the window that owns the viewport. The plain public fields work both ways: a test
// sets the inputs (scroll, sizes, clipboard, clock) before acting, and afterwards reads what the
// controller asked for from the recorded lists and counters.
class TTestFormHost : public IHtmlViewerFormHost {
 public:
  std::vector<THtmlPaintItem> Items;
  int32_t Repaints = 0;
  float Scroll = 0, ViewHeight = 300, LayoutWidth = 600, CanvasHeight = 2000;
  bool HasCanvas = true;
  // Milliseconds. Time stands still unless a test adds to it, so the type-ahead timing does not
  // depend on how fast the test runs.
  int64_t Clock = 5000;
  std::u16string Clipboard;
  bool HasClipboard = true;
  std::vector<THtmlViewerFormSubmission> Submissions;
  std::vector<uint64_t> FileRequests, Invalid;
  // May stay empty. FormInvalid then leaves APreventDefault as the controller passed it in.
  std::function<bool(const THtmlViewerFormControlSnapshot&)> PreventInvalid;
  bool PopupShown = false;
  int32_t Focused = 0;

  const std::vector<THtmlPaintItem>& FormPaintItems() const override { return Items; }
  void RepaintForms() override { ++Repaints; }
  float FormScrollPosition() const override { return Scroll; }
  void ScrollFormViewTo(float ATop) override { Scroll = ATop; }
  float FormViewportHeight() const override { return ViewHeight; }
  float FormLayoutWidth() const override { return LayoutWidth; }
  bool TryGetFormCanvasHeight(float& AHeight) const override {
    AHeight = CanvasHeight;
    return HasCanvas;
  }
  void FocusFormCanvas() override { ++Focused; }
  // Hands over the text even when it reports failure, so HasClipboard alone tells the controller
  // whether there is a clipboard.
  bool TryGetClipboardText(std::u16string& AText) override {
    AText = Clipboard;
    return HasClipboard;
  }
  void SetClipboardText(const std::u16string& AText) override { Clipboard = AText; }
  int64_t FormClockMs() const override { return Clock; }
  bool CanShowSelectPopup() const override { return true; }
  // The position and size passed in are dropped. Tests on the list's geometry ask the controller
  // for its own width, height and rows instead.
  void ShowSelectPopup(const TRectF&, float, float) override { PopupShown = true; }
  void CloseSelectPopupWindow() override { PopupShown = false; }
  bool SelectPopupWindowShown() const override { return PopupShown; }
  // Ignores the item's font, so pixel results can be worked out by hand. Widths go by UTF-16 code
  // units: a surrogate pair counts twice and is 14 wide.
  float MeasureFormFieldText(const THtmlPaintItem&, const std::u16string& AText) override {
    return kCharWidth * static_cast<float>(AText.size());
  }
  void FormSubmitted(const THtmlViewerFormSubmission& ASubmission) override { Submissions.push_back(ASubmission); }
  void FormFileRequested(const THtmlViewerFormControlSnapshot& AControl) override {
    FileRequests.push_back(AControl.NodeId);
  }
  // The control is recorded before the hook is asked, so Invalid also lists the controls whose
  // report was prevented.
  void FormInvalid(const THtmlViewerFormControlSnapshot& AControl, bool& APreventDefault) override {
    Invalid.push_back(AControl.NodeId);
    if (PreventInvalid) APreventDefault = PreventInvalid(AControl);
  }
};

// A form page: the controls' items stacked 30 px apart, 200 × 24, each with padding 2 and stroke 1.
struct TFormPage {
  // Must be declared before Forms: members are initialised in declaration order, and Forms is
  // constructed with this host.
  TTestFormHost Host;
  THtmlViewerFormController Forms{Host};
  std::unique_ptr<THtmlDomDocument> Doc;
  std::vector<TStubFormEventRuntime::TEvent> Events;
  int32_t Loads = 0;
  // Not owned. The form state takes over the runtime, and this pointer lets a test set OnDispatch
  // on it afterwards.
  TStubFormEventRuntime* Runtime = nullptr;

  explicit TFormPage(const std::string& AHtml, bool AScripts = true) {
    auto runtime = std::make_unique<TStubFormEventRuntime>();
    runtime->Events = &Events;
    runtime->Loads = &Loads;
    // The raw pointer has to be taken before the move below, which leaves the local unique_ptr
    // null.
    Runtime = runtime.get();
    // The stub is installed and the script switch set before LoadHtml, so the page loads with both
    // already in place.
    Forms.FormState().SetScriptEventRuntime(std::move(runtime));
    Forms.FormState().SetScriptEventsEnabled(AScripts);
    // A second parse of the same text, used to look up elements by their id attribute. Id() gives
    // usable results because both parses number the nodes alike, so Doc and the form state must
    // get identical HTML.
    Doc = THtmlDomDocument::Parse(U(AHtml));
    Forms.FormState().LoadHtml(U(AHtml), u"");
    float y = 10;
    // Items follow the order of the controls, and a hidden one takes neither an item nor a place
    // in the stack. The first box therefore starts at y 10, the second at 40, the third at 70.
    // Tests that index Items or compute scroll positions count on this.
    for (const auto& c : Forms.FormState().Controls()) {
      if (c->Kind == hfckHidden) continue;
      THtmlPaintItem item;
      item.Kind = mpiRule;
      item.FormControlKind = c->Kind;
      item.SourceNodeId = c->NodeId;
      item.Rect = {20, y, 220, y + 24};
      item.PaddingLeft = item.PaddingRight = 2;
      item.StrokeThickness = 1;
      Host.Items.push_back(item);
      y += 30;
    }
  }
  // An id that is not in the page gives 0, the value the tests also read as "no control", so a
  // mistyped id does not fail here by itself.
  uint64_t Id(const char* AId) const {
    const THtmlNode* n = ElementById(Doc->Root(), U(AId));
    return n ? n->NodeId : 0;
  }
  // A copy taken at the moment of the call, so take a new one after each action. The lookup result
  // is ignored: an unknown id gives a default snapshot rather than a failure.
  THtmlViewerFormControlSnapshot Snap(const char* AId) const {
    THtmlViewerFormControlSnapshot s;
    Forms.FormState().TryGetControl(Id(AId), s);
    return s;
  }
  bool Key(uint16_t AKey, char16_t AChar = 0, uint16_t AShift = 0) {
    return Forms.DispatchFormControlKeyInput(AKey, AChar, AShift);
  }
  // Sends one key call per code unit with key code 0, the way plain characters arrive. Whether
  // each was used is not checked here.
  void Type(const std::u16string& AText) {
    for (char16_t c : AText) Key(0, c);
  }
  // Joins the event types in dispatch order and empties the log, so the next call shows only what
  // came since. Targets are left out of the string.
  std::string TakeEvents() {
    std::string out;
    for (const auto& e : Events) out += (out.empty() ? "" : " ") + e.Type;
    Events.clear();
    return out;
  }
};

// Implicit submission: one field submits itself, two fields without a button do not; the
// submission is the form state's own for the same form.
TEST(HtmlViewerFormControls, ReturnInATextFieldSubmitsImplicitly) {
  struct TCase {
    const char* Name;
    std::string Html;
    size_t Submissions;
  } cases[] = {
      {"one field", "<form action=\"/s\"><input id=f name=q value=a></form>", 1},
      {"two fields, no button", "<form action=\"/s\"><input id=f name=q><input name=r></form>", 0},
      {"two fields and a button", "<form action=\"/s\"><input id=f name=q><input name=r><button>Go</button></form>", 1},
  };
  for (const TCase& c : cases) {
    TFormPage page(c.Html);
    page.Forms.SetActiveFormControl(page.Id("f"));
    page.Type(u"xy");
    // Return counts as used even in the case where nothing is submitted, so the canvas does not
    // get the key as well.
    EXPECT_TRUE(page.Key(k::Return)) << c.Name;
    ASSERT_EQ(page.Host.Submissions.size(), c.Submissions) << c.Name;
    EXPECT_EQ(page.Forms.ReportedFormControlNodeId(), 0u) << c.Name;  // nothing invalid to report
    // The two-field form without a button has no submission to compare with.
    if (c.Submissions == 0) continue;
    THtmlViewerFormSubmission direct;
    ASSERT_TRUE(page.Forms.FormState().BuildImplicitSubmission(page.Id("f"), u"", direct));
    EXPECT_EQ(page.Host.Submissions[0].QueryString, direct.QueryString) << c.Name;
    EXPECT_EQ(page.Host.Submissions[0].Action, direct.Action) << c.Name;
    // The comparison above would also hold for two empty query strings. This makes sure the field
    // really went in.
    EXPECT_NE(direct.QueryString.find(u"q="), std::u16string::npos) << c.Name;
  }
}

// The same page runs twice with a handler that cancels "submit". With scripts on, the host gets 0
// submissions; with scripts off, the handler's wish has no effect and 1 arrives.
TEST(HtmlViewerFormControls, SubmitEventCanBePreventedOnlyByAScript) {
  for (const bool scripts : {true, false}) {
    TFormPage page("<form id=form action=\"/s\"><input name=q value=v><input type=submit id=go></form>", scripts);
    page.Runtime->OnDispatch = [](const std::u16string& AType, uint64_t, THtmlViewerFormEventResult& AResult) {
      if (AType == u"submit") AResult.DefaultPrevented = true;
    };
    page.Forms.SetActiveFormControl(page.Id("go"));
    EXPECT_TRUE(page.Key(k::Space));
    EXPECT_EQ(page.Host.Submissions.size(), scripts ? 0u : 1u) << scripts;
    if (scripts) {
      EXPECT_EQ(page.TakeEvents(), "submit");
    }
  }
}

// Both invalid controls get the host's event; the first one the host lets through is reported,
// focused, and the view scrolls to it when its bubble is off screen.
TEST(HtmlViewerFormControls, ValidityReportSkipsPreventedControls) {
  TFormPage page(
      "<form action=\"/s\"><input id=a name=a required><input id=b name=b required>"
      "<input type=submit id=go></form>");
  // The view now covers y 500 to 800, while b's box lies at 40 to 64, so the report has to scroll
  // back to show it.
  page.Host.Scroll = 500;
  page.Host.PreventInvalid = [&](const THtmlViewerFormControlSnapshot& AControl) {
    return AControl.NodeId == page.Id("a");
  };
  // False means that nothing was submitted. Preventing a's report hides its bubble but does not
  // make the form valid.
  EXPECT_FALSE(page.Forms.SubmitForm(page.Id("go"), 0, 0));
  EXPECT_TRUE(page.Host.Submissions.empty());
  // Both are asked, in document order, although only b ends up with the bubble.
  EXPECT_EQ(page.Host.Invalid, (std::vector<uint64_t>{page.Id("a"), page.Id("b")}));
  EXPECT_EQ(page.TakeEvents(), "invalid invalid");
  EXPECT_EQ(page.Forms.ReportedFormControlNodeId(), page.Id("b"));
  EXPECT_EQ(page.Forms.ActiveFormControlNodeId(), page.Id("b"));
  EXPECT_FLOAT_EQ(page.Host.Scroll, 40 - 12);  // b's box starts at 40
  THtmlViewerFormControlSnapshot shown;
  TRectF bubble;
  ASSERT_TRUE(page.Forms.TryGetFormValidationMessage(shown, bubble));
  EXPECT_EQ(shown.NodeId, page.Id("b"));
  // Any key dismisses it.
  EXPECT_TRUE(page.Key(0, u'x'));
  EXPECT_EQ(page.Forms.ReportedFormControlNodeId(), 0u);
  EXPECT_FALSE(page.Forms.TryGetFormValidationMessage(shown, bubble));
}

// No form is loaded here. The rectangle comes from the control's paint item, the message and the
// host's layout width and canvas height.
TEST(HtmlViewerFormControls, BubbleGeometry) {
  struct TCase {
    const char* Name;
    size_t MessageLength;
    float LayoutWidth, ControlTop, CanvasHeight;
    // Below the control, the bubble starts 6 under its box and is 48 high: 100 + 24 + 6 = 130,
    // down to 178. If that passes the canvas bottom it goes above, at 100 - 6 - 48 = 46. It flips
    // only if the result is not negative: top 54 gives 0 and flips, top 53 would give -1 and stays
    // below, even though it then ends at 131 on a canvas of 100.
    TRectF Want;
  } cases[] = {
      {"short message", 10, 600, 100, 2000, {20, 130, 160, 178}},
      {"long message, wide layout", 100, 368, 100, 2000, {4, 130, 364, 178}},
      {"long message, narrow layout", 100, 100, 100, 2000, {4, 130, 104, 178}},
      {"near the bottom: above", 10, 600, 100, 150, {20, 46, 160, 94}},
      {"near the bottom, top 53: stays below", 10, 600, 53, 100, {20, 83, 160, 131}},
      {"near the bottom, top 54: flips", 10, 600, 54, 100, {20, 0, 160, 48}},
  };
  for (const TCase& c : cases) {
    TTestFormHost host;
    host.LayoutWidth = c.LayoutWidth;
    host.CanvasHeight = c.CanvasHeight;
    THtmlPaintItem item;
    item.FormControlKind = hfckText;
    // The id asked for below. No item carries 8, so that lookup has no box to start from and
    // returns false, as does an empty message.
    item.SourceNodeId = 7;
    item.Rect = {20, c.ControlTop, 220, c.ControlTop + 24};
    host.Items = {item};
    THtmlViewerFormController forms(host);
    TRectF r;
    ASSERT_TRUE(forms.ComputeValidationBubbleRect(7, std::u16string(c.MessageLength, u'm'), r)) << c.Name;
    EXPECT_NEAR(r.Left, c.Want.Left, 0.01) << c.Name;
    EXPECT_NEAR(r.Top, c.Want.Top, 0.01) << c.Name;
    EXPECT_NEAR(r.Right, c.Want.Right, 0.01) << c.Name;
    EXPECT_NEAR(r.Bottom, c.Want.Bottom, 0.01) << c.Name;
    EXPECT_FALSE(forms.ComputeValidationBubbleRect(7, u"", r)) << c.Name;
    EXPECT_FALSE(forms.ComputeValidationBubbleRect(8, u"m", r)) << c.Name;
  }
}

// The rules of the key handler that pick by kind: what is used and what it does.
TEST(HtmlViewerFormControls, KeysByControlKind) {
  // The cases share one page and run in order, so edits add up. In the textarea "ab" becomes "abP"
  // by the paste, "abP" plus a line break by Return, and "abP" again by Back. Adding or moving a
  // case can change the checks after the loop.
  TFormPage page(
      "<form action=\"/s\"><input type=checkbox id=cb name=cb><input type=reset id=rs>"
      "<textarea id=ta name=ta>ab</textarea><input type=file id=fi name=fi><input id=t name=t>"
      "<input id=ro name=ro readonly value=r></form>");
  struct TCase {
    const char* Name;
    const char* Control;
    uint16_t Key;
    char16_t Char;
    uint16_t Shift;
    bool Used;
  } cases[] = {
      {"space ticks a check box", "cb", k::Space, u' ', 0, true},
      {"return on a check box does nothing", "cb", k::Return, 0, 0, false},
      {"space on reset is not used", "rs", k::Space, u' ', 0, false},
      {"ctrl with another key is left to the canvas", "t", 'B', u'b', k::Ctrl, false},
      {"ctrl V in a textarea pastes", "ta", k::V, 0, k::Ctrl, true},
      {"return in a textarea adds a line", "ta", k::Return, 0, 0, true},
      {"back in a textarea removes the last character", "ta", k::Back, 0, 0, true},
      {"delete is used by text-like controls only", "cb", k::Delete, 0, 0, false},
      {"return on a file control asks the host", "fi", k::Return, 0, 0, true},
      {"typing in a read-only field changes nothing but is used", "ro", 0, u'x', 0, true},
  };
  page.Host.Clipboard = u"P";
  for (const TCase& c : cases) {
    page.Forms.SetActiveFormControl(page.Id(c.Control));
    EXPECT_EQ(page.Key(c.Key, c.Char, c.Shift), c.Used) << c.Name;
  }
  // Ticked once by Space. Return and Delete came later with the box active and did not toggle it
  // back.
  EXPECT_TRUE(page.Snap("cb").Checked);
  EXPECT_EQ(page.Snap("ta").EditValue, u"abP");  // pasted "P", then "\n" added and removed
  EXPECT_EQ(page.Host.FileRequests, (std::vector<uint64_t>{page.Id("fi")}));
  EXPECT_EQ(page.Snap("ro").EditValue, u"r");
}

// 9999 Tabs from the first of 10000 fields end on the last one, and one more wraps to the first.
// Shift+Tab followed by Tab must then cancel out across the same boundary.
TEST(HtmlViewerFormControls, TabWrapsOnceThroughTenThousandControls) {
  std::string html = "<form>";
  for (int i = 0; i < 10000; ++i) html += "<input name=f" + std::to_string(i) + (i == 0 ? " id=first" : "") + ">";
  html += "</form>";
  TFormPage page(html);
  const uint64_t first = page.Id("first");
  page.Forms.SetActiveFormControl(first);
  for (int i = 0; i < 9999; ++i) page.Key(k::Tab);
  EXPECT_NE(page.Forms.ActiveFormControlNodeId(), first);
  EXPECT_TRUE(page.Key(k::Tab));
  EXPECT_EQ(page.Forms.ActiveFormControlNodeId(), first);
  page.Key(k::Tab, 0, k::Shift);
  page.Key(k::Tab);
  EXPECT_EQ(page.Forms.ActiveFormControlNodeId(), first);
}

// Clicks: a list box row by its height, an image submit with the click inside it, a file control
// asking the host (never when disabled), and a custom validity change keeping the report.
TEST(HtmlViewerFormControls, ClicksByKind) {
  TFormPage page(
      "<form action=\"/s\"><select id=l name=l size=4><option>a</option><option>b</option><option>c</option>"
      "<option>d</option></select><input type=image id=img name=pos><input type=file id=fi name=fi>"
      "<input type=file id=off name=off disabled><input id=req name=req required></form>");
  // The select is the first control and so owns item 0. It moves to x 300 because the other boxes
  // span 20 to 220, and a list this tall would otherwise cover some of them and make clicks
  // ambiguous.
  page.Host.Items[0].Rect = {300, 10, 500, 94};  // 84 high: rows of 20 below a 2 px inset
  // The point is y 57. Taking off the top 10 and the inset 2 leaves 45, and 45 / 20 falls in row
  // 2, option "c".
  EXPECT_TRUE(page.Forms.ActivateFormControlAtPoint({310, 10 + 2 + 2 * 20 + 5}, 0));
  EXPECT_TRUE(page.Snap("l").Options[2].Selected);
  EXPECT_FALSE(page.Snap("l").Options[0].Selected);
  // An image submit: the submission carries the click's position inside the button.
  THtmlPaintItem image;
  ASSERT_TRUE(page.Forms.TryGetFormControlPaintItem(page.Id("img"), image));
  // The required field must hold something, or the validity check would stop the image button's
  // submission.
  page.Forms.SetFormControlValue(page.Id("req"), u"x");
  EXPECT_TRUE(page.Forms.ActivateFormControlAtPoint({image.Rect.Left + 7.8f, image.Rect.Top + 3.2f}, 0));
  ASSERT_EQ(page.Host.Submissions.size(), 1u);
  bool x = false, y = false;
  // The flags are gathered over all entries, so the check does not depend on their order. The
  // fractions are cut off, not rounded: 7.8 is sent as 7 and 3.2 as 3.
  for (const THtmlViewerFormEntry& e : page.Host.Submissions[0].Entries) {
    x = x || (e.Name == u"pos.x" && e.Value == u"7");
    y = y || (e.Name == u"pos.y" && e.Value == u"3");
  }
  EXPECT_TRUE(x && y);
  THtmlPaintItem file, off;
  ASSERT_TRUE(page.Forms.TryGetFormControlPaintItem(page.Id("fi"), file));
  ASSERT_TRUE(page.Forms.TryGetFormControlPaintItem(page.Id("off"), off));
  page.Forms.ActivateFormControlAtPoint({file.Rect.Left + 1, file.Rect.Top + 1}, 0);
  // Asks directly, without a click, so the refusal is shown to lie in the request itself. The
  // host's list must still hold only "fi".
  page.Forms.RequestFormFile(page.Id("off"));
  EXPECT_EQ(page.Host.FileRequests, (std::vector<uint64_t>{page.Id("fi")}));
  // The report stays through a custom message on the reported control and goes with an empty one.
  page.Forms.SetFormControlValue(page.Id("req"), u"");
  page.Forms.ReportFormValidity(page.Id("req"));
  ASSERT_EQ(page.Forms.ReportedFormControlNodeId(), page.Id("req"));
  EXPECT_TRUE(page.Forms.SetFormControlCustomValidity(page.Id("req"), u"Bitte ausfüllen"));
  EXPECT_EQ(page.Forms.ReportedFormControlNodeId(), page.Id("req"));
  EXPECT_TRUE(page.Forms.SetFormControlCustomValidity(page.Id("req"), u""));
  EXPECT_EQ(page.Forms.ReportedFormControlNodeId(), 0u);
  // No control has this id, so the call reports false.
  EXPECT_FALSE(page.Forms.SetFormControlValue(12345, u"x"));
}

// ---- text fields ----

struct TFieldCase {
  const char* Name;
  std::u16string Start;  // the field's value; the caret starts at its end
  std::vector<std::pair<uint16_t, uint16_t>> Keys;  // key and shift
  std::u16string Value;
  // Indexes in UTF-16 code units. They are equal when nothing is selected; otherwise the caret is
  // the end that moves. Shift+Home from the end of "abc" leaves caret 0 and anchor 3.
  int32_t Caret, Anchor;
};

TEST(HtmlViewerFormControls, TextFieldKeys) {
  // Takes two code units, so stepping over it moves an index by 2, and a caret between the halves
  // would be an error.
  const std::u16string pair = u"\U0001F600";  // one surrogate pair
  const TFieldCase cases[] = {
      {"ctrl back deletes a word and keeps the space", u"hello world", {{k::Back, k::Ctrl}}, u"hello ", 6, 6},
      {"alt back too", u"hello world", {{k::Back, k::Alt}}, u"hello ", 6, 6},
      {"command back deletes one letter", u"hello world", {{k::Back, k::Command}}, u"hello worl", 10, 10},
      {"word left stops before the word", u"hello world", {{k::Left, k::Ctrl}}, u"hello world", 6, 6},
      {"shift home selects to the start", u"abc", {{k::Home, k::Shift}}, u"abc", 0, 3},
      {"left collapses a selection to its start", u"abc", {{k::Home, k::Shift}, {k::Left, 0}}, u"abc", 0, 0},
      {"right collapses to the end", u"abc", {{k::Home, k::Shift}, {k::Right, 0}}, u"abc", 3, 3},
      {"left steps over a pair", u"a" + pair, {{k::Left, 0}}, u"a" + pair, 1, 1},
      {"back deletes a pair", u"a" + pair, {{k::Back, 0}}, u"a", 1, 1},
      {"delete deletes a pair", u"a" + pair + u"b", {{k::Left, 0}, {k::Left, 0}, {k::Delete, 0}}, u"ab", 1, 1},
      {"right steps over a pair", pair + u"b", {{k::Home, 0}, {k::Right, 0}}, pair + u"b", 2, 2},
      {"ctrl A selects all", u"abc", {{k::A, k::Ctrl}}, u"abc", 3, 0},
      {"cut takes the selection", u"abc", {{k::Left, k::Shift}, {k::X, k::Ctrl}}, u"ab", 2, 2},
  };
  for (const TFieldCase& c : cases) {
    // A fresh page per case, so no caret, selection or text carries over. The maxlength is longer
    // than every start value and does not interfere.
    TFormPage page("<form><input id=f name=f maxlength=50></form>");
    // The value is set before the field becomes active, which puts the caret at the end of the
    // text as the cases assume.
    ASSERT_TRUE(page.Forms.SetFormControlValue(page.Id("f"), c.Start)) << c.Name;
    page.Forms.SetActiveFormControl(page.Id("f"));
    for (const auto& [key, shift] : c.Keys) EXPECT_TRUE(page.Key(key, 0, shift)) << c.Name;
    EXPECT_EQ(page.Snap("f").EditValue, c.Value) << c.Name;
    EXPECT_EQ(page.Forms.FieldEditState().Caret, c.Caret) << c.Name;
    EXPECT_EQ(page.Forms.FieldEditState().Anchor, c.Anchor) << c.Name;
  }
}

TEST(HtmlViewerFormControls, TextFieldClipboardAndLimits) {
  TFormPage page("<form><input id=f name=f maxlength=5><input type=password id=p name=p></form>");
  page.Forms.SetActiveFormControl(page.Id("f"));
  page.Type(u"abc");
  page.Host.Clipboard = u"12345";
  EXPECT_TRUE(page.Key(k::V, 0, k::Ctrl));
  // The paste is cut to fit, not refused: three of five places are taken, so "12" goes in and
  // "345" is dropped.
  EXPECT_EQ(page.Snap("f").EditValue, u"abc12");
  EXPECT_EQ(page.Forms.FieldEditState().Caret, 5);
  // Line breaks become single spaces.
  page.Forms.SetFormControlValue(page.Id("f"), u"");
  page.Host.Clipboard = u"a\r\nb";
  page.Key(k::V, 0, k::Ctrl);
  EXPECT_EQ(page.Snap("f").EditValue, u"a b");
  // A password copies nothing but takes a paste.
  page.Forms.SetActiveFormControl(page.Id("p"));
  page.Type(u"geheim");
  // A marker text. Had the copy below written anything, the clipboard would no longer hold it.
  page.Host.Clipboard = u"unchanged";
  EXPECT_TRUE(page.Key(k::A, 0, k::Ctrl));
  EXPECT_TRUE(page.Key(k::C, 0, k::Ctrl));
  EXPECT_EQ(page.Host.Clipboard, u"unchanged");
  // Everything is still selected from Ctrl+A, so the paste replaces "geheim" instead of being
  // appended to it.
  EXPECT_TRUE(page.Key(k::V, 0, k::Ctrl));
  EXPECT_EQ(page.Snap("p").EditValue, u"unchanged");
  // Without a clipboard the keys are still used.
  page.Host.HasClipboard = false;
  EXPECT_TRUE(page.Key(k::V, 0, k::Ctrl));
}

// The clipboard holds 1048576 code units, of which only the first 8 may end up in the field, with
// the caret behind them.
TEST(HtmlViewerFormControls, PastingOneMegabyteIntoAFieldWithMaxLength) {
  TFormPage page("<form><input id=f name=f maxlength=8></form>");
  page.Forms.SetActiveFormControl(page.Id("f"));
  page.Host.Clipboard = std::u16string(1 << 20, u'z');
  EXPECT_TRUE(page.Key(k::V, 0, k::Ctrl));
  EXPECT_EQ(page.Snap("f").EditValue, std::u16string(8, u'z'));
  EXPECT_EQ(page.Forms.FieldEditState().Caret, 8);
}

// The content box is 200 - 2 × 3 = 194 wide, 192 available: the caret stays inside and the scroll
// goes back when the text shrinks; clicks land between whole characters.
TEST(HtmlViewerFormControls, TextFieldScrollAndCaretAtPoint) {
  TFormPage page("<form><input id=f name=f></form>");
  page.Forms.SetActiveFormControl(page.Id("f"));
  page.Type(std::u16string(40, u'w'));  // 280 px
  // The text is 40 × 7 = 280 wide and 192 are visible, so it scrolls by 88 to keep the caret at
  // the end in view.
  EXPECT_FLOAT_EQ(page.Forms.FieldEditState().Scroll, 280 - 192);
  // Five letters remain, 35 px wide. They fit, so a leftover scroll would hide text for no reason.
  for (int i = 0; i < 35; ++i) page.Key(k::Back);
  EXPECT_FLOAT_EQ(page.Forms.FieldEditState().Scroll, 0);
  // Content left is 23: x 23 + 2 × 7 + 3 is nearest to index 2, + 4 to index 3.
  EXPECT_EQ(page.Forms.FieldCaretIndexAtX({23 + 14 + 3, 0}), 2);
  // 18 px into the text is 18 / 7 = 2.57 characters, nearer to 3. The border between the two
  // indexes lies at 17.5.
  EXPECT_EQ(page.Forms.FieldCaretIndexAtX({23 + 14 + 4, 0}), 3);
  page.Forms.SetFormControlValue(page.Id("f"), u"a\U0001F600");
  // The text is "a" plus two code units, 21 px wide. A plain division of 14 by 7 would give index
  // 2, between the halves of the pair.
  EXPECT_NE(page.Forms.FieldCaretIndexAtX({23 + 14, 0}), 2);  // never inside the pair
  // A double click selects the word under it.
  page.Forms.SetFormControlValue(page.Id("f"), u"ab cd");
  // 28 px into the text is index 4, inside "cd", which spans 3 to 5.
  page.Forms.BeginFieldPointer({23 + 7 * 4, 0}, false, true);
  EXPECT_EQ(page.Forms.GetFieldSelectedText(), u"cd");
}

// Tests the real measuring function instead of the host's fixed width. A measure that dropped
// trailing spaces would leave the caret in place after a typed space.
TEST(HtmlViewerFormControls, FieldMeasureCountsTrailingSpaces) {
  THtmlPaintItem item;
  item.FontSize = 13;
  EXPECT_EQ(MeasureFieldText(item, u""), 0);
  const float a = MeasureFieldText(item, u"a");
  EXPECT_GT(a, 0);
  EXPECT_GT(MeasureFieldText(item, u"a "), a + 1);
}

// ---- the drop-down list ----

std::string SelectHtml(const std::vector<std::string>& AOptions, const std::string& AExtra = "") {
  // AExtra is put straight behind the name, so it must begin with a space to become an attribute
  // of its own.
  std::string html = "<form><select id=s name=s" + AExtra + ">";
  // The entries are raw markup, so one may open or close an optgroup that spans several others.
  for (const std::string& o : AOptions) html += o;
  return html + "</select><input id=after name=after></form>";
}

std::vector<std::string> NumberedOptions(int ACount) {
  std::vector<std::string> options;
  for (int i = 0; i < ACount; ++i) options.push_back("<option>o" + std::to_string(i) + "</option>");
  return options;
}

// The expected heights work out as 25 per option row plus 2: 8 × 25 + 2 = 202 for a full list and
// 27 for one option. Each group header in view adds 21.
TEST(HtmlViewerFormControls, DropDownSizeAndGroupHeaders) {
  struct TCase {
    const char* Name;
    std::vector<std::string> Options;
    int32_t ScrollToOption;  // the active option before sizing (-1: none)
    float Height;
    int32_t Headers;
  } cases[] = {
      {"20 options, 8 rows", NumberedOptions(20), -1, 202, 0},
      {"one option", NumberedOptions(1), -1, 27, 0},
  };
  std::vector<std::string> grouped = {"<optgroup label=G1>"};
  for (int i = 0; i < 8; ++i) grouped.push_back("<option>o" + std::to_string(i) + "</option>");
  grouped.push_back("</optgroup><optgroup label=G2>");
  for (int i = 8; i < 20; ++i) grouped.push_back("<option>o" + std::to_string(i) + "</option>");
  grouped.push_back("</optgroup>");
  for (const TCase& c : cases) {
    TFormPage page(SelectHtml(c.Options));
    ASSERT_TRUE(page.Forms.ToggleSelectPopup(page.Id("s"))) << c.Name;
    EXPECT_FLOAT_EQ(page.Forms.SelectPopupHeight(), c.Height) << c.Name;
    EXPECT_FLOAT_EQ(page.Forms.SelectPopupWidth(), 200) << c.Name;
  }
  // Scrolled so that option 6 is the top row: a G1 header over 6 and a G2 header over 8.
  TFormPage page(SelectHtml(grouped));
  page.Forms.SetActiveFormControl(page.Id("s"));
  ASSERT_TRUE(page.Forms.ToggleSelectPopup(page.Id("s")));
  // This goes to the form state directly, past the controller's key handling, so the open list has
  // to be brought up to date by the two calls below. The scroll comes first because the height
  // depends on which headers are in view.
  page.Forms.FormState().MoveSelectActiveOption(page.Id("s"), 13);
  page.Forms.ClampSelectPopupScroll();
  page.Forms.UpdateSelectPopupBounds();
  // Option 13 becomes the last of eight visible rows: 13 - 7 = 6.
  EXPECT_EQ(page.Forms.OpenSelectTopOptionIndex(), 6);
  // 202 for the eight options plus 2 × 21 for the two headers.
  EXPECT_FLOAT_EQ(page.Forms.SelectPopupHeight(), 244);
  // From the top: header G1, options 6 and 7, header G2, option 8. A header carries the index of
  // the option right below it, so Header has to be checked before OptionIndex is taken as a
  // choice.
  const auto rows = page.Forms.OpenSelectPopupRows(200);
  ASSERT_GE(rows.size(), 4u);
  EXPECT_TRUE(rows[0].Header);
  EXPECT_EQ(rows[0].OptionIndex, 6);
  EXPECT_TRUE(rows[3].Header);
  EXPECT_EQ(rows[3].OptionIndex, 8);
  // A click on a header does nothing; on an option row it selects and closes.
  EXPECT_FALSE(page.Forms.HandleSelectPopupClick({50, rows[0].Rect.Top + 5}));
  // Id 0 asks whether any list is open, while a node id asks about that select.
  EXPECT_TRUE(page.Forms.IsFormSelectPopupOpen(0));
  EXPECT_TRUE(page.Forms.HandleSelectPopupClick({50, rows[4].Rect.Top + 5}));
  EXPECT_FALSE(page.Forms.IsFormSelectPopupOpen(0));
  EXPECT_TRUE(page.Snap("s").Options[8].Selected);
}

TEST(HtmlViewerFormControls, DropDownOpensOnlyWhereItCanAndIsAtLeast90Wide) {
  TFormPage page(SelectHtml({"<option disabled>x</option>", "<option>y</option>", "<option>z</option>"}) +
                 "<form><select id=dis disabled><option>a</option></select><select id=box size=3>"
                 "<option>a</option></select><select id=none></select></form>");
  // None of these may open: one is disabled, one is a list box because of its size, and one has no
  // options.
  for (const char* id : {"dis", "box", "none"}) EXPECT_FALSE(page.Forms.ToggleSelectPopup(page.Id(id))) << id;
  // Boxes 40 wide show that the list keeps its minimum of 90 instead of taking over the control's
  // width.
  for (auto& item : page.Host.Items) item.Rect.Right = item.Rect.Left + 40;
  page.Forms.SetActiveFormControl(page.Id("s"));
  ASSERT_TRUE(page.Key(k::Return));
  EXPECT_TRUE(page.Host.PopupShown);
  EXPECT_FLOAT_EQ(page.Forms.SelectPopupWidth(), 90);
  EXPECT_EQ(page.Snap("s").ActiveOptionIndex, 1);  // not the disabled first option
}

TEST(HtmlViewerFormControls, OpenListKeys) {
  TFormPage page(SelectHtml(NumberedOptions(5)));
  const uint64_t s = page.Id("s");
  page.Forms.SetActiveFormControl(s);
  // Alt+Down opens the list without moving the highlight, so the two plain Downs that follow take
  // it from 0 to 2.
  ASSERT_TRUE(page.Key(k::Down, 0, k::Alt));
  EXPECT_TRUE(page.Forms.IsFormSelectPopupOpen(s));
  page.Key(k::Down);
  page.Key(k::Down);
  EXPECT_EQ(page.Snap("s").ActiveOptionIndex, 2);
  EXPECT_TRUE(page.Snap("s").Options[0].Selected);  // only the highlight moved
  EXPECT_TRUE(page.Key(k::Escape));
  EXPECT_FALSE(page.Forms.IsFormSelectPopupOpen(0));
  EXPECT_EQ(page.Snap("s").ActiveOptionIndex, 0);  // back on the selected option
  // Closing the list hands the keyboard back to the canvas, exactly once up to here.
  EXPECT_EQ(page.Host.Focused, 1);

  // Space opens the closed list, Down moves the highlight to option 1, and Return then takes it
  // over as the selection.
  page.Key(k::Space);
  page.Key(k::Down);
  EXPECT_TRUE(page.Key(k::Return));
  EXPECT_TRUE(page.Snap("s").Options[1].Selected);
  EXPECT_FALSE(page.Host.PopupShown);

  // On a closed select Return opens the list. With it open, Tab does two things in one key: it
  // selects the highlighted option and moves on to the next control.
  page.Key(k::Return);
  page.Key(k::End);
  EXPECT_TRUE(page.Key(k::Tab));
  EXPECT_TRUE(page.Snap("s").Options[4].Selected);
  EXPECT_EQ(page.Forms.ActiveFormControlNodeId(), page.Id("after"));
  EXPECT_FALSE(page.Key('B', u'b', k::Ctrl));
}

TEST(HtmlViewerFormControls, TypeAheadWithinOneSecond) {
  TFormPage page(SelectHtml({"<option selected>Apple</option>", "<option>Banana</option>", "<option>Berry</option>"}));
  const uint64_t s = page.Id("s");
  page.Forms.SetActiveFormControl(s);
  const auto selected = [&] {
    // The range is a member of a temporary snapshot. Binding to it directly keeps the whole
    // snapshot alive for the loop; a function call in between could end that.
    for (const auto& o : page.Snap("s").Options)
      if (o.Selected) return o.Text;
    return std::u16string();
  };
  struct TStep {
    // Added to the clock before the key is sent, so it is the pause since the previous step.
    int64_t AdvanceMs;
    char16_t Char;
    std::u16string Selected;
  };
  // A repeated letter walks through the options that begin with it, while different letters within
  // a second build a prefix, so "be" skips Banana. After 1001 ms the "e" stands alone, matches
  // nothing, and Banana stays.
  const std::vector<std::pair<const char*, std::vector<TStep>>> cases = {
      {"b twice", {{0, u'b', u"Banana"}, {300, u'b', u"Berry"}}},
      {"b e", {{0, u'b', u"Banana"}, {300, u'e', u"Berry"}}},
      {"a pause starts anew", {{0, u'b', u"Banana"}, {1001, u'e', u"Banana"}}},
      {"no match keeps the selection", {{0, u'q', u"Apple"}}},
  };
  for (const auto& [name, steps] : cases) {
    page.Forms.SelectFormControlOption(s, 0, false, false, false);
    // Lets the letters of the previous case expire. Without it the first key would be appended to
    // them.
    page.Host.Clock += 5000;
    for (const TStep& step : steps) {
      page.Host.Clock += step.AdvanceMs;
      EXPECT_TRUE(page.Key(0, step.Char)) << name;
      EXPECT_EQ(selected(), step.Selected) << name;
    }
  }
  // In an open list only the highlight moves.
  page.Forms.SelectFormControlOption(s, 0, false, false, false);
  page.Host.Clock += 5000;
  page.Forms.ToggleSelectPopup(s);
  page.Key(0, u'b');
  EXPECT_EQ(page.Snap("s").ActiveOptionIndex, 1);
  EXPECT_EQ(selected(), u"Apple");
}

// The number of rows built must follow what is visible, not the 100000 options. End brings the
// last eight into view, so the top one is 99992, and the height equals that of a list of 20.
TEST(HtmlViewerFormControls, ListOfManyOptionsScrollsWithoutARowPerOption) {
  std::string html = "<form><select id=s name=s>";
  for (int i = 0; i < 100000; ++i) html += "<option>x" + std::to_string(i) + "</option>";
  html += "</select></form>";
  TFormPage page(html);
  page.Forms.SetActiveFormControl(page.Id("s"));
  ASSERT_TRUE(page.Key(k::Space));
  page.Key(k::End);
  EXPECT_EQ(page.Forms.OpenSelectTopOptionIndex(), 100000 - 8);
  EXPECT_EQ(page.Forms.OpenSelectPopupRows(200).size(), 8u);
  EXPECT_FLOAT_EQ(page.Forms.SelectPopupHeight(), 202);
}

}  // namespace uHtmlViewerFormControls_test
