/*
 * Provides what the side panels share: the button bar, the palette, the refresh check, glyph
 * drawing and the styling of lists, trees and scroll bars. A derived constructor runs after the
 * base one, adds its buttons and controls and then applies the palette again. Refresh compares the
 * active document and its version with the last ones shown, and calls the derived RefreshContent
 * when they differ. Clicks leave as command strings through the host, while glyphs come from one
 * source that all panels share.
 */
#include "app/window/zefPDFApp.Panels.h"

#include <algorithm>
#include <cmath>

#include "app/document/zefPDFApp.Document.h"
#include "app/window/zefPDFApp.PanelsSupport.h"
#include "platform/fmx/zefFmx.CheckListBox.h"
#include "platform/fmx/zefFmx.PaintBox.h"
#include "platform/fmx/zefFmx.ScrollBar.h"
#include "platform/fmx/zefFmx.TreeView.h"
#include "platform/fmx/zefFmx.WrapLabel.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "ui/toolbar/zefToolBar.Bar.h"

namespace {
// A function-local static is built on first use, so a call during static initialisation elsewhere
// still finds it ready.
TzpGlyphBitmapSource& GlyphSource() {
  static TzpGlyphBitmapSource source;
  return source;
}

// Vertical positions handed out for top alignment; see TzpPanel::StackTop.
float gStackCounter = 1000000;

// At a scale of 1.5, 10.3 becomes 15.45 pixels, rounds to 15 and returns as 10.
float SnapToPixels(float AValue, float AScale) { return std::round(AValue * AScale) / AScale; }
}  // namespace

void ZpSetPanelGlyphSource(TzpGlyphBitmapSource ASource) { GlyphSource() = std::move(ASource); }

void ZpPaintPanelGlyph(TCanvas& ACanvas, const std::string& AGlyph, const TRectF& ARect, TAlphaColor AColor,
                       float AOpacity, float AScale) {
  if (AGlyph.empty() || !GlyphSource()) return;
  const float scale = std::max(AScale, 1.0f);
  const int32_t px =
      std::max(1, static_cast<int32_t>(std::lround(std::min(ARect.Width(), ARect.Height()) * scale)));
  // The side is recomputed from whole pixels: a 16.3 x 20 area at 1.5 gives 24 pixels and so a
  // side of 16.
  const float side = static_cast<float>(px) / scale;
  const float left = ARect.Left + (ARect.Width() - side) / 2, top = ARect.Top + (ARect.Height() - side) / 2;
  // Both edges are snapped, and as they lie px whole pixels apart, the bitmap is drawn at its own
  // size without blurring.
  const TRectF dst{SnapToPixels(left, scale), SnapToPixels(top, scale), SnapToPixels(left + side, scale),
                   SnapToPixels(top + side, scale)};
  const TBitmap* bmp = GlyphSource()(AGlyph, px, AColor, ZpGlyphBase());
  if (!bmp || bmp->IsEmpty()) return;
  ACanvas.DrawBitmap(*bmp, {0, 0, static_cast<float>(bmp->Width()), static_cast<float>(bmp->Height())}, dst,
                     AOpacity);
}

TzpPanel::TzpPanel(TComponent* AOwner, TzpHost* AHost) : TRectangle(AOwner), FHost(AHost) {
  Stroke.Kind = bkNone;
  FBar = new TzefToolBar(this);
  FBar->SetParent(this);
  FBar->SetHeight(30);
  FBar->SetShowGrip(false);
  StackTop(FBar);
  // The bar stays hidden until AddCommandButton adds the first button, so a panel without commands
  // shows none.
  FBar->SetVisible(false);
  // Only the base part exists yet; panels apply the palette again once their controls do.
  TzpPanel::ApplyTheme(ZpPalette());
}

TzpPanel::~TzpPanel() = default;

// The counter is shared by all panels and only grows; just the order counts. A float holds whole
// steps up to 16777216, which leaves more than 15 million positions.
float TzpPanel::NextStackPosition() { return ++gStackCounter; }

void TzpPanel::StackTop(TControl* AControl) {
  // The position is set before the alignment, which uses it to order the controls.
  AControl->SetPosition(AControl->Left(), NextStackPosition());
  AControl->SetAlign(TAlignLayout::Top);
}

void TzpPanel::ApplyTheme(const TzpPalette& P) {
  FPalette = P;
  Fill.Color = P.Inhalt;
  if (FBar) {
    FBar->Theme().SetMode(ZpThemeIstDunkel() ? ttmDark : ttmLight);
    FBar->Repaint();
  }
  Repaint();
}

void TzpPanel::Refresh(bool AForce) {
  TzpDocument* doc = FHost ? FHost->ActiveDocument() : nullptr;
  const int32_t version = doc ? doc->Version() : -1;
  // The fields start as null and -1, so a first unforced refresh without a document builds
  // nothing.
  if (!AForce && doc == FShownDoc && version == FShownVersion) return;
  // Recorded before building, so a build that fails is not retried until something changes.
  FShownDoc = doc;
  FShownVersion = version;
  try {
    RefreshContent();
  } catch (const std::exception& e) {
    if (FHost) FHost->ShowError(e.what());
  }
}

TzefToolButton* TzpPanel::AddCommandButton(const std::string& AGlyph, const std::string& AHint,
                                           const std::string& ACommand) {
  FBar->SetVisible(true);
  // The first '|' separates the parts, so a command must not contain one. "page.delete|dismiss"
  // runs "page.delete" and draws "dismiss". Both handlers keep their own copy of the tag.
  const std::string tag = ACommand + "|" + AGlyph;
  TzefToolButton* button = FBar->AddButton("", AHint, [this, tag](TControl*) {
    if (FHost) FHost->Execute(tag.substr(0, tag.find('|')));
  });
  FButtonTags.emplace_back(button, tag);
  button->SetOnPaintGlyph([tag](TControl* ASender, TCanvas& ACanvas, const TRectF& ARect, TAlphaColor AColor,
                                float AOpacity) {
    const std::string glyph = tag.substr(tag.find('|') + 1);
    ZpPaintPanelGlyph(ACanvas, glyph, ARect, AColor, AOpacity, FmxScreenScale(*static_cast<TControl*>(ASender)));
  });
  return button;
}

std::string TzpPanel::ButtonTag(const TzefToolButton* AButton) const {
  for (const auto& [b, tag] : FButtonTags)
    if (b == AButton) return tag;
  return {};
}

void zef::app::TzpGlyphBox::Paint(TCanvas& ACanvas) {
  const float side = std::min(Width(), Height());
  if (side <= 0) return;
  // A set PixelSize fixes the bitmap size whatever the screen: 32 on a side of 16 gives scale 2
  // and 32 pixels. Scales below 1 are raised to 1 when painting.
  const float scale = PixelSize > 0 ? static_cast<float>(PixelSize) / side : FmxScreenScale(*this);
  ZpPaintPanelGlyph(ACanvas, Glyph, LocalRect(), Color, AbsoluteOpacity(), scale);
}

// The label starts hidden and takes no mouse input; the panel decides in its refresh whether to
// show it.
TWrapLabel* zef::app::MakeHintLabel(TzpPanel& APanel, const std::string& AText, float AHeight) {
  auto* label = new TWrapLabel(&APanel);
  label->SetParent(&APanel);
  label->SetHitTest(false);
  label->SetMargins({8, 8, 8, 8});
  label->SetHeight(AHeight);
  label->SetText(AText);
  label->SetVertTextAlign(taLeading);
  label->SetFontColor(APanel.Palette().TextGedaempft);
  TzpPanel::StackTop(label);
  label->SetVisible(false);
  return label;
}

void zef::app::StyleScrollBar(TScrollBar& ABar, const TzpPalette& P) {
  // Keeps the text colour and replaces its alpha: 0x14 is about 8 percent for the track, 0x60
  // about 38 percent for the thumb.
  const TAlphaColor rgb = P.Text & 0x00FFFFFF;
  ABar.TrackColor = rgb | 0x14000000;
  ABar.ThumbColor = rgb | 0x60000000;
  ABar.Repaint();
}

void zef::app::StyleTree(TTreeView& ATree, const TzpPalette& P) {
  StyleScrollBar(*ATree.VScrollBar(), P);
  ATree.TextColor = P.Text;
  ATree.SelectionColor = P.Auswahl;
  ATree.BackgroundColor = P.Inhalt;
  ATree.Repaint();
}

void zef::app::StyleList(TCheckListBox& AList, const TzpPalette& P) {
  StyleScrollBar(*AList.VScrollBar(), P);
  AList.TextColor = P.Text;
  AList.SelectionColor = P.Auswahl;
  AList.BackgroundColor = P.Inhalt;
  AList.Repaint();
}

// Replaces byte by byte and keeps the length, so a CR LF pair becomes two spaces. UTF-8 text stays
// intact, as its multibyte characters contain neither byte.
std::string zef::app::OneLine(std::string AText) {
  std::replace(AText.begin(), AText.end(), '\r', ' ');
  std::replace(AText.begin(), AText.end(), '\n', ' ');
  return AText;
}
