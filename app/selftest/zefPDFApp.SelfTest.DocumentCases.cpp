// Case bodies of the catalogue's opening block (the window with documents, PDF/A, forms and
// e-invoices) and of the default-program, document-model, document-command and gesture block.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/document/zefPDFApp.Commands.h"
#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.PageView.h"
#include "app/selftest/zefPDFApp.SelfTest.h"
#include "app/capture/zefPDFApp.InvoiceCapture.h"
#include "app/document/zefPDFApp.Document.Report.h"
#include "app/document/zefPDFApp.PdfA.h"
#include "app/services/zefPDFApp.DefaultApp.h"
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.Settings.h"
#include "app/services/zefPDFApp.Startup.h"
#include "app/services/zefPDFApp.Theme.h"
#include "app/services/zefPDFApp.ThemeApply.h"
#include "app/window/zefPDFApp.Main.h"
#include "einvoice/syntax/zefEInvoice.Formats.h"
#include "einvoice/syntax/zefEInvoice.Hybrid.h"
#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/validate/zefEInvoice.Validate.h"
#include "einvoice/syntax/zefEInvoice.Visual.h"
#include "pdf/core/zefPdf.Crypt.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/forms/zefPdf.Annotations.h"
#include "pdf/forms/zefPdf.Forms.h"
#include "pdf/pdfa/zefPdf.PdfA.h"
#include "pdf/pdfa/zefPdf.PdfAValidate.h"
#include "pdf/text/zefPdf.Text.h"
#include "pdf/write/zefPdf.Attachments.h"
#include "pdf/write/zefPdf.Metadata.h"
#include "pdf/write/zefPdf.Outline.h"
#include "platform/fmx/graphics/zefFmx.TextEngine.h"
#include "platform/fmx/zefFmx.Clipboard.h"
#include "platform/fmx/zefFmx.ExtCtrls.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "platform/fmx/zefFmx.StdCtrls.h"
#include "platform/fmx/zefFmx.TextMemo.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.StrUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "ui/dock/zefDockManager.Manager.h"
#include "ui/ribbon/zefRibbon.Button.h"
#include "ui/ribbon/zefRibbon.Glyphs.h"
#include "ui/ribbon/zefRibbon.StatusBar.h"
#include "ui/ribbon/zefRibbon.Types.h"

namespace zef_document_cases {

namespace fs = std::filesystem;

// The value "1" suppresses the question about the default program and "0" allows it. Cases 29 and
// 30 change it under a TSettingGuard.
constexpr const char* kAskKey = "pdf.standard.nichtfragen";

// Takes a zero-based page index. A page without a text object and a page with no text both come
// back empty, so a check that text is gone is preceded by one that it was there. The text is
// fetched anew on each call and so follows edits made in between.
std::string PageTextOf(TzpDocument& ADoc, int32_t AIndex) {
  TpdfPageText* text = ADoc.PageText(AIndex);
  return text ? Utf16ToUtf8(text->Text()) : std::string();
}

// An empty part counts as found, so the part searched for must not be empty or the check proves
// nothing.
bool Has(const std::string& AText, const std::string& APart) { return AText.find(APart) != std::string::npos; }

TBytes BytesOf(const std::string& AText) { return TBytes(AText.begin(), AText.end()); }

// Copies by range and not as a C string, so zero bytes inside a saved PDF do not cut the text
// short when it is searched.
std::string TextOf(const TBytes& ABytes) { return std::string(ABytes.begin(), ABytes.end()); }

// The overload with an error code does not throw for a path that cannot be read. A missing file
// and a folder both give false.
bool FileExists(const std::string& APath) {
  std::error_code ec;
  return fs::is_regular_file(APath, ec);
}

// A failure gives -1 and no exception. A later "greater than before" check then fails in the
// normal way when the file has vanished.
int64_t FileSizeOf(const std::string& APath) {
  std::error_code ec;
  const auto size = fs::file_size(APath, ec);
  return ec ? -1 : static_cast<int64_t>(size);
}

// The annotation of that number on page 0, or false.
bool FindAnnot(TzpDocument& ADoc, int32_t ANum, TpdfAnnotation& AAnnot) {
  // The annotations are read from the PDF on each call, so the result shows the state after the
  // last command. When the number is not found, AAnnot keeps what the caller put in.
  for (const TpdfAnnotation& a : PdfReadAnnotations(ADoc.Pdf(), 0))
    if (a.Num == ANum) {
      AAnnot = a;
      return true;
    }
  return false;
}

// An annotation that no longer exists gives a default rectangle, which the size and position
// checks of the gesture cases then report.
TpdfRect AnnotRect(TzpDocument& ADoc, int32_t ANum) {
  TpdfAnnotation a;
  return FindAnnot(ADoc, ANum, a) ? a.Rect : TpdfRect{};
}

// True when the step raised: the expected refusals of the command cases.
template <typename F>
bool Raises(F&& AStep) {
  // Catches what derives from std::exception; anything else passes through to the caller. Callers
  // also compare the document's state where a refusal must leave it unchanged.
  try {
    AStep();
  } catch (const std::exception&) {
    return true;
  }
  return false;
}

// The settings key as it was before the case, put back on every way out.
class TSettingGuard {
 public:
  // Reads the value at once, so the guard has to be created before the case writes the key. A key
  // without a value is held as empty text and put back as that.
  explicit TSettingGuard(const char* AKey) : FKey(AKey), FHeld(ZpSettings().GetString(AKey, "")) {}
  ~TSettingGuard() { ZpSettings().SetString(FKey, FHeld); }
  // A copy would write the held value back a second time, possibly over a newer one.
  TSettingGuard(const TSettingGuard&) = delete;
  TSettingGuard& operator=(const TSettingGuard&) = delete;

 private:
  // Holds the pointer and not the text, so the key has to outlive the guard. kAskKey does, being a
  // string literal.
  const char* FKey;
  std::string FHeld;
};

// A page view of its own on the main form, freed before its document.
class TFreeView {
 public:
  // Takes over the document but does not show it yet: that is left to Attach, so a case can first
  // add the annotation it wants to work on. The view is created without an owner, which is why the
  // destructor deletes it.
  TFreeView(TzpSelfTest& T, std::unique_ptr<TzpDocument> ADoc) : FT(T), FDoc(std::move(ADoc)) {
    FView = new TzpPageView(nullptr);
    FView->SetParent(T.Form());
    FView->SetBounds(40, 160, 420, 320);
    T.Pump(50);
  }
  ~TFreeView() {
    // The order counts. The runner's plain pointer to the document goes first, then the view,
    // which was given the same document by SetDocument, and the document itself last.
    FT.FMoveDoc = nullptr;
    delete FView;
    FDoc.reset();
  }
  TFreeView(const TFreeView&) = delete;
  TFreeView& operator=(const TFreeView&) = delete;
  // The optional step runs after document and zoom are set but before the first rendering. Tool
  // and scroll position set there are already in force when the page is drawn.
  void Attach(double AZoom, const std::function<void()>& ABeforeRender = {}) {
    FView->SetDocument(FDoc.get());
    FView->SetZoom(AZoom);
    if (ABeforeRender) ABeforeRender();
    FView->RenderVisibleNow();
    FT.Pump(50);
  }
  TzpPageView& View() { return *FView; }
  TzpDocument& Doc() { return *FDoc; }
  // Turns a point on the first page into view coordinates. The result holds for the current zoom
  // and scroll position, so it is asked for after Attach and again after the view has changed.
  TPointF At(double X, double Y) { return FView->PdfToView(0, TpdfPoint{X, Y}); }
  // The first argument of TestPointer is the phase: 0 presses, 1 moves and 2 releases. With APump
  // the message loop runs between move and release, as it would in a slow drag.
  void Drag(const TPointF& AFrom, const TPointF& ATo, bool APump) {
    FView->TestPointer(0, AFrom.X, AFrom.Y);
    FView->TestPointer(1, ATo.X, ATo.Y);
    if (APump) FT.Pump(20);
    FView->TestPointer(2, ATo.X, ATo.Y);
  }

 private:
  TzpSelfTest& FT;
  std::unique_ptr<TzpDocument> FDoc;
  TzpPageView* FView = nullptr;
};

// --- Default PDF program ---

void Case29(TzpSelfTest& T, TzpSelfTestFiles&) {
  const std::string problems = ZpDefaultAppDialogLayoutProblems();
  T.Check(problems.empty(), "Text, Häkchen und Knöpfe sichtbar, ohne Überlappung: " + problems);
  {
    // The guard lives in a block of its own, so the setting is back to its former value before the
    // start check below.
    TSettingGuard guard(kAskKey);
    ZpSettings().SetString(kAskKey, "1");
    T.Check(ZpDefaultAppAskSuppressed(), "'Nicht mehr fragen' wird gelesen");
    ZpSettings().SetString(kAskKey, "0");
    T.Check(!ZpDefaultAppAskSuppressed(), "ohne Häkchen wird wieder gefragt");
  }
  T.Check(!ZpStartupWanted(), "Selbsttest gilt nicht als normaler Programmstart");
}

// Asks for the state before, after and around a declined question. The answer "no" must leave the
// system's assignment as it was, whatever state the machine happens to be in.
void Case30(TzpSelfTest& T, TzpSelfTestFiles&) {
  const uint8_t s = ZpDefaultPdfAppState();
  T.Check(ZpDefaultPdfAppState() == s, "Abfrage liefert stabil dasselbe Ergebnis");
  T.Log(Format("  Standardprogramm-Zustand: %d", {static_cast<int32_t>(s)}));
  bool boxFound = false;
  bool dontAsk = false;
  // Starts as true, so that a false afterwards must come from the question being declined.
  bool r = true;
  {
    // The closer has to exist before the question is asked, because the modal call does not return
    // until the form is closed. It finds the form by class name, ticks the box through the
    // callback and ends the form with mrNo.
    TzpModalCloser closer("TzpDefaultAppForm", "", mrNo, [&boxFound](TCommonCustomForm* AForm) {
      if (TCheckBox* box = FindCheckBox(AForm)) {
        boxFound = true;
        box->SetIsChecked(true);
      }
    });
    r = ZpAskDefaultPdfApp(dontAsk);
    T.Check(closer.Found, "Rückfrage wurde angezeigt");
  }
  T.Check(!r, "„Nein“: nicht festlegen");
  T.Check(dontAsk && boxFound, "„Nicht mehr fragen“ wird zurückgegeben");
  T.Check(ZpDefaultPdfAppState() == s, "Zuordnung des Systems unverändert");
  TSettingGuard guard(kAskKey);
  // Asking is allowed on purpose. If no window appears now, that is due to the self-test run and
  // not to the suppressing setting.
  ZpSettings().SetString(kAskKey, "0");
  const int32_t n = VisibleFormCount();
  ZpDefaultAppStartupCheck(nullptr, ZpProgramArgs());
  ZpDefaultAppStartupCheck(T.Form(), ZpProgramArgs());
  // A question shown with a delay would have time to appear in these 1.5 seconds. The number of
  // visible forms is compared with the one taken before the two calls.
  T.Pump(1500);
  T.Check(VisibleFormCount() == n, "Startprüfung zeigt im Selbsttest kein Fenster");
  T.Check(FindVisibleForm("TzpDefaultAppForm") == nullptr, "kein Standardprogramm-Dialog offen");
}

// --- Document model ---

void Case31(TzpSelfTest& T, TzpSelfTestFiles&) {
  const std::string path = T.FixturePath("modell.pdf");
  T.WriteFixturePdf(path);
  const TBytes b = ReadAllBytes(path);
  T.Check(ZpLooksLikePdf(b), "PDF am Inhalt erkannt");
  T.Check(!ZpLooksLikePdf(BytesOf("<?xml version=\"1.0\"?><Invoice/>")), "XML ist kein PDF");
  auto d = std::make_unique<TzpDocument>();
  T.FChangedCount = 0;
  d->SetOnChanged([&T](TzpDocument* ASender) { T.DocChanged(ASender); });
  d->LoadPdf(path, b, "");
  // Gives -1 without a PDF, a value none of the expected page counts can match.
  auto pages = [&d] { return d->Pdf() ? d->Pdf()->PageCount() : -1; };
  T.Check(d->Pdf() && pages() == 3 && d->Kind() == dkPdf, "PDF geladen (3 Seiten)");
  T.Check(!d->HasInvoice(), "ohne Rechnung");
  T.Check(Has(PageTextOf(*d, 1), "Seite 2"), "Seitentext Seite 2");
  TpdfRenderer* renderer = d->Renderer();
  // Two calls must return the same object, otherwise each drawing would start with a new renderer.
  T.Check(renderer && d->Renderer() == renderer, "Renderer wird wiederverwendet");
  T.Check(!d->CanUndo() && !d->CanRedo(), "frisch geladen: nichts rückgängig zu machen");

  int32_t version = d->Version();
  int32_t changed = T.FChangedCount;
  // Whatever happens between BeginChange and EndChange forms one undo step. The single Undo below
  // therefore takes the page count from 4 back to 3, and Redo brings it to 4 again.
  d->BeginChange();
  d->Pdf()->InsertPage(pages(), TpdfRect{0, 0, 300, 300});
  d->EndChange();
  T.Check(pages() == 4 && d->Modified(), "Änderung: 4 Seiten, geändert");
  T.Check(d->Version() > version && T.FChangedCount > changed, "Änderung gemeldet (Version, OnChanged)");
  T.Check(d->CanUndo() && !d->CanRedo(), "Rückgängig möglich");
  d->Undo();
  T.Check(pages() == 3 && d->CanRedo(), "Rückgängig: wieder 3 Seiten");
  d->Redo();
  T.Check(pages() == 4 && !d->CanRedo(), "Wiederholen: 4 Seiten");
  // The counters are read afresh, because a direct call of Changed must add exactly one to each,
  // whereas the edit above was allowed to report more than once.
  version = d->Version();
  changed = T.FChangedCount;
  d->Changed();
  T.Check(d->Version() == version + 1 && T.FChangedCount == changed + 1, "Changed zählt die Version und meldet");

  const std::string saved = T.FixturePath("modell-2.pdf");
  d->SaveTo(saved, false);
  T.Check(FileExists(saved) && !d->Modified() && d->Title() == "modell-2.pdf", "gespeichert");
  // The size is measured after a full save. The second save with true appends to the file, so the
  // file must have grown.
  const int64_t size = FileSizeOf(saved);
  d->BeginChange();
  d->Pdf()->InsertPage(0, TpdfRect{0, 0, 300, 300});
  d->EndChange();
  d->SaveTo(saved, true);
  T.Check(FileSizeOf(saved) > size, "inkrementell angehängt");
  const TBytes s = d->SaveToBytes();
  T.Check(ZpLooksLikePdf(s) && s.size() > 1000, "als Bytes gespeichert");
  // Uses the bytes read at the very start, before the edits, which is why the count returns to 3.
  d->ReloadFrom(b, "");
  T.Check(pages() == 3, "ReloadFrom: ursprünglicher Stand (3 Seiten)");

  {
    // Embeds the invoice straight into the PDF, past the document object, which therefore still
    // reports none. The invoice object is gone at the end of this block, so RefreshInvoice has to
    // read the data from the PDF itself.
    std::unique_ptr<TeiInvoice> invoice = FixtureInvoice();
    EiMakeHybrid(d->Pdf(), *invoice, hvFacturX, nullptr);
  }
  T.Check(!d->HasInvoice(), "vor RefreshInvoice: Rechnung noch nicht gelesen");
  d->RefreshInvoice();
  T.Check(d->HasInvoice() && d->InvoiceSyntax() == esCii, "RefreshInvoice: eingebettete Rechnung erkannt");
  const std::string xmlPath = T.FixturePath("modell.xml");
  WriteFixtureInvoice(xmlPath);
  // The same object now takes an XML invoice and changes its kind. It still has pages, because a
  // visual rendering is made for it.
  d->LoadInvoiceXml(xmlPath, ReadAllBytes(xmlPath));
  T.Check(d->Kind() == dkInvoiceXml && d->HasInvoice() && pages() > 0, "XML-Rechnung mit Sichtdarstellung");
  d->NewEmpty();
  T.Check(d->Kind() == dkPdf && pages() == 1 && !d->HasInvoice(), "neues leeres PDF");
}

// --- Document commands: annotations ---

void Case32(TzpSelfTest& T, TzpSelfTestFiles&) {
  const TzpAnnotStyle s = TzpAnnotStyle::Default();
  T.Check(s.Width > 0 && s.FontSize > 0 && s.Color.R > 0.5, "Standardstil (Farbe, Linie, Schrift)");
  std::unique_ptr<TzpDocument> d = T.OpenFixture("anmerkungen.pdf");
  // The fixture may bring annotations of its own, so the expected counts are relative to this one.
  const int32_t c0 = CountAnnotations(*d);
  const int32_t note = ZpAddNote(*d, 0, TpdfPoint{400, 770}, "Notiz direkt", s);
  const int32_t text = ZpAddFreeText(*d, 0, TpdfRect::Create(320, 620, 520, 660), "Freitext direkt", s);
  ZpAddMarkup(*d, 0, akHighlight, {TpdfRect::Create(72, 735, 300, 752)}, s, "markiert");
  ZpAddInk(*d, 0, {{TpdfPoint{350, 300}, TpdfPoint{400, 380}, TpdfPoint{450, 300}}}, s);
  // The flag picks the shape: false draws a rectangle, true an ellipse. They are found again below
  // as akSquare and akCircle.
  ZpAddShape(*d, 0, TpdfRect::Create(100, 150, 200, 250), false, s);
  ZpAddShape(*d, 0, TpdfRect::Create(220, 150, 320, 250), true, s);
  ZpAddLine(*d, 0, TpdfPoint{340, 150}, TpdfPoint{500, 250}, s);
  ZpAddStamp(*d, 0, TpdfRect::Create(350, 450, 530, 500), "GEPRÜFT", s);
  const int32_t c1 = CountAnnotations(*d);
  T.Check(c1 == c0 + 8, Format("8 Anmerkungen angelegt (%d -> %d)", {c0, c1}));
  // The kind itself serves as index, so its values have to stay below 256.
  std::vector<bool> kinds(256, false);
  for (const TpdfAnnotation& a : PdfReadAnnotations(d->Pdf(), 0)) kinds[a.Kind] = true;
  bool all = true;
  for (TpdfAnnotKind k : {akText, akFreeText, akHighlight, akInk, akSquare, akCircle, akLine, akStamp})
    all = all && kinds[k];
  T.Check(all, "alle Arten vorhanden");
  T.Check(d->CanUndo() && d->Modified(), "Anmerkungen sind rückgängig machbar");
  // The number returned when the annotation was created finds it again after the others were
  // added.
  ZpSetAnnotationText(*d, 0, text, "Freitext geändert");
  TpdfAnnotation changed;
  FindAnnot(*d, text, changed);
  T.Check(changed.Contents == "Freitext geändert", "Text der Anmerkung geändert: " + changed.Contents);
  ZpDeleteAnnotation(*d, 0, note);
  TpdfAnnotation gone;
  // Eight were added and one was deleted, which leaves seven more than at the start.
  T.Check(!FindAnnot(*d, note, gone) && CountAnnotations(*d) == c0 + 7, "Notiz gelöscht");
}

// --- Page-view gestures ---

void Case33(TzpSelfTest& T, TzpSelfTestFiles&) {
  TFreeView v(T, T.OpenFixture("anmerkungen.pdf"));
  TzpDocument& d = v.Doc();
  TzpPageView& view = v.View();
  // Added before the view gets its document, so the first rendering already shows it. The returned
  // number is what the view must later report as selected.
  const int32_t a = ZpAddShape(d, 0, TpdfRect::Create(300, 400, 400, 460), false, TzpAnnotStyle::Default());
  v.Attach(0.6);
  // The runner works on FMoveDoc when the view reports a gesture, so it has to be set before the
  // first pointer event. TFreeView clears it again.
  T.FMoveDoc = &d;
  view.OnAnnotResize = [&T](TzpPageView*, int32_t APage, int32_t ANum, const TpdfRect& ARect) {
    T.AnnotResized(APage, ANum, ARect);
  };
  view.SetTool(ztSelect);
  TpdfRect old = AnnotRect(d, a);
  // The middle of the rectangle: (300 + 400) / 2 = 350 and (400 + 460) / 2 = 430. Press and
  // release at the same spot select without moving anything.
  const TPointF p = v.At(350, 430);
  view.TestPointer(0, p.X, p.Y);
  view.TestPointer(2, p.X, p.Y);
  T.Check(view.SelectedAnnotNum() == a, "Rechteck ausgewählt");
  // Grabs the handle at the lower right corner, 3 units outside it, and pulls 40 to the right and
  // 30 down. The thresholds below are in page units and leave room for the scale.
  TPointF q = v.At(old.Right, old.Bottom);
  T.FMoveCount = 0;
  v.Drag(TPointF{q.X + 3, q.Y + 3}, TPointF{q.X + 43, q.Y + 33}, true);
  T.Check(T.FMoveCount == 1, "Größe ändern einmal ausgelöst");
  TpdfRect now = AnnotRect(d, a);
  T.Check(now.Width() > old.Width() + 30 && now.Height() > old.Height() + 20,
          Format("Rechteck größer: %.0f×%.0f → %.0f×%.0f", {old.Width(), old.Height(), now.Width(), now.Height()}));
  // Pulling the lower right corner must not move left and top edge. The tolerance of half a unit
  // allows for rounding between view and page.
  T.Check(std::fabs(now.Left - old.Left) < 0.5 && std::fabs(now.Top - old.Top) < 0.5,
          "gegenüberliegende Ecke bleibt stehen");
  // The annotation number is the PDF object number, so the dictionary can be looked up directly.
  // BS is the border style and W its line width; the fallback -1 makes a missing width fail the
  // comparison.
  TpdfDict* dict = PdfCast<TpdfDict>(d.Pdf()->Resolve(d.Pdf()->GetObject(a)));
  TpdfDict* bs = dict ? PdfCast<TpdfDict>(d.Pdf()->Resolve(dict->Get("BS"))) : nullptr;
  T.Check(bs && std::fabs(bs->NumberValue("W", -1) - TzpAnnotStyle::Default().Width) < 0.01,
          "Strichstärke bleibt beim Vergrößern gleich");
  T.Check(dict && dict->Has("AP"), "Erscheinungsbild vorhanden");
  // Now the opposite handle moves inwards, 20 to the right and 10 down, so both sides must shrink.
  // The counter is set to 0 again because it adds up over the gestures.
  q = v.At(now.Left, now.Top);
  T.FMoveCount = 0;
  v.Drag(TPointF{q.X - 3, q.Y - 3}, TPointF{q.X + 17, q.Y + 7}, false);
  old = now;
  now = AnnotRect(d, a);
  T.Check(T.FMoveCount == 1 && now.Width() < old.Width() && now.Height() < old.Height(), "Griff oben links verkleinert");
  view.ClearAnnotSelection();
}

// Moving an annotation works the same with the hand and the selection tool. Each pass checks
// press, move, release and redraw separately, because the picture that follows the pointer has its
// own lifetime.
void Case34(TzpSelfTest& T, TzpSelfTestFiles&) {
  TFreeView v(T, T.OpenFixture("anmerkungen.pdf"));
  TzpDocument& d = v.Doc();
  TzpPageView& view = v.View();
  const int32_t a = ZpAddStamp(d, 0, TpdfRect::Create(350, 450, 530, 500), "ENTWURF", TzpAnnotStyle::Default());
  v.Attach(0.4);
  T.FMoveDoc = &d;
  view.OnAnnotMove = [&T](TzpPageView*, int32_t APage, int32_t ANum, double ADX, double ADY) {
    T.AnnotMoved(APage, ANum, ADX, ADY);
  };
  const std::pair<TzpTool, const char*> tools[] = {{ztHand, "Hand"}, {ztSelect, "Auswahl"}};
  for (const auto& [tool, name] : tools) {
    const std::string n = name;
    const TpdfRect old = AnnotRect(d, a);
    view.SetTool(tool);
    const TPointF p = v.At(440, 475);
    T.FMoveCount = 0;
    view.TestPointer(0, p.X, p.Y);
    // Both checks come before the first move: pressing alone selects the annotation and prepares
    // the dragged picture.
    T.Check(view.SelectedAnnotNum() == a, n + ": Anmerkung unter dem Zeiger ausgewählt");
    T.Check(view.DragImageActive(), n + ": Ausschnitt der Seite zieht mit");
    view.TestPointer(1, p.X + 30, p.Y + 20);
    T.Pump(20);
    view.TestPointer(2, p.X + 30, p.Y + 20);
    T.Check(T.FMoveCount == 1, n + ": Verschieben einmal ausgelöst");
    // View coordinates grow downwards, PDF coordinates upwards. A pointer move of +30, +20
    // therefore arrives as a positive DX and a negative DY.
    T.Check(T.FMoveDX > 0 && T.FMoveDY < 0, n + Format(": nach rechts unten (%.1f, %.1f)", {T.FMoveDX, T.FMoveDY}));
    const TpdfRect now = AnnotRect(d, a);
    // The document must have moved by just what the view reported; left and bottom edge stand for
    // the whole rectangle.
    T.Check(std::fabs(now.Left - old.Left - T.FMoveDX) < 0.01 && std::fabs(now.Bottom - old.Bottom - T.FMoveDY) < 0.01,
            n + ": Rechteck der Anmerkung verschoben");
    // Releasing the button does not end the picture. It covers the page until the annotation has
    // been drawn at its new place, otherwise the old position would show for a moment.
    T.Check(view.DragImageActive(), n + ": Ausschnitt bleibt bis zur Neurasterung stehen");
    view.RenderVisibleNow();
    T.Pump(30);
    T.Check(!view.DragImageActive(), n + ": nach dem Rastern zeigt wieder die Seite");
  }
  view.SetTool(ztHand);
  view.ClearAnnotSelection();
  // This point lies away from the stamp, so the hand drags the page: no move is reported and
  // nothing is selected.
  const TPointF p = v.At(60, 60);
  T.FMoveCount = 0;
  v.Drag(p, TPointF{p.X + 10, p.Y + 10}, false);
  T.Check(T.FMoveCount == 0 && view.SelectedAnnotNum() < 0, "Hand neben der Anmerkung verschiebt nur die Seite");
}

void Case35(TzpSelfTest& T, TzpSelfTestFiles&) {
  TFreeView v(T, T.OpenFixture("anmerkungen.pdf"));
  TzpPageView& view = v.View();
  // Scrolling by 200 in both directions first leaves room to pan either way. Without it, the edge
  // of the page could cut the movement short.
  v.Attach(2, [&view] {
    view.SetCtrlPans(true);
    view.SetTool(ztSelect);
    view.ScrollBy(200, 200);
  });
  auto ctrlDrag = [&view] {
    // Phases 3 and 4 are press and move with Ctrl held down; the release is the same 2 as in a
    // plain drag.
    view.TestPointer(3, 250, 200);
    view.TestPointer(4, 190, 160);
    view.TestPointer(2, 190, 160);
  };
  const TPointF o = view.TestScrollOffset();
  ctrlDrag();
  const TPointF n = view.TestScrollOffset();
  // The pointer goes from (250, 200) to (190, 160), that is 60 to the left and 40 up. The page
  // follows it, so the scroll offset grows by 60 and 40.
  T.Check(std::fabs(n.X - o.X - 60) < 1 && std::fabs(n.Y - o.Y - 40) < 1,
          Format("Strg + Ziehen verschiebt um (%.0f, %.0f)", {n.X - o.X, n.Y - o.Y}));
  T.Check(!view.HasSelection(), "Strg + Ziehen markiert nichts");
  view.TestPointer(0, 80, 80);
  view.TestPointer(1, 300, 200);
  view.TestPointer(2, 300, 200);
  // Compares exactly with the offset after the panning, because a gesture that must not scroll may
  // not shift the page by even a fraction.
  auto same = [&view, &n] {
    const TPointF now = view.TestScrollOffset();
    return now.X == n.X && now.Y == n.Y;
  };
  T.Check(same(), "Ziehen ohne Strg verschiebt nicht");
  // With the switch off, the very gesture that panned before must leave the offset alone.
  view.SetCtrlPans(false);
  ctrlDrag();
  T.Check(same(), "Hauptansicht: Strg + Ziehen verschiebt nicht");
}

// --- Document commands: pages, content, metadata, attachments, bookmarks, password, form ---

void Case36(TzpSelfTest& T, TzpSelfTestFiles&) {
  std::unique_ptr<TzpDocument> d = T.OpenFixture("seiten.pdf");
  auto pages = [&d] { return d->Pdf()->PageCount(); };
  ZpAddPageText(*d, 2, TpdfRect::Create(72, 300, 400, 340), "Direkt eingefügter Text", 12, TpdfColor::Black());
  T.Check(Has(PageTextOf(*d, 2), "Direkt eingefügter Text"), "Text auf Seite 3");
  // Images are recognised by the name /Image in the saved bytes. The count is taken first, so that
  // images already in the file do not pass for the new one.
  const int32_t i0 = CountOccurrences(TextOf(d->Pdf()->SaveToBytes()), "/Image");
  const std::string png = T.FixturePath("direkt.png");
  WriteFixturePng(png);
  ZpAddPageImage(*d, 2, TpdfRect::Create(350, 100, 510, 220), ReadAllBytes(png));
  T.Check(CountOccurrences(TextOf(d->Pdf()->SaveToBytes()), "/Image") > i0, "Bild eingebettet");
  const std::string word = "Geheim";
  // Confirms that the word is there before it is removed; otherwise the check after the redaction
  // would hold for a page that never had it.
  T.Check(Has(PageTextOf(*d, 1), word), "vorher: Text auf Seite 2");
  ZpRedact(*d, 1, {TpdfRect::Create(60, 730, 520, 790)}, true, 100);
  T.Check(!Has(PageTextOf(*d, 1), word), "abgedeckt und entfernt");
  ZpRotatePages(*d, {0, 2}, 90);
  auto rotate = [&d](int32_t AIndex) { return d->Pdf()->Pages(AIndex)->Rotate(); };
  T.Check(rotate(0) == 90 && rotate(2) == 90 && rotate(1) == 0, "Seiten 1 und 3 gedreht");
  // Turning back must end at 0 and not at 360 or a negative angle, so the stored rotation is kept
  // normalised.
  ZpRotatePages(*d, {0, 2}, -90);
  T.Check(rotate(0) == 0 && rotate(2) == 0, "zurückgedreht");
  // With pages written as 1 2 3, the insertion gives 1 blank 2 3, moving index 3 to the front
  // gives 3 1 blank 2, and deleting index 2 takes out the blank page and leaves 3 1 2.
  ZpInsertBlankPage(*d, 1);
  T.Check(pages() == 4 && Trim(PageTextOf(*d, 1)).empty(), "leere Seite an Stelle 2");
  ZpMovePage(*d, 3, 0);
  T.Check(Has(PageTextOf(*d, 0), "Seite 3"), "Seite 3 nach vorn verschoben");
  ZpDeletePages(*d, {2});
  T.Check(pages() == 3, "leere Seite gelöscht");
  // A PDF needs at least one page. The refusal must come before anything is deleted, which the
  // unchanged count shows.
  const bool refused = Raises([&d] { ZpDeletePages(*d, {0, 1, 2}); });
  T.Check(refused && pages() == 3, "alle Seiten löschen wird abgelehnt");
  // Position -1 appends. The file on disk still has its three pages, since the edits above were
  // not saved, so 3 + 3 gives 6.
  ZpInsertPdf(*d, ReadAllBytes(T.FixturePath("seiten.pdf")), "", -1);
  T.Check(pages() == 6, Format("PDF angehängt (%d Seiten)", {pages()}));
  {
    // The extracted pages are loaded as a document of their own, which shows that the bytes form a
    // complete PDF.
    std::unique_ptr<TpdfDocument> e = TpdfDocument::LoadFromBytes(ZpExtractPages(*d, {0, 5}));
    T.Check(e && e->PageCount() == 2, "zwei Seiten herausgezogen");
  }
  // Users count from 1, the result from 0. With 10 pages, "8-" runs to the end and gives 7, 8, 9.
  T.Check(SameIntArrays(ZpParsePageRange("1-3, 5, 8-", 10), {0, 1, 2, 4, 7, 8, 9}), "Seitenbereich 1-3, 5, 8-");
  T.Check(SameIntArrays(ZpParsePageRange("", 3), {0, 1, 2}), "leerer Bereich = alle Seiten");
  // A range written backwards is put in order and not refused: 3-2 gives the indexes 1 and 2.
  T.Check(SameIntArrays(ZpParsePageRange("3-2", 5), {1, 2}), "umgekehrter Bereich");
  // Pages 20 to 30 of 5 leave nothing to select. That raises and does not return an empty list,
  // which a caller might take for a valid choice.
  T.Check(Raises([] { ZpParsePageRange("20-30", 5); }), "Bereich außerhalb wird abgelehnt");
}

// The form steps of the document-command case on "form.pdf" of the data folder.
void FormSteps(TzpSelfTest& T, const std::string& AFile) {
  // Works on a document object without a window. The fields are set by their full names: text and
  // choice fields take the value, the check box takes the flag and ignores the empty text here.
  auto d = std::make_unique<TzpDocument>();
  d->LoadPdf(AFile, ReadAllBytes(AFile), "");
  ZpSetField(*d, "kunde.name", "Feldwert Direkt", false);
  ZpSetField(*d, "agb", "", true);
  ZpSetField(*d, "land", "AT", false);
  int32_t count = 0;
  // Reads the fields back from the PDF and counts the three expected pairs of name and value. One
  // wrong value lowers the count, which the message then shows.
  for (const TpdfField& f : PdfReadFields(d->Pdf()))
    if ((f.FullName == "kunde.name" && f.Value == "Feldwert Direkt") || (f.FullName == "agb" && f.Checked()) ||
        (f.FullName == "land" && f.Value == "AT"))
      ++count;
  T.Check(count == 3, Format("3 Felder gesetzt (%d)", {count}));
  T.Check(Raises([&d] { ZpSetField(*d, "gibt.es.nicht", "x", false); }), "unbekanntes Feld wird gemeldet");
  // Flattening turns the values into page content. Two things must hold afterwards: no form fields
  // are left, and the typed text is found in the text of the page.
  ZpFlattenForm(*d);
  T.Check(!PdfHasFormFields(d->Pdf()) && Has(PageTextOf(*d, 0), "Feldwert Direkt"),
          "Formular fixiert, Wert im Seiteninhalt");
}

void Case37(TzpSelfTest& T, TzpSelfTestFiles&) {
  {
    std::unique_ptr<TzpDocument> d = T.OpenFixture("dokument.pdf");
    ZpSetMetadata(*d, "Titel direkt", "Testautor Eins", "Prüfung", "zefPDF, Endtest");
    // Loaded from the PDF into a fresh object, so the check sees what was written there.
    TpdfMetadata m;
    m.Load(d->Pdf());
    T.Check(m.Title == "Titel direkt" && m.Author == "Testautor Eins" && m.Subject == "Prüfung" &&
                m.Keywords == "zefPDF, Endtest",
            "Metadaten gesetzt");
    // The dash and the umlauts take several bytes in UTF-8, so a change of encoding on the way in
    // or out would show in the comparison.
    const std::string content = "Anhang direkt – Grüße";
    // A full path goes in, but the attachment is found under its bare file name. The folder of the
    // user must not end up in the document.
    ZpAddAttachment(*d, T.FixturePath("anhang.txt"), BytesOf(content), "Beschreibung");
    TBytes got;
    T.Check(PdfExtractAttachment(d->Pdf(), "anhang.txt", got) && TextOf(got) == content,
            "Anhang eingebettet (Name ohne Pfad)");
    ZpRemoveAttachment(*d, "anhang.txt");
    T.Check(!PdfExtractAttachment(d->Pdf(), "anhang.txt", got), "Anhang entfernt");
    T.Check(Raises([&d] { ZpRemoveAttachment(*d, "anhang.txt"); }), "fehlender Anhang wird gemeldet");
    ZpAddBookmark(*d, "Kapitel 1", 0);
    ZpAddBookmark(*d, "Kapitel 2", 1);
    {
      // The root is not a bookmark itself; it holds the entries as children. Page indexes count
      // from 0, so the second bookmark points to index 1.
      std::unique_ptr<TpdfOutlineItem> root = PdfReadOutline(d->Pdf());
      T.Check(root && root->Count() == 2 && root->Children().size() == 2 && root->Children()[1]->Title == "Kapitel 2" &&
                  root->Children()[1]->Destination.PageIndex == 1,
              "zwei Lesezeichen angelegt");
      if (root) {
        // Edits the tree that was read and hands it back as a whole. ZpSetBookmarks replaces the
        // outline, so neither of the two chapters may survive.
        root->Children().clear();
        root->Add("Neu", 2, std::nan(""));
        ZpSetBookmarks(*d, *root);
      }
    }
    {
      // Read again from the PDF, because the tree in memory would show the change even if nothing
      // had been written.
      std::unique_ptr<TpdfOutlineItem> root = PdfReadOutline(d->Pdf());
      T.Check(root && root->Count() == 1 && root->Children()[0]->Title == "Neu" &&
                  root->Children()[0]->Destination.PageIndex == 2,
              "Lesezeichen ersetzt");
    }
    ZpEncrypt(*d, "wolkig", "mondscheune", TpdfPermissions{ppPrint});
    // Looks at three places: the open PDF, the password the document keeps for itself, and the
    // saved bytes, which must not open without one.
    T.Check(d->Pdf()->IsEncrypted() && d->Password() == "wolkig" && TpdfDocument::NeedsPassword(d->Pdf()->SaveToBytes()),
            "verschlüsselt (Kennwort nötig)");
    ZpDecrypt(*d);
    T.Check(!d->Pdf()->IsEncrypted() && !TpdfDocument::NeedsPassword(d->Pdf()->SaveToBytes()), "Kennwortschutz entfernt");
  }
  // The form file comes from the data folder given on the command line. Without it this case
  // reports a failed check, while case 15 logs that it was skipped and returns.
  const std::string f = T.Data().empty() ? std::string() : (fs::path(T.Data()) / "form.pdf").string();
  const bool present = !f.empty() && FileExists(f);
  T.Check(present, "Formular-Testdatei vorhanden (--data): " + f);
  if (present) FormSteps(T, f);
}

// --- The window: interface, documents, PDF/A, forms and e-invoices ---

TzpMainForm& Main(TzpSelfTest& T) { return *T.Form(); }

// Raises when the panel is absent or of another type, so callers can use the result without a null
// check.
template <typename P>
P* Panel(TzpSelfTest& T, const char* AId) {
  auto* p = dynamic_cast<P*>(Main(T).SidePanel(AId));
  if (!p) throw Exception(std::string("Seitenfenster fehlt: ") + AId);
  return p;
}

// Tolerates a null document and one without a PDF and gives 0 for both, which fails the checks for
// a page count without a crash.
int32_t PageCountOf(TzpDocument* ADoc) { return ADoc && ADoc->Pdf() ? ADoc->Pdf()->PageCount() : 0; }

// Characters (code points) of UTF-8 text, as the inline editor counts its caret.
int32_t CodePoints(const std::string& AText) {
  int32_t n = 0;
  // In UTF-8 the following bytes of a character have the bit pattern 10xxxxxx, and these are
  // skipped. The letter ü is C3 BC: C3 counts, BC does not, which makes one character.
  for (unsigned char c : AText)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

void WriteText(const std::string& APath, const std::string& AText) { WriteAllBytes(APath, BytesOf(AText)); }

// The separator goes between the items and not before the first. An empty list gives an empty
// text.
std::string Joined(const std::vector<std::string>& AItems, const std::string& ASep) {
  std::string out;
  for (size_t i = 0; i < AItems.size(); ++i) out += (i ? ASep : "") + AItems[i];
  return out;
}

// Joins what the script has collected so far and leaves it in place. A case that wants the
// messages of one step has to clear the list before that step.
std::string Messages() { return Joined(ZpScriptMessages(), "\n"); }

void Case1(TzpSelfTest& T, TzpSelfTestFiles&) {
  TzpMainForm& F = Main(T);
  T.Check(ZpSelfTestRunner() == &T, "ZpSelfTestStart hat den Selbsttest angelegt");
  T.Check(Has(Joined(F.StartupLog(), "\n"), "FormShow"), "FormShow ist gelaufen (Startprotokoll)");
  T.Check(F.Dock() != nullptr, "FormCreate hat den Arbeitsbereich angelegt");
  // The glyphs the window used are those its ribbon, backstage and panels carry.
  std::string missing;
  std::vector<std::string> commands;
  // The dump has to stay in a named variable: the views from SplitAt point into it and would
  // dangle if it were a temporary.
  const std::string dump = F.RibbonDump();
  for (std::string_view line : SplitAt(dump, '\n')) {
    const std::vector<std::string_view> cols = SplitAt(line, '\t');
    // Lines with fewer than five columns carry no command. In the others, index 3 is the glyph and
    // index 4 the command.
    if (cols.size() < 5) continue;
    const std::string glyph(cols[3]), command(cols[4]);
    if (!glyph.empty() && !ZefRibbonGlyphExists(glyph)) missing += " " + glyph;
    // A command can appear on several lines but is counted once, and only if the window really has
    // a button for it.
    if (!command.empty() && !TextInList(commands, command) && !F.ButtonsFor(command).empty())
      commands.push_back(command);
  }
  T.Check(missing.empty(), "alle Glyphen vorhanden:" + missing);
  T.Check(commands.size() > 60, Format("Ribbon-Befehle angelegt (%d)", {static_cast<int32_t>(commands.size())}));
  bool helpOn = true;
  for (const char* c : {"help.chat", "help.bug", "help.idea", "help.wish"}) {
    // A command this build holds back is disabled on purpose ("nicht verfügbar").
    const TzpCommandParts parts = ZpSplitCommand(c);
    if (ZpCommandUnavailable(parts.Group, parts.Name)) {
      T.Log(std::string("  zurückgehalten: ") + c);
      continue;
    }
    const std::vector<TZefRibbonButton*> buttons = F.ButtonsFor(c);
    // A command without a button counts as a failure too; otherwise the empty loop below would
    // pass it.
    helpOn = helpOn && !buttons.empty();
    for (TZefRibbonButton* b : buttons) helpOn = helpOn && b->Enabled();
  }
  T.Check(helpOn, "Hilfe-Reiter ohne Dokument aktiv");
  // The toolkit on this platform takes no framework style data; the shipped resource is a
  // placeholder, so its presence is checked, not its size.
  for (const auto& [style, label] :
       {std::pair{zvsHell, "Style Hell vorhanden"}, std::pair{zvsDunkel, "Style Dunkel vorhanden"}}) {
    TBytes data;
    T.Check(ZpThemeStyleDaten(style, data) && !data.empty(), label);
  }
  // Dark comes first and light second, so the run goes on in the light design. The setting and the
  // selection in the backstage are checked after the second switch.
  T.Exec("view.theme:dunkel");
  T.Check(ZpThemeIstDunkel(), "Dunkel aktiv");
  T.Check(F.Fill.Color == ZpPalette(zvsDunkel).Inhalt, "Formular in Dunkel-Palette");
  T.Exec("view.theme:hell");
  T.Check(!ZpThemeIstDunkel(), "Hell aktiv");
  T.Check(F.Fill.Color == ZpPalette(zvsHell).Inhalt, "Formular in Hell-Palette");
  T.Check(ZpSettings().GetString("ui.style", "") == "hell", "Design gespeichert");
  T.Check(F.DesignCombo() && F.DesignCombo()->ItemIndex() == 1, "Backstage-Auswahl folgt dem Design");
  T.Check(F.Dock() && F.Dock()->IsPanelVisible("thumbs") && F.Dock()->IsPanelVisible("invoice"),
          "Seitenfenster sichtbar");
}

// Opens the fixture on whose tab the following cases go on working, so it stays open at the end.
// The check for one tab expects that no document was open before.
void Case2(TzpSelfTest& T, TzpSelfTestFiles& AFiles) {
  TzpMainForm& F = Main(T);
  T.WriteFixturePdf(AFiles.LPdf);
  int64_t start = ZpElapsedMs();
  T.Exec("file.openpath:" + AFiles.LPdf);
  const int64_t openMs = ZpElapsedMs() - start;
  T.Check(F.TabCount() == 1, "ein Dokument offen");
  T.Check(PageCountOf(T.ActiveDocument()) == 3, "3 Seiten");
  TzpPageView* view = T.ActivePageView();
  start = ZpElapsedMs();
  // Renders directly and not through the message loop, so the time measured is that of the
  // drawing.
  view->RenderVisibleNow();
  const int64_t renderMs = ZpElapsedMs() - start;
  T.Check(view->RenderedCount() > 0, "sichtbare Seiten gerastert");
  auto* thumbs = Panel<TzpThumbPanel>(T, "thumbs");
  start = ZpElapsedMs();
  constexpr int32_t kThumbPumps = 60;
  // Thumbnails are made while messages are processed. The loop waits at most 60 times 50 ms, that
  // is 3 s, and ends as soon as the first one is there.
  for (int32_t i = 0; i < kThumbPumps && thumbs->RenderedCount() == 0; ++i) T.Pump(50);
  const int64_t thumbMs = ZpElapsedMs() - start;
  T.Check(thumbs->RenderedCount() > 0, "Miniaturen gerastert");
  T.Log(Format("  Öffnen %d ms, erste Seiten rastern %d ms, Miniaturen %d ms", {openMs, renderMs, thumbMs}));
  // The waiting time for the thumbnails is part of the sum, so the limit of 1.5 s is reached well
  // before the loop above gives up.
  const int64_t sum = openMs + renderMs + thumbMs;
  T.Check(sum < 1500, Format("Öffnen einer kleinen Datei unter 1,5 s (%d ms)", {sum}));
  const std::string status = F.StatusBar() ? F.StatusBar()->LeftText() : std::string();
  T.Check(status == "Seite 1 von 3", "Statusleiste: " + status);
  T.Check(Has(Joined(ZpSettings().Recent(), "|"), AFiles.LPdf), "zuletzt geöffnet");
  T.Check(F.StartPanel() && F.StartPanel()->RecentCount() > 0, "Startseite zeigt zuletzt geöffnete");
}

void Case3(TzpSelfTest& T, TzpSelfTestFiles&) {
  TzpMainForm& F = Main(T);
  TzpPageView* v = T.ActivePageView();
  // The commands count pages from 1, the view from 0. The order matters: view.next expects index 1
  // because view.first has just gone to 0.
  const std::pair<const char*, std::pair<int32_t, const char*>> moves[] = {
      {"view.page:3", {2, "Seite 3 angesprungen"}},
      {"view.first", {0, "erste Seite"}},
      {"view.next", {1, "nächste Seite"}},
      {"view.last", {2, "letzte Seite"}}};
  for (const auto& [command, expect] : moves) {
    T.Exec(command);
    T.Check(v->CurrentPage() == expect.first, expect.second);
  }
  T.Exec("view.first");
  T.Exec("view.zoom100");
  const double z = v->Zoom();
  T.Check(std::fabs(z - 1) < 0.001, "100 %");
  T.Exec("view.zoomin");
  T.Check(v->Zoom() > z, "vergrößert");
  // Two steps down after one step up: the first returns to about the starting zoom, the second
  // goes below it.
  T.Exec("view.zoomout");
  T.Exec("view.zoomout");
  T.Check(v->Zoom() < z, "verkleinert");
  T.Exec("view.fitpage");
  T.Check(v->ZoomMode() == zmFitPage, "ganze Seite");
  T.Check(v->PageRect(0).Height() <= v->Height(), "Seite passt in die Höhe");
  T.Exec("view.fitwidth");
  T.Check(v->ZoomMode() == zmFitWidth, "Seitenbreite");
  T.Exec("view.rotateright");
  T.Check(v->Rotation() == 90, "Ansicht gedreht");
  // The page is upright, so after a quarter turn its rectangle must be wider than high.
  T.Check(v->PageRect(0).Width() > v->PageRect(0).Height(), "gedrehte Seite liegt quer");
  T.Exec("view.rotateleft");
  T.Check(v->Rotation() == 0, "zurückgedreht");
  // The label belongs to the size of the interface and not to the zoom of the document, which is
  // why it shows 100 % although the page is fitted to the width.
  auto label = [&F] { return F.ZoomLabel() ? F.ZoomLabel()->Text() : std::string(); };
  T.Check(label() == "100 %", "Anzeigegröße zeigt 100 %: " + label());
  T.Exec("view.zoom100");
  const double z2 = v->Zoom();
  // Changing the size of the interface to 120 must leave the zoom of the page alone. The pause
  // afterwards gives the window time to apply it.
  if (F.ZoomTrack()) F.ZoomTrack()->SetValue(120);
  T.Pump(150);
  T.Check(label() == "120 %", "Anzeigegröße 120 %: " + label());
  T.Check(std::fabs(v->Zoom() - z2) < 0.001, "Dokument-Zoom bleibt unverändert");
  // Back to 100, because the later cases run in the same window.
  if (F.ZoomTrack()) F.ZoomTrack()->SetValue(100);
  T.Pump(150);
  T.Check(label() == "100 %", "Anzeigegröße zurück auf 100 %");
  T.Exec("view.fitwidth");
}

// Measures how quickly the window follows when its edge is dragged. Layout and painting are timed
// apart, so the log shows which of them is slow.
void Case4(TzpSelfTest& T, TzpSelfTestFiles&) {
  TzpMainForm& F = Main(T);
  T.Exec("view.fitwidth");
  T.Log(Format("  vorher: [%s; %s]", {ZefRibbonTextStatsText(), ZefRibbonGlyphStatsText()}));
  const int32_t w = F.Width(), h = F.Height();
  constexpr int32_t kSteps = 20;
  int64_t layout = 0, paint = 0, total = 0, worst = 0;
  for (int32_t i = 1; i <= kSteps; ++i) {
    const int64_t t0 = ZpElapsedMs();
    // Each step is reckoned from the starting size and not from the previous step: step 1 is 12 by
    // 6 smaller, step 20 is 240 by 120 smaller.
    F.SetBounds(F.Left(), F.Top(), w - 12 * i, h - 6 * i);
    Application().ProcessMessages();
    layout += ZpElapsedMs() - t0;
    const int64_t t1 = ZpElapsedMs();
    // The messages of the new size have been handled by now, so this second round measures a full
    // repaint.
    F.Invalidate();
    Application().ProcessMessages();
    paint += ZpElapsedMs() - t1;
    const int64_t step = ZpElapsedMs() - t0;
    total += step;
    worst = std::max(worst, step);
  }
  T.Log(Format("  Größe ändern: Mittel %d ms (Ausrichten %d, Zeichnen %d), höchstens %d ms je Schritt   [%s; %s]",
               {total / kSteps, layout / kSteps, paint / kSteps, worst, ZefRibbonTextStatsText(),
                ZefRibbonGlyphStatsText()}));
  // The limit applies to the mean, so a single slow step does not fail the case. The slowest one
  // is in the log.
  T.Check(total / kSteps < 120, Format("Größe ändern im Mittel %d ms je Schritt", {total / kSteps}));
  F.SetBounds(F.Left(), F.Top(), w, h);
  TzpPageView* v = T.ActivePageView();
  constexpr int32_t kRenderPumps = 100;
  // Sharp pages are drawn after the dragging has ended, so the loop gives them up to 100 times 100
  // ms, that is 10 s.
  for (int32_t i = 0; i < kRenderPumps && v->RenderedCount() < 1; ++i) T.Pump(100);
  T.Check(v->RenderedCount() > 0, "nach dem Ziehen scharf neu gerastert");
}

// Goes through searching twice, once through the commands and the search box and once directly on
// the view, then through selecting, copying and following a link.
void Case5(TzpSelfTest& T, TzpSelfTestFiles&) {
  TzpMainForm& F = Main(T);
  TzpPageView* v = T.ActivePageView();
  auto firstPage = [&] {
    // Puts the view back on the first page, so that the result of the next step does not depend on
    // where the last hit left it.
    v->GoToPage(0);
    T.Pump(60);
  };
  // The command takes its text from the search box, so the box is filled first.
  if (F.SearchBox()) F.SearchBox()->SetText("suchwort");
  T.Exec("search.go");
  T.Check(v->HitCount() == 2, Format("2 Treffer (%d)", {v->HitCount()}));
  T.Exec("search.next");
  T.Check(v->HitIndex() == 1, "nächster Treffer");
  // With two hits the index goes 0, 1 and then back to 0: the search runs round and does not stop
  // at the last hit.
  T.Exec("search.next");
  T.Check(v->HitIndex() == 0, "Treffer umlaufend");
  v->ClearSearch();
  T.Check(v->HitCount() == 0, "Suche zurückgesetzt");
  firstPage();
  T.Check(v->Search("SUCHWORT", false) == 2, "Suche ohne Groß-/Kleinschreibung: 2 Treffer");
  // The fixture has the word in mixed case. In capitals it is found twice when case is ignored and
  // not at all when it counts.
  T.Check(v->Search("SUCHWORT", true) == 0, "Suche mit Groß-/Kleinschreibung: kein Treffer");
  firstPage();
  v->Search("Suchwort", true);
  T.Check(v->HitCount() == 2 && v->HitIndex() == 0, "Suche direkt: 2 Treffer, erster aktiv");
  v->SearchNext(false);
  T.Check(v->HitIndex() == 1, "SearchNext vorwärts");
  v->SearchNext(true);
  T.Check(v->HitIndex() == 0, "SearchNext rückwärts");
  v->ClearSearch();
  // Without hits the index is -1 and not 0, which would point to a first hit.
  T.Check(v->HitCount() == 0 && v->HitIndex() == -1, "ClearSearch");
  firstPage();
  v->SelectAllOnPage();
  T.Check(v->HasSelection() && v->SelectionPage() == 0, "ganze Seite 1 ausgewählt");
  T.Check(Has(v->SelectedText(), "Suchwort"), "ausgewählter Text: " + v->SelectedText());
  const int32_t lines = static_cast<int32_t>(v->SelectionLines().size());
  T.Check(lines > 2, Format("Zeilenrechtecke der Auswahl (%d)", {lines}));
  v->ClearSelection();
  T.Check(!v->HasSelection() && v->SelectedText().empty(), "Auswahl aufgehoben");
  v->ClearAnnotSelection();
  T.Check(v->SelectedAnnotPage() == -1 && v->SelectedAnnotNum() == -1, "keine Anmerkung ausgewählt");
  T.Exec("view.first");
  T.Exec("edit.selectall");
  T.Check(v->HasSelection() && Has(v->SelectedText(), "Selbsttest Seite 1"), "Seitentext ausgewählt: " + v->SelectedText());
  T.Exec("edit.copy");
  // A machine without a display server may have no clipboard, so the content is checked only where
  // one is available.
  if (FmxClipboardAvailable()) T.Check(Has(FmxClipboardText(), "Selbsttest"), "in der Zwischenablage");
  v->ClearSelection();
  // Calls the handler as a click on a link would. The target index 2 is the third page, and the
  // empty text says that there is no web address.
  if (v->OnLink) v->OnLink(v, TpdfDestination::ToPage(2, std::nan("")), "");
  T.Pump(60);
  T.Check(v->CurrentPage() == 2, "Link springt zu Seite 3");
  T.Exec("view.first");
}

// Creates annotations the way a user does, with tool, gesture and dialog, where case 32 calls the
// commands directly.
void Case6(TzpSelfTest& T, TzpSelfTestFiles&) {
  TzpMainForm& F = Main(T);
  auto count = [&T] { return CountAnnotations(*T.ActiveDocument()); };
  const int32_t n = count();
  // The gesture opens the dialog and does not return until it is closed, so the answer has to be
  // queued before it.
  ZpScriptAnswer({"Notiz aus dem Selbsttest"});
  T.Gesture(ztNote, 0, TpdfRect::Create(400, 760, 420, 780));
  ZpScriptAnswer({"Freitext im Kasten"});
  T.Gesture(ztFreeText, 0, TpdfRect::Create(320, 620, 520, 660));
  for (TzpTool tool : {ztHighlight, ztUnderline, ztStrikeOut}) T.Gesture(tool, 0, TpdfRect::Create(0, 0, 1, 1));
  T.Gesture(ztInk, 0, TpdfRect::Create(350, 300, 450, 380));
  T.Gesture(ztRect, 0, TpdfRect::Create(100, 150, 200, 250));
  T.Gesture(ztEllipse, 0, TpdfRect::Create(220, 150, 320, 250));
  T.Gesture(ztLine, 0, TpdfRect::Create(340, 150, 500, 250));
  ZpScriptAnswer({"GEPRÜFT", ""});
  T.Gesture(ztStamp, 0, TpdfRect::Create(350, 450, 530, 500));
  const int32_t m = count();
  // One note, one free text, three kinds of markup, one ink line, rectangle, ellipse, line and
  // stamp make 10.
  T.Check(m == n + 10, Format("10 Anmerkungen angelegt (%d -> %d)", {n, m}));
  T.Check(F.LastError().empty(), "ohne Fehler: " + F.LastError());
  auto* list = Panel<TzpAnnotPanel>(T, "annotations");
  // Forces the panel to read the document again, so the count below does not depend on when it
  // would refresh by itself.
  list->Refresh(true);
  T.Check(list->Count() == m, "Liste der Anmerkungen");
  list->SelectIndex(0);
  int32_t page = -1, num = -1;
  T.Check(list->Selected(page, num) && page >= 0 && num >= 0, "Anmerkung ausgewählt");
  ZpScriptAnswer({"Geänderter Text"});
  T.Exec("annot.edit");
  list->Refresh(true);
  // The list was refreshed after the edit, so the entry to be deleted has to be selected anew.
  list->SelectIndex(list->Count() - 1);
  T.Exec("annot.delete");
  T.Check(m == count() + 1, "Anmerkung gelöscht");
  T.Exec("edit.undo");
  T.Check(count() == m, "Rückgängig stellt sie wieder her");
  T.Exec("edit.redo");
  T.Check(m == count() + 1, "Wiederholen löscht wieder");
  T.Exec("color:blau");
  T.Check(std::fabs(F.AnnotStyle().Color.B - 0.64) < 0.01, "Farbe gewählt");
  T.Exec("tool:hand");
  T.Check(T.ActivePageView()->Tool() == ztHand, "Hand-Werkzeug");
  const std::vector<TZefRibbonButton*> hand = F.ButtonsFor("tool:hand");
  T.Check(!hand.empty() && hand.front()->Checked(), "Ribbon zeigt Werkzeug");
  // Leaves the selection tool active, since the hand would still be set for the following cases.
  T.Exec("tool:select");
}

// Adds text and an image to the third page and redacts a part of the second, through the gestures
// and with scripted answers. The document is the one that is still open from the earlier cases.
void Case7(TzpSelfTest& T, TzpSelfTestFiles& AFiles) {
  TzpMainForm& F = Main(T);
  WriteFixturePng(AFiles.LPng);
  // Both values belong to one dialog: the text and its size. A second call of ZpScriptAnswer would
  // serve the next dialog.
  ZpScriptAnswer({"Eingefügter Seitentext", "12"});
  T.Gesture(ztText, 2, TpdfRect::Create(72, 300, 400, 340));
  const std::string text2 = PageTextOf(*T.ActiveDocument(), 2);
  T.Check(Has(text2, "Eingefügter Seitentext"), "Text auf der Seite: " + text2);
  ZpScriptAnswer({AFiles.LPng});
  T.Gesture(ztImage, 2, TpdfRect::Create(350, 100, 510, 220));
  T.Check(Has(TextOf(T.ActiveDocument()->Pdf()->SaveToBytes()), "/Image"), "Bild eingebettet");
  const std::string word = "Geheim";
  T.Check(Has(PageTextOf(*T.ActiveDocument(), 1), word), "vorher: Text vorhanden");
  ZpScriptAnswer({"Abdecken und Inhalt entfernen (Seite wird Bild)"});
  T.Gesture(ztRedact, 1, TpdfRect::Create(60, 730, 520, 790));
  // Covering alone would leave the text in the file. It has to be gone from the page's text, not
  // just from sight.
  T.Check(!Has(PageTextOf(*T.ActiveDocument(), 1), word), "Text unter der Fläche entfernt");
  T.Check(F.LastError().empty(), "ohne Fehler: " + F.LastError());
}

void Case8(TzpSelfTest& T, TzpSelfTestFiles&) {
  TzpMainForm& F = Main(T);
  TzpPageView* v = T.ActivePageView();
  // A rectangle without width and height is a click. The point lies in the paragraph that is
  // compared below.
  auto click = [&T] { T.Gesture(ztEdit, 0, TpdfRect{150, 744, 150, 744}); };
  auto pageText = [&T] { return PageTextOf(*T.ActiveDocument(), 0); };
  v->GoToPage(0);
  T.Pump(50);
  click();
  T.Check(v->TextEditActive(), "Klick in den Absatz öffnet das Eingabefeld auf der Seite");
  TTextMemo* editor = v->TestTextEditor();
  const std::string paragraph = "Hier steht das Suchwort für die Suche.";
  T.Check(editor && editor->Text() == paragraph, "Eingabefeld enthält den Absatz: " + (editor ? editor->Text() : "-"));
  // The steps below need the editor, so the case ends here without one; the check above has
  // already reported it.
  if (!editor) return;
  const int32_t caret = editor->CaretPosition();
  // The caret must stand inside the text and not at either end, which shows that it was placed by
  // the click. It counts characters, so the length is taken in code points and not in bytes.
  T.Check(caret > 0 && caret < CodePoints(editor->Text()), Format("Schreibmarke an der Klickstelle (%d)", {caret}));
  T.Check(editor->IsFocused(), "Eingabefeld hat den Fokus");
  T.Check(v->TestTextBarVisible(), "Leiste für Schrift und Ausrichtung sichtbar");
  T.Check(editor->Font().Size > 4, Format("Schrift folgt dem Zoom (%.1f px)", {static_cast<double>(editor->Font().Size)}));
  editor->SetText("Hier steht das neue Wort.");
  v->TestTextBar(1);
  // True takes the text over into the page, false throws it away.
  v->EndTextEdit(true);
  T.Pump(50);
  T.Check(!v->TextEditActive() && !v->TestTextBarVisible(), "nach dem Übernehmen geschlossen");
  TCanvas* measure = FmxMeasureCanvas();
  // The measuring canvas is shared. If the editor left its own font there, texts elsewhere in the
  // window would be measured with the wrong size.
  T.Check(ZpMeasureFontIsDefault(),
          Format("Messschrift wieder Standard (%s %.1f)",
                 {measure ? measure->Font.Family : std::string("-"),
                  static_cast<double>(measure ? measure->Font.Size : 0.0f)}));
  // Sets a wrong size on purpose, so that the check shows that the reset does something.
  if (measure) measure->Font.Size = 40;
  ZpResetMeasureFont();
  T.Check(ZpMeasureFontIsDefault(), "ZpResetMeasureFont stellt die Standardschrift her");
  const std::string changed = pageText();
  T.Check(Has(changed, "neue Wort") && !Has(changed, "Suchwort"), "Text auf der Seite geändert: " + changed);
  T.Check(F.LastError().empty(), "ohne Fehler: " + F.LastError());
  // The whole edit is one step, so a single undo brings back the full paragraph.
  T.Exec("edit.undo");
  T.Pump(50);
  T.Check(Has(pageText(), "Suchwort"), "Rückgängig stellt den Absatz wieder her");
  click();
  T.Check(v->TextEditActive(), "zweites Mal geöffnet");
  // Fetched again, because the pointer from the first editing belongs to an editor that has been
  // closed.
  if (TTextMemo* e = v->TestTextEditor()) e->SetText("Verworfen");
  v->EndTextEdit(false);
  T.Pump(30);
  T.Check(!Has(pageText(), "Verworfen"), "Esc verwirft die Änderung");
  click();
  const std::string before = pageText();
  v->EndTextEdit(true);
  T.Pump(30);
  // Taking over an unchanged paragraph must not alter the page text.
  T.Check(pageText() == before, "unverändert übernommen = Seite bleibt gleich");
}

// Runs the page commands on the open document. The thumbnails provide the selection some of them
// act on, and the page counts are checked relative to n.
void Case9(TzpSelfTest& T, TzpSelfTestFiles& AFiles) {
  auto pages = [&T] { return PageCountOf(T.ActiveDocument()); };
  auto rotation = [&T] { return T.ActiveDocument()->Pdf()->Pages(0)->Rotate(); };
  auto text = [&T](int32_t AIndex) { return PageTextOf(*T.ActiveDocument(), AIndex); };
  const int32_t n = pages();
  T.Exec("view.first");
  T.Exec("page.insertblank");
  T.Check(pages() == n + 1, "leere Seite eingefügt");
  const int32_t r0 = rotation();
  auto* thumbs = Panel<TzpThumbPanel>(T, "thumbs");
  thumbs->SelectPage(1, false);
  // The second argument toggles the page within the selection: the first call adds page index 2,
  // the same call below takes it out again. False selects the page alone.
  thumbs->SelectPage(2, true);
  T.Check(SameIntArrays(thumbs->SelectedPages(), {1, 2}), "Miniaturen: zwei Seiten ausgewählt");
  thumbs->SelectPage(2, true);
  T.Check(SameIntArrays(thumbs->SelectedPages(), {1}), "Miniaturen: Auswahl umgeschaltet");
  thumbs->SelectPage(0, false);
  T.Check(SameIntArrays(thumbs->SelectedPages(), {0}), "Miniaturen: nur Seite 1");
  T.Exec("page.rotateright");
  // The remainder keeps the expected angle below 360: a page already at 270 would have to end at
  // 0.
  T.Check(rotation() == (r0 + 90) % 360, "Seite gedreht");
  // Selected again, so the command works on the first page whatever the previous one did to the
  // selection.
  thumbs->SelectPage(0, false);
  T.Exec("page.rotateleft");
  T.Check(rotation() == r0, "zurückgedreht");
  thumbs->SelectPage(1, false);
  ZpScriptAnswer({"ja"});
  T.Press("page.delete");
  T.Check(pages() == n, "Seite gelöscht");
  // Moves the third page up and back down again, so the order is as before when the next steps
  // rely on it.
  T.Exec("view.page:3");
  T.Exec("page.moveup");
  T.Check(Has(text(1), "Seite 3"), "Seite nach vorn verschoben");
  T.Exec("view.page:2");
  T.Exec("page.movedown");
  T.Check(Has(text(2), "Seite 3"), "zurückverschoben");
  ZpScriptAnswer({AFiles.LPdf});
  T.Exec("page.insertfile");
  // The inserted file is the fixture as it was first written, with three pages; the edits so far
  // exist only in memory.
  T.Check(pages() == n + 3, "PDF eingefügt (Zusammenfügen)");
  const std::string extract = T.FixturePath("auszug.pdf");
  // Two dialogs follow each other, first the range and then the file name, and the answers are
  // used up in that order.
  ZpScriptAnswer({"1-2"});
  ZpScriptAnswer({extract});
  T.Exec("page.extract");
  // Stays 0 when no file was written, so the case reports a failed check and does not try to load
  // it.
  int32_t extracted = 0;
  if (FileExists(extract)) extracted = TpdfDocument::LoadFromFile(extract)->PageCount();
  T.Check(extracted == 2, "Auszug mit 2 Seiten");
  // The answer 2 is the number of pages in a part. Three pages plus three inserted ones make 6, so
  // there are three parts, numbered from 001 to 003 after the chosen name.
  ZpScriptAnswer({"2"});
  ZpScriptAnswer({T.FixturePath("teil.pdf")});
  T.Exec("page.split");
  T.Check(FileExists(T.FixturePath("teil-001.pdf")) && FileExists(T.FixturePath("teil-003.pdf")), "in Teile geteilt");
}

void Case10(TzpSelfTest& T, TzpSelfTestFiles&) {
  TzpMainForm& F = Main(T);
  auto* outline = Panel<TzpOutlinePanel>(T, "outline");
  auto* attach = Panel<TzpAttachPanel>(T, "attachments");
  // The panels are read directly after each command, so both helpers force a refresh and do not
  // wait for the panel to follow.
  auto outlineCmd = [&](const std::string& ACommand) {
    T.Exec(ACommand);
    outline->Refresh(true);
  };
  auto attachCmd = [&](const std::string& ACommand) {
    T.Exec(ACommand);
    attach->Refresh(true);
  };
  // The bookmark takes the page that is shown. Page 2 has the index 1, which is checked below.
  T.Exec("view.page:2");
  ZpScriptAnswer({"Kapitel Selbsttest"});
  outlineCmd("outline.add");
  T.Check(outline->ItemCount() == 1, "Lesezeichen angelegt");
  outline->SelectIndex(0);
  ZpScriptAnswer({"Kapitel umbenannt"});
  outlineCmd("outline.rename");
  // The list was filled anew after the renaming, so the entry is selected again before it is read.
  outline->SelectIndex(0);
  TpdfOutlineItem* item = outline->SelectedItem();
  T.Check(item && item->Title == "Kapitel umbenannt", "umbenannt");
  T.Check(item && item->Destination.PageIndex == 1, "Ziel Seite 2");
  outlineCmd("outline.delete");
  T.Check(outline->ItemCount() == 0, "Lesezeichen gelöscht");
  const std::string note = T.FixturePath("notiz.txt");
  const std::string content = "Anhang aus dem Selbsttest";
  WriteText(note, content);
  ZpScriptAnswer({note});
  attachCmd("attach.add");
  T.Check(attach->Count() == 1, "Anhang hinzugefügt");
  attach->SelectIndex(0);
  T.Check(attach->SelectedName() == "notiz.txt", "ausgewählter Anhang: " + attach->SelectedName());
  const std::string back = T.FixturePath("notiz-zurueck.txt");
  ZpScriptAnswer({back});
  attachCmd("attach.save");
  // Compares the content and not just the presence of the file: what was attached must come out
  // again unchanged.
  T.Check(FileExists(back) && TextOf(ReadAllBytes(back)) == content, "Anhang gespeichert");
  TBytes data;
  T.Check(PdfExtractAttachment(T.ActiveDocument()->Pdf(), "notiz.txt", data), "Anhang lesbar");
  ZpScriptAnswer({"ja"});
  attachCmd("attach.remove");
  T.Check(attach->Count() == 0, "Anhang entfernt");
  // The command takes its values in one text, separated by tabs: title, author, subject and
  // keywords. A comma can therefore stand inside the keywords.
  T.Exec("doc.metadata:Selbsttest-Titel\tZef-Werk\tPrüfung\tzefPDF, Test");
  TpdfMetadata m;
  m.Load(T.ActiveDocument()->Pdf());
  T.Check(m.Title == "Selbsttest-Titel" && m.Author == "Zef-Werk" && m.Keywords == "zefPDF, Test", "Metadaten gesetzt");
  T.Exec("view.panel:properties");
  T.Check(F.Dock() && F.Dock()->IsPanelVisible("properties"), "Eigenschaften sichtbar");
}

void Case11(TzpSelfTest& T, TzpSelfTestFiles&) {
  // Counted before saving, to compare with the file that is read again at the end.
  const int32_t n = CountAnnotations(*T.ActiveDocument());
  const std::string path = T.FixturePath("gespeichert.pdf");
  ZpScriptAnswer({path});
  T.Exec("file.saveas");
  T.Check(FileExists(path), "gespeichert");
  T.Check(!T.ActiveDocument()->Modified(), "nicht mehr geändert");
  // The first save gave the document a file of its own. The plain save after the new page must
  // append to it, so the size has to grow.
  const int64_t size = FileSizeOf(path);
  T.Exec("page.insertblank");
  T.Exec("file.save");
  T.Check(FileSizeOf(path) > size, "inkrementell angehängt");
  // A second, independent document reads the file from disk, so the comparison shows what was
  // really saved, including the blank page added last.
  TzpDocument reread;
  reread.LoadPdf(path, ReadAllBytes(path), "");
  T.Check(PageCountOf(&reread) == PageCountOf(T.ActiveDocument()), "Seitenzahl nach dem Speichern");
  T.Check(CountAnnotations(reread) == n, "Anmerkungen erhalten");
}

void Case12(TzpSelfTest& T, TzpSelfTestFiles&) {
  TzpMainForm& F = Main(T);
  // One dialog with four fields: the password, its repetition, an empty third field and the choice
  // of what is permitted.
  ZpScriptAnswer({"wolkig", "wolkig", "", "Lesen und drucken"});
  T.Exec("doc.encrypt");
  const std::string locked = T.FixturePath("geschuetzt.pdf");
  ZpScriptAnswer({locked});
  T.Exec("file.saveas");
  T.Check(FileExists(locked) && TpdfDocument::NeedsPassword(ReadAllBytes(locked)), "Datei verlangt ein Kennwort");
  T.Exec("file.close");
  // Two separate answers for two prompts: the first is wrong and must be reported, the second
  // opens the file.
  ZpScriptAnswer({"sonnig"});
  ZpScriptAnswer({"wolkig"});
  T.Exec("file.openpath:" + locked);
  TzpDocTab* tab = F.ActiveTab();
  T.Check(tab && tab->Doc && tab->Doc->Pdf() && tab->Doc->Pdf()->IsEncrypted() && PageCountOf(tab->Doc.get()) > 0,
          "mit Kennwort geöffnet (nach falschem Versuch)");
  T.Check(Has(Messages(), "Kennwort ist falsch"), "falsches Kennwort gemeldet");
  T.Exec("doc.decrypt");
  T.Check(!T.ActiveDocument()->Pdf()->IsEncrypted(), "Kennwortschutz entfernt");
  // This file without a password is used again by case 17, which embeds an invoice into it.
  const std::string open = T.FixturePath("offen.pdf");
  ZpScriptAnswer({open});
  T.Exec("file.saveas");
  T.Check(FileExists(open) && !TpdfDocument::NeedsPassword(ReadAllBytes(open)), "ohne Kennwort gespeichert");
}

void Case13(TzpSelfTest& T, TzpSelfTestFiles&) {
  T.Check(ZpPdfAChoices().size() == 11, "elf PDF/A-Varianten zur Auswahl");
  // The answer is made from the variant itself, so it matches the entry of the list word for word.
  ZpScriptAnswer({ZpPdfAChoice(TpdfAFlavour::Make(3, u'B'))});
  T.Exec("doc.pdfa");
  T.Check(Has(Messages(), "Keine Befunde (PDF/A-3b"), "PDF/A-3b ohne Befunde: " + Messages());
  // The conversion has just left the same message. Without clearing, the check after the next
  // command would find the old one and prove nothing.
  ZpScriptMessages().clear();
  T.Exec("doc.pdfacheck");
  T.Check(Has(Messages(), "Keine Befunde (PDF/A-3b"), "Prüfung nach Metadaten: PDF/A-3b");
  for (const char* code : {"2u", "1b", "4"}) {
    TpdfAFlavour v;
    TpdfAFlavour::TryParse(code, v);
    const std::string file = T.FixturePath(std::string("archiv-") + code + ".pdf");
    // First the variant, then the file name: two dialogs and therefore two calls.
    ZpScriptAnswer({ZpPdfAChoice(v)});
    ZpScriptAnswer({file});
    ZpScriptMessages().clear();
    T.Exec("file.savepdfa");
    const bool exists = FileExists(file);
    T.Check(exists, "Kopie als " + v.Name() + " gespeichert");
    T.Check(Has(Messages(), "Keine Befunde (" + v.Name()), v.Name() + " ohne Befunde: " + Messages());
    // The remaining checks load the copy, which makes no sense when none was saved.
    if (!exists) continue;
    std::unique_ptr<TpdfDocument> copy = TpdfDocument::LoadFromFile(file);
    TpdfAFlavour claimed;
    // The claim in the metadata and the actual state are two things. The copy must name its
    // variant here and pass the validation for the same variant below.
    T.Check(PdfClaimedA(copy.get(), claimed) && claimed.Code() == v.Code(), "Metadaten nennen " + v.Name());
    T.Check(PdfValidateA(copy.get(), v).empty(), v.Name() + " nach dem Laden ohne Befunde");
  }
  // Cancels the first dialog. The command has to return quietly then, without asking for a file
  // name.
  ZpScriptCancel();
  T.Exec("file.savepdfa");
}

void Case14(TzpSelfTest& T, TzpSelfTestFiles&) {
  TzpMainForm& F = Main(T);
  const int32_t t0 = F.TabCount();
  // This file was written by case 13, so the case depends on that one having run.
  const std::vector<std::string> pdf = {T.FixturePath("archiv-2u.pdf")};
  // Dragging over the window accepts exactly the files a drop would open, as a copy.
  T.Check(!TzpMainForm::DroppedFiles(pdf).empty(), "PDF wird beim Ziehen angenommen");
  F.DragDropFiles(pdf);
  T.Pump(200);
  T.Check(F.TabCount() == t0 + 1, Format("in neuem Reiter geöffnet (%d -> %d)", {t0, F.TabCount()}));
  const std::string title = T.ActiveDocument()->Title();
  T.Check(Has(title, "archiv-2u"), "gezogene Datei ist aktiv: " + title);
  // The thumbnails follow the change of tab with a delay. Checked too early, they could still
  // belong to the previous document.
  T.Pump(300);
  T.Check(Panel<TzpThumbPanel>(T, "thumbs")->ImagesDocument() == T.ActiveDocument(),
          "Miniaturen gehören zum aktiven Dokument (nicht zum vorigen)");
  const std::string note = T.FixturePath("notiz.txt");
  WriteText(note, "kein PDF");
  // The text file is refused by the same function that accepted the PDF, before anything is
  // opened.
  T.Check(TzpMainForm::DroppedFiles({note}).empty(), "andere Dateiarten werden abgelehnt");
  T.Exec("file.close");
}

void Case15(TzpSelfTest& T, TzpSelfTestFiles&) {
  const std::string form = T.Data().empty() ? std::string() : (fs::path(T.Data()) / "form.pdf").string();
  if (form.empty() || !FileExists(form)) {
    // Without the data folder there is nothing to test here, so the case logs this and ends
    // without a failed check.
    T.Log("  übersprungen: kein --data mit form.pdf");
    return;
  }
  T.Exec("file.openpath:" + form);
  TzpPageView* v = T.ActivePageView();
  // Calls the view's handler directly, as filling in a field on the page would. A view without a
  // handler leaves the fields as they are, and the count below shows it.
  if (v->OnField) {
    v->OnField(v, "kunde.name", "Testautor Eins", false);
    v->OnField(v, "agb", "", true);
    v->OnField(v, "land", "AT", false);
  }
  T.Pump(60);
  int32_t count = 0;
  for (const TpdfField& f : PdfReadFields(T.ActiveDocument()->Pdf()))
    if ((f.FullName == "kunde.name" && f.Value == "Testautor Eins") || (f.FullName == "agb" && f.Checked()) ||
        (f.FullName == "land" && f.Value == "AT"))
      ++count;
  T.Check(count == 3, Format("3 Felder gesetzt (%d)", {count}));
  ZpScriptAnswer({"ja"});
  T.Exec("doc.flatten");
  T.Check(!PdfHasFormFields(T.ActiveDocument()->Pdf()), "Felder fixiert");
  T.Check(Has(PageTextOf(*T.ActiveDocument(), 0), "Testautor Eins"), "Wert steht im Seiteninhalt");
  // Marks the document as unchanged, so that closing does not stop at the question whether to
  // save.
  T.ActiveDocument()->SetModified(false);
  T.Exec("file.close");
}

bool ValidInvoice(TzpDocument* ADoc) {
  // The order guards each step: no document, no invoice and no validation result all give false
  // before the result itself is asked.
  return ADoc && ADoc->HasInvoice() && ADoc->Validation() && ADoc->Validation()->IsValid();
}

std::string InvoiceStatus(TzpSelfTest& T) {
  auto* panel = Panel<TzpInvoicePanel>(T, "invoice");
  // Forces the panel to show the active document before its text is read.
  panel->Refresh(true);
  return panel->StatusText();
}

// Takes an XML invoice through opening, validation, conversion, report and visual rendering. The
// file it writes is used again by case 17.
void Case16(TzpSelfTest& T, TzpSelfTestFiles& AFiles) {
  TzpMainForm& F = Main(T);
  WriteFixtureInvoice(AFiles.LXml);
  const int32_t t0 = F.TabCount();
  T.Exec("file.openpath:" + AFiles.LXml);
  T.Check(F.TabCount() == t0 + 1, "XML-Rechnung geöffnet");
  TzpDocument* d = T.ActiveDocument();
  T.Check(d->Kind() == dkInvoiceXml && d->HasInvoice(), "als Rechnung erkannt");
  T.Check(ValidInvoice(d), "gültig: " + ZpValidationReport(*d));
  T.Check(PageCountOf(d) > 0, "Sichtdarstellung erzeugt");
  const std::string status = InvoiceStatus(T);
  // The text has to begin with the word. Searching for it anywhere could also hit a longer text
  // that says something else.
  T.Check(StartsStr("Gültig", status), "Panel zeigt gültig: " + status);
  const std::string centre = F.StatusBar() ? F.StatusBar()->CenterText() : std::string();
  T.Check(Has(centre, "gültig"), "Statusleiste: " + centre);
  T.Exec("invoice.validate");
  // The number of panels is taken just before the command, because the XML view must add exactly
  // one.
  const int32_t panels = F.Dock() ? F.Dock()->PanelCount() : 0;
  T.Exec("invoice.showxml");
  T.Check(F.Dock() && F.Dock()->PanelCount() == panels + 1, "XML-Ansicht geöffnet");
  const std::string cii = T.FixturePath("rechnung-cii.xml");
  // Three questions in turn: the target profile, the file name and a last one that is declined.
  // The profile's name comes from its own table, so it matches the list entry.
  ZpScriptAnswer({EiProfileInfo(epFacturXEN16931).Name});
  ZpScriptAnswer({cii});
  ZpScriptAnswer({"nein"});
  T.Exec("invoice.convert");
  const bool converted = FileExists(cii);
  T.Check(converted, "umgewandelt");
  if (converted) {
    // Reads the converted file with a fresh document, so syntax and validity are judged by the
    // file and not by the object that wrote it.
    TzpDocument target;
    target.LoadInvoiceXml(cii, ReadAllBytes(cii));
    T.Check(target.InvoiceSyntax() == esCii, "Ziel ist CII");
    T.Check(ValidInvoice(&target), "umgewandelte Rechnung gültig");
  }
  const std::string report = T.FixturePath("bericht.html");
  ZpScriptAnswer({report});
  T.Exec("invoice.report");
  T.Check(FileExists(report) && Has(TextOf(ReadAllBytes(report)), "Gültig"), "Prüfbericht (HTML)");
  const std::string copy = T.FixturePath("rechnung-kopie.xml");
  ZpScriptAnswer({copy});
  T.Exec("invoice.savexml");
  T.Check(FileExists(copy), "XML gespeichert");
  T.Exec("invoice.visual");
  TzpDocTab* tab = F.ActiveTab();
  T.Check(tab && tab->Doc && tab->Doc->Kind() == dkPdf, "Sichtdarstellung als PDF geöffnet");
}

void Case17(TzpSelfTest& T, TzpSelfTestFiles& AFiles) {
  T.Exec("file.openpath:" + AFiles.LXml);
  T.Check(T.ActiveDocument()->Kind() == dkInvoiceXml, "XML-Rechnung aktiv");
  // With an XML invoice active, the command needs no further answer. With a PDF active, as further
  // below, it asks for the invoice file.
  T.Exec("invoice.embed");
  const std::string zugferd = T.FixturePath("zugferd.pdf");
  ZpScriptAnswer({zugferd});
  T.Exec("file.saveas");
  const bool saved = FileExists(zugferd);
  T.Check(saved, "ZUGFeRD gespeichert");
  if (saved) {
    TzpDocument d;
    d.LoadPdf(zugferd, ReadAllBytes(zugferd), "");
    T.Check(d.Hybrid().Found, "Rechnung eingebettet");
    T.Check(ValidInvoice(&d), "eingebettete Rechnung gültig");
    T.Check(d.InvoiceSyntax() == esCii, "als CII eingebettet");
    // Part 3 is the PDF/A part that allows attachments of any format, which an embedded XML
    // invoice needs.
    T.Check(d.Hybrid().PdfAPart == 3, "PDF/A-3");
    T.Check(PdfValidateAPart(d.Pdf(), 3).empty(), "PDF/A ohne Befunde");
  }
  // Written by case 12 after the password was removed. Embedding must also work for a PDF that had
  // nothing to do with an invoice.
  T.Exec("file.openpath:" + T.FixturePath("offen.pdf"));
  ZpScriptAnswer({AFiles.LXml});
  T.Exec("invoice.embed");
  T.Check(ValidInvoice(T.ActiveDocument()), "in vorhandenes PDF eingebettet");
  T.Check(StartsStr("Gültig", InvoiceStatus(T)), "Panel zeigt die Rechnung");
}

std::string ConsistencyText(TzpDocument* ADoc) { return Joined(ZpConsistencyLines(ADoc->Consistency()), " | "); }

// Checks the comparison between what a hybrid PDF shows and what its XML says, first with a
// matching pair and then with one that differs on purpose.
void Case18(TzpSelfTest& T, TzpSelfTestFiles&) {
  std::unique_ptr<TeiInvoice> a = FixtureInvoice();
  std::unique_ptr<TeiInvoice> b = FixtureInvoice();
  const std::string fits = T.FixturePath("passt.pdf");
  // Page and XML come from the same invoice here, so the comparison must run and find nothing.
  WriteAllBytes(fits, EiCreateHybridPdf(*a, hvFacturX, nullptr));
  T.Exec("file.openpath:" + fits);
  TzpDocument* d = T.ActiveDocument();
  T.Check(d->Hybrid().Found && d->Consistency().Checked, "hybride PDF prüfbar");
  T.Check(d->Consistency().Differences() == 0, "keine Abweichung: " + ConsistencyText(d));
  const std::string summary = ZpConsistencySummary(d->Consistency());
  T.Check(Has(summary, "stimmen überein"), summary);
  T.Check(!Has(InvoiceStatus(T), "weicht ab"), "Panel ohne Abweichung");
  d->SetModified(false);
  T.Exec("file.close");

  // The second invoice gets another number and 100 more to pay. The total including tax follows
  // the payable amount, so the two stay in line with each other.
  b->Id = a->Id + "-X";
  b->PayableAmount = a->PayableAmount.OrZero() + TeiDecimal(100);
  b->TaxInclusiveAmount = b->PayableAmount;
  // The page is drawn from invoice a while the XML comes from b. The contradiction is thus between
  // picture and data, not inside either of them.
  std::unique_ptr<TpdfDocument> visual = EiRenderInvoice(*a);
  EiMakeHybrid(visual.get(), *b, hvFacturX, nullptr);
  const std::string differs = T.FixturePath("abweichend.pdf");
  WriteAllBytes(differs, visual->SaveToBytes());
  T.Exec("file.openpath:" + differs);
  // Fetched again: the earlier pointer belonged to the document whose tab has been closed.
  d = T.ActiveDocument();
  T.Check(d->Hybrid().Found, "XML eingebettet");
  const int32_t n = d->Consistency().Differences();
  // Number and amount were changed, so at least two differences must be found.
  T.Check(n > 1, Format("Nummer und Betrag weichen ab (%d): %s", {n, ConsistencyText(d)}));
  const std::string status = InvoiceStatus(T);
  T.Check(Has(status, "weicht ab"), "Panel: " + status);
  const std::string report = ZpValidationReport(*d);
  // The number of b is that of a with "-X" added, so the report can contain it only if it quotes
  // the XML.
  T.Check(Has(report, "Abweichung") && Has(report, b->Id), "Prüfbericht nennt die Abweichung");
  T.Check(Has(ZpValidationReportHtml(*d), "Sichtdarstellung"), "HTML-Bericht mit Abgleich");
  d->SetModified(false);
  T.Exec("file.close");
}

}  // namespace zef_document_cases

// Cases 1 to 18 share one window and partly the files of earlier ones, so their positions follow
// the order in which they build on each other. The cases from 29 on work mostly with documents of
// their own.
void ZpRegisterSelfTestDocumentCases() {
  using namespace zef_document_cases;
  const TzpCaseBodyProc window[] = {&Case1,  &Case2,  &Case3,  &Case4,  &Case5,  &Case6,  &Case7,  &Case8,  &Case9,
                                     &Case10, &Case11, &Case12, &Case13, &Case14, &Case15, &Case16, &Case17, &Case18};
  // The catalogue counts from 1 and the table from 0, hence i + 1. The bound 18 has to match the
  // length of the table.
  for (int32_t i = 0; i < 18; ++i) ZpRegisterSelfTestBody(i + 1, window[i]);
  ZpRegisterSelfTestBody(29, &Case29);
  ZpRegisterSelfTestBody(30, &Case30);
  ZpRegisterSelfTestBody(31, &Case31);
  ZpRegisterSelfTestBody(32, &Case32);
  ZpRegisterSelfTestBody(33, &Case33);
  ZpRegisterSelfTestBody(34, &Case34);
  ZpRegisterSelfTestBody(35, &Case35);
  ZpRegisterSelfTestBody(36, &Case36);
  ZpRegisterSelfTestBody(37, &Case37);
}
