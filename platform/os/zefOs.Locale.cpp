#include "platform/os/zefOs.Locale.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>

namespace {

const char* LocaleName() {
  for (const char* var : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) return v;
  }
  return nullptr;
}

}  // namespace

std::string OsDecimalSeparator() {
  const char* name = LocaleName();
  if (!name) return ".";
  // newlocale leaves the process locale alone, so other threads keep formatting with ".".
  locale_t loc = newlocale(LC_NUMERIC_MASK, name, static_cast<locale_t>(nullptr));
  if (loc == static_cast<locale_t>(nullptr)) return ".";
  const char* radix = nl_langinfo_l(RADIXCHAR, loc);
  std::string result = (radix && *radix) ? radix : ".";
  freelocale(loc);
  return result;
}
