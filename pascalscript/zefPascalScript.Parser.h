// Script engine: the recursive-descent parser from tokens to a TzpsProgram.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pascalscript/zefPascalScript.Ast.h"
#include "pascalscript/zefPascalScript.Lexer.h"

// Deepest nesting of statements, expressions and types the parser accepts; every
// later walk of the tree (checker, interpreter, destruction) recurses as deep.
constexpr int32_t kZpsMaxNesting = 500;
// Most values one static type may build at once (nested arrays and records counted).
constexpr int64_t kZpsMaxStaticElements = 10000001;

class TzpsParser {
 public:
  // Tokenizes the whole source; lexer errors (EzpsCompileError) surface here.
  explicit TzpsParser(std::u16string_view source);
  ~TzpsParser();
  // The program, owned by the caller from now on. Raises EzpsCompileError at the first
  // syntax error; everything built so far is freed.
  std::unique_ptr<TzpsProgram> Parse();

 private:
  class TDepth;
  using TTerminators = uint64_t;  // bits over the keyword kinds

  const TzpsToken& Cur() const { return FTokens[FPos]; }
  const TzpsToken& Peek(size_t ahead) const;
  void Move() {
    if (FPos + 1 < FTokens.size()) ++FPos;
  }
  bool Accept(TzpsTokenKind kind);
  void Expect(TzpsTokenKind kind);
  std::u16string ExpectIdent();
  [[noreturn]] void Fail(const TzpsToken& at, const std::string& message) const;
  // Fails at the current token with a pattern whose %s is that token's text.
  [[noreturn]] void FailFound(const char* pattern) const;
  [[noreturn]] void FailExpected(TzpsTokenKind kind) const;
  [[noreturn]] void FailNesting() const;
  template <typename T>
  std::unique_ptr<T> Make(const TzpsToken& at) const;

  // Declarations and types.
  void AddBuiltinTypes();
  TzpsType* NewType(TzpsTypeKind kind);
  void ParseUses();
  void ParseConstSection(TzpsRoutine* routine);
  void ParseTypeSection();
  void ParseVarSection(std::vector<std::unique_ptr<TzpsVarDecl>>& target);
  void ParseRoutine();
  void ParseParams(TzpsRoutine& routine);
  TzpsType* ParseType();
  TzpsType* ParseArrayType();
  TzpsType* ParseRecordType();
  TzpsType* ParseEnumType();
  int64_t ParseIntConst();

  // Statements and expressions.
  std::unique_ptr<TzpsCompound> ParseBlock();
  std::unique_ptr<TzpsCompound> ParseStatementList(TTerminators terminators);
  bool IsTerminator(TTerminators terminators) const;
  TzpsStmtPtr ParseStatement();
  TzpsStmtPtr ParseIf();
  TzpsStmtPtr ParseFor();
  TzpsStmtPtr ParseCase();
  TzpsStmtPtr ParseTry();
  TzpsStmtPtr ParseSimpleStatement();
  using TOperand = TzpsExprPtr (TzpsParser::*)();
  using TClassify = bool (*)(TzpsTokenKind, TzpsBinaryOp&);
  TzpsExprPtr ParseBinaryLevel(TOperand operand, TClassify classify);
  TzpsExprPtr ParseExpression();
  TzpsExprPtr ParseSimpleExpression();
  TzpsExprPtr ParseTerm();
  TzpsExprPtr ParseFactor();
  TzpsExprPtr ParsePostfix();
  TzpsExprPtr ParsePrimary();
  TzpsExprPtr ParseLiteral();
  TzpsSetElement ParseSetElement();

  std::vector<TzpsToken> FTokens;
  size_t FPos = 0;
  std::unique_ptr<TzpsProgram> FProgram;
  std::unordered_map<std::u16string, TzpsType*> FTypes;  // lower-case name -> type of FProgram
  TzpsType* FIntType = nullptr;
  TzpsType* FVariantType = nullptr;
  int32_t FDepth = 0;
};

// A token as messages quote it: Dateiende, "name", 42, 'text', ";".
std::u16string ZpsTokenText(const TzpsToken& token);
