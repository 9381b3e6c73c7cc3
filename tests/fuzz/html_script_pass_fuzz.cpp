// A page through the internal startup-script pass: whatever the scripts do to the tree, the pass
// ends, keeps its input when it applied nothing, and names what it did in one line. Inputs are
// kept small so that the budgets of the pass (nodes, names, text) are reached within one run.
#include <cstddef>
#include <cstdint>
#include <string>

#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.h"
#include "tests/fuzz/HtmlFuzzText.h"

namespace {

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 15)) return 0;
  const std::u16string text = zef::test::fuzz::DecodeHtmlFuzzText(data, size);
  THtmlViewerPrepareOptions options = DefaultPipelineOptions(static_cast<float>(200 + data[0] * 4));
  options.EnableJavaScriptEngine = true;
  options.JavaScriptDelayMs = data[0] & 1 ? -1 : 50;
  THtmlViewerJavaScriptResult result;
  const bool applied = RunInternalJavaScriptPass(text, options, result);
  Check(applied == result.Applied);
  if (!applied) Check(result.OutputHtml == text);
  if (applied) Check(result.DiagnosticText.starts_with(u"Internal JS runtime applied "));
  return 0;
}
