#include "htmlviewer/dom/uHtmlViewerFastText.h"

namespace {

bool SameAt(std::u16string_view text, size_t at, std::u16string_view sub) {
  for (size_t i = 0; i < sub.size(); ++i)
    if (AsciiLowerChar(text[at + i]) != AsciiLowerChar(sub[i])) return false;
  return true;
}

}  // namespace

bool AsciiSameText(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && SameAt(a, 0, b);
}

int AsciiIndexText(std::u16string_view s, std::initializer_list<std::u16string_view> list) {
  int i = 0;
  for (std::u16string_view e : list) {
    if (AsciiSameText(s, e)) return i;
    ++i;
  }
  return -1;
}

bool AsciiMatchText(std::u16string_view s, std::initializer_list<std::u16string_view> list) {
  return AsciiIndexText(s, list) >= 0;
}

int AsciiIndexText(std::u16string_view s, std::span<const std::u16string> list) {
  for (size_t i = 0; i < list.size(); ++i)
    if (AsciiSameText(s, list[i])) return static_cast<int>(i);
  return -1;
}

bool AsciiMatchText(std::u16string_view s, std::span<const std::u16string> list) {
  return AsciiIndexText(s, list) >= 0;
}

bool AsciiStartsText(std::u16string_view prefix, std::u16string_view text) {
  return text.size() >= prefix.size() && SameAt(text, 0, prefix);
}

bool AsciiEndsText(std::u16string_view suffix, std::u16string_view text) {
  return text.size() >= suffix.size() && SameAt(text, text.size() - suffix.size(), suffix);
}

size_t AsciiPosText(std::u16string_view sub, std::u16string_view text, size_t start) {
  if (sub.empty() || text.size() < sub.size() || start > text.size() - sub.size()) return kHtmlNoPosition;
  const char16_t first = AsciiLowerChar(sub[0]);
  for (size_t i = start; i + sub.size() <= text.size(); ++i)
    if (AsciiLowerChar(text[i]) == first && SameAt(text, i, sub)) return i;
  return kHtmlNoPosition;
}

bool AsciiContainsText(std::u16string_view text, std::u16string_view sub) {
  return AsciiPosText(sub, text, 0) != kHtmlNoPosition;
}

std::u16string ReplaceNbspReferences(std::u16string_view s) {
  size_t at = AsciiPosText(u"&nbsp;", s);
  if (at == kHtmlNoPosition) return std::u16string(s);
  std::u16string r;
  r.reserve(s.size());
  size_t from = 0;
  for (; at != kHtmlNoPosition; at = AsciiPosText(u"&nbsp;", s, from)) {
    r.append(s.substr(from, at - from));
    r += u'\u00A0';
    from = at + 6;
  }
  r.append(s.substr(from));
  return r;
}
