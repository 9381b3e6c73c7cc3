// The process-wide settings of the application's tests live in a private folder.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

#include <gtest/gtest.h>

#include "tests/common/RenderCompare.h"
#include "tests/common/TestSupport.h"

class TBitmap;
class TCommonCustomForm;
class TFmxObject;
class TForm;
class TzpDocument;
class TzpMainForm;
class TzpPageView;
class TzpSettings;

namespace zef::test {
// Runs the calls queued for the main thread until none is left (at most ten rounds).
void FlushQueued();
// Once a modal form runs its loop, hands it to AProc from a queued call; AProc returns false
// for a form it does not want, and the wait goes on (at most ATries rounds).
void WhenModal(std::function<bool(TCommonCustomForm&)> AProc, int32_t ATries = 5000);

// Runs a window probe script under Xvfb and openbox: the script gets the program, then AArgs;
// AOutput receives what it printed, the result is the run of xvfb-run itself.
TRunResult RunWindowProbe(const std::string& AScript, const std::string& AArgs, std::string& AOutput,
                          const std::string& AScreen = "1280x800x24");
// The message of the exception AProc raises; empty when it raises none.
std::string MessageOf(const std::function<void()>& AProc);
// ZpSettings(), created on first call in a temporary folder that lives as long as the tests.
TzpSettings& AppTestSettings();
// A test CA (ACa) and a server certificate for AHost signed by it (ACert, AKey), made by
// openssl in AFolder; an empty text, or openssl's complaint.
std::string MakeTestTlsCertificates(const std::string& AFolder, const std::string& AHost, std::string& ACa,
                                    std::string& ACert, std::string& AKey);

// A helper server process: started with a pipe as its standard input, it prints its port on
// the first line and ends when that input closes (the destructor closes it and waits).
class TLoopbackServer {
 public:
  explicit TLoopbackServer(const std::vector<std::string>& AArgv);
  ~TLoopbackServer();
  TLoopbackServer(const TLoopbackServer&) = delete;
  TLoopbackServer& operator=(const TLoopbackServer&) = delete;
  // Empty when the server did not start.
  const std::string& Port() const { return FPort; }

 private:
  pid_t FPid = 0;
  int FInput = -1;
  std::string FPort;
};

// An offscreen grab against its committed reference PNG, pixels differing by more than 40 in a
// channel counted; ZEF_UPDATE_REFERENCES=1 writes the reference anew first.
TImageDiff CompareGrabWithReference(const TBitmap& AShot, const std::string& AReference);
// The same for pixels already in RGBA order; APng is only called to write a new reference.
TImageDiff CompareRgbaWithReference(const TBytes& ARgba, int32_t AWidth, int32_t AHeight,
                                    const std::function<TBytes()>& APng, const std::string& AReference);

// A grab that a window probe's shot step wrote (ABase.rgba, .size and .png) against its reference.
TImageDiff CompareShotWithReference(const std::string& ABase, const std::string& AReference);
// The probe's shot AName (in AFolder) settled and matches tests/fixtures/app/AReference.png with
// fewer than AFraction of its pixels differing; a failing shot is kept beside the temporary
// folder's parent as zefpdf-shot-AReference.png and named in the message.
void ExpectShotLikeReference(const std::string& AOutput, const std::string& AFolder, const std::string& AName,
                             const std::string& AReference, double AFraction = 0.02);

// A text on the screen: where it is ("dialog › control") and what it says.
struct TShownText {
  std::string Where;
  std::string Text;
};
// Chooses language ACode as a start with --sprache= would, from the packs of the build.
void UseLanguage(const std::string& ACode);
// The caption, hints, texts, prompts and list items of ARoot and every control below it (what
// the user typed into edits is left out), each named by ADialog and the control.
std::vector<TShownText> ShownTexts(TFmxObject* ARoot, const std::string& ADialog);
// The shown texts that stayed German under the chosen language, one "where: text" each. A line
// of a text, or a part of it after " – " or ": ", is German when it is a source text that the
// language's pack translates to something else or lacks, and no translation of another text; a word is
// German when the language's own texts never use it and it is one of German's common words, or
// holds "ß", or (in a language whose texts have no umlauts) "ä", "ö" or "ü". Such a part is also
// left behind when it is an English text of the packs that the language's own pack does not use (a
// text that fell back to English). AData holds words of the document itself, which stay as they are.
std::vector<std::string> GermanLeft(const std::vector<TShownText>& AShown,
                                    const std::vector<std::string>& AData = {});

// A made-up language whose every text is twice as long (format marks only in the first half).
void UseDoubledLanguage();
// SANE finds only its "test" backend, for the whole process; the folder it reads its
// configuration from (a test.conf there sets the test device's options for the next scans).
std::string UseSaneTestDevice();

// A page view filling a new form of 900 x 700, not shown yet; the form owns the view.
TzpPageView* NewPageViewForm(std::unique_ptr<TForm>& AForm);
// One letter page with Helvetica as /F1 and AOps as its content.
std::string LetterPagePdf(const std::string& AOps);

// A main window on the test settings with a fresh script (a test using it includes
// zefPDFApp.Main.h): questions take prepared answers and
// messages are collected. A fixture sets its own settings in PrepareSettings (the window is made
// after it) and tidies up in AfterClose (the window is gone, the script not yet reset).
class TMainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  virtual void PrepareSettings() {}
  virtual void AfterClose() {}
  // The script reset and the test settings with no stored panel layout; no window yet.
  void PrepareWindow();
  void CreateForm();
  // Writes AContent to AFile, opens it as a tab and runs what the opening queued.
  TzpDocument* OpenFile(const std::string& AFile, const std::string& AContent);
  std::string LastMessage() const;
  std::unique_ptr<TzpMainForm> F;
};

// A stand-in xdg-open first on PATH while it lives: each call adds a line with its arguments.
class TXdgOpenStub {
 public:
  TXdgOpenStub();
  ~TXdgOpenStub();
  TXdgOpenStub(const TXdgOpenStub&) = delete;
  TXdgOpenStub& operator=(const TXdgOpenStub&) = delete;
  // The lines once at least ACount are written (waiting a few seconds at most), sorted: the
  // calls run as programs of their own, in no fixed order.
  std::vector<std::string> Calls(size_t ACount) const;

 private:
  TTempDir FDir;
  std::string FOldPath;
};
}  // namespace zef::test
