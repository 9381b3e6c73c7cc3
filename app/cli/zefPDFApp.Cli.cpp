// The command line's entry in the window module: the printer watch, then the commands of the
// light start (a window start may carry a command too, as the tests run it).
#include "app/cli/zefPDFApp.Cli.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/capture/zefPDFApp.InvoiceCapture.h"
#include "app/document/zefPDFApp.Document.Report.h"
#include "app/capture/zefPDFApp.LearnShare.h"
#include "app/document/zefPDFApp.Actions.h"
#include "app/document/zefPDFApp.Commands.h"
#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.PdfA.h"
#include "app/services/zefPDFApp.Certs.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Printer.h"
#include "app/services/zefPDFApp.Settings.h"
#include "einvoice/syntax/zefEInvoice.Formats.h"
#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/validate/zefEInvoice.Validate.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/pki/zefPdf.CryptoPkcs12.h"
#include "pdf/pki/zefPdf.Signature.h"
#include "platform/rtl/zefRtl.Classes.h"

bool ZpRunCli(const std::vector<std::string>& argv) {
  if (argv.size() >= 2 && LowerCase(argv[1]) == "--druckerwache") {
    ZpCliSetArgs(argv);
    ZpPrinterWatch();
    ZpCliSetExitCode(0);
    return true;
  }
  return ZpRunCliCommands(argv, {});
}

bool ZpRunCli() { return ZpRunCli(ZpCliArgs()); }
