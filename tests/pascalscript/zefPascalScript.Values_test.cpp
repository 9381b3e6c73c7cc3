/*
 * Pins down how script values convert, print, copy and compare, including the exact German error
 * texts. Most checks run a reader or an operation through Outcome, which folds the result or the
 * error into one string, so a table row can expect either. Values come from the TzpsValue makers,
 * from ZpsDefaultValue for records, or from RoutineValue. One test leaves the process: it writes
 * doubles to a temporary directory, lets Python format them and compares line by line. The tests
 * share only the types behind PointType, which none of them changes, so they can run in any order.
 */
#include "pascalscript/zefPascalScript.Values.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <random>

#include "platform/rtl/zefRtl.Unicode.h"
#include "tests/common/TestSupport.h"

namespace zefPascalScript_Values_test {

namespace {

// Stands in for a host object. Its class name is what AsString yields for an object value, so the
// object row of the reader table expects "TItemList".
class TTestObject : public TzpsObject {
 public:
  std::u16string ClassName() const override { return u"TItemList"; }
};

// Narrow text lets expectations be plain literals and makes failures readable in the gtest output.
std::string U8(const std::u16string& s) { return Utf16ToUtf8(s); }

// The result of a reader as text, or "!" and the message of its error.
std::string Outcome(const std::function<std::string()>& f) {
  // Only EzpsRuntimeError and types derived from it become text. Any other exception leaves the
  // helper and fails the test, so a wrong error type cannot pass as an expected message.
  try {
    return f();
  } catch (const EzpsRuntimeError& e) {
    return "!" + e.Message();
  }
}

// Shortest text that reads back as the same double, so two different finite values never print
// alike. It picks the shorter notation: 1e20 gives "1e+20", but -0.0001 gives "-1e-04". 32 bytes
// hold any double in this form, and since to_chars writes no terminator the string is built from
// the end pointer.
std::string DoubleText(double d) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, r.ptr);
}

TzpsType* PointType() {
  // Both types are static because the fields point at intType and callers keep the returned
  // pointer. intType has to come first, as the initialiser of point takes its address.
  static TzpsType intType(ztInt, u"Integer");
  static TzpsType point = [] {
    TzpsType t(ztRecord, u"TPoint");
    t.Fields = {{u"x", &intType}, {u"y", &intType}};
    return t;
  }();
  return &point;
}

// Fills the fields by hand. The index goes into I, and equality of routines depends on it: 1 and 1
// are equal, 1 and 2 are not.
TzpsValue RoutineValue(int64_t index) {
  TzpsValue v;
  v.Kind = zkRoutine;
  v.I = index;
  return v;
}

TEST(ZpsValues, ReadersByKind) {
  static TTestObject obj;
  // One value with the expected outcome of each reader. Curr is the raw count of ten-thousandths,
  // so 2.5 is expected as 25000.
  struct TRow {
    TzpsValue Value;
    const char* Bool;
    const char* Int;
    const char* Float;
    const char* Curr;
    const char* Str;
  };
  // Error texts show numbers with a decimal comma, while AsString uses a point: 2.5 reads as "2.5"
  // but is refused as "2,5". Currency rounds halves to the even neighbour: 0.00005 is half a unit
  // and gives 0, 0.00025 is 2.5 units and gives 2. Strings follow a separate rule per reader:
  // "$1F" is an integer but no float, "4.0" a float but no integer.
  const TRow rows[] = {
      {TzpsValue::Null(), "false", "0", "0", "0", ""},
      {TzpsValue::FromBool(true), "true", "1", "1", "10000", "True"},
      {TzpsValue::FromBool(false), "false", "0", "0", "0", "False"},
      {TzpsValue::FromInt(-42), "true", "-42", "-42", "-420000", "-42"},
      {TzpsValue::FromInt(INT64_MAX), "true", "9223372036854775807", "9223372036854775808",
       "!9223372036854775807 liegt außerhalb des Currency-Bereichs.", "9223372036854775807"},
      {TzpsValue::FromFloat(2.0), "true", "2", "2", "20000", "2"},
      {TzpsValue::FromFloat(2.5), "true", "!2,5 ist keine Ganzzahl (Round/Trunc verwenden).", "2.5",
       "25000", "2.5"},
      {TzpsValue::FromFloat(0.0), "false", "0", "0", "0", "0"},
      {TzpsValue::FromFloat(1e20), "true", "!1E20 liegt außerhalb des Ganzzahlbereichs.", "1e+20",
       "!1E20 liegt außerhalb des Currency-Bereichs.", "1E20"},
      {TzpsValue::FromFloat(-9223372036854775808.0), "true", "-9223372036854775808",
       "-9223372036854775808", "!-9,22337203685478E18 liegt außerhalb des Currency-Bereichs.",
       "-9.22337203685478E18"},
      {TzpsValue::FromFloat(std::nan("")), "true", "!NAN ist keine Ganzzahl (Round/Trunc verwenden).",
       "nan", "!NAN liegt außerhalb des Currency-Bereichs.", "NAN"},
      {TzpsValue::FromFloat(0.00005), "true", "!5E-5 ist keine Ganzzahl (Round/Trunc verwenden).",
       "5e-05", "0", "5E-5"},
      {TzpsValue::FromFloat(0.00025), "true", "!0,00025 ist keine Ganzzahl (Round/Trunc verwenden).",
       "0.00025", "2", "0.00025"},
      {TzpsValue::FromCurr(125000), "true", "!12,5 ist keine Ganzzahl (Round/Trunc verwenden).",
       "12.5", "125000", "12.5"},
      {TzpsValue::FromCurr(30000), "true", "3", "3", "30000", "3"},
      {TzpsValue::FromCurr(-1), "true", "!-0,0001 ist keine Ganzzahl (Round/Trunc verwenden).",
       "-1e-04", "-1", "-0.0001"},
      // The double quotient of this amount looks whole; the ten-thousandth must not vanish.
      {TzpsValue::FromCurr(9007199254740990001), "true",
       "!900719925474099,0001 ist keine Ganzzahl (Round/Trunc verwenden).", "900719925474099",
       "9007199254740990001", "900719925474099.0001"},
      {TzpsValue::FromString(u"TRUE"), "true", "!\"TRUE\" ist keine Ganzzahl.",
       "!\"TRUE\" ist keine Zahl.", "!\"TRUE\" ist keine Zahl.", "TRUE"},
      {TzpsValue::FromString(u"False"), "false", "!\"False\" ist keine Ganzzahl.",
       "!\"False\" ist keine Zahl.", "!\"False\" ist keine Zahl.", "False"},
      {TzpsValue::FromString(u""), "false", "!\"\" ist keine Ganzzahl.", "!\"\" ist keine Zahl.",
       "!\"\" ist keine Zahl.", ""},
      {TzpsValue::FromString(u"yes"), "!\"yes\" ist kein Wahrheitswert.", "!\"yes\" ist keine Ganzzahl.",
       "!\"yes\" ist keine Zahl.", "!\"yes\" ist keine Zahl.", "yes"},
      {TzpsValue::FromString(u" 42 "), "!\" 42 \" ist kein Wahrheitswert.", "42", "42", "420000", " 42 "},
      {TzpsValue::FromString(u"$1F"), "!\"$1F\" ist kein Wahrheitswert.", "31", "!\"$1F\" ist keine Zahl.",
       "!\"$1F\" ist keine Zahl.", "$1F"},
      {TzpsValue::FromString(u"-0x10"), "!\"-0x10\" ist kein Wahrheitswert.", "-16",
       "!\"-0x10\" ist keine Zahl.", "!\"-0x10\" ist keine Zahl.", "-0x10"},
      {TzpsValue::FromString(u"4.0"), "!\"4.0\" ist kein Wahrheitswert.", "!\"4.0\" ist keine Ganzzahl.",
       "4", "40000", "4.0"},
      {TzpsValue::FromString(u"1,5"), "!\"1,5\" ist kein Wahrheitswert.", "!\"1,5\" ist keine Ganzzahl.",
       "!\"1,5\" ist keine Zahl.", "!\"1,5\" ist keine Zahl.", "1,5"},
      {TzpsValue::FromString(u"\t-1.5e3\r\n"), "!\"\t-1.5e3\r\n\" ist kein Wahrheitswert.",
       "!\"\t-1.5e3\r\n\" ist keine Ganzzahl.", "-1500", "-15000000", "\t-1.5e3\r\n"},
      {TzpsValue::FromString(u"inf"), "!\"inf\" ist kein Wahrheitswert.", "!\"inf\" ist keine Ganzzahl.",
       "!\"inf\" ist keine Zahl.", "!\"inf\" ist keine Zahl.", "inf"},
      {TzpsValue::FromString(u"-9223372036854775808"), "!\"-9223372036854775808\" ist kein Wahrheitswert.",
       "-9223372036854775808", "-9223372036854775808",
       "!-9,22337203685478E18 liegt außerhalb des Currency-Bereichs.", "-9223372036854775808"},
      {TzpsValue::FromString(u"9223372036854775808"), "!\"9223372036854775808\" ist kein Wahrheitswert.",
       "!\"9223372036854775808\" ist keine Ganzzahl.", "9223372036854775808",
       "!9,22337203685478E18 liegt außerhalb des Currency-Bereichs.", "9223372036854775808"},
      {TzpsValue::NewArray(3), "!Array ist kein Wahrheitswert.", "!Array ist keine Zahl.",
       "!Array ist keine Zahl.", "!Array ist keine Zahl.", "(Array, 3 Elemente)"},
      {ZpsDefaultValue(PointType()), "!Record ist kein Wahrheitswert.", "!Record ist keine Zahl.",
       "!Record ist keine Zahl.", "!Record ist keine Zahl.", "(Record)"},
      {TzpsValue::FromObject(&obj), "true", "!Objekt ist keine Zahl.", "!Objekt ist keine Zahl.",
       "!Objekt ist keine Zahl.", "TItemList"},
      {RoutineValue(2), "!Routine ist kein Wahrheitswert.", "!Routine ist keine Zahl.",
       "!Routine ist keine Zahl.", "!Routine ist keine Zahl.", "(Routine)"},
  };
  for (const TRow& r : rows) {
    const TzpsValue& v = r.Value;
    // Names the failing row by kind and text. AsString runs outside Outcome here and below, so it
    // must not throw for any kind in the table.
    SCOPED_TRACE(v.KindName() + " " + U8(v.AsString()));
    EXPECT_EQ(Outcome([&] { return std::string(v.AsBool() ? "true" : "false"); }), r.Bool);
    EXPECT_EQ(Outcome([&] { return std::to_string(v.AsInt()); }), r.Int);
    EXPECT_EQ(Outcome([&] { return DoubleText(v.AsFloat()); }), r.Float);
    // Prints the scaled integer itself, so a lost ten-thousandth shows up instead of vanishing in
    // a conversion to double.
    EXPECT_EQ(Outcome([&] { return std::to_string(v.AsCurr()); }), r.Curr);
    EXPECT_EQ(U8(v.AsString()), r.Str);
  }
}

TEST(ZpsValues, MakersClearForeignFieldsAndObjects) {
  TTestObject obj;
  // A null pointer becomes the nil value, not an object value without an object, so code can
  // recognise nil by Kind alone.
  TzpsValue nilObj = TzpsValue::FromObject(nullptr);
  EXPECT_EQ(nilObj.Kind, zkNull);
  TzpsValue o = TzpsValue::FromObject(&obj);
  EXPECT_EQ(o.AsObject(), &obj);
  // Nil reads as a null object, but any other non-object kind such as Integer is an error.
  EXPECT_EQ(TzpsValue::Null().AsObject(), nullptr);
  // The empty string is returned only if AsObject does not throw, and then the comparison with the
  // message fails.
  EXPECT_EQ(Outcome([] { TzpsValue::FromInt(1).AsObject(); return std::string(); }),
            "!Integer ist kein Objekt.");
  TzpsValue s = TzpsValue::FromString(u"it's");
  // Describe puts quotes around strings and leaves an inner apostrophe single. Numbers get no
  // quotes, which lets other tests tell the text '7' from the number 7.
  EXPECT_EQ(U8(s.Describe()), "'it's'");
  EXPECT_EQ(U8(TzpsValue::FromInt(5).Describe()), "5");
  TzpsValue c = TzpsValue::FromCurr(5);
  EXPECT_TRUE(c.IsNumeric());
  // An amount must not leak into the integer, float, string or reference fields, where code
  // reading the wrong field would take it for a value.
  EXPECT_EQ(c.I, 0);
  EXPECT_EQ(c.F, 0);
  EXPECT_TRUE(c.S.empty());
  EXPECT_FALSE(c.Ref);
}

TEST(ZpsValues, FloatToStrBoundaries) {
  // Fifteen significant digits are kept, so 0.1 + 0.2 prints as 0.3. Plain notation runs from
  // 0.0001 to just below 1e15, and the choice is made after rounding: 999999999999999.9 rounds up
  // to sixteen digits and therefore prints as 1E15. Negative zero loses its sign.
  const std::pair<double, const char*> cases[] = {
      {2.5, "2.5"},
      {3.0, "3"},
      {0.1 + 0.2, "0.3"},
      {0.0001, "0.0001"},
      {0.00005, "5E-5"},
      {-0.00005, "-5E-5"},
      {1.5e-7, "1.5E-7"},
      {999999999999999.0, "999999999999999"},
      {1e15, "1E15"},
      {-1e15, "-1E15"},
      {999999999999999.9, "1E15"},
      {123456789012345678.0, "1.23456789012346E17"},
      {1e20, "1E20"},
      {-0.0, "0"},
      {0.0, "0"},
      {-2.5, "-2.5"},
      {1.7976931348623157e308, "1.79769313486232E308"},
      {5e-324, "4.94065645841247E-324"},
      {std::numeric_limits<double>::infinity(), "INF"},
  };
  // The failure message adds the shortest exact text of the input, since the rounded result alone
  // does not identify the double.
  for (auto [x, text] : cases) EXPECT_EQ(U8(ZpsFloatToStr(x)), text) << DoubleText(x);
}

// Python's '%.15g' picks the same notation; only the exponent is written differently.
TEST(ZpsValues, FloatToStrMatchesPythonReference) {
  const char* python = "/usr/bin/python3";
  ZEF_REQUIRE_FILES(python);
  // A fixed seed repeats the same values on each run of the same build, so a reported mismatch can
  // be reproduced.
  std::mt19937_64 rng(99);
  // Starts with values on both sides of the switches between plain and exponent notation, which
  // random draws would hardly hit.
  std::vector<double> values = {1e15, 999999999999999.0, 0.0001, 5e-5, -1e15, -0.0001, -5e-5,
                                9.99999999999999e-5, 99999.99999999999, 0.1, -0.0};
  std::uniform_real_distribution<double> mant(-10, 10);
  std::uniform_int_distribution<int> exp10(-30, 30);
  while (values.size() < 100000) {
    double d;
    // The current size picks the generator, so the four kinds take turns.
    switch (values.size() % 4) {
      case 0: {
        uint64_t bits = rng();
        std::memcpy(&d, &bits, sizeof d);
        // Infinity and NaN are drawn again. The continue belongs to the while loop and leaves the
        // size unchanged, so the next pass returns to this same case.
        if (!std::isfinite(d)) continue;
        break;
      }
      case 1: d = mant(rng) * std::pow(10.0, exp10(rng)); break;
      // The random shift of 0 to 63 bits spreads the whole numbers over all magnitudes instead of
      // clustering them near 2^63. With a shift of 0 the top bit may survive and make the number
      // negative.
      case 2: d = static_cast<double>(static_cast<int64_t>(rng() >> (rng() % 64))); break;
      // Decimal numbers with few digits: the remainder lies in -7..7, so the divisor runs from
      // 10^1 to 10^15.
      default: d = std::round(mant(rng) * 1e6) / std::pow(10.0, exp10(rng) % 8 + 8); break;
    }
    values.push_back(d);
  }
  // The process id keeps test processes running at the same time out of each other's files.
  auto dir = std::filesystem::temp_directory_path() / ("zps_float_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  {
    // The inner block closes both streams, which flushes them to disk before Python opens the
    // files.
    std::ofstream in(dir / "in.txt");
    // The text must read back as the identical double, otherwise Python would format a different
    // number than ZpsFloatToStr does below.
    for (double d : values) in << DoubleText(d) << '\n';
    std::ofstream py(dir / "ref.py");
    // Zero is handled apart because '%.15g' would print -0.0 as "-0". Passing the exponent through
    // int drops the plus sign and leading zeros: "5e-05" becomes "5E-5" and "1e+20" becomes
    // "1E20".
    py << "import sys\n"
          "for line in open(sys.argv[1]):\n"
          "    x = float(line)\n"
          "    s = '0' if x == 0 else '%.15g' % x\n"
          "    if 'e' in s:\n"
          "        m, e = s.split('e')\n"
          "        s = m + 'E' + str(int(e))\n"
          "    print(s)\n";
  }
  std::string cmd = std::string(python) + " " + (dir / "ref.py").string() + " " +
                    (dir / "in.txt").string() + " > " + (dir / "out.txt").string();
  // Fatal, because without the reference output there is nothing to compare with.
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream out(dir / "out.txt");
  std::string line;
  size_t i = 0, mismatches = 0;
  for (; std::getline(out, line) && i < values.size(); ++i) {
    std::string ours = U8(ZpsFloatToStr(values[i]));
    // Counts every mismatch but reports only the first ten, so a general error does not flood the
    // log.
    if (ours != line && ++mismatches <= 10) ADD_FAILURE() << DoubleText(values[i]) << ": " << ours << " vs " << line;
  }
  // Catches reference output that ends early, which the loop alone would accept without a
  // mismatch.
  EXPECT_EQ(i, values.size());
  EXPECT_EQ(mismatches, 0u);
  std::filesystem::remove_all(dir);
}

TEST(ZpsValues, CoerceToDeclaredTypes) {
  TzpsType charType(ztChar, u"Char"), intType(ztInt, u"Integer"), objType(ztObject, u"TObject");
  TzpsType arr(ztArray, u"");
  // Describes array[1..3] of Integer. The low bound of 1 makes a mix-up between storage positions
  // and script indices visible.
  arr.IsStatic = true;
  arr.StaticLow = 1;
  arr.StaticHigh = 3;
  arr.ElemType = &intType;
  TzpsType other(ztRecord, u"TOther");
  // Describe shows the kind of the result as well as its value: an Integer 7 coerced to Char comes
  // back as '7' in quotes.
  auto coerce = [](const TzpsValue& v, const TzpsType* t) {
    return Outcome([&] { return U8(ZpsCoerceValue(v, t).Describe()); });
  };
  // A Char is made from the value's text, which may have at most one character. 42 fails because
  // it becomes two characters, 7 passes, and the empty string is allowed.
  EXPECT_EQ(coerce(TzpsValue::FromInt(42), &charType), "!42 ist kein einzelnes Zeichen.");
  EXPECT_EQ(coerce(TzpsValue::FromString(u"ab"), &charType), "!'ab' ist kein einzelnes Zeichen.");
  EXPECT_EQ(coerce(TzpsValue::FromString(u""), &charType), "''");
  EXPECT_EQ(coerce(TzpsValue::FromInt(7), &charType), "'7'");
  // Unlike the static array below, a record does not accept nil.
  EXPECT_EQ(coerce(TzpsValue::Null(), PointType()), "!nil passt nicht zum Record TPoint.");
  // Being a record is not enough; a record of another type is refused as well.
  EXPECT_EQ(coerce(ZpsDefaultValue(&other), PointType()), "!Record passt nicht zum Record TPoint.");
  EXPECT_EQ(coerce(TzpsValue::FromInt(5), &arr), "!Integer ist kein Array.");
  EXPECT_EQ(coerce(TzpsValue::FromInt(5), &objType), "!Integer ist kein Objekt.");
  EXPECT_EQ(coerce(TzpsValue::FromString(u"12"), &intType), "12");
  EXPECT_EQ(coerce(TzpsValue::FromFloat(2.5), &intType),
            "!2,5 ist keine Ganzzahl (Round/Trunc verwenden).");

  // Nil turns into a full array with 3 - 1 + 1 = 3 items that already hold integers.
  TzpsValue a = ZpsCoerceValue(TzpsValue::Null(), &arr);
  ASSERT_EQ(a.Kind, zkArray);
  EXPECT_EQ(a.Array()->GetCount(), 3);
  EXPECT_EQ(a.Array()->GetLow(), 1);
  EXPECT_EQ(a.Array()->ItemPtr(2)->Kind, zkInt);
  // ItemPtr counts from 0, but the message uses the declared bounds: position 3 is reported as
  // index 4 of 1..3.
  EXPECT_EQ(Outcome([&] { a.Array()->ItemPtr(3); return std::string(); }),
            "!Arrayindex 4 außerhalb des Bereichs 1..3.");
  TzpsValue empty = TzpsValue::NewArray(0);
  // With no items the upper bound is one below the lower, hence the range 0..-1.
  EXPECT_EQ(Outcome([&] { empty.Array()->ItemPtr(0); return std::string(); }),
            "!Arrayindex 0 außerhalb des Bereichs 0..-1.");
  EXPECT_EQ(Outcome([&] { empty.Array()->SetCount(-1); return std::string(); }), "!Negative Arraylänge.");

  // An array passes unchanged, whatever its element type: same storage.
  EXPECT_EQ(ZpsCoerceValue(empty, &arr).Ref, empty.Ref);
  // Coercing a record to its own type still yields new storage, so a later write to one does not
  // reach the other.
  TzpsValue p = ZpsDefaultValue(PointType());
  EXPECT_NE(ZpsCoerceValue(p, PointType()).Ref, p.Ref);
}

TEST(ZpsValues, ArraysSharedRecordsCopied) {
  TzpsType intType(ztInt, u"Integer");
  TzpsType dyn(ztArray, u"TInts");
  dyn.ElemType = &intType;
  TzpsType holder(ztRecord, u"THolder");
  holder.Fields = {{u"p", PointType()}, {u"list", &dyn}};

  TzpsValue a = TzpsValue::NewArray(2);
  // Copying an array value copies the reference only, so the write through b below is visible
  // through a.
  TzpsValue b = ZpsCopyValue(a);
  *b.Array()->ItemPtr(0) = TzpsValue::FromInt(7);
  EXPECT_EQ(a.Array()->ItemPtr(0)->I, 7);

  // A record holding both a record and an array shows the two copying rules side by side.
  TzpsValue r = ZpsDefaultValue(&holder);
  TzpsValue list = TzpsValue::NewArray(1);
  *r.Record()->FieldPtr(1) = list;
  TzpsValue copy = ZpsCopyValue(r);
  *copy.Record()->FieldPtr(0)->Record()->FieldPtr(0) = TzpsValue::FromInt(5);
  EXPECT_EQ(r.Record()->FieldPtr(0)->Record()->FieldPtr(0)->I, 0) << "nested record is cloned";
  EXPECT_EQ(copy.Record()->FieldPtr(1)->Ref, list.Ref) << "array in a record stays shared";
  // The copy now has p.x = 5 against 0 in the original, so comparing records has to look into
  // nested ones.
  EXPECT_FALSE(ZpsValuesEqual(r, copy));
  EXPECT_TRUE(ZpsValuesEqual(r, r));

  // Growing an array of records gives each new item fresh storage.
  TzpsArrayData recs(1, 0, PointType());
  recs.SetCount(3);
  EXPECT_EQ(recs.ItemPtr(2)->Kind, zkRecord);
  EXPECT_NE(recs.ItemPtr(1)->Ref, recs.ItemPtr(2)->Ref);
  // Shrinking drops the items at the end.
  recs.SetCount(1);
  EXPECT_EQ(recs.GetCount(), 1);
}

TEST(ZpsValues, CompareAndEquality) {
  TTestObject o1, o2;
  TzpsValue arr = TzpsValue::NewArray(1);
  TzpsValue nilObj;
  nilObj.Kind = zkObject;  // a value whose object went away
  // The two amounts differ by one unit in 10^16, far below any relative tolerance, so amounts must
  // be compared exactly.
  const TzpsValue big = TzpsValue::FromCurr(10000000000000000);       // 10^12
  const TzpsValue bigPlus = TzpsValue::FromCurr(10000000000000001);   // 10^12 + 0.0001
  struct TRow {
    TzpsValue A, B;
    const char* Compare;  // "<", "=", ">" or the error
    bool Equal;
  };
  // Order and equality follow different rules. Compare turns mixed operands into text when one is
  // a string, so 10 sorts before "9", and it treats nil as 0 beside a number; equality holds
  // neither 1 and "1" nor nil and 0.0 to be equal. Floats get a small tolerance (1e-13 equals 0),
  // integers none: 10^15 sorts before 10^15 + 1. INT64_MAX against the largest amount needs care,
  // because scaling the integer by 10000 would overflow.
  const TRow rows[] = {
      {TzpsValue::FromString(u"abc"), TzpsValue::FromString(u"abd"), "<", false},
      {TzpsValue::FromString(u"B"), TzpsValue::FromString(u"a"), "<", false},
      {TzpsValue::FromString(u"ab"), TzpsValue::FromString(u"abc"), "<", false},
      {TzpsValue::FromInt(1), TzpsValue::FromString(u"2"), "<", false},
      {TzpsValue::FromInt(10), TzpsValue::FromString(u"9"), "<", false},
      {TzpsValue::FromInt(1), TzpsValue::FromString(u"1"), "=", false},
      {TzpsValue::Null(), TzpsValue::FromInt(1), "<", false},
      {TzpsValue::Null(), TzpsValue::FromFloat(0), "=", false},
      {TzpsValue::FromBool(true), TzpsValue::FromInt(1), "=", true},
      {TzpsValue::FromBool(true), TzpsValue::FromBool(true), "=", true},
      {TzpsValue::FromInt(2), TzpsValue::FromFloat(2.0), "=", true},
      {TzpsValue::FromFloat(0.1 + 0.2), TzpsValue::FromFloat(0.3), "=", true},
      {TzpsValue::FromFloat(1e-13), TzpsValue::FromFloat(0), "=", true},
      {TzpsValue::FromInt(3), TzpsValue::FromCurr(30000), "=", true},
      {big, bigPlus, "<", false},
      {TzpsValue::FromInt(INT64_MAX), TzpsValue::FromCurr(INT64_MAX), ">", false},
      {TzpsValue::FromInt(1000000000000000), TzpsValue::FromInt(1000000000000001), "<", false},
      {arr, TzpsValue::FromInt(1), "!Array und Integer lassen sich nicht vergleichen.", false},
      {arr, arr, "!Array und Array lassen sich nicht vergleichen.", true},
      {arr, TzpsValue::NewArray(1), "!Array und Array lassen sich nicht vergleichen.", false},
      {TzpsValue::FromObject(&o1), TzpsValue::FromObject(&o1), "!Objekt und Objekt lassen sich nicht vergleichen.", true},
      {TzpsValue::FromObject(&o1), TzpsValue::FromObject(&o2), "!Objekt und Objekt lassen sich nicht vergleichen.", false},
      {nilObj, TzpsValue::Null(), "!Objekt und nil lassen sich nicht vergleichen.", true},
      {TzpsValue::FromObject(&o1), TzpsValue::Null(), "!Objekt und nil lassen sich nicht vergleichen.", false},
      {RoutineValue(1), RoutineValue(1), "!Routine und Routine lassen sich nicht vergleichen.", true},
      {RoutineValue(1), RoutineValue(2), "!Routine und Routine lassen sich nicht vergleichen.", false},
  };
  for (const TRow& r : rows) {
    SCOPED_TRACE(U8(r.A.Describe()) + " vs " + U8(r.B.Describe()));
    // Only the sign is checked, since the size of the result varies.
    EXPECT_EQ(Outcome([&] {
                int c = ZpsCompareValues(r.A, r.B);
                return std::string(c < 0 ? "<" : (c > 0 ? ">" : "="));
              }),
              r.Compare);
    EXPECT_EQ(ZpsValuesEqual(r.A, r.B), r.Equal);
    // Equality has to give the same answer with the operands swapped.
    EXPECT_EQ(ZpsValuesEqual(r.B, r.A), r.Equal);
  }
  // For strings the result is the distance between the first differing characters, here 'a' - 'c'
  // = -2, not just -1.
  EXPECT_EQ(ZpsCompareValues(TzpsValue::FromString(u"a"), TzpsValue::FromString(u"c")), -2);
}

TEST(ZpsValues, ErrorsCarryPosition) {
  EzpsCompileError a("x", 0, 5);
  EXPECT_EQ(a.Message(), "x");
  EXPECT_EQ(a.Col(), 5);
  EzpsRuntimeError b("x", 3, 7);
  EXPECT_EQ(b.Message(), "Zeile 3, Spalte 7: x");
  // The raw text stays available without the prefix that Message carries.
  EXPECT_EQ(b.RawMessage(), "x");
  EXPECT_EQ(b.Line(), 3);
  EzpsRuntimeError c = ZpsRuntimeError("Fehler");
  EXPECT_EQ(c.Message(), "Fehler");
  // An error made without a position has its text in Message only; RawMessage is empty.
  EXPECT_EQ(c.RawMessage(), "");
  EXPECT_EQ(c.Line(), 0);
  // Every engine error is an rtl Exception.
  try {
    // Thrown and caught as the base class to prove the inheritance. The cast shows that an abort
    // also counts as a runtime error, so handlers for those catch it too.
    throw EzpsAbort("Abbruch", 1, 1);
  } catch (const Exception& e) {
    EXPECT_NE(dynamic_cast<const EzpsRuntimeError*>(&e), nullptr);
  }
}

}  // namespace

}  // namespace zefPascalScript_Values_test
