/*
 * Lets the user pick an opaque colour in a modal dialog with a colour field, a hue bar, a preview
 * and a hex box. The colour field holds the current hue, saturation and luminance; the other
 * controls mirror it. Changes from the field or the bar flow through QuadChange to the preview and
 * the hex text, while typed text flows through HexChange and SetColor back to the field. The
 * Updating flag keeps these two paths from triggering each other. A scripted answer bypasses the
 * dialog.
 */
#include <algorithm>

#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.Help.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.ThemeApply.h"
#include "platform/fmx/zefFmx.ColorQuad.h"
#include "platform/fmx/zefFmx.Forms.h"

namespace {

constexpr TAlphaColor kOutline = 0xFF8899AA;

// The mask drops the alpha byte, so 0xFF0000FF gives "#0000FF".
std::string HexText(TAlphaColor c) { return "#" + IntToHex(c & 0xFFFFFF, 6); }

// Hexadecimal digits of at most 32 bits; false for anything else.
bool ReadHex(std::string_view s, uint32_t& AValue) {
  if (s.empty()) return false;
  uint64_t v = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    v = v * 16 + static_cast<uint64_t>(d);
    // Tested after each digit, so the 64-bit value can't overflow. "100000000" fails at its ninth
    // digit, while leading zeros may make the text longer than eight. AValue is written only on
    // success.
    if (v > 0xFFFFFFFFu) return false;
  }
  AValue = static_cast<uint32_t>(v);
  return true;
}

// The result is a view into the caller's text and is valid only as long as that text is.
std::string_view WithoutHashes(std::string_view s) {
  while (!s.empty() && s.front() == '#') s.remove_prefix(1);
  return s;
}

// The hue bar: a linear gradient through seven pure hues, red again at the right end.
void PaintHueBar(TControl* ABar, TCanvas& ACanvas, const TRectF&) {
  TAlphaColor stops[7];
  for (int k = 0; k <= 6; ++k) {
    float hue = static_cast<float>(k) / 6;
    // Takes off the whole part, so that the last stop, 6/6, becomes hue 0 and the bar ends in the
    // red it began with.
    hue -= static_cast<float>(static_cast<int>(hue));
    stops[k] = HSLtoRGB(hue, 1, 0.5f);
  }
  const float w = ABar->Width(), h = ABar->Height();
  const int32_t columns = std::max(1, static_cast<int32_t>(w));
  for (int32_t x = 0; x < columns; ++x) {
    // The column's centre on a scale of 0 to 6: the whole part picks the stop, the fraction the
    // blend. On a bar 348 wide, column 174 gives 174.5 / 348 * 6 = 3.009, almost purely stop 3.
    const float t = (static_cast<float>(x) + 0.5f) / static_cast<float>(columns) * 6;
    // Capped at 5 because k + 1 is read too and the last stop is 6.
    const int k = std::min(5, static_cast<int>(t));
    ACanvas.Fill = {bkSolid, ZpBlend(stops[k], stops[k + 1], t - static_cast<float>(k))};
    // The rounded ends are left to the outline's corners.
    const float inset = (x < 2 || x >= columns - 2) ? 2.0f : 0.0f;
    ACanvas.FillRect({static_cast<float>(x), inset, static_cast<float>(x + 1), h - inset}, 0, 0,
                     ABar->AbsoluteOpacity());
  }
  // Drawn again over the columns, which cover the bar's own outline; the half-pixel offset puts
  // the one-pixel line on whole pixels.
  ACanvas.Stroke = {bkSolid, kOutline, 1};
  ACanvas.DrawRect({0.5f, 0.5f, w - 0.5f, h - 0.5f}, 4, 4, ABar->AbsoluteOpacity());
}

}  // namespace

TAlphaColor TzpColorPickLink::Color() const { return HSLtoRGB(Quad->Hue(), Quad->Sat(), Quad->Lum()) | 0xFF000000; }

// Leaves the hex box alone, so text being typed isn't rewritten. The preview takes AColor itself
// rather than Color(), which avoids rounding on the way through hue, saturation and luminance.
void TzpColorPickLink::SetColor(TAlphaColor AColor) {
  float h, s, l;
  RGBtoHSL(AColor, h, s, l);
  Updating = true;
  // Resets the flag on every way out, also when a setter raises; a flag left set would silence
  // both change handlers.
  struct TClear {
    bool& Flag;
    ~TClear() { Flag = false; }
  } clear{Updating};
  SetHue(h);
  Quad->SetSat(s);
  Quad->SetLum(l);
  Preview->Fill = {bkSolid, AColor | 0xFF000000};
  Preview->Repaint();
}

void TzpColorPickLink::SetHue(float AHue) {
  AHue = std::clamp(AHue, 0.0f, 1.0f);
  Quad->SetHue(AHue);
  // Centres the thumb on the hue. With the dialog's sizes, hue 0.5 gives 16 + 174 - 13 = 177.
  Thumb->SetPosition(Bar->Left() + AHue * Bar->Width() - Thumb->Width() / 2, Thumb->Top());
  Thumb->Fill = {bkSolid, HSLtoRGB(AHue, 1, 0.5f)};
  Thumb->Repaint();
}

void TzpColorPickLink::QuadChange(TControl*) {
  if (Updating) return;
  // Setting the hex text can raise HexChange, which would convert the rounded colour back into the
  // field and shift the hue being dragged.
  Updating = true;
  struct TClear {
    bool& Flag;
    ~TClear() { Flag = false; }
  } clear{Updating};
  const TAlphaColor c = Color();
  Preview->Fill = {bkSolid, c};
  Preview->Repaint();
  Hex->SetText(HexText(c));
}

void TzpColorPickLink::HexChange(TControl*) {
  if (Updating) return;
  const std::string text = Hex->Text();  // the view below must not outlive it
  const std::string_view digits = WithoutHashes(text);
  uint32_t v;
  // Exactly six digits are needed; while the text is incomplete or unreadable the last colour
  // stays.
  if (digits.size() == 6 && ReadHex(digits, v)) SetColor(v | 0xFF000000);
}

void TzpColorPickLink::BarDown(TControl*, TMouseButton AButton, TShiftState, float X, float) {
  if (AButton != mbLeft) return;
  Dragging = true;
  // Capture keeps the moves coming once the pointer leaves the bar; SetHue clamps the positions
  // beyond its ends.
  Bar->SetAutoCapture(true);
  SetHue(X / std::max(1.0f, Bar->Width()));
  // SetHue moves only the field and the thumb, so the preview and the hex text are brought up to
  // date here.
  QuadChange(Quad);
}

void TzpColorPickLink::BarMove(TControl*, TShiftState, float X, float) {
  if (!Dragging) return;
  SetHue(X / std::max(1.0f, Bar->Width()));
  QuadChange(Quad);
}

void TzpColorPickLink::BarUp(TControl*, TMouseButton, TShiftState, float, float) { Dragging = false; }

bool ZpPickColor(const std::string& ATitle, TAlphaColor& AColor) {
  TScriptEntry e;
  if (ZpScriptNext(e)) {
    if (e.Cancel) return false;
    uint32_t v;
    // A missing or unreadable scripted value leaves AColor as it was and still counts as accepted.
    if (!e.Values.empty() && ReadHex(WithoutHashes(e.Values.front()), v)) AColor = v | 0xFF000000;
    return true;
  }
  Application().Initialize();
  auto form = std::make_unique<TForm>(nullptr);
  form->SetCaption(ATitle);
  form->BorderStyle = TFmxFormBorderStyle::Single;
  form->BorderIcons = biSystemMenu;
  form->Position = TFormPosition::MainFormCenter;
  form->SetClientWidth(380);
  form->SetClientHeight(372);
  form->OnKeyDown = [](TCommonCustomForm* f, uint16_t& key, char32_t& ch, TShiftState shift) {
    TzpHelpKeys::FormKeyDown(f, key, ch, shift);
  };
  // The form owns the link and all the controls, so the handlers below may hold the raw pointer
  // for as long as the form lives.
  auto* link = new TzpColorPickLink(form.get());
  link->Quad = new TColorQuad(form.get());
  link->Quad->SetParent(form.get());
  link->Quad->SetBounds(16, 16, 348, 200);
  auto* caption = new TLabel(form.get());
  caption->SetParent(form.get());
  caption->SetBounds(16, 226, 348, 18);
  caption->SetText(ZpTr("Farbton"));
  link->Bar = new TRectangle(form.get());
  link->Bar->SetParent(form.get());
  link->Bar->SetBounds(16, 248, 348, 18);
  link->Bar->XRadius = link->Bar->YRadius = 4;
  link->Bar->Fill.Kind = bkNone;  // the gradient is painted over it
  link->Bar->Stroke = {bkSolid, kOutline, 1};
  link->Bar->SetCursor(crHandPoint);
  link->Bar->OnPaint = PaintHueBar;
  link->Bar->OnMouseDown = [link](TControl* s, TMouseButton b, TShiftState sh, float x, float y) {
    link->BarDown(s, b, sh, x, y);
  };
  link->Bar->OnMouseMove = [link](TControl* s, TShiftState sh, float x, float y) { link->BarMove(s, sh, x, y); };
  link->Bar->OnMouseUp = [link](TControl* s, TMouseButton b, TShiftState sh, float x, float y) {
    link->BarUp(s, b, sh, x, y);
  };
  link->Thumb = new TEllipse(form.get());
  link->Thumb->SetParent(form.get());
  link->Thumb->SetBounds(16, 244, 26, 26);
  link->Thumb->Stroke = {bkSolid, TAlphaColors::White, 3};
  // Clicks on the thumb must reach the bar beneath, which does the dragging.
  link->Thumb->SetHitTest(false);
  link->Preview = new TRectangle(form.get());
  link->Preview->SetParent(form.get());
  link->Preview->SetBounds(16, 288, 64, 28);
  link->Preview->XRadius = link->Preview->YRadius = 4;
  link->Preview->Stroke = {bkSolid, kOutline, 1};
  link->Hex = new TEdit(form.get());
  link->Hex->SetParent(form.get());
  link->Hex->SetBounds(92, 289, 120, 26);
  link->Hex->SetText(HexText(AColor));
  link->Hex->SetCanFocus(true);
  // Needs every control in place, as it writes to the field, thumb and preview. The change
  // handlers are attached afterwards, so filling in the start colour triggers neither.
  link->SetColor(AColor);
  link->Quad->OnChange = [link](TControl* s) { link->QuadChange(s); };
  link->Hex->OnChange = [link](TControl* s) { link->HexChange(s); };
  auto* ok = new TButton(form.get());
  ok->SetParent(form.get());
  ok->SetBounds(168, 332, 96, 28);
  ok->SetText(ZpTr("OK"));
  ok->ModalResult = mrOk;
  ok->Default = true;
  auto* cancel = new TButton(form.get());
  cancel->SetParent(form.get());
  cancel->SetBounds(268, 332, 96, 28);
  cancel->SetText(ZpTr("Abbrechen"));
  cancel->ModalResult = mrCancel;
  cancel->Cancel = true;
  ZpThemeAufObjektAnwenden(form.get());
  if (zef::app::detail::RunDialog(*form) != mrOk) return false;
  // AColor changes only on OK, and the result is always opaque whatever alpha came in.
  AColor = link->Color();
  return true;
}
