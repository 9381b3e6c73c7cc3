#include "report/core/zefReport.Core.Model.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unicode/uchar.h>

#include <cerrno>
#include <cmath>

#include "platform/rtl/zefRtl.Base64.h"
#include "platform/rtl/zefRtl.DateUtils.h"
#include "platform/rtl/zefRtl.Json.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "report/core/zefReport.Core.Values.h"

namespace {

[[noreturn]] void Fail(std::string AMessage) { throw EzrError(std::move(AMessage)); }

const TFormatSettings& UserSettings() {
  static const TFormatSettings fs = ZrFormatSettings();
  return fs;
}

int64_t MmBound(int64_t AMm) { return AMm * 1000; }

std::vector<std::string> LineStyleKeys() {
  std::vector<std::string> captions;
  return ZrLineStyleOptions(captions);
}

std::vector<std::string> LineStyleCaptions() {
  std::vector<std::string> captions;
  ZrLineStyleOptions(captions);
  return captions;
}

int64_t ParseLengthIn(std::string_view AText, int64_t AMin, int64_t AMax, std::string_view ACaption) {
  return ZrCheckLengthRange(ZrParseLength(AText, ACaption), AMin, AMax, ACaption);
}

const TJsonValue* StringMember(const TJsonValue& AObject, std::string_view AName) {
  const TJsonValue* v = AObject.Member(AName);
  return v;
}

// Strings are read as text; a number or Boolean gives its JSON text, other kinds the default.
std::string ReadString(const TJsonValue& AObject, std::string_view AName, std::string_view ADefault = {}) {
  const TJsonValue* v = StringMember(AObject, AName);
  return v ? v->Text(ADefault) : std::string(ADefault);
}

bool ReadBool(const TJsonValue& AObject, std::string_view AName) {
  const TJsonValue* v = AObject.Member(AName);
  return v != nullptr && v->AsBool();
}

TJsonWriteOptions CompactAscii() {
  TJsonWriteOptions o;
  o.EscapeNonAscii = true;
  return o;
}

const char* const kDuplexKeys[] = {"none", "longEdge", "shortEdge"};
const char* const kParameterTypeKeys[] = {"text", "integer", "number", "date", "boolean"};

}  // namespace

// ---- TzrProperty -------------------------------------------------------------------------

TzrProperty TzrProperty::Make(std::string AKey, std::string ACaption, std::string AValue) {
  TzrProperty p;
  p.Key = std::move(AKey);
  p.Caption = std::move(ACaption);
  p.Display = AValue;
  p.Value = std::move(AValue);
  p.Category = "Allgemein";
  p.Kind = pkReadOnly;
  return p;
}

namespace {
TzrProperty Plain(std::string ACategory, std::string AKey, std::string ACaption, std::string AValue,
                  TzrPropertyKind AKind) {
  TzrProperty p = TzrProperty::Make(std::move(AKey), std::move(ACaption), std::move(AValue));
  p.Category = std::move(ACategory);
  p.Kind = AKind;
  return p;
}
}  // namespace

TzrProperty TzrProperty::ReadOnly(std::string ACategory, std::string AKey, std::string ACaption, std::string AValue) {
  return Plain(std::move(ACategory), std::move(AKey), std::move(ACaption), std::move(AValue), pkReadOnly);
}
TzrProperty TzrProperty::Text(std::string ACategory, std::string AKey, std::string ACaption, std::string AValue) {
  return Plain(std::move(ACategory), std::move(AKey), std::move(ACaption), std::move(AValue), pkText);
}
TzrProperty TzrProperty::Event(std::string ACategory, std::string AKey, std::string ACaption, std::string AValue) {
  return Plain(std::move(ACategory), std::move(AKey), std::move(ACaption), std::move(AValue), pkEvent);
}
TzrProperty TzrProperty::Name(std::string ACategory, std::string AKey, std::string ACaption, std::string AValue) {
  return Plain(std::move(ACategory), std::move(AKey), std::move(ACaption), std::move(AValue), pkName);
}
TzrProperty TzrProperty::Font(std::string ACategory, std::string AKey, std::string ACaption, std::string AValue) {
  return Plain(std::move(ACategory), std::move(AKey), std::move(ACaption), std::move(AValue), pkFont);
}
TzrProperty TzrProperty::Expression(std::string ACategory, std::string AKey, std::string ACaption,
                                    std::string AValue) {
  return Plain(std::move(ACategory), std::move(AKey), std::move(ACaption), std::move(AValue), pkExpression);
}

TzrProperty TzrProperty::Length(std::string ACategory, std::string AKey, std::string ACaption, int64_t AValue,
                                int64_t AMin, int64_t AMax) {
  TzrProperty p = Plain(std::move(ACategory), std::move(AKey), std::move(ACaption), IntToStr(AValue), pkLength);
  p.Display = ZrLengthText(AValue);
  p.MinValue = static_cast<double>(AMin);
  p.MaxValue = static_cast<double>(AMax);
  return p;
}

TzrProperty TzrProperty::Number(std::string ACategory, std::string AKey, std::string ACaption, double AValue,
                                double AMin, double AMax, std::string_view AUnit) {
  TzrProperty p = Plain(std::move(ACategory), std::move(AKey), std::move(ACaption), ZrNumberText(AValue), pkNumber);
  p.Display = FormatFloat("0.##", AValue, UserSettings());
  if (!AUnit.empty()) p.Display += " " + std::string(AUnit);
  p.MinValue = AMin;
  p.MaxValue = AMax;
  return p;
}

TzrProperty TzrProperty::Bool(std::string ACategory, std::string AKey, std::string ACaption, bool AValue) {
  TzrProperty p = Plain(std::move(ACategory), std::move(AKey), std::move(ACaption), ZrBoolText(AValue), pkBool);
  p.Display = AValue ? "Ja" : "Nein";
  return p;
}

TzrProperty TzrProperty::Color(std::string ACategory, std::string AKey, std::string ACaption, uint32_t AValue) {
  return Plain(std::move(ACategory), std::move(AKey), std::move(ACaption), ZrColorToText(AValue), pkColor);
}

TzrProperty TzrProperty::Enum(std::string ACategory, std::string AKey, std::string ACaption, std::string AValue,
                              std::vector<std::string> AOptions, std::vector<std::string> ACaptions) {
  TzrProperty p = Plain(std::move(ACategory), std::move(AKey), std::move(ACaption), std::move(AValue), pkEnum);
  for (size_t i = 0; i < AOptions.size(); ++i)
    if (AOptions[i] == p.Value && i < ACaptions.size()) {
      p.Display = ACaptions[i];
      break;
    }
  p.Options = std::move(AOptions);
  p.OptionCaptions = std::move(ACaptions);
  return p;
}

TzrProperty TzrProperty::Image(std::string ACategory, std::string AKey, std::string ACaption, std::string AValue,
                               std::string ADisplay) {
  TzrProperty p = Plain(std::move(ACategory), std::move(AKey), std::move(ACaption), std::move(AValue), pkImage);
  p.Display = std::move(ADisplay);
  return p;
}

TzrProperty TzrProperty::Dialog(std::string ACategory, std::string AKey, std::string ACaption, std::string AValue,
                                std::string ADisplay) {
  TzrProperty p = Plain(std::move(ACategory), std::move(AKey), std::move(ACaption), std::move(AValue), pkDialog);
  p.Display = std::move(ADisplay);
  return p;
}

TzrHighlight TzrHighlight::Create(std::string ACondition) {
  TzrHighlight h;
  h.Condition = std::move(ACondition);
  return h;
}

// ---- Value texts -------------------------------------------------------------------------

std::string ZrLengthText(int64_t ALength) {
  return FormatFloat("0.0", static_cast<double>(ALength) / 1000.0, UserSettings()) + " mm";
}

int64_t ZrParseLength(std::string_view AText, std::string_view ACaption) {
  int64_t v = 0;
  if (!TryStrToInt64(Trim(AText), v))
    Fail(Format("%s: \"%s\" ist keine gültige Länge.", {ACaption, AText}));
  return v;
}

int64_t ZrCheckLengthRange(int64_t AValue, int64_t AMin, int64_t AMax, std::string_view ACaption) {
  if (AValue < AMin || AValue > AMax)
    Fail(Format("%s: erlaubt sind %s bis %s.", {ACaption, ZrLengthText(AMin), ZrLengthText(AMax)}));
  return AValue;
}

double ZrParseNumber(std::string_view AText, std::string_view ACaption) {
  const std::string t = Trim(AText);
  double v = 0;
  if (t.empty() || t.find(',') != std::string::npos || !TryStrToFloat(t, v) || !std::isfinite(v))
    Fail(Format("%s: \"%s\" ist keine gültige Zahl.", {ACaption, AText}));
  return v;
}

std::string ZrNumberText(double AValue) { return FloatToStrGeneral(AValue, 15, -4, true); }

bool ZrParseBool(std::string_view AText, std::string_view ACaption) {
  if (SameText(AText, "true")) return true;
  if (SameText(AText, "false")) return false;
  Fail(Format("%s: \"%s\" ist kein Ja/Nein-Wert.", {ACaption, AText}));
}

std::string ZrBoolText(bool AValue) { return AValue ? "true" : "false"; }

uint32_t ZrParseColor(std::string_view AText, std::string_view ACaption) {
  const std::string t = Trim(AText);
  bool ok = t.size() == 9 && t[0] == '#';
  uint32_t v = 0;
  for (size_t i = 1; ok && i < t.size(); ++i) {
    const char c = t[i];
    uint32_t d = 0;
    if (c >= '0' && c <= '9') d = static_cast<uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f') d = static_cast<uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') d = static_cast<uint32_t>(c - 'A' + 10);
    else ok = false;
    v = (v << 4) | d;
  }
  if (!ok) Fail(Format("%s: \"%s\" ist keine gültige Farbe (#AARRGGBB).", {ACaption, AText}));
  return v;
}

std::vector<std::string> ZrLineStyleOptions(std::vector<std::string>& ACaptions) {
  std::vector<std::string> keys;
  ACaptions.clear();
  for (TzrLineStyle s : {lsSolid, lsDash, lsDot, lsDashDot}) {
    keys.push_back(ZrLineStyleKey(s));
    ACaptions.push_back(ZrLineStyleCaption(s));
  }
  return keys;
}

TzrLineStyle ZrParseLineStyle(std::string_view AText, std::string_view ACaption) {
  const std::vector<std::string> keys = LineStyleKeys();
  for (size_t i = 0; i < keys.size(); ++i)
    if (SameText(AText, keys[i])) return static_cast<TzrLineStyle>(i);
  Fail(Format("%s: unbekannter Linienstil \"%s\".", {ACaption, AText}));
}

bool ZrIsIdentifier(std::string_view AText) {
  const std::u32string s = Utf8ToUtf32(AText);
  if (s.empty()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<UChar32>(s[i]);
    const bool ok = c == '_' || u_isalpha(c) || (i > 0 && u_charType(c) == U_DECIMAL_DIGIT_NUMBER);
    if (!ok) return false;
  }
  return true;
}

std::string ZrParseRoutineName(std::string_view AText, std::string_view ACaption) {
  std::string t = Trim(AText);
  if (!t.empty() && !ZrIsIdentifier(t)) Fail(Format("%s: \"%s\" ist kein gültiger Routinenname.", {ACaption, t}));
  return t;
}

int ZrTryParseDuplex(std::string_view AText) {
  for (int i = 0; i < 3; ++i)
    if (SameText(AText, kDuplexKeys[i])) return i;
  return -1;
}

TJsonValue ZrParseJsonList(std::string_view AText, std::string_view ACaption) {
  TJsonValue v;
  if (!JsonTryParse(AText, v) || !v.IsArray())
    Fail(Format("%s: ungültiger Wert (JSON-Liste erwartet).", {ACaption}));
  return v;
}

std::string ZrHighlightsToJson(const std::vector<TzrHighlight>& AItems) {
  if (AItems.empty()) return {};
  TJsonWriter w(CompactAscii());
  w.BeginArray();
  for (const TzrHighlight& h : AItems) {
    w.BeginObject();
    w.Key("condition");
    w.String(h.Condition);
    if (h.SetColor) {
      w.Key("color");
      w.String(ZrColorToText(h.Color));
    }
    if (h.SetFill) {
      w.Key("fillColor");
      w.String(ZrColorToText(h.FillColor));
    }
    if (h.SetFont) {
      w.Key("bold");
      w.Bool(h.Bold);
      w.Key("italic");
      w.Bool(h.Italic);
      w.Key("underline");
      w.Bool(h.Underline);
    }
    if (h.Hide) {
      w.Key("hide");
      w.Bool(true);
    }
    w.EndObject();
  }
  w.EndArray();
  return w.TakeText();
}

std::vector<TzrHighlight> ZrHighlightsFromJson(std::string_view AText) {
  std::vector<TzrHighlight> result;
  if (Trim(AText).empty()) return result;
  const TJsonValue list = ZrParseJsonList(AText, "Bedingte Formatierung");
  for (size_t i = 0; i < list.Count(); ++i) {
    const TJsonValue& o = list.Item(i);
    if (!o.IsObject()) continue;
    TzrHighlight h = TzrHighlight::Create(ReadString(o, "condition"));
    const std::string color = ReadString(o, "color");
    if (!color.empty()) {
      h.SetColor = true;
      h.Color = ZrParseColor(color, "Bedingte Formatierung, Schriftfarbe");
    }
    const std::string fill = ReadString(o, "fillColor");
    if (!fill.empty()) {
      h.SetFill = true;
      h.FillColor = ZrParseColor(fill, "Bedingte Formatierung, Hintergrund");
    }
    h.SetFont = o.Find("bold") != nullptr;
    h.Bold = ReadBool(o, "bold");
    h.Italic = ReadBool(o, "italic");
    h.Underline = ReadBool(o, "underline");
    h.Hide = ReadBool(o, "hide");
    result.push_back(std::move(h));
  }
  return result;
}

bool ZrTryParseParameterType(std::string_view AText, TzrParameterType& AType) {
  for (int i = 0; i < 5; ++i)
    if (SameText(AText, kParameterTypeKeys[i])) {
      AType = static_cast<TzrParameterType>(i);
      return true;
    }
  return false;
}

std::string ZrParameterTypeKey(TzrParameterType AType) { return kParameterTypeKeys[AType]; }

std::string ZrParametersToJson(const std::vector<TzrReportParameter>& AItems) {
  if (AItems.empty()) return {};
  TJsonWriter w(CompactAscii());
  w.BeginArray();
  for (const TzrReportParameter& p : AItems) {
    w.BeginObject();
    w.Key("name");
    w.String(p.Name);
    w.Key("caption");
    w.String(p.Caption);
    w.Key("type");
    w.String(ZrParameterTypeKey(p.ParamType));
    w.Key("default");
    w.String(p.DefaultValue);
    if (!p.Options.empty()) {
      w.Key("options");
      w.BeginArray();
      for (const std::string& o : p.Options) w.String(o);
      w.EndArray();
    }
    if (p.Required) {
      w.Key("required");
      w.Bool(true);
    }
    w.EndObject();
  }
  w.EndArray();
  return w.TakeText();
}

std::vector<TzrReportParameter> ZrParametersFromJson(std::string_view AText) {
  std::vector<TzrReportParameter> result;
  if (Trim(AText).empty()) return result;
  const TJsonValue list = ZrParseJsonList(AText, "Parameter");
  for (size_t i = 0; i < list.Count(); ++i) {
    const TJsonValue& o = list.Item(i);
    if (!o.IsObject()) continue;
    TzrReportParameter p;
    p.Name = Trim(ReadString(o, "name"));
    if (!ZrIsIdentifier(p.Name))
      Fail(Format("Parameter: \"%s\" ist kein gültiger Name (Buchstaben, Ziffern, _).", {p.Name}));
    for (const TzrReportParameter& q : result)
      if (SameText(q.Name, p.Name)) Fail(Format("Parameter: \"%s\" ist doppelt.", {p.Name}));
    p.Caption = ReadString(o, "caption");
    const std::string type = ReadString(o, "type", "text");
    if (!ZrTryParseParameterType(type, p.ParamType))
      Fail(Format("Parameter %s: unbekannter Typ \"%s\".", {p.Name, type}));
    p.DefaultValue = ReadString(o, "default");
    if (const TJsonValue* opts = o.Member("options"); opts && opts->IsArray())
      for (size_t k = 0; k < opts->Count(); ++k) p.Options.push_back(opts->Item(k).Text());
    p.Required = ReadBool(o, "required");
    result.push_back(std::move(p));
  }
  return result;
}

std::string ZrNormalizeParameterValue(const TzrReportParameter& AParam, std::string_view AText) {
  const std::string label = AParam.Caption.empty() ? AParam.Name : AParam.Caption;
  const std::string t = Trim(AText);
  if (t.empty()) {
    if (AParam.Required) Fail(Format("%s: bitte einen Wert angeben.", {label}));
    return {};
  }
  std::string result;
  switch (AParam.ParamType) {
    case ptInteger: {
      int64_t v = 0;
      if (!TryStrToInt64(t, v)) Fail(Format("%s: \"%s\" ist keine Ganzzahl.", {label, t}));
      result = IntToStr(v);
      break;
    }
    case ptNumber: {
      std::string n = t;
      for (char& c : n)
        if (c == ',') c = '.';
      double v = 0;
      if (!TryStrToFloat(n, v) || !std::isfinite(v)) Fail(Format("%s: \"%s\" ist keine Zahl.", {label, t}));
      result = ZrNumberText(v);
      break;
    }
    case ptDate: {
      TDateTime d = 0;
      if (!TryISO8601ToDate(t, d) && !ZrTryReportDate(t, d))
        Fail(Format("%s: \"%s\" ist kein Datum (TT.MM.JJJJ).", {label, t}));
      result = FormatDateTime("yyyy-mm-dd", d);
      break;
    }
    case ptBoolean:
      if (SameText(t, "true") || SameText(t, "ja") || t == "1") result = "true";
      else if (SameText(t, "false") || SameText(t, "nein") || t == "0") result = "false";
      else Fail(Format("%s: \"%s\" ist kein Ja/Nein-Wert.", {label, t}));
      break;
    case ptText:
      result = std::string(AText);
      break;
  }
  if (AParam.ParamType == ptText && !AParam.Options.empty()) {
    bool found = false;
    for (const std::string& o : AParam.Options) found = found || o == result;
    if (!found) Fail(Format("%s: \"%s\" steht nicht in der Auswahlliste.", {label, result}));
  }
  return result;
}

TBytes ZrDecodeImageBase64(std::string_view AText) {
  std::string clean;
  clean.reserve(AText.size());
  for (char c : AText)
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/')
      clean.push_back(c);
  // A lone last character carries less than one byte.
  if (clean.size() % 4 == 1) clean.pop_back();
  TBytes data;
  Base64TryDecodeLenient(clean, data);
  return data;
}

// ---- TzrElement --------------------------------------------------------------------------

void TzrElement::GetProperties(TzrPropertyList& AList) const {
  AList.push_back(TzrProperty::Name("Allgemein", "name", "Name", FName));
  AList.push_back(TzrProperty::ReadOnly("Allgemein", "type", "Typ", GetTypeCaption()));
}

bool TzrElement::SetProperty(std::string_view AKey, std::string_view AValue) {
  if (AKey != "name") return false;
  if (!FReport) Fail("Das Element gehört zu keinem Report.");
  const std::string name = Trim(AValue);
  if (IsInherited() && name != FName)
    Fail(Format("\"%s\" ist aus dem Basisbericht geerbt: der Name verbindet es mit dem Basisbericht und kann "
                "nicht geändert werden.",
                {FName}));
  FReport->RenameElement(*this, name);
  return true;
}

TzrPropertyList TzrElement::Properties() const {
  TzrPropertyList list;
  GetProperties(list);
  return list;
}

std::string TzrElement::GetPropertyValue(std::string_view AKey) const {
  for (const TzrProperty& p : Properties())
    if (p.Key == AKey) return p.Value;
  return {};
}

void TzrElement::Changed() {
  if (FReport) FReport->Changed();
}

void TzrElement::MarkInherited() {
  auto values = std::make_unique<std::map<std::string, std::string, std::less<>>>();
  for (const TzrProperty& p : Properties())
    if (p.Kind != pkReadOnly && p.Kind != pkName) values->emplace(p.Key, p.Value);
  FBaseValues = std::move(values);
}

void TzrElement::ClearInheritance() { FBaseValues.reset(); }

bool TzrElement::BaseValue(std::string_view AKey, std::string& AValue) const {
  AValue.clear();
  if (!FBaseValues) return false;
  auto it = FBaseValues->find(AKey);
  if (it == FBaseValues->end()) return false;
  AValue = it->second;
  return true;
}

bool TzrElement::IsOverridden(std::string_view AKey) const {
  std::string base;
  return BaseValue(AKey, base) && GetPropertyValue(AKey) != base;
}

void TzrElement::GetOverrides(TzrKeyValueList& AList) const {
  AList.clear();
  if (!FBaseValues) return;
  for (const TzrProperty& p : Properties()) {
    if (p.Kind == pkReadOnly || p.Kind == pkName) continue;
    auto it = FBaseValues->find(p.Key);
    if (it == FBaseValues->end() || it->second != p.Value) AList.emplace_back(p.Key, p.Value);
  }
}

bool TzrElement::ResetToBase(std::string_view AKey) {
  std::string base;
  if (!BaseValue(AKey, base)) return false;
  return SetProperty(AKey, base);
}

// ---- TzrObject ---------------------------------------------------------------------------

namespace {
constexpr int64_t kObjectRange = 5000000;
}

void TzrObject::GetProperties(TzrPropertyList& AList) const {
  TzrElement::GetProperties(AList);
  AList.push_back(TzrProperty::Bool("Allgemein", "visible", "Sichtbar", FVisible));
  AList.push_back(TzrProperty::Length("Position", "left", "Links", FLeft, -kObjectRange, kObjectRange));
  AList.push_back(TzrProperty::Length("Position", "top", "Oben", FTop, -kObjectRange, kObjectRange));
  AList.push_back(TzrProperty::Length("Position", "width", "Breite", FWidth, 0, kObjectRange));
  AList.push_back(TzrProperty::Length("Position", "height", "Höhe", FHeight, 0, kObjectRange));
}

bool TzrObject::SetProperty(std::string_view AKey, std::string_view AValue) {
  if (AKey == "onBeforePrint") SetOnBeforePrint(ZrParseRoutineName(AValue, "Vor der Ausgabe"));
  else if (AKey == "visible") SetVisible(ZrParseBool(AValue, "Sichtbar"));
  else if (AKey == "left") SetLeft(ParseLengthIn(AValue, -kObjectRange, kObjectRange, "Links"));
  else if (AKey == "top") SetTop(ParseLengthIn(AValue, -kObjectRange, kObjectRange, "Oben"));
  else if (AKey == "width") SetWidth(ParseLengthIn(AValue, 0, kObjectRange, "Breite"));
  else if (AKey == "height") SetHeight(ParseLengthIn(AValue, 0, kObjectRange, "Höhe"));
  else return TzrElement::SetProperty(AKey, AValue);
  return true;
}

void TzrObject::SetLeft(int64_t AValue) {
  FLeft = AValue;
  Changed();
}
void TzrObject::SetTop(int64_t AValue) {
  FTop = AValue;
  Changed();
}
void TzrObject::SetWidth(int64_t AValue) {
  FWidth = AValue < 0 ? 0 : AValue;
  Changed();
}
void TzrObject::SetHeight(int64_t AValue) {
  FHeight = AValue < 0 ? 0 : AValue;
  Changed();
}
void TzrObject::SetVisible(bool AValue) {
  FVisible = AValue;
  Changed();
}
void TzrObject::SetOnBeforePrint(std::string AValue) {
  FOnBeforePrint = std::move(AValue);
  Changed();
}

void TzrObject::SetBounds(int64_t ALeft, int64_t ATop, int64_t AWidth, int64_t AHeight) {
  FLeft = ALeft;
  FTop = ATop;
  FWidth = AWidth < 0 ? 0 : AWidth;
  FHeight = AHeight < 0 ? 0 : AHeight;
  Changed();
}

void TzrObject::AssignProperties(const TzrObject& ASource) {
  for (const TzrProperty& p : ASource.Properties())
    if (p.Kind != pkReadOnly && p.Kind != pkName) SetProperty(p.Key, p.Value);
}

void ZrAddBeforePrintProperty(const TzrObject& AObject, TzrPropertyList& AList) {
  AList.push_back(TzrProperty::Event("Ereignisse", "onBeforePrint", "Vor der Ausgabe", AObject.OnBeforePrint()));
}

// ---- Text field --------------------------------------------------------------------------

namespace {
const TzrBorderSide kSides[] = {bsLeft, bsTop, bsRight, bsBottom};
const char* const kBorderKeys[] = {"borderLeft", "borderTop", "borderRight", "borderBottom"};
const char* const kPaddingKeys[] = {"paddingLeft", "paddingTop", "paddingRight", "paddingBottom"};
const char* const kSideCaptions[] = {"Links", "Oben", "Rechts", "Unten"};
const char* const kPaddingCaptions[] = {"Innenabstand links", "Innenabstand oben", "Innenabstand rechts",
                                        "Innenabstand unten"};

std::string HighlightsDisplay(size_t ACount) {
  if (ACount == 0) return "(keine)";
  if (ACount == 1) return "1 Regel";
  return Format("%d Regeln", {static_cast<int64_t>(ACount)});
}
}  // namespace

void TzrTextObject::SetText(std::string AValue) {
  FText = std::move(AValue);
  Changed();
}

std::string TzrTextObject::DisplayText() const {
  return FText.empty() ? Name() : Name() + ": " + FText;
}

void TzrTextObject::GetProperties(TzrPropertyList& AList) const {
  TzrObject::GetProperties(AList);
  AList.push_back(TzrProperty::Text("Text", "text", "Text", FText));
  AList.push_back(TzrProperty::Bool("Text", "html", "HTML-Formatierung", FHtml));
  AList.push_back(TzrProperty::Bool("Text", "wordWrap", "Zeilenumbruch", FWordWrap));
  AList.push_back(TzrProperty::Text("Text", "displayFormat", "Anzeigeformat", FDisplayFormat));
  AList.push_back(TzrProperty::Bool("Text", "canGrow", "Wächst mit", FCanGrow));
  AList.push_back(TzrProperty::Bool("Text", "canShrink", "Schrumpft", FCanShrink));
  AList.push_back(TzrProperty::Enum("Text", "textDirection", "Textrichtung",
                                    FTextDirection == tdRightToLeft ? "rtl" : "ltr", {"ltr", "rtl"},
                                    {"Links nach rechts", "Rechts nach links"}));
  AList.push_back(TzrProperty::Text("Text", "hyperlink", "Hyperlink (PDF)", FHyperlink));
  AList.push_back(TzrProperty::Text("Text", "anchor", "Sprungziel", FAnchor));
  AList.push_back(TzrProperty::Font("Schrift", "fontFamily", "Schriftart", FFontFamily));
  AList.push_back(TzrProperty::Number("Schrift", "fontSize", "Größe", FFontSize, 1, 400, "pt"));
  AList.push_back(TzrProperty::Bool("Schrift", "bold", "Fett", FBold));
  AList.push_back(TzrProperty::Bool("Schrift", "italic", "Kursiv", FItalic));
  AList.push_back(TzrProperty::Bool("Schrift", "underline", "Unterstrichen", FUnderline));
  AList.push_back(TzrProperty::Color("Schrift", "color", "Farbe", FColor));
  AList.push_back(TzrProperty::Enum("Ausrichtung", "align", "Waagerecht", ZrHAlignKey(FAlign),
                                    {"left", "center", "right", "justify"},
                                    {"Links", "Zentriert", "Rechts", "Blocksatz"}));
  AList.push_back(TzrProperty::Enum("Ausrichtung", "vAlign", "Senkrecht", ZrVAlignKey(FVAlign),
                                    {"top", "center", "bottom"}, {"Oben", "Mitte", "Unten"}));
  AList.push_back(TzrProperty::Color("Füllung", "fillColor", "Hintergrund", FFillColor));
  for (int i = 0; i < 4; ++i)
    AList.push_back(TzrProperty::Bool("Rahmen", kBorderKeys[i], kSideCaptions[i], FBorderSides.Contains(kSides[i])));
  AList.push_back(TzrProperty::Color("Rahmen", "borderColor", "Farbe", FBorderColor));
  AList.push_back(TzrProperty::Length("Rahmen", "borderWidth", "Stärke", FBorderWidth, 0, MmBound(10)));
  AList.push_back(TzrProperty::Enum("Rahmen", "borderStyle", "Stil", ZrLineStyleKey(FBorderStyle), LineStyleKeys(),
                                    LineStyleCaptions()));
  const int64_t paddings[] = {FPaddingLeft, FPaddingTop, FPaddingRight, FPaddingBottom};
  for (int i = 0; i < 4; ++i)
    AList.push_back(
        TzrProperty::Length("Innenabstand", kPaddingKeys[i], kSideCaptions[i], paddings[i], 0, MmBound(100)));
  AList.push_back(TzrProperty::Dialog("Hervorhebung", "highlights", "Bedingte Formatierung",
                                      ZrHighlightsToJson(FHighlights), HighlightsDisplay(FHighlights.size())));
  ZrAddBeforePrintProperty(*this, AList);
}

bool TzrTextObject::SetProperty(std::string_view AKey, std::string_view AValue) {
  if (AKey == "html") FHtml = ZrParseBool(AValue, "HTML-Formatierung");
  else if (AKey == "highlights") FHighlights = ZrHighlightsFromJson(AValue);
  else if (AKey == "text") {
    SetText(std::string(AValue));
    return true;
  } else if (AKey == "wordWrap") FWordWrap = ZrParseBool(AValue, "Zeilenumbruch");
  else if (AKey == "displayFormat") FDisplayFormat = std::string(AValue);
  else if (AKey == "canGrow") FCanGrow = ZrParseBool(AValue, "Wächst mit");
  else if (AKey == "canShrink") FCanShrink = ZrParseBool(AValue, "Schrumpft");
  else if (AKey == "textDirection") {
    if (SameText(AValue, "rtl")) FTextDirection = tdRightToLeft;
    else if (SameText(AValue, "ltr")) FTextDirection = tdLeftToRight;
    else Fail(Format("Textrichtung: unbekannter Wert \"%s\".", {AValue}));
  } else if (AKey == "hyperlink") FHyperlink = Trim(AValue);
  else if (AKey == "anchor") FAnchor = Trim(AValue);
  else if (AKey == "fontFamily") {
    std::string family = Trim(AValue);
    if (family.empty()) Fail("Schriftart: bitte eine Schrift angeben.");
    FFontFamily = std::move(family);
  } else if (AKey == "fontSize") {
    const double size = ZrParseNumber(AValue, "Schriftgröße");
    if (size < 1 || size > 400) Fail(Format("Schriftgröße: erlaubt sind %d bis %d pt.", {1, 400}));
    FFontSize = size;
  } else if (AKey == "bold") FBold = ZrParseBool(AValue, "Fett");
  else if (AKey == "italic") FItalic = ZrParseBool(AValue, "Kursiv");
  else if (AKey == "underline") FUnderline = ZrParseBool(AValue, "Unterstrichen");
  else if (AKey == "color") FColor = ZrParseColor(AValue, "Schriftfarbe");
  else if (AKey == "align") {
    TzrHAlign a{};
    if (!ZrTryParseHAlign(AValue, a)) Fail(Format("Ausrichtung: unbekannter Wert \"%s\".", {AValue}));
    FAlign = a;
  } else if (AKey == "vAlign") {
    TzrVAlign a{};
    if (!ZrTryParseVAlign(AValue, a)) Fail(Format("Senkrechte Ausrichtung: unbekannter Wert \"%s\".", {AValue}));
    FVAlign = a;
  } else if (AKey == "fillColor") FFillColor = ZrParseColor(AValue, "Hintergrund");
  else if (AKey == "borderColor") FBorderColor = ZrParseColor(AValue, "Rahmenfarbe");
  else if (AKey == "borderWidth") FBorderWidth = ParseLengthIn(AValue, 0, MmBound(10), "Rahmenstärke");
  else if (AKey == "borderStyle") FBorderStyle = ZrParseLineStyle(AValue, "Rahmenstil");
  else {
    int64_t* paddings[] = {&FPaddingLeft, &FPaddingTop, &FPaddingRight, &FPaddingBottom};
    for (int i = 0; i < 4; ++i) {
      if (AKey == kPaddingKeys[i]) {
        *paddings[i] = ParseLengthIn(AValue, 0, MmBound(100), kPaddingCaptions[i]);
        Changed();
        return true;
      }
      if (AKey == kBorderKeys[i]) {
        if (ZrParseBool(AValue, std::string("Rahmen ") + kSideCaptions[i])) FBorderSides.Include(kSides[i]);
        else FBorderSides.Exclude(kSides[i]);
        Changed();
        return true;
      }
    }
    return TzrObject::SetProperty(AKey, AValue);
  }
  Changed();
  return true;
}

// ---- Line and rectangle ------------------------------------------------------------------

void TzrLineObject::GetProperties(TzrPropertyList& AList) const {
  TzrObject::GetProperties(AList);
  AList.push_back(TzrProperty::Length("Linie", "thickness", "Stärke", FThickness, 0, MmBound(20)));
  AList.push_back(TzrProperty::Color("Linie", "color", "Farbe", FColor));
  AList.push_back(
      TzrProperty::Enum("Linie", "style", "Stil", ZrLineStyleKey(FStyle), LineStyleKeys(), LineStyleCaptions()));
  ZrAddBeforePrintProperty(*this, AList);
}

bool TzrLineObject::SetProperty(std::string_view AKey, std::string_view AValue) {
  if (AKey == "thickness") FThickness = ParseLengthIn(AValue, 0, MmBound(20), "Linienstärke");
  else if (AKey == "color") FColor = ZrParseColor(AValue, "Linienfarbe");
  else if (AKey == "style") FStyle = ZrParseLineStyle(AValue, "Linienstil");
  else return TzrObject::SetProperty(AKey, AValue);
  Changed();
  return true;
}

void TzrRectObject::GetProperties(TzrPropertyList& AList) const {
  TzrObject::GetProperties(AList);
  AList.push_back(TzrProperty::Color("Füllung", "fillColor", "Füllfarbe", FFillColor));
  AList.push_back(TzrProperty::Color("Rahmen", "strokeColor", "Farbe", FStrokeColor));
  AList.push_back(TzrProperty::Length("Rahmen", "strokeWidth", "Stärke", FStrokeWidth, 0, MmBound(20)));
  AList.push_back(TzrProperty::Enum("Rahmen", "strokeStyle", "Stil", ZrLineStyleKey(FStrokeStyle), LineStyleKeys(),
                                    LineStyleCaptions()));
  AList.push_back(TzrProperty::Length("Rahmen", "cornerRadius", "Eckenradius", FCornerRadius, 0, MmBound(100)));
  ZrAddBeforePrintProperty(*this, AList);
}

bool TzrRectObject::SetProperty(std::string_view AKey, std::string_view AValue) {
  if (AKey == "fillColor") FFillColor = ZrParseColor(AValue, "Füllfarbe");
  else if (AKey == "strokeColor") FStrokeColor = ZrParseColor(AValue, "Rahmenfarbe");
  else if (AKey == "strokeWidth") FStrokeWidth = ParseLengthIn(AValue, 0, MmBound(20), "Rahmenstärke");
  else if (AKey == "strokeStyle") FStrokeStyle = ZrParseLineStyle(AValue, "Rahmenstil");
  else if (AKey == "cornerRadius") FCornerRadius = ParseLengthIn(AValue, 0, MmBound(100), "Eckenradius");
  else return TzrObject::SetProperty(AKey, AValue);
  Changed();
  return true;
}

// ---- Image -------------------------------------------------------------------------------

TBytes ZrReadImageFile(const std::string& AFileName, int64_t AMaxSize) {
  // Non-blocking open so that a FIFO or device cannot stall us before the type check.
  const int fd = ::open(AFileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP)
      Fail(Format("Bilddatei nicht gefunden: %s", {AFileName}));
    throw EFOpenError(Format("Datei \"%s\" kann nicht geöffnet werden.", {AFileName}));
  }
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) Fail(Format("Bilddatei nicht gefunden: %s", {AFileName}));
  if (st.st_size > AMaxSize)
    Fail(Format("Bilddatei zu groß: %s", {AFileName}));
  TBytes data(static_cast<size_t>(st.st_size));
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::read(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EReadError(Format("Datei \"%s\" kann nicht gelesen werden.", {AFileName}));
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  data.resize(done);
  return data;
}

void TzrImageObject::LoadFromBytes(const TBytes& AData, std::string_view AFileName) {
  if (!AData.empty() && ZrDetectImageFormat(AData).empty())
    Fail("Unbekanntes Bildformat (erlaubt: PNG, JPEG, GIF, BMP, WebP, SVG).");
  FData = AData;
  if (!AFileName.empty()) {
    const size_t slash = AFileName.find_last_of('/');
    FFileName = std::string(slash == std::string_view::npos ? AFileName : AFileName.substr(slash + 1));
  }
  Changed();
}

void TzrImageObject::LoadFromFile(const std::string& AFileName) { LoadFromBytes(ZrReadImageFile(AFileName), AFileName); }

std::string TzrImageObject::DisplayText() const {
  return FFileName.empty() ? Name() : Name() + ": " + FFileName;
}

void TzrImageObject::GetProperties(TzrPropertyList& AList) const {
  TzrObject::GetProperties(AList);
  std::string display = "(kein Bild)";
  if (!FData.empty())
    display = Format("%s, %s, %d KB", {FFileName.empty() ? std::string("Bild") : FFileName,
                                       UpperCase(ZrDetectImageFormat(FData)),
                                       static_cast<int64_t>((FData.size() + 1023) / 1024)});
  AList.push_back(TzrProperty::Image("Bild", "image", "Bild", Base64Encode(FData), display));
  AList.push_back(TzrProperty::Text("Bild", "imageFile", "Dateiname", FFileName));
  AList.push_back(TzrProperty::Enum("Bild", "imageMode", "Darstellung", ZrImageModeKey(FMode),
                                    {"stretch", "fit", "center"},
                                    {"Strecken", "Einpassen (Seitenverhältnis)", "Mittig, Originalgröße"}));
  AList.push_back(TzrProperty::Color("Füllung", "fillColor", "Hintergrund", FFillColor));
  ZrAddBeforePrintProperty(*this, AList);
}

bool TzrImageObject::SetProperty(std::string_view AKey, std::string_view AValue) {
  if (AKey == "image") {
    if (StartsStr("file:", AValue)) LoadFromFile(std::string(AValue.substr(5)));
    else LoadFromBytes(ZrDecodeImageBase64(AValue), {});
    return true;
  }
  if (AKey == "imageFile") FFileName = Trim(AValue);
  else if (AKey == "imageMode") {
    TzrImageMode m{};
    if (!ZrTryParseImageMode(AValue, m)) Fail(Format("Darstellung: unbekannter Wert \"%s\".", {AValue}));
    FMode = m;
  } else if (AKey == "fillColor") FFillColor = ZrParseColor(AValue, "Hintergrund");
  else return TzrObject::SetProperty(AKey, AValue);
  Changed();
  return true;
}

// ---- TzrReport ---------------------------------------------------------------------------

TzrReport::~TzrReport() = default;

TzrElement* TzrReport::FindElement(std::string_view AName) const {
  for (const auto& e : FElements)
    if (e->FName == AName) return e.get();
  return nullptr;
}

std::string TzrReport::NewName(std::string_view ATypeKey) {
  auto it = FNameCounters.find(ATypeKey);
  int32_t n = it == FNameCounters.end() ? 0 : it->second;
  std::string candidate;
  do {
    ++n;
    candidate = std::string(ATypeKey) + "_" + IntToStr(n);
  } while (FindElement(candidate));
  FNameCounters.insert_or_assign(std::string(ATypeKey), n);
  return candidate;
}

void TzrReport::NoteName(std::string_view AName) {
  const size_t p = AName.rfind('_');
  if (p == std::string_view::npos || p == 0) return;
  const std::string_view digits = AName.substr(p + 1);
  if (digits.empty()) return;
  for (char c : digits)
    if (c < '0' || c > '9') return;
  int32_t n = 0;
  if (!TryStrToInt(digits, n)) return;
  const std::string prefix(AName.substr(0, p));
  auto it = FNameCounters.find(prefix);
  if (it == FNameCounters.end() || it->second < n) FNameCounters.insert_or_assign(prefix, n);
}

TzrElement* TzrReport::AddElement(std::unique_ptr<TzrElement> AElement, std::string_view AName) {
  std::string name;
  if (AName.empty()) {
    name = NewName(AElement->GetTypeKey());
  } else {
    if (!ZrIsValidName(AName))
      Fail(Format("Ungültiger Schlüssel \"%s\": erlaubt sind a–z, 0–9 und \"_\", Beginn mit Buchstabe.", {AName}));
    if (FindElement(AName)) Fail(Format("Der Schlüssel \"%s\" ist im Report bereits vergeben.", {AName}));
    NoteName(AName);
    name = std::string(AName);
  }
  AElement->FName = std::move(name);
  AElement->FReport = this;
  FElements.push_back(std::move(AElement));
  Changed();
  return FElements.back().get();
}

void TzrReport::RenameElement(TzrElement& AElement, std::string_view ANewName) {
  if (AElement.FName == ANewName) return;
  if (!ZrIsValidName(ANewName))
    Fail(Format("Ungültiger Name \"%s\": erlaubt sind a–z, 0–9 und \"_\", Beginn mit Buchstabe.", {ANewName}));
  if (TzrElement* other = FindElement(ANewName); other && other != &AElement)
    Fail(Format("Der Name \"%s\" ist im Report bereits vergeben.", {ANewName}));
  NoteName(ANewName);
  AElement.FName = std::string(ANewName);
  Changed();
}

void TzrReport::EndUpdate() {
  if (FUpdateCount == 0) return;
  if (--FUpdateCount == 0) Changed();
}

void TzrReport::Changed() {
  if (FUpdateCount > 0 || !OnChange) return;
  OnChange(*this);
}

void TzrReport::MarkAllInherited() {
  for (auto& e : FElements) e->MarkInherited();
}

void TzrReport::DetachBase() {
  for (auto& e : FElements) e->ClearInheritance();
  Changed();
}
