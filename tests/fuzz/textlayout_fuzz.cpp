// Runs of fuzzed text laid out at a fuzzed width and height limit: the first bytes pick the
// width, the limit, the alignment and the styles; the rest is UTF-16LE text (lone surrogates
// occur) cut into runs at U+0001, with U+0002 standing for an inline image. A layout stopped at
// its limit is resumed from its break token until the text is through.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "htmlviewer/textlayout/uHtmlViewerTextLayoutCore.h"
#include "htmlviewer/textlayout/uHtmlViewerTextModel.h"

namespace {

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

// Makes sizes depend on text length and font size alone, so no real font is needed. Ten code units
// at size 12 are 60 wide, and a surrogate pair counts as two units. The size is the first float in
// the width call but the last one in the height call.
class TFuzzMetrics : public IHtmlTextLayoutMetrics {
 public:
  float MeasureTextWidth(std::u16string_view AText, THtmlFontStyles, std::u16string_view, float ASize, float) override {
    return static_cast<float>(AText.size()) * ASize * 0.5f;
  }
  float MeasureTextHeight(std::u16string_view, THtmlFontStyles, std::u16string_view, float, float ASize) override {
    return ASize * 1.1f;
  }
  float GetDocumentViewportWidth() override { return 800; }
  void ResolveInlineImageDimensions(const std::u16string& AKey, float& AWidth, float& AHeight, float ADeclaredWidth,
                                    float ADeclaredHeight) override {
    // A declared size wins; otherwise the key's length decides, so a key of three units gives 21
    // by 39.
    AWidth = ADeclaredWidth > 0 ? ADeclaredWidth : static_cast<float>(AKey.size() * 7 % 300);
    AHeight = ADeclaredHeight > 0 ? ADeclaredHeight : static_cast<float>(AKey.size() * 13 % 200);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  if (ASize < 4 || ASize > 65536) return 0;
  // Ranges from -20 to 1000: byte 0 gives a negative width and byte 5 gives exactly zero.
  const float width = static_cast<float>(AData[0]) * 4 - 20;
  // Bytes up to 128 give 0; above that the limit grows in steps of two, so 200 gives 144.
  const float maxHeight = AData[1] < 128 ? 0 : static_cast<float>(AData[1] - 128) * 2;
  const uint8_t styles = AData[2];
  const THtmlTextAlign align = static_cast<THtmlTextAlign>(AData[3] % 5);
  std::u16string text;
  // Bytes pair up low byte first, and an odd last byte is dropped.
  for (size_t i = 4; i + 1 < ASize; i += 2) text.push_back(static_cast<char16_t>(AData[i] | (AData[i + 1] << 8)));

  std::vector<THtmlLayoutRun> runs;
  size_t start = 0, index = 0;
  // The loop runs one step past the text so that its end closes the last run; empty text still
  // gives one empty run. The length is tested before each index for that extra step.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != u'\u0001' && text[i] != u'\u0002') continue;
    THtmlLayoutRun r;
    r.Text = text.substr(start, i - start);
    r.SourceNodeId = index + 1;
    r.SourceTextLength = static_cast<int32_t>(r.Text.size());
    // Each run gets its own style byte, wrapping at 256: styles 250 gives 250, then 31, then 68.
    // The fields below share its bits, so a run without wrapping also has break-all and anywhere
    // set.
    const uint8_t s = static_cast<uint8_t>(styles + index * 37);
    r.PreserveWhitespace = s & 1;
    r.PreserveLineBreaks = s & 2;
    r.NoWrapText = (s & 12) == 12;
    r.WordBreakKind = (s & 4) ? mwbBreakAll : mwbNormal;
    r.OverflowWrapKind = (s & 8) ? mowAnywhere : (s & 16) ? mowBreakWord : mowNormal;
    r.TextDirection = static_cast<THtmlTextDirectionKind>((s >> 5) % 3);
    r.UnicodeBidiKind = static_cast<THtmlUnicodeBidiKind>((s >> 3) % 6);
    r.Italic = s & 64;
    // True when the low six bits are 0x21. Since the step of 37 is odd, any 64 consecutive runs
    // include one tab stop.
    r.IsTabStop = (s & 0x3F) == 0x21;
    r.Rare.Mut().TabPositionPx = static_cast<float>(s);
    r.TabAlignment = static_cast<THtmlEditorTabAlignment>(s % 4);
    r.FontSize = static_cast<float>(s % 40);
    r.FontFamily = u"DejaVu Sans";
    runs.push_back(r);
    if (i < text.size() && text[i] == u'\u0002') {
      THtmlLayoutRun image;
      image.Kind = mlrImage;
      // Built from at most eight units of the run just closed; the added letter keeps the URL from
      // being empty.
      image.Replaced.Mut().ImageUrl = text.substr(start, std::min<size_t>(i - start, 8)) + u"x";
      image.Replaced.Mut().ImageWidthPercent = static_cast<float>(s % 120);
      image.Replaced.Mut().ImageOffsetX = static_cast<float>(s % 7) - 3;
      image.Replaced.Mut().ImageOffsetY = static_cast<float>(s % 5) - 2;
      runs.push_back(image);
    }
    // Must follow the image branch, which still reads the closed run's start.
    start = i + 1;
    ++index;
  }
  const std::vector<THtmlParagraph> paragraphs = BuildHtmlParagraphs(runs);
  THtmlTextFlowExclusions exclusions;
  // Covers nine tenths of the width from 5 to 60 down, so a width of 100 leaves 10 beside it. The
  // absolute value keeps the right edge from going negative: -20 gives 18.
  if (styles & 128) exclusions.LeftRects.push_back({0, 5, std::fabs(width) * 0.9f, 60});
  TFuzzMetrics metrics;
  bool resume = false;
  THtmlTextLayoutBreakToken at;
  // The cap of 64 rounds bounds the time even when each round moves on only a little.
  for (int round = 0; round < 64; ++round) {
    // Starts negative so that a layout which leaves the height unset fails the check below.
    float height = -1;
    bool hasBreak = false;
    THtmlTextLayoutBreakToken breakToken;
    const auto tokens = LayoutHtmlParagraphs(&metrics, paragraphs, {0, 0, width, 1000}, u"DejaVu Sans", 0xFF000000,
                                             align, exclusions, height, 13, static_cast<float>(styles % 50), 0,
                                             maxHeight, hasBreak, breakToken, resume, at);
    Check(std::isfinite(height) && height >= 0);
    for (const THtmlTextLayoutToken& t : tokens) {
      Check(std::isfinite(t.Rect.Left) && std::isfinite(t.Rect.Top) && std::isfinite(t.Rect.Right) &&
            std::isfinite(t.Rect.Bottom));
      // The sign is tested before the cast, which would turn a negative index into a huge one.
      Check(t.SourceParagraphIndex >= 0 && static_cast<size_t>(t.SourceParagraphIndex) < paragraphs.size());
      Check(t.BidiLevel >= 0);
    }
    if (!hasBreak) break;
    // A resumed layout lays the overflowing line out first: it must move on or stop for good.
    const bool same = resume && breakToken.ParagraphIndex == at.ParagraphIndex &&
                      breakToken.FragmentIndex == at.FragmentIndex &&
                      breakToken.FragmentTextOffset == at.FragmentTextOffset;
    // A resumed round that breaks where it began would repeat itself, so the loop ends without a
    // trap. The first round cannot count as the same, because resume is still false.
    if (same) break;
    resume = true;
    at = breakToken;
  }
  return 0;
}
