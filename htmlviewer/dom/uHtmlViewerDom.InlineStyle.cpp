// Single declarations of a style attribute, read and written without parsing CSS: every other
// declaration stays exactly as written.
#include "htmlviewer/dom/uHtmlViewerDom.h"

using zef::html::detail::TrimmedView;

namespace {

// Scans quotes and parentheses; calls `at` for every character outside quotes at depth 0 and
// stops when it answers true. Returns the position it stopped at, or the length.
template <class F>
size_t ScanTopLevel(std::u16string_view s, F&& at) {
  char16_t quote = 0;
  int depth = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    if (quote != 0) {
      if (c == quote && !(i > 0 && s[i - 1] == u'\\')) quote = 0;
      continue;
    }
    if (c == u'"' || c == u'\'') {
      quote = c;
    } else if (c == u'(') {
      ++depth;
    } else if (c == u')') {
      if (depth > 0) --depth;
    } else if (depth == 0 && at(c)) {
      return i;
    }
  }
  return s.size();
}

struct TStylePiece {
  std::u16string_view Text;
  bool Separated;  // followed by its ";"
};

std::vector<TStylePiece> SplitPieces(std::u16string_view s) {
  std::vector<TStylePiece> pieces;
  size_t start = 0;
  // Each ";" outside quotes and parentheses ends a piece; the state is neutral after one.
  for (;;) {
    const std::u16string_view rest = s.substr(start);
    const size_t semi = ScanTopLevel(rest, [](char16_t c) { return c == u';'; });
    if (semi == rest.size()) {
      pieces.push_back({rest, false});
      return pieces;
    }
    pieces.push_back({rest.substr(0, semi), true});
    start += semi + 1;
  }
}

// The piece's name-value colon, or npos.
size_t NameColon(std::u16string_view piece) {
  const size_t p = ScanTopLevel(piece, [](char16_t c) { return c == u':'; });
  return p == piece.size() ? std::u16string_view::npos : p;
}

bool NameMatches(std::u16string_view piece, size_t colon, std::u16string_view name) {
  return colon != std::u16string_view::npos && AsciiSameText(TrimmedView(piece.substr(0, colon)), name);
}

}  // namespace

bool TryGetInlineStyleProperty(std::u16string_view AStyle, std::u16string_view AName, std::u16string& AValue) {
  AValue.clear();
  bool found = false;
  for (const TStylePiece& p : SplitPieces(AStyle)) {
    const std::u16string_view piece = TrimmedView(p.Text);
    const size_t colon = NameColon(piece);
    if (!NameMatches(piece, colon, AName)) continue;
    AValue = TrimmedView(piece.substr(colon + 1));
    found = true;
  }
  if (!found) AValue.clear();
  return found;
}

std::u16string SetInlineStyleProperty(std::u16string_view AStyle, std::u16string_view AName,
                                      std::u16string_view AValue) {
  std::u16string result;
  bool replaced = false;
  for (const TStylePiece& p : SplitPieces(AStyle)) {
    const size_t colon = NameColon(p.Text);
    if (NameMatches(p.Text, colon, AName)) {
      if (replaced) continue;  // a duplicate goes
      replaced = true;
      if (AValue.empty()) continue;
      result.append(p.Text.substr(0, colon + 1));
      result.append(AValue);
    } else {
      result.append(p.Text);
    }
    if (p.Separated) result += u';';
  }
  if (!replaced && !AValue.empty()) {
    if (!result.empty() && result.back() != u';') result += u';';
    result.append(AName);
    result += u':';
    result.append(AValue);
  }
  return result;
}
