/*
 * Checks that "--pdfua" judges a file by PDF/UA-2 when its metadata claims part 2. One builder
 * makes both inputs, which differ only in the type of a single structure element, so the different
 * verdicts can only come from that type.
 */
#include <gtest/gtest.h>

#include "tests/common/TestSupport.h"

using namespace zef::test;

namespace {

// A PDF 2.0 file that claims PDF/UA-2, with a Document in the PDF 2.0 namespace holding APara.
std::string ClaimsPart2(const std::string& APara) {
  const std::string xmp =
      "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
      "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
      "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
      "xmlns:pdfuaid=\"http://www.aiim.org/pdfua/ns/id/\"><dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Bericht"
      "</rdf:li></rdf:Alt></dc:title><pdfuaid:part>2</pdfuaid:part><pdfuaid:rev>2024</pdfuaid:rev></rdf:Description>"
      "</rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
  // The list position is the object number: the metadata is object 4, the structure root 5, the
  // Document element 6, the namespace 7 and the element of type APara 8.
  std::string pdf = MakePdf(
      {"<</Type /Catalog /Pages 2 0 R /MarkInfo <</Marked true>> /ViewerPreferences <</DisplayDocTitle true>> "
       "/Lang (de-DE) /Metadata 4 0 R /StructTreeRoot 5 0 R>>",
       "<</Type /Pages /Kids [3 0 R] /Count 1>>", "<</Type /Page /Parent 2 0 R /MediaBox [0 0 200 200]>>",
       "<</Type /Metadata /Subtype /XML /Length " + std::to_string(xmp.size()) + ">>\nstream\n" + xmp + "\nendstream",
       "<</Type /StructTreeRoot /K 6 0 R /Namespaces [7 0 R]>>",
       "<</Type /StructElem /S /Document /NS 7 0 R /P 5 0 R /K [8 0 R]>>",
       "<</Type /Namespace /NS (http://iso.org/pdf2/ssn)>>", "<</Type /StructElem /S /" + APara + " /NS 7 0 R /P 6 0 R>>"});
  // Eight bytes replace eight, so the byte offsets of the objects behind the header stay right.
  return pdf.replace(0, 8, "%PDF-2.0");
}

TEST(CliPdfUA2, ReportsUnderPart2) {
  TTempDir dir;
  WriteText(dir.File("gut.pdf"), ClaimsPart2("P"));
  WriteText(dir.File("note.pdf"), ClaimsPart2("Note"));
  const TRunResult good = RunProgram({ProgramPath(), "--pdfua", dir.File("gut.pdf")});
  EXPECT_EQ(good.ExitCode, 0) << good.Output;
  // The full output is compared, so a further line would fail as well.
  EXPECT_EQ(good.Output, "Keine Befunde (PDF/UA-2, eigene Prüfung).\n");
  const TRunResult bad = RunProgram({ProgramPath(), "--pdfua", dir.File("note.pdf")});
  EXPECT_EQ(bad.ExitCode, 1) << bad.Output;
  EXPECT_EQ(bad.Output.substr(0, bad.Output.find('\n')), "Befunde (PDF/UA-2, Barrierefreiheit):");
  // The leading newline ties the finding to the start of a line below the heading.
  EXPECT_NE(bad.Output.find("\n8.2.4: Strukturtyp ohne Zuordnung zu einem Standardtyp: Note"), std::string::npos) << bad.Output;
}

}  // namespace
