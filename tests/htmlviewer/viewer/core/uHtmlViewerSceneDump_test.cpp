// The scene dump: key order of every record kind as Python's JSON parser reads it, rectangles
// and texts through jq, the value encodings (rounding with ties to even, shortest numbers,
// colours, flags, enumeration fallbacks), token truncation, clip rectangles and counts, and the
// document-level key table of the viewport.
#include "htmlviewer/viewer/core/uHtmlViewerSceneDump.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "htmlviewer/paint/uHtmlViewerSelection.h"
#include "platform/fmx/graphics/zefFmx.Graphics.h"
#include "platform/rtl/zefRtl.Base64.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerSceneDump_test {

using zef::test::html::U;

// dir/p.html as "htmlprobe png" paints it AWidth wide, read back through Pillow: a string of
// "rrggbb" per pixel for each row; no rows when a step failed.
struct TProbeShot {
  // Both sizes stay 0 when a step fails, and they are set only after the row count has been
  // checked. A test that asserts a minimum H before it samples therefore never indexes into an
  // empty Rows.
  int W = 0, H = 0;
  std::vector<std::string> Rows;
  // A pixel takes six characters of its row, so x = 20 starts at character 120. Neither coordinate
  // is checked here: y must be below H and x below W, which the callers make sure of with an
  // assertion on the picture's size or with their loop bounds.
  std::string At(int x, int y) const { return Rows[static_cast<size_t>(y)].substr(static_cast<size_t>(x) * 6, 6); }
  // One channel (0 red, 1 green, 2 blue) of a pixel.
  int Channel(int x, int y, int AChannel) const { return std::stoi(At(x, y).substr(AChannel * 2, 2), nullptr, 16); }
};

TProbeShot ShootProbePng(const std::string& AProbe, const zef::test::TTempDir& ADir, int AWidth) {
  TProbeShot shot;
  const auto run = zef::test::RunProgram(
      {AProbe, "png", ADir.File("p.html"), ADir.File("p.png"), "--width=" + std::to_string(AWidth)});
  if (run.ExitCode != 0) {
    // ADD_FAILURE records the failure and carries on, which is needed because the ASSERT macros of
    // GoogleTest return without a value and cannot be used in a function that returns a shot. The
    // caller gets the empty shot and has to stop by itself.
    ADD_FAILURE() << run.Output;
    return shot;
  }
  const auto px = zef::test::RunProgram({"/usr/bin/python3", std::string(ZEF_SOURCE_DIR) + "/tests/htmlviewer/png_pixels.py",
                                         ADir.File("p.png"), ADir.File("p.txt")});
  if (px.ExitCode != 0) {
    ADD_FAILURE() << px.Output;
    return shot;
  }
  // The text begins with the width and the height, followed by one word per pixel row. Rows hold
  // no blanks, so reading with >> takes exactly one row at a time.
  std::istringstream in(zef::test::ReadText(ADir.File("p.txt")));
  int w = 0, h = 0;
  in >> w >> h;
  // Moving from row is fine inside the loop because >> clears the string before it fills it again.
  for (std::string row; in >> row;) shot.Rows.push_back(std::move(row));
  // A count that differs from the height in the header means the text was cut short or malformed.
  // The rows read so far are dropped, so the caller sees the same empty shot as after a failed
  // program.
  if (static_cast<int>(shot.Rows.size()) != h) {
    ADD_FAILURE() << shot.Rows.size() << " rows of " << h;
    shot.Rows.clear();
    return shot;
  }
  shot.W = w;
  shot.H = h;
  return shot;
}

// Builds a token 40 wide and 18 high whose style is the same for every call. Tokens made here thus
// differ only in text, node and left edge, and the node decides in the truncation test whether
// neighbours are merged.
THtmlTextLayoutToken Token(const std::u16string& AText, uint64_t ANode, float ALeft) {
  THtmlTextLayoutToken t;
  t.Text = AText;
  t.SourceNodeId = ANode;
  t.Rect = {ALeft, 20, ALeft + 40, 38};
  t.EditStyle()->FontSize = 16;
  t.EditStyle()->FontFamily = u"Arial";
  t.EditStyle()->FontColor = 0xFF000000u;
  // The length counts UTF-16 units, as the text is a u16string. The source offset keeps its
  // default; a test that wants two tokens to follow each other in one node has to set it, as the
  // merging test does with 3 after "Hel".
  t.SourceTextLength = static_cast<int32_t>(AText.size());
  return t;
}

// A scene with an item of every kind, a positioned and a transformed item, and one or two
// records of every derived kind; the arrays live here so that the source's views stay valid.
struct TDumpScene {
  std::vector<THtmlPaintItem> Items;
  THtmlLayoutKernel Kernel;
  std::vector<THtmlLayoutFragment> Fragments;
  std::vector<THtmlLayoutObject> Objects;
  THtmlFragmentTree TreeNodes;
  std::vector<THtmlPaintChunk> Chunks;
  std::vector<THtmlStackingContext> Contexts;
  std::vector<THtmlClipPropertyNode> Clips;
  std::vector<THtmlEffectPropertyNode> Effects;
  std::vector<THtmlTransformPropertyNode> Transforms;
  std::vector<THtmlPaintLayer> Layers;
  std::vector<THtmlDocumentDirtyFlags> DirtyFragments;
  // Both lists use the same record type. Which keys a probe gets in the dump is decided when it is
  // written, not by the record.
  std::vector<THtmlSceneProbe> TextProbes, ImageProbes;

  // The position of each item matters, since the tests address items by index: 0 is the only one
  // with a break token, 7 the only one with a local clip rectangle, and 1 to 6 have neither. A new
  // item belongs at the end, or the index-based expectations have to move with it.
  TDumpScene() {
    THtmlPaintItem text;
    text.Kind = mpiText;
    // The right edge is chosen for its rounding. The width is 110.125 - 10 = 100.125, which a
    // float holds exactly, so at two decimals it is a true tie and comes out as 100.12, not
    // 100.13.
    text.Rect = {10, 20, 110.125f, 40};
    text.Text = u"Hello world";
    text.FontStyles = kHtmlFontBold | kHtmlFontStrikeOut;
    // The tokens belong to nodes 1 and 2, so they are not merged and the second one can be read
    // back as textTokens[1], with left 60 and right 100.
    text.TextTokens = {Token(u"Hello", 1, 10), Token(u"world", 2, 60)};
    // The flag makes the item write its textBreakToken record; the other items show that the key
    // is left out without it.
    text.HasTextBreakToken = true;
    text.TextBreakTokenRecord.Mut().ParagraphIndex = 1;
    THtmlPaintItem rule;
    rule.Kind = mpiRule;
    rule.Rect = {10, 50, 310, 51};
    rule.StrokeColor = 0xFF808080u;
    THtmlPaintItem image;
    image.Kind = mpiImage;
    image.Rect = {10, 60, 74, 124};
    image.EditImage().ImageKey = u"img:logo";
    image.EditImage().ImageAlt = u"Logo";
    image.EditImage().ObjectFit = mofCover;
    THtmlPaintItem row;
    row.Kind = mpiTableRow;
    row.Rect = {10, 130, 310, 150};
    row.EditTable().Cells = {u"a", u"b"};
    row.EditTable().CellRects = {{10, 130, 160, 150}, {160, 130, 310, 150}};
    // A default row is enough here, because the tests look at the names and order of its keys and
    // not at its values.
    row.EditTable().TableRows = {THtmlPaintTableRow{}};
    row.EditTable().TableRowRects = {row.Rect};
    THtmlPaintItem group;
    group.Kind = mpiTableGroup;
    group.Rect = {10, 150, 310, 200};
    group.EditTable().TableKey = u"t1";
    group.EditTable().TableColumnWidths = {150, 150};
    THtmlPaintTableCellMeta cell;
    cell.Rect = {10, 150, 160, 200};
    cell.TextSnippet = u"c";
    // Gives the cell a break token too, so the cell's expected key list ends with textBreakToken.
    cell.HasTextBreakToken = true;
    group.EditTable().TableCells = {cell};
    group.EditTable().TableSolverTrace.RowHeights = {50};
    // One default adjustment puts a row-span record into the dump; with an empty list there would
    // be no object whose keys could be compared.
    group.EditTable().TableSolverTrace.RowSpanAdjustments = {THtmlPaintTableRowSpanAdjustment{}};
    THtmlPaintItem container;
    container.Kind = mpiContainer;
    container.Rect = {10, 210, 310, 260};
    container.EditNested().NestedHtml = u"<p>inner</p>";
    THtmlPaintItem positioned;
    positioned.Kind = mpiText;
    positioned.Text = u"Badge";
    // The item record has no key for the position kind, only for the z-index. The position kind
    // appears in the fragment, layout object, chunk and stacking context records.
    positioned.PositionKind = mpAbsolute;
    positioned.ZIndex = 3;
    positioned.Rect = {200, 5, 260, 25};
    THtmlPaintItem turned;
    turned.Kind = mpiText;
    turned.Text = u"Turned";
    turned.Rect = {10, 270, 110, 290};
    // The transform keys are written for items without a transform as well, so this item differs
    // from its neighbours in values, not in keys, as far as the transform goes. Its rectangle is
    // also dumped unrotated, as 100 by 20.
    turned.EditEffects().HasTransform = true;
    turned.EditEffects().TransformRotationDeg = 12.3456f;
    turned.Opacity = 0.5f;
    // This flag, not the rectangle's values, adds the localClipRect key to the item.
    turned.HasLocalClipRect = true;
    turned.LocalClipRect = {0, 0, 300, 300};
    Items = {text, rule, image, row, group, container, positioned, turned};

    Kernel.ConstraintSpaces.resize(1);
    // A grid is dumped under the name "block", so this also covers an enumeration value that has
    // no name of its own in the dump.
    Kernel.ConstraintSpaces[0].Kind = mncsGridFormattingContext;
    Kernel.Fragments.resize(1);
    Kernel.Fragments[0].ChildIndexes = {1, 2};
    // The second block has no fragment index and holds -1, which the dump keeps as it is: the
    // array reads [0,-1].
    Kernel.BlockToFragmentIndexes = {0, -1};
    // Rounds to a whole number at two decimals: 29000.4 becomes 29000 and then 290, written
    // without a fraction.
    Kernel.EstimatedContentHeight = 290.004f;

    Fragments.resize(2);
    // Only the second fragment has a clip. The expected key list for layout fragments has no
    // localClipRect, so it describes a fragment like the first one, and that one must stay without
    // a clip.
    Fragments[1].SetClip({.HasLocalClipRect = true});
    Objects.resize(1);
    Objects[0].ChildObjectIndexes = {3};
    TreeNodes.Build(1, [](size_t) { return -1; });
    Chunks.resize(1);
    Chunks[0].ItemIndexes = {0, 1};
    // The root context comes first and is left out of stackingContextCount, so these two contexts
    // give a count of 1 beside an array of 2.
    Contexts = {RootStackingContext(), THtmlStackingContext{}};
    Contexts[1].HasClipRect = true;
    Contexts[1].ClipRect = {1, 2, 3, 4};
    Clips = {RootClipPropertyNode()};
    Effects = {RootEffectPropertyNode()};
    Transforms = {RootTransformPropertyNode()};
    Layers.resize(1);
    // The first entry stays empty on purpose for the expectations: the dump lists only fragments
    // with a flag set, so dirtyFragments holds a single record with fragmentIndex 1 and
    // dirtyFragmentCount is 1 although the array has two entries.
    DirtyFragments.resize(2);
    DirtyFragments[1].Include(hddfLayout).Include(hddfPaint);
    // The fields are given by position: rectangle, text, image alt text, caption, image key and
    // link. A text probe leaves the three image fields empty, an image probe the text and the
    // link, so reordering the record's fields would silently swap these strings.
    TextProbes = {{{10, 20, 110, 40}, u"Hello world", {}, {}, {}, u"https://example.org/"}};
    ImageProbes = {{{10, 60, 74, 124}, {}, u"Logo", u"Caption", u"img:logo", {}}};
  }

  // Returns a light description that refers to this object's arrays, kernel and tree. The scene
  // must therefore outlive the source and must not be changed in size or moved while the source is
  // in use. The dirty flags of chunks, contexts and the rest are left at their defaults, which
  // makes their counts 0.
  THtmlSceneDumpSource Source() const {
    THtmlSceneDumpSource s;
    s.HtmlLength = 1234;
    s.BlockCount = 2;
    s.AvailableWidth = 799.5f;
    s.ContentHeight = 298;
    s.DocumentBackgroundColor = 0xFFF0F0F0u;
    s.LifecyclePhase = hdlpComplete;
    s.Items = Items;
    s.LayoutKernel = &Kernel;
    s.LayoutFragments = Fragments;
    s.LayoutObjects = Objects;
    s.FragmentTreeNodes = &TreeNodes;
    s.PaintChunks = Chunks;
    s.StackingContexts = Contexts;
    s.ClipNodes = Clips;
    s.EffectNodes = Effects;
    s.TransformNodes = Transforms;
    s.PaintLayers = Layers;
    s.DirtyFragmentFlags = DirtyFragments;
    s.TextProbes = TextProbes;
    s.ImageProbes = ImageProbes;
    return s;
  }
};

// Joins the member names with commas in the order the object stores them, so comparing the result
// checks order as well as presence. An object without members gives an empty string.
std::string Keys(const TJsonValue& AObject) {
  std::string s;
  for (size_t i = 0; i < AObject.Count(); ++i) s += (i ? "," : "") + AObject.Name(i);
  return s;
}

// Expected order of the document's own keys. Nearly all counts come before the arrays they
// describe; stackingContextCount is the one that follows its array. The list is written out a
// second time in the ViewportKeyTable test, so a new top-level key has to be added in both places.
const std::string kTopKeys =
    "sceneVersion,htmlLength,blockCount,availableWidth,contentHeight,documentBackgroundColor,allowRemoteImages,"
    "lifecyclePhase,dirtyFlags,preloadHintCount,preloadsQueued,preloadsCompleted,paintLayerCount,paintChunkCount,"
    "layoutKernelConstraintSpaceCount,layoutKernelFragmentCount,layoutFragmentCount,layoutObjectCount,"
    "fragmentTreeNodeCount,dirtyFragmentCount,dirtyLayoutObjectCount,dirtyPaintChunkCount,dirtyContextCount,"
    "dirtyPaintLayerCount,clipNodeCount,effectNodeCount,itemCount,transformNodeCount,items,"
    "layoutKernelConstraintSpaces,layoutKernelFragments,layoutKernelBlockToFragment,layoutKernelRootFragmentIndex,"
    "layoutKernelEstimatedContentHeight,layoutFragments,layoutObjects,fragmentTreeNodes,paintChunks,clipNodes,"
    "effectNodes,transformNodes,paintLayers,dirtyFragments,stackingContexts,stackingContextCount,textProbeCount,"
    "imageProbeCount,textProbes,imageProbes";
// Shared by the expected lists of items, layout fragments and layout objects, which all contain
// this run of keys unbroken. A change here changes what is expected of all three.
const std::string kTransformKeys =
    "transformTranslateX,transformTranslateY,transformScaleX,transformScaleY,transformRotationDeg,"
    "transformOriginX,transformOriginY,transformOriginXIsPercent,transformOriginYIsPercent,transformSkewXDeg,"
    "transformSkewYDeg,hasFilter,filterBlurPx,filterBrightness,filterGrayscale";

// The item keys; with the break token and the local clip rectangle where the item has them.
std::string ItemKeys(bool ABreakToken, bool ALocalClip) {
  // The explicit std::string makes the first operand a string, since two character pointers cannot
  // be added. Each optional key stands directly after the flag that announces it: textBreakToken
  // after hasTextBreakToken, localClipRect after hasLocalClipRect.
  return std::string(
             "index,kind,paintOrder,sourceBlockIndex,sourceBlockCount,rect,text,nestedHtmlLength,cellCount,rowCount,"
             "fillColor,strokeColor,strokeThickness,fontSize,fontFamily,fontColor,fontStyles,strikeThrough,"
             "paddingLeft,paddingTop,paddingRight,paddingBottom,textAlign,url,sourceNodeId,formControlKind,"
             "formControlKey,imageKey,imageWidthHint,imageHeightHint,imageAlt,imageCaption,objectFit,"
             "objectPositionX,objectPositionY,cornerRadius,hasShadow,textIndent,overflowHidden,visibilityHidden,"
             "hasTextBreakToken,") +
         (ABreakToken ? "textBreakToken," : "") + "opacity,hasLocalClipRect," + (ALocalClip ? "localClipRect," : "") +
         "isolationIsolate,hasTransform," + kTransformKeys +
         ",backgroundImageKey,backgroundSize,backgroundRepeat,backgroundPositionX,backgroundPositionY,floatKind,"
         "zIndex,textTokenCount,textTokensTruncated,textTokens,cellRects,tableRowRects,tableColumnWidths,"
         "tableCellSpacing,tableBorderCollapse,tableKey,tableCells,tableSolverTrace,tableRows";
}

// Writes the dump to a file, lets a Python script report the keys of each record kind, and
// compares them as whole strings. Going through an outside parser proves that the text is valid
// JSON and that the order survives in the text itself, not just in the value tree.
TEST(HtmlSceneDump, KeyOrderOfEveryRecordKind) {
  ZEF_REQUIRE_FILES("/usr/bin/python3");
  const TDumpScene scene;
  zef::test::TTempDir dir;
  zef::test::WriteText(dir.File("dump.json"), SceneDumpJsonText(SceneDumpToJson(scene.Source()), 2));
  const auto r =
      zef::test::RunProgram({"/usr/bin/python3", std::string(ZEF_SOURCE_DIR) + "/tests/htmlviewer/scene_dump_keys.py",
                             dir.File("dump.json")});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  std::map<std::string, std::string> keys;
  std::istringstream lines(r.Output);
  for (std::string line; std::getline(lines, line);) {
    // The script's lines have the form kind, tab, comma-separated keys. The split is at the first
    // tab, and lines without one are ignored.
    const size_t tab = line.find('\t');
    if (tab != std::string::npos) keys[line.substr(0, tab)] = line.substr(tab + 1);
  }
  // This piece and the next are the keys that layout fragments and layout objects have in common.
  // It ends in a comma because the rest is always appended to it, while the rest has none because
  // the caller adds its own continuation.
  const std::string effects = "paintOrder,zIndex,positionKind,overflowHidden,opacity,cornerRadius,hasLocalClipRect,";
  const std::string rest = "isolationIsolate,hasTransform," + kTransformKeys;
  const std::map<std::string, std::string> expected = {
      {"top", kTopKeys},
      {"item.0", ItemKeys(true, false)},
      {"item.1", ItemKeys(false, false)},
      {"item.7", ItemKeys(false, true)},
      {"rect", "left,top,right,bottom,width,height"},
      {"matrix", "m11,m12,m21,m22,m31,m32"},
      {"textToken",
       "kind,rect,text,sourceParagraphIndex,sourceFragmentIndex,sourceNodeId,sourceTextOffset,sourceTextLength,"
       "structuralBreak,tabStop,tabIntervalPx,tabPositionPx,tabAlignment,tabLeader,fontSize,fontFamily,fontColor,"
       "backgroundColor,fontStyles,strikeThrough,lineHeight,letterSpacing,textDirection,unicodeBidi,bidiLevel,"
       "embeddingLevelHint,bidiContextDepth,preserveWhitespace,collapsibleWhitespace,clusterCount,complexClusters,"
       "hasBidiControls,primaryScript,shapingFontFamily,shapingRunCount,shapingRunSignature,needsComplexShaping,"
       "baselineOffset,linkHref,imageKey,imageAlt,imageBorderRadius,formControlKey,formControlKind,"
       "formControlMarginLeft,formControlMarginTop,formControlMarginRight,formControlMarginBottom"},
      {"textBreakToken",
       "paragraphIndex,fragmentIndex,fragmentTextOffset,fragmentTextLength,textDirection,embeddingLevelHint,"
       "bidiContextDepth"},
      {"tableRow",
       "backgroundColor,backgroundImageKey,borderColor,borderWidth,borderRadius,hasShadow,zIndex,sectionKind,"
       "tableIsPresentation,backgroundSize,backgroundRepeat,backgroundPositionX,backgroundPositionY"},
      {"tableCell",
       "rowIndex,lastRowIndex,columnIndex,cellIndex,colSpan,rowSpan,rect,textSnippet,nestedHtmlLength,imageUrl,"
       "isSpanContinuation,hasClippedText,contentResumeSignature,hasTextBreakToken,textBreakToken"},
      {"solverTrace",
       "tableKey,widthSource,availableWidth,effectiveBlockWidth,tableAvailableWidth,preferredWidth,gridMinWidth,"
       "intrinsicPreferredWidth,softPreferredWidth,contentPreferredWidth,usedWidth,usedMeasuredHeights,rowHeights,"
       "rowSpanAdjustments"},
      {"rowSpanAdjustment", "startRow,spanRows,desiredHeight,currentSpanHeight,addedHeight,distributionMode"},
      {"layoutKernelConstraintSpaces",
       "index,parentIndex,ownerBlockIndex,ownerFragmentIndex,kind,ownerNodePath,formattingContextPath,"
       "availableInlineSize,availableBlockSize,originX,originY,isFormattingContextRoot"},
      {"layoutKernelFragments",
       "index,parentIndex,constraintSpaceIndex,blockIndex,kind,flowKind,sourceNodePath,formattingContextPath,bounds,"
       "borderBox,contentBox,inlineSize,blockSize,fragmentOffsetX,fragmentOffsetY,isFormattingContextRoot,"
       "isOutOfFlow,childIndexes"},
      {"layoutFragments",
       "index,kind,parentIndex,itemIndex,bounds,sourceParagraphIndex,sourceFragmentIndex,sourceTextOffset,"
       "sourceTextLength," +
           effects + rest + ",hasTextBreakToken,resumeSignature,text,url"},
      {"layoutObjects", "index,kind,parentIndex,itemIndex,rootFragmentIndex,fragmentTreeNodeIndex,bounds," + effects +
                            rest + ",childObjectIndexes"},
      {"fragmentTreeNodes",
       "index,parentIndex,layoutObjectIndex,sourceFragmentIndex,bounds,kind,isLayoutObjectRoot,childNodeIndexes"},
      {"paintChunks",
       "index,kind,bounds,paintOrder,zIndex,positionKind,overflowHidden,isStackingContext,contextIndex,itemIndexes,"
       "fragmentIndexes"},
      {"stackingContexts",
       "index,parentIndex,chunkIndex,ownerFragmentIndex,ownerLayoutObjectIndex,ownerFragmentTreeNodeIndex,"
       "clipNodeIndex,effectNodeIndex,transformNodeIndex,bounds,paintOrder,zIndex,positionKind,phase,isRoot,"
       "hasClipRect,clipRect,clipFragmentIndexes,chunkIndexes,childContextIndexes"},
      {"clipNodes", "index,parentIndex,fragmentIndex,isRoot,hasClipRect,clipRect,hasCombinedClipRect,combinedClipRect"},
      {"effectNodes",
       "index,parentIndex,fragmentIndex,localOpacity,combinedOpacity,localBlurPx,combinedBlurPx,localBrightness,"
       "combinedBrightness,localGrayscale,combinedGrayscale,isRoot"},
      {"transformNodes",
       "index,parentIndex,fragmentIndex,translateX,translateY,scaleX,scaleY,rotationDeg,originX,originY,"
       "originXIsPercent,originYIsPercent,skewXDeg,skewYDeg,localMatrix,combinedMatrix,isIdentity,isRoot"},
      {"paintLayers",
       "index,parentLayerIndex,contextIndex,ownedContextIndex,chunkIndex,clipNodeIndex,effectNodeIndex,"
       "transformNodeIndex,bounds,hasClipRect,clipRect,clipFragmentIndexes,childLayerIndexes,itemIndexes,"
       "fragmentIndexes,compositeOpacity,relativeTransformX,relativeTransformY,relativeScaleX,relativeScaleY,"
       "relativeRotationDeg,relativeTransformMatrix,localBlurPx,localBrightness,localGrayscale,cornerRadius,"
       "hasRoundedClip,dirty,isStackingContext,isGroupLayer"},
      {"dirtyFragments", "fragmentIndex,flags"},
      {"textProbes", "rect,text,url"},
      {"imageProbes", "rect,imageAlt,imageCaption,imageKey,url"},
  };
  // A kind the script did not report is created by the map's [] as an empty string and so fails
  // with its name in the message. Kinds that the script reports but the expected map lacks are not
  // noticed here.
  for (const auto& [kind, list] : expected) EXPECT_EQ(keys[kind], list) << kind;
  // Every item kind has the same keys apart from its optional ones.
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(keys["item." + std::to_string(i)], ItemKeys(false, false)) << i;
}

// The viewport's document-level table and the record format agree key for key at the top level;
// they differ in the image probes, which the viewport's table writes in the short form of text
// probes. The record format holds: image probes name their image.
TEST(HtmlSceneDump, ViewportKeyTable) {
  // Written out separately from kTopKeys, one key per line, so that the index in a failure message
  // can be matched to a line.
  const std::vector<std::string> kViewportTable = {"sceneVersion",
                                                   "htmlLength",
                                                   "blockCount",
                                                   "availableWidth",
                                                   "contentHeight",
                                                   "documentBackgroundColor",
                                                   "allowRemoteImages",
                                                   "lifecyclePhase",
                                                   "dirtyFlags",
                                                   "preloadHintCount",
                                                   "preloadsQueued",
                                                   "preloadsCompleted",
                                                   "paintLayerCount",
                                                   "paintChunkCount",
                                                   "layoutKernelConstraintSpaceCount",
                                                   "layoutKernelFragmentCount",
                                                   "layoutFragmentCount",
                                                   "layoutObjectCount",
                                                   "fragmentTreeNodeCount",
                                                   "dirtyFragmentCount",
                                                   "dirtyLayoutObjectCount",
                                                   "dirtyPaintChunkCount",
                                                   "dirtyContextCount",
                                                   "dirtyPaintLayerCount",
                                                   "clipNodeCount",
                                                   "effectNodeCount",
                                                   "itemCount",
                                                   "transformNodeCount",
                                                   "items",
                                                   "layoutKernelConstraintSpaces",
                                                   "layoutKernelFragments",
                                                   "layoutKernelBlockToFragment",
                                                   "layoutKernelRootFragmentIndex",
                                                   "layoutKernelEstimatedContentHeight",
                                                   "layoutFragments",
                                                   "layoutObjects",
                                                   "fragmentTreeNodes",
                                                   "paintChunks",
                                                   "clipNodes",
                                                   "effectNodes",
                                                   "transformNodes",
                                                   "paintLayers",
                                                   "dirtyFragments",
                                                   "stackingContexts",
                                                   "stackingContextCount",
                                                   "textProbeCount",
                                                   "imageProbeCount",
                                                   "textProbes",
                                                   "imageProbes"};
  const TDumpScene scene;
  const TJsonValue dump = SceneDumpToJson(scene.Source());
  // Must hold before the loop, which asks the dump for a name at every index of the table. It also
  // catches a key added at the end, which the loop alone would not see.
  ASSERT_EQ(dump.Count(), kViewportTable.size());
  for (size_t i = 0; i < kViewportTable.size(); ++i) EXPECT_EQ(dump.Name(i), kViewportTable[i]) << i;
  // The counts of the viewport's table are the lengths of the arrays written later.
  for (const auto& [count, array] : std::vector<std::pair<const char*, const char*>>{
           {"paintLayerCount", "paintLayers"},
           {"paintChunkCount", "paintChunks"},
           {"layoutKernelConstraintSpaceCount", "layoutKernelConstraintSpaces"},
           {"layoutKernelFragmentCount", "layoutKernelFragments"},
           {"layoutFragmentCount", "layoutFragments"},
           {"layoutObjectCount", "layoutObjects"},
           {"fragmentTreeNodeCount", "fragmentTreeNodes"},
           {"clipNodeCount", "clipNodes"},
           {"effectNodeCount", "effectNodes"},
           {"itemCount", "items"},
           {"transformNodeCount", "transformNodes"},
           {"textProbeCount", "textProbes"},
           {"imageProbeCount", "imageProbes"}})
    EXPECT_EQ(static_cast<size_t>(dump.Find(count)->AsNumber()), dump.Find(array)->Count()) << count;
  // Every other count equals the length of its array; this one excludes the root context. With the
  // two contexts of the scene that is 1 + 1 = 2.
  EXPECT_EQ(dump.Find("stackingContextCount")->AsNumber() + 1, dump.Find("stackingContexts")->Count());
  EXPECT_EQ(Keys(dump.Find("textProbes")->Item(0)), "rect,text,url");
  EXPECT_EQ(Keys(dump.Find("imageProbes")->Item(0)), "rect,imageAlt,imageCaption,imageKey,url");
  // The second argument selects the form, not the contents: with false even an image probe is
  // written with the three keys of a text probe, and its image key, alt text and caption are
  // dropped.
  EXPECT_EQ(Keys(SceneProbeToJson(scene.ImageProbes[0], false)), "rect,text,url");
}

TEST(HtmlSceneDump, JqReadsRectanglesAndTexts) {
  ZEF_REQUIRE_TOOLS("jq");
  const TDumpScene scene;
  zef::test::TTempDir dir;
  zef::test::WriteText(dir.File("dump.json"), SceneDumpJsonText(SceneDumpToJson(scene.Source())));
  // The kinds without text of their own still print an empty string at the end of their line. If
  // the key were missing or null, jq would print the word null there, so the trailing blank in the
  // expected lines is significant.
  const auto r = zef::test::RunProgram(
      {"jq", "-r", ".items[] | \"\\(.kind) \\(.rect.left) \\(.rect.top) \\(.rect.width) \\(.rect.height) \\(.text)\"",
       dir.File("dump.json")});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  // Width and height are derived from the edges. The image goes from 10 to 74 and from 60 to 124,
  // hence 64 by 64; the text's 100.125 is the tie that rounds down to 100.12.
  EXPECT_EQ(r.Output,
            "text 10 20 100.12 20 Hello world\n"
            "rule 10 50 300 1 \n"
            "image 10 60 64 64 \n"
            "tableRow 10 130 300 20 \n"
            "tableGroup 10 150 300 50 \n"
            "container 10 210 300 50 \n"
            "text 200 5 60 20 Badge\n"
            "text 10 270 100 20 Turned\n");
  // Collects everything into one array, and -c puts it on a single line, so one string comparison
  // checks a probe text, an image key, a token rectangle and the list of dirty fragments.
  const auto probes = zef::test::RunProgram(
      {"jq", "-c", "[.textProbes[].text, .imageProbes[].imageKey, .items[0].textTokens[1].rect, .dirtyFragments]",
       dir.File("dump.json")});
  ASSERT_EQ(probes.ExitCode, 0) << probes.Output;
  EXPECT_EQ(probes.Output,
            "[\"Hello world\",\"img:logo\",{\"left\":60,\"top\":20,\"right\":100,\"bottom\":38,\"width\":40,"
            "\"height\":18},[{\"fragmentIndex\":1,\"flags\":\"layout,paint\"}]]\n");
}

TEST(HtmlSceneDump, ValueEncodings) {
  // Rounding multiplies, rounds to the nearest integer with ties to even and scales back; the
  // number is written in its shortest form, whole values without a fraction, "." whatever the
  // locale says.
  const char* previous = std::setlocale(LC_ALL, nullptr);
  // The name has to be copied at once: setlocale returns a pointer into storage that the next call
  // may overwrite, and the next call follows directly below.
  const std::string saved = previous ? previous : "C";
  // The German locale writes a decimal comma, which would break the JSON if the number formatting
  // followed the locale. Where the locale is not installed the call returns null and changes
  // nothing, and the same values are then checked under the current locale.
  const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  // The values cover the edges of the rule. 1.125 gives 112.5 and goes to the even 112, 1.375
  // gives 137.5 and goes to 138, and -2.5 goes to -2. -0.004 must not appear as "-0". 0.1f must
  // lose its float tail. 1e20 times 100 is beyond a 64-bit integer and still has to come back as
  // 1e+20.
  const struct {
    double Value;
    int32_t Decimals;
    const char* Text;
  } kFloats[] = {
      {1.125, 2, "1.12"},       {1.375, 2, "1.38"},   {12.3456f, 2, "12.35"}, {12.3456f, 3, "12.346"},
      {12.3456f, 4, "12.3456"}, {12, 2, "12"},        {-0.004, 2, "0"},       {-2.5, 0, "-2"},
      {0.1f, 2, "0.1"},         {799.5f, 2, "799.5"}, {1e20, 2, "1e+20"},
  };
  for (const auto& f : kFloats) {
    TJsonValue a = TJsonValue::Array();
    a.Add(SceneDumpFloat(f.Value, f.Decimals));
    EXPECT_EQ(SceneDumpJsonText(a), std::string("[") + f.Text + "]") << f.Value << " " << f.Decimals;
  }
  // The locale belongs to the whole process, so it is put back for the tests that run later. The
  // checks above are EXPECTs, which do not leave the function, so a failed value does not skip
  // this line.
  if (german) std::setlocale(LC_ALL, saved.c_str());

  // Colours are always eight upper-case hexadecimal digits with alpha first; zero is padded and
  // not shortened.
  EXPECT_EQ(HtmlColorJsonText(0xFFFFFFFFu), "#FFFFFFFF");
  EXPECT_EQ(HtmlColorJsonText(0), "#00000000");
  EXPECT_EQ(HtmlColorJsonText(0x80AB0C0Du), "#80AB0C0D");

  THtmlDocumentDirtyFlags flags;
  EXPECT_EQ(DirtyFlagsText(flags), "none");
  // Paint is included before layout, yet the text lists layout first: the order comes from the
  // fixed sequence of flags, not from the order of the calls.
  flags.Include(hddfPaint).Include(hddfLayout);
  EXPECT_EQ(DirtyFlagsText(flags), "layout,paint");
  flags.Include(hddfStyle).Include(hddfPrePaint).Include(hddfComposite);
  EXPECT_EQ(DirtyFlagsText(flags), "style,layout,prepaint,paint,composite");

  // Font styles follow a fixed order as well, whatever the order in which the bits are combined.
  EXPECT_EQ(JsonToString(FontStylesToJson(kHtmlFontUnderline | kHtmlFontItalic | kHtmlFontBold | kHtmlFontStrikeOut)),
            "[\"bold\",\"italic\",\"underline\",\"strikeout\"]");

  // Enumeration names with their fallbacks for values outside the enumeration.
  const struct {
    // The fallback depends on the function. Kinds of items, fragments, objects, chunks and phases
    // become "unknown", while style values fall back to a usable setting such as "auto", "none",
    // "repeat" or "fill", and the kernel's kinds to "block" or "in-flow". The grid context is the
    // exception: it is a real value and is named "block" too.
    std::string Name, Expected;
  } kNames[] = {
      {PaintItemKindName(mpiContainer), "container"},
      {PaintItemKindName(static_cast<THtmlPaintItemKind>(6)), "unknown"},
      {LayoutFragmentKindName(static_cast<THtmlLayoutFragmentKind>(9)), "unknown"},
      {LayoutObjectKindName(mloTableRow), "tableRow"},
      {PaintChunkKindName(static_cast<THtmlPaintChunkKind>(4)), "unknown"},
      {StackingContextPhaseName(mscpPositionedAuto), "positioned-auto"},
      {StackingContextPhaseName(static_cast<THtmlStackingContextPhase>(5)), "unknown"},
      {TextAlignName(static_cast<THtmlTextAlign>(7)), "auto"},
      {FloatKindName(static_cast<THtmlFloatKind>(3)), "none"},
      {BackgroundSizeName(mbsContain), "contain"},
      {BackgroundRepeatName(static_cast<THtmlBackgroundRepeatKind>(4)), "repeat"},
      {BackgroundPositionName(mbpBottom), "bottom"},
      {ObjectFitName(mofScaleDown), "scale-down"},
      {ObjectFitName(static_cast<THtmlObjectFitKind>(5)), "fill"},
      {LayoutSectionKindName(mlsCard), "card"},
      {TextDirectionName(static_cast<THtmlTextDirectionKind>(3)), "auto"},
      {ConstraintSpaceKindName(mncsGridFormattingContext), "block"},
      {ConstraintSpaceKindName(mncsOutOfFlowFormattingContext), "out-of-flow"},
      {ConstraintSpaceKindName(static_cast<THtmlNgConstraintSpaceKind>(12)), "block"},
      {KernelFragmentKindName(mnfTableCell), "table-cell"},
      {KernelFragmentKindName(static_cast<THtmlNgFragmentKind>(19)), "block"},
      {KernelFragmentFlowKindName(static_cast<THtmlNgFragmentFlowKind>(3)), "in-flow"},
  };
  for (const auto& n : kNames) EXPECT_EQ(n.Name, n.Expected);

  // Texts as stored, but always valid JSON: a lone surrogate becomes U+FFFD, controls escapes.
  THtmlPaintItem odd;
  // Combines three hard cases: a surrogate without its partner, a control character and a
  // quotation mark. The escaped quote also ends the hexadecimal escape before it; a "b" directly
  // after \x01 would be read as another digit of it.
  odd.Text = u"a\xD800\x01\"b";
  TJsonValue back;
  // The text is parsed back before it is compared, so the check is on the value a reader gets and
  // not on the way the characters were escaped. The assertion is needed because the next line uses
  // the member found in the result.
  ASSERT_TRUE(JsonTryParse(SceneDumpJsonText(PaintItemToJson(odd, 0)), back));
  EXPECT_EQ(back.Find("text")->AsString(), "a\xEF\xBF\xBD\x01\"b");

  // A matrix: four decimals for the linear part, two for the translation.
  TMatrix m;
  // The same number goes into both parts of the matrix to show the difference: 12.3456 stays in
  // m11 and becomes 12.35 in m31. The other members show that a new matrix starts as the identity.
  m.m11 = 12.3456f;
  m.m31 = 12.3456f;
  EXPECT_EQ(JsonToString(SceneMatrixToJson(m), {.ExactNumbers = true}),
            "{\"m11\":12.3456,\"m12\":0,\"m21\":0,\"m22\":1,\"m31\":12.35,\"m32\":0}");
}

TEST(HtmlSceneDump, TextTokenTruncation) {
  // Dumps an item with ACount tokens named t0, t1 and so on. As the names are the original
  // positions, the tokens that survive the cut tell which part of the list was kept.
  const auto dumpOf = [](size_t ACount) {
    THtmlPaintItem item;
    for (size_t i = 0; i < ACount; ++i)  // one node each: nothing merges
      item.TextTokens.push_back(Token(U("t" + std::to_string(i)), i + 1, static_cast<float>(i)));
    return PaintItemToJson(item, 0);
  };
  // Exactly at the limit nothing is cut and the flag stays false.
  const TJsonValue full = dumpOf(4096);
  EXPECT_EQ(full.Find("textTokenCount")->AsNumber(), 4096);
  EXPECT_FALSE(full.Find("textTokensTruncated")->AsBool());
  EXPECT_EQ(full.Find("textTokens")->Count(), 4096u);

  // One token over the limit: textTokenCount still tells the full number, 4097, while the array is
  // cut to 4096. A reader has to take the array's own length when it walks the tokens.
  const TJsonValue cut = dumpOf(4097);
  EXPECT_EQ(cut.Find("textTokenCount")->AsNumber(), 4097);
  EXPECT_TRUE(cut.Find("textTokensTruncated")->AsBool());
  const TJsonValue& tokens = *cut.Find("textTokens");
  ASSERT_EQ(tokens.Count(), 4096u);
  // The cut is taken from the middle. The first 2048 tokens, t0 to t2047, and the last 2048, t2049
  // to t4096, are kept, so only t2048 is missing and the item's beginning and end both stay
  // visible.
  EXPECT_EQ(tokens.Item(2047).Find("text")->AsString(), "t2047");
  EXPECT_EQ(tokens.Item(2048).Find("text")->AsString(), "t2049");
  EXPECT_EQ(tokens.Item(4095).Find("text")->AsString(), "t4096");

  // Neighbouring runs of one node and style are merged before they are counted.
  THtmlPaintItem item;
  // Both tokens have node 7 and equal styles, and the second starts at source offset 3, right
  // where "Hel" ends. That makes them one continuous run, which is dumped as the single token
  // "Hello".
  THtmlTextLayoutToken a = Token(u"Hel", 7, 10), b = Token(u"lo", 7, 50);
  b.SourceTextOffset = 3;
  item.TextTokens = {a, b};
  const TJsonValue merged = PaintItemToJson(item, 0);
  EXPECT_EQ(merged.Find("textTokenCount")->AsNumber(), 1);
  EXPECT_EQ(merged.Find("textTokens")->Item(0).Find("text")->AsString(), "Hello");
}

TEST(HtmlSceneDump, ClipRectanglesCountsAndEmptyScenes) {
  // No clip rectangle: null for contexts, clip nodes and layers; no key at all for items,
  // fragments and layout objects.
  EXPECT_TRUE(StackingContextToJson(RootStackingContext(), 0).Find("clipRect")->IsNull());
  EXPECT_TRUE(ClipNodeToJson(RootClipPropertyNode(), 0).Find("combinedClipRect")->IsNull());
  EXPECT_TRUE(PaintLayerToJson(THtmlPaintLayer{}, 0).Find("clipRect")->IsNull());
  // Find returns a null pointer when the key does not exist, which is different from a key whose
  // value is JSON null as in the checks above. Code that reads the dump has to handle both forms
  // of "no clip".
  EXPECT_EQ(PaintItemToJson(THtmlPaintItem{}, 0).Find("localClipRect"), nullptr);
  EXPECT_EQ(LayoutFragmentToJson(THtmlLayoutFragment{}, 0).Find("localClipRect"), nullptr);
  EXPECT_EQ(LayoutObjectToJson(THtmlLayoutObject{}, 0).Find("localClipRect"), nullptr);
  THtmlLayoutObject clipped;
  // The rectangle's width and height are worked out from the edges: 4 - 1 = 3 and 8 - 2 = 6.
  clipped.SetClip({.HasLocalClipRect = true, .LocalClipRect = {1, 2, 4, 8}});
  EXPECT_EQ(JsonToString(*LayoutObjectToJson(clipped, 5).Find("localClipRect")),
            "{\"left\":1,\"top\":2,\"right\":4,\"bottom\":8,\"width\":3,\"height\":6}");

  // An empty viewport, one with only the root context and one with three contexts.
  THtmlSceneDumpSource empty;
  const TJsonValue none = SceneDumpToJson(empty);
  const std::string text = SceneDumpJsonText(none);
  // Compares only the beginning of the text and stops in the middle of a key name; the remainder
  // is covered by the key and count checks. It fixes the scene version and the defaults of an
  // empty source: an opaque white background, the idle phase and no dirty flags. A new scene
  // version has to be entered here and in the probe test below.
  EXPECT_TRUE(text.starts_with(
      "{\"sceneVersion\":14,\"htmlLength\":0,\"blockCount\":0,\"availableWidth\":0,\"contentHeight\":0,"
      "\"documentBackgroundColor\":\"#FFFFFFFF\",\"allowRemoteImages\":false,\"lifecyclePhase\":\"idle\","
      "\"dirtyFlags\":\"none\",\"preloadHintCount\":0,\"preloadsQueued\":false,\"pre"))
      << text;
  EXPECT_EQ(none.Find("itemCount")->AsNumber(), 0);
  // Without any context the count is 0 and not -1, so leaving out the root must not go below zero.
  // Together with the next cases the sequence is 0, 1 and 3 contexts giving 0, 0 and 2.
  EXPECT_EQ(none.Find("stackingContextCount")->AsNumber(), 0);
  EXPECT_EQ(none.Find("layoutKernelRootFragmentIndex")->AsNumber(), 0);
  // Held in a named variable because the source only refers to the array; a temporary would be
  // gone before the dump is made.
  const std::vector<THtmlStackingContext> root = {RootStackingContext()};
  empty.StackingContexts = root;
  EXPECT_EQ(SceneDumpToJson(empty).Find("stackingContextCount")->AsNumber(), 0);
  EXPECT_EQ(SceneDumpToJson(empty).Find("stackingContexts")->Count(), 1u);
  const std::vector<THtmlStackingContext> three(3);
  empty.StackingContexts = three;
  EXPECT_EQ(SceneDumpToJson(empty).Find("stackingContextCount")->AsNumber(), 2);

  // Dirty counts take the non-empty entries of each array; the fragment tree has none.
  const TDumpScene scene;
  THtmlSceneDumpSource source = scene.Source();
  // The three entries do not match the scene's single paint chunk, which does no harm because the
  // count looks at the flags alone. The middle entry is empty, so the result is 2.
  std::vector<THtmlDocumentDirtyFlags> chunks(3);
  chunks[0].Include(hddfPaint);
  chunks[2].Include(hddfComposite);
  source.DirtyPaintChunkFlags = chunks;
  const TJsonValue dump = SceneDumpToJson(source);
  EXPECT_EQ(dump.Find("dirtyFragmentCount")->AsNumber(), 1);
  EXPECT_EQ(dump.Find("dirtyPaintChunkCount")->AsNumber(), 2);
  EXPECT_EQ(dump.Find("dirtyContextCount")->AsNumber(), 0);
  EXPECT_EQ(dump.Find("layoutKernelConstraintSpaces")->Item(0).Find("kind")->AsString(), "block");
  EXPECT_EQ(JsonToString(*dump.Find("layoutKernelBlockToFragment")), "[0,-1]");
  EXPECT_EQ(JsonToString(*dump.Find("layoutKernelEstimatedContentHeight"), {.ExactNumbers = true}), "290");
}

// The developer's probe writes the dump of a prepared document from a shell; jq reads it.
TEST(HtmlSceneDump, ProbeWritesTheDumpOfADocument) {
  ZEF_REQUIRE_TOOLS("jq");
  const std::string probe = zef::test::SiblingProgram("htmlprobe");
  ZEF_REQUIRE_FILES(probe);
  zef::test::TTempDir dir;
  // The page's own background colour has to reach the dump's documentBackgroundColor, with full
  // opacity added in front: #eef2f5 becomes #FFEEF2F5.
  zef::test::WriteText(dir.File("p.html"),
                       "<html><head><style>body{background:#eef2f5}</style></head><body><h1>Title</h1>"
                       "<table><tr><td>a</td><td>b</td></tr></table></body></html>");
  const auto run = zef::test::RunProgram({probe, "scene", dir.File("p.html"), "--width=600", "--dump"});
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  zef::test::WriteText(dir.File("dump.json"), run.Output);
  // The filter reduces the dump to eight values on one line. It compares the position of
  // "table-cell" with null because index yields a position when it finds the name and null when it
  // does not, and it turns every value into text before joining them.
  const auto r = zef::test::RunProgram(
      {"jq", "-r",
       "[.sceneVersion, .availableWidth, .documentBackgroundColor, .blockCount > 0,"
       " .layoutKernelFragmentCount == (.layoutKernelFragments | length), .layoutKernelFragments[0].kind,"
       " ([.layoutKernelFragments[].kind] | index(\"table-cell\") != null), .itemCount] | map(tostring) | join(\" \")",
       dir.File("dump.json")});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  // The heading and the table are the two paint items.
  EXPECT_EQ(r.Output, "14 600 #FFEEF2F5 true true viewport true 2\n");
  // The exit codes differ by cause: 2 for a width that is not accepted, 1 for a page that cannot
  // be found. A shell script can tell the two apart.
  EXPECT_EQ(zef::test::RunProgram({probe, "scene", dir.File("p.html"), "--width=0", "--dump"}).ExitCode, 2);
  EXPECT_EQ(zef::test::RunProgram({probe, "scene", dir.File("missing.html"), "--dump"}).ExitCode, 1);
}

// The probe's picture of a page holds its images: a local PNG and one in a data URI, each at its
// box, read back by Pillow.
TEST(HtmlSceneDump, ProbePngPaintsLocalAndInlineImages) {
  ZEF_REQUIRE_TOOLS("python3");
  const std::string probe = zef::test::SiblingProgram("htmlprobe");
  ZEF_REQUIRE_FILES(probe);
  zef::test::TTempDir dir;
  auto picture = [](TAlphaColor AColor) {
    // The bitmap has the same size as the img elements, so the picture is shown unscaled and one
    // solid colour fills the whole box.
    TBitmap b(40, 30);
    b.Canvas().Clear(AColor);
    return b.EncodePng();
  };
  const std::vector<uint8_t> red = picture(0xFFFF0000), blue = picture(0xFF0000FF);
  // The string is built from the byte range and not from a character pointer, because PNG data
  // contains zero bytes, at which a C string would end.
  zef::test::WriteText(dir.File("red.png"), std::string(red.begin(), red.end()));
  zef::test::WriteText(dir.File("p.html"),
                       "<html><body style=\"margin:0\"><div><img src=\"file://" + dir.File("red.png") + "\" width=\"40\" height=\"30\"></div>"
                       "<div><img src=\"data:image/png;base64," + Base64Encode(blue) +
                           "\" width=\"40\" height=\"30\"></div></body></html>");
  const TProbeShot shot = ShootProbePng(probe, dir, 200);
  // Two images of 30 px stacked need 60 rows. The assertion also makes sure that row 45 exists
  // before it is read.
  ASSERT_GE(shot.H, 60);
  // The samples are the centres of the boxes: 20 is half of 40, 15 half of 30, and 45 the same
  // point in the second box. The third sample lies to the right of the image on its own row, so an
  // image stretched across the page would fail.
  EXPECT_EQ(shot.At(20, 15), "ff0000");
  EXPECT_EQ(shot.At(20, 45), "0000ff");
  EXPECT_EQ(shot.At(100, 15), "ffffff");
}

// Numbered steps whose badges are absolutely positioned inline elements: each badge is painted
// at the top left of its own step, one step below the other, and not at the first step's top or
// in the text's line.
TEST(HtmlSceneDump, ProbePngPaintsEachPositionedBadgeAtItsStep) {
  ZEF_REQUIRE_TOOLS("python3");
  const std::string probe = zef::test::SiblingProgram("htmlprobe");
  ZEF_REQUIRE_FILES(probe);
  zef::test::TTempDir dir;
  // Each badge's digit has the same colour as the badge's background, so a sample that happens to
  // hit the glyph still reads the fill.
  std::string body;
  for (const char* colour : {"ff0000", "00ff00", "0000ff"})
    body += std::string("<span style=\"display:block;position:relative;padding-left:40px;height:18px;"
                        "margin-bottom:20px\"><b style=\"position:absolute;left:0;top:0;width:24px;height:24px;"
                        "background:#") + colour + ";color:#" + colour + "\">1</b>Step text</span>";
  zef::test::WriteText(dir.File("p.html"), "<!DOCTYPE html><html><body style=\"margin:0;font:16px Arial\">" + body +
                                               "</body></html>");
  const TProbeShot shot = ShootProbePng(probe, dir, 300);
  ASSERT_GE(shot.H, 100);
  // Steps start 38 px apart (18 px high, 20 px margin); each badge fills its step's first 24 px.
  EXPECT_EQ(shot.At(12, 12), "ff0000");
  // The samples go down by the distance between steps: 12, then 12 + 38 = 50, then 12 + 76 = 88.
  // If all badges were placed at the first step, the second and third would be blank here.
  EXPECT_EQ(shot.At(12, 50), "00ff00");
  EXPECT_EQ(shot.At(12, 88), "0000ff");
  // Below each badge and left of the text the page is blank.
  EXPECT_EQ(shot.At(12, 31), "ffffff");
  // 30 lies between the badge, which ends at 24, and the text, which starts after the 40 px of
  // padding.
  EXPECT_EQ(shot.At(30, 12), "ffffff");
}

// Absolute badges in a padded positioned box: each stands at a corner of the box's padding box and
// paints its fill only as wide as its text, not across the box.
TEST(HtmlSceneDump, ProbePngPaintsAbsoluteBadgesAtTheirPaddingBoxCorners) {
  ZEF_REQUIRE_TOOLS("python3");
  const std::string probe = zef::test::SiblingProgram("htmlprobe");
  ZEF_REQUIRE_FILES(probe);
  zef::test::TTempDir dir;
  // Each badge's text is painted in the badge's own colour, so the samples inside it do not depend
  // on the glyphs. The paragraph is white on white and leaves its line blank, so any colour found
  // there can only come from a badge that was put in the wrong place or painted too wide.
  zef::test::WriteText(
      dir.File("p.html"),
      "<!DOCTYPE html><html><body style=\"margin:0;font:16px/20px Arial\"><div style=\"position:relative;"
      "padding:20px 30px\"><span style=\"position:absolute;left:0;top:0;background:#ff0000;color:#ff0000\">Badge"
      "</span><p style=\"margin:0;color:#ffffff\">Text</p><span style=\"position:absolute;right:0;bottom:0;"
      "background:#0000ff;color:#0000ff\">End</span></div></body></html>");
  const TProbeShot shot = ShootProbePng(probe, dir, 300);
  ASSERT_GE(shot.W, 300);
  ASSERT_GE(shot.H, 60);
  // The box is 60 px high: 20 px padding, the 20 px line, 20 px padding.
  EXPECT_EQ(shot.At(4, 10), "ff0000");
  // The second badge is held by right and bottom: it ends at x = 300 and takes the last 20 rows,
  // 40 to 60, so (295, 50) is just inside its right edge.
  EXPECT_EQ(shot.At(295, 50), "0000ff");
  // Past their text, and on the content box's first line, the page is blank.
  EXPECT_EQ(shot.At(150, 10), "ffffff");
  EXPECT_EQ(shot.At(150, 30), "ffffff");
  EXPECT_EQ(shot.At(150, 50), "ffffff");
  // This is the left end of the second badge's row. It turns blue if the badge is set at the left
  // of the content or filled across the whole box.
  EXPECT_EQ(shot.At(35, 50), "ffffff");
}

// Padded steps with a fill, each holding an absolute badge and its text: every step keeps its top
// and bottom padding and paints its fill there, its badge inside it, and the next paragraph
// follows the last step's bottom padding.
TEST(HtmlSceneDump, ProbePngPaintsEachPaddedStepFillAroundItsBadge) {
  ZEF_REQUIRE_TOOLS("python3");
  const std::string probe = zef::test::SiblingProgram("htmlprobe");
  ZEF_REQUIRE_FILES(probe);
  zef::test::TTempDir dir;
  const char* fills[] = {"ffff00", "00ffff", "ff00ff"};
  std::string body;
  // In each step the badge covers 14 to 40 px from the left and 11 to 37 px from the top, and the
  // text begins at 52 px. The samples below are chosen from these numbers, so a change to the
  // padding or the badge means working them out again.
  for (const char* fill : fills)
    body += std::string("<span style=\"display:block;position:relative;margin:0 0 10px;padding:12px 14px 12px 52px;"
                        "background:#") + fill + ";font:14px/20px Arial\"><b style=\"position:absolute;left:14px;"
                        "top:11px;width:26px;height:26px;background:#000080;color:#000080\">1</b>Step text</span>";
  zef::test::WriteText(dir.File("p.html"), "<!DOCTYPE html><html><body style=\"margin:0;font:16px Arial\"><div "
                                           "style=\"width:260px;padding:20px\">" + body +
                                               "<p style=\"margin:0;background:#ff0000\">After</p></div></body></html>");
  const TProbeShot shot = ShootProbePng(probe, dir, 300);
  // The lowest sample lies at row 187, so 200 rows are enough for every read that follows.
  ASSERT_GE(shot.H, 200);
  // Steps are 44 px high (12 + 20 + 12) and 54 px apart, from the wrapper's 20 px padding.
  for (int k = 0; k < 3; ++k) {
    // The tops are 20, 74 and 128: 44 px of step and 10 px of margin for each one before it.
    const int top = 20 + k * 54;
    SCOPED_TRACE(k);
    // With the wrapper's 20 px, the badge ends at x = 60 and the text starts at 72, so 66 falls in
    // the gap where only the step's fill can show. Row 4 is inside the top padding, which ends at
    // 12, and row 40 inside the bottom padding, which runs from 32 to 44.
    EXPECT_EQ(shot.At(66, top + 4), fills[k]);   // top padding, between badge and text
    EXPECT_EQ(shot.At(66, top + 40), fills[k]);  // bottom padding
    EXPECT_EQ(shot.At(40, top + 20), "000080");  // the badge, 14 px in and 11 px down
  }
  // The paragraph starts where a fourth step would, at 20 + 162 = 182, and is sampled 5 px further
  // down. If the last step lost its padding or margin, or the paragraph slid up under it, the
  // positions would no longer agree.
  EXPECT_EQ(shot.At(30, 20 + 3 * 54 + 5), "ff0000");
}

// A link's underline runs on under the spaces between its words: some row of the picture holds
// one unbroken line of the link's colour from its first word to its last.
TEST(HtmlSceneDump, ProbePngUnderlinesALinkAcrossItsSpaces) {
  ZEF_REQUIRE_TOOLS("python3");
  const std::string probe = zef::test::SiblingProgram("htmlprobe");
  ZEF_REQUIRE_FILES(probe);
  zef::test::TTempDir dir;
  zef::test::WriteText(dir.File("p.html"), "<html><body style=\"margin:0\"><div style=\"padding:10px;font:30px Arial\">"
                                           "<a href=\"#\" style=\"color:#0000ff\">one two three</a></div></body></html>");
  const TProbeShot shot = ShootProbePng(probe, dir, 400);
  // The start values are reversed on purpose of the check below: with no ink found, or with an
  // empty shot, last stays at -1 and is not greater than first, so the assertion fails instead of
  // passing on a blank page.
  int first = shot.W, last = -1, longest = 0;
  for (int y = 0; y < shot.H; ++y) {
    int run = 0;
    for (int x = 0; x < shot.W; ++x) {
      // Ink is told by blue exceeding red by more than 60. White and grey have equal channels and
      // do not count, while the blended pixels at the edge of a blue glyph do, as long as they are
      // clearly blue.
      const bool ink = shot.Channel(x, y, 2) > shot.Channel(x, y, 0) + 60;
      if (ink) first = std::min(first, x), last = std::max(last, x);
      // The run falls back to 0 at every pixel without ink and starts anew on each row, so only an
      // unbroken line in one row can become long. Rows that cross the letters alone are
      // interrupted by the gaps between them.
      run = ink ? run + 1 : 0;
      longest = std::max(longest, run);
    }
  }
  ASSERT_GT(last, first);
  // A tenth of the width is allowed for letters that reach beyond the ends of the line. For ink
  // from 10 to 190 the line must be at least 180 * 9 / 10 = 162 pixels long, which no single word
  // of the three could supply.
  EXPECT_GE(longest, (last - first) * 9 / 10) << first << ".." << last;
}

// A divider of no text in a padded cell (an empty paragraph with a top border) paints its rule
// across the cell's content width.
TEST(HtmlSceneDump, ProbePngPaintsAnEmptyDividerInACell) {
  ZEF_REQUIRE_TOOLS("python3");
  const std::string probe = zef::test::SiblingProgram("htmlprobe");
  ZEF_REQUIRE_FILES(probe);
  zef::test::TTempDir dir;
  zef::test::WriteText(dir.File("p.html"),
                       "<html><body style=\"margin:0\"><div>Above</div><table width=\"100%\" cellpadding=\"0\" "
                       "cellspacing=\"0\"><tr><td style=\"font-size:0px;padding:10px 25px\"><p style=\"border-top:solid "
                       "1px #0a0a0a;font-size:1px;margin:0px auto;width:100%;\"></p></td></tr></table><div>Below</div>"
                       "</body></html>");
  const TProbeShot shot = ShootProbePng(probe, dir, 400);
  // Takes the row with the most dark pixels. The words "Above" and "Below" are dark as well, but
  // they are far too short to fill the width asked for, so only the rule can reach it.
  int widest = 0;
  for (int y = 0; y < shot.H; ++y) {
    int dark = 0;
    // Adds 1 for each dark pixel, since the comparison yields a bool. The rule's red value is 10,
    // well under the limit of 96, which leaves room for some blending with the background.
    for (int x = 0; x < shot.W; ++x) dark += shot.Channel(x, y, 0) < 0x60;
    widest = std::max(widest, dark);
  }
  // The paddings of 25 px on each side leave 350, and the limit allows 10 pixels less for blended
  // or rounded ends.
  EXPECT_GE(widest, 340);  // 400 less the cell's side paddings
}

// A block of a fractional height below a fractional top (the help's last pre) keeps every pixel
// row of its glyphs: row by row the text is inked as in the same block one whole pixel high, where
// a layer bitmap drawn back into its fractional bounds lost the row at the top of the letters.
TEST(HtmlSceneDump, ProbePngKeepsEveryRowOfABlockOfFractionalHeight) {
  ZEF_REQUIRE_TOOLS("python3");
  const std::string probe = zef::test::SiblingProgram("htmlprobe");
  ZEF_REQUIRE_FILES(probe);
  zef::test::TTempDir dir;
  // Dark pixels per row of the page with the pre AHeight high.
  auto inkRows = [&](const std::string& AHeight) {
    // The spacer of 10.7 px gives the block its fractional top in both runs; only the height
    // differs between them. The text, font and paddings stay the same, so the glyphs have to land
    // on the same rows.
    zef::test::WriteText(dir.File("p.html"),
                         "<html><body style=\"margin:0\"><div style=\"height:10.7px\"></div><pre style=\"margin:0;"
                         "font-family:'Liberation Mono',monospace;font-size:13px;background:#F3F6FA;border-left:3px "
                         "solid #1264A3;padding:12px 12px 0 12px;height:" + AHeight +
                             "\">zefPDF --text geheim.pdf --password=KENNWORT</pre></body></html>");
    std::vector<int> ink;
    const TProbeShot shot = ShootProbePng(probe, dir, 400);
    // Stops after 45 rows, enough for the whole block, which ends near 10.7 + 30 = 40.7. The limit
    // also keeps the two lists equally long even if the pictures differ in height.
    for (int y = 0; y < shot.H && static_cast<int>(ink.size()) < 45; ++y) {
      int dark = 0;
      // Starts at column 20 to leave out the 3 px border on the left, which is dark too and grows
      // or shrinks with the block's height. The block's light background has a red value of 243
      // and does not count.
      for (int x = 20; x < shot.W; ++x) dark += shot.Channel(x, y, 0) < 128;
      ink.push_back(dark);
    }
    return ink;
  };
  const std::vector<int> whole = inkRows("30px"), fractional = inkRows("29.5px");
  // A failed shot gives a list shorter than 45 and ends the test here. If only the second shot
  // fails, the comparison at the end reports it, because the lengths differ.
  ASSERT_EQ(whole.size(), 45u);
  // Makes sure that there is text at all; two blank pages would otherwise compare as equal.
  ASSERT_GT(*std::max_element(whole.begin(), whole.end()), 0);
  // The counts must agree in every row. A lost row at the top of the letters, or a blurred or
  // shifted line, changes at least one of them.
  EXPECT_EQ(fractional, whole);
}

}  // namespace uHtmlViewerSceneDump_test
