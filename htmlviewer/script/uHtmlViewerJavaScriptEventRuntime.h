// The event runtime of one loaded document: the listener statements of its script elements,
// found by source analysis, become listeners on DOM node ids; the dispatchEvent calls made while
// loading are kept; a dispatched event walks the capture, target and bubble phases and runs each
// listener body through the interpreter. Text is UTF-16; positions in script and HTML text are
// 1-based code units. Nothing here raises: refusals are silent or reported in DiagnosticText.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.h"

class THtmlNode;
struct TMatch;

enum TSimpleEventOperationKind : uint8_t {
  seoDefineCallback = 0,
  seoDefineAbortController,
  seoAddListener,
  seoRemoveListener,
  seoDispatchEvent,
  seoAbortController
};

// One finding of the source analysis.
struct TSimpleEventOperation {
  std::u16string BodyText;
  bool CallbackDirectlyCallable = false;
  std::u16string CallbackIdentity;
  std::u16string CallbackName;
  std::u16string CallbackParameterText;
  bool CallbackImplicitReturn = false;
  std::u16string EventObjectName;
  std::u16string EventType;
  THtmlViewerDomEventDetailKind DetailKind = hdedUndefined;
  std::u16string DetailText;
  TSimpleEventOperationKind Kind = seoDefineCallback;
  std::u16string OptionsText;
  std::u16string SignalIdentity;
  std::u16string SignalName;
  int32_t Sequence = 0;
  int32_t SourceIndex = 0;
  uint64_t TargetNodeId = 0;
  bool Bubbles = false;
  bool Cancelable = false;
  bool Composed = false;
};

struct TSimpleEventCallbackDefinition {
  std::u16string BodyText;
  bool DirectlyCallable = false;
  std::u16string EventObjectName;
  std::u16string Identity;
  bool ImplicitReturn = false;
  std::u16string ParameterText;
};

class THtmlViewerJavaScriptEventRuntime;

// The state of one LoadDocument run. Keys of the three tables are ASCII lower-cased.
struct TScriptLoadContext {
  std::u16string ScriptText;
  int32_t ScriptBase = 0;
  THtmlViewerJavaScriptEventRuntime* Runtime = nullptr;
  THtmlNode* DocumentRoot = nullptr;
  std::unordered_map<std::u16string, uint64_t> ElementBindings;
  std::unordered_map<std::u16string, TSimpleEventCallbackDefinition> CallbackDefinitions;
  std::unordered_map<std::u16string, std::u16string> AbortControllers;
  std::vector<TSimpleEventOperation> Operations;
  std::vector<std::pair<int32_t, int32_t>> SourceRanges;  // start, length
  // The positions strictly inside the ranges as disjoint first-last intervals, so that a test
  // costs a lookup rather than a pass over every range.
  std::map<int32_t, int32_t> SourceRangeInteriors;

  // Lookups of the load that stand in for tree walks: the first element of each id attribute
  // (lower-cased as written), and every indexed node by its id.
  std::unordered_map<std::u16string, THtmlNode*> ElementsByIdAttribute;
  std::unordered_map<uint64_t, THtmlNode*> NodesById;
  // Code units the block reads of this script element may still scan for closing braces: a
  // script of blocks that never close would otherwise scan to its end from every one of them.
  int64_t BracketScanBudget = 0;
  // Code units the receiver searches of this script element may still read; once spent, names
  // that no binding holds resolve to no node.
  int64_t ReceiverScanBudget = 0;
  // Code units the preparation of the current listener body may still read: helpers that call
  // other helpers many times would otherwise multiply the work at every level.
  mutable int64_t PreparationBudget = 0;
  // Receiver names that resolved to no node, with the binding count they were tried at.
  std::unordered_map<std::u16string, size_t> UnresolvedReceivers;
};

bool IsInsideSourceRange(const TScriptLoadContext& AContext, int32_t APosition);
void AddMatchSourceRange(TScriptLoadContext& AContext, const TMatch& AMatch);
void AddSourceRange(TScriptLoadContext& AContext, int32_t AFrom, int32_t ATo);
void AppendEventOperation(TScriptLoadContext& AContext, const TSimpleEventOperation& AOperation);
bool CompareEventOperations(const TSimpleEventOperation& A, const TSimpleEventOperation& B);

// The brace scans of one script element together read at most this many times its length.
inline constexpr int64_t kScriptBracketScanFactor = 32;
// The receiver searches of one script element together read at most this many times its length.
inline constexpr int64_t kScriptReceiverScanFactor = 256;
// The preparation of one listener body reads at most this many code units in all; past it, calls
// stay as written. A prepared body is at most kLoweringMaxText long (or its source's length).
inline constexpr int64_t kScriptPreparationBudget = int64_t{1} << 20;
// The most code units of one script element that are analysed; a longer element is skipped.
inline constexpr size_t kScriptMaxAnalysedLength = 65536;
// The most nodes of one propagation path.
inline constexpr size_t kScriptEventPathLimit = 256;

class THtmlViewerJavaScriptEventRuntime {
 public:
  static constexpr uint64_t kWindowNodeId = UINT64_MAX;

  struct TListener {
    std::u16string BodyText;  // prepared at registration
    bool Capture = false;
    std::u16string CallbackIdentity;
    std::u16string EventObjectName;  // never empty
    std::u16string EventType;        // trimmed and lower-cased
    bool Once = false;
    bool Passive = false;
    bool Removed = false;
    int32_t Sequence = 0;
    std::u16string SignalIdentity;
    int32_t SourceIndex = 0;
    uint64_t TargetNodeId = 0;
  };

  void Clear();
  // AHtml is the text whose script elements are read; ARoot the DOM parsed from it by the
  // caller. No reference to the nodes is kept.
  void LoadDocument(const std::u16string& AHtml, const THtmlNode* ARoot);
  void LoadHtml(const std::u16string& AHtml);
  bool DispatchEvent(const std::u16string& AEventType, uint64_t ATargetNodeId, bool ABubbles, bool ACancelable,
                     THtmlViewerDomEventResult& AResult);
  int32_t ListenerCount() const;
  int32_t StartupDispatchCount() const { return static_cast<int32_t>(FStartupDispatches.size()); }
  bool TryGetStartupDispatch(int32_t AIndex, THtmlViewerDomEventResult& AResult) const;
  bool TryFindElementNodeId(const std::u16string& AElementId, uint64_t& ANodeId) const;

  // The operations a load executes; public for the loader's sources and for tests.
  void AddListener(uint64_t ATarget, const std::u16string& AType, const std::u16string& ACallbackIdentity,
                   const std::u16string& AEventObjectName, const std::u16string& ABody,
                   const std::u16string& AOptions, const std::u16string& ASignalIdentity, int32_t ASourceIndex);
  void RemoveListener(uint64_t ATarget, const std::u16string& AType, const std::u16string& ACallbackIdentity,
                      const std::u16string& AOptions);
  void AbortListenerSignal(const std::u16string& ASignalIdentity);
  void AddStartupDispatch(const THtmlViewerDomEventResult& AResult) { FStartupDispatches.push_back(AResult); }
  bool DispatchDomEvent(const std::u16string& AEventType, uint64_t ATargetNodeId, bool ABubbles, bool ACancelable,
                        bool AComposed, bool AIsTrusted, THtmlViewerDomEventDetailKind ADetailKind,
                        const std::u16string& ADetailText, THtmlViewerDomEventResult& AResult);

  // Registration order, sorted by source position after a load; removed listeners stay.
  const std::vector<TListener>& Listeners() const { return FListeners; }
  uint64_t DocumentNodeId() const { return FDocumentNodeId; }
  // Listeners looked at by the dispatches since the last load; tests bound the work with it.
  uint64_t ListenerVisits() const { return FListenerVisits; }
  // Lines about script elements the last load skipped, each ended by LF.
  const std::u16string& DiagnosticText() const { return FDiagnosticText; }

 private:
  void IndexDocumentNodes(TScriptLoadContext& AContext, THtmlNode* ARoot);
  void InvokeListenersAtNode(const std::u16string& AType, uint64_t ATarget, uint64_t ACurrent,
                             THtmlViewerDomEventPhase APhase, bool ACapture, bool ACancelable,
                             THtmlViewerDomEventResult& AResult);
  void RunListenerBody(size_t AIndex, uint64_t ATarget, uint64_t ACurrent, bool ACancelable,
                       THtmlViewerDomEventResult& AResult);
  void ReindexListeners();

  std::u16string FDiagnosticText;
  uint64_t FDocumentNodeId = 0;
  std::unordered_map<std::u16string, bool> FAbortedSignals;
  std::vector<TListener> FListeners;
  std::unordered_map<std::u16string, uint64_t> FNodeByElementId;
  std::unordered_map<uint64_t, uint64_t> FParentByNodeId;
  std::vector<THtmlViewerDomEventResult> FStartupDispatches;
  // Listener positions in list order, by node and lower-cased type, so that registration and
  // dispatch do not scan the whole list; the results are those of a scan.
  std::unordered_map<std::u16string, std::vector<size_t>> FListenersByNodeType;
  std::unordered_map<std::u16string, std::vector<size_t>> FListenersBySignal;
  uint64_t FListenerVisits = 0;
};

bool CompareListenersBySourceIndex(const THtmlViewerJavaScriptEventRuntime::TListener& A,
                                   const THtmlViewerJavaScriptEventRuntime::TListener& B);
