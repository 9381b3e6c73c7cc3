/*
 * Puts a style on screen by walking the control trees of the open forms and exchanging colours.
 * ZpThemeAnwenden records the style and calls ZpThemeAufObjektAnwenden for each form, which
 * fetches the new, the light and the dark palette and starts the recursive ZpThemeUmfaerben. A
 * colour found in either known palette is replaced by its counterpart in the new one, so the walk
 * need not know which style was shown before. The same walk evens out control sizes and fixes
 * drop-downs and check boxes. Locating and reading style data is a separate path that
 * ZpThemeAnwenden does not use.
 */
#include "app/services/zefPDFApp.ThemeApply.h"

#include <filesystem>

#include "app/services/zefPDFApp.Modules.h"
#include "app/services/zefPDFApp.Settings.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "platform/fmx/zefFmx.StyleFixups.h"
#include "ui/ribbon/zefRibbon.SVGImage.h"

namespace {

std::string GError;

namespace fs = std::filesystem;

// With the error code, a missing or unreadable path counts as "no file" instead of throwing.
bool IsFile(const fs::path& APath) {
  std::error_code ec;
  return fs::is_regular_file(APath, ec);  // follows symbolic links
}

// On Linux this link points to the running binary. The result is empty when the link cannot be
// read.
std::string ExeFolder() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.parent_path().string();
}

// An object that is both a combo box and a list box does not count as an edit.
bool EditLike(TFmxObject* AObj) {
  return dynamic_cast<TEdit*>(AObj) || (dynamic_cast<TComboBox*>(AObj) && !dynamic_cast<TListBox*>(AObj));
}

// Starts at the parent, so the object itself is not tested.
bool HasEditAncestor(TFmxObject* AObj) {
  for (TFmxObject* p = AObj->Parent(); p; p = p->Parent())
    if (EditLike(p)) return true;
  return false;
}

bool InEither(TAlphaColor c, TAlphaColor TzpPalette::*AField, const TzpPalette& L, const TzpPalette& D) {
  return c == L.*AField || c == D.*AField;
}

// The combo-box and check-box fix-ups, shared with ZpThemeDropdowns.
void DropdownFixups(TFmxObject* AObj) {
  if (auto* check = dynamic_cast<TCheckBox*>(AObj)) {
    // A handler that is already set stays, and the indicator fix-up is then not installed for that
    // box.
    if (!check->OnApplyStyleLookup) check->OnApplyStyleLookup = &TzpKaestchen::StyleAngewendet;
    check->ApplyStyleLookup();
  }
  if (auto* combo = dynamic_cast<TComboBox*>(AObj); combo && !dynamic_cast<TListBox*>(AObj))
    FmxUseCustomDropDown(*combo);
}

// Runs again at each style change, so the results must be stable: 28 is excluded for edits, and a
// button set to 32 stays at 32. Edits outside 22 to 40 and buttons outside 28 to 42 keep their
// height.
void SizeFixups(TFmxObject* AObj) {
  if (auto* box = dynamic_cast<TScrollBox*>(AObj)) {
    if (FmxScrollBarWidth(*box) != 10) FmxSetScrollBarWidth(*box, 10);
    if (FmxScrollBarHeight(*box) != 10) FmxSetScrollBarHeight(*box, 10);
  }
  if (EditLike(AObj)) {
    auto* c = static_cast<TControl*>(AObj);
    const float h = c->Height();
    if (h >= 22 && h <= 40 && h != 28) {
      // Unaligned edits keep their centre.
      const float top = c->Align() == TAlignLayout::None ? c->Top() + (h - 28) / 2 : c->Top();
      // An unaligned edit at top 100 with height 22 moves to 100 + (22 − 28) / 2 = 97; its centre
      // is 111 before and after.
      c->SetBounds(c->Left(), top, c->Width(), 28);
    }
  }
  if (auto* b = dynamic_cast<TButton*>(AObj)) {
    if (b->Height() >= 28 && b->Height() <= 42) b->SetHeight(32);
  }
}

// The fill's present colour tells its role: 0xFFEEF3F8 is the light Sekundaer and becomes
// 0xFFCFCFCF in the dark style, and that value is recognised on the way back. Line and frame
// colours merge, into Linie for fills and into Rahmen for strokes. A colour that matches no test
// stays as it is.
void RecolourRectangle(TRectangle* r, const TzpPalette& P, const TzpPalette& L, const TzpPalette& D) {
  if (r->Fill.Kind == bkSolid) {
    TAlphaColor& c = r->Fill.Color;
    // Inside an edit or combo box the role is known from the place, so the old colour does not
    // matter.
    if (HasEditAncestor(r)) c = P.Feld;
    else if (InEither(c, &TzpPalette::Linie, L, D) || InEither(c, &TzpPalette::Rahmen, L, D)) c = P.Linie;
    else if (InEither(c, &TzpPalette::Sekundaer, L, D)) c = P.Sekundaer;
    else if (InEither(c, &TzpPalette::Hinweis, L, D)) c = P.Hinweis;
    else if (InEither(c, &TzpPalette::Navigation, L, D)) c = P.Navigation;
    else if (c == 0xFFFFFFFF || InEither(c, &TzpPalette::Inhalt, L, D)) c = P.Inhalt;
    else if (InEither(c, &TzpPalette::Akzent, L, D)) c = P.Akzent;
  }
  if (r->Stroke.Kind == bkSolid) {
    TAlphaColor& c = r->Stroke.Color;
    if (InEither(c, &TzpPalette::Linie, L, D) || InEither(c, &TzpPalette::Rahmen, L, D)) c = P.Rahmen;
  }
}

void RecolourLabel(TLabel* l, const TzpPalette& P, const TzpPalette& L, const TzpPalette& D) {
  // The label takes its font colour from the style, so a colour set here would not be its own.
  if (l->StyledSettings & ssFontColor) return;
  const TAlphaColor c = l->FontColor();
  if (InEither(c, &TzpPalette::TextGedaempft, L, D)) l->SetFontColor(P.TextGedaempft);
  else if (c == 0xFF000000 || InEither(c, &TzpPalette::Text, L, D)) l->SetFontColor(P.Text);
  else if (InEither(c, &TzpPalette::Akzent, L, D)) l->SetFontColor(P.Akzent);
}

}  // namespace

std::string ZpThemeStyleDatei(TzpVisualStyle AStyle) {
  if (AStyle == zvsSystem) return {};
  const std::string name = AStyle == zvsHell ? "ZefwerkHell.Style" : "ZefwerkDunkel.Style";
  const fs::path exe = ExeFolder();
  std::error_code ec;
  const fs::path cwd = fs::current_path(ec);
  // Beside the program, the working folder, then the installed shared data.
  for (const fs::path& folder : {exe, cwd, exe / ".." / "share" / "zefpdf", exe / ".." / "share" / "zefpdf" / "StartUp"}) {
    if (folder.empty()) continue;
    const fs::path p = folder / "Styles" / name;
    if (IsFile(p)) return p.string();
  }
  fs::path level = exe;
  // Tries the program's folder and then four parents: for /a/b/build/bin these are that folder,
  // /a/b/build, /a/b, /a and /. The root is its own parent, which ends the loop early for shorter
  // paths.
  for (int i = 0; i < 5 && !level.empty(); ++i) {
    const fs::path p = level / "Assets" / "Styles" / name;
    if (IsFile(p)) return p.string();
    if (level == level.parent_path()) break;
    level = level.parent_path();
  }
  return {};
}

bool ZpThemeStyleDaten(TzpVisualStyle AStyle, TBytes& AData) {
  AData.clear();
  // zvsSystem names no data of its own; callers resolve it with ZpThemeEffektiv first.
  if (AStyle == zvsSystem) return false;
  if (ZpLibraryRead(zlkResources, AStyle == zvsHell ? "STYLE_HELL" : "STYLE_DUNKEL", AData) && !AData.empty())
    return true;
  // Drops whatever the library call left behind before the file is tried.
  AData.clear();
  const std::string path = ZpThemeStyleDatei(AStyle);
  if (path.empty()) return false;
  AData = ReadAllBytes(path);
  return true;
}

bool ZpThemeAnwenden(TzpVisualStyle AStyle, bool ASpeichern) {
  // Must come before the walk, because ZpPalette() reads the recorded style.
  ZpThemeSetAktuell(AStyle);
  GError.clear();
  // The toolkit under this layer takes no style data: Qt keeps its own style and the style shows
  // through the recolouring below.
  GError = "Style-Daten fehlen";
  for (TCommonCustomForm* f : FmxOpenForms()) ZpThemeAufObjektAnwenden(f);
  if (ASpeichern) {
    // Writes the words that ZpThemeGespeichert understands. The choice "system" is stored as such,
    // not as the style it currently resolves to, so the next start follows the desktop again.
    ZpSettings().SetString("ui.style", AStyle == zvsHell ? "hell" : AStyle == zvsDunkel ? "dunkel" : "system");
    ZpSettings().Save();
  }
  // Tells that no toolkit style was activated; the recolouring and any saving have been done by
  // now.
  return false;
}

std::string ZpThemeFehler() { return GError; }

void ZpThemeAufObjektAnwenden(TFmxObject* AObj) {
  if (!AObj) return;
  // L and D name their style outright, so they do not depend on the desktop or on the style in
  // effect.
  const TzpPalette P = ZpPalette(), L = ZpPalette(zvsHell), D = ZpPalette(zvsDunkel);
  if (auto* form = dynamic_cast<TCommonCustomForm*>(AObj)) form->Fill = {bkSolid, P.Inhalt};
  ZpThemeUmfaerben(AObj, P, L, D);
  if (auto* c = dynamic_cast<TControl*>(AObj)) c->Repaint();
  else if (auto* form = dynamic_cast<TCommonCustomForm*>(AObj)) form->Invalidate();
}

void ZpThemeDropdowns(TFmxObject* AObj) {
  if (!AObj) return;
  DropdownFixups(AObj);
  for (int32_t i = 0; i < AObj->ChildrenCount(); ++i) ZpThemeDropdowns(AObj->Children(i));
}

// AObj must not be null; ZpThemeAufObjektAnwenden checks that. The first matching type wins, and
// IzpThemeClient is asked first, so a rectangle that is also a client colours itself. The children
// are visited in every case, also those of a client.
void ZpThemeUmfaerben(TFmxObject* AObj, const TzpPalette& ANew, const TzpPalette& ALight, const TzpPalette& ADark) {
  SizeFixups(AObj);
  DropdownFixups(AObj);
  if (auto* client = dynamic_cast<IzpThemeClient*>(AObj)) {
    client->ApplyTheme(ANew);
  } else if (auto* r = dynamic_cast<TRectangle*>(AObj)) {
    RecolourRectangle(r, ANew, ALight, ADark);
    r->Repaint();
  } else if (auto* line = dynamic_cast<TLine*>(AObj)) {
    TAlphaColor& c = line->Stroke.Color;
    if (line->Stroke.Kind == bkSolid &&
        (InEither(c, &TzpPalette::Linie, ALight, ADark) || InEither(c, &TzpPalette::Rahmen, ALight, ADark)))
      c = ANew.Linie;
    line->Repaint();
  } else if (auto* l = dynamic_cast<TLabel*>(AObj)) {
    RecolourLabel(l, ANew, ALight, ADark);
  } else if (auto* svg = dynamic_cast<TZefSvgImage*>(AObj)) {
    // White glyphs sit on coloured ground and stay white.
    const TAlphaColor c = svg->FixedColor();
    // Apart from white, a glyph that is not in an accent colour takes the text colour, whatever it
    // had before.
    if (c != 0xFFFFFFFF) svg->SetFixedColor(InEither(c, &TzpPalette::Akzent, ALight, ADark) ? ANew.Akzent : ANew.Text);
  }
  for (int32_t i = 0; i < AObj->ChildrenCount(); ++i) ZpThemeUmfaerben(AObj->Children(i), ANew, ALight, ADark);
}

void TzpKaestchen::StyleAngewendet(TFmxObject* ASender) {
  // The 16 wide box leaves 2 free on either side of the 20 wide column.
  if (auto* check = dynamic_cast<TCheckBox*>(ASender)) FmxSetCheckIndicator(*check, 16, 20);
}
