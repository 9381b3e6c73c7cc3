// The two rows of controls around the page views: the search bar under the ribbon (search box,
// hit buttons, page box, zoom box) and the display-size area at the right of the status bar,
// which scales the whole window content between 50 % and 150 %. Also the small handlers of
// those controls, the ribbon's help and about entries and the list of used glyph names.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.PageView.h"
#include "app/services/zefPDFApp.About.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Settings.h"
#include "app/services/zefPDFApp.Theme.h"
#include "app/window/zefPDFApp.Main.h"
#include "app/window/zefPDFApp.Panels.h"
#include "pdf/core/zefPdf.Document.h"
#include "platform/fmx/zefFmx.Clock.h"
#include "platform/fmx/zefFmx.ExtCtrls.h"
#include "platform/fmx/zefFmx.PaintBox.h"
#include "platform/fmx/zefFmx.ScaledLayout.h"
#include "platform/fmx/zefFmx.StdCtrls.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "ui/ribbon/zefRibbon.Ribbon.h"
#include "ui/ribbon/zefRibbon.StatusBar.h"
#include "ui/ribbon/zefRibbon.WindowSupport.h"
#include "ui/ribbon/zefRibbon.Styler.h"
#include "ui/toolbar/zefToolBar.Bar.h"

// The content layout of the window: laid out at its size divided by the display scale and
// drawn enlarged by it.
class TzpScaledLayout : public TScaledLayout {
 public:
  using TScaledLayout::TScaledLayout;
  const char* ClassName() const override { return "TzpScaledLayout"; }
  float DisplayScale() const { return FDisplayScale; }
  // Just stores the factor. The content keeps its old scale until the next Realign, so ApplyUiZoom
  // calls Realign after this.
  void SetDisplayScale(float AValue) { FDisplayScale = AValue; }
  // Compares the stored scale with the factor in effect. If they differ, SetFactor takes over and
  // the method returns; once they match, the base class does the normal layout. A scale of zero or
  // less is not handed on.
  void Realign() override {
    // A new factor places the layout again in its parent, which realigns the content.
    if (FDisplayScale > 0 && FDisplayScale != Factor()) return SetFactor(FDisplayScale);
    TScaledLayout::Realign();
  }

 private:
  float FDisplayScale = 1;
};

namespace {
// Limits in percent for the track bar, the stored setting and the factor, so the content is scaled
// between 0.5 and 1.5.
constexpr int32_t kMinDisplay = 50, kMaxDisplay = 150;

// The label, the stored setting and the scale factor are all derived from this rounded value, so
// they agree even when the track bar rests between two whole numbers.
int32_t RoundedValue(const TTrackBar* ATrack) { return static_cast<int32_t>(std::lround(ATrack->Value())); }

// Writes a space before the sign, "100 %". The zoom box entries have none, so the two forms must
// not be compared with each other.
std::string Percent(int32_t AValue) { return Format("%d %%", {AValue}); }

// The fixed entries of the zoom box.
std::vector<std::string> ZoomEntries() {
  // The order and the spelling matter: UpdateBarBoxes selects the two fit modes by index 0 and 1
  // and looks a percentage up as digits followed directly by "%".
  return {ZpTr("Seitenbreite"), ZpTr("Ganze Seite"), "50%", "75%", "100%", "125%", "150%", "200%", "300%", "400%"};
}

// One list for the whole process, created on first use and filled by NoteGlyphName in the order in
// which names first appear.
std::vector<std::string>& GlyphNames() {
  static std::vector<std::string> names;
  return names;
}

// Controls whose update was begun but not yet ended. The pointers are not owned, so a control
// listed here has to live until EndControlLoading has run.
std::vector<TControl*>& LoadingControls() {
  static std::vector<TControl*> controls;
  return controls;
}

// A button's TagString has the form "command|glyph": "search.prev|arrow_previous" yields
// "search.prev". Without a bar, find returns npos and the whole tag is the command.
std::string TagCommand(const std::string& ATag) { return ATag.substr(0, ATag.find('|')); }

std::string TagGlyph(const std::string& ATag) {
  const size_t bar = ATag.find('|');
  return bar == std::string::npos ? std::string() : ATag.substr(bar + 1);
}
}  // namespace

TScaledLayout* TzpMainForm::ScaleLayout() const { return FScale; }
TFmxObject* TzpMainForm::ContentHost() const { return FScale; }

// Has to run before BuildSearchBar, which places its line and its tool bar inside this layout.
void TzpMainForm::CreateScaleLayout() {
  FScale = new TzpScaledLayout(this);
  FScale->SetParent(this);
  FScale->SetAlign(TAlignLayout::Client);
}

// --- Glyph names and the loading state of new controls ---

void TzpMainForm::NoteGlyphName(const std::string& AName) {
  if (AName.empty()) return;
  auto& names = GlyphNames();
  if (std::find(names.begin(), names.end(), AName) == names.end()) names.push_back(AName);
}

std::vector<std::string> TzpMainForm::UsedGlyphNames() { return GlyphNames(); }

// Every control entered here gets one matching FmxEndUpdate from EndControlLoading. A control
// passed twice is listed twice, so its begin and end calls stay balanced.
void TzpMainForm::BeginControlLoading(TControl* AControl) {
  if (!AControl) return;
  FmxBeginUpdate(*AControl);
  LoadingControls().push_back(AControl);
}

void TzpMainForm::EndControlLoading() {
  // Taken out of the list first: a control's realignment may start building again.
  std::vector<TControl*> controls;
  // The shared list is empty from here on. A control begun during the loop below lands in that new
  // list and waits for the next EndControlLoading.
  controls.swap(LoadingControls());
  // Runs backwards, so the control begun last is released first and those begun before it follow.
  for (auto it = controls.rbegin(); it != controls.rend(); ++it) FmxEndUpdate(**it);
}

// --- Display-size area ---

TSpeedButton* TzpMainForm::MakeZoomStepButton(float ALeft, int32_t AStep) {
  auto* b = new TSpeedButton(this);
  b->SetParent(FZoomPanel);
  b->SetBounds(ALeft, 0, 24, 24);
  // ZoomStepClick reads the sign of the tag to tell the two buttons apart; the size of the step is
  // fixed there.
  b->Tag = AStep;
  // The signs are drawn from rectangles: a flat 9 by 1.5 bar is the minus, and an upright bar
  // crossing it at the centre makes the plus.
  MakeZoomBar(b, 9, 1.5f);
  if (AStep > 0) MakeZoomBar(b, 1.5f, 9);
  b->SetHint(AStep < 0 ? ZpTr("Anzeige verkleinern") : ZpTr("Anzeige vergrößern"));
  b->SetShowHint(true);
  b->OnClick = [this](TControl* ASender) { Guarded([&] { ZoomStepClick(ASender); }); };
  return b;
}

void TzpMainForm::MakeZoomBar(TSpeedButton* AButton, float AWidth, float AHeight) {
  auto* r = new TRectangle(this);
  r->Stroke.Kind = bkNone;
  // The bar lies on top of the button, so without this it would catch clicks meant for the button.
  r->SetHitTest(false);
  r->SetParent(AButton);
  // Centres the bar in the 24 by 24 button: a width of 9 gives a left edge of 7.5, a height of 1.5
  // a top edge of 11.25.
  r->SetBounds((24 - AWidth) / 2, (24 - AHeight) / 2, AWidth, AHeight);
  // Remembered so that ColorZoomBars can recolour the signs when it is called again.
  FZoomBars.push_back(r);
}

// Needs the status bar as parent. Across the 300 wide panel the minus button takes 0 to 24, the
// track bar 32 to 184, the plus button 192 to 216 and the label 224 to 280; changing one width
// means moving its neighbours.
void TzpMainForm::BuildZoomControl() {
  FZoomPanel = new TRectangle(this);
  FZoomPanel->Fill.Kind = bkNone;
  FZoomPanel->Stroke.Kind = bkNone;
  FZoomPanel->SetWidth(300);
  FZoomPanel->SetMargins({0, 0, 20, 0});
  FZoomPanel->SetParent(FStatusBar);
  FZoomPanel->SetAlign(TAlignLayout::Right);
  FZoomPanel->OnResize = [this](TControl*) { ZoomPanelResize(); };
  FZoomMinus = MakeZoomStepButton(0, -1);
  FZoomPlus = MakeZoomStepButton(192, 1);

  FZoomTrack = new TTrackBar(this);
  FZoomTrack->SetParent(FZoomPanel);
  FZoomTrack->SetBounds(32, 6, 152, 12);
  // The range and the stored value go in under this flag and before OnChange is attached, because
  // ZoomTrackChange uses the label and the timer, which are created further down.
  FZoomSync = true;
  FZoomTrack->SetRange(kMinDisplay, kMaxDisplay);
  FZoomTrack->SetFrequency(1);
  // A stored value outside the range is pulled to the nearest limit, 200 to 150 for example;
  // without a stored value the display starts at 100.
  FZoomTrack->SetValue(static_cast<float>(std::clamp(ZpSettings().GetInt("ui.anzeige", 100), kMinDisplay, kMaxDisplay)));
  FZoomSync = false;
  FZoomTrack->SetHint(ZpTr("Anzeigegröße"));
  FZoomTrack->SetShowHint(true);
  FZoomTrack->OnChange = [this](TControl*) { Guarded([this] { ZoomTrackChange(); }); };
  FZoomTrack->OnMouseUp = [this](TControl*, TMouseButton, TShiftState, float, float) {
    Guarded([this] { ZoomTrackMouseUp(); });
  };

  FZoomLabel = new TLabel(this);
  FZoomLabel->SetParent(FZoomPanel);
  FZoomLabel->SetBounds(224, 0, 56, 24);
  FZoomLabel->SetHorzTextAlign(taCenter);
  FZoomLabel->SetVertTextAlign(taCenter);
  // Family, size and style follow the style; the colour is the area's own.
  FZoomLabel->StyledSettings &= static_cast<TStyledSettings>(~ssFontColor);
  FZoomLabel->SetText(Percent(RoundedValue(FZoomTrack)));
  // The percentage is read as the page's zoom: the hint says what it sizes.
  FZoomLabel->SetHint(ZpTr("Größe der Oberfläche (Schrift und Bedienelemente), nicht der Seitenzoom"));
  FZoomLabel->SetShowHint(true);
  FZoomLabel->SetHitTest(true);

  // The controls were created at provisional heights; this places them for the panel's present
  // height.
  ZoomPanelResize();
  FZoomTimer = new TClockTimer(this);
  // Starts switched off: ZoomTrackChange arms it, and its tick switches it off again through
  // ZoomTrackMouseUp, so it fires once per pause.
  FZoomTimer->SetEnabled(false);
  FZoomTimer->SetInterval(16);
  FZoomTimer->OnTimer = [this](TClockTimer*) { Guarded([this] { ZoomTimerTick(); }); };
  ColorZoomBars();
}

void TzpMainForm::ColorZoomBars() {
  if (!FZoomLabel || !FStyler) return;
  // Readable on the status bar, whose colour the style may make strong.
  const TAlphaColor c = FStatusBar ? ZefRibbonReadableOn(FStyler->MutedTextColor(), FStatusBar->PaintedBarColor())
                                   : FStyler->MutedTextColor();
  // The signs, the percentage and the track share one colour, so all of them stay legible against
  // the same bar.
  for (TRectangle* r : FZoomBars) {
    r->Fill.Color = c;
    r->Repaint();
  }
  FZoomLabel->SetFontColor(c);
  if (FZoomTrack) {
    FZoomTrack->TrackColor = c;
    FZoomTrack->Repaint();
  }
}

void TzpMainForm::ZoomPanelResize() {
  // OnResize is attached before the buttons, the track bar and the label are created; this check
  // covers a resize that arrives in between.
  if (!FZoomPanel || !FZoomMinus || !FZoomPlus || !FZoomTrack || !FZoomLabel) return;
  // Centres the 24 high controls: a panel height of 30 gives 3. Rounding keeps the position on a
  // whole number when the height difference is odd.
  const float y = std::round((FZoomPanel->Height() - 24) / 2);
  FZoomMinus->SetPosition(FZoomMinus->Left(), y);
  FZoomPlus->SetPosition(FZoomPlus->Left(), y);
  FZoomLabel->SetPosition(FZoomLabel->Left(), y);
  FZoomTrack->SetPosition(FZoomTrack->Left(), y + 3);
}

void TzpMainForm::ShowZoomPercent() {
  if (FZoomLabel && FZoomTrack) FZoomLabel->SetText(Percent(RoundedValue(FZoomTrack)));
}

void TzpMainForm::ZoomStepClick(TControl* ASender) {
  const float v = FZoomTrack->Value();
  // Moves by 5 points and stops at the ends of the range, so 148 goes to 150 and 52 to 50. The new
  // value reaches the layout through the track bar's OnChange and the timer, as these buttons do
  // not call ApplyUiZoom themselves.
  FZoomTrack->SetValue(ASender->Tag < 0 ? std::max(FZoomTrack->Min(), v - 5) : std::min(FZoomTrack->Max(), v + 5));
}

// Only the label and the status text follow at once. Scaling lays out the whole window content, so
// it waits for the timer or the release of the mouse instead of running for every value passed in
// a drag.
void TzpMainForm::ZoomTrackChange() {
  if (FZoomSync) return;
  const int32_t p = RoundedValue(FZoomTrack);
  FZoomLabel->SetText(Percent(p));
  FStatusBar->SetLeftText(ZpTrFmt("Anzeigegröße %d %%", {p}));
  // Rescaled once the track bar rests for one interval.
  FZoomTimer->SetEnabled(false);
  FZoomTimer->SetEnabled(true);
}

void TzpMainForm::ZoomTrackMouseUp() {
  // Drops a pending tick, which would otherwise apply the same value a second time after the mouse
  // is released.
  FZoomTimer->SetEnabled(false);
  ApplyUiZoom();
  const int32_t p = RoundedValue(FZoomTrack);
  // Writes the settings only when the value differs from the stored one. The timer and the mouse
  // release can both end up here for the same value, and then just the first one saves.
  if (ZpSettings().GetInt("ui.anzeige", 100) != p) {
    ZpSettings().SetInt("ui.anzeige", p);
    ZpSettings().Save();
  }
}

// A pause of the track bar counts as a release: the scale is applied and stored. This is also how
// changes made with the step buttons get saved.
void TzpMainForm::ZoomTimerTick() { ZoomTrackMouseUp(); }

void TzpMainForm::ApplyUiZoom() {
  if (FClosing || !FScale || !FZoomTrack) return;
  const int32_t p = std::clamp(RoundedValue(FZoomTrack), kMinDisplay, kMaxDisplay);
  const float factor = static_cast<float>(p) / 100;
  if (FZoomLabel) FZoomLabel->SetText(Percent(p));
  // The logical size the content should have: 1200 physical units at 150 % are laid out as 800 and
  // at 50 % as 2400. The lower bound of 1 keeps the size positive while the window has none.
  const float w = std::max(1.0f, FScale->PhysicalWidth() / factor), h = std::max(1.0f, FScale->PhysicalHeight() / factor);
  FScale->SetDisplayScale(factor);
  // Lays out again only when the size really changes; the tolerance of 0.01 absorbs rounding from
  // the float division.
  if (std::abs(FScale->LogicalWidth() - w) > 0.01f || std::abs(FScale->LogicalHeight() - h) > 0.01f) {
    FScale->Realign();
    FScale->Repaint();
  }
}

// --- Search bar ---

TzefToolButton* TzpMainForm::AddToolButton(const std::string& AGlyph, const std::string& AHint,
                                           const std::string& ACommand) {
  TzefToolButton* b = FBar->AddButton("", AHint, [this](TControl* ASender) { ToolButtonClick(ASender); });
  // Command and glyph travel with the button in its tag: ToolButtonClick reads the part before the
  // bar, ToolButtonPaintGlyph the part after it. A command must therefore not contain "|".
  b->TagString = ACommand + "|" + AGlyph;
  b->SetOnPaintGlyph([this](TControl* ASender, TCanvas& ACanvas, const TRectF& ARect, TAlphaColor AColor,
                            float AOpacity) { ToolButtonPaintGlyph(ASender, ACanvas, ARect, AColor, AOpacity); });
  NoteGlyphName(AGlyph);
  return b;
}

void TzpMainForm::BuildSearchBar() {
  FLine = new TRectangle(this);
  FLine->Stroke.Kind = bkNone;
  FLine->Fill.Color = ZpPalette().Rahmen;
  FLine->SetHeight(2);
  FLine->SetParent(FScale);
  FLine->SetAlign(TAlignLayout::Top);

  FBar = new TzefToolBar(this);
  FBar->SetBarStyle(tbbMenuBar);
  FBar->SetShowGrip(false);
  FBar->Theme().SetMode(ZpThemeIstDunkel() ? ttmDark : ttmLight);
  FBar->SetHeight(34);
  FBar->SetParent(FScale);
  FBar->SetAlign(TAlignLayout::Top);

  FSearch = new TEdit(this);
  FSearch->SetCanFocus(true);
  FSearch->SetTextPrompt(ZpTr("Im Dokument suchen …"));
  FSearch->OnKeyDown = [this](TControl*, uint16_t& AKey, char32_t& AKeyChar, TShiftState AShift) {
    Guarded([&] { SearchKeyDown(AKey, AKeyChar, AShift); });
  };
  // Fires for changes of the text, but SearchChangeTracking reacts just to an emptied box; a
  // search itself starts with Return or a button.
  FSearch->OnChange = [this](TControl*) { Guarded([this] { SearchChangeTracking(); }); };
  FBar->AddControl(FSearch, 280);
  AddToolButton("search", ZpTr("Suchen (Eingabe)"), "search.go");
  AddToolButton("arrow_previous", ZpTr("Vorheriger Treffer (Umschalt+F3)"), "search.prev");
  AddToolButton("arrow_next", ZpTr("Nächster Treffer (F3)"), "search.next");
  FSearchInfo = new TLabel(this);
  FBar->AddControl(FSearchInfo, 110);
  FBar->AddSeparator();
  AddToolButton("chevron_double_up", ZpTr("Erste Seite"), "view.first");
  AddToolButton("arrow_up", ZpTr("Vorherige Seite"), "view.prev");
  FPageEdit = new TEdit(this);
  FPageEdit->SetCanFocus(true);
  FPageEdit->OnKeyDown = [this](TControl*, uint16_t& AKey, char32_t& AKeyChar, TShiftState AShift) {
    Guarded([&] { PageEditKeyDown(AKey, AKeyChar, AShift); });
  };
  FBar->AddControl(FPageEdit, 50);
  FPageCount = new TLabel(this);
  FPageCount->SetText("/ 0");
  FBar->AddControl(FPageCount, 50);
  AddToolButton("arrow_down", ZpTr("Nächste Seite"), "view.next");
  AddToolButton("chevron_double_down", ZpTr("Letzte Seite"), "view.last");
  FBar->AddSeparator();
  AddToolButton("zoom_out", ZpTr("Verkleinern"), "view.zoomout");
  FZoomCombo = new TComboEdit(this);
  FZoomCombo->SetItems(ZoomEntries());
  // Two ways lead to a new zoom: choosing an entry runs ZoomComboChange, while typed text is
  // parsed in ZoomComboTyped.
  FZoomCombo->OnChange = [this](TControl*) { Guarded([this] { ZoomComboChange(); }); };
  FZoomCombo->OnValidate = [this](TControl*) { Guarded([this] { ZoomComboTyped(); }); };
  FBar->AddControl(FZoomCombo, 120);
  AddToolButton("zoom_in", ZpTr("Vergrößern"), "view.zoomin");
  FBar->OnResize = [this](TControl*) { FitSearchBar(); };
}

void TzpMainForm::FitSearchBar() {
  if (!FBar || !FSearch || !FSearchInfo || !FZoomCombo) return;
  // On a narrow window the boxes give way, in this order, before any button falls off the end:
  // the search box down to a short word, the hit count, then the zoom box.
  struct TFlex {
    TControl* Control;
    float Natural, Least;
  } const flex[] = {{FSearch, 280, 110}, {FSearchInfo, 110, 0}, {FZoomCombo, 120, 76}};
  // The natural widths repeat those given to AddControl in BuildSearchBar and have to be kept in
  // step with them. Together the boxes can give up 170 + 110 + 44 = 324.
  float fixed = 0;
  // Measuring starts from the natural widths, not from those left by the last call; otherwise
  // boxes once narrowed would not grow back on a wider window.
  for (const TFlex& f : flex) f.Control->SetWidth(f.Natural);
  FBar->ArrangeContent();
  fixed = FBar->ContentWidth();
  float over = fixed - FBar->Width();
  for (const TFlex& f : flex) {
    // Takes as much of the excess as this box can spare. With 200 too many, the search box gives
    // 170 and shrinks to 110, the hit count gives 30 and shrinks to 80, and the zoom box stays at
    // 120. A negative excess clamps to 0, so all keep their natural width.
    const float give = std::clamp(over, 0.0f, f.Natural - f.Least);
    f.Control->SetWidth(f.Natural - give);
    // Hides a box left without width. Of the three, this can happen to the hit count alone, as the
    // others keep at least 110 and 76.
    f.Control->SetVisible(f.Natural - give > 0.5f);
    over -= give;
  }
  FBar->ArrangeContent();
}

void TzpMainForm::ToolButtonClick(TControl* ASender) {
  const std::string command = TagCommand(ASender->TagString);
  // Guarded shows an exception from the command as an error text and swallows EAbort silently, so
  // neither leaves the click handler.
  Guarded([&] { ExecuteCommand(command); });
}

// The last argument multiplies the screen's scale by that of the enlarged content: a screen scale
// of 2 at a display size of 150 % gives 3.
void TzpMainForm::ToolButtonPaintGlyph(TControl* ASender, TCanvas& ACanvas, const TRectF& ARect, TAlphaColor AColor,
                                       float AOpacity) {
  // Drawn for the device pixels the scaled content covers.
  ZpPaintPanelGlyph(ACanvas, TagGlyph(ASender->TagString), ARect, AColor, AOpacity,
                    FmxScreenScale(*ASender) * ASender->AbsoluteScale().X);
}

void TzpMainForm::SearchKeyDown(uint16_t& AKey, char32_t& AKeyChar, TShiftState AShift) {
  if (AKey == vk::Return) {
    // Clearing both the key and its character marks the press as used up.
    AKey = 0;
    AKeyChar = 0;
    ExecuteCommand((AShift & ssShift) ? "search.prev" : "search.go");
  } else if (AKey == vk::Escape) {
    AKey = 0;
    AKeyChar = 0;
    FSearch->SetText("");
    if (FActive && FActive->View) FActive->View->ClearSearch();
    FSearchInfo->SetText("");
  }
}

void TzpMainForm::SearchChangeTracking() {
  // While text remains, the marks and the count of the last search stay until the next search.
  // Emptying the box by any means removes both.
  if (!FSearch || !FSearch->Text().empty()) return;
  if (FSearchInfo) FSearchInfo->SetText("");
  if (FActive && FActive->View) FActive->View->ClearSearch();
}

void TzpMainForm::PageEditKeyDown(uint16_t& AKey, char32_t& AKeyChar, TShiftState) {
  // Without an open view the key is left untouched for others to handle.
  if (AKey != vk::Return || !FActive || !FActive->View) return;
  AKey = 0;
  AKeyChar = 0;
  // Text that is no number counts as page 1. The box counts from 1 and the view from 0, so "12"
  // goes to index 11.
  const int32_t n = StrToIntDef(Trim(FPageEdit->Text()), 1);
  TzpPageView* view = FActive->View;
  // The view ignores a page outside the document.
  view->GoToPage(n - 1);
  view->SetFocus();
}

void TzpMainForm::ZoomComboChange() {
  // UpdateBarBoxes sets FThemeUpdating while it refills the box. Without this check, merely
  // showing the current zoom would be taken for a choice and set the zoom again.
  if (FThemeUpdating || !FActive || !FActive->View || !FZoomCombo) return;
  const int32_t i = FZoomCombo->ItemIndex();
  if (i < 0 || i >= static_cast<int32_t>(FZoomCombo->Items().size())) return;
  const std::string entry = FZoomCombo->Items()[static_cast<size_t>(i)];
  TzpPageView* view = FActive->View;
  if (entry == ZpTr("Seitenbreite")) {
    view->SetZoomMode(zmFitWidth);
  } else if (entry == ZpTr("Ganze Seite")) {
    view->SetZoomMode(zmFitPage);
  } else {
    std::string digits;
    for (char c : entry)
      if (c != '%') digits += c;
    // The entry without its sign: "125%" becomes 125 and then a zoom of 1.25.
    const int32_t percent = StrToIntDef(Trim(digits), 100);
    // The entry that shows the zoom in effect (87.5 % shows as 88%) keeps it as it is.
    if (view->ZoomMode() == zmCustom && std::lround(view->Zoom() * 100) == percent) return;
    view->SetZoom(percent / 100.0);
  }
}

void TzpMainForm::ZoomComboTyped() {
  if (!FActive || !FActive->View || !FZoomCombo) return;
  TzpPageView* view = FActive->View;
  // The text of the entry in effect (87.5 % shows as "88%") keeps the zoom as it is; the combo
  // box also hands on a Return its field did not take, so the shown text comes back once more.
  const int32_t shown = FZoomCombo->ItemIndex();
  if (shown >= 0 && shown < static_cast<int32_t>(FZoomCombo->Items().size()) &&
      Trim(FZoomCombo->Text()) == FZoomCombo->Items()[static_cast<size_t>(shown)])
    return;
  // Prepares the text for parsing: "87,5 %" loses its sign and the space before it, and the comma
  // becomes a point, which from_chars expects whatever the locale. The result 87.5 sets a zoom of
  // 0.875.
  std::string t = Trim(FZoomCombo->Text());
  if (!t.empty() && t.back() == '%') t = Trim(t.substr(0, t.size() - 1));
  for (char& c : t)
    if (c == ',') c = '.';
  double percent = 0;
  const char* end = t.data() + t.size();
  // Parsing stops at the first character that does not fit. The check that it reached the end
  // refuses input such as "50abc", and isfinite is needed because from_chars also accepts "inf"
  // and "nan".
  const auto [stop, ec] = std::from_chars(t.data(), end, percent);
  if (SameText(Trim(FZoomCombo->Text()), ZpTr("Seitenbreite"))) {
    view->SetZoomMode(zmFitWidth);
  } else if (SameText(Trim(FZoomCombo->Text()), ZpTr("Ganze Seite"))) {
    view->SetZoomMode(zmFitPage);
  } else if (!t.empty() && ec == std::errc() && stop == end && std::isfinite(percent) && percent > 0) {
    view->SetZoom(percent / 100.0);  // the view keeps it within its limits
  }
  // Whatever was typed, the box shows the zoom in effect again.
  UpdateBarBoxes();
  // The index may be the same as before the typing, so the text is written back explicitly instead
  // of relying on the selection to replace it.
  const int32_t i = FZoomCombo->ItemIndex();
  if (i >= 0 && i < static_cast<int32_t>(FZoomCombo->Items().size()))
    FZoomCombo->SetText(FZoomCombo->Items()[static_cast<size_t>(i)]);
  view->SetFocus();
}

void TzpMainForm::CmdSearch(const std::string& AName) {
  // Throws when no document is open; callers such as ToolButtonClick turn that into a message
  // through Guarded.
  TzpPageView* view = CurrentView();
  // Stepping needs hits from an earlier search. Without any, "next" and "prev" fall through and
  // start a search for the text in the box, just as "go" does.
  if (AName != "go" && view->HitCount() > 0) {
    view->SearchNext(AName == "prev");
    // The hit index counts from 0, so index 2 among 7 hits reads "3 von 7".
    FSearchInfo->SetText(ZpTrFmt("%d von %d", {view->HitIndex() + 1, view->HitCount()}));
    return;
  }
  const std::string text = FSearch ? FSearch->Text() : std::string();
  // An empty text is passed on as well; the label is then cleared instead of reporting that
  // nothing was found.
  const int32_t n = view->Search(text, false);
  if (!FSearchInfo) return;
  if (text.empty())
    FSearchInfo->SetText("");
  else if (n > 0)
    FSearchInfo->SetText(ZpTrFmt("%d von %d", {view->HitIndex() + 1, n}));
  else
    FSearchInfo->SetText(ZpTr("Keine Treffer"));
}

void TzpMainForm::UpdateBarBoxes() {
  ShowZoomPercent();
  if (!FPageEdit || !FPageCount || !FZoomCombo) return;
  TzpDocument* d = FActive ? FActive->Doc.get() : nullptr;
  std::vector<std::string> entries = ZoomEntries();
  // Stays at -1 without a document, so no entry is selected.
  int32_t index = -1;
  if (!d || !d->Pdf() || !FActive->View) {
    FPageEdit->SetText("");
    FPageCount->SetText("/ 0");
  } else {
    TzpPageView* v = FActive->View;
    FPageEdit->SetText(std::to_string(v->CurrentPage() + 1));
    FPageCount->SetText("/ " + std::to_string(d->Pdf()->PageCount()));
    if (v->ZoomMode() == zmFitWidth) {
      index = 0;
    } else if (v->ZoomMode() == zmFitPage) {
      index = 1;
    } else {
      // A free zoom shows its percentage: a fixed entry when one matches, else one of its own.
      const std::string own = std::to_string(std::lround(v->Zoom() * 100)) + "%";
      const auto it = std::find(entries.begin(), entries.end(), own);
      // A zoom of 0.875 rounds to "88%", which is no fixed entry, and is appended as index 10. A
      // zoom of 1.25 finds "125%" at index 5 and adds nothing.
      if (it == entries.end()) entries.push_back(own);
      index = static_cast<int32_t>(std::find(entries.begin(), entries.end(), own) - entries.begin());
    }
  }
  FThemeUpdating = true;
  try {
    // The list starts from the fixed entries on each call, so a percentage appended for an earlier
    // zoom disappears once it no longer applies.
    if (FZoomCombo->Items() != entries) FZoomCombo->SetItems(entries);
    FZoomCombo->SetItemIndex(index);
  } catch (...) {
    // Left set after an exception, the flag would make ZoomComboChange ignore every later choice.
    FThemeUpdating = false;
    throw;
  }
  FThemeUpdating = false;
}

// --- Ribbon entries ---

void TzpMainForm::RibbonHelpClick() { ExecuteCommand("help.chat"); }

void TzpMainForm::RibbonAboutClick() {
  // Commands chosen in the about window come back through this callback and run under Guarded, so
  // their failures are shown by the main window.
  ZpShowAbout([this](const std::string& ACommand) { Guarded([&] { ExecuteCommand(ACommand); }); });
}
