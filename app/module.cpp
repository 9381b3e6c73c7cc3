// The window module (libzefPDFWindow.so): the whole program behind one C entry point, loaded
// by zefPDF when the start is no light command (the windowed program and the printer watch).
// It links Qt, which the light commands never map.
#include "app/cli/zefPDFApp.Cli.h"
#include "app/selftest/zefPDFApp.SelfTest.h"
#include "app/services/zefPDFApp.Instance.h"
#include "app/services/zefPDFApp.Settings.h"
#include "app/window/zefPDFApp.Main.h"
#include "report/printing/zefReport.Printing.Cups.h"

extern "C" __attribute__((visibility("default"))) int zefpdf_window_main(int argc, char** argv) {
  ZrRegisterCupsPrintBackend();
  ZpCliSetArgs(argc, argv);
  ZpSetProgramArgs(argc, argv);
  if (ZpRunCli()) return ZpCliExitCode();
  // A window process runs already: it takes our files and comes to the front.
  if (ZpForwardToRunningInstance()) return 0;
  ZpMainFormCreated = &ZpSelfTestStart;
  const int code = ZpRunWindowed();
  // A self-test run ends with its own verdict.
  const int32_t selftest = ZpSelfTestExitCode();
  return selftest >= 0 ? selftest : code;
}
