/*
 * Converts positions and orientations to and from text, and checks ids against one character rule
 * that CheckDockId turns into an exception.
 */
#include "ui/dock/model/zefDockManager.Types.h"

const char* DockPositionName(TzefDockPosition APosition) {
  // Indexed by the enum value, so the order must match TzefDockPosition.
  static const char* const kNames[] = {"left", "top", "right", "bottom", "center", "float"};
  return kNames[APosition];
}

const char* DockOrientationName(TzefDockOrientation AOrientation) {
  return AOrientation == doVertical ? "vertical" : "horizontal";
}

bool TryParseDockOrientation(std::string_view AText, TzefDockOrientation& AOrientation) {
  // Set before comparing, so a failed parse still leaves a defined value.
  AOrientation = doHorizontal;
  if (SameDockId(AText, "horizontal")) return true;
  if (SameDockId(AText, "vertical")) {
    AOrientation = doVertical;
    return true;
  }
  return false;
}

bool IsVerticalDockPosition(TzefDockPosition APosition) { return APosition == dkTop || APosition == dkBottom; }
bool IsLeadingDockPosition(TzefDockPosition APosition) { return APosition == dkLeft || APosition == dkTop; }

bool IsValidDockId(std::string_view AId) {
  // The empty test has to come before AId[0] is read.
  if (AId.empty() || AId.size() > 128 || AId[0] == '.' || AId[0] == '-') return false;
  for (char c : AId) {
    // Explicit ASCII ranges keep the result independent of the locale; bytes of a UTF-8 umlaut are
    // rejected.
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                    c == '.' || c == '-';
    if (!ok) return false;
  }
  return true;
}

void CheckDockId(std::string_view AId) {
  if (!IsValidDockId(AId))
    throw EzefDockError("Ungültige Id \"" + std::string(AId) +
                        "\": erlaubt sind A–Z, a–z, 0–9, \"_\", \".\" und \"-\" (höchstens 128 Zeichen).");
}
