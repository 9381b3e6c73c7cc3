// The event runtime behind the form state's hook: the form state loads documents into it, raises
// its controls' events through it and reads the startup dispatches' custom validity changes.
#pragma once

#include <cstdint>
#include <string>

#include "htmlviewer/forms/uHtmlViewerForms.h"
#include "htmlviewer/script/uHtmlViewerJavaScriptEventRuntime.h"

class THtmlViewerFormScriptEventRuntime : public IHtmlViewerFormEventRuntime {
 public:
  void Clear() override { FRuntime.Clear(); }
  void LoadDocument(const std::u16string& AHtml, const THtmlNode* ARoot) override { FRuntime.LoadDocument(AHtml, ARoot); }
  bool DispatchEvent(const std::u16string& AEventType, uint64_t ATargetNodeId, bool ABubbles, bool ACancelable,
                     THtmlViewerFormEventResult& AResult) override;
  int32_t StartupDispatchCount() const override { return FRuntime.StartupDispatchCount(); }
  bool TryGetStartupDispatch(int32_t AIndex, THtmlViewerFormEventResult& AResult) const override;

  THtmlViewerJavaScriptEventRuntime& Runtime() { return FRuntime; }

 private:
  THtmlViewerJavaScriptEventRuntime FRuntime;
};

// What the form state keeps of one dispatched event.
THtmlViewerFormEventResult ToFormEventResult(const THtmlViewerDomEventResult& AResult);
