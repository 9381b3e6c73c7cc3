// Listener bodies run as the DOM bindings run them: comments stripped, declarations hoisted, then
// the executor with the listener budget. A first byte of 1 makes the rest UTF-16LE (so that lone
// surrogates occur), 0 UTF-8; any other start is UTF-8 from the first byte, so that the corpus of
// bodies replays as written. Lines starting with "%%" separate bodies.
#include <cstddef>
#include <cstdint>
#include <string>

#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.h"
#include "tests/fuzz/HtmlFuzzText.h"
#include "tests/htmlviewer/HtmlScriptListenerRun.h"

namespace {

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

void RunBody(std::u16string text) {
  // A separator line names the body that follows it.
  if (text.starts_with(u"%%")) {
    const size_t line = text.find(u'\n');
    text.erase(0, line == std::u16string::npos ? text.size() : line + 1);
  }
  Check(StripScriptComments(text).size() <= text.size());
  THtmlViewerDomEventResult event;
  event.EventType = u"click";
  TSimpleEventEnvironment env;
  const auto run = zef::test::html::RunScriptListenerBody(text, &env, event, u"e");
  // Every scope opened was closed; the budget and the residual text kept their bounds.
  Check(env.ScopeCount() == 1);
  Check(run.Budget >= 0 && run.Budget <= kScriptListenerBudget);
  Check(run.Residual.size() <= kScriptMaxResidualText);
  Check(run.Failed + run.Returned + run.Break + run.Continue + run.Thrown <= 1);
  Check(run.Thrown || run.ThrownValue.Kind == sevUndefined);
  if (run.EarlyError) Check(run.Residual.empty() && run.Budget == kScriptListenerBudget);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 16)) return 0;
  const std::u16string text = zef::test::fuzz::DecodeHtmlFuzzText(data, size);
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(u"\n%%", start);
    if (end == std::u16string::npos) end = text.size();
    RunBody(text.substr(start, end - start));
    start = end + 1;
  }
  return 0;
}
