// A dock panel: the unit the user moves around — an id, a caption, an icon, one content
// control, what the user may do with it and where it was before it was closed.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/fmx/zefFmx.Controls.h"
#include "ui/dock/model/zefDockManager.Types.h"

class TCommonCustomForm;
class TzefDockFormHost;

class TzefDockPanel : public TComponent {
 public:
  // Raises EzefDockError for an invalid id (checked first) or without content.
  TzefDockPanel(const std::string& AId, TControl* AContent, const std::string& ACaption);
  // A panel whose content is a form's controls, moved into a rectangle. The caption falls back
  // to the form's caption. Raises EzefDockError without form (checked before the id).
  static std::unique_ptr<TzefDockPanel> CreateForForm(const std::string& AId, TCommonCustomForm* AForm,
                                                      const std::string& ACaption);
  ~TzefDockPanel() override;
  const char* ClassName() const override { return "TzefDockPanel"; }

  const std::string& Id() const { return FId; }
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& AValue);
  std::string Hint;
  // Null once the content control is destroyed elsewhere.
  TControl* Content() const { return FContent; }
  TControl* DockControl() const { return FContent; }
  // The hosted form, or null for a panel made for a control.
  TCommonCustomForm* Form() const;
  const TBitmap& Icon() const { return *FIcon; }
  // Copies the bitmap; every change notifies.
  void SetIcon(const TBitmap& AValue);
  bool CanClose() const { return FCanClose; }
  void SetCanClose(bool AValue);
  bool CanFloat = true;
  bool CanMove = true;
  bool CanAutoHide = true;
  bool ShowHeader() const { return FShowHeader; }
  void SetShowHeader(bool AValue);
  TAlphaColor AccentColor() const { return FAccentColor; }
  void SetAccentColor(TAlphaColor AValue);
  float MinWidth() const { return FMinWidth; }
  // Negative values are ignored.
  void SetMinWidth(float AValue);
  float MinHeight() const { return FMinHeight; }
  void SetMinHeight(float AValue);
  // The panel destroys a plain content control with itself.
  bool OwnsContent = false;
  void* Data = nullptr;  // for the application, never freed by the panel
  std::string LastGroupId;
  TzefDockPosition LastPosition = dkCenter;
  TRectF LastFloatBounds;
  bool LastFloatInner = false;
  std::function<void(TzefDockPanel*)> OnChange;

  // Hides the content and takes it out of its parent.
  void Detach();

 protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;

 private:
  void Changed();
  std::string FId;
  std::string FCaption;
  TControl* FContent;  // placed by the dock manager; cleared by its free notification
  std::unique_ptr<TzefDockFormHost> FFormHost;
  std::unique_ptr<TBitmap> FIcon;
  bool FCanClose = true;
  bool FShowHeader = true;
  TAlphaColor FAccentColor = 0;
  float FMinWidth = 80;
  float FMinHeight = 60;
};
