// ASCII text routines of the HTML units: A-Z folded only, never the locale, no allocation.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

// The one "no position" value of the HTML engine: positions are 0-based UTF-16 code units.
inline constexpr size_t kHtmlNoPosition = static_cast<size_t>(-1);

inline constexpr char16_t AsciiLowerChar(char16_t c) {
  return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
}

// A copy with A-Z folded.
inline std::u16string AsciiLowerText(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& c : out) c = AsciiLowerChar(c);
  return out;
}

// Equal after folding; the sizes first, as most comparisons of tag names end there.
inline bool AsciiSameText(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && AsciiLowerChar(a[i]) != AsciiLowerChar(b[i])) return false;
  return true;
}
// Index of the first entry equal to s after folding; -1 when none is.
int AsciiIndexText(std::u16string_view s, std::initializer_list<std::u16string_view> list);
bool AsciiMatchText(std::u16string_view s, std::initializer_list<std::u16string_view> list);
// The same over a list built at run time.
int AsciiIndexText(std::u16string_view s, std::span<const std::u16string> list);
bool AsciiMatchText(std::u16string_view s, std::span<const std::u16string> list);
bool AsciiStartsText(std::u16string_view prefix, std::u16string_view text);
bool AsciiEndsText(std::u16string_view suffix, std::u16string_view text);
// The first position at or after start where sub occurs after folding; kHtmlNoPosition when it
// does not, when sub is empty, or when start lies beyond the last place sub fits.
size_t AsciiPosText(std::u16string_view sub, std::u16string_view text, size_t start = 0);
bool AsciiContainsText(std::u16string_view text, std::u16string_view sub);
// The last position where sub occurs after folding; kHtmlNoPosition when it does not or sub is empty.
size_t AsciiLastPosText(std::u16string_view sub, std::u16string_view text);
// The last position where sub occurs as a case-insensitive regular expression finds it: A-Z folded,
// and U+017F and the Kelvin sign U+212A, which such a pattern takes for s and k, as s and k.
size_t PatternLastPosText(std::u16string_view sub, std::u16string_view text);
// std::u16string_view::find without folding, for long texts: the first position at or after
// start where sub occurs (start itself for an empty sub), kHtmlNoPosition when none.
size_t FindText(std::u16string_view text, std::u16string_view sub, size_t start = 0);
// The first position at or after start holding a or b; kHtmlNoPosition when none does.
size_t FindEitherUnit(std::u16string_view text, size_t start, char16_t a, char16_t b);
// The last position before end holding a or b; kHtmlNoPosition when none does.
size_t FindLastEitherUnit(std::u16string_view text, size_t end, char16_t a, char16_t b);
// The first position at or after start holding a surrogate (U+D800..U+DFFF), or kHtmlNoPosition.
size_t FindSurrogateUnit(std::u16string_view text, size_t start);
// A comment opened by the "<!--" at start, closed where the HTML tokenizer closes it: "<!-->" and
// "<!--->" are empty comments, "--!>" closes one as "-->" does, and "--" alone stays inside.
// BodyEnd is where its text ends and Next where the text after it begins; both kHtmlNoPosition
// when it runs to the end of the text.
struct THtmlCommentSpan {
  size_t BodyEnd;
  size_t Next;
};
THtmlCommentSpan HtmlCommentSpan(std::u16string_view text, size_t start);
// Every "&nbsp;" in any letter case as U+00A0: mail writes "&NBSP;", which no reference table has.
std::u16string ReplaceNbspReferences(std::u16string_view s);

// The mode a document's doctype (or its lack) puts it in, as an HTML parser decides: the tree
// builder and the style engine both take rules from it.
enum THtmlDocumentMode { hdmNoQuirks, hdmLimitedQuirks, hdmQuirks };
THtmlDocumentMode HtmlDocumentModeOf(std::u16string_view AHtml);
// Whether that mode is quirks mode.
bool IsQuirksModeHtml(std::u16string_view AHtml);
