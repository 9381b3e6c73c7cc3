// PDF lexer and object parser, and the byte searches of the loader and repair scan.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/core/zefPdf.Objects.h"

enum TpdfTokenKind : uint8_t {
  tkEof,
  tkNumber,
  tkString,
  tkHexString,
  tkName,
  tkKeyword,
  tkArrayStart,
  tkArrayEnd,
  tkDictStart,
  tkDictEnd,
  tkBraceStart,
  tkBraceEnd
};

// Lexical faults that the reader reads past and PDF/A forbids, one bit each.
enum TpdfSyntaxFault : uint16_t {
  sfHexOdd = 1,            // a hexadecimal string with an odd number of digits
  sfHexChar = 2,           // a byte that is neither a hexadecimal digit nor white space in one
  sfNameUtf8 = 4,          // a name whose bytes (after # escapes) are not UTF-8 (see InvalidNames)
  sfStreamEol = 8,         // "stream" not followed by CR LF or a single LF
  sfEndstreamEol = 16,     // "endstream" not preceded by an EOL marker
  sfStreamLength = 32,     // Length does not count the bytes between those two EOL markers
  sfNumGenSpacing = 64,    // object and generation number not one white-space byte apart
  sfGenObjSpacing = 128,   // generation number and "obj" not one white-space byte apart
  sfObjEol = 256,          // object number or "endobj" without an EOL before, "obj" or "endobj" without one after
  sfXrefEol = 512,         // "xref" and the first subsection header not one EOL marker apart
  sfXrefSpacing = 1024,    // a subsection header whose two numbers are not one space apart
};

struct TpdfToken {
  TpdfTokenKind Kind = tkEof;
  // Name (decoded, no slash), keyword, or the number's text.
  std::string Text;
  // Decoded bytes of literal and hexadecimal strings.
  TBytes Bytes;
  bool IsInt = false;
  int64_t IntValue = 0;
  double RealValue = 0;
  // Offset of the token's first byte.
  int64_t Start = 0;
  bool IsKeyword(std::string_view k) const { return Kind == tkKeyword && Text == k; }
};

// Reads tokens from a borrowed byte range; never fails on odd syntax.
class TpdfLexer {
 public:
  // A limit < 0 or past the data means the data's length.
  TpdfLexer(std::span<const uint8_t> data, int64_t start, int64_t limit = -1);
  std::span<const uint8_t> Data() const { return FData; }
  int64_t Position() const { return FPos; }
  void SetPosition(int64_t p) { FPos = p; }
  int64_t Limit() const { return FLimit; }
  void SkipWhite();
  TpdfToken NextToken();
  TpdfToken PeekToken();
  bool AtEnd();
  // After an object number: reads "gen R" and answers true, or answers false with the
  // position somewhere after the start (the caller restores it).
  bool ReadRefTail(int64_t& gen);
  // TpdfSyntaxFault bits of what was read so far.
  uint16_t Faults() const { return FFaults; }
  void AddFaults(uint16_t AFaults) { FFaults |= AFaults; }
  // Where the parser mended an indirect object, -1 when it did not: the data of a stream whose
  // Length led nowhere (read up to "endstream"), and the place where "endobj" was missing.
  int64_t LengthRepairAt() const { return FLengthRepairAt; }
  int64_t MissingEndobjAt() const { return FMissingEndobjAt; }
  void SetLengthRepairAt(int64_t AOffset) { FLengthRepairAt = AOffset; }
  void SetMissingEndobjAt(int64_t AOffset) { FMissingEndobjAt = AOffset; }
  // The names read so far whose bytes were not UTF-8, each as the text the token got.
  const std::vector<std::string>& InvalidNames() const { return FInvalidNames; }

 private:
  void ReadLiteralString(TpdfToken& t);
  void ReadHexString(TpdfToken& t);
  void ReadName(TpdfToken& t);
  void ReadWord(TpdfToken& t);
  std::span<const uint8_t> FData;  // owned by the caller, outlives the lexer
  int64_t FPos;
  int64_t FLimit;
  uint16_t FFaults = 0;
  int64_t FLengthRepairAt = -1;
  int64_t FMissingEndobjAt = -1;
  std::vector<std::string> FInvalidNames;
};

// Resolves an indirect stream Length: object number and generation to a length, -1 when unknown.
using TpdfResolveLength = std::function<int64_t(int32_t num, int32_t gen)>;

class TpdfParser {
 public:
  TpdfParser(std::span<const uint8_t> data, int64_t start, int64_t limit = -1);
  // Over a borrowed lexer that outlives the parser.
  explicit TpdfParser(TpdfLexer& lexer);
  ~TpdfParser();
  TpdfParser(const TpdfParser&) = delete;
  TpdfParser& operator=(const TpdfParser&) = delete;
  TpdfLexer& Lexer() const { return *FLexer; }
  const TpdfResolveLength& OnResolveLength() const { return FOnResolveLength; }
  void SetOnResolveLength(TpdfResolveLength f) { FOnResolveLength = std::move(f); }
  // The next direct object (caller owns), nullptr at the end of the data.
  TpdfObjectPtr ParseObject();
  // "num gen obj", the object and an optional "endobj". Raises EpdfError
  // "Kein indirektes Objekt an Position %d." without a header.
  TpdfObjectPtr ParseIndirect(int32_t& num, int32_t& gen);
  // ParseIndirect building nothing: the lexer meets the same bytes and records the same faults
  // and repairs, for a check of objects that nobody keeps. Raises as ParseIndirect does.
  void SkipIndirect(int32_t& num, int32_t& gen);

 private:
  // What a skipped value was: enough to tell a null from a value and to read a stream's Length.
  struct TSkipped {
    TpdfObjectKind Kind = okNull;
    bool IsInt = false;
    int64_t Int = 0;
    int32_t Num = 0, Gen = 0;
  };
  TpdfObjectPtr Indirect(int32_t& num, int32_t& gen, bool build);
  TpdfObjectPtr BuildObject(TpdfToken& t, int depth);
  TpdfObjectPtr BuildArray(int depth);
  TpdfObjectPtr BuildDict(int depth);
  TpdfObjectPtr BuildStream(std::unique_ptr<TpdfDict> dict);
  TSkipped SkipObject(TpdfToken& t, int depth);
  void SkipArray(int depth);
  TSkipped SkipDict(int depth);
  // The stream's data after "stream" for the declared length (-1: unknown), its faults
  // recorded and the lexer after it; ARepaired when the data had to be found by its end marker.
  void LocateStream(int64_t ALength, int64_t& AStart, int64_t& AStop, bool& ARepaired);
  int64_t StreamLength(const TpdfObject* ALength) const;
  void SkipNested(TpdfTokenKind opener);
  std::unique_ptr<TpdfLexer> FOwnedLexer;
  TpdfLexer* FLexer;  // FOwnedLexer or a borrowed lexer
  TpdfResolveLength FOnResolveLength;
};

// First offset >= from where the whole pattern stands before limit (limit < 0: data end);
// from for an empty pattern; -1 when not found.
int64_t PdfFindBytes(std::span<const uint8_t> data, std::string_view pattern, int64_t from, int64_t limit = -1);
// Last offset <= from where the pattern stands; -1 when not found.
int64_t PdfFindBytesBack(std::span<const uint8_t> data, std::string_view pattern, int64_t from);

// Byte classes of PDF syntax, one table lookup each: the lexer and the page skim ask for every
// byte they pass.
struct TpdfByteClasses {
  uint8_t Class[256] = {};
  constexpr TpdfByteClasses() {
    for (uint8_t b : {0, 9, 10, 12, 13, 32}) Class[b] = 1;
    for (char c : std::string_view("%()/<>[]{}")) Class[static_cast<uint8_t>(c)] = 2;
  }
};
inline constexpr TpdfByteClasses kPdfByteClasses;
inline bool PdfIsWhite(uint8_t b) { return kPdfByteClasses.Class[b] == 1; }
inline bool PdfIsDelimiter(uint8_t b) { return kPdfByteClasses.Class[b] == 2; }
// Neither white space nor a delimiter: part of a name, number or keyword.
inline bool PdfIsRegular(uint8_t b) { return kPdfByteClasses.Class[b] == 0; }
