/*
 * Binds the names in a parsed program and rejects faulty constructs before the interpreter sees
 * it. Compile lays out the globals, then checks the routines, then the main block, all through the
 * mutually recursive CheckStmt and CheckExpr. Resolve writes what a name means into its node, and
 * CheckAssignable reads that binding later, so resolving has to come first. FRoutine decides the
 * scope: while it is null, names are looked up without FLocals. Faults leave through Fail as an
 * exception, so the walk ends at the first one.
 */
#include "pascalscript/zefPascalScript.Compiler.h"

#include "platform/rtl/zefRtl.Unicode.h"

namespace {

struct TBuiltinName {
  const char16_t* Name;
  int32_t Index;
};

// Names are in lower case because Resolve compares them with a lower-cased key.
constexpr TBuiltinName kBuiltins[] = {{u"inc", biInc},           {u"dec", biDec},
                                      {u"setlength", biSetLength}, {u"delete", biDelete},
                                      {u"insert", biInsert},     {u"exception", biException},
                                      {u"exceptionmessage", biExceptionMessage}};

struct TCastGroup {
  TzpsTypeKind Kind;
  const char16_t* TypeName;
  std::initializer_list<const char16_t*> Names;
};

// The names of one group share a single type object, so casts through byte and int64 both lead to
// the type called Integer. Names must be in lower case, since they become the keys of FCasts.
const TCastGroup kCastGroups[] = {
    {ztInt,
     u"Integer",
     {u"integer", u"int64", u"cardinal", u"longint", u"longword", u"byte", u"word", u"shortint", u"smallint",
      u"nativeint", u"nativeuint", u"uint64", u"int32", u"uint32"}},
    {ztFloat, u"Double", {u"double", u"single", u"extended", u"real"}},
    {ztCurr, u"Currency", {u"currency"}},
    {ztString, u"String", {u"string", u"unicodestring", u"ansistring", u"widestring", u"shortstring"}},
    {ztChar, u"Char", {u"char", u"widechar", u"ansichar"}},
    {ztBool, u"Boolean", {u"boolean", u"bytebool", u"wordbool", u"longbool"}},
    {ztDateTime, u"TDateTime", {u"tdatetime", u"tdate", u"ttime"}},
    {ztVariant, u"Variant", {u"variant"}}};

}  // namespace

TzpsCompiler::TzpsCompiler(TzpsProgram* program, const TzpsHostRegistry* host, const TzpsHostRegistry* std)
    : FProgram(program), FHost(host), FStd(std) {
  // The program owns the new types and FCasts keeps plain pointers to them. These stay valid when
  // Types grows, because the vector holds unique_ptr and the objects themselves do not move.
  for (const TCastGroup& g : kCastGroups) {
    FProgram->Types.push_back(std::make_unique<TzpsType>(g.Kind, g.TypeName));
    for (const char16_t* n : g.Names) FCasts[n] = FProgram->Types.back().get();
  }
}

// Throws with the position of the node, or with 0, 0 when there is no node. Callers rely on it not
// returning, which is why many switch branches end with it.
void TzpsCompiler::Fail(const TzpsNode* at, const std::string& message) const {
  throw EzpsCompileError(message, at ? at->Line : 0, at ? at->Col : 0);
}

void TzpsCompiler::Compile() {
  FGlobals.clear();
  FProgram->GlobalNames.clear();
  FProgram->GlobalTypes.clear();
  // Each pass appends one entry to GlobalNames and GlobalTypes, so the slot i is also the index
  // into both lists.
  for (size_t i = 0; i < FProgram->Globals.size(); ++i) {
    TzpsVarDecl* d = FProgram->Globals[i].get();
    std::u16string key = ZpsLowerName(d->Name);
    if (FGlobals.count(key)) Fail(d, Format("%s ist doppelt deklariert.", {Utf16ToUtf8(d->Name)}));
    if (FProgram->Consts.count(key)) Fail(d, Format("%s ist bereits als Konstante deklariert.", {Utf16ToUtf8(d->Name)}));
    d->Slot = static_cast<int32_t>(i);
    // The initialiser is checked before the name is entered in FGlobals, so among the globals it
    // can refer only to those declared earlier, not to itself or later ones.
    CheckExpr(d->Init.get());
    FGlobals[key] = d->Slot;
    FProgram->GlobalNames.push_back(d->Name);
    FProgram->GlobalTypes.push_back(d->VarType);
  }
  // Routines come after the loop over the globals, so their bodies can use every declared global.
  // They can also call each other in any order, since FindRoutine searches the complete list.
  for (auto& r : FProgram->Routines) CheckRoutine(r.get());
  FRoutine = nullptr;
  FLoopDepth = 0;
  if (FProgram->Main) CheckStmt(FProgram->Main.get());
}

// Gives the name the next slot and appends to SlotTypes and LocalNames in the same step, which
// keeps both lists indexed by slot. Names are compared in lower case, so a parameter called result
// clashes with the Result slot of a function.
void TzpsCompiler::DeclareLocal(const std::u16string& name, TzpsType* type, const TzpsNode* at) {
  std::u16string key = ZpsLowerName(name);
  if (FLocals.count(key)) Fail(at, Format("%s ist doppelt deklariert.", {Utf16ToUtf8(name)}));
  FLocals[key] = FSlotCounter++;
  FRoutine->SlotTypes.push_back(type);
  FRoutine->LocalNames.push_back(name);
}

// Lays out the frame as result, parameters, locals. For a function with parameters a and b and a
// local c, Result gets slot 0, a 1, b 2 and c 3, with FirstParamSlot 1 and SlotCount 4. In a
// procedure the same parameters start at slot 0.
void TzpsCompiler::CheckRoutine(TzpsRoutine* r) {
  FRoutine = r;
  FLocals.clear();
  r->SlotTypes.clear();
  r->LocalNames.clear();
  FSlotCounter = 0;
  // Result must be declared first: assignments to the function name and Exit with a value bind to
  // slot 0 without a lookup.
  if (r->IsFunction) DeclareLocal(u"Result", r->ResultType, r);
  r->FirstParamSlot = FSlotCounter;
  for (TzpsParam& p : r->Params) {
    DeclareLocal(p.Name, p.ParamType, r);
    if (p.Default) {
      // With FRoutine null, Resolve skips FLocals, so a default value cannot refer to the
      // parameters of its own routine, only to globals, constants and the names looked up after
      // them.
      FRoutine = nullptr;
      try {
        CheckExpr(p.Default.get());
      } catch (...) {
        FRoutine = r;
        throw;
      }
      FRoutine = r;
    }
  }
  for (auto& d : r->Locals) {
    d->Slot = FSlotCounter;
    DeclareLocal(d->Name, d->VarType, d.get());
    CheckExpr(d->Init.get());
  }
  // Set before the body is checked, because CheckTry raises SlotCount further for handler
  // variables it finds there.
  r->SlotCount = FSlotCounter;
  FLoopDepth = 0;
  CheckStmt(r->Body.get());
  FRoutine = nullptr;
}

// Looks the name up from the innermost scope outwards and stops at the first hit: locals, globals,
// script constants, routines, host registrations, standard functions, builtins, cast types. A
// script declaration therefore hides a host name, and a host function called inc would hide the
// builtin. A name found nowhere raises an error.
void TzpsCompiler::Resolve(TzpsIdentExpr* id) {
  std::u16string key = ZpsLowerName(id->Name);
  TzpsBinding b;
  auto found = [&](TzpsBindingKind kind, int32_t index) {
    b.Kind = kind;
    b.Index = index;
    id->Binding = b;
  };
  if (FRoutine) {
    auto it = FLocals.find(key);
    if (it != FLocals.end()) {
      b.TypeRef = FRoutine->SlotTypes[static_cast<size_t>(it->second)];
      return found(bkLocal, it->second);
    }
  }
  if (auto it = FGlobals.find(key); it != FGlobals.end()) {
    b.TypeRef = FProgram->GlobalTypes[static_cast<size_t>(it->second)];
    return found(bkGlobal, it->second);
  }
  if (auto it = FProgram->Consts.find(key); it != FProgram->Consts.end()) {
    b.Value = it->second;
    // Constants carry their value in the binding itself, so the index has no meaning and stays 0.
    // Types do the same with TypeRef.
    return found(bkConst, 0);
  }
  int32_t i;
  if ((i = FProgram->FindRoutine(id->Name)) >= 0) return found(bkRoutine, i);
  if ((i = FHost->FindObject(id->Name)) >= 0) return found(bkHostObject, i);
  if ((i = FHost->FindVariable(id->Name)) >= 0) return found(bkHostVar, i);
  if ((i = FHost->FindFunction(id->Name)) >= 0) return found(bkHostFunc, i);
  if (FHost->FindConstant(id->Name, b.Value)) return found(bkConst, 0);
  if ((i = FHost->FindClass(id->Name)) >= 0) return found(bkHostClass, i);
  if ((i = FStd->FindFunction(id->Name)) >= 0) return found(bkStdFunc, i);
  for (const TBuiltinName& bi : kBuiltins)
    if (key == bi.Name) return found(bkBuiltin, bi.Index);
  if (auto it = FCasts.find(key); it != FCasts.end()) {
    b.TypeRef = it->second;
    return found(bkType, 0);
  }
  Fail(id, Format("Unbekannter Bezeichner \"%s\".", {Utf16ToUtf8(id->Name)}));
}

// A negative max means no upper limit. With min 1 and max 2, three arguments fail with the message
// that gives the range; equal limits produce the message with one exact number.
void TzpsCompiler::CheckArgCount(const TzpsNode* at, std::u16string_view name, int32_t n, int32_t min,
                                 int32_t max) const {
  if (n >= min && (max < 0 || n <= max)) return;
  if (max == min) Fail(at, Format("%s erwartet %d Argument(e), übergeben: %d.", {Utf16ToUtf8(name), min, n}));
  if (max < 0) Fail(at, Format("%s erwartet mindestens %d Argument(e), übergeben: %d.", {Utf16ToUtf8(name), min, n}));
  Fail(at, Format("%s erwartet %d bis %d Argumente, übergeben: %d.", {Utf16ToUtf8(name), min, max, n}));
}

// Expects identifiers to be resolved already, since it judges them by Binding.Kind. The context is
// a German phrase placed in the middle of the error message, so it has to fit that sentence.
void TzpsCompiler::CheckAssignable(TzpsExpr* e, const char* context) {
  if (IsIdent(e)) {
    const TzpsIdentExpr* id = AsIdent(e);
    switch (id->Binding.Kind) {
      case bkLocal:
      case bkGlobal: return;
      case bkConst: Fail(e, Format("Der Konstanten %s kann nichts zugewiesen werden.", {Utf16ToUtf8(id->Name)}));
      case bkHostVar:
        // A host variable registered without a setter is read-only for scripts.
        if (FHost->VariableAt(id->Binding.Index).Setter) return;
        Fail(e, Format("%s ist nur lesbar.", {Utf16ToUtf8(id->Name)}));
      default: Fail(e, Format("%s ist %s nicht möglich.", {Utf16ToUtf8(id->Name), std::string(context)}));
    }
  }
  // Members and indexed elements are accepted by their form alone; the member name is not looked
  // up here.
  if (e->NodeKind == nkMember || e->NodeKind == nkIndex) return;
  Fail(e, Format("Dieser Ausdruck ist %s nicht möglich.", {std::string(context)}));
}

// Accepts null, so optional parts such as a missing initialiser, the High of a single set element
// or the operand of a bare raise can be passed without a test.
void TzpsCompiler::CheckExpr(TzpsExpr* e) {
  if (!e) return;
  switch (e->NodeKind) {
    case nkLiteral: return;
    case nkIdent: {
      auto* id = static_cast<TzpsIdentExpr*>(e);
      Resolve(id);
      const TzpsBinding& b = id->Binding;
      // A routine name without parentheses counts as a call without arguments, so it is valid only
      // if no parameter is required. A routine whose parameters all have defaults passes.
      if (b.Kind == bkRoutine) {
        const TzpsRoutine* r = FProgram->Routines[static_cast<size_t>(b.Index)].get();
        if (r->MinArgs() > 0) Fail(e, Format("%s erwartet %d Argument(e).", {Utf16ToUtf8(r->Name), r->MinArgs()}));
      } else if (b.Kind == bkHostFunc || b.Kind == bkStdFunc) {
        const TzpsHostFunction& f = (b.Kind == bkHostFunc ? FHost : FStd)->FunctionAt(b.Index);
        if (f.MinArgs > 0) Fail(e, Format("%s erwartet %d Argument(e).", {Utf16ToUtf8(f.Name), f.MinArgs}));
      } else if (b.Kind == bkBuiltin && b.Index <= biInsert) {
        Fail(e, Format("%s braucht Argumente.", {Utf16ToUtf8(id->Name)}));
      } else if (b.Kind == bkType) {
        Fail(e, Format("Typ %s an dieser Stelle nicht möglich.", {Utf16ToUtf8(id->Name)}));
      }
      return;
    }
    case nkCall: return CheckCall(static_cast<TzpsCallExpr*>(e));
    // Only the object in front of the dot is checked; the member name stays unbound.
    case nkMember: return CheckExpr(static_cast<TzpsMemberExpr*>(e)->Obj.get());
    case nkIndex: {
      auto* x = static_cast<TzpsIndexExpr*>(e);
      CheckExpr(x->Base.get());
      for (auto& i : x->Indexes) CheckExpr(i.get());
      return;
    }
    case nkUnary: return CheckExpr(static_cast<TzpsUnaryExpr*>(e)->Operand.get());
    case nkBinary: {
      auto* x = static_cast<TzpsBinaryExpr*>(e);
      CheckExpr(x->Left.get());
      // The right side of "is" must be a plain identifier and is deliberately not resolved, so its
      // binding remains bkNone. CheckExpr could reject it, for instance as a type name in the
      // wrong place.
      if (x->Op == boIs) {
        if (!IsIdent(x->Right.get())) Fail(e, "Nach \"is\" muss ein Klassenname stehen.");
      } else {
        CheckExpr(x->Right.get());
      }
      return;
    }
    case nkSet:
      for (auto& el : static_cast<TzpsSetExpr*>(e)->Elements) {
        CheckExpr(el.Low.get());
        CheckExpr(el.High.get());
      }
      return;
    default: Fail(e, "Unbekannter Ausdruck.");
  }
}

void TzpsCompiler::CheckCall(TzpsCallExpr* c) {
  // Arguments go first so that their identifiers are bound when CheckAssignable looks at them for
  // var parameters.
  for (auto& a : c->Args) CheckExpr(a.get());
  int32_t n = static_cast<int32_t>(c->Args.size());
  TzpsExpr* callee = c->Callee.get();
  if (IsIdent(callee)) {
    auto* id = static_cast<TzpsIdentExpr*>(callee);
    // The callee is resolved directly instead of through CheckExpr, which would treat the name as
    // a call without arguments and would refuse type names, although a type is valid here as a
    // cast.
    Resolve(id);
    const TzpsBinding& b = id->Binding;
    switch (b.Kind) {
      case bkRoutine: {
        const TzpsRoutine* r = FProgram->Routines[static_cast<size_t>(b.Index)].get();
        CheckArgCount(c, r->Name, n, r->MinArgs(), static_cast<int32_t>(r->Params.size()));
        // Only the arguments passed are examined; the count check above guarantees that i stays
        // within Params. Parameters left to their default are not visited.
        for (int32_t i = 0; i < n; ++i) {
          TzpsParamMode m = r->Params[static_cast<size_t>(i)].Mode;
          if (m == pmVar || m == pmOut) CheckAssignable(c->Args[static_cast<size_t>(i)].get(), "als var-Parameter");
        }
        return;
      }
      case bkHostFunc:
      case bkStdFunc: {
        const TzpsHostFunction& f = (b.Kind == bkHostFunc ? FHost : FStd)->FunctionAt(b.Index);
        return CheckArgCount(c, f.Name, n, f.MinArgs, f.MaxArgs);
      }
      case bkBuiltin:
        switch (b.Index) {
          case biInc:
          case biDec: CheckArgCount(c, id->Name, n, 1, 2); break;
          case biSetLength: CheckArgCount(c, u"SetLength", n, 2, 2); break;
          case biDelete: CheckArgCount(c, u"Delete", n, 3, 3); break;
          case biInsert: CheckArgCount(c, u"Insert", n, 3, 3); break;
          case biException: Fail(c, "Exception.Create(...) verwenden.");
          default: return CheckArgCount(c, u"ExceptionMessage", n, 0, 0);
        }
        // The variable being changed is the first argument, except for Insert, where it is the
        // second. The count checks above ensure that this argument exists.
        CheckAssignable(c->Args[b.Index == biInsert ? 1 : 0].get(), "als var-Parameter");
        return;
      case bkType: return CheckArgCount(c, id->Name, n, 1, 1);
      default: Fail(c, Format("%s ist keine Routine.", {Utf16ToUtf8(id->Name)}));
    }
  }
  if (callee->NodeKind == nkMember) {
    auto* m = static_cast<TzpsMemberExpr*>(callee);
    CheckExpr(m->Obj.get());
    // Exception is not a registered class but a builtin, so its two constructors are recognised by
    // name here. For other member calls the number of arguments is not checked.
    if (IsIdent(m->Obj.get()) && AsIdent(m->Obj.get())->Binding.Kind == bkBuiltin &&
        AsIdent(m->Obj.get())->Binding.Index == biException) {
      if (ZpsSameName(m->Name, u"Create")) return CheckArgCount(c, u"Exception.Create", n, 1, 1);
      if (ZpsSameName(m->Name, u"CreateFmt")) return CheckArgCount(c, u"Exception.CreateFmt", n, 2, 2);
      Fail(c, "Exception.Create oder Exception.CreateFmt verwenden.");
    }
    return;
  }
  CheckExpr(callee);
}

// The depth is not restored when the check throws; Compile and CheckRoutine set it to 0 before
// they walk statements.
void TzpsCompiler::CheckBody(TzpsStmt* s) {
  ++FLoopDepth;
  CheckStmt(s);
  --FLoopDepth;
}

// The cast requires the node to be a TzpsIdentExpr. A variable without a known type, or a Variant,
// passes the ordinal test; of the other types only integers and characters do.
void TzpsCompiler::CheckLoopVar(TzpsExpr* v, bool mustBeOrdinal) {
  auto* id = static_cast<TzpsIdentExpr*>(v);
  Resolve(id);
  if (id->Binding.Kind != bkLocal && id->Binding.Kind != bkGlobal)
    Fail(v, Format("Schleifenvariable %s muss eine Variable sein.", {Utf16ToUtf8(id->Name)}));
  const TzpsType* t = id->Binding.TypeRef;
  if (mustBeOrdinal && t && t->Kind != ztVariant && t->Kind != ztInt && t->Kind != ztChar)
    Fail(v, Format("Schleifenvariable %s muss ganzzahlig sein.", {Utf16ToUtf8(id->Name)}));
}

// Binds the variable of an "on" handler to a slot of its own that is visible only inside the
// handler. With four slots in use, it gets slot 4 and the frame grows to 5; a second handler gets
// slot 5 even if it uses the same name.
void TzpsCompiler::CheckTry(TzpsTry* t) {
  CheckStmt(t->Body.get());
  CheckStmt(t->FinallyBody.get());
  CheckStmt(t->ExceptBody.get());
  if (!t->OnStmt) return;
  if (t->OnVarName.empty()) return CheckStmt(t->OnStmt.get());
  std::u16string key = ZpsLowerName(t->OnVarName);
  auto& scope = FRoutine ? FLocals : FGlobals;
  TzpsBinding b;
  if (FRoutine) {
    b.Kind = bkLocal;
    b.Index = FRoutine->SlotCount++;
    // The null type keeps SlotTypes aligned with the slots; CheckLoopVar treats it as unknown.
    FRoutine->SlotTypes.push_back(nullptr);
    FRoutine->LocalNames.push_back(t->OnVarName);
    FSlotCounter = FRoutine->SlotCount;
  } else {
    b.Kind = bkGlobal;
    // In the main block the variable becomes an extra global slot behind the existing ones.
    // GlobalNames and GlobalTypes can therefore be longer than Globals.
    b.Index = static_cast<int32_t>(FProgram->GlobalNames.size());
    FProgram->GlobalNames.push_back(t->OnVarName);
    FProgram->GlobalTypes.push_back(nullptr);
  }
  t->OnVar = b;
  auto old = scope.find(key);
  bool hadOld = old != scope.end();
  int32_t oldSlot = hadOld ? old->second : 0;
  scope[key] = b.Index;
  // Puts back the slot of a variable that the handler name had hidden, or removes the name, so
  // that statements after the handler see the former meaning. It must also run when the check
  // throws.
  auto restore = [&] {
    if (hadOld) scope[key] = oldSlot;
    else scope.erase(key);
  };
  try {
    CheckStmt(t->OnStmt.get());
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

void TzpsCompiler::CheckStmt(TzpsStmt* s) {
  if (!s) return;
  switch (s->NodeKind) {
    case nkCompound:
      for (auto& x : static_cast<TzpsCompound*>(s)->Stmts) CheckStmt(x.get());
      return;
    case nkAssign: {
      auto* a = static_cast<TzpsAssign*>(s);
      CheckExpr(a->Value.get());
      TzpsExpr* target = a->Target.get();
      if (IsIdent(target)) {
        auto* id = static_cast<TzpsIdentExpr*>(target);
        // Inside a function, assigning to its own name sets the result. This has to be caught
        // before Resolve, which would normally find the routine and make CheckAssignable refuse
        // it. Elsewhere in an expression the name still goes through Resolve.
        if (FRoutine && FRoutine->IsFunction && ZpsSameName(id->Name, FRoutine->Name)) {
          id->Binding = TzpsBinding();
          id->Binding.Kind = bkLocal;
          id->Binding.Index = 0;
          id->Binding.TypeRef = FRoutine->ResultType;
          return;
        }
        // Resolve alone is enough for a plain target, and it lets CheckAssignable report a routine
        // name as a bad target instead of CheckExpr complaining about missing arguments.
        Resolve(id);
      } else {
        CheckExpr(target);
      }
      return CheckAssignable(target, "als Ziel einer Zuweisung");
    }
    case nkExprStmt: {
      TzpsExpr* e = static_cast<TzpsExprStmt*>(s)->Expr.get();
      CheckExpr(e);
      if (IsIdent(e)) {
        TzpsBindingKind k = AsIdent(e)->Binding.Kind;
        // A bare name is a statement only if it can be called; a variable or constant on its own
        // has no effect. Member access is accepted below, as it may be a method call without
        // parentheses.
        if (k != bkRoutine && k != bkHostFunc && k != bkStdFunc && k != bkBuiltin)
          Fail(e, Format("%s ist keine Anweisung.", {Utf16ToUtf8(AsIdent(e)->Name)}));
      } else if (e->NodeKind != nkCall && e->NodeKind != nkMember) {
        Fail(e, "Ausdruck ohne Wirkung (Anweisung erwartet).");
      }
      return;
    }
    case nkIf: {
      auto* x = static_cast<TzpsIf*>(s);
      CheckExpr(x->Cond.get());
      CheckStmt(x->ThenStmt.get());
      CheckStmt(x->ElseStmt.get());
      return;
    }
    case nkWhile: {
      auto* x = static_cast<TzpsWhile*>(s);
      CheckExpr(x->Cond.get());
      return CheckBody(x->Body.get());
    }
    case nkRepeat: {
      auto* x = static_cast<TzpsRepeat*>(s);
      CheckBody(x->Body.get());
      return CheckExpr(x->Cond.get());
    }
    case nkFor: {
      auto* x = static_cast<TzpsFor*>(s);
      CheckLoopVar(x->Variable.get(), true);
      CheckExpr(x->FromExpr.get());
      CheckExpr(x->ToExpr.get());
      return CheckBody(x->Body.get());
    }
    case nkForIn: {
      auto* x = static_cast<TzpsForIn*>(s);
      // Elements of a collection need not be ordinal, so any variable type is allowed, unlike in a
      // counting loop.
      CheckLoopVar(x->Variable.get(), false);
      CheckExpr(x->Collection.get());
      return CheckBody(x->Body.get());
    }
    case nkCase: {
      auto* x = static_cast<TzpsCase*>(s);
      CheckExpr(x->Expr.get());
      for (auto& br : x->Branches) {
        for (auto& l : br->Labels) {
          CheckExpr(l.Low.get());
          CheckExpr(l.High.get());
        }
        CheckStmt(br->Stmt.get());
      }
      return CheckStmt(x->ElseStmt.get());
    }
    case nkTry: return CheckTry(static_cast<TzpsTry*>(s));
    case nkRaise: return CheckExpr(static_cast<TzpsRaise*>(s)->Expr.get());
    case nkBreak:
    case nkContinue:
      if (FLoopDepth == 0) Fail(s, "break/continue außerhalb einer Schleife.");
      return;
    case nkExit: {
      auto* x = static_cast<TzpsExit*>(s);
      if (!x->Value) return;
      if (!FRoutine || !FRoutine->IsFunction) Fail(s, "Exit(Wert) ist nur in Funktionen möglich.");
      CheckExpr(x->Value.get());
      // Exit with a value stores into the result, so it gets the same slot 0 binding as an
      // assignment to the function name.
      x->ResultBinding = TzpsBinding();
      x->ResultBinding.Kind = bkLocal;
      x->ResultBinding.Index = 0;
      x->ResultBinding.TypeRef = FRoutine->ResultType;
      return;
    }
    default: Fail(s, "Unbekannte Anweisung.");
  }
}
