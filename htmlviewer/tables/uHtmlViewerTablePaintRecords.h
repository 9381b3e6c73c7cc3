// What a table paint item keeps per row and per painted cell, and the trace of how its widths
// and row heights were found. Plain values: copying a record copies everything it holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "htmlviewer/layout/uHtmlViewerLayoutModel.h"
#include "htmlviewer/textlayout/uHtmlViewerTextModel.h"

// How a background image is sized, tiled and placed: shared by table rows and paint items.
struct THtmlPaintBackgroundPlacement {
  THtmlBackgroundSizeKind BackgroundSize = mbsAuto;
  THtmlBackgroundRepeatKind BackgroundRepeat = mbrRepeat;
  bool HasBackgroundWidthPercent = false;
  bool HasBackgroundHeightPercent = false;
  float BackgroundWidthPercent = 0;
  float BackgroundHeightPercent = 0;
  float BackgroundWidthPx = 0;
  float BackgroundHeightPx = 0;
  THtmlBackgroundPositionKind BackgroundPositionX = mbpAuto;
  THtmlBackgroundPositionKind BackgroundPositionY = mbpAuto;
  bool HasBackgroundPositionXPercent = false;
  bool HasBackgroundPositionYPercent = false;
  bool HasBackgroundPositionXPx = false;
  bool HasBackgroundPositionYPx = false;
  float BackgroundPositionXPercent = 0;
  float BackgroundPositionYPercent = 0;
  float BackgroundPositionXPx = 0;
  float BackgroundPositionYPx = 0;
  bool operator==(const THtmlPaintBackgroundPlacement&) const = default;
};

struct THtmlPaintTableRow : THtmlPaintBackgroundPlacement {
  TAlphaColor BackgroundColor = 0;
  std::u16string BackgroundImageKey;
  TAlphaColor BorderColor = 0;
  float BorderWidth = 0;
  // The sides the row's border has (none named: all four), with their widths and colours.
  THtmlBorderEdges BorderEdges{};
  THtmlBorderSideWidths BorderSideWidths{};
  THtmlBorderSideColors BorderSideColors{};
  float BorderRadius = 0;
  bool HasShadow = false;
  THtmlPositionKind PositionKind = mpStatic;
  int32_t ZIndex = 0;
  THtmlLayoutSectionKind SectionKind = mlsNone;
  bool TableIsPresentation = false;
  bool BackgroundLayerSpansTable = false;  // laid out over all rows that share the image
};

struct THtmlPaintTableCellMeta {
  int32_t RowIndex = 0;
  int32_t LastRowIndex = 0;
  int32_t ColumnIndex = 0;
  int32_t CellIndex = 0;
  int32_t ColSpan = 1;
  int32_t RowSpan = 1;
  TRectF Rect;
  std::u16string TextSnippet;
  int32_t NestedHtmlLength = 0;
  std::u16string ImageUrl;
  bool IsSpanContinuation = false;
  bool HasTextBreakToken = false;
  THtmlTextLayoutBreakToken TextBreakToken;
  bool HasClippedText = false;
  std::u16string ContentResumeSignature;
};

struct THtmlPaintTableRowSpanAdjustment {
  int32_t StartRow = 0;
  int32_t SpanRows = 0;
  float DesiredHeight = 0;
  float CurrentSpanHeight = 0;
  float AddedHeight = 0;
  std::u16string DistributionMode;
};

struct THtmlPaintTableSolverTrace {
  std::u16string TableKey;
  std::u16string WidthSource;
  float AvailableWidth = 0;
  float EffectiveBlockWidth = 0;
  float TableAvailableWidth = 0;
  float PreferredWidth = 0;
  float GridMinWidth = 0;
  float IntrinsicPreferredWidth = 0;
  float SoftPreferredWidth = 0;
  float ContentPreferredWidth = 0;
  float UsedWidth = 0;
  bool UsedMeasuredHeights = false;
  std::vector<float> RowHeights;
  std::vector<THtmlPaintTableRowSpanAdjustment> RowSpanAdjustments;
};
