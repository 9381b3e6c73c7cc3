// Script engine facade: the one class a host uses to compile, check and run a script,
// call its routines, read and write its globals, register its own names and collect
// the script's output.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pascalscript/zefPascalScript.Host.h"
#include "pascalscript/zefPascalScript.Values.h"
#include "platform/rtl/zefRtl.SysUtils.h"

class TzpsProgram;
class TzpsInterpreter;
class TzefPascalScript;

using TzpsOutputEvent = std::function<void(TzefPascalScript& sender, const std::u16string& text)>;
using TzpsLineEvent = std::function<void(TzefPascalScript& sender, int32_t line)>;

// The empty record means that no error is stored.
struct TzpsErrorInfo {
  int32_t Line = 0;
  int32_t Col = 0;
  std::string Message;      // without position
  std::string FullMessage;  // with "Zeile %d, Spalte %d: " where the error has a position
  std::string CallStack;    // runtime errors only
  bool IsCompileError = false;
};

struct TzpsRoutineInfo {
  std::u16string Name;
  bool IsFunction = false;
  int32_t ParamCount = 0;
  int32_t Line = 0;
};

class TzefPascalScript {
 public:
  TzefPascalScript();
  ~TzefPascalScript();
  TzefPascalScript(const TzefPascalScript&) = delete;
  TzefPascalScript& operator=(const TzefPascalScript&) = delete;

  // The source; setting it drops the compiled program unless a script is running.
  const std::vector<std::u16string>& Script() const { return FScript; }
  void SetScript(std::vector<std::u16string> lines);
  void SetScriptText(std::u16string_view text);  // split at line breaks
  std::u16string ScriptText() const;

  int64_t MaxSteps = 10000000;  // 0 or less: no limit
  int32_t MaxDepth = 200;
  TzpsOutputEvent OnOutput;
  TzpsLineEvent OnStep;
  TzpsLineEvent OnBreak;
  // Read by the standard library at every call.
  TFormatSettings FormatSettings;
  // Line numbers that raise OnBreak; the host edits the list.
  std::vector<int32_t> Breakpoints;
  // Complete output lines; the host may read or clear them.
  std::vector<std::u16string> Output;
  const std::u16string& PendingOutput() const { return FPendingLine; }

  bool Compiled() const { return FCompiled; }
  const TzpsErrorInfo& LastError() const { return FLastError; }
  int64_t Steps() const;
  int32_t CurrentLine() const;
  bool Running() const { return FRunning > 0; }

  bool Compile();
  // Parses and checks text against the current registrations; keeps nothing.
  bool Check(std::u16string_view text, TzpsErrorInfo& error);
  bool Run();
  // Errors pass to the caller.
  TzpsValue Call(std::u16string_view name, const std::vector<TzpsValue>& args);
  bool TryCall(std::u16string_view name, const std::vector<TzpsValue>& args, TzpsValue& result);
  bool RoutineExists(std::u16string_view name);
  std::vector<TzpsRoutineInfo> Routines();
  void Reset();
  void Stop();

  TzpsValue GetVariable(std::u16string_view name);
  bool TryGetVariable(std::u16string_view name, TzpsValue& value) const;
  void SetVariable(std::u16string_view name, const TzpsValue& value);
  std::vector<std::u16string> CurrentVariables() const;

  void RegisterFunction(std::u16string_view name, int32_t minArgs, int32_t maxArgs, TzpsNativeFunction func);
  void RegisterProcedure(std::u16string_view name, int32_t minArgs, int32_t maxArgs, TzpsNativeFunction func);
  void RegisterVariable(std::u16string_view name, TzpsGetter getter, TzpsSetter setter = {});
  void RegisterObject(std::u16string_view name, TzpsObject* obj);
  void SetObject(std::u16string_view name, TzpsObject* obj);
  void RegisterConstant(std::u16string_view name, const TzpsValue& value);
  void RegisterClass(TzpsClassRef cls);
  void ClearRegistrations();

  const TzpsHostRegistry& StandardLibrary() const { return *FStd; }

 private:
  class TRunning;
  void DropProgram();
  bool CompileOnDemand() { return FCompiled || Compile(); }
  void RefuseWhileRunning() const;
  void HandLimits();
  void StoreError(const std::exception& e, TzpsErrorInfo& into) const;
  void Emit(const std::u16string& text, bool newLine);

  std::vector<std::u16string> FScript;
  std::unique_ptr<TzpsHostRegistry> FHost;
  std::unique_ptr<TzpsHostRegistry> FStd;
  std::unique_ptr<TzpsProgram> FProgram;
  std::unique_ptr<TzpsInterpreter> FInterpreter;
  bool FCompiled = false;
  TzpsErrorInfo FLastError;
  std::u16string FPendingLine;
  int32_t FRunning = 0;
};
