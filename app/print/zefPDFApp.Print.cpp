/*
 * Turns selected document pages into the sheets of a TzrRenderedReport and sends such a report to
 * the printer. Page choices become zero-based indices, and ZpBuildPrintSheets measures those
 * pages, fills a TSheetPlanner and runs one of its arrangements. The planner opens sheets in
 * order, renders a page when a filled sheet needs it and stores it as a PNG item; sizes are in
 * points until they are handed to the report. The ZpBuildPrintReport without a layout bypasses the
 * planner and gives each page a sheet of its own size.
 */
#include "app/print/zefPDFApp.Print.h"

#include <algorithm>
#include <cmath>

#include "app/document/zefPDFApp.Document.h"
#include "app/services/zefPDFApp.I18n.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/render/zefPdf.Render.Skia.h"
#include "pdf/render/zefPdf.Render.h"
#include "report/core/zefReport.Core.Types.h"
#include "report/printing/zefReport.Printing.h"

namespace {

// In points, a quarter inch. ZpPrintGrid subtracts 36, twice this value, so both must change
// together.
constexpr double kMargin = 18.0;
// Rendered images stay below Skia's side limit.
constexpr double kMaxImageSide = 32000.0;

// Accepts digits only. Nine of them at most keep the value at or below 999999999, which fits
// int32_t. On false AValue may hold a partial number.
bool ParseWhole(const std::string& AText, int32_t& AValue) {
  if (AText.empty() || AText.size() > 9) return false;
  AValue = 0;
  for (char c : AText) {
    if (c < '0' || c > '9') return false;
    AValue = AValue * 10 + (c - '0');
  }
  return true;
}

// The render scale of one page: the asked one, lowered so the image keeps to the pixel budget.
double PageScale(double APw, double APh, double AScale) {
  // The longer side decides: a page 800 points long is held to a scale of 40.
  double s = std::min(AScale, kMaxImageSide / std::max(APw, APh));
  // The renderer rounds each side up: keep a pixel in hand on both.
  auto pixels = [&](double AS) { return (std::ceil(APw * AS) + 1) * (std::ceil(APh * AS) + 1); };
  // The root gives the scale at which the plain area meets the budget. Rounding up and the spare
  // pixels can still exceed it, so the loop takes off half a percent at a time, for at most 200
  // steps.
  if (pixels(s) > kZpPrintPixelBudget) s = std::sqrt(kZpPrintPixelBudget / (APw * APh));
  for (int i = 0; i < 200 && pixels(s) > kZpPrintPixelBudget; ++i) s *= 0.995;
  return s;
}

// Lays out one print job. Pw, Ph and Images run parallel to Pages, and APos is a position in that
// list, not a page index. Pages and Layout are references, so the caller's objects must outlive
// the planner. Options, sizes, image slots and Report have to be set before an arrangement runs.
struct TSheetPlanner {
  TzpDocument* Doc;
  const std::vector<int32_t>& Pages;
  const TzpPrintLayout& Layout;
  int32_t SheetIndex;
  TpdfRenderOptions Options;
  std::vector<double> Pw, Ph;
  std::vector<ISkImage> Images;
  std::unique_ptr<TzrRenderedReport> Report;
  // The sheet last added to Report; the Add methods draw on it, so NewSheet has to come first.
  TzrRenderedPage* Sheet = nullptr;
  bool SheetFilled = false;

  TSheetPlanner(TzpDocument* ADoc, const std::vector<int32_t>& APages, const TzpPrintLayout& ALayout, int32_t AIndex)
      : Doc(ADoc), Pages(APages), Layout(ALayout), SheetIndex(AIndex) {}

  double Scale(size_t APos) const { return PageScale(Pw[APos], Ph[APos], Options.Scale); }

  // Renders at the first request and keeps the image until Release, so the tiles of a poster share
  // one rendering.
  const ISkImage& Image(size_t APos) {
    if (!Images[APos]) {
      TpdfRenderOptions o = Options;
      o.Scale = Scale(APos);
      ISkImage img = PdfRenderPageImage(Doc->Renderer(), Pages[APos], o);
      if (img && Layout.Grayscale) {
        TBytes px = PdfSkImagePixels(img);
        // Four bytes per pixel, with alpha left alone. The weights add up to 1000, so white stays
        // 255, and pure red becomes 299 * 255 / 1000 = 76.
        for (size_t i = 0; i + 3 < px.size(); i += 4) {
          const uint8_t g = static_cast<uint8_t>((299 * px[i] + 587 * px[i + 1] + 114 * px[i + 2]) / 1000);
          px[i] = px[i + 1] = px[i + 2] = g;
        }
        img = TSkImage::MakeRasterCopy(img->Width(), img->Height(), TSkColorType::RGBA8888, TSkAlphaType::Unpremul,
                                       px.data(), static_cast<size_t>(img->Width()) * 4);
      }
      // Tested after the grey conversion, so a failed rendering and a failed copy both end here.
      if (!img) throw Exception(ZpTrFmt("Seite %d konnte nicht gerendert werden.", {Pages[APos] + 1}));
      Images[APos] = std::move(img);
    }
    return Images[APos];
  }

  // Every arrangement is done with a page image once its placements are made: only the
  // encoded PNG stays, so memory does not grow with the page count.
  void Release(size_t APos) { Images[APos].reset(); }

  // A sheet is added even when it stays blank, because its number comes from the report's count.
  // With SheetIndex 2 only the third sheet is filled (3 - 1 = 2); a negative index fills every
  // sheet.
  void NewSheet(double AW, double AH) {
    Sheet = Report->AddPage(ZrPtToLength(AW), ZrPtToLength(AH));
    SheetFilled = SheetIndex < 0 || Report->Count() - 1 == SheetIndex;
  }

  void AddImage(const ISkImage& AImage, double AX, double AY, double AW, double AH) {
    TzrDrawItem it;
    it.Kind = zdkImage;
    it.Left = ZrPtToLength(AX);
    it.Top = ZrPtToLength(AY);
    it.Width = ZrPtToLength(AW);
    it.Height = ZrPtToLength(AH);
    it.ImageData = PdfSkImageEncode(AImage, false, 0);
    if (it.ImageData.empty()) throw Exception(ZpTr("Seite konnte nicht als PNG kodiert werden."));
    // Stretching makes the size on paper independent of the pixel count, which PageScale may have
    // lowered.
    it.ImageMode = imStretch;
    Sheet->Add(it);
  }

  void AddLine(double AX1, double AY1, double AX2, double AY2) {
    TzrDrawItem it;
    it.Kind = zdkLine;
    it.Left = ZrPtToLength(AX1);
    it.Top = ZrPtToLength(AY1);
    // The extents are differences, so the callers here pass the end points in ascending order.
    it.Width = ZrPtToLength(AX2 - AX1);
    it.Height = ZrPtToLength(AY2 - AY1);
    it.StrokeColor = 0xFF808080u;
    it.StrokeWidth = ZrPtToLength(0.5);
    Sheet->Add(it);
  }

  void AddCaption(const std::string& AText, double AX, double AY) {
    TzrDrawItem it;
    it.Kind = zdkText;
    it.Left = ZrPtToLength(AX);
    it.Top = ZrPtToLength(AY);
    it.Width = ZrPtToLength(300);
    it.Height = ZrPtToLength(10);
    it.Text = AText;
    it.FontFamily = "Arial";
    it.FontSize = 7.0;
    it.TextColor = 0xFF6E6E6Eu;
    Sheet->Add(it);
  }

  // The layout's paper in the orientation asked for, in points.
  void SheetSize(bool ALandscape, double& AW, double& AH) const {
    // The paper may be given either way round: 842 x 595 without ALandscape yields 595 x 842.
    const double lo = std::min(Layout.SheetWidth, Layout.SheetHeight), hi = std::max(Layout.SheetWidth, Layout.SheetHeight);
    AW = ALandscape ? hi : lo;
    AH = ALandscape ? lo : hi;
  }
  // A square page stays portrait under automatic orientation, as the comparison is strict.
  bool LandscapeFor(double APw, double APh) const {
    return Layout.Orientation == poLandscape || (Layout.Orientation == poAuto && APw > APh);
  }

  double SizingScale(double APw, double APh, double AAw, double AAh) const {
    // The largest scale at which the whole page fits. A 595 x 842 page on paper of its own size
    // has 559 x 806 between the margins, so the width decides and gives about 0.94.
    const double fit = std::min(AAw / APw, AAh / APh);
    switch (Layout.Sizing) {
      case psActual: return 1;
      // Shrinking never enlarges: a small page with a fit of 2 stays at 1.
      case psShrink: return std::min(1.0, fit);
      case psCustom: return std::max(Layout.Scale, 1) / 100.0;
      default: return fit;
    }
  }

  void Place(int64_t APos, bool AFrame, double AX, double AY, double AW, double AH, double AScale) {
    // Positions outside the list are the blank pages of a booklet. Leaving before Image is called
    // also spares the rendering for sheets that are not filled.
    if (!SheetFilled || APos < 0 || APos >= static_cast<int64_t>(Pages.size())) return;
    const size_t pos = static_cast<size_t>(APos);
    const double pw = Pw[pos], ph = Ph[pos];
    // A scale of 0 or less asks for the largest size that fits the area.
    const double s = AScale <= 0 ? std::min(AW / pw, AH / ph) : AScale;
    // Centres the page. One larger than the area hangs over equally on both sides: 600 points in
    // 500 start 50 before AX.
    const double left = AX + (AW - pw * s) / 2, top = AY + (AH - ph * s) / 2;
    const double w = pw * s, h = ph * s;
    AddImage(Image(pos), left, top, w, h);
    Release(pos);
    if (AFrame) {
      AddLine(left, top, left + w, top);
      AddLine(left, top + h, left + w, top + h);
      AddLine(left, top, left, top + h);
      AddLine(left + w, top, left + w, top + h);
    }
  }

  void Normal() {
    for (size_t i = 0; i < Pages.size(); ++i) {
      // The paper takes the page's size, so there are no margins, and orientation and sizing play
      // no part.
      if (Layout.PaperFromPage) {
        NewSheet(Pw[i], Ph[i]);
        if (SheetFilled) AddImage(Image(i), 0, 0, Pw[i], Ph[i]);
        Release(i);
        continue;
      }
      double w, h;
      SheetSize(LandscapeFor(Pw[i], Ph[i]), w, h);
      NewSheet(w, h);
      // The scale is measured between the margins, but the page is centred on the whole sheet.
      Place(static_cast<int64_t>(i), false, 0, 0, w, h, SizingScale(Pw[i], Ph[i], w - 2 * kMargin, h - 2 * kMargin));
    }
  }

  void Multiple() {
    int32_t c = 1, r = 1;
    bool landscape = false;
    // The grid is chosen by the first page's size and then holds for all sheets. Pw[0] needs a
    // non-empty list, which ZpBuildPrintSheets makes sure of.
    ZpPrintGrid(Layout, static_cast<int32_t>(Pages.size()), Pw[0], Ph[0], c, r, landscape);
    c = std::max(c, 1);
    r = std::max(r, 1);
    double W, H;
    SheetSize(landscape, W, H);
    const double cellW = (W - 2 * kMargin) / c, cellH = (H - 2 * kMargin) / r;
    const int64_t per = static_cast<int64_t>(c) * r;
    for (size_t i = 0; i < Pages.size(); ++i) {
      // The place on the current sheet; 0 opens the next one. In a 2 x 2 grid the fifth page
      // starts the second sheet.
      const int64_t k = static_cast<int64_t>(i) % per;
      if (k == 0) NewSheet(W, H);
      int64_t col = 0, row = 0;
      // With 3 columns and 2 rows the fourth page (k = 3) goes to column 0, row 1 by default, to
      // column 2, row 1 when horizontally reversed, and to column 1, row 1 in vertical order.
      switch (Layout.Order) {
        case ooHorizontalReversed: col = c - 1 - k % c; row = k / c; break;
        case ooVertical: col = k / r; row = k % r; break;
        case ooVerticalReversed: col = c - 1 - k / r; row = k % r; break;
        default: col = k % c; row = k / c; break;
      }
      // Three points stay free on each side of a cell. The scale 0 fits each page to its cell, so
      // Sizing has no effect here.
      Place(static_cast<int64_t>(i), Layout.Frames, kMargin + col * cellW + 3, kMargin + row * cellH + 3, cellW - 6,
            cellH - 6, 0);
    }
  }

  void Booklet() {
    // Rounded up to whole folded sheets of four pages: 6 pages give 8, and positions 6 and 7 stay
    // blank because Place skips them.
    const int64_t n = (static_cast<int64_t>(Pages.size()) + 3) / 4 * 4;
    const double W = std::max(Layout.SheetWidth, Layout.SheetHeight), H = std::min(Layout.SheetWidth, Layout.SheetHeight);
    for (int64_t s = 0; s < n / 4; ++s) {
      // Pairs the outermost pages first. For n = 8, zero-based, the first sheet has 7 | 0 in front
      // and 1 | 6 behind, the second 5 | 2 and 3 | 4.
      int64_t fl = n - 1 - 2 * s, fr = 2 * s, bl = 2 * s + 1, br = n - 2 - 2 * s;
      if (Layout.BindRight) {
        std::swap(fl, fr);
        std::swap(bl, br);
      }
      const auto side = [&](int64_t ALeft, int64_t ARight) {
        NewSheet(W, H);
        // The left half ends 9 points before the middle and the right one starts 9 after it, so
        // the fold keeps one margin of 18 in all.
        Place(ALeft, Layout.Frames, kMargin, kMargin, W / 2 - 1.5 * kMargin, H - 2 * kMargin, 0);
        Place(ARight, Layout.Frames, W / 2 + 0.5 * kMargin, kMargin, W / 2 - 1.5 * kMargin, H - 2 * kMargin, 0);
      };
      // Printing one side only adds no sheet for the other, so sheet numbers then count just that
      // side.
      if (Layout.BookletSides != bsBack) side(fl, fr);
      if (Layout.BookletSides != bsFront) side(bl, br);
    }
  }

  void Poster(const std::string& ATitle) {
    const double f = std::max(1.0, Layout.PosterScale / 100.0);
    for (size_t i = 0; i < Pages.size(); ++i) {
      const double pw = Pw[i], ph = Ph[i];
      const double tw = pw * f, th = ph * f;
      double W, H;
      // Step 7 for the target size, but automatic orientation keeps tiles portrait.
      SheetSize(Layout.Orientation == poLandscape, W, H);
      if (Layout.PosterLargeOnly) {
        double sw, sh;
        SheetSize(LandscapeFor(pw, ph), sw, sh);
        // Compares long side with long side, so the page's orientation does not matter, with one
        // point of tolerance. A page that fits gets one sheet at its original size, without the
        // poster scale.
        if (std::max(pw, ph) <= std::max(sw, sh) + 1 && std::min(pw, ph) <= std::min(sw, sh) + 1) {
          NewSheet(sw, sh);
          Place(static_cast<int64_t>(i), false, 0, 0, sw, sh, 1);
          continue;
        }
      }
      const double tileW = W - 2 * kMargin, tileH = H - 2 * kMargin;
      // An overlap at or above the tile size would never advance: keep it to half a tile.
      const double ov = std::clamp(Layout.Overlap, 0.0, std::min(tileW, tileH) / 2);
      // Each further tile advances by the tile size less the overlap. A 595 point wide page at 200
      // percent is 1190 wide; with tiles of 559 and an overlap of 20 that is 1170 / 539 = 2.17, so
      // 3 columns.
      const double colsD = std::max(1.0, std::ceil((tw - ov) / (tileW - ov)));
      const double rowsD = std::max(1.0, std::ceil((th - ov) / (tileH - ov)));
      // bounded: tile counts in doubles
      if (colsD * rowsD > kZpMaxPosterTiles)
        throw Exception(ZpTrFmt("Das Poster von Seite %d bräuchte %d Blätter, höchstens %d sind möglich.",
                                {Pages[i] + 1, static_cast<int64_t>(std::min(colsD * rowsD, 2e9)), kZpMaxPosterTiles}));
      // Converted only after the limit above, so the counts fit the integer type.
      const int32_t cols = static_cast<int32_t>(colsD), rows = static_cast<int32_t>(rowsD);
      // Pixels per point of the page. The page is not rendered at poster size, so one poster point
      // covers s / f pixels.
      const double s = Scale(i);
      for (int32_t j = 0; j < rows; ++j) {
        for (int32_t c = 0; c < cols; ++c) {
          NewSheet(W, H);
          // Stands after NewSheet so that skipped tiles are still counted as sheets.
          if (!SheetFilled) continue;
          const ISkImage& img = Image(i);
          const double ox = c * (tileW - ov), oy = j * (tileH - ov);
          TRect part;
          // Start rounded down and end rounded up keep partly covered pixels in the tile; the end
          // is held to the image's edge, so the last tiles may be smaller.
          part.Left = static_cast<int32_t>(std::floor(ox * s / f));
          part.Top = static_cast<int32_t>(std::floor(oy * s / f));
          part.Right = static_cast<int32_t>(std::min<double>(img->Width(), std::ceil(ox * s / f + tileW * s / f)));
          part.Bottom = static_cast<int32_t>(std::min<double>(img->Height(), std::ceil(oy * s / f + tileH * s / f)));
          // The sheet has already been added and stays blank, which keeps the numbering intact.
          if (part.IsEmpty()) continue;
          ISkImage sub = img->MakeSubset(part);
          if (!sub) continue;
          AddImage(sub, kMargin, kMargin, part.Width() * f / s, part.Height() * f / s);
          // Two marks at each corner, running from 3 to 12 points outside the tile and so within
          // the margin of 18.
          if (Layout.CutMarks) {
            const double x0 = kMargin, y0 = kMargin, x1 = W - kMargin, y1 = H - kMargin;
            AddLine(x0 - 12, y0, x0 - 3, y0);
            AddLine(x0, y0 - 12, x0, y0 - 3);
            AddLine(x1 + 3, y0, x1 + 12, y0);
            AddLine(x1, y0 - 12, x1, y0 - 3);
            AddLine(x0 - 12, y1, x0 - 3, y1);
            AddLine(x0, y1 + 3, x0, y1 + 12);
            AddLine(x1 + 3, y1, x1 + 12, y1);
            AddLine(x1, y1 + 3, x1, y1 + 12);
          }
          // The caption lies in the bottom margin, 4 points below the tile. Tiles are numbered by
          // rows: with 3 columns and 3 rows the first tile of the second row is 4/9.
          if (Layout.PosterLabels)
            AddCaption(Format("%s – %s %d – %d/%d (%s %d, %s %d)",
                              {ATitle, ZpTr("S."), Pages[i] + 1, j * cols + c + 1, cols * rows, ZpTr("Zeile"), j + 1,
                               ZpTr("Spalte"), c + 1}),
                       kMargin, H - kMargin + 4);
        }
      }
      Release(i);
    }
  }
};

}  // namespace

bool ZpParsePageRanges(const std::string& AText, int32_t APageCount, std::vector<int32_t>& APages) {
  // Emptied first and filled only at the end, so a text that is refused leaves an empty list.
  APages.clear();
  std::string t;
  for (size_t i = 0; i < AText.size(); ++i) {
    const char c = AText[i];
    if (AText.compare(i, 3, "\xE2\x80\x93") == 0) {  // en dash
      t += '-';
      // The dash has three bytes: two are skipped here, the third by the loop. "1 – 3; 5" becomes
      // "1-3,5".
      i += 2;
    } else if (c == ';') {
      t += ',';
    } else if (c != ' ') {
      t += c;
    }
  }
  if (t.empty()) return false;
  std::vector<int32_t> pages;
  size_t start = 0;
  // The bound includes the end of the text; an empty part after a closing comma is skipped like
  // any other.
  while (start <= t.size()) {
    size_t comma = t.find(',', start);
    if (comma == std::string::npos) comma = t.size();
    const std::string part = t.substr(start, comma - start);
    start = comma + 1;
    if (part.empty()) continue;
    int32_t a = 0, b = 0;
    // Only the first dash splits, so "1-2-3" fails on its right part "2-3". An open side means the
    // first or last page: "3-" runs to the end, and "-" alone takes the whole document.
    const size_t dash = part.find('-');
    if (dash == std::string::npos) {
      if (!ParseWhole(part, a)) return false;
      b = a;
    } else {
      const std::string l = part.substr(0, dash), r = part.substr(dash + 1);
      if (l.empty())
        a = 1;
      else if (!ParseWhole(l, a))
        return false;
      if (r.empty())
        b = APageCount;
      else if (!ParseWhole(r, b))
        return false;
    }
    // A page outside the document refuses the whole text instead of being cut to the range.
    if (a < 1 || a > APageCount || b < 1 || b > APageCount) return false;
    // A falling range keeps its direction: "5-3" gives the indices 4, 3, 2. Repeated pages stay
    // repeated.
    if (a <= b)
      for (int32_t p = a; p <= b; ++p) pages.push_back(p - 1);
    else
      for (int32_t p = a; p >= b; --p) pages.push_back(p - 1);
  }
  if (pages.empty()) return false;
  APages = std::move(pages);
  return true;
}

std::vector<int32_t> ZpPrintPages(int32_t APageCount, TzpPrintRange ARange, const std::string& AText,
                                  int32_t ACurrentPage, TzpPrintSubset ASubset, bool AReverse) {
  std::vector<int32_t> pages;
  if (ARange == prCurrent) {
    // The count is tested first because std::clamp needs an upper bound that is not below the
    // lower one.
    pages.push_back(APageCount <= 0 ? 0 : std::clamp(ACurrentPage, 0, APageCount - 1));
  } else if (ARange == prPages) {
    if (!ZpParsePageRanges(AText, APageCount, pages)) return {};
  } else {
    for (int32_t i = 0; i < APageCount; ++i) pages.push_back(i);
  }
  // Odd and even go by the page number, not by the place in the list: even indices are odd pages.
  // From pages 2 to 4, psOddPages keeps page 3 (index 2).
  if (ASubset != psAllPages)
    std::erase_if(pages, [&](int32_t p) { return (p % 2 == 0) != (ASubset == psOddPages); });
  if (AReverse) std::reverse(pages.begin(), pages.end());
  return pages;
}

void ZpPrintGrid(const TzpPrintLayout& ALayout, int32_t APageCount, double APageWidth, double APageHeight,
                 int32_t& ACols, int32_t& ARows, bool& ALandscape) {
  if (ALayout.AllOnOne) {
    // Tries each column count in each permitted orientation and keeps the largest page scale. Two
    // 595 x 842 pages on paper of that size reach about 0.48 in portrait, stacked, but 0.66 side
    // by side in landscape, so the result is 2 x 1 landscape.
    const int32_t n = std::max(APageCount, 1);
    double best = -1;
    ACols = 1;
    ARows = 1;
    ALandscape = false;
    for (int orient = 0; orient < 2; ++orient) {
      const bool land = orient == 1;
      if ((!land && ALayout.Orientation == poLandscape) || (land && ALayout.Orientation == poPortrait)) continue;
      const double sw = land ? ALayout.SheetHeight : ALayout.SheetWidth;
      const double sh = land ? ALayout.SheetWidth : ALayout.SheetHeight;
      const double uw = sw - 36, uh = sh - 36;
      for (int32_t c = 1; c <= n; ++c) {
        // The rows needed, rounded up: 5 pages in 2 columns take 3 rows.
        const int32_t r = (n + c - 1) / c;
        const double scale = std::min((uw / c) / std::max(1.0, APageWidth), (uh / r) / std::max(1.0, APageHeight));
        // The small threshold lets a tie keep the earlier candidate: portrait before landscape,
        // fewer columns before more.
        if (scale > best + 1e-9) {
          best = scale;
          ACols = c;
          ARows = r;
          ALandscape = land;
        }
      }
    }
    return;
  }
  // A grid of one's own counts only when both numbers are given; otherwise PerSheet decides, and
  // an unlisted value gives 2 x 1.
  if (ALayout.Cols >= 1 && ALayout.Rows >= 1) {
    ACols = ALayout.Cols;
    ARows = ALayout.Rows;
  } else {
    switch (ALayout.PerSheet) {
      case 4: ACols = 2; ARows = 2; break;
      case 6: ACols = 3; ARows = 2; break;
      case 9: ACols = 3; ARows = 3; break;
      case 16: ACols = 4; ARows = 4; break;
      default: ACols = 2; ARows = 1; break;
    }
  }
  // Under automatic orientation 2 x 1 and 3 x 2 turn the sheet to landscape, while 2 x 2 stays
  // portrait.
  ALandscape = ALayout.Orientation == poLandscape || (ALayout.Orientation == poAuto && ACols > ARows);
}

std::unique_ptr<TzrRenderedReport> ZpBuildPrintSheets(TzpDocument* ADocument, const std::vector<int32_t>& APages,
                                                      int32_t ADpi, const TzpPrintLayout& ALayout,
                                                      int32_t ASheetIndex) {
  // The arrangements may therefore rely on at least one page.
  if (APages.empty()) return std::make_unique<TzrRenderedReport>(ADocument->Title());
  int32_t dpi = ADpi <= 0 ? 200 : ADpi;
  // Posters are held to 150 dpi, even when more is asked for.
  if (ALayout.Arrange == paPoster) dpi = std::min(dpi, 150);
  TSheetPlanner plan(ADocument, APages, ALayout, ASheetIndex);
  plan.Options = TpdfRenderOptions::Default();
  // Page sizes are in points, 72 to the inch, so 200 dpi means about 2.78 pixels per point.
  plan.Options.Scale = dpi / 72.0;
  plan.Options.Annotations = ALayout.Annotations;
  plan.Options.ForPrint = true;
  TpdfDocument* pdf = ADocument->Pdf();
  for (int32_t index : APages) {
    TpdfPage* page = pdf->GetPage(index);
    // A side of at least 1 keeps the divisions by page size from meeting zero.
    plan.Pw.push_back(std::max(1.0, page->ViewWidth()));
    plan.Ph.push_back(std::max(1.0, page->ViewHeight()));
  }
  plan.Images.resize(APages.size());
  plan.Report = std::make_unique<TzrRenderedReport>(ADocument->Title());
  switch (ALayout.Arrange) {
    case paMultiple: plan.Multiple(); break;
    case paBooklet: plan.Booklet(); break;
    case paPoster: plan.Poster(ADocument->Title()); break;
    default: plan.Normal(); break;
  }
  // The explicit move is needed because Report is a member of plan and not a local variable.
  return std::move(plan.Report);
}

std::unique_ptr<TzrRenderedReport> ZpBuildPrintReport(TzpDocument* ADocument, int32_t AFirst, int32_t ALast,
                                                      int32_t ADpi, const TzpPrintLayout& ALayout) {
  const int32_t count = ADocument->Pdf()->PageCount();
  const int32_t first = std::max(AFirst, 1);
  // The limits are one-based and inclusive, and a last page of 0 or beyond the end means the last
  // one. A first page after it leaves the list empty and gives a report without sheets.
  const int32_t last = (ALast <= 0 || ALast > count) ? count : ALast;
  std::vector<int32_t> pages;
  for (int32_t p = first; p <= last; ++p) pages.push_back(p - 1);
  return ZpBuildPrintSheets(ADocument, pages, ADpi, ALayout, -1);
}

std::unique_ptr<TzrRenderedReport> ZpBuildPrintReport(TzpDocument* ADocument, int32_t AFirst, int32_t ALast,
                                                      int32_t ADpi) {
  TpdfDocument* pdf = ADocument->Pdf();
  const int32_t count = pdf->PageCount();
  const int32_t first = std::max(AFirst, 1);
  const int32_t last = (ALast <= 0 || ALast > count) ? count : ALast;
  const double base = (ADpi < 1 ? 200 : ADpi) / 72.0;
  auto report = std::make_unique<TzrRenderedReport>(ADocument->Title());
  for (int32_t p = first; p <= last; ++p) {
    TpdfPage* page = pdf->GetPage(p - 1);
    TpdfRenderOptions o = TpdfRenderOptions::Default();
    o.Scale = PageScale(std::max(1.0, page->ViewWidth()), std::max(1.0, page->ViewHeight()), base);
    o.ForPrint = true;
    ISkImage img = PdfRenderPageImage(ADocument->Renderer(), p - 1, o);
    if (!img) throw Exception(ZpTrFmt("Seite %d konnte nicht gerendert werden.", {p}));
    // The sheet size is taken back from the rendered image, whose sides were rounded up to whole
    // pixels, so the image fills the sheet without distortion.
    const double w = img->Width() / o.Scale, h = img->Height() / o.Scale;
    TzrRenderedPage* sheet = report->AddPage(ZrPtToLength(w), ZrPtToLength(h));
    TzrDrawItem it;
    it.Kind = zdkImage;
    it.Width = sheet->Width();
    it.Height = sheet->Height();
    it.ImageData = PdfSkImageEncode(img, false, 0);
    if (it.ImageData.empty()) throw Exception(ZpTr("Seite konnte nicht als PNG kodiert werden."));
    sheet->Add(it);
  }
  return report;
}

void ZpPrintDirect(TzpDocument* ADocument, const TzpPrintLayout& ALayout,
                   const std::function<void(const std::string&)>& ADone) {
  TzrPrintSettings settings = TzrPrintSettings::Default();
  settings.JobName = ADocument->Title();
  settings.Monochrome = ALayout.Grayscale;
  {
    // The two zeros select the whole document. The block frees the report with its images before
    // ADone runs.
    std::unique_ptr<TzrRenderedReport> report = ZpBuildPrintReport(ADocument, 0, 0, 200, ALayout);
    ZrPrintReport(report.get(), settings);
  }
  // Reached only when building and printing raised no exception; the empty text is what a
  // completed run reports.
  if (ADone) ADone("");
}
