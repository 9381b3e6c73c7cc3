// Totals and VAT lines of the recogniser, and the search for a consistent net/tax/gross triple.
#include <algorithm>
#include <array>
#include <optional>

#include "einvoice/recognize/zefEInvoice.Pattern.h"
#include "einvoice/recognize/zefEInvoice.Recognize.h"
#include "einvoice/model/zefEInvoice.Util.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

ZEF_PATTERN(InlineAmount,
            R"(^(.*\S)\s+((?:€|\$|£|EUR|USD|GBP|CHF|CAD|PLN)?\s*[-−]?\d[\d.,]*[.,]\d{1,2}\s*(€|EUR|USD|GBP|CHF|CAD|PLN|\$|£|zł)?)\s*$)")
ZEF_PATTERN(CentsShape, R"(\d[.,]\d{2}(?!\d))")
ZEF_PATTERN(CurrencyWord, R"( (?:in )?(?:eur|euro|usd|chf|gbp)(?= ))")
ZEF_PATTERN(CashDiscount, R"(\bskont)")
ZEF_PATTERN(TaxWord, R"((mwst|ust|umsatzsteuer|mehrwertsteuer|vat|tax|tva|iva|btw|moms|mva|impuest|impost|tasse|podat))")
ZEF_PATTERN(LineParts, R"([,;]\s+)")
ZEF_PATTERN(WholeAmount, R"(^(\D*\S)\s*:\s*(\d{1,9})\s*(?:€|EUR|USD|GBP|CHF|PLN)$)")
ZEF_PATTERN(ThreeDecimals, R"(^[-−]?\d{1,3}(?:[ \x{00A0}\x{202F}]\d{3})*,\d{3}$)")
ZEF_PATTERN(AllowanceWord, R"(^(allowance|discount|charge|rabatt|nachlass|abschlag|zuschlag|remise|rabais|korting|)"
                           R"(sconto|descuento|rabat|upust)\b)")
ZEF_PATTERN(BaseWord, R"(^(berechnungsgrundlage|grundlage|basis|steuerpfl|taxable|bemessung))")
ZEF_PATTERN(RowNumber,
            R"((?<![\d.,])(?:\d{1,3}(?:[.,]\d{3})+|\d+)[.,]\d{2}(?![\d%]|[.,]\d)(?![\s\x{00A0}\x{202F}]*%))")
ZEF_PATTERN(OnAmount, R"((auf|of|von|on)\s+\d)")
ZEF_PATTERN(OnAmountValue, R"((?i)(?:auf|of|von|on)[\s\x{A0}:]+(?:[A-Z]{3}\s*)?([-\d.,]+))")
ZEF_PATTERN(GrossWord, R"( (brutto|inkl|incl|including|gross) )")
ZEF_PATTERN(BaseLabel, R"((grundlage|steuerpfl|taxable|tax base))")
ZEF_PATTERN(LeadingThousands, R"(^\d{3},\d{2}(?!\d))")
ZEF_PATTERN(TrailingGroup, R"([\s\x{00A0}\x{202F}](\d{1,3})$)")
ZEF_PATTERN(PercentText, R"(\d+(?:[.,]\d+)?[\s\x{00A0}]*%)")

std::string Group(const std::u16string& AText, const std::vector<int64_t>& AGroups, size_t AIndex) {
  if (AGroups.size() <= 2 * AIndex + 1 || AGroups[2 * AIndex] < 0) return "";
  return Utf16ToUtf8(AText.substr(static_cast<size_t>(AGroups[2 * AIndex]),
                                  static_cast<size_t>(AGroups[2 * AIndex + 1] - AGroups[2 * AIndex])));
}

// Every match's group AGroupIndex, in order.
std::vector<std::string> AllMatches(const TeiPattern& APattern, std::string_view AText, size_t AGroupIndex = 0) {
  std::vector<std::string> r;
  const std::u16string u = Utf8ToUtf16(AText);
  std::vector<int64_t> g;
  size_t from = 0;
  while (from <= u.size() && APattern.Find(u, from, g)) {
    r.push_back(Group(u, g, AGroupIndex));
    from = static_cast<size_t>(std::max<int64_t>(g[1], g[0] + 1));
  }
  return r;
}

std::string WithoutCurrencyWords(const std::string& AText) {
  std::string s = " " + AText + " ";
  for (;;) {
    const std::u16string u = Utf8ToUtf16(s);
    std::vector<int64_t> g;
    if (!CurrencyWord().Find(u, 0, g)) break;
    s = Utf16ToUtf8(u.substr(0, static_cast<size_t>(g[0])) + u.substr(static_cast<size_t>(g[1])));
  }
  return Trim(s);
}

std::string JoinSegments(const TeiTextLine& ALine, size_t AFrom, size_t ATo) {
  std::string r;
  for (size_t i = AFrom; i < ATo && i < ALine.Segments.size(); ++i) {
    if (!r.empty()) r += ' ';
    r += ALine.Segments[i].Text;
  }
  return r;
}

// The text with its rates taken out: "MwSt. 19 %" gives "MwSt. ".
std::string WithoutPercentages(const std::string& AText) {
  if (AText.find('%') == std::string::npos) return AText;
  std::u16string u = Utf8ToUtf16(AText);
  std::vector<int64_t> g;
  for (size_t from = 0; from <= u.size() && PercentText().Find(u, from, g);) {
    u.erase(static_cast<size_t>(g[0]), static_cast<size_t>(g[1] - g[0]));
    from = static_cast<size_t>(g[0]);
  }
  return Utf16ToUtf8(u);
}

bool LaterLine(const TeiTextLine* A, const TeiTextLine* B) {
  if (!B) return true;
  return A->Page > B->Page || (A->Page == B->Page && A->Index > B->Index);
}

TeiDecimal R2(const TeiDecimal& A) { return A.Round(2); }

constexpr std::array<int32_t, 20> kPlausibleRates{5, 6, 7, 8, 9, 10, 12, 13, 14, 15,
                                                  16, 17, 19, 20, 21, 22, 23, 24, 25, 27};
const TeiDecimal kSumTolerance = TeiDecimal::Create(1, 2);
const TeiDecimal kRateTolerance = TeiDecimal::Create(2, 2);
constexpr int64_t kMaxCombinations = 200000;

}  // namespace

int32_t EiTotalLabelIndex(std::string_view AText) {
  const std::string s = WithoutCurrencyWords(EiNormalizeText(EiJoinSpacedLetters(AText)));
  if (s.empty()) return -1;
  const auto& labels = EiTotalLabels();
  int32_t best = -1;
  for (size_t i = 0; i < labels.size(); ++i)
    if (labels[i].Text == s && (best < 0 || labels[i].Weight > labels[static_cast<size_t>(best)].Weight))
      best = static_cast<int32_t>(i);
  return best;
}

bool TRecognizer::TotalAmount(std::string_view AText, TeiDecimal& AValue) const {
  if (!EiParseAmount(AText, FStyle, AValue)) return false;
  if (FStyle != dsComma || !FSpaceThousands) return true;
  const std::string t = Trim(EiStripCurrency(AText));
  if (!ThreeDecimals().Matches(Utf8ToUtf16(t))) return true;
  std::string plain;
  for (const char32_t c : Utf8ToUtf32(t))
    if (c == ',')
      plain += '.';
    else if (c == U'\u2212' || c == '-')
      plain += '-';
    else if (c >= '0' && c <= '9')
      plain += static_cast<char>(c);
  TeiDecimal v;
  if (TeiDecimal::TryParse(plain, v)) AValue = v;
  return true;
}

bool TRecognizer::SameTotalCand(const TTotalCand& A, const TTotalCand& B) {
  return A.Line && A.Line == B.Line && std::abs(A.R.Left - B.R.Left) < 0.5 && std::abs(A.R.Top - B.R.Top) < 0.5;
}

void TRecognizer::AddTotalCand(int32_t AKind, int32_t AWeight, const TeiTextLine* ALine, const TeiRect& ARect,
                               const TeiDecimal& AValue, const std::string& AText) {
  FTotals.Cands.push_back({AKind, AValue, AWeight, ALine, ARect, AText});
}

void TRecognizer::OfferTotal(int32_t AKind, int32_t AWeight, const TeiTextLine* ALine, const TeiRect& ARect,
                             const TeiDecimal& AValue, const std::string& AText) {
  AddTotalCand(AKind, AWeight, ALine, ARect, AValue, AText);
  if (AKind < 0 || AKind >= static_cast<int32_t>(FTotals.Best.size())) return;
  TTotalCand& slot = FTotals.Best[static_cast<size_t>(AKind)];
  if (!slot.Line || AWeight > slot.Weight || (AWeight == slot.Weight && LaterLine(ALine, slot.Line)))
    slot = FTotals.Cands.back();
}

bool TRecognizer::TryTaxOrTotalLine(const TeiTextLine& ALine, int32_t AAmountSeg, const std::string& ALabel,
                                    TeiDecimal& AAmount, bool ABelowTable) {
  std::string lab = EiNormalizeText(EiJoinSpacedLetters(ALabel));
  if (CashDiscount().Matches(lab)) return false;
  lab = WithoutCurrencyWords(lab);
  if (lab.empty()) return false;
  const bool labelPercent = EiHasPercent(ALabel);
  if (EiHasDigit(lab) && !labelPercent) return false;
  const size_t words = EiSplitWords(lab).size();
  const TeiRect& amountRect = ALine.Segments[static_cast<size_t>(AAmountSeg)].R;
  TeiDecimal rate;
  // "Allowance (Tax: 19.00%): Discount - €13.50" is an allowance at that rate, no tax line.
  if (labelPercent && TaxWord().Matches(lab) && !BaseWord().Matches(lab) && !AllowanceWord().Matches(lab) && words < 11 &&
      EiFindVatRate(ALabel, rate)) {
    TeiExtractedTax tax;
    const TeiFieldSource first = EiSourceOf(ALine.Page, ALine.Segments.front().R);
    tax.Rate = TeiField::Recognized(rate.ToString(), first, ALine.Text, "tax-line", 80);
    tax.Tax = TeiField::Recognized(AAmount.ToString(), EiSourceOf(ALine.Page, amountRect), ALine.Text, "tax-line", 80);
    std::vector<TeiDecimal> nums;
    for (const auto& t : AllMatches(RowNumber(), ALabel)) {
      TeiDecimal v;
      if (EiParseAmount(t, FStyle, v)) nums.push_back(v);
    }
    const bool onAmount = OnAmount().Matches(lab);
    if (!nums.empty() && !onAmount) {
      nums.push_back(AAmount);
      bool fit = false;
      for (size_t j = 0; j < nums.size() && !fit; ++j)
        for (size_t k = 0; k < nums.size() && !fit; ++k) {
          // Base and tax share their sign (both negative on a credit note).
          if (k == j || !(nums[k].Abs() < nums[j].Abs()) || nums[k].Sign() * nums[j].Sign() < 0) continue;
          if (((nums[j] * rate).Divide(TeiDecimal::FromInt(100), 2) - nums[k]).Abs() <= kRateTolerance) {
            const TeiFieldSource whole = EiSourceOf(ALine.Page, ALine.R);
            tax.Tax = TeiField::Recognized(nums[k].ToString(), whole, ALine.Text, "tax-row", 80);
            tax.Taxable = TeiField::Recognized(nums[j].ToString(), whole, ALine.Text, "tax-row", 75);
            AAmount = nums[k];
            fit = true;
          }
        }
      if (!fit) return false;
    }
    if (onAmount) {
      const std::u16string u = Utf8ToUtf16(ALabel);
      std::vector<int64_t> g;
      TeiDecimal base;
      if (OnAmountValue().Find(u, 0, g) && EiParseAmount(Group(u, g, 1), FStyle, base))
        tax.Taxable = TeiField::Recognized(base.ToString(), first, ALine.Text, "tax-line", 70);
    }
    tax.Category = EiRateCategory(rate);
    FInv->Taxes().push_back(tax);
    const std::string rateText = rate.ToString();
    if (std::find(FTotals.Rates.begin(), FTotals.Rates.end(), rateText) == FTotals.Rates.end())
      FTotals.Rates.push_back(rateText);
    ++FTotals.TaxLineCount;
    OfferTotal(tkTax, 2, &ALine, amountRect, AAmount, ALabel);
    return true;
  }
  if (words >= 7) return false;

  const auto& labels = EiTotalLabels();
  const TeiTotalLabel* entry = nullptr;
  for (const auto& l : labels) {
    bool match = lab == l.Text;
    if (!match) {
      // A tax label of two words or more may close a longer label too: "(vente) Tax Total".
      const size_t lw = EiSplitWords(l.Text).size();
      match = lw + 2 >= words && (l.Kind != tkTax ? lab.starts_with(l.Text + " ") || lab.ends_with(" " + l.Text)
                                                  : lw >= 2 && lab.ends_with(" " + l.Text));
    }
    if (!match) continue;
    if (!entry || l.Text.size() > entry->Text.size() ||
        (l.Text.size() == entry->Text.size() && l.Weight > entry->Weight))
      entry = &l;
  }
  if (!entry) return false;
  if ((entry->Kind == tkNet || entry->Kind == tkSubtotal) && GrossWord().Matches(" " + lab + " ")) return false;
  if (entry->Kind == tkTax && AAmount.IsZero()) {
    // A printed zero VAT fills no field, but lets the sums pair a net with an equal gross.
    AddTotalCand(tkTax, entry->Weight * 10, &ALine, amountRect, AAmount, ALabel);
    return true;
  }
  if (entry->Kind == tkNet && BaseLabel().Matches(entry->Text)) {
    FTotals.TaxBaseLine = &ALine;
    FTotals.TaxBaseRect = amountRect;
    FTotals.TaxBaseAmount = AAmount;
  }
  int32_t weight = entry->Weight * 10;
  if (lab == entry->Text) weight += 5;
  if (!ABelowTable) weight -= 8;
  if (entry->Kind != tkAllowance && entry->Kind != tkCharge) {
    OfferTotal(entry->Kind, weight, &ALine, amountRect, AAmount, ALabel);
  } else if (ABelowTable && !AAmount.IsZero()) {
    // A sum of allowances of nothing ("Summe Nachlässe 0,00") is no allowance.
    TeiExtractedAllowance a;
    a.IsCharge = entry->Kind == tkCharge;
    a.Amount = TeiField::Recognized(AAmount.Abs().ToString(), EiSourceOf(ALine.Page, amountRect), ALine.Text,
                                    "total-line", 70);
    a.Reason = Trim(ALabel);
    FInv->Allowances().push_back(a);
  }
  return true;
}

bool TRecognizer::InlineLabelAmount(const std::string& AText, std::string& ALabel, TeiDecimal& AAmount) const {
  const std::u16string u = Utf8ToUtf16(AText);
  std::vector<int64_t> g;
  if (!InlineAmount().Find(u, 0, g)) return false;
  std::string amountText = Group(u, g, 2);
  ALabel = Group(u, g, 1);
  // "Montant total TTC : 2 058,74 €", "TVA 20 % : 17 391,36 €": a space groups the thousands of a
  // comma-style amount, and the leading group is no part of a label without other digits than its
  // rate.
  std::vector<int64_t> lg;
  if (FStyle == dsComma && LeadingThousands().Find(Utf8ToUtf16(amountText), 0, lg)) {
    const std::u16string lu = Utf8ToUtf16(ALabel);
    std::vector<int64_t> tg;
    if (TrailingGroup().Find(lu, 0, tg) &&
        !EiHasDigit(WithoutPercentages(Utf16ToUtf8(lu.substr(0, static_cast<size_t>(tg[0])))))) {
      amountText = Group(lu, tg, 1) + " " + amountText;
      ALabel = Trim(Utf16ToUtf8(lu.substr(0, static_cast<size_t>(tg[0]))));
    }
  }
  return !EiHasPercent(amountText) && TotalAmount(amountText, AAmount);
}

bool TRecognizer::TryWrappedTotal(const TeiTextLine& ALine, const TeiTextLine& ANext, bool ABelowTable) {
  // A narrow totals cell wraps its amount under the label, or sets it a little lower beside it
  // ("Subtotaal €" over "6.569,73"): the label line holds no amount, the next line only the amount.
  if (ANext.Page != ALine.Page || ANext.Segments.size() != 1 || ANext.Repeated || IsTableLine(&ANext)) return false;
  size_t end = ALine.Segments.size();
  while (end > 1 && EiStripCurrency(ALine.Segments[end - 1].Text).empty()) --end;
  const std::string label = JoinSegments(ALine, 0, end);
  if (EiHasDigit(WithoutPercentages(label))) return false;
  const TeiSegment& amountSeg = ANext.Segments.front();
  if (ALine.R.Bottom - ANext.R.Top > 0.8 * FontUnit(ALine)) return false;
  // The amount stands right of the label or under the currency sign beside it; under the label
  // itself it is a column's figure below its header.
  if (amountSeg.R.Left < ALine.Segments[end - 1].R.Right - 2 &&
      (end == ALine.Segments.size() || amountSeg.R.OverlapX(ALine.Segments.back().R) <= 0))
    return false;
  TeiDecimal value;
  if (EiHasPercent(amountSeg.Text) || !EiLooksLikeAmount(amountSeg.Text) || !TotalAmount(amountSeg.Text, value) ||
      !CentsShape().Matches(amountSeg.Text))
    return false;
  return TryTaxOrTotalLine(ANext, 0, label, value, ABelowTable);
}

bool TRecognizer::CentredAmountCell(const TeiTextLine& APrev, const TeiTextLine& ALine, const TeiTextLine& ANext) {
  // A narrow cell that wraps its currency under the amount, set centred beside its text: the
  // amount half a line above the text ("10.290,48" / "Sous-total HT" / "EUR").
  if (APrev.Page != ALine.Page || ANext.Page != ALine.Page || APrev.Segments.size() != 1 ||
      ANext.Segments.size() != 1 || APrev.Repeated || ANext.Repeated || ALine.Segments.empty())
    return false;
  const TeiSegment& amountSeg = APrev.Segments.front();
  const TeiSegment& currencySeg = ANext.Segments.front();
  const double u = FontUnit(ALine);
  // Above the text's middle yet reaching into it, the currency alone below reaching into it too,
  // both right of the text and flush right with each other.
  if (!(amountSeg.R.Bottom < ALine.R.Top && amountSeg.R.Bottom > ALine.R.Bottom && currencySeg.R.Top > ALine.R.Bottom &&
        currencySeg.R.Top < ALine.R.Top))
    return false;
  if (amountSeg.R.Left < ALine.Segments.back().R.Right + 2 * u || std::abs(amountSeg.R.Right - currencySeg.R.Right) > u)
    return false;
  const std::string cur = Trim(currencySeg.Text);
  const bool isoCode = cur.size() == 3 && std::all_of(cur.begin(), cur.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
  return (isoCode || EiStripCurrency(cur).empty()) && !EiHasPercent(amountSeg.Text) &&
         EiLooksLikeAmount(amountSeg.Text) && CentsShape().Matches(amountSeg.Text);
}

bool TRecognizer::TryCentredTotal(const TeiTextLine& APrev, const TeiTextLine& ALine, const TeiTextLine& ANext,
                                  bool ABelowTable) {
  if (IsTableLine(&APrev) || !CentredAmountCell(APrev, ALine, ANext)) return false;
  const std::string label = JoinSegments(ALine, 0, ALine.Segments.size());
  TeiDecimal value;
  if (EiHasDigit(WithoutPercentages(label)) || !TotalAmount(APrev.Segments.front().Text, value)) return false;
  return TryTaxOrTotalLine(APrev, 0, label, value, ABelowTable);
}

void TRecognizer::FindTotals() {
  FTotals = {};
  const auto& rows = FRowLines.Items();
  const TeiTextLine* lastRow = rows.empty() ? nullptr : rows.back();
  for (const TeiTextLine* r : rows)
    if (LaterLine(r, lastRow)) lastRow = r;
  auto below = [&](const TeiTextLine& L) { return !lastRow || LaterLine(&L, lastRow); };
  const std::vector<TeiTextLine*> all = FLayout.AllLines();

  // Pass 1: label and amount on one line.
  for (size_t li = 0; li < all.size(); ++li) {
    const TeiTextLine& line = *all[li];
    if (line.Repeated || IsTableLine(&line) || line.Segments.empty()) continue;
    const int32_t n = static_cast<int32_t>(line.Segments.size());
    int32_t a = -1;
    for (int32_t i = n - 1; i >= 1; --i) {
      const std::string& t = line.Segments[static_cast<size_t>(i)].Text;
      if (!EiHasPercent(t) && EiLooksLikeAmount(t)) {
        a = i;
        break;
      }
    }
    TeiDecimal amount;
    std::string label;
    bool fromPattern = false;
    if (a >= 0) {
      if (!TotalAmount(line.Segments[static_cast<size_t>(a)].Text, amount)) continue;
      label = JoinSegments(line, 0, static_cast<size_t>(a));
    } else {
      // The label may carry the rate ("USt 19 % auf 100,00 EUR 19,00"): only the amount must be
      // free of a percentage.
      const std::u16string u = Utf8ToUtf16(line.Segments.front().Text);
      std::vector<int64_t> g;
      if (!InlineAmount().Find(u, 0, g)) {
        if (li + 1 < all.size() && TryWrappedTotal(line, *all[li + 1], below(*all[li + 1]))) continue;
        if (li > 0 && li + 1 < all.size() && TryCentredTotal(*all[li - 1], line, *all[li + 1], below(*all[li - 1])))
          continue;
        // A booking aid of one line: "Invoice-ID: RE20248731, Total: 238 EUR". A whole amount is
        // taken after its label only with its currency, as the last part of the line.
        if (line.Segments.size() != 1) continue;
        const std::vector<std::string> parts = EiSplitBy(LineParts(), line.Segments.front().Text);
        const std::u16string last = Utf8ToUtf16(Trim(parts.back()));
        if (parts.size() < 2 || !WholeAmount().Find(last, 0, g)) continue;
        TeiDecimal whole;
        if (!EiParseAmount(Group(last, g, 2), FStyle, whole)) continue;
        const int32_t k = EiTotalLabelIndex(Group(last, g, 1));
        if (k < 0) continue;
        const TeiTotalLabel& l = EiTotalLabels()[static_cast<size_t>(k)];
        if (l.Kind == tkGross || l.Kind == tkPayable)
          OfferTotal(l.Kind, l.Weight * 10 - 8, &line, line.Segments.front().R, whole, Group(last, g, 1));
        continue;
      }
      if (!InlineLabelAmount(line.Segments.front().Text, label, amount)) continue;
      a = 0;
      fromPattern = true;
    }
    bool accepted = false;
    const bool isBelow = below(line);
    for (int32_t i = 0; i <= std::max(a - 1, 0) && !accepted; ++i) {
      // The label may also start after amounts of another column: "Vir SEPA 31/10/2017 147,00 €
      // Solde à payer 383,75 €" holds a payment on the left and the amount due on the right.
      const std::string variant = a == 0 ? label : JoinSegments(line, static_cast<size_t>(i), static_cast<size_t>(a));
      TeiDecimal value = amount;
      accepted = TryTaxOrTotalLine(line, a, variant, value, isBelow);
    }
    if (!accepted && isBelow && n < 6 && CentsShape().Matches(line.Segments[static_cast<size_t>(a)].Text))
      AddTotalCand(-1, 0, &line, fromPattern ? line.R : line.Segments[static_cast<size_t>(a)].R, amount, label);
    // Each part of the line may pair its own label and amount: "Payé: 1 000,00 €   Montant dû:
    // 37 528,48 €".
    for (size_t si = 1; fromPattern && si < line.Segments.size(); ++si) {
      std::string partLabel;
      TeiDecimal partAmount;
      if (InlineLabelAmount(line.Segments[si].Text, partLabel, partAmount))
        TryTaxOrTotalLine(line, static_cast<int32_t>(si), partLabel, partAmount, isBelow);
    }
  }

  // Pass 2: a row of labels over a row of amounts.
  for (const auto& page : FLayout.Pages()) {
    const auto& lines = page->Lines();
    for (size_t li = 0; li + 1 < lines.size(); ++li) {
      const TeiTextLine& line = *lines[li];
      const TeiTextLine* nextLine = lines[li + 1].get();
      if (line.Repeated || line.Segments.empty()) continue;
      // A lone header needs its amount close below.
      const bool close = line.R.Bottom - nextLine->R.Top <= 2.4 * FontUnit(line);
      if (line.Segments.size() == 1 && !close) continue;
      // A header may carry its rate ("TVA 20 %"), no other number; a label with its amount may
      // stand beside a row of several headers, in a box of its own ("Zapłacono 0,00 PLN").
      size_t headEnd = line.Segments.size();
      while (headEnd > 0 && EiHasDigit(WithoutPercentages(line.Segments[headEnd - 1].Text))) --headEnd;
      const bool trimmed = headEnd < line.Segments.size();
      if (headEnd < 2 && trimmed) continue;
      bool digits = false;
      for (size_t s = 0; s < headEnd && !digits; ++s) digits = EiHasDigit(WithoutPercentages(line.Segments[s].Text));
      if (digits) continue;
      std::vector<int32_t> idx;
      int32_t counting = 0, lone = -1;
      for (size_t si = 0; si < line.Segments.size(); ++si) {
        const TeiSegment& s = line.Segments[si];
        if (si >= headEnd) {
          idx.push_back(-1);
          continue;
        }
        int32_t k = EiTotalLabelIndex(WithoutPercentages(s.Text));
        if (k >= 0) {
          const TeiTotalKind kind = EiTotalLabels()[static_cast<size_t>(k)].Kind;
          if (kind != tkNet && kind != tkTax && kind != tkGross && kind != tkPayable && kind != tkSubtotal) k = -1;
        }
        if (k >= 0) {
          ++counting;
          lone = k;
        }
        idx.push_back(k);
      }
      // One column header alone ("TOTAL TTC", "Amount Due") over its amount: only a label that
      // names the grand total or the amount due, with the amount close below.
      if (counting == 1 && trimmed) {
        continue;
      } else if (counting == 1) {
        const TeiTotalLabel& l = EiTotalLabels()[static_cast<size_t>(lone)];
        if ((l.Kind != tkGross && l.Kind != tkPayable) || l.Weight < 3 || !close) continue;
      } else if (counting < 2) {
        continue;
      }
      if (IsTableLine(&line) || IsTableLine(nextLine) || FRowLines.Contains(nextLine)) continue;
      // The amount under each label of a row, with its segment; none when the row has no amount there.
      struct TCell {
        const TeiSegment* Seg = nullptr;
        TeiDecimal Value;
      };
      auto cellsOf = [&](const TeiTextLine& ARow) {
        std::vector<TCell> cells(line.Segments.size());
        for (size_t s = 0; s < line.Segments.size(); ++s) {
          if (idx[s] < 0) continue;
          for (const auto& ns : ARow.Segments) {
            if (ns.R.OverlapX(line.Segments[s].R) <= 0) continue;
            TeiDecimal v;
            if (EiHasPercent(ns.Text) || !EiLooksLikeAmount(ns.Text) || !TotalAmount(ns.Text, v)) continue;
            cells[s] = {&ns, v};
            break;
          }
        }
        return cells;
      };
      // A row per VAT rate and then their sums (the sums row carries the currency where the rate
      // stood): the sums row gives the totals.
      std::vector<std::vector<TCell>> rows;
      std::vector<const TeiTextLine*> rowLines;
      // Text beside the box (conditions of payment on the left) may stand between the labels and
      // their amounts: a line with nothing under the labels is passed over.
      TeiRect labelSpan = TeiRect::Empty();
      for (size_t s = 0; s < line.Segments.size(); ++s)
        if (idx[s] >= 0) labelSpan = labelSpan.Union(line.Segments[s].R);
      for (size_t nj = li + 1; nj < lines.size() && rows.size() < 12; ++nj) {
        const TeiTextLine& r = *lines[nj];
        if (IsTableLine(&r) || FRowLines.Contains(&r)) break;
        auto cells = cellsOf(r);
        if (std::none_of(cells.begin(), cells.end(), [](const TCell& c) { return c.Seg != nullptr; })) {
          const bool beside = std::none_of(r.Segments.begin(), r.Segments.end(), [&](const TeiSegment& ASeg) {
            return ASeg.R.OverlapX(labelSpan) > 0;
          });
          if (rows.empty() && beside && line.R.Bottom - r.R.Top <= 4 * FontUnit(line)) continue;
          break;
        }
        rows.push_back(std::move(cells));
        rowLines.push_back(&r);
      }
      // Lines below the sums row (a footer) may still hold numbers under the labels.
      size_t use = 0;
      auto filled = [](const std::vector<TCell>& ARow) {
        return std::count_if(ARow.begin(), ARow.end(), [](const TCell& c) { return c.Seg != nullptr; });
      };
      for (size_t last = 2; last < rows.size(); ++last) {
        // The sums row fills every column the rows above it fill; an amount under one label alone
        // below them ("Acompte 0,00", "NET A PAYER 104,90") is another box's.
        if (filled(rows[last]) < filled(rows[0])) continue;
        bool sums = false, allSum = true;
        for (size_t s = 0; s < line.Segments.size(); ++s) {
          if (idx[s] < 0 || !rows[last][s].Seg) continue;
          TeiDecimal sum = TeiDecimal::Zero();
          for (size_t k = 0; k < last; ++k) sum = sum + rows[k][s].Value.OrZero();
          const TeiDecimal d = sum - rows[last][s].Value;
          const bool same = d <= kSumTolerance && TeiDecimal::Zero() - d <= kSumTolerance;
          sums = sums || (same && !rows[last][s].Value.IsZero());
          allSum = allSum && same;
        }
        if (sums && allSum) {
          use = last;
          break;
        }
      }
      const TeiTextLine* next = rows.empty() ? nextLine : rowLines[use];
      for (size_t s = 0; s < line.Segments.size() && !rows.empty(); ++s) {
        if (idx[s] < 0 || !rows[use][s].Seg) continue;
        const TeiTotalLabel& entry = EiTotalLabels()[static_cast<size_t>(idx[s])];
        OfferTotal(entry.Kind, entry.Weight * 10 - 2, next, rows[use][s].Seg->R, rows[use][s].Value,
                   line.Segments[s].Text);
      }
    }
  }

  auto& best = FTotals.Best;
  if (!best[tkNet].Line && best[tkSubtotal].Line) {
    best[tkNet] = best[tkSubtotal];
    best[tkNet].Weight = 15;
  }
  static constexpr std::array<std::pair<TeiTotalKind, TeiFieldKey>, 6> kSlots{
      {{tkNet, fkNetTotal}, {tkTax, fkTaxTotal}, {tkGross, fkGrossTotal},
       {tkPayable, fkPayable}, {tkPrepaid, fkPrepaid}, {tkRounding, fkRounding}}};
  for (const auto& [kind, key] : kSlots) {
    const TTotalCand& c = best[kind];
    if (!c.Line) continue;
    const TeiDecimal v = kind == tkPrepaid ? c.Value.Abs() : c.Value;
    SetField(key, v.ToString(), c.Line, c.R, "total:" + c.Text, std::min(c.Weight + 40, 90));
  }
  // The sum of the tax lines stands in for a VAT total the page does not print; a printed total
  // under its own label wins over the computed one.
  if (FTotals.TaxLineCount >= 2 && best[tkTax].Weight <= 2) {
    TeiDecimal sum = TeiDecimal::Zero();
    for (const auto& t : FInv->Taxes()) sum = sum + t.Tax.Decimal().OrZero();
    const TTotalCand& c = best[tkTax];
    SetField(fkTaxTotal, R2(sum).ToString(), c.Line, c.R, "tax-lines-sum", 80);
  }
  auto dec = [&](TeiFieldKey K) { return FInv->Fields[K].Decimal(); };
  auto has = [&](TeiFieldKey K) { return dec(K).HasValue(); };
  if (FTotals.TaxBaseLine && has(fkNetTotal) && has(fkTaxTotal) && has(fkGrossTotal) && !FLocked.Contains(fkNetTotal)) {
    const TeiDecimal tax = dec(fkTaxTotal), gross = R2(dec(fkGrossTotal));
    if (R2(dec(fkNetTotal) + tax) != gross && R2(FTotals.TaxBaseAmount + tax) == gross)
      SetField(fkNetTotal, FTotals.TaxBaseAmount.ToString(), FTotals.TaxBaseLine, FTotals.TaxBaseRect, "tax-basis", 70);
  }

  CheckTotalsConsistency();

  // Derivations.
  bool derived = false;
  auto unset = [&](TeiFieldKey K) { return !FInv->Fields[K].IsSet(); };
  // A subtotal equal to the amount due while a VAT is printed already holds that VAT ("Sous-total
  // 2 049,60 €", "dont TVA 20 % 341,60 €", "Net à payer 2 049,60 €"): the net is the amount less the
  // VAT at a plausible rate, not the VAT added twice.
  if (has(fkNetTotal) && has(fkTaxTotal) && has(fkPayable) && unset(fkGrossTotal) && unset(fkPrepaid) &&
      !FLocked.Contains(fkNetTotal) && R2(dec(fkNetTotal)) == R2(dec(fkPayable)) && !dec(fkTaxTotal).IsZero()) {
    const TeiDecimal c = R2(dec(fkPayable) - dec(fkTaxTotal)), tax = dec(fkTaxTotal);
    bool rateOk = false;
    for (size_t r = 0; r < kPlausibleRates.size() && !rateOk; ++r)
      rateOk = ((c * TeiDecimal::FromInt(kPlausibleRates[r])).Divide(TeiDecimal::FromInt(100), 2) - tax).Abs() <=
               kRateTolerance;
    if (rateOk && c.Sign() == tax.Sign()) {
      FInv->SetRecognized(fkNetTotal, c.ToString(), EiNoSource(), "", "gross-minus-tax", 55);
      derived = true;
    }
  }
  // An amount due below net + VAT is what is left after a payment the reading missed ("Offener
  // Betrag 0,00"): the gross is net + VAT, not the amount due.
  bool paidDown = false;
  if (has(fkNetTotal) && has(fkTaxTotal) && has(fkPayable)) {
    const TeiDecimal sum = R2(dec(fkNetTotal) + dec(fkTaxTotal)), due = dec(fkPayable);
    paidDown = (due.IsZero() || due.Sign() == sum.Sign()) && due.Abs() < sum.Abs() - kSumTolerance;
  }
  if (unset(fkGrossTotal) && (unset(fkPayable) || paidDown) && has(fkNetTotal) && has(fkTaxTotal) &&
      !FLocked.Contains(fkGrossTotal)) {
    FInv->SetRecognized(fkGrossTotal, R2(dec(fkNetTotal) + dec(fkTaxTotal)).ToString(), EiNoSource(), "", "net-plus-tax",
                        55);
    derived = true;
  } else if (unset(fkNetTotal) && has(fkTaxTotal) && (has(fkGrossTotal) || has(fkPayable)) && unset(fkPrepaid) &&
             !FLocked.Contains(fkNetTotal)) {
    const TeiDecimal g = has(fkGrossTotal) ? dec(fkGrossTotal) : dec(fkPayable);
    const TeiDecimal c = R2(g - dec(fkTaxTotal));
    if (c.Sign() >= 0) {
      FInv->SetRecognized(fkNetTotal, c.ToString(), EiNoSource(), "", "gross-minus-tax", 55);
      derived = true;
    }
  } else if (unset(fkTaxTotal) && has(fkNetTotal) && has(fkGrossTotal) && !FLocked.Contains(fkTaxTotal)) {
    const TeiDecimal c = R2(dec(fkGrossTotal) - dec(fkNetTotal));
    if (c.Sign() >= 0 && c <= (dec(fkNetTotal).Abs() * TeiDecimal::FromInt(30)).Divide(TeiDecimal::FromInt(100), 2)) {
      FInv->SetRecognized(fkTaxTotal, c.ToString(), EiNoSource(), "", "gross-minus-net", 55);
      derived = true;
    }
  }
  if (unset(fkGrossTotal) && !unset(fkPayable) && unset(fkPrepaid)) {
    const TeiField& p = FInv->Fields[fkPayable];
    if (!FLocked.Contains(fkGrossTotal))
      FInv->SetRecognized(fkGrossTotal, p.Value, p.Source, p.SourceText, "payable-as-gross", 60);
  } else if (unset(fkPayable) && !unset(fkGrossTotal) && unset(fkPrepaid) && unset(fkRounding)) {
    const TeiField& g = FInv->Fields[fkGrossTotal];
    if (!FLocked.Contains(fkPayable))
      FInv->SetRecognized(fkPayable, g.Value, g.Source, g.SourceText, "gross-as-payable", derived ? 55 : 80);
  }
  if (!derived && has(fkNetTotal) && has(fkTaxTotal) && has(fkGrossTotal)) {
    const bool ok = R2(dec(fkNetTotal) + dec(fkTaxTotal)) == R2(dec(fkGrossTotal));
    for (TeiFieldKey k : {fkNetTotal, fkTaxTotal, fkGrossTotal}) {
      int32_t& conf = FInv->Fields[k].Confidence;
      if (ok)
        conf = std::max(conf, 92);
      else if (k != fkTaxTotal)
        conf = std::min(conf, 55);
    }
  }

  // VAT rates.
  auto giveRate = [&](const std::string& ARate, const std::string& ARule, int32_t AConf, bool AAllowances) {
    for (const auto& l : FInv->Lines())
      if (!l->Fields[lkVatRate].IsSet())
        l->Fields[lkVatRate] = TeiField::Recognized(ARate, EiNoSource(), "", ARule, AConf);
    if (AAllowances)
      for (auto& a : FInv->Allowances())
        if (!a.VatRate.IsSet()) a.VatRate = TeiField::Recognized(ARate, EiNoSource(), "", ARule, AConf);
  };
  if (FTotals.Rates.size() == 1) {
    FSingleRate = EiDecimalOf(FTotals.Rates.front());
    giveRate(FTotals.Rates.front(), "single-rate", 65, true);
  } else if (FTotals.Rates.empty()) {
    const bool taxFree = !FInv->VatCategory.empty() || (has(fkTaxTotal) && dec(fkTaxTotal).IsZero()) ||
                         (has(fkNetTotal) && has(fkGrossTotal) && R2(dec(fkNetTotal)) == R2(dec(fkGrossTotal)));
    if (taxFree) {
      FSingleRate = TeiDecimal::Zero();
      giveRate("0", "tax-free", 70, false);
      if (unset(fkTaxTotal) && has(fkNetTotal) && has(fkGrossTotal) && !FLocked.Contains(fkTaxTotal))
        FInv->SetRecognized(fkTaxTotal, "0", EiNoSource(), "", "tax-free", 65);
    } else if (has(fkTaxTotal) && has(fkNetTotal) && !dec(fkNetTotal).IsZero()) {
      const TeiDecimal r =
          (dec(fkTaxTotal).Divide(dec(fkNetTotal), 4) * TeiDecimal::FromInt(100)).Round(0);
      if (r.Sign() >= 0 && r <= TeiDecimal::FromInt(30) &&
          (dec(fkNetTotal) * r).Divide(TeiDecimal::FromInt(100), 2) == R2(dec(fkTaxTotal))) {
        FSingleRate = r;
        giveRate(r.ToString(), "derived-rate", 55, false);
      }
    }
  }
}

void TRecognizer::ApplyConsistentTotal(TeiFieldKey AKey, const TTotalCand& ACand) {
  if (FLocked.Contains(AKey)) return;
  const TeiDecimal cur = FInv->Fields[AKey].Decimal();
  if (cur.HasValue() && R2(cur) == R2(ACand.Value)) return;
  if (ACand.Line)
    SetField(AKey, ACand.Value.ToString(), ACand.Line, ACand.R, "consistency:" + ACand.Text, 85);
  else
    FInv->SetRecognized(AKey, ACand.Value.ToString(), EiNoSource(), "", "consistency:" + ACand.Text, 75);
}

void TRecognizer::CheckTotalsConsistency() {
  const TeiDecimal net = FInv->Fields[fkNetTotal].Decimal();
  const TeiDecimal tax = FInv->Fields[fkTaxTotal].Decimal();
  const TeiDecimal gross = FInv->Fields[fkGrossTotal].Decimal();
  const int present = net.HasValue() + tax.HasValue() + gross.HasValue();
  if (present == 3 && R2(net + tax) == R2(gross)) return;
  if (FLocked.Contains(fkNetTotal) || FLocked.Contains(fkTaxTotal) || FLocked.Contains(fkGrossTotal))
    return;
  std::vector<TTotalCand> nets, taxes, grosses;
  bool haveNetLabel = false, haveTaxLabel = false;
  for (const auto& c : FTotals.Cands) {
    if (c.Kind == -1) {
      nets.push_back(c);
      taxes.push_back(c);
      grosses.push_back(c);
    } else if (c.Kind == tkNet || c.Kind == tkSubtotal) {
      nets.push_back(c);
      haveNetLabel = true;
    } else if (c.Kind == tkTax) {
      taxes.push_back(c);
      haveTaxLabel = true;
    } else if (c.Kind == tkGross || c.Kind == tkPayable) {
      grosses.push_back(c);
      // A plain "Total" or "Gesamtsumme" may name the net as well, where the page prints it for both;
      // only the sums decide, so the label counts less than a net label.
      if (c.Kind == tkGross && !GrossWord().Matches(" " + EiNormalizeText(c.Text) + " ")) {
        nets.push_back(c);
        nets.back().Weight -= 20;
      }
    }
  }
  TeiDecimal ls;
  if (!FInv->Lines().empty() && !haveNetLabel) {
    ls = FInv->ComputedLineTotal();
    if (ls.HasValue() && !ls.IsZero()) nets.push_back({-2, ls, 45, nullptr, TeiRect::Empty(), "lines-sum"});
  }
  if (FTotals.TaxLineCount > 1) {
    TeiDecimal sum = TeiDecimal::Zero();
    for (const auto& t : FInv->Taxes()) sum = sum + t.Tax.Decimal().OrZero();
    taxes.push_back({-3, R2(sum), 60, nullptr, TeiRect::Empty(), "tax-lines-sum"});
  }
  if (!haveTaxLabel && !FInv->VatCategory.empty())
    taxes.push_back({-4, TeiDecimal::Zero(), FTotals.Rates.empty() ? 20 : -40, nullptr, TeiRect::Empty(), "tax-free"});
  if (nets.empty() || grosses.empty()) return;
  const int64_t combos = static_cast<int64_t>(nets.size()) * static_cast<int64_t>(std::max<size_t>(taxes.size(), 1)) *
                         static_cast<int64_t>(grosses.size());
  if (combos > kMaxCombinations) return;
  const TeiDecimal hundred = TeiDecimal::FromInt(100), thirty = TeiDecimal::FromInt(30);
  int32_t bestScore = -2147483647;
  const TTotalCand *bn = nullptr, *bt = nullptr, *bg = nullptr;
  for (const auto& n : nets) {
    const TeiDecimal& X = n.Value;
    const TeiDecimal maxTax = (X.Abs() * thirty).Divide(hundred, 2);
    for (const auto& g : grosses) {
      const TeiDecimal& G = g.Value;
      if (X.IsZero() || (X.Sign() != G.Sign()) || X.Abs() > G.Abs() || SameTotalCand(n, g)) continue;
      for (const auto& t : taxes) {
        const TeiDecimal& T = t.Value;
        if ((X + T - G).Abs() > kSumTolerance || SameTotalCand(n, t) || SameTotalCand(t, g) || T.Abs() > maxTax)
          continue;
        const int32_t u = (n.Kind == -1) + (t.Kind == -1) + (g.Kind == -1);
        if (u > 1) continue;
        bool rateOk = T.IsZero() || t.Kind == -3;
        for (size_t r = 0; r < kPlausibleRates.size() && !rateOk; ++r)
          rateOk = ((X * TeiDecimal::FromInt(kPlausibleRates[r])).Divide(hundred, 2) - T).Abs() <= kRateTolerance;
        if (u == 1 && !(rateOk && !T.IsZero())) continue;
        // Two totals found already are completed by the derivations unless a labelled set that adds
        // up says otherwise.
        if (present == 2 && u > 0) continue;
        int32_t score = n.Weight + t.Weight + g.Weight + (rateOk ? 40 : -25) - 35 * u;
        if (net.HasValue() && R2(X) == R2(net)) score += 10;
        if (tax.HasValue() && R2(T) == R2(tax)) score += 10;
        if (gross.HasValue() && R2(G) == R2(gross)) score += 10;
        if (ls.HasValue() && n.Kind != -2 && R2(X) == R2(ls)) score += 25;
        if (score > bestScore) {
          bestScore = score;
          bn = &n;
          bt = &t;
          bg = &g;
        }
      }
    }
  }
  if (!bn) return;
  ApplyConsistentTotal(fkNetTotal, *bn);
  ApplyConsistentTotal(fkTaxTotal, *bt);
  ApplyConsistentTotal(fkGrossTotal, *bg);
}
