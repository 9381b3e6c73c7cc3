#include "htmlviewer/scene/uHtmlViewerSceneNestedContext.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <utility>

#include "htmlviewer/scene/uHtmlViewerSceneSignatures.h"
#include "platform/rtl/zefRtl.Hash.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "platform/rtl/zefRtl.Unicode.h"

THtmlNestedLayoutContext& NestedLayoutContext() {
  thread_local THtmlNestedLayoutContext context;
  return context;
}

THtmlNestedLayoutScope::~THtmlNestedLayoutScope() {
  THtmlNestedLayoutContext& c = NestedLayoutContext();
  if (FStyles) c.EmbeddedStylesText = std::move(*FStyles);
  if (FHost) c.HostViewport = *FHost;
  if (FWidth) c.LayoutWidth = *FWidth;
  if (FSnapshot) c.NaturalSizeSnapshot = std::move(*FSnapshot);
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

void THtmlNestedLayoutScope::SetImageGenerationOverride(int64_t AGeneration) {
  THtmlNestedLayoutContext& c = NestedLayoutContext();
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
  if (!FDepth) FDepth = field;
  ++field;
}

void THtmlNestedLayoutScope::EnterNestedBuild() {
  int32_t& field = NestedLayoutContext().NestedBuildDepth;
  if (!FBuildDepth) FBuildDepth = field;
  ++field;
}

namespace {

struct TSpreadState {
  THtmlNestedLayoutContext Context;
  IHtmlContentSignatureHost* SignatureHost = nullptr;
  const std::function<void(size_t)>* Work = nullptr;
  size_t Count = 0;
  std::atomic<size_t> Next{0};
  std::mutex Lock;
  std::condition_variable Done;
  size_t Finished = 0;
  std::exception_ptr Error;
};

// Takes indices until none is left.
void RunSpreadShare(TSpreadState& A) {
  for (size_t k = A.Next.fetch_add(1); k < A.Count; k = A.Next.fetch_add(1)) {
    std::exception_ptr error;
    try {
      (*A.Work)(k);
    } catch (...) {
      error = std::current_exception();
    }
    std::lock_guard lock(A.Lock);
    if (error && !A.Error) A.Error = error;
    if (++A.Finished == A.Count) A.Done.notify_all();
  }
}

}  // namespace

int32_t SceneSpreadHelpers() { return std::clamp(TThread::ProcessorCount() - 1, 0, 15); }

void RunSceneTasksSpread(size_t ACount, int32_t AHelpers, const std::function<void(size_t)>& AWork) {
  if (ACount == 0) return;
  if (AHelpers <= 0 || ACount == 1) {
    for (size_t k = 0; k < ACount; ++k) AWork(k);
    return;
  }
  auto state = std::make_shared<TSpreadState>();
  state->Context = NestedLayoutContext();
  state->SignatureHost = CurrentContentSignatureHost();
  state->Work = &AWork;
  state->Count = ACount;
  const size_t helpers = std::min<size_t>(static_cast<size_t>(AHelpers), ACount - 1);
  for (size_t h = 0; h < helpers; ++h)
    TTaskPool::Shared().Run([state] {
      // A helper that starts after every index was taken touches nothing of the caller's.
      if (state->Next.load() >= state->Count) return;
      THtmlNestedLayoutScope scope;
      const THtmlNestedLayoutContext& c = state->Context;
      scope.SetEmbeddedStylesText(c.EmbeddedStylesText);
      scope.SetHostViewport(c.HostViewport);
      scope.SetLayoutWidth(c.LayoutWidth);
      scope.SetNaturalSizeSnapshot(c.NaturalSizeSnapshot);
      if (c.HasImageGenerationOverride) scope.SetImageGenerationOverride(c.ImageGenerationOverride);
      scope.SetCancelQuery(c.CancelQuery);
      const THtmlContentSignatureHostScope signatures(state->SignatureHost);
      RunSpreadShare(*state);
    });
  RunSpreadShare(*state);
  std::unique_lock lock(state->Lock);
  state->Done.wait(lock, [&] { return state->Finished == state->Count; });
  if (state->Error) std::rethrow_exception(state->Error);
}

void CheckSceneCancelled() {
  const THtmlViewerSceneCancelQuery& query = NestedLayoutContext().CancelQuery;
  if (query && query()) throw EAbort("HTML scene preparation cancelled.");
}

std::string HtmlMd5Hex(std::u16string_view AText) {
  const std::string utf8 = Utf16ToUtf8(AText);
  return BytesToHex(MD5(std::span(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size())));
}

std::string HashTextMd5Hex() {
  THtmlNestedLayoutContext& c = NestedLayoutContext();
  if (c.HashedStylesDigest.empty() || c.HashedStylesText != c.EmbeddedStylesText) {
    c.HashedStylesText = c.EmbeddedStylesText;
    c.HashedStylesDigest = HtmlMd5Hex(c.EmbeddedStylesText);
  }
  return c.HashedStylesDigest;
}
