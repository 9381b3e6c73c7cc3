// Training samples from a confirmed draft: the recogniser's own preparation steps describe the
// document, so that a learner is taught with exactly what it is shown when it predicts.
#include <algorithm>
#include <array>

#include "einvoice/recognize/zefEInvoice.Learn.h"
#include "einvoice/recognize/zefEInvoice.Recognize.h"

namespace {

// A recogniser without template and learners, with an empty draft, prepared as far as the
// table header.
std::unique_ptr<TRecognizer> Prepared(const TeiDocumentLayout& ALayout) {
  auto r = std::make_unique<TRecognizer>(ALayout, nullptr, nullptr, nullptr);
  r->FInv = std::make_unique<TeiExtractedInvoice>();
  r->FInv->PageCount = static_cast<int32_t>(ALayout.Pages().size());
  r->DetectLanguage();
  r->FindTable();
  return r;
}

// Both pointers may be null. The page test also covers the use of the first page in
// EiPartySamples.
bool Usable(const TeiDocumentLayout* ALayout, const TeiExtractedInvoice* AInvoice) {
  return ALayout && AInvoice && ALayout->HasText() && !ALayout->Pages().empty();
}

double OverlapArea(const TeiRect& A, const TeiRect& B) { return A.OverlapX(B) * A.OverlapY(B); }
// Each side is clamped, since two negative sides would otherwise multiply to a positive area.
double Area(const TeiRect& A) { return std::max(0.0, A.Width()) * std::max(0.0, A.Height()); }

}  // namespace

// Gives one sample for each text block of the first page, labelled by comparing its rectangle with
// the places where the draft's seller and buyer fields were found.
std::vector<TeiLearnSample> EiPartySamples(const TeiDocumentLayout* ALayout, const TeiExtractedInvoice* AInvoice) {
  std::vector<TeiLearnSample> r;
  if (!Usable(ALayout, AInvoice)) return r;
  static constexpr std::array<TeiFieldKey, 4> kSeller = {fkSellerName, fkSellerStreet, fkSellerPostCode, fkSellerCity};
  static constexpr std::array<TeiFieldKey, 4> kBuyer = {fkBuyerName, fkBuyerStreet, fkBuyerPostCode, fkBuyerCity};
  TeiRect sellerRect, buyerRect;
  int32_t sellerPage = -1, buyerPage = -1;
  EiFieldsRect(*AInvoice, kSeller, sellerRect, sellerPage);
  EiFieldsRect(*AInvoice, kBuyer, buyerRect, buyerPage);
  // A negative page means the party has no known place. With neither placed, every block would be
  // taught as "other", so no samples are given.
  if (sellerPage < 0 && buyerPage < 0) return r;
  auto rec = Prepared(*ALayout);
  rec->BuildBlocks();
  const TeiPageLayout& page = *ALayout->Pages().front();
  for (const TRecognizer::TBlock& block : rec->FBlocks) {
    if (block.Page != 0) continue;
    TeiLearnSample s;
    s.Features = EiPartyFeatures(rec->LearnBlock(block), page.Width, page.Height, ALayout->MedianFontSize());
    // The seller is tested first, so a block that covers half of both rectangles counts as seller.
    if (block.Page == sellerPage && EiCoversHalf(block.R, sellerRect))
      s.ClassName = kEiClassSeller;
    else if (block.Page == buyerPage && EiCoversHalf(block.R, buyerRect))
      s.ClassName = kEiClassBuyer;
    else
      s.ClassName = kEiClassOther;
    r.push_back(std::move(s));
  }
  return r;
}

// Labels each header cell by vote: every located line field votes for the column its centre falls
// into, and the role with the most votes becomes the class.
std::vector<TeiLearnSample> EiColumnSamples(const TeiDocumentLayout* ALayout, const TeiExtractedInvoice* AInvoice) {
  std::vector<TeiLearnSample> r;
  if (!Usable(ALayout, AInvoice) || AInvoice->Lines().empty()) return r;
  auto rec = Prepared(*ALayout);
  // A header with a single cell has no columns to tell apart and gives no samples.
  if (!rec->FTableHeader || rec->FTableCells.size() < 2) return r;
  const TeiTextLine& header = *rec->FTableHeader;
  const std::vector<THeaderCell>& cells = rec->FTableCells;
  const auto texts = rec->ColumnSamples(header, cells);
  const double left = cells.front().R.Left;
  // At least 1 point, because the relative position below divides by it.
  const double width = std::max(1.0, cells.back().R.Right - left);
  // Indexed by line field key, so the order must follow those keys. Keys mapped to crNone cast no
  // vote.
  static constexpr std::array<TeiColumnRole, kEiLineKeyCount> kRoleOfKey = {
      crPosition, crDescription, crQuantity, crUnit, crUnitPrice, crNone, crDiscount, crNone, crVat, crAmount};
  for (size_t i = 0; i < cells.size(); ++i) {
    // Columns meet halfway between neighbouring header cells: cells at 50 to 100 and 140 to 180
    // meet at 120. The last column is open to the right, and a centre exactly on a border belongs
    // to the right-hand column.
    const double from = i == 0 ? 0.0 : (cells[i - 1].R.Right + cells[i].R.Left) / 2;
    const bool last = i + 1 == cells.size();
    const double to = last ? 0.0 : (cells[i].R.Right + cells[i + 1].R.Left) / 2;
    std::array<int32_t, crIgnore + 1> votes{};
    for (const auto& line : AInvoice->Lines())
      for (int32_t k = 0; k < kEiLineKeyCount; ++k) {
        const TeiColumnRole role = kRoleOfKey[static_cast<size_t>(k)];
        const TeiField& f = line->Fields[static_cast<size_t>(k)];
        // Positions compare only within one page, so lines continued on a page other than the
        // header's have no vote.
        if (role == crNone || !f.IsSet() || !f.Source.HasValue() || f.Source.Page != header.Page) continue;
        const double x = f.Source.R.CenterX();
        if (x >= from && (last || x < to)) ++votes[role];
      }
    TeiColumnRole best = crNone;
    // Only a strictly higher count replaces the best so far, so on a tie the role with the lower
    // value stays.
    for (int32_t role = crNone + 1; role <= crIgnore; ++role)
      if (votes[static_cast<size_t>(role)] > (best == crNone ? 0 : votes[best])) best = static_cast<TeiColumnRole>(role);
    if (best == crNone) {
      const auto& under = texts[i];
      // A column without votes is taught as one to ignore only if some text under it holds a
      // digit; otherwise it gives no sample.
      if (std::none_of(under.begin(), under.end(), [](const std::string& T) { return EiHasDigit(T); })) continue;
      best = crIgnore;
    }
    r.push_back(TeiLearnSample{EiColumnFeatures(cells[i].Text, texts[i], last, (cells[i].R.Left - left) / width),
                               EiColumnRoleName(best)});
  }
  return r;
}

// Gives a sample for each segment with a digit outside the table, labelled with the first located
// field whose source it overlaps.
std::vector<TeiLearnSample> EiFieldSamples(const TeiDocumentLayout* ALayout, const TeiExtractedInvoice* AInvoice) {
  std::vector<TeiLearnSample> r;
  if (!Usable(ALayout, AInvoice)) return r;
  std::vector<TeiFieldKey> located;
  for (int32_t k = 0; k < kEiFieldKeyCount; ++k) {
    const auto key = static_cast<TeiFieldKey>(k);
    const TeiField& f = AInvoice->Fields[key];
    if (EiIsLearnableField(key) && f.IsSet() && f.Source.HasValue()) located.push_back(key);
  }
  if (located.empty()) return r;
  auto rec = Prepared(*ALayout);
  const auto& pages = ALayout->Pages();
  // Only the first two pages are sampled.
  for (size_t p = 0; p < pages.size() && p <= 1; ++p) {
    const TeiPageLayout& page = *pages[p];
    for (const auto& linePtr : page.Lines()) {
      const TeiTextLine& line = *linePtr;
      if (rec->IsTableLine(&line)) continue;
      for (size_t s = 0; s < line.Segments.size(); ++s) {
        const TeiSegment& seg = line.Segments[s];
        if (!EiHasDigit(seg.Text)) continue;
        std::string cls = kEiClassOther;
        for (TeiFieldKey key : located) {
          const TeiFieldSource& src = AInvoice->Fields[key].Source;
          if (src.Page != line.Page) continue;
          const double q = OverlapArea(src.R, seg.R);
          // Measured against the smaller area, so a short value inside a long segment still
          // matches: 60 x 10 points within 200 x 10 overlap by 600, and 300 is enough. The test
          // for q > 0 keeps out empty rectangles, for which 0 >= 0 would hold.
          if (q > 0 && q >= 0.5 * std::min(Area(src.R), Area(seg.R))) {
            cls = EiFieldClassName(key);
            break;
          }
        }
        r.push_back(TeiLearnSample{
            EiFieldFeatures(rec->LearnSegment(line, static_cast<int32_t>(s)), page.Width, page.Height,
                            ALayout->MedianFontSize()),
            std::move(cls)});
      }
    }
  }
  return r;
}
