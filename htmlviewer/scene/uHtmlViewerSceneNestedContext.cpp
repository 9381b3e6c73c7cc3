/*
 * Keeps the settings under which a thread lays out nested HTML, lends them to worker threads and
 * puts them back afterwards. A scope object saves a field at its first change and writes it back
 * in its destructor, so scopes on one thread must end in the reverse order of their start.
 * RunSceneTasksSpread rebuilds the caller's settings on a worker through such a scope before the
 * work runs. The cancel check and the digest of the style text read the same record, so both
 * answer for the settings in force at the call.
 */
#include "htmlviewer/scene/uHtmlViewerSceneNestedContext.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/scene/uHtmlViewerSceneSignatures.h"
#include "platform/rtl/zefRtl.Hash.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "platform/rtl/zefRtl.Unicode.h"

// The record belongs to the calling thread, so no lock guards it. A reference handed to another
// thread would still name this thread's record.
THtmlNestedLayoutContext& NestedLayoutContext() {
  thread_local THtmlNestedLayoutContext context;
  return context;
}

// Only the parts whose optional is filled are written back; a field this scope never set keeps
// what it holds now. A saved null host or empty query still counts as filled and is restored as
// such.
THtmlNestedLayoutScope::~THtmlNestedLayoutScope() {
  THtmlNestedLayoutContext& c = NestedLayoutContext();
  if (FStyles) c.EmbeddedStylesText = std::move(*FStyles);
  if (FHost) c.HostViewport = *FHost;
  if (FWidth) c.LayoutWidth = *FWidth;
  if (FSnapshot) c.NaturalSizeSnapshot = std::move(*FSnapshot);
  if (FRemoteBlocked) c.RemoteImagesBlocked = *FRemoteBlocked;
  // The mode lives in two places, here and in the styles unit; both get the saved value, or they
  // would disagree once the scope is gone.
  if (FQuirks) c.QuirksMode = HtmlStylesQuirksMode() = *FQuirks;
  if (FLimitedQuirks) c.LimitedQuirksMode = HtmlStylesLimitedQuirksMode() = *FLimitedQuirks;
  if (FGeneration) {
    c.HasImageGenerationOverride = FGeneration->first;
    c.ImageGenerationOverride = FGeneration->second;
  }
  if (FCancel) c.CancelQuery = std::move(*FCancel);
  if (FDepth) c.NestedDrawDepth = *FDepth;
  if (FBuildDepth) c.NestedBuildDepth = *FBuildDepth;
}

// Each setter keeps the value from before the scope's first change of that part.
void THtmlNestedLayoutScope::SetEmbeddedStylesText(std::u16string AText) {
  std::u16string& field = NestedLayoutContext().EmbeddedStylesText;
  // With "a" in the context, setting "b" and then "c" leaves "a" in FStyles; the "b" is dropped.
  if (!FStyles) FStyles = std::exchange(field, std::move(AText));
  else field = std::move(AText);
}

void THtmlNestedLayoutScope::SetHostViewport(IHtmlViewerSceneHost* AHost) {
  IHtmlViewerSceneHost*& field = NestedLayoutContext().HostViewport;
  if (!FHost) FHost = field;
  field = AHost;
}

void THtmlNestedLayoutScope::SetLayoutWidth(float AWidth) {
  float& field = NestedLayoutContext().LayoutWidth;
  if (!FWidth) FWidth = field;
  field = AWidth;
}

void THtmlNestedLayoutScope::SetNaturalSizeSnapshot(std::shared_ptr<const THtmlImageNaturalSizeMap> ASnapshot) {
  auto& field = NestedLayoutContext().NaturalSizeSnapshot;
  if (!FSnapshot) FSnapshot = std::exchange(field, std::move(ASnapshot));
  else field = std::move(ASnapshot);
}

void THtmlNestedLayoutScope::SetRemoteImagesBlocked(bool ABlocked) {
  bool& field = NestedLayoutContext().RemoteImagesBlocked;
  if (!FRemoteBlocked) FRemoteBlocked = field;
  field = ABlocked;
}

void THtmlNestedLayoutScope::SetQuirksMode(bool AQuirks) {
  bool& field = NestedLayoutContext().QuirksMode;
  if (!FQuirks) FQuirks = field;
  field = HtmlStylesQuirksMode() = AQuirks;
}

void THtmlNestedLayoutScope::SetLimitedQuirksMode(bool ALimited) {
  bool& field = NestedLayoutContext().LimitedQuirksMode;
  if (!FLimitedQuirks) FLimitedQuirks = field;
  field = HtmlStylesLimitedQuirksMode() = ALimited;
}

void THtmlNestedLayoutScope::SetImageGenerationOverride(int64_t AGeneration) {
  THtmlNestedLayoutContext& c = NestedLayoutContext();
  // Flag and number are saved as a pair, since the number alone does not tell whether an override
  // was in force.
  if (!FGeneration) FGeneration = std::make_pair(c.HasImageGenerationOverride, c.ImageGenerationOverride);
  c.HasImageGenerationOverride = true;
  c.ImageGenerationOverride = AGeneration;
}

void THtmlNestedLayoutScope::SetCancelQuery(THtmlViewerSceneCancelQuery AQuery) {
  auto& field = NestedLayoutContext().CancelQuery;
  if (!FCancel) FCancel = std::exchange(field, std::move(AQuery));
  else field = std::move(AQuery);
}

void THtmlNestedLayoutScope::EnterNestedDraw() {
  int32_t& field = NestedLayoutContext().NestedDrawDepth;
  // Repeated calls in one scope each add one, and the end of the scope takes them all back: 2
  // raised twice to 4 returns to 2.
  if (!FDepth) FDepth = field;
  ++field;
}

void THtmlNestedLayoutScope::EnterNestedBuild() {
  int32_t& field = NestedLayoutContext().NestedBuildDepth;
  if (!FBuildDepth) FBuildDepth = field;
  ++field;
}

// 8 processors give 7 helpers, 32 give 15, and a single one gives 0, which makes
// RunSceneTasksSpread work on the calling thread alone.
int32_t SceneSpreadHelpers() { return std::clamp(TThread::ProcessorCount() - 1, 0, 15); }

void RunSceneTasksSpread(size_t ACount, int32_t AHelpers, const std::function<void(size_t)>& AWork) {
  if (ACount == 0) return;
  // Here the items run in index order in the caller's own context; an exception leaves at once and
  // the later items are not started.
  if (AHelpers <= 0 || ACount == 1) {
    for (size_t k = 0; k < ACount; ++k) AWork(k);
    return;
  }
  // Each helper works inside the caller's nested layout context, copied so that a helper starting
  // late reads nothing of the caller's.
  RunIndexedTasks(ACount, AHelpers, AWork,
                  [context = NestedLayoutContext(), signatureHost = CurrentContentSignatureHost()](
                      const std::function<void()>& AShare) {
                    // Depth counters, active keys and the digest memo are not carried over: the
                    // worker goes on with its own.
                    THtmlNestedLayoutScope scope;
                    scope.SetEmbeddedStylesText(context.EmbeddedStylesText);
                    scope.SetHostViewport(context.HostViewport);
                    scope.SetLayoutWidth(context.LayoutWidth);
                    scope.SetNaturalSizeSnapshot(context.NaturalSizeSnapshot);
                    scope.SetRemoteImagesBlocked(context.RemoteImagesBlocked);
                    scope.SetQuirksMode(context.QuirksMode);
                    scope.SetLimitedQuirksMode(context.LimitedQuirksMode);
                    // The setter always switches the override on, so without this test a caller
                    // that had none would give its workers one.
                    if (context.HasImageGenerationOverride)
                      scope.SetImageGenerationOverride(context.ImageGenerationOverride);
                    scope.SetCancelQuery(context.CancelQuery);
                    const THtmlContentSignatureHostScope signatures(signatureHost);
                    // The share has to run while both scopes are alive; they end after it, also on
                    // an exception, and undo their changes to the worker's state.
                    AShare();
                  });
}

void CheckSceneCancelled() {
  const THtmlViewerSceneCancelQuery& query = NestedLayoutContext().CancelQuery;
  // The query is tested before the call because calling an empty std::function throws. The
  // exception unwinds through the open scopes, which restore the context.
  if (query && query()) throw EAbort("HTML scene preparation cancelled.");
}

std::string HtmlMd5Hex(std::u16string_view AText) { return Utf16Md5Hex(AText); }

std::string HashTextMd5Hex() {
  THtmlNestedLayoutContext& c = NestedLayoutContext();
  // Compared as bytes: the unit-by-unit compare of a long sheet cost more than the lookups it keys.
  const bool same = c.HashedStylesText.size() == c.EmbeddedStylesText.size() &&
                    std::memcmp(c.HashedStylesText.data(), c.EmbeddedStylesText.data(),
                                c.EmbeddedStylesText.size() * sizeof(char16_t)) == 0;
  // The test for an empty digest covers a first call without styles: both texts are empty and
  // compare equal, though nothing has been hashed yet.
  if (c.HashedStylesDigest.empty() || !same) {
    c.HashedStylesText = c.EmbeddedStylesText;
    c.HashedStylesDigest = HtmlMd5Hex(c.EmbeddedStylesText);
  }
  return c.HashedStylesDigest;
}
