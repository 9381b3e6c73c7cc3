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
  for (const TeiTemplateFieldRule& rule : FTemplate->Rules()) {
    if (!rule.Enabled || rule.Page < 0 || rule.Page >= static_cast<int32_t>(pages.size()) ||
        rule.Region.Right <= rule.Region.Left)
      continue;
    const TeiPageLayout& page = *pages[static_cast<size_t>(rule.Page)];
    const TeiRect d = page.Denormalize(rule.Region);
    const TeiRect b = TeiRect::Create(d.Left - 2, d.Bottom - 1, d.Right + 2, d.Top + 1);
    const std::string text = page.TextIn(b);
    if (Trim(text).empty()) continue;
    const std::string source = text.substr(0, text.find('\n'));
    std::string value = source;
    const TeiFieldKey key = rule.Key;
    if (key == fkSellerCountry || key == fkBuyerCountry) {
      value = EiCountryCodeOf(source);
      if (value.empty()) value = EiCountryOfPostcodePrefix(source);
      if (value.empty()) continue;
    } else if (key == fkSellerPostCode || key == fkBuyerPostCode || key == fkSellerCity || key == fkBuyerCity) {
      std::string postCode, city;
      if (!EiParseAddressLine(source, postCode, city)) continue;
      value = key == fkSellerPostCode || key == fkBuyerPostCode ? postCode : city;
    } else if (IsTextKey(key)) {
      value = WithoutTrailing(source, ",; ");
    } else if (!NormalizeValue(key, value)) {
      continue;
    }
    TeiRect r = TeiRect::Empty();
    for (const TeiTextLine* line : page.LinesIn(b))
      for (const TeiTextWord& w : line->Words)
        if (b.Contains(w.R.CenterX(), w.R.CenterY())) r = r.Union(w.R);
    if (r.IsEmpty()) r = b;
    // Written directly: a later rule of the same key still writes.
    FInv->SetRecognized(key, value, EiSourceOf(rule.Page, r), source, "template", 90);
    FLocked.Include(key);
  }
}

void TRecognizer::ApplyTemplateColumns() {
  const auto& tc = FTemplate->Columns();
  if (!FTemplateMatch.Applicable || tc.size() <= 1 || FTemplate->TableTop < 0 || FLayout.Pages().empty()) return;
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
