#include "app/services/zefPDFApp.Speech.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "app/services/zefPDFApp.Update.h"
#include "platform/rtl/zefRtl.Files.h"
#include "platform/rtl/zefRtl.SysUtils.h"

namespace {

constexpr const char* kSpeechTool = "espeak-ng";
// The reading we started; kept unreaped until stopped so its id cannot pass to another process.
pid_t GSpeaking = 0;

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

std::string ZpSpeechTextFile(const std::string& AText) {
  // The private folder (0700) keeps others from planting a link at the file's name.
  const std::string file = (std::filesystem::path(PrivateTempFolder()) / "zefpdf-vorlesen.txt").string();
  ReplaceFileBytes(file, TBytes(AText.begin(), AText.end()));
  return file;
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
  const std::string file = ZpSpeechTextFile(AText);
  try {
    GSpeaking = ZpStartProgram({kSpeechTool, "-f", file}, false);
  } catch (const std::exception&) {
    // Silent like a missing tool: callers ask ZpSpeechAvailable first.
    GSpeaking = 0;
  }
}

int32_t ZpSpeakingPid() { return GSpeaking; }
