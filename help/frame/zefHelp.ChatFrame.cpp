/*
 * Builds the chat's controls in code and turns input into page loads: a click, the Return key or a
 * link runs through Guarded into the conversation, and Render then rebuilds the whole page from
 * its turns and loads it into the viewer. Each load restarts the scroll timer, which pulls the
 * view to the end until the content height settles or the tick limit is reached. The conversation
 * is borrowed; without one, Render, AskQuestion and ApplyTexts do nothing. CSS, head HTML and the
 * prepare hook are read in Render, so a change to them shows from the next Render on.
 */
#include "help/frame/zefHelp.ChatFrame.h"

#include <algorithm>
#include <cmath>

#include "help/zefHelp.Conversation.h"
#include "help/zefHelp.Renderer.h"
#include "htmlviewer/viewer/uHtmlViewer.h"
#include "platform/fmx/zefFmx.Clock.h"
#include "platform/fmx/zefFmx.StdCtrls.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"

TZefHelpChatFrame::TZefHelpChatFrame(TComponent* AOwner) : TLayout(AOwner) {
  SetName("ChatFrame");
  SetSize(560, 680);
  BottomBar = new TLayout(this);
  BottomBar->SetName("BottomBar");
  BottomBar->SetParent(this);
  BottomBar->SetAlign(TAlignLayout::Bottom);
  BottomBar->SetHeight(48);
  BottomBar->SetPadding({12, 8, 12, 10});

  // Made in tab order: the input first, then the button.
  InputEdit = new TEdit(this);
  InputEdit->SetName("InputEdit");
  // The question box takes the keys: FocusInput gives it the focus when the chat opens.
  InputEdit->SetCanFocus(true);
  AskButton = new TButton(this);
  AskButton->SetName("AskButton");
  AskButton->SetParent(BottomBar);
  AskButton->SetAlign(TAlignLayout::Right);
  AskButton->SetSize(90, 30);
  AskButton->SetMargins({8, 0, 0, 0});
  AskButton->SetText("Fragen");
  AskButton->OnClick = [this](TControl*) { AskButtonClick(); };
  ActionBar = new TLayout(this);
  ActionBar->SetName("ActionBar");
  ActionBar->SetParent(BottomBar);
  ActionBar->SetAlign(TAlignLayout::Right);
  ActionBar->SetSize(0, 30);
  // Starts hidden and without width, so the input line has the room until the bar is given a size
  // and shown.
  ActionBar->SetVisible(false);
  InputEdit->SetParent(BottomBar);
  InputEdit->SetAlign(TAlignLayout::Client);
  InputEdit->SetHeight(30);
  InputEdit->SetTextPrompt("Wie mache ich …?");
  InputEdit->OnKeyDown = [this](TControl*, uint16_t& k, char32_t& c, TShiftState s) { InputEditKeyDown(k, c, s); };

  Viewer = new THtmlViewer(this);
  Viewer->SetName("Viewer");
  Viewer->SetParent(this);
  Viewer->SetAlign(TAlignLayout::Client);
  Viewer->SetMargins({12, 10, 12, 0});

  ScrollTimer = new TClockTimer(this);
  ScrollTimer->SetName("ScrollTimer");
  // Stays off until Render has loaded a page to follow.
  ScrollTimer->SetEnabled(false);
  ScrollTimer->SetInterval(kScrollIntervalMs);
  ScrollTimer->OnTimer = [this](TClockTimer*) { ScrollTimerTimer(); };
  // Must stay last: SetupViewer returns silently while Viewer is null, so an earlier call would
  // leave the viewer unconfigured.
  Loaded();
}

TZefHelpChatFrame::~TZefHelpChatFrame() {
  // The timer must not tick into a frame that is going.
  if (ScrollTimer) ScrollTimer->SetEnabled(false);
}

void TZefHelpChatFrame::Loaded() { SetupViewer(); }

void TZefHelpChatFrame::SetupViewer() {
  if (!Viewer) return;
  Viewer->SetAllowRemoteImages(false);
  Viewer->SetEnableJavaScriptEngine(false);
  Viewer->SetPreferDeferredFirstPaint(false);
  Viewer->Handlers().OnLinkActivate = [this](TComponent*, const THtmlViewerLinkActivation& ALink) {
    ViewerLinkActivate(Utf16ToUtf8(ALink.Href));
  };
}

bool TZefHelpChatFrame::ViewerScriptsEnabled() const { return Viewer && Viewer->EnableJavaScriptEngine(); }
bool TZefHelpChatFrame::ViewerRemoteImagesAllowed() const { return Viewer && Viewer->AllowRemoteImages(); }

// An empty text leaves the present one in place, so the German defaults from the constructor stay
// when the conversation has nothing to offer.
void TZefHelpChatFrame::ApplyTexts() {
  if (!FConversation) return;
  if (std::string t = FConversation->Text(ztAskButton); !t.empty()) AskButton->SetText(std::move(t));
  if (std::string t = FConversation->Text(ztInputPrompt); !t.empty()) InputEdit->SetTextPrompt(std::move(t));
}

void TZefHelpChatFrame::Render() {
  if (!FConversation) return;
  std::string page = ChatPageHtml(FHeadHtml, FCss, FConversation->Turns());
  if (FOnPrepareHtml) page = FOnPrepareHtml(page);
  Viewer->LoadHtml(Utf8ToUtf16(page));
  // The stop rule counts anew for each page. The height -1 is at least 0.5 away from any real
  // height, even 0, so the first tick never counts as stable.
  FScrollTicks = 0;
  FScrollStable = 0;
  FScrollHeight = -1;
  // Scrolls at once with the height known so far; the ticks repeat it as layout goes on.
  ScrollToEnd();
  ScrollTimer->SetEnabled(true);
}

// Not guarded itself: if Submit raises, Render is skipped and the error reaches the caller.
// AskButtonClick adds the guard.
void TZefHelpChatFrame::AskQuestion(const std::string& AText) {
  if (!FConversation) return;
  FConversation->Submit(AText);
  Render();
}

void TZefHelpChatFrame::FocusInput() {
  if (InputEdit->CanFocus() && InputEdit->Visible() && InputEdit->Enabled()) InputEdit->SetFocus();
}

// Loads no page: the viewer keeps the old one until the next Render.
void TZefHelpChatFrame::ResetChat() {
  if (FConversation) FConversation->Reset();
  InputEdit->SetText("");
  ScrollTimer->SetEnabled(false);
}

void TZefHelpChatFrame::AskButtonClick() {
  const std::string text = Trim(InputEdit->Text());
  if (text.empty()) return;
  // Cleared before the question runs, so the box is empty even when the answer raises; text is a
  // copy and is not affected.
  InputEdit->SetText("");
  Guarded([&] { AskQuestion(text); });
}

void TZefHelpChatFrame::Guarded(const std::function<void()>& AStep) {
  // Without a handler the step runs outside the try block, so its exception goes on unchanged.
  if (!OnError) return AStep();
  try {
    AStep();
  } catch (const std::exception& e) {
    OnError(e);
  }
}

void TZefHelpChatFrame::InputEditKeyDown(uint16_t& AKey, char32_t& AKeyChar, TShiftState) {
  if (AKey != vk::Return) return;
  // Zeroing both references marks the key as handled; other keys leave untouched above.
  AKey = 0;
  AKeyChar = 0;
  AskButtonClick();
}

void TZefHelpChatFrame::ViewerLinkActivate(const std::string& AHref) {
  Guarded([&] {
    // Only a link that HandleLink reports with true reloads the page; otherwise page and scroll
    // position stay.
    if (FConversation && FConversation->HandleLink(AHref)) Render();
  });
}

float TZefHelpChatFrame::ContentHeight() const {
  const THtmlViewerViewport* vp = Viewer ? Viewer->Viewport() : nullptr;
  return vp ? vp->ContentHeight() : 0;
}

void TZefHelpChatFrame::ScrollToEnd() {
  THtmlViewerViewport* vp = Viewer ? Viewer->Viewport() : nullptr;
  if (!vp) return;
  // Content shorter than the window would give a negative target: 300 in 500 gives -200 and
  // becomes 0, while 900 in 500 scrolls to 400.
  vp->ScrollTo(std::max(0.0f, vp->ContentHeight() - vp->Height()));
}

void TZefHelpChatFrame::ScrollTimerTimer() {
  ++FScrollTicks;
  ScrollToEnd();
  const float h = ContentHeight();
  // Compares with the previous tick only; less than half a unit counts as unchanged.
  if (std::fabs(h - FScrollHeight) >= 0.5f)
    FScrollStable = 0;
  else
    ++FScrollStable;
  FScrollHeight = h;
  // At 40 ms a tick this means at least 2 s and at most about 6 s. A page that last grows on tick
  // 45 has its 12 stable ticks on tick 57 and stops there; one that is steady from the start still
  // runs to tick 50.
  if ((FScrollTicks >= kMinScrollTicks && FScrollStable >= kStableScrollTicks) || FScrollTicks >= kMaxScrollTicks)
    ScrollTimer->SetEnabled(false);
}

bool TZefHelpChatFrame::AtEnd() const {
  const THtmlViewerViewport* vp = Viewer ? Viewer->Viewport() : nullptr;
  if (!vp) return false;
  // Needs a page that really scrolls, so one that fits the window is never "at the end". With
  // content 1000 and window 600, positions from 396 on count; content 610 in the same window gives
  // false at any position.
  const float content = vp->ContentHeight(), view = vp->Height(), pos = vp->ViewportPositionY();
  return content > view + 20 && pos > 0 && pos + view >= content - 4;
}

std::string TZefHelpChatFrame::ScrollInfo() const {
  const THtmlViewerViewport* vp = Viewer ? Viewer->Viewport() : nullptr;
  if (!vp) return "kein Verlauf";
  const float canvas = vp->Canvas() ? vp->Canvas()->Height() : 0;
  return Format("Inhalt %.0f, Bounds %.0f, Fenster %.0f, Position %.0f, Ticks %d",
                {canvas, vp->ContentHeight(), vp->Height(), vp->ViewportPositionY(), FScrollTicks});
}
