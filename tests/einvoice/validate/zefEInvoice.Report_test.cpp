// The validation report over the subject interface, without the application's document: what
// the subject answers is what the report says, and the folder check opens PDFs only through the
// opener it is given.
#include "einvoice/validate/zefEInvoice.Report.h"

#include <gtest/gtest.h>

#include <atomic>
#include <utility>
#include <vector>

#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/syntax/zefEInvoice.Formats.h"
#include "einvoice/validate/zefEInvoice.Validate.h"
#include "pdf/core/zefPdf.Progress.h"
#include "tests/common/TestSupport.h"
#include "tests/einvoice/CiiTestInvoice.h"

namespace {

class TFakeSubject final : public TeiReportSubject {
 public:
  std::unique_ptr<TeiInvoice> Inv;
  std::unique_ptr<TeiValidationResult> Val;
  std::string Error;
  bool Attached = false, Differs = false;
  int32_t ConsistencyAsked = 0;

  std::string Title() override { return "R<1>.pdf"; }
  const TeiInvoice* Invoice() override { return Inv.get(); }
  const TeiValidationResult* Validation() override { return Val.get(); }
  std::string SyntaxName() override { return "CII"; }
  std::string InvoiceError() override { return Error; }
  const TeiReportAttachment* Attachment() override {
    FAttachment = {"factur-x.xml", "Alternative", "EN 16931", "1.0", 3, "B"};
    return Attached ? &FAttachment : nullptr;
  }
  bool Consistency(std::string& ASummary, std::vector<std::string>& ALines) override {
    ++ConsistencyAsked;
    ASummary = "Sichtdarstellung & XML";
    ALines = {"Abweichung <Nummer>"};
    return Differs;
  }

 private:
  TeiReportAttachment FAttachment;
};

std::unique_ptr<TFakeSubject> WithInvoice() {
  auto s = std::make_unique<TFakeSubject>();
  s->Inv = zef::test::MakeFullInvoice(false);
  s->Val = EiValidate(*s->Inv);
  return s;
}

bool Has(const std::string& AText, const std::string& APart) { return AText.find(APart) != std::string::npos; }

}  // namespace

TEST(ValidationReport, SaysWhatTheSubjectAnswers) {
  TFakeSubject none;
  EXPECT_TRUE(EiValidationReport(none).ends_with("\nKeine E-Rechnung gefunden.\n"));
  none.Error = "kaputt";
  EXPECT_TRUE(EiValidationReport(none).ends_with("\nRechnung nicht lesbar: kaputt\n"));
  EXPECT_EQ(none.ConsistencyAsked, 0);

  // An invoice read as XML alone: no attachment line and no comparison with pages.
  auto xml = WithInvoice();
  const std::string plain = EiValidationReport(*xml);
  EXPECT_TRUE(plain.starts_with("Prüfbericht zefPDF – R<1>.pdf\nErstellt: ")) << plain;
  EXPECT_TRUE(Has(plain, "\nFormat: CII\n")) << plain;
  EXPECT_FALSE(Has(plain, "Anlage:"));
  EXPECT_EQ(xml->ConsistencyAsked, 0);

  // Attached to a PDF: the attachment line and the comparison, escaped in the page, marked as
  // a fault when values differ.
  auto hybrid = WithInvoice();
  hybrid->Attached = true;
  hybrid->Differs = true;
  const std::string text = EiValidationReport(*hybrid);
  EXPECT_TRUE(Has(text, "\nAnlage: factur-x.xml (Alternative), XMP EN 16931 1.0, PDF/A-3B\n")) << text;
  EXPECT_TRUE(Has(text, "\n\nSichtdarstellung & XML\n  Abweichung <Nummer>\n")) << text;
  const std::string html = EiValidationReportHtml(*hybrid, "fr");
  EXPECT_TRUE(html.starts_with("<!doctype html><html lang=\"fr\">"));
  EXPECT_TRUE(Has(html, "<p class=\"f\">Sichtdarstellung &amp; XML</p><ul><li>Abweichung &lt;Nummer&gt;</li></ul>"))
      << html;
  hybrid->Differs = false;
  EXPECT_TRUE(Has(EiValidationReportHtml(*hybrid, "de"), "<p>Sichtdarstellung &amp; XML</p>"));
  EXPECT_EQ(hybrid->ConsistencyAsked, 3);
}

// XML files are read by the library itself; every PDF goes to the opener, and one without an
// invoice is not counted.
TEST(ValidationReport, FolderCheckOpensPdfsThroughTheOpener) {
  // The files are checked side by side: the opener runs on several threads.
  static std::atomic<int32_t> opened;
  opened = 0;
  zef::test::TTempDir dir;
  auto inv = zef::test::MakeFullInvoice(false);
  const TBytes xml = EiInvoiceToXml(*inv, epEN16931Cii, nullptr);
  zef::test::WriteText(dir.File("a.xml"), std::string(xml.begin(), xml.end()));
  zef::test::WriteText(dir.File("b.pdf"), "%PDF-1.7");
  zef::test::WriteText(dir.File("c.pdf"), "%PDF-1.7");
  zef::test::WriteText(dir.File("d.txt"), "kein Beleg");
  int valid = 0, total = 0;
  const std::string report = EiBatchValidateInvoices(dir.Path(), false, valid, total, [](const std::string& AFile) {
    ++opened;
    auto s = AFile.ends_with("c.pdf") ? WithInvoice() : std::make_unique<TFakeSubject>();
    return std::unique_ptr<TeiReportSubject>(std::move(s));
  });
  EXPECT_EQ(opened, 2);
  EXPECT_EQ(total, 2);
  EXPECT_EQ(valid, 0) << report;  // the full test invoice breaks rules on purpose
  EXPECT_TRUE(report.starts_with("0 von 2 Rechnungen gültig.\n\na.xml – RE-2024-0001 – UNGÜLTIG: ")) << report;
  EXPECT_TRUE(Has(report, "\nc.pdf – RE-2024-0001 – UNGÜLTIG: ")) << report;
  EXPECT_FALSE(Has(report, "b.pdf"));
  // Every finding of an invalid invoice stands indented below it, the first one too.
  const size_t first = report.find("UNGÜLTIG: ");
  ASSERT_NE(first, std::string::npos);
  const size_t next = report.find('\n', first);
  EXPECT_EQ(report.substr(next + 1, 4), "    ") << report;

  // Someone watching: the files are checked one by one, and each is announced before it.
  std::vector<std::pair<int32_t, int32_t>> steps;
  const TpdfProgressProc saved = PdfProgressHook;
  PdfProgressHook = [&steps](int32_t ADone, int32_t ATotal) { steps.emplace_back(ADone, ATotal); };
  EiBatchValidateInvoices(dir.Path(), false, valid, total,
                          [](const std::string&) { return std::unique_ptr<TeiReportSubject>(std::make_unique<TFakeSubject>()); });
  PdfProgressHook = saved;
  EXPECT_EQ(steps, (std::vector<std::pair<int32_t, int32_t>>{{0, 4}, {1, 4}, {2, 4}, {3, 4}}));
}
