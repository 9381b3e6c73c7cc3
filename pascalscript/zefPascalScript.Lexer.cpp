/*
 * Turns script source held as UTF-16 into tokens, each stamped with its line and column, and
 * throws EzpsCompileError at the first text it can't read. Tokenize drives one lexer instance:
 * Next skips blanks and comments, looks at the first character and hands over to one reader for
 * names, hex numbers, decimal numbers, strings or operators. The readers share the cursor FPos and
 * must leave it just past their token, because the next call resumes there. FLine and FLineStart
 * advance at line ends inside blanks and comments; no token spans lines, so the readers leave them
 * alone.
 */
#include "pascalscript/zefPascalScript.Lexer.h"

#include <unicode/uchar.h>

#include <array>
#include <charconv>
#include <unordered_map>

#include "pascalscript/zefPascalScript.Values.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// The order must match the token kinds from kwAnd on, since ZpsKeywords and ZpsTokenKindName
// convert between index and kind by adding or subtracting kwAnd.
const char* const kKeywords[] = {
    "and",   "array",  "begin", "break",  "case",      "const",         "continue", "div",
    "do",    "downto", "else",  "end",    "except",    "exit",          "finally",  "for",
    "function", "if",  "in",    "is",     "mod",       "nil",           "not",      "of",
    "on",    "or",     "out",   "procedure", "program", "raise",        "record",   "repeat",
    "shl",   "shr",    "then",  "to",     "try",       "type",          "until",    "uses",
    "var",   "while",  "xor",   "true",   "false",     "unit",          "interface", "implementation"};

// Catches a missing or extra word, but not two swapped ones. The loop in ZpsKeywords repeats the
// 48 and has to change with it.
static_assert(sizeof kKeywords / sizeof kKeywords[0] == 48);

// Indexed directly by the kinds below kwAnd. The first five entries are descriptions for messages,
// the others the literal spelling.
const char* const kPunctuation[] = {"Dateiende", "Name", "Ganzzahl", "Zahl", "String", "+", "-",
                                    "*", "/", ":=", "=", "<>", "<", "<=", ">", ">=", "(", ")", "[",
                                    "]", ",", ";", ":", ".", "..", "^", "@"};

static_assert(sizeof kPunctuation / sizeof kPunctuation[0] == kwAnd);

// The keyword map, keyed by the ASCII text in lower case; built once.
const std::unordered_map<std::string, TzpsTokenKind>& ZpsKeywords() {
  static const std::unordered_map<std::string, TzpsTokenKind> map = [] {
    std::unordered_map<std::string, TzpsTokenKind> m;
    for (int i = 0; i < 48; ++i) m.emplace(kKeywords[i], static_cast<TzpsTokenKind>(kwAnd + i));
    return m;
  }();
  return map;
}

// Also the size of the lower-case buffer in ReadIdentifier, so a longer keyword needs a larger
// value here or it would never be looked up.
constexpr size_t kLongestKeyword = 14;  // "implementation"

// Bit flags, so one table entry can hold several classes: 'a' is a name start, a name part and a
// hex digit at once.
enum : uint8_t { cIdentStart = 1, cIdentPart = 2, cDigit = 4, cHex = 8 };

constexpr std::array<uint8_t, 128> MakeAsciiClasses() {
  std::array<uint8_t, 128> t{};
  for (int c = 'a'; c <= 'z'; ++c) t[c] = cIdentStart | cIdentPart;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = cIdentStart | cIdentPart;
  t['_'] = cIdentStart | cIdentPart;
  for (int c = '0'; c <= '9'; ++c) t[c] = cIdentPart | cDigit | cHex;
  for (int c = 'a'; c <= 'f'; ++c) t[c] |= cHex;
  for (int c = 'A'; c <= 'F'; ++c) t[c] |= cHex;
  return t;
}

constexpr std::array<uint8_t, 128> kAscii = MakeAsciiClasses();

// The range test must come first: it keeps units from 128 up from indexing past the table.
bool Is(char16_t c, uint8_t cls) { return c < 128 && (kAscii[c] & cls) != 0; }

// The code point at i (a surrogate pair counts as one) and its length in units.
char32_t CodePointAt(std::u16string_view s, size_t i, size_t& len) {
  char16_t c = s[i];
  len = 1;
  // A high surrogate counts as a pair only if a low one follows; otherwise it is returned alone
  // with length 1. Example: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
  if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
    len = 2;
    return 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (s[i + 1] - 0xDC00);
  }
  return c;
}

bool IsUnicodeLetter(char32_t cp) {
  if (cp >= 0xD800 && cp <= 0xDFFF) return false;
  return u_isalpha(static_cast<UChar32>(cp));
}

bool IsUnicodeDigit(char32_t cp) {
  if (cp >= 0xD800 && cp <= 0xDFFF) return false;
  return u_charType(static_cast<UChar32>(cp)) == U_DECIMAL_DIGIT_NUMBER;
}

// Narrows unit by unit, so it suits only text already known to be ASCII, such as scanned digits.
std::string Ascii(std::u16string_view s) { return std::string(s.begin(), s.end()); }

}  // namespace

std::string ZpsTokenKindName(TzpsTokenKind kind) {
  if (kind < kwAnd) return kPunctuation[kind];
  if (kind < kZpsTokenKindCount) return kKeywords[kind - kwAnd];
  return "?";
}

// The column counts UTF-16 units from 1 and comes from the current FPos, not the token's start: an
// unclosed comment is reported at the end of the source.
void TzpsLexer::Fail(const std::string& message) const {
  throw EzpsCompileError(message, FLine, static_cast<int32_t>(FPos - FLineStart + 1));
}

// Loops until something that is neither blank nor comment, so any mix of the two is skipped in one
// call. A "//" comment stops before its line end, which the first branch then counts. Character 0
// is not a blank and ends in ReadOperator as an error.
void TzpsLexer::SkipBlanks() {
  while (!AtEnd()) {
    char16_t c = FSource[FPos];
    if (c == '\n') {
      ++FPos;
      ++FLine;
      FLineStart = FPos;
    } else if (c >= 1 && c <= 32) {
      ++FPos;
    } else if (c == '{') {
      ++FPos;
      // Comments don't nest: the first closing brace ends it, whatever was opened inside.
      while (!AtEnd() && FSource[FPos] != '}') {
        if (FSource[FPos] == '\n') {
          ++FLine;
          // The line end is not consumed yet here, hence the + 1.
          FLineStart = FPos + 1;
        }
        ++FPos;
      }
      if (AtEnd()) Fail("Kommentar { ohne schließende }.");
      ++FPos;
    } else if (c == '(' && At(FPos + 1) == '*') {
      FPos += 2;  // the "*" of "(*" never closes the comment: "(*)" stays open
      while (!AtEnd() && !(FSource[FPos] == '*' && At(FPos + 1) == ')')) {
        if (FSource[FPos] == '\n') {
          ++FLine;
          FLineStart = FPos + 1;
        }
        ++FPos;
      }
      if (AtEnd()) Fail("Kommentar (* ohne schließendes *).");
      FPos += 2;
    } else if (c == '/' && At(FPos + 1) == '/') {
      while (!AtEnd() && FSource[FPos] != '\n') ++FPos;
    } else {
      return;
    }
  }
}

TzpsToken TzpsLexer::Next() {
  SkipBlanks();
  TzpsToken t;
  // Taken after the blanks and before any reader moves FPos, so the position is that of the
  // token's first character.
  t.Line = FLine;
  t.Col = static_cast<int32_t>(FPos - FLineStart + 1);
  if (AtEnd()) {
    t.Kind = ttEOF;
    return t;
  }
  char16_t c = FSource[FPos];
  if (Is(c, cIdentStart)) {
    ReadIdentifier(t);
  } else if (c > 127) {
    size_t len;
    // CodePointAt sets len before either branch runs, so the message shows a whole surrogate pair.
    // A non-ASCII digit can't start a token.
    if (IsUnicodeLetter(CodePointAt(FSource, FPos, len))) ReadIdentifier(t);
    else Fail(Format("Unerwartetes Zeichen \"%s\".", {Utf16ToUtf8(FSource.substr(FPos, len))}));
  } else if (c == '$') {
    ReadHex(t);
  } else if (Is(c, cDigit)) {
    ReadNumber(t);
  } else if (c == '\'' || c == '#') {
    ReadString(t);
  } else {
    ReadOperator(t);
  }
  return t;
}

void TzpsLexer::ReadIdentifier(TzpsToken& t) {
  size_t start = FPos;
  bool ascii = true;
  while (!AtEnd()) {
    char16_t c = FSource[FPos];
    if (Is(c, cIdentPart)) {
      ++FPos;
    } else if (c > 127) {
      size_t len;
      char32_t cp = CodePointAt(FSource, FPos, len);
      if (!IsUnicodeLetter(cp) && !IsUnicodeDigit(cp)) break;
      FPos += len;
      ascii = false;
    } else {
      break;
    }
  }
  t.Text.assign(FSource.substr(start, FPos - start));
  t.Kind = ttIdent;
  // Keywords match in any case, while Text keeps the spelling of the source. The length test also
  // protects the fixed buffer below.
  if (ascii && t.Text.size() <= kLongestKeyword) {
    char lower[kLongestKeyword];
    for (size_t i = 0; i < t.Text.size(); ++i) {
      char ch = static_cast<char>(t.Text[i]);
      lower[i] = (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch + 32) : ch;
    }
    const auto& kw = ZpsKeywords();
    auto it = kw.find(std::string(lower, t.Text.size()));
    if (it != kw.end()) t.Kind = it->second;
  }
}

void TzpsLexer::ReadHex(TzpsToken& t) {
  size_t start = FPos++;
  while (!AtEnd() && Is(FSource[FPos], cHex)) ++FPos;
  t.Text.assign(FSource.substr(start, FPos - start));
  uint64_t v = 0;
  int significant = 0;
  for (size_t i = 1; i < t.Text.size(); ++i) {
    char16_t c = t.Text[i];
    unsigned d = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    // Leading zeros don't count, so $ followed by twenty zeros and a 1 is valid. Unsigned v may
    // wrap on longer input; the count still exceeds 16 and the check after the loop rejects it.
    if (v != 0 || d != 0) ++significant;
    v = v * 16 + d;
  }
  if (t.Text.size() == 1 || significant > 16)
    Fail(Format("Ungültige Hexzahl %s.", {Ascii(t.Text)}));
  t.Kind = ttInteger;
  // $FFFFFFFFFFFFFFFF becomes -1.
  t.IntValue = static_cast<int64_t>(v);  // 16 digits with the top bit set are negative
}

void TzpsLexer::ReadNumber(TzpsToken& t) {
  size_t start = FPos;
  while (!AtEnd() && Is(FSource[FPos], cDigit)) ++FPos;
  t.Kind = ttInteger;
  // The dot belongs to the number only if a digit follows, so "1..5" yields 1, ".." and 5.
  if (At(FPos) == '.' && Is(At(FPos + 1), cDigit)) {
    ++FPos;
    while (!AtEnd() && Is(FSource[FPos], cDigit)) ++FPos;
    t.Kind = ttFloat;
  }
  char16_t e = At(FPos);
  if (e == 'e' || e == 'E') {
    // Looks ahead with p and moves FPos only once an exponent digit is found: "2e+" yields the
    // integer 2, then the name e, then "+".
    size_t p = FPos + 1;
    if (At(p) == '+' || At(p) == '-') ++p;
    if (Is(At(p), cDigit)) {
      FPos = p;
      while (!AtEnd() && Is(FSource[FPos], cDigit)) ++FPos;
      t.Kind = ttFloat;
    }
  }
  t.Text.assign(FSource.substr(start, FPos - start));
  std::string s = Ascii(t.Text);
  const char* end = s.data() + s.size();
  if (t.Kind == ttFloat) {
    // from_chars ignores the locale, so the decimal separator is always a dot. An out-of-range
    // value such as 1e999 fails.
    auto r = std::from_chars(s.data(), end, t.FloatValue, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != end) Fail(Format("Ungültige Zahl %s.", {s}));
  } else {
    auto r = std::from_chars(s.data(), end, t.IntValue, 10);
    if (r.ec != std::errc() || r.ptr != end) Fail(Format("Ganzzahl %s ist zu groß.", {s}));
  }
}

// Quoted parts and # codes that touch form one token: 'a'#13'b' gives three characters. A blank
// between them ends the string.
void TzpsLexer::ReadString(TzpsToken& t) {
  t.Kind = ttString;
  for (;;) {
    char16_t c = At(FPos);
    if (AtEnd()) break;
    if (c == '\'') {
      ++FPos;
      for (;;) {
        if (AtEnd() || FSource[FPos] == '\n') Fail("String ohne schließendes Anführungszeichen.");
        char16_t q = FSource[FPos];
        if (q == '\'') {
          // A doubled quote stands for one, so 'it''s' gives it's. A single one leaves the loop
          // with FPos still on it, and the step after the loop skips it.
          if (At(FPos + 1) != '\'') break;
          t.Text += u'\'';
          FPos += 2;
          continue;
        }
        // Copy the run up to the next quote or line end at once: long literals stay linear.
        size_t runStart = FPos;
        while (FPos < FSource.size() && FSource[FPos] != '\'' && FSource[FPos] != '\n') ++FPos;
        t.Text.append(FSource.substr(runStart, FPos - runStart));
      }
      ++FPos;
    } else if (c == '#') {
      ++FPos;
      bool hex = At(FPos) == '$';
      if (hex) ++FPos;
      size_t digitsStart = FPos;
      while (!AtEnd() && Is(FSource[FPos], hex ? cHex : cDigit)) ++FPos;
      std::string digits = Ascii(FSource.substr(digitsStart, FPos - digitsStart));
      // Stays -1 when no digits follow or the number overflows, so one range check covers every
      // bad code. #65 and #$41 both give A.
      int32_t code = -1;
      if (!digits.empty()) {
        auto r = std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
        if (r.ec != std::errc()) code = -1;
      }
      // Lone surrogate codes would make ill-formed text.
      if (code < 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        Fail("Ungültiger Zeichencode nach #.");
      AppendUtf16(t.Text, static_cast<char32_t>(code));
    } else {
      break;
    }
  }
}

void TzpsLexer::ReadOperator(TzpsToken& t) {
  char16_t c = FSource[FPos];
  char16_t n = At(FPos + 1);
  // Two-character operators are tested before their one-character prefix, so "<=" never splits
  // into "<" and "=".
  auto take = [&](TzpsTokenKind k, size_t len) {
    t.Kind = k;
    FPos += len;
  };
  switch (c) {
    case '(': return take(ttLParen, 1);
    case ')': return take(ttRParen, 1);
    case '[': return take(ttLBracket, 1);
    case ']': return take(ttRBracket, 1);
    case '+': return take(ttPlus, 1);
    case '-': return take(ttMinus, 1);
    case '*': return take(ttStar, 1);
    case '/': return take(ttSlash, 1);
    case ',': return take(ttComma, 1);
    case ';': return take(ttSemicolon, 1);
    case '=': return take(ttEqual, 1);
    case '^': return take(ttCaret, 1);
    case '@': return take(ttAt, 1);
    case '.': return n == '.' ? take(ttDotDot, 2) : take(ttDot, 1);
    case ':': return n == '=' ? take(ttAssign, 2) : take(ttColon, 1);
    case '<':
      if (n == '=') return take(ttLessEq, 2);
      if (n == '>') return take(ttNotEqual, 2);
      return take(ttLess, 1);
    case '>': return n == '=' ? take(ttGreaterEq, 2) : take(ttGreater, 1);
    default: break;
  }
  // FPos has not moved, so the error column is that of the character itself.
  Fail(Format("Unerwartetes Zeichen \"%s\".", {Utf16ToUtf8(FSource.substr(FPos, 1))}));
}

// The result ends with exactly one ttEOF token, even for empty source, so a reader can stop on it
// instead of checking the size.
std::vector<TzpsToken> TzpsLexer::Tokenize(std::u16string_view source) {
  TzpsLexer lexer(source);
  std::vector<TzpsToken> tokens;
  for (;;) {
    tokens.push_back(lexer.Next());
    if (tokens.back().Kind == ttEOF) break;
  }
  return tokens;
}

// Accepts the same characters as ReadIdentifier, but does not exclude keywords: "begin" passes.
// "x1" is valid, "1x" and a lone surrogate are not.
bool ZpsIsValidName(std::u16string_view name) {
  if (name.empty()) return false;
  for (size_t i = 0; i < name.size();) {
    size_t len = 1;
    char32_t cp = CodePointAt(name, i, len);
    bool ok = cp == '_' || IsUnicodeLetter(cp) || (i > 0 && IsUnicodeDigit(cp));
    if (!ok) return false;
    i += len;
  }
  return true;
}
