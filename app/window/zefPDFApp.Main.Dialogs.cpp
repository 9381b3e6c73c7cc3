// The window's questions and messages over the dialog service (scripted answers included).
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/window/zefPDFApp.Main.h"

namespace zef::app::detail {

void MainShowError(const std::string& AText) { ZpError(AText); }

// The final true allows several files, which arrive in the one string AFiles.
bool MainOpenFiles(std::string& AFiles) { return ZpOpenFile(ZpTr("Öffnen"), ZpFilterOpen(), AFiles, true); }

// APassword is written only after confirmation, so a cancelled question leaves the caller's value
// untouched.
bool MainAskPassword(const std::string& ACaption, std::string& APassword) {
  std::vector<TzpField> fields{TzpField::Password(ACaption)};
  if (!ZpAsk(ZpTr("Kennwort"), fields)) return false;
  APassword = fields[0].Value;
  return true;
}

// Yes gives 0, no gives 1, and every other outcome gives 2, so a dialog left without an answer
// counts as cancel.
int MainConfirmCancel(const std::string& AText) {
  switch (ZpConfirmCancel(AText)) {
    case mrYes:
      return 0;
    case mrNo:
      return 1;
    default:
      return 2;
  }
}

bool MainSaveFile(const std::string& AProposal, std::string& AFileName) {
  return ZpSaveFile(ZpTr("Speichern unter"), ZpFilterPdf(), AProposal, AFileName);
}

}  // namespace zef::app::detail
