/*
 * Mirrors a ribbon as the menu bar of the application's main window. A timer calls Refresh, which
 * attaches to the form's menu, describes the ribbon as a signature string and rebuilds the items
 * when that string has changed; otherwise it just updates enabled, checked and visible states.
 * Generated items find their target through maps from item to button, group or backstage index,
 * and free notifications remove entries whose target has gone. Clearing the signature is the
 * common way to ask for a rebuild at the next Refresh. Detach undoes everything and may be called
 * repeatedly.
 */
#include "ui/ribbon/zefRibbon.MacMenu.h"

#include <algorithm>
#include <cstdio>

#include "platform/fmx/zefFmx.Clock.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "ui/ribbon/zefRibbon.Backstage.h"
#include "ui/ribbon/zefRibbon.Button.h"
#include "ui/ribbon/zefRibbon.Glyphs.h"
#include "ui/ribbon/zefRibbon.Group.h"
#include "ui/ribbon/zefRibbon.MacTheme.h"
#include "ui/ribbon/zefRibbon.Page.h"
#include "ui/ribbon/zefRibbon.PopupMenu.h"
#include "ui/ribbon/zefRibbon.Ribbon.h"

// Counts the attempts to hand the menu to the form, successful or not; the text below describes
// the latest attempt.
int32_t ZefRibbonMacMenuSetCount = 0;
std::string ZefRibbonMacMenuDiagnostics;

namespace {

// Folds just A to Z. "INFO" equals "info", but the bytes of "Ü" and "ü" stay different.
bool SameAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool AnyOf(std::string_view s, std::initializer_list<const char*> AWords) {
  return std::any_of(AWords.begin(), AWords.end(), [s](const char* w) { return SameAscii(s, w); });
}

// Gives objects an identity in the signature: replacing a button by another with the same caption
// at a different address still causes a rebuild.
std::string Hex(const void* p) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%p", p);
  return buf;
}

// The two tables below fill these fields by position, so their order must match.
struct TTexts {
  const char *About, *Settings, *Opening, *FileFallback, *Help, *ShowHelp;
};
constexpr TTexts kGerman{"Über %s", "Einstellungen …", "anzeigen", "Dateiübersicht…", "Hilfe", "Hilfe anzeigen"};
constexpr TTexts kEnglish{"About %s", "Settings…", "overview", "File…", "Help", "Show Help"};

// Replaces the first placeholder only and does not scan the inserted text, so a window title that
// contains a percent sign is shown as it is.
std::string Format(const char* AFormat, const std::string& AArg) {
  std::string s = AFormat;
  if (size_t at = s.find("%s"); at != std::string::npos) s.replace(at, 2, AArg);
  return s;
}

// The ribbon's backstage: sections and actions are its children.
class TBackstageReader : public IZefRibbonMacMenuBackstage {
 public:
  explicit TBackstageReader(TZefRibbonBackstage* ABackstage) : FBackstage(ABackstage) {}
  // A section's index here counts sections only; other children of the backstage are skipped.
  // Hidden actions are listed too, with their flag, so action indexes agree with those of
  // Actions().
  std::vector<TZefRibbonMacBackstageSection> MacMenuSections() override {
    std::vector<TZefRibbonMacBackstageSection> r;
    for (int32_t i = 0; i < FBackstage->ChildrenCount(); ++i) {
      auto* sec = dynamic_cast<TZefRibbonBackstageSection*>(FBackstage->Children(i));
      if (!sec) continue;
      TZefRibbonMacBackstageSection out{sec, sec->Caption(), sec->Glyph(), {}};
      for (TZefRibbonBackstageAction* a : Actions(sec))
        out.Actions.push_back({a->Caption(), a->Glyph(), a->Enabled(), a->Visible()});
      r.push_back(std::move(out));
    }
    return r;
  }
  int32_t MacMenuBottomItemCount() override { return FBackstage->BottomMenuItemCount(); }
  bool MacMenuBottomReverseOrder() override { return FBackstage->BottomMenuReverseOrder(); }
  std::vector<std::string> MacMenuItems() override { return FBackstage->Items(); }
  void MacMenuSetActiveIndex(int32_t AIndex) override { FBackstage->SetActiveIndex(AIndex); }
  void MacMenuRunAction(int32_t ASection, int32_t AAction) override {
    // The lists are read anew, so indexes stored in a menu item are checked against the backstage
    // as it stands now. An index out of range or a disabled action does nothing.
    const auto sections = MacMenuSections();
    if (ASection < 0 || ASection >= static_cast<int32_t>(sections.size())) return;
    const auto actions = Actions(static_cast<TZefRibbonBackstageSection*>(sections[ASection].Section));
    if (AAction < 0 || AAction >= static_cast<int32_t>(actions.size())) return;
    TZefRibbonBackstageAction* a = actions[static_cast<size_t>(AAction)];
    if (a->Enabled() && a->OnClick) a->OnClick(a);
  }
  void MacMenuItemClick(int32_t AIndex, const std::string& ACaption) override {
    if (FBackstage->OnItemClick) FBackstage->OnItemClick(FBackstage, AIndex, ACaption);
  }

 private:
  static std::vector<TZefRibbonBackstageAction*> Actions(TZefRibbonBackstageSection* ASection) {
    std::vector<TZefRibbonBackstageAction*> r;
    // A null section fails the loop condition and yields an empty list.
    for (int32_t i = 0; ASection && i < ASection->ChildrenCount(); ++i)
      if (auto* a = dynamic_cast<TZefRibbonBackstageAction*>(ASection->Children(i))) r.push_back(a);
    return r;
  }
  TZefRibbonBackstage* FBackstage;
};

}  // namespace

// Makes a caption fit one menu line: each CR or LF becomes a space of its own, then blanks and
// control characters are trimmed from both ends. The unsigned casts matter because bytes of
// non-ASCII letters could otherwise be negative and be trimmed as well.
std::string ZefRibbonMacMenuCaption(std::string_view S) {
  std::string s = ZefRibbonDisplayCaption(S);
  for (char& c : s)
    if (c == '\r' || c == '\n') c = ' ';
  auto trim = [](unsigned char c) { return c <= ' '; };
  size_t a = 0, b = s.size();
  while (a < b && trim(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && trim(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

// The whole caption must match, apart from ASCII case: "options" qualifies, "More options" does
// not. Rebuild also uses a nonzero result as its test for the settings section.
TShortCut ZefRibbonMacSettingsShortCut(std::string_view ACaption) {
  return AnyOf(ZefRibbonMacMenuCaption(ACaption), {"Optionen", "Einstellungen", "Options", "Settings", "Preferences"})
             ? 4284
             : 0;
}

// Decides the language of the whole mirror, since Rebuild picks its text table by this result.
bool ZefRibbonMacIsGermanFileCaption(std::string_view ACaption) {
  return AnyOf(ZefRibbonMacMenuCaption(ACaption), {"Datei", "Ablage"});
}

IZefRibbonMacMenu* ZefRibbonCreateMacMenu(TZefRibbon* ARibbon) {
  // The ribbon is both the owner and the source root, so the mirror is freed with it at the
  // latest.
  auto* m = new TZefRibbonMacMenu(ARibbon);
  m->SetSourceRoot(ARibbon);
  return m;
}

TZefRibbonMacMenu::TZefRibbonMacMenu(TComponent* AOwner) : TComponent(AOwner) {
  FRefreshTimer = new TClockTimer(this);
  // The ribbon is polled, it does not report changes itself. The timer stays off until SetActive
  // starts it.
  FRefreshTimer->SetInterval(200);
  FRefreshTimer->SetEnabled(false);
  FRefreshTimer->OnTimer = [this](TClockTimer*) { Refresh(); };
}

TZefRibbonMacMenu::~TZefRibbonMacMenu() {
  // Marks the object as going first: SetSourceRoot below may call Refresh if the mirror is still
  // active, and Refresh then returns at once.
  BeginDestroy();
  if (FRefreshTimer) FRefreshTimer->SetEnabled(false);
  Detach();
  SetBackstage(nullptr);
  SetSourceRoot(nullptr);
  for (TComponent* c : FWatched) c->RemoveFreeNotification(this);
  FWatched.clear();
}

void TZefRibbonMacMenu::SetActive(bool AActive) {
  if (AActive != FActive) {
    FActive = AActive;
    if (FRefreshTimer) FRefreshTimer->SetEnabled(AActive);
    if (!AActive) Detach();
    else Refresh();
  } else if (AActive) {
    // Activating an already active mirror brings the menu up to date at once, without waiting for
    // the timer.
    Refresh();
  }
}

void TZefRibbonMacMenu::SetSourceRoot(TControl* ARoot) {
  if (ARoot == FSourceRoot) return;
  if (FSourceRoot) FSourceRoot->RemoveFreeNotification(this);
  // The old items are removed before the root changes, as they point to buttons of the old one.
  Detach();
  FSourceRoot = ARoot;
  if (FSourceRoot) FSourceRoot->FreeNotification(this);
  if (FActive) Refresh();
}

void TZefRibbonMacMenu::SetBackstage(TControl* ABackstage) {
  if (ABackstage == FBackstage) return;
  if (FBackstage) FBackstage->RemoveFreeNotification(this);
  FBackstage = ABackstage;
  // The old reader holds a plain pointer to the old backstage, so it goes before a new one is
  // made.
  FBackstageReader.reset();
  if (auto* b = dynamic_cast<TZefRibbonBackstage*>(FBackstage)) FBackstageReader = std::make_unique<TBackstageReader>(b);
  if (FBackstage) FBackstage->FreeNotification(this);
  // No refresh here: the empty signature makes the next one rebuild.
  FStructureSignature.clear();
}

// The built-in backstage is read through the adapter; another control must implement the interface
// itself. Null means that there is no backstage to mirror, and callers test for it.
IZefRibbonMacMenuBackstage* TZefRibbonMacMenu::BackstageOf() const {
  if (FBackstageReader) return FBackstageReader.get();
  return dynamic_cast<IZefRibbonMacMenuBackstage*>(FBackstage);
}

void TZefRibbonMacMenu::SetMacTheme(TZefRibbonMacTheme ATheme) {
  if (ATheme == FTheme) return;
  FTheme = ATheme;
  // Icons get their colours when the items are made, so a new theme needs a rebuild and not just a
  // state update.
  FStructureSignature.clear();
  if (FActive) Refresh();
}

void TZefRibbonMacMenu::Watch(TComponent* AComponent) {
  // The set keeps one registration per component, even when the same button is reached twice, for
  // instance through a shared drop-down.
  if (FWatched.insert(AComponent).second) AComponent->FreeNotification(this);
}

void TZefRibbonMacMenu::Refresh() {
  if (Destroying()) return;
  if (!FActive || !FSourceRoot) {
    Detach();
    return;
  }
  // Comes before the signature, which contains the title of the attached form. A form that is
  // missing or is not the main window ends the refresh here.
  if (!Attach()) return;
  const std::string signature = StructureSignature();
  // A real signature starts with "A:", so a cleared one differs from it and leads to Rebuild.
  if (signature != FStructureSignature) {
    Rebuild();
    FStructureSignature = signature;
  } else if (!FNativeMenuSet) {
    // The items are current but the form has not accepted the menu yet: each refresh tries again
    // until it does.
    HandOver();
  }
  UpdateStates();
}

bool TZefRibbonMacMenu::Attach() {
  TCommonCustomForm* form = FSourceRoot->ParentForm();
  // Only the main window carries the menu bar.
  if (!form || form != Application().MainForm()) return false;
  if (form == FHostForm && FHostMenu) return true;
  Detach();
  TMainMenu* menu = nullptr;
  // A main menu that the form already has is reused, and the generated items join its own.
  // Children are searched before owned components.
  for (int32_t i = 0; i < form->ChildrenCount() && !menu; ++i) menu = dynamic_cast<TMainMenu*>(form->Children(i));
  for (int32_t i = 0; i < form->ComponentCount() && !menu; ++i)
    if (auto* m = dynamic_cast<TMainMenu*>(form->Components(i)); m && m != FOwnedMenu) menu = m;
  if (menu) {
    // A menu found as a component may sit elsewhere; it is moved onto the form.
    if (menu->Parent() != form) menu->SetParent(form);
  } else {
    // The mirror's own menu sits under a private holder: the form does not build it by itself.
    FMenuHolder = new TFmxObject(nullptr);
    FOwnedMenu = new TMainMenu(nullptr);
    FOwnedMenu->SetParent(FMenuHolder);
    menu = FOwnedMenu;
  }
  FHostForm = form;
  FHostMenu = menu;
  // Both are watched, since either can be freed before the mirror.
  form->FreeNotification(this);
  menu->FreeNotification(this);
  return true;
}

// Collects whatever would change the shape, texts or icons of the menu. Whether a button is
// enabled or checked is left out on purpose: these change often and UpdateStates handles them
// without a rebuild. A visible application button with the caption "File" and a hidden help button
// begin the string with "A:1:File|H:0".
std::string TZefRibbonMacMenu::StructureSignature() const {
  auto b = [](bool v) { return v ? std::string("1") : std::string("0"); };
  std::string s = "A:" + b(FAppButtonVisible) + ":" + FAppButtonCaption + "|H:" + b(FHelpButtonVisible) +
                  "|B:" + Hex(FBackstage) + "|T:" + std::to_string(ZefRibbonEffectiveMacTheme(FTheme));
  // The application menu carries the window's title, which the window integration may set later.
  if (FHostForm) s += "|W:" + FHostForm->Caption();
  if (auto* bs = BackstageOf()) {
    s += "|BM:" + std::to_string(bs->MacMenuBottomItemCount()) + ":" + b(bs->MacMenuBottomReverseOrder());
    for (const auto& sec : bs->MacMenuSections()) {
      s += "|S:" + Hex(sec.Section) + ":" + sec.Caption + ":" + sec.Glyph;
      for (const auto& a : sec.Actions) s += "|a:" + a.Caption + ":" + b(a.Visible);
    }
    for (const auto& i : bs->MacMenuItems()) s += "|I:" + i;
  }
  // A std::function, because the lambda calls itself for nested drop-downs. Buttons on levels 0 to
  // 3 are opened and those on level 4 just listed, as in AddButtonItem; the limit also ends a
  // drop-down that leads back to itself.
  std::function<void(const TZefRibbonButton*, int32_t)> button = [&](const TZefRibbonButton* c, int32_t L) {
    s += "|C:" + Hex(c) + ":" + c->Caption() + ":" + b(c->Visible()) + ":" + c->Glyph() + ":" +
         std::to_string(c->ImageIndex()) + ":" + std::to_string(c->LargeImageIndex()) + ":" +
         Hex(c->DropDownControl()) + ":" + b(c->SplitButton()) + ":" + c->Badge() + ":" +
         std::to_string(c->GlyphColor()) + ":" + std::to_string(c->GlyphAccentColor());
    if (auto* pm = dynamic_cast<TZefRibbonPopupMenu*>(c->DropDownControl()); pm && L <= 3)
      for (int32_t i = 0; i < pm->ChildrenCount(); ++i)
        if (auto* sub = dynamic_cast<TZefRibbonButton*>(pm->Children(i))) button(sub, L + 1);
  };
  for (int32_t i = 0; FSourceRoot && i < FSourceRoot->ChildrenCount(); ++i) {
    auto* page = dynamic_cast<TZefRibbonPage*>(FSourceRoot->Children(i));
    if (!page) continue;
    s += "|P:" + Hex(page) + ":" + page->Caption() + ":" + b(page->TabVisible()) + ":" +
         std::to_string(page->TabIndex());
    for (int32_t j = 0; j < page->ChildrenCount(); ++j) {
      auto* g = dynamic_cast<TZefRibbonGroup*>(page->Children(j));
      if (!g) continue;
      // FOverflowHidden takes part because Rebuild keeps groups that the page hid for lack of
      // room.
      s += "|G:" + Hex(g) + ":" + g->Caption() + ":" + b(g->Visible()) + ":" + b(g->FOverflowHidden);
      for (int32_t k = 0; k < g->ChildrenCount(); ++k)
        if (auto* c = dynamic_cast<TZefRibbonButton*>(g->Children(k))) button(c, 0);
    }
  }
  return s;
}

void TZefRibbonMacMenu::FreeGenerated() {
  std::vector<TMenuItem*> tops;
  // The member list is emptied before the deletions, so the removal notices of these items find
  // nothing in it and do not clear the signature.
  tops.swap(FGeneratedTopItems);
  for (auto it = tops.rbegin(); it != tops.rend(); ++it) delete *it;
  // The maps are keyed by the items just deleted, so they must be emptied with them.
  FBackstageItems.clear();
  FActionItems.clear();
  FCommandItems.clear();
  FCompactItems.clear();
  for (TComponent* c : FWatched) c->RemoveFreeNotification(this);
  FWatched.clear();
}

// Parent and owner differ on purpose: the parent decides where the item shows, while the owner is
// the top item whose deletion frees it.
TMenuItem* TZefRibbonMacMenu::NewItem(TFmxObject* AParent, const std::string& AText, TComponent* AOwner) {
  auto* item = new TMenuItem(AOwner);
  item->Text = AText;
  item->SetParent(AParent);
  return item;
}

TMenuItem* TZefRibbonMacMenu::NewTopItem(const std::string& AText) {
  auto* item = new TMenuItem(nullptr);  // freed by the mirror, which watches it
  item->Text = AText;
  item->SetParent(FHostMenu);
  item->FreeNotification(this);
  // The list holds only generated items, so FreeGenerated leaves the application's own entries in
  // a reused menu alone.
  FGeneratedTopItems.push_back(item);
  return item;
}

void TZefRibbonMacMenu::SetGlyph(TMenuItem* AItem, const std::string& AGlyph) {
  if (AGlyph.empty()) return;
  const TZefRibbonMacPalette p = ZefRibbonMacPaletteOf(FTheme);
  // The item gets a bitmap of its own built from the pixels and does not keep the returned
  // pointer. A glyph that yields no bitmap leaves the item without an icon.
  if (TBitmap* bmp = ZefRibbonGlyphBitmap(AGlyph, {"RibbonIconsColor", "RibbonIconsWhite"}, 18, p.AccentColor,
                                          p.TextColor))
    AItem->Bitmap = std::make_shared<TBitmap>(
        TBitmap::FromPixels(bmp->Width(), bmp->Height(), bmp->Pixels(), static_cast<size_t>(bmp->Stride())));
}

// Adds one visible button and, below it, the buttons of its popup menu. A badge follows the
// caption, so "Inbox" with the badge "3" reads "Inbox (3)".
void TZefRibbonMacMenu::AddButtonItem(TFmxObject* AParent, TComponent* AOwner, TZefRibbonButton* AButton,
                                      int32_t ALevel) {
  if (!AButton->Visible()) return;
  std::string text = ZefRibbonMacMenuCaption(AButton->Caption());
  if (!AButton->Badge().empty()) text += " (" + AButton->Badge() + ")";
  TMenuItem* item = NewItem(AParent, text, AOwner);
  item->Enabled = AButton->Enabled();
  item->IsChecked = AButton->Checked();
  const TZefRibbonMacPalette p = ZefRibbonMacPaletteOf(FTheme);
  if (const TBitmap* bmp = AButton->CommandBitmap(18, p.TextColor, p.AccentColor))
    item->Bitmap = std::make_shared<TBitmap>(
        TBitmap::FromPixels(bmp->Width(), bmp->Height(), bmp->Pixels(), static_cast<size_t>(bmp->Stride())));
  FCommandItems[item] = AButton;
  // Has to go with the map entry: UpdateStates uses the stored pointer, and the free notification
  // is what removes it in time.
  Watch(AButton);
  if (auto* pm = dynamic_cast<TZefRibbonPopupMenu*>(AButton->DropDownControl()); pm && ALevel <= 3)
    for (int32_t i = 0; i < pm->ChildrenCount(); ++i)
      if (auto* sub = dynamic_cast<TZefRibbonButton*>(pm->Children(i))) AddButtonItem(item, AOwner, sub, ALevel + 1);
  // Tested after the submenu is filled: an item with entries below it only opens them, while a
  // drop-down without visible buttons leaves a plain command.
  if (item->ItemsCount() == 0)
    item->OnClick = [this](TMenuItem* AItem) {
      // A button freed since the last rebuild is no longer in the map: the item does nothing.
      if (auto it = FCommandItems.find(AItem); it != FCommandItems.end()) it->second->ExecuteCommand(false);
    };
}

// Creates the bar from left to right: application menu, file menu, one menu per ribbon page, help.
// Clicks look up their target in the maps, because the local lists used here no longer exist by
// then.
void TZefRibbonMacMenu::Rebuild() {
  if (!FHostMenu) return;
  FreeGenerated();
  const bool german = ZefRibbonMacIsGermanFileCaption(FAppButtonCaption);
  const TTexts& T = german ? kGerman : kEnglish;
  auto sectionClick = [this](TMenuItem* AItem) { SectionClick(AItem); };

  if (FAppButtonVisible) {
    std::string title = FHostForm ? FHostForm->Caption() : std::string();
    auto* bs = BackstageOf();
    const std::vector<TZefRibbonMacBackstageSection> sections =
        bs ? bs->MacMenuSections() : std::vector<TZefRibbonMacBackstageSection>{};
    const int32_t n = static_cast<int32_t>(sections.size());
    // Splits the sections: those before this index go to the file menu, the rest to the
    // application menu. Six sections with two bottom items give 4, so 0 to 3 are file entries and
    // 4 and 5 application entries. A count of 0, or one above the total, puts them all in the file
    // menu.
    int32_t bottom = n;
    if (bs && bs->MacMenuBottomItemCount() > 0 && bs->MacMenuBottomItemCount() <= n)
      bottom = n - bs->MacMenuBottomItemCount();
    TMenuItem* app = NewTopItem(title);
    // Only the bottom sections are searched and the first match wins. The settings search skips
    // the section already taken as about, so one section does not fill both places.
    int32_t about = -1, settings = -1;
    for (int32_t i = bottom; i < n && about < 0; ++i)
      if (AnyOf(ZefRibbonMacMenuCaption(sections[i].Caption), {"Info", "Information", "Informationen", "About"}) ||
          ZefRibbonMacMenuCaption(sections[i].Caption) == "Über" || SameAscii(sections[i].Glyph, "info"))
        about = i;
    for (int32_t i = bottom; i < n && settings < 0; ++i)
      if (i != about && ZefRibbonMacSettingsShortCut(sections[i].Caption) != 0) settings = i;
    // Adds the visible actions of a section. Each item remembers the section and the position in
    // the full action list, hidden ones included, which is how MacMenuRunAction counts.
    auto actionItems = [&](TFmxObject* AParent, int32_t ASection) {
      const auto& actions = sections[static_cast<size_t>(ASection)].Actions;
      for (int32_t a = 0; a < static_cast<int32_t>(actions.size()); ++a) {
        if (!actions[a].Visible) continue;
        TMenuItem* item = NewItem(AParent, ZefRibbonMacMenuCaption(actions[a].Caption), app);
        SetGlyph(item, actions[a].Glyph);
        item->Enabled = actions[a].Enabled;
        FActionItems[item] = {ASection, a};
        item->OnClick = [this](TMenuItem* AItem) {
          auto it = FActionItems.find(AItem);
          if (it == FActionItems.end()) return;
          if (auto* b = BackstageOf())
            b->MacMenuRunAction(it->second.first, it->second.second);
        };
      }
    };
    // A section whose actions are all hidden counts as having none and gets a plain item.
    auto hasActions = [&](int32_t i) {
      const auto& a = sections[static_cast<size_t>(i)].Actions;
      return std::any_of(a.begin(), a.end(), [](auto& x) { return x.Visible; });
    };
    if (about >= 0) {
      TMenuItem* item = NewItem(app, Format(T.About, title), app);
      SetGlyph(item, sections[about].Glyph);
      FBackstageItems[item] = about;
      item->OnClick = [this](TMenuItem* AItem) {
        // A handler set by the application replaces opening the section.
        if (FOnAboutClick) FOnAboutClick(this);
        else SectionClick(AItem);
      };
      NewItem(app, "-", app);
    }
    if (settings >= 0) {
      TMenuItem* item = NewItem(app, T.Settings, app);
      SetGlyph(item, sections[settings].Glyph);
      FBackstageItems[item] = settings;
      // The same value that ZefRibbonMacSettingsShortCut returns for a settings caption.
      item->ShortCut = 4284;
      item->OnClick = sectionClick;
      NewItem(app, "-", app);
    }
    // The remaining bottom sections, turned round if the backstage shows them in reverse: from 4,
    // 5 and 6 with 5 as settings, 6 comes first and then 4.
    std::vector<int32_t> others;
    for (int32_t i = bottom; i < n; ++i)
      if (i != about && i != settings) others.push_back(i);
    if (bs && bs->MacMenuBottomReverseOrder()) std::reverse(others.begin(), others.end());
    for (int32_t i : others) {
      const std::string caption = ZefRibbonMacMenuCaption(sections[i].Caption);
      if (hasActions(i)) {
        TMenuItem* sub = NewItem(app, caption, app);
        SetGlyph(sub, sections[i].Glyph);
        // A parent item only opens its submenu, so the section itself needs an entry of its own:
        // "Account" gives "Account overview …" in the English table.
        TMenuItem* open = NewItem(sub, caption + " " + T.Opening + " …", app);
        SetGlyph(open, sections[i].Glyph);
        FBackstageItems[open] = i;
        open->OnClick = sectionClick;
        NewItem(sub, "-", app);
        actionItems(sub, i);
      } else {
        TMenuItem* item = NewItem(app, caption + " …", app);
        SetGlyph(item, sections[i].Glyph);
        FBackstageItems[item] = i;
        item->OnClick = sectionClick;
      }
    }
    // German file menu title "Datei", as this application names it everywhere.
    const std::string fileTitle =
        german ? "Datei" : (FAppButtonCaption.empty() ? "File" : ZefRibbonMacMenuCaption(FAppButtonCaption));
    TMenuItem* file = NewTopItem(fileTitle);
    for (int32_t i = 0; i < bottom; ++i) {
      // Sections are set apart by a separator, with none before the first.
      if (file->ItemsCount() > 0) NewItem(file, "-", file);
      if (hasActions(i)) {
        actionItems(file, i);
      } else {
        TMenuItem* item = NewItem(file, ZefRibbonMacMenuCaption(sections[i].Caption) + " …", file);
        SetGlyph(item, sections[i].Glyph);
        FBackstageItems[item] = i;
        item->OnClick = sectionClick;
      }
    }
    // With no section entries the backstage's plain item list fills the menu; the stored index
    // then counts items, not sections.
    if (file->ItemsCount() == 0 && bs) {
      const auto items = bs->MacMenuItems();
      for (int32_t i = 0; i < static_cast<int32_t>(items.size()); ++i) {
        TMenuItem* item = NewItem(file, ZefRibbonMacMenuCaption(items[i]), file);
        FBackstageItems[item] = i;
        item->OnClick = sectionClick;
      }
    }
    // Keeps the file menu from being empty: the last resort is one entry that acts like the
    // application button.
    if (file->ItemsCount() == 0) {
      TMenuItem* item = NewItem(file, T.FileFallback, file);
      item->OnClick = [this](TMenuItem*) {
        if (FOnAppButtonClick) FOnAppButtonClick();
      };
    }
  }

  std::vector<TZefRibbonPage*> pages;
  for (int32_t i = 0; FSourceRoot && i < FSourceRoot->ChildrenCount(); ++i)
    if (auto* p = dynamic_cast<TZefRibbonPage*>(FSourceRoot->Children(i)); p && p->TabVisible()) pages.push_back(p);
  // Sorts by TabIndex, with negative values at the end: 2, -1, 0 becomes 0, -1, 2 in the first
  // pass and 0, 2, -1 in the second.
  for (size_t i = 0; i + 1 < pages.size(); ++i)
    for (size_t j = i + 1; j < pages.size(); ++j)
      if (pages[j]->TabIndex() >= 0 && (pages[i]->TabIndex() < 0 || pages[j]->TabIndex() < pages[i]->TabIndex()))
        std::swap(pages[i], pages[j]);
  for (TZefRibbonPage* page : pages) {
    TMenuItem* top = NewTopItem(ZefRibbonMacMenuCaption(page->Caption()));
    for (int32_t j = 0; j < page->ChildrenCount(); ++j) {
      auto* g = dynamic_cast<TZefRibbonGroup*>(page->Children(j));
      // A group that the page hid because the window is too narrow still appears here; one hidden
      // otherwise does not.
      if (!g || !(g->Visible() || g->FOverflowHidden)) continue;
      std::vector<TZefRibbonButton*> buttons;
      for (int32_t k = 0; k < g->ChildrenCount(); ++k)
        if (auto* b = dynamic_cast<TZefRibbonButton*>(g->Children(k)); b && b->Visible()) buttons.push_back(b);
      auto* compact = dynamic_cast<IZefRibbonCompactCommand*>(g);
      // Groups of one to four buttons go straight into the page's menu behind a separator. Larger
      // groups, and those offering a compact command, get a submenu: three buttons stand inline,
      // five do not.
      if (buttons.empty() || buttons.size() > 4 || compact) {
        TMenuItem* sub = NewItem(top, ZefRibbonMacMenuCaption(g->Caption()), top);
        if (!buttons.empty()) {
          const TZefRibbonMacPalette p = ZefRibbonMacPaletteOf(FTheme);
          if (const TBitmap* bmp = buttons[0]->CommandBitmap(18, p.TextColor, p.AccentColor))
            sub->Bitmap = std::make_shared<TBitmap>(TBitmap::FromPixels(bmp->Width(), bmp->Height(), bmp->Pixels(),
                                                                        static_cast<size_t>(bmp->Stride())));
        }
        for (TZefRibbonButton* b : buttons) AddButtonItem(sub, top, b, 0);
        // A compact group without button items is represented by its single command. The group is
        // watched, so the entry disappears from the map when the group is freed.
        if (sub->ItemsCount() == 0 && compact) {
          TMenuItem* item = NewItem(sub, ZefRibbonMacMenuCaption(compact->CompactCommandCaption()), top);
          FCompactItems[item] = g;
          Watch(g);
          item->OnClick = [this](TMenuItem* AItem) {
            auto it = FCompactItems.find(AItem);
            if (it == FCompactItems.end()) return;
            if (auto* c = dynamic_cast<IZefRibbonCompactCommand*>(it->second)) c->ExecuteCompactCommand(FSourceRoot);
          };
        }
        // A group that added nothing leaves no empty submenu behind.
        if (sub->ItemsCount() == 0) delete sub;
      } else {
        if (top->ItemsCount() > 0) NewItem(top, "-", top);
        for (TZefRibbonButton* b : buttons) AddButtonItem(top, top, b, 0);
      }
    }
    if (top->ItemsCount() == 0) {
      // A page without entries gets no menu. The pointer and the registration go first, so the
      // deletion leaves nothing dangling and does not disturb the signature.
      FGeneratedTopItems.erase(std::find(FGeneratedTopItems.begin(), FGeneratedTopItems.end(), top));
      top->RemoveFreeNotification(this);
      delete top;
    }
  }

  if (FHelpButtonVisible) {
    TMenuItem* help = NewTopItem(T.Help);
    TMenuItem* item = NewItem(help, T.ShowHelp, help);
    SetGlyph(item, "question_circle");
    item->OnClick = [this](TMenuItem*) {
      if (FOnHelpButtonClick) FOnHelpButtonClick();
    };
  }
  // HandOver returns at once while this is true, so it is reset to pass on the new items.
  FNativeMenuSet = false;
  HandOver();
}

void TZefRibbonMacMenu::HandOver() {
  if (FNativeMenuSet || !FHostMenu || !FHostForm || FHostForm != Application().MainForm()) return;
  ++ZefRibbonMacMenuSetCount;
  ZefRibbonMacMenuDiagnostics.clear();
  // On failure the flag stays false, and the next refresh repeats the attempt.
  FNativeMenuSet = FmxSetFormMenu(*FHostForm, FHostMenu);
  ZefRibbonMacMenuDiagnostics = FNativeMenuSet ? std::string("Menüleiste gesetzt: ") : std::string("Menüleiste fehlt: ");
  for (TMenuItem* top : FGeneratedTopItems)
    ZefRibbonMacMenuDiagnostics += top->Text + ": " + std::to_string(top->ItemsCount()) + " Einträge; ";
}

// Runs on every refresh after the structure is settled, and changes flags only. The stored button
// pointers are valid because Notification removes freed buttons from the map.
void TZefRibbonMacMenu::UpdateStates() {
  for (auto& [item, button] : FCommandItems) {
    item->Enabled = button->Enabled();
    item->IsChecked = button->Checked();
    item->Visible = button->Visible();
  }
  if (auto* bs = BackstageOf(); bs && !FActionItems.empty()) {
    const auto sections = bs->MacMenuSections();
    // Stored positions are checked against the sections read now, so an entry without a
    // counterpart keeps its last state.
    for (auto& [item, at] : FActionItems)
      if (at.first < static_cast<int32_t>(sections.size()) &&
          at.second < static_cast<int32_t>(sections[at.first].Actions.size()))
        item->Enabled = sections[at.first].Actions[at.second].Enabled;
  }
  if (FHostForm && FNativeMenuSet) FmxUpdateFormMenuStates(*FHostForm);
}

void TZefRibbonMacMenu::SectionClick(TMenuItem* AItem) {
  auto it = FBackstageItems.find(AItem);
  auto* bs = BackstageOf();
  if (it == FBackstageItems.end() || !bs) return;
  // Index and text are copied before any handler runs, because a handler that leads to a rebuild
  // frees AItem.
  const int32_t index = it->second;
  const std::string caption = AItem->Text;
  bs->MacMenuSetActiveIndex(index);
  const auto sections = bs->MacMenuSections();
  TZefRibbonBackstageSection* section =
      index >= 0 && index < static_cast<int32_t>(sections.size()) ? sections[index].Section : nullptr;
  // The section becomes active first, then its handler may claim the click. Unclaimed, or without
  // a section for this index, the click acts like the application button. The backstage hears of
  // the item click in either case.
  bool handled = false;
  if (section && FOnSectionClick) FOnSectionClick(this, section, handled);
  if (!handled && FOnAppButtonClick) FOnAppButtonClick();
  bs->MacMenuItemClick(index, caption);
}

void TZefRibbonMacMenu::Detach() {
  FreeGenerated();
  FNativeMenuSet = false;
  // The form is told to drop its menu just when that menu is the mirror's own; a menu of the
  // application stays in place.
  if (FHostForm && FHostMenu == FOwnedMenu && FHostForm == Application().MainForm()) FmxSetFormMenu(*FHostForm, nullptr);
  FStructureSignature.clear();
  // Unregistered before the deletion below, so freeing the own menu does not come back through
  // Notification.
  if (FHostMenu) FHostMenu->RemoveFreeNotification(this);
  if (FHostForm) FHostForm->RemoveFreeNotification(this);
  FHostMenu = nullptr;
  FHostForm = nullptr;
  // The menu goes before its holder, which then has no child left when it is freed.
  delete FOwnedMenu;
  FOwnedMenu = nullptr;
  delete FMenuHolder;
  FMenuHolder = nullptr;
}

void TZefRibbonMacMenu::Notification(TComponent* AComponent, TOperation AOperation) {
  TComponent::Notification(AComponent, AOperation);
  if (AOperation != opRemove) return;
  if (AComponent == FSourceRoot) {
    // Cleared before SetActive, so nothing reached from there touches the root that is being
    // freed.
    FSourceRoot = nullptr;
    SetActive(false);
  }
  if (AComponent == FBackstage) {
    FBackstage = nullptr;
    FBackstageReader.reset();
    FStructureSignature.clear();
  }
  // Form and menu are given up together, whichever of them goes. With no host and an empty
  // signature, the next Refresh attaches and builds from scratch.
  if (AComponent == FHostForm || AComponent == FHostMenu) {
    FGeneratedTopItems.clear();
    FBackstageItems.clear();
    FActionItems.clear();
    FCommandItems.clear();
    FCompactItems.clear();
    if (FHostMenu) FHostMenu->RemoveFreeNotification(this);
    if (FHostForm) FHostForm->RemoveFreeNotification(this);
    if (FHostMenu == FOwnedMenu) FOwnedMenu = nullptr;
    FHostForm = nullptr;
    FHostMenu = nullptr;
    FNativeMenuSet = false;
    FStructureSignature.clear();
  }
  if (FWatched.erase(AComponent)) {
    // Items of a freed button or group stay in the bar until the next rebuild, inert.
    for (auto it = FCommandItems.begin(); it != FCommandItems.end();)
      it = it->second == AComponent ? FCommandItems.erase(it) : std::next(it);
    for (auto it = FCompactItems.begin(); it != FCompactItems.end();)
      it = it->second == AComponent ? FCompactItems.erase(it) : std::next(it);
    FStructureSignature.clear();
  }
  // Compared by address: the item may already be past its own destructor part.
  if (std::erase_if(FGeneratedTopItems, [AComponent](TMenuItem* t) { return static_cast<TComponent*>(t) == AComponent; }))
    FStructureSignature.clear();
}
