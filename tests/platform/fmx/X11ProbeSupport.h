// For probes that run under Xvfb with openbox and are driven with xdotool, and for the tests that
// start them. Header only: the probes are programs of their own.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <QGuiApplication>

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

// Runs xdotool with the arguments, then handles the events it caused.
inline void Xdo(const std::vector<std::string>& AArgs) {
  std::vector<std::string> a{"xdotool"};
  a.insert(a.end(), AArgs.begin(), AArgs.end());
  RunProgram(a);
  Application().ProcessMessages();
}

// An X window id as xdotool and xprop write it.
inline std::string WindowIdText(unsigned long long AId) {
  char b[32];
  std::snprintf(b, sizeof b, "0x%llx", AId);
  return b;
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
       "echo rc=$? >> \"$ZEF_PROBE_OUT\"; openbox --exit'"});
  unsetenv("ZEF_PROBE");
  unsetenv("ZEF_PROBE_ARGS");
  unsetenv("ZEF_PROBE_OUT");
  if (FileExists(out)) r.Output = ReadText(out);
  return r;
}

}  // namespace zef::test
