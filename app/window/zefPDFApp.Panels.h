// The side panels of the main window and the host through which they reach the application.
// Panels never see the main window: they read the active document and drive the active page
// view through TzpHost, and everything else leaves them as command strings for the dispatcher.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/services/zefPDFApp.Theme.h"
#include "platform/fmx/zefFmx.Controls.h"
#include "platform/rtl/zefRtl.SysUtils.h"

class TzpDocument;
class TzpPageView;
class TzefToolBar;
class TzefToolButton;
class TVertScrollBox;
class TFlowLayout;
class TWrapLabel;
class TSkSvg;
class TPaintBox;
class TScrollBar;
class TClockTimer;
class TTreeView;
class TTreeViewItem;
class TCheckListBox;
class TpdfOutlineItem;
class TpdfStructTree;
class TpdfStructElement;
struct TpdfLayer;
struct TpdfAttachment;
struct TpdfAnnotation;
class TeiInvoice;
class TeiValidationResult;
struct TeiConsistencyReport;
struct TzpHybridInfo;
enum TeiSyntax : uint8_t;
class TEdit;
class TStyledMemo;
class TButton;
class TCheckBox;

// What the panels need from the application; the main window implements it.
class TzpHost {
 public:
  virtual ~TzpHost() = default;
  // The document of the active tab, null when none is open.
  virtual TzpDocument* ActiveDocument() = 0;
  // The page view of the active tab, null when none.
  virtual TzpPageView* ActiveView() = 0;
  // Runs a command string as a ribbon button would.
  virtual void Execute(const std::string& ACommand) = 0;
  // Opens bytes as a new document under a display name.
  virtual void OpenData(const std::string& AName, const TBytes& AData) = 0;
  virtual void ShowError(const std::string& AText) = 0;
};

// The glyph bitmaps the panels draw ("RibbonIconsColor" of the ribbon glyph service): a square
// bitmap of APixelSize for the glyph name in AColor with AAccent, or null when there is none.
// The returned bitmap stays owned by the source.
using TzpGlyphBitmapSource = std::function<const TBitmap*(const std::string& AName, int32_t APixelSize,
                                                          TAlphaColor AColor, TAlphaColor AAccent)>;
// Until a source is set the panels draw no glyphs.
void ZpSetPanelGlyphSource(TzpGlyphBitmapSource ASource);
// Draws the glyph centred in ARect as a square of whole device pixels at AScale.
void ZpPaintPanelGlyph(TCanvas& ACanvas, const std::string& AGlyph, const TRectF& ARect, TAlphaColor AColor,
                       float AOpacity, float AScale);

// Base of the side panels: a toolbar of command buttons at the top, the palette last applied
// and the refresh rule.
class TzpPanel : public TRectangle, public IzpThemeClient {
 public:
  // AHost outlives the panel (the main window).
  TzpPanel(TComponent* AOwner, TzpHost* AHost);
  ~TzpPanel() override;
  const char* ClassName() const override { return "TzpPanel"; }
  TzefToolBar* Bar() const { return FBar; }
  TzpHost* Host() const { return FHost; }
  const TzpPalette& Palette() const { return FPalette; }
  // Gives AControl the next vertical position of the module-wide stacking counter and aligns
  // it to the top, so top-aligned controls stay in creation order.
  static void StackTop(TControl* AControl);
  // "command|glyph" of a button made by AddCommandButton; empty for other buttons.
  std::string ButtonTag(const TzefToolButton* AButton) const;
  // Rebuilds the content when the active document or its Version changed since the last
  // build, or always with AForce. A build that raises goes to the host's ShowError.
  void Refresh(bool AForce);
  // Builds the content from the active document.
  virtual void RefreshContent() = 0;
  void ApplyTheme(const TzpPalette& P) override;

 protected:
  TzefToolButton* AddCommandButton(const std::string& AGlyph, const std::string& AHint, const std::string& ACommand);
  static float NextStackPosition();

  TzpHost* FHost;  // the main window's host; outlives the panel
  TzefToolBar* FBar = nullptr;
  TzpPalette FPalette{};
  std::vector<std::pair<const TzefToolButton*, std::string>> FButtonTags;
  const TzpDocument* FShownDoc = nullptr;  // identity only
  int32_t FShownVersion = -1;
};

// The welcome page: banner with logo, greeting and two buttons, quick-start tiles, the recent
// files and a tip line. Its content changes only through SetRecent and the theme.
class TzpStartPanel : public TzpPanel {
 public:
  TzpStartPanel(TComponent* AOwner, TzpHost* AHost);
  ~TzpStartPanel() override;
  const char* ClassName() const override { return "TzpStartPanel"; }
  void SetRecent(const std::vector<std::string>& AFiles);
  int32_t RecentCount() const { return static_cast<int32_t>(FRecentFiles.size()); }
  // Executes "file.openpath:" + the path for an index inside the list; else nothing.
  void OpenRecent(int32_t AIndex);
  void RefreshContent() override {}
  void ApplyTheme(const TzpPalette& P) override;
  // Places the page for the scroll box's current width.
  void LayoutPage();

  // Parts of the page, for tests and screenshots.
  TVertScrollBox* Scroll() const { return FScroll; }
  TControl* Content() const { return FContent; }
  TRectangle* Hero() const { return FHero; }
  TControl* Logo() const;
  TLabel* Greeting() const { return FTitle; }
  TControl* Subtitle() const;
  TRectangle* PrimaryButton() const { return FPrimary; }
  TRectangle* SecondaryButton() const { return FSecondary; }
  TFlowLayout* Tiles() const { return FTiles; }
  const std::vector<TRectangle*>& TileList() const { return FTileList; }
  TControl* RecentBox() const { return FRecentBox; }
  const std::vector<TRectangle*>& RecentRows() const { return FRecentRows; }
  TLabel* EmptyHint() const { return FEmpty; }
  TLabel* Tip() const { return FTip; }
  // Command strings of tiles, rows and buttons.
  static const std::string& CommandOf(const TControl* AControl);
  // Glyph name and texts of a tile or row (for tests).
  static std::string GlyphOf(const TControl* AControl);
  static std::string TitleOf(const TControl* AControl);
  static std::string TextOf(const TControl* AControl);

 protected:
  void Resized() override;

 private:
  TRectangle* MakeBannerButton(const std::string& ACaption, const std::string& ACommand, bool APrimary);
  TRectangle* MakeTile(const std::string& AGlyph, const std::string& ATitle, const std::string& AText,
                       const std::string& ACommand);
  TRectangle* MakeRow(const std::string& APath, float AWidth);
  void RebuildRows();
  void ColourItem(TRectangle* AItem, bool AHover);

  TVertScrollBox* FScroll = nullptr;
  TLayout* FContent = nullptr;
  TRectangle* FHero = nullptr;
  TSkSvg* FLogo = nullptr;
  TLabel* FTitle = nullptr;
  TWrapLabel* FSub = nullptr;
  TRectangle* FPrimary = nullptr;
  TRectangle* FSecondary = nullptr;
  TLabel* FQuickCaption = nullptr;
  TLabel* FRecentCaption = nullptr;
  TLabel* FTip = nullptr;
  TFlowLayout* FTiles = nullptr;
  std::vector<TRectangle*> FTileList;
  float FTileHeight = 96;  // every tile's height, set by the longest description
  TLayout* FRecentBox = nullptr;
  std::vector<TRectangle*> FRecentRows;
  std::vector<std::string> FRecentFiles;
  TLabel* FEmpty = nullptr;
  bool FLayingOut = false;
};

// Every page as a small image in one column; selection with Ctrl, a click goes to the page.
// Thumbnails are rendered one per 20 ms tick, only for pages in sight, until the document
// changes.
class TzpThumbPanel : public TzpPanel {
 public:
  TzpThumbPanel(TComponent* AOwner, TzpHost* AHost);
  ~TzpThumbPanel() override;
  const char* ClassName() const override { return "TzpThumbPanel"; }
  // Selected pages ascending; else the view's current page; else none.
  std::vector<int32_t> SelectedPages() const;
  // Without AAdd the selection becomes exactly AIndex; with it AIndex is toggled.
  void SelectPage(int32_t AIndex, bool AAdd);
  // Scrolls the page into sight; an index outside the document does nothing.
  void CurrentPageChanged(int32_t AIndex);
  // Cache entries, rendered or failed.
  int32_t RenderedCount() const { return static_cast<int32_t>(FImages.size()); }
  const TzpDocument* ImagesDocument() const { return FImagesDoc; }
  void RefreshContent() override;
  void ApplyTheme(const TzpPalette& P) override;

  // For tests: the parts, the layout and what the cache holds for a page.
  TPaintBox* Box() const { return FBox; }
  TScrollBar* ScrollBar() const { return FScroll; }
  TClockTimer* Timer() const { return FTimer; }
  const std::vector<TRectF>& PageRects() const { return FRects; }
  // 0 no entry, 1 an image, -1 a failed page.
  int32_t CacheState(int32_t APage) const;
  // Clicks at a point of the box as the mouse would.
  void ClickAt(float X, float Y, TShiftState AShift);

 protected:
  void Resized() override;
  // One thumbnail at AScale device pixels per point; raises when the page cannot be drawn.
  virtual ISkImage RenderPage(TzpDocument& ADoc, int32_t APage, double AScale);

 private:
  void LayoutPages();
  void PaintBox(TCanvas& ACanvas);
  void Tick();
  void Wheel(int32_t ADelta);
  float ScrollPos() const;
  void SetScrollPos(float AValue);
  void Redraw();

  TPaintBox* FBox = nullptr;
  TScrollBar* FScroll = nullptr;
  std::map<int32_t, ISkImage> FImages;
  std::vector<TRectF> FRects;
  std::vector<int32_t> FSelected;
  TClockTimer* FTimer = nullptr;
  int32_t FImagesVersion = -1;
  const TzpDocument* FImagesDoc = nullptr;  // identity only
};

// The bookmark tree; a click goes to the bookmark's destination.
class TzpOutlinePanel : public TzpPanel {
 public:
  TzpOutlinePanel(TComponent* AOwner, TzpHost* AHost);
  ~TzpOutlinePanel() override;
  const char* ClassName() const override { return "TzpOutlinePanel"; }
  // The tree read by the last refresh, null without a document; owned by the panel.
  TpdfOutlineItem* Root() const { return FRoot.get(); }
  TpdfOutlineItem* SelectedItem() const;
  int32_t ItemCount() const;
  // An index outside the items clears the selection.
  void SelectIndex(int32_t AIndex);
  // What a click on the selected bookmark does: its destination in the active view.
  void GoToSelected();
  TTreeView* Tree() const { return FTree; }
  void RefreshContent() override;
  void ApplyTheme(const TzpPalette& P) override;

 private:
  TTreeView* FTree = nullptr;
  std::unique_ptr<TpdfOutlineItem> FRoot;
};

// The logical structure tree of a tagged document; a click goes to the element's content.
class TzpTagsPanel : public TzpPanel {
 public:
  TzpTagsPanel(TComponent* AOwner, TzpHost* AHost);
  ~TzpTagsPanel() override;
  const char* ClassName() const override { return "TzpTagsPanel"; }
  // The structure read by the last refresh, null without a document; owned by the panel.
  TpdfStructTree* Structure() const { return FStruct.get(); }
  TpdfStructElement* SelectedElement() const;
  // Selects the first item showing AElement; nothing when none does.
  void SelectElement(const TpdfStructElement* AElement);
  int32_t ItemCount() const;
  void GoToSelected();
  TTreeView* Tree() const { return FTree; }
  TLabel* EmptyHint() const;
  void RefreshContent() override;
  void ApplyTheme(const TzpPalette& P) override;

 private:
  void AddElements(TTreeViewItem* AParent, const TpdfStructElement* AElement, int32_t ADepth);
  TTreeView* FTree = nullptr;
  std::unique_ptr<TpdfStructTree> FStruct;
  TWrapLabel* FEmpty = nullptr;
};

// Optional content groups with a tick each; a tick is a view setting of the document.
class TzpLayersPanel : public TzpPanel {
 public:
  TzpLayersPanel(TComponent* AOwner, TzpHost* AHost);
  ~TzpLayersPanel() override;
  const char* ClassName() const override { return "TzpLayersPanel"; }
  // The selected item's layer object number, -1 without a selection.
  int32_t SelectedLayer() const;
  TCheckListBox* List() const { return FList; }
  TLabel* EmptyHint() const;
  void RefreshContent() override;
  void ApplyTheme(const TzpPalette& P) override;

 private:
  void TickChanged(int32_t AIndex);
  TCheckListBox* FList = nullptr;
  TWrapLabel* FEmpty = nullptr;
  std::vector<TpdfLayer> FLayers;
  bool FBuilding = false;
};

// The output preview: separations of the active document with inks hidden or shown,
// overprint simulated, ink-limit areas marked, and the ink coverage of the current page. The
// switches are settings of the document; the page view renders by them.
class TzpPreviewPanel : public TzpPanel {
 public:
  TzpPreviewPanel(TComponent* AOwner, TzpHost* AHost);
  ~TzpPreviewPanel() override;
  const char* ClassName() const override { return "TzpPreviewPanel"; }
  // "Cyan", "Magenta", "Gelb (Yellow)", "Schwarz (Black)"; a spot ink keeps its name.
  static std::string InkDisplayName(const std::string& AInk);
  // The limit text with a decimal comma or point; 0 when it is not a number.
  static double ReadLimit(const std::string& AText);
  // Measures the current page as the button does.
  void Measure();
  TCheckBox* OnBox() const { return FOn; }
  TCheckBox* OverprintBox() const { return FOverprint; }
  TCheckListBox* List() const { return FList; }
  TCheckBox* LimitBox() const { return FLimitOn; }
  TEdit* LimitEdit() const { return FLimit; }
  std::string InfoText() const;
  // The note that further inks are not shown; empty when all are.
  std::string MoreText() const;
  void RefreshContent() override;
  void ApplyTheme(const TzpPalette& P) override;

 private:
  void SwitchChanged(TCheckBox* ABox);
  void TickChanged(int32_t AIndex);
  void LimitChanged();
  void Wrote(TzpDocument* ADoc);
  TCheckBox* FOn = nullptr;
  TCheckBox* FOverprint = nullptr;
  TCheckListBox* FList = nullptr;
  TCheckBox* FLimitOn = nullptr;
  TEdit* FLimit = nullptr;
  TWrapLabel* FInfo = nullptr;
  TLabel* FMore = nullptr;
  bool FBuilding = false;
  bool FChanging = false;
};

// The embedded files with size and relationship; a double click opens one.
class TzpAttachPanel : public TzpPanel {
 public:
  TzpAttachPanel(TComponent* AOwner, TzpHost* AHost);
  ~TzpAttachPanel() override;
  const char* ClassName() const override { return "TzpAttachPanel"; }
  // The selected file name; the only one when nothing is selected; else empty.
  std::string SelectedName() const;
  int32_t Count() const;
  void SelectIndex(int32_t AIndex);
  TCheckListBox* List() const { return FList; }
  void RefreshContent() override;
  void ApplyTheme(const TzpPalette& P) override;

 private:
  TCheckListBox* FList = nullptr;
  std::vector<TpdfAttachment> FItems;
};

// The comments of all pages; a click shows the comment in the view.
class TzpAnnotPanel : public TzpPanel {
 public:
  TzpAnnotPanel(TComponent* AOwner, TzpHost* AHost);
  ~TzpAnnotPanel() override;
  const char* ClassName() const override { return "TzpAnnotPanel"; }
  int32_t Count() const;
  // False without a selection; else the comment's page index and object number.
  bool Selected(int32_t& APage, int32_t& ANum) const;
  // An index outside the list clears the selection.
  void SelectIndex(int32_t AIndex);
  void GoToSelected();
  TCheckListBox* List() const { return FList; }
  void RefreshContent() override;
  void ApplyTheme(const TzpPalette& P) override;

 private:
  TCheckListBox* FList = nullptr;
  std::vector<TpdfAnnotation> FItems;
};

// What the e-invoice panel shows; the pointers are borrowed for the call.
struct TzpInvoiceState {
  bool HasDocument = false;
  // Null without an invoice.
  const TeiInvoice* Invoice = nullptr;
  const TeiValidationResult* Validation = nullptr;
  TeiSyntax Syntax{};
  // Set for an invoice embedded in a PDF.
  const TzpHybridInfo* Hybrid = nullptr;
  const TeiConsistencyReport* Consistency = nullptr;
  // Why the document's invoice could not be read; empty when none failed.
  std::string Error;
};

// The state of the active document's e-invoice: status bar, facts, differences and findings.
class TzpInvoicePanel : public TzpPanel {
 public:
  TzpInvoicePanel(TComponent* AOwner, TzpHost* AHost);
  ~TzpInvoicePanel() override;
  const char* ClassName() const override { return "TzpInvoicePanel"; }
  std::string StatusText() const;
  TAlphaColor StatusColor() const;
  std::string InfoText() const;
  // Difference lines and findings together.
  int32_t FindingCount() const;
  std::string FindingText(int32_t AIndex) const;
  void ShowState(const TzpInvoiceState& AState);
  void RefreshContent() override;
  void ApplyTheme(const TzpPalette& P) override;

 private:
  TRectangle* FStatus = nullptr;
  TLabel* FStatusText = nullptr;
  TWrapLabel* FInfo = nullptr;
  TCheckListBox* FList = nullptr;
};

// Editable title, author, subject and keywords, applied as one command, and the file facts.
class TzpPropsPanel : public TzpPanel {
 public:
  TzpPropsPanel(TComponent* AOwner, TzpHost* AHost);
  ~TzpPropsPanel() override;
  const char* ClassName() const override { return "TzpPropsPanel"; }
  void SetValues(const std::string& ATitle, const std::string& AAuthor, const std::string& ASubject,
                 const std::string& AKeywords);
  // Sends "doc.metadata:" with the four values separated by tabs.
  void Apply();
  std::string InfoText() const;
  TEdit* TitleEdit() const { return FTitle; }
  TEdit* AuthorEdit() const { return FAuthor; }
  TEdit* SubjectEdit() const { return FSubject; }
  TEdit* KeywordsEdit() const { return FKeywords; }
  void RefreshContent() override;

 protected:
  void Resized() override;

 private:
  TEdit* FTitle = nullptr;
  TEdit* FAuthor = nullptr;
  TEdit* FSubject = nullptr;
  TEdit* FKeywords = nullptr;
  TWrapLabel* FInfo = nullptr;
};

// A read-only monospaced text view for reports.
class TzpTextPanel : public TzpPanel {
 public:
  TzpTextPanel(TComponent* AOwner, TzpHost* AHost);
  ~TzpTextPanel() override;
  const char* ClassName() const override { return "TzpTextPanel"; }
  void SetText(const std::string& AText);
  std::string Text() const;
  TStyledMemo* Memo() const { return FMemo; }
  void RefreshContent() override {}

 private:
  TStyledMemo* FMemo = nullptr;
};
