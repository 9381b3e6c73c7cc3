// Form JavaScript: lexer, parser and the compact tree dump.
#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "pdf/script/zefPdf.JScript.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// Flat charge that NewNode makes for each tree node before it allocates it. Names, child lists and
// string contents are not measured.
constexpr int64_t kNodeBytes = 192;

// Longest first, so that the longest punctuator wins.
const char16_t* const kPuncts[] = {
    u">>>=", u"===", u"!==", u">>>", u"<<=", u">>=", u"**=", u"==", u"!=", u"<=", u">=", u"&&", u"||",
    u"++",   u"--",  u"+=",  u"-=",  u"*=",  u"/=",  u"%=",  u"&=", u"|=", u"^=", u"<<", u">>", u"=>",
    u"**",   u"?.",  u"??",  u"{",   u"}",   u"(",   u")",   u"[",  u"]",  u";",  u",",  u"<",  u">",
    u"+",    u"-",   u"*",   u"/",   u"%",   u"&",   u"|",   u"^",  u"!",  u"~"};

// A line terminator does more than separate tokens: Next turns it into NewlineBefore, on which
// Semicolon, Postfix, return, break and continue depend. Moving one of these characters to IsBlank
// would change how statements end.
bool IsLineTerm(char16_t c) { return c == 0x0A || c == 0x0D || c == 0x2028 || c == 0x2029; }
bool IsBlank(char16_t c) { return c == 0x20 || c == 0x09 || c == 0x0B || c == 0x0C || c == 0xA0 || c == 0xFEFF; }
bool IsDecimalDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
int HexVal(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// The code point at i (a surrogate pair counts as one) and its length in code units.
char32_t CodePointAt(const std::u16string& s, size_t i, size_t& len) {
  char16_t c = s[i];
  len = 1;
  // The low half is looked at only when one more unit exists. An unpaired surrogate falls through
  // and is returned as itself with length 1, so a caller that adds len always moves forward.
  if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
    len = 2;
    // Each half gives ten bits. D83D DE00 yields 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    return 0x10000 + ((char32_t(c) - 0xD800) << 10) + (s[i + 1] - 0xDC00);
  }
  return c;
}

// ASCII is decided without a table lookup. Above it, any character in a Unicode letter category
// may start a name, so "größe" is one identifier.
bool IsIdentStart(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '$';
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_L_MASK) != 0;
}

// Adds digits to the start set, including non-ASCII decimal digits. Those cannot begin a number,
// because IsDecimalDigit knows only 0 to 9.
bool IsIdentPart(char32_t c) {
  if (c < 0x80) return IsIdentStart(c) || (c >= '0' && c <= '9');
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_ND_MASK)) != 0;
}

std::string Narrow(const std::u16string& s) { return Utf16ToUtf8(s); }

}  // namespace

// ---- lexer ----

TjsLexer::TjsLexer(std::u16string ASrc) : FSrc(std::move(ASrc)) {
  // Pretends that a ";" came before the source, so that RegexAllowed lets a script begin with a
  // regex literal.
  FLast.Kind = tkPunct;
  FLast.Text = u";";
}

// Decides from the previous token alone whether "/" starts a regex or divides. After a value, as
// in a / 2 or (a + b) / 2, it divides; after an operator, an opening bracket or a comma, as in
// f(/x/), it starts a regex. The parser gives no hint, so FLast has to be current before each call
// of Next.
bool TjsLexer::RegexAllowed() const {
  switch (FLast.Kind) {
    case tkEof: return true;
    case tkNum:
    case tkStr:
    case tkRegex: return false;
    case tkIdent: {
      static const char16_t* const kWords[] = {u"return", u"typeof", u"case", u"do", u"else", u"in",
                                               u"instanceof", u"new", u"delete", u"void", u"throw"};
      // These words are lexed as identifiers but are followed by an expression, so "return /x/"
      // holds a regex. After any other identifier the slash divides.
      for (const char16_t* w : kWords)
        if (FLast.Text == w) return true;
      return false;
    }
    case tkPunct: return !(FLast.Text == u")" || FLast.Text == u"]" || FLast.Text == u"}");
  }
  return false;
}

// Skips blanks and comments, then reads exactly one token and stores it in FLast for the next
// regex decision. FPos counts from one, while the cursor p counts from zero; every exit converts
// back by adding 1.
TjsTok TjsLexer::Next() {
  TjsTok t;
  const size_t n = FSrc.size();
  size_t p = static_cast<size_t>(FPos - 1);  // zero-based cursor
  while (p < n) {
    char16_t c = FSrc[p];
    if (IsLineTerm(c)) {
      t.NewlineBefore = true;
      ++p;
    } else if (IsBlank(c)) {
      ++p;
    } else if (c == u'/' && p + 1 < n && FSrc[p + 1] == u'/') {
      // Stops in front of the line end rather than behind it, so the next pass of the loop sees
      // the terminator and sets NewlineBefore.
      p += 2;
      while (p < n && FSrc[p] != 0x0A && FSrc[p] != 0x0D) ++p;
    } else if (c == u'/' && p + 1 < n && FSrc[p + 1] == u'*') {
      size_t end = FSrc.find(u"*/", p + 2);
      // A block comment without an end swallows the rest of the source, and the token that follows
      // is then tkEof.
      size_t stop = end == std::u16string::npos ? n : end + 2;
      // A block comment that spans lines counts as a line break, so a statement can end there
      // without a semicolon.
      if (std::find(FSrc.begin() + p, FSrc.begin() + stop, u'\n') != FSrc.begin() + stop) t.NewlineBefore = true;
      p = stop;
    } else {
      break;
    }
  }
  t.Pos = static_cast<int32_t>(p + 1);
  if (p >= n) {
    t.Kind = tkEof;
    // Parks the cursor one past the last unit, so each further call returns tkEof again.
    FPos = static_cast<int32_t>(n + 1);
    FLast = t;
    return t;
  }
  char16_t c = FSrc[p];
  size_t start = p;
  size_t cpLen;
  // A point starts a number only if a digit follows: ".5" is one number, whereas "a.b" gives the
  // punctuator ".".
  if (IsDecimalDigit(c) || (c == u'.' && p + 1 < n && IsDecimalDigit(FSrc[p + 1]))) {
    t.Kind = tkNum;
    if (c == u'0' && p + 1 < n && (FSrc[p + 1] == u'x' || FSrc[p + 1] == u'X')) {
      p += 2;
      size_t d0 = p;
      while (p < n && HexVal(FSrc[p]) >= 0) ++p;
      // The run-time library reads "$" and the digits; 17 digits or more do not fit.
      int64_t v = StrToInt64("$" + Narrow(FSrc.substr(d0, p - d0)));
      // Sixteen hex digits can set the top bit, which makes the signed result negative. The step
      // through uint64_t brings the magnitude back: a v of -1 becomes 2^64 - 1, about
      // 1.8446744073709552e19.
      t.Num = static_cast<double>(static_cast<uint64_t>(v));
    } else {
      while (p < n && (IsDecimalDigit(FSrc[p]) || FSrc[p] == u'.')) ++p;
      if (p < n && (FSrc[p] == u'e' || FSrc[p] == u'E')) {
        ++p;
        if (p < n && (FSrc[p] == u'+' || FSrc[p] == u'-')) ++p;
        while (p < n && IsDecimalDigit(FSrc[p])) ++p;
      }
      std::string lit = Narrow(FSrc.substr(start, p - start));
      double v;
      if (!TryStrToFloat(lit, v)) {
        // A well-formed literal beyond the double range reads as infinity or zero.
        v = JsStrToNum(FSrc.substr(start, p - start));
        if (std::isnan(v)) v = StrToFloat(lit);
      }
      t.Num = v;
    }
    // Text keeps the spelling from the source, which error messages quote; the value itself
    // travels in Num.
    t.Text = FSrc.substr(start, p - start);
  } else if (IsIdentStart(CodePointAt(FSrc, p, cpLen))) {
    t.Kind = tkIdent;
    p += cpLen;
    while (p < n && IsIdentPart(CodePointAt(FSrc, p, cpLen))) p += cpLen;
    t.Text = FSrc.substr(start, p - start);
  } else if (c == u'"' || c == u'\'' || c == u'`') {
    // All three quote characters work alike, and only the one that opened the string closes it. In
    // a backtick string "${x}" therefore stays plain text.
    t.Kind = tkStr;
    ++p;
    while (p < n && FSrc[p] != c) {
      char16_t ch = FSrc[p++];
      if (ch != u'\\') {
        t.Text.push_back(ch);
        continue;
      }
      if (p >= n) break;
      char16_t e = FSrc[p++];
      switch (e) {
        // A backslash before a line break continues the string and adds nothing to it. CR followed
        // by LF is taken as one break, otherwise the LF would end up in the text.
        case 0x0A: break;
        case 0x0D:
          if (p < n && FSrc[p] == 0x0A) ++p;
          break;
        case u'0': t.Text.push_back(0); break;
        case u'b': t.Text.push_back(0x08); break;
        case u'f': t.Text.push_back(0x0C); break;
        case u'n': t.Text.push_back(0x0A); break;
        case u'r': t.Text.push_back(0x0D); break;
        case u't': t.Text.push_back(0x09); break;
        case u'v': t.Text.push_back(0x0B); break;
        case u'u':
        case u'x': {
          size_t len = e == u'u' ? 4 : 2;
          int v = 0;
          // The length check comes first, so the digit loop cannot read past the source. For \x41
          // the loop computes 0 * 16 + 4 = 4, then 4 * 16 + 1 = 65, the letter A.
          bool ok = p + len <= n;
          for (size_t i = 0; ok && i < len; ++i) {
            int h = HexVal(FSrc[p + i]);
            ok = h >= 0;
            v = v * 16 + h;
          }
          // A malformed escape gives one "?" instead of an error, and the cursor still skips the
          // full digit count, clamped to the end of the source.
          t.Text.push_back(ok ? static_cast<char16_t>(v) : u'?');
          p = std::min(n, p + len);
          break;
        }
        default: t.Text.push_back(e);
      }
    }
    // The loop also stops at the end of the source. The string then ends there and no quote is
    // left to skip.
    if (p < n) ++p;  // the closing quote
  } else if (c == u'/' && RegexAllowed()) {
    t.Kind = tkRegex;
    ++p;
    // Inside a character class a slash is an ordinary character, so /[/]/ is one regex whose text
    // is "[/]".
    bool inClass = false;
    while (p < n) {
      char16_t ch = FSrc[p];
      if (ch == u'\\') {
        // Steps over the backslash and the unit behind it together, so that \/ does not end the
        // regex and \[ or \] does not switch the class state. The clamp covers a backslash as the
        // very last unit.
        p = std::min(n, p + 2);
        continue;
      }
      if (ch == u'/' && !inClass) break;
      if (ch == u'[') inClass = true;
      else if (ch == u']') inClass = false;
      ++p;
    }
    // Text excludes both slashes: for /ab/ at offset 0 the loop stops at p = 3, and two units from
    // offset 1 are taken.
    t.Text = FSrc.substr(start + 1, p - start - 1);
    if (p < n) ++p;
    size_t f0 = p;
    while (p < n && IsIdentStart(CodePointAt(FSrc, p, cpLen)) && FSrc[p] != u'_' && FSrc[p] != u'$') p += cpLen;
    // Any run of letters is accepted as flags; whether they mean something is not checked here.
    t.Flags = FSrc.substr(f0, p - f0);
  } else {
    t.Kind = tkPunct;
    // The first match wins, so the order of kPuncts matters: with ">" ahead of ">>>=" the longer
    // operator would come out in pieces.
    for (const char16_t* pu : kPuncts) {
      size_t len = std::char_traits<char16_t>::length(pu);
      if (FSrc.compare(p, len, pu) == 0) {
        t.Text = pu;
        break;
      }
    }
    // An unknown character becomes a punctuator of one unit. That keeps the cursor moving and
    // leaves it to the parser to report the character with its position.
    if (t.Text.empty()) t.Text = FSrc.substr(p, 1);
    p += t.Text.size();
  }
  FPos = static_cast<int32_t>(p + 1);
  FLast = t;
  return t;
}

// ---- operator codes ----

TjsOp JsOpCode(const std::u16string& AText) {
  static const struct {
    const char16_t* Text;
    TjsOp Op;
  } kOps[] = {{u"+", opAdd},     {u"-", opSub},     {u"*", opMul},      {u"/", opDiv},         {u"%", opMod},
              {u"**", opPow},    {u"==", opEq},     {u"!=", opNe},      {u"===", opSeq},       {u"!==", opSne},
              {u"<", opLt},      {u">", opGt},      {u"<=", opLe},      {u">=", opGe},         {u"&", opBitAnd},
              {u"|", opBitOr},   {u"^", opBitXor},  {u"<<", opShl},     {u">>", opShr},        {u">>>", opUshr},
              {u"in", opIn},     {u"instanceof", opInstanceof},         {u"&&", opLogAnd},     {u"||", opLogOr},
              {u"??", opNullish}, {u"!", opNot},    {u"~", opBitNot},   {u"++", opInc},        {u"--", opDec}};
  std::u16string t = AText;
  // Compound assignments carry the code of their operator.
  if (t.size() >= 2 && t.back() == u'=' && t != u"==" && t != u"!=" && t != u"<=" && t != u">=" && t != u"===" &&
      t != u"!==")
    t.pop_back();
  for (const auto& o : kOps)
    if (t == o.Text) return o.Op;
  return opNone;
}

// ---- parser ----

// Counts one level of nesting; too deep a script ends with a syntax error rather than
// exhausting the native stack.
struct TjsParser::TDepth {
  // Checks the count and the native stack on entry, so a recursive method must create its TDepth
  // before it descends. Statement and Unary do so, and nested blocks, parentheses and operands
  // pass through one of the two.
  explicit TDepth(TjsParser* AParser) : P(AParser) {
    if (++P->FDepth > TjsEngine::kMaxParseDepth || P->FEngine->StackExhausted()) P->Fail(u"Zu tief verschachtelt");
  }
  ~TDepth() { --P->FDepth; }
  TjsParser* P;
};

// Reads the first token at once. From then on FTok is the next token not yet consumed, and each
// parse method starts on its own first token and leaves FTok just behind its last.
TjsParser::TjsParser(TjsEngine* AEngine, std::u16string ASrc)
    : FLex(std::make_unique<TjsLexer>(std::move(ASrc))), FEngine(AEngine) {
  Advance();
}

TjsParser::~TjsParser() = default;

void TjsParser::Advance() { FTok = FLex->Next(); }

// The engine's FNodes list owns every node; the pointers in Kids, FuncDecls and FFuncStack only
// refer to them. A parse that ends in an exception therefore has no tree to free. The charge comes
// before the allocation.
TjsNode* TjsParser::NewNode(TjsNodeKind AKind) {
  FEngine->Charge(kNodeBytes);
  FEngine->FNodes.push_back(std::make_unique<TjsNode>(AKind));
  return FEngine->FNodes.back().get();
}

bool TjsParser::IsPunct(const char16_t* S) const { return FTok.Kind == tkPunct && FTok.Text == S; }
bool TjsParser::IsKeyword(const char16_t* S) const { return FTok.Kind == tkIdent && FTok.Text == S; }

// Always throws, which callers rely on: several have no code for going on afterwards. The error is
// a script value named SyntaxError, and its position is that of the current token, counted from
// one.
void TjsParser::Fail(const std::u16string& AMsg) {
  std::string pos = std::to_string(FTok.Pos);
  throw EjsThrow::CreateValue(FEngine->NewError(AMsg + u" (Position " + std::u16string(pos.begin(), pos.end()) + u")", u"SyntaxError"));
}

void TjsParser::Expect(const char16_t* S) {
  if (!IsPunct(S)) Fail(u"\"" + std::u16string(S) + u"\" erwartet, \"" + FTok.Text + u"\" gefunden");
  Advance();
}

// Ends a statement. Without a ";" it accepts a closing brace, the end of the source or a line
// break before the current token, and consumes none of them. "a = 1" and "b = 2" on two lines are
// two statements; on one line they fail.
void TjsParser::Semicolon() {
  if (IsPunct(u";")) {
    Advance();
    return;
  }
  if (IsPunct(u"}") || FTok.Kind == tkEof || FTok.NewlineBefore) return;
  Fail(u"\";\" erwartet, \"" + FTok.Text + u"\" gefunden");
}

// Adds a name once to the innermost function or program node. Blocks have no list of their own, so
// let, const and catch names are hoisted to the whole function just like var. FFuncStack must not
// be empty.
void TjsParser::Declare(const std::u16string& AName) {
  auto& h = FFuncStack.back()->Hoisted;
  for (const auto& x : h)
    if (x == AName) return;
  h.push_back(AName);
}

TjsNode* TjsParser::Program_() {
  TjsNode* prog = NewNode(nkProgram);
  // The program node acts as the outermost function: Declare and function declarations at top
  // level write to it through FFuncStack.
  prog->FuncDecls = std::make_unique<std::vector<TjsNode*>>();
  FFuncStack.push_back(prog);
  while (FTok.Kind != tkEof) prog->Kids.push_back(Statement());
  FFuncStack.pop_back();
  return prog;
}

TjsNode* TjsParser::Block() {
  Expect(u"{");
  TjsNode* b = NewNode(nkBlock);
  while (!IsPunct(u"}")) {
    // Checked before Statement, so that a missing brace is named as such instead of as an
    // unexpected end inside an expression.
    if (FTok.Kind == tkEof) Fail(u"\"}\" fehlt");
    b->Kids.push_back(Statement());
  }
  Advance();
  return b;
}

// Chooses by the first token. Keywords arrive as plain identifiers, so every keyword has to be
// tested before the text is handed to Expression. A "{" here always opens a block; object literals
// are recognised only within expressions.
TjsNode* TjsParser::Statement() {
  TDepth depth(this);
  if (IsPunct(u"{")) return Block();
  if (IsPunct(u";")) {
    Advance();
    return NewNode(nkEmpty);
  }
  TjsNode* n;
  if (FTok.Kind != tkIdent) {
  expression:
    n = NewNode(nkExpr);
    n->Kids.push_back(Expression(false));
    Semicolon();
    return n;
  }
  if (IsKeyword(u"var") || IsKeyword(u"let") || IsKeyword(u"const")) {
    n = VarDecl(false);
    Semicolon();
    return n;
  }
  if (IsKeyword(u"function")) {
    n = FunctionExpr(true);
    n->Kind = nkFuncDecl;
    // FunctionExpr has already taken its own node off FFuncStack, so the name and the declaration
    // go to the enclosing function, not to the function just parsed.
    Declare(n->Str);
    FFuncStack.back()->FuncDecls->push_back(n);
    return n;
  }
  if (IsKeyword(u"if")) {
    n = NewNode(nkIf);
    Advance();
    Expect(u"(");
    n->Kids.push_back(Expression(false));
    Expect(u")");
    n->Kids.push_back(Statement());
    // The inner Statement has returned by now and has taken any else it could, so in "if (a) if
    // (b) x; else y;" the else belongs to the inner if.
    if (IsKeyword(u"else")) {
      Advance();
      n->Kids.push_back(Statement());
    } else {
      // A null keeps the node at three children, so the else branch has a fixed index.
      n->Kids.push_back(nullptr);
    }
    return n;
  }
  if (IsKeyword(u"while")) {
    n = NewNode(nkWhile);
    Advance();
    Expect(u"(");
    n->Kids.push_back(Expression(false));
    Expect(u")");
    n->Kids.push_back(Statement());
    return n;
  }
  if (IsKeyword(u"do")) {
    n = NewNode(nkDoWhile);
    Advance();
    n->Kids.push_back(Statement());
    if (!IsKeyword(u"while")) Fail(u"\"while\" erwartet");
    Advance();
    Expect(u"(");
    n->Kids.push_back(Expression(false));
    Expect(u")");
    if (IsPunct(u";")) Advance();
    return n;
  }
  if (IsKeyword(u"for")) {
    Advance();
    Expect(u"(");
    TjsNode* init = nullptr;
    // The true stops the initialiser in front of "in". Otherwise "k in o" in "for (k in o)" would
    // be read as one binary expression and the loop form would go unnoticed.
    if (IsKeyword(u"var") || IsKeyword(u"let") || IsKeyword(u"const")) init = VarDecl(true);
    else if (!IsPunct(u";")) init = Expression(true);
    if (IsKeyword(u"in") || IsKeyword(u"of")) {
      n = NewNode(nkForIn);
      // Both loop forms share one node kind; Op, "in" or "of", tells them apart. It has to be
      // copied before Advance replaces FTok.
      n->Op = FTok.Text;
      Advance();
      n->Kids.push_back(init);
      n->Kids.push_back(Expression(false));
      Expect(u")");
      n->Kids.push_back(Statement());
      return n;
    }
    // The children are initialiser, test, step and body in that order, with null for a part left
    // out: "for (;;) x;" gives three nulls and the body.
    n = NewNode(nkFor);
    n->Kids.push_back(init);
    Expect(u";");
    n->Kids.push_back(IsPunct(u";") ? nullptr : Expression(false));
    Expect(u";");
    n->Kids.push_back(IsPunct(u")") ? nullptr : Expression(false));
    Expect(u")");
    n->Kids.push_back(Statement());
    return n;
  }
  if (IsKeyword(u"return")) {
    n = NewNode(nkReturn);
    Advance();
    // A line break directly after return ends the statement, so an expression on the next line is
    // not its value. No children means no value.
    if (!(IsPunct(u";") || IsPunct(u"}") || FTok.Kind == tkEof || FTok.NewlineBefore)) n->Kids.push_back(Expression(false));
    Semicolon();
    return n;
  }
  if (IsKeyword(u"break") || IsKeyword(u"continue")) {
    n = NewNode(IsKeyword(u"break") ? nkBreak : nkContinue);
    Advance();
    if (FTok.Kind == tkIdent && !FTok.NewlineBefore) Advance();  // labels are ignored
    Semicolon();
    return n;
  }
  if (IsKeyword(u"throw")) {
    n = NewNode(nkThrow);
    Advance();
    n->Kids.push_back(Expression(false));
    Semicolon();
    return n;
  }
  if (IsKeyword(u"try")) {
    n = NewNode(nkTry);
    Advance();
    n->Kids.push_back(Block());
    TjsNode* c = nullptr;
    TjsNode* f = nullptr;
    if (IsKeyword(u"catch")) {
      Advance();
      if (IsPunct(u"(")) {
        Advance();
        // Str stays empty for a catch without a parenthesised name.
        n->Str = FTok.Text;
        Declare(n->Str);
        Advance();
        Expect(u")");
      }
      c = Block();
    }
    if (IsKeyword(u"finally")) {
      Advance();
      f = Block();
    }
    // The children are the try block, the catch block and the finally block; null marks an absent
    // one, so the indexes never shift.
    n->Kids.push_back(c);
    n->Kids.push_back(f);
    return n;
  }
  if (IsKeyword(u"switch")) {
    n = NewNode(nkSwitch);
    Advance();
    Expect(u"(");
    n->Kids.push_back(Expression(false));
    Expect(u")");
    Expect(u"{");
    while (!IsPunct(u"}")) {
      // In each case node the first child is the test, null for default, and the statements
      // follow. Cases keep their source order among the switch node's children, behind the
      // switched value.
      TjsNode* cl = NewNode(nkCase);
      if (IsKeyword(u"case")) {
        Advance();
        cl->Kids.push_back(Expression(false));
      } else if (IsKeyword(u"default")) {
        Advance();
        cl->Kids.push_back(nullptr);
      } else {
        Fail(u"\"case\" erwartet");
      }
      Expect(u":");
      while (!IsPunct(u"}") && !IsKeyword(u"case") && !IsKeyword(u"default")) cl->Kids.push_back(Statement());
      n->Kids.push_back(cl);
    }
    Advance();
    return n;
  }
  goto expression;
}

// Children come in pairs of name and initialiser, null if there is none: "var a = 1, b" gives a,
// 1, b, null. The node does not record whether var, let or const was written. ANoIn is passed on
// for the head of a for loop.
TjsNode* TjsParser::VarDecl(bool ANoIn) {
  TjsNode* n = NewNode(nkVar);
  Advance();
  for (;;) {
    if (FTok.Kind != tkIdent) Fail(u"Variablenname erwartet");
    TjsNode* id = NewNode(nkIdent);
    id->Str = FTok.Text;
    Declare(id->Str);
    Advance();
    n->Kids.push_back(id);
    if (IsPunct(u"=")) {
      Advance();
      n->Kids.push_back(Assignment(ANoIn));
    } else {
      n->Kids.push_back(nullptr);
    }
    if (!IsPunct(u",")) break;
    Advance();
  }
  return n;
}

namespace {
// Keeps a function node on the parser's stack while its body is parsed.
struct TPushFunc {
  // The destructor takes the node off even when parsing the body throws, so pushes and pops stay
  // matched.
  TPushFunc(std::vector<TjsNode*>& AStack, TjsNode* ANode) : S(AStack) { S.push_back(ANode); }
  ~TPushFunc() { S.pop_back(); }
  std::vector<TjsNode*>& S;
};
}  // namespace

// Reads from the word "function" to the closing brace. A name is required only for a declaration;
// for an expression it is kept in Str but not declared in the enclosing function.
TjsNode* TjsParser::FunctionExpr(bool AIsDecl) {
  TjsNode* f = NewNode(nkFunc);
  f->FuncDecls = std::make_unique<std::vector<TjsNode*>>();
  Advance();
  if (FTok.Kind == tkIdent) {
    f->Str = FTok.Text;
    Advance();
  } else if (AIsDecl) {
    Fail(u"Funktionsname erwartet");
  }
  Expect(u"(");
  while (!IsPunct(u")")) {
    if (FTok.Kind != tkIdent) Fail(u"Parametername erwartet");
    f->Params.push_back(FTok.Text);
    Advance();
    if (IsPunct(u",")) Advance();
  }
  Advance();
  // From here to the return, names declared in the body are collected in this function's own list.
  TPushFunc push(FFuncStack, f);
  f->Kids.push_back(Block());
  return f;
}

TjsNode* TjsParser::ArrowBody(TjsNode* AFunc) {
  TPushFunc push(FFuncStack, AFunc);
  if (IsPunct(u"{")) {
    AFunc->Kids.push_back(Block());
  } else {
    // An expression body is wrapped as a block with one return, so x => x + 1 has the same shape
    // as a function written with braces, and Kids[0] of a function is a block in both cases.
    TjsNode* b = NewNode(nkBlock);
    TjsNode* r = NewNode(nkReturn);
    r->Kids.push_back(Assignment(false));
    b->Kids.push_back(r);
    AFunc->Kids.push_back(b);
  }
  return AFunc;
}

TjsNode* TjsParser::Expression(bool ANoIn) {
  TjsNode* first = Assignment(ANoIn);
  // A single expression is returned bare; a sequence node appears only when there is a comma.
  if (!IsPunct(u",")) return first;
  TjsNode* seq = NewNode(nkSeq);
  seq->Kids.push_back(first);
  while (IsPunct(u",")) {
    Advance();
    seq->Kids.push_back(Assignment(ANoIn));
  }
  return seq;
}

TjsNode* TjsParser::Assignment(bool ANoIn) {
  TjsNode* left = Conditional(ANoIn);
  if (FTok.Kind != tkPunct) return left;
  static const char16_t* const kAssign[] = {u"=",   u"+=",  u"-=",  u"*=",   u"/=", u"%=", u"&=",
                                            u"|=",  u"^=",  u"<<=", u">>=", u">>>=", u"**="};
  for (const char16_t* a : kAssign) {
    if (FTok.Text != a) continue;
    // The left side was parsed as an ordinary expression, so only now is it known to be a target.
    // Names and members pass; 1 = x or a + b = c fails.
    if (left->Kind != nkIdent && left->Kind != nkMember) Fail(u"Ungültiges Zuweisungsziel");
    TjsNode* n = NewNode(nkAssign);
    n->Op = FTok.Text;
    n->OpCode = FTok.Text == u"=" ? opNone : JsOpCode(FTok.Text);
    Advance();
    n->Kids.push_back(left);
    // Recursing on the right groups from the right: a = b = 1 becomes a = (b = 1).
    n->Kids.push_back(Assignment(ANoIn));
    return n;
  }
  return left;
}

TjsNode* TjsParser::Conditional(bool ANoIn) {
  TjsNode* test = Binary(0, ANoIn);
  if (!IsPunct(u"?")) return test;
  Advance();
  TjsNode* n = NewNode(nkCond);
  n->Kids.push_back(test);
  // Between "?" and ":" the word "in" is unambiguous, so the restriction for loop heads is lifted
  // here and applies again to the last branch.
  n->Kids.push_back(Assignment(false));
  Expect(u":");
  n->Kids.push_back(Assignment(ANoIn));
  return n;
}

// Higher numbers bind tighter, and -1 means that the token does not continue a binary expression.
// Binary gives two values a meaning: levels up to 2 make logical nodes, and 11 groups from the
// right. Renumbering the table means changing both tests there.
int32_t TjsParser::BinaryPrec(const TjsTok& ATok, bool ANoIn) const {
  if (ATok.Kind == tkIdent) {
    if (ATok.Text == u"instanceof") return 7;
    if (ATok.Text == u"in") return ANoIn ? -1 : 7;
    return -1;
  }
  if (ATok.Kind != tkPunct) return -1;
  static const struct {
    const char16_t* Text;
    int32_t Prec;
  } kPrec[] = {{u"??", 1},  {u"||", 1},  {u"&&", 2}, {u"|", 3},  {u"^", 4},  {u"&", 5},   {u"==", 6},
               {u"!=", 6},  {u"===", 6}, {u"!==", 6}, {u"<", 7},  {u">", 7},  {u"<=", 7},  {u">=", 7},
               {u"<<", 8},  {u">>", 8},  {u">>>", 8}, {u"+", 9},  {u"-", 9},  {u"*", 10},  {u"/", 10},
               {u"%", 10},  {u"**", 11}};
  for (const auto& p : kPrec)
    if (ATok.Text == p.Text) return p.Prec;
  return -1;
}

// Climbs by precedence. For 1 + 2 * 3 - 4 the "+" (9) asks for a right side of at least 10, which
// takes 2 * 3 and stops at "-"; the loop then adds "-", giving (1 + (2 * 3)) - 4.
TjsNode* TjsParser::Binary(int32_t AMinPrec, bool ANoIn) {
  TjsNode* left = Unary();
  int32_t saved = FDepth;
  for (;;) {
    int32_t p = BinaryPrec(FTok, ANoIn);
    if (p < 0 || p < AMinPrec) break;
    // Every operator of a chain deepens the left operand's tree.
    TDepth level(this);
    // TDepth gives its level back at the end of each pass, but this one stays until the loop is
    // done, so a chain of n operators counts as n levels.
    ++FDepth;
    TjsNode* n = NewNode(p <= 2 ? nkLogical : nkBinary);
    n->Op = FTok.Text;
    n->OpCode = JsOpCode(FTok.Text);
    Advance();
    n->Kids.push_back(left);
    // Asking for p + 1 leaves an equal operator to this loop, so a - b - c is (a - b) - c. For
    // "**" the same level is allowed on the right, so a ** b ** c is a ** (b ** c).
    n->Kids.push_back(Binary(p == 11 ? p : p + 1, ANoIn));
    left = n;
  }
  FDepth = saved;
  return left;
}

TjsNode* TjsParser::Unary() {
  TDepth depth(this);
  if (FTok.Kind == tkPunct) {
    if (FTok.Text == u"!" || FTok.Text == u"-" || FTok.Text == u"+" || FTok.Text == u"~") {
      TjsNode* n = NewNode(nkUnary);
      n->Op = FTok.Text;
      n->OpCode = FTok.Text == u"!" ? opNot : FTok.Text == u"-" ? opNeg : FTok.Text == u"+" ? opPlus : opBitNot;
      Advance();
      n->Kids.push_back(Unary());
      return n;
    }
    if (FTok.Text == u"++" || FTok.Text == u"--") {
      TjsNode* n = NewNode(nkUpdate);
      n->Op = FTok.Text;
      n->OpCode = FTok.Text == u"++" ? opInc : opDec;
      n->Prefix = true;
      Advance();
      n->Kids.push_back(Unary());
      return n;
    }
  } else if (FTok.Kind == tkIdent) {
    // nkIn serves here as the mark for "none of these words"; no node of that kind is made.
    TjsNodeKind k = IsKeyword(u"typeof") ? nkTypeof : IsKeyword(u"delete") ? nkDelete : IsKeyword(u"void") ? nkVoid : nkIn;
    if (k != nkIn) {
      TjsNode* n = NewNode(k);
      Advance();
      n->Kids.push_back(Unary());
      return n;
    }
  }
  return Postfix();
}

TjsNode* TjsParser::Postfix() {
  TjsNode* e = CallMember(true);
  // A "++" on a new line belongs to what follows: "a", line break, "++b" are two statements.
  if ((IsPunct(u"++") || IsPunct(u"--")) && !FTok.NewlineBefore) {
    TjsNode* n = NewNode(nkUpdate);
    n->Op = FTok.Text;
    n->OpCode = FTok.Text == u"++" ? opInc : opDec;
    Advance();
    n->Kids.push_back(e);
    return n;
  }
  return e;
}

// Appends to a node that already holds the callee as Kids[0], so the arguments start at index 1. A
// comma before the closing parenthesis is accepted and adds no argument.
void TjsParser::Arguments(TjsNode* ANode) {
  Advance();  // "("
  while (!IsPunct(u")")) {
    ANode->Kids.push_back(Assignment(false));
    if (IsPunct(u",")) Advance();
    else if (!IsPunct(u")")) Fail(u"\",\", oder \")\" erwartet");
  }
  Advance();
}

TjsNode* TjsParser::CallMember(bool AAllowCall) {
  TjsNode* e;
  if (IsKeyword(u"new")) {
    TDepth depth(this);
    e = NewNode(nkNew);
    Advance();
    // The false keeps the parenthesis for new itself: in new a.b(1) the callee is a.b and (1) are
    // the constructor's arguments, not a call of a.b.
    e->Kids.push_back(CallMember(false));
    if (IsPunct(u"(")) Arguments(e);
  } else {
    e = Primary();
  }
  int32_t saved = FDepth;
  for (;;) {
    TjsNode* n;
    if (IsPunct(u".") || IsPunct(u"?.")) {
      Advance();
      // Keywords are identifiers to the lexer, so a.delete or a.in is a valid member.
      if (FTok.Kind != tkIdent) Fail(u"Eigenschaftsname erwartet");
      n = NewNode(nkMember);
      n->Str = FTok.Text;
      Advance();
      n->Kids.push_back(e);
    } else if (IsPunct(u"[")) {
      Advance();
      n = NewNode(nkMember);
      n->Computed = true;
      n->Kids.push_back(e);
      n->Kids.push_back(Expression(false));
      Expect(u"]");
    } else if (IsPunct(u"(") && AAllowCall) {
      n = NewNode(nkCall);
      n->Kids.push_back(e);
      Arguments(n);
    } else {
      break;
    }
    // A long chain nests as deeply as parentheses do.
    if (++FDepth > TjsEngine::kMaxParseDepth) Fail(u"Zu tief verschachtelt");
    e = n;
  }
  FDepth = saved;
  return e;
}

TjsNode* TjsParser::Primary() {
  TjsNode* n;
  switch (FTok.Kind) {
    case tkNum:
      n = NewNode(nkNum);
      n->Num = FTok.Num;
      Advance();
      return n;
    case tkStr:
      n = NewNode(nkStr);
      n->Str = FTok.Text;
      Advance();
      return n;
    case tkRegex:
      n = NewNode(nkRegex);
      n->Str = FTok.Text;
      n->Flags = FTok.Flags;
      Advance();
      return n;
    // Fail throws, so control does not run on into the next case.
    case tkEof: Fail(u"Unerwartetes Ende");
    case tkIdent:
      if (IsKeyword(u"function")) return FunctionExpr(false);
      if (IsKeyword(u"this")) {
        Advance();
        return NewNode(nkThis);
      }
      if (IsKeyword(u"true") || IsKeyword(u"false") || IsKeyword(u"null") || IsKeyword(u"undefined")) {
        // These words share nkNum with number literals. A filled Op marks the word, and an empty
        // Op means that Num holds the value, so Op must be looked at first.
        n = NewNode(nkNum);
        n->Op = FTok.Text;
        Advance();
        return n;
      }
      n = NewNode(nkIdent);
      n->Str = FTok.Text;
      Advance();
      // An arrow can only be told after its parameter has been read; the identifier's text then
      // becomes the single entry in Params.
      if (IsPunct(u"=>")) {
        Advance();
        TjsNode* f = NewNode(nkFunc);
        f->FuncDecls = std::make_unique<std::vector<TjsNode*>>();
        f->Params.push_back(n->Str);
        return ArrowBody(f);
      }
      return n;
    case tkPunct: break;
  }
  if (IsPunct(u"(")) {
    Advance();
    // Parentheses leave no node; the shape of the tree alone carries the grouping.
    n = Expression(false);
    Expect(u")");
    return n;
  }
  if (IsPunct(u"[")) {
    Advance();
    n = NewNode(nkArray);
    while (!IsPunct(u"]")) {
      if (IsPunct(u",")) {
        // A comma where an element is due marks a hole, kept as null: [a,,b] gives a, null, b. A
        // comma right after an element is consumed with it, so [a,] has one element.
        n->Kids.push_back(nullptr);
        Advance();
        continue;
      }
      n->Kids.push_back(Assignment(false));
      if (IsPunct(u",")) Advance();
      else if (!IsPunct(u"]")) Fail(u"\",\", oder \"]\" erwartet");
    }
    Advance();
    return n;
  }
  if (IsPunct(u"{")) {
    Advance();
    n = NewNode(nkObject);
    while (!IsPunct(u"}")) {
      TjsNode* key = NewNode(nkStr);
      // A numeric key becomes the text a script would see for that number, so 0x10 and 16 name the
      // same property "16".
      if (FTok.Kind == tkNum) key->Str = JsNumToStr(FTok.Num);
      else if (FTok.Kind == tkStr || FTok.Kind == tkIdent) key->Str = FTok.Text;
      else Fail(u"Eigenschaftsname erwartet");
      Advance();
      // Keys and values alternate in Kids, so the key of pair i is at 2 * i and its value at 2 * i
      // + 1.
      n->Kids.push_back(key);
      if (IsPunct(u":")) {
        Advance();
        n->Kids.push_back(Assignment(false));
      } else {
        TjsNode* v = NewNode(nkIdent);
        v->Str = key->Str;
        n->Kids.push_back(v);
      }
      if (IsPunct(u",")) Advance();
      else if (!IsPunct(u"}")) Fail(u"\",\", oder \"}\" erwartet");
    }
    Advance();
    return n;
  }
  Fail(u"Unerwartetes Zeichen \"" + FTok.Text + u"\"");
}

// ---- tree dump ----

namespace {

// Indexed directly by a node's Kind, so the order must follow TjsNodeKind, and a new kind needs
// its name at the same place.
const char* const kKindNames[] = {"Num",   "Str",      "Ident",   "This",   "Array",   "Object", "Func",   "Call",
                                  "New",   "Member",   "Unary",   "Update", "Binary",  "Logical", "Assign", "Cond",
                                  "Seq",   "Regex",    "Var",     "Block",  "If",      "For",    "ForIn",  "While",
                                  "DoWhile", "Return", "Break",   "Continue", "Throw", "Try",    "Switch", "Case",
                                  "Expr",  "Empty",    "FuncDecl", "Program", "Typeof", "Delete", "Void",  "In"};

// Writes a node as "(Kind detail children)" and recurses in child order. The statement a = b + 1
// gives (Expr (Assign = (Ident a) (Binary + (Ident b) (Num 1)))).
void Dump(const TjsNode* n, std::u16string& out) {
  if (!n) {
    // An absent child prints as "-" and keeps its place: "if (a) ;" gives (If (Ident a) (Empty)
    // -).
    out += u"-";
    return;
  }
  const char* name = kKindNames[n->Kind];
  out += u"(";
  out.append(name, name + std::strlen(name));
  switch (n->Kind) {
    case nkNum: out += u" " + (n->Op.empty() ? JsNumToStr(n->Num) : n->Op); break;
    // The text is written as it is, without escaping, so quotes inside a string appear unchanged
    // in the dump.
    case nkStr: out += u" \"" + n->Str + u"\""; break;
    case nkIdent: out += u" " + n->Str; break;
    case nkRegex: out += u" /" + n->Str + u"/" + n->Flags; break;
    case nkMember: out += n->Computed ? u" []" : u" ." + n->Str; break;
    case nkUnary:
    case nkBinary:
    case nkLogical:
    case nkAssign:
    case nkForIn: out += u" " + n->Op; break;
    case nkUpdate: out += u" " + n->Op + (n->Prefix ? u" prefix" : u" postfix"); break;
    case nkTry:
      if (!n->Str.empty()) out += u" " + n->Str;
      break;
    case nkFunc:
    case nkFuncDecl: {
      out += u" " + n->Str + u"(";
      for (size_t i = 0; i < n->Params.size(); ++i) out += (i ? u"," : u"") + n->Params[i];
      out += u")";
      break;
    }
    default: break;
  }
  for (const TjsNode* k : n->Kids) {
    out += u" ";
    Dump(k, out);
  }
  out += u")";
}

}  // namespace

std::u16string JsDumpTree(const TjsNode* ANode) {
  std::u16string out;
  Dump(ANode, out);
  return out;
}
