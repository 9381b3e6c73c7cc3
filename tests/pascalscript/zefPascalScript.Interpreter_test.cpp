/*
 * Runs small Pascal programs through the interpreter and compares what they print, or the error
 * with its position and call stack. The tables cover operators, statements and limits; each
 * program gets its own TzpsTestRun, so no state passes from one to the next. Other tests drive the
 * interpreter directly, from Compile to RunMain and on to Call, GetGlobal or SetGlobal, and set
 * its limits and callbacks. The last test runs whole programs from corpus files with a few library
 * routines added.
 */
#include "pascalscript/zefPascalScript.Interpreter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "zefPascalScript.TestHost.h"

namespace {

// Expected holds the printed text, with a bar after each Print, followed by an exclamation mark
// and the message if the run ends in an error.
struct TCase {
  const char16_t* Src;
  const char* Expected;
};

std::string RunMain(const std::u16string& body) {
  TzpsTestRun run;
  return run.Run(body);
}

void RunTable(const std::vector<TCase>& cases) {
  for (const TCase& c : cases) EXPECT_EQ(RunMain(c.Src), c.Expected) << U8(c.Src);
}

// The expression starts at column 38, so 5 - 'a' reports its operator at 40. Commas inside e
// become further Print arguments, which come out separated by spaces.
std::u16string Expr(const char16_t* e) { return std::u16string(u"var a: Integer; begin a := -1; Print(") + e + u") end."; }

// Division truncates toward zero: -7 div 2 is -3, remainder -1. Integers wrap at 64 bits, and the
// smallest one div -1 gives itself, a case that is undefined in plain C++ division. shr fills with
// zeros, so -1 shr 60 is 15, and a shift by 64 acts like a shift by 0. Currency keeps four
// decimals and rounds exact halves to the even digit: 0.0001 * 0.5 becomes 0, 0.0001 * 1.5 becomes
// 0.0002.
TEST(ZpsInterpreter, Operators) {
  // Ranges in array literals are bounded: 100001 elements pass, while 0..100001 has one more and
  // is refused. A reversed range is empty. The range ending at the largest integer must give 2
  // elements without its counter overflowing.
  struct {
    const char16_t* E;
    const char* Expected;
  } cases[] = {
      {u"'Summe: ' + 5", "!Zeile 1, Spalte 48: Operator + passt nicht zu String und Integer (Zahl mit IntToStr/FloatToStr umwandeln)."},
      {u"5 - 'a'", "!Zeile 1, Spalte 40: Operator - passt nicht zu Integer und String."},
      {u"'a' + 'b'", "ab|"},
      {u"7 div 2, -7 div 2, -7 mod 2, 7 / 2, 6 / 3", "3 -3 -1 3.5 2|"},
      {u"5 div 0", "!Zeile 1, Spalte 40: Division durch null."},
      {u"5 mod 0", "!Zeile 1, Spalte 40: Division durch null."},
      {u"5 / 0", "!Zeile 1, Spalte 40: Division durch null."},
      {u"1.5 div 1", "!Zeile 1, Spalte 42: Operator div passt nicht zu Double und Integer."},
      {u"True + 1", "2|"},
      {u"-True", "!Zeile 1, Spalte 38: Vorzeichen bei Boolean nicht möglich."},
      {u"Currency(10) / Currency(3), Currency(1.5) * Currency(1.5)", "3.3333 2.25|"},
      {u"Currency(0.0001) * Currency(0.5), Currency(0.0001) * Currency(1.5)", "0 0.0002|"},
      {u"a shr 60, 1 shl 64, 9223372036854775807 + 1", "15 1 -9223372036854775808|"},
      {u"(-9223372036854775807 - 1) div -1, (-9223372036854775807 - 1) mod -1", "-9223372036854775808 0|"},
      {u"6 and 3, 6 or 3, 6 xor 3, not 0, True xor False", "2 7 5 -1 True|"},
      {u"'ell' in 'Hello', '' in 'Hello', 3 in [1..5], 'x' in ['a'..'z'], 2 in [1, 5..9]", "True False True True False|"},
      {u"3 in 5", "!Zeile 1, Spalte 40: Operator in passt nicht zu Integer und Integer."},
      {u"1 = '1', 1 < '2', [1, 2] + [3] = [1, 2, 3]", "False True False|"},
      {u"Length([1..100001]), Length([5..1]), Length([9223372036854775806..9223372036854775807])", "100001 0 2|"},
      {u"[0..100001]", "!Zeile 1, Spalte 38: Bereich im Array-Literal zu groß."},
      {u"nil is TObject", "False|"},
      {u"Integer('A'), Integer('42'), Integer(2.9), Integer(-2.9), Char(65), String(5)", "65 42 2 -2 A 5|"},
      {u"1 + 2.5, 2 * Currency(1.25), Currency(1) + 0.5", "3.5 2.5 1.5|"},
  };
  for (const auto& c : cases) {
    TzpsTestRun run;
    EXPECT_EQ(run.Run(Expr(c.E)), c.Expected) << U8(c.E);
  }
}

// Crash prints when it runs, so the output shows whether the right side was evaluated. With an
// integer on the left, and works on bits and needs both sides: True becomes 1, and 5 and 1 is 1.
TEST(ZpsInterpreter, ShortCircuitAndIntegerAnd) {
  RunTable({
      {u"function Crash: Boolean; begin Print('crash'); Result := True end;\n"
       u"begin Print(False and Crash()); Print(True or Crash()); Print(5 and Integer(Crash())) end.",
       "False|True|crash|1|"},
  });
}

TEST(ZpsInterpreter, Statements) {
  // Records are copied on assignment, so changing p.x leaves q.x at 0; dynamic arrays are shared,
  // so SetLength on a also shows in b. Delete with a start outside the string changes nothing, and
  // Insert past the end appends. A var argument such as a[2] is looked up again when the parameter
  // is written: P first empties the array, so the error falls on x := 1 and not on the call.
  RunTable({
      {u"var c: Char; i: Integer; begin for c := 'a' to 'e' do Print(c); for i := 5 downto 1 do ; Print(i) end.",
       "a|b|c|d|e|1|"},
      {u"var i: Integer; begin i := 7; for i := 1 to 0 do Print('x'); Print(i) end.", "7|"},
      {u"var s, x: Variant; begin for x in 'abc' do Print(x); s := ''; for x in [1, 2, 3] do s := s + IntToStr(x); Print(s) end.",
       "a|b|c|123|"},
      {u"var c: Variant; begin for c := '' to 'b' do ; end.", "!Zeile 1, Spalte 23: Leere Zeichenkette als Grenze einer for-Schleife."},
      {u"begin case 5 of 1..3: Print('a'); 4, 5: Print('b') end; case 'b' of 'a'..'c': Print('r') else Print('e') end end.",
       "b|r|"},
      {u"procedure P; begin try Exit finally Print('f') end; Print('nie') end; begin P end.", "f|"},
      {u"var i: Integer; begin for i := 1 to 3 do try finally break end; Print(i) end.", "1|"},
      {u"var x, s, k: Variant; begin try x := 1 div 0 except on E: Exception do begin s := E.Message; k := E.ExceptionClass end end;"
       u" Print(s, k) end.",
       "Division durch null. EzpsRuntimeError|"},
      {u"var s, k, m: Variant; begin try raise Exception.Create('Fehler') except on E: Exception do begin s := E.Message;"
       u" k := E.ExceptionClass; m := ExceptionMessage end end; Print(s, k, m, ExceptionMessage) end.",
       "Fehler Exception Fehler |"},
      {u"begin raise end.", "!Zeile 1, Spalte 7: raise ohne Ausdruck ist nur in einem except-Block möglich."},
      {u"begin try raise Exception.CreateFmt('Wert %d', [5]) except\n raise end end.", "!Zeile 2, Spalte 2: Wert 5"},
      {u"begin try raise Exception.Create(42) except Print(ExceptionMessage) end end.", "42|"},
      {u"var keep: Variant; begin try raise Exception.Create('x') except on E: Exception do keep := E end; Print(keep.Message) end.",
       "x|"},
      {u"var s: string; a: array of string; begin s := 'abc'; s[2] := 'X'; Print(s); Print(s[1][1]);"
       u" SetLength(a, 1); a[0] := 'abc'; a[0][2] := 'X'; Print(a[0]) end.",
       "aXc|a|aXc|"},
      {u"var s: string; begin s := 'abc'; s[4] := 'X' end.", "!Zeile 1, Spalte 34: Stringindex 4 außerhalb von 1..3."},
      {u"var s: string; begin s := 'abc'; s[1] := 'XY' end.",
       "!Zeile 1, Spalte 34: Einem String-Element kann nur ein Zeichen zugewiesen werden."},
      {u"var s: string; begin s := 'abc'; s[1][1] := 'X' end.", "!Zeile 1, Spalte 34: Zu viele Indizes für einen String."},
      {u"var a: array of string; begin SetLength(a, 1); a[0] := 'abc'; a[0][5] := 'X' end.",
       "!Zeile 1, Spalte 63: Stringindex 5 außerhalb von 1..3."},
      {u"type TPoint = record x, y: Integer end; var p, q: TPoint;\n"
       u"function GetPoint: TPoint; begin end;\n"
       u"begin q := p; p.x := 5; Print(p.x, q.x); GetPoint().x := 5 end.",
       "5 0|!Zeile 3, Spalte 42: Feld x eines Zwischenergebnisses kann nicht geändert werden."},
      {u"type TPoint = record x, y: Integer end; var p: TPoint; begin Print(p.z) end.",
       "!Zeile 1, Spalte 69: Record TPoint hat kein Feld z."},
      {u"var i, f: Double; c: Variant; j: Integer; begin Inc(i); Print(i); c := 'a'; Inc(c, 2); Print(c); j := 10; Dec(j, 3); Print(j) end.",
       "!Zeile 1, Spalte 52: Inc/Dec: Ganzzahl erwartet."},
      {u"var i, c: Variant; begin Inc(i); Print(i); c := 'a'; Inc(c, 2); Print(c); Dec(i, 3); Print(i) end.", "1|c|-2|"},
      {u"var a, b: array of Integer; s: string; begin SetLength(a, 1); b := a; SetLength(a, 3); Print(Length(b));"
       u" s := 'abcd'; SetLength(s, 2); Print(s) end.",
       "3|ab|"},
      {u"var s: string; begin s := 'abcd'; Delete(s, 2, 10); Print(s); s := 'abcd'; Delete(s, 0, 1); Delete(s, 5, 1); Print(s);"
       u" Insert('X', s, 1); Print(s); Insert('X', s, 99); Print(s) end.",
       "a|abcd|Xabcd|XabcdX|"},
      {u"procedure P(var x: Integer); begin x := 9 end;\n"
       u"type TR = record v: Integer end; var a: array of Integer; r: TR;\n"
       u"begin SetLength(a, 2); P(a[1]); P(r.v); Print(a[1], r.v) end.",
       "9 9|"},
      {u"var a: array of Integer; procedure P(var x: Integer); begin SetLength(a, 0); x := 1 end;\n"
       u"begin SetLength(a, 3); P(a[2]) end.",
       "!Zeile 1, Spalte 78: Arrayindex 2 außerhalb des Bereichs 0..-1."},
  });
}

TEST(ZpsInterpreter, StepsDepthAndStop) {
  {
    TzpsTestRun run;
    // Six assignments against a limit of 5: the sixth is counted and then refused, so the error
    // has its position and Steps ends at 6.
    run.Compile(u"var i: Integer; begin i := 1; i := 2; i := 3; i := 4; i := 5;\ni := 6 end.");
    run.Interp->MaxSteps = 5;
    try {
      run.Interp->RunMain();
      FAIL();
    } catch (const EzpsAbort& e) {
      EXPECT_EQ(e.Message(), "Zeile 2, Spalte 1: Schrittlimit von 5 überschritten (Endlosschleife?).");
    }
    EXPECT_EQ(run.Interp->Steps(), 6);
  }
  {
    TzpsTestRun run;
    // Steps covers more than the simple statements: i starts at 0 and three passes run two of them
    // each, yet the total is 11. A change in what loops are charged shows up here.
    run.Compile(u"var i: Integer; begin while i < 3 do begin i := i + 1; Print(i) end; for i := 1 to 0 do ; end.");
    run.Interp->RunMain();
    EXPECT_EQ(run.Interp->Steps(), 11);
  }
  {
    TzpsTestRun run;
    // R calls itself without end. The except block must not catch the abort, or its text would
    // appear in Out.
    run.Compile(u"procedure R; begin R end; begin try R except Print('gefangen') end end.");
    run.Interp->MaxDepth = 3;
    try {
      run.Interp->RunMain();
      FAIL();
    } catch (const EzpsAbort& e) {
      EXPECT_EQ(e.RawMessage(), "Aufruftiefe 3 überschritten (Rekursion ohne Ende?).");
      EXPECT_EQ(e.CallStack(), "R (Zeile 1) <- R (Zeile 1) <- R (Zeile 1) <- Hauptprogramm (Zeile 1)");
    }
    EXPECT_EQ(run.Out, "");
  }
  {
    TzpsTestRun run;
    run.Compile(u"begin while true do ; end.");
    // 0 turns the step limit off, so the loop can end through Stop alone.
    run.Interp->MaxSteps = 0;
    run.Interp->OnStep = [](TzpsInterpreter& it, int32_t) {
      if (it.Steps() == 100000) it.Stop();
    };
    try {
      run.Interp->RunMain();
      FAIL();
    } catch (const EzpsAbort& e) {
      EXPECT_EQ(e.RawMessage(), "Ausführung abgebrochen.");
    }
    // Stop takes effect at the following step: requested at 100000, it ends the run with the count
    // at 100001.
    EXPECT_EQ(run.Interp->Steps(), 100001);
  }
}

TEST(ZpsInterpreter, CallStackAndHostCalls) {
  TzpsTestRun run;
  run.Compile(
      u"var g: Integer = 4;\n"
      u"function Teile(x: Integer): Integer; begin\n"
      u"  Result := 10 div x end;\n"
      u"function Berechne(x: Integer): Integer; begin\n"
      u"  Result := Teile(x) end;\n"
      u"function Mitte(x: Integer): Integer; begin Result := Berechne(x) end;\n"
      u"begin\n"
      u"  Print(Mitte(0)) end.");
  try {
    run.Interp->RunMain();
    FAIL();
  } catch (const EzpsRuntimeError& e) {
    EXPECT_EQ(e.Message(), "Zeile 3, Spalte 16: Division durch null.");
    EXPECT_EQ(e.CallStack(), "Teile (Zeile 3) <- Berechne (Zeile 5) <- Mitte (Zeile 6) <- Hauptprogramm (Zeile 8)");
  }
  // A failed run leaves the interpreter usable, and routine names match in any letter case. 10 div
  // 5 is 2.
  EXPECT_EQ(run.Interp->Call(u"BERECHNE", {TzpsValue::FromInt(5)}).AsInt(), 2);
  try {
    run.Interp->Call(u"Teile", {});
    FAIL();
  } catch (const EzpsRuntimeError& e) {
    EXPECT_EQ(e.Message(), "Teile erwartet 1 Argument(e), übergeben: 0.");
  }
  try {
    run.Interp->Call(u"Fehlt", {});
    FAIL();
  } catch (const EzpsRuntimeError& e) {
    EXPECT_EQ(e.Message(), "Das Skript enthält keine Routine Fehlt.");
  }
  TzpsValue v;
  EXPECT_TRUE(run.Interp->GetGlobal(u"G", v));
  EXPECT_EQ(v.AsInt(), 4);
  // The value is converted to the declared type, so the text 12 reads back as zkInt.
  EXPECT_TRUE(run.Interp->SetGlobal(u"g", TzpsValue::FromString(u"12")));
  EXPECT_TRUE(run.Interp->GetGlobal(u"g", v));
  EXPECT_EQ(v.Kind, zkInt);
  TzpsTestRun fresh;
  fresh.Compile(u"var g: Integer; begin end.");
  // Globals do not exist until Initialize creates them, so even a declared name is not found
  // before it.
  EXPECT_FALSE(fresh.Interp->GetGlobal(u"g", v));
  fresh.Interp->Initialize();
  EXPECT_TRUE(fresh.Interp->GetGlobal(u"G", v));
}

TEST(ZpsInterpreter, GlobalsAndHandlerSlots) {
  TzpsTestRun run;
  // Initialisers run in order of declaration: a is already 2 when b is computed, so the divisor is
  // 0. With a still at 0 it would be -2 and no error would come. After the failure a can still be
  // read.
  run.Compile(u"var a: Integer = 2;\n  b: Integer = 10 div (a - 2);\nbegin end.");
  try {
    run.Interp->RunMain();
    FAIL();
  } catch (const EzpsRuntimeError& e) {
    EXPECT_EQ(e.Message(), "Zeile 2, Spalte 19: Division durch null.");
  }
  TzpsValue v;
  EXPECT_TRUE(run.Interp->GetGlobal(u"a", v));
  TzpsTestRun handler;
  handler.Compile(u"var s: string; begin try raise Exception.Create('x') except on Err: Exception do s := Err.Message end end.");
  handler.Interp->RunMain();
  // The handler variable can be looked up like a global but is null after the handler, while the
  // message copied to s remains.
  EXPECT_TRUE(handler.Interp->GetGlobal(u"err", v));
  EXPECT_TRUE(v.IsNull());
  EXPECT_TRUE(handler.Interp->GetGlobal(u"S", v));
  EXPECT_EQ(U8(v.S), "x");
}

TEST(ZpsInterpreter, Breakpoints) {
  TzpsTestRun run;
  run.Compile(u"var i: Integer;\nbegin\n  i := 1; i := 2;\n  i := 3\nend.");
  std::vector<std::string> seen;
  run.Interp->Breakpoints = {3};
  run.Interp->OnBreak = [&](TzpsInterpreter& it, int32_t line) {
    std::string vars;
    for (const auto& s : it.CurrentVariables()) vars += U8(s);
    seen.push_back(std::to_string(line) + ":" + vars);
  };
  run.Interp->RunMain();
  EXPECT_EQ(seen, (std::vector<std::string>{"3:i=0", "3:i=1"}));
}

// The memory a script may hold is bounded, and an exhausted budget cannot be caught.
TEST(ZpsInterpreter, MemoryAndNestingLimits) {
  // Doubling 'x' twenty times gives 1048576 characters, 2 MiB at two bytes each, so a hundred live
  // copies exceed 16 MiB, while reassigning one s of 2097152 characters stays below it. In 32
  // bits, 4294967297 and -4294967295 both wrap to 1, and 4294967296 and 65536 * 65536 to 0, so a
  // truncating conversion would accept them as small values.
  struct {
    const char16_t* Src;
    const char* Expected;
  } cases[] = {
      {u"var a: array of Integer; begin try SetLength(a, 2147483647) except Print('x') end end.",
       "!Zeile 1, Spalte 45: Speicherlimit von 16777216 Bytes überschritten."},
      {u"var s: string; begin s := 'x'; try while true do s := s + s except Print('x') end end.",
       "!Zeile 1, Spalte 57: Speicherlimit von 16777216 Bytes überschritten."},
      {u"var a: array of array of Integer; i: Integer;\n"
       u"begin SetLength(a, 1000); for i := 0 to 999 do SetLength(a[i], 1000) end.",
       "!Zeile 2, Spalte 57: Speicherlimit von 16777216 Bytes überschritten."},
      {u"var a: array[0..10000000] of Integer; begin end.", "!Speicherlimit von 16777216 Bytes überschritten."},
      // Strings kept alive count, though a copy is made without a charge, also inside records
      // held by an array; a string that is replaced gives its share back.
      {u"var s: string; a: array of string; i: Integer;\n"
       u"begin s := 'x'; for i := 1 to 20 do s := s + s; SetLength(a, 100); for i := 0 to 99 do a[i] := s end.",
       "!Zeile 2, Spalte 68: Speicherlimit von 16777216 Bytes überschritten."},
      {u"type TR = record S: string; end; var s: string; a: array of TR; r: TR; i: Integer;\n"
       u"begin s := 'x'; for i := 1 to 20 do s := s + s; SetLength(a, 100);\n"
       u"for i := 0 to 99 do begin r.S := s; a[i] := r end end.",
       "!Zeile 3, Spalte 1: Speicherlimit von 16777216 Bytes überschritten."},
      {u"var s, t: string; i: Integer;\n"
       u"begin t := 'x'; for i := 1 to 20 do t := t + t; for i := 1 to 100 do s := t + t; Print(Length(s)) end.",
       "2097152|"},
      // Lengths at the 32-bit wrap points never come out as the small length they wrap to.
      {u"var a: array of Integer; begin SetLength(a, 2147483648) end.", "!Zeile 1, Spalte 41: Speicherlimit von 16777216 Bytes überschritten."},
      {u"var a: array of Integer; begin SetLength(a, 4294967297) end.", "!Zeile 1, Spalte 41: Speicherlimit von 16777216 Bytes überschritten."},
      {u"var a: array of Integer; begin try SetLength(a, -4294967295) except Print('n') end; Print(Length(a)) end.", "n|0|"},
      {u"var s: string; begin SetLength(s, 4294967297) end.", "!Zeile 1, Spalte 31: Speicherlimit von 16777216 Bytes überschritten."},
      {u"var a: array of array of Integer; begin SetLength(a, 65536); SetLength(a[0], 65536);"
       u" SetLength(a[1], 65536) end.", "!Zeile 1, Spalte 95: Speicherlimit von 16777216 Bytes überschritten."},
      {u"var a: array[0..65535] of array[0..65535] of Integer; begin end.", "?Zeile 1, Spalte 8: Statisches Array zu groß."},
      {u"var a: array[0..4294967295] of Byte; begin end.", "?Zeile 1, Spalte 8: Statisches Array zu groß."},
      {u"var a: array[-2147483648..2147483647] of Byte; begin end.", "?Zeile 1, Spalte 8: Statisches Array zu groß."},
      {u"var a: array of Integer; begin SetLength(a, 1); try a[4294967296] := 5 except Print('i') end;"
       u" Print(a[0]) end.", "i|0|"},
  };
  for (const auto& c : cases) {
    TzpsTestRun run;
    std::string result;
    try {
      // Compile is inside the try because some rows are refused there and marked with a question
      // mark. An abort during the run is appended to whatever was printed before it.
      run.Compile(c.Src);
      run.Interp->MaxBytes = 16 << 20;
      run.Interp->RunMain();
      result = run.Out;
    } catch (const EzpsAbort& e) {
      result = run.Out + "!" + e.Message();
    } catch (const EzpsCompileError& e) {
      result = "?" + e.Message();
    }
    EXPECT_EQ(result, c.Expected) << U8(c.Src);
  }
  // 100,000 nested script calls end in the nesting limit, not in a crashed stack.
  TzpsTestRun run;
  run.Compile(u"function R(n: Integer): Integer; begin if n = 0 then Result := 0 else Result := R(n - 1) + 1 end;\n"
              u"begin Print(R(100000)) end.");
  // Set above the number of nested calls R needs, so the depth limit cannot trigger first and the
  // check on stack space has to.
  run.Interp->MaxDepth = 200000;
  try {
    run.Interp->RunMain();
    FAIL();
  } catch (const EzpsAbort& e) {
    EXPECT_EQ(e.RawMessage(), "Verschachtelung zu tief (Stapelspeicher erschöpft).");
  }
  run.Out.clear();
  EXPECT_EQ(run.Interp->Call(u"R", {TzpsValue::FromInt(50)}).AsInt(), 50);
}

}  // namespace

namespace {

// Corpus programs that need only a few library routines run to the output Free
// Pascal gives for them (its English division message put into ours).
TEST(ZpsInterpreter, CorpusProgramsMatchFreePascal) {
  struct {
    const char* File;
    const char* Expected;
  } cases[] = {
      {"control_flow", "n=16\nn=-4\ngroß\nneun\nmittel\nklein null\nblau 0\n012\n"},
      {"exceptions", "abc:eins\nFehler: Division durch null.\n0\nweiter\naussen\nWert 5\n"},
      {"integers", "-2\n1\n-3\n255\n240\n240\n9223372036854775807\n21\n1\n4\n9\n3 7\n"},
      {"records_arrays", "1,10\ndiag7\n12 4\n21 1 3\n"},
  };
  for (const auto& c : cases) {
    std::ifstream in(std::string(ZEF_SOURCE_DIR) + "/tests/pascalscript/corpus/" + c.File + ".pas", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    TzpsTestRun run;
    std::string out;
    using TArgs = const std::vector<TzpsValue>&;
    // WriteLn gathers its lines in out, apart from the text of Print. The routines are added
    // before Run because the source that uses them is compiled and run there.
    run.Std.AddFunction(u"WriteLn", 0, -1, [&](TArgs a) {
      for (const auto& v : a) out += U8(v.AsString());
      out += "\n";
      return TzpsValue::Null();
    }, true);
    run.Std.AddFunction(u"Ord", 1, 1, [](TArgs a) {
      return TzpsValue::FromInt(a[0].Kind == zkString && a[0].S.size() == 1 ? a[0].S[0] : a[0].AsInt());
    });
    run.Std.AddFunction(u"Abs", 1, 1, [](TArgs a) { return TzpsValue::FromInt(std::abs(a[0].AsInt())); });
    run.Std.AddFunction(u"Max", 2, 2, [](TArgs a) { return TzpsValue::FromInt(std::max(a[0].AsInt(), a[1].AsInt())); });
    run.Std.AddFunction(u"Low", 1, 1, [](TArgs a) { return TzpsValue::FromInt(a[0].Kind == zkArray ? a[0].Array()->GetLow() : 1); });
    // The upper bound is low + count - 1: for array[3..5] that is 3 + 3 - 1 = 5, and an empty
    // array gives one less than its low bound. Strings count from 1, so their length is the bound.
    run.Std.AddFunction(u"High", 1, 1, [](TArgs a) {
      return TzpsValue::FromInt(a[0].Kind == zkArray ? a[0].Array()->GetLow() + a[0].Array()->GetCount() - 1
                                                     : static_cast<int64_t>(a[0].S.size()));
    });
    // The join takes out by reference and reads it after Run has filled it. An error text from Run
    // would stand in front and fail the comparison.
    EXPECT_EQ(run.Run(Utf8ToUtf16(ss.str())) + out, std::string(c.Expected) ) << c.File;
  }
}

}  // namespace
