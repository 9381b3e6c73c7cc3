#include "platform/os/zefOs.Locale.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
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

namespace {

// The locale the C library uses for one category: LC_ALL, then the category's own variable,
// then LANG.
std::string CategoryLocale(const char* ACategoryVar) {
  for (const char* var : {"LC_ALL", ACategoryVar, "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) return v;
  }
  return {};
}

// A locale object for one category of an installed locale; null when it is not installed.
class TLocaleData {
 public:
  TLocaleData(int AMask, const std::string& AName) {
    if (!AName.empty() && AName != "C" && AName != "POSIX")
      FLoc = newlocale(AMask, AName.c_str(), static_cast<locale_t>(nullptr));
  }
  ~TLocaleData() {
    if (FLoc != static_cast<locale_t>(nullptr)) freelocale(FLoc);
  }
  TLocaleData(const TLocaleData&) = delete;
  TLocaleData& operator=(const TLocaleData&) = delete;
  bool Valid() const { return FLoc != static_cast<locale_t>(nullptr); }
  std::string Item(nl_item AItem) const {
    const char* t = nl_langinfo_l(AItem, FLoc);
    return t ? t : "";
  }

 private:
  locale_t FLoc = static_cast<locale_t>(nullptr);
};

// A separator of one byte for the settings record: the C library gives UTF-8, and a group
// separator such as a no-break space becomes a plain space.
char SeparatorByte(const std::string& AText, char AFallback) {
  if (AText.empty()) return AFallback;
  if (AText.size() == 1) return AText[0];
  return ' ';
}

// An strftime pattern of the locale as a FormatDateTime picture. Text between the fields is
// quoted, since letters such as "d" or "m" would be taken as fields.
std::string PictureOf(const std::string& AFormat, const TLocaleData& ALoc, int ADepth = 0) {
  std::string out, literal;
  auto flush = [&] {
    if (literal.empty()) return;
    bool plain = true;
    for (unsigned char ch : literal)
      if (std::isalpha(ch) || ch == '"' || ch == '\'') plain = false;
    out += plain ? literal : "\"" + literal + "\"";
    literal.clear();
  };
  for (size_t i = 0; i < AFormat.size(); ++i) {
    const char c = AFormat[i];
    if (c != '%' || i + 1 >= AFormat.size()) {
      literal += c;
      continue;
    }
    ++i;
    bool noPad = false;
    // glibc's flags and the E/O modifiers change padding or digits, not the field.
    while (i < AFormat.size() && std::strchr("-_0^#EO", AFormat[i])) {
      if (AFormat[i] == '-') noPad = true;
      ++i;
    }
    if (i >= AFormat.size()) break;
    const char f = AFormat[i];
    std::string field;
    switch (f) {
      case 'd': field = noPad ? "d" : "dd"; break;
      case 'e': field = "d"; break;
      case 'm': field = noPad ? "m" : "mm"; break;
      case 'Y': case 'G': field = "yyyy"; break;
      // Two-digit years are widened: an invoice of 2027 must not read as one of 1927.
      case 'y': case 'g': field = "yyyy"; break;
      case 'b': case 'h': field = "mmm"; break;
      case 'B': field = "mmmm"; break;
      case 'a': field = "ddd"; break;
      case 'A': field = "dddd"; break;
      case 'H': case 'k': field = noPad || f == 'k' ? "h" : "hh"; break;
      case 'I': case 'l': field = noPad || f == 'l' ? "h" : "hh"; break;
      case 'M': field = "nn"; break;
      case 'S': field = "ss"; break;
      case 'p': case 'P': field = "ampm"; break;
      case 'n': case 't': literal += ' '; continue;
      case '%': literal += '%'; continue;
      case 'F': field = "yyyy-mm-dd"; break;
      case 'T': field = "hh:nn:ss"; break;
      case 'R': field = "hh:nn"; break;
      case 'D': field = "mm/dd/yy"; break;
      case 'r':
        if (ADepth == 0) {
          flush();
          out += PictureOf(ALoc.Item(T_FMT_AMPM), ALoc, ADepth + 1);
        }
        continue;
      default: continue;  // time zones, week numbers: not shown in our dates
    }
    flush();
    out += field;
  }
  flush();
  // A picture field left dangling at an edge (a time zone dropped) leaves blanks.
  while (!out.empty() && out.back() == ' ') out.pop_back();
  while (!out.empty() && out.front() == ' ') out.erase(out.begin());
  return out;
}

// The time picture without its seconds ("hh:nn:ss ampm" gives "hh:nn ampm").
std::string WithoutSeconds(std::string APicture) {
  const size_t s = APicture.find("ss");
  if (s == std::string::npos) return APicture;
  size_t from = s;
  while (from > 0 && APicture[from - 1] != 'n' && APicture[from - 1] != 'h') --from;
  APicture.erase(from, s + 2 - from);
  return APicture;
}

// The date separator a Delphi picture's "/" stands for: the first character between the
// fields of the locale's short date.
char DateSeparatorOf(const std::string& AFormat) {
  for (size_t i = 0; i + 1 < AFormat.size(); ++i)
    if (AFormat[i] == '%') {
      ++i;
      continue;
    } else if (!std::isalnum(static_cast<unsigned char>(AFormat[i]))) {
      return AFormat[i] == ' ' ? '/' : AFormat[i];
    }
  return '/';
}

// US settings, for a locale that is not installed.
TFormatSettings UsSettings() {
  TFormatSettings f;
  f.CurrencyString = "$";
  f.ShortDateFormat = "m/d/yyyy";
  f.LongDateFormat = "dddd, mmmm d, yyyy";
  f.ShortTimeFormat = "h:nn ampm";
  f.LongTimeFormat = "h:nn:ss ampm";
  return f;
}

}  // namespace

TFormatSettings OsFormatSettings() {
  // German users keep the built-in German record, which the program's own texts are written for.
  const std::string first = [] {
    for (const char* var : {"LC_ALL", "LC_NUMERIC", "LC_TIME", "LANG"}) {
      const char* v = std::getenv(var);
      if (v && *v) return std::string(v);
    }
    return std::string();
  }();
  if (first.rfind("de", 0) == 0) return TFormatSettings::GermanFull();

  TFormatSettings f = UsSettings();
  const TLocaleData time(LC_TIME_MASK, CategoryLocale("LC_TIME"));
  if (time.Valid()) {
    const std::string dateFmt = time.Item(D_FMT);
    f.ShortDateFormat = PictureOf(dateFmt, time);
    f.DateSeparator = DateSeparatorOf(dateFmt);
    // A long date in the order of the short one: day before month, or month before day.
    const size_t dayAt = dateFmt.find_first_of("de");
    const size_t monthAt = dateFmt.find_first_of("mbBh");
    f.LongDateFormat = dayAt < monthAt ? "dddd d mmmm yyyy" : "dddd, mmmm d, yyyy";
    const std::string am = time.Item(AM_STR), pm = time.Item(PM_STR);
    std::string timeFmt = time.Item(T_FMT);
    // A locale without AM/PM texts writes 24 hours, whatever T_FMT_AMPM says.
    if (am.empty() || pm.empty()) {
      if (timeFmt.find("%r") != std::string::npos || timeFmt.find("%p") != std::string::npos) timeFmt = "%H:%M:%S";
    } else {
      f.TimeAMString = am;
      f.TimePMString = pm;
    }
    f.LongTimeFormat = PictureOf(timeFmt, time);
    f.ShortTimeFormat = WithoutSeconds(f.LongTimeFormat);
    f.TimeSeparator = ':';
    for (int i = 0; i < 12; ++i) {
      const std::string ab = time.Item(static_cast<nl_item>(ABMON_1 + i));
      const std::string full = time.Item(static_cast<nl_item>(MON_1 + i));
      if (!ab.empty()) f.ShortMonthNames[i] = ab;
      if (!full.empty()) f.LongMonthNames[i] = full;
    }
    for (int i = 0; i < 7; ++i) {
      const std::string ab = time.Item(static_cast<nl_item>(ABDAY_1 + i));
      const std::string full = time.Item(static_cast<nl_item>(DAY_1 + i));
      if (!ab.empty()) f.ShortDayNames[i] = ab;
      if (!full.empty()) f.LongDayNames[i] = full;
    }
  }
  const TLocaleData numeric(LC_NUMERIC_MASK, CategoryLocale("LC_NUMERIC"));
  if (numeric.Valid()) {
    f.DecimalSeparator = SeparatorByte(numeric.Item(RADIXCHAR), '.');
    // A locale without a group separator gets one that cannot be taken for the decimal one.
    const std::string group = numeric.Item(THOUSEP);
    f.ThousandSeparator = group.empty() ? (f.DecimalSeparator == ',' ? '.' : ',') : SeparatorByte(group, ',');
    if (f.ThousandSeparator == f.DecimalSeparator) f.ThousandSeparator = f.DecimalSeparator == ',' ? '.' : ',';
  }
  const TLocaleData money(LC_MONETARY_MASK, CategoryLocale("LC_MONETARY"));
  if (money.Valid()) {
    const std::string symbol = money.Item(CURRENCY_SYMBOL);
    if (!symbol.empty()) f.CurrencyString = symbol;
    const std::string precedes = money.Item(P_CS_PRECEDES), space = money.Item(P_SEP_BY_SPACE);
    const bool before = !precedes.empty() && precedes[0] == 1;
    const bool spaced = !space.empty() && space[0] == 1;
    f.CurrencyFormat = before ? (spaced ? 2 : 0) : (spaced ? 3 : 1);
    f.NegCurrFormat = before ? 1 : (spaced ? 8 : 5);
    const std::string digits = money.Item(FRAC_DIGITS);
    if (!digits.empty() && digits[0] >= 0 && digits[0] <= 4) f.CurrencyDecimals = static_cast<uint8_t>(digits[0]);
  }
  return f;
}

std::string OsGroupDecimal(std::string_view AExact, const TFormatSettings& AFormat, int AMinGrouping) {
  size_t i = 0;
  std::string sign;
  if (!AExact.empty() && (AExact[0] == '-' || AExact[0] == '+')) {
    if (AExact[0] == '-') sign = "-";
    i = 1;
  }
  const size_t point = AExact.find('.', i);
  const std::string_view whole = AExact.substr(i, point == std::string_view::npos ? std::string_view::npos : point - i);
  const std::string_view frac = point == std::string_view::npos ? std::string_view() : AExact.substr(point + 1);
  const auto digits = [](std::string_view D) {
    return std::all_of(D.begin(), D.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (whole.empty() || !digits(whole) || !digits(frac) || (point != std::string_view::npos && frac.empty()))
    return std::string(AExact);
  // A blank separator must not break the number across lines.
  const std::string group = AFormat.ThousandSeparator == ' ' ? std::string("\xC2\xA0") : std::string(1, AFormat.ThousandSeparator);
  const bool grouped = whole.size() > 3 && whole.size() >= static_cast<size_t>(3 + std::max(1, AMinGrouping));
  std::string out = sign;
  for (size_t k = 0; k < whole.size(); ++k) {
    if (grouped && k > 0 && (whole.size() - k) % 3 == 0) out += group;
    out += whole[k];
  }
  if (!frac.empty()) out += AFormat.DecimalSeparator + std::string(frac);
  return out;
}

std::string OsFormatDecimal(std::string_view AExact) {
  const std::string locale = CategoryLocale("LC_NUMERIC");
  const std::string lang = locale.substr(0, std::min(locale.find_first_of("_.@"), locale.size()));
  return OsGroupDecimal(AExact, OsFormatSettings(), lang == "es" || lang == "pl" ? 2 : 1);
}
