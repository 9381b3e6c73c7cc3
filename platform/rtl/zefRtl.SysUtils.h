// Run-time library layer: exceptions, byte arrays, number formatting and conversions.
#pragma once

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

using TBytes = std::vector<uint8_t>;

// Base of every exception the system raises; Message() is UTF-8.
class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : FMessage(std::move(message)) {}
  const std::string& Message() const noexcept { return FMessage; }
  void SetMessage(std::string m) { FMessage = std::move(m); }
  const char* what() const noexcept override { return FMessage.c_str(); }
  // The class as written in source, for texts that report a caught failure ("EAbort: ...").
  virtual const char* ClassName() const noexcept { return "Exception"; }

 private:
  std::string FMessage;
};

#define ZEF_DECLARE_EXCEPTION(Name, Base)                                  \
  class Name : public Base {                                               \
   public:                                                                 \
    using Base::Base;                                                      \
    const char* ClassName() const noexcept override { return #Name; }      \
  };

ZEF_DECLARE_EXCEPTION(EArgumentException, Exception)
ZEF_DECLARE_EXCEPTION(EArgumentOutOfRangeException, EArgumentException)
ZEF_DECLARE_EXCEPTION(EAbstractError, Exception)
ZEF_DECLARE_EXCEPTION(EConvertError, Exception)
ZEF_DECLARE_EXCEPTION(EStreamError, Exception)
ZEF_DECLARE_EXCEPTION(EFileStreamError, EStreamError)
ZEF_DECLARE_EXCEPTION(EFOpenError, EFileStreamError)
ZEF_DECLARE_EXCEPTION(EFCreateError, EFileStreamError)
ZEF_DECLARE_EXCEPTION(EReadError, EStreamError)
ZEF_DECLARE_EXCEPTION(EWriteError, EStreamError)
ZEF_DECLARE_EXCEPTION(EOutOfMemory, Exception)
ZEF_DECLARE_EXCEPTION(ENotSupportedException, Exception)
ZEF_DECLARE_EXCEPTION(EInvalidOperation, Exception)
ZEF_DECLARE_EXCEPTION(EInvalidCast, Exception)
ZEF_DECLARE_EXCEPTION(EListError, Exception)
ZEF_DECLARE_EXCEPTION(ELocalTimeInvalid, Exception)
ZEF_DECLARE_EXCEPTION(ERegularExpressionError, Exception)
// The run time's silent abort: the user gave up (or a cancel query said so).
ZEF_DECLARE_EXCEPTION(EAbort, Exception)

// The run-time library's fixed texts of these failures:
// EListError "Listenindex überschreitet das Maximum (%d)".
[[noreturn]] void RaiseListIndexError(int64_t AIndex);
// EConvertError "Ungültiges Argument für Datumscodierung".
[[noreturn]] void RaiseDateEncodeError();
// EConvertError "Formatstring zu lang" (a number pattern over 224 characters).
[[noreturn]] void RaiseFormatTooLong();

// The lowest address of the calling thread's stack, 0 when unknown. Asked once per thread:
// on the main thread the query reads /proc/self/maps.
uintptr_t ThreadStackLow();

// Hands the free pages of the heap back to the system: after a large passing phase (a parse,
// a layout) the allocator keeps them mapped otherwise, and they count towards the process's size.
void ReleaseFreeHeapMemory();

// Documents worked on side by side free and allocate the same sizes over and over. Above 128 KB
// glibc hands the free top of a thread's arena back to the kernel at once, by a madvise that
// interrupts every processor running the process: in a folder run that happened ten times per
// file. While a scope lives, each arena keeps up to 8 MB for the next document, and blocks below
// 32 MB (a file's bytes, its saved copy) come from the arenas instead of fresh mappings, whose
// pages fault in anew for every file. When the last one ends the trim threshold is the
// library's default again and the free memory goes back.
class TBatchHeapScope {
 public:
  TBatchHeapScope();
  ~TBatchHeapScope();
  TBatchHeapScope(const TBatchHeapScope&) = delete;
  TBatchHeapScope& operator=(const TBatchHeapScope&) = delete;
};

// One large document worked through many passes (an HTML page of megabytes) copies texts and
// records of megabytes again and again. By default glibc maps each of those fresh and unmaps it
// when freed, so every pass faults its pages in anew; while a scope lives they are reused from the
// heap. When the last scope ends the free memory goes back (blocks of 32 MB and more are still
// mapped apart, as glibc does after its first large free).
class TLargeJobHeapScope {
 public:
  TLargeJobHeapScope();
  ~TLargeJobHeapScope();
  TLargeJobHeapScope(const TLargeJobHeapScope&) = delete;
  TLargeJobHeapScope& operator=(const TLargeJobHeapScope&) = delete;
};

// A long job of one large block after another (the images of an optimised file) is sized by
// what the allocator keeps: glibc raises its mapping threshold after the first large free, and
// the blocks after come from the heap, where the gaps they leave stay resident. While a scope
// lives (and no batch or large-job scope), blocks from 1 MB are mapped apart and given back
// when freed, and the heap keeps at most 4 MB free at its top. Ignored inside those scopes;
// when the last one ends blocks below 32 MB come from the heap again.
class TLeanHeapScope {
 public:
  TLeanHeapScope();
  ~TLeanHeapScope();
  TLeanHeapScope(const TLeanHeapScope&) = delete;
  TLeanHeapScope& operator=(const TLeanHeapScope&) = delete;
};

// Raises EArgumentOutOfRangeException with the run-time library's wording.
[[noreturn]] void RaiseArgumentOutOfRange();

// One argument of Format: an integer, a floating-point number or a string.
class TFormatArg {
 public:
  enum TKind : uint8_t { fkInt, fkFloat, fkString, fkCurr };
  // A currency amount as its count of ten-thousandths.
  static TFormatArg Curr(int64_t tenThousandths) {
    TFormatArg a(tenThousandths);
    a.FKind = fkCurr;
    return a;
  }
  TFormatArg(int v) : FKind(fkInt), FInt(v) {}
  TFormatArg(long v) : FKind(fkInt), FInt(v) {}
  TFormatArg(long long v) : FKind(fkInt), FInt(v) {}
  TFormatArg(unsigned v) : FKind(fkInt), FInt(v) {}
  TFormatArg(unsigned long v) : FKind(fkInt), FInt(static_cast<int64_t>(v)) {}
  TFormatArg(unsigned long long v) : FKind(fkInt), FInt(static_cast<int64_t>(v)) {}
  TFormatArg(double v) : FKind(fkFloat), FFloat(v) {}
  TFormatArg(const char* v) : FKind(fkString), FStr(v ? v : "") {}
  TFormatArg(std::string v) : FKind(fkString), FStr(std::move(v)) {}
  TFormatArg(std::string_view v) : FKind(fkString), FStr(v) {}
  TKind Kind() const { return FKind; }
  int64_t AsInt() const { return FInt; }
  double AsFloat() const { return FFloat; }
  const std::string& AsString() const { return FStr; }

 private:
  TKind FKind;
  int64_t FInt = 0;
  double FFloat = 0;
  std::string FStr;
};

// Decimal and thousands separators for locale-dependent formatting.
struct TFormatSettings {
  char DecimalSeparator = '.';
  char ThousandSeparator = ',';
  // Currency and date fields; texts are UTF-8.
  std::string CurrencyString = "\xC2\xA4";
  uint8_t CurrencyFormat = 0;     // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"
  uint8_t NegCurrFormat = 0;      // 0 "($1)", 1 "-$1", 5 "-1$", 8 "-1 $", others as 1
  uint8_t CurrencyDecimals = 2;
  char DateSeparator = '/';
  char TimeSeparator = ':';
  std::string ShortDateFormat = "MM/dd/yyyy";
  std::string LongDateFormat = "dddd, dd MMMMM yyyy HH:mm:ss";
  std::string ShortTimeFormat = "hh:nn";
  std::string LongTimeFormat = "hh:nn:ss";
  std::string TimeAMString = "AM";
  std::string TimePMString = "PM";
  std::string ShortMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::string LongMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                    "July",    "August",   "September", "October", "November", "December"};
  std::string ShortDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  std::string LongDayNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  static const TFormatSettings& Invariant() {
    static const TFormatSettings f;
    return f;
  }
  // German separators only; the full German record with dates and names is GermanFull.
  static TFormatSettings German() {
    TFormatSettings f;
    f.DecimalSeparator = ',';
    f.ThousandSeparator = '.';
    return f;
  }
  static TFormatSettings GermanFull();
};

// Delphi-style Format: %d %u %x %s %f %e %g %n %m %p %%, with optional index "N:",
// "-" for left alignment, width and ".precision" ("*" takes them from the arguments).
// An argument of the wrong kind or a missing argument raises EConvertError; the
// pattern never reads past the arguments.
std::string Format(std::string_view pattern, std::initializer_list<TFormatArg> args,
                   const TFormatSettings& fs = TFormatSettings::Invariant());
std::string FormatV(std::string_view pattern, const std::vector<TFormatArg>& args,
                    const TFormatSettings& fs = TFormatSettings::Invariant());

// Picture formats of numbers: "0" digit, "#" optional digit, "." decimal separator,
// "," thousands grouping, "E+"/"E-" exponent, quoted literals, up to three sections
// ";" for positive, negative and zero values. A picture over 1,000,000 characters
// raises EConvertError "Formatstring zu lang".
std::string FormatFloat(std::string_view picture, double v, const TFormatSettings& fs = TFormatSettings::Invariant());

// The picture applied to the exact decimal raw / 10^scale (currency amounts, report decimals):
// its digits never pass through a double, and the first dropped digit rounds half away from
// zero, as FormatFloat rounds. An empty picture gives DecimalToStrGeneral with 15 digits.
std::string FormatDecimal(std::string_view picture, int64_t raw, int scale,
                          const TFormatSettings& fs = TFormatSettings::Invariant());
// General format of raw / 10^scale with prec significant digits (rounded half away from zero),
// with FloatToStrGeneral's notation rules.
std::string DecimalToStrGeneral(int64_t raw, int scale, int prec, int lowestFixedExp, bool plainExponent,
                                const TFormatSettings& fs = TFormatSettings::Invariant());
// Reads a decimal text (sign, digits, the given separator, optional exponent; blanks around
// it allowed) exactly as raw / 10^scale, rounding further digits ties to even; false when it
// does not read or does not fit 64 bits.
bool TryStrToScaled(std::string_view s, int scale, int64_t& raw, char decimalSeparator = '.');

// Number text, never locale-dependent.
std::string IntToStr(int64_t v);
std::string IntToHex(uint64_t v, int digits);
// ECMAScript's Number::toString: the shortest digits that read back as v (nearest, ties to
// even), integers below 1e21 with zeros after those digits, exponent form ("1e+21", "5e-7")
// from 1e21 and below 1e-6; "NaN", "Infinity", "-Infinity", and "0" for both zeros.
std::string FloatToJsText(double v);
// The script layout of significant digits ADigits (no trailing zeros) whose decimal point stands
// APoint digits after the first (0 or less: before it): plain from 1e-6 to below 1e21, else with
// an exponent.
std::string JsDigitsText(std::string_view ADigits, int APoint, bool ANegative);
// Shortest text of 15 significant digits, as the run-time library's FloatToStr.
std::string FloatToStr(double v, const TFormatSettings& fs = TFormatSettings::Invariant());
// General format with prec significant digits: fixed notation for decimal exponents
// from lowestFixedExp to prec - 1, else "E" notation; plainExponent writes the exponent
// without "+" and leading zeros ("1E15", "5E-5") instead of "1E+15".
std::string FloatToStrGeneral(double v, int prec, int lowestFixedExp, bool plainExponent,
                              const TFormatSettings& fs = TFormatSettings::Invariant());
// Parses a decimal integer (optional sign, surrounding blanks not allowed).
bool TryStrToInt64(std::string_view s, int64_t& out);
bool TryStrToInt(std::string_view s, int32_t& out);
int32_t StrToIntDef(std::string_view s, int32_t def);
// Decimal integer, or "$" and 1 to 16 hexadecimal digits (two's complement, as the
// run-time library reads them); anything else raises EConvertError
// "'%s' ist kein gültiger Integerwert".
int64_t StrToInt64(std::string_view s);
// Decimal number with "." and an optional exponent; anything else (also a value beyond
// the double range) raises EConvertError "'%s' ist kein gültiger Gleitkommawert".
double StrToFloat(std::string_view s);
// Parses a decimal number with "." (or the settings' separator) and an optional exponent.
bool TryStrToFloat(std::string_view s, double& out,
                   const TFormatSettings& fs = TFormatSettings::Invariant());

// ASCII-only case mapping and comparisons.
std::string LowerCase(std::string_view s);
std::string UpperCase(std::string_view s);
bool SameText(std::string_view a, std::string_view b);
bool StartsText(std::string_view prefix, std::string_view s);
bool StartsStr(std::string_view prefix, std::string_view s);
bool EndsStr(std::string_view suffix, std::string_view s);
// Text for XML and HTML content and attribute values: & < > " as entities (and ' as "&apos;"
// with AApostrophe), everything else as it is.
std::string XmlEscapeText(std::string_view s, bool AApostrophe = false);
// Removes code points up to U+0020 at both ends / at the end.
std::string Trim(std::string_view s);
std::string TrimRight(std::string_view s);
std::string TrimLeft(std::string_view s);

// Reads and writes whole files; raise EFOpenError / EFCreateError / EWriteError. Writing
// replaces the file as ReplaceFileBytes does (zefRtl.Files.h).
TBytes ReadAllBytes(const std::string& fileName);
void WriteAllBytes(const std::string& fileName, const TBytes& data);
bool FileExists(const std::string& fileName);

// A GUID as the run-time library holds it; text form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
struct TGUID {
  uint32_t D1 = 0;
  uint16_t D2 = 0;
  uint16_t D3 = 0;
  uint8_t D4[8] = {};
  bool operator==(const TGUID&) const = default;
};
// A random (version 4, RFC 4122 variant) GUID from the system's random source.
TGUID CreateGUID();
// The braced form with upper-case hexadecimal digits.
std::string GUIDToString(const TGUID& AGuid);
// Reads the braced form (hexadecimal digits in either case); false for anything else.
bool TryStringToGUID(std::string_view AText, TGUID& AGuid);
