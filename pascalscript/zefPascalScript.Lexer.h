// Script engine: the lexer, one pass from UTF-16 script text to tokens.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum TzpsTokenKind : uint8_t {
  ttEOF = 0,
  ttIdent,
  ttInteger,
  ttFloat,
  ttString,
  ttPlus,
  ttMinus,
  ttStar,
  ttSlash,
  ttAssign,
  ttEqual,
  ttNotEqual,
  ttLess,
  ttLessEq,
  ttGreater,
  ttGreaterEq,
  ttLParen,
  ttRParen,
  ttLBracket,
  ttRBracket,
  ttComma,
  ttSemicolon,
  ttColon,
  ttDot,
  ttDotDot,
  ttCaret,
  ttAt,
  kwAnd,
  kwArray,
  kwBegin,
  kwBreak,
  kwCase,
  kwConst,
  kwContinue,
  kwDiv,
  kwDo,
  kwDownto,
  kwElse,
  kwEnd,
  kwExcept,
  kwExit,
  kwFinally,
  kwFor,
  kwFunction,
  kwIf,
  kwIn,
  kwIs,
  kwMod,
  kwNil,
  kwNot,
  kwOf,
  kwOn,
  kwOr,
  kwOut,
  kwProcedure,
  kwProgram,
  kwRaise,
  kwRecord,
  kwRepeat,
  kwShl,
  kwShr,
  kwThen,
  kwTo,
  kwTry,
  kwType,
  kwUntil,
  kwUses,
  kwVar,
  kwWhile,
  kwXor,
  kwTrue,
  kwFalse,
  kwUnit,
  kwInterface,
  kwImplementation
};

constexpr int kZpsTokenKindCount = kwImplementation + 1;

struct TzpsToken {
  TzpsTokenKind Kind = ttEOF;
  // Identifier or keyword as written, number literal as written, decoded string value.
  std::u16string Text;
  int64_t IntValue = 0;
  double FloatValue = 0;
  int32_t Line = 0;  // 1-based
  int32_t Col = 0;   // 1-based, in UTF-16 code units
};

class TzpsLexer {
 public:
  explicit TzpsLexer(std::u16string_view source) : FSource(source) {}
  // The next token; ttEOF at the position after the text once it is used up.
  // Raises EzpsCompileError at the lexer's position.
  TzpsToken Next();
  // All tokens of the source, ending with exactly one ttEOF token.
  static std::vector<TzpsToken> Tokenize(std::u16string_view source);

 private:
  void SkipBlanks();
  [[noreturn]] void Fail(const std::string& message) const;
  void ReadIdentifier(TzpsToken& t);
  void ReadHex(TzpsToken& t);
  void ReadNumber(TzpsToken& t);
  void ReadString(TzpsToken& t);
  void ReadOperator(TzpsToken& t);
  char16_t At(size_t i) const { return i < FSource.size() ? FSource[i] : 0; }
  bool AtEnd() const { return FPos >= FSource.size(); }

  std::u16string_view FSource;  // the caller's text outlives the lexer
  size_t FPos = 0;              // zero-based index of the current unit
  int32_t FLine = 1;
  size_t FLineStart = 0;  // zero-based index of the first unit of the current line
};

// The message text of a token kind ("Dateiende", "Name", ":=", "begin", ...).
std::string ZpsTokenKindName(TzpsTokenKind kind);

// Whether the text is one identifier: a letter (any script) or "_", then letters,
// digits and "_".
bool ZpsIsValidName(std::u16string_view name);
