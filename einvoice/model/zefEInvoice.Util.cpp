/*
 * Converts element texts into dates, decimals, notes and codes and back, and checks IBANs. Input
 * that cannot be read yields a neutral value (0, empty or false) instead of an exception. Date
 * parsing additionally reports to the innermost TeiDateFaultScope on the current thread, so a
 * reader opens a scope before parsing and asks it for the first bad date afterwards.
 */
#include "einvoice/model/zefEInvoice.Util.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// The whole piece must be a number: "05" gives 5, "1a" gives 0. Zero is no valid year, month or
// day, so EiParseDate rejects it without a separate error flag.
int32_t PartOf(std::string_view s) {
  int32_t v = 0;
  const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
  return res.ec == std::errc() && res.ptr == s.data() + s.size() ? v : 0;
}

// Zero-padded decimal digits.
void AppendPadded(std::string& out, int32_t v, int width) {
  char buf[16];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  const int len = static_cast<int>(res.ptr - buf);
  if (len < width) out.append(static_cast<size_t>(width - len), '0');
  out.append(buf, res.ptr);
}

std::string DateText(TDate ADate, bool AHyphens) {
  if (ADate == 0) return std::string();
  int32_t y, m, d, hh, mm, ss, ms;
  // The floor drops any time of day before decoding.
  DecodeDateTime(std::floor(ADate), y, m, d, hh, mm, ss, ms);
  std::string r;
  AppendPadded(r, y, 4);
  if (AHyphens) r += '-';
  AppendPadded(r, m, 2);
  if (AHyphens) r += '-';
  AppendPadded(r, d, 2);
  return r;
}

}  // namespace

namespace {
// Innermost open scope of this thread, nullptr when none is open; each scope links to the one
// outside it through FOuter.
thread_local TeiDateFaultScope* GDateFaults = nullptr;
}  // namespace

// Scopes form a stack, so they must end in reverse order and on the thread that created them. An
// inner scope keeps its findings to itself; the outer one does not receive them.
TeiDateFaultScope::TeiDateFaultScope() : FOuter(GDateFaults) { GDateFaults = this; }
TeiDateFaultScope::~TeiDateFaultScope() { GDateFaults = FOuter; }

TDate EiParseDate(std::string_view AText) {
  const std::string t = Trim(AText);
  auto fault = [&t]() -> TDate {
    // An empty text is an absent date, not a faulty one, and a later fault never replaces the
    // first.
    if (GDateFaults && GDateFaults->FFirst.empty() && !t.empty()) GDateFaults->FFirst = t;
    return 0;
  };
  std::string_view y, m, d;
  if (t.size() >= 10 && t[4] == '-' && t[7] == '-') {
    y = std::string_view(t).substr(0, 4);
    m = std::string_view(t).substr(5, 2);
    d = std::string_view(t).substr(8, 2);
  } else if (t.size() >= 8 && t[0] >= '0' && t[0] <= '9') {
    y = std::string_view(t).substr(0, 4);
    m = std::string_view(t).substr(4, 2);
    d = std::string_view(t).substr(6, 2);
  } else {
    return fault();
  }
  const int32_t year = PartOf(y), month = PartOf(m), day = PartOf(d);
  TDateTime r = 0;
  // Digits in the right places are not enough: "20260230" splits into 2026, 2 and 30 and is
  // rejected here as a fault.
  if (year <= 0 || !TryEncodeDateTime(year, month, day, 0, 0, 0, 0, r)) return fault();
  return r;
}

std::string EiIsoDate(TDate ADate) { return DateText(ADate, true); }
std::string EiCompactDate(TDate ADate) { return DateText(ADate, false); }

TeiDecimal EiDecimalOf(std::string_view AText) {
  TeiDecimal r;
  // The result can be ignored because a failed TryParse leaves the empty value in r.
  TeiDecimal::TryParse(AText, r);
  return r;
}

std::string EiDecimalText(const TeiDecimal& AValue) { return AValue.ToString(); }

void EiSplitNoteSubject(const std::string& ANote, std::string& ASubjectCode, std::string& AText) {
  ASubjectCode.clear();
  AText = ANote;
  if (ANote.size() <= 4 || ANote[0] != '#') return;
  // For "#AAI#Text" the second "#" is at index 4, giving the code "AAI" and the text "Text". When
  // there is none, npos is above 4 and the note stays whole, as does one starting with "##".
  const size_t second = ANote.find('#', 1);
  if (second < 2 || second > 4) return;  // a code of 1 to 3 characters
  ASubjectCode = ANote.substr(1, second - 1);
  AText = ANote.substr(second + 1);
}

std::string EiJoinNoteSubject(const std::string& ASubjectCode, const std::string& AText) {
  return ASubjectCode.empty() ? AText : "#" + ASubjectCode + "#" + AText;
}

void EiAddWarning(std::vector<std::string>* AWarnings, const std::string& AText) {
  if (!AWarnings) return;
  for (const auto& w : *AWarnings)
    if (w == AText) return;
  AWarnings->push_back(AText);
}

std::string EiFirstChars(std::string_view AText, size_t ACount) {
  size_t pos = 0;
  // Utf8Next moves pos past a whole character, so the cut does not split a multi-byte sequence.
  for (size_t n = 0; n < ACount && pos < AText.size(); ++n) Utf8Next(AText, pos);
  return std::string(AText.substr(0, pos));
}

std::string EiRoundedText(const TeiDecimal& AValue, int32_t ADecimals, int32_t AMinDecimals) {
  return AValue.OrZero().Round(ADecimals).ToString(AMinDecimals);
}

// Neither the table's strings nor the default may be null, since they are turned into string
// objects.
std::string EiMapCode(std::span<const TeiCodePair> ATable, std::string_view ACode, const char* ADefault) {
  for (const TeiCodePair& p : ATable)
    if (ACode == p.From) return p.To;
  return ADefault;
}

std::vector<std::string> EiNonEmptyLines(std::string_view AText) {
  std::vector<std::string> r;
  // "a\n\nb" gives "a" and "b". Only line feeds separate, so a carriage return stays in its piece.
  for (size_t start = 0; start <= AText.size();) {
    size_t lf = AText.find('\n', start);
    if (lf == std::string_view::npos) lf = AText.size();
    if (lf > start) r.emplace_back(AText.substr(start, lf - start));
    start = lf + 1;
  }
  return r;
}

bool EiIbanChecksumOk(std::string_view AIban) {
  if (AIban.size() < 15 || AIban.size() > 34) return false;
  std::string s(AIban);
  // The check runs over the IBAN with its first four characters moved to the end. Letters count as
  // 10 to 35, two digits, hence the factor 100. Reducing at each step keeps r below 97 and the
  // product within int32_t.
  std::rotate(s.begin(), s.begin() + 4, s.end());
  int32_t r = 0;
  for (char c : s) {
    if (c >= '0' && c <= '9')
      r = (r * 10 + (c - '0')) % 97;
    else if (c >= 'A' && c <= 'Z')
      r = (r * 100 + (c - 'A' + 10)) % 97;
    else
      return false;
  }
  return r == 1;
}
