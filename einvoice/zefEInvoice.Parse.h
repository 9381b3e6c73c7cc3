// Parsing of invoice text: the comparison form of texts, repairs of extraction defects and
// amounts in either decimal notation. Pure functions: no state, nothing raises.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "einvoice/zefEInvoice.Decimal.h"

enum TeiDecimalStyle : uint8_t { dsAuto = 0, dsComma, dsPoint };

// The plain replacement of one accented lower-case character, "" when it has none.
std::string EiFoldChar(char32_t C);
// Lower case, ä ö ü ß transliterated, separators reduced to single spaces, trimmed; with
// AFold the accents of other languages are removed as well.
std::string EiNormalizeText(std::string_view AText, bool AFold = false);
// One space between every two characters.
std::string EiSpaceLetters(std::string_view AText);
// Letter-spaced words joined: "R E C H N U N G" gives "RECHNUNG".
std::string EiJoinSpacedLetters(std::string_view AText);
// OCR look-alike letters replaced by digits inside number-like words ("1O.5O" gives "10.50").
std::string EiRepairOcrDigits(std::string_view AText);
// Without currency symbols and codes, trimmed.
std::string EiStripCurrency(std::string_view AText);
bool EiLooksLikeAmount(std::string_view AText);
// An amount with decimal comma or point, thousands groups, signs and parentheses; AValue is
// the empty decimal whenever the result is false.
bool EiParseAmount(std::string_view AText, TeiDecimalStyle AStyle, TeiDecimal& AValue);
bool EiParseAmountIn(std::string_view AText, bool ADecimalComma, TeiDecimal& AValue);
// The notation that dominates the lines; dsAuto on a tie.
TeiDecimalStyle EiDetectDecimalStyle(std::span<const std::string> ALines);
