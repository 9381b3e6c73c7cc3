// The help chat's frame: the conversation's page in an HTML viewer, an input line and an ask
// button, and a timer that keeps the view at the end while late layout makes the page grow.
// Built in code; the controls carry the names lookups by name find.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

#include "platform/fmx/zefFmx.Controls.h"

class TButton;
class TEdit;
class THtmlViewer;
class TClockTimer;
class TZefHelpConversation;

// Takes the page HTML, returns the HTML to load.
using TZefHelpPrepareHtmlEvent = std::function<std::string(const std::string& AHtml)>;

class TZefHelpChatFrame : public TLayout {
 public:
  // Interval of the scroll timer and its stop rule: at least kMinScrollTicks ticks, at most
  // kMaxScrollTicks, earlier once the height stayed for kStableScrollTicks ticks.
  static constexpr uint32_t kScrollIntervalMs = 40;
  static constexpr int32_t kMinScrollTicks = 50;
  static constexpr int32_t kMaxScrollTicks = 151;
  static constexpr int32_t kStableScrollTicks = 12;

  explicit TZefHelpChatFrame(TComponent* AOwner);
  ~TZefHelpChatFrame() override;
  const char* ClassName() const override { return "TZefHelpChatFrame"; }

  // After the controls exist: configures the viewer.
  void Loaded();
  void ApplyTexts();
  void Render();
  void AskQuestion(const std::string& AText);
  void FocusInput();
  void ResetChat();
  bool AtEnd() const;
  std::string ScrollInfo() const;

  // The event handlers, public so that tests drive them as the controls do.
  void AskButtonClick();
  void InputEditKeyDown(uint16_t& AKey, char32_t& AKeyChar, TShiftState AShift);
  void ViewerLinkActivate(const std::string& AHref);
  void ScrollTimerTimer();

  void SetConversation(TZefHelpConversation* AConversation) { FConversation = AConversation; }
  TZefHelpConversation* Conversation() const { return FConversation; }
  void SetCss(std::string ACss) { FCss = std::move(ACss); }
  void SetHeadHtml(std::string AHead) { FHeadHtml = std::move(AHead); }
  void SetOnPrepareHtml(TZefHelpPrepareHtmlEvent AEvent) { FOnPrepareHtml = std::move(AEvent); }
  // Shows an error of a question typed or a link clicked (a damaged chat pack raises out of the
  // question that needs it); the frame stays usable. Unset: the error goes on to the event loop.
  std::function<void(const std::exception& E)> OnError;

  TLayout* BottomBar = nullptr;
  TButton* AskButton = nullptr;
  TLayout* ActionBar = nullptr;
  TEdit* InputEdit = nullptr;
  THtmlViewer* Viewer = nullptr;
  // On the program clock, so that a test moves it with the viewer's own timers.
  TClockTimer* ScrollTimer = nullptr;
  int32_t ScrollTicks() const { return FScrollTicks; }
  // The viewer's safety settings, for callers that do not include the viewer.
  bool ViewerScriptsEnabled() const;
  bool ViewerRemoteImagesAllowed() const;
  int32_t ScrollStable() const { return FScrollStable; }

 private:
  void SetupViewer();
  void ScrollToEnd();
  void Guarded(const std::function<void()>& AStep);
  // Height of the page's content in the viewport, 0 without one.
  float ContentHeight() const;
  TZefHelpConversation* FConversation = nullptr;  // borrowed: set by the owner
  std::string FCss, FHeadHtml;
  TZefHelpPrepareHtmlEvent FOnPrepareHtml;
  int32_t FScrollTicks = 0;
  int32_t FScrollStable = 0;
  float FScrollHeight = -1;
};
