// Run-time library layer: the character-reference decoders, HTML's shared by every HTML reader,
// XML's by every XML reader.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Replaces the HTML5 named references that end in ";" and the numeric references "&#N;",
// "&#xH;" and "&#XH;". Numeric rules: 0, surrogates and values above U+10FFFF give U+FFFD,
// 0x80-0x9F give their Windows-1252 characters; digit runs of any length never overflow.
// Names without ";", unknown names and references without digits stay as written.
std::u16string HtmlDecodeText(std::u16string_view s);
// The number of named references in the decoder's table.
size_t HtmlNamedReferenceCount();

// XML references: "&name;", "&#N;", "&#xH;" and "&#XH;", decoded in one pass, each once. The name
// runs from "&" to the first ";" (or, with AmpersandEndsName, to another "&" before it, which
// leaves the first "&" without ";"). Readers differ in what they make of what they cannot
// decode, so each passes its own rules. Linear in the text whatever it holds.
enum class TXmlRefProblem : uint8_t {
  NoSemicolon,  // no ";" before the end, the longest name the reader allows or, if so set, an "&"
  UnknownName,
  BadNumber,    // "&#" without digits, with a character that is not one, or with too many
  BadCodePoint  // 0, a surrogate, or above U+10FFFF however many digits
};
enum class TXmlRefAction : uint8_t {
  Keep,     // the text stays as written ("&" alone when the ";" is missing, else "&name;")
  Drop,     // the same text is left out
  Replace,  // the same text becomes the rule's replacement character
  Fail      // decoding stops; the reader reports the fault
};
struct TXmlRefRule {
  TXmlRefAction Action = TXmlRefAction::Keep;
  char32_t Replacement = 0xFFFD;
};
struct TXmlNamedReference {
  std::string_view Name;
  char32_t Value;
};
inline constexpr TXmlNamedReference kXmlPredefinedReferences[] = {
    {"amp", U'&'}, {"lt", U'<'}, {"gt", U'>'}, {"quot", U'"'}, {"apos", U'\''}};

struct TXmlDecodeOptions {
  std::span<const TXmlNamedReference> Names = kXmlPredefinedReferences;
  bool NamesIgnoreCase = false;  // ASCII letters only
  bool NumericReferences = true;  // false: "&#...;" is looked up as a name
  size_t MaxNameLength = 0;       // characters between "&" and ";"; 0: any
  size_t MaxDigits = 0;           // digits of a numeric reference, leading zeros included; 0: any
  bool AmpersandEndsName = true;
  // A number above 2^31 - 1 counts as BadNumber instead of BadCodePoint.
  bool HugeNumberIsBad = false;
  // "+" or "-" may lead decimal digits, as integer conversion allows; a negative number is a
  // BadCodePoint.
  bool DecimalSign = false;
  // References to the two halves of a surrogate pair, one right after the other, join into one
  // character and a lone half gives U+FFFD, instead of the BadCodePoint rule.
  bool JoinSurrogatePairs = false;
  TXmlRefRule NoSemicolon, UnknownName, BadNumber, BadCodePoint;
};

struct TXmlRefFault {
  TXmlRefProblem Problem = TXmlRefProblem::NoSemicolon;
  size_t Offset = 0;  // of the "&", in code units of the input
  std::string Name;   // UTF-8, between "&" and ";" (empty without ";")
};

// Appends AText with its references decoded to AOut. False at the first problem whose rule is
// Fail, with AFault (when given) describing it; AOut then holds the text decoded so far.
bool XmlDecodeText(std::string_view AText, std::string& AOut, const TXmlDecodeOptions& AOptions,
                   TXmlRefFault* AFault = nullptr);
bool XmlDecodeText(std::u16string_view AText, std::u16string& AOut, const TXmlDecodeOptions& AOptions,
                   TXmlRefFault* AFault = nullptr);
