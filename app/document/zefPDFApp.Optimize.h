// The optimise, linearise and compare operations of the document commands.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/rtl/zefRtl.SysUtils.h"

class TzpDocument;
struct TpdfOptimizeOptions;
struct TpdfOptimizeReport;
struct TpdfWarning;

// A smaller copy of the document's PDF; the open document stays untouched. BytesBefore is
// the size of the file the document was loaded from (0 for a new document).
TBytes ZpOptimize(TzpDocument* ADoc, const TpdfOptimizeOptions& AOptions, TpdfOptimizeReport& AReport);
// The same for a document the caller gives up: it is freed as soon as the copy is made.
TBytes ZpOptimize(std::unique_ptr<TzpDocument> ADoc, const TpdfOptimizeOptions& AOptions,
                  TpdfOptimizeReport& AReport);
// The same for a document whose owner frees it in AClose, called as soon as the copy is made.
TBytes ZpOptimize(TzpDocument* ADoc, const TpdfOptimizeOptions& AOptions, TpdfOptimizeReport& AReport,
                  const std::function<void()>& AClose);
// The same written into AFileName as it is made (never held whole in memory), replacing an
// existing file only once the new one is whole; the report's BytesAfter is its size.
void ZpOptimizeToFile(TzpDocument* ADoc, const TpdfOptimizeOptions& AOptions, TpdfOptimizeReport& AReport,
                      const std::function<void()>& AClose, const std::string& AFileName);
// The linearised file of PDF data; encrypted data is refused.
// AWarnings (when given) receives what had to be repaired to write the file, ALoadWarnings
// what reading the data had to repair.
TBytes ZpLinearizeBytes(const TBytes& AData, const std::string& APassword,
                        std::vector<std::string>* AWarnings = nullptr,
                        std::vector<TpdfWarning>* ALoadWarnings = nullptr);
// The same from the file AInput into the file AOutput, written as it is made: neither file is
// held whole in memory, and an existing AOutput is replaced only by a whole new file.
void ZpLinearizeFile(const std::string& AInput, const std::string& APassword, const std::string& AOutput,
                     std::vector<std::string>* AWarnings = nullptr,
                     std::vector<TpdfWarning>* ALoadWarnings = nullptr);
// Compares the older document with the newer one: ASummary receives the German summary
// (beginning "Keine Unterschiede" when there are none) and the result is the comparison
// report PDF. Neither document is changed; engine errors propagate. AIdentical, when given,
// tells whether no difference was found, whatever language the summary is in.
TBytes ZpCompareDocuments(TzpDocument* AOlder, TzpDocument* ANewer, std::string& ASummary,
                          bool* AIdentical = nullptr);
