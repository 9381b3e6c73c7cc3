/*
 * Checks the shape, checkbox and barcode report objects through their text-based property
 * interface: key order, defaults, parsing, clamping and German error messages. Tests mostly go in
 * through SetProperty and then read the public field, so they tie the text form to the stored
 * value. Later tests place objects in a band of a default report to watch display texts and change
 * notification, and look up the Create functions in the static object registry. That registry is
 * shared by the whole process, so its entries outlive a single test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "report/core/zefReport.Core.Objects.h"

namespace Objects_test {

namespace {

// Turns a thrown EzrError into its message so that a test can compare texts. Without an error it
// returns a marker text, which makes a missing exception show up as a readable mismatch. Other
// exception types pass through and fail the test.
std::string ErrorOf(const std::function<void()>& AAction) {
  try {
    AAction();
  } catch (const EzrError& e) {
    return e.Message();
  }
  return "(kein Fehler)";
}

// Returns the keys listed after "height", where the properties specific to an object class begin.
std::vector<std::string> KeysAfterObject(const TzrObject& AObject) {
  std::vector<std::string> keys;
  bool past = false;
  for (const TzrProperty& p : AObject.Properties()) {
    // Tested before the flag is set, so "height" itself stays out of the result.
    if (past) keys.push_back(p.Key);
    if (p.Key == "height") past = true;
  }
  return keys;
}

TEST(ReportObjects, PropertyListsInOrderWithDefaults) {
  TzrShapeObject shape;
  TzrCheckBoxObject check;
  TzrBarcodeObject barcode;
  // Whole vectors are compared, so a moved, added or missing property fails as well as a renamed
  // one.
  EXPECT_EQ(KeysAfterObject(shape),
            (std::vector<std::string>{"shape", "fillColor", "strokeColor", "strokeWidth", "strokeStyle", "onBeforePrint"}));
  EXPECT_EQ(KeysAfterObject(check), (std::vector<std::string>{"value", "checkStyle", "markColor", "fillColor",
                                                              "borderColor", "borderWidth", "onBeforePrint"}));
  EXPECT_EQ(KeysAfterObject(barcode),
            (std::vector<std::string>{"barcodeType", "text", "qrLevel", "showText", "quietZone", "barColor",
                                      "fillColor", "fontFamily", "fontSize", "onBeforePrint"}));

  // Values are read back as text, numbers included: a stroke width of 300 comes back as "300".
  EXPECT_EQ(shape.GetPropertyValue("shape"), "ellipse");
  EXPECT_EQ(shape.GetPropertyValue("fillColor"), "#00FFFFFF");
  EXPECT_EQ(shape.GetPropertyValue("strokeWidth"), "300");
  EXPECT_EQ(check.GetPropertyValue("value"), "Ja");
  EXPECT_EQ(barcode.GetPropertyValue("text"), "4006381333931");
  EXPECT_EQ(barcode.GetPropertyValue("barcodeType"), "ean13");
  EXPECT_EQ(barcode.GetPropertyValue("qrLevel"), "M");
  EXPECT_EQ(barcode.GetPropertyValue("fontSize"), "8");

  for (const TzrProperty& p : barcode.Properties()) {
    if (p.Key == "barcodeType") {
      EXPECT_EQ(p.Kind, pkEnum);
      EXPECT_EQ(p.Options, (std::vector<std::string>{"code128", "gs1-128", "code39", "ean13", "ean8", "upca", "itf",
                                                     "itf14", "qr"}));
      // Options and OptionCaptions run in parallel: index 6 is "itf" in the key list above, so its
      // caption must sit at index 6 too.
      EXPECT_EQ(p.OptionCaptions[6], "Interleaved 2 of 5");
      EXPECT_EQ(p.Category, "Allgemein");
      EXPECT_EQ(p.Caption, "Codeart");
    }
    if (p.Key == "fontSize") {
      EXPECT_EQ(p.Kind, pkNumber);
    }
  }
  for (const TzrProperty& p : shape.Properties()) {
    if (p.Key == "strokeStyle") {
      EXPECT_EQ(p.OptionCaptions, (std::vector<std::string>{"Durchgezogen", "Gestrichelt", "Gepunktet", "Strich-Punkt"}));
      EXPECT_EQ(p.Category, "Rahmen");
    }
  }
}

TEST(ReportObjects, SettingValuesClampsAndMessages) {
  TzrShapeObject shape;
  // Enum values are trimmed and matched without regard to case, so " STAR " selects skStar.
  EXPECT_TRUE(shape.SetProperty("shape", " STAR "));
  EXPECT_EQ(shape.FKind, skStar);
  EXPECT_EQ(ErrorOf([&] { shape.SetProperty("shape", "kreis"); }), "Form: unbekannter Wert \"kreis\".");
  // A rejected value must leave the earlier one in place.
  EXPECT_EQ(shape.FKind, skStar);
  // Out-of-range numbers are clamped without an error: 25000 becomes 20000 and -5 becomes 0.
  shape.SetProperty("strokeWidth", "25000");
  EXPECT_EQ(shape.FStrokeWidth, 20000);
  shape.SetProperty("strokeWidth", "-5");
  EXPECT_EQ(shape.FStrokeWidth, 0);
  EXPECT_EQ(ErrorOf([&] { shape.SetProperty("strokeColor", "rot"); }),
            "Rahmenfarbe: \"rot\" ist keine gültige Farbe (#AARRGGBB).");
  EXPECT_TRUE(shape.SetProperty("strokeStyle", "DashDot"));
  EXPECT_EQ(shape.FStrokeStyle, lsDashDot);
  // Property keys, unlike enum values, are case-sensitive. An unknown key gives false and no
  // exception, while a known key with a bad value throws.
  EXPECT_FALSE(shape.SetProperty("Shape", "star"));

  TzrCheckBoxObject check;
  check.SetProperty("borderWidth", "6000");
  EXPECT_EQ(check.FBorderWidth, 5000);
  // Free text is stored exactly as given, outer blanks included.
  EXPECT_TRUE(check.SetProperty("value", " [Bezahlt] "));
  EXPECT_EQ(check.FValue, " [Bezahlt] ");
  EXPECT_EQ(ErrorOf([&] { check.SetProperty("checkStyle", "tick"); }), "Zeichen: unbekannter Wert \"tick\".");

  TzrBarcodeObject barcode;
  // Font size is held between 1 and 400, so 0.5 rises to 1 and 1000 drops to 400. Text that is no
  // number is an error and is not clamped.
  barcode.SetProperty("fontSize", "0.5");
  EXPECT_EQ(barcode.FFontSize, 1);
  barcode.SetProperty("fontSize", "1000");
  EXPECT_EQ(barcode.FFontSize, 400);
  EXPECT_EQ(ErrorOf([&] { barcode.SetProperty("fontSize", "abc"); }), "Schriftgröße: \"abc\" ist keine gültige Zahl.");
  EXPECT_EQ(ErrorOf([&] { barcode.SetProperty("qrLevel", "x"); }), "Fehlerkorrektur: unbekannter Wert \"x\".");
  EXPECT_TRUE(barcode.SetProperty("qrLevel", "h"));
  EXPECT_EQ(barcode.FQrLevel, qlH);
  EXPECT_TRUE(barcode.SetProperty("barcodeType", "GS1-128"));
  EXPECT_EQ(barcode.FBarcodeType, btGs1_128);
  // A font family of blanks only is accepted and stored as an empty string.
  EXPECT_TRUE(barcode.SetProperty("fontFamily", "  "));
  EXPECT_EQ(barcode.FFontFamily, "");
  EXPECT_EQ(ErrorOf([&] { barcode.SetProperty("showText", "ja"); }), "Klarschrift: \"ja\" ist kein Ja/Nein-Wert.");
  EXPECT_TRUE(barcode.SetProperty("quietZone", "false"));
  EXPECT_FALSE(barcode.FQuietZone);
}

TEST(ReportObjects, DisplayTextsAndChangeNotification) {
  auto report = TzrReport::CreateDefault();
  TzrBand* band = report->GetPage(0)->GetBand(0);
  // The cast relies on the Create function passed in: the object added to the band is of the class
  // which that function makes.
  auto* barcode = static_cast<TzrBarcodeObject*>(band->AddObject(&TzrBarcodeObject::Create, "code"));
  auto* shape = static_cast<TzrShapeObject*>(band->AddObject(&TzrShapeObject::Create, "form"));
  auto* check = static_cast<TzrCheckBoxObject*>(band->AddObject(&TzrCheckBoxObject::Create, "haken"));
  // The display text starts with the object's name, followed by what identifies its content: type
  // and text for a barcode, the shape caption, or the checkbox value.
  EXPECT_EQ(barcode->DisplayText(), "code: EAN-13 4006381333931");
  shape->SetProperty("shape", "star");
  EXPECT_EQ(shape->DisplayText(), "form: Stern");
  EXPECT_EQ(check->DisplayText(), "haken: Ja");

  int changes = 0;
  // Attached after the objects are added and the shape is set, so the counter starts at zero for
  // the steps below.
  report->OnChange = [&](TzrReport&) { ++changes; };
  barcode->SetProperty("text", "123");
  EXPECT_EQ(changes, 1);
  // The message is dropped on purpose here; what matters is that a rejected value raises no change
  // event.
  ErrorOf([&] { barcode->SetProperty("barColor", "x"); });
  EXPECT_EQ(changes, 1);
  // A standalone object notifies nobody.
  TzrShapeObject loose;
  EXPECT_TRUE(loose.SetProperty("fillColor", "#FF00FF00"));
}

TEST(ReportObjects, TextIsChecked) {
  // Words match without regard to case and outer blanks. Numbers may use a comma or a point and
  // count as checked when they are not zero, so "1,5" and "-2" both pass.
  for (const char* yes : {" JA ", "X", "true", "Wahr", "yes", "j", "Y", "1,5", "-2", "1e3", "0.001"})
    EXPECT_TRUE(ZrTextIsChecked(yes)) << yes;
  // "0.0e5" is a valid number but equals zero, while "1,5,0" is neither a number nor a known word.
  for (const char* no : {"0", "0,0", "nein", "", "  ", "false", "0.0e5", "ja!", "1,5,0"})
    EXPECT_FALSE(ZrTextIsChecked(no)) << no;
}

TEST(ReportObjects, RegistryByTypeKeyAndGroup) {
  const std::vector<TzrObjectClass> classes = TzrObjectRegistry::Classes();
  // Fatal on failure, because the indexing below needs three entries.
  ASSERT_GE(classes.size(), 3u);
  EXPECT_EQ(classes[0], &TzrShapeObject::Create);
  EXPECT_EQ(classes[1], &TzrCheckBoxObject::Create);
  EXPECT_EQ(classes[2], &TzrBarcodeObject::Create);
  // Registering a class again changes nothing: the first group "Formen" stays and the number of
  // classes does not grow.
  TzrObjectRegistry::RegisterClass(&TzrShapeObject::Create, "Andere");
  EXPECT_EQ(TzrObjectRegistry::GroupOf(&TzrShapeObject::Create), "Formen");
  EXPECT_EQ(TzrObjectRegistry::GroupOf(&TzrCheckBoxObject::Create), "Formular");
  EXPECT_EQ(TzrObjectRegistry::GroupOf(&TzrBarcodeObject::Create), "Strichcodes");
  EXPECT_EQ(TzrObjectRegistry::Classes().size(), classes.size());
  EXPECT_EQ(TzrObjectRegistry::FindByKey("barcode"), &TzrBarcodeObject::Create);
  EXPECT_EQ(TzrObjectRegistry::FindByKey("Barcode"), nullptr);
  // The basic objects are not in the registry.
  EXPECT_EQ(TzrObjectRegistry::FindByKey("text"), nullptr);
  EXPECT_FALSE(TzrObjectRegistry::IsRegistered(&TzrTextObject::Create));
  // An unregistered class yields an empty group name and no error.
  EXPECT_EQ(TzrObjectRegistry::GroupOf(&TzrTextObject::Create), "");
  EXPECT_TRUE(TzrObjectRegistry::IsRegistered(&TzrCheckBoxObject::Create));
  // A class found by key makes objects of that class.
  EXPECT_EQ(TzrObjectRegistry::FindByKey("checkbox")()->GetTypeCaption(), "Kontrollkästchen");
}

}  // namespace

}  // namespace Objects_test
