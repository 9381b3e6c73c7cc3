// Report engine: the CUPS print backend. It talks to CUPS only through lpstat, lpoptions and
// lp, started without a shell, and prints each tray run as a temporary PDF file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "report/printing/zefReport.Printing.h"

// Runs the program (searched on the PATH) with the arguments, no shell between; LANG=C and
// LC_ALL=C join the inherited environment so the tools answer with unlocalised keywords, and
// standard error joins the output. The exit code; -1 when the program cannot be started or
// does not end normally.
int32_t ZrRunCommand(const std::vector<std::string>& AArgv, std::string& AOutput);

class TzrCupsPrintBackend : public IzrPrintBackend {
 public:
  std::string Name() override { return "CUPS"; }
  std::vector<TzrPrinterInfo> Printers() override;
  std::string DefaultPrinter() override;
  TzrPrinterInfo PrinterInfo(const std::string& APrinter) override;
  void Print(const TzrRenderedReport* AReport, const TzrPrintSettings& ASettings) override;
};

// Registers a new CUPS backend when no backend is registered yet (at program start).
void ZrRegisterCupsPrintBackend();
