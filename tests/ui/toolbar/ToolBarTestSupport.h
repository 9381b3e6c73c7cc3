// What the toolbar tests share: a host that records the bar's calls, and the docking tests'
// offscreen form and synthetic input.
#pragma once

#include <string>
#include <vector>

#include "tests/ui/dock/DockTestSupport.h"
#include "ui/toolbar/zefToolBar.Bar.h"

namespace zef::test {

// Writes every call as a line such as "BeginBarDrag(5,14)".
class TRecordingHost : public TLayout, public IZefToolBarHost {
 public:
  explicit TRecordingHost(TComponent* AOwner) : TLayout(AOwner) {}
  std::vector<std::string> Calls;
  bool Locked = false;
  std::string Take() {
    std::string s;
    for (const auto& c : Calls) s += (s.empty() ? "" : " ") + c;
    Calls.clear();
    return s;
  }
  void BeginBarDrag(TzefToolBar*, TPointF p) override {
    Calls.push_back("BeginBarDrag(" + Num(p.X) + "," + Num(p.Y) + ")");
  }
  void DragBar(TzefToolBar*, TPointF p) override { Calls.push_back("DragBar(" + Num(p.X) + "," + Num(p.Y) + ")"); }
  void EndBarDrag(TzefToolBar*, bool c) override { Calls.push_back(c ? "EndBarDrag(cancel)" : "EndBarDrag"); }
  void BarChanged(TzefToolBar*) override { Calls.push_back("BarChanged"); }
  void ShowBarMenu(TPointF) override { Calls.push_back("ShowBarMenu"); }
  bool BarsLocked() override { return Locked; }
};

// Glyph paths of the pictures: a plus, a square, a check mark.
inline const char* const kPlus = "M5 12h14M12 5v14";
inline const char* const kSquare = "M5 5h14v14H5z";
inline const char* const kCheck = "M5 12l5 5l9-10";

}  // namespace zef::test
