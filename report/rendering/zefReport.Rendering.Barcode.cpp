/*
 * Turns text into barcode symbols: linear codes become strings of '1' (bar) and '0' (space)
 * modules plus human-readable text, QR codes a square matrix of dark and light modules.
 * ZrBarcode1D normalises the input for the requested linear type, completes or verifies check
 * digits and calls the matching encoder. GS1-128 runs through ZrParseGs1, ZrEncodeCode128 and
 * ZrCode128Modules in turn, and UPC-A borrows the EAN-13 path. ZrEncodeQr picks mode and version,
 * packs the bits, adds Reed-Solomon codewords per block, then has TQrBuilder lay them out and
 * keeps the mask with the lowest penalty. Text that cannot be encoded ends in an EzrBarcodeError
 * raised through Fail.
 */
#include "report/rendering/zefReport.Rendering.Barcode.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// Being noreturn, it may end a function that has a result without a return statement, as
// ZrBarcode1D does.
[[noreturn]] void Fail(std::string AMessage) { throw EzrBarcodeError(std::move(AMessage)); }

bool IsDigit(char AChar) { return AChar >= '0' && AChar <= '9'; }

// Empty text counts as not numeric, so callers that need digits reject it without a separate test.
bool AllDigits(std::string_view AText) {
  return !AText.empty() && std::all_of(AText.begin(), AText.end(), IsDigit);
}

// The character of UTF-8 text that starts at APos, as text (U+FFFD for ill-formed bytes).
std::string CharAt(std::string_view AText, size_t APos) { return CodePointToUtf8(Utf8Next(AText, APos)); }

// Expands element widths ("212222": bar, space, bar, ...) into modules.
std::string WidthsToModules(std::string_view AWidths) {
  // Bars and spaces alternate and a bar comes first: "212222" gives 11 0 11 00 11 00, that is
  // "11011001100". Widths must be characters '0' to '9', since the module count is the character
  // minus '0'.
  std::string modules;
  char bar = '1';
  for (char w : AWidths) {
    modules.append(static_cast<size_t>(w - '0'), bar);
    bar = bar == '1' ? '0' : '1';
  }
  return modules;
}

// ---- Code 128 ------------------------------------------------------------------------------

// Element widths of the symbol values 0 .. 105 (bar, space, bar, space, bar, space).
constexpr const char* kCode128Widths[106] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213",
    "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132",
    "221231", "213212", "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211",
    "212123", "212321", "232121", "111323", "131123", "131321", "112313", "132113", "132311", "211313",
    "231113", "231311", "112133", "112331", "132131", "113123", "113321", "133121", "313121", "211331",
    "231131", "213113", "213311", "213131", "311123", "311321", "331121", "312113", "312311", "332111",
    "314111", "221411", "431111", "111224", "111422", "121124", "121421", "141122", "141221", "112214",
    "112412", "122114", "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111",
    "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311", "113141",
    "114131", "311141", "411131", "211412", "211214", "211232",
};
// Kept apart from the width table because it has 13 modules, closing with an extra bar, while the
// symbols in the table have 11.
constexpr const char* kCode128Stop = "1100011101011";

// The switch values depend on the current set: in set C the value 99 is the digit pair 99, so
// kCodeC means a switch only when sent from set A or B. FNC1 is 102 in all three sets.
constexpr int32_t kFnc1 = 102;
constexpr int32_t kCodeA = 101;
constexpr int32_t kCodeB = 100;
constexpr int32_t kCodeC = 99;
constexpr int32_t kStartA = 103;
constexpr int32_t kStartB = 104;
constexpr int32_t kStartC = 105;
// In-band marker for FNC1: ZrParseGs1 puts it between fields and ZrEncodeCode128 turns it into
// symbol 102. As it is no digit, it also ends a digit run.
constexpr char kFnc1Char = '\x01';

size_t DigitRun(std::string_view AText, size_t APos) {
  size_t n = 0;
  while (APos + n < AText.size() && IsDigit(AText[APos + n])) ++n;
  return n;
}

// ---- Code 39 -------------------------------------------------------------------------------

constexpr std::string_view kCode39Alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
// Narrow (N) and wide (W) elements: bar, space, bar, ... (five bars, four spaces).
constexpr const char* kCode39Elements[43] = {
    "NNNWWNWNN", "WNNWNNNNW", "NNWWNNNNW", "WNWWNNNNN", "NNNWWNNNW", "WNNWWNNNN", "NNWWWNNNN", "NNNWNNWNW",
    "WNNWNNWNN", "NNWWNNWNN", "WNNNNWNNW", "NNWNNWNNW", "WNWNNWNNN", "NNNNWWNNW", "WNNNWWNNN", "NNWNWWNNN",
    "NNNNNWWNW", "WNNNNWWNN", "NNWNNWWNN", "NNNNWWWNN", "WNNNNNNWW", "NNWNNNNWW", "WNWNNNNWN", "NNNNWNNWW",
    "WNNNWNNWN", "NNWNWNNWN", "NNNNNNWWW", "WNNNNNWWN", "NNWNNNWWN", "NNNNWNWWN", "WWNNNNNNW", "NWWNNNNNW",
    "WWWNNNNNN", "NWNNWNNNW", "WWNNWNNNN", "NWWNWNNNN", "NWNNNNWNW", "WWNNNNWNN", "NWWNNNWNN", "NWNWNWNNN",
    "NWNWNNNWN", "NWNNNWNWN", "NNNWNWNWN",
};
// Start and stop are the same '*' character; the start already carries the narrow gap that
// separates characters, the stop needs none.
constexpr const char* kCode39Start = "1000101110111010";
constexpr const char* kCode39Stop = "100010111011101";

// Wide elements are three modules, narrow ones one.
std::string ElementsToModules(std::string_view AElements) {
  // Three wide and six narrow elements make 15 modules per character. The gap to the next
  // character is not included; the caller appends it.
  std::string widths;
  for (char e : AElements) widths.push_back(e == 'W' ? '3' : '1');
  return WidthsToModules(widths);
}

// ---- EAN / UPC and Interleaved 2 of 5 -------------------------------------------------------

// Odd-parity (L) patterns of the left half; R is L inverted, G is R reversed.
constexpr const char* kEanL[10] = {"0001101", "0011001", "0010011", "0111101", "0100011",
                                   "0110001", "0101111", "0111011", "0110111", "0001011"};
// Parity of EAN-13 digits 2 to 7 for each leading digit.
constexpr const char* kEanParity[10] = {"LLLLLL", "LLGLGG", "LLGGLG", "LLGGGL", "LGLLGG",
                                        "LGGLLG", "LGGGLL", "LGLGLG", "LGLGGL", "LGGLGL"};
// Each digit has two wide and three narrow elements, so it takes 9 modules whether drawn as bars
// or as spaces.
constexpr const char* kItfDigits[10] = {"NNWWN", "WNNNW", "NWNNW", "WWNNN", "NNWNW",
                                        "WNWNN", "NWWNN", "NNNWW", "WNNWN", "NWNWN"};

// ADigit must be '0' to '9', as it indexes the table unchecked. For '0' the results are L 0001101,
// R 1110010 and G 0100111.
std::string EanPattern(char ADigit, char AParity) {
  std::string p = kEanL[ADigit - '0'];
  if (AParity == 'L') return p;
  // Inverting gives R; G needs this step too, because it is R read backwards.
  for (char& c : p) c = c == '1' ? '0' : '1';
  if (AParity == 'G') std::reverse(p.begin(), p.end());
  return p;
}

// Marks with '1' the modules that belong to guard bars. Ranges are 1-based and include both ends,
// so {1, 3} fills indexes 0 to 2.
std::string GuardMask(size_t ALength, std::initializer_list<std::pair<size_t, size_t>> ARanges) {
  std::string g(ALength, '0');
  for (auto [from, to] : ARanges) std::fill(g.begin() + static_cast<ptrdiff_t>(from - 1), g.begin() + static_cast<ptrdiff_t>(to), '1');
  return g;
}

// Guards the table lookups in the EAN module builders, which index by digit and rely on an exact
// length. The check digit is not verified here; ZrCheckEanDigits does that.
void RequireDigits(std::string_view ADigits, size_t ALength, std::string_view AName) {
  if (ADigits.size() != ALength || !AllDigits(ADigits))
    Fail(Format("%s: %d oder %d Ziffern erwartet.", {AName, static_cast<int64_t>(ALength - 1),
                                                     static_cast<int64_t>(ALength)}));
}

}  // namespace

// ---- Linear codes ------------------------------------------------------------------------------

std::vector<int32_t> ZrEncodeCode128(std::string_view AText, bool AGs1) {
  // Checked before anything is encoded, so the code below can take each byte as one character with
  // a value up to 127.
  for (size_t i = 0; i < AText.size(); ++i)
    if (static_cast<unsigned char>(AText[i]) > 127)
      Fail(Format("Code 128: Zeichen \"%s\" ist nicht darstellbar (nur ASCII).", {CharAt(AText, i)}));

  std::vector<int32_t> values;
  values.reserve(AText.size() + 4);
  // Set C packs two digits into one symbol, so it pays to start there with four or more leading
  // digits, or when two or three digits are the whole text. "123" becomes 105 (start C), 12, 100
  // (to set B), 19. GS1 data starts in C from two digits on.
  const size_t lead = DigitRun(AText, 0);
  char set = 'B';
  if (lead >= 4 || (lead == AText.size() && (lead == 2 || lead == 3)) || (AGs1 && lead >= 2)) set = 'C';
  else if (!AText.empty() && static_cast<unsigned char>(AText[0]) < 32) set = 'A';
  values.push_back(set == 'A' ? kStartA : set == 'B' ? kStartB : kStartC);
  if (AGs1) values.push_back(kFnc1);

  // Emits one character from set A or B and switches first if the current set lacks it: control
  // characters exist only in A, codes from 96 up only in B. The set is captured by reference, so
  // the switch holds for the characters after it.
  auto emitChar = [&](unsigned char c) {
    if (set == 'B' && c < 32) {
      values.push_back(kCodeA);
      set = 'A';
    } else if (set == 'A' && c >= 96) {
      values.push_back(kCodeB);
      set = 'B';
    }
    // Set A keeps control characters behind the printable ones: line feed (10) is value 74, while
    // 'A' (65) is 33 in both sets.
    values.push_back(set == 'A' && c < 32 ? c + 64 : c - 32);
  };

  size_t i = 0;
  while (i < AText.size()) {
    const auto c = static_cast<unsigned char>(AText[i]);
    if (c == kFnc1Char) {
      values.push_back(kFnc1);
      ++i;
    } else if (set == 'C') {
      // Without a full pair at this position the branches below only switch sets and leave i
      // alone; the next pass then emits the character in the new set.
      if (i + 1 < AText.size() && IsDigit(AText[i]) && IsDigit(AText[i + 1])) {
        values.push_back((AText[i] - '0') * 10 + (AText[i + 1] - '0'));
        i += 2;
      } else if (c < 32) {
        values.push_back(kCodeA);
        set = 'A';
      } else {
        values.push_back(kCodeB);
        set = 'B';
      }
    } else {
      const size_t d = DigitRun(AText, i);
      // A switch to C costs a symbol, and a later switch back costs another. Four digits are
      // therefore enough at the end of the text, but inside it six are needed.
      if (d >= 4 && (d >= 6 || i + d == AText.size())) {
        // Set C needs pairs, so an odd run gives up its first digit to the current set: "A12345"
        // sends 'A' and '1' in B, then the pairs 23 and 45 in C.
        if (d % 2 == 1) {
          emitChar(c);
          ++i;
        }
        values.push_back(kCodeC);
        set = 'C';
      } else {
        emitChar(c);
        ++i;
      }
    }
  }
  return values;
}

// Expects the start symbol first and appends check symbol and stop pattern itself. An empty span
// yields the bare stop pattern.
std::string ZrCode128Modules(std::span<const int32_t> AValues) {
  std::string modules;
  modules.reserve(AValues.size() * 11 + 24);
  int64_t sum = 0;
  for (size_t i = 0; i < AValues.size(); ++i) {
    const int32_t v = AValues[i];
    if (v < 0 || v > 105) throw EArgumentOutOfRangeException("Code 128: Symbolwert außerhalb von 0 bis 105.");
    // The start symbol and the first data symbol both have weight 1, later ones their index. For
    // 105, 12, 100, 19 the sum is 105 + 12 + 200 + 57 = 374, and 374 mod 103 is 65. Reducing at
    // each step keeps the sum small and always a valid table index.
    sum = (sum + static_cast<int64_t>(i == 0 ? 1 : i) * v) % 103;
    modules += WidthsToModules(kCode128Widths[v]);
  }
  if (!AValues.empty()) modules += WidthsToModules(kCode128Widths[sum]);
  modules += kCode128Stop;
  return modules;
}

// Number of characters that follow an identifier of fixed length, not counting the identifier
// itself, or -1 where the length varies. "3103" gives 6 and "410" gives 13. ZrParseGs1 uses the
// result both to check the value and to decide on a separator.
int32_t ZrGs1FieldLength(std::string_view AIdentifier) {
  const std::string_view ai = AIdentifier;
  if (ai == "00") return 18;
  if (ai == "01" || ai == "02") return 14;
  if (ai == "11" || ai == "12" || ai == "13" || ai == "15" || ai == "16" || ai == "17") return 6;
  if (ai == "20") return 2;
  if (ai.size() == 4 && AllDigits(ai) && ai[0] == '3' && ai[1] >= '1' && ai[1] <= '6') return 6;
  if (ai.size() == 3 && AllDigits(ai) && ai.substr(0, 2) == "41") return 13;
  return -1;
}

// Splits "(10)AB(17)251231" into fields and returns "10AB", the FNC1 marker, then "17251231";
// AHuman gets the form with parentheses and is assigned only on success. The FNC1 that opens the
// symbol is not part of the result, since ZrEncodeCode128 adds it when AGs1 is set.
std::string ZrParseGs1(std::string_view AText, std::string& AHuman) {
  std::string data;
  std::string human;
  size_t pos = 0;
  bool any = false;
  bool pendingFnc1 = false;
  while (pos < AText.size()) {
    if (AText[pos] != '(') Fail("GS1-128: Anwendungsbezeichner in Klammern erwartet, z. B. \"(01)…\".");
    const size_t close = AText.find(')', pos + 1);
    if (close == std::string_view::npos) Fail("GS1-128: \")\" fehlt.");
    const std::string_view ai = AText.substr(pos + 1, close - pos - 1);
    if (ai.size() < 2 || ai.size() > 4 || !AllDigits(ai))
      Fail(Format("GS1-128: ungültiger Anwendungsbezeichner \"%s\".", {ai}));
    // A value runs up to the next opening parenthesis, so it cannot contain one itself.
    size_t end = AText.find('(', close + 1);
    if (end == std::string_view::npos) end = AText.size();
    const std::string_view value = AText.substr(close + 1, end - close - 1);
    const int32_t fixed = ZrGs1FieldLength(ai);
    if (fixed > 0 && CodePointCount(value) != static_cast<size_t>(fixed))
      Fail(Format("GS1-128: (%s) erwartet %d Zeichen.", {ai, fixed}));
    // The separator is written when the next field begins rather than when a variable one ends, so
    // the last field never trails one. After a fixed-length field none is needed.
    if (pendingFnc1) data.push_back(kFnc1Char);
    data.append(ai).append(value);
    human.append("(").append(ai).append(")").append(value);
    pendingFnc1 = fixed <= 0;
    any = true;
    pos = end;
  }
  if (!any) Fail("GS1-128: keine Daten.");
  AHuman = std::move(human);
  return data;
}

// Weights alternate 3, 1, 3, ... from the right, which lets one routine serve all the lengths used
// here. "1234567" sums to 21 + 6 + 15 + 4 + 9 + 2 + 3 = 60, so the check digit is 0. A character
// that is no digit adds nothing but still uses up a weight.
int32_t ZrMod10CheckDigit(std::string_view ADigits) {
  int32_t sum = 0;
  int32_t weight = 3;
  for (size_t i = ADigits.size(); i-- > 0;) {
    if (IsDigit(ADigits[i])) sum = (sum + weight * (ADigits[i] - '0')) % 10;
    weight = 4 - weight;
  }
  // The outer modulo turns 10 into 0 when the sum is already a multiple of ten.
  return (10 - sum) % 10;
}

// ALength includes the check digit. One digit fewer gets it appended, the full length has it
// verified, and anything else throws, so the result has exactly ALength digits and a correct check
// digit.
std::string ZrCheckEanDigits(std::string_view AText, int32_t ALength, std::string_view ATypeName) {
  std::string digits = Trim(AText);
  if (!AllDigits(digits)) Fail(Format("%s: nur Ziffern erlaubt.", {ATypeName}));
  const auto n = static_cast<size_t>(ALength);
  if (digits.size() + 1 == n) {
    digits.push_back(static_cast<char>('0' + ZrMod10CheckDigit(digits)));
  } else if (digits.size() == n) {
    const int32_t check = ZrMod10CheckDigit(std::string_view(digits).substr(0, n - 1));
    if (digits.back() - '0' != check) Fail(Format("%s: Prüfziffer falsch (richtig wäre %d).", {ATypeName, check}));
  } else {
    Fail(Format("%s: %d oder %d Ziffern erwartet.", {ATypeName, ALength - 1, ALength}));
  }
  return digits;
}

TzrBarcode1D ZrEan13Modules(std::string_view ADigits) {
  RequireDigits(ADigits, 13, "EAN-13");
  TzrBarcode1D r;
  // The leading digit has no pattern of its own; it is carried by the mix of L and G patterns in
  // the left half. With 0 all six are L, which is why ZrBarcode1D can draw UPC-A through this
  // function.
  const char* parity = kEanParity[ADigits[0] - '0'];
  r.Modules = "101";
  for (size_t i = 1; i <= 6; ++i) r.Modules += EanPattern(ADigits[i], parity[i - 1]);
  r.Modules += "01010";
  for (size_t i = 7; i <= 12; ++i) r.Modules += EanPattern(ADigits[i], 'R');
  r.Modules += "101";
  // The positions follow from the layout 3 + 6 * 7 + 5 + 6 * 7 + 3 = 95 modules; a change to the
  // patterns above must move them too.
  r.Guards = GuardMask(r.Modules.size(), {{1, 3}, {46, 50}, {93, 95}});
  r.HumanLeft = std::string(ADigits.substr(0, 1));
  r.Human = std::string(ADigits.substr(1));
  return r;
}

TzrBarcode1D ZrEan8Modules(std::string_view ADigits) {
  RequireDigits(ADigits, 8, "EAN-8");
  TzrBarcode1D r;
  r.Modules = "101";
  for (size_t i = 0; i < 4; ++i) r.Modules += EanPattern(ADigits[i], 'L');
  r.Modules += "01010";
  for (size_t i = 4; i < 8; ++i) r.Modules += EanPattern(ADigits[i], 'R');
  r.Modules += "101";
  // Here the layout is 3 + 4 * 7 + 5 + 4 * 7 + 3 = 67 modules.
  r.Guards = GuardMask(r.Modules.size(), {{1, 3}, {32, 36}, {65, 67}});
  r.Human = std::string(ADigits);
  return r;
}

std::string ZrItfModules(std::string_view ADigits) {
  // The digits are consumed in pairs, so an even count is a precondition of the loop, which reads
  // index i + 1 unchecked. ZrBarcode1D pads with a zero beforehand.
  if (!AllDigits(ADigits) || ADigits.size() % 2 != 0) Fail("Interleaved 2 of 5: nur Ziffern erlaubt.");
  std::string modules = "1010";
  modules.reserve(ADigits.size() * 9 + 9);
  for (size_t i = 0; i < ADigits.size(); i += 2) {
    const char* bars = kItfDigits[ADigits[i] - '0'];
    const char* spaces = kItfDigits[ADigits[i + 1] - '0'];
    // The first digit of a pair sets the widths of the five bars, the second those of the five
    // spaces between them. A pair thus takes 18 modules.
    for (int k = 0; k < 5; ++k) {
      modules.append(bars[k] == 'W' ? 3 : 1, '1');
      modules.append(spaces[k] == 'W' ? 3 : 1, '0');
    }
  }
  modules += "11101";
  return modules;
}

TzrBarcode1D ZrBarcode1D(TzrBarcodeType AType, std::string_view AText) {
  TzrBarcode1D r;
  switch (AType) {
    case btCode128: {
      if (AText.empty()) Fail("Code 128: keine Daten.");
      r.Modules = ZrCode128Modules(ZrEncodeCode128(AText, false));
      r.Human = std::string(AText);
      return r;
    }
    case btGs1_128: {
      std::string text(AText);
      // Spaces are dropped before parsing, so "(01) 0401..." is accepted, but blanks inside a
      // value disappear as well.
      std::erase(text, ' ');
      std::string human;
      const std::string data = ZrParseGs1(text, human);
      r.Modules = ZrCode128Modules(ZrEncodeCode128(data, true));
      r.Human = std::move(human);
      return r;
    }
    case btCode39: {
      // The alphabet has capitals only, so lower-case input is folded, and the human-readable text
      // shows the folded form. '*' is not in the alphabet and is rejected: it is reserved for
      // start and stop.
      const std::string text = UpperCase(AText);
      if (text.empty()) Fail("Code 39: keine Daten.");
      r.Modules = kCode39Start;
      for (size_t i = 0; i < text.size(); ++i) {
        const size_t index = kCode39Alphabet.find(text[i]);
        if (index == std::string_view::npos || static_cast<unsigned char>(text[i]) > 127)
          Fail(Format("Code 39: Zeichen \"%s\" ist nicht darstellbar.", {CharAt(text, i)}));
        r.Modules += ElementsToModules(kCode39Elements[index]);
        r.Modules += '0';
      }
      r.Modules += kCode39Stop;
      r.Human = "*" + text + "*";
      return r;
    }
    case btEan13:
      return ZrEan13Modules(ZrCheckEanDigits(AText, 13, "EAN-13"));
    case btEan8:
      return ZrEan8Modules(ZrCheckEanDigits(AText, 8, "EAN-8"));
    case btUpcA: {
      const std::string digits = ZrCheckEanDigits(AText, 12, "UPC-A");
      // The added zero has weight 1 and value 0, so the check digit computed for 12 digits stays
      // right for 13. The text parts are then replaced, as UPC-A prints its first and last digit
      // outside the bars.
      r = ZrEan13Modules("0" + digits);
      r.HumanLeft = digits.substr(0, 1);
      r.Human = digits.substr(1, 10);
      r.HumanRight = digits.substr(11, 1);
      return r;
    }
    case btItf: {
      std::string digits = Trim(AText);
      if (!AllDigits(digits)) Fail("Interleaved 2 of 5: nur Ziffern erlaubt.");
      // Pads on the left, which keeps the numeric value: "123" is encoded and shown as "0123".
      if (digits.size() % 2 != 0) digits.insert(digits.begin(), '0');
      r.Modules = ZrItfModules(digits);
      r.Human = std::move(digits);
      return r;
    }
    case btItf14: {
      std::string digits = ZrCheckEanDigits(AText, 14, "ITF-14");
      r.Modules = ZrItfModules(digits);
      r.Human = std::move(digits);
      return r;
    }
    default:
      break;
  }
  Fail("Kein eindimensionaler Code.");
}

// ---- QR code ---------------------------------------------------------------------------------

namespace {

// GF(256) over x^8 + x^4 + x^3 + x^2 + 1, built at compile time: no first-call race when
// reports render on worker threads.
struct TGaloisField {
  // Twice the length needed for one cycle, so the sum of two logarithms (at most 254 + 254 = 508)
  // can index it without a modulo.
  std::array<uint8_t, 512> Exp{};
  std::array<uint8_t, 256> Log{};
};

constexpr TGaloisField MakeGaloisField() {
  TGaloisField f;
  int x = 1;
  for (int i = 0; i < 255; ++i) {
    f.Exp[i] = static_cast<uint8_t>(x);
    f.Log[x] = static_cast<uint8_t>(i);
    x <<= 1;
    // Reduces modulo the field polynomial as soon as bit 8 appears: 128 doubled is 0x100, which
    // becomes 0x1D.
    if (x & 0x100) x ^= 0x11D;
  }
  for (int i = 255; i < 512; ++i) f.Exp[i] = f.Exp[i - 255];
  return f;
}

constexpr TGaloisField kGf = MakeGaloisField();

uint8_t GfMul(uint8_t a, uint8_t b) {
  // Zero has no logarithm; its table entry is just the initial 0 and must not be used.
  if (a == 0 || b == 0) return 0;
  return kGf.Exp[kGf.Log[a] + kGf.Log[b]];
}

// Error-correction codewords per block and number of blocks, by level (L, M, Q, H) and
// version 1 .. 40. Block lengths follow from the version's codeword count: the blocks share
// it evenly, the later blocks taking one data codeword more where it does not divide.
constexpr uint8_t kEcPerBlock[4][40] = {
    {7,  10, 15, 20, 26, 18, 20, 24, 30, 18, 20, 24, 26, 30, 22, 24, 28, 30, 28, 28,
     28, 28, 30, 30, 26, 28, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
    {10, 16, 26, 18, 24, 16, 18, 22, 22, 26, 30, 22, 22, 24, 24, 28, 28, 26, 26, 26,
     26, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28},
    {13, 22, 18, 26, 18, 24, 18, 22, 20, 24, 28, 26, 24, 20, 30, 24, 28, 28, 26, 30,
     28, 30, 30, 30, 30, 28, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
    {17, 28, 22, 16, 22, 28, 26, 26, 24, 28, 24, 28, 22, 24, 24, 30, 28, 28, 26, 28,
     30, 24, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
};
constexpr uint8_t kBlocks[4][40] = {
    {1,  1,  1,  1,  1,  2,  2,  2,  2,  4,  4,  4,  4,  4,  6,  6,  6,  6,  7,  8,
     8,  9,  9,  10, 12, 12, 12, 13, 14, 15, 16, 17, 18, 19, 19, 20, 21, 22, 24, 25},
    {1,  1,  1,  2,  2,  4,  4,  4,  5,  5,  5,  8,  9,  9,  10, 10, 11, 13, 14, 16,
     17, 17, 18, 20, 21, 23, 25, 26, 28, 29, 31, 33, 35, 37, 38, 40, 43, 45, 47, 49},
    {1,  1,  2,  2,  4,  4,  6,  6,  8,  8,  8,  10, 12, 16, 12, 17, 16, 18, 21, 20,
     23, 23, 25, 27, 29, 34, 34, 35, 38, 40, 43, 45, 48, 51, 53, 56, 59, 62, 65, 68},
    {1,  1,  2,  4,  4,  4,  5,  6,  8,  8,  11, 11, 16, 16, 18, 16, 19, 21, 25, 25,
     25, 34, 30, 32, 35, 37, 40, 42, 45, 48, 51, 54, 57, 60, 63, 66, 70, 74, 77, 81},
};

// Indexed by level; the bits in the symbol do not follow the order of the enum, so the level
// cannot be written directly.
constexpr int32_t kQrFormatBits[4] = {1, 0, 3, 2};  // L, M, Q, H

// Centres per axis, not patterns in total: version 1 has none, version 2 has 2, version 7 has 3.
int32_t AlignmentCount(int32_t AVersion) { return AVersion == 1 ? 0 : AVersion / 7 + 2; }

// Centres: 6, then evenly spaced up to size - 7 with an even step; version 32 is the one
// whose step the standard rounds down (26) instead of up.
std::vector<int32_t> AlignmentCentres(int32_t AVersion) {
  const int32_t n = AlignmentCount(AVersion);
  if (n == 0) return {};
  const int32_t last = 4 * AVersion + 10;
  int32_t step = 0;
  if (AVersion == 32) step = 26;
  else {
    const int32_t span = last - 6;
    step = (span + (n - 1) - 1) / (n - 1);
    if (step % 2) ++step;
  }
  std::vector<int32_t> centres(static_cast<size_t>(n));
  centres[0] = 6;
  // Filled from the far end, so a span that does not divide evenly leaves its odd gap next to the
  // first centre. Version 7 gives 6, 22, 38; version 32 gives 6, 34, 60, 86, 112, 138.
  for (int32_t i = n - 1, p = last; i >= 1; --i, p -= step) centres[static_cast<size_t>(i)] = p;
  return centres;
}

// Modules left for codewords after the function patterns.
int32_t RawDataModules(int32_t AVersion) {
  const int32_t size = 4 * AVersion + 17;
  // Takes off three finders with separators (8 x 8 each), the two timing lines between them, and
  // 31 modules for two copies of the format bits and the dark module. Version 1: 441 - 192 - 10 -
  // 31 = 208.
  int32_t result = size * size - 3 * 64 - 2 * (size - 16) - 31;
  const int32_t n = AlignmentCount(AVersion);
  // Three of the n * n positions fall on finders and are not drawn. Patterns lying on a timing
  // line share five modules with it, which were already subtracted, hence the correction.
  if (n > 0) result -= 25 * (n * n - 3) - 10 * (n - 2);
  if (AVersion >= 7) result -= 36;
  return result;
}

// The division drops the remainder modules: version 2 has 359 modules, so 44 codewords and 7
// modules that carry no data.
int32_t TotalCodewords(int32_t AVersion) { return RawDataModules(AVersion) / 8; }

// Bit buffer filled from the highest bit down. Adding 4 in 4 bits and then 3 in 8 bits gives the
// bytes 0x40 0x30; unused low bits of the last byte stay 0.
struct TBits {
  TBytes Data;
  int32_t Count = 0;
  void Add(uint32_t AValue, int32_t ALength) {
    for (int32_t i = ALength - 1; i >= 0; --i) {
      if (Count % 8 == 0) Data.push_back(0);
      if ((AValue >> i) & 1u) Data.back() |= static_cast<uint8_t>(0x80u >> (Count % 8));
      ++Count;
    }
  }
};

// The position of a character is its value in alphanumeric mode, so the order must not change.
constexpr std::string_view kAlnum = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";

enum TMode { mNumeric, mAlnum, mByte };

// UTF-8 bytes of the text; a surrogate code unit carried in the text (WTF-8 or CESU-8 form)
// becomes U+FFFD unless a high one is followed by a low one, and other ill-formed bytes
// become U+FFFD as well.
std::string QrBytes(std::string_view AText) {
  if (IsValidUtf8(AText)) return std::string(AText);
  std::string out;
  out.reserve(AText.size() + 8);
  // Decodes a three-byte surrogate form at p, or returns -1. Its bounds check also covers the
  // look-ahead at p + 3 past the end of the text.
  auto surrogateAt = [&](size_t p) -> int32_t {
    if (p + 2 < AText.size() && static_cast<unsigned char>(AText[p]) == 0xED &&
        (static_cast<unsigned char>(AText[p + 1]) & 0xE0) == 0xA0 &&
        (static_cast<unsigned char>(AText[p + 2]) & 0xC0) == 0x80)
      return 0xD000 | ((AText[p + 1] & 0x3F) << 6) | (AText[p + 2] & 0x3F);
    return -1;
  };
  size_t p = 0;
  while (p < AText.size()) {
    const int32_t s = surrogateAt(p);
    if (s >= 0) {
      const int32_t low = s < 0xDC00 ? surrogateAt(p + 3) : -1;
      if (low >= 0xDC00) {
        // Joins the two halves into one code point: D83D followed by DE00 becomes U+1F600.
        AppendUtf8(out, static_cast<char32_t>(0x10000 + ((s - 0xD800) << 10) + (low - 0xDC00)));
        p += 6;
      } else {
        AppendUtf8(out, 0xFFFD);
        // Skips just the lone surrogate, so whatever follows it is examined afresh.
        p += 3;
      }
      continue;
    }
    AppendUtf8(out, Utf8Next(AText, p));
  }
  return out;
}

// Holds the module grid and a parallel grid marking function modules, which neither data nor masks
// may touch. DrawFunctionPatterns must run before PlaceCodewords, since placement skips the marked
// modules, and both before Masked, which is const and can be called once per mask.
class TQrBuilder {
 public:
  explicit TQrBuilder(int32_t AVersion)
      : FVersion(AVersion), FSize(4 * AVersion + 17), FModules(Grid()), FFunction(Grid()) {}

  int32_t Size() const { return FSize; }

  void DrawFunctionPatterns() {
    for (auto [r, c] : {std::pair{3, 3}, std::pair{3, FSize - 4}, std::pair{FSize - 4, 3}}) DrawFinder(r, c);
    for (int32_t i = 8; i <= FSize - 9; ++i) {
      Set(6, i, i % 2 == 0);
      Set(i, 6, i % 2 == 0);
    }
    const std::vector<int32_t> centres = AlignmentCentres(FVersion);
    for (int32_t r : centres)
      for (int32_t c : centres) {
        // Leaves out the three corners occupied by finders. Patterns on row or column 6 do overlap
        // the timing line, but agree with it because the centres are even.
        if ((r <= 8 && c <= 8) || (r <= 8 && c > FSize - 10) || (r > FSize - 10 && c <= 8)) continue;
        for (int32_t dr = -2; dr <= 2; ++dr)
          for (int32_t dc = -2; dc <= 2; ++dc) Set(r + dr, c + dc, std::max(std::abs(dr), std::abs(dc)) != 1);
      }
    // The format areas are only reserved here, as their content depends on level and mask and is
    // written in Masked. Reserving does not alter a module, so the timing modules crossed on the
    // way keep their colour.
    for (int32_t i = 0; i <= 8; ++i) {
      Reserve(8, i);
      Reserve(i, 8);
    }
    for (int32_t i = FSize - 8; i < FSize; ++i) {
      Reserve(8, i);
      Reserve(i, 8);
    }
    if (FVersion >= 7) {
      uint32_t rem = static_cast<uint32_t>(FVersion);
      // Remainder of the version number shifted left by 12 bits, divided by the generator 0x1F25
      // with XOR arithmetic. Version 7 gives 0xC94, so the 18 bits are 0x07C94.
      for (int i = 0; i < 12; ++i) rem = (rem << 1) ^ ((rem >> 11) * 0x1F25u);
      const uint32_t bits = (static_cast<uint32_t>(FVersion) << 12) | rem;
      for (int32_t i = 0; i < 18; ++i) {
        const bool dark = (bits >> i) & 1u;
        // The same bits are stored twice, as a block beside the lower left finder and transposed
        // beside the upper right one.
        Set(FSize - 11 + i % 3, i / 3, dark);
        Set(i / 3, FSize - 11 + i % 3, dark);
      }
    }
  }

  void PlaceCodewords(const TBytes& ACodewords) {
    const size_t bitCount = ACodewords.size() * 8;
    size_t bit = 0;
    bool upward = true;
    for (int32_t right = FSize - 1; right >= 1; right -= 2) {
      // Column 6 is the vertical timing line and belongs to no pair; stepping over it shifts the
      // remaining pairs to 5/4, 3/2 and 1/0.
      if (right == 6) right = 5;
      for (int32_t k = 0; k < FSize; ++k) {
        const int32_t row = upward ? FSize - 1 - k : k;
        for (int32_t j = 0; j < 2; ++j) {
          const int32_t col = right - j;
          if (FFunction[Index(row, col)]) continue;
          // Once the codewords are used up, the remainder modules keep their 0 and are still
          // masked later.
          if (bit < bitCount) FModules[Index(row, col)] = (ACodewords[bit / 8] >> (7 - bit % 8)) & 1u;
          ++bit;
        }
      }
      upward = !upward;
    }
  }

  // Row-major modules with the mask applied and the format information written.
  std::vector<uint8_t> Masked(int32_t AMask, TzrQrLevel ALevel) const {
    // Works on a copy, so each mask starts from the same unmasked data.
    std::vector<uint8_t> m = FModules;
    auto at = [&](int32_t r, int32_t c) -> uint8_t& { return m[Index(r, c)]; };
    for (int32_t i = 0; i < FSize; ++i)
      for (int32_t j = 0; j < FSize; ++j)
        if (!FFunction[Index(i, j)] && MaskHolds(AMask, i, j)) m[Index(i, j)] ^= 1u;
    // Two level bits and three mask bits, followed by ten check bits. Level L with mask 0 gives
    // data 8 and the final pattern 0x77C4. The XOR keeps level M with mask 0, whose data is 0,
    // from being entirely light.
    const uint32_t data = (static_cast<uint32_t>(kQrFormatBits[ALevel]) << 3) | static_cast<uint32_t>(AMask);
    uint32_t rem = data;
    for (int i = 0; i < 10; ++i) rem = (rem << 1) ^ ((rem >> 9) * 0x537u);
    const uint32_t bits = ((data << 10) | rem) ^ 0x5412u;
    auto bitAt = [&](int32_t i) -> uint8_t { return (bits >> i) & 1u; };
    // First copy, bent around the upper left finder; it jumps over row 6 and column 6, where the
    // timing lines run. The second copy is split between the upper right and lower left finders.
    for (int32_t i = 0; i <= 5; ++i) at(i, 8) = bitAt(i);
    at(7, 8) = bitAt(6);
    at(8, 8) = bitAt(7);
    at(8, 7) = bitAt(8);
    for (int32_t i = 9; i < 15; ++i) at(8, 14 - i) = bitAt(i);
    for (int32_t i = 0; i < 8; ++i) at(8, FSize - 1 - i) = bitAt(i);
    for (int32_t i = 8; i < 15; ++i) at(FSize - 15 + i, 8) = bitAt(i);
    // This module is always dark and sits right above the second copy's lower part.
    at(FSize - 8, 8) = 1;
    return m;
  }

 private:
  std::vector<uint8_t> Grid() const { return std::vector<uint8_t>(static_cast<size_t>(FSize) * static_cast<size_t>(FSize), 0); }
  // Not range checked; DrawFinder clips its coordinates before they get here.
  size_t Index(int32_t ARow, int32_t ACol) const { return static_cast<size_t>(ARow) * static_cast<size_t>(FSize) + static_cast<size_t>(ACol); }

  void Set(int32_t ARow, int32_t ACol, bool ADark) {
    FModules[Index(ARow, ACol)] = ADark ? 1 : 0;
    FFunction[Index(ARow, ACol)] = 1;
  }
  void Reserve(int32_t ARow, int32_t ACol) { FFunction[Index(ARow, ACol)] = 1; }

  void DrawFinder(int32_t ARow, int32_t ACol) {
    for (int32_t dr = -4; dr <= 4; ++dr)
      for (int32_t dc = -4; dc <= 4; ++dc) {
        const int32_t r = ARow + dr, c = ACol + dc;
        if (r < 0 || c < 0 || r >= FSize || c >= FSize) continue;
        const int32_t d = std::max(std::abs(dr), std::abs(dc));
        // Distance from the centre picks the ring: 0, 1 and 3 are dark, 2 is light, and 4 is the
        // light separator, part of which falls outside the grid and is skipped above.
        Set(r, c, d != 2 && d != 4);
      }
  }

  // i is the row and j the column; a true result flips the module.
  static bool MaskHolds(int32_t AMask, int32_t i, int32_t j) {
    switch (AMask) {
      case 0: return (i + j) % 2 == 0;
      case 1: return i % 2 == 0;
      case 2: return j % 3 == 0;
      case 3: return (i + j) % 3 == 0;
      case 4: return (i / 2 + j / 3) % 2 == 0;
      case 5: return (i * j) % 2 + (i * j) % 3 == 0;
      case 6: return ((i * j) % 2 + (i * j) % 3) % 2 == 0;
      default: return ((i + j) % 2 + (i * j) % 3) % 2 == 0;
    }
  }

  // Declaration order matters: the two grids are initialised by Grid(), which reads FSize, so
  // FSize has to stay ahead of them.
  int32_t FVersion;
  int32_t FSize;
  std::vector<uint8_t> FModules;
  std::vector<uint8_t> FFunction;
};

}  // namespace

// Codewords left for data after error correction: version 5 at level Q has 134 - 18 * 4 = 62. An
// invalid version or level gives 0.
int32_t ZrQrDataCodewords(int32_t AVersion, TzrQrLevel ALevel) {
  if (AVersion < 1 || AVersion > 40 || ALevel > qlH) return 0;
  const int32_t v = AVersion - 1;
  return TotalCodewords(AVersion) - kEcPerBlock[ALevel][v] * kBlocks[ALevel][v];
}

TBytes ZrReedSolomon(std::span<const uint8_t> AData, int32_t ACount) {
  if (ACount <= 0) return {};
  // Generator with the roots a^0 .. a^(n-1), highest coefficient (1) left implicit.
  std::vector<uint8_t> gen(static_cast<size_t>(ACount), 0);
  // Begins as the constant 1 and is multiplied by one root factor per pass. For two codewords it
  // ends as 3, 2, meaning x^2 + 3x + 2. The inner loop must run upward, because it needs the old
  // value of gen[j + 1].
  gen.back() = 1;
  uint8_t root = 1;
  for (int32_t i = 0; i < ACount; ++i) {
    for (size_t j = 0; j < gen.size(); ++j) {
      gen[j] = GfMul(gen[j], root);
      if (j + 1 < gen.size()) gen[j] ^= gen[j + 1];
    }
    root = GfMul(root, 2);
  }
  // Polynomial division as a shift register: each data byte is combined with the leading
  // remainder, which is shifted out and replaced by a multiple of the generator. With two
  // codewords the single byte 1 gives 3, 2.
  TBytes rem(static_cast<size_t>(ACount), 0);
  for (uint8_t b : AData) {
    const uint8_t factor = b ^ rem[0];
    std::rotate(rem.begin(), rem.begin() + 1, rem.end());
    rem.back() = 0;
    for (size_t j = 0; j < rem.size(); ++j) rem[j] ^= GfMul(gen[j], factor);
  }
  return rem;
}

namespace {

// The penalty of n x n row-major modules.
int32_t Penalty(const std::vector<uint8_t>& g, size_t n) {
  // 1 0 1 1 1 0 1 0 0 0 0 and its reverse as 11-bit windows, first module in the high bit.
  constexpr uint32_t kFinder = 0x5D0, kFinderReversed = 0x05D;
  int64_t score = 0;
  // Rows first, then columns, using the same loop with the two strides swapped.
  for (int pass = 0; pass < 2; ++pass) {
    const size_t along = pass == 0 ? 1 : n;   // step between modules of a line
    const size_t across = pass == 0 ? n : 1;  // step between lines
    for (size_t a = 0; a < n; ++a) {
      const uint8_t* line = g.data() + a * across;
      size_t run = 0;
      uint32_t window = 0;
      // Matches no module value, so the first module of a line opens a new run.
      uint8_t previous = 2;
      for (size_t b = 0; b < n; ++b) {
        const uint8_t v = line[b * along];
        run = v == previous ? run + 1 : 1;
        previous = v;
        // A run of five costs 3 points and each further module 1, so seven in a row cost 5.
        if (run == 5) score += 3;
        else if (run > 5) score += 1;
        window = ((window << 1) | v) & 0x7FF;
        // Before index 10 the window is not yet filled, and its leading zeros would pass for light
        // modules.
        if (b >= 10 && (window == kFinder || window == kFinderReversed)) score += 40;
      }
    }
  }
  int64_t dark = 0;
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j) {
      const uint8_t v = g[i * n + j];
      dark += v;
      // The 2 x 2 blocks may overlap: a uniform 3 x 3 area holds four of them and costs 12.
      if (i + 1 < n && j + 1 < n && g[i * n + j + 1] == v && g[(i + 1) * n + j] == v && g[(i + 1) * n + j + 1] == v)
        score += 3;
    }
  const auto total = static_cast<int64_t>(n * n);
  // Ten points for each full 5 percent away from an even split; the integer division drops the
  // rest. With 60 percent dark the quotient is 2, so 20 points.
  if (total > 0) score += 10 * (std::llabs(20 * dark - 10 * total) / total);
  return static_cast<int32_t>(score);
}

}  // namespace

// Flattens the matrix for Penalty; a matrix that is not square scores 0. Modules are expected to
// be 0 or 1, as they are summed and shifted in as bits.
int32_t ZrQrPenalty(const TzrQrMatrix& AMatrix) {
  const size_t n = AMatrix.size();
  std::vector<uint8_t> g(n * n);
  for (size_t i = 0; i < n; ++i) {
    if (AMatrix[i].size() != n) return 0;
    std::copy(AMatrix[i].begin(), AMatrix[i].end(), g.begin() + static_cast<ptrdiff_t>(i * n));
  }
  return Penalty(g, n);
}

TzrQrMatrix ZrEncodeQr(std::string_view AText, TzrQrLevel ALevel) {
  if (AText.empty()) Fail("QR-Code: keine Daten.");
  if (ALevel > qlH) ALevel = qlH;
  TMode mode = mByte;
  if (AllDigits(AText)) mode = mNumeric;
  else if (std::all_of(AText.begin(), AText.end(), [](char c) { return kAlnum.find(c) != std::string_view::npos; }))
    mode = mAlnum;
  const std::string bytes = mode == mByte ? QrBytes(AText) : std::string(AText);
  const auto count = static_cast<int64_t>(bytes.size());
  int64_t dataBits = 0;
  // Three digits take 10 bits, a remaining two 7 and a single one 4: "12345" needs 17 bits.
  if (mode == mNumeric) dataBits = count / 3 * 10 + (count % 3 == 2 ? 7 : count % 3 == 1 ? 4 : 0);
  else if (mode == mAlnum) dataBits = count / 2 * 11 + (count % 2) * 6;
  else dataBits = count * 8;
  // The width of the length field grows at versions 10 and 27, so it has to be worked out anew for
  // each version tried.
  auto countWidth = [&](int32_t v) -> int32_t {
    static constexpr int32_t kWidths[3][3] = {{10, 12, 14}, {9, 11, 13}, {8, 16, 16}};
    return kWidths[mode][v <= 9 ? 0 : v <= 26 ? 1 : 2];
  };
  int32_t version = 0;
  // The smallest version that holds mode, length and data wins. The terminator is not counted,
  // because it may be cut short.
  for (int32_t v = 1; v <= 40; ++v)
    if (int64_t{8} * ZrQrDataCodewords(v, ALevel) >= 4 + countWidth(v) + dataBits) {
      version = v;
      break;
    }
  if (version == 0) Fail("QR-Code: Text zu lang für die gewählte Fehlerkorrektur.");

  const int32_t capacity = ZrQrDataCodewords(version, ALevel);
  TBits bits;
  bits.Data.reserve(static_cast<size_t>(capacity));
  bits.Add(mode == mNumeric ? 1u : mode == mAlnum ? 2u : 4u, 4);
  // The length is the number of bytes after QrBytes, not of characters; in the other two modes the
  // two are the same.
  bits.Add(static_cast<uint32_t>(count), countWidth(version));
  if (mode == mNumeric) {
    for (size_t i = 0; i < bytes.size(); i += 3) {
      const size_t len = std::min<size_t>(3, bytes.size() - i);
      uint32_t v = 0;
      for (size_t k = 0; k < len; ++k) v = v * 10 + static_cast<uint32_t>(bytes[i + k] - '0');
      bits.Add(v, len == 3 ? 10 : len == 2 ? 7 : 4);
    }
  } else if (mode == mAlnum) {
    for (size_t i = 0; i < bytes.size(); i += 2) {
      const auto first = static_cast<uint32_t>(kAlnum.find(bytes[i]));
      // A pair is a two-digit number in base 45: "AB" is 10 * 45 + 11 = 461. The largest, 2024,
      // still fits 11 bits.
      if (i + 1 < bytes.size()) bits.Add(first * 45 + static_cast<uint32_t>(kAlnum.find(bytes[i + 1])), 11);
      else bits.Add(first, 6);
    }
  } else {
    for (char c : bytes) bits.Add(static_cast<unsigned char>(c), 8);
  }
  const int32_t capacityBits = capacity * 8;
  // Up to four zero bits end the data, fewer if the symbol is nearly full. "12345" in version 1 at
  // level L has 31 bits, gets 4 more, then 5 to fill the byte, and 14 pad bytes bring it to 19.
  bits.Add(0, std::min(4, capacityBits - bits.Count));
  if (bits.Count % 8) bits.Add(0, 8 - bits.Count % 8);
  // The XOR toggles the pad byte between 0xEC and 0x11.
  for (uint8_t pad = 0xEC; static_cast<int32_t>(bits.Data.size()) < capacity; pad ^= 0xEC ^ 0x11) bits.Add(pad, 8);

  // Blocks in table order, then the codewords interleaved column by column.
  const int32_t numBlocks = kBlocks[ALevel][version - 1];
  const int32_t ecLen = kEcPerBlock[ALevel][version - 1];
  const int32_t total = TotalCodewords(version);
  // Version 5 at level Q: 134 codewords in 4 blocks leave a remainder of 2, so two blocks hold 15
  // data codewords and two hold 16.
  const int32_t shortBlocks = numBlocks - total % numBlocks;
  const int32_t shortData = total / numBlocks - ecLen;
  std::vector<std::span<const uint8_t>> dataBlocks;
  std::vector<TBytes> ecBlocks;
  size_t offset = 0;
  for (int32_t b = 0; b < numBlocks; ++b) {
    const auto len = static_cast<size_t>(shortData + (b < shortBlocks ? 0 : 1));
    // The spans point into bits.Data, which must not grow or be destroyed while they are in use.
    dataBlocks.emplace_back(bits.Data.data() + offset, len);
    ecBlocks.push_back(ZrReedSolomon(dataBlocks.back(), ecLen));
    offset += len;
  }
  TBytes codewords;
  codewords.reserve(static_cast<size_t>(total));
  // Runs one step past the short length to collect the extra codeword of the longer blocks; the
  // size test skips the short ones.
  for (size_t i = 0; i <= static_cast<size_t>(shortData); ++i)
    for (const auto& block : dataBlocks)
      if (i < block.size()) codewords.push_back(block[i]);
  for (size_t i = 0; i < static_cast<size_t>(ecLen); ++i)
    for (const TBytes& block : ecBlocks) codewords.push_back(block[i]);

  TQrBuilder builder(version);
  builder.DrawFunctionPatterns();
  builder.PlaceCodewords(codewords);
  const auto n = static_cast<size_t>(builder.Size());
  std::vector<uint8_t> best;
  int32_t bestScore = 0;
  for (int32_t mask = 0; mask < 8; ++mask) {
    std::vector<uint8_t> m = builder.Masked(mask, ALevel);
    const int32_t score = Penalty(m, n);
    // Strictly less, so on equal scores the lower mask number is kept.
    if (best.empty() || score < bestScore) {
      best = std::move(m);
      bestScore = score;
    }
  }
  TzrQrMatrix result(n);
  for (size_t i = 0; i < n; ++i)
    result[i].assign(best.begin() + static_cast<ptrdiff_t>(i * n), best.begin() + static_cast<ptrdiff_t>((i + 1) * n));
  return result;
}
