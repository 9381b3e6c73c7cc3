/*
 * Appends one stamped line per call to a trace file when an environment variable turns tracing on.
 * The variable is read and the file opened and closed anew on every call, so no state is kept
 * between calls.
 */
#include "htmlviewer/viewer/core/uHtmlViewerBootstrapTrace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/rtl/zefRtl.Files.h"

bool BootstrapTraceEnabled() {
  const char* value = std::getenv(kBootstrapTraceVariable);
  if (!value) return false;
  // Codes up to 32 count as blank, so a lone tab leaves tracing off while "0" turns it on; the
  // cast keeps UTF-8 bytes from comparing as negative.
  for (const char* c = value; *c; ++c)
    if (static_cast<unsigned char>(*c) > ' ') return true;
  return false;
}

void WriteUnitBootstrapTrace(const std::string& AText) {
  if (!BootstrapTraceEnabled()) return;
  try {
    const std::string path = PrivateTempFolder() + "/" + kBootstrapTraceFileName;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) return;
    struct stat st {};
    // Checked on the open descriptor, so the answer holds for the very file written to, even if
    // the path changes meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return;
    }
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // Only the part below a second: 1234567 ms gives 567.
    const int ms = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char stamp[48];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, ms);
    const std::string line = std::string(stamp) + "  uHtmlViewer  " + AText + "\n";
    // One call with O_APPEND puts the line at the file's current end.
    [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
    ::close(fd);
  } catch (...) {
  }
}
