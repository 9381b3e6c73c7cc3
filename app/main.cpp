// zefPDF: the command-line mode decides first; the windowed program starts otherwise.
#include <cstdio>

#include "app/zefPDFApp.Cli.h"
#include "app/zefPDFApp.Settings.h"

int main(int argc, char** argv) {
  ZpCliSetArgs(argc, argv);
  ZpSetProgramArgs(argc, argv);
  if (ZpRunCli()) return ZpCliExitCode();
  // Without the windowed program, any other start shows the commands and counts as wrong usage.
  std::printf("%s\n", ZpCliHelpText().c_str());
  return 2;
}
