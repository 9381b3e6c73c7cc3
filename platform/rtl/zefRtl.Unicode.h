// Run-time library layer: UTF-8, UTF-16 and code-point helpers.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates, max U+10FFFF).
bool IsValidUtf8(std::string_view s);
// Decodes one code point at pos and advances pos; ill-formed bytes give U+FFFD and
// advance by one byte.
char32_t Utf8Next(std::string_view s, size_t& pos);
void AppendUtf8(std::string& out, char32_t cp);
std::string CodePointToUtf8(char32_t cp);
std::u32string Utf8ToUtf32(std::string_view s);
std::string Utf32ToUtf8(std::u32string_view s);
std::u16string Utf8ToUtf16(std::string_view s);
// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view s);
void AppendUtf16(std::u16string& out, char32_t cp);
// Code points counted in UTF-8 text.
size_t CodePointCount(std::string_view s);
// Each byte as the code point of the same value (Latin-1 to UTF-8).
std::string Latin1ToUtf8(std::string_view bytes);
// Each code point's low byte (UTF-8 to Latin-1, higher code points truncated).
std::string Utf8ToLatin1Truncating(std::string_view s);
// Windows-1252 bytes to UTF-8 (the five unassigned bytes keep their C1 code points).
std::string Cp1252ToUtf8(std::string_view bytes);
// UTF-8 to Windows-1252; characters the code page lacks become "?".
std::string Utf8ToCp1252(std::string_view s);
// UTF-16 bytes without BOM to UTF-8: little-endian / big-endian. Unpaired surrogates and
// a lone last byte become U+FFFD.
std::string Utf16LEToUtf8(std::span<const uint8_t> bytes);
std::string Utf16BEToUtf8(std::span<const uint8_t> bytes);
// The text with every ill-formed UTF-8 byte replaced by U+FFFD (unchanged when valid).
std::string Utf8Sanitized(std::string_view s);

// Unicode classes of one code point (ICU). A lone surrogate is none of them.
// General category Nd: decimal digits of every script.
bool UnicodeIsDecimalDigit(char32_t cp);
// General categories Lu, Ll, Lt, Lm, Lo.
bool UnicodeIsLetter(char32_t cp);
// The Alphabetic property: letters, letter numbers (ⅱ) and other alphabetic signs (ⓐ).
bool UnicodeIsAlphabetic(char32_t cp);
// White space: tab to carriage return, space, U+0085 and the categories Zs, Zl, Zp.
bool UnicodeIsWhiteSpace(char32_t cp);
// Simple (one code point to one) case mappings; a code point without one maps to itself.
char32_t UnicodeSimpleUpper(char32_t cp);
char32_t UnicodeSimpleLower(char32_t cp);
char32_t UnicodeSimpleTitle(char32_t cp);
// Full case mappings of a text in the root locale: the length may change (ß to SS, ﬁ to FI) and
// a capital sigma lowers to the final form at a word's end. Unpaired surrogates stay as they are.
std::u16string UnicodeFullUpper(std::u16string_view s);
std::u16string UnicodeFullLower(std::u16string_view s);
// How a code point sits inside a word, by its Word_Break property: skipped (Extend, Format, ZWJ),
// joining what follows (ExtendNumLet), joining two letters (MidLetter, MidNumLet, Single_Quote),
// or none of these.
enum TUnicodeWordJoin : uint8_t { uwjNone, uwjSkipped, uwjAny, uwjLetters };
TUnicodeWordJoin UnicodeWordJoin(char32_t cp);
// The Line_Break classes that decide breaks around East Asian text: ideographs and kana (ID, CJ,
// Hangul), closing (CL, CP), non-starters (NS, EX, IS, SY), opening (OP), quotes that open (Pi),
// close (Pf) or are neither, prefixes (PR) and postfixes (PO); others are ulbOther.
enum TUnicodeLineBreak : uint8_t {
  ulbOther, ulbIdeographic, ulbClose, ulbNonStarter, ulbOpen, ulbQuoteOpening, ulbQuoteClosing, ulbQuote,
  ulbPrefix, ulbPostfix
};
TUnicodeLineBreak UnicodeLineBreakClass(char32_t cp);
