/*
 * Checks the German wording that tells a user how an invoice's XML compares with its visible
 * pages. The first tests feed hand-built items straight to the text functions, so no PDF is
 * needed. The last one goes the whole way: an invoice is written as XML, embedded in a PDF and
 * loaded, and a stub recognizer supplies a deviating number that must surface in both the HTML and
 * the plain text report.
 */
#include "app/capture/zefPDFApp.InvoiceCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The defaults stand for a value without page text that belongs to no line item; a line index
// counts from 0, so 1 is shown as "Position 2".
TeiConsistencyItem Item(TeiFieldKey AKey, TeiConsistencyState AState, const std::string& AXml,
                        const std::string& APdf = "", int32_t ALine = -1) {
  TeiConsistencyItem item;
  item.Key = AKey;
  item.State = AState;
  item.XmlValue = AXml;
  item.PdfValue = APdf;
  item.LineIndex = ALine;
  return item;
}

TEST(ZpConsistencyTexts, SummaryAndLines) {
  TeiConsistencyReport r;
  // A fresh report has Checked false, which decides the summary before any item is looked at.
  EXPECT_EQ(ZpConsistencySummary(r), "Sichtdarstellung und XML: nicht prüfbar (Seiten ohne Text)");
  EXPECT_TRUE(ZpConsistencyLines(r).empty());
  r.Checked = true;
  r.Items = {Item(fkNumber, csSame, "RE-1"), Item(fkIssueDate, csSame, "2024-03-05")};
  EXPECT_EQ(ZpConsistencySummary(r), "Sichtdarstellung und XML stimmen überein (2 Werte geprüft)");

  // Differences first, then values not shown, each group in item order.
  r.Items.push_back(Item(fkNetTotal, csNotShown, "1000.00", "", 1));
  // The bar separates several values of one field; the text lists them with a comma instead.
  r.Items.push_back(Item(fkIban, csNotShown, "DE89370400440532013000|AT611904300234573201"));
  EXPECT_EQ(ZpConsistencySummary(r),
            "Sichtdarstellung und XML stimmen überein (2 Werte stehen nicht in der Sichtdarstellung)");
  r.Items.push_back(Item(fkDueDate, csDifferent, "2024-04-04", "2024-04-05"));
  r.Items.push_back(Item(fkSellerName, csDifferent, "Muster GmbH", ""));
  // Differences outrank everything else: the two matching and two unshown items no longer enter
  // the count.
  EXPECT_EQ(ZpConsistencySummary(r), "Sichtdarstellung und XML weichen ab: 2 Werte");
  // The amount's expected text comes from ZpConsistencyValue because its separators follow the
  // user's settings, while dates have a fixed form.
  EXPECT_EQ(ZpConsistencyLines(r),
            (std::vector<std::string>{
                "Abweichung – Fällig am: XML 04.04.2024, Sichtdarstellung 05.04.2024",
                "Abweichung – Verkäufer: Name: XML Muster GmbH, Sichtdarstellung nicht erkannt",
                "Nicht in der Sichtdarstellung – Position 2, Nettobetrag: " +
                    ZpConsistencyValue(fkNetTotal, "1000.00"),
                "Nicht in der Sichtdarstellung – IBAN: DE89370400440532013000, AT611904300234573201"}));
}

TEST(ZpConsistencyTexts, ShownValues) {
  EXPECT_EQ(ZpConsistencyValue(fkPayable, ""), "nicht erkannt");
  EXPECT_EQ(ZpConsistencyValue(fkPayable, "1,2"), "1,2");  // not invariant number text: unchanged
  EXPECT_EQ(ZpConsistencyValue(fkIssueDate, "5.3.2024"), "5.3.2024");
  // The field key, not the look of the text, selects the formatting, so a number resembling a date
  // stays as it is.
  EXPECT_EQ(ZpConsistencyValue(fkNumber, "2024-03-05"), "2024-03-05");
  EXPECT_EQ(ZpFieldCaption(fkIban), "IBAN");
  EXPECT_EQ(ZpFieldCaption(fkPayable), "Zahlbetrag");
  // Grouped with the separators of the user's number settings.
  const std::string shown = ZpConsistencyValue(fkGrossTotal, "-1234567.5");
  // Only the length, 13 characters, and the two decimals are compared, since the separators
  // themselves may differ between settings.
  EXPECT_EQ(shown.size(), std::string("-1.234.567,50").size()) << shown;
  EXPECT_EQ(shown.substr(shown.size() - 2), "50");
}

}  // namespace

#include "app/document/zefPDFApp.Document.Report.h"
#include "app/document/zefPDFApp.Document.h"
#include "einvoice/syntax/zefEInvoice.Cii.h"
#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/model/zefEInvoice.Util.h"
#include "einvoice/syntax/zefEInvoice.Xml.h"
#include "tests/einvoice/HybridTestPdf.h"

namespace {

// Ignores the layout and reports a fixed number, so the result doesn't depend on real recognition.
std::unique_ptr<TeiExtractedInvoice> OtherNumber(const TeiDocumentLayout&) {
  auto d = std::make_unique<TeiExtractedInvoice>();
  d->SetRecognized(fkNumber, "RE-999", EiNoSource(), "RE-999", "test", 80);
  return d;
}

TEST(ZpConsistencyTexts, ValidationReportOfAHybridWithADifference) {
  TeiInvoice I;
  I.Id = "RE-7";
  I.IssueDate = EiParseDate("2024-03-01");
  I.Seller->Name = "Verkäufer GmbH";
  I.Buyer->Name = "Käufer AG";
  I.PayableAmount = TeiDecimal::Parse("44.63");
  const std::string xml = EiWriteCii(I, csFull, nullptr)->SaveToString(false);
  const std::string pdf = zef::test::HybridPdf(
      {{"Verk\xE4ufer GmbH an K\xE4ufer AG", "Rechnung RE-999 vom 01.03.2024", "Zahlbetrag 44,63 EUR"}}, xml);
  TzpDocument d;
  d.LoadPdf("/tmp/hybrid.pdf", zef::test::ToBytes(pdf), "");
  ASSERT_TRUE(d.HasInvoice());
  EiRegisterLayoutRecognizer(&OtherNumber);
  const TeiConsistencyReport r = d.Consistency();
  // Unregistered before the second Consistency call, which must therefore still report the
  // difference without the stub, and so that later tests don't inherit it.
  EiRegisterLayoutRecognizer(nullptr);
  EXPECT_EQ(r.Differences(), 1);
  EXPECT_EQ(d.Consistency().Differences(), 1);  // computed once and kept
  const std::string html = ZpValidationReportHtml(d);
  EXPECT_NE(html.find("<h2>Sichtdarstellung und XML</h2><p class=\"f\">Sichtdarstellung und XML weichen ab: 1 Werte"
                      "</p><ul><li>Abweichung – Rechnungsnummer: XML RE-7, Sichtdarstellung RE-999</li></ul>"),
            std::string::npos)
      << html;
  EXPECT_NE(ZpValidationReport(d).find("\n\nSichtdarstellung und XML weichen ab: 1 Werte\n  Abweichung – "
                                       "Rechnungsnummer: XML RE-7, Sichtdarstellung RE-999\n"),
            std::string::npos);
}

}  // namespace
