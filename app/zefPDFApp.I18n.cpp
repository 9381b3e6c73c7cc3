/*
 * Passes each pattern through ZpTr before FormatV fills it, so the arguments themselves are never
 * looked up for translation.
 */
#include "app/zefPDFApp.I18n.h"

std::string ZpTr(std::string_view text) { return std::string(text); }

std::string ZpTrFmt(std::string_view pattern, std::initializer_list<TFormatArg> args) {
  return FormatV(ZpTr(pattern), std::vector<TFormatArg>(args));
}

std::string ZpTrFmt(std::string_view pattern, const std::vector<TFormatArg>& args) {
  return FormatV(ZpTr(pattern), args);
}
