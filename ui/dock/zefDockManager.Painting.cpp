/*
 * Builds caption fonts from the theme and remembers measured text widths, so painting the same
 * caption again skips the text layout.
 */
#include "ui/dock/zefDockManager.Painting.h"

#include <charconv>

#include "ui/dock/model/zefDockManager.Theme.h"

namespace zef::dock {

TFont ThemeFont(const TzefDockTheme& ATheme, float ASize, bool ABold) {
  TFont f;
  if (!ATheme.FontFamily().empty()) f.Family = ATheme.FontFamily();
  f.Size = ASize;
  f.Style = ABold ? fsBold : 0;
  return f;
}

float TWidthCache::Width(const TFont& AFont, std::string_view AText) {
  char size[32];
  const auto r = std::to_chars(size, size + sizeof size, AFont.Size);
  std::string key = AFont.Family;
  key += '\x1F';
  key.append(size, r.ptr);
  key += AFont.Style & fsBold ? "b" : "r";
  key += '\x1F';
  key += AText;
  if (auto it = FWidths.find(key); it != FWidths.end()) return it->second;
  // Emptied before the insert: with a limit of 2, the third distinct caption clears both entries
  // and is then stored alone.
  if (FWidths.size() >= FLimit) FWidths.clear();
  TTextLayout l;
  l.Font = AFont;
  l.Text.assign(AText);
  const float w = l.TextWidth();
  FWidths.emplace(std::move(key), w);
  return w;
}

}  // namespace zef::dock
