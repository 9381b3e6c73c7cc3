// The statement executor's state of one run, shared by the statement and loop sources: every
// nested body appends to one residual text, so its cap holds for the run as a whole.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.h"

namespace zef::html::detail_exec {

struct TScriptCompletion {
  bool Failed = false;
  bool Returned = false;
  bool Break = false;
  bool Continue = false;
  bool Thrown = false;
  TSimpleEventValue ThrownValue;
  bool Any() const { return Failed || Returned || Break || Continue || Thrown; }
};

struct TScriptRun {
  const std::u16string& EventName;
  const THtmlViewerDomEventResult& EventResult;
  TSimpleEventEnvironment* Variables;
  int32_t& Budget;
  std::u16string& Out;
};

// Closes the scope it opened on every way out.
class TScriptScope {
 public:
  explicit TScriptScope(TSimpleEventEnvironment* AVariables) : FVariables(AVariables) {}
  ~TScriptScope() { Close(); }
  TScriptScope(const TScriptScope&) = delete;
  TScriptScope& operator=(const TScriptScope&) = delete;
  void Open() {
    if (!FOpen) FVariables->EnterBlock();
    FOpen = true;
  }
  void Close() {
    if (FOpen) FVariables->LeaveBlock();
    FOpen = false;
  }

 private:
  TSimpleEventEnvironment* FVariables;
  bool FOpen = false;
};

// Skips the string literal that opens at the 0-based index AIndex (backslash escapes); false,
// with AIndex at the end, when it does not close.
inline bool SkipScriptStringLiteral(std::u16string_view AText, size_t& AIndex) {
  const char16_t quote = AText[AIndex++];
  while (AIndex < AText.size()) {
    if (AText[AIndex] == u'\\') {
      AIndex += 2;
      continue;
    }
    if (AText[AIndex++] == quote) return true;
  }
  AIndex = AText.size();
  return false;
}

// The three bracket pairs counted apart, as the head and label scanners count them.
struct TScriptBracketCounts {
  int64_t Paren = 0, Square = 0, Brace = 0;
  bool Zero() const { return Paren == 0 && Square == 0 && Brace == 0; }
  // False once a count went negative.
  bool Step(char16_t c) {
    switch (c) {
      case u'(': ++Paren; break;
      case u')': --Paren; break;
      case u'[': ++Square; break;
      case u']': --Square; break;
      case u'{': ++Brace; break;
      case u'}': --Brace; break;
      default: break;
    }
    return Paren >= 0 && Square >= 0 && Brace >= 0;
  }
};

void RunScriptStatements(TScriptRun& ARun, const std::u16string& AText, int32_t ADepth, bool AEnterScope,
                         TScriptCompletion& ACompletion);
// The text with bound names replaced, appended to the run's residual text; false (and the run
// failed) past the cap, or for a name in its dead zone when ADeadZoneFails.
bool AppendScriptResidual(TScriptRun& ARun, std::u16string_view AText, bool ADeadZoneFails,
                          TScriptCompletion& ACompletion);
// A statement keyword: case-sensitive, not followed by an identifier character.
bool IsScriptStatementKeywordAt(std::u16string_view AText, size_t APos, std::u16string_view AKeyword);
// A whitespace character of the statement patterns.
inline bool IsScriptPatternSpace(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f';
}

// The loops, from their keyword at APos; ANext is the position after the statement.
void RunScriptForOrWhile(TScriptRun& ARun, const std::u16string& AText, size_t APos, bool AIsFor, int32_t ADepth,
                         TScriptCompletion& ACompletion, size_t& ANext);
void RunScriptDoWhile(TScriptRun& ARun, const std::u16string& AText, size_t APos, int32_t ADepth,
                      TScriptCompletion& ACompletion, size_t& ANext);

}  // namespace zef::html::detail_exec
