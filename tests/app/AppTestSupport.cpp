#include "tests/app/AppTestSupport.h"

#include "app/zefPDFApp.I18nPseudo.h"
#include "app/zefPDFApp.Settings.h"
#include "tests/common/TestSupport.h"

namespace zef::test {

TzpSettings& AppTestSettings() {
  static TTempDir dir;
  static bool once = [] {
    const auto args = ZpProgramArgs();
    ZpSetProgramArgs({"zefPDF", "--config=" + dir.Path()});
    ZpSettings();
    ZpSetProgramArgs(args);
    return true;
  }();
  (void)once;
  return ZpSettings();
}

void UseDoubledLanguage() {
  zef::app::detail::SetPseudoLanguageForTests([](std::string_view t) {
    std::string copy(t);
    std::erase(copy, '%');
    return std::string(t) + " " + copy;
  });
}

}  // namespace zef::test
