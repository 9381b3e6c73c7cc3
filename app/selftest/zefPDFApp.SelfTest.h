// The built-in self-test: a runner that drives the live main window through an ordered case
// catalogue and writes progress, summary, JUnit and mapping reports; the modal closer, the local
// HTTP test server, the fixture writers and the crash hook of "--abort-on-av".
//
// The runner's bookkeeping, the reports, the catalogue and the mapping dry run are free of the
// window toolkit, so that "--mapping=" runs in the light start without a display; the parts
// that touch the window (timers, the message pump, commands) live in the window sources.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pdf/core/zefPdf.Types.h"
#include "platform/rtl/zefRtl.SysUtils.h"

class TCheckBox;
class TCommonCustomForm;
class TControl;
class TFmxObject;
class TListBox;
struct TRectF;
class TTcpListener;
class TTimer;
class TeiInvoice;
class TzpDocument;
class TzpMainForm;
class TzpPageView;
enum TzpTool : uint8_t;

// One case of a run.
struct TzpCase {
  std::string Name;
  std::string Step;  // suite label
  std::vector<std::string> Ids;
  std::vector<std::string> Failures;
  double Seconds = 0;
};

// The full paths of the three standard fixtures that every catalogue body shares.
struct TzpSelfTestFiles {
  std::string LPdf;
  std::string LXml;
  std::string LPng;
};

class TzpSelfTest;
// A catalogue body: the runner and the shared fixture paths.
using TzpCaseBodyProc = void (*)(TzpSelfTest& ASelf, TzpSelfTestFiles& AFiles);
// Bodies by catalogue position (1 to 65); 0 is the language run's body. A position without a
// body runs as one failed check "Fall noch nicht gebaut".
void ZpRegisterSelfTestBody(int32_t APosition, TzpCaseBodyProc ABody);
TzpCaseBodyProc ZpSelfTestBody(int32_t APosition);
// Each block of case bodies registers its own positions (a static library keeps no unreferenced
// registrar object).
void ZpRegisterSelfTestDocumentCases();
// The bodies of positions 39 to 65.
void ZpRegisterSelfTestServiceCases();

// One row of the catalogue.
struct TzpCatalogueCase {
  const char* Title;
  std::vector<std::string> Ids;
};
// The 65 cases in run order.
const std::vector<TzpCatalogueCase>& ZpSelfTestCatalogue();

class TzpSelfTest {
 public:
  using TzpBody = std::function<void()>;
  // Create: reads the process arguments, prepares the work folder, switches scripted answers
  // on and starts the start timer (window sources).
  explicit TzpSelfTest(TzpMainForm* AForm);
  // The same from explicit arguments (argument 0 is the program), without the start timer.
  TzpSelfTest(TzpMainForm* AForm, const std::vector<std::string>& AArgs);
  // CreateDry: registers cases, never runs them; touches no folder.
  static std::unique_ptr<TzpSelfTest> CreateDry();
  ~TzpSelfTest();
  TzpSelfTest(const TzpSelfTest&) = delete;
  TzpSelfTest& operator=(const TzpSelfTest&) = delete;

  void AddCase(const std::string& AName, const std::vector<std::string>& AIds, const TzpBody& ABody,
               const std::string& AStep);
  void Check(bool ACondition, const std::string& ALabel);
  void Exec(const std::string& ACommand);
  // Runs the command as a user does: chooses the ribbon page of its button (found through the
  // window's table of commands) and clicks the button; checks that it was there and enabled, and
  // that nothing failed.
  void Press(const std::string& ACommand);
  void Pump(uint32_t AMs);
  void Progress(const std::string& AText);
  std::string FixturePath(const std::string& AName) const;
  TzpDocument* ActiveDocument();
  TzpPageView* ActivePageView();
  // Adds a line to the log (selftest.txt).
  void Log(const std::string& ALine) { FLog.push_back(ALine); }

  void Tick();
  // Eight lines of text layout timing in the log.
  void LayoutTiming();
  void Run();
  void RunMain();
  void RunLanguage();
  void WriteReports();
  void WriteMapping(const std::string& AFileName);
  // The log as selftest.txt holds it.
  std::string LogText() const;

  // The three-page fixture PDF written to the file, then loaded into a new document.
  void WriteFixturePdf(const std::string& AFileName);
  std::unique_ptr<TzpDocument> OpenFixture(const std::string& AName);
  // Plays a finished tool gesture on the active page view, as the user's drag ends.
  void Gesture(TzpTool ATool, int32_t APageIndex, const TpdfRect& ARect);
  // Handlers cases assign to a document's change event and a page view's annotation events.
  void DocChanged(TzpDocument* ASender);
  void AnnotMoved(int32_t APage, int32_t ANum, double ADX, double ADY);
  void AnnotResized(int32_t APage, int32_t ANum, const TpdfRect& ARect);

  // Seconds are measured by this clock (days); tests replace it.
  std::function<double()> Clock;

  const std::vector<TzpCase>& Cases() const { return FCases; }
  const std::vector<std::string>& LogLines() const { return FLog; }
  int32_t Passed() const { return FPassed; }
  int32_t Failed() const { return FFailed; }
  const std::string& Dir() const { return FDir; }
  const std::string& JUnit() const { return FJUnit; }
  const std::string& Data() const { return FData; }
  const std::string& Mapping() const { return FMapping; }
  const std::string& Config() const { return FConfig; }
  bool DryRun() const { return FDryRun; }
  TzpMainForm* Form() const { return FForm; }

  int32_t FChangedCount = 0;
  TzpDocument* FMoveDoc = nullptr;  // not owned
  int32_t FMoveCount = 0;
  double FMoveDX = 0, FMoveDY = 0;
  TpdfRect FResizeRect;

 private:
  TzpSelfTest();
  void ReadArguments(const std::vector<std::string>& AArgs);
  void PrepareFolder();
  void SaveLog();
  // The steps after the reports: exit code, clean tabs, trace sink, queued quit, fallback.
  void Finish(int32_t AExitCode);
  TzpMainForm* FForm = nullptr;
  std::string FDir;
  std::string FJUnit;
  std::string FData;
  std::string FMapping;
  std::string FConfig;
  bool FDryRun = false;
  // Timers belong to the window sources; a shared owner keeps their type out of this header.
  std::shared_ptr<TTimer> FTimer;
  std::shared_ptr<TTimer> FExitTimer;
  std::vector<TzpCase> FCases;
  TzpCase FCur;
  int32_t FPassed = 0;
  int32_t FFailed = 0;
  std::vector<std::string> FLog;
  // The scripted answers around each case; the window sources set them for a real run.
  std::function<void()> FBeforeCase;
  std::function<void()> FAfterCase;
};

// Called once the main window exists: installs the crash hook for "--abort-on-av" and creates
// the runner for an argument that starts with "--selftest".
void ZpSelfTestStart(TzpMainForm* AForm);
// The running instance, or null.
TzpSelfTest* ZpSelfTestRunner();
// The exit code the self-test asks the program to end with; -1 when it asks none.
int32_t ZpSelfTestExitCode();

// "--mapping=" without "--selftest": writes the mapping of a dry run and returns the exit code
// (0, or 1 when anything raised); -1 when the arguments ask for no dry run.
int32_t ZpSelfTestMappingDryRun(const std::vector<std::string>& AArgs);

// The name of the file the runner leaves in a work folder it made; a folder holding it (or an
// empty one) may be emptied by the next run.
inline constexpr const char* kSelfTestMarker = ".zefpdf-selftest";
// The work folder of the arguments prepared for a run: a missing folder is made (mode 0700),
// an existing folder is emptied only when it is empty or carries the marker, never through a
// symbolic link; the marker is written. Raises Exception with a clear message otherwise.
void ZpPrepareSelfTestFolder(const std::string& ADir);

// "&" "<" ">" and the double quote as entities; apostrophes and control characters stay.
std::string ZpSelfTestXmlEscape(const std::string& AText);

// Modal windows that do not go through the dialog layer: polls every 250 ms for the first
// visible form other than the main form with the class name (ASCII case ignored) and caption
// (exact), both optional, and gives it the modal result.
class TzpModalCloser {
 public:
  TzpModalCloser(const std::string& AClassName, const std::string& ACaption, int32_t AResult,
                 std::function<void(TCommonCustomForm*)> AInspect);
  ~TzpModalCloser();
  TzpModalCloser(const TzpModalCloser&) = delete;
  TzpModalCloser& operator=(const TzpModalCloser&) = delete;
  void TimerTick();
  bool Found = false;
  int32_t Ticks() const { return FTicks; }

 private:
  std::unique_ptr<TTimer> FTimer;
  std::string FClassName;
  std::string FCaption;
  int32_t FResult;
  std::function<void(TCommonCustomForm*)> FInspect;
  int32_t FTicks = 0;
};

// A minimal HTTP/1.1 server on 127.0.0.1 (first free port of 47311 to 47350) serving one
// request per connection on its own thread; the handler's empty answer means "not found".
class TzpLocalHttp {
 public:
  using THandler = std::function<TBytes(const std::string& APath, const TBytes& ABody)>;
  static constexpr uint16_t kFirstPort = 47311;
  static constexpr uint16_t kLastPort = 47350;
  // A request's header and body together stay below this; a larger one is dropped unanswered.
  static constexpr size_t kMaxRequestBytes = 16u << 20;
  // A peer silent this long is dropped.
  static constexpr uint32_t kIdleMs = 5000;
  static constexpr uint32_t kAcceptMs = 200;
  // Raises "Lokaler Testserver: kein freier Port" when no port of the range can be bound.
  explicit TzpLocalHttp(THandler AHandler);
  ~TzpLocalHttp();
  TzpLocalHttp(const TzpLocalHttp&) = delete;
  TzpLocalHttp& operator=(const TzpLocalHttp&) = delete;
  std::string Url(const std::string& APath) const;
  uint16_t Port = 0;
  std::atomic<int32_t> Requests{0};
  // The target of the last request and the Content-Type of the last request that had one;
  // written on the server's thread, so read through a lock.
  std::string LastPath() const;
  std::string LastContentType() const;
  // How long a silent peer is waited for (tests shorten it).
  uint32_t IdleMs = kIdleMs;

 private:
  void Execute();
  void HandleConnection(class TTcpConnection& AConn);
  std::unique_ptr<TTcpListener> FServer;
  THandler FHandler;
  std::atomic<bool> FStop{false};
  mutable std::mutex FLock;
  std::string FLastPath;
  std::string FLastContentType;
  std::thread FThread;
};

// The local time-stamp authority of the signature case: a new RSA key and its self-signed
// certificate for time stamping, and the answers of the local HTTP server by path: "/hallo"
// greets, "/echo" returns the body, "/tsa" answers a time-stamp query (RFC 3161), others are
// not found (empty).
struct TzpLocalTsa {
  std::shared_ptr<const struct TpdfPrivateKey> Key;
  std::shared_ptr<const class TpdfCertificate> Certificate;
  static TzpLocalTsa Create();
  TBytes Answer(const std::string& APath, const TBytes& ABody) const;
};
// The made-up owner of the self-test's digital IDs and the one password that protects them.
inline constexpr const char* kSelfTestCompany = "Beispielwerk Endtest GmbH";
inline constexpr const char* kSelfTestIdPassword = "Eichhorn";

// Fixture writers and small probes.
TBytes BuildRawPdf(const std::vector<std::string>& ABodies);
std::string RawStream(const std::string& AEntries, const std::string& AData);
TBytes LayerFixturePdf();
TBytes XfaFixturePdf();
void WriteFixturePng(const std::string& AFileName);
std::unique_ptr<TeiInvoice> FixtureInvoice();
void WriteFixtureInvoice(const std::string& AFileName);
int32_t CountOccurrences(const std::string& AText, const std::string& APart);
bool TextInList(const std::vector<std::string>& AList, const std::string& AText);
bool SameIntArrays(const std::vector<int32_t>& A, const std::vector<int32_t>& B);

// Read-only probes of windows, controls and pixels.
bool HelpFormVisible();
TCommonCustomForm* FindVisibleForm(const std::string& AClassName);
int32_t VisibleFormCount();
std::string ControlText(TFmxObject* AControl);
bool ContainsControlText(TFmxObject* ARoot, const std::string& AText);
TCheckBox* FindCheckBox(TFmxObject* ARoot);
TListBox* FindListBox(TFmxObject* ARoot);
int32_t CountAnnotations(TzpDocument& ADocument);
// Half the sum of the colour bytes at (3, 3) and (3, height div 2) of the control's grab; -1
// for a grab under 8 pixels in either direction.
int32_t ScreenshotBrightness(TControl* AControl);
struct TzpInkCount {
  int32_t Dark = 0;
  int32_t Green = 0;
};
// The colour of one pixel of the control's grab as $AARRGGBB, the position in the control's
// units; 0 outside the grab.
uint32_t ScreenshotPixel(TControl* AControl, int32_t AX, int32_t AY);
// Appends one description block per menu of the macOS application menu bar to the log and
// returns the number of visible entries of the menu with the title; -1 when there is none.
int32_t DescribeMacMenus(TzpSelfTest& ASelf, const std::string& ATitle);
TzpInkCount CountInkPixels(TControl* AControl, const TRectF& ARect);
bool PageCentreIsRed(TzpDocument& ADocument);

// One paragraph of the families at 12 points laid out to a width of 1000: its longest line.
// With AAppFonts the program's registered fonts come first, else only the system's.
float MeasureParagraph(const std::vector<std::string>& AFamilies, const std::string& AText, bool AAppFonts);

// "--abort-on-av": on SIGSEGV or SIGBUS the message, the fault address and up to 64 return
// addresses with their image, load address and offset go to "ausgabe/av-stack.txt" below the
// current folder, written with async-signal-safe calls; then the process aborts.
void ZpInstallAvStackHook();
