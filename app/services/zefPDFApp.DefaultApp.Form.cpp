// The question dialog of the default PDF program and its layout check.
#include <cmath>

#include "app/services/zefPDFApp.DefaultApp.h"
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.Help.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.ThemeApply.h"
#include "platform/fmx/zefFmx.StdCtrls.h"
#include "platform/fmx/graphics/zefFmx.TextLayout.h"
#include "platform/fmx/zefFmx.WrapLabel.h"

namespace {

// Measures the text as one unwrapped line in the control's current font, so the result is out of
// date once a theme changes that font.
float LineWidth(TTextControl* AControl) {
  TTextLayout layout;
  layout.Text = AControl->Text();
  layout.Font = AControl->Font();
  return layout.TextWidth();
}

std::string NameOf(TTextControl* AControl) {
  return std::string(AControl->ClassName()) + " \"" + AControl->Text() + "\"";
}

}  // namespace

// The form owns the controls created here. It lays itself out once at the end, but callers that
// apply a theme must call Relayout again, since the theme can change the text sizes.
TzpDefaultAppForm::TzpDefaultAppForm(TComponent* AOwner) : TForm(AOwner) {
  SetCaption(ZpTr("Standard-PDF-Programm"));
  BorderIcons = biSystemMenu;
  BorderStyle = TFmxFormBorderStyle::Single;
  Position = TFormPosition::MainFormCenter;
  OnKeyDown = [](TCommonCustomForm* f, uint16_t& key, char32_t& ch, TShiftState shift) {
    TzpHelpKeys::FormKeyDown(f, key, ch, shift);
  };
  FText = new TWrapLabel(this);
  FText->SetParent(this);
  FText->SetVertTextAlign(taLeading);
  // Takes the size out of the settings that the style controls; otherwise the style would override
  // the 13 set next.
  FText->StyledSettings &= static_cast<TStyledSettings>(~ssSize);
  FText->Font().Size = 13;
  FText->FontChanged();
  FText->SetText(ZpTr("zefPDF ist nicht das Standardprogramm für PDF-Dateien. Soll zefPDF künftig alle PDF-Dateien öffnen?"));
  FCheck = new TCheckBox(this);
  FCheck->SetParent(this);
  FCheck->SetText(ZpTr("Nicht mehr fragen"));
  FYes = new TButton(this);
  FYes->SetParent(this);
  FYes->SetText(ZpTr("Als Standard festlegen"));
  FYes->ModalResult = mrYes;
  FYes->Default = true;
  FNo = new TButton(this);
  FNo->SetParent(this);
  FNo->SetText(ZpTr("Nicht jetzt"));
  FNo->ModalResult = mrNo;
  // Esc presses this button and Enter the other one, so the keyboard alone can give either answer.
  FNo->Cancel = true;
  Relayout();
}

// Sizes the window from its texts, so longer translations widen it. With text widths of 130.4 and
// 60 for the buttons and 120 for the check box, yes is 163, no is 110 and check is 160. The row
// needs 313, so w stays at 460, and the buttons start at 163 and 334.
void TzpDefaultAppForm::Relayout() {
  const float yes = std::max(std::ceil(LineWidth(FYes)) + 32, 110.0f);
  const float no = std::max(std::ceil(LineWidth(FNo)) + 32, 110.0f);
  const float check = std::ceil(LineWidth(FCheck)) + 40;
  const float w = std::max(460.0f, std::max(yes + no + 8, check) + 32);
  // The height depends on the wrapping width, so w must be final before this line. Everything
  // below the label moves down with it.
  const float label = std::ceil(FText->WrappedHeight(w - 32)) + 6;
  FText->SetBounds(16, 16, w - 32, label);
  float y = 16 + label + 12;
  FCheck->SetBounds(16, y, std::min(check, w - 32), 22);
  y += 22 + 16;
  FNo->SetBounds(w - 16 - no, y, no, 28);
  FYes->SetBounds(w - 16 - no - 8 - yes, y, yes, 28);
  SetClientWidth(static_cast<int32_t>(w));
  SetClientHeight(static_cast<int32_t>(y + 28 + 16));
}

// Returns the problems found as one text, empty when there are none. It expects a form the user
// has not touched yet, because a ticked check box is reported too.
std::string ZpDefaultAppLayoutProblemsOf(TzpDefaultAppForm& AForm) {
  std::string problems;
  const float cw = static_cast<float>(AForm.ClientWidth()), ch = static_cast<float>(AForm.ClientHeight());
  TTextControl* controls[] = {AForm.FText, AForm.FCheck, AForm.FYes, AForm.FNo};
  for (size_t i = 0; i < 4; ++i) {
    TTextControl* c = controls[i];
    const TRectF r = c->BoundsRect();
    if (!c->Visible() || c->Text().empty()) problems += NameOf(c) + " unsichtbar oder ohne Text; ";
    if (r.Width() < 1 || r.Height() < 1)
      problems += Format("%s hat keine Fläche; ", {NameOf(c)});
    else if (r.Left < 0 || r.Top < 0 || r.Right > cw + 0.5f || r.Bottom > ch + 0.5f)
      problems += Format("%s ragt aus dem Fenster; ", {NameOf(c)});
    // Starting at i + 1 tests each pair once. The comparisons are strict, so controls that merely
    // share an edge do not overlap.
    for (size_t j = i + 1; j < 4; ++j) {
      const TRectF o = controls[j]->BoundsRect();
      if (r.Left < o.Right && o.Left < r.Right && r.Top < o.Bottom && o.Top < r.Bottom)
        problems += Format("%s überlappt %s; ", {NameOf(c), NameOf(controls[j])});
    }
  }
  // Wraps the text again at the label's actual width, which reveals a font changed after the last
  // Relayout.
  if (AForm.FText->WrappedHeight(AForm.FText->Width()) > AForm.FText->Height() + 0.5f)
    problems += "Hinweistext passt nicht in sein Feld; ";
  if (AForm.FCheck->IsChecked()) problems += "„Nicht mehr fragen“ ist vorab angekreuzt; ";
  if (AForm.FYes->ModalResult != mrYes) problems += "Knopf „Als Standard festlegen“ ohne Ergebnis; ";
  return problems;
}

std::string ZpDefaultAppDialogLayoutProblems() {
  Application().Initialize();
  TzpDefaultAppForm form(nullptr);
  ZpThemeAufObjektAnwenden(&form);
  // Has to follow the theme, whose fonts decide the widths measured.
  form.Relayout();
  return ZpDefaultAppLayoutProblemsOf(form);
}

bool ZpAskDefaultPdfApp(bool& ADontAsk) {
  Application().Initialize();
  TzpDefaultAppForm form(nullptr);
  ZpThemeAufObjektAnwenden(&form);
  form.Relayout();
  form.FYes->SetFocus();
  const TModalResult result = zef::app::detail::RunDialog(form);
  // Passed back whatever the answer was, so "do not ask again" also holds together with a no. Any
  // result other than mrYes counts as a refusal.
  ADontAsk = form.FCheck->IsChecked();
  return result == mrYes;
}
