// Forms, the application object, timers and the screen, over Qt Widgets.
#pragma once

#include <exception>
#include <functional>
#include <vector>
#include <string>

#include "platform/fmx/zefFmx.StdCtrls.h"

class QEventLoop;

enum class TFmxFormBorderStyle : uint8_t { None, Single, Sizeable, ToolWindow, SizeToolWin };
enum class TFormStyle : uint8_t { Normal, Popup, StayOnTop };
enum class TFormPosition : uint8_t { Designed, Default, ScreenCenter, MainFormCenter, OwnerFormCenter };
enum class TCloseAction : uint8_t { caNone, caHide, caFree, caMinimize };
// Buttons of a window's title bar, as bits.
enum TBorderIcon : uint8_t { biSystemMenu = 1, biMinimize = 2, biMaximize = 4, biHelp = 8 };
using TBorderIcons = uint8_t;

// A top-level window whose client area is the control tree's root.
class TCommonCustomForm : public TFmxObject {
 public:
  explicit TCommonCustomForm(TComponent* AOwner);
  ~TCommonCustomForm() override;
  const char* ClassName() const override { return "TCommonCustomForm"; }

  const std::string& Caption() const { return FCaption; }
  void SetCaption(std::string ACaption);
  // Position of the window on the screen (of its frame as the window manager reports it; of the
  // client area while it has none), and the client area's size, in logical units.
  int32_t Left() const { return FLeft; }
  int32_t Top() const { return FTop; }
  void SetLeft(int32_t v);
  void SetTop(int32_t v);
  int32_t ClientWidth() const { return FClientWidth; }
  int32_t ClientHeight() const { return FClientHeight; }
  void SetClientWidth(int32_t v);
  void SetClientHeight(int32_t v);
  int32_t Width() const { return FClientWidth; }
  int32_t Height() const { return FClientHeight; }
  // Tool windows (ToolWindow, SizeToolWin) stay above the main form and have no taskbar entry;
  // a transparent popup is a frameless hint window that never takes the focus.
  TFmxFormBorderStyle BorderStyle = TFmxFormBorderStyle::Sizeable;
  TBorderIcons BorderIcons = biSystemMenu | biMinimize | biMaximize;
  TFormStyle FormStyle = TFormStyle::Normal;
  TFormPosition Position = TFormPosition::Default;
  TBrush Fill{bkNone, TAlphaColors::White};
  bool Transparency = false;
  const std::string& Hint() const { return FHint; }
  // Inner margins of the client area for aligned controls.
  const TBounds& Padding() const { return FPadding; }
  void SetPadding(TBounds APadding);
  // The form a tool window belongs to: it stays above that window and ends with it. The main
  // form when unset; a form made before the main form was named needs it set.
  TCommonCustomForm* OwnerForm() const { return FOwnerForm; }
  // With ATransient the window is also transient for its owner: it opens over that window and
  // the window manager keeps it there.
  void SetOwnerForm(TCommonCustomForm* AForm, bool ATransient = false);
  // A shown window raised and given the keyboard focus.
  void Activate();
  // Moves and sizes the window in one step.
  void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight);
  // Makes the window no larger than the work area of the display it lies on (panels left out),
  // with room for a frame; once the window manager tells the real frame, the window is moved
  // and sized inside the work area with it.
  void FitToWorkArea();

  void Show();
  void Hide();
  bool Visible() const;
  // Asks OnCloseQuery, then OnClose decides: hide (the default), free or nothing.
  void Close();
  // Shows the form modally and returns its modal result once it is set or the form closes.
  TModalResult ShowModal();
  // Shown by ShowModal at the moment.
  bool Modal() const { return FModalLoop != nullptr; }
  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult AResult);
  // Repaints the whole form now.
  void Invalidate();

  std::function<void(TCommonCustomForm*, bool&)> OnCloseQuery;
  std::function<void(TCommonCustomForm*, TCloseAction&)> OnClose;
  // The window became the active one.
  std::function<void(TCommonCustomForm*)> OnActivate;
  // The client area changed its size (after the controls were placed again).
  std::function<void(TCommonCustomForm*)> OnResize;
  // Key presses of the form: clear AKey (and AKeyChar) to swallow them.
  std::function<void(TCommonCustomForm*, uint16_t& AKey, char32_t& AKeyChar, TShiftState)> OnKeyDown;
  // Presses on the client area that no control took, in client coordinates.
  std::function<void(TCommonCustomForm*, TMouseButton, TShiftState, float X, float Y)> OnMouseDown;

  // Places the aligned controls of the client area again.
  void Realign();
  // Sends a key press through the form as the user's keyboard would (also for tests).
  void KeyDown(uint16_t AKey, char32_t AKeyChar, TShiftState AShift);
  // The client area painted offscreen with its controls.
  TBitmap MakeScreenshot();
  std::vector<uint8_t> MakeScreenshotPng();
  QWidget* Widget();

 protected:
  void ChildrenChanged() override;
  void Notification(TComponent* AComponent, TOperation AOperation) override;

 private:
  friend class TFmxFormWidget;
  friend class TApplication;
  bool CloseQuery();
  void ApplyWindowFlags();
  void PlaceByPosition();
  // Sets a secondary window's transient parent; true for a window that takes the focus on showing.
  bool AttachToOwner();
  std::string FCaption;
  std::string FHint;
  TBounds FPadding;
  int32_t FLeft = 0, FTop = 0;
  int32_t FClientWidth = 640, FClientHeight = 480;
  TModalResult FModalResult = mrNone;
  bool FPlaced = false;
  bool FClosing = false;  // OnClose runs
  // Shown, and not yet checked against the frame the window manager made.
  bool FPlacePending = false;
  bool FFitWorkArea = false;  // FitToWorkArea asked: the framed window is fitted once more
  // The bounds last asked for (the frame's corner, the client area's size): the check puts them
  // again, never a size a late report of earlier bounds left in the widget.
  int32_t FAskedLeft = 0, FAskedTop = 0, FAskedWidth = 0, FAskedHeight = 0;
  QEventLoop* FModalLoop = nullptr;  // the running modal loop, owned by ShowModal's frame
  QWidget* FWidget = nullptr;        // the window, owned
  TCommonCustomForm* FOwnerForm = nullptr;  // borrowed; cleared when it is freed
  bool FTransient = false;
};

class TForm : public TCommonCustomForm {
 public:
  using TCommonCustomForm::TCommonCustomForm;
  const char* ClassName() const override { return "TForm"; }
};

// The application: creates Qt's application object, serves the main-thread queue from the
// event loop and knows the main form.
class TApplication {
 public:
  // Creates the Qt application when none exists (also without a display when the platform
  // is offscreen) and installs the main-thread queue into its event loop.
  void Initialize();
  bool Initialized() const;
  TCommonCustomForm* MainForm() const { return FMainForm; }
  void SetMainForm(TCommonCustomForm* AForm) { FMainForm = AForm; }
  // Handles the pending events and queued calls, then returns.
  void ProcessMessages();
  // Runs the event loop until Terminate or the main form closes.
  void Run();
  // Ends the event loop Run runs; nothing without one.
  void EndRun();
  // Ends the program as a desktop quit does: first the visible main form's close query, which
  // may refuse (unsaved work); then the main form is hidden and the event loop ends. Returns
  // whether the program ends.
  bool Terminate();
  bool Terminated() const { return FTerminated; }
  // Procedures that may veto the end of the program (false), asked in turn by Terminate and by
  // the session manager's request to save before the desktop session ends. Without any, the
  // visible main form's close query decides.
  void AddTerminateProc(std::function<bool()> AProc);
  // Asks them as Terminate does, without ending anything; true when the program may end.
  bool TerminateQueryAll();
  // The last resort for an exception that reaches the event loop (a key, a click, a timer, a
  // queued call): the event is dropped and the exception goes here; without a handler its
  // message goes to standard error. The loop runs on either way.
  std::function<void(TFmxObject* ASender, const std::exception& E)> OnException;
  void HandleException(TFmxObject* ASender, const std::exception& E);

 private:
  bool FTerminated = false;
  bool FRunning = false;  // inside Run's event loop
  TCommonCustomForm* FMainForm = nullptr;  // owned by whoever created it
  std::vector<std::function<bool()>> FTerminateProcs;
};

// The language of the toolkit's own texts (standard buttons, file dialogs): Qt's translation
// for it is loaded now, or when the application is created. German until told otherwise, as
// the program's own texts are.
void FmxSetUiLanguage(std::string_view ATag);
// Our own texts for the toolkit's widgets, asked before Qt's translation: AText gets Qt's
// context ("QFileDialog") and English source text and returns the text to show, or an empty
// text to leave it to Qt. Qt brings no translation for many of the program's languages.
void FmxSetToolkitTexts(std::function<std::string(std::string_view AContext, std::string_view ASource)> AText);

TApplication& Application();

// A repeating timer of the main thread's event loop.
class TTimer : public TComponent {
 public:
  explicit TTimer(TComponent* AOwner);
  ~TTimer() override;
  const char* ClassName() const override { return "TTimer"; }
  uint32_t Interval() const { return FInterval; }
  void SetInterval(uint32_t AMs);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool AEnabled);
  std::function<void(TTimer*)> OnTimer;
  // Runs OnTimer as the event loop would when the interval passed (for tests without waiting).
  void Fire();

 private:
  void Update();
  uint32_t FInterval = 1000;
  bool FEnabled = true;
  void* FTimer = nullptr;  // QTimer, owned
};

// One display: its whole area and the part windows may use (without panels and docks).
struct TDisplay {
  TRect Bounds;
  TRect WorkArea;
  bool Primary = false;
};

// Client bounds for a window wanted at ALeft, ATop with AWidth × AHeight: inside the work area
// with room for its frame, made smaller about its centre where it does not fit, never below its
// minimum size.
TRect FmxFitOnScreen(const TRect& AArea, int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight,
                     int32_t AMinWidth, int32_t AMinHeight);
// The same with the frame's known width and height (borders, title bar) kept free.
TRect FmxFitOnScreen(const TRect& AArea, int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight,
                     int32_t AMinWidth, int32_t AMinHeight, int32_t AFrameWidth, int32_t AFrameHeight);

// The screen's size in logical units, its displays and the pointer.
struct TScreen {
  static int32_t Width();
  static int32_t Height();
  static int32_t DisplayCount();
  // An empty display outside 0..DisplayCount-1.
  static TDisplay Displays(int32_t AIndex);
  // The pointer in screen coordinates.
  static TPointF MousePos();
};
