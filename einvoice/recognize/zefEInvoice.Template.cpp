/*
 * Recognises the sender or form of an invoice from its page layout and keeps what was learned
 * about it. EiTemplateFromExtraction turns values with known positions into markers, field rules
 * with label anchors, and table columns; TeiTemplateStore keeps them as JSON in a storage or,
 * without one, in a folder. FindBest runs Match on the listed templates; Match lets Places move
 * the rules with their anchors, then checks labels and, failing that, the form through SameLayout.
 * Learning and matching both count labels with ForEachAnchorSpot, so stored anchor indexes depend
 * on its order.
 */
#include "einvoice/recognize/zefEInvoice.Template.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "einvoice/syntax/zefEInvoice.Oioubl.h"
#include "einvoice/recognize/zefEInvoice.Parse.h"
#include "einvoice/recognize/zefEInvoice.Supplier.h"
#include "platform/rtl/zefRtl.Files.h"
#include "platform/rtl/zefRtl.Hash.h"
#include "platform/rtl/zefRtl.Json.h"
#include "platform/rtl/zefRtl.Math.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace fs = std::filesystem;

namespace {

// Upper case without spaces, full stops and hyphens; line breaks stay.
std::string CompactForMatch(std::string_view AText) {
  // Marker values and document text pass through the same folding, so "DE 12.34" meets "de1234".
  // Since line breaks stay, an id that is split by one is not found.
  std::string out;
  out.reserve(AText.size());
  for (char c : AText) {
    if (c == ' ' || c == '.' || c == '-') continue;
    out += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
  }
  return out;
}

// Match and SameLayout skip the rules of these keys, so a totals field counts neither for nor
// against a template.
bool IsTotalsKey(TeiFieldKey K) {
  static constexpr TeiFieldKeys kTotals{fkNetTotal, fkAllowanceTotal, fkChargeTotal, fkTaxTotal,
                                        fkGrossTotal, fkPrepaid,        fkRounding,    fkPayable};
  return kTotals.Contains(K);
}

// Lenient reads: missing, null or unconvertible values give the default.
int32_t IntOf(const TJsonValue& AObject, std::string_view AName, int32_t ADefault) {
  const TJsonValue* v = AObject.Member(AName);
  int64_t out = 0;
  if (v == nullptr || !v->TryGetInt64(out)) return ADefault;
  // Reading 64 bits first lets a number that is too large end at the limit instead of the default:
  // 3000000000 becomes 2147483647.
  return static_cast<int32_t>(std::clamp<int64_t>(out, INT32_MIN, INT32_MAX));
}

double NumberOf(const TJsonValue& AObject, std::string_view AName, double ADefault) {
  const TJsonValue* v = AObject.Member(AName);
  double out = 0;
  return v != nullptr && v->TryGetDouble(out) ? out : ADefault;
}

bool BoolOf(const TJsonValue& AObject, std::string_view AName, bool ADefault) {
  const TJsonValue* v = AObject.Member(AName);
  return v != nullptr && v->IsBool() ? v->AsBool() : ADefault;
}

const TJsonValue* ArrayOf(const TJsonValue& AObject, std::string_view AName) {
  const TJsonValue* v = AObject.Member(AName);
  return v != nullptr && v->IsArray() ? v : nullptr;
}

// An entry that is no object makes the whole load fail; it is not skipped the way an unknown field
// name is.
const TJsonValue& ObjectItem(const TJsonValue& AArray, size_t AIndex) {
  const TJsonValue& v = AArray.Item(AIndex);
  if (!v.IsObject()) throw EInvalidCast("Ungültige Typumwandlung");
  return v;
}

const std::string kInvalidTemplate = "Keine gültige Lieferantenvorlage.";

// ASCII letters folded to upper case, everything else by UTF-16 code unit.
std::u16string NameSortKey(const std::string& AName) {
  // Comparing UTF-16 units differs from comparing UTF-8 bytes: characters stored as surrogate
  // pairs sort before U+E000 to U+FFFF.
  std::u16string s = Utf8ToUtf16(AName);
  for (char16_t& c : s)
    if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
  return s;
}

// The copy goes through the text form, so it holds just what ToJson writes and FromJson reads. A
// member added to the template without a JSON entry would be missing from the result of FindBest.
std::unique_ptr<TeiTemplate> CopyOf(const TeiTemplate& T) {
  auto copy = std::make_unique<TeiTemplate>();
  copy->LoadFromString(T.SaveToString());
  return copy;
}

std::string FileText(const std::string& AFileName) {
  const TBytes data = ReadAllBytes(AFileName);
  std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  // SaveToFile writes these three bytes in front; a file without them is taken as it is.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return std::string(text);
}

// A missing folder gives an empty list, and an error during the walk ends it with the files found
// so far. The extension is compared case-sensitively, and the order is whatever the file system
// yields.
std::vector<std::string> JsonFilesIn(const std::string& ADirectory) {
  std::vector<std::string> files;
  std::error_code ec;
  if (ADirectory.empty() || !fs::is_directory(ADirectory, ec)) return files;
  for (fs::directory_iterator it(ADirectory, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    if (p.extension() == ".json" && it->is_regular_file(ec)) files.push_back(p.string());
  }
  return files;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Model and matching

TeiTemplate::TeiTemplate() {
  // A new template gets its own id; loading replaces it, except when the JSON has no "id", in
  // which case this one stays.
  Id = LowerCase(OioublRandomGuid());
  Created = NowLocal();
  Modified = Created;
}

TeiTemplate::~TeiTemplate() = default;

// The rule is copied out, and a miss resets ARule to defaults. FromJson does not merge rules of
// one key; with duplicates the first one is returned here and replaced by SetRule.
bool TeiTemplate::RuleFor(TeiFieldKey AKey, TeiTemplateFieldRule& ARule) const {
  for (const TeiTemplateFieldRule& R : FRules)
    if (R.Key == AKey) {
      ARule = R;
      return true;
    }
  ARule = TeiTemplateFieldRule();
  return false;
}

void TeiTemplate::SetRule(const TeiTemplateFieldRule& ARule) {
  for (TeiTemplateFieldRule& R : FRules)
    if (R.Key == ARule.Key) {
      R = ARule;
      return;
    }
  FRules.push_back(ARule);
}

namespace zef::einvoice::detail {

// One label as anchors see it: a segment of a line, or the first words of one (a label set in the
// value's own segment, "Rechnungsart: 380"); each key once per segment.
struct TAnchorSpot {
  std::string Key;
  bool InSegment = false;  // the first words of a longer segment
  int32_t Page = 0;
  int32_t Line = 0;
  int32_t Segment = 0;
  TeiRect R;  // page coordinates
};

// The order of the visits is part of the stored data: AnchorIndex is a position in it. Pages,
// lines and segments come in layout order, and in each segment the whole text comes before its
// first words. Changing this, or which spots are visited, would make the anchors of saved
// templates point to other labels.
template <typename F>
void ForEachAnchorSpot(const TeiDocumentLayout& ALayout, F&& AVisit) {
  for (const auto& page : ALayout.Pages())
    for (const auto& line : page->Lines())
      for (size_t s = 0; s < line->Segments.size(); ++s) {
        const TeiSegment& seg = line->Segments[s];
        const int32_t words = static_cast<int32_t>(line->Words.size());
        if (std::string key = EiTemplateAnchorKey(seg.Text); !key.empty())
          AVisit(TAnchorSpot{std::move(key), false, page->Index, line->Index, static_cast<int32_t>(s), seg.R});
        // The first words of a segment that goes on with its value; labels are short.
        std::string text, last;
        TeiRect box = TeiRect::Empty();
        // Stopping before LastWord keeps the complete segment from being visited again as its own
        // beginning. For "Rechnungsart: 380" only the first word is tried.
        for (int32_t w = seg.FirstWord; w < seg.LastWord && w < seg.FirstWord + 6 && w < words; ++w) {
          const TeiTextWord& word = line->Words[static_cast<size_t>(w)];
          text += (text.empty() ? "" : " ") + word.Text;
          box = box.IsEmpty() ? word.R : box.Union(word.R);
          std::string key = EiTemplateAnchorKey(text);
          // A further word may add nothing to the key, such as a lone colon that is cut off again;
          // the spot must not be counted twice.
          if (key.empty() || key == last) continue;
          last = key;
          AVisit(TAnchorSpot{std::move(key), true, page->Index, line->Index, static_cast<int32_t>(s), box});
          // A key ends before the first digit, so longer beginnings would give the same key again.
          if (text.find_first_of("0123456789") != std::string::npos) break;
        }
      }
}

}  // namespace zef::einvoice::detail

namespace zef::einvoice::detail {

// What matching derives from a layout, made on first use and shared by the templates of one
// search.
struct TMatchCache {
  // The layout is held by reference and has to outlive the cache unchanged, since nothing derived
  // from it is computed twice. The members fill on first use without a lock, so one cache belongs
  // to one thread.
  explicit TMatchCache(const TeiDocumentLayout& ALayout) : Layout(ALayout) {}
  const TeiDocumentLayout& Layout;

  const std::string& Doc() {
    // A flag, not a test for empty text, keeps a document without text from being compacted again
    // for each template.
    if (!FHaveDoc) {
      FDoc = CompactForMatch(Layout.Text());
      FHaveDoc = true;
    }
    return FDoc;
  }
  // Patterns are compared for whole lines; a marker that is only part of a line's pattern does not
  // match.
  bool HasLinePattern(const std::string& APattern) {
    if (!FHavePatterns) {
      for (const TeiTextLine* L : Layout.AllLines()) FPatterns.insert(EiTextPattern(L->Text));
      FHavePatterns = true;
    }
    return FPatterns.count(APattern) != 0;
  }
  // Every label key of the layout with its spots in reading order.
  const std::vector<TAnchorSpot>* Spots(const std::string& AKey, bool AInSegment) {
    if (!FHaveSpots) {
      ForEachAnchorSpot(Layout, [&](TAnchorSpot&& A) {
        // The \x01 prefix keeps labels that open a longer segment apart from whole segments in the
        // same map, so an index counts spots of its own kind only, as EiTemplateAnchorOf does when
        // it learns one.
        FSpots[(A.InSegment ? "\x01" : "") + A.Key].push_back(std::move(A));
      });
      FHaveSpots = true;
    }
    const auto it = FSpots.find((AInSegment ? "\x01" : "") + AKey);
    // The map is not changed after its first filling, so the pointer stays valid as long as the
    // cache.
    return it == FSpots.end() ? nullptr : &it->second;
  }
  // L must be a line of this layout, because its page and line index choose the slot. The optional
  // tells a line not yet normalized from one whose normalized text is empty.
  const std::string& Normalized(const TeiTextLine& L) {
    if (FNormalized.empty()) FNormalized.resize(Layout.Pages().size());
    auto& page = FNormalized[L.Page];
    if (page.empty()) page.resize(Layout.Pages()[L.Page]->Lines().size());
    auto& slot = page[L.Index];
    if (!slot) slot = EiNormalizeText(L.Text);
    return *slot;
  }

 private:
  bool FHaveDoc = false;
  std::string FDoc;
  bool FHavePatterns = false;
  std::unordered_set<std::string> FPatterns;
  bool FHaveSpots = false;
  std::unordered_map<std::string, std::vector<TAnchorSpot>> FSpots;
  std::vector<std::vector<std::optional<std::string>>> FNormalized;
};

}  // namespace zef::einvoice::detail

using zef::einvoice::detail::TMatchCache;
using zef::einvoice::detail::TAnchorSpot;
using zef::einvoice::detail::ForEachAnchorSpot;

TeiTemplateMatch TeiTemplate::Match(const TeiDocumentLayout& ALayout) const {
  TMatchCache cache(ALayout);
  return Match(cache);
}

// Counts the sender's marks found in the document, then the labels that stand near their fields,
// and decides from both. Enough marks with fitting labels make the template applicable; marks with
// too few labels report a changed layout. Without enough marks, a form that fits by its labels and
// values can still be accepted, flagged LayoutOnly.
TeiTemplateMatch TeiTemplate::Match(TMatchCache& ACache) const {
  const TeiDocumentLayout& ALayout = ACache.Layout;
  TeiTemplateMatch M;
  for (const TeiTemplateMarker& marker : FMarkers) {
    ++M.Total;
    bool found = false;
    if (marker.Kind == mkText) {
      // Text marks are compared as line patterns, while ids are searched as compact text anywhere
      // in the document.
      found = ACache.HasLinePattern(EiTextPattern(marker.Value));
    } else {
      const std::string v = CompactForMatch(marker.Value);
      // An empty string is found in any text, so a mark that compacts to nothing has to be ruled
      // out first.
      found = !v.empty() && ACache.Doc().find(v) != std::string::npos;
    }
    if (found) ++M.Found;
  }
  const int32_t pageCount = static_cast<int32_t>(ALayout.Pages().size());
  const std::vector<TeiTemplatePlace> places = Places(ACache);
  // The labels of the rows this invoice prints too: an optional row left out (no anchor found)
  // says nothing about the form.
  int32_t formOk = 0, formTotal = 0;
  for (size_t i = 0; i < FRules.size(); ++i) {
    const TeiTemplateFieldRule& R = FRules[i];
    if (!R.Enabled || R.LabelText.empty() || R.Page < 0 || R.Page >= pageCount || IsTotalsKey(R.Key)) continue;
    ++M.LabelsTotal;
    // Labels of rows left out stay in LabelsTotal, which judges the sender's own template, but not
    // in formTotal, which judges the form alone.
    if (!places[i].AnchorMissing) ++formTotal;
    // The label is looked for where the value now stands: moved with its anchor.
    TeiRect S = places[i].Region;
    // Regions are fractions of the page with y growing upwards. The box reaches 0.35 of the width
    // to the left, 0.06 down and 0.03 up, and is held within the page: a left edge at 0.50 becomes
    // 0.15, one at 0.20 becomes 0.
    S.Left = std::max(0.0, S.Left - 0.35);
    S.Bottom = std::max(0.0, S.Bottom - 0.06);
    S.Top = std::min(1.0, S.Top + 0.03);
    // The page is that of the moved place, which can differ from R.Page; Denormalize turns the
    // fractions into the page units LinesIn works with.
    const TeiPageLayout& page = *ALayout.Pages()[places[i].Page];
    for (const TeiTextLine* L : page.LinesIn(page.Denormalize(S)))
      if (ACache.Normalized(*L).find(R.LabelText) != std::string::npos) {
        ++M.LabelsOk;
        if (!places[i].AnchorMissing) ++formOk;
        break;
      }
  }
  // One mark is enough for a template that has only one, otherwise two are needed: totals of 0, 1
  // and 5 give 1, 1 and 2. A template without marks therefore never passes by marks.
  const int32_t need = std::clamp(M.Total, 1, 2);
  // Three quarters of the labels must stand, in integers: 3 of 4 fits (12 >= 12), 2 of 3 does not
  // (8 < 9). No labels at all counts as fitting.
  const bool labelsFit = M.LabelsTotal == 0 || 4 * M.LabelsOk >= 3 * M.LabelsTotal;
  M.Applicable = M.Found >= need && M.Found >= 1 && labelsFit;
  M.LayoutChanged = M.Found >= 1 && M.LabelsTotal >= 1 && 4 * M.LabelsOk < 3 * M.LabelsTotal;
  // Another sender's invoice of the same layout (the same program or form, other data): none of
  // the sender's marks is there, but the places of the template's fields hold values of their
  // kinds and its labels stand where they stood.
  // Marks of the form itself (a heading every invoice of it prints) may be there.
  const bool formFits = formTotal == 0 || 4 * formOk >= 3 * formTotal;
  // Found < need keeps out a sender whose marks are proven but whose labels moved; that case stays
  // LayoutChanged.
  if (!M.Applicable && M.Found < need && formFits && SameLayout(ACache)) {
    M.Applicable = true;
    M.LayoutOnly = true;
    M.LayoutChanged = false;
  }
  return M;
}

// Gives the text of the first line with a word in B, from that word to the end of its segment, or
// an empty string. AR grows by the boxes of the words taken, so it should come in empty. AWhole
// tells whether the text starts its segment or follows a word ending in a colon, meaning that no
// part of the value was left out in front.
std::string EiTemplateValueText(const TeiPageLayout& APage, const TeiRect& B, TeiRect& AR, bool* AWhole) {
  if (AWhole) *AWhole = false;
  for (const TeiTextLine* line : APage.LinesIn(B)) {
    const auto& words = line->Words;
    int32_t first = -1, last = -1;
    for (int32_t i = 0; i < static_cast<int32_t>(words.size()); ++i) {
      // A word of a longer value begins in the place and reaches out of it.
      const TeiRect& w = words[static_cast<size_t>(i)].R;
      // Later words must have their centre in the place; only the first may merely begin there, so
      // that a longer value than the template saw is still caught.
      if (B.Contains(w.CenterX(), w.CenterY()) || (first < 0 && B.Contains(w.Left + 1, w.CenterY()))) {
        if (first < 0) first = i;
        last = i;
      }
    }
    if (first < 0) continue;
    // The end moves to the end of the segment. A place learned from a short name thus still gives
    // a longer name in full.
    for (const TeiSegment& seg : line->Segments)
      if (seg.FirstWord <= last && seg.LastWord >= last) {
        if (AWhole)
          *AWhole = seg.FirstWord <= first && (seg.FirstWord == first || words[static_cast<size_t>(first - 1)].Text.ends_with(":"));
        last = seg.LastWord;
        break;
      }
    std::string text;
    for (int32_t i = first; i <= last && i < static_cast<int32_t>(words.size()); ++i) {
      if (!text.empty()) text += ' ';
      text += words[static_cast<size_t>(i)].Text;
      AR = AR.IsEmpty() ? words[static_cast<size_t>(i)].R : AR.Union(words[static_cast<size_t>(i)].R);
    }
    return text;
  }
  return {};
}

// Uses the same enlarged box as Match, but around the region stored in the rule, without moving it
// by its anchor.
bool EiTemplateLabelInPlace(const TeiDocumentLayout& ALayout, const TeiTemplateFieldRule& ARule) {
  if (ARule.LabelText.empty() || ARule.Page < 0 || ARule.Page >= static_cast<int32_t>(ALayout.Pages().size()))
    return false;
  TeiRect S = ARule.Region;
  S.Left = std::max(0.0, S.Left - 0.35);
  S.Bottom = std::max(0.0, S.Bottom - 0.06);
  S.Top = std::min(1.0, S.Top + 0.03);
  const TeiPageLayout& page = *ALayout.Pages()[static_cast<size_t>(ARule.Page)];
  for (const TeiTextLine* L : page.LinesIn(page.Denormalize(S)))
    if (EiNormalizeText(L->Text).find(ARule.LabelText) != std::string::npos) return true;
  return false;
}


namespace {

std::string CutLabel(std::string AText) {
  // Cutting at the first digit separates a label from its value or rate: "USt. 19 %" becomes "USt.
  // ", then "USt" once the blank and the full stop are gone. Text that begins with a digit gives
  // nothing.
  const size_t digit = AText.find_first_of("0123456789");
  if (digit != std::string::npos) AText.resize(digit);
  AText = Trim(AText);
  while (!AText.empty() && (AText.back() == ':' || AText.back() == ' ' || AText.back() == '#' || AText.back() == '.'))
    AText.pop_back();
  return AText;
}

}  // namespace

std::string EiTemplateAnchorKey(std::string_view AText) {
  const std::string key = CutLabel(EiNormalizeText(AText));
  size_t letters = 0;
  // Counts bytes, not characters, so one two-byte UTF-8 letter already reaches the minimum of two.
  // The unsigned type keeps isalpha defined for bytes from 0x80 on.
  for (unsigned char c : key) letters += std::isalpha(c) || c >= 0x80;
  return letters >= 2 ? key : std::string();
}

// Ties a value to the label it belongs to: the nearest one to its left in the same line, else a
// header above it. The label is then numbered among those of the same key in the whole document,
// which lets Places find it again after it moved. Without a label the result is false and only
// AnchorCount is set, to 0.
bool EiTemplateAnchorOf(const TeiDocumentLayout& ALayout, int32_t APage, const TeiRect& AValue,
                        TeiTemplateFieldRule& ARule) {
  if (APage < 0 || APage >= static_cast<int32_t>(ALayout.Pages().size()) || AValue.IsEmpty()) return false;
  const TeiPageLayout& page = *ALayout.Pages()[static_cast<size_t>(APage)];
  // The spot chosen: its line, segment and key.
  int32_t lineIndex = -1, segIndex = -1;
  bool inSegment = false;
  std::string key;
  for (const TeiTextLine* line : page.LinesIn(AValue)) {
    // A line that merely touches the box is passed over; it has to cover more than half of the
    // value's height.
    if (line->R.OverlapY(AValue) <= 0.5 * AValue.Height()) continue;
    int32_t first = -1;
    for (int32_t w = 0; w < static_cast<int32_t>(line->Words.size()); ++w) {
      const TeiRect& r = line->Words[static_cast<size_t>(w)].R;
      if (AValue.Contains(r.CenterX(), r.CenterY())) {
        first = w;
        break;
      }
    }
    if (first < 0) continue;
    for (size_t s = 0; s < line->Segments.size(); ++s) {
      const TeiSegment& seg = line->Segments[s];
      // Segments that start with or after the value cannot be its label. The loop runs from left
      // to right, so the last one accepted is the nearest.
      if (seg.FirstWord >= first) break;
      std::string text;
      for (int32_t w = seg.FirstWord; w <= seg.LastWord && w < first; ++w)
        text += (text.empty() ? "" : " ") + line->Words[static_cast<size_t>(w)].Text;
      // A segment that ends before the value is a label of its own. If it contains the value, just
      // the words in front count: for "Rechnungsart: 380" with the value 380 that is
      // "Rechnungsart:", and the anchor is marked as in-segment.
      const std::string k = EiTemplateAnchorKey(seg.LastWord < first ? seg.Text : text);
      if (k.empty()) continue;
      // The nearest label left of the value wins.
      key = k;
      lineIndex = line->Index;
      segIndex = static_cast<int32_t>(s);
      inSegment = seg.LastWord >= first;
    }
    // Only the first line that holds a word of the value is examined, even when the value spans
    // more.
    break;
  }
  if (key.empty()) {
    // A header over its value: the nearest line above with a label over the value.
    const double reach = 2.5 * std::max(ALayout.MedianFontSize(), 6.0);
    // The strip is as wide as the value and rises 2.5 font sizes from its top, with 6 as the least
    // size: a median of 10 gives 25 units.
    const TeiRect above = TeiRect::Create(AValue.Left, AValue.Top, AValue.Right, AValue.Top + reach);
    double nearest = std::numeric_limits<double>::max();
    for (const TeiTextLine* line : page.LinesIn(above)) {
      // The value's own line also touches the strip and must not become its header.
      if (line->R.CenterY() <= AValue.Top) continue;
      for (size_t s = 0; s < line->Segments.size(); ++s) {
        const TeiSegment& seg = line->Segments[s];
        if (seg.R.OverlapX(AValue) <= 0) continue;
        const std::string k = EiTemplateAnchorKey(seg.Text);
        // Measured from the top of the value to the bottom of the line, so the lowest header above
        // wins.
        const double d = line->R.Bottom - AValue.Top;
        if (k.empty() || d >= nearest) continue;
        nearest = d;
        key = k;
        lineIndex = line->Index;
        segIndex = static_cast<int32_t>(s);
      }
    }
  }
  if (key.empty()) return false;
  // Which of the labels of that key it is, counted in reading order.
  int32_t index = 0;
  bool found = false;
  int32_t count = 0;
  // The same walk fills TMatchCache::Spots, and the same filter on key and kind applies, so the
  // index found here is the position in that list. Counting goes on after the hit because the
  // total is stored too: the third of four labels gets index 2 and count 4.
  ForEachAnchorSpot(ALayout, [&](TAnchorSpot&& A) {
    if (A.Key != key || A.InSegment != inSegment) return;
    ++count;
    if (found) return;
    if (A.Page == APage && A.Line == lineIndex && A.Segment == segIndex) {
      found = true;
      ARule.AnchorText = key;
      ARule.AnchorIndex = index;
      ARule.AnchorInSegment = inSegment;
      ARule.AnchorPage = APage;
      // Stored as page fractions, because Places subtracts this box from the label's normalized
      // box in the new document.
      ARule.AnchorBox = page.Normalize(A.R);
      return;
    }
    ++index;
  });
  ARule.AnchorCount = found ? count : 0;
  return found;
}

std::vector<TeiTemplatePlace> TeiTemplate::Places(const TeiDocumentLayout& ALayout) const {
  TMatchCache cache(ALayout);
  return Places(cache);
}

// Gives one place for each rule, in the order of the rules; Match and SameLayout rely on this when
// they use the rule's index. A rule without an anchor keeps its stored page and region.
std::vector<TeiTemplatePlace> TeiTemplate::Places(TMatchCache& ACache) const {
  const auto& pages = ACache.Layout.Pages();
  std::vector<TeiTemplatePlace> places;
  places.reserve(FRules.size());
  for (const TeiTemplateFieldRule& R : FRules) {
    TeiTemplatePlace P;
    P.Page = R.Page;
    P.Region = R.Region;
    if (!R.AnchorText.empty() && R.AnchorIndex >= 0) {
      const std::vector<TAnchorSpot>* spots = ACache.Spots(R.AnchorText, R.AnchorInSegment);
      // With fewer labels of that key than the index needs, the place stays where the template had
      // it and is marked AnchorMissing.
      if (spots && R.AnchorIndex < static_cast<int32_t>(spots->size())) {
        const TAnchorSpot& A = (*spots)[static_cast<size_t>(R.AnchorIndex)];
        // The same label on the next line or the one before: one row of a breakdown by rates
        // ("USt. 19 %" over "USt. 7 %"), not the total the template saw.
        for (const TAnchorSpot& B : *spots)
          if (&B != &A && B.Page == A.Page && std::abs(B.Line - A.Line) == 1) P.Repeated = true;
        // The shift is the distance between the label's lower left corner then and now. A label
        // that sank from 0.40 to 0.35 moves a region of 0.39 to 0.41 down to 0.34 to 0.36.
        const TeiRect now = pages[static_cast<size_t>(A.Page)]->Normalize(A.R);
        const double dx = now.Left - R.AnchorBox.Left, dy = now.Bottom - R.AnchorBox.Bottom;
        // The last of its labels, and the invoice prints more of them: a row of a block repeated
        // per VAT rate, which holds the total only while there is one rate.
        if (R.AnchorCount > 0 && R.AnchorIndex == R.AnchorCount - 1 &&
            static_cast<int32_t>(spots->size()) > R.AnchorCount)
          P.Repeated = true;
        // The label may stand on another page than in the template, and the value is then expected
        // there as well.
        P.Page = A.Page;
        P.Region = TeiRect::Create(R.Region.Left + dx, R.Region.Bottom + dy, R.Region.Right + dx, R.Region.Top + dy);
        P.Anchored = true;
      } else {
        P.AnchorMissing = true;
      }
    }
    places.push_back(P);
  }
  return places;
}

bool TeiTemplate::SameLayout(const TeiDocumentLayout& ALayout) const {
  TMatchCache cache(ALayout);
  return SameLayout(cache);
}

// Judges the form alone, without marks or label texts: each place that should be filled must hold
// a value of the field's kind, set flush with the region on the left or right. It works on the
// places moved by their anchors.
bool TeiTemplate::SameLayout(TMatchCache& ACache) const {
  const TeiDocumentLayout& ALayout = ACache.Layout;
  const int32_t pageCount = static_cast<int32_t>(ALayout.Pages().size());
  const std::vector<TeiTemplatePlace> where = Places(ACache);
  int32_t places = 0, held = 0;
  for (size_t i = 0; i < FRules.size(); ++i) {
    const TeiTemplateFieldRule& R = FRules[i];
    if (!R.Enabled || R.Page < 0 || R.Page >= pageCount || R.Region.Right <= R.Region.Left || IsTotalsKey(R.Key))
      continue;
    // A row this invoice leaves out is no evidence against the form; a value at the template's
    // own place is evidence for it.
    const bool optional = where[i].AnchorMissing;
    if (!optional) ++places;
    const TeiPageLayout& page = *ALayout.Pages()[static_cast<size_t>(where[i].Page)];
    const TeiRect d = page.Denormalize(where[i].Region);
    TeiRect box = TeiRect::Empty();
    // A small margin of 2 units sideways and 1 up and down catches words that sit on the edge of
    // the region.
    const std::string text = Trim(EiTemplateValueText(page, TeiRect::Create(d.Left - 2, d.Bottom - 1, d.Right + 2, d.Top + 1), box));
    // An empty place was already counted above unless its anchor is missing, so it lowers the
    // share of places held.
    if (text.empty()) continue;
    bool fits = true;
    switch (R.Key) {
      case fkIssueDate:
      case fkDueDate:
      case fkDeliveryDate:
      case fkPeriodStart:
      case fkPeriodEnd: {
        // The date alone, after its label or as the last words of the place.
        std::string iso;
        const size_t colon = text.rfind(':');
        std::vector<std::string> words;
        for (size_t pos = 0; pos < text.size();) {
          const size_t end = std::min(text.find(' ', pos), text.size());
          if (end > pos) words.push_back(text.substr(pos, end - pos));
          pos = end + 1;
        }
        fits = EiParseAnyDate(text, iso) || (colon != std::string::npos && EiParseAnyDate(Trim(text.substr(colon + 1)), iso));
        // Tries the last word, then the last two, then the last three, so that a date written as
        // day, month name and year is met behind other words.
        for (size_t n = 1; n <= 3 && n <= words.size() && !fits; ++n) {
          std::string tail;
          // This i hides the rule index of the outer loop; where[i] and FRules[i] must not be used
          // inside it.
          for (size_t i = words.size() - n; i < words.size(); ++i) tail += (tail.empty() ? "" : " ") + words[i];
          fits = EiParseAnyDate(tail, iso);
        }
        break;
      }
      case fkNumber:
      case fkIban:
      case fkSellerVatId:
      case fkBuyerVatId:
      case fkSellerTaxNumber:
      case fkSellerPostCode:
      case fkBuyerPostCode:
      case fkSellerCity:
      case fkBuyerCity:
      case fkSellerStreet:
      case fkBuyerStreet:
      case fkCustomerNumber:
      case fkOrderReference:
        // Text is not empty here, so this asks for at least one digit.
        fits = !EiHasNoDigits(text);
        break;
      case fkSellerName:
      case fkBuyerName:
        fits = text.find(':') == std::string::npos;
        break;
      default: break;
    }
    // A value of the form begins where the template's did, or ends there when set flush right.
    fits = fits && (std::abs(box.Left - d.Left) < 3 || std::abs(box.Right - d.Right) < 3);
    if (fits) {
      ++held;
      // A row whose anchor is missing enters the total only when its value is there, and so can
      // only help.
      places += optional;
    }
  }
  // At least 6 places are needed, and nine tenths of them must hold: 9 of 10 passes, 5 of 6 does
  // not (50 < 54).
  return places >= 6 && 10 * held >= 9 * places;
}

// ---------------------------------------------------------------------------------------------
// JSON form

TJsonValue EiRectToJson(const TeiRect& R) {
  TJsonValue a = TJsonValue::Array();
  for (double v : {R.Left, R.Bottom, R.Right, R.Top}) a.Add(TJsonValue::Number(v));
  return a;
}

// A missing value or one that is no array of four gives an empty rectangle, while four entries
// with a non-number among them raise an error. The order is left, bottom, right, top, as
// EiRectToJson writes it.
TeiRect EiRectFromJson(const TJsonValue* AValue) {
  if (AValue == nullptr || !AValue->IsArray() || AValue->Count() != 4) return TeiRect::Empty();
  double v[4];
  for (size_t i = 0; i < 4; ++i)
    if (!AValue->Item(i).TryGetDouble(v[i])) throw EConvertError("Ungültige Koordinate in der Lieferantenvorlage");
  return TeiRect::Create(v[0], v[1], v[2], v[3]);
}

TJsonValue TeiTemplate::ToJson() const {
  TJsonValue o = TJsonValue::Object();
  o.Add("schema", TJsonValue::String(kEiTemplateSchema));
  o.Add("id", TJsonValue::String(Id));
  o.Add("name", TJsonValue::String(Name));
  o.Add("version", TJsonValue::Integer(Version));
  o.Add("created", TJsonValue::String(EiLocalIsoText(Created)));
  o.Add("modified", TJsonValue::String(EiLocalIsoText(Modified)));
  o.Add("decimalComma", TJsonValue::Bool(DecimalComma));
  o.Add("usDates", TJsonValue::Bool(UsDates));
  o.Add("language", TJsonValue::String(Language));
  o.Add("tableTop", TJsonValue::Number(TableTop));
  o.Add("tablePage", TJsonValue::Integer(TablePage));
  o.Add("tableBottomLabel", TJsonValue::String(TableBottomLabel));
  o.Add("followPageTop", TJsonValue::Number(FollowPageTop));
  o.Add("hasHeaderRow", TJsonValue::Bool(HasHeaderRow));
  o.Add("documentType", TJsonValue::String(DocumentType));
  o.Add("vatCategory", TJsonValue::String(VatCategory));
  o.Add("vatExemptionReason", TJsonValue::String(VatExemptionReason));
  TJsonValue markers = TJsonValue::Array();
  for (const TeiTemplateMarker& M : FMarkers) {
    TJsonValue m = TJsonValue::Object();
    // The kind is stored as a number, so the values of TeiMarkerKind must keep their meaning.
    // Fields and columns are stored by name and do not depend on their enum order.
    m.Add("kind", TJsonValue::Integer(M.Kind));
    m.Add("value", TJsonValue::String(M.Value));
    m.Add("page", TJsonValue::Integer(M.Page));
    m.Add("box", EiRectToJson(M.R));
    markers.Add(std::move(m));
  }
  o.Add("markers", std::move(markers));
  TJsonValue rules = TJsonValue::Array();
  for (const TeiTemplateFieldRule& R : FRules) {
    TJsonValue r = TJsonValue::Object();
    r.Add("field", TJsonValue::String(EiFieldNames[R.Key]));
    r.Add("enabled", TJsonValue::Bool(R.Enabled));
    r.Add("label", TJsonValue::String(R.LabelText));
    r.Add("page", TJsonValue::Integer(R.Page));
    r.Add("region", EiRectToJson(R.Region));
    // Anchor parts are written only when they say something; FromJson takes a missing "inSegment"
    // as false.
    if (!R.AnchorText.empty()) {
      TJsonValue a = TJsonValue::Object();
      a.Add("text", TJsonValue::String(R.AnchorText));
      a.Add("index", TJsonValue::Integer(R.AnchorIndex));
      if (R.AnchorInSegment) a.Add("inSegment", TJsonValue::Bool(true));
      a.Add("count", TJsonValue::Integer(R.AnchorCount));
      a.Add("page", TJsonValue::Integer(R.AnchorPage));
      a.Add("box", EiRectToJson(R.AnchorBox));
      r.Add("anchor", std::move(a));
    }
    rules.Add(std::move(r));
  }
  o.Add("rules", std::move(rules));
  TJsonValue columns = TJsonValue::Array();
  for (const TeiTemplateColumn& C : FColumns) {
    TJsonValue c = TJsonValue::Object();
    c.Add("key", TJsonValue::String(EiLineKeyNames[C.Key]));
    c.Add("from", TJsonValue::Number(C.XFrom));
    c.Add("to", TJsonValue::Number(C.XTo));
    columns.Add(std::move(c));
  }
  o.Add("columns", std::move(columns));
  return o;
}

// Replaces the whole content, with defaults for what the JSON lacks. The lists are emptied first,
// and a malformed entry raises midway, so after an exception the template is partly filled and
// should be discarded, as the loading code here does.
void TeiTemplate::FromJson(const TJsonValue& AJson) {
  FMarkers.clear();
  FRules.clear();
  FColumns.clear();
  Id = ZpJsonStr(AJson, "id", Id);
  Name = ZpJsonStr(AJson, "name");
  Version = IntOf(AJson, "version", 1);
  if (!EiLocalFromIso(ZpJsonStr(AJson, "created"), Created)) Created = NowLocal();
  if (!EiLocalFromIso(ZpJsonStr(AJson, "modified"), Modified)) Modified = Created;
  DecimalComma = BoolOf(AJson, "decimalComma", true);
  UsDates = BoolOf(AJson, "usDates", false);
  Language = ZpJsonStr(AJson, "language");
  TableTop = NumberOf(AJson, "tableTop", -1);
  TablePage = IntOf(AJson, "tablePage", 0);
  TableBottomLabel = ZpJsonStr(AJson, "tableBottomLabel");
  FollowPageTop = NumberOf(AJson, "followPageTop", -1);
  HasHeaderRow = BoolOf(AJson, "hasHeaderRow", false);
  DocumentType = ZpJsonStr(AJson, "documentType");
  VatCategory = ZpJsonStr(AJson, "vatCategory");
  VatExemptionReason = ZpJsonStr(AJson, "vatExemptionReason");
  if (const TJsonValue* a = ArrayOf(AJson, "markers")) {
    FMarkers.reserve(a->Count());
    for (size_t i = 0; i < a->Count(); ++i) {
      const TJsonValue& m = ObjectItem(*a, i);
      TeiTemplateMarker M;
      // A number outside the range is pulled to the nearest kind instead of failing: 7 is read as
      // 2.
      M.Kind = static_cast<TeiMarkerKind>(std::clamp(IntOf(m, "kind", mkText), 0, 2));
      M.Value = ZpJsonStr(m, "value");
      M.Page = IntOf(m, "page", 0);
      M.R = EiRectFromJson(m.Member("box"));
      FMarkers.push_back(std::move(M));
    }
  }
  if (const TJsonValue* a = ArrayOf(AJson, "rules")) {
    for (size_t i = 0; i < a->Count(); ++i) {
      const TJsonValue& r = ObjectItem(*a, i);
      TeiTemplateFieldRule R;
      // A rule for a field this program does not know is dropped, and the rest of the template
      // still loads.
      if (!EiFieldKeyByName(ZpJsonStr(r, "field"), R.Key)) continue;
      R.Enabled = BoolOf(r, "enabled", true);
      R.LabelText = ZpJsonStr(r, "label");
      R.Page = IntOf(r, "page", 0);
      R.Region = EiRectFromJson(r.Member("region"));
      if (const TJsonValue* a = r.Member("anchor"); a && a->IsObject()) {
        R.AnchorText = ZpJsonStr(*a, "text");
        R.AnchorIndex = IntOf(*a, "index", -1);
        R.AnchorInSegment = BoolOf(*a, "inSegment", false);
        R.AnchorCount = IntOf(*a, "count", 0);
        R.AnchorPage = IntOf(*a, "page", 0);
        R.AnchorBox = EiRectFromJson(a->Member("box"));
      }
      FRules.push_back(std::move(R));
    }
  }
  if (const TJsonValue* a = ArrayOf(AJson, "columns")) {
    for (size_t i = 0; i < a->Count(); ++i) {
      const TJsonValue& c = ObjectItem(*a, i);
      const std::string key = ZpJsonStr(c, "key");
      // A column whose key matches none of the names is dropped silently.
      for (int32_t k = 0; k < kEiLineKeyCount; ++k)
        if (key == EiLineKeyNames[k]) {
          FColumns.push_back({static_cast<TeiLineKey>(k), NumberOf(c, "from", 0), NumberOf(c, "to", 0)});
          break;
        }
    }
  }
}

std::string TeiTemplate::SaveToString() const {
  TJsonWriteOptions options;
  options.Indent = 2;
  options.ExactNumbers = true;
  return JsonToString(ToJson(), options);
}

// Text that does not parse, is no object or names another schema gives the same message. The check
// comes before FromJson, so these cases leave the template unchanged.
void TeiTemplate::LoadFromString(std::string_view AText) {
  TJsonValue json;
  if (!JsonTryParse(AText, json) || !json.IsObject() || ZpJsonStr(json, "schema") != kEiTemplateSchema)
    throw Exception(kInvalidTemplate);
  FromJson(json);
}

void TeiTemplate::SaveToFile(const std::string& AFileName) const {
  const std::string text = "\xEF\xBB\xBF" + SaveToString();
  ReplaceFileBytes(AFileName, TBytes(text.begin(), text.end()));
}

void TeiTemplate::LoadFromFile(const std::string& AFileName) { LoadFromString(FileText(AFileName)); }

// ---------------------------------------------------------------------------------------------
// Store

TeiTemplateStore::TeiTemplateStore(std::string ADirectory, std::shared_ptr<IeiTemplateStorage> AStorage)
    : FDirectory(std::move(ADirectory)), FStorage(std::move(AStorage)) {}

// Does not check the id; ids that come from callers or templates go through CheckedFileNameOf. An
// empty directory gives a bare file name.
std::string TeiTemplateStore::FileNameOf(const std::string& AId) const {
  if (FDirectory.empty() || FDirectory.back() == '/') return FDirectory + AId + ".json";
  return FDirectory + "/" + AId + ".json";
}

// The length 3 given to the string_view keeps the NUL in the searched set; as a plain C string the
// literal would end before it.
std::string TeiTemplateStore::CheckedFileNameOf(const std::string& AId) const {
  // Ids come from template JSON: one with a separator, a NUL or a leading dot could name a
  // file outside the folder or a hidden one. The program itself only makes GUIDs.
  if (AId.empty() || AId.front() == '.' || AId.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos)
    throw Exception(Format("Ungültige Vorlagenkennung: %s", {AId}));
  return FileNameOf(AId);
}

// Moves the folder's templates into the storage and returns how many files were moved. Without a
// storage it does nothing.
int32_t TeiTemplateStore::MigrateFiles() {
  if (!FStorage) return 0;
  int32_t count = 0;
  for (const std::string& file : JsonFilesIn(FDirectory)) {
    try {
      TeiTemplate T;
      // Parsing checks the file and yields the id; what is stored is the original text, not a
      // newly written form.
      const std::string text = FileText(file);
      T.LoadFromString(text);
      FStorage->Write(T.Id, text);
      // The file goes only after the write came back without an exception, so a failed write
      // leaves the template in the folder.
      if (!fs::remove(file)) continue;
      ++count;
    } catch (const std::exception&) {
      // This file stays where it is; the others go on.
    }
  }
  return count;
}

std::vector<std::unique_ptr<TeiTemplate>> TeiTemplateStore::List() const {
  std::vector<std::unique_ptr<TeiTemplate>> result;
  // Each template is loaded in its own try block, so one that cannot be read is left out without
  // ending the list.
  auto add = [&result](auto&& ALoad) {
    auto T = std::make_unique<TeiTemplate>();
    try {
      ALoad(*T);
      result.push_back(std::move(T));
    } catch (const std::exception&) {
    }
  };
  if (FStorage) {
    for (const std::string& key : FStorage->Keys()) {
      std::string text;
      if (FStorage->Read(key, text)) add([&text](TeiTemplate& T) { T.LoadFromString(text); });
    }
  } else {
    for (const std::string& file : JsonFilesIn(FDirectory)) add([&file](TeiTemplate& T) { T.LoadFromFile(file); });
  }
  // The sort key is worked out once per template and travels with it. Moving empties the slots of
  // result, which are then refilled in sorted order; templates of equal name come in no fixed
  // order.
  std::vector<std::pair<std::u16string, std::unique_ptr<TeiTemplate>>> keyed;
  keyed.reserve(result.size());
  for (auto& T : result) keyed.emplace_back(NameSortKey(T->Name), std::move(T));
  std::sort(keyed.begin(), keyed.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
  for (size_t i = 0; i < keyed.size(); ++i) result[i] = std::move(keyed[i].second);
  return result;
}

// Changes the caller's object as well: Modified is set, and Version goes up by one if the id is
// already stored. A first save keeps the version it has.
void TeiTemplateStore::Save(TeiTemplate& ATemplate) {
  if (FStorage) {
    std::string existing;
    if (FStorage->Read(ATemplate.Id, existing)) ++ATemplate.Version;
    ATemplate.Modified = NowLocal();
    FStorage->Write(ATemplate.Id, ATemplate.SaveToString());
    return;
  }
  const std::string file = CheckedFileNameOf(ATemplate.Id);
  std::error_code ec;
  fs::create_directories(FDirectory, ec);
  if (FileExists(file)) ++ATemplate.Version;
  ATemplate.Modified = NowLocal();
  ATemplate.SaveToFile(file);
}

void TeiTemplateStore::Delete(const std::string& AId) {
  if (FStorage) {
    FStorage->Delete(AId);
    return;
  }
  const std::string file = CheckedFileNameOf(AId);
  std::error_code ec;
  // symlink_status does not follow links, so for a link the link itself is removed and not its
  // target. A folder of that name, or no file at all, is left without an error.
  if (fs::is_regular_file(fs::symlink_status(file, ec)) || fs::is_symlink(fs::symlink_status(file, ec)))
    fs::remove(file, ec);
}

// An id the storage does not know raises an error and does not give a null pointer.
std::unique_ptr<TeiTemplate> TeiTemplateStore::Load(const std::string& AId) const {
  auto T = std::make_unique<TeiTemplate>();
  if (FStorage) {
    std::string text;
    if (!FStorage->Read(AId, text)) throw Exception(Format("Vorlage „%s“ nicht gefunden.", {AId}));
    T->LoadFromString(text);
  } else {
    T->LoadFromFile(CheckedFileNameOf(AId));
  }
  return T;
}

// Scores each template and returns a copy of the best, or nullptr with AMatch at its defaults. The
// result may be a template that is not applicable, when just one of its marks was found, so
// callers have to look at AMatch.
std::unique_ptr<TeiTemplate> TeiTemplateStore::FindBest(const TeiDocumentLayout& ALayout,
                                                        TeiTemplateMatch& AMatch) const {
  AMatch = TeiTemplateMatch();
  int32_t bestScore = 0;
  TDateTime bestModified = 0;
  const TeiTemplate* best = nullptr;
  const auto list = List();
  // One cache serves the whole list, so the document's text, patterns and labels are derived once
  // and not per template.
  TMatchCache cache(ALayout);
  for (const auto& T : list) {
    const TeiTemplateMatch M = T->Match(cache);
    if (M.Found < 1 && !M.LayoutOnly) continue;
    // The sender's own template before one of another sender's invoice of the same layout.
    const int32_t score =
        10 * M.Found + M.LabelsOk + (M.Applicable ? (M.LayoutOnly ? 500 : 1000) : M.LayoutChanged ? 100 : 0);
    // 2 marks and 5 labels give 1025 when applicable, 525 when only the layout fits and 125 when
    // the layout changed. Equal scores go to the template modified last.
    if (score > bestScore || (score == bestScore && T->Modified > bestModified)) {
      bestScore = score;
      bestModified = T->Modified;
      AMatch = M;
      best = T.get();
    }
  }
  // The list owns the templates and ends with this call, hence the copy.
  return best != nullptr ? CopyOf(*best) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Template from a confirmed capture

namespace {

// Sources of a draft are outside data for the layout: a page it lacks is a range error.
const TeiPageLayout& PageOf(const TeiDocumentLayout& ALayout, int32_t APage) {
  if (APage < 0 || static_cast<size_t>(APage) >= ALayout.Pages().size())
    throw EArgumentOutOfRangeException(Format("Seite %d fehlt im Seitenlayout.", {APage}));
  return *ALayout.Pages()[APage];
}

TeiRect NormalizedSource(const TeiDocumentLayout& ALayout, const TeiFieldSource& ASource) {
  return PageOf(ALayout, ASource.Page).Normalize(ASource.R);
}

std::string WithoutSpaces(std::string_view AText) {
  std::string out;
  for (char c : AText)
    if (c != ' ') out += c;
  return out;
}

size_t CodePoints(std::string_view AText) {
  size_t n = 0;
  // Counts the bytes that are not UTF-8 continuation bytes: "für" has 4 bytes and gives 3.
  for (char c : AText) n += (static_cast<uint8_t>(c) & 0xC0) != 0x80;
  return n;
}

}  // namespace

bool EiHasNoDigits(std::string_view AText) {
  // Blank text gives false, so true means that there is text and that it has no digit.
  if (Trim(AText).empty()) return false;
  return std::none_of(AText.begin(), AText.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool EiIsFieldOrTotalLabel(std::string_view AText) {
  const std::string N = EiNormalizeText(AText);
  for (const TeiLabel& L : EiFieldLabels())
    if (L.Text == N) return true;
  for (const TeiTotalLabel& L : EiTotalLabels())
    if (L.Text == N) return true;
  return false;
}

// Kind and value decide what is a duplicate; the page and box of the first marker stay.
void EiAddMarker(TeiTemplate& ATemplate, const TeiTemplateMarker& AMarker) {
  for (const TeiTemplateMarker& M : ATemplate.Markers())
    if (M.Kind == AMarker.Kind && M.Value == AMarker.Value) return;
  ATemplate.Markers().push_back(AMarker);
}

// Finds the label text of a value among the segments to its left and slightly above, and returns
// it normalized, as Match later searches it in normalized lines. An empty result means the rule
// takes no part in the label count.
std::string EiLabelNear(const TeiDocumentLayout& ALayout, int32_t APage, const TeiRect& AValue) {
  const TeiPageLayout& P = PageOf(ALayout, APage);
  TeiRect S = AValue;
  S.Left = AValue.Left - 0.4 * P.Width;
  S.Top = AValue.Top + 2.5 * std::max(ALayout.MedianFontSize(), 6.0);
  double bestCost = std::numeric_limits<double>::max();
  std::string result;
  for (const TeiTextLine* L : P.LinesIn(S)) {
    for (const TeiSegment& G : L->Segments) {
      // A segment lying over the value at the same height is the value itself, not its label.
      if (G.R.Intersects(AValue) && G.R.OverlapX(AValue) > 0.5 * AValue.Width() &&
          std::abs(G.R.CenterY() - AValue.CenterY()) < 0.5 * AValue.Height())
        continue;
      if (G.R.Right > AValue.Right + 2) continue;
      // A label has no digits and either ends with a colon or is listed as a field or total label;
      // other text nearby is ignored.
      if (!EiHasNoDigits(G.Text)) continue;
      if (!TrimRight(G.Text).ends_with(':') && !EiIsFieldOrTotalLabel(G.Text)) continue;
      const double cost = 3 * std::abs(G.R.CenterY() - AValue.CenterY()) + std::max(0.0, AValue.Left - G.R.Right);
      if (cost < bestCost) {
        bestCost = cost;
        result = EiNormalizeText(G.Text);
      }
    }
  }
  return result;
}

// Builds the template in steps: general settings, marks of the sender, one rule per located field,
// then the columns of the line table. Positions become page fractions on the way; a marker, line
// or net total source on a page the layout lacks raises an error.
std::unique_ptr<TeiTemplate> EiTemplateFromExtraction(const TeiExtractedInvoice& AExtracted,
                                                      const TeiDocumentLayout& ALayout, const std::string& AName) {
  auto T = std::make_unique<TeiTemplate>();
  T->Name = AName;
  T->DecimalComma = AExtracted.DecimalComma;
  T->Language = AExtracted.Language;
  if (AExtracted.Fields[fkDocumentType].IsSet()) T->DocumentType = AExtracted.Get(fkDocumentType);
  T->VatCategory = AExtracted.VatCategory;
  T->VatExemptionReason = AExtracted.VatExemptionReason;

  for (const auto& [key, kind] : {std::pair{fkSellerVatId, mkVatId}, std::pair{fkIban, mkIban}}) {
    const TeiField& F = AExtracted.Fields[key];
    if (!F.IsSet() || F.Value.empty()) continue;
    TeiTemplateMarker M;
    M.Kind = kind;
    // Just the spaces go here; Match compacts the value further when it compares.
    M.Value = WithoutSpaces(F.Value);
    M.Page = std::max(0, F.Source.Page);
    M.R = F.Source.HasValue() ? NormalizedSource(ALayout, F.Source) : TeiRect::Empty();
    T->Markers().push_back(std::move(M));
  }

  const std::vector<TeiTextLine*> lines = ALayout.AllLines();
  const TeiField& seller = AExtracted.Fields[fkSellerName];
  if (seller.IsSet() && !seller.Value.empty()) {
    // The first line containing the name becomes the mark with its whole text, not just the name.
    for (const TeiTextLine* L : lines)
      if (L->Text.find(seller.Value) != std::string::npos) {
        EiAddMarker(*T, {mkText, L->Text, L->Page, PageOf(ALayout, L->Page).Normalize(L->R)});
        break;
      }
  }
  if (!ALayout.Pages().empty()) {
    const TeiPageLayout& first = *ALayout.Pages()[0];
    for (const TeiTextLine* L : lines) {
      // Lines are added only from the first page and only until the template has five markers, ids
      // included.
      if (L->Page != 0 || T->Markers().size() > 4) continue;
      // Takes lines marked as repeated or lying in the lowest 12 % of the page, below about 101
      // units on a page 842 high, if they are longer than 24 characters. Shorter lines say too
      // little to tell one sender from another.
      if (!(L->Repeated || L->R.Top < 0.12 * first.Height) || CodePoints(L->Text) <= 24) continue;
      EiAddMarker(*T, {mkText, L->Text, 0, first.Normalize(L->R)});
    }
  }

  const int32_t pageCount = static_cast<int32_t>(ALayout.Pages().size());
  for (int32_t k = 0; k < kEiFieldKeyCount; ++k) {
    const TeiField& F = AExtracted.Fields[k];
    // A value without a position, or on a page the layout lacks, cannot be found again by place
    // and gets no rule.
    if (!F.Source.HasValue() || F.Source.Page >= pageCount || F.Value.empty()) continue;
    TeiTemplateFieldRule R;
    R.Key = static_cast<TeiFieldKey>(k);
    R.Page = F.Source.Page;
    R.Region = NormalizedSource(ALayout, F.Source);
    R.LabelText = EiLabelNear(ALayout, F.Source.Page, F.Source.R);
    // The result is not needed: when no label is found AnchorText is not set, and Places leaves
    // such a rule at its region.
    EiTemplateAnchorOf(ALayout, F.Source.Page, F.Source.R, R);
    T->Rules().push_back(std::move(R));
  }

  std::map<int32_t, TeiRect> boxes;
  double tableTop = -1;
  int32_t tablePage = 0;
  for (const auto& line : AExtracted.Lines()) {
    if (line->Source.HasValue() && tableTop < 0) {
      tableTop = NormalizedSource(ALayout, line->Source).Bottom;
      tablePage = line->Source.Page;
    }
    for (int32_t k = 0; k < kEiLineKeyCount; ++k) {
      const TeiFieldSource& S = line->Fields[k].Source;
      if (!S.HasValue() || S.Page >= pageCount) continue;
      const TeiRect box = NormalizedSource(ALayout, S);
      // The box of a column is the union over all invoice lines, so the widest value decides its
      // width.
      auto [it, added] = boxes.try_emplace(k, box);
      if (!added) it->second = it->second.Union(box);
    }
  }
  // Quantity and unit can share one cell. A unit at 0.20 to 0.24 and a quantity at 0.18 to 0.23
  // overlap by 0.03, more than half of the unit's 0.04, so the unit loses its column.
  if (boxes.count(lkUnit) != 0 && boxes.count(lkQuantity) != 0) {
    const TeiRect& unit = boxes[lkUnit];
    const TeiRect& quantity = boxes[lkQuantity];
    if (std::min(unit.Right, quantity.Right) - std::max(unit.Left, quantity.Left) > 0.5 * unit.Width())
      boxes.erase(lkUnit);
  }
  auto& columns = T->Columns();
  for (const auto& [k, box] : boxes) columns.push_back({static_cast<TeiLineKey>(k), box.Left - 0.01, box.Right + 0.01});
  if (columns.size() >= 2) {
    // The map delivers columns by key number, but closing the gaps below needs neighbours from
    // left to right.
    std::sort(columns.begin(), columns.end(), [](const auto& A, const auto& B) { return A.XFrom < B.XFrom; });
    for (size_t i = 0; i + 1 < columns.size(); ++i)
      if (columns[i + 1].XFrom > columns[i].XTo) {
        // The gap between two columns is split in the middle, so text in it belongs to one of
        // them: edges at 0.30 and 0.36 both become 0.33. Columns that overlap keep their edges.
        const double mid = (columns[i].XTo + columns[i + 1].XFrom) / 2;
        columns[i].XTo = mid;
        columns[i + 1].XFrom = mid;
      }
    columns.front().XFrom = std::max(0.0, columns.front().XFrom - 0.02);
    columns.back().XTo = std::min(1.0, columns.back().XTo + 0.02);
  }
  T->TableTop = tableTop;
  T->TablePage = tablePage;
  const TeiField& net = AExtracted.Fields[fkNetTotal];
  if (net.Source.HasValue()) T->TableBottomLabel = EiLabelNear(ALayout, net.Source.Page, net.Source.R);
  return T;
}

// ---------------------------------------------------------------------------------------------
// Pseudonymised form for sharing

std::string EiMarkerHash(std::string_view AValue) {
  // Compacting first gives "DE 12" and "de12" the same hash, so the spelling on the invoice does
  // not matter.
  const std::string compact = EiCompactId(AValue);
  return BytesToHex(SHA256(std::span(reinterpret_cast<const uint8_t*>(compact.data()), compact.size())));
}

// Returns the normalized text only if it equals an entry of the label tables, so names and other
// free text give an empty string. Long texts, texts with an @ and those with four digits in a row
// are turned away before the lookup.
std::string EiKnownLabelText(std::string_view AText) {
  const std::string N = EiNormalizeText(AText);
  if (N.empty() || CodePoints(N) > 40 || N.find('@') != std::string::npos) return {};
  int run = 0;
  for (char c : N) {
    // Any other character resets the run, so "19 %" goes on to the lookup while a year does not.
    run = (c >= '0' && c <= '9') ? run + 1 : 0;
    if (run >= 4) return {};
  }
  for (const TeiLabel& L : EiFieldLabels())
    if (EiNormalizeText(L.Text) == N) return N;
  for (const TeiColumnLabel& L : EiColumnLabels())
    if (EiNormalizeText(L.Text) == N) return N;
  for (const TeiTotalLabel& L : EiTotalLabels())
    if (EiNormalizeText(L.Text) == N) return N;
  return {};
}

// "sellerVatId" becomes "seller_vat_id". A capital at the very start also gets an underscore, and
// characters other than ASCII letters and digits are dropped.
std::string EiSnakeName(std::string_view AName) {
  std::string out;
  for (char c : AName) {
    if (c >= 'A' && c <= 'Z') {
      out += '_';
      out += char(c - 'A' + 'a');
    } else if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) {
      out += c;
    }
  }
  return out;
}

double EiShareCoord(double X) {
  // clamp would let NaN through, and rounding it to an integer has no meaningful result.
  if (std::isnan(X)) return 0;
  // Four decimals are kept: 0.123456 becomes 1234.56, then 1235, then 0.1235. Values outside the
  // page end at 0 or 1.
  return static_cast<double>(RoundHalfEven(std::clamp(X, 0.0, 1.0) * 10000)) / 10000;
}

// Builds a reduced form with hashed ids and known labels; name, template id, anchors and columns
// are not copied. The result is nullptr for no template and for one without a usable id marker.
std::unique_ptr<TJsonValue> EiTemplateShareJson(const TeiTemplate* ATemplate) {
  if (ATemplate == nullptr) return nullptr;
  TJsonValue markers = TJsonValue::Array();
  int32_t identifiers = 0, texts = 0;
  for (const TeiTemplateMarker& M : ATemplate->Markers()) {
    TJsonValue m = TJsonValue::Object();
    if (M.Kind == mkText) {
      const std::string L = EiKnownLabelText(M.Value);
      // Text marks that are not known labels are left out altogether, and at most 20 are passed
      // on.
      if (L.empty() || texts >= 20) continue;
      ++texts;
      m.Add("kind", TJsonValue::String("text"));
      m.Add("value", TJsonValue::String(L));
    } else {
      // A blank id is skipped before it is counted, so it cannot satisfy the check for at least
      // one identifier below.
      if (Trim(M.Value).empty()) continue;
      ++identifiers;
      m.Add("kind", TJsonValue::String(M.Kind == mkVatId ? "vatid-sha256" : "iban-sha256"));
      m.Add("value", TJsonValue::String(EiMarkerHash(M.Value)));
    }
    markers.Add(std::move(m));
  }
  if (identifiers == 0) return nullptr;
  TJsonValue rules = TJsonValue::Array();
  for (size_t i = 0; i < ATemplate->Rules().size() && i < 64; ++i) {
    const TeiTemplateFieldRule& R = ATemplate->Rules()[i];
    TJsonValue r = TJsonValue::Object();
    r.Add("field", TJsonValue::String(EiSnakeName(EiFieldNames[R.Key])));
    r.Add("enabled", TJsonValue::Bool(R.Enabled));
    // An unknown label is left out while its rule stays, since field, page and region are still of
    // use.
    if (std::string L = EiKnownLabelText(R.LabelText); !L.empty()) r.Add("label", TJsonValue::String(std::move(L)));
    r.Add("page", TJsonValue::Integer(std::clamp(R.Page, 0, 100)));
    TJsonValue region = TJsonValue::Array();
    for (double v : {R.Region.Left, R.Region.Bottom, R.Region.Right, R.Region.Top})
      region.Add(TJsonValue::Number(EiShareCoord(v)));
    r.Add("region", std::move(region));
    rules.Add(std::move(r));
  }
  auto o = std::make_unique<TJsonValue>(TJsonValue::Object());
  o->Add("schema", TJsonValue::String(kEiTemplateSchema));
  o->Add("markers", std::move(markers));
  o->Add("rules", std::move(rules));
  // Save raises Version each time it replaces a stored template, and that number, held within 1 to
  // 5000, is given as the count.
  o->Add("confirmations", TJsonValue::Integer(std::clamp(ATemplate->Version, 1, 5000)));
  return o;
}
