// The main window: document tabs over the dock manager, the one command dispatcher, opening,
// saving and closing of documents, the window layout and the start arguments. Everything here
// runs on the main thread; long work goes through the busy panel.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/document/zefPDFApp.Commands.h"
#include "app/document/zefPDFApp.PageViewTools.h"
#include "app/window/zefPDFApp.CommandTable.h"
#include "app/window/zefPDFApp.Panels.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "platform/rtl/zefRtl.DateUtils.h"
#include "platform/rtl/zefRtl.SysUtils.h"

// A file that cannot be opened as a document: the message names the file and the reason in the
// user's language, and the window shows it as an error, not as a crash report.
ZEF_DECLARE_EXCEPTION(EzpOpenError, Exception)

class TCheckBox;
class TClockTimer;
struct TpdfAFlavour;
class TComboBox;
class TComboEdit;
class TzefDockManager;
class TzefDockPanel;
class TeiInvoice;
class TzpDocument;
class TzpMainForm;
class TzpPageView;
class TzpPanel;
class TzpStartPanel;
struct TzpField;
struct TpdfMediaItem;
struct TpdfRect;
enum TzpVisualStyle : uint8_t;
class TZefRibbon;
class TZefRibbonBackstage;
class TZefRibbonBackstageAction;
class TZefRibbonBackstageSection;
class TZefRibbonButton;
class TZefRibbonMenuButton;
class TZefRibbonLayout;
class TZefRibbonStatusBar;
class TZefRibbonStyler;
class TEdit;
class TScaledLayout;
class TSpeedButton;
class TTrackBar;
class TzefToolBar;
class TzefToolButton;
class TzpScaledLayout;

// EAbort, the run time's silent abort, comes from zefRtl.SysUtils.h; nobody shows a message for it.

// The dates of the invoice dialog: "dd.mm.yyyy", empty for 0; read back from day, month and
// year (or year first) separated by ".", "-" or "/", a two-digit year in 2000..2099; 0 when
// no valid date.
std::string ZpDraftDateText(TDateTime ADate);
TDateTime ZpParseDraftDate(const std::string& AText);

// Signature kinds offered for an invoice file by its content, the preset first.
std::vector<std::string> ZpInvoiceSignKinds(const std::string& AXml);
// The proposed name of a signed invoice file (AFileName without folder).
std::string ZpSignedInvoiceProposal(const std::string& AFileName, bool ACades, bool AFacturae);
// The proposed name of an invoice converted into the profile (by its name from EiProfileInfo).
std::string ZpConvertedInvoiceProposal(const std::string& ATitle, const std::string& AProfileCountry);

// The colours of "color:" commands by name; any other name, "rot" included, is red.
TpdfColor ZpNamedColor(const std::string& AName);

// One open document of the main window.
class TzpDocTab {
 public:
  TzpDocTab();
  ~TzpDocTab();
  TzpDocTab(const TzpDocTab&) = delete;
  TzpDocTab& operator=(const TzpDocTab&) = delete;
  std::string Id;  // dock panel id "doc_" + number
  std::unique_ptr<TzpDocument> Doc;
  TzpPageView* View = nullptr;  // borrowed: the tab's dock panel owns it
  int32_t SigVersion = -1;
  std::string SigSummary;
};

// What the side panels see of the main window.
class TzpMainHost : public TzpHost {
 public:
  explicit TzpMainHost(TzpMainForm* AForm) : FForm(AForm) {}
  TzpDocument* ActiveDocument() override;
  TzpPageView* ActiveView() override;
  void Execute(const std::string& ACommand) override;
  void OpenData(const std::string& AName, const TBytes& AData) override;
  void ShowError(const std::string& AText) override;

 private:
  TzpMainForm* FForm;  // the window outlives its host
};

class TzpMainForm : public TForm {
 public:
  // Builds the window (FormCreate); shown later through ShowMain.
  explicit TzpMainForm(TComponent* AOwner);
  ~TzpMainForm() override;
  const char* ClassName() const override { return "TzpMainForm"; }

  // Shows the window and runs the steps of its first showing (FormShow).
  void ShowMain();

  // The dispatcher.
  void ExecuteCommand(const std::string& ACommand);

  // Opening.
  void OpenBytes(const std::string& AName, const TBytes& AData, const std::string& APassword);
  void OpenPath(const std::string& APath);
  // The digital-ID loop of certificate-encrypted files: false when the user cancelled.
  bool OpenCertificateEncrypted(const std::string& AName, const TBytes& AData);

  // Tabs.
  TzpDocTab* ActiveTab() const { return FActive; }
  int32_t TabCount() const { return static_cast<int32_t>(FTabs.size()); }
  // Raises EListError outside 0..TabCount-1.
  TzpDocTab* Tab(int32_t AIndex) const;
  void ActivateDocument(TzpDocument* ADocument);
  TzpDocument* CurrentDocument() const;
  TzpPageView* CurrentView() const;
  TzpDocTab* AddDocumentTab(std::unique_ptr<TzpDocument> ADocument);
  TzpDocTab* FindTab(const std::string& AId) const;
  void CloseTab(TzpDocTab* ATab);
  void UpdateTabCaptions();

  // Saving, closing, conversions.
  // Text typed into a field's open editor becomes the field's value before the document is
  // saved, closed, printed or worked on by any command.
  void CommitFieldEdits();
  bool SaveDocument(TzpDocTab* ATab, bool ASaveAs);
  bool AskSave(TzpDocTab* ATab);
  // The name the save dialog proposes: "name_Kopie.pdf" beside a PDF, the invoice XML's name
  // with ".pdf", or the title with ".pdf" for a document without a file.
  static std::string SaveProposal(const TzpDocument& ADocument);
  using TzpWork = std::function<void(TzpDocument&)>;
  TzpDocument* RunConversion(const std::string& ATitle, const std::string& ASuffix, TzpDocument* ADocument,
                             const TzpWork& AWork, bool AInMainThread);
  // "Gespeichert: PATH" on a line of its own after a blank line, when the last RunConversion wrote
  // its copy beside the source, else empty: the user learns where the copy went.
  std::string ConversionSavedNote() const;
  void FinishConversion(TzpDocument* ADocument, TzpDocument* ATarget);

  // Signing and certificate encryption. SaveSigned writes new file bytes (asking for the name
  // when AAsk, without a file name or for invoice XML) and reloads the document from them as
  // one undo step; false when the user cancelled.
  void SignAt(TzpDocument* ADoc, int32_t APageIndex, const TpdfRect& ARect, bool ACertify);
  void EncryptForCertificates(TzpDocument* ADoc);
  bool SaveSigned(TzpDocument* ADoc, const TBytes& ABytes, bool AAsk);

  // Scanning, text recognition, pictures and export. OCR runs on the busy worker, so the
  // window keeps painting.
  void ScanDocument();
  void OcrDocument(TzpDocument* ADoc);
  void DocumentFromImages();
  void ExportDocument(TzpDocument* ADoc);
  // A smaller copy of the document into a new file; the document stays as it is.
  void OptimizeDocument(TzpDocument* ADoc);
  // An older version chosen by the user against the document: a report tab and a summary.
  void CompareDocument(TzpDocument* ADoc);
  // The OCR dialog's language: the first, or the last whose code starts with the interface
  // language's two letters; "de" when there is none.
  static std::string OcrPreselectedLanguage(const std::vector<std::string>& ALanguages, const std::string& AInterface);

  // Layout.
  void ResetLayout();
  void RestoreLayout();
  // The arrangement as the window state stores it under "fenster.layout".
  std::string SaveLayoutText();
  void ShowPanel(const std::string& AId);
  // A second view of the active document beside it; the same command closes it again.
  void ToggleSplitView();
  // The split view's page view when one is registered, else null.
  TzpPageView* SplitView();
  // The help topic of the user's place in the window.
  std::string ContextHelpTopic();

  // Annotation tools, colours and comments.
  void SetTool(TzpTool ATool);
  // Checks the ribbon's button of the active view's tool, and only that one.
  void UpdateToolButtons();
  // The ribbon registers each tool button by tool name with the setter of its check mark.
  void RegisterToolButton(const std::string& AName, std::function<void(bool)> ASetChecked);
  // Colour of new annotations; light colours also become the highlight colour. Both are stored.
  void SetAnnotColor(const TpdfColor& AColor);
  const TzpAnnotStyle& AnnotStyle() const { return FStyle; }
  const TpdfColor& HighlightColor() const { return FHighlight; }
  // Shows the annotation colour on the ribbon's colour button.
  std::function<void(const TpdfColor& AColor)> OnAnnotColorChange;
  // One PDF point in the unit of "measure.unit", times the drawing scale.
  static double MeasureFactor();
  // Opens only web and mail links.
  void OpenLink(const std::string& AUrl);
  // A closable report panel "text_" + number beside the documents.
  void ShowTextPanel(const std::string& ACaption, const std::string& AText);

  // Start arguments.
  void HandleStartArgs(const std::vector<std::string>& AArgs);
  void ArgumentsReceived(const std::vector<std::string>& AArgs);

  // Printed invoices, PDF/A copies and the usage terms at start.
  // The path of an e-invoice captured and written without questions, or empty. With
  // AShowDialog the document is shown in a tab and the capture window opens on it modally; the
  // second form hands over a document no tab holds yet (it stays with the caller when a file
  // was written or the capture raised).
  std::string CaptureInvoiceAuto(TzpDocument* ADocument, bool AShowDialog);
  std::string CaptureInvoiceAuto(std::unique_ptr<TzpDocument>& AOwned, bool AShowDialog);
  // Asks for a PDF/A variant, offering the one chosen last (PDF/A-3b at first).
  bool AskPdfAFlavour(const std::string& ATitle, TpdfAFlavour& AFlavour);
  // "file.savepdfa": a converted, unencrypted copy of the active document in a chosen file.
  void SavePdfACopy();
  // The start checks; terms that need acceptance are asked for first (LegalTimerTick, 50 ms
  // later) and a refusal closes the window.
  void StartupChecks();
  void LegalTimerTick();

  // Close query and keys as the framework calls them.
  void FormCloseQuery(bool& ACanClose);
  // The window's destruction has begun.
  bool Closing() const { return FClosing; }
  void FormKeyDown(uint16_t& AKey, char32_t& AKeyChar, TShiftState AShift);
  // The files a drop would open, in order (existing files with an accepted extension).
  static std::vector<std::string> DroppedFiles(const std::vector<std::string>& AFiles);
  void DragDropFiles(const std::vector<std::string>& AFiles);

  // The command surface.
  TZefRibbon* Ribbon() const { return FRibbon; }
  TZefRibbonBackstage* BackstageView() const { return FBackstage; }
  TZefRibbonStatusBar* StatusBar() const { return FStatusBar; }
  TZefRibbonLayout* Frame() const { return FFrame; }
  // Every ribbon button, menu entry and backstage tile, in building order.
  struct TzpRibbonEntry {
    std::string Page;
    std::string Group;
    TControl* Control;
  };
  const std::vector<TzpRibbonEntry>& RibbonControls() const { return FRibbonControls; }
  // One line per entry: page, group, caption, glyph and command, tab-separated.
  std::string RibbonDump() const;
  // The ribbon buttons carrying the command (several for "edit.undo" and a few more).
  std::vector<TZefRibbonButton*> ButtonsFor(const std::string& ACommand) const;
  // Tests watch the commands that reach the dispatcher; when set, the command is not run.
  std::function<void(const std::string& ACommand)> OnCommandProbe;

  // Diagnostics read by tests, the self-test and the command line.
  const std::vector<std::string>& CommandLog() const { return FCommandLog; }
  const std::vector<std::string>& StartupLog() const { return FStartupLog; }
  const std::string& LastError() const { return FLastError; }
  // The self-test and the showcase clear the last error before a command; the self-test adds its
  // line to the start-up log.
  void ClearLastError() { FLastError.clear(); }
  void AddStartupLogLine(const std::string& ALine) { FStartupLog.push_back(ALine); }
  TzefDockManager* Dock() const { return FDock; }
  TzpMainHost* Host() const { return FHost.get(); }
  TzpStartPanel* StartPanel() const { return FStart; }
  // The side panel registered under the dock id, or null.
  TzpPanel* SidePanel(const std::string& AId) const;
  // The last splash line of the start ("Startseite", "a.pdf geöffnet", ...).
  const std::string& StartupFinishText() const { return FStartupFinish; }
  // The folder whose printed documents start arguments may delete ($XDG_CACHE_HOME/zefPDF/Drucker).
  static std::string PrintFolder();

 private:
  friend class TzpMainHost;
  // The command registrations reach the handlers.
  friend class TzpMainCommands;
  // Window events.
  void FormCreate();
  void FormShow();
  void FormDestroy();
  // Runs a step that the event loop started (key, drop, timer, dock event, panel click): its
  // error is shown and kept as the last error, a silent abort is dropped, nothing reaches the
  // event loop. False when the step raised.
  bool Guarded(const std::function<void()>& AStep);
  void ShowErrorText(const std::string& AText);

  // Tabs and dock events.
  void ActivateTab(TzpDocTab* ATab);
  void RefreshPanels(bool AForce);
  void DocChanged(TzpDocument* ASender);
  void DockPanelActivated(TzefDockPanel* APanel);
  void DockPanelCloseQuery(TzefDockPanel* APanel, bool& AMayClose);
  void DockPanelClosed(TzefDockPanel* APanel);
  void CloseTimerTick();
  void UpdateCommandStates();
  void UpdateStatus();

  // The result of a print job: empty for success, "-" for a job given up without error,
  // otherwise the reason it failed, which is shown.
  void PrintDone(const std::string& AResult);

  // "page.insertfile", "page.extract" and "page.split" at the current page.
  void PageFileCommand(const std::string& AName, int32_t ACurrent);
  // A medium of the document into a file; "media.list" and a click on a 3D model share it.
  void SaveMedia(const TpdfMediaItem& AItem);
  // The handlers of the command groups that the command table calls with the name.
  void CmdLayout(const std::string& AName);
  void CmdInvoice(const std::string& AName);
  // Four dialog pages write an invoice by hand (AInvoice null) or from AInvoice; the result is
  // saved and opened as a further document, the open one never changes.
  void EditInvoiceDraft(const TeiInvoice* AInvoice);
  void BatchValidateInvoices();
  void SignInvoiceXml();
  void VerifyInvoiceSignature();
  void CmdForm(const std::string& AName);
  void CmdPrepress(const std::string& AName);
  // "doc.encrypt": the password dialog, then the encryption applied when saving.
  void EncryptWithPassword(TzpDocument* ADoc);
  // Tags the document (or its copy) for PDF/UA, then asks for the texts of bare figures.
  void MakeAccessible(TzpDocument* ADocument);
  // "sign.trust": a signer's certificate joins the trusted certificates after a question.
  void TrustSigner(TzpDocument& ADoc);
  // The tab's signature line, verified offline once per document version.
  void UpdateSigSummary(TzpDocTab& ATab);
  void CmdActions(const std::string& AName);
  void CmdTool(const std::string& AName);
  void CmdColor(const std::string& AName);
  void EditAnnotation();
  void DeleteAnnotation();
  void CopySelection();
  void SelectedAnnotation(int32_t& APage, int32_t& ANum);
  void LoadAnnotSettings();

  // Page view events.
  void WireView(TzpPageView* AView);
  void ViewGesture(TzpPageView* ASender, const TzpToolGesture& AGesture);
  // The edit tool: moves a dragged block, else retypes a text block or offers the actions on an
  // object block. AView is the reporting view or null. Each change is one undo step.
  void EditContentAt(TzpDocument& ADoc, TzpPageView* AView, const TzpToolGesture& AGesture);
  // The in-place editor's committed text, as one undo step on the block where the edit began.
  void TextEdited(TzpPageView* AView, int32_t APage, const TpdfPoint& AAt, const std::string& AText, float ASize,
                  int32_t AAlign);
  // The field tool: the nine-row field dialog, then the new field as one undo step.
  void AddFieldAt(TzpDocument& ADoc, int32_t APageIndex, const TpdfRect& ARect);
  void AnnotMoved(int32_t APage, int32_t ANum, double ADX, double ADY);
  void AnnotResized(int32_t APage, int32_t ANum, const TpdfRect& ARect);
  void LinkClicked(const TpdfDestination& ADest, const std::string& AUri);
  void MediaClicked(int32_t APage, int32_t ANum);
  void FieldClicked(TzpPageView* AView, const std::string& AName, const std::string& AValue, bool AToggle);

  // Ribbon, backstage and status bar.
  void BuildBackstage();
  void BuildRibbon();
  void BuildStatusBar();
  void CommandClick(TControl* ASender);
  // A backstage section shown as a dialog of its own; the command chosen in it comes back to
  // the dispatcher after it has closed.
  void ShowSectionDialog(TZefRibbonBackstageSection* ASection, bool AHideActions);
  void UpdateColorButton();
  // Loads the style, recolours the ribbon and bars and, when asked, stores the choice.
  void ApplyStyle(TzpVisualStyle AStyle, bool ASave);

  // Layout.
  void BuildDockPanels();
  void ApplySidePanelIcons();
  void FoldRightGroup();

  // Opening.
  bool AskPassword(const std::string& AFileName, std::string& APassword);
  void SetRecent();

  // Start-up.
  void FinishStartup();
  void PendingArgsTick();
  void ShowAndActivate();
  void DeletePrintedFile(const std::string& APath);
  std::string CaptureInvoice(TzpDocument* ADocument, std::unique_ptr<TzpDocument>& AOwned, bool AShowDialog);
  // The start checks after the usage terms are settled.
  void RunStartupChecks();
  TClockTimer* FLegalTimer = nullptr;  // owned by the form, created on first need
  // Runs AProc on the main thread after AMs on the window's clock; 0 force-queues it.
  void Delay(uint32_t AMs, std::function<void()> AProc);

  std::unique_ptr<TzpMainHost> FHost;
  TzefDockManager* FDock = nullptr;  // owned by the form as a component
  TzpStartPanel* FStart = nullptr;   // owned by its dock panel
  // The document side panels by dock id, in registration order; owned by their dock panels.
  std::vector<std::pair<std::string, TzpPanel*>> FSidePanels;
  std::vector<std::unique_ptr<TzpDocTab>> FTabs;
  TzpDocTab* FActive = nullptr;  // borrowed from FTabs
  int32_t FNextId = 0;
  bool FLayoutRestored = false;
  std::string FLastConversionFile;  // the copy the last RunConversion wrote, if any
  bool FClosing = false;
  bool FQuitConfirmed = false;
  bool FShown = false;
  std::string FLastError;
  // A print job reports after its dialog is gone; a window freed meanwhile takes no report.
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
  std::vector<std::string> FCommandLog;
  std::vector<std::string> FPendingClose;
  TClockTimer* FCloseTimer = nullptr;  // owned by the form
  std::vector<std::string> FPendingArgs;
  TClockTimer* FPendingTimer = nullptr;  // owned by the form, created on first need
  std::vector<std::string> FStartupLog;
  std::unique_ptr<std::vector<std::string>> FStartupOpened;
  std::string FStartupFinish;
  std::string FSplitId;
  TzpAnnotStyle FStyle = TzpAnnotStyle::Default();
  TpdfColor FHighlight = TpdfColor::Yellow();
  std::vector<std::pair<std::string, std::function<void(bool)>>> FToolButtons;
  TZefRibbon* FRibbon = nullptr;              // owned by the form
  TZefRibbonStyler* FStyler = nullptr;        // owned by the form
  TZefRibbonBackstage* FBackstage = nullptr;  // owned by the form
  TZefRibbonStatusBar* FStatusBar = nullptr;  // owned by the form
  TZefRibbonLayout* FFrame = nullptr;         // owned by the form
  TZefRibbonMenuButton* FSaveButton = nullptr;
  TZefRibbonMenuButton* FPrintButton = nullptr;
  TZefRibbonMenuButton* FColorButton = nullptr;
  std::vector<std::pair<std::string, TZefRibbonButton*>> FButtons;
  std::vector<TzpRibbonEntry> FRibbonControls;

  // Backstage sections "Info" and "Optionen": the style and language choosers, the two option
  // check boxes and the restart a language change asks for.
 public:
  TComboBox* DesignCombo() const { return FDesignCombo; }
  TComboBox* LanguageCombo() const { return FLangCombo; }
  const std::vector<std::string>& LanguageTags() const { return FLangTags; }
  TCheckBox* AskOnQuitCheck() const { return FAskOnQuitCheck; }
  TCheckBox* ConvertCopyCheck() const { return FConvertCopyCheck; }
  // Set while code positions a chooser or box, so that its change handler stays out.
  bool ThemeUpdating() const { return FThemeUpdating; }
  bool RestartAfterClose() const { return FRestartAfterClose; }
  // Starts the program again after the window is gone; tests replace it.
  std::function<void()> OnRestart;
  // Opens the files a restart for another language left in the settings, once (at the first showing).
  void ReopenAfterRestart();

 private:
  TZefRibbonBackstageSection* AddBackstageSection(const std::string& ACaption, const std::string& AHeading,
                                                  const std::string& ADescription, const std::string& AGlyph);
  TZefRibbonBackstageAction* AddBackstageAction(TZefRibbonBackstageSection* ASection, const std::string& ACaption,
                                                const std::string& AGlyph, const std::string& ADescription,
                                                const std::string& ACommand, float ATop, float ALeft, float AWidth);
  void BuildInfoSection();
  void BuildOptionsControls(TZefRibbonBackstageSection* ASection);
  void AskOnQuitChange();
  void ConvertCopyChange();
  void DesignComboChange();
  void LanguageComboChange();
  // Shows the style in effect in the style chooser without running its handler.
  void SyncDesignCombo();
  // Called by FormDestroy: the restart a language change asked for.
  void RestartIfAsked();
  TComboBox* FDesignCombo = nullptr;  // owned by its backstage section, like the other controls here
  TComboBox* FLangCombo = nullptr;
  std::vector<std::string> FLangTags;  // language code per FLangCombo entry; "" is the system's
  TCheckBox* FAskOnQuitCheck = nullptr;
  TCheckBox* FConvertCopyCheck = nullptr;
  bool FThemeUpdating = false;
  bool FRestartAfterClose = false;

  // --- Search bar, display size and their small handlers (zefPDFApp.Main.Zoom.cpp) ---
 public:
  TzefToolBar* SearchBar() const { return FBar; }
  // Narrows the search, hit-count and zoom boxes so that every button of the bar stays on it.
  void FitSearchBar();
  TEdit* SearchBox() const { return FSearch; }
  TLabel* SearchInfo() const { return FSearchInfo; }
  TEdit* PageBox() const { return FPageEdit; }
  TLabel* PageCountLabel() const { return FPageCount; }
  TComboEdit* ZoomBox() const { return FZoomCombo; }
  TTrackBar* ZoomTrack() const { return FZoomTrack; }
  TLabel* ZoomLabel() const { return FZoomLabel; }
  TSpeedButton* ZoomMinusButton() const { return FZoomMinus; }
  TSpeedButton* ZoomPlusButton() const { return FZoomPlus; }
  TClockTimer* ZoomTimer() const { return FZoomTimer; }
  // The content layout that holds ribbon, bars, panels and views.
  TScaledLayout* ScaleLayout() const;
  // Applies the track bar's value as the scale of the content.
  void ApplyUiZoom();
  void ShowZoomPercent();
  void ColorZoomBars();
  // Glyph names the builders used, in first-use order, without duplicates or empty names.
  static void NoteGlyphName(const std::string& AName);
  static std::vector<std::string> UsedGlyphNames();
  // New controls held in the layer's update bracket until EndControlLoading, last first.
  static void BeginControlLoading(TControl* AControl);
  static void EndControlLoading();
  // Handlers, as the controls call them.
  void SearchKeyDown(uint16_t& AKey, char32_t& AKeyChar, TShiftState AShift);
  void SearchChangeTracking();
  void PageEditKeyDown(uint16_t& AKey, char32_t& AKeyChar, TShiftState AShift);
  void ZoomComboChange();
  // A zoom typed into the zoom box ("150", "150 %", "87,5") and confirmed with Return.
  void ZoomComboTyped();
  void ZoomStepClick(TControl* ASender);
  void ZoomTrackChange();
  void ZoomTrackMouseUp();
  void ZoomTimerTick();
  void ZoomPanelResize();
  void RibbonHelpClick();
  void RibbonAboutClick();
  void ToolButtonClick(TControl* ASender);
  void ToolButtonPaintGlyph(TControl* ASender, TCanvas& ACanvas, const TRectF& ARect, TAlphaColor AColor,
                            float AOpacity);

 private:
  void CreateScaleLayout();
  // FScale as the parent of the ribbon, the bars and the dock manager.
  TFmxObject* ContentHost() const;
  void BuildZoomControl();
  void BuildSearchBar();
  TzefToolButton* AddToolButton(const std::string& AGlyph, const std::string& AHint, const std::string& ACommand);
  TSpeedButton* MakeZoomStepButton(float ALeft, int32_t AStep);
  void MakeZoomBar(TSpeedButton* AButton, float AWidth, float AHeight);
  // "search.go", "search.next", "search.prev" in the active view.
  void CmdSearch(const std::string& AName);
  // The page box, page count and zoom box of the active view (part of UpdateStatus).
  void UpdateBarBoxes();
  TzpScaledLayout* FScale = nullptr;  // owned by the form, as are the controls below
  TRectangle* FLine = nullptr;
  TzefToolBar* FBar = nullptr;
  TEdit* FSearch = nullptr;
  TLabel* FSearchInfo = nullptr;
  TEdit* FPageEdit = nullptr;
  TLabel* FPageCount = nullptr;
  TComboEdit* FZoomCombo = nullptr;
  TRectangle* FZoomPanel = nullptr;
  TSpeedButton* FZoomMinus = nullptr;
  TSpeedButton* FZoomPlus = nullptr;
  TTrackBar* FZoomTrack = nullptr;
  TLabel* FZoomLabel = nullptr;
  std::vector<TRectangle*> FZoomBars;
  bool FZoomSync = false;
  TClockTimer* FZoomTimer = nullptr;
  // --- Window state, visual style, start-up trace and crash handler (zefPDFApp.Main.State.cpp) ---
 public:
  // One line per exception that reached the crash handler.
  const std::vector<std::string>& Exceptions() const { return FExceptions; }

 private:
  void RestoreWindowBounds();
  // Stores bounds, window state, ribbon state and layout when they changed since the last time.
  void SaveWindowState();
  // Keeps FNormalBounds current between the state timer's ticks (a resize just before
  // maximising is not lost).
  void FormResize();
  void StateTimerTick();
  void RestoreMaximized();
  void StartupTrace(const std::string& AText);
  // The application's exception event while the window exists.
  void AppException(TFmxObject* ASender, const std::exception& E);
  // Recolours ribbon, dock, panels and the form with the style; stores the choice when asked.
  void ApplyVisualStyle(TzpVisualStyle AStyle, bool ASave);
  TRect FNormalBounds{};
  std::string FStateLast;
  TClockTimer* FStateTimer = nullptr;  // owned by the form, made when it is first shown
  bool FRestoreMaximized = false;
  std::vector<std::string> FExceptions;

  // --- Reading modes, presentation, reading aloud and capture settings (zefPDFApp.Main.Reading.cpp) ---
 public:
  // The settings dialog of invoice capture ("file.invoicesettings").
  void ShowInvoiceSettings();
  // Reading mode hides ribbon and status bar; full screen implies it.
  void SetReadingMode(bool AOn);
  bool ReadingMode() const { return FReading; }
  // A borderless black full-screen window showing the active document, one page at a time.
  void StartPresentation();
  void PresentKeyDown(uint16_t& AKey, char32_t& AKeyChar, TShiftState AShift);
  TForm* PresentationWindow() const { return FPresent.get(); }

 private:
  void ToggleFullScreen();
  // Frees the presentation window when it shows the document (any document for null).
  void ClosePresentationOf(const TzpDocument* ADocument);
  bool FReading = false;
  std::unique_ptr<TForm> FPresent;
};

struct TzpCommandDialogs;
namespace zef::app::detail {
// The dialogs of the commands on the document and its side panels, over the dialog service.
TzpCommandDialogs MainCommandDialogs();
// The questions and messages of the window, over the dialog service (scripted answers in tests).
void MainShowError(const std::string& AText);
// Open dialog with several files: the chosen paths, one per line.
bool MainOpenFiles(std::string& AFiles);
bool MainAskPassword(const std::string& ACaption, std::string& APassword);
// Yes 0, no 1, cancel 2.
int MainConfirmCancel(const std::string& AText);
bool MainSaveFile(const std::string& AProposal, std::string& AFileName);
// The seven rows of the capture settings dialog, preset from the settings; the folder row's
// chooser starts in AStartFolder.
std::vector<TzpField> InvoiceSettingsFields(const std::string& AStartFolder);
}  // namespace zef::app::detail

// True when a display (or a Qt platform chosen by QT_QPA_PLATFORM) can show the window.
bool ZpDisplayAvailable();
// A recognition language's name as the language list writes it ("English" for "en"); the code
// itself for a language the program has no name for. (In the window module: the language list
// sorts with ICU's collation, which the light commands never load.)
std::string ZpOcrLanguageName(const std::string& ACode);

// Conventions of the command dialogs: a yes/no row offers ZpTr("Nein") and ZpTr("Ja") and
// means yes exactly for ZpTr("Ja"); typed numbers fall back to a default when they are none,
// and decimals may be typed with a comma.
std::vector<std::string> ZpYesNoChoices();
bool ZpIsYes(const std::string& AValue);
// A decimal a dialog row holds, with a comma or a point; ADefault when it is no number.
double ZpDialogDecimal(const std::string& AText, double ADefault);
struct TpdfOptimizeOptions;
// The optimisation options of the dialog rows: resolution (no number keeps images), quality.
TpdfOptimizeOptions ZpOptimizeOptionsOf(const std::string& ADpi, const std::string& AQuality, bool ARemoveMetadata);
// Kilobytes as the optimise message shows them: whole ones, at least 1.
int64_t ZpShownKb(int64_t ABytes);
int32_t ZpTypedInteger(const std::string& AText, int32_t ADefault);
// The layout dialogs' numbers: a comma is a decimal point, no number gives ADefault; the
// integer is truncated toward zero.
double ZpLayoutNumber(const std::string& AText, double ADefault);
int32_t ZpLayoutInteger(const std::string& AText, int32_t ADefault);
// The shown header and footer placeholders back to the German ones the page tools read.
std::string ZpCanonicalPlaceholders(const std::string& AText);
// "Bericht.pdf" -> "Bericht"; a dot in a folder name is no extension.
std::string ZpTitleWithoutExtension(const std::string& ATitle);
class TpdfOutlineItem;
// Removes the item from the parent's subtree (freeing its own); false when it is not there.
bool ZpRemoveOutlineItem(TpdfOutlineItem& AParent, const TpdfOutlineItem* AItem);
// The pages cut in order into parts of that many (at least one) pages.
std::vector<std::vector<int32_t>> ZpSplitParts(int32_t APageCount, int32_t APagesPerFile);
double ZpTypedDecimal(const std::string& AText, double ADefault);
// Asked before redacting or removing hidden data: the file is then rewritten whole, so a signed
// document's signatures cannot stay valid. True for an unsigned document or when confirmed.
bool ZpConfirmSignaturesLost(TzpDocument& ADoc);

// The one main window while it exists, else null.
TzpMainForm* ZpMainForm();
// The application's veto on ending (a desktop quit, the session's end): the main window's close
// query decides while the window exists and is not being destroyed.
bool TerminateQuery();
// The command of every ribbon button the main window registered, for the self-test.
std::vector<std::string>& RibbonCommandList();
// The windowed program after the command line and the hand-over declined: application, main
// window, event loop. Returns the process exit code.
int ZpRunWindowed();
// Called once with the main window after it was created (the program sets the self-test's start).
extern void (*ZpMainFormCreated)(TzpMainForm* AForm);

// The crash log "zefPDF.log" in the private temporary folder.
std::string ZpCrashLogFile();
// Appends the line and a line feed; a log over 1 MiB becomes "zefPDF.log.1" first. A symbolic
// link or anything but a regular file at the path is not written through. Raises on failure.
void ZpAppendCrashLog(const std::string& ALine);
