// Prepress operations of the document commands.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pdf/prepress/zefPdf.Prepress.h"

class TzpDocument;
struct TpdfTextToPathsReport;

// The seven prepress targets: the six standards, then the general print check.
std::vector<std::string> ZpXVersionChoices();
// The target a choice text names; pxNone when it names none.
TpdfXVersion ZpXVersionOf(const std::string& AText);
// The preflight report of a reparsed copy: a heading line with the counts of errors and
// warnings, then one line per finding. AMaxInk or AMinImageDpi 0 switch that test off.
// AErrors, when given, gets the number of findings of error severity.
std::string ZpPreflight(TzpDocument* ADoc, TpdfXVersion AVersion, double AMaxInk, double AMinImageDpi,
                        int32_t* AErrors = nullptr);
// The report text of preflight findings under the heading of the version.
std::string ZpPreflightReport(TpdfXVersion AVersion, const std::vector<TpdfPreflightIssue>& AIssues);
// Converts the document in place into the version with the output profile (empty: the
// generic CMYK profile) and returns the notes, then the closing preflight without ink and
// image-resolution limits. Raises "Das ICC-Profil ist nicht lesbar." before any change.
// AErrors, when given, gets the closing preflight's number of findings of error severity.
std::string ZpMakePdfX(TzpDocument* ADoc, TpdfXVersion AVersion, const TBytes& AProfile, double ABleedMm,
                       bool ASpotsToProcess, int32_t* AErrors = nullptr);
// Converts every colour to DeviceCMYK; the notes joined by line feeds.
std::string ZpConvertCmyk(TzpDocument* ADoc, bool ASpotsToProcess, const TBytes& AProfile);
// The document saved for the version it claims: object streams only where that allows them.
TBytes ZpPdfXBytes(TzpDocument* ADoc);
// Trim and bleed boxes on every page.
void ZpSetPrintBoxes(TzpDocument* ADoc, double ABleedMm);
// Printer marks around every page.
void ZpAddPrinterMarks(TzpDocument* ADoc, const TpdfPrinterMarks& AMarks);

// Converts the text of the pages (zero-based; empty = all) to outlines and returns the
// report as lines joined by line feeds.
std::string ZpConvertTextToPaths(TzpDocument* ADoc, const std::vector<int32_t>& APages);
// The report lines of a text-to-paths run.
std::string ZpTextToPathsReportText(const TpdfTextToPathsReport& AReport);
