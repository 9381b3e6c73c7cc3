/*
 * Keeps the page history of a small browser and runs its page fetches and downloads in the
 * background. A controller checks a request on the calling thread, puts it under a new generation
 * number into a slot that holds one request, and wakes its worker. The worker fetches, drops the
 * result if the generation has moved on, and otherwise queues it for the main thread, where the
 * number is checked again before history or callbacks are touched. The session's own load methods
 * work synchronously instead, and both ways add pages through PushHistoryDocument.
 */
#include "htmlviewer/prepare/uHtmlViewerBrowserSession.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "htmlviewer/dom/uHtmlViewerRegEx.h"
#include "platform/rtl/zefRtl.Files.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace zef::html {

using namespace detail_browser;

namespace detail_browser_session {

// The result always carries a prefix, so it is not empty even when the exception has no message: a
// std::runtime_error("x") gives "Exception: x". The workers rely on this, because they replace an
// empty error text with a general one.
std::u16string ErrorTextOf(const std::exception& AError) {
  if (const auto* e = dynamic_cast<const Exception*>(&AError))
    return Utf8ToUtf16(std::string(e->ClassName()) + ": " + e->Message());
  return Utf8ToUtf16(std::string("Exception: ") + AError.what());
}

// Removes the file of a download whose result nobody will receive. A blank path, a missing file or
// a directory is left alone, and a failing unlink is ignored.
void DeleteDownloadedFile(const THtmlBrowserDownloadResult& ADownload) {
  const std::string path = Utf16ToUtf8(BrowserTrim(ADownload.FullPath));
  struct stat st {};
  if (!path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(path.c_str());
}

// The flag keeps a signal that arrives while the worker is busy, so the next Wait returns at once.
// Several signals before that Wait count as one.
void TAutoResetEvent::Signal() {
  {
    std::lock_guard guard(FLock);
    FSignalled = true;
  }
  // Notifying after the lock is released lets the woken thread take it without blocking first.
  FCondition.notify_one();
}

void TAutoResetEvent::Wait() {
  std::unique_lock guard(FLock);
  // The predicate covers spurious wakeups and a signal that was set before the wait began.
  FCondition.wait(guard, [this] { return FSignalled; });
  FSignalled = false;
}

// ATakeAndProcess returns true after handling a request and false when the slot is empty. It runs
// on the new thread, so whatever it captures must live until StopWorker has joined.
void TBrowserWorkerCore::StartWorker(std::function<bool()> ATakeAndProcess) {
  FWorker = std::thread([this, process = std::move(ATakeAndProcess)] {
    while (!FTerminated) {
      FWakeEvent.Wait();
      // Drains the slot before sleeping again, so a request stored during processing is picked up
      // here. Its signal may then cause one more round that finds nothing, which does no harm.
      while (!FTerminated && process()) {
      }
    }
  });
}

// Joins the worker, so it must not run on the worker thread or with FLock held. It blocks until a
// running request has returned.
void TBrowserWorkerCore::StopWorker() {
  {
    std::lock_guard guard(FLock);
    FStopping = true;
    // Turns the cancel query held by a running request true and makes its result stale.
    ++FGeneration;
    FHasPendingRequest = false;
    FBusy = false;
    FDownloadDispatchBusy = false;
  }
  // Must be set before the signal. A worker that woke first would find no request, see the flag
  // still false and go back to waiting, and the join would hang.
  FTerminated = true;
  FWakeEvent.Signal();
  if (FWorker.joinable()) FWorker.join();
  // Only after the join can the worker queue nothing more. A delivery left in the queue would run
  // with a pointer to a controller that is being destroyed.
  TThread::RemoveQueuedEvents(this);
}

// While stopping, even the current generation counts as stale. Takes FLock, which is not
// recursive, so callers must not hold it.
bool TBrowserWorkerCore::IsStaleGeneration(uint64_t AGeneration) {
  std::lock_guard guard(FLock);
  return FStopping || AGeneration != FGeneration;
}

// The query reads the live state at each call and so notices a later Cancel or newer request. It
// captures the core by pointer and must not outlive it.
THtmlBrowserCancelQuery TBrowserWorkerCore::CancelQueryFor(uint64_t AGeneration) {
  return [this, AGeneration] { return FTerminated || IsStaleGeneration(AGeneration); };
}

// The core's address is the tag, the same one StopWorker passes to RemoveQueuedEvents.
void TBrowserWorkerCore::QueueDelivery(std::function<void()> AProc) { TThread::ForceQueue(this, std::move(AProc)); }

uint64_t TBrowserWorkerCore::CurrentGeneration() {
  std::lock_guard guard(FLock);
  return FGeneration;
}

bool TBrowserWorkerCore::IsBusy() {
  std::lock_guard guard(FLock);
  return FBusy;
}

bool TBrowserWorkerCore::IsDownloadDispatchBusy() {
  std::lock_guard guard(FLock);
  return FDownloadDispatchBusy;
}

// Does not wait for the worker. The busy flags drop at once while an old fetch may still be
// winding down, and a request made in that time waits in the slot until the worker is free.
bool TBrowserWorkerCore::CancelAll() {
  std::lock_guard guard(FLock);
  const bool wasActive = FBusy || FHasPendingRequest;
  ++FGeneration;
  FHasPendingRequest = false;
  FBusy = false;
  FDownloadDispatchBusy = false;
  return wasActive;
}

// Called when a delivery starts on the main thread. If request 5 finishes after a cancel raised
// the generation to 6, this returns false and leaves the flags alone, because they now describe
// newer work.
bool TBrowserWorkerCore::FinishIfCurrent(uint64_t AGeneration) {
  std::lock_guard guard(FLock);
  const bool current = !FStopping && AGeneration == FGeneration;
  if (current) {
    FBusy = false;
    FDownloadDispatchBusy = false;
  }
  return current;
}

}  // namespace detail_browser_session

using namespace detail_browser_session;

// ---- session ----

std::u16string ExtractHtmlTitle(const std::u16string& AHtml) {
  // Takes the first title element, in any letter case and across line breaks. The \b stops longer
  // tag names that begin with "title" from matching, and the lazy group ends at the first closing
  // tag.
  const TMatch m = TCachedRegEx::Match(AHtml, uR"re((?is)<title\b[^>]*>(.*?)</title>)re");
  if (!m.Success) return {};
  // Each run of whitespace becomes one space, so "A", a line break, two spaces and "B" give "A B".
  return BrowserTrim(TCachedRegEx::Replace(m.Groups[1].Value, uR"re(\s+)re", u" "));
}

std::u16string LocalFileUrl(const std::string& APath) {
  std::error_code ec;
  std::string path = std::filesystem::absolute(APath, ec).lexically_normal().string();
  // When the absolute path cannot be found, the path is used as it was given.
  if (ec) path = APath;
  for (char& c : path)
    if (c == '\\') c = '/';
  while (!path.empty() && path.front() == '/') path.erase(0, 1);
  static const char kHex[] = "0123456789ABCDEF";
  // The prefix already ends with the slash of the root, which is why leading slashes were stripped
  // from the path above.
  std::string url = "file:///";
  // The bytes must be unsigned: with a signed char, a byte above 127 would give a negative index
  // into kHex. A space is 0x20, so its halves 2 and 0 turn "a b" into "a%20b".
  for (const unsigned char c : path) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                            c == '.' || c == '_' || c == '~' || c == '/';
    if (unreserved) {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return Utf8ToUtf16(url);
}

// The methods that call this do so after updating the entries and the index, so a handler sees the
// new state.
void THtmlBrowserSession::Changed() {
  if (OnChanged) OnChanged(*this);
}

// Returns a copy, or a default document of kind hbdsUnknown when the history is empty. Changing
// the copy does not change the history.
THtmlBrowserDocument THtmlBrowserSession::CurrentDocument() const {
  return HasDocument() ? FHistory[static_cast<size_t>(FHistoryIndex)] : THtmlBrowserDocument{};
}

void THtmlBrowserSession::Clear() {
  FHistory.clear();
  FHistoryIndex = -1;
  Changed();
}

// Entries ahead of the current one are dropped first, as in any browser. With 4 entries and index
// 1 the list shrinks to 2, grows to 3 and the index becomes 2. In an empty history the index goes
// from -1 to 0.
void THtmlBrowserSession::PushHistoryDocument(THtmlBrowserDocument ADocument) {
  if (FHistoryIndex + 1 < static_cast<int32_t>(FHistory.size())) FHistory.resize(static_cast<size_t>(FHistoryIndex + 1));
  FHistory.push_back(std::move(ADocument));
  FHistoryIndex = static_cast<int32_t>(FHistory.size()) - 1;
  Changed();
}

namespace detail_browser_session {
// Builds the entry for content that was not requested by URL, so RequestedUrl stays empty. The
// address reported by the load wins over ABaseUrl unless it is blank.
THtmlBrowserDocument LoadedDocument(const THtmlBrowserDocumentLoadResult& ALoad, const std::u16string& ABaseUrl,
                                    THtmlViewerContentProfile AContentProfile, bool AEnableJavaScriptEngine,
                                    const std::u16string& ASourceRef, THtmlBrowserDocumentSourceKind ASourceKind) {
  THtmlBrowserDocument d;
  d.SourceKind = ASourceKind;
  d.SourceRef = ASourceRef;
  d.BaseUrl = BrowserTrim(ALoad.FinalUrl).empty() ? BrowserTrim(ABaseUrl) : BrowserTrim(ALoad.FinalUrl);
  d.FinalUrl = d.BaseUrl;
  d.Html = ALoad.Html;
  d.Title = ExtractHtmlTitle(d.Html);
  d.PreloadHints = ALoad.PreloadHints;
  d.ContentProfile = AContentProfile;
  d.EnableJavaScriptEngine = AEnableJavaScriptEngine;
  return d;
}
}  // namespace detail_browser_session

void THtmlBrowserSession::LoadHtml(const std::u16string& AHtml, const std::u16string& ABaseUrl,
                                   THtmlViewerContentProfile AContentProfile, bool AEnableJavaScriptEngine,
                                   const std::u16string& ASourceRef, THtmlBrowserDocumentSourceKind ASourceKind) {
  const THtmlBrowserDocumentLoadResult load = LoadBrowserDocumentFromHtml(AHtml, BrowserTrim(ABaseUrl), nullptr);
  PushHistoryDocument(
      LoadedDocument(load, ABaseUrl, AContentProfile, AEnableJavaScriptEngine, ASourceRef, ASourceKind));
}

bool THtmlBrowserSession::LoadFile(const std::u16string& AFileName, THtmlViewerContentProfile AContentProfile,
                                   bool AEnableJavaScriptEngine) {
  const std::u16string name = BrowserTrim(AFileName);
  if (name.empty()) return false;
  std::error_code ec;
  const std::string path = std::filesystem::absolute(Utf16ToUtf8(name), ec).lexically_normal().string();
  struct stat st {};
  // A failed path lookup, a missing file or a directory returns false before the history is
  // touched.
  if (ec || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  std::string text;
  if (!ReadRegularFile(path, static_cast<uint64_t>(kHtmlResourceTextLimit), text))
    throw EFOpenError("Could not read the file " + path);
  // Removes the three bytes of a UTF-8 byte order mark, which would otherwise be decoded as part
  // of the HTML.
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  const std::u16string fileUrl = LocalFileUrl(path);
  const THtmlBrowserDocumentLoadResult load = LoadBrowserDocumentFromHtml(Utf8ToUtf16(text), fileUrl, nullptr);
  // SourceRef holds the normalized absolute path, while the file URL serves as the base address.
  PushHistoryDocument(
      LoadedDocument(load, fileUrl, AContentProfile, AEnableJavaScriptEngine, Utf8ToUtf16(path), hbdsFile));
  return true;
}

// Static, so that the navigation controller builds the same kind of entry as LoadUrl. SourceRef
// and RequestedUrl keep the address asked for; FinalUrl and BaseUrl take the one the load reports,
// if it is not blank.
THtmlBrowserDocument THtmlBrowserSession::MakeUrlDocument(const std::u16string& AUrl,
                                                          const THtmlBrowserDocumentLoadResult& ALoad,
                                                          THtmlViewerContentProfile AContentProfile,
                                                          bool AEnableJavaScriptEngine) {
  THtmlBrowserDocument d;
  d.SourceKind = hbdsUrl;
  d.SourceRef = AUrl;
  d.RequestedUrl = AUrl;
  d.FinalUrl = BrowserTrim(ALoad.FinalUrl).empty() ? AUrl : BrowserTrim(ALoad.FinalUrl);
  d.BaseUrl = d.FinalUrl;
  d.Html = ALoad.Html;
  d.Title = ExtractHtmlTitle(d.Html);
  d.PreloadHints = ALoad.PreloadHints;
  d.ContentProfile = AContentProfile;
  d.EnableJavaScriptEngine = AEnableJavaScriptEngine;
  return d;
}

bool THtmlBrowserSession::LoadUrl(const std::u16string& AUrl, THtmlViewerContentProfile AContentProfile,
                                  bool AEnableJavaScriptEngine) {
  const std::u16string url = BrowserTrim(AUrl);
  if (url.empty()) return false;
  THtmlBrowserDocumentLoadResult load;
  // A failed load leaves the history and the current page as they were.
  if (!LoadBrowserDocumentFromUrl(url, load, nullptr)) return false;
  PushHistoryDocument(MakeUrlDocument(url, load, AContentProfile, AEnableJavaScriptEngine));
  return true;
}

// Adds an entry with the same HTML and title under the new address, without loading anything. The
// old entry keeps its own scroll position for GoBack.
bool THtmlBrowserSession::NavigateSameDocument(const std::u16string& AUrl) {
  const std::u16string url = BrowserTrim(AUrl);
  if (!HasDocument() || url.empty()) return false;
  THtmlBrowserDocument d = CurrentDocument();
  // Uses the first address that is not blank, since entries loaded from HTML have no RequestedUrl
  // and may have no address at all.
  std::u16string here = BrowserTrim(d.FinalUrl);
  if (here.empty()) here = BrowserTrim(d.RequestedUrl);
  if (here.empty()) here = BrowserTrim(d.BaseUrl);
  if (!IsSameDocumentUrl(here, url)) return false;
  d.RequestedUrl = url;
  d.FinalUrl = url;
  // The copied entry would otherwise inherit the scroll position of the entry it came from.
  d.HasScrollPosition = false;
  d.ScrollPosition = {};
  PushHistoryDocument(std::move(d));
  return true;
}

// Writes into the current entry in place and does not raise OnChanged, so scrolling causes no
// history notification.
void THtmlBrowserSession::UpdateCurrentScrollPosition(THtmlBrowserScrollPosition APosition) {
  if (!HasDocument()) return;
  THtmlBrowserDocument& d = FHistory[static_cast<size_t>(FHistoryIndex)];
  d.HasScrollPosition = true;
  // NaN becomes 0 as well.
  d.ScrollPosition = {APosition.X > 0 ? APosition.X : 0, APosition.Y > 0 ? APosition.Y : 0};
}

// Moves only the index. The later entries stay available to GoForward until the next push drops
// them.
bool THtmlBrowserSession::GoBack() {
  if (!CanGoBack()) return false;
  --FHistoryIndex;
  Changed();
  return true;
}

bool THtmlBrowserSession::GoForward() {
  if (!CanGoForward()) return false;
  ++FHistoryIndex;
  Changed();
  return true;
}

// ---- navigation controller ----

THtmlBrowserNavigationController::THtmlBrowserNavigationController(THtmlBrowserSession* ASession)
    : FSession(ASession) {
  // Checked before the thread starts: leaving the constructor with a running std::thread would end
  // the process.
  if (!ASession) throw EArgumentException("Argument must not be empty: ASession");
  FCore.StartWorkerOver(FPendingRequest, [this](const THtmlBrowserNavigationRequest& ARequest) { ProcessRequest(ARequest); });
}

THtmlBrowserNavigationController::~THtmlBrowserNavigationController() {
  OnCompleted = nullptr;
  OnDownloadCompleted = nullptr;
  OnFailed = nullptr;
  OnNoContent = nullptr;
  OnStateChanged = nullptr;
  // Runs in the destructor body because the worker uses FCore and the slot, which are destroyed
  // right after it.
  FCore.StopWorkerClearing(FPendingRequest);
}

void THtmlBrowserNavigationController::StateChanged() {
  if (OnStateChanged) OnStateChanged(*this);
}

// A new navigation replaces one still waiting in the slot and makes a running one stale. Returns 0
// for a blank URL or while stopping; generations are raised before use and start at 1, so 0 can
// mean refused.
uint64_t THtmlBrowserNavigationController::EnqueueNavigation(
    const std::u16string& AUrl, const std::u16string& ADirectory, const std::u16string& AMethod,
    const std::u16string& AContentType, const TBytes& ABody, THtmlViewerContentProfile AContentProfile,
    bool AEnableJavaScriptEngine, bool ADispatchDownloads, int64_t AMaxDocumentBytes, int64_t AMaxDownloadBytes) {
  const std::u16string url = BrowserTrim(AUrl);
  if (url.empty()) return 0;
  uint64_t generation;
  {
    // One lock covers the number, the slot and the flags, so the worker cannot take a request that
    // is only half written.
    std::lock_guard guard(FCore.FLock);
    if (FCore.FStopping) return 0;
    generation = ++FCore.FGeneration;
    THtmlBrowserNavigationRequest r;
    r.Generation = generation;
    r.Url = url;
    // The method is trimmed and its ASCII letters are raised to upper case, so " post " becomes
    // "POST"; a blank one becomes GET.
    r.Method = BrowserTrim(AMethod);
    for (char16_t& c : r.Method)
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    if (r.Method.empty()) r.Method = u"GET";
    r.ContentType = BrowserTrim(AContentType);
    r.Body = ABody;
    r.ContentProfile = AContentProfile;
    r.EnableJavaScriptEngine = AEnableJavaScriptEngine;
    r.DispatchDownloads = ADispatchDownloads;
    r.DownloadDirectory = BrowserTrim(ADirectory);
    r.MaxDocumentBytes = AMaxDocumentBytes;
    r.MaxDownloadBytes = AMaxDownloadBytes;
    FPendingRequest = std::move(r);
    FCore.FHasPendingRequest = true;
    FCore.FBusy = true;
    // Overwritten for each request, so a plain Navigate also clears the flag left by an earlier
    // dispatching request.
    FCore.FDownloadDispatchBusy = ADispatchDownloads;
  }
  FCore.FWakeEvent.Signal();
  // Called without the lock, because a handler may ask IsBusy, which takes the same mutex.
  StateChanged();
  return generation;
}

uint64_t THtmlBrowserNavigationController::Navigate(const std::u16string& AUrl,
                                                    THtmlViewerContentProfile AContentProfile,
                                                    bool AEnableJavaScriptEngine) {
  // The two zero limits are not read: ProcessRequest uses them only when downloads are dispatched.
  return EnqueueNavigation(AUrl, u"", u"GET", u"", {}, AContentProfile, AEnableJavaScriptEngine, false, 0, 0);
}

uint64_t THtmlBrowserNavigationController::NavigateOrDownload(const std::u16string& AUrl,
                                                              const std::u16string& ADownloadDirectory,
                                                              THtmlViewerContentProfile AContentProfile,
                                                              bool AEnableJavaScriptEngine, int64_t AMaxDocumentBytes,
                                                              int64_t AMaxDownloadBytes) {
  // Refusing here, before the generation is raised, leaves a running navigation undisturbed.
  if (BrowserTrim(ADownloadDirectory).empty() || AMaxDocumentBytes <= 0 || AMaxDownloadBytes <= 0) return 0;
  return EnqueueNavigation(AUrl, ADownloadDirectory, u"GET", u"", {}, AContentProfile, AEnableJavaScriptEngine, true,
                           AMaxDocumentBytes, AMaxDownloadBytes);
}

uint64_t THtmlBrowserNavigationController::Submit(const std::u16string& AUrl, const std::u16string& ADownloadDirectory,
                                                  const std::u16string& AContentType, const TBytes& ABody,
                                                  THtmlViewerContentProfile AContentProfile,
                                                  bool AEnableJavaScriptEngine, int64_t AMaxDocumentBytes,
                                                  int64_t AMaxDownloadBytes) {
  if (BrowserTrim(ADownloadDirectory).empty() || AMaxDocumentBytes <= 0 || AMaxDownloadBytes <= 0) return 0;
  // Shares the path of NavigateOrDownload, so the answer to a POST may likewise be a document, a
  // download or no content.
  return EnqueueNavigation(AUrl, ADownloadDirectory, u"POST", AContentType, ABody, AContentProfile,
                           AEnableJavaScriptEngine, true, AMaxDocumentBytes, AMaxDownloadBytes);
}

void THtmlBrowserNavigationController::Cancel() {
  if (FCore.CancelAll()) StateChanged();
}

// Runs on the worker thread and touches neither the session nor the callbacks; everything it finds
// out goes into the outcome.
void THtmlBrowserNavigationController::ProcessRequest(const THtmlBrowserNavigationRequest& ARequest) {
  TOutcome o;
  const THtmlBrowserCancelQuery cancel = FCore.CancelQueryFor(ARequest.Generation);
  try {
    if (ARequest.DispatchDownloads) {
      THtmlBrowserNavigationResourceResult nav;
      o.Succeeded = SharedHtmlBrowserResourceLoader().FetchNavigationRequest(
          ARequest.Url, ARequest.DownloadDirectory, ARequest.Method, ARequest.ContentType, ARequest.Body, nav,
          ARequest.MaxDocumentBytes, ARequest.MaxDownloadBytes, cancel);
      o.Kind = nav.Kind;
      o.StatusCode = nav.StatusCode;
      if (o.Succeeded && o.Kind == hbnrkDocument) o.Load = LoadBrowserDocumentFromHtml(nav.Html, nav.FinalUrl, cancel);
      if (o.Succeeded && o.Kind == hbnrkDownload) o.Download = nav.Download;
    } else {
      // Kind keeps its default hbnrkDocument on this path, which leads a success to OnCompleted.
      o.Succeeded = LoadBrowserDocumentFromUrl(ARequest.Url, o.Load, cancel);
    }
  } catch (const std::exception& e) {
    o.ErrorText = ErrorTextOf(e);
    // Needed because the fetch may already have set Succeeded before preparing the document
    // raised.
    o.Succeeded = false;
  }
  if (FCore.Terminated() || FCore.IsStaleGeneration(ARequest.Generation)) {
    // No callback will report this file, so it would stay behind in the directory unnoticed.
    if (o.Succeeded && o.Kind == hbnrkDownload) DeleteDownloadedFile(o.Download);
    return;
  }
  if (!o.Succeeded && o.ErrorText.empty()) o.ErrorText = kHtmlBrowserNavigationFailedText;
  // Request and outcome are held by value, since the worker's own objects are gone when the main
  // thread runs this.
  FCore.QueueDelivery([this, request = ARequest, outcome = std::move(o)] { DeliverNavigationResult(request, outcome); });
}

void THtmlBrowserNavigationController::DeliverNavigationResult(const THtmlBrowserNavigationRequest& ARequest,
                                                               const TOutcome& AOutcome) {
  // The second check catches a Cancel or a new navigation made while the delivery was waiting in
  // the queue. When it passes, the busy flags are already cleared, so the handlers below see an
  // idle controller.
  if (!FCore.FinishIfCurrent(ARequest.Generation)) {
    if (AOutcome.Succeeded && AOutcome.Kind == hbnrkDownload) DeleteDownloadedFile(AOutcome.Download);
    return;
  }
  if (AOutcome.Succeeded && AOutcome.Kind == hbnrkDocument) {
    const THtmlBrowserDocument document = THtmlBrowserSession::MakeUrlDocument(
        ARequest.Url, AOutcome.Load, ARequest.ContentProfile, ARequest.EnableJavaScriptEngine);
    // Pushed before OnCompleted, so that handler finds the new page as the session's current
    // document.
    FSession->PushHistoryDocument(document);
    if (OnCompleted) OnCompleted(*this, document);
  } else if (AOutcome.Succeeded && AOutcome.Kind == hbnrkDownload) {
    if (OnDownloadCompleted) OnDownloadCompleted(*this, AOutcome.Download);
  } else if (AOutcome.Succeeded) {
    // Any successful kind other than document and download ends here, with the status code in
    // place of content.
    if (OnNoContent) OnNoContent(*this, ARequest.Url, AOutcome.StatusCode);
  } else {
    if (OnFailed) OnFailed(*this, ARequest.Url, AOutcome.ErrorText);
  }
  StateChanged();
}

// ---- download controller ----

THtmlBrowserDownloadController::THtmlBrowserDownloadController() {
  FCore.StartWorkerOver(FPendingRequest, [this](const THtmlBrowserDownloadRequest& ARequest) { ProcessRequest(ARequest); });
}

THtmlBrowserDownloadController::~THtmlBrowserDownloadController() {
  OnCompleted = nullptr;
  OnFailed = nullptr;
  OnStateChanged = nullptr;
  // Waits for a running transfer to return, so destroying the controller can block for that time.
  FCore.StopWorkerClearing(FPendingRequest);
}

void THtmlBrowserDownloadController::StateChanged() {
  if (OnStateChanged) OnStateChanged(*this);
}

// Unlike a navigation, a new download does not replace the one in progress; it is refused with 0,
// as are a blank URL, a blank directory and a limit that is not positive.
uint64_t THtmlBrowserDownloadController::Start(const std::u16string& AUrl, const std::u16string& ADirectory,
                                               int64_t AMaxBytes, const std::u16string& AFallbackFileName) {
  const std::u16string url = BrowserTrim(AUrl), dir = BrowserTrim(ADirectory);
  if (url.empty() || dir.empty() || AMaxBytes <= 0) return 0;
  uint64_t generation;
  {
    std::lock_guard guard(FCore.FLock);
    // Cancel clears both flags, so a new download is accepted right after it, even while the old
    // transfer is still ending.
    if (FCore.FStopping || FCore.FBusy || FCore.FHasPendingRequest) return 0;
    generation = ++FCore.FGeneration;
    // Filled by position, so the order must match the fields of THtmlBrowserDownloadRequest. Url
    // and Directory have the same type, and the compiler would not notice a swap.
    FPendingRequest = {generation, url, dir, AMaxBytes, BrowserTrim(AFallbackFileName)};
    FCore.FHasPendingRequest = true;
    FCore.FBusy = true;
  }
  FCore.FWakeEvent.Signal();
  StateChanged();
  return generation;
}

void THtmlBrowserDownloadController::Cancel() {
  // The generation rises even when nothing was active, but the handler is called only when
  // something was.
  if (FCore.CancelAll()) StateChanged();
}

void THtmlBrowserDownloadController::ProcessRequest(const THtmlBrowserDownloadRequest& ARequest) {
  THtmlBrowserDownloadResult download;
  bool succeeded = false;
  std::u16string errorText;
  try {
    succeeded = SharedHtmlBrowserResourceLoader().DownloadToDirectory(ARequest.Url, ARequest.Directory, download,
                                                                      ARequest.MaxBytes, ARequest.FallbackFileName,
                                                                      FCore.CancelQueryFor(ARequest.Generation));
  } catch (const std::exception& e) {
    // An exception leaving the thread function would end the process, so it is turned into the
    // text for OnFailed.
    errorText = ErrorTextOf(e);
    succeeded = false;
  }
  // A stale download's file stays: the user asked for it.
  if (FCore.Terminated() || FCore.IsStaleGeneration(ARequest.Generation)) return;
  if (!succeeded && errorText.empty()) errorText = kHtmlBrowserDownloadFailedText;
  FCore.QueueDelivery([this, request = ARequest, download, succeeded, errorText] {
    // A cancel after queueing suppresses all callbacks of this delivery, including OnStateChanged,
    // which Cancel has already raised.
    if (!FCore.FinishIfCurrent(request.Generation)) return;
    if (succeeded) {
      if (OnCompleted) OnCompleted(*this, download);
    } else if (OnFailed) {
      OnFailed(*this, request.Url, errorText);
    }
    StateChanged();
  });
}

}  // namespace zef::html
