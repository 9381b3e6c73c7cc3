// Hostile files against every reading and writing command: a few kilobytes that inflate to
// gigabytes must end quickly with a German warning or error, never with an exhausted machine;
// a file a command reports as written must pass qpdf.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "pdf/core/zefPdf.Filters.h"
#include "tests/common/TestSupport.h"

using namespace zef::test;

namespace cli_hostile_test {

// A zlib stream of about AZeros zero bytes (1 + a multiple of 258) in one fixed-Huffman block:
// a literal 0, then copies of 258 bytes at distance 1. Eight copies are 104 bits, so after the
// first ones the output repeats every 13 bytes and the fixture is built without deflating GBs.
TBytes ZeroZlib(uint64_t AZeros) {
  TBytes out = {0x78, 0x01};
  uint64_t acc = 0;
  int bits = 0;
  auto put = [&](uint32_t AValue, int ACount, bool AHuffman) {
    for (int i = 0; i < ACount; ++i) {
      const int bit = AHuffman ? ACount - 1 - i : i;  // Huffman codes go out from their top bit
      acc |= uint64_t((AValue >> bit) & 1) << bits;
      if (++bits == 8) {
        out.push_back(static_cast<uint8_t>(acc));
        acc = 0;
        bits = 0;
      }
    }
  };
  auto copy = [&] {
    put(0b11000101, 8, true);  // length code 285: 258 bytes
    put(0, 5, true);           // distance code 0: one byte back
  };
  put(1, 1, false);  // final block
  put(1, 2, false);  // fixed Huffman codes
  put(0x30, 8, true);  // the literal 0
  uint64_t copies = (AZeros - 1) / 258;
  const uint64_t exact = 1 + copies * 258;
  for (int i = 0; i < 8 && copies > 0; ++i, --copies) copy();
  if (copies >= 16) {
    const size_t start = out.size();
    for (int i = 0; i < 8; ++i) copy();
    const TBytes period(out.begin() + static_cast<std::ptrdiff_t>(start), out.begin() + static_cast<std::ptrdiff_t>(start) + 13);
    const uint64_t more = copies / 8 - 1;
    for (uint64_t i = 0; i < more; ++i) out.insert(out.end(), period.begin(), period.end());
    copies -= 8 * (more + 1);
  }
  for (; copies > 0; --copies) copy();
  put(0, 7, true);  // end of block
  if (bits > 0) out.push_back(static_cast<uint8_t>(acc));
  // Adler-32 of zeros: the low sum stays 1, the high one counts the bytes.
  const uint32_t adler = static_cast<uint32_t>(((exact % 65521) << 16) | 1);
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(adler >> shift));
  return out;
}

// Twice Flate: the outer layer shrinks the repeating inner one to a few kilobytes.
std::string DoubleFlateStream(const std::string& AExtra, uint64_t AZeros) {
  const TBytes outer = PdfDeflate(ZeroZlib(AZeros), 9);
  return "<< " + AExtra + " /Filter [/FlateDecode /FlateDecode] /Length " + std::to_string(outer.size()) +
         " >>\nstream\n" + ToString(outer) + "\nendstream";
}

std::string Stream(const std::string& AData) {
  return "<< /Length " + std::to_string(AData.size()) + " >>\nstream\n" + AData + "\nendstream";
}

struct THostile {
  std::string Name;
  std::string Pdf;
};

constexpr uint64_t kMiB = uint64_t{1} << 20;
constexpr uint64_t kGiB = uint64_t{1} << 30;

// Each bomb holds AContent zeros where a reader's limit is the content one (pages, forms) and
// AOther zeros in pictures and attachments.
std::vector<THostile> HostileFiles(uint64_t AContent, uint64_t AOther) {
  const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
  const std::string pages = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
  const std::string font = "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>";
  return {
      // The page content itself.
      {"inhalt", MakePdf({catalog, pages, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
                          DoubleFlateStream("", AContent)})},
      // A form drawn by readable page content.
      {"formular", MakePdf({catalog, pages,
                            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /XObject << /X1 5 0 R >> " +
                                font + " >> /Contents 4 0 R >>",
                            Stream("BT /F1 12 Tf 20 100 Td (Lesbar) Tj ET /X1 Do"),
                            DoubleFlateStream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", AContent)})},
      // A 10 × 10 picture whose data claims far more.
      {"bild", MakePdf({catalog, pages,
                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /XObject << /I1 5 0 R >> >> "
                        "/Contents 4 0 R >>",
                        Stream("q 100 0 0 100 50 50 cm /I1 Do Q"),
                        DoubleFlateStream("/Type /XObject /Subtype /Image /Width 10 /Height 10 /ColorSpace /DeviceGray "
                                          "/BitsPerComponent 8",
                                          AOther)})},
      // An attachment under the name of an invoice's XML: read to tell whether it is one.
      {"anhang", MakePdf({"<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles << /Names [(factur-x.xml) 5 0 R] >> >> "
                          "/AF [5 0 R] >>",
                          pages,
                          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << " + font +
                              " >> /Contents 4 0 R >>",
                          Stream("BT /F1 12 Tf 20 100 Td (Rechnung) Tj ET"),
                          "<< /Type /Filespec /F (factur-x.xml) /UF (factur-x.xml) /AFRelationship /Alternative "
                          "/EF << /F 6 0 R >> >>",
                          DoubleFlateStream("/Type /EmbeddedFile /Subtype /text#2Fxml", AOther)})},
  };
}

// The process's own budget: the largest stream a reader accepts, decoded once, with room for the
// program itself. Without limits each of the gigabyte files takes gigabytes.
int64_t PeakBudgetKb() { return (UnderAddressSanitizer() ? 2048 : 900) * 1024; }

std::vector<std::string> Argv(const std::string& ACommand, const std::string& AIn, const std::string& AOut) {
  std::vector<std::string> argv = {ProgramPath(), ACommand, AIn};
  if (ACommand != "--text" && ACommand != "--info") argv.push_back(AOut);
  return argv;
}

// A written file as qpdf judges it (exit 3 is a warning it repaired, where that is allowed), and
// a linearised one's hint tables too.
void ExpectQpdfReads(const std::string& ACommand, const std::string& AOut, bool AWarningsAllowed = false) {
  const TRunResult check = RunProgram({"qpdf", "--check", AOut});
  EXPECT_TRUE(check.ExitCode == 0 || (AWarningsAllowed && check.ExitCode == 3)) << check.Output;
  if (ACommand == "--linearisieren") {
    const TRunResult lin = RunProgram({"qpdf", "--check-linearization", AOut});
    EXPECT_EQ(lin.ExitCode, 0) << lin.Output;
  }
}

// A writer that cannot vouch for a stream says so and leaves nothing behind.
void ExpectRefused(const TRunResult& ARun, const std::string& AOut) {
  EXPECT_NE(ARun.Output.find("Fehler: "), std::string::npos) << ARun.Output;
  EXPECT_NE(ARun.Output.find("entpackt größer als"), std::string::npos) << ARun.Output;
  EXPECT_FALSE(std::filesystem::exists(AOut));
}

}  // namespace cli_hostile_test

using namespace cli_hostile_test;

// Gigabytes behind a few kilobytes: every command ends under the budget, the readers with the page
// or object left out and said so.
TEST(CliHostile, GigabyteBombsEndWithBoundedMemory) {
  TTempDir dir;
  for (const THostile& f : HostileFiles(4 * kGiB, 4 * kGiB)) {
    const std::string in = dir.File(f.Name + ".pdf");
    WriteText(in, f.Pdf);
    ASSERT_LT(f.Pdf.size(), 200u * 1024) << f.Name;
    for (const std::string command : {"--text", "--render", "--info", "--optimieren", "--linearisieren", "--pdfa"}) {
      // Writers that pass a picture or an attachment through unread are the next test's business.
      const bool writer = command != "--text" && command != "--render" && command != "--info";
      if (writer && f.Name != "inhalt") continue;
      SCOPED_TRACE(command + " " + f.Name);
      const std::string out = dir.File(f.Name + command + (command == "--render" ? ".png" : ".pdf"));
      const TRunResult r = RunProgram(Argv(command, in, out));
      EXPECT_LT(r.PeakKb, PeakBudgetKb()) << r.Output;
      EXPECT_EQ(r.Output.find("bad_alloc"), std::string::npos) << r.Output;
      if (writer) {
        EXPECT_EQ(r.ExitCode, 1) << r.Output;
        ExpectRefused(r, out);
        continue;
      }
      EXPECT_EQ(r.ExitCode, 0) << r.Output;
      const bool content = f.Name == "inhalt" || f.Name == "formular";
      if (command == "--text" && content) {
        EXPECT_NE(r.Output.find("Warnung: Seite 1 übersprungen: Objekt "), std::string::npos) << r.Output;
      }
      if (command == "--render") {
        EXPECT_NE(r.Output.find("geschrieben: " + out), std::string::npos) << r.Output;
        if (content) {
          EXPECT_NE(r.Output.find("entpackt größer als 256 MB"), std::string::npos) << r.Output;
        }
      }
      if (command == "--info") {
        EXPECT_NE(r.Output.find("E-Rechnung: keine"), std::string::npos) << r.Output;
      }
    }
  }
}

// Just past the limits (so that qpdf reads the results in seconds): a file a writer reports as
// written passes qpdf; one it refuses is not there.
TEST(CliHostile, WritersOfBombsWriteSoundFilesOrNothing) {
  ZEF_REQUIRE_TOOLS("qpdf");
  TTempDir dir;
  for (const THostile& f : HostileFiles(kPdfMaxContentBytes + kMiB, 40 * kMiB)) {
    const std::string in = dir.File(f.Name + ".pdf");
    WriteText(in, f.Pdf);
    for (const std::string command : {"--optimieren", "--linearisieren", "--pdfa"}) {
      SCOPED_TRACE(command + " " + f.Name);
      const std::string out = dir.File(f.Name + command + ".pdf");
      const TRunResult r = RunProgram(Argv(command, in, out));
      EXPECT_LT(r.PeakKb, PeakBudgetKb()) << r.Output;
      ASSERT_TRUE(r.ExitCode == 0 || r.ExitCode == 1) << r.Output;
      if (f.Name == "inhalt") {
        // Page content past the limit cannot be vouched for.
        EXPECT_EQ(r.ExitCode, 1) << r.Output;
        ExpectRefused(r, out);
        continue;
      }
      if (!r.Output.starts_with("geschrieben: " + out)) {
        EXPECT_EQ(r.ExitCode, 1) << r.Output;
        ExpectRefused(r, out);
        continue;
      }
      if (command == "--pdfa") {
        EXPECT_EQ(r.Output.find("Keine Befunde") != std::string::npos, r.ExitCode == 0) << r.Output;
      }
      ExpectQpdfReads(command, out, true);
    }
  }
}

// Damage a writer must not carry over: content that is missing or decodes only in part, and a
// number no reader takes. The file is written from what reads, and the repair is said.
TEST(CliHostile, WritersLeaveOutOrRewriteDamagedContent) {
  ZEF_REQUIRE_TOOLS("qpdf");
  const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
  const std::string pages = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
  const std::string font = "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";
  const std::string text = "BT /F1 24 Tf 20 100 Td (Lesbarer Text) Tj ET 0 0 10 10 re f";
  TBytes packed = PdfDeflate(TBytes(text.begin(), text.end()), 6);
  packed.resize(packed.size() - 8);  // cut inside the data: the text decodes, the end does not
  const std::string cut = "<< /Filter /FlateDecode /Length " + std::to_string(packed.size()) + " >>\nstream\n" +
                          ToString(packed) + "\nendstream";
  struct TCase {
    std::string Name;
    std::string Pdf;
    const char* Warning;  // the repair said, nullptr when nothing is repaired
  };
  const std::vector<TCase> cases = {
      {"fehlt", MakePdf({catalog, pages, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 9 0 R >>"}),
       "Seiteninhalt fehlt, die Seite bleibt leer."},
      {"fehlt-liste",
       MakePdf({catalog, pages,
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] " + font + " /Contents [4 0 R 9 0 R] >>",
                Stream(text)}),
       "Verweis auf fehlenden Seiteninhalt entfernt."},
      {"abgebrochen",
       MakePdf({catalog, pages, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] " + font + " /Contents 4 0 R >>", cut}),
       "beschädigt, lesbarer Teil übernommen."},
      {"zahl",
       MakePdf({catalog, pages,
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Zahl 99999999999999999999 " + font +
                    " /Contents 4 0 R >>",
                Stream(text)}),
       nullptr},
      // The same number in the content, where readers parse it too.
      {"zahl-inhalt",
       MakePdf({catalog, pages, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] " + font + " /Contents 4 0 R >>",
                Stream("q 1 0 0 99999999999999999999 0 0 cm Q " + text)}),
       nullptr},
      // Found by the mutation campaign: damaged keys that lead a page back to the page tree or the
      // catalog, and outlines that are a number in a document that opens with them.
      {"schluessel",
       MakePdf({catalog, pages,
                "<< /Type /Page /Parent 2 0 R /P#C2#AArent 2 0 R /ProcSet [/PDF << /Root 1 0 R >>] /MediaBox [0 0 200 200] " +
                    font + " /Contents 4 0 R >>",
                Stream(text)}),
       nullptr},
      // A stream where a value stands (a cut dictionary followed by another's stream).
      {"strom-im-wert",
       MakePdf({catalog, pages,
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Leng << /Length 3 >>\nstream\nabc\nendstream " +
                    font + " /Contents 4 0 R >>",
                Stream(text)}),
       nullptr},
      {"gliederung",
       MakePdf({"<< /Type /Catalog /Pages 2 0 R /Outlines -2147483649 /PageMode /UseOutlines >>", pages,
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] " + font + " /Contents 4 0 R >>", Stream(text)}),
       nullptr},
  };
  TTempDir dir;
  for (const TCase& c : cases) {
    const std::string in = dir.File(c.Name + ".pdf");
    WriteText(in, c.Pdf);
    for (const std::string command : {"--optimieren", "--linearisieren", "--pdfa", "--pdfx", "--pfade", "--barrierefrei",
                                      "--umwandeln", "--ocr"}) {
      SCOPED_TRACE(command + " " + c.Name);
      const std::string out = dir.File(c.Name + command + ".pdf");
      const TRunResult r = RunProgramApart(Argv(command, in, out));
      ASSERT_TRUE(r.Output.starts_with("geschrieben: " + out)) << r.Output;
      if (c.Warning) {
        EXPECT_NE(r.Output.find("Warnung: Seite 1: "), std::string::npos) << r.Output;
        EXPECT_NE(r.Output.find(c.Warning), std::string::npos) << r.Output;
        // Content lost on the way is a finding: no clean bill for the PDF/A or PDF/X copy, and
        // no success for the tagged one; the plain rewrites warn.
        if (command == "--pdfa" || command == "--pdfx")
          EXPECT_EQ(r.Output.find("Keine Befunde"), std::string::npos) << r.Output;
        const bool claims = command == "--pdfa" || command == "--pdfx" || command == "--barrierefrei";
        EXPECT_EQ(r.ExitCode, claims ? 1 : 0) << r.Output;
      }
      ExpectQpdfReads(command, out);
      // The outlined copy holds its text as paths.
      if (c.Name != "fehlt" && command != "--pfade") {
        const TRunResult t = RunProgram({ProgramPath(), "--text", out});
        EXPECT_NE(t.Output.find("Lesbarer Text"), std::string::npos) << t.Output;
      }
    }
  }
}

// A page tree that is damaged, and references to objects that are not there (object 9 never
// exists, object 5 is null): every writer puts out a tree of the pages the reader found that
// qpdf reads, and the text survives.
TEST(CliHostile, WritersPutOutASoundTreeOfThePagesRead) {
  ZEF_REQUIRE_TOOLS("qpdf");
  const std::string font = "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";
  const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] " + font + " /Contents 4 0 R >>";
  const std::string content = Stream("BT /F1 24 Tf 20 100 Td (Lesbarer Text) Tj ET");
  const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
  struct TCase {
    std::string Name;
    std::string Pdf;
  };
  const std::vector<TCase> cases = {
      {"kind-fehlt", MakePdf({catalog, "<< /Type /Pages /Kids [3 0 R 9 0 R] /Count 2 >>", page, content, "null"})},
      {"kind-zahl", MakePdf({catalog, "<< /Type /Pages /Kids [3 0 R 7] /Count 2 >>", page, content, "null"})},
      {"seite-mit-kindern",
       MakePdf({catalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                "<< /Type /Page /Kids [3 0 R] /Parent 2 0 R /MediaBox [0 0 200 200] " + font + " /Contents 4 0 R >>",
                content, "null"})},
      {"verweise",
       MakePdf({"<< /Type /Catalog /Pages 2 0 R /Outlines 9 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] " + font +
                    " /Contents 4 0 R /Annots [9 0 R 5 0 R] /Thumb 5 0 R >>",
                content, "null"})},
      // A later page that leads back to the catalog: the page tree root is still no part of that page.
      {"seite-zum-katalog",
       MakePdf({catalog, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>", page, content,
                "<< /Type /Page /Parent 2 0 R /Root 1 0 R /MediaBox [0 0 200 200] " + font + " /Contents 4 0 R >>"})},
  };
  TTempDir dir;
  for (const TCase& c : cases) {
    const std::string in = dir.File(c.Name + ".pdf");
    WriteText(in, c.Pdf);
    for (const std::string command : {"--pdfx", "--optimieren", "--linearisieren", "--pdfa"}) {
      SCOPED_TRACE(command + " " + c.Name);
      const std::string out = dir.File(c.Name + command + ".pdf");
      const TRunResult r = RunProgramApart(Argv(command, in, out));
      ASSERT_TRUE(r.Output.starts_with("geschrieben: " + out)) << r.Output;
      ExpectQpdfReads(command, out);
      const TRunResult t = RunProgram({ProgramPath(), "--text", out});
      EXPECT_NE(t.Output.find("Lesbarer Text"), std::string::npos) << t.Output;
    }
  }
}

// The invoice probe reads a few megabytes, not the whole attachment: the program gets by in an
// address space far below the attachment (AddressSanitizer's shadow memory needs more than any).
TEST(CliHostile, InvoiceProbeReadsOnlyTheStartOfAnAttachment) {
  TTempDir dir;
  const std::string in = dir.File("anhang.pdf");
  WriteText(in, HostileFiles(kMiB, 3 * kGiB)[3].Pdf);
  std::vector<std::string> argv = {ProgramPath(), "--info", in};
  if (!UnderAddressSanitizer()) {
    ZEF_REQUIRE_TOOLS("prlimit");
    argv.insert(argv.begin(), {"prlimit", "--as=" + std::to_string(256 * kMiB)});
  }
  const TRunResult r = RunProgram(argv);
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_NE(r.Output.find("E-Rechnung: keine"), std::string::npos) << r.Output;
}
