// Tests: a made-up language for checks of layouts with longer texts.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace zef::app::detail {
// Every translation goes through ATranslate (null: the packs again).
void SetPseudoLanguageForTests(std::function<std::string(std::string_view)> ATranslate);
}  // namespace zef::app::detail
