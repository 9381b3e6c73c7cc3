// zefPDF: the command-line mode decides first; the windowed program starts otherwise.
#include "app/cli/zefPDFApp.Cli.h"
#include "app/services/zefPDFApp.Instance.h"
#include "app/services/zefPDFApp.Settings.h"
#include "app/window/zefPDFApp.Main.h"
#include "report/printing/zefReport.Printing.Cups.h"

int main(int argc, char** argv) {
  ZrRegisterCupsPrintBackend();
  ZpCliSetArgs(argc, argv);
  ZpSetProgramArgs(argc, argv);
  if (ZpRunCli()) return ZpCliExitCode();
  // A window process runs already: it takes our files and comes to the front.
  if (ZpForwardToRunningInstance()) return 0;
  return ZpRunWindowed();
}
