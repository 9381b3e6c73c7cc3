// Preparation of SVG texts before rendering: pure text transformations with regular expressions.
// A transformation whose expression reaches the engine's search limit gives its input back.
#include <charconv>
#include <cmath>
#include <map>
#include <utility>

#include "platform/rtl/zefRtl.RegularExpressions.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "ui/ribbon/zefRibbon.Glyphs.h"

namespace {

// Our own option bit beside the layer's: the dot also matches line breaks ("(?s)").
constexpr uint32_t kSingleLine = 1u << 16;
// Letter case is ignored throughout, so tags, attributes and hex digits match however they are
// written.
constexpr uint32_t kI = roIgnoreCase;
// For expressions that must run across several lines, such as a whole style or pattern element.
constexpr uint32_t kIS = roIgnoreCase | kSingleLine;

std::unique_ptr<TRegEx8> Compile(const std::string& APattern, uint32_t AOptions) {
  // The private bit becomes the "(?s)" prefix and is masked out of the options, because the regex
  // layer does not define it.
  return std::make_unique<TRegEx8>((AOptions & kSingleLine) ? "(?s)" + APattern : APattern, AOptions & ~kSingleLine);
}

// The fixed expressions, compiled once (main thread only).
const TRegEx8& Rx(const char* APattern, uint32_t AOptions) {
  // Keyed by pattern text and options together, so one text used with two option sets gets two
  // entries. Map nodes do not move, so the returned references stay valid while other expressions
  // are added.
  static std::map<std::pair<std::string, uint32_t>, std::unique_ptr<TRegEx8>> cache;
  // A new key starts with a null slot. If compiling throws, the slot stays null and the next call
  // compiles again.
  auto& slot = cache[{APattern, AOptions}];
  if (!slot) slot = Compile(APattern, AOptions);
  return *slot;
}

std::string Group(std::string_view AText, const std::vector<int64_t>& AGroups, int AIndex) {
  // The groups lie flat as start/end offset pairs with the whole match first: group 1 is at
  // entries 2 and 3. A group that is absent or took no part in the match gives an empty string.
  const size_t i = static_cast<size_t>(AIndex) * 2;
  if (i + 1 >= AGroups.size() || AGroups[i] < 0) return {};
  return std::string(AText.substr(static_cast<size_t>(AGroups[i]), static_cast<size_t>(AGroups[i + 1] - AGroups[i])));
}

// Every non-overlapping match, left to right, replaced by ARepl; with ATemplate "$1" and "$2"
// stand for the groups.
std::string ReplaceAll(const std::string& AText, const TRegEx8& ARx, std::string_view ARepl, bool ATemplate = false) {
  std::vector<int64_t> g;
  std::string out;
  // The next search starts at "at", while "copied" marks how much of the input has already reached
  // the output. They are kept apart so that text between matches is carried over exactly once.
  size_t at = 0, copied = 0;
  bool any = false;
  while (at <= AText.size() && ARx.Match(AText, at, g)) {
    any = true;
    const size_t s = static_cast<size_t>(g[0]), e = static_cast<size_t>(g[1]);
    out.append(AText, copied, s - copied);
    if (ATemplate) {
      for (size_t i = 0; i < ARepl.size(); ++i) {
        // Only "$" followed by 1 to 9 is a group reference; any other "$" is copied as it stands.
        if (ARepl[i] == '$' && i + 1 < ARepl.size() && ARepl[i + 1] >= '1' && ARepl[i + 1] <= '9') {
          out += Group(AText, g, ARepl[i + 1] - '0');
          ++i;
        } else {
          out += ARepl[i];
        }
      }
    } else {
      // Without the template flag the replacement is literal, so a "$" in a value taken from the
      // SVG is not expanded.
      out.append(ARepl);
    }
    copied = e;
    // An empty match does not move the search by itself. One character is copied and stepped over,
    // otherwise the loop would find the same place forever.
    if (e == s) {
      if (e >= AText.size()) break;
      out += AText[e];
      copied = e + 1;
      at = e + 1;
    } else {
      at = e;
    }
  }
  if (!any) return AText;
  out.append(AText, copied, std::string::npos);
  return out;
}

// For patterns built from class names and ids of the SVG at hand. They are compiled for this call
// and not cached, as the cache never drops entries and would grow with each new name.
std::string ReplaceAll(const std::string& AText, const std::string& APattern, uint32_t AOptions,
                       std::string_view ARepl) {
  return ReplaceAll(AText, *Compile(APattern, AOptions), ARepl);
}

// An ordered name/value map, names compared without letter case.
class TNameMap {
 public:
  // A repeated name keeps its place in the order and takes the new value, so the last rule for a
  // class wins.
  void Set(const std::string& AName, const std::string& AValue) {
    for (auto& e : FItems)
      if (SameText(e.first, AName)) {
        e.second = AValue;
        return;
      }
    FItems.emplace_back(AName, AValue);
  }
  // Empty means "not found"; callers test for that before using the value.
  std::string Get(const std::string& AName) const {
    for (const auto& e : FItems)
      if (SameText(e.first, AName)) return e.second;
    return {};
  }
  const std::vector<std::pair<std::string, std::string>>& Items() const { return FItems; }

 private:
  static bool SameText(const std::string& A, const std::string& B) { return LowerCase(A) == LowerCase(B); }
  std::vector<std::pair<std::string, std::string>> FItems;
};

// Empty parts are dropped, so "a  b" gives "a" and "b", and an empty text gives no parts. Stepping
// to e + 1 after the last part takes the position past the end and stops the loop.
std::vector<std::string> SplitAt(const std::string& AText, char ASep) {
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= AText.size()) {
    const size_t e = std::min(AText.find(ASep, at), AText.size());
    if (e > at) parts.push_back(AText.substr(at, e - at));
    at = e + 1;
  }
  return parts;
}

std::string FillAttr(const std::string& AValue) { return "fill=\"" + AValue + "\""; }
// Matches an attribute holding exactly this one class: for "a" it finds class="a" but not class="a
// b". The name is escaped so that it is taken literally.
std::string ClassAttrPattern(const std::string& AClass) { return "class=\"" + TRegEx8::Escape(AClass) + "\""; }

// The class fill and class pattern maps of the rules in AText.
void ReadClassRules(const std::string& AText, TNameMap& AFills, TNameMap& APatterns) {
  const TRegEx8& rule = Rx(R"(\.([A-Za-z0-9_-]+)\s*\{([^}]*)\})", kI);
  // "none" is accepted as a fill value too, so whoever needs a real colour must check for the
  // leading "#".
  const TRegEx8& fill = Rx(R"(fill:\s*(#[0-9A-Fa-f]{3,8}|none))", kI);
  const TRegEx8& url = Rx(R"(fill:\s*url\(#([^)]+)\))", kI);
  std::vector<int64_t> g, h;
  size_t at = 0;
  while (at <= AText.size() && rule.Match(AText, at, g)) {
    const std::string name = Group(AText, g, 1), decl = Group(AText, g, 2);
    // The two searches are independent, so a class may end up in both maps. Within one declaration
    // the first hit counts.
    if (fill.Match(decl, 0, h)) AFills.Set(name, Group(decl, h, 1));
    if (url.Match(decl, 0, h)) APatterns.Set(name, Group(decl, h, 1));
    at = std::max(static_cast<size_t>(g[1]), static_cast<size_t>(g[0]) + 1);
  }
}

// The pattern colour map: a pattern's own fill, else the first class inside it with a colour.
TNameMap ReadPatternColours(const std::string& AText, const TNameMap& AClassFills) {
  TNameMap colours;
  // The lazy body ends at the first closing tag, so two patterns in a row are read as two matches,
  // not one.
  const TRegEx8& pattern = Rx(R"~(<pattern\b[^>]*id="([^"]+)"[^>]*>(.*?)</pattern>)~", kIS);
  // Covers both notations, fill="#F00" as an attribute and fill:#F00 as a style.
  const TRegEx8& fill = Rx(R"(fill\s*[:=]\s*"?\s*(#[0-9A-Fa-f]{3,8}))", kI);
  const TRegEx8& cls = Rx(R"~(class="([^"]+)")~", kI);
  std::vector<int64_t> g, h;
  size_t at = 0;
  while (at <= AText.size() && pattern.Match(AText, at, g)) {
    const std::string id = Group(AText, g, 1), content = Group(AText, g, 2);
    std::string colour;
    if (fill.Match(content, 0, h)) colour = Group(content, h, 1);
    size_t c = 0;
    // Runs only while no colour is known, so a direct colour takes precedence over the classes.
    while (colour.empty() && c <= content.size() && cls.Match(content, c, h)) {
      for (const std::string& name : SplitAt(Group(content, h, 1), ' ')) {
        if (name.empty()) continue;
        const std::string v = AClassFills.Get(name);
        // A class filled with "none" is passed over and the search goes on to the next name.
        if (!v.empty() && v[0] == '#') {
          colour = v;
          break;
        }
      }
      c = std::max(static_cast<size_t>(h[1]), static_cast<size_t>(h[0]) + 1);
    }
    // A pattern without a colour gets no entry, which leaves references to it untouched later on.
    if (!colour.empty()) colours.Set(id, colour);
    at = std::max(static_cast<size_t>(g[1]), static_cast<size_t>(g[0]) + 1);
  }
  return colours;
}

// With id "p1" and colour "#F00", "fill: url(#p1)" becomes "fill:#F00".
std::string ReplaceStyleUrl(const std::string& AText, const std::string& AId, const std::string& AColour) {
  return ReplaceAll(AText, "fill:\\s*url\\(#" + TRegEx8::Escape(AId) + "\\)", kI, "fill:" + AColour);
}

// Handles both ways to refer to a pattern, the style form and the fill attribute.
std::string ReplacePatternUrls(std::string AText, const TNameMap& AColours) {
  for (const auto& [id, colour] : AColours.Items()) {
    AText = ReplaceStyleUrl(AText, id, colour);
    AText = ReplaceAll(AText, "fill=\"url\\(#" + TRegEx8::Escape(id) + "\\)\"", kI, FillAttr(colour));
  }
  return AText;
}

}  // namespace

// Writes red, green and blue and leaves out the alpha byte: 0xFF2F3B46 gives "#2F3B46".
std::string SvgHexColor(TAlphaColor AColor) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string out = "#";
  for (int shift : {16, 8, 0}) {
    const uint8_t b = static_cast<uint8_t>(AColor >> shift);
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

// Colour 0 means "do not recolour".
std::string ApplySvgGlyphColor(const std::string& ASvg, TAlphaColor AColor) {
  if (ASvg.empty() || AColor == 0) return ASvg;
  try {
    const std::string h = SvgHexColor(AColor);
    std::string s = ReplaceAll(ASvg, Rx("#2F3B46", kI), h);
    // Shapes without a fill of their own inherit the one on the svg tag. It is added only when no
    // svg tag has a fill yet: "<svg viewBox=..." becomes "<svg fill="#F00" viewBox=...".
    if (!Rx(R"(<svg\b[^>]*\bfill\s*=)", kI).IsMatch(s)) s = ReplaceAll(s, Rx(R"(<svg\b)", kI), "<svg " + FillAttr(h));
    return s;
  } catch (const ERegularExpressionError&) {
    return ASvg;
  }
}

std::string ApplySvgAccentColor(const std::string& ASvg, TAlphaColor AAccent) {
  if (ASvg.empty() || AAccent == 0) return ASvg;
  try {
    return ReplaceAll(ASvg, Rx("currentColor", kI), SvgHexColor(AAccent));
  } catch (const ERegularExpressionError&) {
    return ASvg;
  }
}

std::string CleanupSvgText(const std::string& ASvg) {
  if (ASvg.empty()) return ASvg;
  // The XML declaration has to go first: the DOCTYPE expression is anchored to the start of the
  // text and matches only once nothing but white space stands before it.
  static const std::pair<const char*, uint32_t> kSteps[] = {
      {R"(^\s*<\?xml\b[^>]*\?>\s*)", kIS},  {R"(^\s*<!DOCTYPE\b.*?>\s*)", kIS}, {R"(<title\b.*?</title>)", kIS},
      {R"(<desc\b.*?</desc>)", kIS},        {R"(\sxmlns:xlink="[^"]*")", kI},   {R"(\sxml:space="[^"]*")", kI},
      {R"(\sshape-rendering="[^"]*")", kI}, {R"(\stext-rendering="[^"]*")", kI}, {R"(\simage-rendering="[^"]*")", kI},
      {R"(\sdata-name="[^"]*")", kI}};
  try {
    std::string s = ASvg;
    // The steps work on a copy. If one of them throws, the results of the earlier ones are dropped
    // as well and the caller gets the untouched input.
    for (const auto& [pattern, options] : kSteps) s = ReplaceAll(s, Rx(pattern, options), "");
    return s;
  } catch (const ERegularExpressionError&) {
    return ASvg;
  }
}

std::string ScaleSvgStrokeWidths(const std::string& ASvg, float AFactor) {
  // The negated comparison also turns away NaN. A factor close to 1 returns the text as it is, so
  // numbers are not reformatted for nothing.
  if (ASvg.empty() || !(AFactor > 0) || std::abs(AFactor - 1.0f) < 0.001f) return ASvg;
  // Lowering only ASCII letters keeps the length, so every offset found in this copy is valid in
  // ASvg too.
  std::string lower = ASvg;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  static constexpr std::string_view kName = "stroke-width";
  std::string out;
  out.reserve(ASvg.size() + 32);
  size_t last = 0;
  size_t p = lower.find(kName);
  while (p != std::string::npos) {
    size_t i = p + kName.size();
    while (i < ASvg.size() && ASvg[i] == ' ') ++i;
    // Accepts the style form with ":" and the attribute form with "=". With factor 0.5,
    // stroke-width="3" becomes stroke-width="1.5"; quotes and units stay because only the digits
    // are replaced.
    if (i < ASvg.size() && (ASvg[i] == ':' || ASvg[i] == '=')) {
      ++i;
      while (i < ASvg.size() && (ASvg[i] == ' ' || ASvg[i] == '"' || ASvg[i] == '\'')) ++i;
      const size_t start = i;
      size_t end = start;
      while (end < ASvg.size() && (ASvg[end] == '.' || (ASvg[end] >= '0' && ASvg[end] <= '9'))) ++end;
      double v = 0;
      const auto r = std::from_chars(ASvg.data() + start, ASvg.data() + end, v);
      // The whole run must parse as one number. Something like "1.2.3" is left as written.
      if (end > start && r.ec == std::errc() && r.ptr == ASvg.data() + end) {
        out.append(ASvg, last, start - last);
        out += FormatFloat("0.###", v * AFactor);
        last = end;
      }
    }
    // Continues behind the rewritten number or, if nothing was rewritten, behind the characters
    // already examined, so the search always advances.
    p = lower.find(kName, std::max(last, i));
  }
  out.append(ASvg, last, std::string::npos);
  return out;
}

std::string InlineSvgClassFills(const std::string& ASvg) {
  try {
    TNameMap fills, patterns;
    // Both maps are read from the untouched input, because the steps below delete the style and
    // pattern elements they come from.
    ReadClassRules(ASvg, fills, patterns);
    const TNameMap colours = ReadPatternColours(ASvg, fills);
    std::string s = ASvg;
    // With the rule .a{fill:#F00}, class="a" becomes fill="#F00". A class that also has a pattern
    // is settled here, since its class attribute is then gone before the pattern loop.
    for (const auto& [cls, value] : fills.Items()) s = ReplaceAll(s, ClassAttrPattern(cls), kI, FillAttr(value));
    for (const auto& [cls, id] : patterns.Items()) {
      const std::string colour = colours.Get(id);
      if (!colour.empty()) s = ReplaceAll(s, ClassAttrPattern(cls), kI, FillAttr(colour));
    }
    // Must come before the patterns are removed, or fills would refer to ids that no longer exist.
    s = ReplacePatternUrls(s, colours);
    s = ReplaceAll(s, Rx(R"(<style\b.*?</style>)", kIS), "");
    s = ReplaceAll(s, Rx(R"(<pattern\b.*?</pattern>)", kIS), "");
    s = ReplaceAll(s, Rx(R"(\sxmlns:xlink="[^"]*")", kI), "");
    s = ReplaceAll(s, Rx(R"(\sdata-name="[^"]*")", kI), "");
    // Last, because the defs element is often empty only after the removals above.
    s = ReplaceAll(s, Rx(R"(<defs>\s*</defs>)", kIS), "");
    return s;
  } catch (const ERegularExpressionError&) {
    return ASvg;
  }
}

// Unlike the inlining, this keeps the style block and only puts plain colours in place of its
// pattern references, so InlineSvgClassFills can then read those classes as ordinary fills.
std::string ResolveSvgStyleBlock(const std::string& ASvg) {
  try {
    std::vector<int64_t> g;
    const bool found = Rx(R"(<style>(.*?)</style>)", kIS).Match(ASvg, 0, g);
    TNameMap fills, patterns;
    if (found) ReadClassRules(Group(ASvg, g, 1), fills, patterns);
    const TNameMap colours = ReadPatternColours(ASvg, fills);
    std::string s = ASvg;
    if (found) {
      std::string content = Group(ASvg, g, 1);
      for (const auto& [cls, id] : patterns.Items()) {
        const std::string colour = colours.Get(id);
        if (!colour.empty()) content = ReplaceStyleUrl(content, id, colour);
      }
      // The offsets in g were measured on ASvg, so the text is spliced from ASvg. This has to
      // happen before any replacement shifts positions.
      s = ASvg.substr(0, static_cast<size_t>(g[2])) + content + ASvg.substr(static_cast<size_t>(g[3]));
    }
    s = ReplacePatternUrls(s, colours);
    s = ReplaceAll(s, Rx(R"(<pattern\b.*?</pattern>)", kIS), "");
    // Keeps the two closing tags and drops everything between them.
    return ReplaceAll(s, Rx(R"((</style>).*?(</defs>))", kIS), "$1$2", true);
  } catch (const ERegularExpressionError&) {
    return ASvg;
  }
}
