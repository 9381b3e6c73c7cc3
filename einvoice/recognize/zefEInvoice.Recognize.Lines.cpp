// Recogniser steps for line items outside a table: lines that end in an amount and add up to a
// total, and line amounts printed gross that add up to the gross total instead of the net.
#include <algorithm>
#include <string>
#include <vector>

#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/recognize/zefEInvoice.Pattern.h"
#include "einvoice/recognize/zefEInvoice.Recognize.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

ZEF_PATTERN(TrailingCurrency, R"(\s*(€|EUR)$)")
// Thousands grouped by a point, comma, apostrophe or a (narrow, no-break) space: "2 358,84".
ZEF_PATTERN(FreeAmount, R"(^-?(?:\d{1,3}([.,' \x{00A0}\x{202F}]\d{3})+|\d+)[.,]\d{2}-?$)")
ZEF_PATTERN(LetterSegment, R"(\p{L}{3,})")
ZEF_PATTERN(TimesBefore, R"(^(\d+(?:[.,]\d+)?)\s*[×x]\s+(\S.*)$)")
ZEF_PATTERN(TimesAfter, R"(^(\S.*?)\s+[×x]\s*(\d+(?:[.,]\d+)?)$)")

constexpr size_t kMaxFreeLines = 40;

std::string WithoutTrailingCurrency(const std::string& AText) {
  const std::u16string u = Utf8ToUtf16(AText);
  std::vector<int64_t> g;
  if (!TrailingCurrency().Find(u, 0, g)) return AText;
  return Utf16ToUtf8(std::u16string_view(u).substr(0, static_cast<size_t>(g[0])));
}

std::string GroupOf(const std::u16string& AText, const std::vector<int64_t>& AGroups, size_t AIndex) {
  if (AGroups.size() <= 2 * AIndex + 1 || AGroups[2 * AIndex] < 0) return "";
  return Utf16ToUtf8(AText.substr(static_cast<size_t>(AGroups[2 * AIndex]),
                                  static_cast<size_t>(AGroups[2 * AIndex + 1] - AGroups[2 * AIndex])));
}

void AppendWord(std::string& AText, const std::string& AWord) {
  AText = Trim(AText.empty() ? AWord : AText + " " + AWord);
}

struct TFreeLine {
  const TeiTextLine* Line = nullptr;
  int32_t Page = 0;
  TeiDecimal Amount;
  TeiRect AmountR;
  const TeiTextLine* AmountLine = nullptr;  // the line the amount wrapped onto, when not Line
  bool Labelled = false;                    // its text is also a totals label ("Transport")
  bool AllText = false;                     // every segment is text, the amount stands on AmountLine
};

}  // namespace

bool EiStartsWithTotalLabel(std::string_view AText) {
  const std::string x = EiNormalizeText(EiJoinSpacedLetters(AText));
  for (const TeiTotalLabel& l : EiTotalLabels())
    if (x == l.Text || (x.size() > l.Text.size() && x.compare(0, l.Text.size(), l.Text) == 0 && x[l.Text.size()] == ' '))
      return true;
  return false;
}

namespace {

// A charge or allowance label, which an item's text may equal ("Transport", "Versand").
bool ChargeLabel(std::string_view AText) {
  const std::string x = EiNormalizeText(EiJoinSpacedLetters(AText));
  for (const TeiTotalLabel& l : EiTotalLabels())
    if ((l.Kind == tkCharge || l.Kind == tkAllowance) && x == l.Text) return true;
  // "Transport palette": a charge's word with the goods it names, no rate.
  for (const TeiTotalLabel& l : EiTotalLabels())
    if (l.Kind == tkCharge && x.starts_with(l.Text) && x.size() > l.Text.size() && x[l.Text.size()] == ' ' &&
        !EiHasDigit(x))
      return true;
  return false;
}

}  // namespace

bool TRecognizer::IsAddressBlockLine(const TeiTextLine* ALine) const {
  // More than eight lines are a letter's text that mentions an address, not an address.
  for (const TBlock& b : FBlocks)
    if ((b.HasPostCode || b.HasStreet) && b.Texts.size() <= 8 &&
        std::find(b.Lines.begin(), b.Lines.end(), ALine) != b.Lines.end())
      return true;
  return false;
}

// The column role a label names ("Menge", "Preis pro Einheit (netto)", "Total price (net)"), crNone
// when none: the label as a column header's text, or with a net or gross remark after it.
TeiColumnRole TRecognizer::ItemLabelRole(std::string_view AText) {
  std::string x = EiNormalizeText(EiJoinSpacedLetters(AText));
  for (const char* tail : {" netto", " net", " brutto", " gross"})
    if (EndsStr(tail, x)) {
      x.resize(x.size() - std::char_traits<char>::length(tail));
      break;
    }
  for (const TeiColumnLabel& l : EiColumnLabels())
    if (l.Text == x) return l.Role;
  return crNone;
}

bool TRecognizer::FindLabelledItems() {
  // Items printed as boxes of labelled values, one label and its value per line ("Menge  2",
  // "Einheit  DAY", "Gesamtpreis (netto)  173,10", "Bezeichnung:  Miettage"): an item starts where
  // a label of the item before comes again.
  std::vector<TRow> items;
  TRow current;
  auto close = [&] {
    if (!current.Lines.empty()) items.push_back(std::move(current));
    current = TRow();
  };
  // Lines that read alike on two pages are no page header here: two items may print the same values.
  for (const TeiTextLine* line : FLayout.AllLines()) {
    if (line->Segments.size() < 2) continue;
    bool used = false;
    for (size_t k = 0; k + 1 < line->Segments.size(); k += 2) {
      const TeiColumnRole role = ItemLabelRole(line->Segments[k].Text);
      if (role != crQuantity && role != crUnit && role != crUnitPrice && role != crAmount && role != crDescription)
        continue;
      // A box begins with its quantity; labelled values before it belong to the parties or totals.
      if (role != crQuantity && current.Cells[crQuantity].empty()) continue;
      if (!current.Cells[role].empty()) close();
      if (role != crQuantity && current.Cells[crQuantity].empty()) continue;
      EiAppendCell(current, role, Trim(line->Segments[k + 1].Text), line->Segments[k + 1].R);
      used = true;
    }
    if (used && (current.Lines.empty() || current.Lines.back() != line)) current.Lines.push_back(line);
  }
  close();
  // Every box has its quantity and its amount; together they make the items' total.
  TeiDecimal sum = TeiDecimal::Zero(), v;
  std::vector<TRow> kept;
  for (TRow& r : items) {
    if (!EiParseAmount(r.Cells[crAmount], FStyle, v)) continue;
    sum = sum + v;
    if (!EiParseAmount(EiFirstWord(r.Cells[crQuantity]), FStyle, v)) return false;
    kept.push_back(std::move(r));
  }
  if (kept.empty()) return false;
  sum = sum.Round(2);
  bool fits = false;
  for (const TTotalCand& c : FTotals.Cands)
    fits = fits || ((c.Kind == tkSubtotal || c.Kind == tkNet) && c.Value.Round(2) == sum);
  for (TeiFieldKey k : {fkNetTotal, fkGrossTotal})
    fits = fits || (FInv->Fields[k].Decimal().HasValue() && FInv->Fields[k].Decimal().Round(2) == sum);
  if (!fits) return false;
  // Rows read from a table that is none (a box's labels taken for its header) give way, unless
  // they add up as well.
  if (!FInv->Lines().empty()) {
    if (kept.size() <= FInv->Lines().size() || FInv->ComputedLineTotal().Round(2) == sum) return false;
    FInv->ClearLines();
  }
  for (const TRow& r : kept) {
    AddLineItem(r);
    for (const TeiTextLine* l : r.Lines) FRowLines.Add(l);
  }
  return true;
}

void TRecognizer::FindFreeLines() {
  TeiExtractedInvoice& inv = *FInv;
  if (FindLabelledItems() || !inv.Lines().empty() || FTableFound) return;
  const TeiDecimal net = inv.Fields[fkNetTotal].Decimal(), gross = inv.Fields[fkGrossTotal].Decimal();
  const TeiField* anchor = inv.Fields[fkNetTotal].Source.HasValue()     ? &inv.Fields[fkNetTotal]
                           : inv.Fields[fkGrossTotal].Source.HasValue() ? &inv.Fields[fkGrossTotal]
                                                                        : nullptr;
  if (anchor == nullptr || (net.IsEmpty() && gross.IsEmpty())) return;
  const auto& pages = FLayout.Pages();
  const int32_t p = anchor->Source.Page;
  if (p >= static_cast<int32_t>(pages.size())) return;
  // Layout y grows upwards: candidates lie between the buyer block (or the top fifth) and the total.
  // A total at the top of its page may close items of the page before.
  const TeiPageLayout& anchorPage = *pages[static_cast<size_t>(p)];
  const double lowerOnAnchor = anchor->Source.R.Top;
  const int32_t firstPage = p > 0 && lowerOnAnchor > 0.6 * anchorPage.Height ? p - 1 : p;
  std::vector<TFreeLine> cands;
  for (int32_t q = firstPage; q <= p; ++q) {
    const TeiPageLayout& page = *pages[static_cast<size_t>(q)];
    const double lower = q == p ? lowerOnAnchor : 0;
    double upper = q == firstPage ? 0.8 * page.Height : page.Height;
    // A buyer block read below the total bounds nothing.
    if (FBuyerBlock >= 0 && FBuyerBlock < static_cast<int32_t>(FBlocks.size()) &&
        FBlocks[static_cast<size_t>(FBuyerBlock)].Page == q &&
        FBlocks[static_cast<size_t>(FBuyerBlock)].R.Bottom > lower)
      upper = std::min(upper, FBlocks[static_cast<size_t>(FBuyerBlock)].R.Bottom);
    const auto& lines = page.Lines();
    for (size_t li = 0; li < lines.size(); ++li) {
      const auto& line = lines[li];
      if (line->R.Bottom <= lower + 0.1 || line->R.Top > upper || line->Repeated || IsTableLine(line.get())) continue;
      // "Licence logiciel" between its amount half a line above and the currency half a line below.
      const bool centred = line->Segments.size() == 1 && li > 0 && li + 1 < lines.size() &&
                           LetterSegment().Matches(line->Segments.front().Text) &&
                           !EiLooksLikeAmount(line->Segments.front().Text) &&
                           !IsTableLine(lines[li - 1].get()) && !FRowLines.Contains(lines[li - 1].get()) &&
                           CentredAmountCell(*lines[li - 1], *line, *lines[li + 1]);
      if (line->Segments.size() < 2 && !centred) continue;
      // An amount with its currency is never part of an address, whatever block it was read into.
      const std::string last = Trim(line->Segments.back().Text);
      if (IsAddressBlockLine(line.get()) && EiStripCurrency(last) == last) continue;
      bool onField = false;
      for (const TeiField& f : inv.Fields)
        if (f.Source.HasValue() && f.Source.Page == q && f.Source.R.Intersects(line->R)) {
          onField = true;
          break;
        }
      if (onField) continue;
      // "$1,610.64", "432,00 €", "CAD 797.93": the sign or code on either side.
      std::string a = Trim(EiStripCurrency(WithoutTrailingCurrency(last)));
      TeiRect amountR = line->Segments.back().R;
      const TeiTextLine* amountLine = nullptr;
      // A narrow cell wraps the amount under its currency: "Installation labour  CAD" over "2,673.60".
      if (centred) {
        amountLine = lines[li - 1].get();
        a = Trim(EiStripCurrency(amountLine->Segments.front().Text));
        amountR = amountLine->Segments.front().R;
      } else if (a.empty() && li + 1 < lines.size() && lines[li + 1]->Segments.size() == 1 &&
          line->R.Bottom - lines[li + 1]->R.Top < 0.8 * FontUnit(*line) &&
          lines[li + 1]->Segments.front().R.OverlapX(line->Segments.back().R) > 0) {
        amountLine = lines[li + 1].get();
        a = Trim(EiStripCurrency(amountLine->Segments.front().Text));
        amountR = amountLine->Segments.front().R;
      }
      TeiDecimal amount;
      if (EiHasPercent(a) || !FreeAmount().Matches(a) || !EiParseAmount(a, FStyle, amount)) continue;
      std::string d;
      for (size_t s = 0; s + (centred ? 0 : 1) < line->Segments.size(); ++s)
        if (LetterSegment().Matches(line->Segments[s].Text)) AppendWord(d, line->Segments[s].Text);
      if (d.empty()) continue;
      // An item's text may read as a label ("Transport", "Service"); a label of the totals proper (net,
      // VAT, gross, amount due) never makes an item.
      const bool totalLabel = EiStartsWithTotalLabel(d);
      if (totalLabel && !ChargeLabel(d)) continue;
      const bool labelled = totalLabel || EiIsLabelText(d);
      cands.push_back({line.get(), q, amount, amountR, amountLine, labelled, centred});
      if (amountLine) ++li;
      // More than the cap can never make line items; stop reading.
      if (cands.size() > kMaxFreeLines) return;
    }
  }
  if (cands.empty()) return;
  // The lines add up to the net or the gross total: first without the lines that read as labels,
  // then with them.
  auto fits = [&](bool AWithLabelled) {
    TeiDecimal sum = TeiDecimal::Zero();
    for (const TFreeLine& c : cands)
      if (AWithLabelled || !c.Labelled) sum = sum + c.Amount;
    sum = sum.Round(2);
    return (net.HasValue() && net.Round(2) == sum) || (gross.HasValue() && gross.Round(2) == sum);
  };
  // A sum printed right below the lines that holds the labelled ones too ("Transporte" over
  // "Subtotal") makes them items, though the lines without them and the charge read from them add
  // up as well.
  auto printedBelow = [&](const TeiDecimal& ASum) {
    const TFreeLine& last = cands.back();
    const auto& lines = pages[static_cast<size_t>(last.Page)]->Lines();
    const TeiTextLine* after = last.AmountLine && last.AmountLine->Index > last.Line->Index ? last.AmountLine : last.Line;
    for (size_t k = static_cast<size_t>(after->Index) + 1; k < lines.size() && k <= static_cast<size_t>(after->Index) + 2; ++k) {
      const TeiTextLine& l = *lines[k];
      if (l.Segments.size() < 2 || !EiStartsWithTotalLabel(l.Segments.front().Text)) continue;
      TeiDecimal v;
      const std::string a = Trim(EiStripCurrency(WithoutTrailingCurrency(Trim(l.Segments.back().Text))));
      if (FreeAmount().Matches(a) && EiParseAmount(a, FStyle, v) && v.Round(2) == ASum) return true;
    }
    return false;
  };
  bool labelledItems = false;
  if (std::any_of(cands.begin(), cands.end(), [](const TFreeLine& c) { return c.Labelled; })) {
    TeiDecimal all = TeiDecimal::Zero();
    for (const TFreeLine& c : cands) all = all + c.Amount;
    labelledItems = printedBelow(all.Round(2));
  }
  const bool plain = !labelledItems && fits(false);
  if (!plain && !labelledItems && !fits(true)) return;
  if (plain) std::erase_if(cands, [](const TFreeLine& c) { return c.Labelled; });
  if (cands.empty()) return;
  // A labelled line made an item was read as a charge or allowance too: it counts once.
  for (const TFreeLine& c : cands)
    if (c.Labelled)
      std::erase_if(inv.Allowances(), [&](const TeiExtractedAllowance& A) {
        return A.Amount.Source.HasValue() && A.Amount.Source.Page == c.Page && A.Amount.Source.R.Intersects(c.Line->R) &&
               A.Amount.Decimal().HasValue() && A.Amount.Decimal().Abs().Round(2) == c.Amount.Abs().Round(2);
      });

  const TeiDecimal tolerance = TeiDecimal::Create(1, 2);
  for (const TFreeLine& c : cands) {
    const TeiTextLine& line = *c.Line;
    TeiExtractedLine& item = *inv.AddLine();
    item.Source = EiSourceOf(c.Page, line.R);
    std::string description;
    std::vector<TeiDecimal> numbers;
    for (size_t s = 0; s + (c.AllText ? 0 : 1) < line.Segments.size(); ++s) {
      const std::string& text = line.Segments[s].Text;
      TeiDecimal v;
      if (LetterSegment().Matches(text))
        AppendWord(description, text);
      else if (EiParseAmount(EiLeadingAmountText(text), FStyle, v))
        numbers.push_back(v);
    }
    item.Fields[lkDescription] = TeiField::Recognized(description, EiSourceOf(c.Page, line.Segments.front().R), line.Text,
                                                      "free-line", 60);
    item.Fields[lkNetAmount] =
        TeiField::Recognized(c.Amount.ToString(), EiSourceOf(c.Page, c.AmountR), line.Text, "free-line", 70);
    size_t pair = numbers.size();
    for (size_t j = 0; j + 1 < numbers.size(); ++j)
      if (((numbers[j] * numbers[j + 1]).Round(2) - c.Amount).Abs() <= tolerance) pair = j;
    // A count beside the text: "8 × Stainless bolts", "Frais de port × 12".
    const std::u16string du = Utf8ToUtf16(description);
    std::vector<int64_t> tg;
    std::string countText, rest;
    if (TimesBefore().Find(du, 0, tg)) {
      countText = GroupOf(du, tg, 1);
      rest = GroupOf(du, tg, 2);
    } else if (TimesAfter().Find(du, 0, tg)) {
      rest = GroupOf(du, tg, 1);
      countText = GroupOf(du, tg, 2);
    }
    TeiDecimal times, price;
    bool counted = pair == numbers.size() && !countText.empty() && EiParseAmount(countText, FStyle, times) &&
                   times.Sign() > 0;
    if (counted) {
      price = c.Amount.Divide(times, 4);
      counted = ((price * times).Round(2) - c.Amount).Abs() <= tolerance;
    }
    if (counted) {
      item.Fields[lkDescription] =
          TeiField::Recognized(rest, EiSourceOf(c.Page, line.Segments.front().R), line.Text, "free-line", 60);
      item.Fields[lkQuantity] = TeiField::Recognized(times.ToString(), item.Source, line.Text, "free-line", 65);
      item.Fields[lkUnitPrice] = TeiField::Recognized(price.ToString(), item.Source, line.Text, "free-line", 60);
    } else if (pair < numbers.size()) {
      item.Fields[lkQuantity] = TeiField::Recognized(numbers[pair].ToString(), item.Source, line.Text, "free-line", 65);
      item.Fields[lkUnitPrice] =
          TeiField::Recognized(numbers[pair + 1].ToString(), item.Source, line.Text, "free-line", 65);
    } else {
      item.Fields[lkQuantity] = TeiField::Recognized("1", EiNoSource(), "", "lump-sum", 60);
      item.Fields[lkUnitPrice] = TeiField::Recognized(c.Amount.ToString(), item.Source, line.Text, "lump-sum", 60);
      item.Fields[lkUnit] = TeiField::Recognized("C62", EiNoSource(), "", "lump-sum", 55);
    }
    item.Uncertain = true;
    item.Note = "Position ohne Tabellenkopf erkannt";
    if (FSingleRate.HasValue())
      item.Fields[lkVatRate] = TeiField::Recognized(FSingleRate.ToString(), EiNoSource(), "", "single-rate", 65);
    FRowLines.Add(c.Line);
    if (c.AmountLine) FRowLines.Add(c.AmountLine);
  }
}

void TRecognizer::ConvertGrossLines() {
  TeiExtractedInvoice& inv = *FInv;
  const auto& items = inv.Lines();
  if (items.empty()) return;
  const TeiDecimal net = inv.Fields[fkNetTotal].Decimal();
  TeiDecimal gross = inv.Fields[fkGrossTotal].Decimal();
  if (gross.IsEmpty()) gross = inv.Fields[fkPayable].Decimal();
  if (net.IsEmpty() || gross.IsEmpty() || net == gross) return;
  TeiDecimal sum = TeiDecimal::Zero();
  for (const auto& item : items) {
    const TeiDecimal a = item->Fields[lkNetAmount].Decimal();
    if (a.IsEmpty()) return;
    sum = sum + a;
  }
  const TeiDecimal tolerance = TeiDecimal::Create(static_cast<int64_t>(items.size()) + 1, 2);
  if (!((sum - gross).Abs() <= tolerance && (sum - net).Abs() > tolerance)) return;

  const TeiDecimal hundred = TeiDecimal(100);
  std::vector<TeiDecimal> rates, nets;
  TeiDecimal total = TeiDecimal::Zero();
  size_t largest = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    TeiDecimal rate = items[i]->Fields[lkVatRate].Decimal();
    if (rate.IsEmpty()) rate = FSingleRate;
    // No rate, or none that can be one (a printed "-100 %" would divide by zero): nothing changes.
    if (rate.IsEmpty() || hundred + rate <= TeiDecimal::Zero()) return;
    const TeiDecimal n = (items[i]->Fields[lkNetAmount].Decimal() * hundred).Divide(hundred + rate, 2);
    rates.push_back(rate);
    nets.push_back(n);
    total = total + n;
    if (n.Abs() > nets[largest].Abs()) largest = i;
  }
  const TeiDecimal rest = net - total;
  if (rest.Abs() > tolerance) return;
  nets[largest] = nets[largest] + rest;
  for (size_t i = 0; i < items.size(); ++i) {
    TeiExtractedLine& item = *items[i];
    TeiField& amount = item.Fields[lkNetAmount];
    amount = TeiField::Recognized(nets[i].ToString(), amount.Source, amount.SourceText, "gross-line", 65);
    TeiField& price = item.Fields[lkUnitPrice];
    if (const TeiDecimal v = price.Decimal(); v.HasValue())
      price = TeiField::Recognized((v * hundred).Divide(hundred + rates[i], 4).ToString(), price.Source,
                                   price.SourceText, "gross-line", 60);
    if (item.Note.empty()) item.Note = "Bruttobetrag in Netto umgerechnet";
  }
}

void TRecognizer::CreditNoteSigns() {
  TeiExtractedInvoice& inv = *FInv;
  if (!EiIsCreditNoteCode(inv.Get(fkDocumentType))) return;
  TeiDecimal gross = inv.Fields[fkGrossTotal].Decimal();
  if (gross.IsEmpty()) gross = inv.Fields[fkPayable].Decimal();
  if (gross.IsEmpty() || gross.Sign() >= 0) return;
  // The credit note's sign is in its type: every amount printed negative in the sense of the
  // credit is carried positive; each group (header, VAT lines, items) turns when its own sum
  // is negative, so that a positive item among the credit's lines keeps its relation to them.
  auto flip = [](TeiField& AField) {
    const TeiDecimal v = AField.Decimal();
    if (v.IsEmpty() || v.IsZero()) return;
    AField.Value = v.Negate().ToString();
    if (AField.State == fsRecognized) AField.Rule += "+credit-note";
  };
  for (int32_t k = fkNetTotal; k <= fkPayable; ++k)
    if (!FLocked.Contains(static_cast<TeiFieldKey>(k))) flip(inv.Fields[static_cast<size_t>(k)]);
  TeiDecimal taxes = TeiDecimal::Zero();
  for (const TeiExtractedTax& t : inv.Taxes()) taxes = taxes + t.Tax.Decimal().OrZero();
  if (taxes.Sign() < 0)
    for (TeiExtractedTax& t : inv.Taxes()) {
      flip(t.Taxable);
      flip(t.Tax);
    }
  TeiDecimal allowances = TeiDecimal::Zero();
  for (const TeiExtractedAllowance& a : inv.Allowances()) allowances = allowances + a.Amount.Decimal().OrZero();
  if (allowances.Sign() < 0)
    for (TeiExtractedAllowance& a : inv.Allowances()) flip(a.Amount);
  TeiDecimal lines = TeiDecimal::Zero();
  for (const auto& item : inv.Lines()) lines = lines + item->Fields[lkNetAmount].Decimal().OrZero();
  if (lines.Sign() >= 0) return;
  for (const auto& item : inv.Lines()) {
    flip(item->Fields[lkNetAmount]);
    // Quantity × price follows the amount: the negative one of the two turns.
    TeiField& qty = item->Fields[lkQuantity];
    TeiField& price = item->Fields[lkUnitPrice];
    if (qty.Decimal().HasValue() && qty.Decimal().Sign() < 0)
      flip(qty);
    else if (price.Decimal().HasValue() && price.Decimal().Sign() < 0)
      flip(price);
  }
}

void TRecognizer::CrossCheckAmounts() {
  TeiExtractedInvoice& inv = *FInv;
  const TeiDecimal cent = TeiDecimal::Create(1, 2);
  auto near = [&](const TeiDecimal& A, const TeiDecimal& B) { return (A - B).Abs() <= cent; };
  auto mark = [](TeiField& AField, const std::string& AValue) {
    AField.Value = AValue;
    AField.Rule += "+check";
  };
  // Line amounts: a printed amount whose other notation is quantity × price (minus the discount,
  // plus the charge) was read in the wrong one.
  const TeiDecimalStyle other = FStyle == dsComma ? dsPoint : dsComma;
  for (const auto& item : inv.Lines()) {
    auto& f = item->Fields;
    TeiField& amount = f[lkNetAmount];
    const TeiDecimal a = amount.Decimal(), q = f[lkQuantity].Decimal(), p = f[lkUnitPrice].Decimal();
    if (amount.State != fsRecognized || a.IsEmpty() || q.IsEmpty() || p.IsEmpty()) continue;
    TeiDecimal want;
    try {
      want = item->ComputedNet();
    } catch (const EeiDecimalError&) {
      continue;
    }
    if (want.IsEmpty() || near(want, a)) continue;
    TeiDecimal v;
    if (!amount.SourceText.empty() && EiParseAmount(amount.SourceText, other, v) && near(v, want))
      mark(amount, v.ToString());
  }
  // VAT: with |net| + |VAT| = |gross| but the VAT's sign against both, the sign was misread.
  TeiField& taxField = inv.Fields[fkTaxTotal];
  const TeiDecimal net = inv.Fields[fkNetTotal].Decimal(), tax = taxField.Decimal(),
                   gross = inv.Fields[fkGrossTotal].Decimal();
  if (taxField.State == fsRecognized && !FLocked.Contains(fkTaxTotal) && net.HasValue() && tax.HasValue() &&
      gross.HasValue() && !tax.IsZero() && net.Sign() == gross.Sign() && tax.Sign() != net.Sign() &&
      !near(net + tax, gross) && near(net - tax, gross)) {
    mark(taxField, tax.Negate().ToString());
    for (TeiExtractedTax& t : inv.Taxes())
      if (const TeiDecimal v = t.Tax.Decimal(); v.HasValue() && v.Sign() == tax.Sign() && !v.IsZero())
        mark(t.Tax, v.Negate().ToString());
  }
  // Gross: net and VAT of one sign whose sum is the gross but for its sign (a speck read as a
  // minus before it): the gross's sign was misread, and so was the amount due that repeats it.
  TeiField& grossField = inv.Fields[fkGrossTotal];
  const TeiDecimal vat = taxField.Decimal();
  if (grossField.State == fsRecognized && !FLocked.Contains(fkGrossTotal) && net.HasValue() && vat.HasValue() &&
      gross.HasValue() && !gross.IsZero() && !net.IsZero() && (vat.IsZero() || vat.Sign() == net.Sign()) &&
      gross.Sign() != net.Sign() && near(net + vat, gross.Negate())) {
    const std::string old = grossField.Value;
    mark(grossField, gross.Negate().ToString());
    TeiField& payable = inv.Fields[fkPayable];
    if (payable.State == fsRecognized && !FLocked.Contains(fkPayable) && payable.Value == old)
      mark(payable, gross.Negate().ToString());
  }
}
