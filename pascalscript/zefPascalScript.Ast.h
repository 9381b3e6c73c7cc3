// Script engine: the syntax tree that the parser builds, the checker annotates and
// the interpreter walks. Nodes own their children; types belong to the program.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pascalscript/zefPascalScript.Values.h"

// The class of a node, so that walkers dispatch with a switch instead of casts.
enum TzpsNodeKind : uint8_t {
  nkLiteral,
  nkIdent,
  nkMember,
  nkIndex,
  nkCall,
  nkUnary,
  nkBinary,
  nkSet,
  nkCompound,
  nkAssign,
  nkExprStmt,
  nkIf,
  nkWhile,
  nkRepeat,
  nkFor,
  nkForIn,
  nkCase,
  nkTry,
  nkRaise,
  nkBreak,
  nkContinue,
  nkExit,
  nkVarDecl,
  nkRoutine
};

enum TzpsUnaryOp : uint8_t { uoNot, uoNeg, uoPlus };

enum TzpsBinaryOp : uint8_t {
  boAdd,
  boSub,
  boMul,
  boDivide,
  boIntDiv,
  boMod,
  boAnd,
  boOr,
  boXor,
  boShl,
  boShr,
  boEq,
  boNe,
  boLt,
  boLe,
  boGt,
  boGe,
  boIn,
  boIs
};

enum TzpsBindingKind : uint8_t {
  bkNone,
  bkLocal,
  bkGlobal,
  bkConst,
  bkRoutine,
  bkHostFunc,
  bkStdFunc,
  bkHostVar,
  bkHostObject,
  bkHostClass,
  bkBuiltin,
  bkType
};

// What a name refers to; filled by the checker.
struct TzpsBinding {
  TzpsBindingKind Kind = bkNone;
  int32_t Index = 0;
  TzpsValue Value;
  TzpsType* TypeRef = nullptr;  // owned by the program's type list
};

class TzpsNode {
 public:
  TzpsNode(TzpsNodeKind kind) : NodeKind(kind) {}
  virtual ~TzpsNode() = default;
  TzpsNode(const TzpsNode&) = delete;
  TzpsNode& operator=(const TzpsNode&) = delete;
  const TzpsNodeKind NodeKind;
  int32_t Line = 0;  // 0 when the node has no source position
  int32_t Col = 0;
};

class TzpsExpr : public TzpsNode {
 public:
  using TzpsNode::TzpsNode;
};

class TzpsStmt : public TzpsNode {
 public:
  using TzpsNode::TzpsNode;
};

using TzpsExprPtr = std::unique_ptr<TzpsExpr>;
using TzpsStmtPtr = std::unique_ptr<TzpsStmt>;

class TzpsLiteral : public TzpsExpr {
 public:
  TzpsLiteral() : TzpsExpr(nkLiteral) {}
  TzpsValue Value;
};

class TzpsIdentExpr : public TzpsExpr {
 public:
  TzpsIdentExpr() : TzpsExpr(nkIdent) {}
  std::u16string Name;
  TzpsBinding Binding;
};

inline bool IsIdent(const TzpsExpr* e) { return e && e->NodeKind == nkIdent; }
inline const TzpsIdentExpr* AsIdent(const TzpsExpr* e) { return static_cast<const TzpsIdentExpr*>(e); }

class TzpsMemberExpr : public TzpsExpr {
 public:
  TzpsMemberExpr() : TzpsExpr(nkMember) {}
  TzpsExprPtr Obj;
  std::u16string Name;
};

class TzpsIndexExpr : public TzpsExpr {
 public:
  TzpsIndexExpr() : TzpsExpr(nkIndex) {}
  TzpsExprPtr Base;
  std::vector<TzpsExprPtr> Indexes;
};

class TzpsCallExpr : public TzpsExpr {
 public:
  TzpsCallExpr() : TzpsExpr(nkCall) {}
  TzpsExprPtr Callee;
  std::vector<TzpsExprPtr> Args;
  bool HasParens = false;
};

class TzpsUnaryExpr : public TzpsExpr {
 public:
  TzpsUnaryExpr() : TzpsExpr(nkUnary) {}
  TzpsUnaryOp Op = uoNot;
  TzpsExprPtr Operand;
};

class TzpsBinaryExpr : public TzpsExpr {
 public:
  TzpsBinaryExpr() : TzpsExpr(nkBinary) {}
  TzpsBinaryOp Op = boAdd;
  TzpsExprPtr Left;
  TzpsExprPtr Right;
};

// One value (High null) or a range Low..High of a set literal or a case label.
struct TzpsSetElement {
  TzpsExprPtr Low;
  TzpsExprPtr High;
};

class TzpsSetExpr : public TzpsExpr {
 public:
  TzpsSetExpr() : TzpsExpr(nkSet) {}
  std::vector<TzpsSetElement> Elements;
};

class TzpsCompound : public TzpsStmt {
 public:
  TzpsCompound() : TzpsStmt(nkCompound) {}
  std::vector<TzpsStmtPtr> Stmts;
};

class TzpsAssign : public TzpsStmt {
 public:
  TzpsAssign() : TzpsStmt(nkAssign) {}
  TzpsExprPtr Target;
  TzpsExprPtr Value;
};

class TzpsExprStmt : public TzpsStmt {
 public:
  TzpsExprStmt() : TzpsStmt(nkExprStmt) {}
  TzpsExprPtr Expr;
};

class TzpsIf : public TzpsStmt {
 public:
  TzpsIf() : TzpsStmt(nkIf) {}
  TzpsExprPtr Cond;
  TzpsStmtPtr ThenStmt;
  TzpsStmtPtr ElseStmt;  // null without else
};

class TzpsWhile : public TzpsStmt {
 public:
  TzpsWhile() : TzpsStmt(nkWhile) {}
  TzpsExprPtr Cond;
  TzpsStmtPtr Body;
};

class TzpsRepeat : public TzpsStmt {
 public:
  TzpsRepeat() : TzpsStmt(nkRepeat) {}
  std::unique_ptr<TzpsCompound> Body;
  TzpsExprPtr Cond;
};

class TzpsFor : public TzpsStmt {
 public:
  TzpsFor() : TzpsStmt(nkFor) {}
  TzpsExprPtr Variable;  // a TzpsIdentExpr
  TzpsExprPtr FromExpr;
  TzpsExprPtr ToExpr;
  bool Down = false;
  TzpsStmtPtr Body;
};

class TzpsForIn : public TzpsStmt {
 public:
  TzpsForIn() : TzpsStmt(nkForIn) {}
  TzpsExprPtr Variable;  // a TzpsIdentExpr
  TzpsExprPtr Collection;
  TzpsStmtPtr Body;
};

class TzpsCaseBranch {
 public:
  std::vector<TzpsSetElement> Labels;
  TzpsStmtPtr Stmt;
};

class TzpsCase : public TzpsStmt {
 public:
  TzpsCase() : TzpsStmt(nkCase) {}
  TzpsExprPtr Expr;
  std::vector<std::unique_ptr<TzpsCaseBranch>> Branches;
  TzpsStmtPtr ElseStmt;  // a TzpsCompound; null without else
};

// Either FinallyBody or ExceptBody is set, never both.
class TzpsTry : public TzpsStmt {
 public:
  TzpsTry() : TzpsStmt(nkTry) {}
  std::unique_ptr<TzpsCompound> Body;
  std::unique_ptr<TzpsCompound> ExceptBody;
  std::unique_ptr<TzpsCompound> FinallyBody;
  std::u16string OnVarName;  // empty for "on Name do" without a variable
  TzpsBinding OnVar;
  TzpsStmtPtr OnStmt;  // null without an "on" handler
};

class TzpsRaise : public TzpsStmt {
 public:
  TzpsRaise() : TzpsStmt(nkRaise) {}
  TzpsExprPtr Expr;  // null for a bare raise
};

class TzpsBreak : public TzpsStmt {
 public:
  TzpsBreak() : TzpsStmt(nkBreak) {}
};

class TzpsContinue : public TzpsStmt {
 public:
  TzpsContinue() : TzpsStmt(nkContinue) {}
};

class TzpsExit : public TzpsStmt {
 public:
  TzpsExit() : TzpsStmt(nkExit) {}
  TzpsExprPtr Value;  // null for exit without value
  TzpsBinding ResultBinding;
};

enum TzpsParamMode : uint8_t { pmValue, pmConst, pmVar, pmOut };

struct TzpsParam {
  std::u16string Name;
  TzpsType* ParamType = nullptr;  // owned by the program's type list; Variant when untyped
  TzpsParamMode Mode = pmValue;
  TzpsExprPtr Default;
};

class TzpsVarDecl : public TzpsNode {
 public:
  TzpsVarDecl() : TzpsNode(nkVarDecl) {}
  std::u16string Name;
  TzpsType* VarType = nullptr;  // owned by the program's type list; null for an untyped constant
  TzpsExprPtr Init;
  int32_t Slot = 0;
};

class TzpsRoutine : public TzpsNode {
 public:
  TzpsRoutine() : TzpsNode(nkRoutine) {}
  ~TzpsRoutine() override;
  std::u16string Name;
  bool IsFunction = false;
  std::vector<TzpsParam> Params;
  TzpsType* ResultType = nullptr;  // owned by the program's type list; null for procedures
  std::vector<std::unique_ptr<TzpsVarDecl>> Locals;
  std::unique_ptr<TzpsCompound> Body;
  int32_t SlotCount = 0;
  int32_t FirstParamSlot = 0;
  std::vector<TzpsType*> SlotTypes;
  std::vector<std::u16string> LocalNames;

  // Parameters a call must pass: all but the trailing ones with a default.
  int32_t MinArgs() const;
  int32_t ParamSlot(int32_t index) const { return FirstParamSlot + index; }
};

class TzpsProgram {
 public:
  TzpsProgram() = default;
  ~TzpsProgram();
  TzpsProgram(const TzpsProgram&) = delete;
  TzpsProgram& operator=(const TzpsProgram&) = delete;

  std::u16string Name;
  std::vector<std::unique_ptr<TzpsType>> Types;
  std::vector<std::unique_ptr<TzpsVarDecl>> Globals;
  std::unordered_map<std::u16string, TzpsValue> Consts;  // keyed by the lower-case name
  std::vector<std::unique_ptr<TzpsRoutine>> Routines;
  std::unique_ptr<TzpsCompound> Main;
  std::vector<std::unique_ptr<TzpsNode>> Nodes;
  std::vector<std::u16string> GlobalNames;
  std::vector<TzpsType*> GlobalTypes;

  // Index of the first routine with this name (ASCII case ignored), or -1.
  int32_t FindRoutine(std::u16string_view name) const;

 private:
  // Lower-case name -> first index; rebuilt when Routines has changed.
  mutable std::unordered_map<std::u16string, int32_t> FRoutineIndex;
  mutable size_t FIndexedRoutines = 0;
};
