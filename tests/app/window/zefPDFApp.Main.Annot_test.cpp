/*
 * Runs the main window's comment, measuring, redaction, text editing and form field commands in
 * process and checks what they leave in the PDF, the settings and the messages. A test first
 * queues the answers for the dialogs to come, then executes a command by name or sends pointer
 * events to the page view at places converted from PDF coordinates. It then reads annotations,
 * fields or page text back from the document of the active tab. The queued answers are used up in
 * order, so each must be there before the command that asks for it. Settings are shared state as
 * well, and some tests switch one for their own run.
 */
#include <gtest/gtest.h>

#include "app/document/zefPDFApp.Commands.h"
#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.PageView.h"
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.Settings.h"
#include "app/window/zefPDFApp.Main.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/access/zefPdf.AutoTag.h"
#include "pdf/forms/zefPdf.Comments.h"
#include "pdf/forms/zefPdf.Forms.h"
#include "pdf/text/zefPdf.Text.h"
#include "platform/fmx/zefFmx.Clipboard.h"
#include "platform/fmx/zefFmx.StdCtrls.h"
#include "platform/fmx/zefFmx.TextMemo.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "tests/app/AppTestSupport.h"
#include "tests/common/TestSupport.h"
#include "ui/dock/zefDockManager.Manager.h"
#include "ui/dock/zefDockManager.Panel.h"

using namespace zef::test;

namespace {

// Works on whichever tab is active: Open() adds a tab and returns its view, while Doc() and
// Stored() look things up afresh at each call.
class MainAnnot : public TMainWindowTest {
 protected:
  // One letter page with a line of text, opened as a tab at zoom 1.
  TzpPageView* Open() {
    F->OpenBytes("seite.pdf", ToBytes(LetterPagePdf("BT /F1 14 Tf 72 700 Td (Zu kommentierender Text) Tj ET")), "");
    TzpPageView* v = F->ActiveTab()->View;
    // A fixed zoom keeps the gestures' distances in the view independent of whatever zoom the
    // window would choose when it opens a file.
    v->SetZoom(1);
    return v;
  }
  // Not to be kept across a command that opens a tab: after "annot.summary", for example, it
  // refers to the summary and no longer to the commented file.
  TzpDocument& Doc() { return *F->ActiveTab()->Doc; }
  std::string Stored(const std::string& AKey) {
    // Reads the settings file itself, so a value counts only once it is on disk. Keys containing a
    // dot must come with their own quotes: "annot.color" in quotes gives jq one key, while without
    // them jq would look for "color" inside "annot". The output ends with a line feed, which the
    // expected values include.
    return RunProgram({"jq", "-r", "." + AKey, ZpSettings().SettingsFile()}).Output;
  }
};

// One colour command feeds two settings: yellow and blue also become the highlight colour, while
// black changes the annotation colour alone.
TEST_F(MainAnnot, ColoursAndTheirSettings) {
  ZEF_REQUIRE_TOOLS("jq");
  F->ExecuteCommand("color:gelb");
  EXPECT_EQ(Stored("\"annot.color\""), "F2BF00\n");
  EXPECT_EQ(Stored("\"annot.highlight\""), "F2BF00\n");
  F->ExecuteCommand("color:schwarz");
  EXPECT_EQ(Stored("\"annot.color\""), "000000\n");
  EXPECT_EQ(Stored("\"annot.highlight\""), "F2BF00\n");  // dark colours leave the highlight
  // An unknown name and an empty one are no error; red is what is stored after each of them.
  for (const char* name : {"color:rot", "color:unbekannt", "color:"}) {
    F->ExecuteCommand(name);
    EXPECT_EQ(Stored("\"annot.color\""), "D91A1A\n") << name;
  }
  // The running window holds the exact component, the file a rounded byte: 0.1 * 255 = 25.5 is
  // stored as 1A, which is 26.
  EXPECT_DOUBLE_EQ(F->AnnotStyle().Color.G, 0.1);
  ZpScriptCancel();
  // Cancelling the colour dialog must leave the stored colour untouched.
  F->ExecuteCommand("color:mehr");
  EXPECT_EQ(Stored("\"annot.color\""), "D91A1A\n");
  // A new window reads both back.
  F->ExecuteCommand("color:blau");
  // The old window goes before the new one is built, so the colours checked below come from the
  // settings. They are therefore whole bytes, such as 163 / 255 for blue.
  F.reset();
  F = std::make_unique<TzpMainForm>(nullptr);
  EXPECT_DOUBLE_EQ(F->AnnotStyle().Color.B, 163 / 255.0);
  EXPECT_DOUBLE_EQ(F->HighlightColor().R, 18 / 255.0);
}

// The factor turns PDF points into the chosen unit at the chosen scale. With "cm" and 50 it is
// 2.54 / 72 * 50, about 1.76 cm for a point, so 72 points on the page measure 127 cm. A scale that
// is no number, zero or negative is stored as 1, and blanks around a number are ignored.
TEST_F(MainAnnot, MeasureScaleDialog) {
  ZEF_REQUIRE_TOOLS("jq");
  struct TCase {
    const char* Unit;
    const char* Scale;
    int32_t Stored;
    double Factor;
  };
  for (const TCase& c : {TCase{"mm", "abc", 1, 25.4 / 72}, TCase{"m", "0", 1, 0.0254 / 72},
                         TCase{"in", "-3", 1, 1.0 / 72}, TCase{"cm", " 50 ", 50, 2.54 / 72 * 50}}) {
    // The dialog takes the unit first and the scale second.
    ZpScriptAnswer({c.Unit, c.Scale});
    F->ExecuteCommand("annot.scale");
    EXPECT_EQ(Stored("\"measure.scale\""), std::to_string(c.Stored) + "\n") << c.Scale;
    EXPECT_EQ(Stored("\"measure.unit\""), std::string(c.Unit) + "\n");
    EXPECT_DOUBLE_EQ(TzpMainForm::MeasureFactor(), c.Factor) << c.Unit;
  }
}

// The gestures build on each other: the annotation list grows from one to three entries on the
// same page, and later checks rely on the index each entry got earlier.
TEST_F(MainAnnot, ToolsAndGestures) {
  EXPECT_EQ(MessageOf([&] { F->ExecuteCommand("tool:rect"); }), "Kein Dokument geöffnet.");
  TzpPageView* v = Open();
  std::vector<std::pair<std::string, bool>> buttons;
  // Every change reported to a tool button is recorded in order, so the last two entries show
  // which button was pressed down and which was released by the latest switch.
  F->RegisterToolButton("rect", [&](bool C) { buttons.emplace_back("rect", C); });
  F->RegisterToolButton("select", [&](bool C) { buttons.emplace_back("select", C); });
  F->ExecuteCommand("tool:rect");
  EXPECT_EQ(v->Tool(), ztRect);
  EXPECT_EQ(buttons.back(), std::make_pair(std::string("select"), false));
  EXPECT_EQ(buttons[buttons.size() - 2], std::make_pair(std::string("rect"), true));
  F->ExecuteCommand("tool:gibtsnicht");
  // An unknown tool name keeps the current tool, whereas an unknown command of the "attach." group
  // is answered with a message.
  EXPECT_EQ(v->Tool(), ztRect);
  EXPECT_EQ(MessageOf([&] { F->ExecuteCommand("attach.gibtsnicht"); }),
            "Befehl „attach.gibtsnicht“ ist in dieser Ausgabe nicht verfügbar.");

  // A rectangle drag adds a square, and the tool stays.
  const TPointF a = v->PdfToView(0, {100, 400}), b = v->PdfToView(0, {250, 300});
  // The first argument is the phase: 0 presses, 1 moves, 2 releases. The corners come from PDF
  // space, where y grows upwards, so the drag from y 400 to 300 runs down the page.
  v->TestPointer(0, a.X, a.Y);
  v->TestPointer(1, b.X, b.Y);
  v->TestPointer(2, b.X, b.Y);
  std::vector<TpdfAnnotation> list = PdfReadAnnotations(Doc().Pdf(), 0);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].Subtype, "Square");
  EXPECT_NEAR(list[0].Rect.Left, 100, 0.5);
  EXPECT_EQ(v->Tool(), ztRect);

  // A note asks for its text, then the select tool comes back; an empty free text adds nothing.
  F->ExecuteCommand("tool:note");
  // The answer has to be queued before the pointer events, because the gesture itself brings up
  // the question.
  ZpScriptAnswer({"Bitte prüfen"});
  v->TestPointer(0, a.X, a.Y);
  v->TestPointer(2, a.X, a.Y);
  EXPECT_EQ(v->Tool(), ztSelect);
  EXPECT_EQ(buttons.back(), std::make_pair(std::string("select"), true));
  F->ExecuteCommand("tool:freetext");
  ZpScriptAnswer({""});
  v->TestPointer(0, b.X, b.Y);
  v->TestPointer(2, b.X, b.Y);
  list = PdfReadAnnotations(Doc().Pdf(), 0);
  // Two entries, not three: the square and the note. The free text that was left empty added none.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].Contents, "Bitte prüfen");

  // Highlight over selected text marks it at once with the highlight colour.
  const TPointF t0 = v->PdfToView(0, {70, 705}), t1 = v->PdfToView(0, {200, 705});
  // The drag starts two points left of the text at x 72 and runs at y 705, just above the baseline
  // at 700, so it crosses the letters of the line.
  v->TestPointer(0, t0.X, t0.Y);
  v->TestPointer(1, t1.X, t1.Y);
  v->TestPointer(2, t1.X, t1.Y);
  ASSERT_TRUE(v->HasSelection());
  F->ExecuteCommand("edit.copy");
  // Where the test has no system clipboard the comparison is skipped; the copy command must still
  // run without one.
  if (FmxClipboardAvailable()) {
    EXPECT_EQ(FmxClipboardText(), v->SelectedText());
  }
  // With text selected, choosing the tool is already the whole action: it marks the selection and
  // clears it, with no further drag.
  F->ExecuteCommand("tool:highlight");
  EXPECT_FALSE(v->HasSelection());
  list = PdfReadAnnotations(Doc().Pdf(), 0);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[2].Subtype, "Highlight");
}

// The commands act on the selected annotation, so the click in the middle of the square must
// succeed before anything else is worth checking.
TEST_F(MainAnnot, CommentCommands) {
  Open();
  EXPECT_EQ(MessageOf([&] { F->ExecuteCommand("annot.delete"); }), "Bitte zuerst eine Anmerkung auswählen.");
  EXPECT_EQ(MessageOf([&] { F->ExecuteCommand("annot.replace"); }),
            "Bitte zuerst den zu ersetzenden Text markieren.");
  F->ExecuteCommand("annot.gibtsnicht");  // nothing, no error
  const int32_t num = ZpAddShape(Doc(), 0, TpdfRect::Create(100, 100, 200, 200), false, TzpAnnotStyle::Default());
  FlushQueued();
  TzpPageView* v = F->ActiveTab()->View;
  const TPointF c = v->PdfToView(0, {150, 150});
  v->TestPointer(0, c.X, c.Y);
  v->TestPointer(2, c.X, c.Y);
  ASSERT_EQ(v->SelectedAnnotNum(), num);

  // A reply of blanks alone is dropped; the next one, with text, is the first to be counted.
  ZpScriptAnswer({"   "});
  F->ExecuteCommand("annot.reply");
  EXPECT_EQ(PdfReadComments(Doc().Pdf()).at(0).Replies.size(), 0u);
  ZpScriptAnswer({"Einverstanden"});
  F->ExecuteCommand("annot.reply");
  EXPECT_EQ(PdfReadComments(Doc().Pdf()).at(0).Replies.size(), 1u);
  // The choice is answered by its visible label, and the document then holds the matching state.
  ZpScriptAnswer({"Abgelehnt"});
  F->ExecuteCommand("annot.status");
  EXPECT_EQ(PdfReadComments(Doc().Pdf()).at(0).State, rsRejected);
  ZpScriptAnswer({"Neuer Text"});
  F->ExecuteCommand("annot.edit");
  EXPECT_EQ(PdfReadComments(Doc().Pdf()).at(0).Annotation.Contents, "Neuer Text");
  // A double click edits too.
  ZpScriptAnswer({"Doppelt"});
  // Takes no position; it edits the annotation selected by the click above.
  v->TestDoubleClick();
  EXPECT_EQ(PdfReadComments(Doc().Pdf()).at(0).Annotation.Contents, "Doppelt");

  TTempDir dir;
  ZpScriptAnswer({dir.File("k.xfdf")});
  F->ExecuteCommand("annot.export");
  EXPECT_NE(ReadText(dir.File("k.xfdf")).find("Doppelt"), std::string::npos);
  F->ExecuteCommand("annot.delete");
  EXPECT_EQ(v->SelectedAnnotNum(), -1);
  EXPECT_TRUE(PdfReadComments(Doc().Pdf()).empty());
  ZpScriptAnswer({dir.File("k.xfdf")});
  F->ExecuteCommand("annot.import");
  // Three, because the square's reply and its status travel as annotations of their own: square,
  // "Einverstanden" and "Abgelehnt". The list was empty after the deletion, so they all come from
  // the file.
  EXPECT_EQ(ZpScriptMessages().back(), "Info: 3 Kommentare übernommen.");
  const int32_t tabs = F->TabCount();
  F->ExecuteCommand("annot.summary");
  EXPECT_EQ(F->TabCount(), tabs + 1);
  EXPECT_EQ(F->ActiveTab()->Doc->Title(), "seite – Kommentare.pdf");
}

// Documents and text panels draw their numbers from one counter. If the first tab is doc_1, the
// two reports become text_2 and text_3 and the next document doc_4. Equal titles do not merge the
// panels.
TEST_F(MainAnnot, ReportPanelsShareTheTabCounter) {
  Open();
  const std::string tab = F->ActiveTab()->Id;  // "doc_" + n
  // Drops the four characters of "doc_" to get at the number.
  const int32_t n = std::stoi(tab.substr(4));
  F->ShowTextPanel("Bericht", "eins");
  F->ShowTextPanel("Bericht", "zwei");
  ASSERT_NE(F->Dock()->FindPanel("text_" + std::to_string(n + 1)), nullptr);
  ASSERT_NE(F->Dock()->FindPanel("text_" + std::to_string(n + 2)), nullptr);
  EXPECT_TRUE(F->Dock()->FindPanel("text_" + std::to_string(n + 2))->CanClose());
  Open();
  EXPECT_EQ(F->ActiveTab()->Id, "doc_" + std::to_string(n + 3));
}

TEST_F(MainAnnot, FlattenBurnsTheComments) {
  Open();
  // With "0" the comments are flattened in the open document, which the checks below read, rather
  // than in a copy. The last line of the test sets the value back to "1".
  ZpSettings().SetString("umwandeln.kopie", "0");
  ZpAddShape(Doc(), 0, TpdfRect::Create(100, 100, 200, 200), false, TzpAnnotStyle::Default());
  ZpAddNote(Doc(), 0, {300, 300}, "n", TzpAnnotStyle::Default());
  ZpScriptAnswer({"nein"});
  F->ExecuteCommand("annot.flatten");
  EXPECT_EQ(PdfReadAnnotations(Doc().Pdf(), 0).size(), 2u);
  ZpScriptAnswer({"ja"});
  F->ExecuteCommand("annot.flatten");
  EXPECT_EQ(ZpScriptMessages().back(), "Info: 2 Kommentare fixiert.");
  EXPECT_TRUE(PdfReadAnnotations(Doc().Pdf(), 0).empty());
  ZpSettings().SetString("umwandeln.kopie", "1");
}

// The check box and the text field are read back in the order they were added, index 0 and 1.
TEST_F(MainAnnot, FieldClicksGoThroughTheFormScripts) {
  auto pdf = TpdfDocument::Create();
  pdf->InsertPage(-1, TpdfRect::Create(0, 0, 400, 400));
  PdfAddField(pdf.get(), TpdfNewField::Create(ftCheckBox, "ok", 0, TpdfRect::Create(10, 10, 30, 30)));
  PdfAddField(pdf.get(), TpdfNewField::Create(ftText, "name", 0, TpdfRect::Create(100, 100, 250, 120)));
  auto action = std::make_unique<TpdfDict>();
  action->PutName("S", "JavaScript");
  action->PutText("JS", "if (event.value == 'nein') { app.alert('Nicht erlaubt.'); event.rc = false; }");
  auto aa = std::make_unique<TpdfDict>();
  // Under "AA", the key "V" holds the action that validates a new value. Setting event.rc to false
  // there refuses it.
  aa->Put("V", std::move(action));
  PdfFindFieldDict(pdf.get(), "name")->Put("AA", std::move(aa));
  F->OpenBytes("f.pdf", pdf->SaveToBytes(), "");
  TzpPageView* v = F->ActiveTab()->View;
  const TPointF p = v->PdfToView(0, {20, 20});
  v->TestPointer(0, p.X, p.Y);
  v->TestPointer(2, p.X, p.Y);
  EXPECT_EQ(PdfReadFields(Doc().Pdf()).at(0).Value, "Ja");
  // One click on the box is one undo step.
  Doc().Undo();
  EXPECT_EQ(PdfReadFields(Doc().Pdf()).at(0).Value, "Off");

  // The editor's value goes through the validation script, which may refuse it.
  const TPointF t = v->PdfToView(0, {150, 110});
  // "ja" must pass before "nein" is refused: the field then still holds "ja", which shows that a
  // refusal keeps the earlier value.
  for (const char* value : {"ja", "nein"}) {
    v->TestPointer(0, t.X, t.Y);
    v->TestPointer(2, t.X, t.Y);
    ASSERT_NE(v->FieldEditor(), nullptr);
    v->FieldEditor()->SetText(value);
    v->FieldEditorKey(vk::Return);
    // Lets the queued work of the Return key finish before the next click or check.
    FlushQueued();
  }
  EXPECT_EQ(F->LastError(), "Nicht erlaubt.");
  EXPECT_EQ(PdfReadFields(Doc().Pdf()).at(1).Value, "ja");
}

// Text typed into a field's editor is the field's value when Ctrl+S comes before the field is
// left (qpdf reads it from the saved file), and closing with text in the editor asks to save.
TEST_F(MainAnnot, TypedFieldTextCountsBeforeSaveAndClose) {
  ZEF_REQUIRE_TOOLS("qpdf");
  TTempDir dir;
  auto pdf = TpdfDocument::Create();
  pdf->InsertPage(-1, TpdfRect::Create(0, 0, 400, 400));
  PdfAddField(pdf.get(), TpdfNewField::Create(ftText, "name", 0, TpdfRect::Create(100, 100, 250, 120)));
  const std::string path = dir.File("formular.pdf");
  pdf->SaveToFile(path);
  F->OpenPath(path);
  TzpPageView* v = F->ActiveTab()->View;
  // Clicks into the field and leaves the text in the open editor, without Return, so that it is
  // not yet confirmed when the save or the close arrives.
  auto typeInto = [&](const std::string& AText) {
    const TPointF t = v->PdfToView(0, {150, 110});
    v->TestPointer(0, t.X, t.Y);
    v->TestPointer(2, t.X, t.Y);
    ASSERT_TRUE(v->FieldEditor() && v->FieldEditor()->Visible());
    v->FieldEditor()->SetText(AText);
  };
  typeInto("Erika Mustermann");
  uint16_t key = 'S';
  char32_t ch = U's';
  F->FormKeyDown(key, ch, ssCtrl);
  FlushQueued();
  EXPECT_FALSE(Doc().Modified());
  // qpdf puts "u:" before text strings in its JSON, hence the prefix in the expected value.
  const TRunResult json = RunProgram({"qpdf", "--json", "--json-key=acroform", path});
  EXPECT_NE(json.Output.find("\"value\": \"u:Erika Mustermann\""), std::string::npos) << json.Output;

  typeInto("Max");
  // The question about unsaved changes must come even with this setting at "0". The scripted
  // cancel then keeps the window open.
  ZpSettings().SetString("app.beenden.fragen", "0");
  ZpScriptCancel();
  bool can = true;
  F->FormCloseQuery(can);
  EXPECT_FALSE(can) << "the typed text is a change worth the question";
  // The typed text has reached the document although the closing was cancelled.
  EXPECT_EQ(PdfReadFields(Doc().Pdf()).at(0).Value, "Max");
}

}  // namespace

namespace {

// The second argument is the result for text that is no usable number. A decimal comma and a point
// both work, but "2,5" is no integer and gives -1. Trailing letters as in "3x" and an overflow as
// in "1e999" are refused as a whole.
TEST(MainConventions, YesNoRowsAndTypedNumbers) {
  EXPECT_EQ(ZpYesNoChoices(), (std::vector<std::string>{"Nein", "Ja"}));
  EXPECT_TRUE(ZpIsYes("Ja"));
  EXPECT_FALSE(ZpIsYes("ja"));
  struct TCase {
    const char* Text;
    double Decimal;
    int32_t Integer;
  };
  for (const TCase& c : {TCase{"2,5", 2.5, -1}, TCase{" 7 ", 7, 7}, TCase{"1.25", 1.25, -1}, TCase{"", -1, -1},
                         TCase{"abc", -1, -1}, TCase{"3x", -1, -1}, TCase{"-4", -4, -4}, TCase{"1e999", -1, -1}}) {
    EXPECT_EQ(ZpTypedDecimal(c.Text, -1), c.Decimal) << c.Text;
    EXPECT_EQ(ZpTypedInteger(c.Text, -1), c.Integer) << c.Text;
  }
}

// Drags a rectangle with the current tool on page 0 (PDF units).
void DragOnPage(TzpPageView* AView, const TpdfPoint& AFrom, const TpdfPoint& ATo) {
  const TPointF a = AView->PdfToView(0, AFrom), b = AView->PdfToView(0, ATo);
  // Equal start and end points make this a plain click.
  AView->TestPointer(0, a.X, a.Y);
  AView->TestPointer(1, b.X, b.Y);
  AView->TestPointer(2, b.X, b.Y);
}

// Text and redaction tools, search redaction and removing hidden data, each one undo step.
TEST_F(MainAnnot, PageContentToolsAndRedaction) {
  TzpPageView* v = Open();
  F->ExecuteCommand("tool:text");
  // The box lies between y 560 and 600, clear of the page's first line at 700, so each of the two
  // texts can be redacted by itself.
  ZpScriptAnswer({"Konto DE89 3704 0044 0532 0130 00", "14"});
  DragOnPage(v, {72, 600}, {500, 560});
  EXPECT_NE(PdfDocumentText(Doc().Pdf()).find("DE89 3704"), std::string::npos);
  EXPECT_EQ(v->Tool(), ztSelect);

  // Blacking out the first line reports what went.
  F->ExecuteCommand("tool:redact");
  ZpScriptAnswer({"Schwärzen (Inhalt entfernen)"});
  DragOnPage(v, {60, 720}, {400, 690});
  ASSERT_FALSE(ZpScriptMessages().empty());
  EXPECT_EQ(ZpScriptMessages().back().rfind("Info: Geschwärzt: ", 0), 0u) << ZpScriptMessages().back();
  EXPECT_EQ(PdfDocumentText(Doc().Pdf()).find("kommentierender"), std::string::npos);

  // Only the IBAN pattern, no terms: one place; nothing found: no undo step.
  ZpScriptAnswer({"", "Nein", "Ja", "Nein", "Nein", "Nein"});
  F->ExecuteCommand("doc.redactsearch");
  EXPECT_EQ(ZpScriptMessages().back(),
            "Info: 1 Fundstellen geschwärzt. Erst beim Speichern ist der Inhalt dauerhaft entfernt.");
  EXPECT_EQ(PdfDocumentText(Doc().Pdf()).find("3704"), std::string::npos);
  const int32_t version = Doc().Version();
  // Two terms with a blank line between them and mixed line ends. The blank line must not count as
  // a term that matches something.
  ZpScriptAnswer({"nirgends\r\n\nauch nicht", "Nein", "Nein", "Nein", "Nein", "Nein"});
  F->ExecuteCommand("doc.redactsearch");
  EXPECT_EQ(ZpScriptMessages().back().rfind("Info: 0 Fundstellen", 0), 0u);
  // An unchanged version shows that a search without a find did not touch the document.
  EXPECT_EQ(Doc().Version(), version);

  // Declining the question changes nothing; confirming removes the hidden data.
  ZpScriptCancel();
  F->ExecuteCommand("doc.sanitize");
  EXPECT_EQ(Doc().Version(), version);
  // An empty answer accepts the dialog as it stands, unlike the cancel above.
  ZpScriptAnswer({});
  F->ExecuteCommand("doc.sanitize");
  EXPECT_GT(Doc().Version(), version);
  EXPECT_EQ(ZpScriptMessages().back().rfind("Info: ", 0), 0u);
}

// On a signed document every redaction asks first; declining leaves the document as it was.
TEST_F(MainAnnot, RedactionOfASignedDocumentAsksFirst) {
  const std::string ops = "BT /F1 14 Tf 72 700 Td (Unterschriebener Text) Tj ET";
  // The signature is a mere placeholder dictionary; a signature field with a value is enough to
  // bring up the question.
  const std::string pdf = MakePdf(
      {"<</Type /Catalog /Pages 2 0 R /AcroForm <</Fields [6 0 R] /SigFlags 3>>>>",
       "<</Type /Pages /Kids [3 0 R] /Count 1>>",
       "<</Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources <</Font <</F1 5 0 R>>>>>>",
       "<</Length " + std::to_string(ops.size()) + ">>stream\n" + ops + "\nendstream",
       "<</Type /Font /Subtype /Type1 /BaseFont /Helvetica>>",
       "<</FT /Sig /T (Signatur1) /V <</Type /Sig /ByteRange [0 10 20 10] /Contents <00>>>>>"});
  F->OpenBytes("signiert.pdf", ToBytes(pdf), "");
  TzpPageView* v = F->ActiveTab()->View;
  v->SetZoom(1);
  const int32_t version = Doc().Version();
  // Two answers for one gesture: the first picks the redaction, the second declines to change the
  // signed document. The search and the removal of hidden data below follow the same order.
  ZpScriptAnswer({"Schwärzen (Inhalt entfernen)"});
  ZpScriptAnswer({"Nein"});
  F->ExecuteCommand("tool:redact");
  DragOnPage(v, {60, 720}, {400, 690});
  ZpScriptAnswer({"Unterschriebener", "Nein", "Nein", "Nein", "Nein", "Nein"});
  ZpScriptAnswer({"Nein"});
  F->ExecuteCommand("doc.redactsearch");
  ZpScriptAnswer({});
  ZpScriptAnswer({"Nein"});
  F->ExecuteCommand("doc.sanitize");
  // Checked once for all three declined commands; a change by any of them would show here.
  EXPECT_EQ(Doc().Version(), version);
  EXPECT_FALSE(Doc().CanUndo());
  EXPECT_NE(PdfDocumentText(Doc().Pdf()).find("Unterschriebener"), std::string::npos);

  ZpScriptAnswer({"Unterschriebener", "Nein", "Nein", "Nein", "Nein", "Nein"});
  ZpScriptAnswer({"Ja"});
  F->ExecuteCommand("doc.redactsearch");
  EXPECT_EQ(PdfDocumentText(Doc().Pdf()).find("Unterschriebener"), std::string::npos);
  EXPECT_TRUE(Doc().CanUndo());
}

// The box of the first block whose text begins with ABegin, or of the first path block.
TpdfRect BlockBox(TpdfDocument* APdf, const std::u16string& ABegin) {
  // The page is analysed anew at each call, so the box reflects the edits made so far.
  const auto layout = PdfAnalyzePage(APdf, 0);
  for (const TpdfLayoutBlock& b : layout->Blocks)
    if (ABegin.empty() ? b.Kind == lkPath : b.Text.rfind(ABegin, 0) == 0) return b.Box;
  // No match yields a default rectangle instead of an error, so it is up to the caller's
  // comparison to notice it.
  return {};
}

// Press and release of the edit tool: 2 points retype, 4 points move; an object block resizes
// about its top-left corner. The field tool proposes the next free "Feld%d".
TEST_F(MainAnnot, EditAndFieldToolsAtAPlace) {
  const std::string ops = "BT /F1 14 Tf 72 700 Td (Alter Text im Block) Tj ET 0 0 1 rg 300 300 100 100 re f";
  F->OpenBytes("inhalt.pdf",
               ToBytes(MakePdf({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R] /Count 1>>",
                                "<</Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                                "/Resources <</Font <</F1 5 0 R>>>>>>",
                                "<</Length " + std::to_string(ops.size()) + ">>stream\n" + ops + "\nendstream",
                                "<</Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding>>"})),
               "");
  TzpPageView* v = F->ActiveTab()->View;
  v->SetZoom(1);
  const double left = BlockBox(Doc().Pdf(), u"Alter").Left;
  F->ExecuteCommand("tool:edit");
  // Four points to the right count as a move, and the block's left edge shifts by the same four
  // points.
  DragOnPage(v, {80, 705}, {84, 705});  // no question: the queue is empty
  EXPECT_NEAR(BlockBox(Doc().Pdf(), u"Alter").Left, left + 4, 1);
  F->ExecuteCommand("tool:edit");
  // Starts at 84 because the block has moved. Two points are too short for a move, so the text
  // editor opens instead.
  DragOnPage(v, {84, 705}, {86, 705});  // retyped in place
  ASSERT_TRUE(v->TextEditActive());
  v->TestTextEditor()->SetText("Neuer Inhalt");
  // Passing true takes the typed text over into the page.
  v->EndTextEdit(true);
  const std::string text = PdfDocumentText(Doc().Pdf());
  EXPECT_NE(text.find("Neuer Inhalt"), std::string::npos) << text;
  EXPECT_EQ(text.find("Alter"), std::string::npos) << text;

  F->ExecuteCommand("tool:edit");
  ZpScriptAnswer({"Größe ändern …"});
  ZpScriptAnswer({"50"});
  // A click inside the square, which spans 300 to 400 both ways. With the top-left corner held it
  // ends up at 300 to 350 across and 350 to 400 upwards, so Left and Top stay as they were.
  DragOnPage(v, {350, 350}, {350, 350});
  const TpdfRect box = BlockBox(Doc().Pdf(), u"");
  EXPECT_NEAR(box.Left, 300, 1);
  EXPECT_NEAR(box.Top, 400, 1);
  EXPECT_NEAR(box.Width(), 50, 1);
  EXPECT_NEAR(box.Height(), 50, 1);

  // Each box is 20 points high and sits 30 below the last, so the four fields do not overlap. The
  // empty answer accepts the proposed name.
  for (int i = 0; i < 4; ++i) {
    F->ExecuteCommand("tool:field");
    ZpScriptAnswer({});
    DragOnPage(v, {72, 500.0 - 30 * i}, {272, 480.0 - 30 * i});
  }
  EXPECT_EQ(ZpFormFieldNames(Doc()), (std::vector<std::string>{"Feld1", "Feld2", "Feld3", "Feld4"}));
  F->ExecuteCommand("tool:field");
  // The answers follow the order of the dialog's rows: the second is the field's name, the last
  // the fields to add up. Blanks and the trailing semicolon in that list must not produce further
  // names.
  ZpScriptAnswer({"Textfeld", "Summe", "", "", "", "Nein", "Ohne", "Summe", "Feld1; Feld2 ;"});
  DragOnPage(v, {300, 200}, {400, 180});
  TpdfDocument* pdf = Doc().Pdf();
  std::string format, calc;
  for (const TpdfField& f : PdfReadFields(pdf))
    if (f.FullName == "Summe" && f.Dict) {
      TpdfDict* aa = pdf->ResolveDict(f.Dict->Get("AA"));
      ASSERT_NE(aa, nullptr);
      // "F" is the action that formats the value and "C" the one that calculates it. If one is
      // absent its string stays empty and the check below fails.
      if (TpdfDict* a = pdf->ResolveDict(aa->Get("F"))) format = a->TextValue("JS", "");
      if (TpdfDict* a = pdf->ResolveDict(aa->Get("C"))) calc = a->TextValue("JS", "");
    }
  EXPECT_EQ(format.rfind("AFNumber_Format(2, 2", 0), 0u) << format;
  EXPECT_NE(calc.find("\"Feld1\", \"Feld2\""), std::string::npos) << calc;
}

}  // namespace
