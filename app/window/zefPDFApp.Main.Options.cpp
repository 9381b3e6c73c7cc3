// The handlers of the backstage options: the two check boxes, the style chooser and the
// language chooser with the restart it offers.
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Settings.h"
#include "app/services/zefPDFApp.Theme.h"
#include "app/services/zefPDFApp.Update.h"
#include "app/window/zefPDFApp.Main.h"
#include "platform/fmx/zefFmx.StdCtrls.h"

namespace {

void StoreCheck(const TCheckBox* ABox, const char* AKey) {
  if (!ABox) return;
  ZpSettings().SetString(AKey, ABox->IsChecked() ? "1" : "0");
  ZpSettings().Save();
}

// Sets a flag for a scope; an error on the way clears it all the same.
class TFlagScope {
 public:
  explicit TFlagScope(bool& AFlag) : FFlag(AFlag) { FFlag = true; }
  ~TFlagScope() { FFlag = false; }
  TFlagScope(const TFlagScope&) = delete;
  TFlagScope& operator=(const TFlagScope&) = delete;

 private:
  bool& FFlag;
};

}  // namespace

void TzpMainForm::AskOnQuitChange() { StoreCheck(FAskOnQuitCheck, "app.beenden.fragen"); }

void TzpMainForm::ConvertCopyChange() { StoreCheck(FConvertCopyCheck, "umwandeln.kopie"); }

void TzpMainForm::SyncDesignCombo() {
  if (!FDesignCombo) return;
  const TFlagScope updating(FThemeUpdating);
  FDesignCombo->SetItemIndex(static_cast<int32_t>(ZpThemeAktuell()));
}

void TzpMainForm::DesignComboChange() {
  if (FThemeUpdating || !FDesignCombo) return;
  const int32_t index = FDesignCombo->ItemIndex();
  // The entries follow TzpVisualStyle: system, hell, dunkel.
  if (index < zvsSystem || index > zvsDunkel) return;
  const auto style = static_cast<TzpVisualStyle>(index);
  if (style != ZpThemeAktuell()) ApplyStyle(style, true);
}

namespace {
// The files to open again after a restart the window asked for, one a line.
constexpr const char* kRestartFilesKey = "app.neustart.dateien";
}  // namespace

void TzpMainForm::ReopenAfterRestart() {
  const std::string files = ZpSettings().GetString(kRestartFilesKey, "");
  if (files.empty()) return;
  ZpSettings().SetString(kRestartFilesKey, "");
  ZpSettings().Save();
  size_t start = 0;
  while (start < files.size()) {
    size_t end = files.find('\n', start);
    if (end == std::string::npos) end = files.size();
    const std::string file = files.substr(start, end - start);
    start = end + 1;
    if (!file.empty() && FileExists(file)) Guarded([&] { ExecuteCommand("file.openpath:" + file); });
  }
}

void TzpMainForm::LanguageComboChange() {
  if (!FLangCombo) return;
  const int32_t index = FLangCombo->ItemIndex();
  if (index < 0 || static_cast<size_t>(index) >= FLangTags.size()) return;
  const std::string tag = FLangTags[static_cast<size_t>(index)];
  if (SameText(tag, ZpLanguageSaved())) return;
  ZpLanguageSave(tag);
  if (!ZpConfirm(ZpTr("Die Sprache wird nach einem Neustart von zefPDF übernommen. Jetzt neu starten?"))) return;
  FRestartAfterClose = true;
  // A close the user turns down (a document kept open) must not restart the program later.
  bool closed = false;
  const auto onClose = OnClose;
  OnClose = [this, &closed, onClose](TCommonCustomForm* AForm, TCloseAction& AAction) {
    if (onClose) onClose(AForm, AAction);
    closed = AAction != TCloseAction::caNone;
    // The documents the user had open come back after the restart, as far as they are files.
    if (closed) {
      std::string files;
      for (const auto& t : FTabs)
        if (!t->Doc->FileName().empty() && FileExists(t->Doc->FileName())) files += t->Doc->FileName() + "\n";
      ZpSettings().SetString(kRestartFilesKey, files);
      ZpSettings().Save();
    }
  };
  try {
    Close();
  } catch (...) {
    OnClose = onClose;
    FRestartAfterClose = false;
    throw;
  }
  OnClose = onClose;
  if (!closed) FRestartAfterClose = false;
}

void TzpMainForm::RestartIfAsked() {
  if (!FRestartAfterClose) return;
  FRestartAfterClose = false;
  // The window is going away: a failed start has nobody left to tell.
  try {
    if (OnRestart)
      OnRestart();
    else
      ZpRestartApplication();
  } catch (const std::exception&) {
  }
}
