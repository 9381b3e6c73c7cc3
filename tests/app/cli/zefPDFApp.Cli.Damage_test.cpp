// The writing commands over damage no data set of ours holds: a page tree a thousand levels
// deep, streams whose filters stop at damage (stray bytes, a bad code, predictor parameters
// that describe no row, a stream without "endstream"). A file a command reports as written must
// pass qpdf (and its linearisation check) and hold the input's pages; a file it cannot write
// soundly ends with a German error, exit 1 and no file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "pdf/core/zefPdf.Filters.h"
#include "tests/common/TestSupport.h"

using namespace zef::test;

namespace cli_damage_test {

const std::string kFont = "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>";
const std::string kText = "BT /F1 24 Tf 20 100 Td (Hallo) Tj ET";

std::string Stream(const std::string& AEntries, const std::string& AData) {
  return "<< " + AEntries + " /Length " + std::to_string(AData.size()) + " >>\nstream\n" + AData + "\nendstream";
}

// One page whose content is object 4; further objects from 5 on.
std::string OnePage(const std::string& AContentObject, const std::vector<std::string>& AMore = {},
                    const std::string& AResources = kFont) {
  std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << " + AResources +
                                       " >> /Contents 4 0 R >>",
                                   AContentObject};
  objs.insert(objs.end(), AMore.begin(), AMore.end());
  return MakePdf(objs);
}

// One page below ALevels Pages nodes; the root holds the media box and the resources.
std::string DeepTree(int ALevels) {
  std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>"};
  for (int i = 0; i < ALevels; ++i) {
    const int me = 2 + i;
    objs.push_back("<< /Type /Pages" + (i == 0 ? std::string() : " /Parent " + std::to_string(me - 1) + " 0 R") +
                   " /Kids [" + std::to_string(me + 1) + " 0 R] /Count 1" +
                   (i == 0 ? " /MediaBox [0 0 200 200] /Resources << " + kFont + " >>" : std::string()) + " >>");
  }
  objs.push_back("<< /Type /Page /Parent " + std::to_string(ALevels + 1) + " 0 R /Contents " +
                 std::to_string(ALevels + 3) + " 0 R >>");
  objs.push_back(Stream("", kText));
  return MakePdf(objs);
}

std::string Hex(const std::string& AText) {
  static const char* const kDigits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : AText) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

struct TDamaged {
  std::string Name;
  std::string Pdf;
  bool NoPages = false;  // no readable page: every writer refuses
};

std::vector<TDamaged> DamagedFiles() {
  const std::string deflated = ToString(PdfDeflate(ToBytes(std::string(1, '\0') + kText), 6));
  TBytes pixels(16 * 16 * 3);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7);
  const std::string image = ToString(PdfDeflate(pixels, 6));
  const std::string drawImage = "q 100 0 0 100 50 50 cm /I1 Do Q";
  const std::string imageDict =
      "/Type /XObject /Subtype /Image /Width 16 /Height 16 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode";
  return {
      {"tief", DeepTree(1000)},
      // Stray bytes between the digits, which the decoder skips and other readers refuse.
      {"hex", OnePage(Stream("/Filter /ASCIIHexDecode", Hex(kText) + " zz>"))},
      // A code above the next free one after a few sound ones.
      {"lzw", OnePage(Stream("/Filter /LZWDecode", std::string("\x80\x0b\x60\x50\x22\x0c\xff\xff\xff", 9)))},
      // A row of 536870913 colours: no reader forms it.
      {"farben", OnePage(Stream("/Filter /FlateDecode /DecodeParms << /Predictor 12 /Colors 536870913 >>", deflated))},
      {"spalten", OnePage(Stream("", drawImage),
                          {Stream(imageDict + " /DecodeParms << /Predictor 15 /Columns -1 /Colors 3 >>", image)},
                          "/XObject << /I1 5 0 R >>")},
      // The content stream runs into "endobj" with a length far past the file's end.
      {"ohne-ende", OnePage("<< /Length 99999 >>\nstream\n" + kText + "\n")},
      // A resource dictionary with a Parent key that leads to the page tree: part of the first page
      // to a reader checking the linearisation.
      {"eltern", OnePage(Stream("", drawImage), {Stream(imageDict, image)}, "/XObject << /I1 5 0 R /Parent 2 0 R >>")},
      // A stream typed /Page that the picture refers to: a stream, whose Parent leads to the tree.
      {"seitenstrom", OnePage(Stream("", drawImage), {Stream(imageDict + " /Extra [6 0 R]", image),
                                                     Stream("/Type /Page /Parent 2 0 R", "xyz")},
                              "/XObject << /I1 5 0 R >>")},
      // Content under a filter with the empty name: no reader decodes it.
      {"leerer-filter", OnePage(Stream("/Filter /", ToString(PdfDeflate(ToBytes(kText), 6))))},
      // The page tree names only objects the file does not have.
      {"unlesbar", MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [7 0 R 8 0 R] /Count 2 >>"}), true},
      {"abgeschnitten", OnePage(Stream("/Filter /FlateDecode", ToString(PdfDeflate(ToBytes(kText + "\n" + kText), 6)).substr(0, 20)))},
  };
}

int QpdfPages(const std::string& AFile) {
  return std::atoi(RunProgram({"qpdf", "--show-npages", AFile}).Output.c_str());
}

}  // namespace cli_damage_test

using namespace cli_damage_test;

TEST(CliDamage, WritersGiveSoundFilesWithAllPagesOrAGermanError) {
  ZEF_REQUIRE_TOOLS("qpdf");
  TTempDir dir;
  for (const TDamaged& f : DamagedFiles()) {
    const std::string in = dir.File(f.Name + ".pdf");
    WriteText(in, f.Pdf);
    for (const std::string command : {"--umwandeln", "--pfade", "--optimieren", "--linearisieren", "--pdfa"}) {
      SCOPED_TRACE(command + " " + f.Name);
      const std::string out = dir.File(f.Name + command + ".pdf");
      std::vector<std::string> argv = {ProgramPath(), command, in, out};
      if (command == "--pdfa") argv.push_back("2b");
      const TRunResult r = RunProgramApart(argv);
      if (f.NoPages) {
        EXPECT_EQ(r.ExitCode, 1) << r.Output;
        EXPECT_EQ(r.Output, command == "--linearisieren" ? "Fehler: Linearisieren: Dokument ohne Seiten.\n"
                                                         : "Fehler: Das Dokument hat keine lesbaren Seiten.\n");
        EXPECT_FALSE(std::filesystem::exists(out));
        continue;
      }
      if (r.ExitCode != 0 && !(command == "--pdfa" && r.ExitCode == 1 && std::filesystem::exists(out))) {
        // Refused: said in German, nothing left behind.
        EXPECT_EQ(r.ExitCode, 1) << r.Output;
        EXPECT_TRUE(r.Output.starts_with("Fehler: ")) << r.Output;
        EXPECT_FALSE(std::filesystem::exists(out));
        continue;
      }
      ASSERT_TRUE(std::filesystem::exists(out)) << r.Output;
      const TRunResult check = RunProgram({"qpdf", "--check", out});
      EXPECT_EQ(check.ExitCode, 0) << r.Output << "\n" << check.Output;
      if (command == "--linearisieren") {
        const TRunResult lin = RunProgram({"qpdf", "--check-linearization", out});
        EXPECT_EQ(lin.ExitCode, 0) << lin.Output;
      }
      EXPECT_EQ(QpdfPages(out), 1) << r.Output;
    }
  }
}
