/*
 * Binds one report to a Pascal script engine and runs the report's script in step with rendering.
 * Static tables give the properties and methods of the two proxy classes, and their accessors
 * unpack engine values and forward to the report elements. The binding registers proxies and host
 * functions, then sets the script text and, if asked, compiles it; RunMain runs the main block,
 * while BeforePrint and AfterPrint call routines named by bands and objects. Runs and event calls
 * pass through StartMetered and StopMetered, which share one step account and leave the flag that
 * ScriptError reads. The rest converts values between report and script and lists routine names.
 */
#include "report/rendering/zefReport.Rendering.Script.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/rtl/zefRtl.Unicode.h"
#include "report/core/zefReport.Core.Model.h"
#include "report/core/zefReport.Core.Types.h"

namespace {

constexpr const char* kMainContext = "Berichtsskript";
// Takes the limit that stopped the script as its one argument; used both when the pass budget is
// already spent and when a running call hits its limit.
constexpr const char* kStepLimitMessage = "Schrittlimit von %d überschritten (Endlosschleife?).";

// ---- Registration tables of the proxies ------------------------------------------------

extern const TzpsClassInfo kElementInfo;
// The declarations come ahead of the definitions because the type entry below needs the address of
// the element table, whose own Element property in turn points back to that type entry. Just
// addresses cross over, so the order in which these constants are initialised does not matter.
extern const TzpsClassInfo kReportInfo;

const TzpsTypeInfo kElementType = [] {
  TzpsTypeInfo t;
  t.Kind = tkClass;
  t.Name = u"TzrScriptElement";
  t.ClassRef = &kElementInfo;
  return t;
}();

// Text is UTF-8 on the report side and UTF-16 in the engine; Str and U8 are the crossing points
// for the tables. The boxed value keeps strings in S, doubles in F, and both booleans and integers
// in I, so a setter must read the field that matches its declared type.
TzpsBoxed Str(std::string_view AText) {
  TzpsBoxed b = TzpsBoxed::Of(kZpsTypeString);
  b.S = Utf8ToUtf16(AText);
  return b;
}

TzpsBoxed Dbl(double AValue) {
  TzpsBoxed b = TzpsBoxed::Of(kZpsTypeDouble);
  b.F = AValue;
  return b;
}

TzpsBoxed Flag(bool AValue) {
  TzpsBoxed b = TzpsBoxed::Of(kZpsTypeBoolean);
  b.I = AValue ? 1 : 0;
  return b;
}

TzpsBoxed Int(int64_t AValue) {
  TzpsBoxed b = TzpsBoxed::Of(kZpsTypeInteger);
  b.I = AValue;
  return b;
}

std::string U8(const TzpsBoxed& AValue) { return Utf16ToUtf8(AValue.S); }

// Unchecked casts: they hold as long as an accessor is called with an object whose ClassInfo
// returns the table the accessor stands in. Use El in the element table and Rep in the report
// table.
TzrScriptElement* El(TzpsObject* AObject) { return static_cast<TzrScriptElement*>(AObject); }
TzrScriptReport* Rep(TzpsObject* AObject) { return static_cast<TzrScriptReport*>(AObject); }

// The key is captured by value because the accessors live on in the static table after this
// function has returned.
TzpsPropInfo LengthProp(const char16_t* AName, std::string AKey) {
  return {AName, &kZpsTypeDouble, zvPublished, [AKey](TzpsObject* o) { return Dbl(El(o)->GetLength(AKey)); },
          [AKey](TzpsObject* o, const TzpsBoxed& v) { El(o)->SetLength(AKey, v.F); }};
}

TzpsPropInfo FlagProp(const char16_t* AName, std::string AKey) {
  return {AName, &kZpsTypeBoolean, zvPublished, [AKey](TzpsObject* o) { return Flag(El(o)->GetFlag(AKey)); },
          [AKey](TzpsObject* o, const TzpsBoxed& v) { El(o)->SetFlag(AKey, v.I != 0); }};
}

TzpsPropInfo TextProp(const char16_t* AName, std::string AKey) {
  return {AName, &kZpsTypeString, zvPublished, [AKey](TzpsObject* o) { return Str(El(o)->GetProp(AKey)); },
          [AKey](TzpsObject* o, const TzpsBoxed& v) { El(o)->SetProp(AKey, U8(v)); }};
}

const TzpsClassInfo kElementInfo = [] {
  TzpsClassInfo c;
  c.Name = u"TzrScriptElement";
  c.Properties = {
      {u"Name", &kZpsTypeString, zvPublished, [](TzpsObject* o) { return Str(El(o)->Element().Name()); }, {}},
      FlagProp(u"Visible", "visible"),
      {u"Text", &kZpsTypeString, zvPublished, [](TzpsObject* o) { return Str(El(o)->GetText()); },
       [](TzpsObject* o, const TzpsBoxed& v) { El(o)->SetText(U8(v)); }},
      LengthProp(u"Left", "left"),
      LengthProp(u"Top", "top"),
      LengthProp(u"Width", "width"),
      LengthProp(u"Height", "height"),
      {u"FontSize", &kZpsTypeDouble, zvPublished, [](TzpsObject* o) { return Dbl(El(o)->GetFontSize()); },
       [](TzpsObject* o, const TzpsBoxed& v) { El(o)->SetFontSize(v.F); }},
      TextProp(u"FontFamily", "fontFamily"),
      FlagProp(u"Bold", "bold"),
      FlagProp(u"Italic", "italic"),
      FlagProp(u"Underline", "underline"),
      TextProp(u"Color", "color"),
      TextProp(u"FillColor", "fillColor"),
      TextProp(u"DisplayFormat", "displayFormat"),
      // Hands out the element for passing around: the proxy itself, so a script reaches nothing
      // of the element beyond this table.
      {u"Element", &kElementType, zvPublic,
       [](TzpsObject* o) {
         // The boxed object is the same proxy the property was read from, so no new proxy is made
         // and its lifetime stays with the binding.
         TzpsBoxed b = TzpsBoxed::Of(kElementType);
         b.Obj = o;
         return b;
       },
       {}},
  };
  const TzpsParamInfo key{u"Key", &kZpsTypeString, false, false};
  const TzpsParamInfo value{u"Value", &kZpsTypeString, false, false};
  c.Methods = {
      {u"GetProp", zvPublic, false, false, {key},
       [](TzpsObject* o, const TzpsBoxedArgs& a) { return Str(El(o)->GetProp(U8(a.at(0)))); }},
      {u"SetProp", zvPublic, false, false, {key, value},
       [](TzpsObject* o, const TzpsBoxedArgs& a) {
         El(o)->SetProp(U8(a.at(0)), U8(a.at(1)));
         return TzpsBoxed();
       }},
  };
  return c;
}();

const TzpsClassInfo kReportInfo = [] {
  TzpsClassInfo c;
  c.Name = u"TzrScriptReport";
  c.Properties = {
      {u"Title", &kZpsTypeString, zvPublished, [](TzpsObject* o) { return Str(Rep(o)->Report().Title()); },
       [](TzpsObject* o, const TzpsBoxed& v) { Rep(o)->Report().SetTitle(U8(v)); }},
      {u"Page", &kZpsTypeInteger, zvPublished, [](TzpsObject* o) { return Int(Rep(o)->FPage); }, {}},
      {u"PageCount", &kZpsTypeInteger, zvPublished, [](TzpsObject* o) { return Int(Rep(o)->FPageCount); }, {}},
  };
  return c;
}();

bool IsNameChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// Two upper-case hex digits of the low 8 bits. Larger and negative values wrap instead of being
// clamped: 300 gives 2C (44) and -1 gives FF.
std::string HexByte(int64_t AValue) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const auto b = static_cast<unsigned>(AValue & 0xFF);
  return {kDigits[b >> 4], kDigits[b & 15]};
}

}  // namespace

// ---- Proxies ----------------------------------------------------------------------------

const TzpsClassInfo* TzrScriptElement::ClassInfo() const { return &kElementInfo; }
const TzpsClassInfo* TzrScriptReport::ClassInfo() const { return &kReportInfo; }

// Builds the element's whole property list for a single read and takes the first exact key match,
// so reads in a script loop are not cheap. The length, flag and font size getters start from this
// text, hence an unknown key raises for them too.
std::string TzrScriptElement::GetProp(std::string_view AKey) const {
  TzrPropertyList list;
  FElement->GetProperties(list);
  for (const TzrProperty& p : list)
    if (p.Key == AKey) return p.Value;
  throw EzrError(Format("%s hat keine Eigenschaft \"%s\".", {FElement->Name(), AKey}));
}

// The length, flag and font size setters end here as well. A refusal by the element, reported as
// false, becomes an exception, so a script cannot miss a failed write.
void TzrScriptElement::SetProp(std::string_view AKey, std::string_view AValue) {
  if (!FElement->SetProperty(AKey, AValue))
    throw EzrError(Format("%s hat keine Eigenschaft \"%s\".", {FElement->Name(), AKey}));
}

// The property holds whole micrometres as text: "12500" reads as 12.5.
double TzrScriptElement::GetLength(std::string_view AKey) const {
  return static_cast<double>(StrToInt64(GetProp(AKey))) / 1000.0;
}

void TzrScriptElement::SetLength(std::string_view AKey, double AMm) {
  // Rounds to a whole micrometre, halves away from zero: 12.3456 mm becomes 12345.6 and is stored
  // as "12346". The bound 9.2e18 lies just under the int64_t maximum of about 9.22e18, since
  // casting a double outside that range is undefined behaviour.
  const double um = std::round(AMm * 1000.0);
  // Beyond the integer range the text is no length, and the property says so in its own words.
  SetProp(AKey, std::isfinite(um) && std::fabs(um) < 9.2e18 ? IntToStr(static_cast<int64_t>(um)) : ZrNumberText(um));
}

double TzrScriptElement::GetFontSize() const { return StrToFloat(GetProp("fontSize")); }

void TzrScriptElement::SetFontSize(double AValue) { SetProp("fontSize", ZrNumberText(AValue)); }

// The text is reached through the text object class and not through a property key, so it works by
// type: other elements read as empty, but a write to them raises.
std::string TzrScriptElement::GetText() const {
  const auto* text = dynamic_cast<const TzrTextObject*>(FElement);
  return text ? text->Text() : std::string();
}

void TzrScriptElement::SetText(std::string AValue) {
  auto* text = dynamic_cast<TzrTextObject*>(FElement);
  if (!text) throw EzrError(Format("%s hat keinen Text.", {FElement->Name()}));
  text->SetText(std::move(AValue));
}

// ---- The binding ------------------------------------------------------------------------

TzrReportScript::TzrReportScript(TzrReport& AReport, TzrScriptValueFunc AValue, TzrScriptIntFunc APage,
                                 TzrScriptIntFunc ALine, TzrScriptIntFunc /*APageCount*/, bool ACompile,
                                 int64_t AStepLimit, int64_t APassBudget)
    : FValue(std::move(AValue)),
      FPage(std::move(APage)),
      FLine(std::move(ALine)),
      FStepLimit(AStepLimit),
      FPassBudget(APassBudget) {
  FReportProxy = std::make_unique<TzrScriptReport>(AReport);
  FScript = std::make_unique<TzefPascalScript>();
  FScript->MaxSteps = FStepLimit;
  // The engine gets raw pointers to the proxies, which the binding owns; that is why the engine
  // must be destroyed before them.
  FScript->RegisterObject(u"Report", FReportProxy.get());
  for (int32_t p = 0; p < AReport.PageCount(); ++p) {
    const TzrPage* page = AReport.GetPage(p);
    for (int32_t b = 0; b < page->Count(); ++b) {
      TzrBand* band = page->GetBand(b);
      FScript->RegisterObject(Utf8ToUtf16(band->Name()), &ProxyFor(*band));
      for (int32_t o = 0; o < band->Count(); ++o) {
        TzrObject* obj = band->GetObject(o);
        FScript->RegisterObject(Utf8ToUtf16(obj->Name()), &ProxyFor(*obj));
      }
    }
  }
  // The host functions capture this, so the binding must stay at one address while its engine
  // lives. Value evaluates a report expression through the callback and accepts exactly one
  // argument.
  FScript->RegisterFunction(u"Value", 1, 1, [this](const std::vector<TzpsValue>& AArgs) {
    return ZrValueToScript(FValue(AArgs.at(0).AsString()));
  });
  FScript->RegisterFunction(u"Page", 0, 0,
                            [this](const std::vector<TzpsValue>&) { return TzpsValue::FromInt(FPage()); });
  FScript->RegisterFunction(u"Line", 0, 0,
                            [this](const std::vector<TzpsValue>&) { return TzpsValue::FromInt(FLine()); });
  // Returns a colour text of the form the Color properties take: RGB(255, 128, 0) gives
  // "#FFFF8000".
  FScript->RegisterFunction(u"RGB", 3, 3, [](const std::vector<TzpsValue>& AArgs) {
    return TzpsValue::FromString(
        Utf8ToUtf16("#FF" + HexByte(AArgs.at(0).AsInt()) + HexByte(AArgs.at(1).AsInt()) + HexByte(AArgs.at(2).AsInt())));
  });
  FScript->SetScriptText(Utf8ToUtf16(AReport.FScript));
  // Without ACompile the caller compiles for itself and can inspect the error, where this line
  // would throw.
  if (ACompile && !FScript->Compile()) throw ScriptError(kMainContext);
}

TzrReportScript::~TzrReportScript() = default;

// Creates the proxy on first use and then returns the same one, so a script sees one object
// identity per element. Proxies sit on the heap, so references to them survive a rehash of the
// map.
TzrScriptElement& TzrReportScript::ProxyFor(TzrElement& AElement) {
  std::unique_ptr<TzrScriptElement>& slot = FProxies[&AElement];
  if (!slot) slot = std::make_unique<TzrScriptElement>(AElement);
  return *slot;
}

// Grants the next run the smaller of the per-call limit and what is left of the pass budget. With
// a limit of 50000000, a budget of 500000000 and 480000000 spent, 20000000 steps are allowed; an
// engine count of 1000 at the start then gives MaxSteps 20001000. The quarter of INT64_MAX used
// for no limit leaves headroom for that addition.
void TzrReportScript::StartMetered(int64_t AStartSteps, const std::string& AContext) {
  // A limit of 0 or less is none, as the engine takes it.
  constexpr int64_t kNone = INT64_MAX / 4;
  const int64_t limit = FStepLimit > 0 ? FStepLimit : kNone;
  const int64_t remaining = (FPassBudget > 0 ? FPassBudget : kNone) - FSpent;
  // A spent budget must stop here: passing on a limit of 0 could tell the engine to run without
  // one.
  if (remaining <= 0) throw EzrError(Format("%s: Skript: %s", {AContext, Format(kStepLimitMessage, {FPassBudget})}));
  FStartSteps = AStartSteps;
  FAllowed = std::min(limit, remaining);
  // The engine counts from its last initialisation, so the limit of a call sits above what ran before.
  FScript->MaxSteps = AStartSteps + FAllowed;
  FStepLimitHit = false;
}

// Must follow the run directly and come before ScriptError, which reads the flag set here. A count
// above the allowance marks a limit hit, and the charge is clamped to the allowance: after
// 20000001 of 20000000 allowed steps, 20000000 are booked. FSpent therefore cannot pass a positive
// budget.
void TzrReportScript::StopMetered() {
  const int64_t used = FScript->Steps() - FStartSteps;
  FStepLimitHit = used > FAllowed;
  FSpent += std::clamp<int64_t>(used, 0, FAllowed);
}

void TzrReportScript::RunMain() {
  StartMetered(0, kMainContext);  // a run starts the engine's count afresh
  const bool ok = FScript->Run();
  StopMetered();
  if (!ok) throw ScriptError(kMainContext);
}

// The routine name is stored in different places for bands and objects, hence the two casts. An
// element of another class, or one with no routine set, runs nothing.
void TzrReportScript::BeforePrint(TzrElement& AElement) {
  std::string routine;
  if (const auto* band = dynamic_cast<const TzrBand*>(&AElement)) routine = band->FOnBeforePrint;
  else if (const auto* obj = dynamic_cast<const TzrObject*>(&AElement)) routine = obj->OnBeforePrint();
  if (!routine.empty()) RunEvent(routine, AElement, AElement.Name() + " (Vor der Ausgabe)");
}

void TzrReportScript::AfterPrint(TzrBand& ABand) {
  if (!ABand.FOnAfterPrint.empty()) RunEvent(ABand.FOnAfterPrint, ABand, ABand.Name() + " (Nach der Ausgabe)");
}

// Feeds the script's Report.Page and Report.PageCount, which keep these values until the next
// call. The script function Page is separate and asks its callback each time.
void TzrReportScript::SetPage(int32_t APage, int32_t APageCount) {
  FReportProxy->FPage = APage;
  FReportProxy->FPageCount = APageCount;
}

bool TzrReportScript::TryGetVariable(const std::u16string& AName, TzrValue& AValue) {
  // Set first, so the caller also gets a null value when the script has no such variable.
  AValue = TzrValue::Null();
  TzpsValue v;
  if (!FScript->TryGetVariable(AName, v)) return false;
  AValue = ZrValueFromScript(v);
  return true;
}

// Looks the routine up by lower-case name, so the case used in the report need not match the
// script. An unknown routine raises before any step is charged.
void TzrReportScript::RunEvent(const std::string& ARoutine, TzrElement& AElement, const std::string& AContext) {
  if (!FRoutinesRead) {
    // The script does not change during a pass: one list serves every event.
    for (const TzpsRoutineInfo& r : FScript->Routines()) FRoutines.emplace(ZpsLowerName(r.Name), r.ParamCount);
    FRoutinesRead = true;
  }
  const std::u16string name = Utf8ToUtf16(ARoutine);
  auto it = FRoutines.find(ZpsLowerName(name));
  if (it == FRoutines.end())
    throw EzrError(Format("%s: Die Skriptroutine \"%s\" gibt es nicht.", {AContext, ARoutine}));
  std::vector<TzpsValue> args;
  // A routine that declares parameters receives one argument, the proxy of the element being
  // printed; one without parameters is called with none.
  if (it->second > 0) args.push_back(TzpsValue::FromObject(&ProxyFor(AElement)));
  TzpsValue result;
  // The engine's count continues across calls, so the current count is the base that this call's
  // usage is measured from.
  StartMetered(FScript->Steps(), AContext);
  const bool ok = FScript->TryCall(name, args, result);
  StopMetered();
  if (!ok) throw ScriptError(AContext);
}

// Builds the exception but leaves throwing to the caller. On a limit hit it names the per-call
// limit if that was granted in full, otherwise the pass budget: with 20000000 allowed under a
// limit of 50000000, the message shows the budget. Errors without a line number are reported
// without a position.
EzrError TzrReportScript::ScriptError(const std::string& AContext) const {
  const TzpsErrorInfo& e = FScript->LastError();
  // The engine's limit counts from its last initialisation; the message names the limit that applied.
  const std::string message =
      FStepLimitHit ? Format(kStepLimitMessage, {FStepLimit > 0 && FAllowed >= FStepLimit ? FStepLimit : FPassBudget})
                    : e.Message;
  std::string text = e.Line <= 0 ? Format("%s: Skript: %s", {AContext, message})
                                 : Format("%s: Skript Zeile %d, Spalte %d: %s", {AContext, e.Line, e.Col, message});
  if (!e.CallStack.empty()) text += " (" + e.CallStack + ")";
  return EzrError(text);
}

namespace {

TzrValue NullValue(const std::u16string&) { return TzrValue::Null(); }
int32_t NoNumber() { return 0; }

}  // namespace

bool TzrReportScript::CheckScript(TzrReport& AReport, TzpsErrorInfo& AError) {
  TzrReportScript binding(AReport, NullValue, NoNumber, NoNumber, NoNumber, false);
  const bool ok = binding.FScript->Compile();
  // Copied out while the binding still exists, since the engine and its error record go away with
  // it on return.
  AError = binding.FScript->LastError();
  return ok;
}

std::vector<std::string> TzrReportScript::EventRoutines(TzrReport& AReport) {
  if (Trim(AReport.FScript).empty()) return {};
  TzrReportScript binding(AReport, NullValue, NoNumber, NoNumber, NoNumber, false);
  // The scan sees names alone, so this fallback list is not filtered by parameter count.
  if (!binding.FScript->Compile()) return ZrScanProcedureNames(AReport.FScript);
  std::vector<std::string> out;
  // Functions and routines with more than one parameter are left out, because an event passes at
  // most the element.
  for (const TzpsRoutineInfo& r : binding.FScript->Routines())
    if (!r.IsFunction && r.ParamCount <= 1) out.push_back(Utf16ToUtf8(r.Name));
  return out;
}

// The limits are copied into the factory. Each call of it creates a new binding with its own step
// account, and compiles at once, so a script error surfaces when the binding is created.
void ZrUseReportScript(int64_t AStepLimit, int64_t APassBudget) {
  ZrSetScriptFactory([=](TzrReport& AReport, const TzrScriptCallbacks& ACallbacks) -> std::unique_ptr<TzrScriptHooks> {
    return std::make_unique<TzrReportScript>(AReport, ACallbacks.Value, ACallbacks.Page, ACallbacks.Line,
                                             ACallbacks.PageCount, true, AStepLimit, APassBudget);
  });
}

std::vector<std::string> ZrScanProcedureNames(const std::string& AScript) {
  std::vector<std::string> out;
  size_t start = 0;
  // The last line needs no newline: end then becomes the text size and start moves one past it,
  // which ends the loop. An empty script is handled as one empty line.
  while (start <= AScript.size()) {
    size_t end = AScript.find('\n', start);
    if (end == std::string::npos) end = AScript.size();
    const std::string line = TrimLeft(std::string_view(AScript).substr(start, end - start));
    // The ten characters include the blank after the keyword, so "procedures" does not match. "
    // Procedure Show(x);" yields "Show", as the name ends at the first character that is not a
    // letter, digit or underscore.
    if (line.size() >= 10 && SameText(line.substr(0, 10), "procedure ")) {
      const std::string rest = Trim(std::string_view(line).substr(10));
      size_t n = 0;
      while (n < rest.size() && IsNameChar(rest[n])) ++n;
      if (n > 0) out.push_back(rest.substr(0, n));
    }
    start = end + 1;
  }
  return out;
}

// Dates reach the script as plain floating-point numbers, so a date handed back by the script
// returns as a float and not as a date. Kinds not listed become null.
TzpsValue ZrValueToScript(const TzrValue& AValue) {
  switch (AValue.Kind) {
    case vkBool: return TzpsValue::FromBool(AValue.B);
    case vkInt: return TzpsValue::FromInt(AValue.I);
    case vkDecimal: return TzpsValue::FromCurr(AValue.D);
    case vkFloat: return TzpsValue::FromFloat(AValue.F);
    case vkString: return TzpsValue::FromString(AValue.S);
    case vkDate: return TzpsValue::FromFloat(AValue.T);
    default: return TzpsValue::Null();
  }
}

// Script values without a report counterpart, such as objects, are passed on as their text.
TzrValue ZrValueFromScript(const TzpsValue& AValue) {
  switch (AValue.Kind) {
    case zkNull: return TzrValue::Null();
    case zkBool: return TzrValue::FromBool(AValue.I != 0);
    case zkInt: return TzrValue::FromInt(AValue.I);
    case zkFloat: return TzrValue::FromFloat(AValue.F);
    case zkCurr: return TzrValue::FromDecimal(AValue.C);
    case zkString: return TzrValue::FromString(AValue.S);
    default: return TzrValue::FromString(AValue.AsString());
  }
}
