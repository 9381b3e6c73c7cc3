/*
 * Serves a compiled-in country table by row index and by either of its codes. The conversions and
 * the name lookup go through one linear search and turn its -1 into an empty string.
 */
#include "einvoice/model/zefEInvoice.Countries.h"

#include "platform/rtl/zefRtl.SysUtils.h"

namespace {
constexpr TeiCountry kCountries[] = {
#include "einvoice/model/zefEInvoice.Countries.inc"
};
constexpr int32_t kCount = static_cast<int32_t>(sizeof kCountries / sizeof kCountries[0]);
// A row lost from or added to the include stops the build.
static_assert(kCount == 249);
}  // namespace

int32_t EiCountryCount() { return kCount; }

const TeiCountry& EiCountry(int32_t AIndex) {
  if (AIndex < 0 || AIndex >= kCount) RaiseArgumentOutOfRange();
  return kCountries[AIndex];
}

int32_t EiCountryIndex(int32_t AColumn, std::string_view ACode) {
  // Only the argument is upper-cased, so "de" finds DE provided the table holds capitals. Any
  // column other than 0 searches alpha-3.
  const std::string code = UpperCase(ACode);
  for (int32_t i = 0; i < kCount; ++i)
    if (code == (AColumn == 0 ? kCountries[i].Alpha2 : kCountries[i].Alpha3)) return i;
  return -1;
}

std::string EiCountryAlpha3(std::string_view ACode) {
  const int32_t i = EiCountryIndex(0, ACode);
  return i < 0 ? std::string() : kCountries[i].Alpha3;
}

std::string EiCountryAlpha2(std::string_view ACode) {
  const int32_t i = EiCountryIndex(1, ACode);
  return i < 0 ? std::string() : kCountries[i].Alpha2;
}

std::string EiCountryName(std::string_view ACode) {
  const int32_t i = EiCountryIndex(0, ACode);
  return i < 0 ? std::string() : kCountries[i].Name;
}
