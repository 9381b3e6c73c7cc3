// The form state's view of the event runtime's results.
#include "htmlviewer/script/uHtmlViewerJavaScriptFormEvents.h"

// Carries calls of the form state to the event runtime and reduces each DOM event result to the
// part the form state keeps. Both methods let FRuntime fill a full result first and convert it
// afterwards, and the runtime's return value is passed on unchanged.
THtmlViewerFormEventResult ToFormEventResult(const THtmlViewerDomEventResult& AResult) {
  THtmlViewerFormEventResult out;
  out.EventType = AResult.EventType;
  out.TargetNodeId = AResult.TargetNodeId;
  out.DefaultPrevented = AResult.DefaultPrevented;
  out.DispatchReturnValue = AResult.DispatchReturnValue;
  // Only the number of invocations survives, not their details.
  out.InvocationCount = static_cast<int32_t>(AResult.Invocations.size());
  for (const THtmlViewerDomCustomValidityChange& change : AResult.CustomValidityChanges)
    out.CustomValidityChanges.push_back({change.TargetNodeId, change.MessageText});
  out.DiagnosticText = AResult.DiagnosticText;
  return out;
}

bool THtmlViewerFormScriptEventRuntime::DispatchEvent(const std::u16string& AEventType, uint64_t ATargetNodeId,
                                                      bool ABubbles, bool ACancelable,
                                                      THtmlViewerFormEventResult& AResult) {
  THtmlViewerDomEventResult result;
  const bool ok = FRuntime.DispatchEvent(AEventType, ATargetNodeId, ABubbles, ACancelable, result);
  // Converted even when the dispatch returns false, so that its diagnostic text still reaches the
  // caller.
  AResult = ToFormEventResult(result);
  return ok;
}

bool THtmlViewerFormScriptEventRuntime::TryGetStartupDispatch(int32_t AIndex,
                                                              THtmlViewerFormEventResult& AResult) const {
  THtmlViewerDomEventResult result;
  const bool ok = FRuntime.TryGetStartupDispatch(AIndex, result);
  // An index out of range yields a default result, never the caller's old content.
  AResult = ok ? ToFormEventResult(result) : THtmlViewerFormEventResult();
  return ok;
}
