/*
 * Builds the print dialog in code, fills it from print settings and a printer backend, and reports
 * the outcome through a callback. Execute creates the form, Setup loads the settings, and
 * LoadPrinters and PrinterChanged fit the tray, duplex and grey choices to the selected printer.
 * FInitial carries the wanted settings across printer changes, so it has to be brought up to date
 * before the controls are refilled. Closing the form, by whichever way, runs FormClose, which
 * reads the controls once more and calls back.
 */
#include "report/preview/zefReport.Preview.PrintDialog.h"

#include <algorithm>
#include <cmath>

#include "platform/fmx/zefFmx.Layouts.h"
#include "platform/fmx/zefFmx.SpinBox.h"
#include "platform/fmx/zefFmx.StdCtrls.h"
#include "ui/dock/model/zefDockManager.Theme.h"

namespace {
// Shared by all dialogs and read in the constructor, so SetPalette affects dialogs created
// afterwards; an open one needs ApplyPalette. The flag below tells whether a palette was ever
// given.
TzefDockPalette GPalette;
bool GPaletteSet = false;

constexpr float kWidth = 480;
constexpr float kHeaderHeight = 44;
constexpr float kButtonBarHeight = 52;
// Only ever added to the displayed row; the value stored beside that row keeps the plain tray
// name.
const char* const kMissing = " (bei diesem Drucker nicht vorhanden)";

// Ignores case for A to Z only. Bytes of UTF-8 umlauts must match exactly, so "TRAY 1" equals
// "Tray 1" but "FÄCHER" does not equal "Fächer".
bool SameAscii(const std::string& A, const std::string& B) {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i) {
    auto lo = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lo(A[i]) != lo(B[i])) return false;
  }
  return true;
}

int32_t Rounded(const TSpinBox* ABox) { return static_cast<int32_t>(std::lround(ABox->Value())); }
}  // namespace

void TzrPrintDialogForm::SetPalette(const TzefDockPalette& APalette) {
  GPalette = APalette;
  GPaletteSet = true;
}

// Returns right after showing the form; the result arrives later through AOnDone. The form frees
// itself on closing, so the returned pointer must not be used after that.
TzrPrintDialogForm* TzrPrintDialogForm::Execute(const TzrPrintSettings& ASettings, int32_t APageCount,
                                                TDoneCallback AOnDone) {
  TzrPrintBackendRef backend = ZrPrintBackend();
  if (!backend) throw EzrPrintError("Drucken wird auf dieser Plattform nicht unterstützt.");
  auto* f = new TzrPrintDialogForm(nullptr);
  try {
    f->Setup(backend, ASettings, APageCount);
  } catch (...) {
    // The form has no owner, so nothing else would delete it when Setup raises.
    delete f;
    throw;
  }
  f->FOnDone = std::move(AOnDone);
  f->Show();
  return f;
}

// The layout has to exist before the palette is applied, since ApplyPalette reaches through the
// control pointers.
TzrPrintDialogForm::TzrPrintDialogForm(TComponent* AOwner) : TForm(AOwner) {
  SetCaption("Drucken");
  Position = TFormPosition::MainFormCenter;
  BuildLayout();
  ApplyPalette(GPaletteSet ? GPalette : DockLightPalette());
  // Runs for the buttons and for other ways of closing alike. The form is freed only after the
  // handler, so FormClose can still read the controls.
  OnClose = [this](TCommonCustomForm*, TCloseAction& AAction) {
    AAction = TCloseAction::caFree;
    FormClose();
  };
}

// Advances AY past the band and its gap, 32 in all, so the caller can place the next row there
// directly.
void TzrPrintDialogForm::AddSection(const std::string& ACaption, float& AY) {
  auto* band = new TRectangle(this);
  band->SetParent(Content);
  band->SetBounds(0, AY, kWidth, 24);
  band->Stroke.Kind = bkNone;
  auto* l = new TLabel(this);
  l->SetParent(band);
  l->SetBounds(16, 0, kWidth - 16, 24);
  l->SetText(ACaption);
  l->Font().Style = fsBold;
  // A setting still listed in StyledSettings comes from the style; without removing it the bold
  // font would be overridden.
  l->StyledSettings &= static_cast<TStyledSettings>(~ssStyle);
  l->FontChanged();
  // ApplyPalette finds the band through this list, and the caption as the band's child.
  FSections.push_back(band);
  AY += 24 + 8;
}

// Leaves AY alone; the caller moves on. A combo box is 294 wide and so ends at 464, which keeps
// the same margin of 16 on the right as on the left.
void TzrPrintDialogForm::PlaceRow(TLabel* ALabel, TControl* AControl, float AY) {
  ALabel->SetParent(Content);
  ALabel->SetBounds(16, AY + 3, 150, 20);
  AControl->SetParent(Content);
  AControl->SetBounds(170, AY, dynamic_cast<TComboBox*>(AControl) ? 294 : 90, 24);
}

// Stacks the rows with a running y inside Content and derives the form's height from it at the
// end, so a new row only has to advance y. The form owns all the controls.
void TzrPrintDialogForm::BuildLayout() {
  SetClientWidth(static_cast<int32_t>(kWidth));
  Root = new TRectangle(this);
  Root->SetParent(this);
  Root->SetAlign(TAlignLayout::Contents);
  Root->Stroke.Kind = bkNone;
  Header = new TRectangle(this);
  Header->SetParent(Root);
  Header->SetAlign(TAlignLayout::Top);
  Header->SetHeight(kHeaderHeight);
  Header->Stroke.Kind = bkNone;
  FTitle = new TLabel(this);
  FTitle->SetParent(Header);
  FTitle->SetAlign(TAlignLayout::Client);
  FTitle->SetMargins({16, 0, 0, 0});
  FTitle->SetText("Drucken");
  FTitle->Font().Size = 15;
  FTitle->Font().Style = fsBold;
  FTitle->StyledSettings &= static_cast<TStyledSettings>(~(ssSize | ssStyle));
  FTitle->FontChanged();
  FHeaderLine = new TRectangle(this);
  FHeaderLine->SetParent(Header);
  FHeaderLine->SetAlign(TAlignLayout::Bottom);
  FHeaderLine->SetHeight(2);
  FHeaderLine->Stroke.Kind = bkNone;
  ButtonBar = new TLayout(this);
  ButtonBar->SetParent(Root);
  ButtonBar->SetAlign(TAlignLayout::Bottom);
  ButtonBar->SetHeight(kButtonBarHeight);
  ButtonBar->SetPadding({0, 12, 16, 12});
  FButtonLine = new TRectangle(this);
  FButtonLine->SetParent(ButtonBar);
  FButtonLine->SetBounds(0, 0, kWidth, 1);
  FButtonLine->Stroke.Kind = bkNone;
  btnCancel = new TButton(this);
  btnCancel->SetParent(ButtonBar);
  btnCancel->SetAlign(TAlignLayout::Right);
  btnCancel->SetWidth(96);
  btnCancel->SetText("Abbrechen");
  btnCancel->Cancel = true;
  btnCancel->OnClick = [this](TControl*) { btnCancelClick(); };
  btnOk = new TButton(this);
  btnOk->SetParent(ButtonBar);
  btnOk->SetAlign(TAlignLayout::Right);
  btnOk->SetWidth(96);
  btnOk->SetMargins({0, 0, 8, 0});
  btnOk->SetText("Drucken");
  btnOk->Default = true;
  btnOk->OnClick = [this](TControl*) { btnOkClick(); };
  Content = new TLayout(this);
  Content->SetParent(Root);
  Content->SetAlign(TAlignLayout::Client);

  // Row labels are collected so that ApplyPalette can colour them; a label created without this
  // helper needs its own handling there.
  auto label = [this](const char* AText) {
    auto* l = new TLabel(this);
    l->SetText(AText);
    FLabels.push_back(l);
    return l;
  };
  auto combo = [this] {
    auto* c = new TComboBox(this);
    return c;
  };
  float y = 12;
  AddSection("Drucker", y);
  cbPrinter = combo();
  PlaceRow(label("Drucker:"), cbPrinter, y);
  cbPrinter->OnChange = [this](TControl*) {
    // LoadPrinters replaces the items and the selection under this flag and then calls
    // PrinterChanged itself. Without the flag, the half-filled list would be written back into
    // FInitial.
    if (!FLoading) cbPrinterChange();
  };
  y += 32 + 6;
  AddSection("Papier", y);
  cbSourceFirst = combo();
  PlaceRow(label("Fach erstes Blatt:"), cbSourceFirst, y);
  y += 32;
  cbSourceOther = combo();
  PlaceRow(label("Fach Folgeblätter:"), cbSourceOther, y);
  y += 32;
  cbDuplex = combo();
  PlaceRow(label("Duplex:"), cbDuplex, y);
  y += 32 + 6;
  AddSection("Umfang", y);
  sbCopies = new TSpinBox(this);
  sbCopies->SetRange(1, 999);
  sbCopies->SetValue(1);
  PlaceRow(label("Kopien:"), sbCopies, y);
  chkCollate = new TCheckBox(this);
  chkCollate->SetParent(Content);
  chkCollate->SetBounds(274, y + 2, 180, 20);
  chkCollate->SetText("Sortiert");
  y += 32;
  TLabel* range = label("Seiten:");
  range->SetParent(Content);
  range->SetBounds(16, y + 3, 150, 20);
  // The two range buttons sit in a group of their own.
  auto* group = new TLayout(this);
  group->SetParent(Content);
  group->SetBounds(170, y + 2, 114, 20);
  rbAll = new TRadioButton(this);
  rbAll->SetParent(group);
  rbAll->SetBounds(0, 0, 60, 20);
  rbAll->SetText("Alle");
  rbPages = new TRadioButton(this);
  rbPages->SetParent(group);
  rbPages->SetBounds(62, 0, 52, 20);
  rbPages->SetText("von");
  // Checked before the handlers are attached, because RangeChange uses sbFrom and sbTo, which do
  // not exist yet at this point.
  rbAll->SetIsChecked(true);
  // The two handlers keep the buttons exclusive by hand. Only a checked button clears the other,
  // so the change this causes does not bounce back.
  rbAll->OnChange = [this](TControl*) {
    if (rbAll->IsChecked()) rbPages->SetIsChecked(false);
    RangeChange();
  };
  rbPages->OnChange = [this](TControl*) {
    if (rbPages->IsChecked()) rbAll->SetIsChecked(false);
    RangeChange();
  };
  sbFrom = new TSpinBox(this);
  sbFrom->SetParent(Content);
  sbFrom->SetBounds(284, y, 70, 24);
  // Holds a single page until Setup knows the real page count.
  sbFrom->SetRange(1, 1);
  sbFrom->SetValue(1);
  TLabel* to = label("bis");
  to->SetParent(Content);
  to->SetBounds(360, y + 3, 26, 20);
  sbTo = new TSpinBox(this);
  sbTo->SetParent(Content);
  sbTo->SetBounds(388, y, 70, 24);
  sbTo->SetRange(1, 1);
  sbTo->SetValue(1);
  y += 32 + 6;
  AddSection("Optionen", y);
  chkMonochrome = new TCheckBox(this);
  chkMonochrome->SetParent(Content);
  chkMonochrome->SetBounds(170, y, 290, 20);
  chkMonochrome->SetText("Graustufen");
  y += 26;
  chkStoreDefaults = new TCheckBox(this);
  chkStoreDefaults->SetParent(Content);
  chkStoreDefaults->SetBounds(170, y, 290, 20);
  chkStoreDefaults->SetText("Als Vorgabe im Bericht speichern");
  y += 30;
  lblInfo = new TLabel(this);
  lblInfo->SetParent(Content);
  lblInfo->SetBounds(16, y, 448, 20);
  y += 28;
  // With the rows above, y ends at 434, which gives a height of 44 + 434 + 52 = 530.
  SetClientHeight(static_cast<int32_t>(std::lround(kHeaderHeight + y + kButtonBarHeight)));
}

// Can be applied again to an open dialog, as it only sets colours and repaints. Font colours first
// have to be taken out of the styled settings to have an effect.
void TzrPrintDialogForm::ApplyPalette(const TzefDockPalette& APalette) {
  Fill.Kind = bkSolid;
  Fill.Color = APalette.Content;
  Root->Fill.Color = APalette.Content;
  Header->Fill.Color = APalette.Header;
  FHeaderLine->Fill.Color = APalette.Accent;
  FTitle->StyledSettings &= static_cast<TStyledSettings>(~ssFontColor);
  FTitle->SetFontColor(APalette.Text);
  FButtonLine->Fill.Color = APalette.Line;
  for (TRectangle* band : FSections) {
    band->Fill.Color = DockBlendColor(APalette.Content, APalette.Accent, 0.1f);
    for (int32_t i = 0; i < band->ChildrenCount(); ++i)
      if (auto* l = dynamic_cast<TLabel*>(band->Children(i))) {
        l->StyledSettings &= static_cast<TStyledSettings>(~ssFontColor);
        l->SetFontColor(APalette.Text);
      }
  }
  auto text = [&](TTextControl* c, TAlphaColor AColor) {
    c->StyledSettings &= static_cast<TStyledSettings>(~ssFontColor);
    c->SetFontColor(AColor);
  };
  for (TLabel* l : FLabels) text(l, APalette.Text);
  for (TTextControl* c : std::initializer_list<TTextControl*>{chkCollate, rbAll, rbPages, chkMonochrome, chkStoreDefaults})
    text(c, APalette.Text);
  for (TSpinBox* b : {sbCopies, sbFrom, sbTo}) {
    b->StyledSettings &= static_cast<TStyledSettings>(~ssFontColor);
    b->SetFontColor(APalette.Text);
  }
  text(lblInfo, APalette.TextMuted);
  Invalidate();
}

void TzrPrintDialogForm::Setup(const TzrPrintBackendRef& ABackend, const TzrPrintSettings& ASettings,
                               int32_t APageCount) {
  FBackend = ABackend;
  FInitial = ASettings;
  // The row index is cast to and from TzrDuplex, so the order of these texts must follow the
  // enum's values.
  cbDuplex->SetItems({"Einseitig", "Beidseitig, lange Kante", "Beidseitig, kurze Kante"});
  cbDuplex->SetItemIndex(0);
  sbCopies->SetRange(1, 999);
  sbCopies->SetValue(std::max(1, ASettings.Copies));
  chkCollate->SetIsChecked(ASettings.Collate);
  chkMonochrome->SetIsChecked(ASettings.Monochrome);
  // An empty report still gets the range 1 to 1, which keeps the bounds of the clamps below in
  // order.
  const int32_t n = std::max(1, APageCount);
  sbFrom->SetRange(1, n);
  sbTo->SetRange(1, n);
  // A missing start means page 1 and a missing end the last page. With ten pages, a start of 3 and
  // an end of 0 show 3 to 10, and an end of 12 is cut to 10.
  sbFrom->SetValue(std::clamp(ASettings.FromPage < 1 ? 1 : ASettings.FromPage, 1, n));
  sbTo->SetValue(std::clamp(ASettings.ToPage < 1 ? n : ASettings.ToPage, 1, n));
  // Either bound being set selects the page range; with neither, all pages are printed.
  const bool pages = ASettings.FromPage > 0 || ASettings.ToPage >= 1;
  rbPages->SetIsChecked(pages);
  rbAll->SetIsChecked(!pages);
  // Called directly so that the spin boxes fit the buttons even if neither changed its state.
  RangeChange();
  // Comes last because it reads FBackend and FInitial, which have to be in place by then.
  LoadPrinters();
}

// The combo rows run parallel to FPrinters. Their text may carry the "(Standard)" suffix, so a
// printer is found by row index and never by the displayed text.
void TzrPrintDialogForm::LoadPrinters() {
  FPrinters = FBackend->Printers();
  FLoading = true;
  std::vector<std::string> names;
  for (const auto& p : FPrinters) names.push_back(p.IsDefault ? p.Name + " (Standard)" : p.Name);
  cbPrinter->SetItems(names);
  const std::string wanted = FInitial.PrinterName.empty() ? FBackend->DefaultPrinter() : FInitial.PrinterName;
  // Falls back to the first printer when the wanted one is not in the list, and to no selection
  // when the list is empty.
  int32_t index = FPrinters.empty() ? -1 : 0;
  for (size_t i = 0; i < FPrinters.size(); ++i)
    if (SameAscii(FPrinters[i].Name, wanted)) index = static_cast<int32_t>(i);
  cbPrinter->SetItemIndex(index);
  FLoading = false;
  // Fills the dependent controls once, now that the list and the selection are final.
  PrinterChanged();
}

// Refills trays, duplex and grey choice from FInitial, not from what the controls show. A caller
// that wants to keep the user's choices has to store them in FInitial first.
void TzrPrintDialogForm::PrinterChanged() {
  // Reset first, so that without a selected printer no data of the previous one lingers.
  FInfo = TzrPrinterInfo();
  lblInfo->SetText("");
  const int32_t p = cbPrinter->ItemIndex();
  const bool selected = p >= 0 && p < static_cast<int32_t>(FPrinters.size());
  if (!selected) {
    lblInfo->SetText("Kein Drucker gefunden.");
  } else {
    FInfo = FBackend->PrinterInfo(FPrinters[static_cast<size_t>(p)].Name);
    lblInfo->SetText(FBackend->Name() + " · " + std::to_string(FInfo.Sources.size()) + " Papierfächer");
  }
  FFirstValues = FillSources(cbSourceFirst, FInitial.SourceFirst, "Automatisch (Druckereinstellung)");
  FOtherValues = FillSources(cbSourceOther, FInitial.SourceOther, "Wie erstes Blatt");
  cbDuplex->SetEnabled(FInfo.SupportsDuplex);
  cbDuplex->SetItemIndex(FInfo.SupportsDuplex ? static_cast<int32_t>(FInitial.Duplex) : 0);
  chkMonochrome->SetEnabled(FInfo.SupportsColor);
  btnOk->SetEnabled(selected);
}

// Returns the stored value of each row, parallel to the displayed items. Row 0 carries a hint text
// but the value "", which stands for no particular tray.
std::vector<std::string> TzrPrintDialogForm::FillSources(TComboBox* ABox, const std::string& AWanted,
                                                         const std::string& AFirst) {
  std::vector<std::string> items{AFirst}, values{""};
  int32_t index = 0;
  bool found = AWanted.empty();
  for (const auto& s : FInfo.Sources) {
    items.push_back(s.Name);
    values.push_back(s.Name);
    // The wanted tray may be given by name or by id; either way the row's value is the name, which
    // is what Settings later returns.
    if (!AWanted.empty() && (SameAscii(s.Name, AWanted) || SameAscii(s.Id, AWanted))) {
      index = static_cast<int32_t>(items.size()) - 1;
      found = true;
    }
  }
  // A tray this printer lacks gets a row of its own. Wanting "Tray 5" then shows that name with
  // the suffix but still returns "Tray 5", so the setting is not lost by opening the dialog.
  if (!found) {
    items.push_back(AWanted + kMissing);
    values.push_back(AWanted);
    index = static_cast<int32_t>(items.size()) - 1;
  }
  ABox->SetItems(items);
  ABox->SetItemIndex(index);
  return values;
}

std::string TzrPrintDialogForm::SelectedSource(const TComboBox* ABox, const std::vector<std::string>& AValues) const {
  const int32_t i = ABox->ItemIndex();
  return i >= 0 && i < static_cast<int32_t>(AValues.size()) ? AValues[static_cast<size_t>(i)] : std::string();
}

// Compares with the displayed text, so the row of a missing tray matches only with its suffix.
// Without a match the selection stays as it was.
bool TzrPrintDialogForm::SelectSource(bool AFirst, const std::string& AName) {
  TComboBox* box = AFirst ? cbSourceFirst : cbSourceOther;
  const auto& items = box->Items();
  for (size_t i = 0; i < items.size(); ++i)
    if (SameAscii(items[i], AName)) {
      box->SetItemIndex(static_cast<int32_t>(i));
      return true;
    }
  return false;
}

TzrPrintSettings TzrPrintDialogForm::Settings() const {
  // Starting from FInitial carries over settings for which the dialog has no control.
  TzrPrintSettings s = FInitial;
  const int32_t p = cbPrinter->ItemIndex();
  s.PrinterName = p >= 0 && p < static_cast<int32_t>(FPrinters.size()) ? FPrinters[static_cast<size_t>(p)].Name : "";
  s.SourceFirst = SelectedSource(cbSourceFirst, FFirstValues);
  s.SourceOther = SelectedSource(cbSourceOther, FOtherValues);
  // A disabled duplex box or grey check counts as off, whatever it shows, because the selected
  // printer does not offer the choice.
  s.Duplex = cbDuplex->Enabled() && cbDuplex->ItemIndex() >= 0 ? static_cast<TzrDuplex>(cbDuplex->ItemIndex()) : dxNone;
  s.Copies = Rounded(sbCopies);
  s.Collate = chkCollate->IsChecked();
  s.Monochrome = chkMonochrome->IsChecked() && chkMonochrome->Enabled();
  const bool pages = rbPages->IsChecked();
  // Zero in both bounds means all pages, the same convention Setup reads.
  s.FromPage = pages ? Rounded(sbFrom) : 0;
  s.ToPage = pages ? Rounded(sbTo) : 0;
  return s;
}

void TzrPrintDialogForm::cbPrinterChange() {
  const TzrPrintSettings before = FInitial;
  // The tray lists and enabled states still belong to the previous printer here, so this saves the
  // choices made for it; only the printer name is already the new one.
  FInitial = Settings();
  // A choice survives a detour over a printer that lacks the capability.
  if (!cbDuplex->Enabled()) FInitial.Duplex = before.Duplex;
  if (!chkMonochrome->Enabled()) FInitial.Monochrome = before.Monochrome;
  PrinterChanged();
}

void TzrPrintDialogForm::RangeChange() {
  sbFrom->SetEnabled(rbPages->IsChecked());
  sbTo->SetEnabled(rbPages->IsChecked());
}

void TzrPrintDialogForm::btnOkClick() {
  // The order of the bounds matters only when the range is chosen. The dialog stays open with the
  // message, and no callback is made.
  if (rbPages->IsChecked() && sbFrom->Value() > sbTo->Value()) {
    lblInfo->SetText("Seitenbereich: \"von\" ist größer als \"bis\".");
    return;
  }
  // Has to be set before Close, whose handler passes it to the callback.
  FAccepted = true;
  Close();
}

void TzrPrintDialogForm::btnCancelClick() {
  FAccepted = false;
  Close();
}

void TzrPrintDialogForm::FormClose() {
  // The callback is taken out of the field before it runs, so it is called at most once even if
  // closing is triggered again from inside it.
  TDoneCallback done = std::move(FOnDone);
  FOnDone = nullptr;
  // The settings are passed on after a cancel as well, so the receiver has to look at the first
  // argument before using them.
  if (done) done(FAccepted, Settings(), chkStoreDefaults->IsChecked());
}
