// The standard library through the engine: each case is one expression printed by
// WriteLn, compared with its expected text (or "!" and the error message).
#include <gtest/gtest.h>

#include "pascalscript/zefPascalScript.Engine.h"
#include "pascalscript/zefPascalScript.Runtime.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace zefPascalScript_Runtime_test {

namespace {

// Every call builds its own engine, so no variable, output or setting carries over between cases.
// The text is pasted into the script as it is and must be a valid argument list for WriteLn. A
// failed Run gives the message after "!", otherwise the output lines are joined without a
// separator.
std::string Eval(const std::string& expr) {
  TzefPascalScript e;
  e.SetScriptText(Utf8ToUtf16("begin WriteLn(" + expr + "); end."));
  if (!e.Run()) return "!" + e.LastError().Message;
  std::string out;
  for (const auto& l : e.Output) out += Utf16ToUtf8(l);
  return out;
}

// Both texts are UTF-8. A Want that starts with "!" expects the script to fail with the message
// that follows.
struct TCase {
  const char* Expr;
  const char* Want;
};

void RunTable(const std::vector<TCase>& cases) {
  // EXPECT, not ASSERT, so a wrong row does not hide the ones after it; the expression is printed
  // to identify it.
  for (const TCase& c : cases) EXPECT_EQ(Eval(c.Expr), c.Want) << c.Expr;
}

}  // namespace

TEST(PsRuntime, RegistrationOrderAndBounds) {
  TzefPascalScript e;
  std::vector<std::u16string> names = e.StandardLibrary().FunctionNames();
  // Asserted because the fixed indexes below would otherwise read past the end of a shorter list.
  // Adding or moving a function means adjusting the count and these positions.
  ASSERT_EQ(names.size(), 98u);
  EXPECT_EQ(names.front(), u"WriteLn");
  EXPECT_EQ(names[1], u"Write");
  EXPECT_EQ(names[33], u"UpCase");
  EXPECT_EQ(names[34], u"IntToStr");
  EXPECT_EQ(names[95], u"Assigned");
  EXPECT_EQ(names.back(), u"Low");
  TzpsHostFunction f = e.StandardLibrary().FunctionAt(e.StandardLibrary().FindFunction(u"Randomize"));
  EXPECT_TRUE(f.IsProcedure);
  f = e.StandardLibrary().FunctionAt(e.StandardLibrary().FindFunction(u"EncodeTime"));
  // The fourth argument, the milliseconds, may be left out.
  EXPECT_EQ(f.MinArgs, 3);
  EXPECT_EQ(f.MaxArgs, 4);
}

TEST(PsRuntime, TextRoutines) {
  // Strings count from 1, and a range that leaves the text is cut, not refused: Copy from 0 starts
  // at the first character, and from 10 in a text of six it gives nothing. CompareStr returns a
  // difference, not just a sign: 'a' and 'c' are 2 codes apart, and 'ab' is 2 characters shorter
  // than 'abcd', both -2. An empty search text is not found. Lengths are in UTF-16 units, so
  // Chr($1F600) has 2.
  RunTable({
      {"Copy('abcdef', 0, 3)", "abc"},
      {"Copy('abcdef', 5)", "ef"},
      {"'[' + Copy('abcdef', 10) + ']'", "[]"},
      {"'[' + Copy('abcdef', 2, -1) + ']'", "[]"},
      {"Length(1234)", "4"},
      {"Low('abc')", "1"},
      {"High('abc')", "3"},
      {"UpCase('abc')", "ABC"},
      {"UpperCase('straße')", "STRASSE"},
      {"LowerCase('ÄÖÜ')", "äöü"},
      {"StringReplace('aXbxc', 'x', '-', False)", "aXb-c"},
      {"StringReplace('aXbxc', 'x', '-')", "aXb-c"},
      {"StringReplace('aXbxc', 'x', '-', True)", "a-b-c"},
      {"ReplaceText('aXbxc', 'x', '')", "abc"},
      {"'[' + StringOfChar('x', -5) + ']'", "[]"},
      {"StringOfChar('ab', 2)", "!StringOfChar: erstes Argument muss ein Zeichen sein."},
      {"Ord('')", "!Ord: leere Zeichenkette."},
      {"Ord(65)", "65"},
      {"Ord(True)", "1"},
      {"CompareStr('a', 'c')", "-2"},
      {"CompareText('ABC', 'abd')", "-1"},
      {"CompareStr('ab', 'abcd')", "-2"},
      {"SameText('Straße', 'STRAßE')", "True"},
      {"ContainsText('Hallo Welt', 'WELT')", "True"},
      {"ContainsStr('abc', '')", "False"},
      {"StartsText('ha', 'Hallo')", "True"},
      {"EndsText('WELT', 'hallo welt')", "True"},
      {"EndsStr('lt', 'Welt')", "True"},
      {"Pos('b', 'abcb', 3)", "4"},
      {"Pos('b', 'abcb', 9)", "0"},
      {"Pos('', 'abc')", "0"},
      {"Trim('  a b  ') + '|'", "a b|"},
      {"TrimLeft('  a ') + '|'", "a |"},
      {"QuotedStr('it''s')", "'it''s'"},
      {"LeftStr('abcdef', 2) + RightStr('abcdef', 2) + MidStr('abcdef', 3, 2)", "abefcd"},
      {"RightStr('abc', 10)", "abc"},
      {"ReverseString('abc')", "cba"},
      {"Length(Chr($1F600))", "2"},
      {"Chr(-1)", "!Argument außerhalb des gültigen Bereichs"},
      {"Assigned(0)", "True"},
  });
}

TEST(PsRuntime, CopyOfArrayAndArrayBounds) {
  TzefPascalScript e;
  // Array positions in Copy count from 0 whatever the declared bounds are: position 1 of
  // array[1..3] is a[2]. Five elements are asked for but two remain, 20 and 30, and the result
  // starts at 0. High of an empty array is -1.
  e.SetScriptText(
      u"var a: array[1..3] of Integer; b: array of Integer; c: array of Integer;\n"
      u"begin a[1] := 10; a[2] := 20; a[3] := 30; b := Copy(a, 1, 5);\n"
      u"WriteLn(Length(b), ' ', b[0], ' ', b[1], ' ', Low(b), ' ', High(c)); end.");
  ASSERT_TRUE(e.Run()) << e.LastError().FullMessage;
  ASSERT_EQ(e.Output.size(), 1u);
  EXPECT_EQ(Utf16ToUtf8(e.Output[0]), "2 20 30 0 -1");
}

TEST(PsRuntime, ConversionsAndNumbers) {
  // Parsing takes a comma or a point as the decimal mark but no thousands separator, while output
  // uses the comma. Round takes halves to the even neighbour (2.5 to 2, 3.5 to 4), whereas RoundTo
  // takes them away from zero (2.5 to 3, -2.5 to -3). Currency keeps four decimals, so 0.00015
  // becomes 0,0002. The width in IntToHex is a minimum: -1 still shows all 16 digits. Results that
  // do not fit the integer range are errors, not wrapped values.
  RunTable({
      {"FloatToStr(StrToFloat('1,5'))", "1,5"},
      {"FloatToStr(StrToFloat('1.5'))", "1,5"},
      {"FloatToStr(StrToFloat('  2,25 '))", "2,25"},
      {"StrToFloat('abc')", "!\"abc\" ist keine Zahl."},
      {"StrToFloat('1.234,5')", "!\"1.234,5\" ist keine Zahl."},
      {"FloatToStr(StrToFloatDef('abc', 2))", "2"},
      {"FloatToStr(StrToFloat('1,5E3'))", "1500"},
      {"CurrToStr(StrToCurr('12,345'))", "12,345"},
      {"CurrToStr(StrToCurr(' -922337203685477,5808 '))", "-922337203685477,5808"},
      {"CurrToStr(StrToCurr('1,00015E3'))", "1000,15"},
      {"CurrToStr(StrToCurr('0.00015'))", "0,0002"},
      {"StrToCurr('922337203685477,5808')", "!922337203685478 liegt außerhalb des Währungsbereichs."},
      {"StrToCurr('1.234,5')", "!\"1.234,5\" ist keine Zahl."},
      // Numbers in run-time messages take the decimal comma of the German texts.
      {"IntToStr(StrToCurr('-0,5'))", "!-0,5 ist keine Ganzzahl (Round/Trunc verwenden)."},
      {"IntToStr(-0.5)", "!-0,5 ist keine Ganzzahl (Round/Trunc verwenden)."},
      {"Round(-1.5e19)", "!Round: -1,5E19 liegt außerhalb des Ganzzahlbereichs."},
      {"IntToStr(-7)", "-7"},
      {"StrToIntDef(' $1F ', 0)", "31"},
      {"StrToIntDef('12a', -1)", "-1"},
      {"IntToHex(255, 4)", "00FF"},
      {"IntToHex(-1, 2)", "FFFFFFFFFFFFFFFF"},
      {"BoolToStr(True)", "-1"},
      {"BoolToStr(True, True)", "True"},
      {"StrToBool('fAlSe')", "False"},
      {"StrToBool('0,0')", "!'0,0' ist kein gültiger boolescher Wert"},
      {"StrToBool('2')", "True"},
      {"Round(2.5)", "2"},
      {"Round(3.5)", "4"},
      {"FloatToStr(RoundTo(2.5, 0))", "3"},
      {"FloatToStr(RoundTo(-2.5, 0))", "-3"},
      {"FloatToStr(RoundTo(1.005, 2))", "1,01"},
      {"FloatToStr(RoundTo(1234, -2))", "1200"},
      {"RoundTo(3e9, 0)", "!RoundTo: 3000000000 liegt außerhalb des 32-Bit-Bereichs."},
      {"FloatToStr(Min(3, 2.5))", "2,5"},
      {"Floor(-0.5)", "-1"},
      {"Ceil(-0.5)", "0"},
      {"Trunc(-1.7)", "-1"},
      {"FloatToStr(Frac(-1.25))", "-0,25"},
      {"Floor(1e10)", "!Floor: 10000000000 liegt außerhalb des 32-Bit-Bereichs."},
      {"Sqr(-3)", "9"},
      {"Abs(-5)", "5"},
      {"Odd(7)", "True"},
      {"Random(0)", "0"},
      {"Random(-3)", "0"},
      {"FloatToStr(1e20)", "1E20"},
  });
}

TEST(PsRuntime, RoundToKeepsCurrency) {
  TzefPascalScript e;
  e.SetScriptText(u"var c: Currency; begin c := 1.2345; c := RoundTo(c, 2); WriteLn(CurrToStr(c)); end.");
  e.RegisterFunction(u"KindOf", 1, 1, [](const std::vector<TzpsValue>& a) {
    return TzpsValue::FromInt(a[0].Kind);
  });
  ASSERT_TRUE(e.Run()) << e.LastError().FullMessage;
  EXPECT_EQ(Utf16ToUtf8(e.Output[0]), "1,23");
  TzpsValue r = TzpsValue::Null();
  // The result is a Variant so that the kind RoundTo returned reaches the test unconverted. The
  // new text is called straight away, without a Run before it.
  e.SetScriptText(u"function F: Variant; begin Result := RoundTo(StrToCurr('2,5'), 0); end; begin end.");
  ASSERT_TRUE(e.TryCall(u"F", {}, r)) << e.LastError().FullMessage;
  EXPECT_EQ(r.Kind, zkCurr);
  // Currency is held in ten-thousandths: 2,5 rounds to 3, stored as 30000.
  EXPECT_EQ(r.C, 30000);
}

TEST(PsRuntime, FormatAndPictures) {
  // Nine characters cover "!Format: ", so the case checks that %s refuses an integer but leaves
  // the wording open. %d is less strict and takes True as 1.
  EXPECT_EQ(Eval("Format('%s', [1])").substr(0, 9), "!Format: ");
  // A picture has up to three sections, for positive, negative and zero values. The negative one
  // gets the number without its sign, so -3 prints as (3,00). A # prints nothing for a digit that
  // is not needed, and the comma goes with it: 0.## turns 2 into "2".
  RunTable({
      {"Format('%d items', [3])", "3 items"},
      {"Format('%d', 3)", "!Format: zweites Argument muss ein Array sein, z. B. Format('%d', [X])."},
      {"Format('%.2f|%5d|%-4s|', [3.14159, 42, 'ab'])", "3,14|   42|ab  |"},
      {"Format('%n', [1234567.891])", "1.234.567,89"},
      {"Format('%m', [StrToCurr('-1234,5')])", "-1.234,50 €"},
      {"Format('%x %d', [255, True])", "FF 1"},
      {"FormatFloat('#,##0.00', 1234.5)", "1.234,50"},
      {"FormatFloat('0.00', 1.5)", "1,50"},
      {"FormatFloat('0.##', 2)", "2"},
      {"FormatFloat('000', 7)", "007"},
      {"FormatFloat('0.00;(0.00);\"null\"', -3)", "(3,00)"},
      {"FormatFloat('0.00;(0.00);\"null\"', 0)", "null"},
      {"FormatFloat('0.00E+00', 12345)", "1,23E+04"},
      {"FormatFloat('\"EUR \"#,##0', 1234567)", "EUR 1.234.567"},
      {"FormatCurr('#,##0.00 €', StrToCurr('1234,5'))", "1.234,50 €"},
  });
}

TEST(PsRuntime, Dates) {
  // In a picture mm means minutes after an hour and months elsewhere. Adding months or years keeps
  // to the last valid day: 31 January plus one month is 28 February. DaysBetween counts full 24
  // hours, so 20:00 to 01:00 the next day is 0, and the order of its arguments does not matter.
  // DateTimeToStr leaves out the time at midnight.
  RunTable({
      {"DateToStr(EncodeDate(2026, 1, 5))", "05.01.2026"},
      {"FormatDateTime('dddd, d. mmmm yyyy', EncodeDate(2026, 1, 5))", "Montag, 5. Januar 2026"},
      {"FormatDateTime('ddd dd.mm.yy hh:nn:ss.zzz', EncodeDate(2026, 3, 1) + EncodeTime(7, 8, 9, 10))",
       "So 01.03.26 07:08:09.010"},
      {"FormatDateTime('mmm h:mm am/pm', EncodeDate(2026, 3, 1) + EncodeTime(13, 5, 0))", "Mär 1:05 pm"},
      {"FormatDateTime('\"am\" dd/mm', EncodeDate(2026, 3, 1))", "am 01.03"},
      {"DayOfWeek(EncodeDate(2026, 3, 1))", "1"},
      {"DateToStr(IncMonth(EncodeDate(2026, 1, 31), 1))", "28.02.2026"},
      {"DateToStr(IncYear(EncodeDate(2024, 2, 29)))", "28.02.2025"},
      {"DateToStr(IncDay(EncodeDate(2026, 12, 31)))", "01.01.2027"},
      {"DateTimeToStr(EncodeDate(2026, 1, 5))", "05.01.2026"},
      {"DateTimeToStr(EncodeDate(2026, 1, 5) + EncodeTime(10, 30, 0))", "05.01.2026 10:30:00"},
      {"DaysBetween(EncodeDate(2026, 1, 5) + EncodeTime(20, 0, 0), EncodeDate(2026, 1, 6) + EncodeTime(1, 0, 0))", "0"},
      {"DaysBetween(EncodeDate(2026, 1, 6), EncodeDate(2026, 1, 1))", "5"},
      {"DateTimeToStr(EndOfTheMonth(EncodeDate(2024, 2, 10)))", "29.02.2024 23:59:59"},
      {"DateToStr(StartOfTheMonth(EncodeDate(2024, 2, 10)))", "01.02.2024"},
      {"YearOf(StrToDate('24.12.2025')) * 10000 + MonthOf(StrToDate('24.12.2025')) * 100 + DayOf(StrToDate('24.12.2025'))",
       "20251224"},
      {"DateTimeToStr(StrToDateTime('1.2.26 8:05'))", "01.02.2026 08:05:00"},
      {"StrToDate('31.02.2026')", "!'31.02.2026' ist kein gültiges Datum"},
      {"EncodeDate(2026, 13, 1)", "!Ungültiges Argument für Datumscodierung"},
      {"HourOf(EncodeTime(23, 59, 59)) + MinuteOf(EncodeTime(1, 2, 3)) + SecondOf(EncodeTime(1, 2, 3))", "28"},
  });
}

TEST(PsRuntime, FormatSettingsAreReadAtEveryCall) {
  TzefPascalScript e;
  e.SetScriptText(u"begin WriteLn(FloatToStr(1.5)); end.");
  ASSERT_TRUE(e.Run());
  // The script text is not set again, so the changed output shows that the settings are looked up
  // while the script runs and not fixed beforehand.
  e.FormatSettings = TFormatSettings::Invariant();
  ASSERT_TRUE(e.Run());
  // Output grows over both runs; Run does not empty it.
  ASSERT_EQ(e.Output.size(), 2u);
  EXPECT_EQ(e.Output[0], u"1,5");
  EXPECT_EQ(e.Output[1], u"1.5");
}

TEST(PsRuntime, HostileInputStaysBounded) {
  EXPECT_EQ(Eval("Length(StringOfChar('x', 2147483647))").substr(0, 15), "!Speicherlimit ");
  // The * takes its width from the arguments, and a huge one is cut to 1000000 instead of failing.
  EXPECT_EQ(Eval("Length(Format('%*d', [2147483647, 1]))"), "1000000");
  EXPECT_EQ(Eval("Format('[%*d]', [3, 7])"), "[  7]");
  // Ten thousand arguments.
  std::string args;
  for (int i = 0; i < 10000; ++i) args += (i ? ",1" : "1");
  // Arguments beyond the two that the format uses are ignored, so the text is "11". The message
  // after << is evaluated just when the check fails.
  EXPECT_EQ(Eval("Length(Format('%d%d', [" + args + "]))"), "2") << Eval("Format('%d%d', [" + args + "])").substr(0, 200);
  // A 1 MB picture or date text is refused or read in one pass, never blown up.
  auto withBig = [](const char16_t* expr) {
    TzefPascalScript e;
    e.RegisterConstant(u"Big", TzpsValue::FromString(std::u16string(1 << 20, u'#')));
    e.SetScriptText(std::u16string(u"begin WriteLn(") + expr + u"); end.");
    return e.Run() ? Utf16ToUtf8(e.Output[0]) : "!" + e.LastError().Message;
  };
  EXPECT_EQ(withBig(u"FormatFloat(Big, 5)"), "!Formatstring zu lang");
  // 900000 characters are below the length limit that the whole constant exceeds. All those #
  // print a single digit, 5, since the others are not needed.
  EXPECT_EQ(withBig(u"Length(FormatFloat(Copy(Big, 1, 900000), 5))"), "1");
  EXPECT_EQ(withBig(u"Length(FormatDateTime(Copy(Big, 1, 900000), 0))"), "900000");
  EXPECT_EQ(withBig(u"StrToDateTime(Big)").substr(0, 10), "!'########");
  // The d's are read in 150000 groups of six, the long date. Day 0 is "Samstag, 30. Dezember 1899"
  // with 26 characters, and 150000 * 26 = 3900000.
  EXPECT_EQ(withBig(u"Length(FormatDateTime(StringReplace(Copy(Big, 1, 900000), '#', 'd'), 0))"), "3900000");
}

}  // namespace zefPascalScript_Runtime_test
