// A memo that edits text over a drawing: its own font, colour and alignment, no frame, no
// scroll bars, a see-through background, caret and selection for code, the character under a
// point, the height its wrapped text needs, and a report when it loses the focus.
#pragma once

#include <functional>
#include <string>

#include "platform/fmx/zefFmx.StdCtrls.h"

class TTextMemo : public TMemo {
 public:
  explicit TTextMemo(TComponent* AOwner);
  ~TTextMemo() override;
  const char* ClassName() const override { return "TTextMemo"; }
  // Size in logical pixels, fractions kept. Changes made through Font() take effect with
  // FontChanged.
  TFont& Font() { return FFont; }
  void FontChanged();
  TAlphaColor FontColor() const { return FFontColor; }
  void SetFontColor(TAlphaColor AColor);
  TTextAlign HorzTextAlign() const { return FHorz; }
  void SetHorzTextAlign(TTextAlign AAlign);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool v);
  // Caret and selection in characters (code points) of Text().
  int32_t CaretPosition();
  void SetCaretPosition(int32_t APos);
  int32_t SelStart();
  int32_t SelLength();
  void SetSelection(int32_t AStart, int32_t ALength);
  void SelectAll();
  // The character position nearest to a local point; -1 when the text is empty.
  int32_t PositionAt(TPointF APoint);
  // Height of the text in the memo's font wrapped at AWidth, without the memo's margins.
  float TextHeight(const std::string& AText, float AWidth);
  // Presses on AControl and its children (a tool bar of the memo) leave the focus in the memo,
  // instead of giving it to a focusable parent below them.
  void KeepFocusFrom(TControl& AControl);
  // Empty room between the memo's edge and its text, on every side.
  static constexpr float kMargin = 4;
  // The focus left the memo.
  std::function<void(TControl*)> OnExit;
  // Runs after each paint of the memo's text.
  std::function<void(TControl*)> OnPainted;

 protected:
  QWidget* CreateWidget(QWidget* AParent) override;
  void UpdateWidget() override;

 private:
  TFont FFont;
  TAlphaColor FFontColor = TAlphaColors::Black;
  TTextAlign FHorz = taLeading;
  bool FWordWrap = true;
};
