// The simple invoice editor: the draft and its line rows, the conversions both ways, the
// Leitweg and Peppol checks against python-stdnum, the remembered seller and the four outputs
// judged by xmllint with the official schemas, qpdf and our PDF/A validator.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "app/capture/zefPDFApp.InvoiceCapture.h"
#include "app/document/zefPDFApp.InvoiceEditor.h"
#include "app/services/zefPDFApp.Settings.h"
#include "einvoice/syntax/zefEInvoice.Formats.h"
#include "einvoice/syntax/zefEInvoice.Hybrid.h"
#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/model/zefEInvoice.Util.h"
#include "pdf/core/zefPdf.Document.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/CaptureTestSupport.h"
#include "tests/common/TestSupport.h"

namespace {

using zef::test::RunProgram;
using zef::test::TTempDir;

// Ends in a slash because the output table further down holds schema paths relative to it, which
// are appended directly.
const std::string kSchemas = std::string(ZEF_SOURCE_DIR) + "/einvoice/schemas/";

TEST(ZpInvoiceEditor, DefaultDraftAndLineRows) {
  const TzpInvoiceDraft d = TzpInvoiceDraft::Default();
  // Dates are day numbers with the time of day in the fraction, so this difference counts days,
  // and the floor below reduces the current time to today.
  EXPECT_EQ(d.DueDate - d.IssueDate, 14);
  EXPECT_EQ(d.IssueDate, std::floor(NowLocal()));
  EXPECT_EQ(d.TypeCode, "380");
  EXPECT_EQ(d.Currency, "EUR");
  EXPECT_EQ(d.Seller.Country, "DE");
  EXPECT_EQ(d.Buyer.Country, "DE");

  TzpInvoiceDraft draft = d;
  draft.Lines = "Beratung; 2; h; 95,50; 19\r\n  \nPorto; 1; ; 3,20; 0; Rest; mehr";
  auto inv = ZpInvoiceFromDraft(draft, ioXRechnungUbl);
  ASSERT_EQ(inv->Lines().size(), 2u);
  const TeiInvoiceLine& a = *inv->Lines()[0];
  EXPECT_EQ(a.Id, "1");
  EXPECT_EQ(a.ItemName, "Beratung");
  EXPECT_EQ(a.Quantity.ToString(), "2");
  // The unit is only put in upper case here: "h" becomes "H" and not the code "HUR".
  EXPECT_EQ(a.UnitCode, "H");
  // Compared as a number, not as text, so "95,50" with its comma and trailing zero equals 95.5.
  EXPECT_EQ(a.NetPrice.Compare(TeiDecimal::Parse("95.5")), 0);
  EXPECT_EQ(a.VatCategory, "S");
  // 2 x 95.50 = 191.00.
  EXPECT_EQ(a.NetAmount.Compare(TeiDecimal::Parse("191")), 0);
  const TeiInvoiceLine& b = *inv->Lines()[1];
  EXPECT_EQ(b.Id, "2");
  // An empty unit falls back to "C62". The VAT category follows from the rate: 19 gives "S" above,
  // 0 gives "Z" below.
  EXPECT_EQ(b.UnitCode, "C62");
  EXPECT_EQ(b.VatCategory, "Z");

  // An empty Message means that the rows are accepted. "1.095,50" fails because a thousands point
  // beside the decimal comma is not read as a number. "A; 1; ; 1; " still has five parts, so it
  // passes the count and fails on the empty rate. The third case shows that the message carries
  // the number of the failing row.
  const struct {
    const char* Lines;
    const char* Message;
  } checks[] = {
      {"Beratung; 2; h; 95,50; 19", ""},
      {"Beratung; 2; h; 1.095,50; 19", "Position 1: Menge, Einzelpreis und USt-Satz müssen Zahlen sein."},
      {"A; 1; C62; 1; 19\nB; 1; C62; 1; 19\nBeratung; 2; h; 95,50",
       "Position 3: erwartet „Bezeichnung; Menge; Einheit; Einzelpreis; USt-%“."},
      {" ; 1; C62; 1; 19", "Position 1: Bezeichnung fehlt."},
      {"A; zwei; C62; 1; 19", "Position 1: Menge, Einzelpreis und USt-Satz müssen Zahlen sein."},
      {"A; 1; ; 1; ", "Position 1: Menge, Einzelpreis und USt-Satz müssen Zahlen sein."},
      {"A; 1; ???; 1; 7", ""},  // the unit is not checked here
      {" \n\r\n ", "Die Rechnung hat keine Positionen."},
  };
  for (const auto& c : checks) EXPECT_EQ(ZpCheckDraftLines(c.Lines), c.Message) << c.Lines;
  // A row with fewer than five parts is skipped by the conversion, the numbering counts created lines.
  draft.Lines = "kurz; 1\nA; 1; C62; 1; 19";
  inv = ZpInvoiceFromDraft(draft, ioZugferd);
  ASSERT_EQ(inv->Lines().size(), 1u);
  EXPECT_EQ(inv->Lines()[0]->Id, "1");
  // The ZUGFeRD output carries the plain EN 16931 identifier and no business process, unlike the
  // XRechnung output in the next test.
  EXPECT_EQ(inv->GuidelineId, "urn:cen.eu:en16931:2017");
  EXPECT_EQ(inv->BusinessProcess, "");
}

TEST(ZpInvoiceEditor, PartiesPaymentAndTerms) {
  TzpInvoiceDraft d = zef::test::CompleteEditorDraft();
  // The part before the colon becomes the scheme and the rest the value. The buyer's address is
  // emptied to reach the fallback, which takes the e-mail with the scheme "EM".
  d.Seller.ElectronicAddress = "0204:991-12345-06";
  d.Buyer.ElectronicAddress = "";
  // Blanks at the ends and between the groups are dropped and the letters put in upper case, so
  // the account reaches the invoice as "DE89370400440532013000".
  d.Iban = " de89 3704 0044 0532 0130 00 ";
  d.PaymentTerms = "";
  auto inv = ZpInvoiceFromDraft(d, ioXRechnungCii);
  EXPECT_EQ(inv->Seller->ElectronicAddress.Value, "991-12345-06");
  EXPECT_EQ(inv->Seller->ElectronicAddress.Scheme, "0204");
  EXPECT_EQ(inv->Buyer->ElectronicAddress.Value, "einkauf@neudorf.de");  // the contact's e-mail
  EXPECT_EQ(inv->Buyer->ElectronicAddress.Scheme, "EM");
  // The means code depends on the IBAN: 58 with one, 1 without, as the second conversion below
  // shows.
  EXPECT_EQ(inv->Payment->MeansCode, "58");
  ASSERT_EQ(inv->Payment->CreditTransfers.size(), 1u);
  EXPECT_EQ(inv->Payment->CreditTransfers[0].AccountId, "DE89370400440532013000");
  EXPECT_EQ(inv->Payment->RemittanceInfo, "RE-2024-0815");
  // With no terms in the draft, the sentence is built from the due date.
  EXPECT_EQ(inv->PaymentTermsText, "Zahlbar bis 19.03.2024 ohne Abzug.");
  EXPECT_EQ(inv->GuidelineId, EiProfileInfo(epXRechnungCii).GuidelineId);
  EXPECT_EQ(inv->BusinessProcess, "urn:fdc:peppol.eu:2017:poacc:billing:01:1.0");

  // A colon alone does not make a scheme: this is an e-mail address, so "a" must not be split off
  // as one.
  d.Seller.ElectronicAddress = "a:b@example.org";
  d.Iban = "";
  inv = ZpInvoiceFromDraft(d, ioPeppol);
  EXPECT_EQ(inv->Seller->ElectronicAddress.Scheme, "EM");
  EXPECT_EQ(inv->Payment->MeansCode, "1");
  EXPECT_TRUE(inv->Payment->CreditTransfers.empty());
  EXPECT_EQ(inv->GuidelineId, EiProfileInfo(epPeppol).GuidelineId);

  // Back to a draft: a ';' in a name must not split the row again.
  d = zef::test::CompleteEditorDraft();
  inv = ZpInvoiceFromDraft(d, ioXRechnungUbl);
  // Set on the invoice and not in the draft, because a draft row could not hold a name with a
  // semicolon: it would be split there.
  inv->Lines()[0]->ItemName = "Farbe; blau";
  inv->AddNote("Zweite Zeile", "");
  const TzpInvoiceDraft back = ZpDraftFromInvoice(*inv);
  // The semicolon comes back as a comma, which keeps the row at five parts. The price is written
  // with a point, and the check below proves that this form is accepted too.
  EXPECT_EQ(back.Lines, "Farbe, blau; 2; HUR; 95.5; 19\nSoftwarelizenz; 1; C62; 480; 19");
  EXPECT_EQ(ZpCheckDraftLines(back.Lines), "");
  EXPECT_EQ(back.Number, "RE-2024-0815");
  EXPECT_EQ(back.Seller.Name, "Muster GmbH");
  EXPECT_EQ(back.Seller.Email, "rechnung@muster.de");
  EXPECT_EQ(back.Buyer.ElectronicAddress, "einkauf@neudorf.de");
  EXPECT_EQ(back.Iban, "DE89370400440532013000");
  // The notes of the invoice are joined into one text, one line each.
  EXPECT_EQ(back.Note, "Ansprechpartner: Erika Muster\nZweite Zeile");
  EXPECT_EQ(back.DueDate, EiParseDate("2024-03-19"));
}

TEST(ZpInvoiceEditor, LeitwegAndPeppolIdsAgainstStdnum) {
  ZEF_REQUIRE_PYTHON_MODULE("stdnum");
  const auto r = RunProgram({"/usr/bin/python3", std::string(ZEF_SOURCE_DIR) + "/tests/app/leitweg_oracle.py",
                             "1500", "97"});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  std::istringstream in(r.Output);
  int32_t checked = 0, valid = 0;
  for (std::string line; std::getline(in, line);) {
    // Each line holds a kind, the id and the expected verdict, parted by tabs. The id is what lies
    // between the first and the last tab. A line with one tab or none gives equal positions and
    // stops the test before substr works on them.
    const size_t t1 = line.find('\t'), t2 = line.rfind('\t');
    ASSERT_NE(t1, t2) << line;
    const std::string id = line.substr(t1 + 1, t2 - t1 - 1);
    const bool expected = line.substr(t2 + 1) == "1";
    const bool got = line[0] == 'L' ? ZpLeitwegIdValid(id) : ZpPeppolIdValid(id);
    EXPECT_EQ(got, expected) << line;
    ++checked;
    valid += expected;
  }
  // The exact count catches an oracle that stops early. The bounds on the valid ids make sure that
  // both verdicts occur often, since a check that gives the same answer for everything could pass
  // a one-sided sample.
  EXPECT_EQ(checked, 3000);
  EXPECT_GT(valid, 1000);
  EXPECT_LT(valid, 2000);
  // The edge cases written out.
  EXPECT_FALSE(ZpLeitwegIdValid("991-12345-6"));
  EXPECT_FALSE(ZpLeitwegIdValid("9-ABC-12"));
  EXPECT_FALSE(ZpLeitwegIdValid("1234567890123-45"));
  // This id and the next differ only in the country letters: with scheme 9930, "DE" is accepted
  // and "AT" refused.
  EXPECT_TRUE(ZpPeppolIdValid("9930:DE123456789"));
  EXPECT_FALSE(ZpPeppolIdValid("9930:AT123456789"));
  EXPECT_FALSE(ZpPeppolIdValid("12:4711"));
  // Both sides of the colon must be filled; the next line leaves out the scheme.
  EXPECT_FALSE(ZpPeppolIdValid("0204:"));
  EXPECT_FALSE(ZpPeppolIdValid(":0204"));
}

TEST(ZpInvoiceEditor, RemembersTheSeller) {
  zef::test::AppTestSettings();
  TzpPartyDraft seller = zef::test::CompleteEditorDraft().Seller;
  ZpSaveSellerDraft(seller, "DE89370400440532013000", "COBADEFFXXX", "Muster GmbH");
  // Read by key and not through ZpLoadSellerDraft, so that a renamed key fails here. Saving and
  // loading with the same new name would still agree with each other.
  EXPECT_EQ(ZpSettings().GetString("Rechnung.Verkaeufer.Contact", ""), "Erika Muster");
  EXPECT_EQ(ZpSettings().GetString("Rechnung.Verkaeufer.AccountName", ""), "Muster GmbH");
  TzpInvoiceDraft d = TzpInvoiceDraft::Default();
  ZpLoadSellerDraft(d);
  EXPECT_EQ(d.Seller.Name, "Muster GmbH");
  EXPECT_EQ(d.Seller.Phone, "+49 30 123456");
  EXPECT_EQ(d.Bic, "COBADEFFXXX");
  // Loading fills the seller and the bank details but leaves the buyer alone.
  EXPECT_EQ(d.Buyer.Name, "");
  // Overwrites the stored values with empty ones, so that a later test sharing these settings does
  // not meet this seller.
  ZpSaveSellerDraft(TzpPartyDraft{}, "", "", "");
}

TEST(ZpInvoiceEditor, FourOutputsPassTheOutsideChecks) {
  TTempDir dir;
  TzpInvoiceDraft d = zef::test::CompleteEditorDraft();
  d.Seller.ElectronicAddress = "0204:991-12345-06";
  d.Buyer.ElectronicAddress = "9930:DE136695976";
  // Schema is relative to kSchemas. It stays empty for the PDF, which takes the other branch of
  // the loop and never reads it.
  const struct {
    TzpInvoiceOutput Output;
    const char* Name;
    const char* Schema;
  } outputs[] = {{ioXRechnungCii, "cii.xml", "cii-d16b/CrossIndustryInvoice_100pD16B.xsd"},
                 {ioXRechnungUbl, "ubl.xml", "ubl-2.5/maindoc/UBL-Invoice-2.5.xsd"},
                 {ioPeppol, "peppol.xml", "ubl-2.5/maindoc/UBL-Invoice-2.5.xsd"},
                 {ioZugferd, "zugferd.pdf", ""}};
  for (const auto& o : outputs) {
    std::string ext, message;
    const TBytes bytes = ZpCreateInvoice(d, o.Output, ext, message);
    EXPECT_EQ(message, "Die Rechnung ist gültig (EN 16931).") << o.Name;
    const std::string path = dir.File(o.Name);
    WriteAllBytes(path, bytes);
    if (ext == ".xml") {
      if (zef::test::HaveOracle("xmllint")) {
        const auto lint = RunProgram({"xmllint", "--noout", "--schema", kSchemas + o.Schema, path});
        EXPECT_EQ(lint.ExitCode, 0) << o.Name << ": " << lint.Output;
      }
      // Reads the bytes back with our own loader, whether or not xmllint is there.
      auto back = EiLoadInvoice(bytes);
      EXPECT_EQ(back->Id, "RE-2024-0815");
      // 2 x 95.50 + 480 = 671.00 net, plus 19 % VAT of 127.49, makes 798.49.
      EXPECT_EQ(back->PayableAmount.ToString(2), "798.49") << o.Name;
      continue;
    }
    EXPECT_EQ(ext, ".pdf");
    std::string check;
    EXPECT_TRUE(ZpCheckHybridPdf(bytes, check)) << check;  // our PDF/A-3 validator and the embedded XML
    if (zef::test::HaveOracle("qpdf")) {
      const auto q = RunProgram({"qpdf", "--check", path});
      EXPECT_EQ(q.ExitCode, 0) << q.Output;
    }
  }
  // A Leitweg-ID with a wrong check still gives the file, with the hint at the end.
  d.BuyerReference = "04011000-12345-04";
  std::string ext, message;
  // The check digits lead to a hint, not to a refusal, so the bytes must not be empty. EndsStr
  // takes the ending first and the whole text second.
  EXPECT_FALSE(ZpCreateInvoice(d, ioXRechnungUbl, ext, message).empty());
  EXPECT_TRUE(EndsStr("\nHinweis: Die Leitweg-ID hat eine ungültige Prüfziffer.", message)) << message;
}

TEST(ZpInvoiceEditor, HundredThousandRowsStayLinear) {
  std::string rows;
  // A row is 23 bytes long, so 24 for each lets the text grow without being moved.
  rows.reserve(100000 * 24);
  for (int32_t i = 0; i < 100000; ++i) rows += "Teil; 1; C62; 0,10; 19\n";
  // Taken after the text is built, so only the check and the conversion count towards the time.
  const double start = zef::test::CpuSeconds();
  EXPECT_EQ(ZpCheckDraftLines(rows), "");
  TzpInvoiceDraft d = zef::test::CompleteEditorDraft();
  d.Lines = rows;
  auto inv = ZpInvoiceFromDraft(d, ioXRechnungUbl);
  EXPECT_EQ(inv->Lines().size(), 100000u);
  // 100000 x 0.10 is exactly 10000.00; a sum in binary floating point could drift over so many
  // additions.
  EXPECT_EQ(inv->LineTotal.ToString(2), "10000.00");
  EXPECT_TRUE(zef::test::NoHang(start));
}

}  // namespace
