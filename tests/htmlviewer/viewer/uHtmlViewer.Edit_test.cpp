// The viewport's edit hand-off on real controls (offscreen): a viewport inside a viewer goes
// through the viewer's hook, a viewport alone through its own handlers; a read-only viewer hands
// nothing on; and a host answering typed text through the text replacement keeps the scene.
#include <gtest/gtest.h>

#include <string>

#include "htmlviewer/scene/uHtmlViewerSceneCacheKeys.h"
#include "htmlviewer/viewer/uHtmlViewer.h"
#include "htmlviewer/viewer/core/uHtmlViewerBuildServices.h"
#include "platform/fmx/zefFmx.Forms.h"

namespace uHtmlViewerEdit_test {

// Gives each test a fresh form and empty scene caches. The first test calls the edit hand-off
// directly and counts which handler answers; the second sends typed text through a loaded document
// and checks that the layout was updated in place.
class HtmlViewerEdit : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallViewerSceneBuildServices();
    ClearViewerSceneCaches();
    FForm.SetClientWidth(640);
    FForm.SetClientHeight(480);
  }
  // The caches are shared beyond the fixture, so they are emptied here too and leave no scenes to
  // later tests.
  void TearDown() override { ClearViewerSceneCaches(); }
  TForm FForm{nullptr};
};

TEST_F(HtmlViewerEdit, CommandsReachTheViewerOrTheViewportsHandlers) {
  // The last two numbers are the expected handler calls. With both handlers set, the command
  // handler alone is called. The text handler stands in for a missing command handler only for
  // replaced text: Return and undo then reach nobody.
  struct TCase {
    const char* Name;
    bool InViewer, Editable, CommandHandler, TextHandler;
    THtmlViewerEditAction Action;
    int32_t Commands, TextEdits;
  } cases[] = {
      {"read-only", false, false, true, true, heaReplaceText, 0, 0},
      {"alone, command handler", false, true, true, true, heaToggleBold, 1, 0},
      {"alone, typing with only a text handler", false, true, false, true, heaReplaceText, 0, 1},
      {"alone, Return with only a text handler", false, true, false, true, heaInsertParagraph, 0, 0},
      {"in a viewer, typing", true, true, false, true, heaReplaceText, 0, 1},
      {"in a viewer, undo without a command handler", true, true, false, true, heaUndo, 0, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The controls of earlier rows stay on the form while later rows run.
    THtmlViewerViewport* viewport = nullptr;
    if (c.InViewer) {
      auto* viewer = new THtmlViewer(&FForm);
      viewer->SetParent(&FForm);
      viewport = viewer->Viewport();
    } else {
      viewport = new THtmlViewerViewport(&FForm);
      viewport->SetParent(&FForm);
    }
    viewport->SetEditable(c.Editable);
    int32_t commands = 0, textEdits = 0;
    // The handlers capture counters that end with this pass while the control lives on, so edits
    // may be raised only within the row.
    if (c.CommandHandler)
      viewport->Handlers.OnEditCommand = [&](TComponent*, THtmlViewerEditAction, const THtmlTextSourceRange&,
                                             const std::u16string&, bool& AAccepted) {
        ++commands;
        AAccepted = true;
      };
    if (c.TextHandler)
      viewport->Handlers.OnTextEdit = [&](TComponent*, const THtmlTextSourceRange&, const std::u16string&,
                                          bool& AAccepted) {
        ++textEdits;
        AAccepted = true;
      };
    // Start and end are equal, so the range is a caret: node 5, offset 1.
    const bool accepted = viewport->RaiseEditCommand(c.Action, {5, 1, 5, 1}, u"x");
    EXPECT_EQ(commands, c.Commands);
    EXPECT_EQ(textEdits, c.TextEdits);
    // Both handlers accept, so the result must be true exactly when one of them ran.
    EXPECT_EQ(accepted, c.Commands + c.TextEdits > 0);
  }
}

TEST_F(HtmlViewerEdit, TypedTextAnsweredByTheHostIsLaidOutPartially) {
  auto* viewer = new THtmlViewer(&FForm);
  viewer->SetParent(&FForm);
  viewer->SetAlign(TAlignLayout::Client);
  viewer->SetEditable(true);
  std::u16string html = u"<p>Hello</p><p>second paragraph</p>";
  viewer->LoadHtml(html);
  THtmlViewerViewport* viewport = viewer->Viewport();
  ASSERT_FALSE(viewport->SceneStructure().Items.empty());
  // Taken after the load, so that an unchanged count later shows that typing did not build the
  // scene anew.
  const int64_t builds = viewport->SceneBuildCount();
  // The host applies each typed text to its HTML and answers with the text replacement.
  viewer->Handlers().OnTextEdit = [&](TComponent*, const THtmlTextSourceRange& ARange, const std::u16string& AText,
                                      bool& AAccepted) {
    // The replacement is given the HTML as already edited, so the insertion comes first. The first
    // end tag is the right place because the test types at the end of the first paragraph.
    html.insert(html.find(u"</p>"), AText);
    AAccepted = viewport->TryApplyEditableTextReplacement(ARange, AText, html, false);
  };
  // This refers into the current layout, which the edit below changes; the checks after it fetch
  // the blocks again instead of using it.
  const THtmlLayoutRun& run = viewport->Blocks().front().Runs.front();
  // For "Hello" starting at offset 0 this is 0 + 5 = 5, the caret behind the last letter.
  const int32_t end = run.SourceTextOffset + run.SourceTextLength;
  ASSERT_TRUE(viewport->ReplaceTextRange({run.SourceNodeId, end, run.SourceNodeId, end}, u" world"));
  EXPECT_EQ(viewport->SceneBuildCount(), builds);
  EXPECT_TRUE(viewport->LastLayoutUsedPartialUpdate()) << viewport->LastPartialLayoutRejectReason();
  EXPECT_EQ(viewport->Blocks().front().Runs.front().Text, u"Hello world");
  // The tokens are joined because the painted text may be split among several of them.
  std::u16string shown;
  for (const THtmlTextLayoutToken& t : viewport->Items().front().TextTokens) shown += t.Text;
  EXPECT_NE(shown.find(u"world"), std::u16string::npos);
  // Starts nonzero, so the check for 0 shows that a failed lookup clears the result.
  uint64_t object = 9;
  EXPECT_FALSE(viewport->ResolveEditableObject(3, object));  // no handler: no editable objects
  EXPECT_EQ(object, 0u);
  viewport->OnResolveEditableObject = [](TComponent*, uint64_t ASource, uint64_t& AObject) { AObject = ASource + 1; };
  EXPECT_TRUE(viewport->ResolveEditableObject(3, object));
  EXPECT_EQ(object, 4u);
}

}  // namespace uHtmlViewerEdit_test
