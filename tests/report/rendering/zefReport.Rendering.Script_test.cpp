/*
 * Exercises Pascal-like scripts attached to a report, first through a bound script object and then
 * through complete renderings. The first group binds a script to a small report, runs its main
 * block and events, and reads globals or error texts back. The second group installs the script
 * binding for the duration of a test, renders rows of numbers and compares the printed texts.
 * Errors are turned into strings with a leading "! ", so results and failures fit the same
 * comparison.
 */
#include <gtest/gtest.h>

#include "platform/rtl/zefRtl.Unicode.h"
#include "report/core/zefReport.Core.Model.h"
#include "report/core/zefReport.Core.Objects.h"
#include "report/rendering/zefReport.Rendering.Engine.h"
#include "report/rendering/zefReport.Rendering.Script.h"
#include "tests/common/TestSupport.h"

namespace Script_test {

namespace {

// The fraction .75 of a day is 18:00. A fixed time keeps the rendering independent of when the
// test runs.
constexpr TDateTime kClock = 46000.75;

int64_t Mm(double AMm) { return ZrMmToLength(AMm); }

// A page with a header band "kopf" (10 mm) holding the text field "feld" and the shape "form".
struct TScriptReport {
  // The members build on one another in declaration order: the page needs the report, the band
  // needs the page, and the two objects need the band. Reordering them would use a pointer before
  // it is set.
  std::unique_ptr<TzrReport> Report = std::make_unique<TzrReport>();
  TzrPage* Page = Report->AddPage("blatt");
  TzrBand* Kopf = Page->AddBand(bkPageHeader, Mm(10), "kopf");
  TzrTextObject* Feld = static_cast<TzrTextObject*>(Kopf->AddObject(&TzrTextObject::Create, "feld"));
  TzrObject* Form = Kopf->AddObject(&TzrShapeObject::Create, "form");

  TScriptReport() {
    Report->SetTitle("Test");
    Feld->SetText("Summe [d.n]");
  }

  std::unique_ptr<TzrReportScript> Bind(const std::string& AScript, int64_t AStepLimit = kZrScriptStepLimit,
                                        int64_t ABudget = kZrScriptPassBudget) {
    Report->FScript = AScript;
    return std::make_unique<TzrReportScript>(
        *Report, [](const std::u16string&) { return TzrValue::FromDecimal(125000); }, [] { return 3; },
        [] { return 4; }, [] { return 0; }, true, AStepLimit, ABudget);
  }

  // The text of global "r" after the main block, or the error text.
  std::string Run(const std::string& ABody) {
    try {
      auto script = Bind("var r: Variant;\nbegin\n" + ABody + "\nend.");
      // These numbers feed Report.Page and Report.PageCount. They differ from the callback's page
      // 3 on purpose, so a mix-up of the two sources shows in the result.
      script->SetPage(2, 5);
      script->RunMain();
      TzrValue v;
      if (!script->TryGetVariable(u"r", v)) return "(keine Variable)";
      return Utf16ToUtf8(v.AsText());
    } catch (const std::exception& e) {
      return std::string("! ") + e.what();
    }
  }
};

std::vector<std::string> Texts(const TzrRenderedReport& AResult, const std::string& ASource) {
  std::vector<std::string> out;
  for (int32_t p = 0; p < AResult.Count(); ++p)
    for (const TzrDrawItem& it : AResult.GetPage(p)->Items())
      if (it.Source == ASource) out.push_back(it.Text);
  return out;
}

// Installs the binding for one test and removes it again.
struct TUseScript {
  // The binding is set globally, and the destructor removes it even when an assertion leaves the
  // test early. The object must therefore live until the rendering is done.
  explicit TUseScript(int64_t AStepLimit = kZrScriptStepLimit, int64_t ABudget = kZrScriptPassBudget) {
    ZrUseReportScript(AStepLimit, ABudget);
  }
  ~TUseScript() { ZrSetScriptFactory(nullptr); }
};

// A report of ARows rows of "n" with a data band "daten" holding the text field "zahl".
struct TDataReport {
  std::unique_ptr<TzrReport> Report = std::make_unique<TzrReport>();
  TzrPage* Page = Report->AddPage("blatt");
  TzrBand* Daten;
  TzrBand* Summe;

  explicit TDataReport(int ARows) {
    // The page is 2000 mm high, so even 100 rows of 5 mm fit on one page and page breaks do not
    // disturb the expected texts.
    Page->SetSize(Mm(100), Mm(2000));
    auto src = std::make_shared<TzrMemoryDataSource>(u"d");
    src->AddField(u"n", zftInteger);
    for (int i = 1; i <= ARows; ++i) src->AddRow({TzrHostValue(i)});
    Report->RegisterDataSource(src);
    Daten = Page->AddBand(bkMasterData, Mm(5), "daten");
    Daten->FDataSource = "d";
    Text(Daten, "zahl", "[d.n]");
    Summe = Page->AddBand(bkReportSummary, Mm(5), "summe");
  }
  void Text(TzrBand* ABand, const std::string& AName, const std::string& AText) {
    // The object's name ends up as the source of its draw items, which is how the rendered texts
    // are found again.
    auto* t = static_cast<TzrTextObject*>(ABand->AddObject(&TzrTextObject::Create, AName));
    t->SetBounds(0, 0, Mm(50), Mm(5));
    t->SetText(AText);
  }
  std::string Render() {
    try {
      auto result = TzrRenderEngine::Render(Report.get(), kClock);
      std::string out;
      // Rows come first, each followed by a space, then the summary behind "= ", for example "1 2
      // 3 4 5 = 15". If rendering throws, the rows already printed are lost and only the error
      // text is returned.
      for (const std::string& s : Texts(*result, "zahl")) out += s + " ";
      for (const std::string& s : Texts(*result, "ergebnis")) out += "= " + s;
      return out;
    } catch (const std::exception& e) {
      return std::string("! ") + e.what();
    }
  }
};

TEST(ReportScript, UsesScriptWhenTextOrAnyRoutineNameIsSet) {
  struct TCase {
    const char* Script;
    int Routine;  // 0 none, 1 band before, 2 band after, 3 object before
    bool Uses;
  };
  // A script of blanks and line breaks counts as none, while a routine name alone is enough even
  // when the script is empty.
  const TCase cases[] = {{"", 0, false}, {" \r\n\t ", 0, false}, {"begin end.", 0, true},
                         {"", 1, true},  {"", 2, true},          {"", 3, true}};
  for (const TCase& c : cases) {
    TScriptReport r;
    r.Report->FScript = c.Script;
    if (c.Routine == 1) r.Kopf->FOnBeforePrint = "A";
    if (c.Routine == 2) r.Kopf->FOnAfterPrint = "A";
    if (c.Routine == 3) r.Feld->SetOnBeforePrint("A");
    EXPECT_EQ(ZrReportUsesScript(*r.Report), c.Uses) << c.Script << " " << c.Routine;
  }
}

TEST(ReportScript, ProxiesReachExactlyTheirTables) {
  struct TCase {
    const char* Body;
    const char* Result;
  };
  // Properties work in millimetres and GetProp returns the stored unit, so 25.4 reads back as
  // "25,4" and "25400", and 0.0004 mm rounds to 0. RGB keeps the low byte of each part: 256
  // becomes 00, -1 becomes FF and 300 becomes 2C. Reading the text of a band gives an empty
  // string, but writing it is an error.
  const TCase cases[] = {
      {"feld.Left := 25.4; r := FloatToStr(feld.Left) + ' ' + feld.GetProp('left')", "25,4 25400"},
      {"feld.Width := 0.0004; r := feld.GetProp('width')", "0"},
      {"r := RGB(255, 0, 128)", "#FFFF0080"},
      {"r := RGB(256, -1, 300)", "#FF00FF2C"},
      {"r := kopf.Height", "10"},
      {"r := form.Color", "! Berichtsskript: Skript Zeile 3, Spalte 10: form hat keine Eigenschaft \"color\". (Hauptprogramm (Zeile 3))"},
      {"r := kopf.Left", "! Berichtsskript: Skript Zeile 3, Spalte 10: kopf hat keine Eigenschaft \"left\". (Hauptprogramm (Zeile 3))"},
      {"form.FillColor := '#FF102030'; r := form.FillColor", "#FF102030"},
      {"r := feld.Text", "Summe [d.n]"},
      {"r := kopf.Text", ""},
      {"kopf.Text := 'x'", "! Berichtsskript: Skript Zeile 3, Spalte 1: kopf hat keinen Text. (Hauptprogramm (Zeile 3))"},
      {"feld.FontSize := 12.5; feld.Bold := True; r := FloatToStr(feld.FontSize) + feld.GetProp('bold')",
       "12,5true"},
      {"feld.Visible := False; r := feld.Visible", "Nein"},
      {"feld.SetProp('nix', '1')", "! Berichtsskript: Skript Zeile 3, Spalte 13: feld hat keine Eigenschaft \"nix\". (Hauptprogramm (Zeile 3))"},
      {"feld.Left := 'abc'", "! Berichtsskript: Skript Zeile 3, Spalte 1: \"abc\" ist keine Zahl. (Hauptprogramm (Zeile 3))"},
      {"r := feld.Element.Name + feld.Element.Element.Name", "feldfeld"},
      {"r := feld.Element.Report", "! Berichtsskript: Skript Zeile 3, Spalte 18: TzrScriptElement hat kein Element Report. (Hauptprogramm (Zeile 3))"},
      {"feld.Name := 'x'", "! Berichtsskript: Skript Zeile 3, Spalte 1: TzrScriptElement.Name ist nur lesbar. (Hauptprogramm (Zeile 3))"},
      {"Report.Free", "! Berichtsskript: Skript Zeile 3, Spalte 7: TzrScriptReport wurde nicht vom Skript erzeugt und kann nicht freigegeben werden. (Hauptprogramm (Zeile 3))"},
      {"feld.Element.Free", "! Berichtsskript: Skript Zeile 3, Spalte 13: TzrScriptElement wurde nicht vom Skript erzeugt und kann nicht freigegeben werden. (Hauptprogramm (Zeile 3))"},
      {"Report.Title := Report.Title + '!'; r := Report.Title + IntToStr(Report.Page) + IntToStr(Report.PageCount)",
       "Test!25"},
      {"r := Value('d.n') * 2", "25"},
      {"r := Page * 10 + Line", "34"},
  };
  for (const TCase& c : cases) {
    // A new report per case keeps property changes made by one body from reaching the next.
    TScriptReport r;
    EXPECT_EQ(r.Run(c.Body), c.Result) << c.Body;
  }
}

TEST(ReportScript, WritesGoThroughTheElementsProperties) {
  TScriptReport r;
  // The body never assigns r, so its text is empty, which also shows that no error occurred. The
  // checks after it read the model itself, not the script's view of it.
  EXPECT_EQ(r.Run("feld.Left := 25.4; feld.Text := 'Neu'; Report.Title := 'Anders'"), "");
  EXPECT_EQ(r.Feld->Left(), 25400);
  EXPECT_EQ(r.Feld->Text(), "Neu");
  EXPECT_EQ(r.Report->Title(), "Anders");
}

TEST(ReportScript, ErrorsCarryPositionAndCallStack) {
  TScriptReport r;
  // An unknown name is found before anything runs, so the message has a position but no call
  // stack. The division below happens at run time and lists the innermost routine first.
  EXPECT_EQ(r.Run("x := 1"), "! Berichtsskript: Skript Zeile 3, Spalte 1: Unbekannter Bezeichner \"x\".");
  try {
    auto script = r.Bind("procedure P;\nbegin\n  r := 1 div 0;\nend;\nvar r: Integer;\nbegin\n  P;\nend.");
    script->RunMain();
    FAIL();
  } catch (const EzrError& e) {
    EXPECT_STREQ(e.what(),
                 "Berichtsskript: Skript Zeile 3, Spalte 10: Division durch null. (P (Zeile 3) <- Hauptprogramm (Zeile 7))");
  }
}

TEST(ReportScript, EventsFindRoutinesWithOrWithoutTheProxy) {
  TScriptReport r;
  // The spelling differs from the script's "Merken" because routine names are matched without
  // regard to case; the lookup of "N" further down relies on the same rule.
  r.Kopf->FOnBeforePrint = "MERKEN";
  r.Kopf->FOnAfterPrint = "zaehlen";
  r.Feld->SetOnBeforePrint("Merken");
  r.Form->SetOnBeforePrint("Fehlt");
  TzrBand* fuss = r.Page->AddBand(bkPageFooter, Mm(5), "fuss");
  fuss->FOnAfterPrint = "Zwei";
  // Merken takes the element proxy and Zaehlen takes nothing, and both are valid event routines.
  // Zwei wants two arguments, which an event cannot supply.
  auto script = r.Bind(
      "var r: string; n: Integer;\n"
      "procedure Merken(E: Variant); begin r := r + E.Name + ';' end;\n"
      "procedure Zaehlen; begin n := n + 1 end;\n"
      "procedure Zwei(A, B: Variant); begin end;\n"
      "begin end.");
  script->RunMain();
  script->BeforePrint(*r.Kopf);
  script->BeforePrint(*r.Feld);
  script->BeforePrint(*r.Page);  // pages have no events
  script->AfterPrint(*r.Kopf);
  script->AfterPrint(*r.Kopf);
  TzrValue v;
  ASSERT_TRUE(script->TryGetVariable(u"r", v));
  EXPECT_EQ(v.AsText(), u"kopf;feld;");
  ASSERT_TRUE(script->TryGetVariable(u"N", v));
  EXPECT_EQ(v.Kind, vkInt);
  // Two calls of AfterPrint on the band raise the counter twice.
  EXPECT_EQ(v.I, 2);
  EXPECT_FALSE(script->TryGetVariable(u"nirgends", v));
  // A failed lookup resets the output to null; v still held the 2 from the lookup before.
  EXPECT_TRUE(v.IsNull());
  try {
    // The missing routine is reported when its event fires: binding and running the main block
    // went through above with "Fehlt" already set. The message starts with the element and the
    // event.
    script->BeforePrint(*r.Form);
    FAIL();
  } catch (const EzrError& e) {
    EXPECT_STREQ(e.what(), "form (Vor der Ausgabe): Die Skriptroutine \"Fehlt\" gibt es nicht.");
  }
  try {
    script->AfterPrint(*fuss);  // two parameters get the one proxy
    FAIL();
  } catch (const EzrError& e) {
    EXPECT_STREQ(e.what(), "fuss (Nach der Ausgabe): Skript: Zwei erwartet 2 Argument(e), übergeben: 1.");
  }
}

// Element names are lower case, so the clashes are with the names published before them.
TEST(ReportScript, ElementNamesClashingWithPublishedNamesFailToRegister) {
  struct TCase {
    const char* Name;
    const char* Message;
  };
  const TCase cases[] = {
      {"report", "\"report\" ist bereits als Objekt registriert."},
      {"value", "\"Value\" ist bereits als Objekt registriert."},
      {"page", "\"Page\" ist bereits als Objekt registriert."},
      {"line", "\"Line\" ist bereits als Objekt registriert."},
      {"rgb", "\"RGB\" ist bereits als Objekt registriert."},
  };
  for (const TCase& c : cases) {
    TScriptReport r;
    r.Kopf->AddObject(&TzrTextObject::Create, c.Name);
    try {
      // The clash already appears while binding, before the main block runs, and as the script
      // engine's own exception type. ADD_FAILURE lets the remaining names be tested if one of them
      // is accepted.
      r.Bind("begin end.");
      ADD_FAILURE() << c.Name;
    } catch (const EzpsError& e) {
      EXPECT_STREQ(e.what(), c.Message);
    }
  }
}

TEST(ReportScript, EditorChecksAndEventRoutines) {
  TScriptReport r;
  r.Report->FScript =
      "procedure A; begin end;\nprocedure B(x: Variant); begin end;\nprocedure C(x, y: Variant); begin end;\n"
      "function F: Integer; begin Result := 1 end;\nbegin end.";
  TzpsErrorInfo error;
  EXPECT_TRUE(TzrReportScript::CheckScript(*r.Report, error));
  EXPECT_TRUE(error.Message.empty());
  // C is left out because it takes two parameters, and F because it is a function; an event passes
  // at most one argument and uses no result.
  EXPECT_EQ(TzrReportScript::EventRoutines(*r.Report), (std::vector<std::string>{"A", "B"}));

  r.Report->FScript = "  PROCEDURE Eins;\nprocedure Zwei_2(x)\nprocedure  \nfunction Drei;\n\tprocedure Eins\nbegin x := ; end.";
  EXPECT_FALSE(TzrReportScript::CheckScript(*r.Report, error));
  EXPECT_GT(error.Line, 0);
  // A script that does not compile is scanned as text instead, so an editor can still offer names.
  // The scan ignores case and indentation, skips a procedure without a name, and keeps duplicates,
  // hence "Eins" twice.
  EXPECT_EQ(TzrReportScript::EventRoutines(*r.Report), (std::vector<std::string>{"Eins", "Zwei_2", "Eins"}));
  // The name has to stand on the same line as the keyword; otherwise the first line would yield
  // "procedure" as a name.
  EXPECT_EQ(ZrScanProcedureNames("procedure\nprocedure x"), std::vector<std::string>{"x"});

  r.Report->FScript = " \n ";
  EXPECT_TRUE(TzrReportScript::EventRoutines(*r.Report).empty());
}

TEST(ReportScript, ValuesConvertBothWays) {
  EXPECT_EQ(ZrValueToScript(TzrValue::FromDecimal(12345)).Kind, zkCurr);
  // Both sides store decimals as integers with four places, so 1.2345 stays 12345 and no rounding
  // through a floating-point number takes place.
  EXPECT_EQ(ZrValueToScript(TzrValue::FromDecimal(12345)).C, 12345);
  EXPECT_EQ(ZrValueToScript(TzrValue::FromDate(46000.5)).F, 46000.5);
  EXPECT_EQ(ZrValueToScript(TzrValue::FromBool(true)).Kind, zkBool);
  EXPECT_TRUE(ZrValueToScript(TzrValue::Null()).IsNull());
  EXPECT_EQ(ZrValueFromScript(TzpsValue::FromCurr(5)).Kind, vkDecimal);
  EXPECT_EQ(ZrValueFromScript(TzpsValue::FromCurr(5)).D, 5);
  TzpsValue arr = TzpsValue::NewArray(2);
  // The report has no array value, so an array arrives as a descriptive text.
  EXPECT_EQ(ZrValueFromScript(arr).S, u"(Array, 2 Elemente)");
}

// ---- Rendering with the script ----------------------------------------------------------

TEST(ReportScriptRender, RunningTotalInAGlobal) {
  TUseScript use;
  TDataReport r(5);
  r.Daten->FOnAfterPrint = "Addieren";
  // The placeholder names a script global, not a data field. The summary is printed after the
  // rows, when the events have added 1 to 5.
  r.Text(r.Summe, "ergebnis", "[summe]");
  r.Report->FScript = "var summe: Integer;\nprocedure Addieren; begin summe := summe + Value('d.n') end;\nbegin end.";
  EXPECT_EQ(r.Render(), "1 2 3 4 5 = 15");
}

TEST(ReportScriptRender, BeforePrintHidesRows) {
  TUseScript use;
  TDataReport r(6);
  r.Daten->FOnBeforePrint = "Filtern";
  // The routine assigns Visible for every row, true as well as false, so row 4 does not depend on
  // row 3 having been hidden.
  r.Report->FScript = "procedure Filtern(B: Variant); begin B.Visible := Value('d.n') mod 3 <> 0 end;\nbegin end.";
  EXPECT_EQ(r.Render(), "1 2 4 5 ");
}

TEST(ReportScriptRender, EveryPassStartsWithFreshGlobals) {
  TUseScript use;
  TDataReport r(3);
  r.Daten->FOnAfterPrint = "Zaehlen";
  r.Text(r.Summe, "ergebnis", "[n] von [TotalPages]");  // TotalPages makes a second pass
  // A counter carried over from the first pass would print 6 instead of 3.
  r.Report->FScript = "var n: Integer;\nprocedure Zaehlen; begin n := n + 1 end;\nbegin n := 0 end.";
  EXPECT_EQ(r.Render(), "1 2 3 = 3 von 1");
}

TEST(ReportScriptRender, FailingEventEndsTheRendering) {
  TUseScript use;
  TDataReport r(3);
  r.Daten->FOnBeforePrint = "Kaputt";
  r.Report->FScript = "procedure Kaputt;\nbegin\n  if Value('d.n') = 2 then\n    raise Exception.Create('zwei');\nend;\nbegin end.";
  EXPECT_EQ(r.Render(), "! daten (Vor der Ausgabe): Skript Zeile 4, Spalte 5: zwei (Kaputt (Zeile 4) <- Hauptprogramm (Zeile 0))");
  r.Report->FScript = "begin x end.";
  EXPECT_EQ(r.Render(), "! Berichtsskript: Skript Zeile 1, Spalte 7: Unbekannter Bezeichner \"x\".");
}

TEST(ReportScriptRender, EndlessMainBlockAndEventStopAtTheStepLimit) {
  // The first number limits a single run of the main block or of an event, the second the whole
  // pass. The large budget makes sure that the 1000 is what stops the loops.
  TUseScript use(1000, 1000000);
  TDataReport r(2);
  r.Report->FScript = "begin\n  while True do ;\nend.";
  EXPECT_EQ(r.Render(),
            "! Berichtsskript: Skript Zeile 2, Spalte 3: Schrittlimit von 1000 überschritten (Endlosschleife?). "
            "(Hauptprogramm (Zeile 2))");
  r.Daten->FOnAfterPrint = "Endlos";
  r.Report->FScript = "procedure Endlos; begin while True do ; end;\nbegin end.";
  EXPECT_EQ(r.Render(),
            "! daten (Nach der Ausgabe): Skript Zeile 1, Spalte 25: Schrittlimit von 1000 überschritten "
            "(Endlosschleife?). (Endlos (Zeile 1) <- Hauptprogramm (Zeile 0))");
}

TEST(ReportScriptRender, StepLimitHoldsPerEventAndBudgetPerPass) {
  // 100 events of about 20 steps: within 1000 steps each, though over 1000 together; over a
  // budget of 500 steps in all.
  TDataReport r(100);
  r.Daten->FOnAfterPrint = "Kurz";
  r.Report->FScript = "var s: Integer;\nprocedure Kurz; var i: Integer; begin for i := 1 to 9 do s := s + i end;\nbegin end.";
  {
    // The inner block removes this binding before the next one is installed, so the two limits
    // never overlap.
    TUseScript use(1000, 1000000);
    EXPECT_EQ(r.Render().substr(0, 8), "1 2 3 4 ");
  }
  // At about 20 steps per event, 500 steps are used up after roughly 25 of the 100 rows. The
  // message then names the budget, not the limit per event.
  TUseScript use(1000, 500);
  EXPECT_EQ(r.Render(),
            "! daten (Nach der Ausgabe): Skript Zeile 2, Spalte 39: Schrittlimit von 500 überschritten "
            "(Endlosschleife?). (Kurz (Zeile 2) <- Hauptprogramm (Zeile 0))");
}

// An event that keeps a string of 16 MiB per row in a global array stops the rendering at the
// script's memory budget of 256 MiB, and the process holds not much more than that.
TEST(ReportScriptRender, EventKeepingStringsStopsAtTheMemoryBudget) {
  // The rendering runs in a child process, so its memory peak is measured apart from what the
  // other tests have used.
  auto peak = zef::test::RunInChildMeasuringPeak([] {
    TUseScript use;
    TDataReport r(100);
    r.Daten->FOnAfterPrint = "Halten";
    r.Report->FScript =
        "var a: array of string; n: Integer;\n"
        "procedure Halten; begin SetLength(a, n + 1); a[n] := StringOfChar('x', 8388608); n := n + 1 end;\n"
        "begin end.";
    return r.Render();
  });
  ASSERT_TRUE(peak.Ok);
  EXPECT_EQ(peak.Text, "! daten (Nach der Ausgabe): Skript Zeile 2, Spalte 66: Speicherlimit von 268435456 Bytes "
                       "überschritten. (Halten (Zeile 2) <- Hauptprogramm (Zeile 0))");
  // AddressSanitizer adds memory of its own, so the bound is checked only without it. The 8388608
  // characters take two bytes each, so about 16 strings reach the 256 MiB; the extra 64 MiB leave
  // room for the rest of the process.
  if (!zef::test::UnderAddressSanitizer()) {
    EXPECT_LT(peak.PeakGrowth, (256LL + 64) << 20);
  }
}

}  // namespace

}  // namespace Script_test
