// A form state loaded from a small document, with controls found by their id attribute, and a
// stub event runtime that records the events it is given.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/forms/uHtmlViewerForms.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace zef::test::html {

class TStubFormEventRuntime : public IHtmlViewerFormEventRuntime {
 public:
  struct TEvent {
    std::string Type;
    uint64_t Target = 0;
  };
  std::vector<TEvent>* Events = nullptr;  // owned by the fixture
  int32_t* Loads = nullptr;
  std::vector<THtmlViewerFormEventResult> Startup;
  // Answers a dispatch; the stub's default is one listener that changes nothing.
  std::function<void(const std::u16string&, uint64_t, THtmlViewerFormEventResult&)> OnDispatch;

  void Clear() override { Startup.clear(); }
  void LoadDocument(const std::u16string&, const THtmlNode*) override { ++*Loads; }
  bool DispatchEvent(const std::u16string& AEventType, uint64_t ATargetNodeId, bool, bool,
                     THtmlViewerFormEventResult& AResult) override {
    Events->push_back({U8(AEventType), ATargetNodeId});
    AResult.EventType = AEventType;
    AResult.TargetNodeId = ATargetNodeId;
    AResult.InvocationCount = 1;
    if (OnDispatch) OnDispatch(AEventType, ATargetNodeId, AResult);
    return true;
  }
  int32_t StartupDispatchCount() const override { return static_cast<int32_t>(Startup.size()); }
  bool TryGetStartupDispatch(int32_t AIndex, THtmlViewerFormEventResult& AResult) const override {
    AResult = THtmlViewerFormEventResult();
    if (AIndex < 0 || AIndex >= StartupDispatchCount()) return false;
    AResult = Startup[static_cast<size_t>(AIndex)];
    return true;
  }
};

struct TFormFixture {
  THtmlViewerFormState State;
  std::unique_ptr<THtmlDomDocument> Doc;
  TStubFormEventRuntime* Runtime = nullptr;  // owned by State
  std::vector<TStubFormEventRuntime::TEvent> Events;
  int32_t Loads = 0;

  explicit TFormFixture(const std::string& AHtml, const std::string& ASource = "", bool AScripts = true) {
    auto runtime = std::make_unique<TStubFormEventRuntime>();
    runtime->Events = &Events;
    runtime->Loads = &Loads;
    Runtime = runtime.get();
    State.SetScriptEventRuntime(std::move(runtime));
    State.SetScriptEventsEnabled(AScripts);
    Load(AHtml, ASource);
  }
  void Load(const std::string& AHtml, const std::string& ASource = "") {
    Doc = THtmlDomDocument::Parse(U(AHtml));
    State.LoadHtml(U(AHtml), U(ASource));
  }
  uint64_t Id(const char* AId) const {
    const THtmlNode* n = ElementById(Doc->Root(), U(AId));
    return n ? n->NodeId : 0;
  }
  THtmlViewerFormState::TControlState& C(const char* AId) const {
    THtmlViewerFormState::TControlState* c = State.FindControl(Id(AId));
    if (!c) throw std::runtime_error(std::string("no control ") + AId);
    return *c;
  }
  THtmlViewerFormControlSnapshot Snap(const char* AId) const {
    THtmlViewerFormControlSnapshot s;
    State.TryGetControl(Id(AId), s);
    return s;
  }
  // The types of the events since the last call, joined by blanks.
  std::string TakeEvents() {
    std::string out;
    for (const auto& e : Events) out += (out.empty() ? "" : " ") + e.Type;
    Events.clear();
    return out;
  }
};

}  // namespace zef::test::html
