// The writing commands over damage no data set of ours holds: a page tree a thousand levels
// deep, streams whose filters stop at damage (stray bytes, a bad code, predictor parameters
// that describe no row, a stream without "endstream"). A file a command reports as written must
// pass qpdf (and its linearisation check) and hold the input's pages; a file it cannot write
// soundly ends with a German error, exit 1 and no file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "app/services/zefPDFApp.Certs.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Filters.h"
#include "pdf/pki/zefPdf.CryptoPkcs12.h"
#include "pdf/pki/zefPdf.Signature.h"
#include "platform/rtl/zefRtl.SysUtils.h"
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

// A file of AObjects whose cross-reference offsets all miss: readers rebuild it by a scan.
std::string AllOffsetsWrong(const std::vector<std::string>& AObjects) {
  return std::regex_replace(MakePdf(AObjects), std::regex(R"(\d{10} 00000 n)"), "0000000003 00000 n");
}

// The one-page file with an incremental update of its page tree root (object 2) to AKids and
// ACount, with further objects AMore from number 5 on.
std::string UpdatedTree(const std::string& AKids, int ACount, const std::vector<std::string>& AMore = {}) {
  std::string pdf = OnePage(Stream("", kText));
  const std::string prev = pdf.substr(pdf.rfind("startxref\n") + 10);
  std::string xref = "xref\n";
  char row[32];
  for (size_t i = 0; i <= AMore.size(); ++i) {
    std::snprintf(row, sizeof row, "%010zu 00000 n \n", pdf.size());
    xref += std::to_string(i == 0 ? 2 : 4 + i) + " 1\n" + row;
    pdf += std::to_string(i == 0 ? 2 : 4 + i) + " 0 obj\n" +
           (i == 0 ? "<< /Type /Pages /Kids [" + AKids + "] /Count " + std::to_string(ACount) + " >>" : AMore[i - 1]) +
           "\nendobj\n";
  }
  const size_t at = pdf.size();
  return pdf + xref + "trailer\n<< /Size " + std::to_string(5 + AMore.size()) + " /Root 1 0 R /Prev " +
         std::to_string(std::stoul(prev)) + " >>\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
}

// Object 11 among ten more, whose header one inserted byte turns into "1x1 0 obj", in a file read
// by the scan: the catalog is object 1 and must stay so.
std::string InsertedByteInHeader() {
  std::vector<std::string> objs = {"<< /Type /Catalog /Pages 12 0 R >>"};
  for (int i = 2; i <= 11; ++i) objs.push_back("<< /Nummer " + std::to_string(i) + " >>");
  objs.push_back("<< /Type /Pages /Kids [13 0 R] /Count 1 >>");
  objs.push_back("<< /Type /Page /Parent 12 0 R /MediaBox [0 0 200 200] /Resources << " + kFont +
                 " >> /Contents 14 0 R >>");
  objs.push_back(Stream("", kText));
  std::string pdf = AllOffsetsWrong(objs);
  pdf.insert(pdf.find("\n11 0 obj") + 2, "x");
  return pdf;
}

// Deflated content whose "stream" keyword has a blank before its line end.
std::string BlankAfterStreamKeyword() {
  const std::string data = ToString(PdfDeflate(ToBytes(kText), 6));
  return OnePage("<< /Filter /FlateDecode /Length " + std::to_string(data.size()) + " >>\nstream \r\n" + data +
                 "\nendstream");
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
      // The page tree claims two pages and lists none.
      {"unlesbar", MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 2 >>"}), true},
      {"abgeschnitten", OnePage(Stream("/Filter /FlateDecode", ToString(PdfDeflate(ToBytes(kText + "\n" + kText), 6)).substr(0, 20)))},
      {"byte-im-kopf", InsertedByteInHeader()},
      {"stream-leerzeichen", BlankAfterStreamKeyword()},
      // An update whose tree names a page the file lacks: the earlier revision's page is read.
      {"leere-aenderung", UpdatedTree("7 0 R", 1)},
      // Read by the scan, a content array holding a dictionary.
      {"inhalt-kein-strom",
       AllOffsetsWrong({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << " + kFont +
                            " >> /Contents [4 0 R 5 0 R] >>",
                        Stream("", kText), "<< /Kein /Strom >>"})},
  };
}

int QpdfPages(const std::string& AFile) {
  return std::atoi(RunProgram({"qpdf", "--no-warn", "--show-npages", AFile}).Output.c_str());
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

// Odd files read as the other readers read them: the page count qpdf and pdfinfo give, the text
// pdftotext gives where it reads one, and our own text from the page we read.
TEST(CliDamage, OddFilesReadAsOtherReadersReadThem) {
  ZEF_REQUIRE_TOOLS("qpdf", "pdftotext", "pdfinfo");
  const struct {
    const char* Name;
    std::string Pdf;
    bool PeersReadText;  // pdftotext shows the page's text too
  } cases[] = {
      {"byte-im-kopf", InsertedByteInHeader(), true},
      {"stream-leerzeichen", BlankAfterStreamKeyword(), true},
      // The peers count the page the update names; the page read is the earlier revision's.
      {"leere-aenderung", UpdatedTree("7 0 R", 1), false},
  };
  TTempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string in = dir.File(std::string(c.Name) + ".pdf");
    WriteText(in, c.Pdf);
    EXPECT_EQ(QpdfPages(in), 1);
    EXPECT_NE(RunProgram({"pdfinfo", in}).Output.find("Pages:           1\n"), std::string::npos);
    const TRunResult ours = RunProgramApart({ProgramPath(), "--text", in});
    EXPECT_EQ(ours.ExitCode, 0) << ours.Output;
    EXPECT_NE(ours.Output.find("Hallo"), std::string::npos) << ours.Output;
    EXPECT_EQ(ours.Output.find("Datenstromlänge falsch"), std::string::npos) << ours.Output;
    if (c.PeersReadText) EXPECT_NE(RunProgramApart({"pdftotext", in, "-"}).Output.find("Hallo"), std::string::npos);
    const TRunResult info = RunProgramApart({ProgramPath(), "--info", in});
    EXPECT_NE(info.Output.find(" 1 Seiten"), std::string::npos) << info.Output;
  }
}

namespace cli_damage_test {

// Pages as qpdf's page walk and MuPDF's drawing count them.
int QpdfWalkPages(const std::string& AFile) {
  const std::string out = RunProgram({"qpdf", "--show-pages", AFile}).Output;
  int pages = 0;
  for (size_t at = 0; (at = out.find("\npage ", at)) != std::string::npos; ++at) ++pages;
  return pages + (out.starts_with("page ") ? 1 : 0);
}

int MutoolDrawnPages(const TTempDir& ADir, const std::string& AFile) {
  const std::string pattern = ADir.File("gezeichnet-%d.png");
  RunProgram({"mutool", "draw", "-r", "9", "-o", pattern, AFile});
  int pages = 0;
  while (std::filesystem::remove(ADir.File("gezeichnet-" + std::to_string(pages + 1) + ".png"))) ++pages;
  return pages;
}

}  // namespace cli_damage_test

// A kid of the page tree that names nothing the file holds as a page (a destroyed or free
// object, null, an object that is no dictionary) is a blank page to qpdf and MuPDF: it is a
// page here too, with the tree's size and a warning, so that the page after it stays page 3;
// every writer writes it as a page of its own. Null (direct or as object 0), which qpdf refuses
// and MuPDF does not, stays out.
TEST(CliDamage, KidsNamingNoPageAreBlankPagesAsOtherReadersCountThem) {
  ZEF_REQUIRE_TOOLS("qpdf", "mutool", "pdfinfo");
  const auto tree = [](const std::string& AKid, const std::string& ASixth, bool AFree = false) {
    std::string pdf = MakePdf({"<< /Type /Catalog /Pages 2 0 R >>",
                               "<< /Type /Pages /Kids [3 0 R " + AKid + " 4 0 R] /Count 3 /MediaBox [0 0 200 300] >>",
                               "<< /Type /Page /Parent 2 0 R >>",
                               "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 500] >>", "<< /Andere 1 >>", ASixth});
    if (AFree) {
      const size_t row = pdf.find("xref\n") + std::string("xref\n0 7\n").size() + 6 * 20;
      pdf.replace(row, 20, "0000000000 00001 f \n");
    }
    return pdf;
  };
  const struct {
    const char* Name;
    std::string Pdf;
    bool Page;  // the kid is a page
  } cases[] = {
      {"fehlt", tree("9 0 R", "null"), true},
      {"frei", tree("6 0 R", "<< /Type /Page >>", true), true},
      {"null-objekt", tree("6 0 R", "null"), true},
      {"zahl", tree("6 0 R", "42"), true},
      {"direkte-zahl", tree("42", "null"), true},
      {"direktes-null", tree("null", "null"), false},
      {"objekt-null", tree("0 0 R", "null"), false},
  };
  TTempDir dir;
  const std::string id = dir.File("id.p12");
  ZpCreateDigitalId("Test Signer", "Zef-Werk", "test@example.org", id, "geheim");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string in = dir.File(std::string(c.Name) + ".pdf");
    WriteText(in, c.Pdf);
    if (c.Page) {
      EXPECT_EQ(QpdfWalkPages(in), 3);
      EXPECT_EQ(MutoolDrawnPages(dir, in), 3);
    }
    const TRunResult info = RunProgramApart({ProgramPath(), "--info", in});
    EXPECT_EQ(info.ExitCode, 0) << info.Output;
    EXPECT_NE(info.Output.find(c.Page ? ", 3 Seiten" : ", 2 Seiten"), std::string::npos) << info.Output;
    EXPECT_EQ(info.Errors.find("Seite 2 fehlt in der Datei und wird leer gezeigt.") != std::string::npos, c.Page)
        << info.Errors;
    for (std::vector<std::string> argv : std::vector<std::vector<std::string>>{
             {"--optimieren", in, "aus"}, {"--pdfa", in, "aus", "2b"}, {"--signieren", in, "aus", id, "geheim"}}) {
      SCOPED_TRACE(argv[0]);
      const std::string out = dir.File(std::string(c.Name) + argv[0] + ".pdf");
      std::replace(argv.begin(), argv.end(), std::string("aus"), out);
      argv.insert(argv.begin(), ProgramPath());
      const TRunResult r = RunProgram(argv);
      ASSERT_EQ(r.ExitCode, 0) << r.Output;
      const TRunResult check = RunProgram({"qpdf", "--check", out});
      EXPECT_EQ(check.ExitCode, 0) << check.Output;
      EXPECT_EQ(check.Output.find("WARNING"), std::string::npos) << check.Output;
      EXPECT_EQ(QpdfWalkPages(out), c.Page ? 3 : 2);
      EXPECT_EQ(QpdfPages(out), c.Page ? 3 : 2);
      const std::string sizes = RunProgram({"pdfinfo", "-f", "1", "-l", "3", out}).Output;
      EXPECT_NE(sizes.find(c.Page ? "Page    2 size:  200 x 300 pts" : "Page    2 size:  400 x 500 pts"), std::string::npos)
          << sizes;
      if (c.Page) EXPECT_NE(sizes.find("Page    3 size:  400 x 500 pts"), std::string::npos) << sizes;
    }
  }
}

namespace cli_damage_test {

// The one-page file encrypted by qpdf with an empty user password, then its Encrypt dictionary
// replaced by an update: AEdit gets the dictionary's text and the first free object number and
// gives the new text and the objects to add from that number on.
using TEncryptEdit = std::function<std::pair<std::string, std::vector<std::string>>(const std::string&, int)>;
std::string EncryptedAndEdited(const TTempDir& ADir, const std::vector<std::string>& AKeyArgs, const TEncryptEdit& AEdit) {
  WriteText(ADir.File("klar.pdf"), OnePage(Stream("", kText)));
  std::vector<std::string> argv = {"qpdf", "--object-streams=disable", "--encrypt", "", ""};
  argv.insert(argv.end(), AKeyArgs.begin(), AKeyArgs.end());
  argv.insert(argv.end(), {"--", ADir.File("klar.pdf"), ADir.File("qpdf.pdf")});
  const TRunResult r = RunProgram(argv);
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  std::string pdf = ReadText(ADir.File("qpdf.pdf"));
  const std::string trailer = pdf.substr(pdf.rfind("trailer"));
  std::smatch m;
  const auto number = [&](const char* APattern) {
    EXPECT_TRUE(std::regex_search(trailer, m, std::regex(APattern))) << trailer;
    return std::stoi(m[1].str());
  };
  const int encrypt = number(R"(/Encrypt (\d+) 0 R)"), size = number(R"(/Size (\d+))"),
            prev = number(R"(startxref\s+(\d+))");
  const std::string head = "\n" + std::to_string(encrypt) + " 0 obj\n";
  const size_t at = pdf.find(head) + head.size();
  const auto [dict, more] = AEdit(pdf.substr(at, pdf.find("\nendobj", at) - at), size);
  std::string xref = "xref\n";
  pdf += "\n";
  for (size_t i = 0; i <= more.size(); ++i) {
    const int num = i == 0 ? encrypt : size + static_cast<int>(i) - 1;
    char row[32];
    std::snprintf(row, sizeof row, "%010zu 00000 n \n", pdf.size());
    xref += std::to_string(num) + " 1\n" + row;
    pdf += std::to_string(num) + " 0 obj\n" + (i == 0 ? dict : more[i - 1]) + "\nendobj\n";
  }
  std::string oldTrailer = trailer.substr(7, trailer.find("startxref") - 7);
  oldTrailer = std::regex_replace(oldTrailer, std::regex(R"(/Size \d+)"),
                                  "/Size " + std::to_string(size + static_cast<int>(more.size())));
  oldTrailer = oldTrailer.substr(0, oldTrailer.rfind(">>")) + " /Prev " + std::to_string(prev) + " >>";
  const size_t xrefAt = pdf.size();
  return pdf + xref + "trailer\n" + oldTrailer + "\nstartxref\n" + std::to_string(xrefAt) + "\n%%EOF\n";
}

}  // namespace cli_damage_test

// Every dictionary of the security handler may stand as an object of its own, and a crypt
// filter that StmF names may be missing from CF or have a method of no standard (qpdf reads
// such a file with AES and warns):
// the text reads, the page renders as the unencrypted one, and every writer gives a file qpdf
// accepts without a word, with the page's text.
TEST(CliDamage, EncryptDictionariesByReferenceOrWithoutTheirFilterAreReadAndWrittenWhole) {
  ZEF_REQUIRE_TOOLS("qpdf", "pdftotext");
  const struct {
    const char* Name;
    std::vector<std::string> KeyArgs;
    TEncryptEdit Edit;
  } cases[] = {
      {"r6-verweise", {"256"},
       [](const std::string& ADict, int AFree) {
         // CF and its crypt filter each an object of its own.
         std::smatch m;
         EXPECT_TRUE(std::regex_search(ADict, m, std::regex(R"(/CF << /StdCF (<<[^>]*>>) >>)"))) << ADict;
         const std::string dict = m.prefix().str() + "/CF " + std::to_string(AFree) + " 0 R" + m.suffix().str();
         return std::pair{dict, std::vector<std::string>{"<< /StdCF " + std::to_string(AFree + 1) + " 0 R >>", m[1].str()}};
       }},
      {"r4-ohne-filter", {"128", "--use-aes=y"},
       [](const std::string& ADict, int) {
         return std::pair{std::regex_replace(ADict, std::regex("/StmF /StdCF"), "/StmF /Fehlt"), std::vector<std::string>{}};
       }},
      // A crypt filter Length that gives no 128-bit key, which qpdf and poppler read with 128 bits.
      {"r4-laenge-48", {"128", "--use-aes=y"},
       [](const std::string& ADict, int) {
         const std::string dict = std::regex_replace(ADict, std::regex("/CFM /AESV2 /Length 16"), "/CFM /AESV2 /Length 48");
         EXPECT_NE(dict, ADict);
         return std::pair{dict, std::vector<std::string>{}};
       }},
      // A method of no standard, which qpdf reads as AES.
      {"r4-unbekannte-methode", {"128", "--use-aes=y"},
       [](const std::string& ADict, int) {
         return std::pair{std::regex_replace(ADict, std::regex("/CFM /AESV2"), "/CFM /Eigen"), std::vector<std::string>{}};
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempDir dir;
    const std::string in = dir.File("in.pdf");
    WriteText(in, EncryptedAndEdited(dir, c.KeyArgs, c.Edit));
    const TRunResult text = RunProgramApart({ProgramPath(), "--text", in});
    EXPECT_EQ(text.ExitCode, 0) << text.Output;
    EXPECT_NE(text.Output.find("Hallo"), std::string::npos) << text.Output;
    for (const char* file : {"klar.pdf", "in.pdf"}) {
      const TRunResult r = RunProgram({ProgramPath(), "--render", dir.File(file), "1", dir.File(std::string(file) + ".png")});
      EXPECT_EQ(r.ExitCode, 0) << r.Output;
    }
    EXPECT_EQ(ReadText(dir.File("in.pdf.png")), ReadText(dir.File("klar.pdf.png")));
    const std::string id = dir.File("id.p12");
    ZpCreateDigitalId("Test Signer", "Zef-Werk", "test@example.org", id, "geheim");
    // "aus" stands for the file written.
    const std::vector<std::vector<std::string>> writers = {
        {"--optimieren", in, "aus"},   {"--pfade", in, "aus"},
        {"--barrierefrei", in, "aus"}, {"--umwandeln", in, "aus"},
        {"--pdfa", in, "aus"},         {"--vergleichen", in, dir.File("klar.pdf"), "aus"},
        {"--signieren", in, "aus", id, "geheim"}};
    for (std::vector<std::string> argv : writers) {
      SCOPED_TRACE(argv[0]);
      const std::string out = dir.File(argv[0].substr(2) + ".pdf");
      std::replace(argv.begin(), argv.end(), std::string("aus"), out);
      argv.insert(argv.begin(), ProgramPath());
      const TRunResult r = RunProgram(argv);
      ASSERT_TRUE(std::filesystem::exists(out)) << r.Output;
      EXPECT_LE(r.ExitCode, 1) << r.Output;
      const TRunResult check = RunProgram({"qpdf", "--check", out});
      EXPECT_EQ(check.ExitCode, 0) << check.Output;
      EXPECT_EQ(check.Output.find("WARNING"), std::string::npos) << check.Output;
      // The outlines of --pfade and the report of --vergleichen carry no text of the page.
      if (argv[1] == "--pfade" || argv[1] == "--vergleichen") continue;
      const TRunResult pages = RunProgram({"pdftotext", out, "-"});
      EXPECT_NE(pages.Output.find("Hallo"), std::string::npos) << pages.Output;
    }
  }
}

// A command that has no page to work on says so and exits 1, whatever it would write, print
// or check; none leaves a file behind.
// An update that empties the tree soundly (Kids [] and Count 0) leaves no pages either: the
// earlier revision is read only where the tree claims pages it does not hold.
TEST(CliDamage, EveryCommandOnPagesRefusesAFileWithoutPages) {
  TTempDir dir;
  for (const std::string& pdf :
       {MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 2 >>"}),
        UpdatedTree("", 0)}) {
    const std::string in = dir.File("ohne-seiten.pdf"), out = dir.File("aus");
    WriteText(in, pdf);
    const std::vector<std::vector<std::string>> commands = {
        {"--text", in},
        {"--render", in, "1", out + ".png"},
        {"--zugferd", in, dir.File("rechnung.xml"), out + ".pdf"},
        {"--barrierefrei", in, out + ".pdf"},
        {"--umwandeln", in, out + ".png"},
        {"--umwandeln", in, out + ".txt"},
        {"--vergleichen", in, in, out + ".pdf"},
        {"--optimieren", in, out + ".pdf"},
        {"--preflight", in},
        {"--pdfx", in, out + ".pdf"},
        {"--pfade", in, out + ".pdf"},
        {"--ocr", in, out + ".pdf"},
        {"--erfassen", in, out + ".json"},
        {"--signieren", in, out + ".pdf", dir.File("id.p12"), "geheim"},
        {"--pdfua", in},
        {"--pdfa", in, out + ".pdf"},
    };
    for (std::vector<std::string> argv : commands) {
      SCOPED_TRACE(argv[0] + " " + argv.back());
      argv.insert(argv.begin(), ProgramPath());
      const TRunResult r = RunProgramApart(argv);
      EXPECT_EQ(r.ExitCode, 1) << r.Output;
      EXPECT_EQ(r.Output, "Fehler: Das Dokument hat keine lesbaren Seiten.\n");
      for (const char* ext : {".png", ".pdf", ".txt", ".json", "-1.png"})
        EXPECT_FALSE(std::filesystem::exists(out + ext)) << ext;
    }
  }
}

// A damaged file is signed as the file written whole: what is signed is what every reader sees.
// qpdf accepts the signed copy, poppler reads the input's text from it, and the verification
// confirms the content. Damage met only lazily counts too: only the content stream's offset is
// wrong there, which signing itself never reads. Signed over the damaged bytes instead (the
// signature revision appended to them, its Prev into the damaged table), no content is confirmed.
// A page tree whose /Count lies is written right before the signature revision, with a warning,
// so that every reader counts the signed page; signed over the lying tree, no content is
// confirmed either. Content that names no stream after a repair is dropped from the signed copy
// and from the comparison report, as from every other writer.
TEST(CliDamage, ADamagedFileIsSignedWrittenWhole) {
  ZEF_REQUIRE_TOOLS("qpdf", "pdftotext");
  TTempDir dir;
  const std::string id = dir.File("id.p12");
  ZpCreateDigitalId("Test Signer", "Zef-Werk", "test@example.org", id, "geheim");
  const std::string good = OnePage(Stream("", kText));
  const size_t content = good.find("\n4 0 obj") + 1;
  char wrong[32];
  std::snprintf(wrong, sizeof wrong, "%010zu 00000 n", content);
  const struct {
    const char* Name;
    std::string Pdf;
    bool PeersReadText;  // poppler reads the page's text from the input too
  } inputs[] = {
      {"alle-offsets", std::regex_replace(good, std::regex(R"(\d{10} 00000 n)"), "0000000003 00000 n"), true},
      {"inhalt-offset", std::regex_replace(good, std::regex(wrong), "0000000009 00000 n"), true},
      {"count-luegt", std::regex_replace(good, std::regex("/Count 1"), "/Count 0"), false},
      {"inhalt-kein-strom", DamagedFiles().back().Pdf, false},
  };
  for (const auto& input : inputs) {
    SCOPED_TRACE(input.Name);
    const std::string in = dir.File(std::string(input.Name) + ".pdf"), out = dir.File(std::string(input.Name) + "-s.pdf");
    WriteText(in, input.Pdf);
    const TRunResult r = RunProgram({ProgramPath(), "--signieren", in, out, id, "geheim"});
    ASSERT_EQ(r.ExitCode, 0) << r.Output;
    if (input.Name == std::string("count-luegt"))
      EXPECT_NE(r.Output.find("Seitenbaum: /Count 0 in Objekt 2, aber 1 Seiten darunter."), std::string::npos) << r.Output;
    const std::string compared = dir.File(std::string(input.Name) + "-v.pdf");
    const TRunResult v = RunProgram({ProgramPath(), "--vergleichen", in, in, compared});
    EXPECT_EQ(v.ExitCode, 0) << v.Output;
    for (const std::string& written : {out, compared}) {
      const TRunResult check = RunProgram({"qpdf", "--check", written});
      EXPECT_EQ(check.ExitCode, 0) << check.Output;
      EXPECT_EQ(check.Output.find("WARNING"), std::string::npos) << written << "\n" << check.Output;
    }
    EXPECT_EQ(QpdfPages(out), 1);
    const std::string text = RunProgramApart({"pdftotext", out, "-"}).Output;
    EXPECT_NE(text.find("Hallo"), std::string::npos) << text;
    if (input.PeersReadText) EXPECT_EQ(RunProgramApart({"pdftotext", in, "-"}).Output, text);
    const TRunResult verified = RunProgram({ProgramPath(), "--signaturen", out});
    EXPECT_NE(verified.Output.find("Dokumentinhalt unverändert: ja"), std::string::npos) << verified.Output;
  }

  TpdfPkcs12 pkcs12;
  const TpdfSigner signer = ZpFileSigner(id, "geheim", pkcs12);
  auto damaged = TpdfDocument::LoadFromBytes(ToBytes(inputs[1].Pdf));
  ASSERT_FALSE(damaged->Repaired());
  WriteAllBytes(dir.File("ueber-schaden.pdf"), PdfSignDocument(damaged.get(), signer, TpdfSignOptions::Default()));
  pkcs12.FreeCertificates();
  const TRunResult over = RunProgram({ProgramPath(), "--signaturen", dir.File("ueber-schaden.pdf")});
  EXPECT_NE(over.Output.find("Dokumentinhalt unverändert: NEIN"), std::string::npos) << over.Output;
  EXPECT_EQ(over.ExitCode, 1) << over.Output;

  auto lying = TpdfDocument::LoadFromBytes(ToBytes(inputs[2].Pdf));
  WriteAllBytes(dir.File("ueber-count.pdf"), PdfSignDocument(lying.get(), ZpFileSigner(id, "geheim", pkcs12),
                                                             TpdfSignOptions::Default()));
  pkcs12.FreeCertificates();
  ASSERT_EQ(QpdfPages(dir.File("ueber-count.pdf")), 0);
  const TRunResult overCount = RunProgram({ProgramPath(), "--signaturen", dir.File("ueber-count.pdf")});
  EXPECT_NE(overCount.Output.find("Dokumentinhalt unverändert: NEIN"), std::string::npos) << overCount.Output;
  EXPECT_NE(overCount.Output.find("/Count 0, hält aber 1 Seiten"), std::string::npos) << overCount.Output;
}
