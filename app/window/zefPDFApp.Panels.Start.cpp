// The start page.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>

#include "app/services/zefPDFApp.Branding.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/window/zefPDFApp.Panels.h"
#include "app/window/zefPDFApp.PanelsSupport.h"
#include "platform/fmx/zefFmx.Layouts.h"
#include "platform/fmx/zefFmx.Svg.h"
#include "platform/fmx/graphics/zefFmx.TextLayout.h"
#include "platform/fmx/zefFmx.WrapLabel.h"

using zef::app::TzpGlyphBox;
using zef::app::TzpItem;

namespace {
constexpr TAlphaColor kHeroFrom = 0xFF2B579A, kHeroTo = 0xFF1B78C2;
// Bounds for the width of the centred page column; LayoutPage clamps to them.
constexpr float kMaxContent = 980, kMinContent = 320;
// A tile's text starts at x 66 and is 156 wide, which leaves 10 of the 232 free on the right. Its
// box runs from y 36 to 90, leaving 6 below it at the least height.
constexpr float kTileWidth = 232, kTileHeight = 96, kTileGap = 12;
// The description's box in a tile of the least height.
constexpr float kTileTextWidth = 156, kTileTextHeight = 54;
// The step is the row height plus a gap of 6.
constexpr float kRowStep = 58, kRowHeight = 52;

// The banner: a rounded rectangle filled with a diagonal gradient.
class THero : public TRectangle {
 public:
  using TRectangle::TRectangle;

 protected:
  // Clips to the rounded outline and then floods the clip with the gradient, which runs from the
  // top left to the bottom right corner. Save and Restore keep the clip from affecting what is
  // drawn afterwards. The control's opacity has to go into the paint by hand, as the fill is drawn
  // directly.
  void Paint(TCanvas& ACanvas) override {
    const TRectF r = LocalRect();
    if (r.IsEmpty()) return;
    TPathData clip(RoundRectPath(r, XRadius));
    const int32_t saved = ACanvas.Save();
    ACanvas.Sk()->ClipPath(clip.Path());
    const TAlphaColor colors[] = {kHeroFrom, kHeroTo};
    const float stops[] = {0, 1};
    TSkPaint paint;
    paint.SetAntiAlias(true);
    paint.SetAlphaF(AbsoluteOpacity());
    paint.SetShader(TSkShader::MakeLinearGradient({r.Left, r.Top}, {r.Right, r.Bottom}, colors, stops,
                                                  TSkTileMode::Clamp));
    ACanvas.Sk()->DrawPaint(paint);
    ACanvas.Restore(saved);
  }

 private:
  // Writes the outline as SVG path data, clockwise from the top edge. For a box of 980 by 172 at
  // the origin with radius 14 it starts "M14 0H966A14 14 0 0 1 980 14V158". The radius is capped
  // at half the shorter side, so opposite corners cannot overlap.
  static std::string RoundRectPath(const TRectF& r, float rad) {
    auto n = [](float v) { return FloatToStrDot(v); };
    rad = std::min({rad, r.Width() / 2, r.Height() / 2});
    return "M" + n(r.Left + rad) + " " + n(r.Top) + "H" + n(r.Right - rad) + "A" + n(rad) + " " + n(rad) +
           " 0 0 1 " + n(r.Right) + " " + n(r.Top + rad) + "V" + n(r.Bottom - rad) + "A" + n(rad) + " " + n(rad) +
           " 0 0 1 " + n(r.Right - rad) + " " + n(r.Bottom) + "H" + n(r.Left + rad) + "A" + n(rad) + " " + n(rad) +
           " 0 0 1 " + n(r.Left) + " " + n(r.Bottom - rad) + "V" + n(r.Top + rad) + "A" + n(rad) + " " + n(rad) +
           " 0 0 1 " + n(r.Left + rad) + " " + n(r.Top) + "Z";
  }
  // Path data needs a decimal point whatever the locale is, and std::to_chars guarantees that. It
  // writes no terminating null, so the string is built from the end pointer.
  static std::string FloatToStrDot(float v) {
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
  }
};

// Creates a label of type T, TLabel or TWrapLabel here. Hit testing is off so that clicks and
// hovering reach the item beneath the text. The font is edited in place, so FontChanged has to
// follow for the label to take it up.
template <class T>
T* PageLabel(TComponent* AOwner, TFmxObject* AParent, const std::string& AText, float ASize, bool ABold,
             TAlphaColor AColor) {
  auto* l = new T(AOwner);
  l->SetParent(AParent);
  l->SetHitTest(false);
  l->SetText(AText);
  l->Font().Size = ASize;
  l->Font().Style = ABold ? fsBold : 0;
  l->FontChanged();
  l->SetFontColor(AColor);
  l->SetVertTextAlign(taLeading);
  return l;
}

// Gives the width of the text without needing a control. Size and weight must match those of the
// label being planned, or LayoutPage works with the wrong width.
float MeasureText(const std::string& AText, float ASize, bool ABold) {
  TTextLayout layout;
  layout.Text = AText;
  layout.Font.Size = ASize;
  layout.Font.Style = ABold ? fsBold : 0;
  return layout.TextWidth();
}
}  // namespace

TzpStartPanel::TzpStartPanel(TComponent* AOwner, TzpHost* AHost) : TzpPanel(AOwner, AHost) {
  FScroll = new TVertScrollBox(this);
  FScroll->SetParent(this);
  FScroll->SetAlign(TAlignLayout::Client);
  FScroll->SetShowScrollBars(true);
  // Can fire while the page is still being built; LayoutPage returns until FTip, the last part
  // created, exists.
  FScroll->OnResize = [this](TControl*) { LayoutPage(); };

  FContent = new TLayout(this);
  FContent->SetParent(FScroll);

  FHero = new THero(this);
  FHero->SetParent(FContent);
  FHero->XRadius = FHero->YRadius = 14;
  FHero->Stroke.Kind = bkNone;
  // The circle below starts at -40, -70 and so reaches beyond the banner; clipping cuts off what
  // sticks out.
  FHero->SetClipChildren(true);

  auto* circle = new TEllipse(this);
  circle->SetParent(FHero);
  circle->SetBounds(-40, -70, 260, 260);
  circle->Fill.Color = 0x2200A7E1;
  circle->Stroke.Kind = bkNone;
  circle->SetHitTest(false);

  FLogo = ZpCreateLogo(this, FHero, 104);
  FLogo->SetPosition(36, 32);

  FTitle = PageLabel<TLabel>(this, FHero, ZpTrFmt("Willkommen bei %s", {kZpProductName}), 26, true,
                             TAlphaColors::White);
  FSub = PageLabel<TWrapLabel>(
      this, FHero,
      ZpTr("PDF ansehen, bearbeiten und E-Rechnungen prüfen") + " – " +
          ZpTr("ZUGFeRD, Factur-X, XRechnung, Peppol und alle europäischen Formate, PDF/A für das Archiv."),
      12.5f, false, 0xFFD8EDFF);
  FPrimary = MakeBannerButton(ZpTr("PDF öffnen …"), "file.open", true);
  FSecondary = MakeBannerButton(ZpTr("Neues leeres PDF"), "file.new", false);

  FQuickCaption = PageLabel<TLabel>(this, FContent, ZpTr("Schnellstart"), 15, true, FPalette.Text);
  FTiles = new TFlowLayout(this);
  FTiles->SetParent(FContent);
  FTiles->SetHorizontalGap(kTileGap);
  FTiles->SetVerticalGap(kTileGap);
  struct TTileDef {
    const char* Glyph;
    std::string Title, Text;
    const char* Command;
  };
  // Three of the four tiles run the same open command; they differ only in what they tell the
  // user.
  const TTileDef tiles[] = {
      {"folder_open", ZpTr("PDF öffnen"), ZpTr("PDF-Dateien und XML-Rechnungen öffnen, ansehen und bearbeiten."),
       "file.open"},
      {"document_add", ZpTr("Neues PDF"),
       ZpTr("Ein leeres A4-Dokument anlegen und mit Text, Bildern und Anmerkungen füllen."), "file.new"},
      {"checkmark_circle", ZpTr("E-Rechnung prüfen"),
       ZpTr("XRechnung, ZUGFeRD, Factur-X, Peppol, FatturaPA … öffnen und nach EN 16931 prüfen."), "file.open"},
      {"document_pdf", ZpTr("PDF/A für das Archiv"),
       ZpTr("Dokument öffnen und als PDF/A-1 bis PDF/A-4 speichern (Datei → Kopie als PDF/A)."), "file.open"},
  };
  for (const TTileDef& t : tiles) FTileList.push_back(MakeTile(t.Glyph, t.Title, t.Text, t.Command));
  // The tiles are as tall as the longest description needs in the interface's language, all
  // alike: a fixed height cut the fourth line off.
  float text = kTileTextHeight;
  // The cast holds because MakeTile creates nothing but TzpItem objects. Heights are rounded up so
  // that a fraction does not cut into the last line.
  for (TRectangle* t : FTileList)
    if (auto* wrap = dynamic_cast<TWrapLabel*>(static_cast<TzpItem*>(t)->Text))
      text = std::max(text, std::ceil(wrap->WrappedHeight(kTileTextWidth)));
  // The tile grows by as much as the text exceeds its least height. A wrapped height of 68 gives
  // 96 + 68 - 54 = 110, which keeps the 6 below the text.
  FTileHeight = kTileHeight + text - kTileTextHeight;
  for (TRectangle* t : FTileList) {
    t->SetHeight(FTileHeight);
    static_cast<TzpItem*>(t)->Text->SetHeight(text);
  }

  FRecentCaption = PageLabel<TLabel>(this, FContent, ZpTr("Zuletzt geöffnet"), 15, true, FPalette.Text);
  FRecentBox = new TLayout(this);
  FRecentBox->SetParent(FContent);
  FEmpty = PageLabel<TLabel>(this, FRecentBox, ZpTr("Noch keine Dateien geöffnet."), 12, false,
                             FPalette.TextGedaempft);
  FEmpty->SetBounds(0, 4, 600, 24);
  FTip = PageLabel<TLabel>(this, FContent,
                           // clang-format off
                           ZpTr("Tipp: Strg+O öffnet eine Datei, Strg+Mausrad ändert den Zoom; der Schieber unten rechts stellt die Anzeigegröße der Oberfläche ein."),
                           // clang-format on
                           11, false, FPalette.TextGedaempft);
  ApplyTheme(FPalette);
  RebuildRows();
}

TzpStartPanel::~TzpStartPanel() {
  // The controls go with their owner; the lists only point at them.
  BeginDestroy();
}

TControl* TzpStartPanel::Logo() const { return FLogo; }
TControl* TzpStartPanel::Subtitle() const { return FSub; }

// Builds a button on the banner: white with dark text for the primary one, translucent white with
// an outline for the other. The command is kept in TagString and read back through CommandOf at
// the click.
TRectangle* TzpStartPanel::MakeBannerButton(const std::string& ACaption, const std::string& ACommand,
                                            bool APrimary) {
  auto* b = new TzpItem(this);
  b->SetParent(FHero);
  b->XRadius = b->YRadius = 8;
  b->SetCursor(crHandPoint);
  b->TagString = ACommand;
  if (APrimary) {
    b->Fill.Color = TAlphaColors::White;
    b->Stroke.Kind = bkNone;
  } else {
    // Colours carry alpha in the top byte, so this is white at about 12 % over the gradient, and
    // the outline below is white at about 69 %.
    b->Fill.Color = 0x1FFFFFFF;
    b->Stroke.Color = 0xB0FFFFFF;
  }
  auto* caption = PageLabel<TLabel>(this, b, ACaption, 13, true, APrimary ? 0xFF2B579A : TAlphaColors::White);
  caption->SetAlign(TAlignLayout::Client);
  caption->SetHorzTextAlign(taCenter);
  // PageLabel aligns text to the top, so the vertical centring has to be set again here.
  caption->SetVertTextAlign(taCenter);
  b->Title = caption;
  b->OnMouseEnter = [](TControl* c) { c->SetOpacity(0.88f); };
  b->OnMouseLeave = [](TControl* c) { c->SetOpacity(1); };
  b->OnClick = [this](TControl* c) {
    if (const std::string& cmd = CommandOf(c); !cmd.empty() && FHost) FHost->Execute(cmd);
  };
  return b;
}

// Builds a tile with its icon, title and description. The tile, icon and glyph colours are left to
// ApplyTheme, which the constructor calls once the tiles exist; the height set here is also
// provisional until the longest text has been measured.
TRectangle* TzpStartPanel::MakeTile(const std::string& AGlyph, const std::string& ATitle, const std::string& AText,
                                    const std::string& ACommand) {
  auto* tile = new TzpItem(this);
  tile->SetParent(FTiles);
  tile->SetSize(kTileWidth, kTileHeight);
  tile->XRadius = tile->YRadius = 10;
  tile->SetCursor(crHandPoint);
  tile->TagString = ACommand;
  auto* icon = new TRectangle(this);
  icon->SetParent(tile);
  icon->SetBounds(14, 16, 40, 40);
  icon->XRadius = icon->YRadius = 10;
  icon->Stroke.Kind = bkNone;
  icon->SetHitTest(false);
  tile->Icon = icon;
  auto* glyph = new TzpGlyphBox(this);
  glyph->SetParent(icon);
  glyph->SetBounds(8, 8, 24, 24);
  glyph->Glyph = AGlyph;
  glyph->PixelSize = 48;
  tile->GlyphBox = glyph;
  tile->Title = PageLabel<TLabel>(this, tile, ATitle, 13, true, FPalette.Text);
  tile->Title->SetBounds(66, 16, 156, 20);
  tile->Text = PageLabel<TWrapLabel>(this, tile, AText, 11, false, FPalette.TextGedaempft);
  tile->Text->SetBounds(66, 36, kTileTextWidth, kTileTextHeight);
  tile->OnMouseEnter = [this](TControl* c) { ColourItem(static_cast<TRectangle*>(c), true); };
  tile->OnMouseLeave = [this](TControl* c) { ColourItem(static_cast<TRectangle*>(c), false); };
  tile->OnClick = [this](TControl* c) {
    if (const std::string& cmd = CommandOf(c); !cmd.empty() && FHost) FHost->Execute(cmd);
  };
  return tile;
}

// Builds the row for one recent file, showing its name above its folder and the full path as a
// hint. It takes its colours from FPalette at once, because rows are made anew after each theme
// change instead of being recoloured.
TRectangle* TzpStartPanel::MakeRow(const std::string& APath, float AWidth) {
  namespace fs = std::filesystem;
  const fs::path path(APath);
  auto* row = new TzpItem(this);
  row->SetParent(FRecentBox);
  row->SetSize(AWidth, kRowHeight);
  row->XRadius = row->YRadius = 8;
  row->SetCursor(crHandPoint);
  row->SetHint(APath);
  // The same command string as in OpenRecent, so a click and a call by index do the same.
  row->TagString = "file.openpath:" + APath;
  auto* glyph = new TzpGlyphBox(this);
  glyph->SetParent(row);
  glyph->SetBounds(14, 14, 24, 24);
  // Only the exact lower-case extension marks an invoice file.
  glyph->Glyph = path.extension() == ".xml" ? "code" : "document_pdf";
  glyph->Color = FPalette.Akzent;
  row->GlyphBox = glyph;
  row->Title = PageLabel<TLabel>(this, row, path.filename().string(), 13, true, FPalette.Text);
  row->Title->SetBounds(50, 8, 800, 20);
  row->Text = PageLabel<TLabel>(this, row, path.parent_path().string(), 11, false, FPalette.TextGedaempft);
  row->Text->SetBounds(50, 28, 800, 18);
  ColourItem(row, false);
  row->OnMouseEnter = [this](TControl* c) { ColourItem(static_cast<TRectangle*>(c), true); };
  row->OnMouseLeave = [this](TControl* c) { ColourItem(static_cast<TRectangle*>(c), false); };
  row->OnClick = [this](TControl* c) {
    if (const std::string& cmd = CommandOf(c); !cmd.empty() && FHost) FHost->Execute(cmd);
  };
  return row;
}

// Colours a tile or row for its hovered or resting state. It reads FPalette, not a palette passed
// in, so that must be current before the call.
void TzpStartPanel::ColourItem(TRectangle* AItem, bool AHover) {
  AItem->Fill.Color = AHover ? FPalette.Hover : FPalette.Sekundaer;
  AItem->Stroke.Kind = bkSolid;
  AItem->Stroke.Color = AHover ? FPalette.Akzent : FPalette.Rahmen;
  AItem->Repaint();
}

// Keeps the list as given: the order is preserved, and a path listed twice gets two rows.
void TzpStartPanel::SetRecent(const std::vector<std::string>& AFiles) {
  FRecentFiles = AFiles;
  RebuildRows();
}

void TzpStartPanel::RebuildRows() {
  // The box is missing early in construction, and during destruction the rows belong to the
  // teardown.
  if (!FRecentBox || Destroying()) return;
  // Rows are deleted here outright, and the list is cleared straight after so that no dangling
  // pointers remain for LayoutPage to walk over.
  for (TRectangle* row : FRecentRows) delete row;
  FRecentRows.clear();
  // A provisional width, which may be 0; LayoutPage sets the final bounds of every row at the end.
  const float width = FContent ? FContent->Width() : 0;
  for (const std::string& path : FRecentFiles) FRecentRows.push_back(MakeRow(path, width));
  FEmpty->SetVisible(FRecentRows.empty());
  LayoutPage();
}

void TzpStartPanel::OpenRecent(int32_t AIndex) {
  // An index outside the list, or a missing host, does nothing.
  if (AIndex < 0 || AIndex >= RecentCount() || !FHost) return;
  FHost->Execute("file.openpath:" + FRecentFiles[static_cast<size_t>(AIndex)]);
}

const std::string& TzpStartPanel::CommandOf(const TControl* AControl) {
  // The function returns a reference, so the empty result needs an object that outlives the call.
  // A null control or one that is not a TzpItem ends up here, since the dynamic_cast then gives
  // null.
  static const std::string kNone;
  auto* item = dynamic_cast<const TzpItem*>(AControl);
  return item ? item->TagString : kNone;
}

std::string TzpStartPanel::GlyphOf(const TControl* AControl) {
  auto* item = dynamic_cast<const TzpItem*>(AControl);
  // Banner buttons are given a title but no glyph box or description, which is why the part is
  // checked as well as the type, here and in the two functions below.
  return item && item->GlyphBox ? item->GlyphBox->Glyph : std::string();
}

std::string TzpStartPanel::TitleOf(const TControl* AControl) {
  auto* item = dynamic_cast<const TzpItem*>(AControl);
  return item && item->Title ? item->Title->Text() : std::string();
}

std::string TzpStartPanel::TextOf(const TControl* AControl) {
  auto* item = dynamic_cast<const TzpItem*>(AControl);
  return item && item->Text ? item->Text->Text() : std::string();
}

void TzpStartPanel::ApplyTheme(const TzpPalette& P) {
  TzpPanel::ApplyTheme(P);
  // FTip is the last part the constructor creates, so once it exists all the others used below do
  // too.
  if (!FTip) return;
  FQuickCaption->SetFontColor(P.Text);
  FRecentCaption->SetFontColor(P.Text);
  FEmpty->SetFontColor(P.TextGedaempft);
  FTip->SetFontColor(P.TextGedaempft);
  for (TRectangle* t : FTileList) {
    auto* tile = static_cast<TzpItem*>(t);
    // ColourItem and RebuildRows take their colours from FPalette, not from P, so both depend on
    // the base call at the top having come first.
    ColourItem(tile, false);
    tile->Icon->Fill.Color = P.Auswahl;
    tile->GlyphBox->Color = P.Akzent;
    tile->Title->SetFontColor(P.Text);
    tile->Text->SetFontColor(P.TextGedaempft);
    tile->Repaint();
  }
  // Recreates the recent rows in the new colours and lays the page out again.
  RebuildRows();
}

void TzpStartPanel::Resized() {
  TzpPanel::Resized();
  LayoutPage();
}

// Places everything from top to bottom for the current width. FLayingOut blocks re-entry, as
// setting bounds here can trigger a resize that calls this again.
void TzpStartPanel::LayoutPage() {
  if (!FTip || FLayingOut || Destroying()) return;
  FLayingOut = true;
  const float w = FScroll->Width();
  // A width of 1200 gives a column of 980 starting at 110, and 600 gives 552 starting at 24. At
  // 300 the column stays at 320 and is wider than the view.
  const float c = std::min(kMaxContent, std::max(kMinContent, w - 48));
  const float contentLeft = std::max(24.0f, (w - c) / 2);

  const bool logo = c >= 520;
  FLogo->SetVisible(logo);
  // With the logo the text starts after its 36 offset, its 104 width and a gap of 28. The text
  // width t comes to 788 for a column of 980 and 268 for one of 320, so the divisions by t below
  // cannot meet zero.
  const float l = logo ? 168 : 28;
  const float t = std::max(120.0f, c - l - 24);

  const float measured = MeasureText(FTitle->Text(), 26, true);
  float size = 26;
  // Shrinks the title in proportion to its width at size 26: 400 wide in 268 of space gives 17.42,
  // floored to 17. It stops at 16, even if the title is then still too wide.
  if (measured > t) size = std::max(16.0f, std::floor(t * 26 / measured));
  FTitle->Font().Size = size;
  FTitle->FontChanged();
  FTitle->SetBounds(l, 34, t, size + 12);

  // Estimates the wrapped lines from the unwrapped width, with 8 % added for space lost at line
  // ends. A width of 900 in 788 gives 1.23, so 2 lines and a height of 39.
  const float lines = std::ceil(MeasureText(FSub->Text(), 12.5f, false) * 1.08f / t);
  const float subHeight = lines * 17.5f + 4;
  FSub->SetBounds(l, FTitle->Top() + FTitle->Height() + 2, t, subHeight);

  const float buttonsTop = FSub->Top() + subHeight + 10;
  // Both buttons share the text width with a gap of 12: at 268 each gets 128, and from 348 upwards
  // the full 168.
  const float b = std::min(168.0f, (t - 12) / 2);
  FPrimary->SetBounds(l, buttonsTop, b, 34);
  FSecondary->SetBounds(l + b + 12, buttonsTop, b, 34);
  // The banner grows with its contents. With a title at size 26 and two lines of subtitle, the
  // buttons start at 123 and the height is 123 + 34 + 24 = 181; shorter contents get 172.
  FHero->SetBounds(0, 28, c, std::max(172.0f, buttonsTop + 34 + 24));

  float y = FHero->Top() + FHero->Height() + 30;
  FQuickCaption->SetBounds(0, y, c, 24);
  y += 32;
  const int32_t count = static_cast<int32_t>(FTileList.size());
  // The last tile in a line needs no gap after it, so one gap is added to the width before
  // dividing. A column of 980 holds 4 tiles, 552 holds 2 and 320 holds 1.
  const int32_t columns = std::max(1, static_cast<int32_t>(std::floor((c + kTileGap) / (kTileWidth + kTileGap))));
  // Rounds up, so a partly filled line counts: 4 tiles in 3 columns take 2 lines. The height then
  // drops the gap after the last line.
  const int32_t rows = (count + columns - 1) / columns;
  const float tilesHeight = static_cast<float>(rows) * (FTileHeight + kTileGap) - kTileGap;
  FTiles->SetBounds(0, y, c, tilesHeight);
  FTiles->Realign();
  y += tilesHeight + 30;
  FRecentCaption->SetBounds(0, y, c, 24);
  y += 32;
  for (size_t i = 0; i < FRecentRows.size(); ++i)
    FRecentRows[i]->SetBounds(0, static_cast<float>(i) * kRowStep, c, kRowHeight);
  // The empty box is 30 high to hold the notice, which ends at 28. Three rows take 174, including
  // the gap after the last one.
  const float boxHeight = FRecentRows.empty() ? 30 : static_cast<float>(FRecentRows.size()) * kRowStep;
  FRecentBox->SetBounds(0, y, c, boxHeight);
  y += boxHeight + 20;
  FTip->SetBounds(0, y, c, 20);
  FContent->SetBounds(contentLeft, 0, c, y + 40);
  // Comes after the content has its final height, so that the scroll range is worked out from the
  // new size.
  FScroll->ContentChanged();
  FLayingOut = false;
}
