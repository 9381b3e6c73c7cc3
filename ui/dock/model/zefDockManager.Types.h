// The docking library's shared vocabulary: its errors, positions, orientations and the id rule.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/zefRtl.SysUtils.h"

ZEF_DECLARE_EXCEPTION(EzefDockError, Exception)
ZEF_DECLARE_EXCEPTION(EzefDockLayoutError, EzefDockError)

enum TzefDockPosition { dkLeft, dkTop, dkRight, dkBottom, dkCenter, dkFloat };
enum TzefDockOrientation { doHorizontal, doVertical };

// Where the dock manager may keep layout profiles instead of files.
class IzefDockLayoutStore {
 public:
  virtual ~IzefDockLayoutStore() = default;
  // True and the stored text when a layout of that name exists.
  virtual bool TryLoad(const std::string& AName, std::string& AText) = 0;
  // Stores the text under the name, replacing an earlier one.
  virtual void Save(const std::string& AName, const std::string& AText) = 0;
  virtual void Delete(const std::string& AName) = 0;
  virtual std::vector<std::string> Names() = 0;
};

const char* DockPositionName(TzefDockPosition APosition);
const char* DockOrientationName(TzefDockOrientation AOrientation);
// "horizontal" or "vertical" in any ASCII letter case; false and doHorizontal otherwise.
bool TryParseDockOrientation(std::string_view AText, TzefDockOrientation& AOrientation);
// Top and bottom: a split beside them stacks its children.
bool IsVerticalDockPosition(TzefDockPosition APosition);
// Left and top: the new node goes before its anchor.
bool IsLeadingDockPosition(TzefDockPosition APosition);
// 1 to 128 characters of A-Z, a-z, 0-9, "_", "." and "-", not starting with "." or "-".
bool IsValidDockId(std::string_view AId);
void CheckDockId(std::string_view AId);
// ASCII letters compare without case, nothing else is folded.
inline bool SameDockId(std::string_view A, std::string_view B) { return SameText(A, B); }
