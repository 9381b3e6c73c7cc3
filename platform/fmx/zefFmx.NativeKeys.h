// Key presses of wrapped Qt controls (edits, lists, buttons) reach the control's OnKeyDown
// before the widget acts on them, as the self-painting controls report theirs.
#pragma once

class QWidget;
class TControl;

// Installs the routing on the control's own widget; the widget owns it.
void FmxRouteNativeKeys(TControl& AControl, QWidget& AWidget);
