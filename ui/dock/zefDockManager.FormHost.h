// Takes the visual controls of a form into a rectangle that can be docked, and gives them back.
#pragma once

#include <vector>

#include "platform/fmx/zefFmx.Controls.h"

class TCommonCustomForm;

class TzefDockFormHost : public TComponent {
 public:
  // Hides the form and moves its direct visual children, in order, into Host().
  explicit TzefDockFormHost(TCommonCustomForm* AForm);
  ~TzefDockFormHost() override;
  const char* ClassName() const override { return "TzefDockFormHost"; }

  // Null once the form is destroyed.
  TCommonCustomForm* Form() const { return FForm; }
  // Owned; the panel shows it as its content.
  TRectangle* Host() const { return FHost; }
  const std::vector<TControl*>& MovedControls() const { return FMoved; }
  // Moves the controls still in the rectangle back to the form; the form stays hidden.
  void Release();

 protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;

 private:
  TCommonCustomForm* FForm;  // the application's form; cleared by its free notification
  TRectangle* FHost;
  // Borrowed; each is watched, so one destroyed elsewhere leaves the list instead of dangling.
  std::vector<TControl*> FMoved;
};
