// Parsing of invoice text: the comparison form of texts, repairs of extraction defects and
// amounts in either decimal notation. Pure functions: no state, nothing raises.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "einvoice/model/zefEInvoice.Decimal.h"

enum TeiDecimalStyle : uint8_t { dsAuto = 0, dsComma, dsPoint };

// The text layer's look-alike characters in their plain form, once for every rule that reads
// the text: every Unicode space becomes a space, every dash and minus sign "-", soft hyphens and
// zero-width characters vanish, ligatures are spelled out and full-width forms become ASCII.
// ASCII text comes back unchanged.
std::string EiCleanText(std::string_view AText);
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
// The notation an amount's own shape shows ("1.234,50" and "41,18" comma, "41.18" point),
// dsAuto when it shows none ("1.234", "42").
TeiDecimalStyle EiAmountNotation(std::string_view AText);
// The notation that dominates the lines; dsAuto on a tie.
TeiDecimalStyle EiDetectDecimalStyle(std::span<const std::string> ALines);

// Dates: ISO, dotted, slashed (day- or month-first) and with the month written out in German,
// English, French, Spanish, Italian, Dutch or Polish; AIso is cleared first and receives the
// ISO form "2024-03-05".
// A year written with four digits is read as written and must lie from 1990 to 2100.
bool EiParseDateStyle(std::string_view AText, bool AMonthFirst, std::string& AIso);
// The same, but a four-digit year is taken whatever it is ("01.01.0001"): for values that a label
// names a date, where the reader judges plausibility itself.
bool EiParsePrintedDate(std::string_view AText, bool AMonthFirst, std::string& AIso);
// Day-first first, then month-first; AIso is assigned only on success.
bool EiParseAnyDate(std::string_view AText, std::string& AIso);
// Shape only: neither the month name nor the calendar is checked.
bool EiLooksLikeDate(std::string_view AText);
// 1 to 12 for a month name or an abbreviation of at least three letters, 0 when none.
int32_t EiMonthOf(std::string_view AName);
// Years below 100 mean 2000 to 2099; valid from 1990 to 2100 on the Gregorian calendar. As
// written, the year stands (1 to 9999) and only the calendar is checked.
bool EiMakeIsoDate(int32_t AYear, int32_t AMonth, int32_t ADay, std::string& AIso, bool AAsWritten = false);
bool EiHasPercent(std::string_view AText);
// The first VAT rate: a number before "%", else the number after a VAT word.
bool EiFindVatRate(std::string_view AText, TeiDecimal& ARate);

// Identifiers, each the first hit in reading order; the out-parameter is empty on false.
bool EiFindVatId(std::string_view AText, std::string& AVatId);
// True for everything without a check-digit rule here.
bool EiVatIdChecksumOk(std::string_view AVatId);
// The caller passes digits only.
bool EiLuhnValid(std::string_view ADigits);
// The first IBAN whose check digits hold, upper case without spaces.
bool EiFindIban(std::string_view AText, std::string& AIban);
bool EiFindBic(std::string_view AText, std::string& ABic);
bool EiFindEmail(std::string_view AText, std::string& AEmail);
// A German tax number in a slash notation of the states or 10 to 13 digits.
bool EiFindTaxNumber(std::string_view AText, std::string& ATaxNumber);

// Countries, currencies and units; "" when not recognised.
std::string EiCurrencyOf(std::string_view AText);
std::string EiCountryCodeOf(std::string_view AName);
// AName already normalised without folding. The alias dictionary is built on the first call.
std::string EiCountryCodeOfAlias(std::string_view ANormalizedName);
std::string EiCountryCodeOfAbbreviation(std::string_view AText);
// "D-10115 Berlin" gives "DE".
std::string EiCountryOfPostcodePrefix(std::string_view ALine);
// UN/ECE Recommendation 20 code of a unit word: "Stk." gives "C62".
std::string EiUnitCode(std::string_view AWord);

// Addresses. Both out-parameters are cleared first and stay empty on false.
bool EiParseAddressLine(std::string_view ALine, std::string& APostCode, std::string& ACity);
// Also finds a postcode and city inside a longer line such as a footer.
bool EiFindPostcodeCity(std::string_view ALine, std::string& APostCode, std::string& ACity);
bool EiLooksLikeStreet(std::string_view ALine);
// The looser street test used inside address blocks.
bool EiLooksLikeStreetLine(std::string_view ALine);
// Normalised heading words that open a buyer, a delivery and a seller block.
std::vector<std::string> EiBuyerHeadings();
std::vector<std::string> EiDeliveryHeadings();
std::vector<std::string> EiSellerHeadings();

// Document type of a heading: "380" invoice, "381" credit note, "384" corrected invoice, "393"
// and "396" factored invoice and credit note,
// "unsupported:" and the trimmed heading for quotations, delivery notes, reminders, statements
// and partial or down-payment invoices, "" when the heading names no document type.
std::string EiDocumentTypeOf(std::string_view AHeading);

enum TeiFieldKey : uint8_t;
enum TeiColumnRole : uint8_t {
  crNone = 0, crPosition, crDescription, crQuantity, crUnit, crUnitPrice, crDiscount, crVat, crAmount,
  crArticle, crIgnore
};
enum TeiTotalKind : uint8_t {
  tkNet = 0, tkTax, tkGross, tkPayable, tkPrepaid, tkRounding, tkAllowance, tkCharge, tkSubtotal
};

// Text is normalised; Lang is "de", "en", "fr", "es", "it", "nl" or "pl"; Weight 3 for full
// specific labels, 2 for secondary or ambiguous ones, 1 for generic single words.
struct TeiLabel {
  TeiFieldKey Key;
  std::string Text;
  std::string Lang;
  int32_t Weight = 3;
};
struct TeiColumnLabel {
  TeiColumnRole Role = crNone;
  std::string Text;
  std::string Lang;
};
struct TeiTotalLabel {
  TeiTotalKind Kind = tkNet;
  std::string Text;
  std::string Lang;
  int32_t Weight = 3;
};

// The label lists of all seven languages, filled once before their first read and only read
// afterwards. A label whose folded form differs is held twice: unfolded, then folded.
const std::vector<TeiLabel>& EiFieldLabels();
const std::vector<TeiColumnLabel>& EiColumnLabels();
const std::vector<TeiTotalLabel>& EiTotalLabels();
void EiAddFieldLabel(TeiFieldKey AKey, std::string_view AText, std::string_view ALang, int32_t AWeight);
void EiAddColumnLabel(TeiColumnRole ARole, std::string_view AText, std::string_view ALang);
void EiAddTotalLabel(TeiTotalKind AKind, std::string_view AText, std::string_view ALang, int32_t AWeight);
// Group adders: every text with the same key, language and weight; the two-language forms add
// the German texts with "de", then the English ones with "en".
void EiAddFieldLabels(TeiFieldKey AKey, std::span<const std::string_view> ATexts, std::string_view ALang,
                      int32_t AWeight);
void EiAddFieldLabels(TeiFieldKey AKey, std::span<const std::string_view> AGerman,
                      std::span<const std::string_view> AEnglish, int32_t AWeight);
void EiAddColumnLabels(TeiColumnRole ARole, std::span<const std::string_view> ATexts, std::string_view ALang);
void EiAddColumnLabels(TeiColumnRole ARole, std::span<const std::string_view> AGerman,
                       std::span<const std::string_view> AEnglish);
void EiAddTotalLabels(TeiTotalKind AKind, std::span<const std::string_view> ATexts, std::string_view ALang,
                      int32_t AWeight);
void EiAddTotalLabels(TeiTotalKind AKind, std::span<const std::string_view> AGerman,
                      std::span<const std::string_view> AEnglish, int32_t AWeight);
