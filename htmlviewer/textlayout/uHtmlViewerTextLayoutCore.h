// Line layout of HTML paragraphs: break units and white space, the bidi embedding stack and the
// token-level bidi levels and visual order, line boxes beside floats, tab stops, line commit
// with alignment, justification and a height limit, and the layout of paragraphs into tokens.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "htmlviewer/textlayout/uHtmlViewerTextModel.h"

// Supplied by the viewer; every call is synchronous.
class IHtmlTextLayoutMetrics {
 public:
  virtual ~IHtmlTextLayoutMetrics() = default;
  virtual float MeasureTextWidth(std::u16string_view AText, THtmlFontStyles AStyles, std::u16string_view AFamily,
                                 float AFontSize, float ALetterSpacing) = 0;
  virtual float MeasureTextHeight(std::u16string_view AText, THtmlFontStyles AStyles, std::u16string_view AFamily,
                                  float AMaxWidth, float AFontSize) = 0;
  // 0 or less: no width available.
  virtual float GetDocumentViewportWidth() = 0;
  virtual void ResolveInlineImageDimensions(const std::u16string& AImageKey, float& AWidth, float& AHeight,
                                            float ADeclaredWidth, float ADeclaredHeight) = 0;
  // The image cannot be shown and its alternative text takes its place (none by default);
  // AWidth and AHeight are its declared size, 0 where none is given.
  virtual bool ShowsImageAltText(const std::u16string& AImageKey, std::u16string_view AAlt, float AWidth,
                                 float AHeight) {
    (void)AImageKey;
    (void)AAlt;
    (void)AWidth;
    (void)AHeight;
    return false;
  }
  // The image will not load (no size of it is known and none will come): it is broken.
  virtual bool ImageIsBroken(const std::u16string& AImageKey) {
    (void)AImageKey;
    return false;
  }
  // The document is in quirks mode, where a picture that will not load keeps a box of one size.
  virtual bool QuirksDocument() { return false; }
  // The image's natural size is known (it has loaded).
  virtual bool ImageHasNaturalSize(const std::u16string& AImageKey) {
    (void)AImageKey;
    return false;
  }
  // True when its text heights depend on their inputs alone until the text measure memo is
  // forgotten: the layout then keeps what it took for a word across paragraphs and layouts.
  virtual bool SharesResults() const { return false; }
};

// ---- break units and white space ---------------------------------------------------------

bool IsNoBreakSpaceCodePoint(char32_t ACodePoint);
// The typographic spaces (en, thin, hair and the like): glyphs of their own width that neither
// collapse nor hang, with a break opportunity after them.
bool IsSpaceGlyphCodePoint(char32_t ACodePoint);
bool IsBreakableWhitespaceText(std::u16string_view AText);
bool IsWhitespaceOnlyText(std::u16string_view AText);
bool ContainsWhitespaceCluster(std::u16string_view AText);
bool IsBidiControlCluster(std::u16string_view ACluster);
bool IsCjkCodeUnit(char16_t AUnit);
// Whether a line may not break before the cluster (closing punctuation, non-starters, quotes
// that do not open, postfixes) or after it (opening punctuation, quotes that do not close, prefixes).
bool NoLineBreakBeforeCluster(std::u16string_view ACluster);
bool NoLineBreakAfterCluster(std::u16string_view ACluster);
// Whether a line may break at AAt inside a run without white space by the rules of East Asian
// text (beside a CJK character, keep-all joining letters) or after a zero width space or an ellipsis.
bool IsCjkLineBreakAt(std::u16string_view AText, size_t AAt, bool AKeepAll);
// Whether a line may break after the dash or hyphen at AAt of AText, and before the em dash at AAt.
bool IsLineBreakAfterDash(std::u16string_view AText, size_t AAt);
bool IsLineBreakBeforeDash(std::u16string_view AText, size_t AAt);
// Whether a line may break after the question mark at AAt (a URL's query that a letter or digit opens).
bool IsLineBreakAfterQuery(std::u16string_view AText, size_t AAt);
bool BreaksAnywhere(const THtmlParagraphFragment& AFragment);
bool CanBreakInsideWord(const THtmlParagraphFragment& AFragment);
// Removes the next unit from the front of AText and returns it; empty only for empty AText.
std::u16string TakeNextBreakUnit(std::u16string& AText, const THtmlParagraphFragment& AFragment);
// Cuts AText at a cluster boundary so that AHead fits AMaxWidth; the head holds at least one
// cluster. Widths of all prefixes come from one shaping pass.
bool SplitTextToWidth(std::u16string_view AText, THtmlFontStyles AStyles, std::u16string_view AFamily,
                      THtmlTextDirectionKind ADirection, std::u16string& AHead, std::u16string& ATail, float AMaxWidth,
                      float AFontSize, float ALetterSpacing);

// ---- bidi -------------------------------------------------------------------------------

enum THtmlBidiTokenClass : uint8_t {
  hbtcStrongLtr,
  hbtcStrongRtl,
  hbtcArabicLetter,
  hbtcEuropeanNumber,
  hbtcArabicNumber,
  hbtcEuropeanSeparator,
  hbtcEuropeanTerminator,
  hbtcCommonSeparator,
  hbtcNonSpacingMark,
  hbtcWhitespace,
  hbtcBoundaryNeutral,
  hbtcNeutral
};

struct THtmlBidiStackEntry {
  THtmlUnicodeBidiKind UnicodeBidiKind{};
  THtmlTextDirectionKind TextDirection = mtdAuto;
  bool IsIsolate = false;
  int32_t EmbeddingLevel = 0;
};

struct THtmlBracketEntry {
  uint32_t CodePoint = 0;
  int32_t PairId = 0;
  bool IsOpening = false;
};

// The 128 entries, sorted by code point.
const std::vector<THtmlBracketEntry>& HtmlBracketTable();
// Null when the code point is no bracket.
const THtmlBracketEntry* FindHtmlBracket(char32_t ACodePoint);
int32_t NextEmbeddingLevel(int32_t ALevel, THtmlTextDirectionKind ADirection);

// The explicit embeddings in force while the tokens of one paragraph are made.
class THtmlBidiEmbeddingStack {
 public:
  explicit THtmlBidiEmbeddingStack(THtmlTextDirectionKind AParagraphDirection = mtdAuto) {
    Reset(AParagraphDirection);
  }
  void Reset(THtmlTextDirectionKind AParagraphDirection);
  void PushBidiContext(THtmlUnicodeBidiKind AKind, THtmlTextDirectionKind ADirection, bool AIsIsolate);
  void PopBidiContext(bool AIsIsolate);
  void ApplyBidiControlCharacter(std::u16string_view ACluster, std::u16string_view AFollowingText);
  // U+2068 whose following text has the first strong direction AFound (mtdAuto: none).
  void PushFirstStrongIsolate(THtmlTextDirectionKind AFound);
  THtmlTextDirectionKind CurrentDirection() const;
  int32_t BaseLevel() const { return FParagraphDirection == mtdRtl ? 1 : 0; }
  THtmlTextDirectionKind ResolveFragmentDirection(const THtmlParagraphFragment& AFragment,
                                                  std::u16string_view APiece) const;
  THtmlUnicodeBidiKind EffectiveUnicodeBidiKind(const THtmlParagraphFragment& AFragment) const;
  int32_t EmbeddingLevelFor(const THtmlParagraphFragment& AFragment, std::u16string_view APiece) const;
  int32_t BidiContextDepthFor(const THtmlParagraphFragment& AFragment) const;
  const std::vector<THtmlBidiStackEntry>& Entries() const { return FEntries; }

 private:
  THtmlTextDirectionKind FParagraphDirection = mtdAuto;
  std::vector<THtmlBidiStackEntry> FEntries;
  size_t FOpenIsolates = 0;
  // The first strong direction of the last fragment's whole text: asked for every piece of it.
  mutable const THtmlParagraphFragment* FStrongOf = nullptr;
  mutable const char16_t* FStrongOfData = nullptr;
  mutable size_t FStrongOfSize = 0;
  mutable THtmlTextDirectionKind FStrongOfText = mtdAuto;
  THtmlTextDirectionKind FragmentTextDirection(const THtmlParagraphFragment& AFragment) const;
};

// Cuts the first directional segment off a word.
std::u16string SplitDirectionalSegment(std::u16string& AText, bool ATakeWholeWhenEmpty);
THtmlTextDirectionKind TokenStrongDirection(const THtmlTextLayoutToken& AToken);
THtmlBidiTokenClass ClassifyBidiToken(const THtmlTextLayoutToken& AToken);
THtmlTextDirectionKind ResolveParagraphDirection(const std::vector<THtmlTextLayoutToken>& ATokens,
                                                 THtmlTextDirectionKind ADirection);
void ResolveBidiLevels(std::vector<THtmlTextLayoutToken>& ATokens, THtmlTextDirectionKind ALineDirection);
std::vector<int32_t> HtmlVisualOrder(const std::vector<THtmlTextLayoutToken>& ATokens,
                                     THtmlTextDirectionKind ALineDirection);

// ---- line boxes, floats and tab stops ---------------------------------------------------

TRectF ResolveLineBounds(const TRectF& AContentRect, bool AFirstLine, const THtmlTextFlowExclusions& AExclusions,
                         float ATop, float AHeight, float ATextIndent);
float NextExclusionBottom(const THtmlTextFlowExclusions& AExclusions, float ATop, float AHeight);
bool HasExclusionInBand(const THtmlTextFlowExclusions& AExclusions, float ATop, float AHeight);
float DefaultTabAdvance(float AX, float AInterval);
float NextTabStopX(float AX, float ATabPosition, float AInterval);
// 1-based position of the first "." or "," whichever comes first; 0 when none.
int32_t DecimalSeparatorPos(std::u16string_view AText);

struct THtmlTabSegment {
  float SegmentWidth = 0;
  float WidthBeforeDecimal = 0;
  bool FoundDecimal = false;
  bool ReachesLineEnd = false;
};
THtmlTabSegment MeasureTabSegment(const std::vector<THtmlTextLayoutToken>& ALineTokens, size_t ATabIndex);
float TabAlignedStartX(THtmlEditorTabAlignment AAlignment, THtmlTextDirectionKind ADirection, float AStopX,
                       float ASegmentWidth, float AWidthBeforeDecimal);

// One line while it is collected.
struct THtmlLineState {
  std::vector<THtmlTextLayoutToken> Tokens;
  float Width = 0;
  float Height = 0, Ascent = 0, Descent = 0;
  bool HasPendingBreak = false;
  THtmlTextLayoutBreakToken PendingBreak;
  // Tab tokens placed on the line; without any, the line's width needs no walk over its tokens.
  int32_t TabTokens = 0;
};

void ResetHtmlLineState(THtmlLineState& ALine);
void ApplyLineTabStops(THtmlLineState& ALine, THtmlTextDirectionKind ADirection);
float MeasureLineWidthWith(const THtmlLineState& ALine, bool AIsText, std::u16string_view AText,
                           THtmlFontStyles AStyles, std::u16string_view AFamily, THtmlTextDirectionKind ADirection,
                           float AWidth, float AFontSize, float ALetterSpacing);

// ---- line commit -------------------------------------------------------------------------

float DefaultHtmlLineHeight(float ASize);
float HtmlParagraphGap(float ASize);

// The parameters, flow and current line of one layout call.
// How a layout's lines stack from its content top: enough to put the same tokens at another top
// with the very numbers a layout from there gives (sums of floats round by their size).
struct THtmlTextVerticalStep {
  int32_t FirstToken = 0, EndToken = 0;  // the line's output tokens; none for a plain advance
  float Center = 0, Ascent = 0, Advance = 0;
};
struct THtmlTextVerticalTrace {
  std::vector<THtmlTextVerticalStep> Steps;
  std::vector<float> TokenHeights;  // per output token
  bool Exact = true;                // false when the flow moved by a rule the steps do not hold
};
// Moves the traced tokens to the tops a layout from AContentTop gives them; returns its height.
float PlaceTracedHtmlLines(std::vector<THtmlTextLayoutToken>& ATokens, const THtmlTextVerticalTrace& ATrace,
                           float AContentTop);

struct THtmlLineFlow {
  TRectF ContentRect;
  THtmlTextFlowExclusions Exclusions;
  float TextIndent = 0;
  THtmlTextAlign TextAlign = mtaAuto;
  float LineHeight = 0;
  float DefaultFontSize = 0;
  float MaxHeight = 0;
  THtmlTextDirectionKind ParagraphDirection = mtdAuto;
  float Y = 0;
  bool FirstLine = true;
  THtmlLineState Line;
  std::vector<THtmlTextLayoutToken> Output;
  bool HasBreak = false;
  THtmlTextLayoutBreakToken BreakToken;
  float Height = 0;
  THtmlTextVerticalTrace* Trace = nullptr;  // kept when set
};

float EffectiveHtmlLineHeight(const THtmlLineFlow& AFlow, float AHeight);
void TrimTrailingCollapsibleTokens(THtmlLineState& ALine);
// False when the line would end below MaxHeight: the flow stops and nothing of it is placed.
bool CommitHtmlLine(THtmlLineFlow& AFlow, bool AIsLastLine);

// ---- line layout -------------------------------------------------------------------------

std::vector<THtmlTextLayoutToken> LayoutHtmlParagraphs(
    IHtmlTextLayoutMetrics* AMetrics, const std::vector<THtmlParagraph>& AParagraphs, const TRectF& AContentRect,
    std::u16string_view AFallbackFontFamily, TAlphaColor ADefaultColor, THtmlTextAlign ATextAlign,
    const THtmlTextFlowExclusions& AExclusions, float& AHeight, float ADefaultFontSize, float ATextIndent,
    float ALineHeight, float AMaxHeight, bool& AHasBreak, THtmlTextLayoutBreakToken& ABreakToken, bool AResume,
    const THtmlTextLayoutBreakToken& AResumeAt, THtmlTextVerticalTrace* ATrace = nullptr);
std::vector<THtmlTextLayoutToken> LayoutHtmlParagraphs(
    IHtmlTextLayoutMetrics* AMetrics, const std::vector<THtmlParagraph>& AParagraphs, const TRectF& AContentRect,
    std::u16string_view AFallbackFontFamily, TAlphaColor ADefaultColor, THtmlTextAlign ATextAlign,
    const THtmlTextFlowExclusions& AExclusions, float& AHeight, float ADefaultFontSize, float ATextIndent,
    float ALineHeight);
