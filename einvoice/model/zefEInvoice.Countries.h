// ISO 3166-1 country table: alpha-2 (the model's form), alpha-3 and English short names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct TeiCountry {
  const char* Alpha2;
  const char* Alpha3;
  const char* Name;
};

// The 249 rows in ascending order of the alpha-2 code.
int32_t EiCountryCount();
const TeiCountry& EiCountry(int32_t AIndex);

// Row whose column (0 alpha-2, 1 alpha-3) equals the code upper-cased (ASCII, no
// trimming); -1 when none.
int32_t EiCountryIndex(int32_t AColumn, std::string_view ACode);
// Empty when the code is not in the table.
std::string EiCountryAlpha3(std::string_view ACode);
std::string EiCountryAlpha2(std::string_view ACode);
std::string EiCountryName(std::string_view ACode);
