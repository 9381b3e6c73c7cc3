// Form JavaScript: values, objects, the engine, lexer, parser and the tree-walking
// interpreter. Every string is UTF-16 (positions and lengths count code units).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/rtl/zefRtl.SysUtils.h"

class TjsObject;
class TjsEngine;
class TjsNode;
class TjsScope;

enum TjsKind : uint8_t { jkUndefined = 0, jkNull, jkBool, jkNumber, jkString, jkObject };

// A script value, copied freely; an object value refers to an engine-owned object.
struct TjsValue {
  TjsKind Kind = jkUndefined;
  bool B = false;
  double N = 0;
  std::u16string S;
  TjsObject* O = nullptr;

  static TjsValue Undef() { return {}; }
  static TjsValue Null();
  static TjsValue Num(double v);
  static TjsValue Str(std::u16string v);
  static TjsValue Bool(bool v);
  static TjsValue Obj(TjsObject* v);  // nil gives null

  bool IsUndef() const { return Kind == jkUndefined; }
  bool IsNullish() const { return Kind == jkUndefined || Kind == jkNull; }
  // Conversions; those of objects may run script code and raise EjsThrow.
  double ToNumber() const;
  std::u16string ToStr() const;
  bool ToBool() const;
  int32_t ToInt32() const;
  std::u16string TypeName() const;
};

using TjsNative = std::function<TjsValue(const TjsValue& AThis, const std::vector<TjsValue>& AArgs)>;
using TjsGetHook = std::function<bool(const std::u16string& AName, TjsValue& AValue)>;
using TjsSetHook = std::function<bool(const std::u16string& AName, const TjsValue& AValue)>;

// A script object: ordered named properties, optional elements (arrays), a prototype,
// an optional native or script body and optional host hooks. Owned by its engine.
class TjsObject {
 public:
  TjsObject(TjsEngine* AEngine, TjsObject* AProto, std::u16string AClass);
  virtual ~TjsObject();
  TjsObject(const TjsObject&) = delete;
  TjsObject& operator=(const TjsObject&) = delete;

  bool IsArray() const { return Items != nullptr; }
  bool IsCallable() const { return static_cast<bool>(Native) || FuncDef != nullptr; }
  bool GetOwn(const std::u16string& AName, TjsValue& AValue);
  TjsValue Get(const std::u16string& AName);
  // Raises the engine's memory RangeError when a write would pass the engine's budget.
  void Put(const std::u16string& AName, const TjsValue& AValue);
  bool Has(const std::u16string& AName);
  void Delete(const std::u16string& AName);
  std::vector<std::u16string> Keys() const;

  // Element list of arrays; writes go through these so that the engine's memory
  // budget sees every element.
  void SetItem(size_t AIndex, const TjsValue& AValue);
  void PushItem(const TjsValue& AValue);
  void SetItemCount(size_t ACount);

  TjsEngine* Engine;
  TjsObject* Proto;
  std::u16string ClassName;
  TjsNative Native;
  TjsNode* FuncDef = nullptr;  // owned by the engine's node list
  TjsScope* Closure = nullptr;  // owned by the engine's node list
  std::unique_ptr<std::vector<TjsValue>> Items;
  TjsValue Prim;
  std::u16string Flags;
  TjsGetHook OnGet;
  TjsSetHook OnSet;

 private:
  std::unordered_map<std::u16string, TjsValue> FProps;
  std::vector<std::u16string> FKeys;
};

// A script exception carrying the thrown value.
class EjsThrow : public Exception {
 public:
  static EjsThrow CreateValue(const TjsValue& AValue);
  TjsValue Value;

 private:
  EjsThrow(std::string AMessage, TjsValue AValue) : Exception(std::move(AMessage)), Value(std::move(AValue)) {}
};

// The string a native constructor receives as "this" under `new`: U+0000 and "new".
extern const std::u16string JsConstructSentinel;

// Number text of scripts: integral values below 1e21 with all their digits, others with the
// shortest digits that identify the double, ties rounded up.
std::u16string JsNumToStr(double AValue);
namespace zef::pdf::detail {
// The same text; AExactOnly takes the exact decimal path for every number (the reference the
// fast path is checked against).
std::string JsNumberText(double AValue, bool AExactOnly);
}  // namespace zef::pdf::detail
// Text to number; never fails, unreadable text gives NaN.
double JsStrToNum(const std::u16string& AText);

bool JsStrictEquals(const TjsValue& L, const TjsValue& R);

// Argument routines of the built-ins: argument I or undefined; an integer argument
// (undefined gives ADefault, NaN 0, clamped to +-2147483647, truncated).
TjsValue JsArg(const std::vector<TjsValue>& AArgs, size_t I);
int32_t JsArgInt(const TjsValue& V, int32_t ADefault);
// A native function stored on ATarget under its own name.
TjsObject* JsAddNative(TjsObject* ATarget, const std::u16string& AName, TjsNative ANative, int32_t ALength);
bool JsLooseEquals(const TjsValue& L, const TjsValue& R);

// Operator codes the parser stores in TjsNode.OpCode (texts stay in TjsNode.Op).
enum TjsOp : uint8_t {
  opNone = 0, opAdd, opSub, opMul, opDiv, opMod, opPow, opEq, opNe, opSeq, opSne, opLt, opGt,
  opLe, opGe, opBitAnd, opBitOr, opBitXor, opShl, opShr, opUshr, opIn, opInstanceof,
  opLogAnd, opLogOr, opNullish, opNot, opNeg, opPlus, opBitNot, opInc, opDec
};
// The code of an operator text ("+", "+=" gives opAdd, "instanceof", ...); opNone when unknown.
TjsOp JsOpCode(const std::u16string& AText);

// ---- Lexer ----

enum TjsTokKind : uint8_t { tkEof = 0, tkNum, tkStr, tkIdent, tkPunct, tkRegex };

struct TjsTok {
  TjsTokKind Kind = tkEof;
  std::u16string Text;
  double Num = 0;
  std::u16string Flags;
  bool NewlineBefore = false;
  int32_t Pos = 0;  // 1-based
};

class TjsLexer {
 public:
  explicit TjsLexer(std::u16string ASrc);
  // Raises EConvertError for a malformed number literal.
  TjsTok Next();

 private:
  bool RegexAllowed() const;
  std::u16string FSrc;
  int32_t FPos = 1;
  TjsTok FLast;
};

// ---- Syntax tree ----

enum TjsNodeKind : uint8_t {
  nkNum = 0, nkStr, nkIdent, nkThis, nkArray, nkObject, nkFunc, nkCall, nkNew, nkMember,
  nkUnary, nkUpdate, nkBinary, nkLogical, nkAssign, nkCond, nkSeq, nkRegex, nkVar, nkBlock,
  nkIf, nkFor, nkForIn, nkWhile, nkDoWhile, nkReturn, nkBreak, nkContinue, nkThrow, nkTry,
  nkSwitch, nkCase, nkExpr, nkEmpty, nkFuncDecl, nkProgram, nkTypeof, nkDelete, nkVoid, nkIn
};

class TjsNode {
 public:
  explicit TjsNode(TjsNodeKind AKind) : Kind(AKind) {}
  virtual ~TjsNode() = default;
  // Child I, or nil when there is none.
  TjsNode* K(int32_t I) const { return I >= 0 && static_cast<size_t>(I) < Kids.size() ? Kids[I] : nullptr; }

  TjsNodeKind Kind;
  std::u16string Op;
  double Num = 0;
  std::u16string Str;
  std::u16string Flags;
  bool Prefix = false;
  bool Computed = false;
  std::vector<std::u16string> Params;
  std::vector<TjsNode*> Kids;  // not owned
  std::vector<std::u16string> Hoisted;
  std::unique_ptr<std::vector<TjsNode*>> FuncDecls;  // function and program nodes only
  // Operator code resolved once by the parser, so the interpreter never compares texts.
  uint8_t OpCode = 0;
};

// A compact text form of a tree for tests and diagnostics: "(kind fields kids...)".
std::u16string JsDumpTree(const TjsNode* ANode);

class TjsParser {
 public:
  TjsParser(TjsEngine* AEngine, std::u16string ASrc);
  ~TjsParser();
  // Parses the whole text; raises EjsThrow (SyntaxError) or EConvertError.
  TjsNode* Program_();

 private:
  struct TDepth;
  void Advance();
  TjsNode* NewNode(TjsNodeKind AKind);
  bool IsPunct(const char16_t* S) const;
  bool IsKeyword(const char16_t* S) const;
  [[noreturn]] void Fail(const std::u16string& AMsg);
  void Expect(const char16_t* S);
  void Semicolon();
  void Declare(const std::u16string& AName);
  TjsNode* Statement();
  TjsNode* Block();
  TjsNode* VarDecl(bool ANoIn);
  TjsNode* FunctionExpr(bool AIsDecl);
  TjsNode* Expression(bool ANoIn);
  TjsNode* Assignment(bool ANoIn);
  TjsNode* Conditional(bool ANoIn);
  TjsNode* Binary(int32_t AMinPrec, bool ANoIn);
  int32_t BinaryPrec(const TjsTok& ATok, bool ANoIn) const;
  TjsNode* Unary();
  TjsNode* Postfix();
  TjsNode* CallMember(bool AAllowCall);
  TjsNode* Primary();
  void Arguments(TjsNode* ANode);
  TjsNode* ArrowBody(TjsNode* AFunc);

  std::unique_ptr<TjsLexer> FLex;
  TjsTok FTok;
  TjsEngine* FEngine;  // outlives the parser
  std::vector<TjsNode*> FFuncStack;
  int32_t FDepth = 0;
};

// ---- Interpreter ----

class TjsScope {
 public:
  explicit TjsScope(TjsScope* AParent);
  TjsScope* Find(const std::u16string& AName);

  std::unordered_map<std::u16string, TjsValue> Vars;
  TjsScope* Parent;
  TjsValue This;
};

enum TjsCompletion : uint8_t { ckNormal = 0, ckReturn, ckBreak, ckContinue };

class TjsRunner {
 public:
  explicit TjsRunner(TjsEngine* AEngine) : E(AEngine) {}
  TjsValue Invoke(TjsObject* F, const TjsValue& AThis, const std::vector<TjsValue>& AArgs);
  TjsValue RunProgram(TjsNode* AProg, const TjsValue& AThis);

  TjsValue Evaluate(TjsNode* ANode, TjsScope* AScope);
  TjsValue BinOp(uint8_t AOp, const TjsValue& L, const TjsValue& R);

 private:
  void Step();
  TjsScope* NewScope(TjsScope* AParent);
  void Hoist(TjsNode* ANode, TjsScope* AScope);
  TjsObject* MakeFunction(TjsNode* ANode, TjsScope* AScope);
  TjsCompletion Execute(TjsNode* ANode, TjsScope* AScope, TjsValue& AValue);
  TjsCompletion ExecuteList(TjsNode* ANode, size_t AFirst, TjsScope* AScope, TjsValue& AValue);
  TjsCompletion Loop(TjsNode* ANode, TjsScope* AScope, TjsValue& AValue);
  TjsCompletion ForIn(TjsNode* ANode, TjsScope* AScope, TjsValue& AValue);
  TjsCompletion Try(TjsNode* ANode, TjsScope* AScope, TjsValue& AValue);
  TjsCompletion Switch(TjsNode* ANode, TjsScope* AScope, TjsValue& AValue);
  TjsValue Lookup(const std::u16string& AName, TjsScope* AScope);
  void Assign(TjsNode* ATarget, const TjsValue& AValue, TjsScope* AScope);
  TjsValue CallExpr(TjsNode* ANode, TjsScope* AScope);
  TjsValue NewExpr(TjsNode* ANode, TjsScope* AScope);
  std::u16string MemberKey(TjsNode* ANode, TjsScope* AScope);
  void EvalArgs(TjsNode* ANode, TjsScope* AScope, std::vector<TjsValue>& AArgs);

  TjsEngine* E;  // outlives the runner
};

// One interpreter instance; owns every object, node and scope it creates.
class TjsEngine {
 public:
  // Bounds of one engine; scripts beyond them end with a RangeError or SyntaxError.
  static constexpr int64_t kDefaultMaxSteps = 2000000;
  // Objects, nodes, scopes, elements and stored strings together.
  static constexpr int64_t kDefaultMaxMemory = int64_t(256) << 20;
  // Longest string a script may build (code units).
  static constexpr size_t kMaxStringLength = size_t(1) << 24;
  // Native work of one evaluation (sort comparisons, JSON writes, replace and split
  // iterations); passing it ends the script like the step budget.
  static constexpr int64_t kDefaultMaxWork = 20000000;
  // Nested script calls, and nested conversions of arrays and objects.
  static constexpr int32_t kMaxCallDepth = 400;
  // Nesting of statements and expressions in the source.
  static constexpr int32_t kMaxParseDepth = 400;
  // Native stack one outermost evaluation may use, whatever the nesting is made of; on a
  // thread with less stack, half of what is left when the evaluation starts.
  static constexpr size_t kMaxStackBytes = size_t(4) << 20;

  TjsEngine();
  virtual ~TjsEngine();
  TjsEngine(const TjsEngine&) = delete;
  TjsEngine& operator=(const TjsEngine&) = delete;

  TjsObject* NewObject(const std::u16string& AClass);
  TjsObject* NewArray(const std::vector<TjsValue>& AItems);
  TjsObject* NewFunction(const std::u16string& AName, TjsNative ANative, int32_t ALength);
  TjsValue NewError(const std::u16string& AMessage, const std::u16string& AName);
  TjsObject* NewDate(double AMs);
  [[noreturn]] void Throw(const std::u16string& AMessage, const std::u16string& AName);

  TjsValue Eval(const std::u16string& ACode);
  TjsValue Eval(const std::u16string& ACode, const TjsValue& AThis);
  // Parses once; the tree belongs to the engine and may run any number of times.
  TjsNode* Compile(const std::u16string& ACode);
  TjsValue Run(TjsNode* AProgram, const TjsValue& AThis);
  TjsValue Call(const TjsValue& AFunc, const TjsValue& AThis, const std::vector<TjsValue>& AArgs);
  TjsValue GetProp(const TjsValue& ABase, const std::u16string& AName);
  void SetProp(const TjsValue& ABase, const std::u16string& AName, const TjsValue& AValue);
  void SetGlobal(const std::u16string& AName, const TjsValue& AValue);
  TjsValue GetGlobal(const std::u16string& AName);

  TjsObject* Global() const { return FGlobal; }
  const std::u16string& Output() const { return FOutput; }
  int64_t MaxSteps() const { return FMaxSteps; }
  void SetMaxSteps(int64_t v) { FMaxSteps = v; }
  int64_t Steps() const { return FSteps; }
  void SetMaxWork(int64_t v) { FMaxWork = v; }
  // Draws on the work budget; raises the step budget's RangeError when it is spent.
  void Work(int64_t AUnits);
  int64_t MaxMemory() const { return FMaxMemory; }
  void SetMaxMemory(int64_t v) { FMaxMemory = v; }
  int64_t MemoryUsed() const { return FMemory; }

  // Memory accounting: Charge raises the RangeError "Skript abgebrochen (zu viel Speicher)"
  // when the budget would be passed.
  void Charge(int64_t ABytes);
  void Release(int64_t ABytes) { FMemory -= ABytes; }
  static int64_t ValueBytes(const TjsValue& V) { return V.Kind == jkString ? int64_t(V.S.size()) * 2 : 0; }
  // A string result longer than kMaxStringLength raises the memory RangeError.
  void CheckStringLength(size_t ALength);

  // Guards native recursion (calls, conversions, parsing); see kMaxCallDepth.
  class TNest {
   public:
    explicit TNest(TjsEngine* AEngine);
    ~TNest() { --FEngine->FDepth; }
    TNest(const TNest&) = delete;
    TNest& operator=(const TNest&) = delete;

   private:
    TjsEngine* FEngine;
  };
  // True when the native stack of the running evaluation has grown past kMaxStackBytes.
  bool StackExhausted() const;
  bool Converting(const TjsObject* O) const;

 private:
  friend class TjsRunner;
  friend class TjsParser;
  friend class TjsObject;
  friend struct TjsValue;
  class TActive;
  void InitBuiltins();
  void InitObjectBuiltins();
  void InitArrayStringBuiltins();
  void InitNumberBuiltins();
  void InitGlobalBuiltins();
  void InitMathDateBuiltins();
  void InitRegExpBuiltins();
  void InitErrorBuiltins();
  void InitJsonBuiltins();
  void InitConsoleBuiltins();
  // A native constructor published as a global, with "prototype" when AProto is given.
  TjsObject* NewConstructor(const std::u16string& AName, TjsNative ANative, int32_t ALength, TjsObject* AProto);
  [[noreturn]] void ThrowDepth();

  std::vector<std::unique_ptr<TjsObject>> FObjects;
  std::vector<std::unique_ptr<TjsNode>> FNodes;
  std::vector<std::unique_ptr<TjsScope>> FScopes;
  TjsObject* FGlobal = nullptr;
  TjsScope* FGlobalScope = nullptr;
  TjsObject* FObjectProto = nullptr;
  TjsObject* FFunctionProto = nullptr;
  TjsObject* FArrayProto = nullptr;
  TjsObject* FStringProto = nullptr;
  TjsObject* FNumberProto = nullptr;
  TjsObject* FBoolProto = nullptr;
  TjsObject* FDateProto = nullptr;
  TjsObject* FRegExpProto = nullptr;
  TjsObject* FErrorProto = nullptr;
  int64_t FSteps = 0;
  int64_t FMaxSteps = kDefaultMaxSteps;
  int64_t FWork = 0;
  int64_t FMaxWork = kDefaultMaxWork;
  std::u16string FOutput;
  int64_t FMemory = 0;
  int64_t FMaxMemory = kDefaultMaxMemory;
  int32_t FDepth = 0;
  int32_t FActive = 0;  // running Eval and Call nesting
  uintptr_t FStackBase = 0;
  size_t FStackLimit = kMaxStackBytes;
  std::vector<const TjsObject*> FConverting;  // arrays and objects inside ToStr
};
