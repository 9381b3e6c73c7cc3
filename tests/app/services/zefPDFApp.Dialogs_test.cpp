/*
 * Runs the dialog entry points in scripted mode, where prepared answers replace the user, and
 * checks how filter strings are turned into Qt form. Queue puts one answer in, Ask calls an entry
 * point by name and flattens its return value and out-parameters into one string, and the table
 * test compares that string with the expected one. The answer queue, the message list and the
 * dialog hook outlive a single test, so the fixture resets them around each one. An answer must be
 * queued before the question that takes it, since a question that meets an empty queue raises.
 */
#include "app/services/zefPDFApp.Dialogs.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/services/zefPDFApp.Help.h"
#include "app/services/zefPDFApp.Theme.h"
#include "platform/fmx/zefFmx.DialogService.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Threads.h"

namespace {

// Compared in full with the exception's message, so the text here must match the one raised for an
// empty queue to the letter.
const char* const kNoAnswer = "Selbsttest: keine vorbereitete Antwort für eine Rückfrage.";

// A prepared answer: cancel, or values.
struct TAnswer {
  // Takes precedence: with Cancel set, Queue ignores Values.
  bool Cancel;
  // An empty list is an answer, not a cancel: ZpConfirm then gives true and ZpAsk keeps its
  // defaults, while ZpOpenFile, ZpSaveFile and ZpSelectFolder give false.
  std::vector<std::string> Values;
};

void Queue(const TAnswer& a) {
  if (a.Cancel) ZpScriptCancel();
  else ZpScriptAnswer(a.Values);
}

// Every answering entry point with its result rendered as text, so that one table holds all rows.
std::string Ask(const std::string& AEntry) {
  if (AEntry == "ZpConfirm") return ZpConfirm("Frage?") ? "true" : "false";
  // The rows pin the numbers: 2 for cancel, 7 for "NEIN", 6 for the others.
  if (AEntry == "ZpConfirmCancel") return std::to_string(ZpConfirmCancel("Frage?"));
  if (AEntry == "ZpOpenFile") {
    // Starts non-empty to show that a call without a chosen file clears the name: the rows expect
    // "false:", not "false:alt".
    std::string names = "alt";
    const bool ok = ZpOpenFile("Öffnen", ZpFilterPdf(), names, true);
    return (ok ? "true:" : "false:") + names;
  }
  if (AEntry == "ZpSaveFile") {
    std::string name = "alt";
    const bool ok = ZpSaveFile("Speichern", ZpFilterPdf(), "/tmp/bericht.pdf", name);
    return (ok ? "true:" : "false:") + name;
  }
  if (AEntry == "ZpSelectFolder") {
    // Unlike the file names, the folder is left as it was on a cancel, so those rows expect
    // "false:/alt".
    std::string folder = "/alt";
    const bool ok = ZpSelectFolder("Ordner", folder);
    return (ok ? "true:" : "false:") + folder;
  }
  if (AEntry == "ZpAsk") {
    // The defaults read "a,,x". Answers fill the fields from the left: {"b", "geheim"} gives
    // "b,geheim,x", and a fourth value is ignored.
    std::vector<TzpField> rows{TzpField::Text("A", "a"), TzpField::Password("B"),
                               TzpField::Choice("C", {"x", "y"}, "x")};
    const bool ok = ZpAsk("Werte", rows);
    return (ok ? "true:" : "false:") + rows[0].Value + "," + rows[1].Value + "," + rows[2].Value;
  }
  if (AEntry == "ZpAskText") {
    std::string text = "alt";
    const bool ok = ZpAskText("Text", "Name", text);
    return (ok ? "true:" : "false:") + text;
  }
  if (AEntry == "ZpPickColor") {
    // The alpha of 80 tells both outcomes apart: unreadable text leaves 802B579A untouched, while
    // an accepted colour comes back opaque, as "80FF0000" gives FFFF0000.
    TAlphaColor c = 0x802B579A;
    const bool ok = ZpPickColor("Farbe", c);
    return (ok ? "true:" : "false:") + IntToHex(c, 8);
  }
  if (AEntry == "ZpConfirmQuit") {
    // Starts ticked so that a call leaving the flag alone would show up as ":ticked", which no row
    // expects.
    bool dontAsk = true;
    const bool ok = ZpConfirmQuit("zefPDF", dontAsk);
    return std::string(ok ? "true" : "false") + (dontAsk ? ":ticked" : "");
  }
  // A misspelt name in the table fails here instead of passing as an empty result.
  ADD_FAILURE() << AEntry;
  return {};
}

class Dialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    Application().Initialize();
    // As the self-test starts: scripted mode on, empty queue.
    ZpScriptCancel();
    // Removes the cancel queued just above; the scripted mode it switched on stays.
    ZpScriptClear();
    ZpScriptMessages().clear();
  }
  void TearDown() override {
    ZpScriptClear();
    // The hook set by a test refers to that test's local counter, so it must not survive into the
    // next one.
    zef::app::detail::SetDialogHook(nullptr);
  }
};

TEST_F(Dialogs, ScriptedAnswersOfEveryEntryPoint) {
  const TAnswer cancel{true, {}}, none{false, {}};
  // Unrecognised text falls to different sides: "ja und mehr" is a no for ZpConfirm, but "nein
  // danke" is a yes (6) for ZpConfirmCancel and "nein!" a yes for ZpConfirmQuit. Case is ignored,
  // so "JA" and "NEIN" count.
  struct TRow {
    const char* Entry;
    TAnswer Answer;
    const char* Result;
  } rows[] = {
      {"ZpConfirm", cancel, "false"},
      {"ZpConfirm", none, "true"},
      {"ZpConfirm", {false, {"ja"}}, "true"},
      {"ZpConfirm", {false, {"JA"}}, "true"},
      {"ZpConfirm", {false, {"ja und mehr"}}, "false"},
      {"ZpConfirm", {false, {"nein"}}, "false"},
      {"ZpConfirm", {false, {"jä"}}, "false"},
      {"ZpConfirmCancel", cancel, "2"},
      {"ZpConfirmCancel", none, "6"},
      {"ZpConfirmCancel", {false, {"NEIN"}}, "7"},
      {"ZpConfirmCancel", {false, {"nein danke"}}, "6"},
      {"ZpConfirmCancel", {false, {"ja"}}, "6"},
      {"ZpOpenFile", cancel, "false:"},
      {"ZpOpenFile", none, "false:"},
      {"ZpOpenFile", {false, {"/a.pdf", "/b c.pdf", "/d.xml"}}, "true:/a.pdf\n/b c.pdf\n/d.xml"},
      {"ZpSaveFile", cancel, "false:"},
      {"ZpSaveFile", none, "false:"},
      {"ZpSaveFile", {false, {"/tmp/neu", "mehr"}}, "true:/tmp/neu"},
      {"ZpSelectFolder", cancel, "false:/alt"},
      {"ZpSelectFolder", none, "false:/alt"},
      {"ZpSelectFolder", {false, {""}}, "false:/alt"},
      {"ZpSelectFolder", {false, {"/neu"}}, "true:/neu"},
      {"ZpAsk", cancel, "false:a,,x"},
      {"ZpAsk", none, "true:a,,x"},
      {"ZpAsk", {false, {"b", "geheim"}}, "true:b,geheim,x"},
      {"ZpAsk", {false, {"1", "2", "nicht in der Liste", "zu viel"}}, "true:1,2,nicht in der Liste"},
      {"ZpAskText", cancel, "false:alt"},
      {"ZpAskText", none, "true:alt"},
      {"ZpAskText", {false, {"neu", "mehr"}}, "true:neu"},
      {"ZpPickColor", cancel, "false:802B579A"},
      {"ZpPickColor", none, "true:802B579A"},
      {"ZpPickColor", {false, {"#00A7E1"}}, "true:FF00A7E1"},
      {"ZpPickColor", {false, {"##00a7e1"}}, "true:FF00A7E1"},
      {"ZpPickColor", {false, {"80FF0000"}}, "true:FFFF0000"},
      {"ZpPickColor", {false, {"xyz"}}, "true:802B579A"},
      {"ZpPickColor", {false, {std::string(100, '1')}}, "true:802B579A"},
      {"ZpPickColor", {false, {""}}, "true:802B579A"},
      {"ZpConfirmQuit", cancel, "false"},
      {"ZpConfirmQuit", none, "true"},
      {"ZpConfirmQuit", {false, {"NEIN"}}, "false"},
      {"ZpConfirmQuit", {false, {"ja"}}, "true"},
      {"ZpConfirmQuit", {false, {"nein!"}}, "true"},
  };
  // Counts forms handed to the dialog hook; it must still be 0 after all rows, including the calls
  // that raise.
  int shown = 0;
  zef::app::detail::SetDialogHook([&](TForm*) { ++shown; });
  for (const TRow& row : rows) {
    SCOPED_TRACE(std::string(row.Entry) + " -> " + row.Result);
    Queue(row.Answer);
    EXPECT_EQ(Ask(row.Entry), row.Result);
    // Each question took exactly its answer: the next one finds the queue empty and raises
    // before any window exists.
    try {
      Ask(row.Entry);
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), kNoAnswer);
    }
  }
  EXPECT_EQ(shown, 0);
  // Messages take no answer and are collected exactly as passed in.
  ZpScriptAnswer({"ja"});
  ZpInfo("Gespeichert.");
  ZpError("Datei fehlt: a.pdf");
  EXPECT_TRUE(ZpConfirm("Noch da?"));
  EXPECT_EQ(ZpScriptMessages(), (std::vector<std::string>{"Info: Gespeichert.", "Fehler: Datei fehlt: a.pdf"}));
  // Answers are taken first in, first out; clearing keeps scripted mode on.
  ZpScriptAnswer({"nein"});
  ZpScriptAnswer({"ja"});
  // The "nein" queued first answers the first question; in reverse order both checks would fail.
  EXPECT_FALSE(ZpConfirm("1"));
  EXPECT_TRUE(ZpConfirm("2"));
  ZpScriptAnswer({"ja"});
  ZpScriptClear();
  EXPECT_TRUE(ZpScriptActive());
  EXPECT_THROW(ZpConfirm("3"), Exception);
}

TEST_F(Dialogs, FiltersInQtForm) {
  // Input alternates description and patterns, split at "|", with patterns split at ";". A pair
  // without patterns is dropped, and one without description uses its patterns as the name.
  struct {
    std::string In, Out;
  } rows[] = {
      {ZpFilterPdf(), "PDF-Dateien (*.pdf);;Alle Dateien (*.*)"},
      {ZpFilterImage(), "Bilder (*.png *.jpg *.jpeg)"},
      {"Beschreibung|*.a;*.b|Rest|*", "Beschreibung (*.a *.b);;Rest (*)"},
      // Hostile forms: empty parts, a trailing bar, a bare bar, patterns without description.
      {"", ""},
      {"|", ""},
      {"||", ""},
      {"PDF|*.pdf|", "PDF (*.pdf)"},
      {"PDF||Alle|*.*", "Alle (*.*)"},
      {"|*.pdf", "*.pdf (*.pdf)"},
      {"PDF| ; ;*.pdf;", "PDF (*.pdf)"},
  };
  for (const auto& r : rows) EXPECT_EQ(FmxQtFileFilter(r.In), r.Out) << r.In;
  // Five choices, the convertible documents last.
  const std::string open = FmxQtFileFilter(ZpFilterOpen());
  // Separators stand between the pairs, so four ";;" mean five pairs; the count starts at 1.
  size_t pairs = 1;
  for (size_t at = open.find(";;"); at != std::string::npos; at = open.find(";;", at + 2)) ++pairs;
  EXPECT_EQ(pairs, 5u);
  EXPECT_TRUE(EndsStr("Bilder, Text, Office und HTML (in PDF umwandeln) (*.jpg *.jpeg *.png *.tif *.tiff *.txt "
                      "*.docx *.xlsx *.pptx *.html *.htm)",
                      open));
}

}  // namespace
