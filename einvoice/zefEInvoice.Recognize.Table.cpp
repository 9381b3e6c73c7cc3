// The line-item table header: glued header words, label roles of header cells and cell shapes.
#include <algorithm>
#include <utility>

#include "einvoice/zefEInvoice.Learn.h"
#include "einvoice/zefEInvoice.Pattern.h"
#include "einvoice/zefEInvoice.Recognize.h"
#include "platform/rtl/zefRtl.Character.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// This and the next three patterns run on text from EiNormalizeText, hence the lower-case words.
// The Shape patterns run on the trimmed cell text with its case unchanged.
ZEF_PATTERN(TrailingCurrency, R"(\s*(in )?(eur|usd|gbp|chf|€|\$)\s*$)")
ZEF_PATTERN(TrailingPercent, R"(\s*%\s*$)")
ZEF_PATTERN(LeadingPercent, R"(^%\s*)")
ZEF_PATTERN(NetGrossEnding, R"(\s(netto|brutto|net|gross)$)")
ZEF_PATTERN(ShapeDate, R"(^\d{1,2}[./]\d{1,2}[./]\d{2,4})")
ZEF_PATTERN(ShapePercent, R"(^-?\d{1,3}([.,]\d{1,4})?[\s\x{00A0}]*%)")
ZEF_PATTERN(ShapeMoney, R"(^[-−]?(€|EUR|\$|£)?\s?(?:\d{1,3}([.,\s]\d{3})+|\d+)[.,]\d{2}-?(\b|\s|$))")
ZEF_PATTERN(ShapeUnitNumber, R"(^\d{1,5}([.,]\d{1,3})?\s*[\p{L}]{1,6}\.?$)")
ZEF_PATTERN(ShapeSmallInt, R"(^\d{1,4}$)")
ZEF_PATTERN(ShapeText, R"(\p{L}{3,})")

bool IsUpper(char32_t C) {
  // A letter is upper case if lower-casing changes it. Letters of scripts without case are
  // therefore neither upper nor lower.
  if (!UnicodeIsLetter(C)) return false;
  const std::string s = Utf32ToUtf8(std::u32string(1, C));
  return UnicodeLowerCase(s) != s;
}
bool IsLower(char32_t C) {
  if (!UnicodeIsLetter(C)) return false;
  const std::string s = Utf32ToUtf8(std::u32string(1, C));
  return UnicodeUpperCase(s) != s;
}

// Removes the first match of the pattern.
std::string Without(const TeiPattern& APattern, const std::string& AText) {
  // The match offsets count UTF-16 units, so the cut is made in that form; in UTF-8 an earlier
  // umlaut or euro sign would shift it.
  const std::u16string u = Utf8ToUtf16(AText);
  std::vector<int64_t> g;
  if (!APattern.Find(u, 0, g)) return AText;
  return Utf16ToUtf8(u.substr(0, static_cast<size_t>(g[0])) + u.substr(static_cast<size_t>(g[1])));
}

// Role sets are bit masks with one bit per role, which the single-role test in EiAssignColumnRoles
// depends on.
TeiColumnRoleSet Bit(TeiColumnRole R) { return TeiColumnRoleSet(1) << R; }

}  // namespace

// Cuts where the case shows a new word: "MengeEinheit" gives "Menge" and "Einheit". Boxes assume
// equally wide characters, so a word 120 wide is divided into 50 and 70. Words of seven characters
// or fewer come back whole.
std::vector<TeiTextWord> EiSplitGluedWord(const TeiTextWord& AWord) {
  const std::u32string t = Utf8ToUtf32(AWord.Text);
  const size_t n = t.size();
  if (n <= 7) return {AWord};
  // 1-based positions as in the word's text.
  auto at = [&](size_t i) { return t[i - 1]; };
  std::vector<size_t> cuts;
  size_t last = 1;
  for (size_t i = 2; i <= n; ++i) {
    const char32_t c = at(i), p = at(i - 1);
    // A point after a single capital belongs to initials and does not end a word. In "USt.Betrag"
    // a small letter precedes the point, so the cut is made.
    const bool abbreviation = p == U'.' && i > 2 && IsUpper(at(i - 2));
    // A piece needs at least three characters, unless a percent sign ends it.
    bool cut = IsUpper(c) && (IsLower(p) || p == U'.' || p == U'%' || p == U')') && !abbreviation &&
               (i - last > 2 || p == U'%');
    // The second case is a run of capitals before a capitalised word: "EURBetrag" is cut before
    // the B, because a small letter follows it.
    if (!cut)
      cut = i < n && IsUpper(c) && IsUpper(p) && IsLower(at(i + 1)) && i - last >= 3 && n - i > 2;
    if (cut) {
      cuts.push_back(i);
      last = i;
    }
  }
  if (cuts.empty()) return {AWord};
  const double cw = AWord.R.Width() / static_cast<double>(n);
  std::vector<TeiTextWord> pieces;
  std::vector<size_t> starts{1};
  starts.insert(starts.end(), cuts.begin(), cuts.end());
  for (size_t k = 0; k < starts.size(); ++k) {
    const size_t from = starts[k], to = k + 1 < starts.size() ? starts[k + 1] : n + 1;
    TeiTextWord w;
    w.Text = Trim(Utf32ToUtf8(t.substr(from - 1, to - from)));
    w.R = TeiRect::Create(AWord.R.Left + static_cast<double>(from - 1) * cw, AWord.R.Bottom,
                          AWord.R.Left + static_cast<double>(to - 1) * cw, AWord.R.Top);
    w.FontSize = AWord.FontSize;
    w.Bold = AWord.Bold;
    if (!pieces.empty() && w.Text == "%") {
      pieces.back().Text += " %";
      pieces.back().R = pieces.back().R.Union(w.R);
      continue;
    }
    if (!pieces.empty() && w.Text.starts_with("%")) {
      pieces.back().Text += " %";
      w.Text = Trim(w.Text.substr(1));
    }
    if (!w.Text.empty()) pieces.push_back(w);
  }
  return pieces;
}

// Returns a set because one label may stand for several roles. "Betrag EUR" is looked up as
// "betrag"; a text that is nothing but a currency or percent sign ends up empty and has no role.
TeiColumnRoleSet EiColumnLabelRoles(std::string_view AText) {
  std::string t = EiNormalizeText(AText);
  t = Without(LeadingPercent(), Without(TrailingPercent(), Without(TrailingCurrency(), t)));
  if (t.empty()) return 0;
  auto lookup = [](const std::string& AKey) {
    TeiColumnRoleSet r = 0;
    for (const auto& l : EiColumnLabels())
      if (l.Text == AKey) r |= Bit(l.Role);
    return r;
  };
  TeiColumnRoleSet r = lookup(t);
  // The net or gross ending is dropped only when the full text is no label, so a label listed with
  // its ending keeps its own roles.
  if (r == 0 && NetGrossEnding().Matches(t)) r = lookup(Without(NetGrossEnding(), t));
  return r;
}

// Of several possible roles, the one with the lowest enum value wins.
TeiColumnRole EiColumnLabelRole(std::string_view AText) {
  const TeiColumnRoleSet s = EiColumnLabelRoles(AText);
  for (int r = crNone; r <= crIgnore; ++r)
    if (s & Bit(static_cast<TeiColumnRole>(r))) return static_cast<TeiColumnRole>(r);
  return crNone;
}

// Cells with a single possible role claim it first; ambiguous cells then take what is left, so no
// role is given twice. The roles are written even when the result is false.
bool EiAssignColumnRoles(std::vector<THeaderCell>& ACells) {
  TeiColumnRoleSet used = 0;
  int32_t n = 0;
  std::vector<TeiColumnRoleSet> sets;
  for (auto& c : ACells) {
    c.Role = crNone;
    sets.push_back(EiColumnLabelRoles(c.Text));
    const TeiColumnRoleSet s = sets.back();
    // s & (s - 1) clears the lowest set bit, so it is zero for exactly one role: 0100 gives 0,
    // 0110 gives 0100.
    if (s != 0 && (s & (s - 1)) == 0 && !(s & used)) {
      c.Role = EiColumnLabelRole(c.Text);
      used |= s;
      ++n;
    }
  }
  static constexpr TeiColumnRole kOrder[] = {crDescription, crAmount, crUnitPrice, crQuantity, crVat,
                                             crUnit,        crDiscount, crPosition, crArticle};
  for (size_t i = 0; i < ACells.size(); ++i) {
    // A second cell with an already claimed single role also gets here, finds nothing free and
    // stays without a role.
    if (ACells[i].Role != crNone || sets[i] == 0) continue;
    for (TeiColumnRole r : kOrder)
      if ((sets[i] & Bit(r)) && !(used & Bit(r))) {
        ACells[i].Role = r;
        used |= Bit(r);
        ++n;
        break;
      }
  }
  // A header needs three or more roles, among them a price or amount and a description, quantity
  // or position.
  const bool ok = n > 2 && (used & (Bit(crAmount) | Bit(crUnitPrice))) &&
                  (used & (Bit(crDescription) | Bit(crQuantity) | Bit(crPosition)));
  // An unknown label most likely heads the description, so the first cell without a role takes it.
  // The last cell is left out.
  if (ok && !(used & Bit(crDescription)))
    for (size_t i = 0; i + 1 < ACells.size(); ++i)
      if (ACells[i].Role == crNone) {
        ACells[i].Role = crDescription;
        break;
      }
  return ok;
}

// The order of the tests matters because the money pattern is not tied to the end of the text:
// "01.02.2024" and "12,50 %" would both pass as money. "12,50 EUR" would in turn fit a number with
// a unit. Zero means empty or no known shape.
int32_t EiCellShape(std::string_view AText) {
  const std::string t = Trim(AText);
  if (t.empty()) return 0;
  const std::u16string u = Utf8ToUtf16(t);
  if (ShapeDate().Matches(u)) return 5;
  if (ShapePercent().Matches(u)) return 1;
  if (ShapeMoney().Matches(u)) return 2;
  if (ShapeUnitNumber().Matches(u)) return 4;
  if (ShapeSmallInt().Matches(u)) return 3;
  if (ShapeText().Matches(u)) return 6;
  return 0;
}

// The name must match exactly, and ARole is left untouched when none does.
bool EiColumnRoleByName(std::string_view AName, TeiColumnRole& ARole) {
  for (int r = crPosition; r <= crIgnore; ++r)
    if (EiColumnRoleName(static_cast<TeiColumnRole>(r)) == AName) {
      ARole = static_cast<TeiColumnRole>(r);
      return true;
    }
  return false;
}

namespace {
ZEF_PATTERN(CurrencyCell, R"(^(?i:eur|euro|€|usd|chf|gbp|\$|£|in eur|\(eur\)|\.)$)")
}  // namespace

// A segment that is a label as a whole stays one cell. Otherwise it is broken into words if one of
// them was glued or has a role of its own; a title of unknown words stays together.
std::vector<THeaderCell> TRecognizer::HeaderCells(const TeiTextLine& ALine) {
  std::vector<THeaderCell> cells;
  for (const TeiSegment& seg : ALine.Segments) {
    THeaderCell cell{seg.Text, seg.R, EiColumnLabelRole(seg.Text)};
    std::vector<TeiTextWord> pieces;
    bool split = false;
    // Limits the range to existing words; for a line without words the upper end is -1 and the
    // loop does not run.
    const int32_t lastWord = std::min<int32_t>(seg.LastWord, static_cast<int32_t>(ALine.Words.size()) - 1);
    for (int32_t w = std::max(seg.FirstWord, 0); w <= lastWord; ++w) {
      const auto parts = EiSplitGluedWord(ALine.Words[static_cast<size_t>(w)]);
      if (parts.size() > 1) split = true;
      for (const TeiTextWord& p : parts) {
        if (p.Text == "%" && !pieces.empty()) {
          pieces.back().Text += " %";
          pieces.back().R = pieces.back().R.Union(p.R);
        } else {
          pieces.push_back(p);
        }
      }
    }
    bool anyRole = false;
    for (const auto& p : pieces) anyRole = anyRole || EiColumnLabelRole(p.Text) != crNone;
    if (cell.Role == crNone && pieces.size() >= 2 && (split || anyRole)) {
      const size_t first = cells.size();
      for (size_t i = 0; i < pieces.size(); ++i) {
        const TeiColumnRole role = EiColumnLabelRole(pieces[i].Text);
        // Neighbouring words without a role are joined and looked up again, so a label of several
        // words can still be found. The size check prevents joining a cell of the previous
        // segment.
        if (role == crNone && i > 0 && !split && cells.size() > first && cells.back().Role == crNone) {
          THeaderCell& prev = cells.back();
          prev.Text += " " + pieces[i].Text;
          prev.R = prev.R.Union(pieces[i].R);
          prev.Role = EiColumnLabelRole(prev.Text);
        } else {
          cells.push_back({pieces[i].Text, pieces[i].R, role});
        }
      }
      continue;
    }
    cells.push_back(cell);
  }
  // A currency cell belongs to the cell before it.
  std::vector<THeaderCell> kept;
  for (auto& c : cells) {
    if (!kept.empty() && CurrencyCell().Matches(Trim(c.Text))) {
      // Only the box grows. The text stays as it was, so the role of the cell does not change.
      kept.back().R = kept.back().R.Union(c.R);
      continue;
    }
    kept.push_back(std::move(c));
  }
  return kept;
}

bool TRecognizer::IsRepeatedHeader(const TeiTextLine& ALine) {
  // A digit points to an item row, and a single segment of more than six words to running text.
  if ((ALine.Segments.size() == 1 && EiSplitWords(ALine.Text).size() > 6) || EiHasDigit(ALine.Text)) return false;
  std::vector<THeaderCell> cells = HeaderCells(ALine);
  if (!EiAssignColumnRoles(cells)) return false;
  int32_t roles = 0;
  // Ignored columns do not count: two or more real roles are needed.
  for (const auto& c : cells) roles += c.Role != crNone && c.Role != crIgnore;
  return roles > 1;
}
