// For probes that run under Xvfb with openbox and are driven with xdotool, and for the tests that
// start them. Header only: the probes are programs of their own.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <QGuiApplication>
#include <QWindow>

#include "platform/fmx/zefFmx.Forms.h"
#include "tests/common/TestSupport.h"

namespace zef::test {

// Handles events until the condition holds or the deadline passes (the X server and the window
// manager answer asynchronously).
inline bool WaitFor(const std::function<bool()>& ACondition, int AMs = 30000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(AMs);
  while (std::chrono::steady_clock::now() < end) {
    Application().ProcessMessages();
    if (ACondition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return ACondition();
}

// Qt learns what the window manager supports when it connects: wait for it first. Prints
// "no window manager" when none came up in thirty seconds.
inline bool WaitForWindowManager() {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (RunProgram({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).Output.find("window id") == std::string::npos) {
    if (std::chrono::steady_clock::now() > end) {
      std::printf("no window manager\n");
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// An X window id as xdotool and xprop write it.
inline std::string WindowIdText(unsigned long long AId) {
  char b[32];
  std::snprintf(b, sizeof b, "0x%llx", AId);
  return b;
}

// Handles every event the X server has sent so far: a round trip to the server first, so that the
// input xdotool made before (xdotool returns once the server took it) and the server's reports
// have all arrived. What the window manager does in answer comes when it comes: wait for that.
inline void Settle() {
  QGuiApplication::sync();
  Application().ProcessMessages();
}

// What the X server says of a window (xwininfo): its place on the screen, whether it is viewable,
// and its parent (0 when it has none or cannot be read).
struct TServerWindow {
  bool Known = false;
  int X = 0, Y = 0;
  bool Viewable = false;
  unsigned long long Parent = 0;
  bool ParentIsRoot = false;
};

inline TServerWindow ServerWindow(unsigned long long AId) {
  TServerWindow w;
  const std::string info = RunProgram({"xwininfo", "-id", WindowIdText(AId)}).Output;
  const auto value = [&info](const char* AName, int& AValue) {
    const size_t at = info.find(AName);
    return at != std::string::npos && std::sscanf(info.c_str() + at + std::strlen(AName), " %d", &AValue) == 1;
  };
  w.Known = value("Absolute upper-left X:", w.X) && value("Absolute upper-left Y:", w.Y);
  w.Viewable = info.find("IsViewable") != std::string::npos;
  const std::string tree = RunProgram({"xwininfo", "-tree", "-id", WindowIdText(AId)}).Output;
  const size_t at = tree.find("Parent window id:");
  if (at != std::string::npos && std::sscanf(tree.c_str() + at + 17, " %llx", &w.Parent) == 1)
    w.ParentIsRoot = tree.substr(at, tree.find('\n', at) - at).find("(the root window)") != std::string::npos;
  return w;
}

// The window is shown where the window manager placed it, and the application knows where. A
// window is exposed before the manager has done with it (openbox frames it, then decorates and
// moves it), so the window is activated through the manager first: the manager handles requests
// in order, so when it reports the window active it has also done everything asked of it before.
// Then the window sits in its mapped frame by the frame extents the manager set (zero for a
// window without decoration), and Qt has read those extents and reports the position the X server
// holds.
inline bool WaitForPlaced(QWindow* AWindow, int AMs = 10000) {
  if (!WaitFor([&] { return AWindow && AWindow->isExposed(); }, AMs)) return false;
  RunProgram({"timeout", std::to_string(AMs / 1000 + 1), "xdotool", "windowactivate", "--sync",
              WindowIdText(AWindow->winId())});
  return WaitFor([&] {
    Settle();
    const std::string extents =
        RunProgram({"xprop", "-id", WindowIdText(AWindow->winId()), "_NET_FRAME_EXTENTS"}).Output;
    int l = 0, r = 0, t = 0, b = 0;
    const size_t eq = extents.find(" = ");
    if (eq == std::string::npos || std::sscanf(extents.c_str() + eq + 3, "%d, %d, %d, %d", &l, &r, &t, &b) != 4)
      return false;
    const QMargins m = AWindow->frameMargins();
    if (m.left() != l || m.right() != r || m.top() != t || m.bottom() != b) return false;
    const TServerWindow client = ServerWindow(AWindow->winId());
    if (!client.Known) return false;
    // The frame: the ancestor that is a child of the root window.
    TServerWindow frame = client;
    for (int depth = 0; depth < 8 && frame.Parent && !frame.ParentIsRoot; ++depth) frame = ServerWindow(frame.Parent);
    if (!frame.Known || !frame.ParentIsRoot || !frame.Viewable || frame.X + l != client.X || frame.Y + t != client.Y)
      return false;
    const QPoint at = AWindow->mapToGlobal(QPoint(0, 0));
    return at.x() == client.X && at.y() == client.Y;
  }, AMs);
}

// Runs xdotool with the arguments, then handles the events it caused.
inline void Xdo(const std::vector<std::string>& AArgs) {
  std::vector<std::string> a{"xdotool"};
  a.insert(a.end(), AArgs.begin(), AArgs.end());
  RunProgram(a);
  Application().ProcessMessages();
}

// The start of every probe: the window manager is up, the application runs on xcb. Prints why
// not and returns false otherwise.
inline bool StartProbe() {
  if (!WaitForWindowManager()) return false;
  Application().Initialize();
  if (QGuiApplication::platformName() != "xcb") {
    std::printf("platform %s\n", QGuiApplication::platformName().toUtf8().constData());
    return false;
  }
  return true;
}

struct TProbeRun {
  TRunResult Run;      // of xvfb-run
  std::string Output;  // the probe's own output, "rc=" and its exit code last
};

// Runs the probe in Xvfb under openbox (which leaves after the probe, so that xvfb-run stops the
// server). As the shell probes do, it runs without the leak check: Qt keeps objects of a busy
// window start past the exit now and then, more often the busier the machine.
// AArgs go to the probe as its arguments (words split at blanks); AScreen is Xvfb's screen.
inline TProbeRun RunProbeUnderOpenbox(const std::string& AProbe, const std::string& AArgs = "",
                                      const std::string& AScreen = "1280x800x24") {
  TTempDir dir;
  const std::string out = dir.File("probe.txt");
  setenv("ZEF_PROBE", AProbe.c_str(), 1);
  setenv("ZEF_PROBE_ARGS", AArgs.c_str(), 1);
  setenv("ZEF_PROBE_OUT", out.c_str(), 1);
  TProbeRun r;
  r.Run = RunProgram(
      {"xvfb-run", "-a", "-s", "-screen 0 " + AScreen + " -nolisten tcp", "openbox", "--sm-disable", "--startup",
       "sh -c 'ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" QT_QPA_PLATFORM=xcb \"$ZEF_PROBE\" "
       "$ZEF_PROBE_ARGS > \"$ZEF_PROBE_OUT\" 2>&1; "
       "echo rc=$? >> \"$ZEF_PROBE_OUT\"; while kill -0 $PPID 2>/dev/null; do openbox --exit; sleep 0.5; done'"});
  unsetenv("ZEF_PROBE");
  unsetenv("ZEF_PROBE_ARGS");
  unsetenv("ZEF_PROBE_OUT");
  if (FileExists(out)) r.Output = ReadText(out);
  return r;
}

}  // namespace zef::test
