/*
 * Ties the public viewer control to the viewport that holds and shows the document. Loading a
 * read-only document runs the prepare pipeline first and hands its result to the viewport, while
 * an editable one goes there directly. Viewport events come back through hooks bound to this
 * viewer, and edit and copy requests are answered here. Two viewers can also swap viewports, after
 * which handlers, editable state and hooks are set again to suit the new holder.
 */
#include <chrono>
#include <cmath>
#include <cstdio>
#include <unordered_map>
#include <utility>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/dom/uZefMailComponentLog.h"
#include "htmlviewer/prepare/uHtmlViewerPreparePipeline.h"
#include "htmlviewer/viewer/uHtmlViewer.h"
#include "htmlviewer/viewer/core/uHtmlViewerImageLoader.h"
#include "platform/fmx/zefFmx.Clipboard.h"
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

// The hooks capture this viewer, so they must be bound again whenever a viewport changes hands;
// otherwise its events would reach the former viewer.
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
  // Script events need a read-only viewer, scripting switched on and the internal engine; if one
  // of these fails, they are off.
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
  // Before the control has a height, the pipeline's default viewport height stays in force.
  if (FViewport->Height() > 0) options.ViewportHeight = FViewport->Height();
  options.EnableJavaScriptEngine = FEnableJavaScriptEngine;
  options.JavaScriptEngine = FJavaScriptEngine;
  options.JavaScriptDelayMs = FJavaScriptDelayMs;
  options.BaseUrl = FJavaScriptBaseUrl;
  THtmlPreparedDocument prepared = PrepareHtmlDocument(AHtml, options);
  // The HTML and the blocks move on to the viewport: a large page is not held twice while it loads.
  UpdateScriptEventsFlag();
  FViewport->SetDocumentPreloadHints(prepared.PreloadHints);
  FViewport->LoadPreparedHtml(std::move(prepared.PreparedHtml), std::move(prepared.Blocks), prepared.SourceHtml);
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
  // NaN and infinities become 0, and so do negative values: -5 gives 0, while 12 stays 12.
  const float v = std::isfinite(AValue) ? std::max(0.0f, AValue) : 0.0f;
  if (std::fabs(FContentPadding - v) < kPaddingTolerance) return;
  FContentPadding = v;
  ApplyContentPadding();
  // With a document loaded, layout and the paint stages after it are marked dirty and run at once;
  // without one, a repaint is enough.
  if (!FViewport->Html().empty()) {
    FViewport->MarkDocumentDirty({hddfLayout, hddfPrePaint, hddfPaint});
    FViewport->UpdateDocumentLifecycle(false);
  } else {
    FViewport->Repaint();
  }
}

// Swaps the two documents with their viewports, while each viewer keeps its own handlers and
// editable state. If an editable viewer showing X trades with a read-only one showing Y, the first
// then shows Y and is editable. A null or identical partner changes nothing.
void THtmlViewer::ExchangeViewportWith(THtmlViewer* AOther) {
  if (!AOther || AOther == this || !FViewport || !AOther->FViewport) return;
  THtmlViewerViewport* a = FViewport;
  THtmlViewerViewport* b = AOther->FViewport;
  // Read before anything moves, because the loop at the end compares each viewport's new width
  // with its own old one.
  const float widthA = a->LayoutWidth(), widthB = b->LayoutWidth();
  const THtmlViewerHandlers handlersA = a->Handlers, handlersB = b->Handlers;
  const bool editableA = a->Editable(), editableB = b->Editable();
  const bool suppressA = a->SuppressResizeRebuild(), suppressB = b->SuppressResizeRebuild();
  // The parent and alignment changes below pass through temporary sizes; suppression keeps them
  // from rebuilding the documents on the way.
  a->SetSuppressResizeRebuild(true);
  b->SetSuppressResizeRebuild(true);
  try {
    a->SetParent(nullptr);
    b->SetParent(nullptr);
    // Component ownership moves along with the parent, so that each viewport is owned by the
    // viewer that displays it.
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
    // A failure must not leave resize rebuilds suppressed, so the earlier flags go back before the
    // exception travels on.
    a->SetSuppressResizeRebuild(suppressA);
    b->SetSuppressResizeRebuild(suppressB);
    throw;
  }
  a->SetSuppressResizeRebuild(suppressA);
  b->SetSuppressResizeRebuild(suppressB);
  // Each viewport now lays out at its new viewer's size; its document is rebuilt only when that moved.
  for (auto [viewport, before] : {std::pair{b, widthB}, std::pair{a, widthA}}) {
    viewport->SetControlSize(viewport->Width(), viewport->Height());
    // With a tolerance of 0.5, going from 600 to 600.3 keeps the layout, while going from 600 to
    // 640 builds it again. An empty viewport has nothing to rebuild.
    if (!viewport->Html().empty() && std::fabs(viewport->LayoutWidth() - before) > kExchangeWidthTolerance) {
      viewport->MarkDocumentDirty({hddfLayout, hddfPrePaint, hddfPaint});
      viewport->UpdateDocumentLifecycle(false);
    }
  }
  a->Repaint();
  b->Repaint();
}

// The free function called here takes no viewer, so the count is not narrowed to this one.
int32_t THtmlViewer::GetPendingImageLoadCount() const { return ::GetPendingImageLoadCount(); }

namespace zef::html::detail_viewercopy {

// The prepared HTML marks each laid-out text with the node id the layout gave it, as a comment
// "zefmail-layout-text-source-id=N" before the text; the selection speaks those ids. Maps each
// marked id to the id the text node has in a parse of the prepared HTML.
std::unordered_map<uint64_t, uint64_t> LayoutTextIdsOfParse(const THtmlDomDocument& ADoc) {
  static constexpr std::u16string_view kPrefix = u"zefmail-layout-text-source-id=";
  std::unordered_map<uint64_t, uint64_t> ids;
  // An explicit stack instead of recursion, so deeply nested markup cannot exhaust the call stack.
  std::vector<const THtmlNode*> stack;
  if (ADoc.Root()) stack.push_back(ADoc.Root());
  while (!stack.empty()) {
    const THtmlNode* node = stack.back();
    stack.pop_back();
    for (size_t i = 0; i < node->Children.size(); ++i) {
      const THtmlNode* child = node->Children[i].get();
      stack.push_back(child);
      // A marker counts only when a sibling follows it; that sibling must also be a text node to
      // be mapped.
      if (child->Kind != hnComment || i + 1 >= node->Children.size()) continue;
      const THtmlNode* next = node->Children[i + 1].get();
      std::u16string_view text = child->Text;
      while (!text.empty() && text.front() <= u' ') text.remove_prefix(1);
      if (next->Kind != hnText || text.substr(0, kPrefix.size()) != kPrefix) continue;
      uint64_t id = 0;
      for (char16_t c : text.substr(kPrefix.size())) {
        // Stops at the first character that is not a digit, so "12 " reads as 12, and also before
        // another digit could overflow 64 bits.
        if (c < u'0' || c > u'9' || id > UINT64_MAX / 10 - 9) break;
        id = id * 10 + static_cast<uint64_t>(c - u'0');
      }
      // Zero means no id was read. A marker 12 before a text that the parse numbered 40 maps 12 to
      // 40; if 12 turns up again, the entry made first stays.
      if (id != 0) ids.emplace(id, next->NodeId);
    }
  }
  return ids;
}

// The selected source range as an HTML fragment of the shown document; empty when it cannot be cut.
std::u16string SelectedHtmlFragment(const std::u16string& AHtml, const THtmlTextSourceRange& ARange) {
  // Node id 0 stands for an end without a node, so there is nothing to cut.
  if (ARange.StartNodeId == 0 || ARange.EndNodeId == 0 || AHtml.empty()) return {};
  const std::unique_ptr<THtmlDomDocument> doc = THtmlDomDocument::Parse(AHtml);
  if (!doc) return {};
  const std::unordered_map<uint64_t, uint64_t> ids = LayoutTextIdsOfParse(*doc);
  auto mapped = [&](uint64_t AId) {
    const auto at = ids.find(AId);
    // An id without a marker is used as it is.
    return at == ids.end() ? AId : at->second;
  };
  std::u16string html;
  if (!doc->SerializeEditorRangeFragmentById(mapped(ARange.StartNodeId), ARange.StartTextOffset,
                                             mapped(ARange.EndNodeId), ARange.EndTextOffset, html, true))
    return {};
  return html;
}

}  // namespace zef::html::detail_viewercopy

void THtmlViewer::DoCopySelectionToClipboard(const THtmlTextSourceRange& ARange, const std::u16string& ASelectedText,
                                             bool& AHandled) {
  // The clipboard gets the plain text, the selected fragment as HTML and a selected image as PNG.
  AHandled = false;
  if (!FmxClipboardAvailable()) return;
  std::u16string plain = ASelectedText;
  // Object placeholders mean nothing in plain text. A selection holding only an image thus leaves
  // the plain text empty and relies on the HTML and PNG forms.
  std::erase(plain, kObjectReplacementChar);
  std::u16string dataUrl, html;
  std::vector<uint8_t> png;
  FViewport->TryGetSelectedImageClipboardData(dataUrl, png);
  html = zef::html::detail_viewercopy::SelectedHtmlFragment(FViewport->Html(), ARange);
  // The HTML has three sources in falling order: the cut fragment, an image element around the
  // data URL, then the escaped plain text.
  if (html.empty() && !dataUrl.empty()) html = u"<img src=\"" + dataUrl + u"\">";
  if (html.empty() && !plain.empty()) {
    // Escaping comes before the line breaks are turned into br tags; the other way round, those
    // tags would be escaped too.
    const std::u16string escaped = EscapeHtmlText(plain);
    html.reserve(escaped.size() + escaped.size() / 16);
    for (char16_t c : escaped)
      if (c == u'\n')
        html += u"<br>\n";
      else
        html += c;
  }
  // With nothing to offer, the clipboard keeps its contents and the request stays unhandled.
  if (plain.empty() && html.empty() && png.empty()) return;
  FmxSetClipboardData(Utf16ToUtf8(plain), Utf16ToUtf8(html), png);
  AHandled = true;
}

// An OnEditCommand handler decides on every action by itself. Without one, only text replacement
// is passed on, to OnTextEdit; other actions stay refused.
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
  // The event reports this viewer as its sender, not the viewport that raised it.
  if (OnRemoteImagesLoadComplete) OnRemoteImagesLoadComplete(this, ASucceeded);
}
