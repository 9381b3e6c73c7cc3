/*
 * Runs the scripts of a form against one document and writes their results back into its fields.
 * Building a host reads the fields, sets up the objects scripts see and runs the document-level
 * scripts; only then can field events run. An edit passes through Keystroke and Validate, is
 * stored with the text its Format script produces, and then starts a calculation pass. Scripts can
 * store values themselves, so these paths re-enter each other: FDepth counts nested events and
 * FCalculating marks a running pass. Field pointers and indexes hold only until the field list is
 * read again, which a script can cause by setting a flag.
 */
#include "pdf/script/zefPdf.FormScript.h"

#include <cmath>
#include <deque>
#include <unordered_set>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/forms/zefPdf.FormDesign.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

std::u16string U(const std::string& s) { return Utf8ToUtf16(s); }
// Work charged to the engine for each store made while an event runs. Stores made outside an event
// cost nothing.
constexpr int64_t kStoreWork = 20000;

std::string U8(const std::u16string& s) { return Utf16ToUtf8(s); }

// Text that reads as a number (trimmed, not empty, not NaN) becomes the number.
TjsValue NumberOrText(const std::string& AText) {
  // Blank text has to be caught before the conversion, because JavaScript reads it as 0 and an
  // empty field would turn into a number. Text that is no number is returned with its blanks.
  const std::u16string t = U(AText);
  size_t b = 0, e = t.size();
  while (b < e && t[b] <= u' ') ++b;
  while (e > b && t[e - 1] <= u' ') --e;
  if (b < e) {
    const double n = JsStrToNum(t);
    if (!std::isnan(n)) return TjsValue::Num(n);
  }
  return TjsValue::Str(t);
}

// Null and undefined clear a field; plain ToStr would store the words "null" or "undefined".
std::string TextOf(const TjsValue& V) { return V.IsNullish() ? std::string() : U8(V.ToStr()); }

// The error text a failed script leaves.
std::string ErrorText(const Exception& AError) { return AError.Message(); }

// Drops the fraction toward zero, so 2.9 gives 2 and -2.9 gives -2, and clamps to the int32 range,
// since casting a double outside it is undefined. NaN and infinity raise a RangeError in the
// script.
int32_t TruncArg(TjsEngine* E, const TjsValue& V) {
  const double n = V.ToNumber();
  if (!std::isfinite(n)) E->Throw(u"Ungültige Zahl " + V.ToStr(), u"RangeError");
  const double t = std::trunc(n);
  if (t > INT32_MAX) return INT32_MAX;
  if (t < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(t);
}

}  // namespace

TpdfFormScript::TpdfFormScript(TpdfDocument* ADocument)
    : FDoc(ADocument), FEngine(std::make_unique<TjsEngine>()),
      FFiller(std::make_unique<TpdfFormFiller>(ADocument, nullptr)) {
  // The order matters: InitHost creates the FDocObj that document scripts run on, and those
  // scripts may already ask for fields.
  RefreshFields();
  InitHost();
  RunDocumentScripts();
}

TpdfFormScript::~TpdfFormScript() {
  try {
    FFiller->Finish();
  } catch (const Exception&) {
    // The values are stored already; a font that cannot be written must not end the program.
  }
}

// Reads all fields anew and rebuilds the three look-ups together, because they hold positions in
// FFields. Pointers from FindField are invalid afterwards.
void TpdfFormScript::RefreshFields() {
  FFields = PdfReadFields(FDoc);
  FByName.clear();
  FByDict.clear();
  FUnder.clear();
  for (size_t i = 0; i < FFields.size(); ++i) {
    const std::string& name = FFields[i].FullName;
    // try_emplace keeps the first field of a name, while the assignment below lets the last one
    // win for a dictionary.
    FByName.try_emplace(name, i);
    FByDict[FFields[i].Dict] = i;
    // Enters the field under each dotted prefix, then under its full name: "a.b.c" is listed under
    // "a", "a.b" and "a.b.c". This lets a script address a whole group.
    for (size_t dot = name.find('.'); dot != std::string::npos; dot = name.find('.', dot + 1))
      FUnder[name.substr(0, dot)].push_back(i);
    FUnder[name].push_back(i);
  }
}

// Gives null for a name that is only a group prefix, since FByName holds full names only. The
// pointer leads into FFields.
const TpdfField* TpdfFormScript::FindField(const std::string& AName) const {
  auto it = FByName.find(AName);
  return it == FByName.end() ? nullptr : &FFields[it->second];
}

std::string TpdfFormScript::ActionScript(TpdfObject* AAction) {
  TpdfObject* o = FDoc->Resolve(AAction);
  TpdfDict* d = PdfCast<TpdfDict>(o);
  // The action may itself be a stream, in which case its dictionary carries the entries. The
  // script in JS may likewise be a string or a stream.
  if (auto* st = PdfCast<TpdfStream>(o)) d = st->Dict();
  if (!d || d->NameValue("S", "") != "JavaScript") return "";
  TpdfObject* js = FDoc->Resolve(d->Get("JS"));
  if (auto* s = PdfCast<TpdfString>(js)) return s->AsText();
  if (auto* st = PdfCast<TpdfStream>(js)) {
    const TBytes data = FDoc->StreamData(st);
    return std::string(data.begin(), data.end());
  }
  return "";
}

std::string TpdfFormScript::FieldScript(const std::string& AName, const std::string& AKey) {
  const TpdfField* f = FindField(AName);
  if (!f) return "";
  // An action that is not JavaScript also yields empty text, so the search then goes on to the
  // widgets.
  std::string s;
  if (TpdfDict* aa = FDoc->DictDict(f->Dict, "AA")) s = ActionScript(aa->Get(AKey));
  for (size_t i = 0; s.empty() && i < f->Widgets.size(); ++i)
    if (TpdfDict* aa = FDoc->DictDict(f->Widgets[i].Dict, "AA")) s = ActionScript(aa->Get(AKey));
  return s;
}

// Text that reads as a number is handed over as one, so that adding two amounts in a script gives
// a sum and not joined text. An unchecked box or radio group reads as "Off".
TjsValue TpdfFormScript::FieldValue(const TpdfField& AField) const {
  switch (AField.FieldType) {
    case ftText: return NumberOrText(AField.Value);
    case ftCheckBox:
    case ftRadio: return TjsValue::Str(AField.Checked() ? U(AField.Value) : u"Off");
    default: return TjsValue::Str(U(AField.Value));
  }
}

// The cache key is the script text, so fields with the same script share one parsed program. When
// Compile throws, nothing is cached and the next call tries again.
TjsNode* TpdfFormScript::Program(const std::string& AScript) {
  auto it = FPrograms.find(AScript);
  if (it != FPrograms.end()) return it->second;
  TjsNode* prog = FEngine->Compile(U(AScript));
  FPrograms.emplace(AScript, prog);
  return prog;
}

// Writes a value through the filler and then updates only this field's entry in FFields. An
// unknown name is ignored. Keystroke and Validate do not run here; that is SetValue's part.
void TpdfFormScript::StoreValue(const std::string& AName, const TjsValue& AValue) {
  const TpdfField* f = FindField(AName);
  if (!f) return;
  // A store rewrites an appearance: a script that stores in a loop spends its work budget fast.
  if (FDepth > 0) FEngine->Work(kStoreWork);
  const std::string s = TextOf(AValue);
  // Copied now because f may not outlast the switch: a Format script that sets readonly or
  // required rebuilds FFields. For the same reason the refresh at the end looks the name up again.
  const std::string previous = f->Value;
  switch (f->FieldType) {
    case ftText: {
      // Deep stores skip the Format script: it bounds Format scripts that set each other.
      const std::string display = FDepth <= 3 ? FormatValue(AName, s) : s;
      // Value and shown text are passed separately, so a field can hold 1234.5 and show 1.234,50.
      FFiller->SetTextDisplay(AName, s, display);
      break;
    }
    // Any text but "" and "Off" checks the box, for example the "Yes" that checkThisBox passes.
    case ftCheckBox: FFiller->SetChecked(AName, !s.empty() && s != "Off"); break;
    case ftRadio: FFiller->SetRadio(AName, s); break;
    case ftCombo:
    case ftList: FFiller->SetChoice(AName, s); break;
    default: break;
  }
  // Counts stores that changed something, not fields: a field changed twice in one pass counts
  // twice.
  if (previous != s) ++FChanged;
  // A store changes only this field's value and on-states; reading more would make a
  // calculation pass quadratic.
  if (auto it = FByName.find(AName); it != FByName.end())
    zef::pdf::detail::PdfRefreshFieldValue(FDoc, FFields[it->second]);
}

// Runs one field script with a fresh event object and returns the value the script leaves in it;
// ARc tells whether it accepted. Without a script the value comes back unchanged and accepted.
TjsValue TpdfFormScript::RunEvent(const std::string& AScript, const std::string& AFieldName,
                                  const std::u16string& AEventName, const TjsValue& AValue, bool AWillCommit,
                                  bool& ARc) {
  ARc = true;
  if (AScript.empty()) return AValue;
  ++FDepth;
  // The destructor lowers the depth on every way out, exceptions included. A count left too high
  // would make later stores skip their Format scripts.
  struct TLeave {
    int32_t& D;
    ~TLeave() { --D; }
  } leave{FDepth};
  TjsObject* ev = FEngine->NewObject(u"Event");
  ev->Put(u"value", AValue);
  const TjsValue target = FieldObject(AFieldName);
  ev->Put(u"target", target);
  ev->Put(u"targetName", TjsValue::Str(U(AFieldName)));
  ev->Put(u"source", target);
  ev->Put(u"name", TjsValue::Str(AEventName));
  ev->Put(u"type", TjsValue::Str(u"Field"));
  ev->Put(u"rc", TjsValue::Bool(true));
  ev->Put(u"willCommit", TjsValue::Bool(AWillCommit));
  ev->Put(u"change", TjsValue::Str(u""));
  ev->Put(u"changeEx", TjsValue::Str(u""));
  ev->Put(u"selStart", TjsValue::Num(0));
  ev->Put(u"selEnd", TjsValue::Num(0));
  ev->Put(u"modifier", TjsValue::Bool(false));
  ev->Put(u"shift", TjsValue::Bool(false));
  // A script can start another event by storing a field, so the current event object is kept here
  // to be put back.
  TjsObject* outer = FEvent;
  FEvent = ev;
  FEngine->SetGlobal(u"event", TjsValue::Obj(ev));
  try {
    FEngine->Run(Program(AScript), TjsValue::Obj(FDocObj));
  } catch (const Exception& e) {
    // A script error ends up as a message and does not reach the caller. rc and value are then
    // read as the script left them; if it had set neither, that is true and AValue.
    FMessages.push_back(Format("JavaScript (%s, %s): %s", {AFieldName, U8(AEventName), ErrorText(e)}));
  }
  // The enclosing event sees its own object again after a nested one.
  if (outer) {
    FEvent = outer;
    FEngine->SetGlobal(u"event", TjsValue::Obj(outer));
  }
  TjsValue rc, value;
  ev->GetOwn(u"rc", rc);
  ev->GetOwn(u"value", value);
  // rc goes through JavaScript truth rules, so a script may refuse with 0 as well as with false.
  ARc = rc.ToBool();
  return value;
}

// Walks the name tree under Names/JavaScript level by level and runs each script with the Doc
// object as this.
void TpdfFormScript::RunDocumentScripts() {
  TpdfDict* names = FDoc->DictDict(FDoc->Catalog(), "Names");
  TpdfDict* root = names ? FDoc->DictDict(names, "JavaScript") : nullptr;
  if (!root) return;
  std::deque<TpdfDict*> queue{root};
  // Each node enters the queue once, so a tree whose Kids lead back to an earlier node still comes
  // to an end.
  std::unordered_set<TpdfDict*> seen{root};
  while (!queue.empty()) {
    TpdfDict* node = queue.front();
    queue.pop_front();
    if (TpdfArray* pairs = FDoc->DictArray(node, "Names"))
      for (int32_t i = 1; i < pairs->Count(); i += 2) {
        const std::string js = ActionScript(pairs->Items(i));
        if (js.empty()) continue;
        // Caught for each script on its own, so one that fails does not keep the following ones
        // from running.
        try {
          FEngine->Run(Program(js), TjsValue::Obj(FDocObj));
        } catch (const Exception& e) {
          FMessages.push_back("JavaScript: " + ErrorText(e));
        }
      }
    if (TpdfArray* kids = FDoc->DictArray(node, "Kids"))
      for (int32_t i = 0; i < kids->Count(); ++i)
        if (TpdfDict* kid = FDoc->ResolveDict(kids->Items(i)); kid && seen.insert(kid).second) queue.push_back(kid);
  }
}

int32_t TpdfFormScript::Calculate() {
  FChanged = 0;
  FCalculating = true;
  // Clears the flag on the early return and on exceptions as well; left set, it would turn every
  // later calculateNow into a no-op.
  struct TLeave {
    bool& C;
    ~TLeave() { C = false; }
  } leave{FCalculating};
  TpdfDict* acro = FDoc->DictDict(FDoc->Catalog(), "AcroForm");
  TpdfArray* co = acro ? FDoc->DictArray(acro, "CO") : nullptr;
  if (!co) return 0;
  for (int32_t i = 0; i < co->Count(); ++i) {
    TpdfDict* d = FDoc->ResolveDict(co->Items(i));
    if (!d) continue;
    auto byDict = FByDict.find(d);
    if (byDict == FByDict.end()) continue;
    // A copy, because the script run below can rebuild FFields.
    const std::string name = FFields[byDict->second].FullName;
    if (name.empty()) continue;
    const std::string script = FieldScript(name, "C");
    if (script.empty()) continue;
    // Read just before this field's own script, which therefore works with what fields earlier in
    // CO have stored. FindField cannot return null here, as the name comes from FFields.
    const TjsValue cur = FieldValue(*FindField(name));
    bool rc = true;
    const TjsValue result = RunEvent(script, name, u"Calculate", cur, true, rc);
    if (!rc) continue;
    // An unchanged result is not stored, which saves rewriting the appearance. The kinds are
    // compared too: a number 5 and a text "5" count as different.
    if (result.Kind == cur.Kind && result.ToStr() == cur.ToStr()) continue;
    StoreValue(name, result);
  }
  return FChanged;
}

// Yields only the text to show; the stored value is not touched. Without a Format script, or when
// the script sets rc to false, the value itself is shown.
std::string TpdfFormScript::FormatValue(const std::string& AName, const std::string& AValue) {
  const std::string script = FieldScript(AName, "F");
  if (script.empty()) return AValue;
  bool rc = true;
  const TjsValue v = RunEvent(script, AName, u"Format", NumberOrText(AValue), true, rc);
  return rc ? U8(v.ToStr()) : AValue;
}

bool TpdfFormScript::CheckValue(const std::string& AName, const std::string& AValue, std::string& AMessage) {
  std::string dropped;
  return CheckValue(AName, AValue, AMessage, dropped);
}

bool TpdfFormScript::CheckValue(const std::string& AName, const std::string& AValue, std::string& AMessage,
                                std::string& ANewValue) {
  AMessage.clear();
  ANewValue.clear();
  // Messages collected before this check stay in FMessages; those added from here on are moved to
  // AMessage.
  const size_t mark = FMessages.size();
  bool rc = true;
  // The whole value is offered at once with willCommit true, as at the end of an edit, not key by
  // key.
  const TjsValue v = RunEvent(FieldScript(AName, "K"), AName, u"Keystroke", TjsValue::Str(U(AValue)), true, rc);
  ANewValue = TextOf(v);
  // Validate sees the value as Keystroke left it, and is skipped when Keystroke refused.
  if (rc) RunEvent(FieldScript(AName, "V"), AName, u"Validate", TjsValue::Str(U(ANewValue)), true, rc);
  for (size_t i = mark; i < FMessages.size(); ++i) AMessage += FMessages[i] + "\n";
  FMessages.resize(mark);
  while (!AMessage.empty() && static_cast<unsigned char>(AMessage.back()) <= ' ') AMessage.pop_back();
  return rc;
}

bool TpdfFormScript::SetValue(const std::string& AName, const std::string& AValue, std::string& AMessage) {
  AMessage.clear();
  std::string value;
  if (!CheckValue(AName, AValue, AMessage, value)) return false;
  // Stores what Keystroke made of the input, which may differ from AValue. Messages from Format
  // and Calculate scripts stay in Messages() and do not reach AMessage.
  StoreValue(AName, TjsValue::Str(U(value)));
  Calculate();
  return true;
}

bool PdfSetFieldValueScripted(TpdfDocument* ADocument, const std::string& AName, const std::string& AValue,
                              std::string& AMessage) {
  AMessage.clear();
  // The host lives for this call only; its destructor finishes the filler before the caller gets
  // the result.
  TpdfFormScript host(ADocument);
  return host.SetValue(AName, AValue, AMessage);
}

// ---- host objects ----

void TpdfFormScript::InitHost() {
  TjsEngine* E = FEngine.get();
  FDocObj = E->NewObject(u"Doc");
  TjsObject* getField = JsAddNative(
      FDocObj, u"getField",
      [this](const TjsValue&, const std::vector<TjsValue>& A) {
        if (A.empty()) return TjsValue::Null();
        return FieldObject(U8(A[0].ToStr()));
      },
      1);
  E->SetGlobal(u"getField", TjsValue::Obj(getField));
  // These three are computed on each read, so numFields follows a rebuilt field list. Returning
  // false hands other names back to the engine.
  FDocObj->OnGet = [this](const std::u16string& N, TjsValue& V) {
    if (N == u"numFields") V = TjsValue::Num(static_cast<double>(FFields.size()));
    else if (N == u"numPages") V = TjsValue::Num(FDoc->PageCount());
    else if (N == u"calculate") V = TjsValue::Bool(true);
    else return false;
    return true;
  };
  JsAddNative(
      FDocObj, u"getNthFieldName",
      [this, E](const TjsValue&, const std::vector<TjsValue>& A) {
        const int32_t i = TruncArg(E, JsArg(A, 0));
        // Indexes outside 0 to count - 1 give null; a value that is no finite number has already
        // raised a RangeError in TruncArg.
        if (i < 0 || static_cast<size_t>(i) >= FFields.size()) return TjsValue::Null();
        return TjsValue::Str(U(FFields[static_cast<size_t>(i)].FullName));
      },
      1);
  JsAddNative(
      FDocObj, u"calculateNow",
      [this](const TjsValue&, const std::vector<TjsValue>&) {
        // Ignored while a pass runs; otherwise a Calculate script that calls it would start pass
        // within pass.
        if (!FCalculating) Calculate();
        return TjsValue::Undef();
      },
      0);
  JsAddNative(
      FDocObj, u"resetForm",
      [this](const TjsValue&, const std::vector<TjsValue>&) {
        // Loops over a copy, because a Format script run by StoreValue can rebuild FFields and
        // invalidate iterators into it.
        const std::vector<TpdfField> fields = FFields;
        for (const TpdfField& f : fields)
          if (f.FieldType == ftText || f.FieldType == ftCheckBox || f.FieldType == ftRadio || f.FieldType == ftCombo ||
              f.FieldType == ftList)
            StoreValue(f.FullName, TjsValue::Str(U(f.DefaultValue)));
        return TjsValue::Undef();
      },
      0);
  JsAddNative(FDocObj, u"print", [](const TjsValue&, const std::vector<TjsValue>&) { return TjsValue::Undef(); }, 0);
  // Makes these names usable without the Doc object. The two counts are copied at this moment and
  // do not follow later changes, unlike those read from the Doc object.
  for (const char16_t* n : {u"numFields", u"numPages", u"getNthFieldName", u"calculateNow", u"resetForm"})
    E->SetGlobal(n, FDocObj->Get(n));

  TjsObject* app = E->NewObject(u"App");
  JsAddNative(
      app, u"alert",
      [this](const TjsValue&, const std::vector<TjsValue>& A) {
        TjsValue m = JsArg(A, 0);
        // alert takes either the text itself or one object whose cMsg holds it. The text is
        // collected as a message; within CheckValue it becomes part of the reason given to the
        // caller.
        if (m.Kind == jkObject) m = m.O->Get(u"cMsg");
        FMessages.push_back(U8(m.ToStr()));
        return TjsValue::Num(1);
      },
      1);
  TjsObject* beep =
      JsAddNative(app, u"beep", [](const TjsValue&, const std::vector<TjsValue>&) { return TjsValue::Undef(); }, 0);
  JsAddNative(app, u"response", [](const TjsValue&, const std::vector<TjsValue>&) { return TjsValue::Null(); }, 0);
  // Timer scripts are not run. The caller gets an empty object as its handle, and the clear
  // functions share the do-nothing function of beep.
  TjsObject* timer = JsAddNative(
      app, u"setTimeOut",
      [E](const TjsValue&, const std::vector<TjsValue>&) { return TjsValue::Obj(E->NewObject(u"Object")); }, 0);
  app->Put(u"clearTimeOut", TjsValue::Obj(beep));
  app->Put(u"setInterval", TjsValue::Obj(timer));
  app->Put(u"clearInterval", TjsValue::Obj(beep));
  app->Put(u"viewerVersion", TjsValue::Num(21));
  app->Put(u"formsVersion", TjsValue::Num(21));
  app->Put(u"viewerType", TjsValue::Str(u"Exchange-Pro"));
  app->Put(u"viewerVariation", TjsValue::Str(u"Full"));
  app->Put(u"language", TjsValue::Str(u"DEU"));
  app->Put(u"platform", TjsValue::Str(u"UNIX"));
  E->SetGlobal(u"app", TjsValue::Obj(app));

  TjsObject* util = E->NewObject(u"Util");
  PdfAddFormUtil(E, util);
  E->SetGlobal(u"util", TjsValue::Obj(util));
  // Gives document-level scripts an event object to refer to before the first field event replaces
  // it.
  E->SetGlobal(u"event", TjsValue::Obj(E->NewObject(u"Event")));
  E->Eval(kPdfFormPrelude, TjsValue::Obj(E->Global()));
}

// Makes one script object per name and reuses it, so a script that asks twice gets the same
// object. Group names work too; names with no field at or below them give null.
TjsValue TpdfFormScript::FieldObject(const std::string& AName) {
  if (auto it = FFieldObjs.find(AName); it != FFieldObjs.end()) return TjsValue::Obj(it->second);
  if (!FUnder.contains(AName)) return TjsValue::Null();
  TjsEngine* E = FEngine.get();
  TjsObject* o = E->NewObject(u"Field");
  // The handlers hold the name, not a field pointer, and look the field up on each access; the
  // object outlives rebuilds of FFields.
  o->OnGet = [this, AName](const std::u16string& P, TjsValue& V) { return FieldGet(AName, P, V); };
  o->OnSet = [this, AName](const std::u16string& P, const TjsValue& V) { return FieldSet(AName, P, V); };
  JsAddNative(
      o, u"getArray",
      [this, AName, E](const TjsValue&, const std::vector<TjsValue>&) {
        std::vector<std::string> names;
        // For a group this lists all fields below it: "sum" gives "sum.a" and "sum.b". A field
        // without others below it lists itself.
        if (auto it = FUnder.find(AName); it != FUnder.end())
          for (size_t i : it->second) names.push_back(FFields[i].FullName);
        std::vector<TjsValue> items;
        for (const std::string& n : names) items.push_back(FieldObject(n));
        return TjsValue::Obj(E->NewArray(items));
      },
      0);
  JsAddNative(
      o, u"isBoxChecked",
      [this, AName](const TjsValue&, const std::vector<TjsValue>&) {
        const TpdfField* f = FindField(AName);
        return TjsValue::Bool(f && f->Checked());
      },
      1);
  JsAddNative(
      o, u"checkThisBox",
      [this, AName](const TjsValue&, const std::vector<TjsValue>& A) {
        // Fewer than two arguments mean check; a second argument decides between on and off.
        const bool on = A.size() < 2 || A[1].ToBool();
        StoreValue(AName, TjsValue::Str(on ? u"Yes" : u"Off"));
        return TjsValue::Undef();
      },
      2);
  JsAddNative(o, u"setFocus", [](const TjsValue&, const std::vector<TjsValue>&) { return TjsValue::Undef(); }, 0);
  JsAddNative(
      o, u"getItemAt",
      [this, AName, E](const TjsValue&, const std::vector<TjsValue>& A) {
        const int32_t i = TruncArg(E, JsArg(A, 0));
        const TpdfField* f = FindField(AName);
        if (!f || i < 0 || static_cast<size_t>(i) >= f->Options.size()) return TjsValue::Str(u"");
        return TjsValue::Str(U(f->Options[static_cast<size_t>(i)]));
      },
      1);
  FFieldObjs.emplace(AName, o);
  return TjsValue::Obj(o);
}

namespace {
// Bits of a widget's F entry as PDF defines them.
constexpr int32_t kAnnotHidden = 2, kAnnotPrint = 4, kAnnotNoView = 32;
}

bool TpdfFormScript::FieldGet(const std::string& AName, const std::u16string& P, TjsValue& V) {
  // Answered before the look-up, because a group has a name but no field of its own.
  if (P == u"name") {
    V = TjsValue::Str(U(AName));
    return true;
  }
  const TpdfField* f = FindField(AName);
  if (!f) return false;
  // Visibility is read from the first widget only, whereas FieldSet writes it to all of them.
  const int64_t annot = f->Widgets.empty() ? 0 : f->Widgets[0].Dict->IntValue("F", 0);
  if (P == u"value") V = FieldValue(*f);
  else if (P == u"valueAsString") V = TjsValue::Str(FieldValue(*f).ToStr());
  else if (P == u"rawValue") V = TjsValue::Str(U(f->Value));
  else if (P == u"defaultValue") V = TjsValue::Str(U(f->DefaultValue));
  else if (P == u"type") {
    // Indexed by FieldType, so the order must follow that enumeration.
    static const char16_t* const kTypes[] = {u"text",     u"checkbox", u"radiobutton", u"button",
                                             u"combobox", u"listbox",  u"signature",   u""};
    V = TjsValue::Str(kTypes[f->FieldType]);
  } else if (P == u"readonly") V = TjsValue::Bool(f->ReadOnly());
  else if (P == u"required") V = TjsValue::Bool(f->Required());
  else if (P == u"display") {
    // Hidden is tested first, then no-view, then print: F = 4 gives 0 (visible), F = 36 gives 3
    // (not viewed), F = 0 gives 2 (not printed) and any F with bit 2 gives 1 (hidden).
    V = TjsValue::Num((annot & kAnnotHidden) ? 1 : (annot & kAnnotNoView) ? 3 : (annot & kAnnotPrint) ? 0 : 2);
  } else if (P == u"hidden") V = TjsValue::Bool((annot & kAnnotHidden) != 0);
  else if (P == u"exportValues") V = TjsValue::Obj(FEngine->NewArray({}));
  else if (P == u"numItems") V = TjsValue::Num(static_cast<double>(f->Options.size()));
  else if (P == u"page") V = TjsValue::Num(f->Widgets.empty() ? -1 : f->Widgets[0].PageIndex);
  else if (P == u"textColor") V = FEngine->Run(Program("color.black"), TjsValue::Obj(FEngine->Global()));
  else return false;
  return true;
}

// The field must exist, because f is used unchecked; FieldSet has tested that. The change goes
// into the dictionary first, then the field list is read again and the filler is told, so both see
// the new flag.
void TpdfFormScript::SetFieldFlag(const std::string& AName, int32_t AFlag, bool AOn) {
  const TpdfField* f = FindField(AName);
  const int64_t ff = f->Dict->IntValue("Ff", 0);
  f->Dict->PutInt("Ff", AOn ? (ff | AFlag) : (ff & ~int64_t(AFlag)));
  RefreshFields();
  FFiller->FieldsChanged();
}

// Handles assignments from scripts; false means the property is not one of these or the name has
// no field of its own. After SetFieldFlag f is stale, so the branches that call it must not use it
// further.
bool TpdfFormScript::FieldSet(const std::string& AName, const std::u16string& P, const TjsValue& V) {
  const TpdfField* f = FindField(AName);
  if (!f) return false;
  if (P == u"value") StoreValue(AName, V);
  else if (P == u"readonly") SetFieldFlag(AName, kPdfFfReadOnly, V.ToBool());
  else if (P == u"required") SetFieldFlag(AName, kPdfFfRequired, V.ToBool());
  else if (P == u"display" || P == u"hidden") {
    int32_t add = kAnnotPrint;
    if (P == u"hidden") {
      add = V.ToBool() ? kAnnotHidden : kAnnotPrint;
    } else {
      const int32_t d = TruncArg(FEngine.get(), V);
      // The reverse of the mapping in FieldGet: 1 sets hidden, 2 clears all three bits, 3 sets 32
      // + 4 = 36, and anything else sets print.
      add = d == 1 ? kAnnotHidden : d == 2 ? 0 : d == 3 ? kAnnotNoView + kAnnotPrint : kAnnotPrint;
    }
    for (const TpdfWidget& w : f->Widgets) {
      // Only the three visibility bits are replaced; the other flags of the widget stay as they
      // are.
      const int64_t flags = w.Dict->IntValue("F", 0) & ~int64_t(kAnnotHidden + kAnnotPrint + kAnnotNoView);
      w.Dict->PutInt("F", flags | add);
    }
  } else return false;
  return true;
}

namespace {

// Adapts the host to the plain function pointer that PdfSetFormCalculationHost takes. Each call
// builds its own host, so the document scripts run again before the pass.
int32_t CalculateThroughFormScript(TpdfDocument* ADocument) {
  TpdfFormScript host(ADocument);
  return host.Calculate();
}

}  // namespace

// Form calculations run through this host in every program that links the script library: the
// engine's link options name this symbol, so the linker always keeps its registration.
extern "C" const bool zefPdfFormScriptCalculations =
    (PdfSetFormCalculationHost(&CalculateThroughFormScript), true);
