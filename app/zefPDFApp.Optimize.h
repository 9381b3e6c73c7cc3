// The optimise and linearise operations of the document commands.
#pragma once

#include <string>

#include "platform/rtl/zefRtl.SysUtils.h"

class TzpDocument;
struct TpdfOptimizeOptions;
struct TpdfOptimizeReport;

// A smaller copy of the document's PDF; the open document stays untouched. BytesBefore is
// the size of the file the document was loaded from (0 for a new document).
TBytes ZpOptimize(TzpDocument* ADoc, const TpdfOptimizeOptions& AOptions, TpdfOptimizeReport& AReport);
// The linearised file of PDF data; encrypted data is refused.
TBytes ZpLinearizeBytes(const TBytes& AData, const std::string& APassword);
