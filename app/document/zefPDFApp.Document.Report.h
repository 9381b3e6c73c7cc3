// The validation report of a document's e-invoice, as plain text and as an HTML page.
#pragma once

#include <string>
#include <vector>

class TzpDocument;
struct TzpReadWarnings;

// Title and date lines, then the invoice, the verdict and the findings; LF line ends.
std::string ZpValidationReport(TzpDocument& ADocument);
// The same as a self-contained HTML page; every text from the document is escaped.
std::string ZpValidationReportHtml(TzpDocument& ADocument);

// Validates every .xml and .pdf invoice of the folder (and its subfolders when recursive;
// directory links are not followed); files in ordinal path order. Returns the report that
// starts with "%d von %d Rechnungen gültig.". AReadWarnings, when given, gets what reading each
// PDF repaired, by file (only files with warnings), in the report's order.
std::string ZpBatchValidateInvoices(const std::string& AFolder, bool ARecursive, int& AValid, int& ATotal,
                                    std::vector<TzpReadWarnings>* AReadWarnings = nullptr);
