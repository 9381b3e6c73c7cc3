// A listener body run the way the DOM bindings' listener runner runs it: a fresh environment,
// comments stripped, the listener budget, hoisting, then the executor at depth 0. Shared by the
// interpreter's tests, its fuzz target and its benchmark.
#pragma once

#include <cstdint>
#include <string>

#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.h"

namespace zef::test::html {

struct TScriptListenerRun {
  bool EarlyError = false;
  std::u16string Residual;
  bool Failed = false;
  bool Returned = false;
  bool Break = false;
  bool Continue = false;
  bool Thrown = false;
  TSimpleEventValue ThrownValue;
  int32_t Budget = kScriptListenerBudget;
};

// AEnvironment, when given, must be fresh; it keeps the bindings for the caller to read.
inline TScriptListenerRun RunScriptListenerBody(const std::u16string& ABody, TSimpleEventEnvironment* AEnvironment = nullptr,
                                                const THtmlViewerDomEventResult& AEvent = {},
                                                const std::u16string& AEventName = u"event") {
  TSimpleEventEnvironment own;
  TSimpleEventEnvironment* env = AEnvironment ? AEnvironment : &own;
  TScriptListenerRun run;
  const std::u16string body = StripScriptComments(ABody);
  if (!HoistScriptDeclarations(body, env)) {
    run.EarlyError = true;
    return run;
  }
  run.Residual = ExecuteScriptStatements(body, AEventName, AEvent, env, 0, false, run.Budget, run.Failed,
                                         run.Returned, run.Break, run.Continue, run.Thrown, run.ThrownValue);
  return run;
}

// "early", "failed", "returned", "break", "continue", "thrown:" and the thrown value's text, or
// "" for a normal end.
inline std::u16string ScriptListenerOutcome(const TScriptListenerRun& ARun) {
  if (ARun.EarlyError) return u"early";
  if (ARun.Failed) return u"failed";
  if (ARun.Returned) return u"returned";
  if (ARun.Break) return u"break";
  if (ARun.Continue) return u"continue";
  if (ARun.Thrown) return u"thrown:" + ScriptValueToString(ARun.ThrownValue);
  return u"";
}

}  // namespace zef::test::html
