/*
 * Turns the script's token list into a program tree by recursive descent, one routine per grammar
 * construct and one token of lookahead in nearly all places. Parse seeds the type table with
 * built-in names, then reads declarations in any order and at last the optional main block;
 * statement routines call expression routines, which climb from relational operators down to
 * single operands. Types are owned by the program and shared by raw pointer through the name
 * table, while integer constants land in a program-wide table that later bounds can read, so a
 * name must be declared before a bound uses it. The first error throws a compile error with a
 * token's position, and a shared depth counter stops deep nesting before the native stack runs
 * out.
 */
#include "pascalscript/zefPascalScript.Parser.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// Maps a keyword to one bit of a 64-bit set, counted from kwAnd: kwAnd is bit 0, kwEnd bit 11,
// kwImplementation bit 47. It holds only for keyword kinds, since an earlier kind would give a
// negative shift, and a keyword enum grown beyond 64 entries would no longer fit.
constexpr uint64_t KeywordBit(TzpsTokenKind k) { return uint64_t{1} << (k - kwAnd); }

constexpr uint64_t kEndOnly = KeywordBit(kwEnd);

// One built-in kind with its spellings. The list must not be empty, because the first name becomes
// the type's display name.
struct TBuiltinGroup {
  TzpsTypeKind Kind;
  std::initializer_list<const char16_t*> Names;
};

// These words reach the parser as plain identifiers, so scripts can still use them as names. They
// act as directives just after a routine heading, where otherwise a keyword has to follow.
bool IsDirective(std::u16string_view s) {
  for (const char16_t* d : {u"forward", u"overload", u"inline", u"stdcall", u"register"})
    if (ZpsSameName(s, d)) return true;
  return false;
}

// Clamps to INT64_MAX on overflow, so an enormous nested array still fails the later size
// comparison instead of wrapping to a small count. It is meant for non-negative counts; a negative
// overflow would clamp to the same maximum.
int64_t SaturatingProduct(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_mul_overflow(a, b, &r)) return INT64_MAX;
  return r;
}

int64_t SaturatingSum(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_add_overflow(a, b, &r)) return INT64_MAX;
  return r;
}

}  // namespace

// Counts nesting levels for the parser's lifetime of one construct; left-deep chains
// (a + b + c, a.b.c) add a level per link because the tree grows as deep.
class TzpsParser::TDepth {
 public:
  // Takes one level at once. The destructor gives back every level this object added, so a routine
  // with several exits needs no bookkeeping of its own.
  explicit TDepth(TzpsParser& p) : FParser(p) { Add(); }
  ~TDepth() { FParser.FDepth -= FLevels; }
  void Add() {
    ++FParser.FDepth;
    ++FLevels;
    // Exactly kZpsMaxNesting levels are allowed; the next one fails.
    if (FParser.FDepth > kZpsMaxNesting) FParser.FailNesting();
  }

 private:
  TzpsParser& FParser;
  int32_t FLevels = 0;
};

// Renders a token for the "gefunden ..." part of messages: names and symbols in double quotes,
// strings in single quotes, numbers and the end of text bare.
std::u16string ZpsTokenText(const TzpsToken& token) {
  switch (token.Kind) {
    case ttEOF: return u"Dateiende";
    case ttIdent: return u"\"" + token.Text + u"\"";
    case ttInteger:
    case ttFloat: return token.Text;
    case ttString: return u"'" + token.Text + u"'";
    default: return u"\"" + Utf8ToUtf16(ZpsTokenKindName(token.Kind)) + u"\"";
  }
}

TzpsParser::TzpsParser(std::u16string_view source) : FTokens(TzpsLexer::Tokenize(source)) {}

TzpsParser::~TzpsParser() = default;

// Looking past the end yields the last token again. Because the lexer closes every list with
// ttEOF, the list is never empty and size() - 1 cannot wrap.
const TzpsToken& TzpsParser::Peek(size_t ahead) const {
  return FTokens[std::min(FPos + ahead, FTokens.size() - 1)];
}

bool TzpsParser::Accept(TzpsTokenKind kind) {
  if (Cur().Kind != kind) return false;
  Move();
  return true;
}

void TzpsParser::Expect(TzpsTokenKind kind) {
  if (Cur().Kind != kind) FailExpected(kind);
  Move();
}

// Returns the name as written; callers lower it when they need a lookup key. Keywords are refused
// here, so a member or variable cannot be called "end".
std::u16string TzpsParser::ExpectIdent() {
  if (Cur().Kind != ttIdent) FailFound("Name erwartet, gefunden %s.");
  std::u16string name = Cur().Text;
  Move();
  return name;
}

// The position comes from the given token rather than the current one, which lets callers point
// back at a declaration's name after its body has been read.
void TzpsParser::Fail(const TzpsToken& at, const std::string& message) const {
  throw EzpsCompileError(message, at.Line, at.Col);
}

// Out of line: the message building would widen the frames of the recursive routines.
[[gnu::noinline]] void TzpsParser::FailFound(const char* pattern) const {
  // The pattern must hold exactly one %s, which receives the current token's text.
  Fail(Cur(), Format(pattern, {Utf16ToUtf8(ZpsTokenText(Cur()))}));
}

[[gnu::noinline]] void TzpsParser::FailExpected(TzpsTokenKind kind) const {
  Fail(Cur(), Format("\"%s\" erwartet, gefunden %s.", {ZpsTokenKindName(kind), Utf16ToUtf8(ZpsTokenText(Cur()))}));
}

[[gnu::noinline]] void TzpsParser::FailNesting() const {
  Fail(Cur(), Format("Zu tiefe Verschachtelung (höchstens %d Ebenen).", {kZpsMaxNesting}));
}

// Creates a tree node that carries the token's position. Call it before Move when the current
// token is passed, so that the node points at its own operator or keyword and not at what follows.
template <typename T>
std::unique_ptr<T> TzpsParser::Make(const TzpsToken& at) const {
  auto n = std::make_unique<T>();
  n->Line = at.Line;
  n->Col = at.Col;
  return n;
}

// ---- Program and declarations ----

std::unique_ptr<TzpsProgram> TzpsParser::Parse() {
  FProgram = std::make_unique<TzpsProgram>();
  // The table holds plain pointers into a program's type list, so entries left from an earlier
  // program must go before the built-in types are added to the new one.
  FTypes.clear();
  AddBuiltinTypes();
  if (Accept(kwProgram)) {
    FProgram->Name = ExpectIdent();
    Expect(ttSemicolon);
  }
  // Each continue restarts the loop, so sections may repeat and mix freely; the default case
  // leaves the switch and then the loop.
  for (;;) {
    switch (Cur().Kind) {
      case kwUses: ParseUses(); continue;
      case kwConst: ParseConstSection(nullptr); continue;
      case kwType: ParseTypeSection(); continue;
      case kwVar: ParseVarSection(FProgram->Globals); continue;
      case kwProcedure:
      case kwFunction: ParseRoutine(); continue;
      default: break;
    }
    break;
  }
  // A script of declarations alone is accepted, and Main then stays unset. The dot after the final
  // "end" is optional, but any token after it is an error.
  if (Cur().Kind == kwBegin) {
    FProgram->Main = ParseBlock();
    Accept(ttDot);
  }
  if (Cur().Kind != ttEOF) FailFound("Unerwartet: %s.");
  return std::move(FProgram);
}

// The program owns the type. The returned pointer stays valid while the list grows, since growth
// moves the owning pointers and not the types themselves.
TzpsType* TzpsParser::NewType(TzpsTypeKind kind) {
  FProgram->Types.push_back(std::make_unique<TzpsType>(kind, std::u16string()));
  return FProgram->Types.back().get();
}

// All spellings in a group share one type object, so Integer, Byte and UInt64 are the very same
// type and carry the display name "Integer". The integer and variant types are also remembered for
// subranges and for parameters without a type.
void TzpsParser::AddBuiltinTypes() {
  static const TBuiltinGroup kGroups[] = {
      {ztInt,
       {u"Integer", u"Int64", u"Cardinal", u"LongInt", u"LongWord", u"Byte", u"Word", u"ShortInt",
        u"SmallInt", u"NativeInt", u"NativeUInt", u"UInt64", u"Int32", u"UInt32"}},
      {ztFloat, {u"Double", u"Single", u"Extended", u"Real"}},
      {ztCurr, {u"Currency"}},
      {ztString, {u"String", u"UnicodeString", u"AnsiString", u"WideString", u"ShortString"}},
      {ztChar, {u"Char", u"WideChar", u"AnsiChar"}},
      {ztBool, {u"Boolean", u"ByteBool", u"WordBool", u"LongBool"}},
      {ztDateTime, {u"TDateTime", u"TDate", u"TTime"}},
      {ztVariant, {u"Variant", u"OleVariant"}},
      {ztObject, {u"TObject"}},
  };
  for (const TBuiltinGroup& g : kGroups) {
    TzpsType* t = NewType(g.Kind);
    t->Name = *g.Names.begin();
    if (g.Kind == ztObject) t->ClassName = t->Name;
    for (const char16_t* n : g.Names) FTypes[ZpsLowerName(n)] = t;
    if (g.Kind == ztInt) FIntType = t;
    if (g.Kind == ztVariant) FVariantType = t;
  }
}

// Unit names, dotted ones included, are checked for syntax and then dropped; nothing about them
// enters the tree.
void TzpsParser::ParseUses() {
  Expect(kwUses);
  do {
    ExpectIdent();
    while (Accept(ttDot)) ExpectIdent();
  } while (Accept(ttComma));
  Expect(ttSemicolon);
}

// A constant takes one of two forms. An untyped global literal, with or without a minus sign, goes
// into Consts, where ParseIntConst finds it for array bounds. Typed constants, local constants and
// computed ones such as 2 + 3 become variable declarations with an initial value, so they cannot
// serve as bounds. A null routine means global scope.
void TzpsParser::ParseConstSection(TzpsRoutine* routine) {
  Expect(kwConst);
  while (Cur().Kind == ttIdent) {
    const TzpsToken nameTok = Cur();
    std::u16string name = ExpectIdent();
    auto decl = Make<TzpsVarDecl>(nameTok);
    decl->Name = name;
    if (Accept(ttColon)) {
      decl->VarType = ParseType();
      Expect(ttEqual);
      decl->Init = ParseExpression();
    } else {
      Expect(ttEqual);
      TzpsExprPtr expr = ParseExpression();
      bool literal = false;
      TzpsValue value;
      if (expr->NodeKind == nkLiteral) {
        literal = true;
        value = static_cast<TzpsLiteral&>(*expr).Value;
      } else if (expr->NodeKind == nkUnary) {
        auto& u = static_cast<TzpsUnaryExpr&>(*expr);
        if (u.Op == uoNeg && u.Operand->NodeKind == nkLiteral) {
          value = static_cast<TzpsLiteral&>(*u.Operand).Value;
          // Negating in unsigned arithmetic keeps the smallest int64 defined: it wraps to itself,
          // where a signed negation would overflow.
          if (value.Kind == zkInt) value.I = static_cast<int64_t>(0 - static_cast<uint64_t>(value.I));
          else if (value.Kind == zkFloat) value.F = -value.F;
          else Fail(nameTok, "Konstante: Vorzeichen nur vor Zahlen.");
          literal = true;
        }
      }
      if (literal && routine) {
        auto lit = Make<TzpsLiteral>(nameTok);
        lit->Value = std::move(value);
        decl->Init = std::move(lit);
      } else if (literal) {
        // Enum members live in the same table, so a constant that repeats a member's name is
        // rejected as well.
        if (!FProgram->Consts.emplace(ZpsLowerName(name), std::move(value)).second)
          Fail(nameTok, Format("Konstante %s ist doppelt.", {Utf16ToUtf8(name)}));
        // Dropping the declaration keeps the constant from also being stored as a global variable
        // below.
        decl.reset();
      } else {
        decl->Init = std::move(expr);
      }
    }
    if (decl) (routine ? routine->Locals : FProgram->Globals).push_back(std::move(decl));
    Expect(ttSemicolon);
  }
}

void TzpsParser::ParseTypeSection() {
  Expect(kwType);
  while (Cur().Kind == ttIdent) {
    const TzpsToken nameTok = Cur();
    std::u16string name = ExpectIdent();
    Expect(ttEqual);
    std::u16string key = ZpsLowerName(name);
    // The table also holds built-in names and class names met earlier, so a variable of type TFoo
    // makes a later "type TFoo = ..." fail.
    if (FTypes.count(key)) Fail(nameTok, Format("Typ %s ist bereits deklariert.", {Utf16ToUtf8(name)}));
    TzpsType* t = ParseType();
    // The denoter named the type being declared, which made it a host class meanwhile.
    if (FTypes.count(key))
      Fail(nameTok, Format("Typ %s kann sich nicht selbst enthalten.", {Utf16ToUtf8(name)}));
    // A plain alias gets the existing type object back, already named, and keeps that name: after
    // TCount = Integer the type still calls itself Integer. Only a freshly built type takes the
    // declared name.
    if (t->Name.empty()) t->Name = name;
    FTypes.emplace(std::move(key), t);
    Expect(ttSemicolon);
  }
}

// Appends one declaration per name to the target, which is either the program's globals or a
// routine's locals. Names in one group share the same type object.
void TzpsParser::ParseVarSection(std::vector<std::unique_ptr<TzpsVarDecl>>& target) {
  Expect(kwVar);
  while (Cur().Kind == ttIdent) {
    std::vector<TzpsToken> names;
    for (;;) {
      if (Cur().Kind != ttIdent) Fail(Cur(), "Variablenname erwartet.");
      names.push_back(Cur());
      Move();
      if (!Accept(ttComma)) break;
    }
    Expect(ttColon);
    TzpsType* type = ParseType();
    TzpsExprPtr init;
    if (Accept(ttEqual)) {
      if (names.size() > 1) Fail(Cur(), "Startwert nur für eine einzelne Variable.");
      init = ParseExpression();
    }
    for (const TzpsToken& n : names) {
      auto decl = Make<TzpsVarDecl>(n);
      decl->Name = n.Text;
      decl->VarType = type;
      // Moving inside the loop is sound because an initial value is allowed for a single name
      // only; with several names it is null from the start.
      decl->Init = std::move(init);
      target.push_back(std::move(decl));
    }
    Expect(ttSemicolon);
  }
}

// Reads heading, directives, local sections and body. The routine joins the program once its body
// is complete, and calls are kept as plain names, so recursion and calls to later routines parse
// without a lookup.
void TzpsParser::ParseRoutine() {
  const TzpsToken kwTok = Cur();
  auto routine = Make<TzpsRoutine>(kwTok);
  routine->IsFunction = kwTok.Kind == kwFunction;
  Move();
  routine->Name = ExpectIdent();
  if (Cur().Kind == ttDot) Fail(Cur(), "Methoden von Klassen können im Skript nicht deklariert werden.");
  ParseParams(*routine);
  if (routine->IsFunction) {
    Expect(ttColon);
    routine->ResultType = ParseType();
  }
  Expect(ttSemicolon);
  // Directives other than forward are consumed without leaving a mark on the routine.
  while (Cur().Kind == ttIdent && IsDirective(Cur().Text)) {
    bool forward = ZpsSameName(Cur().Text, u"forward");
    Move();
    Expect(ttSemicolon);
    // The full declaration that follows is the only one kept.
    if (forward) return;
  }
  // This check has to follow the directive loop: a forward heading returns before it and is never
  // registered, so the full declaration does not count as a duplicate.
  if (FProgram->FindRoutine(routine->Name) >= 0)
    Fail(kwTok, Format("Routine %s ist doppelt (Überladen wird nicht unterstützt).", {Utf16ToUtf8(routine->Name)}));
  for (;;) {
    switch (Cur().Kind) {
      case kwConst: ParseConstSection(routine.get()); continue;
      // Types declared inside a routine enter the same table as global ones, so they stay visible
      // to later code and their names cannot be declared again.
      case kwType: ParseTypeSection(); continue;
      case kwVar: ParseVarSection(routine->Locals); continue;
      case kwProcedure:
      case kwFunction: Fail(Cur(), "Verschachtelte Routinen werden nicht unterstützt.");
      default: break;
    }
    break;
  }
  routine->Body = ParseBlock();
  Expect(ttSemicolon);
  FProgram->Routines.push_back(std::move(routine));
}

// The list is optional, and "()" equals leaving it out. Each group shares one mode, type and
// default rule; a semicolon demands another group after it.
void TzpsParser::ParseParams(TzpsRoutine& routine) {
  if (!Accept(ttLParen)) return;
  if (Accept(ttRParen)) return;
  for (;;) {
    TzpsParamMode mode = pmValue;
    if (Accept(kwVar)) mode = pmVar;
    else if (Accept(kwConst)) mode = pmConst;
    else if (Accept(kwOut)) mode = pmOut;
    std::vector<std::u16string> names;
    do names.push_back(ExpectIdent());
    while (Accept(ttComma));
    // A parameter without a type is treated as Variant.
    TzpsType* type = Accept(ttColon) ? ParseType() : FVariantType;
    TzpsExprPtr def;
    if (Accept(ttEqual)) {
      if (mode == pmVar || mode == pmOut) Fail(Cur(), "var/out-Parameter können keinen Standardwert haben.");
      def = ParseExpression();
      if (names.size() > 1) Fail(Cur(), "Standardwert nur für einen einzelnen Parameter.");
    }
    for (std::u16string& n : names) {
      TzpsParam p;
      p.Name = std::move(n);
      p.ParamType = type;
      p.Mode = mode;
      // At most one name exists when a default was given, so the move hands it over once and
      // otherwise passes null.
      p.Default = std::move(def);
      routine.Params.push_back(std::move(p));
    }
    if (Accept(ttSemicolon)) continue;
    Expect(ttRParen);
    return;
  }
}

// Returns a type the program owns, either shared or new. A known type name wins over everything
// else; then a ".." after the name marks a subrange with a constant as its lower bound. Subrange
// bounds are read for syntax and dropped, so 0..9 is simply the integer type.
TzpsType* TzpsParser::ParseType() {
  TDepth depth(*this);
  const TzpsToken& tok = Cur();
  switch (tok.Kind) {
    case ttIdent: {
      auto it = FTypes.find(ZpsLowerName(tok.Text));
      if (it != FTypes.end()) {
        Move();
        return it->second;
      }
      if (Peek(1).Kind == ttDotDot) {
        ParseIntConst();
        Expect(ttDotDot);
        ParseIntConst();
        return FIntType;
      }
      // An unknown name is a host class; the checker judges it later.
      TzpsType* t = NewType(ztObject);
      t->Name = tok.Text;
      t->ClassName = tok.Text;
      // Registering the name makes later mentions share this one object and lets ParseTypeSection
      // notice a type that names itself.
      FTypes.emplace(ZpsLowerName(tok.Text), t);
      Move();
      return t;
    }
    case ttInteger:
    case ttMinus:
      ParseIntConst();
      Expect(ttDotDot);
      ParseIntConst();
      return FIntType;
    case ttLParen: return ParseEnumType();
    case kwArray: return ParseArrayType();
    case kwRecord: return ParseRecordType();
    default: FailFound("Typ erwartet, gefunden %s.");
  }
}

// An enum is a separate integer type whose members become global constants counted from 0: (Red,
// Green, Blue) stores 0, 1 and 2. The type itself keeps no list of its members.
TzpsType* TzpsParser::ParseEnumType() {
  const TzpsToken parenTok = Cur();
  Expect(ttLParen);
  TzpsType* t = NewType(ztInt);
  int64_t ordinal = 0;
  do {
    std::u16string name = ExpectIdent();
    if (!FProgram->Consts.emplace(ZpsLowerName(name), TzpsValue::FromInt(ordinal++)).second)
      Fail(parenTok, Format("%s ist bereits deklariert.", {Utf16ToUtf8(name)}));
  } while (Accept(ttComma));
  Expect(ttRParen);
  return t;
}

TzpsType* TzpsParser::ParseArrayType() {
  const TzpsToken arrayTok = Cur();
  Expect(kwArray);
  TzpsType* t = NewType(ztArray);
  if (Accept(ttLBracket)) {
    int64_t low = ParseIntConst();
    Expect(ttDotDot);
    int64_t high = ParseIntConst();
    Expect(ttRBracket);
    if (high < low) Fail(arrayTok, "Obere Grenze kleiner als untere.");
    // The difference is taken in 128 bits because extreme bounds would overflow int64. Once this
    // passes, high - low + 1 is at most kZpsMaxStaticElements, which makes the plain 64-bit
    // arithmetic below sound.
    if (static_cast<__int128>(high) - low > kZpsMaxStaticElements - 1)
      Fail(arrayTok, "Statisches Array zu groß.");
    t->IsStatic = true;
    t->StaticLow = low;
    t->StaticHigh = high;
  }
  Expect(kwOf);
  t->ElemType = ParseType();
  // The count is one for the array itself plus all values of its elements. With an element count
  // of 1, array[0..9] gives 1 + 10 * 1 = 11, and the check compares 10. Ten such rows give 1 + 10
  // * 11 = 111. Dynamic arrays skip this and keep their initial count.
  if (t->IsStatic) {
    // Nested static arrays and records are built at once: bound all their values.
    t->ValueCount = SaturatingSum(
        1, SaturatingProduct(t->StaticHigh - t->StaticLow + 1, t->ElemType->ValueCount));
    if (t->ValueCount - 1 > kZpsMaxStaticElements) Fail(arrayTok, "Statisches Array zu groß.");
  }
  return t;
}

TzpsType* TzpsParser::ParseRecordType() {
  const TzpsToken recordTok = Cur();
  Expect(kwRecord);
  TzpsType* t = NewType(ztRecord);
  std::unordered_set<std::u16string> seen;
  // Starts at one for the record itself, which the final check subtracts again; two fields of
  // count 1 make 3, and 2 is compared with the limit.
  int64_t count = 1;
  while (Cur().Kind == ttIdent) {
    std::vector<std::u16string> names;
    do names.push_back(ExpectIdent());
    while (Accept(ttComma));
    Expect(ttColon);
    TzpsType* fieldType = ParseType();
    for (std::u16string& n : names) {
      if (!seen.insert(ZpsLowerName(n)).second) Fail(recordTok, Format("Feld %s ist doppelt.", {Utf16ToUtf8(n)}));
      count = SaturatingSum(count, fieldType->ValueCount);
      // The name is moved out last, after the duplicate check and its message have used it.
      t->Fields.push_back({std::move(n), fieldType});
    }
    // The semicolon before "end" is optional, so a missing one ends the field list and Expect
    // reports anything else.
    if (!Accept(ttSemicolon)) break;
  }
  Expect(kwEnd);
  t->ValueCount = count;
  if (count - 1 > kZpsMaxStaticElements) Fail(recordTok, "Statisches Array zu groß.");
  return t;
}

// Accepts an integer, a named integer constant or a string of one UTF-16 unit, which counts as its
// code: 'A' is 65. A minus may precede each of them, but arithmetic is not evaluated here. Names
// must already be in Consts, so typed and local constants are refused.
int64_t TzpsParser::ParseIntConst() {
  bool neg = Accept(ttMinus);
  const TzpsToken& tok = Cur();
  int64_t v = 0;
  bool ok = false;
  if (tok.Kind == ttInteger) {
    v = tok.IntValue;
    ok = true;
  } else if (tok.Kind == ttIdent) {
    auto it = FProgram->Consts.find(ZpsLowerName(tok.Text));
    if (it != FProgram->Consts.end() && it->second.Kind == zkInt) {
      v = it->second.I;
      ok = true;
    }
  } else if (tok.Kind == ttString && tok.Text.size() == 1) {
    v = tok.Text[0];
    ok = true;
  }
  if (!ok) FailFound("Ganzzahlige Konstante erwartet, gefunden %s.");
  Move();
  return neg ? static_cast<int64_t>(0 - static_cast<uint64_t>(v)) : v;
}

// ---- Statements ----

std::unique_ptr<TzpsCompound> TzpsParser::ParseBlock() {
  const TzpsToken beginTok = Cur();
  Expect(kwBegin);
  auto block = ParseStatementList(kEndOnly);
  // The list took its position from the first token inside the block; a block should point at its
  // "begin".
  block->Line = beginTok.Line;
  block->Col = beginTok.Col;
  Expect(kwEnd);
  return block;
}

bool TzpsParser::IsTerminator(TTerminators terminators) const {
  TzpsTokenKind k = Cur().Kind;
  // The kwAnd test must come first, because KeywordBit is undefined for symbols. The end of text
  // stops every list, so an unclosed block ends its loop and the caller's Expect reports the
  // absent keyword.
  return k == ttEOF || (k >= kwAnd && (terminators & KeywordBit(k)) != 0);
}

// Reads statements up to a terminator and leaves that token for the caller. Extra semicolons are
// skipped and add no node.
std::unique_ptr<TzpsCompound> TzpsParser::ParseStatementList(TTerminators terminators) {
  auto list = Make<TzpsCompound>(Cur());
  while (!IsTerminator(terminators)) {
    if (Accept(ttSemicolon)) continue;
    list->Stmts.push_back(ParseStatement());
    // The last statement needs no semicolon. This check also prevents an endless loop: on a
    // misplaced "else" ParseStatement consumes nothing, and Expect then fails.
    if (!IsTerminator(terminators)) Expect(ttSemicolon);
  }
  return list;
}

TzpsStmtPtr TzpsParser::ParseStatement() {
  TDepth depth(*this);
  const TzpsToken& tok = Cur();
  switch (tok.Kind) {
    // An empty statement: the token stays unread for the enclosing construct, as in "if a then
    // else b" or "while a do;".
    case ttSemicolon:
    case kwElse:
    case kwEnd:
    case kwExcept:
    case kwFinally:
    case kwUntil: return Make<TzpsCompound>(tok);
    case kwBegin: return ParseBlock();
    case kwBreak: {
      auto s = Make<TzpsBreak>(tok);
      Move();
      return s;
    }
    case kwContinue: {
      auto s = Make<TzpsContinue>(tok);
      Move();
      return s;
    }
    case kwIf: return ParseIf();
    case kwWhile: {
      auto s = Make<TzpsWhile>(tok);
      Move();
      s->Cond = ParseExpression();
      Expect(kwDo);
      s->Body = ParseStatement();
      return s;
    }
    case kwRepeat: {
      auto s = Make<TzpsRepeat>(tok);
      Move();
      // A repeat body is a list in its own right, so it needs no begin and end.
      s->Body = ParseStatementList(KeywordBit(kwUntil));
      Expect(kwUntil);
      s->Cond = ParseExpression();
      return s;
    }
    case kwFor: return ParseFor();
    case kwCase: return ParseCase();
    case kwTry: return ParseTry();
    case kwRaise: {
      auto s = Make<TzpsRaise>(tok);
      Move();
      switch (Cur().Kind) {
        case ttSemicolon:
        case kwEnd:
        case kwElse:
        case kwUntil:
        case kwExcept:
        case kwFinally: break;  // a bare raise re-raises
        default: s->Expr = ParseExpression();
      }
      return s;
    }
    case kwExit: {
      auto s = Make<TzpsExit>(tok);
      Move();
      // Both "exit" and "exit()" leave the value unset; with exit(5) the first Accept takes the
      // parenthesis and the expression is read.
      if (Accept(ttLParen) && !Accept(ttRParen)) {
        s->Value = ParseExpression();
        Expect(ttRParen);
      }
      return s;
    }
    default: return ParseSimpleStatement();
  }
}

TzpsStmtPtr TzpsParser::ParseIf() {
  auto s = Make<TzpsIf>(Cur());
  Expect(kwIf);
  s->Cond = ParseExpression();
  Expect(kwThen);
  s->ThenStmt = ParseStatement();
  // An "else" belongs to the nearest open "if", because the inner ParseStatement has already had
  // its chance to take it.
  if (Accept(kwElse)) s->ElseStmt = ParseStatement();
  return s;
}

TzpsStmtPtr TzpsParser::ParseFor() {
  const TzpsToken forTok = Cur();
  Expect(kwFor);
  const TzpsToken varTok = Cur();
  auto var = Make<TzpsIdentExpr>(varTok);
  var->Name = ExpectIdent();
  // The word after the loop variable picks the form: "in" walks a collection, anything else must
  // be ":=" with a counted range.
  if (Accept(kwIn)) {
    auto s = Make<TzpsForIn>(forTok);
    s->Variable = std::move(var);
    s->Collection = ParseExpression();
    Expect(kwDo);
    s->Body = ParseStatement();
    return s;
  }
  auto s = Make<TzpsFor>(forTok);
  s->Variable = std::move(var);
  Expect(ttAssign);
  s->FromExpr = ParseExpression();
  if (Accept(kwDownto)) s->Down = true;
  else Expect(kwTo);
  s->ToExpr = ParseExpression();
  Expect(kwDo);
  s->Body = ParseStatement();
  return s;
}

TzpsStmtPtr TzpsParser::ParseCase() {
  auto s = Make<TzpsCase>(Cur());
  Expect(kwCase);
  s->Expr = ParseExpression();
  Expect(kwOf);
  // Stopping at the end of text leaves the error to the final Expect, which names the missing
  // "end".
  while (Cur().Kind != kwElse && Cur().Kind != kwEnd && Cur().Kind != ttEOF) {
    auto branch = std::make_unique<TzpsCaseBranch>();
    // Labels share the syntax of set elements, so "1, 3..5:" gives one single value and one range.
    do branch->Labels.push_back(ParseSetElement());
    while (Accept(ttComma));
    Expect(ttColon);
    branch->Stmt = ParseStatement();
    s->Branches.push_back(std::move(branch));
    if (!Accept(ttSemicolon)) break;
  }
  // The else part is a whole statement list up to "end", unlike the single statement of a branch.
  // A semicolon before "else" separates it from an "if" inside the last branch, which would
  // otherwise claim it.
  if (Accept(kwElse)) s->ElseStmt = ParseStatementList(kEndOnly);
  Expect(kwEnd);
  return s;
}

// Fills either FinallyBody or ExceptBody, never both. With an "on" handler its statement goes to
// OnStmt, and ExceptBody holds the optional else part or an empty list, so an except form has its
// body set in every case.
TzpsStmtPtr TzpsParser::ParseTry() {
  auto s = Make<TzpsTry>(Cur());
  Expect(kwTry);
  s->Body = ParseStatementList(KeywordBit(kwExcept) | KeywordBit(kwFinally));
  if (Accept(kwFinally)) {
    s->FinallyBody = ParseStatementList(kEndOnly);
  } else {
    Expect(kwExcept);
    if (Accept(kwOn)) {
      std::u16string name = ExpectIdent();
      // In "on E: Exception do" the first name is the variable; without a colon the name was the
      // class and is dropped.
      if (Accept(ttColon)) {
        ExpectIdent();  // the class is not checked: the one handler catches everything
        s->OnVarName = std::move(name);
      }
      Expect(kwDo);
      s->OnStmt = ParseStatement();
      Accept(ttSemicolon);
      if (Accept(kwElse)) s->ExceptBody = ParseStatementList(kEndOnly);
      else s->ExceptBody = Make<TzpsCompound>(Cur());
    } else {
      s->ExceptBody = ParseStatementList(kEndOnly);
    }
  }
  Expect(kwEnd);
  return s;
}

TzpsStmtPtr TzpsParser::ParseSimpleStatement() {
  const TzpsToken tok = Cur();
  if (tok.Kind != ttIdent && tok.Kind != ttLParen)
    FailFound("Anweisung erwartet, gefunden %s.");
  // Only a postfix chain is read, not a full expression. Otherwise "a = b" would be swallowed as a
  // comparison, and the hint about ":=" below could never appear.
  TzpsExprPtr target = ParsePostfix();
  if (Accept(ttAssign)) {
    auto s = Make<TzpsAssign>(tok);
    s->Target = std::move(target);
    s->Value = ParseExpression();
    return s;
  }
  if (Cur().Kind == ttEqual) Fail(Cur(), "\":=\" erwartet (Zuweisung), gefunden \"=\".");
  auto s = Make<TzpsExprStmt>(tok);
  s->Expr = std::move(target);
  return s;
}

// ---- Expressions ----

namespace {

// The three operator tables set op only when they return true, so callers must not read it after a
// false result.
bool RelationalOp(TzpsTokenKind k, TzpsBinaryOp& op) {
  switch (k) {
    case ttEqual: op = boEq; return true;
    case ttNotEqual: op = boNe; return true;
    case ttLess: op = boLt; return true;
    case ttLessEq: op = boLe; return true;
    case ttGreater: op = boGt; return true;
    case ttGreaterEq: op = boGe; return true;
    case kwIn: op = boIn; return true;
    case kwIs: op = boIs; return true;
    default: return false;
  }
}

// "or" ranks with plus and "and" with times, as in Pascal. Without parentheses, a = 1 and b = 2
// therefore groups as (a = (1 and b)) = 2.
bool AdditiveOp(TzpsTokenKind k, TzpsBinaryOp& op) {
  switch (k) {
    case ttPlus: op = boAdd; return true;
    case ttMinus: op = boSub; return true;
    case kwOr: op = boOr; return true;
    case kwXor: op = boXor; return true;
    default: return false;
  }
}

bool MultiplicativeOp(TzpsTokenKind k, TzpsBinaryOp& op) {
  switch (k) {
    case ttStar: op = boMul; return true;
    case ttSlash: op = boDivide; return true;
    case kwDiv: op = boIntDiv; return true;
    case kwMod: op = boMod; return true;
    case kwAnd: op = boAnd; return true;
    case kwShl: op = boShl; return true;
    case kwShr: op = boShr; return true;
    default: return false;
  }
}

}  // namespace

// One left-associative level: operands from the next level, joined by this level's operators.
TzpsExprPtr TzpsParser::ParseBinaryLevel(TOperand operand, TClassify classify) {
  TzpsExprPtr left = (this->*operand)();
  // The depth counter starts at the first operator, so a lone operand costs no level here.
  std::optional<TDepth> chain;
  TzpsBinaryOp op;
  while (classify(Cur().Kind, op)) {
    if (chain) chain->Add();
    else chain.emplace(*this);
    auto b = Make<TzpsBinaryExpr>(Cur());
    Move();
    b->Op = op;
    b->Left = std::move(left);
    b->Right = (this->*operand)();
    // The tree so far becomes the left operand of the next operator, so 10 - 3 - 2 groups as (10 -
    // 3) - 2 and gives 5.
    left = std::move(b);
  }
  return left;
}

TzpsExprPtr TzpsParser::ParseExpression() {
  return ParseBinaryLevel(&TzpsParser::ParseSimpleExpression, RelationalOp);
}

TzpsExprPtr TzpsParser::ParseSimpleExpression() {
  return ParseBinaryLevel(&TzpsParser::ParseTerm, AdditiveOp);
}

TzpsExprPtr TzpsParser::ParseTerm() { return ParseBinaryLevel(&TzpsParser::ParseFactor, MultiplicativeOp); }

// Prefix operators bind tighter than any binary one but looser than calls, indexes and members:
// "not a and b" is (not a) and b, while -a.b negates the member. Nested parentheses, arguments and
// indexes all recurse through here, so this depth guard bounds them too.
TzpsExprPtr TzpsParser::ParseFactor() {
  TDepth depth(*this);
  const TzpsToken& tok = Cur();
  TzpsUnaryOp op;
  switch (tok.Kind) {
    case kwNot: op = uoNot; break;
    case ttMinus: op = uoNeg; break;
    case ttPlus: op = uoPlus; break;
    default: return ParsePostfix();
  }
  auto u = Make<TzpsUnaryExpr>(tok);
  Move();
  u->Op = op;
  u->Operand = ParseFactor();
  return u;
}

// Wraps the primary in one node per suffix, from left to right: a.b(1)[2] becomes an index over a
// call over a member. A name without parentheses stays a plain identifier, and HasParens marks f()
// apart from it.
TzpsExprPtr TzpsParser::ParsePostfix() {
  TzpsExprPtr e = ParsePrimary();
  std::optional<TDepth> chain;
  for (;;) {
    const TzpsToken& tok = Cur();
    if (tok.Kind != ttLParen && tok.Kind != ttLBracket && tok.Kind != ttDot) return e;
    if (chain) chain->Add();
    else chain.emplace(*this);
    if (tok.Kind == ttLParen) {
      auto c = Make<TzpsCallExpr>(tok);
      Move();
      c->Callee = std::move(e);
      c->HasParens = true;
      if (!Accept(ttRParen)) {
        do c->Args.push_back(ParseExpression());
        while (Accept(ttComma));
        Expect(ttRParen);
      }
      e = std::move(c);
    } else if (tok.Kind == ttLBracket) {
      auto x = Make<TzpsIndexExpr>(tok);
      Move();
      x->Base = std::move(e);
      // a[1, 2] gives one node with two indexes, whereas a[1][2] gives two nested nodes.
      do x->Indexes.push_back(ParseExpression());
      while (Accept(ttComma));
      Expect(ttRBracket);
      e = std::move(x);
    } else {
      auto m = Make<TzpsMemberExpr>(tok);
      Move();
      m->Obj = std::move(e);
      m->Name = ExpectIdent();
      e = std::move(m);
    }
  }
}

TzpsExprPtr TzpsParser::ParsePrimary() {
  const TzpsToken& tok = Cur();
  switch (tok.Kind) {
    case ttIdent: {
      auto id = Make<TzpsIdentExpr>(tok);
      id->Name = tok.Text;
      Move();
      return id;
    }
    case ttInteger:
    case ttFloat:
    case ttString:
    case kwTrue:
    case kwFalse:
    case kwNil: return ParseLiteral();
    case ttLParen: {
      Move();
      TzpsExprPtr inner = ParseExpression();
      Expect(ttRParen);
      // Parentheses leave no node of their own; the grouping lives in the tree's shape, and (5)
      // still counts as a literal in a constant section.
      return inner;
    }
    case ttLBracket: {
      auto set = Make<TzpsSetExpr>(tok);
      Move();
      if (!Accept(ttRBracket)) {
        do set->Elements.push_back(ParseSetElement());
        while (Accept(ttComma));
        Expect(ttRBracket);
      }
      return set;
    }
    default: FailFound("Ausdruck erwartet, gefunden %s.");
  }
}

// Kept out of ParsePrimary so that its value temporaries do not widen every
// level of nested parentheses on the stack.
[[gnu::noinline]] TzpsExprPtr TzpsParser::ParseLiteral() {
  const TzpsToken& tok = Cur();
  auto l = Make<TzpsLiteral>(tok);
  switch (tok.Kind) {
    case ttInteger: l->Value = TzpsValue::FromInt(tok.IntValue); break;
    case ttFloat: l->Value = TzpsValue::FromFloat(tok.FloatValue); break;
    case ttString: l->Value = TzpsValue::FromString(tok.Text); break;
    case kwTrue: l->Value = TzpsValue::FromBool(true); break;
    case kwFalse: l->Value = TzpsValue::FromBool(false); break;
    default: break;  // nil: the null value
  }
  Move();
  return l;
}

// Serves both set constructors and case labels. No expression level takes "..", so the low bound
// ends there by itself; High stays null for a single value, and the order of the bounds is not
// checked.
TzpsSetElement TzpsParser::ParseSetElement() {
  TzpsSetElement e;
  e.Low = ParseExpression();
  if (Accept(ttDotDot)) e.High = ParseExpression();
  return e;
}
