// The internal startup-script pass: the document's script blocks, their startup tasks cut out
// of the synchronous text, and the fixed load order (each block's statements and microtasks,
// then DOMContentLoaded handlers, then timers due within the delay).
#include <algorithm>
#include <climits>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/dom/uHtmlViewerRegEx.h"
#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.h"
#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.Internal.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace zef::html::detail_startup_pass {

constexpr TRegExOptions kTaskOptions = roIgnoreCase | roSingleLine;

// A delay past the Integer range is later than any limit, not "now".
int32_t ReadTimerDelay(const std::u16string& ADigits) {
  int64_t value = 0;
  for (const char16_t c : ADigits) {
    value = value * 10 + (c - u'0');
    if (value > INT32_MAX) return INT32_MAX;
  }
  return static_cast<int32_t>(value);
}

struct TRemovalRange {
  int64_t Start = 0;  // 0-based here
  int64_t Length = 0;
};

void CollectStartupTasks(const std::u16string& AText, const std::u16string& APattern, TSimpleScriptTaskKind AKind,
                         size_t ABodyGroup, std::vector<TSimpleScriptTask>& ATasks, int32_t& ASequence,
                         std::vector<TRemovalRange>& ARanges) {
  for (const TMatch& m : TCachedRegEx::Matches(AText, APattern, kTaskOptions)) {
    TSimpleScriptTask task;
    task.Kind = AKind;
    task.BodyText = m.Groups[ABodyGroup].Value;
    task.Sequence = ASequence++;
    if (AKind == sstTimer) task.DueTimeMs = ReadTimerDelay(m.Groups[2].Value);
    ATasks.push_back(std::move(task));
    ARanges.push_back({m.Index, m.Length});
  }
}

}  // namespace zef::html::detail_startup_pass

using namespace zef::html::detail_startup_pass;

std::u16string ExtractSimpleStartupTasks(const std::u16string& AScriptText, std::vector<TSimpleScriptTask>& ATasks,
                                         int32_t& ASequence) {
  std::vector<TRemovalRange> ranges;
  const std::u16string callback = uR"~((?:function\s*\([^)]*\)|\([^)]*\)\s*=>)\s*\{([\s\S]*?)\})~";
  CollectStartupTasks(AScriptText,
                      uR"~((?:window\s*\.\s*|document\s*\.\s*)?addEventListener\s*\(\s*(['"])DOMContentLoaded\1\s*,\s*(?:function\s*\([^)]*\)|\([^)]*\)\s*=>)\s*\{([\s\S]*?)\}\s*\)\s*;?)~",
                      sstDomContentLoaded, 2, ATasks, ASequence, ranges);
  CollectStartupTasks(AScriptText, uR"~((?:window\s*\.\s*)?queueMicrotask\s*\(\s*)~" + callback + uR"~(\s*\)\s*;?)~",
                      sstMicrotask, 1, ATasks, ASequence, ranges);
  CollectStartupTasks(AScriptText,
                      uR"~((?:window\s*\.\s*)?setTimeout\s*\(\s*)~" + callback + uR"~(\s*,\s*([0-9]+)\s*\)\s*;?)~",
                      sstTimer, 1, ATasks, ASequence, ranges);
  // Overlapping registrations (a timer inside a handler) are cut out as their union.
  std::sort(ranges.begin(), ranges.end(), [](const auto& a, const auto& b) { return a.Start < b.Start; });
  std::u16string remaining;
  int64_t at = 0;
  for (const TRemovalRange& r : ranges) {
    if (r.Start > at) remaining.append(AScriptText, static_cast<size_t>(at), static_cast<size_t>(r.Start - at));
    at = std::max(at, r.Start + r.Length);
  }
  if (at < static_cast<int64_t>(AScriptText.size())) remaining.append(AScriptText, static_cast<size_t>(at));
  return remaining;
}

void RunStartupScriptText(THtmlNode* ARoot, const std::u16string& AScriptText, int32_t& AMutationCount,
                          float AViewportWidth) {
  if (html_script_common::Trim(AScriptText).empty()) return;
  ApplyStartupDomStatements(ARoot, AScriptText, AMutationCount, AViewportWidth);
  ApplyStartupSelectorStatements(ARoot, AScriptText, AMutationCount, AViewportWidth);
  ApplyStartupElementByIdStatements(ARoot, AScriptText, AMutationCount, AViewportWidth);
}

bool ApplyStartupScriptRuntime(const std::u16string& AHtml, const THtmlViewerPrepareOptions& AOptions,
                               std::u16string& AOutputHtml, std::u16string& ADiagnostic) {
  AOutputHtml = AHtml;
  ADiagnostic.clear();
  const TMatchCollection blocks = TCachedRegEx::Matches(AHtml, u"<script\\b[^>]*>(.*?)</script>", kTaskOptions);
  if (blocks.empty()) {
    ADiagnostic = u"Internal JS runtime found no script blocks";
    return false;
  }
  std::unique_ptr<THtmlDomDocument> document = ParseHtmlDocument(AHtml);
  THtmlNode* root = document ? document->Root() : nullptr;
  if (!root) {
    ADiagnostic = u"Internal JS runtime found no supported DOM mutations";
    return false;
  }
  const float width = AOptions.ViewportWidth;
  std::vector<TSimpleScriptTask> tasks;
  int32_t sequence = 0;
  int32_t mutations = 0;
  int32_t taskCount = 0;
  for (const TMatch& block : blocks) {
    const std::u16string text = ExtractSimpleStartupTasks(block.Groups[1].Value, tasks, sequence);
    RunStartupScriptText(root, text, mutations, width);
    for (TSimpleScriptTask& task : tasks) {
      if (task.Kind != sstMicrotask || task.DueTimeMs != 0) continue;
      RunStartupScriptText(root, task.BodyText, mutations, width);
      task.DueTimeMs = -1;
      ++taskCount;
    }
  }
  for (const TSimpleScriptTask& task : tasks) {
    if (task.Kind != sstDomContentLoaded) continue;
    RunStartupScriptText(root, task.BodyText, mutations, width);
    ++taskCount;
  }
  std::stable_sort(tasks.begin(), tasks.end(), [](const TSimpleScriptTask& a, const TSimpleScriptTask& b) {
    return a.DueTimeMs != b.DueTimeMs ? a.DueTimeMs < b.DueTimeMs : a.Sequence < b.Sequence;
  });
  const int32_t limit = std::max(AOptions.JavaScriptDelayMs, 0);
  for (const TSimpleScriptTask& task : tasks) {
    if (task.Kind != sstTimer || task.DueTimeMs > limit) continue;
    RunStartupScriptText(root, task.BodyText, mutations, width);
    ++taskCount;
  }
  if (mutations <= 0) {
    ADiagnostic = u"Internal JS runtime found no supported DOM mutations";
    return false;
  }
  document->MarkModified();
  AOutputHtml = document->ToHtml();
  ADiagnostic = u"Internal JS runtime applied " + Utf8ToUtf16(std::to_string(mutations)) + u" mutation(s), " +
                Utf8ToUtf16(std::to_string(taskCount)) + u" startup task(s)";
  return true;
}
