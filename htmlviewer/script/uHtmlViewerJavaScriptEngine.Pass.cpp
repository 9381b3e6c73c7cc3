#include <atomic>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.h"

namespace {
std::atomic<THtmlViewerJavaScriptRuntime> gInternalRuntime{nullptr};
}  // namespace

void SetInternalJavaScriptRuntime(THtmlViewerJavaScriptRuntime ARuntime) { gInternalRuntime.store(ARuntime); }

bool ApplyInternalJavaScriptRuntime(const std::u16string& AHtml, const THtmlViewerPrepareOptions& AOptions,
                                    std::u16string& AOutputHtml, std::u16string& ADiagnostic) {
  const THtmlViewerJavaScriptRuntime runtime = gInternalRuntime.load();
  // Tests may install their own; otherwise the built-in startup runtime runs.
  if (!runtime) return ApplyStartupScriptRuntime(AHtml, AOptions, AOutputHtml, ADiagnostic);
  return runtime(AHtml, AOptions, AOutputHtml, ADiagnostic);
}

bool RunInternalJavaScriptPass(const std::u16string& AHtml, const THtmlViewerPrepareOptions& AOptions,
                               THtmlViewerJavaScriptResult& AResult) {
  AResult = THtmlViewerJavaScriptResult{};
  AResult.OutputHtml = AHtml;
  if (zef::html::detail::TrimmedView(AHtml).empty()) return false;
  if (!AOptions.EnableJavaScriptEngine) {
    AResult.DiagnosticText = u"JavaScript engine disabled";
    return false;
  }
  if (AOptions.JavaScriptEngine == hjseNone) {
    AResult.DiagnosticText = u"No JavaScript engine selected";
    return false;
  }
  if (AOptions.JavaScriptEngine != hjseInternal) {
    AResult.DiagnosticText = u"Unsupported JavaScript engine";
    return false;
  }
  AResult.EngineName = u"Internal";
  if (!ApplyInternalJavaScriptRuntime(AHtml, AOptions, AResult.OutputHtml, AResult.DiagnosticText)) return false;
  AResult.Applied = true;
  return true;
}
