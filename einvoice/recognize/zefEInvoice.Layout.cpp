/*
 * Turns positioned text items into lines per page, top to bottom, each cut into words and
 * wider-spaced segments, and answers geometric questions about them. Coordinates grow upwards, so
 * a rectangle's Top is larger than its Bottom. Pages are added first, because Build matches items
 * to them by page index and drops items whose page was not added. Build cleans the text, takes the
 * median font size, lets BuildPage form each page's lines and runs FlagRepeated last, since that
 * step compares finished lines across pages. Lines belong to their page and are replaced by the
 * next Build, which invalidates line pointers handed out before.
 */
#include "einvoice/recognize/zefEInvoice.Layout.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <unordered_map>

#include "einvoice/recognize/zefEInvoice.Parse.h"
#include "platform/rtl/zefRtl.Character.h"
#include "platform/rtl/zefRtl.Math.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// The tolerance and the two gaps are multiples of a font size. This floor keeps them usable for
// items with a tiny or zero size: the baseline tolerance is then still 4 × 0.35 = 1.4.
constexpr double kMinFontSize = 4;
constexpr double kBaselineTolerance = 0.35;
constexpr double kOverlapShare = 0.6;
constexpr double kWordGap = 0.12;
constexpr double kSegmentGap = 0.9;
constexpr const char* kSegmentSeparator = "  ";
constexpr double kDefaultMedianFontSize = 10;
constexpr double kRepeatBands = 50;

// Reals that differ by a rounding error sort as equal.
bool RealLess(double A, double B) {
  // The tolerance grows with the smaller magnitude, about 8e-10 near 800, and 1e-12 is the floor
  // near zero.
  const double tol = std::max(1e-12, 1e-12 * std::min(std::fabs(A), std::fabs(B)));
  if (std::fabs(A - B) <= tol) return false;
  return A < B;
}

// A line while it is being collected. Items are borrowed pointers, valid only during Build;
// Baseline is the running mean of the items, R their union, and FontSize stays that of the first
// item.
struct TLineAcc {
  std::vector<const TeiTextItem*> Items;
  double Baseline = 0;
  double FontSize = 0;
  TeiRect R;
};

bool IsBlank(std::string_view AText) { return Trim(AText).empty(); }

}  // namespace

// ---- TeiRect -------------------------------------------------------------------

TeiRect TeiRect::Create(double ALeft, double ABottom, double ARight, double ATop) {
  return {std::min(ALeft, ARight), std::min(ABottom, ATop), std::max(ALeft, ARight), std::max(ABottom, ATop)};
}

// An empty rectangle is neutral, so its coordinates do not stretch the result.
TeiRect TeiRect::Union(const TeiRect& R) const {
  if (IsEmpty()) return R;
  if (R.IsEmpty()) return *this;
  return {std::min(Left, R.Left), std::min(Bottom, R.Bottom), std::max(Right, R.Right), std::max(Top, R.Top)};
}

double TeiRect::OverlapX(const TeiRect& R) const { return std::max(0.0, std::min(Right, R.Right) - std::max(Left, R.Left)); }

double TeiRect::OverlapY(const TeiRect& R) const { return std::max(0.0, std::min(Top, R.Top) - std::max(Bottom, R.Bottom)); }

// ---- TeiTextLine ---------------------------------------------------------------

int32_t TeiTextLine::SegmentAt(double X) const {
  // Both edges count as inside; an X in the gap between two segments gives -1.
  for (size_t i = 0; i < Segments.size(); ++i)
    if (Segments[i].R.Left <= X && X <= Segments[i].R.Right) return static_cast<int32_t>(i);
  return -1;
}

// Accepts the -1 of a failed SegmentAt and returns -1 again, as for the last segment. The size is
// cast to signed before subtracting, so a line without segments cannot wrap around.
int32_t TeiTextLine::NextSegment(int32_t ASegment) const {
  if (ASegment >= 0 && ASegment < static_cast<int32_t>(Segments.size()) - 1) return ASegment + 1;
  return -1;
}

std::string TeiTextLine::SegmentText(int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= static_cast<int32_t>(Segments.size())) return {};
  return Segments[static_cast<size_t>(AIndex)].Text;
}

// ---- TeiPageLayout -------------------------------------------------------------

TeiPageLayout::TeiPageLayout(int32_t AIndex, double AWidth, double AHeight)
    : Index(AIndex), Width(AWidth), Height(AHeight) {}

TeiPageLayout::~TeiPageLayout() = default;

// The window starts 1 unit inside the box, so a rule touching the text still counts: with Top 700
// and ADistance 5, y may be 699 to 705. The rule must also span more than half the box width,
// which leaves out short strokes and rules of a neighbouring column.
bool TeiPageLayout::RuleAbove(const TeiRect& R, double ADistance) const {
  for (const auto& rule : Rules) {
    if (!rule.Horizontal) continue;
    const double y = rule.R.CenterY();
    if (y >= R.Top - 1 && y <= R.Top + ADistance && rule.R.OverlapX(R) > 0.5 * R.Width()) return true;
  }
  return false;
}

bool TeiPageLayout::RuleBelow(const TeiRect& R, double ADistance) const {
  for (const auto& rule : Rules) {
    if (!rule.Horizontal) continue;
    const double y = rule.R.CenterY();
    if (y >= R.Bottom - ADistance && y <= R.Bottom + 1 && rule.R.OverlapX(R) > 0.5 * R.Width()) return true;
  }
  return false;
}

// Vertical rules are tested by whether they cross the middle height of the box, not by a share of
// overlap as horizontal ones are.
bool TeiPageLayout::RuleLeft(const TeiRect& R, double ADistance) const {
  const double cy = R.CenterY();
  for (const auto& rule : Rules) {
    if (rule.Horizontal) continue;
    const double x = rule.R.CenterX();
    if (x >= R.Left - ADistance && x <= R.Left + 1 && rule.R.Bottom <= cy && cy <= rule.R.Top) return true;
  }
  return false;
}

bool TeiPageLayout::RuleRight(const TeiRect& R, double ADistance) const {
  const double cy = R.CenterY();
  for (const auto& rule : Rules) {
    if (rule.Horizontal) continue;
    const double x = rule.R.CenterX();
    if (x >= R.Right - 1 && x <= R.Right + ADistance && rule.R.Bottom <= cy && cy <= rule.R.Top) return true;
  }
  return false;
}

std::string TeiPageLayout::Text() const {
  std::string s;
  for (const auto& line : FLines) {
    s += line->Text;
    s += '\n';
  }
  return s;
}

// The pointers are not owned by the caller. A line is returned whole even if only part of it lies
// in R; TextIn narrows the choice down to words.
std::vector<TeiTextLine*> TeiPageLayout::LinesIn(const TeiRect& R) const {
  std::vector<TeiTextLine*> r;
  for (const auto& line : FLines)
    if (line->R.Intersects(R)) r.push_back(line.get());
  return r;
}

std::string TeiPageLayout::TextIn(const TeiRect& R) const {
  std::string out;
  for (const auto& line : FLines) {
    if (!line->R.Intersects(R)) continue;
    std::string lineText;
    for (const auto& w : line->Words) {
      // The centre decides, so a word cut by the edge of R is taken whole or not at all.
      if (!R.Contains(w.R.CenterX(), w.R.CenterY())) continue;
      if (!lineText.empty()) lineText += ' ';
      lineText += w.Text;
    }
    if (lineText.empty()) continue;
    if (!out.empty()) out += '\n';
    out += lineText;
  }
  return out;
}

// Gives fractions of the page measured from its top left corner, so the vertical axis is mirrored.
// On a page of 600 × 800, left 60, bottom 700, right 300, top 780 becomes 0.1, 0.025, 0.5, 0.125:
// the old Top feeds the new Bottom, which keeps Bottom the smaller value. A page without a size
// returns R unchanged.
TeiRect TeiPageLayout::Normalize(const TeiRect& R) const {
  if (Width <= 0 || Height <= 0) return R;
  return {R.Left / Width, (Height - R.Top) / Height, R.Right / Width, (Height - R.Bottom) / Height};
}

TeiRect TeiPageLayout::Denormalize(const TeiRect& R) const {
  // Mirrors back, hence the crossed edges: on a page 800 high, Top 0.125 becomes Bottom 700 and
  // Bottom 0.025 becomes Top 780.
  return {R.Left * Width, Height - R.Top * Height, R.Right * Width, Height - R.Bottom * Height};
}

// ---- TeiDocumentLayout ---------------------------------------------------------

TeiDocumentLayout::TeiDocumentLayout() = default;
TeiDocumentLayout::~TeiDocumentLayout() = default;

TeiPageLayout* TeiDocumentLayout::AddPage(double AWidth, double AHeight) {
  // The index is the position in FPages, which items refer to by their Page. Pages are held by
  // pointer, so the returned address survives the adding of further pages.
  FPages.push_back(std::make_unique<TeiPageLayout>(static_cast<int32_t>(FPages.size()), AWidth, AHeight));
  return FPages.back().get();
}

// The items are needed only during the call, because words copy their text.
void TeiDocumentLayout::Build(std::span<const TeiTextItem> AItems) {
  std::unordered_map<int32_t, std::vector<const TeiTextItem*>> perPage;
  std::vector<double> sizes;
  // The text is cleaned here once, so that every rule sees plain spaces, dashes and letters; only
  // items with other than ASCII characters are copied (a deque keeps their addresses).
  std::deque<TeiTextItem> cleaned;
  for (const auto& original : AItems) {
    const TeiTextItem* p = &original;
    if (std::any_of(original.Text.begin(), original.Text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
      cleaned.push_back(original);
      cleaned.back().Text = EiCleanText(original.Text);
      p = &cleaned.back();
    }
    const TeiTextItem& item = *p;
    // Tested after cleaning, so an item that cleaning leaves blank is dropped too and does not
    // count towards the median size.
    if (IsBlank(item.Text)) continue;
    perPage[item.Page].push_back(&item);
    if (item.FontSize > 0) sizes.push_back(item.FontSize);
  }
  std::sort(sizes.begin(), sizes.end());
  // With an even count the upper middle value is taken: 8, 9, 10, 12 gives 10.
  FMedianFontSize = sizes.empty() ? kDefaultMedianFontSize : sizes[sizes.size() / 2];
  for (auto& page : FPages) {
    // Cleared for pages without items as well, so a second Build leaves no old lines behind.
    page->FLines.clear();
    auto it = perPage.find(page->Index);
    if (it != perPage.end()) BuildPage(*page, it->second);
  }
  FlagRepeated();
}

void TeiDocumentLayout::BuildPage(TeiPageLayout& APage, std::vector<const TeiTextItem*>& AItems) {
  // Stable sorts: items and lines with equal keys keep their input order, so a layout never
  // depends on the sort implementation.
  std::stable_sort(AItems.begin(), AItems.end(), [](const TeiTextItem* A, const TeiTextItem* B) {
    // The arguments are swapped because the higher baseline comes first; on equal baselines the
    // left edge decides.
    if (RealLess(B->Baseline, A->Baseline)) return true;
    if (RealLess(A->Baseline, B->Baseline)) return false;
    return RealLess(A->R.Left, B->R.Left);
  });

  // Every item was once compared with every line of its page. A line can only win when its
  // baseline lies within twice the largest tolerance, so the lines are indexed by baseline and
  // only that window is tested; the winner is the same as with the full scan.
  std::vector<TLineAcc> accs;
  // Maps each line's current mean baseline to its index in accs, and where[i] holds the entry of
  // line i. Both must change together with the baseline. Indices are stored because accs may move
  // its elements when it grows.
  std::multimap<double, size_t> byBaseline;
  std::vector<std::multimap<double, size_t>::iterator> where;
  // Largest font size of the lines so far; it bounds their tolerances because a line's FontSize
  // does not change after its creation.
  double maxAccSize = 0;
  for (const TeiTextItem* item : AItems) {
    // A hair wider than the largest qualifying distance, so rounding never hides a candidate.
    const double reach = 2 * kBaselineTolerance * std::max({maxAccSize, item->FontSize, kMinFontSize}) * (1 + 1e-9) + 1e-9;
    size_t best = SIZE_MAX;
    double bestDist = 0;
    for (auto it = byBaseline.lower_bound(item->Baseline - reach), end = byBaseline.upper_bound(item->Baseline + reach);
         it != end; ++it) {
      const TLineAcc& acc = accs[it->second];
      const double tol = std::max({acc.FontSize, item->FontSize, kMinFontSize}) * kBaselineTolerance;
      const double dist = std::fabs(acc.Baseline - item->Baseline);
      bool ok = dist <= tol;
      if (!ok) {
        const double smaller = std::min(item->R.Height(), acc.R.Height());
        ok = item->R.OverlapY(acc.R) > kOverlapShare * smaller && dist <= 2 * tol;
      }
      if (!ok) continue;
      // The map runs by baseline, not by creation, so a tie has to be given to the older line
      // explicitly.
      if (best == SIZE_MAX || dist < bestDist || (dist == bestDist && it->second < best)) {
        best = it->second;
        bestDist = dist;
      }
    }
    if (best == SIZE_MAX) {
      TLineAcc acc;
      acc.Items.push_back(item);
      acc.Baseline = item->Baseline;
      acc.FontSize = item->FontSize;
      acc.R = item->R;
      maxAccSize = std::max(maxAccSize, acc.FontSize);
      accs.push_back(std::move(acc));
      where.push_back(byBaseline.emplace(item->Baseline, accs.size() - 1));
    } else {
      TLineAcc& acc = accs[best];
      acc.Items.push_back(item);
      acc.R = acc.R.Union(item->R);
      const double n = static_cast<double>(acc.Items.size());
      // The item is already in Items, so n includes it: 700 followed by 703 gives (700 × 1 + 703)
      // / 2 = 701.5.
      acc.Baseline = (acc.Baseline * (n - 1) + item->Baseline) / n;
      // A map key cannot be changed in place, so the entry is removed and inserted again under the
      // new mean.
      byBaseline.erase(where[best]);
      where[best] = byBaseline.emplace(acc.Baseline, best);
    }
  }

  std::vector<size_t> order(accs.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // The means have moved since the lines were created, so creation order need not be top to bottom
  // any more.
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t A, size_t B) { return RealLess(accs[B].Baseline, accs[A].Baseline); });

  for (size_t ai : order) {
    TLineAcc& acc = accs[ai];
    // Items arrived by baseline first; the word gaps below need them from left to right.
    std::stable_sort(acc.Items.begin(), acc.Items.end(),
                     [](const TeiTextItem* A, const TeiTextItem* B) { return RealLess(A->R.Left, B->R.Left); });
    std::vector<TeiTextWord> words;
    const TeiTextItem* previous = nullptr;
    for (const TeiTextItem* item : acc.Items) {
      // The same text drawn twice at almost the same place (a shadow or a bold made by offset
      // printing) is read once: "PinewoodPinewood" would name nobody.
      if (previous && item->Text == previous->Text && !IsBlank(item->Text) &&
          item->R.OverlapX(previous->R) > 0.8 * std::min(item->R.Width(), previous->R.Width()) &&
          item->R.OverlapY(previous->R) > 0.8 * std::min(item->R.Height(), previous->R.Height()))
        continue;
      // Not reached for a skipped copy, so a third copy is compared with the one that was kept.
      previous = item;
      if (!words.empty()) {
        TeiTextWord& last = words.back();
        // At size 10 a gap up to 1.2 joins the pieces into one word; overlapping pieces have a
        // negative gap and join too.
        const bool close = item->R.Left - last.R.Right <= std::max(item->FontSize, kMinFontSize) * kWordGap;
        if (close && !item->Text.starts_with(' ') && !last.Text.ends_with(' ')) {
          last.Text += item->Text;
          last.R = last.R.Union(item->R);
          last.Bold = last.Bold && item->Bold;
          continue;
        }
      }
      TeiTextWord w{Trim(item->Text), item->R, item->FontSize, item->Bold};
      if (!w.Text.empty()) words.push_back(std::move(w));
    }
    if (words.empty()) continue;

    auto line = std::make_unique<TeiTextLine>();
    line->Page = APage.Index;
    line->Baseline = acc.Baseline;
    line->R = acc.R;
    // Dominant size: among classes of equal count the one that reached it first.
    std::map<int64_t, int32_t> counts;
    int64_t bestClass = 0;
    int32_t bestCount = 0;
    bool allBold = true;
    for (const auto& w : words) {
      // Sizes are grouped in half points, one vote per word: 9.8 and 10.2 both fall into class 20,
      // which is size 10.
      const int64_t cls = RoundHalfEven(2 * w.FontSize);
      const int32_t c = ++counts[cls];
      if (c > bestCount) {
        bestCount = c;
        bestClass = cls;
      }
      allBold = allBold && w.Bold;
    }
    line->FontSize = static_cast<double>(bestClass) / 2;
    line->Bold = allBold;

    // Needs the line's font size from above. At size 10 a gap up to 9 stays in the segment, and a
    // wider one, such as between table columns, opens a new one. The segment stores its first and
    // last word index, both inclusive.
    for (size_t j = 0; j < words.size(); ++j) {
      const TeiTextWord& w = words[j];
      if (!line->Segments.empty()) {
        TeiSegment& seg = line->Segments.back();
        if (w.R.Left - seg.R.Right <= std::max({w.FontSize, line->FontSize, kMinFontSize}) * kSegmentGap) {
          seg.Text += ' ';
          seg.Text += w.Text;
          seg.R = seg.R.Union(w.R);
          seg.LastWord = static_cast<int32_t>(j);
          continue;
        }
      }
      line->Segments.push_back({w.Text, w.R, static_cast<int32_t>(j), static_cast<int32_t>(j)});
    }
    for (size_t s = 0; s < line->Segments.size(); ++s) {
      if (s > 0) line->Text += kSegmentSeparator;
      line->Text += line->Segments[s].Text;
    }
    // Moved only now, because the segments were built from words.
    line->Words = std::move(words);
    // Equals the position in the page's FLines, counted from the top.
    line->Index = static_cast<int32_t>(APage.FLines.size());
    APage.FLines.push_back(std::move(line));
  }
}

void TeiDocumentLayout::FlagRepeated() {
  if (FPages.size() < 2) return;
  // The key joins the text pattern with the height on the page in steps of 1/50, so "Page 1 of 3"
  // and "Page 2 of 3" match at about the same height. Baseline 40 on a page 842 high gives 2.375,
  // band 2. Using the relative height lets pages of different size match.
  auto keyOf = [](const TeiPageLayout& page, const TeiTextLine& line) {
    return EiTextPattern(line.Text) + "|" + std::to_string(RoundHalfEven(line.Baseline / page.Height * kRepeatBands));
  };
  std::unordered_map<std::string, std::vector<int32_t>> pagesOf;
  for (const auto& page : FPages) {
    // The key divides by the height. Both passes skip the same pages, so each lookup in the second
    // one finds its entry.
    if (!(page->Height > 0)) continue;
    for (const auto& line : page->FLines) {
      auto& pages = pagesOf[keyOf(*page, *line)];
      // A page is entered once per key, so text standing twice on one page does not count as
      // repeated.
      if (std::find(pages.begin(), pages.end(), page->Index) == pages.end()) pages.push_back(page->Index);
    }
  }
  for (const auto& page : FPages) {
    if (!(page->Height > 0)) continue;
    for (const auto& line : page->FLines) line->Repeated = pagesOf[keyOf(*page, *line)].size() >= 2;
  }
}

std::string TeiDocumentLayout::Text() const {
  std::string s;
  for (const auto& page : FPages) {
    // Pages without lines at the start add no form feed, so form feeds do not give a page number.
    if (!s.empty()) s += '\f';
    s += page->Text();
  }
  return s;
}

int32_t TeiDocumentLayout::LineCount() const {
  int32_t n = 0;
  for (const auto& page : FPages) n += static_cast<int32_t>(page->FLines.size());
  return n;
}

// One page alone must reach 20 UTF-16 units, spaces included; two pages with 15 each give false.
bool TeiDocumentLayout::HasText() const {
  for (const auto& page : FPages) {
    size_t units = 0;
    for (const auto& line : page->FLines) units += Utf16UnitCount(line->Text);
    if (units >= 20) return true;
  }
  return false;
}

std::vector<TeiTextLine*> TeiDocumentLayout::AllLines() const {
  std::vector<TeiTextLine*> r;
  for (const auto& page : FPages)
    for (const auto& line : page->FLines) r.push_back(line.get());
  return r;
}

// Each digit becomes its own '#', so the digit count still matters: "Seite 9" gives "seite #",
// "Seite 12" gives "seite ##". Runs of blanks shrink to one space, which also evens out the double
// space between segments.
std::string EiTextPattern(std::string_view AText) {
  const std::string lower = UnicodeLowerCase(AText);
  std::string out;
  out.reserve(lower.size());
  bool inBlank = true;  // a run at the start is dropped
  size_t pos = 0;
  while (pos < lower.size()) {
    const size_t start = pos;
    const char32_t cp = Utf8Next(lower, pos);
    // Control characters count as blanks too.
    if (cp <= 0x20) {
      if (!inBlank) out += ' ';
      inBlank = true;
      continue;
    }
    inBlank = false;
    if (cp >= '0' && cp <= '9')
      out += '#';
    else
      out.append(lower, start, pos - start);
  }
  // Runs are already collapsed, so at most one space can be left at the end.
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}
