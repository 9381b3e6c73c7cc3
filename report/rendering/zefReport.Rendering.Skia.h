// Report engine: draws display lists onto canvases, writes them as PDF files with
// destinations and links, and measures texts exactly as they will be drawn.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/zefRtl.Classes.h"
#include "platform/skia/zefSkia.Text.h"
#include "report/rendering/zefReport.Rendering.DisplayList.h"
#include "report/rendering/zefReport.Rendering.TextMeasurer.h"

// Points per micrometre (PDF output and text measuring) and the inverse.
inline constexpr float kZrPdfScale = static_cast<float>(72.0 / 25400.0);
inline constexpr double kZrPointToMicron = 25400.0 / 72.0;

// The rich-text state while a text with tags is read.
struct TRichStyle {
  std::string Family;
  float Size = 0;  // output units
  bool Bold = false, Italic = false, Underline = false, Strike = false;
  uint32_t Color = 0;
};

// Where rich text goes: a paragraph builder, or a recorder in tests.
class TzrRichTextSink {
 public:
  virtual ~TzrRichTextSink() = default;
  virtual void PushStyle(const TRichStyle& AStyle) = 0;
  virtual void Pop() = 0;
  virtual void AddText(std::string_view AUtf8) = 0;
};

// Reads the small HTML subset (b, strong, i, em, u, s, strike, del, sup, sub, small, big,
// font, span, br, p) into the sink; never fails.
void ZrAddRichText(TzrRichTextSink& ASink, std::string_view AText, const TRichStyle& AInitial, float APtToOutput);
TSkTextStyle ZrRichTextStyle(const TRichStyle& AStyle);
// "#rrggbb", "#rgb" or one of 17 colour names; false leaves AColor unchanged.
bool ZrParseHtmlColor(std::string_view AText, uint32_t& AColor);
std::string ZrDecodeHtmlEntities(std::string_view AText);
std::string ZrHtmlAttribute(std::string_view ATag, std::string_view AName);

// An unlaid-out paragraph of the item's text at the scale (output units per micrometre).
std::unique_ptr<TSkParagraph> ZrSkiaParagraph(const TzrDrawItem& AItem, float AScale);
void ZrSkiaDrawPage(TSkCanvas& ACanvas, const TzrRenderedPage& APage, bool ABackground, float AScale);
void ZrSkiaDrawItem(TSkCanvas& ACanvas, const TzrDrawItem& AItem, float AScale);
// Writes the pages (zero-based indexes; a negative entry is an empty page of the last used
// page's size) as a PDF document into the stream, which stays open.
void ZrSkiaWritePdf(const TzrRenderedReport& AReport, const std::vector<int32_t>& APages, TStream& AStream);

// Only http, https and mailto links are written; other targets from report data give none.
bool ZrIsAllowedLinkTarget(std::string_view AUrl);

class TzrSkiaTextMeasurer : public TzrTextMeasurer {
 public:
  int64_t MeasureHeight(const TzrDrawItem& AItem) override;
  bool SplitText(const TzrDrawItem& AItem, int64_t AMaxHeight, std::string& AFirst, std::string& ARest) override;
};
