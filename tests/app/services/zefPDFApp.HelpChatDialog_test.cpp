// The help chat's window on the offscreen platform over the shipped German packs: greeting,
// Escape and reopening, the stored place, the scroll timer driven by the test, links and
// commands, errors of a damaged pack, and the chat page judged by html5lib.
#include "app/services/zefPDFApp.HelpChatDialog.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/services/zefPDFApp.HelpChat.h"
#include "app/services/zefPDFApp.HelpPacks.h"
#include "app/services/zefPDFApp.HelpProvider.h"
#include "app/services/zefPDFApp.I18nState.h"
#include "app/services/zefPDFApp.Modules.h"
#include "app/services/zefPDFApp.Settings.h"
#include "app/window/zefPDFApp.Main.h"
#include "ui/ribbon/zefRibbon.Page.h"
#include "ui/ribbon/zefRibbon.Ribbon.h"
#include "help/frame/zefHelp.ChatFrame.h"
#include "help/zefHelp.Renderer.h"
#include "htmlviewer/viewer/uHtmlViewer.h"
#include "platform/fmx/zefFmx.Clock.h"
#include "platform/fmx/zefFmx.StdCtrls.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "tests/app/AppTestSupport.h"
#include "tests/common/TestPaths.h"
#include "tests/common/TestSupport.h"
#include "tests/help/HelpTestSupport.h"

namespace zefPDFApp_HelpChatDialog_test {

namespace {

using zef::app::detail::ResetLibrariesForTests;
using zef::test::AppTestSettings;
using zef::test::RunProgram;
using zef::test::TRunResult;

size_t Turns() { return ZpHelpConversation().Turns().size(); }

class HelpChatWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetLibrariesForTests(std::string(ZEF_BINARY_DIR) + "/");
    // Help packs read by an earlier test of this process (perhaps without the libraries) are read again.
    zef::app::detail::SetHelpReaderForTests(nullptr);
    zef::app::detail::LanguageState().Current = "de";
    TzpSettings& s = AppTestSettings();
    for (const char* k : {"hilfechat.links", "hilfechat.oben", "hilfechat.breite", "hilfechat.hoehe"}) s.SetInt(k, -1);
    s.SetInt("hilfechat.breite", TzpHelpChatDialog::kDefaultWidth);
    s.SetInt("hilfechat.hoehe", TzpHelpChatDialog::kDefaultHeight);
    ZpHelpChatShutdown();
    TFmxClock::SetManual(true);
  }
  void TearDown() override {
    ZpHelpChatShutdown();
    TFmxClock::SetManual(false);
  }
  // One scroll tick on the test clock, after the viewer's queued work, with its timers.
  static void Tick() {
    for (int i = 0; i < 4 && TThread::CheckSynchronize(); ++i) {
    }
    TFmxClock::Advance(TZefHelpChatFrame::kScrollIntervalMs);
  }
  static TZefHelpChatFrame& Frame() { return *ZpHelpChatWindow()->ChatFrame; }
  // Ticks until the timer stops itself (bounded far above its own limit).
  static int32_t RunTimer() {
    int32_t ticks = 0;
    while (Frame().ScrollTimer->Enabled() && ticks < 1000) {
      Tick();
      ++ticks;
    }
    return ticks;
  }
};

TEST_F(HelpChatWindow, GreetsOnceEscapeHidesAndResetsAndShutdownForgets) {
  EXPECT_EQ(ZpHelpChatWindow(), nullptr);
  EXPECT_EQ(ZpHelpChatScrollInfo(), "kein Chat");
  EXPECT_FALSE(ZpHelpChatAtEnd());
  ZpHelpChatTestAsk("Hallo");  // without a window: nothing
  EXPECT_EQ(ZpHelpChatWindow(), nullptr);

  ZpShowHelpChat("drucken", nullptr);
  TzpHelpChatDialog* w = ZpHelpChatWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->Visible());
  EXPECT_EQ(w->Caption(), "zefPDF fragen");
  EXPECT_EQ(Turns(), 1u);
  // The controls are found by name; the viewer runs no scripts and loads nothing remote.
  TZefHelpChatFrame& f = Frame();
  EXPECT_EQ(w->FindComponent("ChatFrame"), &f);
  for (const char* name : {"BottomBar", "AskButton", "ActionBar", "InputEdit", "Viewer", "ScrollTimer"})
    EXPECT_NE(f.FindComponent(name), nullptr) << name;
  EXPECT_EQ(f.FindComponent("Viewer"), f.Viewer);
  EXPECT_FALSE(f.Viewer->EnableJavaScriptEngine());
  EXPECT_FALSE(f.Viewer->AllowRemoteImages());
  EXPECT_FALSE(f.Viewer->PreferDeferredFirstPaint());
  EXPECT_FALSE(f.ActionBar->Visible());
  EXPECT_FLOAT_EQ(f.BottomBar->Height(), 48);
  EXPECT_FLOAT_EQ(f.AskButton->Width(), 90);
  // The texts come from the conversation (German here).
  EXPECT_EQ(f.AskButton->Text(), ZpHelpConversation().Text(ztAskButton));
  EXPECT_EQ(f.InputEdit->TextPrompt(), ZpHelpConversation().Text(ztInputPrompt));
  EXPECT_NE(Utf16ToUtf8(f.Viewer->Html()).find("chat"), std::string::npos);
  // The question box takes the keys: a box that cannot take the focus left typed text to the
  // transcript (the offscreen platform gives no window the focus, so X11 shows the rest).
  EXPECT_TRUE(f.InputEdit->CanFocus());
  EXPECT_TRUE(static_cast<bool>(w->OnActivate));

  // Opening again while open keeps the conversation as it is.
  ZpShowHelpChat("drucken", nullptr);
  EXPECT_EQ(ZpHelpChatWindow(), w);
  EXPECT_EQ(Turns(), 1u);

  // Blank input is not sent; Enter in the input asks.
  f.InputEdit->SetText("   ");
  f.AskButtonClick();
  EXPECT_EQ(Turns(), 1u);
  f.InputEdit->SetText("Wie drehe ich eine Seite?");
  uint16_t key = vk::Return;
  char32_t ch = 13;
  f.InputEditKeyDown(key, ch, 0);
  EXPECT_EQ(key, 0);
  EXPECT_EQ(Turns(), 2u);
  EXPECT_EQ(f.InputEdit->Text(), "");
  uint16_t other = 'A';
  char32_t otherCh = U'a';
  f.InputEditKeyDown(other, otherCh, 0);
  EXPECT_EQ(other, 'A');

  // Escape hides (does not free) and resets; the next opening greets once.
  f.InputEdit->SetText("halb getippt");
  w->KeyDown(vk::Escape, 0, 0);
  EXPECT_FALSE(w->Visible());
  EXPECT_EQ(ZpHelpChatWindow(), w);
  EXPECT_EQ(Turns(), 0u);
  EXPECT_EQ(f.InputEdit->Text(), "");
  EXPECT_FALSE(f.ScrollTimer->Enabled());
  ZpShowHelpChat("", nullptr);
  EXPECT_EQ(Turns(), 1u);
  EXPECT_TRUE(w->Visible());

  // A conversation freed on its own leaves no stale one in the window.
  ZpHelpConversationFree();
  ZpHelpChatTestAsk("Wie drehe ich eine Seite?");
  EXPECT_EQ(Turns(), 1u);
  EXPECT_EQ(f.Conversation(), &ZpHelpConversation());

  ZpHelpChatShutdown();
  EXPECT_EQ(ZpHelpChatWindow(), nullptr);
  EXPECT_EQ(ZpHelpChatScrollInfo(), "kein Chat");
  EXPECT_TRUE(ZpHelpConversation().Turns().empty());  // a fresh conversation
}

TEST_F(HelpChatWindow, StoredPlaceRaisedToTheMinimumAndSavedOnClose) {
  struct TCase {
    int32_t Left, Top, Width, Height;
    int32_t WantWidth, WantHeight;
    bool Placed;  // at the stored corner, else centred on the main form
  };
  const TCase cases[] = {
      {40, 50, 300, 200, 420, 360, true},
      {40, 50, 640, 500, 640, 500, true},
      {-1, 50, 600, 700, 600, 700, false},
      {40, -1, 419, 359, 420, 360, false},
  };
  TzpSettings& s = AppTestSettings();
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Left << "," << c.Top << " " << c.Width << "x" << c.Height);
    s.SetInt("hilfechat.links", c.Left);
    s.SetInt("hilfechat.oben", c.Top);
    s.SetInt("hilfechat.breite", c.Width);
    s.SetInt("hilfechat.hoehe", c.Height);
    ZpShowHelpChat("", nullptr);
    TzpHelpChatDialog* w = ZpHelpChatWindow();
    EXPECT_EQ(w->ClientWidth(), c.WantWidth);
    EXPECT_EQ(w->ClientHeight(), c.WantHeight);
    EXPECT_EQ(w->Position == TFormPosition::Designed, c.Placed);
    if (c.Placed) {
      EXPECT_EQ(w->Left(), c.Left);
      EXPECT_EQ(w->Top(), c.Top);
    }
    // Closing stores the place it has now.
    w->Close();
    EXPECT_EQ(s.GetInt("hilfechat.breite", 0), c.WantWidth);
    EXPECT_EQ(s.GetInt("hilfechat.hoehe", 0), c.WantHeight);
    EXPECT_EQ(s.GetInt("hilfechat.links", -5), w->Left());
    EXPECT_EQ(s.GetInt("hilfechat.oben", -5), w->Top());
    ZpHelpChatShutdown();
  }
}

TEST_F(HelpChatWindow, TheViewFollowsTheEndAndTheTimerStopsByItsRule) {
  ZpShowHelpChat("", nullptr);
  TZefHelpChatFrame& f = Frame();
  EXPECT_TRUE(f.ScrollTimer->Enabled());
  EXPECT_EQ(f.ScrollTimer->Interval(), 40u);
  // A stable page: at least 50 ticks, then 12 stable ones end it.
  EXPECT_EQ(RunTimer(), 50);
  EXPECT_FALSE(ZpHelpChatAtEnd());  // a greeting needs no scrolling
  EXPECT_NE(ZpHelpChatScrollInfo().find("Ticks 50"), std::string::npos) << ZpHelpChatScrollInfo();

  const char* questions[] = {"Wie drehe ich eine Seite?", "pdf mit passwort schützen", "seite drehen",
                             "dokument unterschreiben", "poster drucken"};
  for (int i = 0; i < 20; ++i) ZpHelpChatTestAsk(questions[i % 5]);
  RunTimer();
  EXPECT_TRUE(ZpHelpChatAtEnd()) << ZpHelpChatScrollInfo();

  // Content that keeps growing (late pictures) holds the timer for 151 ticks at most.
  f.Render();
  std::u16string page = u"<html><body>";
  int32_t ticks = 0;
  while (f.ScrollTimer->Enabled() && ticks < 1000) {
    page += u"<p>Zeile</p>";
    f.Viewer->LoadHtml(page + u"</body></html>");
    Tick();
    ++ticks;
  }
  EXPECT_EQ(ticks, 151);
  EXPECT_EQ(f.ScrollTicks(), 151);
  EXPECT_EQ(f.ScrollStable(), 0);
}

TEST_F(HelpChatWindow, LinksReRenderAndOnlyOfferedCommandsRun) {
  std::vector<std::string> ran;
  ZpShowHelpChat("", [&](const std::string& AId) { ran.push_back(AId); });
  TZefHelpChatFrame& f = Frame();
  // A question whose answer offers a command.
  std::string question, command;
  for (const char* q : {"Inhalt bearbeiten", "Seite rechts drehen"}) {
    const std::vector<TZefHelpHit> hits = ZpHelpAsk(q, 1);
    if (!hits.empty() && !hits[0].Command.empty()) {
      question = q;
      command = hits[0].Command;
      break;
    }
  }
  ASSERT_FALSE(command.empty());
  const std::u16string before = f.Viewer->Html();
  f.ViewerLinkActivate("frage:" + question);
  EXPECT_EQ(Turns(), 2u);
  EXPECT_NE(f.Viewer->Html(), before);
  // Printing is never offered, so its link runs nothing; the offered one runs through the callback.
  f.ViewerLinkActivate("cmd:file.print");
  f.ViewerLinkActivate("cmd:app.quit");
  EXPECT_TRUE(ran.empty());
  f.ViewerLinkActivate("cmd:" + command);
  EXPECT_EQ(ran, std::vector<std::string>{command});
  // A link the conversation does not handle leaves the view alone.
  const std::u16string now = f.Viewer->Html();
  f.ViewerLinkActivate("gibtsnicht:x");
  EXPECT_EQ(f.Viewer->Html(), now);
}

TEST_F(HelpChatWindow, FortyTurnPageParsesStrictly) {
  ZpShowHelpChat("drucken", nullptr);
  const char* questions[] = {"Wie drehe ich eine Seite?", "Wie geht es dir?", "pdf mit passwort schützen",
                             "erzähl einen Witz", "Was ist neu?", "qqqq zzzz", "mehr", "broschüre drucken"};
  for (int i = 0; i < 45; ++i) ZpHelpChatTestAsk(questions[i % 8]);
  EXPECT_EQ(Turns(), static_cast<size_t>(TZefHelpConversation::kDefaultMaxTurns));
  const std::string html = "<!DOCTYPE html>" + ZpHelpPrepareHtml(ChatPageHtml(ZpHelpChatHead(), ZpHelpChatCss(), ZpHelpConversation().Turns()));
  const std::string file = testing::TempDir() + "help_chat_window_page.html";
  std::ofstream(file, std::ios::binary) << html;
  const TRunResult parsed = RunProgram({"/usr/bin/python3", "-c",
                                        "import html5lib,sys; html5lib.HTMLParser(strict=True).parse("
                                        "open(sys.argv[1],'rb').read().decode('utf-8'))",
                                        file});
  EXPECT_EQ(parsed.ExitCode, 0) << parsed.Output;
  // The window's picture once the view settled, for a look.
  RunTimer();
  EXPECT_TRUE(ZpHelpChatAtEnd()) << ZpHelpChatScrollInfo();
  const std::vector<uint8_t> png = ZpHelpChatWindow()->MakeScreenshotPng();
  EXPECT_GT(png.size(), 1000u);
  std::ofstream(testing::TempDir() + "help_chat_window.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

// The main window opens the chat at its view's topic and runs a command chosen in the chat
// through its own dispatcher; closing the main window frees the chat.
class HelpChatMain : public zef::test::TMainWindowTest {
 protected:
  void PrepareSettings() override {
    ResetLibrariesForTests(std::string(ZEF_BINARY_DIR) + "/");
    zef::app::detail::LanguageState().Current = "de";
    // The conversation lives as long as the process: a test before this one in the same
    // process may have made it with other libraries or another language.
    ZpHelpChatShutdown();
    ZpHelpConversationFree();
    zef::app::detail::SetHelpReaderForTests(nullptr);
  }
};

TEST_F(HelpChatMain, OpensAtTheViewsTopicAndRunsChosenCommandsThroughTheDispatcher) {
  // On the ribbon's page of pages the chat greets with a hint to that chapter.
  TZefRibbon* ribbon = F->Ribbon();
  for (int32_t i = 0; i < ribbon->PageCount(); ++i)
    if (ribbon->PageByIndex(i)->Caption() == "Seiten") ribbon->SetActivePageIndex(i);
  ASSERT_EQ(F->ContextHelpTopic(), "seiten");
  F->ExecuteCommand("help.chat");
  TzpHelpChatDialog* w = ZpHelpChatWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->Visible());
  ASSERT_EQ(Turns(), 1u);
  EXPECT_NE(ZpHelpConversation().Turns()[0].find("href=\"hilfe:seiten\""), std::string::npos) << ZpHelpConversation().Turns()[0];

  std::vector<std::string> dispatched;
  F->OnCommandProbe = [&](const std::string& ACommand) { dispatched.push_back(ACommand); };
  ZpHelpChatTestAsk("Inhalt bearbeiten");
  w->ChatFrame->ViewerLinkActivate("cmd:file.print");
  w->ChatFrame->ViewerLinkActivate("cmd:tool:edit");
  EXPECT_EQ(dispatched, std::vector<std::string>{"tool:edit"});
  F->OnCommandProbe = nullptr;

  F.reset();
  EXPECT_EQ(ZpHelpChatWindow(), nullptr);
}

// A frame on its own over a conversation whose chat pack is damaged: the question raises, the
// frame hands the error to its handler and stays usable.
TEST(HelpChatFrame, ADamagedPackShowsAnErrorAndTheFrameStaysUsable) {
  auto product = std::make_shared<TFakeHelpProduct>();
  product->PackJson["de"] = "{ kaputt";
  product->SectionList = {HelpSection("seiten#1", "seiten", "Seiten", "Drehen", "<p>Seiten drehen mit dem Knopf.</p>")};
  TZefHelpConversation conversation(product);
  TForm form(nullptr);
  auto* f = new TZefHelpChatFrame(&form);
  f->SetParent(&form);
  f->SetAlign(TAlignLayout::Client);
  f->Render();  // without a conversation: nothing
  EXPECT_FALSE(f->ScrollTimer->Enabled());
  f->SetConversation(&conversation);
  std::vector<std::string> errors;
  f->OnError = [&](const std::exception& E) { errors.push_back(E.what()); };
  f->InputEdit->SetText("seite drehen");
  f->AskButtonClick();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_FALSE(errors[0].empty());
  EXPECT_EQ(f->InputEdit->Text(), "");
  // Without a handler the error goes on to the caller.
  f->OnError = nullptr;
  EXPECT_ANY_THROW(f->AskQuestion("seite drehen"));
  // Once the pack is sound again the same frame answers.
  product->PackJson["de"] = "{}";
  conversation.InvalidateIndex();
  f->OnError = [&](const std::exception& E) { errors.push_back(E.what()); };
  f->InputEdit->SetText("seite drehen");
  f->AskButtonClick();
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_FALSE(conversation.Turns().empty());
  EXPECT_TRUE(f->ScrollTimer->Enabled());
}

}  // namespace

}  // namespace zefPDFApp_HelpChatDialog_test
