// Report engine: the display list, the device-independent result of laying out a report
// (pages of positioned drawing items in micrometres), with its textual dump.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/zefRtl.SysUtils.h"
#include "report/core/zefReport.Core.Types.h"

enum TzrDrawKind : uint8_t { zdkRect = 0, zdkLine = 1, zdkText = 2, zdkImage = 3, zdkEllipse = 4, zdkPolygon = 5 };

struct TzrLengthPoint {
  int64_t X = 0;
  int64_t Y = 0;
  static TzrLengthPoint Create(int64_t AX, int64_t AY) { return {AX, AY}; }
};

// A value: producers start from a default (zero-filled) item and set what their kind needs.
struct TzrDrawItem {
  TzrDrawKind Kind = zdkRect;
  int64_t Left = 0, Top = 0;
  int64_t Width = 0, Height = 0;
  uint32_t FillColor = 0;
  uint32_t StrokeColor = 0;
  int64_t StrokeWidth = 0;
  TzrLineStyle LineStyle = lsSolid;
  int64_t CornerRadius = 0;
  std::string Text;
  std::string FontFamily;
  double FontSize = 0;
  bool Bold = false, Italic = false, Underline = false;
  uint32_t TextColor = 0;
  TzrHAlign Align = haLeft;
  TzrVAlign VAlign = vaTop;
  bool WordWrap = false;
  std::string Source;
  TBytes ImageData;
  TzrImageMode ImageMode = imStretch;
  TzrTextDirection TextDirection = tdLeftToRight;
  std::string Hyperlink;
  std::string Anchor;
  std::vector<TzrLengthPoint> Points;
  bool Closed = false;
  bool RichText = false;
  float Rotation = 0;
  float Transparency = 0;
};

class TzrRenderedPage {
 public:
  TzrRenderedPage(int64_t AWidth, int64_t AHeight, int32_t ANumber) : FWidth(AWidth), FHeight(AHeight), FNumber(ANumber) {}
  int64_t Width() const { return FWidth; }
  int64_t Height() const { return FHeight; }
  int32_t Number() const { return FNumber; }
  // The item list; producers may append to it directly.
  std::vector<TzrDrawItem>& Items() { return FItems; }
  const std::vector<TzrDrawItem>& Items() const { return FItems; }
  void Add(const TzrDrawItem& AItem) { FItems.push_back(AItem); }
  std::string Dump() const;
  // Appends the dump to AOut (the report dump builds one string).
  void DumpTo(std::string& AOut) const;

 private:
  int64_t FWidth, FHeight;
  int32_t FNumber;
  std::vector<TzrDrawItem> FItems;
};

class TzrRenderedReport {
 public:
  explicit TzrRenderedReport(std::string ATitle = "") : FTitle(std::move(ATitle)) {}
  const std::string& Title() const { return FTitle; }
  std::vector<std::string>& Warnings() { return FWarnings; }
  const std::vector<std::string>& Warnings() const { return FWarnings; }
  int32_t Count() const { return static_cast<int32_t>(FPages.size()); }
  // The new page is numbered Count() + 1; the report keeps it.
  TzrRenderedPage* AddPage(int64_t AWidth, int64_t AHeight);
  // Raises EArgumentOutOfRangeException outside 0 .. Count() - 1.
  TzrRenderedPage* GetPage(int32_t AIndex) const;
  TzrRenderedPage* Pages(int32_t AIndex) const { return GetPage(AIndex); }
  std::string Dump() const;

 private:
  std::string FTitle;
  std::vector<std::unique_ptr<TzrRenderedPage>> FPages;
  std::vector<std::string> FWarnings;
};
