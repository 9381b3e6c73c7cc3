// The records that carry inline content from the layout builder to the line layout and on to
// painting and hit testing: paragraphs of styled fragments, placed layout tokens, the position a
// height-limited layout stopped at, and the float rectangles text flows around.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "htmlviewer/layout/uHtmlViewerLayoutModel.h"
#include "htmlviewer/text/uHtmlViewerSharedText.h"
#include "platform/skia/zefSkia.h"

enum THtmlParagraphBreakKind : uint8_t { mpbParagraph = 0, mpbLineBreak };

// Font style bits as the measurement takes them: 1 bold, 2 italic, 4 underline.
using THtmlFontStyles = uint8_t;
constexpr THtmlFontStyles kHtmlFontBold = 1, kHtmlFontItalic = 2, kHtmlFontUnderline = 4;
// A weight other than 400 or 700, in hundreds, rides in the high four bits.
constexpr THtmlFontStyles kHtmlFontWeightMask = 0xF0;
constexpr THtmlFontStyles HtmlFontWeightBits(uint8_t AWeightClass) {
  return static_cast<THtmlFontStyles>((AWeightClass & 15) << 4);
}

struct THtmlParagraphFragment {
  THtmlLayoutRunKind Kind = mlrText;
  std::u16string Text;
  uint64_t SourceNodeId = 0;
  int32_t SourceTextOffset = 0;
  int32_t SourceTextLength = 0;
  bool IsEditorPlaceholder = false;
  bool IsTabStop = false;
  float TabIntervalPx = 0;
  float TabPositionPx = 0;
  THtmlEditorTabAlignment TabAlignment = hetaLeft;
  THtmlEditorTabLeader TabLeader = hetlNone;
  THtmlTextDirectionKind TextDirection = mtdAuto;
  THtmlUnicodeBidiKind UnicodeBidiKind{};
  bool PreserveWhitespace = false;
  bool PreserveLineBreaks = false;
  float FontSize = 0;
  THtmlFontStyles FontStyles = 0;
  std::u16string FontFamily;
  TAlphaColor FontColor = 0;
  TAlphaColor BackgroundColor = 0;
  THtmlInlineBoxPaint BoxPaint;
  bool StrikeThrough = false;
  float LineHeight = 0;
  float LetterSpacing = 0;
  float WordSpacing = 0;  // added to each space's advance
  float TabSize = 8, TabSizePx = 0;  // a kept tab's stops: every TabSize spaces, or every TabSizePx
  float InlineBoxAbove = 0, InlineBoxBelow = 0;
  bool InlineBoxBottomOnBaseline = false;
  float BaselineRaise = 0;  // super and sub: the text's baseline above the line's
  bool RaisedWithoutLineHeight = false;  // and its line height is 0
  float TextRaise = 0;  // a picture's: the baseline of the super or sub text around it
  float PaintLift = 0;  // relative offsets: drawn this far up, its line stays
  float PaintShift = 0;  // and this far right
  float KeepTogetherWidth = 0;  // the first fragment of a group kept on one line: its width
  bool StartsInlineBlock = false, EndsInlineBlock = false;  // a line may break before, after it
  float BlockFontSize = 0, BlockLineHeight = 0;
  bool NoWrapText = false;
  THtmlWordBreakKind WordBreakKind{};
  THtmlOverflowWrapKind OverflowWrapKind{};
  std::u16string LinkHref;
  std::u16string ImageKey;
  std::u16string ImageAlt;
  float ImageWidth = 0, ImageHeight = 0;
  float ImageWidthPercent = 0;
  float ImageMaxWidthPercent = 0, ImageMaxWidthPx = 0, ImageMaxHeightPx = 0;
  float ImageBorderRadius = 0;
  float ImageOffsetX = 0, ImageOffsetY = 0, ImageMarginRight = 0, ImageMarginBottom = 0;
  float ImageRatioHeight = 0;
  bool ImageIsBlock = false;
  bool ImageAltEmpty = false;  // an alt attribute is given and blank
  bool ImageKeepsSetBox = false;  // inline-block of a set width and height: broken, it keeps that box
  bool ImageInlineBlock = false;  // displayed inline-block: broken, its set width holds its alternative text
  bool ImageMiddle = false;  // vertical-align:middle
  bool ImageBaselineMiddle = false;  // its middle on the baseline, not half an x-height above
  THtmlLineEdgeAlign ImageLineEdge = mleNone;
  bool ImageHeightFromRatio = false;  // the height is the size attributes' shape until the picture loads
  bool ImageBrokenReplaced = false;  // broken, its set box stands on its bottom edge, not its text's baseline
  bool ImageEdgeOfOwnLine = false;  // its top or bottom edge stands on the baseline (a strutless line of its own)
  THtmlViewerFormControlKind FormControlKind = hfckNone;
  std::u16string FormControlKey;
  float FormControlWidth = 0, FormControlHeight = 0;
  float FormControlMarginLeft = 0, FormControlMarginTop = 0, FormControlMarginRight = 0, FormControlMarginBottom = 0;
  TAlphaColor FormControlBorderColor = 0;
  float FormControlBorderWidth = 0, FormControlBorderRadius = 0;
  bool FormControlHasLinearGradient = false;
  float FormControlLinearGradientAngleDeg = 0;
  std::vector<THtmlLinearGradientStop> FormControlLinearGradientStops;
  bool FormControlHasShadow = false;
  float FormControlPaddingLeft = 0, FormControlPaddingTop = 0, FormControlPaddingRight = 0, FormControlPaddingBottom = 0;
  THtmlTextAlign FormControlTextAlign{};
};

struct THtmlParagraph {
  std::vector<THtmlParagraphFragment> Fragments;
  THtmlParagraphBreakKind BreakKind = mpbParagraph;
  uint64_t BreakSourceNodeId = 0;  // a line-break element that ends the paragraph; 0 when none
  int32_t BreakSourceTextLength = 0;
  THtmlParagraphFragment BreakStyle;
  THtmlTextDirectionKind Direction = mtdAuto;
};

// The fields of an inline image or control, and an editor tab's stops, that a token of text
// (nearly every token) goes without.
struct THtmlTextLayoutTokenItem {
  float TabIntervalPx = 0, TabPositionPx = 0;
  std::u16string ImageKey, ImageAlt;
  float ImageBorderRadius = 0, ImageOffsetX = 0, ImageOffsetY = 0, ImageMarginRight = 0;
  bool ImageAltInBox = false;  // broken: its alternative text wraps in its box, below the icon
  bool ImageAltBreaksWords = false;  // and breaks a word too long for a line between characters
  std::u16string FormControlKey;
  float FormControlMarginLeft = 0, FormControlMarginTop = 0, FormControlMarginRight = 0, FormControlMarginBottom = 0;
  TAlphaColor FormControlBorderColor = 0;
  float FormControlBorderWidth = 0, FormControlBorderRadius = 0;
  bool FormControlHasLinearGradient = false;
  float FormControlLinearGradientAngleDeg = 0;
  std::vector<THtmlLinearGradientStop> FormControlLinearGradientStops;
  bool FormControlHasShadow = false;
  float FormControlPaddingLeft = 0, FormControlPaddingTop = 0, FormControlPaddingRight = 0, FormControlPaddingBottom = 0;
  THtmlTextAlign FormControlTextAlign{};
};

// The font, colours and link of a layout token: the same for every token of a fragment.
struct THtmlTokenStyleFields {
  THtmlSharedText FontFamily;
  THtmlSharedText LinkHref;
  float FontSize = 0;
  float LineHeight = 0;
  float LetterSpacing = 0;
  TAlphaColor FontColor = 0;
  TAlphaColor BackgroundColor = 0;
  THtmlInlineBoxPaint BoxPaint;
  THtmlFontStyles FontStyles = 0;
  bool StrikeThrough = false;
  float PaintShift = 0;  // relative offsets: drawn this far right of where its line puts it
  // Bit for bit, so that every value (a NaN too) finds its record again.
  bool SameAs(const THtmlTokenStyleFields& A) const;
};

// One shared record of those fields, kept as the shared texts are: interned up to the table's
// bound, counted past it; the empty handle reads as the default fields.
class THtmlTokenStyle {
 public:
  THtmlTokenStyle() = default;
  explicit THtmlTokenStyle(const THtmlTokenStyleFields& AFields) : FNode(Acquire(AFields)) {}
  THtmlTokenStyle(const THtmlTokenStyle& A) noexcept : FNode(A.FNode) { Retain(FNode); }
  THtmlTokenStyle(THtmlTokenStyle&& A) noexcept : FNode(A.FNode) { A.FNode = nullptr; }
  ~THtmlTokenStyle() { Release(FNode); }
  THtmlTokenStyle& operator=(const THtmlTokenStyle& A) noexcept {
    Retain(A.FNode);
    Release(FNode);
    FNode = A.FNode;
    return *this;
  }
  THtmlTokenStyle& operator=(THtmlTokenStyle&& A) noexcept {
    if (this != &A) {
      Release(FNode);
      FNode = A.FNode;
      A.FNode = nullptr;
    }
    return *this;
  }
  const THtmlTokenStyleFields& Fields() const { return FNode ? FNode->Fields : None(); }

  static size_t InternedCount();

 private:
  struct TNode {
    THtmlTokenStyleFields Fields;
    bool Interned = false;
    std::atomic<uint32_t> Refs{1};
  };
  static TNode* Acquire(const THtmlTokenStyleFields& AFields);
  static void Retain(TNode* ANode) {
    if (ANode && !ANode->Interned) ANode->Refs.fetch_add(1, std::memory_order_relaxed);
  }
  static void Release(TNode* ANode) {
    if (ANode && !ANode->Interned && ANode->Refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete ANode;
  }
  static const THtmlTokenStyleFields& None();

  TNode* FNode = nullptr;
};

inline constexpr size_t kHtmlTokenStyleMaxInternBytes = size_t{8} << 20;

// Wide fields first and the small ones together at the end: a page holds hundreds of thousands,
// so the repeated texts are shared handles and the digest is held as its bytes.
struct THtmlTextLayoutToken {
  THtmlSharedText Text;
  // Font, colours and link, shared with the other tokens of the style: read with Style(), changed
  // through EditStyle() (the changed fields are shared again when its copy goes).
  THtmlTokenStyle StyleRecord;
  // The primary script, shaping family and run digest of the text, shared with its equals.
  THtmlTextShaping Shaping;
  // Images and controls only.
  THtmlSideRecord<THtmlTextLayoutTokenItem> ItemRecord;
  uint64_t SourceNodeId = 0;
  TRectF Rect;
  int32_t SourceParagraphIndex = 0, SourceFragmentIndex = 0;
  int32_t SourceTextOffset = 0, SourceTextLength = 0;
  float CollapsedTrailingWidth = 0;
  int32_t ClusterCount = 0;
  int32_t ShapingRunCount = 0;
  float BaselineOffset = 0;
  float LineOriginX = 0;
  float LineAvailableWidth = 0;
  int32_t BidiLevel = 0;
  int32_t EmbeddingLevelHint = 0;
  int32_t BidiContextDepth = 0;
  THtmlLayoutRunKind Kind = mlrText;
  THtmlEditorTabAlignment TabAlignment = hetaLeft;
  THtmlEditorTabLeader TabLeader = hetlNone;
  THtmlTextDirectionKind TextDirection = mtdAuto;
  THtmlUnicodeBidiKind UnicodeBidiKind{};
  THtmlViewerFormControlKind FormControlKind = hfckNone;
  bool IsStructuralBreak : 1 = false;
  bool IsEditorPlaceholder : 1 = false, IsTabStop : 1 = false;
  bool PreserveWhitespace : 1 = false;
  bool IsCollapsibleWhitespace : 1 = false;
  bool HasComplexClusters : 1 = false;
  bool HasBidiControls : 1 = false;
  bool NeedsComplexShaping : 1 = false;
  bool DefaultTabInterval : 1 = false;
  bool ShowsSoftHyphen : 1 = false;  // the line wraps after the soft hyphen ending Text, shown as "-"
  const THtmlTextLayoutTokenItem& Item() const { return *ItemRecord; }
  THtmlTextLayoutTokenItem& EditItem() { return ItemRecord.Mut(); }
  // Every text run carries the editor's default stops (interval 48, no position): those, and no
  // stops at all, are a bit of the token; any others live in the side record.
  float TabIntervalPx() const { return DefaultTabInterval ? 48.0f : Item().TabIntervalPx; }
  float TabPositionPx() const { return DefaultTabInterval ? 0.0f : Item().TabPositionPx; }
  void SetTabStops(float AInterval, float APosition);
  const THtmlTokenStyleFields& Style() const { return StyleRecord.Fields(); }
  // A copy of the fields to change; the token takes them back when the copy goes.
  struct TStyleEdit : THtmlTokenStyleFields {
    explicit TStyleEdit(THtmlTokenStyle& ARecord) : THtmlTokenStyleFields(ARecord.Fields()), Record(ARecord) {}
    TStyleEdit(const TStyleEdit&) = delete;
    TStyleEdit& operator=(const TStyleEdit&) = delete;
    ~TStyleEdit() noexcept(false) { Record = THtmlTokenStyle(*this); }
    // For one field in one statement: t.EditStyle()->FontSize = 12;
    THtmlTokenStyleFields* operator->() { return this; }
    THtmlTokenStyle& Record;
  };
  TStyleEdit EditStyle() { return TStyleEdit(StyleRecord); }
  void SetStyle(const THtmlTokenStyleFields& AFields) { StyleRecord = THtmlTokenStyle(AFields); }
};

// Where a layout that ran out of height stopped; all zero means no break.
struct THtmlTextLayoutBreakToken {
  int32_t ParagraphIndex = 0;
  int32_t FragmentIndex = 0;
  int32_t FragmentTextOffset = 0;
  int32_t FragmentTextLength = 0;
  THtmlTextDirectionKind TextDirection = mtdAuto;
  int32_t EmbeddingLevelHint = 0;
  int32_t BidiContextDepth = 0;
  bool operator==(const THtmlTextLayoutBreakToken&) const = default;
};

// Margin boxes of the floats on either side, in the layout's coordinates.
struct THtmlTextFlowExclusions {
  std::vector<TRectF> LeftRects;
  std::vector<TRectF> RightRects;
};

// The fields of an inline control's box, named alike in runs, fragments and tokens.
template <class TTo, class TFrom>
void CopyHtmlFormControlBoxFields(TTo& ATo, const TFrom& AFrom) {
  // A layout run holds them in its group of replaced content, fragments and tokens in themselves.
  const auto& F = [&]() -> const auto& {
    if constexpr (requires { AFrom.Replaced; }) return *AFrom.Replaced;
    else return AFrom;
  }();
  ATo.FormControlKey = F.FormControlKey;
  ATo.FormControlMarginLeft = F.FormControlMarginLeft;
  ATo.FormControlMarginTop = F.FormControlMarginTop;
  ATo.FormControlMarginRight = F.FormControlMarginRight;
  ATo.FormControlMarginBottom = F.FormControlMarginBottom;
  ATo.FormControlBorderColor = F.FormControlBorderColor;
  ATo.FormControlBorderWidth = F.FormControlBorderWidth;
  ATo.FormControlBorderRadius = F.FormControlBorderRadius;
  ATo.FormControlHasLinearGradient = F.FormControlHasLinearGradient;
  ATo.FormControlLinearGradientAngleDeg = F.FormControlLinearGradientAngleDeg;
  ATo.FormControlLinearGradientStops = F.FormControlLinearGradientStops;
  ATo.FormControlHasShadow = F.FormControlHasShadow;
  ATo.FormControlPaddingLeft = F.FormControlPaddingLeft;
  ATo.FormControlPaddingTop = F.FormControlPaddingTop;
  ATo.FormControlPaddingRight = F.FormControlPaddingRight;
  ATo.FormControlPaddingBottom = F.FormControlPaddingBottom;
  ATo.FormControlTextAlign = F.FormControlTextAlign;
}

template <class TTo, class TFrom>
void CopyHtmlFormControlBox(TTo& ATo, const TFrom& AFrom) {
  ATo.FormControlKind = AFrom.FormControlKind;
  CopyHtmlFormControlBoxFields(ATo, AFrom);
}

std::vector<THtmlParagraph> BuildHtmlParagraphs(const std::vector<THtmlLayoutRun>& ARuns);
std::vector<THtmlParagraph> BuildHtmlParagraphsFromFragment(const THtmlLayoutRun& ARun);
void AppendHtmlParagraph(std::vector<THtmlParagraph>& AParagraphs, const std::vector<THtmlParagraphFragment>& AFragments,
                         THtmlParagraphBreakKind ABreakKind, uint64_t ABreakSourceNodeId,
                         int32_t ABreakSourceTextLength);
void SetParagraphBreakStyle(THtmlParagraph& AParagraph, const THtmlLayoutRun& ARun);
void AppendTextFragment(std::vector<THtmlParagraphFragment>& AFragments, std::u16string_view AText,
                        const THtmlLayoutRun& ARun, int32_t AOffsetDelta);
void AppendImageFragment(std::vector<THtmlParagraphFragment>& AFragments, const THtmlLayoutRun& ARun);
void AppendFormControlFragment(std::vector<THtmlParagraphFragment>& AFragments, const THtmlLayoutRun& ARun);
THtmlTextDirectionKind DetectParagraphDirection(const std::vector<THtmlParagraphFragment>& AFragments);
// The first code point of strong class L, R or AL decides; mtdAuto when none.
THtmlTextDirectionKind FirstStrongTextDirection(std::u16string_view AText);
void AppendLayoutToken(std::vector<THtmlTextLayoutToken>& ATokens, const THtmlTextLayoutToken& AToken);
void AppendLayoutToken(std::vector<THtmlTextLayoutToken>& ATokens, THtmlTextLayoutToken&& AToken);
int32_t CountCollapsibleWhitespaceTokens(const std::vector<THtmlTextLayoutToken>& ATokens);
