// Apart from the recognition, so that the command line's validation never links text
// recognition or the learning service.
#include "app/document/zefPDFApp.InvoiceTexts.h"

#include "app/services/zefPDFApp.I18n.h"
#include "einvoice/recognize/zefEInvoice.Consistency.h"
#include "einvoice/model/zefEInvoice.Decimal.h"
#include "einvoice/syntax/zefEInvoice.Formats.h"
#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/recognize/zefEInvoice.Recognize.h"
#include "einvoice/recognize/zefEInvoice.Truth.h"
#include "einvoice/validate/zefEInvoice.Validate.h"
#include "einvoice/syntax/zefEInvoice.Visual.h"
#include "platform/rtl/zefRtl.DateUtils.h"
#include "platform/rtl/zefRtl.SysUtils.h"

namespace {

// LineIndex counts from 0 and a negative value marks a header field, so index 0 reads "Position 1"
// and index -1 takes the caption of its Key.
std::string ItemCaption(const TeiConsistencyItem& AItem) {
  if (AItem.LineIndex >= 0) return ZpTrFmt("Position %d, Nettobetrag", {AItem.LineIndex + 1});
  return ZpFieldCaption(AItem.Key);
}

}  // namespace

std::string ZpFieldCaption(TeiFieldKey AKey) {
  if (AKey == fkIban || AKey == fkBic) return EiFieldCaptions[AKey];
  return ZpTr(EiFieldCaptions[AKey]);
}

std::string ZpConsistencySummary(const TeiConsistencyReport& AReport) {
  // The order of the tests decides the text. A report that was not checked must leave first, since
  // its counts prove nothing. Differences outrank values not shown: with 2 differing and 3 not
  // shown the line speaks of the 2 alone.
  if (!AReport.Checked) return ZpTr("Sichtdarstellung und XML: nicht prüfbar (Seiten ohne Text)");
  if (AReport.Differences() > 0) return ZpTrFmt("Sichtdarstellung und XML weichen ab: %d Werte", {AReport.Differences()});
  if (AReport.NotShown() > 0)
    return ZpTrFmt("Sichtdarstellung und XML stimmen überein (%d Werte stehen nicht in der Sichtdarstellung)",
                   {AReport.NotShown()});
  return ZpTrFmt("Sichtdarstellung und XML stimmen überein (%d Werte geprüft)", {AReport.Count(csSame)});
}

std::vector<std::string> ZpConsistencyLines(const TeiConsistencyReport& AReport) {
  // Two passes over the same items put the differences ahead of the values not shown, while each
  // group keeps the order of the report. Items in other states add no line.
  std::vector<std::string> lines;
  for (const TeiConsistencyItem& item : AReport.Items)
    if (item.State == csDifferent)
      lines.push_back(ZpTrFmt("Abweichung – %s: XML %s, Sichtdarstellung %s",
                              {ItemCaption(item), ZpConsistencyValue(item.Key, item.XmlValue),
                               ZpConsistencyValue(item.Key, item.PdfValue)}));
  for (const TeiConsistencyItem& item : AReport.Items)
    if (item.State == csNotShown)
      lines.push_back(ZpTrFmt("Nicht in der Sichtdarstellung – %s: %s",
                              {ItemCaption(item), ZpConsistencyValue(item.Key, item.XmlValue)}));
  return lines;
}

std::string ZpConsistencyValue(TeiFieldKey AKey, std::string_view AValue) {
  // Tested before the switch, so that an empty amount or date is named as not recognised and never
  // reaches the parsers.
  if (AValue.empty()) return ZpTr("nicht erkannt");
  switch (AKey) {
    case fkNetTotal:
    case fkTaxTotal:
    case fkGrossTotal:
    case fkPayable: {
      double v = 0;
      // Text that is no number is shown as it stands, so the user still sees what was compared;
      // the dates below do the same.
      if (!TryStrToFloat(AValue, v)) return std::string(AValue);
      // Two decimals and grouped thousands: "1234.5" gets the digits 1 234 50, with the separators
      // taken from the user's number settings.
      return FormatFloat("#,##0.00", v, EiUserNumberSettings());
    }
    case fkIssueDate:
    case fkDueDate: {
      TDateTime d = 0;
      if (!TryISO8601ToDate(AValue, d)) return std::string(AValue);
      // The program's short date, as the rest of the validation report writes dates.
      return FormatDateTime("dd.mm.yyyy", d);
    }
    case fkIban: {
      std::string out;
      // Several IBANs arrive in one value joined by "|": "A|B" becomes "A, B".
      for (char c : AValue) out += c == '|' ? std::string(", ") : std::string(1, c);
      return out;
    }
    default:
      return std::string(AValue);
  }
}
