/*
 * Checks the report's object model: properties read and written as text by key, unique names,
 * inheritance from a base report, band order, page geometry, JSON lists, images, fonts and copies.
 * A typical check sets a text through SetProperty, then compares the value text, the display text
 * or the exact message that ErrorOf catches. Lengths are whole thousandths of a millimetre, so 200
 * shows as "0,2 mm". Several tests address a property by its position in the list, so inserting or
 * moving one shifts those indexes too. The tests build their own reports and objects and share
 * only kPng and the helper functions, so they can run in any order.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/rtl/zefRtl.Base64.h"
#include "platform/rtl/zefRtl.Json.h"
#include "report/core/zefReport.Core.Model.h"
#include "tests/common/TestSupport.h"

namespace Model_test {

namespace {

// Returns a marker text when nothing is thrown, so a call that wrongly succeeds shows up as a text
// mismatch. It sees the message only, not the exact exception type.
std::string ErrorOf(const std::function<void()>& AAction) {
  try {
    AAction();
  } catch (const EzrError& e) {
    return e.Message();
  }
  return "(kein Fehler)";
}

// Just enough for the format check to answer PNG. It is not a complete picture, so it suits tests
// that store or copy bytes but not ones that would draw them.
const TBytes kPng = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0x0D, 'I', 'H', 'D', 'R'};

TEST(ReportModel, TextFieldListsItsPropertiesInOrderWithKinds) {
  TzrTextObject t;
  const TzrPropertyList list = t.Properties();
  const std::vector<std::pair<std::string, TzrPropertyKind>> expected = {
      {"name", pkName},          {"type", pkReadOnly},       {"visible", pkBool},
      {"left", pkLength},        {"top", pkLength},          {"width", pkLength},
      {"height", pkLength},      {"text", pkText},           {"html", pkBool},
      {"wordWrap", pkBool},      {"displayFormat", pkText},  {"canGrow", pkBool},
      {"canShrink", pkBool},     {"textDirection", pkEnum},  {"hyperlink", pkText},
      {"anchor", pkText},        {"fontFamily", pkFont},     {"fontSize", pkNumber},
      {"bold", pkBool},          {"italic", pkBool},         {"underline", pkBool},
      {"color", pkColor},        {"align", pkEnum},          {"vAlign", pkEnum},
      {"fillColor", pkColor},    {"borderLeft", pkBool},     {"borderTop", pkBool},
      {"borderRight", pkBool},   {"borderBottom", pkBool},   {"borderColor", pkColor},
      {"borderWidth", pkLength}, {"borderStyle", pkEnum},    {"paddingLeft", pkLength},
      {"paddingTop", pkLength},  {"paddingRight", pkLength}, {"paddingBottom", pkLength},
      {"highlights", pkDialog},  {"onBeforePrint", pkEvent}};
  // Must stop the test on a mismatch, because the loop below and the fixed indexes further down
  // would read past a shorter list.
  ASSERT_EQ(list.size(), 38u);
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(list[i].Key, expected[i].first) << i;
    EXPECT_EQ(list[i].Kind, expected[i].second) << list[i].Key;
  }
  // Defaults as value and display texts.
  EXPECT_EQ(t.GetPropertyValue("type"), "Textfeld");
  EXPECT_EQ(t.GetPropertyValue("fontFamily"), "Roboto");
  EXPECT_EQ(t.GetPropertyValue("fontSize"), "10");
  // Index 17 is fontSize. Value is the plain text that SetProperty takes back, "10", while Display
  // adds the unit for the reader, "10 pt".
  EXPECT_EQ(list[17].Display, "10 pt");
  // The first pair of digits is the alpha channel, so 00 makes the default fill fully transparent
  // although its colour part is white.
  EXPECT_EQ(t.GetPropertyValue("fillColor"), "#00FFFFFF");
  EXPECT_EQ(t.GetPropertyValue("borderWidth"), "200");
  EXPECT_EQ(list[30].Display, "0,2 mm");
  // The limit uses the same unit as the value: 10000 is the 10,0 mm that the range message for
  // borderWidth names.
  EXPECT_EQ(list[30].MaxValue, 10000);
  EXPECT_EQ(t.GetPropertyValue("vAlign"), "center");
  EXPECT_EQ(list[23].Display, "Mitte");
  EXPECT_EQ(list[36].Display, "(keine)");
  EXPECT_EQ(list[8].Display, "Nein");

  TzrLineObject line;
  TzrRectObject rect;
  TzrImageObject image;
  EXPECT_EQ(line.Properties().size(), 11u);
  EXPECT_EQ(rect.Properties().size(), 13u);
  EXPECT_EQ(image.Properties().size(), 12u);
  EXPECT_EQ(image.GetPropertyValue("imageMode"), "fit");
  EXPECT_EQ(rect.GetPropertyValue("strokeWidth"), "300");
  EXPECT_EQ(line.Properties().back().Key, "onBeforePrint");
}

// The parsers differ in what they forgive. Length, number, colour and routine name drop outer
// blanks; Ja/Nein values and line styles do not.
TEST(ReportModel, ValueTextsParseAndReject) {
  EXPECT_EQ(ZrParseLength(" 12500 ", "Breite"), 12500);
  // A length is a whole number without unit or decimals. The last text does not fit into 64 bits
  // and must be refused like the others instead of wrapping round.
  for (const char* bad : {"12,5", "12.5", "12 mm", "", "99999999999999999999"})
    EXPECT_EQ(ErrorOf([&] { ZrParseLength(bad, "Breite"); }),
              std::string("Breite: \"") + bad + "\" ist keine gültige Länge.");
  EXPECT_EQ(ZrLengthText(0), "0,0 mm");
  EXPECT_EQ(ZrLengthText(-1500), "-1,5 mm");
  // Display rounds to one decimal, so a nonzero length can read as zero: 1 is 0.001 mm.
  EXPECT_EQ(ZrLengthText(1), "0,0 mm");
  EXPECT_EQ(ZrParseNumber(" 1e3 ", "X"), 1000);
  EXPECT_EQ(ZrParseNumber("2.5", "X"), 2.5);
  // Number texts use a decimal point in both directions, although the display texts for lengths
  // use a comma.
  EXPECT_EQ(ErrorOf([] { ZrParseNumber("2,5", "X"); }), "X: \"2,5\" ist keine gültige Zahl.");
  EXPECT_EQ(ZrNumberText(1.5), "1.5");
  EXPECT_EQ(ZrNumberText(2), "2");
  EXPECT_EQ(ZrNumberText(0.00001), "1E-5");
  EXPECT_TRUE(ZrParseBool("TRUE", "B"));
  EXPECT_FALSE(ZrParseBool("False", "B"));
  // "ja" and "1" are refused here, yet ZrNormalizeParameterValue accepts both for a boolean
  // parameter. The two must not be swapped.
  for (const char* bad : {" true", "1", "ja", ""})
    EXPECT_EQ(ErrorOf([&] { ZrParseBool(bad, "B"); }), std::string("B: \"") + bad + "\" ist kein Ja/Nein-Wert.");
  EXPECT_EQ(ZrParseColor(" #ff0000ff ", "C"), 0xFF0000FFu);
  EXPECT_EQ(ZrParseColor("#FF0000FF", "C"), 0xFF0000FFu);
  // The short three-digit form, a missing "#" and digits outside hexadecimal are all refused.
  for (const char* bad : {"#F00", "FF0000FF", "#GG000000"})
    EXPECT_EQ(ErrorOf([&] { ZrParseColor(bad, "C"); }),
              std::string("C: \"") + bad + "\" ist keine gültige Farbe (#AARRGGBB).");
  EXPECT_EQ(ZrParseLineStyle("DASHDOT", "S"), lsDashDot);
  EXPECT_EQ(ErrorOf([] { ZrParseLineStyle(" dot", "S"); }), "S: unbekannter Linienstil \" dot\".");
  EXPECT_EQ(ZrParseRoutineName("  Über_1 ", "R"), "Über_1");
  EXPECT_EQ(ErrorOf([] { ZrParseRoutineName("1a", "R"); }), "R: \"1a\" ist kein gültiger Routinenname.");
  EXPECT_EQ(ZrTryParseDuplex("LONGEDGE"), 1);
  // An unknown duplex text gives -1 and no exception, so the caller has to test the result.
  EXPECT_EQ(ZrTryParseDuplex("both"), -1);
  // Both ends of the range are allowed.
  EXPECT_EQ(ZrCheckLengthRange(0, 0, 10, "R"), 0);
  EXPECT_EQ(ZrCheckLengthRange(10, 0, 10, "R"), 10);
}

// A refused value must leave all properties as they were, not just the one being set. Each row
// holds a key, a bad text and the full message.
TEST(ReportModel, SetPropertyRangesAndMessagesLeaveTheObjectUnchanged) {
  struct TCase {
    const char* Key;
    const char* Value;
    const char* Message;
  } cases[] = {
      {"width", "-1", "Breite: erlaubt sind 0,0 mm bis 5000,0 mm."},
      {"left", "-5000001", "Links: erlaubt sind -5000,0 mm bis 5000,0 mm."},
      {"fontSize", "400.5", "Schriftgröße: erlaubt sind 1 bis 400 pt."},
      {"fontSize", "0.5", "Schriftgröße: erlaubt sind 1 bis 400 pt."},
      {"fontSize", "zehn", "Schriftgröße: \"zehn\" ist keine gültige Zahl."},
      {"textDirection", "up", "Textrichtung: unbekannter Wert \"up\"."},
      {"fontFamily", "   ", "Schriftart: bitte eine Schrift angeben."},
      {"borderWidth", "10001", "Rahmenstärke: erlaubt sind 0,0 mm bis 10,0 mm."},
      {"paddingRight", "100001", "Innenabstand rechts: erlaubt sind 0,0 mm bis 100,0 mm."},
      {"borderTop", "yes", "Rahmen Oben: \"yes\" ist kein Ja/Nein-Wert."},
      {"color", "#12", "Schriftfarbe: \"#12\" ist keine gültige Farbe (#AARRGGBB)."},
      {"vAlign", "middle", "Senkrechte Ausrichtung: unbekannter Wert \"middle\"."},
      {"onBeforePrint", "a b", "Vor der Ausgabe: \"a b\" ist kein gültiger Routinenname."},
      {"name", "neu", "Das Element gehört zu keinem Report."},
      {"highlights", "{}", "Bedingte Formatierung: ungültiger Wert (JSON-Liste erwartet)."},
      {"highlights", R"([{"condition":"x","color":"rot"}])",
       "Bedingte Formatierung, Schriftfarbe: \"rot\" ist keine gültige Farbe (#AARRGGBB)."},
  };
  TzrTextObject t;
  // Taken once before the loop: since no case may change anything, the same snapshot serves for
  // each of them.
  TzrPropertyList before = t.Properties();
  for (const TCase& c : cases) {
    EXPECT_EQ(ErrorOf([&] { t.SetProperty(c.Key, c.Value); }), c.Message) << c.Key;
    const TzrPropertyList after = t.Properties();
    for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].Value, before[i].Value) << c.Key;
  }
  // Keys are case-sensitive, so "Name" is as unknown as "nope". An unknown key returns false,
  // while a known key with a bad value throws; callers have to handle both.
  EXPECT_FALSE(t.SetProperty("Name", "x"));
  EXPECT_FALSE(t.SetProperty("nope", "x"));
  EXPECT_EQ(t.GetPropertyValue("nope"), "");

  // The limit itself is valid: -5000000 is -5000,0 mm, and one unit less was refused above.
  EXPECT_TRUE(t.SetProperty("left", "-5000000"));
  EXPECT_TRUE(t.SetProperty("fontSize", "400"));
  EXPECT_TRUE(t.SetProperty("textDirection", "RTL"));
  EXPECT_EQ(t.FTextDirection, tdRightToLeft);
  EXPECT_TRUE(t.SetProperty("fontFamily", " Arial "));
  EXPECT_EQ(t.FFontFamily, "Arial");
  // The border keys switch single members of one set. Top and left go in and top comes out again,
  // so left must survive.
  EXPECT_TRUE(t.SetProperty("borderTop", "true"));
  EXPECT_TRUE(t.SetProperty("borderLeft", "true"));
  EXPECT_TRUE(t.SetProperty("borderTop", "FALSE"));
  EXPECT_EQ(t.FBorderSides, TzrBorderSides{bsLeft});
  // SetBounds raises a negative size to 0 without complaint, where SetProperty("width", "-1")
  // throws.
  t.SetBounds(1, 2, -1, -5);
  EXPECT_EQ(t.Width(), 0);
  EXPECT_EQ(t.Height(), 0);
  EXPECT_EQ(t.Left(), 1);
  EXPECT_TRUE(t.SetProperty("text", "Summe: [Betrag]"));
  EXPECT_EQ(t.DisplayText(), ": Summe: [Betrag]");
}

// Names are unique across pages, bands and objects of one report. Generated names join a prefix
// and a counter that the report keeps for it.
TEST(ReportModel, NamesCountersRenamesAndChangeNotification) {
  TzrReport r;
  int changes = 0;
  r.OnChange = [&](TzrReport&) { ++changes; };
  TzrPage* page = r.AddPage();
  EXPECT_EQ(page->Name(), "page_1");
  TzrBand* band = page->AddBand(bkMasterData, 10000);
  EXPECT_EQ(band->Name(), "band_1");
  TzrObject* a = band->AddObject(&TzrTextObject::Create);
  EXPECT_EQ(a->Name(), "text_1");
  EXPECT_EQ(a->Width(), 40000);
  EXPECT_EQ(a->Height(), 6000);
  EXPECT_EQ(a->Band(), band);
  // An explicit name moves the counter forward: after text_7 the next generated name is text_8,
  // not text_2. Each prefix counts alone, so the line still starts at 1.
  band->AddObject(&TzrTextObject::Create, "text_7");
  EXPECT_EQ(band->AddObject(&TzrTextObject::Create)->Name(), "text_8");
  EXPECT_EQ(band->AddObject(&TzrLineObject::Create)->Name(), "line_1");
  EXPECT_EQ(ErrorOf([&] { band->AddObject(&TzrTextObject::Create, "text_7"); }),
            "Der Schlüssel \"text_7\" ist im Report bereits vergeben.");
  EXPECT_EQ(ErrorOf([&] { band->AddObject(&TzrTextObject::Create, "7x"); }),
            "Ungültiger Schlüssel \"7x\": erlaubt sind a–z, 0–9 und \"_\", Beginn mit Buchstabe.");
  // The two refused calls added nothing; the four are text_1, text_7, text_8 and line_1.
  EXPECT_EQ(band->Count(), 4);
  EXPECT_EQ(ErrorOf([&] { a->SetProperty("name", "text_8"); }), "Der Name \"text_8\" ist im Report bereits vergeben.");
  EXPECT_EQ(ErrorOf([&] { a->SetProperty("name", "page_1"); }), "Der Name \"page_1\" ist im Report bereits vergeben.");
  EXPECT_EQ(ErrorOf([&] { a->SetProperty("name", "Bad Name"); }),
            "Ungültiger Name \"Bad Name\": erlaubt sind a–z, 0–9 und \"_\", Beginn mit Buchstabe.");
  changes = 0;
  // After trimming this is the current name, so the call succeeds but sends no change
  // notification.
  EXPECT_TRUE(a->SetProperty("name", " text_1 "));
  EXPECT_EQ(changes, 0);
  // A rename has to update the lookup by name and the counter too: kopf_20 makes the next kopf
  // name kopf_21.
  EXPECT_TRUE(a->SetProperty("name", "kopf_20"));
  EXPECT_EQ(r.FindElement("kopf_20"), a);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(r.NewName("kopf"), "kopf_21");

  changes = 0;
  // Ten changes inside the bracket are reported as one when it closes. The second EndUpdate has no
  // matching BeginUpdate and must not notify again.
  r.BeginUpdate();
  for (int i = 0; i < 10; ++i) a->SetProperty("left", std::to_string(i));
  r.EndUpdate();
  r.EndUpdate();
  EXPECT_EQ(changes, 1);

  // The second argument shifts the copy sideways: the loop above left a at 9, so the copy stands
  // at 2009.
  TzrObject* copy = band->DuplicateObject(a, 2000);
  EXPECT_EQ(copy->GetTypeKey(), "text");
  EXPECT_EQ(copy->Left(), 9 + 2000);
  EXPECT_EQ(copy->Width(), a->Width());
  // The number is a step and not a target index. From index 0 a further step back is refused with
  // false.
  EXPECT_TRUE(band->MoveObject(copy, -4));
  EXPECT_EQ(band->IndexOf(copy), 0);
  EXPECT_FALSE(band->MoveObject(copy, -1));
  // The name is saved first so that the check after RemoveObject does not have to read through the
  // old pointer.
  const std::string copyName = copy->Name();
  band->RemoveObject(copy);
  EXPECT_EQ(r.FindElement(copyName), nullptr);
  // Four objects remain, so 3 is the last valid index.
  EXPECT_THROW(band->GetObject(4), EListError);

  TzrTextObject loose;
  EXPECT_TRUE(loose.SetProperty("left", "5"));  // no report: silent
  // A new object needs a name that is unique in the report, so a band outside a report cannot
  // create one.
  EXPECT_EQ(ErrorOf([&] {
              TzrBand b;
              b.AddObject(&TzrTextObject::Create);
            }),
            "Das Band gehört zu keinem Report.");
}

TEST(ReportModel, InheritanceOverridesAndReset) {
  TzrReport r;
  TzrBand* band = r.AddPage()->AddBand(bkPageHeader, 0);
  auto* t = static_cast<TzrTextObject*>(band->AddObject(&TzrTextObject::Create, "kopf"));
  t->SetProperty("text", "Basis");
  // Takes the present values as base values, which is why the text is set beforehand. Of the path,
  // just the file name shows in baseReport.
  r.MarkAllInherited("/basis/vorlage.zrp");
  EXPECT_EQ(r.GetPropertyValue("baseReport"), "vorlage.zrp");
  EXPECT_TRUE(t->IsInherited());
  EXPECT_TRUE(band->IsInherited());
  // Setting the same name with blanks around it is no rename and is allowed even on an inherited
  // element.
  EXPECT_TRUE(t->SetProperty("name", "  kopf "));
  EXPECT_EQ(ErrorOf([&] { t->SetProperty("name", "anders"); }),
            "\"kopf\" ist aus dem Basisbericht geerbt: der Name verbindet es mit dem Basisbericht und kann nicht "
            "geändert werden.");
  std::string base;
  EXPECT_FALSE(t->BaseValue("name", base));
  EXPECT_TRUE(t->BaseValue("text", base));
  EXPECT_EQ(base, "Basis");
  EXPECT_FALSE(t->IsOverridden("text"));
  t->SetProperty("text", "Eigen");
  t->SetProperty("bold", "true");
  EXPECT_TRUE(t->IsOverridden("text"));
  TzrKeyValueList overrides;
  t->GetOverrides(overrides);
  // The overrides follow property order, text before bold, and carry the current values, not the
  // base ones.
  EXPECT_EQ(overrides, (TzrKeyValueList{{"text", "Eigen"}, {"bold", "true"}}));
  EXPECT_TRUE(t->ResetToBase("text"));
  EXPECT_EQ(t->Text(), "Basis");
  // "type" is read-only, so there is nothing to reset.
  EXPECT_FALSE(t->ResetToBase("type"));
  // Marking again takes the current values as the new base.
  t->MarkInherited();
  EXPECT_FALSE(t->IsOverridden("bold"));
  // A band property present only for some kinds shows as an override when it appears later.
  band->SetProperty("kind", "masterData");
  band->GetOverrides(overrides);
  EXPECT_EQ(overrides.front(), (std::pair<std::string, std::string>{"kind", "masterData"}));
  bool hasDataSource = false;
  for (const auto& o : overrides) hasDataSource = hasDataSource || o.first == "dataSource";
  EXPECT_TRUE(hasDataSource);
  EXPECT_FALSE(band->IsOverridden("dataSource"));
  r.DetachBase();
  EXPECT_FALSE(t->IsInherited());
  // On failure the output text is emptied: base still held "Basis" from the earlier call.
  // GetOverrides likewise clears a list that arrives filled.
  EXPECT_FALSE(t->BaseValue("text", base));
  EXPECT_EQ(base, "");
  t->GetOverrides(overrides);
  EXPECT_TRUE(overrides.empty());
}

TEST(ReportModel, BandsKeepKindOrderAndClearWhatTheirKindLacks) {
  TzrReport r;
  r.RegisterDataSource(std::make_shared<TzrMemoryDataSource>(u"Kunden"));
  r.RegisterDataSource(std::make_shared<TzrMemoryDataSource>(u"Posten"));
  TzrPage* page = r.AddPage();
  // A new band is raised to the minimum height of 2000, as checked below. Setting height to 1000
  // through SetProperty is refused instead.
  TzrBand* title = page->AddBand(bkReportTitle, 1000, "titel");
  page->AddBand(bkPageFooter, 10000, "fuss");
  page->AddBand(bkPageHeader, 10000, "kopf");
  TzrBand* data = page->AddBand(bkMasterData, 10000, "daten");
  TzrBand* group = page->AddBand(bkGroupFooter, 10000, "gruppe");
  TzrBand* data2 = page->AddBand(bkMasterData, 10000, "daten2");
  auto order = [&] {
    std::string s;
    for (int32_t i = 0; i < page->Count(); ++i) s += page->GetBand(i)->Name() + " ";
    return s;
  };
  // The bands were added as titel, fuss, kopf, daten, gruppe, daten2. The page sorts them by kind,
  // and bands of one kind keep the order in which they were added.
  EXPECT_EQ(order(), "titel kopf daten daten2 gruppe fuss ");
  EXPECT_EQ(title->Height(), 2000);
  EXPECT_TRUE(page->MoveBand(data, 1));
  EXPECT_EQ(order(), "titel kopf daten2 daten gruppe fuss ");
  // A band moves only among bands of its own kind. Two steps would take daten2 past daten and onto
  // the place of gruppe, so the whole move is refused and not shortened to one step.
  EXPECT_FALSE(page->MoveBand(data2, 2));
  EXPECT_FALSE(page->MoveBand(data, 1));

  data->SetProperty("dataSource", " Fehlt ");
  // Kept in a variable because ds points into it; a temporary list would be gone before the
  // checks.
  const TzrPropertyList props = data->Properties();
  const TzrProperty* ds = nullptr;
  for (const TzrProperty& p : props)
    if (p.Key == "dataSource") ds = &p;
  ASSERT_NE(ds, nullptr);
  // A source name that is not registered stays selectable as the last option, marked in its
  // caption, so showing the list does not lose the stored value.
  EXPECT_EQ(ds->Options, (std::vector<std::string>{"", "Kunden", "Posten", "Fehlt"}));
  EXPECT_EQ(ds->OptionCaptions.back(), "Fehlt (nicht verfügbar)");
  EXPECT_EQ(data->DisplayText(), "Daten (daten) · Fehlt");
  // These four values belong to a data band. They are set here so that the later change to a page
  // header has something to clear.
  data->SetProperty("filter", "x > 1");
  data->SetProperty("columns", "50");
  data->SetProperty("startNewPage", "true");
  data->SetProperty("allowSplit", "true");
  // A fraction inside the range gets the same message as a value outside it.
  EXPECT_EQ(ErrorOf([&] { data->SetProperty("columns", "2.5"); }), "Spalten: erlaubt sind 1 bis 50.");
  EXPECT_EQ(ErrorOf([&] { data->SetProperty("columns", "51"); }), "Spalten: erlaubt sind 1 bis 50.");
  EXPECT_EQ(ErrorOf([&] { data->SetProperty("height", "1000"); }), "Bandhöhe: erlaubt sind 2,0 mm bis 5000,0 mm.");
  EXPECT_EQ(ErrorOf([&] { data->SetProperty("kind", "kopf"); }), "Bandart: unbekannter Wert \"kopf\".");
  // A master data band has no keepTogether, so the key counts as unknown and returns false. The
  // group band accepts it once it is a header.
  EXPECT_FALSE(data->SetProperty("keepTogether", "true"));
  EXPECT_TRUE(group->SetProperty("kind", "GROUPHEADER"));
  EXPECT_TRUE(group->SetProperty("keepTogether", "true"));
  // The change of kind also moved the band: as a group footer it stood behind the data bands, as a
  // group header it stands before them.
  EXPECT_EQ(order(), "titel kopf gruppe daten2 daten fuss ");

  EXPECT_TRUE(data->SetProperty("kind", "pageHeader"));
  // daten joins the page headers behind kopf, the one already there. Values its new kind lacks
  // fall back to their defaults, with columns going from 50 to 1.
  EXPECT_EQ(order(), "titel kopf daten gruppe daten2 fuss ");
  EXPECT_EQ(data->FDataSource, "");
  EXPECT_EQ(data->FFilter, "");
  EXPECT_EQ(data->FColumns, 1);
  EXPECT_FALSE(data->FStartNewPage);
  EXPECT_FALSE(data->FAllowSplit);

  TzrBand* detail = page->AddBand(bkDetailData, 5000, "detail");
  detail->SetProperty("parentBand", "weg");
  for (const TzrProperty& p : detail->Properties())
    if (p.Key == "parentBand") {
      EXPECT_EQ(p.Caption, "Gehört zu");
      // The master data band is offered as parent. daten is missing because it has become a page
      // header, and the unknown name "weg" is kept as the last option.
      EXPECT_EQ(p.Options, (std::vector<std::string>{"", "daten2", "weg"}));
      EXPECT_EQ(p.OptionCaptions.back(), "weg (fehlt)");
    }
  page->RemoveBand(detail);
  EXPECT_EQ(r.FindElement("detail"), nullptr);
}

TEST(ReportModel, PagesPaperSizeMarginsAndWatermark) {
  TzrReport r;
  TzrPage* page = r.AddPage();
  EXPECT_EQ(page->DisplayText(), "Seite (page_1, A4 Hochformat)");
  // Turning the page swaps width and height, 210000 × 297000 to 297000 × 210000. The paper name is
  // unaffected.
  EXPECT_TRUE(page->SetProperty("orientation", "landscape"));
  EXPECT_EQ(page->Width(), 297000);
  EXPECT_EQ(page->Height(), 210000);
  EXPECT_EQ(page->Paper(), "a4");
  page->SetOrientation(orPortrait);
  // The paper name follows from the size: nobody set "letter" here, the measurements match it.
  page->SetSize(216000, 279400);
  EXPECT_EQ(page->Paper(), "letter");
  EXPECT_TRUE(page->SetProperty("paper", "A4"));
  EXPECT_EQ(page->Paper(), "a4");
  EXPECT_EQ(ErrorOf([&] { page->SetProperty("paper", "x"); }), "Unbekanntes Papierformat \"x\".");
  // The tightest case that is allowed: 210000 minus twice 100000 leaves exactly the 10 mm minimum.
  // A left margin of 100001 leaves 9999 and is refused.
  page->SetMargins(100000, 15000, 100000, 15000);
  EXPECT_EQ(page->ContentWidth(), 10000);
  const char* tooBig = "Ränder zu groß: der Druckbereich muss mindestens 10 mm breit und hoch bleiben.";
  EXPECT_EQ(ErrorOf([&] { page->SetMargins(101000, 15000, 100000, 15000); }), tooBig);
  EXPECT_EQ(ErrorOf([&] { page->SetProperty("marginLeft", "100001"); }), tooBig);
  EXPECT_EQ(ErrorOf([&] { page->SetMargins(-1, 0, 0, 0); }), "Ränder dürfen nicht negativ sein.");
  // Resets the margins for the two size checks. 5000 is below the smallest page size; 20000 is a
  // valid size but cannot hold 15000 on both sides, hence the other message.
  page->SetMargins(15000, 15000, 15000, 15000);
  EXPECT_EQ(ErrorOf([&] { page->SetSize(5000, 297000); }), "Seitengröße: erlaubt sind 10,0 mm bis 5000,0 mm.");
  EXPECT_EQ(ErrorOf([&] { page->SetSize(20000, 297000); }), "Seitengröße zu klein für die eingestellten Ränder.");
  // Both refused calls left the page at its A4 width.
  EXPECT_EQ(page->Width(), 210000);
  // A square page matches no known paper and counts as portrait. The content size is 200 minus 15
  // on each side, giving 170 mm.
  page->SetSize(200000, 200000);
  EXPECT_EQ(page->Paper(), "custom");
  EXPECT_EQ(page->Orientation(), orPortrait);
  EXPECT_EQ(page->DisplayText(), "Seite (page_1, 200 × 200 mm Hochformat)");
  EXPECT_EQ(page->GetPropertyValue("contentSize"), "170 × 170 mm");

  EXPECT_EQ(ErrorOf([&] { page->SetProperty("watermarkFontSize", "500"); }),
            "Wasserzeichen, Schriftgröße: erlaubt sind 4 bis 400 pt.");
  EXPECT_EQ(page->FWatermarkFontSize, 400);
  EXPECT_FALSE(page->HasWatermark());
  page->SetProperty("watermarkText", "   ");
  // Text made of blanks does not count as a watermark; the image further down does.
  EXPECT_FALSE(page->HasWatermark());
  // "AAAA" is valid Base64, so it passes the decoding and fails at the check of the image format.
  EXPECT_EQ(ErrorOf([&] { page->SetProperty("watermarkImage", "AAAA"); }),
            "Wasserzeichen: unbekanntes Bildformat (PNG, JPEG, GIF, BMP, WebP, SVG).");
  EXPECT_TRUE(page->SetProperty("watermarkImage", Base64Encode(kPng)));
  EXPECT_TRUE(page->HasWatermark());
  for (const TzrProperty& p : page->Properties())
    if (p.Key == "watermarkImage") {
      // Sizes are rounded up, so 16 bytes already show as 1 KB.
      EXPECT_EQ(p.Display, "PNG, 1 KB");
    }
  EXPECT_EQ(ErrorOf([&] { page->SetProperty("watermarkAngle", "91"); }),
            "Wasserzeichen, Winkel: erlaubt sind -90 bis 90 Grad.");
  page->SetProperty("subreport", "true");
  EXPECT_EQ(page->DisplayText(), "Unterbericht (page_1)");
}

// Compares the value texts pair by pair, which also covers structured values such as the highlight
// rules. The last change to dst shows that the two objects share no state.
TEST(ReportModel, AssignPropertiesCopiesEveryValueText) {
  TzrTextObject src;
  src.SetProperty("text", "Hallo [Name]");
  src.SetProperty("highlights", R"([{"condition":"Betrag < 0","color":"#FFFF0000","bold":true}])");
  src.SetProperty("paddingBottom", "1500");
  src.SetProperty("onBeforePrint", "Vorher");
  TzrTextObject dst;
  dst.AssignProperties(src);
  const TzrPropertyList a = src.Properties(), b = dst.Properties();
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].Value, b[i].Value) << a[i].Key;
  dst.SetProperty("text", "x");
  EXPECT_EQ(src.Text(), "Hallo [Name]");

  // The value text of an image holds just the bytes, so the file name is checked separately.
  // LoadFromBytes has cut the path down to "logo.png".
  TzrImageObject img, copy;
  img.LoadFromBytes(kPng, "/tmp/logo.png");
  copy.AssignProperties(img);
  EXPECT_EQ(copy.Data(), img.Data());
  EXPECT_EQ(copy.FileName(), "logo.png");
}

// The condition mixes umlauts, quotes and a line break to exercise the escaping. The written text
// is plain ASCII, so it does not depend on the encoding of the file that holds it.
TEST(ReportModel, HighlightsJsonWritesCompactAsciiAndReadsLeniently) {
  TzrHighlight colour = TzrHighlight::Create("Größe > 1 \"x\"\n");
  colour.SetColor = true;
  colour.Color = 0xFFFF0000u;
  colour.Bold = true;  // lost: SetFont is false
  TzrHighlight font = TzrHighlight::Create("a");
  // With SetFont on, all three font flags are written, even those that are false; with it off,
  // none is.
  font.SetFont = true;
  font.Italic = true;
  font.Hide = true;
  const std::string json = ZrHighlightsToJson({colour, font});
  EXPECT_EQ(json,
            R"([{"condition":"Gr\u00f6\u00dfe > 1 \"x\"\u000a","color":"#FFFF0000"},)"
            R"({"condition":"a","bold":false,"italic":true,"underline":false,"hide":true}])");
  // Brings the original in line with what was written, since the bold flag could not survive the
  // round trip.
  colour.Bold = false;
  EXPECT_EQ(ZrHighlightsFromJson(json), (std::vector<TzrHighlight>{colour, font}));
  // No rules are written as an empty text and not as "[]", though both read back as an empty list.
  EXPECT_EQ(ZrHighlightsToJson({}), "");
  EXPECT_TRUE(ZrHighlightsFromJson("  ").empty());
  EXPECT_TRUE(ZrHighlightsFromJson("[]").empty());
  // Entries that are not objects are skipped. One font key turns SetFont on even when it is false,
  // and the flags not given read as false.
  const auto mixed = ZrHighlightsFromJson(R"([1,"s",{"condition":"c","bold":false}])");
  ASSERT_EQ(mixed.size(), 1u);
  EXPECT_TRUE(mixed[0].SetFont);
  EXPECT_FALSE(mixed[0].Bold || mixed[0].Italic || mixed[0].Underline);

  TzrTextObject t;
  t.SetProperty("highlights", R"([{"condition":"a"},{"condition":"b"},{"condition":"c"}])");
  EXPECT_EQ(t.Properties()[36].Display, "3 Regeln");

  // Hostile nesting is refused with the list message, not a crash.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_EQ(ErrorOf([&] { ZrHighlightsFromJson(deep); }),
            "Bedingte Formatierung: ungültiger Wert (JSON-Liste erwartet).");

  // Has a second JSON reader check the escapes where python3 is available. Opening the file as
  // ASCII fails on any raw umlaut, and printing the text as hex keeps the console encoding out of
  // the comparison.
  if (zef::test::HaveOracle("python3")) {
    zef::test::TTempDir dir;
    const std::string file = dir.File("h.json");
    zef::test::WriteText(file, json);
    auto run = zef::test::RunProgram({"/usr/bin/python3", "-c",
                                      "import json,sys\n"
                                      "v=json.load(open(sys.argv[1],encoding='ascii'))\n"
                                      "print(v[0]['condition'].encode('utf-8').hex(), v[0]['color'], v[1]['hide'])\n",
                                      file});
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    std::string hex;
    // The bytes must be unsigned: with a signed char the UTF-8 bytes of the umlauts would be
    // negative and index outside the digit table. "G" is 0x47 and gives "47".
    for (unsigned char c : std::string("Größe > 1 \"x\"\n")) {
      const char* digits = "0123456789abcdef";
      hex += digits[c >> 4];
      hex += digits[c & 15];
    }
    EXPECT_EQ(run.Output, hex + " #FFFF0000 True\n");
  }
}

TEST(ReportModel, ParameterDefinitionsJson) {
  // Only the name is required. It is trimmed, the type becomes text, and the other fields stay
  // empty.
  const auto one = ZrParametersFromJson(R"([{"name":" Jahr "}])");
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0], (TzrReportParameter{"Jahr", "", ptText, "", {}, false}));
  // Caption, type and default are written even when empty; options and required appear only when
  // they are set, as in the full example below.
  EXPECT_EQ(ZrParametersToJson(one), R"([{"name":"Jahr","caption":"","type":"text","default":""}])");
  const TzrReportParameter full{"Kunde", "Kundin ä", ptDate, "2024-01-01", {"A", "B"}, true};
  const std::string json = ZrParametersToJson({full});
  EXPECT_EQ(json,
            R"([{"name":"Kunde","caption":"Kundin \u00e4","type":"date","default":"2024-01-01",)"
            R"("options":["A","B"],"required":true}])");
  EXPECT_EQ(ZrParametersFromJson(json), std::vector<TzrReportParameter>{full});
  EXPECT_EQ(ZrParametersFromJson(R"([{"name":"d","type":"DATE"}])")[0].ParamType, ptDate);
  // Parameter names are compared without regard to case, so "jahr" and "JAHR" clash, and the
  // message quotes the later spelling. A single object instead of a list is refused as well.
  struct TCase {
    const char* Json;
    const char* Message;
  } cases[] = {
      {R"([{"name":"jahr"},{"name":"JAHR"}])", "Parameter: \"JAHR\" ist doppelt."},
      {R"([{"name":"1a"}])", "Parameter: \"1a\" ist kein gültiger Name (Buchstaben, Ziffern, _)."},
      {R"([{"name":""}])", "Parameter: \"\" ist kein gültiger Name (Buchstaben, Ziffern, _)."},
      {R"([{"name":"a","type":"Datum"}])", "Parameter a: unbekannter Typ \"Datum\"."},
      {R"({"name":"a"})", "Parameter: ungültiger Wert (JSON-Liste erwartet)."},
  };
  for (const TCase& c : cases) EXPECT_EQ(ErrorOf([&] { ZrParametersFromJson(c.Json); }), c.Message) << c.Json;
}

// Each type has one stored form, whatever the user typed: numbers with a decimal point, dates as
// year-month-day, booleans as "true" or "false". Free text is kept unchanged, blanks included.
TEST(ReportModel, ParameterValuesNormalise) {
  struct TCase {
    TzrParameterType Type;
    const char* Input;
    const char* Stored;  // nullptr: fails with Message
    const char* Message;
  } cases[] = {
      {ptInteger, " 2024 ", "2024", nullptr},
      {ptInteger, "20x", nullptr, "Jahr: \"20x\" ist keine Ganzzahl."},
      {ptNumber, "1234,5", "1234.5", nullptr},
      {ptNumber, "1.234,5", nullptr, "Jahr: \"1.234,5\" ist keine Zahl."},
      {ptDate, "2024-05-01", "2024-05-01", nullptr},
      {ptDate, "2024-05-01T10:00:00Z", "2024-05-01", nullptr},
      {ptDate, "01.05.2024", "2024-05-01", nullptr},
      {ptDate, "2024-13-01", nullptr, "Jahr: \"2024-13-01\" ist kein Datum (TT.MM.JJJJ)."},
      {ptBoolean, "Ja", "true", nullptr},
      {ptBoolean, "NEIN", "false", nullptr},
      {ptBoolean, " 1 ", "true", nullptr},
      {ptBoolean, "0", "false", nullptr},
      {ptBoolean, "vielleicht", nullptr, "Jahr: \"vielleicht\" ist kein Ja/Nein-Wert."},
      {ptText, " frei ", " frei ", nullptr},
      {ptText, "", "", nullptr},
  };
  for (const TCase& c : cases) {
    TzrReportParameter p{"Jahr", "", c.Type, "", {}, false};
    if (c.Stored) EXPECT_EQ(ZrNormalizeParameterValue(p, c.Input), c.Stored) << c.Input;
    else EXPECT_EQ(ErrorOf([&] { ZrNormalizeParameterValue(p, c.Input); }), c.Message);
  }
  // Messages name the parameter by its caption, here "Kunde"; the cases above have no caption and
  // show the name.
  TzrReportParameter choice{"k", "Kunde", ptText, "", {"A", "B"}, false};
  EXPECT_EQ(ZrNormalizeParameterValue(choice, "A"), "A");
  EXPECT_EQ(ZrNormalizeParameterValue(choice, ""), "");
  // A choice must match an option exactly, so the leading blank is an error and is not trimmed
  // away. An empty value passes as long as the parameter is not required.
  EXPECT_EQ(ErrorOf([&] { ZrNormalizeParameterValue(choice, " A"); }),
            "Kunde: \" A\" steht nicht in der Auswahlliste.");
  choice.Required = true;
  // Blanks count as no value. This check comes before the one against the options, otherwise the
  // message would speak of the list.
  EXPECT_EQ(ErrorOf([&] { ZrNormalizeParameterValue(choice, "  "); }), "Kunde: bitte einen Wert angeben.");
}

TEST(ReportModel, ImageBytesFilesAndDisplay) {
  TzrImageObject img;
  EXPECT_EQ(img.Properties()[7].Display, "(kein Bild)");
  // Exactly 1024 bytes show as 1 KB; one more byte gives 2 KB. Zeros behind the start do not
  // disturb the recognition of the format.
  TBytes kb(1024, 0);
  std::copy(kPng.begin(), kPng.end(), kb.begin());
  img.LoadFromBytes(kb, "");
  EXPECT_EQ(img.Properties()[7].Display, "Bild, PNG, 1 KB");
  kb.push_back(0);
  img.LoadFromBytes(kb, "dir/logo.png");
  EXPECT_EQ(img.Properties()[7].Display, "logo.png, PNG, 2 KB");
  EXPECT_EQ(img.DisplayText(), ": logo.png");
  EXPECT_EQ(img.GetPropertyValue("image"), Base64Encode(kb));

  // Characters outside the alphabet are skipped; the bytes must still be an image.
  std::string b64 = Base64Encode(kPng);
  b64.insert(4, "\r\n*");
  EXPECT_TRUE(img.SetProperty("image", b64));
  EXPECT_EQ(img.Data(), kPng);
  // Bytes set through the property carry no file name, so the old one stays, and it even outlives
  // the emptied image below.
  EXPECT_EQ(img.FileName(), "logo.png");
  // Decoding and format check happen before anything is stored, so the previous picture survives
  // the refusal.
  EXPECT_EQ(ErrorOf([&] { img.SetProperty("image", Base64Encode(TBytes{1, 2, 3})); }),
            "Unbekanntes Bildformat (erlaubt: PNG, JPEG, GIF, BMP, WebP, SVG).");
  EXPECT_EQ(img.Data(), kPng);
  EXPECT_TRUE(img.SetProperty("image", ""));
  EXPECT_TRUE(img.Data().empty());
  EXPECT_EQ(img.FileName(), "logo.png");

  zef::test::TTempDir dir;
  const std::string missing = dir.File("fehlt.png");
  // The "file:" prefix makes the property read from disk instead of decoding Base64.
  EXPECT_EQ(ErrorOf([&] { img.SetProperty("image", "file:" + missing); }), "Bilddatei nicht gefunden: " + missing);
  // The content decides and not the extension: a text file called .png is refused.
  const std::string text = dir.File("text.png");
  zef::test::WriteText(text, "kein Bild");
  EXPECT_EQ(ErrorOf([&] { img.SetProperty("image", "file:" + text); }),
            "Unbekanntes Bildformat (erlaubt: PNG, JPEG, GIF, BMP, WebP, SVG).");
  const std::string good = dir.File("gut.png");
  zef::test::WriteText(good, zef::test::ToString(kPng));
  EXPECT_TRUE(img.SetProperty("image", "file:" + good));
  EXPECT_EQ(img.FileName(), "gut.png");
  // A FIFO would block a plain read; it is no image file.
  const std::string fifo = dir.File("pipe.png");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(ErrorOf([&] { img.SetProperty("image", "file:" + fifo); }), "Bilddatei nicht gefunden: " + fifo);
  EXPECT_EQ(ErrorOf([&] { img.SetProperty("image", "file:" + dir.Path()); }),
            "Bilddatei nicht gefunden: " + dir.Path());
  // The second argument is the size limit in bytes; the file has 16.
  EXPECT_EQ(ErrorOf([&] { ZrReadImageFile(good, 4); }), "Bilddatei zu groß: " + good);
  EXPECT_EQ(img.FileName(), "gut.png");
}

// Every property text of every element, in report order.
std::vector<std::string> Dump(const TzrReport& AReport) {
  std::vector<std::string> out;
  auto add = [&](const TzrPropertyList& AList) {
    for (const TzrProperty& p : AList) out.push_back(p.Key + "=" + p.Value + "|" + p.Display);
  };
  TzrPropertyList list;
  // The report's own properties come first, which fixes their positions in the result for callers
  // that drop an entry by index.
  AReport.GetProperties(list);
  add(list);
  for (int32_t i = 0; i < AReport.PageCount(); ++i) {
    const TzrPage* page = AReport.GetPage(i);
    add(page->Properties());
    for (int32_t b = 0; b < page->Count(); ++b) {
      add(page->GetBand(b)->Properties());
      for (int32_t o = 0; o < page->GetBand(b)->Count(); ++o) add(page->GetBand(b)->GetObject(o)->Properties());
    }
  }
  return out;
}

TEST(ReportModel, DefaultReportPropertiesAndIdentity) {
  auto r = TzrReport::CreateDefault();
  std::vector<std::string> names;
  // The names show the counters at work across bands: the default report has one page, four bands,
  // three text fields and one line.
  for (const char* n : {"page_1", "band_1", "band_2", "band_3", "band_4", "text_1", "line_1", "text_2", "text_3"}) {
    ASSERT_NE(r->FindElement(n), nullptr) << n;
  }
  const TzrPage* page = r->GetPage(0);
  EXPECT_EQ(page->GetBand(1)->GetObject(0)->Width(), 180000);
  auto* foot = static_cast<TzrTextObject*>(page->GetBand(3)->GetObject(0));
  EXPECT_EQ(foot->Left(), 120000);
  EXPECT_EQ(foot->FAlign, haRight);

  // A GUID in braces has 38 characters. Position 15 holds the version digit, 4 for a random GUID,
  // and position 20 the variant, one of 8, 9, A or B.
  EXPECT_EQ(r->Id().size(), 38u);
  EXPECT_EQ(r->Id()[15], '4');
  EXPECT_NE(std::string("89AB").find(r->Id()[20]), std::string::npos);
  EXPECT_NE(TzrReport().Id(), r->Id());
  EXPECT_EQ(r->CreatedUtc(), r->ModifiedUtc());
  // The id is stored in upper case. An unreadable time is ignored without an error, while the
  // valid one beside it is still taken.
  r->SetIdentity("{0123abcd-0000-4000-8000-00000000000f}", "2024-05-01T10:00:00.000Z", "kaputt");
  EXPECT_EQ(r->Id(), "{0123ABCD-0000-4000-8000-00000000000F}");
  EXPECT_EQ(r->CreatedUtc(), "2024-05-01T10:00:00.000Z");
  EXPECT_NE(r->ModifiedUtc(), "kaputt");
  // Written out instead of using ErrorOf because the exception type matters here too; ADD_FAILURE
  // covers the case that nothing is thrown.
  try {
    r->SetIdentity("0123abcd-0000-4000-8000-00000000000f", "", "");
    ADD_FAILURE();
  } catch (const EzrFormatError& e) {
    EXPECT_EQ(e.Message(), "Ungültige Report-Id \"0123abcd-0000-4000-8000-00000000000f\" (GUID erwartet).");
  }

  int changes = 0;
  r->OnChange = [&](TzrReport&) { ++changes; };
  EXPECT_TRUE(r->SetProperty("duplex", "LONGEDGE"));
  EXPECT_EQ(r->FPrintDuplex, "longEdge");
  EXPECT_EQ(ErrorOf([&] { r->SetProperty("duplex", "beide"); }), "Duplex: unbekannter Wert \"beide\".");
  // "3.0" is accepted because its value is whole; "2.5" is not.
  EXPECT_TRUE(r->SetProperty("copies", "3.0"));
  EXPECT_EQ(r->FPrintCopies, 3);
  for (const char* bad : {"0", "1000", "2.5", "-1"})
    EXPECT_EQ(ErrorOf([&] { r->SetProperty("copies", bad); }), "Kopien: ganze Zahl von 1 bis 999 erwartet.");
  EXPECT_EQ(ErrorOf([&] { r->SetProperty("copies", "drei"); }), "Kopien: \"drei\" ist keine gültige Zahl.");
  EXPECT_EQ(r->FPrintCopies, 3);
  EXPECT_FALSE(r->SetProperty("id", "x"));
  EXPECT_TRUE(r->SetProperty("script", "begin\nend;\n"));
  // The property shows a line count instead of the script. Two line breaks make three lines, the
  // last one empty.
  EXPECT_EQ(r->GetPropertyValue("script"), "3 Zeilen – Fenster „Skript“");
  EXPECT_TRUE(r->SetProperty("parameters", R"([{"name":"jahr","type":"integer"}])"));
  EXPECT_EQ(r->GetPropertyValue("parameters"), R"([{"name":"jahr","caption":"","type":"integer","default":""}])");
  // The four accepted changes are duplex, copies, script and parameters. Refused values and the
  // unknown key "id" must not notify.
  EXPECT_EQ(changes, 4);
}

TEST(ReportModel, EmbeddedFontsFollowTheLicence) {
  const std::string dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  ZEF_REQUIRE_FILES(dejavu);
  TzrReport r;
  const TBytes data = ReadAllBytes(dejavu);
  // The family name comes from the font data and not from the file name.
  EXPECT_EQ(r.EmbedFont("/x/DejaVuSans.ttf", data).Family, "DejaVu Sans");
  // The same font under another path and spelling is not embedded a second time.
  r.EmbedFont("dejavusans.TTF", data);
  EXPECT_EQ(r.EmbeddedFontCount(), 1);
  EXPECT_EQ(r.GetPropertyValue("embeddedFonts"), "DejaVu Sans");
  EXPECT_EQ(ErrorOf([&] { r.EmbedFont("/x/kaputt.ttf", TBytes(40, 0)); }),
            "\"kaputt.ttf\" ist keine lesbare TrueType/OpenType-Schrift.");
  // Works on a copy of the real font in which just the licence field is changed, so nothing else
  // can be the cause of the refusal.
  TBytes restricted = data;
  // fsType sits at offset 8 of the OS/2 table.
  std::string text(restricted.begin(), restricted.end());
  // Font files store numbers with the high byte first: the table count stands at offset 4, and
  // 16-byte table records follow the 12-byte header.
  const uint16_t tables = static_cast<uint16_t>((restricted[4] << 8) | restricted[5]);
  for (uint16_t i = 0; i < tables; ++i) {
    const size_t rec = 12 + 16 * size_t{i};
    if (text.compare(rec, 4, "OS/2") != 0) continue;
    // Bytes 8 to 11 of a record give the position of the table in the file.
    const size_t off = (size_t{restricted[rec + 8]} << 24) | (size_t{restricted[rec + 9]} << 16) |
                       (size_t{restricted[rec + 10]} << 8) | restricted[rec + 11];
    // Writes 0x0002, high byte first. The table checksum is left as it was, so the licence check
    // must be reached without it matching.
    restricted[off + 8] = 0;
    restricted[off + 9] = 2;
  }
  EXPECT_EQ(ErrorOf([&] { r.EmbedFont("r.ttf", restricted); }),
            "Die Lizenz der Schrift \"DejaVu Sans\" verbietet das Einbetten (fsType 0x0002).");
  r.RemoveEmbeddedFont("DEJAVU SANS");
  EXPECT_EQ(r.EmbeddedFontCount(), 0);
}

// Sets unusual values at report, page, band and object level before copying, so that a field left
// out of the copy shows up in the comparison of the two dumps.
TEST(ReportModel, RenderCopyIsEqualAndIndependent) {
  auto r = TzrReport::CreateDefault();
  TzrPage* page = r->GetPage(0);
  page->SetPaperSize("a5", orLandscape);
  page->SetMargins(5000, 6000, 7000, 8000);
  page->SetProperty("watermarkText", "ENTWURF");
  page->SetProperty("watermarkImage", Base64Encode(kPng));
  TzrBand* data = page->GetBand(2);
  data->SetProperty("dataSource", "Kunden");
  data->SetProperty("columns", "2");
  auto* img = static_cast<TzrImageObject*>(data->AddObject(&TzrImageObject::Create, "logo_3"));
  img->LoadFromBytes(kPng, "logo.png");
  static_cast<TzrTextObject*>(data->GetObject(0))
      ->SetProperty("highlights", R"([{"condition":"Betrag < 0","color":"#FFFF0000"}])");
  TzrPage* sub = r->AddPage("unter");
  sub->SetProperty("subreport", "true");
  sub->SetSize(100000, 50000);
  r->SetProperty("parameters", R"([{"name":"jahr","type":"integer"}])");
  r->MarkAllInherited("basis.zrp");
  int changes = 0;
  // Attached after the setup, so that the counter shows whether copying itself notifies the
  // original.
  r->OnChange = [&](TzrReport&) { ++changes; };

  auto copy = r->CreateRenderCopy();
  std::vector<std::string> a = Dump(*r), b = Dump(*copy);
  // The base link is not copied.
  a.erase(a.begin() + 3);
  b.erase(b.begin() + 3);
  EXPECT_EQ(a, b);
  EXPECT_EQ(changes, 0);
  EXPECT_FALSE(copy->GetPage(0)->IsInherited());
  // The copy knows the names in use: logo_3 exists, so the next one is logo_4.
  EXPECT_EQ(copy->NewName("logo"), "logo_4");

  static_cast<TzrTextObject*>(copy->FindElement("text_2"))->SetText("geändert");
  copy->GetPage(0)->SetProperty("watermarkText", "");
  EXPECT_EQ(static_cast<TzrTextObject*>(r->FindElement("text_2"))->Text(), "Datenzeile");
  EXPECT_EQ(r->GetPage(0)->FWatermarkText, "ENTWURF");
  // The original must still be readable after the copy is gone. Its dump is one entry longer than
  // a, which lost the base link above.
  copy.reset();
  EXPECT_EQ(Dump(*r).size(), a.size() + 1);
}

}  // namespace

}  // namespace Model_test
