// What the running version brings: its entries, the dialog that shows them and the rule that
// opens the dialog once after an update.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/services/zefPDFApp.About.h"

class TZefSvgImage;

enum class TzpWhatsNewKind : uint8_t { wkFeature, wkImprovement, wkBugfix };

struct TzpWhatsNewItem {
  TzpWhatsNewKind Kind = TzpWhatsNewKind::wkFeature;
  std::string Title;        // translated
  std::string Description;  // translated
};

// This version's entries, translated, in display order.
std::vector<TzpWhatsNewItem> ZpWhatsNewItems();

class TzpWhatsNewForm : public TzpInfoDialog {
 public:
  explicit TzpWhatsNewForm(const std::string& AVersion);
  const char* ClassName() const override { return "TzpWhatsNewForm"; }
  const std::vector<TZefSvgImage*>& Icons() const { return FIcons; }

 private:
  std::vector<TZefSvgImage*> FIcons;  // owned by the form
};

// Shows the dialog of the running version modally.
void ZpShowWhatsNew();
// At the first start after an update, opens the dialog 800 ms later; stores the version at once.
void ZpWhatsNewStartupCheck(TCommonCustomForm* AMainForm);

// Layout check of the dialog (see ZpAboutDialogLayoutProblems).
std::string ZpWhatsNewDialogLayoutProblems();

namespace zef::app::detail {
// How often the dialog was shown (tests).
int32_t WhatsNewShownCount();
}  // namespace zef::app::detail
