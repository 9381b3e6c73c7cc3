// Script engine: the semantic checker. One walk over a parsed program binds every
// name, lays out global and frame slots and rejects wrong arities, assignments to
// what cannot be assigned and loose break/continue, at the offending node.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "pascalscript/zefPascalScript.Ast.h"
#include "pascalscript/zefPascalScript.Host.h"

// Indexes of the routines the checker and the interpreter handle themselves.
enum TzpsBuiltin : int32_t {
  biInc = 1,
  biDec = 2,
  biSetLength = 3,
  biDelete = 4,
  biInsert = 5,
  biException = 6,
  biExceptionMessage = 7
};

class TzpsCompiler {
 public:
  TzpsCompiler(TzpsProgram* program, const TzpsHostRegistry* host, const TzpsHostRegistry* std);
  // Raises EzpsCompileError at the first fault; the program keeps every annotation.
  void Compile();

 private:
  [[noreturn]] void Fail(const TzpsNode* at, const std::string& message) const;
  void Resolve(TzpsIdentExpr* id);
  void DeclareLocal(const std::u16string& name, TzpsType* type, const TzpsNode* at);
  void CheckRoutine(TzpsRoutine* r);
  void CheckArgCount(const TzpsNode* at, std::u16string_view name, int32_t n, int32_t min, int32_t max) const;
  void CheckAssignable(TzpsExpr* e, const char* context);
  void CheckExpr(TzpsExpr* e);
  void CheckCall(TzpsCallExpr* c);
  void CheckStmt(TzpsStmt* s);
  void CheckBody(TzpsStmt* s);  // a loop body: one loop deeper
  void CheckLoopVar(TzpsExpr* v, bool mustBeOrdinal);
  void CheckTry(TzpsTry* t);

  TzpsProgram* FProgram;
  const TzpsHostRegistry* FHost;
  const TzpsHostRegistry* FStd;
  TzpsRoutine* FRoutine = nullptr;
  std::unordered_map<std::u16string, int32_t> FLocals;
  std::unordered_map<std::u16string, int32_t> FGlobals;
  int32_t FLoopDepth = 0;
  int32_t FSlotCounter = 0;
  std::unordered_map<std::u16string, TzpsType*> FCasts;
};
