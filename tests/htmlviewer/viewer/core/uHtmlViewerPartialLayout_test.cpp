// The partial layout update after edits: the eligibility and shape checks with their reasons, the
// edited-text shortcuts (last-line relayout, shift of later items with the kernel patch, selection
// token patch), the structure refresh, and, as the oracle, a scene updated by text edits that
// equals a scene built from the edited HTML from scratch.
#include "htmlviewer/viewer/core/uHtmlViewerPartialLayout.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "htmlviewer/scene/uHtmlViewerScenePaintOrder.h"
#include "htmlviewer/scene/uHtmlViewerSceneGeometry.h"
#include "htmlviewer/scene/uHtmlViewerScenePlacement.h"
#include "htmlviewer/scene/uHtmlViewerScenePositioned.h"
#include "htmlviewer/viewer/core/uHtmlViewerBuildServices.h"
#include "htmlviewer/viewer/core/uHtmlViewerEditableUpdate.h"
#include "htmlviewer/viewer/core/uHtmlViewerLifecycle.h"
#include "htmlviewer/viewer/core/uHtmlViewerSceneBuilder.h"
#include "htmlviewer/viewer/core/uHtmlViewerSceneDump.h"
#include "platform/rtl/zefRtl.Json.h"
#include "platform/rtl/zefRtl.Threads.h"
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
    if (S.LayoutKernel) BuildSceneItemsFromBlocks(S.Blocks, kSceneModeDocument, &Host, *S.LayoutKernel, S.Items.Edit(), kWidth);
    PrepareSceneItemOrder(S.Items.Edit());
    BuildPaintLayers(S, false);
    ++FullBuilds;
  }
  THtmlPartialLayout Partial() { return THtmlPartialLayout(S, S.Blocks, St, *this); }
  bool Replace(const THtmlTextSourceRange& ARange, const std::u16string& AText, const std::u16string& AHtml) {
    THtmlEditableTextUpdate update(S, S.Blocks, St, Cache, Detached, *this);
    return update.TryApplyEditableTextReplacement(ARange, AText, AHtml, false);
  }
  bool Split(const THtmlTextSourceRange& ARange, const std::u16string& AHtml) {
    THtmlEditableStructureUpdate update(S, S.Blocks, St, Cache, *this);
    return update.TryApplyEditableStructuralUpdate(ARange, ARange, AHtml);
  }
  bool SplitFragment(const THtmlTextSourceRange& ARange, const THtmlTextSourceRange& ACaret, const std::u16string& AHtml,
                     const std::u16string& AFragment) {
    THtmlEditableStructureUpdate update(S, S.Blocks, St, Cache, *this);
    return update.TryApplyEditableStructuralFragment(ARange, ACaret, AHtml, AFragment);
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
    const size_t r = static_cast<size_t>(S.ItemRootFragmentIndexes[static_cast<size_t>(AItem)]);
    S.DirtyFragmentFlags[r] = S.DirtyFragmentFlags[r] + THtmlDocumentDirtyFlags{hddfLayout};
  }

  float ViewerLayoutWidth() const override { return kWidth; }
  IHtmlViewerSceneHost* PartialSceneHost() override { return &Host; }
  void PartialContentHeightChanged(float AHeight) override { ContentHeight = AHeight; }
  float EditableLayoutWidth() const override { return kWidth; }
  std::u16string Styles;
  std::u16string EditableEmbeddedStyles() const override { return Styles; }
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
    copy.SetResumeSignature(THtmlResumeSignature());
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

// An edit as a host applies it: a range in the document's text nodes, the replacement and the
// same edit on the HTML.
struct TEditStep {
  const char* Name;
  std::u16string Anchor;  // text of the run to edit
  int32_t From, To;       // offsets into the anchor's run (-1: its end)
  std::u16string Text;
  std::u16string Find, ReplaceWith;  // the same edit on the HTML
  bool WantPartial;
};

// Applies the steps in order to a scene of AHtml; after each, the scene equals the one built from
// the edited HTML from scratch. AAfterStep sees the edited scene.
void ExpectEditsEqualFreshBuilds(const std::u16string& AHtml, const std::vector<TEditStep>& ASteps,
                                 const std::function<void(const TEditStep&, const TPartialScene&)>& AAfterStep = {}) {
  TPartialScene edited;
  edited.Load(AHtml);
  std::u16string html = AHtml;
  for (const TEditStep& step : ASteps) {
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
    if (AAfterStep) AAfterStep(step, edited);
  }
}

TEST_F(HtmlPartialLayout, EditedSceneEqualsAFreshBuildOfTheEditedHtml) {
  ExpectEditsEqualFreshBuilds(
      kPage,
      {
          {"type at the end", u"Alpha", -1, -1, u"s", u"of the page</p>", u"of the pages</p>", true},
          {"type more at the end", u"Alpha", -1, -1, u" and more words to take another line", u"of the pages</p>",
           u"of the pages and more words to take another line</p>", true},
          {"type in the middle", u"Beta", 2, 2, u"XYZ", u"<p>Beta</p>", u"<p>BeXYZta</p>", true},
          {"delete a range", u"Gamma", 0, 6, u"", u"Gamma closes", u"closes", true},
          {"edit a table cell", u"Cell two", 5, 5, u"long ", u"Cell two", u"Cell long two", true},
          {"shorten the first paragraph", u"Alpha", 5, -1, u"",
           u"Alpha paragraph with several words that wrap onto more than one line at this width of the pages and "
           u"more words to take another line",
           u"Alpha", true},
      });
}

// Cell edits in tables of different kinds: the rebuilt table is solved with the group metrics of
// the document's blocks and still equals a new build, columns, rows and cells alike.
TEST_F(HtmlPartialLayout, TableCellEditsEqualAFreshBuild) {
  const std::u16string page =
      u"<html><body><p>Intro</p>"
      u"<table border=\"1\" width=\"100%\"><tr><th>Name</th><th>Wert</th></tr>"
      u"<tr><td>Miete</td><td>Zahlbar zum Monatsersten</td></tr><tr><td colspan=\"2\">Summe unten</td></tr></table>"
      u"<p>Between</p>"
      u"<table role=\"presentation\" cellpadding=\"6\"><tr><td>Links</td><td>Rechts steht mehr Text</td></tr></table>"
      u"<table style=\"table-layout:fixed;width:300px\"><tr><td style=\"width:30%\">Fix eins</td>"
      u"<td>Fix zwei</td></tr></table>"
      u"<table><tr><td>Auto a</td><td>Auto b</td><td>Auto c</td></tr><tr><td>1</td><td>2</td><td>3</td></tr></table>"
      u"<p>Outro</p></body></html>";
  int32_t fromMetrics = 0;
  ExpectEditsEqualFreshBuilds(
      page,
      {
          {"type in a header cell", u"Wert", -1, -1, u"e", u"<th>Wert</th>", u"<th>Werte</th>", true},
          {"grow a cell onto two lines", u"Zahlbar", -1, -1, u" oder nach Vereinbarung am Fünfzehnten",
           u"Monatsersten</td>", u"Monatsersten oder nach Vereinbarung am Fünfzehnten</td>", true},
          {"edit a spanning cell", u"Summe", 0, 5, u"Total", u"Summe unten", u"Total unten", true},
          {"edit a presentation table", u"Rechts", 12, 17, u"", u"steht mehr Text", u"steht Text", true},
          {"edit a fixed table", u"Fix zwei", -1, -1, u" und drei", u"Fix zwei", u"Fix zwei und drei", true},
          {"widen an auto column", u"Auto b", -1, -1, u" mit breiter Spalte", u"Auto b", u"Auto b mit breiter Spalte",
           true},
          {"shorten it again", u"Auto b", 6, -1, u"", u"Auto b mit breiter Spalte", u"Auto b", true},
      },
      [&](const TEditStep&, const TPartialScene& AScene) {
        for (const THtmlPaintItem& item : AScene.S.Items)
          if (item.Table().TableSolverTrace.WidthSource.starts_with(u"metrics")) ++fromMetrics;
      });
  // The solver saw the group metrics of the edited document.
  EXPECT_GT(fromMetrics, 0);
}

// The special cases of the run patch: typing into an editor placeholder takes its whole text and
// the block's colour, a no-break space after text typed at a run's start becomes a plain space on
// request, and emptying a paragraph takes the host's whole layout (refused without it).
TEST_F(HtmlPartialLayout, RunPatchHandlesPlaceholdersSpacesAndEmptiedParagraphs) {
  {
    TPartialScene p;
    p.Load(u"<p style=\"color:#336699\">Beta</p><p>after</p>");
    THtmlLayoutRun& run = p.S.Blocks[0].Runs[0];
    run.IsEditorPlaceholder = true;
    run.FontColor = 0xFF999999;
    const uint64_t node = run.SourceNodeId;
    ASSERT_TRUE(p.Replace({node, run.SourceTextOffset + 1, node, run.SourceTextOffset + 1}, u"Hi", u""));
    EXPECT_EQ(p.S.Blocks[0].Runs[0].Text, u"Hi");
    EXPECT_FALSE(p.S.Blocks[0].Runs[0].IsEditorPlaceholder);
    EXPECT_EQ(p.S.Blocks[0].Runs[0].FontColor, p.S.Blocks[0].FontColor);
  }
  for (bool normalize : {false, true}) {
    SCOPED_TRACE(normalize);
    TPartialScene p;
    p.Load(u"<p>&nbsp;abc</p>");
    const THtmlLayoutRun& run = p.S.Blocks[0].Runs[0];
    ASSERT_EQ(run.Text.substr(0, 1), u"\x00A0");
    const THtmlTextSourceRange at{run.SourceNodeId, run.SourceTextOffset, run.SourceNodeId, run.SourceTextOffset};
    THtmlEditableTextUpdate update(p.S, p.S.Blocks, p.St, p.Cache, p.Detached, p);
    ASSERT_TRUE(update.TryApplyEditableTextReplacement(at, u"x", u"", normalize));
    EXPECT_EQ(p.S.Blocks[0].Runs[0].Text, normalize ? u"x abc" : u"x\u00A0abc");
  }
  {
    TPartialScene p;
    p.Load(u"<p>Beta</p><p>after</p>");
    const THtmlLayoutRun run = p.S.Blocks[0].Runs[0];
    const THtmlTextSourceRange all{run.SourceNodeId, run.SourceTextOffset, run.SourceNodeId,
                                   run.SourceTextOffset + run.SourceTextLength};
    EXPECT_FALSE(p.Replace(all, u"", u""));  // no layout from the host
    EXPECT_EQ(p.S.Blocks[0].Runs[0].Text, u"Beta");
    const std::u16string emptied = u"<p>&nbsp;</p><p>after</p>";
    ASSERT_TRUE(p.Replace(all, u"", emptied));
    TPartialScene fresh;
    fresh.Load(emptied);
    ASSERT_EQ(p.S.Blocks.size(), fresh.S.Blocks.size());
    EXPECT_EQ(p.S.Blocks[0].Runs[0].Text, fresh.S.Blocks[0].Runs[0].Text);
    ASSERT_EQ(p.S.Items.size(), fresh.S.Items.size());
    EXPECT_NEAR(p.S.Items[1].Rect.Top, fresh.S.Items[1].Rect.Top, 0.01);
  }
}

// Backspace over a selection across three runs of one paragraph: the start run keeps its head,
// the middle one empties, the end run keeps its tail; the scene equals a fresh build.
TEST_F(HtmlPartialLayout, DeletionAcrossRunsEqualsAFreshBuild) {
  const std::u16string page = u"<p>one <b>two</b> three</p><p>after</p>";
  TPartialScene edited;
  edited.Load(page);
  const THtmlLayoutRun first = *edited.FindRun(u"one"), last = *edited.FindRun(u"three");
  ASSERT_NE(first.SourceNodeId, last.SourceNodeId);
  const std::u16string html = u"<p>onree</p><p>after</p>";
  ASSERT_TRUE(edited.Replace({first.SourceNodeId, first.SourceTextOffset + 2, last.SourceNodeId,
                              last.SourceTextOffset + static_cast<int32_t>(last.Text.find(u"ree"))},
                             u"", html));
  EXPECT_EQ(edited.FullBuilds, 1) << edited.LastReason;
  EXPECT_EQ(edited.FindRun(u"two"), nullptr);
  TPartialScene fresh;
  fresh.Load(html);
  // The emptied runs stay as runs: compare what is painted.
  ASSERT_EQ(edited.S.Items.size(), fresh.S.Items.size());
  for (size_t i = 0; i < edited.S.Items.size(); ++i) {
    const THtmlPaintItem &a = edited.S.Items[i], &b = fresh.S.Items[i];
    EXPECT_NEAR(a.Rect.Top, b.Rect.Top, 0.01) << i;
    EXPECT_NEAR(a.Rect.Bottom, b.Rect.Bottom, 0.01) << i;
    std::u16string ta, tb;
    for (const THtmlTextLayoutToken& t : a.TextTokens) ta += t.Text;
    for (const THtmlTextLayoutToken& t : b.TextTokens) tb += t.Text;
    EXPECT_EQ(ta, tb) << i;
  }
}

// Return at the end and in the middle of a paragraph, applied as a structural update of the whole
// document: the items of the other blocks are kept and moved, the split ones built anew.
TEST_F(HtmlPartialLayout, SplitParagraphEqualsAFreshBuild) {
  struct TCase {
    const char* Name;
    std::u16string Anchor;
    int32_t At;  // -1: the run's end
    std::u16string Html;
    bool Applied;
  };
  const std::u16string page = u"<p>First paragraph</p><p>Beta words here</p><table border=\"1\"><tr><td>cell</td></tr>"
                              u"</table><p>Gamma</p>";
  const TCase cases[] = {
      {"in the middle", u"Beta", 4, u"<p>First paragraph</p><p>Beta</p><p>words here</p><table border=\"1\"><tr><td>"
                                    u"cell</td></tr></table><p>Gamma</p>", true},
      {"at the end", u"Beta", -1, u"<p>First paragraph</p><p>Beta words here</p><p>&nbsp;</p><table border=\"1\"><tr>"
                                    u"<td>cell</td></tr></table><p>Gamma</p>", true},
      {"three new blocks", u"Beta", 4, u"<p>First paragraph</p><p>Be</p><p>ta</p><p>words</p><table border=\"1\"><tr>"
                                       u"<td>cell</td></tr></table><p>Gamma</p>", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TPartialScene edited;
    edited.Load(page);
    const std::string before = StructureText(edited.S);
    const THtmlLayoutRun* run = edited.FindRun(c.Anchor);
    ASSERT_NE(run, nullptr);
    const int32_t at = c.At < 0 ? run->SourceTextOffset + run->SourceTextLength : run->SourceTextOffset + c.At;
    ASSERT_EQ(edited.Split({run->SourceNodeId, at, run->SourceNodeId, at}, c.Html), c.Applied) << edited.St.LastLoadTrace;
    EXPECT_EQ(edited.FullBuilds, 1);
    if (!c.Applied) {
      EXPECT_EQ(StructureText(edited.S), before);
      continue;
    }
    EXPECT_EQ(edited.St.LastLoadTrace.rfind("editable-structure blocks=5 delta=1 fragment=False snapshot=current", 0), 0u)
        << edited.St.LastLoadTrace;
    TPartialScene fresh;
    fresh.Load(c.Html);
    const std::string a = StructureText(edited.S), b = StructureText(fresh.S);
    EXPECT_TRUE(a == b) << FirstDifference(a, b);
  }
  // The same split in fragment mode: only the edited paragraph's HTML is laid out, the blocks take
  // the edited block's place and paths, and geometry and text equal a fresh build.
  {
    TPartialScene edited;
    edited.Load(page);
    const THtmlLayoutRun* run = edited.FindRun(u"Beta");
    const THtmlTextSourceRange at{run->SourceNodeId, run->SourceTextOffset + 4, run->SourceNodeId,
                                  run->SourceTextOffset + 4};
    const std::u16string html = cases[0].Html;
    const std::string before = StructureText(edited.S);
    EXPECT_FALSE(edited.SplitFragment(at, {77, 0, 77, 0}, html, u"<p>a</p><p>b</p><p>c</p>"));  // three blocks
    EXPECT_EQ(StructureText(edited.S), before);
    ASSERT_TRUE(edited.SplitFragment(at, {77, 0, 77, 0}, html, u"<p>Beta</p><p>words here</p>")) << edited.St.LastLoadTrace;
    EXPECT_EQ(edited.St.LastLoadTrace.rfind("editable-structure blocks=5 delta=1 fragment=True snapshot=current", 0), 0u)
        << edited.St.LastLoadTrace;
    EXPECT_TRUE(edited.S.Blocks[2].SourceNodePath.ends_with(u"block[zef-editor-77]"));
    TPartialScene fresh;
    fresh.Load(html);
    ASSERT_EQ(edited.S.Items.size(), fresh.S.Items.size());
    for (size_t i = 0; i < edited.S.Items.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(edited.S.Items[i].Rect.Top, fresh.S.Items[i].Rect.Top, 0.01);
      EXPECT_NEAR(edited.S.Items[i].Rect.Bottom, fresh.S.Items[i].Rect.Bottom, 0.01);
      EXPECT_EQ(edited.S.Items[i].TextTokens.size(), fresh.S.Items[i].TextTokens.size());
    }
  }
  // A document with embedded styles is refused as a full structural update.
  TPartialScene styled;
  styled.Load(page);
  styled.Styles = u"p{color:red}";
  const THtmlLayoutRun* run = styled.FindRun(u"Beta");
  EXPECT_FALSE(styled.Split({run->SourceNodeId, 2, run->SourceNodeId, 2}, page));
}

TEST_F(HtmlPartialLayout, FragmentBlocksTakeTheEditedBlocksPlace) {
  THtmlLayoutBlock edited;
  edited.SourceNodePath = u"html/body/p[1]";
  edited.ParentNodePath = u"html/body";
  std::vector<THtmlLayoutBlock> fresh(2);
  fresh[0].SourceNodePath = u"html/body/p[0]";
  fresh[0].ParentNodePath = u"html/body";
  fresh[0].FormattingContextPath = u"HTML/BODY/P[0]";
  fresh[1].SourceNodePath = u"html/body/p[1]";
  fresh[1].FormattingContextPath = u"html/body";
  RebindFragmentBlockPaths(edited, 42, fresh);
  EXPECT_EQ(fresh[0].SourceNodePath, u"html/body/p[1]");
  EXPECT_EQ(fresh[0].FormattingContextPath, u"html/body/p[1]");
  EXPECT_EQ(fresh[1].SourceNodePath, u"html/body/block[zef-editor-42]");
  EXPECT_EQ(fresh[1].ParentNodePath, u"html/body");
}

// Return inside a table cell in fragment mode: the host passes the table's rows; they are rebound
// to the old rows and the table item is laid out through the partial update, which equals a fresh
// build of the edited document in geometry and text.
TEST_F(HtmlPartialLayout, TableCellSplitRebindsTheRowsAndLaysOutPartially) {
  const std::u16string table = u"<table border=\"1\"><tr><td>Alphabet</td><td>two</td></tr><tr><td>three</td>"
                               u"<td>four</td></tr></table>";
  const std::u16string split = u"<table border=\"1\"><tr><td>Alpha<br>bet</td><td>two</td></tr><tr><td>three</td>"
                               u"<td>four</td></tr></table>";
  const std::u16string page = u"<p>Intro</p>" + table + u"<p>after</p>";
  const std::u16string edited = u"<p>Intro</p>" + split + u"<p>after</p>";
  TPartialScene p;
  p.Load(page);
  TPartialScene fresh;
  fresh.Load(edited);
  const THtmlLayoutRun* alpha = p.FindRun(u"Alphabet");
  const THtmlLayoutRun* bet = fresh.FindRun(u"bet");
  ASSERT_NE(alpha, nullptr);
  ASSERT_NE(bet, nullptr);
  const THtmlTextSourceRange at{alpha->SourceNodeId, alpha->SourceTextOffset + 5, alpha->SourceNodeId,
                                alpha->SourceTextOffset + 5};
  const THtmlTextSourceRange caret{bet->SourceNodeId, 0, bet->SourceNodeId, 0};

  // Rows of another count are refused with the two counts.
  EXPECT_FALSE(p.SplitFragment(at, caret, edited, u"<table><tr><td>Alpha<br>bet</td><td>two</td></tr></table>"));
  EXPECT_EQ(p.St.LastRejectReason, "table-structure-fragment-count-1-2");
  EXPECT_EQ(p.FullBuilds, 1);

  ASSERT_TRUE(p.SplitFragment(at, caret, edited, split)) << p.St.LastRejectReason;
  EXPECT_EQ(p.St.LastLoadTrace.rfind("editable-table-structure blocks=2 ", 0), 0u) << p.St.LastLoadTrace;
  EXPECT_NE(p.St.LastLoadTrace.find("partial=True"), std::string::npos) << p.St.LastLoadTrace << " " << p.LastReason;
  EXPECT_EQ(p.FullBuilds, 1);
  ASSERT_EQ(p.S.Items.size(), fresh.S.Items.size());
  for (size_t i = 0; i < p.S.Items.size(); ++i) {
    SCOPED_TRACE(i);
    const THtmlPaintItem &a = p.S.Items[i], &b = fresh.S.Items[i];
    EXPECT_NEAR(a.Rect.Top, b.Rect.Top, 0.01);
    EXPECT_NEAR(a.Rect.Bottom, b.Rect.Bottom, 0.01);
    ASSERT_EQ(a.Table().CellRects.size(), b.Table().CellRects.size());
    for (size_t k = 0; k < a.Table().CellRects.size(); ++k)
      EXPECT_NEAR(a.Table().CellRects[k].Bottom, b.Table().CellRects[k].Bottom, 0.01) << k;
    std::u16string ta, tb;
    for (const THtmlTextLayoutToken& t : a.TextTokens) ta += t.Text;
    for (const THtmlTextLayoutToken& t : b.TextTokens) tb += t.Text;
    EXPECT_EQ(ta, tb);
  }
}

// The reasons of the eligibility test, each from one change to a loaded page.
TEST_F(HtmlPartialLayout, EligibilityNamesTheFirstFailingCondition) {
  struct TCase {
    const char* Name;
    void (*Change)(TPartialScene&, int32_t AItem);
    std::string Reason;  // a prefix; empty: eligible
  };
  const TCase cases[] = {
      {"nothing dirty", [](TPartialScene& P, int32_t) { ClearDirtyFragmentFlags(P.S); },
       "eligibility-state items=4 blocks="},
      {"style dirty", [](TPartialScene& P, int32_t) { P.St.DocumentDirtyFlags = THtmlDocumentDirtyFlags{hddfStyle}; },
       "eligibility-state"},
      {"two blocks", [](TPartialScene& P, int32_t I) { P.S.Items.Edit()[static_cast<size_t>(I)].SourceBlockCount = 2; },
       "eligibility-block-count"},
      {"text over a table row",
       [](TPartialScene& P, int32_t I) { P.S.Blocks[static_cast<size_t>(P.S.Items[static_cast<size_t>(I)].SourceBlockIndex)].Kind = mlbTableRow; },
       "eligibility-block-kind"},
      {"clear both",
       [](TPartialScene& P, int32_t I) { P.S.Blocks[static_cast<size_t>(P.S.Items[static_cast<size_t>(I)].SourceBlockIndex)].ClearKind = mcBoth; },
       "eligibility-float-clear"},
      {"emptied paragraph", [](TPartialScene& P, int32_t I) { P.S.Items.Edit()[static_cast<size_t>(I)].TextTokens.clear(); },
       "eligibility-empty-text"},
      {"emptied paragraph of fixed height",
       [](TPartialScene& P, int32_t I) {
         P.S.Items.Edit()[static_cast<size_t>(I)].TextTokens.clear();
         P.S.Blocks[static_cast<size_t>(P.S.Items[static_cast<size_t>(I)].SourceBlockIndex)].HeightPx = 20;
       },
       ""},
      {"source block out of range", [](TPartialScene& P, int32_t I) { P.S.Items.Edit()[static_cast<size_t>(I)].SourceBlockIndex = 99; },
       "eligibility-source-block"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TPartialScene p;
    p.Load(kPage);
    ASSERT_EQ(p.S.Items.size(), 4u);
    const int32_t item = p.ItemOfBlock(1);  // "Beta"
    p.MarkItemLayoutDirty(item);
    c.Change(p, item);
    std::vector<int32_t> candidates;
    const bool eligible = p.Partial().CheckPartialLayoutEligibility(candidates);
    EXPECT_EQ(eligible, c.Reason.empty()) << p.St.LastRejectReason;
    EXPECT_EQ(p.St.LastRejectReason.substr(0, c.Reason.size()), c.Reason);
    if (eligible) {
      EXPECT_EQ(candidates, (std::vector<int32_t>{item}));
    }
  }
}

TEST_F(HtmlPartialLayout, CandidatesFollowTheFirstDirtyFragmentOfEachItem) {
  TPartialScene p;
  p.Load(kPage);
  const int32_t table = p.ItemOfBlock(2), beta = p.ItemOfBlock(1);
  ASSERT_EQ(p.S.Items[static_cast<size_t>(table)].Kind, mpiTableGroup);
  p.MarkItemLayoutDirty(table);
  p.MarkItemLayoutDirty(beta);
  // A second dirty fragment of the table (a cell) adds no candidate.
  for (size_t f = 0; f < p.S.LayoutFragments.size(); ++f)
    if (p.S.LayoutFragments[f].ItemIndex == table && p.S.LayoutFragments[f].Kind == mlfTableCell)
      p.S.DirtyFragmentFlags[f] = THtmlDocumentDirtyFlags{hddfLayout};
  std::vector<int32_t> candidates;
  ASSERT_TRUE(p.Partial().CheckPartialLayoutEligibility(candidates)) << p.St.LastRejectReason;
  const bool betaFirst = p.S.ItemRootFragmentIndexes[static_cast<size_t>(beta)] <
                         p.S.ItemRootFragmentIndexes[static_cast<size_t>(table)];
  const std::vector<int32_t> want = betaFirst ? std::vector<int32_t>{beta, table} : std::vector<int32_t>{table, beta};
  EXPECT_EQ(candidates, want);
}

TEST_F(HtmlPartialLayout, DriverRefusalsLeaveTheirReason) {
  struct TCase {
    const char* Name;
    std::u16string Html;
    bool AllowFastPass, Placeholders, StructureOnly, Editing;
    std::string Reason;
  };
  const std::u16string floatPage =
      u"<div style=\"float:left;width:60px;height:40px;background:#c00\"></div><p>Beta text</p><p>more</p>";
  const TCase cases[] = {
      {"fast pass", kPage, true, false, false, true, "deferred-scene"},
      {"placeholders", kPage, false, true, false, true, "deferred-scene"},
      {"a float elsewhere", floatPage, false, false, false, true, "float-layout"},
      {"structure-only signatures outside an edit", kPage, false, false, true, false, "scene-fragment-root-signature"},
      {"unchanged item outside an edit", kPage, false, false, false, false, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TPartialScene p;
    p.Load(c.Html);
    if (c.StructureOnly) BuildPaintLayers(p.S, true);
    p.St.SceneUsesDeferredContentPlaceholders = c.Placeholders;
    p.St.Edit.TextUpdateActive = c.Editing;
    p.St.LastRejectReason = "left from before";
    const int32_t item = p.ItemOfBlock(c.Html == kPage ? 1 : 1);
    ASSERT_GE(item, 0);
    p.MarkItemLayoutDirty(item);
    const bool done = p.Partial().TryPartialLayoutUpdate(c.AllowFastPass);
    EXPECT_EQ(done, c.Reason.empty());
    EXPECT_EQ(p.St.LastRejectReason, c.Reason);
    if (done) {
      EXPECT_EQ(p.St.LastLoadTrace.rfind("editable-partial candidates=1 changed=1 shifted=0 fast=False", 0), 0u)
          << p.St.LastLoadTrace;
    }
  }
}

// The trace of typed text: the fast path re-lays out only the last line of a one-run paragraph.
TEST_F(HtmlPartialLayout, TypingAtTheEndOfAParagraphTakesTheFastPath) {
  struct TCase {
    const char* Name;
    int32_t From;  // into the run; -1: its end
    std::u16string Text;
    bool Fast;
  };
  const TCase cases[] = {
      {"a letter at the end", -1, u"s", true},
      {"a letter in the middle", 3, u"s", false},
      {"a line break at the end", -1, u"a\nb", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TPartialScene p;
    p.Load(kPage);
    const THtmlLayoutRun* run = p.FindRun(u"Alpha");
    const int32_t at = c.From < 0 ? run->SourceTextOffset + run->SourceTextLength : run->SourceTextOffset + c.From;
    const bool applied = p.Replace({run->SourceNodeId, at, run->SourceNodeId, at}, c.Text, u"");
    if (c.Text.find(u'\n') != std::u16string::npos) {
      EXPECT_FALSE(applied);  // line breaks are structural edits
      continue;
    }
    ASSERT_TRUE(applied);
    EXPECT_NE(p.St.LastLoadTrace.find(c.Fast ? "fast=True" : "fast=False"), std::string::npos) << p.St.LastLoadTrace;
    EXPECT_NE(p.St.LastLoadTrace.find("partial=True snapshot=deferred"), std::string::npos) << p.St.LastLoadTrace;
  }
}

// Edits the text replacement refuses before it changes anything.
TEST_F(HtmlPartialLayout, HostileReplacementsChangeNothing) {
  TPartialScene p;
  p.Load(kPage);
  const THtmlLayoutRun alpha = *p.FindRun(u"Alpha"), beta = *p.FindRun(u"Beta");
  const std::string before = StructureText(p.S);
  struct TCase {
    const char* Name;
    THtmlTextSourceRange Range;
    std::u16string Text;
  };
  const TCase cases[] = {
      {"two paragraphs", {alpha.SourceNodeId, alpha.SourceTextOffset, beta.SourceNodeId, beta.SourceTextOffset}, u"x"},
      {"unknown node", {987654321, 0, 987654321, 0}, u"x"},
      {"node zero", {0, 0, 0, 0}, u"x"},
      {"offset past the run", {beta.SourceNodeId, beta.SourceTextOffset + 99, beta.SourceNodeId, beta.SourceTextOffset + 99}, u"x"},
      {"negative offset", {beta.SourceNodeId, -1, beta.SourceNodeId, 0}, u"x"},
      {"end before start", {beta.SourceNodeId, beta.SourceTextOffset + 2, beta.SourceNodeId, beta.SourceTextOffset + 1}, u"x"},
      {"carriage return", {beta.SourceNodeId, beta.SourceTextOffset, beta.SourceNodeId, beta.SourceTextOffset}, u"a\rb"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_FALSE(p.Replace(c.Range, c.Text, u""));
    EXPECT_EQ(StructureText(p.S), before);
  }
  // A megabyte typed at once is laid out like any other paragraph: the scene still equals a fresh build.
  const std::u16string big(1 << 20, u'w');
  const int32_t end = beta.SourceTextOffset + beta.SourceTextLength;
  ASSERT_TRUE(p.Replace({beta.SourceNodeId, end, beta.SourceNodeId, end}, big, u""));
  EXPECT_EQ(p.FindRun(u"Beta")->Text.size(), 4 + big.size());
}

// Thousands of keystrokes keep the structure the size of the document's.
TEST_F(HtmlPartialLayout, ManyEditsDoNotGrowTheStructure) {
  TPartialScene p;
  p.Load(kPage);
  const size_t fragments = p.S.LayoutFragments.size(), layers = p.S.PaintLayers.size();
  const size_t clipNodes = p.S.ClipNodes.size();
  for (int32_t i = 0; i < 10000; ++i) {
    const THtmlLayoutRun* run = p.FindRun(u"Beta");
    const int32_t end = run->SourceTextOffset + run->SourceTextLength;
    // Type a letter and delete it again.
    if (i % 2 == 0)
      ASSERT_TRUE(p.Replace({run->SourceNodeId, end, run->SourceNodeId, end}, u"q", u""));
    else
      ASSERT_TRUE(p.Replace({run->SourceNodeId, end - 1, run->SourceNodeId, end}, u"", u""));
  }
  EXPECT_EQ(p.FullBuilds, 1);
  EXPECT_EQ(p.S.LayoutFragments.size(), fragments);
  EXPECT_EQ(p.S.PaintLayers.size(), layers);
  EXPECT_EQ(p.S.ClipNodes.size(), clipNodes);
}

TEST_F(HtmlPartialLayout, GrownParagraphPatchesTheKernelWithALineBox) {
  TPartialScene p;
  p.Load(kPage);
  const int32_t item = p.ItemOfBlock(0);
  const THtmlPaintItem old = p.S.Items[static_cast<size_t>(item)];
  const THtmlLayoutKernel& kernel = *p.S.LayoutKernel;
  const int32_t F = kernel.BlockToFragmentIndexes[0];
  for (float growth : {18.0f, 70.0f, -10.0f}) {
    SCOPED_TRACE(growth);
    THtmlPaintItem grown = old;
    grown.Rect.Bottom += growth;
    THtmlLayoutKernel patched;
    const bool ok = p.Partial().TryPatchKernelForGrownLine(grown, old, 0, patched);
    EXPECT_EQ(ok, growth == 18.0f);
    if (!ok) continue;
    ASSERT_EQ(patched.Fragments.size(), kernel.Fragments.size() + 1);
    const THtmlNgFragment& line = patched.Fragments.back();
    EXPECT_EQ(line.Kind, mnfLineBox);
    EXPECT_EQ(line.ParentIndex, F);
    EXPECT_FLOAT_EQ(line.Bounds.Height(), 18);
    EXPECT_TRUE(line.SourceNodePath.ends_with(u"/partial-line"));
    EXPECT_FLOAT_EQ(patched.Fragments[static_cast<size_t>(F)].BorderBox.Height(),
                    kernel.Fragments[static_cast<size_t>(F)].BorderBox.Height() + 18);
    EXPECT_FLOAT_EQ(patched.EstimatedContentHeight, kernel.EstimatedContentHeight + 18);
    // Every later block moved down by the growth, with its children.
    for (int32_t b = 1; b < static_cast<int32_t>(p.S.Blocks.size()); ++b) {
      TRectF a, n, content;
      if (!TryGetKernelBlockBoxes(kernel, b, a, content)) continue;
      ASSERT_TRUE(TryGetKernelBlockBoxes(patched, b, n, content));
      EXPECT_NEAR(n.Top - a.Top, 18, 0.01) << b;
    }
  }
}

TEST_F(HtmlPartialLayout, SelectionTokensArePatchedOnlyAtOneMatch) {
  auto token = [](float x, float y, const char16_t* text, int32_t offset) {
    THtmlTextLayoutToken t;
    t.Rect = {x, y, x + 30, y + 16};
    t.Text = text;
    t.SourceNodeId = 7;
    t.SourceTextOffset = offset;
    t.SourceTextLength = static_cast<int32_t>(t.Text.size());
    return t;
  };
  THtmlPaintItem old, grown;
  old.TextTokens = {token(0, 0, u"ab", 0)};
  grown.TextTokens = {token(0, 0, u"abc", 0), token(0, 16, u"de", 3)};
  auto selectable = [](const THtmlPaintItem& I) {
    THtmlSelectableTokens out;
    for (const THtmlTextLayoutToken& t : I.TextTokens) {
      THtmlSelectableTextToken s;
      EXPECT_TRUE(TryMakeSelectableTextToken(t, false, s));
      out.push_back(s);
    }
    return out;
  };
  THtmlSelectableTextToken other;
  other.Rect = {0, 100, 10, 116};
  other.SourceNodeId = 9;
  THtmlSelectableTokens once = {other};
  once.insert(once.begin(), selectable(old).front());
  ASSERT_TRUE(PatchSelectionTokens(once, old, grown));
  ASSERT_EQ(once.size(), 3u);
  EXPECT_EQ(once[0].Text, u"abc");
  EXPECT_TRUE(once[0].StartsTextBlock);  // the first token of a text item
  EXPECT_EQ(once[1].Text, u"de");
  EXPECT_EQ(once[2].SourceNodeId, 9u);
  THtmlSelectableTokens twice = {selectable(old).front(), other, selectable(old).front()};
  EXPECT_FALSE(PatchSelectionTokens(twice, old, grown));

  // A zero-width structural break becomes an 8 px object on the reading side of its edge.
  for (bool rtl : {false, true}) {
    THtmlTextLayoutToken br;
    br.IsStructuralBreak = true;
    br.Rect = {50, 0, 50, 16};
    br.TextDirection = rtl ? mtdRtl : mtdLtr;
    THtmlSelectableTextToken s;
    ASSERT_TRUE(TryMakeSelectableTextToken(br, false, s));
    EXPECT_EQ(s.Rect.Left, rtl ? 42 : 50);
    EXPECT_EQ(s.Rect.Right, rtl ? 50 : 58);
    EXPECT_TRUE(s.IsObject && s.IsLineBreak);
    EXPECT_EQ(s.Text, u"\xFFFC");
  }
}

TEST_F(HtmlPartialLayout, AdjacentTokensOfOneNodeMergeOnlyDuringAnEditThatAddedTokens) {
  THtmlTextLayoutToken hello, world;
  hello.Text = u"Hello";
  hello.Rect = {0, 0, 40, 16};
  hello.SourceNodeId = 3;
  hello.SourceTextLength = 5;
  world = hello;
  world.Text = u" world";
  world.Rect = {40.3f, 0, 90, 16};
  world.SourceTextOffset = 5;
  world.SourceTextLength = 6;
  THtmlPaintItem old, fresh;
  old.TextTokens = {hello};
  fresh.TextTokens = {hello, world};
  THtmlSceneStructure s;
  THtmlPartialLayoutState st;
  TPartialScene host;
  THtmlPartialLayout partial(s, s.Blocks, st, host);
  THtmlPaintItem copy = fresh;
  EXPECT_FALSE(partial.MergeAdjacentTextTokens(old, copy));  // not editing
  st.Edit.TextUpdateActive = true;
  ASSERT_TRUE(partial.MergeAdjacentTextTokens(old, copy));
  ASSERT_EQ(copy.TextTokens.size(), 1u);
  EXPECT_EQ(copy.TextTokens[0].Text, u"Hello world");
  EXPECT_EQ(copy.TextTokens[0].SourceTextLength, 11);
  EXPECT_FLOAT_EQ(copy.TextTokens[0].Rect.Right, 90);
  copy = fresh;
  EXPECT_FALSE(partial.MergeAdjacentTextTokens(fresh, copy));  // as many tokens as before
  world.SourceTextOffset = 6;  // a gap in the source
  copy.TextTokens = {hello, world};
  EXPECT_FALSE(partial.MergeAdjacentTextTokens(old, copy));
}

// Each change of a rebuilt item's inner shape that the partial update must refuse, and which of
// them a text edit lets pass (during an edit the tokens are not compared and their count may
// change; the table's cell grid still must stay).
TEST_F(HtmlPartialLayout, ChildShapeRefusesChangedInnerShapes) {
  TPartialScene p;
  p.Load(kPage);
  const int32_t para = p.ItemOfBlock(0);
  int32_t table = -1;
  for (size_t i = 0; i < p.S.Items.size(); ++i)
    if (p.S.Items[i].Kind == mpiTableRow || p.S.Items[i].Kind == mpiTableGroup) table = static_cast<int32_t>(i);
  ASSERT_GE(para, 0);
  ASSERT_GE(table, 0);
  ASSERT_GE(p.S.Items[static_cast<size_t>(para)].TextTokens.size(), 2u);
  ASSERT_FALSE(p.S.Items[static_cast<size_t>(table)].Table().TableCells.empty());
  struct TCase {
    const char* Name;
    bool Table;
    std::function<void(THtmlPaintItem&)> Change;
    bool PassesOutsideAnEdit, PassesInAnEdit;
  };
  const TCase cases[] = {
      {"unchanged paragraph", false, [](THtmlPaintItem&) {}, true, true},
      {"unchanged table", true, [](THtmlPaintItem&) {}, true, true},
      {"another kind", false, [](THtmlPaintItem& I) { I.Kind = mpiContainer; }, false, false},
      {"a token more", false, [](THtmlPaintItem& I) { I.TextTokens.push_back(I.TextTokens.back()); }, false, true},
      {"a token's source length", false, [](THtmlPaintItem& I) { ++I.TextTokens[0].SourceTextLength; }, false, true},
      {"a token's collapsible whitespace", false,
       [](THtmlPaintItem& I) { I.TextTokens[1].IsCollapsibleWhitespace = !I.TextTokens[1].IsCollapsibleWhitespace; },
       false, true},
      {"a break token appears", false, [](THtmlPaintItem& I) { I.HasTextBreakToken = !I.HasTextBreakToken; }, false,
       false},
      {"a row rect more", true, [](THtmlPaintItem& I) { I.EditTable().TableRowRects.push_back({}); }, false, false},
      {"a cell rect more", true, [](THtmlPaintItem& I) { I.EditTable().CellRects.push_back({}); }, false, false},
      {"a cell more", true, [](THtmlPaintItem& I) { I.EditTable().TableCells.push_back(I.Table().TableCells.back()); },
       false, false},
      {"a cell item more", true, [](THtmlPaintItem& I) { I.EditTable().CellItems.push_back({}); }, false, false},
      {"a cell in another column", true, [](THtmlPaintItem& I) { ++I.EditTable().TableCells[0].ColumnIndex; }, false,
       false},
      {"a cell spanning a row more", true, [](THtmlPaintItem& I) { ++I.EditTable().TableCells[0].RowSpan; }, false,
       false},
      {"a cell continuing a span", true,
       [](THtmlPaintItem& I) {
         I.EditTable().TableCells[0].IsSpanContinuation = !I.Table().TableCells[0].IsSpanContinuation;
       },
       false, false},
      {"a cell's clipped text", true,
       [](THtmlPaintItem& I) { I.EditTable().TableCells[0].HasClippedText = !I.Table().TableCells[0].HasClippedText; },
       false, true},
      {"a cell's resume signature", true,
       [](THtmlPaintItem& I) { I.EditTable().TableCells[0].ContentResumeSignature += u"x"; }, false, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const THtmlPaintItem& old = p.S.Items[static_cast<size_t>(c.Table ? table : para)];
    THtmlPaintItem rebuilt = old;
    c.Change(rebuilt);
    for (const bool editing : {false, true}) {
      p.St.Edit.TextUpdateActive = editing;
      EXPECT_EQ(p.Partial().SameItemChildShape(old, rebuilt), editing ? c.PassesInAnEdit : c.PassesOutsideAnEdit)
          << (editing ? "in an edit" : "outside an edit");
    }
  }
}

// A rebuilt box stays where it was when each of the two boxes lies within the other grown by
// half a pixel on every side.
TEST(HtmlPartialLayoutGeometry, SameSceneRectToleratesHalfAPixel) {
  const TRectF box{10, 20, 110, 60};
  const struct {
    const char* Name;
    TRectF Other;
    bool Same;
  } cases[] = {
      {"the same box", box, true},
      {"moved by half a pixel", {10.5f, 19.5f, 110.5f, 59.5f}, true},
      {"shrunk by half a pixel", {10.5f, 20.5f, 109.5f, 59.5f}, true},
      {"moved by more", {10.6f, 20, 110.6f, 60}, false},
      {"taller", {10, 20, 110, 61}, false},
      {"inside and smaller", {20, 30, 100, 50}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SameSceneRect(box, c.Other), c.Same) << c.Name;
    EXPECT_EQ(SameSceneRect(c.Other, box), c.Same) << c.Name << " (the other way)";
  }
}

TEST_F(HtmlPartialLayout, FixedBoxesTolerateCutOffText) {
  THtmlLayoutBlock block;
  THtmlPaintItem old;
  old.Rect = {0, 0, 100, 40};
  old.OverflowHidden = true;
  old.HasTextBreakToken = true;
  THtmlPaintItem taller = old;
  taller.Rect.Bottom += 12;
  EXPECT_TRUE(AcceptFixedBoxGeometry(block, old, taller));
  THtmlPaintItem wider = taller;
  wider.Rect.Right += 3;
  EXPECT_FALSE(AcceptFixedBoxGeometry(block, old, wider));
  old.HasTextBreakToken = false;
  EXPECT_FALSE(AcceptFixedBoxGeometry(block, old, taller));

  THtmlPaintItem table, rebuilt;
  table.EditTable().CellRects = {{0, 0, 5, 5}};
  table.EditTable().TableRowRects = {{0, 0, 9, 9}};
  table.EditTable().TableCells.resize(1);
  table.EditTable().TableCells[0].Rect = {1, 1, 2, 2};
  rebuilt.EditTable().CellRects = {{0, 0, 50, 50}, {1, 1, 1, 1}};
  rebuilt.EditTable().TableRowRects = {{0, 0, 90, 90}};
  rebuilt.EditTable().TableCells.resize(1);
  KeepOldTableRects(rebuilt, table);
  EXPECT_EQ(rebuilt.Table().CellRects.size(), 2u);  // another count: kept as built
  EXPECT_EQ(rebuilt.Table().TableRowRects[0].Right, 9);
  EXPECT_EQ(rebuilt.Table().TableCells[0].Rect.Right, 2);
}

// The geometry refresh walks everything only for a large share of changed items.
TEST_F(HtmlPartialLayout, GeometryRefreshTakesTheFullPassForMostOfALargeScene) {
  struct TCase {
    size_t Changed, Total;
    bool Full;
  };
  const TCase cases[] = {{200, 300, true}, {200, 1000, false}, {100, 150, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Total);
    THtmlSceneStructure s;
    for (size_t i = 0; i < c.Total; ++i) {
      THtmlPaintItem item;
      item.Kind = mpiRule;
      item.Rect = {0, 10.0f * i, 100, 10.0f * i + 8};
      item.PaintOrder = static_cast<int32_t>(i);
      s.Items.Edit().push_back(item);
    }
    BuildPaintLayers(s, false);
    std::vector<int32_t> changed;
    for (size_t i = 0; i < c.Changed; ++i) {
      changed.push_back(static_cast<int32_t>(i));
      OffsetPaintItem(s.Items.Edit()[i], 0, 5);
    }
    THtmlPartialLayoutState st;
    TPartialScene host;
    THtmlPartialLayout partial(s, s.Blocks, st, host);
    partial.RefreshChangedItemFragments(changed);
    EXPECT_EQ(partial.RefreshSceneGeometry(changed), c.Full);
    // Either way the chunks hold the moved items.
    TRectF all;
    for (const THtmlPaintChunk& k : s.PaintChunks) all = UnionSceneRects(all, k.Bounds);
    EXPECT_FLOAT_EQ(all.Top, 5);
  }
}

TEST_F(HtmlPartialLayout, ShiftedFragmentsMoveByTheLastOffsetOfTheirItem) {
  THtmlSceneStructure s;
  for (int i = 0; i < 3; ++i) {
    THtmlPaintItem item;
    item.Kind = mpiRule;
    item.Rect = {0, 10.0f * i, 100, 10.0f * i + 8};
    s.Items.Edit().push_back(item);
  }
  BuildPaintLayers(s, false);
  const std::vector<THtmlLayoutFragment> before = s.LayoutFragments;
  THtmlPartialLayoutState st;
  TPartialScene host;
  THtmlPartialLayout(s, s.Blocks, st, host).OffsetShiftedItemFragments({1, 1}, {{0, 3}, {0, 7}});
  for (size_t f = 0; f < before.size(); ++f)
    EXPECT_FLOAT_EQ(s.LayoutFragments[f].Bounds.Top - before[f].Bounds.Top, before[f].ItemIndex == 1 ? 7 : 0) << f;
  // Offsets of another length move nothing.
  THtmlPartialLayout(s, s.Blocks, st, host).OffsetShiftedItemFragments({0}, {});
  EXPECT_FLOAT_EQ(s.LayoutFragments[0].Bounds.Top, before[0].Bounds.Top);
}

// The viewport applies a host's text edits through its lifecycle: the layout phase takes the
// partial update, no scene is built, and the scene equals a fresh viewport's of the edited HTML.
TEST_F(HtmlPartialLayout, ViewportAppliesTextEditsWithoutBuildingTheScene) {
  ClearViewerSceneCaches();
  auto load = [](THtmlViewerViewportCore& V, const std::u16string& AHtml) {
    V.SetControlSize(TPartialScene::kWidth + 24, 600);
    V.SetEditable(true);
    V.LoadHtml(AHtml);
  };
  THtmlViewerViewportCore edited;
  load(edited, kPage);
  ASSERT_FALSE(edited.SceneStructure().PaintLayers.empty());
  const int64_t builds = edited.SceneBuildCount();
  std::u16string html = kPage;
  for (const std::u16string& typed : {std::u16string(u"s"), std::u16string(u" and a longer tail of words to wrap")}) {
    SCOPED_TRACE(std::string(typed.begin(), typed.end()));
    const THtmlLayoutRun* run = nullptr;
    for (const THtmlLayoutBlock& b : edited.Blocks())
      for (const THtmlLayoutRun& r : b.Runs)
        if (!run && r.Text.find(u"Alpha") != std::u16string::npos) run = &r;
    ASSERT_NE(run, nullptr);
    const int32_t end = run->SourceTextOffset + run->SourceTextLength;
    const size_t at = html.find(u"</p>");
    html.insert(at, typed);
    ASSERT_TRUE(edited.TryApplyEditableTextReplacement({run->SourceNodeId, end, run->SourceNodeId, end}, typed, html,
                                                       false));
    EXPECT_TRUE(edited.LastLayoutUsedPartialUpdate()) << edited.LastPartialLayoutRejectReason();
    EXPECT_EQ(edited.SceneBuildCount(), builds);
    EXPECT_EQ(edited.LastLoadTrace().rfind("editable-text ", 0), 0u) << edited.LastLoadTrace();
    EXPECT_NE(edited.LastLoadTrace().find("snapshot=current editable-partial candidates=1"), std::string::npos)
        << edited.LastLoadTrace();
    THtmlViewerViewportCore fresh;
    load(fresh, html);
    const std::string a = StructureText(edited.SceneStructure()), b = StructureText(fresh.SceneStructure());
    EXPECT_TRUE(a == b) << FirstDifference(a, b);
    EXPECT_EQ(edited.Items().size(), fresh.Items().size());
    EXPECT_FLOAT_EQ(edited.CanvasHeight(), fresh.CanvasHeight());
  }
  // A refused edit changes nothing and builds nothing.
  EXPECT_FALSE(edited.TryApplyEditableTextReplacement({42424242, 0, 42424242, 0}, u"x", u"", false));
  EXPECT_EQ(edited.SceneBuildCount(), builds);

  ClearViewerSceneCaches();
}

// Return through the viewport's structural update, then a letter typed into the new paragraph:
// neither builds the scene, and the result equals a fresh viewport. (A table of several rows has
// one item for several blocks, which the structural update refuses.)
TEST_F(HtmlPartialLayout, ViewportSplitsAParagraphWithoutBuildingTheScene) {
  ClearViewerSceneCaches();
  auto load = [](THtmlViewerViewportCore& V, const std::u16string& AHtml) {
    V.SetControlSize(TPartialScene::kWidth + 24, 600);
    V.SetEditable(true);
    V.LoadHtml(AHtml);
  };
  std::u16string html = u"<p>Alpha text</p><p>Beta</p><p>Gamma closes</p>";
  THtmlViewerViewportCore edited;
  load(edited, html);
  const int64_t builds = edited.SceneBuildCount();
  THtmlViewerViewportCore tables;
  load(tables, kPage);
  const THtmlLayoutRun& gamma = tables.Blocks().back().Runs.front();
  const THtmlTextSourceRange at{gamma.SourceNodeId, 1, gamma.SourceNodeId, 1};
  EXPECT_FALSE(tables.TryApplyEditableStructuralUpdate(at, at, kPage));

  // Return in the middle of "Beta" through the structural update, then a letter typed after it.
  const THtmlLayoutRun* beta = nullptr;
  for (const THtmlLayoutBlock& b : edited.Blocks())
    for (const THtmlLayoutRun& r : b.Runs)
      if (!beta && r.Text == u"Beta") beta = &r;
  ASSERT_NE(beta, nullptr);
  const THtmlTextSourceRange split{beta->SourceNodeId, beta->SourceTextOffset + 2, beta->SourceNodeId,
                                   beta->SourceTextOffset + 2};
  html.replace(html.find(u"<p>Beta</p>"), 11, u"<p>Be</p><p>ta</p>");
  ASSERT_TRUE(edited.TryApplyEditableStructuralUpdate(split, split, html));
  EXPECT_EQ(edited.SceneBuildCount(), builds);
  EXPECT_EQ(edited.LifecyclePhase(), hdlpComplete);
  EXPECT_EQ(edited.LastLoadTrace().rfind("editable-structure blocks=", 0), 0u) << edited.LastLoadTrace();
  const THtmlLayoutRun* ta = nullptr;
  for (const THtmlLayoutBlock& b : edited.Blocks())
    for (const THtmlLayoutRun& r : b.Runs)
      if (!ta && r.Text == u"ta") ta = &r;
  ASSERT_NE(ta, nullptr);
  const int32_t taEnd = ta->SourceTextOffset + ta->SourceTextLength;
  html.replace(html.find(u"<p>ta</p>"), 9, u"<p>tax</p>");
  ASSERT_TRUE(edited.TryApplyEditableTextReplacement({ta->SourceNodeId, taEnd, ta->SourceNodeId, taEnd}, u"x", html,
                                                     false));
  EXPECT_TRUE(edited.LastLayoutUsedPartialUpdate()) << edited.LastPartialLayoutRejectReason();
  EXPECT_EQ(edited.SceneBuildCount(), builds);
  THtmlViewerViewportCore fresh;
  load(fresh, html);
  const std::string a = StructureText(edited.SceneStructure()), b = StructureText(fresh.SceneStructure());
  EXPECT_TRUE(a == b) << FirstDifference(a, b);
  EXPECT_FLOAT_EQ(edited.CanvasHeight(), fresh.CanvasHeight());
  ClearViewerSceneCaches();
}

// The edited viewport painted into a bitmap equals the freshly loaded one pixel for pixel.
TEST_F(HtmlPartialLayout, EditedViewportPaintsLikeAFreshOne) {
  ClearViewerSceneCaches();
  auto load = [](THtmlViewerViewportCore& V, const std::u16string& AHtml) {
    V.SetControlSize(TPartialScene::kWidth + 24, 400);
    V.SetEditable(true);
    V.LoadHtml(AHtml);
  };
  std::u16string html = u"<p>Alpha text</p><p style=\"background:#eef\">Beta</p><p>Gamma closes</p>";
  THtmlViewerViewportCore edited;
  load(edited, html);
  TBitmap warm(TPartialScene::kWidth + 24, 400);
  edited.PaintSceneToCanvas(&warm.Canvas(), {0, 0, TPartialScene::kWidth + 24, 400});  // layer bitmaps exist
  const THtmlLayoutRun* beta = nullptr;
  for (const THtmlLayoutBlock& b : edited.Blocks())
    for (const THtmlLayoutRun& r : b.Runs)
      if (!beta && r.Text == u"Beta") beta = &r;
  ASSERT_NE(beta, nullptr);
  const int32_t end = beta->SourceTextOffset + beta->SourceTextLength;
  html.replace(html.find(u"Beta</p>"), 8, u"Beta and many more words that wrap the paragraph onto a second line</p>");
  ASSERT_TRUE(edited.TryApplyEditableTextReplacement(
      {beta->SourceNodeId, end, beta->SourceNodeId, end},
      u" and many more words that wrap the paragraph onto a second line", html, false));
  ASSERT_TRUE(edited.LastLayoutUsedPartialUpdate()) << edited.LastPartialLayoutRejectReason();
  THtmlViewerViewportCore fresh;
  load(fresh, html);
  TBitmap a(TPartialScene::kWidth + 24, 400), b(TPartialScene::kWidth + 24, 400);
  edited.PaintSceneToCanvas(&a.Canvas(), {0, 0, TPartialScene::kWidth + 24, 400});
  fresh.PaintSceneToCanvas(&b.Canvas(), {0, 0, TPartialScene::kWidth + 24, 400});
  int64_t differing = 0;
  for (int32_t y = 0; y < a.Height(); ++y)
    for (int32_t x = 0; x < a.Width(); ++x) differing += a.Pixel(x, y) != b.Pixel(x, y) ? 1 : 0;
  EXPECT_EQ(differing, 0);
  ClearViewerSceneCaches();
}

// An edit that arrives while the first paint of a heavy document is still queued finds no scene
// to patch and is refused; once the scene is built the same edit applies.
TEST_F(HtmlPartialLayout, EditWhileTheSceneBuildIsPendingIsRefused) {
  ClearViewerSceneCaches();
  std::u16string html = u"<p>Start</p>";
  for (int i = 0; i < 200; ++i) html += u"<p>filler paragraph text number</p>";
  THtmlViewerViewportCore v;
  v.SetControlSize(TPartialScene::kWidth + 24, 400);
  v.SetEditable(true);
  v.SetPreferDeferredFirstPaint(true);
  v.LoadHtml(html);
  const THtmlLayoutRun& start = v.Blocks().front().Runs.front();
  const THtmlTextSourceRange at{start.SourceNodeId, 5, start.SourceNodeId, 5};
  if (v.SceneStructure().Items.empty()) {
    EXPECT_FALSE(v.TryApplyEditableTextReplacement(at, u"x", u"", false));
    EXPECT_EQ(v.Blocks().front().Runs.front().Text, u"Start");
  }
  for (int i = 0; i < 8 && TThread::CheckSynchronize(); ++i) {
  }
  v.TimerFired(THtmlViewerTimer::ExactRefine);
  for (int i = 0; i < 8 && TThread::CheckSynchronize(); ++i) {
  }
  ASSERT_FALSE(v.SceneStructure().Items.empty());
  EXPECT_TRUE(v.TryApplyEditableTextReplacement(at, u"x", u"", false));
  EXPECT_EQ(v.Blocks().front().Runs.front().Text, u"Startx");
  ClearViewerSceneCaches();
}

// An edit the host has not serialised yet ("deferred") leaves the HTML as it was: a later full
// build of the edited blocks must neither come from the shared scene cache (the unedited scene)
// nor go into it (another viewer of the same HTML would show the edit).
TEST_F(HtmlPartialLayout, EditedBlocksStayOutOfTheSharedSceneCache) {
  ClearViewerSceneCaches();
  const std::u16string html = u"<p>Alpha</p><p>Beta</p>";
  auto load = [](THtmlViewerViewportCore& V, const std::u16string& AHtml) {
    V.SetControlSize(TPartialScene::kWidth + 24, 400);
    V.SetEditable(true);
    V.LoadHtml(AHtml);
  };
  auto shown = [](const THtmlViewerViewportCore& V) {
    std::u16string text;
    for (const THtmlPaintItem& item : V.Items())
      for (const THtmlTextLayoutToken& t : item.TextTokens) text += t.Text;
    return text;
  };
  auto editAndResize = [&](THtmlViewerViewportCore& V, float AWidth) {
    const THtmlLayoutRun& run = V.Blocks().front().Runs.front();
    const int32_t end = run.SourceTextOffset + run.SourceTextLength;
    EXPECT_TRUE(V.TryApplyEditableTextReplacement({run.SourceNodeId, end, run.SourceNodeId, end}, u"X", u"", false));
    // Another width lays the whole document out again.
    V.SetControlSize(AWidth, 400);
    V.HandleResize();
    V.TimerFired(THtmlViewerTimer::Resize);
  };
  const float narrow = TPartialScene::kWidth - 100, narrower = TPartialScene::kWidth - 160;
  // The unedited scene is cached at the narrow width before the edited viewer gets there.
  THtmlViewerViewportCore clean;
  clean.SetControlSize(narrow, 400);
  clean.SetEditable(true);
  clean.LoadHtml(html);
  THtmlViewerViewportCore edited;
  load(edited, html);
  const int64_t builds = edited.SceneBuildCount();
  editAndResize(edited, narrow);
  EXPECT_GT(edited.SceneBuildCount(), builds);
  EXPECT_NE(shown(edited).find(u"AlphaX"), std::u16string::npos);
  // The edited scene built at the narrower width is not handed to a viewer of the original HTML.
  editAndResize(edited, narrower);
  THtmlViewerViewportCore other;
  other.SetControlSize(narrower, 400);
  other.SetEditable(true);
  other.LoadHtml(html);
  EXPECT_EQ(shown(other).find(u"AlphaX"), std::u16string::npos);
  ClearViewerSceneCaches();
}

}  // namespace uHtmlViewerPartialLayout_test
