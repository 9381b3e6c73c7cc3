// The event runtime's store: listeners, aborted signals, the node index and the startup
// dispatches, with the load that fills them from a document's script elements.
#include "htmlviewer/script/uHtmlViewerJavaScriptEventRuntime.h"

#include <algorithm>
#include <iterator>
#include <cstdio>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/dom/uHtmlViewerRegEx.h"
#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.Internal.h"
#include "htmlviewer/script/uHtmlViewerJavaScriptEventRuntime.Internal.h"

namespace zef::html::detail_events {

using html_script_common::SameAscii;
using html_script_common::Trim;

// Holds the listeners that a document's script elements register, and the load that finds them. A
// load clears the store, indexes the DOM nodes, cuts the script elements out of the HTML, then
// analyses and executes them one by one in page order. Executing works through the same add,
// remove and abort methods that are public here. Listeners live in one list, and two bucket tables
// hold positions into it, so a removal only flags its entry and any reordering must be followed by
// ReindexListeners. The regex helpers at the top turn failing searches into "no match".
bool IsWellFormedScriptText(std::u16string_view AText) {
  for (size_t i = 0; i < AText.size(); ++i) {
    const char16_t c = AText[i];
    if (c < 0xD800 || c > 0xDFFF) continue;
    if (c > 0xDBFF || i + 1 >= AText.size() || AText[i + 1] < 0xDC00 || AText[i + 1] > 0xDFFF) return false;
    ++i;
  }
  return true;
}

// Replaces one code unit by one, so an offset found in the repaired text is also valid in the text
// it came from; ScriptMatchFrom and LoadDocument both depend on that.
std::u16string WellFormedScriptText(std::u16string_view AText) {
  std::u16string out(AText);
  for (size_t i = 0; i < out.size(); ++i) {
    const char16_t c = out[i];
    if (c < 0xD800 || c > 0xDFFF) continue;
    if (c <= 0xDBFF && i + 1 < out.size() && out[i + 1] >= 0xDC00 && out[i + 1] <= 0xDFFF)
      ++i;
    else
      out[i] = u'\uFFFD';
  }
  return out;
}

namespace {

// The subject checked once here, so that the engine need not check it again on every search
// (which would make a scan over many matches quadratic); a lone surrogate becomes U+FFFD, which
// keeps every position.
template <typename F>
auto WithWellFormedSubject(const std::u16string& AText, bool AWellFormed, F&& AOperation) {
  // A caller that passes true vouches for the text and saves the scan. On the other path the
  // repaired copy lives only for the duration of the call, so the operation must return values and
  // not views into its argument.
  if (AWellFormed || IsWellFormedScriptText(AText)) return AOperation(AText);
  return AOperation(WellFormedScriptText(AText));
}

// roWellFormed is a promise to the engine about the subject, so these options belong only with
// subjects that went through WithWellFormedSubject.
constexpr TRegExOptions kScriptRegExOptions = TCachedRegEx::kDefaultOptions | roWellFormed;

}  // namespace

TMatchCollection ScriptMatches(const std::u16string& AText, const std::u16string& APattern, bool AWellFormed) {
  return WithWellFormedSubject(AText, AWellFormed, [&](const std::u16string& text) {
    try {
      return TCachedRegEx::Matches(text, APattern, kScriptRegExOptions);
    } catch (const ERegularExpressionError&) {
      return TMatchCollection();
    }
  });
}

bool ScriptMatchFrom(const std::u16string& AText, const std::u16string& APattern, size_t AStart, TMatch& AMatch,
                     bool AWellFormed) {
  // Reset before the first exit, so that a false return leaves no stale match behind.
  AMatch = TMatch();
  // A start equal to the length is let through, because a pattern may still match the empty string
  // at the end.
  if (AStart > AText.size()) return false;
  const auto re = TCachedRegEx::Get(APattern, kScriptRegExOptions);
  std::vector<int64_t> groups;
  const bool found = WithWellFormedSubject(AText, AWellFormed, [&](const std::u16string& text) {
    try {
      return re->Match(text, AStart, groups);
    } catch (const ERegularExpressionError&) {
      return false;
    }
  });
  if (!found) return false;
  AMatch.Success = true;
  // groups holds start and end offsets in pairs, pair 0 being the whole match. With {4, 9, -1, -1}
  // the match has Index 4 and Length 5, and group 1 took no part.
  AMatch.Index = groups[0];
  AMatch.Length = groups[1] - groups[0];
  // The text is cut from AText and not from the repaired copy, so the value keeps the source's own
  // code units.
  AMatch.Value = AText.substr(static_cast<size_t>(groups[0]), static_cast<size_t>(AMatch.Length));
  for (size_t g = 0; g + 1 < groups.size(); g += 2) {
    TGroup group;
    if (groups[g] >= 0) {
      group.Success = true;
      group.Index = groups[g];
      group.Length = groups[g + 1] - groups[g];
      group.Value = AText.substr(static_cast<size_t>(groups[g]), static_cast<size_t>(group.Length));
    }
    // A group that took no part is appended too, as a default entry; leaving it out would shift
    // the numbers of the groups after it.
    AMatch.Groups.push_back(std::move(group));
  }
  return true;
}

bool ScriptIsMatch(const std::u16string& AText, const std::u16string& APattern) {
  return WithWellFormedSubject(AText, false, [&](const std::u16string& text) {
    try {
      return TCachedRegEx::IsMatch(text, APattern, kScriptRegExOptions);
    } catch (const ERegularExpressionError&) {
      return false;
    }
  });
}

// Returns the empty string for a group number out of range as well as for a group that matched
// nothing; a caller that must tell them apart has to look at Groups itself.
std::u16string MatchGroupValue(const TMatch& AMatch, int32_t AGroup) {
  if (AGroup < 0 || static_cast<size_t>(AGroup) >= AMatch.Groups.size()) return {};
  return AMatch.Groups[static_cast<size_t>(AGroup)].Value;
}

std::u16string LowerTrimmed(std::u16string_view AText) { return AsciiLowerText(Trim(AText)); }

// The node id goes in front as four code units, lowest 16 bits first, then the trimmed lower-case
// type. Node 0x12345 with " Click" gives 0x2345, 0x0001, 0, 0 and "click". The fixed width makes a
// separator unnecessary. The key is not printable text and may contain zeros, so it must be
// handled by length.
std::u16string ListenerBucketKey(uint64_t ANode, std::u16string_view AType) {
  std::u16string key(4, u'\0');
  for (int i = 0; i < 4; ++i) key[static_cast<size_t>(i)] = static_cast<char16_t>(ANode >> (16 * i));
  key += LowerTrimmed(AType);
  return key;
}

std::u16string EscapeScriptPattern(const std::u16string& AName) { return TCachedRegEx::Escape(AName); }

// Builds texts such as "cb:12:3" from the kind "cb", base 12 and index 3. Two int32 values of at
// most 11 characters, two colons and the terminator need 25 bytes, so the buffer cannot truncate.
std::u16string FormatIdentity(const char16_t* AKind, int32_t ABase, int32_t AIndex) {
  char numbers[40];
  std::snprintf(numbers, sizeof numbers, ":%d:%d", ABase, AIndex);
  std::u16string out(AKind);
  for (const char* p = numbers; *p; ++p) out.push_back(static_cast<char16_t>(*p));
  return out;
}

namespace {

// "script" at APos with case folded as the pattern engine folds it (U+017F is a long s).
bool ScriptNameAt(std::u16string_view AText, size_t APos) {
  static constexpr std::u16string_view kName = u"script";
  if (APos + kName.size() > AText.size()) return false;
  for (size_t i = 0; i < kName.size(); ++i) {
    const char16_t c = AText[APos + i];
    if (AsciiLowerChar(c) == kName[i]) continue;
    if (kName[i] == u's' && c == u'\u017F') continue;
    return false;
  }
  return true;
}

bool PatternWordChar(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

}  // namespace

std::vector<TScriptElementSpan> FindScriptElementSpans(std::u16string_view AHtml) {
  // Once a start tag has no ">" or no closing tag after it, no later start has one either: the
  // scan ends there instead of trying every later start as the pattern would.
  std::vector<TScriptElementSpan> spans;
  size_t from = 0;
  while (from < AHtml.size()) {
    const size_t lt = AHtml.find(u'<', from);
    if (lt == std::u16string_view::npos) break;
    const size_t after = lt + 7;
    // The 7 covers "<script". A word character right behind it means a longer name, such as
    // "<scripts", and the search resumes one past this "<".
    if (!ScriptNameAt(AHtml, lt + 1) || (after < AHtml.size() && PatternWordChar(AHtml[after]))) {
      from = lt + 1;
      continue;
    }
    const size_t gt = AHtml.find(u'>', after);
    if (gt == std::u16string_view::npos) break;
    size_t close = gt + 1;
    bool found = false;
    while ((close = AHtml.find(u'<', close)) != std::u16string_view::npos) {
      // Only the exact nine characters of "</script>", in any case, end the content; any other "<"
      // inside the script is stepped over.
      if (close + 9 <= AHtml.size() && AHtml[close + 1] == u'/' && ScriptNameAt(AHtml, close + 2) &&
          AHtml[close + 8] == u'>') {
        found = true;
        break;
      }
      ++close;
    }
    if (!found) break;
    // For "<script>a</script>" lt is 0, gt is 7 and close is 9, so the content starts at 8 with
    // length 1 and the scan goes on at 18.
    spans.push_back({lt, gt + 1, close - gt - 1});
    from = close + 9;
  }
  return spans;
}

}  // namespace zef::html::detail_events

using namespace zef::html::detail_events;

// ---- The load context ----

namespace {

// The interior leaves out the first position: start 10 with length 5 gives 11 to 14. A statement
// that begins a range is therefore not inside its own range, and ranges of length 1 or less have
// no interior at all.
void AddSourceRangeInterior(TScriptLoadContext& AContext, int32_t AStart, int32_t ALength) {
  AContext.SourceRanges.emplace_back(AStart, ALength);
  int32_t first = AStart + 1, last = AStart + ALength - 1;
  if (first > last) return;
  auto& interiors = AContext.SourceRangeInteriors;
  auto it = interiors.upper_bound(first);
  // Steps back to the preceding interval if it overlaps or directly adjoins the new one. With
  // 11-14 stored, adding 15-19 merges both into 11-19.
  if (it != interiors.begin() && std::prev(it)->second >= first - 1) --it;
  // Absorbs each following interval that overlaps or adjoins, which keeps the map disjoint;
  // IsInsideSourceRange needs that to get by with one lookup.
  while (it != interiors.end() && it->first <= last + 1) {
    first = std::min(first, it->first);
    last = std::max(last, it->second);
    it = interiors.erase(it);
  }
  interiors.emplace(first, last);
}

}  // namespace

bool IsInsideSourceRange(const TScriptLoadContext& AContext, int32_t APosition) {
  const auto& interiors = AContext.SourceRangeInteriors;
  // As the intervals are disjoint, only the last one starting at or before the position can
  // contain it.
  auto it = interiors.upper_bound(APosition);
  if (it == interiors.begin()) return false;
  --it;
  return APosition <= it->second;
}

void AddMatchSourceRange(TScriptLoadContext& AContext, const TMatch& AMatch) {
  AddSourceRangeInterior(AContext, MatchPosition(AMatch), static_cast<int32_t>(AMatch.Length));
}

// ATo is exclusive, and an empty or reversed range is ignored.
void AddSourceRange(TScriptLoadContext& AContext, int32_t AFrom, int32_t ATo) {
  if (AFrom < ATo) AddSourceRangeInterior(AContext, AFrom, ATo - AFrom);
}

void AppendEventOperation(TScriptLoadContext& AContext, const TSimpleEventOperation& AOperation) {
  TSimpleEventOperation op = AOperation;
  // Numbers the operations in the order of their discovery, which CompareEventOperations uses to
  // settle equal source positions.
  op.Sequence = static_cast<int32_t>(AContext.Operations.size());
  // Turns a position within the script into one on the scale of the whole document, so that
  // listeners of different script elements sort in page order.
  op.SourceIndex = AContext.ScriptBase + AOperation.SourceIndex;
  AContext.Operations.push_back(std::move(op));
}

bool CompareEventOperations(const TSimpleEventOperation& A, const TSimpleEventOperation& B) {
  if (A.SourceIndex != B.SourceIndex) return A.SourceIndex < B.SourceIndex;
  return A.Sequence < B.Sequence;
}

// Ties are left open on purpose of the stable sort in LoadDocument, which then keeps registration
// order.
bool CompareListenersBySourceIndex(const THtmlViewerJavaScriptEventRuntime::TListener& A,
                                   const THtmlViewerJavaScriptEventRuntime::TListener& B) {
  return A.SourceIndex < B.SourceIndex;
}

// ---- The runtime ----

namespace {

// Accepts both forms of the third argument, as source text: a bare true, or an object such as "{
// capture: true }". Anything else counts as false.
bool ListenerCaptureOption(const std::u16string& AOptions) {
  const std::u16string_view trimmed = html_script_common::Trim(AOptions);
  return html_script_common::SameAscii(trimmed, u"true") ||
         ScriptIsMatch(std::u16string(trimmed), u"(?is)\\bcapture\\s*:\\s*true\\b");
}

}  // namespace

void THtmlViewerJavaScriptEventRuntime::Clear() {
  FDiagnosticText.clear();
  FDocumentNodeId = 0;
  FStartupDispatches.clear();
  FAbortedSignals.clear();
  FParentByNodeId.clear();
  FNodeByElementId.clear();
  FListeners.clear();
  FListenersByNodeType.clear();
  FListenersBySignal.clear();
  FListenerVisits = 0;
}

void THtmlViewerJavaScriptEventRuntime::IndexDocumentNodes(TScriptLoadContext& AContext, THtmlNode* ARoot) {
  // Walked with a stack: the index must not depend on how deep the page nests. Nodes under a
  // node without identity are not indexed but stay findable by the load's element lookups.
  struct TItem {
    THtmlNode* Node;
    uint64_t Parent;
    bool Indexed;
  };
  // The root's parent is the window, so a parent chain that starts at an indexed node ends there.
  std::vector<TItem> stack{{ARoot, kWindowNodeId, true}};
  while (!stack.empty()) {
    const TItem item = stack.back();
    stack.pop_back();
    THtmlNode* node = item.Node;
    if (!node) continue;
    const bool indexed = item.Indexed && node->NodeId != 0;
    // try_emplace keeps the first entry for a key, so with duplicate ids the node that comes first
    // in the document wins; the same holds for the two id tables below.
    AContext.NodesById.try_emplace(node->NodeId, node);
    // This table keeps the id untrimmed, unlike FNodeByElementId, whose keys are trimmed and never
    // empty.
    if (node->Kind == hnElement && node->Attributes.IndexOfName(u"id") >= 0)
      AContext.ElementsByIdAttribute.try_emplace(AsciiLowerText(node->Attributes.Values(u"id")), node);
    if (indexed) {
      FParentByNodeId[node->NodeId] = item.Parent;
      if (node->Kind == hnElement) {
        std::u16string id = LowerTrimmed(node->Attr(u"id"));
        if (!id.empty()) FNodeByElementId.try_emplace(std::move(id), node->NodeId);
      }
    }
    // Pushed last to first, so that children are popped in document order; "first wins" in the
    // tables depends on it.
    for (size_t i = node->Children.size(); i-- > 0;)
      stack.push_back({node->Children[i].get(), node->NodeId, indexed});
  }
}

void THtmlViewerJavaScriptEventRuntime::LoadDocument(const std::u16string& AHtml, const THtmlNode* ARoot) {
  Clear();
  if (html_script_common::Trim(AHtml).empty() || !ARoot) return;
  THtmlNode* root = const_cast<THtmlNode*>(ARoot);  // read only: the lookups take mutable nodes
  FDocumentNodeId = root->NodeId;
  // One context serves all script elements: bindings, callbacks and abort controllers of an
  // earlier script stay visible to later ones. Only the fields reset inside the loop belong to a
  // single element.
  TScriptLoadContext context;
  context.Runtime = this;
  context.DocumentRoot = root;
  IndexDocumentNodes(context, root);
  int32_t elementIndex = 0;
  for (const TScriptElementSpan& span : FindScriptElementSpans(AHtml)) {
    // Counted before the length check, so the number in the diagnostic is the element's place
    // among all those found, starting at 1.
    ++elementIndex;
    // The analysis passes are bounded per element by its length; a page cannot make them
    // unbounded by one huge script.
    if (span.ContentLength > kScriptMaxAnalysedLength) {
      char line[160];
      std::snprintf(line, sizeof line, "Script element %d skipped: %zu code units exceed the analysis limit of %zu\n",
                    elementIndex, span.ContentLength, kScriptMaxAnalysedLength);
      for (const char* c = line; *c; ++c) FDiagnosticText.push_back(static_cast<char16_t>(*c));
      continue;
    }
    context.ScriptText = WellFormedScriptText(std::u16string_view(AHtml).substr(span.ContentStart, span.ContentLength));
    // The 1-based position of the start tag's "<", not of the content.
    context.ScriptBase = static_cast<int32_t>(span.Start) + 1;
    context.Operations.clear();
    context.SourceRanges.clear();
    context.SourceRangeInteriors.clear();
    context.UnresolvedReceivers.clear();
    // The added 1 keeps the budget above zero for an empty script; 999 code units allow 32000.
    context.BracketScanBudget = kScriptBracketScanFactor * (static_cast<int64_t>(context.ScriptText.size()) + 1);
    context.ReceiverScanBudget = kScriptReceiverScanFactor * (static_cast<int64_t>(context.ScriptText.size()) + 1);
    AnalyseScriptElement(context);
    // Executed before the next element is analysed, so a script's operations meet the listeners of
    // earlier scripts but not those of later ones.
    ExecuteScriptOperations(context);
  }
  // Sorting moves the listeners, so the positions in both bucket tables are wrong from here until
  // ReindexListeners has run.
  std::stable_sort(FListeners.begin(), FListeners.end(), CompareListenersBySourceIndex);
  for (size_t i = 0; i < FListeners.size(); ++i) FListeners[i].Sequence = static_cast<int32_t>(i);
  ReindexListeners();
}

void THtmlViewerJavaScriptEventRuntime::LoadHtml(const std::u16string& AHtml) {
  Clear();
  if (html_script_common::Trim(AHtml).empty()) return;
  // The document is destroyed on return, which is fine because the runtime keeps node ids and no
  // pointers to nodes.
  const std::unique_ptr<THtmlDomDocument> document = ParseHtmlDocument(AHtml);
  if (document && document->Root()) LoadDocument(AHtml, document->Root());
}

void THtmlViewerJavaScriptEventRuntime::ReindexListeners() {
  FListenersByNodeType.clear();
  FListenersBySignal.clear();
  // Ascending order gives each bucket the order of the list. Removed listeners are entered as
  // well.
  for (size_t i = 0; i < FListeners.size(); ++i) {
    const TListener& l = FListeners[i];
    FListenersByNodeType[ListenerBucketKey(l.TargetNodeId, l.EventType)].push_back(i);
    if (!l.SignalIdentity.empty()) FListenersBySignal[AsciiLowerText(l.SignalIdentity)].push_back(i);
  }
}

void THtmlViewerJavaScriptEventRuntime::AddListener(uint64_t ATarget, const std::u16string& AType,
                                                    const std::u16string& ACallbackIdentity,
                                                    const std::u16string& AEventObjectName,
                                                    const std::u16string& ABody, const std::u16string& AOptions,
                                                    const std::u16string& ASignalIdentity, int32_t ASourceIndex) {
  // Node id 0 stands for "no node", so a listener without a target is dropped silently, like one
  // with a blank type or callback.
  if (ATarget == 0 || Trim(AType).empty() || Trim(ACallbackIdentity).empty()) return;
  if (!ASignalIdentity.empty() && FAbortedSignals.contains(ASignalIdentity)) return;
  const bool capture = ListenerCaptureOption(AOptions);
  const std::u16string key = ListenerBucketKey(ATarget, AType);
  std::vector<size_t>& bucket = FListenersByNodeType[key];
  for (const size_t i : bucket) {
    const TListener& l = FListeners[i];
    // A listener is a duplicate when target, type, callback and capture agree; once and passive do
    // not count, and the first registration keeps its own. A removed entry does not block, so
    // adding again after a removal appends a new listener at the end.
    if (!l.Removed && l.TargetNodeId == ATarget && SameAscii(l.EventType, AType) &&
        SameAscii(l.CallbackIdentity, ACallbackIdentity) && l.Capture == capture)
      return;
  }
  TListener l;
  l.TargetNodeId = ATarget;
  l.EventType = LowerTrimmed(AType);
  l.CallbackIdentity = ACallbackIdentity;
  l.EventObjectName = std::u16string(Trim(AEventObjectName));
  if (l.EventObjectName.empty()) l.EventObjectName = u"event";
  l.BodyText = ABody;
  l.SourceIndex = ASourceIndex;
  l.Sequence = static_cast<int32_t>(FListeners.size());
  l.SignalIdentity = ASignalIdentity;
  l.Capture = capture;
  const std::u16string options(Trim(AOptions));
  l.Once = ScriptIsMatch(options, u"(?is)\\bonce\\s*:\\s*true\\b");
  l.Passive = ScriptIsMatch(options, u"(?is)\\bpassive\\s*:\\s*true\\b");
  // The current size is the position the listener is about to get, so both buckets must be filled
  // before the push_back into FListeners.
  bucket.push_back(FListeners.size());
  if (!l.SignalIdentity.empty()) FListenersBySignal[AsciiLowerText(l.SignalIdentity)].push_back(FListeners.size());
  FListeners.push_back(std::move(l));
}

void THtmlViewerJavaScriptEventRuntime::RemoveListener(uint64_t ATarget, const std::u16string& AType,
                                                       const std::u16string& ACallbackIdentity,
                                                       const std::u16string& AOptions) {
  // The capture flag has to match the one given at registration; the other options play no part in
  // a removal.
  const bool capture = ListenerCaptureOption(AOptions);
  const auto bucket = FListenersByNodeType.find(ListenerBucketKey(ATarget, AType));
  if (bucket == FListenersByNodeType.end()) return;
  for (const size_t i : bucket->second) {
    TListener& l = FListeners[i];
    if (!l.Removed && l.TargetNodeId == ATarget && SameAscii(l.EventType, AType) &&
        SameAscii(l.CallbackIdentity, ACallbackIdentity) && l.Capture == capture)
      l.Removed = true;
  }
}

void THtmlViewerJavaScriptEventRuntime::AbortListenerSignal(const std::u16string& ASignalIdentity) {
  if (ASignalIdentity.empty()) return;
  // Recorded even if no listener uses the signal yet, because AddListener refuses later
  // registrations with an aborted signal.
  FAbortedSignals[ASignalIdentity] = true;
  const auto bucket = FListenersBySignal.find(AsciiLowerText(ASignalIdentity));
  if (bucket == FListenersBySignal.end()) return;
  for (const size_t i : bucket->second) {
    TListener& l = FListeners[i];
    if (!l.Removed && SameAscii(l.SignalIdentity, ASignalIdentity)) l.Removed = true;
  }
}

// Counts live listeners only, so it can be smaller than Listeners().size().
int32_t THtmlViewerJavaScriptEventRuntime::ListenerCount() const {
  return static_cast<int32_t>(
      std::count_if(FListeners.begin(), FListeners.end(), [](const TListener& l) { return !l.Removed; }));
}

bool THtmlViewerJavaScriptEventRuntime::TryGetStartupDispatch(int32_t AIndex, THtmlViewerDomEventResult& AResult) const {
  AResult = THtmlViewerDomEventResult();
  if (AIndex < 0 || AIndex >= StartupDispatchCount()) return false;
  AResult = FStartupDispatches[static_cast<size_t>(AIndex)];
  return true;
}

bool THtmlViewerJavaScriptEventRuntime::TryFindElementNodeId(const std::u16string& AElementId,
                                                             uint64_t& ANodeId) const {
  ANodeId = 0;
  // Normalised like the index keys, so " Main " finds the element with id "main"; a blank id finds
  // nothing, as blank ids are not indexed.
  const auto found = FNodeByElementId.find(LowerTrimmed(AElementId));
  if (found == FNodeByElementId.end()) return false;
  ANodeId = found->second;
  return true;
}

bool THtmlViewerJavaScriptEventRuntime::DispatchEvent(const std::u16string& AEventType, uint64_t ATargetNodeId,
                                                      bool ABubbles, bool ACancelable,
                                                      THtmlViewerDomEventResult& AResult) {
  AResult = THtmlViewerDomEventResult();
  // Fixes what this shorter form leaves out: not composed, marked as trusted, and with an
  // undefined detail.
  return DispatchDomEvent(AEventType, ATargetNodeId, ABubbles, ACancelable, false, true, hdedUndefined, u"", AResult);
}
