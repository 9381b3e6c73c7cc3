// Script engine: the tree-walking interpreter of a checked program, with step,
// call-depth, nesting and memory limits, stop requests, step and breakpoint hooks,
// script exceptions and the objects a script creates.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "pascalscript/zefPascalScript.Ast.h"
#include "pascalscript/zefPascalScript.Host.h"

class TzpsInterpreter;

using TzpsStepEvent = std::function<void(TzpsInterpreter& sender, int32_t line)>;

enum TzpsFlow : uint8_t { flNormal, flBreak, flContinue, flExit };

// The exception an "on E: ... do" handler sees. Values holding it keep it alive
// (the value's Ref counts it), so a copy may outlive its handler.
class TzpsExceptionInfo final : public TzpsObject, public IzpsStorage {
 public:
  TzpsExceptionInfo(std::string message, std::string exceptionClass, int32_t line)
      : Message(std::move(message)), ExceptionClass(std::move(exceptionClass)), Line(line) {
    Recount();
  }
  ~TzpsExceptionInfo() override { ZpsLiveBytes() -= FCounted; }
  const TzpsClassInfo* ClassInfo() const override;
  // After a change of the texts: the object and its texts count toward the memory budget.
  void Recount() {
    const int64_t bytes = static_cast<int64_t>(sizeof(*this) + Message.capacity() + ExceptionClass.capacity());
    ZpsLiveBytes() += bytes - FCounted;
    FCounted = bytes;
  }
  std::string Message;
  std::string ExceptionClass;
  int32_t Line;

 private:
  int64_t FCounted = 0;
};

enum TzpsRefKind : uint8_t { rkPtr, rkHostVar, rkMember, rkIndexed, rkStrChar };

// An assignable place. Storage inside an array or record is held by Owner for as
// long as the reference lives; an array item is found again by OwnerIndex at each
// use, so a shrunk array fails with its index error instead of a stale pointer.
struct TzpsRef {
  TzpsRefKind Kind = rkPtr;
  PzpsValue Ptr = nullptr;
  TzpsType* TargetType = nullptr;
  int32_t HostIndex = 0;
  TzpsObject* Obj = nullptr;
  std::u16string Name;
  std::vector<TzpsValue> Indexes;
  int32_t CharIndex = 0;
  std::shared_ptr<IzpsStorage> Owner;
  int32_t OwnerIndex = -1;  // zero-based array item of Owner, or -1
};

struct TzpsFrame {
  TzpsRoutine* Routine = nullptr;
  std::vector<TzpsValue> Slots;
  std::vector<std::unique_ptr<TzpsRef>> Refs;  // set for var and out parameters
  int32_t Line = 0;
};

class TzpsInterpreter {
 public:
  TzpsInterpreter(TzpsProgram* program, const TzpsHostRegistry* host, const TzpsHostRegistry* std);
  ~TzpsInterpreter();
  TzpsInterpreter(const TzpsInterpreter&) = delete;
  TzpsInterpreter& operator=(const TzpsInterpreter&) = delete;

  void Initialize();
  void RunMain();
  TzpsValue Call(std::u16string_view name, const std::vector<TzpsValue>& args);
  bool HasRoutine(std::u16string_view name) const;
  bool GetGlobal(std::u16string_view name, TzpsValue& value) const;
  bool SetGlobal(std::u16string_view name, const TzpsValue& value);
  std::vector<std::u16string> CurrentVariables() const;
  void Stop() { FStopRequested = true; }
  void FreeCreatedObjects();

  int64_t MaxSteps = 10000000;  // 0 or less: no limit
  int32_t MaxDepth = 200;
  // Bytes of strings, arrays and records a run may hold; crossing it aborts the run.
  int64_t MaxBytes = 256LL << 20;
  TzpsStepEvent OnStep;
  TzpsStepEvent OnBreak;
  std::vector<int32_t> Breakpoints;
  int64_t Steps() const { return FSteps; }
  int32_t CurrentLine() const { return FCurrentLine; }
  size_t CreatedCount() const { return FCreated.size(); }

 private:
  class TActive;
  class TNest;

  // Statements.
  void ExecStmt(TzpsStmt* s);
  void ExecStmtInner(TzpsStmt* s);
  void ExecBlock(TzpsCompound* b);
  void StepCheck(const TzpsNode* n);
  bool LoopFlow();  // after a body: true to leave the loop
  void ExecFor(TzpsFor* s);
  void ExecForIn(TzpsForIn* s);
  void ExecCase(TzpsCase* s);
  void ExecTry(TzpsTry* s);
  void ExecRaise(TzpsRaise* s);

  // Expressions.
  TzpsValue Eval(TzpsExpr* e);
  TzpsValue EvalInner(TzpsExpr* e);
  TzpsValue EvalBinary(TzpsBinaryExpr* e);
  TzpsValue EvalUnary(TzpsUnaryExpr* e);
  TzpsValue EvalSet(TzpsSetExpr* e);
  bool InSet(const TzpsValue& v, const std::vector<TzpsSetElement>& elements);
  TzpsValue EvalIdent(TzpsIdentExpr* e);
  TzpsValue EvalMember(TzpsMemberExpr* e);
  TzpsValue EvalIndex(TzpsIndexExpr* e);
  TzpsValue EvalCall(TzpsCallExpr* e);
  std::vector<TzpsValue> EvalArgs(TzpsCallExpr* e);
  TzpsValue CallMethod(TzpsMemberExpr* callee, TzpsCallExpr* call);
  TzpsValue CallBuiltin(int32_t index, TzpsCallExpr* call);
  TzpsValue Cast(const TzpsType* t, TzpsExpr* x);
  TzpsValue InvokeHost(const TzpsHostFunction& f, const std::vector<TzpsValue>& args);
  TzpsValue CallRoutine(int32_t index, TzpsCallExpr* call, const std::vector<TzpsValue>* given);

  // References.
  TzpsRef MakeRef(TzpsExpr* e);
  TzpsValue ReadRef(const TzpsRef& r);
  void WriteRef(const TzpsRef& r, const TzpsValue& v);
  PzpsValue RefPtr(const TzpsRef& r) const;
  PzpsValue SlotPtr(const TzpsBinding& b) const;
  TzpsRef SlotRef(const TzpsBinding& b) const;

  // Objects.
  TzpsObject* Live(TzpsObject* o) const;  // raises for an object the script freed
  void CheckLiveArgs(const std::vector<TzpsValue>& args) const;
  TzpsObject* Created(TzpsObject* o);
  void FreeObject(TzpsObject* o);
  std::u16string Describe(const TzpsValue& v) const;

  // Limits and errors.
  void Charge(int64_t bytes) const;  // raises when holding bytes more would cross MaxBytes
  void ChargeType(const TzpsType* t) const;
  [[noreturn]] void Abort(const std::string& message) const;
  [[noreturn]] void WrapError(const TzpsNode* n, const std::exception& e) const;
  std::string CallStackText() const;

  TzpsProgram* FProgram;
  const TzpsHostRegistry* FHost;
  const TzpsHostRegistry* FStd;
  std::vector<TzpsValue> FGlobals;
  std::vector<std::unique_ptr<TzpsFrame>> FFrames;
  TzpsFrame* FFrame = nullptr;
  TzpsFlow FFlow = flNormal;
  int64_t FSteps = 0;
  bool FStopRequested = false;
  int32_t FCurrentLine = 0;
  std::vector<std::shared_ptr<TzpsExceptionInfo>> FExceptions;
  std::vector<TzpsObject*> FCreated;
  std::unordered_set<TzpsObject*> FFreed;
  bool FInitialized = false;
  // Guard of the C++ stack across nested statements, expressions and calls.
  uintptr_t FStackBase = 0;
  uintptr_t FStackLimit = 0;
  int32_t FActive = 0;
};
