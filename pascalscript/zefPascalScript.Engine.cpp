/*
 * Ties parser, checker and interpreter together behind one script object that a host configures,
 * runs and queries. The text is compiled into FProgram, and FInterpreter works on that tree
 * through a raw pointer, so the interpreter is released first. FRunning counts active runs and
 * calls; while it is above zero, operations that would drop the program throw. Run, Compile and
 * TryCall report script errors through FLastError and a false result, whereas Call throws.
 */
#include "pascalscript/zefPascalScript.Engine.h"

#include "pascalscript/zefPascalScript.Compiler.h"
#include "pascalscript/zefPascalScript.Interpreter.h"
#include "pascalscript/zefPascalScript.Parser.h"
#include "pascalscript/zefPascalScript.Runtime.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

const char* const kStillRunning = "Das Skript läuft noch.";

// Returns a program only when both parsing and checking succeed. On an exception the unique_ptr
// frees the partly annotated tree, so callers never hold an unchecked one.
std::unique_ptr<TzpsProgram> ParseAndCheck(std::u16string_view text, const TzpsHostRegistry* host,
                                           const TzpsHostRegistry* std) {
  std::unique_ptr<TzpsProgram> program;
  {
    TzpsParser parser(text);
    program = parser.Parse();
  }
  TzpsCompiler checker(program.get(), host, std);
  checker.Compile();
  return program;
}

}  // namespace

// Counts one Run or Call activation for as long as it lives.
class TzefPascalScript::TRunning {
 public:
  // Tied to a scope so that the count also falls when the script throws. A Call made by a host
  // function during Run raises it to 2, and the engine counts as idle only when both have ended.
  explicit TRunning(TzefPascalScript* s) : S(s) { ++S->FRunning; }
  ~TRunning() { --S->FRunning; }

 private:
  TzefPascalScript* S;
};

TzefPascalScript::TzefPascalScript()
    : FormatSettings(ZpsGermanFormatSettings()),
      FHost(std::make_unique<TzpsHostRegistry>()),
      FStd(std::make_unique<TzpsHostRegistry>()) {
  // The library receives the address of FormatSettings and a callback that captures this, so both
  // depend on the engine staying at its address.
  ZpsRegisterStandardLibrary(*FStd, &FormatSettings,
                             [this](const std::u16string& text, bool newLine) { Emit(text, newLine); });
}

TzefPascalScript::~TzefPascalScript() {
  // A host that frees the engine from inside its own run has a fault of its own;
  // the program is freed all the same rather than leaked.
  FInterpreter.reset();
  // Not done through DropProgram, which throws during a run; an exception leaving a destructor
  // would end the process.
  FProgram.reset();
}

void TzefPascalScript::SetScript(std::vector<std::u16string> lines) {
  FScript = std::move(lines);
  // During a run only the text is replaced and the running program stays, since DropProgram would
  // throw.
  if (FRunning == 0) DropProgram();
}

// Treats CR, LF and the pair CR LF as one line break each. The loop runs one step past the end to
// collect a last line without a break. "a\r\nb" gives "a" and "b"; "a\n" gives only "a", because
// nothing follows the break; empty text gives no lines.
void TzefPascalScript::SetScriptText(std::u16string_view text) {
  std::vector<std::u16string> lines;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == u'\n' || text[i] == u'\r') {
      if (i < text.size() || start < text.size()) lines.emplace_back(text.substr(start, i - start));
      if (i + 1 < text.size() && text[i] == u'\r' && text[i + 1] == u'\n') ++i;
      start = i + 1;
    }
  }
  SetScript(std::move(lines));
}

std::u16string TzefPascalScript::ScriptText() const {
  std::u16string s;
  for (size_t i = 0; i < FScript.size(); ++i) {
    if (i) s += u'\n';
    s += FScript[i];
  }
  return s;
}

int64_t TzefPascalScript::Steps() const { return FInterpreter ? FInterpreter->Steps() : 0; }
int32_t TzefPascalScript::CurrentLine() const { return FInterpreter ? FInterpreter->CurrentLine() : 0; }

void TzefPascalScript::RefuseWhileRunning() const {
  if (FRunning > 0) throw EzpsError(kStillRunning);
}

// The check comes first, so a refused call leaves the program, the interpreter and FCompiled
// untouched.
void TzefPascalScript::DropProgram() {
  RefuseWhileRunning();
  FInterpreter.reset();
  FProgram.reset();
  FCompiled = false;
}

// Position and raw message exist only for script errors, and the call stack only for runtime
// errors. Any other exception keeps the default position, and its what() text serves as both
// messages.
void TzefPascalScript::StoreError(const std::exception& e, TzpsErrorInfo& into) const {
  into = TzpsErrorInfo();
  into.FullMessage = e.what();
  if (const auto* ze = dynamic_cast<const EzpsError*>(&e)) {
    into.Line = ze->Line();
    into.Col = ze->Col();
    into.Message = ze->RawMessage();
    into.IsCompileError = dynamic_cast<const EzpsCompileError*>(&e) != nullptr;
    if (const auto* re = dynamic_cast<const EzpsRuntimeError*>(&e)) into.CallStack = re->CallStack();
  }
  if (into.Message.empty()) into.Message = into.FullMessage;
}

bool TzefPascalScript::Compile() {
  // Outside the try block, so compiling during a run throws to the caller instead of returning
  // false.
  DropProgram();
  FLastError = TzpsErrorInfo();
  try {
    FProgram = ParseAndCheck(ScriptText(), FHost.get(), FStd.get());
    FInterpreter = std::make_unique<TzpsInterpreter>(FProgram.get(), FHost.get(), FStd.get());
    FInterpreter->MaxSteps = MaxSteps;
    FInterpreter->MaxDepth = MaxDepth;
    // The wrapper looks at the engine's OnStep on each step, so a handler can be set, changed or
    // removed after compiling.
    FInterpreter->OnStep = [this](TzpsInterpreter&, int32_t line) {
      if (OnStep) OnStep(*this, line);
    };
    FInterpreter->OnBreak = [this](TzpsInterpreter&, int32_t line) {
      if (OnBreak) OnBreak(*this, line);
    };
    FCompiled = true;
    return true;
  } catch (const std::exception& e) {
    FInterpreter.reset();
    FProgram.reset();
    FCompiled = false;
    StoreError(e, FLastError);
    return false;
  }
}

// Compiles into a temporary program that is discarded at once. The current program and FLastError
// are not touched, so this also works while a script is running.
bool TzefPascalScript::Check(std::u16string_view text, TzpsErrorInfo& error) {
  error = TzpsErrorInfo();
  try {
    ParseAndCheck(text, FHost.get(), FStd.get());
    return true;
  } catch (const std::exception& e) {
    StoreError(e, error);
    return false;
  }
}

// Copies the current settings before each Run or Call, so changes made since compiling take
// effect. Needs an interpreter, hence the compile step before it in both callers.
void TzefPascalScript::HandLimits() {
  FInterpreter->MaxSteps = MaxSteps;
  FInterpreter->MaxDepth = MaxDepth;
  FInterpreter->Breakpoints = Breakpoints;
}

bool TzefPascalScript::Run() {
  // Re-initialising the globals would free objects the running script still uses.
  RefuseWhileRunning();
  if (!CompileOnDemand()) return false;
  try {
    HandLimits();
    // Counted before Initialize, because initialisers of globals can already call host functions,
    // and those must not drop the program either.
    TRunning running(this);
    FInterpreter->Initialize();
    FInterpreter->RunMain();
    return true;
  } catch (const std::exception& e) {
    StoreError(e, FLastError);
    return false;
  }
}

// Does not refuse during a run, so a host function can call back into the script. A failed
// compilation is thrown again with its stored message and position.
TzpsValue TzefPascalScript::Call(std::u16string_view name, const std::vector<TzpsValue>& args) {
  if (!CompileOnDemand()) throw EzpsCompileError(FLastError.Message, FLastError.Line, FLastError.Col);
  // The interpreter gets its own argument list, so the caller's vector keeps its contents.
  std::vector<TzpsValue> copy(args);
  HandLimits();
  TRunning running(this);
  return FInterpreter->Call(name, copy);
}

bool TzefPascalScript::TryCall(std::u16string_view name, const std::vector<TzpsValue>& args, TzpsValue& result) {
  result = TzpsValue::Null();
  try {
    result = Call(name, args);
    return true;
  } catch (const std::exception& e) {
    result = TzpsValue::Null();
    StoreError(e, FLastError);
    return false;
  }
}

// False also when the script does not compile; FLastError then holds the reason.
bool TzefPascalScript::RoutineExists(std::u16string_view name) {
  return CompileOnDemand() && FProgram->FindRoutine(name) >= 0;
}

std::vector<TzpsRoutineInfo> TzefPascalScript::Routines() {
  std::vector<TzpsRoutineInfo> out;
  if (!CompileOnDemand()) return out;
  for (const auto& r : FProgram->Routines)
    out.push_back({r->Name, r->IsFunction, static_cast<int32_t>(r->Params.size()), r->Line});
  return out;
}

void TzefPascalScript::Reset() {
  RefuseWhileRunning();
  if (FInterpreter) FInterpreter->Initialize();
  Output.clear();
  FPendingLine.clear();
}

void TzefPascalScript::Stop() {
  if (FInterpreter) FInterpreter->Stop();
}

TzpsValue TzefPascalScript::GetVariable(std::u16string_view name) {
  TzpsValue v;
  if (CompileOnDemand() && FInterpreter->GetGlobal(name, v)) return v;
  throw EzpsError(Format("Globale Variable %s gibt es nicht.", {Utf16ToUtf8(name)}));
}

// Never compiles: without a compiled program it returns false and leaves value as Null.
bool TzefPascalScript::TryGetVariable(std::u16string_view name, TzpsValue& value) const {
  value = TzpsValue::Null();
  return FCompiled && FInterpreter && FInterpreter->GetGlobal(name, value);
}

void TzefPascalScript::SetVariable(std::u16string_view name, const TzpsValue& value) {
  if (!CompileOnDemand()) throw EzpsError(FLastError.FullMessage);
  TzpsValue probe;
  // A failed read may mean that the globals have not been set up yet, so they are initialised once
  // before the write. During a run this is refused; if the name is still unknown afterwards,
  // SetGlobal fails and the error below is thrown.
  if (!FInterpreter->GetGlobal(name, probe)) {
    RefuseWhileRunning();
    FInterpreter->Initialize();
  }
  if (!FInterpreter->SetGlobal(name, value))
    throw EzpsError(Format("Globale Variable %s gibt es nicht.", {Utf16ToUtf8(name)}));
}

std::vector<std::u16string> TzefPascalScript::CurrentVariables() const {
  return FInterpreter ? FInterpreter->CurrentVariables() : std::vector<std::u16string>();
}

void TzefPascalScript::RegisterFunction(std::u16string_view name, int32_t minArgs, int32_t maxArgs,
                                        TzpsNativeFunction func) {
  // Compiled bindings store indexes into the host registry, so a change to the registry
  // invalidates the program. This also makes registration throw during a run.
  DropProgram();
  FHost->AddFunction(name, minArgs, maxArgs, std::move(func), false);
}

void TzefPascalScript::RegisterProcedure(std::u16string_view name, int32_t minArgs, int32_t maxArgs,
                                         TzpsNativeFunction func) {
  DropProgram();
  FHost->AddFunction(name, minArgs, maxArgs, std::move(func), true);
}

void TzefPascalScript::RegisterVariable(std::u16string_view name, TzpsGetter getter, TzpsSetter setter) {
  DropProgram();
  FHost->AddVariable(name, std::move(getter), std::move(setter));
}

void TzefPascalScript::RegisterObject(std::u16string_view name, TzpsObject* obj) {
  DropProgram();
  FHost->AddObject(name, obj);
}

void TzefPascalScript::SetObject(std::u16string_view name, TzpsObject* obj) {
  // Replacing the object of a known name keeps the compiled program and is therefore allowed
  // during a run. Only a new name requires compiling again.
  if (FHost->FindObject(name) < 0) DropProgram();
  FHost->SetObject(name, obj);
}

void TzefPascalScript::RegisterConstant(std::u16string_view name, const TzpsValue& value) {
  DropProgram();
  FHost->AddConstant(name, value);
}

void TzefPascalScript::RegisterClass(TzpsClassRef cls) {
  DropProgram();
  FHost->AddClass(cls);
}

void TzefPascalScript::ClearRegistrations() {
  DropProgram();
  FHost->Clear();
}

void TzefPascalScript::Emit(const std::u16string& text, bool newLine) {
  // Charges the whole pending line, not just the new part, at two bytes per UTF-16 unit: 3 pending
  // and 5 new units make 16 bytes. It comes before the append, so an exception here leaves the
  // pending line unchanged.
  ZpsChargeBytes(static_cast<int64_t>(FPendingLine.size() + text.size()) * 2);
  FPendingLine += text;
  if (!newLine) return;
  Output.push_back(std::move(FPendingLine));
  // A moved-from string has an unspecified value, so it is cleared before the next line is
  // collected. This happens before OnOutput, so output written by the handler starts on a fresh
  // line.
  FPendingLine.clear();
  if (OnOutput) OnOutput(*this, Output.back());
}
