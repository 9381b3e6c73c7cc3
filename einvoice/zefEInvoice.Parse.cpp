/*
 * Turns raw invoice text into cleaned words and exact decimal amounts. The text helpers lower-case
 * and fold text, join letters printed with gaps, and swap look-alike letters for digits. The
 * amount side strips currency marks, settles the sign, decides whether comma or point is the
 * decimal separator, and hands a plain number to TeiDecimal. That decision needs a style, which
 * can be detected once over many lines and then passed to each parse. Strings are UTF-8 at the
 * interface and UTF-16 for pattern matching; the compiled patterns, one set per thread, are the
 * only state kept between calls.
 */
#include "einvoice/zefEInvoice.Parse.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/rtl/zefRtl.Character.h"
#include "platform/rtl/zefRtl.RegularExpressions.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// Patterns run in UTF mode without Unicode properties for \d, \s and \b: digits and word
// boundaries stay ASCII as the parsers expect, while \p{L} and caseless matching still know
// Unicode. One compiled copy per thread, since a compiled pattern carries its match data.
class TPattern {
 public:
  // The pattern is converted to UTF-16 to suit the texts it runs on. Start positions and group
  // offsets therefore count UTF-16 units and must not be used to index the UTF-8 string a text
  // came from.
  TPattern(std::string_view APattern, uint32_t AOptions = roNone) : FRegEx(Utf8ToUtf16(APattern), AOptions) {}
  // Patterns are anchored or bounded by the text, but a pathological text may still hit the
  // engine's search limit: that counts as no match.
  bool Find(const std::u16string& AText, size_t AStart, std::vector<int64_t>& AGroups) const {
    try {
      return FRegEx.Match(AText, AStart, AGroups);
    } catch (const ERegularExpressionError&) {
      return false;
    }
  }
  bool Matches(const std::u16string& AText) const {
    std::vector<int64_t> g;
    return Find(AText, 0, g);
  }

 private:
  TRegEx16 FRegEx;
};

// Defines a function that compiles its pattern on a thread's first call and returns the same
// object afterwards. __VA_OPT__ drops the comma when no options are given.
#define ZEF_PATTERN(name, text, ...) \
  const TPattern& name() {           \
    thread_local TPattern p(text __VA_OPT__(, ) __VA_ARGS__); \
    return p;                        \
  }

// The Amount patterns are anchored, so the whole text must be an amount. The Strong ones need a
// thousands group and two decimals with different separators, as in 1.234,56; the Weak ones need
// just two decimals, and their lookahead refuses a further digit or the other separator.
ZEF_PATTERN(SpacedLetters, R"((?:^|\s)(?:\S\s){2,}\S(?:\s|$))")
ZEF_PATTERN(CurrencyCode, R"(\b(EUR|USD|GBP|CHF|PLN|SEK|DKK|NOK|CZK|HUF|RON|BGN|HRK)\b)", roIgnoreCase)
ZEF_PATTERN(AmountGrouped, "^[-−+(]?\\s*\\d{1,3}([.,' ]\\d{3})*([.,]\\d{1,4})?\\s*[-)]?$")
ZEF_PATTERN(AmountPlain, "^[-−+(]?\\s*\\d+([.,]\\d{1,4})?\\s*[-)]?$")
ZEF_PATTERN(DigitSpaceDigit, R"(\d\s+\d)")
ZEF_PATTERN(SpaceGrouped, R"(^[-+(]?\s*\d{1,3}(?:[ \x{2009}\x{202F}']\d{3})+(?:[.,]\d{1,4})?\s*[-)]?$)")
ZEF_PATTERN(DigitsAndSeparators, R"(^\d[\d.,]*$)")
ZEF_PATTERN(CommaStrong, R"(\d\.\d{3},\d{2}\b)")
ZEF_PATTERN(CommaWeak, R"(\d,\d{2}(?![\d.]))")
ZEF_PATTERN(PointStrong, R"(\d,\d{3}\.\d{2}\b)")
ZEF_PATTERN(PointWeak, R"(\d\.\d{2}(?![\d,]))")

bool IsDigit(char32_t C) { return C >= '0' && C <= '9'; }

// Non-overlapping matches in the text.
int32_t CountMatches(const TPattern& APattern, const std::u16string& AText) {
  int32_t n = 0;
  std::vector<int64_t> g;
  size_t start = 0;
  while (start <= AText.size() && APattern.Find(AText, start, g)) {
    ++n;
    // An empty match moves on by one unit, otherwise the loop would find it again forever.
    start = static_cast<size_t>(g[1] > g[0] ? g[1] : g[1] + 1);
  }
  return n;
}

std::string ReplaceAll(const std::string& AText, std::string_view AFrom, std::string_view ATo) {
  std::string r;
  size_t pos = 0;
  while (true) {
    size_t hit = AText.find(AFrom, pos);
    if (hit == std::string::npos) break;
    r.append(AText, pos, hit - pos);
    r += ATo;
    pos = hit + AFrom.size();
  }
  r.append(AText, pos);
  return r;
}

// The groups of separator S are valid when the part before a later other separator splits at
// S into at least two pieces, each piece after the first exactly 3 characters long.
bool GroupsValid(const std::string& T, char S, char AOther) {
  const size_t lastS = T.rfind(S);
  const size_t lastOther = T.rfind(AOther);
  std::string_view part(T);
  if (lastOther != std::string::npos && lastS != std::string::npos && lastOther > lastS) part = part.substr(0, lastOther);
  size_t pieces = 0, pos = 0;
  while (true) {
    size_t hit = part.find(S, pos);
    std::string_view piece = part.substr(pos, hit == std::string_view::npos ? std::string_view::npos : hit - pos);
    if (pieces > 0 && piece.size() != 3) return false;
    ++pieces;
    if (hit == std::string_view::npos) break;
    pos = hit + 1;
  }
  return pieces >= 2;
}

}  // namespace

// Expects a lower-case character; an empty result means no mapping, and a single space means the
// character separates words. The umlauts and sharp s are left out because EiNormalizeText writes
// them as two letters whether or not folding is on.
std::string EiFoldChar(char32_t C) {
  switch (C) {
    case 0xE0: case 0xE1: case 0xE2: case 0xE3: case 0xE5: case 0x105: return "a";
    case 0xE7: case 0x107: case 0x10D: return "c";
    case 0xE8: case 0xE9: case 0xEA: case 0xEB: case 0x119: case 0x11B: return "e";
    case 0xEC: case 0xED: case 0xEE: case 0xEF: return "i";
    case 0xF1: case 0x144: case 0x148: return "n";
    case 0xF2: case 0xF3: case 0xF4: case 0xF5: case 0xF8: return "o";
    case 0xF9: case 0xFA: case 0xFB: case 0x16F: return "u";
    case 0xFD: case 0xFF: return "y";
    case 0x142: return "l";
    case 0x15B: case 0x161: return "s";
    case 0x17A: case 0x17C: case 0x17E: return "z";
    case 0xB0: case 0xBA: return " ";
    default: return {};
  }
}

// Separators and white space collapse to one space, so "Rechnungs-Nr.: 12" becomes "rechnungs nr
// 12". Lower-casing comes first because the character cases below list lower-case forms only.
std::string EiNormalizeText(std::string_view AText, bool AFold) {
  const std::string lower = UnicodeLowerCase(AText);
  std::string out;
  out.reserve(lower.size());
  bool spaced = true;  // leading separators vanish
  auto separator = [&] {
    if (!spaced) out += ' ';
    spaced = true;
  };
  auto append = [&](std::string_view S) {
    out += S;
    spaced = false;
  };
  size_t pos = 0;
  while (pos < lower.size()) {
    const size_t start = pos;
    const char32_t c = Utf8Next(lower, pos);
    if (AFold) {
      std::string folded = EiFoldChar(c);
      if (folded == " ") {
        separator();
        continue;
      }
      if (!folded.empty()) {
        append(folded);
        continue;
      }
    }
    switch (c) {
      case 0xDF: append("ss"); continue;
      case 0xE4: append("ae"); continue;
      case 0xF6: append("oe"); continue;
      case 0xFC: append("ue"); continue;
      case '#': case '(': case ')': case '*': case '-': case '.': case '/': case ':': case ';': case '|': case 0xB7:
        separator();
        continue;
      default: break;
    }
    if (UnicodeIsWhiteSpace(c)) {
      separator();
      continue;
    }
    append(std::string_view(lower).substr(start, pos - start));
  }
  return Trim(out);
}

std::string EiSpaceLetters(std::string_view AText) {
  std::string out;
  size_t pos = 0;
  while (pos < AText.size()) {
    const size_t start = pos;
    Utf8Next(AText, pos);
    if (!out.empty()) out += ' ';
    out.append(AText.substr(start, pos - start));
  }
  return out;
}

// Joins runs of three or more single letters: "R E C H N U N G 12" becomes "RECHNUNG 12", while "a
// b" stays as it is. Text without such spacing returns unchanged; otherwise gaps of any width
// shrink to one space.
std::string EiJoinSpacedLetters(std::string_view AText) {
  if (!SpacedLetters().Matches(Utf8ToUtf16(AText))) return std::string(AText);
  std::vector<std::string> pieces;
  std::string cur;
  for (char c : AText) {
    if (c == ' ' || c == '\t') {
      if (!cur.empty()) pieces.push_back(std::move(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) pieces.push_back(std::move(cur));

  auto singleLetter = [](const std::string& P) {
    size_t pos = 0;
    const char32_t c = Utf8Next(P, pos);
    return pos == P.size() && UnicodeIsLetter(c);
  };
  std::vector<std::string> emitted;
  std::string run;
  // Counts letters, since run.size() counts bytes and an umlaut takes two.
  size_t runLength = 0;
  auto endRun = [&] {
    if (runLength >= 3)
      emitted.push_back(run);
    else if (runLength > 0)
      emitted.push_back(EiSpaceLetters(run));
    run.clear();
    runLength = 0;
  };
  for (const auto& p : pieces) {
    if (singleLetter(p)) {
      run += p;
      ++runLength;
      continue;
    }
    endRun();
    emitted.push_back(p);
  }
  endRun();
  std::string out;
  for (const auto& e : emitted) {
    if (!out.empty()) out += ' ';
    out += e;
  }
  return out;
}

std::string EiRepairOcrDigits(std::string_view AText) {
  std::string out;
  size_t pieceStart = 0;
  while (true) {
    const size_t hit = AText.find(' ', pieceStart);
    const std::string_view piece = AText.substr(pieceStart, hit == std::string_view::npos ? std::string_view::npos : hit - pieceStart);
    std::u32string cps = Utf8ToUtf32(piece);
    int32_t digits = 0, letters = 0;
    for (char32_t c : cps) {
      if (IsDigit(c))
        ++digits;
      else if (UnicodeIsLetter(c))
        ++letters;
    }
    // Only a piece that is mostly number is touched: "1O5,5O" has three digits and two letters and
    // becomes "105,50". Signs such as ! and | are no letters, so "1!5" stays unchanged.
    if (digits >= 2 && letters >= 1 && letters <= 2 && letters <= digits) {
      for (size_t i = 0; i < cps.size(); ++i) {
        // The left neighbour may itself have just been repaired, which lets a run resolve from
        // left to right: in "12OO" the first O becomes 0 and so qualifies the second.
        const bool candidate = (i > 0 && (IsDigit(cps[i - 1]) || cps[i - 1] == ',' || cps[i - 1] == '.')) ||
                               (i + 1 < cps.size() && IsDigit(cps[i + 1]));
        if (!candidate) continue;
        switch (cps[i]) {
          case '!': case 'I': case 'i': case 'l': case '|': cps[i] = '1'; break;
          case 'B': cps[i] = '8'; break;
          case 'D': case 'O': case 'Q': case 'o': cps[i] = '0'; break;
          case 'G': cps[i] = '6'; break;
          case 'S': case 's': cps[i] = '5'; break;
          case 'Z': case 'z': cps[i] = '2'; break;
          default: break;
        }
      }
      out += Utf32ToUtf8(cps);
    } else {
      out.append(piece);
    }
    if (hit == std::string_view::npos) break;
    out += ' ';
    pieceStart = hit + 1;
  }
  return out;
}

std::string EiStripCurrency(std::string_view AText) {
  std::string s(AText);
  s = ReplaceAll(s, "€", "");
  s = ReplaceAll(s, "$", "");
  s = ReplaceAll(s, "£", "");
  s = ReplaceAll(s, "\u00A0", " ");
  std::u16string u = Utf8ToUtf16(s);
  std::u16string kept;
  std::vector<int64_t> g;
  size_t pos = 0;
  // Codes go only as whole words, in either case: "EUR 12" gives "12", but "12EUR" keeps its code
  // because no word boundary lies between digit and letter.
  while (pos <= u.size() && CurrencyCode().Find(u, pos, g)) {
    kept.append(u, pos, static_cast<size_t>(g[0]) - pos);
    pos = static_cast<size_t>(g[1]);
  }
  if (pos < u.size()) kept.append(u, pos);
  return Trim(Utf16ToUtf8(kept));
}

// Tests the shape only and settles no decimal separator. A true result does not promise a parse:
// "(12" passes here, yet EiParseAmount refuses it.
bool EiLooksLikeAmount(std::string_view AText) {
  const std::u16string t = Utf8ToUtf16(EiStripCurrency(AText));
  return AmountGrouped().Matches(t) || AmountPlain().Matches(t);
}

// On false, AValue is left Empty, never holding a partial value.
bool EiParseAmount(std::string_view AText, TeiDecimalStyle AStyle, TeiDecimal& AValue) {
  AValue = TeiDecimal::Empty();
  std::string T = EiStripCurrency(AText);
  {
    const std::u16string u = Utf8ToUtf16(T);
    // Must run before the gaps are removed, or two separate numbers such as "12 34" would merge
    // into 1234. Proper groups, as in "12 345,00", pass.
    if (DigitSpaceDigit().Matches(u) && !SpaceGrouped().Matches(u)) return false;
  }
  for (std::string_view gap : {" ", "'", "\u2009", "\u202F"}) T = ReplaceAll(T, gap, "");
  if (T.empty()) return false;

  bool negative = false;
  // Brackets mean a negative amount: "(12,50)" gives -12.50. The signs below set the same flag
  // rather than toggle it, so "(-5)" is still -5.
  if (T.size() >= 2 && T.front() == '(' && T.back() == ')') {
    negative = true;
    T = T.substr(1, T.size() - 2);
  }
  static const std::string kMinus = "\u2212";
  if (T.starts_with('-')) {
    negative = true;
    T.erase(0, 1);
  } else if (T.starts_with(kMinus)) {
    negative = true;
    T.erase(0, kMinus.size());
  } else if (T.starts_with('+')) {
    T.erase(0, 1);
  }
  if (T.ends_with('-')) {
    negative = true;
    T.pop_back();
  } else if (T.ends_with(kMinus)) {
    negative = true;
    T.erase(T.size() - kMinus.size());
  }
  // Only digits, "." and "," remain past this check, so byte positions are character positions.
  if (T.empty() || !DigitsAndSeparators().Matches(Utf8ToUtf16(T))) return false;

  const size_t lc = T.rfind(','), lp = T.rfind('.');
  const size_t cc = static_cast<size_t>(std::count(T.begin(), T.end(), ','));
  const size_t cp = static_cast<size_t>(std::count(T.begin(), T.end(), '.'));
  // A separator that occurs twice can only group thousands, so "1,23,456" is refused for its
  // two-digit group.
  if (cc >= 2 && !GroupsValid(T, ',', '.')) return false;
  if (cp >= 2 && !GroupsValid(T, '.', ',')) return false;

  char decimal = 0;
  if (cc > 0 && cp > 0) {
    // With both present, the later one is the decimal separator: "1.234,56" and "1,234.56" both
    // give 1234.56.
    decimal = lc > lp ? ',' : '.';
  } else if (cc > 0) {
    // A single comma depends on the style. With dsAuto, "1,234" is 1234 and "1,23" is 1.23. With
    // dsComma, "1,234" is 1.234, but from six characters on, as in "12,345", three digits count as
    // a group. With dsPoint a comma always groups.
    const bool three = T.size() - lc - 1 == 3;
    if (cc >= 2)
      decimal = 0;
    else if (AStyle == dsAuto)
      decimal = three ? 0 : ',';
    else if (AStyle == dsComma)
      decimal = three && T.size() >= 6 ? 0 : ',';
    else
      decimal = 0;
  } else if (cp > 0) {
    // A single point is always decimal with dsPoint. In the other styles "1.234" is 1234, while
    // "1.23" is still 1.23.
    const bool three = T.size() - lp - 1 == 3;
    if (cp >= 2)
      decimal = 0;
    else if (AStyle == dsPoint)
      decimal = '.';
    else
      decimal = three ? 0 : '.';
  }

  std::string number;
  number.reserve(T.size() + 1);
  if (negative) number += '-';
  // Grouping separators are dropped here. When decimal is 0, no character matches it and the
  // result is a whole number.
  for (char c : T) {
    if (c >= '0' && c <= '9')
      number += c;
    else if (c == decimal)
      number += '.';
  }
  TeiDecimal v;
  if (!TeiDecimal::TryParse(number, v)) return false;
  AValue = v;
  return true;
}

bool EiParseAmountIn(std::string_view AText, bool ADecimalComma, TeiDecimal& AValue) {
  return EiParseAmount(AText, ADecimalComma ? dsComma : dsPoint, AValue);
}

TeiDecimalStyle EiDetectDecimalStyle(std::span<const std::string> ALines) {
  int64_t comma = 0, point = 0;
  for (const auto& line : ALines) {
    const std::u16string u = Utf8ToUtf16(line);
    comma += 3 * CountMatches(CommaStrong(), u) + CountMatches(CommaWeak(), u);
    point += 3 * CountMatches(PointStrong(), u) + CountMatches(PointWeak(), u);
  }
  if (comma > point) return dsComma;
  if (point > comma) return dsPoint;
  return dsAuto;
}
