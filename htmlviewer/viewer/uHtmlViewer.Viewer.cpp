#include <chrono>
#include <cmath>
#include <cstdio>

#include "htmlviewer/dom/uZefMailComponentLog.h"
#include "htmlviewer/prepare/uHtmlViewerPreparePipeline.h"
#include "htmlviewer/viewer/uHtmlViewer.h"
#include "htmlviewer/viewer/uHtmlViewerImageLoader.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace zef::html::detail_viewercontrol {
constexpr float kPaddingTolerance = 0.01f;
constexpr float kExchangeWidthTolerance = 0.5f;
}  // namespace zef::html::detail_viewercontrol

using namespace zef::html::detail_viewercontrol;

THtmlViewer::THtmlViewer(TComponent* AOwner) : TLayout(AOwner) {
  SetClipChildren(true);
  FViewport = new THtmlViewerViewport(this);
  BindViewportHooks(FViewport);
  FViewport->SetParent(this);
  FViewport->SetAlign(TAlignLayout::Client);
  ApplyContentPadding();
}

void THtmlViewer::BindViewportHooks(THtmlViewerViewport* AViewport) {
  AViewport->OnImageResize = [this](TComponent* S, uint64_t N, int32_t W, int32_t H) { DoImageResize(S, N, W, H); };
  AViewport->OnImageMove = [this](TComponent* S, uint64_t N, const THtmlTextSourceRange& R, float X, float Y,
                                  bool V) { DoImageMove(S, N, R, X, Y, V); };
  AViewport->OnResolveEditableObject = [this](TComponent* S, uint64_t N, uint64_t& O) {
    DoResolveEditableObject(S, N, O);
  };
  AViewport->OnRemoteImagesLoadComplete = [this](TComponent* S, bool A) { DoRemoteImagesLoadComplete(S, A); };
}

void THtmlViewer::UpdateScriptEventsFlag() {
  FScriptEventsEnabled = !FViewport->Editable() && FEnableJavaScriptEngine && FJavaScriptEngine == hjseInternal;
  FViewport->SetScriptEventsEnabled(FScriptEventsEnabled);
}

void THtmlViewer::LoadHtml(const std::u16string& AHtml) {
  UpdateScriptEventsFlag();
  if (FViewport->Editable()) {
    FViewport->LoadHtml(AHtml);
    return;
  }
  THtmlViewerPrepareOptions options = DefaultPipelineOptions(FViewport->LayoutWidth());
  if (FViewport->Height() > 0) options.ViewportHeight = FViewport->Height();
  options.EnableJavaScriptEngine = FEnableJavaScriptEngine;
  options.JavaScriptEngine = FJavaScriptEngine;
  options.JavaScriptDelayMs = FJavaScriptDelayMs;
  options.BaseUrl = FJavaScriptBaseUrl;
  const THtmlPreparedDocument prepared = PrepareHtmlDocument(AHtml, options);
  LoadPreparedHtml(prepared.PreparedHtml, prepared.Blocks, prepared.PreloadHints, prepared.SourceHtml);
}

void THtmlViewer::LoadPreparedHtml(const std::u16string& AHtml, const std::vector<THtmlLayoutBlock>& ABlocks,
                                   const std::vector<THtmlBrowserPreloadHint>& APreloadHints,
                                   const std::u16string& AScriptSourceHtml) {
  UpdateScriptEventsFlag();
  FViewport->SetDocumentPreloadHints(APreloadHints);
  FViewport->LoadPreparedHtml(AHtml, ABlocks, AScriptSourceHtml);
}

void THtmlViewer::LoadPreparedHtml(const std::u16string& AHtml, const std::vector<THtmlLayoutBlock>& ABlocks) {
  UpdateScriptEventsFlag();
  const auto start = std::chrono::steady_clock::now();
  FViewport->SetDocumentPreloadHints(CollectDocumentPreloadHints(AHtml, FJavaScriptBaseUrl));
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  if (ComponentLogEnabled()) {
    char line[128];
    std::snprintf(line, sizeof line, "load-prepared preload-hints=%dms html=%d", static_cast<int>(ms),
                  static_cast<int>(AHtml.size()));
    ComponentLog(u"MAILHTML", Utf8ToUtf16(line));
  }
  FViewport->LoadPreparedHtml(AHtml, ABlocks, u"");
}

void THtmlViewer::SetContentPadding(float AValue) {
  const float v = std::isfinite(AValue) ? std::max(0.0f, AValue) : 0.0f;
  if (std::fabs(FContentPadding - v) < kPaddingTolerance) return;
  FContentPadding = v;
  ApplyContentPadding();
  if (!FViewport->Html().empty()) {
    FViewport->MarkDocumentDirty({hddfLayout, hddfPrePaint, hddfPaint});
    FViewport->UpdateDocumentLifecycle(false);
  } else {
    FViewport->Repaint();
  }
}

void THtmlViewer::ExchangeViewportWith(THtmlViewer* AOther) {
  if (!AOther || AOther == this || !FViewport || !AOther->FViewport) return;
  THtmlViewerViewport* a = FViewport;
  THtmlViewerViewport* b = AOther->FViewport;
  const float widthA = a->LayoutWidth(), widthB = b->LayoutWidth();
  const THtmlViewerHandlers handlersA = a->Handlers, handlersB = b->Handlers;
  const bool editableA = a->Editable(), editableB = b->Editable();
  const bool suppressA = a->SuppressResizeRebuild(), suppressB = b->SuppressResizeRebuild();
  a->SetSuppressResizeRebuild(true);
  b->SetSuppressResizeRebuild(true);
  try {
    a->SetParent(nullptr);
    b->SetParent(nullptr);
    RemoveComponent(a);
    AOther->RemoveComponent(b);
    FViewport = b;
    AOther->FViewport = a;
    InsertComponent(b);
    AOther->InsertComponent(a);
    b->SetParent(this);
    b->SetAlign(TAlignLayout::Client);
    a->SetParent(AOther);
    a->SetAlign(TAlignLayout::Client);
    b->Handlers = handlersA;
    b->SetEditable(editableA);
    BindViewportHooks(b);
    a->Handlers = handlersB;
    a->SetEditable(editableB);
    AOther->BindViewportHooks(a);
    ApplyContentPadding();
    AOther->ApplyContentPadding();
  } catch (...) {
    a->SetSuppressResizeRebuild(suppressA);
    b->SetSuppressResizeRebuild(suppressB);
    throw;
  }
  a->SetSuppressResizeRebuild(suppressA);
  b->SetSuppressResizeRebuild(suppressB);
  // Each viewport now lays out at its new viewer's size; its document is rebuilt only when that moved.
  for (auto [viewport, before] : {std::pair{b, widthB}, std::pair{a, widthA}}) {
    viewport->SetControlSize(viewport->Width(), viewport->Height());
    if (!viewport->Html().empty() && std::fabs(viewport->LayoutWidth() - before) > kExchangeWidthTolerance) {
      viewport->MarkDocumentDirty({hddfLayout, hddfPrePaint, hddfPaint});
      viewport->UpdateDocumentLifecycle(false);
    }
  }
  a->Repaint();
  b->Repaint();
}

int32_t THtmlViewer::GetPendingImageLoadCount() const { return ::GetPendingImageLoadCount(); }

void THtmlViewer::DoCopySelectionToClipboard(const THtmlTextSourceRange&, const std::u16string&, bool& AHandled) {
  // This platform has no HTML clipboard format: the viewport copies the plain text itself.
  AHandled = false;
}

void THtmlViewer::DoEditCommand(THtmlViewerEditAction AAction, const THtmlTextSourceRange& ARange,
                                const std::u16string& AReplacement, bool& AAccepted) {
  AAccepted = false;
  if (FViewport->Handlers.OnEditCommand) {
    FViewport->Handlers.OnEditCommand(this, AAction, ARange, AReplacement, AAccepted);
    return;
  }
  if (AAction == heaReplaceText) DoTextEdit(ARange, AReplacement, AAccepted);
}

void THtmlViewer::DoTextEdit(const THtmlTextSourceRange& ARange, const std::u16string& AReplacement,
                             bool& AAccepted) {
  AAccepted = false;
  if (FViewport->Handlers.OnTextEdit) FViewport->Handlers.OnTextEdit(this, ARange, AReplacement, AAccepted);
}

void THtmlViewer::DoRemoteImagesLoadComplete(TComponent*, bool ASucceeded) {
  if (OnRemoteImagesLoadComplete) OnRemoteImagesLoadComplete(this, ASucceeded);
}
