/*
 * Shows the print dialog, previews one sheet at a time and runs the print job. A changed control
 * restarts a short timer; when it fires, RefreshPreview turns the controls into a page list and a
 * layout and renders the current sheet at low resolution. PrintClick reads the same Pages and
 * Layout, closes the form and then prints from the main queue on a copy of the document. FBuilding
 * mutes the change handlers while code sets controls. The done callback gets an empty string after
 * printing, "-" after a cancel and otherwise an error text.
 */
#include "app/print/zefPDFApp.PrintForm.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

#include "app/document/zefPDFApp.Document.h"
#include "app/services/zefPDFApp.Busy.h"
#include "app/services/zefPDFApp.Help.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Settings.h"
#include "app/services/zefPDFApp.ThemeApply.h"
#include "pdf/core/zefPdf.Document.h"
#include "platform/fmx/zefFmx.DialogService.h"
#include "platform/fmx/zefFmx.ExtCtrls.h"
#include "platform/fmx/zefFmx.Layouts.h"
#include "platform/fmx/zefFmx.PaintBox.h"
#include "platform/fmx/zefFmx.SpinBox.h"
#include "platform/fmx/zefFmx.StdCtrls.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "report/preview/zefReport.Preview.View.h"

namespace {
// Set by ZpShowPrintDialog alone, so a form made directly with CreatePrint is not registered here.
// The form owns itself (caFree); this pointer only refers to it and is cleared on closing and
// again in the destructor.
TzpPrintForm* GOpen = nullptr;
// Atomic because the planning step increments it on the job's worker thread while other threads
// may read it.
std::atomic<int32_t> GJobsPlanned{0};
std::function<void()> GBeforePlan;

// Also the combo index of the entry that follows the fixed sizes, "Wie die PDF-Seite":
// UpdateEnabled and Layout compare with it to detect that choice.
constexpr int32_t kPaperCount = 5;
// Width and height in points, portrait. The order must match ZpPrintPaperNames, and since the
// settings store the paper as an index, reordering would also change the meaning of saved choices.
constexpr double kPaperSizes[kPaperCount][2] = {
    {595.28, 841.89}, {841.89, 1190.55}, {419.53, 595.28}, {612, 792}, {612, 1008}};
constexpr TAlphaColor kFrameBorder = 0xFFB8C4D6;
// Buttons left to right select these arrangements.
constexpr TzpPrintArrange kModeOrder[4] = {paNormal, paPoster, paMultiple, paBooklet};

// Accepts only text that is a number up to its end: "12" gives 12, while "12a" and the empty text
// give 0. Larger values are cut to one million either way, so the cast to int32_t cannot overflow.
int32_t ToInt(const std::string& AText) {
  char* end = nullptr;
  const long v = std::strtol(AText.c_str(), &end, 10);
  if (end == AText.c_str() || *end != '\0') return 0;
  return static_cast<int32_t>(std::clamp<long>(v, -1000000, 1000000));
}

// Keeps a stored index usable when a list has become shorter: 9 in a box of three items becomes 2.
// An empty box gives -1, no selection.
int32_t ClampIndex(int32_t AIndex, const TComboBox* ABox) {
  const int32_t n = static_cast<int32_t>(ABox->Items().size());
  return n == 0 ? -1 : std::clamp(AIndex, 0, n - 1);
}

// Turns "no selection" (-1) into the first entry, so that the result can be cast to an enum or
// stored.
int32_t Index0(const TComboBox* ABox) { return std::max(0, ABox->ItemIndex()); }

// Folds only A to Z; other bytes, such as those of UTF-8 umlauts, must match exactly. This makes
// the comparison independent of the locale.
bool SameAsciiNoCase(const std::string& A, const std::string& B) {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i) {
    auto lo = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lo(A[i]) != lo(B[i])) return false;
  }
  return true;
}

// Buttons are numbered by position, not by enum value: paMultiple has the value 1 but sits at
// button 2.
int32_t ModeButtonOf(TzpPrintArrange A) {
  for (int32_t i = 0; i < 4; ++i)
    if (kModeOrder[i] == A) return i;
  return 0;
}
}  // namespace

std::vector<std::string> ZpPrintPaperNames() {
  // One entry more than kPaperSizes: the last has no size of its own and takes the paper from the
  // PDF page.
  return {"A4", "A3", "A5", "Letter", "Legal", ZpTr("Wie die PDF-Seite")};
}

void ZpPrintPaperSize(int32_t AIndex, double& AWidth, double& AHeight) {
  // An index without a fixed size falls back to A4. That includes 5, the entry for the PDF page's
  // own size, so the outputs are always set.
  const int32_t i = (AIndex >= 0 && AIndex < kPaperCount) ? AIndex : 0;
  AWidth = kPaperSizes[i][0];
  AHeight = kPaperSizes[i][1];
}

// Null as soon as the dialog has closed, even if the form object itself is freed later.
TzpPrintForm* ZpPrintDialog() { return GOpen; }

int32_t zef::app::detail::PrintJobsPlanned() { return GJobsPlanned.load(); }
void zef::app::detail::SetBeforePlanHook(std::function<void()> AHook) { GBeforePlan = std::move(AHook); }

TzpPrintForm::TzpPrintForm() : TForm(nullptr) {}

TzpPrintForm::~TzpPrintForm() {
  if (GOpen == this) GOpen = nullptr;
  // Drops queued calls bound to this form, which would otherwise run on a destroyed object. The
  // print job is queued with nullptr instead and therefore survives.
  TThread::RemoveQueuedEvents(this);
}

TzpPrintForm* TzpPrintForm::CreatePrint(TzpDocument* ADocument, int32_t ACurrentPage, TzpPrintArrange AArrange,
                                        TDoneCallback ADone) {
  auto* f = new TzpPrintForm();
  f->FDoc = ADocument;
  f->FCurrent = ACurrentPage;
  f->FOnDone = std::move(ADone);
  f->SetCaption(ZpTr("Drucken"));
  f->BorderStyle = TFmxFormBorderStyle::Sizeable;
  f->Position = TFormPosition::MainFormCenter;
  const int32_t work = TScreen::Displays(0).WorkArea.Height();
  f->SetClientWidth(1000);
  // Leaves 60 units of the work area free within fixed limits: a work area of 700 gives a height
  // of 640, one of 1080 gives 800.
  f->SetClientHeight(std::clamp(work - 60, 520, 800));
  FmxSetMinimumClientSize(*f, 760, 520);
  // Runs for each way of closing, after a print too; FDone tells CloseWithoutPrint whether the
  // caller still has to be told.
  f->OnClose = [f](TCommonCustomForm*, TCloseAction& AAction) {
    AAction = TCloseAction::caFree;
    f->CloseWithoutPrint();
  };
  // F1 opens the chapter on printing.
  f->OnKeyDown = [](TCommonCustomForm* ASender, uint16_t& AKey, char32_t& AKeyChar, TShiftState AShift) {
    TzpHelpKeys::FormKeyDown(ASender, AKey, AKeyChar, AShift);
  };
  f->FTimer = new TTimer(f);
  f->FTimer->SetEnabled(false);
  f->FTimer->SetInterval(180);
  // Switches itself off first, so that one burst of changes leads to one refresh and the timer
  // does not repeat.
  f->FTimer->OnTimer = [f](TTimer* t) {
    t->SetEnabled(false);
    f->RefreshPreview();
  };
  // Must come before BuildControls, which fills the printer list from it. Without a print backend
  // FPrinters stays empty.
  if (TzrPrintBackendRef b = ZrPrintBackend()) f->FPrinters = b->Printers();
  // Setting defaults and stored values fires the controls' handlers. With FBuilding set they
  // return at once, so nothing starts a preview before the form is complete; UpdateEnabled then
  // catches up once at the end.
  f->FBuilding = true;
  f->BuildControls();
  f->ApplyStoredSettings();
  f->SetArrangement(AArrange);
  f->FBuilding = false;
  f->UpdateEnabled();
  return f;
}

// ---- building -------------------------------------------------------------------------------

TLayout* TzpPrintForm::AddRow(float AHeight, TControl* AParent) {
  // A null AParent means the left column, so FLeft must exist before the first row is added. The
  // large y position places the new row below its siblings, and the alignment then closes the gap.
  auto* row = new TLayout(this);
  row->SetParent(AParent ? AParent : static_cast<TControl*>(FLeft));
  row->SetAlign(TAlignLayout::Top);
  row->SetHeight(AHeight);
  // Aligned rows stack in creation order.
  row->SetPosition(0, 100000);
  return row;
}

void TzpPrintForm::Section(const std::string& ACaption, TControl* AParent) {
  auto* l = new TLabel(this);
  l->SetParent(AddRow(28, AParent));
  l->SetAlign(TAlignLayout::Client);
  l->SetText(ACaption);
  l->Font().Style = fsBold;
  // Takes the font style away from the theme; with ssStyle still set, the styled text settings
  // would override the bold.
  l->StyledSettings &= static_cast<TStyledSettings>(~ssStyle);
  l->FontChanged();
}

TLayout* TzpPrintForm::CaptionRow(const std::string& ACaption, TControl* AParent) {
  TLayout* row = AddRow(30, AParent);
  auto* l = new TLabel(this);
  l->SetParent(row);
  l->SetBounds(0, 4, 150, 22);
  l->SetText(ACaption);
  return row;
}

TComboBox* TzpPrintForm::ComboRow(const std::string& ACaption, const std::vector<std::string>& AItems,
                                  TControl* AParent) {
  TLayout* row = CaptionRow(ACaption, AParent);
  auto* c = new TComboBox(this);
  c->SetParent(row);
  c->SetBounds(150, 4, 250, 22);
  c->SetItems(AItems);
  c->SetItemIndex(AItems.empty() ? -1 : 0);
  // Attached after the items and the initial index are set, so filling the row does not count as a
  // change.
  c->OnChange = [this](TControl* s) { Changed(s); };
  return c;
}

TSpinBox* TzpPrintForm::SpinRow(const std::string& ACaption, double AMin, double AMax, double AValue,
                                TControl* AParent) {
  TLayout* row = CaptionRow(ACaption, AParent);
  auto* s = new TSpinBox(this);
  s->SetParent(row);
  s->SetBounds(150, 4, 100, 22);
  s->SetRange(AMin, AMax);
  s->SetValue(AValue);
  s->OnChange = [this](TControl* c) { Changed(c); };
  return s;
}

TCheckBox* TzpPrintForm::CheckRow(const std::string& ACaption, bool AOn, TControl* AParent) {
  auto* c = new TCheckBox(this);
  c->SetParent(AddRow(26, AParent));
  c->SetAlign(TAlignLayout::Client);
  c->SetText(ACaption);
  c->SetIsChecked(AOn);
  c->OnChange = [this](TControl* s) { Changed(s); };
  return c;
}

TRadioButton* TzpPrintForm::RadioRow(const std::string& ACaption, TControl* AParent) {
  auto* r = new TRadioButton(this);
  r->SetParent(AddRow(26, AParent));
  r->SetAlign(TAlignLayout::Client);
  r->SetText(ACaption);
  return r;
}

void TzpPrintForm::CheckOnly(const std::vector<TRadioButton*>& AGroup, TRadioButton* AOn) {
  // The rows lie in separate parents, so exclusive selection is done by hand here. FBuilding keeps
  // the buttons' own handlers from calling back into this method. The former value is restored
  // rather than set to false, because the method also runs while the form is being built.
  const bool was = FBuilding;
  FBuilding = true;
  for (TRadioButton* r : AGroup) r->SetIsChecked(r == AOn);
  FBuilding = was;
}

void TzpPrintForm::BuildControls() {
  // Bottom bar first, then the column at the left, then the preview in what is left.
  auto* bottom = new TLayout(this);
  bottom->SetParent(this);
  bottom->SetAlign(TAlignLayout::Bottom);
  bottom->SetHeight(34);
  FPrintButton = new TButton(this);
  FPrintButton->SetParent(bottom);
  FPrintButton->SetAlign(TAlignLayout::Right);
  FPrintButton->SetWidth(120);
  FPrintButton->SetText(ZpTr("Drucken"));
  FPrintButton->Default = true;
  FPrintButton->OnClick = [this](TControl*) { PrintClick(); };
  auto* cancel = new TButton(this);
  cancel->SetParent(bottom);
  cancel->SetAlign(TAlignLayout::Right);
  cancel->SetWidth(120);
  cancel->SetText(ZpTr("Abbrechen"));
  cancel->Cancel = true;
  cancel->OnClick = [this](TControl*) { CancelClick(); };

  FLeft = new TVertScrollBox(this);
  FLeft->SetParent(this);
  FLeft->SetAlign(TAlignLayout::Left);
  FLeft->SetWidth(430);

  Section(ZpTr("Drucker"));
  std::vector<std::string> names;
  // Starts with the first printer and moves to the first later one marked as default; once def is
  // above 0 it stays. With an empty list it is -1, which becomes index 0 below, on the stand-alone
  // entry "Standarddrucker".
  int32_t def = FPrinters.empty() ? -1 : 0;
  for (size_t i = 0; i < FPrinters.size(); ++i) {
    names.push_back(FPrinters[i].DisplayName.empty() ? FPrinters[i].Name : FPrinters[i].DisplayName);
    if (FPrinters[i].IsDefault && def == 0) def = static_cast<int32_t>(i);
  }
  FPrinter = ComboRow(ZpTr("Drucker"), {});
  // This entry has no counterpart in FPrinters. Code that reads the selected printer must
  // therefore check the index against FPrinters, not against the combo.
  if (names.empty()) names.push_back(ZpTr("Standarddrucker"));
  FPrinter->SetItems(names);
  FPrinter->SetItemIndex(std::max(0, def));
  // Replaces the handler set by ComboRow: another printer also needs a new tray list and duplex
  // state, and PrinterChanged ends in Changed itself.
  FPrinter->OnChange = [this](TControl*) {
    if (!FBuilding) PrinterChanged();
  };
  FCopies = SpinRow(ZpTr("Kopien"), 1, 999, 1);
  FCollate = CheckRow(ZpTr("Sortieren (1, 2, 3 – 1, 2, 3)"), true);
  FGray = CheckRow(ZpTr("In Graustufen drucken (Schwarzweiß)"), false);
  FDuplex = ComboRow(ZpTr("Beidseitig"),
                     {ZpTr("Einseitig"), ZpTr("Beidseitig – lange Kante"), ZpTr("Beidseitig – kurze Kante")});
  FTray = ComboRow(ZpTr("Papierfach"), {ZpTr("Automatisch")});

  Section(ZpTr("Zu druckende Seiten"));
  FRangeAll = RadioRow(ZpTr("Alle"));
  // FCurrent is zero-based, the caption counts from one.
  FRangeCur = RadioRow(ZpTrFmt("Aktuelle Seite (%d)", {FCurrent + 1}));
  TLayout* pagesRow = AddRow(30, nullptr);
  FRangePages = new TRadioButton(this);
  FRangePages->SetParent(pagesRow);
  FRangePages->SetBounds(0, 4, 90, 22);
  FRangePages->SetText(ZpTr("Seiten"));
  FRangeEdit = new TEdit(this);
  FRangeEdit->SetParent(pagesRow);
  FRangeEdit->SetBounds(90, 4, 310, 22);
  const int32_t count = FDoc && FDoc->Pdf() ? FDoc->Pdf()->PageCount() : 0;
  FRangeEdit->SetTextPrompt(ZpTrFmt("z. B. 1-3, 5, 8 (von %d)", {count}));
  FRangeEdit->OnChange = [this](TControl* s) { Changed(s); };
  for (TRadioButton* r : {FRangeAll, FRangeCur, FRangePages})
    r->OnChange = [this, r](TControl* s) {
      // CheckOnly switches the other buttons off, which fires this handler for them as well; the
      // flag stops that recursion.
      if (FBuilding) return;
      if (r->IsChecked()) CheckOnly({FRangeAll, FRangeCur, FRangePages}, r);
      Changed(s);
    };
  CheckOnly({FRangeAll, FRangeCur, FRangePages}, FRangeAll);
  FSubset = ComboRow(ZpTr("Ungerade/gerade"),
                     {ZpTr("Alle Seiten im Bereich"), ZpTr("Nur ungerade Seiten"), ZpTr("Nur gerade Seiten")});
  FReverse = CheckRow(ZpTr("Seiten in umgekehrter Reihenfolge"), false);

  Section(ZpTr("Seitengröße und -handhabung"));
  TLayout* modes = AddRow(30, nullptr);
  const std::string modeCaptions[4] = {ZpTr("Größe"), ZpTr("Poster"), ZpTr("Mehrere"), ZpTr("Broschüre")};
  for (int32_t i = 0; i < 4; ++i) {
    auto* b = new TSpeedButton(this);
    b->SetParent(modes);
    b->SetBounds(static_cast<float>(i * 110), 2, 102, 26);
    b->SetText(modeCaptions[i]);
    // A copy per pass for the handler to capture, since the loop variable is gone when the button
    // is clicked.
    const TzpPrintArrange a = kModeOrder[i];
    b->OnClick = [this, a](TControl*) {
      SetArrangement(a);
      Changed(nullptr);
    };
    FModeButtons[static_cast<size_t>(i)] = b;
  }
  // The panels are created in button order but stored under their enum value, so SetArrangement
  // can find them by arrangement.
  for (int32_t i = 0; i < 4; ++i) {
    auto* p = AddRow(10, nullptr);
    FModePanels[static_cast<size_t>(kModeOrder[i])] = p;
  }
  // A panel does not grow with its rows, so its height is added up from its children and has to be
  // called after the last row. The panel for normal printing has three radio rows of 26 and one of
  // 30, which makes 108.
  auto fitPanel = [](TLayout* p) {
    float h = 0;
    for (int32_t i = 0; i < p->ChildrenCount(); ++i)
      if (auto* c = dynamic_cast<TControl*>(p->Children(i))) h += c->Height();
    p->SetHeight(h);
  };
  TLayout* normal = FModePanels[paNormal];
  FFit = RadioRow(ZpTr("Seite einpassen"), normal);
  FActual = RadioRow(ZpTr("Tatsächliche Größe"), normal);
  FShrink = RadioRow(ZpTr("Übergroße Seiten verkleinern"), normal);
  TLayout* customRow = AddRow(30, normal);
  FCustom = new TRadioButton(this);
  FCustom->SetParent(customRow);
  FCustom->SetBounds(0, 4, 150, 22);
  FCustom->SetText(ZpTr("Eigener Maßstab"));
  FScale = new TSpinBox(this);
  FScale->SetParent(customRow);
  FScale->SetBounds(150, 4, 100, 22);
  FScale->SetRange(10, 400);
  FScale->SetValue(100);
  FScale->OnChange = [this](TControl* s) { Changed(s); };
  for (TRadioButton* r : {FFit, FActual, FShrink, FCustom})
    r->OnChange = [this, r](TControl* s) {
      if (FBuilding) return;
      if (r->IsChecked()) CheckOnly({FFit, FActual, FShrink, FCustom}, r);
      Changed(s);
    };
  CheckOnly({FFit, FActual, FShrink, FCustom}, FFit);
  fitPanel(normal);
  TLayout* poster = FModePanels[paPoster];
  FPosterScale = SpinRow(ZpTr("Kachelmaßstab (%)"), 110, 1000, 200, poster);
  FOverlap = SpinRow(ZpTr("Überlappung (mm)"), 0, 50, 6, poster);
  FCutMarks = CheckRow(ZpTr("Schnittmarken"), true, poster);
  FLabels = CheckRow(ZpTr("Beschriftungen"), true, poster);
  FLargeOnly = CheckRow(ZpTr("Nur große Seiten kacheln"), false, poster);
  fitPanel(poster);
  TLayout* multi = FModePanels[paMultiple];
  // Positions matter here: Layout maps 0 to 4 to fixed counts, 5 to the custom grid and 6 to all
  // pages on one sheet. UpdateEnabled tests 5 and 6 too.
  FPerSheet = ComboRow(ZpTr("Seiten pro Blatt"),
                       {"2", "4", "6", "9", "16", ZpTr("Eigenes Raster"), ZpTr("Alle Seiten auf ein Blatt")}, multi);
  FCols = SpinRow(ZpTr("Spalten"), 1, 20, 2, multi);
  FRows = SpinRow(ZpTr("Zeilen"), 1, 20, 2, multi);
  FOrder =
      ComboRow(ZpTr("Seitenreihenfolge"),
               {ZpTr("Horizontal"), ZpTr("Horizontal umgekehrt"), ZpTr("Vertikal"), ZpTr("Vertikal umgekehrt")}, multi);
  FFrames = CheckRow(ZpTr("Seitenrand drucken"), false, multi);
  fitPanel(multi);
  TLayout* book = FModePanels[paBooklet];
  FBookSides =
      ComboRow(ZpTr("Broschürenteil"), {ZpTr("Beide Seiten"), ZpTr("Nur Vorderseiten"), ZpTr("Nur Rückseiten")}, book);
  FBind = ComboRow(ZpTr("Bindung"), {ZpTr("Linker Rand"), ZpTr("Rechter Rand")}, book);
  auto* note = new TLabel(this);
  note->SetParent(AddRow(40, book));
  note->SetAlign(TAlignLayout::Client);
  note->SetText(ZpTr("Beidseitig über die kurze Kante drucken, dann in der Mitte falzen."));
  fitPanel(book);

  Section(ZpTr("Ausrichtung und Papier"));
  FOrient =
      ComboRow(ZpTr("Seitenausrichtung"), {ZpTr("Automatisch (hoch/quer)"), ZpTr("Hochformat"), ZpTr("Querformat")});
  FPaper = ComboRow(ZpTr("Papier"), {});
  FPaper->SetItems(ZpPrintPaperNames());
  FPaper->SetItemIndex(0);
  Section(ZpTr("Kommentare und Formulare"));
  FContent = ComboRow(ZpTr("Drucken"), {ZpTr("Dokument und Kommentare"), ZpTr("Nur Dokument")});

  // The preview column.
  auto* right = new TLayout(this);
  right->SetParent(this);
  right->SetAlign(TAlignLayout::Client);
  FInfo = new TLabel(this);
  FInfo->SetParent(right);
  FInfo->SetAlign(TAlignLayout::Top);
  FInfo->SetHeight(24);
  FInfo->SetHorzTextAlign(taCenter);
  auto* nav = new TLayout(this);
  nav->SetParent(right);
  nav->SetAlign(TAlignLayout::Bottom);
  nav->SetHeight(32);
  auto* prior = new TButton(this);
  prior->SetParent(nav);
  prior->SetAlign(TAlignLayout::Left);
  prior->SetWidth(40);
  prior->SetText("<");
  prior->OnClick = [this](TControl*) { PriorSheet(); };
  auto* next = new TButton(this);
  next->SetParent(nav);
  next->SetAlign(TAlignLayout::Right);
  next->SetWidth(40);
  next->SetText(">");
  next->OnClick = [this](TControl*) { NextSheet(); };
  FSheetLabel = new TLabel(this);
  FSheetLabel->SetParent(nav);
  FSheetLabel->SetAlign(TAlignLayout::Client);
  FSheetLabel->SetHorzTextAlign(taCenter);
  FArea = new TLayout(this);
  FArea->SetParent(right);
  FArea->SetAlign(TAlignLayout::Client);
  // A resize only places the existing bitmap anew; no sheet is rendered again.
  FArea->OnResize = [this](TControl*) { FitFrame(); };
  FPaperBox = new TRectangle(this);
  FPaperBox->SetParent(FArea);
  FPaperBox->Fill.Color = TAlphaColors::White;
  FPaperBox->Stroke.Color = kFrameBorder;
  FPreview = new TPaintBox(this);
  FPreview->SetParent(FPaperBox);
  FPreview->SetAlign(TAlignLayout::Client);
  FPreview->SetMargins({1, 1, 1, 1});  // the frame's border stays visible
  FPreview->SetHitTest(false);
  FPreview->OnPaint = [this](TControl* c, TCanvas& ACanvas, const TRectF&) {
    // There is no bitmap before the first refresh and none while the page selection is invalid.
    if (!FPreviewBitmap) return;
    const TBitmap& b = *FPreviewBitmap;
    ACanvas.DrawBitmap(b, {0, 0, static_cast<float>(b.Width()), static_cast<float>(b.Height())}, c->LocalRect(), 1);
  };
}

// ---- settings ----------------------------------------------------------------------------

void TzpPrintForm::ApplyStoredSettings() {
  TzpSettings& s = ZpSettings();
  // The printer is stored by name, since its position in the list can change between runs. If no
  // name matches, the default chosen in BuildControls stays.
  const std::string queue = s.GetString("druck.drucker", "");
  if (!queue.empty())
    for (size_t i = 0; i < FPrinters.size(); ++i)
      if (SameAsciiNoCase(FPrinters[i].Name, queue)) FPrinter->SetItemIndex(static_cast<int32_t>(i));
  // Called directly because FBuilding is set during creation and the combo's own handler then does
  // nothing. Without it, the tray list would not belong to the selected printer.
  PrinterChanged();
  auto combo = [&](const char* AKey, TComboBox* ABox) {
    // A missing key leaves the index the box already has; a stored one is limited to the present
    // items.
    ABox->SetItemIndex(ClampIndex(s.GetInt(AKey, ABox->ItemIndex()), ABox));
  };
  auto check = [&](const char* AKey, TCheckBox* ABox, int32_t ADefault) { ABox->SetIsChecked(s.GetInt(AKey, ADefault) != 0); };
  auto spin = [&](const char* AKey, TSpinBox* ABox, int32_t ADefault) { ABox->SetValue(s.GetInt(AKey, ADefault)); };
  check("druck.sortieren", FCollate, 1);
  check("druck.graustufen", FGray, 0);
  combo("druck.beidseitig", FDuplex);
  combo("druck.teilmenge", FSubset);
  check("druck.umgekehrt", FReverse, 0);
  // The page range, the copies and the tray are not restored, so they start with their defaults.
  // The arrangement is read later, in ZpShowPrintDialog.
  SetSizingIndex(s.GetInt("druck.groesse", 0));
  spin("druck.massstab", FScale, 100);
  spin("druck.poster", FPosterScale, 200);
  spin("druck.ueberlappung", FOverlap, 6);
  check("druck.schnittmarken", FCutMarks, 1);
  check("druck.beschriftung", FLabels, 1);
  check("druck.nurgross", FLargeOnly, 0);
  combo("druck.problatt", FPerSheet);
  spin("druck.spalten", FCols, 2);
  spin("druck.zeilen", FRows, 2);
  combo("druck.reihenfolge", FOrder);
  check("druck.rahmen", FFrames, 0);
  combo("druck.broschuere", FBookSides);
  combo("druck.bindung", FBind);
  combo("druck.ausrichtung", FOrient);
  combo("druck.papier", FPaper);
  combo("druck.kommentare", FContent);
}

// Called when the user prints, so a cancelled dialog leaves the stored settings as they were.
// Combos are stored by position: inserting an entry in the middle of a list shifts the saved
// choices.
void TzpPrintForm::StoreSettings() {
  TzpSettings& s = ZpSettings();
  auto b = [](const TCheckBox* c) { return c->IsChecked() ? 1 : 0; };
  // The spin box holds a double; rounding avoids losing a whole unit when a value lies just below
  // an integer.
  auto v = [](const TSpinBox* c) { return static_cast<int32_t>(std::lround(c->Value())); };
  s.SetInt("druck.sortieren", b(FCollate));
  s.SetInt("druck.graustufen", b(FGray));
  s.SetInt("druck.beidseitig", Index0(FDuplex));
  s.SetInt("druck.teilmenge", Index0(FSubset));
  s.SetInt("druck.umgekehrt", b(FReverse));
  s.SetInt("druck.groesse", SizingIndex());
  s.SetInt("druck.massstab", v(FScale));
  s.SetInt("druck.poster", v(FPosterScale));
  s.SetInt("druck.ueberlappung", v(FOverlap));
  s.SetInt("druck.schnittmarken", b(FCutMarks));
  s.SetInt("druck.beschriftung", b(FLabels));
  s.SetInt("druck.nurgross", b(FLargeOnly));
  s.SetInt("druck.problatt", Index0(FPerSheet));
  s.SetInt("druck.spalten", v(FCols));
  s.SetInt("druck.zeilen", v(FRows));
  s.SetInt("druck.reihenfolge", Index0(FOrder));
  s.SetInt("druck.rahmen", b(FFrames));
  s.SetInt("druck.broschuere", Index0(FBookSides));
  s.SetInt("druck.bindung", Index0(FBind));
  s.SetInt("druck.ausrichtung", Index0(FOrient));
  s.SetInt("druck.papier", Index0(FPaper));
  s.SetInt("druck.kommentare", Index0(FContent));
  const int32_t p = FPrinter->ItemIndex();
  if (p >= 0 && p < static_cast<int32_t>(FPrinters.size())) s.SetString("druck.drucker", FPrinters[static_cast<size_t>(p)].Name);
  s.SetInt("druck.anordnung", static_cast<int32_t>(FArrange));
  s.Save();
}

// ---- state ---------------------------------------------------------------------------------

int32_t TzpPrintForm::SizingIndex() const {
  if (FActual->IsChecked()) return psActual;
  if (FShrink->IsChecked()) return psShrink;
  if (FCustom->IsChecked()) return psCustom;
  return psFit;
}

void TzpPrintForm::SetSizingIndex(int32_t AIndex) {
  // The numbers are the values of TzpPrintSizing, as returned by SizingIndex; any other number
  // selects fitting to the page.
  TRadioButton* on = AIndex == 1 ? FActual : AIndex == 2 ? FShrink : AIndex == 3 ? FCustom : FFit;
  CheckOnly({FFit, FActual, FShrink, FCustom}, on);
}

int32_t TzpPrintForm::RangeIndex() const {
  if (FRangeCur->IsChecked()) return prCurrent;
  if (FRangePages->IsChecked()) return prPages;
  return prAll;
}

void TzpPrintForm::SetRangeIndex(int32_t AIndex) {
  CheckOnly({FRangeAll, FRangeCur, FRangePages},
            AIndex == prCurrent ? FRangeCur : AIndex == prPages ? FRangePages : FRangeAll);
}

void TzpPrintForm::UpdateEnabled() {
  FScale->SetEnabled(FCustom->IsChecked());
  FRangeEdit->SetEnabled(FRangePages->IsChecked());
  FCols->SetEnabled(FPerSheet->ItemIndex() == 5);
  FRows->SetEnabled(FPerSheet->ItemIndex() == 5);
  // With all pages on one sheet (index 6) the order cannot be chosen.
  FOrder->SetEnabled(FPerSheet->ItemIndex() != 6);
  const bool fromPage = FPaper->ItemIndex() == kPaperCount;
  // When each page brings its own paper in normal printing, there is no orientation to choose. The
  // other arrangements still need one.
  FOrient->SetEnabled(!(FArrange == paNormal && fromPage));
  const int32_t p = FPrinter->ItemIndex();
  FDuplex->SetEnabled(p >= 0 && p < static_cast<int32_t>(FPrinters.size()) &&
                      FPrinters[static_cast<size_t>(p)].SupportsDuplex);
}

void TzpPrintForm::Changed(TControl* ASender) {
  if (FBuilding) return;
  // Typing a range selects the "Seiten" button, so the text takes effect without a further click.
  if (ASender && ASender == FRangeEdit) CheckOnly({FRangeAll, FRangeCur, FRangePages}, FRangePages);
  UpdateEnabled();
  // Switching the timer off and on restarts its interval: the preview is rebuilt 180 ms after the
  // last change and not for each keystroke.
  FTimer->SetEnabled(false);
  FTimer->SetEnabled(true);
}

void TzpPrintForm::PrinterChanged() {
  const int32_t p = FPrinter->ItemIndex();
  // The automatic choice always comes first, so tray n of the combo is entry n - 1 of the
  // printer's Sources. Settings relies on this offset.
  std::vector<std::string> trays{ZpTr("Automatisch")};
  bool duplex = false;
  if (p >= 0 && p < static_cast<int32_t>(FPrinters.size())) {
    for (const auto& src : FPrinters[static_cast<size_t>(p)].Sources) trays.push_back(src.Name);
    duplex = FPrinters[static_cast<size_t>(p)].SupportsDuplex;
  }
  // Refilling the tray list and resetting duplex must not look like user changes. The single call
  // of Changed below reports them together, and does nothing if the form is still being built.
  const bool was = FBuilding;
  FBuilding = true;
  FTray->SetItems(trays);
  FTray->SetItemIndex(0);
  FDuplex->SetEnabled(duplex);
  // A printer without duplex goes back to single-sided, since Settings reads the combo's index
  // even while the combo is disabled.
  if (!duplex) FDuplex->SetItemIndex(0);
  FBuilding = was;
  Changed(FPrinter);
}

void TzpPrintForm::SelectPrinter(int32_t AIndex) { FPrinter->SetItemIndex(AIndex); }

void TzpPrintForm::SetArrangement(TzpPrintArrange AArrange) {
  // Starts no refresh itself: the mode buttons call Changed afterwards, and TestSet refreshes
  // directly.
  FArrange = AArrange;
  const int32_t pressed = ModeButtonOf(AArrange);
  for (int32_t i = 0; i < 4; ++i)
    FModeButtons[static_cast<size_t>(i)]->SetIsPressed(i == pressed);
  for (int32_t a = 0; a < 4; ++a) FModePanels[static_cast<size_t>(a)]->SetVisible(a == AArrange);
  // Showing another panel changes the height of the column, so the scroll box has to measure its
  // content again.
  FLeft->ContentChanged();
  UpdateEnabled();
}

TzpPrintLayout TzpPrintForm::Layout() const {
  TzpPrintLayout l = TzpPrintLayout::Default();
  l.Arrange = FArrange;
  l.Sizing = static_cast<TzpPrintSizing>(SizingIndex());
  l.Scale = static_cast<int32_t>(std::lround(FScale->Value()));
  l.Orientation = static_cast<TzpPrintOrientation>(Index0(FOrient));
  l.PaperFromPage = FPaper->ItemIndex() == kPaperCount;
  // For "Wie die PDF-Seite" this yields the A4 size, while PaperFromPage carries the actual
  // choice.
  ZpPrintPaperSize(FPaper->ItemIndex(), l.SheetWidth, l.SheetHeight);
  l.PosterScale = static_cast<int32_t>(std::lround(FPosterScale->Value()));
  // From millimetres to points, 72 to the inch of 25.4 mm: the default of 6 mm becomes about 17.01
  // points.
  l.Overlap = FOverlap->Value() * 72.0 / 25.4;
  l.CutMarks = FCutMarks->IsChecked();
  l.PosterLabels = FLabels->IsChecked();
  l.PosterLargeOnly = FLargeOnly->IsChecked();
  // Same order as the first five entries of FPerSheet. Cols and Rows keep their default 0 unless
  // the custom grid is selected.
  static constexpr int32_t kPerSheet[5] = {2, 4, 6, 9, 16};
  const int32_t ps = FPerSheet->ItemIndex();
  if (ps >= 0 && ps <= 4) l.PerSheet = kPerSheet[ps];
  else if (ps == 5) {
    l.Cols = static_cast<int32_t>(std::lround(FCols->Value()));
    l.Rows = static_cast<int32_t>(std::lround(FRows->Value()));
  } else if (ps == 6) l.AllOnOne = true;
  l.Order = static_cast<TzpPrintOrder>(Index0(FOrder));
  l.Frames = FFrames->IsChecked();
  l.BookletSides = static_cast<TzpBookletSides>(Index0(FBookSides));
  l.BindRight = FBind->ItemIndex() == 1;
  l.Annotations = FContent->ItemIndex() == 0;
  l.Grayscale = FGray->IsChecked();
  return l;
}

std::vector<int32_t> TzpPrintForm::Pages() const {
  // A form without a document or without a loaded PDF counts zero pages. Preview and job both take
  // their selection from here, so they cover the same pages.
  const int32_t count = FDoc && FDoc->Pdf() ? FDoc->Pdf()->PageCount() : 0;
  return ZpPrintPages(count, static_cast<TzpPrintRange>(RangeIndex()), FRangeEdit->Text(), FCurrent,
                      static_cast<TzpPrintSubset>(Index0(FSubset)), FReverse->IsChecked());
}

TzrPrintSettings TzpPrintForm::Settings() const {
  TzrPrintSettings s = TzrPrintSettings::Default();
  s.JobName = FDoc ? FDoc->Title() : "";
  const int32_t p = FPrinter->ItemIndex();
  if (p >= 0 && p < static_cast<int32_t>(FPrinters.size())) {
    const TzrPrinterInfo& info = FPrinters[static_cast<size_t>(p)];
    s.PrinterName = info.Name;
    // Entry 0, automatic, becomes -1 and leaves SourceFirst at its default; entry 1 selects
    // Sources[0].
    const int32_t tray = FTray->ItemIndex() - 1;
    if (tray >= 0 && tray < static_cast<int32_t>(info.Sources.size())) s.SourceFirst = info.Sources[static_cast<size_t>(tray)].Id;
  }
  s.Copies = std::max(1, static_cast<int32_t>(std::lround(FCopies->Value())));
  s.Collate = FCollate->IsChecked();
  // The cast relies on the combo listing its entries in the order of TzrDuplex.
  s.Duplex = static_cast<TzrDuplex>(Index0(FDuplex));
  // A booklet with both sides has to be turned over the short edge to fold correctly. An unset
  // duplex choice is therefore raised to that, but only if the printer can do it; an explicit
  // choice of the long edge stays.
  if (FArrange == paBooklet && Index0(FBookSides) == bsBoth && s.Duplex == dxNone && FDuplex->Enabled())
    s.Duplex = dxShortEdge;
  s.Monochrome = FGray->IsChecked();
  return s;
}

// ---- preview -------------------------------------------------------------------------------

void TzpPrintForm::RefreshPreview() {
  // Stays false on each early return, so TestPreviewOk reports true only after a complete refresh.
  FPreviewOk = false;
  const std::vector<int32_t> pages = Pages();
  // An invalid range text and a filter that leaves no page end up here alike. The old image is
  // dropped and printing is locked until the selection yields pages again.
  if (pages.empty()) {
    FSheetCount = 0;
    FInfo->SetText(ZpTr("Seitenauswahl ungültig – z. B. 1-3, 5, 8"));
    FSheetLabel->SetText("");
    FPreviewBitmap.reset();
    FPaperBox->SetVisible(false);
    FPrintButton->SetEnabled(false);
    return;
  }
  FPrintButton->SetEnabled(true);
  const TzpPrintLayout layout = Layout();
  // 48 dpi is enough for the small image, and passing FSheet renders pages for that sheet only,
  // while the plan still contains all sheets for the count.
  std::unique_ptr<TzrRenderedReport> plan = ZpBuildPrintSheets(FDoc, pages, 48, layout, FSheet);
  FSheetCount = plan->Count();
  // A changed layout can leave FSheet behind the end. If it was 7 and only 5 sheets remain, the
  // first plan has filled none of them, so FSheet becomes 4 and the plan is built again.
  if (FSheetCount > 0 && FSheet >= FSheetCount) {
    FSheet = FSheetCount - 1;
    plan = ZpBuildPrintSheets(FDoc, pages, 48, layout, FSheet);
  }
  if (FSheetCount == 0) {
    FPreviewBitmap.reset();
    FPaperBox->SetVisible(false);
    return;
  }
  const TzrRenderedPage* sheet = plan->GetPage(std::clamp(FSheet, 0, FSheetCount - 1));
  // One pixel a point; ZrRenderPageBitmap keeps even a huge sheet to a bounded bitmap.
  FPreviewBitmap = ZrRenderPageBitmap(*sheet, 72);
  const bool fromPage = FArrange == paNormal && layout.PaperFromPage;
  const std::string paper = fromPage ? ZpTr("wie die PDF-Seite") : FPaper->Items()[static_cast<size_t>(Index0(FPaper))];
  // The report measures in thousandths of a millimetre: a width of 210000 is shown as 210 mm.
  const double wmm = static_cast<double>(sheet->Width()) / 1000.0, hmm = static_cast<double>(sheet->Height()) / 1000.0;
  FInfo->SetText(ZpTrFmt("%s auf %s · Papier %s · %.0f × %.0f mm",
                         {ZpTrCount("%d Seite|%d Seiten", static_cast<int64_t>(pages.size())),
                          ZpTrCount("%d Blatt|%d Blatt", FSheetCount), paper, wmm, hmm}));
  FSheetLabel->SetText(ZpTrFmt("Blatt %d von %d", {FSheet + 1, FSheetCount}));
  FPaperBox->SetVisible(true);
  FPreviewOk = true;
  FitFrame();
  // Needed even after FitFrame: a new sheet of the same size leaves the bounds unchanged, which
  // alone would not redraw it.
  FPreview->Repaint();
}

void TzpPrintForm::FitFrame() {
  if (!FPreviewBitmap || !FArea) return;
  // Keeps 6 units free on each side. In an area of 512 × 812, a bitmap of 595 × 842 gets the
  // factor min(500/595, 800/842) = 0.84 and becomes about 500 × 708, centred at (6, 52).
  const float aw = FArea->Width() - 12, ah = FArea->Height() - 12;
  // During layout the area can be smaller than the margin; a negative size must not reach the
  // frame.
  if (aw <= 1 || ah <= 1) return;
  const float bw = static_cast<float>(FPreviewBitmap->Width()), bh = static_cast<float>(FPreviewBitmap->Height());
  const float f = std::min(aw / bw, ah / bh);
  const float w = bw * f, h = bh * f;
  FPaperBox->SetBounds((FArea->Width() - w) / 2, (FArea->Height() - h) / 2, w, h);
}

void TzpPrintForm::NextSheet() {
  if (FSheet < FSheetCount - 1) {
    ++FSheet;
    RefreshPreview();
  }
}

void TzpPrintForm::PriorSheet() {
  if (FSheet > 0) {
    --FSheet;
    RefreshPreview();
  }
}

// ---- results -------------------------------------------------------------------------------

void TzpPrintForm::CloseWithoutPrint() {
  // A change made just before closing may still have a refresh pending.
  FTimer->SetEnabled(false);
  // Lets the callback run once at most. PrintClick sets FDone before it closes the form, so a
  // started job is not reported here as cancelled.
  if (!FDone) {
    FDone = true;
    if (FOnDone) FOnDone("-");
  }
  if (GOpen == this) GOpen = nullptr;
}

void TzpPrintForm::CancelClick() { Close(); }

void TzpPrintForm::PrintClick() {
  // Read afresh from the controls, since the preview may lag behind by the timer's delay. All that
  // the job needs is collected before Close, after which the form may be freed.
  const std::vector<int32_t> pages = Pages();
  if (pages.empty()) return;
  const TzpPrintLayout layout = Layout();
  const TzrPrintSettings settings = Settings();
  StoreSettings();
  // The job plans on a private copy of the PDF: its worker thread must share neither the
  // renderer nor the lazily read objects with the page views, whose timers keep running
  // while the busy panel pumps the event loop.
  auto copy = std::make_shared<TzpDocument>();
  copy->LoadPdf(FDoc->FileName(), FDoc->SaveToBytes(), FDoc->Password());
  copy->SetTitle(FDoc->Title());
  // Copied out of the form, because the queued job outlives it and must not touch its members.
  TDoneCallback done = FOnDone;
  // Has to come before Close; otherwise CloseWithoutPrint would report "-" and the caller would be
  // called a second time at the end of the job.
  FDone = true;
  Close();
  // Queued rather than called, so that the click handler returns and the form can close before the
  // busy panel appears. With nullptr as owner, the form's destructor does not remove the job.
  TThread::ForceQueue(nullptr, [copy, pages, layout, settings, done] {
    // Both callbacks share this slot: the first fills it, the second prints and empties it. The
    // outer shared_ptr is needed because std::function requires copyable captures, which a
    // unique_ptr is not.
    auto plan = std::make_shared<std::unique_ptr<TzrRenderedReport>>();
    // The job's outcome goes to the caller: a failure of the printer or the spooler is the
    // job's result, not an unexpected error of the program.
    std::string result;
    try {
      ZpBusy(
          ZpTr("Drucken"),
          [copy, pages, layout, plan] {
            if (GBeforePlan) GBeforePlan();
            *plan = ZpBuildPrintSheets(copy.get(), pages, 200, layout, -1);
            ++GJobsPlanned;
          },
          false,
          [plan, settings] {
            ZrPrintReport(plan->get(), settings);
            // Releases the rendered page images as soon as they are printed, without waiting for
            // the lambdas to go.
            plan->reset();
          });
    } catch (const EAbort&) {
      // An abort is reported like a cancelled dialog, not as an error.
      result = "-";
    } catch (const std::exception& E) {
      // With nobody to receive the text, the exception goes on to the program's general handling.
      if (!done) throw;
      result = Trim(E.what());
      // An empty text would read as success and "-" as a cancel, so such a message is replaced by
      // a general one.
      if (result.empty() || result == "-") result = ZpTr("Unbekannter Fehler");
    }
    if (done) done(result);
  });
}

// ---- scripted tests ------------------------------------------------------------------------

void TzpPrintForm::TestSet(const std::string& AKey, const std::string& AValue) {
  // Keys with a text value simply ignore this number, and text that is no number counts as 0.
  const int32_t n = ToInt(AValue);
  // Mutes the handlers, so no timer starts; the refresh at the end runs at once and the result can
  // be read on return. An unknown key changes nothing but still refreshes.
  FBuilding = true;
  if (AKey == "anordnung") SetArrangement(static_cast<TzpPrintArrange>(std::clamp(n, 0, 3)));
  else if (AKey == "groesse") SetSizingIndex(n);
  else if (AKey == "massstab") FScale->SetValue(n);
  else if (AKey == "problatt") FPerSheet->SetItemIndex(n);
  else if (AKey == "spalten") FCols->SetValue(n);
  else if (AKey == "zeilen") FRows->SetValue(n);
  else if (AKey == "reihenfolge") FOrder->SetItemIndex(n);
  else if (AKey == "papier") FPaper->SetItemIndex(n);
  else if (AKey == "ausrichtung") FOrient->SetItemIndex(n);
  else if (AKey == "broschuere") FBookSides->SetItemIndex(n);
  else if (AKey == "teilmenge") FSubset->SetItemIndex(n);
  else if (AKey == "umgekehrt") FReverse->SetIsChecked(n != 0);
  else if (AKey == "bereich") {
    // Empty selects all pages and "aktuell" the current one; any other text is entered as a page
    // range.
    if (AValue.empty()) SetRangeIndex(prAll);
    else if (AValue == "aktuell") SetRangeIndex(prCurrent);
    else {
      SetRangeIndex(prPages);
      FRangeEdit->SetText(AValue);
    }
  } else if (AKey == "blatt") FSheet = n;
  // Sets false instead of restoring the old value, so this method must not be called while the
  // form is being built.
  FBuilding = false;
  UpdateEnabled();
  RefreshPreview();
}

std::string TzpPrintForm::TestInfo() const { return FInfo->Text() + " | " + FSheetLabel->Text(); }

// The width check rules out a degenerate bitmap that was rendered but shows nothing useful.
bool TzpPrintForm::TestPreviewOk() const { return FPreviewOk && FPreviewBitmap && FPreviewBitmap->Width() > 10; }

void ZpShowPrintDialog(TzpDocument* ADocument, int32_t ACurrentPage, TzpPrintForm::TDoneCallback ADone,
                       bool AKeepArrangement, TzpPrintArrange AArrange) {
  // Only one dialog at a time. Closing the old one sends "-" to its callback if it has not
  // printed, before the new form is created.
  if (GOpen) {
    TzpPrintForm* old = GOpen;
    old->Close();
    GOpen = nullptr;
  }
  TzpPrintForm* f = TzpPrintForm::CreatePrint(ADocument, ACurrentPage, AArrange, std::move(ADone));
  // Unless the caller insists on AArrange, the arrangement of the last print replaces it. The
  // clamp keeps a damaged setting within the four enum values.
  if (!AKeepArrangement) {
    f->TestSet("anordnung", std::to_string(std::clamp(ZpSettings().GetInt("druck.anordnung", 0), 0, 3)));
  }
  GOpen = f;
  ZpThemeAufObjektAnwenden(f);
  ZpThemeDropdowns(f);
  // Refreshed after Show, directly and without the timer, so the first sheet is fitted to the area
  // as it is laid out on screen.
  f->Show();
  f->RefreshPreview();
}
