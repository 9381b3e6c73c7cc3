#include "platform/os/zefOs.Locale.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <string>

namespace {

const char* LocaleName() {
  for (const char* var : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) return v;
  }
  return nullptr;
}

// One LC_NUMERIC item of the user's locale, "." when absent or empty.
std::string NumericItem(nl_item AItem) {
  const char* name = LocaleName();
  if (!name) return ".";
  // newlocale leaves the process locale alone, so other threads keep formatting with ".".
  locale_t loc = newlocale(LC_NUMERIC_MASK, name, static_cast<locale_t>(nullptr));
  if (loc == static_cast<locale_t>(nullptr)) return ".";
  const char* text = nl_langinfo_l(AItem, loc);
  std::string result = (text && *text) ? text : ".";
  freelocale(loc);
  return result;
}

}  // namespace

std::string OsDecimalSeparator() { return NumericItem(RADIXCHAR); }

std::string OsThousandsSeparator() { return NumericItem(THOUSEP); }

TFormatSettings OsFormatSettings() {
  std::string name;
  for (const char* var : {"LC_ALL", "LC_NUMERIC", "LC_TIME", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) {
      name = v;
      break;
    }
  }
  if (name.rfind("de", 0) == 0) return TFormatSettings::GermanFull();
  TFormatSettings f;
  f.CurrencyString = "$";
  f.ShortDateFormat = "m/d/yyyy";
  f.LongDateFormat = "dddd, mmmm d, yyyy";
  f.ShortTimeFormat = "h:nn ampm";
  f.LongTimeFormat = "h:nn:ss ampm";
  return f;
}
