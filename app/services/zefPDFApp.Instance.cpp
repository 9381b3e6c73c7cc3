#include "app/services/zefPDFApp.Instance.h"
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <climits>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include "app/services/zefPDFApp.Busy.h"
#include "app/services/zefPDFApp.Settings.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace fs = std::filesystem;

namespace {

// Forwarded argument lists are a few lines; a bigger ".args" file is not ours and is not read.
constexpr off_t KMaxArgsFile = 1 << 20;
constexpr int64_t KLivenessMs = 16000;

TzpInstanceArgsProc GHandler;
const void* GHandlerOwner = nullptr;  // who installed GHandler
TTimer* GTimer = nullptr;  // lives until the process ends
int32_t GTicks = 0;
bool GListening = false;

std::string PidFile() { return zef::app::detail::InstanceFolder() + "/zefPDF.pid"; }

// The whole content of a regular file, opened without following a link and without waiting on
// a FIFO; false for anything else or when it is bigger than AMax.
bool ReadRegularFile(const std::string& APath, off_t AMax, std::string& AText) {
  const int fd = ::open(APath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= AMax;
  AText.clear();
  char buf[8192];
  while (ok) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    AText.append(buf, static_cast<size_t>(n));
    if (AText.size() > static_cast<size_t>(AMax)) ok = false;
  }
  ::close(fd);
  return ok;
}

bool WriteNewFile(const std::string& APath, const std::string& AText) {
  const int fd = ::open(APath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < AText.size()) {
    const ssize_t n = ::write(fd, AText.data() + done, AText.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return ::close(fd) == 0 && done == AText.size();
}

bool KeepsOwnInstance() {
  const std::vector<std::string>& args = ZpProgramArgs();
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string a = LowerCase(args[i]);
    for (const char* o : {"--selftest", "--screenshots", "--neuerungen", "--farbwahl", "--druckerwache"})
      if (StartsStr(o, a)) return true;
  }
  return false;
}

void WriteInstancePid() { WriteNewFile(PidFile(), std::to_string(::getpid())); }

// The id in the process-id file when that process lives and the file was written within the
// last 15 seconds (either way: a clock put back counts as well); else 0.
pid_t FindLivePrimary() {
  struct stat st {};
  if (::lstat(PidFile().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  timespec now {};
  if (::clock_gettime(CLOCK_REALTIME, &now) != 0) return 0;
  const int64_t ms = (static_cast<int64_t>(now.tv_sec) - st.st_mtim.tv_sec) * 1000 +
                     (now.tv_nsec - st.st_mtim.tv_nsec) / 1000000;
  if (ms >= KLivenessMs || ms <= -KLivenessMs) return 0;
  std::string text;
  if (!ReadRegularFile(PidFile(), 64, text)) return 0;
  const std::string t = Trim(text);
  int64_t id = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), id);
  // An id beyond pid_t would wrap into a group or "every process" for kill.
  if (ec != std::errc() || end != t.data() + t.size() || id <= 0 || id > INT_MAX || id == ::getpid()) return 0;
  return ::kill(static_cast<pid_t>(id), 0) == 0 ? static_cast<pid_t>(id) : 0;
}

std::string TimeStamp() {
  const auto now = std::chrono::system_clock::now();
  const time_t secs = std::chrono::system_clock::to_time_t(now);
  const int ms = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  tm local {};
  ::localtime_r(&secs, &local);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d%03d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, ms);
  return buf;
}

std::vector<std::string> SplitLines(const std::string& AText) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < AText.size(); ++i) {
    if (AText[i] != '\n' && AText[i] != '\r') continue;
    lines.push_back(AText.substr(start, i - start));
    if (AText[i] == '\r' && i + 1 < AText.size() && AText[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < AText.size()) lines.push_back(AText.substr(start));
  return lines;
}

// Ill-formed bytes become U+FFFD, so the handler only ever sees valid UTF-8.
std::string ValidUtf8(const std::string& AText) {
  if (IsValidUtf8(AText)) return AText;
  std::string out;
  for (size_t pos = 0; pos < AText.size();) AppendUtf8(out, Utf8Next(AText, pos));
  return out;
}

// Another primary may have taken the process-id file over meanwhile: it keeps it.
void RemoveOwnPidFile() {
  std::string text;
  if (ReadRegularFile(PidFile(), 64, text) && Trim(text) == std::to_string(::getpid())) ::unlink(PidFile().c_str());
}

// Keeps the process-id file fresh from a thread of its own: the poll timer stands still while
// a message box or dialog runs inside a handler, and a start meanwhile must still find this
// process (its files wait until the box is closed) instead of opening a second window.
class TKeepAlive {
 public:
  static constexpr auto kEvery = std::chrono::seconds(2);
  void Start() {
    std::lock_guard<std::mutex> lock(FLock);
    if (FThread.joinable()) return;
    FStop = false;
    FThread = std::thread([this] {
      std::unique_lock<std::mutex> lock(FLock);
      while (!FCondition.wait_for(lock, kEvery, [this] { return FStop; })) zef::app::detail::InstanceKeepAliveTouch();
    });
  }
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(FLock);
      FStop = true;
    }
    FCondition.notify_all();
    if (FThread.joinable()) FThread.join();
  }
  bool Running() {
    std::lock_guard<std::mutex> lock(FLock);
    return FThread.joinable() && !FStop;
  }
  ~TKeepAlive() { Stop(); }

 private:
  std::mutex FLock;
  std::condition_variable FCondition;
  std::thread FThread;
  bool FStop = false;
};

TKeepAlive GKeepAlive;

struct TInstanceEnd {
  ~TInstanceEnd() {
    GKeepAlive.Stop();
    GHandler = nullptr;
    if (GListening) RemoveOwnPidFile();
  }
} GInstanceEnd;

}  // namespace

std::string zef::app::detail::InstanceFolder() {
  const char* x = std::getenv("XDG_CACHE_HOME");
  std::string base;
  if (x && x[0] == '/') base = x;
  else if (const char* home = std::getenv("HOME"); home && home[0]) base = std::string(home) + "/.cache";
  else base = "/tmp";
  return base + "/zefPDF/Instanz";
}

bool zef::app::detail::InstanceKeepAliveTouch() {
  // Only our own file: a primary that took it over keeps its times.
  std::string text;
  if (!ReadRegularFile(PidFile(), 64, text) || Trim(text) != std::to_string(::getpid())) return false;
  return ::utimensat(AT_FDCWD, PidFile().c_str(), nullptr, AT_SYMLINK_NOFOLLOW) == 0;
}

bool zef::app::detail::InstanceKeepAliveRunning() { return GKeepAlive.Running(); }

void zef::app::detail::StopInstanceForTests() {
  GKeepAlive.Stop();
  GHandler = nullptr;
  if (GTimer) GTimer->SetEnabled(false);
  if (GListening) RemoveOwnPidFile();
  GListening = false;
  GTicks = 0;
}

bool ZpForwardToRunningInstance() {
  try {
    if (KeepsOwnInstance() || FindLivePrimary() == 0) return false;
    const std::vector<std::string>& args = ZpProgramArgs();
    std::string text;
    for (size_t i = 1; i < args.size(); ++i) {
      // A blank argument names no file: dropped.
      if (Trim(args[i]).empty()) continue;
      if (StartsStr("--", args[i])) text += args[i];
      else text += fs::absolute(args[i]).lexically_normal().string();
      text += '\n';
    }
    if (text.empty()) text = "--vordergrund\n";
    const std::string folder = zef::app::detail::InstanceFolder();
    const std::string temp = folder + "/." + std::to_string(::getpid()) + ".tmp";
    if (!WriteNewFile(temp, text)) return false;
    const std::string final = folder + "/" + TimeStamp() + "-" + std::to_string(::getpid()) + ".args";
    return ::rename(temp.c_str(), final.c_str()) == 0;
  } catch (const std::exception&) {
    return false;
  }
}

void ZpInstanceForgetHandler(const void* AOwner) {
  if (AOwner && GHandlerOwner == AOwner) {
    GHandler = nullptr;
    GHandlerOwner = nullptr;
  }
}

void ZpInstanceListen(TzpInstanceArgsProc AHandler, const void* AOwner) {
  GHandler = std::move(AHandler);
  GHandlerOwner = AOwner;
  if (GListening || KeepsOwnInstance()) return;
  GListening = true;
  GTicks = 0;
  const std::string folder = zef::app::detail::InstanceFolder();
  std::error_code ec;
  fs::create_directories(folder, ec);
  // Only this user may drop argument files here.
  if (!ec) ::chmod(folder.c_str(), 0700);
  WriteInstancePid();
  GKeepAlive.Start();
  if (!GTimer) GTimer = new TTimer(nullptr);
  GTimer->SetInterval(500);
  GTimer->OnTimer = [](TTimer* t) {
    try {
      TzpInstanceTimer::Tick(t);
    } catch (const std::exception&) {
      // The handler failed: the files not yet taken wait for the next step.
    }
  };
  GTimer->SetEnabled(true);
}

void TzpInstanceTimer::Tick(TTimer*) {
  if (++GTicks % 4 == 0) WriteInstancePid();
  // The main window ignores commands while busy, and without a window nobody takes them: leave
  // the files for a later step.
  if (ZpBusyActive() || !GHandler) return;
  std::vector<std::string> files;
  std::error_code ec;
  for (fs::directory_iterator it(zef::app::detail::InstanceFolder(), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() > 5 && EndsStr(".args", name) && it->symlink_status(ec).type() == fs::file_type::regular)
      files.push_back(it->path().string());
  }
  if (ec) return;
  std::sort(files.begin(), files.end());
  for (const std::string& f : files) {
    std::string text;
    if (!ReadRegularFile(f, KMaxArgsFile, text)) continue;
    if (::unlink(f.c_str()) != 0) continue;
    if (GHandler) GHandler(SplitLines(ValidUtf8(text)));
  }
}
