// A dock manager on a shown offscreen form with a scripted platform, recording its events.
#pragma once

#include <memory>

#include <QPointer>

#include "platform/fmx/zefFmx.Clock.h"
#include "platform/fmx/zefFmx.Focus.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "tests/ui/dock/DockTestSupport.h"
#include "ui/dock/zefDockManager.Manager.h"

namespace zef::test {

class TWorkspace {
 public:
  explicit TWorkspace(int32_t AWidth = 1000, int32_t AHeight = 700) : Host(AWidth, AHeight) {
    Platform.WorkAreas = {{0, 0, 4000, 3000}};
    M = new TzefDockManager(Host.Form.get());
    M->SetParent(Host.Form.get());
    M->SetAlign(TAlignLayout::Client);
    M->OnPanelActivated = [this](TzefDockManager*, TzefDockPanel* p) {
      Events.push_back("Activated(" + p->Id() + ")");
    };
    M->OnPanelClose = [this](TzefDockManager*, TzefDockPanel* p, bool& can) {
      Events.push_back("Close(" + p->Id() + ")");
      if (p->Id() == Veto) can = false;
    };
    M->OnPanelClosed = [this](TzefDockManager*, TzefDockPanel* p) { Events.push_back("Closed(" + p->Id() + ")"); };
    M->OnLayoutChanged = [this](TzefDockManager*) { Events.push_back("Changed"); };
  }
  TzefDockPanel* Add(const std::string& AId, TzefDockPosition APos = dkCenter, const std::string& ATarget = "") {
    // Ours until the panel takes it: a refused panel leaves it with us.
    auto content = std::make_unique<TRectangle>(nullptr);
    TzefDockPanel* p = M->AddPanel(AId, content.get(), AId, APos, ATarget);
    content.release();
    p->OwnsContent = true;
    return p;
  }
  std::string Take() {
    std::string s;
    for (const auto& e : Events) s += (s.empty() ? "" : " ") + e;
    Events.clear();
    return s;
  }
  // Runs the calls queued to the main thread, as the next turns of the event loop would.
  static void Flush() {
    for (int i = 0; i < 10 && TThread::CheckSynchronize(); ++i) {
    }
  }
  TzefDockSite* SiteOf(const std::string& AId) {
    TzefDockTabNode* n = M->Layout().FindTabNode(AId);
    return n ? M->Layout().SiteOf(n) : nullptr;
  }

  TScriptedPlatform Platform;
  TTestForm Host;
  TzefDockManager* M;  // owned by the form
  std::vector<std::string> Events;
  std::string Veto;
};

// The manual clock for one test.
class TManualClock {
 public:
  TManualClock() { TFmxClock::SetManual(true); }
  ~TManualClock() { TFmxClock::SetManual(false); }
  void Advance(uint32_t AMs) { TFmxClock::Advance(AMs); }
};

}  // namespace zef::test
