// Prepress operations of the document commands.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TzpDocument;
struct TpdfTextToPathsReport;

// Converts the text of the pages (zero-based; empty = all) to outlines and returns the
// report as lines joined by line feeds.
std::string ZpConvertTextToPaths(TzpDocument* ADoc, const std::vector<int32_t>& APages);
// The report lines of a text-to-paths run.
std::string ZpTextToPathsReportText(const TpdfTextToPathsReport& AReport);
