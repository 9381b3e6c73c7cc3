// Wrong calls get a clear answer: the usage line when files are missing, the file's real kind
// when it is no PDF, the valid names when a profile is unknown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/TestSupport.h"

using namespace zef::test;

// A wrong call exits with 2, unlike the 1 expected for a file that cannot be used.
TEST(CliUsage, CommandsWithoutTheirFilesPrintTheirUsageLine) {
  // Without the file: nothing after the command, or an empty first argument.
  const std::vector<std::vector<std::string>> calls = {
      {"--text"},        {"--render"},       {"--info"},      {"--convert"},      {"--validate"}, {"--zugferd"},
      {"--rechnungen"},  {"--pdfa"},         {"--pdfua"},     {"--barrierefrei"}, {"--umwandeln"},
      {"--vergleichen"}, {"--optimieren", ""}, {"--preflight"}, {"--pdfx"},       {"--pfade"},
      {"--linearisieren"}, {"--signieren"},  {"--signaturen"}, {"--aktion"},      {"--ocr"},      {"--erfassen"}};
  for (const auto& call : calls) {
    std::vector<std::string> argv = {ProgramPath()};
    // The entry for "--optimieren" becomes program, command and an empty string, so the empty
    // argument really reaches the program.
    argv.insert(argv.end(), call.begin(), call.end());
    SCOPED_TRACE(call[0]);
    const TRunResult r = RunProgram(argv);
    EXPECT_EQ(r.ExitCode, 2) << r.Output;
    // The usage line must be the very first output, and a placeholder must follow the command
    // directly, as in "Aufruf: --text <".
    EXPECT_TRUE(r.Output.starts_with("Aufruf: " + call[0] + " <")) << r.Output;
  }
}

TEST(CliUsage, AFileThatIsNoPdfIsNamedByItsKind) {
  TTempDir dir;
  struct TCase {
    std::string Bytes;
    const char* Kind;
  };
  // The PNG case is just the 8 signature bytes and 40 zeros, so the kind has to be told without a
  // complete picture. In the ZIP literal the "r" of "rest" ends the escape \x04; a letter from a
  // to f there would be read as part of it.
  const std::vector<TCase> cases = {{std::string("\x89PNG\r\n\x1a\n", 8) + std::string(40, '\0'), "PNG-Bild"},
                                    {"PK\x03\x04rest of a zip", "ZIP-Archiv"},
                                    {"Nur ein Text, kein PDF.", "unbekanntes Format"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Kind);
    // All cases share one name ending in .pdf, so only the content can reveal the kind.
    const std::string in = dir.File("datei.pdf");
    WriteText(in, c.Bytes);
    const TRunResult r = RunProgram({ProgramPath(), "--info", in});
    EXPECT_EQ(r.ExitCode, 1) << r.Output;
    EXPECT_NE(r.Output.find("ist weder PDF noch XML: " + std::string(c.Kind)), std::string::npos) << r.Output;
    // The kind replaces an XML parser error; the two must not appear together.
    EXPECT_EQ(r.Output.find("XML-Fehler"), std::string::npos) << r.Output;
  }
}

TEST(CliUsage, UnknownProfileListsTheValidOnes) {
  TTempDir dir;
  // r.xml is never created, so the unknown profile has to be reported even though the input is
  // missing too.
  const TRunResult r = RunProgram({ProgramPath(), "--convert", dir.File("r.xml"), dir.File("aus.xml"), "Unsinn"});
  EXPECT_EQ(r.ExitCode, 2) << r.Output;
  EXPECT_NE(r.Output.find("Unbekanntes Profil: Unsinn (EN16931Ubl EN16931Cii XRechnungUbl XRechnungCii"),
            std::string::npos)
      << r.Output;
  // Together with the check above this pins both ends of the list; names in between can change
  // without breaking the test.
  EXPECT_NE(r.Output.find(" Finvoice)"), std::string::npos) << r.Output;
}
