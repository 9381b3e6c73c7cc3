// The partial layout update after edits: the eligibility and shape checks with their reasons, the
// edited-text shortcuts (last-line relayout, shift of later items with the kernel patch, selection
// token patch), the structure refresh, and, as the oracle, a scene updated by text edits that
// equals a scene built from the edited HTML from scratch.
#include "htmlviewer/viewer/uHtmlViewerPartialLayout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "htmlviewer/scene/uHtmlViewerScenePaintOrder.h"
#include "htmlviewer/scene/uHtmlViewerScenePlacement.h"
#include "htmlviewer/viewer/uHtmlViewerBuildServices.h"
#include "htmlviewer/viewer/uHtmlViewerEditableUpdate.h"
#include "htmlviewer/viewer/uHtmlViewerSceneBuilder.h"
#include "htmlviewer/viewer/uHtmlViewerSceneDump.h"
#include "platform/rtl/zefRtl.Json.h"
#include "tests/htmlviewer/HtmlViewerServicesTestSupport.h"

namespace uHtmlViewerPartialLayout_test {

using zef::test::html::TFakeViewerHost;

// A viewport reduced to its scene: loads HTML, builds it whole, and applies edits through the
// editable text replacement, whose lifecycle tries the partial update and else builds again.
class TPartialScene : public IHtmlPartialLayoutHost, public IHtmlEditableUpdateHost {
 public:
  static constexpr float kWidth = 420;
  TFakeViewerHost Host;
  THtmlSceneStructure S;
  THtmlPartialLayoutState St;
  THtmlEditableRunCache Cache;
  bool Detached = false;
  std::u16string Html;
  int32_t FullBuilds = 0;
  float ContentHeight = 0;
  std::string LastReason;

  TPartialScene() {
    Host.Width = kWidth;
    St.Editable = true;
  }
  void Load(const std::u16string& AHtml) {
    Html = AHtml;
    S = {};
    S.Blocks = BuildHtmlLayout(AHtml, u"", kWidth, 0);
    Detached = false;
    Cache = {};
    FullBuild();
  }
  void FullBuild() {
    ClearPaintLayers(S);
    RebuildLayoutKernel(S, kWidth);
    S.Items.clear();
    if (S.LayoutKernel) BuildSceneItemsFromBlocks(S.Blocks, kSceneModeDocument, &Host, *S.LayoutKernel, S.Items, kWidth);
    PrepareSceneItemOrder(S.Items);
    BuildPaintLayers(S, false);
    ++FullBuilds;
  }
  THtmlPartialLayout Partial() { return THtmlPartialLayout(S, St, *this); }
  bool Replace(const THtmlTextSourceRange& ARange, const std::u16string& AText, const std::u16string& AHtml) {
    THtmlEditableTextUpdate update(S, St, Cache, Detached, *this);
    return update.TryApplyEditableTextReplacement(ARange, AText, AHtml, false);
  }
  // The first run of the first block whose text contains ANeedle.
  const THtmlLayoutRun* FindRun(std::u16string_view ANeedle) const {
    for (const THtmlLayoutBlock& b : S.Blocks)
      for (const THtmlLayoutRun& r : b.Runs)
        if (r.Text.find(ANeedle) != std::u16string::npos) return &r;
    for (const THtmlLayoutBlock& b : S.Blocks)
      for (const THtmlLayoutCell& c : b.CellItems)
        for (const THtmlLayoutRun& r : c.Runs)
          if (r.Text.find(ANeedle) != std::u16string::npos) return &r;
    return nullptr;
  }
  int32_t ItemOfBlock(int32_t ABlock) const {
    for (size_t i = 0; i < S.Items.size(); ++i)
      if (S.Items[i].SourceBlockIndex == ABlock) return static_cast<int32_t>(i);
    return -1;
  }
  void MarkItemLayoutDirty(int32_t AItem) {
    SyncDirtyFragmentFlags(S);
    MarkFragmentSubtreeDirty(S, S.ItemRootFragmentIndexes[static_cast<size_t>(AItem)], THtmlDocumentDirtyFlags{hddfLayout});
  }

  float ViewerLayoutWidth() const override { return kWidth; }
  IHtmlViewerSceneHost* PartialSceneHost() override { return &Host; }
  void PartialContentHeightChanged(float AHeight) override { ContentHeight = AHeight; }
  float EditableLayoutWidth() const override { return kWidth; }
  void SetEditedHtml(const std::u16string& AHtml) override { Html = AHtml; }
  void RaiseEditGenerations() override {}
  void DropLogicalTextNodeIds() override {}
  bool RunEditLifecycle() override {
    const bool partial = Partial().TryPartialLayoutUpdate(false);
    LastReason = St.LastRejectReason;
    if (!partial) FullBuild();
    ClearDirtyFragmentFlags(S);
    return partial;
  }
};

// Items and structure as the scene dump writes them. Left out: the signatures (an edit leaves them
// empty until the next full build) and what comes of the layout kernel, which is an estimate that
// a grown line patches by the text's growth while a new build estimates again: the kernel itself,
// fragments of kernel boxes without an item, the parent links, and the bounds of the items' root
// fragments (united with their kernel boxes), with the tree and object bounds made of them. Text
// token fragments keep their old count when an edit changes it (the structure keeps its shape);
// they are left out too, the items' tokens are compared.
std::string StructureText(const THtmlSceneStructure& AScene) {
  std::vector<THtmlLayoutFragment> fragments;
  for (size_t i = 0; i < AScene.LayoutFragments.size(); ++i) {
    const THtmlLayoutFragment& f = AScene.LayoutFragments[i];
    if (f.ItemIndex < 0 || f.Kind == mlfTextToken) continue;
    THtmlLayoutFragment copy = f;
    copy.ResumeSignature.clear();
    copy.ParentIndex = -1;
    if (AScene.ItemRootFragmentIndexes[static_cast<size_t>(f.ItemIndex)] == static_cast<int32_t>(i)) copy.Bounds = {};
    fragments.push_back(std::move(copy));
  }
  TJsonValue root = TJsonValue::Object();
  TJsonValue items = TJsonValue::Array();
  for (size_t i = 0; i < AScene.Items.size(); ++i) items.Add(PaintItemToJson(AScene.Items[i], static_cast<int32_t>(i)));
  root.Add("items", std::move(items));
  root.Add("fragments", LayoutFragmentsToJson(fragments));
  // Fragment indexes count the kernel's fragments; the items and bounds they stand for are compared.
  std::vector<THtmlPaintChunk> chunks = AScene.PaintChunks;
  for (THtmlPaintChunk& c : chunks) c.FragmentIndexes.clear();
  std::vector<THtmlStackingContext> contexts = AScene.StackingContexts;
  for (THtmlStackingContext& c : contexts) {
    c.OwnerFragmentIndex = c.OwnerFragmentTreeNodeIndex = -1;
    c.ClipFragmentIndexes.clear();
  }
  std::vector<THtmlPaintLayer> layers = AScene.PaintLayers;
  for (THtmlPaintLayer& l : layers) {
    l.FragmentIndexes.clear();
    l.ClipFragmentIndexes.clear();
  }
  root.Add("chunks", PaintChunksToJson(chunks));
  root.Add("contexts", StackingContextsToJson(contexts));
  root.Add("layers", PaintLayersToJson(layers));
  return SceneDumpJsonText(root, 1);
}

// The first line that differs, for a readable failure.
std::string FirstDifference(const std::string& A, const std::string& B) {
  size_t line = 0, i = 0;
  while (i < A.size() && i < B.size() && A[i] == B[i]) {
    if (A[i] == '\n') ++line;
    ++i;
  }
  if (i == A.size() && i == B.size()) return {};
  auto lineAt = [](const std::string& T, size_t AAt) {
    const size_t start = T.rfind('\n', AAt == 0 ? 0 : AAt - 1);
    const size_t s = start == std::string::npos ? 0 : start + 1;
    return T.substr(s, T.find('\n', s) - s);
  };
  return "line " + std::to_string(line) + ": partial " + lineAt(A, i) + " | full " + lineAt(B, i);
}

class HtmlPartialLayout : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InstallViewerSceneBuildServices(); }
};

const std::u16string kPage =
    u"<html><body>"
    u"<p>Alpha paragraph with several words that wrap onto more than one line at this width of the page</p>"
    u"<p>Beta</p>"
    u"<table border=\"1\"><tr><td>Cell one</td><td>Cell two</td></tr><tr><td>Cell three</td><td>four</td></tr></table>"
    u"<p>Gamma closes the page</p>"
    u"</body></html>";

// Edits as a host applies them: a range in the document's text nodes, the replacement and the
// HTML after the edit; after each, the scene equals the one built from that HTML.
TEST_F(HtmlPartialLayout, EditedSceneEqualsAFreshBuildOfTheEditedHtml) {
  struct TStep {
    const char* Name;
    std::u16string Anchor;  // text of the run to edit
    int32_t From, To;       // offsets into the anchor's run (-1: its end)
    std::u16string Text;
    std::u16string Find, ReplaceWith;  // the same edit on the HTML
    bool WantPartial;
  };
  const std::vector<TStep> steps = {
      {"type at the end", u"Alpha", -1, -1, u"s", u"of the page</p>", u"of the pages</p>", true},
      {"type more at the end", u"Alpha", -1, -1, u" and more words to take another line", u"of the pages</p>",
       u"of the pages and more words to take another line</p>", true},
      {"type in the middle", u"Beta", 2, 2, u"XYZ", u"<p>Beta</p>", u"<p>BeXYZta</p>", true},
      {"delete a range", u"Gamma", 0, 6, u"", u"Gamma closes", u"closes", true},
      {"edit a table cell", u"Cell two", 5, 5, u"long ", u"Cell two", u"Cell long two", true},
      {"shorten the first paragraph", u"Alpha", 5, -1, u"", u"Alpha paragraph with several words that wrap onto more "
                                                            u"than one line at this width of the pages and more words to "
                                                            u"take another line",
       u"Alpha", true},
  };
  TPartialScene edited;
  edited.Load(kPage);
  std::u16string html = kPage;
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.Name);
    const THtmlLayoutRun* run = edited.FindRun(step.Anchor);
    ASSERT_NE(run, nullptr);
    const int32_t end = run->SourceTextOffset + run->SourceTextLength;
    const THtmlTextSourceRange range{run->SourceNodeId, step.From < 0 ? end : run->SourceTextOffset + step.From,
                                     run->SourceNodeId, step.To < 0 ? end : run->SourceTextOffset + step.To};
    const size_t at = html.find(step.Find);
    ASSERT_NE(at, std::u16string::npos);
    html.replace(at, step.Find.size(), step.ReplaceWith);
    const int32_t buildsBefore = edited.FullBuilds;
    ASSERT_TRUE(edited.Replace(range, step.Text, html));
    EXPECT_EQ(edited.FullBuilds == buildsBefore, step.WantPartial) << edited.LastReason;
    TPartialScene fresh;
    fresh.Load(html);
    const std::string a = StructureText(edited.S), b = StructureText(fresh.S);
    EXPECT_TRUE(a == b) << FirstDifference(a, b);
    if (a != b && getenv("ZEF_PARTIAL_DUMP")) {
      FILE* f = fopen("/tmp/partial_a.json", "w");
      fputs(a.c_str(), f);
      fclose(f);
      f = fopen("/tmp/partial_b.json", "w");
      fputs(b.c_str(), f);
      fclose(f);
      return;
    }
  }
}

}  // namespace uHtmlViewerPartialLayout_test
