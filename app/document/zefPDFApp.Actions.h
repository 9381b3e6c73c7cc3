// Saved batch actions: named recipes of document steps, kept as JSON files in the "actions"
// folder of the settings folder.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct TpdfWarning;
struct TzpReadWarnings;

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

// The batch run. A callback of the run: file, its index, the number of files and a cancel flag
// (false on entry; true stops the run before that file).
using TzpActionProgress =
    std::function<void(const std::string& AFile, int32_t AIndex, int32_t ACount, bool& ACancel)>;

// The input files of a selection: a folder gives its files of the accepted types, subfolders
// included (folder links are not followed); a file named directly is taken whatever its type.
std::vector<std::string> ZpActionInputs(const std::vector<std::string>& APaths);
// Runs the action over the files into the output folder and returns the report: the summary
// line, an empty line and one line per file ("FEHLER – ..." for a file that failed).
// AErrors, when given, gets the number of files that failed; AReadWarnings what reading each
// input repaired (only inputs with warnings, in the order of the inputs).
std::string ZpRunAction(const TzpAction& AAction, const std::vector<std::string>& AInputs,
                        const std::string& AOutputFolder, const TzpActionProgress& AProgress = nullptr,
                        int32_t* AErrors = nullptr, std::vector<TzpReadWarnings>* AReadWarnings = nullptr);
// One file: its step results and output name in ALine; every failure raises. An output that
// would replace the input itself is refused before anything is written. ARead, when given, gets
// what reading the input repaired, also when the file fails.
bool ZpRunActionFile(const TzpAction& AAction, const std::string& AInput, const std::string& AOutputFolder,
                     std::string& ALine, std::vector<TpdfWarning>* ARead = nullptr);
