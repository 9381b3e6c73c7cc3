/*
 * Runs the JavaScript attached to form fields and checks the stored values, the displayed text,
 * the messages and the dictionaries behind them. The tests build a one-page document in memory,
 * add fields, hang scripts on them as action dictionaries and then either create a TpdfFormScript
 * host or call PdfSetFieldValueScripted on the document. Document-level scripts run while the host
 * is being constructed, so they have to be in place before it. Results are read back through
 * PdfReadFields, and one test saves the file and has qpdf and pdftotext confirm it.
 */
#include "pdf/script/zefPdf.FormScript.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/forms/zefPdf.FormDesign.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "tests/common/TestSupport.h"
#include "tests/pdf/FormOracle.h"
#include "tests/pdf/ToolOracle.h"

using namespace zef::test;

namespace {

// Runs a test body with the local zone of Berlin and restores the previous zone.
class TBerlin {
 public:
  TBerlin() {
    const char* tz = std::getenv("TZ");
    FHad = tz != nullptr;
    // The text is copied before setenv runs, because setenv may invalidate the pointer that getenv
    // returned.
    if (tz) FOld = tz;
    setenv("TZ", "Europe/Berlin", 1);
    // The C library rereads TZ here; changing the variable alone need not affect its local time
    // functions.
    tzset();
  }
  // Also runs when an ASSERT leaves the test early, so the zone does not leak into later tests of
  // the same process.
  ~TBerlin() {
    if (FHad) setenv("TZ", FOld.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  // Tells an unset TZ from an empty one: the first has to be removed again, the second set back to
  // empty text.
  bool FHad = false;
  std::string FOld;
};

std::unique_ptr<TpdfDocument> OnePage() {
  auto doc = TpdfDocument::Create();
  doc->InsertPage(-1, TpdfRect::Create(0, 0, 400, 400));
  return doc;
}

// Puts a text field 20 points high on page 0, with Y as its lower edge. The tests step Y by 30,
// which leaves 10 points between neighbours.
TpdfNewField Text(const std::string& AName, double Y, const std::string& AValue = "") {
  TpdfNewField f = TpdfNewField::Create(ftText, AName, 0, TpdfRect::Create(10, Y, 200, Y + 20));
  f.Value = AValue;
  return f;
}

// The caller owns the action and moves it into a dictionary or array of the document.
std::unique_ptr<TpdfDict> JsAction(const std::string& AScript) {
  auto a = std::make_unique<TpdfDict>();
  a->PutName("S", "JavaScript");
  a->PutText("JS", AScript);
  return a;
}

// Gives the field the script AScript as additional action AKey; "C" also lists it in CO.
void SetScript(TpdfDocument* ADoc, const std::string& AName, const std::string& AKey, const std::string& AScript) {
  TpdfDict* field = PdfFindFieldDict(ADoc, AName);
  // A failed ASSERT returns from this helper only; the calling test goes on with the failure
  // recorded.
  ASSERT_NE(field, nullptr);
  TpdfDict* aa = ADoc->DictDict(field, "AA");
  // An existing AA dictionary is kept, so one field can collect several scripts, such as K, V and
  // F on the same field.
  if (!aa) aa = field->Put("AA", std::make_unique<TpdfDict>());
  aa->Put(AKey, JsAction(AScript));
  if (AKey != "C") return;
  TpdfDict* acro = PdfEnsureAcroForm(ADoc);
  TpdfArray* co = ADoc->DictArray(acro, "CO");
  if (!co) co = acro->Put("CO", std::make_unique<TpdfArray>());
  // Entries are resolved and compared by dictionary, so a field that is already in the calculation
  // order is not added twice.
  for (int32_t i = 0; i < co->Count(); ++i)
    if (ADoc->ResolveDict(co->Items(i)) == field) return;
  // CO needs a reference, so the object number is looked up through the field's first widget. It
  // stays -1 when the name is not found or the field has no widget, and the ASSERT below then
  // stops before a bad reference is stored.
  int32_t num = -1;
  for (const TpdfField& f : PdfReadFields(ADoc))
    if (f.FullName == AName) num = f.Widgets.empty() ? -1 : f.Widgets[0].Num;
  ASSERT_GE(num, 0);
  co->Add(std::make_unique<TpdfRef>(num, 0));
}

// Document-level scripts as one name-tree node holding the pairs; its object number.
int32_t SetDocumentScripts(TpdfDocument* ADoc, const std::vector<std::string>& AScripts) {
  TpdfDict* cat = ADoc->Catalog();
  TpdfDict* names = cat->Put("Names", std::make_unique<TpdfDict>());
  auto pairs = std::make_unique<TpdfArray>();
  // The array alternates key and action: s0, its script, s1, its script. Name trees need sorted
  // keys, which this numbering gives for up to ten scripts; "s10" would sort before "s2".
  for (size_t i = 0; i < AScripts.size(); ++i) {
    pairs->Add(TpdfString::FromAscii("s" + std::to_string(i)));
    pairs->Add(JsAction(AScripts[i]));
  }
  auto node = std::make_unique<TpdfDict>();
  node->Put("Names", std::move(pairs));
  // The node is an indirect object so that a test can make it point back to itself by number.
  const int32_t num = ADoc->AddObject(std::move(node));
  names->PutRef("JavaScript", num, 0);
  return num;
}

// Moves Fields entries AFirst..ALast under a new parent field AName.
void MakeGroup(TpdfDocument* ADoc, const std::string& AName, int32_t AFirst, int32_t ALast) {
  TpdfArray* fields = ADoc->DictArray(PdfEnsureAcroForm(ADoc), "Fields");
  auto parent = std::make_unique<TpdfDict>();
  parent->PutText("T", AName);
  TpdfArray* kids = parent->Put("Kids", std::make_unique<TpdfArray>());
  // The parent needs its object number before the loop, because each child stores it as Parent.
  // The pointer kids stays usable since the document now owns the same dictionary.
  const int32_t num = ADoc->AddObject(std::move(parent));
  for (int32_t i = AFirst; i <= ALast; ++i) {
    // The entries from AFirst to ALast must be references; a direct dictionary would give a null
    // pointer here.
    auto* ref = PdfCast<TpdfRef>(fields->Items(i));
    ADoc->ResolveDict(ref)->PutRef("Parent", num, 0);
    kids->Add(std::make_unique<TpdfRef>(ref->Num(), 0));
  }
  // Deleting backwards keeps the remaining indexes valid. For entries 2 to 3 it removes 3 and then
  // 2; going forwards, the second step would hit the entry that had been at 4.
  for (int32_t i = ALast; i >= AFirst; --i) fields->Delete(i);
  fields->Insert(AFirst, std::make_unique<TpdfRef>(num, 0));
}

// The result points into AFields and lives only as long as that vector; a temporary is enough when
// the value is read in the same expression. An unknown name gives null.
const TpdfField* Field(const std::vector<TpdfField>& AFields, const std::string& AName) {
  for (const TpdfField& f : AFields)
    if (f.FullName == AName) return &f;
  return nullptr;
}

// Exceptions become text starting with "error: ", so a test can expect an error like any other
// result. Globals such as "var f" survive from one call to the next on the same host.
std::string Eval(TpdfFormScript& AHost, const std::string& ACode) {
  try {
    return Utf16ToUtf8(AHost.Engine()->Eval(Utf8ToUtf16(ACode)).ToStr());
  } catch (const Exception& e) {
    return "error: " + e.Message();
  }
}

}  // namespace

TEST(FormScriptTest, HostObjectsUtilAndPrelude) {
  // Many rows build or print dates in local time, so the zone is fixed before the host exists.
  TBerlin berlin;
  auto doc = OnePage();
  PdfAddField(doc.get(), Text("a", 10, "1.50"));
  PdfAddField(doc.get(), Text("b", 40));
  PdfAddField(doc.get(), Text("x", 70, "2"));
  PdfAddField(doc.get(), Text("y", 100, "3"));
  // Turns x and y into g.x and g.y. The fields that hold values are then a, b, g.x, g.y and, once
  // the check box is added, c, which explains the count of 5 and g.x at index 2.
  MakeGroup(doc.get(), "g", 2, 3);
  PdfAddField(doc.get(), TpdfNewField::Create(ftCheckBox, "c", 0, TpdfRect::Create(10, 130, 30, 150)));
  TpdfFormScript host(doc.get());
  // All rows share one host. Among the rules they fix: a lone comma is a decimal separator, so
  // '1,234' is 1.234, while '1,234.56' uses it for thousands; two-digit years turn at 50, giving
  // 2049 and 1950; an impossible date such as 31.02.2024 gives null; and printf with d cuts
  // -1234.9 to -1234.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"typeof getField('a').value + ':' + getField('a').value", "number:1.5"},
      {"typeof getField('b').value + ':' + getField('b').value", "string:"},
      {"getField('c').value", "Off"},
      {"getField('g').value === undefined && getField('g').getArray().length", "2"},
      {"getField('g').getArray()[1].name", "g.y"},
      {"getField('nope') === null && getField('nope') === null", "true"},
      {"getField('a') === getField('a')", "true"},
      {"getField('A') === null", "true"},
      {"numFields + ',' + numPages + ',' + getNthFieldName(2) + ',' + getNthFieldName(9)", "5,1,g.x,null"},
      {"getField('a').type + getField('c').type + getField('a').display + getField('a').page", "textcheckbox00"},
      {"app.response() === null && app.alert({cMsg: 'x'})", "1"},
      {"app.clearInterval === app.beep && app.language + app.viewerVersion", "DEU21"},
      {"color.red + '|' + display.noView + border.b", "RGB,1,0,0|3beveled"},
      {"util.printf('%,2.2f', 1234567.891)", "1.234.567,89"},
      {"util.printf('%,0d', -1234.9)", "-1,234"},
      {"util.printf('%+d|%x|%.3s|%5s|%05d|%5.1f', 5, 255, 'abcdef', 'ab', 42, 3.14159)", "+5|ff|abc|   ab|00042|  3.1"},
      {"util.printf('%,4d %,5d 100%% %', 1234567, 7)", "1'234'567     7 100% %"},
      {"util.printd('mmmm d, yyyy', new Date(2024, 2, 5))", "March 5, 2024"},
      {"util.printd(0, new Date(2024, 6, 5, 13, 4, 9))", "D:20240705130409"},
      {"util.printd('h:MM tt', new Date(2024, 0, 1, 0, 5)) + '/' + util.printd('h:MM tt', new Date(2024, 0, 1, 12, 5))",
       "12:05 am/12:05 pm"},
      {"util.printd('ddd dd.mm.yy', 5) + util.printd('\\\\d d', new Date(2024, 0, 7))", "d 7"},
      {"util.scand('dd.mm.yyyy', '5.3.2024').getTime() == new Date(2024, 2, 5).getTime()", "true"},
      {"util.scand('dd.mm.yyyy', '5.3.2024x') + ',' + util.scand('dd.mm.yyyy', '31.02.2024')", "null,null"},
      {"util.scand('d mmm yyyy', '5 March 2024').getMonth() + ',' + util.scand('d mmm yyyy', '5 Ma 2024')", "2,null"},
      {"util.scand('yy', '49').getFullYear() + ',' + util.scand('yy', '50').getFullYear()", "2049,1950"},
      {"util.scand('H:MM', '14:30').getTime() - new Date(new Date().getFullYear(), 0, 1, 14, 30).getTime()", "0"},
      {"util.printx('(999) 999-9999', '0301234567') + '|' + util.printx('(999) 999-9999', '12')", "(030) 123-4567|(12) -"},
      {"[AFMakeNumber('1.234,56'), AFMakeNumber('1,234.56'), AFMakeNumber('1,234'), AFMakeNumber('(12)'),"
       " AFMakeNumber('12 €'), AFMakeNumber('abc')].join('|')",
       "1234.56|1234.56|1.234|-12|12|"},
      {"AFDateFormats.length + AFTimeFormats[1] + AFSpecialMasks[2]", "14h:MM tt(999) 999-9999"},
  };
  for (const auto& [code, expected] : cases) EXPECT_EQ(Eval(host, code), expected) << code;
  // Just one row calls app.alert, so a second message would mean that some other row complained.
  // ASSERT guards the index below.
  ASSERT_EQ(host.Messages().size(), 1u);
  EXPECT_EQ(host.Messages()[0], "x");
}

TEST(FormScriptTest, FieldObjectWritesReachTheDictionaries) {
  auto doc = OnePage();
  PdfAddField(doc.get(), Text("a", 10));
  TpdfFormScript host(doc.get());
  // The field list is a temporary, but Dict points into the document and stays usable afterwards.
  TpdfDict* widget = PdfReadFields(doc.get())[0].Widgets[0].Dict;
  widget->PutInt("F", 4 + 128);  // Print and Locked
  EXPECT_EQ(Eval(host, "var f = getField('a'); f.display = 1; f.display"), "1");
  // Hiding sets Hidden (2) and clears Print (4), while Locked (128) has to survive: 132 becomes
  // 130.
  EXPECT_EQ(widget->IntValue("F", 0), 2 + 128);
  Eval(host, "f.display = display.noView");
  // noView is Print (4) plus NoView (32), and Hidden is gone again.
  EXPECT_EQ(widget->IntValue("F", 0), 36 + 128);
  // Clearing hidden returns to plain Print, so NoView has to go too. Setting required and clearing
  // it again must leave the read-only bit alone, which gives Ff = 1.
  Eval(host, "f.hidden = false; f.readonly = true; f.required = true; f.required = false; f.textColor = color.red");
  EXPECT_EQ(widget->IntValue("F", 0), 4 + 128);
  EXPECT_EQ(PdfFindFieldDict(doc.get(), "a")->IntValue("Ff", 0), 1);
  EXPECT_EQ(Eval(host, "f.readonly + ',' + f.textColor + ',' + f.getItemAt(-1).length"), "true,G,0,0");
  EXPECT_EQ(Eval(host, "getNthFieldName()"), "error: RangeError: Ungültige Zahl undefined");
}

// The event sequence of one edit: Keystroke, Validate, store with Format, then the
// calculation pass in CO order.
TEST(FormScriptTest, EventOrderValueKindsAndCalculation) {
  auto doc = OnePage();
  PdfAddField(doc.get(), Text("a", 10));
  PdfAddField(doc.get(), Text("b", 40, "5"));
  PdfAddField(doc.get(), Text("log", 70));
  PdfAddField(doc.get(), Text("kind", 100));
  // Entering 1.5 makes this script turn it into 1.50. Validate then sees 1.50, and its own
  // assignment to event.value is not stored.
  SetScript(doc.get(), "a", "K", "event.value = event.value + '0'; app.alert('K ' + event.name + ' ' + event.willCommit);");
  SetScript(doc.get(), "a", "V", "app.alert('V ' + event.value); event.value = 'ignored';");
  SetScript(doc.get(), "a", "F", "event.value = '[' + event.value + ']';");
  // The text 1.50 reaches other scripts as the number 1.5, so this yields "number:1.5".
  SetScript(doc.get(), "kind", "C", "var v = getField('a').value; event.value = typeof v + ':' + v;");
  SetScript(doc.get(), "b", "C", "event.value = '5';");  // the string 5 against the number 5
  // Calls for a calculation from inside one, which must not recurse, and then refuses its own
  // result, so the field stays empty.
  SetScript(doc.get(), "log", "C", "calculateNow(); event.rc = false; event.value = 'never';");
  std::string msg;
  {
    TpdfFormScript host(doc.get());
    EXPECT_TRUE(host.SetValue("a", "1.5", msg));
    EXPECT_EQ(msg, "K Keystroke true\nV 1.50");
    // Formatting returns the display text and stores nothing; the value of a is still 1.50 below.
    EXPECT_EQ(host.FormatValue("a", "7"), "[7]");
    EXPECT_EQ(host.Calculate(), 0);  // the second pass finds nothing to change
  }
  const std::vector<TpdfField> fields = PdfReadFields(doc.get());
  EXPECT_EQ(Field(fields, "a")->Value, "1.50");
  EXPECT_EQ(Field(fields, "kind")->Value, "number:1.5");
  EXPECT_EQ(Field(fields, "b")->Value, "5");
  EXPECT_EQ(Field(fields, "log")->Value, "");

  // A Keystroke that refuses stores nothing; a script that throws before rc accepts.
  SetScript(doc.get(), "b", "K", "app.alert('eins'); app.alert('zwei'); event.rc = false;");
  // The error is thrown before rc is set to false, so the input is still accepted and the message
  // names the field and the event.
  SetScript(doc.get(), "log", "K", "undefinedFunction(); event.rc = false;");
  EXPECT_FALSE(PdfSetFieldValueScripted(doc.get(), "b", "9", msg));
  EXPECT_EQ(msg, "eins\nzwei");
  EXPECT_TRUE(PdfSetFieldValueScripted(doc.get(), "log", "x", msg));
  // Checks only the start of the message, leaving the engine's wording of the error open.
  EXPECT_EQ(msg.rfind("JavaScript (log, Keystroke): ", 0), 0u) << msg;
  EXPECT_EQ(Field(PdfReadFields(doc.get()), "b")->Value, "5");
  EXPECT_EQ(Field(PdfReadFields(doc.get()), "log")->Value, "x");
}

TEST(FormScriptTest, AfFunctionsThroughSetValue) {
  TBerlin berlin;
  struct TCase {
    const char* Format;
    const char* Keystroke;
    const char* Input;
    bool Accepted;
    const char* Stored;
    const char* Display;
    const char* Message;
  };
  // Stored is the value kept in the field and Display is what the Format script makes of it. In
  // the first row "-1.234,5" is stored as "-1234.5" and shown as "(1.234,50 €)". Rejected input
  // leaves the field empty, and an empty value is displayed as empty text.
  const TCase cases[] = {
      {"AFNumber_Format(2, 2, 2, 0, ' €', false);", "AFNumber_Keystroke(2, 2);", "-1.234,5", true, "-1234.5",
       "(1.234,50 €)", ""},
      {"AFNumber_Format(0, 0, 0, 0, '', false);", "AFNumber_Keystroke(0, 0);", "abc", false, "", "",
       "Der eingegebene Wert entspricht nicht dem Format des Feldes [f]."},
      {"AFPercent_Format(1, 0);", "AFPercent_Keystroke(1, 0);", "0.125", true, "0.125", "12.5%", ""},
      {"AFDate_FormatEx('dd.mm.yyyy');", "AFDate_KeystrokeEx('dd.mm.yyyy');", "5.3.2024", true, "5.3.2024",
       "05.03.2024", ""},
      {"AFDate_FormatEx('dd.mm.yyyy');", "AFDate_KeystrokeEx('dd.mm.yyyy');", "kein Datum", false, "", "",
       "Ungültiges Datum/Uhrzeit: Bitte das Format dd.mm.yyyy verwenden (Feld [f])."},
      {"AFTime_Format(1);", "AFTime_Keystroke(1);", "14:05", true, "14:05", "2:05 pm", ""},
      {"AFSpecial_Format(2);", "AFSpecial_Keystroke(2);", "030 1234567", true, "030 1234567", "(030) 123-4567", ""},
      {"AFSpecial_Format(0);", "AFSpecial_Keystroke(0);", "123", false, "", "", "Ungültiger Wert für das Feld [f]."},
      {"", "AFSpecial_KeystrokeEx('AA-999');", "ab123", true, "ab-123", "ab-123", ""},
      {"", "AFRange_Validate(true, 0, true, 100);", "101", false, "", "",
       "Der Wert muss größer oder gleich 0 und kleiner oder gleich 100 sein (Feld [f])."},
  };
  for (const TCase& c : cases) {
    auto doc = OnePage();
    PdfAddField(doc.get(), Text("f", 10));
    if (*c.Format) SetScript(doc.get(), "f", "F", c.Format);
    const std::string ks = c.Keystroke;
    // AFRange_Validate belongs to the Validate event; the other functions in this column are
    // attached to Keystroke.
    SetScript(doc.get(), "f", ks.rfind("AFRange", 0) == 0 ? "V" : "K", ks);
    std::string msg;
    EXPECT_EQ(PdfSetFieldValueScripted(doc.get(), "f", c.Input, msg), c.Accepted) << c.Input;
    EXPECT_EQ(msg, c.Message) << c.Input;
    EXPECT_EQ(PdfReadFields(doc.get())[0].Value, c.Stored) << c.Input;
    TpdfFormScript host(doc.get());
    EXPECT_EQ(host.FormatValue("f", c.Stored), c.Display) << c.Input;
  }
}

TEST(FormScriptTest, SimpleCalculateOfTheDesigner) {
  auto doc = OnePage();
  PdfAddField(doc.get(), Text("a", 10, "2"));
  PdfAddField(doc.get(), Text("b", 40));
  // The empty field b takes part as 0: the average is (2 + 0) / 2 = 1, and product and minimum are
  // 0.
  const std::pair<TpdfFieldCalc, const char*> cases[] = {
      {fcSum, "2"}, {fcAverage, "1"}, {fcProduct, "0"}, {fcMin, "0"}, {fcMax, "2"}};
  for (size_t i = 0; i < std::size(cases); ++i) {
    TpdfNewField f = Text("r" + std::to_string(i), 70 + 30 * double(i));
    f.Calc = cases[i].first;
    f.CalcFields = {"a", "b"};
    PdfAddField(doc.get(), f);
  }
  TpdfFormScript host(doc.get());
  EXPECT_EQ(host.Calculate(), 5);  // every empty result becomes a number
  const std::vector<TpdfField> fields = PdfReadFields(doc.get());
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(Field(fields, "r" + std::to_string(i))->Value, cases[i].second) << i;
}

TEST(FormScriptTest, HostileScriptsEnd) {
  auto doc = OnePage();
  PdfAddField(doc.get(), Text("a", 10));
  PdfAddField(doc.get(), Text("b", 40));
  // The first script never ends by itself; the second shows that the host goes on with the next
  // script after stopping it.
  const int32_t root = SetDocumentScripts(doc.get(), {"while (true) {}", "var after = 1;"});
  // The name tree lists itself as a kid.
  TpdfDict* node = doc->DictDict(doc->DictDict(doc->Catalog(), "Names"), "JavaScript");
  // Reading the tree must visit this node once only; running the endless script again would add a
  // second message.
  node->Put("Kids", std::make_unique<TpdfArray>())->Add(std::make_unique<TpdfRef>(root, 0));
  // Setting b from here formats b, whose script sets a again, so the two could call each other
  // without end.
  SetScript(doc.get(), "a", "F", "getField('b').value = event.value + 1;");
  SetScript(doc.get(), "b", "F", "getField('a').value = event.value + 1;");
  {
    TpdfFormScript host(doc.get());
    ASSERT_EQ(host.Messages().size(), 1u);
    EXPECT_EQ(host.Messages()[0], "JavaScript: RangeError: Skript abgebrochen (zu viele Schritte)");
    EXPECT_EQ(Eval(host, "after"), "1");
    std::string msg;
    EXPECT_TRUE(host.SetValue("a", "1", msg));  // Format scripts that set each other
    EXPECT_EQ(msg, "");
  }
  // Each round writes to another field and so starts more script work; the step limit has to stop
  // the loop all the same.
  SetScript(doc.get(), "a", "K", "while (1) getField('b').value = 1;");
  const double start = CpuSeconds();
  std::string msg;
  // The aborted script never refused the input, so the value is accepted.
  EXPECT_TRUE(PdfSetFieldValueScripted(doc.get(), "a", "x", msg));
  // Searches the whole text, because the endless document script may have put its own message in
  // front.
  EXPECT_NE(msg.find("JavaScript (a, Keystroke): RangeError: Skript abgebrochen (zu viele Schritte)"),
            std::string::npos)
      << msg;
  EXPECT_TRUE(NoHang(start));
}

TEST(FormScriptOracle, StoredValuesAndAppearances) {
  ZEF_REQUIRE_TOOLS("qpdf", "pdftotext");
  TTempDir dir;
  auto doc = OnePage();
  TpdfNewField a = Text("a", 300);
  // Two decimals affect the display only: the file keeps 1234.5 as the value while the page shows
  // 1.234,50.
  a.Decimals = 2;
  PdfAddField(doc.get(), a);
  PdfAddField(doc.get(), TpdfNewField::Create(ftCheckBox, "c", 0, TpdfRect::Create(10, 200, 30, 220)));
  TpdfNewField total = Text("total", 100);
  total.Decimals = 2;
  total.Calc = fcSum;
  total.CalcFields = {"a"};
  PdfAddField(doc.get(), total);
  // The designer names the on state of a check box "Ja"; any text but Off turns it on.
  SetScript(doc.get(), "c", "C", "event.value = getField('a').value > 1000 ? 'Yes' : 'Off';");
  std::string msg;
  ASSERT_TRUE(PdfSetFieldValueScripted(doc.get(), "a", "1.234,5", msg)) << msg;
  const std::string pdf = dir.File("calc.pdf");
  doc->SaveToFile(pdf);
  ExpectQpdfClean(pdf);
  TRunResult q = QpdfJsonQuery(
      pdf, "for r in get(cat['/AcroForm'])['/Fields']:\n"
           "    f = get(r)\n"
           "    print(f.get('/T'), f.get('/V'), f.get('/AS'))\n");
  // For the check box, V and AS must name the same state, or the value and the visible mark would
  // disagree. The "u:" is how qpdf's JSON marks text strings.
  EXPECT_EQ(q.Output, "u:a u:1234.5 None\nu:c /Ja /Ja\nu:total u:1234.5 None\n");
  TRunResult text = RunProgram({"pdftotext", pdf, "-"});
  EXPECT_NE(text.Output.find("1.234,50"), std::string::npos) << text.Output;
}

// Repeated events of one script text must not pile up syntax trees in the engine.
TEST(FormScriptTest, ScriptTextParsedOncePerHost) {
  auto doc = OnePage();
  PdfAddField(doc.get(), Text("a", 10));
  // The script resets x on each run, so 300 additions give 300 every time, and it is long enough
  // for a syntax tree kept per call to show up in the memory figure.
  std::string script = "var x = 0;";
  for (int i = 0; i < 300; ++i) script += " x = x + 1;";
  SetScript(doc.get(), "a", "F", script + " event.value = x;");
  TpdfFormScript host(doc.get());
  EXPECT_EQ(host.FormatValue("a", "1"), "300");
  // Measured after the first call, so the one parse that is allowed does not count.
  const int64_t before = host.Engine()->MemoryUsed();
  for (int i = 0; i < 50; ++i) host.FormatValue("a", "1");
  // The limit is an average: 50 calls together may grow the engine's memory by less than 200,000.
  EXPECT_LT((host.Engine()->MemoryUsed() - before) / 50, 4000);
}
