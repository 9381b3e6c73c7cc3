// The backstage sections shown as dialogs of their own: what the window
// hands them and how their commands come back.
#include "app/services/zefPDFApp.About.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/window/zefPDFApp.Main.h"
#include "ui/ribbon/zefRibbon.Backstage.h"
#include "ui/ribbon/zefRibbon.Ribbon.h"

void TzpMainForm::ShowSectionDialog(TZefRibbonBackstageSection* ASection, bool AHideActions) {
  if (!ASection) return;
  // The section is borrowed from an open backstage: close it, so it does not show an empty page.
  if (FRibbon && FBackstage && FBackstage->Visible()) FRibbon->ToggleBackstage();
  const std::string title = ASection->Caption() == ZpTr("Optionen") ? ZpTr("Einstellungen") : ASection->Caption();
  ZpShowBackstageSectionDialog(ASection, title, AHideActions,
                               [this](const std::string& ACommand) { Guarded([&] { ExecuteCommand(ACommand); }); });
}
