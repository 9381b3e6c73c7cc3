/*
 * Exercises the document object that holds either a PDF or an electronic invoice. Small inputs are
 * built in memory and passed to LoadPdf or LoadInvoiceXml, and the accessors then show what was
 * taken over. Failing input must raise an exception and, for a PDF, leave the document as empty as
 * before.
 */
#include "app/zefPDFApp.Document.h"

#include <gtest/gtest.h>

#include "einvoice/zefEInvoice.Formats.h"
#include "einvoice/zefEInvoice.Model.h"
#include "pdf/zefPdf.Document.h"
#include "pdf/zefPdf.Text.h"
#include "tests/common/TestSupport.h"

namespace {

using zef::test::MakePdf;
using zef::test::ToBytes;

// The objects refer to each other by their place in this list: the catalog is 1, the page tree 2,
// the page 3, its content 4 and the font 5.
std::string OnePagePdf() {
  return MakePdf({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R] /Count 1>>",
                  "<</Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
                  "/Resources <</Font <</F1 5 0 R>>>>>>",
                  "<</Length 33>>stream\nBT /F1 12 Tf 10 100 Td (Hallo) Tj ET\nendstream",
                  "<</Type /Font /Subtype /Type1 /BaseFont /Helvetica>>"});
}

TEST(AppDocument, LooksLikePdfWithinFirstKilobyte) {
  auto at = [](size_t offset) {
    TBytes b(offset, ' ');
    for (char c : std::string("%PDF-1.7")) b.push_back(static_cast<uint8_t>(c));
    return b;
  };
  EXPECT_TRUE(ZpLooksLikePdf(at(0)));
  // The five characters "%PDF-" must end within 1024 bytes: 1019 + 5 = 1024 just fits, 1020 + 5 =
  // 1025 does not.
  EXPECT_TRUE(ZpLooksLikePdf(at(1019)));
  EXPECT_FALSE(ZpLooksLikePdf(at(1020)));
  EXPECT_FALSE(ZpLooksLikePdf(ToBytes("%PDF")));
  EXPECT_TRUE(ZpLooksLikePdf(ToBytes("%PDF-")));
  EXPECT_FALSE(ZpLooksLikePdf({}));
}

TEST(AppDocument, LoadPdfFillsTheDocument) {
  TzpDocument d;
  d.LoadPdf("/tmp/ordner/Brief.pdf", ToBytes(OnePagePdf()), "");
  ASSERT_NE(d.Pdf(), nullptr);
  EXPECT_EQ(d.Pdf()->PageCount(), 1);
  EXPECT_EQ(d.Title(), "Brief.pdf");
  EXPECT_EQ(d.FileName(), "/tmp/ordner/Brief.pdf");
  EXPECT_EQ(d.Kind(), dkPdf);
  EXPECT_FALSE(d.Modified());
  EXPECT_FALSE(d.HasInvoice());
  EXPECT_EQ(d.Version(), 1);
  TpdfPageText* t = d.PageText(0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(d.PageText(0), t);  // cached
  // Page numbers start at 0, so 3 lies beyond the only page.
  EXPECT_THROW(d.PageText(3), EpdfError);
}

TEST(AppDocument, BrokenInputFailsBeforeAnythingChanged) {
  TzpDocument d;
  // The header alone passes as a PDF, so the failure comes from the missing content, and the title
  // must not be set by then.
  EXPECT_THROW(d.LoadPdf("x.pdf", ToBytes("%PDF-1.7\nnothing here"), ""), EpdfError);
  EXPECT_EQ(d.Pdf(), nullptr);
  EXPECT_EQ(d.Title(), "");
}

TEST(AppDocument, InvoiceXmlWithUnknownRoot) {
  TzpDocument d;
  try {
    // The root has to be found behind a byte order mark, an XML declaration and a comment; the
    // message names it without its prefix "ns".
    d.LoadInvoiceXml("r.xml", ToBytes("\xEF\xBB\xBF<?xml version=\"1.0\"?><!-- c --><ns:Bestellung xmlns:ns=\"x\"/>"));
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Keine bekannte E-Rechnung (Wurzelelement Bestellung).");
  }
  EXPECT_THROW(d.LoadInvoiceXml("r.xml", ToBytes("just text")), Exception);
}

// Every syntax of the catalogue opens as an invoice document under its display name.
TEST(AppDocument, InvoiceXmlOfEverySyntax) {
  TeiInvoice inv;
  inv.Id = "R-1";
  inv.Seller->Name = "V";
  const std::pair<TeiProfile, const char*> cases[] = {
      {epXRechnungUbl, "UBL 2.1"},    {epFacturXEN16931, "UN/CEFACT CII D16B"}, {epOioubl21, "OIOUBL 2.1"},
      {epKSeF, "KSeF FA(3)"},         {epIsdoc, "ISDOC 6.0.2"},                 {epFinvoice, "Finvoice 3.0"},
      {epFatturaPA, "FatturaPA 1.2.2"}, {epFacturae, "Facturae 3.2.2"},         {epEbInterface, "ebInterface 6.1"},
  };
  for (const auto& [profile, name] : cases) {
    TzpDocument d;
    // Writer and reader check each other: the invoice is written in the syntax of the profile and
    // must be recognized from the XML alone.
    d.LoadInvoiceXml("r.xml", EiInvoiceToXml(inv, profile, nullptr));
    // An ASSERT, because Invoice() is dereferenced below.
    ASSERT_TRUE(d.HasInvoice()) << name;
    EXPECT_EQ(d.InvoiceSyntaxName(), name);
    // Only the start is compared, so a syntax that appends something to the number still passes.
    EXPECT_EQ(d.Invoice()->Id.substr(0, 3), "R-1") << name;
    EXPECT_NE(d.Validation(), nullptr);
  }
}

}  // namespace
