// zefPDF: the command-line mode decides first; the windowed program starts otherwise.
#include "app/zefPDFApp.Cli.h"
#include "app/zefPDFApp.Instance.h"
#include "app/zefPDFApp.Main.h"
#include "app/zefPDFApp.Settings.h"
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
