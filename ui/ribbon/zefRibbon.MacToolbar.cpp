/*
 * Shows a ribbon page's commands as one row of buttons, with a menu for those that do not fit.
 * RefreshCommands collects the page into FEntries, picks what overflows and places the rest;
 * painting, mouse and keyboard then address that list by index, with -1 for the background and -2
 * for the overflow button. A 100 ms timer repeats the collection while the toolbar is visible, or
 * updates just the menu's items while the menu is open. Sources are raw pointers, so FObserved and
 * Notification track which of them still exist.
 */
#include "ui/ribbon/zefRibbon.MacToolbar.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/fmx/zefFmx.Clock.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "ui/ribbon/zefRibbon.Button.h"
#include "ui/ribbon/zefRibbon.Glyphs.h"
#include "ui/ribbon/zefRibbon.Group.h"
#include "ui/ribbon/zefRibbon.MacTheme.h"
#include "ui/ribbon/zefRibbon.Page.h"
#include "ui/ribbon/zefRibbon.PopupMenu.h"
#include "ui/ribbon/zefRibbon.Ribbon.h"
#include "ui/ribbon/zefRibbon.WindowSupport.h"

namespace {

constexpr float kOverflowButtonWidth = 38;
constexpr float kMinDecisionWidth = 54;
// Strip at the right edge of a split button where a click opens the drop-down instead of running
// the command.
constexpr float kArrowZone = 15;

float TW(std::string_view s, float size) { return ZefRibbonTextWidth(s, 0, size, 0, 0); }

// Right and bottom edges are excluded, so a point on a border shared by two rectangles belongs to
// one of them only.
bool Contains(const TRectF& r, float x, float y) { return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom; }

bool HasPicture(const TZefRibbonButton* b) {
  return !b->Glyph().empty() || b->ImageIndex() >= 0 || b->LargeImageIndex() >= 0;
}

}  // namespace

// Puts a caption on one line: CR LF, a lone CR and a lone LF each become one space, then blanks at
// both ends go. "Open\r\nFile " gives "Open File", and a caption of blanks alone gives an empty
// string.
std::string ZefRibbonMacToolbarCaption(std::string_view ACaption) {
  const std::string s = ZefRibbonDisplayCaption(ACaption);
  std::string r;
  r.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r') {
      if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
      r += ' ';
    } else if (s[i] == '\n') {
      r += ' ';
    } else {
      r += s[i];
    }
  }
  const size_t a = r.find_first_not_of(" \t");
  if (a == std::string::npos) return {};
  const size_t b = r.find_last_not_of(" \t");
  return r.substr(a, b - a + 1);
}

// The ribbon is both owner and parent of the new toolbar, so the caller must not delete the
// result.
IZefRibbonMacToolbar* ZefRibbonCreateMacToolbar(TZefRibbon* ARibbon) {
  auto* t = new TZefRibbonMacToolbar(ARibbon);
  t->SetParent(ARibbon);
  return t;
}

TZefRibbonMacToolbar::TZefRibbonMacToolbar(TComponent* AOwner) : TControl(AOwner) {
  SetCanFocus(true);
  SetHitTest(true);
  SetBounds(0, 0, 400, 52);
  FRefreshTimer = new TClockTimer(this);
  FRefreshTimer->SetInterval(100);
  // The timer stays off until its handler is set; UpdateTimer then switches it on if the toolbar
  // is visible.
  FRefreshTimer->SetEnabled(false);
  FRefreshTimer->OnTimer = [this](TClockTimer*) { TimerTick(); };
  UpdateTimer();
}

TZefRibbonMacToolbar::~TZefRibbonMacToolbar() {
  // Marks the destruction first, because RefreshCommands and Notification test Destroying() and
  // must not rebuild or repaint from here on. The notifications are withdrawn while this class is
  // still whole, so no source is left with a pointer to a dead toolbar.
  BeginDestroy();
  DropObservations();
  if (FSourcePage) FSourcePage->RemoveFreeNotification(this);
  FSourcePage = nullptr;
  // The menu is parented to the form when it opens, not to the toolbar, so it is deleted
  // explicitly.
  if (FOverflowMenu) {
    FOverflowMenu->RemoveFreeNotification(this);
    delete FOverflowMenu;
    FOverflowMenu = nullptr;
  }
}

void TZefRibbonMacToolbar::SetMacTheme(TZefRibbonMacTheme ATheme) {
  if (FTheme == ATheme) return;
  FTheme = ATheme;
  Repaint();
}

// Moves the free notification from the old page to the new one. The menu closes before the refresh
// because its items stand for commands of the old page. Null is allowed and leaves the toolbar
// empty.
void TZefRibbonMacToolbar::SetSourcePage(TZefRibbonPage* APage) {
  if (FSourcePage == APage) return;
  if (FSourcePage) FSourcePage->RemoveFreeNotification(this);
  FSourcePage = APage;
  if (FSourcePage) FSourcePage->FreeNotification(this);
  CloseOverflowMenu();
  RefreshCommands();
}

void TZefRibbonMacToolbar::UpdateTimer() {
  // The null test covers a visibility change before the constructor has made the timer, and one
  // after Notification has cleared the pointer.
  if (FRefreshTimer) FRefreshTimer->SetEnabled(Visible());
}

void TZefRibbonMacToolbar::DropObservations() {
  // Every pointer here must still be alive, which holds because Notification erases a component
  // from the list as it is freed.
  for (TComponent* c : FObserved) c->RemoveFreeNotification(this);
  FObserved.clear();
}

void TZefRibbonMacToolbar::Observe(TComponent* AComponent) {
  // One registration per component, so that the single removal in DropObservations undoes it.
  if (std::find(FObserved.begin(), FObserved.end(), AComponent) != FObserved.end()) return;
  FObserved.push_back(AComponent);
  AComponent->FreeNotification(this);
}

std::string TZefRibbonMacToolbar::EntryCaption(const TZefRibbonMacToolbarEntry& AEntry) const {
  if (AEntry.Command) return ZefRibbonMacToolbarCaption(AEntry.Command->Caption());
  if (AEntry.Compact) return ZefRibbonMacToolbarCaption(AEntry.Compact->CompactCommandCaption());
  return {};
}

// Reserves the room that Paint uses, so the two must change together: 23 is the 18 wide picture
// plus a gap of 5, 11 is the chevron, and the badge's 12 is its padding of 8 plus a gap of 4. A
// caption 40 wide with picture and drop-down gives 40 + 18 + 23 + 11 = 92.
float TZefRibbonMacToolbar::EntryWidth(const TZefRibbonMacToolbarEntry& AEntry) const {
  if (const TZefRibbonButton* b = AEntry.Command) {
    if (!b->ShowCaption() || b->Caption().empty()) return 36;
    float w = TW(EntryCaption(AEntry), 12) + 18;
    if (HasPicture(b)) w += 23;
    if (b->DropDownControl()) w += 11;
    if (!b->Badge().empty()) w += std::ceil(TW(b->Badge(), 8)) + 12;
    return std::max(42.0f, std::ceil(w));
  }
  return std::max(58.0f, std::ceil(TW(EntryCaption(AEntry), 12) + 32));
}

// Must add up as the placement in RefreshCommands does: margins of 8 at both ends, 3 after each
// entry and 9 more where the group changes. Widths 42 and 36 in two groups need 16 + 45 + 9 + 39 =
// 109; placed, they span 8 to 50 and 62 to 98.
float TZefRibbonMacToolbar::RequiredWidth() const {
  float w = 16;
  const TZefRibbonGroup* previous = nullptr;
  bool first = true;
  for (const auto& e : FEntries) {
    if (e.Overflow) continue;
    w += e.Width + 3;
    if (!first && e.Group != previous) w += 9;
    previous = e.Group;
    first = false;
  }
  return w;
}

int32_t TZefRibbonMacToolbar::DirectCommandCount() const {
  return static_cast<int32_t>(std::count_if(FEntries.begin(), FEntries.end(), [](auto& e) { return !e.Overflow; }));
}

int32_t TZefRibbonMacToolbar::OverflowCommandCount() const {
  return static_cast<int32_t>(FEntries.size()) - DirectCommandCount();
}

// Rebuilds everything from the page: entries, observations, the overflow choice and the
// rectangles. Indexes into FEntries and references to its elements do not survive this call, and
// it can run on any timer tick.
void TZefRibbonMacToolbar::RefreshCommands() {
  if (Destroying()) return;
  DropObservations();
  FEntries.clear();
  FOverflowRect = {};
  if (!FSourcePage) {
    Repaint();
    return;
  }
  int32_t order = 0;
  for (int32_t i = 0; i < FSourcePage->ChildrenCount(); ++i) {
    auto* g = dynamic_cast<TZefRibbonGroup*>(FSourcePage->Children(i));
    // A hidden group still supplies its commands when FOverflowHidden is set.
    if (!g || !(g->Visible() || g->FOverflowHidden)) continue;
    // Counts only the groups that pass the test above, from 1; the number feeds EffectivePriority
    // and later breaks ties between equal priorities.
    ++order;
    bool added = false;
    for (int32_t j = 0; j < g->ChildrenCount(); ++j) {
      auto* b = dynamic_cast<TZefRibbonButton*>(g->Children(j));
      if (!b || !b->Visible()) continue;
      TZefRibbonMacToolbarEntry e;
      e.Command = b;
      e.Group = g;
      e.GroupOrder = order;
      e.Priority = g->EffectivePriority(order);
      e.Width = EntryWidth(e);
      FEntries.push_back(e);
      Observe(b);
      added = true;
    }
    // The compact command stands in only for a group without a visible button. It is the group
    // object itself seen through another interface, so the group is what gets observed.
    if (auto* compact = dynamic_cast<IZefRibbonCompactCommand*>(g); !added && compact) {
      TZefRibbonMacToolbarEntry e;
      e.Compact = compact;
      e.Group = g;
      e.GroupOrder = order;
      e.Priority = g->EffectivePriority(order);
      e.Width = EntryWidth(e);
      FEntries.push_back(e);
      Observe(g);
    }
  }
  // Narrower toolbars are judged as 54 wide. Even the narrowest entry needs 16 + 36 + 3 = 55, so
  // at that width all commands go to the menu.
  const float available = std::max(kMinDecisionWidth, Width());
  // The overflow button takes room only once something has overflowed, so the first move also
  // costs 38. At width 400, a row needing 410 that loses 100 is then judged as 310 + 38 = 348 and
  // fits.
  auto tooWide = [&] {
    const bool any = OverflowCommandCount() > 0;
    return any ? RequiredWidth() + kOverflowButtonWidth > available : RequiredWidth() > available;
  };
  // Whole groups first, by collapse priority; the entry count bounds both phases.
  for (size_t guard = 0; guard <= FEntries.size() && tooWide(); ++guard) {
    std::vector<const TZefRibbonGroup*> groups;
    for (const auto& e : FEntries)
      if (!e.Overflow && std::find(groups.begin(), groups.end(), e.Group) == groups.end()) groups.push_back(e.Group);
    // The last remaining group is not moved as a whole; the second phase shortens it one command
    // at a time, so some of it can stay in the row.
    if (groups.size() < 2) break;
    int32_t bestPriority = -INT_MAX, bestOrder = -1;
    const TZefRibbonGroup* victim = nullptr;
    for (const auto& e : FEntries) {
      if (e.Overflow) continue;
      // The highest priority number goes first, and among equals the group furthest right. With
      // priorities 1, 5 and 5 the third group moves first, then the second.
      if (e.Priority > bestPriority || (e.Priority == bestPriority && e.GroupOrder > bestOrder)) {
        bestPriority = e.Priority;
        bestOrder = e.GroupOrder;
        victim = e.Group;
      }
    }
    for (auto& e : FEntries)
      if (e.Group == victim) e.Overflow = true;
  }
  // Then single commands from the end.
  while (tooWide() && DirectCommandCount() > 0) {
    for (auto it = FEntries.rbegin(); it != FEntries.rend(); ++it)
      if (!it->Overflow) {
        it->Overflow = true;
        break;
      }
  }
  float x = 8;
  const TZefRibbonGroup* previous = nullptr;
  bool first = true;
  for (auto& e : FEntries) {
    // Overflowed entries keep an empty rectangle; code that uses CommandRect checks Overflow
    // first.
    if (e.Overflow) continue;
    if (!first && e.Group != previous) x += 9;
    e.CommandRect = {x, 7, x + e.Width, Height() - 7};
    x = e.CommandRect.Right + 3;
    previous = e.Group;
    first = false;
  }
  if (OverflowCommandCount() > 0)
    FOverflowRect = {std::max(8.0f, Width() - 8 - kOverflowButtonWidth), 7, std::max(8.0f, Width() - 8), Height() - 7};
  Repaint();
}

// Returns an index into FEntries, -2 for the overflow button or -1 for the background, the same
// codes that the hot, pressed and keyboard indexes hold.
int32_t TZefRibbonMacToolbar::HitTestAt(float X, float Y) const {
  if (OverflowCommandCount() > 0 && Contains(FOverflowRect, X, Y)) return -2;
  for (size_t i = 0; i < FEntries.size(); ++i)
    if (!FEntries[i].Overflow && Contains(FEntries[i].CommandRect, X, Y)) return static_cast<int32_t>(i);
  return -1;
}

void TZefRibbonMacToolbar::Paint(TCanvas& ACanvas) {
  // The canvas is shared with other drawing, so its font size and style are put back at the end.
  const float savedSize = ACanvas.Font.Size;
  const auto savedStyle = ACanvas.Font.Style;
  ACanvas.Font.Size = 12;
  ACanvas.Font.Style = 0;
  const TZefRibbonMacPalette P = ZefRibbonMacPaletteOf(FTheme);
  const float o = AbsoluteOpacity();
  ACanvas.Fill = {bkSolid, P.SurfaceColor};
  ACanvas.FillRect(LocalRect(), 0, 0, o);
  ACanvas.Stroke = {bkSolid, P.BorderColor, 1};
  ACanvas.DrawLine({0, Height() - 0.5f}, {Width(), Height() - 0.5f}, o);
  auto focusRing = [&](const TRectF& r) {
    ACanvas.Stroke = {bkSolid, P.AccentColor, 1.5f};
    ACanvas.DrawRect(r, 7, 7, o);
    ACanvas.Stroke = {bkSolid, P.AccentColor, 1};
  };
  const TZefRibbonGroup* previous = nullptr;
  bool painted = false;
  for (size_t i = 0; i < FEntries.size(); ++i) {
    const auto& e = FEntries[i];
    if (e.Overflow) continue;
    const TRectF R = e.CommandRect;
    const int32_t idx = static_cast<int32_t>(i);
    if (painted && e.Group != previous) {
      ACanvas.Stroke = {bkSolid, P.BorderColor, 1};
      ACanvas.DrawLine({R.Left - 4.5f, 11}, {R.Left - 4.5f, Height() - 11}, o);
    }
    painted = true;
    previous = e.Group;
    const TZefRibbonButton* b = e.Command;
    const bool checked = b && b->Checked(), enabled = !b || b->Enabled();
    // An entry without a button is a compact command: it counts as enabled and shows both caption
    // and chevron.
    const bool drop = !b || b->DropDownControl(), caption = !b || b->ShowCaption();
    TAlphaColor bg = 0;
    // Pressed wins over checked and checked over hot, so a checked command shows no hover colour.
    // A value of 0 means no background is drawn.
    if (idx == FPressedIndex) bg = P.PressedColor;
    else if (checked) bg = P.CheckedColor;
    else if (idx == FHotIndex) bg = P.HotColor;
    if (bg) {
      ACanvas.Fill = {bkSolid, bg};
      ACanvas.FillRect(R, 7, 7, o);
    }
    const TAlphaColor T = enabled ? P.TextColor : P.MutedTextColor;
    float textLeft = R.Left + 8;
    if (b) {
      if (const TBitmap* bmp = b->CommandBitmap(18, P.TextColor, P.AccentColor)) {
        const TRectF dst{R.Left + 8, R.Top + 9, R.Left + 26, R.Top + 27};
        ACanvas.DrawBitmap(*bmp, {0, 0, static_cast<float>(bmp->Width()), static_cast<float>(bmp->Height())}, dst,
                           (enabled ? 1.0f : 0.48f) * o, true);
        textLeft = dst.Right + 5;
      }
    }
    TRectF text{textLeft, R.Top, R.Right - 7, R.Bottom};
    if (drop) text.Right -= 11;
    const float cy = (text.Top + text.Bottom) / 2;
    if (caption) {
      // The badge takes its room from the right end of the text area before the caption is drawn,
      // so a long caption cannot run under it. The font size must return to 12 here, since the
      // caption and later entries use the same canvas font.
      if (b && !b->Badge().empty()) {
        const float bw = std::ceil(TW(b->Badge(), 8)) + 8;
        const TRectF badge{text.Right - bw, cy - 6.5f, text.Right, cy + 6.5f};
        text.Right = badge.Left - 4;
        ACanvas.Fill = {bkSolid, P.AccentColor};
        ACanvas.FillRect(badge, 6.5f, 6.5f, o);
        ACanvas.Font.Size = 8;
        ACanvas.Fill = {bkSolid, 0xFFFFFFFF};
        ZefRibbonFillText(&ACanvas, badge, b->Badge(), false, o, 0, taCenter, taCenter);
        ACanvas.Font.Size = 12;
      }
      ACanvas.Fill = {bkSolid, T};
      ZefRibbonFillText(&ACanvas, text, EntryCaption(e), false, o, 0, taLeading, taCenter);
    }
    if (drop)
      ZefRibbonDrawChevron(this, &ACanvas, {R.Right - 9, (R.Top + R.Bottom) / 2 + 1}, zrtdDown, T, 6, 4, o);
    if (idx == FKeyboardIndex) focusRing(R);
  }
  if (OverflowCommandCount() > 0) {
    const TRectF r = FOverflowRect;
    TAlphaColor bg = FPressedIndex == -2 ? P.PressedColor : FHotIndex == -2 ? P.HotColor : 0;
    if (bg) {
      ACanvas.Fill = {bkSolid, bg};
      ACanvas.FillRect(r, 7, 7, o);
    }
    const float cx = (r.Left + r.Right) / 2, cy = (r.Top + r.Bottom) / 2;
    ACanvas.Fill = {bkSolid, P.TextColor};
    for (float dx : {-6.5f, 0.0f, 6.5f}) ACanvas.FillEllipse({cx + dx - 1.5f, cy - 1.5f, cx + dx + 1.5f, cy + 1.5f}, o);
    if (FKeyboardIndex == -2) focusRing(r);
  }
  ACanvas.Font.Size = savedSize;
  ACanvas.Font.Style = savedStyle;
}

// A new width can change which commands fit, and the rectangles depend on the height.
void TZefRibbonMacToolbar::Resized() { RefreshCommands(); }

void TZefRibbonMacToolbar::VisibleChanged() {
  UpdateTimer();
  if (Visible()) RefreshCommands();
  else CloseOverflowMenu();
}

void TZefRibbonMacToolbar::MouseDown(TMouseButton AButton, TShiftState AShift, float X, float Y) {
  // DblClick receives no coordinates and reads this point instead, so it is stored before any of
  // the early returns.
  FBackgroundMouseDownPoint = {X, Y};
  TControl::MouseDown(AButton, AShift, X, Y);
  // The second press of a double click belongs to DblClick.
  if (AShift & ssDouble) return;
  if (AButton != mbLeft) return;
  SetFocus();
  // A click takes the focus ring away; arrow keys then start from the background position.
  FKeyboardIndex = -1;
  FPressedIndex = HitTestAt(X, Y);
  if (FPressedIndex == -1) {
    // A frameless window moves with the pointer; a framed one has its own title bar, so there
    // (and where the platform cannot move windows) the press only takes the focus.
    if (TCommonCustomForm* f = ParentForm(); f && f->BorderStyle == TFmxFormBorderStyle::None)
      ZefRibbonStartWindowDrag(f);
  } else if (FPressedIndex >= 0) {
    const auto& e = FEntries[static_cast<size_t>(FPressedIndex)];
    // With the press forgotten, MouseUp finds no match and a disabled command does not run.
    if (e.Command && !e.Command->Enabled()) FPressedIndex = -1;
  }
  Repaint();
}

void TZefRibbonMacToolbar::DblClick() {
  // Only a double click on the background toggles the window; on a command or the overflow button
  // it does nothing here.
  if (HitTestAt(FBackgroundMouseDownPoint.X, FBackgroundMouseDownPoint.Y) != -1) return;
  if (TCommonCustomForm* f = ParentForm()) {
    FPressedIndex = -1;
    ZefRibbonToggleMaximized(f);
  }
}

void TZefRibbonMacToolbar::MouseMove(TShiftState AShift, float X, float Y) {
  TControl::MouseMove(AShift, X, Y);
  const int32_t hot = HitTestAt(X, Y);
  // Hint and repaint follow only a change of target, not each movement inside the same button.
  if (hot == FHotIndex) return;
  FHotIndex = hot;
  if (hot == -2) {
    SetHint("More commands");
  } else if (hot >= 0) {
    const auto& e = FEntries[static_cast<size_t>(hot)];
    // A command without a hint of its own shows its caption, which also names buttons drawn
    // without text.
    SetHint(e.Command && !e.Command->Hint().empty() ? e.Command->Hint() : EntryCaption(e));
  } else {
    SetHint({});
  }
  Repaint();
}

void TZefRibbonMacToolbar::DoMouseLeave() {
  TControl::DoMouseLeave();
  if (FHotIndex == -1) return;
  FHotIndex = -1;
  SetHint({});
  Repaint();
}

void TZefRibbonMacToolbar::RunEntry(int32_t AIndex, bool AShowDropDown) {
  if (AIndex == -2) {
    OpenOverflowMenu();
    return;
  }
  if (AIndex < 0 || AIndex >= static_cast<int32_t>(FEntries.size())) return;
  // Taken as a copy, because running a command can lead to a refresh that clears FEntries while
  // the call is still using the entry.
  const auto e = FEntries[static_cast<size_t>(AIndex)];
  if (e.Command) e.Command->ExecuteCommandAt(this, e.CommandRect, AShowDropDown);
  else if (e.Compact) e.Compact->ExecuteCompactCommand(this);
}

void TZefRibbonMacToolbar::MouseUp(TMouseButton AButton, TShiftState AShift, float X, float Y) {
  TControl::MouseUp(AButton, AShift, X, Y);
  if (AButton != mbLeft) return;
  const int32_t hit = HitTestAt(X, Y), pressed = FPressedIndex;
  // Cleared before the command runs, so the button does not stay painted as pressed while a
  // drop-down or dialog is open.
  FPressedIndex = -1;
  // Release must land on the entry that was pressed; dragging off it cancels the click.
  if (hit == pressed && hit != -1) {
    bool show = false;
    if (hit >= 0) {
      const auto& e = FEntries[static_cast<size_t>(hit)];
      // A plain drop-down opens from anywhere on the button, a split button only from its last 15
      // units: with a right edge at 200, from X = 185 on.
      show = e.Command && e.Command->DropDownControl() &&
             (!e.Command->SplitButton() || X >= e.CommandRect.Right - kArrowZone);
    }
    RunEntry(hit, show);
  }
  Repaint();
}

// Left and Right move the keyboard position, Return and Space run it, Escape closes the menu.
// Setting AKey and AKeyChar to 0 marks the key as used.
void TZefRibbonMacToolbar::KeyDown(uint16_t& AKey, char32_t& AKeyChar, TShiftState AShift) {
  TControl::KeyDown(AKey, AKeyChar, AShift);
  const int32_t n = static_cast<int32_t>(FEntries.size());
  const bool overflow = OverflowCommandCount() > 0;
  if (AKey == vk::Left || AKey == vk::Right) {
    if (n == 0 && !overflow) return;
    const int32_t step = AKey == vk::Left ? -1 : 1, start = FKeyboardIndex;
    int32_t i = start;
    // At most one lap over the entries and the overflow button.
    for (int32_t guard = 0; guard <= 2 * n + 6; ++guard) {
      i += step;
      // The ring is the entries in order, then -2, and -1 is stepped over. With five entries and
      // an overflow button, Right from 4 gives -2 and then passes -1 to reach 0; Left from -2
      // gives 4.
      if (i <= -3) i = n - 1;
      else if (i >= n) i = overflow ? -2 : 0;
      if ((i == -2 && overflow) || (i >= 0 && i < n && !FEntries[static_cast<size_t>(i)].Overflow) || i == start)
        break;
    }
    FKeyboardIndex = i;
    AKey = 0;
    AKeyChar = 0;
    Repaint();
  } else if (AKey == vk::Return || AKey == vk::Space) {
    if (FKeyboardIndex == -2) {
      OpenOverflowMenu();
    } else if (FKeyboardIndex >= 0 && FKeyboardIndex < n) {
      const auto& e = FEntries[static_cast<size_t>(FKeyboardIndex)];
      // From the keyboard a split button runs its command, as there is no pointer position to
      // choose the arrow part.
      RunEntry(FKeyboardIndex, e.Command && e.Command->DropDownControl() && !e.Command->SplitButton());
    }
    AKey = 0;
    AKeyChar = 0;
    Repaint();
  } else if (AKey == vk::Escape) {
    if (OverflowMenuVisible()) FOverflowMenu->CloseMenu(true);
    AKey = 0;
    AKeyChar = 0;
  }
}

bool TZefRibbonMacToolbar::OverflowMenuVisible() const { return FOverflowMenu && FOverflowMenu->Visible(); }

void TZefRibbonMacToolbar::CloseOverflowMenu() {
  if (OverflowMenuVisible()) FOverflowMenu->CloseMenu(false);
}

// At least 240, else the widest item plus its padding: a preferred width of 250 gives 262.
float TZefRibbonMacToolbar::OverflowMenuWidth() const {
  float w = 240;
  for (const auto& [item, source] : FPopupCommands) w = std::max(w, item->PreferredWidth() + 12);
  for (const auto& [item, group] : FPopupCompactCommands) w = std::max(w, TW(item->Caption(), 12) + 44);
  return std::ceil(w);
}

void TZefRibbonMacToolbar::OpenOverflowMenu() {
  if (OverflowCommandCount() == 0) return;
  // The overflow button works as a toggle, so using it with the menu open closes it.
  if (OverflowMenuVisible()) {
    FOverflowMenu->CloseMenu(false);
    return;
  }
  if (!FOverflowMenu) {
    FOverflowMenu = new TZefRibbonPopupMenu(this);
    FOverflowMenu->FreeNotification(this);
    FOverflowMenu->SetVisible(false);
  }
  while (FOverflowMenu->ChildrenCount() > 0) delete FOverflowMenu->Children(FOverflowMenu->ChildrenCount() - 1);
  // Both lists point at the items just deleted, so they must be emptied along with them.
  FPopupCommands.clear();
  FPopupCompactCommands.clear();
  // Parented to the form so that the menu is not confined to the toolbar's own strip.
  if (TCommonCustomForm* f = ParentForm(); f && FOverflowMenu->Parent() != f) FOverflowMenu->SetParent(f);
  for (const auto& e : FEntries) {
    if (!e.Overflow) continue;
    auto* item = new TZefRibbonButton(FOverflowMenu);
    if (TZefRibbonButton* b = e.Command) {
      item->SetCaption(ZefRibbonMacToolbarCaption(b->Caption()));
      item->SetChecked(b->Checked());
      item->SetEnabled(b->Enabled());
      item->SetGlyph(b->Glyph());
      item->SetGlyphColor(b->GlyphColor());
      item->SetGlyphAccentColor(b->GlyphAccentColor());
      item->SetHint(b->Hint());
      item->SetImageIndex(b->ImageIndex());
      item->SetImages(b->Images());
      item->SetLargeImageIndex(b->LargeImageIndex());
      item->SetLargeImages(b->LargeImages());
      item->SetShowCaption(true);
      FPopupCommands.emplace_back(item, b);
      // A drop-down command shares its drop-down control with the item, which opens it directly;
      // other items pass the click on to the page's button.
      if (b->DropDownControl()) {
        item->SetDropDownControl(b->DropDownControl());
        item->SetDropDownWidth(b->DropDownWidth());
        item->SetSplitButton(b->SplitButton());
      } else {
        // The page button may be gone by the time the item runs: look it up through the
        // observations, which drop it when it is freed.
        item->OnClick = [this, b](TControl*) {
          if (std::find(FObserved.begin(), FObserved.end(), b) != FObserved.end()) b->ExecuteCommand(false);
        };
      }
    } else {
      item->SetCaption(EntryCaption(e));
      FPopupCompactCommands.emplace_back(item, e.Group);
      TZefRibbonGroup* g = e.Group;
      item->OnClick = [this, g](TControl* AItem) {
        // The search compares addresses only, so a group that has been freed is not touched.
        if (std::find(FObserved.begin(), FObserved.end(), g) == FObserved.end()) return;
        if (auto* c = dynamic_cast<IZefRibbonCompactCommand*>(g)) c->ExecuteCompactCommand(AItem);
      };
    }
    item->SetParent(FOverflowMenu);
  }
  FOverflowMenu->SetWidth(OverflowMenuWidth());
  FOverflowMenu->UpdateLayout();
  // Right edges of menu and overflow button line up, which is why the width is set first. With the
  // button ending at 392 and a menu 240 wide, the menu starts at 152; it never starts left of 4.
  const TPointF p = LocalToAbsolute({std::max(4.0f, FOverflowRect.Right - FOverflowMenu->Width()), Height() + 2});
  FOverflowMenu->OpenFromControl(this, p.X, p.Y);
}

void TZefRibbonMacToolbar::RefreshOverflowMenu() {
  for (const auto& [item, b] : FPopupCommands) {
    // An item whose source is no longer observed keeps its last state.
    if (std::find(FObserved.begin(), FObserved.end(), b) == FObserved.end()) continue;
    item->SetCaption(ZefRibbonMacToolbarCaption(b->Caption()));
    item->SetChecked(b->Checked());
    item->SetEnabled(b->Enabled());
    item->SetHint(b->Hint());
  }
  for (const auto& [item, g] : FPopupCompactCommands)
    if (auto* c = dynamic_cast<IZefRibbonCompactCommand*>(g);
        c && std::find(FObserved.begin(), FObserved.end(), g) != FObserved.end())
      item->SetCaption(ZefRibbonMacToolbarCaption(c->CompactCommandCaption()));
  const float w = OverflowMenuWidth();
  // Skips the layout when the width is practically unchanged, since this runs on every tick while
  // the menu is open.
  if (std::abs(w - FOverflowMenu->Width()) > 0.5f) {
    FOverflowMenu->SetWidth(w);
    FOverflowMenu->UpdateLayout();
  }
}

void TZefRibbonMacToolbar::TimerTick() {
  // The entries are not rebuilt under an open menu, so the sources its items were made from stay
  // observed.
  if (OverflowMenuVisible()) RefreshOverflowMenu();
  else RefreshCommands();
  Repaint();
}

void TZefRibbonMacToolbar::Notification(TComponent* AComponent, TOperation AOperation) {
  TControl::Notification(AComponent, AOperation);
  if (AOperation != opRemove) return;
  if (AComponent == FSourcePage) FSourcePage = nullptr;
  if (AComponent == FOverflowMenu) {
    FOverflowMenu = nullptr;
    FPopupCommands.clear();
    FPopupCompactCommands.clear();
  }
  if (AComponent == FRefreshTimer) FRefreshTimer = nullptr;
  // Once erased, the source is no longer found by the menu items' click handlers. The menu closes
  // because one of its items may stand for it.
  if (auto it = std::find(FObserved.begin(), FObserved.end(), AComponent); it != FObserved.end()) {
    FObserved.erase(it);
    CloseOverflowMenu();
  }
  // Entries hold raw pointers to buttons and groups, so any removal empties the whole list;
  // RefreshCommands fills it again.
  FEntries.clear();
  if (!Destroying()) Repaint();
}
