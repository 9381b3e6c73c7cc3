// Case bodies of the catalogue's opening block (the window with documents, PDF/A, forms and
// e-invoices) and of the default-program, document-model, document-command and gesture block.
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/document/zefPDFApp.Commands.h"
#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.PageView.h"
#include "app/selftest/zefPDFApp.SelfTest.h"
#include "app/services/zefPDFApp.DefaultApp.h"
#include "app/services/zefPDFApp.Settings.h"
#include "app/services/zefPDFApp.Startup.h"
#include "app/window/zefPDFApp.Main.h"
#include "einvoice/zefEInvoice.Formats.h"
#include "einvoice/zefEInvoice.Hybrid.h"
#include "einvoice/zefEInvoice.Model.h"
#include "pdf/core/zefPdf.Crypt.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/forms/zefPdf.Annotations.h"
#include "pdf/forms/zefPdf.Forms.h"
#include "pdf/text/zefPdf.Text.h"
#include "pdf/write/zefPdf.Attachments.h"
#include "pdf/write/zefPdf.Metadata.h"
#include "pdf/write/zefPdf.Outline.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "platform/fmx/zefFmx.StdCtrls.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace zef_cases189 {

namespace fs = std::filesystem;

// Drives application objects through numbered case bodies and reports each expectation with the
// runner's Check. The registration function at the end binds the numbers 29 to 37 to these bodies.
// The document cases change a document through the Zp commands and then read the result back from
// the PDF itself, by page text, annotations, fields, outline or saved bytes. The gesture cases put
// a page view on the main form, feed it pointer steps and let handlers on the runner record and
// apply the reported change. Most checks build on the state left by the steps before them, so the
// order inside a body matters.
constexpr const char* kAskKey = "pdf.standard.nichtfragen";

// A page without a text object reads as an empty string, so callers can search the result without
// a null test.
std::string PageTextOf(TzpDocument& ADoc, int32_t AIndex) {
  TpdfPageText* text = ADoc.PageText(AIndex);
  return text ? Utf16ToUtf8(text->Text()) : std::string();
}

bool Has(const std::string& AText, const std::string& APart) { return AText.find(APart) != std::string::npos; }

TBytes BytesOf(const std::string& AText) { return TBytes(AText.begin(), AText.end()); }

// Copies the bytes unchanged, without decoding, which lets a case search a whole serialised PDF
// for a name such as "/Image".
std::string TextOf(const TBytes& ABytes) { return std::string(ABytes.begin(), ABytes.end()); }

// The error_code overload keeps a missing or unreadable path from throwing; it simply counts as no
// file.
bool FileExists(const std::string& APath) {
  std::error_code ec;
  return fs::is_regular_file(APath, ec);
}

// Failure gives -1, which stays distinct from an empty file with size 0.
int64_t FileSizeOf(const std::string& APath) {
  std::error_code ec;
  const auto size = fs::file_size(APath, ec);
  return ec ? -1 : static_cast<int64_t>(size);
}

// The annotation of that number on page 0, or false.
bool FindAnnot(TzpDocument& ADoc, int32_t ANum, TpdfAnnotation& AAnnot) {
  // The list is read from the PDF on every call, so the result shows the current state. When
  // nothing matches, AAnnot keeps what the caller put in it.
  for (const TpdfAnnotation& a : PdfReadAnnotations(ADoc.Pdf(), 0))
    if (a.Num == ANum) {
      AAnnot = a;
      return true;
    }
  return false;
}

// A missing annotation gives a default rectangle instead of an error, so the size and position
// checks are what expose it.
TpdfRect AnnotRect(TzpDocument& ADoc, int32_t ANum) {
  TpdfAnnotation a;
  return FindAnnot(ADoc, ANum, a) ? a.Rect : TpdfRect{};
}

// True when the step raised: the expected refusals of the command cases.
template <typename F>
bool Raises(F&& AStep) {
  // Only exceptions derived from std::exception count as a refusal; anything else passes through
  // to the caller.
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
  // The value is read at construction, so the guard has to exist before the first write to the
  // key. Only the pointer AKey is kept, so the string behind it must outlive the guard.
  explicit TSettingGuard(const char* AKey) : FKey(AKey), FHeld(ZpSettings().GetString(AKey, "")) {}
  ~TSettingGuard() { ZpSettings().SetString(FKey, FHeld); }
  // A copy would write the held value back a second time, at a moment the case does not expect.
  TSettingGuard(const TSettingGuard&) = delete;
  TSettingGuard& operator=(const TSettingGuard&) = delete;

 private:
  const char* FKey;
  std::string FHeld;
};

// A page view of its own on the main form, freed before its document.
class TFreeView {
 public:
  TFreeView(TzpSelfTest& T, std::unique_ptr<TzpDocument> ADoc) : FT(T), FDoc(std::move(ADoc)) {
    // The view is created with a null argument and deleted by this class, while SetParent places
    // it on the main form.
    FView = new TzpPageView(nullptr);
    FView->SetParent(T.Form());
    FView->SetBounds(40, 160, 420, 320);
    T.Pump(50);
  }
  // The order matters. The runner's FMoveDoc points at this document and is cleared first, then
  // the view goes, because it was handed a raw pointer to the document, and the document is freed
  // last.
  ~TFreeView() {
    FT.FMoveDoc = nullptr;
    delete FView;
    FDoc.reset();
  }
  TFreeView(const TFreeView&) = delete;
  TFreeView& operator=(const TFreeView&) = delete;
  // ABeforeRender runs once document and zoom are set but before the first rasterising, so a tool
  // or scroll position set there already applies to that first picture. An empty function is
  // skipped.
  void Attach(double AZoom, const std::function<void()>& ABeforeRender = {}) {
    FView->SetDocument(FDoc.get());
    FView->SetZoom(AZoom);
    if (ABeforeRender) ABeforeRender();
    FView->RenderVisibleNow();
    FT.Pump(50);
  }
  TzpPageView& View() { return *FView; }
  TzpDocument& Doc() { return *FDoc; }
  // Converts a point in PDF units on page 0 to view coordinates. The result belongs to the current
  // zoom and scroll position, so it has to be computed again after either changes.
  TPointF At(double X, double Y) { return FView->PdfToView(0, TpdfPoint{X, Y}); }
  // Sends phase 0 at the start point, then phases 1 and 2 both at the end point. APump lets the
  // form work between the last two, so the view can handle the intermediate state before the
  // gesture ends.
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
  // The function returns the problems as text and an empty string when there are none, so a
  // failing check names the cause in its message.
  const std::string problems = ZpDefaultAppDialogLayoutProblems();
  T.Check(problems.empty(), "Text, Häkchen und Knöpfe sichtbar, ohne Überlappung: " + problems);
  {
    // The inner block ends the guard's life, so the user's own setting is back before the last
    // check runs.
    TSettingGuard guard(kAskKey);
    ZpSettings().SetString(kAskKey, "1");
    T.Check(ZpDefaultAppAskSuppressed(), "'Nicht mehr fragen' wird gelesen");
    ZpSettings().SetString(kAskKey, "0");
    T.Check(!ZpDefaultAppAskSuppressed(), "ohne Häkchen wird wieder gefragt");
  }
  T.Check(!ZpStartupWanted(), "Selbsttest gilt nicht als normaler Programmstart");
}

void Case30(TzpSelfTest& T, TzpSelfTestFiles&) {
  // The state depends on the machine, so no particular value is expected. It is kept as a baseline
  // to show that asking twice agrees and that answering the dialog changes nothing.
  const uint8_t s = ZpDefaultPdfAppState();
  T.Check(ZpDefaultPdfAppState() == s, "Abfrage liefert stabil dasselbe Ergebnis");
  T.Log(Format("  Standardprogramm-Zustand: %d", {static_cast<int32_t>(s)}));
  bool boxFound = false;
  bool dontAsk = false;
  // Starts as true, the opposite of the expected answer, so the check below passes only if the
  // call really returned false. The two flags above start as false for the same reason.
  bool r = true;
  {
    // The closer must exist before the question is asked, because the modal dialog blocks the call
    // until it is answered. It looks for the form by class name, ticks the box through the
    // callback and answers with mrNo.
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
  // With "0" the question is not suppressed by the setting, as case 29 shows, so a missing dialog
  // below cannot be explained by a box the user once ticked.
  ZpSettings().SetString(kAskKey, "0");
  // Counted before both startup calls, one without a form and one with the main form. The long
  // pump afterwards gives a delayed window time to appear before the count is compared.
  const int32_t n = VisibleFormCount();
  ZpDefaultAppStartupCheck(nullptr, ZpProgramArgs());
  ZpDefaultAppStartupCheck(T.Form(), ZpProgramArgs());
  T.Pump(1500);
  T.Check(VisibleFormCount() == n, "Startprüfung zeigt im Selbsttest kein Fenster");
  T.Check(FindVisibleForm("TzpDefaultAppForm") == nullptr, "kein Standardprogramm-Dialog offen");
}

// --- Document model ---

void Case31(TzpSelfTest& T, TzpSelfTestFiles&) {
  const std::string path = T.FixturePath("modell.pdf");
  T.WriteFixturePdf(path);
  // The bytes are kept because they serve as the content check, the load and, much later, the
  // original state for ReloadFrom.
  const TBytes b = ReadAllBytes(path);
  T.Check(ZpLooksLikePdf(b), "PDF am Inhalt erkannt");
  T.Check(!ZpLooksLikePdf(BytesOf("<?xml version=\"1.0\"?><Invoice/>")), "XML ist kein PDF");
  auto d = std::make_unique<TzpDocument>();
  T.FChangedCount = 0;
  d->SetOnChanged([&T](TzpDocument* ASender) { T.DocChanged(ASender); });
  d->LoadPdf(path, b, "");
  // Gives -1 when there is no PDF, so a page-count check fails instead of dereferencing null.
  auto pages = [&d] { return d->Pdf() ? d->Pdf()->PageCount() : -1; };
  T.Check(d->Pdf() && pages() == 3 && d->Kind() == dkPdf, "PDF geladen (3 Seiten)");
  T.Check(!d->HasInvoice(), "ohne Rechnung");
  T.Check(Has(PageTextOf(*d, 1), "Seite 2"), "Seitentext Seite 2");
  TpdfRenderer* renderer = d->Renderer();
  T.Check(renderer && d->Renderer() == renderer, "Renderer wird wiederverwendet");
  T.Check(!d->CanUndo() && !d->CanRedo(), "frisch geladen: nichts rückgängig zu machen");

  // Version and counter are taken as snapshots because loading may already have moved them; the
  // checks look at the difference, not at absolute values.
  int32_t version = d->Version();
  int32_t changed = T.FChangedCount;
  // A direct edit of the PDF is enclosed in BeginChange and EndChange, which makes it one undoable
  // step. Inserting at index 3 of 3 pages appends, giving 4; Undo returns to 3 and Redo to 4.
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
  // Unlike the bracketed change, which only has to raise both numbers, a bare Changed must raise
  // each by exactly one.
  version = d->Version();
  changed = T.FChangedCount;
  d->Changed();
  T.Check(d->Version() == version + 1 && T.FChangedCount == changed + 1, "Changed zählt die Version und meldet");

  const std::string saved = T.FixturePath("modell-2.pdf");
  d->SaveTo(saved, false);
  T.Check(FileExists(saved) && !d->Modified() && d->Title() == "modell-2.pdf", "gespeichert");
  // The size is taken before the incremental save. Such a save appends to the existing file, so
  // with the page inserted below the file has to grow.
  const int64_t size = FileSizeOf(saved);
  d->BeginChange();
  d->Pdf()->InsertPage(0, TpdfRect{0, 0, 300, 300});
  d->EndChange();
  d->SaveTo(saved, true);
  T.Check(FileSizeOf(saved) > size, "inkrementell angehängt");
  const TBytes s = d->SaveToBytes();
  T.Check(ZpLooksLikePdf(s) && s.size() > 1000, "als Bytes gespeichert");
  // The document holds 5 pages here, 4 after Redo plus the one inserted at the front, so a count
  // of 3 proves that the old bytes replaced everything.
  d->ReloadFrom(b, "");
  T.Check(pages() == 3, "ReloadFrom: ursprünglicher Stand (3 Seiten)");

  {
    // The invoice is embedded straight into the PDF, past the document object, which therefore
    // does not know of it until RefreshInvoice. The block also frees the invoice object first, so
    // recognition has to work from the PDF.
    std::unique_ptr<TeiInvoice> invoice = FixtureInvoice();
    EiMakeHybrid(d->Pdf(), *invoice, hvFacturX, nullptr);
  }
  T.Check(!d->HasInvoice(), "vor RefreshInvoice: Rechnung noch nicht gelesen");
  d->RefreshInvoice();
  T.Check(d->HasInvoice() && d->InvoiceSyntax() == esCii, "RefreshInvoice: eingebettete Rechnung erkannt");
  const std::string xmlPath = T.FixturePath("modell.xml");
  WriteFixtureInvoice(xmlPath);
  d->LoadInvoiceXml(xmlPath, ReadAllBytes(xmlPath));
  T.Check(d->Kind() == dkInvoiceXml && d->HasInvoice() && pages() > 0, "XML-Rechnung mit Sichtdarstellung");
  // The same object still carries the XML kind and its invoice from the load above; NewEmpty has
  // to clear both.
  d->NewEmpty();
  T.Check(d->Kind() == dkPdf && pages() == 1 && !d->HasInvoice(), "neues leeres PDF");
}

// --- Document commands: annotations ---

void Case32(TzpSelfTest& T, TzpSelfTestFiles&) {
  const TzpAnnotStyle s = TzpAnnotStyle::Default();
  T.Check(s.Width > 0 && s.FontSize > 0 && s.Color.R > 0.5, "Standardstil (Farbe, Linie, Schrift)");
  std::unique_ptr<TzpDocument> d = T.OpenFixture("anmerkungen.pdf");
  // The fixture may bring annotations of its own, so later counts are relative to this one.
  const int32_t c0 = CountAnnotations(*d);
  // The numbers of the note and the free text are kept because editing and deleting address an
  // annotation by number; the other six are only counted.
  const int32_t note = ZpAddNote(*d, 0, TpdfPoint{400, 770}, "Notiz direkt", s);
  const int32_t text = ZpAddFreeText(*d, 0, TpdfRect::Create(320, 620, 520, 660), "Freitext direkt", s);
  ZpAddMarkup(*d, 0, akHighlight, {TpdfRect::Create(72, 735, 300, 752)}, s, "markiert");
  ZpAddInk(*d, 0, {{TpdfPoint{350, 300}, TpdfPoint{400, 380}, TpdfPoint{450, 300}}}, s);
  // The flag selects the form: false draws the square and true the circle, and the check of kinds
  // below wants both.
  ZpAddShape(*d, 0, TpdfRect::Create(100, 150, 200, 250), false, s);
  ZpAddShape(*d, 0, TpdfRect::Create(220, 150, 320, 250), true, s);
  ZpAddLine(*d, 0, TpdfPoint{340, 150}, TpdfPoint{500, 250}, s);
  ZpAddStamp(*d, 0, TpdfRect::Create(350, 450, 530, 500), "GEPRÜFT", s);
  const int32_t c1 = CountAnnotations(*d);
  T.Check(c1 == c0 + 8, Format("8 Anmerkungen angelegt (%d -> %d)", {c0, c1}));
  // Used as a set indexed by the kind's numeric value, so each value has to stay below 256.
  std::vector<bool> kinds(256, false);
  for (const TpdfAnnotation& a : PdfReadAnnotations(d->Pdf(), 0)) kinds[a.Kind] = true;
  bool all = true;
  for (TpdfAnnotKind k : {akText, akFreeText, akHighlight, akInk, akSquare, akCircle, akLine, akStamp})
    all = all && kinds[k];
  T.Check(all, "alle Arten vorhanden");
  T.Check(d->CanUndo() && d->Modified(), "Anmerkungen sind rückgängig machbar");
  ZpSetAnnotationText(*d, 0, text, "Freitext geändert");
  TpdfAnnotation changed;
  // The result can be ignored: if the annotation were gone, Contents would not hold the new text
  // and the next check would fail.
  FindAnnot(*d, text, changed);
  T.Check(changed.Contents == "Freitext geändert", "Text der Anmerkung geändert: " + changed.Contents);
  ZpDeleteAnnotation(*d, 0, note);
  TpdfAnnotation gone;
  // Eight were added and one deleted, hence c0 + 7.
  T.Check(!FindAnnot(*d, note, gone) && CountAnnotations(*d) == c0 + 7, "Notiz gelöscht");
}

// --- Page-view gestures ---

void Case33(TzpSelfTest& T, TzpSelfTestFiles&) {
  TFreeView v(T, T.OpenFixture("anmerkungen.pdf"));
  TzpDocument& d = v.Doc();
  TzpPageView& view = v.View();
  // Added before Attach, so the first rendering already contains it.
  const int32_t a = ZpAddShape(d, 0, TpdfRect::Create(300, 400, 400, 460), false, TzpAnnotStyle::Default());
  v.Attach(0.6);
  // The view's callback passes only page, number and rectangle, so the runner's handler needs this
  // pointer to know which document to change. It must be set before the first drag.
  T.FMoveDoc = &d;
  view.OnAnnotResize = [&T](TzpPageView*, int32_t APage, int32_t ANum, const TpdfRect& ARect) {
    T.AnnotResized(APage, ANum, ARect);
  };
  view.SetTool(ztSelect);
  TpdfRect old = AnnotRect(d, a);
  // The point (350, 430) is the centre of the 100 by 60 rectangle. A press and release there
  // without movement selects it, and the resize handles are used only after that.
  const TPointF p = v.At(350, 430);
  view.TestPointer(0, p.X, p.Y);
  view.TestPointer(2, p.X, p.Y);
  T.Check(view.SelectedAnnotNum() == a, "Rechteck ausgewählt");
  TPointF q = v.At(old.Right, old.Bottom);
  T.FMoveCount = 0;
  // Grabs the lower right handle 3 units outside the corner and pulls it by 40 and 30 view units.
  v.Drag(TPointF{q.X + 3, q.Y + 3}, TPointF{q.X + 43, q.Y + 33}, true);
  T.Check(T.FMoveCount == 1, "Größe ändern einmal ausgelöst");
  TpdfRect now = AnnotRect(d, a);
  T.Check(now.Width() > old.Width() + 30 && now.Height() > old.Height() + 20,
          Format("Rechteck größer: %.0f×%.0f → %.0f×%.0f", {old.Width(), old.Height(), now.Width(), now.Height()}));
  // Left and Top belong to the corner opposite the dragged handle, so they must hold within half a
  // point.
  T.Check(std::fabs(now.Left - old.Left) < 0.5 && std::fabs(now.Top - old.Top) < 0.5,
          "gegenüberliegende Ecke bleibt stehen");
  // The annotation's dictionary is fetched by object number to see the stored border width itself.
  // A missing W reads as -1 and fails the comparison, and a missing dictionary fails through the
  // null tests.
  TpdfDict* dict = PdfCast<TpdfDict>(d.Pdf()->Resolve(d.Pdf()->GetObject(a)));
  TpdfDict* bs = dict ? PdfCast<TpdfDict>(d.Pdf()->Resolve(dict->Get("BS"))) : nullptr;
  T.Check(bs && std::fabs(bs->NumberValue("W", -1) - TzpAnnotStyle::Default().Width) < 0.01,
          "Strichstärke bleibt beim Vergrößern gleich");
  T.Check(dict && dict->Has("AP"), "Erscheinungsbild vorhanden");
  // The corner is taken from the enlarged rectangle, not the original one. The drag runs from 3
  // units outside it to inside, 20 to the right and 10 down, so both sides must shrink.
  q = v.At(now.Left, now.Top);
  T.FMoveCount = 0;
  v.Drag(TPointF{q.X - 3, q.Y - 3}, TPointF{q.X + 17, q.Y + 7}, false);
  old = now;
  now = AnnotRect(d, a);
  T.Check(T.FMoveCount == 1 && now.Width() < old.Width() && now.Height() < old.Height(), "Griff oben links verkleinert");
  view.ClearAnnotSelection();
}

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
    // Read anew for each tool, because the turn before has already moved the stamp.
    const TpdfRect old = AnnotRect(d, a);
    view.SetTool(tool);
    const TPointF p = v.At(440, 475);
    T.FMoveCount = 0;
    view.TestPointer(0, p.X, p.Y);
    T.Check(view.SelectedAnnotNum() == a, n + ": Anmerkung unter dem Zeiger ausgewählt");
    // The cut-out is active from the press on, before any movement.
    T.Check(view.DragImageActive(), n + ": Ausschnitt der Seite zieht mit");
    view.TestPointer(1, p.X + 30, p.Y + 20);
    T.Pump(20);
    view.TestPointer(2, p.X + 30, p.Y + 20);
    T.Check(T.FMoveCount == 1, n + ": Verschieben einmal ausgelöst");
    // View coordinates grow downwards and PDF coordinates upwards, so a pointer movement of (+30,
    // +20) must be reported with a positive X and a negative Y.
    T.Check(T.FMoveDX > 0 && T.FMoveDY < 0, n + Format(": nach rechts unten (%.1f, %.1f)", {T.FMoveDX, T.FMoveDY}));
    const TpdfRect now = AnnotRect(d, a);
    // The rectangle must have moved by just the reported distance, which ties the callback's
    // values to the change made in the document.
    T.Check(std::fabs(now.Left - old.Left - T.FMoveDX) < 0.01 && std::fabs(now.Bottom - old.Bottom - T.FMoveDY) < 0.01,
            n + ": Rechteck der Anmerkung verschoben");
    // The page picture still shows the annotation at its old place after the release, so the
    // cut-out has to stay. This check must come before RenderVisibleNow, which ends that state.
    T.Check(view.DragImageActive(), n + ": Ausschnitt bleibt bis zur Neurasterung stehen");
    view.RenderVisibleNow();
    T.Pump(30);
    T.Check(!view.DragImageActive(), n + ": nach dem Rastern zeigt wieder die Seite");
  }
  view.SetTool(ztHand);
  // Cleared first, so that the negative selection number below shows that the press at (60, 60),
  // away from the stamp, selected nothing.
  view.ClearAnnotSelection();
  const TPointF p = v.At(60, 60);
  T.FMoveCount = 0;
  v.Drag(p, TPointF{p.X + 10, p.Y + 10}, false);
  T.Check(T.FMoveCount == 0 && view.SelectedAnnotNum() < 0, "Hand neben der Anmerkung verschiebt nur die Seite");
}

void Case35(TzpSelfTest& T, TzpSelfTestFiles&) {
  TFreeView v(T, T.OpenFixture("anmerkungen.pdf"));
  TzpPageView& view = v.View();
  // At zoom 2 the page offers room to scroll inside the 420 by 320 view, and starting at an offset
  // of 200 leaves space in both directions.
  v.Attach(2, [&view] {
    view.SetCtrlPans(true);
    view.SetTool(ztSelect);
    view.ScrollBy(200, 200);
  });
  // The Ctrl drag uses phases 3 and 4 in place of 0 and 1 and ends with the same phase 2. It runs
  // from (250, 200) to (190, 160), and pulling the page left and up raises the scroll offset by 60
  // and 40.
  auto ctrlDrag = [&view] {
    view.TestPointer(3, 250, 200);
    view.TestPointer(4, 190, 160);
    view.TestPointer(2, 190, 160);
  };
  const TPointF o = view.TestScrollOffset();
  ctrlDrag();
  const TPointF n = view.TestScrollOffset();
  T.Check(std::fabs(n.X - o.X - 60) < 1 && std::fabs(n.Y - o.Y - 40) < 1,
          Format("Strg + Ziehen verschiebt um (%.0f, %.0f)", {n.X - o.X, n.Y - o.Y}));
  T.Check(!view.HasSelection(), "Strg + Ziehen markiert nichts");
  view.TestPointer(0, 80, 80);
  view.TestPointer(1, 300, 200);
  view.TestPointer(2, 300, 200);
  // Compares exactly, without tolerance, since a drag that does not pan must leave the offset
  // untouched. The reference n is the position after the one successful pan and serves both later
  // checks.
  auto same = [&view, &n] {
    const TPointF now = view.TestScrollOffset();
    return now.X == n.X && now.Y == n.Y;
  };
  T.Check(same(), "Ziehen ohne Strg verschiebt nicht");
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
  // Counts the name in the serialised bytes before the image is added; only an increase is asked
  // for, since the fixture may already contain some.
  const int32_t i0 = CountOccurrences(TextOf(d->Pdf()->SaveToBytes()), "/Image");
  const std::string png = T.FixturePath("direkt.png");
  WriteFixturePng(png);
  ZpAddPageImage(*d, 2, TpdfRect::Create(350, 100, 510, 220), ReadAllBytes(png));
  T.Check(CountOccurrences(TextOf(d->Pdf()->SaveToBytes()), "/Image") > i0, "Bild eingebettet");
  const std::string word = "Geheim";
  // Without this check the later absence of the word would prove nothing. After redaction the page
  // text is searched again, so the word must have left the content and not merely be covered.
  T.Check(Has(PageTextOf(*d, 1), word), "vorher: Text auf Seite 2");
  ZpRedact(*d, 1, {TpdfRect::Create(60, 730, 520, 790)}, true, 100);
  T.Check(!Has(PageTextOf(*d, 1), word), "abgedeckt und entfernt");
  // Page indexes start at 0, so {0, 2} means pages 1 and 3, and page 2 is checked as the one that
  // must stay unturned.
  ZpRotatePages(*d, {0, 2}, 90);
  auto rotate = [&d](int32_t AIndex) { return d->Pdf()->Pages(AIndex)->Rotate(); };
  T.Check(rotate(0) == 90 && rotate(2) == 90 && rotate(1) == 0, "Seiten 1 und 3 gedreht");
  ZpRotatePages(*d, {0, 2}, -90);
  T.Check(rotate(0) == 0 && rotate(2) == 0, "zurückgedreht");
  // From here the order of pages matters. The blank page gives 1, blank, 2, 3; moving index 3 to 0
  // gives 3, 1, blank, 2; so index 2 is the blank page that is deleted next.
  ZpInsertBlankPage(*d, 1);
  T.Check(pages() == 4 && Trim(PageTextOf(*d, 1)).empty(), "leere Seite an Stelle 2");
  ZpMovePage(*d, 3, 0);
  T.Check(Has(PageTextOf(*d, 0), "Seite 3"), "Seite 3 nach vorn verschoben");
  ZpDeletePages(*d, {2});
  T.Check(pages() == 3, "leere Seite gelöscht");
  const bool refused = Raises([&d] { ZpDeletePages(*d, {0, 1, 2}); });
  T.Check(refused && pages() == 3, "alle Seiten löschen wird abgelehnt");
  // The index -1 appends. The file on disk is still the three-page fixture, as the edits above
  // exist only in memory, so 3 + 3 gives 6.
  ZpInsertPdf(*d, ReadAllBytes(T.FixturePath("seiten.pdf")), "", -1);
  T.Check(pages() == 6, Format("PDF angehängt (%d Seiten)", {pages()}));
  {
    std::unique_ptr<TpdfDocument> e = TpdfDocument::LoadFromBytes(ZpExtractPages(*d, {0, 5}));
    T.Check(e && e->PageCount() == 2, "zwei Seiten herausgezogen");
  }
  // Input counts from 1 and the result from 0. The open end "8-" runs to the page count 10 and
  // yields 7, 8, 9, while "3-2" below is turned round to pages 2 and 3, thus 1 and 2.
  T.Check(SameIntArrays(ZpParsePageRange("1-3, 5, 8-", 10), {0, 1, 2, 4, 7, 8, 9}), "Seitenbereich 1-3, 5, 8-");
  T.Check(SameIntArrays(ZpParsePageRange("", 3), {0, 1, 2}), "leerer Bereich = alle Seiten");
  T.Check(SameIntArrays(ZpParsePageRange("3-2", 5), {1, 2}), "umgekehrter Bereich");
  T.Check(Raises([] { ZpParsePageRange("20-30", 5); }), "Bereich außerhalb wird abgelehnt");
}

// The form steps of the document-command case on "form.pdf" of the data folder.
void FormSteps(TzpSelfTest& T, const std::string& AFile) {
  // Loaded straight from the data folder and never saved, so the file itself stays as it was.
  auto d = std::make_unique<TzpDocument>();
  d->LoadPdf(AFile, ReadAllBytes(AFile), "");
  ZpSetField(*d, "kunde.name", "Feldwert Direkt", false);
  // The box takes its state from the flag, while the other two fields take theirs from the string.
  ZpSetField(*d, "agb", "", true);
  ZpSetField(*d, "land", "AT", false);
  int32_t count = 0;
  // The fields are read back from the PDF and matched by both name and value, so a field that kept
  // its old value is not counted.
  for (const TpdfField& f : PdfReadFields(d->Pdf()))
    if ((f.FullName == "kunde.name" && f.Value == "Feldwert Direkt") || (f.FullName == "agb" && f.Checked()) ||
        (f.FullName == "land" && f.Value == "AT"))
      ++count;
  T.Check(count == 3, Format("3 Felder gesetzt (%d)", {count}));
  T.Check(Raises([&d] { ZpSetField(*d, "gibt.es.nicht", "x", false); }), "unbekanntes Feld wird gemeldet");
  // Must come last, because it removes the fields the steps above need. The value then has to
  // appear in the page text, since it is now part of the page content.
  ZpFlattenForm(*d);
  T.Check(!PdfHasFormFields(d->Pdf()) && Has(PageTextOf(*d, 0), "Feldwert Direkt"),
          "Formular fixiert, Wert im Seiteninhalt");
}

void Case37(TzpSelfTest& T, TzpSelfTestFiles&) {
  {
    std::unique_ptr<TzpDocument> d = T.OpenFixture("dokument.pdf");
    ZpSetMetadata(*d, "Titel direkt", "Testautor Eins", "Prüfung", "zefPDF, Endtest");
    // A fresh object loaded from the PDF, so the check sees what was stored and not the arguments
    // passed in.
    TpdfMetadata m;
    m.Load(d->Pdf());
    T.Check(m.Title == "Titel direkt" && m.Author == "Testautor Eins" && m.Subject == "Prüfung" &&
                m.Keywords == "zefPDF, Endtest",
            "Metadaten gesetzt");
    const std::string content = "Anhang direkt – Grüße";
    // The content comes from the bytes, and the attachment is later found as "anhang.txt" although
    // a full path is given here.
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
      std::unique_ptr<TpdfOutlineItem> root = PdfReadOutline(d->Pdf());
      T.Check(root && root->Count() == 2 && root->Children().size() == 2 && root->Children()[1]->Title == "Kapitel 2" &&
                  root->Children()[1]->Destination.PageIndex == 1,
              "zwei Lesezeichen angelegt");
      // Guards the edit when no outline was read, after the check above has reported it. The tree
      // is changed in memory and takes effect in the PDF only through ZpSetBookmarks.
      if (root) {
        root->Children().clear();
        root->Add("Neu", 2, std::nan(""));
        ZpSetBookmarks(*d, *root);
      }
    }
    {
      // Read again from the PDF, so the check covers the written outline and not the tree edited
      // above.
      std::unique_ptr<TpdfOutlineItem> root = PdfReadOutline(d->Pdf());
      T.Check(root && root->Count() == 1 && root->Children()[0]->Title == "Neu" &&
                  root->Children()[0]->Destination.PageIndex == 2,
              "Lesezeichen ersetzt");
    }
    // The first of the two passwords is the one the document keeps as its own. NeedsPassword is
    // asked about freshly saved bytes, so the protection has to reach the output and not only the
    // flag in memory.
    ZpEncrypt(*d, "wolkig", "mondscheune", TpdfPermissions{ppPrint});
    T.Check(d->Pdf()->IsEncrypted() && d->Password() == "wolkig" && TpdfDocument::NeedsPassword(d->Pdf()->SaveToBytes()),
            "verschlüsselt (Kennwort nötig)");
    ZpDecrypt(*d);
    T.Check(!d->Pdf()->IsEncrypted() && !TpdfDocument::NeedsPassword(d->Pdf()->SaveToBytes()), "Kennwortschutz entfernt");
  }
  // Without a data folder the path stays empty, which counts as not present. The missing file is
  // then reported as a failed check, and the form steps are left out.
  const std::string f = T.Data().empty() ? std::string() : (fs::path(T.Data()) / "form.pdf").string();
  const bool present = !f.empty() && FileExists(f);
  T.Check(present, "Formular-Testdatei vorhanden (--data): " + f);
  if (present) FormSteps(T, f);
}

}  // namespace zef_cases189

// Binds each catalogue number to the function carrying the same number. A new body in this block
// needs its own line here, as nothing else in the code ties it to a number.
void ZpRegisterSelfTestCases189() {
  using namespace zef_cases189;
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
