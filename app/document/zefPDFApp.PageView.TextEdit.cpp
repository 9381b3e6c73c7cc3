// The page view's in-place text editor and its bar of six buttons (size and alignment).
#include <algorithm>
#include <cmath>

#include "app/document/zefPDFApp.PageView.h"
#include "app/services/zefPDFApp.I18n.h"
#include "platform/fmx/zefFmx.ExtCtrls.h"
#include "platform/fmx/zefFmx.PaintBox.h"
#include "platform/fmx/zefFmx.Path.h"
#include "platform/fmx/zefFmx.TextMemo.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// The six buttons start at 4 and step by 28, so the last one covers 144 to 170 of the 176. A
// height of 30 leaves 2 above and below a button of 26.
constexpr float kBarWidth = 176, kBarHeight = 30, kButtonSize = 26;
constexpr float kMinSize = 4, kMaxSize = 144;
// These match a button's tag less 2. Tag 5 gives 3, justified, which has no constant here.
constexpr int32_t kAlignLeft = 0, kAlignCenter = 1, kAlignRight = 2;

// Indexed by the alignment value, so the order must follow the constants above, with justified
// last.
const char* const kAlignIcons[] = {"M0,1 H16 M0,5 H10 M0,9 H16 M0,13 H10", "M0,1 H16 M3,5 H13 M0,9 H16 M3,13 H13",
                                   "M0,1 H16 M6,5 H16 M0,9 H16 M6,13 H16", "M0,1 H16 M0,5 H16 M0,9 H16 M0,13 H16"};

}  // namespace

// The editor is created once and then hidden between edits, so its visibility, not its existence,
// tells whether an edit is running.
bool TzpPageView::TextEditActive() const { return FTextEdit && FTextEdit->Visible(); }

bool TzpPageView::TestTextBarVisible() const { return FTextBar && FTextBar->Visible(); }

void TzpPageView::BuildTextBar() {
  FTextBar = new TRectangle(FBox);
  FTextBar->SetParent(FBox);
  FTextBar->SetVisible(false);
  FTextBar->SetSize(kBarWidth, kBarHeight);
  FTextBar->SetHitTest(true);
  FTextBar->Fill.Color = 0xFFFFFFFF;
  FTextBar->Stroke.Color = 0xFFB8C4D6;
  FTextBar->XRadius = FTextBar->YRadius = 4;
  const std::string hints[] = {ZpTr("Schrift kleiner"), ZpTr("Schrift größer"), ZpTr("Links"),
                               ZpTr("Zentriert"),       ZpTr("Rechts"),         ZpTr("Blocksatz")};
  for (int32_t i = 0; i < 6; ++i) {
    auto* b = new TSpeedButton(FTextBar);
    b->SetParent(FTextBar);
    b->Tag = i;
    b->SetBounds(4 + 28.0f * static_cast<float>(i), 2, kButtonSize, kButtonSize);
    // A button that took the focus would take it from the memo, whose OnExit ends the edit in the
    // middle of a size change.
    b->SetCanFocus(false);
    b->SetHint(hints[i]);
    b->SetShowHint(true);
    if (i == 0) b->SetText("A\u2212");
    if (i == 1) b->SetText("A+");
    if (i >= 2) {
      auto* icon = new TPath(b);
      icon->SetParent(b);
      icon->Data.SetData(kAlignIcons[i - 2]);
      icon->WrapMode = TPathWrapMode::Fit;
      icon->SetBounds((kButtonSize - 16) / 2, (kButtonSize - 14) / 2, 16, 14);
      icon->Fill.Kind = bkNone;
      icon->Stroke.Color = 0xFF404A57;
      icon->Stroke.Thickness = 1.6f;
      // Presses on the icon have to reach the button beneath it.
      icon->SetHitTest(false);
    }
    b->OnClick = [this](TControl* S) { TextBarClick(S); };
  }
}

void TzpPageView::TextBarClick(TControl* ASender) { TestTextBar(static_cast<int32_t>(ASender->Tag)); }

void TzpPageView::BeginTextEdit(int32_t APage, const TpdfRect& ABox, const TpdfPoint& AAt, const std::string& AText,
                                const std::string& AFamily, float ASize, TAlphaColor AColor, bool ABold,
                                bool AItalic) {
  // Committing calls handlers that may change the document, so the layout and the page check come
  // after both editors are closed.
  EndTextEdit(true);
  CommitFieldEdit(true);
  UpdateLayout();
  // The page of the gesture is always laid out; anything else has no place to edit.
  if (APage < 0 || APage >= static_cast<int32_t>(FPages.size())) return;
  ZpRememberMeasureFont();
  if (!FTextEdit) {
    FTextEdit = new TTextMemo(FBox);
    FTextEdit->SetParent(FBox);
    FTextEdit->SetVisible(false);
    FTextEdit->SetWordWrap(true);
    FTextEdit->OnKeyDown = [this](TControl*, uint16_t& K, char32_t& C, TShiftState S) { TextEditKeyDown(K, C, S); };
    FTextEdit->OnExit = [this](TControl*) { EndTextEdit(true); };
    // The text set below arrives while the editor is still hidden. Such a change is ignored, and
    // the editor is placed once it has been shown.
    FTextEdit->OnChange = [this](TControl*) {
      if (!TextEditActive()) return;
      PlaceTextEditor();
      Invalidate();
    };
    FTextEdit->OnPainted = [](TControl*) { ZpResetMeasureFont(); };
    BuildTextBar();
    FTextEdit->KeepFocusFrom(*FTextBar);
  }
  FTextPage = APage;
  FTextBox = ABox;
  FTextAt = AAt;
  FTextOriginal = AText;
  FTextSize = FTextSize0 = ASize;
  // Needs both the memo and the bar, hence its place after their creation. Every edit starts
  // left-aligned, which EndTextEdit relies on to detect a change.
  SetTextAlign(kAlignLeft);
  FTextEdit->Font().Family = AFamily;
  FTextEdit->Font().Style = static_cast<uint8_t>((ABold ? fsBold : 0) | (AItalic ? fsItalic : 0));
  FTextEdit->SetFontColor(AColor);
  FTextEdit->SetText(AText);
  // Shown before it is placed, because PlaceTextEditor returns at once for a hidden editor.
  FTextEdit->SetVisible(true);
  FTextBar->SetVisible(true);
  FTextBar->BringToFront();
  PlaceTextEditor();
  FTextEdit->SetFocus();
  // The caret goes where the press was, nothing selected.
  const TPointF p = PdfToView(APage, AAt);
  // The press is taken relative to the editor's corner, so the editor must have its final bounds
  // by now.
  int32_t pos = FTextEdit->PositionAt({p.X - FTextEdit->Left(), p.Y - FTextEdit->Top()});
  // The caret counts code points, not bytes: "größer" has 6 positions but 8 bytes in UTF-8.
  const auto length = static_cast<int32_t>(CodePointCount(AText));
  if (pos < 0) pos = length;
  FTextEdit->SetCaretPosition(std::clamp(pos, 0, length));
  ZpResetMeasureFont();
  Invalidate();
}

// Puts the editor over its box on the page as currently scrolled and zoomed, so it has to run
// again after a change to either, to the text or to the size.
void TzpPageView::PlaceTextEditor() {
  if (!TextEditActive()) return;
  UpdateLayout();
  if (FTextPage < 0 || FTextPage >= static_cast<int32_t>(FPages.size())) return;
  const TPointF s = ScrollOffset();
  TRectF r = ZpNormalizeRect(ZpPdfRectToContent(FPages[static_cast<size_t>(FTextPage)], FTextBox));
  r = {r.Left - s.X, r.Top - s.Y, r.Right - s.X, r.Bottom - s.Y};
  const double boxWidth = std::fabs(FTextBox.Right - FTextBox.Left);
  // View units per page unit: an unrotated box 200 wide shown 300 wide gives 1.5, and text of size
  // 12 is edited at 18. The lower limit of 1 keeps an empty box from dividing by zero.
  const float k = static_cast<float>(r.Width() / std::max(1.0, boxWidth));
  // Two per cent of the width, at least a point, of room on the right.
  r.Right += static_cast<float>(std::max(1.0, boxWidth * 0.02)) * k;
  FTextEdit->Font().Size = std::max(kMinSize, FTextSize * k);
  FTextEdit->FontChanged();
  float h = r.Height();
  // "W" stands for the next character typed, so the editor grows before a line is full.
  const float measured = FTextEdit->TextHeight(FTextEdit->Text() + "W", std::max(10.0f, r.Width()));
  h = std::max(h, measured + FTextEdit->Font().Size * 0.5f);
  FTextEdit->SetBounds(r.Left - 4, r.Top - 4, r.Width() + 10, h + 8);
  // The bar sits 4 above the editor, or below it where there is no room. With the editor's top at
  // 20 the result is -14, so the bar goes under it.
  const float y = FTextEdit->Top() - kBarHeight - 4;
  if (y >= 0) FTextBar->SetPosition(FTextEdit->Left(), y);
  else FTextBar->SetPosition(FTextEdit->Left(), FTextEdit->Top() + FTextEdit->Height() + 4);
  ZpResetMeasureFont();
}

// Closes the edit and reports the text if it is to be kept and something changed. Hiding the memo
// can fire OnExit, which calls this again with a commit; FTextClosing stops that, so that Escape
// still discards.
void TzpPageView::EndTextEdit(bool ACommit) {
  if (FTextClosing || !TextEditActive()) return;
  FTextClosing = true;
  try {
    const std::string text = FTextEdit->Text();
    FTextEdit->SetVisible(false);
    FTextBar->SetVisible(false);
    ZpResetMeasureFont();
    Invalidate();
    if (ACommit && (text != FTextOriginal || FTextSize != FTextSize0 || FTextAlign != kAlignLeft) && OnTextEdit)
      OnTextEdit(this, FTextPage, FTextAt, text, FTextSize, FTextAlign);
  } catch (...) {
    FTextClosing = false;
    throw;
  }
  FTextClosing = false;
  // Reported for discarded edits too, and after the guard is released, so that a handler can begin
  // and end another edit.
  if (OnTextEditEnd) OnTextEditEnd(this);
}

void TzpPageView::TestTextBar(int32_t AButton) {
  if (!TextEditActive()) return;
  if (AButton == 0) FTextSize = std::max(kMinSize, FTextSize - 1);
  else if (AButton == 1) FTextSize = std::min(kMaxSize, FTextSize + 1);
  else if (AButton >= 2 && AButton <= 5) SetTextAlign(AButton - 2);
  PlaceTextEditor();
  Invalidate();
  FTextEdit->SetFocus();
}

void TzpPageView::SetTextAlign(int32_t A) {
  FTextAlign = A;
  // Justified text is shown leading while it is edited; the value 3 itself is kept in FTextAlign
  // for the commit.
  FTextEdit->SetHorzTextAlign(A == kAlignCenter ? taCenter : A == kAlignRight ? taTrailing : taLeading);
  for (int32_t i = 0; i < FTextBar->ChildrenCount(); ++i)
    if (auto* b = dynamic_cast<TSpeedButton*>(FTextBar->Children(i)); b && b->Tag > 1) b->SetIsPressed(b->Tag - 2 == A);
}

void TzpPageView::TextEditKeyDown(uint16_t& AKey, char32_t& AKeyChar, TShiftState AShift) {
  if (AKey == vk::Escape) {
    AKey = 0;
    EndTextEdit(false);
  } else if (AKey == vk::Return && (AShift & ssCtrl)) {
    // Clearing key and character marks the stroke as used, so no line break enters the text.
    // Return without Ctrl is left to the memo.
    AKey = 0;
    AKeyChar = 0;
    EndTextEdit(true);
  }
}

// White ground and frame for the memo, drawn on the paint box after the pages so that the page's
// own text does not show through.
void TzpPageView::PaintTextEditBacking(TCanvas& C) {
  if (!TextEditActive()) return;
  const TRectF r = FTextEdit->BoundsRect();
  C.Fill.Kind = bkSolid;
  C.Fill.Color = 0xFFFFFFFF;
  C.FillRect(r, 0, 0, 1);
  C.Stroke.Kind = bkSolid;
  C.Stroke.Color = 0xFF2F6FD6;
  C.Stroke.Thickness = 1;
  C.DrawRect(r, 0, 0, 1);
}
