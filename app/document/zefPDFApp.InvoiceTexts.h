// The captions and the consistency texts of an e-invoice, apart from the recognition: the
// validation report and the capture use them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "einvoice/recognize/zefEInvoice.Extract.h"

struct TeiConsistencyReport;

// The translated caption of a header field; "IBAN" and "BIC" stand as they are.
std::string ZpFieldCaption(TeiFieldKey AKey);
// One line summarising the comparison.
std::string ZpConsistencySummary(const TeiConsistencyReport& AReport);
// One line per differing value, then one per value not shown.
std::vector<std::string> ZpConsistencyLines(const TeiConsistencyReport& AReport);
// A compared value as the user reads it: amounts and dates in the user's format, several
// IBANs separated by ", ", "nicht erkannt" for an empty value.
std::string ZpConsistencyValue(TeiFieldKey AKey, std::string_view AValue);
