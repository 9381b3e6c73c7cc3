/*
 * Builds two modal windows entirely in code, one with product details and links, one that borrows
 * a backstage section, and measures its own layouts for tests. Every text goes through one helper
 * that sizes a label with the same wrapping engine that paints it, and the form remembers the
 * label for the later checks. A chosen link or deferred command is only stored while the window is
 * open. The show routines copy it, destroy the window and then call the handler, so a handler runs
 * with no dialog left in its way.
 */
#include "app/services/zefPDFApp.About.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "app/services/zefPDFApp.Branding.h"
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.Help.h"
#include "app/services/zefPDFApp.I18n.h"
#include "platform/fmx/zefFmx.Svg.h"
#include "platform/fmx/zefFmx.WrapLabel.h"
#include "platform/rtl/zefRtl.StrUtils.h"
#include "ui/ribbon/zefRibbon.Backstage.h"

namespace {

constexpr TAlphaColor kInk = 0xFF172534;
constexpr TAlphaColor kBody = 0xFF34495E;
constexpr TAlphaColor kBlue = 0xFF2B579A;

// Placeholders until the owner names the imprint (reserved example domain).
constexpr const char* kMakerSite = "https://zefwerk.example";
constexpr const char* kOnlineManualPath = "/zefpdf/handbuch/";
constexpr const char* kMakerAddress = "Musterstraße 1, 12345 Musterstadt";
constexpr const char* kMakerMail = "info@zefwerk.example";
constexpr const char* kMakerDirector = "Max Mustermann";
constexpr const char* kMakerRegister = "Amtsgericht Musterstadt, HRB 00000";
constexpr const char* kMakerVat = "DE000000000";

}  // namespace

// Measures with a throwaway label that has no owner or parent. The result is rounded up and gets 2
// units of slack: a wrapped height of 30.2 becomes 31 + 2 = 33. ZpDialogTextProblems measures by
// the same function, so a label made by ZpDialogAddText passes its cut-off check as long as text,
// font and width stay unchanged.
float ZpDialogTextHeight(const std::string& AText, bool ABold, float ASize, float AWidth) {
  TWrapLabel l(nullptr);
  l.Font().Size = ASize;
  l.Font().Style = ABold ? fsBold : 0;
  l.SetText(AText);
  return std::ceil(l.WrappedHeight(AWidth)) + 2;
}

// Gives the unwrapped width rounded up, without slack. A caller that sets a label to this width
// adds its own margin, as the link row does with 4 units.
float ZpDialogTextWidth(const std::string& AText, bool ABold, float ASize) {
  TWrapLabel l(nullptr);
  l.Font().Size = ASize;
  l.Font().Style = ABold ? fsBold : 0;
  l.SetText(AText);
  return std::ceil(l.NaturalWidth());
}

// The form owns the label, while AParent decides what AX and AY are relative to. The height is
// fixed here from the given text, font and width, so a caller that changes one of them later has
// to set the height again.
TWrapLabel* ZpDialogAddText(TzpInfoDialog* AForm, TFmxObject* AParent, const std::string& AText, TAlphaColor AColor,
                            bool ABold, float ASize, float AX, float AY, float AWidth) {
  auto* l = new TWrapLabel(AForm);
  l->SetParent(AParent);
  l->SetBounds(AX, AY, AWidth, ZpDialogTextHeight(AText, ABold, ASize, AWidth));
  l->SetText(AText);
  l->Font().Size = ASize;
  l->Font().Style = ABold ? fsBold : 0;
  l->FontChanged();
  // With no styled settings left, the font and colour set here count instead of those of the
  // control style.
  l->StyledSettings = 0;
  l->SetFontColor(AColor);
  l->SetHorzTextAlign(taLeading);
  l->SetVertTextAlign(taLeading);
  l->SetWordWrap(true);
  AForm->FTexts.push_back(l);
  return l;
}

// ---- common window set-up -------------------------------------------------------------------

TzpInfoDialog::TzpInfoDialog() : TForm(nullptr) {
  Application().Initialize();
  BorderStyle = TFmxFormBorderStyle::Single;
  BorderIcons = biSystemMenu;
  Position = TFormPosition::ScreenCenter;
  // The lambda captures nothing and gets the form as an argument, so each derived dialog shares
  // the same help key handling.
  OnKeyDown = [](TCommonCustomForm* f, uint16_t& key, char32_t& ch, TShiftState shift) {
    TzpHelpKeys::FormKeyDown(f, key, ch, shift);
  };
}

// The button answers both Enter and Escape, and closes with mrOk in either case. The modal result
// therefore cannot tell a plain close from a chosen link; that difference lies in whether the
// form's pending command is empty.
TButton* TzpInfoDialog::AddCloseButton(TFmxObject* AParent, float ALeft, float ATop) {
  FClose = new TButton(this);
  FClose->SetParent(AParent);
  FClose->SetBounds(ALeft, ATop, 120, 32);
  FClose->SetText(ZpTr("Schließen"));
  FClose->Default = true;
  FClose->Cancel = true;
  FClose->ModalResult = mrOk;
  FClose->SetCanFocus(true);
  return FClose;
}

// ---- about dialog ---------------------------------------------------------------------------

std::string ZpMakerUrl(const std::string& APath) { return std::string(kMakerSite) + APath; }
std::string ZpHelpOnlineManualUrl() { return ZpMakerUrl(kOnlineManualPath); }

std::string ZpProviderBlock() {
  return ConcatText({kZpCompanyName, "\n", kMakerAddress, ", ", ZpTr("Deutschland"), "\n", ZpTr("E-Mail"), ": ",
                     kMakerMail, "\n", ZpTr("Vertreten durch den Geschäftsführer"), " ", kMakerDirector, "\n",
                     ZpTr("Registergericht"), ": ", kMakerRegister, " · ", ZpTr("USt-IdNr."), ": ", kMakerVat});
}

// Lays the window out from top to bottom and learns its height only at the end. The 720 units of
// width are the 180 wide band, a gap of 20, the 500 wide column and 20 at the right. Whatever
// depends on the total height, meaning the column, the client area and the band, is sized after
// the last row is placed.
TzpAboutForm::TzpAboutForm() {
  const std::string version = kZpVersion;
  SetCaption(ZpTrFmt("Über %s", {kZpProductName}));
  SetClientWidth(720);
  auto* back = new TRectangle(this);
  back->SetParent(this);
  back->SetAlign(TAlignLayout::Client);
  back->Fill = {bkSolid, 0xFFF5F9FD};
  back->Stroke.Kind = bkNone;
  auto* band = new TRectangle(this);
  band->SetParent(back);
  band->Fill = {bkSolid, kBlue};
  band->Stroke.Kind = bkNone;
  // Centred in the band: (180 - 96) / 2 = 42.
  ZpCreateLogo(this, band, 96)->SetPosition(42, 60);
  ZpDialogAddText(this, band, ZpTrFmt("Version %s", {version}), TAlphaColors::White, true, 13, 10, 180, 160)
      ->SetHorzTextAlign(taCenter);

  auto* col = new TLayout(this);
  col->SetParent(back);
  constexpr float W = 500;
  // The top of the next row inside col. Everything placed in the column has to move it on, or the
  // next row lands on top.
  float y = 0;
  // Places a full-width text at y and moves y by its measured height plus the gap: a text 33 high
  // with a gap of 2 takes y from 0 to 35. Longer translations thus push the rows below them down.
  auto add = [&](const std::string& text, TAlphaColor color, bool bold, float size, float gap) {
    TWrapLabel* l = ZpDialogAddText(this, col, text, color, bold, size, 0, y, W);
    y += l->Height() + gap;
    return l;
  };
  add(kZpProductName, kInk, true, 24, 2);
  add(ZpTr("PDF ansehen, bearbeiten und E-Rechnungen prüfen"), kBody, false, 12, 10);
  add(ZpTr("zefPDF – PDF-Betrachter und -Editor mit E-Rechnungs-Werkzeugen (XRechnung, ZUGFeRD/Factur-X, Peppol, "
           "PDF/A) für Windows, macOS und Linux."),
      kBody, false, 11, 12);
  // The box is placed by hand rather than by add, so y is advanced explicitly below, by its height
  // of 40 and a gap of 12.
  auto* box = new TRectangle(this);
  box->SetParent(col);
  box->SetBounds(0, y, W, 40);
  box->Fill = {bkSolid, TAlphaColors::White};
  box->Stroke = {bkSolid, 0xFFDCE6F0, 1};
  box->XRadius = box->YRadius = 6;
  // The two texts share the row without touching: the left one spans 12 to 250, the right one 250
  // to 488, which leaves 12 units at both ends of the 500 wide box.
  ZpDialogAddText(this, box, ZpTr("Aktuell installierte Version"), kBody, false, 11, 12, 12, 238);
  ZpDialogAddText(this, box, std::string(kZpProductName) + " " + version, kBlue, true, 12, 250, 11, 238)
      ->SetHorzTextAlign(taTrailing);
  y += 40 + 12;
  // The rights notice, which has no element of its own otherwise.
  add(ZpTitleBase(), kBody, false, 11, 12);
  add(ZpTr("Anbieter"), kBlue, true, 12, 2);
  add(ZpProviderBlock(), kBody, false, 11, 14);

  // Caption and command of each link, in display order. The commands are plain strings that are
  // only stored here; their meaning lies with the handler passed to ZpShowAbout.
  // ZpAboutDialogLayoutProblems expects exactly five entries, so a change in number has to be made
  // there too.
  const std::pair<std::string, std::string> links[] = {
      {ZpTr("Lizenzhinweise"), "file.notices"},
      {ZpTr("Datenschutz"), "file.url:" + ZpMakerUrl("/datenschutz/")},
      {ZpTr("Impressum"), "file.url:" + ZpMakerUrl("/impressum/")},
      {ZpTr("zefPDF im Web"), "file.url:" + ZpMakerUrl("/zefpdf/")},
      {ZpTr("Hilfe (F1)"), "file.help"},
  };
  float x = 0;
  for (const auto& [caption, command] : links) {
    const float w = ZpDialogTextWidth(caption, false, 12) + 4;
    // Starts a new row 22 lower when the link would pass the right edge: at x = 430 a link 80 wide
    // would end at 510, beyond 500. The test for x > 0 keeps a caption wider than the whole row
    // from leaving an empty row before it.
    if (x > 0 && x + w > W) {
      x = 0;
      y += 22;
    }
    TWrapLabel* l = ZpDialogAddText(this, col, caption, kBlue, false, 12, x, y, w);
    // The width was measured for one line, so wrapping is turned off. This also exempts the links
    // from the cut-off check under the about rules.
    l->SetWordWrap(false);
    l->Underline = true;
    l->SetHitTest(true);
    l->SetCursor(crHandPoint);
    l->OnClick = [this](TControl* s) { LinkClick(s); };
    // Both lists grow together, because LinkClick finds the command by the index of the clicked
    // label.
    FLinks.push_back(l);
    FCommands.push_back(command);
    x += w + 18;
  }
  y += 22 + 6;
  // 380 plus the button's width of 120 ends flush with the 500 wide column.
  AddCloseButton(col, 380, y + 8);

  // The button ends at y + 8 + 32, which is the bottom of the content. Short content is still
  // given 300 units, and the 48 added to the client height are the margins of 24 above and below
  // the column.
  const float contentHeight = std::max(y + 8 + 32, 300.0f);
  col->SetBounds(200, 24, W, contentHeight);
  SetClientHeight(static_cast<int32_t>(std::lround(contentHeight + 48)));
  band->SetBounds(0, 0, 180, static_cast<float>(ClientHeight()));
}

// Remembers the command and closes; nothing is executed here because the dialog is still running.
// A sender that is not among the links closes the dialog with the pending command unchanged.
void TzpAboutForm::LinkClick(TControl* ASender) {
  for (size_t i = 0; i < FLinks.size(); ++i)
    if (FLinks[i] == ASender) FPending = FCommands[i];
  SetModalResult(mrOk);
}

void ZpShowAbout(const TzpAboutCommand& AOnCommand) {
  std::string command;
  {
    auto dialog = std::make_unique<TzpAboutForm>();
    zef::app::detail::RunDialog(*dialog);
    // A copy, since Pending returns a reference into the form, which is destroyed at the end of
    // this block.
    command = dialog->Pending();
  }
  if (!command.empty() && AOnCommand) AOnCommand(command);
}

// ---- section dialog -------------------------------------------------------------------------

namespace {
// The section dialog that is currently running, not owned. It also serves as the lock that admits
// one such dialog at a time.
TzpSectionDialog* GSectionDialog = nullptr;
int32_t GWorkAreaForTests = 0;

// False for a null pointer as well, which lets the constructor below pass the unchecked result of
// its cast.
bool IsActionTile(const TFmxObject* AObject) { return dynamic_cast<const TZefRibbonBackstageAction*>(AObject); }

// Counts direct children only; tiles nested deeper are not looked at.
int32_t VisibleTiles(const TControl* ASection) {
  int32_t n = 0;
  for (int32_t i = 0; i < ASection->ChildrenCount(); ++i)
    if (IsActionTile(ASection->Children(i)) && static_cast<const TControl*>(ASection->Children(i))->Visible()) ++n;
  return n;
}
}  // namespace

// A positive test height wins over the screen. Without a display marked as primary the full screen
// height is used.
int32_t ZpScreenWorkAreaHeight() {
  if (GWorkAreaForTests > 0) return GWorkAreaForTests;
  for (int32_t i = 0; i < TScreen::DisplayCount(); ++i)
    if (const TDisplay d = TScreen::Displays(i); d.Primary) return d.WorkArea.Height();
  return TScreen::Height();
}

// Records where the section stood, hides the tiles if asked, measures what is left and then moves
// the section into a scrolled host. The order matters: the old state must be saved before anything
// is changed, and hidden tiles must be gone before measuring so that they do not enlarge the
// window.
TzpSectionDialog::TzpSectionDialog(TControl* ASection, const std::string& ATitle, bool AHideActions) {
  SetCaption(ATitle);
  // A section scrolled in the backstage is measured and given back at its top.
  if (auto* s = dynamic_cast<TZefRibbonBackstageSection*>(ASection)) s->ScrollTo(0);
  // From here on a non-null FSection means that the section is on loan and has to be given back.
  FSection = ASection;
  FOldParent = ASection->Parent();
  FOldBounds = ASection->BoundsRect();
  FOldVisible = ASection->Visible();
  FOldAlign = ASection->Align();
  // Section and old parent can both be destroyed while the dialog is open. The notifications let
  // Notification drop the pointers before GiveBack would use them.
  ASection->FreeNotification(this);
  if (auto* parent = dynamic_cast<TComponent*>(FOldParent)) parent->FreeNotification(this);
  try {
    for (int32_t i = 0; AHideActions && i < ASection->ChildrenCount(); ++i) {
      auto* tile = dynamic_cast<TControl*>(ASection->Children(i));
      // Tiles that were already invisible are not recorded, so GiveBack does not reveal them by
      // mistake.
      if (!IsActionTile(tile) || !tile->Visible()) continue;
      tile->SetVisible(false);
      tile->FreeNotification(this);
      FHiddenActions.push_back(tile);
    }
    // Controls placed by position set the size; aligned ones follow whatever size they get.
    float w = 0, h = 0;
    for (int32_t i = 0; i < ASection->ChildrenCount(); ++i) {
      const auto* c = dynamic_cast<const TControl*>(ASection->Children(i));
      if (!c || !c->Visible() || c->Align() == TAlignLayout::Top || c->Align() == TAlignLayout::Client ||
          c->Align() == TAlignLayout::Contents)
        continue;
      w = std::max(w, c->Left() + c->Width());
      h = std::max(h, c->Top() + c->Height());
    }
    // Adds a margin to the furthest right and bottom edges and applies a minimum: controls
    // reaching to 600 give a width of 628, while controls reaching to 500 give 528 and therefore
    // 560.
    FContentWidth = std::max(w + 28, 560.0f);
    FContentHeight = std::max(h + 24, 240.0f);
    // Limits the visible part to the screen. With a work area of 1040, 920 units are available, so
    // content 1200 high gets a viewport of 920 and a client height of 972 including the button
    // bar, and the rest is scrolled. The floor of 400 keeps the viewport usable on very low
    // screens.
    const float available = std::max(static_cast<float>(ZpScreenWorkAreaHeight()) - 120, 400.0f);
    FViewportHeight = std::min(FContentHeight, available);

    auto* bar = new TLayout(this);
    bar->SetParent(this);
    bar->SetAlign(TAlignLayout::Bottom);
    bar->SetHeight(52);
    AddCloseButton(bar, FContentWidth - 140, 10);
    FScroll = new TVertScrollBox(this);
    FScroll->SetParent(this);
    FScroll->SetAlign(TAlignLayout::Client);
    FHost = new TLayout(this);
    FHost->SetParent(FScroll);
    FHost->SetBounds(0, 0, FContentWidth, FContentHeight);

    // The alignment is cleared before the move, otherwise the new parent could lay the section out
    // by its old rule and override the bounds set next.
    ASection->SetAlign(TAlignLayout::None);
    ASection->SetParent(FHost);
    ASection->SetBounds(0, 0, FContentWidth, FContentHeight);
    // The section may have been hidden in its old place; FOldVisible holds the state to return to.
    ASection->SetVisible(true);
    SetClientWidth(static_cast<int32_t>(std::lround(FContentWidth)));
    SetClientHeight(static_cast<int32_t>(std::lround(FViewportHeight + 52)));
    Realign();
  } catch (...) {
    // The form's destructor would free the section with its own controls.
    GiveBack();
    throw;
  }
}

// The section has to leave before the base destructor runs, because a form frees the controls
// still inside it.
TzpSectionDialog::~TzpSectionDialog() { GiveBack(); }

// Undoes the loan and can be called repeatedly: the tile list is emptied and FSection is cleared,
// so a second call does nothing. If the old parent was destroyed in the meantime, FOldParent is
// null and the section ends up without a parent.
void TzpSectionDialog::GiveBack() {
  for (TControl* tile : FHiddenActions) {
    tile->RemoveFreeNotification(this);
    tile->SetVisible(true);
  }
  FHiddenActions.clear();
  if (!FSection) return;
  TControl* section = FSection;
  // Cleared before the section is touched, so that a nested call triggered by the changes below
  // finds nothing left to return.
  FSection = nullptr;
  section->RemoveFreeNotification(this);
  if (auto* parent = dynamic_cast<TComponent*>(FOldParent)) parent->RemoveFreeNotification(this);
  section->SetParent(FOldParent);
  section->SetAlign(FOldAlign);
  section->SetBounds(FOldBounds.Left, FOldBounds.Top, FOldBounds.Width(), FOldBounds.Height());
  section->SetVisible(FOldVisible);
}

// Forgets borrowed objects that are being destroyed. Only addresses are compared, since the object
// itself may already be partly torn down.
void TzpSectionDialog::Notification(TComponent* AComponent, TOperation AOperation) {
  TzpInfoDialog::Notification(AComponent, AOperation);
  if (AOperation != opRemove) return;
  if (AComponent == FSection) {
    // Its tiles go with it.
    FSection = nullptr;
    FHiddenActions.clear();
  }
  if (AComponent == dynamic_cast<TComponent*>(FOldParent)) FOldParent = nullptr;
  // Covers a single hidden tile that is destroyed while its section lives on.
  std::erase(FHiddenActions, AComponent);
}

// A second call before the dialog has closed replaces the earlier command.
void TzpSectionDialog::Defer(const std::string& ACommand) {
  FPending = ACommand;
  SetModalResult(mrOk);
}

// By the time AOnCommand runs, the section is back in its old place and GSectionDialog is null, so
// the command may itself open another section dialog.
void ZpShowBackstageSectionDialog(TControl* ASection, const std::string& ATitle, bool AHideActions,
                                  const TzpAboutCommand& AOnCommand) {
  if (!ASection || GSectionDialog) return;
  std::string command;
  {
    auto dialog = std::make_unique<TzpSectionDialog>(ASection, ATitle, AHideActions);
    GSectionDialog = dialog.get();
    try {
      zef::app::detail::RunDialog(*dialog);
    } catch (...) {
      // Without this reset a failed run would block later section dialogs and leave the pointer
      // dangling once the dialog is destroyed.
      GSectionDialog = nullptr;
      throw;
    }
    GSectionDialog = nullptr;
    command = dialog->Pending();
  }
  if (!command.empty() && AOnCommand) AOnCommand(command);
}

bool ZpSectionDialogActive() { return GSectionDialog != nullptr; }

void ZpSectionDialogDefer(const std::string& ACommand) {
  if (GSectionDialog) GSectionDialog->Defer(ACommand);
}

namespace zef::app::detail {
void SetWorkAreaHeightForTests(int32_t AHeight) { GWorkAreaForTests = AHeight; }
}  // namespace zef::app::detail

// ---- layout checks --------------------------------------------------------------------------

std::string ZpDialogTextProblems(const TzpInfoDialog& ADialog, bool AAboutRules) {
  std::string r;
  const float cw = static_cast<float>(ADialog.ClientWidth());
  const float ch = static_cast<float>(ADialog.ClientHeight());
  const std::vector<TWrapLabel*>& texts = ADialog.Texts();
  for (size_t i = 0; i < texts.size(); ++i) {
    TWrapLabel* t = texts[i];
    const TRectF a = t->AbsoluteRect();
    if (t->Text().empty() || a.Right > cw + 0.5f || a.Bottom > ch + 0.5f) r += "außerhalb: " + t->Text() + "; ";
    if (!AAboutRules || t->WordWrap()) {
      const float need = ZpDialogTextHeight(t->Text(), (t->Font().Style & fsBold) != 0, t->Font().Size, t->Width());
      if (need > t->Height() + 0.5f) r += "abgeschnitten: " + t->Text() + "; ";
    }
    // Starting at i + 1 looks at each pair once. Texts that merely touch, such as 12 to 250 beside
    // 250 to 488, have an overlap width of 0 and pass.
    for (size_t j = i + 1; j < texts.size(); ++j) {
      const TRectF b = texts[j]->AbsoluteRect();
      const float w = std::min(a.Right, b.Right) - std::max(a.Left, b.Left);
      const float h = std::min(a.Bottom, b.Bottom) - std::max(a.Top, b.Top);
      if (w > 0 && h > 1 && (!AAboutRules || w > 1)) r += "überlappt: " + t->Text() + " / " + texts[j]->Text() + "; ";
    }
  }
  return r;
}

// A dialog without a close button gets the same note as one whose button is cut off.
std::string ZpDialogCloseProblem(const TzpInfoDialog& ADialog) {
  const TButton* c = ADialog.CloseButton();
  if (!c || c->AbsoluteRect().Bottom > static_cast<float>(ADialog.ClientHeight()) + 0.5f) return "Schließen außerhalb; ";
  return {};
}

std::string ZpAboutDialogLayoutProblems() {
  auto dialog = std::make_unique<TzpAboutForm>();
  std::string r = ZpDialogTextProblems(*dialog, true);
  if (dialog->Links().size() != 5) r += "Verweise fehlen; ";
  for (size_t i = 0; i < dialog->Links().size(); ++i)
    if (dialog->Commands()[i].empty() || !dialog->Links()[i]->HitTest())
      r += "Verweis ohne Befehl: " + dialog->Links()[i]->Text() + "; ";
  return r + ZpDialogCloseProblem(*dialog);
}

// The inner block ends the loan: the first checks look at the section inside the dialog, and those
// after the block verify what the dialog's destructor restored. The tile count taken beforehand is
// the reference for both.
std::string ZpSectionDialogLayoutProblems(TControl* ASection, bool AHideActions) {
  if (!ASection) return "kein Abschnitt";
  const int32_t before = VisibleTiles(ASection);
  std::string r;
  {
    TzpSectionDialog dialog(ASection, "Test", AHideActions);
    if (ASection->Parent() != dialog.Host() || !ASection->Visible()) r += "Abschnitt nicht im Dialog; ";
    const int32_t during = VisibleTiles(ASection);
    if (AHideActions && during > 0) r += "Kacheln trotz AHideActions sichtbar; ";
    if (!AHideActions && during != before) r += "Kacheln verschwunden; ";
    // Rounded like the client width in the constructor, so a fractional content width is not
    // reported as a problem.
    if (static_cast<float>(dialog.ClientWidth()) < std::round(dialog.ContentWidth()))
      r += "Dialog schmaler als der Inhalt; ";
    if (dialog.ClientHeight() > ZpScreenWorkAreaHeight()) r += "Dialog höher als der Bildschirm; ";
    for (int32_t i = 0; i < ASection->ChildrenCount(); ++i) {
      const auto* c = dynamic_cast<const TControl*>(ASection->Children(i));
      // Aligned children follow the size of the section, so only those placed by position can
      // stick out.
      if (!c || !c->Visible() || c->Align() != TAlignLayout::None) continue;
      if (c->Left() + c->Width() > ASection->Width() + 0.5f || c->Top() + c->Height() > ASection->Height() + 0.5f)
        r += std::string("außerhalb: ") + c->ClassName() + " " + c->Name() + "; ";
    }
    r += ZpDialogCloseProblem(dialog);
  }
  if (!ASection->Parent() || dynamic_cast<TzpSectionDialog*>(ASection->Parent()) ||
      dynamic_cast<TzpSectionDialog*>(ASection->ParentForm()))
    r += "Abschnitt nicht zurückgegeben; ";
  if (VisibleTiles(ASection) != before) r += "Kacheln nach dem Dialog nicht wiederhergestellt; ";
  return r;
}
