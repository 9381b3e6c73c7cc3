/*
 * Turns raw PDF bytes into the object model, or walks over them without building anything. The
 * lexer cuts tokens out of a byte span and moves one shared position, which the parser saves and
 * restores wherever it has to look ahead. Building and skipping are twin recursive walks that must
 * stop at the same tokens, and both leave stream data to LocateStream. Damaged syntax is mostly
 * repaired and noted as fault bits on the lexer; only a missing "num gen obj" header raises an
 * exception. The byte searches at the end serve the stream repair.
 */
#include "pdf/core/zefPdf.Parser.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <unordered_map>

#include "pdf/core/zefPdf.Limits.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// Returns -1 for a byte that is no hex digit, so callers can tell it from the digit 0.
inline int HexDigitValue(uint8_t b) {
  if (b >= '0' && b <= '9') return b - '0';
  if (b >= 'a' && b <= 'f') return b - 'a' + 10;
  if (b >= 'A' && b <= 'F') return b - 'A' + 10;
  return -1;
}

inline bool IsSign(char c) { return c == '+' || c == '-'; }

// Whether a word is a number: digits, at most one ".", signs only first or after a sign.
bool LooksLikeNumber(std::string_view t) {
  // A lone sign or dot is a keyword, but a run of signs such as "--" passes the loop below, and
  // ReadWord then gives it the value 0.
  if (t.empty() || t == "." || t == "+" || t == "-") return false;
  int dots = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    if (c >= '0' && c <= '9') continue;
    if (c == '.') {
      if (++dots > 1) return false;
      continue;
    }
    if (IsSign(c)) {
      // Accepts "--5" and "+-5", whose signs all lead, while "5-3" is refused at the minus and
      // becomes a keyword.
      if (i == 0 || IsSign(t[i - 1])) continue;
      return false;
    }
    return false;
  }
  return true;
}

}  // namespace

// ---- TpdfLexer ---------------------------------------------------------------

TpdfLexer::TpdfLexer(std::span<const uint8_t> data, int64_t start, int64_t limit) : FData(data), FPos(start) {
  const auto size = static_cast<int64_t>(data.size());
  // A negative or too large limit means the end of the data, so no read bounded by FLimit can
  // leave the span. A start beyond the limit needs no clamping, since it simply yields tkEof.
  FLimit = (limit < 0 || limit > size) ? size : limit;
  if (FPos < 0) FPos = 0;
}

void TpdfLexer::SkipWhite() {
  const uint8_t* d = FData.data();
  while (FPos < FLimit) {
    uint8_t b = d[FPos];
    if (PdfIsWhite(b)) {
      ++FPos;
    } else if (b == '%') {
      while (FPos < FLimit && d[FPos] != 10 && d[FPos] != 13) ++FPos;
    } else {
      break;
    }
  }
}

bool TpdfLexer::AtEnd() {
  SkipWhite();
  return FPos >= FLimit;
}

// On false the position may already have moved past the generation or another token. The caller
// has to save the position before the call and restore it afterwards, as BuildObject and
// SkipObject do.
bool TpdfLexer::ReadRefTail(int64_t& gen) {
  // The common case of "num gen R" without building tokens: the generation must read as a
  // non-negative integer token and be followed by the keyword "R".
  const uint8_t* d = FData.data();
  SkipWhite();
  int64_t p = FPos;
  if (p < FLimit && d[p] == '+') ++p;
  int64_t digitsStart = p;
  int64_t v = 0;
  while (p < FLimit && d[p] >= '0' && d[p] <= '9') {
    // Once v has reached 2^40 further digits are stepped over without being added, so a very long
    // run of digits cannot overflow it.
    if (v < (int64_t{1} << 40)) v = v * 10 + (d[p] - '0');
    ++p;
  }
  if (p == digitsStart || (p < FLimit && PdfIsRegular(d[p]))) {
    // Signs, dots or letters: let the full tokenizer decide.
    TpdfToken g = NextToken();
    if (!(g.Kind == tkNumber && g.IsInt && g.IntValue >= 0)) return false;
    v = g.IntValue;
  } else {
    if (p - digitsStart > 18) return false;  // beyond 64 bits the number is real
    FPos = p;
  }
  SkipWhite();
  // The byte after "R" must end the word, otherwise the operands and operator in "1 0 RG" would
  // read as a reference followed by "G".
  if (FPos < FLimit && d[FPos] == 'R' && (FPos + 1 >= FLimit || PdfIsWhite(d[FPos + 1]) || PdfIsDelimiter(d[FPos + 1]))) {
    ++FPos;
    gen = v;
    return true;
  }
  return false;
}

// Only the position is put back. Fault bits that the token raised stay set, and reading the same
// token again just sets them once more.
TpdfToken TpdfLexer::PeekToken() {
  int64_t save = FPos;
  TpdfToken t = NextToken();
  FPos = save;
  return t;
}

TpdfToken TpdfLexer::NextToken() {
  TpdfToken t;
  const uint8_t* d = FData.data();
  for (;;) {
    SkipWhite();
    t.Start = FPos;
    // Running out of input is a normal token, not an error, and further calls keep returning tkEof
    // because the position no longer moves.
    if (FPos >= FLimit) {
      t.Kind = tkEof;
      return t;
    }
    uint8_t b = d[FPos];
    switch (b) {
      case '(':
        ++FPos;
        ReadLiteralString(t);
        return t;
      case ')':
        ++FPos;  // a stray closing parenthesis is skipped
        continue;
      case '/':
        ++FPos;
        ReadName(t);
        return t;
      case '<':
        if (FPos + 1 < FLimit && d[FPos + 1] == '<') {
          FPos += 2;
          t.Kind = tkDictStart;
        } else {
          ++FPos;
          ReadHexString(t);
        }
        return t;
      case '>':
        // A single ">" also counts as the end of a dictionary, so one damaged by a lost bracket
        // still closes.
        FPos += (FPos + 1 < FLimit && d[FPos + 1] == '>') ? 2 : 1;
        t.Kind = tkDictEnd;
        return t;
      case '[': ++FPos; t.Kind = tkArrayStart; return t;
      case ']': ++FPos; t.Kind = tkArrayEnd; return t;
      case '{': ++FPos; t.Kind = tkBraceStart; return t;
      case '}': ++FPos; t.Kind = tkBraceEnd; return t;
      default:
        ReadWord(t);
        return t;
    }
  }
}

// Expects the position just behind the opening parenthesis. Inner balanced parentheses belong to
// the string, so "(a(b)c)" gives a(b)c. A string that is never closed runs to the limit and keeps
// what was gathered.
void TpdfLexer::ReadLiteralString(TpdfToken& t) {
  t.Kind = tkString;
  const uint8_t* d = FData.data();
  int depth = 1;
  TBytes& out = t.Bytes;
  while (FPos < FLimit) {
    uint8_t b = d[FPos++];
    if (b == '(') {
      ++depth;
      out.push_back(b);
    } else if (b == ')') {
      if (--depth == 0) return;
      out.push_back(b);
    } else if (b == 13) {
      // A bare CR and a CR LF inside a string both become one LF; a CR meant literally has to be
      // written as the escape \r.
      if (FPos < FLimit && d[FPos] == 10) ++FPos;
      out.push_back(10);
    } else if (b == '\\') {
      if (FPos >= FLimit) return;
      uint8_t e = d[FPos++];
      switch (e) {
        case 'n': out.push_back(10); break;
        case 'r': out.push_back(13); break;
        case 't': out.push_back(9); break;
        case 'b': out.push_back(8); break;
        case 'f': out.push_back(12); break;
        // A backslash before a line end continues the string on the next line, so neither the
        // backslash nor the line end is stored. CR LF counts as one line end here too.
        case 10: break;
        case 13:
          if (FPos < FLimit && d[FPos] == 10) ++FPos;
          break;
        default:
          if (e >= '0' && e <= '7') {
            int v = e - '0';
            // Takes at most three octal digits in all: "\1015" gives 1*64 + 0*8 + 1 = 65, the
            // letter A, and then a plain "5". Values above 255 keep their low byte, so "\777"
            // (511) becomes 255.
            for (int k = 0; k < 2 && FPos < FLimit && d[FPos] >= '0' && d[FPos] <= '7'; ++k) v = v * 8 + (d[FPos++] - '0');
            out.push_back(static_cast<uint8_t>(v & 0xFF));
          } else {
            // For an unknown escape only the backslash is dropped. Escaped parentheses and
            // backslashes arrive here as well, which is why they never change the nesting depth.
            out.push_back(e);
          }
      }
    } else {
      out.push_back(b);
    }
  }
}

void TpdfLexer::ReadHexString(TpdfToken& t) {
  t.Kind = tkHexString;
  const uint8_t* d = FData.data();
  int hi = -1;
  while (FPos < FLimit) {
    uint8_t b = d[FPos++];
    if (b == '>') break;
    int v = HexDigitValue(b);
    if (v < 0) {
      // White space between the digits is legal and passes silently; other foreign bytes are
      // skipped too but leave a fault bit.
      if (!PdfIsWhite(b)) FFaults |= sfHexChar;
      continue;
    }
    if (hi < 0) {
      hi = v;
    } else {
      t.Bytes.push_back(static_cast<uint8_t>(hi * 16 + v));
      hi = -1;
    }
  }
  // A missing last digit counts as 0: "<ABC>" gives the bytes AB and C0.
  if (hi >= 0) {
    t.Bytes.push_back(static_cast<uint8_t>(hi * 16));
    FFaults |= sfHexOdd;
  }
}

void TpdfLexer::ReadName(TpdfToken& t) {
  t.Kind = tkName;
  const uint8_t* d = FData.data();
  int64_t start = FPos;
  // The two flags spare the usual plain name both the decoding pass and the UTF-8 check. A high
  // byte may also come out of an escape, so the flag is raised again while decoding.
  bool escapes = false, high = false;
  while (FPos < FLimit && PdfIsRegular(d[FPos])) {
    if (d[FPos] == '#') escapes = true;
    if (d[FPos] >= 0x80) high = true;
    ++FPos;
  }
  std::string raw;
  if (!escapes) {
    raw.assign(reinterpret_cast<const char*>(d + start), static_cast<size_t>(FPos - start));
  } else {
    raw.reserve(static_cast<size_t>(FPos - start));
    for (int64_t i = start; i < FPos; ++i) {
      uint8_t b = d[i];
      if (b == '#') {
        // Both digits must lie inside the name. "A#20B" becomes "A B", whereas in "A#2" or "A#zz"
        // the "#" stays as an ordinary character.
        int h1 = i + 1 < FPos ? HexDigitValue(d[i + 1]) : -1;
        int h2 = i + 2 < FPos ? HexDigitValue(d[i + 2]) : -1;
        if (h1 >= 0 && h2 >= 0) {
          uint8_t v = static_cast<uint8_t>(h1 * 16 + h2);
          if (v >= 0x80) high = true;
          raw += static_cast<char>(v);
          i += 2;
          continue;
        }
      }
      raw += static_cast<char>(b);
    }
  }
  if (!high) {
    t.Text = std::move(raw);
    return;
  }
  // Valid UTF-8 without a replacement character stays; anything else is read byte by byte.
  const bool utf8 = IsValidUtf8(raw);
  // A name that already holds U+FFFD is valid UTF-8 but is still read byte by byte, and it raises
  // no fault. Only really invalid UTF-8 does.
  bool ok = utf8 && raw.find("\xEF\xBF\xBD") == std::string::npos;
  t.Text = ok ? std::move(raw) : Latin1ToUtf8(raw);
  if (!utf8) {
    FFaults |= sfNameUtf8;
    // The cap bounds the memory spent on a file full of bad names; the fault bit is set
    // regardless.
    if (FInvalidNames.size() < 1024) FInvalidNames.push_back(t.Text);
  }
}

void TpdfLexer::ReadWord(TpdfToken& t) {
  const uint8_t* d = FData.data();
  int64_t start = FPos;
  while (FPos < FLimit && PdfIsRegular(d[FPos])) ++FPos;
  std::string_view w(reinterpret_cast<const char*>(d + start), static_cast<size_t>(FPos - start));
  if (!LooksLikeNumber(w)) {
    t.Kind = tkKeyword;
    t.Text.assign(w);
    return;
  }
  t.Kind = tkNumber;
  // Repeatedly dropping the second of two leading signs leaves the first sign and the digits.
  size_t signs = 0;
  while (signs < w.size() && IsSign(w[signs])) ++signs;
  std::string& text = t.Text;
  // After this step at most one sign is left, for example "--5" becomes "-5" and "+-5" becomes
  // "+5".
  if (signs <= 1) {
    text.assign(w);
  } else {
    text.reserve(w.size() - signs + 1);
    text += w[0];
    text.append(w.substr(signs));
  }
  const char* b = text.data();
  const char* e = b + text.size();
  if (text.find('.') == std::string::npos) {
    const char* p = b;
    // std::from_chars takes a leading minus but not a plus, so the plus is stepped over here and
    // again for reals.
    if (*p == '+') ++p;
    int64_t v = 0;
    auto r = std::from_chars(p, e, v);
    // An integer beyond 64 bits fails this test and falls through to the real branch:
    // 9223372036854775808 becomes a real of about 9.22e18.
    if (r.ec == std::errc() && r.ptr == e) {
      t.IsInt = true;
      t.IntValue = v;
      t.RealValue = static_cast<double>(v);
      return;
    }
  }
  t.IsInt = false;
  const char* p = b;
  if (*p == '+') ++p;
  double v = 0;
  auto r = std::from_chars(p, e, v, std::chars_format::fixed);
  // std::from_chars leaves v unchanged when the result is out of range, so the value must be
  // chosen here. A number with 400 digits before the point becomes 1e308, while "0." followed by
  // 400 zeros and a 1 becomes 0.
  if (r.ec == std::errc::result_out_of_range) {
    // Far too many digits: saturate rather than pretend it was zero.
    bool neg = *p == '-';
    v = neg ? -1e308 : 1e308;
    // Tiny magnitudes (0.000...001 beyond double) are simply 0.
    const char* q = p + (neg ? 1 : 0);
    while (q < e && (*q == '0')) ++q;
    if (q < e && *q == '.') v = neg ? -0.0 : 0.0;
  } else if (r.ec != std::errc() || r.ptr != e) {
    v = 0;
  }
  t.RealValue = v;
}

// ---- TpdfParser -----------------------------------------------------------------

TpdfParser::TpdfParser(std::span<const uint8_t> data, int64_t start, int64_t limit)
    : FOwnedLexer(std::make_unique<TpdfLexer>(data, start, limit)), FLexer(FOwnedLexer.get()) {}

// Works on the caller's lexer, which must outlive the parser. Position and faults advance there,
// so the caller can go on reading where the parser stopped.
TpdfParser::TpdfParser(TpdfLexer& lexer) : FLexer(&lexer) {}

TpdfParser::~TpdfParser() = default;

// A null pointer means that the input has ended. A PDF null, an unknown keyword or a stray closing
// bracket comes back as a TpdfNull object instead.
TpdfObjectPtr TpdfParser::ParseObject() {
  TpdfToken t = FLexer->NextToken();
  if (t.Kind == tkEof) return nullptr;
  return BuildObject(t, 0);
}

// Arrays and dictionaries share one counter, so either closer balances either opener. Brackets
// inside strings do not count, because a string arrives as one token.
void TpdfParser::SkipNested(TpdfTokenKind opener) {
  // Consumes tokens until the container opened before returns to balance; linear, no recursion.
  int64_t depth = 1;
  (void)opener;
  while (depth > 0) {
    TpdfToken t = FLexer->NextToken();
    switch (t.Kind) {
      case tkEof: return;
      case tkArrayStart:
      case tkDictStart: ++depth; break;
      case tkArrayEnd:
      case tkDictEnd: --depth; break;
      default: break;
    }
  }
}

TpdfObjectPtr TpdfParser::BuildObject(TpdfToken& t, int depth) {
  switch (t.Kind) {
    case tkNumber: {
      if (t.IsInt && t.IntValue >= 0) {
        // A number may begin a reference, which takes two more tokens to find out. In "[1 2 3]"
        // the attempt at 1 reads the 2, meets 3 instead of "R", and returns here so that 2 is read
        // again as its own item.
        int64_t after = FLexer->Position();
        int64_t gen;
        if (FLexer->ReadRefTail(gen))
          return std::make_unique<TpdfRef>(static_cast<int32_t>(t.IntValue), static_cast<int32_t>(gen));
        FLexer->SetPosition(after);
      }
      if (t.IsInt) return TpdfNumber::CreateInt(t.IntValue);
      return TpdfNumber::CreateReal(t.RealValue);
    }
    case tkString: return std::make_unique<TpdfString>(std::move(t.Bytes), false);
    case tkHexString: return std::make_unique<TpdfString>(std::move(t.Bytes), true);
    case tkName: return std::make_unique<TpdfName>(std::move(t.Text));
    case tkKeyword:
      if (t.Text == "true") return std::make_unique<TpdfBool>(true);
      if (t.Text == "false") return std::make_unique<TpdfBool>(false);
      return std::make_unique<TpdfNull>();
    case tkArrayStart:
      // Limits the recursion between BuildObject, BuildArray and BuildDict, so deeply nested input
      // cannot exhaust the call stack. The outermost container has depth 0; one met at depth
      // kParseNesting is consumed whole and read as null.
      if (depth >= TpdfObjectLimits::kParseNesting) {
        SkipNested(tkArrayStart);
        return std::make_unique<TpdfNull>();
      }
      return BuildArray(depth + 1);
    case tkDictStart: {
      if (depth >= TpdfObjectLimits::kParseNesting) {
        SkipNested(tkDictStart);
        return std::make_unique<TpdfNull>();
      }
      TpdfObjectPtr d = BuildDict(depth + 1);
      int64_t after = FLexer->Position();
      // Only the next token tells a plain dictionary from a stream. BuildDict also stops in front
      // of "stream" when ">>" is missing, so such a stream is still recognised here.
      TpdfToken s = FLexer->NextToken();
      if (s.Kind == tkKeyword && s.Text == "stream")
        return BuildStream(std::unique_ptr<TpdfDict>(static_cast<TpdfDict*>(d.release())));
      FLexer->SetPosition(after);
      return d;
    }
    default:
      return std::make_unique<TpdfNull>();
  }
}

TpdfObjectPtr TpdfParser::BuildArray(int depth) {
  auto a = std::make_unique<TpdfArray>();
  for (;;) {
    TpdfToken t = FLexer->NextToken();
    if (t.Kind == tkEof || t.Kind == tkArrayEnd) break;
    if (t.Kind == tkDictEnd) continue;
    if (t.Kind == tkKeyword && (t.Text == "endobj" || t.Text == "obj")) {
      // Steps back so that Indirect still finds the "endobj" of an object whose array was never
      // closed.
      FLexer->SetPosition(t.Start);
      break;
    }
    // Null items are kept, unlike null values in a dictionary, because dropping one would shift
    // the items after it.
    a->Add(BuildObject(t, depth));
  }
  return a;
}

TpdfObjectPtr TpdfParser::BuildDict(int depth) {
  auto d = std::make_unique<TpdfDict>();
  // Small dictionaries look their keys up directly; a large one keeps a key index, so that
  // reading n entries stays linear.
  std::unordered_map<std::string, int32_t> index;
  auto put = [&](std::string key, TpdfObjectPtr val) {
    // A repeated key replaces the earlier value in both modes. The index stays empty until a value
    // arrives while 32 entries exist; it is then filled once from those entries and used from
    // there on.
    if (index.empty() && d->Count() < 32) {
      d->Put(key, std::move(val));
      return;
    }
    if (index.empty())
      for (int32_t i = 0; i < d->Count(); ++i) index.emplace(d->Keys(i), i);
    // The count is taken before the append, so for the 33rd distinct key it is 32, exactly the
    // position AppendNew fills. The map gets its own copy of the key, since the original is moved
    // away afterwards.
    auto [it, added] = index.emplace(key, d->Count());
    if (added) d->AppendNew(std::move(key), std::move(val));
    else d->SetValueAt(it->second, std::move(val));
  };
  for (;;) {
    TpdfToken t = FLexer->NextToken();
    if (t.Kind == tkEof || t.Kind == tkDictEnd) break;
    if (t.Kind == tkKeyword && (t.Text == "endobj" || t.Text == "stream" || t.Text == "obj")) {
      FLexer->SetPosition(t.Start);
      break;
    }
    if (t.Kind != tkName) continue;  // not a key: skip it
    std::string key = std::move(t.Text);
    TpdfToken v = FLexer->NextToken();
    if (v.Kind == tkEof || v.Kind == tkDictEnd) {
      // A key directly before the end, as in "<< /A >>", is stored with a null value.
      put(std::move(key), std::make_unique<TpdfNull>());
      break;
    }
    if (v.Kind == tkKeyword && (v.Text == "endobj" || v.Text == "stream" || v.Text == "obj")) {
      // The value is missing and the object ends here.
      FLexer->SetPosition(v.Start);
      put(std::move(key), std::make_unique<TpdfNull>());
      break;
    }
    TpdfObjectPtr val = BuildObject(v, depth);
    // An explicit or unreadable null adds no entry and leaves an earlier value alone: "/A 1 /A
    // null" keeps 1.
    if (val->Kind() == okNull) continue;
    put(std::move(key), std::move(val));
  }
  return d;
}

// Expects the position right behind the keyword "stream" and leaves it behind "endstream", or in
// front of "endobj" when the data ends there. AStart and AStop bound the data, with AStop
// exclusive; ARepaired tells that ALength was not used.
void TpdfParser::LocateStream(int64_t ALength, int64_t& AStart, int64_t& AStop, bool& ARepaired) {
  std::span<const uint8_t> data = FLexer->Data();
  const auto size = static_cast<int64_t>(data.size());
  int64_t pos = FLexer->Position();
  // Blanks between the keyword and its end of line belong to neither: the data starts after
  // the line end, as other readers take it.
  int64_t blank = pos;
  while (blank < size && (data[static_cast<size_t>(blank)] == ' ' || data[static_cast<size_t>(blank)] == 9)) ++blank;
  if (blank > pos && blank < size && (data[static_cast<size_t>(blank)] == 13 || data[static_cast<size_t>(blank)] == 10)) {
    FLexer->AddFaults(sfStreamEol);
    pos = blank;
  }
  // PDF/A asks for CR LF or a single LF after "stream"; the data starts after what is there.
  const bool cr = pos < size && data[static_cast<size_t>(pos)] == 13;
  if (cr) ++pos;
  const bool lf = pos < size && data[static_cast<size_t>(pos)] == 10;
  if (lf) ++pos;
  if (!lf) FLexer->AddFaults(sfStreamEol);
  const int64_t start = pos;
  AStart = start;
  ARepaired = false;
  const int64_t len = ALength;

  // Written as a subtraction so that a huge Length cannot overflow start + len. A length is
  // believed only if nothing but white space separates its end from "endstream".
  if (len >= 0 && len <= size - start) {
    int64_t p = start + len;
    while (p < size && PdfIsWhite(data[static_cast<size_t>(p)])) ++p;
    if (p + 9 <= size && std::memcmp(data.data() + p, "endstream", 9) == 0) {
      // Between the data and "endstream" stands exactly one EOL marker: other white space is
      // data that Length does not count, and no gap means that Length counted the EOL or
      // that there is none.
      const int64_t gap = p - (start + len);
      const uint8_t g0 = gap > 0 ? data[static_cast<size_t>(start + len)] : 0;
      const uint8_t last = p > start ? data[static_cast<size_t>(p - 1)] : 0;
      // An empty stream whose "endstream" follows the EOL after "stream" is taken as sound.
      if (p > start && last != 10 && last != 13) FLexer->AddFaults(sfEndstreamEol);
      // For "abc", LF, "endstream" a Length of 3 leaves a gap of one LF and is right. A Length of
      // 4 leaves no gap with LF as last byte, so it counted the line end and gets the fault. A
      // Length of 2 ends before the "c" and is left to the repair below.
      if (p > start && (gap == 0 ? (last == 10 || last == 13)
                                 : !(gap == 1 && (g0 == 10 || g0 == 13)) && !(gap == 2 && g0 == 13 && last == 10)))
        FLexer->AddFaults(sfStreamLength);
      FLexer->SetPosition(p + 9);
      AStop = start + len;
      return;
    }
  }
  // The declared length is wrong or unknown: the data runs to the next "endstream", or to the
  // object's "endobj" when that comes first (a stream without "endstream" would otherwise
  // swallow the objects behind it, or the rest of the file).
  int64_t end = PdfFindBytes(data, "endstream", start);
  int64_t after = end < 0 ? size : end + 9;
  // The search is bounded by the "endstream" just found, so an "endobj" behind it is not
  // considered.
  const int64_t endobj = PdfFindBytes(data, "endobj", start, end < 0 ? -1 : end);
  if (endobj >= 0 && (end < 0 || endobj < end)) {
    end = endobj;
    // The keyword itself is left unread, because Indirect expects to meet it after the object.
    after = endobj;
  }
  if (end < 0) end = size;
  int64_t stop = end;
  FLexer->AddFaults(sfStreamLength);
  FLexer->SetLengthRepairAt(start);
  if (end < size && !(stop > start && (data[static_cast<size_t>(stop - 1)] == 10 || data[static_cast<size_t>(stop - 1)] == 13)))
    FLexer->AddFaults(sfEndstreamEol);
  // Takes off one line end at most, be it LF, CR or CR LF, since that belongs to the keyword. The
  // checks against start keep an empty stream from getting a negative size.
  if (stop > start && data[static_cast<size_t>(stop - 1)] == 10) --stop;
  if (stop > start && data[static_cast<size_t>(stop - 1)] == 13) --stop;
  FLexer->SetPosition(std::min(after, size));
  AStop = stop;
  ARepaired = true;
}

// A result of -1 stands for unknown and sends LocateStream straight to its search. A real number
// counts as 0, which LocateStream tests like any other length. A reference can be followed only if
// a resolver callback is installed.
int64_t TpdfParser::StreamLength(const TpdfObject* ALength) const {
  if (auto* n = PdfCast<TpdfNumber>(ALength)) return n->IsInt() ? n->IntValue() : 0;
  if (auto* r = PdfCast<TpdfRef>(ALength)) return FOnResolveLength ? FOnResolveLength(r->Num(), r->Gen()) : -1;
  return -1;
}

TpdfObjectPtr TpdfParser::BuildStream(std::unique_ptr<TpdfDict> dict) {
  int64_t start = 0, stop = 0;
  bool repaired = false;
  LocateStream(StreamLength(dict->Get("Length")), start, stop, repaired);
  // The measured length replaces whatever stood there, including a reference, so the dictionary
  // agrees with the bytes copied below.
  if (repaired) dict->PutInt("Length", stop - start);
  std::span<const uint8_t> data = FLexer->Data();
  return std::make_unique<TpdfStream>(std::move(dict), TBytes(data.begin() + start, data.begin() + stop));
}

// The Build functions' walk over the same tokens, keeping of each value only its kind (and what
// a stream's Length needs).
TpdfParser::TSkipped TpdfParser::SkipObject(TpdfToken& t, int depth) {
  // Returned untouched wherever BuildObject would make a TpdfNull; SkipDict relies on that to
  // leave out null values.
  TSkipped r;
  switch (t.Kind) {
    case tkNumber: {
      if (t.IsInt && t.IntValue >= 0) {
        int64_t after = FLexer->Position();
        int64_t gen;
        if (FLexer->ReadRefTail(gen)) {
          r.Kind = okRef;
          r.Num = static_cast<int32_t>(t.IntValue);
          r.Gen = static_cast<int32_t>(gen);
          return r;
        }
        FLexer->SetPosition(after);
      }
      r.Kind = okNumber;
      r.IsInt = t.IsInt;
      r.Int = t.IsInt ? t.IntValue : 0;
      return r;
    }
    case tkString:
    case tkHexString: r.Kind = okString; return r;
    case tkName: r.Kind = okName; return r;
    case tkKeyword:
      if (t.Text == "true" || t.Text == "false") r.Kind = okBool;
      return r;
    case tkArrayStart:
      if (depth >= TpdfObjectLimits::kParseNesting) {
        SkipNested(tkArrayStart);
        return r;
      }
      SkipArray(depth + 1);
      r.Kind = okArray;
      return r;
    case tkDictStart: {
      if (depth >= TpdfObjectLimits::kParseNesting) {
        SkipNested(tkDictStart);
        return r;
      }
      const TSkipped length = SkipDict(depth + 1);
      int64_t after = FLexer->Position();
      TpdfToken s = FLexer->NextToken();
      if (s.Kind == tkKeyword && s.Text == "stream") {
        int64_t len = -1;
        // Applies the same rules as StreamLength and has to change together with it, or skipping
        // and building would end the same stream at different places.
        if (length.Kind == okNumber) len = length.IsInt ? length.Int : 0;
        else if (length.Kind == okRef) len = FOnResolveLength ? FOnResolveLength(length.Num, length.Gen) : -1;
        int64_t start = 0, stop = 0;
        bool repaired = false;
        // The bounds found are not needed here, but the call moves the lexer past the data and
        // records the stream's faults.
        LocateStream(len, start, stop, repaired);
        r.Kind = okStream;
        return r;
      }
      FLexer->SetPosition(after);
      r.Kind = okDict;
      return r;
    }
    default:
      return r;
  }
}

// Must stop and step back at the same tokens as BuildArray, so that both walks leave the lexer at
// the same place.
void TpdfParser::SkipArray(int depth) {
  for (;;) {
    TpdfToken t = FLexer->NextToken();
    if (t.Kind == tkEof || t.Kind == tkArrayEnd) break;
    if (t.Kind == tkDictEnd) continue;
    if (t.Kind == tkKeyword && (t.Text == "endobj" || t.Text == "obj")) {
      FLexer->SetPosition(t.Start);
      break;
    }
    SkipObject(t, depth);
  }
}

// The value the dictionary would hold under Length (a null when none).
TpdfParser::TSkipped TpdfParser::SkipDict(int depth) {
  TSkipped length;
  auto put = [&](const std::string& key, const TSkipped& val) {
    // The last Length wins, as it does when BuildDict replaces the value of a repeated key.
    if (key == "Length") length = val;
  };
  for (;;) {
    TpdfToken t = FLexer->NextToken();
    if (t.Kind == tkEof || t.Kind == tkDictEnd) break;
    if (t.Kind == tkKeyword && (t.Text == "endobj" || t.Text == "stream" || t.Text == "obj")) {
      FLexer->SetPosition(t.Start);
      break;
    }
    if (t.Kind != tkName) continue;  // not a key: skip it
    std::string key = std::move(t.Text);
    TpdfToken v = FLexer->NextToken();
    if (v.Kind == tkEof || v.Kind == tkDictEnd) {
      put(key, TSkipped());
      break;
    }
    if (v.Kind == tkKeyword && (v.Text == "endobj" || v.Text == "stream" || v.Text == "obj")) {
      FLexer->SetPosition(v.Start);
      put(key, TSkipped());
      break;
    }
    const TSkipped val = SkipObject(v, depth);
    if (val.Kind == okNull) continue;
    put(key, val);
  }
  return length;
}

TpdfObjectPtr TpdfParser::ParseIndirect(int32_t& num, int32_t& gen) { return Indirect(num, gen, true); }

void TpdfParser::SkipIndirect(int32_t& num, int32_t& gen) { Indirect(num, gen, false); }

// Reads "num gen obj", one object and its "endobj". With build set the result is never a null
// pointer; without it the result is always one. If the header is missing it raises EpdfError and
// leaves num and gen as they were.
TpdfObjectPtr TpdfParser::Indirect(int32_t& num, int32_t& gen, bool build) {
  TpdfToken a = FLexer->NextToken();
  const int64_t aEnd = FLexer->Position();
  TpdfToken b = FLexer->NextToken();
  const int64_t bEnd = FLexer->Position();
  TpdfToken k = FLexer->NextToken();
  if (a.Kind != tkNumber || b.Kind != tkNumber || !(k.Kind == tkKeyword && k.Text == "obj"))
    throw EpdfError(Format("Kein indirektes Objekt an Position %d.", {a.Start}));
  // A number that is not an integer, such as "1.5", gives 0.
  num = a.IsInt ? static_cast<int32_t>(a.IntValue) : 0;
  gen = b.IsInt ? static_cast<int32_t>(b.IntValue) : 0;
  // The layout PDF/A asks of the header: one white-space byte between the three tokens, an
  // EOL marker before the number and after "obj".
  std::span<const uint8_t> d = FLexer->Data();
  const auto size = static_cast<int64_t>(d.size());
  const auto eolAt = [&](int64_t p) { return p >= 0 && p < size && (d[static_cast<size_t>(p)] == 10 || d[static_cast<size_t>(p)] == 13); };
  // In "12 0 obj" the first number ends at offset 2 and the second starts at 3, which is one byte
  // between them. Testing the start first also protects the index, since a token at aEnd + 1
  // proves that aEnd lies inside the data.
  if (b.Start != aEnd + 1 || !PdfIsWhite(d[static_cast<size_t>(aEnd)])) FLexer->AddFaults(sfNumGenSpacing);
  if (k.Start != bEnd + 1 || !PdfIsWhite(d[static_cast<size_t>(bEnd)])) FLexer->AddFaults(sfGenObjSpacing);
  // Offsets outside the data do not count as a line end, so an object at the very first byte gets
  // this fault.
  if (!eolAt(a.Start - 1) || !eolAt(k.Start + 3)) FLexer->AddFaults(sfObjEol);
  const auto endobj = [&](const TpdfToken& e) {
    if (!eolAt(e.Start - 1) || !eolAt(e.Start + 6)) FLexer->AddFaults(sfObjEol);
  };
  // An empty object must be caught before parsing, because ParseObject would take "endobj" for an
  // unknown keyword, return null and leave the closing keyword missing.
  TpdfToken t = FLexer->PeekToken();
  if (t.Kind == tkKeyword && t.Text == "endobj") {
    FLexer->NextToken();
    endobj(t);
    return build ? std::make_unique<TpdfNull>() : nullptr;
  }
  TpdfObjectPtr o;
  if (build) {
    o = ParseObject();
    if (!o) o = std::make_unique<TpdfNull>();
  } else if (TpdfToken v = FLexer->NextToken(); v.Kind != tkEof) {
    SkipObject(v, 0);
  }
  int64_t save = FLexer->Position();
  TpdfToken e = FLexer->NextToken();
  if (!(e.Kind == tkKeyword && e.Text == "endobj")) {
    // Goes back so that the token found instead, often the start of the next object, is not lost
    // to the caller. The place recorded is that token's start, or the end of this object when the
    // input is over.
    FLexer->SetPosition(save);
    FLexer->SetMissingEndobjAt(e.Kind == tkEof ? save : e.Start);
  } else {
    endobj(e);
  }
  return o;
}

// ---- Byte search ------------------------------------------------------------------

int64_t PdfFindBytes(std::span<const uint8_t> data, std::string_view pattern, int64_t from, int64_t limit) {
  const auto size = static_cast<int64_t>(data.size());
  // The limit is exclusive and covers the whole match: for a pattern of 3 bytes and a limit of 10
  // the last possible start is 7. A negative limit means the end of the data.
  if (limit < 0 || limit > size) limit = size;
  if (from < 0) from = 0;
  if (pattern.empty()) return from;
  const auto plen = static_cast<int64_t>(pattern.size());
  if (from > limit - plen) return -1;
  const uint8_t* base = data.data();
  const uint8_t* p = base + from;
  const uint8_t* last = base + limit - plen;
  const auto first = static_cast<uint8_t>(pattern[0]);
  while (p <= last) {
    // memchr leaps to the next candidate for the first byte. Its range ends at the last start
    // where the pattern still fits, so the comparison below never reads past the limit.
    p = static_cast<const uint8_t*>(std::memchr(p, first, static_cast<size_t>(last - p + 1)));
    if (!p) return -1;
    if (std::memcmp(p, pattern.data(), pattern.size()) == 0) return p - base;
    ++p;
  }
  return -1;
}

// Finds the last match that starts at or before from; the match itself may reach beyond it. A from
// too near the end is moved back to where the pattern fits, and a negative one finds nothing.
int64_t PdfFindBytesBack(std::span<const uint8_t> data, std::string_view pattern, int64_t from) {
  const auto size = static_cast<int64_t>(data.size());
  const auto plen = static_cast<int64_t>(pattern.size());
  if (plen > size) return -1;
  if (from > size - plen) from = size - plen;
  for (int64_t i = from; i >= 0; --i)
    if (std::memcmp(data.data() + i, pattern.data(), pattern.size()) == 0) return i;
  return -1;
}
