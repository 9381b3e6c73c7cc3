// The per-thread nested-layout context: on whose behalf the current thread lays out, measures or
// draws nested HTML (the host viewer, its embedded style text and layout width), the state of the
// image caches the running scene build works against, its cancel query, the nested draw depth and
// the keys of nested builds under way. One thread_local record; every change goes through a
// THtmlNestedLayoutScope, which puts the previous values back when it ends, exceptions included.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "htmlviewer/textlayout/uHtmlViewerTextModel.h"

class TCanvas;
struct THtmlPaintItem;

struct THtmlImageNaturalSize {
  TSizeF Size;
  int64_t Revision = 0;  // the natural-size revision counter when the size was stored
};
// Image key to natural size.
using THtmlImageNaturalSizeMap = std::unordered_map<std::u16string, THtmlImageNaturalSize>;

// True when a scene build is to stop; may be called from worker threads; empty never cancels.
using THtmlViewerSceneCancelQuery = std::function<bool()>;

// What the scene units need of the viewer viewport they build for (the viewport implements it).
class IHtmlViewerSceneHost {
 public:
  virtual ~IHtmlViewerSceneHost() = default;
  virtual std::u16string EmbeddedStylesText() const = 0;
  // Control width minus padding, at least 120.
  virtual float LayoutWidth() const = 0;
  // The control's height (the first screen), 0 when not known.
  virtual float ViewportHeight() const { return 0; }
  virtual bool BuildSceneBusy() const = 0;
  virtual int64_t ActiveBuildImageGeneration() const = 0;
  virtual int64_t LastBuiltImageGeneration() const = 0;
  virtual bool FastLayoutPassActive() const = 0;
  virtual bool SceneUsesDeferredContentPlaceholders() const = 0;
  virtual bool CaptureSnapshotMode() const = 0;
  virtual bool PaintingLayerBitmap() const = 0;
  // The paint-visible override when set, else the visible area grown by the margin.
  virtual TRectF VisibleSceneRect(float AMargin) const = 0;
  virtual void DrawDeferredContentPlaceholder(TCanvas& ACanvas, const TRectF& ARect) = 0;
  // Draws one item with the drawer of its kind.
  virtual void DrawPaintItem(TCanvas& ACanvas, const THtmlPaintItem& AItem) = 0;
};

struct THtmlNestedLayoutContext {
  std::u16string EmbeddedStylesText;
  IHtmlViewerSceneHost* HostViewport = nullptr;
  float LayoutWidth = 0;  // 0 = not set
  int32_t NestedDrawDepth = 0;
  int32_t NestedBuildDepth = 0;  // nested scenes being built on this thread
  // "|key|" tokens of nested scenes and of intrinsic sizings under way.
  std::string ActiveNestedSceneKeys;
  std::string ActiveNestedIntrinsicKeys;
  // While set, natural-size look-ups read only this snapshot, without the image lock.
  std::shared_ptr<const THtmlImageNaturalSizeMap> NaturalSizeSnapshot;
  // The build works for a viewer that loads no remote image: such an image stays broken.
  bool RemoteImagesBlocked = false;
  // The document is in quirks mode: a broken image of both declared sizes keeps that box.
  bool QuirksMode = false;
  // The document is in limited-quirks mode (a transitional doctype with its system identifier).
  // There, as in quirks mode, a line that holds only a picture gets no strut of the text's font.
  bool LimitedQuirksMode = false;
  bool HasImageGenerationOverride = false;
  int64_t ImageGenerationOverride = 0;
  THtmlViewerSceneCancelQuery CancelQuery;
  // Memo of HashTextMd5Hex.
  std::u16string HashedStylesText;
  std::string HashedStylesDigest;
};

// The calling thread's context (empty at thread start).
THtmlNestedLayoutContext& NestedLayoutContext();

// Sets parts of the thread's context; each part changed is restored when the scope ends.
class THtmlNestedLayoutScope {
 public:
  THtmlNestedLayoutScope() = default;
  ~THtmlNestedLayoutScope();
  THtmlNestedLayoutScope(const THtmlNestedLayoutScope&) = delete;
  THtmlNestedLayoutScope& operator=(const THtmlNestedLayoutScope&) = delete;

  void SetEmbeddedStylesText(std::u16string AText);
  void SetHostViewport(IHtmlViewerSceneHost* AHost);
  void SetLayoutWidth(float AWidth);
  void SetNaturalSizeSnapshot(std::shared_ptr<const THtmlImageNaturalSizeMap> ASnapshot);
  void SetRemoteImagesBlocked(bool ABlocked);
  void SetQuirksMode(bool AQuirks);
  void SetLimitedQuirksMode(bool ALimited);
  void SetImageGenerationOverride(int64_t AGeneration);
  void SetCancelQuery(THtmlViewerSceneCancelQuery AQuery);
  // Depth + 1 until the scope ends.
  void EnterNestedDraw();
  void EnterNestedBuild();

 private:
  std::optional<std::u16string> FStyles;
  std::optional<IHtmlViewerSceneHost*> FHost;
  std::optional<float> FWidth;
  std::optional<std::shared_ptr<const THtmlImageNaturalSizeMap>> FSnapshot;
  std::optional<bool> FRemoteBlocked;
  std::optional<bool> FQuirks;
  std::optional<bool> FLimitedQuirks;
  std::optional<std::pair<bool, int64_t>> FGeneration;
  std::optional<THtmlViewerSceneCancelQuery> FCancel;
  std::optional<int32_t> FDepth;
  std::optional<int32_t> FBuildDepth;
};

// Runs AWork(k) for every k below ACount on the calling thread and on up to AHelpers workers of
// the shared task pool, each working on behalf of the caller's context (its host, styles, width,
// image state and cancel query); returns when every call ended and raises the first exception one
// raised. The caller works along, so a caller that is itself a pool task never waits for itself.
void RunSceneTasksSpread(size_t ACount, int32_t AHelpers, const std::function<void(size_t)>& AWork);
// Pool workers worth using beside the calling thread: one less than the processors, at most 7.
int32_t SceneSpreadHelpers();

// Raises EAbort "HTML scene preparation cancelled." when the thread's cancel query says so.
void CheckSceneCancelled();

// MD5 hex of the thread's embedded style text, recomputed only when the text changed.
std::string HashTextMd5Hex();
// MD5 of the UTF-8 bytes as 32 lower-case hexadecimal digits.
std::string HtmlMd5Hex(std::u16string_view AText);
