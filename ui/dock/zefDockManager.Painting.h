// Painting helpers shared by the docking controls: the theme's font and bounded caches of
// measured caption widths.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/fmx/graphics/zefFmx.TextLayout.h"

class TzefDockTheme;

namespace zef::dock {

// Whether the point lies in the rectangle, its right and bottom edges outside; an empty one holds none.
inline bool Contains(const TRectF& r, TPointF p) {
  return !r.IsEmpty() && p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom;
}

inline bool SameRect(const TRectF& a, const TRectF& b) {
  return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}

// The theme's family (the default family when the theme names none) at ASize.
TFont ThemeFont(const TzefDockTheme& ATheme, float ASize, bool ABold);

// Widths of one-line captions keyed by font and text; emptied when it holds ALimit entries and
// a new one is to be added.
class TWidthCache {
 public:
  explicit TWidthCache(size_t ALimit) : FLimit(ALimit) {}
  float Width(const TFont& AFont, std::string_view AText);
  size_t Count() const { return FWidths.size(); }

 private:
  size_t FLimit;
  std::unordered_map<std::string, float> FWidths;
};

}  // namespace zef::dock
