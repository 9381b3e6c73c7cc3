// The builder state and the number readers the value routines share.
#include "htmlviewer/layout/uHtmlViewerLayout.h"

#include <cmath>
#include <string>

#include "htmlviewer/layout/uHtmlViewerLayoutGeometry.h"
#include "platform/rtl/zefRtl.SysUtils.h"

namespace zef::html::layout::detail {

namespace {

// The trimmed text as ASCII; false when it holds anything else (no digit is beyond ASCII).
bool AsciiOf(std::u16string_view AText, std::string& AOut) {
  const std::u16string_view t = zef::html::detail::TrimmedView(AText);
  AOut.clear();
  AOut.reserve(t.size());
  for (const char16_t c : t) {
    if (c > 0x7F) return false;
    AOut.push_back(static_cast<char>(c));
  }
  return !AOut.empty();
}

}  // namespace

bool TryReadAttributeInteger(std::u16string_view AText, int32_t& AValue) {
  std::string s;
  return AsciiOf(AText, s) && TryStrToInt(s, AValue);
}

bool TryReadAttributeNumber(std::u16string_view AText, double& AValue) {
  std::string s;
  if (!AsciiOf(AText, s)) return false;
  // The reader takes "nan" and "inf" too; letters other than an exponent make no number here.
  for (const char c : s)
    if ((c >= 'a' && c <= 'z' && c != 'e') || (c >= 'A' && c <= 'Z' && c != 'E')) return false;
  double v = 0;
  if (!TryStrToFloat(s, v) || !std::isfinite(v)) return false;
  AValue = v;
  return true;
}

}  // namespace zef::html::layout::detail

void THtmlLayoutBuilderState::Reset() { *this = THtmlLayoutBuilderState(); }

const THtmlNode* THtmlLayoutBuilderState::KeepWrittenTree(const THtmlNode* ASource, const std::u16string& AHtml) {
  const THtmlNode* root = WrittenTrees.emplace_back(ParseHtmlTree(AHtml)).get();
  if (root) {
    // A source in a written tree itself goes after that tree's own source path.
    WrittenTreePaths[root] = TableKeyOf(ASource) + u"#";
  }
  return root;
}

std::u16string THtmlLayoutBuilderState::TableKeyOf(const THtmlNode* ATable) const {
  std::u16string path = HtmlNodePath(ATable);
  if (WrittenTreePaths.empty() || !ATable) return path;
  const THtmlNode* root = ATable;
  while (root->Parent) root = root->Parent;
  const auto it = WrittenTreePaths.find(root);
  return it == WrittenTreePaths.end() ? path : it->second + path;
}

void ResolveCellPaddingsAtWidth(THtmlLayoutCell& ACell, float AWidth) { ResolveCellPercentPaddings(ACell, AWidth); }

void ResolveBlockPaddingsAtWidth(THtmlLayoutBlock& ABlock, float AWidth) {
  ResolveBlockPercentPaddings(ABlock, AWidth);
}
