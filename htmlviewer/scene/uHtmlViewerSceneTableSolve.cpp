#include "htmlviewer/scene/uHtmlViewerSceneTableSolve.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numeric>
#include <optional>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/dom/uZefMailComponentLog.h"
#include "htmlviewer/layout/uHtmlViewerLayoutGeometry.h"
#include "htmlviewer/scene/uHtmlViewerSceneBlockContent.h"
#include "htmlviewer/scene/uHtmlViewerSceneCellOps.h"
#include "htmlviewer/scene/uHtmlViewerSceneSignatures.h"
#include "htmlviewer/tables/uHtmlViewerTableIntrinsicWidths.h"
#include "htmlviewer/tables/uHtmlViewerTablePaintModel.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace zef::html::detail_tablesolve {
namespace {

constexpr float kSolveTableMinWidth = 80;
constexpr float kSolvePresentationMinWidth = 24;
constexpr float kIntrinsicFastPathMargin = 8;
constexpr float kFullWidthShareLimit = 0.6f;
constexpr float kPresentationUsedFloor = 0.96f;
constexpr float kCachedWidthTolerance = 1.5f, kCachedPresentationWidthTolerance = 2.5f;
constexpr float kSeedDrift = 0.2f, kSeedPresentationDrift = 0.3f;
constexpr float kSeedBlendWeight = 0.25f;
constexpr float kClippedCellLayoutHeight = 10000;
constexpr int32_t kDiagnosticMinColumns = 2, kDiagnosticMaxColumns = 6;
constexpr float kDiagnosticContentSlack = 8;

std::atomic<int64_t> GTableSolveCount{0};
std::atomic<int64_t> GRowModelsBuilt{0};

bool IsBlankSolveText(const std::u16string& AText) { return zef::html::detail::TrimmedView(AText).empty(); }

std::u16string TrimSolveText(const std::u16string& AText) {
  return std::u16string(zef::html::detail::TrimmedView(AText));
}

// Cut to at most the length without splitting a surrogate pair.
std::u16string CutSolveText(std::u16string AText, size_t AMax) {
  if (AText.size() <= AMax) return AText;
  size_t n = AMax;
  if (n > 0 && AText[n - 1] >= 0xD800 && AText[n - 1] <= 0xDBFF) --n;
  AText.resize(n);
  return AText;
}

float NonNegative(float AValue) { return AValue > 0 ? AValue : 0; }

float FiniteOrZero(float AValue) { return std::isfinite(AValue) ? AValue : 0; }

// Positions that are not finite count as 0 and widths that are not finite or not positive as
// 0, so that no solve spreads NaN through the scene.
THtmlTableSolveArea SaneSolveArea(const THtmlTableSolveArea& A) {
  THtmlTableSolveArea out = A;
  out.Left = FiniteOrZero(A.Left);
  out.Top = FiniteOrZero(A.Top);
  out.OuterLeft = FiniteOrZero(A.OuterLeft);
  out.Width = NonNegative(FiniteOrZero(A.Width));
  out.OuterWidth = NonNegative(FiniteOrZero(A.OuterWidth));
  return out;
}

struct TTableChrome {
  float Spacing = 0, RowSpacing = 0;
  float PadLeft = 0, PadTop = 0, PadRight = 0, PadBottom = 0;
  float Horizontal() const { return PadLeft + PadRight + 2 * Spacing; }
  float Vertical() const { return PadTop + PadBottom + 2 * RowSpacing; }
};

TTableChrome TableChromeOf(const THtmlLayoutBlock& F) {
  TTableChrome c;
  c.Spacing = NonNegative(F.Rare->TableCellSpacing);
  c.RowSpacing = NonNegative(TableRowSpacingOf(F));
  c.PadLeft = NonNegative(F.Table->TablePaddingLeft);
  c.PadTop = NonNegative(F.Table->TablePaddingTop);
  c.PadRight = NonNegative(F.Table->TablePaddingRight);
  c.PadBottom = NonNegative(F.Table->TablePaddingBottom);
  return c;
}

// Stretches the heights to the table's own height, places the row rectangles and returns the
// table height.
float PlaceTableRows(THtmlSolvedTableLayout& S, std::vector<float>& AHeights, const TTableChrome& AChrome,
                     float ATableLeft, float ATop, float AInnerWidth) {
  const THtmlLayoutBlock& f = S.TableRows.front();
  const float ownHeight = std::max(f.Table->TableHeightPx, f.Table->TableMinHeightPx);
  DistributeTableExtraSize(AHeights, std::max(0.0f, ownHeight - AChrome.Vertical()), AChrome.RowSpacing);
  float total = std::accumulate(AHeights.begin(), AHeights.end(), 0.0f);
  if (AHeights.size() > 1) total += static_cast<float>(AHeights.size() - 1) * AChrome.RowSpacing;
  total = std::max(total + AChrome.Vertical(), ownHeight);
  const float cellLeft = ATableLeft + AChrome.PadLeft + AChrome.Spacing;
  float top = ATop + AChrome.PadTop + AChrome.RowSpacing;
  S.TableRowRects.clear();
  S.TableRowRects.reserve(AHeights.size());
  for (size_t i = 0; i < AHeights.size(); ++i) {
    const TRectF rect{cellLeft, top, cellLeft + AInnerWidth, top + AHeights[i]};
    S.TableRowRects.push_back(i < S.TableRows.size() ? ApplyTableRowRelativeOffset(rect, S.TableRows[i]) : rect);
    top += AHeights[i] + AChrome.RowSpacing;
  }
  return total;
}

void UnionInto(TRectF& ARect, const TRectF& AOther) {
  ARect.Left = std::min(ARect.Left, AOther.Left);
  ARect.Top = std::min(ARect.Top, AOther.Top);
  ARect.Right = std::max(ARect.Right, AOther.Right);
  ARect.Bottom = std::max(ARect.Bottom, AOther.Bottom);
}

// Without AModel the model stays empty: the caller puts the group's in its place.
void StartSolvedLayout(THtmlSolvedTableLayout& S, std::span<const THtmlLayoutBlock> ARows, bool AModel = true) {
  S = THtmlSolvedTableLayout{};
  S.TableRows.assign(ARows.begin(), ARows.end());
  if (AModel) {
    S.TableModel = BuildHtmlTableModel(S.TableRows);
    GRowModelsBuilt.fetch_add(1, std::memory_order_relaxed);
  }
  const THtmlLayoutBlock& f = ARows.front();
  S.TableCellSpacing = f.Rare->TableCellSpacing;
  S.TableBorderCollapse = f.Table->TableBorderCollapse;
  S.TableKey = f.TableKey;
}

// Cells of the rows that the model would hold beside another in their row, off column 0 or
// spanning: such rows are no one-column stack, whatever else the model says. Rows placed through
// grid slots are left to the model.
bool RowsRuleOutOneColumnStack(std::span<const THtmlLayoutBlock> ARows) {
  for (const THtmlLayoutBlock& row : ARows) {
    if (!row.Table->TableGridSlots.empty()) continue;
    int32_t placed = 0;
    for (const THtmlLayoutCell& c : row.CellItems) {
      if (c.IsSpanContinuation || c.ColumnIndex < 0) continue;
      if (++placed > 1 || c.ColumnIndex != 0 || c.ColSpan != 1 || c.RowSpan != 1) return true;
    }
  }
  return false;
}

bool HasAnyMaxWidth(const THtmlLayoutBlock& B) { return B.MaxWidthPx > 0 || B.Rare->MaxWidthPercent > 0; }

// A max width only caps a table: one the placement already keeps to (max-width: 100 %, or no
// fewer pixels than the placed width) limits nothing more, and a table of automatic width still
// shrinks to its content, though a cell holds a table of 100 % (a percentage of the shrunk table,
// not of the band).
bool LimitsBandWidth(const THtmlLayoutBlock& B, float ABand) {
  return (B.MaxWidthPx > 0 && B.MaxWidthPx < ABand - 0.5f) ||
         (B.Rare->MaxWidthPercent > 0 && B.Rare->MaxWidthPercent < 100);
}

void LogTableDiagnostics(IHtmlTableIntrinsicContext& AContext, const THtmlSolvedTableLayout& S,
                         const THtmlTableWidthMetrics& M, float APreferred) {
  if (!ComponentLogEnabled()) return;
  const std::string key = Utf16ToUtf8(CutSolveText(S.TableKey, kTableDiagnosticKeyMaxChars));
  ComponentLog(
      u"MAILHTML",
      Utf8ToUtf16(Format("auto-table metrics key=%s cols=%d min=%.2f intrinsic=%.2f soft=%.2f content=%.2f "
                         "used=%.2f pref=%.2f solved=%s",
                         {key, S.TableModel.ColumnCount, double{M.GridMinWidth}, double{M.IntrinsicPreferredWidth},
                          double{M.SoftPreferredWidth}, double{M.ContentPreferredWidth}, double{M.UsedWidth},
                          double{APreferred}, FormatColumnWidths(S.TableColumnWidths)})));
  for (const THtmlTableModelCell& mc : S.TableModel.Cells)
    ComponentLog(u"MAILHTML",
                 Utf8ToUtf16(Format("auto-table cell key=%s row=%d col=%d span=%d min=%.2f pref=%.2f widthPx=%.2f "
                                    "pct=%.2f text=\"%s\"",
                                    {key, mc.RowIndex, mc.ColumnIndex, mc.Cell.ColSpan,
                                     double{MeasureViewerCellMinWidth(AContext, mc.Cell)},
                                     double{MeasureViewerCellMaxWidth(AContext, mc.Cell)}, double{mc.Cell.WidthPx},
                                     double{mc.Cell.WidthPercent}, Utf16ToUtf8(CellDiagnosticText(mc.Cell))})));
}

}  // namespace
}  // namespace zef::html::detail_tablesolve

using namespace zef::html::detail_tablesolve;

namespace zef::html::detail_tablesolve {
namespace {

// A table with less room than the floor is as wide as that room or its least width, whichever
// is larger: a 100 % table in a 30 px column stays in its column instead of running over the
// next ones at the floor's width.
float NarrowRoomTableWidth(float ARoom, float AFloor, const THtmlTableWidthMetrics& AMeasured) {
  return std::max({1.0f, ARoom, std::min(AFloor, AMeasured.UsedMinWidth)});
}

// Reads the pixel width attributes in a cell's markup: the pictures' widths add up (a row of
// them may stand side by side), any other element counts alone. Only a sign that the content may
// need more than the declared width; the measure decides.
float DeclaredContentWidthSign(std::u16string_view AHtml) {
  float pictures = 0, widest = 0;
  size_t at = 0;
  while ((at = AHtml.find(u'<', at)) != std::u16string_view::npos) {
    const size_t end = AHtml.find(u'>', at);
    if (end == std::u16string_view::npos) break;
    const std::u16string_view tag = AHtml.substr(at + 1, end - at - 1);
    at = end;
    const bool picture = tag.size() > 3 && (tag[0] | 0x20) == u'i' && (tag[1] | 0x20) == u'm' && (tag[2] | 0x20) == u'g';
    for (size_t w = 0; (w = tag.find(u"idth", w)) != std::u16string_view::npos; w += 4) {
      if (w == 0 || (tag[w - 1] | 0x20) != u'w' || (w >= 2 && tag[w - 2] != u' ' && tag[w - 2] != u'\t' &&
                                                    tag[w - 2] != u'\n' && tag[w - 2] != u'\r'))
        continue;
      size_t v = w + 4;
      if (v >= tag.size() || tag[v] != u'=') continue;
      ++v;
      if (v < tag.size() && (tag[v] == u'"' || tag[v] == u'\'')) ++v;
      float px = 0;
      size_t digits = 0;
      for (; v < tag.size() && tag[v] >= u'0' && tag[v] <= u'9' && digits < 6; ++v, ++digits)
        px = px * 10 + static_cast<float>(tag[v] - u'0');
      if (digits == 0 || (v < tag.size() && tag[v] == u'%')) continue;
      if (picture)
        pictures += px;
      else
        widest = std::max(widest, px);
      break;
    }
  }
  return std::max(pictures, widest);
}

bool IsWordSpace(char16_t ACh) {
  return ACh == u' ' || ACh == u'\t' || ACh == u'\n' || ACh == u'\r' || ACh == u'\f' || ACh == u'\u200B';
}

// Elements a word runs on through: any other tag ends it (a block, a line break, a picture).
bool KeepsWordTogether(std::u16string_view ATag) {
  static constexpr std::u16string_view kInline[] = {
      u"a",    u"abbr", u"b",     u"bdi",  u"bdo",    u"big",    u"cite", u"code", u"data", u"del", u"dfn",
      u"em",   u"font", u"i",     u"ins",  u"kbd",    u"label",  u"mark", u"nobr", u"q",    u"s",   u"samp",
      u"small", u"span", u"strike", u"strong", u"sub", u"sup",   u"time", u"tt",   u"u",    u"var"};
  for (std::u16string_view t : kInline)
    if (AsciiSameText(ATag, t)) return true;
  return false;
}

// 2 where a tag's white-space keeps its text's spaces and newlines (pre), 1 where it keeps its
// lines whole (nowrap), else 0: the wrapping values pre-wrap and pre-line part lines at spaces.
int WhiteSpaceKeepsLines(std::u16string_view ATag) {
  for (size_t at = 0; (at = ATag.find(u"white-space", at)) != std::u16string_view::npos;) {
    at += 11;
    while (at < ATag.size() && (ATag[at] == u' ' || ATag[at] == u':')) ++at;
    const std::u16string_view v = ATag.substr(at, 8);
    if (v.starts_with(u"nowrap")) return 1;
    if (v.starts_with(u"pre") && !v.starts_with(u"pre-")) return 2;
  }
  for (size_t at = 0; (at = ATag.find(u"nowrap", at)) != std::u16string_view::npos; at += 6)
    if (at > 0 && IsWordSpace(ATag[at - 1])) return 1;
  return 0;
}

// A px or pt font size declared at AAt (just past "font-size"); 0 for another unit.
float DeclaredFontSizeAt(std::u16string_view AText, size_t AAt) {
  while (AAt < AText.size() && (AText[AAt] == u' ' || AText[AAt] == u':')) ++AAt;
  float v = 0, scale = 0;
  size_t digits = 0;
  for (; AAt < AText.size() && AText[AAt] >= u'0' && AText[AAt] <= u'9' && digits < 5; ++AAt, ++digits)
    v = v * 10 + static_cast<float>(AText[AAt] - u'0');
  while (AAt < AText.size() && (AText[AAt] == u'.' || (AText[AAt] >= u'0' && AText[AAt] <= u'9'))) ++AAt;
  if (digits == 0 || AAt + 1 >= AText.size()) return 0;
  const char16_t a = AText[AAt] | 0x20, b = AText[AAt + 1] | 0x20;
  if (a == u'p' && b == u'x') scale = 1;
  if (a == u'p' && b == u't') scale = 4.0f / 3;
  return v * scale;
}

// The widest a word of the cell could be: its longest run of characters that no space or block
// parts, every one an em of the largest font size the cell, its runs or its markup name (no letter
// is wider). Only a sign, like the one above: a long address may widen the table.
float LongestWordWidthSign(const THtmlLayoutCell& ACell, std::u16string_view AHtml) {
  float font = std::isfinite(ACell.FontSize) && ACell.FontSize > 0 ? ACell.FontSize : 16;
  const float base = font;
  size_t longest = 0, word = 0;
  // Inside preformatted or nowrap text a space parts no line: only a kept newline does.
  std::u16string_view keeper;
  int keeperDepth = 0;
  bool keepNewlines = false;
  const auto letter = [&](char16_t ACh) {
    if (keeperDepth > 0 && (ACh == u' ' || ACh == u'\t' || (!keepNewlines && (ACh == u'\n' || ACh == u'\r')))) {
      longest = std::max(longest, ++word);
      return;
    }
    if (IsWordSpace(ACh)) {
      word = 0;
      return;
    }
    longest = std::max(longest, ++word);
  };
  if (!ACell.Runs.empty()) {
    for (const THtmlLayoutRun& run : ACell.Runs) {
      if (run.Kind != mlrText) {
        word = 0;
        continue;
      }
      if (std::isfinite(run.FontSize)) font = std::max(font, run.FontSize);
      for (char16_t c : run.Text) {
        if (run.NoWrapText && !((c == u'\n' || c == u'\r') && run.PreserveLineBreaks))
          longest = std::max(longest, ++word);
        else
          letter(c);
      }
    }
  } else {
    for (char16_t c : ACell.Text) letter(c);
  }
  word = 0;
  for (size_t i = 0; i < AHtml.size();) {
    const char16_t c = AHtml[i];
    if (c == u'<') {
      if (AHtml.substr(i, 4) == u"<!--") {
        const size_t end = AHtml.find(u"-->", i + 4);
        i = end == std::u16string_view::npos ? AHtml.size() : end + 3;
        continue;
      }
      const size_t end = AHtml.find(u'>', i);
      const std::u16string_view tag = AHtml.substr(i + 1, (end == std::u16string_view::npos ? AHtml.size() : end) - i - 1);
      size_t n = tag.starts_with(u"/") ? 1 : 0;
      const size_t from = n;
      while (n < tag.size() && !IsWordSpace(tag[n]) && tag[n] != u'/' && tag[n] != u'>') ++n;
      const std::u16string_view name = tag.substr(from, n - from);
      if (!KeepsWordTogether(name)) word = 0;
      if (keeperDepth > 0 && AsciiSameText(name, keeper) && !tag.ends_with(u"/")) keeperDepth += from == 0 ? 1 : -1;
      if (keeperDepth == 0 && from == 0 && !tag.ends_with(u"/")) {
        const int kept = AsciiSameText(name, u"pre") ? 2 : WhiteSpaceKeepsLines(tag);
        if (kept > 0) {
          keeper = name;
          keeperDepth = 1;
          keepNewlines = kept == 2;
        }
      }
      if (AsciiSameText(name, u"h1")) font = std::max(font, 2 * base);
      if (AsciiSameText(name, u"h2")) font = std::max(font, 1.5f * base);
      for (size_t at = 0; (at = tag.find(u"font-size", at)) != std::u16string_view::npos; at += 9)
        font = std::max(font, DeclaredFontSizeAt(tag, at + 9));
      i = end == std::u16string_view::npos ? AHtml.size() : end + 1;
      // What a style or script holds is no text.
      if (from == 0 && (AsciiSameText(name, u"style") || AsciiSameText(name, u"script"))) {
        const size_t close = AHtml.find(u"</", i);
        i = close == std::u16string_view::npos ? AHtml.size() : close;
      }
      continue;
    }
    if (c == u'&') {
      // A reference is one character.
      size_t e = i + 1;
      while (e < AHtml.size() && e - i < 10 && AHtml[e] != u';' && !IsWordSpace(AHtml[e]) && AHtml[e] != u'<') ++e;
      letter(u'x');
      i = e < AHtml.size() && AHtml[e] == u';' ? e + 1 : i + 1;
      continue;
    }
    letter(c);
    ++i;
  }
  return static_cast<float>(longest) * font;
}

// A table of a declared width still grows to its content's least width (a row of fixed pictures
// or a long address wider than the declaration), past a maximum width too, and keeps the declared
// box's centre. Cheap signs of the content decide whether the measure is worth its cost; a
// percentage width gives way to a long word only (its pictures may shrink with it).
float GrowDeclaredWidthToContent(IHtmlTableIntrinsicContext& AContext, const THtmlTableModel& AModel,
                                 const THtmlLayoutBlock& F, float AUsed, float AColumn) {
  const bool percent = F.WidthPercent > 0;
  if (!(F.WidthPx > 0) && !percent) return AUsed;
  bool sign = false;
  for (const THtmlTableModelCell& mc : AModel.Cells) {
    const std::u16string html = AContext.GetCellStructuredHtml(mc.Cell);
    const float room = AColumn - mc.Cell.PaddingLeft - mc.Cell.PaddingRight + 0.5f;
    if ((!percent && DeclaredContentWidthSign(html) > room) || LongestWordWidthSign(mc.Cell, html) > room) {
      sign = true;
      break;
    }
  }
  if (!sign) return AUsed;
  return std::max(AUsed, MeasureTableWidthMetrics(AContext, AModel, F, AUsed).UsedMinWidth);
}

// The cells' percentage paddings refer to the table's width within its paddings and the spacing
// at its sides, not to their columns'.
void RegisterCellPercentBasis(THtmlCellPercentBasisScope& AScope, const THtmlSolvedTableLayout& S, float AWidth) {
  for (const THtmlLayoutBlock& row : S.TableRows)
    for (const THtmlLayoutCell& cell : row.CellItems) AScope.Add(cell, AWidth);
  for (const THtmlTableModelCell& mc : S.TableModel.Cells) AScope.Add(mc.Cell, AWidth);
}

// Both solves lay the table out at the top of the area and move it down to its top once: a table
// solved ahead at one top and placed at another comes out the same as one solved where it stands.
bool SolveSingleColumnTableAtTop(IHtmlTableSolveHost& AHost, std::span<const THtmlLayoutBlock> ARows,
                                 THtmlSolvedTableLayout& S, const THtmlTableSolveArea& A) {
  StartSolvedLayout(S, ARows);
  // The solve measures the model's copies of the cells and its own copy of the rows.
  const THtmlCellSignatureMemoScope rowSignatures(S.TableRows, ARows), modelSignatures(S.TableModel, S.TableRows);
  const THtmlCellAutoWidthsMemoScope modelWidths(S.TableModel);
  const THtmlLayoutBlock& f = ARows.front();
  IHtmlTableIntrinsicContext& ctx = AHost.IntrinsicContext();
  if (!IsSingleColumnStackTable(ctx, f, S.TableModel)) return false;
  GTableSolveCount.fetch_add(1, std::memory_order_relaxed);

  float placementLeft = A.Left, placementWidth = A.Width;
  AHost.ResolveBlockHorizontalPlacement(f, A.BlockIndex, A.Left, A.Width, placementLeft, placementWidth);
  const float floor = f.Table->TableIsPresentation ? kSolvePresentationMinWidth : kSolveTableMinWidth;
  float base = std::max(floor, placementWidth);
  if (placementWidth < floor)
    base = NarrowRoomTableWidth(placementWidth, floor, MeasureTableWidthMetrics(ctx, S.TableModel, f, floor));
  float used = base, intrinsic = 0;
  const float widestImage = WidestNaturalImageCellWidth(ctx, S.TableModel);
  if (widestImage > used) used = intrinsic = widestImage;

  const bool autoSide = f.MarginLeftAuto || f.MarginRightAuto;
  if (f.Table->TableIsPresentation && f.WidthPx <= 0 && f.WidthPercent <= 0 && (autoSide || f.FloatKind != mfNone) &&
      (!LimitsBandWidth(f, placementWidth) ||
       (TablePercentShare(f) < kFullWidthShareLimit && !HasFullWidthCellHtml(ctx, S.TableModel)))) {
    const THtmlTableWidthMetrics m = MeasureTableWidthMetrics(ctx, S.TableModel, f, std::max(base, A.Width));
    intrinsic = ResolveTablePreferredWidth(f, m, THtmlTableGroupMetrics{}, false, base);
    if (m.GridMaxWidth > 0) intrinsic = std::min(intrinsic, std::max(m.UsedMinWidth, m.GridMaxWidth));
    if (intrinsic > 0)
      used = std::clamp(intrinsic, std::max(kSolvePresentationMinWidth, m.UsedMinWidth),
                        std::max({kSolvePresentationMinWidth, m.UsedMinWidth, base}));
  }

  const float declared = used;
  used = GrowDeclaredWidthToContent(ctx, S.TableModel, f, used, used - TableChromeOf(f).Horizontal());
  // A float is never narrower than its content's least width (a long word, a nowrap line): what
  // floats beside it or drops below it goes by that width. Floats are few, so the measure is paid.
  if (f.FloatKind != mfNone) used = std::max(used, MeasureTableWidthMetrics(ctx, S.TableModel, f, used).UsedMinWidth);
  float origin = A.Left, room = A.Width, rightMargin = f.MarginRight;
  if (used > A.Width + 0.5f) {
    origin = A.OuterLeft + NonNegative(f.MarginLeft);
    room = std::max(A.Width, A.OuterWidth - NonNegative(f.MarginLeft) - NonNegative(f.MarginRight));
    rightMargin = 0;
  }
  const bool explicitSize =
      f.WidthPx > 0 || f.WidthPercent > 0 || f.Rare->MinWidthPx > 0 || f.Rare->MinWidthPercent > 0 || HasAnyMaxWidth(f);
  float left = placementLeft;
  if (f.FloatKind == mfRight)
    left = origin + std::max(0.0f, room - rightMargin - used);
  else if (f.FloatKind == mfLeft)
    left = placementLeft;
  else if (f.MarginLeftAuto && f.MarginRightAuto)
    left = origin + std::max(0.0f, (room - used) / 2);
  else if (f.MarginLeftAuto)
    left = origin + std::max(0.0f, room - rightMargin - used);
  else if (f.Table->TableIsPresentation && explicitSize && !f.MarginRightAuto && f.TextAlign == mtaCenter)
    left = origin + std::max(0.0f, (room - used) / 2);
  else if (f.Table->TableIsPresentation && explicitSize && !f.MarginRightAuto && f.TextAlign == mtaRight)
    left = origin + std::max(0.0f, room - rightMargin - used);
  if (used > declared + 0.5f && f.FloatKind == mfNone && f.MarginLeftAuto && f.MarginRightAuto)
    left = A.Left - std::min(used - A.Width, std::max(0.0f, A.OuterWidth - A.Width)) / 2;

  const TTableChrome chrome = TableChromeOf(f);
  const float column = std::max(1.0f, used - chrome.Horizontal());
  THtmlCellPercentBasisScope percentBasis;
  RegisterCellPercentBasis(percentBasis, S, column);
  std::vector<float> heights(S.TableModel.Rows.size(), 0.0f);
  for (const THtmlTableModelCell& mc : S.TableModel.Cells)
    if (mc.RowIndex >= 0 && static_cast<size_t>(mc.RowIndex) < heights.size())
      heights[static_cast<size_t>(mc.RowIndex)] =
          std::max(heights[static_cast<size_t>(mc.RowIndex)], AHost.MeasureTableCellHeight(mc.Cell, column));
  S.TableColumnWidths = {column};
  const float tableHeight = PlaceTableRows(S, heights, chrome, left, A.Top, column);
  S.Rect = TRectF{left, A.Top, left + used, A.Top + tableHeight};
  BuildSolvedTableCells(S);

  THtmlPaintTableSolverTrace& t = S.SolverTrace;
  t.TableKey = f.TableKey;
  t.WidthSource =
      intrinsic > base + kIntrinsicFastPathMargin ? u"single-column-fast-path-intrinsic" : u"single-column-fast-path";
  t.AvailableWidth = A.Width;
  t.EffectiveBlockWidth = placementWidth;
  t.TableAvailableWidth = std::max(base, used);
  t.PreferredWidth = t.GridMinWidth = t.IntrinsicPreferredWidth = t.SoftPreferredWidth = t.ContentPreferredWidth =
      t.UsedWidth = used;
  t.UsedMeasuredHeights = !AHost.HasViewport();
  t.RowHeights = heights;
  return true;
}

THtmlSolvedTableLayout SolveAutoTableAtTop(IHtmlTableSolveHost& AHost, std::span<const THtmlLayoutBlock> ARows,
                                           const THtmlTableGroupMetricsIndex& AMetrics, const THtmlTableSolveArea& A) {
  THtmlSolvedTableLayout S;
  const THtmlLayoutBlock& f = ARows.front();
  const auto group = IsBlankSolveText(f.TableKey) ? AMetrics.end() : AMetrics.find(f.TableKey);
  const bool groupModel = group != AMetrics.end() && group->second.Model && !group->second.Model->Rows.empty();
  if (MayBeSingleColumnStackTable(f) && !RowsRuleOutOneColumnStack(ARows)) {
    if (SolveSingleColumnTableAtTop(AHost, ARows, S, A)) return S;
    // The fast path left the rows, model and table settings in place.
  } else {
    // Ruled out by its rows: their model is built only where the group's does not replace it.
    StartSolvedLayout(S, ARows, !groupModel);
  }
  GTableSolveCount.fetch_add(1, std::memory_order_relaxed);
  IHtmlTableIntrinsicContext& ctx = AHost.IntrinsicContext();
  const bool isFit = f.Rare->WidthIntrinsicSize.Kind == misFitContent;
  const float w = A.Width;
  const THtmlCellSignatureMemoScope rowSignatures(S.TableRows, ARows);
  std::optional<THtmlCellSignatureMemoScope> modelSignatures(std::in_place, S.TableModel, S.TableRows);
  std::optional<THtmlCellAutoWidthsMemoScope> modelWidths(std::in_place, S.TableModel);

  float room = w;
  if (f.FloatKind != mfNone && (f.WidthPercent > 0 || f.Rare->MinWidthPercent > 0 || f.Rare->MaxWidthPercent > 0))
    room = std::max(w, A.OuterWidth);
  float placementLeft = A.Left, placementWidth = room;
  AHost.ResolveBlockHorizontalPlacement(f, A.BlockIndex, A.Left, room, placementLeft, placementWidth);
  const float own = isFit ? w : placementWidth;
  float e = std::max(kSolveTableMinWidth, own);

  THtmlTableGroupMetrics g;
  bool groupUsed = false;
  if (group != AMetrics.end()) {
    g = group->second;
    groupUsed = true;
    if (groupModel) {
      modelSignatures.reset();
      modelWidths.reset();
      S.TableModel = *g.Model;
      modelSignatures.emplace(S.TableModel);
      modelWidths.emplace(S.TableModel);
      // The copy's cells are the group's: their widths as the metrics measured them.
      if (g.ModelAutoWidths) modelWidths->Seed(S.TableModel, *g.ModelAutoWidths);
    }
  }
  // Measured on the model the table is solved with (the group's where it has one), and once more
  // at the width of a narrow room.
  THtmlTableWidthMetrics m = MeasureTableWidthMetrics(ctx, S.TableModel, f, e);
  if (own < kSolveTableMinWidth) {
    const float narrow = NarrowRoomTableWidth(own, kSolveTableMinWidth, m);
    if (narrow < e) {
      e = narrow;
      m = MeasureTableWidthMetrics(ctx, S.TableModel, f, e);
    }
  }
  // A table is never narrower than its columns' least widths: past its room it overflows.
  if (!f.Table->TableLayoutFixed && m.UsedMinWidth > e + 0.5f) e = m.UsedMinWidth;

  const bool diagnostics = IsCompactPresentationTable(f, TablePercentShare(f)) &&
                           S.TableModel.ColumnCount >= kDiagnosticMinColumns &&
                           S.TableModel.ColumnCount <= kDiagnosticMaxColumns &&
                           m.ContentPreferredWidth - m.GridMinWidth > kDiagnosticContentSlack;

  const TTableChrome chrome = TableChromeOf(f);
  // The width metrics measure the column grid with the spacing between columns only; a table
  // sized by its content also needs the spacing around the grid and its own padding, else every
  // column ends up narrower than its declared width. A declared table width includes both.
  const bool declaredWidth = f.WidthPx > 0 || f.WidthPercent > 0 || f.Table->TableLayoutFixed;
  float p = ResolveTablePreferredWidth(f, m, g, groupUsed, e) + (declaredWidth ? 0 : chrome.Horizontal());
  if (ShouldStretchPresentationTable(f, S.TableModel, m, e)) p = e;
  if (groupUsed && p <= 0 && g.PreferredWidth > 0) p = g.PreferredWidth;
  if (f.Table->TableIsPresentation) p = std::max(p, std::min(e, kPresentationUsedFloor * m.UsedWidth));
  // A table is as wide as its content; the floor only stands in where nothing was measured.
  p = std::min(e, p > 0 ? p : kSolveTableMinWidth);
  // A set width its columns' least widths do not fit in gives way to them and the room around them.
  if (declaredWidth && !f.Table->TableLayoutFixed && m.UsedMinWidth + chrome.Horizontal() > own + 0.5f)
    p = std::max(p, m.UsedMinWidth + chrome.Horizontal());

  float left = placementLeft;
  if (f.FloatKind == mfRight)
    left = A.Left + std::max(0.0f, w - f.MarginRight - p);
  else if (f.FloatKind == mfLeft)
    left = placementLeft;
  else if (f.MarginLeftAuto && f.MarginRightAuto)
    left = isFit || p > placementWidth + 0.5f ? A.Left + std::max(0.0f, (w - p) / 2)
                                              : placementLeft + std::max(0.0f, (placementWidth - p) / 2);
  else if (f.MarginLeftAuto)
    left = placementLeft + std::max(0.0f, placementWidth - p);
  // Grown past its box to its columns' least widths, a centred table keeps that box's centre as
  // far as the room around it allows.
  if (f.FloatKind == mfNone && f.MarginLeftAuto && f.MarginRightAuto && !isFit && p > w + 0.5f)
    left = A.Left - std::min(p - w, std::max(0.0f, A.OuterWidth - w)) / 2;

  const float s = chrome.Spacing;
  const float inner = std::max(1.0f, p - chrome.Horizontal());
  const int32_t count = std::max(S.TableModel.ColumnCount, TableRowColumnCount(f));
  std::u16string source = u"computed";
  std::vector<float> widths, seed;
  if (groupUsed && !g.ColumnWidths.empty()) {
    const auto n = static_cast<int32_t>(g.ColumnWidths.size());
    const float target = std::max(1.0f, inner - static_cast<float>(std::max(0, n - 1)) * s);
    const float sum = std::accumulate(g.ColumnWidths.begin(), g.ColumnWidths.end(), 0.0f);
    const float drift = target > 0 ? std::fabs(sum - target) / target : 0;
    const float tolerance = f.Table->TableIsPresentation ? kCachedPresentationWidthTolerance : kCachedWidthTolerance;
    if (n == count && std::fabs(sum - target) <= tolerance) {
      widths = g.ColumnWidths;
      // The grid fills the table's content box exactly: the frame lies inside the table's width.
      if (sum > 0 && std::fabs(sum - target) > 0.01f) ScaleColumnWidthsToTotal(widths, target);
      source = u"metrics-cached";
    } else if (n == count && sum > 0 && drift <= (f.Table->TableIsPresentation ? kSeedPresentationDrift : kSeedDrift)) {
      seed = g.ColumnWidths;
      ScaleColumnWidthsToTotal(seed, target);
      source = u"metrics-seeded";
    }
  }
  if (widths.empty()) {
    widths = ComputeTableColumnWidths(ctx, S.TableModel, count, f.Table->TableColumnHints, f.Table->TableLayoutFixed,
                                      f.Table->TableIsPresentation, inner, s, !f.Table->TableKeepsPercentShares);
    if (!seed.empty() && seed.size() == widths.size()) {
      widths = BlendColumnWidths(widths, seed, kSeedBlendWeight);
      source = u"computed+seed";
    }
  }
  S.TableColumnWidths = widths;
  if (diagnostics) LogTableDiagnostics(ctx, S, m, p);

  std::vector<float> heights;
  std::vector<THtmlPaintTableRowSpanAdjustment> adjustments;
  THtmlCellPercentBasisScope percentBasis;
  RegisterCellPercentBasis(percentBasis, S, inner);
  SolveTableRowHeights(AHost.CellHeightMeasure(), S.TableRows, S.TableColumnWidths, s, heights, adjustments,
                       chrome.RowSpacing);
  heights.resize(S.TableRows.size(), 0.0f);
  const float tableHeight = PlaceTableRows(S, heights, chrome, left, A.Top, inner);
  S.Rect = TRectF{left, A.Top, left + p, A.Top + tableHeight};
  for (const TRectF& r : S.TableRowRects) UnionInto(S.Rect, r);
  BuildSolvedTableCells(S);

  THtmlPaintTableSolverTrace& t = S.SolverTrace;
  t.TableKey = f.TableKey;
  t.WidthSource = source;
  t.AvailableWidth = w;
  t.EffectiveBlockWidth = placementWidth;
  t.TableAvailableWidth = e;
  t.PreferredWidth = p;
  t.GridMinWidth = m.GridMinWidth;
  t.IntrinsicPreferredWidth = m.IntrinsicPreferredWidth;
  t.SoftPreferredWidth = m.SoftPreferredWidth;
  t.ContentPreferredWidth = m.ContentPreferredWidth;
  t.UsedWidth = std::accumulate(widths.begin(), widths.end(), 0.0f);
  t.UsedMeasuredHeights = !AHost.HasViewport();
  t.RowHeights = heights;
  t.RowSpanAdjustments = std::move(adjustments);
  for (const TRectF& r : S.CellRects) UnionInto(S.Rect, r);
  return S;
}

// The area with its top at 0 and that top.
THtmlTableSolveArea AreaAtTopZero(const THtmlTableSolveArea& AArea, float& ATop) {
  THtmlTableSolveArea A = SaneSolveArea(AArea);
  ATop = A.Top;
  A.Top = 0;
  return A;
}

}  // namespace
}  // namespace zef::html::detail_tablesolve

bool ComputeSingleColumnTableMetrics(IHtmlTableSolveHost& AHost, const std::vector<THtmlLayoutBlock>& ARows,
                                     THtmlSolvedTableLayout& S, const THtmlTableSolveArea& AArea) {
  if (ARows.empty()) return false;
  const THtmlCellSignatureMemoScope signatures(ARows);
  float top = 0;
  if (!SolveSingleColumnTableAtTop(AHost, ARows, S, AreaAtTopZero(AArea, top))) return false;
  OffsetSolvedTableLayout(S, top);
  return true;
}

THtmlSolvedTableLayout ComputeAutoTableMetrics(IHtmlTableSolveHost& AHost, const std::vector<THtmlLayoutBlock>& ARows,
                                               const THtmlTableGroupMetricsIndex& AMetrics,
                                               const THtmlTableSolveArea& AArea) {
  return ComputeAutoTableMetricsOfBlocks(AHost, ARows, AMetrics, AArea);
}

THtmlSolvedTableLayout ComputeAutoTableMetricsOfBlocks(IHtmlTableSolveHost& AHost,
                                                       std::span<const THtmlLayoutBlock> ARows,
                                                       const THtmlTableGroupMetricsIndex& AMetrics,
                                                       const THtmlTableSolveArea& AArea) {
  if (ARows.empty()) return {};
  const THtmlCellSignatureMemoScope signatures(ARows);
  float top = 0;
  THtmlSolvedTableLayout S = SolveAutoTableAtTop(AHost, ARows, AMetrics, AreaAtTopZero(AArea, top));
  OffsetSolvedTableLayout(S, top);
  return S;
}

namespace zef::html::detail_tablesolve {
namespace {
// The solved layout and the item keep the table's rectangles under the same names.
template <typename TTable>
void OffsetTableRects(TRectF& ARect, TTable& T, float ADy) {
  if (!std::isfinite(ADy) || ADy == 0) return;
  auto move = [ADy](TRectF& r) {
    r.Top += ADy;
    r.Bottom += ADy;
  };
  move(ARect);
  for (TRectF& r : T.TableRowRects) move(r);
  for (TRectF& r : T.CellRects) move(r);
  for (THtmlPaintTableCellMeta& c : T.TableCells) move(c.Rect);
}
}  // namespace
}  // namespace zef::html::detail_tablesolve

void OffsetSolvedTableLayout(THtmlSolvedTableLayout& S, float ADy) { OffsetTableRects(S.Rect, S, ADy); }

void OffsetTablePaintItem(THtmlPaintItem& AItem, float ADy) {
  if (AItem.TableRecord.Has()) {
    OffsetTableRects(AItem.Rect, AItem.EditTable(), ADy);
  } else if (std::isfinite(ADy) && ADy != 0) {
    AItem.Rect.Top += ADy;
    AItem.Rect.Bottom += ADy;
  }
}

namespace zef::html::detail_tablesolve {
namespace {
thread_local THtmlSolvedTableMemo* GSolvedTableMemo = nullptr;
thread_local bool GSolvedTableKeepOnly = false;
}  // namespace
}  // namespace zef::html::detail_tablesolve

void THtmlSolvedTableMemo::Keep(const THtmlSolvedTableKey& AKey, THtmlPaintItem&& AItem) {
  std::lock_guard lock(FLock);
  FTables.insert_or_assign(AKey.First, std::pair{AKey, std::move(AItem)});
}

bool THtmlSolvedTableMemo::Take(const THtmlSolvedTableKey& AKey, THtmlPaintItem& AItem) {
  std::lock_guard lock(FLock);
  const auto it = FTables.find(AKey.First);
  if (it == FTables.end()) return false;
  const bool same = it->second.first == AKey;
  if (same) AItem = std::move(it->second.second);
  FTables.erase(it);
  return same;
}

THtmlSolvedTableMemoScope::THtmlSolvedTableMemoScope(THtmlSolvedTableMemo* AMemo, bool AKeepOnly)
    : FPrevious(GSolvedTableMemo), FPreviousKeepOnly(GSolvedTableKeepOnly) {
  GSolvedTableMemo = AMemo;
  GSolvedTableKeepOnly = AKeepOnly;
}

THtmlSolvedTableMemoScope::~THtmlSolvedTableMemoScope() {
  GSolvedTableMemo = FPrevious;
  GSolvedTableKeepOnly = FPreviousKeepOnly;
}

THtmlSolvedTableMemo* CurrentSolvedTableMemo(bool& AKeepOnly) {
  AKeepOnly = GSolvedTableKeepOnly;
  return GSolvedTableMemo;
}

void ApplySolvedTableToItem(THtmlPaintItem& AItem, THtmlSolvedTableLayout&& S) {
  AItem.Rect = S.Rect;
  AItem.EditTable().TableRows = BuildTablePaintRows(S.TableRows);
  AItem.EditTable().TableRowRects = std::move(S.TableRowRects);
  AItem.EditTable().TableColumnWidths = std::move(S.TableColumnWidths);
  AItem.EditTable().TableCellSpacing = S.TableCellSpacing;
  AItem.EditTable().TableBorderCollapse = S.TableBorderCollapse;
  AItem.EditTable().TableKey = std::move(S.TableKey);
  AItem.EditTable().Cells = std::move(S.Cells);
  AItem.EditTable().CellItems = std::move(S.CellItems);
  AItem.EditTable().CellRects = std::move(S.CellRects);
  AItem.EditTable().TableCells = std::move(S.TableCells);
  AItem.EditTable().TableSolverTrace = std::move(S.SolverTrace);
}

void ApplySolvedTableToItem(THtmlPaintItem& AItem, const THtmlSolvedTableLayout& S) {
  ApplySolvedTableToItem(AItem, THtmlSolvedTableLayout(S));
}

// A cell displayed as a block is no wider than its max-width within its column. The cell's widths
// are border-box widths already, whatever its box-sizing.
static float BlockCellBoxWidth(const THtmlLayoutCell& ACell, float AColumnWidth) {
  if (!ACell.IsBlockBox || !(ACell.MaxWidthPx > 0) || !std::isfinite(ACell.MaxWidthPx)) return AColumnWidth;
  return std::min(AColumnWidth, ACell.MaxWidthPx);
}

void BuildSolvedTableCells(THtmlSolvedTableLayout& S) {
  S.Cells.clear();
  S.CellItems.clear();
  S.CellRects.clear();
  S.TableCells.clear();
  const std::vector<float>& widths = S.TableColumnWidths;
  if (S.TableRows.empty() || S.TableRowRects.empty() || widths.empty()) return;
  const float s = NonNegative(S.TableCellSpacing);
  // Column offsets from the row's left edge, one past the last column too.
  std::vector<float> offsets(widths.size() + 1, 0.0f);
  for (size_t c = 0; c < widths.size(); ++c) offsets[c + 1] = offsets[c] + widths[c] + s;
  const auto rowCount = static_cast<int32_t>(S.TableRowRects.size());
  const bool rtl = S.TableRows.front().TextDirection == mtdRtl;
  const size_t cellCount = S.TableModel.Cells.size();
  S.Cells.reserve(cellCount);
  S.CellItems.reserve(cellCount);
  S.CellRects.reserve(cellCount);
  S.TableCells.reserve(cellCount);
  for (const THtmlTableModelCell& mc : S.TableModel.Cells) {
    if (mc.RowIndex < 0 || mc.LastRowIndex < 0 || mc.RowIndex >= rowCount || mc.LastRowIndex >= rowCount) continue;
    const TRectF& first = S.TableRowRects[static_cast<size_t>(mc.RowIndex)];
    const TRectF& last = S.TableRowRects[static_cast<size_t>(mc.LastRowIndex)];
    const int32_t span = std::max(1, mc.Cell.ColSpan);
    const float width = SumTableSpanSize(widths, mc.ColumnIndex, span, s);
    const size_t column =
        static_cast<size_t>(std::clamp<int64_t>(mc.ColumnIndex, 0, static_cast<int64_t>(widths.size())));
    // A right-to-left table lays its columns out from its right edge.
    float left = rtl ? first.Right - offsets[column] - width : first.Left + offsets[column];
    THtmlLayoutCell cell = mc.Cell;
    ResolveCellPercentPaddings(cell, CellPercentPaddingBasis(mc.Cell, width));
    const float box = BlockCellBoxWidth(cell, width);
    if (cell.MarginLeftAuto && cell.MarginRightAuto)
      left += (width - box) / 2;
    else if (cell.MarginLeftAuto)
      left += width - box;
    const TRectF rect = ApplyRelativeCellOffset(TRectF{left, first.Top, left + box, last.Bottom}, cell);

    THtmlPaintTableCellMeta meta;
    meta.RowIndex = mc.RowIndex;
    meta.LastRowIndex = mc.LastRowIndex;
    meta.ColumnIndex = mc.ColumnIndex;
    meta.CellIndex = mc.CellIndex;
    meta.ColSpan = span;
    meta.RowSpan = std::max(1, cell.RowSpan);
    meta.Rect = rect;
    meta.TextSnippet = CutSolveText(TrimSolveText(mc.CellText), kTableCellSnippetMaxChars);
    meta.NestedHtmlLength = static_cast<int32_t>(std::min<size_t>(TrimSolveText(cell.NestedHtml).size(), INT32_MAX));
    meta.ImageUrl = cell.ImageUrl;
    meta.IsSpanContinuation = cell.IsSpanContinuation;
    meta.HasClippedText = meta.HasTextBreakToken =
        TryLayoutClippedCellText(cell, mc.CellText, rect, meta.TextBreakToken);
    // Without percent paddings the resolved cell equals the model's, whose signature is kept.
    const bool paddingsKept = mc.Cell.PaddingLeftPercent == 0 && mc.Cell.PaddingTopPercent == 0 &&
                              mc.Cell.PaddingRightPercent == 0 && mc.Cell.PaddingBottomPercent == 0 &&
                              mc.Cell.PaddingLeft >= 0 && mc.Cell.PaddingTop >= 0 && mc.Cell.PaddingRight >= 0 &&
                              mc.Cell.PaddingBottom >= 0;
    meta.ContentResumeSignature = Utf8ToUtf16(BuildCellMeasureSignature(paddingsKept ? mc.Cell : cell, mc.CellText));

    S.Cells.push_back(mc.CellText);
    S.CellItems.push_back(std::move(cell));
    S.CellRects.push_back(rect);
    S.TableCells.push_back(std::move(meta));
  }
}

bool TryLayoutClippedCellText(const THtmlLayoutCell& C, const std::u16string& AText, const TRectF& ARect,
                              THtmlTextLayoutBreakToken& AToken) {
  AToken = THtmlTextLayoutBreakToken{};
  if (!(ARect.Width() > 0) || !(ARect.Height() > 0)) return false;
  if (!IsBlankSolveText(C.ImageUrl) || !IsBlankSolveText(C.NestedHtml) || !IsBlankSolveText(C.ContentHtml))
    return false;
  const float vertical = C.PaddingTop + C.PaddingBottom;
  float clip = 0;
  if (C.HeightPx > 0)
    clip = std::max(0.0f, C.HeightPx - vertical);
  else if (C.OverflowHidden)
    clip = ARect.Height() - vertical;
  if (!(clip > 0)) return false;
  std::vector<THtmlParagraph> paragraphs;
  if (HasMeaningfulCellRuns(C.Runs))
    paragraphs = BuildHtmlParagraphs(C.Runs);
  else if (HasMeaningfulWhitespaceNormalizedText(AText))
    paragraphs = BuildHtmlParagraphs({BuildPlainCellTextRun(C, AText)});
  if (paragraphs.empty()) return false;
  const TRectF box{ARect.Left + C.PaddingLeft, ARect.Top + C.PaddingTop,
                   std::max(ARect.Left + C.PaddingLeft, ARect.Right - C.PaddingRight),
                   ARect.Top + C.PaddingTop + kClippedCellLayoutHeight};
  float height = 0;
  bool hasBreak = false;
  const THtmlTextLayoutBreakToken none;
  LayoutViewerParagraphTokens(paragraphs, box, C.FontFamily, C.FontColor, C.Align, THtmlTextFlowExclusions{}, height,
                              C.FontSize > 0 ? C.FontSize : kCellDefaultFontSize, 0, C.LineHeight, clip, hasBreak,
                              AToken, false, none);
  if (!hasBreak) AToken = THtmlTextLayoutBreakToken{};
  return hasBreak;
}

TRectF ApplyRelativeCellOffset(const TRectF& R, const THtmlLayoutCell& C) {
  if (C.PositionKind != mpRelative) return R;
  const float dx = C.HasPositionLeft ? C.PositionLeftPx : C.HasPositionRight ? -C.PositionRightPx : 0;
  const float dy = C.HasPositionTop ? C.PositionTopPx : C.HasPositionBottom ? -C.PositionBottomPx : 0;
  return TRectF{R.Left + dx, R.Top + dy, R.Right + dx, R.Bottom + dy};
}

float WidestNaturalImageCellWidth(IHtmlTableIntrinsicContext& AContext, const THtmlTableModel& AModel) {
  float widest = 0;
  for (const THtmlTableModelCell& mc : AModel.Cells) {
    const THtmlLayoutCell& c = mc.Cell;
    if (IsBlankSolveText(c.ImageUrl) || c.ImageWidth > 0 || c.ImageWidthPercent > 0 || c.ImageMaxWidthPx > 0 ||
        c.ImageMaxWidthPercent > 0 || c.OverflowHidden)
      continue;
    float w = 0, h = 0;
    AContext.ResolveInlineImageDimensions(c.ImageUrl, w, h, 0, 0);
    if (std::fabs(w - 16) <= 0.01f && std::fabs(h - 16) <= 0.01f) continue;
    const float borders = c.CollapsedBorderLeft >= 0 && c.CollapsedBorderRight >= 0
                              ? c.CollapsedBorderLeft + c.CollapsedBorderRight
                              : 2 * c.BorderWidth;
    const float chrome = c.PaddingLeft + c.PaddingRight + borders;
    widest = std::max(widest, std::min(kTableIntrinsicLimit, w + chrome));
  }
  return widest;
}

bool HasFullWidthCellHtml(IHtmlTableIntrinsicContext& AContext, const THtmlTableModel& AModel) {
  for (const THtmlTableModelCell& mc : AModel.Cells) {
    std::u16string html = AContext.GetCellStructuredHtml(mc.Cell);
    if (html.empty()) continue;
    std::erase_if(html, [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; });
    for (char16_t& c : html)
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    for (const char16_t* marker : {u"width=\"100%\"", u"width='100%'", u"width=100%", u"width:100%"})
      if (html.find(marker) != std::u16string::npos) return true;
  }
  return false;
}

void ScaleColumnWidthsToTotal(std::vector<float>& AWidths, float ATotal) {
  const float sum = std::accumulate(AWidths.begin(), AWidths.end(), 0.0f);
  if (AWidths.empty() || !(ATotal > 0) || !(sum > 0)) return;
  const float factor = ATotal / sum;
  for (float& w : AWidths) w = std::max(1.0f, w * factor);
}

std::vector<float> BlendColumnWidths(const std::vector<float>& A, const std::vector<float>& B, float AT) {
  if (A.size() != B.size()) return A;
  const float t = std::clamp(std::isnan(AT) ? 0.0f : AT, 0.0f, 1.0f);
  std::vector<float> out(A.size());
  for (size_t i = 0; i < A.size(); ++i) out[i] = std::max(1.0f, A[i] * (1 - t) + B[i] * t);
  return out;
}

std::string FormatColumnWidths(const std::vector<float>& AWidths) {
  std::string out;
  for (size_t i = 0; i < AWidths.size(); ++i) {
    if (i > 0) out += ',';
    out += Format("%.2f", {double{AWidths[i]}});
  }
  return out;
}

std::u16string CellDiagnosticText(const THtmlLayoutCell& C) {
  std::u16string text = BuildCellPlainText(C);
  std::replace_if(
      text.begin(), text.end(), [](char16_t c) { return c == u'\r' || c == u'\n' || c == u'\t'; }, u' ');
  return CutSolveText(TrimSolveText(text), kTableCellDiagnosticMaxChars);
}

float MeasureViewerCellMinWidth(IHtmlTableIntrinsicContext& AContext, const THtmlLayoutCell& ACell) {
  return ComputeCellMinContentWidth(AContext, ACell, kTableIntrinsicLimit);
}

float MeasureViewerCellMaxWidth(IHtmlTableIntrinsicContext& AContext, const THtmlLayoutCell& ACell) {
  return ComputeCellMaxContentWidth(AContext, ACell, kTableIntrinsicLimit);
}

int64_t TableGroupSolveCount() { return GTableSolveCount.load(std::memory_order_relaxed); }

int64_t TableSolveRowModelsBuilt() { return GRowModelsBuilt.load(std::memory_order_relaxed); }
