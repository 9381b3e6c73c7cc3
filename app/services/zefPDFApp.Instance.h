// One window process per user: a later start hands its arguments to the running one (the
// primary) through files in the instance folder ($XDG_CACHE_HOME/zefPDF/Instanz) and ends.
#pragma once

#include <functional>
#include <string>
#include <vector>

class TTimer;

using TzpInstanceArgsProc = std::function<void(const std::vector<std::string>&)>;

// True when the program's arguments went to a live primary; the caller then ends the process.
// False in every other case, failures included.
bool ZpForwardToRunningInstance();
// Makes this process the primary (once) and sets the handler of forwarded arguments; later
// calls only replace the handler. AOwner names who installed it (see below).
void ZpInstanceListen(TzpInstanceArgsProc AHandler, const void* AOwner = nullptr);
// Drops the handler when AOwner installed it (a window being destroyed): argument files then wait
// for the next handler instead of reaching a window that is gone.
void ZpInstanceForgetHandler(const void* AOwner);

struct TzpInstanceTimer {
  // The poll step, every 500 ms: keeps the process-id file fresh and hands each argument file,
  // oldest first, to the handler. An exception of the handler ends the step; the files not
  // yet taken stay for the next one.
  static void Tick(TTimer* ASender);
};

namespace zef::app::detail {
std::string InstanceFolder();
// The keep-alive step of the primary's own thread: renews the time of the process-id file
// when the file names this process; false when it names another or is not there.
bool InstanceKeepAliveTouch();
bool InstanceKeepAliveRunning();
// Tests: stops listening (timer off, handler cleared, process-id file removed when ours).
void StopInstanceForTests();
}  // namespace zef::app::detail
