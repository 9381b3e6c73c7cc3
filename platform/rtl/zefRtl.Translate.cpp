#include "platform/rtl/zefRtl.Translate.h"

#include <atomic>
#include <vector>

namespace {
std::atomic<TRtlTranslation> GTranslate{nullptr};
}  // namespace

void RtlSetTranslation(TRtlTranslation ATranslate) { GTranslate.store(ATranslate); }

std::string RtlTr(std::string_view AText) {
  const TRtlTranslation translate = GTranslate.load();
  return translate ? translate(AText) : std::string(AText);
}

std::string RtlTrFmt(std::string_view APattern, std::initializer_list<TFormatArg> AArgs) {
  return FormatV(RtlTr(APattern), std::vector<TFormatArg>(AArgs));
}
