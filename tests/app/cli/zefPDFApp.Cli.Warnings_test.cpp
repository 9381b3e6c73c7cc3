// What a command read from a damaged file is said on standard error, with the object and the
// offset qpdf names for the same damage; standard output and the exit code stay those of a
// sound file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "app/document/zefPDFApp.Actions.h"
#include "pdf/core/zefPdf.Filters.h"
#include "tests/app/SignTestPki.h"
#include "tests/common/TestSupport.h"

using namespace zef::test;

namespace cli_warnings_test {

const std::string kContent = "BT /F1 24 Tf 20 100 Td (Hallo Welt) Tj ET";

std::string Stream(const std::string& AData, size_t ALength) {
  return "<< /Length " + std::to_string(ALength) + " >>\nstream\n" + AData + "\nendstream";
}

// Catalog, pages, one page, its content (object 4) and its font (object 5).
std::vector<std::string> Objects() {
  return {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 5 0 R >> >> "
          "/Contents 4 0 R >>",
          Stream(kContent, kContent.size()), "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
}

struct TLayout {
  int Size = -1;  // the trailer's /Size, -1: as many as there are
  bool Xref = true;
  std::string Root = "1 0 R";
};

std::string Build(const std::vector<std::string>& AObjects, const TLayout& ALayout = {}) {
  std::string out = "%PDF-1.7\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < AObjects.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + AObjects[i] + "\nendobj\n";
  }
  const size_t xref = out.size();
  if (ALayout.Xref) {
    out += "xref\n0 " + std::to_string(AObjects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t o : offsets) {
      std::string n = std::to_string(o);
      out += std::string(10 - n.size(), '0') + n + " 00000 n \n";
    }
  }
  const int size = ALayout.Size >= 0 ? ALayout.Size : static_cast<int>(AObjects.size()) + 1;
  out += "trailer\n<< /Size " + std::to_string(size) + " /Root " + ALayout.Root + " >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

std::string Replace(std::string AText, const std::string& AFrom, const std::string& ATo) {
  const size_t at = AText.find(AFrom);
  if (at != std::string::npos) AText.replace(at, AFrom.size(), ATo);
  return AText;
}

// Objects 1 to 4 as above, the font (5) in object stream 6 whose header points past its data;
// a cross-reference stream (7) lists them.
std::string BrokenObjectStream() {
  std::vector<std::string> objs = Objects();
  const std::string font = objs[4];
  const std::string head = "5 300 ";
  std::string out = "%PDF-1.7\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < 4; ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
  }
  offsets.push_back(0);
  offsets.push_back(out.size());
  out += "6 0 obj\n<< /Type /ObjStm /N 1 /First 6 /Length " + std::to_string(head.size() + font.size()) +
         " >>\nstream\n" + head + font + "\nendstream\nendobj\n";
  const size_t xref = out.size();
  offsets.push_back(xref);
  std::string rows("\x00\x00\x00\xff\xff", 5);
  for (size_t i = 0; i < offsets.size(); ++i) {
    if (i == 4) {
      rows += std::string("\x02\x00\x00\x06\x00", 5);
      continue;
    }
    rows += '\x01';
    rows += static_cast<char>(offsets[i] >> 16);
    rows += static_cast<char>((offsets[i] >> 8) & 255);
    rows += static_cast<char>(offsets[i] & 255);
    rows += '\x00';
  }
  out += "7 0 obj\n<< /Type /XRef /Size 8 /W [1 3 1] /Root 1 0 R /Length " + std::to_string(rows.size()) +
         " >>\nstream\n" + rows + "\nendstream\nendobj\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

struct TCase {
  std::string Name;
  std::string File;
  // The words of qpdf's warning that names the damage, and what our line says of it.
  std::string QpdfSays;
  std::string WeSay;
};

std::vector<TCase> Cases() {
  const std::string sound = Build(Objects());
  std::vector<std::string> shortLength = Objects();
  shortLength[3] = Stream(kContent, 10);
  std::vector<std::string> sixObjects = Objects();
  sixObjects.push_back("<< /X 1 >>");
  const size_t xrefAt = sound.rfind("xref\n0 6");
  std::vector<std::string> missingLength = Objects();
  missingLength[3] = "<< /Length 9 0 R >>\nstream\n" + kContent + "\nendstream";
  std::vector<std::string> longLength = Objects();
  longLength[3] = Stream(kContent, kContent.size() + 30);
  return {
      {"laenge", Build(shortLength), "recovered stream length", "Datenstromlänge falsch"},
      {"xref-versatz",
       Replace(sound, "startxref\n" + std::to_string(xrefAt), "startxref\n" + std::to_string(xrefAt + 7)),
       "xref not found", "Querverweise beschädigt"},
      {"ohne-xref", Build(Objects(), {.Xref = false}), "xref not found", "Querverweise beschädigt"},
      {"objektkopf", Replace(sound, "4 0 obj", "4 0 ojb"), "expected n n obj", "Querverweise beschädigt"},
      {"abgeschnitten", sound.substr(0, sound.find("endstream") + 3), "can't find startxref",
       "Querverweise beschädigt"},
      {"size", Build(Objects(), {.Size = 3}), "reported number of objects", "/Size 3"},
      {"doppelt", Replace(Build(sixObjects), "6 0 obj\n<< /X 1 >>", "4 0 obj\n<< /X 1 >>"), "expected 6 0 obj",
       "Querverweise beschädigt"},
      {"ohne-endobj", Replace(sound, "endstream\nendobj", "endstream\n      "), "expected endobj",
       "\"endobj\" fehlt"},
      {"objektstrom", BrokenObjectStream(), "unexpected EOF", "Objekt 5 in Objektstrom 6 nicht lesbar"},
      // A /Length that names a missing object, one past the data, an xref row of another kind.
      {"laenge-fehlt", Build(missingLength), "recovered stream length", "Datenstromlänge falsch"},
      {"laenge-lang", Build(longLength), "recovered stream length", "Datenstromlänge falsch"},
      {"xref-eintrag", Replace(sound, " 00000 n \n", " 00000 x \n"), "invalid xref entry", "Querverweise beschädigt"},
  };
}

// The place qpdf's line gives, in our words: "Objekt 4 0, Offset 273", "Offset 402" or
// "Objekt 5 0" (an offset inside an object stream is no file offset); empty when it gives none.
std::string PlaceOf(const std::string& AQpdfLine) {
  std::smatch m;
  if (std::regex_search(AQpdfLine, m, std::regex(R"(object stream \d+ \(object (\d+) (\d+),)")))
    return "Objekt " + m[1].str() + " " + m[2].str();
  if (std::regex_search(AQpdfLine, m, std::regex(R"(\(object (\d+) (\d+), offset (\d+)\))")))
    return "Objekt " + m[1].str() + " " + m[2].str() + ", Offset " + m[3].str();
  if (std::regex_search(AQpdfLine, m, std::regex(R"(\(offset (\d+)\))"))) return "Offset " + m[1].str();
  return {};
}

std::string LineWith(const std::string& AText, const std::string& AWords) {
  std::istringstream lines(AText);
  for (std::string l; std::getline(lines, l);)
    if (l.find(AWords) != std::string::npos) return l;
  return {};
}

TEST(CliWarnings, DamagedFilesNameWhatWasRepairedAsQpdfDoes) {
  ZEF_REQUIRE_TOOLS("qpdf");
  TTempDir dir;
  const std::string soundPath = dir.File("gut.pdf");
  std::ofstream(soundPath, std::ios::binary) << Build(Objects());
  const TRunResult soundInfo = RunProgramApart({ProgramPath(), "--info", soundPath});
  const TRunResult soundText = RunProgramApart({ProgramPath(), "--text", soundPath});
  ASSERT_EQ(soundInfo.ExitCode, 0) << soundInfo.Output << soundInfo.Errors;
  ASSERT_EQ(soundText.ExitCode, 0) << soundText.Output << soundText.Errors;
  EXPECT_EQ(soundInfo.Errors, "");
  EXPECT_EQ(soundText.Errors, "");

  for (const TCase& c : Cases()) {
    SCOPED_TRACE(c.Name);
    const std::string path = dir.File(c.Name + ".pdf");
    std::ofstream(path, std::ios::binary) << c.File;
    const std::string qpdf = RunProgram({"qpdf", "--check", path}).Output;
    const std::string judged = LineWith(qpdf, c.QpdfSays);
    ASSERT_FALSE(judged.empty()) << qpdf;
    const std::string place = PlaceOf(judged);
    for (const char* command : {"--info", "--text"}) {
      SCOPED_TRACE(command);
      const TRunResult r = RunProgramApart({ProgramPath(), command, path});
      // The report is that of the sound file (the text may lose what the repair could not find).
      EXPECT_EQ(r.ExitCode, 0) << r.Output << r.Errors;
      if (command == std::string("--info")) EXPECT_EQ(r.Output, Replace(soundInfo.Output, soundPath, path));
      const std::string ours = LineWith(r.Errors, c.WeSay);
      const std::string start = place.empty() ? "Warnung: " : "Warnung (" + place + ")";
      EXPECT_TRUE(ours.starts_with(start)) << start << "\n" << r.Errors;
      if (c.Name == "size") EXPECT_NE(ours.find("Objektnummer 5."), std::string::npos) << judged << "\n" << ours;
    }
  }
}

// A trailer whose /Root leads nowhere leaves no document: qpdf gives up too.
TEST(CliWarnings, MissingCatalogIsAnError) {
  TTempDir dir;
  const std::string path = dir.File("root.pdf");
  std::ofstream(path, std::ios::binary) << Build(Objects(), {.Root = "9 0 R"});
  for (const char* command : {"--info", "--text"}) {
    const TRunResult r = RunProgramApart({ProgramPath(), command, path});
    EXPECT_EQ(r.ExitCode, 1) << command;
    EXPECT_NE(r.Output.find("PDF-Katalog fehlt."), std::string::npos) << r.Output << r.Errors;
  }
}

// Two damages and the line each gives: a content stream whose /Length is short (read only by
// the commands that read the page content) and a startxref that misses the table (read by
// every command that opens the file).
struct TDamage {
  std::string File;
  std::string Line;
};

TDamage ShortLength() {
  std::vector<std::string> objs = Objects();
  objs[3] = Stream(kContent, 10);
  return {Build(objs), "Warnung (Objekt 4 0, Offset 273): Datenstromlänge falsch, bis \"endstream\" gelesen.\n"};
}

size_t MissedXrefOffset() { return Build(Objects()).rfind("xref\n0 6") + 7; }

TDamage MissedXref() {
  const std::string sound = Build(Objects());
  const size_t at = MissedXrefOffset();
  return {Replace(sound, "startxref\n" + std::to_string(at - 7), "startxref\n" + std::to_string(at)),
          "Warnung (Offset " + std::to_string(at) + "): Querverweise beschädigt: Datei wurde neu eingelesen (Reparatur).\n"};
}

struct TRun {
  std::vector<std::string> Args;
  TDamage Damage;
};

// The other commands that read the damaged object say the same line, through the same helper.
TEST(CliWarnings, EveryReadingCommandSaysWhatItRepaired) {
  TTempDir dir;
  const TDamage length = ShortLength(), xref = MissedXref();
  const std::string in = dir.File("laenge.pdf"), opened = dir.File("xref.pdf");
  WriteText(in, length.File);
  WriteText(opened, xref.File);
  std::vector<TRun> commands = {
      {{"--render", in, dir.File("p.png")}, length},       {{"--optimieren", in, dir.File("o.pdf")}, length},
      {{"--linearisieren", in, dir.File("l.pdf")}, length}, {{"--pdfa", in, dir.File("a.pdf")}, length},
      {{"--pfade", in, dir.File("t.pdf")}, length},        {{"--pdfua", in}, length},
      {{"--preflight", in}, length},                       {{"--pdfx", in, dir.File("x.pdf")}, length},
      {{"--barrierefrei", in, dir.File("b.pdf")}, length}, {{"--umwandeln", in, dir.File("u.pdf")}, length},
      {{"--umwandeln", in, dir.File("u.txt")}, length},    {{"--erfassen", in, dir.File("e.json")}, length},
      {{"--validate", opened}, xref},                      {{"--convert", opened, dir.File("c.xml"), "EN16931Cii"}, xref},
      {{"--signaturen", opened}, xref},
  };
  if (TSignTestPki* pki = TSignTestPki::Get())
    commands.push_back({{"--signieren", opened, dir.File("s.pdf"), pki->IdFile(), TSignTestPki::Password()}, xref});
  for (const TRun& c : commands) {
    std::vector<std::string> argv = {ProgramPath()};
    argv.insert(argv.end(), c.Args.begin(), c.Args.end());
    const TRunResult r = RunProgramApart(argv);
    const std::string& line = c.Damage.Line;
    EXPECT_NE(r.Errors.find(line), std::string::npos) << c.Args[0] << "\n" << r.Errors;
    // Once, and never on standard output.
    EXPECT_EQ(r.Errors.find(line), r.Errors.rfind(line)) << c.Args[0] << "\n" << r.Errors;
    const std::string text = line.substr(line.find("): ") + 3, 20);
    EXPECT_EQ(r.Output.find(text), std::string::npos) << c.Args[0] << "\n" << r.Output;
  }
}

// The commands that read several files (a folder, two documents) name the file in front of each
// line, the rest of the line as a one-file command writes it. Standard output and the exit code
// are those of the same files without the damage; folders run one file after the other (two
// files) and side by side (three).
TEST(CliWarnings, CommandsOverSeveralFilesNameTheDamagedFile) {
  TTempDir dir;
  const std::string sound = Build(Objects());
  const TDamage length = ShortLength(), xref = MissedXref();
  TzpAction plain;
  plain.Name = "Abschreiben";
  plain.Suffix = "_k";
  WriteText(dir.File("abschreiben.json"), plain.ToJson());
  TzpAction smaller = plain;
  smaller.Name = "Verkleinern";
  smaller.Optimize = true;  // the document read is replaced by its smaller copy on the way
  WriteText(dir.File("verkleinern.json"), smaller.ToJson());
  // The folder check reads no page content.
  const std::vector<TRun> commands = {{{"--rechnungen"}, xref},
                                      {{"--aktion", dir.File("abschreiben.json")}, length},
                                      {{"--aktion", dir.File("abschreiben.json")}, xref},
                                      {{"--aktion", dir.File("verkleinern.json")}, length}};
  int n = 0;
  for (const TRun& c : commands) {
    for (const int files : {2, 3}) {
      SCOPED_TRACE(c.Args.back() + " " + std::to_string(files));
      const std::string heil = dir.File(std::to_string(++n) + "-heil"), schaden = dir.File(std::to_string(n) + "-schaden");
      for (const std::string& folder : {heil, schaden}) {
        std::filesystem::create_directories(folder);
        for (int i = 0; i < files; ++i)
          WriteText(folder + "/" + std::string(1, static_cast<char>('a' + i)) + ".pdf",
                    folder == schaden && i == 1 ? c.Damage.File : sound);
      }
      auto run = [&](const std::string& AFolder) {
        std::vector<std::string> argv = {ProgramPath()};
        argv.insert(argv.end(), c.Args.begin(), c.Args.end());
        argv.push_back(AFolder);
        if (c.Args[0] == "--aktion") argv.push_back(AFolder + "-aus");
        return RunProgramApart(argv);
      };
      const TRunResult clean = run(heil);
      const TRunResult r = run(schaden);
      EXPECT_EQ(clean.Errors, "");
      EXPECT_EQ(r.Errors, schaden + "/b.pdf: " + c.Damage.Line);
      EXPECT_EQ(r.Output, Replace(clean.Output, heil, schaden));
      EXPECT_EQ(r.ExitCode, clean.ExitCode) << r.Output;
    }
  }
  // The comparison reads two files: the same, one damaged.
  WriteText(dir.File("alt.pdf"), sound);
  WriteText(dir.File("neu.pdf"), sound);
  WriteText(dir.File("neu-schaden.pdf"), xref.File);
  const TRunResult same = RunProgramApart({ProgramPath(), "--vergleichen", dir.File("alt.pdf"), dir.File("neu.pdf")});
  const TRunResult r =
      RunProgramApart({ProgramPath(), "--vergleichen", dir.File("alt.pdf"), dir.File("neu-schaden.pdf")});
  EXPECT_EQ(same.Errors, "");
  EXPECT_EQ(r.Errors, dir.File("neu-schaden.pdf") + ": " + xref.Line);
  EXPECT_EQ(r.Output, Replace(same.Output, dir.File("neu.pdf"), dir.File("neu-schaden.pdf")));
  EXPECT_EQ(r.ExitCode, same.ExitCode) << r.Output;

  const TRunResult en = RunProgramApart({ProgramPath(), "--rechnungen", dir.File("1-schaden"), "--sprache=en"});
  EXPECT_EQ(en.Errors, dir.File("1-schaden") + "/b.pdf: Warning (offset " + std::to_string(MissedXrefOffset()) +
                           "): Cross-reference data damaged: the file was read again (repair).\n");
}

// The label, the text and the place come in the user's language.
TEST(CliWarnings, WarningsSpeakTheChosenLanguage) {
  TTempDir dir;
  std::vector<std::string> shortLength = Objects();
  shortLength[3] = Stream(kContent, 10);
  const std::string path = dir.File("laenge.pdf");
  std::ofstream(path, std::ios::binary) << Build(shortLength);
  const TRunResult r = RunProgramApart({ProgramPath(), "--info", path, "--sprache=en"});
  EXPECT_EQ(r.ExitCode, 0) << r.Output << r.Errors;
  EXPECT_EQ(r.Errors, "Warning (object 4 0, offset 273): Wrong stream length, read up to \"endstream\".\n");
}

// What a writer had to rewrite stands in its report on standard output, with the same label as
// the warnings on standard error, in the user's language.
TEST(CliWarnings, WritersReportRewrittenContentWithTheSameLabel) {
  TTempDir dir;
  TBytes packed = PdfDeflate(TBytes(kContent.begin(), kContent.end()), 6);
  packed.resize(packed.size() - 8);  // the text decodes, the end of the stream does not
  std::vector<std::string> objs = Objects();
  objs[3] = "<< /Filter /FlateDecode /Length " + std::to_string(packed.size()) + " >>\nstream\n" +
            std::string(packed.begin(), packed.end()) + "\nendstream";
  const std::string in = dir.File("abgeschnitten.pdf");
  WriteText(in, Build(objs));
  for (const char* command : {"--optimieren", "--linearisieren", "--pfade", "--umwandeln", "--pdfa", "--pdfx",
                              "--barrierefrei"}) {
    for (const auto& [language, label, other] :
         {std::tuple{"de", "\nWarnung: ", "Warning: "}, std::tuple{"en", "\nWarning: ", "Warnung: "}}) {
      SCOPED_TRACE(std::string(command) + " " + language);
      const TRunResult r = RunProgramApart(
          {ProgramPath(), command, in, dir.File(std::string(language) + command + ".pdf"), std::string("--sprache=") + language});
      EXPECT_NE(r.Output.find(label), std::string::npos) << r.Output;
      EXPECT_EQ(r.Output.find(other), std::string::npos) << r.Output;
    }
  }
}

}  // namespace cli_warnings_test
