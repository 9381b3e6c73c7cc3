/*
 * Runs a compiled script by walking its syntax tree. A run enters through Initialize, RunMain or
 * Call, passes through ExecStmt for statements and Eval for expressions, and reaches host code
 * through registered functions, variables and object properties. Break, Continue and Exit travel
 * as the shared state FFlow, which blocks, loops and routine calls inspect, while errors travel as
 * C++ exceptions that gain a source position at the innermost node. Assignment targets and var
 * arguments become TzpsRef values from MakeRef, used by ReadRef and WriteRef. Globals, the frame
 * stack, the stack of handled exceptions and the sets of created and freed objects last until the
 * next Initialize.
 */
#include "pascalscript/zefPascalScript.Interpreter.h"


#include <algorithm>
#include <cmath>
#include <limits>

#include "pascalscript/zefPascalScript.Compiler.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// Unit for the memory estimates made before arrays and records are built; it covers the value cell
// itself, not text or nested storage behind it.
constexpr int64_t kInterpreterValueBytes = static_cast<int64_t>(sizeof(TzpsValue));
// Most C++ stack one run may use; a thread with a smaller stack gets half of it.
constexpr uintptr_t kMaxStackBytes = 4u << 20;
// Compared with high minus low, so 0..100000 still passes although it yields 100001 items.
constexpr int64_t kMaxSetRange = 100000;

// Indexed directly by TzpsBinaryOp in OperatorError, so the order must match that enum and a new
// operator needs its text at the same position.
const char* const kOpText[] = {"+",  "-",  "*", "/",  "div", "mod", "and", "or", "xor", "shl",
                               "shr", "=", "<>", "<", "<=",  ">",   ">=",  "in", "is"};

// Unchecked downcast: the caller must already know that the object is a TzpsExceptionInfo, as
// ExecRaise does by trying dynamic_cast first.
TzpsExceptionInfo* AsInfo(TzpsObject* o) { return static_cast<TzpsExceptionInfo*>(o); }

// Describes the exception object that a handler variable holds. Message can be read and written;
// ExceptionClass and Line get no setter here. Text is kept as UTF-8 in the object and converted at
// this border, since script strings are UTF-16.
TzpsClassInfo MakeExceptionClass() {
  TzpsClassInfo c;
  c.Name = u"Exception";
  TzpsPropInfo msg;
  msg.Name = u"Message";
  msg.Type = &kZpsTypeString;
  msg.Get = [](TzpsObject* o) {
    TzpsBoxed b = TzpsBoxed::Of(kZpsTypeString);
    b.S = Utf8ToUtf16(AsInfo(o)->Message);
    return b;
  };
  msg.Set = [](TzpsObject* o, const TzpsBoxed& v) {
    AsInfo(o)->Message = Utf16ToUtf8(v.S);
    AsInfo(o)->Recount();
  };
  TzpsPropInfo cls;
  cls.Name = u"ExceptionClass";
  cls.Type = &kZpsTypeString;
  cls.Get = [](TzpsObject* o) {
    TzpsBoxed b = TzpsBoxed::Of(kZpsTypeString);
    b.S = Utf8ToUtf16(AsInfo(o)->ExceptionClass);
    return b;
  };
  TzpsPropInfo line;
  line.Name = u"Line";
  line.Type = &kZpsTypeInteger;
  line.Get = [](TzpsObject* o) {
    TzpsBoxed b = TzpsBoxed::Of(kZpsTypeInteger);
    b.I = AsInfo(o)->Line;
    return b;
  };
  c.Properties = {msg, cls, line};
  return c;
}

// The arithmetic domain in which both operands of an operator are computed; nkNone means that at
// least one of them is not a number.
enum TNumKind { nkNone, nkInt, nkFloatNum, nkCurrNum };

// Picks the wider domain: Float wins over Currency, and Currency over Integer. A Boolean counts as
// an integer, so True + 1 is integer arithmetic, while Currency * Float gives a Float and loses
// the exact decimal places.
TNumKind NumericKind(const TzpsValue& a, const TzpsValue& b) {
  auto ok = [](TzpsKind k) { return k == zkBool || k == zkInt || k == zkFloat || k == zkCurr; };
  if (!ok(a.Kind) || !ok(b.Kind)) return nkNone;
  if (a.Kind == zkFloat || b.Kind == zkFloat) return nkFloatNum;
  if (a.Kind == zkCurr || b.Kind == zkCurr) return nkCurrNum;
  return nkInt;
}

[[noreturn]] void OperatorError(TzpsBinaryOp op, const TzpsValue& a, const TzpsValue& b) {
  // The conversion hint appears only for + with exactly one string operand, the usual slip of
  // joining text and a number.
  bool hint = op == boAdd && ((a.Kind == zkString) != (b.Kind == zkString));
  throw ZpsRuntimeError(Format("Operator %s passt nicht zu %s und %s%s.",
                               {std::string(kOpText[op]), a.KindName(), b.KindName(),
                                std::string(hint ? " (Zahl mit IntToStr/FloatToStr umwandeln)" : "")}));
}

[[noreturn]] void DivByZero() { throw ZpsRuntimeError("Division durch null."); }

// Narrows a 128-bit intermediate result back to the 64-bit currency value and raises an error
// instead of wrapping, unlike integer arithmetic, which wraps.
TzpsCurrency CurrFromWide(__int128 v) {
  if (v > std::numeric_limits<int64_t>::max() || v < std::numeric_limits<int64_t>::min())
    throw ZpsRuntimeError("Currency-Überlauf.");
  return static_cast<TzpsCurrency>(v);
}

// Rounds n / d to the nearest integer, ties to even.
__int128 DivRoundEven(__int128 n, __int128 d) {
  // Division truncates toward zero, so the remainder decides whether to step away from zero. 25 /
  // 10 gives q = 2 and r = 5, a tie with q even, so 2 stays; 35 / 10 gives q = 3, a tie with q
  // odd, so the result is 4.
  __int128 q = n / d, r = n % d;
  __int128 twice = (r < 0 ? -r : r) * 2, ad = d < 0 ? -d : d;
  // The sign comes from the operands because q may be 0 and carry none: -7 / 10 has q = 0 and r =
  // -7, and must round to -1. The divisor must not be 0.
  bool neg = (n < 0) != (d < 0);
  if (twice > ad || (twice == ad && (q & 1) != 0)) q += neg ? -1 : 1;
  return q;
}

// Integer arithmetic is done on unsigned values, where overflow is defined as modulo 2^64, and
// brought back here. The same sum on signed values would be undefined behaviour.
int64_t Wrap(uint64_t v) { return static_cast<int64_t>(v); }

// Keeps the low 16 bits, so code 65601 (0x10041) gives the same character as 65, and -1 gives
// 0xFFFF.
std::u16string OneChar(int64_t code) { return std::u16string(1, static_cast<char16_t>(code & 0xFFFF)); }

// Recognises a built-in by the binding already stored in the identifier, not by comparing its
// name.
bool IsBuiltin(const TzpsExpr* e, int32_t index) {
  return IsIdent(e) && AsIdent(e)->Binding.Kind == bkBuiltin && AsIdent(e)->Binding.Index == index;
}

}  // namespace

const TzpsClassInfo* TzpsExceptionInfo::ClassInfo() const {
  // Built on the first call and kept for the life of the program, so the returned pointer stays
  // valid for every exception object.
  static const TzpsClassInfo info = MakeExceptionClass();
  return &info;
}

// Marks a running entry from the host; the outermost one sets the stack base.
class TzpsInterpreter::TActive {
 public:
  // Entries can nest, for example when a host function called by the script uses Call again.
  // FOuter and the old byte limit must therefore be read before FActive and the limit are changed,
  // so that an inner entry keeps the outer stack base and later restores the outer limit.
  explicit TActive(TzpsInterpreter* it) : I(it), FOuter(it->FActive == 0), FSavedLimit(ZpsByteLimit()) {
    ZpsByteLimit() = it->MaxBytes;
    if (FOuter) {
      I->FStackBase = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
      I->FStackLimit = kMaxStackBytes;
      // A result of 0 leaves the full limit in force. With 1 MiB between the current frame and the
      // low end of the stack, the limit becomes 512 KiB; from 8 MiB upwards it stays at 4 MiB.
      const uintptr_t low = ThreadStackLow();
      if (low && I->FStackBase > low) I->FStackLimit = std::min(kMaxStackBytes, (I->FStackBase - low) / 2);
    }
    ++I->FActive;
  }
  // Runs on exceptions too. Resetting the base to 0 switches TNest off until the next outermost
  // entry, which may come from another thread with a different stack.
  ~TActive() {
    ZpsByteLimit() = FSavedLimit;
    --I->FActive;
    if (FOuter) I->FStackBase = 0;
  }

 private:
  TzpsInterpreter* I;
  bool FOuter;
  int64_t FSavedLimit;
};

// One level of statement or expression nesting: fails before the stack runs out.
class TzpsInterpreter::TNest {
 public:
  // Measures the distance from the stack base to the current frame, which assumes a stack that
  // grows downwards. It bounds the real C++ recursion, which MaxDepth alone does not: a deeply
  // bracketed expression uses stack without calling a routine.
  explicit TNest(const TzpsInterpreter* it) {
    if (it->FStackBase == 0) return;
    uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (here < it->FStackBase && it->FStackBase - here > it->FStackLimit)
      it->Abort("Verschachtelung zu tief (Stapelspeicher erschöpft).");
  }
};

TzpsInterpreter::TzpsInterpreter(TzpsProgram* program, const TzpsHostRegistry* host, const TzpsHostRegistry* std)
    : FProgram(program), FHost(host), FStd(std) {}

// Objects the script created but did not free are deleted here; objects supplied by the host are
// not in FCreated and stay untouched.
TzpsInterpreter::~TzpsInterpreter() {
  FreeCreatedObjects();
  FFrames.clear();
  FExceptions.clear();
}

void TzpsInterpreter::FreeCreatedObjects() {
  std::vector<TzpsObject*> list;
  // The list is emptied before the first delete, so FCreated no longer names these objects while
  // their destructors run. FFreed can be dropped afterwards, as it serves to reject stale pointers
  // within one run.
  list.swap(FCreated);
  for (TzpsObject* o : list) delete o;
  FFreed.clear();
}

// ---- Limits and errors ----

void TzpsInterpreter::Abort(const std::string& message) const { throw EzpsAbort(message); }

void TzpsInterpreter::Charge(int64_t bytes) const {
  // Only tests, without reserving anything: storage in use plus the planned bytes must fit. With a
  // limit of 1000 and 900 in use, a request for 200 fails because 900 > 800. Testing bytes >
  // MaxBytes first keeps the subtraction from going negative, and a limit of 0 or less disables
  // the check.
  if (MaxBytes > 0 && (bytes > MaxBytes || ZpsStorageBytes() > MaxBytes - bytes))
    Abort(Format("Speicherlimit von %d Bytes überschritten.", {MaxBytes}));
}

void TzpsInterpreter::ChargeType(const TzpsType* t) const {
  // Large declared arrays and records are tested before their default value is built. The division
  // avoids an overflowing product; MaxBytes + 1 is simply a size that Charge must refuse.
  if (t && (t->Kind == ztArray || t->Kind == ztRecord)) {
    int64_t n = t->ValueCount;
    Charge(n > MaxBytes / kInterpreterValueBytes ? MaxBytes + 1 : n * kInterpreterValueBytes);
  }
}

// Lists the innermost frame first, as in "Inner (Zeile 7) <- Outer (Zeile 12) <- Hauptprogramm
// (Zeile 30)". The lines are those StepCheck last stored in each frame, so callers show the
// statement containing the call.
std::string TzpsInterpreter::CallStackText() const {
  std::string s;
  for (size_t i = FFrames.size(); i-- > 0;) {
    const TzpsFrame* f = FFrames[i].get();
    if (!s.empty()) s += " <- ";
    s += Format("%s (Zeile %d)", {f->Routine ? Utf16ToUtf8(f->Routine->Name) : std::string("Hauptprogramm"), f->Line});
  }
  return s;
}

// Turns an error without a position into one with the node's line, column and call stack. Callers
// pass on errors whose line is already 1 or higher, so the innermost node supplies the position.
// The frames must still be in place, because the call stack is read from FFrames.
void TzpsInterpreter::WrapError(const TzpsNode* n, const std::exception& e) const {
  const auto* ze = dynamic_cast<const EzpsError*>(&e);
  std::string msg = ze ? ze->RawMessage() : std::string(e.what());
  if (msg.empty()) msg = e.what();
  int32_t line = n ? n->Line : 0, col = n ? n->Col : 0;
  // Takes the error by its concrete type, so the throw keeps that type. Throwing through a base
  // reference would slice it.
  auto finish = [&](auto err) {
    err.SetCallStack(CallStackText());
    throw err;
  };
  // An abort must remain an abort, since ExecTry lets exactly this type pass by script handlers.
  // Script exceptions also keep their type; anything else, including a standard C++ exception from
  // host code, becomes a runtime error.
  if (dynamic_cast<const EzpsAbort*>(&e)) finish(EzpsAbort(msg, line, col));
  if (dynamic_cast<const EzpsScriptException*>(&e)) finish(EzpsScriptException(msg, line, col));
  finish(EzpsRuntimeError(msg, line, col));
  throw;  // unreachable
}

// ---- Objects ----

TzpsObject* TzpsInterpreter::Live(TzpsObject* o) const {
  // Looks up the address only and does not touch the object, which may already be deleted. Null
  // passes through, and the pointer is returned so that the check can wrap an argument in place.
  if (o && !FFreed.empty() && FFreed.count(o)) throw ZpsRuntimeError("Das Objekt wurde bereits freigegeben.");
  return o;
}

void TzpsInterpreter::CheckLiveArgs(const std::vector<TzpsValue>& args) const {
  // While nothing has been freed there is nothing to find, which keeps the usual host call cheap.
  if (FFreed.empty()) return;
  for (const TzpsValue& v : args)
    if (v.Kind == zkObject) Live(v.Obj);
}

// Registers an object as owned by the script, which is what later permits Free and the final
// cleanup.
TzpsObject* TzpsInterpreter::Created(TzpsObject* o) {
  if (o) {
    // The allocator may hand out the address of an object freed earlier. Without this erase the
    // new object would be taken for the freed one.
    FFreed.erase(o);
    FCreated.push_back(o);
  }
  return o;
}

// Deletes only what is listed in FCreated. Host objects and the exception object of a handler are
// not listed, so freeing them raises an error. The entry leaves the list before the delete, which
// prevents a second delete during cleanup.
void TzpsInterpreter::FreeObject(TzpsObject* o) {
  auto it = std::find(FCreated.begin(), FCreated.end(), o);
  if (it == FCreated.end())
    throw ZpsRuntimeError(
        Format("%s wurde nicht vom Skript erzeugt und kann nicht freigegeben werden.", {Utf16ToUtf8(o->ClassName())}));
  FCreated.erase(it);
  FFreed.insert(o);
  delete o;
}

// ---- Lifecycle ----

void TzpsInterpreter::Initialize() {
  TActive active(this);
  // Stays false until the last initializer has succeeded, so after a failure the next RunMain or
  // Call starts again from the beginning.
  FInitialized = false;
  FreeCreatedObjects();
  FFrames.clear();
  FFrame = nullptr;
  FExceptions.clear();
  FSteps = 0;
  FStopRequested = false;
  FFlow = flNormal;
  FGlobals.clear();
  // Every global gets its typed default before the first initializer runs, so an initializer can
  // name any global, even one declared later, and find an existing slot.
  for (TzpsType* t : FProgram->GlobalTypes) {
    ChargeType(t);
    FGlobals.push_back(ZpsDefaultValue(t));
  }
  // The base frame has no Routine and stands for the main program. It remains after Initialize, so
  // FFrame is set for initializers, for the main block and for calls from the host.
  FFrames.push_back(std::make_unique<TzpsFrame>());
  FFrame = FFrames.back().get();
  for (auto& d : FProgram->Globals) {
    if (!d->Init) continue;
    try {
      FGlobals[static_cast<size_t>(d->Slot)] = ZpsCoerceValue(Eval(d->Init.get()), d->VarType);
    } catch (const EzpsError& e) {
      // An error from inside the expression already carries a position and passes unchanged. The
      // declaration itself supplies one only for failures such as a value that does not convert to
      // the declared type.
      if (e.Line() >= 1) throw;
      WrapError(d.get(), e);
    } catch (const std::exception& e) {
      WrapError(d.get(), e);
    }
  }
  FInitialized = true;
}

// Keeps the globals of an earlier run when the program is already initialized. The step count also
// continues, because only Initialize sets it back here.
void TzpsInterpreter::RunMain() {
  TActive active(this);
  if (!FInitialized) Initialize();
  if (!FProgram->Main) return;
  // An Exit at main level leaves flExit behind, so the flow is normalised both before and after
  // the block; otherwise a later ExecBlock would stop after its first statement.
  FFlow = flNormal;
  ExecBlock(FProgram->Main.get());
  FFlow = flNormal;
}

// Runs one routine for the host, initializing first if needed. Arguments arrive as values, so a
// var parameter works on the routine's own slot and the host's vector is not changed.
TzpsValue TzpsInterpreter::Call(std::u16string_view name, const std::vector<TzpsValue>& args) {
  TActive active(this);
  if (!FInitialized) Initialize();
  int32_t i = FProgram->FindRoutine(name);
  if (i < 0) throw EzpsRuntimeError(Format("Das Skript enthält keine Routine %s.", {Utf16ToUtf8(name)}));
  const TzpsRoutine* r = FProgram->Routines[static_cast<size_t>(i)].get();
  int32_t n = static_cast<int32_t>(args.size());
  // Fewer arguments than parameters are accepted down to MinArgs; CallRoutine fills the rest from
  // the parameter defaults.
  if (n < r->MinArgs() || n > static_cast<int32_t>(r->Params.size()))
    throw EzpsRuntimeError(Format("%s erwartet %d Argument(e), übergeben: %d.",
                                  {Utf16ToUtf8(r->Name), static_cast<int64_t>(r->Params.size()), n}));
  FStopRequested = false;
  FFlow = flNormal;
  return CallRoutine(i, nullptr, &args);
}

bool TzpsInterpreter::HasRoutine(std::u16string_view name) const { return FProgram->FindRoutine(name) >= 0; }

// Does not trigger initialization: before the first Initialize FGlobals is empty, so the result is
// false and value is Null. The first matching name wins.
bool TzpsInterpreter::GetGlobal(std::u16string_view name, TzpsValue& value) const {
  value = TzpsValue::Null();
  for (size_t i = 0; i < FProgram->GlobalNames.size() && i < FGlobals.size(); ++i)
    if (ZpsSameName(FProgram->GlobalNames[i], name)) {
      value = FGlobals[i];
      return true;
    }
  return false;
}

bool TzpsInterpreter::SetGlobal(std::u16string_view name, const TzpsValue& value) {
  for (size_t i = 0; i < FProgram->GlobalNames.size() && i < FGlobals.size(); ++i)
    if (ZpsSameName(FProgram->GlobalNames[i], name)) {
      // Coerced to the declared type, as a script assignment would be, so the slot keeps the type
      // that compiled code relies on. A later Initialize discards the value.
      FGlobals[i] = ZpsCoerceValue(value, FProgram->GlobalTypes[i]);
      return true;
    }
  return false;
}

std::u16string TzpsInterpreter::Describe(const TzpsValue& v) const {
  // A freed object must not be asked for its description, so its address is tested first.
  if (v.Kind == zkObject && FFreed.count(v.Obj)) return u"(freigegeben)";
  return v.Describe();
}

// Gives the locals of the running routine followed by the globals, as name=value. In the main
// program, where the frame has no Routine, only globals are listed.
std::vector<std::u16string> TzpsInterpreter::CurrentVariables() const {
  std::vector<std::u16string> r;
  if (FFrame && FFrame->Routine) {
    for (size_t i = 0; i < FFrame->Slots.size(); ++i) {
      const TzpsValue* v = &FFrame->Slots[i];
      if (FFrame->Refs[i]) {
        try {
          v = RefPtr(*FFrame->Refs[i]);
        } catch (const EzpsError&) {
          // A var parameter may refer to an array element that has vanished since the array was
          // shortened. It is left out so that the listing does not fail as a whole.
          continue;
        }
      }
      r.push_back(FFrame->Routine->LocalNames[i] + u"=" + Describe(*v));
    }
  }
  for (size_t i = 0; i < FProgram->GlobalNames.size() && i < FGlobals.size(); ++i)
    r.push_back(FProgram->GlobalNames[i] + u"=" + Describe(FGlobals[i]));
  return r;
}

// ---- Statements ----

void TzpsInterpreter::StepCheck(const TzpsNode* n) {
  // Runs before each simple statement and after each loop round. The line is stored before the
  // checks, so an abort raised here already shows the right line in the call stack. With MaxSteps
  // = 100 the 101st step aborts; 0 or less means no step limit.
  ++FSteps;
  FCurrentLine = n->Line;
  if (FFrame) FFrame->Line = n->Line;
  if (FStopRequested) Abort("Ausführung abgebrochen.");
  if (MaxSteps > 0 && FSteps > MaxSteps)
    Abort(Format("Schrittlimit von %d überschritten (Endlosschleife?).", {MaxSteps}));
  // Asks for no new bytes but compares current usage with the limit, which catches growth that no
  // earlier estimate covered.
  Charge(0);
  // The callbacks run before the statement does and receive the interpreter, so they see the
  // variables as they are at that point.
  if (OnStep) OnStep(*this, n->Line);
  if (OnBreak && !Breakpoints.empty() &&
      std::find(Breakpoints.begin(), Breakpoints.end(), n->Line) != Breakpoints.end())
    OnBreak(*this, n->Line);
}

void TzpsInterpreter::ExecBlock(TzpsCompound* b) {
  if (!b) return;
  for (auto& s : b->Stmts) {
    ExecStmt(s.get());
    // Leaves FFlow set, so that the enclosing loop, finally handler or routine call can act on it.
    if (FFlow != flNormal) return;
  }
}

// Tells a loop whether to end. Break and Continue are consumed here, at the innermost loop; Exit
// stays set, so outer loops and blocks end too until CallRoutine clears it.
bool TzpsInterpreter::LoopFlow() {
  switch (FFlow) {
    case flBreak: FFlow = flNormal; return true;
    case flContinue: FFlow = flNormal; return false;
    case flExit: return true;
    default: return false;
  }
}

void TzpsInterpreter::ExecStmt(TzpsStmt* s) {
  if (!s) return;
  // A begin..end block counts no step of its own; its statements are counted one by one.
  if (s->NodeKind == nkCompound) return ExecBlock(static_cast<TzpsCompound*>(s));
  TNest nest(this);
  try {
    StepCheck(s);
    ExecStmtInner(s);
  } catch (const EzpsError& e) {
    // The statement's position is only a fallback for errors that no expression inside it has
    // located.
    if (e.Line() >= 1) throw;
    WrapError(s, e);
  } catch (const std::exception& e) {
    WrapError(s, e);
  }
}

void TzpsInterpreter::ExecStmtInner(TzpsStmt* s) {
  switch (s->NodeKind) {
    case nkAssign: {
      auto* a = static_cast<TzpsAssign*>(s);
      // The value comes first because evaluating it may call a routine that resizes an array or
      // changes a string. The target is resolved afterwards, against the state that the write will
      // meet.
      TzpsValue v = Eval(a->Value.get());
      TzpsRef r = MakeRef(a->Target.get());
      return WriteRef(r, v);
    }
    case nkExprStmt: Eval(static_cast<TzpsExprStmt*>(s)->Expr.get()); return;
    case nkIf: {
      auto* x = static_cast<TzpsIf*>(s);
      if (Eval(x->Cond.get()).AsBool()) ExecStmt(x->ThenStmt.get());
      else ExecStmt(x->ElseStmt.get());
      return;
    }
    case nkWhile: {
      auto* x = static_cast<TzpsWhile*>(s);
      // The condition is evaluated anew before each round, so the body may run zero times.
      while (Eval(x->Cond.get()).AsBool()) {
        ExecStmt(x->Body.get());
        if (LoopFlow()) return;
        // Charges a step even when the body is empty, so an endless loop can still be stopped, and
        // moves the current line back to the loop header before the condition is evaluated.
        StepCheck(s);
      }
      return;
    }
    case nkRepeat: {
      auto* x = static_cast<TzpsRepeat*>(s);
      for (;;) {
        // The body runs before the first test. Continue ends only this round, so the condition is
        // still evaluated.
        ExecBlock(x->Body.get());
        if (LoopFlow()) return;
        StepCheck(s);
        if (Eval(x->Cond.get()).AsBool()) return;
      }
    }
    case nkFor: return ExecFor(static_cast<TzpsFor*>(s));
    case nkForIn: return ExecForIn(static_cast<TzpsForIn*>(s));
    case nkCase: return ExecCase(static_cast<TzpsCase*>(s));
    case nkTry: return ExecTry(static_cast<TzpsTry*>(s));
    case nkRaise: return ExecRaise(static_cast<TzpsRaise*>(s));
    case nkBreak: FFlow = flBreak; return;
    case nkContinue: FFlow = flContinue; return;
    case nkExit: {
      auto* x = static_cast<TzpsExit*>(s);
      // Slot 0 holds a function's result and CallRoutine returns it from there, so Exit(value)
      // only has to fill it and set the flow.
      if (x->Value) {
        TzpsValue v = Eval(x->Value.get());
        FFrame->Slots[0] = ZpsCoerceValue(v, x->ResultBinding.TypeRef);
      }
      FFlow = flExit;
      return;
    }
    default: return;
  }
}

void TzpsInterpreter::ExecFor(TzpsFor* s) {
  // Both bounds are evaluated once, start before end. If the start is a string, the loop runs over
  // characters and uses the first one of each bound: 'a' to 'e' gives five rounds.
  TzpsValue from = Eval(s->FromExpr.get());
  int64_t start, end;
  bool chars = from.Kind == zkString;
  if (chars) {
    std::u16string to = Eval(s->ToExpr.get()).AsString();
    if (from.S.empty() || to.empty()) throw ZpsRuntimeError("Leere Zeichenkette als Grenze einer for-Schleife.");
    start = from.S[0];
    end = to[0];
  } else {
    start = from.AsInt();
    end = Eval(s->ToExpr.get()).AsInt();
  }
  const TzpsBinding& b = AsIdent(s->Variable.get())->Binding;
  // Counted in 128 bits: the counter steps past end without wrapping.
  for (__int128 c = start; s->Down ? c >= end : c <= end; c += s->Down ? -1 : 1) {
    // The script variable is written from the separate counter each round, so an assignment to it
    // in the body does not change the number of rounds: 1 to 3 runs three times even if the body
    // sets the variable to 10.
    int64_t v = static_cast<int64_t>(c);
    *SlotPtr(b) = chars ? TzpsValue::FromString(OneChar(v)) : TzpsValue::FromInt(v);
    ExecStmt(s->Body.get());
    if (LoopFlow()) return;
    StepCheck(s);
  }
}

void TzpsInterpreter::ExecForIn(TzpsForIn* s) {
  // The collection and its count are taken once. Items added during the loop are not visited;
  // array items are fetched round by round, so ItemPtr checks the position if the body shortens
  // the array.
  TzpsValue coll = Eval(s->Collection.get());
  const TzpsBinding& b = AsIdent(s->Variable.get())->Binding;
  int64_t count = 0;
  std::u16string text;
  TzpsObject* obj = nullptr;
  switch (coll.Kind) {
    case zkString: text = coll.S; count = static_cast<int64_t>(text.size()); break;
    case zkArray: count = coll.Array()->GetCount(); break;
    case zkObject: {
      // Tested again on each fetch below, because the loop body may free the object.
      obj = Live(coll.Obj);
      TzpsValue c;
      if (!TzpsRtti::GetMember(obj, u"Count", c))
        throw ZpsRuntimeError(Format("for-in über %s ist nicht möglich.", {Utf16ToUtf8(obj->ClassName())}));
      count = c.AsInt();
      break;
    }
    default: throw ZpsRuntimeError(Format("for-in über %s ist nicht möglich.", {coll.KindName()}));
  }
  for (int64_t i = 0; i < count; ++i) {
    TzpsValue item;
    if (coll.Kind == zkString) {
      item = TzpsValue::FromString(std::u16string(1, text[static_cast<size_t>(i)]));
    } else if (coll.Kind == zkArray) {
      item = *coll.Array()->ItemPtr(static_cast<int32_t>(i));
    } else if (!TzpsRtti::GetIndexed(Live(obj), u"", {TzpsValue::FromInt(i)}, item)) {
      throw ZpsRuntimeError(Format("%s hat keine Standardeigenschaft mit Index.", {Utf16ToUtf8(obj->ClassName())}));
    }
    *SlotPtr(b) = ZpsCoerceValue(item, b.TypeRef);
    ExecStmt(s->Body.get());
    if (LoopFlow()) return;
    StepCheck(s);
  }
}

void TzpsInterpreter::ExecCase(TzpsCase* s) {
  TzpsValue sel = Eval(s->Expr.get());
  // The first matching branch wins, and labels of later branches are not evaluated. Without a
  // match the else part runs; a missing one is null, which ExecStmt accepts.
  for (auto& br : s->Branches) {
    if (InSet(sel, br->Labels)) return ExecStmt(br->Stmt.get());
  }
  ExecStmt(s->ElseStmt.get());
}

void TzpsInterpreter::ExecTry(TzpsTry* s) {
  if (s->FinallyBody) {
    // Runs the finally body with normal flow, since ExecBlock would otherwise stop after its first
    // statement. After an Exit in the try part, saved is flExit and is restored, so the routine
    // still ends; a Break, Continue or Exit set by the finally body itself takes precedence.
    auto runFinally = [&] {
      TzpsFlow saved = FFlow;
      FFlow = flNormal;
      ExecBlock(s->FinallyBody.get());
      if (FFlow == flNormal) FFlow = saved;
    };
    try {
      ExecBlock(s->Body.get());
    } catch (...) {
      // Runs for aborts as well as ordinary errors. If the finally body throws, that new exception
      // replaces the pending one.
      runFinally();
      throw;
    }
    return runFinally();
  }
  TzpsFrame* frame = FFrame;
  std::shared_ptr<TzpsExceptionInfo> info;
  try {
    ExecBlock(s->Body.get());
    return;
  } catch (const EzpsAbort&) {
    // Step, memory, depth and stop aborts cannot be caught by the script; otherwise a try inside
    // an endless loop could keep the run going.
    throw;
  } catch (const EzpsError& e) {
    std::string msg = e.RawMessage().empty() ? e.Message() : e.RawMessage();
    const char* cls = dynamic_cast<const EzpsScriptException*>(&e)  ? "Exception"
                      : dynamic_cast<const EzpsRuntimeError*>(&e) ? "EzpsRuntimeError"
                                                                   : "EzpsError";
    info = std::make_shared<TzpsExceptionInfo>(msg, cls, e.Line());
  } catch (const std::exception& e) {
    info = std::make_shared<TzpsExceptionInfo>(e.what(), "Exception", 0);
  }
  FFrame = frame;
  FFlow = flNormal;
  // The top entry is what ExceptionMessage and a bare raise refer to. A stack is needed because a
  // handler can itself run a try statement with its own handler.
  FExceptions.push_back(info);
  PzpsValue var = nullptr;
  // Leaves the handler in one way for success and failure: the variable no longer names the
  // exception object, and exactly this entry is removed from the stack.
  auto cleanup = [&] {
    if (var) *var = TzpsValue::Null();
    auto it = std::find(FExceptions.begin(), FExceptions.end(), info);
    if (it != FExceptions.end()) FExceptions.erase(it);
  };
  try {
    if (s->OnStmt) {
      if (!s->OnVarName.empty()) {
        var = SlotPtr(s->OnVar);
        TzpsValue v = TzpsValue::FromObject(info.get());
        // The object pointer in the value is raw; Ref shares ownership with the FExceptions entry,
        // so the object exists as long as this value does.
        v.Ref = info;
        *var = v;
      }
      ExecStmt(s->OnStmt.get());
    } else {
      ExecBlock(s->ExceptBody.get());
    }
  } catch (...) {
    cleanup();
    throw;
  }
  cleanup();
}

void TzpsInterpreter::ExecRaise(TzpsRaise* s) {
  std::string msg;
  if (!s->Expr) {
    // A bare raise passes on only the message of the innermost handled exception. The result is a
    // new script exception at this line, so an outer handler sees the class "Exception" even if
    // the first error was a runtime error.
    if (FExceptions.empty()) throw ZpsRuntimeError("raise ohne Ausdruck ist nur in einem except-Block möglich.");
    msg = FExceptions.back()->Message;
  } else {
    TzpsValue v = Eval(s->Expr.get());
    // An exception object contributes its current Message, including a change made by the script.
    // Any other value is raised as its text, which is also how Exception.Create works, since that
    // yields a string.
    if (v.Kind == zkObject && v.Obj && dynamic_cast<TzpsExceptionInfo*>(Live(v.Obj)))
      msg = AsInfo(v.Obj)->Message;
    else
      msg = Utf16ToUtf8(v.AsString());
  }
  EzpsScriptException e(msg, s->Line, s->Col);
  e.SetCallStack(CallStackText());
  throw e;
}

// ---- Calls of script routines ----

TzpsValue TzpsInterpreter::CallRoutine(int32_t index, TzpsCallExpr* call, const std::vector<TzpsValue>* given) {
  // The base frame is counted too, so the comparison allows exactly MaxDepth nested routines: with
  // MaxDepth = 3 the sizes 1, 2 and 3 pass and the fourth call finds 4.
  if (static_cast<int64_t>(FFrames.size()) > MaxDepth)
    Abort(Format("Aufruftiefe %d überschritten (Rekursion ohne Ende?).", {MaxDepth}));
  TzpsRoutine* r = FProgram->Routines[static_cast<size_t>(index)].get();
  // The frame is filled while FFrame still points to the caller, because argument expressions must
  // be resolved against the caller's locals.
  auto frame = std::make_unique<TzpsFrame>();
  frame->Routine = r;
  frame->Line = r->Line;
  frame->Slots.reserve(static_cast<size_t>(r->SlotCount));
  // Each slot starts with the default of its type, and its size is charged first. Slots beyond the
  // known types get the default for no type.
  for (int32_t i = 0; i < r->SlotCount; ++i) {
    TzpsType* t = i < static_cast<int32_t>(r->SlotTypes.size()) ? r->SlotTypes[static_cast<size_t>(i)] : nullptr;
    ChargeType(t);
    frame->Slots.push_back(ZpsDefaultValue(t));
  }
  // Runs parallel to Slots: an empty entry means that the value lives in the slot, a set entry
  // leads to the caller's storage.
  frame->Refs.resize(static_cast<size_t>(r->SlotCount));
  size_t n = call ? call->Args.size() : given ? given->size() : 0;
  for (size_t i = 0; i < r->Params.size(); ++i) {
    const TzpsParam& p = r->Params[i];
    size_t slot = static_cast<size_t>(r->ParamSlot(static_cast<int32_t>(i)));
    if (i < n && call && (p.Mode == pmVar || p.Mode == pmOut)) {
      // Only storage with an address can be shared with the callee. Host variables, object
      // properties and single string characters give other reference kinds and are refused.
      TzpsRef ref = MakeRef(call->Args[i].get());
      if (ref.Kind != rkPtr)
        throw ZpsRuntimeError(Format("%s: Argument %d kann nicht als var-Parameter übergeben werden.",
                                     {Utf16ToUtf8(r->Name), static_cast<int64_t>(i + 1)}));
      // An out parameter clears the caller's variable before the body runs, so the routine cannot
      // see the old value.
      if (p.Mode == pmOut) *RefPtr(ref) = ZpsDefaultValue(p.ParamType);
      // For an argument that is itself a var parameter, MakeRef returns the reference to the
      // original variable, so references do not form chains however deep the calls go.
      frame->Refs[slot] = std::make_unique<TzpsRef>(std::move(ref));
    } else if (i < n) {
      TzpsValue v = call ? Eval(call->Args[i].get()) : (*given)[i];
      frame->Slots[slot] = ZpsCoerceValue(v, p.ParamType);
    } else {
      // Omitted arguments take the declared default, evaluated at each call and coerced like a
      // given one.
      frame->Slots[slot] = ZpsCoerceValue(Eval(p.Default.get()), p.ParamType);
    }
  }
  // From here on names resolve to the new frame. This must follow the argument loop.
  TzpsFrame* caller = FFrame;
  FFrames.push_back(std::move(frame));
  FFrame = FFrames.back().get();
  // Removes the frame on return and on exceptions alike. FFrame is set back before pop_back
  // destroys the frame it points to.
  struct TPop {
    TzpsInterpreter* I;
    TzpsFrame* Caller;
    ~TPop() {
      I->FFrame = Caller;
      I->FFrames.pop_back();
    }
  } pop{this, caller};
  // Local initializers run in declaration order inside the new frame, so they can use parameters
  // and locals set before them.
  for (auto& d : r->Locals)
    if (d->Init) FFrame->Slots[static_cast<size_t>(d->Slot)] = ZpsCoerceValue(Eval(d->Init.get()), d->VarType);
  ExecBlock(r->Body.get());
  // Exit ends only this routine; left set, it would also end the caller's block.
  if (FFlow == flExit) FFlow = flNormal;
  return r->IsFunction ? FFrame->Slots[0] : TzpsValue::Null();
}

// ---- Expressions ----

TzpsValue TzpsInterpreter::Eval(TzpsExpr* e) {
  // Literals skip the nesting check and the error handling, as returning a stored value needs
  // neither.
  if (e->NodeKind == nkLiteral) return static_cast<TzpsLiteral*>(e)->Value;
  TNest nest(this);
  try {
    // Every expression but a literal passes through here, which gives errors the position of the
    // innermost failing expression and stops freed objects from spreading into further values.
    TzpsValue v = EvalInner(e);
    // A value naming an object the script freed cannot be used any more.
    if (v.Kind == zkObject && !FFreed.empty()) Live(v.Obj);
    return v;
  } catch (const EzpsError& x) {
    if (x.Line() >= 1) throw;
    WrapError(e, x);
  } catch (const std::exception& x) {
    WrapError(e, x);
  }
}

TzpsValue TzpsInterpreter::EvalInner(TzpsExpr* e) {
  switch (e->NodeKind) {
    case nkIdent: return EvalIdent(static_cast<TzpsIdentExpr*>(e));
    case nkBinary: return EvalBinary(static_cast<TzpsBinaryExpr*>(e));
    case nkCall: return EvalCall(static_cast<TzpsCallExpr*>(e));
    case nkMember: return EvalMember(static_cast<TzpsMemberExpr*>(e));
    case nkIndex: return EvalIndex(static_cast<TzpsIndexExpr*>(e));
    case nkUnary: return EvalUnary(static_cast<TzpsUnaryExpr*>(e));
    case nkSet: return EvalSet(static_cast<TzpsSetExpr*>(e));
    default: throw ZpsRuntimeError("Unbekannter Ausdruck.");
  }
}

// Tests elements from left to right and stops at the first match. For 5 in [1, 3..7], 5 differs
// from 1, is not below 3 and not above 7, so the result is true. The upper bound is not evaluated
// when the value lies below the lower one.
bool TzpsInterpreter::InSet(const TzpsValue& v, const std::vector<TzpsSetElement>& elements) {
  for (const TzpsSetElement& el : elements) {
    if (!el.High) {
      if (ZpsValuesEqual(v, Eval(el.Low.get()))) return true;
      continue;
    }
    if (ZpsCompareValues(v, Eval(el.Low.get())) < 0) continue;
    if (ZpsCompareValues(v, Eval(el.High.get())) <= 0) return true;
  }
  return false;
}

TzpsValue TzpsInterpreter::EvalBinary(TzpsBinaryExpr* e) {
  TzpsBinaryOp op = e->Op;
  if (op == boAnd || op == boOr) {
    // The left operand chooses the meaning. An integer makes it bitwise and evaluates both sides:
    // 6 and 3 is 2. Otherwise it is logical and short-circuits, so the right side of "False and
    // ..." is not evaluated and may hold a test that would fail.
    TzpsValue l = Eval(e->Left.get());
    if (l.Kind == zkInt) {
      int64_t r = Eval(e->Right.get()).AsInt();
      return TzpsValue::FromInt(op == boAnd ? (l.I & r) : (l.I | r));
    }
    bool lb = l.AsBool();
    if (op == boAnd && !lb) return TzpsValue::FromBool(false);
    if (op == boOr && lb) return TzpsValue::FromBool(true);
    return TzpsValue::FromBool(Eval(e->Right.get()).AsBool());
  }
  if (op == boIs) {
    TzpsValue l = Eval(e->Left.get());
    // The right side is a class name taken from the syntax tree and is not evaluated.
    return TzpsValue::FromBool(l.Kind == zkObject && TzpsRtti::IsA(Live(l.Obj), AsIdent(e->Right.get())->Name));
  }
  TzpsValue l = Eval(e->Left.get());
  if (op == boIn) {
    // A set literal is tested element by element without building an array, so x in [1..1000000]
    // works although that range would exceed kMaxSetRange as a value.
    if (e->Right->NodeKind == nkSet)
      return TzpsValue::FromBool(InSet(l, static_cast<TzpsSetExpr*>(e->Right.get())->Elements));
    TzpsValue r = Eval(e->Right.get());
    if (r.Kind == zkArray) {
      IzpsArray* a = r.Array();
      for (int32_t i = 0; i < a->GetCount(); ++i)
        if (ZpsValuesEqual(l, *a->ItemPtr(i))) return TzpsValue::FromBool(true);
      return TzpsValue::FromBool(false);
    }
    if (r.Kind == zkString) {
      std::u16string needle = l.AsString();
      // On strings, in searches for a substring. Empty text counts as not contained, whereas find
      // alone would report a match at position 0.
      return TzpsValue::FromBool(!needle.empty() && r.S.find(needle) != std::u16string::npos);
    }
    OperatorError(op, l, r);
  }
  TzpsValue r = Eval(e->Right.get());
  switch (op) {
    case boAdd:
      if (l.Kind == zkString && r.Kind == zkString) {
        // A UTF-16 unit takes two bytes; the test comes before the longer string is allocated.
        Charge(static_cast<int64_t>(l.S.size() + r.S.size()) * 2);
        l.S += r.S;
        return l;
      }
      if (l.Kind == zkArray && r.Kind == zkArray) {
        // The lengths are added in 64 bits because the sum of two valid counts can pass the 32-bit
        // limit of an array. Items go through ZpsCopyValue into a new array, and neither operand
        // is extended.
        int64_t nl = l.Array()->GetCount(), nr = r.Array()->GetCount();
        Charge((nl + nr) * kInterpreterValueBytes);
        if (nl + nr > std::numeric_limits<int32_t>::max()) Abort(Format("Speicherlimit von %d Bytes überschritten.", {MaxBytes}));
        TzpsValue res = TzpsValue::NewArray(static_cast<int32_t>(nl + nr));
        for (int32_t i = 0; i < nl; ++i) *res.Array()->ItemPtr(i) = ZpsCopyValue(*l.Array()->ItemPtr(i));
        for (int32_t i = 0; i < nr; ++i)
          *res.Array()->ItemPtr(static_cast<int32_t>(nl) + i) = ZpsCopyValue(*r.Array()->ItemPtr(i));
        return res;
      }
      // A plus that joined neither two strings nor two arrays must be numeric and shares the code
      // below.
      [[fallthrough]];
    case boSub:
    case boMul:
      switch (NumericKind(l, r)) {
        case nkInt: {
          // Computed unsigned so that overflow wraps: the largest integer plus 1 gives the
          // smallest.
          uint64_t a = static_cast<uint64_t>(l.AsInt()), b = static_cast<uint64_t>(r.AsInt());
          return TzpsValue::FromInt(Wrap(op == boAdd ? a + b : op == boSub ? a - b : a * b));
        }
        case nkFloatNum: {
          double a = l.AsFloat(), b = r.AsFloat();
          return TzpsValue::FromFloat(op == boAdd ? a + b : op == boSub ? a - b : a * b);
        }
        case nkCurrNum: {
          __int128 a = l.AsCurr(), b = r.AsCurr();
          // Currency is stored as an integer scaled by 10000, so a product carries the scale twice
          // and is divided once. 1.50 * 2.25 is 15000 * 22500 = 337500000, which becomes 33750,
          // that is 3.3750.
          if (op == boMul) return TzpsValue::FromCurr(CurrFromWide(DivRoundEven(a * b, 10000)));
          return TzpsValue::FromCurr(CurrFromWide(op == boAdd ? a + b : a - b));
        }
        default: OperatorError(op, l, r);
      }
    case boDivide: {
      TNumKind k = NumericKind(l, r);
      if (k == nkNone) OperatorError(op, l, r);
      // The slash also raises an error for floats, so it does not yield infinity for a zero
      // divisor. Two integers give a Float: 7 / 2 is 3.5.
      if (r.AsFloat() == 0) DivByZero();
      if (k == nkCurrNum) {
        // Exact in 128 bits: a double quotient loses the last places of large amounts.
        const __int128 a = l.AsCurr(), b = r.AsCurr();
        if (b == 0) DivByZero();
        // The dividend is scaled once more, because dividing two scaled numbers cancels the scale.
        // 10.00 / 3.00 is 100000 * 10000 / 30000, rounded to 33333, that is 3.3333.
        return TzpsValue::FromCurr(CurrFromWide(DivRoundEven(a * 10000, b)));
      }
      return TzpsValue::FromFloat(l.AsFloat() / r.AsFloat());
    }
    case boIntDiv:
    case boMod:
    case boShl:
    case boShr: {
      // Booleans pass as integers here; a Float or Currency operand is refused rather than
      // truncated.
      if (NumericKind(l, r) != nkInt) OperatorError(op, l, r);
      int64_t a = l.AsInt(), b = r.AsInt();
      // The mask keeps the shift count in 0..63, as larger counts are undefined in C++. 1 shl 64
      // therefore gives 1.
      if (op == boShl) return TzpsValue::FromInt(Wrap(static_cast<uint64_t>(a) << (b & 63)));
      // Shifts the unsigned value, so zeros enter from the left: -1 shr 1 gives the largest
      // integer, not -1.
      if (op == boShr) return TzpsValue::FromInt(Wrap(static_cast<uint64_t>(a) >> (b & 63)));
      if (b == 0) DivByZero();
      // Dividing the smallest integer by -1 overflows and can trap in the processor, for the
      // remainder as well. Negating unsigned gives the wrapped quotient, and the remainder by -1
      // is 0 for any value.
      if (b == -1) return TzpsValue::FromInt(op == boIntDiv ? Wrap(0 - static_cast<uint64_t>(a)) : 0);
      // Truncates toward zero, and the remainder takes the sign of the dividend: -7 div 2 is -3
      // and -7 mod 2 is -1.
      return TzpsValue::FromInt(op == boIntDiv ? a / b : a % b);
    }
    case boXor:
      // Bitwise only when both sides are integers; any other pair is compared as Booleans.
      if (l.Kind == zkInt && r.Kind == zkInt) return TzpsValue::FromInt(l.I ^ r.I);
      return TzpsValue::FromBool(l.AsBool() != r.AsBool());
    case boEq: return TzpsValue::FromBool(ZpsValuesEqual(l, r));
    case boNe: return TzpsValue::FromBool(!ZpsValuesEqual(l, r));
    case boLt: return TzpsValue::FromBool(ZpsCompareValues(l, r) < 0);
    case boLe: return TzpsValue::FromBool(ZpsCompareValues(l, r) <= 0);
    case boGt: return TzpsValue::FromBool(ZpsCompareValues(l, r) > 0);
    case boGe: return TzpsValue::FromBool(ZpsCompareValues(l, r) >= 0);
    default: throw ZpsRuntimeError("Unbekannter Ausdruck.");
  }
}

TzpsValue TzpsInterpreter::EvalUnary(TzpsUnaryExpr* e) {
  TzpsValue v = Eval(e->Operand.get());
  // Bitwise for integers, so not 5 is -6, and logical for other kinds.
  if (e->Op == uoNot) return v.Kind == zkInt ? TzpsValue::FromInt(~v.I) : TzpsValue::FromBool(!v.AsBool());
  switch (v.Kind) {
    case zkInt: return e->Op == uoNeg ? TzpsValue::FromInt(Wrap(0 - static_cast<uint64_t>(v.I))) : v;
    case zkFloat: return e->Op == uoNeg ? TzpsValue::FromFloat(-v.F) : v;
    // Negating the smallest currency value does not fit and raises an error, while the integer
    // case above wraps.
    case zkCurr: return e->Op == uoNeg ? TzpsValue::FromCurr(CurrFromWide(-static_cast<__int128>(v.C))) : v;
    default: throw ZpsRuntimeError(Format("Vorzeichen bei %s nicht möglich.", {v.KindName()}));
  }
}

// Builds an array from a set literal in written order; duplicates are kept. [1, 3..5] gives the
// items 1, 3, 4, 5.
TzpsValue TzpsInterpreter::EvalSet(TzpsSetExpr* e) {
  std::vector<TzpsValue> items;
  for (const TzpsSetElement& el : e->Elements) {
    if (!el.High) {
      items.push_back(Eval(el.Low.get()));
    } else {
      int64_t lo = Eval(el.Low.get()).AsInt(), hi = Eval(el.High.get()).AsInt();
      // The difference is formed in 128 bits because the bounds may lie at opposite ends of the
      // integer range. In the loop, hi >= lo is tested before hi - lo is formed; a reversed range
      // adds nothing.
      if (static_cast<__int128>(hi) - lo > kMaxSetRange) throw ZpsRuntimeError("Bereich im Array-Literal zu groß.");
      // Counted, so that a range ending at the largest integer does not wrap.
      for (int64_t k = 0; hi >= lo && k <= hi - lo; ++k) items.push_back(TzpsValue::FromInt(lo + k));
    }
    // Charged after each element, so a long literal fails early. The factor 2 allows for the
    // temporary list and the resulting array, which exist side by side at the end.
    Charge(static_cast<int64_t>(items.size()) * kInterpreterValueBytes * 2);
    if (items.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max() / 2))
      throw ZpsRuntimeError("Bereich im Array-Literal zu groß.");
  }
  TzpsValue r = TzpsValue::NewArray(static_cast<int32_t>(items.size()));
  for (size_t i = 0; i < items.size(); ++i) *r.Array()->ItemPtr(static_cast<int32_t>(i)) = std::move(items[i]);
  return r;
}

// ---- Names, members, indexes ----

PzpsValue TzpsInterpreter::RefPtr(const TzpsRef& r) const {
  // An array element is looked up anew by position each time, because resizing may move the items
  // and leave Ptr stale. ItemPtr also checks the position again. For other references Ptr is used
  // directly.
  if (r.Owner && r.OwnerIndex >= 0) return static_cast<IzpsArray*>(r.Owner.get())->ItemPtr(r.OwnerIndex);
  return r.Ptr;
}

PzpsValue TzpsInterpreter::SlotPtr(const TzpsBinding& b) const {
  // Finds the storage behind a variable. A var parameter leads to the caller's variable, and
  // bindings that are neither local nor global have no slot and give null. Use the pointer
  // promptly, since a slot reached through an array element can move.
  if (b.Kind == bkLocal) {
    size_t i = static_cast<size_t>(b.Index);
    if (FFrame->Refs[i]) return RefPtr(*FFrame->Refs[i]);
    return &FFrame->Slots[i];
  }
  if (b.Kind == bkGlobal) return &const_cast<TzpsInterpreter*>(this)->FGlobals[static_cast<size_t>(b.Index)];
  return nullptr;
}

// A reference to a slot; through a var parameter it is the caller's reference.
TzpsRef TzpsInterpreter::SlotRef(const TzpsBinding& b) const {
  if (b.Kind == bkLocal && FFrame->Refs[static_cast<size_t>(b.Index)]) {
    TzpsRef r = *FFrame->Refs[static_cast<size_t>(b.Index)];
    // Writes through a var parameter are coerced to the type declared for the name used here, not
    // to the type stored in the caller's reference.
    r.TargetType = b.TypeRef;
    return r;
  }
  TzpsRef r;
  r.Kind = rkPtr;
  r.Ptr = SlotPtr(b);
  r.TargetType = b.TypeRef;
  return r;
}

TzpsValue TzpsInterpreter::EvalIdent(TzpsIdentExpr* e) {
  const TzpsBinding& b = e->Binding;
  switch (b.Kind) {
    case bkLocal:
    case bkGlobal: return *SlotPtr(b);
    case bkConst: return b.Value;
    // Naming a routine without brackets calls it; with no arguments passed, its parameters take
    // their defaults.
    case bkRoutine: return CallRoutine(b.Index, nullptr, nullptr);
    case bkHostFunc: return InvokeHost(FHost->FunctionAt(b.Index), {});
    case bkStdFunc: return InvokeHost(FStd->FunctionAt(b.Index), {});
    case bkHostVar: return FHost->VariableAt(b.Index).Getter();
    case bkHostObject: return TzpsValue::FromObject(FHost->ObjectAt(b.Index));
    case bkHostClass:
      throw ZpsRuntimeError(Format("Klasse %s: %s.Create verwenden.", {Utf16ToUtf8(e->Name), Utf16ToUtf8(e->Name)}));
    case bkBuiltin:
      // Outside a handler the message is empty rather than an error.
      if (b.Index == biExceptionMessage)
        return TzpsValue::FromString(FExceptions.empty() ? u"" : Utf8ToUtf16(FExceptions.back()->Message));
      throw ZpsRuntimeError(Format("%s braucht Argumente.", {Utf16ToUtf8(e->Name)}));
    default: throw ZpsRuntimeError(Format("%s ist hier nicht möglich.", {Utf16ToUtf8(e->Name)}));
  }
}

TzpsValue TzpsInterpreter::EvalMember(TzpsMemberExpr* e) {
  TzpsExpr* o = e->Obj.get();
  // Creation without brackets; the object becomes script-owned through Created, as in CallMethod.
  if (IsIdent(o) && AsIdent(o)->Binding.Kind == bkHostClass && ZpsSameName(e->Name, u"Create"))
    return TzpsValue::FromObject(Created(TzpsRtti::CreateObject(FHost->ClassAt(AsIdent(o)->Binding.Index), {})));
  // Exceptions are represented by their message until they are raised, so Exception.Create without
  // arguments is just empty text.
  if (IsBuiltin(o, biException)) return TzpsValue::FromString(u"");
  TzpsValue v = Eval(o);
  switch (v.Kind) {
    case zkNull: throw ZpsRuntimeError(Format("Zugriff auf %s über nil.", {Utf16ToUtf8(e->Name)}));
    case zkRecord: {
      TzpsType* t = v.Record()->RecordType();
      int32_t f = t->FieldIndex(e->Name);
      if (f < 0) throw ZpsRuntimeError(Format("Record %s hat kein Feld %s.", {Utf16ToUtf8(t->Name), Utf16ToUtf8(e->Name)}));
      return ZpsCopyValue(*v.Record()->FieldPtr(f));
    }
    case zkObject: {
      TzpsObject* obj = Live(v.Obj);
      TzpsValue r;
      // Properties come before methods of the same name. A method named without brackets is called
      // with no arguments.
      if (TzpsRtti::GetMember(obj, e->Name, r)) return r;
      if (TzpsRtti::HasMethod(obj, e->Name)) {
        // Free always goes through the ownership check, whatever the class registers.
        if (ZpsSameName(e->Name, u"Free")) {
          FreeObject(obj);
          return TzpsValue::Null();
        }
        return TzpsRtti::CallMethod(obj, e->Name, {});
      }
      throw ZpsRuntimeError(Format("%s hat kein Element %s.", {Utf16ToUtf8(obj->ClassName()), Utf16ToUtf8(e->Name)}));
    }
    default: throw ZpsRuntimeError(Format("%s hat kein Element %s.", {v.KindName(), Utf16ToUtf8(e->Name)}));
  }
}

TzpsValue TzpsInterpreter::EvalIndex(TzpsIndexExpr* e) {
  // Obj.Name[i] may be an indexed property, which has no value of its own to fetch, so this is
  // tried before the base is evaluated as a whole. If the object has no such property, the base
  // and the indexes are evaluated again below.
  if (e->Base->NodeKind == nkMember) {
    auto* m = static_cast<TzpsMemberExpr*>(e->Base.get());
    TzpsValue o = Eval(m->Obj.get());
    if (o.Kind == zkObject) {
      std::vector<TzpsValue> idx;
      for (auto& i : e->Indexes) idx.push_back(Eval(i.get()));
      TzpsValue r;
      if (TzpsRtti::GetIndexed(Live(o.Obj), m->Name, idx, r)) return r;
    }
  }
  TzpsValue cur = Eval(e->Base.get());
  for (size_t k = 0; k < e->Indexes.size(); ++k) {
    TzpsValue iv = Eval(e->Indexes[k].get());
    switch (cur.Kind) {
      case zkString: {
        int64_t n = iv.AsInt();
        int64_t len = static_cast<int64_t>(cur.S.size());
        // String positions start at 1: in 'abc' index 3 is 'c', while 0 and 4 are errors.
        if (n < 1 || n > len) throw ZpsRuntimeError(Format("Stringindex %d außerhalb von 1..%d.", {n, len}));
        cur = TzpsValue::FromString(std::u16string(1, cur.S[static_cast<size_t>(n - 1)]));
        break;
      }
      case zkArray: {
        IzpsArray* a = cur.Array();
        // Turns the script index into a position from 0 by subtracting the lower bound; 128 bits
        // keep that from overflowing. With a lower bound of 5, index 7 gives position 2.
        __int128 pos = static_cast<__int128>(iv.AsInt()) - a->GetLow();
        int32_t p = pos < INT32_MIN || pos > INT32_MAX ? -1 : static_cast<int32_t>(pos);
        // A position outside 32 bits was replaced by -1 and so differs from pos; plain narrowing
        // could have mapped 4294967296 to item 0.
        if (pos != p) p = a->GetCount();  // out of range: ItemPtr reports it
        // Copied out first, because cur may hold the last reference to the array and assigning to
        // it would destroy the item being read.
        TzpsValue item = *a->ItemPtr(p);
        cur = std::move(item);
        break;
      }
      case zkObject: {
        TzpsObject* obj = Live(cur.Obj);
        // An object takes this and the remaining indexes in a single call to its default indexed
        // property, so the loop ends here.
        std::vector<TzpsValue> idx{iv};
        for (size_t j = k + 1; j < e->Indexes.size(); ++j) idx.push_back(Eval(e->Indexes[j].get()));
        TzpsValue r;
        if (TzpsRtti::GetIndexed(obj, u"", idx, r)) return r;
        throw ZpsRuntimeError(Format("%s hat keine Standardeigenschaft mit Index.", {Utf16ToUtf8(obj->ClassName())}));
      }
      default: throw ZpsRuntimeError(Format("%s kann nicht indiziert werden.", {cur.KindName()}));
    }
  }
  return cur;
}

// Evaluates from left to right, which fixes the order of side effects for host functions and
// methods; script routines evaluate their own arguments in CallRoutine.
std::vector<TzpsValue> TzpsInterpreter::EvalArgs(TzpsCallExpr* e) {
  std::vector<TzpsValue> r;
  r.reserve(e->Args.size());
  for (auto& a : e->Args) r.push_back(Eval(a.get()));
  return r;
}

// Common path for host and standard functions. Freed objects are caught before native code sees
// them, and a returned string is tested against the memory limit.
TzpsValue TzpsInterpreter::InvokeHost(const TzpsHostFunction& f, const std::vector<TzpsValue>& args) {
  CheckLiveArgs(args);
  TzpsValue r = f.Func(args);
  if (r.Kind == zkString) Charge(static_cast<int64_t>(r.S.size()) * 2);
  return r;
}

TzpsValue TzpsInterpreter::EvalCall(TzpsCallExpr* e) {
  if (IsIdent(e->Callee.get())) {
    const TzpsIdentExpr* id = AsIdent(e->Callee.get());
    const TzpsBinding& b = id->Binding;
    switch (b.Kind) {
      // The call node is passed instead of values, because var and out parameters need the
      // argument expressions to make references.
      case bkRoutine: return CallRoutine(b.Index, e, nullptr);
      case bkHostFunc: return InvokeHost(FHost->FunctionAt(b.Index), EvalArgs(e));
      case bkStdFunc: return InvokeHost(FStd->FunctionAt(b.Index), EvalArgs(e));
      case bkBuiltin: return CallBuiltin(b.Index, e);
      // A type name used like a function is a conversion of its first argument.
      case bkType: return Cast(b.TypeRef, e->Args[0].get());
      default: break;
    }
  }
  if (e->Callee->NodeKind == nkMember) return CallMethod(static_cast<TzpsMemberExpr*>(e->Callee.get()), e);
  throw ZpsRuntimeError("Dieser Ausdruck kann nicht aufgerufen werden.");
}

TzpsValue TzpsInterpreter::Cast(const TzpsType* t, TzpsExpr* x) {
  TzpsValue v = Eval(x);
  if (t->Kind == ztInt) {
    // A one-character string converts to its code, so 'A' gives 65; longer text goes through AsInt
    // below.
    if (v.Kind == zkString && v.S.size() == 1) return TzpsValue::FromInt(v.S[0]);
    if (v.Kind == zkFloat) {
      // Written as a negated comparison so that NaN fails as well. The constant is 2^63;
      // converting a double outside the integer range would be undefined.
      if (!(std::fabs(v.F) < 9.2233720368547758e18))
        throw ZpsRuntimeError(Format("%s liegt außerhalb des Ganzzahlbereichs.", {ZpsMessageNumber(v.F)}));
      return TzpsValue::FromInt(static_cast<int64_t>(v.F));
    }
    // Removes the scale of 10000 and cuts toward zero: 2.99 is stored as 29900 and gives 2, and
    // -2.99 gives -2.
    if (v.Kind == zkCurr) return TzpsValue::FromInt(v.C / 10000);
    return TzpsValue::FromInt(v.AsInt());
  }
  if (t->Kind == ztChar && (v.Kind == zkBool || v.Kind == zkInt)) return TzpsValue::FromString(OneChar(v.I));
  return ZpsCoerceValue(v, t);
}

TzpsValue TzpsInterpreter::CallMethod(TzpsMemberExpr* callee, TzpsCallExpr* call) {
  TzpsExpr* o = callee->Obj.get();
  // Exception.Create and its variants build only the message text; the exception object is made
  // when a handler catches the error.
  if (IsBuiltin(o, biException)) {
    std::vector<TzpsValue> args = EvalArgs(call);
    if (ZpsSameName(callee->Name, u"CreateFmt")) {
      int32_t f = FStd->FindFunction(u"Format");
      if (f < 0) throw ZpsRuntimeError("Format ist nicht verfügbar.");
      return TzpsValue::FromString(InvokeHost(FStd->FunctionAt(f), args).AsString());
    }
    // at() throws on an empty argument list, and Eval turns that into a runtime error with a
    // position.
    return TzpsValue::FromString(args.at(0).AsString());
  }
  if (IsIdent(o) && AsIdent(o)->Binding.Kind == bkHostClass) {
    if (!ZpsSameName(callee->Name, u"Create"))
      throw ZpsRuntimeError(
          Format("%s.%s: nur Create ist möglich.", {Utf16ToUtf8(AsIdent(o)->Name), Utf16ToUtf8(callee->Name)}));
    std::vector<TzpsValue> args = EvalArgs(call);
    CheckLiveArgs(args);
    return TzpsValue::FromObject(Created(TzpsRtti::CreateObject(FHost->ClassAt(AsIdent(o)->Binding.Index), args)));
  }
  TzpsValue v = Eval(o);
  std::vector<TzpsValue> args = EvalArgs(call);
  if (v.Kind != zkObject)
    throw ZpsRuntimeError(Format("%s ist kein Objekt (Aufruf von %s).", {v.KindName(), Utf16ToUtf8(callee->Name)}));
  // Tested after the arguments were evaluated, because one of them may have freed the object.
  TzpsObject* obj = Live(v.Obj);
  CheckLiveArgs(args);
  // Free without arguments goes through the ownership check before any method registered under
  // that name can run.
  if (args.empty() && ZpsSameName(callee->Name, u"Free")) {
    FreeObject(obj);
    return TzpsValue::Null();
  }
  return TzpsRtti::CallMethod(obj, callee->Name, args);
}

TzpsValue TzpsInterpreter::CallBuiltin(int32_t index, TzpsCallExpr* call) {
  // Arguments are evaluated on demand, since some of these built-ins take a variable to change
  // rather than a value.
  auto arg = [&](size_t i) { return Eval(call->Args[i].get()); };
  switch (index) {
    case biInc:
    case biDec: {
      // The target is resolved once and used for both reading and writing, so an index expression
      // with side effects, as in Inc(a[Next]), runs a single time.
      TzpsRef r = MakeRef(call->Args[0].get());
      TzpsValue cur = ReadRef(r);
      int64_t delta = call->Args.size() > 1 ? arg(1).AsInt() : 1;
      // Dec is Inc with a negated step; the unsigned detour keeps the smallest integer from
      // overflowing.
      if (index == biDec) delta = Wrap(0 - static_cast<uint64_t>(delta));
      TzpsValue nv;
      if (cur.Kind == zkNull || cur.Kind == zkInt) {
        nv = TzpsValue::FromInt(Wrap(static_cast<uint64_t>(cur.AsInt()) + static_cast<uint64_t>(delta)));
      } else if (cur.Kind == zkString) {
        if (cur.S.size() != 1) throw ZpsRuntimeError("Inc/Dec: Ganzzahl oder Zeichen erwartet.");
        // Moves through UTF-16 codes and wraps at 16 bits: Inc turns 'a' into 'b', and Dec on code
        // 0 gives 0xFFFF.
        nv = TzpsValue::FromString(OneChar(Wrap(static_cast<uint64_t>(cur.S[0]) + static_cast<uint64_t>(delta))));
      } else {
        throw ZpsRuntimeError("Inc/Dec: Ganzzahl erwartet.");
      }
      WriteRef(r, nv);
      return TzpsValue::Null();
    }
    case biSetLength: {
      TzpsRef r = MakeRef(call->Args[0].get());
      TzpsValue cur = ReadRef(r);
      int64_t n = arg(1).AsInt();
      if (cur.Kind == zkArray) {
        int64_t grow = n - cur.Array()->GetCount();
        if (grow > 0) {
          TzpsType* et = cur.Array()->GetElemType();
          // Each new element may itself be a record or fixed array, so its number of values
          // multiplies the cost: 1000 new elements of 10 values each count as 10000. Repeated
          // division in the next line avoids overflowing that product.
          int64_t per = et ? std::max<int64_t>(et->ValueCount, 1) : 1;
          Charge(grow > MaxBytes / kInterpreterValueBytes / per ? MaxBytes + 1 : grow * per * kInterpreterValueBytes);
        }
        if (n > std::numeric_limits<int32_t>::max()) Abort(Format("Speicherlimit von %d Bytes überschritten.", {MaxBytes}));
        // cur shares its array with the variable, so resizing it is enough and no write back
        // follows. The lower clamp keeps a very negative length negative when it is narrowed to 32
        // bits.
        cur.Array()->SetCount(static_cast<int32_t>(std::max<int64_t>(n, INT32_MIN)));
      } else if (cur.Kind == zkNull || cur.Kind == zkString) {
        std::u16string s = cur.AsString();
        // A negative length empties the string. Growth pads with spaces: length 5 turns 'abc' into
        // 'abc' plus two spaces.
        size_t len = static_cast<size_t>(std::max<int64_t>(n, 0));
        if (len > s.size()) Charge(static_cast<int64_t>(len) * 2);
        s.resize(len, u' ');
        WriteRef(r, TzpsValue::FromString(std::move(s)));
      } else if (r.Kind == rkPtr && r.TargetType && r.TargetType->Kind == ztArray) {
        ChargeType(r.TargetType);
        TzpsValue a = ZpsDefaultValue(r.TargetType);
        if (n > 0) {
          Charge(n > MaxBytes / kInterpreterValueBytes ? MaxBytes + 1 : n * kInterpreterValueBytes);
          if (n > std::numeric_limits<int32_t>::max()) Abort(Format("Speicherlimit von %d Bytes überschritten.", {MaxBytes}));
        }
        a.Array()->SetCount(static_cast<int32_t>(std::max<int64_t>(n, INT32_MIN)));
        *RefPtr(r) = a;
      } else {
        throw ZpsRuntimeError("SetLength: Array oder String erwartet.");
      }
      return TzpsValue::Null();
    }
    case biDelete: {
      TzpsRef r = MakeRef(call->Args[0].get());
      std::u16string s = ReadRef(r).AsString();
      int64_t p = arg(1).AsInt(), c = arg(2).AsInt();
      int64_t len = static_cast<int64_t>(s.size());
      // Positions start at 1, and a start outside the string or a count below 1 changes nothing.
      // Deleting 2 from position 3 of 'abcdef' gives 'abef'; a huge count is cut to the rest of
      // the string.
      if (p >= 1 && p <= len && c > 0) s.erase(static_cast<size_t>(p - 1), static_cast<size_t>(std::min(c, len - p + 1)));
      WriteRef(r, TzpsValue::FromString(std::move(s)));
      return TzpsValue::Null();
    }
    case biInsert: {
      // The target is the second argument; the first is the text to insert.
      TzpsRef r = MakeRef(call->Args[1].get());
      std::u16string s = ReadRef(r).AsString();
      std::u16string t = arg(0).AsString();
      int64_t p = arg(2).AsInt();
      if (!t.empty()) {
        Charge(static_cast<int64_t>(s.size() + t.size()) * 2);
        int64_t len = static_cast<int64_t>(s.size());
        // Positions outside the string are clamped to its ends: 1 or less inserts in front, and
        // more than length + 1 appends. 'X' at position 2 of 'abc' gives 'aXbc'.
        size_t at = p <= 1 ? 0 : p > len + 1 ? s.size() : static_cast<size_t>(p - 1);
        s.insert(at, t);
      }
      WriteRef(r, TzpsValue::FromString(std::move(s)));
      return TzpsValue::Null();
    }
    case biExceptionMessage:
      return TzpsValue::FromString(FExceptions.empty() ? u"" : Utf8ToUtf16(FExceptions.back()->Message));
    default: return TzpsValue::Null();
  }
}

// Turns an expression into something that can be written. rkPtr is storage inside the interpreter,
// rkHostVar a host variable, rkMember and rkIndexed are object properties, and rkStrChar is one
// character of a stored string. Evaluating bases and indexes happens here, so a later ReadRef and
// WriteRef do not repeat it.
TzpsRef TzpsInterpreter::MakeRef(TzpsExpr* e) {
  switch (e->NodeKind) {
    case nkIdent: {
      const TzpsBinding& b = AsIdent(e)->Binding;
      if (b.Kind == bkLocal || b.Kind == bkGlobal) return SlotRef(b);
      if (b.Kind == bkHostVar) {
        TzpsRef r;
        r.Kind = rkHostVar;
        r.HostIndex = b.Index;
        return r;
      }
      throw ZpsRuntimeError("Kein zuweisbares Ziel.");
    }
    case nkMember: {
      auto* m = static_cast<TzpsMemberExpr*>(e);
      TzpsExpr* o = m->Obj.get();
      if (o->NodeKind == nkIdent || o->NodeKind == nkMember || o->NodeKind == nkIndex) {
        bool ok = true;
        TzpsRef inner;
        // First tries to treat the base as storage, which a record field needs. An ordinary
        // failure only means that the base has no storage, such as a host object, and it is then
        // evaluated as a value; aborts must not be swallowed.
        try {
          inner = MakeRef(o);
        } catch (const EzpsAbort&) {
          throw;
        } catch (const std::exception&) {
          ok = false;
        }
        if (ok && inner.Kind == rkPtr) {
          PzpsValue pv = RefPtr(inner);
          if (pv->Kind == zkRecord) {
            TzpsType* t = pv->Record()->RecordType();
            int32_t f = t->FieldIndex(m->Name);
            if (f < 0) throw ZpsRuntimeError(Format("Record %s hat kein Feld %s.", {Utf16ToUtf8(t->Name), Utf16ToUtf8(m->Name)}));
            TzpsRef r;
            r.Kind = rkPtr;
            // Shares ownership of the record, so the field pointer stays usable even if the
            // variable receives another record in the meantime.
            r.Owner = pv->Ref;
            r.Ptr = pv->Record()->FieldPtr(f);
            r.TargetType = t->Fields[static_cast<size_t>(f)].FieldType;
            return r;
          }
        }
      }
      TzpsValue v = Eval(o);
      // This record is a temporary value, so a change to its field would vanish with it; an error
      // is clearer than a lost write.
      if (v.Kind == zkRecord)
        throw ZpsRuntimeError(Format("Feld %s eines Zwischenergebnisses kann nicht geändert werden.", {Utf16ToUtf8(m->Name)}));
      TzpsRef r;
      r.Kind = rkMember;
      r.Obj = Live(v.AsObject());
      r.Name = m->Name;
      return r;
    }
    case nkIndex: {
      auto* x = static_cast<TzpsIndexExpr*>(e);
      if (x->Base->NodeKind == nkMember) {
        auto* m = static_cast<TzpsMemberExpr*>(x->Base.get());
        TzpsValue o = Eval(m->Obj.get());
        if (o.Kind == zkObject) {
          TzpsRef r;
          r.Kind = rkIndexed;
          r.Obj = Live(o.Obj);
          r.Name = m->Name;
          for (auto& i : x->Indexes) r.Indexes.push_back(Eval(i.get()));
          // Reading is the test for whether the property exists, so its getter runs even for a
          // plain assignment. If the read reports no such property, the base is tried as an
          // ordinary value.
          TzpsValue probe;
          if (TzpsRtti::GetIndexed(r.Obj, r.Name, r.Indexes, probe)) return r;
        }
      }
      // A host object named directly has no storage; its default indexed property is the target.
      TzpsRef inner;
      if (IsIdent(x->Base.get()) && AsIdent(x->Base.get())->Binding.Kind == bkHostObject) inner.Kind = rkMember;
      else inner = MakeRef(x->Base.get());
      if (inner.Kind == rkStrChar) throw ZpsRuntimeError("Zu viele Indizes für einen String.");
      // The base is not script storage. Only an object can still be a target here, through its
      // default indexed property with all indexes at once.
      if (inner.Kind != rkPtr) {
        TzpsValue b = Eval(x->Base.get());
        if (b.Kind == zkObject) {
          TzpsRef r;
          r.Kind = rkIndexed;
          r.Obj = Live(b.Obj);
          for (auto& i : x->Indexes) r.Indexes.push_back(Eval(i.get()));
          return r;
        }
        if (b.Kind == zkArray) throw ZpsRuntimeError("Element einer Host-Eigenschaft kann nicht direkt geändert werden.");
        throw ZpsRuntimeError(Format("%s kann nicht indiziert werden.", {b.KindName()}));
      }
      TzpsRef cur = inner;
      for (size_t k = 0; k < x->Indexes.size(); ++k) {
        // The index is evaluated before the storage is looked up, since evaluating it may resize
        // the array that cur points into.
        int64_t n = Eval(x->Indexes[k].get()).AsInt();
        PzpsValue pv = RefPtr(cur);
        switch (pv->Kind) {
          case zkString: {
            // A character has no parts, so the string index must be the last one.
            if (k + 1 != x->Indexes.size()) throw ZpsRuntimeError("Zu viele Indizes für einen String.");
            int64_t len = static_cast<int64_t>(pv->S.size());
            if (n < 1 || n > len) throw ZpsRuntimeError(Format("Stringindex %d außerhalb von 1..%d.", {n, len}));
            // Keeps the reference to the whole string and adds the position from 1, because a
            // single character has no value cell of its own.
            cur.Kind = rkStrChar;
            cur.CharIndex = static_cast<int32_t>(n);
            return cur;
          }
          case zkArray: {
            IzpsArray* a = pv->Array();
            __int128 pos = static_cast<__int128>(n) - a->GetLow();
            // A position beyond 32 bits becomes GetCount, which ItemPtr rejects, instead of being
            // narrowed to some valid item.
            int32_t p = pos < INT32_MIN || pos > INT32_MAX ? a->GetCount() : static_cast<int32_t>(pos);
            TzpsRef next;
            next.Kind = rkPtr;
            // Owner keeps the array alive and OwnerIndex lets RefPtr find the element again after
            // a resize.
            next.Owner = pv->Ref;
            next.OwnerIndex = p;
            next.Ptr = a->ItemPtr(p);  // checks the index now
            next.TargetType = a->GetElemType();
            cur = std::move(next);
            break;
          }
          case zkObject: {
            TzpsRef r;
            r.Kind = rkIndexed;
            r.Obj = Live(pv->Obj);
            r.Indexes.push_back(TzpsValue::FromInt(n));
            // The object takes all remaining indexes, as in EvalIndex, so no further step of the
            // walk is possible.
            for (size_t j = k + 1; j < x->Indexes.size(); ++j) r.Indexes.push_back(Eval(x->Indexes[j].get()));
            return r;
          }
          default: throw ZpsRuntimeError(Format("%s kann nicht indiziert werden.", {pv->KindName()}));
        }
      }
      return cur;
    }
    default: throw ZpsRuntimeError("Kein zuweisbares Ziel.");
  }
}

TzpsValue TzpsInterpreter::ReadRef(const TzpsRef& r) {
  switch (r.Kind) {
    case rkPtr: {
      TzpsValue v = *RefPtr(r);
      // The stored object may have been freed since the variable was assigned, and this read does
      // not pass through the check in Eval.
      if (v.Kind == zkObject) Live(v.Obj);
      return v;
    }
    case rkHostVar: return FHost->VariableAt(r.HostIndex).Getter();
    case rkMember: {
      TzpsValue v;
      if (!TzpsRtti::GetMember(Live(r.Obj), r.Name, v))
        throw ZpsRuntimeError(Format("%s hat keine Eigenschaft %s.", {Utf16ToUtf8(r.Obj->ClassName()), Utf16ToUtf8(r.Name)}));
      return v;
    }
    case rkIndexed: {
      TzpsValue v;
      if (!TzpsRtti::GetIndexed(Live(r.Obj), r.Name, r.Indexes, v))
        throw ZpsRuntimeError(
            Format("%s hat keine indizierte Eigenschaft %s.", {Utf16ToUtf8(r.Obj->ClassName()), Utf16ToUtf8(r.Name)}));
      return v;
    }
    case rkStrChar: {
      PzpsValue pv = RefPtr(r);
      std::u16string s = pv->AsString();
      // Checked again because the string may have been shortened after MakeRef, for instance by a
      // var argument's callee.
      if (r.CharIndex < 1 || static_cast<size_t>(r.CharIndex) > s.size())
        throw ZpsRuntimeError(Format("Stringindex %d außerhalb von 1..%d.", {r.CharIndex, static_cast<int64_t>(s.size())}));
      return TzpsValue::FromString(std::u16string(1, s[static_cast<size_t>(r.CharIndex - 1)]));
    }
  }
  return {};
}

void TzpsInterpreter::WriteRef(const TzpsRef& r, const TzpsValue& v) {
  switch (r.Kind) {
    case rkPtr: {
      // Coerced before the storage is looked up, so a value that does not fit the type leaves the
      // target unchanged.
      TzpsValue nv = ZpsCoerceValue(v, r.TargetType);
      *RefPtr(r) = std::move(nv);
      return;
    }
    case rkHostVar: {
      // Host targets receive the value uncoerced, but not a freed object.
      CheckLiveArgs({v});
      const TzpsSetter& set = FHost->VariableAt(r.HostIndex).Setter;
      if (!set) throw ZpsRuntimeError(Format("%s ist nur lesbar.", {Utf16ToUtf8(FHost->VariableAt(r.HostIndex).Name)}));
      return set(v);
    }
    case rkMember:
      CheckLiveArgs({v});
      if (!TzpsRtti::SetMember(Live(r.Obj), r.Name, v))
        throw ZpsRuntimeError(Format("%s hat keine Eigenschaft %s.", {Utf16ToUtf8(r.Obj->ClassName()), Utf16ToUtf8(r.Name)}));
      return;
    case rkIndexed:
      CheckLiveArgs({v});
      if (!TzpsRtti::SetIndexed(Live(r.Obj), r.Name, r.Indexes, v))
        throw ZpsRuntimeError(
            Format("%s hat keine beschreibbare indizierte Eigenschaft %s.", {Utf16ToUtf8(r.Obj->ClassName()), Utf16ToUtf8(r.Name)}));
      return;
    case rkStrChar: {
      std::u16string c = v.AsString();
      if (c.size() != 1) throw ZpsRuntimeError("Einem String-Element kann nur ein Zeichen zugewiesen werden.");
      PzpsValue pv = RefPtr(r);
      // The target may have changed its kind or length since the reference was made, so both are
      // tested before the character is replaced.
      if (pv->Kind != zkString || r.CharIndex < 1 || static_cast<size_t>(r.CharIndex) > pv->S.size())
        throw ZpsRuntimeError(Format("Stringindex %d außerhalb von 1..%d.", {r.CharIndex, static_cast<int64_t>(pv->S.size())}));
      std::u16string s = pv->S;
      s[static_cast<size_t>(r.CharIndex - 1)] = c[0];
      *pv = TzpsValue::FromString(std::move(s));
      return;
    }
  }
}
