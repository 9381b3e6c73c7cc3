// Prints the desktop's appearance as the ribbon sees it, first and after the portal signalled a
// change ("dunkel" or "hell"); the tests run it beside a fake portal on a private session bus.
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/fmx/zefFmx.Forms.h"
#include "ui/ribbon/zefRibbon.MacTheme.h"

int main() {
  Application().Initialize();
  const bool first = ZefRibbonSystemIsDark();
  std::printf("first %s\n", first ? "dunkel" : "hell");
  bool now = first;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Painting asks again and again; the change arrives through the event loop.
  while (now == first && std::chrono::steady_clock::now() < end) {
    Application().ProcessMessages();
    now = ZefRibbonSystemIsDark();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::printf("later %s\n", now ? "dunkel" : "hell");
  return 0;
}
