// Report engine: the shape, check-box and barcode objects, and the registry that finds
// object classes by type key and groups them for the designer's palette.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "report/core/zefReport.Core.Model.h"

enum TzrShapeKind : uint8_t {
  skEllipse, skTriangle, skRightTriangle, skDiamond, skPentagon, skHexagon, skOctagon, skStar, skArrowRight,
  skArrowLeft, skArrowUp, skArrowDown
};
enum TzrCheckStyle : uint8_t { cksCheck, cksCross, cksFilled };
enum TzrBarcodeType : uint8_t { btCode128, btGs1_128, btCode39, btEan13, btEan8, btUpcA, btItf, btItf14, btQr };
enum TzrQrLevel : uint8_t { qlL, qlM, qlQ, qlH };

std::string ZrShapeKindCaption(TzrShapeKind AValue);
std::string ZrBarcodeTypeKey(TzrBarcodeType AValue);
std::string ZrBarcodeTypeCaption(TzrBarcodeType AValue);
std::string ZrQrLevelKey(TzrQrLevel AValue);

class TzrShapeObject : public TzrObject {
 public:
  ZR_OBJECT_KIND(TzrShapeObject, "shape", "Form")
  void GetProperties(TzrPropertyList& AList) const override;
  bool SetProperty(std::string_view AKey, std::string_view AValue) override;
  std::string DisplayText() const override;

  TzrShapeKind FKind = skEllipse;
  uint32_t FFillColor = 0x00FFFFFFu;
  uint32_t FStrokeColor = 0xFF000000u;
  int64_t FStrokeWidth = 300;
  TzrLineStyle FStrokeStyle = lsSolid;
};

class TzrCheckBoxObject : public TzrObject {
 public:
  ZR_OBJECT_KIND(TzrCheckBoxObject, "checkbox", "Kontrollkästchen")
  void GetProperties(TzrPropertyList& AList) const override;
  bool SetProperty(std::string_view AKey, std::string_view AValue) override;
  std::string DisplayText() const override;

  // May hold [expression] parts that the drawing expands before ZrTextIsChecked.
  std::string FValue = "Ja";
  TzrCheckStyle FCheckStyle = cksCheck;
  uint32_t FMarkColor = 0xFF000000u;
  uint32_t FFillColor = 0x00FFFFFFu;
  uint32_t FBorderColor = 0xFF000000u;
  int64_t FBorderWidth = 300;
};

class TzrBarcodeObject : public TzrObject {
 public:
  ZR_OBJECT_KIND(TzrBarcodeObject, "barcode", "Strichcode")
  void GetProperties(TzrPropertyList& AList) const override;
  bool SetProperty(std::string_view AKey, std::string_view AValue) override;
  std::string DisplayText() const override;

  std::string FText = "4006381333931";
  TzrBarcodeType FBarcodeType = btEan13;
  TzrQrLevel FQrLevel = qlM;
  bool FShowText = true;
  uint32_t FBarColor = 0xFF000000u;
  uint32_t FFillColor = 0x00FFFFFFu;
  std::string FFontFamily = "Roboto";
  double FFontSize = 8;
  bool FQuietZone = true;
};

// Whether a check box's (expanded) value counts as ticked: yes-words, or a number not zero.
bool ZrTextIsChecked(std::string_view AText);

// Object classes by type key and palette group. Process-wide, filled at program start on the
// main thread and never locked.
class TzrObjectRegistry {
 public:
  TzrObjectRegistry() = delete;
  // A class already registered keeps its first group.
  static void RegisterClass(TzrObjectClass AClass, std::string_view AGroup);
  // The first registered class whose type key equals AKey exactly; nullptr when none.
  static TzrObjectClass FindByKey(std::string_view AKey);
  static bool IsRegistered(TzrObjectClass AClass);
  static std::vector<TzrObjectClass> Classes();
  // Empty when the class is not registered.
  static std::string GroupOf(TzrObjectClass AClass);
};
