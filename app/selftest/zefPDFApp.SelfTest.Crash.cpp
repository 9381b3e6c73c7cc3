// The crash stack of "--abort-on-av": a handler for SIGSEGV and SIGBUS on an alternate stack
// that writes the message, the fault address and the return addresses with their images to
// "ausgabe/av-stack.txt", then aborts. Inside the handler only async-signal-safe calls run
// (open, write, mkdir, backtrace once primed); dladdr is not on POSIX's list but takes no lock
// that a fault in ordinary code could hold on glibc, and it is the only way to name the image.
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <ucontext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "app/selftest/zefPDFApp.SelfTest.h"

namespace {

constexpr int kMaxFrames = 64;
constexpr size_t kAltStackBytes = 64 * 1024;

// A line buffer that never allocates.
struct TLineOut {
  int Fd;
  char Buf[1024];
  size_t Len = 0;
  void Flush() {
    size_t done = 0;
    while (done < Len) {
      const ssize_t n = ::write(Fd, Buf + done, Len - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    Len = 0;
  }
  void Put(const char* AText) {
    for (; *AText; ++AText) {
      if (Len == sizeof(Buf)) Flush();
      Buf[Len++] = *AText;
    }
  }
  // 16 upper-case digits.
  void Address(uintptr_t AValue) {
    char s[17];
    for (int i = 15; i >= 0; --i, AValue >>= 4) s[i] = "0123456789ABCDEF"[AValue & 0xF];
    s[16] = 0;
    Put(s);
  }
  // Upper-case digits without leading zeros.
  void Hex(uintptr_t AValue) {
    char s[17];
    int i = 16;
    s[i] = 0;
    do {
      s[--i] = "0123456789ABCDEF"[AValue & 0xF];
      AValue >>= 4;
    } while (AValue && i > 0);
    Put(s + i);
  }
};

// The faulting instruction's address from the signal's machine context.
uintptr_t FaultPc(void* AContext) {
#if defined(__x86_64__)
  return AContext ? static_cast<uintptr_t>(static_cast<ucontext_t*>(AContext)->uc_mcontext.gregs[REG_RIP]) : 0;
#elif defined(__aarch64__)
  return AContext ? static_cast<uintptr_t>(static_cast<ucontext_t*>(AContext)->uc_mcontext.pc) : 0;
#else
  (void)AContext;
  return 0;
#endif
}

void AvHandler(int ASignal, siginfo_t* AInfo, void* AContext) {
  ::mkdir("ausgabe", 0755);
  const int fd = ::open("ausgabe/av-stack.txt", O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd >= 0) {
    TLineOut out{fd, {}};
    out.Put("\xEF\xBB\xBF");
    out.Put(ASignal == SIGBUS ? "Zugriffsverletzung (SIGBUS) bei Adresse " : "Zugriffsverletzung (SIGSEGV) bei Adresse ");
    out.Address(reinterpret_cast<uintptr_t>(AInfo ? AInfo->si_addr : nullptr));
    out.Put("\nExceptionAddress ");
    out.Address(FaultPc(AContext));
    out.Put("\n");
    void* frames[kMaxFrames];
    const int count = ::backtrace(frames, kMaxFrames);
    for (int i = 0; i < count; ++i) {
      const uintptr_t a = reinterpret_cast<uintptr_t>(frames[i]);
      Dl_info info{};
      out.Address(a);
      if (::dladdr(frames[i], &info) && info.dli_fname && info.dli_fbase) {
        const uintptr_t base = reinterpret_cast<uintptr_t>(info.dli_fbase);
        out.Put(" ");
        out.Put(info.dli_fname);
        out.Put(" base ");
        out.Address(base);
        out.Put(" offset ");
        out.Hex(a - base);
      } else {
        out.Put(" ?");
      }
      out.Put("\n");
    }
    out.Flush();
    ::close(fd);
  }
  // Abnormal end without clean-up; abort's own handler must not bring us back here.
  signal(SIGABRT, SIG_DFL);
  std::abort();
}

}  // namespace

void ZpInstallAvStackHook() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  // backtrace loads libgcc on its first call, which allocates: do that now, not in the handler.
  void* prime[2];
  ::backtrace(prime, 2);
  static char* altStack = static_cast<char*>(std::malloc(kAltStackBytes));
  if (altStack) {
    stack_t ss{};
    ss.ss_sp = altStack;
    ss.ss_size = kAltStackBytes;
    ::sigaltstack(&ss, nullptr);
  }
  struct sigaction sa{};
  sa.sa_sigaction = AvHandler;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGSEGV, &sa, nullptr);
  ::sigaction(SIGBUS, &sa, nullptr);
}
