/*
 * Checks the way from counted recognition results to calibrated confidences. TeiCalibrationStats
 * collects cases of key, confidence and hit, and ToJson turns them into rates for the levels 0 to
 * 10. EiLoadCalibration reads such a text into process-wide state, which EiCalibrationLoaded and
 * EiCalibratedConfidence then consult. Because that state outlives a test, the tests that load
 * something create the guard first; those that stay with the statistics do without it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "einvoice/recognize/zefEInvoice.Learn.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "tests/common/TestSupport.h"

namespace {

// The calibration is process-wide: every test leaves none behind.
struct TCalibrationGuard {
  // Loading an empty text succeeds and leaves no calibration. As a destructor it also runs when an
  // ASSERT ends the test early.
  ~TCalibrationGuard() { EiLoadCalibration(""); }
};

// AFields goes in unescaped, so it must be finished JSON members. An empty AFields gives an empty
// fields object, which is also what ToJson writes when no field has enough cases.
std::string Doc(const std::string& AFields) {
  return R"({"schema":"zefEInvoice-calibration/1","fields":{)" + AFields + "}}";
}

}  // namespace

TEST(LearnCalibration, CalibratedConfidenceByLevelAndBounds) {
  TCalibrationGuard guard;
  // Holds only while earlier tests in the same process have cleaned up behind them.
  EXPECT_FALSE(EiCalibrationLoaded());
  EXPECT_EQ(EiCalibratedConfidence(fkNumber, 95), 95);
  //                 level 0    1     2    3   4   5    6    7     8      9     10
  ASSERT_TRUE(EiLoadCalibration(Doc(R"("number":[0.31,-1,0.125,0,0.5,-1,0.6,0.7,0.84,0.93,1.0])")));
  EXPECT_TRUE(EiCalibrationLoaded());
  // The tens of the raw value choose the element: 25 takes level 2, and 0.125 becomes 12.5
  // percent, hence 12. A raw value of 130 takes level 10, whose 100 percent is cut to 99.
  struct TCase {
    int32_t Raw, Want;
  } cases[] = {
      {-5, 31},  {0, 31},   {9, 31},                         // negatives count as level 0
      {15, 15},                                              // -1: raw stays
      {25, 12},                                              // 12.5 halves to even
      {35, 5},                                               // rate 0 still gives at least 5
      {89, 84}, {90, 93}, {99, 93}, {100, 99}, {130, 99},    // level edges, upper bound 99
  };
  for (const TCase& c : cases) EXPECT_EQ(EiCalibratedConfidence(fkNumber, c.Raw), c.Want) << c.Raw;
  EXPECT_EQ(EiCalibratedConfidence(fkIssueDate, 90), 90);  // key without calibration
}

TEST(LearnCalibration, LoadAcceptsRefusesAndSkips) {
  TCalibrationGuard guard;
  struct TCase {
    std::string Text;
    bool Result, Loaded;
  } cases[] = {
      {"", true, false},
      {" \r\n\t ", true, false},
      {"{", false, false},
      {"[]", false, false},
      {R"({"schema":"zefEInvoice-calibration/2","fields":{"number":[0.5]}})", false, false},
      {R"({"fields":{"number":[0.5]}})", false, false},
      {R"({"schema":"zefEInvoice-calibration/1"})", false, false},
      {R"({"schema":"zefEInvoice-calibration/1","fields":[]})", false, false},
      {Doc(R"("foo":[0.5],"number":"x")"), true, false},
      {Doc(R"("number":[])"), true, true},
      {"\xEF\xBB\xBF\xEF\xBB\xBF" + Doc(R"("number":[0.5])"), true, true},
  };
  // Return value and state are checked apart because they differ: blank text, or fields without a
  // usable one, succeed and still leave nothing loaded, while an empty level list counts as
  // loaded.
  for (const TCase& c : cases) {
    EXPECT_EQ(EiLoadCalibration(c.Text), c.Result) << c.Text;
    EXPECT_EQ(EiCalibrationLoaded(), c.Loaded) << c.Text;
  }

  // 13 elements fill levels 0..10; 3 elements leave levels 3..10 uncalibrated.
  ASSERT_TRUE(EiLoadCalibration(
      Doc(R"("foo":[0.2],"number":[0,0.1,0.2,0.3,0.4,0.5,0.6,0.7,0.8,0.9,0.95,0.01,0.01],"currency":[0.2,0.3,0.4])")));
  // Level 10 is the eleventh element, 0.95; the two 0.01 behind it are ignored.
  EXPECT_EQ(EiCalibratedConfidence(fkNumber, 100), 95);
  EXPECT_EQ(EiCalibratedConfidence(fkNumber, 45), 40);
  EXPECT_EQ(EiCalibratedConfidence(fkCurrency, 25), 40);
  // Level 3 lies behind the last of the three currency elements, so the raw value comes back.
  EXPECT_EQ(EiCalibratedConfidence(fkCurrency, 35), 35);

  // A level that is no number raises and leaves no calibration, not a half-read one.
  EXPECT_THROW(EiLoadCalibration(Doc(R"("number":[0.5,"0.6"])")), EConvertError);
  // The failed load also drops the number and currency levels loaded above.
  EXPECT_FALSE(EiCalibrationLoaded());
  // Had the 0.5 of level 0 survived, this would give 50.
  EXPECT_EQ(EiCalibratedConfidence(fkNumber, 5), 5);
}

TEST(LearnCalibration, ToJsonPoolsRoundsAndReadsBack) {
  TCalibrationGuard guard;
  // Adds N cases at confidence C, the first H of them hits, so the level's own rate is H / N.
  auto add = [](TeiCalibrationStats& S, TeiFieldKey K, int32_t C, int32_t N, int32_t H) {
    for (int32_t i = 0; i < N; ++i) S.Add(K, C, i < H);
  };
  {
    TeiCalibrationStats s;
    // Level 7 has 9 of 10 right and level 8 only 7 of 10. A rate may not fall as the level rises,
    // so both get 16 / 20 = 0.8.
    add(s, fkNumber, 75, 10, 9);
    add(s, fkNumber, 88, 10, 7);
    add(s, fkNumber, 5, 4, 4);  // below the minimum: -1
    EXPECT_EQ(s.ToJson(5), Doc(R"("number":[-1,-1,-1,-1,-1,-1,-1,0.8,0.8,-1,-1])"));
    // The minimum applies to a level before pooling: levels 7 and 8 hold 10 cases each, and their
    // joint 20 do not help. A field with no level left is not written.
    EXPECT_EQ(s.ToJson(11), Doc(""));
  }
  {
    // A chain: 0.9 > 0.5 < 0.6 ends non-decreasing; 1/16 and 3/16 round halves to even.
    TeiCalibrationStats s;
    // The three levels do not end at their common mean of 20 / 30; the expected text fixes 0.65,
    // 0.675 and 0.675.
    add(s, fkIban, 40, 10, 9);
    add(s, fkIban, 55, 10, 5);
    add(s, fkIban, 60, 10, 6);
    // Rates are written with three decimals: 0.0625 becomes 0.062 and 0.1875 becomes 0.188.
    add(s, fkDocumentType, 20, 16, 1);
    add(s, fkDocumentType, 30, 16, 3);
    add(s, fkDocumentType, 100, 2, 2);
    const std::string json = s.ToJson(1);
    EXPECT_EQ(json, Doc(R"("documentType":[-1,-1,0.062,0.188,-1,-1,-1,-1,-1,-1,1.0],)"
                        R"("iban":[-1,-1,-1,-1,0.65,0.675,0.675,-1,-1,-1,-1])"));
    ASSERT_TRUE(EiLoadCalibration(json));
    EXPECT_EQ(EiCalibratedConfidence(fkIban, 49), 65);
    EXPECT_EQ(EiCalibratedConfidence(fkIban, 79), 79);
  }
}

TEST(LearnCalibration, JsonFileCheckedWithJq) {
  ZEF_REQUIRE_TOOLS("jq");
  TeiCalibrationStats s;
  // Runs over 0, 7, 14 up to 98. Level 0 of the number gets two hits in four cases, 0.5; level 7
  // gets 70 and 77 with four hits in four.
  for (int32_t c = 0; c <= 100; c += 7) {
    s.Add(fkPayable, c, c % 2 == 0);
    s.Add(fkNumber, c, true);
    s.Add(fkNumber, c, c > 50);
  }
  // A single case stays below the minimum of 2, so the issue date must be missing from the keys.
  s.Add(fkIssueDate, 50, true);
  zef::test::TTempDir dir;
  zef::test::WriteText(dir.File("k.json"), s.ToJson(2));
  const auto r = zef::test::RunProgram(
      {"jq", "-c",
       "[keys_unsorted, (.fields | keys_unsorted), (.fields | map(length) | unique), .fields.number[0,7,10]]",
       dir.File("k.json")});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  // Level 1 has one case, too few for a minimum of 2; level 10 has none.
  EXPECT_EQ(r.Output, "[[\"schema\",\"fields\"],[\"number\",\"payable\"],[11],0.5,1,-1]\n");
}

TEST(LearnCalibration, ReportLines) {
  TeiCalibrationStats s;
  EXPECT_EQ(s.Report(), "");
  for (int32_t i = 0; i < 12; ++i) s.Add(fkNumber, 93, i < 11);
  s.Add(fkDocumentType, 100, false);
  // The lines follow the keys, not the order of adding. 11 of 12 is 91.7 percent, printed as 92.
  EXPECT_EQ(s.Report(), "  documentType       Stufe 100:     1 Fälle,   0 % richtig\n"
                        "  number             Stufe  90:    12 Fälle,  92 % richtig\n");
}
