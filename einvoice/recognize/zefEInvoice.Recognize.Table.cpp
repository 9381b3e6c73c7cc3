// The line-item table header: glued header words, label roles of header cells, cell shapes, the
// header line of a document and the columns it gives.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <utility>

#include "einvoice/recognize/zefEInvoice.Learn.h"
#include "einvoice/recognize/zefEInvoice.Pattern.h"
#include "einvoice/recognize/zefEInvoice.Recognize.h"
#include "platform/rtl/zefRtl.Character.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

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
  const std::u16string u = Utf8ToUtf16(AText);
  std::vector<int64_t> g;
  if (!APattern.Find(u, 0, g)) return AText;
  return Utf16ToUtf8(u.substr(0, static_cast<size_t>(g[0])) + u.substr(static_cast<size_t>(g[1])));
}

TeiColumnRoleSet Bit(TeiColumnRole R) { return TeiColumnRoleSet(1) << R; }

}  // namespace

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
    const bool abbreviation = p == U'.' && i > 2 && IsUpper(at(i - 2));
    bool cut = IsUpper(c) && (IsLower(p) || p == U'.' || p == U'%' || p == U')') && !abbreviation &&
               (i - last > 2 || p == U'%');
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
  if (r == 0 && NetGrossEnding().Matches(t)) r = lookup(Without(NetGrossEnding(), t));
  return r;
}

TeiColumnRole EiColumnLabelRole(std::string_view AText) {
  const TeiColumnRoleSet s = EiColumnLabelRoles(AText);
  for (int r = crNone; r <= crIgnore; ++r)
    if (s & Bit(static_cast<TeiColumnRole>(r))) return static_cast<TeiColumnRole>(r);
  return crNone;
}

bool EiAssignColumnRoles(std::vector<THeaderCell>& ACells) {
  TeiColumnRoleSet used = 0;
  int32_t n = 0;
  std::vector<TeiColumnRoleSet> sets;
  for (auto& c : ACells) {
    c.Role = crNone;
    sets.push_back(EiColumnLabelRoles(c.Text));
    const TeiColumnRoleSet s = sets.back();
    if (s != 0 && (s & (s - 1)) == 0 && !(s & used)) {
      c.Role = EiColumnLabelRole(c.Text);
      used |= s;
      ++n;
    }
  }
  static constexpr TeiColumnRole kOrder[] = {crDescription, crAmount, crUnitPrice, crQuantity, crVat,
                                             crUnit,        crDiscount, crPosition, crArticle};
  for (size_t i = 0; i < ACells.size(); ++i) {
    if (ACells[i].Role != crNone || sets[i] == 0) continue;
    for (TeiColumnRole r : kOrder)
      if ((sets[i] & Bit(r)) && !(used & Bit(r))) {
        ACells[i].Role = r;
        used |= Bit(r);
        ++n;
        break;
      }
  }
  const bool ok = n > 2 && (used & (Bit(crAmount) | Bit(crUnitPrice))) &&
                  (used & (Bit(crDescription) | Bit(crQuantity) | Bit(crPosition)));
  if (ok && !(used & Bit(crDescription)))
    for (size_t i = 0; i + 1 < ACells.size(); ++i)
      if (ACells[i].Role == crNone) {
        ACells[i].Role = crDescription;
        break;
      }
  return ok;
}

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

std::vector<THeaderCell> TRecognizer::HeaderCells(const TeiTextLine& ALine) {
  std::vector<THeaderCell> cells;
  for (const TeiSegment& seg : ALine.Segments) {
    THeaderCell cell{seg.Text, seg.R, EiColumnLabelRole(seg.Text)};
    std::vector<TeiTextWord> pieces;
    bool split = false;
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
      kept.back().R = kept.back().R.Union(c.R);
      continue;
    }
    kept.push_back(std::move(c));
  }
  return kept;
}

bool TRecognizer::IsRepeatedHeader(const TeiTextLine& ALine) {
  if ((ALine.Segments.size() == 1 && EiSplitWords(ALine.Text).size() > 6) || EiHasDigit(ALine.Text)) return false;
  std::vector<THeaderCell> cells = HeaderCells(ALine);
  if (!EiAssignColumnRoles(cells)) return false;
  int32_t roles = 0;
  for (const auto& c : cells) roles += c.Role != crNone && c.Role != crIgnore;
  return roles > 1;
}

namespace {

std::string Fixed(double AValue, int APrecision) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, AValue, std::chars_format::fixed, APrecision);
  return std::string(buf, r.ptr);
}

int32_t NamedRoles(const std::vector<THeaderCell>& ACells) {
  int32_t n = 0;
  for (const auto& c : ACells) n += c.Role != crNone && c.Role != crIgnore;
  return n;
}

bool HeaderCondition(const std::vector<THeaderCell>& ACells) {
  TeiColumnRoleSet used = 0;
  for (const auto& c : ACells)
    if (c.Role != crNone && c.Role != crIgnore) used |= Bit(c.Role);
  return NamedRoles(ACells) > 2 && (used & (Bit(crAmount) | Bit(crUnitPrice))) &&
         (used & (Bit(crDescription) | Bit(crQuantity) | Bit(crPosition)));
}

// The first cell with the greatest horizontal overlap; without overlap the fallback scores.
template <typename TFallback>
int32_t BestCell(const std::vector<THeaderCell>& ACells, const TeiRect& AR, double AFallbackScore,
                 TFallback AFallback) {
  int32_t best = -1;
  double score = 0;
  for (size_t i = 0; i < ACells.size(); ++i) {
    double s = ACells[i].R.OverlapX(AR);
    if (s <= 0 && AFallback(ACells[i].R)) s = AFallbackScore;
    if (s > score) {
      score = s;
      best = static_cast<int32_t>(i);
    }
  }
  return best;
}

// A row's segments joined per header cell: each under the cell it overlaps most, else the one whose
// right edge it shares (amounts align right); AFontUnit is the row's font unit.
std::vector<std::string> CellTexts(const TeiTextLine& ALine, const std::vector<THeaderCell>& ACells, double AFontUnit) {
  std::vector<std::string> texts(ACells.size());
  for (const TeiSegment& seg : ALine.Segments) {
    const int32_t i = BestCell(ACells, seg.R, 0.5,
                               [&](const TeiRect& C) { return std::fabs(C.Right - seg.R.Right) <= 2 * AFontUnit; });
    if (i >= 0) texts[static_cast<size_t>(i)] += (texts[static_cast<size_t>(i)].empty() ? "" : " ") + seg.Text;
  }
  return texts;
}

}  // namespace

bool TRecognizer::IsTableHeader(const TeiTextLine& ALine, std::vector<THeaderCell>& ACells) {
  ACells.clear();
  if (ALine.Segments.size() == 1 && EiSplitWords(ALine.Text).size() > 6) return false;
  if (ALine.Text.find("×") != std::string::npos || ALine.Text.find('=') != std::string::npos) return false;
  ACells = HeaderCells(ALine);
  bool ok = EiAssignColumnRoles(ACells);
  // "N° FACTURE | DATE | N° CLIENT | ÉCHÉANCE" over their values is a row of header fields, not the
  // items' table: two or more of its segments are field labels and no cell names a quantity, price
  // or amount.
  int32_t fieldLabels = 0;
  const bool digit = EiHasDigit(ALine.Text);
  const bool candidate = ok || (!digit && ACells.size() >= 3 && ALine.Segments.size() >= 2);
  for (const TeiSegment& seg : ALine.Segments) {
    if (!candidate) break;
    const int32_t k = EiFieldLabelIndex(seg.Text);
    fieldLabels += k >= 0 && EiFieldLabels()[static_cast<size_t>(k)].Weight >= 3;
  }
  if (fieldLabels >= 2 && std::none_of(ACells.begin(), ACells.end(), [](const THeaderCell& C) {
        return C.Role == crQuantity || C.Role == crUnitPrice || C.Role == crAmount;
      }))
    return false;
  if (ok && !ALine.Repeated && !digit) ApplyColumnModel(ALine, ACells);
  // The rescue needs columns apart: a sentence of one segment with a column word in it is no header.
  if (!ok && !digit && ACells.size() >= 3 && !ALine.Repeated && ALine.Segments.size() >= 2) {
    bool anyRole = false;
    for (const auto& c : ACells) anyRole = anyRole || c.Role != crNone;
    int32_t totals = 0;
    for (const auto& c : ACells) {
      const std::string n = EiNormalizeText(c.Text);
      for (const auto& l : EiTotalLabels())
        if (l.Weight > 1 && (l.Kind == tkNet || l.Kind == tkTax || l.Kind == tkGross || l.Kind == tkPayable) &&
            l.Text == n) {
          ++totals;
          break;
        }
    }
    if (anyRole && totals <= 1) {
      ApplyColumnModel(ALine, ACells);
      ok = HeaderCondition(ACells);
      bool description = false;
      for (const auto& c : ACells) description = description || c.Role == crDescription;
      if (ok && !description)
        for (size_t i = 0; i + 1 < ACells.size(); ++i)
          if (ACells[i].Role == crNone) {
            ACells[i].Role = crDescription;
            break;
          }
    }
  }
  return ok;
}

bool TRecognizer::MergeHeaderAbove(const TeiTextLine& AHeader, std::vector<THeaderCell>& ACells) {
  const TeiPageLayout* page = PageOf(AHeader);
  if (!page || AHeader.Index <= 0 || AHeader.Index >= static_cast<int32_t>(page->Lines().size())) return false;
  const TeiTextLine& above = *page->Lines()[static_cast<size_t>(AHeader.Index - 1)];
  const double u = FontUnit(AHeader);
  const double gap = above.R.Bottom - AHeader.R.Top;
  // Staggered header lines ("UNIT  TOTAL HT" half a line above "P.U. HT (EUR)  Qté") overlap a little.
  if (above.Repeated || above.Words.empty() || above.Words.size() > 8 || EiHasDigit(above.Text) || gap < -0.5 * u ||
      gap > 2.2 * u || std::fabs(above.FontSize - AHeader.FontSize) > 2)
    return false;
  std::vector<THeaderCell> joined = ACells;
  std::vector<std::string> front(joined.size());
  for (const TeiTextWord& w : above.Words) {
    const int32_t i =
        BestCell(joined, w.R, 0.1, [&](const TeiRect& C) { return std::fabs(C.Left - w.R.Left) <= 1.5 * u; });
    if (i < 0) continue;
    std::string& f = front[static_cast<size_t>(i)];
    f += (f.empty() ? "" : " ") + w.Text;
  }
  for (size_t i = 0; i < joined.size(); ++i)
    if (!front[i].empty()) joined[i].Text = front[i] + " " + joined[i].Text;
  // A column headed only on the line above ("TOTAL HT" over "(EUR)" beside "Qté  Charge (+)  TVA"):
  // a part of that line between the header's cells and over none of them is a cell of its own.
  if (!ACells.empty()) {
    const double from = ACells.front().R.Left, to = ACells.back().R.Right;
    for (const TeiSegment& seg : above.Segments) {
      if (seg.R.Left <= from || seg.R.Right >= to || EiColumnLabelRoles(seg.Text) == 0) continue;
      if (std::any_of(ACells.begin(), ACells.end(), [&](const THeaderCell& C) { return C.R.OverlapX(seg.R) > 0; }))
        continue;
      joined.push_back({seg.Text, seg.R, crNone});
    }
    std::stable_sort(joined.begin(), joined.end(),
                     [](const THeaderCell& A, const THeaderCell& B) { return A.R.Left < B.R.Left; });
  }
  const int32_t before = NamedRoles(ACells);
  if (!EiAssignColumnRoles(joined)) return false;
  FHeaderLines.Add(&above);
  int32_t after = 0;
  for (const auto& c : joined) after += c.Role != crNone;
  if (before < after) {
    ACells = std::move(joined);
    return true;
  }
  for (size_t i = 0; i < ACells.size(); ++i) ACells[i].Text = joined[i].Text;
  return false;
}

namespace {

// The label of a header cell printed on two lines: both parts joined (a hyphen or slash at the end
// of the upper part joins without a space), else the part that is a label by itself.
std::string JoinedLabel(const std::string& AUpper, const std::string& ALower) {
  const std::string u = Trim(AUpper);
  std::string joined = u + " " + ALower;
  if (u.ends_with("-"))
    joined = u.substr(0, u.size() - 1) + ALower;
  else if (u.ends_with("/"))
    joined = u + ALower;
  for (const std::string& t : {joined, ALower, AUpper})
    if (EiColumnLabelRoles(t) != 0) return t;
  return joined;
}

}  // namespace

bool TRecognizer::MergeHeaderBelow(const TeiTextLine& AHeader, std::vector<THeaderCell>& ACells) {
  const TeiPageLayout* page = PageOf(AHeader);
  if (!page || AHeader.Index + 1 >= static_cast<int32_t>(page->Lines().size())) return false;
  const TeiTextLine& below = *page->Lines()[static_cast<size_t>(AHeader.Index + 1)];
  const double u = FontUnit(AHeader);
  const double gap = AHeader.R.Bottom - below.R.Top;
  if (below.Repeated || below.Segments.empty() || below.Words.size() > 12 || EiHasDigit(below.Text) ||
      gap < -0.3 * u || gap > 2.2 * u || std::fabs(below.FontSize - AHeader.FontSize) > 2)
    return false;
  const std::vector<THeaderCell> lower = HeaderCells(below);
  if (std::none_of(lower.begin(), lower.end(), [](const THeaderCell& C) { return EiColumnLabelRoles(C.Text) != 0; }))
    return false;
  // Each upper cell goes to the lower cell below it; one that stands over none stays a cell of its own.
  std::vector<std::string> upper(lower.size());
  std::vector<THeaderCell> joined;
  for (const THeaderCell& c : ACells) {
    const int32_t i =
        BestCell(lower, c.R, 0.1, [&](const TeiRect& L) { return std::fabs(L.Left - c.R.Left) <= 1.5 * u; });
    if (i < 0) {
      joined.push_back({c.Text, c.R, crNone});
      continue;
    }
    std::string& t = upper[static_cast<size_t>(i)];
    t += (t.empty() ? "" : " ") + c.Text;
  }
  for (size_t i = 0; i < lower.size(); ++i) {
    THeaderCell c = lower[i];
    if (!upper[i].empty()) c.Text = JoinedLabel(upper[i], c.Text);
    joined.push_back(std::move(c));
  }
  std::stable_sort(joined.begin(), joined.end(),
                   [](const THeaderCell& A, const THeaderCell& B) { return A.R.Left < B.R.Left; });
  if (!EiAssignColumnRoles(joined) || NamedRoles(joined) < NamedRoles(ACells)) return false;
  FHeaderLines.Add(&below);
  ACells = std::move(joined);
  return true;
}

void TRecognizer::ProductColumns(const TeiTextLine& AHeader, std::vector<THeaderCell>& ACells) const {
  auto find = [&](TeiColumnRole R) {
    for (size_t i = 0; i < ACells.size(); ++i)
      if (ACells[i].Role == R) return static_cast<int32_t>(i);
    return -1;
  };
  const int32_t qty = find(crQuantity), price = find(crUnitPrice), amount = find(crAmount);
  const TeiPageLayout* page = PageOf(AHeader);
  if (!page) return;
  // A quantity column headed "Amount" ("Amount | Product | Price | Total"): its values times the
  // prices give another column's on every row, so that column holds the line totals.
  if (amount >= 0 && price >= 0 && qty < 0 && QuantityUnderAmountHeading(AHeader, ACells, amount, price)) return;
  if (amount < 0 || (qty >= 0) == (price >= 0)) return;
  const int32_t known = qty >= 0 ? qty : price;
  const TeiColumnRole wanted = qty >= 0 ? crUnitPrice : crQuantity;
  // Per candidate cell: rows where the product holds, rows where it fails.
  std::vector<int32_t> hold(ACells.size(), 0), fail(ACells.size(), 0);
  const auto& lines = page->Lines();
  const TeiDecimal cent = TeiDecimal::Create(1, 2);
  int32_t used = 0;
  for (int32_t k = AHeader.Index + 1; k <= AHeader.Index + 10 && k < static_cast<int32_t>(lines.size()) && used < 6;
       ++k) {
    const TeiTextLine& line = *lines[static_cast<size_t>(k)];
    if (line.Repeated || !EiHasDigit(line.Text) || FHeaderLines.Contains(&line)) continue;
    ++used;
    const std::vector<std::string> texts = CellTexts(line, ACells, FontUnit(line));
    TeiDecimal a, b, c;
    if (!EiParseAmount(EiLeadingAmountText(texts[static_cast<size_t>(amount)]), FStyle, a) ||
        !EiParseAmount(EiLeadingAmountText(texts[static_cast<size_t>(known)]), FStyle, b))
      continue;
    for (size_t i = 0; i < ACells.size(); ++i) {
      if ((ACells[i].Role != crNone && ACells[i].Role != crIgnore) ||
          !EiParseAmount(EiLeadingAmountText(texts[i]), FStyle, c))
        continue;
      try {
        if (((b * c).Round(2) - a).Abs() <= cent)
          ++hold[i];
        else
          ++fail[i];
      } catch (const EeiDecimalError&) {
        ++fail[i];
      }
    }
  }
  for (size_t i = 0; i < ACells.size(); ++i)
    if (hold[i] > 0 && fail[i] == 0) {
      ACells[i].Role = wanted;
      if (Tracing()) Trace("  Produkt: " + ACells[i].Text + " → " + EiColumnRoleName(wanted));
      return;
    }
}

bool TRecognizer::QuantityUnderAmountHeading(const TeiTextLine& AHeader, std::vector<THeaderCell>& ACells,
                                             int32_t AAmount, int32_t APrice) const {
  const TeiPageLayout* page = PageOf(AHeader);
  std::vector<int32_t> hold(ACells.size(), 0), fail(ACells.size(), 0);
  const auto& lines = page->Lines();
  const TeiDecimal cent = TeiDecimal::Create(1, 2);
  int32_t used = 0;
  for (int32_t k = AHeader.Index + 1; k <= AHeader.Index + 10 && k < static_cast<int32_t>(lines.size()) && used < 6;
       ++k) {
    const TeiTextLine& line = *lines[static_cast<size_t>(k)];
    if (line.Repeated || !EiHasDigit(line.Text) || FHeaderLines.Contains(&line)) continue;
    const std::vector<std::string> texts = CellTexts(line, ACells, FontUnit(line));
    TeiDecimal q, p, c;
    if (!EiParseAmount(EiLeadingAmountText(texts[static_cast<size_t>(AAmount)]), FStyle, q) ||
        !EiParseAmount(EiLeadingAmountText(texts[static_cast<size_t>(APrice)]), FStyle, p))
      continue;
    ++used;
    for (size_t i = 0; i < ACells.size(); ++i) {
      const TeiColumnRole r = ACells[i].Role;
      if (static_cast<int32_t>(i) == AAmount || (r != crNone && r != crIgnore && r != crAmount) ||
          !EiParseAmount(EiLeadingAmountText(texts[i]), FStyle, c))
        continue;
      try {
        // Not when the product is trivially the same column (a quantity of 1 everywhere).
        if (((q * p).Round(2) - c).Abs() <= cent && (q - c).Abs() > cent)
          ++hold[i];
        else
          ++fail[i];
      } catch (const EeiDecimalError&) {
        ++fail[i];
      }
    }
  }
  for (size_t i = 0; i < ACells.size(); ++i)
    if (hold[i] > 0 && fail[i] == 0) {
      ACells[static_cast<size_t>(AAmount)].Role = crQuantity;
      ACells[i].Role = crAmount;
      if (Tracing()) Trace("  Produkt: " + ACells[i].Text + " → Betrag, " + ACells[static_cast<size_t>(AAmount)].Text + " → Menge");
      return true;
    }
  return false;
}

std::vector<std::vector<std::string>> TRecognizer::ColumnSamples(const TeiTextLine& AHeader,
                                                                 const std::vector<THeaderCell>& ACells) const {
  std::vector<std::vector<std::string>> samples(ACells.size());
  const TeiPageLayout* page = PageOf(AHeader);
  if (!page) return samples;
  const auto& lines = page->Lines();
  int32_t used = 0;
  for (int32_t k = AHeader.Index + 1; k <= AHeader.Index + 10 && k < static_cast<int32_t>(lines.size()) && used < 6;
       ++k) {
    const TeiTextLine& line = *lines[static_cast<size_t>(k)];
    if (line.Repeated || !EiHasDigit(line.Text)) continue;
    ++used;
    const double u = FontUnit(line);
    for (const TeiSegment& seg : line.Segments) {
      const int32_t i =
          BestCell(ACells, seg.R, 0.5, [&](const TeiRect& C) { return std::fabs(C.Right - seg.R.Right) <= 2 * u; });
      if (i >= 0) samples[static_cast<size_t>(i)].push_back(seg.Text);
    }
  }
  return samples;
}

void TRecognizer::ApplyColumnModel(const TeiTextLine& AHeader, std::vector<THeaderCell>& ACells) {
  const auto samples = ColumnSamples(AHeader, ACells);
  if (std::all_of(samples.begin(), samples.end(), [](const auto& S) { return S.empty(); })) return;
  TeiColumnRoleSet used = 0;
  for (const auto& c : ACells)
    if (c.Role != crNone) used |= Bit(c.Role);
  if (FColumnLearner && FColumnLearner->Ready() && ACells.size() >= 2) {
    const double left = ACells.front().R.Left;
    const double span = std::max(1.0, ACells.back().R.Right - left);
    for (size_t i = 0; i < ACells.size(); ++i) {
      if (ACells[i].Role != crNone || samples[i].empty()) continue;
      const TzlPrediction p = FColumnLearner->Predict(
          EiColumnFeatures(ACells[i].Text, samples[i], i + 1 == ACells.size(), (ACells[i].R.Left - left) / span));
      TeiColumnRole r = crNone;
      if (p.Confidence < 0.7 || !EiColumnRoleByName(p.Best, r)) continue;
      if (r != crIgnore && (used & Bit(r))) continue;
      ACells[i].Role = r;
      if (r != crIgnore) used |= Bit(r);
      if (Tracing()) Trace("  Modell: " + ACells[i].Text + " → " + p.Best + " (" + Fixed(p.Confidence, 2) + ")");
    }
  }
  std::vector<int32_t> shapes(ACells.size(), 0);
  std::vector<size_t> amounts;
  auto take = [&](size_t I, TeiColumnRole R) {
    if (used & Bit(R)) return;
    ACells[I].Role = R;
    used |= Bit(R);
  };
  for (size_t i = 0; i < ACells.size(); ++i) {
    if (ACells[i].Role != crNone || samples[i].empty()) continue;
    const auto& s = samples[i];
    std::array<size_t, 7> count{};
    for (const auto& t : s) ++count[static_cast<size_t>(EiCellShape(t))];
    for (int32_t k = 1; k <= 6; ++k)
      if (count[static_cast<size_t>(k)] * 10 >= s.size() * 6) {
        shapes[i] = k;
        break;
      }
    switch (shapes[i]) {
      case 1: take(i, crVat); break;
      case 2: amounts.push_back(i); break;
      case 3:
      case 4: {
        bool counting = shapes[i] == 3 && i == 0;
        for (size_t k = 0; counting && k < s.size(); ++k) counting = Trim(s[k]) == std::to_string(k + 1);
        take(i, counting && !(used & Bit(crPosition)) ? crPosition : crQuantity);
        break;
      }
      case 6: take(i, crDescription); break;
      default: break;
    }
  }
  for (auto it = amounts.rbegin(); it != amounts.rend(); ++it) {
    if (!(used & Bit(crAmount)))
      take(*it, crAmount);
    else if (*it + 1 != ACells.size())
      take(*it, crUnitPrice);
  }
  for (size_t i = 0; i < ACells.size(); ++i)
    if (ACells[i].Role == crNone && shapes[i] >= 1 && shapes[i] <= 5) ACells[i].Role = crIgnore;
}

bool TRecognizer::FindTableHeader() {
  std::vector<THeaderCell> cells;
  const TeiTextLine* header = nullptr;
  for (const TeiTextLine* line : FLayout.AllLines())
    if (IsTableHeader(*line, cells)) {
      header = line;
      break;
    }
  if (!header) return false;
  FHeaderLines.Add(header);
  if (MergeHeaderAbove(*header, cells)) ApplyColumnModel(*header, cells);
  if (MergeHeaderBelow(*header, cells)) ApplyColumnModel(*header, cells);
  ProductColumns(*header, cells);
  FTableHeader = header;
  FTableCells = cells;
  if (Tracing()) {
    Trace("Tabelle: Kopf Seite " + std::to_string(header->Page + 1) + " Zeile " + std::to_string(header->Index));
    for (size_t i = 0; i < cells.size(); ++i)
      Trace("  Zelle " + std::to_string(i) + " x=" + Fixed(cells[i].R.Left, 0) + ".." + Fixed(cells[i].R.Right, 0) +
            " " + cells[i].Text + " = " + std::to_string(static_cast<int32_t>(cells[i].Role)));
  }
  const TeiPageLayout* page = PageOf(*header);
  std::vector<TColumn> columns;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (cells[i].Role == crNone) continue;
    TColumn c{cells[i].Role, columns.empty() ? 0.0 : columns.back().XTo, page ? page->Width : 0.0, cells[i].Text};
    for (size_t k = i + 1; k < cells.size(); ++k)
      if (cells[k].Role != crNone) {
        c.XTo = (cells[i].R.Right + cells[k].R.Left) / 2;
        break;
      }
    columns.push_back(std::move(c));
  }
  FHeaderColumns = columns;
  if (!FColumnsPreset || FHeaderColumns.size() >= FColumns.size()) {
    FColumns = std::move(columns);
    FColumnsPreset = false;
  }
  if (!FColumns.empty() && FColumns.front().Role == crDescription) FColumns.front().XFrom = 0;
  return true;
}
