// What the event runtime's sources share: the steps of one script element's analysis and their
// small helpers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "htmlviewer/script/uHtmlViewerJavaScriptEventRuntime.h"
#include "platform/rtl/zefRtl.RegularExpressions.h"

namespace zef::html::detail_events {

// A lone surrogate of script text replaced by U+FFFD, so that every search may skip the
// engine's check of the subject; lengths and positions stay.
std::u16string WellFormedScriptText(std::u16string_view AText);
bool IsWellFormedScriptText(std::u16string_view AText);
// Every match of the pattern in AText, none when the search hits the engine's limit.
TMatchCollection ScriptMatches(const std::u16string& AText, const std::u16string& APattern, bool AWellFormed = false);
// The first match at or after the 0-based AStart (a pattern may anchor there with \G); false
// also when the search hits the engine's limit. AWellFormed: AText is known to be well-formed
// (the load's script text is), so it is not checked again.
bool ScriptMatchFrom(const std::u16string& AText, const std::u16string& APattern, size_t AStart, TMatch& AMatch,
                     bool AWellFormed = false);
bool ScriptIsMatch(const std::u16string& AText, const std::u16string& APattern);
// Group AGroup of the match; empty when it took no part or does not exist.
std::u16string MatchGroupValue(const TMatch& AMatch, int32_t AGroup);
inline int32_t MatchPosition(const TMatch& AMatch) { return static_cast<int32_t>(AMatch.Index) + 1; }
std::u16string LowerTrimmed(std::u16string_view AText);
// The key of the listener lookup: node id and trimmed, lower-cased type.
std::u16string ListenerBucketKey(uint64_t ANode, std::u16string_view AType);
std::u16string EscapeScriptPattern(const std::u16string& AName);
std::u16string FormatIdentity(const char16_t* AKind, int32_t ABase, int32_t AIndex);

// One script element: bindings, callbacks, controllers, listeners and dispatches found, then
// executed against the runtime.
void AnalyseScriptElement(TScriptLoadContext& AContext);
void ExecuteScriptOperations(TScriptLoadContext& AContext);

uint64_t ResolveScriptTargetNodeId(TScriptLoadContext& AContext, const std::u16string& AName,
                                   const std::u16string& AElementId);
bool TryResolveListenerSignal(const TScriptLoadContext& AContext, const std::u16string& AOptions,
                              std::u16string& ASignalIdentity);
std::u16string PrepareListenerBody(const TScriptLoadContext& AContext, const std::u16string& ABody,
                                   const std::u16string& AEventObjectName, const std::u16string& AVisited,
                                   int32_t ADepth);

// The call's arguments after the first ("," before each) as trimmed items.
bool SplitArgumentTail(const std::u16string& AArgumentTail, std::vector<std::u16string>& AArguments);
// Array (then object) patterns among the parameters flattened against the call's literal
// arguments: plain names joined with ",", the tail with one argument per name. False when a
// pattern cannot be tied to its argument; without a pattern the outputs equal the inputs.
bool BindArrayPatternParameters(const std::u16string& AParameterText, const std::u16string& AArgumentTail,
                                std::u16string& ANewParameterText, std::u16string& ANewArgumentTail);
bool BindObjectPatternParameters(const std::u16string& AParameterText, const std::u16string& AArgumentTail,
                                 std::u16string& ANewParameterText, std::u16string& ANewArgumentTail);

// The script elements of a page as "(?is)<script\b[^>]*>(.*?)</script>" finds them, in one
// forward scan: 0-based start of each element and of its content, and the content's length.
struct TScriptElementSpan {
  size_t Start = 0;
  size_t ContentStart = 0;
  size_t ContentLength = 0;
};
std::vector<TScriptElementSpan> FindScriptElementSpans(std::u16string_view AHtml);

}  // namespace zef::html::detail_events
