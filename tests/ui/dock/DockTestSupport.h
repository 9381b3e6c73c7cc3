// What the docking-control tests share: a manager that records every call, a platform with a
// scripted pointer and displays, and synthetic input through the controls' Qt widgets.
#pragma once

#include <QApplication>
#include <QEnterEvent>
#include <QTest>
#include <QWidget>

#include <charconv>
#include <memory>
#include <string>
#include <vector>

#include "platform/fmx/zefFmx.Forms.h"
#include "ui/dock/zefDockManager.Base.h"
#include "ui/dock/model/zefDockManager.Layout.h"
#include "ui/dock/zefDockManager.Panel.h"
#include "ui/dock/zefDockManager.Platform.h"
#include "ui/dock/zefDockManager.TabGroup.h"
#include "ui/dock/model/zefDockManager.Theme.h"

namespace zef::test {

// Shortest decimal text that reads back as the same float, so whole values carry no fraction:
// 12.0f gives "12" and 0.5f gives "0.5". to_chars writes no terminating zero, which is why the
// string is built up to r.ptr.
inline std::string Num(float v) {
  char b[32];
  auto r = std::to_chars(b, b + sizeof b, v);
  return std::string(b, r.ptr);
}

// Writes every call as a line such as "TabActivate(a)"; panels and the theme are its own.
class TRecordingManager : public TzefDockManagerBase {
 public:
  TRecordingManager() : TzefDockManagerBase(nullptr) { FTheme.SetMode(tmLight); }
  std::vector<std::string> Calls;
  // Owned here through pointers, so a TzefDockPanel* handed out by AddPanel or FindPanel stays
  // valid while the vector grows.
  std::vector<std::unique_ptr<TzefDockPanel>> Panels;
  std::string ActiveGroup = "g1";
  // Handed out as a copy by HandleSplitterBegin; empty until a test fills it.
  std::vector<float> StartLengths;
  // The node reorders act on, and the group they re-synchronise before returning.
  TzefDockTabNode* Node = nullptr;
  // Neither pointer is owned. Unless both are set, a reorder is recorded but changes nothing.
  TzefDockTabGroup* Group = nullptr;

  // The content is created without an owner, so OwnsContent makes the panel responsible for it.
  // Ids are not checked for duplicates: with two equal ones FindPanel returns the panel added
  // first.
  TzefDockPanel* AddPanel(const std::string& AId, const std::string& ACaption = "") {
    auto* content = new TRectangle(nullptr);
    Panels.push_back(std::make_unique<TzefDockPanel>(AId, content, ACaption));
    Panels.back()->OwnsContent = true;
    return Panels.back().get();
  }
  // Joins the recorded calls with spaces, for example "GroupActivate(g1) TabActivate(a)", and
  // empties the list, so the next Take reports only what happened since. Gives an empty string
  // when nothing was called.
  std::string Take() {
    std::string s;
    for (const auto& c : Calls) s += (s.empty() ? "" : " ") + c;
    Calls.clear();
    return s;
  }

  TzefDockTheme* GetTheme() override { return &FTheme; }
  TzefDockPanel* FindPanel(const std::string& AId) override {
    for (auto& p : Panels)
      if (p->Id() == AId) return p.get();
    return nullptr;
  }
  // The group id "autohide" counts as active whatever ActiveGroup holds.
  bool IsActiveGroup(const std::string& AGroupId) override { return AGroupId == ActiveGroup || AGroupId == "autohide"; }
  bool IsDragging() override { return false; }
  void HandleGroupActivate(const std::string& g) override { Calls.push_back("GroupActivate(" + g + ")"); }
  void HandleTabActivate(const std::string& p) override { Calls.push_back("TabActivate(" + p + ")"); }
  void HandleTabClose(const std::string& p) override { Calls.push_back("TabClose(" + p + ")"); }
  void HandleTabDoubleClick(const std::string& p) override { Calls.push_back("TabDoubleClick(" + p + ")"); }
  void HandleTabReorder(const std::string& p, int32_t i) override {
    Calls.push_back("TabReorder(" + p + "," + std::to_string(i) + ")");
    if (Node && Group) {
      // The node changes first, because Sync brings the group in line with the node's new order.
      // Both happen inside the call, so the group's own input handler continues with its tabs
      // already rearranged.
      Node->Move(Node->IndexOf(p), i);
      Group->Sync(*Node);
    }
  }
  void HandleDragBegin(const std::string& p, TPointF s) override {
    Calls.push_back("DragBegin(" + p + "," + Num(s.X) + "," + Num(s.Y) + ")");
  }
  void HandleDragMove(TPointF s) override { Calls.push_back("DragMove(" + Num(s.X) + "," + Num(s.Y) + ")"); }
  void HandleDragEnd(TPointF s, bool c) override {
    // A cancelled drag reads "DragEnd(3,4,cancel)", a completed one "DragEnd(3,4)".
    Calls.push_back("DragEnd(" + Num(s.X) + "," + Num(s.Y) + (c ? ",cancel)" : ")"));
  }
  std::vector<float> HandleSplitterBegin(TzefDockSplitNode*) override {
    Calls.push_back("SplitterBegin");
    return StartLengths;
  }
  void HandleSplitterMove(TzefDockSplitNode*, int32_t i, const std::vector<float>&, float d) override {
    // Only the index and the offset are recorded; the start lengths passed back in are left out.
    Calls.push_back("SplitterMove(" + std::to_string(i) + "," + Num(d) + ")");
  }
  void HandleSplitterEnd(TzefDockSplitNode*) override { Calls.push_back("SplitterEnd"); }
  void HandleSplitterReset(TzefDockSplitNode*, int32_t i) override {
    Calls.push_back("SplitterReset(" + std::to_string(i) + ")");
  }
  void HandleSiteResized(const std::string& s) override { Calls.push_back("SiteResized(" + s + ")"); }
  void HandlePinClick(const std::string& g, const std::string& p) override {
    Calls.push_back("PinClick(" + g + "," + p + ")");
  }
  void HandleAutoHideHover(const std::string& p) override { Calls.push_back("AutoHideHover(" + p + ")"); }
  void HandleAutoHideClick(const std::string& p) override { Calls.push_back("AutoHideClick(" + p + ")"); }
  void HandleFlyoutResize(float s) override { Calls.push_back("FlyoutResize(" + Num(s) + ")"); }

 private:
  TzefDockTheme FTheme;
};

// A pointer and displays the test sets; installed for the object's lifetime.
class TScriptedPlatform : public TzefDockPlatform {
 public:
  // Keeps the platform that was installed before, and the destructor puts it back. Nested
  // instances must therefore end in reverse order of their creation.
  TScriptedPlatform() { FOld = SetDockPlatform(this); }
  ~TScriptedPlatform() override { SetDockPlatform(FOld); }
  TPointF Pointer{0, 0};
  // Empty means no displays. The index in DisplayWorkArea is not checked, so it must stay below
  // DisplayCount.
  std::vector<TRectF> WorkAreas;
  TPointF MouseScreenPos() override { return Pointer; }

 protected:
  int32_t DisplayCount() override { return static_cast<int32_t>(WorkAreas.size()); }
  TRectF DisplayWorkArea(int32_t i) override { return WorkAreas[static_cast<size_t>(i)]; }

 private:
  TzefDockPlatform* FOld;
};

// A shown offscreen form to put controls on.
class TTestForm {
 public:
  TTestForm(int32_t w = 400, int32_t h = 300) : Form(std::make_unique<TForm>(nullptr)) {
    // Size and position mode are set before Show, so the form first appears with them.
    Form->SetClientWidth(w);
    Form->SetClientHeight(h);
    Form->Position = TFormPosition::Designed;
    Form->Show();
  }
  std::unique_ptr<TForm> Form;
};

// Cuts fractions off towards zero: 10.9 becomes 10.
inline QPoint Pt(float x, float y) { return QPoint(static_cast<int>(x), static_cast<int>(y)); }

// Synthetic input on a control's widget, as the user's mouse would deliver it.
inline void Press(TControl& c, float x, float y, Qt::MouseButton b = Qt::LeftButton) {
  QTest::mousePress(c.Widget(), b, Qt::NoModifier, Pt(x, y));
}
inline void Release(TControl& c, float x, float y, Qt::MouseButton b = Qt::LeftButton) {
  QTest::mouseRelease(c.Widget(), b, Qt::NoModifier, Pt(x, y));
}
// What the window system delivers for a double click: press, release, double-click press, release.
inline void DoubleClick(TControl& c, float x, float y) {
  QTest::mousePress(c.Widget(), Qt::LeftButton, Qt::NoModifier, Pt(x, y));
  QTest::mouseRelease(c.Widget(), Qt::LeftButton, Qt::NoModifier, Pt(x, y));
  // The second press arrives as a MouseButtonDblClick event instead of another press, with the
  // left button both as the cause and as held down.
  QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(x, y), c.Widget()->mapToGlobal(QPointF(x, y)), Qt::LeftButton,
                Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(c.Widget(), &e);
  QTest::mouseRelease(c.Widget(), Qt::LeftButton, Qt::NoModifier, Pt(x, y));
}
// A move has no causing button; held says which ones are down, so a drag between Press and Release
// must pass Qt::LeftButton, while the default is a plain hover. TScriptedPlatform::Pointer does
// not follow and has to be set separately.
inline void Move(TControl& c, float x, float y, Qt::MouseButtons held = Qt::NoButton) {
  QMouseEvent e(QEvent::MouseMove, QPointF(x, y), c.Widget()->mapToGlobal(QPointF(x, y)), Qt::NoButton, held,
                Qt::NoModifier);
  QApplication::sendEvent(c.Widget(), &e);
}
inline void Enter(TControl& c, float x, float y) {
  QEnterEvent e(QPointF(x, y), QPointF(x, y), c.Widget()->mapToGlobal(QPointF(x, y)));
  QApplication::sendEvent(c.Widget(), &e);
}
inline void Leave(TControl& c) {
  QEvent e(QEvent::Leave);
  QApplication::sendEvent(c.Widget(), &e);
}
// Press and release of the key, sent straight to this control's widget.
inline void Key(TControl& c, Qt::Key k) { QTest::keyClick(c.Widget(), k); }

}  // namespace zef::test
