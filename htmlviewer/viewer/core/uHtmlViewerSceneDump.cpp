#include "htmlviewer/viewer/core/uHtmlViewerSceneDump.h"

#include <cmath>
#include <vector>

#include "htmlviewer/scene/uHtmlViewerScenePaintOrder.h"
#include "htmlviewer/paint/uHtmlViewerSelection.h"
#include "htmlviewer/paint/uHtmlViewerTextPaint.h"
#include "platform/rtl/zefRtl.Math.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace zef::html::detail_scenedump {

// Beyond this magnitude a double has no fractional digits left to round.
constexpr double kSceneDumpExactLimit = 9.0e15;

// An object under construction; every call appends one member, so the call order is the key order.
struct TDumpObject {
  TJsonValue V = TJsonValue::Object();

  TDumpObject& Int(const char* AKey, int64_t AValue) {
    V.Add(AKey, TJsonValue::Integer(AValue));
    return *this;
  }
  TDumpObject& Float(const char* AKey, double AValue, int32_t ADecimals = 2) {
    V.Add(AKey, SceneDumpFloat(AValue, ADecimals));
    return *this;
  }
  TDumpObject& Bool(const char* AKey, bool AValue) {
    V.Add(AKey, TJsonValue::Bool(AValue));
    return *this;
  }
  TDumpObject& Text(const char* AKey, std::string AValue) {
    V.Add(AKey, TJsonValue::String(std::move(AValue)));
    return *this;
  }
  TDumpObject& Text(const char* AKey, const std::u16string& AValue) { return Text(AKey, Utf16ToUtf8(AValue)); }
  TDumpObject& Color(const char* AKey, TAlphaColor AValue) { return Text(AKey, HtmlColorJsonText(AValue)); }
  TDumpObject& Rect(const char* AKey, const TRectF& AValue) { return Value(AKey, SceneRectToJson(AValue)); }
  TDumpObject& RectOrNull(const char* AKey, bool AHas, const TRectF& AValue) {
    return Value(AKey, AHas ? SceneRectToJson(AValue) : TJsonValue());
  }
  TDumpObject& Ints(const char* AKey, std::span<const int32_t> AValues) {
    return Value(AKey, IntegerArrayToJson(AValues));
  }
  TDumpObject& Value(const char* AKey, TJsonValue AValue) {
    V.Add(AKey, std::move(AValue));
    return *this;
  }
  TDumpObject& BreakToken(bool AHas, const THtmlTextLayoutBreakToken& AToken) {
    Bool("hasTextBreakToken", AHas);
    if (AHas) Value("textBreakToken", TextBreakTokenToJson(AToken));
    return *this;
  }
};

template <class TEnum, size_t N>
std::string EnumName(TEnum AValue, const char* const (&ANames)[N], const char* AOther) {
  const size_t i = static_cast<size_t>(AValue);
  return i < N ? ANames[i] : AOther;
}

template <class TRecord, class TWriter>
TJsonValue RecordsToJson(std::span<const TRecord> ARecords, TWriter AWriter) {
  TJsonValue a = TJsonValue::Array();
  a.Reserve(ARecords.size());
  for (size_t i = 0; i < ARecords.size(); ++i) a.Add(AWriter(ARecords[i], static_cast<int32_t>(i)));
  return a;
}

int64_t CountNonEmpty(std::span<const THtmlDocumentDirtyFlags> AFlags) {
  int64_t n = 0;
  for (const THtmlDocumentDirtyFlags& f : AFlags) n += f.Empty() ? 0 : 1;
  return n;
}

// The clip, transform and filter members that items, fragments and layout objects share, from
// "hasLocalClipRect" to "filterGrayscale"; the local clip rectangle only when there is one.
void AddClipTransformFilter(TDumpObject& AObject, const THtmlSceneBoxPlacement& APlacement,
                            const THtmlTransformFilterFields& AEffects) {
  AObject.Bool("hasLocalClipRect", APlacement.HasLocalClipRect);
  if (APlacement.HasLocalClipRect) AObject.Rect("localClipRect", APlacement.LocalClipRect);
  AObject.Bool("isolationIsolate", AEffects.IsolationIsolate)
      .Bool("hasTransform", AEffects.HasTransform)
      .Float("transformTranslateX", AEffects.TransformTranslateX)
      .Float("transformTranslateY", AEffects.TransformTranslateY)
      .Float("transformScaleX", AEffects.TransformScaleX, 3)
      .Float("transformScaleY", AEffects.TransformScaleY, 3)
      .Float("transformRotationDeg", AEffects.TransformRotationDeg, 3)
      .Float("transformOriginX", AEffects.TransformOriginX)
      .Float("transformOriginY", AEffects.TransformOriginY)
      .Bool("transformOriginXIsPercent", AEffects.TransformOriginXIsPercent)
      .Bool("transformOriginYIsPercent", AEffects.TransformOriginYIsPercent)
      .Float("transformSkewXDeg", AEffects.TransformSkewXDeg, 3)
      .Float("transformSkewYDeg", AEffects.TransformSkewYDeg, 3)
      .Bool("hasFilter", AEffects.HasFilter)
      .Float("filterBlurPx", AEffects.FilterBlurPx)
      .Float("filterBrightness", AEffects.FilterBrightness, 3)
      .Float("filterGrayscale", AEffects.FilterGrayscale, 3);
}

// Paint order to opacity of fragments and layout objects.
void AddOrderAndOpacity(TDumpObject& AObject, const THtmlSceneBoxPlacement& AEffects) {
  AObject.Int("paintOrder", AEffects.PaintOrder)
      .Int("zIndex", AEffects.ZIndex)
      .Int("positionKind", AEffects.PositionKind)
      .Bool("overflowHidden", AEffects.OverflowHidden)
      .Float("opacity", AEffects.Opacity, 3)
      .Float("cornerRadius", AEffects.CornerRadius);
}

TJsonValue TextTokensToJson(const std::vector<THtmlTextLayoutToken>& AMerged) {
  const size_t n = AMerged.size();
  const bool truncated = n > kSceneDumpMaxTextTokens;
  const size_t half = kSceneDumpMaxTextTokens / 2;
  TJsonValue a = TJsonValue::Array();
  a.Reserve(truncated ? kSceneDumpMaxTextTokens : n);
  for (size_t i = 0; i < n; ++i) {
    if (truncated && i == half) i = n - half;
    a.Add(TextTokenToJson(AMerged[i]));
  }
  return a;
}

}  // namespace zef::html::detail_scenedump

using namespace zef::html::detail_scenedump;

double RoundSceneDumpFloat(double AValue, int32_t ADecimals) {
  const double scale = std::pow(10.0, ADecimals);
  const double scaled = AValue * scale;
  if (!std::isfinite(scaled) || std::fabs(scaled) >= kSceneDumpExactLimit) return AValue;
  return static_cast<double>(RoundHalfEven(scaled)) / scale;
}

TJsonValue SceneDumpFloat(double AValue, int32_t ADecimals) {
  const double r = RoundSceneDumpFloat(AValue, ADecimals);
  // A whole value is written as such ("12", not "12.0").
  if (std::isfinite(r) && std::fabs(r) < kSceneDumpExactLimit && r == std::trunc(r))
    return TJsonValue::Integer(static_cast<int64_t>(r));
  return TJsonValue::Number(r);
}

std::string HtmlColorJsonText(TAlphaColor AColor) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string s = "#";
  for (int shift = 28; shift >= 0; shift -= 4) s += kHex[(AColor >> shift) & 0xF];
  return s;
}

TJsonValue SceneRectToJson(const TRectF& ARect) {
  TDumpObject o;
  o.Float("left", ARect.Left)
      .Float("top", ARect.Top)
      .Float("right", ARect.Right)
      .Float("bottom", ARect.Bottom)
      .Float("width", static_cast<double>(ARect.Right) - ARect.Left)
      .Float("height", static_cast<double>(ARect.Bottom) - ARect.Top);
  return std::move(o.V);
}

TJsonValue SceneMatrixToJson(const TMatrix& AMatrix) {
  TDumpObject o;
  o.Float("m11", AMatrix.m11, 4)
      .Float("m12", AMatrix.m12, 4)
      .Float("m21", AMatrix.m21, 4)
      .Float("m22", AMatrix.m22, 4)
      .Float("m31", AMatrix.m31)
      .Float("m32", AMatrix.m32);
  return std::move(o.V);
}

TJsonValue IntegerArrayToJson(std::span<const int32_t> AValues) {
  TJsonValue a = TJsonValue::Array();
  a.Reserve(AValues.size());
  for (const int32_t v : AValues) a.Add(TJsonValue::Integer(v));
  return a;
}

TJsonValue FloatArrayToJson(std::span<const float> AValues) {
  TJsonValue a = TJsonValue::Array();
  a.Reserve(AValues.size());
  for (const float v : AValues) a.Add(SceneDumpFloat(v));
  return a;
}

TJsonValue RectArrayToJson(std::span<const TRectF> ARects) {
  TJsonValue a = TJsonValue::Array();
  a.Reserve(ARects.size());
  for (const TRectF& r : ARects) a.Add(SceneRectToJson(r));
  return a;
}

TJsonValue FontStylesToJson(THtmlFontStyles AStyles) {
  TJsonValue a = TJsonValue::Array();
  if (AStyles & kHtmlFontBold) a.Add(TJsonValue::String("bold"));
  if (AStyles & kHtmlFontItalic) a.Add(TJsonValue::String("italic"));
  if (AStyles & kHtmlFontUnderline) a.Add(TJsonValue::String("underline"));
  if (AStyles & kHtmlFontStrikeOut) a.Add(TJsonValue::String("strikeout"));
  return a;
}

std::string DirtyFlagsText(THtmlDocumentDirtyFlags AFlags) {
  static constexpr std::pair<THtmlDocumentDirtyFlag, const char*> kNames[] = {{hddfStyle, "style"},
                                                                              {hddfLayout, "layout"},
                                                                              {hddfPrePaint, "prepaint"},
                                                                              {hddfPaint, "paint"},
                                                                              {hddfComposite, "composite"}};
  std::string s;
  for (const auto& [flag, name] : kNames)
    if (AFlags.Contains(flag)) s = AppendCommaSeparated(s, name);
  return s.empty() ? "none" : s;
}

std::string PaintItemKindName(THtmlPaintItemKind AKind) {
  static const char* const kNames[] = {"text", "rule", "image", "tableRow", "tableGroup", "container"};
  return EnumName(AKind, kNames, "unknown");
}

std::string LayoutFragmentKindName(THtmlLayoutFragmentKind AKind) {
  static const char* const kNames[] = {"block", "textToken", "image", "tableRow", "tableCell", "container"};
  return EnumName(AKind, kNames, "unknown");
}

std::string LayoutObjectKindName(THtmlLayoutObjectKind AKind) {
  static const char* const kNames[] = {"block", "image", "tableRow", "container"};
  return EnumName(AKind, kNames, "unknown");
}

std::string PaintChunkKindName(THtmlPaintChunkKind AKind) {
  static const char* const kNames[] = {"normalFlow", "float", "positioned", "stackingContext"};
  return EnumName(AKind, kNames, "unknown");
}

std::string StackingContextPhaseName(THtmlStackingContextPhase APhase) {
  static const char* const kNames[] = {"negative-z", "in-flow", "float", "positioned-auto", "positive-z"};
  return EnumName(APhase, kNames, "unknown");
}

std::string TextAlignName(THtmlTextAlign AAlign) {
  static const char* const kNames[] = {"auto", "left", "center", "right", "justify"};
  return EnumName(AAlign, kNames, "auto");
}

std::string FloatKindName(THtmlFloatKind AKind) {
  static const char* const kNames[] = {"none", "left", "right"};
  return EnumName(AKind, kNames, "none");
}

std::string BackgroundSizeName(THtmlBackgroundSizeKind AKind) {
  static const char* const kNames[] = {"auto", "cover", "contain"};
  return EnumName(AKind, kNames, "auto");
}

std::string BackgroundRepeatName(THtmlBackgroundRepeatKind AKind) {
  static const char* const kNames[] = {"repeat", "no-repeat", "repeat-x", "repeat-y"};
  return EnumName(AKind, kNames, "repeat");
}

std::string BackgroundPositionName(THtmlBackgroundPositionKind AKind) {
  static const char* const kNames[] = {"auto", "left", "center", "right", "top", "bottom"};
  return EnumName(AKind, kNames, "auto");
}

std::string ObjectFitName(THtmlObjectFitKind AKind) {
  static const char* const kNames[] = {"fill", "contain", "cover", "none", "scale-down"};
  return EnumName(AKind, kNames, "fill");
}

std::string LayoutSectionKindName(THtmlLayoutSectionKind AKind) {
  static const char* const kNames[] = {"none", "hero", "cta", "footer", "speaker", "card"};
  return EnumName(AKind, kNames, "none");
}

std::string TextDirectionName(THtmlTextDirectionKind AKind) {
  static const char* const kNames[] = {"auto", "ltr", "rtl"};
  return EnumName(AKind, kNames, "auto");
}

std::string ConstraintSpaceKindName(THtmlNgConstraintSpaceKind AKind) {
  // A grid formatting context is written like a block formatting context.
  static const char* const kNames[] = {"viewport", "block",         "inline",    "independent", "flex",  "block",
                                       "table",    "table-section", "table-row", "table-cell",  "float", "out-of-flow"};
  return EnumName(AKind, kNames, "block");
}

std::string KernelFragmentKindName(THtmlNgFragmentKind AKind) {
  static const char* const kNames[] = {"viewport",       "block",         "inline-root", "line-box",       "heading",
                                       "list-item",      "image",         "rule",        "button",         "container",
                                       "flex-container", "flex-line",     "flex-item",   "grid-container", "grid-item",
                                       "table-wrapper",  "table-section", "table-row",   "table-cell"};
  return EnumName(AKind, kNames, "block");
}

std::string KernelFragmentFlowKindName(THtmlNgFragmentFlowKind AKind) {
  static const char* const kNames[] = {"in-flow", "float", "out-of-flow"};
  return EnumName(AKind, kNames, "in-flow");
}

TJsonValue TextBreakTokenToJson(const THtmlTextLayoutBreakToken& AToken) {
  TDumpObject o;
  o.Int("paragraphIndex", AToken.ParagraphIndex)
      .Int("fragmentIndex", AToken.FragmentIndex)
      .Int("fragmentTextOffset", AToken.FragmentTextOffset)
      .Int("fragmentTextLength", AToken.FragmentTextLength)
      .Text("textDirection", TextDirectionName(AToken.TextDirection))
      .Int("embeddingLevelHint", AToken.EmbeddingLevelHint)
      .Int("bidiContextDepth", AToken.BidiContextDepth);
  return std::move(o.V);
}

TJsonValue TextTokenToJson(const THtmlTextLayoutToken& AToken) {
  const char* kind = AToken.Kind == mlrImage ? "image" : AToken.Kind == mlrFormControl ? "formControl" : "text";
  TDumpObject o;
  o.Text("kind", std::string(kind))
      .Rect("rect", AToken.Rect)
      .Text("text", AToken.Text)
      .Int("sourceParagraphIndex", AToken.SourceParagraphIndex)
      .Int("sourceFragmentIndex", AToken.SourceFragmentIndex)
      .Int("sourceNodeId", static_cast<int64_t>(AToken.SourceNodeId))
      .Int("sourceTextOffset", AToken.SourceTextOffset)
      .Int("sourceTextLength", AToken.SourceTextLength)
      .Bool("structuralBreak", AToken.IsStructuralBreak)
      .Bool("tabStop", AToken.IsTabStop)
      .Float("tabIntervalPx", AToken.TabIntervalPx())
      .Float("tabPositionPx", AToken.TabPositionPx())
      .Text("tabAlignment", std::to_string(AToken.TabAlignment))
      .Text("tabLeader", std::to_string(AToken.TabLeader))
      .Float("fontSize", AToken.Style().FontSize)
      .Text("fontFamily", AToken.Style().FontFamily)
      .Color("fontColor", AToken.Style().FontColor)
      .Color("backgroundColor", AToken.Style().BackgroundColor)
      .Value("fontStyles", FontStylesToJson(AToken.Style().FontStyles))
      .Bool("strikeThrough", AToken.Style().StrikeThrough)
      .Float("lineHeight", AToken.Style().LineHeight)
      .Float("letterSpacing", AToken.Style().LetterSpacing)
      .Text("textDirection", std::to_string(AToken.TextDirection))
      .Text("unicodeBidi", std::to_string(AToken.UnicodeBidiKind))
      .Int("bidiLevel", AToken.BidiLevel)
      .Int("embeddingLevelHint", AToken.EmbeddingLevelHint)
      .Int("bidiContextDepth", AToken.BidiContextDepth)
      .Bool("preserveWhitespace", AToken.PreserveWhitespace)
      .Bool("collapsibleWhitespace", AToken.IsCollapsibleWhitespace)
      .Int("clusterCount", AToken.ClusterCount)
      .Bool("complexClusters", AToken.HasComplexClusters)
      .Bool("hasBidiControls", AToken.HasBidiControls)
      .Text("primaryScript", AToken.Shaping.Script())
      .Text("shapingFontFamily", AToken.Shaping.Family())
      .Int("shapingRunCount", AToken.ShapingRunCount)
      .Text("shapingRunSignature", AToken.Shaping.Signature())
      .Bool("needsComplexShaping", AToken.NeedsComplexShaping)
      .Float("baselineOffset", AToken.BaselineOffset)
      .Text("linkHref", AToken.Style().LinkHref)
      .Text("imageKey", AToken.Item().ImageKey)
      .Text("imageAlt", AToken.Item().ImageAlt)
      .Float("imageBorderRadius", AToken.Item().ImageBorderRadius)
      .Text("formControlKey", AToken.Item().FormControlKey)
      .Int("formControlKind", AToken.FormControlKind)
      .Float("formControlMarginLeft", AToken.Item().FormControlMarginLeft)
      .Float("formControlMarginTop", AToken.Item().FormControlMarginTop)
      .Float("formControlMarginRight", AToken.Item().FormControlMarginRight)
      .Float("formControlMarginBottom", AToken.Item().FormControlMarginBottom);
  return std::move(o.V);
}

TJsonValue TableRowToJson(const THtmlPaintTableRow& ARow) {
  TDumpObject o;
  o.Color("backgroundColor", ARow.BackgroundColor)
      .Text("backgroundImageKey", ARow.BackgroundImageKey)
      .Color("borderColor", ARow.BorderColor)
      .Float("borderWidth", ARow.BorderWidth)
      .Float("borderRadius", ARow.BorderRadius)
      .Bool("hasShadow", ARow.HasShadow)
      .Int("zIndex", ARow.ZIndex)
      .Text("sectionKind", LayoutSectionKindName(ARow.SectionKind))
      .Bool("tableIsPresentation", ARow.TableIsPresentation)
      .Text("backgroundSize", BackgroundSizeName(ARow.BackgroundSize))
      .Text("backgroundRepeat", BackgroundRepeatName(ARow.BackgroundRepeat))
      .Text("backgroundPositionX", BackgroundPositionName(ARow.BackgroundPositionX))
      .Text("backgroundPositionY", BackgroundPositionName(ARow.BackgroundPositionY));
  return std::move(o.V);
}

TJsonValue TableCellMetaToJson(const THtmlPaintTableCellMeta& ACell) {
  TDumpObject o;
  o.Int("rowIndex", ACell.RowIndex)
      .Int("lastRowIndex", ACell.LastRowIndex)
      .Int("columnIndex", ACell.ColumnIndex)
      .Int("cellIndex", ACell.CellIndex)
      .Int("colSpan", ACell.ColSpan)
      .Int("rowSpan", ACell.RowSpan)
      .Rect("rect", ACell.Rect)
      .Text("textSnippet", ACell.TextSnippet)
      .Int("nestedHtmlLength", ACell.NestedHtmlLength)
      .Text("imageUrl", ACell.ImageUrl)
      .Bool("isSpanContinuation", ACell.IsSpanContinuation)
      .Bool("hasClippedText", ACell.HasClippedText)
      .Text("contentResumeSignature", ACell.ContentResumeSignature)
      .BreakToken(ACell.HasTextBreakToken, ACell.TextBreakToken);
  return std::move(o.V);
}

TJsonValue SolverTraceToJson(const THtmlPaintTableSolverTrace& ATrace) {
  TJsonValue adjustments = TJsonValue::Array();
  for (const THtmlPaintTableRowSpanAdjustment& a : ATrace.RowSpanAdjustments) {
    TDumpObject o;
    o.Int("startRow", a.StartRow)
        .Int("spanRows", a.SpanRows)
        .Float("desiredHeight", a.DesiredHeight)
        .Float("currentSpanHeight", a.CurrentSpanHeight)
        .Float("addedHeight", a.AddedHeight)
        .Text("distributionMode", a.DistributionMode);
    adjustments.Add(std::move(o.V));
  }
  TDumpObject o;
  o.Text("tableKey", ATrace.TableKey)
      .Text("widthSource", ATrace.WidthSource)
      .Float("availableWidth", ATrace.AvailableWidth)
      .Float("effectiveBlockWidth", ATrace.EffectiveBlockWidth)
      .Float("tableAvailableWidth", ATrace.TableAvailableWidth)
      .Float("preferredWidth", ATrace.PreferredWidth)
      .Float("gridMinWidth", ATrace.GridMinWidth)
      .Float("intrinsicPreferredWidth", ATrace.IntrinsicPreferredWidth)
      .Float("softPreferredWidth", ATrace.SoftPreferredWidth)
      .Float("contentPreferredWidth", ATrace.ContentPreferredWidth)
      .Float("usedWidth", ATrace.UsedWidth)
      .Bool("usedMeasuredHeights", ATrace.UsedMeasuredHeights)
      .Value("rowHeights", FloatArrayToJson(ATrace.RowHeights))
      .Value("rowSpanAdjustments", std::move(adjustments));
  return std::move(o.V);
}

TJsonValue PaintItemToJson(const THtmlPaintItem& AItem, int32_t AIndex) {
  TDumpObject o;
  o.Int("index", AIndex)
      .Text("kind", PaintItemKindName(AItem.Kind))
      .Int("paintOrder", AItem.PaintOrder)
      .Int("sourceBlockIndex", AItem.SourceBlockIndex)
      .Int("sourceBlockCount", AItem.SourceBlockCount)
      .Rect("rect", AItem.Rect)
      .Text("text", AItem.Text)
      .Int("nestedHtmlLength", static_cast<int64_t>(AItem.Nested().NestedHtml.size()))
      .Int("cellCount", static_cast<int64_t>(AItem.Table().Cells.size()))
      .Int("rowCount", static_cast<int64_t>(AItem.Table().TableRows.size()))
      .Color("fillColor", AItem.FillColor)
      .Color("strokeColor", AItem.StrokeColor)
      .Float("strokeThickness", AItem.StrokeThickness)
      .Float("fontSize", AItem.FontSize)
      .Text("fontFamily", AItem.FontFamily)
      .Color("fontColor", AItem.FontColor)
      .Value("fontStyles", FontStylesToJson(AItem.FontStyles))
      .Bool("strikeThrough", AItem.StrikeThrough)
      .Float("paddingLeft", AItem.PaddingLeft)
      .Float("paddingTop", AItem.PaddingTop)
      .Float("paddingRight", AItem.PaddingRight)
      .Float("paddingBottom", AItem.PaddingBottom)
      .Text("textAlign", TextAlignName(AItem.TextAlign))
      .Text("url", AItem.Url)
      .Int("sourceNodeId", static_cast<int64_t>(AItem.SourceNodeId))
      .Int("formControlKind", AItem.FormControlKind)
      .Text("formControlKey", AItem.FormControlKey)
      .Text("imageKey", AItem.Image().ImageKey)
      .Float("imageWidthHint", AItem.Image().ImageWidthHint)
      .Float("imageHeightHint", AItem.Image().ImageHeightHint)
      .Text("imageAlt", AItem.Image().ImageAlt)
      .Text("imageCaption", AItem.Image().ImageCaption)
      .Text("objectFit", ObjectFitName(AItem.Image().ObjectFit))
      .Text("objectPositionX", BackgroundPositionName(AItem.Image().ObjectPositionX))
      .Text("objectPositionY", BackgroundPositionName(AItem.Image().ObjectPositionY))
      .Float("cornerRadius", AItem.CornerRadius)
      .Bool("hasShadow", AItem.HasShadow)
      .Float("textIndent", AItem.TextIndent)
      .Bool("overflowHidden", AItem.OverflowHidden)
      .Bool("visibilityHidden", AItem.VisibilityHidden)
      .BreakToken(AItem.HasTextBreakToken, AItem.TextBreakToken())
      .Float("opacity", AItem.Opacity, 3);
  AddClipTransformFilter(o, AItem, AItem.Effects());
  const std::vector<THtmlTextLayoutToken> merged = MergeAdjacentTextRuns(AItem.TextTokens);
  o.Text("backgroundImageKey", AItem.Background().BackgroundImageKey)
      .Text("backgroundSize", BackgroundSizeName(AItem.BackgroundPlacement().BackgroundSize))
      .Text("backgroundRepeat", BackgroundRepeatName(AItem.BackgroundPlacement().BackgroundRepeat))
      .Text("backgroundPositionX", BackgroundPositionName(AItem.BackgroundPlacement().BackgroundPositionX))
      .Text("backgroundPositionY", BackgroundPositionName(AItem.BackgroundPlacement().BackgroundPositionY))
      .Text("floatKind", FloatKindName(AItem.FloatKind))
      .Int("zIndex", AItem.ZIndex)
      .Int("textTokenCount", static_cast<int64_t>(merged.size()))
      .Bool("textTokensTruncated", merged.size() > kSceneDumpMaxTextTokens)
      .Value("textTokens", TextTokensToJson(merged))
      .Value("cellRects", RectArrayToJson(AItem.Table().CellRects))
      .Value("tableRowRects", RectArrayToJson(AItem.Table().TableRowRects))
      .Value("tableColumnWidths", FloatArrayToJson(AItem.Table().TableColumnWidths))
      .Float("tableCellSpacing", AItem.Table().TableCellSpacing)
      .Bool("tableBorderCollapse", AItem.Table().TableBorderCollapse)
      .Text("tableKey", AItem.Table().TableKey)
      .Value("tableCells",
             RecordsToJson(std::span<const THtmlPaintTableCellMeta>(AItem.Table().TableCells),
                           [](const THtmlPaintTableCellMeta& c, int32_t) { return TableCellMetaToJson(c); }))
      .Value("tableSolverTrace", SolverTraceToJson(AItem.Table().TableSolverTrace))
      .Value("tableRows", RecordsToJson(std::span<const THtmlPaintTableRow>(AItem.Table().TableRows),
                                        [](const THtmlPaintTableRow& r, int32_t) { return TableRowToJson(r); }));
  return std::move(o.V);
}

TJsonValue ConstraintSpaceToJson(const THtmlNgConstraintSpace& ASpace, int32_t AIndex) {
  TDumpObject o;
  o.Int("index", AIndex)
      .Int("parentIndex", ASpace.ParentIndex)
      .Int("ownerBlockIndex", ASpace.OwnerBlockIndex)
      .Int("ownerFragmentIndex", ASpace.OwnerFragmentIndex)
      .Text("kind", ConstraintSpaceKindName(ASpace.Kind))
      .Text("ownerNodePath", ASpace.OwnerNodePath.Text())
      .Text("formattingContextPath", ASpace.FormattingContextPath.Text())
      .Float("availableInlineSize", ASpace.AvailableInlineSize)
      .Float("availableBlockSize", ASpace.AvailableBlockSize)
      .Float("originX", ASpace.OriginX)
      .Float("originY", ASpace.OriginY)
      .Bool("isFormattingContextRoot", ASpace.IsFormattingContextRoot);
  return std::move(o.V);
}

TJsonValue KernelFragmentToJson(const THtmlNgFragment& AFragment, int32_t AIndex) {
  TDumpObject o;
  o.Int("index", AIndex)
      .Int("parentIndex", AFragment.ParentIndex)
      .Int("constraintSpaceIndex", AFragment.ConstraintSpaceIndex)
      .Int("blockIndex", AFragment.BlockIndex)
      .Text("kind", KernelFragmentKindName(AFragment.Kind))
      .Text("flowKind", KernelFragmentFlowKindName(AFragment.FlowKind))
      .Text("sourceNodePath", AFragment.SourceNodePath.Text())
      .Text("formattingContextPath", AFragment.FormattingContextPath.Text())
      .Rect("bounds", AFragment.Bounds)
      .Rect("borderBox", AFragment.BorderBox)
      .Rect("contentBox", AFragment.ContentBox)
      .Float("inlineSize", AFragment.InlineSize)
      .Float("blockSize", AFragment.BlockSize)
      .Float("fragmentOffsetX", AFragment.FragmentOffsetX)
      .Float("fragmentOffsetY", AFragment.FragmentOffsetY)
      .Bool("isFormattingContextRoot", AFragment.IsFormattingContextRoot)
      .Bool("isOutOfFlow", AFragment.IsOutOfFlow)
      .Ints("childIndexes", AFragment.ChildIndexes);
  return std::move(o.V);
}

TJsonValue LayoutFragmentToJson(const THtmlLayoutFragment& AFragment, int32_t AIndex) {
  TDumpObject o;
  o.Int("index", AIndex)
      .Text("kind", LayoutFragmentKindName(AFragment.Kind))
      .Int("parentIndex", AFragment.ParentIndex)
      .Int("itemIndex", AFragment.ItemIndex)
      .Rect("bounds", AFragment.Bounds)
      .Int("sourceParagraphIndex", AFragment.Source().SourceParagraphIndex)
      .Int("sourceFragmentIndex", AFragment.Source().SourceFragmentIndex)
      .Int("sourceTextOffset", AFragment.Source().SourceTextOffset)
      .Int("sourceTextLength", AFragment.Source().SourceTextLength);
  const THtmlSceneBoxPlacement placement = AFragment.Placement();
  AddOrderAndOpacity(o, placement);
  AddClipTransformFilter(o, placement, AFragment.Effects());
  o.BreakToken(AFragment.Source().HasTextBreakToken, AFragment.Source().TextBreakToken())
      .Text("resumeSignature", AFragment.ResumeSignature().Text())
      .Text("text", AFragment.Source().Text)
      .Text("url", AFragment.Source().Url);
  return std::move(o.V);
}

TJsonValue LayoutObjectToJson(const THtmlLayoutObject& AObject, int32_t AIndex) {
  TDumpObject o;
  o.Int("index", AIndex)
      .Text("kind", LayoutObjectKindName(AObject.Kind))
      .Int("parentIndex", AObject.ParentIndex)
      .Int("itemIndex", AObject.ItemIndex)
      .Int("rootFragmentIndex", AObject.RootFragmentIndex)
      .Int("fragmentTreeNodeIndex", AObject.FragmentTreeNodeIndex)
      .Rect("bounds", AObject.Bounds);
  const THtmlSceneBoxPlacement placement = AObject.Placement();
  AddOrderAndOpacity(o, placement);
  AddClipTransformFilter(o, placement, AObject.Effects());
  o.Ints("childObjectIndexes", AObject.ChildObjectIndexes);
  return std::move(o.V);
}

TJsonValue FragmentTreeNodeToJson(std::span<const int32_t> AChildNodeIndexes, int32_t AIndex,
                                 std::span<const THtmlLayoutFragment> AFragments,
                                 std::span<const THtmlLayoutObject> AObjects, int32_t ALayoutObjectIndex,
                                 const TRectF& ABounds) {
  const bool hasFragment = AIndex >= 0 && static_cast<size_t>(AIndex) < AFragments.size();
  const bool isRoot = ALayoutObjectIndex >= 0 && static_cast<size_t>(ALayoutObjectIndex) < AObjects.size() &&
                      AObjects[static_cast<size_t>(ALayoutObjectIndex)].RootFragmentIndex == AIndex;
  const int32_t parent = hasFragment ? AFragments[static_cast<size_t>(AIndex)].ParentIndex : -1;
  TDumpObject o;
  o.Int("index", AIndex)
      .Int("parentIndex", parent >= 0 && parent < AIndex ? parent : -1)
      .Int("layoutObjectIndex", ALayoutObjectIndex)
      .Int("sourceFragmentIndex", hasFragment ? AIndex : -1)
      .Rect("bounds", ABounds)
      .Text("kind", LayoutFragmentKindName(hasFragment ? AFragments[static_cast<size_t>(AIndex)].Kind : mlfBlock))
      .Bool("isLayoutObjectRoot", isRoot)
      .Ints("childNodeIndexes", AChildNodeIndexes);
  return std::move(o.V);
}

TJsonValue PaintChunkToJson(const THtmlPaintChunk& AChunk, int32_t AIndex) {
  TDumpObject o;
  o.Int("index", AIndex)
      .Text("kind", PaintChunkKindName(AChunk.Kind))
      .Rect("bounds", AChunk.Bounds)
      .Int("paintOrder", AChunk.PaintOrder)
      .Int("zIndex", AChunk.ZIndex)
      .Int("positionKind", AChunk.PositionKind)
      .Bool("overflowHidden", AChunk.OverflowHidden)
      .Bool("isStackingContext", AChunk.IsStackingContext)
      .Int("contextIndex", AChunk.ContextIndex)
      .Ints("itemIndexes", AChunk.ItemIndexes)
      .Ints("fragmentIndexes", AChunk.FragmentIndexes);
  return std::move(o.V);
}

TJsonValue StackingContextToJson(const THtmlStackingContext& AContext, int32_t AIndex) {
  TDumpObject o;
  o.Int("index", AIndex)
      .Int("parentIndex", AContext.ParentIndex)
      .Int("chunkIndex", AContext.ChunkIndex)
      .Int("ownerFragmentIndex", AContext.OwnerFragmentIndex)
      .Int("ownerLayoutObjectIndex", AContext.OwnerLayoutObjectIndex)
      .Int("ownerFragmentTreeNodeIndex", AContext.OwnerFragmentTreeNodeIndex)
      .Int("clipNodeIndex", AContext.ClipNodeIndex)
      .Int("effectNodeIndex", AContext.EffectNodeIndex)
      .Int("transformNodeIndex", AContext.TransformNodeIndex)
      .Rect("bounds", AContext.Bounds)
      .Int("paintOrder", AContext.PaintOrder)
      .Int("zIndex", AContext.ZIndex)
      .Int("positionKind", AContext.PositionKind)
      .Text("phase", StackingContextPhaseName(AContext.Phase))
      .Bool("isRoot", AContext.IsRoot)
      .Bool("hasClipRect", AContext.HasClipRect)
      .RectOrNull("clipRect", AContext.HasClipRect, AContext.ClipRect)
      .Ints("clipFragmentIndexes", AContext.ClipFragmentIndexes)
      .Ints("chunkIndexes", AContext.ChunkIndexes)
      .Ints("childContextIndexes", AContext.ChildContextIndexes);
  return std::move(o.V);
}

TJsonValue ClipNodeToJson(const THtmlClipPropertyNode& ANode, int32_t AIndex) {
  TDumpObject o;
  o.Int("index", AIndex)
      .Int("parentIndex", ANode.ParentIndex)
      .Int("fragmentIndex", ANode.FragmentIndex)
      .Bool("isRoot", ANode.IsRoot)
      .Bool("hasClipRect", ANode.HasClipRect)
      .RectOrNull("clipRect", ANode.HasClipRect, ANode.ClipRect)
      .Bool("hasCombinedClipRect", ANode.HasCombinedClipRect)
      .RectOrNull("combinedClipRect", ANode.HasCombinedClipRect, ANode.CombinedClipRect);
  return std::move(o.V);
}

TJsonValue EffectNodeToJson(const THtmlEffectPropertyNode& ANode, int32_t AIndex) {
  TDumpObject o;
  o.Int("index", AIndex)
      .Int("parentIndex", ANode.ParentIndex)
      .Int("fragmentIndex", ANode.FragmentIndex)
      .Float("localOpacity", ANode.LocalOpacity, 3)
      .Float("combinedOpacity", ANode.CombinedOpacity, 3)
      .Float("localBlurPx", ANode.LocalBlurPx)
      .Float("combinedBlurPx", ANode.CombinedBlurPx)
      .Float("localBrightness", ANode.LocalBrightness, 3)
      .Float("combinedBrightness", ANode.CombinedBrightness, 3)
      .Float("localGrayscale", ANode.LocalGrayscale, 3)
      .Float("combinedGrayscale", ANode.CombinedGrayscale, 3)
      .Bool("isRoot", ANode.IsRoot);
  return std::move(o.V);
}

TJsonValue TransformNodeToJson(const THtmlTransformPropertyNode& ANode, int32_t AIndex) {
  TDumpObject o;
  o.Int("index", AIndex)
      .Int("parentIndex", ANode.ParentIndex)
      .Int("fragmentIndex", ANode.FragmentIndex)
      .Float("translateX", ANode.TranslateX)
      .Float("translateY", ANode.TranslateY)
      .Float("scaleX", ANode.ScaleX, 3)
      .Float("scaleY", ANode.ScaleY, 3)
      .Float("rotationDeg", ANode.RotationDeg, 3)
      .Float("originX", ANode.OriginX)
      .Float("originY", ANode.OriginY)
      .Bool("originXIsPercent", ANode.OriginXIsPercent)
      .Bool("originYIsPercent", ANode.OriginYIsPercent)
      .Float("skewXDeg", ANode.SkewXDeg, 3)
      .Float("skewYDeg", ANode.SkewYDeg, 3)
      .Value("localMatrix", SceneMatrixToJson(ANode.LocalMatrix))
      .Value("combinedMatrix", SceneMatrixToJson(ANode.CombinedMatrix))
      .Bool("isIdentity", ANode.IsIdentity)
      .Bool("isRoot", ANode.IsRoot);
  return std::move(o.V);
}

TJsonValue PaintLayerToJson(const THtmlPaintLayer& ALayer, int32_t AIndex) {
  TDumpObject o;
  o.Int("index", AIndex)
      .Int("parentLayerIndex", ALayer.ParentLayerIndex)
      .Int("contextIndex", ALayer.ContextIndex)
      .Int("ownedContextIndex", ALayer.OwnedContextIndex)
      .Int("chunkIndex", ALayer.ChunkIndex)
      .Int("clipNodeIndex", ALayer.ClipNodeIndex)
      .Int("effectNodeIndex", ALayer.EffectNodeIndex)
      .Int("transformNodeIndex", ALayer.TransformNodeIndex)
      .Rect("bounds", ALayer.Bounds)
      .Bool("hasClipRect", ALayer.HasClipRect)
      .RectOrNull("clipRect", ALayer.HasClipRect, ALayer.ClipRect)
      .Ints("clipFragmentIndexes", ALayer.ClipFragmentIndexes)
      .Ints("childLayerIndexes", ALayer.ChildLayerIndexes)
      .Ints("itemIndexes", ALayer.ItemIndexes)
      .Ints("fragmentIndexes", ALayer.FragmentIndexes)
      .Float("compositeOpacity", ALayer.CompositeOpacity, 3)
      .Float("relativeTransformX", ALayer.RelativeTransformX)
      .Float("relativeTransformY", ALayer.RelativeTransformY)
      .Float("relativeScaleX", ALayer.RelativeScaleX, 3)
      .Float("relativeScaleY", ALayer.RelativeScaleY, 3)
      .Float("relativeRotationDeg", ALayer.RelativeRotationDeg, 3)
      .Value("relativeTransformMatrix", SceneMatrixToJson(ALayer.RelativeTransformMatrix))
      .Float("localBlurPx", ALayer.LocalBlurPx)
      .Float("localBrightness", ALayer.LocalBrightness, 3)
      .Float("localGrayscale", ALayer.LocalGrayscale, 3)
      .Float("cornerRadius", ALayer.CornerRadius)
      .Bool("hasRoundedClip", ALayer.HasRoundedClip)
      .Bool("dirty", ALayer.Dirty)
      .Bool("isStackingContext", ALayer.IsStackingContext)
      .Bool("isGroupLayer", ALayer.IsGroupLayer);
  return std::move(o.V);
}

TJsonValue SceneProbeToJson(const THtmlSceneProbe& AProbe, bool AImageForm) {
  TDumpObject o;
  o.Rect("rect", AProbe.Rect);
  if (AImageForm)
    o.Text("imageAlt", AProbe.ImageAlt).Text("imageCaption", AProbe.ImageCaption).Text("imageKey", AProbe.ImageKey);
  else
    o.Text("text", AProbe.Text);
  o.Text("url", AProbe.Url);
  return std::move(o.V);
}

TJsonValue PaintItemsToJson(std::span<const THtmlPaintItem> AItems) { return RecordsToJson(AItems, PaintItemToJson); }
TJsonValue ConstraintSpacesToJson(std::span<const THtmlNgConstraintSpace> ASpaces) {
  return RecordsToJson(ASpaces, ConstraintSpaceToJson);
}
TJsonValue KernelFragmentsToJson(std::span<const THtmlNgFragment> AFragments) {
  return RecordsToJson(AFragments, KernelFragmentToJson);
}
TJsonValue LayoutFragmentsToJson(std::span<const THtmlLayoutFragment> AFragments) {
  return RecordsToJson(AFragments, LayoutFragmentToJson);
}
TJsonValue LayoutObjectsToJson(std::span<const THtmlLayoutObject> AObjects) {
  return RecordsToJson(AObjects, LayoutObjectToJson);
}
TJsonValue FragmentTreeNodesToJson(const THtmlFragmentTree& ANodes,
                                  std::span<const THtmlLayoutFragment> AFragments,
                                  std::span<const THtmlLayoutObject> AObjects, std::span<const TRectF> ABounds) {
  // A fragment's object is its item's.
  std::vector<int32_t> itemToObject;
  for (size_t o = 0; o < AObjects.size(); ++o) {
    const int32_t item = AObjects[o].ItemIndex;
    if (item < 0) continue;
    if (static_cast<size_t>(item) >= itemToObject.size()) itemToObject.resize(static_cast<size_t>(item) + 1, -1);
    itemToObject[static_cast<size_t>(item)] = static_cast<int32_t>(o);
  }
  TJsonValue a = TJsonValue::Array();
  a.Reserve(ANodes.size());
  for (size_t n = 0; n < ANodes.size(); ++n) {
    const auto index = static_cast<int32_t>(n);
    const int32_t item = n < AFragments.size() ? AFragments[n].ItemIndex : -1;
    const int32_t object = item >= 0 && static_cast<size_t>(item) < itemToObject.size() ? itemToObject[static_cast<size_t>(item)] : -1;
    const TRectF bounds = !ABounds.empty() ? (n < ABounds.size() ? ABounds[n] : TRectF{})
                                           : (n < AFragments.size() ? AFragments[n].Bounds : TRectF{});
    a.Add(FragmentTreeNodeToJson(ANodes.Children(n), index, AFragments, AObjects, object, bounds));
  }
  return a;
}
TJsonValue PaintChunksToJson(std::span<const THtmlPaintChunk> AChunks) {
  return RecordsToJson(AChunks, PaintChunkToJson);
}
TJsonValue StackingContextsToJson(std::span<const THtmlStackingContext> AContexts) {
  return RecordsToJson(AContexts, StackingContextToJson);
}
TJsonValue ClipNodesToJson(std::span<const THtmlClipPropertyNode> ANodes) {
  return RecordsToJson(ANodes, ClipNodeToJson);
}
TJsonValue EffectNodesToJson(std::span<const THtmlEffectPropertyNode> ANodes) {
  return RecordsToJson(ANodes, EffectNodeToJson);
}
TJsonValue TransformNodesToJson(std::span<const THtmlTransformPropertyNode> ANodes) {
  return RecordsToJson(ANodes, TransformNodeToJson);
}
TJsonValue PaintLayersToJson(std::span<const THtmlPaintLayer> ALayers) {
  return RecordsToJson(ALayers, PaintLayerToJson);
}
TJsonValue SceneProbesToJson(std::span<const THtmlSceneProbe> AProbes, bool AImageForm) {
  return RecordsToJson(AProbes,
                       [AImageForm](const THtmlSceneProbe& p, int32_t) { return SceneProbeToJson(p, AImageForm); });
}

TJsonValue DirtyFragmentsToJson(std::span<const THtmlDocumentDirtyFlags> AFlags) {
  TJsonValue a = TJsonValue::Array();
  for (size_t i = 0; i < AFlags.size(); ++i) {
    if (AFlags[i].Empty()) continue;
    TDumpObject o;
    o.Int("fragmentIndex", static_cast<int64_t>(i)).Text("flags", DirtyFlagsText(AFlags[i]));
    a.Add(std::move(o.V));
  }
  return a;
}

TJsonValue SceneDumpToJson(const THtmlSceneDumpSource& ASource) {
  static const THtmlLayoutKernel kNoKernel;
  const THtmlLayoutKernel& kernel = ASource.LayoutKernel ? *ASource.LayoutKernel : kNoKernel;
  const auto count = [](size_t n) { return static_cast<int64_t>(n); };
  TDumpObject o;
  o.Int("sceneVersion", kSceneDumpVersion)
      .Int("htmlLength", ASource.HtmlLength)
      .Int("blockCount", ASource.BlockCount)
      .Float("availableWidth", ASource.AvailableWidth)
      .Float("contentHeight", ASource.ContentHeight)
      .Color("documentBackgroundColor", ASource.DocumentBackgroundColor)
      .Bool("allowRemoteImages", ASource.AllowRemoteImages)
      .Text("lifecyclePhase", DocumentLifecyclePhaseName(ASource.LifecyclePhase))
      .Text("dirtyFlags", DirtyFlagsText(ASource.DirtyFlags))
      .Int("preloadHintCount", ASource.PreloadHintCount)
      .Bool("preloadsQueued", ASource.PreloadsQueued)
      .Bool("preloadsCompleted", ASource.PreloadsCompleted)
      .Int("paintLayerCount", count(ASource.PaintLayers.size()))
      .Int("paintChunkCount", count(ASource.PaintChunks.size()))
      .Int("layoutKernelConstraintSpaceCount", count(kernel.ConstraintSpaces.size()))
      .Int("layoutKernelFragmentCount", count(kernel.Fragments.size()))
      .Int("layoutFragmentCount", count(ASource.LayoutFragments.size()))
      .Int("layoutObjectCount", count(ASource.LayoutObjects.size()))
      .Int("fragmentTreeNodeCount", count(ASource.FragmentTreeNodes ? ASource.FragmentTreeNodes->size() : 0))
      .Int("dirtyFragmentCount", CountNonEmpty(ASource.DirtyFragmentFlags))
      .Int("dirtyLayoutObjectCount", CountNonEmpty(ASource.DirtyLayoutObjectFlags))
      .Int("dirtyPaintChunkCount", CountNonEmpty(ASource.DirtyPaintChunkFlags))
      .Int("dirtyContextCount", CountNonEmpty(ASource.DirtyContextFlags))
      .Int("dirtyPaintLayerCount", CountNonEmpty(ASource.DirtyPaintLayerFlags))
      .Int("clipNodeCount", count(ASource.ClipNodes.size()))
      .Int("effectNodeCount", count(ASource.EffectNodes.size()))
      .Int("itemCount", count(ASource.Items.size()))
      .Int("transformNodeCount", count(ASource.TransformNodes.size()))
      .Value("items", PaintItemsToJson(ASource.Items))
      .Value("layoutKernelConstraintSpaces", ConstraintSpacesToJson(kernel.ConstraintSpaces))
      .Value("layoutKernelFragments", KernelFragmentsToJson(kernel.Fragments))
      .Ints("layoutKernelBlockToFragment", kernel.BlockToFragmentIndexes)
      .Int("layoutKernelRootFragmentIndex", kernel.RootFragmentIndex)
      .Float("layoutKernelEstimatedContentHeight", kernel.EstimatedContentHeight)
      .Value("layoutFragments", LayoutFragmentsToJson(ASource.LayoutFragments))
      .Value("layoutObjects", LayoutObjectsToJson(ASource.LayoutObjects))
      .Value("fragmentTreeNodes", FragmentTreeNodesToJson(ASource.FragmentTreeNodes ? *ASource.FragmentTreeNodes : THtmlFragmentTree(), ASource.LayoutFragments, ASource.LayoutObjects,
                                                         ASource.FragmentTreeNodeBounds))
      .Value("paintChunks", PaintChunksToJson(ASource.PaintChunks))
      .Value("clipNodes", ClipNodesToJson(ASource.ClipNodes))
      .Value("effectNodes", EffectNodesToJson(ASource.EffectNodes))
      .Value("transformNodes", TransformNodesToJson(ASource.TransformNodes))
      .Value("paintLayers", PaintLayersToJson(ASource.PaintLayers))
      .Value("dirtyFragments", DirtyFragmentsToJson(ASource.DirtyFragmentFlags))
      .Value("stackingContexts", StackingContextsToJson(ASource.StackingContexts))
      .Int("stackingContextCount", ASource.StackingContexts.empty() ? 0 : count(ASource.StackingContexts.size()) - 1)
      .Int("textProbeCount", count(ASource.TextProbes.size()))
      .Int("imageProbeCount", count(ASource.ImageProbes.size()))
      .Value("textProbes", SceneProbesToJson(ASource.TextProbes, false))
      .Value("imageProbes", SceneProbesToJson(ASource.ImageProbes, true));
  return std::move(o.V);
}

std::string SceneDumpJsonText(const TJsonValue& ADump, int32_t AIndent) {
  TJsonWriteOptions options;
  options.Indent = AIndent;
  options.ExactNumbers = true;
  return JsonToString(ADump, options);
}
