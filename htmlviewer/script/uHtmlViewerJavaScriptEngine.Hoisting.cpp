// Comments out of a listener body, the early check and hoisting of its declarations, and the
// predeclaration of a block's own let and const names when the block is entered.
#include <string>
#include <unordered_map>
#include <vector>

#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.Executor.h"
#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.Internal.h"
#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.h"

namespace zef::html::detail_hoisting {

using namespace html_script_common;

// The identifier that starts at the 0-based index i ends before the returned index.
size_t IdentifierEnd(std::u16string_view t, size_t i) {
  while (i < t.size() && IsScriptIdentChar(t[i])) ++i;
  return i;
}

bool AfterDot(std::u16string_view t, size_t i) {
  while (i > 0 && IsWhite(t[i - 1])) --i;
  return i > 0 && t[i - 1] == u'.';
}

// "let", "const" or "var" at the 0-based range [i, end) that declares something: not a member
// name, and not the head of a for loop for let and const.
bool IsDeclarationKeyword(std::u16string_view t, size_t i, size_t end, TSimpleEventBindingKind& AKind) {
  const std::u16string_view word = t.substr(i, end - i);
  if (SameAscii(word, u"let")) AKind = sebkLet;
  else if (SameAscii(word, u"const")) AKind = sebkConst;
  else if (SameAscii(word, u"var")) AKind = sebkVar;
  else return false;
  if (AfterDot(t, i)) return false;
  return AKind == sebkVar || !IsScriptForHeadStart(t, i + 1);
}

bool SkipStringLiteral(std::u16string_view t, size_t& i) { return zef::html::detail_exec::SkipScriptStringLiteral(t, i); }

// Walks the text outside string literals: AOnBrace(open) at every brace, AOnDeclaration(kind,
// name, end of the name) at every declaration keyword followed by a name. False when a callback
// says so or a string does not end.
template <class FBrace, class FDeclaration>
bool ScanScriptDeclarations(std::u16string_view t, FBrace&& AOnBrace, FDeclaration&& AOnDeclaration) {
  size_t i = 0;
  while (i < t.size()) {
    const char16_t c = t[i];
    if (IsQuote(c)) {
      if (!SkipStringLiteral(t, i)) return false;
      continue;
    }
    if (c == u'{' || c == u'}') {
      if (!AOnBrace(c == u'{')) return false;
      ++i;
      continue;
    }
    if (!IsScriptIdentStart(c)) {
      ++i;
      continue;
    }
    const size_t end = IdentifierEnd(t, i + 1);
    TSimpleEventBindingKind kind = sebkVar;
    const bool declaration = IsDeclarationKeyword(t, i, end, kind);
    i = end;
    if (!declaration) continue;
    while (i < t.size() && IsWhite(t[i])) ++i;
    if (i >= t.size() || !IsScriptIdentStart(t[i])) continue;
    const size_t nameEnd = IdentifierEnd(t, i + 1);
    if (!AOnDeclaration(kind, std::u16string(t.substr(i, nameEnd - i)), nameEnd)) return false;
    i = nameEnd;
  }
  return true;
}

// The early check's tables for all open brace levels at once, so that a var statement costs the
// same at any depth. Level L's var table holds the names declared with var since L opened.
class TDeclarationLevels {
 public:
  TDeclarationLevels() { Open(); }
  size_t Depth() const { return FOpenedAt.size(); }
  void Open() {
    FOpenedAt.push_back(++FClock);
    FKindStart.push_back(FKinds.size());
  }
  void Close() {
    for (size_t k = FKindStart.back(); k < FKinds.size(); ++k) FLevelsOf[FKinds[k].first].pop_back();
    FKinds.resize(FKindStart.back());
    FKindStart.pop_back();
    FOpenedAt.pop_back();
  }
  bool DeclareLexical(const std::u16string& AName, TSimpleEventBindingKind AKind) {
    std::vector<size_t>& levels = FLevelsOf[AName];
    if (!levels.empty() && levels.back() == Depth()) return false;
    const auto var = FVarSeen.find(AName);
    if (var != FVarSeen.end() && var->second > FOpenedAt.back()) return false;
    levels.push_back(Depth());
    FKinds.emplace_back(AName, AKind);
    return true;
  }
  bool DeclareVar(const std::u16string& AName) {
    const auto levels = FLevelsOf.find(AName);
    if (levels != FLevelsOf.end() && !levels->second.empty()) return false;
    auto [it, added] = FVarSeen.try_emplace(AName, 0);
    if (added) FVarNames.push_back(AName);
    it->second = ++FClock;
    return true;
  }
  // Only meaningful with the first level alone open.
  const std::vector<std::pair<std::u16string, TSimpleEventBindingKind>>& TopLexicals() const { return FKinds; }
  const std::vector<std::u16string>& VarNames() const { return FVarNames; }

 private:
  uint64_t FClock = 0;
  std::vector<uint64_t> FOpenedAt;
  std::vector<size_t> FKindStart;
  std::vector<std::pair<std::u16string, TSimpleEventBindingKind>> FKinds;
  std::unordered_map<std::u16string, std::vector<size_t>> FLevelsOf;
  std::unordered_map<std::u16string, uint64_t> FVarSeen;
  std::vector<std::u16string> FVarNames;
};

}  // namespace zef::html::detail_hoisting

using namespace zef::html::detail_hoisting;
using namespace html_script_common;

std::u16string StripScriptComments(const std::u16string& AText) {
  std::u16string out;
  out.reserve(AText.size());
  const size_t n = AText.size();
  size_t i = 0;
  while (i < n) {
    const char16_t c = AText[i];
    if (IsQuote(c)) {
      const size_t start = i;
      SkipStringLiteral(AText, i);
      out.append(AText, start, i - start);
    } else if (c == u'/' && i + 1 < n && AText[i + 1] == u'/') {
      i += 2;
      while (i < n && AText[i] != u'\n' && AText[i] != u'\r') ++i;
    } else if (c == u'/' && i + 1 < n && AText[i + 1] == u'*') {
      const size_t close = AText.find(u"*/", i + 2);
      i = close == std::u16string::npos ? n : close + 2;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

bool IsScriptForHeadStart(std::u16string_view AText, size_t APos) {
  if (APos < 1 || APos > AText.size() + 1) return false;
  size_t i = APos - 1;
  while (i > 0 && IsWhite(AText[i - 1])) --i;
  if (i == 0 || AText[i - 1] != u'(') return false;
  --i;
  while (i > 0 && IsWhite(AText[i - 1])) --i;
  const size_t end = i;
  while (i > 0 && IsScriptIdentChar(AText[i - 1])) --i;
  return SameAscii(AText.substr(i, end - i), u"for");
}

bool HoistScriptDeclarations(const std::u16string& AText, TSimpleEventEnvironment* AVariables) {
  if (!AVariables) return false;
  TDeclarationLevels levels;
  const std::u16string_view t = AText;
  const auto onBrace = [&](bool AOpen) {
    if (AOpen) levels.Open();
    else if (levels.Depth() == 1) return false;
    else levels.Close();
    return true;
  };
  const auto onDeclaration = [&](TSimpleEventBindingKind AKind, const std::u16string& AName, size_t ANameEnd) {
    if (AKind == sebkVar) return levels.DeclareVar(AName);
    if (AKind == sebkConst) {
      size_t k = ANameEnd;
      while (k < t.size() && IsWhite(t[k])) ++k;
      if (k >= t.size() || t[k] != u'=') return false;
    }
    return levels.DeclareLexical(AName, AKind);
  };
  if (!ScanScriptDeclarations(t, onBrace, onDeclaration) || levels.Depth() != 1) return false;
  for (const auto& [name, kind] : levels.TopLexicals())
    if (!AVariables->PredeclareBinding(name, kind)) return false;
  for (const std::u16string& name : levels.VarNames())
    if (!AVariables->PredeclareBinding(name, sebkVar)) return false;
  return true;
}

bool PredeclareScriptBlockBindings(const std::u16string& AText, TSimpleEventEnvironment* AVariables) {
  if (!AVariables) return false;
  int64_t depth = 0;
  const auto onBrace = [&](bool AOpen) {
    depth += AOpen ? 1 : -1;
    return depth >= 0;
  };
  const auto onDeclaration = [&](TSimpleEventBindingKind AKind, const std::u16string& AName, size_t) {
    return depth != 0 || AKind == sebkVar || AVariables->PredeclareBinding(AName, AKind);
  };
  return ScanScriptDeclarations(AText, onBrace, onDeclaration) && depth == 0;
}
