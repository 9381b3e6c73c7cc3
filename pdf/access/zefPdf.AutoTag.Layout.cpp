// Reading order, blocks, artifacts and headings of the tagger, and the page layout analysis.
#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "pdf/access/zefPdf.AutoTag.Detail.h"
#include "pdf/access/zefPdf.AutoTag.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/text/zefPdf.Font.h"
#include "pdf/text/zefPdf.Text.h"
#include "platform/rtl/zefRtl.Math.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace zef::pdf::autotag {

namespace {

using TLine = TTagger::TLine;
using TSpan = std::pair<double, double>;

// Merges the lines' horizontal extents, from left to right, into spans at least gutter apart. With
// gutter 12, lines at 50-200, 60-240 and 260-400 give the spans 50-240 and 260-400. A line that
// bridges the gap melts both into one.
std::vector<TSpan> Columns(const std::vector<TLine*>& lines, double gutter) {
  std::vector<TLine*> s = lines;
  std::stable_sort(s.begin(), s.end(), [](const TLine* a, const TLine* b) { return a->Box.Left < b->Box.Left; });
  std::vector<TSpan> spans;
  for (const TLine* l : s) {
    if (spans.empty() || l->Box.Left - spans.back().second >= gutter) spans.emplace_back(l->Box.Left, l->Box.Right);
    else spans.back().second = std::max(spans.back().second, l->Box.Right);
  }
  return spans;
}

// Returns -1 both for a line that overlaps no span and for one that overlaps two. OrderLines
// relies on the latter: a full-width line fits no column and so ends a multi-column region.
int32_t ColumnOf(const std::vector<TSpan>& spans, const TLine* l) {
  int32_t found = -1;
  for (size_t k = 0; k < spans.size(); ++k) {
    if (l->Box.Right > spans[k].first && l->Box.Left < spans[k].second) {
      if (found >= 0) return -1;
      found = static_cast<int32_t>(k);
    }
  }
  return found;
}

bool FitsColumns(const std::vector<TSpan>& spans, const std::vector<TLine*>& lines) {
  return std::all_of(lines.begin(), lines.end(), [&](const TLine* l) { return ColumnOf(spans, l) >= 0; });
}

void SortTopLeft(std::vector<TLine*>& lines) {
  std::stable_sort(lines.begin(), lines.end(), [](const TLine* a, const TLine* b) {
    return a->Box.Top > b->Box.Top || (a->Box.Top == b->Box.Top && a->Box.Left < b->Box.Left);
  });
}

// index must be the place the block has, or is about to get, in Page.Blocks, because the line
// keeps it as its link to the block.
void AddLine(TTagger::TBlock& b, TLine* l, int32_t index) {
  b.Lines.push_back(l);
  b.Box = BoxUnion(b.Box, l->Box);
  if (!b.Text.empty()) b.Text += u' ';
  b.Text += TrimLow(l->Text);
  l->Block = index;
}

std::u16string ZoneKey(int32_t zone, std::u16string_view text) {
  std::u16string key = zone == 1 ? u"1:" : zone == 2 ? u"2:" : u"0:";
  return key + TextShape(text);
}

// Joins a surrogate pair before the letter test: D835 DC00 gives 10000 + (35 << 10) + 0 = 1D400 in
// hex. The scan stops once enough letters are found.
int32_t LetterCount(std::u16string_view s, int32_t enough) {
  int32_t n = 0;
  for (size_t i = 0; i < s.size() && n < enough; ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    if (UnicodeIsLetter(c)) ++n;
  }
  return n;
}

}  // namespace

// Makes running headers comparable across pages: "Page 3 of 12" and "Page 7 of 12" both become
// "Page#of##", while page 10 gives "Page##of##" and counts as a different text.
std::u16string TextShape(std::u16string_view Text) {
  std::u16string out;
  out.reserve(Text.size());
  for (char16_t c : Text) {
    if (UnicodeIsDecimalDigit(c)) out += u'#';
    else if (!UnicodeIsWhiteSpace(c)) out += c;
  }
  return out;
}

// Blanks out the known words, then accepts digits, spaces and a few separators. "Page 3 of 12"
// passes, "Page 3 Summary" fails at its letters, and a text without a digit is no page number.
bool IsPageNumberText(std::u16string_view Text) {
  std::u16string t(TrimLow(Text));
  for (char16_t& c : t)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  static const std::u16string_view kWords[] = {u"seite", u"page", u"pagina", u"p\u00e1gina", u"strona",
                                               u"side",  u"sida", u"sivu",   u"von",         u"of",
                                               u"de",    u"di",   u"z",      u"af",          u"av"};
  for (std::u16string_view w : kWords) {
    for (size_t p = t.find(w); p != std::u16string::npos; p = t.find(w, p + 1)) t.replace(p, w.size(), u" ");
  }
  bool digit = false;
  for (char16_t c : t) {
    if (UnicodeIsDecimalDigit(c)) {
      digit = true;
      continue;
    }
    if (c > 0xFF) return false;
    if (c != u' ' && c != u'(' && c != u')' && c != u'-' && c != u'.' && c != u'/' && c != u'|' && c != 0x96 &&
        c != 0x97)
      return false;
  }
  return digit;
}

// Appends the lines to AOutput in reading order by recursive cutting. The lines are split into
// horizontal bands, neighbouring bands that share a column layout form a region, and each column
// of a region is ordered by itself, so the left column is read to its end before the next one
// starts. Beyond kMaxOrderDepth the lines are appended as they came, which bounds the recursion.
void TTagger::OrderLines(const std::vector<TLine*>& ALines, std::vector<TLine*>& AOutput, int32_t ADepth) {
  if (ALines.size() < 2 || ADepth > kMaxOrderDepth) {
    AOutput.insert(AOutput.end(), ALines.begin(), ALines.end());
    return;
  }
  double sum = 0;
  int32_t count = 0;
  for (const TLine* l : ALines) {
    if (l->Figure) continue;
    sum += l->Size;
    ++count;
  }
  // The column gap scales with the mean type size, figures left out: size 10 asks for 12. Without
  // any text line the size is taken as 6.
  const double h = count > 0 ? std::max(6.0, sum / count) : 6.0;
  const double gutter = 1.2 * h;

  std::vector<TLine*> sorted = ALines;
  std::stable_sort(sorted.begin(), sorted.end(), [](const TLine* a, const TLine* b) { return a->Box.Top > b->Box.Top; });
  std::vector<std::vector<TLine*>> bands;
  double floor = 0;
  for (TLine* l : sorted) {
    // floor is the lowest bottom edge in the band so far, so a tall item keeps the shorter lines
    // beside it in its band.
    if (bands.empty() || l->Box.Top < floor - 0.1) {
      bands.emplace_back();
      floor = l->Box.Bottom;
    } else {
      floor = std::min(floor, l->Box.Bottom);
    }
    bands.back().push_back(l);
  }

  size_t j = 0;
  while (j < bands.size()) {
    std::vector<TSpan> spans = Columns(bands[j], gutter);
    // A band with one column may be the start of a column of the layout below, such as a heading
    // above the left column. If it fits the next band's columns, it is read together with them.
    if (spans.size() <= 1 && j + 1 < bands.size()) {
      std::vector<TSpan> next = Columns(bands[j + 1], gutter);
      if (next.size() >= 2 && FitsColumns(next, bands[j])) spans = std::move(next);
    }
    if (spans.size() <= 1) {
      std::vector<TLine*> band = bands[j];
      SortTopLeft(band);
      AOutput.insert(AOutput.end(), band.begin(), band.end());
      ++j;
      continue;
    }
    std::vector<TLine*> region = bands[j];
    size_t i = j + 1;
    // The region grows downwards until a band has a line that crosses columns or lies in none. The
    // spans widen on the way, so later bands are tested against the widened columns.
    for (; i < bands.size() && FitsColumns(spans, bands[i]); ++i) {
      for (TLine* l : bands[i]) {
        region.push_back(l);
        // A line that overlaps two spans once they widened leaves them as they are.
        const int32_t k = ColumnOf(spans, l);
        if (k < 0) continue;
        spans[static_cast<size_t>(k)].first = std::min(spans[static_cast<size_t>(k)].first, l->Box.Left);
        spans[static_cast<size_t>(k)].second = std::max(spans[static_cast<size_t>(k)].second, l->Box.Right);
      }
    }
    std::vector<std::vector<TLine*>> lists(spans.size());
    // The column is looked up again because the spans may have widened since. A line that no
    // longer fits a single one goes to the first list, so that it isn't lost.
    for (TLine* l : region) {
      const int32_t k = ColumnOf(spans, l);
      lists[static_cast<size_t>(k < 0 ? 0 : k)].push_back(l);
    }
    for (const auto& list : lists)
      if (!list.empty()) OrderLines(list, AOutput, ADepth + 1);
    j = i;
  }
}

// A line must lie entirely within the top or bottom 8 % of the page. On a page from 0 to 842 that
// is 67.36, so zone 1 needs a bottom edge of at least 774.64 and zone 2 a top edge of at most
// 67.36.
int32_t TTagger::ZoneOf(const TPageInfo& Page, const TLine& L) const {
  const double h = Page.PageBox.Top - Page.PageBox.Bottom;
  if (L.Box.Bottom >= Page.PageBox.Top - 0.08 * h) return 1;
  if (L.Box.Top <= Page.PageBox.Bottom + 0.08 * h) return 2;
  return 0;
}

// Groups the ordered lines into blocks and appends one block per table region. It also adds to
// FZoneCount, which ClassifyBlocks reads, so it has to run for all pages before that.
void TTagger::BuildBlocks(TPageInfo& Page) {
  std::vector<TLine*> lines;
  lines.reserve(Page.Lines.size());
  for (const auto& l : Page.Lines) lines.push_back(l.get());
  std::vector<TLine*> ordered;
  ordered.reserve(lines.size());
  OrderLines(lines, ordered, 0);

  TBlock* cur = nullptr;
  const TLine* prev = nullptr;
  int32_t markerLen = 0;
  for (TLine* l : ordered) {
    const int32_t z = ZoneOf(Page, *l);
    const bool marker = IsListMarker(l->Text, markerLen);
    bool fresh = !cur || l->Figure || prev->Figure || l->Table >= 0 || prev->Table >= 0 || z != cur->Zone;
    if (!fresh) {
      const double big = std::max(l->Size, prev->Size);
      // For two lines of size 10 a new block starts at a gap above 6, at an indent above 15, or
      // when the line's top is more than 5 above the previous bottom, as after a jump to the next
      // column. Sizes 10 and 12 split (2 > 1.8); 10 and 11 stay together (1 < 1.65).
      fresh = std::fabs(l->Size - prev->Size) > 0.15 * big || l->Bold != prev->Bold ||
              prev->Box.Bottom - l->Box.Top > 0.6 * big || l->Box.Top > prev->Box.Bottom + 0.5 * l->Size ||
              l->Box.Left > prev->Box.Left + 1.5 * l->Size || l->Box.Right < prev->Box.Left || marker ||
              l->MarkOp >= 0;
    }
    if (fresh) {
      auto b = std::make_unique<TBlock>();
      b->Zone = z;
      b->Size = l->Size;
      b->Bold = l->Bold;
      if (l->Figure) {
        b->Kind = bkFigure;
      } else if (l->Table < 0) {
        if (marker || l->MarkOp >= 0) {
          b->Kind = bkListItem;
          b->MarkerOp = l->MarkOp;
        }
      } else {
        b->Kind = bkTable;
        b->Table = l->Table;
      }
      cur = Page.Blocks.emplace_back(std::move(b)).get();
    }
    AddLine(*cur, l, static_cast<int32_t>(Page.Blocks.size()) - 1);
    prev = l;
  }

  // Cells come after the flow blocks and are tied to their table by its index, which is how
  // WriteStructure finds them.
  for (size_t ti = 0; ti < Page.Tables.size(); ++ti) {
    const TTable& t = *Page.Tables[ti];
    for (size_t r = 0; r < t.Regions.size(); ++r) {
      std::vector<TLine*> pieces = t.CellLines[r];
      SortTopLeft(pieces);
      auto b = std::make_unique<TBlock>();
      b->Kind = bkCell;
      b->Table = static_cast<int32_t>(ti);
      b->Row = t.Regions[r][0];
      b->Col = t.Regions[r][1];
      b->RowSpan = t.Regions[r][2];
      b->ColSpan = t.Regions[r][3];
      b->IsTH = t.HeadRow && b->Row == 0;
      const int32_t index = static_cast<int32_t>(Page.Blocks.size());
      for (TLine* p : pieces) AddLine(*b, p, index);
      Page.Blocks.push_back(std::move(b));
    }
  }

  for (const auto& b : Page.Blocks) {
    if (b->Zone < 1 || b->Kind == bkFigure || b->Kind == bkTable || b->Kind == bkCell) continue;
    ++FZoneCount[ZoneKey(b->Zone, b->Text)];
  }
}

// Runs once, after the blocks of the last page are built, since body size, repeated texts and
// heading ranks are taken over all of FPages.
void TTagger::ClassifyBlocks() {
  auto considered = [](const TBlock& b) { return b.Kind != bkFigure && b.Kind != bkTable && b.Kind != bkCell; };
  // Sizes are weighed by text length in half-point steps: 9.9 and 10.1 share key 20, and long body
  // text outweighs a few large titles. Keys come in ascending order, so on a tie the smaller size
  // stays.
  std::map<int64_t, int64_t> weight;
  for (const auto& page : FPages)
    for (const auto& b : page->Blocks)
      if (considered(*b)) weight[RoundHalfEven(b->Size * 2)] += static_cast<int64_t>(b->Text.size());
  int64_t mode = 0, best = -1;
  for (const auto& [key, w] : weight) {
    if (w > best) {
      best = w;
      mode = key;
    }
  }
  FBodySize = std::max(4.0, static_cast<double>(mode) / 2);

  std::vector<int64_t> headingSizes;
  for (const auto& page : FPages) {
    for (const auto& bp : page->Blocks) {
      TBlock& b = *bp;
      if (!considered(b)) continue;
      if (b.Zone >= 1) {
        auto it = FZoneCount.find(ZoneKey(b.Zone, b.Text));
        // With a single page, repetition says nothing, so the page number test alone decides. That
        // is the case when PdfAnalyzePage is the caller.
        if ((it != FZoneCount.end() && it->second >= 2 && FPages.size() > 1) || IsPageNumberText(b.Text)) {
          b.Kind = bkArtifact;
          continue;
        }
      }
      if (b.Kind == bkListItem) continue;
      const std::u16string_view trimmed = TrimLow(b.Text);
      if (b.Lines.size() > 3 || b.Text.size() > 200 || trimmed.empty()) continue;
      // With body size 10, a block is a heading from 11.8 up, or from 9.8 up if it is one short
      // bold line without a closing full stop or comma. The two letters required keep large bare
      // numbers out.
      const bool bySize = b.Size >= 1.18 * FBodySize;
      const bool byBold = b.Bold && b.Lines.size() == 1 && b.Size >= 0.98 * FBodySize && b.Text.size() <= 90 &&
                          trimmed.back() != u'.' && trimmed.back() != u',';
      if ((bySize || byBold) && LetterCount(b.Text, 2) >= 2) {
        b.Kind = bkH;
        const int64_t key = RoundHalfEven(b.Size * 2);
        if (std::find(headingSizes.begin(), headingSizes.end(), key) == headingSizes.end()) headingSizes.push_back(key);
      }
    }
  }
  std::sort(headingSizes.begin(), headingSizes.end(), std::greater<int64_t>());
  // The level is the rank of the size, cut at 6, and goes at most one deeper than the previous
  // heading. With sizes 24, 18 and 14, a 14 right after the opening 24 has rank 3 but gets level
  // 2. The first heading gets 1 whatever its size, and prevLevel carries on across pages.
  int32_t prevLevel = 0;
  for (const auto& page : FPages) {
    for (const auto& b : page->Blocks) {
      if (b->Kind != bkH) continue;
      const int64_t key = RoundHalfEven(b->Size * 2);
      const auto r = std::find(headingSizes.begin(), headingSizes.end(), key) - headingSizes.begin();
      int32_t level = std::min(static_cast<int32_t>(r) + 1, 6);
      level = std::max(std::min(level, prevLevel + 1), 1);
      b->Level = level;
      prevLevel = level;
    }
  }
}

}  // namespace zef::pdf::autotag

// ---- Page layout analysis -------------------------------------------------------------------

using zef::pdf::autotag::TOpInfo;
using zef::pdf::autotag::TOpKind;
using zef::pdf::autotag::TTagger;

// Runs the analysis steps of TTagger::Run, in the same order, on one page and writes no structure.
// Body size and heading levels therefore reflect this page alone.
std::unique_ptr<TpdfPageLayout> PdfAnalyzePage(TpdfDocument* ADoc, int32_t APageIndex) {
  auto layout = std::make_unique<TpdfPageLayout>();
  layout->PageIndex = APageIndex;
  TTagger tagger(ADoc, TpdfAutoTagOptions::Default());
  TpdfTextExtractor extractor(ADoc);
  TpdfFontCache fonts(ADoc);

  TpdfPage* page = ADoc->GetPage(APageIndex);
  TTagger::TPageInfo& info = *tagger.FPages.emplace_back(std::make_unique<TTagger::TPageInfo>());
  info.Index = APageIndex;
  info.PageBox = page->CropBox();
  tagger.CapturePage(info, page);
  tagger.BuildLines(info, page, extractor);
  tagger.BuildBlocks(info);
  tagger.ClassifyBlocks();

  layout->Data = info.Data;
  layout->Ops.reserve(info.Ops.size());
  for (TOpInfo& o : info.Ops) {
    TpdfPageOp& p = layout->Ops.emplace_back();
    p.Name = std::move(o.Name);
    p.OpStart = o.OpStart;
    p.OpEnd = o.OpEnd;
    p.PathStart = o.PathStart;
    p.InBT = o.InBT;
    p.QDepth = o.QDepth;
    p.CTM = o.CTM;
    p.Fill = o.Fill;
    p.FontRes = o.FontRes;
    p.FontSize = o.FontSize;
    p.Box = o.Box;
    p.HasBox = o.HasBox;
    p.Text = std::move(o.Text);
  }

  TpdfDict* fontRes = ADoc->DictDict(page->Resources(), "Font");
  std::vector<bool> used(info.Ops.size(), false);
  for (const auto& bp : info.Blocks) {
    const TTagger::TBlock& b = *bp;
    if (b.Kind == TTagger::bkTable) continue;
    TpdfLayoutBlock lb;
    // Indexed by the block kind, so the order here has to follow that enum.
    static constexpr TpdfLayoutKind kKinds[] = {lkParagraph, lkHeading, lkListItem, lkFigure,
                                                lkArtifact,  lkTable,   lkCell};
    lb.Kind = kKinds[b.Kind];
    lb.Level = b.Level;
    lb.Box = b.Box;
    lb.Text = b.Text;
    lb.FontSize = b.Size;
    lb.Bold = b.Bold;
    if (b.Kind == TTagger::bkCell) {
      lb.Table = b.Table;
      lb.Row = b.Row;
      lb.Col = b.Col;
      lb.RowSpan = std::max(1, b.RowSpan);
      lb.ColSpan = std::max(1, b.ColSpan);
      lb.IsHeader = b.IsTH;
    }
    for (const TTagger::TLine* l : b.Lines) lb.Ops.insert(lb.Ops.end(), l->Ops.begin(), l->Ops.end());
    if (b.MarkerOp >= 0) lb.Ops.push_back(b.MarkerOp);
    for (int32_t i : lb.Ops) used[static_cast<size_t>(i)] = true;
    // The font is that of the first text operator in reading order, so it has to be found before
    // the sort below.
    for (int32_t i : lb.Ops) {
      const TOpInfo& o = info.Ops[static_cast<size_t>(i)];
      if (o.Kind != TOpKind::okText || o.FontRes.empty()) continue;
      if (TpdfFont* f = fonts.Get(ADoc->DictDict(fontRes, o.FontRes))) lb.FontName = f->BaseFont();
      break;
    }
    std::sort(lb.Ops.begin(), lb.Ops.end());
    if (lb.Ops.empty()) continue;
    if (b.Kind == TTagger::bkFigure) lb.Box = info.Ops[static_cast<size_t>(lb.Ops[0])].Box;
    layout->Blocks.push_back(std::move(lb));
  }
  // Painted operators that no block used become blocks of one operator each. A list marker was set
  // as used above and so doesn't appear here as a path.
  for (size_t i = 0; i < info.Ops.size(); ++i) {
    const TOpInfo& o = info.Ops[i];
    if (used[i] || !o.HasBox || o.InArtifact) continue;
    TpdfLayoutBlock lb;
    if (o.Kind == TOpKind::okPaint) lb.Kind = lkPath;
    else if (o.Kind == TOpKind::okImage) lb.Kind = lkImage;
    else if (o.Kind == TOpKind::okForm) lb.Kind = lkForm;
    else continue;
    lb.Box = o.Box;
    lb.Ops = {static_cast<int32_t>(i)};
    layout->Blocks.push_back(std::move(lb));
  }
  return layout;
}

// Boxes are widened by 2 on each side, so a hairline can still be hit. Text wins over graphics
// whatever the areas, so a paragraph is found before the frame around it. Within the same sort the
// smaller area wins, and on a tie the earlier block.
int32_t TpdfPageLayout::BlockAt(const TpdfPoint& P) const {
  auto isText = [](TpdfLayoutKind k) { return k == lkParagraph || k == lkHeading || k == lkListItem || k == lkCell; };
  auto area = [](const TpdfRect& r) { return (r.Right - r.Left) * (r.Top - r.Bottom); };
  int32_t result = -1;
  for (size_t i = 0; i < Blocks.size(); ++i) {
    const TpdfLayoutBlock& b = Blocks[i];
    if (b.Kind == lkTable || b.Kind == lkArtifact) continue;
    if (P.X < b.Box.Left - 2 || P.X > b.Box.Right + 2 || P.Y < b.Box.Bottom - 2 || P.Y > b.Box.Top + 2) continue;
    if (result < 0) {
      result = static_cast<int32_t>(i);
      continue;
    }
    const TpdfLayoutBlock& r = Blocks[static_cast<size_t>(result)];
    const bool ti = isText(b.Kind), tr = isText(r.Kind);
    if (ti != tr) {
      if (ti) result = static_cast<int32_t>(i);
    } else if (area(b.Box) < area(r.Box)) {
      result = static_cast<int32_t>(i);
    }
  }
  return result;
}
