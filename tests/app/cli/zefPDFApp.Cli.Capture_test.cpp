// "--erfassen" tried as a new user would: the generated corpus to drafts compared with the truth
// files by jq, a printed invoice to XRechnung UBL and CII and to ZUGFeRD judged by xmllint, qpdf,
// poppler and our PDF/A validator, an encrypted original, and a scan with and without OCR.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/capture/zefPDFApp.InvoiceCapture.h"
#include "app/document/zefPDFApp.Ocr.h"
#include "einvoice/syntax/zefEInvoice.Formats.h"
#include "einvoice/model/zefEInvoice.Model.h"
#include "pdf/core/zefPdf.Document.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/CaptureTestSupport.h"
#include "tests/common/TestSupport.h"

namespace zefPDFApp_Cli_Capture_test {

namespace {

namespace fs = std::filesystem;
using zef::test::ProgramPath;
using zef::test::RunProgram;
using zef::test::TTempDir;

const std::string kSchemas = std::string(ZEF_SOURCE_DIR) + "/einvoice/schemas/";

// The program with its own settings folder, so that no user's templates or learning take part.
zef::test::TRunResult Capture(const TTempDir& ADir, std::vector<std::string> AArgs) {
  std::vector<std::string> argv = {ProgramPath(), "--erfassen"};
  argv.insert(argv.end(), AArgs.begin(), AArgs.end());
  argv.push_back("--config=" + ADir.File("config"));
  return RunProgram(argv);
}

// "key=value" of every field of a draft file, read by jq.
std::map<std::string, std::string> JqFields(const std::string& AFile) {
  const auto r = RunProgram({"jq", "-r", ".fields | to_entries[] | \"\\(.key)=\\(.value.value)\"", AFile});
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  std::map<std::string, std::string> out;
  std::istringstream in(r.Output);
  for (std::string line; std::getline(in, line);)
    if (const size_t eq = line.find('='); eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
  return out;
}

std::string PrintedInvoice(const TTempDir& ADir) {
  const std::string path = ADir.File("rechnung.pdf");
  WriteAllBytes(path, zef::test::PrintedInvoicePdf(zef::test::CompleteEditorDraft()));
  return path;
}

TEST(CliCapture, UsageAndRefusals) {
  TTempDir dir;
  for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"rechnung.pdf"}}) {
    const auto r = Capture(dir, args);
    EXPECT_EQ(r.ExitCode, 2) << r.Output;
    EXPECT_EQ(r.Output, "Aufruf: --erfassen <rechnung.pdf> <ausgabe.json|.xml|.pdf> [--ziel=ubl|cii|zugferd]\n");
  }
  const auto missing = Capture(dir, {dir.File("fehlt.pdf"), dir.File("a.json")});
  EXPECT_EQ(missing.ExitCode, 1);
  EXPECT_TRUE(missing.Output.starts_with("Fehler: ")) << missing.Output;

  // An invoice without line items: the export is refused with the open points, nothing written.
  TzpInvoiceDraft d = zef::test::CompleteEditorDraft();
  d.Lines = "";
  const std::string pdf = dir.File("ohne.pdf");
  WriteAllBytes(pdf, zef::test::PrintedInvoicePdf(d));
  const auto r = Capture(dir, {pdf, dir.File("ohne.xml")});
  EXPECT_EQ(r.ExitCode, 1) << r.Output;
  EXPECT_NE(r.Output.find("Fehler: Keine Rechnungspositionen.\n"), std::string::npos) << r.Output;
  EXPECT_NE(r.Output.find("Fehler: Der Export ist gesperrt, bis diese Punkte behoben sind:\n"), std::string::npos)
      << r.Output;
  EXPECT_NE(r.Output.find("\n– Keine Rechnungspositionen.\n"), std::string::npos) << r.Output;
  EXPECT_FALSE(fs::exists(dir.File("ohne.xml")));

  // Nothing open in the draft, but the printed invoice names no contact: XRechnung's rule refuses it.
  d = zef::test::CompleteEditorDraft();
  d.Note.clear();
  WriteAllBytes(pdf, zef::test::PrintedInvoicePdf(d));
  const auto rule = Capture(dir, {pdf, dir.File("ohne.xml")});
  EXPECT_EQ(rule.ExitCode, 1) << rule.Output;
  EXPECT_NE(rule.Output.find("Fehler: Die Rechnung verstößt gegen Geschäftsregeln der EN 16931:\nUngültig – 1 Fehler"),
            std::string::npos)
      << rule.Output;
  EXPECT_NE(rule.Output.find("[BR-DE-5] Fehler: Der Ansprechpartner des Verkäufers muss angegeben sein."),
            std::string::npos)
      << rule.Output;
  EXPECT_FALSE(fs::exists(dir.File("ohne.xml")));
  // ZUGFeRD does not ask for the contact.
  const auto zugferd = Capture(dir, {pdf, dir.File("ohne.pdf")});
  EXPECT_EQ(zugferd.ExitCode, 0) << zugferd.Output;
}

// Invoices of other languages and layouts (French, Dutch, Italian, Spanish, English, a German
// heading with no-break spaces), each party block opening with an identifier line and the text
// holding dotted dates: number, date, grand total and both names come out as printed.
TEST(CliCapture, InvoicesOfOtherLanguagesAndLayouts) {
  ZEF_REQUIRE_TOOLS("jq");
  ZEF_REQUIRE_PYTHON_MODULE("reportlab");
  TTempDir dir;
  const std::string folder = dir.File("fremd");
  const auto gen = RunProgram(
      {"/usr/bin/python3", std::string(ZEF_SOURCE_DIR) + "/tests/einvoice/foreign_invoices.py", folder});
  ASSERT_EQ(gen.ExitCode, 0) << gen.Output;
  std::istringstream cases(zef::test::ReadText(folder + "/cases.tsv"));
  int32_t count = 0;
  for (std::string row; std::getline(cases, row);) {
    std::vector<std::string> c;
    std::istringstream cells(row);
    for (std::string cell; std::getline(cells, cell, '\t');) c.push_back(cell);
    ASSERT_EQ(c.size(), 6u) << row;
    const std::string json = dir.File(c[0] + ".json");
    const auto r = Capture(dir, {folder + "/" + c[0], json});
    ASSERT_EQ(r.ExitCode, 0) << c[0] << ": " << r.Output;
    auto fields = JqFields(json);
    EXPECT_EQ(fields["number"], c[1]) << c[0];
    EXPECT_EQ(fields["issueDate"], c[2]) << c[0];
    TeiDecimal want, got;
    ASSERT_TRUE(TeiDecimal::TryParse(c[3], want));
    EXPECT_TRUE(TeiDecimal::TryParse(fields["grossTotal"], got) && got.Compare(want) == 0)
        << c[0] << ": " << fields["grossTotal"];
    EXPECT_EQ(fields["sellerName"], c[4]) << c[0];
    EXPECT_EQ(fields["buyerName"], c[5]) << c[0];
    ++count;
  }
  EXPECT_EQ(count, 6);
}

// Invoices of the kinds of layout capture must read (dates in every common notation among order,
// delivery and due dates; parties behind a sender line, under a heading or over a contact person;
// credit notes printed negative) come out as printed; their scans, turned a little and noisy,
// read number, date, total and type through text recognition.
TEST(CliCapture, LayoutsOfEveryKindAndTheirScans) {
  ZEF_REQUIRE_TOOLS("jq", "pdftoppm", "img2pdf");
  ZEF_REQUIRE_PYTHON_MODULE("reportlab");
  ZEF_REQUIRE_PYTHON_MODULE("PIL");
  TTempDir dir;
  const std::string folder = dir.File("arten");
  const auto gen = RunProgram({"/usr/bin/python3", std::string(ZEF_SOURCE_DIR) + "/tests/einvoice/capture_layouts.py",
                               folder, "--scans=7"});
  ASSERT_EQ(gen.ExitCode, 0) << gen.Output;
  const bool ocr = ZpOcrAvailable();
  std::istringstream cases(zef::test::ReadText(folder + "/cases.tsv"));
  int32_t printed = 0, scanned = 0;
  for (std::string row; std::getline(cases, row);) {
    std::vector<std::string> c;
    std::istringstream cells(row);
    for (std::string cell; std::getline(cells, cell, '\t');) c.push_back(cell);
    ASSERT_EQ(c.size(), 7u) << row;
    const bool scan = c[0].ends_with(".scan.pdf");
    if (scan && !ocr) continue;
    const std::string json = dir.File(c[0] + ".json");
    const auto r = Capture(dir, {folder + "/" + c[0], json});
    ASSERT_EQ(r.ExitCode, 0) << c[0] << ": " << r.Output;
    auto fields = JqFields(json);
    EXPECT_EQ(fields["number"], c[1]) << c[0];
    EXPECT_EQ(fields["issueDate"], c[2]) << c[0];
    TeiDecimal want, got;
    ASSERT_TRUE(TeiDecimal::TryParse(c[3], want));
    EXPECT_TRUE(TeiDecimal::TryParse(fields["grossTotal"], got) && got.Compare(want) == 0)
        << c[0] << ": " << fields["grossTotal"];
    EXPECT_EQ(fields["documentType"], c[6]) << c[0];
    if (!scan) {
      EXPECT_EQ(fields["sellerName"], c[4]) << c[0];
      EXPECT_EQ(fields["buyerName"], c[5]) << c[0];
    }
    ++(scan ? scanned : printed);
  }
  EXPECT_EQ(printed, 10);
  if (ocr) {
    EXPECT_EQ(scanned, 7);
  }
}

// Printed invoices in the layouts of other senders (numbers in the heading or glued to their
// label, other documents' numbers and dates beside the invoice's, a place-and-date line, long
// dates, totals under column headers, a summary box, credit notes and a corrective invoice
// printed negative): each layout reads number, issue date, grand total and type in at least
// 95 % of its variants, and a value read is never another one's.
TEST(CliCapture, LayoutsOfOtherSenders) {
  ZEF_REQUIRE_TOOLS("jq");
  ZEF_REQUIRE_PYTHON_MODULE("reportlab");
  TTempDir dir;
  const std::string folder = dir.File("absender");
  const auto gen = RunProgram({"/usr/bin/python3", std::string(ZEF_SOURCE_DIR) + "/tests/einvoice/sender_layouts.py",
                               folder, "--variants=3"});
  ASSERT_EQ(gen.ExitCode, 0) << gen.Output;
  struct TTally {
    int32_t Files = 0, Right = 0, Wrong = 0;
    std::string Misses;
  };
  std::map<std::string, TTally> layouts;
  std::istringstream cases(zef::test::ReadText(folder + "/cases.tsv"));
  for (std::string row; std::getline(cases, row);) {
    std::vector<std::string> c;
    std::istringstream cells(row);
    for (std::string cell; std::getline(cells, cell, '\t');) c.push_back(cell);
    ASSERT_EQ(c.size(), 6u) << row;
    const std::string json = dir.File(c[0] + ".json");
    const auto r = Capture(dir, {folder + "/" + c[0], json});
    ASSERT_EQ(r.ExitCode, 0) << c[0] << ": " << r.Output;
    auto fields = JqFields(json);
    TeiDecimal want, got;
    ASSERT_TRUE(TeiDecimal::TryParse(c[4], want));
    const bool total = TeiDecimal::TryParse(fields["grossTotal"], got) && got.Compare(want) == 0;
    const std::pair<std::string, bool> checks[] = {{"number", fields["number"] == c[2]},
                                                   {"issueDate", fields["issueDate"] == c[3]},
                                                   {"grossTotal", total},
                                                   {"documentType", fields["documentType"] == c[5]}};
    TTally& t = layouts[c[1]];
    for (const auto& [key, ok] : checks) {
      ++t.Files;
      t.Right += ok;
      t.Wrong += !ok && !fields[key].empty();
      if (!ok) t.Misses += " " + c[0] + ":" + key + "=" + fields[key];
    }
  }
  EXPECT_GE(layouts.size(), 10u);
  for (const auto& [name, t] : layouts) {
    EXPECT_GE(t.Right * 100, t.Files * 95) << name << t.Misses;
    EXPECT_EQ(t.Wrong, 0) << name << t.Misses;
  }
}

TEST(CliCapture, GeneratedCorpusToDraftsMatchesTheTruth) {
  ZEF_REQUIRE_TOOLS("jq", "pdftotext");
  ZEF_REQUIRE_PYTHON_MODULE("reportlab");
  TTempDir dir;
  const std::string korpus = dir.File("korpus");
  const auto gen = RunProgram({"/usr/bin/python3", std::string(ZEF_SOURCE_DIR) + "/tests/einvoice/invoice_corpus.py",
                               korpus, "--seed=97", "--count=5", "--tables=2", "--parties=3"});
  ASSERT_EQ(gen.ExitCode, 0) << gen.Output;
  int32_t documents = 0, truthValues = 0, same = 0;
  for (const auto& e : fs::directory_iterator(korpus)) {
    if (e.path().extension() != ".pdf") continue;
    ++documents;
    const std::string stem = e.path().stem().string();
    const std::string json = dir.File(stem + ".json");
    const auto r = Capture(dir, {e.path().string(), json});
    ASSERT_EQ(r.ExitCode, 0) << stem << ": " << r.Output;
    // The reported count is the number of errors of the written draft for XRechnung UBL.
    TeiExtractedInvoice draft;
    draft.LoadFromString(zef::test::ReadText(json));
    int32_t errors = 0, lines = 0;
    for (const TeiIssue& issue : draft.Issues(etXRechnungUbl)) {
      errors += issue.Severity == isError;
      ++lines;
    }
    EXPECT_NE(r.Output.find("geschrieben: " + json + " (" + std::to_string(errors) + " Fehler offen)\n"),
              std::string::npos)
        << r.Output;
    EXPECT_EQ(std::count(r.Output.begin(), r.Output.end(), '\n'), lines + 1) << r.Output;
    const auto truth = JqFields(korpus + "/" + stem + ".truth.json");
    const auto got = JqFields(json);
    for (const auto& [key, value] : truth) {
      ++truthValues;
      const auto it = got.find(key);
      same += it != got.end() && it->second == value;
    }
  }
  EXPECT_EQ(documents, 10);
  EXPECT_GT(truthValues, 100);
  EXPECT_GE(same * 10, truthValues * 8) << same << " of " << truthValues;
}

TEST(CliCapture, PrintedInvoiceToXRechnungAndZugferd) {
  ZEF_REQUIRE_TOOLS("xmllint", "qpdf", "pdfdetach", "pdfinfo");
  TTempDir dir;
  const std::string printed = PrintedInvoice(dir);
  const struct {
    const char* Out;
    const char* Target;
    const char* Schema;
    const char* Root;
  } xmls[] = {{"ubl.xml", "", "ubl-2.5/maindoc/UBL-Invoice-2.5.xsd", "<Invoice"},
              {"cii.xml", "--ziel=cii", "cii-d16b/CrossIndustryInvoice_100pD16B.xsd", "CrossIndustryInvoice"}};
  for (const auto& x : xmls) {
    std::vector<std::string> args = {printed, dir.File(x.Out)};
    if (x.Target[0]) args.push_back(x.Target);
    const auto r = Capture(dir, args);
    ASSERT_EQ(r.ExitCode, 0) << x.Out << ": " << r.Output;
    EXPECT_NE(r.Output.find("geschrieben: " + dir.File(x.Out) + "\nGültig – 0 Fehler"), std::string::npos) << r.Output;
    EXPECT_EQ(r.Output.find("Fehler: "), std::string::npos) << r.Output;
    const auto lint = RunProgram({"xmllint", "--noout", "--schema", kSchemas + x.Schema, dir.File(x.Out)});
    EXPECT_EQ(lint.ExitCode, 0) << lint.Output;
    const TBytes xml = ReadAllBytes(dir.File(x.Out));
    EXPECT_NE(zef::test::ToString(xml).find(x.Root), std::string::npos);
    auto inv = EiLoadInvoice(xml);
    EXPECT_EQ(inv->Id, "RE-2024-0815");
    EXPECT_EQ(inv->BuyerReference, "04011000-12345-03");
    EXPECT_EQ(inv->PayableAmount.ToString(2), "798.49");
  }

  const std::string out = dir.File("zugferd.pdf");
  const auto r = Capture(dir, {printed, out});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  const TBytes bytes = ReadAllBytes(out);
  std::string message;
  EXPECT_TRUE(ZpCheckHybridPdf(bytes, message)) << message;
  EXPECT_EQ(r.Output.find("neu erzeugt"), std::string::npos) << r.Output;  // the original pages carry it
  EXPECT_EQ(RunProgram({"qpdf", "--check", out}).ExitCode, 0);
  const auto list = RunProgram({"pdfdetach", "-list", out});
  EXPECT_NE(list.Output.find("factur-x.xml"), std::string::npos) << list.Output;
  const auto save = RunProgram({"pdfdetach", "-save", "1", "-o", dir.File("back.xml"), out});
  ASSERT_EQ(save.ExitCode, 0) << save.Output;
  auto back = EiLoadInvoice(ReadAllBytes(dir.File("back.xml")));
  EXPECT_EQ(back->Id, "RE-2024-0815");
  EXPECT_EQ(back->Seller->VatId, "DE136695976");
  EXPECT_EQ(back->PayableAmount.ToString(2), "798.49");
  const auto meta = RunProgram({"pdfinfo", "-meta", out});
  EXPECT_TRUE(meta.Output.find("<pdfaid:part>3</pdfaid:part>") != std::string::npos ||
              meta.Output.find("pdfaid:part=\"3\"") != std::string::npos)
      << meta.Output;
}

TEST(CliCapture, EncryptedOriginalGivesARenderedInvoice) {
  ZEF_REQUIRE_TOOLS("qpdf");
  TTempDir dir;
  const std::string printed = PrintedInvoice(dir), encrypted = dir.File("verschluesselt.pdf");
  const auto enc = RunProgram({"qpdf", "--encrypt", "", "besitzer", "256", "--", printed, encrypted});
  ASSERT_EQ(enc.ExitCode, 0) << enc.Output;
  const auto r = Capture(dir, {encrypted, dir.File("out.pdf")});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_NE(r.Output.find("Das Original-PDF ist verschlüsselt und kann nicht als ZUGFeRD-Träger dienen.\n"),
            std::string::npos)
      << r.Output;
  EXPECT_NE(r.Output.find("Hinweis: Die sichtbare Rechnung wurde aus den bestätigten Daten neu erzeugt"),
            std::string::npos)
      << r.Output;
  std::string message;
  EXPECT_TRUE(ZpCheckHybridPdf(ReadAllBytes(dir.File("out.pdf")), message)) << message;
  EXPECT_EQ(RunProgram({"qpdf", "--check", dir.File("out.pdf")}).ExitCode, 0);
}

TEST(CliCapture, ScannedInvoiceNeedsOcr) {
  ZEF_REQUIRE_TOOLS("pdftoppm", "img2pdf", "jq");
  TTempDir dir;
  const std::string printed = PrintedInvoice(dir);
  ASSERT_EQ(RunProgram({"pdftoppm", "-r", "300", "-png", "-f", "1", "-l", "1", printed, dir.File("seite")})
                .ExitCode,
            0);
  std::string png;
  for (const auto& e : fs::directory_iterator(dir.Path()))
    if (e.path().extension() == ".png") png = e.path().string();
  ASSERT_FALSE(png.empty());
  const std::string scan = dir.File("scan.pdf");
  const auto wrap = RunProgram({"img2pdf", png, "-o", scan});
  ASSERT_EQ(wrap.ExitCode, 0) << wrap.Output;

  // Without text recognition (no language data) the capture says what is missing.
  std::vector<std::string> argv = {"env", "TESSDATA_PREFIX=" + dir.File("ohne-sprachdaten"), ProgramPath(),
                                   "--erfassen", scan, dir.File("scan.json"), "--config=" + dir.File("config")};
  const auto r = RunProgram(argv);
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_NE(r.Output.find("Warnung: Das Dokument enthält keine Textebene. Texterkennung (OCR) oder manuelle "
                          "Erfassung nötig.\n"),
            std::string::npos)
      << r.Output;

  // With Tesseract the scan reads as the printed invoice, at lower confidences.
  ZEF_REQUIRE(ZpOcrAvailable(), "Tesseract language data");
  zef::test::AppTestSettings();
  auto doc = TpdfDocument::LoadFromBytes(ReadAllBytes(scan), "");
  std::unique_ptr<TeiDocumentLayout> layout = ZpCaptureOcrLayout(doc.get(), "de");
  ASSERT_TRUE(layout);
  std::string note;
  auto draft = ZpRecognizeLayout(*layout, scan, note);
  EXPECT_TRUE(layout->FromOcr());
  EXPECT_EQ(draft->Get(fkGrossTotal), "798.49");
  EXPECT_EQ(draft->Get(fkBuyerReference), "04011000-12345-03");
  EXPECT_EQ(draft->Get(fkIban), "DE89370400440532013000");
  // "--erfassen" takes the same second step: the scan's draft holds the printed invoice's fields.
  const auto scanned = Capture(dir, {scan, dir.File("scan-ocr.json")});
  ASSERT_EQ(scanned.ExitCode, 0) << scanned.Output;
  EXPECT_EQ(scanned.Output.find("keine Textebene"), std::string::npos) << scanned.Output;
  ASSERT_EQ(Capture(dir, {printed, dir.File("text.json")}).ExitCode, 0);
  auto fromScan = JqFields(dir.File("scan-ocr.json")), fromPrint = JqFields(dir.File("text.json"));
  for (const char* key : {"number", "issueDate", "dueDate", "grossTotal", "netTotal", "iban", "buyerReference",
                          "sellerVatId"})
    EXPECT_EQ(fromScan[key], fromPrint[key]) << key;
  // Recognised text is trusted no more than the PDF's own text.
  auto text = TpdfDocument::LoadFromBytes(ReadAllBytes(printed), "");
  std::unique_ptr<TeiDocumentLayout> textLayout;
  auto fromText = ZpCaptureInvoice(text.get(), printed, textLayout, note);
  for (TeiFieldKey key : {fkGrossTotal, fkBuyerReference, fkIban}) {
    EXPECT_GT(draft->Fields[key].Confidence, 0) << key;
    EXPECT_LE(draft->Fields[key].Confidence, fromText->Fields[key].Confidence) << key;
  }
}

// Real invoices scanned at 300 dpi: "--erfassen" reads number, dates, totals and the seller's
// identifiers as from the PDF's own text. Prints the capture time with and without text recognition.
TEST(CliCapture, ScannedRealInvoiceReadsAsItsText) {
  // Proportional type, and monospaced type of 8 points (its colons stand apart from the labels)
  // with a sidebar set upright in the margin.
  const struct {
    const char* File;
    const char* Number;
  } cases[] = {
      {"Mustangproject/MustangGnuaccountingBeispielRE-20170509_505.pdf", "RE-20170509/505"},
      {"Intarsys/ZUGFeRD_1p0_EXTENDED_Kostenrechnung.pdf", "KR87654321012"},
  };
  ZEF_REQUIRE_TOOLS("pdftoppm", "img2pdf", "jq");
  ZEF_REQUIRE(ZpOcrAvailable(), "Tesseract language data");
  for (const auto& c : cases) {
    const std::string original = std::string("/work/shared/data/invoices-dev/ZUGFeRDv1/correct/") + c.File;
    ZEF_REQUIRE_FILES(original);
    TTempDir dir;
    ASSERT_EQ(RunProgram({"pdftoppm", "-r", "300", "-png", "-f", "1", "-l", "1", original, dir.File("seite")}).ExitCode, 0);
    std::string png;
    for (const auto& e : fs::directory_iterator(dir.Path()))
      if (e.path().extension() == ".png") png = e.path().string();
    ASSERT_FALSE(png.empty());
    const std::string scan = dir.File("scan.pdf");
    ASSERT_EQ(RunProgram({"img2pdf", png, "-o", scan}).ExitCode, 0);
    auto timed = [&](const std::string& AInput, const std::string& AOutput) {
      const auto start = std::chrono::steady_clock::now();
      const auto r = Capture(dir, {AInput, AOutput});
      EXPECT_EQ(r.ExitCode, 0) << r.Output;
      return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    const double withOcr = timed(scan, dir.File("scan.json")), withoutOcr = timed(original, dir.File("text.json"));
    std::printf("Erfassung einer Seite: %.2f s mit Texterkennung, %.2f s aus der Textebene (je mit Programmstart)\n",
                withOcr, withoutOcr);
    auto fromScan = JqFields(dir.File("scan.json")), fromText = JqFields(dir.File("text.json"));
    EXPECT_EQ(fromText["number"], c.Number);
    for (const char* key : {"number", "issueDate", "dueDate", "grossTotal", "netTotal", "sellerVatId", "iban"})
      EXPECT_EQ(fromScan[key], fromText[key]) << key << " " << c.File;
  }
}

}  // namespace

}  // namespace zefPDFApp_Cli_Capture_test
