// The line-item table below its header: rows read page after page, wrapped descriptions joined,
// subtotals and group headings dropped, and every row turned into a line item of the draft.
#include <string>
#include <unordered_set>
#include <utility>

#include "einvoice/recognize/zefEInvoice.Pattern.h"
#include "einvoice/recognize/zefEInvoice.Recognize.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

ZEF_PATTERN(LeadingAmount, R"(^[-−]?(?:€|EUR\s)?\s?\d{1,3}(?:[.,\s]\d{3})*(?:[.,]\d{1,4})?(?=\s|$))")
ZEF_PATTERN(SumCurrency, R"(\s(?:in\s)?(?:eur|euro|usd|chf|gbp|€|\$|£)(?=\s))")
ZEF_PATTERN(SumTaxWord, R"((mwst|ust|umsatzsteuer|vat|tax))")
ZEF_PATTERN(StartsWithDigit, R"(^\d)")
ZEF_PATTERN(NoAmountDigits, R"(^(\d{1,2}|\d{7,})$)")
ZEF_PATTERN(LongDigits, R"(^\d{7,}$)")
ZEF_PATTERN(WithCents, R"(\d[.,]\d{2}(?!\d))")
ZEF_PATTERN(GluedUnit, R"(^([-−]?\d[\d.,]*)(\p{L}[\p{L}.²³]*)$)")
// A section's title between the items, set off by rules of dashes: "--- Food Products ---".
ZEF_PATTERN(SectionTitle, R"(^\s*[-–—=*_]{2,}\s*[^-–—=*_\s].*?\s*[-–—=*_]{2,}\s*$)")
ZEF_PATTERN(BracketedAmountEnd, R"(\(\s*[-−]?\d[\d.,]*\s*(EUR|€|USD|CHF|GBP)?\s*\)\s*$)")
ZEF_PATTERN(UnitPieces, R"(\b(lizenz|lizenzen|licen[cs]es?|seats?|stueck|stk|pieces?|pcs|anzahl stueck)\b)")
ZEF_PATTERN(UnitHours, R"(\b(stunden|std|hours?|hrs?)\b)")
ZEF_PATTERN(UnitDays, R"(\b(tage|days?|jours|dias|giorni|dagen|dni)\b)")
ZEF_PATTERN(UnitMonths, R"(\b(monate|monat|months?)\b)")

// The totals labels that end a table, split by how they may match a line's first segment.
struct TSumLabels {
  std::unordered_set<std::string> Whole;        // equal text counts
  std::unordered_set<std::string> WithDigit;    // allowances and charges: only on a line with a digit
  std::unordered_set<std::string> Prefix;       // text followed by a space counts too
};

const TSumLabels& SumLabels() {
  static const TSumLabels labels = [] {
    TSumLabels r;
    for (const TeiTotalLabel& l : EiTotalLabels()) {
      if (l.Kind == tkAllowance || l.Kind == tkCharge) {
        r.WithDigit.insert(l.Text);
        continue;
      }
      r.Whole.insert(l.Text);
      if ((l.Kind == tkNet || l.Kind == tkTax || l.Kind == tkGross || l.Kind == tkPayable || l.Kind == tkSubtotal) &&
          l.Weight > 2)
        r.Prefix.insert(l.Text);
    }
    return r;
  }();
  return labels;
}

bool ParseLeading(std::string_view AText, TeiDecimalStyle AStyle, TeiDecimal& AValue) {
  return EiParseAmount(EiLeadingAmountText(AText), AStyle, AValue);
}

// Sums stay exact; a sum beyond the decimal range becomes empty and then equals nothing.
void AddTo(TeiDecimal& ASum, const TeiDecimal& AValue) {
  if (ASum.IsEmpty()) return;
  try {
    ASum = ASum + AValue;
  } catch (const EeiDecimalError&) {
    ASum = TeiDecimal::Empty();
  }
}

bool SameCents(const TeiDecimal& A, const TeiDecimal& B) {
  return A.HasValue() && B.HasValue() && A.Round(2) == B.Round(2);
}

std::string Quoted(const std::string& AText) { return "\"" + AText + "\""; }

}  // namespace

void EiAppendCell(TRow& ARow, TeiColumnRole ARole, const std::string& AText, const TeiRect& ARect) {
  std::string& cell = ARow.Cells[ARole];
  cell = cell.empty() ? AText : cell + " " + AText;
  ARow.CellRects[ARole] = ARow.CellRects[ARole].Union(ARect);
}

std::string EiLeadingAmountText(std::string_view AText) {
  const std::string t = Trim(AText);
  const std::u16string u = Utf8ToUtf16(t);
  std::vector<int64_t> g;
  if (LeadingAmount().Find(u, 0, g) && static_cast<size_t>(g[1]) < u.size())
    return Utf16ToUtf8(u.substr(0, static_cast<size_t>(g[1])));
  return std::string(AText);
}

int32_t TRecognizer::ColumnAt(double AX) const {
  for (size_t i = 0; i < FColumns.size(); ++i)
    if (FColumns[i].XFrom <= AX && AX < FColumns[i].XTo) return static_cast<int32_t>(i);
  return -1;
}

TeiColumnRole TRecognizer::HeaderRoleAt(double AX) const {
  if (!FColumnsPreset) return crNone;
  for (const TColumn& c : FHeaderColumns)
    if (c.XFrom <= AX && AX < c.XTo) return c.Role;
  return crNone;
}

void TRecognizer::AddLineToRow(const TeiTextLine& ALine, TRow& ARow) const {
  auto roleAt = [this](double ACenter, double ALeft, bool AByLeft) {
    int32_t c = ColumnAt(ACenter);
    if (c >= 0) return FColumns[static_cast<size_t>(c)].Role;
    const TeiColumnRole h = HeaderRoleAt(ACenter);
    if (h != crNone) return h;
    if (AByLeft && (c = ColumnAt(ALeft)) >= 0) return FColumns[static_cast<size_t>(c)].Role;
    return crDescription;
  };
  auto numericAt = [this](double AX) {
    const int32_t c = ColumnAt(AX);
    const TeiColumnRole r = c >= 0 ? FColumns[static_cast<size_t>(c)].Role : crNone;
    return r == crQuantity || r == crUnitPrice || r == crAmount ? r : crNone;
  };
  for (const TeiSegment& seg : ALine.Segments) {
    const int32_t first = std::max(seg.FirstWord, 0);
    const int32_t last = std::min<int32_t>(seg.LastWord, static_cast<int32_t>(ALine.Words.size()) - 1);
    const int32_t a = ColumnAt(seg.R.Left + 1), b = ColumnAt(seg.R.Right - 1);
    if (a < 0 || b < 0 || a == b || FColumns[static_cast<size_t>(a)].Role == crDescription) {
      // A description printed up to the quantity ("Kunstrasen grün 3,00"): trailing numbers that
      // stand in a figure's column go there.
      int32_t keep = last;
      if (a >= 0 && b >= 0 && a != b)
        while (keep > first && EiHasDigit(ALine.Words[static_cast<size_t>(keep)].Text) &&
               numericAt(ALine.Words[static_cast<size_t>(keep)].R.CenterX()) != crNone)
          --keep;
      // A long text that begins in the description column is description, wherever its centre lies.
      const bool fromDescription = a >= 0 && FColumns[static_cast<size_t>(a)].Role == crDescription;
      if (keep == last) {
        EiAppendCell(ARow, fromDescription ? crDescription : roleAt(seg.R.CenterX(), seg.R.Left, true), seg.Text,
                     seg.R);
        continue;
      }
      std::string text;
      TeiRect r = TeiRect::Empty();
      for (int32_t w = first; w <= keep; ++w) {
        const TeiTextWord& word = ALine.Words[static_cast<size_t>(w)];
        text += (text.empty() ? "" : " ") + word.Text;
        r = r.Union(word.R);
      }
      EiAppendCell(ARow, fromDescription ? crDescription : roleAt(r.CenterX(), r.Left, true), text, r);
      for (int32_t w = keep + 1; w <= last; ++w) {
        const TeiTextWord& word = ALine.Words[static_cast<size_t>(w)];
        EiAppendCell(ARow, numericAt(word.R.CenterX()), word.Text, word.R);
      }
      continue;
    }
    // Across two columns, neither of them the description: each word on its own; a unit word
    // right after the quantity stays with it ("100,0000 Stk.").
    TeiColumnRole previous = crNone;
    for (int32_t w = first; w <= last; ++w) {
      const TeiTextWord& word = ALine.Words[static_cast<size_t>(w)];
      TeiColumnRole role = roleAt(word.R.CenterX(), word.R.Left, false);
      if (previous == crQuantity && role != crUnit && !EiHasDigit(word.Text) && !EiUnitCode(word.Text).empty())
        role = crQuantity;
      EiAppendCell(ARow, role, word.Text, word.R);
      previous = role;
    }
  }
  ARow.Lines.push_back(&ALine);
}

namespace {

// A row of totals headers below the items, one of them the VAT's ("Stawka VAT  Wartość netto
// Kwota VAT  Wartość brutto"): a VAT table or a totals box begins, the items have ended.
bool TotalsHeaderLine(const TeiTextLine& ALine) {
  if (std::count_if(ALine.Segments.begin(), ALine.Segments.end(), [](const TeiSegment& S) { return !EiHasDigit(S.Text); }) < 2)
    return false;
  int32_t count = 0;
  bool tax = false;
  for (const TeiSegment& s : ALine.Segments) {
    if (EiHasDigit(s.Text)) continue;
    const int32_t k = EiTotalLabelIndex(s.Text);
    if (k < 0) continue;
    const TeiTotalKind kind = EiTotalLabels()[static_cast<size_t>(k)].Kind;
    if (kind != tkNet && kind != tkTax && kind != tkGross && kind != tkPayable) continue;
    ++count;
    tax = tax || kind == tkTax;
  }
  return count >= 2 && tax;
}

// "REMISE : REMISE COMMERCIALE", "Zuschlag: Expresslieferung": an allowance or charge of the
// whole invoice, named by its label before a colon.
bool AllowanceLabelled(const std::string& ADescription) {
  const size_t colon = ADescription.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  const std::string label = EiNormalizeText(ADescription.substr(0, colon));
  return std::any_of(EiTotalLabels().begin(), EiTotalLabels().end(), [&](const TeiTotalLabel& L) {
    return (L.Kind == tkAllowance || L.Kind == tkCharge) && L.Text == label;
  });
}

}  // namespace

bool TRecognizer::IsSumLine(const TeiTextLine& ALine) {
  if (ALine.Segments.empty()) return false;
  const std::string& first = ALine.Segments.front().Text;
  std::string s;
  for (const std::string& part : EiSplitBy(SumCurrency(), " " + EiNormalizeText(first) + " ")) s += part;
  s = Trim(s);
  const TSumLabels& labels = SumLabels();
  if (labels.Whole.count(s) || (labels.WithDigit.count(s) && EiHasDigit(ALine.Text))) return true;
  for (size_t sp = s.find(' '); sp != std::string::npos; sp = s.find(' ', sp + 1))
    if (labels.Prefix.count(s.substr(0, sp))) return true;
  return EiHasPercent(first) && SumTaxWord().Matches(s) && !StartsWithDigit().Matches(s);
}

bool TRecognizer::IsGroupHeaderRow(const TRow& ARow, TeiDecimal& AAmount) const {
  AAmount = TeiDecimal::Empty();
  const std::string& amount = ARow.Cells[crAmount];
  if (amount.empty() || !ParseLeading(amount, FStyle, AAmount)) return false;
  TeiDecimal v;
  const std::string& price = ARow.Cells[crUnitPrice];
  const std::string& qty = ARow.Cells[crQuantity];
  return (price.empty() || !ParseLeading(price, FStyle, v)) && (qty.empty() || !EiParseAmount(EiFirstWord(qty), FStyle, v));
}

TeiDecimal TRecognizer::RowsAmountSum(const std::vector<TRow>& ARows) const {
  TeiDecimal sum = TeiDecimal::Zero(), v;
  for (const TRow& r : ARows)
    if (ParseLeading(r.Cells[crAmount], FStyle, v)) AddTo(sum, v);
  return sum;
}

std::vector<TRow> TRecognizer::ReadRows() {
  std::vector<TRow> rows;
  const TeiTextLine* last = FTableHeader;
  // The amounts of the rows before the last one; the last row may still grow.
  TeiDecimal before = TeiDecimal::Zero();
  auto rowsSum = [&] {
    TeiDecimal sum = before, v;
    if (!rows.empty() && ParseLeading(rows.back().Cells[crAmount], FStyle, v)) AddTo(sum, v);
    return sum;
  };
  // A quantity set over the middle of a two-line cell ("25" over the row, "Std." under it) stands on
  // a line of its own above its row.
  const TeiTextLine* pendingQty = nullptr;
  const TeiTextLine* pendingRow = nullptr;  // the line the quantity belongs to
  bool centRows = false;
  auto take = [&](TRow&& ARow, const TeiTextLine& ALine) {
    if (pendingQty && pendingRow == &ALine && !EiHasDigit(ARow.Cells[crQuantity])) {
      // The quantity first, then the row's own text: "25" and the unit "Std." under it.
      TRow merged;
      AddLineToRow(*pendingQty, merged);
      AddLineToRow(ALine, merged);
      ARow = std::move(merged);
    }
    pendingQty = nullptr;
    if (!rows.empty()) before = rowsSum();
    centRows = WithCents().Matches(Utf8ToUtf16(ARow.Cells[crAmount])) && (rows.empty() || centRows);
    rows.push_back(std::move(ARow));
    last = &ALine;
    FRowLines.Add(&ALine);
  };
  const auto& pages = FLayout.Pages();
  bool ended = false;
  for (size_t p = static_cast<size_t>(FTableHeader->Page); p < pages.size() && !ended; ++p) {
    const auto& lines = pages[p]->Lines();
    size_t start = 0;
    bool seen = false;
    if (p == static_cast<size_t>(FTableHeader->Page)) {
      start = static_cast<size_t>(FTableHeader->Index) + 1;
      seen = true;
    } else {
      for (size_t k = 0; k < lines.size(); ++k)
        if (!lines[k]->Segments.empty() && IsRepeatedHeader(*lines[k])) {
          FHeaderLines.Add(lines[k].get());
          start = k + 1;
          seen = true;
          break;
        }
    }
    for (size_t k = start; k < lines.size() && !ended; ++k) {
      const TeiTextLine& line = *lines[k];
      if (line.Repeated || line.Segments.empty() || FHeaderLines.Contains(&line)) continue;
      if (IsRepeatedHeader(line)) {
        FHeaderLines.Add(&line);
        seen = true;
        continue;
      }
      // A row whose quantity stands above it is an item, whatever its text ("Transporte").
      const bool sumLine = IsSumLine(line) && !(pendingQty && pendingRow == &line);
      if (rows.empty() && sumLine && !EiHasDigit(line.Text)) {
        FHeaderLines.Add(&line);
        continue;
      }
      if (sumLine) {
        if (Tracing()) Trace("  Ende: Summenzeile " + std::to_string(line.Index));
        ended = true;
        break;
      }
      if (!rows.empty() && TotalsHeaderLine(line)) {
        if (Tracing()) Trace("  Ende: Kopf der Summen " + std::to_string(line.Index));
        ended = true;
        break;
      }
      TRow row;
      AddLineToRow(line, row);
      const auto& cells = row.Cells;
      if (Tracing())
        Trace("  Zeile " + std::to_string(line.Index) + ": Betrag " + Quoted(cells[crAmount]) + " Preis " +
              Quoted(cells[crUnitPrice]) + " Menge " + Quoted(cells[crQuantity]) + " Text " +
              Quoted(Utf32ToUtf8(Utf8ToUtf32(cells[crDescription]).substr(0, 40))));
      TeiDecimal v;
      // Where every row so far gives its amount in cents, a whole number there is no amount: the
      // year of a date beside the table ("Amount Due 6 November 2027").
      const bool amountOk = EiParseAmount(cells[crAmount], FStyle, v) &&
                            !NoAmountDigits().Matches(Trim(cells[crAmount])) &&
                            (!centRows || WithCents().Matches(Utf8ToUtf16(cells[crAmount])));
      // Seven digits and more alone are an identifier (a GLN, a GTIN), no quantity or price.
      const std::string priceText = Trim(EiLeadingAmountText(cells[crUnitPrice]));
      // A rate under the price ("1,00 %" over a discount of "- 0,10") is no price.
      const bool priceOk = EiParseAmount(priceText, FStyle, v) && !LongDigits().Matches(priceText) &&
                           !EiHasPercent(cells[crUnitPrice]);
      const std::string qtyWord = EiFirstWord(cells[crQuantity]);
      const bool qtyOk = EiParseAmount(qtyWord, FStyle, v) && !LongDigits().Matches(qtyWord);
      const bool numeric = amountOk || priceOk || qtyOk;
      if (!rows.empty() && amountOk && !(priceOk && qtyOk) && AllowanceLabelled(Trim(cells[crDescription]))) {
        if (Tracing()) Trace("  Ende: Nachlass oder Zuschlag der Rechnung " + std::to_string(line.Index));
        ended = true;
        break;
      }
      if (!numeric && !seen) continue;
      const bool qtyAbove = pendingQty && pendingRow == &line;
      if (amountOk && !priceOk && !qtyOk && !qtyAbove && !rows.empty() && ParseLeading(cells[crAmount], FStyle, v) &&
          SameCents(v, rowsSum())) {
        // The rows' sum beside a totals label in a later column ("Taxe  Base  Montant  Total HT
        // -218,48") is the invoice's net total: the table ends, and the totals step reads it.
        const bool labelled = std::any_of(line.Segments.begin() + 1, line.Segments.end(), [](const TeiSegment& S) {
          return SumLabels().Whole.count(EiNormalizeText(S.Text)) > 0;
        });
        if (labelled) {
          if (Tracing()) Trace("  Ende: Summe mit Bezeichnung " + std::to_string(line.Index));
          ended = true;
          break;
        }
        if (Tracing()) Trace("  Zwischensumme übersprungen: Zeile " + std::to_string(line.Index));
        FRowLines.Add(&line);
        continue;
      }
      const double u = FontUnit(line);
      const double gap = last->R.Bottom - line.R.Top;
      // The quantity may stand beside the first line of a description wrapped around the row.
      if (qtyOk && !amountOk && !priceOk && k + 1 < lines.size() && QuantityOfNextRow(line, *lines[k + 1])) {
        pendingQty = &line;
        pendingRow = lines[k + 1].get();
        FRowLines.Add(&line);
        if (Tracing()) Trace("  Menge der nächsten Zeile: Zeile " + std::to_string(line.Index));
        continue;
      }
      // Sub-lines of the row above (close below it, on its page): a negative amount alone is the
      // row's discount, a price or quantity without amount (a gross price, a discount per piece)
      // belongs to the row; neither becomes an item.
      const bool subLine = !rows.empty() && gap < 2.2 * u && line.Page == last->Page;
      // A discount has the sign opposite to the item's amount (a credit note's items are negative).
      TeiDecimal above;
      if (subLine && amountOk && !priceOk && !qtyOk && ParseLeading(cells[crAmount], FStyle, v) && v.Sign() < 0 &&
          ParseLeading(rows.back().Cells[crAmount], FStyle, above) && above.Sign() > 0) {
        TRow& item = rows.back();
        if (item.SubDiscount.IsEmpty()) item.SubDiscount = TeiDecimal::Zero();
        AddTo(item.SubDiscount, v.Abs());
        item.SubDiscountRect = item.SubDiscountRect.Union(row.CellRects[crAmount]);
        item.Lines.push_back(&line);
        last = &line;
        FRowLines.Add(&line);
        if (Tracing()) Trace("  Rabattzeile: Zeile " + std::to_string(line.Index));
        continue;
      }
      // A row wrapped before its total: an amount alone right below a row with quantity and price
      // but no amount is that row's total, not an item of its own.
      if (subLine && amountOk && !priceOk && !qtyOk && Trim(cells[crDescription]).empty() &&
          EiStripCurrency(rows.back().Cells[crAmount]).empty() && !Trim(rows.back().Cells[crUnitPrice]).empty() &&
          !Trim(rows.back().Cells[crQuantity]).empty()) {
        EiAppendCell(rows.back(), crAmount, cells[crAmount], row.CellRects[crAmount]);
        rows.back().Lines.push_back(&line);
        last = &line;
        FRowLines.Add(&line);
        if (Tracing()) Trace("  Betrag der Zeile darüber: Zeile " + std::to_string(line.Index));
        continue;
      }
      if (subLine && !amountOk && numeric && !(priceOk && qtyOk)) {
        rows.back().Lines.push_back(&line);
        last = &line;
        FRowLines.Add(&line);
        if (Tracing()) Trace("  Unterzeile: Zeile " + std::to_string(line.Index));
        continue;
      }
      if (amountOk || (priceOk && qtyOk)) {
        take(std::move(row), line);
        continue;
      }
      if (!numeric && SectionTitle().Matches(Utf8ToUtf16(line.Text))) {
        FRowLines.Add(&line);
        if (Tracing()) Trace("  Abschnittstitel: Zeile " + std::to_string(line.Index));
        continue;
      }
      if (!rows.empty() && !numeric && !cells[crDescription].empty() && gap < 2.2 * u && line.Page == last->Page &&
          !BracketedAmountEnd().Matches(line.Text)) {
        AddLineToRow(line, rows.back());
        last = &line;
        FRowLines.Add(&line);
        continue;
      }
      // Where every row so far has its amount in cents, a lone number without one is text beside
      // the table ("Zahlbar innerhalb von 14 Tagen."), no item.
      if (numeric && !(centRows && !amountOk)) {
        take(std::move(row), line);
        continue;
      }
      // A sub-line in the other columns only ("= €19.00", "Special Handling", "Fee:") is part of the
      // row above: the rows go on below it. A totals label there is no sub-line.
      if (!rows.empty() && Trim(cells[crDescription]).empty() && gap < 2.2 * u && line.Page == last->Page &&
          std::none_of(line.Segments.begin(), line.Segments.end(),
                       [](const TeiSegment& S) { return EiTotalLabelIndex(S.Text) >= 0; })) {
        rows.back().Lines.push_back(&line);
        last = &line;
        FRowLines.Add(&line);
        if (Tracing()) Trace("  Unterzeile: Zeile " + std::to_string(line.Index));
        continue;
      }
      if (rows.empty()) continue;
      if (gap > 3 * u) {
        // Items spaced wide, each text over its figures ("APPEL - Description" over "5,00  PCE  -1,00
        // -5,00"): a text right over a row without text of its own leads that item; the table goes on.
        if (gap < 5 * u && k + 1 < lines.size() && LeadsItemRow(line, *lines[k + 1])) {
          FRowLines.Add(&line);
          if (Tracing()) Trace("  Text über der nächsten Zeile: Zeile " + std::to_string(line.Index));
          continue;
        }
        if (Tracing()) Trace("  Ende: Abstand vor Zeile " + std::to_string(line.Index));
        ended = true;
      }
    }
  }
  return rows;
}

bool TRecognizer::QuantityOfNextRow(const TeiTextLine& AQty, const TeiTextLine& ANext) const {
  if (ANext.Page != AQty.Page || ANext.Repeated || ANext.Segments.empty() ||
      AQty.R.Bottom - ANext.R.Top >= 1.0 * FontUnit(ANext) || TotalsHeaderLine(ANext))
    return false;
  TRow next;
  AddLineToRow(ANext, next);
  TeiDecimal v;
  // A totals label there needs a price beside it to make an item.
  return !EiHasDigit(next.Cells[crQuantity]) && EiParseAmount(next.Cells[crAmount], FStyle, v) &&
         (!IsSumLine(ANext) || EiParseAmount(Trim(EiLeadingAmountText(next.Cells[crUnitPrice])), FStyle, v));
}

bool TRecognizer::LeadsItemRow(const TeiTextLine& AText, const TeiTextLine& ANext) const {
  if (ANext.Page != AText.Page || ANext.Repeated || ANext.Segments.empty() ||
      AText.R.Bottom - ANext.R.Top >= 2.2 * FontUnit(ANext) || IsSumLine(ANext) || TotalsHeaderLine(ANext))
    return false;
  TRow next;
  AddLineToRow(ANext, next);
  TeiDecimal v;
  const std::string qty = EiFirstWord(next.Cells[crQuantity]);
  const std::string price = Trim(EiLeadingAmountText(next.Cells[crUnitPrice]));
  // The row has no text of its own: the line above is its description.
  return Trim(next.Cells[crDescription]).empty() && EiParseAmount(next.Cells[crAmount], FStyle, v) &&
         EiParseAmount(qty, FStyle, v) && EiParseAmount(price, FStyle, v) && !EiHasPercent(next.Cells[crUnitPrice]);
}

void TRecognizer::RemoveGroupHeadings(std::vector<TRow>& ARows) const {
  const size_t n = ARows.size();
  std::vector<char> heading(n, 0);
  std::vector<TeiDecimal> amounts(n);
  for (size_t i = 0; i < n; ++i) heading[i] = IsGroupHeaderRow(ARows[i], amounts[i]);
  std::vector<char> removed(n, 0);
  for (size_t i = 0; i < n; ++i) {
    if (!heading[i]) continue;
    TeiDecimal sum = TeiDecimal::Zero(), v;
    size_t j = i + 1;
    for (; j < n && !heading[j]; ++j)
      if (ParseLeading(ARows[j].Cells[crAmount], FStyle, v)) AddTo(sum, v);
    if (j > i + 1 && SameCents(sum, amounts[i])) {
      removed[i] = 1;
      if (Tracing()) Trace("  Gruppenkopf übersprungen: Zeile " + std::to_string(ARows[i].Lines.front()->Index));
    }
  }
  size_t kept = 0;
  for (size_t i = 0; i < n; ++i)
    if (!removed[i]) {
      if (kept != i) ARows[kept] = std::move(ARows[i]);
      ++kept;
    }
  ARows.resize(kept);
}

void TRecognizer::AddLineItem(const TRow& ARow) {
  TeiExtractedLine& item = *FInv->AddLine();
  const TeiTextLine& first = *ARow.Lines.front();
  const int32_t page = first.Page;
  TeiRect r = first.R;
  for (const TeiTextLine* l : ARow.Lines)
    if (l->Page == page) r = r.Union(l->R);
  item.Source = EiSourceOf(page, r);
  auto& f = item.Fields;
  const auto& cells = ARow.Cells;
  auto fromCell = [&](TeiLineKey AKey, TeiColumnRole ARole, std::string AValue, const std::string& ARule,
                      int32_t AConfidence, const std::string* ASourceText = nullptr) {
    f[AKey] = TeiField::Recognized(std::move(AValue), EiSourceOf(page, ARow.CellRects[ARole]),
                                   ASourceText ? *ASourceText : cells[ARole], ARule, AConfidence);
  };
  auto unsourced = [&](TeiLineKey AKey, std::string AValue, const std::string& ARule, int32_t AConfidence,
                       const std::string& ASourceText = {}) {
    f[AKey] = TeiField::Recognized(std::move(AValue), EiNoSource(), ASourceText, ARule, AConfidence);
  };
  TeiDecimal v;

  if (!cells[crDescription].empty()) fromCell(lkDescription, crDescription, Trim(cells[crDescription]), "table", 80);
  if (!cells[crArticle].empty()) {
    if (f[lkDescription].IsSet())
      f[lkDescription].Value += " (" + Trim(cells[crArticle]) + ")";
    else
      fromCell(lkDescription, crArticle, Trim(cells[crArticle]), "table", 60);
  }
  if (!cells[crPosition].empty()) fromCell(lkPosition, crPosition, Trim(cells[crPosition]), "table", 80);

  if (!cells[crQuantity].empty()) {
    std::string q = Trim(cells[crQuantity]);
    std::string unitWord;
    std::vector<int64_t> g;
    if (const size_t sp = q.find(' '); sp != std::string::npos) {
      unitWord = Trim(q.substr(sp + 1));
      q = EiFirstWord(q);
    } else if (const std::u16string u = Utf8ToUtf16(q); GluedUnit().Find(u, 0, g)) {
      // The unit written onto the number ("20Stk.", "2,5m").
      unitWord = Utf16ToUtf8(u.substr(static_cast<size_t>(g[4]), static_cast<size_t>(g[5] - g[4])));
      q = Utf16ToUtf8(u.substr(0, static_cast<size_t>(g[3])));
    }
    if (EiParseAmount(q, FStyle, v))
      fromCell(lkQuantity, crQuantity, v.ToString(), "table", 80);
    else
      item.Uncertain = true;
    if (!unitWord.empty() && cells[crUnit].empty()) {
      const std::string code = EiUnitCode(unitWord);
      if (!code.empty()) fromCell(lkUnit, crQuantity, code, "table-unit", 70, &unitWord);
    }
  }
  if (!cells[crUnit].empty()) {
    const std::string code = EiUnitCode(cells[crUnit]);
    if (!code.empty()) {
      fromCell(lkUnit, crUnit, code, "table", 80);
    } else {
      fromCell(lkUnit, crUnit, "", "table-unknown-unit", 30);
      item.Note = "Einheit „" + Trim(cells[crUnit]) + "“ unbekannt";
      item.Uncertain = true;
    }
  }
  if (!cells[crUnitPrice].empty() && ParseLeading(cells[crUnitPrice], FStyle, v))
    fromCell(lkUnitPrice, crUnitPrice, v.ToString(), "table", 80);
  if (!cells[crDiscount].empty()) {
    TeiDecimal p;
    if (EiHasPercent(cells[crDiscount]) && EiFindVatRate(cells[crDiscount], p)) {
      const TeiDecimal q = f[lkQuantity].Decimal(), price = f[lkUnitPrice].Decimal();
      if (q.HasValue() && price.HasValue()) {
        try {
          fromCell(lkDiscount, crDiscount, (q * price * p).Divide(TeiDecimal(100), 2).ToString(), "table-percent", 65);
        } catch (const EeiDecimalError&) {
          item.Uncertain = true;
        }
      } else {
        item.Uncertain = true;
      }
    } else if (EiParseAmount(cells[crDiscount], FStyle, v)) {
      fromCell(lkDiscount, crDiscount, v.Abs().ToString(), "table", 75);
    }
  }
  if (!cells[crVat].empty() && (EiFindVatRate(cells[crVat], v) || EiParseAmount(cells[crVat], FStyle, v)))
    fromCell(lkVatRate, crVat, v.ToString(), "table", 80);
  if (!cells[crAmount].empty() && EiParseAmount(cells[crAmount], FStyle, v))
    fromCell(lkNetAmount, crAmount, v.ToString(), "table", 80);
  else
    item.Uncertain = true;

  if (ARow.SubDiscount.HasValue() && !f[lkDiscount].IsSet()) {
    f[lkDiscount] = TeiField::Recognized(ARow.SubDiscount.ToString(), EiSourceOf(page, ARow.SubDiscountRect),
                                         ARow.SubDiscount.ToString(), "table-subline", 65);
    // The amount printed beside quantity times price is before the discount; the line's net is after it.
    const TeiDecimal q = f[lkQuantity].Decimal(), price = f[lkUnitPrice].Decimal(), a = f[lkNetAmount].Decimal();
    try {
      if (q.HasValue() && price.HasValue() && a.HasValue() && (q * price).Round(2) == a.Round(2))
        f[lkNetAmount] = TeiField::Recognized((a - ARow.SubDiscount).ToString(), f[lkNetAmount].Source,
                                              f[lkNetAmount].SourceText, "table-subline", 70);
    } catch (const EeiDecimalError&) {
      item.Uncertain = true;
    }
  }
  const TeiDecimal net = f[lkNetAmount].Decimal();
  if (!f[lkQuantity].IsSet()) {
    const TeiDecimal price = f[lkUnitPrice].Decimal();
    if (net.HasValue() && price.HasValue() && net == price) {
      unsourced(lkQuantity, "1", "implied-qty", 55);
    } else if (net.HasValue() && !f[lkUnitPrice].IsSet()) {
      unsourced(lkQuantity, "1", "implied-qty", 50);
      f[lkUnitPrice] = TeiField::Recognized(f[lkNetAmount].Value, f[lkNetAmount].Source, f[lkNetAmount].SourceText,
                                            "implied-price", 50);
      item.Uncertain = true;
    }
  }
  if (!f[lkUnit].IsSet() && f[lkQuantity].Decimal().HasValue()) {
    for (const TColumn& c : FColumns) {
      if (c.Role != crQuantity) continue;
      const std::string h = EiNormalizeText(c.HeaderText);
      std::string code;
      if (UnitPieces().Matches(h))
        code = "C62";
      else if (UnitHours().Matches(h))
        code = "HUR";
      else if (UnitDays().Matches(h))
        code = "DAY";
      else if (UnitMonths().Matches(h))
        code = "MON";
      if (!code.empty()) unsourced(lkUnit, code, "header-unit", 65, c.HeaderText);
      break;
    }
  }
  if (!f[lkQuantity].IsSet() && net.HasValue() && net.IsZero()) {
    unsourced(lkQuantity, "1", "free-line", 55);
    f[lkUnitPrice] = TeiField::Recognized("0", f[lkNetAmount].Source, f[lkNetAmount].SourceText, "free-line", 55);
    if (!f[lkUnit].IsSet()) unsourced(lkUnit, "C62", "free-line", 50);
  }
  if (!f[lkDescription].IsSet()) item.Uncertain = true;
}
