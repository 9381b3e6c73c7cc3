#include "platform/os/zefOs.Fonts.h"

#include <cstdlib>

namespace {

struct TAlias {
  const char* Key;  // normalised: lower case, no spaces or hyphens
  std::vector<const char*> Families;
};

const std::vector<TAlias>& Aliases() {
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
      {"segoeui", {"Noto Sans", "DejaVu Sans"}},
      {"segoeuiemoji", {"Noto Color Emoji", "Symbola"}},
      {"segoeuisymbol", {"Symbola", "DejaVu Sans"}},
      {"tahoma", {"DejaVu Sans", "Noto Sans"}},
      {"consolas", {"DejaVu Sans Mono", "Liberation Mono"}},
      {"applecoloremoji", {"Noto Color Emoji", "Symbola"}},
      {"applesymbols", {"Symbola", "DejaVu Sans"}},
      {"yugothicui", {"Droid Sans Fallback", "WenQuanYi Micro Hei"}},
      {"microsoftyaheiui", {"Droid Sans Fallback", "WenQuanYi Micro Hei"}},
      {"malgungothic", {"WenQuanYi Micro Hei", "Droid Sans Fallback"}},  // Droid has no Hangul
      {"nirmalaui", {"Noto Sans Devanagari"}},
      {"leelawadeeui", {"Noto Sans Thai"}},
      {"laoui", {"Noto Sans Lao"}},
      {"myanmartext", {"Noto Sans Myanmar"}},
      {"khmerui", {"Noto Sans Khmer"}},
  };
  return table;
}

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
    if (h.size() > 1 && h.back() == '/') h.pop_back();
    folders.push_back(h + "/.local/share/fonts");
    folders.push_back(h + "/.fonts");
  }
  return folders;
}

std::vector<std::string> OsFontAliases(std::string_view AFamily) {
  const std::string key = Normalise(AFamily);
  for (const auto& a : Aliases())
    if (key == a.Key) return {a.Families.begin(), a.Families.end()};
  // Style names glued to the family: "TimesNewRomanPS-BoldMT", "Helvetica-Oblique".
  std::string best;
  const TAlias* hit = nullptr;
  for (const auto& a : Aliases()) {
    const std::string_view k = a.Key;
    if (key.size() > k.size() && key.compare(0, k.size(), k) == 0 && k.size() > best.size()) {
      best = a.Key;
      hit = &a;
    }
  }
  if (hit) return {hit->Families.begin(), hit->Families.end()};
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
    families.emplace_back(ASerif ? s.Sans : s.Serif);
    families.emplace_back("WenQuanYi Micro Hei");
    // Droid Sans Fallback has no Hangul.
    if (ACollection != "Korea1") families.emplace_back("Droid Sans Fallback");
    return families;
  }
  return {};
}
