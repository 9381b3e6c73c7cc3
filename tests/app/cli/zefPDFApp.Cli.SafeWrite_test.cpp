// Every writing command replaces its files only with whole new ones: killed halfway through
// writing or before the new file has its name, or out of disk space, it leaves the folder
// exactly as it was (the old files byte for byte, nothing added); with the output named as its
// input it works through the same replacement; two runs onto one name leave one whole file.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "app/document/zefPDFApp.Actions.h"
#include "app/services/zefPDFApp.Certs.h"
#include "einvoice/syntax/zefEInvoice.Cii.h"
#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/model/zefEInvoice.Util.h"
#include "einvoice/syntax/zefEInvoice.Xml.h"
#include "pdf/core/zefPdf.Document.h"
#include "tests/common/TestPaths.h"
#include "tests/common/TestSupport.h"
#include "tests/einvoice/HybridTestPdf.h"

namespace cli_safe_write_test {

namespace fs = std::filesystem;
using namespace zef::test;

// The inputs every case reads, made once: they never lie in the folder that is written.
struct TSources {
  TSources();
  TTempDir Dir;
  std::string Pdf, Text, Xml, Hybrid, Id, Action, ExportAction, Batch;
};

std::unique_ptr<TeiInvoice> Invoice() {
  auto I = std::make_unique<TeiInvoice>();
  I->GuidelineId = "urn:cen.eu:en16931:2017";
  I->Id = "RE-9";
  I->IssueDate = EiParseDate("2024-07-01");
  I->Seller->Name = "Verkäufer GmbH";
  I->Seller->VatId = "DE123456789";
  I->Seller->Address->City = "Berlin";
  I->Seller->Address->CountryCode = "DE";
  I->Buyer->Name = "Käufer AG";
  I->Buyer->Address->City = "Wien";
  I->Buyer->Address->CountryCode = "AT";
  TeiInvoiceLine* L = I->AddLine();
  L->Id = "1";
  L->Quantity = TeiDecimal::Parse("1");
  L->UnitCode = "C62";
  L->NetPrice = TeiDecimal::Parse("100");
  L->ItemName = "Beratung";
  L->VatCategory = "S";
  L->VatRate = TeiDecimal::Parse("19");
  I->Calculate();
  return I;
}

TSources::TSources() {
  Pdf = Dir.File("ein.pdf");
  WriteText(Pdf, TextPdf({{"Seite eins", "Rechnung RE-9"}, {"Seite zwei"}}));
  Text = Dir.File("brief.txt");
  WriteText(Text, "Sehr geehrte Damen und Herren,\nein Brief.\n");
  Xml = Dir.File("rechnung.xml");
  EiWriteCii(*Invoice(), csFull, nullptr)->SaveToFile(Xml);
  Hybrid = Dir.File("rechnung.pdf");
  WriteText(Hybrid, TextPdf({{"Rechnung RE-9", "Verkäufer GmbH", "Summe 119,00 EUR"}}));
  Id = Dir.File("id.p12");
  ZpCreateDigitalId("Test Signer", "Zef-Werk", "test@example.org", Id, "geheim");
  Batch = Dir.File("stapel");
  fs::create_directory(Batch);
  for (const char* n : {"a", "b", "c"}) WriteText(Batch + "/" + n + ".pdf", TextPdf({{n}}));
  TzpAction action = TzpAction::Default();
  action.Name = "Kopie";
  action.Suffix = "_aus";
  Action = Dir.File("aktion.json");
  WriteText(Action, action.ToJson());
  action.OutputFormat = "docx";
  ExportAction = Dir.File("export.json");
  WriteText(ExportAction, action.ToJson());
}

// Made on first use, when a case runs (never while the cases are listed).
const TSources& Sources() {
  static const TSources s;
  return s;
}

// One writer: its arguments (after the program) for input AIn and the written folder AOut,
// and the files it writes there. AIn is the PDF source, or for an in-place run the copy of it
// in AOut that the command writes over.
struct TWriter {
  const char* Name;
  std::function<std::vector<std::string>(const std::string& AIn, const std::string& AOut)> Args;
  std::vector<std::string> Targets;
  bool InPlace = false;  // the output may be the input itself (its first target)
};

void PrintTo(const TWriter& AWriter, std::ostream* AOut) { *AOut << AWriter.Name; }

std::vector<TWriter> Writers() {
  auto pdfToPdf = [](const char* ACommand, std::vector<std::string> AMore = {}) {
    return [ACommand, AMore](const std::string& AIn, const std::string& AOut) {
      std::vector<std::string> a = {ACommand, AIn, AOut + "/aus.pdf"};
      a.insert(a.end(), AMore.begin(), AMore.end());
      return a;
    };
  };
  return {
      {"optimieren", pdfToPdf("--optimieren"), {"aus.pdf"}, true},
      {"linearisieren", pdfToPdf("--linearisieren"), {"aus.pdf"}, true},
      {"pdfa", pdfToPdf("--pdfa", {"2b"}), {"aus.pdf"}, true},
      {"pfade", pdfToPdf("--pfade"), {"aus.pdf"}, true},
      {"pdfx", pdfToPdf("--pdfx"), {"aus.pdf"}, true},
      {"barrierefrei", pdfToPdf("--barrierefrei"), {"aus.pdf"}, true},
      {"ocr", pdfToPdf("--ocr"), {"aus.pdf"}, true},
      {"umwandeln_pdf", pdfToPdf("--umwandeln"), {"aus.pdf"}, true},
      {"signieren", [](const std::string& AIn, const std::string& AOut) {
         const TSources& s = Sources();
         return std::vector<std::string>{"--signieren", AIn, AOut + "/aus.pdf", s.Id, "geheim"};
       }, {"aus.pdf"}, true},
      {"zugferd", [](const std::string&, const std::string& AOut) {
         const TSources& s = Sources();
         return std::vector<std::string>{"--zugferd", s.Hybrid, s.Xml, AOut + "/aus.pdf"};
       }, {"aus.pdf"}},
      {"umwandeln_text", [](const std::string&, const std::string& AOut) {
         const TSources& s = Sources();
         return std::vector<std::string>{"--umwandeln", s.Text, AOut + "/aus.pdf"};
       }, {"aus.pdf"}},
      {"umwandeln_docx", [](const std::string& AIn, const std::string& AOut) {
         return std::vector<std::string>{"--umwandeln", AIn, AOut + "/aus.docx"};
       }, {"aus.docx"}},
      {"umwandeln_tif", [](const std::string& AIn, const std::string& AOut) {
         return std::vector<std::string>{"--umwandeln", AIn, AOut + "/aus.tif", "72"};
       }, {"aus.tif"}},
      // Two pages: two page images, named only once both are whole.
      {"umwandeln_png", [](const std::string& AIn, const std::string& AOut) {
         return std::vector<std::string>{"--umwandeln", AIn, AOut + "/seite.png", "72"};
       }, {"seite_001.png", "seite_002.png"}},
      {"render", [](const std::string& AIn, const std::string& AOut) {
         return std::vector<std::string>{"--render", AIn, AOut + "/aus.png"};
       }, {"aus.png"}},
      {"vergleichen", [](const std::string& AIn, const std::string& AOut) {
         const TSources& s = Sources();
         return std::vector<std::string>{"--vergleichen", AIn, s.Hybrid, AOut + "/aus.pdf"};
       }, {"aus.pdf"}},
      {"convert", [](const std::string&, const std::string& AOut) {
         const TSources& s = Sources();
         return std::vector<std::string>{"--convert", s.Xml, AOut + "/aus.xml", "XRechnungUbl"};
       }, {"aus.xml"}},
      {"validate_report", [](const std::string&, const std::string& AOut) {
         const TSources& s = Sources();
         return std::vector<std::string>{"--validate", s.Xml, "--report=" + AOut + "/bericht.html"};
       }, {"bericht.html"}},
      {"erfassen", [](const std::string&, const std::string& AOut) {
         const TSources& s = Sources();
         return std::vector<std::string>{"--erfassen", s.Hybrid, AOut + "/aus.json"};
       }, {"aus.json"}},
      {"out_result_file", [](const std::string& AIn, const std::string& AOut) {
         return std::vector<std::string>{"--info", AIn, "--out=" + AOut + "/ergebnis.txt"};
       }, {"ergebnis.txt"}},
      {"text_result_file", [](const std::string& AIn, const std::string& AOut) {
         return std::vector<std::string>{"--text", AIn, "--out=" + AOut + "/text.txt"};
       }, {"text.txt"}},
      // A folder run of three files: side by side, each output named behind.
      {"aktion", [](const std::string&, const std::string& AOut) {
         const TSources& s = Sources();
         return std::vector<std::string>{"--aktion", s.Action, s.Batch, AOut};
       }, {"a_aus.pdf", "b_aus.pdf", "c_aus.pdf"}},
      // The same to another format: the exports are named behind too.
      {"aktion_export", [](const std::string&, const std::string& AOut) {
         const TSources& s = Sources();
         return std::vector<std::string>{"--aktion", s.ExportAction, s.Batch, AOut};
       }, {"a_aus.docx", "b_aus.docx", "c_aus.docx"}},
  };
}

using TFolder = std::map<std::string, std::string>;  // every name, hidden ones too, and its bytes

TFolder Snapshot(const std::string& AFolder) {
  TFolder f;
  for (const auto& e : fs::directory_iterator(AFolder)) f[e.path().filename().string()] = ReadText(e.path().string());
  return f;
}

// The folder a run writes into, with an old file under every name the run writes (and, for an
// in-place run, the input under its first). Returns the path of the input the run reads.
std::string Prepare(const TWriter& AWriter, const std::string& AFolder, bool AInPlace) {
  fs::create_directories(AFolder);
  for (const std::string& t : AWriter.Targets) WriteText(AFolder + "/" + t, "alter Inhalt von " + t + "\n");
  if (!AInPlace) return Sources().Pdf;
  const std::string in = AFolder + "/" + AWriter.Targets.front();
  fs::copy_file(Sources().Pdf, in, fs::copy_options::overwrite_existing);
  return in;
}

// In place the input is the copy under the first target's name, so the output names it too.
std::vector<std::string> Command(const TWriter& AWriter, const std::string& AIn, const std::string& AFolder) {
  std::vector<std::string> args = AWriter.Args(AIn, AFolder);
  args.insert(args.begin(), ProgramPath());
  return args;
}

std::string AsanOptions() {
  const char* old = std::getenv("ASAN_OPTIONS");
  // The preloaded library comes before the sanitizer's run-time; that is meant here.
  return std::string("ASAN_OPTIONS=") + (old ? std::string(old) + ":" : "") + "verify_asan_link_order=0";
}

class SafeWrite : public ::testing::TestWithParam<TWriter> {
 protected:
  void SetUp() override {
    if (std::string(GetParam().Name) == "ocr") ZEF_REQUIRE_TOOLS("tesseract");
  }
  // Each variant: into a folder of old files, and in place where the command allows it.
  void ForEachVariant(const std::function<void(const std::string& AFolder, bool AInPlace)>& ACheck) {
    ACheck(FDir.File("aus"), false);
    if (GetParam().InPlace) {
      SCOPED_TRACE("in place");
      ACheck(FDir.File("selbst"), true);
    }
  }
  TTempDir FDir;
};

// A plain run writes every target anew, in place too, and leaves nothing else behind.
TEST_P(SafeWrite, WritesEveryTarget) {
  ForEachVariant([&](const std::string& AFolder, bool AInPlace) {
    const std::string in = Prepare(GetParam(), AFolder, AInPlace);
    const TFolder before = Snapshot(AFolder);
    const TRunResult r = RunProgram(Command(GetParam(), in, AFolder));
    ASSERT_GE(r.ExitCode, 0) << r.Output;
    const TFolder after = Snapshot(AFolder);
    EXPECT_EQ(after.size(), before.size()) << r.Output;
    for (const std::string& t : GetParam().Targets) {
      ASSERT_TRUE(after.count(t)) << t << "\n" << r.Output;
      EXPECT_NE(after.at(t), before.at(t)) << t << "\n" << r.Output;
    }
    if (AInPlace) {
      const TBytes written = ToBytes(after.at(GetParam().Targets.front()));
      EXPECT_GT(TpdfDocument::LoadFromBytes(written)->PageCount(), 0) << r.Output;
    }
  });
}

// The preloaded library's settings before the command: kill at APoint with ASignal, with or
// without unnamed files.
std::vector<std::string> Preloaded(const std::string& AFolder, const std::string& APoint, const std::string& ASignal,
                                   bool ANoUnnamed) {
  return {"env",
          "LD_PRELOAD=" + std::string(BuildPaths().WriteKiller),
          "ZEF_KILL_IN=" + AFolder,
          "ZEF_KILL_AT=" + APoint,
          "ZEF_KILL_SIGNAL=" + ASignal,
          std::string("ZEF_NO_UNNAMED=") + (ANoUnnamed ? "1" : "0"),
          AsanOptions()};
}

// Killed halfway through writing a file, or with the file whole but not yet named: the folder
// is as it was. Where the file system has no unnamed files, the file of our own beside the
// target goes with a signal the program can see.
TEST_P(SafeWrite, KilledWriterLeavesTheFolderAsItWas) {
  struct TKill {
    const char* At;
    const char* Signal;
    bool NoUnnamed;
  };
  for (const TKill& kill : {TKill{"write", "KILL", false}, TKill{"sync", "KILL", false}, TKill{"write", "TERM", true},
                            TKill{"sync", "TERM", true}}) {
    SCOPED_TRACE(std::string(kill.At) + " " + kill.Signal + (kill.NoUnnamed ? " without unnamed files" : ""));
    ForEachVariant([&](const std::string& AFolder, bool AInPlace) {
      const std::string in = Prepare(GetParam(), AFolder, AInPlace);
      const TFolder before = Snapshot(AFolder);
      std::vector<std::string> argv = Preloaded(AFolder, kill.At, kill.Signal, kill.NoUnnamed);
      for (std::string& a : Command(GetParam(), in, AFolder)) argv.push_back(std::move(a));
      const TRunResult r = RunProgram(argv);
      EXPECT_EQ(r.ExitCode, -1) << "not killed while writing\n" << r.Output;
      EXPECT_EQ(Snapshot(AFolder), before) << r.Output;
      fs::remove_all(AFolder);
    });
  }
}

// How a test fills the disk under a writer: a small file system of its own where this machine
// lets us mount one (root in a mount namespace of its own), else a file size limit of 0, which
// fails every write to a file as a full disk does. ZEF_TEST_FULL_DISK=limit takes the limit
// where a mount would work too, so that both ways can be checked on one machine.
bool CanMountTmpfs() {
  static const bool can = [] {
    if (const char* way = std::getenv("ZEF_TEST_FULL_DISK"); way && std::string(way) == "limit") return false;
    TTempDir d;
    return RunProgram({"unshare", "-m", "--propagation", "private", "sh", "-c",
                       "mount -t tmpfs -o size=64k tmpfs \"$0\"", d.Path()})
               .ExitCode == 0;
  }();
  return can;
}

// The run with its folder on a full disk; the folder's state afterwards goes back into AFolder.
TRunResult RunOnFullDisk(const std::vector<std::string>& ACommand, const std::string& AFolder) {
  std::vector<std::string> argv;
  if (CanMountTmpfs()) {
    // The folder's files go onto a small file system mounted over it, which is then filled to
    // the last byte; what the run leaves is copied back before the mount goes with its namespace.
    const std::string script =
        "set -e; d=\"$0\"; keep=$(mktemp -d); cp -a \"$d\"/. \"$keep\"/; "
        "mount -t tmpfs -o size=4m tmpfs \"$d\"; cp -a \"$keep\"/. \"$d\"/; "
        "dd if=/dev/zero of=\"$d/.voll\" bs=4096 2>/dev/null || true; "
        "set +e; \"$@\"; rc=$?; rm -f \"$d/.voll\"; rm -rf \"$keep\"/* \"$keep\"/.[!.]*; "
        "cp -a \"$d\"/. \"$keep\"/; umount \"$d\"; rm -rf \"$d\"/* \"$d\"/.[!.]*; cp -a \"$keep\"/. \"$d\"/; "
        "rm -rf \"$keep\"; exit $rc";
    argv = {"unshare", "-m", "--propagation", "private", "sh", "-c", script, AFolder};
  } else {
    argv = {"sh", "-c", "trap '' XFSZ; ulimit -f 0; exec \"$@\"", "sh"};
  }
  argv.insert(argv.end(), ACommand.begin(), ACommand.end());
  return RunProgram(argv);
}

TEST_P(SafeWrite, FullDiskLeavesTheFolderAsItWas) {
  ZEF_REQUIRE_TOOLS("sh");
  SCOPED_TRACE(CanMountTmpfs() ? "full tmpfs" : "file size limit");
  ForEachVariant([&](const std::string& AFolder, bool AInPlace) {
    const std::string in = Prepare(GetParam(), AFolder, AInPlace);
    const TFolder before = Snapshot(AFolder);
    for (const bool noUnnamed : {false, true}) {
      SCOPED_TRACE(noUnnamed ? "without unnamed files" : "");
      std::vector<std::string> command = Preloaded(AFolder, "", "KILL", noUnnamed);
      for (std::string& a : Command(GetParam(), in, AFolder)) command.push_back(std::move(a));
      const TRunResult r = RunOnFullDisk(command, AFolder);
      // A failure the command reports, not a crash and not a success; said as every error is
      // (a batch run reports each file's failure in its own report instead).
      EXPECT_EQ(r.ExitCode, 1) << r.Output;
      std::string last = r.Output.substr(0, r.Output.find_last_not_of('\n') + 1);
      last = last.substr(last.rfind('\n') + 1);
      if (!std::string(GetParam().Name).starts_with("aktion")) EXPECT_TRUE(last.starts_with("Fehler: ")) << r.Output;
      EXPECT_EQ(Snapshot(AFolder), before) << r.Output;
    }
    fs::remove_all(AFolder);
  });
}

INSTANTIATE_TEST_SUITE_P(Writers, SafeWrite, ::testing::ValuesIn(Writers()),
                         [](const ::testing::TestParamInfo<TWriter>& AInfo) { return std::string(AInfo.param.Name); });

// An output that is another kind of document than the input it names (an image, a text, a
// report, another invoice, a comparison) is refused before anything is written, however the
// name reaches the input: as given, relative to another folder, through a symbolic or a hard
// link. The input stays byte for byte, and no file is added beside it.
TEST(SafeWriteOutIsIn, OutputOfAnotherKindNeverReplacesItsInput) {
  TTempDir dir;
  const TSources& s = Sources();
  const std::string folder = dir.File("f");
  fs::create_directory(folder);
  const std::string pdf = folder + "/a.pdf", second = folder + "/b.pdf", xml = folder + "/r.xml",
                    text = folder + "/brief.txt", id = folder + "/id.p12", page = folder + "/seite_001.png";
  struct TCase {
    const char* Name;
    std::vector<std::string> Args;
    std::string Kept;  // the input that the output names
  };
  const std::vector<TCase> cases = {
      {"render", {"--render", pdf, "1", pdf}, pdf},
      {"render without page", {"--render", pdf, pdf, "72"}, pdf},
      {"text into its result file", {"--text", pdf, "--out=" + pdf}, pdf},
      {"info, result file by a relative name", {"env", "-C", dir.Path(), ProgramPath(), "--info", pdf, "--out=f/../f/a.pdf"}, pdf},
      {"in-place writer, result file over the input", {"--optimieren", pdf, second, "--out=" + pdf}, pdf},
      {"validate report", {"--validate", xml, "--report=" + xml}, xml},
      {"validate report through a symbolic link", {"--validate", xml, "--report=" + folder + "/bericht.html"}, xml},
      {"compare onto the first", {"--vergleichen", pdf, s.Hybrid, pdf}, pdf},
      {"compare onto the second through a hard link", {"--vergleichen", s.Hybrid, second, folder + "/hart.pdf"}, second},
      {"convert", {"--convert", xml, xml, "XRechnungUbl"}, xml},
      {"text to PDF", {"--umwandeln", text, text}, text},
      {"PDF to page images, one of them the input", {"--umwandeln", page, folder + "/seite.png", "72"}, page},
      {"ZUGFeRD over its XML", {"--zugferd", s.Hybrid, xml, xml}, xml},
      {"signed copy over the identity", {"--signieren", pdf, id, id, "geheim"}, id},
      {"captured invoice XML over its PDF", {"--erfassen", pdf, pdf, "--ziel=cii"}, pdf},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    fs::remove_all(folder);
    fs::create_directory(folder);
    fs::copy_file(s.Pdf, pdf);
    fs::copy_file(s.Pdf, second);
    fs::copy_file(s.Xml, xml);
    fs::copy_file(s.Text, text);
    fs::copy_file(s.Id, id);
    fs::copy_file(s.Pdf, page);
    fs::create_symlink(xml, folder + "/bericht.html");
    fs::create_hard_link(second, folder + "/hart.pdf");
    const TFolder before = Snapshot(folder);
    std::vector<std::string> argv = c.Args;
    if (argv.front() != "env") argv.insert(argv.begin(), ProgramPath());
    const TRunResult r = RunProgram(argv);
    EXPECT_EQ(r.ExitCode, 1) << r.Output;
    EXPECT_NE(r.Output.find("ist zugleich die Eingabe"), std::string::npos) << r.Output;
    EXPECT_EQ(Snapshot(folder), before) << r.Output;
  }
}

// The same outputs onto new names, and the PDF writers onto their own input, are written.
TEST(SafeWriteOutIsIn, NewNamesAndPdfRewritesInPlaceAreWritten) {
  TTempDir dir;
  const TSources& s = Sources();
  const std::string pdf = dir.File("a.pdf");
  fs::copy_file(s.Pdf, pdf);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--render", pdf, "1", dir.File("neu.png")},
        {"--text", pdf, "--out=" + dir.File("neu.txt")},
        {"--validate", s.Xml, "--report=" + dir.File("neu.html")},
        {"--umwandeln", pdf, pdf}, {"--optimieren", pdf, pdf}}) {
    SCOPED_TRACE(args.front() + " " + args.back());
    std::vector<std::string> argv = args;
    argv.insert(argv.begin(), ProgramPath());
    const TRunResult r = RunProgram(argv);
    EXPECT_EQ(r.Output.find("ist zugleich die Eingabe"), std::string::npos) << r.Output;
    EXPECT_TRUE(r.ExitCode == 0 || args.front() == "--validate") << r.Output;
  }
  EXPECT_EQ(TpdfDocument::LoadFromFile(pdf)->PageCount(), 2);
  for (const char* n : {"neu.png", "neu.txt", "neu.html"}) EXPECT_TRUE(fs::exists(dir.File(n))) << n;
}

// A page-image set larger than the files the process may hold open: the pages written before a
// kill wait under hidden names of their own, so the set is never part new and part old. A signal
// the program sees takes the hidden files with it; after a kill only they are left.
TEST(SafeWritePageSet, KilledLargeSetIsNeverPartNew) {
  ZEF_REQUIRE_TOOLS("sh");
  TTempDir dir;
  constexpr int kPages = 16;
  const std::string in = dir.File("ein.pdf"), out = dir.File("aus");
  WriteText(in, TextPdf(std::vector<std::vector<std::string>>(kPages, {"Seite"})));
  for (const char* signal : {"KILL", "TERM"}) {
    SCOPED_TRACE(signal);
    fs::remove_all(out);
    fs::create_directory(out);
    for (int p = 1; p <= kPages; ++p)
      WriteText(out + "/seite_" + std::string(p < 10 ? "00" : "0") + std::to_string(p) + ".png",
                "alter Inhalt " + std::to_string(p) + "\n");
    const TFolder before = Snapshot(out);
    // 48 open files: twelve pages wait open at most; the kill comes at the fourteenth page.
    std::vector<std::string> argv = {"sh", "-c", "ulimit -n 48; exec \"$@\"", "sh"};
    for (std::string& a : Preloaded(out, "write", signal, false)) argv.push_back(std::move(a));
    argv.push_back("ZEF_KILL_SKIP=13");
    for (const std::string& a : {ProgramPath(), std::string("--umwandeln"), in, out + "/seite.png", std::string("72")})
      argv.push_back(a);
    const TRunResult r = RunProgram(argv);
    EXPECT_EQ(r.ExitCode, -1) << "not killed while writing\n" << r.Output;
    TFolder after = Snapshot(out);
    if (std::string(signal) == "KILL")
      std::erase_if(after, [](const auto& AEntry) { return AEntry.first.starts_with(".seite_"); });
    EXPECT_EQ(after, before) << r.Output;
  }
  // Not killed, the whole set is written and nothing is left beside it.
  fs::remove_all(out);
  fs::create_directory(out);
  const TRunResult r = RunProgram({"sh", "-c", "ulimit -n 48; exec \"$@\"", "sh", ProgramPath(), "--umwandeln", in,
                                   out + "/seite.png", "72"});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  const TFolder after = Snapshot(out);
  EXPECT_EQ(after.size(), static_cast<size_t>(kPages));
  for (const auto& [name, bytes] : after) EXPECT_TRUE(bytes.starts_with("\x89PNG")) << name;
}

// Two runs onto one name, again and again: the name always holds one whole file of one of
// them, each run's own check saw its own file, and no file of either is left beside it.
TEST(SafeWriteRace, TwoWritersOntoOneName) {
  TTempDir dir;
  const std::string one = dir.File("eins.pdf"), two = dir.File("zwei.pdf"), out = dir.File("aus/aus.pdf");
  WriteText(one, TextPdf({{"eins"}}));
  WriteText(two, TextPdf({{"zwei"}, {"zwei"}, {"zwei"}}));
  fs::create_directory(dir.File("aus"));
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    TRunResult a, b;
    std::thread first([&] { a = RunProgram({ProgramPath(), "--pdfa", one, out, "2b"}); });
    std::thread second([&] { b = RunProgram({ProgramPath(), "--pdfa", two, out, "2b"}); });
    first.join();
    second.join();
    for (const TRunResult* r : {&a, &b}) {
      EXPECT_EQ(r->ExitCode, 0) << r->Output;
      EXPECT_NE(r->Output.find("Keine Befunde (PDF/A-2b, eigene Prüfung)."), std::string::npos) << r->Output;
    }
    const int pages = TpdfDocument::LoadFromFile(out)->PageCount();
    EXPECT_TRUE(pages == 1 || pages == 3) << pages;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.File("aus")), {}), 1);
  }
  if (HaveOracle("qpdf")) EXPECT_EQ(RunProgram({"qpdf", "--check", out}).ExitCode, 0);
}

}  // namespace cli_safe_write_test
