/*
 * Connects the table, text and paint code to the viewer: the classes here implement the interfaces
 * through which that code asks for text widths, picture sizes, cached heights and drawing. Many
 * methods only forward to a free function, putting the arguments in its order; the logic kept here
 * is mainly the keys of cached cell heights and the space taken by a picture that cannot load.
 * Measuring starts at MeasureViewerCellHeight or its bitmap variant, which hand the shared flow
 * context to the table code. The flow, chrome and intrinsic contexts have no fields and live as
 * long as the process, while paint contexts are created per call around a borrowed viewer. Several
 * answers read NestedLayoutContext, so the mode and host in force there must be the right ones
 * before a cell is measured.
 */
#include "htmlviewer/viewer/core/uHtmlViewerContexts.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <optional>

#include "htmlviewer/scene/uHtmlViewerSceneBlockContent.h"
#include "htmlviewer/scene/uHtmlViewerSceneImageKeys.h"
#include "htmlviewer/scene/uHtmlViewerSceneNested.h"
#include "htmlviewer/scene/uHtmlViewerSceneNestedWrapper.h"
#include "htmlviewer/scene/uHtmlViewerScenePaint.h"
#include "htmlviewer/scene/uHtmlViewerSceneSignatures.h"
#include "htmlviewer/scene/uHtmlViewerSceneTableMetrics.h"
#include "htmlviewer/text/uHtmlViewerTextMetrics.h"
#include "htmlviewer/paint/uHtmlViewerTextPaint.h"
#include "htmlviewer/textlayout/uHtmlViewerAltTextFlow.h"
#include "htmlviewer/viewer/core/uHtmlViewerCellHeuristics.h"
#include "htmlviewer/viewer/core/uHtmlViewerImageBox.h"
#include "htmlviewer/viewer/core/uHtmlViewerMeasure.h"
#include "htmlviewer/viewer/core/uHtmlViewerNestedDraw.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace zef::html::detail_viewercontexts {
namespace {

// The width enters the key as formatted text, so two widths that format alike share one cached
// height.
std::u16string WidthPart(float AWidth) { return u"|w=" + Utf8ToUtf16(FormatScaledSingle(AWidth)); }

// The part of a height key that follows the state of pictures. The document modes are in it
// because a failed picture's height differs between them, and the link box because alternative
// text wraps in it. A cell without visible content gets an empty part, so its key stays the same
// when pictures load or the mode changes.
std::u16string ImagePart(const THtmlLayoutCell& ACell) {
  if (!CellHasVisibleContent(ACell)) return {};
  // Once the generation number changes, the new key no longer matches the old one, so a height
  // measured earlier is not found again; nothing has to be erased from the cache for that.
  return u"|img=" + Utf8ToUtf16(std::to_string(CurrentImageGeneration())) +
         (NestedLayoutContext().QuirksMode ? u"|quirks" : u"") +
         (NestedLayoutContext().LimitedQuirksMode ? u"|limited-quirks" : u"") +
         (ACell.ImageLinkBoxWidth > 0 ? u"|lbw=" + Utf8ToUtf16(FormatScaledSingle(ACell.ImageLinkBoxWidth)) : u"");
}

// The face and letter spacing of a cell picture's alternative text: the picture's own.
const std::u16string& CellAltFamily(const THtmlLayoutCell& ACell) {
  // Returns a reference into the cell, so the cell must outlive its use.
  return ACell.ImageFontFamily.empty() ? ACell.FontFamily : ACell.ImageFontFamily;
}
float CellAltLetterSpacing(const THtmlLayoutCell& ACell) {
  // The picture's family decides here, not its spacing: a picture with a family of its own and a
  // spacing of 0 gets 0, not the cell's spacing. Family and spacing thus come from the same
  // source.
  return ACell.ImageFontFamily.empty() ? ACell.LetterSpacing : ACell.ImageLetterSpacing;
}

// The alternative text of a cell's picture that shows it, wrapped after the icon in the inline
// block of a set width round the picture or in the narrower cell; empty (no flow) when the text fits.
// The maximum width of a cell's picture in px, of a share of ACellWidth when that is known; 0 = none.
float CellImageMaxWidth(const THtmlLayoutCell& ACell, float ACellWidth) {
  // A maximum that is not finite counts as none, so it cannot spread into the box arithmetic of
  // the callers.
  float cap = ACell.ImageMaxWidthPx > 0 && std::isfinite(ACell.ImageMaxWidthPx) ? ACell.ImageMaxWidthPx : 0;
  // Without a known cell width the percentage is left out and only the px maximum counts. The
  // width methods that pass 0 rely on this.
  if (ACell.ImageMaxWidthPercent > 0 && std::isfinite(ACell.ImageMaxWidthPercent) && ACellWidth > 0 &&
      std::isfinite(ACellWidth)) {
    // With a maximum of 300 px and 50 percent in a cell of 400 the share is 200, and the smaller,
    // 200, wins. In a cell of 800 the share is 400 and the 300 px hold.
    const float share = ACellWidth * ACell.ImageMaxWidthPercent / 100;
    cap = cap > 0 ? std::min(cap, share) : share;
  }
  return cap;
}

// Picks the box the words have to fit, flows them in it, and returns the flow only when they do
// not fit on one line. Callers use it both for the wrapped height and, with a line height of 0,
// merely to learn whether the text wraps.
std::optional<THtmlAltTextFlow> WrappedCellAltText(const THtmlLayoutCell& ACell, float ALineHeight,
                                                   float ACellWidth = 0) {
  // Its maximum width holds, though an inline one's set width does not.
  const float cap = CellImageMaxWidth(ACell, ACellWidth);
  // A block one of a percentage width wraps them in its share of the cell, a width attribute
  // giving way to it.
  const float share = ACell.ImageIsBlock && ACell.ImageWidthPercent > 0 && ACellWidth > 0 && std::isfinite(ACellWidth)
                          ? ACellWidth * std::min(ACell.ImageWidthPercent, 100.0f) / 100
                          : 0.0f;
  // A block one wraps them in its own set width or its maximum, however wide the cell.
  if (ACell.ImageIsBlock && !(ACell.ImageWidth > 0 && std::isfinite(ACell.ImageWidth)) && !(cap > 0) && !(share > 0))
    return std::nullopt;
  // The box the words wrap in: the inline block round the picture, else the cell's content.
  float box = ACell.ImageLinkBoxWidth > 0 ? ACell.ImageLinkBoxWidth : 0;
  // The narrower of link box and cell wins: a link box of 120 in a cell of 100 gives 100. Without
  // a link box the cell's width is taken as it is.
  if (ACellWidth > 0 && std::isfinite(ACellWidth) && (box <= 0 || ACellWidth < box)) box = ACellWidth;
  // A block picture drops the box found so far: at 50 percent in a cell of 400 it wraps in 200,
  // even with a set width of 300. With neither share nor set width, the cell's box stays and the
  // maximum below narrows it.
  if (ACell.ImageIsBlock && (share > 0 || ACell.ImageWidth > 0)) box = share > 0 ? share : ACell.ImageWidth;
  // The maximum only narrows a known box or supplies a missing one: a box of 200 with a maximum of
  // 150 becomes 150, with one of 250 it stays 200.
  if (cap > 0 && (box <= 0 || cap < box)) box = cap;
  // No box is known when the caller gives no cell width and the picture has neither link box nor
  // maximum. The text then counts as not wrapped.
  if (!(box > 0)) return std::nullopt;
  // The picture's font size, else the cell's, else 16. CellImageAltTextHeight and
  // CellImageAltTextWidth choose the size by the same rule; a change in one place alone would let
  // the measured line and the wrapped text disagree.
  const float size = ACell.ImageFontSize > 0 ? ACell.ImageFontSize : ACell.FontSize > 0 ? ACell.FontSize : 16;
  const THtmlAltTextFlow flow = FlowHtmlAltText(
      zef::html::detail::TrimmedView(ACell.ImageAlt), box, ALineHeight, kBrokenImageIconSide,
      [&](std::u16string_view AText) {
        // Must measure with the same styles, family and spacing as the single-line width in
        // CellImageAltTextWidth, otherwise one method could treat the text as fitting and the
        // other as wrapped.
        return MeasureViewerTextWidth(std::u16string(AText), size, CellFontStylesOf(ACell), CellAltFamily(ACell),
                                      CellAltLetterSpacing(ACell));
      },
      ACell.WordBreakKind == mwbBreakAll || ACell.OverflowWrapKind != mowNormal);
  // The margin of 0.01 keeps float rounding from turning a text exactly as wide as its box into a
  // wrapped one. Written as a negated comparison, it also gives no flow when MaxWidth is not a
  // number.
  if (!(flow.MaxWidth > box + 0.01f)) return std::nullopt;
  return flow;
}

// An inline picture that will not load, without alternative text and without both sizes declared
// (a lone width, height or percentage does not count) is the broken-image icon alone.
// In quirks mode a picture that will not load, of a set width and no height, is a square of it.
bool IsQuirksWidthSquareCell(const THtmlLayoutCell& ACell) {
  // Tests the declared sides only and leaves the rest of the condition to ImageIsQuirksSquare. A
  // percentage width rules the square out, since its px value depends on the cell.
  return !(ACell.ImageWidthPercent > 0) && ACell.ImageWidth > 0 && !(ACell.ImageHeight > 0) &&
         ImageIsQuirksSquare(ACell.ImageUrl, ACell.ImageWidth, ACell.ImageHeight);
}

// A percentage width counts as a set one.
bool CellImageHasBothSizes(const THtmlLayoutCell& ACell) {
  // A width of 50 percent with a height of 40 counts as both sizes; a width of 80 without a height
  // does not.
  return (ACell.ImageWidth > 0 || ACell.ImageWidthPercent > 0) && ACell.ImageHeight > 0;
}

// A picture declared with an empty alternative text is left out here, because
// CellImageShowsNothing answers for it. One whose text is blank after trimming, without being
// flagged as empty, does get the icon.
bool IsBrokenIconCell(const THtmlLayoutCell& ACell) {
  return !ACell.ImageIsBlock && !ACell.ImageAltEmpty && !CellImageHasBothSizes(ACell) &&
         zef::html::detail::TrimmedView(ACell.ImageAlt).empty() && ImageCannotLoad(ACell.ImageUrl) &&
         !IsQuirksWidthSquareCell(ACell);
}

// Keeps heights measured during a fast layout pass under keys of their own, so a full pass does
// not pick them up. Only the flow context's key methods append it; MakeViewerCellHeightKey called
// directly returns the key without it. No host means no suffix.
std::u16string DeferredSuffix() {
  const IHtmlViewerSceneHost* host = NestedLayoutContext().HostViewport;
  return host && host->FastLayoutPassActive() ? u"|deferred=1" : u"";
}

// Gives the scene's cell functions access to the viewer's picture sizes and nested markup. It has
// no fields, so the one instance behind ViewerCellOpsHost serves every caller.
class TViewerCellOpsHost final : public IHtmlCellOpsHost {
 public:
  std::u16string ResolveCellStructuredHtml(const THtmlLayoutCell& ACell) override {
    // The leading :: is needed here and in the other methods that share their name with a free
    // function: without it the name is looked up in the class first, finds the method itself, and
    // the call would recurse.
    return ::ResolveCellStructuredHtml(ACell);
  }
  std::u16string BuildInheritedNestedHtml(const std::u16string& AHtml, const THtmlNestedInheritedStyle& S) override {
    // The style is passed by position, not as a struct. Where neighbouring arguments convert to
    // each other a swap compiles silently, so a new style field must be put at the same place in
    // this list as in the function's parameters.
    return ::BuildInheritedNestedHtml(AHtml, S.FontFamily, S.FontColor, S.TextAlign, S.Flags, S.NoWrapText,
                                      S.PreserveWhitespace, S.PreserveLineBreaks, S.FontSize, S.LineHeight,
                                      S.LetterSpacing, S.WordBreak, S.OverflowWrap, S.StrikeThrough, S.TextTransform,
                                      S.BoxAlign, S.Direction, S.LineHeightFactor, S.TextAlignLegacy, S.WordSpacing,
                                      S.PaddingBox);
  }
  bool TryGetBitmapNaturalSize(const TBitmap* ABitmap, float& AWidth, float& AHeight) override {
    TSizeF size;
    // SizeOut takes size by reference, so it reads what the lookup wrote whichever argument is
    // evaluated first. Taken by value, it could be copied while still unset.
    return SizeOut(::TryGetBitmapNaturalSize(ABitmap, size), size, AWidth, AHeight);
  }
  bool TryGetImageNaturalSize(const std::u16string& AImageUrl, float& AWidth, float& AHeight) override {
    TSizeF size;
    return SizeOut(::TryGetImageNaturalSize(AImageUrl, size), size, AWidth, AHeight);
  }
  void ComputeFittedImageSize(float ANaturalWidth, float ANaturalHeight, bool AConstrained, float AWidthHint,
                              float AHeightHint, float AAvailableWidth, float& AWidth, float& AHeight) override {
    // The results come second and third here, before the natural size, while the interface has
    // them last. All of them are floats, so a slip in the order would compile.
    ResolveRenderedImageSize(AConstrained, AWidth, AHeight, ANaturalWidth, ANaturalHeight, AWidthHint, AHeightHint,
                             AAvailableWidth);
  }

 private:
  // Sets both results to 0 when nothing was found, so a caller that ignores the return value does
  // not go on with an old size.
  static bool SizeOut(bool AFound, const TSizeF& ASize, float& AWidth, float& AHeight) {
    AWidth = AFound ? ASize.Width : 0;
    AHeight = AFound ? ASize.Height : 0;
    return AFound;
  }
};

// One creation under std::call_once; the instance lives to the end of the process.
template <class TInterface, class TImpl>
std::shared_ptr<TInterface> SharedInstance() {
  // Each pair of interface and implementation has its own flag and instance. If the construction
  // throws, call_once leaves the flag unset and the next call tries again.
  static std::once_flag once;
  // The pointer is not deleted, so no destructor runs at exit and code still active during static
  // destruction can go on using the instance. Callers get copies of the shared pointer to the same
  // object, which is why an implementation used here should keep no state per call.
  static std::shared_ptr<TInterface>* instance = nullptr;
  std::call_once(once, [] { instance = new std::shared_ptr<TInterface>(std::make_shared<TImpl>()); });
  return *instance;
}

// The operations the text paint-item, row paint and render contexts share, over the interface
// each of them implements.
template <class TBase>
class TViewerPaintOperations : public TBase {
 public:
  explicit TViewerPaintOperations(IHtmlViewerSceneHost* AViewer) : FViewer(AViewer) {}
  bool AllowRemoteImages() override {
    // Without a services host the answer is no, so remote pictures stay off rather than on when
    // the setting cannot be read.
    const IHtmlViewerServicesHost* services = ViewerServicesOf(FViewer);
    return services && services->AllowRemoteImages();
  }
  bool IsRemoteUrl(const std::u16string& AUrl) override { return IsRemoteImageUrl(AUrl); }
  // Without a viewport no bitmap (the row context overrides: it leaves the out value as it was).
  bool TryGetCachedBitmap(const std::u16string& AUrl, const TBitmap*& ABitmap) override {
    if (!FViewer) {
      ABitmap = nullptr;
      return false;
    }
    return TryGetDecodedViewerImage(AUrl, ABitmap);
  }
  void QueueImageLoad(const std::u16string& AUrl) override {
    // Without a services host the request is dropped; nothing remembers it for later.
    if (IHtmlViewerServicesHost* services = ViewerServicesOf(FViewer)) services->QueueImageLoad(AUrl);
  }
  void DrawBackgroundBitmapClipped(TCanvas* ACanvas, const TBitmap& ABitmap, const TRectF& AClipRect,
                                   const TRectF& ABaseRect, THtmlBackgroundRepeatKind ARepeat) override {
    ::DrawBackgroundBitmapClipped(ACanvas, &ABitmap, AClipRect, ABaseRect, ARepeat);
  }
  void DrawSoftShadow(TCanvas* ACanvas, const TRectF& ARect, float ACornerRadius) override {
    ::DrawSoftShadow(ACanvas, ARect, ACornerRadius);
  }

 protected:
  // Borrowed, not owned, and may be null. The viewer has to outlive the context, because the
  // methods use this pointer each time they are called.
  IHtmlViewerSceneHost* FViewer;
};

// The row painters' background placement, which takes its arguments in its own order.
template <class TBase>
class TViewerRowPaintOperations : public TViewerPaintOperations<TBase> {
 public:
  using TViewerPaintOperations<TBase>::TViewerPaintOperations;
  TRectF ResolveBackgroundImageRect(const TRectF& AArea, float ANaturalWidth, float ANaturalHeight,
                                    THtmlBackgroundSizeKind ASize, bool AHasWidthPercent, bool AHasHeightPercent,
                                    THtmlBackgroundPositionKind APositionX, THtmlBackgroundPositionKind APositionY,
                                    bool AHasXPercent, bool AHasYPercent, bool AHasXPx, bool AHasYPx,
                                    float AWidthPercent, float AHeightPercent, float AWidthPx, float AHeightPx,
                                    float AXPercent, float AYPercent, float AXPx, float AYPx) override {
    // The interface lists all flags before all values, while FitBitmapRect wants the size flags
    // and size values first, then the position kinds, flags and values. Bool and float convert to
    // each other silently, so an argument in the wrong place would compile and only show as a
    // misplaced background.
    return FitBitmapRect(ANaturalWidth, ANaturalHeight, AArea, ASize, AHasWidthPercent, AHasHeightPercent,
                         AWidthPercent, AHeightPercent, AWidthPx, AHeightPx, APositionX, APositionY, AHasXPercent,
                         AHasYPercent, AHasXPx, AHasYPx, AXPercent, AYPercent, AXPx, AYPx);
  }
};

// Lets painters skip what lies outside the visible part of the scene.
bool HostIsRectVisible(IHtmlViewerSceneHost* AViewer, const TRectF& ARect) {
  // When painting goes into a layer bitmap, or there is no viewer, the visible part of the window
  // says nothing about what is needed, so everything counts as visible.
  if (!AViewer || AViewer->PaintingLayerBitmap()) return true;
  const TRectF v = AViewer->VisibleSceneRect(kViewerVisibilityMargin);
  // The comparisons are strict, so touching an edge is not enough. With a visible range from 0 to
  // 600, a rect from 600 to 700 is skipped and one from 590 to 700 is painted. A rect of zero
  // height at 100 still counts as visible.
  return ARect.Right > v.Left && ARect.Left < v.Right && ARect.Bottom > v.Top && ARect.Top < v.Bottom;
}

// Answers the table code while it measures a cell's height. It has no fields: what changes between
// calls comes from the cell, the width, the loaded pictures and NestedLayoutContext. The render
// context forwards to the same instance, so measuring and painting follow the same rules.
class TViewerTableCellFlowContext final : public IHtmlTableCellFlowContext {
 public:
  std::u16string MakeCellHeightKey(const THtmlLayoutCell& ACell, float AWidth) override {
    return MakeViewerCellHeightKey(ACell, AWidth) + DeferredSuffix();
  }
  std::u16string MakeCellHeightWithBitmapKey(const THtmlLayoutCell& ACell, const TBitmap* ABitmap,
                                             float AWidth) override {
    // The free function takes the width before the bitmap, the interface the other way round.
    return MakeViewerCellHeightWithBitmapKey(ACell, AWidth, ABitmap) + DeferredSuffix();
  }
  bool TryGetMeasureCacheValue(const std::u16string& AKey, float& AValue) override {
    return TryGetViewerMeasureCacheValue(AKey, AValue);
  }
  void StoreMeasureCacheValue(const std::u16string& AKey, float AValue) override {
    StoreViewerMeasureCacheValue(AKey, AValue);
  }
  bool IsExplicitSpacerCell(const THtmlLayoutCell& ACell) override { return IsExplicitSpacerTableCell(ACell); }
  // The height needed by the text or icon shown for a picture that cannot load, or 0 when this
  // method has none to give and the picture's own box stands. The tests run from special to
  // general: the quirks square, then block pictures, then the lone icon, then inline alternative
  // text. Only what passes them all reaches the line measuring below.
  float CellImageAltTextHeight(const THtmlLayoutCell& ACell, float AWidth) override {
    // In quirks mode one of a single set side is the square of that side, its text inside: a
    // set height the picture's box keeps, a set width is its height too.
    if (!zef::html::detail::TrimmedView(ACell.ImageAlt).empty() && !(ACell.ImageWidthPercent > 0) &&
        ImageIsQuirksSquare(ACell.ImageUrl, ACell.ImageWidth, ACell.ImageHeight))
      return ACell.ImageWidth > 0 && std::isfinite(ACell.ImageWidth)
                 ? std::min(ACell.ImageWidth, static_cast<float>(kImageBoxMaxSide))
                 : 0;
    // A block image keeps the box its own size sets; one that will not load and has no height
    // of its own is a block of its content: the alternative text's line, else the icon.
    // One whose height follows the shape of its size attributes is that shape, or taller where its
    // alternative text needs more room.
    // A block one of a percentage width has that shape at its share of the cell.
    const bool shaped = ACell.ImageHeightAuto && ACell.ImageHeight > 0 &&
                        (!(ACell.ImageWidthPercent > 0) || ACell.ImageIsBlock) &&
                        !zef::html::detail::TrimmedView(ACell.ImageAlt).empty();
    // At 50 percent in a cell of 400 this is the shape's height at a width of 200. Percentages
    // above 100 count as 100, and without a usable cell width the stored height is taken.
    const float shapeHeight = ACell.ImageWidthPercent > 0 && AWidth > 0 && std::isfinite(AWidth)
                                  ? CellImageHeightAt(ACell, AWidth * std::min(ACell.ImageWidthPercent, 100.0f) / 100)
                                  : ACell.ImageHeight;
    if (ACell.ImageIsBlock) {
      // A block picture with a set height that does not follow its shape returns 0, and so does
      // one that can still load. What goes on has either no height or a shape its text may
      // outgrow.
      if ((ACell.ImageHeight > 0 && !shaped) || !ImageCannotLoad(ACell.ImageUrl)) return 0;
      // Reached only without a set height: a shaped picture has alternative text, so one with a
      // height but no text has already returned 0.
      if (zef::html::detail::TrimmedView(ACell.ImageAlt).empty()) return kBrokenImageIconSide;
    } else if (IsBrokenIconCell(ACell)) {
      return kBrokenImageIconSide;
    } else if ((ACell.ImageKeepsSetBox || !ImageShowsAltText(ACell.ImageUrl, ACell.ImageAlt, ACell.ImageWidth, ACell.ImageHeight))) {
      return 0;
    }
    // Without the strut of a standards-mode line, the line is as high as the picture's box: the
    // line of its alternative text at its own line height.
    const THtmlNestedLayoutContext& mode = NestedLayoutContext();
    float line = 0;
    // The picture's own line height (a rule such as img{line-height:100%}) lays its text out.
    if (ACell.ImageLineHeight > 0) {
      // A line height of the picture comes first, then the cell's, and only without both is the
      // font measured. With 20 on the picture and 30 on the cell the line is 20.
      line = ACell.ImageLineHeight;
    } else if (ACell.LineHeight > 0) {
      line = ACell.LineHeight;
    } else {
      const float size = ACell.ImageFontSize > 0 ? ACell.ImageFontSize : ACell.FontSize > 0 ? ACell.FontSize : 16;
      // A normal line of an installed face is its rounded ascent, descent and gap, as on a text line.
      if (THtmlFaceLine face; InstalledFaceLine(ResolveTextFontFamily(CellAltFamily(ACell), u"Mg"), size, face))
        line = face.Height();
      else
        line = MeasureViewerTextHeight(u"Mg", 10000, size, CellFontStylesOf(ACell), CellAltFamily(ACell));
    }
    // In quirks mode one of a percentage width is a replaced box round its text, whose silver
    // border and padding (1 px each) add 4 px to its height.
    const float frame = mode.QuirksMode && ACell.ImageWidthPercent > 0 ? 4.0f : 0.0f;
    // Too wide for the inline block round it, or for the cell, its words wrap below the icon.
    const auto flow = WrappedCellAltText(ACell, line, AWidth);
    // Unwrapped, the content is one line but not lower than the icon beside it; wrapped, the
    // flow's height already covers icon and text. The frame is added in both cases.
    const float content = (flow ? flow->Height : std::max(kBrokenImageIconSide, line)) + frame;
    // A shaped block picture reports a height only when its text needs more than the shape. With a
    // shape of 100, content of 60 gives 0 and the shape stands, while content of 130 gives 130.
    return shaped && ACell.ImageIsBlock && !(content > shapeHeight) ? 0 : content;
  }
  bool PictureLinesHaveStrut() override {
    const THtmlNestedLayoutContext& mode = NestedLayoutContext();
    return !mode.QuirksMode && !mode.LimitedQuirksMode;
  }
  bool CellHeightIsContentHeight() override { return !NestedLayoutContext().QuirksMode; }
  bool CellImageCannotLoad(const THtmlLayoutCell& ACell) override { return ImageCannotLoad(ACell.ImageUrl); }
  // A picture found with a natural side of 0 counts as not loaded, since no proportions can be
  // taken from it.
  bool CellImageLoaded(const THtmlLayoutCell& ACell) override {
    TSizeF natural;
    return ::TryGetImageNaturalSize(ACell.ImageUrl, natural) && natural.Width > 0 && natural.Height > 0;
  }
  float CellImageQuirksSquareSide(const THtmlLayoutCell& ACell) override {
    // The height counts as unset when it is missing or merely follows the shape, which is wider
    // than IsQuirksWidthSquareCell, where any height rules the square out. A width of 120 without
    // a height gives a side of 120, limited by kImageBoxMaxSide; if any condition fails, the
    // answer is 0.
    if (!(ACell.ImageHeightAuto || !(ACell.ImageHeight > 0)) || ACell.ImageWidthPercent > 0 || !(ACell.ImageWidth > 0) ||
        !std::isfinite(ACell.ImageWidth) || !NestedLayoutContext().QuirksMode || !ImageCannotLoad(ACell.ImageUrl))
      return 0;
    return std::min(ACell.ImageWidth, static_cast<float>(kImageBoxMaxSide));
  }
  // For a picture that cannot load and whose alternative text is declared empty. An inline one
  // with only a width of 80 shows nothing, with 80 by 40 it keeps its box; for a block one the
  // height alone decides.
  bool CellImageShowsNothing(const THtmlLayoutCell& ACell) override {
    if (!ACell.ImageAltEmpty || !ImageCannotLoad(ACell.ImageUrl)) return false;
    return ACell.ImageIsBlock ? ACell.ImageHeight <= 0 : !CellImageHasBothSizes(ACell);
  }
  // The width taken by the text or icon of a picture that cannot load, 0 when the picture's own
  // box stands. No cell width is known here, so percentage maximums are left out and an inline
  // text counts as wrapped only against its link box or px maximum.
  float CellImageAltTextWidth(const THtmlLayoutCell& ACell) override {
    // A block one that will not load is as wide as declared, else as its line.
    if (ACell.ImageIsBlock) {
      if (!ImageCannotLoad(ACell.ImageUrl)) return 0;
      // One whose height follows the shape of its size attributes keeps its set width, however
      // high its text makes it.
      const bool shaped = ACell.ImageHeightAuto && ACell.ImageHeight > 0 && !(ACell.ImageWidthPercent > 0) &&
                          !zef::html::detail::TrimmedView(ACell.ImageAlt).empty();
      // Must come before the next test, which would otherwise return 0 for such a picture because
      // its height is set.
      if (shaped && ACell.ImageWidth > 0) return ACell.ImageWidth;
      if (ACell.ImageHeight > 0) return 0;
      const float cap = CellImageMaxWidth(ACell, 0);
      // Without a set width the largest float stands for no limit, so the caller has to limit the
      // result by the width it has. With a maximum of 200 the result is 200; a set width of 300
      // under the same maximum gives 200 too.
      const float own = ACell.ImageWidth > 0 ? ACell.ImageWidth : std::numeric_limits<float>::max();
      return cap > 0 ? std::min(own, cap) : own;
    }
    if (IsBrokenIconCell(ACell)) return kBrokenImageIconSide;
    if (IsQuirksWidthSquareCell(ACell)) return std::min(ACell.ImageWidth, static_cast<float>(kImageBoxMaxSide));
    if ((ACell.ImageKeepsSetBox || !ImageShowsAltText(ACell.ImageUrl, ACell.ImageAlt, ACell.ImageWidth, ACell.ImageHeight))) return 0;
    // Wrapped in the inline block round it or in its maximum width, the text takes that width.
    if (WrappedCellAltText(ACell, 0)) {
      // The narrower of link box and maximum: a link box of 150 with a maximum of 100 gives 100,
      // with one of 200 or none it gives 150. Without a link box only a maximum can have made the
      // text wrap, so the value returned is above 0.
      const float cap = CellImageMaxWidth(ACell, 0);
      return ACell.ImageLinkBoxWidth > 0 && !(cap > 0 && cap < ACell.ImageLinkBoxWidth) ? ACell.ImageLinkBoxWidth : cap;
    }
    const float size = ACell.ImageFontSize > 0 ? ACell.ImageFontSize : ACell.FontSize > 0 ? ACell.FontSize : 16;
    // Icon and text stand side by side on one line here, so their widths add up.
    return kBrokenImageIconSide + MeasureViewerTextWidth(std::u16string(zef::html::detail::TrimmedView(ACell.ImageAlt)), size,
                                                         CellFontStylesOf(ACell), CellAltFamily(ACell),
                                                         CellAltLetterSpacing(ACell));
  }
  std::u16string GetCellStructuredHtml(const THtmlLayoutCell& ACell) override {
    return ResolveCellStructuredHtml(ACell);
  }
  bool ShouldPreferStructuredCellOnly(const THtmlLayoutCell& ACell, const std::u16string& AHtml) override {
    return ShouldPreferStructuredCellHtmlOnly(ACell, AHtml);
  }
  int32_t CountHtmlMarker(const std::u16string& AHtml, const std::u16string& AMarker, int32_t ALimit) override {
    // Counting stops at the limit, so a result equal to it means at least that many.
    return CountHtmlMarkerAnyCase(AHtml, AMarker, ALimit);
  }
  float ResolveCellImageWidthHint(const THtmlLayoutCell& ACell, float AWidth) override {
    return ::ResolveCellImageWidthHint(ACell, AWidth);
  }
  float ResolveCellImageContentWidth(const THtmlLayoutCell& ACell, float AWidth) override {
    return ::ResolveCellImageContentWidth(ACell, AWidth);
  }
  float ComputeRenderedImageHeight(const std::u16string& AUrl, const TBitmap* ABitmap, bool AConstrain,
                                   float AKnownWidth, float AKnownHeight, float AContentWidth) override {
    return ::ComputeRenderedImageHeight(ViewerCellOpsHost(), AUrl, ABitmap, AConstrain, AKnownWidth, AKnownHeight,
                                         AContentWidth);
  }
  bool HasMeaningfulWhitespaceNormalizedText(const std::u16string& AText) override {
    return ::HasMeaningfulWhitespaceNormalizedText(AText);
  }
  bool HasMeaningfulCellRuns(const std::vector<THtmlLayoutRun>& ARuns) override { return ::HasMeaningfulCellRuns(ARuns); }
  float MeasureCellParagraphsHeight(const THtmlLayoutCell& ACell, float AWidth) override {
    return ::MeasureCellParagraphsHeight(ACell, AWidth);
  }
  THtmlLayoutRun BuildPlainCellTextRun(const THtmlLayoutCell& ACell, const std::u16string& AText) override {
    return ::BuildPlainCellTextRun(ACell, AText);
  }
  std::u16string BuildCellInheritedNestedHtml(const THtmlLayoutCell& ACell, const std::u16string& AHtml) override {
    return ::BuildCellInheritedNestedHtml(ViewerCellOpsHost(), ACell, AHtml);
  }
  float MeasureNestedHtmlLayoutHeight(const std::u16string& AHtml, float AWidth) override {
    return ::MeasureNestedHtmlLayoutHeight(AHtml, AWidth);
  }
};

// Answers whether a cell looks like a compact action link and how wide its text is. It has no
// fields, and the render context forwards to the shared instance, so a cell is judged alike when
// measured and when painted.
class TViewerTableCellChromeContext final : public IHtmlTableCellChromeContext {
 public:
  std::u16string BuildCellPlainText(const THtmlLayoutCell& ACell) override {
    return ::BuildCellPlainText(ACell);
  }
  bool HasMeaningfulWhitespaceNormalizedText(const std::u16string& AText) override {
    return ::HasMeaningfulWhitespaceNormalizedText(AText);
  }
  bool IsCompactActionCell(const THtmlLayoutCell& ACell) override {
    return ::IsCompactActionCell(ACell);
  }
  bool HasCompactActionLinkChrome(const THtmlLayoutCell& ACell) override {
    return ::HasCompactActionLinkChrome(ViewerCellOpsHost(), ACell);
  }
  float MeasureTextWidth(const std::u16string& AText, THtmlFontStyles AStyles, const std::u16string& AFamily,
                         float ASize, float ALetterSpacing) override {
    // The viewer's function takes the size before the styles, unlike the interface.
    return MeasureViewerTextWidth(AText, ASize, AStyles, AFamily, ALetterSpacing);
  }
};

// Supplies what the table code needs to find the minimum and preferred widths of columns. It has
// no fields; the mode and the loaded pictures are read at each call, so the same cell can give
// other widths after a picture has loaded.
class TViewerTableIntrinsicContext final : public IHtmlTableIntrinsicContext {
 public:
  void ResolveInlineImageDimensions(const std::u16string& AKey, float& AWidth, float& AHeight, float AHintWidth,
                                    float AHintHeight) override {
    // The hints go before the results here, the reverse of the interface. All four are floats, so
    // a swap would compile and write into the hints.
    ResolveViewerInlineImageDimensions(AKey, AHintWidth, AHintHeight, AWidth, AHeight);
  }
  bool ShowsImageAltText(const std::u16string& AImageKey, const std::u16string& AAlt, float AWidth,
                         float AHeight) override {
    return ImageShowsAltText(AImageKey, AAlt, AWidth, AHeight);
  }
  bool ImageCannotLoad(const std::u16string& AImageKey) override { return ::ImageCannotLoad(AImageKey); }
  bool ImageKeepsQuirksBox(const std::u16string& AImageKey, float AWidth, float AHeight) override {
    return ImageIsQuirksSquare(AImageKey, AWidth, AHeight);
  }
  bool QuirksDocument() override { return NestedLayoutContext().QuirksMode; }
  float MeasureLongestTokenWidth(const std::u16string& AText, THtmlFontStyles AStyles, const std::u16string& AFamily,
                                 float ASize, float ALetterSpacing, bool AKeepAll) override {
    return ::MeasureLongestTokenWidth(AText, AStyles, AFamily, ASize, ALetterSpacing, AKeepAll);
  }
  float MeasureTextWidth(const std::u16string& AText, THtmlFontStyles AStyles, const std::u16string& AFamily,
                         float ASize, float ALetterSpacing) override {
    return MeasureViewerTextWidth(AText, ASize, AStyles, AFamily, ALetterSpacing);
  }
  std::u16string GetCellStructuredHtml(const THtmlLayoutCell& ACell) override {
    return ResolveCellStructuredHtml(ACell);
  }
  bool ShouldPreferStructuredCellOnly(const THtmlLayoutCell& ACell, const std::u16string& AHtml) override {
    return ShouldPreferStructuredCellHtmlOnly(ACell, AHtml);
  }
  std::u16string BuildCellInheritedNestedHtml(const THtmlLayoutCell& ACell, const std::u16string& AHtml) override {
    return ::BuildCellInheritedNestedHtml(ViewerCellOpsHost(), ACell, AHtml);
  }
  std::u16string PrepareNestedHtmlWithEmbeddedStyles(const std::u16string& AHtml) override {
    return ::PrepareNestedHtmlWithEmbeddedStyles(AHtml);
  }
  void ExtractNestedHtmlIntrinsicWidths(const std::u16string& AHtml, float& AMinWidth,
                                        float& APreferredWidth) override {
    ::ExtractNestedHtmlIntrinsicWidths(AHtml, AMinWidth, APreferredWidth);
  }
  bool HtmlHasComplexIntrinsicLayoutStructure(const std::u16string& AHtml) override {
    return ::HtmlHasComplexIntrinsicLayoutStructure(AHtml);
  }
  void ExtractIntrinsicInlineHtmlMetrics(const std::u16string& AHtml, std::u16string& AText, float& AMinWidth,
                                         float& APreferredWidth) override {
    // Cleared first, so text from an earlier call cannot remain in the result, whether the
    // function appends to it or leaves it alone.
    AText.clear();
    ::ExtractIntrinsicInlineHtmlMetrics(AHtml, AText, AMinWidth, APreferredWidth);
  }
  bool HasMeaningfulWhitespaceNormalizedText(const std::u16string& AText) override {
    return ::HasMeaningfulWhitespaceNormalizedText(AText);
  }
  std::u16string BuildCellPlainText(const THtmlLayoutCell& ACell) override {
    return ::BuildCellPlainText(ACell);
  }
  bool HasCompactActionLinkChrome(const THtmlLayoutCell& ACell) override {
    return ::HasCompactActionLinkChrome(ViewerCellOpsHost(), ACell);
  }
  bool ShouldPreserveCompactPreferredWidth(const THtmlLayoutCell& ACell, const std::u16string& AHtml) override {
    return ::ShouldPreserveCompactPreferredWidth(ACell, AHtml);
  }
  bool IsCompactActionCell(const THtmlLayoutCell& ACell) override {
    return ::IsCompactActionCell(ACell);
  }
};

// Adds visibility and bitmap placement to the shared paint operations, for text items outside the
// row painters.
class TViewerTextPaintItemDrawContext final : public TViewerPaintOperations<IHtmlTextPaintItemDrawContext> {
 public:
  using TViewerPaintOperations::TViewerPaintOperations;
  bool IsRectVisible(const TRectF& ARect) override { return HostIsRectVisible(FViewer, ARect); }
  TRectF FitBitmapRect(float ABitmapWidth, float ABitmapHeight, const TRectF& ATargetRect,
                       THtmlBackgroundSizeKind ASize, bool AHasSizeWPct, bool AHasSizeHPct, float ASizeWPct,
                       float ASizeHPct, float ASizeWPx, float ASizeHPx, THtmlBackgroundPositionKind APosX,
                       THtmlBackgroundPositionKind APosY, bool AHasPosXPct, bool AHasPosYPct, bool AHasPosXPx,
                       bool AHasPosYPx, float APosXPct, float APosYPct, float APosXPx, float APosYPx) override {
    // The parameters already stand in the function's order, so they pass straight through, unlike
    // ResolveBackgroundImageRect of the row contexts.
    return ::FitBitmapRect(ABitmapWidth, ABitmapHeight, ATargetRect, ASize, AHasSizeWPct, AHasSizeHPct, ASizeWPct,
                           ASizeHPct, ASizeWPx, ASizeHPx, APosX, APosY, AHasPosXPct, AHasPosYPct, AHasPosXPx,
                           AHasPosYPx, APosXPct, APosYPct, APosXPx, APosYPx);
  }
};

class TViewerTableRowPaintContext final : public TViewerRowPaintOperations<IHtmlTableRowPaintContext> {
 public:
  using TViewerRowPaintOperations::TViewerRowPaintOperations;
  // Without a viewport the out value is left as it was.
  bool TryGetCachedBitmap(const std::u16string& AUrl, const TBitmap*& ABitmap) override {
    // Without a viewer the && stops before the lookup, so ABitmap is not touched. A caller has to
    // test the result or set the pointer to null beforehand.
    return FViewer && TryGetDecodedViewerImage(AUrl, ABitmap);
  }
};

// Serves both the cell painter and the drawer of text tokens. Questions of layout go to the shared
// flow and chrome contexts, so a painted cell gets the sizes it was measured with; only drawing,
// visibility and nested scenes use the viewer given at creation.
class TViewerTableCellRenderContext final : public TViewerRowPaintOperations<IHtmlTableCellRenderContext>,
                                            public IHtmlTextTokenDrawContext {
 public:
  explicit TViewerTableCellRenderContext(IHtmlViewerSceneHost* AViewer)
      : TViewerRowPaintOperations(AViewer),
        FFlowContext(ViewerTableCellFlowContext()),
        FChromeContext(ViewerTableCellChromeContext()) {}

  // The flow operations, forwarded.
  std::u16string MakeCellHeightKey(const THtmlLayoutCell& C, float W) override {
    // Made by the same object as during measuring, so a height stored then is found while
    // painting, provided signature, width, picture generation, modes and deferred state are
    // unchanged.
    return FFlowContext->MakeCellHeightKey(C, W);
  }
  std::u16string MakeCellHeightWithBitmapKey(const THtmlLayoutCell& C, const TBitmap* B, float W) override {
    return FFlowContext->MakeCellHeightWithBitmapKey(C, B, W);
  }
  float CellImageAltTextHeight(const THtmlLayoutCell& C, float W) override {
    return FFlowContext->CellImageAltTextHeight(C, W);
  }
  float CellImageAltTextWidth(const THtmlLayoutCell& C) override { return FFlowContext->CellImageAltTextWidth(C); }
  float CellImageQuirksSquareSide(const THtmlLayoutCell& C) override {
    return FFlowContext->CellImageQuirksSquareSide(C);
  }
  bool TryGetMeasureCacheValue(const std::u16string& K, float& V) override {
    return FFlowContext->TryGetMeasureCacheValue(K, V);
  }
  void StoreMeasureCacheValue(const std::u16string& K, float V) override { FFlowContext->StoreMeasureCacheValue(K, V); }
  bool IsExplicitSpacerCell(const THtmlLayoutCell& C) override { return FFlowContext->IsExplicitSpacerCell(C); }
  std::u16string GetCellStructuredHtml(const THtmlLayoutCell& C) override {
    return FFlowContext->GetCellStructuredHtml(C);
  }
  bool ShouldPreferStructuredCellOnly(const THtmlLayoutCell& C, const std::u16string& H) override {
    return FFlowContext->ShouldPreferStructuredCellOnly(C, H);
  }
  int32_t CountHtmlMarker(const std::u16string& H, const std::u16string& M, int32_t L) override {
    return FFlowContext->CountHtmlMarker(H, M, L);
  }
  float ResolveCellImageWidthHint(const THtmlLayoutCell& C, float W) override {
    return FFlowContext->ResolveCellImageWidthHint(C, W);
  }
  float ResolveCellImageContentWidth(const THtmlLayoutCell& C, float W) override {
    return FFlowContext->ResolveCellImageContentWidth(C, W);
  }
  float ComputeRenderedImageHeight(const std::u16string& U, const TBitmap* B, bool R, float W, float H,
                                   float CW) override {
    return FFlowContext->ComputeRenderedImageHeight(U, B, R, W, H, CW);
  }
  bool HasMeaningfulWhitespaceNormalizedText(const std::u16string& T) override {
    return FFlowContext->HasMeaningfulWhitespaceNormalizedText(T);
  }
  bool HasMeaningfulCellRuns(const std::vector<THtmlLayoutRun>& R) override {
    return FFlowContext->HasMeaningfulCellRuns(R);
  }
  float MeasureCellParagraphsHeight(const THtmlLayoutCell& C, float W) override {
    return FFlowContext->MeasureCellParagraphsHeight(C, W);
  }
  THtmlLayoutRun BuildPlainCellTextRun(const THtmlLayoutCell& C, const std::u16string& T) override {
    return FFlowContext->BuildPlainCellTextRun(C, T);
  }
  std::u16string BuildCellInheritedNestedHtml(const THtmlLayoutCell& C, const std::u16string& H) override {
    return FFlowContext->BuildCellInheritedNestedHtml(C, H);
  }
  float MeasureNestedHtmlLayoutHeight(const std::u16string& H, float W) override {
    return FFlowContext->MeasureNestedHtmlLayoutHeight(H, W);
  }

  // The token drawers reach the shared operations through their own interface too.
  bool TryGetCachedBitmap(const std::u16string& AUrl, const TBitmap*& ABitmap) override {
    // The version in the base class does not override the one in IHtmlTextTokenDrawContext, a
    // separate base, so one definition here serves both interfaces. The qualified name is what
    // keeps the call from reaching this method again.
    return TViewerRowPaintOperations::TryGetCachedBitmap(AUrl, ABitmap);
  }
  void QueueImageLoad(const std::u16string& AUrl) override { TViewerRowPaintOperations::QueueImageLoad(AUrl); }
  void DrawImagePlaceholder(TCanvas* ACanvas, const TRectF& ARect, const std::u16string& AText) override {
    ::DrawImagePlaceholder(ACanvas, ARect, AText);
  }
  void DrawBrowserImageFallback(TCanvas* ACanvas, const TRectF& ARect, const std::u16string& AText,
                                TAlphaColor AFontColor, float AFontSize, const std::u16string& AFontFamily,
                                bool ABreakWords) override {
    ::DrawBrowserImageFallback(ACanvas, ARect, AText, AFontColor, AFontFamily, AFontSize, ABreakWords);
  }
  void DrawMissingImageIcon(TCanvas* ACanvas, const TRectF& ARect) override { ::DrawMissingImageIcon(ACanvas, ARect); }
  void DrawNestedHtml(TCanvas* ACanvas, const TRectF& ARect, const std::u16string& AHtml) override {
    // Both pointers are dereferenced for the call, so nothing is drawn when either is missing.
    if (FViewer && ACanvas) DrawNestedHtmlScene(*FViewer, *ACanvas, ARect, AHtml);
  }
  void CollectNestedSceneProbes(const std::u16string& AHtml, const TRectF& ARect,
                                std::vector<THtmlSceneProbe>& ATextProbes, std::vector<THtmlSceneProbe>& AImageProbes,
                                int32_t ADepth) override {
    // Nothing is added to the lists without a viewer, with blank markup or with a width that is
    // not above 0. The negated comparison also catches a width that is not a number.
    if (!FViewer || IsBlankViewerText(AHtml) || !(ARect.Width() > 0)) return;
    // Laid out at the rect's width, and held in a local so that its items stay alive while the
    // probes are collected.
    const THtmlSceneCacheEntry scene = BuildNestedHtmlScene(AHtml, FViewer, ARect.Width());
    // The rect's top left corner goes along as the position of the nested scene. ADepth is passed
    // on as it came; this method does not raise it.
    CollectSceneProbes(FViewer, scene.Items, TPointF{ARect.Left, ARect.Top}, ATextProbes, AImageProbes, ADepth);
  }
  void ComputeRenderedImageDimensions(const TBitmap* ABitmap, bool AConstrained, float AWidthHint, float AHeightHint,
                                      float AContentWidth, float& AWidth, float& AHeight) override {
    ::ComputeRenderedImageDimensions(ViewerCellOpsHost(), ABitmap, AConstrained, AWidthHint, AHeightHint,
                                      AContentWidth, AWidth, AHeight);
  }
  std::vector<THtmlTextLayoutToken> BuildCellParagraphTokens(const THtmlLayoutCell& ACell, const TRectF& ARect,
                                                             float& AContentHeight) override {
    // The raw pointer is meant for this one call: the object returned by
    // ViewerHostTextLayoutMetrics is released at the end of the statement, so the pointer must not
    // be kept.
    return LayoutHtmlCellTextTokens(ViewerHostTextLayoutMetrics().get(), ACell, ARect, AContentHeight);
  }
  std::vector<THtmlTextLayoutToken> BuildExportTextTokens(const std::vector<THtmlTextLayoutToken>& ATokens) override {
    return MergeAdjacentTextRuns(ATokens);
  }
  std::u16string BuildCellPlainText(const THtmlLayoutCell& C) override { return FChromeContext->BuildCellPlainText(C); }
  bool IsCompactActionCell(const THtmlLayoutCell& C) override { return FChromeContext->IsCompactActionCell(C); }
  bool HasCompactActionLinkChrome(const THtmlLayoutCell& C) override {
    return FChromeContext->HasCompactActionLinkChrome(C);
  }
  float MeasureTextWidth(const std::u16string& T, THtmlFontStyles S, const std::u16string& F, float Z,
                         float L) override {
    return FChromeContext->MeasureTextWidth(T, S, F, Z, L);
  }

  bool IsRectVisible(const TRectF& ARect) override { return HostIsRectVisible(FViewer, ARect); }

 private:
  // Copies of the shared pointers, taken once at construction, so the forwarding methods need no
  // lookup per call.
  THtmlTableCellFlowContextRef FFlowContext;
  THtmlTableCellChromeContextRef FChromeContext;
};

// Measures with the decoded bitmap when there is one and falls back to the cell's own data
// otherwise. The two ways use different keys, so a height measured before the picture was decoded
// is not taken for the later one.
class TViewerTableCellHeightMeasure final : public IHtmlTableCellHeightMeasure {
 public:
  explicit TViewerTableCellHeightMeasure(IHtmlViewerSceneHost* AViewer) : FViewer(AViewer) {}
  float MeasureCellHeight(const THtmlLayoutCell& ACell, float AWidth) override {
    const TBitmap* bitmap = nullptr;
    // The viewer only decides whether a bitmap is looked up; it is not part of the measurement.
    // The pointer is tested as well as the result, so a lookup that succeeds without a bitmap also
    // takes the plain path.
    if (FViewer && TryGetDecodedViewerImage(ACell.ImageUrl, bitmap) && bitmap)
      return MeasureViewerCellHeightWithBitmap(ACell, bitmap, AWidth);
    return MeasureViewerCellHeight(ACell, AWidth);
  }

 private:
  IHtmlViewerSceneHost* FViewer;
};

// Does not look up a bitmap and needs no viewer.
class TMeasuredTableCellHeightMeasure final : public IHtmlTableCellHeightMeasure {
 public:
  float MeasureCellHeight(const THtmlLayoutCell& ACell, float AWidth) override {
    return MeasureViewerCellHeight(ACell, AWidth);
  }
};

}  // namespace
}  // namespace zef::html::detail_viewercontexts

using namespace zef::html::detail_viewercontexts;

// ---- The cell operations' host ----

IHtmlCellOpsHost& ViewerCellOpsHost() {
  // Created at the first call, which the language makes thread-safe for a local static, and not
  // deleted, so the reference stays valid until the process ends.
  static auto* host = new TViewerCellOpsHost;
  return *host;
}

// ---- Cells ----

bool CellHasVisibleContent(const THtmlLayoutCell& ACell) {
  // ImagePart relies on this answer: a cell judged empty gets neither picture generation nor mode
  // in its key. A new kind of content that depends on pictures or mode must be added here, or its
  // cached height would outlive a change of either.
  return !IsBlankViewerText(ACell.ImageUrl) || !IsBlankViewerText(ACell.BackgroundImageUrl) || HasMeaningfulCellRuns(ACell.Runs) ||
         HasMeaningfulHtml(ACell.ContentHtml) || HasMeaningfulHtml(ACell.NestedHtml);
}

std::u16string BuildBlockSceneCacheKey(const THtmlLayoutCell& ACell, const std::u16string& AText) {
  return Utf8ToUtf16(BuildCellContentSignature(ACell, AText));
}

std::u16string MakeViewerCellHeightKey(const THtmlLayoutCell& ACell, float AWidth) {
  // Written into one string: every cell of a table is keyed with it, twice per measure.
  auto ascii = [](std::u16string& AOut, std::string_view AText) {
    // Widens each byte without decoding UTF-8. The cast through unsigned char matters for bytes
    // above 127: 0xC3 becomes U+00C3, while a signed char would be extended to U+FFC3.
    for (const char c : AText) AOut += static_cast<char16_t>(static_cast<unsigned char>(c));
  };
  std::u16string key;
  key.reserve(64);
  key += u"cell-height|";
  // Whatever changes a cell's height must be in this signature, the width or the picture part. A
  // property missing from all three would let two different cells share one cached height.
  ascii(key, BuildCellContentSignature(ACell, ACell.Text));
  key += u"|w=";
  ascii(key, FormatScaledSingle(AWidth));
  key += ImagePart(ACell);  // the one place that knows what a picture's height hangs on
  return key;
}

std::u16string MakeViewerCellHeightWithBitmapKey(const THtmlLayoutCell& ACell, float AWidth, const TBitmap* ABitmap) {
  std::u16string key;
  if (ABitmap) {
    // The bitmap enters with its size, not its identity, so two pictures of 40 by 30 give the same
    // bitmap part. The prefix keeps these heights apart from those measured without a bitmap.
    key = u"cell-height-bmp|" + BuildBlockSceneCacheKey(ACell, ACell.Text) + WidthPart(AWidth) + u"|bmp=" +
          Utf8ToUtf16(std::to_string(ABitmap->Width())) + u"x" + Utf8ToUtf16(std::to_string(ABitmap->Height()));
  } else {
    key = MakeViewerCellHeightKey(ACell, AWidth);
  }
  return key + ImagePart(ACell);
}

float MeasureViewerCellHeight(const THtmlLayoutCell& ACell, float ASpanWidth) {
  return MeasureTableCellHeight(ViewerTableCellFlowContext(), ACell, ASpanWidth);
}

float MeasureViewerCellHeightWithBitmap(const THtmlLayoutCell& ACell, const TBitmap* ABitmap, float ASpanWidth) {
  return MeasureTableCellHeightWithBitmap(ViewerTableCellFlowContext(), ACell, ABitmap, ASpanWidth);
}

bool IsExplicitSpacerTableCell(const THtmlLayoutCell& ACell) { return IsExplicitSpacerCell(ACell); }

// ---- Instances ----

THtmlTableCellFlowContextRef ViewerTableCellFlowContext() {
  // Returns the same object on each call; render contexts keep a copy of the pointer.
  return SharedInstance<IHtmlTableCellFlowContext, TViewerTableCellFlowContext>();
}

THtmlTableCellChromeContextRef ViewerTableCellChromeContext() {
  return SharedInstance<IHtmlTableCellChromeContext, TViewerTableCellChromeContext>();
}

std::shared_ptr<IHtmlTableIntrinsicContext> ViewerTableIntrinsicContext() {
  return SharedInstance<IHtmlTableIntrinsicContext, TViewerTableIntrinsicContext>();
}

THtmlTableGroupMetricsIndex BuildTableGroupMetricsMap(const std::vector<THtmlLayoutBlock>& ABlocks,
                                                      bool AForceRecompute, float ALayoutWidth) {
  // The pointer dereferenced here is a temporary copy. The object itself is kept alive by the one
  // held in SharedInstance, so the reference stays valid throughout the call.
  return BuildTableGroupMetricsIndex(*ViewerTableIntrinsicContext(), ABlocks, AForceRecompute, ALayoutWidth);
}

// The new context borrows the viewer, which must outlive it. With a null viewer it finds no
// bitmaps and treats every rect as visible.
std::shared_ptr<IHtmlTextPaintItemDrawContext> CreateViewerTextPaintItemDrawContext(IHtmlViewerSceneHost* AViewer) {
  return std::make_shared<TViewerTextPaintItemDrawContext>(AViewer);
}

THtmlTableRowPaintContextRef CreateViewerTableRowPaintContext(IHtmlViewerSceneHost* AViewer) {
  return std::make_shared<TViewerTableRowPaintContext>(AViewer);
}

// Each call creates a new object for its viewer, but all of them share the one flow and the one
// chrome context.
THtmlTableCellRenderContextRef CreateViewerTableCellRenderContext(IHtmlViewerSceneHost* AViewer) {
  return std::make_shared<TViewerTableCellRenderContext>(AViewer);
}

// With a null viewer the result measures exactly as the one from
// CreateMeasuredTableCellHeightMeasure, since no bitmap is looked up.
THtmlTableCellHeightMeasureRef CreateViewerTableCellHeightMeasure(IHtmlViewerSceneHost* AViewer) {
  return std::make_shared<TViewerTableCellHeightMeasure>(AViewer);
}

THtmlTableCellHeightMeasureRef CreateMeasuredTableCellHeightMeasure() {
  return std::make_shared<TMeasuredTableCellHeightMeasure>();
}
