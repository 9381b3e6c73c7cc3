/*
 * Keeps the process-wide table of viewer classes that can be looked up by name. A static object
 * fills it during start-up with one entry: the class name, its property and event names, and a
 * factory that makes the control for a given owner. Lookups then scan that table.
 */
#include <string>
#include <vector>

#include "htmlviewer/viewer/uHtmlViewer.h"
#include "htmlviewer/viewer/core/uHtmlViewerBootstrapTrace.h"

namespace zef::html::detail_viewerregistry {

// A function-local static is built on first use, so the table is ready whichever static
// initialiser asks for it first.
std::vector<THtmlViewerClassInfo>& ViewerClassTable() {
  static std::vector<THtmlViewerClassInfo> table;
  return table;
}

// The unit's start-up: trace, then the class entry forms stream THtmlViewer by.
struct TViewerUnitStartup {
  TViewerUnitStartup() {
    WriteUnitBootstrapTrace("initialization-start");
    ViewerClassTable().push_back(
        {"THtmlViewer",
         {"Align", "Anchors", "ClipChildren", "ClipParent", "Margins", "Padding", "Position", "Size", "Visible", "Html",
          "SelectedText", "AllowRemoteImages", "EnableJavaScriptEngine", "Editable", "JavaScriptEngine",
          "JavaScriptDelayMs", "PendingImageLoadCount", "PreferDeferredFirstPaint", "ContentPadding", "OnLinkClick",
          "OnLinkActivate", "OnFormSubmit", "OnFormFileRequest", "OnFormInvalid", "OnLinkHover", "OnEditCommand",
          "OnSelectionChanged", "OnTextEdit", "OnRemoteImagesLoadComplete"},
         [](TComponent* AOwner) -> TControl* { return new THtmlViewer(AOwner); }});
    WriteUnitBootstrapTrace("initialization-done");
  }
};
const TViewerUnitStartup kViewerUnitStartup;

}  // namespace zef::html::detail_viewerregistry

// Names must match exactly, case included; an unknown name gives null. The pointer refers into the
// vector, so adding an entry later may invalidate it.
const THtmlViewerClassInfo* FindHtmlViewerClass(const std::string& AName) {
  for (const THtmlViewerClassInfo& info : zef::html::detail_viewerregistry::ViewerClassTable())
    if (AName == info.Name) return &info;
  return nullptr;
}
