// The print-menu entries: written into a temporary folder, judged by sh -n and shellcheck, run
// with a PDF and a recording stand-in of the program, and renewed without needless rewrites.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "app/services/zefPDFApp.Printer.h"
#include "app/services/zefPDFApp.Update.h"
#include "tests/common/TestSupport.h"

using namespace zef::test;

namespace {

// Second line of a generated entry. It has to match the generator's text exactly, because the
// clean-up test below uses it to pass a file off as an old entry of the program's own.
const char* const kMarkerLine = "# zefPDF-Druckdienst (von zefPDF angelegt; wird bei jedem Start erneuert)";

TEST(PrintServices, WritesTwoCheckedEntries) {
  ZEF_REQUIRE_TOOLS("shellcheck");
  TTempDir dir;
  const std::vector<std::string> paths = ZpMacPrintServicesInstall(dir.File("PDF Services"));
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(std::filesystem::path(paths[0]).filename(), "In zefPDF öffnen");
  EXPECT_EQ(std::filesystem::path(paths[1]).filename(), "Als E-Rechnung erfassen (zefPDF)");
  size_t count = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.File("PDF Services"))) ++count;
  EXPECT_EQ(count, 2u);
  // The entries start the program that installed them, which here is the test executable itself.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  for (size_t i = 0; i < 2; ++i) {
    struct stat st {};
    ASSERT_EQ(::stat(paths[i].c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    const std::string text = ReadText(paths[i]);
    // rfind with position 0 can match at the very start only, so this is a prefix test:
    // interpreter line, marker, then the quoted program path.
    EXPECT_EQ(text.rfind(std::string("#!/bin/sh\n") + kMarkerLine + "\napp=" + ZpShellQuote(self) + "\n", 0), 0u);
    EXPECT_NE(text.find(i == 0 ? "\"--gedruckt=$f\"" : "\"--gedruckt-rechnung=$f\""), std::string::npos);
    // sh -n parses the script without running it, so no program is started here.
    for (const std::vector<std::string>& judge : {std::vector<std::string>{"sh", "-n", paths[i]},
                                                  std::vector<std::string>{"shellcheck", "-s", "sh", paths[i]}}) {
      const TRunResult r = RunProgram(judge);
      EXPECT_EQ(r.ExitCode, 0) << judge[0] << ": " << r.Output;
    }
  }
}

TEST(PrintServices, EntryCopiesThePrintoutPrivatelyAndStartsTheProgram) {
  TTempDir dir;
  const std::string bin = dir.File("zefPDF-stub");
  // The stand-in records its argument into a FIFO the test reads.
  WriteText(bin, "#!/bin/sh\nprintf '%s\\n' \"$1\" > \"$STUB_FIFO\"\n");
  std::filesystem::permissions(bin, std::filesystem::perms::owner_all);
  ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
  std::string script = ZpPrintServiceScript("--gedruckt");
  const std::string self = "app=" + ZpShellQuote(std::filesystem::read_symlink("/proc/self/exe").string());
  script.replace(script.find(self), self.size(), "app=" + ZpShellQuote(bin));
  WriteText(dir.File("entry"), script);
  WriteText(dir.File("druck.pdf"), "%PDF-1.4 gedruckt");
  // The entry gets title, options and PDF path in this order. XDG_CACHE_HOME keeps the copy out of
  // the user's real cache.
  const TRunResult r = RunProgram({"env", "XDG_CACHE_HOME=" + dir.File("cache"), "STUB_FIFO=" + dir.File("fifo"), "sh",
                                   dir.File("entry"), "Titel", "Optionen", dir.File("druck.pdf")});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  const std::string argument = ReadText(dir.File("fifo"));
  const std::string folder = dir.File("cache") + "/zefPDF/Drucker";
  ASSERT_EQ(argument.rfind("--gedruckt=" + folder + "/Druck-", 0), 0u) << argument;
  const std::string copy = argument.substr(11, argument.size() - 12);
  EXPECT_EQ(ReadText(copy), "%PDF-1.4 gedruckt");
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A missing printout fails the entry.
  EXPECT_EQ(RunProgram({"env", "XDG_CACHE_HOME=" + dir.File("cache"), "sh", dir.File("entry"), "t", "o",
                        dir.File("fehlt.pdf")})
                .ExitCode,
            1);
}

TEST(PrintServices, CleansStaleOwnEntriesOnlyAndRewritesNothingTwice) {
  TTempDir dir;
  const std::string folder = dir.Path();
  // The body differs from a current entry, so the marker has to be enough to recognise an old one.
  const std::string own = std::string("#!/bin/sh\n") + kMarkerLine + "\nexit 0\n";
  WriteText(folder + "/Open in zefPDF", own);                              // stale own entry: goes
  WriteText(folder + "/Fremdes Skript", "#!/bin/sh\necho fremd\n");       // foreign: stays
  // Carries the marker too, so its size alone is what spares it.
  WriteText(folder + "/Gross", own + std::string(5000, '#') + "\n");      // over 4096 bytes: stays
  WriteText(folder + "/In zefPDF öffnen", "#!/bin/sh\necho alt\n");       // current name: overwritten
  WriteText(folder + "/ziel", "geheim\n");
  // Takes the name of the second entry; writing through the link would overwrite ziel.
  std::filesystem::create_symlink(folder + "/ziel", folder + "/Als E-Rechnung erfassen (zefPDF)");
  const std::vector<std::string> paths = ZpMacPrintServicesInstall(folder);
  EXPECT_FALSE(std::filesystem::exists(folder + "/Open in zefPDF"));
  EXPECT_TRUE(std::filesystem::exists(folder + "/Fremdes Skript"));
  EXPECT_TRUE(std::filesystem::exists(folder + "/Gross"));
  EXPECT_EQ(ReadText(paths[0]), ZpPrintServiceScript("--gedruckt"));
  // The planted link is replaced, its target untouched.
  EXPECT_FALSE(std::filesystem::is_symlink(paths[1]));
  EXPECT_EQ(ReadText(folder + "/ziel"), "geheim\n");
  EXPECT_EQ(ReadText(paths[1]), ZpPrintServiceScript("--gedruckt-rechnung"));

  // A second run rewrites nothing but sets the mode again.
  struct stat before {};
  // Taken before the chmod, which changes neither inode nor modification time. An equal inode
  // afterwards shows that the file was not replaced by a new one.
  ASSERT_EQ(::stat(paths[0].c_str(), &before), 0);
  ::chmod(paths[0].c_str(), 0600);
  ZpMacPrintServicesInstall(folder);
  struct stat after {};
  ASSERT_EQ(::stat(paths[0].c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_mode & 07777, 0755u);
}

TEST(PrintServices, QuotingAndStubs) {
  // Nothing can be escaped inside single quotes, so an apostrophe closes the string, adds \' and
  // opens it again: ' becomes '\''.
  EXPECT_EQ(ZpShellQuote("/opt/Anna's zefPDF/zefPDF"), "'/opt/Anna'\\''s zefPDF/zefPDF'");
  EXPECT_EQ(ZpPrinterSpoolFile(), "");
  EXPECT_EQ(ZpPrinterInvoiceSpoolFile(), "");
  EXPECT_EQ(ZpPrinterSpoolDir(), "");
  EXPECT_FALSE(ZpPrinterCupsInstalled());
  // These calls have no result to check and pass by returning. Registering the aliases twice must
  // leave the count at 0.
  ZpPrinterStartWatcher();
  ZpPrinterWatch();
  ZpRegisterLinuxFontAliases();
  ZpRegisterLinuxFontAliases();
  EXPECT_EQ(ZpLinuxFontAliasCount(), 0);
}

}  // namespace
