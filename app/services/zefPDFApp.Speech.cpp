#include "app/services/zefPDFApp.Speech.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/rtl/zefRtl.SysUtils.h"

extern char** environ;

namespace {

constexpr const char* kSpeechTool = "espeak-ng";
// The reading we started; kept unreaped until stopped so its id cannot pass to another process.
pid_t GSpeaking = 0;
// Tests: the wave file the tool writes instead of speaking.
std::string GWaveFile;

// The text in an anonymous memory file: it never reaches the disk, and the tool reads it at its
// own pace without us blocking on a pipe.
int TextDescriptor(const std::string& AText) {
  const int fd = ::memfd_create("zefpdf-vorlesen", MFD_CLOEXEC);
  if (fd < 0) return -1;
  size_t done = 0;
  while (done < AText.size()) {
    const ssize_t n = ::write(fd, AText.data() + done, AText.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      return -1;
    }
    done += static_cast<size_t>(n);
  }
  ::lseek(fd, 0, SEEK_SET);
  return fd;
}

// The tool with the text on its standard input: an argument vector, never a shell.
pid_t StartSpeechTool(const std::string& AText) {
  const int text = TextDescriptor(AText);
  if (text < 0) return 0;
  std::vector<std::string> args = {kSpeechTool, "--stdin"};
  if (!GWaveFile.empty()) args.push_back("--stdout");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, text, 0);
  if (GWaveFile.empty())
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  else
    posix_spawn_file_actions_addopen(&actions, 1, GWaveFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(text);
  return rc == 0 ? pid : 0;
}

}  // namespace

bool ZpSpeechAvailable() {
  const char* path = std::getenv("PATH");
  const std::string folders = path ? path : "";
  size_t start = 0;
  while (start <= folders.size()) {
    const size_t end = std::min(folders.find(':', start), folders.size());
    const std::string folder = end > start ? folders.substr(start, end - start) : ".";
    const std::string candidate = folder + "/" + kSpeechTool;
    std::error_code error;
    if (std::filesystem::is_regular_file(candidate, error) && ::access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

void ZpStopSpeaking() {
  if (GSpeaking <= 0) return;
  // A reading that has ended is only collected; one that runs is ended first.
  if (::waitpid(GSpeaking, nullptr, WNOHANG) == GSpeaking) {
    GSpeaking = 0;
    return;
  }
  ::kill(GSpeaking, SIGTERM);
  while (::waitpid(GSpeaking, nullptr, 0) < 0 && errno == EINTR) {
  }
  GSpeaking = 0;
}

void ZpSpeak(const std::string& AText) {
  ZpStopSpeaking();
  bool blank = true;
  for (const char c : AText)
    if (static_cast<unsigned char>(c) > 0x20) blank = false;
  if (blank) return;
  // Silent like a missing tool: callers ask ZpSpeechAvailable first.
  GSpeaking = StartSpeechTool(AText);
}

int32_t ZpSpeakingPid() { return GSpeaking; }

namespace zef::app::detail {
void SetSpeechWaveFileForTests(std::string AFile) { GWaveFile = std::move(AFile); }
}  // namespace zef::app::detail
