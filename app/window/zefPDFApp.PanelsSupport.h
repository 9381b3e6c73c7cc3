// Small controls the side panels share: a rectangle that carries a command and the parts that
// theme changes recolour, and a glyph drawn from the panels' glyph source.
#pragma once

#include <string>

#include "app/window/zefPDFApp.Panels.h"

namespace zef::app {

class TzpGlyphBox : public TControl {
 public:
  explicit TzpGlyphBox(TComponent* AOwner) : TControl(AOwner) { SetHitTest(false); }
  const char* ClassName() const override { return "TzpGlyphBox"; }
  std::string Glyph;
  TAlphaColor Color = TAlphaColors::Black;
  // Pixels of the glyph bitmap; 0 renders at the screen's scale.
  int32_t PixelSize = 0;

 protected:
  void Paint(TCanvas& ACanvas) override;
};

class TzpItem : public TRectangle {
 public:
  using TRectangle::TRectangle;
  const char* ClassName() const override { return "TzpItem"; }
  // The command a click executes.
  std::string TagString;
  TRectangle* Icon = nullptr;
  TzpGlyphBox* GlyphBox = nullptr;
  TLabel* Title = nullptr;
  TLabel* Text = nullptr;
};

}  // namespace zef::app

class TTreeView;
class TCheckListBox;

namespace zef::app {
// Track and thumb in the text colour, faint enough for the light and the dark style.
void StyleScrollBar(TScrollBar& ABar, const TzpPalette& P);
// Colours of the panels' tree views and list boxes (their scroll bars too) from the palette.
void StyleTree(TTreeView& ATree, const TzpPalette& P);
void StyleList(TCheckListBox& AList, const TzpPalette& P);
// A hint label stacked at the top of a panel: margins 8, the given height, word-wrapped.
TWrapLabel* MakeHintLabel(TzpPanel& APanel, const std::string& AText, float AHeight);
// Line feeds and carriage returns each become a blank.
std::string OneLine(std::string AText);
}  // namespace zef::app
