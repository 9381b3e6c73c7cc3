// The window integration of the Mac presentation: the content runs under a transparent title
// bar whose three standard buttons are shown or hidden one by one, and the window carries the
// ribbon's title. The window's own settings are saved before the first change and put back when
// the integration is switched off. Where the platform has no such title bar (Linux) only the
// title is applied and NativeChromeActive stays false, so nobody reserves room for a title bar.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/fmx/zefFmx.Forms.h"
#include "ui/ribbon/zefRibbon.Seams.h"

// Buttons of a native title bar.
enum TZefRibbonWindowButtonKind : uint8_t { zwbClose, zwbMinimize, zwbZoom };

// Style-mask bits of a native window.
namespace zef::ribbon {
inline constexpr uint64_t kMaskTitled = 1, kMaskClosable = 2, kMaskMiniaturizable = 4, kMaskResizable = 8,
                          kMaskFullSizeContent = 32768;
}  // namespace zef::ribbon

// The native window behind a form, with the settings the integration changes. The platform's
// access has none; tests hand in a stand-in.
class IZefRibbonNativeWindow {
 public:
  virtual ~IZefRibbonNativeWindow() = default;
  virtual uint64_t StyleMask() = 0;
  virtual void SetStyleMask(uint64_t AMask) = 0;
  virtual std::string Title() = 0;
  virtual void SetTitle(const std::string& ATitle) = 0;
  virtual int64_t TitleVisibility() = 0;
  virtual void SetTitleVisibility(int64_t AValue) = 0;
  virtual bool TitlebarAppearsTransparent() = 0;
  virtual void SetTitlebarAppearsTransparent(bool AValue) = 0;
  virtual bool MovableByWindowBackground() = 0;
  virtual void SetMovableByWindowBackground(bool AValue) = 0;
  virtual bool HasButton(TZefRibbonWindowButtonKind AButton) = 0;
  virtual bool ButtonHidden(TZefRibbonWindowButtonKind AButton) = 0;
  virtual void SetButtonHidden(TZefRibbonWindowButtonKind AButton, bool AHidden) = 0;
};

// Finds the native window of a form (null while there is none).
using TZefRibbonNativeWindowLookup = std::function<IZefRibbonNativeWindow*(TCommonCustomForm* AForm)>;

class TZefRibbonMacWindow : public TComponent, public IZefRibbonMacWindow {
 public:
  explicit TZefRibbonMacWindow(TComponent* AOwner);
  ~TZefRibbonMacWindow() override;
  const char* ClassName() const override { return "TZefRibbonMacWindow"; }

  bool Active() const { return FActive; }
  void SetActive(bool AValue) override;
  bool Resizable() const { return FResizable; }
  void SetResizable(bool AValue) override;
  bool ShowClose() const { return FShowClose; }
  void SetShowClose(bool AValue);
  bool ShowMinimize() const { return FShowMinimize; }
  void SetShowMinimize(bool AValue);
  bool ShowZoom() const { return FShowZoom; }
  void SetShowZoom(bool AValue);
  TControl* SourceRoot() const { return FSourceRoot; }
  void SetSourceRoot(TControl* AValue);
  const std::string& Title() const { return FTitle; }
  void SetTitle(const std::string& AValue) override;
  // The last refresh applied the settings to a native title bar.
  bool NativeChromeActive() const { return FNativeChromeActive; }
  // The ribbon's side: the three buttons at once, and whether it must leave the title bar alone.
  void SetNativeButtons(bool AClose, bool AMinimize, bool AZoom) override;
  bool NativeTitleBarActive() override { return FNativeChromeActive; }

  // Applies the settings (every 200 ms while active).
  void Refresh();
  // Puts back the window's saved settings.
  void Detach();
  // The form that holds SourceRoot, or null.
  TCommonCustomForm* HostForm() const;
  TTimer* RefreshTimer() const { return FRefreshTimer; }
  // Replaces the platform's lookup of native windows (tests); an empty one restores it.
  void SetNativeWindowLookup(TZefRibbonNativeWindowLookup ALookup);

 protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;

 private:
  IZefRibbonNativeWindow* NativeWindow(TCommonCustomForm* AForm) const;
  void DetachTitleOnly(TCommonCustomForm* AForm);

  bool FActive = false;
  bool FHasOriginalStyleMask = false;
  bool FNativeChromeActive = false;
  bool FOriginalCloseHidden = false;
  bool FOriginalMinimizeHidden = false;
  bool FOriginalMovableByBackground = false;
  uint64_t FOriginalStyleMask = 0;
  std::string FOriginalTitle;
  bool FOriginalTitlebarTransparent = false;
  int64_t FOriginalTitleVisibility = 0;
  bool FOriginalZoomHidden = false;
  bool FResizable = true;
  TTimer* FRefreshTimer = nullptr;  // owned (a component of this one)
  bool FShowClose = true;
  bool FShowMinimize = true;
  bool FShowZoom = true;
  TControl* FSourceRoot = nullptr;  // not owned, free-notified
  std::string FTitle;
  // Without a native title bar: the form's caption before the title was applied.
  bool FHasOriginalCaption = false;
  std::string FOriginalCaption;
  TZefRibbonNativeWindowLookup FLookup;
};

// The ribbon's factory: an integration owned by the ribbon, with the ribbon as its root and the
// ribbon's caption as its title.
IZefRibbonMacWindow* ZefRibbonCreateMacWindow(TZefRibbon* ARibbon);
