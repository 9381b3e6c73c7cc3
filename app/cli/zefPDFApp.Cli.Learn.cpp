// "--lerndaten-teilen" and "--lerndaten-abholen": the learning-data exchange. Each command has a file of its own, so that the program links only
// what the commands it runs reach.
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


// "--lerndaten-teilen" and "--lerndaten-abholen": the report of the run; failures of the
// service are report lines, so both always end with 0.
int ZpCliLearnShare() {
  ZpCliOut(Trim(ZpLearnShareRun()));
  return 0;
}

int ZpCliLearnFetch() {
  ZpCliOut(Trim(ZpLearnFetchShared()));
  return 0;
}
