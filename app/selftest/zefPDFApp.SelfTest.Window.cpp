// The runner on the live window: the start timer and its one event, commands and the message
// pump, the shutdown steps, the modal closer and the language run's body.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.PageView.h"
#include "app/selftest/zefPDFApp.SelfTest.h"
#include "app/selftest/zefPDFApp.SelfTest.CaptureLearnCases.h"
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Modules.h"
#include "app/services/zefPDFApp.Settings.h"
#include "app/services/zefPDFApp.Startup.h"
#include "app/window/zefPDFApp.CommandTable.h"
#include "app/window/zefPDFApp.Main.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "platform/fmx/zefFmx.StdCtrls.h"
#include "platform/fmx/zefFmx.StyleFixups.h"
#include "platform/rtl/zefRtl.Json.h"
#include "platform/rtl/zefRtl.StrUtils.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "ui/ribbon/zefRibbon.Button.h"
#include "ui/ribbon/zefRibbon.Glyphs.h"
#include "ui/ribbon/zefRibbon.Page.h"
#include "ui/ribbon/zefRibbon.Ribbon.h"
#include "ui/ribbon/zefRibbon.Types.h"

namespace {

TzpSelfTest* GRunner = nullptr;  // lives until the process ends
// Stays -1 until Finish stores 0 or 1, so -1 means that the run has not ended.
int32_t GExitCode = -1;

constexpr uint32_t kStartInterval = 700;
constexpr uint32_t kFallbackMs = 5000;
constexpr int64_t kSlowMs = 1000;
constexpr uint32_t kCloserInterval = 250;
// With ticks of 250 ms, 120 ticks are about 30 seconds. The comparison is strict, so the closer
// gives up on tick 121.
constexpr int32_t kCloserMaxTicks = 120;

// Opens and closes the file for each line, so what was written survives an abrupt process end.
// Errors are swallowed, since a progress note must not stop the run or the shutdown.
void AppendProgressLine(const std::string& AFile, const std::string& AText) {
  try {
    std::ofstream out(AFile, std::ios::binary | std::ios::app);
    out << Format("%8d ms  %s", {ZpElapsedMs(), AText}) << '\n';
  } catch (...) {
  }
}

// The language run: the packs, the translation routines and a translated form in English.
void LanguageBody(TzpSelfTest& T, TzpSelfTestFiles&) {
  // Expects the process to have been started with English as its language. The pairs to test are
  // taken from the pack itself, so the body does not depend on particular wording.
  T.Check(ZpLanguageCurrent() == "en", "Sprache aus --sprache=en: " + ZpLanguageCurrent());
  ZpLanguageInit();
  T.Check(ZpLanguageCurrent() == "en", "ZpLanguageInit wirkt nur einmal");
  TBytes pack;
  const bool found = ZpLibraryRead(zlkLanguages, "LANG_EN", pack);
  T.Check(found, "Sprachpaket Englisch vorhanden");
  TJsonValue json;
  // Parsing is skipped when the pack was not found, and the member lookup needs a parsed object.
  // Each failure therefore ends in a null messages pointer and one failed check.
  const bool parsed = found && JsonTryParse(std::string_view(reinterpret_cast<const char*>(pack.data()), pack.size()), json);
  const TJsonValue* messages = parsed && json.IsObject() ? json.Find("messages") : nullptr;
  const bool readable = messages && messages->IsObject();
  T.Check(readable, "Sprachpaket lesbar");
  if (!readable) return;
  std::vector<std::pair<std::string, std::string>> pairs;
  std::string fmtSource, fmtValue;
  constexpr size_t kPairs = 4;
  for (size_t i = 0; i < messages->Count() && pairs.size() < kPairs; ++i) {
    const std::string source = messages->Name(i);
    const TJsonValue& v = messages->Item(i);
    const std::string value = v.IsString() ? v.AsString() : std::string();
    // A pair whose value equals its source is useless here, as a translation that did nothing
    // would pass too.
    if (value.empty() || value == source || source.find_first_of("\n\r&") != std::string::npos) continue;
    const bool fmt = source.find('%') != std::string::npos || value.find('%') != std::string::npos;
    if (!fmt) {
      // A format pair must hold exactly one percent sign on each side, and it must belong to %s.
      // Texts with "%d" or with two "%s" are rejected, so the single string argument used later
      // always fits.
      pairs.emplace_back(source, value);
    } else if (fmtSource.empty() && CountOccurrences(source, "%") == 1 && CountOccurrences(value, "%") == 1 &&
               source.find("%s") != std::string::npos && value.find("%s") != std::string::npos) {
      fmtSource = source;
      fmtValue = value;
    }
  }
  T.Check(pairs.size() == kPairs, "Übersetzungen zum Prüfen gefunden");
  if (pairs.size() != kPairs) return;
  T.Check(ZpTr(pairs[0].first) == pairs[0].second, "ZpTr: " + pairs[0].first + " -> " + ZpTr(pairs[0].first));
  const std::string untranslated = "Text ohne Übersetzung aus dem Selbsttest";
  T.Check(ZpTr(untranslated) == untranslated, "ohne Übersetzung bleibt der Quelltext");
  T.Check(!fmtSource.empty() && ZpTrFmt(fmtSource, {"XYZ"}) == Format(fmtValue, {"XYZ"}), "ZpTrFmt: " + fmtSource);
  {
    // The controls are owned by the form on the stack and go with it at the end of the block. All
    // source texts must be set before ZpTrControls walks the form, and the checks then compare
    // them with the pack's values.
    TForm form(nullptr);
    form.SetCaption(pairs[0].first);
    auto* label = new TLabel(&form);
    label->SetParent(&form);
    label->SetText(pairs[1].first);
    auto* button = new TButton(&form);
    button->SetParent(&form);
    button->SetText(pairs[2].first);
    button->SetHint(pairs[3].first);
    auto* edit = new TEdit(&form);
    edit->SetParent(&form);
    edit->SetTextPrompt(pairs[3].first);
    ZpTrControls(&form);
    T.Check(form.Caption() == pairs[0].second, "Fenstertitel übersetzt");
    T.Check(label->Text() == pairs[1].second, "Beschriftung übersetzt");
    T.Check(button->Text() == pairs[2].second && button->Hint() == pairs[3].second, "Knopf und Hinweis übersetzt");
    T.Check(edit->TextPrompt() == pairs[3].second, "Platzhalter übersetzt");
  }
  std::string native;
  const std::vector<TzpLanguage> languages = ZpLanguages();
  for (const TzpLanguage& l : languages)
    if (l.Tag == "en") native = l.NativeName;
  T.Check(!native.empty() && native == ZpStartupLanguageName(), "Name der aktiven Sprache: " + ZpStartupLanguageName());
  T.Check(languages.size() > 39, "alle Sprachen auch in Englisch verfügbar");
}

}  // namespace

// Prepares arguments, folder and hooks but starts nothing. The form may still be null here,
// because Tick fetches it later.
TzpSelfTest::TzpSelfTest(TzpMainForm* AForm, const std::vector<std::string>& AArgs) : TzpSelfTest() {
  FForm = AForm;
  ReadArguments(AArgs);
  PrepareFolder();
  // From now on no dialog of the application waits for a person.
  ZpScriptCancel();
  ZpScriptClear();
  // The messages are emptied only before a case, not after it, so those of the last case stay
  // readable until the next one begins.
  FBeforeCase = [] {
    ZpScriptClear();
    ZpScriptMessages().clear();
  };
  FAfterCase = [] { ZpScriptClear(); };
}

TzpSelfTest::TzpSelfTest(TzpMainForm* AForm) : TzpSelfTest(AForm, ZpProgramArgs()) {
  auto* timer = new TTimer(nullptr);
  // The timer has no owner component, so this pointer alone keeps it alive.
  FTimer = std::shared_ptr<TTimer>(timer);
  timer->SetInterval(kStartInterval);
  // Capturing the runner is sound because it lives until the process ends.
  timer->OnTimer = [this](TTimer*) { Tick(); };
  timer->SetEnabled(true);
}

// Repeats every 700 ms until the main form exists and is visible, then does the whole run in a
// single call: timing, cases, reports, Finish.
void TzpSelfTest::Tick() {
  if (!FForm) FForm = ZpMainForm();
  if (!FForm || !FForm->Visible()) return;
  // Must precede the run: Pump processes messages while a case is working, and an enabled timer
  // could enter Tick again and start a second run.
  FTimer->SetEnabled(false);
  FForm->AddStartupLogLine(Format("%6d ms  Selbsttest beginnt", {ZpElapsedMs()}));
  FLog.push_back("Start:");
  for (const std::string& l : FForm->StartupLog()) FLog.push_back(l);
  // A failed measurement is one log line: the run and its reports must still come.
  try {
    LayoutTiming();
  } catch (const std::exception& e) {
    FLog.push_back(std::string("  Textlayout-Messung fehlgeschlagen: ") + e.what());
  }
  // Holds an exception from the run until reports are written and the shutdown is arranged, and
  // only then passes it on.
  std::exception_ptr failure;
  try {
    Run();
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    WriteReports();
  } catch (const std::exception& e) {
    // The run cannot report: it still ends, with a failure, instead of leaving the window open.
    AppendProgressLine(FixturePath("progress.txt"), std::string("Berichte nicht geschrieben: ") + e.what());
    Finish(1);
    // The exception of the run wins; the report error is already in the progress file.
    if (failure) std::rethrow_exception(failure);
    return;
  }
  Finish(FFailed != 0 ? 1 : 0);
  if (failure) std::rethrow_exception(failure);
}

// Stores the exit code, then arranges two ways out: a queued regular termination and a timer that
// forces the end. It returns at once, so the caller can still unwind.
void TzpSelfTest::Finish(int32_t AExitCode) {
  GExitCode = AExitCode;
  // Clears the modified mark of each open document, so none counts as unsaved when the application
  // closes.
  if (FForm)
    for (int32_t i = 0; i < FForm->TabCount(); ++i)
      if (FForm->Tab(i)->Doc) FForm->Tab(i)->Doc->SetModified(false);
  Progress("Application.Terminate");
  const std::string progress = FixturePath("progress.txt");
  // The path is captured by value, so trace lines written during shutdown do not depend on the
  // runner's state.
  ZpTraceSink = [progress](const std::string& AText) { AppendProgressLine(progress, AText); };
  // ForceQueue defers the call even on the main thread, so termination starts after the current
  // event handler has returned.
  TThread::ForceQueue(nullptr, [] {
    ZpTrace("Application.Terminate");
    Application().Terminate();
  });
  auto* exitTimer = new TTimer(nullptr);
  FExitTimer = std::shared_ptr<TTimer>(exitTimer);
  exitTimer->SetInterval(kFallbackMs);
  exitTimer->OnTimer = [AExitCode](TTimer*) {
    ZpTrace("Rückfall: Prozess wird beendet");
    // Reached only if the process is still alive after 5000 ms. It skips destructors and exit
    // handlers, so nothing in them can hold the process, and still delivers the same exit code.
    std::_Exit(AExitCode);
  };
  exitTimer->SetEnabled(true);
}

// Clears the last error first, so that an error found afterwards belongs to this command. The time
// is taken before pumping and covers only the command itself.
void TzpSelfTest::Exec(const std::string& ACommand) {
  FForm->ClearLastError();
  Progress("  > " + ACommand);
  const int64_t start = ZpElapsedMs();
  FForm->ExecuteCommand(ACommand);
  const int64_t took = ZpElapsedMs() - start;
  // Strictly above the limit: 1000 ms is not logged, 1001 ms is.
  if (took > kSlowMs)
    FLog.push_back(Format("  langsam: %s (%d ms)   [%s; %s]",
                          {ACommand, took, ZefRibbonTextStatsText(), ZefRibbonGlyphStatsText()}));
  // Lets work that the command queued run before the error is read.
  Pump(30);
  // The self-test runs what the window offers: every command it sends has a row of the table.
  const bool listed = ZpCommandTable().Find(ACommand) != nullptr;
  Check(listed && FForm->LastError().empty(),
        ACommand + (listed ? " ohne Fehler (" + FForm->LastError() + ")" : " fehlt in der Befehlstabelle"));
}

// Goes through the real ribbon button instead of calling the command directly, so button, page and
// wiring are tested along with it.
void TzpSelfTest::Press(const std::string& ACommand) {
  FForm->ClearLastError();
  Progress("  * " + ACommand);
  TZefRibbonButton* button = nullptr;
  TZefRibbonPage* page = nullptr;
  for (TZefRibbonButton* b : FForm->ButtonsFor(ACommand)) {
    // Climbs the parents until it meets a ribbon page. Buttons for the same command that sit
    // elsewhere are passed over, and the first one on a page is taken.
    for (TControl* c = b->ParentControl(); c && !page; c = c->ParentControl()) page = dynamic_cast<TZefRibbonPage*>(c);
    if (page) {
      button = b;
      break;
    }
  }
  TZefRibbon* ribbon = FForm->Ribbon();
  int32_t index = -1;
  for (int32_t i = 0; ribbon && page && i < ribbon->PageCount(); ++i)
    if (ribbon->PageByIndex(i) == page) index = i;
  Check(button && index >= 0, ACommand + ": Schaltfläche im Menüband gefunden");
  // An index of zero or more implies that ribbon and page are set, so the code below may use both
  // without asking again.
  if (!button || index < 0) return;
  // The page has to be active, and its messages handled, before the button on it is pressed.
  ribbon->SetActivePageIndex(index);
  Pump(30);
  Check(FmxPressControl(button), ACommand + ": Schaltfläche „" + button->Caption() + "“ auf „" + page->Caption() +
                                     "“ gedrückt");
  Pump(30);
  // The self-test runs what the window offers: every command it sends has a row of the table.
  const bool listed = ZpCommandTable().Find(ACommand) != nullptr;
  Check(listed && FForm->LastError().empty(),
        ACommand + (listed ? " ohne Fehler (" + FForm->LastError() + ")" : " fehlt in der Befehlstabelle"));
}

// Keeps the window working while the test waits on the main thread. The body runs at least once,
// so Pump(0) still handles pending messages; a slow handler can exceed the given time.
void TzpSelfTest::Pump(uint32_t AMs) {
  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + std::chrono::milliseconds(AMs);
  do {
    Application().ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (clock::now() < deadline);
}

// Throws instead of returning null, so cases can use the result unchecked. The document still
// belongs to its tab and must not be kept after the tab closes.
TzpDocument* TzpSelfTest::ActiveDocument() {
  TzpDocTab* tab = FForm ? FForm->ActiveTab() : nullptr;
  if (!tab || !tab->Doc) throw Exception("kein aktives Dokument");
  return tab->Doc.get();
}

// Asks for the view, not the document, and throws under the same terms as ActiveDocument.
TzpPageView* TzpSelfTest::ActivePageView() {
  TzpDocTab* tab = FForm ? FForm->ActiveTab() : nullptr;
  if (!tab || !tab->View) throw Exception("kein aktives Dokument");
  return tab->View;
}

void ZpSelfTestStart(TzpMainForm* AForm) {
  const std::vector<std::string>& args = ZpProgramArgs();
  // A pass of its own, so the hook is in place before the runner is built, wherever the argument
  // stands. Index 0 is the program itself.
  for (size_t i = 1; i < args.size(); ++i)
    if (SameText(args[i], "--abort-on-av")) ZpInstallAvStackHook();
  for (size_t i = 1; i < args.size(); ++i) {
    // Matches by prefix and ignores case, so "--selftest=abc" starts the run as well.
    if (!StartsText("--selftest", args[i])) continue;
    // Slot 0 is filled only while it is empty, so a body registered earlier is kept.
    if (!ZpSelfTestBody(0)) ZpRegisterSelfTestBody(0, &LanguageBody);
    ZpRegisterSelfTestDocumentCases();
    ZpRegisterSelfTestCaptureLearnCases();
    ZpRegisterSelfTestServiceCases();
    try {
      // The constructor reads arguments and prepares the folder, and either may throw. Without a
      // runner there is no report, so the reason goes to stderr and the process ends with 1.
      GRunner = new TzpSelfTest(AForm);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      std::fflush(stderr);
      std::_Exit(1);
    }
    // One runner per process, even if several arguments match.
    break;
  }
}

// Null unless the process was started as a self-test.
TzpSelfTest* ZpSelfTestRunner() { return GRunner; }

int32_t ZpSelfTestExitCode() { return GExitCode; }

// Create it before opening the dialog: the modal call blocks its caller, and only the timer still
// runs inside it. An empty class name or caption matches any form. The timer belongs to this
// object, so destroying the closer ends the ticks that refer to it.
TzpModalCloser::TzpModalCloser(const std::string& AClassName, const std::string& ACaption, int32_t AResult,
                               std::function<void(TCommonCustomForm*)> AInspect)
    : FTimer(std::make_unique<TTimer>(nullptr)),
      FClassName(AClassName),
      FCaption(ACaption),
      FResult(AResult),
      FInspect(std::move(AInspect)) {
  FTimer->SetInterval(kCloserInterval);
  FTimer->OnTimer = [this](TTimer*) { TimerTick(); };
  FTimer->SetEnabled(true);
}

TzpModalCloser::~TzpModalCloser() = default;

// Handles the first visible form, other than the main one, that passes both filters, then stops
// for good. Another dialog needs another closer.
void TzpModalCloser::TimerTick() {
  ++FTicks;
  TCommonCustomForm* main = Application().MainForm();
  for (TCommonCustomForm* f : FmxOpenForms()) {
    if (f == main || !f->Visible()) continue;
    if (!FClassName.empty() && !SameText(FClassName, f->ClassName())) continue;
    if (!FCaption.empty() && FCaption != f->Caption()) continue;
    // Stopped before the inspection, which may process messages and would otherwise be entered
    // again by the next tick.
    FTimer->SetEnabled(false);
    Found = true;
    try {
      if (FInspect) FInspect(f);
    } catch (...) {
      // A failing inspection must still close the dialog, or the modal call would go on blocking
      // the run.
      f->SetModalResult(FResult);
      throw;
    }
    f->SetModalResult(FResult);
    return;
  }
  // No match in time: the modal forms are cancelled so the blocked caller gets control back, and
  // Found stays false to show that the expected dialog never appeared.
  if (FTicks > kCloserMaxTicks) {
    FTimer->SetEnabled(false);
    for (TCommonCustomForm* f : FmxOpenForms())
      if (f != main && f->Modal()) f->SetModalResult(mrCancel);
  }
}
