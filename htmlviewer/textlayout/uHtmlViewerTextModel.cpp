/*
 * Turns styled runs into paragraphs of text, image and control fragments, and keeps the style
 * records that layout tokens share. BuildHtmlParagraphs gathers fragments across runs until a line
 * separator closes a paragraph; the append functions extend the last fragment or add a new one and
 * tie it to its place in the source. Closing a paragraph also settles its direction from its
 * fragments. Separately, THtmlTokenStyle::Acquire maps equal style fields to one record while its
 * byte budget lasts, first through a cache of the calling thread, then through a locked table that
 * all threads share. The paragraph functions touch none of that table and work on the lists passed
 * to them.
 */
#include "htmlviewer/textlayout/uHtmlViewerTextModel.h"

#include <bit>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "htmlviewer/text/uEmojiCore.h"
#include "htmlviewer/text/uHtmlViewerTextMetrics.h"
#include "htmlviewer/textlayout/uHtmlViewerTextLayoutCore.Internal.h"
#include "platform/rtl/zefRtl.BriefLock.h"

namespace {

// Strike-through is not among these bits; callers copy it as a field of its own.
THtmlFontStyles StylesOfRun(const THtmlLayoutRun& ARun) {
  return static_cast<THtmlFontStyles>((ARun.Bold ? kHtmlFontBold : 0) | HtmlFontWeightStyleBits(ARun) |
                                      (ARun.Italic ? kHtmlFontItalic : 0) |
                                      (ARun.Underline ? kHtmlFontUnderline : 0));
}


// Puts one space in place of each AFrom and tells whether it did, so "a\r\nb" searched for "\r\n"
// becomes "a b", one unit shorter. AFrom must not be empty, as the scan moves on by its length.
bool ReplaceAll(std::u16string& AText, std::u16string_view AFrom) {
  // Most texts hold no line separator: they are not copied at all.
  const size_t first = AText.find(AFrom);
  if (first == std::u16string::npos) return false;
  bool changed = false;
  std::u16string out;
  out.reserve(AText.size());
  out.append(AText, 0, first);
  for (size_t i = first; i < AText.size();) {
    if (AText.compare(i, AFrom.size(), AFrom) == 0) {
      out.push_back(u' ');
      i += AFrom.size();
      changed = true;
    } else {
      out.push_back(AText[i++]);
    }
  }
  if (changed) AText.swap(out);
  return changed;
}

// Tells whether the run's text may be appended to ALast instead of starting a new fragment. A yes
// also writes the run's font styles into ALast, so ask only when the append follows. AOffsetDelta
// is where the text begins within the run.
bool CanAbsorb(THtmlParagraphFragment& ALast, const THtmlLayoutRun& ARun, int32_t AOffsetDelta) {
  if (ALast.Kind != mlrText || ALast.IsTabStop || ARun.IsTabStop || ALast.FontSize != ARun.FontSize) return false;
  const THtmlFontStyles runStyles = StylesOfRun(ARun);
  const bool sameLook = ALast.FontFamily == ARun.FontFamily && ALast.FontColor == ARun.FontColor &&
                        ALast.BackgroundColor == ARun.BackgroundColor &&
                        ALast.BoxPaint == ARun.BoxPaint;
  if (ALast.FontStyles != runStyles && !(ALast.FontStyles == 0 && sameLook)) return false;
  // Line height and letter spacing may differ by up to 0.01 and the fragment keeps its own value:
  // a run at 18.005 joins one at 18. A run with a KeepTogetherWidth or at the start of an inline
  // block opens its own fragment, and a fragment that ended an inline block takes nothing more.
  if (!sameLook || ALast.TextDirection != ARun.TextDirection || ALast.UnicodeBidiKind != ARun.UnicodeBidiKind ||
      ALast.IsEditorPlaceholder != ARun.IsEditorPlaceholder || ALast.PreserveWhitespace != ARun.PreserveWhitespace ||
      ALast.PreserveLineBreaks != ARun.PreserveLineBreaks || ALast.StrikeThrough != ARun.StrikeThrough ||
      ALast.NoWrapText != ARun.NoWrapText || ALast.WordBreakKind != ARun.WordBreakKind ||
      ALast.OverflowWrapKind != ARun.OverflowWrapKind || std::fabs(ALast.LineHeight - ARun.LineHeight) > 0.01f ||
      std::fabs(ALast.LetterSpacing - ARun.LetterSpacing) > 0.01f || ALast.WordSpacing != ARun.Rare->WordSpacing ||
      ALast.TabSize != ARun.Rare->TabSize || ALast.TabSizePx != ARun.Rare->TabSizePx ||
      ALast.InlineBoxAbove != ARun.Rare->InlineBoxAbove || ALast.InlineBoxBelow != ARun.Rare->InlineBoxBelow ||
      ALast.InlineBoxBottomOnBaseline != ARun.Rare->InlineBoxBottomOnBaseline ||
      ALast.BaselineRaise != ARun.Rare->BaselineRaise ||
      ALast.RaisedWithoutLineHeight != ARun.Rare->RaisedWithoutLineHeight || ALast.PaintLift != ARun.Rare->PaintLift ||
      ALast.PaintShift != ARun.Rare->PaintShift ||
      ALast.BlockFontSize != ARun.BlockFontSize ||
      ALast.BlockLineHeight != ARun.BlockLineHeight || ARun.Rare->KeepTogetherWidth > 0 || ALast.EndsInlineBlock ||
      ARun.StartsInlineBlock)
    return false;
  // A fragment holds one source range, so the new text must begin where the old range ends: offset
  // 10 with length 5 accepts only a start of 15 in the same node. Text without a source node joins
  // only its like. The sums are made in 64 bits so that large offsets cannot overflow.
  const bool contiguous =
      (ALast.SourceNodeId == 0 && ARun.SourceNodeId == 0) ||
      (ALast.SourceNodeId == ARun.SourceNodeId &&
       static_cast<int64_t>(ALast.SourceTextOffset) + ALast.SourceTextLength ==
           static_cast<int64_t>(ARun.SourceTextOffset) + AOffsetDelta);
  if (!contiguous) return false;
  ALast.FontStyles = runStyles;  // an unstyled fragment of the same look takes the run's styles
  return true;
}

// Holds just the style that text, items and paragraph breaks have in common; each caller adds the
// fields of its own kind afterwards.
void CopyCommonStyle(THtmlParagraphFragment& AFragment, const THtmlLayoutRun& ARun) {
  AFragment.TextDirection = ARun.TextDirection;
  AFragment.UnicodeBidiKind = ARun.UnicodeBidiKind;
  AFragment.FontSize = ARun.FontSize;
  AFragment.FontFamily = ARun.FontFamily;
  AFragment.FontColor = ARun.FontColor;
  AFragment.BackgroundColor = ARun.BackgroundColor;
  AFragment.BoxPaint = ARun.BoxPaint;
  AFragment.LineHeight = ARun.LineHeight;
  AFragment.WordBreakKind = ARun.WordBreakKind;
  AFragment.OverflowWrapKind = ARun.OverflowWrapKind;
}

// An image or control: one source character, white space kept, never wrapped inside.
THtmlParagraphFragment& AppendItemFragment(std::vector<THtmlParagraphFragment>& AFragments, const THtmlLayoutRun& ARun) {
  // The returned reference points into the vector, so it is good only until the next fragment is
  // added.
  THtmlParagraphFragment& f = AFragments.emplace_back();
  f.Kind = ARun.Kind;
  f.SourceNodeId = ARun.SourceNodeId;
  f.SourceTextLength = ARun.SourceNodeId != 0 ? 1 : 0;
  CopyCommonStyle(f, ARun);
  f.PreserveWhitespace = true;
  f.NoWrapText = true;
  return f;
}

}  // namespace

// Digits, spaces and punctuation decide nothing and are passed over: "12 " followed by a Hebrew
// letter gives mtdRtl. Text without a strong character, or empty text, gives mtdAuto.
THtmlTextDirectionKind FirstStrongTextDirection(std::u16string_view AText) {
  const THtmlUnicodeBidiClass* latin1 = HtmlLatin1BidiClasses();
  for (size_t i = 0; i < AText.size();) {
    // A unit outside the surrogates is its own code point.
    char32_t cp = AText[i];
    size_t len = 1;
    // A surrogate that forms no valid pair is taken as a single unit, which also keeps the length
    // above zero so that the loop moves on.
    if (cp >= 0xD800 && cp <= 0xDFFF && (!EmojiCodePointAt(AText, i, cp, len) || len == 0)) {
      cp = AText[i];
      len = 1;
    }
    // Code points below 256 are read straight from the table, which spares the general lookup for
    // most Western text.
    switch (cp < 256 ? latin1[cp] : HtmlUnicodeBidiClassOf(cp)) {
      case hubcStrongLtr: return mtdLtr;
      case hubcStrongRtl:
      case hubcArabicLetter: return mtdRtl;
      default: break;
    }
    i += len;
  }
  return mtdAuto;
}

// The first fragment that decides wins. Within a fragment a set direction comes before its text,
// and it counts for images and controls too; but strong text in an earlier fragment beats a
// direction set on a later one.
THtmlTextDirectionKind DetectParagraphDirection(const std::vector<THtmlParagraphFragment>& AFragments) {
  for (const THtmlParagraphFragment& f : AFragments) {
    if (f.TextDirection == mtdLtr || f.TextDirection == mtdRtl) return f.TextDirection;
    if (f.Kind == mlrText) {
      const THtmlTextDirectionKind d = FirstStrongTextDirection(f.Text);
      if (d != mtdAuto) return d;
    }
  }
  return mtdAuto;
}

// Copies the fragments, so the caller may clear and refill its list. A list without fragments is
// allowed and makes an empty line's paragraph with direction mtdAuto.
void AppendHtmlParagraph(std::vector<THtmlParagraph>& AParagraphs, const std::vector<THtmlParagraphFragment>& AFragments,
                         THtmlParagraphBreakKind ABreakKind, uint64_t ABreakSourceNodeId,
                         int32_t ABreakSourceTextLength) {
  THtmlParagraph& p = AParagraphs.emplace_back();
  p.Fragments = AFragments;
  p.BreakKind = ABreakKind;
  p.BreakSourceNodeId = ABreakSourceNodeId;
  p.BreakSourceTextLength = ABreakSourceTextLength;
  p.Direction = DetectParagraphDirection(AFragments);
}

// The break's style is a text fragment without text. It is kept on the paragraph itself, so it is
// there even when the paragraph has no fragments to take a style from.
void SetParagraphBreakStyle(THtmlParagraph& AParagraph, const THtmlLayoutRun& ARun) {
  THtmlParagraphFragment& s = AParagraph.BreakStyle;
  s = THtmlParagraphFragment{};
  s.Kind = mlrText;
  s.SourceNodeId = ARun.SourceNodeId;
  s.SourceTextLength = ARun.SourceTextLength;
  CopyCommonStyle(s, ARun);
  s.PreserveWhitespace = ARun.PreserveWhitespace;
  s.FontStyles = StylesOfRun(ARun);
  s.StrikeThrough = ARun.StrikeThrough;
  s.LetterSpacing = ARun.LetterSpacing;
  s.WordSpacing = ARun.Rare->WordSpacing;
  s.TabSize = ARun.Rare->TabSize;
  s.TabSizePx = ARun.Rare->TabSizePx;
  s.NoWrapText = ARun.NoWrapText;
  s.LinkHref = ARun.LinkHref;
  // Set whatever the run says: a run that does not preserve line breaks still gets here when
  // U+2028 splits it.
  s.PreserveLineBreaks = true;
  s.BlockFontSize = ARun.BlockFontSize;
  s.BlockLineHeight = ARun.BlockLineHeight;
}

// AText is a piece of the run that begins AOffsetDelta units into it. An empty piece adds nothing,
// which is how two separators in a row come to enclose a paragraph without fragments.
void AppendTextFragment(std::vector<THtmlParagraphFragment>& AFragments, std::u16string_view AText,
                        const THtmlLayoutRun& ARun, int32_t AOffsetDelta) {
  if (ARun.Kind != mlrText || AText.empty()) return;
  if (!AFragments.empty() && CanAbsorb(AFragments.back(), ARun, AOffsetDelta)) {
    THtmlParagraphFragment& last = AFragments.back();
    last.Text.append(AText);
    last.SourceTextLength += static_cast<int32_t>(AText.size());
    // CanAbsorb has refused a fragment that already ended an inline block, so nothing is lost by
    // taking the run's flag; once it is true, the next run starts a new fragment.
    last.EndsInlineBlock = ARun.EndsInlineBlock;
    return;
  }
  THtmlParagraphFragment& f = AFragments.emplace_back();
  f.Kind = mlrText;
  f.Text = AText;
  f.SourceNodeId = ARun.SourceNodeId;
  f.SourceTextOffset = AOffsetDelta + ARun.SourceTextOffset;
  // Lengths and offsets count UTF-16 units, the same units that the contiguity test in CanAbsorb
  // adds up.
  f.SourceTextLength = ARun.SourceNodeId != 0 ? static_cast<int32_t>(AText.size()) : 0;
  f.IsEditorPlaceholder = ARun.IsEditorPlaceholder;
  f.IsTabStop = ARun.IsTabStop;
  f.TabIntervalPx = ARun.TabIntervalPx;
  f.TabPositionPx = ARun.Rare->TabPositionPx;
  f.TabAlignment = ARun.TabAlignment;
  f.TabLeader = ARun.TabLeader;
  CopyCommonStyle(f, ARun);
  f.PreserveWhitespace = ARun.PreserveWhitespace;
  f.PreserveLineBreaks = ARun.PreserveLineBreaks;
  f.FontStyles = StylesOfRun(ARun);
  f.StrikeThrough = ARun.StrikeThrough;
  f.LetterSpacing = ARun.LetterSpacing;
  f.WordSpacing = ARun.Rare->WordSpacing;
  f.TabSize = ARun.Rare->TabSize;
  f.TabSizePx = ARun.Rare->TabSizePx;
  f.InlineBoxAbove = ARun.Rare->InlineBoxAbove;
  f.InlineBoxBelow = ARun.Rare->InlineBoxBelow;
  f.InlineBoxBottomOnBaseline = ARun.Rare->InlineBoxBottomOnBaseline;
  f.BaselineRaise = ARun.Rare->BaselineRaise;
  f.TextRaise = ARun.Rare->TextRaise;
  f.RaisedWithoutLineHeight = ARun.Rare->RaisedWithoutLineHeight;
  f.PaintLift = ARun.Rare->PaintLift;
  f.PaintShift = ARun.Rare->PaintShift;
  f.KeepTogetherWidth = ARun.Rare->KeepTogetherWidth;
  f.StartsInlineBlock = ARun.StartsInlineBlock;
  f.EndsInlineBlock = ARun.EndsInlineBlock;
  f.BlockFontSize = ARun.BlockFontSize;
  f.BlockLineHeight = ARun.BlockLineHeight;
  f.NoWrapText = ARun.NoWrapText;
  f.LinkHref = ARun.LinkHref;
}

void AppendImageFragment(std::vector<THtmlParagraphFragment>& AFragments, const THtmlLayoutRun& ARun) {
  // An image with a blank address leaves no fragment, so the text on either side of it can still
  // join.
  if (ARun.Kind != mlrImage || html_layout_core::IsTrimmedEmpty(ARun.Replaced->ImageUrl)) return;
  THtmlParagraphFragment& f = AppendItemFragment(AFragments, ARun);
  f.LinkHref = ARun.LinkHref;
  f.ImageKey = ARun.Replaced->ImageUrl;
  f.ImageAlt = ARun.Replaced->ImageAlt;
  f.ImageWidth = ARun.Replaced->ImageWidth;
  f.ImageHeight = ARun.Replaced->ImageHeight;
  f.ImageWidthPercent = ARun.Replaced->ImageWidthPercent;
  f.ImageMaxWidthPercent = ARun.Replaced->ImageMaxWidthPercent;
  f.ImageMaxWidthPx = ARun.Replaced->ImageMaxWidthPx;
  f.ImageMaxHeightPx = ARun.Replaced->ImageMaxHeightPx;
  f.ImageBorderRadius = ARun.Replaced->ImageBorderRadius;
  f.ImageIsBlock = ARun.Replaced->ImageIsBlock;
  f.ImageAltEmpty = ARun.Replaced->ImageAltEmpty;
  f.ImageKeepsSetBox = ARun.Replaced->ImageKeepsSetBox;
  f.ImageInlineBlock = ARun.Replaced->ImageInlineBlock;
  f.ImageMiddle = ARun.Replaced->ImageMiddle;
  f.ImageBaselineMiddle = ARun.Replaced->ImageBaselineMiddle;
  f.ImageLineEdge = ARun.Replaced->ImageLineEdge;
  f.ImageOffsetX = ARun.Replaced->ImageOffsetX;
  f.ImageOffsetY = ARun.Replaced->ImageOffsetY;
  f.ImageMarginRight = ARun.Replaced->ImageMarginRight;
  f.ImageMarginBottom = ARun.Replaced->ImageMarginBottom;
  f.ImageRatioHeight = ARun.Replaced->ImageRatioHeight;
  f.ImageHeightFromRatio = ARun.Replaced->ImageHeightFromRatio;
  f.ImageBrokenReplaced = ARun.Replaced->ImageBrokenReplaced;
  f.ImageEdgeOfOwnLine = ARun.Replaced->ImageEdgeOfOwnLine;
  f.BlockFontSize = ARun.BlockFontSize;
  f.BlockLineHeight = ARun.BlockLineHeight;
  f.BaselineRaise = ARun.Rare->BaselineRaise;
  f.TextRaise = ARun.Rare->TextRaise;
  f.PaintLift = ARun.Rare->PaintLift;
  f.PaintShift = ARun.Rare->PaintShift;
  f.InlineBoxAbove = ARun.Rare->InlineBoxAbove;
  f.InlineBoxBelow = ARun.Rare->InlineBoxBelow;
  f.InlineBoxBottomOnBaseline = ARun.Rare->InlineBoxBottomOnBaseline;
}

void AppendFormControlFragment(std::vector<THtmlParagraphFragment>& AFragments, const THtmlLayoutRun& ARun) {
  // Controls of these two kinds take no room on a line and do not come between the texts around
  // them.
  if (ARun.Kind != mlrFormControl || ARun.FormControlKind == hfckNone || ARun.FormControlKind == hfckHidden) return;
  THtmlParagraphFragment& f = AppendItemFragment(AFragments, ARun);
  f.FontStyles = StylesOfRun(ARun);
  f.StrikeThrough = ARun.StrikeThrough;
  CopyHtmlFormControlBox(f, ARun);
  f.FormControlWidth = ARun.Replaced->FormControlWidth;
  f.FormControlHeight = ARun.Replaced->FormControlHeight;
}

// Fragments outlive the run that made them: "ab\ncd" with preserved breaks followed by a run "ef"
// gives a paragraph "ab" and one that holds "cd" and "ef".
std::vector<THtmlParagraph> BuildHtmlParagraphs(const std::vector<THtmlLayoutRun>& ARuns) {
  std::vector<THtmlParagraph> result;
  std::vector<THtmlParagraphFragment> fragments;
  for (const THtmlLayoutRun& run : ARuns) {
    if (run.Kind == mlrImage) {
      AppendImageFragment(fragments, run);
      continue;
    }
    if (run.Kind == mlrFormControl) {
      AppendFormControlFragment(fragments, run);
      continue;
    }
    std::u16string text = run.Text;
    std::optional<THtmlLayoutRun> styleRun;  // made only when the source mapping must be dropped
    const THtmlLayoutRun* style = &run;
    // Without preserved breaks CR, LF and U+2029 turn into spaces, while U+2028 still breaks the
    // line and goes on to the splitting pass below.
    if (!run.PreserveLineBreaks) {
      // Most texts hold no line end or separator: one look instead of a search for each kind.
      const bool lineEnds = std::any_of(text.begin(), text.end(), [](char16_t c) {
        return c == u'\r' || c == u'\n' || c == u'\u2028' || c == u'\u2029';
      });
      bool changed = false;
      if (lineEnds) {
        // The pair has to go first; replacing CR and LF singly would leave two spaces for one line
        // end.
        changed = ReplaceAll(text, u"\r\n");
        // The call stands to the left of the || so that it runs even when an earlier replacement
        // has already set the flag.
        changed = ReplaceAll(text, u"\r") || changed;
        changed = ReplaceAll(text, u"\n") || changed;
        changed = ReplaceAll(text, u"\u2029") || changed;
      }
      // Any replacement drops the source mapping of the whole run, even that of a lone LF, which
      // keeps the length. With node 0 the fragments get no source range, and they join only others
      // that have none.
      if (changed) {
        styleRun = run;
        styleRun->SourceNodeId = 0;
        styleRun->SourceTextOffset = 0;
        styleRun->SourceTextLength = 0;
        style = &*styleRun;
      }
      if (!lineEnds || text.find(u'\u2028') == std::u16string::npos) {
        AppendTextFragment(fragments, text, *style, 0);
        continue;
      }
    }
    // One pass over the text: the earliest separator wins, CR LF before a lone CR.
    int32_t offset = 0;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      const char16_t c = text[i];
      size_t sepLen = 0;
      THtmlParagraphBreakKind kind = mpbLineBreak;
      if (c == u'\r') sepLen = (i + 1 < text.size() && text[i + 1] == u'\n') ? 2 : 1;
      else if (c == u'\n' || c == u'\u2028') sepLen = 1;
      else if (c == u'\u2029') {
        sepLen = 1;
        kind = mpbParagraph;
      }
      if (sepLen == 0) continue;
      // For "ab\r\ncd" the CR is met at 2 with a separator length of 2: the piece is "ab", offset
      // and start both become 4, and "cd" is later appended at offset 4. The offset counts the
      // separator as well, so pieces keep their true place in the run.
      const std::u16string_view piece(text.data() + start, i - start);
      AppendTextFragment(fragments, piece, *style, offset);
      offset += static_cast<int32_t>(piece.size() + sepLen);
      // Only a structural break passes its source node and style on to the paragraph; a separator
      // inside ordinary text is recorded with node 0 and no break style.
      if (run.IsStructuralBreak) {
        AppendHtmlParagraph(result, fragments, kind, run.SourceNodeId, run.SourceTextLength);
        SetParagraphBreakStyle(result.back(), run);
      } else {
        AppendHtmlParagraph(result, fragments, kind, 0, 0);
      }
      fragments.clear();
      // Stops on the separator's last unit, since the loop's own increment steps past it; the LF
      // of a CR LF is thus not seen as a second break.
      i += sepLen - 1;
      start = i + 1;
    }
    // The rest after the last separator stays open in the list, for the next run to continue the
    // same line.
    AppendTextFragment(fragments, std::u16string_view(text).substr(start), *style, offset);
  }
  // Closes what is still open. Text that ends in a separator has nothing open, so "ab\n" makes one
  // paragraph, while "a\n\nb" makes three with an empty one in the middle.
  if (!fragments.empty()) AppendHtmlParagraph(result, fragments, mpbParagraph, 0, 0);
  return result;
}

std::vector<THtmlParagraph> BuildHtmlParagraphsFromFragment(const THtmlLayoutRun& ARun) {
  return BuildHtmlParagraphs(std::vector<THtmlLayoutRun>{ARun});
}

void AppendLayoutToken(std::vector<THtmlTextLayoutToken>& ATokens, const THtmlTextLayoutToken& AToken) {
  ATokens.push_back(AToken);
}

void AppendLayoutToken(std::vector<THtmlTextLayoutToken>& ATokens, THtmlTextLayoutToken&& AToken) {
  ATokens.push_back(std::move(AToken));
}

int32_t CountCollapsibleWhitespaceTokens(const std::vector<THtmlTextLayoutToken>& ATokens) {
  int32_t n = 0;
  for (const THtmlTextLayoutToken& t : ATokens)
    if (t.Kind == mlrText && t.IsCollapsibleWhitespace) ++n;
  return n;
}

// ---- shared token styles --------------------------------------------------------------------

namespace {

// The bit pattern serves both the hash and the comparison of styles, which keeps the two in step:
// 0.0 and -0.0 count as different, and a NaN equals itself when its bits agree.
uint32_t FloatBits(float AValue) {
  uint32_t b;
  std::memcpy(&b, &AValue, sizeof b);
  return b;
}

// Records that SameAs calls equal must hash alike, or the table would hold them twice. A new style
// field therefore has to be compared there; hashing it here as well only spreads the records
// better.
uint64_t StyleHash(const THtmlTokenStyleFields& A) {
  uint64_t h = 14695981039346656037ull;
  auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
  mix(A.FontFamily.Hash());
  mix(A.LinkHref.Hash());
  mix(FloatBits(A.FontSize));
  mix(FloatBits(A.LineHeight));
  mix(FloatBits(A.LetterSpacing));
  mix(FloatBits(A.PaintShift));
  mix(A.FontColor);
  mix(A.BackgroundColor);
  mix(FloatBits(A.BoxPaint.Radius));
  // Two 32-bit patterns share one word, one in each half, so neither disturbs the other.
  mix(FloatBits(A.BoxPaint.OutsetTop) ^ (uint64_t(FloatBits(A.BoxPaint.OutsetBottom)) << 32));
  mix(FloatBits(A.BoxPaint.BoxHeight) ^ (uint64_t(FloatBits(A.BoxPaint.BoxRaise)) << 32));
  mix(FloatBits(A.BoxPaint.BoxMarginTop));
  for (float w : A.BoxPaint.BorderSides) mix(FloatBits(w));
  mix(A.BoxPaint.BorderColor);
  for (THtmlBorderStyleKind k : A.BoxPaint.BorderStyles) mix(k);
  mix(A.BoxPaint.InlineBlock);
  mix(A.BoxPaint.BoxLineEdge);
  mix(A.FontStyles | (A.StrikeThrough ? 0x100u : 0u));
  // The thread cache picks its slot by the low bits of the hash, so higher bits are folded into
  // them.
  return h ^ (h >> 29);
}

// Each shard has its own lock, so threads wait for one another only when their styles fall into
// the same one.
constexpr size_t kStyleShards = 16;

// Nodes are only ever added. The thread caches keep bare pointers to them and rely on that.
struct TStyleTable {
  struct TShard {
    TBriefLock Lock;
    std::unordered_map<uint64_t, std::vector<void*>> Nodes;  // by hash; equal hashes share a slot
  };
  std::array<TShard, kStyleShards> Shards;
  // These totals span all shards and so no single shard lock guards them; that is why they are
  // atomic.
  std::atomic<size_t> Count{0}, Bytes{0};
};

TStyleTable& StyleTable() {
  static auto* table = new TStyleTable;  // never destroyed: its records outlive statics
  return *table;
}

}  // namespace

// Floats are compared by their bits. With a plain == a NaN would never match itself, and every
// request for such a style would add another record.
bool THtmlTokenStyleFields::SameAs(const THtmlTokenStyleFields& A) const {
  return FloatBits(FontSize) == FloatBits(A.FontSize) && FloatBits(LineHeight) == FloatBits(A.LineHeight) &&
         FloatBits(LetterSpacing) == FloatBits(A.LetterSpacing) &&
         FloatBits(PaintShift) == FloatBits(A.PaintShift) && FontColor == A.FontColor &&
         BackgroundColor == A.BackgroundColor && BoxPaint == A.BoxPaint &&
         FontStyles == A.FontStyles && StrikeThrough == A.StrikeThrough &&
         FontFamily == A.FontFamily && LinkHref == A.LinkHref;
}

// The default style, which a null node stands for.
const THtmlTokenStyleFields& THtmlTokenStyle::None() {
  static const THtmlTokenStyleFields kNone;
  return kNone;
}

// Finds or makes the record for these fields. Default fields give null and cost no record.
// Otherwise the thread's cache is asked without a lock, then the shard chosen by the hash, and
// only a miss in both allocates.
THtmlTokenStyle::TNode* THtmlTokenStyle::Acquire(const THtmlTokenStyleFields& AFields) {
  if (AFields.SameAs(None())) return nullptr;
  const uint64_t h = StyleHash(AFields);
  // The tokens of a fragment share one style: each thread keeps the ones it met last.
  struct TCached {
    uint64_t Hash = 0;
    TNode* Node = nullptr;
  };
  thread_local std::array<TCached, 256> cache{};
  TCached& slot = cache[h % cache.size()];
  // Different styles can land in one slot, and even equal hashes do not prove equal fields, so the
  // fields have the last word.
  if (slot.Node && slot.Hash == h && slot.Node->Fields.SameAs(AFields)) return slot.Node;
  TStyleTable& table = StyleTable();
  // The shard comes from the top byte and the cache slot from the low bits, so the two choices do
  // not follow each other.
  TStyleTable::TShard& shard = table.Shards[(h >> 56) % kStyleShards];
  std::lock_guard guard(shard.Lock);
  std::vector<void*>& nodes = shard.Nodes[h];
  for (void* p : nodes)
    if (static_cast<TNode*>(p)->Fields.SameAs(AFields)) {
      slot = {h, static_cast<TNode*>(p)};
      return slot.Node;
    }
  constexpr size_t kBytes = sizeof(TNode) + 64;  // the record and its share of the map
  // Once the budget is spent, a style not yet in the table gets a record of its own on each
  // request. Two tokens may then hold different nodes with equal fields, so unequal pointers do
  // not prove unequal styles.
  if (table.Bytes.load(std::memory_order_relaxed) + kBytes > kHtmlTokenStyleMaxInternBytes) {
    // The lookup above has created an empty entry for this hash; leaving it would let the map grow
    // although the budget is spent.
    if (nodes.empty()) shard.Nodes.erase(h);
    // This record is not put into the thread cache, which holds only nodes that the table keeps.
    return new TNode{AFields};
  }
  auto* node = new TNode{AFields, true};
  nodes.push_back(node);
  table.Count.fetch_add(1, std::memory_order_relaxed);
  table.Bytes.fetch_add(kBytes, std::memory_order_relaxed);
  slot = {h, node};
  return node;
}

// Counts the records in the table; default styles and records made beyond the budget are not among
// them.
size_t THtmlTokenStyle::InternedCount() { return StyleTable().Count.load(); }

// The common case fits in a flag: interval 48 at position 0 sets DefaultTabInterval, and interval
// 0 at position 0 clears it, both without an item record. Interval 36 needs the record.
void THtmlTextLayoutToken::SetTabStops(float AInterval, float APosition) {
  const uint32_t interval = std::bit_cast<uint32_t>(AInterval);
  const bool usual =
      std::bit_cast<uint32_t>(APosition) == 0 && (interval == 0 || interval == std::bit_cast<uint32_t>(48.0f));
  DefaultTabInterval = usual && interval != 0;
  // A token that already has a record gets the usual values written there too; otherwise an
  // earlier interval such as 36 would remain beside the flag.
  if (usual && !ItemRecord.Has()) return;
  THtmlTextLayoutTokenItem& item = EditItem();
  item.TabIntervalPx = AInterval;
  item.TabPositionPx = APosition;
}
