// A supplier template in the recogniser: its field regions read straight from the page and
// locked against the rules, and its table columns preset for the table step.
#include <algorithm>
#include <string>
#include <vector>

#include "einvoice/recognize/zefEInvoice.Recognize.h"
#include "platform/rtl/zefRtl.SysUtils.h"

namespace {

bool IsTextKey(TeiFieldKey AKey) {
  switch (AKey) {
    case fkPaymentTerms:
    case fkSellerName:
    case fkSellerStreet:
    case fkSellerPostCode:
    case fkSellerCity:
    case fkSellerCountry:
    case fkSellerContact:
    case fkBuyerName:
    case fkBuyerStreet:
    case fkBuyerPostCode:
    case fkBuyerCity:
    case fkBuyerCountry: return true;
    default: return false;
  }
}

TeiColumnRole RoleOfColumnKey(TeiLineKey AKey) {
  switch (AKey) {
    case lkPosition: return crPosition;
    case lkDescription: return crDescription;
    case lkQuantity: return crQuantity;
    case lkUnit: return crUnit;
    case lkUnitPrice: return crUnitPrice;
    case lkDiscount: return crDiscount;
    case lkVatRate: return crVat;
    case lkNetAmount: return crAmount;
    default: return crNone;
  }
}

bool IsNumericRole(TeiColumnRole ARole) {
  return ARole == crQuantity || ARole == crUnitPrice || ARole == crDiscount || ARole == crVat || ARole == crAmount;
}

std::string WithoutTrailing(std::string AText, std::string_view AChars) {
  while (!AText.empty() && AChars.find(AText.back()) != std::string_view::npos) AText.pop_back();
  return AText;
}

bool IsTotalsKey(TeiFieldKey AKey) {
  switch (AKey) {
    case fkNetTotal:
    case fkAllowanceTotal:
    case fkChargeTotal:
    case fkTaxTotal:
    case fkGrossTotal:
    case fkPrepaid:
    case fkRounding:
    case fkPayable: return true;
    default: return false;
  }
}

bool KindFits(TeiTotalKind AKind, TeiFieldKey AKey) {
  switch (AKey) {
    case fkNetTotal: return AKind == tkNet || AKind == tkSubtotal;
    case fkTaxTotal: return AKind == tkTax;
    case fkGrossTotal:
    case fkPayable: return AKind == tkGross || AKind == tkPayable;
    case fkPrepaid: return AKind == tkPrepaid;
    case fkRounding: return AKind == tkRounding;
    case fkAllowanceTotal: return AKind == tkAllowance;
    case fkChargeTotal: return AKind == tkCharge;
    default: return true;
  }
}

// The label left of an amount on its line names a total of another kind than AKey.
bool OtherTotalBeside(const TeiPageLayout& APage, const TeiRect& AValue, TeiFieldKey AKey) {
  for (const TeiTextLine* line : APage.LinesIn(AValue)) {
    if (line->R.OverlapY(AValue) <= 0.5 * AValue.Height()) continue;
    const TeiSegment* label = nullptr;
    for (const TeiSegment& seg : line->Segments)
      if (seg.R.Right <= AValue.Left + 1) label = &seg;
    if (!label) continue;
    // "Umsatzsteuer 19 %:" names the VAT: its rate and colon are no part of the label.
    std::string text = EiNormalizeText(label->Text, true);
    const size_t digit = text.find_first_of("0123456789");
    if (digit != std::string::npos) text = text.substr(0, digit);
    text = WithoutTrailing(Trim(text), ": ");
    if (text.empty()) continue;
    for (const TeiTotalLabel& l : EiTotalLabels())
      if (l.Text == text) return !KindFits(l.Kind, AKey);
  }
  return false;
}

bool SameRowAsGross(const TeiTemplate& ATemplate, const TeiTemplateFieldRule& ARule) {
  TeiTemplateFieldRule gross;
  return ATemplate.RuleFor(fkGrossTotal, gross) && gross.Page == ARule.Page &&
         gross.Region.OverlapY(ARule.Region) > 0.5 * ARule.Region.Height();
}

}  // namespace

void TRecognizer::ApplyTemplate() {
  FTemplateMatch = FTemplate->Match(FLayout);
  if (!FTemplateMatch.Applicable) return;
  FInv->TemplateId = FTemplate->Id;
  FInv->TemplateName = FTemplate->Name;
  if (!FTemplate->VatCategory.empty()) {
    FInv->VatCategory = FTemplate->VatCategory;
    FInv->VatExemptionReason = FTemplate->VatExemptionReason;
  }
  FStyle = FTemplate->DecimalComma ? dsComma : dsPoint;
  FInv->DecimalComma = FTemplate->DecimalComma;
  FUsDates = FTemplate->UsDates;

  const auto& pages = FLayout.Pages();
  const std::vector<TeiTemplatePlace> places = FTemplate->Places(FLayout);
  for (size_t i = 0; i < FTemplate->Rules().size(); ++i) {
    const TeiTemplateFieldRule& rule = FTemplate->Rules()[i];
    const TeiTemplatePlace& place = places[i];
    if (!rule.Enabled || rule.Page < 0 || rule.Page >= static_cast<int32_t>(pages.size()) ||
        rule.Region.Right <= rule.Region.Left)
      continue;
    const TeiFieldKey key = rule.Key;
    // The label a total stood by is gone: what stands at its old place belongs to another row;
    // a label repeated on the next line is one row of a breakdown.
    if ((place.AnchorMissing || place.Repeated) && IsTotalsKey(key)) continue;
    // The amount due learned where the gross stood: the invoice that prints its own row for it
    // (after a prepayment) is left to the rules.
    if (key == fkPayable && SameRowAsGross(*FTemplate, rule)) continue;
    // Another sender's invoice of the form: its totals move with the number of its lines, and
    // are read only where their labels were found again.
    if (FTemplateMatch.LayoutOnly && !place.Anchored && (IsTotalsKey(key) || key == fkPaymentTerms)) continue;
    const TeiPageLayout& page = *pages[static_cast<size_t>(place.Page)];
    const TeiRect d = page.Denormalize(place.Region);

    const TeiRect b = TeiRect::Create(d.Left - 2, d.Bottom - 1, d.Right + 2, d.Top + 1);
    TeiRect r = TeiRect::Empty();
    bool whole = false;
    const std::string source = EiTemplateValueText(page, b, r, &whole);
    // Of another sender's invoice only a value that begins in the place is read: "Hello …" or a
    // longer name set flush right would be read cut.
    if (Trim(source).empty() || (FTemplateMatch.LayoutOnly && !whole)) continue;
    // A total moves with the number of lines above it: a place that now holds the amount of
    // another total's label ("Total" where the VAT stood) is not read, else that amount would be
    // taken and locked.
    // A place found by its own label stands in its row whatever that label's usual meaning
    // ("Gesamtsumme" over the net of one form).
    if (IsTotalsKey(key) && !place.Anchored && OtherTotalBeside(page, r, key)) continue;
    std::string value = source;
    if (key == fkSellerCountry || key == fkBuyerCountry) {
      value = EiCountryCodeOf(source);
      if (value.empty()) value = EiCountryOfPostcodePrefix(source);
      if (value.empty()) continue;
    } else if (key == fkSellerPostCode || key == fkBuyerPostCode || key == fkSellerCity || key == fkBuyerCity) {
      std::string postCode, city;
      if (!EiParseAddressLine(source, postCode, city)) continue;
      value = key == fkSellerPostCode || key == fkBuyerPostCode ? postCode : city;
    } else if (key == fkDocumentType) {
      // A type printed as its three-digit code; a type word is left to the rules.
      value = Trim(source);
      if (value.size() != 3 || value.find_first_not_of("0123456789") != std::string::npos) continue;
    } else if (IsTextKey(key)) {
      value = WithoutTrailing(source, ",; ");
    } else if (!NormalizeValue(key, value)) {
      continue;
    } else if (IsTotalsKey(key) && !value.starts_with('-')) {
      // A minus sign set before the amount is its sign, not a separator after a label.
      const std::string t = Trim(source);
      if (t.size() > 1 && t[0] == '-' && t[1] >= '0' && t[1] <= '9' && value != "0") value = "-" + value;
    }
    if (r.IsEmpty()) r = b;
    // Written directly: a later rule of the same key still writes.
    FInv->SetRecognized(key, value, EiSourceOf(place.Page, r), source, "template", 90);
    // Another sender's names and addresses are read by their blocks, which join a name's lines;
    // the template's reading stands where the blocks find none.
    if (FTemplateMatch.LayoutOnly && IsTextKey(key)) continue;
    FLocked.Include(key);
  }
}

void TRecognizer::ApplyTemplateColumns() {
  const auto& tc = FTemplate->Columns();
  // Another sender's table of the form has columns as wide as its own texts.
  if (!FTemplateMatch.Applicable || FTemplateMatch.LayoutOnly || tc.size() <= 1 || FTemplate->TableTop < 0 ||
      FLayout.Pages().empty())
    return;
  const double width = FLayout.Pages().front()->Width;
  std::vector<TColumn> columns;
  for (const TeiTemplateColumn& c : tc) {
    const TeiColumnRole role = RoleOfColumnKey(c.Key);
    // An implausibly wide number column gives up the whole preset.
    if (IsNumericRole(role) && c.XTo - c.XFrom > 0.22) return;
    columns.push_back({role, c.XFrom * width, c.XTo * width, {}});
  }
  // A unit column printed over the quantity column is folded into it.
  for (size_t k = columns.size(); k-- > 0;) {
    if (columns[k].Role != crUnit) continue;
    const TColumn u = columns[k];
    for (size_t q = 0; q < columns.size(); ++q) {
      if (q == k || columns[q].Role != crQuantity) continue;
      const double overlap = std::min(columns[q].XTo, u.XTo) - std::max(columns[q].XFrom, u.XFrom);
      if (overlap <= 0.5) continue;
      if (overlap > 0.5 * (u.XTo - u.XFrom)) {
        columns[q].XFrom = std::min(columns[q].XFrom, u.XFrom);
        columns[q].XTo = std::max(columns[q].XTo, u.XTo);
      }
      columns.erase(columns.begin() + static_cast<std::ptrdiff_t>(k));
      break;
    }
  }
  FColumns = std::move(columns);
  FColumnsPreset = true;
}
