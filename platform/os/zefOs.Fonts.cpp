/*
 * Turns the name of a font that may not be installed into an ordered list of families to try, and
 * gives the folders to scan for font files. The alias lookups normalise the requested name and
 * search one constant table, while the CJK lookup has a small table of its own, keyed by character
 * collection. Nothing here looks at the disk, so a returned folder or family may be absent and the
 * caller has to go on to the next entry.
 */
#include "platform/os/zefOs.Fonts.h"

#include <cstdlib>

namespace {

struct TAlias {
  const char* Key;  // normalised: lower case, no spaces or hyphens
  std::vector<const char*> Families;
  bool MetricTwin = true;  // same advances and line metrics as the named font
};

const std::vector<TAlias>& Aliases() {
  // Built at the first call and not changed afterwards, so the pointers FindAlias gives out stay
  // valid. A key that is not in normalised form would never match.
  static const std::vector<TAlias> table = {
      {"arial", {"Liberation Sans", "Nimbus Sans"}},
      {"arialmt", {"Liberation Sans", "Nimbus Sans"}},
      {"helvetica", {"Liberation Sans", "Nimbus Sans"}},
      {"timesnewroman", {"Liberation Serif", "Nimbus Roman"}},
      {"timesnewromanps", {"Liberation Serif", "Nimbus Roman"}},
      {"timesnewromanpsmt", {"Liberation Serif", "Nimbus Roman"}},
      {"times", {"Liberation Serif", "Nimbus Roman"}},
      {"timesroman", {"Liberation Serif", "Nimbus Roman"}},
      {"couriernew", {"Liberation Mono", "Nimbus Mono PS"}},
      {"couriernewpsmt", {"Liberation Mono", "Nimbus Mono PS"}},
      {"courier", {"Liberation Mono", "Nimbus Mono PS"}},
      {"symbol", {"Standard Symbols PS"}},
      {"symbolmt", {"Standard Symbols PS"}},
      {"zapfdingbats", {"D050000L"}},
      {"itczapfdingbats", {"D050000L"}},
      {"calibri", {"Carlito"}},
      {"cambria", {"Caladea"}},
      // Windows and Mac interface fonts that mail and web pages name, to free families of the
      // same scripts; fontconfig's fallback per character covers what these lack.
      {"segoeui", {"Noto Sans", "DejaVu Sans"}, false},
      {"segoeuiemoji", {"Noto Color Emoji", "Symbola"}, false},
      {"segoeuisymbol", {"Symbola", "DejaVu Sans"}, false},
      {"tahoma", {"DejaVu Sans", "Noto Sans"}, false},
      {"consolas", {"DejaVu Sans Mono", "Liberation Mono"}, false},
      {"applecoloremoji", {"Noto Color Emoji", "Symbola"}, false},
      {"applesymbols", {"Symbola", "DejaVu Sans"}, false},
      // WenQuanYi first: fontconfig's own choice for CJK text, so the face browsers fall back to.
      {"yugothicui", {"WenQuanYi Micro Hei", "Droid Sans Fallback"}, false},
      {"microsoftyaheiui", {"WenQuanYi Micro Hei", "Droid Sans Fallback"}, false},
      {"malgungothic", {"WenQuanYi Micro Hei", "Droid Sans Fallback"}, false},  // Droid has no Hangul
      {"nirmalaui", {"Noto Sans Devanagari"}, false},
      {"leelawadeeui", {"Noto Sans Thai"}, false},
      {"laoui", {"Noto Sans Lao"}, false},
      {"myanmartext", {"Noto Sans Myanmar"}, false},
      {"khmerui", {"Noto Sans Khmer"}, false},
  };
  return table;
}

// Folds A to Z by hand, independent of the C locale, so the bytes of UTF-8 letters pass unchanged.
// "Times New Roman,Bold" becomes "timesnewroman".
std::string Normalise(std::string_view s) {
  // "Arial,Bold" and "Times-Roman" name the family before the style.
  if (const size_t comma = s.find(','); comma != std::string_view::npos) s = s.substr(0, comma);
  std::string r;
  r.reserve(s.size());
  for (char c : s) {
    if (c == ' ' || c == '-' || c == '_') continue;
    r.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return r;
}

}  // namespace

std::vector<std::string> OsFontFolders() {
  std::vector<std::string> folders = {"/usr/share/fonts", "/usr/local/share/fonts"};
  const char* home = std::getenv("HOME");
  if (home && *home) {
    std::string h = home;
    // HOME "/home/u/" gives "/home/u/.fonts" without a doubled slash; a bare "/" is kept.
    if (h.size() > 1 && h.back() == '/') h.pop_back();
    folders.push_back(h + "/.local/share/fonts");
    folders.push_back(h + "/.fonts");
  }
  return folders;
}

namespace {

// Tries the whole name first, then, with AGluedStyles, the longest key that begins the name.
// "TimesNewRomanPS-BoldMT" becomes "timesnewromanpsboldmt", which begins with "times" (5),
// "timesnewroman" (13) and "timesnewromanps" (15); the last wins whatever the order of the table.
const TAlias* FindAlias(std::string_view AFamily, bool AGluedStyles = true) {
  const std::string key = Normalise(AFamily);
  for (const auto& a : Aliases())
    if (key == a.Key) return &a;
  if (!AGluedStyles) return nullptr;
  // Style names glued to the family: "TimesNewRomanPS-BoldMT", "Helvetica-Oblique".
  size_t best = 0;
  const TAlias* hit = nullptr;
  for (const auto& a : Aliases()) {
    const std::string_view k = a.Key;
    if (key.size() > k.size() && key.compare(0, k.size(), k) == 0 && k.size() > best) {
      best = k.size();
      hit = &a;
    }
  }
  return hit;
}

}  // namespace

std::vector<std::string> OsFontAliases(std::string_view AFamily) {
  if (const TAlias* a = FindAlias(AFamily)) return {a->Families.begin(), a->Families.end()};
  return {};
}

std::vector<std::string> OsFontMetricAliases(std::string_view AFamily, bool AGluedStyles) {
  // The row is chosen before MetricTwin is looked at: "Segoe UI" finds its row and still gives an
  // empty list here, while OsFontAliases returns Noto Sans and DejaVu Sans for it.
  if (const TAlias* a = FindAlias(AFamily, AGluedStyles); a && a->MetricTwin)
    return {a->Families.begin(), a->Families.end()};
  return {};
}

std::vector<std::string> OsCjkFamilies(std::string_view ACollection, bool ASerif) {
  struct TScript {
    const char* Collection;
    const char* Sans;
    const char* Serif;
  };
  static const TScript scripts[] = {{"GB1", "Noto Sans CJK SC", "Noto Serif CJK SC"},
                                    {"CNS1", "Noto Sans CJK TC", "Noto Serif CJK TC"},
                                    {"Japan1", "Noto Sans CJK JP", "Noto Serif CJK JP"},
                                    {"Korea1", "Noto Sans CJK KR", "Noto Serif CJK KR"}};
  for (const TScript& s : scripts) {
    if (ACollection != s.Collection) continue;
    std::vector<std::string> families;
    families.emplace_back(ASerif ? s.Serif : s.Sans);
    // The other style of the same script comes before the general fallbacks: "Japan1" with ASerif
    // gives Noto Serif CJK JP, Noto Sans CJK JP, WenQuanYi Micro Hei, Droid Sans Fallback.
    families.emplace_back(ASerif ? s.Sans : s.Serif);
    families.emplace_back("WenQuanYi Micro Hei");
    // Droid Sans Fallback has no Hangul.
    if (ACollection != "Korea1") families.emplace_back("Droid Sans Fallback");
    return families;
  }
  return {};
}
