#include "platform/os/zefOs.Locale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/zefRtl.DateUtils.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "tests/common/TestSupport.h"

namespace {

using zef::test::RunProgram;
using zef::test::TTempDir;

// Sets an environment variable for one scope and puts the old value back.
class TEnvVar {
 public:
  TEnvVar(const char* AName, const char* AValue) : FName(AName) {
    if (const char* old = std::getenv(AName)) FOld = old;
    if (AValue) setenv(AName, AValue, 1);
    else unsetenv(AName);
  }
  ~TEnvVar() {
    if (FOld) setenv(FName, FOld->c_str(), 1);
    else unsetenv(FName);
  }

 private:
  const char* FName;
  std::optional<std::string> FOld;
};

// Compiles the C library's sources of the locales below a private folder (LOCPATH), so the
// test needs no locales installed on the machine; "" when localedef could not.
std::string MakeLocales(const std::string& AFolder, std::initializer_list<const char*> ANames) {
  // One localedef per locale, side by side: each takes a second or two.
  std::vector<std::string> argv = {"/bin/sh", "-c", "for n in \"$@\"; do localedef -i \"${n%%.*}\" -f UTF-8 \"$0/$n\" & done; wait",
                                   AFolder};
  for (const char* name : ANames) argv.push_back(name);
  RunProgram(argv);
  for (const char* name : ANames)
    if (!std::filesystem::exists(AFolder + "/" + name + "/LC_TIME")) return {};
  return AFolder;
}

TDateTime At(int32_t AYear, int32_t AMonth, int32_t ADay, int32_t AHour, int32_t AMinute) {
  TDateTime v = 0;
  EXPECT_TRUE(TryEncodeDateTime(AYear, AMonth, ADay, AHour, AMinute, 0, 0, v));
  return v;
}

struct TLocaleCase {
  const char* Locale;
  const char* Date;    // 2 January 2027
  const char* Amount;  // 1234.5 as "#,##0.00"
  const char* Time;    // 14:05
};

TEST(OsLocale, FormatSettingsFollowTheCLibrarysLocaleData) {
  TTempDir dir;
  const std::string path = MakeLocales(dir.Path(), {"fr_FR.UTF-8", "pl_PL.UTF-8", "en_US.UTF-8", "en_GB.UTF-8"});
  if (path.empty()) {
    if (std::getenv("CI")) FAIL() << "localedef could not build the test locales";
    GTEST_SKIP() << "localedef could not build the test locales";
  }
  const TEnvVar locpath("LOCPATH", path.c_str());
  const TEnvVar numeric("LC_NUMERIC", nullptr), time("LC_TIME", nullptr), money("LC_MONETARY", nullptr);
  const TDateTime when = At(2027, 1, 2, 14, 5);
  // French groups with a narrow no-break space, which the one-byte separator writes as a space;
  // a two-digit year (en_GB) is written with four digits.
  const TLocaleCase cases[] = {
      {"fr_FR.UTF-8", "02/01/2027", "1 234,50", "14:05"},
      {"pl_PL.UTF-8", "02.01.2027", "1 234,50", "14:05"},
      {"en_GB.UTF-8", "02/01/2027", "1,234.50", "14:05"},
      {"en_US.UTF-8", "01/02/2027", "1,234.50", "02:05 PM"},
  };
  for (const TLocaleCase& c : cases) {
    SCOPED_TRACE(c.Locale);
    const TEnvVar all("LC_ALL", c.Locale);
    const TFormatSettings fs = OsFormatSettings();
    EXPECT_EQ(FormatDateTime("ddddd", when, fs), c.Date);
    EXPECT_EQ(FormatFloat("#,##0.00", 1234.5, fs), c.Amount);
    EXPECT_EQ(FormatDateTime("t", when, fs), c.Time);
  }
  {
    const TEnvVar all("LC_ALL", "fr_FR.UTF-8");
    const TFormatSettings fs = OsFormatSettings();
    EXPECT_EQ(fs.LongMonthNames[0], "janvier");
    EXPECT_EQ(fs.CurrencyString, "\xE2\x82\xAC");
    EXPECT_EQ(fs.CurrencyFormat, 3);  // "1 €"
    EXPECT_EQ(FormatDateTime("dddddd", when, fs), "samedi 2 janvier 2027");
  }
  // Each category by its own variable: Polish dates with US numbers.
  {
    const TEnvVar all("LC_ALL", nullptr), lang("LANG", "en_US.UTF-8");
    const TEnvVar t("LC_TIME", "pl_PL.UTF-8");
    const TFormatSettings fs = OsFormatSettings();
    EXPECT_EQ(FormatDateTime("ddddd", when, fs), "02.01.2027");
    EXPECT_EQ(fs.DecimalSeparator, '.');
  }
}

TEST(OsLocale, GermanStaysBuiltInAndAMissingLocaleFallsBackToUs) {
  const TEnvVar numeric("LC_NUMERIC", nullptr), time("LC_TIME", nullptr), money("LC_MONETARY", nullptr);
  const TDateTime when = At(2027, 1, 2, 14, 5);
  {
    const TEnvVar all("LC_ALL", "de_DE.UTF-8");
    EXPECT_EQ(FormatDateTime("ddddd", when, OsFormatSettings()), "02.01.2027");
    EXPECT_EQ(OsFormatSettings().CurrencyString, "\xE2\x82\xAC");
  }
  {
    const TEnvVar locpath("LOCPATH", "/nonexistent");
    const TEnvVar all("LC_ALL", "xx_YY.UTF-8");
    EXPECT_EQ(FormatDateTime("ddddd", when, OsFormatSettings()), "1/2/2027");
  }
}

}  // namespace

// Amounts as the user's locale writes them, from the exact decimal: grouped by threes with the
// locale's separator (a blank as a no-break space), four-digit numbers left whole where the
// language does so, and text that is no decimal left as it is.
TEST(OsLocale, AmountsGroupTheirDigitsInTheLocalesStyle) {
  TTempDir dir;
  const std::string path = MakeLocales(dir.Path(), {"fr_FR.UTF-8", "es_ES.UTF-8", "pl_PL.UTF-8", "en_US.UTF-8"});
  if (path.empty()) {
    if (std::getenv("CI")) FAIL() << "localedef could not build the test locales";
    GTEST_SKIP() << "localedef could not build the test locales";
  }
  const TEnvVar locpath("LOCPATH", path.c_str());
  const TEnvVar numeric("LC_NUMERIC", nullptr), time("LC_TIME", nullptr), money("LC_MONETARY", nullptr);
  const std::string nbsp = "\xC2\xA0";
  struct TCase {
    const char* Locale;
    const char* Exact;
    std::string Shown;
  };
  const TCase cases[] = {
      {"fr_FR.UTF-8", "11900.00", "11" + nbsp + "900,00"},
      {"fr_FR.UTF-8", "-1234567.5", "-1" + nbsp + "234" + nbsp + "567,5"},
      {"es_ES.UTF-8", "11900.00", "11.900,00"},
      {"es_ES.UTF-8", "1900.00", "1900,00"},
      {"pl_PL.UTF-8", "1900.00", "1900,00"},
      {"pl_PL.UTF-8", "11900.00", "11" + nbsp + "900,00"},
      {"en_US.UTF-8", "1900.00", "1,900.00"},
      {"en_US.UTF-8", "999.99", "999.99"},
      {"en_US.UTF-8", "100000", "100,000"},
      {"de_DE.UTF-8", "11900.00", "11.900,00"},
      {"de_DE.UTF-8", "1900.00", "1.900,00"},
      {"de_DE.UTF-8", "12a4.00", "12a4.00"},
      {"de_DE.UTF-8", "", ""},
      {"de_DE.UTF-8", "12.", "12."},
  };
  for (const TCase& c : cases) {
    const TEnvVar all("LC_ALL", c.Locale);
    EXPECT_EQ(OsFormatDecimal(c.Exact), c.Shown) << c.Locale << " " << c.Exact;
  }
}
