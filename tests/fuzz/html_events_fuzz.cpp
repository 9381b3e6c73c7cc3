// A page loaded into the event runtime, then one dispatch of every live listener's type at its
// target. A first byte of 1 makes the rest UTF-16LE (so that lone surrogates occur), 0 UTF-8;
// any other start is UTF-8 from the first byte, so that the seed pages replay as written.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "htmlviewer/script/uHtmlViewerJavaScriptEventRuntime.h"
#include "tests/fuzz/HtmlFuzzText.h"

namespace {

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 16)) return 0;
  const std::u16string text = zef::test::fuzz::DecodeHtmlFuzzText(data, size);
  THtmlViewerJavaScriptEventRuntime runtime;
  runtime.LoadHtml(text);
  const std::vector<THtmlViewerJavaScriptEventRuntime::TListener> listeners = runtime.Listeners();
  for (size_t i = 0; i < listeners.size(); ++i) {
    // After a load the list is in source order and numbered from 0.
    Check(listeners[i].Sequence == static_cast<int32_t>(i));
    Check(i == 0 || listeners[i - 1].SourceIndex <= listeners[i].SourceIndex);
    Check(listeners[i].TargetNodeId != 0 && !listeners[i].EventObjectName.empty());
  }
  for (int32_t i = 0; i < runtime.StartupDispatchCount(); ++i) {
    THtmlViewerDomEventResult r;
    Check(runtime.TryGetStartupDispatch(i, r));
    Check(r.DispatchReturnValue == !r.DefaultPrevented && !r.IsTrusted);
  }
  for (const auto& l : listeners) {
    if (l.Removed) continue;
    THtmlViewerDomEventResult r;
    Check(runtime.DispatchEvent(l.EventType, l.TargetNodeId, true, true, r));
    Check(r.Invocations.size() <= listeners.size());
    Check(r.DispatchReturnValue == !r.DefaultPrevented);
    for (const auto& change : r.CustomValidityChanges) Check(change.TargetNodeId != 0);
  }
  return 0;
}
