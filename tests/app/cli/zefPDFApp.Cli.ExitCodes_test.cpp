// The checking commands give their verdict by what they found, not by the words of the
// report: the same input gives the same exit code in German and in English.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/document/zefPDFApp.Actions.h"
#include "einvoice/syntax/zefEInvoice.Cii.h"
#include "einvoice/syntax/zefEInvoice.Formats.h"
#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/model/zefEInvoice.Util.h"
#include "einvoice/syntax/zefEInvoice.Xml.h"
#include "tests/app/SignTestPki.h"
#include "tests/common/TestSupport.h"
#include "tests/einvoice/RuleTestInvoice.h"
#include "tests/pdf/CompareFixtures.h"

namespace zefPDFApp_Cli_ExitCodes_test {

using namespace zef::test;

namespace {

std::string Stream(const std::string& ADict, const std::string& AData) {
  return "<<" + ADict + " /Length " + std::to_string(AData.size()) + ">>\nstream\n" + AData + "\nendstream";
}

// One page with a trim box drawing AContent; object 5 is a 16-bit grey image, which PDF/X-1a
// cannot take. AContents replaces the reference to the content stream.
std::string OnePage(const std::string& AContent, const std::string& AContents = "4 0 R") {
  return MakePdf({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R] /Count 1>>",
                  "<</Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /TrimBox [0 0 200 200] /BleedBox [0 0 200 200]"
                  " /Resources <</XObject <</Im 5 0 R>>>> /Contents " + AContents + ">>",
                  Stream("", AContent),
                  Stream(" /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 16",
                         std::string(8, '\x7f'))});
}

// Everything the PDF/UA document rules ask for: an empty page and a one-element structure tree.
std::string Tagged() {
  const std::string xmp =
      "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
      "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
      "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title><rdf:Alt>"
      "<rdf:li xml:lang=\"x-default\">Bericht</rdf:li></rdf:Alt></dc:title></rdf:Description>"
      "<rdf:Description rdf:about=\"\" xmlns:pdfuaid=\"http://www.aiim.org/pdfua/ns/id/\">"
      "<pdfuaid:part>1</pdfuaid:part></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
  return MakePdf({"<</Type /Catalog /Pages 2 0 R /MarkInfo <</Marked true>> /ViewerPreferences <</DisplayDocTitle true>> "
                  "/Lang (de-DE) /Metadata 4 0 R /StructTreeRoot 5 0 R>>",
                  "<</Type /Pages /Kids [3 0 R] /Count 1>>", "<</Type /Page /Parent 2 0 R /MediaBox [0 0 200 200]>>",
                  Stream(" /Type /Metadata /Subtype /XML", xmp), "<</Type /StructTreeRoot /K 6 0 R>>",
                  "<</Type /StructElem /S /Document /P 5 0 R>>"});
}

std::string Letter(const std::string& AYear) {
  TFixPage p;
  p.Lines = {"Angebot Nr. 17", "Datum: 3. Mai " + AYear, "Der Preis betraegt 1.200 Euro im Jahr."};
  return CompareFixture({p});
}

// The rule tests' invoice written by our CII writer; AFault leaves out the invoice number.
void WriteInvoice(const std::string& APath, bool AFault) {
  const auto I = zef::test::MakeRuleTestInvoice("urn:cen.eu:en16931:2017");
  if (AFault) I->Id.clear();
  EiWriteCii(*I, csFull, nullptr)->SaveToFile(APath);
}

}  // namespace

TEST(CliExitCodes, SameVerdictInGermanAndEnglish) {
  TTempDir dir;
  const std::string rgb = dir.File("rgb.pdf"), cmyk = dir.File("cmyk.pdf"), deep = dir.File("deep.pdf");
  const std::string hollow = dir.File("hollow.pdf"), tagged = dir.File("tagged.pdf");
  const std::string v1 = dir.File("v1.pdf"), v1copy = dir.File("v1copy.pdf"), v2 = dir.File("v2.pdf");
  const std::string good = dir.File("good.xml"), bad = dir.File("bad.xml");
  WriteText(rgb, OnePage("1 0 0 rg 0 0 10 10 re f"));
  WriteText(cmyk, OnePage("0 0 0 1 k 0 0 10 10 re f"));
  WriteText(deep, OnePage("q 10 0 0 10 0 0 cm /Im Do Q"));
  // Contents naming an object that is not there: the writers name the lost content as a finding.
  WriteText(hollow, OnePage("", "99 0 R"));
  WriteText(tagged, Tagged());
  WriteText(v1, Letter("2024"));
  WriteText(v1copy, Letter("2024"));
  WriteText(v2, Letter("2025"));
  WriteInvoice(good, false);
  WriteInvoice(bad, true);
  std::filesystem::create_directories(dir.File("valid"));
  std::filesystem::create_directories(dir.File("mixed"));
  WriteInvoice(dir.File("valid/a.xml"), false);
  WriteInvoice(dir.File("mixed/a.xml"), false);
  WriteInvoice(dir.File("mixed/b.xml"), true);
  // A batch action over a sound file, and over one that is no PDF beside it.
  TzpAction action;
  action.Name = "Optimieren";
  action.Optimize = true;
  action.Suffix = "_o";
  WriteText(dir.File("optimieren.json"), action.ToJson());
  std::filesystem::create_directories(dir.File("sound"));
  std::filesystem::create_directories(dir.File("broken"));
  WriteText(dir.File("sound/a.pdf"), OnePage("0 0 10 10 re f"));
  WriteText(dir.File("broken/a.pdf"), OnePage("0 0 10 10 re f"));
  WriteText(dir.File("broken/b.pdf"), "kein PDF");

  struct TCase {
    std::vector<std::string> Args;
    int Exit;
  };
  std::vector<TCase> cases = {
      {{"--pdfa", rgb, dir.File("a.pdf")}, 0},
      {{"--pdfa", hollow, dir.File("a.pdf")}, 1},
      {{"--pdfua", tagged}, 0},
      {{"--pdfua", rgb}, 1},
      {{"--barrierefrei", tagged, dir.File("t.pdf")}, 0},
      {{"--barrierefrei", hollow, dir.File("t.pdf")}, 1},
      {{"--preflight", cmyk, "druck"}, 0},
      {{"--preflight", rgb}, 1},
      {{"--pdfx", rgb, dir.File("x.pdf")}, 0},
      {{"--pdfx", deep, dir.File("x.pdf"), "x1a"}, 1},
      {{"--pdfx", hollow, dir.File("x.pdf")}, 1},
      {{"--vergleichen", v1, v1copy}, 0},
      {{"--vergleichen", v1, v2}, 1},
      {{"--validate", good}, 0},
      {{"--validate", bad}, 1},
      {{"--rechnungen", dir.File("valid")}, 0},
      {{"--rechnungen", dir.File("mixed")}, 1},
      {{"--signaturen", rgb}, 0},
      {{"--zugferd", rgb, good, dir.File("z.pdf")}, 0},
      {{"--zugferd", rgb, bad, dir.File("z.pdf")}, 1},
      {{"--aktion", dir.File("optimieren.json"), dir.File("sound"), dir.File("out-sound")}, 0},
      {{"--aktion", dir.File("optimieren.json"), dir.File("broken"), dir.File("out-broken")}, 1},
  };
  if (TSignTestPki* pki = TSignTestPki::Get()) {
    const std::string signedFile = dir.File("signed.pdf"), tampered = dir.File("tampered.pdf");
    const TRunResult r = RunProgram({ProgramPath(), "--signieren", rgb, signedFile, pki->IdFile(), TSignTestPki::Password()});
    ASSERT_EQ(r.ExitCode, 0) << r.Output;
    // A byte inside the signed range changed: the page grows from 200 to 300 points.
    std::string bytes = ReadText(signedFile);
    const size_t box = bytes.find("/MediaBox [0 0 200 200]");
    ASSERT_NE(box, std::string::npos);
    bytes[box + 15] = '3';
    WriteText(tampered, bytes);
    cases.push_back({{"--signieren", rgb, dir.File("s.pdf"), pki->IdFile(), TSignTestPki::Password()}, 0});
    cases.push_back({{"--signaturen", signedFile}, 0});
    cases.push_back({{"--signaturen", tampered}, 1});
  }
  for (const TCase& c : cases) {
    for (const char* language : {"de", "en"}) {
      std::vector<std::string> argv = {ProgramPath()};
      argv.insert(argv.end(), c.Args.begin(), c.Args.end());
      argv.push_back(std::string("--sprache=") + language);
      const TRunResult r = RunProgram(argv);
      EXPECT_EQ(r.ExitCode, c.Exit) << c.Args[0] << " " << c.Args[1] << " (" << language << ")\n" << r.Output;
    }
  }
}

}  // namespace zefPDFApp_Cli_ExitCodes_test
