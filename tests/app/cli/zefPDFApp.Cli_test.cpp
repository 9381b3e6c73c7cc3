#include "app/cli/zefPDFApp.Cli.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "pdf/text/zefPdf.Text.h"
#include "platform/rtl/zefRtl.Files.h"
#include "tests/common/TestSupport.h"

namespace {

using zef::test::RunProgram;

TEST(Cli, ArgumentsAndOptions) {
  ZpRunCli({"zefPDF", "--nothing", "--report=\"a b.txt\"", "in.pdf", "-", "--Out=x", "second", "--report=later"});
  EXPECT_EQ(ZpCliArg(0), "--nothing");
  EXPECT_EQ(ZpCliArg(1), "in.pdf");
  EXPECT_EQ(ZpCliArg(2), "-");
  EXPECT_EQ(ZpCliArg(3), "second");
  EXPECT_EQ(ZpCliArg(4), "");
  EXPECT_EQ(ZpCliOption("report"), "a b.txt");
  EXPECT_EQ(ZpCliOption("OUT"), "x");
  EXPECT_EQ(ZpCliOption("password"), "");
}

TEST(Cli, OnlyCommandsStartABatchRun) {
  EXPECT_FALSE(ZpRunCli({"zefPDF"}));
  EXPECT_FALSE(ZpRunCli({"zefPDF", "file.pdf"}));
  EXPECT_FALSE(ZpRunCli({"zefPDF", "--selftest"}));
  EXPECT_FALSE(ZpRunCli({"zefPDF", "--screenshots"}));
  EXPECT_FALSE(ZpRunCli({"zefPDF", "--help=1"}));
  EXPECT_TRUE(ZpRunCli({"zefPDF", "--druckerwache"}));
  EXPECT_EQ(ZpCliExitCode(), 0);
  EXPECT_TRUE(ZpRunCli({"zefPDF", "--HELP"}));
  EXPECT_EQ(ZpCliExitCode(), 0);
}

// The program itself: output, exit codes and the result file.
TEST(Cli, ProgramRuns) {
  zef::test::TTempDir dir;
  auto help = RunProgram({zef::test::ProgramPath(), "--help", "--out=" + dir.File("help.txt")});
  EXPECT_EQ(help.ExitCode, 0);
  EXPECT_EQ(help.Output.rfind("zefPDF – Befehle: --validate, --convert,", 0), 0u) << help.Output;
  EXPECT_EQ(std::count(help.Output.begin(), help.Output.end(), '\n'), 1);
  std::string file = zef::test::ReadText(dir.File("help.txt"));
  EXPECT_EQ(file, "\xEF\xBB\xBF" + help.Output);

  // Without a command the windowed program starts; without any display it cannot. Its own cache
  // folder: a window that another test runs at the same time would take the start over.
  auto none = RunProgram({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM=xcb",
                          "XDG_CACHE_HOME=" + dir.File("cache"), zef::test::ProgramPath()});
  EXPECT_NE(none.ExitCode, 0);
  EXPECT_EQ(none.Output.find("zefPDF – Befehle:"), std::string::npos) << none.Output;

  auto watch = RunProgram({zef::test::ProgramPath(), "--druckerwache"});
  EXPECT_EQ(watch.ExitCode, 0);
  EXPECT_EQ(watch.Output, "");

  // "--out=" with an empty value writes no file.
  auto empty = RunProgram({zef::test::ProgramPath(), "--help", "--out="});
  EXPECT_EQ(empty.ExitCode, 0);
}

TEST(Cli, FailingCommandStillWritesResultFile) {
  zef::test::TTempDir dir;
  auto r = RunProgram({zef::test::ProgramPath(), "--text", dir.File("missing.pdf"), "--out=" + dir.File("r.txt")});
  EXPECT_EQ(r.ExitCode, 1);
  std::string file = zef::test::ReadText(dir.File("r.txt"));
  ASSERT_GE(file.size(), 3u);
  EXPECT_EQ(file.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_EQ(file.substr(3, 8), "Fehler: ");
  EXPECT_EQ(file.back(), '\n');
}

}  // namespace

namespace {

using zef::test::HaveProgram;
using zef::test::TTempDir;

// A two-page PDF with German text written by ghostscript.
std::string MakeGhostscriptPdf(const TTempDir& dir) {
  std::string ps = dir.File("t.ps"), pdf = dir.File("t.pdf");
  zef::test::WriteText(ps,
                       "%!PS\n"
                       "/reencode { findfont dup length dict begin { 1 index /FID ne { def } { pop pop } ifelse } "
                       "forall /Encoding ISOLatin1Encoding def currentdict end definefont pop } def\n"
                       "/TR /Times-Roman reencode /TR findfont 12 scalefont setfont\n"
                       "72 700 moveto (Gr\\374\\337e aus K\\366ln) show\n"
                       "72 680 moveto (\\304pfel und \\334bermut) show showpage\n"
                       "72 700 moveto (Zweite Seite: Stra\\337e) show showpage\n");
  auto r = RunProgram({"ps2pdf", ps, pdf});
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  return pdf;
}

std::vector<std::string> Words(const std::string& s) {
  std::vector<std::string> w;
  std::string cur;
  for (char c : s) {
    if (c == ' ' || c == '\n' || c == '\f' || c == '\r') {
      if (!cur.empty()) w.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) w.push_back(cur);
  return w;
}

TEST(CliText, SameWordsAsPdftotext) {
  ZEF_REQUIRE_TOOLS("ps2pdf", "pdftotext");
  TTempDir dir;
  std::string pdf = MakeGhostscriptPdf(dir);
  auto ours = RunProgram({zef::test::ProgramPath(), "--text", pdf, "--out=" + dir.File("text.txt")});
  ASSERT_EQ(ours.ExitCode, 0) << ours.Output;
  auto theirs = RunProgram({"pdftotext", "-raw", "-enc", "UTF-8", pdf, "-"});
  ASSERT_EQ(theirs.ExitCode, 0);
  EXPECT_EQ(Words(ours.Output), Words(theirs.Output));
  EXPECT_NE(ours.Output.find("Grüße aus Köln"), std::string::npos);
  EXPECT_NE(ours.Output.find('\f'), std::string::npos);  // pages are separated by a form feed
  EXPECT_EQ(zef::test::ReadText(dir.File("text.txt")), "\xEF\xBB\xBF" + ours.Output);
}

// One form of 22,800 text lines drawn 10,000 times stays within the operator budget and once
// made 6 GB of characters. The page's text is cut at the glyph limit with a warning, the next page
// still gives its text, and the program's peak memory (its own, from wait4) stays below 512 MB.
TEST(CliText, TenThousandFoldFormIsCutAndStaysSmall) {
  zef::test::TTempDir dir;
  // The lines are 0.03 pt apart, so that all of them lie on the page (text off it is left out).
  std::string form = "BT /F1 6 Tf 20 800 Td 0.03 TL\n";
  for (int i = 0; i < 22800; ++i) form += "(Zeile " + std::to_string(100000 + i) + " mit etwas Text) '\n";
  form += "ET";
  std::string draws;
  for (int i = 0; i < 10000; ++i) draws += "/Fm Do\n";
  const std::string after = "BT /F1 12 Tf 72 700 Td (Danach) Tj ET";
  auto stream = [](const std::string& dict, const std::string& data) {
    return "<<" + dict + " /Length " + std::to_string(data.size()) + ">>stream\n" + data + "\nendstream";
  };
  zef::test::WriteText(
      dir.File("fold.pdf"),
      zef::test::MakePdf(
          {"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R 7 0 R] /Count 2>>",
           "<</Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources <</XObject <</Fm 5 0 R>> >> /Contents 4 0 R>>",
           stream("", draws),
           stream("/Type /XObject /Subtype /Form /BBox [0 0 595 842] /Resources <</Font <</F1 6 0 R>> >>", form),
           "<</Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding>>",
           "<</Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources <</Font <</F1 6 0 R>> >> /Contents 8 0 R>>",
           stream("", after)}));
  // The peak through time(1): a spawned child that execs keeps the spawning test process's own
  // peak as its maximum resident size, while time's child starts from time's small one.
  ZEF_REQUIRE_FILES("/usr/bin/time");
  auto r = RunProgram({"/usr/bin/time", "-f", "zef-peak-kb %M", zef::test::ProgramPath(), "--text", dir.File("fold.pdf")});
  EXPECT_TRUE(zef::test::NoHang(zef::test::CpuSeconds() - r.CpuSeconds));
  ASSERT_EQ(r.ExitCode, 0) << r.Output.substr(0, 200);
  const size_t peakAt = r.Output.rfind("zef-peak-kb ");
  ASSERT_NE(peakAt, std::string::npos) << r.Output.substr(r.Output.size() > 200 ? r.Output.size() - 200 : 0);
  EXPECT_LT(std::stoll(r.Output.substr(peakAt + 12)), 512 * 1024);
  EXPECT_NE(r.Output.find("Warnung: Seite 1: Text gekürzt"), std::string::npos);
  EXPECT_NE(r.Output.find("\fDanach"), std::string::npos);
  // The work done is the limit's: no more characters than a page may hold (plus line feeds).
  const size_t lines = size_t(std::count(r.Output.begin(), r.Output.end(), '\n'));
  EXPECT_LT(r.Output.size() - lines, size_t(TpdfTextLimits::kMaxPageGlyphs) + 200);
  EXPECT_GT(r.Output.size(), size_t(TpdfTextLimits::kMaxPageGlyphs) / 2);
}

// A file past the size that is copied through the disk: a page with a 10 MB picture. The copy
// is read back from a private temporary file, which is gone afterwards; the result is whole.
TEST(CliOptimize, LargeFileIsCopiedThroughTheDisk) {
  ZEF_REQUIRE_TOOLS("qpdf");
  TTempDir dir;
  constexpr int kSide = 1900;
  std::string pixels(static_cast<size_t>(kSide) * kSide * 3, '\0');
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<char>((i / 3 % kSide + i / 3 / kSide) & 0xFF);
  const std::string content = "q 400 0 0 400 50 100 cm /Bild Do Q BT /F1 12 Tf 50 60 Td (Grosse Seite) Tj ET";
  zef::test::WriteText(
      dir.File("gross.pdf"),
      zef::test::MakePdf({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R] /Count 1>>",
                          "<</Type /Page /Parent 2 0 R /MediaBox [0 0 500 550] /Contents 4 0 R"
                          " /Resources <</Font <</F1 5 0 R>> /XObject <</Bild 6 0 R>>>>>>",
                          "<</Length " + std::to_string(content.size()) + ">>stream\n" + content + "\nendstream",
                          "<</Type /Font /Subtype /Type1 /BaseFont /Helvetica>>",
                          "<</Type /XObject /Subtype /Image /Width " + std::to_string(kSide) + " /Height " +
                              std::to_string(kSide) + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Length " +
                              std::to_string(pixels.size()) + ">>stream\n" + pixels + "\nendstream"}));
  // A temporary folder of the run's own: the shared one may hold other processes' copies meanwhile.
  const std::string tmp = dir.File("tmp");
  std::filesystem::create_directory(tmp);
  auto leftovers = [&] {
    size_t n = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(tmp, ec))
      if (e.path().filename().string().starts_with("optimieren-")) ++n;
    return n;
  };
  auto r = RunProgram({"env", "TMPDIR=" + tmp, zef::test::ProgramPath(), "--optimieren", dir.File("gross.pdf"),
                       dir.File("klein.pdf")});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_NE(r.Output.find("Bilder verkleinert: 1"), std::string::npos) << r.Output;
  EXPECT_EQ(leftovers(), 0u);
  auto check = RunProgram({"qpdf", "--check", dir.File("klein.pdf")});
  EXPECT_EQ(check.ExitCode, 0) << check.Output;
  EXPECT_LT(std::filesystem::file_size(dir.File("klein.pdf")), std::filesystem::file_size(dir.File("gross.pdf")) / 20);
  auto text = RunProgram({zef::test::ProgramPath(), "--text", dir.File("klein.pdf")});
  EXPECT_NE(text.Output.find("Grosse Seite"), std::string::npos) << text.Output;
}

TEST(CliText, FailuresGiveOneErrorLine) {
  ZEF_REQUIRE_TOOLS("qpdf");
  TTempDir dir;
  zef::test::WriteText(dir.File("plain.pdf"),
                       zef::test::MakePdf({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R] /Count 1>>",
                                           "<</Type /Page /Parent 2 0 R /MediaBox [0 0 200 200]>>"}));
  auto enc = RunProgram({"qpdf", "--encrypt", "geheim", "besitzer", "256", "--", dir.File("plain.pdf"),
                         dir.File("enc.pdf")});
  ASSERT_EQ(enc.ExitCode, 0) << enc.Output;
  zef::test::WriteText(dir.File("kein.pdf"), "Das ist kein PDF und kein XML.");
  struct {
    std::vector<std::string> args;
    const char* expect;
  } cases[] = {
      {{dir.File("fehlt.pdf")}, "Fehler: Datei "},
      {{dir.File("kein.pdf")}, "Fehler: "},
      {{dir.File("enc.pdf")}, "Fehler: "},
      {{dir.File("enc.pdf"), "--password=falsch"}, "Fehler: "},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {zef::test::ProgramPath(), "--text"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    argv.push_back("--out=" + dir.File("r.txt"));
    auto r = RunProgram(argv);
    EXPECT_EQ(r.ExitCode, 1) << c.args[0];
    EXPECT_EQ(r.Output.rfind(c.expect, 0), 0u) << r.Output;
    EXPECT_EQ(std::count(r.Output.begin(), r.Output.end(), '\n'), 1) << r.Output;
    EXPECT_EQ(zef::test::ReadText(dir.File("r.txt")), "\xEF\xBB\xBF" + r.Output);
  }
  auto ok = RunProgram({zef::test::ProgramPath(), "--text", dir.File("enc.pdf"), "--password=geheim"});
  EXPECT_EQ(ok.ExitCode, 0) << ok.Output;
}

// "--ocr" without an output stops before it opens the input or starts the recognition.
TEST(CliOcr, MissingOutputIsToldAtOnce) {
  TTempDir dir;
  for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{dir.File("fehlt.pdf")}}) {
    std::vector<std::string> argv = {zef::test::ProgramPath(), "--ocr"};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto r = RunProgram(argv);
    EXPECT_EQ(r.ExitCode, 2) << r.Output;
    EXPECT_EQ(r.Output, "Aufruf: --ocr <eingabe.pdf> <ausgabe.pdf> [sprachen]\n");
  }
}

}  // namespace

namespace {

// "--render": page 2 at 144 dpi, the default page at 96 dpi, and a missing file.
TEST(CliRender, WritesPngAndResultLine) {
  zef::test::TTempDir dir;
  const std::string content = "1 0 0 rg 0 0 100 50 re f";
  const std::string stream = "<</Length " + std::to_string(content.size()) + ">>stream\n" + content + "\nendstream";
  zef::test::WriteText(dir.File("in.pdf"),
                       zef::test::MakePdf({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R 5 0 R] /Count 2>>",
                                           "<</Type /Page /Parent 2 0 R /MediaBox [0 0 72 36] /Contents 4 0 R>>", stream,
                                           "<</Type /Page /Parent 2 0 R /MediaBox [0 0 100 50] /Contents 4 0 R>>"}));
  auto r = RunProgram({zef::test::ProgramPath(), "--render", dir.File("in.pdf"), "2", dir.File("p2.jpg"), "144"});
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_EQ(r.Output, "geschrieben: " + dir.File("p2.jpg") + " (200 x 100)\n");
  // PNG whatever the extension.
  EXPECT_EQ(zef::test::ReadText(dir.File("p2.jpg")).substr(1, 3), "PNG");
  auto d = RunProgram({zef::test::ProgramPath(), "--render", dir.File("in.pdf"), "", dir.File("p1.png")});
  EXPECT_EQ(d.ExitCode, 0) << d.Output;
  EXPECT_EQ(d.Output, "geschrieben: " + dir.File("p1.png") + " (96 x 48)\n");
  auto bad = RunProgram({zef::test::ProgramPath(), "--render", dir.File("missing.pdf"), "1", dir.File("x.png")});
  EXPECT_NE(bad.ExitCode, 0);
  EXPECT_FALSE(std::filesystem::exists(dir.File("x.png")));
  // Resolutions no page image can have: a German error, exit 1 and no file (0 dpi once gave a
  // 1 x 1 picture and exit 0). 10,000,000 dpi makes a 72-point page 10,000,000 pixels wide.
  const std::pair<const char*, const char*> resolutions[] = {
      {"0", "Fehler: Ungültige Auflösung: 0 dpi.\n"},
      {"-72", "Fehler: Ungültige Auflösung: -72 dpi.\n"},
      {"10000000", "Fehler: Seitenbild mit 10000000 × 5000000 Pixeln ist zu groß (höchstens 32767 Pixel je Seite).\n"},
  };
  for (const auto& [dpi, message] : resolutions) {
    auto r = RunProgram({zef::test::ProgramPath(), "--render", dir.File("in.pdf"), "1", dir.File("r.png"), dpi});
    EXPECT_EQ(r.ExitCode, 1) << dpi;
    EXPECT_EQ(r.Output, message);
    EXPECT_FALSE(std::filesystem::exists(dir.File("r.png"))) << dpi;
  }
}

// The header of a crafted TIFF whose width times height passes 2^63 (JPEG-compressed CMYK): once
// a heap overflow in the conversion, now the reader's German error, exit 1 and no output file.
TEST(CliConvert, TiffWhoseSizeWrapsIsRefused) {
  zef::test::TTempDir dir;
  std::string f = {'I', 'I', 0x2A, 0, 8, 0, 0, 0};
  auto u16 = [&](uint32_t v) { f += char(v & 0xFF), f += char(v >> 8); };
  auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  const std::pair<uint16_t, uint32_t> tags[] = {{256, 4294836226u}, {257, 2147549185u}, {258, 8}, {259, 7},
                                                {262, 5}, {273, 122}, {277, 4}, {278, 8}, {279, 16}};
  u16(9);
  for (const auto& [id, v] : tags) u16(id), u16(4), u32(1), u32(v);
  u32(0);
  f += std::string(16, '\xFF');
  zef::test::WriteText(dir.File("gross.tif"), f);
  auto r = RunProgram({zef::test::ProgramPath(), "--umwandeln", dir.File("gross.tif"), dir.File("gross.pdf")});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_EQ(r.Output, "Fehler: TIFF: Bild zu groß (4294836226 x 2147549185 Pixel).\n");
  EXPECT_FALSE(std::filesystem::exists(dir.File("gross.pdf")));
}

// The program links the user-interface layer, yet its batch mode needs no display.
TEST(CliHeadless, RunsWithoutDisplay) {
  ZEF_REQUIRE_TOOLS("env");
  auto r = RunProgram({"env", "-u", "QT_QPA_PLATFORM", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY",
                       zef::test::ProgramPath(), "--help"});
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_NE(r.Output.find("zefPDF – Befehle:"), std::string::npos) << r.Output;
}

}  // namespace

namespace {

// The shared objects the dynamic loader maps for one run of the program, by file name.
std::vector<std::string> MappedLibraries(const std::vector<std::string>& AArgs, zef::test::TRunResult& AResult) {
  std::vector<std::string> argv = {"env", "LD_DEBUG=files", zef::test::ProgramPath()};
  argv.insert(argv.end(), AArgs.begin(), AArgs.end());
  AResult = RunProgram(argv);
  std::vector<std::string> files;
  for (size_t at = AResult.Output.find("file="); at != std::string::npos; at = AResult.Output.find("file=", at + 1)) {
    const size_t end = AResult.Output.find_first_of(" \n", at);
    const std::string path = AResult.Output.substr(at + 5, end - at - 5);
    files.push_back(path.substr(path.find_last_of('/') + 1));
  }
  return files;
}

// Every command but the printer watch starts on the engine alone: "--help", "--text", "--info"
// and "--signaturen" of an unsigned file map neither Qt, Tesseract, libcurl, xmlsec nor the window
// module, nor cairo, which loads at the first drawing; libcurl comes at the first request. The
// printer watch loads the module at its start, which shows that the loader's report sees what
// is loaded late.
TEST(CliLightStart, HelpAndTextLeaveTheWindowModuleUnloaded) {
  ZEF_REQUIRE_TOOLS("env");
  zef::test::TTempDir dir;
  const std::string content = "BT /F1 12 Tf 10 20 Td (Hallo) Tj ET";
  zef::test::WriteText(
      dir.File("one.pdf"),
      zef::test::MakePdf({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R] /Count 1>>",
                          "<</Type /Page /Parent 2 0 R /MediaBox [0 0 200 50] /Contents 4 0 R"
                          " /Resources <</Font <</F1 5 0 R>>>>>>",
                          "<</Length " + std::to_string(content.size()) + ">>stream\n" + content + "\nendstream",
                          "<</Type /Font /Subtype /Type1 /BaseFont /Helvetica>>"}));
  const char* const kHeavy[] = {"libQt6", "libtesseract", "libcurl", "libxmlsec1", "libzefPDFWindow", "libcairo",
                                "libicui18n"};
  auto heavyIn = [&](const std::vector<std::string>& AFiles) {
    std::string found;
    for (const std::string& f : AFiles)
      for (const char* h : kHeavy)
        if (f.starts_with(h)) found += f + " ";
    return found;
  };
  const std::vector<std::vector<std::string>> light = {
      {"--help"}, {"--text", dir.File("one.pdf")}, {"--info", dir.File("one.pdf")}, {"--signaturen", dir.File("one.pdf")},
      {"--hilfefrage", "Wie geht es dir? || gut", "--sprache=de"}};
  for (const auto& args : light) {
    zef::test::TRunResult r;
    const std::vector<std::string> files = MappedLibraries(args, r);
    EXPECT_EQ(r.ExitCode, 0) << args[0] << r.Output;
    EXPECT_GT(files.size(), 2u) << args[0];  // the loader did report
    EXPECT_EQ(heavyIn(files), "") << args[0];
#ifdef ZEF_LAZY_STUBS
    // Crypto, archives, Unicode tables, regular expressions and the image codecs load at their
    // first call; the help, a page's text and the file's facts call none of them.
    if (args[0] != "--signaturen" && args[0] != "--hilfefrage")
      for (const std::string& f : files)
        for (const char* lazy : {"libcrypto", "libzip", "libicuuc", "libpcre2", "libpng16", "libjpeg"})
          EXPECT_FALSE(f.starts_with(lazy)) << args[0] << ": " << f;
#endif
#ifdef ZEF_STATIC_CXX_PROGRAM
    // The program carries the C++ library parts it calls: mapping the shared one whole cost a
    // megabyte of every start's memory.
    if (args[0] == "--help" || args[0] == "--text")
      for (const std::string& f : files) EXPECT_FALSE(f.starts_with("libstdc++")) << args[0] << ": " << f;
#endif
  }
  zef::test::TRunResult text;
  MappedLibraries({"--text", dir.File("one.pdf")}, text);
  EXPECT_NE(text.Output.find("Hallo"), std::string::npos) << text.Output;

  // A command that reaches the network maps libcurl at its first request, and no window.
  std::filesystem::create_directories(dir.File("cfg"));
  zef::test::WriteText(dir.File("cfg/settings.json"), "{\"eutl.address\": \"http://127.0.0.1:9/lotl.xml\"}");
  zef::test::TRunResult eu;
  const std::string net =
      heavyIn(MappedLibraries({"--eu-vertrauensliste", dir.File("eu.pem"), "--config=" + dir.File("cfg")}, eu));
  EXPECT_EQ(eu.ExitCode, 1) << eu.Output;
  EXPECT_NE(net.find("libcurl.so.4"), std::string::npos) << net;
  std::string others = net;
  for (size_t at; (at = others.find("libcurl.so.4 ")) != std::string::npos;) others.erase(at, 13);
  EXPECT_EQ(others, "") << net;

  zef::test::TRunResult watch;
  const std::string heavy = heavyIn(MappedLibraries({"--druckerwache"}, watch));
  EXPECT_EQ(watch.ExitCode, 0) << watch.Output;
  EXPECT_NE(heavy.find("libzefPDFWindow.so"), std::string::npos) << heavy;
  EXPECT_NE(heavy.find("libQt6Core"), std::string::npos) << heavy;
  // Text recognition and XML signatures are modules of their own, loaded at their first use.
  EXPECT_EQ(heavy.find("libtesseract"), std::string::npos) << heavy;
  EXPECT_EQ(heavy.find("libxmlsec1"), std::string::npos) << heavy;
}

// A copy of the program without its window module still runs the light commands; any other
// start names the missing module and ends with 1 instead of failing at the loader.
TEST(CliLightStart, MissingWindowModuleIsNamed) {
  zef::test::TTempDir dir;
  const std::string copy = dir.File("zefPDF");
  std::filesystem::copy_file(zef::test::ProgramPath(), copy);
  std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
  auto help = RunProgram({copy, "--help"});
  EXPECT_EQ(help.ExitCode, 0) << help.Output;
  EXPECT_EQ(help.Output.rfind("zefPDF – Befehle:", 0), 0u) << help.Output;
  auto watch = RunProgram({copy, "--druckerwache"});
  EXPECT_EQ(watch.ExitCode, 1);
  EXPECT_NE(watch.Output.find("libzefPDFWindow.so fehlt."), std::string::npos) << watch.Output;
  EXPECT_NE(watch.Output.find(dir.File("libzefPDFWindow.so") + "; "), std::string::npos) << watch.Output;
}

}  // namespace

namespace {

// Every command word, written in capitals, run by the program: its exit code, its one
// "Fehler:" line where the input is missing, and the "--out=" file holding the same lines.
TEST(CliCommands, EveryCommandWord) {
  zef::test::TTempDir dir;
  const std::string missing = dir.File("fehlt.pdf");
  // Nothing of the run may reach the network: the EU list's address is a closed local port.
  std::filesystem::create_directories(dir.File("cfg"));
  zef::test::WriteText(dir.File("cfg/settings.json"), "{\"eutl.address\": \"https://127.0.0.1:9/lotl.xml\"}");
  const std::string config = "--config=" + dir.File("cfg");
  struct TRow {
    std::vector<std::string> Args;
    int Code;
    std::string Text;  // the first line starts with it
  };
  const std::string fehler = "Fehler: ";
  const TRow rows[] = {
      {{"--VALIDATE", missing}, 1, fehler},
      {{"--CONVERT", missing, dir.File("o.xml"), "nix"}, 2, "Unbekanntes Profil: nix"},
      {{"--ZUGFERD", missing, missing, dir.File("o.pdf")}, 1, fehler},
      {{"--ERFASSEN"}, 2, "Aufruf: --erfassen"},
      {{"--PDFA", missing, dir.File("o.pdf"), "x"}, 2, "Unbekannte PDF/A-Variante: x"},
      {{"--PDFUA", missing}, 1, fehler},
      {{"--BARRIEREFREI", missing, dir.File("o.pdf")}, 1, fehler},
      {{"--SIGNIEREN", missing, dir.File("o.pdf"), missing, "x"}, 1, fehler},
      {{"--SIGNATUREN", missing}, 1, fehler},
      {{"--UMWANDELN", missing, dir.File("o.png")}, 1, fehler},
      {{"--VERGLEICHEN", missing, missing}, 1, fehler},
      {{"--OPTIMIEREN", missing, dir.File("o.pdf")}, 1, fehler},
      {{"--AKTION", dir.File("fehlt.json"), missing, dir.File("aus")}, 1, fehler},
      {{"--OCR", missing, dir.File("o.pdf")}, 1, fehler},
      {{"--RECHNUNGEN", dir.File("kein-ordner")}, 1, fehler},
      {{"--LINEARISIEREN", missing, dir.File("o.pdf")}, 1, fehler},
      {{"--PREFLIGHT", missing}, 1, fehler},
      {{"--PDFX", missing, dir.File("o.pdf")}, 1, fehler},
      {{"--PFADE", missing, dir.File("o.pdf")}, 1, fehler},
      {{"--TEXT", missing}, 1, fehler},
      {{"--RENDER", missing, "1", dir.File("o.png")}, 1, fehler},
      {{"--INFO", missing}, 1, fehler},
      {{"--EU-VERTRAUENSLISTE", dir.File("eu.pem"), config}, 1, "Fehler: HTTP-Fehler bei https://127.0.0.1:9/"},
      {{"--LERNDATEN-TEILEN", config}, 0, "Der Lerndatendienst ist nicht erreichbar"},
      {{"--LERNDATEN-ABHOLEN", config}, 0, ""},
      {{"--HELP"}, 0, "zefPDF – Befehle: --validate, "},
  };
  int n = 0;
  for (const TRow& row : rows) {
    const std::string out = dir.File("r" + std::to_string(n++) + ".txt");
    std::vector<std::string> argv = {zef::test::ProgramPath()};
    argv.insert(argv.end(), row.Args.begin(), row.Args.end());
    argv.push_back("--out=" + out);
    const auto r = RunProgram(argv);
    EXPECT_EQ(r.ExitCode, row.Code) << row.Args[0] << ": " << r.Output;
    EXPECT_EQ(r.Output.rfind(row.Text, 0), 0u) << row.Args[0] << ": " << r.Output;
    if (row.Text == fehler) {
      EXPECT_EQ(r.Output.find('\n'), r.Output.size() - 1) << row.Args[0] << ": " << r.Output;
    }
    const std::string file = zef::test::ReadText(out);
    EXPECT_EQ(file, "\xEF\xBB\xBF" + r.Output) << row.Args[0];
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("eu.pem")));

  // The help line names every command.
  const auto help = RunProgram({zef::test::ProgramPath(), "--help"});
  for (const TRow& row : rows) {
    const std::string word = LowerCase(row.Args[0]);
    EXPECT_NE(help.Output.find(" " + word + (word == "--help" ? "\n" : ",")), std::string::npos) << word;
  }
  // The printer watch prints nothing; an unwritable result file fails the run.
  const auto watch = RunProgram({zef::test::ProgramPath(), "--DRUCKERWACHE"});
  EXPECT_EQ(watch.ExitCode, 0);
  EXPECT_EQ(watch.Output, "");
  const auto unwritable = RunProgram({zef::test::ProgramPath(), "--help", "--out=/proc/nicht/da.txt"});
  EXPECT_EQ(unwritable.ExitCode, 1) << unwritable.Output;
}

// "--render in.pdf out.png" leaves the page out: the image of page 1 is written there. The
// password of "--password=" may come from ZEFPDF_PASSWORD instead, out of the process list.
TEST(CliCommands, RenderWithoutPageAndPasswordFromTheEnvironment) {
  zef::test::TTempDir dir;
  const std::string pdf = dir.File("a.pdf");
  zef::test::WriteText(pdf, zef::test::MakePdf({"<</Type /Catalog /Pages 2 0 R>>",
                                                "<</Type /Pages /Kids [3 0 R] /Count 1>>",
                                                "<</Type /Page /Parent 2 0 R /MediaBox [0 0 72 36]>>"}));
  const std::string png = dir.File("a.png");
  const auto r = RunProgram({zef::test::ProgramPath(), "--render", pdf, png});
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_EQ(r.Output, "geschrieben: " + png + " (96 x 48)\n");
  EXPECT_TRUE(std::filesystem::exists(png));
  const auto dpi = RunProgram({zef::test::ProgramPath(), "--render", pdf, dir.File("b.png"), "144"});
  EXPECT_EQ(dpi.Output, "geschrieben: " + dir.File("b.png") + " (144 x 72)\n") << dpi.Output;

  if (!zef::test::HaveProgram("qpdf")) return;
  const std::string locked = dir.File("geheim.pdf");
  zef::test::RunProgram({"qpdf", "--encrypt", "lesen", "chef", "256", "--", pdf, locked});
  const auto without = RunProgram({zef::test::ProgramPath(), "--info", locked});
  EXPECT_EQ(without.ExitCode, 1) << without.Output;
  const auto withEnv = RunProgram({"env", "ZEFPDF_PASSWORD=lesen", zef::test::ProgramPath(), "--info", locked});
  EXPECT_EQ(withEnv.ExitCode, 0) << withEnv.Output;
  EXPECT_NE(withEnv.Output.find("verschlüsselt: True"), std::string::npos) << withEnv.Output;
}

}  // namespace
