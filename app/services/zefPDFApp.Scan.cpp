#include "app/services/zefPDFApp.Scan.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "app/services/zefPDFApp.I18n.h"
#include "pdf/image/zefPdf.Images.h"
#include "platform/os/zefOs.Modules.h"
#include "platform/rtl/zefRtl.Checked.h"

namespace {

// More than a colour A4 page at 1200 dpi is no page a scanner gives.
constexpr int64_t kMaxScanBytes = int64_t(512) << 20;
// The helper writes what one read of the device gave, up to 64 KiB, and a short status text.
constexpr int32_t kMaxDataRecord = 1 << 20, kMaxStatusRecord = 4096;
// A helper that is done with the device ends in moments; one that does not is ended.
constexpr int32_t kHelperExitWaitMs = 5000;

// Beside the program, then in ../lib/zefpdf, as the program's modules.
std::string HelperPath() {
  const std::string dir = OsExecutableDir();
  for (const std::string& candidate : {dir + "zefPDFScan", dir + "../lib/zefpdf/zefPDFScan"})
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  return {};
}

// True once the helper has ended; where the program's children are reaped elsewhere, once its
// process is gone.
bool Ended(pid_t APid) {
  pid_t r;
  while ((r = waitpid(APid, nullptr, WNOHANG)) < 0 && errno == EINTR) {
  }
  if (r == APid) return true;
  return r < 0 && kill(APid, 0) != 0 && errno == ESRCH;
}

void Reap(pid_t APid) {
  for (int32_t waited = 0; waited < kHelperExitWaitMs; waited += 10) {
    if (Ended(APid)) return;
    usleep(10 * 1000);
  }
  kill(APid, SIGKILL);
  while (waitpid(APid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// The helper's reply; false when it could not be started.
bool RunHelper(const std::string& APath, TzpScanMode AMode, int32_t ADpi, TzpScanReply& AReply) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  std::string mode = AMode == smGray ? "gray" : AMode == smLineart ? "lineart" : "color", dpi = std::to_string(ADpi),
              path = APath;
  char* argv[] = {path.data(), mode.data(), dpi.data(), nullptr};
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, APath.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return false;
  }
  TzpScanReplyReader reader(kMaxScanBytes);
  std::vector<uint8_t> buffer(64 * 1024);
  // A backend's reader process forked by the helper keeps the pipe open past the helper's end:
  // once the helper has ended, what it wrote is read and no more is waited for.
  bool ended = false;
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    const int ready = poll(&p, 1, ended ? 0 : 200);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      if (ended) break;
      ended = Ended(pid);
      continue;
    }
    const ssize_t n = ready < 0 ? -1 : read(fds[0], buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || !reader.Take(buffer.data(), static_cast<size_t>(n))) break;
  }
  // A helper still writing gets a broken pipe.
  close(fds[0]);
  AReply = std::move(reader.Finish());
  if (!ended) Reap(pid);
  return true;
}

}  // namespace

bool ZpScanAvailable() {
  // The program only looks for the library; the helper loads it.
  static const bool loaded = dlopen("libsane.so.1", RTLD_LAZY | RTLD_LOCAL) != nullptr;
  return loaded && !HelperPath().empty();
}

bool ZpScanHasSystemDialog() { return false; }

bool ZpScanToRgba(const TzpScanFrame& AFrame, const TBytes& AData, TBytes& ARgba) {
  const int64_t w = AFrame.PixelsPerLine, bpl = AFrame.BytesPerLine;
  if (w <= 0 || bpl <= 0 || AFrame.Lines <= 0 || (AFrame.Channels != 1 && AFrame.Channels != 3) ||
      (AFrame.Depth != 1 && AFrame.Depth != 8 && AFrame.Depth != 16) ||
      static_cast<int64_t>(AData.size()) < bpl * AFrame.Lines || bpl * 8 < w * AFrame.Channels * AFrame.Depth)
    return false;
  const std::optional<int64_t> bytes = CheckedProduct({w, AFrame.Lines, 4}, kMaxScanBytes);
  if (!bytes) return false;
  ARgba.assign(static_cast<size_t>(*bytes), 255);
  for (int64_t y = 0; y < AFrame.Lines; ++y) {
    const uint8_t* line = AData.data() + y * bpl;
    for (int64_t x = 0; x < w; ++x) {
      uint8_t c[3];
      for (int32_t k = 0; k < AFrame.Channels; ++k) {
        const int64_t s = x * AFrame.Channels + k;
        if (AFrame.Depth == 1)  // a set bit is black
          c[k] = (line[s / 8] >> (7 - s % 8)) & 1 ? 0 : 255;
        else if (AFrame.Depth == 8)
          c[k] = line[s];
        else {  // host byte order: the high byte
          uint16_t v;
          std::memcpy(&v, line + s * 2, 2);
          c[k] = static_cast<uint8_t>(v >> 8);
        }
      }
      if (AFrame.Channels == 1) c[1] = c[2] = c[0];
      uint8_t* p = ARgba.data() + (y * w + x) * 4;
      p[0] = c[0], p[1] = c[1], p[2] = c[2];
    }
  }
  return true;
}

bool TzpScanReplyReader::Take(const uint8_t* ABytes, size_t ASize) {
  if (FReply.Kind != TzpScanReply::srIncomplete) return false;
  FPending.insert(FPending.end(), ABytes, ABytes + ASize);
  const auto left = [&] { return FPending.size() - FAt; };
  const auto int32At = [&](size_t AOffset) {
    int32_t v;
    std::memcpy(&v, FPending.data() + FAt + AOffset, sizeof v);
    return v;
  };
  const auto end = [&](TzpScanReply::TKind AKind) {
    FReply.Kind = AKind;
    FPending = {};
    FAt = 0;
    return false;
  };
  if (!FMagic) {
    constexpr size_t n = sizeof kScanReplyMagic - 1;
    if (left() < n) return true;
    if (std::memcmp(FPending.data(), kScanReplyMagic, n) != 0) return end(TzpScanReply::srBroken);
    FAt = n;
    FMagic = true;
  }
  while (left() > 0) {
    const char kind = static_cast<char>(FPending[FAt]);
    if (kind == kScanReplyFrame) {
      if (FFrame) return end(TzpScanReply::srBroken);
      if (left() < 1 + 5 * sizeof(int32_t)) break;
      TzpScanFrame& f = FReply.Frame;
      f.Channels = int32At(1), f.Depth = int32At(5), f.PixelsPerLine = int32At(9), f.BytesPerLine = int32At(13);
      f.Lines = int32At(17);
      FFrame = true;
      FAt += 1 + 5 * sizeof(int32_t);
    } else if (kind == kScanReplyData || kind == kScanReplyStatus) {
      const bool data = kind == kScanReplyData;
      if (data && !FFrame) return end(TzpScanReply::srBroken);
      if (left() < 1 + sizeof(int32_t)) break;
      const int32_t n = int32At(1);
      if (n < 0 || n > (data ? kMaxDataRecord : kMaxStatusRecord)) return end(TzpScanReply::srBroken);
      if (left() < 1 + sizeof(int32_t) + static_cast<size_t>(n)) break;
      const uint8_t* p = FPending.data() + FAt + 1 + sizeof(int32_t);
      FAt += 1 + sizeof(int32_t) + static_cast<size_t>(n);
      if (!data) {
        FReply.Status.assign(p, p + n);
        return end(TzpScanReply::srStatus);
      }
      if (static_cast<int64_t>(FReply.Data.size()) + n > FLimit) return end(TzpScanReply::srUnreadable);
      FReply.Data.insert(FReply.Data.end(), p, p + n);
    } else if (kind == kScanReplyEnd) {
      return end(FFrame ? TzpScanReply::srImage : TzpScanReply::srBroken);
    } else {
      return end(kind == kScanReplyUnavailable ? TzpScanReply::srUnavailable
                 : kind == kScanReplyNoScanner ? TzpScanReply::srNoScanner
                 : kind == kScanReplyUnreadable ? TzpScanReply::srUnreadable
                                                : TzpScanReply::srBroken);
    }
  }
  // What was taken leaves the buffer once it is the larger part.
  if (FAt > FPending.size() / 2) {
    FPending.erase(FPending.begin(), FPending.begin() + static_cast<std::ptrdiff_t>(FAt));
    FAt = 0;
  }
  return true;
}

TzpScanReply& TzpScanReplyReader::Finish() {
  if (FReply.Kind == TzpScanReply::srIncomplete) FReply.Kind = TzpScanReply::srBroken;
  return FReply;
}

bool ZpScan(TzpScanMode AMode, int32_t ADpi, TBytes& AImage, std::string& AError) {
  AImage.clear();
  AError.clear();
  TzpScanReply r;
  if (!ZpScanAvailable() || !RunHelper(HelperPath(), AMode, ADpi, r) || r.Kind == TzpScanReply::srUnavailable) {
    AError = ZpTr("Scannen ist auf diesem System nicht verfügbar.");
    return false;
  }
  if (r.Kind == TzpScanReply::srNoScanner) {
    AError = ZpTr("Kein Scanner gefunden.");
    return false;
  }
  if (r.Kind == TzpScanReply::srStatus) {
    AError = ZpTrFmt("Der Scanner meldet: %s", {r.Status});
    return false;
  }
  // A helper that ended early (a backend that crashed) leaves no picture either.
  TzpScanFrame& f = r.Frame;
  if (r.Kind == TzpScanReply::srImage && f.Lines <= 0)  // unknown (-1, hand scanners): as many as came
    f.Lines = f.BytesPerLine > 0 ? static_cast<int32_t>(r.Data.size() / static_cast<size_t>(f.BytesPerLine)) : 0;
  TBytes rgba;
  if (r.Kind != TzpScanReply::srImage || !ZpScanToRgba(f, r.Data, rgba)) {
    AError = ZpTr("Das Bild des Scanners ist nicht lesbar.");
    return false;
  }
  r.Data = {};
  AImage = PdfPngEncode(f.PixelsPerLine, f.Lines, rgba, ADpi);
  return true;
}
