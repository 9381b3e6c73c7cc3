// Both widths in one unit: with PCRE2_CODE_UNIT_WIDTH 0 pcre2.h declares the 8-bit and the
// 16-bit names, and one template serves both classes.
#define PCRE2_CODE_UNIT_WIDTH 0
#include "platform/rtl/zefRtl.RegularExpressions.h"

#include <pcre2.h>

#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// The primary template stays undeclared beyond its name, so a width other than 8 or 16 fails at
// compile time. Each specialization maps one set of names onto PCRE2's suffixed functions, which
// lets Compile, Free and Match below be written once.
template <int W>
struct TPcre;

template <>
struct TPcre<8> {
  using Code = pcre2_code_8;
  using Data = pcre2_match_data_8;
  using Context = pcre2_match_context_8;
  using Sptr = PCRE2_SPTR8;
  static std::string Message(int ACode) {
    PCRE2_UCHAR8 buf[256];
    // The result is the message length without the terminating zero. It is negative for an unknown
    // code or a buffer too small, and then the bare number stands in for the text.
    const int n = pcre2_get_error_message_8(ACode, buf, 256);
    return n < 0 ? "Fehler " + std::to_string(ACode) : std::string(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
  }
  static constexpr auto Compile = pcre2_compile_8;
  static constexpr auto PatternInfo = pcre2_pattern_info_8;
  static constexpr auto DataCreate = pcre2_match_data_create_from_pattern_8;
  static constexpr auto ContextCreate = pcre2_match_context_create_8;
  static constexpr auto SetMatchLimit = pcre2_set_match_limit_8;
  static constexpr auto SetDepthLimit = pcre2_set_depth_limit_8;
  static constexpr auto ContextFree = pcre2_match_context_free_8;
  static constexpr auto DataFree = pcre2_match_data_free_8;
  static constexpr auto CodeFree = pcre2_code_free_8;
  static constexpr auto Match = pcre2_match_8;
  static constexpr auto JitCompile = pcre2_jit_compile_8;
  static constexpr auto Ovector = pcre2_get_ovector_pointer_8;
  static constexpr auto OvectorCount = pcre2_get_ovector_count_8;
};

template <>
struct TPcre<16> {
  using Code = pcre2_code_16;
  using Data = pcre2_match_data_16;
  using Context = pcre2_match_context_16;
  using Sptr = PCRE2_SPTR16;
  static std::string Message(int ACode) {
    PCRE2_UCHAR16 buf[256];
    const int n = pcre2_get_error_message_16(ACode, buf, 256);
    if (n < 0) return "Fehler " + std::to_string(ACode);
    // Exception texts are byte strings here, so the 16-bit message is converted to UTF-8 before it
    // is joined to the rest.
    return Utf16ToUtf8(std::u16string(reinterpret_cast<const char16_t*>(buf), static_cast<size_t>(n)));
  }
  static constexpr auto Compile = pcre2_compile_16;
  static constexpr auto PatternInfo = pcre2_pattern_info_16;
  static constexpr auto DataCreate = pcre2_match_data_create_from_pattern_16;
  static constexpr auto ContextCreate = pcre2_match_context_create_16;
  static constexpr auto SetMatchLimit = pcre2_set_match_limit_16;
  static constexpr auto SetDepthLimit = pcre2_set_depth_limit_16;
  static constexpr auto ContextFree = pcre2_match_context_free_16;
  static constexpr auto DataFree = pcre2_match_data_free_16;
  static constexpr auto CodeFree = pcre2_code_free_16;
  static constexpr auto Match = pcre2_match_16;
  static constexpr auto JitCompile = pcre2_jit_compile_16;
  static constexpr auto Ovector = pcre2_get_ovector_pointer_16;
  static constexpr auto OvectorCount = pcre2_get_ovector_count_16;
};

// Compiles the pattern into the three handles of a regular expression object.
template <int W, typename Char>
void Compile(std::basic_string_view<Char> APattern, uint32_t AOptions, void*& ACode, void*& AData, void*& AContext,
             int32_t& AGroups) {
  using P = TPcre<W>;
  uint32_t opts = PCRE2_UTF;
  // With this option the engine treats malformed sequences as text that cannot match instead of
  // returning an error. Callers that set roWellFormed go without it and get PCRE2_NO_UTF_CHECK in
  // Match instead; the two settings belong together.
  if (!(AOptions & roWellFormed)) opts |= PCRE2_MATCH_INVALID_UTF;
  if (AOptions & roIgnoreCase) opts |= PCRE2_CASELESS;
  if (AOptions & roMultiLine) opts |= PCRE2_MULTILINE;
  if (AOptions & roExplicitCapture) opts |= PCRE2_NO_AUTO_CAPTURE;
  if (AOptions & roSingleLine) opts |= PCRE2_DOTALL;
  if (AOptions & roIgnorePatternSpace) opts |= PCRE2_EXTENDED;
  int err = 0;
  PCRE2_SIZE off = 0;
  // The pattern goes in with its length, so a zero character inside it does not end it. On failure
  // off holds the position in code units, bytes for the 8-bit class, and nothing has been stored
  // in the handles yet.
  typename P::Code* code = P::Compile(reinterpret_cast<typename P::Sptr>(APattern.data()), APattern.size(), opts, &err, &off, nullptr);
  if (!code)
    throw ERegularExpressionError("Fehler im regulären Ausdruck: " + P::Message(err) + " an Position " + std::to_string(off));
  ACode = code;
  uint32_t groups = 0;
  P::PatternInfo(code, PCRE2_INFO_CAPTURECOUNT, &groups);
  AGroups = static_cast<int32_t>(groups);
  // Sized from the compiled pattern, the block has room for the whole match and every group. It
  // belongs to the expression object and is overwritten by each search, so Match copies the
  // offsets out before returning.
  AData = P::DataCreate(code, nullptr);
  typename P::Context* ctx = P::ContextCreate(nullptr);
  // Both widths take their bounds from TRegEx16. A search that exceeds one comes back from the
  // engine with an error code, which Match turns into ERegExLimitError.
  P::SetMatchLimit(ctx, TRegEx16::kMatchLimit);
  P::SetDepthLimit(ctx, TRegEx16::kDepthLimit);
  AContext = ctx;
  // Well-formed subjects are the parsers' many short lines: compiled to machine code when the
  // library can, otherwise interpreted as before.
  if (AOptions & (roWellFormed | roCompiled)) P::JitCompile(code, PCRE2_JIT_COMPLETE);
}

template <int W>
void Free(void* ACode, void* AData, void* AContext) {
  using P = TPcre<W>;
  // The handles are stored as void pointers to keep pcre2.h out of the header, so each must be
  // cast back to the type of the same width W that created it.
  P::ContextFree(static_cast<typename P::Context*>(AContext));
  P::DataFree(static_cast<typename P::Data*>(AData));
  P::CodeFree(static_cast<typename P::Code*>(ACode));
}

template <int W, typename Char>
bool Match(void* ACode, void* AData, void* AContext, uint32_t AOptions, int32_t AGroupCount,
           std::basic_string_view<Char> ASubject, size_t AStart, std::vector<int64_t>& AGroups) {
  using P = TPcre<W>;
  // Filling with -1 comes before every exit, so the vector has its full size even when the result
  // is false. Two groups give 2 * (2 + 1) = 6 entries.
  AGroups.assign(2 * (static_cast<size_t>(AGroupCount) + 1), -1);
  // A start equal to the length is let through, because an empty match can still sit at the end of
  // the text. One position further is a plain "no match" instead of an engine error.
  if (AStart > ASubject.size()) return false;
  auto* data = static_cast<typename P::Data*>(AData);
  uint32_t opts = (AOptions & roNotEmpty) ? PCRE2_NOTEMPTY : 0;
  // The engine would otherwise check the subject on each call, which makes a walk over many
  // matches in a long text quadratic. Skipping the check is allowed for well-formed text alone.
  if (AOptions & roWellFormed) opts |= PCRE2_NO_UTF_CHECK;
  const int rc = P::Match(static_cast<typename P::Code*>(ACode), reinterpret_cast<typename P::Sptr>(ASubject.data()),
                          ASubject.size(), AStart, opts, data, static_cast<typename P::Context*>(AContext));
  if (rc == PCRE2_ERROR_NOMATCH) return false;
  // Limit errors get their own exception class so that a caller can tell "too costly" from a
  // broken call. The last code comes from machine-code matching, which has a stack of its own.
  if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT ||
      rc == PCRE2_ERROR_JIT_STACKLIMIT)
    throw ERegExLimitError("Fehler im regulären Ausdruck: Suchlimit überschritten");
  if (rc < 0) throw ERegularExpressionError("Fehler im regulären Ausdruck: " + P::Message(rc));
  PCRE2_SIZE* ov = P::Ovector(data);
  const uint32_t pairs = P::OvectorCount(data);
  // The offsets come in pairs of start and end. For "(a)|(b)" on "b" the engine reports 0,1,
  // unset, 0,1, and AGroups becomes 0, 1, -1, -1, 0, 1.
  for (size_t i = 0; i < AGroups.size() / 2 && i < pairs; ++i) {
    if (ov[2 * i] == PCRE2_UNSET) continue;
    AGroups[2 * i] = static_cast<int64_t>(ov[2 * i]);
    AGroups[2 * i + 1] = static_cast<int64_t>(ov[2 * i + 1]);
  }
  return true;
}

}  // namespace

// If Compile throws, the destructor does not run, because the object was never completed. The
// engine's compile call returns no code in that case, so there is no handle to release.
TRegEx16::TRegEx16(const std::u16string& APattern, uint32_t AOptions) : FOptions(AOptions) {
  Compile<16>(std::u16string_view(APattern), AOptions, FCode, FData, FContext, FGroups);
}

TRegEx16::~TRegEx16() { Free<16>(FCode, FData, FContext); }

bool TRegEx16::Match(const std::u16string& ASubject, size_t AStart, std::vector<int64_t>& AGroups) const {
  // The leading :: is needed: inside the class the plain name finds the member functions and hides
  // the template above. The call writes into the block behind FData although the method is const,
  // so searches on one object must not overlap.
  return ::Match<16>(FCode, FData, FContext, FOptions, FGroups, std::u16string_view(ASubject), AStart, AGroups);
}

int32_t TRegEx16::GroupNumber(const std::u16string& AName) const {
  // The name must be zero-terminated, hence c_str. Every negative result, such as the one for an
  // unknown name, is folded into -1, which the replacement code treats as a group without text.
  const int n = pcre2_substring_number_from_name_16(static_cast<pcre2_code_16*>(FCode),
                                                    reinterpret_cast<PCRE2_SPTR16>(AName.c_str()));
  return n < 0 ? -1 : n;
}

namespace {

// Expects the offsets of a successful search, so entry 0 is set and Groups has at least one
// element. Texts are copied out of AInput.
TMatch MakeMatch(const std::u16string& AInput, const std::vector<int64_t>& AGroups) {
  TMatch m;
  m.Success = true;
  m.Groups.resize(AGroups.size() / 2);
  for (size_t i = 0; i < m.Groups.size(); ++i) {
    TGroup& g = m.Groups[i];
    // A group that took no part keeps the defaults: Success false, position and length 0, empty
    // text. Success is what separates it from a group that matched an empty text.
    if (AGroups[2 * i] < 0) continue;
    g.Success = true;
    g.Index = AGroups[2 * i];
    g.Length = AGroups[2 * i + 1] - AGroups[2 * i];
    g.Value = AInput.substr(static_cast<size_t>(g.Index), static_cast<size_t>(g.Length));
  }
  m.Index = m.Groups[0].Index;
  m.Length = m.Groups[0].Length;
  m.Value = m.Groups[0].Value;
  return m;
}

// Where the next search starts after a match ending at AEnd: one code point on after an empty
// match, so the walk always advances.
size_t NextStart(const std::u16string& AInput, int64_t AStart, int64_t AEnd) {
  size_t next = static_cast<size_t>(AEnd);
  if (AEnd == AStart && next < AInput.size()) {
    const char16_t c = AInput[next];
    // An empty match in front of a surrogate pair moves on by two units, so the next search does
    // not begin in the middle of the character. A lone surrogate counts as one unit.
    next += (c >= 0xD800 && c <= 0xDBFF && next + 1 < AInput.size() && AInput[next + 1] >= 0xDC00 &&
             AInput[next + 1] <= 0xDFFF)
                ? 2
                : 1;
  } else if (AEnd == AStart) {
    // An empty match at the very end gives size + 1, which ends the callers' loops through their
    // from <= size condition.
    ++next;
  }
  return next;
}

bool IsDigit16(char16_t c) { return c >= u'0' && c <= u'9'; }

}  // namespace

bool TRegEx16::IsMatch(const std::u16string& AInput) const {
  std::vector<int64_t> g;
  return Match(AInput, 0, g);
}

TMatch TRegEx16::Match(const std::u16string& AInput) const {
  std::vector<int64_t> g;
  if (!Match(AInput, 0, g)) return TMatch{};
  return MakeMatch(AInput, g);
}

TMatchCollection TRegEx16::Matches(const std::u16string& AInput) const {
  TMatchCollection out;
  std::vector<int64_t> g;
  size_t from = 0;
  // "a*" on "baa" gives three matches: an empty one at 0, "aa" from 1 to 3 and an empty one at 3.
  // The next start is 4, past the length of 3, and the loop stops.
  while (from <= AInput.size() && Match(AInput, from, g)) {
    out.push_back(MakeMatch(AInput, g));
    from = NextStart(AInput, g[0], g[1]);
  }
  return out;
}

std::u16string TRegEx16::Replace(const std::u16string& AInput, const TMatchEvaluator& AEvaluator) const {
  std::u16string out;
  std::vector<int64_t> g;
  size_t from = 0, copied = 0;
  while (from <= AInput.size() && Match(AInput, from, g)) {
    // Most replacements keep the length roughly: one allocation instead of a doubling series.
    if (copied == 0 && out.empty()) out.reserve(AInput.size());
    // copied is the end of the last match, while from may be one character further after an empty
    // match. Keeping them apart saves the stepped-over character: "x*" replaced by "-" in "ab"
    // gives "-a-b-".
    out.append(AInput, copied, static_cast<size_t>(g[0]) - copied);
    out += AEvaluator(MakeMatch(AInput, g));
    copied = static_cast<size_t>(g[1]);
    from = NextStart(AInput, g[0], g[1]);
  }
  // Appends the tail after the last match, or the whole input when nothing matched.
  out.append(AInput, copied, std::u16string::npos);
  return out;
}

std::u16string TRegEx16::Replace(const std::u16string& AInput, const std::u16string& AReplacement) const {
  // The replacement text is expanded anew for each match by handing a lambda to the evaluator
  // overload, which does the searching and copying.
  return Replace(AInput, [&](const TMatch& m) {
    std::u16string r;
    const auto group = [&](int64_t n) {
      // A number without a group, including the -1 of an unknown name, adds nothing and raises no
      // error.
      if (n >= 0 && static_cast<size_t>(n) < m.Groups.size()) r += m.Groups[static_cast<size_t>(n)].Value;
    };
    for (size_t i = 0; i < AReplacement.size(); ++i) {
      const char16_t c = AReplacement[i];
      // A dollar sign as the last character has nothing to refer to and is copied as it stands.
      if (c != u'$' || i + 1 >= AReplacement.size()) {
        r += c;
        continue;
      }
      const char16_t d = AReplacement[i + 1];
      if (d == u'$') {
        r += u'$';
        ++i;
      } else if (IsDigit16(d)) {
        // Two digits only when such a group exists, so "$10" with one group is group 1 and "0".
        int64_t n = d - u'0';
        size_t used = 1;
        if (i + 2 < AReplacement.size() && IsDigit16(AReplacement[i + 2])) {
          const int64_t two = n * 10 + (AReplacement[i + 2] - u'0');
          if (two <= FGroups) {
            n = two;
            used = 2;
          }
        }
        group(n);
        // Skips the digits; the loop's own increment steps over the dollar sign.
        i += used;
      } else if (d == u'{') {
        const size_t close = AReplacement.find(u'}', i + 2);
        if (close == std::u16string::npos) {
          // Without a closing brace the dollar sign is literal, and the brace and what follows are
          // copied by the next rounds.
          r += c;
          continue;
        }
        const std::u16string name = AReplacement.substr(i + 2, close - i - 2);
        // Nine digits at most keep std::stoll within range. A longer run of digits is looked up as
        // a name.
        bool numeric = !name.empty() && name.size() <= 9;
        for (char16_t x : name) numeric = numeric && IsDigit16(x);
        group(numeric ? std::stoll(Utf16ToUtf8(name)) : GroupNumber(name));
        i = close;
      } else {
        r += c;
      }
    }
    return r;
  });
}

std::vector<std::u16string> TRegEx16::Split(const std::u16string& AInput) const {
  std::vector<std::u16string> out;
  std::vector<int64_t> g;
  size_t from = 0, copied = 0;
  while (from <= AInput.size() && Match(AInput, from, g)) {
    // "," on "a,,b" gives "a", "" and "b". Texts of captured groups are not added to the pieces,
    // and without a match the input comes back as one piece.
    out.push_back(AInput.substr(copied, static_cast<size_t>(g[0]) - copied));
    copied = static_cast<size_t>(g[1]);
    from = NextStart(AInput, g[0], g[1]);
  }
  out.push_back(AInput.substr(copied));
  return out;
}

std::u16string TRegEx16::Escape(const std::u16string& AText, bool AUseWildCards) {
  static constexpr std::u16string_view kSpecial = u"\\^$.|?*+()[]{}";
  std::u16string out;
  out.reserve(AText.size() * 2);
  for (char16_t c : AText) {
    // The wildcard cases must come before the special-character test, since both characters are in
    // kSpecial. "a.b*" becomes "a\.b.*" with wildcards and "a\.b\*" without.
    if (AUseWildCards && c == u'*') {
      out += u".*";
    } else if (AUseWildCards && c == u'?') {
      out += u'.';
    } else {
      if (kSpecial.find(c) != std::u16string_view::npos) out += u'\\';
      out += c;
    }
  }
  return out;
}

TRegEx8::TRegEx8(std::string_view APattern, uint32_t AOptions) : FOptions(AOptions) {
  Compile<8>(APattern, AOptions, FCode, FData, FContext, FGroups);
}

TRegEx8::~TRegEx8() { Free<8>(FCode, FData, FContext); }

bool TRegEx8::Match(std::string_view ASubject, size_t AStart, std::vector<int64_t>& AGroups) const {
  return ::Match<8>(FCode, FData, FContext, FOptions, FGroups, ASubject, AStart, AGroups);
}

bool TRegEx8::IsMatch(std::string_view ASubject) const {
  std::vector<int64_t> groups;
  return Match(ASubject, 0, groups);
}

std::string TRegEx8::Escape(std::string_view AText) {
  std::string out;
  out.reserve(AText.size() * 2);
  for (char c : AText) {
    const auto u = static_cast<unsigned char>(c);
    // Bytes from 0x80 on are parts of UTF-8 sequences; a backslash between them would break the
    // character apart. Before other ASCII punctuation the engine reads a backslash as "take this
    // literally".
    const bool plain = u >= 0x80 || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!plain) out += '\\';
    out += c;
  }
  return out;
}
