// The viewport's edit commands: every edit goes to the host, which answers through the editable
// text and structural updates of the viewport core.
#include "htmlviewer/viewer/uHtmlViewer.h"
#include "htmlviewer/viewer/core/uHtmlViewerEditGestures.h"

bool THtmlViewerViewport::RaiseEditCommand(THtmlViewerEditAction AAction, const THtmlTextSourceRange& ARange,
                                           const std::u16string& AReplacement) {
  THtmlViewer* viewer = dynamic_cast<THtmlViewer*>(Owner());
  bool accepted = false;
  switch (RouteEditCommand(Editable(), viewer != nullptr, static_cast<bool>(Handlers.OnEditCommand),
                           static_cast<bool>(Handlers.OnTextEdit), static_cast<uint8_t>(AAction))) {
    case THtmlEditCommandRoute::ViewerHook:
      viewer->DoEditCommand(AAction, ARange, AReplacement, accepted);
      break;
    case THtmlEditCommandRoute::EditCommand:
      Handlers.OnEditCommand(this, AAction, ARange, AReplacement, accepted);
      break;
    case THtmlEditCommandRoute::TextEdit:
      Handlers.OnTextEdit(this, ARange, AReplacement, accepted);
      break;
    case THtmlEditCommandRoute::None:
      break;
  }
  return accepted;
}

bool THtmlViewerViewport::ResolveEditableObject(uint64_t ASourceNodeId, uint64_t& AObjectNodeId) {
  AObjectNodeId = 0;
  if (ASourceNodeId == 0 || !OnResolveEditableObject) return false;
  OnResolveEditableObject(this, ASourceNodeId, AObjectNodeId);
  return AObjectNodeId != 0;
}
