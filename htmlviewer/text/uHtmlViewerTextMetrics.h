// The HTML viewer's fonts and text measurement: scripts of code points, CSS family lists
// resolved with per-script and emoji fallback, web fonts registered from their bytes, bidi
// classes, shaping runs, and the widths and heights of text measured through the same text
// engine that draws it, with an optional cache under fixed keys.
// Texts are UTF-16; code points are read with the surrogate-aware step of the emoji clusters.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "htmlviewer/text/uHtmlViewerSharedText.h"

// ---- scripts and bidi controls ----------------------------------------------------------

// U+202A-U+202E and U+2066-U+2069.
bool IsBidiEmbeddingControl(char32_t ACodePoint);
// An embedding control or one of U+061C, U+200E, U+200F.
bool IsBidiControl(char32_t ACodePoint);
std::u16string StripBidiControls(std::u16string_view AText);
// Embedding controls removed, direction characters kept.
std::u16string StripBidiEmbeddingControls(std::u16string_view AText);
// True for a non-empty text made only of such code points.
bool IsOnlyBidiControls(std::u16string_view AText);
bool IsOnlyBidiEmbeddingControls(std::u16string_view AText);

// One of "emoji", "hebrew", "arabic", "indic", "thai", "lao", "myanmar", "khmer", "cjk",
// "latin", "common", "inherited" (static texts).
std::u16string_view HtmlScriptOfCodePoint(char32_t ACodePoint);
// The script of the first code point (bidi controls left out) that is not neutral; "common"
// when there is none.
std::u16string_view HtmlPrimaryScriptOfText(std::u16string_view AText);
// "common" and "inherited".
bool IsNeutralScript(std::u16string_view AScript);
// "arabic", "indic", "thai", "lao", "myanmar", "khmer", ASCII case ignored.
bool IsComplexShapingScript(std::u16string_view AScript);

// ---- font families ----------------------------------------------------------------------

// Available with a face of its own, a metric twin or an interface stand-in; registered web fonts are.
bool IsFontFamilyAvailable(std::u16string_view AFamily);
// Available with a face of its own name or of a metric twin (Arial: Liberation Sans), not only
// through an interface stand-in (Segoe UI: Noto Sans).
bool IsFontFamilyInstalledAsNamed(std::u16string_view AFamily);
bool IsRegisteredWebFontFamily(std::u16string_view AFamily);
// True unless the family is a registered web font without a glyph for some code point of the
// text (bidi controls, U+0000-U+0020 and U+00A0 left out).
bool TypefaceCoversText(std::u16string_view AFamily, std::u16string_view AText);
// Trimmed, one pair of matching quotes or apostrophes removed, trimmed again.
std::u16string UnquoteFontFamilyName(std::u16string_view AName);
// "sans-serif", "system-ui", "serif", "monospace" to their concrete family; empty otherwise.
std::u16string GenericFontFamilyOf(std::u16string_view AName);
std::u16string FirstAvailableFontFamily(std::span<const std::u16string_view> ANames);
std::u16string FallbackFamilyForScript(std::u16string_view AScript);
std::u16string EmojiFallbackFamily();
// A family the resolution hands out for a generic or a script (Segoe UI for system-ui) that is
// installed only through a stand-in: an author's list naming it alone keeps it quoted, as such a
// bare name is taken for one already resolved.
bool IsHandedOutStandInFamily(std::u16string_view AFamily);
// A CSS font-family list to one family: generics and covering names first, then the alias
// groups, then "Times New Roman" for a list with any name; empty for an empty list.
std::u16string ResolveCssFontFamilyList(std::u16string_view AFamilyList, std::u16string_view AText);
// As above, with the emoji family for emoji and the script's family in place of plain ones.
std::u16string ResolveFontFamilyForText(std::u16string_view AFamilyList, std::u16string_view AText);
// The family every part of the viewer sets on a canvas for the text; where its face lacks some
// characters, the later families of the list that draw them follow it, comma-separated.
std::u16string ResolveTextFontFamily(std::u16string_view AFamilyList, std::u16string_view AText);
// The first family of a resolved family: the face whose metrics the text's line takes.
std::u16string_view PrimaryResolvedFamily(std::u16string_view AResolved);
// A normal line as a browser sums it: the face's ascent, descent and line gap at the size, each
// rounded to a pixel, the text's baseline below the ascent and the smaller half of the gap.
struct THtmlFaceLine {
  float Ascent = 0, Descent = 0, LineGap = 0;
  float Height() const { return Ascent + Descent + LineGap; }
  float Above() const;
};
// For an installed face the viewer draws with (the resolved family); false for other faces and
// for registered web fonts, which have metrics of their own.
bool InstalledFaceLine(std::u16string_view AResolvedFamily, float ASize, THtmlFaceLine& ALine);
// The families the characters of the text that the resolved family's face lacks are drawn with.
std::vector<std::u16string> HtmlFallbackFamiliesFor(std::u16string_view AText, uint8_t AStyles,
                                                    std::u16string_view AResolvedFamily);
// For a CSS family list: the line of the face it is drawn with, Arial's for a face of no metrics.
THtmlFaceLine NormalFaceLine(std::u16string_view AFamilyList, float ASize);
// The x-height in ems of the face a CSS family list is drawn with; 0.5 for a face of no known
// metrics (web fonts among them).
float FaceXHeightRatio(std::u16string_view AFamilyList);
// The one place where a CSS size or family becomes the canvas font value.
float HtmlCanvasFontSize(float ASize);
// A set line height of 0 is held as this: a line height of 0 stands for the normal one.
inline constexpr float kHtmlZeroLineHeightPx = 1.0f / 1024;
inline bool IsHtmlZeroLineHeight(float ALineHeight) { return ALineHeight > 0 && ALineHeight <= kHtmlZeroLineHeightPx; }
std::u16string HtmlCanvasFontFamily(std::u16string_view AFamily);
// The self-test's font line: empty.
std::u16string HtmlTextFontDiagnostics();

// ---- web fonts ---------------------------------------------------------------------------

// Bounds of the font state, which nothing evicts: web fonts come from remote pages.
constexpr size_t kMaxWebFontBytes = 8388608;             // one font's data
constexpr size_t kMaxWebFontFaces = 256;                 // typefaces made in a process
constexpr size_t kMaxWebFontTotalBytes = 128u << 20;     // their data together
constexpr size_t kMaxFontAvailabilityEntries = 4096;     // answers kept; beyond, asked again

// Registers TrueType or OpenType data under the family, so that the family resolves to it and
// is drawn with it. True when the family holds this data (now or earlier); False for an empty
// name, data under 12 bytes or over 8 MiB, WOFF and WOFF2, data that is no readable font, and
// once the bounds above are reached. A refusal changes nothing.
bool RegisterWebFont(std::u16string_view AFamily, std::span<const uint8_t> AData);

// ---- bidi classes and shaping runs ------------------------------------------------------

enum THtmlTextDirectionKind : uint8_t { mtdAuto = 0, mtdLtr = 1, mtdRtl = 2 };

enum THtmlUnicodeBidiClass : uint8_t {
  hubcStrongLtr,
  hubcStrongRtl,
  hubcArabicLetter,
  hubcEuropeanNumber,
  hubcArabicNumber,
  hubcEuropeanSeparator,
  hubcEuropeanTerminator,
  hubcCommonSeparator,
  hubcNonSpacingMark,
  hubcWhitespace,
  hubcBoundaryNeutral,
  hubcNeutral
};

struct THtmlTextShapingRun {
  std::u16string Text;
  std::u16string ScriptTag;
  std::u16string FontFamily;
  THtmlTextDirectionKind TextDirection = mtdLtr;  // never mtdAuto in a built run
  int32_t ClusterCount = 0;
  bool NeedsComplexShaping = false;
};

// Bidi_Class of Unicode 16.0; B, S and ON (and unassigned code points) are hubcNeutral, the
// embedding, override and isolate controls hubcBoundaryNeutral.
THtmlUnicodeBidiClass HtmlUnicodeBidiClassOf(char32_t ACodePoint);
// HtmlUnicodeBidiClassOf of U+0000-U+00FF, for loops that read a class per character.
const THtmlUnicodeBidiClass* HtmlLatin1BidiClasses();
THtmlTextDirectionKind HtmlDirectionOfCodePoint(char32_t ACodePoint);
// The first code point's strong direction (embedding controls skipped), else mtdAuto.
THtmlTextDirectionKind FirstStrongCodePointDirection(std::u16string_view AText);
bool HasVariationSelectorOrJoiner(std::u16string_view AText);
bool HasComplexClusters(std::u16string_view AText);
bool ClusterNeedsComplexShaping(std::u16string_view ACluster);
// Maximal stretches of clusters with one script, family and direction.
std::vector<THtmlTextShapingRun> BuildHtmlTextShapingRuns(std::u16string_view AText, std::u16string_view AFamilyList,
                                                          THtmlTextDirectionKind ABaseDirection);
// 32 lower-case hex digits that identify the run split.
std::string HtmlShapingRunSignature(const std::vector<THtmlTextShapingRun>& ARuns,
                                    THtmlTextDirectionKind ABaseDirection);

// What a layout token needs of its text's run split (ABaseDirection mtdLtr or mtdRtl): the first
// run script other than "common" (else the text's primary script), the one family of all runs
// (empty when they differ; the resolved family when there are no runs), the run count and
// signature, and whether it needs complex shaping (complex script or clusters, a complex run or
// more than one run). Kept per text, family and direction, as the measurements are.
struct THtmlTextShapingSummary {
  THtmlSharedText PrimaryScript;
  THtmlSharedText FontFamily;
  THtmlTextDigest Signature;
  THtmlTextShaping Shaping;  // the three above as one shared record
  int32_t RunCount = 0;
  bool NeedsComplexShaping = false;
};
THtmlTextShapingSummary HtmlTextShapingSummaryOf(std::u16string_view AText, std::u16string_view AFamily,
                                                 THtmlTextDirectionKind ABaseDirection);

// ---- measurement ------------------------------------------------------------------------

// Supplied by the viewer, shared by its measurements and called from several threads: it
// guards itself, and bounds and evicts as it likes.
class IHtmlTextMeasureCache {
 public:
  virtual ~IHtmlTextMeasureCache() = default;
  virtual bool TryGetValue(const std::u16string& AKey, float& AValue) = 0;
  virtual void StoreValue(const std::u16string& AKey, float AValue) = 0;
  // True lets the measuring routines keep their results in front of this cache for the life of
  // the process, under a fast hash of the text and the font with a full compare on a hit, so that
  // a repeated measurement neither splits runs nor builds a key. A cache whose values may change
  // under a key (or that counts its lookups) keeps the default.
  virtual bool SharesResults() const { return false; }
};

// A cache that keeps nothing under string keys, only the results in front of it: for callers that
// measure the same words over and over without a cache of their own.
IHtmlTextMeasureCache* HtmlTextResultMemo();

// Drops the kept results and run summaries: a newly registered font may measure them otherwise.
void ForgetHtmlTextMeasureMemo();
// Moves on with every ForgetHtmlTextMeasureMemo: what a caller keeps of the kept results is good
// for the generation it was kept in.
uint64_t HtmlTextMeasureMemoGeneration();

// Toolkit text layouts built by the measuring routines since the process started: the work
// behind every measurement that no cache answered.
uint64_t HtmlTextToolkitMeasureCount();
// Faces probed for number texts summed from their characters' advances.
uint64_t HtmlNumberFaceProbeCount();
// Results kept in front of the sharing caches, and their bound in bytes (over it, all are dropped).
size_t HtmlTextMeasureMemoCount();
inline constexpr size_t kHtmlTextMeasureMemoMaxBytes = size_t{48} << 20;

// A 128-bit non-cryptographic hash of the text's UTF-16 code units, 32 lower-case hex digits:
// the one digest of texts in keys and signatures.
std::string HtmlTextDigest(std::u16string_view AText);
// The cache keys; AStyles is the font style set as bits (1 bold, 2 italic, 4 underline,
// 8 strike-out), the text already without bidi controls.
std::u16string HtmlTextWidthKey(std::u16string_view AText, uint8_t AStyles, std::u16string_view AFamily,
                                float AFontSize, float ALetterSpacing);
std::u16string HtmlTextHeightKey(std::u16string_view AText, uint8_t AStyles, std::u16string_view AFamily,
                                 float AWrapWidth, float AFontSize, THtmlTextDirectionKind ADirection);

// ACache may be null: then nothing is looked up or stored.
float MeasureHtmlTextWidth(IHtmlTextMeasureCache* ACache, std::u16string_view AText, uint8_t AStyles,
                           std::u16string_view AFamily, float AFontSize, float ALetterSpacing);
float MeasureHtmlTextRunsWidth(IHtmlTextMeasureCache* ACache, std::u16string_view AText, uint8_t AStyles,
                               std::u16string_view AFamily, THtmlTextDirectionKind ADirection, float AFontSize,
                               float ALetterSpacing);
// What the text's width gains when its digits are the face's tabular figures, as browsers set the
// digits of a list marker; 0 for a face without them.
float MeasureHtmlTabularFiguresExtra(std::u16string_view AText, uint8_t AStyles, std::u16string_view AFamily,
                                     float AFontSize);
// One entry per grapheme cluster: the width from the text's start to that cluster's end.
std::vector<float> MeasureHtmlClusterAdvances(IHtmlTextMeasureCache* ACache, std::u16string_view AText,
                                              uint8_t AStyles, std::u16string_view AFamily,
                                              THtmlTextDirectionKind ADirection, float AFontSize,
                                              float ALetterSpacing);
float MeasureHtmlTextHeight(IHtmlTextMeasureCache* ACache, std::u16string_view AText, uint8_t AStyles,
                            std::u16string_view AFamily, float AWrapWidth, float AFontSize);
// How far below the top of its drawn line the text engine puts the one-line text's baseline (the
// largest ascent of the faces that draw it), for a family ResolveTextFontFamily gave.
float MeasureHtmlTextAscent(std::u16string_view AText, uint8_t AStyles, std::u16string_view AResolvedFamily,
                            float AFontSize);
// One text run through the text engine, uncached.
float MeasureHtmlTextRunWidth(std::u16string_view AText, uint8_t AStyles, std::u16string_view AFamily,
                              float AFontSize);
float MeasureHtmlMinContentWidth(IHtmlTextMeasureCache* ACache, std::u16string_view AText, uint8_t AStyles,
                                 std::u16string_view AFamily, float AFontSize, float ALetterSpacing);
