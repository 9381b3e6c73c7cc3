// The docking workspace an application places on its main form: the panel registry, the
// layout model and the controls that show it. Every operation edits the model, brings the
// controls in step (Synchronize) and then reports the change (OnLayoutChanged, auto-save).
// Docking controls report user actions through the handler operations of the base class.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ui/dock/zefDockManager.Base.h"
#include "ui/dock/model/zefDockManager.Layout.h"

class TClockTimer;
class TCommonCustomForm;
class TzefDockAutoHideStrip;
class TzefDockFlyout;
class TzefDockFloatingWindow;
class TzefDockGhostWindow;
class TzefDockIndicatorOverlay;
class TzefDockInnerWindow;
class TzefDockSiteHost;
class TzefDockSplitter;
class TzefDockTabGroup;

// What a drop of the dragged panel at a screen point would do.
struct TzefDockDropTarget {
  bool Valid = false;
  bool Float = false;
  std::string SiteId;   // site under the pointer, empty when none
  std::string GroupId;  // target group, empty for a site edge or an empty site
  TzefDockPosition Position = dkLeft;
  int32_t Index = -1;  // tab index for a drop into a tab header
  TPointF ScreenPos;
};

// Half-open: the right and bottom edges belong to the next rectangle.
inline bool DockRectContains(const TRectF& R, TPointF P) {
  return P.X >= R.Left && P.X < R.Right && P.Y >= R.Top && P.Y < R.Bottom;
}

// The controls of one site. The manager destroys the controls; the view only its bookkeeping.
class TzefDockSiteView {
 public:
  explicit TzefDockSiteView(std::string ASiteId) : FSiteId(std::move(ASiteId)) {}
  std::string FSiteId;
  TzefDockSiteHost* FHost = nullptr;
  TzefDockFloatingWindow* FWindow = nullptr;
  TzefDockInnerWindow* FInner = nullptr;
  std::unordered_map<std::string, TzefDockTabGroup*> FGroups;  // by node id, not owning
  std::vector<TzefDockSplitter*> FSplitters;                   // reused in order, not owning
  TzefDockArrangement FArrangement;
  TzefDockIndicatorOverlay* FOverlay = nullptr;
};

class TzefDockManager : public TzefDockManagerBase {
 public:
  explicit TzefDockManager(TComponent* AOwner);
  ~TzefDockManager() override;
  const char* ClassName() const override { return "TzefDockManager"; }

  // Registry.
  TzefDockPanel* AddPanel(const std::string& AId, TControl* AContent, const std::string& ACaption,
                          TzefDockPosition APosition = dkCenter, const std::string& ATargetId = "");
  TzefDockPanel* AddFrame(const std::string& AId, TControl* AFrame, const std::string& ACaption);
  TzefDockPanel* AddForm(const std::string& AId, TCommonCustomForm* AForm, const std::string& ACaption,
                         TzefDockPosition APosition = dkCenter, const std::string& ATargetId = "");
  void RemovePanel(const std::string& AId);
  TzefDockPanel* FindPanel(const std::string& AId) override;
  void Clear();
  int32_t PanelCount() const { return static_cast<int32_t>(FPanels.size()); }
  // Raises EListError outside 0..PanelCount-1.
  TzefDockPanel* Panels(int32_t AIndex) const;

  // Docking.
  void Dock(const std::string& AId, TzefDockPosition APosition, const std::string& ATargetId = "",
            double AFraction = 0);
  bool SetDockedPanelWidth(const std::string& AId, float AWidth);
  void FloatPanel(const std::string& AId);
  void FloatPanel(const std::string& AId, const TRectF& AScreenRect);
  void FloatPanelInside(const std::string& AId);
  void FloatPanelInside(const std::string& AId, const TRectF& ALocalRect);
  void DockBackSite(const std::string& ASiteId);
  bool ClosePanel(const std::string& AId);
  void ShowPanel(const std::string& AId);
  void ActivatePanel(const std::string& AId);
  void AutoHidePanel(const std::string& AId);
  void PinPanel(const std::string& AId);
  void ShowAutoHidePanel(const std::string& AId);
  void HideAutoHidePanel();

  // Queries.
  bool IsPanelVisible(const std::string& AId) const;
  bool IsPanelAutoHidden(const std::string& AId) const;
  bool IsPanelFloating(const std::string& AId) const;
  bool IsPanelInner(const std::string& AId) const;
  TzefDockPanel* ActivePanel();
  const std::string& FlyoutPanelId() const { return FFlyoutPanel; }
  TzefDockAutoHideStrip* AutoHideStrip(TzefDockPosition ASide) const;
  TzefDockFlyout* FlyoutControl() const { return FFlyout; }
  int32_t GroupCount() const;
  int32_t FloatingWindowCount() const;
  int32_t InnerWindowCount() const;
  int32_t SplitterCount() const;
  TzefDockFloatingWindow* FloatingWindow(int32_t AIndex) const;
  TzefDockInnerWindow* InnerWindow(int32_t AIndex) const;
  TzefDockSiteHost* MainSiteHost();
  TzefDockTabGroup* FindGroupControl(const std::string& APanelId) const;
  TzefDockDropTarget DropTargetAt(TPointF AScreenPos);
  TzefDockLayout& Layout() { return *FLayout; }
  TzefDockGhostWindow* Ghost() const { return FGhost; }

  // View synchronisation.
  void Synchronize();
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();

  // Layout strings, files and profiles.
  std::string SaveLayoutToString();
  void LoadLayoutFromString(const std::string& AText);
  void SaveLayout(const std::string& AFileName);
  void LoadLayout(const std::string& AFileName);
  std::string ProfileDirectoryPath() const;
  void SaveProfile(const std::string& AName);
  void LoadProfile(const std::string& AName);
  bool ProfileExists(const std::string& AName);
  void DeleteProfile(const std::string& AName);
  std::vector<std::string> ProfileNames();
  bool LoadAutoLayout();
  void SaveAutoLayout();
  // The message of the last failed automatic save, empty after a successful one.
  const std::string& LastAutoSaveError() const { return FLastAutoSaveError; }

  // Properties.
  TzefDockTheme* GetTheme() override { return FTheme.get(); }
  // Copies the theme's values; the manager keeps its own object.
  void SetTheme(const TzefDockTheme& ATheme);
  bool RestoreMainWindow = false;
  bool InnerFloating = false;
  // Cleared by a host form not on the screen yet: new floating windows are made but left hidden
  // for the host to show after its own showing. Mapped before their owner, the window manager
  // stacks them under it.
  bool ShowFloatingWindows = true;
  std::string ProfileDirectory;
  const std::string& AutoSaveName() const { return FAutoSaveName; }
  void SetAutoSaveName(const std::string& AValue);
  IzefDockLayoutStore* LayoutStore = nullptr;  // not owned
  TClockTimer* AutoHideTimer() const { return FAutoHideTimer; }
  TClockTimer* AutoSaveTimer() const { return FAutoSaveTimer; }

  std::function<void(TzefDockManager*, TzefDockPanel*)> OnPanelActivated;
  std::function<void(TzefDockManager*, TzefDockPanel*, bool&)> OnPanelClose;
  std::function<void(TzefDockManager*, TzefDockPanel*)> OnPanelClosed;
  std::function<void(TzefDockManager*)> OnLayoutChanged;

  // Handler operations of the docking controls.
  bool IsActiveGroup(const std::string& AGroupId) override;
  bool IsDragging() override { return FDragging; }
  void HandleGroupActivate(const std::string& AGroupId) override;
  void HandleTabActivate(const std::string& APanelId) override;
  void HandleTabClose(const std::string& APanelId) override;
  void HandleTabDoubleClick(const std::string& APanelId) override;
  void HandleTabReorder(const std::string& APanelId, int32_t ANewIndex) override;
  void HandleDragBegin(const std::string& APanelId, TPointF AScreenPos) override;
  void HandleDragMove(TPointF AScreenPos) override;
  void HandleDragEnd(TPointF AScreenPos, bool ACancel) override;
  std::vector<float> HandleSplitterBegin(TzefDockSplitNode* ASplit) override;
  void HandleSplitterMove(TzefDockSplitNode* ASplit, int32_t AIndex, const std::vector<float>& AStartLengths,
                          float ADelta) override;
  void HandleSplitterEnd(TzefDockSplitNode* ASplit) override;
  void HandleSplitterReset(TzefDockSplitNode* ASplit, int32_t AIndex) override;
  void HandleSiteResized(const std::string& ASiteId) override;
  void HandlePinClick(const std::string& AGroupId, const std::string& APanelId) override;
  void HandleAutoHideHover(const std::string& APanelId) override;
  void HandleAutoHideClick(const std::string& APanelId) override;
  void HandleFlyoutResize(float ASize) override;

  // The form the manager stands on, or null.
  TCommonCustomForm* HostForm() const;

 protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;

 private:
  TzefDockPanel* RequirePanel(const std::string& AId);
  // The registered spelling of an id (the model compares ids exactly), else the id itself.
  std::string LayoutId(const std::string& AId) const;
  TzefDockPanel* Register(std::unique_ptr<TzefDockPanel> APanel, TzefDockPosition APosition,
                          const std::string& ATargetId);
  void LayoutChanged();
  void SyncAndReport();
  void CheckActivePanel();
  void SetActiveGroup(const std::string& AGroupId);
  void RememberPanelPlace(TzefDockPanel* APanel);
  TzefDockPosition SideOfRect(TzefDockSiteView* AView, const TRectF& ARect) const;
  void DockPanelBack(const std::string& AId);
  TzefDockPosition NearestEdge(const TRectF& ARect, float& ASize) const;
  TSizeF NodeMinSize(TzefDockTabNode* ANode);

  // View synchronisation.
  void EnsureMainView();
  TzefDockSiteView* ViewOfSite(const std::string& ASiteId) const;
  std::vector<TzefDockSiteView*> AllViews() const;
  void CreateFloatingView(TzefDockSite* ASite);
  void CreateInnerView(TzefDockSite* ASite);
  void SyncGroups(TzefDockSiteView* AView, TzefDockSite* ASite, std::vector<std::string>& AKept);
  bool CanAutoHideGroup(TzefDockTabNode* ANode);
  void RemoveStaleGroups(TzefDockSiteView* AView, const std::vector<std::string>& AKept);
  void RetireControl(TFmxObject* AObject);
  void QueueGraveyard();
  void EmptyGraveyard();
  void DestroyView(TzefDockSiteView* AView);
  void ArrangeView(TzefDockSiteView* AView);
  void WindowCloseRequest(const std::string& ASiteId);
  void FloatingWindowActivate(TzefDockFloatingWindow* AWindow);
  void InnerWindowActivate(TzefDockInnerWindow* AWindow);
  void InnerWindowDockRequest(TzefDockInnerWindow* AWindow);
  void InnerWindowBoundsChanged(TzefDockInnerWindow* AWindow);
  TzefDockSiteView* ViewOfInner(TzefDockInnerWindow* AWindow) const;
  void MoveViewToEnd(TzefDockSiteView* AView);
  void HookForm();
  void UnhookForm();
  friend struct TzefDockFocusHook;
  void FormFocusChanged(TCommonCustomForm* ASender);
  void FocusChanged(TCommonCustomForm* AForm);
  void UpdateWindowCaptions();
  void UpdateInnerActive();
  void RepaintGroups();
  void HandleThemeChange();
  void PanelChanged(TzefDockPanel* APanel);

  // Drag and drop.
  TzefDockSiteView* ViewAt(TPointF AScreenPos);
  TzefDockDropTarget ComputeDropTarget(TPointF AScreenPos);
  TzefDockIndicatorOverlay* EnsureOverlay(TzefDockSiteView* AView);
  void UpdateDragFeedback(const TzefDockDropTarget& ATarget);
  void EndDragFeedback();
  TRectF FloatRectAt(TPointF AScreenPos) const;
  void ExecutePendingDrop();

  // Auto-hide strips and flyout.
  TRectF MainAreaRect() const;
  void SyncAutoHideStrips();
  void LayoutStrips();
  void ShowFlyout(const std::string& APanelId, bool AAnimate);
  void HideFlyout();
  void LayoutFlyout();
  void AutoHideTick();
  bool FlyoutHasFocus();

  // Layout strings.
  void ValidateFixedPanels(const TzefDockLayout* ALayout);
  std::string ProfileFileName(const std::string& AName) const;
  std::vector<std::string> RegisteredIds() const;

  std::unique_ptr<TzefDockLayout> FLayout;
  std::vector<std::unique_ptr<TzefDockPanel>> FPanels;
  std::unique_ptr<TzefDockTheme> FTheme;
  std::unique_ptr<TzefDockArranger> FArranger;
  std::unique_ptr<TzefDockSiteView> FMainView;
  std::vector<std::unique_ptr<TzefDockSiteView>> FFloatViews;  // most recently activated last
  std::vector<TFmxObject*> FGraveyard;
  bool FGraveyardQueued = false;
  int32_t FUpdateCount = 0;
  bool FSyncPending = false;
  bool FInSync = false;
  bool FDestroyingManager = false;
  bool FDragging = false;
  std::string FDragPanelId;
  TSizeF FDragFloatSize;
  TzefDockDropTarget FDragTarget;
  TzefDockDropTarget FPendingDrop;
  std::string FPendingDropPanel;
  bool FDropQueued = false;
  TzefDockGhostWindow* FGhost = nullptr;  // owned
  TzefDockSiteView* FSplitView = nullptr;
  std::array<TzefDockAutoHideStrip*, 6> FStrips{};  // children of the main host
  TzefDockFlyout* FFlyout = nullptr;                // child of the main host
  TzefDockTabGroup* FFlyoutGroup = nullptr;         // child of the flyout
  std::unique_ptr<TzefDockTabNode> FFlyoutNode;
  std::string FFlyoutPanel;
  TzefDockPosition FFlyoutSide = dkLeft;
  float FFlyoutSize = 0;
  float FFlyoutShown = 0;
  TClockTimer* FAutoHideTimer = nullptr;  // owned component
  std::string FHoverPanel;
  uint32_t FHoverSince = 0;
  uint32_t FLeaveSince = 0;
  TCommonCustomForm* FHookedForm = nullptr;
  std::function<void(TCommonCustomForm*)> FOldFocusChanged;
  std::string FAutoSaveName;
  TClockTimer* FAutoSaveTimer = nullptr;  // owned component
  bool FLoadingLayout = false;
  std::string FLastActivePanel;
  std::string FLastAutoSaveError;
};
