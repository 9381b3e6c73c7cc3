// The output preview panel.
#include <cmath>

#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.PageView.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/window/zefPDFApp.Panels.h"
#include "app/window/zefPDFApp.PanelsSupport.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/prepress/zefPdf.Prepress.h"
#include "pdf/render/zefPdf.Render.Skia.h"
#include "platform/fmx/zefFmx.CheckListBox.h"
#include "platform/fmx/zefFmx.StdCtrls.h"
#include "platform/fmx/zefFmx.WrapLabel.h"
#include "platform/os/zefOs.Locale.h"

namespace {

// The inks the preview renders: the first kZpMaxPreviewPlates of the document's.
std::vector<TpdfInk> ShownInks(TzpDocument* ADoc, size_t& AAll) {
  // ADoc must be non-null and hold a PDF; RefreshContent and Measure both check that before
  // calling. AAll takes the count before the cut, so AAll minus the size of the result is the
  // number of inks left out and cannot go below zero.
  std::vector<TpdfInk> inks = PdfCollectInks(ADoc->Pdf());
  AAll = inks.size();
  if (inks.size() > static_cast<size_t>(kZpMaxPreviewPlates)) inks.resize(kZpMaxPreviewPlates);
  return inks;
}

}  // namespace

TzpPreviewPanel::TzpPreviewPanel(TComponent* AOwner, TzpHost* AHost) : TzpPanel(AOwner, AHost) {
  AddCommandButton("shield_checkmark", ZpTr("Preflight"), "prepress.preflight");
  const auto box = [this](TControl* AParent, const std::string& AText, TBounds AMargins, float AHeight) {
    auto* c = new TCheckBox(this);
    c->SetParent(AParent);
    c->SetText(AText);
    c->SetMargins(AMargins);
    c->SetHeight(AHeight);
    StackTop(c);
    c->OnChange = [this, c](TControl*) { SwitchChanged(c); };
    return c;
  };
  FOn = box(this, ZpTr("Ausgabevorschau anzeigen"), {8, 6, 8, 2}, 24);
  FOverprint = box(this, ZpTr("Überdrucken simulieren"), {8, 2, 8, 2}, 24);
  FOverprint->SetIsChecked(true);
  auto* caption = new TLabel(this);
  caption->SetParent(this);
  caption->SetText(ZpTr("Druckfarben"));
  caption->SetMargins({8, 4, 8, 0});
  caption->SetHeight(20);
  StackTop(caption);

  // Bottom, from the bottom edge up: the measurement text, then the limit group.
  FInfo = new TWrapLabel(this);
  FInfo->SetParent(this);
  FInfo->SetMargins({8, 2, 8, 2});
  FInfo->SetHeight(110);
  FInfo->SetVertTextAlign(taLeading);
  FInfo->SetAlign(TAlignLayout::Bottom);
  auto* group = new TLayout(this);
  group->SetParent(this);
  group->SetHeight(96);
  // The Y values only order the bottom-aligned parts: FMore at -2 ends up above this group at -1,
  // and the group above FInfo, which keeps its default position.
  group->SetPosition(0, -1);
  group->SetAlign(TAlignLayout::Bottom);
  FLimitOn = box(group, ZpTr("Gesamtfarbauftrag markieren über (%)"), {8, 4, 8, 2}, 22);
  // Replaces the SwitchChanged handler that box installed, because the limit depends on the tick
  // and the edit's text together.
  FLimitOn->OnChange = [this](TControl*) { LimitChanged(); };
  FLimit = new TEdit(this);
  FLimit->SetParent(group);
  FLimit->SetMargins({28, 2, 8, 2});
  FLimit->SetHeight(24);
  // Set before OnChange is assigned, so the starting text does not reach the document through
  // LimitChanged.
  FLimit->SetText("300");
  StackTop(FLimit);
  FLimit->OnChange = [this](TControl*) { LimitChanged(); };
  auto* measure = new TButton(this);
  measure->SetParent(group);
  measure->SetText(ZpTr("Farbauftrag messen"));
  measure->SetMargins({8, 4, 8, 2});
  measure->SetHeight(26);
  StackTop(measure);
  measure->OnClick = [this](TControl*) {
    // A page that cannot be measured keeps the previous result in place.
    try {
      Measure();
    } catch (const std::exception& e) {
      if (FHost) FHost->ShowError(e.what());
    }
  };
  // Inks beyond what the preview renders are named as a count below the list.
  FMore = new TLabel(this);
  FMore->SetParent(this);
  FMore->SetMargins({8, 0, 8, 2});
  FMore->SetHeight(20);
  FMore->SetPosition(0, -2);
  FMore->SetAlign(TAlignLayout::Bottom);
  FMore->SetVisible(false);

  FList = new TCheckListBox(this);
  FList->SetParent(this);
  FList->SetAlign(TAlignLayout::Client);
  FList->SetMargins({8, 0, 8, 2});
  FList->SetShowCheckboxes(true);
  FList->OnChangeCheck = [this](TCheckListBox*, int32_t AIndex) { TickChanged(AIndex); };
  ApplyTheme(FPalette);
  RefreshContent();
}

TzpPreviewPanel::~TzpPreviewPanel() = default;

void TzpPreviewPanel::ApplyTheme(const TzpPalette& P) {
  TzpPanel::ApplyTheme(P);
  if (FList) zef::app::StyleList(*FList, P);
  if (FInfo) FInfo->SetFontColor(P.Text);
  if (FMore) FMore->SetFontColor(P.TextGedaempft);
}

// Translates the four process ink names by exact match and returns any other name, such as a spot
// ink's, unchanged. The result is for display; document calls need the raw name.
std::string TzpPreviewPanel::InkDisplayName(const std::string& AInk) {
  if (AInk == "Cyan") return ZpTr("Cyan");
  if (AInk == "Magenta") return ZpTr("Magenta");
  if (AInk == "Yellow") return ZpTr("Gelb (Yellow)");
  if (AInk == "Black") return ZpTr("Schwarz (Black)");
  return AInk;
}

// Accepts a decimal comma or point, so "280,5" gives 280.5. Text that is no finite number gives 0,
// which LimitChanged passes on just as it does for an unticked box, that is, as no limit.
double TzpPreviewPanel::ReadLimit(const std::string& AText) {
  std::string t = AText;
  for (char& c : t)
    if (c == ',') c = '.';
  double v = 0;
  if (!TryStrToFloat(Trim(t), v) || !std::isfinite(v)) return 0;
  return v;
}

std::string TzpPreviewPanel::InfoText() const { return FInfo->Text(); }

// RefreshContent hides the label without clearing its text, so the visibility decides whether the
// text still counts.
std::string TzpPreviewPanel::MoreText() const { return FMore->Visible() ? FMore->Text() : std::string(); }

// Brings the panel in line with the active document. It returns at once while FChanging is set, so
// a refresh triggered by one of the panel's own setters cannot rebuild the list in the middle of
// that change.
void TzpPreviewPanel::RefreshContent() {
  if (FChanging) return;
  TzpDocument* doc = FHost ? FHost->ActiveDocument() : nullptr;
  if (doc && !doc->Pdf()) doc = nullptr;
  size_t all = 0;
  const std::vector<TpdfInk> inks = doc ? ShownInks(doc, all) : std::vector<TpdfInk>{};
  // The change handlers return early while FBuilding is set; without it, the ticks copied from the
  // document here would be written back to it.
  FBuilding = true;
  // Dereferences doc, so it may run only where doc is known to be non-null; same being true
  // implies that. An ink limit of 0 shows as an unticked box.
  const auto states = [&] {
    FOn->SetIsChecked(doc->Preview());
    FOverprint->SetIsChecked(doc->Overprint());
    FLimitOn->SetIsChecked(doc->InkLimit() > 0);
  };
  // The rows are kept when they name the same inks in the same order, and then only their ticks
  // are updated. An empty list fails the test and takes the rebuilding branch, which also handles
  // the case without a document.
  bool same = doc && FList->Count() > 0 && static_cast<size_t>(FList->Count()) == inks.size();
  for (size_t i = 0; same && i < inks.size(); ++i) same = FList->Items(static_cast<int32_t>(i)).TagString == inks[i].Name;
  if (same) {
    FOn->SetEnabled(true);
    FOverprint->SetEnabled(true);
    states();
    for (int32_t i = 0; i < FList->Count(); ++i) FList->Items(i).IsChecked = doc->InkVisible(FList->Items(i).TagString);
    FList->Repaint();
  } else {
    FList->BeginUpdate();
    FList->Clear();
    FOn->SetEnabled(doc != nullptr);
    FOverprint->SetEnabled(doc != nullptr);
    if (doc) {
      states();
      for (const TpdfInk& ink : inks) {
        TCheckListBoxItem& item = FList->Items(FList->Add(InkDisplayName(ink.Name)));
        // The raw name is kept beside the translated caption because InkVisible, SetInkVisible and
        // the comparison above work with it.
        item.TagString = ink.Name;
        item.IsChecked = doc->InkVisible(ink.Name);
      }
    } else {
      FOn->SetIsChecked(false);
    }
    FList->EndUpdate();
  }
  // Both counts are 0 without a document, so the label is hidden then too.
  const size_t more = all - inks.size();
  FMore->SetVisible(more > 0);
  if (more > 0)
    FMore->SetText(ZpTrFmt("%d weitere Druckfarben werden nicht angezeigt.", {static_cast<int32_t>(more)}));
  FBuilding = false;
}

// Called after a setter has returned, so the version noted is the one the document has once the
// panel's change is in. When a setter throws, nothing is recorded.
void TzpPreviewPanel::Wrote(TzpDocument* ADoc) {
  FShownDoc = ADoc;
  FShownVersion = ADoc->Version();
}

// Writes the one switch that changed to the document. FLimitOn is turned away here because
// LimitChanged deals with it.
void TzpPreviewPanel::SwitchChanged(TCheckBox* ABox) {
  TzpDocument* doc = FHost ? FHost->ActiveDocument() : nullptr;
  if (FBuilding || !doc || ABox == FLimitOn) return;
  FChanging = true;
  try {
    if (ABox == FOn) doc->SetPreview(FOn->IsChecked());
    if (ABox == FOverprint) doc->SetOverprint(FOverprint->IsChecked());
  } catch (...) {
    // The flag must come down on failure as well, or RefreshContent would return early from then
    // on.
    FChanging = false;
    throw;
  }
  FChanging = false;
  Wrote(doc);
}

void TzpPreviewPanel::TickChanged(int32_t AIndex) {
  TzpDocument* doc = FHost ? FHost->ActiveDocument() : nullptr;
  if (FBuilding || !doc || AIndex < 0 || AIndex >= FList->Count()) return;
  const TCheckListBoxItem& item = FList->Items(AIndex);
  // item refers into the list, and a refresh during SetInkVisible could clear that list. FChanging
  // holds such a refresh off while the reference is in use.
  FChanging = true;
  try {
    doc->SetInkVisible(item.TagString, item.IsChecked);
  } catch (...) {
    FChanging = false;
    throw;
  }
  FChanging = false;
  Wrote(doc);
}

// Serves both the tick and the edit. A ticked box with unreadable text sends 0, so the next
// refresh that reads the document unticks it.
void TzpPreviewPanel::LimitChanged() {
  TzpDocument* doc = FHost ? FHost->ActiveDocument() : nullptr;
  if (FBuilding || !doc) return;
  FChanging = true;
  try {
    doc->SetInkLimit(FLimitOn->IsChecked() ? ReadLimit(FLimit->Text()) : 0);
  } catch (...) {
    FChanging = false;
    throw;
  }
  FChanging = false;
  Wrote(doc);
}

// Measures the current page of the active view, or the first page when there is no view, and
// writes the result as text. FInfo is set last, so an exception on the way leaves the earlier text
// standing.
void TzpPreviewPanel::Measure() {
  TzpDocument* doc = FHost ? FHost->ActiveDocument() : nullptr;
  if (!doc || !doc->Pdf()) return;
  const TzpPageView* view = FHost->ActiveView();
  const int32_t page = view ? view->CurrentPage() : 0;
  std::string t = FLimit->Text();
  for (char& c : t)
    if (c == ',') c = '.';
  double limit = 0;
  // Unreadable text falls back to 300 here, unlike ReadLimit's 0, because the measurement needs a
  // threshold even when marking is off.
  if (!TryStrToFloat(Trim(t), limit) || !std::isfinite(limit)) limit = 300;
  // Only the inks the preview renders are measured, so thousands of spot inks cost no
  // thousands of renders here either; an ink beyond them gets no plate and is left out.
  size_t all = 0;
  const std::vector<TpdfInk> shown = ShownInks(doc, all);
  const TpdfPlateRaster plates = PdfSkiaPlateRaster(doc->Pdf(), {});
  int32_t rendered = 0;
  const TpdfPlateRaster capped = [&](int32_t APage, const std::string& AInk, bool ASpots, int32_t& AWidth,
                                     int32_t& AHeight, double ADpi) -> TBytes {
    AWidth = AHeight = 0;
    // Counts calls, not distinct inks. Past the cap the caller gets an empty plate of 0 by 0, with
    // the sizes already reset above.
    if (rendered >= kZpMaxPreviewPlates) return {};
    ++rendered;
    return plates(APage, AInk, ASpots, AWidth, AHeight, ADpi);
  };
  const TpdfInkCoverage c = PdfInkCoverage(doc->Pdf(), page, capped, 50, limit);
  const TFormatSettings fs = OsFormatSettings();
  // Pages count from 0 internally and from 1 in the text; the total is rounded to a whole percent,
  // so 287.6 is shown as 288.
  std::string text = ZpTrFmt("Seite %d: Gesamtfarbauftrag höchstens %d %%",
                             {page + 1, static_cast<int32_t>(std::lround(c.MaxTotal))});
  if (c.OverLimit > 0) text += ZpTrFmt(", %s %% der Fläche über der Grenze", {FormatFloat("0.#", c.OverLimit, fs)});
  text += ".";
  // The second bound keeps inks past the preview's cap out of the text, since they received no
  // plate.
  for (size_t k = 0; k < c.Inks.size() && k < shown.size(); ++k)
    text += "\n" + InkDisplayName(c.Inks[k]) + ": " + FormatFloat("0.#", c.Average[k], fs) + " %";
  FInfo->SetText(text);
}
