/*
 * Implements the report model: a report owns pages, pages own bands and bands own objects, and
 * each of these is read and written through text properties. GetProperties lists the current
 * values, SetProperty parses a text, checks it and stores it, and a key a class does not know is
 * passed up to its base class. Copying, inheritance from a base report and render copies are all
 * built on this pair. Elements register their names in the owning report through AdoptElement and
 * leave that index in their destructor. Changes are reported through TzrReport::Changed, which
 * stays silent between BeginUpdate and EndUpdate. The report also resolves data sources,
 * connections and parameter values for a run.
 */
#include "report/core/zefReport.Core.Model.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/random.h>
#include <unistd.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cerrno>
#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/rtl/zefRtl.Base64.h"
#include "platform/rtl/zefRtl.DateUtils.h"
#include "platform/rtl/zefRtl.Json.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "report/core/zefReport.Core.FontInfo.h"
#include "report/core/zefReport.Core.Values.h"

namespace {

[[noreturn]] void Fail(std::string AMessage) { throw EzrError(std::move(AMessage)); }

// Built on first use and then kept, so display texts keep the same number format for the life of
// the process.
const TFormatSettings& UserSettings() {
  static const TFormatSettings fs = ZrFormatSettings();
  return fs;
}

// Lengths are integers with 1000 units per millimetre, so MmBound(10) is 10000.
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

// Parsing comes first, so a text that is no number gets the error about the length and only a real
// number gets the one about the range.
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

// A missing member reads as false, which is why the JSON writers below may leave out flags that
// are not set.
bool ReadBool(const TJsonValue& AObject, std::string_view AName) {
  const TJsonValue* v = AObject.Member(AName);
  return v != nullptr && v->AsBool();
}

// Escapes characters beyond ASCII, so a property value with umlauts in it remains plain ASCII
// text.
TJsonWriteOptions CompactAscii() {
  TJsonWriteOptions o;
  o.EscapeNonAscii = true;
  return o;
}

// The position is the result of ZrTryParseDuplex, and SetProperty of the report uses it to store
// the key in its standard spelling.
const char* const kDuplexKeys[] = {"none", "longEdge", "shortEdge"};
// Indexed by TzrParameterType in both directions, so the order must match that enum: a type
// inserted there needs its key at the same place here.
const char* const kParameterTypeKeys[] = {"text", "integer", "number", "date", "boolean"};

}  // namespace

// ---- TzrProperty -------------------------------------------------------------------------

TzrProperty TzrProperty::Make(std::string AKey, std::string ACaption, std::string AValue) {
  TzrProperty p;
  p.Key = std::move(AKey);
  p.Caption = std::move(ACaption);
  // The copy has to be taken before the next line moves AValue away. Factories with a friendlier
  // text overwrite Display afterwards.
  p.Display = AValue;
  p.Value = std::move(AValue);
  p.Category = "Allgemein";
  p.Kind = pkReadOnly;
  return p;
}

namespace {
// Common base of the typed factories below: they choose the kind, and those with a range, options
// or a separate display text fill these in afterwards.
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
  // Value carries the bare integer that ZrParseLength reads back, while Display is only for the
  // eye: 12500 is stored as "12500" and shown as 12.5 mm with the user's decimal separator.
  TzrProperty p = Plain(std::move(ACategory), std::move(AKey), std::move(ACaption), IntToStr(AValue), pkLength);
  p.Display = ZrLengthText(AValue);
  p.MinValue = static_cast<double>(AMin);
  p.MaxValue = static_cast<double>(AMax);
  return p;
}

TzrProperty TzrProperty::Number(std::string ACategory, std::string AKey, std::string ACaption, double AValue,
                                double AMin, double AMax, std::string_view AUnit) {
  TzrProperty p = Plain(std::move(ACategory), std::move(AKey), std::move(ACaption), ZrNumberText(AValue), pkNumber);
  // Display is rounded to two decimals and may carry a unit, so it is not meant to be parsed;
  // Value is the text for SetProperty.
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
  // Looks up the caption of the current value. The comparison uses p.Value because AValue has been
  // moved from, and a value missing from the options keeps its raw text as Display. The two lists
  // are moved into p only after this loop has read them.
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
  // Shows one decimal only, so 12345 appears as 12.3 mm. The text cannot be fed back into
  // ZrParseLength, which takes the bare integer.
  return FormatFloat("0.0", static_cast<double>(ALength) / 1000.0, UserSettings()) + " mm";
}

// Accepts a whole number of length units, with blanks around it but no unit and no fraction:
// "12500" stands for 12.5 mm, "12.5" is an error.
int64_t ZrParseLength(std::string_view AText, std::string_view ACaption) {
  int64_t v = 0;
  if (!TryStrToInt64(Trim(AText), v))
    Fail(Format("%s: \"%s\" ist keine gültige Länge.", {ACaption, AText}));
  return v;
}

// Both limits are allowed values. The value is returned unchanged so that the check can wrap a
// parse call in one expression.
int64_t ZrCheckLengthRange(int64_t AValue, int64_t AMin, int64_t AMax, std::string_view ACaption) {
  if (AValue < AMin || AValue > AMax)
    Fail(Format("%s: erlaubt sind %s bis %s.", {ACaption, ZrLengthText(AMin), ZrLengthText(AMax)}));
  return AValue;
}

double ZrParseNumber(std::string_view AText, std::string_view ACaption) {
  const std::string t = Trim(AText);
  double v = 0;
  // A comma is refused up front, so the decimal separator of the user plays no part in stored
  // numbers. Infinity and NaN are refused as well, since later range checks built on < and > would
  // let NaN pass.
  if (t.empty() || t.find(',') != std::string::npos || !TryStrToFloat(t, v) || !std::isfinite(v))
    Fail(Format("%s: \"%s\" ist keine gültige Zahl.", {ACaption, AText}));
  return v;
}

std::string ZrNumberText(double AValue) { return FloatToStrGeneral(AValue, 15, -4, true); }

// Takes only true and false, in any case but without blanks around them. The display texts Ja and
// Nein are not accepted. Fail does not return, so there is no value after it.
bool ZrParseBool(std::string_view AText, std::string_view ACaption) {
  if (SameText(AText, "true")) return true;
  if (SameText(AText, "false")) return false;
  Fail(Format("%s: \"%s\" ist kein Ja/Nein-Wert.", {ACaption, AText}));
}

std::string ZrBoolText(bool AValue) { return AValue ? "true" : "false"; }

// Expects # and exactly eight hexadecimal digits. Each digit shifts the earlier ones up by four
// bits, so "#80FF0000" gives 0x80FF0000. The length check is what keeps the 32-bit result from
// losing its leading digits.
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

// Fills keys and captions in parallel. The order of the styles must equal their enum values
// counted from 0, because ZrParseLineStyle turns the position of a key directly into a style.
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

// Letters of any script and the underscore may stand anywhere, decimal digits from the second
// character on. "Größe_2" passes; "2x" and the empty text do not.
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

// An empty text is valid and removes the routine from the event. Only a text that is not empty
// must be an identifier.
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

// Valid JSON that is not an array is refused like broken JSON, so callers can walk the items
// without a further check of the root.
TJsonValue ZrParseJsonList(std::string_view AText, std::string_view ACaption) {
  TJsonValue v;
  if (!JsonTryParse(AText, v) || !v.IsArray())
    Fail(Format("%s: ungültiger Wert (JSON-Liste erwartet).", {ACaption}));
  return v;
}

// An empty list gives an empty text rather than "[]", and ZrHighlightsFromJson reads that back as
// no rules. Color, fill and font are written only when the rule sets them, so the presence of a
// member carries the Set flag.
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
    // The three font flags are written together, false ones included. The reader takes the
    // presence of "bold" as the sign for SetFont, so a rule that switches bold off survives the
    // round trip.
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
    // Items that are not objects are skipped without an error, while a bad color in an object
    // raises and discards the whole list.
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
    // Find tests for presence, not for the value: "bold": false still sets SetFont, and the rule
    // then forces normal weight.
    h.SetFont = o.Find("bold") != nullptr;
    h.Bold = ReadBool(o, "bold");
    h.Italic = ReadBool(o, "italic");
    h.Underline = ReadBool(o, "underline");
    h.Hide = ReadBool(o, "hide");
    result.push_back(std::move(h));
  }
  return result;
}

// AType is written only on success, so a caller keeps its preset type when the key is unknown.
bool ZrTryParseParameterType(std::string_view AText, TzrParameterType& AType) {
  for (int i = 0; i < 5; ++i)
    if (SameText(AText, kParameterTypeKeys[i])) {
      AType = static_cast<TzrParameterType>(i);
      return true;
    }
  return false;
}

std::string ZrParameterTypeKey(TzrParameterType AType) { return kParameterTypeKeys[AType]; }

// Name, caption, type and default are written for each parameter, even when empty; options and the
// required flag only when there is something to say.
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

// Builds the complete list before returning it. Any error raises, so the assignment in
// TzrReport::SetProperty does not take place and the old parameters stay.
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
    // Names must differ by more than case, because values are stored under the lower-case name and
    // lookups ignore case. The scan over the earlier entries finds the second of two equal names.
    for (const TzrReportParameter& q : result)
      if (SameText(q.Name, p.Name)) Fail(Format("Parameter: \"%s\" ist doppelt.", {p.Name}));
    p.Caption = ReadString(o, "caption");
    // A missing type means text, so a list that gives only names is valid.
    const std::string type = ReadString(o, "type", "text");
    if (!ZrTryParseParameterType(type, p.ParamType))
      Fail(Format("Parameter %s: unbekannter Typ \"%s\".", {p.Name, type}));
    // The default is kept as written and is not normalized, unlike a value that comes in through
    // SetParameterValue.
    p.DefaultValue = ReadString(o, "default");
    if (const TJsonValue* opts = o.Member("options"); opts && opts->IsArray())
      for (size_t k = 0; k < opts->Count(); ++k) p.Options.push_back(opts->Item(k).Text());
    p.Required = ReadBool(o, "required");
    result.push_back(std::move(p));
  }
  return result;
}

// Turns user input into one canonical text per type, which ParameterText hands out later: integers
// and numbers in standard notation, dates as yyyy-mm-dd, Booleans as true or false. Messages use
// the caption, or the name when there is no caption.
std::string ZrNormalizeParameterValue(const TzrReportParameter& AParam, std::string_view AText) {
  const std::string label = AParam.Caption.empty() ? AParam.Name : AParam.Caption;
  const std::string t = Trim(AText);
  // Blank input is an error only for a required parameter. Otherwise the empty text is the result,
  // and once stored it takes precedence over the default.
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
      // Input may use a decimal comma: "3,5" becomes "3.5" before the conversion. The error below
      // still quotes the input as it was typed.
      for (char& c : n)
        if (c == ',') c = '.';
      double v = 0;
      if (!TryStrToFloat(n, v) || !std::isfinite(v)) Fail(Format("%s: \"%s\" ist keine Zahl.", {label, t}));
      result = ZrNumberText(v);
      break;
    }
    case ptDate: {
      // The ISO form is tried first, so a value that was normalized before passes through again
      // with the same result.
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
      // Takes the input untrimmed, because blanks may belong to a text. For a parameter with
      // options this means that " A" does not match the option "A".
      result = std::string(AText);
      break;
  }
  // Options bind only text parameters, and the comparison is exact, case included.
  if (AParam.ParamType == ptText && !AParam.Options.empty()) {
    bool found = false;
    for (const std::string& o : AParam.Options) found = found || o == result;
    if (!found) Fail(Format("%s: \"%s\" steht nicht in der Auswahlliste.", {label, result}));
  }
  return result;
}

// Decodes in two stages: first strictly, then from a copy reduced to the Base64 alphabet, which
// copes with line breaks, blanks and padding signs in foreign texts. The result of the second
// decoding is not reported, so callers must check that the bytes are an image.
TBytes ZrDecodeImageBase64(std::string_view AText) {
  // Our own texts are strict Base64: decode them without a filtered copy.
  TBytes data;
  if (Base64TryDecode(AText, data)) return data;
  std::string clean;
  clean.reserve(AText.size());
  for (char c : AText)
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/')
      clean.push_back(c);
  // A lone last character carries less than one byte.
  if (clean.size() % 4 == 1) clean.pop_back();
  Base64TryDecodeLenient(clean, data);
  return data;
}

// ---- TzrElement --------------------------------------------------------------------------

TzrElement::~TzrElement() {
  // An element that was not adopted has no entry to remove. For the others the report must still
  // be alive at this point, so elements may not outlive it.
  if (!FReport) return;
  auto it = FReport->FNames.find(FName);
  // The entry goes only when it points to this very element; an entry that belongs to another
  // element under the same name stays.
  if (it != FReport->FNames.end() && it->second == this) FReport->FNames.erase(it);
}

void TzrElement::GetProperties(TzrPropertyList& AList) const {
  AList.push_back(TzrProperty::Name("Allgemein", "name", "Name", FName));
  AList.push_back(TzrProperty::ReadOnly("Allgemein", "type", "Typ", GetTypeCaption()));
}

bool TzrElement::SetProperty(std::string_view AKey, std::string_view AValue) {
  if (AKey != "name") return false;
  // The name lives in the index of the report, so an element outside a report cannot be named this
  // way.
  if (!FReport) Fail("Das Element gehört zu keinem Report.");
  const std::string name = Trim(AValue);
  // Setting the unchanged name is allowed even for an inherited element, so writing back a full
  // property list does not fail.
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

// Builds the complete property list for one value, which for an image includes encoding all its
// bytes. Fetch Properties() once when several values are needed. An unknown key gives an empty
// text, the same as an empty value.
std::string TzrElement::GetPropertyValue(std::string_view AKey) const {
  for (const TzrProperty& p : Properties())
    if (p.Key == AKey) return p.Value;
  return {};
}

void TzrElement::Changed() {
  if (FReport) FReport->Changed();
}

// Takes a snapshot of the current values as the base to compare with. Names and read-only facts
// are left out, since they are no overridable settings. The map is built completely before it
// replaces an earlier one.
void TzrElement::MarkInherited() {
  auto values = std::make_unique<std::map<std::string, std::string, std::less<>>>();
  for (const TzrProperty& p : Properties())
    if (p.Kind != pkReadOnly && p.Kind != pkName) values->emplace(p.Key, p.Value);
  FBaseValues = std::move(values);
}

void TzrElement::ClearInheritance() { FBaseValues.reset(); }

// False means that there is no snapshot or that it lacks the key. AValue is cleared first and so
// holds no old text in either case.
bool TzrElement::BaseValue(std::string_view AKey, std::string& AValue) const {
  AValue.clear();
  if (!FBaseValues) return false;
  auto it = FBaseValues->find(AKey);
  if (it == FBaseValues->end()) return false;
  AValue = it->second;
  return true;
}

// Compares texts, so a property counts as overridden only while its value differs: changing it
// back by hand ends the override.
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
    // A property missing from the snapshot counts as an override too. This happens when a band
    // changes its kind and then lists properties that its former kind did not have.
    if (it == FBaseValues->end() || it->second != p.Value) AList.emplace_back(p.Key, p.Value);
  }
}

bool TzrElement::ResetToBase(std::string_view AKey) {
  std::string base;
  if (!BaseValue(AKey, base)) return false;
  // Goes through SetProperty like any other edit, so the base text is parsed and checked again and
  // the usual notification follows.
  return SetProperty(AKey, base);
}

// ---- TzrObject ---------------------------------------------------------------------------

namespace {
// 5000000 units are 5000 mm. Positions may lie this far on either side of the origin; sizes run
// from 0.
constexpr int64_t kObjectRange = 5000000;
}

// The event property is missing here on purpose of order: the classes below append it through
// ZrAddBeforePrintProperty after their own properties, so that it ends the list.
void TzrObject::GetProperties(TzrPropertyList& AList) const {
  TzrElement::GetProperties(AList);
  AList.push_back(TzrProperty::Bool("Allgemein", "visible", "Sichtbar", FVisible));
  AList.push_back(TzrProperty::Length("Position", "left", "Links", FLeft, -kObjectRange, kObjectRange));
  AList.push_back(TzrProperty::Length("Position", "top", "Oben", FTop, -kObjectRange, kObjectRange));
  AList.push_back(TzrProperty::Length("Position", "width", "Breite", FWidth, 0, kObjectRange));
  AList.push_back(TzrProperty::Length("Position", "height", "Höhe", FHeight, 0, kObjectRange));
}

// Each branch parses before it calls its setter, so a bad text raises and leaves the object as it
// was. The setters notify, and false comes back only when the base class does not know the key
// either.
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
  // A negative size from code becomes 0, whereas SetProperty refuses it with a message. SetHeight
  // and SetBounds follow the same rule.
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

// Sets all four values with a single notification instead of the four that the separate setters
// would send.
void TzrObject::SetBounds(int64_t ALeft, int64_t ATop, int64_t AWidth, int64_t AHeight) {
  FLeft = ALeft;
  FTop = ATop;
  FWidth = AWidth < 0 ? 0 : AWidth;
  FHeight = AHeight < 0 ? 0 : AHeight;
  Changed();
}

// Copies through texts, so source and target may be of different classes: a key the target does
// not know is ignored. The name is left out because it must stay unique. Each property sends its
// own notification unless the caller has called BeginUpdate.
void TzrObject::AssignProperties(const TzrObject& ASource) {
  for (const TzrProperty& p : ASource.Properties())
    if (p.Kind != pkReadOnly && p.Kind != pkName) SetProperty(p.Key, p.Value);
}

void ZrAddBeforePrintProperty(const TzrObject& AObject, TzrPropertyList& AList) {
  AList.push_back(TzrProperty::Event("Ereignisse", "onBeforePrint", "Vor der Ausgabe", AObject.OnBeforePrint()));
}

// ---- Text field --------------------------------------------------------------------------

namespace {
// This and the four arrays below run in parallel: one index selects the side, its property keys
// and its captions. An entry moved in one of them must move in all.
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

// An empty text shows the bare name, so no stray colon appears.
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
  // The order must follow kPaddingKeys, and the pointer table in SetProperty uses the same one; a
  // mismatch would swap sides without any error.
  const int64_t paddings[] = {FPaddingLeft, FPaddingTop, FPaddingRight, FPaddingBottom};
  for (int i = 0; i < 4; ++i)
    AList.push_back(
        TzrProperty::Length("Innenabstand", kPaddingKeys[i], kSideCaptions[i], paddings[i], 0, MmBound(100)));
  // Value holds the rules as JSON, which SetProperty reads back, while Display gives only their
  // number.
  AList.push_back(TzrProperty::Dialog("Hervorhebung", "highlights", "Bedingte Formatierung",
                                      ZrHighlightsToJson(FHighlights), HighlightsDisplay(FHighlights.size())));
  ZrAddBeforePrintProperty(*this, AList);
}

// Branches that assign a field fall through to the common Changed at the end. Parsers run before
// the assignment, so a failed value leaves the field untouched and sends no notification.
bool TzrTextObject::SetProperty(std::string_view AKey, std::string_view AValue) {
  if (AKey == "html") FHtml = ZrParseBool(AValue, "HTML-Formatierung");
  else if (AKey == "highlights") FHighlights = ZrHighlightsFromJson(AValue);
  else if (AKey == "text") {
    // SetText notifies by itself, so this branch returns early to avoid a second notification.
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
    // Checked after trimming, so a font name made only of blanks is refused and the previous font
    // stays.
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
    // Parsed into a local first, so FAlign does not depend on what the parser leaves behind on
    // failure.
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
    // Border and padding keys are found by position in their tables. An index that matches neither
    // table ends with the base class, which decides whether the key exists.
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

// The limits repeat those given in GetProperties, here 0 to 20 mm for the thickness. A change must
// be made in both places, or the listed range and the accepted one drift apart.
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

// Keys for position, size and visibility are not handled here but reach TzrObject, which sends its
// own notification; the Changed below covers only the fields of the rectangle.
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
    // A path that leads nowhere gets the message about a missing file. Other causes, such as
    // missing rights, raise the open error instead.
    if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP)
      Fail(Format("Bilddatei nicht gefunden: %s", {AFileName}));
    throw EFOpenError(Format("Datei \"%s\" kann nicht geöffnet werden.", {AFileName}));
  }
  // Closes the descriptor on every way out, including the exceptions thrown below and a failed
  // allocation of the buffer.
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  // Asks the open descriptor, not the path, so the check applies to the same file that is read
  // afterwards. Directories, pipes and devices are refused here.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) Fail(Format("Bilddatei nicht gefunden: %s", {AFileName}));
  // The size is checked before the buffer is allocated; a file of exactly AMaxSize bytes still
  // passes.
  if (st.st_size > AMaxSize)
    Fail(Format("Bilddatei zu groß: %s", {AFileName}));
  TBytes data(static_cast<size_t>(st.st_size));
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::read(fd, data.data() + done, data.size() - done);
    // A signal that interrupts the read is no error; the read is repeated at the same position.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EReadError(Format("Datei \"%s\" kann nicht gelesen werden.", {AFileName}));
    // The file may have become shorter since fstat. The loop then ends, and the resize below cuts
    // the buffer to the bytes that were really read.
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  data.resize(done);
  return data;
}

// Empty data is allowed and removes the image. Other data must have a recognized format, which is
// checked before FData changes. An empty file name keeps the former one, and of a path only the
// part after the last slash is stored.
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
  // Kilobytes are rounded up: 1 byte shows as 1 KB and 1025 bytes as (1025 + 1023) / 1024 = 2 KB.
  if (!FData.empty())
    display = Format("%s, %s, %d KB", {FFileName.empty() ? std::string("Bild") : FFileName,
                                       UpperCase(ZrDetectImageFormat(FData)),
                                       static_cast<int64_t>((FData.size() + 1023) / 1024)});
  // The value is the whole image as Base64. That makes copying and comparing by property work, but
  // listing the properties costs time in proportion to the image.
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
    // The prefix "file:" is five characters long, and the rest is a path; any other value is taken
    // as Base64. Base64 brings no file name, so "imageFile" keeps what it had. Both loaders
    // notify, hence the early return.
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

// ---- Bands -------------------------------------------------------------------------------

namespace {

// 5000 mm, the upper limit for page sizes, band heights and column measures.
constexpr int64_t kMaxLength = 5000000;
// 2 mm. SetHeight and AddBand raise smaller values to this height, while SetProperty refuses them.
constexpr int64_t kMinBandHeight = 2000;

bool KindIn(TzrBandKind AKind, std::initializer_list<TzrBandKind> AKinds) {
  for (TzrBandKind k : AKinds)
    if (k == AKind) return true;
  return false;
}

std::string KbText(size_t ABytes) { return IntToStr(static_cast<int64_t>((ABytes + 1023) / 1024)); }

}  // namespace

TzrBand::TzrBand() = default;
TzrBand::~TzrBand() = default;

// Title, page header and page footer bands are left out. SetKind clears the flag for them, and
// SetProperty then no longer accepts "startNewPage".
bool TzrBand::CanStartNewPage() const {
  return KindIn(FKind, {bkGroupHeader, bkMasterData, bkDetailHeader, bkDetailData, bkDetailFooter, bkGroupFooter,
                        bkReportSummary});
}
bool TzrBand::HasDataSource() const { return KindIn(FKind, {bkMasterData, bkDetailData}); }
bool TzrBand::HasParentBand() const { return KindIn(FKind, {bkDetailHeader, bkDetailData, bkDetailFooter}); }

void TzrBand::SetHeight(int64_t AValue) {
  FHeight = AValue < kMinBandHeight ? kMinBandHeight : AValue;
  Changed();
}

// Changes the kind in place and drops the settings the new kind does not have, so that no hidden
// filter or condition stays active. The values are lost: changing back to the former kind does not
// restore them.
void TzrBand::SetKind(TzrBandKind AKind) {
  if (AKind == FKind) return;
  FKind = AKind;
  // From here on the tests answer for the new kind, because FKind has already been replaced.
  // Moving that assignment further down would clear the settings of the wrong kind.
  if (!CanStartNewPage()) FStartNewPage = false;
  if (!HasDataSource()) {
    FDataSource.clear();
    FFilter.clear();
    FSort.clear();
    FColumns = 1;
    FColumnWidth = 0;
    FColumnGap = 0;
  }
  if (!HasParentBand()) FParentBand.clear();
  if (FKind != bkGroupHeader) {
    FKeepTogether = false;
    FCondition.clear();
  }
  if (FKind == bkPageHeader || FKind == bkPageFooter) FAllowSplit = false;
  // Bands are kept sorted by kind, so the band is taken out and inserted again at its new place.
  // The page hands the ownership through, and pointers to the band stay valid.
  if (FPage) FPage->InsertByKind(FPage->TakeBand(this));
  Changed();
}

TzrObject* TzrBand::GetObject(int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) throw EListError(Format("Listenindex überschreitet das Maximum (%d)", {AIndex}));
  return FObjects[static_cast<size_t>(AIndex)].get();
}

// Creates the object, registers its name and only then puts it into the band. When the name is
// refused, the object is destroyed and the band is unchanged. The band must already belong to a
// report, since the name index lives there. An empty name asks for a generated one.
TzrObject* TzrBand::AddObject(TzrObjectClass AClass, std::string_view AName) {
  if (!Report()) Fail("Das Band gehört zu keinem Report.");
  std::unique_ptr<TzrObject> obj = AClass();
  Report()->AdoptElement(*obj, AName);
  obj->FBand = this;
  // Starting size of 40 by 6 mm, so a new object can be seen and grasped before its bounds are
  // set.
  obj->FWidth = 40000;
  obj->FHeight = 6000;
  FObjects.push_back(std::move(obj));
  Changed();
  return FObjects.back().get();
}

int32_t TzrBand::IndexOf(const TzrObject* AObject) const {
  for (size_t i = 0; i < FObjects.size(); ++i)
    if (FObjects[i].get() == AObject) return static_cast<int32_t>(i);
  return -1;
}

void TzrBand::RemoveObject(TzrObject* AObject) {
  const int32_t i = IndexOf(AObject);
  if (i < 0) return;
  // Destroys the object, whose destructor also frees its name in the report; pointers to it are
  // invalid afterwards. An object of another band was ruled out above.
  FObjects.erase(FObjects.begin() + i);
  Changed();
}

bool TzrBand::MoveObject(TzrObject* AObject, int32_t ADelta) {
  const int64_t i = IndexOf(AObject);
  // The target is formed in 64 bits, so an extreme ADelta cannot overflow before it is checked.
  const int64_t j = i + ADelta;
  if (i < 0 || j < 0 || j >= Count()) return false;
  auto obj = std::move(FObjects[static_cast<size_t>(i)]);
  FObjects.erase(FObjects.begin() + i);
  // j is the final index, since the object has already been taken out: moving A in A, B, C by 2
  // leaves B, C and inserts at 2, giving B, C, A.
  FObjects.insert(FObjects.begin() + j, std::move(obj));
  Changed();
  return true;
}

TzrObject* TzrBand::DuplicateObject(const TzrObject* AObject, int64_t AOffset) {
  const TzrObjectClass cls = AObject->GetClass();
  // Happens before BeginUpdate, so it sends its own notification; the properties that follow are
  // gathered into a second one.
  TzrObject* copy = AddObject(cls);
  TzrReport* report = Report();
  if (report) report->BeginUpdate();
  try {
    copy->AssignProperties(*AObject);
    // Must come after AssignProperties, which copies the original position as well and would undo
    // the offset.
    copy->SetBounds(AObject->Left() + AOffset, AObject->Top() + AOffset, AObject->Width(), AObject->Height());
  } catch (...) {
    // BeginUpdate has to be paired on the error path too, or the report would stay silent for
    // good.
    if (report) report->EndUpdate();
    throw;
  }
  if (report) report->EndUpdate();
  return copy;
}

void TzrBand::GetProperties(TzrPropertyList& AList) const {
  TzrElement::GetProperties(AList);
  std::vector<std::string> kinds, kindCaptions;
  // Walks the enum from title to summary, so the kinds must be numbered without a gap and a new
  // kind has to lie between these two.
  for (int k = bkReportTitle; k <= bkReportSummary; ++k) {
    kinds.push_back(ZrBandKindKey(static_cast<TzrBandKind>(k)));
    kindCaptions.push_back(ZrBandKindCaption(static_cast<TzrBandKind>(k)));
  }
  AList.push_back(TzrProperty::Enum("Allgemein", "kind", "Bandart", ZrBandKindKey(FKind), kinds, kindCaptions));
  AList.push_back(TzrProperty::Bool("Allgemein", "visible", "Sichtbar", FVisible));
  AList.push_back(TzrProperty::Length("Position", "height", "Höhe", FHeight, kMinBandHeight, kMaxLength));
  // The set of properties depends on the kind, so a list has to be fetched again after "kind" was
  // set.
  if (HasDataSource()) {
    std::vector<std::string> keys{""}, captions{"(keine – einmal ausgeben)"};
    if (Report())
      for (const std::string& n : Report()->DataSourceNames()) {
        keys.push_back(n);
        captions.push_back(n);
      }
    // A source that is set but cannot be found at present stays in the choice with a note. Without
    // this entry the current value would be missing from its own options.
    if (!FDataSource.empty() && (!Report() || !Report()->HasDataSource(FDataSource))) {
      keys.push_back(FDataSource);
      captions.push_back(FDataSource + " (nicht verfügbar)");
    }
    AList.push_back(TzrProperty::Enum("Daten", "dataSource", "Datenquelle", FDataSource, keys, captions));
    AList.push_back(TzrProperty::Expression("Daten", "filter", FKind == bkDetailData ? "Verknüpfung" : "Filter", FFilter));
    AList.push_back(TzrProperty::Expression("Daten", "sort", "Sortierung", FSort));
    AList.push_back(TzrProperty::Number("Spalten", "columns", "Anzahl", FColumns, 1, 50, ""));
    AList.push_back(
        TzrProperty::Length("Spalten", "columnWidth", "Breite (0 = automatisch)", FColumnWidth, 0, kMaxLength));
    AList.push_back(TzrProperty::Length("Spalten", "columnGap", "Abstand", FColumnGap, 0, kMaxLength));
  }
  if (HasParentBand()) {
    const bool data = FKind == bkDetailData;
    std::vector<std::string> keys{""}, captions{data ? "(treibendes Datenband)" : "(erstes Detailband)"};
    if (FPage)
      for (const auto& b : FPage->FBands) {
        if (b.get() == this) continue;
        // Detail data may belong to a master or to another detail band, while detail headers and
        // footers can enclose only detail data.
        const bool fits = data ? KindIn(b->FKind, {bkMasterData, bkDetailData}) : b->FKind == bkDetailData;
        if (!fits) continue;
        keys.push_back(b->Name());
        captions.push_back(b->DisplayText());
      }
    bool known = false;
    // keys starts with the empty entry, so an unset parent is always known. A named parent that no
    // longer fits or exists is added below as missing.
    for (const std::string& k : keys) known = known || k == FParentBand;
    if (!FParentBand.empty() && !known) {
      keys.push_back(FParentBand);
      captions.push_back(FParentBand + " (fehlt)");
    }
    AList.push_back(
        TzrProperty::Enum("Daten", "parentBand", data ? "Gehört zu" : "Umschließt", FParentBand, keys, captions));
  }
  if (FKind == bkGroupHeader)
    AList.push_back(TzrProperty::Bool("Verhalten", "keepTogether", "Gruppe zusammenhalten", FKeepTogether));
  if (KindIn(FKind, {bkGroupHeader, bkDetailHeader}))
    AList.push_back(TzrProperty::Bool("Verhalten", "keepWithData", "Nicht allein am Seitenende", FKeepWithData));
  if (FKind == bkGroupHeader)
    AList.push_back(TzrProperty::Expression("Daten", "condition", "Gruppieren nach", FCondition));
  if (CanStartNewPage())
    AList.push_back(TzrProperty::Bool("Verhalten", "startNewPage", "Neue Seite davor", FStartNewPage));
  if (FKind != bkPageHeader && FKind != bkPageFooter)
    AList.push_back(TzrProperty::Bool("Verhalten", "allowSplit", "Teilen erlaubt", FAllowSplit));
  AList.push_back(TzrProperty::Event("Ereignisse", "onBeforePrint", "Vor der Ausgabe", FOnBeforePrint));
  AList.push_back(TzrProperty::Event("Ereignisse", "onAfterPrint", "Nach der Ausgabe", FOnAfterPrint));
  AList.push_back(TzrProperty::ReadOnly("Info", "objects", "Objekte", IntToStr(Count())));
}

bool TzrBand::SetProperty(std::string_view AKey, std::string_view AValue) {
  if (AKey == "kind") {
    TzrBandKind k{};
    if (!ZrTryParseBandKind(AValue, k)) Fail(Format("Bandart: unbekannter Wert \"%s\".", {AValue}));
    // SetKind does nothing for the same kind, so the notification is sent here to let each
    // accepted property report a change.
    if (k == FKind) Changed();
    else SetKind(k);
    return true;
  }
  if (AKey == "dataSource") FDataSource = Trim(AValue);
  else if (AKey == "filter") FFilter = Trim(AValue);
  else if (AKey == "sort") FSort = Trim(AValue);
  else if (AKey == "columns") {
    const double n = ZrParseNumber(AValue, "Spalten");
    // The comparison with floor refuses fractions such as 2.5, and the range makes the cast to 32
    // bits below exact.
    if (n != std::floor(n) || n < 1 || n > 50) Fail("Spalten: erlaubt sind 1 bis 50.");
    FColumns = static_cast<int32_t>(n);
  } else if (AKey == "columnWidth") FColumnWidth = ParseLengthIn(AValue, 0, kMaxLength, "Spaltenbreite");
  else if (AKey == "columnGap") FColumnGap = ParseLengthIn(AValue, 0, kMaxLength, "Spaltenabstand");
  else if (AKey == "parentBand" && HasParentBand()) FParentBand = Trim(AValue);
  else if (AKey == "keepTogether" && FKind == bkGroupHeader) FKeepTogether = ZrParseBool(AValue, "Gruppe zusammenhalten");
  else if (AKey == "keepWithData" && KindIn(FKind, {bkGroupHeader, bkDetailHeader}))
    FKeepWithData = ZrParseBool(AValue, "Nicht allein am Seitenende");
  else if (AKey == "allowSplit" && FKind != bkPageHeader && FKind != bkPageFooter)
    FAllowSplit = ZrParseBool(AValue, "Teilen erlaubt");
  else if (AKey == "condition" && FKind == bkGroupHeader) FCondition = Trim(AValue);
  else if (AKey == "visible") FVisible = ZrParseBool(AValue, "Sichtbar");
  else if (AKey == "height") FHeight = ParseLengthIn(AValue, kMinBandHeight, kMaxLength, "Bandhöhe");
  else if (AKey == "startNewPage" && CanStartNewPage()) FStartNewPage = ZrParseBool(AValue, "Neue Seite davor");
  else if (AKey == "onBeforePrint") FOnBeforePrint = ZrParseRoutineName(AValue, "Vor der Ausgabe");
  else if (AKey == "onAfterPrint") FOnAfterPrint = ZrParseRoutineName(AValue, "Nach der Ausgabe");
  else return TzrElement::SetProperty(AKey, AValue);
  Changed();
  return true;
}

// Adds the data source, or the group condition when there is none, so that bands of the same kind
// can be told apart in a list.
std::string TzrBand::DisplayText() const {
  std::string s = ZrBandKindCaption(FKind) + " (" + Name() + ")";
  if (!FDataSource.empty()) s += " · " + FDataSource;
  else if (!FCondition.empty()) s += " · " + FCondition;
  return s;
}

// ---- Pages -------------------------------------------------------------------------------

TzrPage::TzrPage() = default;
TzrPage::~TzrPage() = default;

// The keys CreateRenderCopy takes over as texts. Paper, size and margins are not among them,
// because that method sets them itself in a fixed order. A new page property outside that group
// must be added here, or render copies lose it.
std::vector<std::string> TzrPage::StoredExtKeys() const {
  return {"subreport",      "watermarkText",  "watermarkFontSize", "watermarkColor",
          "watermarkAngle", "watermarkImage", "watermarkOpacity",  "watermarkFront"};
}

void ZrCheckMargins(const TzrPage& APage, int64_t ALeft, int64_t ATop, int64_t ARight, int64_t ABottom) {
  // Negative margins are ruled out first; otherwise a negative value on one side could make room
  // for an oversized one on the other.
  if (ALeft < 0 || ATop < 0 || ARight < 0 || ABottom < 0) Fail("Ränder dürfen nicht negativ sein.");
  // Sums in double: hostile margins near the Int64 limits must not overflow.
  const double minArea = 10000;
  // At least 10 mm must remain in each direction. On a page 210000 units wide, left and right
  // together may reach 200000.
  if (static_cast<double>(ALeft) + static_cast<double>(ARight) > static_cast<double>(APage.Width()) - minArea ||
      static_cast<double>(ATop) + static_cast<double>(ABottom) > static_cast<double>(APage.Height()) - minArea)
    Fail("Ränder zu groß: der Druckbereich muss mindestens 10 mm breit und hoch bleiben.");
}

// Derives the paper key and the orientation from the size. The landscape result of the lookup is
// not used, as the sides are compared directly. A square page keeps the orientation it had.
void ZrUpdatePaperName(TzrPage& APage) {
  bool landscape = false;
  APage.FPaper = ZrPaperKeyForSize(APage.FWidth, APage.FHeight, landscape);
  if (APage.FWidth != APage.FHeight) APage.FOrientation = APage.FWidth > APage.FHeight ? orLandscape : orPortrait;
}

// The four margins are checked together, since each limit is a sum of two, and stored only after
// that, so a refusal changes none of them.
void TzrPage::SetMargins(int64_t ALeft, int64_t ATop, int64_t ARight, int64_t ABottom) {
  ZrCheckMargins(*this, ALeft, ATop, ARight, ABottom);
  FMarginLeft = ALeft;
  FMarginTop = ATop;
  FMarginRight = ARight;
  FMarginBottom = ABottom;
  Changed();
}

void TzrPage::SetSize(int64_t AWidth, int64_t AHeight) {
  if (AWidth < 10000 || AWidth > kMaxLength || AHeight < 10000 || AHeight > kMaxLength)
    Fail(Format("Seitengröße: erlaubt sind %s bis %s.", {ZrLengthText(10000), ZrLengthText(kMaxLength)}));
  // Checks against the margins in force. To change both, the order counts: reduce the margins
  // before shrinking the page, enlarge the page before widening them. AWidth and AHeight are at
  // least 10000 here, so the differences are not negative.
  if (AWidth - 10000 < FMarginLeft + FMarginRight || AHeight - 10000 < FMarginTop + FMarginBottom)
    Fail("Seitengröße zu klein für die eingestellten Ränder.");
  FWidth = AWidth;
  FHeight = AHeight;
  ZrUpdatePaperName(*this);
  Changed();
}

void TzrPage::SetPaperSize(std::string_view APaper, TzrOrientation AOrientation) {
  if (SameText(APaper, "custom")) {
    FPaper = "custom";
    SetOrientation(AOrientation);
    return;
  }
  TzrPaperSize paper;
  if (!ZrTryFindPaper(APaper, paper)) Fail(Format("Unbekanntes Papierformat \"%s\".", {APaper}));
  if (AOrientation == orLandscape) SetSize(paper.Height, paper.Width);
  else SetSize(paper.Width, paper.Height);
  // SetSize has just derived both fields from the dimensions. The explicit choice is written
  // afterwards so that it wins, which matters for a square format, where the size does not tell
  // the orientation.
  FPaper = paper.Key;
  FOrientation = AOrientation;
  Changed();
}

void TzrPage::SetOrientation(TzrOrientation AValue) {
  if (AValue == FOrientation) return;
  // Remembered because SetSize below renames the paper according to its dimensions. Turning a page
  // must keep the chosen format, "custom" included.
  const std::string paper = FPaper;
  // The sides are swapped only when they do not already fit the new orientation. SetSize may raise
  // if the margins do not fit the turned page, and the orientation then remains as it was.
  if ((AValue == orLandscape && FHeight > FWidth) || (AValue == orPortrait && FWidth > FHeight))
    SetSize(FHeight, FWidth);
  FPaper = paper;
  FOrientation = AValue;
  Changed();
}

// A text made only of blanks counts as no watermark.
bool TzrPage::HasWatermark() const { return !Trim(FWatermarkText).empty() || !FWatermarkImage.empty(); }

TzrBand* TzrPage::GetBand(int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) throw EListError(Format("Listenindex überschreitet das Maximum (%d)", {AIndex}));
  return FBands[static_cast<size_t>(AIndex)].get();
}

// Inserts behind the last band whose kind is not greater, so bands of one kind keep the order in
// which they were added. With kinds 1, 3, 3, 5 a new 3 passes the 5 and lands at index 3. This
// relies on FBands being sorted already.
void TzrPage::InsertByKind(std::unique_ptr<TzrBand> ABand) {
  size_t c = FBands.size();
  while (c > 0 && ABand->FKind < FBands[c - 1]->FKind) --c;
  ABand->FPage = this;
  FBands.insert(FBands.begin() + static_cast<ptrdiff_t>(c), std::move(ABand));
}

// Hands the ownership to the caller without destroying the band. The band must be on this page,
// because the index is used without a check; SetKind ensures this through FPage.
std::unique_ptr<TzrBand> TzrPage::TakeBand(TzrBand* ABand) {
  const int32_t i = IndexOf(ABand);
  std::unique_ptr<TzrBand> band = std::move(FBands[static_cast<size_t>(i)]);
  FBands.erase(FBands.begin() + i);
  return band;
}

// Registers the band before inserting it, so a refused name leaves the page unchanged. The
// position follows from the kind and not from the order of the calls.
TzrBand* TzrPage::AddBand(TzrBandKind AKind, int64_t AHeight, std::string_view AName) {
  if (!Report()) Fail("Die Seite gehört zu keinem Report.");
  auto band = std::make_unique<TzrBand>();
  Report()->AdoptElement(*band, AName);
  band->FKind = AKind;
  band->FHeight = AHeight < kMinBandHeight ? kMinBandHeight : AHeight;
  // Taken before the move, as band is empty afterwards.
  TzrBand* result = band.get();
  InsertByKind(std::move(band));
  Changed();
  return result;
}

int32_t TzrPage::IndexOf(const TzrBand* ABand) const {
  for (size_t i = 0; i < FBands.size(); ++i)
    if (FBands[i].get() == ABand) return static_cast<int32_t>(i);
  return -1;
}

void TzrPage::RemoveBand(TzrBand* ABand) {
  const int32_t i = IndexOf(ABand);
  if (i < 0) return;
  FBands.erase(FBands.begin() + i);
  Changed();
}

bool TzrPage::MoveBand(TzrBand* ABand, int32_t ADelta) {
  const int64_t i = IndexOf(ABand);
  const int64_t j = i + ADelta;
  // A band moves only to a place held by the same kind. Because the list is sorted, all bands in
  // between are of that kind too, and the order by kind survives. The test for i < 0 has to stand
  // first, as it protects the access to FBands.
  if (i < 0 || j < 0 || j >= Count() || FBands[static_cast<size_t>(j)]->FKind != ABand->FKind) return false;
  auto band = std::move(FBands[static_cast<size_t>(i)]);
  FBands.erase(FBands.begin() + i);
  FBands.insert(FBands.begin() + j, std::move(band));
  Changed();
  return true;
}

namespace {
// Drops a zero decimal, unlike ZrLengthText: 210000 gives 210 and not 210.0.
std::string MmText(int64_t ALength) { return FormatFloat("0.#", static_cast<double>(ALength) / 1000.0, UserSettings()); }
}  // namespace

void TzrPage::GetProperties(TzrPropertyList& AList) const {
  TzrElement::GetProperties(AList);
  std::vector<std::string> papers, paperCaptions;
  for (int32_t i = 0; i < ZrPaperCount(); ++i) {
    const TzrPaperSize p = ZrPaperByIndex(i);
    papers.push_back(p.Key);
    paperCaptions.push_back(p.Caption);
  }
  // "custom" is not part of the paper table and is therefore appended; SetPaperSize treats it
  // separately as well.
  papers.push_back("custom");
  paperCaptions.push_back("Benutzerdefiniert");
  AList.push_back(TzrProperty::Enum("Papier", "paper", "Format", FPaper, papers, paperCaptions));
  AList.push_back(TzrProperty::Enum("Papier", "orientation", "Ausrichtung", ZrOrientationKey(FOrientation),
                                    {"portrait", "landscape"}, {"Hochformat", "Querformat"}));
  AList.push_back(TzrProperty::Length("Papier", "width", "Breite", FWidth, 10000, kMaxLength));
  AList.push_back(TzrProperty::Length("Papier", "height", "Höhe", FHeight, 10000, kMaxLength));
  // The page size is only an outer limit for the editor. The binding rule, with 10 mm left over
  // for both margins together, is applied by ZrCheckMargins when the value is set.
  AList.push_back(TzrProperty::Length("Ränder", "marginLeft", "Links", FMarginLeft, 0, FWidth));
  AList.push_back(TzrProperty::Length("Ränder", "marginTop", "Oben", FMarginTop, 0, FHeight));
  AList.push_back(TzrProperty::Length("Ränder", "marginRight", "Rechts", FMarginRight, 0, FWidth));
  AList.push_back(TzrProperty::Length("Ränder", "marginBottom", "Unten", FMarginBottom, 0, FHeight));
  AList.push_back(TzrProperty::Bool("Allgemein", "subreport", "Unterbericht (nur eingebettet)", FSubreport));
  AList.push_back(TzrProperty::Text("Wasserzeichen", "watermarkText", "Text", FWatermarkText));
  AList.push_back(
      TzrProperty::Number("Wasserzeichen", "watermarkFontSize", "Schriftgröße", FWatermarkFontSize, 4, 400, "pt"));
  AList.push_back(TzrProperty::Color("Wasserzeichen", "watermarkColor", "Farbe", FWatermarkColor));
  AList.push_back(TzrProperty::Number("Wasserzeichen", "watermarkAngle", "Winkel", FWatermarkAngle, -90, 90, "°"));
  std::string display = "(keines)";
  if (!FWatermarkImage.empty())
    display = Format("%s, %s KB", {UpperCase(ZrDetectImageFormat(FWatermarkImage)), KbText(FWatermarkImage.size())});
  AList.push_back(
      TzrProperty::Image("Wasserzeichen", "watermarkImage", "Bild", Base64Encode(FWatermarkImage), display));
  AList.push_back(
      TzrProperty::Number("Wasserzeichen", "watermarkOpacity", "Deckkraft Bild", FWatermarkOpacity, 0, 100, "%"));
  AList.push_back(TzrProperty::Bool("Wasserzeichen", "watermarkFront", "Vor dem Inhalt", FWatermarkFront));
  // Calculated from size and margins and listed as read-only, so the copying functions skip it.
  AList.push_back(TzrProperty::ReadOnly("Info", "contentSize", "Druckbereich",
                                        Format("%s × %s", {MmText(ContentWidth()), MmText(ContentHeight())}) + " mm"));
  AList.push_back(TzrProperty::ReadOnly("Info", "bands", "Bänder", IntToStr(Count())));
}

bool TzrPage::SetProperty(std::string_view AKey, std::string_view AValue) {
  if (AKey == "subreport") FSubreport = ZrParseBool(AValue, "Unterbericht");
  else if (AKey == "watermarkText") FWatermarkText = std::string(AValue);
  else if (AKey == "watermarkFontSize") {
    const double size = ZrParseNumber(AValue, "Wasserzeichen, Schriftgröße");
    FWatermarkFontSize = size < 4 ? 4 : size > 400 ? 400 : size;
    if (size < 4 || size > 400) Fail("Wasserzeichen, Schriftgröße: erlaubt sind 4 bis 400 pt.");
  } else if (AKey == "watermarkColor") FWatermarkColor = ZrParseColor(AValue, "Wasserzeichen, Farbe");
  else if (AKey == "watermarkAngle") {
    const double a = ZrParseNumber(AValue, "Wasserzeichen, Winkel");
    if (a < -90 || a > 90) Fail("Wasserzeichen, Winkel: erlaubt sind -90 bis 90 Grad.");
    FWatermarkAngle = a;
  } else if (AKey == "watermarkOpacity") {
    const double o = ZrParseNumber(AValue, "Wasserzeichen, Deckkraft");
    if (o < 0 || o > 100) Fail("Wasserzeichen, Deckkraft: erlaubt sind 0 bis 100 %.");
    FWatermarkOpacity = o;
  } else if (AKey == "watermarkFront") FWatermarkFront = ZrParseBool(AValue, "Wasserzeichen vor dem Inhalt");
  else if (AKey == "watermarkImage") {
    // A blank value leaves data empty and so removes the watermark image. Anything else must turn
    // out to be a known image format before the old picture is replaced.
    TBytes data;
    if (StartsStr("file:", AValue)) data = ZrReadImageFile(std::string(AValue.substr(5)));
    else if (!Trim(AValue).empty()) data = ZrDecodeImageBase64(AValue);
    if (!Trim(AValue).empty() && ZrDetectImageFormat(data).empty())
      Fail("Wasserzeichen: unbekanntes Bildformat (PNG, JPEG, GIF, BMP, WebP, SVG).");
    FWatermarkImage = std::move(data);
  } else if (AKey == "paper") SetPaper(AValue);
  else if (AKey == "orientation") {
    TzrOrientation o{};
    if (!ZrTryParseOrientation(AValue, o)) Fail(Format("Ausrichtung: unbekannter Wert \"%s\".", {AValue}));
    // Goes through the setter, which also swaps the sides of the page. This means that a list of
    // properties with orientation and size gives a result that depends on the order.
    SetOrientation(o);
  } else if (AKey == "width") SetWidth(ZrParseLength(AValue, "Seitenbreite"));
  else if (AKey == "height") SetHeight(ZrParseLength(AValue, "Seitenhöhe"));
  else if (AKey == "marginLeft")
    SetMargins(ZrParseLength(AValue, "Rand links"), FMarginTop, FMarginRight, FMarginBottom);
  else if (AKey == "marginTop") SetMargins(FMarginLeft, ZrParseLength(AValue, "Rand oben"), FMarginRight, FMarginBottom);
  else if (AKey == "marginRight")
    SetMargins(FMarginLeft, FMarginTop, ZrParseLength(AValue, "Rand rechts"), FMarginBottom);
  else if (AKey == "marginBottom")
    SetMargins(FMarginLeft, FMarginTop, FMarginRight, ZrParseLength(AValue, "Rand unten"));
  else return TzrElement::SetProperty(AKey, AValue);
  return true;
}

std::string TzrPage::DisplayText() const {
  if (FSubreport) return Format("Unterbericht (%s)", {Name()});
  std::string paper;
  if (FPaper == "custom") {
    paper = MmText(FWidth) + " × " + MmText(FHeight) + " mm";
  } else {
    TzrPaperSize p;
    // Cuts the caption at the first " (", so that an addition in brackets does not appear in the
    // short text. Without a bracket find gives npos, and the caption stays whole.
    paper = ZrTryFindPaper(FPaper, p) ? p.Caption.substr(0, p.Caption.find(" (")) : "Benutzerdefiniert";
  }
  return Format("Seite (%s, %s %s)", {Name(), paper, ZrOrientationCaption(FOrientation)});
}

// ---- TzrReport ---------------------------------------------------------------------------

std::string ZrNewGuidText() {
  uint8_t b[16];
  size_t got = 0;
  // getrandom may deliver fewer bytes than asked for or be interrupted by a signal, so the loop
  // goes on until all 16 bytes are filled.
  while (got < sizeof b) {
    const ssize_t n = ::getrandom(b + got, sizeof b - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EzrError("Zufallsquelle des Systems nicht verfügbar.");
    got += static_cast<size_t>(n);
  }
  // Marks the identifier as a random one: the upper half of byte 6 becomes 4, and the top two bits
  // of byte 8 become 10. The other 122 bits stay random.
  b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);
  std::string s = "{";
  for (int i = 0; i < 16; ++i) {
    // Dashes follow bytes 4, 6, 8 and 10, which gives groups of 8, 4, 4, 4 and 12 digits. With
    // braces that makes the 38 characters TryCanonicalGuid asks for.
    if (i == 4 || i == 6 || i == 8 || i == 10) s += '-';
    s += IntToHex(b[i], 2);
  }
  return s + "}";
}

namespace {

// The braces form with hexadecimal digits in any case; upper case on the way out.
bool TryCanonicalGuid(std::string_view AText, std::string& AGuid) {
  if (AText.size() != 38 || AText.front() != '{' || AText.back() != '}') return false;
  std::string out = "{";
  for (size_t i = 1; i < 37; ++i) {
    const char c = AText[i];
    // Positions count from the opening brace at 0: after 8 digits the first dash is at 9, then
    // follow 14, 19 and 24. AGuid is written only once the whole text has passed.
    if (i == 9 || i == 14 || i == 19 || i == 24) {
      if (c != '-') return false;
      out += c;
      continue;
    }
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  AGuid = out + "}";
  return true;
}

std::string FilePart(std::string_view APath) {
  const size_t slash = APath.find_last_of('/');
  return std::string(slash == std::string_view::npos ? APath : APath.substr(slash + 1));
}

}  // namespace

TzrReport::TzrReport() { NewIdentity(); }

TzrReport::~TzrReport() {
  // Removed first, so that tearing down the pages cannot call back into an owner that is itself
  // going away.
  OnChange = nullptr;
  // The pages must go while the report is still whole: the destructor of each element looks up its
  // name in FNames.
  FPages.clear();
}

std::unique_ptr<TzrReport> TzrReport::CreateDefault() {
  auto r = std::make_unique<TzrReport>();
  // Gathers the many single steps below into one notification at EndUpdate.
  r->BeginUpdate();
  TzrPage* page = r->AddPage();
  const int64_t content = page->ContentWidth();
  auto title = static_cast<TzrTextObject*>(page->AddBand(bkReportTitle, ZrMmToLength(22))->AddObject(&TzrTextObject::Create));
  title->SetBounds(0, ZrMmToLength(4), ZrMmToLength(120), ZrMmToLength(10));
  title->SetText("Neuer Bericht");
  title->FFontSize = 18;
  title->FBold = true;
  page->AddBand(bkPageHeader, ZrMmToLength(10))
      ->AddObject(&TzrLineObject::Create)
      ->SetBounds(0, ZrMmToLength(9), content, 0);
  auto row = static_cast<TzrTextObject*>(page->AddBand(bkMasterData, ZrMmToLength(7))->AddObject(&TzrTextObject::Create));
  row->SetBounds(0, ZrMmToLength(1), ZrMmToLength(80), ZrMmToLength(5));
  row->SetText("Datenzeile");
  auto foot = static_cast<TzrTextObject*>(page->AddBand(bkPageFooter, ZrMmToLength(10))->AddObject(&TzrTextObject::Create));
  // Sets the left edge 60 mm before the right end of the content, so the field closes flush with
  // the printable area whatever the default page measures.
  foot->SetBounds(content - ZrMmToLength(60), ZrMmToLength(3), ZrMmToLength(60), ZrMmToLength(5));
  foot->SetText("Seite [Page] von [TotalPages]");
  foot->FAlign = haRight;
  r->EndUpdate();
  return r;
}

// Same copying by text as AssignProperties, but for any element and with keys the caller wants to
// leave out. Keys the target does not know are ignored.
void ZrCopyProperties(TzrElement& ATarget, const TzrElement& ASource, const std::vector<std::string>& AExcludeKeys) {
  for (const TzrProperty& p : ASource.Properties()) {
    if (p.Kind == pkReadOnly || p.Kind == pkName) continue;
    bool excluded = false;
    for (const std::string& k : AExcludeKeys) excluded = excluded || k == p.Key;
    if (!excluded) ATarget.SetProperty(p.Key, p.Value);
  }
}

// Builds an independent tree of pages, bands and objects with the same names, so that changes made
// during a run do not reach the design. The link to a base report and the OnChange handler are not
// taken over.
std::unique_ptr<TzrReport> TzrReport::CreateRenderCopy() const {
  auto c = std::make_unique<TzrReport>();
  c->BeginUpdate();
  c->FId = FId;
  c->FTitle = FTitle;
  c->FAuthor = FAuthor;
  c->FDescription = FDescription;
  c->FScript = FScript;
  c->FPrinterName = FPrinterName;
  c->FPrintDuplex = FPrintDuplex;
  c->FPrintCopies = FPrintCopies;
  c->FPaperSourceFirst = FPaperSourceFirst;
  c->FPaperSourceOther = FPaperSourceOther;
  c->FCreatedUtc = FCreatedUtc;
  c->FModifiedUtc = FModifiedUtc;
  c->FParameters = FParameters;
  c->FParameterValues = FParameterValues;
  // Copies the table of registered sources, not their data; for the connections in the next line
  // the copy shares the same connection objects.
  c->FDataSources = FDataSources;
  c->FConnections = FConnections;
  c->FSqlSources = FSqlSources;
  for (const auto& [name, file] : FCsvSources) c->AddCsvSource(name, file);
  c->FFonts = FFonts;
  for (const auto& src : FPages) {
    TzrPage* page = c->AddPage(src->Name());
    // Margins go to zero first, because SetSize would refuse a small page that does not fit the
    // margins a new page starts with. The real margins follow once the size is right.
    page->SetMargins(0, 0, 0, 0);
    page->SetSize(src->Width(), src->Height());
    page->SetMargins(src->MarginLeft(), src->MarginTop(), src->MarginRight(), src->MarginBottom());
    for (const std::string& key : src->StoredExtKeys()) page->SetProperty(key, src->GetPropertyValue(key));
    for (int32_t b = 0; b < src->Count(); ++b) {
      const TzrBand* sb = src->GetBand(b);
      // The source bands are sorted by kind, and AddBand places equal kinds one behind the other,
      // so the order comes out the same.
      TzrBand* band = page->AddBand(sb->Kind(), sb->Height(), sb->Name());
      // "kind" was already given to AddBand and is excluded, since setting it again would do
      // nothing but notify.
      ZrCopyProperties(*band, *sb, {"kind"});
      for (int32_t o = 0; o < sb->Count(); ++o) {
        const TzrObject* so = sb->GetObject(o);
        band->AddObject(so->GetClass(), so->Name())->AssignProperties(*so);
      }
    }
  }
  // Ends the update state directly instead of through EndUpdate, so finishing the copy sends no
  // notification.
  c->FUpdateCount = 0;
  return c;
}

// Removes the pages with everything on them; their destructors empty the name index. Numbering
// starts again, while title, script, parameters and data sources remain.
void TzrReport::Clear() {
  FPages.clear();
  FNameCounters.clear();
  Changed();
}

TzrPage* TzrReport::GetPage(int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= PageCount())
    throw EListError(Format("Listenindex überschreitet das Maximum (%d)", {AIndex}));
  return FPages[static_cast<size_t>(AIndex)].get();
}

// An empty name asks for a generated one. The page is registered before it enters the list, so a
// refused name leaves the report unchanged.
TzrPage* TzrReport::AddPage(std::string_view AName) {
  auto page = std::make_unique<TzrPage>();
  AdoptElement(*page, AName);
  FPages.push_back(std::move(page));
  Changed();
  return FPages.back().get();
}

TzrPage* TzrReport::AddPageLike(const TzrPage* ATemplate) {
  BeginUpdate();
  TzrPage* page = nullptr;
  try {
    page = AddPage();
    if (ATemplate) {
      // Size and margins are copied straight into the fields, because they already fit together on
      // the template; the setters would check half-copied states. Only the page geometry is taken
      // over, not bands or watermark.
      page->FWidth = ATemplate->FWidth;
      page->FHeight = ATemplate->FHeight;
      page->FPaper = ATemplate->FPaper;
      page->FOrientation = ATemplate->FOrientation;
      page->FMarginLeft = ATemplate->FMarginLeft;
      page->FMarginTop = ATemplate->FMarginTop;
      page->FMarginRight = ATemplate->FMarginRight;
      page->FMarginBottom = ATemplate->FMarginBottom;
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
  return page;
}

int32_t TzrReport::IndexOf(const TzrPage* APage) const {
  for (size_t i = 0; i < FPages.size(); ++i)
    if (FPages[i].get() == APage) return static_cast<int32_t>(i);
  return -1;
}

void TzrReport::RemovePage(TzrPage* APage) {
  const int32_t i = IndexOf(APage);
  if (i < 0) return;
  FPages.erase(FPages.begin() + i);
  Changed();
}

bool TzrReport::MovePage(TzrPage* APage, int32_t ADelta) {
  const int64_t i = IndexOf(APage);
  const int64_t j = i + ADelta;
  if (i < 0 || j < 0 || j >= PageCount()) return false;
  auto page = std::move(FPages[static_cast<size_t>(i)]);
  FPages.erase(FPages.begin() + i);
  // j is the index after the removal above, as in TzrBand::MoveObject.
  FPages.insert(FPages.begin() + j, std::move(page));
  Changed();
  return true;
}

// Visits each page, then each of its bands followed directly by the objects of that band. The
// action must not add or remove elements, since the loops run over the live lists.
void TzrReport::ForEachElement(const std::function<void(TzrElement&)>& AAction) const {
  for (const auto& p : FPages) {
    AAction(*p);
    for (int32_t b = 0; b < p->Count(); ++b) {
      TzrBand* band = p->GetBand(b);
      AAction(*band);
      for (int32_t o = 0; o < band->Count(); ++o) AAction(*band->GetObject(o));
    }
  }
}

TzrElement* TzrReport::FindElement(std::string_view AName) const {
  auto it = FNames.find(std::string(AName));
  return it == FNames.end() ? nullptr : it->second;
}

// Counts on from the highest number noted for the type, so the number of a deleted element is not
// given out again: after line_1 and line_2 comes line_3, even when line_2 is gone. The loop skips
// names that are taken all the same.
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

// Keeps the counters of NewName ahead of names given by hand or loaded: "line_7" lifts the counter
// of "line" to 7, and the next new name is line_8. Names without a number at the end are ignored.
void TzrReport::NoteName(std::string_view AName) {
  // The last underscore separates the number, so "a_b_3" counts for the prefix "a_b".
  const size_t p = AName.rfind('_');
  if (p == std::string_view::npos || p == 0) return;
  const std::string_view digits = AName.substr(p + 1);
  if (digits.empty()) return;
  for (char c : digits)
    if (c < '0' || c > '9') return;
  int32_t n = 0;
  // Digits that exceed 32 bits leave the counter as it is; the name itself stays valid.
  if (!TryStrToInt(digits, n)) return;
  const std::string prefix(AName.substr(0, p));
  auto it = FNameCounters.find(prefix);
  if (it == FNameCounters.end() || it->second < n) FNameCounters.insert_or_assign(prefix, n);
}

// Gives an element its name and its report. Call it before the element enters a page or band: it
// raises for an invalid or taken name, and the caller can then drop the element without a trace in
// the index.
void TzrReport::AdoptElement(TzrElement& AElement, std::string_view AName) {
  std::string name;
  if (AName.empty()) {
    name = NewName(AElement.GetTypeKey());
  } else {
    if (!ZrIsValidName(AName))
      Fail(Format("Ungültiger Schlüssel \"%s\": erlaubt sind a–z, 0–9 und \"_\", Beginn mit Buchstabe.", {AName}));
    if (FindElement(AName)) Fail(Format("Der Schlüssel \"%s\" ist im Report bereits vergeben.", {AName}));
    NoteName(AName);
    name = std::string(AName);
  }
  AElement.FName = std::move(name);
  AElement.FReport = this;
  // The index holds a plain pointer and does not own the element, which is why the destructor of
  // the element must remove the entry.
  FNames[AElement.FName] = &AElement;
}

void TzrReport::RenameElement(TzrElement& AElement, std::string_view ANewName) {
  if (AElement.FName == ANewName) return;
  if (!ZrIsValidName(ANewName))
    Fail(Format("Ungültiger Name \"%s\": erlaubt sind a–z, 0–9 und \"_\", Beginn mit Buchstabe.", {ANewName}));
  if (TzrElement* other = FindElement(ANewName); other && other != &AElement)
    Fail(Format("Der Name \"%s\" ist im Report bereits vergeben.", {ANewName}));
  NoteName(ANewName);
  // The old key must go before FName is overwritten, as it could not be found afterwards. All
  // checks lie above, so a refused name leaves index and element in step.
  FNames.erase(AElement.FName);
  AElement.FName = std::string(ANewName);
  FNames[AElement.FName] = &AElement;
  Changed();
}

// Calls may be nested; only the outermost one notifies, and it does so even when nothing was
// altered in between. A surplus call is ignored and cannot push the counter below zero.
void TzrReport::EndUpdate() {
  if (FUpdateCount == 0) return;
  if (--FUpdateCount == 0) Changed();
}

void TzrReport::Changed() {
  if (FUpdateCount > 0 || !OnChange) return;
  OnChange(*this);
}

// Only sets the time stamp. Changed does not do this, so the caller has to decide when a report
// counts as modified.
void TzrReport::Touch() { FModifiedUtc = ZrNowUtcText(); }

void TzrReport::SetTitle(std::string AValue) {
  FTitle = std::move(AValue);
  Changed();
}

// Call this once the base report is fully loaded and before own changes are applied: whatever the
// elements, CSV sources and fonts hold at this moment becomes the base.
void TzrReport::MarkAllInherited(std::string_view ABaseFile) {
  FBaseFile = std::string(ABaseFile);
  ForEachElement([](TzrElement& e) { e.MarkInherited(); });
  FBaseCsv = FCsvSources;
  FBaseFonts.clear();
  for (const TzrEmbeddedFont& f : FFonts) FBaseFonts.push_back(f.FileName);
}

// Turns the report into an independent one. The inherited values stay in place; only the snapshots
// go, so nothing counts as inherited or overridden any longer.
void TzrReport::DetachBase() {
  FBaseFile.clear();
  FBaseCsv.clear();
  FBaseFonts.clear();
  ForEachElement([](TzrElement& e) { e.ClearInheritance(); });
  Changed();
}

bool TzrReport::IsBaseFont(std::string_view AFileName) const {
  for (const std::string& f : FBaseFonts)
    if (SameText(f, AFileName)) return true;
  return false;
}

void TzrReport::NewIdentity() {
  FId = ZrNewGuidText();
  FCreatedUtc = ZrNowUtcText();
  FModifiedUtc = FCreatedUtc;
}

void TzrReport::SetIdentity(std::string_view AId, std::string_view ACreatedUtc, std::string_view AModifiedUtc) {
  std::string id;
  // The id is checked before anything is stored. A bad id raises, while an invalid time stamp is
  // passed over and the present one stays.
  if (!TryCanonicalGuid(AId, id)) throw EzrFormatError(Format("Ungültige Report-Id \"%s\" (GUID erwartet).", {AId}));
  FId = id;
  if (ZrIsUtcTimestamp(ACreatedUtc)) FCreatedUtc = std::string(ACreatedUtc);
  if (ZrIsUtcTimestamp(AModifiedUtc)) FModifiedUtc = std::string(AModifiedUtc);
}

// Replaces a font stored under the same file name. The returned reference points into FFonts and
// is valid only until fonts are added or removed.
const TzrEmbeddedFont& TzrReport::EmbedFont(std::string_view AFileName, const TBytes& AData) {
  const std::string file = FilePart(AFileName);
  TzrFontInfo info;
  // The font must be readable and permitted for embedding before the list changes, so a refused
  // file does not push out the one it was to replace.
  if (!ZrReadFontInfo(AData, info)) Fail(Format("\"%s\" ist keine lesbare TrueType/OpenType-Schrift.", {file}));
  std::string message;
  if (!ZrCheckFontEmbedding(info, message)) Fail(message);
  // Runs from the end, so an erased entry does not shift those still to be visited. The decrement
  // inside the condition ends the loop at 0 without an unsigned index going below it.
  for (size_t i = FFonts.size(); i-- > 0;)
    if (SameText(FFonts[i].FileName, file)) FFonts.erase(FFonts.begin() + static_cast<ptrdiff_t>(i));
  FFonts.push_back({file, info.Family, AData});
  Changed();
  return FFonts.back();
}

// The text may be a family or a file name. A family can take several entries with it, for instance
// regular and bold from separate files.
void TzrReport::RemoveEmbeddedFont(std::string_view AFamily) {
  for (size_t i = FFonts.size(); i-- > 0;)
    if (SameText(FFonts[i].Family, AFamily) || SameText(FFonts[i].FileName, AFamily))
      FFonts.erase(FFonts.begin() + static_cast<ptrdiff_t>(i));
  Changed();
}

const TzrEmbeddedFont& TzrReport::EmbeddedFont(int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= EmbeddedFontCount())
    throw EListError(Format("Listenindex überschreitet das Maximum (%d)", {AIndex}));
  return FFonts[static_cast<size_t>(AIndex)];
}

void ZrSetCopies(TzrReport& AReport, std::string_view AText) {
  const double n = ZrParseNumber(AText, "Kopien");
  // The upper limit also keeps the cast below exact; a fraction such as 1.5 is refused, not
  // rounded.
  if (n != std::floor(n) || n < 1 || n > 999) Fail(Format("Kopien: ganze Zahl von 1 bis %d erwartet.", {999}));
  AReport.FPrintCopies = static_cast<int32_t>(n);
}

void TzrReport::GetProperties(TzrPropertyList& AList) const {
  AList.push_back(TzrProperty::Text("Allgemein", "title", "Titel", FTitle));
  AList.push_back(TzrProperty::Text("Allgemein", "author", "Autor", FAuthor));
  AList.push_back(TzrProperty::Text("Allgemein", "description", "Beschreibung", FDescription));
  AList.push_back(TzrProperty::ReadOnly("Allgemein", "baseReport", "Basisbericht",
                                        FBaseFile.empty() ? std::string("(keiner)") : FilePart(FBaseFile)));
  AList.push_back(TzrProperty::ReadOnly("Info", "id", "Id", FId));
  AList.push_back(TzrProperty::ReadOnly("Info", "createdUtc", "Angelegt (UTC)", FCreatedUtc));
  AList.push_back(TzrProperty::ReadOnly("Info", "modifiedUtc", "Geändert (UTC)", FModifiedUtc));
  AList.push_back(TzrProperty::ReadOnly("Info", "pages", "Seiten", IntToStr(PageCount())));
  std::string fonts;
  for (const TzrEmbeddedFont& f : FFonts) fonts += (fonts.empty() ? "" : ", ") + f.Family;
  AList.push_back(
      TzrProperty::ReadOnly("Info", "embeddedFonts", "Eingebettete Schriften", fonts.empty() ? "(keine)" : fonts));
  AList.push_back(TzrProperty::Text("Druck", "printerName", "Drucker", FPrinterName));
  AList.push_back(TzrProperty::Text("Druck", "paperSourceFirst", "Fach erstes Blatt", FPaperSourceFirst));
  AList.push_back(TzrProperty::Text("Druck", "paperSourceOther", "Fach Folgeblätter", FPaperSourceOther));
  AList.push_back(TzrProperty::Enum("Druck", "duplex", "Duplex", FPrintDuplex, {"none", "longEdge", "shortEdge"},
                                    {"Einseitig", "Beidseitig, lange Kante", "Beidseitig, kurze Kante"}));
  AList.push_back(TzrProperty::Number("Druck", "copies", "Kopien", FPrintCopies, 1, 999, ""));
  std::string params = "(keine)";
  if (FParameters.size() == 1) params = FParameters[0].Name;
  else if (FParameters.size() > 1) params = Format("%d Parameter", {static_cast<int64_t>(FParameters.size())});
  AList.push_back(TzrProperty::Dialog("Parameter", "parameters", "Parameter", ZrParametersToJson(FParameters), params));
  int64_t lines = 1;
  // Adds one for each line break to the starting 1, so a script with two breaks shows as 3 lines.
  // The number is not used for an empty script.
  for (char ch : FScript) lines += ch == '\n';
  AList.push_back(TzrProperty::ReadOnly(
      "Ereignisse", "script", "Skript",
      FScript.empty() ? "(keines – Fenster „Skript“)" : Format("%d Zeilen – Fenster „Skript“", {lines})));
}

// The report is not a named element, so the chain ends here: an unknown key, or a read-only one
// such as "id", gives false and sends no notification.
bool TzrReport::SetProperty(std::string_view AKey, std::string_view AValue) {
  if (AKey == "title") {
    SetTitle(std::string(AValue));
    return true;
  }
  if (AKey == "author") FAuthor = std::string(AValue);
  else if (AKey == "description") FDescription = std::string(AValue);
  else if (AKey == "script") FScript = std::string(AValue);
  else if (AKey == "parameters") FParameters = ZrParametersFromJson(AValue);
  else if (AKey == "printerName") FPrinterName = Trim(AValue);
  else if (AKey == "paperSourceFirst") FPaperSourceFirst = Trim(AValue);
  else if (AKey == "paperSourceOther") FPaperSourceOther = Trim(AValue);
  else if (AKey == "duplex") {
    const int d = ZrTryParseDuplex(AValue);
    if (d < 0) Fail(Format("Duplex: unbekannter Wert \"%s\".", {AValue}));
    // Stores the key from the table, so input like "LONGEDGE" is kept as "longEdge".
    FPrintDuplex = kDuplexKeys[d];
  } else if (AKey == "copies") ZrSetCopies(*this, AValue);
  else return false;
  Changed();
  return true;
}

std::string TzrReport::GetPropertyValue(std::string_view AKey) const {
  TzrPropertyList list;
  GetProperties(list);
  for (const TzrProperty& p : list)
    if (p.Key == AKey) return p.Value;
  return {};
}

// ---- Data sources and parameters ---------------------------------------------------------

std::string ZrUnicodeLower(std::string_view AText) {
  // Makes the keys of the source and connection maps. Case is folded for all scripts, umlauts
  // included, and without regard to the user's language, so each access must go through this
  // function.
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(AText.data(), static_cast<int32_t>(AText.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

void TzrReport::RegisterDataSource(const IzrDataSourcePtr& ASource) {
  const std::string name = ASource ? Utf16ToUtf8(ASource->GetName()) : std::string();
  // A null source is caught here as well, since it was given an empty name above.
  if (Trim(name).empty()) Fail("Datenquelle ohne Namen.");
  // A source registered again under the same name, in whatever case, replaces the earlier one.
  FDataSources[ZrUnicodeLower(name)] = ASource;
}

void TzrReport::UnregisterDataSource(std::string_view AName) { FDataSources.erase(ZrUnicodeLower(AName)); }

void TzrReport::AddCsvSource(std::string_view AName, std::string_view AFileName) {
  if (Trim(AName).empty()) Fail("Datenquelle ohne Namen.");
  // A dot in the name is refused before the list is touched.
  if (AName.find('.') != std::string_view::npos)
    Fail(Format("Name der Datenquelle \"%s\" darf keinen Punkt enthalten.", {AName}));
  for (size_t i = 0; i < FCsvSources.size(); ++i)
    if (SameText(FCsvSources[i].first, AName)) {
      FCsvSources.erase(FCsvSources.begin() + static_cast<ptrdiff_t>(i));
      break;
    }
  // A replaced source moves to the end of the list, unlike an SQL source, which keeps its place.
  FCsvSources.emplace_back(std::string(AName), std::string(AFileName));
  Changed();
}

void TzrReport::RemoveCsvSource(std::string_view AName) {
  for (size_t i = 0; i < FCsvSources.size(); ++i)
    if (SameText(FCsvSources[i].first, AName)) {
      FCsvSources.erase(FCsvSources.begin() + static_cast<ptrdiff_t>(i));
      Changed();
      return;
    }
}

std::string TzrReport::CsvSourceFile(std::string_view AName) const {
  for (const auto& [name, file] : FCsvSources)
    if (SameText(name, AName)) return file;
  return {};
}

std::vector<std::string> TzrReport::CsvSourceNames() const {
  std::vector<std::string> names;
  for (const auto& entry : FCsvSources) names.push_back(entry.first);
  return names;
}

// Name and file must both agree with the base, so a source redirected to another file counts as
// the report's own.
bool TzrReport::IsBaseCsvSource(std::string_view AName) const {
  const std::string file = CsvSourceFile(AName);
  for (const auto& [name, baseFile] : FBaseCsv)
    if (SameText(name, AName) && SameText(baseFile, file)) return true;
  return false;
}

// Only the name must be an identifier here; the query is stored exactly as given, blanks included.
// Whether the connection exists is not checked until the source is opened.
void TzrReport::AddSqlSource(std::string_view AName, std::string_view AConnection, std::string_view ASql) {
  const std::string name = Trim(AName);
  if (name.empty()) Fail("Datenquelle ohne Namen.");
  if (!ZrIsIdentifier(name)) Fail(Format("Name der Datenquelle \"%s\": nur Buchstaben, Ziffern und _.", {AName}));
  if (Trim(ASql).empty()) Fail("Bitte eine Abfrage angeben.");
  TzrSqlSource source{name, Trim(AConnection), std::string(ASql)};
  bool replaced = false;
  for (TzrSqlSource& s : FSqlSources)
    if (SameText(s.Name, name)) {
      // Copied, not moved, into the existing entry, which keeps its position.
      s = source;
      replaced = true;
      break;
    }
  if (!replaced) FSqlSources.push_back(std::move(source));
  Changed();
}

void TzrReport::RemoveSqlSource(std::string_view AName) {
  for (size_t i = FSqlSources.size(); i-- > 0;)
    if (SameText(FSqlSources[i].Name, AName)) {
      FSqlSources.erase(FSqlSources.begin() + static_cast<ptrdiff_t>(i));
      Changed();
    }
}

std::vector<std::string> TzrReport::SqlSourceNames() const {
  std::vector<std::string> names;
  for (const TzrSqlSource& s : FSqlSources) names.push_back(s.Name);
  return names;
}

bool TzrReport::FindSqlSource(std::string_view AName, TzrSqlSource& ASource) const {
  for (const TzrSqlSource& s : FSqlSources)
    if (SameText(s.Name, AName)) {
      ASource = s;
      return true;
    }
  // Cleared on failure, so a caller does not go on with the data of an earlier lookup.
  ASource = {};
  return false;
}

void TzrReport::RegisterConnection(const std::shared_ptr<IzrSqlConnection>& AConnection) {
  if (!AConnection) return;
  FConnections[ZrUnicodeLower(Utf16ToUtf8(AConnection->GetName()))] = AConnection;
}

void TzrReport::UnregisterConnection(std::string_view AName) { FConnections.erase(ZrUnicodeLower(AName)); }

// Gives the names as the connections spell them, not the lower-case keys. The order is that of the
// UTF-16 units, so capitals come before small letters.
std::vector<std::string> TzrReport::ConnectionNames() const {
  std::vector<std::u16string> names;
  for (const auto& entry : FConnections) names.push_back(entry.second->GetName());
  std::sort(names.begin(), names.end());
  std::vector<std::string> out;
  for (const std::u16string& n : names) out.push_back(Utf16ToUtf8(n));
  return out;
}

std::shared_ptr<IzrSqlConnection> TzrReport::FindConnection(std::string_view AName) const {
  auto it = FConnections.find(ZrUnicodeLower(AName));
  return it == FConnections.end() ? nullptr : it->second;
}

std::vector<std::string> TzrReport::DataSourceNames() const {
  // Sorted without regard to case; the spelling added first wins.
  std::map<std::string, std::string> byLower;
  // emplace does not overwrite, which settles duplicates across the three groups below: a
  // registered source wins over a CSV source, and that one over an SQL source.
  auto add = [&](const std::string& AName) { byLower.emplace(ZrUnicodeLower(AName), AName); };
  for (const auto& entry : FDataSources) add(Utf16ToUtf8(entry.second->GetName()));
  for (const auto& entry : FCsvSources) add(entry.first);
  for (const TzrSqlSource& s : FSqlSources) add(s.Name);
  std::vector<std::string> out;
  for (const auto& entry : byLower) out.push_back(entry.second);
  return out;
}

// Searches registered sources, then SQL sources, then CSV files, and the first group that knows
// the name decides. SQL and CSV sources are opened anew on each call, so keep the result when it
// is needed more than once. AError is filled for SQL problems only.
IzrDataSourcePtr TzrReport::TryFindDataSource(std::string_view AName, std::string& AError) {
  AError.clear();
  if (auto it = FDataSources.find(ZrUnicodeLower(AName)); it != FDataSources.end()) return it->second;
  TzrSqlSource sql;
  if (FindSqlSource(AName, sql)) {
    const auto connection = FindConnection(sql.Connection);
    if (!connection) {
      AError = Format("Verbindung \"%s\" ist nicht angemeldet.", {sql.Connection});
      return nullptr;
    }
    std::vector<TzrSqlParam> params;
    // The parameters of the query are passed as typed values and not put into its text. Each
    // starts as NULL and stays so when the report has no parameter of that name or its text is
    // empty.
    for (const std::u16string& n : ZrSqlParamNames(Utf8ToUtf16(sql.Sql))) {
      TzrSqlParam p{n, TzrValue::Null()};
      TzrReportParameter def;
      const std::string name = Utf16ToUtf8(n);
      const std::string text = FindParameter(name, def) ? ParameterText(def.Name) : std::string();
      if (!text.empty()) {
        switch (def.ParamType) {
          case ptInteger: {
            int64_t v = 0;
            // A stored value was normalized, but a default is taken as written and may not parse.
            // It then gives 0 here and for numbers, while a date stays NULL.
            p.Value = TzrValue::FromInt(TryStrToInt64(text, v) ? v : 0);
            break;
          }
          case ptNumber: {
            double v = 0;
            p.Value = TzrValue::FromFloat(TryStrToFloat(text, v) && std::isfinite(v) ? v : 0);
            break;
          }
          case ptDate: {
            TDateTime d = 0;
            if (TryISO8601ToDate(text, d)) p.Value = TzrValue::FromDate(d);
            break;
          }
          case ptBoolean:
            p.Value = TzrValue::FromBool(SameText(text, "true"));
            break;
          case ptText:
            p.Value = TzrValue::FromString(Utf8ToUtf16(text));
            break;
        }
      }
      params.push_back(std::move(p));
    }
    // A failed query must not break off the caller's work, so its message goes to AError and the
    // result is null.
    try {
      return connection->OpenQuery(Utf8ToUtf16(AName), Utf8ToUtf16(sql.Sql), params);
    } catch (const Exception& e) {
      AError = e.Message();
    } catch (const std::exception& e) {
      AError = e.what();
    }
    return nullptr;
  }
  for (const auto& [name, file] : FCsvSources) {
    if (!SameText(name, AName)) continue;
    // A missing or unreadable CSV file gives null with an empty AError, so callers must test the
    // result and not only the message.
    if (file.empty() || !FileExists(file)) return nullptr;
    try {
      return TzrCsvDataSource::CreateFromFile(Utf8ToUtf16(AName), file);
    } catch (const std::exception&) {
      return nullptr;
    }
  }
  return nullptr;
}

IzrDataSourcePtr TzrReport::FindDataSource(std::string_view AName) {
  std::string error;
  return TryFindDataSource(AName, error);
}

// Tells whether a source looks usable without opening it: a CSV file must exist, and an SQL source
// needs its connection registered. The query or the file can still fail later.
bool TzrReport::HasDataSource(std::string_view AName) const {
  if (FDataSources.count(ZrUnicodeLower(AName))) return true;
  for (const auto& [name, file] : FCsvSources)
    if (SameText(name, AName)) return FileExists(file);
  TzrSqlSource sql;
  if (FindSqlSource(AName, sql)) return FindConnection(sql.Connection) != nullptr;
  return false;
}

bool TzrReport::FindParameter(std::string_view AName, TzrReportParameter& AParam) const {
  for (const TzrReportParameter& p : FParameters)
    if (SameText(p.Name, AName)) {
      AParam = p;
      return true;
    }
  AParam = {};
  return false;
}

void TzrReport::SetParameterValue(std::string_view AName, std::string_view AValue) {
  TzrReportParameter def;
  if (!FindParameter(AName, def)) Fail(Format("Unbekannter Parameter \"%s\".", {AName}));
  // Stored under the lower-case name from the definition, so the spelling used by the caller does
  // not matter. The value is normalized first, and a bad one raises and leaves the old value in
  // place.
  FParameterValues[LowerCase(def.Name)] = ZrNormalizeParameterValue(def, AValue);
}

std::string TzrReport::ParameterText(std::string_view AName) const {
  // An explicit value wins even when it is empty; that is how a caller can blank out a default. An
  // unknown name gives an empty text.
  if (auto it = FParameterValues.find(LowerCase(AName)); it != FParameterValues.end()) return it->second;
  TzrReportParameter def;
  return FindParameter(AName, def) ? def.DefaultValue : std::string();
}

// Only values set explicitly count. A parameter that merely has a default gives false.
bool TzrReport::HasParameterValue(std::string_view AName) const {
  return FParameterValues.count(LowerCase(AName)) != 0;
}
