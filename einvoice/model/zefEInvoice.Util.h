// Element texts to model values and back: dates, decimals and note subjects.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "einvoice/model/zefEInvoice.Decimal.h"
#include "platform/rtl/zefRtl.DateUtils.h"

// A date from "yyyy-mm-dd" (anything after it ignored) or "yyyymmdd…"; 0 when none.
TDate EiParseDate(std::string_view AText);

// While one lives, EiParseDate on this thread keeps the first text that is given but is no
// calendar date ("2026-13-05", "20260230"), as written: a reader notes it on the invoice.
class TeiDateFaultScope {
 public:
  TeiDateFaultScope();
  ~TeiDateFaultScope();
  TeiDateFaultScope(const TeiDateFaultScope&) = delete;
  TeiDateFaultScope& operator=(const TeiDateFaultScope&) = delete;
  const std::string& First() const { return FFirst; }

 private:
  friend TDate EiParseDate(std::string_view AText);
  std::string FFirst;
  TeiDateFaultScope* FOuter;
};
// "yyyy-mm-dd" / "yyyymmdd", whatever the locale; empty for 0.
std::string EiIsoDate(TDate ADate);
std::string EiCompactDate(TDate ADate);
// TryParse, the empty value for anything else; never raises.
TeiDecimal EiDecimalOf(std::string_view AText);
std::string EiDecimalText(const TeiDecimal& AValue);
// "#" code "#" text with a code of 1-3 characters; a note of 4 characters or less
// (so "#AB#") keeps its whole text and no code.
void EiSplitNoteSubject(const std::string& ANote, std::string& ASubjectCode, std::string& AText);
std::string EiJoinNoteSubject(const std::string& ASubjectCode, const std::string& AText);

// Appends a writer's note unless the list is nullptr or already holds the same text.
void EiAddWarning(std::vector<std::string>* AWarnings, const std::string& AText);

// The first ACount characters (code points) of UTF-8 text, all of it when shorter.
std::string EiFirstChars(std::string_view AText, size_t ACount);
// An amount as the national syntaxes write it: empty counts as zero, rounded half away from
// zero to ADecimals, trailing zeros dropped down to AMinDecimals ("0.00" for 2, 2).
std::string EiRoundedText(const TeiDecimal& AValue, int32_t ADecimals, int32_t AMinDecimals);

// ISO 13616 mod 97 of a compact upper-case IBAN.
bool EiIbanChecksumOk(std::string_view AIban);

// One row of a code map between two syntaxes.
struct TeiCodePair {
  const char* From;
  const char* To;
};
// The To of the first row whose From equals the code exactly, else the default.
std::string EiMapCode(std::span<const TeiCodePair> ATable, std::string_view ACode, const char* ADefault);
// The pieces of a text between line feeds, empty pieces left out.
std::vector<std::string> EiNonEmptyLines(std::string_view AText);
