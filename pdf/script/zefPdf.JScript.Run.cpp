// Form JavaScript: the tree-walking interpreter (statements, expressions, calls).
#include <cmath>
#include <exception>
#include <limits>

#include "pdf/script/zefPdf.JScript.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// Runs a parsed form script directly on its syntax nodes. RunProgram and Invoke prepare a scope,
// hoist declarations into it and pass the body to the statement code, which returns a completion
// code and delivers its value through an out parameter, while the expression code returns values
// directly. Script errors travel as C++ exceptions until a try statement takes them. The engine
// holds the scopes, the objects and the step and memory counters, so nested calls draw on one
// shared budget. Names resolve through the scope chain first and the global object second, so
// hoisting has to come before execution.
constexpr int64_t kScopeBytes = 128;
constexpr int64_t kVarBytes = 64;

// Writes a variable and keeps the engine's memory account.
void SetVar(TjsEngine* E, TjsScope* S, const std::u16string& AName, const TjsValue& AValue) {
  auto it = S->Vars.find(AName);
  if (it == S->Vars.end()) {
    // A new variable is charged for its entry, its name and its value: a five-letter name costs 64
    // + 5 * 4 = 84 bytes plus the value. Charging comes before the insertion, so a charge that
    // throws leaves the scope unchanged.
    E->Charge(kVarBytes + int64_t(AName.size()) * 4 + TjsEngine::ValueBytes(AValue));
    S->Vars.emplace(AName, AValue);
  } else {
    // An overwrite only swaps the value's share, because the entry and name were paid for when the
    // variable was created. The old value has to be measured before it is replaced.
    E->Charge(TjsEngine::ValueBytes(AValue));
    E->Release(TjsEngine::ValueBytes(it->second));
    it->second = AValue;
  }
}

std::u16string OpText(uint8_t op) {
  // The position in this table is the operator code itself, so the order must follow the op
  // constants. Codes from 23 upwards fall outside it and give "?".
  static const char16_t* const kTexts[] = {u"",   u"+",  u"-",   u"*",   u"/",  u"%",  u"**", u"==",
                                           u"!=", u"===", u"!==", u"<",  u">",  u"<=", u">=", u"&",
                                           u"|",  u"^",  u"<<",  u">>",  u">>>", u"in", u"instanceof"};
  return op < sizeof kTexts / sizeof kTexts[0] ? kTexts[op] : u"?";
}

}  // namespace

// ---- scopes ----

TjsScope::TjsScope(TjsScope* AParent) : Parent(AParent) {
  // Inheriting "this" lets a catch scope see the same "this" as the code around it. Invoke
  // overwrites the inherited value for script functions.
  if (AParent) This = AParent->This;
}

// Returns the innermost scope that holds the name, so inner variables shadow outer ones. Null
// means that no scope has it, and the global object is not consulted here.
TjsScope* TjsScope::Find(const std::u16string& AName) {
  for (TjsScope* s = this; s; s = s->Parent)
    if (s->Vars.find(AName) != s->Vars.end()) return s;
  return nullptr;
}

// ---- equality ----

bool JsStrictEquals(const TjsValue& L, const TjsValue& R) {
  if (L.Kind != R.Kind) return false;
  switch (L.Kind) {
    case jkUndefined:
    case jkNull: return true;
    case jkBool: return L.B == R.B;
    // Plain double comparison gives the script rules directly: NaN differs from itself, and 0
    // equals -0.
    case jkNumber: return L.N == R.N;
    case jkString: return L.S == R.S;
    // Objects are equal by identity, so two separate arrays with the same items differ.
    case jkObject: return L.O == R.O;
  }
  return false;
}

bool JsLooseEquals(const TjsValue& L, const TjsValue& R) {
  if (L.Kind == R.Kind) return JsStrictEquals(L, R);
  // Null and undefined equal each other and nothing else. Both tests must come before the numeric
  // conversion, so that null == 0 is false whatever number null converts to.
  if (L.IsNullish() && R.IsNullish()) return true;
  if (L.IsNullish() || R.IsNullish()) return false;
  // An object is reduced to its string and compared again. The second pass has no object on that
  // side, so the recursion ends after at most one conversion.
  if (L.Kind == jkObject) return JsLooseEquals(TjsValue::Str(L.ToStr()), R);
  if (R.Kind == jkObject) return JsLooseEquals(L, TjsValue::Str(R.ToStr()));
  // What remains is a mix of booleans, numbers and strings, compared as numbers: true == 1 holds,
  // and so does "5" == 5.
  return L.ToNumber() == R.ToNumber();
}

// ---- runner ----

void TjsRunner::Step() {
  // Called for executed statements, evaluated expressions and calls, which bounds endless loops as
  // well as endless recursion. The counter stays above the limit after the throw, so a catch
  // clause that takes the error fails again at its own first step.
  if (++E->FSteps > E->FMaxSteps) E->Throw(u"Skript abgebrochen (zu viele Schritte)", u"RangeError");
}

TjsScope* TjsRunner::NewScope(TjsScope* AParent) {
  E->Charge(kScopeBytes);
  // The engine keeps the scope after the call has ended, because a function created inside it may
  // still point to it through Closure.
  E->FScopes.push_back(std::make_unique<TjsScope>(AParent));
  return E->FScopes.back().get();
}

TjsObject* TjsRunner::MakeFunction(TjsNode* ANode, TjsScope* AScope) {
  TjsObject* f = E->NewObject(u"Function");
  f->Proto = E->FFunctionProto;
  f->FuncDef = ANode;
  // The closure is the scope where the function is created, not the one it is called from. Invoke
  // uses it as the parent of the call scope.
  f->Closure = AScope;
  f->Put(u"length", TjsValue::Num(static_cast<double>(ANode->Params.size())));
  f->Put(u"name", TjsValue::Str(ANode->Str));
  // Each function gets its own prototype object with a link back to the function. NewExpr takes
  // the prototype of new objects from here, and instanceof compares against it.
  TjsObject* proto = E->NewObject(u"Object");
  proto->Put(u"constructor", TjsValue::Obj(f));
  f->Put(u"prototype", TjsValue::Obj(proto));
  return f;
}

void TjsRunner::Hoist(TjsNode* ANode, TjsScope* AScope) {
  // A hoisted variable is created only if the name is still free, so "var a" does not wipe a
  // parameter a or a global left by an earlier program.
  for (const auto& name : ANode->Hoisted)
    if (AScope->Vars.find(name) == AScope->Vars.end()) SetVar(E, AScope, name, TjsValue());
  // Function declarations do overwrite, and for duplicates the last one wins. Since they are bound
  // before the body runs, a function can be called above its declaration.
  if (ANode->FuncDecls)
    for (TjsNode* d : *ANode->FuncDecls) SetVar(E, AScope, d->Str, TjsValue::Obj(MakeFunction(d, AScope)));
}

TjsValue TjsRunner::RunProgram(TjsNode* AProg, const TjsValue& AThis) {
  // Programs run in the one global scope rather than a new one, so variables set by one script
  // remain visible to the next.
  TjsScope* scope = E->FGlobalScope;
  // A program run from inside another one (a host callback) hands the outer program its
  // own "this" back when it ends.
  struct TRestore {
    TjsScope* S;
    // The old "this" is saved before the new one is set, and the destructor restores it even when
    // the script ends with an exception.
    TjsValue Saved;
    ~TRestore() { S->This = std::move(Saved); }
  } restore{scope, scope->This};
  scope->This = AThis;
  Hoist(AProg, scope);
  TjsValue v;
  ExecuteList(AProg, 0, scope, v);
  return v;
}

TjsValue TjsRunner::Invoke(TjsObject* F, const TjsValue& AThis, const std::vector<TjsValue>& AArgs) {
  Step();
  TjsEngine::TNest nest(E);
  if (F->Native) return F->Native(AThis, AArgs);
  TjsNode* def = F->FuncDef;
  TjsScope* scope = NewScope(F->Closure);
  scope->This = AThis;
  // Missing arguments become undefined and surplus ones appear only in "arguments". For f(a, b)
  // called with (1), a is 1, b is undefined and "arguments" has one item.
  for (size_t i = 0; i < def->Params.size(); ++i) SetVar(E, scope, def->Params[i], i < AArgs.size() ? AArgs[i] : TjsValue());
  SetVar(E, scope, u"arguments", TjsValue::Obj(E->NewArray(AArgs)));
  // The function's own name is bound so that it can call itself, unless a parameter already uses
  // that name. This comes before Hoist, so a declaration in the body can still replace it.
  if (!def->Str.empty() && scope->Vars.find(def->Str) == scope->Vars.end()) SetVar(E, scope, def->Str, TjsValue::Obj(F));
  Hoist(def, scope);
  TjsValue v;
  TjsCompletion c = Execute(def->K(0), scope, v);
  // Only an explicit return yields a value. The value of a last expression statement, which
  // RunProgram would report, is dropped here.
  return c == ckReturn ? v : TjsValue();
}

TjsCompletion TjsRunner::ExecuteList(TjsNode* ANode, size_t AFirst, TjsScope* AScope, TjsValue& AValue) {
  AValue = TjsValue();
  for (size_t i = AFirst; i < ANode->Kids.size(); ++i) {
    TjsNode* kid = ANode->Kids[i];
    TjsValue tmp;
    TjsCompletion c = Execute(kid, AScope, tmp);
    // Keeps the value of the last statement that produced one. "1; var a = 2;" gives 1, because
    // the declaration has no value, while "1; void 0;" gives undefined, because an expression
    // statement counts even then.
    if (c == ckReturn || !tmp.IsUndef() || (kid && kid->Kind == nkExpr)) AValue = std::move(tmp);
    // Break, continue and return stop the list at once and go up unchanged to the loop, switch or
    // call that handles them.
    if (c != ckNormal) return c;
  }
  return ckNormal;
}

TjsCompletion TjsRunner::Execute(TjsNode* ANode, TjsScope* AScope, TjsValue& AValue) {
  AValue = TjsValue();
  // Optional parts such as a missing else branch arrive as null and complete normally.
  if (!ANode) return ckNormal;
  Step();
  switch (ANode->Kind) {
    case nkVar:
      // Kids come in pairs of identifier and initializer, the latter null if absent: "var a = 1,
      // b" is a, 1, b, null. Without an initializer an existing variable keeps its value.
      for (size_t i = 0; i < ANode->Kids.size(); i += 2) {
        TjsNode* id = ANode->Kids[i];
        TjsNode* init = ANode->K(static_cast<int32_t>(i + 1));
        if (init) Assign(id, Evaluate(init, AScope), AScope);
        else if (!AScope->Find(id->Str)) SetVar(E, AScope, id->Str, TjsValue());
      }
      return ckNormal;
    case nkBlock: return ExecuteList(ANode, 0, AScope, AValue);
    case nkIf:
      if (Evaluate(ANode->Kids[0], AScope).ToBool()) return Execute(ANode->K(1), AScope, AValue);
      return Execute(ANode->K(2), AScope, AValue);
    case nkFor:
    case nkWhile:
    case nkDoWhile: return Loop(ANode, AScope, AValue);
    case nkForIn: return ForIn(ANode, AScope, AValue);
    case nkReturn:
      if (ANode->K(0)) AValue = Evaluate(ANode->K(0), AScope);
      return ckReturn;
    case nkBreak: return ckBreak;
    case nkContinue: return ckContinue;
    case nkThrow: throw EjsThrow::CreateValue(Evaluate(ANode->K(0), AScope));
    case nkTry: return Try(ANode, AScope, AValue);
    case nkSwitch: return Switch(ANode, AScope, AValue);
    case nkExpr: AValue = Evaluate(ANode->K(0), AScope); return ckNormal;
    case nkEmpty:
    case nkFuncDecl: return ckNormal;
    default: AValue = Evaluate(ANode, AScope); return ckNormal;
  }
}

TjsCompletion TjsRunner::Loop(TjsNode* ANode, TjsScope* AScope, TjsValue& AValue) {
  TjsNode *test, *body, *update = nullptr;
  if (ANode->Kind == nkFor) {
    TjsNode* init = ANode->K(0);
    // A declaration has to go through Execute, because Evaluate has no case for it and would
    // throw.
    if (init && init->Kind == nkVar) {
      TjsValue ignored;
      Execute(init, AScope, ignored);
    } else if (init) {
      Evaluate(init, AScope);
    }
    test = ANode->K(1);
    update = ANode->K(2);
    body = ANode->K(3);
  } else if (ANode->Kind == nkWhile) {
    test = ANode->K(0);
    body = ANode->K(1);
  } else {
    body = ANode->K(0);
    test = ANode->K(1);
  }
  // A do-while skips the test on the first pass only. A for loop without a test has null here and
  // runs until break, return or an exception.
  bool first = ANode->Kind == nkDoWhile;
  for (;;) {
    if (!first && test && !Evaluate(test, AScope).ToBool()) break;
    first = false;
    TjsValue v;
    TjsCompletion c = Execute(body, AScope, v);
    if (c == ckBreak) break;
    if (c == ckReturn) {
      AValue = std::move(v);
      return ckReturn;
    }
    // A continue completion needs no branch of its own: it ends the body and arrives here, so the
    // update still runs before the next test.
    if (update) Evaluate(update, AScope);
  }
  return ckNormal;
}

TjsCompletion TjsRunner::ForIn(TjsNode* ANode, TjsScope* AScope, TjsValue& AValue) {
  TjsValue o = Evaluate(ANode->K(1), AScope);
  bool of = ANode->Op == u"of";
  // The keys are fixed before the first pass, so items that the body adds are not visited. With
  // "of", each value is read only when its turn comes, so changes to later items are seen.
  std::vector<std::u16string> keys;
  auto indices = [&keys](size_t n) {
    keys.reserve(n);
    for (size_t i = 0; i < n; ++i) {
      std::string s = std::to_string(i);
      keys.emplace_back(s.begin(), s.end());
    }
  };
  if (o.Kind == jkObject) {
    if (!of) keys = o.O->Keys();
    else if (o.O->IsArray()) indices(o.O->Items->size());
  } else if (o.Kind == jkString) {
    // Strings are walked by UTF-16 unit: "ab" gives the keys 0 and 1 for "in", and the letters a
    // and b for "of".
    indices(o.S.size());
  }
  TjsNode* target = ANode->K(0);
  // For a declaration the target is the identifier inside it, since Assign accepts only
  // identifiers and members.
  if (target && target->Kind == nkVar) target = target->K(0);
  for (const auto& key : keys) {
    Assign(target, of ? E->GetProp(o, key) : TjsValue::Str(key), AScope);
    TjsValue v;
    TjsCompletion c = Execute(ANode->K(2), AScope, v);
    if (c == ckBreak) break;
    if (c == ckReturn) {
      AValue = std::move(v);
      return ckReturn;
    }
  }
  return ckNormal;
}

TjsCompletion TjsRunner::Try(TjsNode* ANode, TjsScope* AScope, TjsValue& AValue) {
  TjsCompletion c = ckNormal;
  TjsValue v;
  // An exception that is not handled is parked here instead of passing straight through, so that
  // the finally block runs before it is thrown on.
  std::exception_ptr pending;
  bool caught = false;
  TjsValue thrown;
  try {
    c = Execute(ANode->K(0), AScope, v);
  } catch (const EjsThrow& ex) {
    if (ANode->K(1)) {
      caught = true;
      thrown = ex.Value;
    } else {
      pending = std::current_exception();
    }
  } catch (const Exception& ex) {
    // A failure inside native code reaches a catch clause as a plain Error.
    if (ANode->K(1)) {
      caught = true;
      thrown = E->NewError(Utf8ToUtf16(ex.Message()), u"Error");
    } else {
      pending = std::current_exception();
    }
  }
  if (caught) {
    // The catch block runs outside the C++ handler and under its own guard, so an error thrown
    // inside it also waits for finally. Its scope holds only the catch variable, which therefore
    // vanishes from view after the block.
    try {
      TjsScope* scope = NewScope(AScope);
      if (!ANode->Str.empty()) SetVar(E, scope, ANode->Str, thrown);
      c = Execute(ANode->K(1), scope, v);
    } catch (...) {
      pending = std::current_exception();
    }
  }
  if (ANode->K(2)) {
    TjsValue fv;
    TjsCompletion fc = Execute(ANode->K(2), AScope, fv);
    // A finally block that ends normally leaves the earlier result alone. One that leaves by
    // itself replaces it: try { return 1 } finally { return 2 } gives 2.
    if (!pending && fc != ckNormal) {
      c = fc;
      v = std::move(fv);
    }
  }
  if (pending) std::rethrow_exception(pending);
  AValue = std::move(v);
  return c;
}

TjsCompletion TjsRunner::Switch(TjsNode* ANode, TjsScope* AScope, TjsValue& AValue) {
  TjsValue d = Evaluate(ANode->K(0), AScope);
  size_t n = ANode->Kids.size();
  size_t start = n;
  // Kid 0 is the tested value and the clauses follow, each with its test first, null for default.
  // Tests are evaluated in order only until one matches strictly, so switch ("1") does not enter
  // case 1.
  for (size_t i = 1; i < n && start == n; ++i) {
    TjsNode* test = ANode->Kids[i]->K(0);
    if (test && JsStrictEquals(d, Evaluate(test, AScope))) start = i;
  }
  // Default is considered only after all the cases have failed, wherever it stands: in switch (2)
  // { default: a; case 2: b } only b runs. With no match and no default, start stays n and nothing
  // runs.
  for (size_t i = 1; i < n && start == n; ++i)
    if (!ANode->Kids[i]->K(0)) start = i;
  // Execution falls through into later clauses until something stops it. Break ends here, while
  // continue and return are passed on to the enclosing loop or function.
  for (size_t i = start; i < n; ++i) {
    TjsCompletion c = ExecuteList(ANode->Kids[i], 1, AScope, AValue);
    if (c == ckBreak) return ckNormal;
    if (c != ckNormal) return c;
  }
  return ckNormal;
}

// ---- expressions ----

TjsValue TjsRunner::Lookup(const std::u16string& AName, TjsScope* AScope) {
  for (TjsScope* s = AScope; s; s = s->Parent) {
    auto it = s->Vars.find(AName);
    if (it != s->Vars.end()) return it->second;
  }
  TjsValue v;
  // Names missing from the scopes may be properties of the global object or its prototypes. This
  // is also where Assign puts undeclared names, so they can be read back.
  for (TjsObject* o = E->FGlobal; o; o = o->Proto)
    if (o->GetOwn(AName, v)) return v;
  if (AName == u"undefined") return TjsValue();
  E->Throw(AName + u" is not defined", u"ReferenceError");
}

std::u16string TjsRunner::MemberKey(TjsNode* ANode, TjsScope* AScope) {
  return ANode->Computed ? Evaluate(ANode->Kids[1], AScope).ToStr() : ANode->Str;
}

void TjsRunner::Assign(TjsNode* ATarget, const TjsValue& AValue, TjsScope* AScope) {
  if (ATarget && ATarget->Kind == nkIdent) {
    // The variable is written in the scope that owns it, which lets a closure change its outer
    // variables. An unknown name becomes a property of the global object, not a local variable.
    if (TjsScope* s = AScope->Find(ATarget->Str)) SetVar(E, s, ATarget->Str, AValue);
    else E->FGlobal->Put(ATarget->Str, AValue);
    return;
  }
  if (ATarget && ATarget->Kind == nkMember) {
    TjsValue base = Evaluate(ATarget->Kids[0], AScope);
    E->SetProp(base, MemberKey(ATarget, AScope), AValue);
    return;
  }
  E->Throw(u"Ungültiges Zuweisungsziel", u"ReferenceError");
}

void TjsRunner::EvalArgs(TjsNode* ANode, TjsScope* AScope, std::vector<TjsValue>& AArgs) {
  // Kid 0 is the callee or constructor, so the node must have at least one kid; otherwise the
  // subtraction would wrap around.
  AArgs.reserve(ANode->Kids.size() - 1);
  int64_t bytes = 0;
  for (size_t i = 1; i < ANode->Kids.size(); ++i) {
    AArgs.push_back(Evaluate(ANode->Kids[i], AScope));
    // Argument copies of long strings count against the budget while they live.
    bytes += TjsEngine::ValueBytes(AArgs.back());
    // The sum is compared with what is left of the budget, without being booked. With 100 bytes
    // left, two arguments of 60 bytes each fail at the second one.
    if (bytes > E->FMaxMemory - E->FMemory) E->Throw(u"Skript abgebrochen (zu viel Speicher)", u"RangeError");
  }
}

TjsValue TjsRunner::CallExpr(TjsNode* ANode, TjsScope* AScope) {
  TjsNode* callee = ANode->Kids[0];
  TjsValue fn, thisValue;
  std::u16string name;
  if (callee->Kind == nkMember) {
    // The object is evaluated once and serves both for finding the method and as its "this", so
    // side effects in the object expression happen once.
    thisValue = Evaluate(callee->Kids[0], AScope);
    name = MemberKey(callee, AScope);
    fn = E->GetProp(thisValue, name);
  } else {
    fn = Evaluate(callee, AScope);
    name = callee->Str;
    thisValue = TjsValue::Obj(E->FGlobal);
  }
  std::vector<TjsValue> args;
  EvalArgs(ANode, AScope, args);
  // The check follows the arguments, so their side effects take place even if the callee turns out
  // not to be a function.
  if (fn.Kind != jkObject || !fn.O->IsCallable())
    E->Throw((name.empty() ? u"Ausdruck" : name) + u" ist keine Funktion", u"TypeError");
  return Invoke(fn.O, thisValue, args);
}

TjsValue TjsRunner::NewExpr(TjsNode* ANode, TjsScope* AScope) {
  TjsValue c = Evaluate(ANode->Kids[0], AScope);
  std::vector<TjsValue> args;
  EvalArgs(ANode, AScope, args);
  if (c.Kind != jkObject || !c.O->IsCallable()) E->Throw(u"Kein Konstruktor", u"TypeError");
  // A native constructor gets the sentinel string as "this", which sets the call apart from a
  // normal one. It builds the object itself, so none is prepared.
  if (c.O->Native) return c.O->Native(TjsValue::Str(JsConstructSentinel), args);
  TjsObject* o = E->NewObject(u"Object");
  TjsValue proto = c.O->Get(u"prototype");
  if (proto.Kind == jkObject) o->Proto = proto.O;
  TjsValue r = Invoke(c.O, TjsValue::Obj(o), args);
  // An object returned by the constructor replaces the new one, and any other result is ignored:
  // with "this.x = 1; return 5" the caller receives the object holding x.
  return r.Kind == jkObject ? r : TjsValue::Obj(o);
}

TjsValue TjsRunner::Evaluate(TjsNode* ANode, TjsScope* AScope) {
  Step();
  switch (ANode->Kind) {
    case nkNum:
      // Literal words share this node kind with numbers: an empty Op means a number, and otherwise
      // Op names the constant. Any other word gives undefined.
      if (ANode->Op.empty()) return TjsValue::Num(ANode->Num);
      if (ANode->Op == u"true") return TjsValue::Bool(true);
      if (ANode->Op == u"false") return TjsValue::Bool(false);
      if (ANode->Op == u"null") return TjsValue::Null();
      return TjsValue();
    case nkStr: return TjsValue::Str(ANode->Str);
    case nkIdent: return Lookup(ANode->Str, AScope);
    case nkThis: return AScope->This;
    case nkArray: {
      TjsObject* a = E->NewArray({});
      // A null kid is a gap in the literal and is stored as undefined, so later items keep their
      // index.
      for (TjsNode* k : ANode->Kids) a->PushItem(k ? Evaluate(k, AScope) : TjsValue());
      return TjsValue::Obj(a);
    }
    case nkObject: {
      TjsObject* o = E->NewObject(u"Object");
      for (size_t i = 0; i + 1 < ANode->Kids.size(); i += 2) o->Put(ANode->Kids[i]->Str, Evaluate(ANode->Kids[i + 1], AScope));
      return TjsValue::Obj(o);
    }
    case nkFunc: return TjsValue::Obj(MakeFunction(ANode, AScope));
    case nkCall: return CallExpr(ANode, AScope);
    case nkNew: return NewExpr(ANode, AScope);
    case nkMember: {
      TjsValue base = Evaluate(ANode->Kids[0], AScope);
      return E->GetProp(base, MemberKey(ANode, AScope));
    }
    case nkUnary: {
      TjsValue v = Evaluate(ANode->Kids[0], AScope);
      switch (ANode->OpCode) {
        case opNot: return TjsValue::Bool(!v.ToBool());
        case opNeg: return TjsValue::Num(-v.ToNumber());
        case opPlus: return TjsValue::Num(v.ToNumber());
        default: return TjsValue::Num(~v.ToInt32());
      }
    }
    case nkUpdate: {
      // The old value is converted first, so a postfix step on the string "5" returns the number 5
      // and stores 6.
      double old = Evaluate(ANode->Kids[0], AScope).ToNumber();
      double now = ANode->OpCode == opInc ? old + 1 : old - 1;
      Assign(ANode->Kids[0], TjsValue::Num(now), AScope);
      return TjsValue::Num(ANode->Prefix ? now : old);
    }
    case nkBinary: {
      // The left operand is stored first, because C++ does not fix the order in which function
      // arguments are evaluated.
      TjsValue l = Evaluate(ANode->Kids[0], AScope);
      return BinOp(ANode->OpCode, l, Evaluate(ANode->Kids[1], AScope));
    }
    case nkLogical: {
      TjsValue l = Evaluate(ANode->Kids[0], AScope);
      bool keep = ANode->OpCode == opLogAnd ? !l.ToBool() : ANode->OpCode == opLogOr ? l.ToBool() : !l.IsNullish();
      return keep ? l : Evaluate(ANode->Kids[1], AScope);
    }
    case nkAssign: {
      TjsValue v;
      if (ANode->OpCode == opNone) {
        v = Evaluate(ANode->Kids[1], AScope);
      } else {
        TjsValue l = Evaluate(ANode->Kids[0], AScope);
        v = BinOp(ANode->OpCode, l, Evaluate(ANode->Kids[1], AScope));
      }
      Assign(ANode->Kids[0], v, AScope);
      return v;
    }
    case nkCond:
      return Evaluate(ANode->Kids[Evaluate(ANode->Kids[0], AScope).ToBool() ? 1 : 2], AScope);
    case nkSeq: {
      TjsValue v;
      for (TjsNode* k : ANode->Kids) v = Evaluate(k, AScope);
      return v;
    }
    case nkRegex: {
      TjsObject* r = E->NewObject(u"RegExp");
      // The object is built anew at each evaluation, so lastIndex starts at 0 and is not shared
      // between passes of a loop.
      r->Proto = E->FRegExpProto;
      r->Prim = TjsValue::Str(ANode->Str);
      r->Flags = ANode->Flags;
      r->Put(u"source", TjsValue::Str(ANode->Str));
      r->Put(u"global", TjsValue::Bool(ANode->Flags.find(u'g') != std::u16string::npos));
      r->Put(u"ignoreCase", TjsValue::Bool(ANode->Flags.find(u'i') != std::u16string::npos));
      r->Put(u"lastIndex", TjsValue::Num(0));
      return TjsValue::Obj(r);
    }
    case nkTypeof: {
      TjsNode* k = ANode->Kids[0];
      // An unknown name must be tested before evaluation, because Lookup would throw a
      // ReferenceError where typeof has to answer "undefined".
      if (k->Kind == nkIdent && !AScope->Find(k->Str) && !E->FGlobal->Has(k->Str)) return TjsValue::Str(u"undefined");
      return TjsValue::Str(Evaluate(k, AScope).TypeName());
    }
    case nkDelete: {
      TjsNode* k = ANode->Kids[0];
      if (k->Kind == nkMember) {
        TjsValue base = Evaluate(k->Kids[0], AScope);
        std::u16string key = MemberKey(k, AScope);
        if (base.Kind == jkObject) base.O->Delete(key);
      }
      return TjsValue::Bool(true);
    }
    case nkVoid: Evaluate(ANode->Kids[0], AScope); return TjsValue();
    default: E->Throw(u"Ausdruck nicht unterstützt", u"SyntaxError");
  }
}

TjsValue TjsRunner::BinOp(uint8_t AOp, const TjsValue& L, const TjsValue& R) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  switch (AOp) {
    case opAdd: {
      if (L.Kind == jkNumber && R.Kind == jkNumber) return TjsValue::Num(L.N + R.N);
      // Objects become strings before the choice between joining and adding is made. So 1 + "2"
      // gives "12", while true + 1 has no string and gives 2.
      TjsValue l = L.Kind == jkObject ? TjsValue::Str(L.ToStr()) : L;
      TjsValue r = R.Kind == jkObject ? TjsValue::Str(R.ToStr()) : R;
      if (l.Kind == jkString || r.Kind == jkString) {
        std::u16string a = l.ToStr();
        std::u16string b = r.ToStr();
        // The length is checked before joining, so an oversized result is refused before its
        // memory is requested.
        E->CheckStringLength(a.size() + b.size());
        a += b;
        return TjsValue::Str(std::move(a));
      }
      return TjsValue::Num(l.ToNumber() + r.ToNumber());
    }
    case opSub: return TjsValue::Num(L.ToNumber() - R.ToNumber());
    case opMul: return TjsValue::Num(L.ToNumber() * R.ToNumber());
    case opDiv: {
      double x = L.ToNumber(), y = R.ToNumber();
      // Division by zero is undefined in C++, so the results are spelled out below. signbit also
      // sees the sign of -0: 1 / -0 gives negative infinity, and 0 / 0 gives NaN.
      if (y != 0) return TjsValue::Num(x / y);
      if (std::isnan(x) || x == 0) return TjsValue::Num(nan);
      bool neg = std::signbit(x) != std::signbit(y);
      return TjsValue::Num(neg ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity());
    }
    case opMod: {
      double x = L.ToNumber(), y = R.ToNumber();
      if (y == 0 || std::isnan(x) || std::isnan(y) || std::isinf(x)) return TjsValue::Num(nan);
      if (std::isinf(y)) return TjsValue::Num(x);
      // fmod is the exact truncated remainder; x - y * trunc(x / y) loses digits
      // once the quotient passes 2^53.
      return TjsValue::Num(std::fmod(x, y));
    }
    case opPow: return TjsValue::Num(std::pow(L.ToNumber(), R.ToNumber()));
    case opEq: return TjsValue::Bool(JsLooseEquals(L, R));
    case opNe: return TjsValue::Bool(!JsLooseEquals(L, R));
    case opSeq: return TjsValue::Bool(JsStrictEquals(L, R));
    case opSne: return TjsValue::Bool(!JsStrictEquals(L, R));
    case opLt:
    case opGt:
    case opLe:
    case opGe: {
      int cmp;
      // Two strings are ordered by UTF-16 unit, any other pair as numbers: "10" < "9" is true, but
      // 10 < "9" is false.
      if (L.Kind == jkString && R.Kind == jkString) {
        int c = L.S.compare(R.S);
        cmp = c < 0 ? -1 : c > 0 ? 1 : 0;
      } else {
        double x = L.ToNumber(), y = R.ToNumber();
        // NaN has no order, so all four operators answer false. Without this exit cmp would be 0,
        // and <= and >= would be true.
        if (std::isnan(x) || std::isnan(y)) return TjsValue::Bool(false);
        cmp = x < y ? -1 : x > y ? 1 : 0;
      }
      bool r = AOp == opLt ? cmp < 0 : AOp == opGt ? cmp > 0 : AOp == opLe ? cmp <= 0 : cmp >= 0;
      return TjsValue::Bool(r);
    }
    case opBitAnd: return TjsValue::Num(L.ToInt32() & R.ToInt32());
    case opBitOr: return TjsValue::Num(L.ToInt32() | R.ToInt32());
    case opBitXor: return TjsValue::Num(L.ToInt32() ^ R.ToInt32());
    case opShl:
      // The shift is done unsigned so that bits may leave at the top, then read back as signed: 1
      // << 31 gives -2147483648. The count is taken modulo 32, so 1 << 33 gives 2.
      return TjsValue::Num(static_cast<int32_t>(static_cast<uint32_t>(L.ToInt32()) << (R.ToInt32() & 31)));
    case opShr: return TjsValue::Num(L.ToInt32() >> (R.ToInt32() & 31));
    // The bits are read as unsigned before the shift, so -1 >>> 0 gives 4294967295, whereas >>
    // keeps the sign.
    case opUshr: return TjsValue::Num(static_cast<uint32_t>(L.ToInt32()) >> (R.ToInt32() & 31));
    case opIn:
      if (R.Kind != jkObject) E->Throw(u"\"in\" verlangt ein Objekt", u"TypeError");
      return TjsValue::Bool(R.O->Has(L.ToStr()));
    case opInstanceof: {
      if (L.Kind != jkObject || R.Kind != jkObject) return TjsValue::Bool(false);
      TjsValue p = R.O->Get(u"prototype");
      if (p.Kind != jkObject) return TjsValue::Bool(false);
      int guard = 0;
      // The walk starts at the object's prototype, so an object is not an instance merely by being
      // the prototype itself. The guard ends the search after 100000 links if the chain forms a
      // ring.
      for (TjsObject* o = L.O->Proto; o && guard < 100000; o = o->Proto, ++guard)
        if (o == p.O) return TjsValue::Bool(true);
      return TjsValue::Bool(false);
    }
    default: break;
  }
  E->Throw(u"Unbekannter Operator " + OpText(AOp), u"SyntaxError");
}
