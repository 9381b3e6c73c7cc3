// "--aktion": saved actions over files and folders. Each command has a file of its own, so that the program links only
// what the commands it runs reach.
#include "app/cli/zefPDFApp.Cli.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "app/capture/zefPDFApp.InvoiceCapture.h"
#include "app/document/zefPDFApp.Document.Report.h"
#include "app/capture/zefPDFApp.LearnShare.h"
#include "app/document/zefPDFApp.Actions.h"
#include "app/document/zefPDFApp.Commands.h"
#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.PdfA.h"
#include "app/document/zefPDFApp.ReadWarnings.h"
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


// "--aktion": a saved action (by name or file) over a file or a folder tree; exit 1 when a
// file failed.
int ZpCliAction() {
  const TzpAction action = ZpLoadAction(ZpCliArg(1));
  // A run over nothing would report "0 Dateien verarbeitet, 0 Fehler." as success.
  const std::string input = ZpCliArg(2), output = ZpCliArg(3);
  std::error_code ec;
  if (input.empty() || !std::filesystem::exists(input, ec))
    throw Exception(ZpTrFmt("Datei oder Ordner nicht gefunden: %s", {input}));
  if (output.empty()) throw Exception(ZpTr("Kein Ausgabeordner angegeben."));
  int32_t errors = 0;
  std::vector<TzpReadWarnings> read;
  const std::string report = ZpRunAction(action, ZpActionInputs({input}), output, nullptr, &errors, &read);
  ZpCliOut(report);
  for (const TzpReadWarnings& file : read)
    for (const TpdfWarning& w : file.Records) ZpCliWarn(w, file.File);
  // By the count, not by the report's words: a file name may hold them too.
  return errors > 0 ? 1 : 0;
}
