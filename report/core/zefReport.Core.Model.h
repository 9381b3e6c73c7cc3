// Report engine: the report model. Elements describe themselves as lists of typed
// properties and take new values as text by key; the free routines here fix the text
// forms of those values, their checks and their German messages. The printable objects
// text field, line, rectangle and image live here too.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/rtl/zefRtl.SysUtils.h"
#include "report/core/zefReport.Core.Data.h"
#include "report/core/zefReport.Core.Types.h"

// A forward declaration is enough here because ZrParseJsonList merely names the type as its
// result. A caller of that function needs the full definition of TJsonValue.
class TJsonValue;
class TzrReport;

// The enumerators are unscoped and land in the surrounding namespace, hence the pk prefix.
// pkReadOnly comes first and is the default of TzrProperty::Kind, so a property built without a
// kind is not editable.
enum TzrPropertyKind : uint8_t {
  pkReadOnly, pkText, pkName, pkLength, pkNumber, pkBool, pkColor, pkEnum, pkFont, pkImage,
  pkEvent, pkDialog, pkExpression
};

// One property as plain data. Value is the text that SetProperty takes back under Key, while
// Display is a separate text for showing. Options and OptionCaptions are two lists matched by
// index, so they must keep the same length and order.
struct TzrProperty {
  std::string Key;
  std::string Caption;
  std::string Category;
  TzrPropertyKind Kind = pkReadOnly;
  std::string Value;
  std::string Display;
  std::vector<std::string> Options;
  std::vector<std::string> OptionCaptions;
  double MinValue = 0;
  double MaxValue = 0;

  // Takes neither category nor kind, unlike the named factories below.
  static TzrProperty Make(std::string AKey, std::string ACaption, std::string AValue);
  static TzrProperty ReadOnly(std::string ACategory, std::string AKey, std::string ACaption, std::string AValue);
  static TzrProperty Text(std::string ACategory, std::string AKey, std::string ACaption, std::string AValue);
  static TzrProperty Event(std::string ACategory, std::string AKey, std::string ACaption, std::string AValue);
  static TzrProperty Name(std::string ACategory, std::string AKey, std::string ACaption, std::string AValue);
  // The limits come in as int64_t but are kept in the double fields MinValue and MaxValue. A
  // double holds whole numbers exactly up to 2^53, so realistic lengths lose nothing.
  static TzrProperty Length(std::string ACategory, std::string AKey, std::string ACaption, int64_t AValue,
                            int64_t AMin, int64_t AMax);
  // The struct has no field for the unit, so AUnit can reach a reader of the property just as part
  // of one of its texts.
  static TzrProperty Number(std::string ACategory, std::string AKey, std::string ACaption, double AValue,
                            double AMin, double AMax, std::string_view AUnit);
  static TzrProperty Bool(std::string ACategory, std::string AKey, std::string ACaption, bool AValue);
  static TzrProperty Color(std::string ACategory, std::string AKey, std::string ACaption, uint32_t AValue);
  static TzrProperty Enum(std::string ACategory, std::string AKey, std::string ACaption, std::string AValue,
                          std::vector<std::string> AOptions, std::vector<std::string> ACaptions);
  static TzrProperty Font(std::string ACategory, std::string AKey, std::string ACaption, std::string AValue);
  static TzrProperty Image(std::string ACategory, std::string AKey, std::string ACaption, std::string AValue,
                           std::string ADisplay);
  static TzrProperty Dialog(std::string ACategory, std::string AKey, std::string ACaption, std::string AValue,
                            std::string ADisplay);
  static TzrProperty Expression(std::string ACategory, std::string AKey, std::string ACaption, std::string AValue);
};

using TzrPropertyList = std::vector<TzrProperty>;
using TzrKeyValueList = std::vector<std::pair<std::string, std::string>>;

// One conditional format of a text field.
struct TzrHighlight {
  std::string Condition;
  // The Set flags separate "leave as it is" from a chosen value. Color always holds some number,
  // so the number alone cannot tell whether the format is meant to change the colour.
  bool SetColor = false;
  uint32_t Color = 0xFF000000u;
  bool SetFill = false;
  uint32_t FillColor = 0xFFFFFFFFu;
  bool SetFont = false;
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool Hide = false;

  static TzrHighlight Create(std::string ACondition);
  // Compares every field, including values whose Set flag is off. Two formats that differ just in
  // Color are unequal even when SetColor is false in both. A field added later joins the
  // comparison by itself.
  bool operator==(const TzrHighlight&) const = default;
};

enum TzrParameterType : uint8_t { ptText, ptInteger, ptNumber, ptDate, ptBoolean };

// Describes a parameter and its default. The value for a run is held apart in
// TzrReport::FParameterValues, so setting or clearing it leaves this definition alone.
// DefaultValue is text whatever ParamType says.
struct TzrReportParameter {
  std::string Name;
  std::string Caption;
  TzrParameterType ParamType = ptText;
  std::string DefaultValue;
  std::vector<std::string> Options;
  bool Required = false;
  bool operator==(const TzrReportParameter&) const = default;
};

// ---- Property value texts -------------------------------------------------------------

std::string ZrLengthText(int64_t ALength);
// Lengths are whole thousandths of a millimetre: the default A4 page is 210000 by 297000, which is
// 210 mm by 297 mm. Integers keep sums and comparisons exact, with no rounding drift.
int64_t ZrParseLength(std::string_view AText, std::string_view ACaption);
// Takes a value that is already parsed, so the limits can also be applied to lengths that never
// were text.
int64_t ZrCheckLengthRange(int64_t AValue, int64_t AMin, int64_t AMax, std::string_view ACaption);
double ZrParseNumber(std::string_view AText, std::string_view ACaption);
std::string ZrNumberText(double AValue);
bool ZrParseBool(std::string_view AText, std::string_view ACaption);
std::string ZrBoolText(bool AValue);
uint32_t ZrParseColor(std::string_view AText, std::string_view ACaption);
// The result holds the keys and ACaptions receives the matching captions, which gives the two
// parallel lists that TzrProperty::Enum expects.
std::vector<std::string> ZrLineStyleOptions(std::vector<std::string>& ACaptions);
TzrLineStyle ZrParseLineStyle(std::string_view AText, std::string_view ACaption);
std::string ZrParseRoutineName(std::string_view AText, std::string_view ACaption);
// 0, 1 or 2 for "none", "longEdge", "shortEdge" in any ASCII case; -1 otherwise.
int ZrTryParseDuplex(std::string_view AText);
// A letter (any script) or "_", then letters, decimal digits or "_".
bool ZrIsIdentifier(std::string_view AText);

// Turns the whole list into one text, so that highlights fit the text-by-key scheme of the
// properties. ZrHighlightsFromJson is the way back; a new field of TzrHighlight has to be handled
// in both.
std::string ZrHighlightsToJson(const std::vector<TzrHighlight>& AItems);
std::vector<TzrHighlight> ZrHighlightsFromJson(std::string_view AText);
// Has the same pairing with ZrParametersFromJson: a field of TzrReportParameter that one of the
// two leaves out is lost on a round trip.
std::string ZrParametersToJson(const std::vector<TzrReportParameter>& AItems);
std::vector<TzrReportParameter> ZrParametersFromJson(std::string_view AText);
// The parsed array; EzrError "%s: ungültiger Wert (JSON-Liste erwartet)." otherwise.
TJsonValue ZrParseJsonList(std::string_view AText, std::string_view ACaption);
// Reports an unknown key through the result, so the caller can choose its own reaction. Look at
// AType after a true result only.
bool ZrTryParseParameterType(std::string_view AText, TzrParameterType& AType);
std::string ZrParameterTypeKey(TzrParameterType AType);
// Needs the whole parameter rather than just its text, because ParamType decides which form the
// text must have.
std::string ZrNormalizeParameterValue(const TzrReportParameter& AParam, std::string_view AText);

// Base64 of image bytes: characters outside the alphabet are skipped.
TBytes ZrDecodeImageBase64(std::string_view AText);

// ---- Elements -------------------------------------------------------------------------

class TzrElement {
 public:
  TzrElement() = default;
  // Virtual because bands own their objects as unique_ptr<TzrObject>; deleting a text field
  // through that base pointer must still run its own destructor.
  virtual ~TzrElement();
  // Deleting the copy operations also rules out moves, so an element keeps its address for life.
  // The name index, the back pointers and callers all hold raw pointers that depend on this.
  // Contents are copied through property texts instead, see ZrCopyProperties.
  TzrElement(const TzrElement&) = delete;
  TzrElement& operator=(const TzrElement&) = delete;

  virtual std::string GetTypeKey() const = 0;
  virtual std::string GetTypeCaption() const = 0;
  // Works on a list passed in, so an override can add its own properties to those of its base
  // class in one list.
  virtual void GetProperties(TzrPropertyList& AList) const;
  virtual bool SetProperty(std::string_view AKey, std::string_view AValue);
  virtual std::string DisplayText() const { return FName; }
  // Keys that a class names in addition to its ordinary properties. The default is none; a text
  // field, for example, returns "highlights".
  virtual std::vector<std::string> StoredExtKeys() const { return {}; }

  TzrPropertyList Properties() const;
  std::string GetPropertyValue(std::string_view AKey) const;

  // There is no setter beside it: names are changed through TzrReport::RenameElement, since the
  // report finds elements by name and its index has to follow.
  const std::string& Name() const { return FName; }
  TzrReport* Report() const { return FReport; }
  // Tests whether the map exists, not whether it has entries. An element with an empty map of base
  // values still counts as inherited.
  bool IsInherited() const { return FBaseValues != nullptr; }

  void MarkInherited();
  void ClearInheritance();
  // The result tells whether there is a base value, and AValue carries it. This keeps a base value
  // that is empty text apart from a missing one.
  bool BaseValue(std::string_view AKey, std::string& AValue) const;
  bool IsOverridden(std::string_view AKey) const;
  void GetOverrides(TzrKeyValueList& AList) const;
  bool ResetToBase(std::string_view AKey);

 protected:
  void Changed();

 private:
  // Lets the report write FName, FReport and FBaseValues, which have no public setters.
  friend class TzrReport;
  std::string FName;
  // Points back without owning; it is null until a report takes the element in, so code that can
  // run earlier has to test it.
  TzrReport* FReport = nullptr;
  // Null means that the element has no base. The std::less<> comparator allows lookups by
  // string_view without building a std::string for each key.
  std::unique_ptr<std::map<std::string, std::string, std::less<>>> FBaseValues;
};

class TzrBand;
class TzrObject;

// Creates a new object of one class.
using TzrObjectClass = std::unique_ptr<TzrObject> (*)();

// Adds position, size, visibility and a before-print routine name to an element. The geometry is
// protected behind setters, while the derived classes keep their own settings in public fields.
class TzrObject : public TzrElement {
 public:
  void GetProperties(TzrPropertyList& AList) const override;
  bool SetProperty(std::string_view AKey, std::string_view AValue) override;

  // The class reference this object was made from.
  virtual TzrObjectClass GetClass() const = 0;

  // Not owned, and null as long as the object is not in a band. The band owns the object, not the
  // other way round.
  TzrBand* Band() const { return FBand; }
  int64_t Left() const { return FLeft; }
  int64_t Top() const { return FTop; }
  int64_t Width() const { return FWidth; }
  int64_t Height() const { return FHeight; }
  bool Visible() const { return FVisible; }
  const std::string& OnBeforePrint() const { return FOnBeforePrint; }
  void SetLeft(int64_t AValue);
  void SetTop(int64_t AValue);
  void SetWidth(int64_t AValue);
  void SetHeight(int64_t AValue);
  void SetVisible(bool AValue);
  void SetOnBeforePrint(std::string AValue);
  // Takes all four values in one call, for moving and resizing together.
  void SetBounds(int64_t ALeft, int64_t ATop, int64_t AWidth, int64_t AHeight);
  void AssignProperties(const TzrObject& ASource);

 protected:
  friend class TzrBand;
  TzrBand* FBand = nullptr;
  int64_t FLeft = 0;
  int64_t FTop = 0;
  int64_t FWidth = 0;
  int64_t FHeight = 0;
  bool FVisible = true;
  std::string FOnBeforePrint;
};

void ZrAddBeforePrintProperty(const TzrObject& AObject, TzrPropertyList& AList);

// What every kind of report object declares alike: its type key and caption, the factory the
// registry keeps, and the virtual getters over them.
#define ZR_OBJECT_KIND(AClass, AKey, ACaption)                                            \
  static std::string TypeKey() { return AKey; }                                          \
  static std::string TypeCaption() { return ACaption; }                                  \
  static std::unique_ptr<TzrObject> Create() { return std::make_unique<AClass>(); }      \
  TzrObjectClass GetClass() const override { return &Create; }                           \
  std::string GetTypeKey() const override { return TypeKey(); }                          \
  std::string GetTypeCaption() const override { return TypeCaption(); }

// Most settings are public fields. Writing one directly runs no code of the object, so no check is
// made and no change is announced; the path through SetProperty works on keys and texts instead.
class TzrTextObject : public TzrObject {
 public:
  // The macro gives the class a static Create, and GetClass returns its address. That address can
  // make another object of the same class, which requires a default constructor. "text" is the key
  // for code, "Textfeld" the caption for people.
  ZR_OBJECT_KIND(TzrTextObject, "text", "Textfeld")
  void GetProperties(TzrPropertyList& AList) const override;
  bool SetProperty(std::string_view AKey, std::string_view AValue) override;
  std::string DisplayText() const override;
  std::vector<std::string> StoredExtKeys() const override { return {"highlights"}; }

  const std::string& Text() const { return FText; }
  void SetText(std::string AValue);

  std::string FText;
  std::string FFontFamily = "Roboto";
  double FFontSize = 10;
  bool FBold = false;
  bool FItalic = false;
  bool FUnderline = false;
  uint32_t FColor = 0xFF000000u;
  TzrHAlign FAlign = haLeft;
  TzrVAlign FVAlign = vaCenter;
  bool FWordWrap = true;
  uint32_t FFillColor = 0x00FFFFFFu;
  TzrBorderSides FBorderSides;
  uint32_t FBorderColor = 0xFF000000u;
  // 200 is 0.2 mm in the length unit of this model.
  int64_t FBorderWidth = 200;
  TzrLineStyle FBorderStyle = lsSolid;
  int64_t FPaddingLeft = 0;
  int64_t FPaddingTop = 0;
  int64_t FPaddingRight = 0;
  int64_t FPaddingBottom = 0;
  bool FCanGrow = false;
  bool FCanShrink = false;
  std::string FDisplayFormat;
  TzrTextDirection FTextDirection = tdLeftToRight;
  std::string FHyperlink;
  std::string FAnchor;
  bool FHtml = false;
  std::vector<TzrHighlight> FHighlights;
};

// Has no end points of its own: where the line runs has to come from the bounds inherited from
// TzrObject.
class TzrLineObject : public TzrObject {
 public:
  ZR_OBJECT_KIND(TzrLineObject, "line", "Linie")
  void GetProperties(TzrPropertyList& AList) const override;
  bool SetProperty(std::string_view AKey, std::string_view AValue) override;

  // 300 is 0.3 mm.
  int64_t FThickness = 300;
  uint32_t FColor = 0xFF000000u;
  TzrLineStyle FStyle = lsSolid;
};

class TzrRectObject : public TzrObject {
 public:
  ZR_OBJECT_KIND(TzrRectObject, "rect", "Rechteck")
  void GetProperties(TzrPropertyList& AList) const override;
  bool SetProperty(std::string_view AKey, std::string_view AValue) override;

  uint32_t FFillColor = 0x00FFFFFFu;
  uint32_t FStrokeColor = 0xFF000000u;
  int64_t FStrokeWidth = 300;
  TzrLineStyle FStrokeStyle = lsSolid;
  // 0 means square corners.
  int64_t FCornerRadius = 0;
};

// Largest image file that "file:" reads (64 MiB).
inline constexpr int64_t kZrMaxImageFileSize = int64_t{64} * 1024 * 1024;

// The bytes and the file name are private and come in through the two load methods, so they can be
// replaced as a pair and do not drift apart.
class TzrImageObject : public TzrObject {
 public:
  ZR_OBJECT_KIND(TzrImageObject, "image", "Bild")
  void GetProperties(TzrPropertyList& AList) const override;
  bool SetProperty(std::string_view AKey, std::string_view AValue) override;
  std::string DisplayText() const override;

  // Refers to the object's own buffer. A later load changes what the reference shows, and it ends
  // with the object, so copy the bytes to keep them.
  const TBytes& Data() const { return FData; }
  const std::string& FileName() const { return FFileName; }
  void LoadFromBytes(const TBytes& AData, std::string_view AFileName);
  void LoadFromFile(const std::string& AFileName);

  TzrImageMode FMode = imFit;
  uint32_t FFillColor = 0x00FFFFFFu;

 private:
  TBytes FData;
  std::string FFileName;
};

// Reads an image file named by a report ("file:" texts): regular files up to AMaxSize only.
TBytes ZrReadImageFile(const std::string& AFileName, int64_t AMaxSize = kZrMaxImageFileSize);

// ---- Bands and pages -----------------------------------------------------------------

class TzrPage;

// Owns its objects and holds their order. It belongs to one page at most, to which it points back.
class TzrBand : public TzrElement {
 public:
  TzrBand();
  ~TzrBand() override;
  static std::string TypeKey() { return "band"; }
  static std::string TypeCaption() { return "Band"; }
  std::string GetTypeKey() const override { return TypeKey(); }
  std::string GetTypeCaption() const override { return TypeCaption(); }
  void GetProperties(TzrPropertyList& AList) const override;
  bool SetProperty(std::string_view AKey, std::string_view AValue) override;
  std::string DisplayText() const override;
  std::vector<std::string> StoredExtKeys() const override { return {"sort", "columns", "columnWidth", "columnGap"}; }

  TzrPage* Page() const { return FPage; }
  TzrBandKind Kind() const { return FKind; }
  void SetKind(TzrBandKind AKind);
  int64_t Height() const { return FHeight; }
  // Raises values below 2 mm to 2 mm.
  void SetHeight(int64_t AValue);
  // Cast to a signed type so that indexes, and a countdown that ends at -1, work without wrapping
  // round.
  int32_t Count() const { return static_cast<int32_t>(FObjects.size()); }
  // EListError outside 0 .. Count() - 1.
  TzrObject* GetObject(int32_t AIndex) const;

  // AClass is a factory such as &TzrTextObject::Create or the result of GetClass. The band keeps
  // ownership and the returned pointer is just a view. Without AName the name is left to the
  // report, as in AdoptElement.
  TzrObject* AddObject(TzrObjectClass AClass, std::string_view AName = {});
  // Nothing is handed back to own the object, so treat AObject and other pointers to it as dead
  // after the call.
  void RemoveObject(TzrObject* AObject);
  int32_t IndexOf(const TzrObject* AObject) const;
  // ADelta counts places relative to the present one; it is not a target index.
  bool MoveObject(TzrObject* AObject, int32_t ADelta);
  // AOffset is a length, so 2000 shifts the copy by 2 mm and keeps it from lying exactly on the
  // original.
  TzrObject* DuplicateObject(const TzrObject* AObject, int64_t AOffset);

  bool CanStartNewPage() const;
  bool HasDataSource() const;
  bool HasParentBand() const;

  bool FVisible = true;
  bool FStartNewPage = false;
  std::string FDataSource;
  std::string FCondition;
  std::string FFilter;
  bool FAllowSplit = false;
  // Holds the other band's name, not a pointer. Removing that band cannot leave a dangling
  // pointer, but the name has to be looked up when it is used.
  std::string FParentBand;
  bool FKeepTogether = false;
  bool FKeepWithData = true;
  std::string FOnBeforePrint;
  std::string FOnAfterPrint;
  std::string FSort;
  int32_t FColumns = 1;
  int64_t FColumnWidth = 0;
  int64_t FColumnGap = 0;

 private:
  friend class TzrPage;
  TzrPage* FPage = nullptr;
  TzrBandKind FKind = bkReportTitle;
  // Private so that changes from outside pass through SetHeight and its minimum: 1500 becomes
  // 2000, which is 2 mm.
  int64_t FHeight = 0;
  // The vector gives the order, and each object lives behind its own unique_ptr. Growing or
  // reordering the vector therefore moves pointers, not objects, and raw pointers held elsewhere
  // stay valid.
  std::vector<std::unique_ptr<TzrObject>> FObjects;
};

// Owns its bands and keeps paper name, orientation, size and margins together. These depend on
// each other, so they are private and change through methods that see the whole set.
class TzrPage : public TzrElement {
 public:
  TzrPage();
  ~TzrPage() override;
  static std::string TypeKey() { return "page"; }
  static std::string TypeCaption() { return "Seite"; }
  std::string GetTypeKey() const override { return TypeKey(); }
  std::string GetTypeCaption() const override { return TypeCaption(); }
  void GetProperties(TzrPropertyList& AList) const override;
  bool SetProperty(std::string_view AKey, std::string_view AValue) override;
  std::string DisplayText() const override;
  std::vector<std::string> StoredExtKeys() const override;

  int64_t Width() const { return FWidth; }
  int64_t Height() const { return FHeight; }
  const std::string& Paper() const { return FPaper; }
  TzrOrientation Orientation() const { return FOrientation; }
  // Passes the present height along, so width and height go through the one routine SetSize and
  // are treated as a pair.
  void SetWidth(int64_t AValue) { SetSize(AValue, FHeight); }
  void SetHeight(int64_t AValue) { SetSize(FWidth, AValue); }
  void SetPaper(std::string_view AValue) { SetPaperSize(AValue, FOrientation); }
  void SetOrientation(TzrOrientation AValue);
  // Takes all four margins at once, because whether one fits depends on the opposite one. Setting
  // them singly could pass through a combination that does not fit.
  void SetMargins(int64_t ALeft, int64_t ATop, int64_t ARight, int64_t ABottom);
  void SetPaperSize(std::string_view APaper, TzrOrientation AOrientation);
  void SetSize(int64_t AWidth, int64_t AHeight);
  // With the defaults this is 210000 - 15000 - 15000 = 180000, or 180 mm. Nothing is clamped here,
  // so a positive result relies on margins that fit the page.
  int64_t ContentWidth() const { return FWidth - FMarginLeft - FMarginRight; }
  int64_t ContentHeight() const { return FHeight - FMarginTop - FMarginBottom; }
  bool HasWatermark() const;

  int32_t Count() const { return static_cast<int32_t>(FBands.size()); }
  TzrBand* GetBand(int32_t AIndex) const;
  TzrBand* AddBand(TzrBandKind AKind, int64_t AHeight, std::string_view AName = {});
  void RemoveBand(TzrBand* ABand);
  int32_t IndexOf(const TzrBand* ABand) const;
  bool MoveBand(TzrBand* ABand, int32_t ADelta);

  int64_t MarginLeft() const { return FMarginLeft; }
  int64_t MarginTop() const { return FMarginTop; }
  int64_t MarginRight() const { return FMarginRight; }
  int64_t MarginBottom() const { return FMarginBottom; }

  std::string FWatermarkText;
  double FWatermarkFontSize = 72;
  uint32_t FWatermarkColor = 0x30C00000u;
  double FWatermarkAngle = 45;
  bool FWatermarkFront = false;
  TBytes FWatermarkImage;
  double FWatermarkOpacity = 25;
  bool FSubreport = false;

 private:
  friend class TzrBand;
  friend class TzrReport;
  friend void ZrUpdatePaperName(TzrPage& APage);
  // Takes ownership of the band. With TakeBand, which gives ownership out, a band can change its
  // place without being destroyed, so pointers to it survive.
  void InsertByKind(std::unique_ptr<TzrBand> ABand);
  std::unique_ptr<TzrBand> TakeBand(TzrBand* ABand);
  int64_t FWidth = 210000;
  int64_t FHeight = 297000;
  std::string FPaper = "a4";
  TzrOrientation FOrientation = orPortrait;
  int64_t FMarginLeft = 15000;
  int64_t FMarginTop = 15000;
  int64_t FMarginRight = 15000;
  int64_t FMarginBottom = 15000;
  std::vector<std::unique_ptr<TzrBand>> FBands;
};

// Gets the margins as arguments and the page as const, so a proposed set can be checked before any
// of it is stored.
void ZrCheckMargins(const TzrPage& APage, int64_t ALeft, int64_t ATop, int64_t ARight, int64_t ABottom);
// A friend of TzrPage, which lets it write the private FPaper so that the name can follow the
// actual size.
void ZrUpdatePaperName(TzrPage& APage);

// ---- The report (pages, names and change notification) --------------------------------

struct TzrSqlSource {
  std::string Name;
  // The name of a connection, not the connection itself. It is resolved through the report's
  // registered connections, so a source can exist while its connection is not registered.
  std::string Connection;
  std::string Sql;
};

// Carries the font bytes inside the report. RemoveEmbeddedFont goes by family, IsBaseFont by file
// name, so both texts are needed.
struct TzrEmbeddedFont {
  std::string FileName;
  std::string Family;
  TBytes Data;
};

// Owns the pages and through them the bands and objects. It also holds the name index, the data
// sources, the parameter values and the change notification. It is not a TzrElement, though it
// offers property methods of the same form.
class TzrReport {
 public:
  TzrReport();
  ~TzrReport();
  // Elements point back to their report, so a memberwise copy would leave them tied to the wrong
  // one. CreateRenderCopy builds a separate tree instead.
  TzrReport(const TzrReport&) = delete;
  TzrReport& operator=(const TzrReport&) = delete;

  // A starter report: one page with title, header, data and footer bands.
  static std::unique_ptr<TzrReport> CreateDefault();
  // An independent copy for one rendering run, without change handler and base link.
  std::unique_ptr<TzrReport> CreateRenderCopy() const;
  void Clear();

  int32_t PageCount() const { return static_cast<int32_t>(FPages.size()); }
  TzrPage* GetPage(int32_t AIndex) const;
  TzrPage* AddPage(std::string_view AName = {});
  TzrPage* AddPageLike(const TzrPage* ATemplate);
  void RemovePage(TzrPage* APage);
  int32_t IndexOf(const TzrPage* APage) const;
  bool MovePage(TzrPage* APage, int32_t ADelta);

  TzrElement* FindElement(std::string_view AName) const;
  std::string NewName(std::string_view ATypeKey);
  // The element's name and the key in FNames must change together, otherwise a lookup would miss
  // the element or still find it under the old name.
  void RenameElement(TzrElement& AElement, std::string_view ANewName);
  void NoteName(std::string_view AName);
  // Gives a new element its name (AName checked, or a new one) and this report.
  void AdoptElement(TzrElement& AElement, std::string_view AName);

  void GetProperties(TzrPropertyList& AList) const;
  bool SetProperty(std::string_view AKey, std::string_view AValue);
  std::string GetPropertyValue(std::string_view AKey) const;
  std::vector<std::string> StoredExtKeys() const { return {"parameters"}; }

  // Data sources: registered by the host, SQL queries over host connections, CSV files.
  // Names are UTF-8.
  void RegisterDataSource(const IzrDataSourcePtr& ASource);
  void UnregisterDataSource(std::string_view AName);
  void AddCsvSource(std::string_view AName, std::string_view AFileName);
  void RemoveCsvSource(std::string_view AName);
  std::string CsvSourceFile(std::string_view AName) const;
  std::vector<std::string> CsvSourceNames() const;
  bool IsBaseCsvSource(std::string_view AName) const;
  void AddSqlSource(std::string_view AName, std::string_view AConnection, std::string_view ASql);
  void RemoveSqlSource(std::string_view AName);
  std::vector<std::string> SqlSourceNames() const;
  // Fills a copy in ASource instead of returning a reference, so the result stays valid when
  // sources are added or removed later.
  bool FindSqlSource(std::string_view AName, TzrSqlSource& ASource) const;
  // The report shares ownership, so a registered connection stays alive here even if the host
  // drops its own pointer.
  void RegisterConnection(const std::shared_ptr<IzrSqlConnection>& AConnection);
  void UnregisterConnection(std::string_view AName);
  std::vector<std::string> ConnectionNames() const;
  std::shared_ptr<IzrSqlConnection> FindConnection(std::string_view AName) const;
  std::vector<std::string> DataSourceNames() const;
  // Hands the reason for a failure back as text in AError. FindDataSource has no such parameter.
  IzrDataSourcePtr TryFindDataSource(std::string_view AName, std::string& AError);
  IzrDataSourcePtr FindDataSource(std::string_view AName);
  bool HasDataSource(std::string_view AName) const;

  bool FindParameter(std::string_view AName, TzrReportParameter& AParam) const;
  void SetParameterValue(std::string_view AName, std::string_view AValue);
  // Drops the values set for a run; the definitions in FParameters with their defaults stay.
  void ClearParameterValues() { FParameterValues.clear(); }
  std::string ParameterText(std::string_view AName) const;
  bool HasParameterValue(std::string_view AName) const;

  // A counter, not a flag, so updates can nest: two calls need two EndUpdate calls before it is
  // back at 0. Pair them on every path, including when an exception is thrown.
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  void Changed();
  void Touch();
  // May be empty, and calling an empty std::function throws std::bad_function_call, so it has to
  // be tested before use.
  std::function<void(TzrReport&)> OnChange;

  void MarkAllInherited(std::string_view ABaseFile);
  void DetachBase();
  bool IsBaseFont(std::string_view AFileName) const;

  void NewIdentity();
  void SetIdentity(std::string_view AId, std::string_view ACreatedUtc, std::string_view AModifiedUtc);
  const std::string& Id() const { return FId; }
  const std::string& CreatedUtc() const { return FCreatedUtc; }
  const std::string& ModifiedUtc() const { return FModifiedUtc; }

  // The reference points into the FFonts vector. Embedding or removing another font can move the
  // entries, so do not keep it across such calls.
  const TzrEmbeddedFont& EmbedFont(std::string_view AFileName, const TBytes& AData);
  void RemoveEmbeddedFont(std::string_view AFamily);
  int32_t EmbeddedFontCount() const { return static_cast<int32_t>(FFonts.size()); }
  const TzrEmbeddedFont& EmbeddedFont(int32_t AIndex) const;

  const std::string& Title() const { return FTitle; }
  void SetTitle(std::string AValue);

  std::string FBaseFile;
  std::string FAuthor;
  std::string FDescription;
  std::string FScript;
  std::string FPrinterName;
  // Held as text, in the words that ZrTryParseDuplex knows; "none" gives 0 there.
  std::string FPrintDuplex = "none";
  int32_t FPrintCopies = 1;
  std::string FPaperSourceFirst;
  std::string FPaperSourceOther;
  std::vector<TzrReportParameter> FParameters;

 private:
  // Const, yet it hands out modifiable elements: the pages sit behind unique_ptr, and the
  // constness of the report does not reach through it.
  void ForEachElement(const std::function<void(TzrElement&)>& AAction) const;
  std::vector<TzrEmbeddedFont> FFonts;
  std::vector<std::string> FBaseFonts;
  std::string FId;
  std::string FTitle = "Neuer Bericht";
  std::string FCreatedUtc;
  std::string FModifiedUtc;
  // Members are destroyed in reverse order, so FNames is gone before the pages are. Once the body
  // of the report's destructor has ended, an element's destructor must not use the index.
  std::vector<std::unique_ptr<TzrPage>> FPages;
  std::map<std::string, int32_t, std::less<>> FNameCounters;
  // Every named element of the report, for lookups without walking all pages.
  std::unordered_map<std::string, TzrElement*> FNames;
  std::map<std::string, IzrDataSourcePtr> FDataSources;
  // A vector of pairs keeps the order in which sources were added, but unlike a map it does not
  // itself prevent duplicate names.
  std::vector<std::pair<std::string, std::string>> FCsvSources;
  std::vector<std::pair<std::string, std::string>> FBaseCsv;
  std::vector<TzrSqlSource> FSqlSources;
  std::map<std::string, std::shared_ptr<IzrSqlConnection>> FConnections;
  std::map<std::string, std::string> FParameterValues;
  int32_t FUpdateCount = 0;
  friend class TzrElement;
};

// Lower case by ICU's root locale, never the process locale: data source and connection names
// match in any letter case the same way everywhere.
std::string ZrUnicodeLower(std::string_view AText);
// A new version-4 GUID from the system's random source, "{XXXXXXXX-XXXX-...}".
std::string ZrNewGuidText();
// Sets the report's copy count from a number text (1 to 999).
void ZrSetCopies(TzrReport& AReport, std::string_view AText);
// Copies every editable property but AExcludeKeys by its value text.
void ZrCopyProperties(TzrElement& ATarget, const TzrElement& ASource, const std::vector<std::string>& AExcludeKeys);
