/*
 * Turns pieces of invoice text into typed values: amounts, ISO dates, VAT rates, tax and bank
 * identifiers, codes for countries, currencies and units, address parts and a document type. Text
 * arrives as UTF-8, is converted to UTF-16 for the patterns, and the matched groups are converted
 * back. Word lookups and the street and heading patterns work on the output of EiNormalizeText, so
 * their tables and patterns have to be written in that normalised form. Calls do not depend on one
 * another; the country alias map is built once, on first use.
 */
#include "einvoice/recognize/zefEInvoice.Parse.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "einvoice/model/zefEInvoice.Countries.h"
#include "einvoice/recognize/zefEInvoice.Pattern.h"
#include "einvoice/model/zefEInvoice.Util.h"

#include "platform/rtl/zefRtl.Character.h"
#include "platform/rtl/zefRtl.RegularExpressions.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

using TPattern = TeiPattern;

// Needs at least three single characters with white space between them: "R E C H" fits, "A B" does
// not.
ZEF_PATTERN(SpacedLetters, R"((?:^|\s)(?:\S\s){2,}\S(?:\s|$))")
ZEF_PATTERN(CurrencyCode, R"(\b(EUR|USD|GBP|CHF|PLN|SEK|DKK|NOK|CZK|HUF|RON|BGN|HRK|CAD|AUD)\b)", roIgnoreCase)
ZEF_PATTERN(AmountGrouped, "^[-−+(]?\\s*\\d{1,3}([.,' ]\\d{3})*([.,]\\d{1,4})?\\s*[-)]?$")
ZEF_PATTERN(AmountPlain, "^[-−+(]?\\s*\\d+([.,]\\d{1,4})?\\s*[-)]?$")
ZEF_PATTERN(DigitSpaceDigit, R"(\d\s+\d)")
ZEF_PATTERN(SpaceGrouped, R"(^[-+(]?\s*\d{1,3}(?:[ \x{2009}\x{202F}']\d{3})+(?:[.,]\d{1,4})?\s*[-)]?$)")
ZEF_PATTERN(DigitsAndSeparators, R"(^\d[\d.,]*$)")
ZEF_PATTERN(CommaStrong, R"(\d\.\d{3},\d{2}\b)")
ZEF_PATTERN(CommaWeak, R"(\d,\d{2}(?![\d.]))")
ZEF_PATTERN(PointStrong, R"(\d,\d{3}\.\d{2}\b)")
// Not inside a dotted date: "11.09.2018" holds no "1.09".
ZEF_PATTERN(PointWeak, R"(\d\.\d{2}(?![\d,.]))")
// Times of day written with a point ("08.30 - 12.30 Uhr", "8.00-20.00") are no decimals.
ZEF_PATTERN(TimeRange, R"(\b\d{1,2}\.[0-5]\d\s*[-\x{2013}]\s*\d{1,2}\.[0-5]\d(?![\d,.]))")
ZEF_PATTERN(TimeRangeUhr, R"(\b\d{1,2}\.[0-5]\d\s*[-\x{2013}]\s*\d{1,2}\.[0-5]\d\s*Uhr)")
ZEF_PATTERN(TimeUhr, R"(\b\d{1,2}\.[0-5]\d\s*Uhr)")

bool IsDigit(char32_t C) { return C >= '0' && C <= '9'; }

// Where the search after a match goes on: past an empty match by one whole character.
size_t NextStart(const std::u16string& AText, const std::vector<int64_t>& AGroups) {
  // Offsets count UTF-16 units. After an empty match the search has to move on by itself, or
  // WalkMatches would find the same place for ever; a low surrogate is skipped too, so that no
  // character is cut in half. The result may lie one past the end, which ends the walk.
  size_t e = static_cast<size_t>(AGroups[1]);
  if (AGroups[1] > AGroups[0]) return e;
  ++e;
  if (e < AText.size() && (AText[e] & 0xFC00) == 0xDC00) ++e;
  return e;
}

// The text of group AIndex of the last match, "" when it took no part.
std::string GroupText(const std::u16string& AText, const std::vector<int64_t>& AGroups, size_t AIndex) {
  // Each group takes two entries, start and end. A group that took no part has a negative start,
  // which must be caught before the cast to size_t.
  const int64_t b = AGroups[2 * AIndex], e = AGroups[2 * AIndex + 1];
  if (b < 0 || e < b) return {};
  return Utf16ToUtf8(std::u16string_view(AText).substr(static_cast<size_t>(b), static_cast<size_t>(e - b)));
}

// Walks the non-overlapping matches in reading order until AVisit, given the groups of a
// match, returns true; the result tells whether it did.
template <typename F>
bool WalkMatches(const TPattern& APattern, const std::u16string& AText, F AVisit) {
  std::vector<int64_t> g;
  size_t from = 0;
  // Equality is allowed so that a pattern can still match the empty rest at the end of the text.
  while (from <= AText.size() && APattern.Find(AText, from, g)) {
    if (AVisit(g)) return true;
    from = NextStart(AText, g);
  }
  return false;
}

// The text with every match of the pattern replaced; matches are found in the original text.
std::u16string ReplaceMatches(const TPattern& APattern, const std::u16string& AText, std::u16string_view ABy = {}) {
  std::u16string kept;
  size_t pos = 0;
  // The visitor returns false each time, so the walk covers the whole text. Each step copies the
  // stretch since the previous match and then the replacement, and the tail is added after the
  // walk.
  WalkMatches(APattern, AText, [&](const std::vector<int64_t>& g) {
    kept.append(AText, pos, static_cast<size_t>(g[0]) - pos);
    kept += ABy;
    pos = static_cast<size_t>(g[1]);
    return false;
  });
  if (pos < AText.size()) kept.append(AText, pos);
  return kept;
}

// First match of the pattern in the UTF-8 text, the groups of AText in UTF-16.
bool FirstMatch(const TPattern& APattern, std::string_view AText, std::u16string& AU16, std::vector<int64_t>& AGroups) {
  // The converted text is stored even when nothing matches. EiFindBic relies on that and searches
  // the same text again with a second pattern.
  AU16 = Utf8ToUtf16(AText);
  return APattern.Find(AU16, 0, AGroups);
}

// Reads the leading digits. Text without a leading digit, or a number too large for 32 bits,
// leaves the result at 0.
int32_t ToInt(const std::string& ADigits) {
  int32_t v = 0;
  std::from_chars(ADigits.data(), ADigits.data() + ADigits.size(), v);
  return v;
}

std::string RemoveSpaces(std::string_view AText) {
  std::string r;
  for (char c : AText)
    if (c != ' ') r += c;
  return r;
}

struct TNameCode {
  const char* Name;
  const char* Code;
};
// EiUnitCode compares these words with a normalised word, so they must be in lower case, with
// umlauts spelled out and without dots: "Stk." is looked up as "stk".
struct TUnitRow {
  const char* Code;
  const char* Words;  // separated by "|"
};

#include "einvoice/recognize/zefEInvoice.Parse.Words.inc"

// Non-overlapping matches in the text.
int32_t CountMatches(const TPattern& APattern, const std::u16string& AText) {
  int32_t n = 0;
  // The comma operator counts the match and then yields false, so that the walk goes on.
  WalkMatches(APattern, AText, [&](const std::vector<int64_t>&) { return ++n, false; });
  return n;
}

// AFrom must not be empty, because an empty hit would not move pos forward and the loop would not
// end. Inserted text is not searched again.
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
  // Cuts off the decimals before the groups are checked: in "1.234.567,89" with S as the point,
  // the part "1.234.567" remains and splits into 1, 234 and 567.
  if (lastOther != std::string::npos && lastS != std::string::npos && lastOther > lastS) part = part.substr(0, lastOther);
  size_t pieces = 0, pos = 0;
  while (true) {
    size_t hit = part.find(S, pos);
    std::string_view piece = part.substr(pos, hit == std::string_view::npos ? std::string_view::npos : hit - pos);
    // The first piece may have any length; "1.23.456" fails at its second piece, "23".
    if (pieces > 0 && piece.size() != 3) return false;
    ++pieces;
    if (hit == std::string_view::npos) break;
    pos = hit + 1;
  }
  return pieces >= 2;
}

// Length in bytes of the superscript digit (¹ ² ³ ⁰ ⁴..⁹) that ends AText before AEnd, 0 when none.
size_t SuperscriptDigitBefore(std::string_view AText, size_t AEnd) {
  const auto b = [&](size_t i) { return static_cast<unsigned char>(AText[i]); };
  // ¹, ² and ³ are two bytes long in UTF-8 and do not follow one another in code order, so they
  // are tested one by one. ⁰ and ⁴ to ⁹ take three bytes, with a gap between the last bytes 0xB0
  // and 0xB4.
  if (AEnd >= 2 && b(AEnd - 2) == 0xC2 && (b(AEnd - 1) == 0xB9 || b(AEnd - 1) == 0xB2 || b(AEnd - 1) == 0xB3))
    return 2;
  if (AEnd >= 3 && b(AEnd - 3) == 0xE2 && b(AEnd - 2) == 0x81 && (b(AEnd - 1) == 0xB0 || (b(AEnd - 1) >= 0xB4 && b(AEnd - 1) <= 0xB9)))
    return 3;
  return 0;
}

// A footnote marker after an amount whose decimals are complete is not part of it:
// "1.234,56 ¹", "1.234,56¹", "1.234,56 1)" and "12,00- ²)" keep only the amount. A digit
// glued on without a marker ("1.234,561") cannot be told from a third decimal and stays.
std::string WithoutFootnote(const std::string& T) {
  size_t end = T.size();
  const bool paren = end > 0 && T[end - 1] == ')';
  if (paren) --end;
  const auto digit = [&](size_t i) { return T[i] >= '0' && T[i] <= '9'; };
  size_t markers = 0;
  bool plain = false;
  // Takes off at most two marker digits, from the right. Superscript and plain digits are not
  // mixed, and plain ones count only before a closing bracket, so "12,00 1" keeps its last digit.
  while (markers < 2 && end > 0) {
    if (const size_t n = SuperscriptDigitBefore(T, end); n > 0 && !plain) {
      end -= n;
    } else if (paren && (markers == 0 || plain) && digit(end - 1)) {
      plain = true;
      --end;
    } else {
      break;
    }
    ++markers;
  }
  if (markers == 0) return T;
  // The blanks between amount and marker tell the two apart. For "(12,00)" the loop has eaten both
  // zeros as if they were a marker, but no blank precedes them, so the text is returned whole.
  size_t amountEnd = end;
  while (amountEnd > 0 && (T[amountEnd - 1] == ' ' || T[amountEnd - 1] == '\t')) --amountEnd;
  // A plain digit marker such as "1)" stands apart from the amount.
  if (plain && amountEnd == end) return T;
  // "(12,00 1)" is a bracketed amount with a stray digit, not an amount with a marker.
  if (paren && T.front() == '(') return T;
  size_t last = amountEnd;
  // A trailing minus belongs to the amount: it is stepped over for the test of the decimals but is
  // part of the returned text, so "12,00- ²)" gives "12,00-".
  if (last > 0 && T[last - 1] == '-') --last;
  // Asks for a digit, a separator and two digits at the end, four characters at least. "1234 1)"
  // lacks complete decimals and is returned unchanged.
  if (last < 4 || !digit(last - 1) || !digit(last - 2) || (T[last - 3] != ',' && T[last - 3] != '.') || !digit(last - 4))
    return T;
  return T.substr(0, amountEnd);
}

}  // namespace

std::string EiCleanText(std::string_view AText) {
  // Plain ASCII text can be returned at once, since each replacement below concerns a character
  // from 0x80 upwards.
  if (std::all_of(AText.begin(), AText.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return std::string(AText);
  std::string out;
  out.reserve(AText.size());
  size_t pos = 0;
  while (pos < AText.size()) {
    const size_t start = pos;
    const char32_t c = Utf8Next(AText, pos);
    switch (c) {
      // Each special blank becomes one ordinary blank; runs are not shortened here, so the gaps
      // between words survive.
      case 0xA0: case 0x1680: case 0x2000: case 0x2001: case 0x2002: case 0x2003: case 0x2004: case 0x2005:
      case 0x2006: case 0x2007: case 0x2008: case 0x2009: case 0x200A: case 0x202F: case 0x205F: case 0x3000:
        out += ' ';
        continue;
      // Soft hyphens and zero-width characters vanish without a blank, which keeps the word around
      // them in one piece.
      case 0xAD: case 0x200B: case 0x200C: case 0x200D: case 0x2060: case 0xFEFF:
        continue;
      // The patterns of this file mostly test for the ASCII hyphen, so the various dashes and the
      // minus sign are brought to that one form.
      case 0x2010: case 0x2011: case 0x2012: case 0x2013: case 0x2014: case 0x2015: case 0x2212: case 0xFE58:
      case 0xFE63: case 0xFF0D:
        out += '-';
        continue;
      case 0xFB00: out += "ff"; continue;
      case 0xFB01: out += "fi"; continue;
      case 0xFB02: out += "fl"; continue;
      case 0xFB03: out += "ffi"; continue;
      case 0xFB04: out += "ffl"; continue;
      case 0xFB05: case 0xFB06: out += "st"; continue;
      default: break;
    }
    // Full-width forms lie at a fixed distance from ASCII: U+FF11 gives 0xFF11 - 0xFF01 + 0x21 =
    // 0x31, the digit "1".
    if (c >= 0xFF01 && c <= 0xFF5E)
      out += static_cast<char>(c - 0xFF01 + 0x21);
    else
      out.append(AText.substr(start, pos - start));
  }
  return out;
}

// Expects a lower-case character and returns "" when there is nothing to fold. The letters ä, ö, ü
// and ß are left out on purpose of the list, because EiNormalizeText spells them out as "ae",
// "oe", "ue" and "ss".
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
    // The degree and ordinal signs fold to a blank, which EiNormalizeText treats as a separator,
    // so "n° 12" becomes "n 12".
    case 0xB0: case 0xBA: return " ";
    default: return {};
  }
}

// Brings a text to the form in which labels and words are compared. Lower case comes first because
// the character cases below list small letters only. "Rechnungs-Nr.:" becomes "rechnungs nr". Both
// sides of a comparison must use the same AFold: "société" keeps its accents without folding and
// becomes "societe" with it.
std::string EiNormalizeText(std::string_view AText, bool AFold) {
  const std::string lower = UnicodeLowerCase(AText);
  std::string out;
  out.reserve(lower.size());
  bool spaced = true;  // leading separators vanish
  // A run of separators leaves a single blank, because a second one finds spaced already set.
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
  // Separators at the end have left at most one blank, which goes here.
  return Trim(out);
}

// Steps by whole characters, not bytes, so an umlaut is not torn apart: "ABC" becomes "A B C".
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

std::string EiJoinSpacedLetters(std::string_view AText) {
  // Text without a spaced word comes back exactly as it was. Past this point, runs of blanks and
  // tabs shrink to one blank.
  if (!SpacedLetters().Matches(Utf8ToUtf16(AText))) return std::string(AText);
  std::vector<std::string> pieces;
  std::string cur;
  for (char c : AText) {
    if (c == ' ' || c == '\t') {
      if (!cur.empty()) pieces.push_back(std::move(cur));
      // Brings the string back to a known empty state after the move.
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) pieces.push_back(std::move(cur));

  // A piece counts when its first character is also its last and is a letter. Digits do not count,
  // so "1 2 3" is not joined to a number.
  auto singleLetter = [](const std::string& P) {
    size_t pos = 0;
    const char32_t c = Utf8Next(P, pos);
    return pos == P.size() && UnicodeIsLetter(c);
  };
  std::vector<std::string> emitted;
  std::string run;
  size_t runLength = 0;
  auto endRun = [&] {
    // Three or more single letters in a row are taken as one word; one or two go back with their
    // blanks. "R E C H N U N G Nr 5" becomes "RECHNUNG Nr 5".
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
  // A run that reaches the end of the text has no following piece to close it, so it is written
  // out here.
  endRun();
  std::string out;
  for (const auto& e : emitted) {
    if (!out.empty()) out += ' ';
    out += e;
  }
  return out;
}

// Works on each piece between blanks separately and keeps the blanks as they are, so the columns
// of a line do not influence one another.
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
    // Touches just those pieces that are mostly a number: at least two digits, one or two letters
    // and no more letters than digits. "l2,5O" qualifies and becomes "12,50"; "A4" has a single
    // digit and stays.
    if (digits >= 2 && letters >= 1 && letters <= 2 && letters <= digits) {
      for (size_t i = 0; i < cps.size(); ++i) {
        // A character is replaced when it stands beside a digit or behind a comma or point.
        // Replacement happens in place from left to right, so a repaired character counts as a
        // digit for the next one: "12OO" becomes "1200".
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

// Signs are removed wherever they stand, codes just as whole words in any case, so "EUR 12,50" and
// "12,50 €" both give "12,50".
std::string EiStripCurrency(std::string_view AText) {
  std::string s(AText);
  s = ReplaceAll(s, "€", "");
  s = ReplaceAll(s, "$", "");
  s = ReplaceAll(s, "£", "");
  // The złoty's sign follows the amount ("112 825,98 zł").
  s = ReplaceAll(s, "zł", "");
  // The space-separated thousands of a PDF often use the no-break space; as an ordinary blank it
  // is seen by the amount patterns and by the gap check in EiParseAmount.
  s = ReplaceAll(s, "\u00A0", " ");
  return Trim(Utf16ToUtf8(ReplaceMatches(CurrencyCode(), Utf8ToUtf16(s))));
}

// Tests the form and not the value, so a text accepted here can still be refused by EiParseAmount:
// "1.234,567.89" fits the grouped pattern but fails there, because its point groups are not three
// digits long.
bool EiLooksLikeAmount(std::string_view AText) {
  const std::u16string t = Utf8ToUtf16(WithoutFootnote(EiStripCurrency(AText)));
  return AmountGrouped().Matches(t) || AmountPlain().Matches(t);
}

// Reads one amount in three steps: strip currency, footnote and sign, decide which separator is
// the decimal one, then hand a plain "-1234.56" form to TryParse. AValue is empty after a failure.
// AStyle settles just the texts whose single separator can be read in two ways.
bool EiParseAmount(std::string_view AText, TeiDecimalStyle AStyle, TeiDecimal& AValue) {
  AValue = TeiDecimal::Empty();
  std::string T = WithoutFootnote(EiStripCurrency(AText));
  {
    const std::u16string u = Utf8ToUtf16(T);
    // Blanks between digits must be thousands gaps. "12 345,67" passes, while "5 12,50" is
    // refused; without this check the next step would fuse two neighbouring numbers into 512,50.
    if (DigitSpaceDigit().Matches(u) && !SpaceGrouped().Matches(u)) return false;
  }
  for (std::string_view gap : {" ", "'", "\u2009", "\u202F"}) T = ReplaceAll(T, gap, "");
  if (T.empty()) return false;

  bool negative = false;
  // Brackets around an amount mean a negative value, as in bookkeeping: "(12,00)" gives -12.00.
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
  // The minus may follow the amount, as in "12,00-". A sign on both sides still gives one negative
  // value, since the flag is set and not toggled.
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
  // A separator that occurs twice or more can only be the thousands mark, so its groups have to be
  // three digits long; "1.23.456" is refused instead of being read as some number.
  if (cc >= 2 && !GroupsValid(T, ',', '.')) return false;
  if (cp >= 2 && !GroupsValid(T, '.', ',')) return false;

  char decimal = 0;
  if (cc > 0 && cp > 0) {
    // With both separators present the later one is the decimal mark, whatever AStyle says:
    // "1.234,56" and "1,234.56" both give 1234.56.
    decimal = lc > lp ? ',' : '.';
  } else if (cc > 0) {
    const bool three = T.size() - lc - 1 == 3;
    // Decides a comma without points. With dsAuto "1,234" is 1234 and "12,5" is 12.5. With dsComma
    // three digits after the comma count as thousands from six characters on, so "12,345" is 12345
    // but "1,234" is 1.234.
    if (cc >= 2)
      decimal = 0;
    else if (AStyle == dsAuto)
      decimal = three ? 0 : ',';
    else if (AStyle == dsComma)
      decimal = three && T.size() >= 6 ? 0 : ',';
    else
      // Thousands are grouped by three: "41,18" is a decimal comma even among decimal points,
      // never 4118.
      decimal = three ? 0 : ',';
  } else if (cp > 0) {
    const bool three = T.size() - lp - 1 == 3;
    // Decides a point without commas. "1.234" is 1.234 with dsPoint and 1234 with the other two
    // styles; "12.5" is 12.5 in each style.
    if (cp >= 2)
      decimal = 0;
    else if (AStyle == dsPoint)
      decimal = '.';
    else
      decimal = three ? 0 : '.';
  }

  // Rebuilds the number with a point as decimal mark and drops the other separators. A decimal of
  // 0 equals neither of them, so then all separators go and the value is whole.
  std::string number;
  number.reserve(T.size() + 1);
  if (negative) number += '-';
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

TeiDecimalStyle EiAmountNotation(std::string_view AText) {
  const std::u16string u = Utf8ToUtf16(AText);
  // One hit is enough and commas are asked first, so a text that holds both notations counts as
  // dsComma. EiDetectDecimalStyle weighs the hits of many lines instead.
  if (CountMatches(CommaStrong(), u) || CountMatches(CommaWeak(), u)) return dsComma;
  if (CountMatches(PointStrong(), u) || CountMatches(PointWeak(), u)) return dsPoint;
  return dsAuto;
}

TeiDecimalStyle EiDetectDecimalStyle(std::span<const std::string> ALines) {
  int64_t comma = 0, point = 0;
  for (const auto& line : ALines) {
    const std::u16string u = Utf8ToUtf16(line);
    // "1.234,56" scores 4, three for the strong form and one for "4,56" inside it, while "12,50"
    // scores 1. A full thousands-and-decimals form thus outweighs several short ones.
    comma += 3 * CountMatches(CommaStrong(), u) + CountMatches(CommaWeak(), u);
    point += 3 * CountMatches(PointStrong(), u) + CountMatches(PointWeak(), u);
    // Takes back what times of day added to the points. "08.30 - 12.30 Uhr" scored 2 as weak
    // decimals; the range takes off 2, its second half with "Uhr" takes off 1 more, and the last
    // term gives that 1 back, which leaves 0.
    point -= 2 * CountMatches(TimeRange(), u) + CountMatches(TimeUhr(), u) - CountMatches(TimeRangeUhr(), u);
  }
  if (comma > point) return dsComma;
  if (point > comma) return dsPoint;
  return dsAuto;
}

// ---------------------------------------------------------------------------------------------
// Dates and percentages

namespace {

// The date patterns are bound to both ends of the text, so a date inside a longer text does not
// match.
ZEF_PATTERN(DateIso, R"(^(\d{4})-(\d{2})-(\d{2})$)")
ZEF_PATTERN(DateDotted, R"(^(\d{1,2})\.(\d{1,2})\.(\d{4}|\d{2})$)")
ZEF_PATTERN(DateSlashed, R"(^(\d{1,2})[/-](\d{1,2})[/-](\d{4}|\d{2})$)")
// Beside the plain forms: ordinals ("5th March 2024", "1er mars 2024") and the hyphenated
// "05-Mar-2024" / "05-Mar-24" of English invoices.
ZEF_PATTERN(DateDayMonthName,
            R"((?i)^(\d{1,2})(?:st|nd|rd|th|er)?\.?(?:\s+de)?(?:\s+|-)(\p{L}{3,12})\.?(?:\s+de)?(?:\s+|-)(\d{4})(?:\s*r\.?)?$)")
ZEF_PATTERN(DateDayMonthNameShort, R"((?i)^(\d{1,2})-(\p{L}{3,9})-(\d{2})$)")
ZEF_PATTERN(DateMonthNameDay, R"((?i)^([a-z]{3,9})\.?\s+(\d{1,2})(?:st|nd|rd|th)?,?\s+(\d{4})$)")
ZEF_PATTERN(DateShapeNumeric, R"(^\d{1,2}[./-]\d{1,2}[./-](\d{4}|\d{2})$)")
ZEF_PATTERN(DateShapeDayName,
            R"((?i)^\d{1,2}(?:st|nd|rd|th|er)?\.?(?:\s+de)?(?:\s+|-)\p{L}{3,12}\.?(?:\s+de)?(?:\s+|-)\d{4}(?:\s*r\.?)?$)")
ZEF_PATTERN(DateShapeNameDay, R"((?i)^[a-z]{3,9}\.?\s+\d{1,2}(?:st|nd|rd|th)?,?\s+\d{4}$)")
ZEF_PATTERN(Percent, R"(\d[\s\x{00A0}\x{202F}]*%)")
ZEF_PATTERN(RateBeforePercent, R"((\d{1,2}(?:[.,]\d{1,2})?)[\s\x{00A0}\x{202F}]*%)")
ZEF_PATTERN(RateAfterVatWord, R"((?i)(?:mwst|ust|vat|tax|tva|iva|btw)\.?\s*(\d{1,2}(?:[.,]\d{1,2})?)\b)")

int32_t DaysInMonth(int32_t AYear, int32_t AMonth) {
  // AMonth must lie in 1 to 12, as it indexes the table; EiMakeIsoDate checks it first. The year
  // 2000 is a leap year, 1900 is not.
  static constexpr int32_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (AYear % 4 == 0 && AYear % 100 != 0) || AYear % 400 == 0;
  return AMonth == 2 && leap ? 29 : kDays[AMonth - 1];
}

void AppendPadded(std::string& AOut, int32_t AValue, int32_t AWidth) {
  char buf[16];
  const auto r = std::to_chars(buf, buf + sizeof buf, AValue);
  for (auto n = r.ptr - buf; n < AWidth; ++n) AOut += '0';
  AOut.append(buf, r.ptr);
}

}  // namespace

// Unless the year is taken as written, a value below 100 gets 2000 added, so 24 gives 2024 and 99
// gives 2099, and the result must lie in 1990 to 2100. AIso is changed on success alone.
bool EiMakeIsoDate(int32_t AYear, int32_t AMonth, int32_t ADay, std::string& AIso, bool AAsWritten) {
  if (!AAsWritten) {
    if (AYear < 100) AYear += 2000;
    if (AYear < 1990 || AYear > 2100) return false;
  }
  // The order matters: the month range is checked before DaysInMonth uses the month as an index.
  if (AYear < 1 || AYear > 9999 || AMonth < 1 || AMonth > 12 || ADay < 1 || ADay > DaysInMonth(AYear, AMonth))
    return false;
  std::string iso;
  AppendPadded(iso, AYear, 4);
  iso += '-';
  AppendPadded(iso, AMonth, 2);
  iso += '-';
  AppendPadded(iso, ADay, 2);
  AIso = std::move(iso);
  return true;
}

// Returns 1 to 12, or 0 for an unknown word. Exact names in all tables are tried before beginnings
// of names, so a short name that is listed wins over another month that merely starts with it.
int32_t EiMonthOf(std::string_view AName) {
  const std::string n = EiNormalizeText(AName, true);
  if (n.empty()) return 0;
  for (int32_t m = 0; m < 12; ++m)
    for (const auto& table : kMonthNames)
      if (n == table[m]) return m + 1;
  // Abbreviations need at least three characters, because shorter ones such as "ma" fit more than
  // one month. A beginning shared by two months gives the earlier one.
  if (CodePointCount(n) < 3) return 0;
  for (int32_t m = 0; m < 12; ++m)
    for (const auto& table : kMonthNames)
      if (std::string_view(table[m]).starts_with(n)) return m + 1;
  return 0;
}

namespace {

// A year written with four digits stands as written: "01.01.0001" is the year 1, never 2001.
// Out of the usual range it is refused, unless the caller takes the printed year whatever it is.
bool ParseDate(std::string_view AText, bool AMonthFirst, bool AAnyFullYear, std::string& AIso) {
  AIso.clear();
  const std::u16string t = Utf8ToUtf16(Trim(AText));
  std::vector<int64_t> g;
  int32_t year = 0, month = 0, day = 0;
  std::string yearText;
  // The forms are tried one after the other and the first that fits decides; if its values make no
  // date, no other form is tried.
  if (DateIso().Find(t, 0, g)) {
    yearText = GroupText(t, g, 1);
    year = ToInt(yearText);
    month = ToInt(GroupText(t, g, 2));
    day = ToInt(GroupText(t, g, 3));
  } else if (DateDotted().Find(t, 0, g)) {
    day = ToInt(GroupText(t, g, 1));
    month = ToInt(GroupText(t, g, 2));
    yearText = GroupText(t, g, 3);
    year = ToInt(yearText);
  } else if (DateSlashed().Find(t, 0, g)) {
    // AMonthFirst matters just for slashes and hyphens. Dotted dates are read day first in any
    // case.
    month = ToInt(GroupText(t, g, AMonthFirst ? 1 : 2));
    day = ToInt(GroupText(t, g, AMonthFirst ? 2 : 1));
    yearText = GroupText(t, g, 3);
    year = ToInt(yearText);
    // Repairs an order that cannot be right: "03/25/2024" read day first gives month 25 and day 3,
    // which are exchanged to 2024-03-25.
    if (month > 12 && day <= 12) std::swap(month, day);
  } else if (DateDayMonthName().Find(t, 0, g)) {
    day = ToInt(GroupText(t, g, 1));
    month = EiMonthOf(GroupText(t, g, 2));
    yearText = GroupText(t, g, 3);
    year = ToInt(yearText);
    if (month == 0) return false;
  } else if (DateDayMonthNameShort().Find(t, 0, g)) {
    day = ToInt(GroupText(t, g, 1));
    month = EiMonthOf(GroupText(t, g, 2));
    yearText = GroupText(t, g, 3);
    year = ToInt(yearText);
    if (month == 0) return false;
  } else if (DateMonthNameDay().Find(t, 0, g)) {
    month = EiMonthOf(GroupText(t, g, 1));
    day = ToInt(GroupText(t, g, 2));
    yearText = GroupText(t, g, 3);
    year = ToInt(yearText);
    if (month == 0) return false;
  } else {
    return false;
  }
  // The length of the written year has to be kept, since the number 1 alone cannot tell "01" from
  // "0001". Two digits go through the rule that adds 2000, four digits stand as they are.
  if (yearText.size() < 4) return EiMakeIsoDate(year, month, day, AIso);
  if (!AAnyFullYear && (year < 1990 || year > 2100)) return false;
  return EiMakeIsoDate(year, month, day, AIso, true);
}

}  // namespace

bool EiParseDateStyle(std::string_view AText, bool AMonthFirst, std::string& AIso) {
  return ParseDate(AText, AMonthFirst, false, AIso);
}

bool EiParsePrintedDate(std::string_view AText, bool AMonthFirst, std::string& AIso) {
  return ParseDate(AText, AMonthFirst, true, AIso);
}

// Day first is tried before month first, so the ambiguous "03/04/2024" gives 2024-04-03. On
// failure AIso keeps its old content, unlike in the two functions above, which clear it.
bool EiParseAnyDate(std::string_view AText, std::string& AIso) {
  const std::string t = Trim(AText);
  std::string iso;
  if (!EiParseDateStyle(t, false, iso) && !EiParseDateStyle(t, true, iso)) return false;
  AIso = std::move(iso);
  return true;
}

// Looks at the form alone and calculates no date: "99.99.2024" passes here and is refused by the
// parsers. Month words are not looked up either.
bool EiLooksLikeDate(std::string_view AText) {
  const std::u16string t = Utf8ToUtf16(Trim(AText));
  return DateShapeNumeric().Matches(t) || DateIso().Matches(t) || DateShapeDayName().Matches(t) ||
         DateShapeNameDay().Matches(t);
}

bool EiHasPercent(std::string_view AText) { return Percent().Matches(Utf8ToUtf16(AText)); }

bool EiFindVatRate(std::string_view AText, TeiDecimal& ARate) {
  ARate = TeiDecimal::Empty();
  const std::u16string t = Utf8ToUtf16(AText);
  std::vector<int64_t> g;
  // A number in front of a percent sign wins over one behind a tax word: "7 % MwSt" gives 7 by the
  // first pattern, "MwSt. 19" gives 19 by the second. Both keep the number in group 1.
  if (!RateBeforePercent().Find(t, 0, g) && !RateAfterVatWord().Find(t, 0, g)) return false;
  // The patterns allow two decimals at most, so the single separator is read as the decimal mark
  // and dsAuto leaves no doubt.
  return EiParseAmount(GroupText(t, g, 1), dsAuto, ARate);
}

// ---------------------------------------------------------------------------------------------
// Tax and bank identifiers

namespace {

// Looks at the digits on both sides without consuming them, so that each gap in a chain such as "1
// 2 3" is found.
ZEF_PATTERN(DigitGap, R"((?<=\d)[ .\-](?=\d))")
ZEF_PATTERN(PrefixGap3, R"((?<=\b[A-Z]{3})[ .\-]+(?=\d))")
ZEF_PATTERN(PrefixGap2, R"((?<=\b[A-Z]{2})[ .\-]+(?=\d))")
ZEF_PATTERN(VatId,
            R"(\b(ATU\d{8}|BE0?\d{9,10}|BG\d{9,10}|CY\d{8}[A-Z]|CZ\d{8,10}|DE\d{9}|DK\d{8}|EE\d{9}|EL\d{9}|)"
            R"(ES[A-Z0-9]\d{7}[A-Z0-9]|FI\d{8}|FR[A-Z0-9]{2}\d{9}|HR\d{11}|HU\d{8}|IE\d{7}[A-Z]{1,2}|IT\d{11}|)"
            R"(LT\d{9,12}|LU\d{8}|LV\d{11}|MT\d{8}|NL\d{9}B\d{2}|PL\d{10}|PT\d{9}|RO\d{2,10}|SE\d{12}|SI\d{8}|)"
            R"(SK\d{10}|GB\d{9}(\d{3})?|CHE\d{9}(MWST|TVA|IVA)?|XI\d{9})\b)")
ZEF_PATTERN(IbanShape, R"(\b[A-Z]{2}\s?\d{2}(?:\s?[A-Z0-9]{4}){2,7}(?:\s?[A-Z0-9]{1,4})?\b)")
ZEF_PATTERN(BicLabelled,
            R"((?i)\b(?:BIC|SWIFT)(?:[\s/-]*(?:BIC|SWIFT|Code))?\s*[:.]?\s*([A-Za-z]{4}\s?[A-Za-z]{2}\s?[A-Za-z0-9]{2}(?:\s?[A-Za-z0-9]{3})?)\b)")
ZEF_PATTERN(BicBare, R"(\b([A-Z]{4})\s?([A-Z]{2})\s?([A-Z0-9]{2})(?:\s?([A-Z0-9]{3}))?\b)")
ZEF_PATTERN(Email, R"([A-Za-z0-9._%+\-]+@[A-Za-z0-9.\-]+\.[A-Za-z]{2,})")
ZEF_PATTERN(TaxNumber, R"(\b(\d{2,3}/\d{3,4}/\d{4,5}|\d{3}/\d{3}/\d{5}|\d{10,13})\b)")

bool AllAsciiDigits(std::string_view AText) {
  return std::all_of(AText.begin(), AText.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int32_t Digit(std::string_view AText, size_t AIndex) { return AText[AIndex] - '0'; }

// Needs at least as many digits as there are weights, and ASCII digits throughout; the callers
// have checked both.
int32_t WeightedSum(std::string_view ADigits, std::initializer_list<int32_t> AWeights) {
  int32_t sum = 0;
  size_t i = 0;
  for (int32_t w : AWeights) sum += w * Digit(ADigits, i++);
  return sum;
}

// Characters 5 and 6 of a BIC name a country.
bool IsKnownCountry(std::string_view ACode) { return ACode.size() == 2 && !EiCountryName(ACode).empty(); }

}  // namespace

bool EiFindVatId(std::string_view AText, std::string& AVatId) {
  AVatId.clear();
  // Closes the gaps before the search, since the VAT pattern allows none: "DE 123 456 789" becomes
  // "DE123456789". The three-letter step serves "CHE-123.456.789" and "ATU 12345678", where the
  // two-letter step finds no word boundary. Capitals are required, and the check digit is left to
  // EiVatIdChecksumOk.
  std::u16string t = ReplaceMatches(DigitGap(), Utf8ToUtf16(AText));
  t = ReplaceMatches(PrefixGap3(), t);
  t = ReplaceMatches(PrefixGap2(), t);
  std::vector<int64_t> g;
  if (!VatId().Find(t, 0, g)) return false;
  AVatId = GroupText(t, g, 1);
  return true;
}

// Goes from the right and doubles every second digit; subtracting 9 equals adding the two digits
// of a doubled value. For "18" the sum is 8 + 2 = 10, which is valid. The input must consist of
// digits.
bool EiLuhnValid(std::string_view ADigits) {
  int32_t sum = 0;
  bool doubled = false;
  for (size_t i = ADigits.size(); i-- > 0;) {
    int32_t d = ADigits[i] - '0';
    if (doubled) {
      d *= 2;
      if (d > 9) d -= 9;
    }
    sum += d;
    doubled = !doubled;
  }
  return sum % 10 == 0;
}

// Returns false just when a known rule is broken. Countries without a rule here, other lengths and
// bodies with letters give true, so true does not prove the number.
bool EiVatIdChecksumOk(std::string_view AVatId) {
  if (AVatId.size() <= 3) return true;
  const std::string_view cc = AVatId.substr(0, 2);
  // Austrian numbers carry a "U" behind the country code, which is cut off with it.
  std::string body(AVatId.substr(cc == "AT" ? 3 : 2));
  if (!AllAsciiDigits(body)) return true;
  const size_t n = body.size();
  if (cc == "DE" && n == 9) {
    // The digits run through a product that starts at 10. For 12345678 it takes the values 2, 8,
    // 2, 1, 1, 3, 9 and 3, so the check digit is 11 - 3 = 8 and "DE123456788" passes.
    int32_t p = 10;
    for (size_t i = 0; i < 8; ++i) {
      int32_t s = (Digit(body, i) + p) % 10;
      // A zero has to become 10, or the product would turn to 0 and stay without effect on the
      // next digit. In the example this happens at the 7, where 7 + 3 ends in 0.
      if (s == 0) s = 10;
      p = (2 * s) % 11;
    }
    const int32_t check = 11 - p == 10 ? 0 : 11 - p;
    return check == Digit(body, 8);
  }
  if (cc == "AT" && n == 8) {
    int32_t s = 0;
    for (size_t i = 0; i < 7; ++i) {
      const int32_t d = Digit(body, i);
      // Every second digit is doubled and its own digits added, so 6 counts as 1 + 2. For 1234567
      // the sum is 31; with the constant 4 it ends in 5, and the check digit is 10 - 5 = 5.
      s += i % 2 == 0 ? d : (2 * d) / 10 + (2 * d) % 10;
    }
    return (10 - (s + 4) % 10) % 10 == Digit(body, 7);
  }
  if (cc == "BE" && (n == 9 || n == 10)) {
    // The older nine-digit form is the ten-digit one without its leading zero. For "0123456749",
    // 1234567 leaves 48 on division by 97, and 97 - 48 = 49 matches the last two digits.
    if (n == 9) body.insert(0, "0");
    return 97 - ToInt(body.substr(0, 8)) % 97 == ToInt(body.substr(8, 2));
  }
  if (cc == "IT" && n == 11) return EiLuhnValid(body);
  // The check digit takes part with weight 1, so the whole sum must be divisible by 11: "12345674"
  // gives 106 + 4 = 110.
  if (cc == "DK" && n == 8) return WeightedSum(body, {2, 7, 6, 5, 4, 3, 2, 1}) % 11 == 0;
  if (cc == "FI" && n == 8) {
    const int32_t r = WeightedSum(body, {7, 9, 10, 5, 8, 4, 2}) % 11;
    // A remainder of 1 would ask for the check digit 10, which one place cannot hold, so such
    // numbers do not exist.
    if (r == 1) return false;
    return (r == 0 ? 0 : 11 - r) == Digit(body, 7);
  }
  if (cc == "PL" && n == 10) {
    const int32_t r = WeightedSum(body, {6, 5, 7, 2, 3, 4, 5, 6, 7}) % 11;
    // A remainder of 10 cannot be written as one digit: 123456789 gives the sum 230 and the
    // remainder 10, so no tenth digit makes it valid.
    return r != 10 && r == Digit(body, 9);
  }
  // The first ten digits carry their own check digit, and the last two must be "01".
  if (cc == "SE" && n == 12) return EiLuhnValid(body.substr(0, 10)) && body.ends_with("01");
  return true;
}

bool EiFindIban(std::string_view AText, std::string& AIban) {
  AIban.clear();
  const std::u16string t = Utf8ToUtf16(UpperCase(AText));
  // The form alone fits many capital-and-digit texts, so a candidate with a wrong checksum is
  // passed over and the search goes on behind it.
  return WalkMatches(IbanShape(), t, [&](const std::vector<int64_t>& g) {
    std::string candidate = RemoveSpaces(GroupText(t, g, 0));
    if (!EiIbanChecksumOk(candidate)) return false;
    AIban = std::move(candidate);
    return true;
  });
}

bool EiFindBic(std::string_view AText, std::string& ABic) {
  ABic.clear();
  std::u16string t;
  std::vector<int64_t> g;
  if (FirstMatch(BicLabelled(), AText, t, g)) {
    const std::string code = UpperCase(RemoveSpaces(GroupText(t, g, 1)));
    // The pattern behind a "BIC" or "SWIFT" label accepts small letters and gaps, so length and
    // country are checked after cleaning. If they fail, the search without a label still follows.
    if ((code.size() == 8 || code.size() == 11) && IsKnownCountry(code.substr(4, 2))) {
      ABic = code;
      return true;
    }
  }
  // Without a label just capitals count, and letters 5 and 6 must name a country, which sorts out
  // many ordinary words in capitals. A missing branch part is an empty group, which leaves the
  // code at eight characters.
  return WalkMatches(BicBare(), t, [&](const std::vector<int64_t>& m) {
    if (!IsKnownCountry(GroupText(t, m, 2))) return false;
    ABic = GroupText(t, m, 1) + GroupText(t, m, 2) + GroupText(t, m, 3) + GroupText(t, m, 4);
    return true;
  });
}

bool EiFindEmail(std::string_view AText, std::string& AEmail) {
  AEmail.clear();
  std::u16string t;
  std::vector<int64_t> g;
  if (!FirstMatch(Email(), AText, t, g)) return false;
  AEmail = GroupText(t, g, 0);
  return true;
}

bool EiFindTaxNumber(std::string_view AText, std::string& ATaxNumber) {
  ATaxNumber.clear();
  std::u16string t;
  std::vector<int64_t> g;
  // Only the form is tested: "12/345/67890" fits, and so does a separate run of 10 to 13 digits.
  // The first hit is taken.
  if (!FirstMatch(TaxNumber(), AText, t, g)) return false;
  ATaxNumber = GroupText(t, g, 1);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Countries, currencies and units

namespace {

ZEF_PATTERN(CurrencyEur, R"(\bEUR\b)")
ZEF_PATTERN(CurrencyGbp, R"(\bGBP\b)")
ZEF_PATTERN(CurrencyChf, R"(\bCHF\b)")
ZEF_PATTERN(CurrencyUsd, R"(\bUSD\b)")
ZEF_PATTERN(CurrencyOther, R"(\b(PLN|SEK|DKK|NOK|CZK|HUF|RON|BGN)\b)")
ZEF_PATTERN(PostcodePrefix, R"(^([A-Z]{1,3})[- ](\d{4,5})\s+\S)")

// Licence-plate codes; the ISO alpha-3 codes of kAlpha3Countries count as abbreviations too.
constexpr TNameCode kPlateCodes[] = {
    {"D", "DE"}, {"A", "AT"}, {"CH", "CH"}, {"F", "FR"}, {"I", "IT"}, {"B", "BE"}, {"L", "LU"},
    {"NL", "NL"}, {"E", "ES"}, {"P", "PT"}, {"DK", "DK"}, {"S", "SE"}, {"N", "NO"}, {"PL", "PL"},
    {"CZ", "CZ"}, {"SK", "SK"}, {"H", "HU"}, {"GB", "GB"}, {"UK", "GB"}, {"IE", "IE"}, {"SLO", "SI"},
    {"HR", "HR"}, {"RO", "RO"}, {"BG", "BG"}, {"GR", "GR"}};
// Holds two-letter codes although three-letter ones are meant: "DEU" is first turned into "DE",
// and that is searched here. The blanks keep a code from matching across two neighbours.
constexpr std::string_view kAlpha3Countries =
    "DE AT CH FR IT BE LU NL ES PT DK SE NO FI PL CZ SK HU GB IE SI HR RO EE";

using TAliasMap = std::unordered_map<std::string, std::string>;

// Reads a text of the form "CODE=alias|alias||CODE=alias", in which two bars end an entry. Entries
// without "=" or with a code shorter than two characters are passed over.
const TAliasMap& CountryAliases() {
  static std::once_flag once;
  static TAliasMap* aliases = nullptr;
  std::call_once(once, [] {
    static TAliasMap map;
    const std::string_view text = kCountryAliasText;
    size_t pos = 0;
    while (pos <= text.size()) {
      size_t end = text.find("||", pos);
      if (end == std::string_view::npos) end = text.size();
      const std::string_view entry = text.substr(pos, end - pos);
      const size_t eq = entry.find('=');
      if (eq != std::string_view::npos && eq >= 2) {
        const std::string code(entry.substr(0, eq));
        std::string_view rest = entry.substr(eq + 1);
        while (true) {
          const size_t bar = rest.find('|');
          const std::string alias = Trim(rest.substr(0, bar));
          // Keys are normalised without folding, so lookups must do the same. When an alias occurs
          // twice, the later code replaces the earlier one.
          if (!alias.empty()) map[EiNormalizeText(alias, false)] = code;
          if (bar == std::string_view::npos) break;
          rest.remove_prefix(bar + 1);
        }
      }
      pos = end + 2;
    }
    aliases = &map;
  });
  return *aliases;
}

bool IsAsciiUpperWord(std::string_view AText) {
  return std::all_of(AText.begin(), AText.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

}  // namespace

std::string EiCurrencyOf(std::string_view AText) {
  const std::string upper = UpperCase(AText);
  const std::u16string t = Utf8ToUtf16(upper);
  // The order decides when a text names several currencies: euro comes before pound, franc and
  // dollar, and the remaining codes follow last. The text is in capitals here, so "12,50 eur" is
  // found too.
  if (upper.find("€") != std::string::npos || CurrencyEur().Matches(t)) return "EUR";
  if (upper.find("£") != std::string::npos || CurrencyGbp().Matches(t)) return "GBP";
  if (CurrencyChf().Matches(t)) return "CHF";
  if (CurrencyUsd().Matches(t) || upper.find('$') != std::string::npos) return "USD";
  std::vector<int64_t> g;
  if (CurrencyOther().Find(t, 0, g)) return GroupText(t, g, 1);
  return {};
}

// The name must already have gone through EiNormalizeText without folding, as the map's keys have.
// An unknown name gives "".
std::string EiCountryCodeOfAlias(std::string_view ANormalizedName) {
  const auto& aliases = CountryAliases();
  const auto it = aliases.find(std::string(ANormalizedName));
  return it == aliases.end() ? std::string() : it->second;
}

std::string EiCountryCodeOfAbbreviation(std::string_view AText) {
  const std::string t = UpperCase(Trim(AText));
  // Country codes are ASCII: a pair such as "ÖÜ" is no code.
  if (t.empty() || t.size() > 3 || !IsAsciiUpperWord(t)) return {};
  // Plate codes come first, because some differ from the ISO code: "A" means AT and "UK" means GB.
  for (const auto& row : kPlateCodes)
    if (t == row.Name) return row.Code;
  if (t.size() == 3) {
    const std::string code = EiCountryAlpha2(t);
    if (!code.empty() && kAlpha3Countries.find(code) != std::string_view::npos) return code;
    return {};
  }
  // Two capitals that are not in the plate table, such as "DE" or "AT", are returned as they are,
  // without a check that such a country exists.
  return t.size() == 2 ? t : std::string();
}

std::string EiCountryCodeOf(std::string_view AName) {
  const std::string n = EiNormalizeText(AName, false);
  if (n.empty()) return {};
  // Goes from the exact tables to the loosest rule. The abbreviation step must stay last, since it
  // accepts any two letters.
  for (const auto& row : kPrimaryCountries)
    if (n == row.Name) return row.Code;
  std::string code = EiCountryCodeOfAlias(n);
  if (!code.empty()) return code;
  if (n == "usa" || n == "united states" || n == "united states of america") return "US";
  if (n == "uk" || n == "england") return "GB";
  return EiCountryCodeOfAbbreviation(Trim(AName));
}

std::string EiCountryOfPostcodePrefix(std::string_view ALine) {
  std::u16string t;
  std::vector<int64_t> g;
  // Accepts a prefix of up to three capitals, joined by a hyphen or blank to four or five digits
  // with more text behind: "D-80331 München" gives DE.
  if (!FirstMatch(PostcodePrefix(), Trim(ALine), t, g)) return {};
  return EiCountryCodeOfAbbreviation(GroupText(t, g, 1));
}

std::string EiUnitCode(std::string_view AWord) {
  const std::string n = EiNormalizeText(AWord, false);
  if (n.empty()) return {};
  for (const auto& row : kUnits) {
    std::string_view words = row.Words;
    while (true) {
      const size_t bar = words.find('|');
      // Compares whole words and not beginnings; when a word stands in two rows, the first row
      // wins.
      if (words.substr(0, bar) == n) return row.Code;
      if (bar == std::string_view::npos) break;
      words.remove_prefix(bar + 1);
    }
  }
  return {};
}

// ---------------------------------------------------------------------------------------------
// Addresses

namespace {

ZEF_PATTERN(Eircode,
            R"(^(?:([\p{L}][\p{L} .\-]{1,40}?(?:\s\d{1,2})?)[,]?\s+)?((?:[AC-FHKNPRTV-Y]\d{2}|D6W)\s?[0-9AC-FHKNPRTV-Y]{4})$)")
// Irish and British postcodes before the town: "D02 XA00 Dublin", "M1 1AA Manchester".
ZEF_PATTERN(EircodeBeforeTown,
            R"(^((?:[AC-FHKNPRTV-Y]\d{2}|D6W)\s?[0-9AC-FHKNPRTV-Y]{4})\s+([\p{L}][\p{L} .\-]{1,40})$)")
ZEF_PATTERN(BritishPostcodeBeforeTown, R"(^([A-Z]{1,2}\d[A-Z\d]?\s\d[A-Z]{2})\s+([\p{L}][\p{L} .\-]{1,40})$)")
ZEF_PATTERN(PostcodeBeforeTown,
            R"(^(\d{4}\s?[A-Z]{2}|\d{2}-\d{3}|\d{4}-\d{3}|\d{3}\s\d{2})\s+([\p{L}][\p{L} .\-/()\x{2019}']{1,60})$)")
ZEF_PATTERN(UsTownStateZip, R"(^([\p{L}][\p{L} .\-/()\x{2019}']{1,60}),?\s+([A-Z]{2})\s+(\d{5}(?:-\d{4})?)$)")
ZEF_PATTERN(PhonePrefix, R"(\(\+\d{1,3}\))")
ZEF_PATTERN(TownThenPostcode, R"(^([\p{L}][\p{L} .\-/()\x{2019}']{1,60})\s+(\d{4,5})$)")
ZEF_PATTERN(ContinentalPostcode, R"(^(?:[A-Z]{1,3}(?:-\s?|\s))?(\d{4,5})\s+([\p{L}][\p{L} .\-/()\x{2019}']{1,60})$)")
ZEF_PATTERN(BritishTownPostcode, R"(^([\p{L}][\p{L} .\-]{1,40}?)[,]?\s+([A-Z]{1,2}\d[A-Z\d]?\s*\d[A-Z]{2})$)")
ZEF_PATTERN(BritishPostcode, R"(^()([A-Z]{1,2}\d[A-Z\d]?\s\d[A-Z]{2})$)")
ZEF_PATTERN(PostcodeInLine,
            R"((?:^|[,;·•●∙⋅▪|]\s*|\s-\s|\s)(?:[A-Z]{1,3}[- ])?(\d{4,5})\s+([A-Za-zÄÖÜäöüß][A-Za-zÄÖÜäöüß.\-/]*(?:\s+[A-Za-zÄÖÜäöüß.\-/()]+){0,2}))")
ZEF_PATTERN(NoCityWord,
            R"(^(tel|telefon|fax|e|email|mail|www|internet|iban|bic|ust|steuernr|eg|gmbh|ag|kg|ohg|bank|sparkasse|volksbank|raiffeisenbank|dresdner|deutsche|commerzbank|sitz|handelsregister|amtsgericht|geschaeftsfuehrer|inhaber)$)")
ZEF_PATTERN(NoCity, R"(^(i\.?\s?Br\.?|am|an|im)$)")
ZEF_PATTERN(FooterMark, R"([·•●∙⋅▪|])")
ZEF_PATTERN(StreetWordEnding,
            R"([a-z]{2,}(strasse|str|weg|platz|gasse|allee|ring|damm|ufer|chaussee|promenade|markt|steig|pfad|hof|graben|berg|tal)\b)")
ZEF_PATTERN(HouseNumberAtEnd, R"(\s\d{1,4}[a-z]?(\s*[-/]\s*\d+[a-z]?)?$)")
ZEF_PATTERN(GermanPrepositionStreet,
            R"(^(am|an der|an dem|im|in der|zum|zur|auf dem|auf der|unter den|hinter dem|vor dem)\s+[a-z]+.*\s\d{1,4}[a-z]?$)")
ZEF_PATTERN(EnglishStreet,
            R"(^(\d{1,5}[a-z]?|one|two|three|four|five|six|seven|eight|nine|ten)\s+[a-z][a-z .]*\s(street|road|avenue|lane|drive|boulevard|square|st|rd|ave|blvd|ln|dr|way|court|ct|place|pl|terrace|gardens|crescent|close|row|quay|park|parade|walk|hill|green|mews)$)")
ZEF_PATTERN(FrenchStreet, R"(^\d{1,4}\s?(bis|ter)?,?\s+(rue|avenue|boulevard|bd|place|chemin|allee|impasse|quai)\s)")
// The house number first before a Spanish, Italian or Portuguese street word: "87 camino de la calor".
ZEF_PATTERN(NumberFirstStreet, R"(^\d{1,4}\s+(calle|camino|avenida|paseo|carretera|plaza|via|viale|piazza|rua)\s)")
ZEF_PATTERN(StreetWordInFront,
            R"(^(via|viale|piazza|corso|calle|avenida|av|plaza|rua|largo|carrer|ulica|ul|straat|laan|plein|weg|gracht)\s+.*\d)")
ZEF_PATTERN(StreetWordBeforeNumber,
            R"([a-z]{2,}(straat|laan|plein|gracht|kade|vej|gade|gatan|vagen|vaegen|katu|tie|gatve|iela|utca|ulice)\s+\d)")
ZEF_PATTERN(PostBox, R"(^(postfach|po box|p o box)\s*\d)")
ZEF_PATTERN(StreetLine, R"(^[a-z][a-z]+( [a-z]+){0,2}\s\d{1,4}[a-z]?(\s*[-/]\s*\d+[a-z]?)?$)")
ZEF_PATTERN(LabelWordStart,
            R"(^(zahlungsart|zahlung|menge|anzahl|seite|page|pos|position|nr|nummer|tel|fax|kunde|konto|steuer|ust|mwst|vat|tax|total|summe|betrag|amount|invoice|rechnung|datum|date|art|code|iban|bic)\b)")

std::vector<std::string> SplitWords(std::string_view AText) {
  std::vector<std::string> words;
  size_t pos = 0;
  while (pos < AText.size()) {
    // Limiting the end to the text size handles the last word, and the length check drops the
    // empty words between double blanks.
    const size_t end = std::min(AText.find(' ', pos), AText.size());
    if (end > pos) words.emplace_back(AText.substr(pos, end - pos));
    pos = end + 1;
  }
  return words;
}

std::string JoinWords(const std::vector<std::string>& AWords, size_t ACount) {
  std::string r;
  for (size_t i = 0; i < ACount && i < AWords.size(); ++i) {
    if (i > 0) r += ' ';
    r += AWords[i];
  }
  return r;
}

// A colon points to a label with its value, and a separator mark to several details in one line;
// neither is a plain street line.
bool NotAStreetLine(std::string_view ALine) {
  return ALine.find(':') != std::string_view::npos || FooterMark().Matches(Utf8ToUtf16(ALine));
}

template <size_t N>
std::vector<std::string> WordList(const char* const (&AWords)[N]) {
  return {std::begin(AWords), std::end(AWords)};
}

}  // namespace

// Expects a line that consists of the address alone. The patterns go from the most specific form
// to looser ones, and the first hit decides. On failure both results are empty.
bool EiParseAddressLine(std::string_view ALine, std::string& APostCode, std::string& ACity) {
  APostCode.clear();
  ACity.clear();
  std::string line = Trim(ALine);
  std::u16string t = Utf8ToUtf16(line);
  std::vector<int64_t> g;
  // The town may be missing and may carry a district number: "Dublin 2, D02 XA00" gives the town
  // "Dublin 2".
  if (Eircode().Find(t, 0, g)) {
    APostCode = UpperCase(GroupText(t, g, 2));
    ACity = Trim(GroupText(t, g, 1));
    return true;
  }
  // Covers postcodes with an inner gap, hyphen or letters, such as "1234 AB Amsterdam" and "00-950
  // Warszawa", which the plain four- or five-digit form further down does not fit.
  if (PostcodeBeforeTown().Find(t, 0, g)) {
    APostCode = GroupText(t, g, 1);
    ACity = Trim(GroupText(t, g, 2));
    return true;
  }
  if (UsTownStateZip().Find(t, 0, g)) {
    APostCode = GroupText(t, g, 3);
    // The state stays with the town: "Springfield, IL 62704" gives "Springfield, IL" and 62704.
    ACity = Trim(GroupText(t, g, 1)) + ", " + GroupText(t, g, 2);
    return true;
  }

  // Telephone prefixes and country words give way before the remaining forms.
  const std::u16string withoutPhone = ReplaceMatches(PhonePrefix(), t, u" ");
  bool changed = withoutPhone != t;
  const std::vector<std::string> words = SplitWords(Trim(Utf16ToUtf8(withoutPhone)));
  std::string cleaned;
  for (size_t i = 0; i < words.size(); ++i) {
    // The first word is kept even when it names a country, so that the line cannot end up empty.
    if (i > 0 && !EiCountryCodeOfAlias(EiNormalizeText(words[i], false)).empty()) {
      changed = true;
      continue;
    }
    if (!cleaned.empty()) cleaned += ' ';
    cleaned += words[i];
  }
  // The order town, then number is accepted just when a telephone prefix or country word was
  // removed. An untouched "Hauptstrasse 1234" has the same form and must not be taken for town and
  // postcode.
  if (changed) {
    t = Utf8ToUtf16(cleaned);
    if (TownThenPostcode().Find(t, 0, g)) {
      const std::string town = GroupText(t, g, 1);
      if (town.find(':') == std::string::npos) {
        APostCode = GroupText(t, g, 2);
        ACity = Trim(town);
        return true;
      }
    }
    line = cleaned;
  }
  t = Utf8ToUtf16(line);
  if (ContinentalPostcode().Find(t, 0, g)) {
    // A house number before its street is no postcode: "4557 De Silva St", "1242 chemin de l'olive".
    const std::u16string n = Utf8ToUtf16(EiNormalizeText(line, false));
    // The street patterns expect normalised text, hence the separate copy n. A hit ends the whole
    // search, with both results still empty.
    if (EnglishStreet().Matches(n) || FrenchStreet().Matches(n) || NumberFirstStreet().Matches(n)) return false;
    APostCode = GroupText(t, g, 1);
    ACity = Trim(GroupText(t, g, 2));
    return true;
  }
  // The second pattern begins with an empty group, so the postcode is group 2 in both, and a
  // postcode standing alone gives an empty town.
  if (BritishTownPostcode().Find(t, 0, g) || BritishPostcode().Find(t, 0, g)) {
    APostCode = GroupText(t, g, 2);
    ACity = Trim(GroupText(t, g, 1));
    return true;
  }
  // Both begin with a capital and a digit within their first three characters.
  const bool postcodeStart = line.size() > 5 && line[0] >= 'A' && line[0] <= 'Z' &&
                             ((line[1] >= '0' && line[1] <= '9') || (line[2] >= '0' && line[2] <= '9'));
  // The test on the first bytes spares most lines two further pattern searches. It reads up to
  // line[2], which the length check in front of it allows.
  if (postcodeStart && (EircodeBeforeTown().Find(t, 0, g) || BritishPostcodeBeforeTown().Find(t, 0, g))) {
    APostCode = UpperCase(GroupText(t, g, 1));
    ACity = Trim(GroupText(t, g, 2));
    return true;
  }
  return false;
}

bool EiFindPostcodeCity(std::string_view ALine, std::string& APostCode, std::string& ACity) {
  // The strict reading of the whole line comes first; the search inside the line serves footers
  // and other lines with several details. A failed strict reading has already emptied both
  // results.
  if (EiParseAddressLine(ALine, APostCode, ACity)) return true;
  const std::u16string t = Utf8ToUtf16(ALine);
  return WalkMatches(PostcodeInLine(), t, [&](const std::vector<int64_t>& g) {
    std::string city = Trim(GroupText(t, g, 2));
    const std::vector<std::string> words = SplitWords(city);
    // The pattern takes up to three words behind the number, so the town is cut at the first word
    // that cannot belong to it: "80331 München Tel. 089" gives "München Tel." and then "München".
    // If the first word is such a word, the town becomes empty and the next hit is tried.
    for (size_t i = 0; i < words.size(); ++i)
      if (NoCityWord().Matches(Utf8ToUtf16(EiNormalizeText(words[i], false)))) {
        city = JoinWords(words, i);
        break;
      }
    while (!city.empty() && (city.back() == ',' || city.back() == ';' || city.back() == '.' || city.back() == '-' ||
                             city.back() == ' '))
      city.pop_back();
    // A mere "am" or "im" behind the number is no town, so the search goes on.
    if (city.empty() || NoCity().Matches(Utf8ToUtf16(city))) return false;
    APostCode = GroupText(t, g, 1);
    ACity = std::move(city);
    return true;
  });
}

bool EiLooksLikeStreet(std::string_view ALine) {
  if (NotAStreetLine(ALine)) return false;
  const std::string n = EiNormalizeText(ALine, false);
  if (CodePointCount(n) > 60) return false;
  const std::u16string t = Utf8ToUtf16(n);
  // A street ending counts just together with a house number, because town names share the
  // endings: "Nürnberg" ends in "berg". "Hauptstraße 12" is tested as "hauptstrasse 12" and
  // passes.
  return (StreetWordEnding().Matches(t) && HouseNumberAtEnd().Matches(t)) || GermanPrepositionStreet().Matches(t) ||
         EnglishStreet().Matches(t) || FrenchStreet().Matches(t) || NumberFirstStreet().Matches(t) ||
         StreetWordInFront().Matches(t) ||
         StreetWordBeforeNumber().Matches(t) || PostBox().Matches(t);
}

// Looser than EiLooksLikeStreet: one to three words and a number of up to four digits are enough.
// Since "Seite 2" or "Rechnung 123" look the same, lines that start with a label word are refused.
bool EiLooksLikeStreetLine(std::string_view ALine) {
  if (NotAStreetLine(ALine)) return false;
  const std::u16string t = Utf8ToUtf16(EiNormalizeText(ALine, false));
  return StreetLine().Matches(t) && !LabelWordStart().Matches(t);
}

std::vector<std::string> EiBuyerHeadings() { return WordList(kBuyerHeadings); }
std::vector<std::string> EiDeliveryHeadings() { return WordList(kDeliveryHeadings); }
std::vector<std::string> EiSellerHeadings() { return WordList(kSellerHeadings); }

// ---------------------------------------------------------------------------------------------
// Document type of a heading

namespace {

// The patterns of this section run on folded, normalised text, so they are written without
// accents, umlauts, hyphens and capitals: "Auftragsbestätigung" is matched as
// "auftragsbestaetigung".
ZEF_PATTERN(NoInvoiceDocument,
            R"(\b(proforma|pro forma|angebot|quotation|quote|lieferschein|delivery note|mahnung|reminder|auftragsbestaetigung|)"
            R"(order confirmation|kostenvoranschlag|estimate|zahlungserinnerung|statement|kontoauszug|devis|bon de livraison|)"
            R"(rappel|releve de compte|presupuesto|albaran|recordatorio|extracto|preventivo|documento di trasporto|sollecito|)"
            R"(estratto conto|offerte|pakbon|herinnering|aanmaning|rekeningoverzicht|oferta|przypomnienie|wezwanie do zaplaty|wz)\b)")
ZEF_PATTERN(PartialInvoice,
            R"(\b(abschlagsrechnung|anzahlungsrechnung|teilrechnung|schlussrechnung|akontorechnung|partial invoice|)"
            R"(final invoice|prepayment invoice|down payment|facture d acompte|facture d avoir|factura de anticipo|)"
            R"(fattura di acconto|voorschotfactuur|faktura zaliczkowa)\b)")
ZEF_PATTERN(CorrectedInvoice,
            R"(\b(rechnungskorrektur|korrekturrechnung|stornorechnung|storno|corrected invoice|correction invoice|)"
            R"(facture rectificative|factura rectificativa|faktura korygujaca|nota korygujaca)\b)")
ZEF_PATTERN(CreditNote,
            R"(\b(gutschrift|credit note|credit memo|creditnote|avoir|nota de credito|nota de abono|nota di credito|)"
            R"(nota credito|creditnota|creditfactuur)\b)")
// An invoice whose claim went to a factor: "Facture affacturée", "Factored invoice".
ZEF_PATTERN(FactoredInvoice, R"(\b(affacturee|affacture|factored invoice|factored credit note)\b)")
// German compounds ("Beitragsrechnung", "Handelsrechnung") name an invoice as well.
ZEF_PATTERN(InvoiceAtStart, R"(^([a-z]*rechnung|invoice|facture|fattura|factura|tax invoice|factuur|faktura|faktura vat)\b)")
ZEF_PATTERN(InvoiceNumbered,
            R"(\b([a-z]*rechnung|invoice|facture|factura|fattura|factuur|faktura)\s*(nr|no|number|nummer|numero|n|#)?\s*[\d:]*$)")

}  // namespace

// Returns a type code, "unsupported:" followed by the heading as printed, or "" when the heading
// names no known document. Spaced letters are joined first, so "R E C H N U N G" is read as
// "rechnung".
std::string EiDocumentTypeOf(std::string_view AHeading) {
  const std::string h = EiNormalizeText(EiJoinSpacedLetters(AHeading), true);
  if (h.empty()) return {};
  const std::u16string t = Utf8ToUtf16(h);
  // Must come before the invoice test, which accepts any word ending in "rechnung" and would turn
  // "Abschlagsrechnung" into 380. For the same reason the corrected invoices, with
  // "Stornorechnung", are asked before it.
  if (NoInvoiceDocument().Matches(t) || PartialInvoice().Matches(t)) return "unsupported:" + Trim(AHeading);
  if (CorrectedInvoice().Matches(t)) return "384";
  const bool factored = FactoredInvoice().Matches(t);
  // The factoring mark is looked up first because it changes both results: a credit note becomes
  // 396 instead of 381, and an invoice 393 instead of 380.
  if (CreditNote().Matches(t)) return factored ? "396" : "381";
  if (factored) return "393";
  // The invoice word must open the heading or stand at its end with at most a number behind it.
  // "Ihre Rechnung Nr. 4711" gives 380, while "Rechnungsdatum" gives "", as the word goes on.
  if (InvoiceAtStart().Matches(t) || InvoiceNumbered().Matches(t)) return "380";
  return {};
}
