// The engine facade: compile on demand, the error store, output lines, calls,
// globals and the refusals while a script runs.
#include <gtest/gtest.h>

#include "pascalscript/zefPascalScript.Engine.h"
#include "platform/rtl/zefRtl.Unicode.h"

TEST(PsEngine, CompileErrorIsStoredAndRetried) {
  TzefPascalScript e;
  e.SetScriptText(u"begin\n  WriteLn(1 +);\nend.");
  EXPECT_FALSE(e.Run());
  EXPECT_TRUE(e.LastError().IsCompileError);
  EXPECT_EQ(e.LastError().Line, 2);
  EXPECT_GT(e.LastError().Col, 0);
  EXPECT_FALSE(e.Compiled());
  TzpsErrorInfo info;
  EXPECT_FALSE(e.Check(u"begin x := 1; end.", info));
  EXPECT_TRUE(info.IsCompileError);
  EXPECT_EQ(e.LastError().Line, 2);  // Check leaves the stored error alone
  e.SetScriptText(u"begin WriteLn('ok'); end.");
  EXPECT_TRUE(e.Run());
  EXPECT_TRUE(e.Compiled());
}

TEST(PsEngine, OutputLinesPendingTextAndReset) {
  TzefPascalScript e;
  int events = 0;
  e.OnOutput = [&](TzefPascalScript&, const std::u16string&) { ++events; };
  e.SetScriptText(u"begin Write('a'); Write('b'); WriteLn('c'); WriteLn; Write(1, 'x'); end.");
  ASSERT_TRUE(e.Run());
  ASSERT_TRUE(e.Run());
  ASSERT_EQ(e.Output.size(), 4u);
  EXPECT_EQ(e.Output[0], u"abc");
  EXPECT_EQ(e.Output[1], u"");
  EXPECT_EQ(e.Output[2], u"1xabc");  // the pending text of the first run leads the next line
  EXPECT_EQ(events, 4);
  EXPECT_EQ(e.PendingOutput(), u"1x");
  e.Reset();
  EXPECT_TRUE(e.Output.empty());
  EXPECT_TRUE(e.PendingOutput().empty());
}

TEST(PsEngine, CallsRoutinesAndGlobals) {
  TzefPascalScript e;
  e.SetScriptText(
      u"var Total: Integer;\n"
      u"function Add(A: Integer; B: Integer = 1): Integer; begin Total := Total + A + B; Result := Total; end;\n"
      u"procedure Nothing; begin end;\n"
      u"begin Total := 100; end.");
  EXPECT_FALSE(e.TryGetVariable(u"Total", *std::make_unique<TzpsValue>()));
  EXPECT_EQ(e.Call(u"Add", {TzpsValue::FromInt(2)}).AsInt(), 3);  // main block not run
  EXPECT_EQ(e.GetVariable(u"total").AsInt(), 3);
  e.SetVariable(u"Total", TzpsValue::FromString(u"10"));
  EXPECT_EQ(e.Call(u"Add", {TzpsValue::FromInt(1), TzpsValue::FromInt(1)}).AsInt(), 12);
  ASSERT_TRUE(e.Run());
  EXPECT_EQ(e.GetVariable(u"Total").AsInt(), 100);
  TzpsValue r = TzpsValue::FromInt(5);
  EXPECT_FALSE(e.TryCall(u"Missing", {}, r));
  EXPECT_TRUE(r.IsNull());
  EXPECT_NE(e.LastError().Message.find("Missing"), std::string::npos);
  EXPECT_THROW(e.GetVariable(u"Nope"), EzpsError);
  auto routines = e.Routines();
  ASSERT_EQ(routines.size(), 2u);
  EXPECT_EQ(routines[0].Name, u"Add");
  EXPECT_TRUE(routines[0].IsFunction);
  EXPECT_EQ(routines[0].ParamCount, 2);
  EXPECT_EQ(routines[0].Line, 2);
  EXPECT_FALSE(routines[1].IsFunction);
  EXPECT_TRUE(e.RoutineExists(u"nothing"));
  e.SetScriptText(u"begin x end.");
  EXPECT_THROW(e.GetVariable(u"Total"), EzpsError);
  EXPECT_THROW(e.Call(u"Add", {}), EzpsCompileError);
}

TEST(PsEngine, RefusesChangesWhileRunning) {
  TzefPascalScript e;
  std::vector<std::string> seen;
  e.RegisterProcedure(u"Poke", 0, 0, [&](const std::vector<TzpsValue>&) {
    auto expectRefused = [&](const std::function<void()>& f) {
      try {
        f();
        seen.push_back("accepted");
      } catch (const EzpsError& x) {
        seen.push_back(x.what());
      }
    };
    expectRefused([&] { e.RegisterFunction(u"Later", 0, 0, [](const std::vector<TzpsValue>&) { return TzpsValue(); }); });
    expectRefused([&] { e.Reset(); });
    expectRefused([&] { e.Run(); });
    e.SetScriptText(u"begin end.");  // ignored while running
    return TzpsValue::Null();
  });
  e.SetScriptText(u"begin Poke; end.");
  ASSERT_TRUE(e.Run()) << e.LastError().FullMessage;
  ASSERT_EQ(seen.size(), 3u);
  for (const std::string& s : seen) EXPECT_EQ(s, "Das Skript läuft noch.");
  EXPECT_TRUE(e.Compiled());
  EXPECT_FALSE(e.Running());
}

TEST(PsEngine, StopFromOnStepEndsEndlessLoop) {
  TzefPascalScript e;
  e.MaxSteps = 0;
  e.OnStep = [](TzefPascalScript& s, int32_t) {
    if (s.Steps() > 1000) s.Stop();
  };
  e.SetScriptText(u"begin while True do ; end.");
  EXPECT_FALSE(e.Run());
  EXPECT_EQ(e.LastError().Message, "Ausführung abgebrochen.");
  EXPECT_FALSE(e.LastError().IsCompileError);
}

#include "tests/common/TestSupport.h"

namespace zefPascalScript_Engine_test {

// 100 strings of 64 MiB kept alive stop at the default budget of 256 MiB with the German
// error, and the process never holds much more than the budget (measured in a child, so
// that earlier tests do not count).
TEST(PsEngine, LiveStringsStopAtTheMemoryBudget) {
  auto peak = zef::test::RunInChildMeasuringPeak([] {
    TzefPascalScript e;
    e.SetScriptText(
        u"var a: array of string; i: Integer;\n"
        u"begin SetLength(a, 100); for i := 0 to 99 do a[i] := StringOfChar('x', 33554432) end.");
    return e.Run() ? std::string("gelaufen") : e.LastError().Message;
  });
  ASSERT_TRUE(peak.Ok);
  EXPECT_EQ(peak.Text, "Speicherlimit von 268435456 Bytes überschritten.");
  // The sanitizer's quarantine and shadow memory keep more resident than the script does.
  if (!zef::test::UnderAddressSanitizer()) {
    EXPECT_LT(peak.PeakGrowth, (256LL + 64) << 20);
  }
}

}  // namespace zefPascalScript_Engine_test
