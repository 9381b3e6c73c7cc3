// Reading aloud, media playback and the scan stubs, with recording stand-ins of espeak-ng and
// xdg-open first on PATH.
#include "app/services/zefPDFApp.Speech.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "app/services/zefPDFApp.Media.h"
#include "app/services/zefPDFApp.Scan.h"
#include "app/services/zefPDFApp.Update.h"
#include "pdf/core/zefPdf.Document.h"
#include "platform/rtl/zefRtl.Files.h"
#include "tests/common/TestSupport.h"

using namespace zef::test;

namespace {

// Stand-ins on PATH: espeak-ng records its arguments and its standard input, then exits or
// (STUB_WAIT set) waits; xdg-open writes its arguments into the FIFO STUB_FIFO.
class Desktop : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(FDir.File("bin"));
    WriteText(FDir.File("bin/espeak-ng"),
              "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$STUB_LOG.tmp\"\ncat >> \"$STUB_LOG.tmp\"\n"
              "mv \"$STUB_LOG.tmp\" \"$STUB_LOG\"\n[ -n \"$STUB_WAIT\" ] && exec sleep 60\nexit 0\n");
    WriteText(FDir.File("bin/xdg-open"), "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$STUB_FIFO\"\n");
    for (const char* name : {"bin/espeak-ng", "bin/xdg-open"})
      std::filesystem::permissions(FDir.File(name), std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    FOldPath = path ? path : "/usr/bin:/bin";
    // A private temporary folder of this test: tests running in parallel share the user's.
    const char* temp = std::getenv("TMPDIR");
    FHadTemp = temp != nullptr;
    if (FHadTemp) FOldTemp = temp;
    ::setenv("TMPDIR", FDir.Path().c_str(), 1);
    ::setenv("PATH", (FDir.File("bin") + ":" + FOldPath).c_str(), 1);
    ::setenv("STUB_LOG", FDir.File("speech.log").c_str(), 1);
    ::setenv("STUB_FIFO", FDir.File("open.fifo").c_str(), 1);
    ::unsetenv("STUB_WAIT");
  }
  void TearDown() override {
    ZpStopSpeaking();
    ::setenv("PATH", FOldPath.c_str(), 1);
    ::unsetenv("STUB_WAIT");
    if (FHadTemp)
      ::setenv("TMPDIR", FOldTemp.c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }

  TTempDir FDir;
  std::string FOldPath, FOldTemp;
  bool FHadTemp = false;
};

bool Running(pid_t APid) { return ::waitpid(APid, nullptr, WNOHANG) == 0; }

// The text reaches the tool on its standard input, never as an argument or through a shell,
// and no copy of it stays on disk.
TEST_F(Desktop, SpeechTextGoesToTheToolOnStandardInput) {
  EXPECT_TRUE(ZpSpeechAvailable());
  const std::string text = "Grüß Gott; $(touch pwned) `id` -f --stdout \"'";
  ZpSpeak(text);
  ASSERT_GT(ZpSpeakingPid(), 0);
  siginfo_t info{};
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(ZpSpeakingPid()), &info, WEXITED | WNOWAIT), 0);
  ZpStopSpeaking();  // the stand-in has finished; this only collects it
  EXPECT_EQ(ZpSpeakingPid(), 0);
  EXPECT_EQ(ReadText(FDir.File("speech.log")), "--stdin\n" + text);
  EXPECT_FALSE(std::filesystem::exists(PrivateTempFolder() + "/zefpdf-vorlesen.txt"));
  EXPECT_FALSE(std::filesystem::exists("pwned"));

  // A blank text only stops.
  std::filesystem::remove(FDir.File("speech.log"));
  ZpSpeak(" \t\n ");
  EXPECT_EQ(ZpSpeakingPid(), 0);
  EXPECT_FALSE(std::filesystem::exists(FDir.File("speech.log")));

  ::setenv("PATH", "/nonexistent", 1);
  EXPECT_FALSE(ZpSpeechAvailable());
}

TEST_F(Desktop, StoppingEndsOnlyOurReading) {
  ::setenv("STUB_WAIT", "1", 1);
  // Another process of the same name, not started by the speech unit.
  const pid_t other = ZpStartProgram({"espeak-ng", "-f", "/dev/null"}, false);
  ZpSpeak("Erster Text");
  const pid_t first = ZpSpeakingPid();
  ASSERT_GT(first, 0);
  ZpSpeak("Zweiter Text");  // ends the first reading
  const pid_t second = ZpSpeakingPid();
  EXPECT_NE(second, first);
  EXPECT_TRUE(Running(second));
  ZpStopSpeaking();
  EXPECT_EQ(ZpSpeakingPid(), 0);
  EXPECT_TRUE(Running(other));
  ::kill(other, SIGTERM);
  ::waitpid(other, nullptr, 0);
}

// The real tool: a page's text becomes a non-empty wave; stopping ends a long reading at once.
TEST(Speech, RealToolWritesWaveAndStops) {
  ZEF_REQUIRE_TOOLS("espeak-ng", "python3");
  TTempDir dir;
  const std::string wav = dir.File("vorlesen.wav");
  zef::app::detail::SetSpeechWaveFileForTests(wav);
  ZpSpeak("Guten Tag.");
  const pid_t pid = ZpSpeakingPid();
  ASSERT_GT(pid, 0);
  siginfo_t info{};
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);
  EXPECT_EQ(info.si_code, CLD_EXITED);
  ZpStopSpeaking();
  const TRunResult check = RunProgram(
      {"/usr/bin/python3", "-c", "import wave,sys\nw=wave.open(sys.argv[1])\nprint(w.getnframes() > 0)", wav});
  EXPECT_EQ(check.Output, "True\n") << check.Output;

  // Spoken aloud (to no sound device) a long text takes minutes; "speakstop" ends it.
  zef::app::detail::SetSpeechWaveFileForTests("");
  std::string longText;
  for (int i = 0; i < 2000; ++i) longText += "Dies ist ein langer Satz zum Vorlesen. ";
  ZpSpeak(longText);
  const pid_t reading = ZpSpeakingPid();
  ASSERT_GT(reading, 0);
  ZpStopSpeaking();
  EXPECT_EQ(ZpSpeakingPid(), 0);
  EXPECT_EQ(::kill(reading, 0), -1);  // reaped: no such process any more
}

TEST(Media, ExtensionsAndFileNames) {
  const struct {
    const char* Mime;
    const char* File;
    const char* Extension;
  } types[] = {{"AUDIO/MPEG", "x", ".mp3"}, {"", "clip.mp4", ".mp4"}, {"video/quicktime", "", ".mov"},
               {"audio/x-wav", "", ".wav"}, {"text/plain", "a.mp4", ""},  {"", "liesmich", ""}};
  for (const auto& t : types) {
    TpdfMediaItem item;
    item.MimeType = t.Mime;
    item.FileName = t.File;
    EXPECT_EQ(ZpMediaExtension(item), t.Extension) << t.Mime << t.File;
  }
  const std::string longName(100, 'a'), cut(60, 'a');
  const std::vector<std::pair<std::string, std::string>> names = {
      {"Film: Teil 1.mov", "Film Teil 1-12.mov"},
      {"?!.;", "medium-12.mov"},
      {longName + ".mov", cut + "-12.mov"},
      {"../../../etc/passwd", "passwd-12.mov"},
      {"..\\..\\evil.mov", "evil-12.mov"},
      {"Größe_3-x.mov", "Größe_3-x-12.mov"},
  };
  for (const auto& [file, expected] : names) {
    TpdfMediaItem item;
    item.FileName = file;
    item.AnnotNum = 12;
    const std::string name = ZpMediaFileName(item, ".mov");
    EXPECT_EQ(name, expected) << file;
    EXPECT_EQ(name.find('/'), std::string::npos);
  }
}

TEST_F(Desktop, PlayWritesIntoThePrivateFolderAndOpens) {
  auto doc = TpdfDocument::LoadFromBytes(ToBytes(MakePdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                                          "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                                          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] >>"})));
  const TBytes video = ToBytes("fake quicktime bytes");
  const int32_t num =
      PdfInsertMedia(doc.get(), 0, TpdfRect::Create(100, 100, 300, 250), "../Film: Teil 1.mov", video, nullptr);
  TpdfMediaItem item;
  ASSERT_TRUE(PdfMediaItemAt(doc.get(), 0, num, item));
  ASSERT_EQ(mkfifo(FDir.File("open.fifo").c_str(), 0600), 0);
  ZpPlayMedia(doc.get(), item);
  const std::string opened = ReadText(FDir.File("open.fifo"));  // blocks until the stand-in wrote
  const std::string expected = ZpMediaFolder() + "/Film Teil 1-" + std::to_string(num) + ".mov";
  EXPECT_EQ(opened, expected + "\n");
  EXPECT_EQ(ReadText(expected), "fake quicktime bytes");
  EXPECT_EQ(std::filesystem::path(ZpMediaFolder()).parent_path().string(), PrivateTempFolder());

  TpdfMediaItem external = item;
  external.Embedded = false;
  try {
    ZpPlayMedia(doc.get(), external);
    ADD_FAILURE() << "external medium played";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("externe Datei"), std::string::npos);
  }
  TpdfMediaItem unknown = item;
  unknown.MimeType = "application/x-unknown";
  EXPECT_THROW(ZpPlayMedia(doc.get(), unknown), Exception);
}

}  // namespace
