// The seventeen EN 16931 code lists the validator tests coded values against.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

enum TeiCodeList : uint8_t {
  clInvoiceTypes,
  clCurrencies,
  clVatPointDate,
  clObjectSchemes,
  clNoteSubjects,
  clIcd,
  clItemClassifications,
  clCountries,
  clPaymentMeans,
  clVatCategories,
  clAllowanceReasons,
  clChargeReasons,
  clVatex,
  clUnits,
  clMimeCodes,
  clEas,
  clVatPointDate2475
};
inline constexpr int32_t kEiCodeListCount = 17;

using TeiCodeSet = std::unordered_set<std::string_view>;

// The list's codes separated by blanks.
const std::string& EiCodeListText(TeiCodeList AList);
// Built on first use, once per list, and kept for the life of the program.
const TeiCodeSet& EiCodeSet(TeiCodeList AList);
// Exact comparison (case-sensitive, no trimming); an empty code is never in a list.
bool EiInCodeList(TeiCodeList AList, std::string_view ACode);
// The German label used in messages.
const char* EiCodeListName(TeiCodeList AList);
