// The small browser of the HTML viewer: a session history with back, forward, same-document
// navigation and remembered scroll positions, and the navigation and download controllers that
// fetch on one worker thread each and deliver their results on the main thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "htmlviewer/prepare/uHtmlViewerBrowserDocument.h"
#include "htmlviewer/prepare/uHtmlViewerBrowserNavigation.h"
#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.h"

namespace zef::html {

enum THtmlBrowserDocumentSourceKind : uint8_t {
  hbdsUnknown = 0,
  hbdsInlineHtml = 1,
  hbdsClipboard = 2,
  hbdsFile = 3,
  hbdsUrl = 4
};

struct THtmlBrowserScrollPosition {
  float X = 0;
  float Y = 0;
  bool operator==(const THtmlBrowserScrollPosition&) const = default;
};

// One history entry.
struct THtmlBrowserDocument {
  THtmlBrowserDocumentSourceKind SourceKind = hbdsUnknown;
  std::u16string SourceRef;
  std::u16string RequestedUrl;
  std::u16string FinalUrl;
  std::u16string BaseUrl;
  std::u16string Html;
  std::u16string Title;
  std::vector<THtmlBrowserPreloadHint> PreloadHints;
  THtmlViewerContentProfile ContentProfile = hvcpEmail;
  bool EnableJavaScriptEngine = false;
  bool HasScrollPosition = false;
  THtmlBrowserScrollPosition ScrollPosition;  // never negative
};

// The title element's text on one line; references stay as written.
std::u16string ExtractHtmlTitle(const std::u16string& AHtml);
// "file:///" and the absolute path, every byte outside RFC 3986's unreserved characters and
// "/" percent-encoded.
std::u16string LocalFileUrl(const std::string& APath);

// Used on the main thread only.
class THtmlBrowserSession {
 public:
  THtmlBrowserSession() = default;
  THtmlBrowserSession(const THtmlBrowserSession&) = delete;
  THtmlBrowserSession& operator=(const THtmlBrowserSession&) = delete;

  void Clear();
  void LoadHtml(const std::u16string& AHtml, const std::u16string& ABaseUrl, THtmlViewerContentProfile AContentProfile,
                bool AEnableJavaScriptEngine, const std::u16string& ASourceRef,
                THtmlBrowserDocumentSourceKind ASourceKind);
  // False for an empty name or no file there; a read error raises.
  bool LoadFile(const std::u16string& AFileName, THtmlViewerContentProfile AContentProfile,
                bool AEnableJavaScriptEngine);
  // Blocks the calling thread for the whole fetch.
  bool LoadUrl(const std::u16string& AUrl, THtmlViewerContentProfile AContentProfile, bool AEnableJavaScriptEngine);
  bool NavigateSameDocument(const std::u16string& AUrl);
  void UpdateCurrentScrollPosition(THtmlBrowserScrollPosition APosition);
  bool GoBack();
  bool GoForward();

  void PushHistoryDocument(THtmlBrowserDocument ADocument);
  static THtmlBrowserDocument MakeUrlDocument(const std::u16string& AUrl, const THtmlBrowserDocumentLoadResult& ALoad,
                                              THtmlViewerContentProfile AContentProfile, bool AEnableJavaScriptEngine);

  bool CanGoBack() const { return FHistoryIndex > 0; }
  bool CanGoForward() const { return FHistoryIndex >= 0 && FHistoryIndex < static_cast<int32_t>(FHistory.size()) - 1; }
  bool HasDocument() const { return FHistoryIndex >= 0 && FHistoryIndex < static_cast<int32_t>(FHistory.size()); }
  THtmlBrowserDocument CurrentDocument() const;
  int32_t HistoryIndex() const { return FHistoryIndex; }
  const std::vector<THtmlBrowserDocument>& History() const { return FHistory; }

  std::function<void(THtmlBrowserSession&)> OnChanged;

 private:
  void Changed();
  std::vector<THtmlBrowserDocument> FHistory;
  int32_t FHistoryIndex = -1;
};

struct THtmlBrowserNavigationRequest {
  uint64_t Generation = 0;
  std::u16string Url, Method, ContentType;
  TBytes Body;
  THtmlViewerContentProfile ContentProfile = hvcpEmail;
  bool EnableJavaScriptEngine = false;
  bool DispatchDownloads = false;
  std::u16string DownloadDirectory;
  int64_t MaxDocumentBytes = 0, MaxDownloadBytes = 0;
};

struct THtmlBrowserDownloadRequest {
  uint64_t Generation = 0;
  std::u16string Url, Directory;
  int64_t MaxBytes = 0;
  std::u16string FallbackFileName;
};

inline constexpr char16_t kHtmlBrowserNavigationFailedText[] = u"Die URL lieferte kein darstellbares HTML-Dokument.";
inline constexpr char16_t kHtmlBrowserDownloadFailedText[] = u"Der Download konnte nicht abgeschlossen werden.";

namespace detail_browser_session {

class TAutoResetEvent {
 public:
  void Signal();
  void Wait();

 private:
  std::mutex FLock;
  std::condition_variable FCondition;
  bool FSignalled = false;
};

// What both controllers share: the generation, the busy flags, the stop flag under one lock, the
// wake event and the worker thread.
class TBrowserWorkerCore {
 public:
  void StartWorker(std::function<bool()> ATakeAndProcess);
  // Marks everything stale, ends the worker (a transfer ends at its client's next callback) and
  // withdraws its deliveries that have not run.
  void StopWorker();
  // StopWorker after emptying the request slot.
  template <typename TRequest>
  void StopWorkerClearing(TRequest& ASlot) {
    {
      std::lock_guard guard(FLock);
      ASlot = {};
    }
    StopWorker();
  }
  bool IsStaleGeneration(uint64_t AGeneration);
  THtmlBrowserCancelQuery CancelQueryFor(uint64_t AGeneration);
  // Runs AProc on the main thread later, tagged so that StopWorker can withdraw it.
  void QueueDelivery(std::function<void()> AProc);
  bool Terminated() const { return FTerminated; }
  uint64_t CurrentGeneration();
  bool IsBusy();
  bool IsDownloadDispatchBusy();
  // A new generation with nothing pending or busy; true when something was.
  bool CancelAll();
  // On delivery: true when the generation is still current, which ends the busy state.
  bool FinishIfCurrent(uint64_t AGeneration);
  // The worker takes the requests of ASlot one after the other and hands them to AProcess.
  template <typename TRequest, typename TProcess>
  void StartWorkerOver(TRequest& ASlot, TProcess AProcess) {
    StartWorker([this, &ASlot, AProcess] {
      TRequest request;
      if (!TakePending(ASlot, request)) return false;
      AProcess(request);
      return true;
    });
  }
  // Moves the pending request out of the slot (under the lock); false when there is none.
  template <typename TRequest>
  bool TakePending(TRequest& ASlot, TRequest& ARequest) {
    std::lock_guard guard(FLock);
    ARequest = {};
    if (FStopping || !FHasPendingRequest) return false;
    ARequest = std::move(ASlot);
    ASlot = {};
    FHasPendingRequest = false;
    return true;
  }

  std::mutex FLock;
  uint64_t FGeneration = 0;
  bool FBusy = false;
  bool FDownloadDispatchBusy = false;  // the navigation controller's request classifies downloads
  bool FHasPendingRequest = false;
  bool FStopping = false;
  TAutoResetEvent FWakeEvent;

 private:
  std::atomic<bool> FTerminated{false};
  std::thread FWorker;
};

}  // namespace detail_browser_session

// All methods and all events on the main thread.
class THtmlBrowserNavigationController {
 public:
  // Raises EArgumentException naming "ASession" for none.
  explicit THtmlBrowserNavigationController(THtmlBrowserSession* ASession);
  ~THtmlBrowserNavigationController();
  THtmlBrowserNavigationController(const THtmlBrowserNavigationController&) = delete;
  THtmlBrowserNavigationController& operator=(const THtmlBrowserNavigationController&) = delete;

  // The request's generation, 0 when refused.
  uint64_t Navigate(const std::u16string& AUrl, THtmlViewerContentProfile AContentProfile, bool AEnableJavaScriptEngine);
  uint64_t NavigateOrDownload(const std::u16string& AUrl, const std::u16string& ADownloadDirectory,
                              THtmlViewerContentProfile AContentProfile, bool AEnableJavaScriptEngine,
                              int64_t AMaxDocumentBytes, int64_t AMaxDownloadBytes);
  uint64_t Submit(const std::u16string& AUrl, const std::u16string& ADownloadDirectory,
                  const std::u16string& AContentType, const TBytes& ABody, THtmlViewerContentProfile AContentProfile,
                  bool AEnableJavaScriptEngine, int64_t AMaxDocumentBytes, int64_t AMaxDownloadBytes);
  void Cancel();

  uint64_t CurrentGeneration() { return FCore.CurrentGeneration(); }
  bool IsBusy() { return FCore.IsBusy(); }
  bool IsDownloadDispatchBusy() { return FCore.IsDownloadDispatchBusy(); }
  static constexpr int WorkerLimit() { return 1; }

  std::function<void(THtmlBrowserNavigationController&, const THtmlBrowserDocument&)> OnCompleted;
  std::function<void(THtmlBrowserNavigationController&, const THtmlBrowserDownloadResult&)> OnDownloadCompleted;
  std::function<void(THtmlBrowserNavigationController&, const std::u16string& AUrl, const std::u16string& AErrorText)>
      OnFailed;
  std::function<void(THtmlBrowserNavigationController&, const std::u16string& AUrl, int32_t AStatusCode)> OnNoContent;
  std::function<void(THtmlBrowserNavigationController&)> OnStateChanged;

 private:
  struct TOutcome {
    THtmlBrowserDocumentLoadResult Load;
    THtmlBrowserNavigationResourceKind Kind = hbnrkDocument;
    THtmlBrowserDownloadResult Download;
    int32_t StatusCode = 0;
    bool Succeeded = false;
    std::u16string ErrorText;
  };
  uint64_t EnqueueNavigation(const std::u16string& AUrl, const std::u16string& ADirectory, const std::u16string& AMethod,
                             const std::u16string& AContentType, const TBytes& ABody,
                             THtmlViewerContentProfile AContentProfile, bool AEnableJavaScriptEngine,
                             bool ADispatchDownloads, int64_t AMaxDocumentBytes, int64_t AMaxDownloadBytes);
  void ProcessRequest(const THtmlBrowserNavigationRequest& ARequest);
  void DeliverNavigationResult(const THtmlBrowserNavigationRequest& ARequest, const TOutcome& AOutcome);
  void StateChanged();

  detail_browser_session::TBrowserWorkerCore FCore;
  THtmlBrowserNavigationRequest FPendingRequest;
  THtmlBrowserSession* FSession;
};

class THtmlBrowserDownloadController {
 public:
  THtmlBrowserDownloadController();
  ~THtmlBrowserDownloadController();
  THtmlBrowserDownloadController(const THtmlBrowserDownloadController&) = delete;
  THtmlBrowserDownloadController& operator=(const THtmlBrowserDownloadController&) = delete;

  // 0 when refused, also while a download runs.
  uint64_t Start(const std::u16string& AUrl, const std::u16string& ADirectory, int64_t AMaxBytes,
                 const std::u16string& AFallbackFileName);
  void Cancel();

  uint64_t CurrentGeneration() { return FCore.CurrentGeneration(); }
  bool IsBusy() { return FCore.IsBusy(); }
  static constexpr int WorkerLimit() { return 1; }

  std::function<void(THtmlBrowserDownloadController&, const THtmlBrowserDownloadResult&)> OnCompleted;
  std::function<void(THtmlBrowserDownloadController&, const std::u16string& AUrl, const std::u16string& AErrorText)>
      OnFailed;
  std::function<void(THtmlBrowserDownloadController&)> OnStateChanged;

 private:
  void ProcessRequest(const THtmlBrowserDownloadRequest& ARequest);
  void StateChanged();

  detail_browser_session::TBrowserWorkerCore FCore;
  THtmlBrowserDownloadRequest FPendingRequest;
};

}  // namespace zef::html
