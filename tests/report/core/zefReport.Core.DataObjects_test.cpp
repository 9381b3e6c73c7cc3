/*
 * Checks how tables, cross tables and subreports take settings given as text and what they make of
 * values out of range. Cell contents pass through CellsFromText and CellsToText as JSON, while
 * single settings go through SetProperty and are read back from fields, DisplayText or Properties.
 * Two policies show up side by side: some values are moved to the nearest limit, others raise an
 * EzrError whose German message is compared word for word. The property tests start from a default
 * report and add the object to its first band.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "report/core/zefReport.Core.DataObjects.h"
#include "report/core/zefReport.Core.Objects.h"

namespace DataObjects_test {

namespace {

// Returns a fixed marker when nothing is thrown, so a missing error shows up as a readable
// mismatch. Exceptions other than EzrError pass through and fail the test.
std::string ErrorOf(const std::function<void()>& AAction) {
  try {
    AAction();
  } catch (const EzrError& e) {
    return e.Message();
  }
  return "(kein Fehler)";
}

TEST(ReportDataObjects, TableDefaultsAndCellsText) {
  TzrTableObject t;
  // A new table is 3 by 3, with the first row bold and filled as a heading and empty cells below
  // it.
  EXPECT_EQ(t.CellsToText(),
            "{\"cols\":[30000,30000,30000],\"rows\":[6000,6000,6000],\"cells\":["
            "[{\"text\":\"Spalte 1\",\"bold\":true,\"fill\":\"#FFE8ECF1\"},{\"text\":\"Spalte 2\",\"bold\":true,"
            "\"fill\":\"#FFE8ECF1\"},{\"text\":\"Spalte 3\",\"bold\":true,\"fill\":\"#FFE8ECF1\"}],"
            "[{\"text\":\"\"},{\"text\":\"\"},{\"text\":\"\"}],[{\"text\":\"\"},{\"text\":\"\"},{\"text\":\"\"}]]}");
  // Round trip of spans, alignment, a transparent fill and non-ASCII text.
  t.CellsFromText(R"({"cols":[10,"abc",12.5,20000],"rows":[8000],"cells":[[{"text":"Grüße","align":"Center","span":5},
      {"text":"x","span":0},{"fill":"#00FFFFFF"},{"bold":1}]]})");
  // Widths are repaired one by one instead of refusing the text: 10 is raised to the minimum 1000,
  // "abc" and the fraction 12.5 fall back to the default 30000, and 20000 is kept.
  EXPECT_EQ(t.FColWidths, (std::vector<int64_t>{1000, 30000, 30000, 20000}));
  // The text asks for a span of 5, but only four columns exist from column 0 on, so it is cut to
  // 4. The span of 0 in the next cell is raised to 1.
  EXPECT_EQ(t.GetCell(0, 0).ColSpan, 4);
  EXPECT_EQ(t.GetCell(0, 0).Align, haCenter);
  EXPECT_EQ(t.GetCell(0, 1).ColSpan, 1);
  EXPECT_EQ(t.GetCell(0, 2).FillColor, 0x00FFFFFFu);
  // "bold":1 does not count as true; the number is not converted to a boolean.
  EXPECT_FALSE(t.GetCell(0, 3).Bold);
  const std::string text = t.CellsToText();
  // A fill with alpha 0 is left out when writing, although the cell still holds 0x00FFFFFF.
  EXPECT_EQ(text.find("fill"), std::string::npos);
  EXPECT_NE(text.find("Gr\\u00fc\\u00dfe"), std::string::npos) << text;
  TzrTableObject back;
  back.CellsFromText(text);
  // Writing, reading and writing again must give identical text, so the omitted fill and the
  // corrected spans lose nothing the text can express.
  EXPECT_EQ(back.CellsToText(), text);
}

TEST(ReportDataObjects, CellsTextRefusedWholly) {
  // Ten megabytes of blanks, placed inside and after an object that ends in a stray "x", make the
  // parser cross long whitespace before it can refuse the text.
  const std::string big(10 * 1024 * 1024, ' ');
  // The list already holds one entry, so the loop from 1 to 50 brings it to 51, one above the
  // limit. The rows below reach 201 the same way.
  std::string cols51 = "{\"cols\":[1";
  for (int i = 1; i < 51; ++i) cols51 += ",1";
  cols51 += "],\"rows\":[1]}";
  std::string rows201 = "{\"cols\":[1],\"rows\":[1";
  for (int i = 1; i < 201; ++i) rows201 += ",1";
  rows201 += "]}";
  const std::string bigText = "{\"cols\":[1],\"rows\":[1],\"cells\":[[{\"text\":\"" + std::string(10 * 1024 * 1024, 'a') + "\"}]]}";
  const struct {
    std::string Text;
    std::string Message;
  } cases[] = {
      {"[]", "Tabelle: ungültige Zellen (JSON-Objekt erwartet)."},
      {"{\"cols\":[1", "Tabelle: ungültige Zellen (JSON-Objekt erwartet)."},
      {"{" + big + "}" + big + "x", "Tabelle: ungültige Zellen (JSON-Objekt erwartet)."},
      {"{\"cols\":[1]}", "Tabelle: \"cols\" und \"rows\" fehlen."},
      {"{\"cols\":[],\"rows\":[1]}", "Tabelle: 1 bis 50 Spalten und 1 bis 200 Zeilen."},
      {cols51, "Tabelle: 1 bis 50 Spalten und 1 bis 200 Zeilen."},
      {rows201, "Tabelle: 1 bis 50 Spalten und 1 bis 200 Zeilen."},
      {R"({"cols":[1,2],"rows":[1],"cells":[[{"text":"a"},{"align":"middle"}]]})",
       "Tabelle: unbekannte Ausrichtung \"middle\"."},
      {R"({"cols":[1],"rows":[1],"cells":[[{"fill":"rot"}]]})", ""},
  };
  for (const auto& c : cases) {
    TzrTableObject t;
    // The state before the call is kept because a refused text must not be applied in part. In the
    // "middle" case the sizes and the first cell are valid and only the second cell is wrong, yet
    // the table has to stay at its 3 by 3 default.
    const std::string before = t.CellsToText();
    const std::string message = ErrorOf([&] { t.CellsFromText(c.Text); });
    // An empty Message marks the case where only a fragment of the error is compared, here for the
    // fill "rot".
    if (c.Message.empty())
      EXPECT_NE(message.find("Tabelle, Hintergrund"), std::string::npos) << message;
    else
      EXPECT_EQ(message, c.Message) << c.Text.substr(0, 40);
    EXPECT_EQ(t.CellsToText(), before);
  }
  // A huge cell text is no structural problem: it is kept as it is.
  TzrTableObject t;
  t.CellsFromText(bigText);
  EXPECT_EQ(t.GetCell(0, 0).Text.size(), 10u * 1024 * 1024);
}

TEST(ReportDataObjects, TableCountsAndProperties) {
  auto report = TzrReport::CreateDefault();
  TzrBand* band = report->GetPage(0)->GetBand(0);
  // AddObject takes the creating function, so the cast holds only because the type named there is
  // the one cast to.
  auto* t = static_cast<TzrTableObject*>(band->AddObject(&TzrTableObject::Create, "tabelle"));
  // The last width is made different from the others to show where new columns get theirs: growing
  // from 3 to 5 copies the 12000 twice.
  t->FColWidths.back() = 12000;
  ASSERT_TRUE(t->SetProperty("columnCount", "5"));
  EXPECT_EQ(t->FColWidths, (std::vector<int64_t>{30000, 30000, 12000, 12000, 12000}));
  EXPECT_EQ(t->GetCell(2, 4).Text, "");
  EXPECT_EQ(ErrorOf([&] { t->SetProperty("columnCount", "51"); }), "Spalten: erlaubt sind 1 bis 50.");
  // A fraction gets the range message, whereas text that is no number only has to raise some
  // error.
  EXPECT_EQ(ErrorOf([&] { t->SetProperty("columnCount", "2.5"); }), "Spalten: erlaubt sind 1 bis 50.");
  EXPECT_NE(ErrorOf([&] { t->SetProperty("columnCount", "abc"); }), "(kein Fehler)");
  // The upper limit for dataRow is the current row count, so 3 is accepted and 4 refused while the
  // table has three rows.
  t->SetProperty("dataRow", "3");
  EXPECT_EQ(ErrorOf([&] { t->SetProperty("dataRow", "4"); }), "Zeile je Datensatz: erlaubt sind 0 bis 3.");
  t->SetProperty("rowCount", "2");
  // Shrinking to two rows leaves the data row 3 outside the table, so it falls back to 0.
  EXPECT_EQ(t->FDataRow, 0);
  // The direct setter limits 1000 to 200 without an error, unlike the columnCount property, which
  // refuses 51. Added rows get as many cells as there are columns.
  t->SetRowCount(1000);
  EXPECT_EQ(t->RowCount(), 200);
  EXPECT_EQ(t->FCells.back().size(), 5u);
  EXPECT_EQ(ErrorOf([&] { t->SetProperty("fontFamily", "  "); }), "Schriftart: bitte eine Schrift angeben.");
  EXPECT_EQ(ErrorOf([&] { t->SetProperty("fontSize", "401"); }), "Schriftgröße: erlaubt sind 1 bis 400 pt.");
  // Border widths are limited silently, while the font size above is refused.
  t->SetProperty("borderWidth", "9000");
  EXPECT_EQ(t->FBorderWidth, 5000);
  t->SetProperty("dataSource", " fehlt ");
  EXPECT_EQ(t->DisplayText(), "tabelle: 200 × 5 · fehlt");
  for (const TzrProperty& p : t->Properties())
    if (p.Key == "dataSource") {
      // An unknown source stays selectable as the last option, marked as unavailable, so that
      // showing the properties does not lose the stored name.
      EXPECT_EQ(p.Options.front(), "");
      EXPECT_EQ(p.OptionCaptions.back(), "fehlt (nicht verfügbar)");
    }
  EXPECT_EQ(TzrObjectRegistry::FindByKey("table"), &TzrTableObject::Create);
  EXPECT_EQ(TzrObjectRegistry::GroupOf(&TzrSubreportObject::Create), "Daten");
}

TEST(ReportDataObjects, CrossTableProperties) {
  auto report = TzrReport::CreateDefault();
  auto* x = static_cast<TzrCrossTabObject*>(report->GetPage(0)->GetBand(0)->AddObject(&TzrCrossTabObject::Create, "kreuz"));
  // 1000 lies below the smallest row height and is raised to 2000.
  x->SetProperty("rowHeight", "1000");
  EXPECT_EQ(x->FRowHeight, 2000);
  EXPECT_EQ(ErrorOf([&] { x->SetProperty("fontFamily", "   "); }), "Schriftart: bitte eine Schrift angeben.");
  // Blanks around the value and its case are ignored.
  x->SetProperty("aggregate", " AVG ");
  EXPECT_EQ(x->FAggregate, akAvg);
  EXPECT_EQ(ErrorOf([&] { x->SetProperty("aggregate", "median"); }), "Zusammenfassen: unbekannter Wert \"median\".");
  EXPECT_EQ(ZrAggregateKindCaption(akMax), "Maximum");
}

TEST(ReportDataObjects, SubreportPageOptions) {
  auto report = TzrReport::CreateDefault();
  auto* s = static_cast<TzrSubreportObject*>(report->GetPage(0)->GetBand(0)->AddObject(&TzrSubreportObject::Create, "unter"));
  EXPECT_EQ(s->DisplayText(), "unter");
  s->SetProperty("page", " alt ");
  EXPECT_EQ(s->DisplayText(), "unter: alt");
  for (const TzrProperty& p : s->Properties())
    if (p.Key == "page") {
      // The missing page "alt" is still offered after the entry for none, with its caption saying
      // that it is missing.
      EXPECT_EQ(p.OptionCaptions, (std::vector<std::string>{"(keine)", "alt (fehlt)"}));
    }
}

}  // namespace

}  // namespace DataObjects_test
