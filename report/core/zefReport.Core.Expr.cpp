/*
 * Parses expression text into a tree of nodes, evaluates the tree against a context and fills the
 * [expression] parts of a text with the results. TParser works by recursive descent with one token
 * of lookahead in FToken; each level calls the next tighter binding one, from or down to single
 * values. Names are looked up in the context only during evaluation, so one tree can be evaluated
 * with different contexts. ZrExpandText joins the steps: it splits the text, then parses,
 * evaluates and formats each part by itself. Nesting and tree depth are both limited, because
 * parsing and evaluation recurse.
 */
#include "report/core/zefReport.Core.Expr.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <charconv>
#include <cmath>

#include "platform/rtl/zefRtl.DateUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// Used for faults in an expression; numeric overflow in the decimal helpers is thrown as
// EInvalidOperation instead.
[[noreturn]] void ExprFail(const std::string& AMessage) { throw EzrExpressionError(AMessage); }

// Only s is folded to lower case, so kw must be passed in lower case: "AND" matches "and", but
// nothing would match a kw of "AND". Only the letters A to Z are folded.
bool IsAsciiKeyword(std::u16string_view s, std::string_view kw) {
  if (s.size() != kw.size()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    char16_t c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char16_t>(c + 32);
    if (c != static_cast<unsigned char>(kw[i])) return false;
  }
  return true;
}

enum TTokenKind { tkEnd, tkNumber, tkString, tkName, tkOp, tkLParen, tkRParen, tkComma };
// Text holds the content without its delimiters: strings without quotes, names without backticks.
// A default token is the end token, which Next relies on.
struct TToken {
  TTokenKind Kind = tkEnd;
  std::u16string Text;
};

// On entry to a Parse method FToken is the first token of its part, and on return it is the first
// token the method did not use. FText is only a view, so the text must outlive the parser.
class TParser {
 public:
  explicit TParser(std::u16string_view AText) : FText(AText) {}

  TzrNodePtr Parse() {
    Next();
    if (FToken.Kind == tkEnd) ExprFail("Leerer Ausdruck.");
    TzrNodePtr root = ParseOr();
    // A complete expression must use up the text: in "1 2" the 2 is left over and is reported.
    if (FToken.Kind != tkEnd) ExprFail("Unerwartet: \"" + Utf16ToUtf8(FToken.Text) + "\".");
    return root;
  }

 private:
  std::u16string_view FText;
  size_t FPos = 0;
  TToken FToken;
  // Counts the recursion open at the moment, unlike the Depth of a node, which measures the
  // finished tree.
  int FNesting = 0;

  // Guards every recursive descent so that hostile nesting ends in a message.
  struct TNest {
    // If this throws, the destructor does not run and the count stays raised. That has no effect,
    // since the exception ends the parse.
    explicit TNest(TParser& p) : P(p) {
      if (++P.FNesting > kZrMaxExpressionDepth) ExprFail("Ausdruck zu tief verschachtelt.");
    }
    ~TNest() { --P.FNesting; }
    TParser& P;
  };

  // Joins a surrogate pair into one code point: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
  // 0x1F600 with length 2. A lone surrogate is returned as it is with length 1, so scanning still
  // advances. Past the end the result is 0 with length 0.
  char32_t PeekCp(size_t pos, size_t* len = nullptr) const {
    if (pos >= FText.size()) { if (len) *len = 0; return 0; }
    char16_t c = FText[pos];
    if (c >= 0xD800 && c <= 0xDBFF && pos + 1 < FText.size() && FText[pos + 1] >= 0xDC00 && FText[pos + 1] <= 0xDFFF) {
      if (len) *len = 2;
      return 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (FText[pos + 1] - 0xDC00);
    }
    if (len) *len = 1;
    return c;
  }
  // Unicode classes are used, so names may contain umlauts and letters of other scripts.
  static bool IsLetter(char32_t c) { return u_isalpha(static_cast<UChar32>(c)) != 0; }
  static bool IsDigit(char32_t c) { return u_isdigit(static_cast<UChar32>(c)) != 0; }
  // Lets Next decide whether a dot belongs to a name or ends it.
  bool NameStartAt(size_t pos) const {
    char32_t c = PeekCp(pos);
    return pos < FText.size() && (IsLetter(c) || c == '_' || c == '`');
  }

  // Skips white space, puts the next token into FToken and leaves FPos behind it. The old token is
  // overwritten, so callers copy the text they need before calling.
  void Next() {
    size_t len;
    while (FPos < FText.size() && u_isUWhiteSpace(static_cast<UChar32>(PeekCp(FPos, &len)))) FPos += len;
    // Resetting first means that the return at the end of the text leaves an end token.
    FToken = TToken();
    if (FPos >= FText.size()) return;
    char32_t c = PeekCp(FPos, &len);
    if (IsDigit(c)) {
      FToken.Kind = tkNumber;
      // Digits and dots are only collected here; ParsePrimary judges forms such as "1.2.3". Digits
      // of other scripts are turned into ASCII, U+0663 into 3 for example, because from_chars
      // reads only those. Signs and exponents are not part of a number.
      while (FPos < FText.size()) {
        char32_t d = PeekCp(FPos, &len);
        if (d == '.') FToken.Text += u'.';
        else if (IsDigit(d)) FToken.Text += static_cast<char16_t>(u'0' + u_charDigitValue(static_cast<UChar32>(d)));
        else break;
        FPos += len;
      }
      return;
    }
    if (c == '\'' || c == '"') {
      FToken.Kind = tkString;
      ++FPos;
      for (;;) {
        if (FPos >= FText.size()) ExprFail("Text ohne schließendes Anführungszeichen.");
        char16_t d = FText[FPos++];
        if (d == c) {
          // A doubled quote stands for one quote character: 'it''s' gives it's. The other kind of
          // quote needs no doubling.
          if (FPos < FText.size() && FText[FPos] == c) { FToken.Text += d; ++FPos; continue; }
          return;
        }
        FToken.Text += d;
      }
    }
    if (IsLetter(c) || c == '_' || c == '`') {
      FToken.Kind = tkName;
      // Each pass reads one segment of a dotted name, plain or in backticks. `Order Items`.Price
      // becomes the single name "Order Items.Price".
      for (;;) {
        if (FPos < FText.size() && FText[FPos] == '`') {
          // Everything up to the next backtick is taken as it stands, so blanks and operators may
          // occur in the name.
          size_t e = FText.find(u'`', FPos + 1);
          if (e == std::u16string_view::npos) ExprFail("Name ohne schließendes `.");
          FToken.Text.append(FText.substr(FPos + 1, e - FPos - 1));
          FPos = e + 1;
        } else {
          size_t start = FPos;
          while (FPos < FText.size()) {
            char32_t d = PeekCp(FPos, &len);
            if (!(IsLetter(d) || IsDigit(d) || d == '_')) break;
            FPos += len;
          }
          if (FPos == start) ExprFail("Name erwartet.");
          FToken.Text.append(FText.substr(start, FPos - start));
        }
        // The dot is consumed only if a name can start behind it; otherwise the name ends before
        // the dot.
        if (FPos < FText.size() && FText[FPos] == '.' && NameStartAt(FPos + 1)) {
          FToken.Text += u'.';
          ++FPos;
          continue;
        }
        return;
      }
    }
    // One unit is enough, as every character accepted below takes one unit. For a surrogate pair
    // only the first half is skipped, but that case ends in the exception of the default branch.
    ++FPos;
    switch (c) {
      case '(': FToken.Kind = tkLParen; return;
      case ')': FToken.Kind = tkRParen; return;
      case ',': FToken.Kind = tkComma; return;
      case '<':
        FToken.Kind = tkOp;
        // Looks one character ahead so that "<=" and "<>" become one token instead of two.
        if (FPos < FText.size() && (FText[FPos] == '=' || FText[FPos] == '>')) {
          FToken.Text = FText[FPos] == '=' ? u"<=" : u"<>";
          ++FPos;
        } else {
          FToken.Text = u"<";
        }
        return;
      case '>':
        FToken.Kind = tkOp;
        if (FPos < FText.size() && FText[FPos] == '=') { FToken.Text = u">="; ++FPos; }
        else FToken.Text = u">";
        return;
      case '+': case '-': case '*': case '/': case '=':
        FToken.Kind = tkOp;
        FToken.Text = std::u16string(1, static_cast<char16_t>(c));
        return;
      case '&':
        FToken.Kind = tkOp;
        // & is turned into + here, so the rules of + apply: 1 & 2 is 3, and texts are joined only
        // if one side is a string.
        FToken.Text = u"+";
        return;
      default: {
        std::u16string ch;
        AppendUtf16(ch, c);
        ExprFail("Unerwartetes Zeichen \"" + Utf16ToUtf8(ch) + "\".");
      }
    }
  }

  bool IsOp(std::u16string_view op) const { return FToken.Kind == tkOp && FToken.Text == op; }
  bool IsKeyword(std::string_view kw) const { return FToken.Kind == tkName && IsAsciiKeyword(FToken.Text, kw); }

  // Depth is read before l and r are moved away. The check is needed besides TNest: a chain such
  // as 1+1+1+1 is built in a loop without nesting, yet each step makes the tree one level deeper.
  static TzrNodePtr Binary(std::string op, TzrNodePtr l, TzrNodePtr r) {
    auto n = std::make_unique<TBinaryNode>();
    n->Depth = std::max(l->Depth, r->Depth) + 1;
    if (n->Depth > kZrMaxExpressionDepth) ExprFail("Ausdruck zu tief verschachtelt.");
    n->Op = std::move(op);
    n->Left = std::move(l);
    n->Right = std::move(r);
    return n;
  }
  static TzrNodePtr Unary(std::string op, TzrNodePtr a) {
    auto n = std::make_unique<TUnaryNode>();
    n->Depth = a->Depth + 1;
    if (n->Depth > kZrMaxExpressionDepth) ExprFail("Ausdruck zu tief verschachtelt.");
    n->Op = std::move(op);
    n->Arg = std::move(a);
    return n;
  }

  // Entry point for the whole text, for parentheses and for call arguments, so the guard here
  // counts each of those levels. The loop makes the operator left associative.
  TzrNodePtr ParseOr() {
    TNest guard(*this);
    TzrNodePtr l = ParseAnd();
    while (IsKeyword("or")) { Next(); l = Binary("or", std::move(l), ParseAnd()); }
    return l;
  }
  // Binds tighter than or: "a or b and c" is read as a or (b and c).
  TzrNodePtr ParseAnd() {
    TzrNodePtr l = ParseNot();
    while (IsKeyword("and")) { Next(); l = Binary("and", std::move(l), ParseNot()); }
    return l;
  }
  // Stands above the comparisons, so "not a = b" means not (a = b). Repeated not recurses, hence
  // the guard.
  TzrNodePtr ParseNot() {
    if (IsKeyword("not")) {
      TNest guard(*this);
      Next();
      return Unary("not", ParseNot());
    }
    return ParseComparison();
  }
  // Comparisons can be chained from the left: 1 < 2 < 3 compares the result of 1 < 2 with 3.
  TzrNodePtr ParseComparison() {
    TzrNodePtr l = ParseAdditive();
    while (FToken.Kind == tkOp && (FToken.Text == u"=" || FToken.Text == u"<>" || FToken.Text == u"<" ||
                                   FToken.Text == u">" || FToken.Text == u"<=" || FToken.Text == u">=")) {
      // Copied before Next(), which overwrites FToken.
      std::string op = Utf16ToUtf8(FToken.Text);
      Next();
      l = Binary(op, std::move(l), ParseAdditive());
    }
    return l;
  }
  // The loop groups from the left, so 10 - 4 - 3 is (10 - 4) - 3 = 3.
  TzrNodePtr ParseAdditive() {
    TzrNodePtr l = ParseMultiplicative();
    while (IsOp(u"+") || IsOp(u"-")) {
      std::string op = Utf16ToUtf8(FToken.Text);
      Next();
      l = Binary(op, std::move(l), ParseMultiplicative());
    }
    return l;
  }
  TzrNodePtr ParseMultiplicative() {
    TzrNodePtr l = ParseUnary();
    while (IsOp(u"*") || IsOp(u"/") || IsKeyword("mod")) {
      // The word mod arrives as a name in any case, so the node gets the fixed lower case text
      // that evaluation works with.
      std::string op = FToken.Kind == tkOp ? Utf16ToUtf8(FToken.Text) : "mod";
      Next();
      l = Binary(op, std::move(l), ParseUnary());
    }
    return l;
  }
  // Minus may be repeated because it calls itself. A plus is dropped once and must be followed by
  // a plain value, so "-+5" is accepted while "+-5" ends with "Wert erwartet.".
  TzrNodePtr ParseUnary() {
    if (IsOp(u"-")) {
      TNest guard(*this);
      Next();
      return Unary("-", ParseUnary());
    }
    if (IsOp(u"+")) Next();
    return ParsePrimary();
  }
  TzrNodePtr ParsePrimary() {
    switch (FToken.Kind) {
      case tkNumber: {
        std::string t = Utf16ToUtf8(FToken.Text);
        TzrValue v;
        // Without a dot the number must fit into int64_t: 9223372036854775808 is an error and does
        // not turn into a decimal. The minus sign is a node of its own, so this also holds when
        // one stands in front.
        if (t.find('.') == std::string::npos) {
          int64_t i = 0;
          auto r = std::from_chars(t.data(), t.data() + t.size(), i);
          if (r.ec != std::errc() || r.ptr != t.data() + t.size()) ExprFail("Ungültige Zahl \"" + t + "\".");
          v = TzrValue::FromInt(i);
        } else {
          int64_t raw = 0;
          std::string s = t;
          // A trailing dot is allowed and makes the number a decimal: "5." is read as 5. In
          // "1.2.3" the first and last dot differ, which rejects it.
          if (s.back() == '.') s.pop_back();
          if (s.find('.') != s.rfind('.') || !ZrTryParseDecimal(s, raw)) ExprFail("Ungültige Zahl \"" + t + "\".");
          v = TzrValue::FromDecimal(raw);
        }
        Next();
        return std::make_unique<TConstNode>(std::move(v));
      }
      case tkString: {
        auto n = std::make_unique<TConstNode>(TzrValue::FromString(FToken.Text));
        Next();
        return n;
      }
      case tkName: {
        std::u16string name = FToken.Text;
        Next();
        // A parenthesis after the name makes it a call, even for true, false and null, which are
        // tested only afterwards.
        if (FToken.Kind == tkLParen) {
          TNest guard(*this);
          auto call = std::make_unique<TCallNode>();
          call->Name = name;
          // Function names are stored in upper case, but only a to z are changed. The original
          // spelling stays in name for the error message.
          for (auto& ch : call->Name)
            if (ch >= 'a' && ch <= 'z') ch = static_cast<char16_t>(ch - 32);
          Next();
          if (FToken.Kind != tkRParen) {
            // After a comma another argument is required, so "F(1,)" fails in ParsePrimary at the
            // closing parenthesis. An empty list "F()" never enters the loop.
            for (;;) {
              call->Args.push_back(ParseOr());
              call->Depth = std::max(call->Depth, call->Args.back()->Depth + 1);
              if (call->Depth > kZrMaxExpressionDepth) ExprFail("Ausdruck zu tief verschachtelt.");
              if (FToken.Kind != tkComma) break;
              Next();
            }
          }
          if (FToken.Kind != tkRParen) ExprFail(Utf16ToUtf8(name) + ": \")\" erwartet.");
          Next();
          return call;
        }
        if (IsAsciiKeyword(name, "true")) return std::make_unique<TConstNode>(TzrValue::FromBool(true));
        if (IsAsciiKeyword(name, "false")) return std::make_unique<TConstNode>(TzrValue::FromBool(false));
        if (IsAsciiKeyword(name, "null")) return std::make_unique<TConstNode>(TzrValue::Null());
        // Whether the name exists is not checked here; an unknown one is reported when the node is
        // evaluated.
        return std::make_unique<TNameNode>(std::move(name));
      }
      // Parentheses create no node of their own; they only decide how the tree is grouped.
      case tkLParen: {
        Next();
        TzrNodePtr inner = ParseOr();
        if (FToken.Kind != tkRParen) ExprFail("\")\" erwartet.");
        Next();
        return inner;
      }
      default:
        ExprFail("Wert erwartet.");
    }
  }
};

// Keeps the order of first appearance and compares exactly, so two spellings that differ in case
// are both listed.
void AddName(TzrNameList& AList, const std::u16string& AName) {
  for (const auto& n : AList)
    if (n == AName) return;
  AList.push_back(AName);
}

[[noreturn]] void DivisionByZero() { ExprFail("Division durch null."); }

// Decimal × decimal: exact in 128 bits, rounded ties to even back to four places.
int64_t DecimalMul(int64_t l, int64_t r) {
  // Both factors carry the scale, so the product carries it twice and is divided by it once: 1.5 ×
  // 2.5 is 15000 × 25000 / 10000 = 37500, which is 3.75.
  __int128 p = static_cast<__int128>(l) * r;
  __int128 q = p / kZrDecimalScale, rem = p % kZrDecimalScale;
  __int128 twice = (rem < 0 ? -rem : rem) * 2;
  // Division cuts towards zero, so a correction moves q away from zero. For 0.0003 × 0.5 the raw
  // product 15000 gives q = 1 and a remainder of exactly half; q is odd and becomes 2. For 0.0001
  // × 0.5 q is 0, even, and stays.
  if (twice > kZrDecimalScale || (twice == kZrDecimalScale && (q & 1))) q += p < 0 ? -1 : 1;
  if (q > INT64_MAX || q < INT64_MIN) throw EInvalidOperation("Ungültige Gleitkommaoperation");
  return static_cast<int64_t>(q);
}

// The callers compute in 128 bits, where a sum, difference or negation of 64-bit values cannot
// overflow, so the check sees the true result.
int64_t CheckedDecimal(__int128 v) {
  if (v > INT64_MAX || v < INT64_MIN) throw EInvalidOperation("Ungültige Gleitkommaoperation");
  return static_cast<int64_t>(v);
}

TzrValue Arithmetic(const std::string& op, const TzrValue& L, const TzrValue& R) {
  // The order of these tests sets the rules. Null comes first, so a text plus null is null and not
  // the text.
  if (L.IsNull() || R.IsNull()) return TzrValue::Null();
  // A date takes a number only on its right side, and only for plus and minus.
  if (L.Kind == vkDate && R.IsNumeric() && (op == "+" || op == "-"))
    return TzrValue::FromDate(op == "+" ? L.T + R.AsFloat() : L.T - R.AsFloat());
  if (L.Kind == vkDate && R.Kind == vkDate && op == "-") return TzrValue::FromFloat(L.T - R.T);
  // One string is enough to make + a concatenation. The other operators have no string rule and
  // fall through to the numeric cases.
  if (op == "+" && (L.Kind == vkString || R.Kind == vkString)) return TzrValue::FromString(L.AsText() + R.AsText());
  if (L.Kind == vkFloat || R.Kind == vkFloat) {
    double a = L.AsFloat(), b = R.AsFloat();
    if (op == "+") return TzrValue::FromFloat(a + b);
    if (op == "-") return TzrValue::FromFloat(a - b);
    if (op == "*") return TzrValue::FromFloat(a * b);
    // Covers both division and mod, the two operators left at this point, so zero gives a message
    // instead of infinity or NaN.
    if (b == 0) DivisionByZero();
    if (op == "/") return TzrValue::FromFloat(a / b);
    // The quotient is cut towards zero, so the result has the sign of the left side: -7 mod 3 is
    // -7 + 2 × 3 = -1.
    return TzrValue::FromFloat(a - std::trunc(a / b) * b);
  }
  // Division of two integers is left to the decimal branch, so 7 / 2 gives 3.5 and not 3.
  if (L.Kind == vkInt && R.Kind == vkInt && op != "/") {
    // Wrap-around on overflow, computed without undefined behaviour.
    uint64_t a = static_cast<uint64_t>(L.I), b = static_cast<uint64_t>(R.I);
    if (op == "+") return TzrValue::FromInt(static_cast<int64_t>(a + b));
    if (op == "-") return TzrValue::FromInt(static_cast<int64_t>(a - b));
    if (op == "*") return TzrValue::FromInt(static_cast<int64_t>(a * b));
    if (R.I == 0) DivisionByZero();
    // The remainder for -1 is 0 in any case, and the smallest int64_t % -1 would be undefined in
    // C++.
    if (R.I == -1) return TzrValue::FromInt(0);
    return TzrValue::FromInt(L.I % R.I);
  }
  int64_t a = L.AsDecimal(), b = R.AsDecimal();
  if (op == "+") return TzrValue::FromDecimal(CheckedDecimal(static_cast<__int128>(a) + b));
  if (op == "-") return TzrValue::FromDecimal(CheckedDecimal(static_cast<__int128>(a) - b));
  if (op == "*") return TzrValue::FromDecimal(DecimalMul(a, b));
  if (b == 0) DivisionByZero();
  // The scales cancel in the quotient, so it is scaled again before rounding: 1 / 3 becomes 3333,
  // which is 0.3333.
  if (op == "/") return TzrValue::FromDecimal(ZrRoundToInt64(static_cast<double>(a) / static_cast<double>(b) * kZrDecimalScale));
  double da = static_cast<double>(a), db = static_cast<double>(b);
  // Both sides carry the same scale, and so does the remainder: 7.5 mod 2 is 75000 - 3 × 20000 =
  // 15000, which is 1.5.
  return TzrValue::FromDecimal(ZrRoundToInt64(da - std::trunc(da / db) * db));
}

}  // namespace

bool TzrExpressionContext::Aggregate(TzrAggregate, const TzrExprNode*, TzrValue& AValue) {
  // Sets the result even though nothing is computed, so the caller does not read an old value
  // after false.
  AValue = TzrValue::Null();
  return false;
}

TzrNodePtr ZrParseExpression(std::u16string_view AText) { return TParser(AText).Parse(); }

// Parses the member, because AText has already been moved from. A syntax error leaves the
// constructor, so an object that exists has been parsed successfully.
TzrExpression::TzrExpression(std::u16string AText) : FText(std::move(AText)) { FRoot = ZrParseExpression(FText); }

TzrValue TNameNode::Evaluate(TzrExpressionContext* AContext) const {
  TzrValue v;
  // A missing context is treated like one that does not know the name.
  if (!AContext || !AContext->ResolveName(Name, v)) ExprFail("Unbekannter Name \"" + Utf16ToUtf8(Name) + "\".");
  return v;
}

void TNameNode::CollectNames(TzrNameList& AList) const { AddName(AList, Name); }

TzrValue TUnaryNode::Evaluate(TzrExpressionContext* AContext) const {
  TzrValue v = Arg->Evaluate(AContext);
  if (Op == "not") return TzrValue::FromBool(!v.AsBool());
  switch (v.Kind) {
    case vkNull: return v;
    // Negated as unsigned, so the smallest int64_t wraps to itself without undefined behaviour.
    // Decimals throw in the same situation.
    case vkInt: return TzrValue::FromInt(static_cast<int64_t>(0 - static_cast<uint64_t>(v.I)));
    case vkDecimal: return TzrValue::FromDecimal(CheckedDecimal(-static_cast<__int128>(v.D)));
    case vkFloat: return TzrValue::FromFloat(-v.F);
    // Other kinds are converted to a decimal before they are negated.
    default: return TzrValue::FromDecimal(CheckedDecimal(-static_cast<__int128>(v.AsDecimal())));
  }
}

void TBinaryNode::CollectNames(TzrNameList& AList) const {
  Left->CollectNames(AList);
  Right->CollectNames(AList);
}

TzrValue TBinaryNode::Evaluate(TzrExpressionContext* AContext) const {
  // The right side is evaluated only if the left one does not settle the result. This lets "b <> 0
  // and a / b > 1" avoid the division by zero. The result is a boolean, not one of the operands.
  if (Op == "and") {
    if (!Left->Evaluate(AContext).AsBool()) return TzrValue::FromBool(false);
    return TzrValue::FromBool(Right->Evaluate(AContext).AsBool());
  }
  if (Op == "or") {
    if (Left->Evaluate(AContext).AsBool()) return TzrValue::FromBool(true);
    return TzrValue::FromBool(Right->Evaluate(AContext).AsBool());
  }
  TzrValue l = Left->Evaluate(AContext);
  TzrValue r = Right->Evaluate(AContext);
  if (Op == "=" || Op == "<>" || Op == "<" || Op == ">" || Op == "<=" || Op == ">=") {
    // One three-way comparison serves all six operators; only the sign of c is interpreted.
    int c = ZrCompareValues(l, r);
    bool b = Op == "=" ? c == 0 : Op == "<>" ? c != 0 : Op == "<" ? c < 0 : Op == ">" ? c > 0 : Op == "<=" ? c <= 0 : c >= 0;
    return TzrValue::FromBool(b);
  }
  return Arithmetic(Op, l, r);
}

void TCallNode::CollectNames(TzrNameList& AList) const {
  // Collects the names used in the arguments; the name of the function itself is not listed.
  for (const auto& a : Args) a->CollectNames(AList);
}

// "Hi [a]!" gives the literal "Hi ", the expression "a" and the literal "!". Outside an expression
// "[[" stands for one literal bracket.
std::vector<TzrTextPart> ZrSplitText(std::u16string_view AText) {
  std::vector<TzrTextPart> parts;
  std::u16string lit;
  auto flushLiteral = [&] {
    if (!lit.empty()) parts.push_back({false, std::move(lit)});
    // A moved-from string has unspecified content, so it must be cleared before new text is added.
    lit.clear();
  };
  size_t i = 0;
  while (i < AText.size()) {
    char16_t c = AText[i];
    if (c != '[') { lit += c; ++i; continue; }
    if (i + 1 < AText.size() && AText[i + 1] == '[') { lit += u'['; i += 2; continue; }
    flushLiteral();
    std::u16string expr;
    size_t depth = 1;
    char16_t quote = 0;
    ++i;
    while (i < AText.size()) {
      char16_t d = AText[i++];
      // Brackets inside quotes do not count, so ['a]b'] is one expression. A doubled quote closes
      // and opens again, which has the same effect as staying inside.
      if (quote) {
        if (d == quote) quote = 0;
      } else if (d == '\'' || d == '"') {
        quote = d;
      } else if (d == '[') {
        // Inner brackets are counted and kept in the expression; only the one that brings depth to
        // 0 ends it and is dropped.
        ++depth;
      } else if (d == ']' && --depth == 0) {
        break;
      }
      expr += d;
    }
    if (depth == 0) {
      parts.push_back({true, std::move(expr)});
    } else {
      // Without a closing bracket the rest of the text is literal and gets its opening bracket
      // back: "Preis [a" gives "Preis " and "[a".
      lit = u"[" + expr;
      flushLiteral();
    }
  }
  flushLiteral();
  return parts;
}

std::u16string ZrExpandText(std::u16string_view AText, TzrExpressionContext* AContext,
                            std::u16string_view APattern, std::vector<std::u16string>* AWarnings, bool AEscapeHtml) {
  // Shortcut for text without expressions, which comes back as it is, even with AEscapeHtml.
  if (AText.find(u'[') == std::u16string_view::npos) return std::u16string(AText);
  std::u16string out;
  for (const auto& part : ZrSplitText(AText)) {
    if (!part.IsExpression) { out += part.Text; continue; }
    // Each part has its own try block, so one failing expression does not keep the others from
    // being filled in.
    try {
      TzrExpression e(part.Text);
      const std::u16string value = ZrFormatValue(e.Evaluate(AContext), APattern);
      if (!AEscapeHtml) {
        out += value;
        continue;
      }
      // Only computed values are escaped, so markup in the surrounding text keeps its effect: a
      // value of a<b is inserted as a&lt;b.
      for (char16_t c : value) {
        if (c == u'&') out += u"&amp;";
        else if (c == u'<') out += u"&lt;";
        else if (c == u'>') out += u"&gt;";
        else out += c;
      }
    } catch (const Exception& ex) {
      // The failed part stays in the output in its source form, and AWarnings, which may be null,
      // receives it together with the reason.
      out += u"[" + part.Text + u"]";
      if (AWarnings) AWarnings->push_back(u"[" + part.Text + u"]: " + Utf8ToUtf16(ex.Message()));
    }
  }
  return out;
}
