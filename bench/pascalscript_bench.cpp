// Lexing and parsing a generated 50,000-line report script; running small scripts
// in steps per second.
#include <benchmark/benchmark.h>

#include <string>

#include "pascalscript/zefPascalScript.Engine.h"
#include "pascalscript/zefPascalScript.Compiler.h"
#include "pascalscript/zefPascalScript.Interpreter.h"
#include "pascalscript/zefPascalScript.Parser.h"

namespace {

// Routines of about 25 lines each with declarations, loops, case, try and expressions.
const std::u16string& Script() {
  // Built on first use and kept for the whole run, so the lexer and parser benchmarks measure the
  // same text.
  static const std::u16string script = [] {
    std::u16string s = u"program Bench;\nuses SysUtils;\ntype\n  TPoint = record x, y: Integer; end;\n"
                       u"  TList = array of Double;\nconst Faktor = 1.19;\nvar Summe: Currency;\n";
    // The header above has 7 lines and each routine adds 25. The loop therefore stops after 2,000
    // routines, R0 to R1999, at 50,007 lines, and the main block brings the total to 50,010.
    int lines = 7;
    for (int i = 0; lines < 49990; ++i) {
      std::u16string n = u"R";
      std::string id = std::to_string(i);
      // The digits are plain ASCII, so widening them one by one gives valid UTF-16. The number
      // also keeps the function names distinct.
      n += std::u16string(id.begin(), id.end());
      s += u"function " + n + u"(const Text: string; var p: TPoint; Anzahl: Integer = 3): Double;\n"
           u"var i, j: Integer; Liste: TList; { Hilfswerte }\n"
           u"begin\n"
           u"  Result := 0.0;\n"
           u"  SetLength(Liste, Anzahl + 1);\n"
           u"  for i := 0 to High(Liste) do\n"
           u"  begin\n"
           u"    Liste[i] := (i * Faktor + p.x) / (p.y + 1) - Length(Text);\n"
           u"    if (Liste[i] > 10) and not (i in [2, 4..6]) then\n"
           u"      Result := Result + Liste[i] * 2\n"
           u"    else\n"
           u"      Result := Result - Liste[i] div 3 mod 7;\n"
           u"  end;\n"
           u"  case Anzahl of\n"
           u"    0: Exit(-1);\n"
           u"    1, 2: p.x := p.x shl 1;\n"
           u"  else\n"
           u"    p.y := Round(Result) xor $FF;\n"
           u"  end;\n"
           u"  try\n"
           u"    WriteLn(Format('Wert %d: %s', [Anzahl, 'Größe ''' + Text + '''']));\n"
           u"  except\n"
           u"    on E: Exception do WriteLn(E.Message);\n"
           u"  end;\n"
           u"end; // Ende\n";
      // Must equal the number of line ends in the routine text above, or the script drifts away
      // from the 50,000 lines that the rate counters assume.
      lines += 25;
    }
    s += u"begin\n  Summe := 0;\nend.\n";
    return s;
  }();
  return script;
}

void BM_LexScript(benchmark::State& state) {
  const std::u16string& src = Script();
  for (auto _ : state) {
    auto tokens = TzpsLexer::Tokenize(src);
    benchmark::DoNotOptimize(tokens.data());
  }
  // Uses the rounded 50,000 lines, not the exact count, which differs by 10.
  state.counters["lines/s"] = benchmark::Counter(50000.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LexScript)->Unit(benchmark::kMillisecond);

void BM_LexAndParseScript(benchmark::State& state) {
  const std::u16string& src = Script();
  for (auto _ : state) {
    // The parser takes the source text, not the tokens of the benchmark above, so lexing is part
    // of this time.
    TzpsParser parser(src);
    auto program = parser.Parse();
    benchmark::DoNotOptimize(program.get());
  }
  state.counters["lines/s"] = benchmark::Counter(50000.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LexAndParseScript)->Unit(benchmark::kMillisecond);

// Runs the main block of a checked script once per iteration and counts its steps.
void RunScript(benchmark::State& state, const std::u16string& src) {
  // Both registries stay empty, so scripts run through here can use only what the compiler and
  // interpreter provide themselves.
  TzpsHostRegistry host, std;
  TzpsParser parser(src);
  auto program = parser.Parse();
  // Compiling works on the parsed program in place and must happen before the interpreter runs it.
  // The program is declared before the interpreter and so outlives the raw pointer handed to it.
  TzpsCompiler(program.get(), &host, &std).Compile();
  TzpsInterpreter interp(program.get(), &host, &std);
  int64_t steps = 0;
  for (auto _ : state) {
    // Initialisation is repeated before each run of the main block and counts towards the measured
    // time.
    interp.Initialize();
    interp.RunMain();
    steps += interp.Steps();
  }
  state.counters["steps/s"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate);
}

// Dominated by calls: Fib(20) is 6,765 and takes 21,891 calls to reach, counting the outermost
// one.
void BM_RunFibonacci(benchmark::State& state) {
  RunScript(state,
            u"var r: Integer;\n"
            u"function Fib(n: Integer): Integer; begin if n < 2 then Result := n else Result := Fib(n - 1) + Fib(n - 2) end;\n"
            u"begin r := Fib(20) end.");
}
BENCHMARK(BM_RunFibonacci)->Unit(benchmark::kMillisecond);

// The string is emptied after every 100 appended characters, so it never grows longer than that
// and the loop measures short appends, not the copying of one ever longer string.
void BM_RunStringBuilding(benchmark::State& state) {
  RunScript(state,
            u"var s: string; i: Integer;\n"
            u"begin s := ''; for i := 1 to 20000 do begin s := s + 'x'; if i mod 100 = 0 then s := '' end end.");
}
BENCHMARK(BM_RunStringBuilding)->Unit(benchmark::kMillisecond);

// One pass fills the array and a second adds it up. The sum is 199,990,000, which fits a signed
// 32-bit integer.
void BM_RunArraySum(benchmark::State& state) {
  RunScript(state,
            u"var a: array of Integer; i, sum: Integer;\n"
            u"begin SetLength(a, 20000); for i := 0 to 19999 do a[i] := i; sum := 0;\n"
            u"  for i := 0 to 19999 do sum := sum + a[i] end.");
}
BENCHMARK(BM_RunArraySum)->Unit(benchmark::kMillisecond);

// Ten million steps through the facade, without and with an OnStep handler.
void BM_EngineTenMillionSteps(benchmark::State& state) {
  TzefPascalScript e;
  e.MaxSteps = 0;
  int64_t seen = 0;
  // The handler does nothing but count, so the gap between the two variants is close to the bare
  // cost of the callback.
  if (state.range(0)) e.OnStep = [&seen](TzefPascalScript&, int32_t) { ++seen; };
  e.SetScriptText(u"var i, s: Integer; begin s := 0; for i := 1 to 5000000 do s := s + i; end.");
  for (auto _ : state) {
    if (!e.Run()) state.SkipWithError(e.LastError().FullMessage.c_str());
    benchmark::DoNotOptimize(seen);
  }
  state.counters["steps"] = static_cast<double>(e.Steps());
}
// Argument 0 runs without the handler and 1 with it. The iteration count is fixed at one because a
// single run is already long enough to measure.
BENCHMARK(BM_EngineTenMillionSteps)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// Format and FormatFloat calls per second, through the script.
void BM_FormatCalls(benchmark::State& state) {
  TzefPascalScript e;
  e.SetScriptText(
      u"function F(i: Integer): string; begin Result := Format('%d Stück zu %.2f, %s', [i, i * 1.5, 'ab']); end;\n"
      u"function G(i: Integer): string; begin Result := FormatFloat('#,##0.00', i * 1234.5); end;\n"
      u"begin end.");
  // Argument 0 picks the Format function and 1 the FormatFloat function.
  const char16_t* name = state.range(0) ? u"G" : u"F";
  int64_t i = 0;
  // The argument grows with every call, so no two calls format the same numbers, and i ends as the
  // number of calls for the rate below.
  for (auto _ : state) benchmark::DoNotOptimize(e.Call(name, {TzpsValue::FromInt(++i)}));
  state.counters["calls/s"] = benchmark::Counter(static_cast<double>(i), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FormatCalls)->Arg(0)->Arg(1);

}  // namespace
