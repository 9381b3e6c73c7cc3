// The scene: the paint-ready form of a laid-out document. Plain value records that refer to one
// another by 0-based index into the scene's arrays, -1 for none; rectangles in layout pixels of
// the document content; colours ARGB, alpha 0 = not painted. Copying a record copies everything
// it holds (strings and arrays included); only a paint layer owns objects, its two bitmaps.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/forms/uHtmlViewerForms.h"
#include "htmlviewer/layout/uHtmlViewerLayoutModel.h"
#include "htmlviewer/tables/uHtmlViewerLayoutKernel.h"
#include "htmlviewer/tables/uHtmlViewerTablePaintRecords.h"
#include "htmlviewer/textlayout/uHtmlViewerTextModel.h"
#include "platform/fmx/graphics/zefFmx.Graphics.h"

// The kernel's record lives with the layout kernel; a nested scene only keeps it.
struct THtmlLayoutKernel;

enum THtmlPaintItemKind : uint8_t { mpiText = 0, mpiRule, mpiImage, mpiTableRow, mpiTableGroup, mpiContainer };
enum THtmlLayoutFragmentKind : uint8_t {
  mlfBlock = 0, mlfTextToken, mlfImage, mlfTableRow, mlfTableCell, mlfContainer
};
enum THtmlLayoutObjectKind : uint8_t { mloBlock = 0, mloImage, mloTableRow, mloContainer };
enum THtmlPaintChunkKind : uint8_t { mpcNormalFlow = 0, mpcFloat, mpcPositioned, mpcStackingContext };
// The order of the members is the painting order inside a stacking context.
enum THtmlStackingContextPhase : uint8_t {
  mscpNegativeZ = 0, mscpInFlow, mscpFloat, mscpPositionedAuto, mscpPositiveZ
};
enum THtmlStackingPaintNodeKind : uint8_t { spnkChunk = 0, spnkContext };
enum THtmlDocumentDirtyFlag : uint8_t { hddfStyle = 0, hddfLayout, hddfPrePaint, hddfPaint, hddfComposite };
using THtmlDocumentDirtyFlags = TSet<THtmlDocumentDirtyFlag, uint8_t>;
enum THtmlDocumentLifecyclePhase : uint8_t {
  hdlpIdle = 0, hdlpDomReady, hdlpPreloadScan, hdlpStyle, hdlpLayout, hdlpPrePaint, hdlpPaint, hdlpComposite,
  hdlpComplete
};

// The scene's transform and filter fields: a fresh box turns about its centre.
struct THtmlSceneTransformFilterFields : THtmlTransformFilterFields {
  THtmlSceneTransformFilterFields() {
    TransformOriginX = TransformOriginY = 50;
    TransformOriginXIsPercent = TransformOriginYIsPercent = true;
  }
};

// The paint order, position, clip and opacity fields that items, fragments and layout objects
// share.
struct THtmlSceneBoxPlacement {
  int32_t PaintOrder = 0;
  int32_t ZIndex = 0;
  THtmlPositionKind PositionKind = mpStatic;
  bool OverflowHidden = false;
  float Opacity = 1;
  float CornerRadius = 0;
  bool HasLocalClipRect = false;
  TRectF LocalClipRect;
};

// Those with the transform and filter fields: the fields of items and layout objects.
struct THtmlSceneBoxEffects : THtmlSceneTransformFilterFields, THtmlSceneBoxPlacement {};

// The transform and filter fields of an item, fragment or layout object, held apart (read with
// Effects(), written through SetEffects()): a deep page holds an item, five fragments and an object
// a level, and hardly any of them turns or filters.
struct THtmlSceneHeldEffects {
  const THtmlSceneTransformFilterFields& Effects() const { return *EffectsRecord; }
  // Holds a record only where the fields differ from a fresh box's.
  void SetEffects(const THtmlTransformFilterFields& AEffects);
  THtmlSideRecord<THtmlSceneTransformFilterFields> EffectsRecord;
};

// The width and colour of each border side of a box whose sides differ.
struct THtmlPaintStrokeSides {
  THtmlBorderSideWidths Widths{};
  THtmlBorderSideColors Colors{};
  THtmlBorderSideStyles Styles{};  // all none: each side drawn solid, or dashed as the item says
  bool operator==(const THtmlPaintStrokeSides&) const = default;
};

// The cells, rows and solved columns of a table item: a text or box item holds none of them.
struct THtmlPaintTableFields {
  std::vector<std::u16string> Cells;
  std::vector<THtmlLayoutCell> CellItems;
  std::vector<TRectF> CellRects;
  std::vector<int32_t> CellPaintOrder;
  std::vector<THtmlPaintTableRow> TableRows;
  std::vector<TRectF> TableRowRects;
  std::vector<int32_t> TableRowPaintOrder;
  std::vector<float> TableColumnWidths;
  float TableCellSpacing = 0;
  bool TableBorderCollapse = false;
  std::u16string TableKey;
  std::vector<THtmlPaintTableCellMeta> TableCells;
  THtmlPaintTableSolverTrace TableSolverTrace;
};

// The source, hints and fitting of an image item.
struct THtmlPaintImageFields {
  std::u16string ImageKey;
  float ImageWidthHint = 0, ImageHeightHint = 0;
  std::u16string ImageAlt, ImageCaption;
  THtmlObjectFitKind ObjectFit = mofFill;
  THtmlBackgroundPositionKind ObjectPositionX = mbpAuto, ObjectPositionY = mbpAuto;
  bool HasObjectPositionXPercent = false, HasObjectPositionYPercent = false;
  bool HasObjectPositionXPx = false, HasObjectPositionYPx = false;
  float ObjectPositionXPercent = 0, ObjectPositionYPercent = 0, ObjectPositionXPx = 0, ObjectPositionYPx = 0;
};

// The nested content a container item draws.
// A float of a box's content that reaches below the box (its margin box, where the box stands).
struct THtmlHandedFloat {
  TRectF Rect;
  bool Left = true;
};

struct THtmlPaintNestedFields {
  std::u16string NestedHtml;
  float NestedVisualHeight = 0;
  float NestedContentOffsetY = 0;
  // A negative bottom margin of the content that leaves through the box's bottom (0: none): it
  // joins the box's own bottom margin.
  float TrailingNegativeMargin = 0;
  // The box is held at its set height: content that overflows it takes no room in the box around.
  bool HeldAtSetHeight = false;
  // The box starts no formatting context: these floats of its content reach on past its bottom
  // into the flow around it.
  std::vector<THtmlHandedFloat> HandedFloats;
};

// A box's gradient and background picture.
struct THtmlPaintBackgroundFields {
  bool HasLinearGradient = false;
  float LinearGradientAngleDeg = 0;  // 0 = towards the top, 90 = towards the right
  std::vector<THtmlLinearGradientStop> LinearGradientStops;
  std::u16string BackgroundImageKey;
  // Each corner's radius when they differ (the item's CornerRadius is then the largest), else all 0.
  THtmlCornerRadii CornerRadii{};
};

// A deep page holds an item per block: the fields of tables, images, nested content and
// backgrounds are held apart (read with Table(), Image(), Nested() and Background(), written
// through their Edit...() forms), and so are the transform and filter fields (Effects(),
// SetEffects()) and the background picture's placement (BackgroundPlacement(),
// SetBackgroundPlacement()), so a plain text or box item stays small.
struct THtmlPaintItem : THtmlSceneBoxPlacement, THtmlSceneHeldEffects {
  const THtmlPaintTableFields& Table() const { return *TableRecord; }
  THtmlPaintTableFields& EditTable() { return TableRecord.Mut(); }
  const THtmlPaintImageFields& Image() const { return *ImageRecord; }
  THtmlPaintImageFields& EditImage() { return ImageRecord.Mut(); }
  const THtmlPaintNestedFields& Nested() const { return *NestedRecord; }
  THtmlPaintNestedFields& EditNested() { return NestedRecord.Mut(); }
  const THtmlPaintBackgroundFields& Background() const { return *BackgroundRecord; }
  THtmlPaintBackgroundFields& EditBackground() { return BackgroundRecord.Mut(); }
  THtmlSceneTransformFilterFields& EditEffects() { return EffectsRecord.Mut(); }
  const THtmlPaintBackgroundPlacement& BackgroundPlacement() const { return *BackgroundPlacementRecord; }
  THtmlPaintBackgroundPlacement& EditBackgroundPlacement() { return BackgroundPlacementRecord.Mut(); }
  // Holds a record only where the placement differs from a fresh one.
  void SetBackgroundPlacement(const THtmlPaintBackgroundPlacement& APlacement);
  const THtmlPaintStrokeSides& StrokeSides() const { return *StrokeSidesRecord; }
  // Holds a record only where a side's width or colour is set.
  void SetStrokeSides(const THtmlBorderSideWidths& AWidths, const THtmlBorderSideColors& AColors,
                      const THtmlBorderSideStyles& AStyles = {});
  const THtmlTextLayoutBreakToken& TextBreakToken() const { return *TextBreakTokenRecord; }
  // Holds a record only where the token differs from a fresh one.
  void SetTextBreakToken(const THtmlTextLayoutBreakToken& AToken);

  // The fields go by size, pointers first and single bytes last: grouped by meaning they
  // left 40 B of padding in every item.
  uint64_t SourceNodeId = 0;
  // Buttons and the editor's placeholders only (text items hold tokens): a pointer while empty.
  THtmlLayoutColdValue<std::u16string> Text;
  // Containers that draw nested content only.
  THtmlSideRecord<THtmlPaintNestedFields> NestedRecord;
  // Table rows and groups only.
  THtmlSideRecord<THtmlPaintTableFields> TableRecord;
  std::vector<THtmlTextLayoutToken> TextTokens;
  // Items whose text goes on in a later piece only.
  THtmlSideRecord<THtmlTextLayoutBreakToken> TextBreakTokenRecord;
  THtmlLayoutSharedText FontFamily;  // one stored copy of each family for all items
  // Boxes with a gradient or a background picture only.
  THtmlSideRecord<THtmlPaintBackgroundFields> BackgroundRecord;
  THtmlSideRecord<THtmlPaintBackgroundPlacement> BackgroundPlacementRecord;
  THtmlSideRecord<THtmlPaintStrokeSides> StrokeSidesRecord;
  // Links and form controls only: held apart, a pointer while empty.
  THtmlLayoutColdValue<std::u16string> Url;
  THtmlLayoutColdValue<std::u16string> FormControlKey;
  // Images only.
  THtmlSideRecord<THtmlPaintImageFields> ImageRecord;
  int32_t SourceBlockIndex = -1;
  int32_t SourceBlockCount = 0;
  TRectF Rect;
  float FontSize = 0;
  TAlphaColor FontColor = 0;
  TAlphaColor FillColor = 0;
  TAlphaColor StrokeColor = 0;
  float StrokeThickness = 0;
  float PaddingLeft = 0, PaddingTop = 0, PaddingRight = 0, PaddingBottom = 0;
  float TextIndent = 0;
  // A positive z-index raised from content inside the item; above ZIndex, ordering treats the
  // item as relatively positioned with it.
  int32_t EscapingPositiveZIndex = 0;
  THtmlPaintItemKind Kind = mpiText;
  bool HasTextBreakToken = false;
  THtmlFontStyles FontStyles = 0;  // bold, italic, underline bits; strikeout is StrikeThrough
  bool StrikeThrough = false;
  bool StrokeDashed = false;
  THtmlBorderEdges StrokeEdges;  // empty: all four
  THtmlTextAlign TextAlign = mtaAuto;
  THtmlVerticalAlign VerticalAlign = mvaTop;
  THtmlViewerFormControlKind FormControlKind = hfckNone;
  bool HasShadow = false;
  bool VisibilityHidden = false;
  THtmlFloatKind FloatKind = mfNone;
  bool HasEscapingPositiveZIndex = false;
};

// The source text, link and break token of a fragment: text tokens and items with text hold them
// (the break token, set on pieces of a split text only, and the link held apart).
struct THtmlLayoutFragmentSource {
  const THtmlTextLayoutBreakToken& TextBreakToken() const { return *TextBreakTokenRecord; }
  // Holds a record only where the token differs from a fresh one.
  void SetTextBreakToken(const THtmlTextLayoutBreakToken& AToken);

  // Text-token fragments: where the text came from in the item's paragraphs.
  int32_t SourceParagraphIndex = -1, SourceFragmentIndex = -1, SourceTextOffset = 0, SourceTextLength = 0;
  bool HasTextBreakToken = false;
  THtmlSideRecord<THtmlTextLayoutBreakToken> TextBreakTokenRecord;
  std::u16string Text;
  THtmlLayoutColdValue<std::u16string> Url;
};

// Where a text token's fragment came from: its paragraph, offsets, text and link (the break token
// is left as it is).
void SetTokenFragmentSource(THtmlLayoutFragmentSource& ASource, const THtmlTextLayoutToken& AToken);

// A fragment's resume signature. The signature builders give 16 lower-case hex digits of a 64-bit
// digest, held here as the number (a deep page holds one for every item and token); any other
// text, and a zero digest, is held as it is. Reads give the text back unchanged.
class THtmlResumeSignature {
 public:
  THtmlResumeSignature() = default;
  explicit THtmlResumeSignature(std::u16string_view AText) { Assign(AText); }
  THtmlResumeSignature& operator=(std::u16string_view AText) {
    Assign(AText);
    return *this;
  }
  THtmlResumeSignature& operator=(const std::u16string& AText) { return *this = std::u16string_view(AText); }
  std::u16string Text() const;
  bool empty() const { return FDigest == 0 && FOther.empty(); }
  void clear() {
    FDigest = 0;
    FOther = std::u16string();
  }
  // The heap the signature holds beside its record.
  int64_t HeapBytes() const;
  // The digest it holds as a number (0: none) and any other text, and a signature of the two.
  uint64_t Digest() const { return FDigest; }
  const std::u16string& OtherText() const { return FOther.Get(); }
  static THtmlResumeSignature FromParts(uint64_t ADigest, const std::u16string& AOtherText);
  friend bool operator==(const THtmlResumeSignature& A, const THtmlResumeSignature& B) {
    return A.FDigest == B.FDigest && A.FOther.Get() == B.FOther.Get();
  }
  friend bool operator==(const THtmlResumeSignature& A, std::u16string_view B) { return A == THtmlResumeSignature(B); }

 private:
  void Assign(std::u16string_view AText);
  uint64_t FDigest = 0;  // 0: the text, if any, is in FOther
  THtmlLayoutColdValue<std::u16string> FOther;
};

// The corner radius and clip-path rectangle of a fragment: few boxes round or clip.
struct THtmlLayoutFragmentClip {
  float CornerRadius = 0;
  bool HasLocalClipRect = false;
  TRectF LocalClipRect;
};

// The fields of a fragment or layout object few boxes set: z-index, opacity, corner, clip,
// transform and filter.
struct THtmlLayoutRarePlacement {
  int32_t ZIndex = 0;
  float Opacity = 1;
  THtmlLayoutFragmentClip Clip;
  THtmlSceneTransformFilterFields Effects;
  // Fragments: a resume signature that is no digest (the digests are held in the fragment).
  std::u16string ResumeSignatureText;
};

// The placement fields of a fragment or layout object, those few boxes set held apart (read with
// ZIndex(), Opacity(), CornerRadius(), LocalClipRect() and Effects(), written through the
// Set...() calls): a deep page holds five fragments and an object a level.
struct THtmlLayoutHeldPlacement {
  int32_t ZIndex() const { return RareRecord->ZIndex; }
  float Opacity() const { return RareRecord->Opacity; }
  float CornerRadius() const { return RareRecord->Clip.CornerRadius; }
  bool HasLocalClipRect() const { return RareRecord->Clip.HasLocalClipRect; }
  const TRectF& LocalClipRect() const { return RareRecord->Clip.LocalClipRect; }
  const THtmlSceneTransformFilterFields& Effects() const { return RareRecord->Effects; }
  bool HasEffects() const;
  // The setters hold a record only while a field differs from a fresh box's (bit for bit; the
  // transform and filter fields as a whole, equal to a fresh box's read as a fresh box's).
  void SetZIndex(int32_t AZIndex);
  void SetOpacity(float AOpacity);
  void SetClip(const THtmlLayoutFragmentClip& AClip);
  void SetEffects(const THtmlTransformFilterFields& AEffects);
  // The placement fields as items hold them, and their assignment.
  THtmlSceneBoxPlacement Placement() const;
  void SetPlacement(const THtmlSceneBoxPlacement& APlacement);
  // Takes every placement field of another (not its resume signature text).
  void CopyPlacementFrom(const THtmlLayoutHeldPlacement& AOther);

  THtmlSideRecord<THtmlLayoutRarePlacement> RareRecord;
  int32_t PaintOrder = 0;
  THtmlPositionKind PositionKind = mpStatic;
  bool OverflowHidden = false;

 protected:
  void KeepRare(const THtmlLayoutRarePlacement& ARare);
};

// A deep page holds five fragments a level: the text fields and the fields few boxes set are held
// apart (read with Source() and through the held placement, written through EditSource() and the
// placement's Set...() calls), so a box fragment stays small.
struct THtmlLayoutFragment : THtmlLayoutHeldPlacement {
  const THtmlLayoutFragmentSource& Source() const { return *SourceRecord; }
  THtmlLayoutFragmentSource& EditSource() { return SourceRecord.Mut(); }
  // Sets the text fields, holding a record only where one differs from its default.
  void SetSource(THtmlLayoutFragmentSource&& ASource);

  // The resume signature: a digest is held here, any other text with the fields few boxes set.
  THtmlResumeSignature ResumeSignature() const {
    return THtmlResumeSignature::FromParts(ResumeDigest, RareRecord->ResumeSignatureText);
  }
  void SetResumeSignature(const THtmlResumeSignature& ASignature);
  void SetResumeSignature(std::u16string_view AText) { SetResumeSignature(THtmlResumeSignature(AText)); }

  THtmlLayoutFragmentKind Kind = mlfBlock;
  int32_t ParentIndex = -1;
  int32_t ItemIndex = -1;
  TRectF Bounds;
  uint64_t ResumeDigest = 0;
  THtmlSideRecord<THtmlLayoutFragmentSource> SourceRecord;
};

struct THtmlLayoutObject : THtmlLayoutHeldPlacement {
  THtmlLayoutObjectKind Kind = mloBlock;
  int32_t ParentIndex = -1;
  int32_t ItemIndex = -1;
  int32_t RootFragmentIndex = -1;
  int32_t FragmentTreeNodeIndex = -1;
  THtmlNgChildIndexes ChildObjectIndexes;  // ascending, up to two held in place
  TRectF Bounds;
};

// The fragment tree. A node stands at its fragment's own index; the fragment gives its kind, its
// parent node (a parent before it) and its layout object, and the node roots that object when the
// object's root fragment is the node's. Its bounds are the fragment's as built until a partial
// refresh gives the node its subtree's (the structure holds those apart). The children of all
// nodes lie in one array, each node's ascending from its start: a deep page holds five nodes a
// level, and a list of their own cost each 16 B and more.
class THtmlFragmentTree {
 public:
  size_t size() const { return FStarts.empty() ? 0 : FStarts.size() - 1; }
  bool empty() const { return size() == 0; }
  void clear() {
    std::vector<int32_t>().swap(FStarts);
    std::vector<int32_t>().swap(FChildren);
  }
  std::span<const int32_t> Children(size_t ANode) const {
    if (ANode >= size()) return {};
    return {FChildren.data() + FStarts[ANode], FChildren.data() + FStarts[ANode + 1]};
  }
  // ANodeCount nodes, node i under AParentOf(i) when that lies before it (else a root).
  template <typename TParentOf>
  void Build(size_t ANodeCount, TParentOf AParentOf) {
    clear();
    FStarts.assign(ANodeCount + 1, 0);
    for (size_t i = 0; i < ANodeCount; ++i) {
      const int32_t p = AParentOf(i);
      if (p >= 0 && static_cast<size_t>(p) < i) ++FStarts[static_cast<size_t>(p) + 1];
    }
    for (size_t i = 0; i < ANodeCount; ++i) FStarts[i + 1] += FStarts[i];
    FChildren.resize(static_cast<size_t>(FStarts[ANodeCount]));
    std::vector<int32_t> next(FStarts.begin(), FStarts.end() - 1);
    for (size_t i = 0; i < ANodeCount; ++i) {
      const int32_t p = AParentOf(i);
      if (p >= 0 && static_cast<size_t>(p) < i) FChildren[static_cast<size_t>(next[static_cast<size_t>(p)]++)] = static_cast<int32_t>(i);
    }
  }
  int64_t HeapBytes() const {
    return static_cast<int64_t>((FStarts.capacity() + FChildren.capacity()) * sizeof(int32_t));
  }

 private:
  std::vector<int32_t> FStarts, FChildren;
};

struct THtmlPaintChunk {
  THtmlPaintChunkKind Kind = mpcNormalFlow;
  THtmlNgChildIndexes ItemIndexes, FragmentIndexes;  // up to two held in place
  TRectF Bounds;
  int32_t PaintOrder = 0;
  int32_t ZIndex = 0;
  THtmlPositionKind PositionKind = mpStatic;
  bool OverflowHidden = false;
  bool IsStackingContext = false;
  int32_t ContextIndex = -1;  // the context the chunk belongs to, or opens
};

struct THtmlStackingContext {
  int32_t ParentIndex = -1;
  int32_t ChunkIndex = -1;
  int32_t OwnerFragmentIndex = -1, OwnerLayoutObjectIndex = -1, OwnerFragmentTreeNodeIndex = -1;
  int32_t ClipNodeIndex = 0, EffectNodeIndex = 0, TransformNodeIndex = 0;
  std::vector<int32_t> ChunkIndexes, ChildContextIndexes;
  TRectF Bounds;
  int32_t PaintOrder = 0;
  int32_t ZIndex = 0;
  THtmlPositionKind PositionKind = mpStatic;
  THtmlStackingContextPhase Phase = mscpInFlow;
  bool IsRoot = false;
  bool HasClipRect = false;
  TRectF ClipRect;
  std::vector<int32_t> ClipFragmentIndexes;
};

struct THtmlClipPropertyNode {
  int32_t ParentIndex = -1;
  int32_t FragmentIndex = -1;
  bool HasClipRect = false;
  TRectF ClipRect;
  bool HasCombinedClipRect = false;
  TRectF CombinedClipRect;
  bool IsRoot = false;
};

struct THtmlEffectPropertyNode {
  int32_t ParentIndex = -1;
  int32_t FragmentIndex = -1;
  float LocalOpacity = 1, CombinedOpacity = 1;
  float LocalBlurPx = 0, CombinedBlurPx = 0;
  float LocalBrightness = 1, CombinedBrightness = 1;
  float LocalGrayscale = 0, CombinedGrayscale = 0;
  bool IsRoot = false;
};

struct THtmlTransformPropertyNode {
  int32_t ParentIndex = -1;
  int32_t FragmentIndex = -1;
  float TranslateX = 0, TranslateY = 0, ScaleX = 1, ScaleY = 1, RotationDeg = 0;
  float OriginX = 50, OriginY = 50;
  bool OriginXIsPercent = true, OriginYIsPercent = true;
  float SkewXDeg = 0, SkewYDeg = 0;
  TMatrix LocalMatrix;
  TMatrix CombinedMatrix;
  bool IsRoot = false;
  bool IsIdentity = true;
};

// A composited layer. The one record that owns objects: its two rasters, freed with it. Copies
// share the rasters (they are rebuilt, never drawn into, once made), so copying stays cheap.
struct THtmlPaintLayer {
  int32_t ParentLayerIndex = -1;
  int32_t ContextIndex = -1;
  int32_t OwnedContextIndex = -1;
  int32_t ChunkIndex = -1;
  int32_t ClipNodeIndex = 0, EffectNodeIndex = 0, TransformNodeIndex = 0;
  THtmlNgChildIndexes ChildLayerIndexes, ItemIndexes, FragmentIndexes;  // up to two held in place
  TRectF Bounds;
  bool HasClipRect = false;
  TRectF ClipRect;
  std::vector<int32_t> ClipFragmentIndexes;
  float CompositeOpacity = 1;
  float RelativeTransformX = 0, RelativeTransformY = 0, RelativeScaleX = 1, RelativeScaleY = 1;
  float RelativeRotationDeg = 0;
  TMatrix RelativeTransformMatrix;
  float LocalBlurPx = 0, LocalBrightness = 1, LocalGrayscale = 0;
  float CornerRadius = 0;
  bool HasRoundedClip = false;
  std::shared_ptr<TBitmap> Bitmap;
  std::shared_ptr<TBitmap> ViewportBitmap;
  TRectF ViewportBitmapBounds;
  bool Dirty = true;
  bool IsStackingContext = false;
  bool IsGroupLayer = false;
};

// One entry of a stacking context's painting order.
struct THtmlStackingPaintNode {
  THtmlStackingPaintNodeKind Kind = spnkChunk;
  int32_t Index = -1;
  THtmlStackingContextPhase Phase = mscpInFlow;
  int32_t PaintOrder = 0;
  int32_t ZIndex = 0;
};

// A piece of visible text or an image, for the scene dump.
struct THtmlSceneProbe {
  TRectF Rect;
  std::u16string Text;
  std::u16string ImageAlt;
  std::u16string ImageCaption;
  std::u16string ImageKey;
  std::u16string Url;
};

// A built scene of nested HTML.
struct THtmlSceneCacheEntry {
  std::vector<THtmlPaintItem> Items;
  std::vector<TRectF> ItemVisualBounds;  // parallel to Items when filled
  std::shared_ptr<const THtmlLayoutKernel> LayoutKernel;
  float Height = 0;
  bool HasLeadingCollapsibleMargin = false;
  float LeadingCollapsibleMargin = 0;
  float LeadingCollapsibleNegative = 0;  // the most negative margin folded into the leading one
  bool HasTrailingCollapsibleMargin = false;
  float TrailingCollapsibleMargin = 0;
  float TrailingCollapsibleNegative = 0;  // the most negative margin folded into the trailing one
  // Where the in-flow content ends (floats not counted) and the content's own floats that reach
  // below it, from the content's origin; only set when there are such floats.
  float FlowHeight = -1;
  std::vector<THtmlHandedFloat> OverhangFloats;
};

// The roots every scene builder creates first: clip, effect and transform node 0 and the root
// stacking context, each with the neutral values.
inline THtmlClipPropertyNode RootClipPropertyNode() { return {.IsRoot = true}; }
inline THtmlEffectPropertyNode RootEffectPropertyNode() { return {.IsRoot = true}; }
inline THtmlTransformPropertyNode RootTransformPropertyNode() { return {.IsRoot = true}; }
inline THtmlStackingContext RootStackingContext() { return {.IsRoot = true}; }

// Where content of the height sits in the box: aligned inside it when it is lower than the box,
// else from the box top as high as the larger of the two (taller content overflows downwards).
TRectF VerticallyAlignHtmlRect(const TRectF& ABox, THtmlVerticalAlign AAlign, float AContentHeight);
