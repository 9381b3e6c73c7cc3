// The translation hook of the viewer's user-visible texts: the application sets it to its own
// translation (German text in, the user's language out); unset, the German text stays.
#pragma once

#include <functional>
#include <string>
#include <string_view>

extern std::function<std::u16string(std::u16string_view AGermanText)> HtmlViewerTranslateProc;

std::u16string HtmlViewerTr(std::u16string_view AGermanText);
