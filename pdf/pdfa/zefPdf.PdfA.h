// PDF/A findings and the validation of one part of ISO 19005, as the callers outside the
// validator use them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

class TpdfDocument;

// One finding of the PDF/A validator (and of the PDF/UA validators).
struct TpdfAIssue {
  // The rule id up to its last "-", as 6.2.11.4.1.
  std::string Clause;
  // The German message of the first occurrence.
  std::string Message;
  // The rule id after its last "-"; 0 when the rule has none.
  int32_t Test = 0;
  // How often the rule was violated.
  int32_t Count = 1;
  // Clause, "-" and Test; the clause alone when Test is below 1.
  std::string Rule() const;
};

// Records a finding by rule id: a known rule only grows its Count by ACount (the first message
// stays); a new one is appended with Clause and Test split at the rule id's last "-" (Test 0
// when the rest is not a number). AIndex maps rule ids to positions in AIssues.
void PdfAddIssue(std::vector<TpdfAIssue>& AIssues, std::unordered_map<std::string, int32_t>& AIndex,
                 const std::string& ARule, const std::string& AMessage, int32_t ACount);
// One line per issue: clause, ": ", message in the user's language, line feed.
std::string PdfAIssuesText(const std::vector<TpdfAIssue>& AIssues);
// Validates against the claimed variant when it is of part APart, else against part 4
// without level (APart 4) or level B. Raises as PdfValidateA for a part outside 1 to 4.
std::vector<TpdfAIssue> PdfValidateAPart(TpdfDocument* ADocument, int32_t APart);

// The sRGB display profile (ICC version 2.1.0) the converter embeds, built anew on every call.
std::vector<uint8_t> IccSrgbProfile();

// Options of PdfMakeA; a plain value record.
struct TpdfAOptions {
  // 1 to 4.
  int32_t Part = 3;
  // Only the first character counts; empty means the part's default level.
  std::string Conformance = "B";
  std::string XmpExtra;
  std::string Producer = "zefPdf";
  static TpdfAOptions Default() { return {}; }
};

// Converts in place and drops the notes. Raises EpdfError "Ungültige PDF/A-Variante." for a
// part and level that form no variant, and the converter's errors.
void PdfMakeA(TpdfDocument* ADocument, const TpdfAOptions& AOptions);
