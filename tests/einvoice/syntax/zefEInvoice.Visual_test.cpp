/*
 * Renders invoices built in memory to PDF, saves them to a temporary directory and checks what
 * poppler's tools and qpdf read back from the file. Data runs from SmallInvoice, which gives a
 * minimal valid-looking invoice, through the renderer into RunOn, which hands the saved file to a
 * tool and returns its output for text searches. The first tests skip the PDF and call the
 * formatting helpers and the font lookup directly. The later ones change the small invoice, render
 * it and look at text, word positions, fonts, document information or file structure. Expected
 * positions are in PDF points.
 */
#include "einvoice/syntax/zefEInvoice.Visual.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <regex>
#include <string>
#include <vector>

#include "einvoice/model/zefEInvoice.Model.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/write/zefPdf.Writer.h"
#include "tests/common/TestSupport.h"
#include "tests/einvoice/CiiTestInvoice.h"

namespace zefEInvoice_Visual_test {

namespace {

using zef::test::Dec;
using zef::test::Day;

// Saves the rendered invoice and runs a poppler tool on it; the tool's output.
std::string RunOn(TpdfDocument& ADoc, const std::vector<std::string>& ATool, const std::string& AName = "v.pdf") {
  zef::test::TTempDir dir;
  const std::string file = dir.File(AName);
  zef::test::WriteText(file, zef::test::ToString(ADoc.SaveToBytes()));
  std::vector<std::string> argv = ATool;
  argv.push_back(file);
  // pdftotext writes to a text file beside its input unless the output name is "-", which sends
  // the text to standard output, where RunProgram can collect it. The other tools used here print
  // there by themselves.
  if (ATool[0] == "pdftotext") argv.push_back("-");
  const auto r = zef::test::RunProgram(argv);
  // This has to be an EXPECT, because the ASSERT macros return without a value and do not compile
  // in a function that returns a string. A failing tool therefore still hands its output to the
  // caller.
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  return r.Output;
}

// Renders with the given options and returns the text in the page's own arrangement. The -layout
// switch keeps words of one table row on one line, which searches such as "2 Stk" or "617,25 /
// 100" rely on.
std::string TextOf(const TeiInvoice& AInvoice, const TeiVisualOptions& AOptions = TeiVisualOptions::Default()) {
  auto doc = EiRenderInvoiceWith(AInvoice, AOptions);
  return RunOn(*doc, {"pdftotext", "-layout"});
}

// A small invoice: one line, one VAT rate, buyer and seller in Germany.
std::unique_ptr<TeiInvoice> SmallInvoice(int ALines = 1) {
  // The totals belong to one line whatever ALines is: 2 × 617.25 = 1234.5, and 19 % VAT on that is
  // 234.555, which gives 1469.06 after rounding. With more lines they are no longer the sum of the
  // lines, so tests with many lines must not expect summed totals. No VAT breakdown, payment or
  // note is set; cases that need them add them.
  auto inv = std::make_unique<TeiInvoice>();
  inv->Id = "R-7";
  inv->IssueDate = Day("2024-03-05");
  inv->Seller->Name = "Muster GmbH";
  inv->Seller->Address->Line1 = "Weg 1";
  inv->Seller->Address->PostCode = "10115";
  inv->Seller->Address->City = "Berlin";
  inv->Seller->Address->CountryCode = "DE";
  inv->Buyer->Name = "Kunde AG";
  inv->Buyer->Address->PostCode = "80331";
  inv->Buyer->Address->City = "München";
  inv->Buyer->Address->CountryCode = "DE";
  for (int i = 1; i <= ALines; ++i) {
    TeiInvoiceLine* L = inv->AddLine();
    L->Id = std::to_string(i);
    L->ItemName = "Artikel " + std::to_string(i);
    L->Quantity = Dec("2");
    L->UnitCode = "C62";
    L->NetPrice = Dec("617.25");
    L->NetAmount = Dec("1234.5");
    L->VatCategory = "S";
    L->VatRate = Dec("19");
  }
  inv->LineTotal = Dec("1234.5");
  inv->TaxExclusiveAmount = Dec("1234.5");
  inv->TaxInclusiveAmount = Dec("1469.06");
  inv->PayableAmount = Dec("1469.06");
  return inv;
}

TEST(VisualTexts, AmountsDatesUnitsAndTitles) {
  // The number is the least count of decimals, not a rounding: "1234.5" with 2 is padded to
  // "1.234,50", while "0.125" with 2 keeps its third decimal. The sign does not count as a digit
  // for grouping, so "-123456" gives "-123.456" and not "-.123.456". Text that is no number, and
  // the empty string, come back unchanged.
  const std::pair<std::pair<const char*, int>, const char*> amounts[] = {
      {{"1234567.5", 2}, "1.234.567,50"}, {{"-5", 0}, "-5"},     {{"0.125", 2}, "0,125"},
      {{"1234.5", 2}, "1.234,50"},        {{"2", 0}, "2"},       {{"-1000", 2}, "-1.000,00"},
      {{"100", 0}, "100"},                {{"abc", 2}, "abc"},   {{"", 2}, ""},
      {{"-123456", 0}, "-123.456"},       {{"0", 2}, "0,00"},    {{"999", 2}, "999,00"}};
  for (const auto& [in, out] : amounts) EXPECT_EQ(EiVisualAmount(in.first, in.second), out) << in.first;

  EXPECT_EQ(EiVisualDate(Day("2024-03-05")), "05.03.2024");
  // A zero date stands for "not set" and prints as nothing.
  EXPECT_EQ(EiVisualDate(0), "");

  // Codes are matched with regard to case, so "c62" is not "C62" and comes back as it went in,
  // like the unknown "XYZ".
  for (const auto& [code, name] : std::vector<std::pair<std::string, std::string>>{
           {"C62", "Stk"}, {"HUR", "Std"}, {"MTK", "m²"}, {"MTQ", "m³"}, {"ANN", "Jahr"}, {"c62", "c62"}, {"XYZ", "XYZ"}})
    EXPECT_EQ(EiUnitName(code), name) << code;

  // A code without a title of its own falls back to "Rechnung" with the code in parentheses, and
  // an empty code leaves the parentheses empty.
  for (const auto& [code, title] : std::vector<std::pair<std::string, std::string>>{{"380", "Rechnung"},
                                                                                   {"877", "Schlussrechnung"},
                                                                                   {"875", "Teilrechnung (Bau)"},
                                                                                   {"389", "Gutschrift (Selbstfakturierung)"},
                                                                                   {"393", "Rechnung (393)"},
                                                                                   {"", "Rechnung ()"}})
    EXPECT_EQ(EiDocumentTitle(code), title) << code;
}

// The installed faces behind "Helvetica" carry every special character the texts use.
TEST(VisualTexts, HelveticaHasTheSpecialCharacters) {
  TpdfWriterFonts fonts;
  // Missing returns the characters the face lacks, so a failure names the very characters that
  // would not print.
  for (bool bold : {false, true}) EXPECT_EQ(fonts.System("Helvetica", bold, false)->Missing("–·…²³äöüßÄÖÜ€"), "") << bold;
}

// Sixty lines run onto a second page with the continuation heading, a new table header and
// a footer on every page; amounts stand right-aligned at the column edge; fonts are embedded
// subsets and the document information is set.
TEST(VisualInvoice, SixtyLinesOverPagesCheckedByPoppler) {
  ZEF_REQUIRE_TOOLS("pdftotext", "pdffonts", "pdfinfo", "qpdf");
  auto inv = SmallInvoice(60);
  inv->Seller->VatId = "DE123456789";
  inv->Seller->LegalInfo = "Geschäftsführer – A. Muster · Sitz Berlin";
  auto doc = EiRenderInvoice(*inv);
  // An ASSERT, since the continuation heading looked for below needs a second page.
  ASSERT_GE(doc->PageCount(), 2);
  const int pages = doc->PageCount();

  const std::string text = RunOn(*doc, {"pdftotext", "-layout"});
  EXPECT_NE(text.find("Rechnung"), std::string::npos);
  EXPECT_NE(text.find("1.234,50"), std::string::npos);
  EXPECT_NE(text.find("Rechnung R-7 (Fortsetzung)"), std::string::npos);
  EXPECT_NE(text.find("Geschäftsführer – A. Muster · Sitz Berlin"), std::string::npos);
  EXPECT_NE(text.find("Muster GmbH · USt-IdNr. DE123456789"), std::string::npos);
  for (int p = 1; p <= pages; ++p) EXPECT_NE(text.find("Seite " + std::to_string(p)), std::string::npos) << p;
  // The table header is repeated on every page.
  size_t headers = 0;
  // Stepping one past the start of a hit lets the search move on to the next one. The comparison
  // below is exact, so it catches a page without a header as well as a page with two.
  for (size_t at = 0; (at = text.find("Einzelpreis", at)) != std::string::npos; ++at) ++headers;
  EXPECT_EQ(headers, static_cast<size_t>(pages));
  EXPECT_NE(text.find("Artikel 60"), std::string::npos);

  // Right edges of the line amounts (1.234,50 in the table; the totals have the currency after them).
  const std::string bbox = RunOn(*doc, {"pdftotext", "-bbox"});
  // The first group is the left edge and the second the right edge of the word. The closing "<"
  // right after the amount makes sure the word ends there.
  const std::regex word(R"re(xMin="([0-9.]+)" yMin="[0-9.]+" xMax="([0-9.]+)" yMax="[0-9.]+">1\.234,50<)re");
  int rows = 0;
  for (auto it = std::sregex_iterator(bbox.begin(), bbox.end(), word); it != std::sregex_iterator(); ++it) {
    const double xMax = std::stod((*it)[2].str());
    // The bounding boxes split at blanks, so the amount in the totals is a word of its own too. It
    // ends further left because the currency follows it, and this limit leaves it out of the
    // count.
    if (xMax > 525) {
      EXPECT_NEAR(xMax, 536.6, 0.5);
      ++rows;
    }
  }
  // One hit per invoice line also shows that no row is lost or printed twice where the table
  // breaks between pages.
  EXPECT_EQ(rows, 60);

  const std::string fonts = RunOn(*doc, {"pdffonts"});
  int fontRows = 0;
  std::istringstream lines(fonts);
  std::string line;
  for (int n = 0; std::getline(lines, line); ++n) {
    // The first two lines of pdffonts are the column names and the dashes under them.
    if (n < 2 || line.empty()) continue;
    ++fontRows;
    // A subset font carries a tag before its name, joined with "+", as in ABCDEF+Name.
    EXPECT_NE(line.find('+'), std::string::npos) << line;
    // The columns for "embedded" and "subset" stand side by side, so both being set reads "yes
    // yes".
    EXPECT_NE(line.find("yes yes"), std::string::npos) << line;
  }
  // Two rows for the whole document, however many pages it has: the faces are shared between pages
  // and not embedded again on each.
  EXPECT_EQ(fontRows, 2) << fonts;

  const std::string info = RunOn(*doc, {"pdfinfo"});
  // pdfinfo pads its keys to a common width, hence " +" after the colon. The newline at the end
  // pins the value, so anything printed after "R-7" would fail.
  for (const char* want : {"Title: +Rechnung R-7\n", "Author: +Muster GmbH\n", "Subject: +E-Rechnung R-7\n",
                           "Creator: +zefEInvoice\n", "Producer: +zefPdf\n"})
    EXPECT_TRUE(std::regex_search(info, std::regex(want))) << want << "\n" << info;

  const std::string check = RunOn(*doc, {"qpdf", "--check"});
  EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
}

// The cases of the layout, each a change to the small invoice and the texts it must and must
// not show.
TEST(VisualInvoice, LayoutCasesThroughPdftotext) {
  ZEF_REQUIRE_TOOLS("pdftotext");
  // Change edits the invoice and the options in place before rendering. Every text in Shown must
  // occur in the output and none of those in Absent may.
  struct TCase {
    const char* Name;
    std::function<void(TeiInvoice&, TeiVisualOptions&)> Change;
    std::vector<std::string> Shown, Absent;
  };
  // The first case changes nothing and so proves that the optional sections leave no heading
  // behind when they have no content.
  const std::vector<TCase> cases = {
      {"domestic buyer has no country line", [](TeiInvoice&, TeiVisualOptions&) {}, {"80331 München"}, {"\n DE\n", "Zahlung", "Bemerkungen", "Lieferanschrift"}},
      {"buyer abroad gets its country", [](TeiInvoice& I, TeiVisualOptions&) { I.Buyer->Address->CountryCode = "AT"; }, {"AT"}, {}},
      {"final invoice title", [](TeiInvoice& I, TeiVisualOptions&) { I.TypeCode = "877"; }, {"Schlussrechnung"}, {}},
      {"unknown type code", [](TeiInvoice& I, TeiVisualOptions&) { I.TypeCode = "393"; }, {"Rechnung (393)"}, {}},
      {"title option", [](TeiInvoice& I, TeiVisualOptions& O) { I.TypeCode = "875"; O.Title = "Abrechnung"; }, {"Abrechnung"}, {"Teilrechnung"}},
      {"price per base quantity", [](TeiInvoice& I, TeiVisualOptions&) { I.Lines()[0]->PriceBaseQuantity = Dec("100"); }, {"617,25 / 100"}, {}},
      {"base quantity of one", [](TeiInvoice& I, TeiVisualOptions&) { I.Lines()[0]->PriceBaseQuantity = Dec("1"); }, {"617,25"}, {"617,25 /"}},
      {"square metres", [](TeiInvoice& I, TeiVisualOptions&) { I.Lines()[0]->UnitCode = "MTK"; }, {"2 m²"}, {}},
      {"cubic metres", [](TeiInvoice& I, TeiVisualOptions&) { I.Lines()[0]->UnitCode = "MTQ"; }, {"2 m³"}, {}},
      {"unknown unit", [](TeiInvoice& I, TeiVisualOptions&) { I.Lines()[0]->UnitCode = "ZZZ"; }, {"2 ZZZ"}, {"Stk"}},
      {"pieces", [](TeiInvoice&, TeiVisualOptions&) {}, {"2 Stk"}, {}},
      {"payment and notes",
       [](TeiInvoice& I, TeiVisualOptions&) {
         // The members are account, holder and bank code, but the printed order is IBAN, BIC,
         // holder.
         I.Payment->CreditTransfers.push_back({"DE02120300000000202051", "Muster", "BYLADEM1001"});
         I.Payment->CardPan = "1234";
         // The second argument is a code that belongs to the data and must not reach the page,
         // which is why "AAI" stands under Absent.
         I.AddNote("Vielen Dank für Ihren Auftrag.", "AAI");
         I.DeliverToName = "Lager Nord";
       },
       {"Zahlung", "IBAN DE02120300000000202051 · BIC BYLADEM1001 · Muster", "Karte …1234", "Bemerkungen",
        "Vielen Dank für Ihren Auftrag.", "Lieferanschrift", "Lager Nord"},
       {"AAI"}},
      {"period and preceding invoice",
       [](TeiInvoice& I, TeiVisualOptions&) {
         I.PeriodStart = Day("2024-01-01");
         I.PeriodEnd = Day("2024-01-31");
         I.PrecedingInvoices.push_back({"R-1", Day("2023-12-01")});
       },
       {"01.01.2024 – 31.01.2024", "R-1 vom 01.12.2023"}, {}},
      {"VAT exemption and allowance",
       [](TeiInvoice& I, TeiVisualOptions&) {
         TeiVatBreakdown* v = I.AddVat();
         v->Category = "E";
         v->Rate = Dec("0");
         v->TaxableAmount = Dec("10");
         v->TaxAmount = Dec("0");
         v->ExemptionReason = "Steuerfrei";
         // Passing false makes this an allowance and not a charge: it is labelled "Abschlag", and
         // the positive amount 5 is printed as "-5,00".
         TeiAllowanceCharge* a = I.AddAllowanceCharge(false);
         a->Amount = Dec("5");
         a->Reason = "Treue";
         a->VatCategory = "S";
       },
       {"Kategorie E: Steuerfrei", "USt 0 % (E) auf 10,00", "Abschlag: Treue", "-5,00"}, {}},
  };
  for (const auto& c : cases) {
    // A fresh invoice and fresh options for each case, because Change alters them and one case
    // must not leak into the next.
    auto inv = SmallInvoice();
    TeiVisualOptions options;
    c.Change(*inv, options);
    const std::string text = TextOf(*inv, options);
    for (const auto& s : c.Shown) EXPECT_NE(text.find(s), std::string::npos) << c.Name << ": " << s << "\n" << text;
    for (const auto& s : c.Absent) EXPECT_EQ(text.find(s), std::string::npos) << c.Name << ": " << s;
  }
}

// Sub-lines are indented by 10 points per level, also below a deep tree built in memory (no
// recursion), where the indent stops growing before the column vanishes.
TEST(VisualInvoice, SubLinesIndentAndDeepTrees) {
  ZEF_REQUIRE_TOOLS("pdftotext");
  auto inv = SmallInvoice();
  TeiInvoiceLine* at = inv->Lines()[0].get();
  at->Id = "P1";
  constexpr int kDepth = 3000;
  for (int d = 1; d <= kDepth; ++d) {
    // The parent owns its sub-lines, and each new line becomes the parent of the next, so this
    // builds one chain of 3000 levels below P1.
    at->SubLines.push_back(std::make_unique<TeiInvoiceLine>());
    at = at->SubLines.back().get();
    at->Id = "S" + std::to_string(d);
    at->ItemName = "Teil";
  }
  auto doc = EiRenderInvoice(*inv);
  const std::string bbox = RunOn(*doc, {"pdftotext", "-bbox"});
  // Finds the left edge of a whole word. The ">" and "<" around it keep S1 from matching S10, and
  // "[^>]*" keeps the match inside one tag. A word that is not found gives -1, which fails the
  // position checks.
  const auto xMinOf = [&](const std::string& AWord) {
    const std::regex re("xMin=\"([0-9.]+)\"[^>]*>" + AWord + "<");
    std::smatch m;
    return std::regex_search(bbox, m, re) ? std::stod(m[1].str()) : -1.0;
  };
  const double top = xMinOf("P1");
  EXPECT_NEAR(top, 58.7, 0.5);
  EXPECT_NEAR(xMinOf("S1") - top, 10, 0.5);
  EXPECT_NEAR(xMinOf("S2") - top, 20, 0.5);
  // Without a limit the last level would stand 3000 × 10 = 30000 points to the right, far off the
  // page. The expected 200 points are reached at level 20 and kept from there on.
  EXPECT_NEAR(xMinOf("S" + std::to_string(kDepth)) - top, 200, 0.5);
}

// Five thousand lines keep producing pages; the last line and the totals are there.
TEST(VisualInvoice, FiveThousandLinesDropNothing) {
  ZEF_REQUIRE_TOOLS("pdftotext");
  auto inv = SmallInvoice(5000);
  auto doc = EiRenderInvoice(*inv);
  // More than 100 pages for 5000 lines means fewer than 50 lines on an average page.
  EXPECT_GT(doc->PageCount(), 100);
  const std::string text = RunOn(*doc, {"pdftotext", "-layout"});
  EXPECT_NE(text.find("Artikel 5000"), std::string::npos);
  EXPECT_NE(text.find("Zahlbetrag"), std::string::npos);
  // The highest page number has to be printed, so numbering must reach the real page count and not
  // stop early.
  EXPECT_NE(text.find("Seite " + std::to_string(doc->PageCount())), std::string::npos);
}

}  // namespace

}  // namespace zefEInvoice_Visual_test
