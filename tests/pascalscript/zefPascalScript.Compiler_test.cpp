/*
 * Compiles short scripts and checks either the error message with its position or the syntax tree
 * with its name bindings. The message table gives every source a fresh host, so no declaration
 * carries over to the next row. The resolution test keeps its run alive instead, because it walks
 * the compiled program by raw pointers. The registry test compiles nothing and checks the naming
 * rules that host registrations must meet before a script can refer to them.
 */
#include "pascalscript/zefPascalScript.Compiler.h"

#include <gtest/gtest.h>

#include "zefPascalScript.TestHost.h"

namespace {

// The caller owns the run and may register host names first. Success gives "(ok)", so accepted and
// rejected sources fit in the same table column.
std::string CheckError(const std::u16string& src, TzpsTestRun& run) {
  try {
    run.Compile(src);
  } catch (const EzpsError& e) {
    return e.Message();
  }
  return "(ok)";
}

// Nur has only a getter and is therefore read-only, while Frei also has a setter and accepts
// assignments. Obj may be null, as the scripts that use it are compiled but not run.
std::string CheckError(const std::u16string& src) {
  TzpsTestRun run;
  run.Host.AddVariable(u"Nur", [] { return TzpsValue::FromInt(1); });
  run.Host.AddVariable(u"Frei", [] { return TzpsValue::FromInt(1); }, [](const TzpsValue&) {});
  run.Host.AddObject(u"Obj", nullptr);
  return CheckError(src, run);
}

// Rows often come in pairs that mark a boundary. A procedure body may use a global declared after
// it, but the initial value of a variable may not. Break needs a loop in the same routine; one
// around the call doesn't count.
TEST(ZpsCompiler, MessagesWithPositions) {
  // Lines and columns count from 1: in "begin Inc(5) end." the 5 is the 11th character. Missing
  // arguments are reported at the routine's name, surplus ones at the opening parenthesis, which
  // gives columns 7 and 8 for P on the second line.
  struct {
    const char16_t* Src;
    // Names match without regard to case, but the message repeats the spelling at the place of the
    // error: after A, a second declaration as a is reported as a.
    const char* Expected;
  } cases[] = {
      {u"begin\n  x := 1\nend.", "Zeile 2, Spalte 3: Unbekannter Bezeichner \"x\"."},
      {u"procedure P(a: Integer; b: Integer = 0); begin end;\nbegin P; end.", "Zeile 2, Spalte 7: P erwartet 1 Argument(e)."},
      {u"procedure P(a: Integer; b: Integer = 0); begin end;\nbegin P(1, 2, 3); end.",
       "Zeile 2, Spalte 8: P erwartet 1 bis 2 Argumente, übergeben: 3."},
      {u"procedure P(a: Integer; b: Integer = 0); begin end;\nbegin P(1); P(1, 2) end.", "(ok)"},
      {u"begin Inc(5) end.", "Zeile 1, Spalte 11: Dieser Ausdruck ist als var-Parameter nicht möglich."},
      {u"const c = 1; begin Inc(c) end.", "Zeile 1, Spalte 24: Der Konstanten c kann nichts zugewiesen werden."},
      {u"var a: array of Integer; begin Inc(a[1]); Inc(Obj.Count) end.", "(ok)"},
      {u"begin Nur := 2 end.", "Zeile 1, Spalte 7: Nur ist nur lesbar."},
      {u"begin Frei := 2 end.", "(ok)"},
      {u"procedure P; begin end; begin P := 1 end.", "Zeile 1, Spalte 31: P ist als Ziel einer Zuweisung nicht möglich."},
      {u"function F: Integer; begin F := 1 end; begin end.", "(ok)"},
      {u"procedure P; begin Exit(1) end; begin end.", "Zeile 1, Spalte 20: Exit(Wert) ist nur in Funktionen möglich."},
      {u"begin Exit(1) end.", "Zeile 1, Spalte 7: Exit(Wert) ist nur in Funktionen möglich."},
      {u"begin Exit end.", "(ok)"},
      {u"var b: Boolean; begin while b do if b then break end.", "(ok)"},
      {u"procedure P; begin break end; begin while true do P end.",
       "Zeile 1, Spalte 20: break/continue außerhalb einer Schleife."},
      {u"var i: Double; begin for i := 1 to 3 do ; end.", "Zeile 1, Spalte 26: Schleifenvariable i muss ganzzahlig sein."},
      {u"var i: Char; j: Variant; begin for i := 'a' to 'c' do ; for j := 1 to 2 do ; end.", "(ok)"},
      {u"var x: Double; l: array of Integer; begin for x in l do ; end.", "(ok)"},
      {u"const c = 1; begin for c := 1 to 2 do ; end.", "Zeile 1, Spalte 24: Schleifenvariable c muss eine Variable sein."},
      {u"begin Exception.Create('a', 'b') end.", "Zeile 1, Spalte 23: Exception.Create erwartet 1 Argument(e), übergeben: 2."},
      {u"begin Exception.Wirf('a') end.", "Zeile 1, Spalte 21: Exception.Create oder Exception.CreateFmt verwenden."},
      {u"begin Exception('a') end.", "Zeile 1, Spalte 16: Exception.Create(...) verwenden."},
      {u"var x, a, b: Variant; begin x := Integer(a, b) end.", "Zeile 1, Spalte 41: Integer erwartet 1 Argument(e), übergeben: 2."},
      {u"var x: Variant; begin x := Integer; end.", "Zeile 1, Spalte 28: Typ Integer an dieser Stelle nicht möglich."},
      {u"var x: Variant; begin if x is 5 then ; end.", "Zeile 1, Spalte 28: Nach \"is\" muss ein Klassenname stehen."},
      {u"var x: Variant; begin if x is TUnknownName then ; end.", "(ok)"},
      {u"var A: Integer; a: Integer; begin end.", "Zeile 1, Spalte 17: a ist doppelt deklariert."},
      {u"const K = 1; var k: Integer; begin end.", "Zeile 1, Spalte 18: k ist bereits als Konstante deklariert."},
      {u"var a: Integer = b; b: Integer; begin end.", "Zeile 1, Spalte 18: Unbekannter Bezeichner \"b\"."},
      {u"procedure P; begin g := 1 end; var g: Integer; begin end.", "(ok)"},
      {u"var x: Variant; begin x end.", "Zeile 1, Spalte 23: x ist keine Anweisung."},
      {u"var x: Variant; begin x[1] end.", "Zeile 1, Spalte 24: Ausdruck ohne Wirkung (Anweisung erwartet)."},
      {u"var x: Variant; begin x(1) end.", "Zeile 1, Spalte 24: x ist keine Routine."},
      {u"var x: Variant; begin x := SetLength end.", "Zeile 1, Spalte 28: SetLength braucht Argumente."},
      {u"function F(a: Integer): Integer; begin end; var x: Variant; begin x := F end.", "Zeile 1, Spalte 72: F erwartet 1 Argument(e)."},
      {u"procedure P(var a: Integer); begin end; begin P(1 + 2) end.",
       "Zeile 1, Spalte 51: Dieser Ausdruck ist als var-Parameter nicht möglich."},
      {u"function F(Result: Integer): Integer; begin end; begin end.", "Zeile 1, Spalte 1: Result ist doppelt deklariert."},
      {u"var s: Variant; begin try except on E: Exception do s := E.Message; end; s := E end.",
       "Zeile 1, Spalte 79: Unbekannter Bezeichner \"E\"."},
      {u"begin Print(ExceptionMessage(1)) end.",
       "Zeile 1, Spalte 29: ExceptionMessage erwartet 0 Argument(e), übergeben: 1."},
      {u"begin Print end.", "(ok)"},
  };
  // EXPECT lets the remaining rows run after a mismatch, and the printed source tells which row
  // failed.
  for (const auto& c : cases) EXPECT_EQ(CheckError(c.Src), c.Expected) << U8(c.Src);
}

// Locals hide globals, globals hide host names, host objects come before host
// variables, and the standard library comes last of the registries.
TEST(ZpsCompiler, ResolutionOrderAndSlots) {
  TzpsTestRun run;
  // Total exists three times: as host object, as global and as local of F. Ding is declared
  // nowhere in the script, so it must resolve to the host object.
  run.Host.AddObject(u"Total", nullptr);
  run.Host.AddObject(u"Ding", nullptr);
  // Takes the name of a standard library function; the call in the main block must bind to this
  // one.
  run.Host.AddFunction(u"IntToStr", 1, 1, [](const std::vector<TzpsValue>&) { return TzpsValue::FromString(u"host"); });
  run.Compile(
      u"var Total: Integer;\n"
      u"function F(a: Integer; var b: Integer): Integer;\n"
      u"var Total: string; x: Integer;\n"
      u"begin\n"
      u"  Total := 'l';\n"
      u"  try except on E: Exception do x := 1; end;\n"
      u"  try except on E: Exception do x := 2; end;\n"
      u"end;\n"
      u"begin Total := 5; Print(IntToStr(1), Ding) end.");
  // The program belongs to run, so the pointers taken from here on are valid only while run lives.
  // The casts below are unchecked and rely on the order of statements in the source above.
  const TzpsRoutine* f = run.Program->Routines[0].get();
  // Slot 0 holds Result, so the parameters a and b take slots 1 and 2, followed by Total in 3 and
  // x in 4.
  EXPECT_EQ(f->FirstParamSlot, 1);
  EXPECT_EQ(f->SlotCount, 7);  // Result, a, b, Total, x and two handler variables
  ASSERT_EQ(f->LocalNames.size(), 7u);
  // The two handlers use the same name but don't share a slot: each on clause gets its own, 5 and
  // 6.
  EXPECT_EQ(U8(f->LocalNames[5]), "E");
  EXPECT_EQ(U8(f->LocalNames[6]), "E");
  auto* body = f->Body.get();
  auto* assign = static_cast<TzpsAssign*>(body->Stmts[0].get());
  const auto& local = static_cast<TzpsIdentExpr*>(assign->Target.get())->Binding;
  EXPECT_EQ(local.Kind, bkLocal);
  // The assignment inside F must reach slot 3, the local string, and not the global Integer of the
  // same name.
  EXPECT_EQ(local.Index, 3);
  EXPECT_EQ(static_cast<TzpsTry*>(body->Stmts[1].get())->OnVar.Index, 5);
  EXPECT_EQ(static_cast<TzpsTry*>(body->Stmts[2].get())->OnVar.Index, 6);
  auto* main = run.Program->Main.get();
  const auto& global = static_cast<TzpsIdentExpr*>(static_cast<TzpsAssign*>(main->Stmts[0].get())->Target.get())->Binding;
  EXPECT_EQ(global.Kind, bkGlobal);
  auto* print = static_cast<TzpsCallExpr*>(static_cast<TzpsExprStmt*>(main->Stmts[1].get())->Expr.get());
  // Neither the script nor this test defines Print, so the search ends at the standard library.
  EXPECT_EQ(static_cast<TzpsIdentExpr*>(print->Callee.get())->Binding.Kind, bkStdFunc);
  auto* inner = static_cast<TzpsCallExpr*>(print->Args[0].get());
  EXPECT_EQ(static_cast<TzpsIdentExpr*>(inner->Callee.get())->Binding.Kind, bkHostFunc);
  EXPECT_EQ(static_cast<TzpsIdentExpr*>(print->Args[1].get())->Binding.Kind, bkHostObject);
}

TEST(ZpsHostRegistry, OneNamePerRegistry) {
  TzpsHostRegistry r;
  // Runs one registration and returns its error text or "(ok)", so that successes and refusals can
  // be compared alike.
  auto err = [&](auto fn) {
    try {
      fn();
    } catch (const EzpsError& e) {
      return e.Message();
    }
    // The explicit std::string is needed because both returns of the lambda must deduce the same
    // type.
    return std::string("(ok)");
  };
  auto none = [](const std::vector<TzpsValue>&) { return TzpsValue::Null(); };
  r.AddVariable(u"ausgabe", [] { return TzpsValue::Null(); });
  // All kinds of entry share one set of names. The message gives the new spelling but the kind of
  // the entry that was there first.
  EXPECT_EQ(err([&] { r.AddFunction(u"Ausgabe", 0, 0, none); }), "\"Ausgabe\" ist bereits als Variable registriert.");
  r.AddFunction(u"Summe", 0, 0, none);
  EXPECT_EQ(err([&] { r.AddFunction(u"SUMME", 0, 0, none, true); }), "\"SUMME\" ist bereits als Funktion registriert.");
  // Letters outside ASCII are allowed in names.
  EXPECT_EQ(err([&] { r.AddConstant(u"Größe", TzpsValue::FromInt(1)); }), "(ok)");
  for (const char16_t* bad : {u"1a", u"a-b", u"a.b", u""})
    EXPECT_EQ(err([&] { r.AddConstant(bad, TzpsValue::Null()); }), "\"" + U8(bad) + "\" ist kein gültiger Name.");
  r.AddConstant(u"STRASSE", TzpsValue::FromInt(1));
  EXPECT_EQ(err([&] { r.AddObject(u"Strasse", nullptr); }), "\"Strasse\" ist bereits als Konstante registriert.");
  // Case is ignored for STRASSE and Strasse, but Ä and ä count as two different names, so both can
  // be registered.
  EXPECT_EQ(err([&] { r.AddObject(u"Ä", nullptr); r.AddObject(u"ä", nullptr); }), "(ok)");
  // Starts with 7 to show that a failed search sets the output to null and doesn't leave the old
  // value.
  TzpsValue v = TzpsValue::FromInt(7);
  EXPECT_FALSE(r.FindConstant(u"fehlt", v));
  EXPECT_TRUE(v.IsNull());
  int dummy;
  // The test needs only a non-null address to store, and it puts null in its place before reading
  // the entry back.
  auto* o = reinterpret_cast<TzpsObject*>(&dummy);
  r.SetObject(u"Neu", o);
  int32_t i = r.FindObject(u"neu");
  // Unlike AddObject, SetObject accepts a name that exists and replaces the object in place. The
  // index found before must stay valid, even with another spelling.
  r.SetObject(u"NEU", nullptr);
  EXPECT_EQ(r.FindObject(u"Neu"), i);
  EXPECT_EQ(r.ObjectAt(i), nullptr);
  EXPECT_EQ(err([&] { r.SetObject(u"a b", nullptr); }), "\"a b\" ist kein gültiger Name.");
  r.Clear();
  // Ausgabe was refused as a function while the variable existed; after Clear the name is free for
  // any kind.
  EXPECT_EQ(err([&] { r.AddFunction(u"Ausgabe", 0, 0, none); }), "(ok)");
}

}  // namespace
