/*
 * Implements the property handling of the shape, check-box and barcode objects and the registry of
 * object classes. Enum fields go through constant tables whose row number is the enumerator's
 * value: GetProperties turns a field into keys and captions, and SetProperty turns key text back
 * into the field. The registry is one process-wide list, built with seven classes when it is first
 * touched and extended by RegisterClass. Lookups walk it in registration order, so the earliest
 * match wins.
 */
#include "report/core/zefReport.Core.Objects.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "report/core/zefReport.Core.DataObjects.h"

namespace {

// Being noreturn, it lets ParseEnum end without a return value after its loop.
[[noreturn]] void ObjectFail(std::string AMessage) { throw EzrError(std::move(AMessage)); }

// One millimetre in report lengths, which are micrometres; 20 * kObjectMm is therefore 20000.
constexpr int64_t kObjectMm = 1000;

// One enum value as a pair: Key is the text that ParseEnum matches, Caption the German text for
// display. The row's position in its table is the value itself.
struct TObjectEnumText {
  const char* Key;
  const char* Caption;
};

// Row order must follow TzrShapeKind: skStar is 7 and finds "star" at index 7. A row inserted in
// the middle without its enumerator would shift the meaning of the rows after it.
constexpr TObjectEnumText kShapeKinds[] = {
    {"ellipse", "Ellipse"},
    {"triangle", "Dreieck"},
    {"rightTriangle", "Rechtwinkliges Dreieck"},
    {"diamond", "Raute"},
    {"pentagon", "Fünfeck"},
    {"hexagon", "Sechseck"},
    {"octagon", "Achteck"},
    {"star", "Stern"},
    {"arrowRight", "Pfeil nach rechts"},
    {"arrowLeft", "Pfeil nach links"},
    {"arrowUp", "Pfeil nach oben"},
    {"arrowDown", "Pfeil nach unten"},
};
constexpr TObjectEnumText kCheckStyles[] = {{"check", "Haken"}, {"cross", "Kreuz"}, {"filled", "Gefüllt"}};
// Same order as TzrBarcodeType: btEan13 is 3, and row 3 is "ean13".
constexpr TObjectEnumText kBarcodeTypes[] = {
    {"code128", "Code 128"}, {"gs1-128", "GS1-128"}, {"code39", "Code 39"},
    {"ean13", "EAN-13"},     {"ean8", "EAN-8"},      {"upca", "UPC-A"},
    {"itf", "Interleaved 2 of 5"}, {"itf14", "ITF-14"}, {"qr", "QR-Code"},
};
constexpr TObjectEnumText kQrLevels[] = {{"L", "L (7 %)"}, {"M", "M (15 %)"}, {"Q", "Q (25 %)"}, {"H", "H (30 %)"}};
// Indexed by TzrLineStyle, which is declared with the shared report types, so a new line style
// needs a row here as well as in that unit's own table.
constexpr TObjectEnumText kObjectLineStyles[] = {
    {"solid", "Durchgezogen"}, {"dash", "Gestrichelt"}, {"dot", "Gepunktet"}, {"dashDot", "Strich-Punkt"}};

// An index past the table gives an empty string instead of a read beyond the array.
template <size_t N>
std::string KeyOf(const TObjectEnumText (&ATable)[N], size_t AIndex) {
  return AIndex < N ? ATable[AIndex].Key : "";
}
template <size_t N>
std::string CaptionOf(const TObjectEnumText (&ATable)[N], size_t AIndex) {
  return AIndex < N ? ATable[AIndex].Caption : "";
}

// The value trimmed, compared with every key without ASCII letter case; the message quotes
// the value as given.
template <size_t N>
size_t ParseEnum(const TObjectEnumText (&ATable)[N], std::string_view AValue, std::string_view ACaption) {
  const std::string t = Trim(AValue);
  for (size_t i = 0; i < N; ++i)
    if (SameText(t, ATable[i].Key)) return i;
  ObjectFail(Format("%s: unbekannter Wert \"%s\".", {ACaption, AValue}));
}

// The key and caption lists are filled in step, so position i in both describes the same value.
// The current value is passed as its key, not as its number.
template <size_t N>
TzrProperty EnumProperty(std::string ACategory, std::string AKey, std::string ACaption,
                         const TObjectEnumText (&ATable)[N], size_t ACurrent) {
  std::vector<std::string> keys, captions;
  for (const TObjectEnumText& e : ATable) {
    keys.emplace_back(e.Key);
    captions.emplace_back(e.Caption);
  }
  return TzrProperty::Enum(std::move(ACategory), std::move(AKey), std::move(ACaption), KeyOf(ATable, ACurrent),
                           std::move(keys), std::move(captions));
}

// Lengths out of range are pulled to the nearest limit, not rejected: with AMax 20000 a parsed
// 25000 becomes 20000, and -100 becomes 0.
int64_t ParseClampedLength(std::string_view AValue, int64_t AMax, std::string_view ACaption) {
  return std::clamp<int64_t>(ZrParseLength(AValue, ACaption), 0, AMax);
}

}  // namespace

std::string ZrShapeKindCaption(TzrShapeKind AValue) { return CaptionOf(kShapeKinds, AValue); }
std::string ZrBarcodeTypeKey(TzrBarcodeType AValue) { return KeyOf(kBarcodeTypes, AValue); }
std::string ZrBarcodeTypeCaption(TzrBarcodeType AValue) { return CaptionOf(kBarcodeTypes, AValue); }
std::string ZrQrLevelKey(TzrQrLevel AValue) { return KeyOf(kQrLevels, AValue); }

// ---- Shape -------------------------------------------------------------------------------

void TzrShapeObject::GetProperties(TzrPropertyList& AList) const {
  // The base class's properties come first and the before-print property last. Each key pushed
  // here must be spelled as in SetProperty, or an edit of it would fall through to the base class.
  TzrObject::GetProperties(AList);
  AList.push_back(EnumProperty("Allgemein", "shape", "Form", kShapeKinds, FKind));
  AList.push_back(TzrProperty::Color("Füllung", "fillColor", "Füllfarbe", FFillColor));
  AList.push_back(TzrProperty::Color("Rahmen", "strokeColor", "Farbe", FStrokeColor));
  // The limits 0 and 20 mm are the ones SetProperty clamps to; change both together.
  AList.push_back(TzrProperty::Length("Rahmen", "strokeWidth", "Stärke", FStrokeWidth, 0, 20 * kObjectMm));
  AList.push_back(EnumProperty("Rahmen", "strokeStyle", "Stil", kObjectLineStyles, FStrokeStyle));
  ZrAddBeforePrintProperty(*this, AList);
}

bool TzrShapeObject::SetProperty(std::string_view AKey, std::string_view AValue) {
  // Assignment follows parsing, so when ParseEnum throws, the field keeps its old value and
  // Changed() is not reached.
  if (AKey == "shape") FKind = static_cast<TzrShapeKind>(ParseEnum(kShapeKinds, AValue, "Form"));
  else if (AKey == "fillColor") FFillColor = ZrParseColor(AValue, "Füllfarbe");
  else if (AKey == "strokeColor") FStrokeColor = ZrParseColor(AValue, "Rahmenfarbe");
  else if (AKey == "strokeWidth") FStrokeWidth = ParseClampedLength(AValue, 20 * kObjectMm, "Rahmenstärke");
  else if (AKey == "strokeStyle") FStrokeStyle = static_cast<TzrLineStyle>(ParseEnum(kObjectLineStyles, AValue, "Rahmenstil"));
  else return TzrObject::SetProperty(AKey, AValue);
  // Reached only when one of this class's own keys matched; for other keys the base class's answer
  // has already been returned.
  Changed();
  return true;
}

std::string TzrShapeObject::DisplayText() const { return Name() + ": " + ZrShapeKindCaption(FKind); }

// ---- Check box ---------------------------------------------------------------------------

void TzrCheckBoxObject::GetProperties(TzrPropertyList& AList) const {
  TzrObject::GetProperties(AList);
  AList.push_back(TzrProperty::Text("Allgemein", "value", "Wert", FValue));
  AList.push_back(EnumProperty("Allgemein", "checkStyle", "Zeichen", kCheckStyles, FCheckStyle));
  AList.push_back(TzrProperty::Color("Allgemein", "markColor", "Zeichenfarbe", FMarkColor));
  AList.push_back(TzrProperty::Color("Füllung", "fillColor", "Hintergrund", FFillColor));
  AList.push_back(TzrProperty::Color("Rahmen", "borderColor", "Farbe", FBorderColor));
  AList.push_back(TzrProperty::Length("Rahmen", "borderWidth", "Stärke", FBorderWidth, 0, 5 * kObjectMm));
  ZrAddBeforePrintProperty(*this, AList);
}

bool TzrCheckBoxObject::SetProperty(std::string_view AKey, std::string_view AValue) {
  // Stored untrimmed and without a check; whether it means ticked is decided later by
  // ZrTextIsChecked, which does its own trimming.
  if (AKey == "value") FValue = std::string(AValue);
  else if (AKey == "checkStyle") FCheckStyle = static_cast<TzrCheckStyle>(ParseEnum(kCheckStyles, AValue, "Zeichen"));
  else if (AKey == "markColor") FMarkColor = ZrParseColor(AValue, "Zeichenfarbe");
  else if (AKey == "fillColor") FFillColor = ZrParseColor(AValue, "Hintergrund");
  else if (AKey == "borderColor") FBorderColor = ZrParseColor(AValue, "Rahmenfarbe");
  else if (AKey == "borderWidth") FBorderWidth = ParseClampedLength(AValue, 5 * kObjectMm, "Rahmenstärke");
  else return TzrObject::SetProperty(AKey, AValue);
  Changed();
  return true;
}

// Shows the stored value, so an expression appears as typed, not expanded.
std::string TzrCheckBoxObject::DisplayText() const { return Name() + ": " + FValue; }

// ---- Barcode -----------------------------------------------------------------------------

void TzrBarcodeObject::GetProperties(TzrPropertyList& AList) const {
  TzrObject::GetProperties(AList);
  AList.push_back(EnumProperty("Allgemein", "barcodeType", "Codeart", kBarcodeTypes, FBarcodeType));
  AList.push_back(TzrProperty::Text("Allgemein", "text", "Inhalt", FText));
  AList.push_back(EnumProperty("Allgemein", "qrLevel", "Fehlerkorrektur (QR)", kQrLevels, FQrLevel));
  AList.push_back(TzrProperty::Bool("Allgemein", "showText", "Klarschrift", FShowText));
  AList.push_back(TzrProperty::Bool("Allgemein", "quietZone", "Ruhezone", FQuietZone));
  AList.push_back(TzrProperty::Color("Allgemein", "barColor", "Strichfarbe", FBarColor));
  AList.push_back(TzrProperty::Color("Füllung", "fillColor", "Hintergrund", FFillColor));
  AList.push_back(TzrProperty::Font("Schrift", "fontFamily", "Schriftart", FFontFamily));
  AList.push_back(TzrProperty::Number("Schrift", "fontSize", "Größe", FFontSize, 1, 400, "pt"));
  ZrAddBeforePrintProperty(*this, AList);
}

bool TzrBarcodeObject::SetProperty(std::string_view AKey, std::string_view AValue) {
  // The content is not compared with the code type here, so type and text can be set in either
  // order.
  if (AKey == "barcodeType")
    FBarcodeType = static_cast<TzrBarcodeType>(ParseEnum(kBarcodeTypes, AValue, "Codeart"));
  else if (AKey == "text") FText = std::string(AValue);
  else if (AKey == "qrLevel") FQrLevel = static_cast<TzrQrLevel>(ParseEnum(kQrLevels, AValue, "Fehlerkorrektur"));
  else if (AKey == "showText") FShowText = ZrParseBool(AValue, "Klarschrift");
  else if (AKey == "quietZone") FQuietZone = ZrParseBool(AValue, "Ruhezone");
  else if (AKey == "barColor") FBarColor = ZrParseColor(AValue, "Strichfarbe");
  else if (AKey == "fillColor") FFillColor = ZrParseColor(AValue, "Hintergrund");
  else if (AKey == "fontFamily") FFontFamily = Trim(AValue);
  else if (AKey == "fontSize") FFontSize = std::clamp(ZrParseNumber(AValue, "Schriftgröße"), 1.0, 400.0);
  else return TzrObject::SetProperty(AKey, AValue);
  Changed();
  return true;
}

// With the default fields the part after the name reads ": EAN-13 4006381333931".
std::string TzrBarcodeObject::DisplayText() const {
  return Name() + ": " + ZrBarcodeTypeCaption(FBarcodeType) + " " + FText;
}

// ---- Check-box values --------------------------------------------------------------------

bool ZrTextIsChecked(std::string_view AText) {
  // Normalised once, so the word list can stay in lower case: " Ja " becomes "ja".
  std::string t = LowerCase(Trim(AText));
  for (const char* yes : {"ja", "true", "wahr", "x", "yes", "j", "y"})
    if (t == yes) return true;
  // A decimal comma becomes a point before the conversion: "0,5" is tried as "0.5" and counts as
  // ticked, while "0,0" does not. Text that is neither a listed word nor a number gives false.
  std::replace(t.begin(), t.end(), ',', '.');
  double v = 0;
  return TryStrToFloat(t, v) && v != 0;
}

// ---- Registry ----------------------------------------------------------------------------

namespace {

// One registered class. Class is the function that creates an instance, and it also serves as the
// class's identity when entries are compared.
struct TRegistryEntry {
  TzrObjectClass Class;
  std::string Key;  // the class's type key, read once at registration
  // Palette heading; several classes may share one, as the four under "Daten" do.
  std::string Group;
};

// A null class is ignored, and so is one already listed, so registering twice leaves a single
// entry. Keys are not compared: two classes with the same key are both listed, and FindByKey
// returns the earlier.
void AddEntry(std::vector<TRegistryEntry>& AList, TzrObjectClass AClass, std::string_view AGroup) {
  if (!AClass) return;
  for (const TRegistryEntry& e : AList)
    if (e.Class == AClass) return;
  // An instance is created just to ask for its type key; later lookups compare the stored string
  // without creating objects.
  AList.push_back({AClass, AClass()->GetTypeKey(), std::string(AGroup)});
}

// Created on first use. The classes of this unit come first whichever unit's start-up code
// touches the registry first, so the palette order does not hang on the link order.
std::vector<TRegistryEntry>& Entries() {
  // A function-local static is initialised once. The lambda fills its own list through AddEntry,
  // because calling RegisterClass here would re-enter Entries() during that initialisation, which
  // is undefined behaviour.
  static std::vector<TRegistryEntry> entries = [] {
    std::vector<TRegistryEntry> list;
    AddEntry(list, &TzrShapeObject::Create, "Formen");
    AddEntry(list, &TzrCheckBoxObject::Create, "Formular");
    AddEntry(list, &TzrBarcodeObject::Create, "Strichcodes");
    AddEntry(list, &TzrTableObject::Create, "Daten");
    AddEntry(list, &TzrCrossTabObject::Create, "Daten");
    AddEntry(list, &TzrChartObject::Create, "Daten");
    AddEntry(list, &TzrSubreportObject::Create, "Daten");
    return list;
  }();
  return entries;
}

// Makes this unit's start-up code build the list even if nothing else registers a class; the comma
// operator drops the reference and leaves true.
[[maybe_unused]] const bool kRegistered = (Entries(), true);

}  // namespace

// Entries() is evaluated before AddEntry runs, so the built-in classes are in place before AClass
// is appended.
void TzrObjectRegistry::RegisterClass(TzrObjectClass AClass, std::string_view AGroup) {
  AddEntry(Entries(), AClass, AGroup);
}

// Unlike enum keys, type keys are neither trimmed nor matched without letter case: "Shape" does
// not find "shape".
TzrObjectClass TzrObjectRegistry::FindByKey(std::string_view AKey) {
  for (const TRegistryEntry& e : Entries())
    if (e.Key == AKey) return e.Class;
  return nullptr;
}

bool TzrObjectRegistry::IsRegistered(TzrObjectClass AClass) {
  for (const TRegistryEntry& e : Entries())
    if (e.Class == AClass) return true;
  return false;
}

// Returns a copy, so a later registration that makes the vector grow cannot invalidate what a
// caller is iterating over.
std::vector<TzrObjectClass> TzrObjectRegistry::Classes() {
  std::vector<TzrObjectClass> result;
  for (const TRegistryEntry& e : Entries()) result.push_back(e.Class);
  return result;
}

std::string TzrObjectRegistry::GroupOf(TzrObjectClass AClass) {
  for (const TRegistryEntry& e : Entries())
    if (e.Class == AClass) return e.Group;
  return {};
}
