// Saved batch actions: named recipes of document steps, kept as JSON files in the "actions"
// folder of the settings folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TzpAction {
  std::string Name;
  std::string Ocr;  // recognition languages; empty = no recognition
  bool Sanitize = false;
  std::string RedactTerms;  // separated by ";"
  bool RedactEmail = false;
  bool RedactIban = false;
  bool RedactPhone = false;
  bool PageNumbers = false;
  std::string Watermark;
  bool Accessible = false;
  std::string PdfA;  // such as "2b"; empty = no conversion
  bool Optimize = false;
  int32_t OptimizeDpi = 150;
  std::string Password;  // set for one run, never stored
  bool ValidateInvoice = false;
  std::string OutputFormat = "pdf";
  std::string Suffix;

  static TzpAction Default() { return {}; }
  // The file text: UTF-8 with byte-order mark, two-space indentation, no password.
  std::string ToJson() const;
  // Raises Exception("Ungültige Aktionsdatei.") when the text is no JSON object; pairs of
  // another kind keep their defaults.
  static TzpAction FromJson(std::string_view AText);
  int StepCount() const;
};

std::string ZpActionDir();
// The name with \ / : * ? " < > | replaced by "_".
std::string ZpActionFileName(std::string_view AName);
// The names inside the readable action files, sorted by UTF-16 code units.
std::vector<std::string> ZpActionNames();
// By name in the actions folder, else by file path; raises when neither exists.
TzpAction ZpLoadAction(std::string_view ANameOrPath);
void ZpSaveAction(const TzpAction& AAction);
void ZpDeleteAction(std::string_view AName);
