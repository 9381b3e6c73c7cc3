// The batch run: inputs of a selection, the steps over single files, the report, the
// command line and the window's action commands.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>

#include "app/document/zefPDFApp.Actions.h"
#include "app/services/zefPDFApp.Busy.h"
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.Settings.h"
#include "app/window/zefPDFApp.Main.h"
#include "app/window/zefPDFApp.Panels.h"
#include "pdf/core/zefPdf.Crypt.h"
#include "pdf/core/zefPdf.Document.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "platform/fmx/zefFmx.StdCtrls.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "tests/app/AppTestSupport.h"
#include "tests/common/TestSupport.h"
#include "ui/dock/zefDockManager.Manager.h"
#include "ui/dock/zefDockManager.Panel.h"

namespace fs = std::filesystem;

namespace {

using zef::test::MakePdf;
using zef::test::ReadText;
using zef::test::RunProgram;
using zef::test::TRunResult;
using zef::test::TTempDir;
using zef::test::WriteText;

// Pages with one line of Helvetica text each.
std::string TextPdf(int APages, const std::string& AText) {
  std::vector<std::string> objects = {"<</Type /Catalog /Pages 2 0 R>>", "", "<</Type /Font /Subtype /Type1 /BaseFont /Helvetica>>"};
  std::string kids;
  const std::string content = "BT /F1 14 Tf 72 700 Td (" + AText + ") Tj ET";
  for (int i = 0; i < APages; ++i) {
    kids += std::to_string(4 + 2 * i) + " 0 R ";
    objects.push_back("<</Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources <</Font <</F1 3 0 R>>>> /Contents " +
                      std::to_string(5 + 2 * i) + " 0 R>>");
    objects.push_back("<</Length " + std::to_string(content.size()) + ">>\nstream\n" + content + "\nendstream");
  }
  objects[1] = "<</Type /Pages /Kids [" + kids + "] /Count " + std::to_string(APages) + ">>";
  return MakePdf(objects);
}

// pdftotext breaks the diagonal watermark into letters; in content order they stay in sequence.
bool ShowsWatermark(const std::string& APdf, const std::string& AWord) {
  std::string letters;
  for (char c : RunProgram({"pdftotext", "-raw", APdf, "-"}).Output)
    if (!std::isspace(static_cast<unsigned char>(c))) letters += c;
  return letters.find(AWord) != std::string::npos;
}

std::string Sha256(const std::string& APath) { return RunProgram({"sha256sum", APath}).Output.substr(0, 64); }

std::vector<std::string> Lines(const std::string& AReport) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t nl; (nl = AReport.find('\n', start)) != std::string::npos; start = nl + 1)
    out.push_back(AReport.substr(start, nl - start));
  return out;
}

std::vector<std::string> Sorted(std::vector<std::string> AItems) {
  std::sort(AItems.begin(), AItems.end());
  return AItems;
}

TzpAction Named(const std::string& AName) {
  TzpAction a = TzpAction::Default();
  a.Name = AName;
  return a;
}

class ActionRun : public ::testing::Test {
 protected:
  void SetUp() override { zef::test::AppTestSettings(); }
  std::string Pdf(const std::string& AName, int APages = 1, const std::string& AText = "Hallo") {
    const std::string p = Dir.File(AName);
    WriteText(p, TextPdf(APages, AText));
    return p;
  }
  std::string Out() const { return Dir.File("aus"); }
  TTempDir Dir;
};

// A folder gives its accepted files by name, subfolders included, other types left out; a file
// named directly is taken whatever its type; a link back up the tree is not followed.
TEST_F(ActionRun, InputsOfFoldersAndFiles) {
  fs::create_directories(Dir.File("ein/unter/tief"));
  for (const char* f : {"ein/z.pdf", "ein/a.pdf", "ein/unter/b.PNG", "ein/unter/tief/c.html", "ein/notiz.xyz",
                        "ein/unter/d.doc", "direkt.xyz"})
    WriteText(Dir.File(f), "x");
  ASSERT_EQ(::symlink("..", Dir.File("ein/unter/schleife").c_str()), 0);
  const auto inputs = ZpActionInputs({Dir.File("ein"), Dir.File("direkt.xyz"), Dir.File("fehlt.pdf")});
  ASSERT_EQ(inputs.size(), 5u);
  EXPECT_EQ(inputs[0], Dir.File("ein/a.pdf"));
  EXPECT_EQ(inputs[1], Dir.File("ein/unter/b.PNG"));
  EXPECT_EQ(inputs[2], Dir.File("ein/unter/tief/c.html"));
  EXPECT_EQ(inputs[3], Dir.File("ein/z.pdf"));
  EXPECT_EQ(inputs[4], Dir.File("direkt.xyz"));
  // A file reached twice is listed twice.
  EXPECT_EQ(ZpActionInputs({Dir.File("direkt.xyz"), Dir.File("direkt.xyz")}).size(), 2u);
  // Whatever order the file system keeps them in.
  fs::create_directories(Dir.File("viele"));
  std::vector<std::string> many;
  for (int i = 39; i >= 0; --i) {
    many.push_back(Dir.File("viele/r" + std::to_string(i * 7919 % 40) + ".pdf"));
    WriteText(many.back(), "x");
  }
  EXPECT_EQ(ZpActionInputs({Dir.File("viele")}), Sorted(many));
}

// Output names follow the input, the suffix and the format (letter case ignored); the line
// ends with the output's name.
TEST_F(ActionRun, OutputNamesAndFormats) {
  const std::string in = Pdf("aktion-ein.pdf", 2);
  struct TCase {
    std::string Format, Suffix, Watermark, Written;
  } cases[] = {{"pdf", "_aus", "ENTWURF", "aktion-ein_aus.pdf"},
               {"PDF", "", "", "aktion-ein.pdf"},
               {"", "_leer", "", "aktion-ein_leer.pdf"},
               {"DOCX", "_w", "", "aktion-ein_w.docx"},
               {"txt", "", "", "aktion-ein.txt"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Format + c.Suffix);
    TzpAction a = Named("Namen");
    a.OutputFormat = c.Format;
    a.Suffix = c.Suffix;
    a.Watermark = c.Watermark;
    const std::string report = ZpRunAction(a, {in}, Out());
    const auto lines = Lines(report);
    ASSERT_EQ(lines.size(), 3u) << report;
    EXPECT_EQ(lines[0], "Aktion „Namen“: 1 Dateien verarbeitet, 0 Fehler.");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "aktion-ein.pdf: " + c.Written);
    EXPECT_TRUE(fs::exists(Out() + "/" + c.Written));
  }
  EXPECT_EQ(ZpRunAction(Named("Leer"), {}, Out()), "Aktion „Leer“: 0 Dateien verarbeitet, 0 Fehler.\n\n");
}

// Steps that report put their texts before the output name; page numbers and watermark land
// on every page; only the trimmed terms are redacted.
TEST_F(ActionRun, StepsReportAndShowInTheOutput) {
  ZEF_REQUIRE_TOOLS("pdftotext", "qpdf", "pdfinfo");
  const std::string in = Pdf("brief.pdf", 3, "geheim intern offen");
  TzpAction a = Named("Schritte");
  a.RedactTerms = "  geheim ;; intern  ;";
  a.PageNumbers = true;
  a.Watermark = "ENTWURF";
  a.ValidateInvoice = true;
  const auto lines = Lines(ZpRunAction(a, {in}, Out()));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], "brief.pdf: 6 geschwärzt; keine E-Rechnung; brief.pdf");
  const std::string out = Out() + "/brief.pdf";
  EXPECT_EQ(RunProgram({"qpdf", "--check", out}).ExitCode, 0);
  EXPECT_NE(RunProgram({"pdfinfo", out}).Output.find("Pages:           3"), std::string::npos);
  const std::string text = RunProgram({"pdftotext", out, "-"}).Output;
  EXPECT_EQ(text.find("geheim"), std::string::npos) << text;
  EXPECT_EQ(text.find("intern"), std::string::npos) << text;
  EXPECT_NE(text.find("offen"), std::string::npos) << text;
  EXPECT_NE(text.find("Seite 1 von 3"), std::string::npos) << text;
  EXPECT_NE(text.find("Seite 3 von 3"), std::string::npos) << text;
  EXPECT_TRUE(ShowsWatermark(out, "ENTWURF"));
}

// Every failure ends its own file with one "FEHLER" line and writes nothing for it; the other
// files go on.
TEST_F(ActionRun, BadFilesFailAlone) {
  const std::string good = Pdf("gut.pdf");
  const std::string empty = Dir.File("leer.pdf");
  WriteText(empty, "");
  const std::string notPdf = Dir.File("kein.pdf");
  WriteText(notPdf, "Dies ist kein PDF, nur Text mit der falschen Endung.");
  const std::string locked = Dir.File("zu.pdf");
  {
    auto doc = TpdfDocument::LoadFromBytes(zef::test::ToBytes(TextPdf(1, "x")));
    doc->SetEncryption("offen", "besitzer", {ppPrint});
    WriteAllBytes(locked, doc->SaveToBytes());
  }
  const std::string report = ZpRunAction(Named("Robust"), {empty, good, notPdf, locked, Dir.File("weg.pdf")}, Out());
  const auto lines = Lines(report);
  ASSERT_EQ(lines.size(), 7u) << report;
  EXPECT_EQ(lines[0], "Aktion „Robust“: 1 Dateien verarbeitet, 4 Fehler.");
  EXPECT_EQ(lines[3], "gut.pdf: gut.pdf");
  for (int i : {2, 4, 5, 6}) EXPECT_EQ(lines[i].find(": FEHLER – "), lines[i].find(':')) << lines[i];
  EXPECT_EQ(Sorted([&] {
              std::vector<std::string> names;
              for (const auto& e : fs::directory_iterator(Out())) names.push_back(e.path().filename().string());
              return names;
            }()),
            std::vector<std::string>{"gut.pdf"});
}

// Without a progress watcher the files run side by side: the report is the one of a run file
// after file, in the order of the inputs, and every file is written from its own input. Inputs
// that share a name run one after the other, so the last one's output stays.
TEST_F(ActionRun, FilesRunSideBySideWithTheSameReport) {
  ZEF_REQUIRE_TOOLS("pdftotext");
  std::vector<std::string> inputs;
  for (int i = 0; i < 24; ++i) {
    const std::string n = (i < 10 ? "d0" : "d") + std::to_string(i);
    inputs.push_back(Pdf(n + ".pdf", 1 + i % 3, "Datei " + n));
  }
  inputs.push_back(Dir.File("kaputt.pdf"));
  WriteText(inputs.back(), "kein PDF");
  TzpAction a = Named("Parallel");
  a.PageNumbers = true;
  a.Suffix = "_n";
  int32_t errors = 0;
  const std::string parallel = ZpRunAction(a, inputs, Out(), nullptr, &errors);
  EXPECT_EQ(errors, 1);
  const std::string sequential = ZpRunAction(a, inputs, Dir.File("aus2"), [](const std::string&, int32_t, int32_t, bool&) {});
  EXPECT_EQ(parallel, sequential);
  EXPECT_EQ(Lines(parallel)[0], "Aktion „Parallel“: 24 Dateien verarbeitet, 1 Fehler.");
  for (int i : {0, 7, 23}) {
    const std::string n = (i < 10 ? "d0" : "d") + std::to_string(i);
    EXPECT_NE(RunProgram({"pdftotext", Dir.File("aus/" + n + "_n.pdf"), "-"}).Output.find("Datei " + n), std::string::npos)
        << n;
  }
  fs::create_directories(Dir.File("a"));
  fs::create_directories(Dir.File("b"));
  const std::string one = Dir.File("a/gleich.pdf"), two = Dir.File("b/gleich.pdf");
  WriteText(one, TextPdf(1, "eins"));
  WriteText(two, TextPdf(1, "zwei"));
  const auto lines = Lines(ZpRunAction(a, {one, Pdf("x.pdf"), two, Pdf("y.pdf")}, Dir.File("aus3")));
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[2], "gleich.pdf: gleich_n.pdf");
  EXPECT_NE(RunProgram({"pdftotext", Dir.File("aus3/gleich_n.pdf"), "-"}).Output.find("zwei"), std::string::npos);
}

// Side by side into a folder that already holds some outputs: a file there is replaced, a link
// there that leads to an input leaves the input as it was, and a folder there fails that file
// alone. The new outputs are written behind the workers and are whole when the run returns.
TEST_F(ActionRun, SideBySideIntoAFolderWithOutputs) {
  ZEF_REQUIRE_TOOLS("pdftotext", "sha256sum");
  std::vector<std::string> inputs;
  for (int i = 0; i < 8; ++i) inputs.push_back(Pdf("e" + std::to_string(i) + ".pdf", 1, "Neu " + std::to_string(i)));
  fs::create_directories(Out());
  WriteText(Out() + "/e1.pdf", TextPdf(1, "Alt"));
  ASSERT_EQ(::symlink(inputs[2].c_str(), (Out() + "/e2.pdf").c_str()), 0);
  fs::create_directories(Out() + "/e3.pdf");
  const std::string before = Sha256(inputs[2]);
  TzpAction a = Named("Vorhanden");
  a.PageNumbers = true;
  const auto lines = Lines(ZpRunAction(a, inputs, Out()));
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0], "Aktion „Vorhanden“: 6 Dateien verarbeitet, 2 Fehler.");
  EXPECT_EQ(lines[3], "e1.pdf: e1.pdf");
  EXPECT_EQ(lines[4], "e2.pdf: FEHLER – Die Ausgabe " + Out() +
                          "/e2.pdf wäre die Eingabedatei selbst; sie bleibt unverändert.");
  EXPECT_EQ(lines[5], "e3.pdf: FEHLER – Datei " + Out() + "/e3.pdf kann nicht erstellt werden: ist ein Ordner.");
  for (int i : {0, 1, 7}) {
    const std::string out = Out() + "/e" + std::to_string(i) + ".pdf";
    EXPECT_NE(RunProgram({"pdftotext", out, "-"}).Output.find("Neu " + std::to_string(i)), std::string::npos) << out;
  }
  EXPECT_EQ(Sha256(inputs[2]), before);
  EXPECT_TRUE(fs::is_symlink(Out() + "/e2.pdf"));
}

// A PDF/A variant that names none fails every file with its message and writes nothing.
TEST_F(ActionRun, UnknownPdfAVariantFailsEveryFile) {
  TzpAction a = Named("A");
  a.PdfA = "9z";
  const auto lines = Lines(ZpRunAction(a, {Pdf("eins.pdf"), Pdf("zwei.pdf")}, Out()));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "Aktion „A“: 0 Dateien verarbeitet, 2 Fehler.");
  EXPECT_EQ(lines[2], "eins.pdf: FEHLER – Unbekannte PDF/A-Variante 9z.");
  EXPECT_EQ(lines[3], "zwei.pdf: FEHLER – Unbekannte PDF/A-Variante 9z.");
  EXPECT_TRUE(!fs::exists(Out()) || fs::is_empty(Out()));
}

// Output folder = input folder, no suffix, same type: the input stays byte for byte and the
// report says why. A link in the output folder that leads to the input counts as the input.
TEST_F(ActionRun, NeverWritesOverItsInput) {
  ZEF_REQUIRE_TOOLS("sha256sum");
  const std::string in = Pdf("selbst.pdf", 2);
  const std::string before = Sha256(in);
  fs::create_directories(Dir.File("links"));
  ASSERT_EQ(::symlink(in.c_str(), Dir.File("links/selbst.pdf").c_str()), 0);
  TzpAction a = Named("Selbst");
  a.Watermark = "ÜBER";
  struct TCase {
    std::string Folder, Target;
  } cases[] = {{Dir.Path(), Dir.File("selbst.pdf")}, {Dir.File("links"), Dir.File("links/selbst.pdf")}};
  for (const TCase& c : cases) {
    const auto lines = Lines(ZpRunAction(a, {in}, c.Folder));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2], "selbst.pdf: FEHLER – Die Ausgabe " + c.Target +
                            " wäre die Eingabedatei selbst; sie bleibt unverändert.");
  }
  EXPECT_EQ(Sha256(in), before);
  EXPECT_TRUE(fs::is_symlink(Dir.File("links/selbst.pdf")));
}

// The callback sees each file before it is touched; a cancel stops the run there.
TEST_F(ActionRun, CancelStopsBeforeTheNextFile) {
  std::vector<std::string> seen;
  const auto report = ZpRunAction(Named("Stopp"), {Pdf("1.pdf"), Pdf("2.pdf"), Pdf("3.pdf")}, Out(),
                                   [&](const std::string& AFile, int32_t AIndex, int32_t ACount, bool& ACancel) {
                                     seen.push_back(fs::path(AFile).filename().string() + "/" +
                                                    std::to_string(AIndex) + "/" + std::to_string(ACount));
                                     ACancel = AIndex == 1;
                                   });
  EXPECT_EQ(seen, (std::vector<std::string>{"1.pdf/0/3", "2.pdf/1/3"}));
  EXPECT_EQ(Lines(report), (std::vector<std::string>{"Aktion „Stopp“: 1 Dateien verarbeitet, 0 Fehler.", "",
                                                     "1.pdf: 1.pdf", "Abgebrochen."}));
  EXPECT_FALSE(fs::exists(Out() + "/2.pdf"));
}

// Under the busy panel the run reports through the engine's progress hook up to the end.
TEST_F(ActionRun, BusyPanelFollowsTheRun) {
  Application().Initialize();
  const std::vector<std::string> inputs = {Pdf("a.pdf"), Pdf("b.pdf")};
  std::string report;
  bool onWorker = false;
  ZpBusy("Aktion ausführen", [&] {
    onWorker = ZpBusyInWorkerThread();
    report = ZpRunAction(Named("Zwei"), inputs, Out());
  });
  EXPECT_TRUE(onWorker);
  EXPECT_EQ(ZpBusyMaxPercent(), 100);
  EXPECT_EQ(Lines(report)[0], "Aktion „Zwei“: 2 Dateien verarbeitet, 0 Fehler.");
}

// The command line over PDFs of our writer and of ghostscript, a picture and a text file:
// every output is a sound PDF with watermark and page numbers.
TEST_F(ActionRun, CommandLineOverAFolder) {
  ZEF_REQUIRE_TOOLS("qpdf", "pdftotext", "pdfinfo", "gs");
  const std::string in = Dir.File("ein");
  fs::create_directories(in + "/gs");
  WriteText(in + "/writer.pdf", TextPdf(3, "Brief"));
  std::string ps = "/Helvetica findfont 20 scalefont setfont";
  for (int i = 1; i <= 3; ++i) ps += " 72 700 moveto (Ghost " + std::to_string(i) + ") show showpage";
  ASSERT_EQ(RunProgram({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
                        "-sOutputFile=" + in + "/gs/ghost.pdf", "-c", ps})
                .ExitCode,
            0);
  ASSERT_EQ(RunProgram({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=png16m", "-r20",
                        "-sOutputFile=" + in + "/bild.png", "-c", "showpage"})
                .ExitCode,
            0);
  WriteText(in + "/notiz.txt", "Eine Zeile Text.\n");
  WriteText(in + "/liesmich.md", "wird übersprungen");
  TzpAction a = Named("Stempel");
  a.Watermark = "ENTWURF";
  a.PageNumbers = true;
  a.Suffix = "_aus";
  // The password is never stored, so the command line runs without protection.
  const std::string actionFile = Dir.File("stempel.json");
  WriteText(actionFile, a.ToJson());
  const TRunResult plain = RunProgram({zef::test::ProgramPath(), "--aktion", actionFile, in, Out()});
  EXPECT_EQ(plain.ExitCode, 0) << plain.Output;
  EXPECT_NE(plain.Output.find("Aktion „Stempel“: 4 Dateien verarbeitet, 0 Fehler."), std::string::npos)
      << plain.Output;
  struct TOut {
    std::string Name;
    int Pages;
  } outs[] = {{"writer_aus.pdf", 3}, {"ghost_aus.pdf", 3}, {"bild_aus.pdf", 1}, {"notiz_aus.pdf", 1}};
  for (const TOut& o : outs) {
    SCOPED_TRACE(o.Name);
    const std::string p = Out() + "/" + o.Name;
    EXPECT_NE(plain.Output.find(": " + o.Name + "\n"), std::string::npos) << plain.Output;
    EXPECT_EQ(RunProgram({"qpdf", "--check", p}).ExitCode, 0);
    EXPECT_NE(RunProgram({"pdfinfo", p}).Output.find("Pages:           " + std::to_string(o.Pages)), std::string::npos);
    const std::string text = RunProgram({"pdftotext", p, "-"}).Output;
    EXPECT_TRUE(ShowsWatermark(p, "ENTWURF"));
    EXPECT_NE(text.find("Seite 1 von " + std::to_string(o.Pages)), std::string::npos) << text;
  }
  EXPECT_FALSE(fs::exists(Out() + "/liesmich_aus.pdf"));
}

// Protection with the batch's permission set: printing and extraction allowed, changes not.
TEST_F(ActionRun, ProtectionPermissions) {
  ZEF_REQUIRE_TOOLS("qpdf");
  TzpAction a = Named("Schutz");
  a.Password = "geheim";
  ASSERT_EQ(Lines(ZpRunAction(a, {Pdf("p.pdf", 2)}, Out()))[2], "p.pdf: p.pdf");
  const std::string p = Out() + "/p.pdf";
  EXPECT_EQ(RunProgram({"qpdf", "--check", "--password=geheim", p}).ExitCode, 0);
  const std::string enc = RunProgram({"qpdf", "--show-encryption", "--password=geheim", p}).Output;
  for (const char* line : {"print low resolution: allowed", "print high resolution: allowed",
                           "extract for any purpose: allowed", "modify document assembly: not allowed",
                           "modify forms: not allowed", "modify annotations: not allowed", "modify other: not allowed"})
    EXPECT_NE(enc.find(line), std::string::npos) << line << "\n" << enc;
  // A second run over the protected file cannot open it without the password.
  const auto again = Lines(ZpRunAction(Named("Nochmal"), {p}, Dir.File("zweit")));
  EXPECT_NE(again[2].find("p.pdf: FEHLER – "), std::string::npos) << again[2];
}

// The exit code is 1 exactly when a file failed (a file named "FEHLER" that went through is no
// failure); a missing action, input or output folder is an error, and so is a file without
// pages: a run over nothing is no success.
TEST_F(ActionRun, CommandLineExitCodes) {
  const std::string actionFile = Dir.File("kopie.json");
  WriteText(actionFile, Named("Kopie").ToJson());
  const std::string good = Pdf("gut.pdf");
  const std::string named = Pdf("FEHLER.pdf");
  const std::string bad = Dir.File("schlecht.pdf");
  WriteText(bad, "kein PDF");
  const std::string empty = Dir.File("leer.pdf");
  WriteText(empty, MakePdf({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [] /Count 0>>"}));
  fs::create_directories(Dir.File("drei"));
  for (const char* n : {"drei/a.pdf", "drei/b.pdf", "drei/c.pdf"}) Pdf(n);  // a run side by side
  struct TCase {
    std::vector<std::string> Args;
    int Exit;
    std::string Text;
  } cases[] = {
      {{"--aktion", actionFile, good, Out()}, 0, "gut.pdf: gut.pdf"},
      {{"--aktion", actionFile, named, Out()}, 0, "FEHLER.pdf: FEHLER.pdf"},
      {{"--aktion", actionFile, bad, Out()}, 1, "schlecht.pdf: FEHLER – "},
      {{"--aktion", Dir.File("fehlt.json"), good, Out()}, 1, "Fehler: Aktion \"" + Dir.File("fehlt.json") + "\" nicht gefunden."},
      {{"--aktion", actionFile, empty, Out()}, 1, "leer.pdf: FEHLER – Das Dokument hat keine lesbaren Seiten."},
      {{"--aktion", actionFile, Dir.File("fehlt"), Out()}, 1, "Fehler: Datei oder Ordner nicht gefunden: " + Dir.File("fehlt") + "\n"},
      {{"--aktion", actionFile, good}, 1, "Fehler: Kein Ausgabeordner angegeben.\n"},
      {{"--aktion", actionFile, good, "/proc/aus"}, 1, "gut.pdf: FEHLER – Ausgabeordner /proc/aus kann nicht angelegt werden."},
      {{"--aktion", actionFile, Dir.File("drei"), "/proc/aus"}, 1, "c.pdf: FEHLER – Ausgabeordner /proc/aus kann nicht angelegt werden."},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> argv = {zef::test::ProgramPath()};
    argv.insert(argv.end(), c.Args.begin(), c.Args.end());
    const TRunResult r = RunProgram(argv);
    EXPECT_EQ(r.ExitCode, c.Exit) << r.Output;
    EXPECT_NE(r.Output.find(c.Text), std::string::npos) << r.Output;
  }
  EXPECT_FALSE(fs::exists(Out() + "/leer.pdf"));
}

// The window's commands: an action is defined through the field dialog and run over a folder
// under the busy panel; the report opens in a report panel.
class ActionCommands : public ActionRun {
 protected:
  void SetUp() override {
    ActionRun::SetUp();
    ZpScriptCancel();
    ZpScriptClear();
    ZpScriptMessages().clear();
    fs::remove_all(ZpActionDir());
    ZpSettings().SetString("fenster.layout", "");
    F = std::make_unique<TzpMainForm>(nullptr);
  }
  void TearDown() override {
    F.reset();
    for (int i = 0; i < 10 && TThread::CheckSynchronize(); ++i) {
    }
    zef::app::detail::ResetScriptForTests();
    fs::remove_all(ZpActionDir());
  }
  std::unique_ptr<TzpMainForm> F;
};

TEST_F(ActionCommands, EditThenRunOverAFolder) {
  F->ExecuteCommand("action.run");
  EXPECT_EQ(ZpScriptMessages().back(),
            "Info: Es gibt noch keine Aktion. Legen Sie zuerst unter „Aktionen bearbeiten“ eine an.");
  // A new action: watermark, PDF/A "Nein", IBAN row "Ja", output "pdf", suffix "_w".
  ZpScriptAnswer({"Neue Aktion …"});
  ZpScriptAnswer({" Stempel ", "Nein", "", "Ja", "Nein", " MUSTER ", "Nein", "Nein", "Nein", "Nein", "pdf", "_w", "Nein"});
  F->ExecuteCommand("action.edit");
  EXPECT_EQ(ZpScriptMessages().back(), "Info: Aktion „Stempel“ gespeichert (2 Schritte).");
  const TzpAction saved = ZpLoadAction("Stempel");
  EXPECT_EQ(saved.Watermark, "MUSTER");
  EXPECT_TRUE(saved.RedactEmail && saved.RedactIban && saved.RedactPhone);
  EXPECT_TRUE(saved.PdfA.empty());

  fs::create_directories(Dir.File("ordner"));
  WriteText(Dir.File("ordner/x.pdf"), TextPdf(1, "Hallo"));
  ZpScriptAnswer({"Stempel", "Ordner wählen", ""});
  ZpScriptAnswer({Dir.File("ordner")});
  ZpScriptAnswer({Out()});
  F->ExecuteCommand("action.run");
  EXPECT_EQ(ZpBusyLastTitle(), "Aktion ausführen");
  // The report opens in a report panel beside the documents.
  TzefDockPanel* report = F->Dock()->ActivePanel();
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->Id().rfind("text_", 0), 0u) << report->Id();
  EXPECT_EQ(report->Caption(), "Aktion");
  auto* text = dynamic_cast<TzpTextPanel*>(report->Content());
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(Lines(text->Text()), (std::vector<std::string>{"Aktion „Stempel“: 1 Dateien verarbeitet, 0 Fehler.", "",
                                                    "x.pdf: 0 geschwärzt; x_w.pdf"}));
  EXPECT_TRUE(fs::exists(Out() + "/x_w.pdf"));
}

// Edited through the dialog with scripted answers: an unchanged new action has no step, the
// PDF/A choice is stored as chosen, a loaded action with only the IBAN flag is saved with all
// three redaction flags; a run over a folder reports its one damaged file once.
TEST_F(ActionCommands, EditRowsAndAFolderWithADamagedFile) {
  ZpScriptAnswer({"Neue Aktion …"});
  ZpScriptAnswer({"Leer"});
  F->ExecuteCommand("action.edit");
  EXPECT_EQ(ZpScriptMessages().back(), "Info: Aktion „Leer“ gespeichert (0 Schritte).");
  ZpScriptAnswer({"Neue Aktion …"});
  ZpScriptAnswer({"Archiv", "Nein", "", "Nein", "Nein", "", "Nein", "2u"});
  F->ExecuteCommand("action.edit");
  EXPECT_EQ(ZpLoadAction("Archiv").PdfA, "2u");
  EXPECT_EQ(ZpScriptMessages().back(), "Info: Aktion „Archiv“ gespeichert (1 Schritte).");

  WriteText(ZpActionDir() + "/Iban.json", "{\"name\": \"Iban\", \"redactIban\": true, \"optimizeDpi\": 200}");
  ZpScriptAnswer({"Iban"});
  ZpScriptAnswer({});
  F->ExecuteCommand("action.edit");
  EXPECT_EQ(ZpLoadAction("Iban").OptimizeDpi, 200);
  ZEF_REQUIRE_TOOLS("jq");
  const TRunResult jq = RunProgram({"jq", "-e", ".redactEmail and .redactIban and .redactPhone", ZpActionDir() + "/Iban.json"});
  EXPECT_EQ(jq.ExitCode, 0) << jq.Output;

  fs::create_directories(Dir.File("ordner"));
  WriteText(Dir.File("ordner/gut.pdf"), TextPdf(1, "Hallo"));
  WriteText(Dir.File("ordner/kaputt.pdf"), "%PDF-1.7\nnichts als Trümmer");
  ZpScriptAnswer({"Leer", "Ordner wählen", ""});
  ZpScriptAnswer({Dir.File("ordner")});
  ZpScriptAnswer({Out()});
  F->ExecuteCommand("action.run");
  auto* text = dynamic_cast<TzpTextPanel*>(F->Dock()->ActivePanel()->Content());
  ASSERT_NE(text, nullptr);
  int failures = 0;
  for (const std::string& line : Lines(text->Text())) failures += line.find("FEHLER") != std::string::npos;
  EXPECT_EQ(failures, 1) << text->Text();
  EXPECT_NE(text->Text().find("kaputt.pdf: FEHLER"), std::string::npos) << text->Text();
}

}  // namespace
