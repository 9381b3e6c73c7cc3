// The main window's annotation side: the tool and colour commands, editing and deleting the
// selected annotation, copying the selected text, and the page view's events (tool gestures, moving and resizing
// annotations, links, media and form fields), each turned into one document operation.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "app/document/zefPDFApp.Commands.h"
#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.PageView.h"
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Media.h"
#include "app/services/zefPDFApp.Settings.h"
#include "app/services/zefPDFApp.Update.h"
#include "app/window/zefPDFApp.Main.h"
#include "app/window/zefPDFApp.Panels.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/forms/zefPdf.Comments.h"
#include "pdf/pki/zefPdf.Signature.h"
#include "platform/fmx/zefFmx.Clipboard.h"
#include "ui/dock/zefDockManager.Manager.h"
#include "ui/dock/zefDockManager.Panel.h"

namespace {

// Component to byte: rounded to the nearest, a half to the even neighbour.
int32_t ColorByte(double AValue) { return static_cast<int32_t>(std::nearbyint(std::clamp(AValue, 0.0, 1.0) * 255)); }

// The buffer holds six digits and the terminating zero. That is enough because ColorByte limits
// each component to 0 to 255, two digits each: 0.07, 0.39 and 0.64 become 18, 99 and 163, written
// "1263A3".
std::string HexColor(const TpdfColor& C) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02X%02X%02X", ColorByte(C.R), ColorByte(C.G), ColorByte(C.B));
  return buf;
}

// Takes exactly six hex digits in either case, without a leading "#". AColor is written only after
// all six have been read, so a failed parse leaves the caller's colour as it was.
bool ParseHexColor(const std::string& AText, TpdfColor& AColor) {
  if (AText.size() != 6) return false;
  int32_t v[3];
  for (int i = 0; i < 3; ++i) {
    int32_t b = 0;
    for (int k = 0; k < 2; ++k) {
      const char c = AText[static_cast<size_t>(i * 2 + k)];
      // Gives the digit's value, or -1 for a character that is no hex digit.
      const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (d < 0) return false;
      b = b * 16 + d;
    }
    v[i] = b;
  }
  // Dividing by 255 reverses HexColor to the byte: 18 becomes about 0.0706, which rounds to 18
  // again, so repeated saving and loading does not drift.
  AColor = TpdfColor::Create(v[0] / 255.0, v[1] / 255.0, v[2] / 255.0);
  return true;
}

// The tools whose operations this edition does not have.
bool ToolUnavailable(TzpTool ATool) { return ZpCommandUnavailable("tool", std::string(ZpToolName(ATool))); }

}  // namespace

// An unknown name is no error but yields the red at the end, which has no test of its own.
TpdfColor ZpNamedColor(const std::string& AName) {
  if (AName == "blau") return TpdfColor::Create(0.07, 0.39, 0.64);
  if (AName == "gruen") return TpdfColor::Create(0.1, 0.55, 0.2);
  if (AName == "gelb") return TpdfColor::Create(0.95, 0.75, 0);
  if (AName == "orange") return TpdfColor::Create(0.95, 0.5, 0.1);
  if (AName == "violett") return TpdfColor::Create(0.5, 0.25, 0.7);
  if (AName == "schwarz") return TpdfColor::Create(0, 0, 0);
  return TpdfColor::Create(0.85, 0.1, 0.1);
}

// --- dialog conventions

std::vector<std::string> ZpYesNoChoices() { return {ZpTr("Nein"), ZpTr("Ja")}; }

// Compares with the current translation, so it fits only answers offered through ZpYesNoChoices in
// the same language.
bool ZpIsYes(const std::string& AValue) { return AValue == ZpTr("Ja"); }

// True means "go on": without a loaded PDF or without signatures no question is asked. Callers ask
// before they change anything.
bool ZpConfirmSignaturesLost(TzpDocument& ADoc) {
  if (!ADoc.Pdf() || !PdfHasSignatures(ADoc.Pdf())) return true;
  return ZpConfirm(ZpTr("Das Dokument ist signiert. Danach wird die Datei vollständig neu geschrieben, und die "
                        "Signaturen sind nicht mehr gültig. Trotzdem fortfahren?"));
}

// The whole trimmed text has to be a number. "12" and "-5" are read; "12a", "+5", an empty text
// and a value beyond 32 bits give the default, since from_chars accepts no plus sign and reports
// an overflow.
int32_t ZpTypedInteger(const std::string& AText, int32_t ADefault) {
  const std::string t = Trim(AText);
  int32_t n = 0;
  const char* b = t.data();
  const auto [p, ec] = std::from_chars(b, b + t.size(), n);
  return ec == std::errc() && p == b + t.size() && !t.empty() ? n : ADefault;
}

double ZpTypedDecimal(const std::string& AText, double ADefault) {
  std::string t = Trim(AText);
  // A comma counts as the decimal point, so "10,5" gives 10.5. With a thousands dot, "1.234,5"
  // becomes "1.234.5"; reading stops at the second dot and the default is returned.
  std::replace(t.begin(), t.end(), ',', '.');
  double v = 0;
  const char* b = t.data();
  const auto [p, ec] = std::from_chars(b, b + t.size(), v);
  // from_chars also reads "inf" and "nan"; the isfinite test sends those to the default.
  return ec == std::errc() && p == b + t.size() && !t.empty() && std::isfinite(v) ? v : ADefault;
}

// --- settings, tools and colours

void TzpMainForm::LoadAnnotSettings() {
  TpdfColor c;
  // A missing or malformed entry fails to parse, and the colour the member already has stays in
  // force.
  if (ParseHexColor(ZpSettings().GetString("annot.color", ""), c)) FStyle.Color = c;
  if (ParseHexColor(ZpSettings().GetString("annot.highlight", ""), c)) FHighlight = c;
}

void TzpMainForm::SetTool(TzpTool ATool) {
  // Without an active view there is nothing to set, but the buttons are still refreshed and then
  // all show as unchecked.
  if (FActive && FActive->View) FActive->View->SetTool(ATool);
  UpdateToolButtons();
}

// Refreshes at once, so a button registered while a tool is already active shows the right state
// from the start.
void TzpMainForm::RegisterToolButton(const std::string& AName, std::function<void(bool)> ASetChecked) {
  FToolButtons.emplace_back(AName, std::move(ASetChecked));
  UpdateToolButtons();
}

// The tool is read back from the view, not remembered here, so the buttons follow the active
// document. A button is matched by comparing its registered name with ZpToolName.
void TzpMainForm::UpdateToolButtons() {
  const std::string current = FActive && FActive->View ? std::string(ZpToolName(FActive->View->Tool())) : "";
  for (const auto& [name, setChecked] : FToolButtons)
    if (setChecked) setChecked(!current.empty() && name == current);
}

void TzpMainForm::SetAnnotColor(const TpdfColor& AColor) {
  FStyle.Color = AColor;
  // A nearly black colour changes the pen but not the highlighter: "schwarz" has the sum 0 and
  // leaves FHighlight alone, while "gelb" with 1.7 sets both.
  if (AColor.R + AColor.G + AColor.B > 0.3) FHighlight = AColor;
  // Both colours are stored, changed or not, and are rounded to whole bytes on the way;
  // LoadAnnotSettings reads the same two keys.
  ZpSettings().SetString("annot.color", HexColor(FStyle.Color));
  ZpSettings().SetString("annot.highlight", HexColor(FHighlight));
  ZpSettings().Save();
  if (OnAnnotColorChange) OnAnnotColorChange(FStyle.Color);
}

// The length in the chosen unit that one PDF point stands for, at 72 points to the inch. With "cm"
// and the scale 100, a line of 72 points measures 2.54 / 72 * 100 * 72 = 254 cm. An unknown unit
// counts as cm.
double TzpMainForm::MeasureFactor() {
  const std::string unit = ZpSettings().GetString("measure.unit", "cm");
  double factor = 2.54 / 72;
  if (unit == "mm") factor = 25.4 / 72;
  else if (unit == "m") factor = 0.0254 / 72;
  else if (unit == "in") factor = 1.0 / 72;
  int32_t n = ZpSettings().GetInt("measure.scale", 1);
  // A scale of zero or less would make every measurement zero or negative, so it counts as 1.
  if (n <= 0) n = 1;
  return factor * n;
}

void TzpMainForm::OpenLink(const std::string& AUrl) {
  const std::string lower = LowerCase(AUrl);
  if (lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0 || lower.rfind("mailto:", 0) == 0)
    ZpOpenExternalUrl(AUrl);
  else
    ZpError(ZpTr("Nur Web- und E-Mail-Verknüpfungen werden geöffnet."));
}

void TzpMainForm::ShowTextPanel(const std::string& ACaption, const std::string& AText) {
  // The running number gives each call a panel id of its own, so a second report opens beside the
  // first instead of clashing with it.
  ++FNextId;
  const std::string id = "text_" + std::to_string(FNextId);
  auto* panel = new TzpTextPanel(this, FHost.get());
  panel->SetText(AText);
  TzefDockPanel* dock = nullptr;
  // Until AddPanel has succeeded the dock does not own the text panel, so it is deleted here
  // before the exception goes on. Ownership passes only with OwnsContent further down; setting
  // both would delete it twice.
  try {
    dock = FDock->AddPanel(id, panel, ACaption, dkCenter, "start");
  } catch (...) {
    delete panel;
    throw;
  }
  dock->OwnsContent = true;
  dock->SetCanClose(true);
  FDock->ActivatePanel(id);
}

// --- commands

void TzpMainForm::CmdTool(const std::string& AName) {
  TzpPageView* view = CurrentView();
  TzpTool tool;
  // An unknown name leaves the current tool as it is.
  if (!ZpToolFromName(AName, tool)) return;
  SetTool(tool);
  // A markup tool chosen over selected text marks it at once.
  if (!ZpIsMarkupTool(tool) || !view->HasSelection()) return;
  // The style is copied so that the highlighter's colour applies to this one mark and FStyle keeps
  // the pen colour.
  TzpAnnotStyle style = FStyle;
  if (tool == ztHighlight) style.Color = FHighlight;
  const TpdfAnnotKind kind = tool == ztHighlight ? akHighlight : tool == ztUnderline ? akUnderline : akStrikeOut;
  ZpAddMarkup(*FActive->Doc, view->SelectionPage(), kind, view->SelectionLines(), style, view->SelectedText());
  // Cleared only after the markup has been added: if that throws, the selection is still there for
  // another try.
  view->ClearSelection();
}

void TzpMainForm::CmdColor(const std::string& AName) {
  if (AName != "mehr") {
    SetAnnotColor(ZpNamedColor(AName));
    return;
  }
  // The picker works with one 32-bit value, alpha in the top byte, then red, green and blue. The
  // preset is the current colour at full opacity: the blue of ZpNamedColor becomes 0xFF1263A3.
  TAlphaColor color = 0xFF000000u | (static_cast<uint32_t>(ColorByte(FStyle.Color.R)) << 16) |
                      (static_cast<uint32_t>(ColorByte(FStyle.Color.G)) << 8) |
                      static_cast<uint32_t>(ColorByte(FStyle.Color.B));
  // Cancelling leaves both colours and the settings untouched.
  if (!ZpPickColor(ZpTr("Weitere Farben"), color)) return;
  // The alpha byte is dropped; only red, green and blue are taken back.
  SetAnnotColor(TpdfColor::Create(((color >> 16) & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0, (color & 0xFF) / 255.0));
}

void TzpMainForm::CopySelection() {
  const std::string text = CurrentView()->SelectedText();
  // Without selected text the clipboard keeps what it held.
  if (!text.empty() && FmxClipboardAvailable()) FmxSetClipboardText(text);
}

// The selection in the page view comes first; only when it has none, shown by a negative number,
// does the list in the side panel decide. With neither it throws, so callers can use both values
// without a test of their own.
void TzpMainForm::SelectedAnnotation(int32_t& APage, int32_t& ANum) {
  TzpPageView* view = CurrentView();
  APage = view->SelectedAnnotPage();
  ANum = view->SelectedAnnotNum();
  if (ANum >= 0) return;
  // A missing side panel or one of another type makes the cast null and counts as no selection.
  auto* list = dynamic_cast<TzpAnnotPanel*>(SidePanel("annotations"));
  if (!list || !list->Selected(APage, ANum)) throw Exception(ZpTr("Bitte zuerst eine Anmerkung auswählen."));
}

void TzpMainForm::EditAnnotation() {
  int32_t page = -1, num = -1;
  SelectedAnnotation(page, num);
  TzpDocument& doc = *CurrentDocument();
  std::string text;
  // Fetches the present text to prefill the dialog. If no annotation on the page has this number,
  // the dialog starts empty.
  for (const TpdfAnnotation& a : PdfReadAnnotations(doc.Pdf(), page))
    if (a.Num == num) {
      text = a.Contents;
      break;
    }
  if (!ZpAskText(ZpTr("Anmerkung"), ZpTr("Text:"), text, true)) return;
  ZpSetAnnotationText(doc, page, num, text);
}

void TzpMainForm::DeleteAnnotation() {
  int32_t page = -1, num = -1;
  SelectedAnnotation(page, num);
  ZpDeleteAnnotation(*CurrentDocument(), page, num);
  // The deletion comes first because it needs the number; after it the view must not keep a
  // selection that names the deleted annotation.
  CurrentView()->ClearAnnotSelection();
}

// --- page view events

void TzpMainForm::WireView(TzpPageView* AView) {
  AView->OnGesture = [this](TzpPageView* s, const TzpToolGesture& g) { ViewGesture(s, g); };
  // The page and number of the event are ignored: EditAnnotation looks up the selection itself, as
  // it does for the command.
  AView->OnAnnotEdit = [this](TzpPageView*, int32_t, int32_t) { Guarded([this] { EditAnnotation(); }); };
  AView->OnAnnotMove = [this](TzpPageView*, int32_t p, int32_t n, double dx, double dy) { AnnotMoved(p, n, dx, dy); };
  AView->OnAnnotResize = [this](TzpPageView*, int32_t p, int32_t n, const TpdfRect& r) { AnnotResized(p, n, r); };
  AView->OnLink = [this](TzpPageView*, const TpdfDestination& d, const std::string& u) { LinkClicked(d, u); };
  AView->OnMedia = [this](TzpPageView*, int32_t p, int32_t n) { MediaClicked(p, n); };
  AView->OnField = [this](TzpPageView* s, const std::string& n, const std::string& v, bool t) {
    FieldClicked(s, n, v, t);
  };
  AView->OnTextEdit = [this](TzpPageView* s, int32_t p, const TpdfPoint& at, const std::string& t, float z,
                             int32_t a) { TextEdited(s, p, at, t, z, a); };
  // Qt measures with each layout's own font: nothing to restore, and the ribbon needs no new layout.
  AView->OnTextEditEnd = [](TzpPageView*) { ZpResetMeasureFont(); };
}

// Turns a finished gesture into one document operation. A break leaves only the switch, so after a
// cancelled dialog too the code goes on to choose the next tool at the end.
void TzpMainForm::ViewGesture(TzpPageView* ASender, const TzpToolGesture& AGesture) {
  const TzpTool tool = AGesture.Tool;
  Guarded([&] {
    TzpDocument& doc = *CurrentDocument();
    const int32_t page = AGesture.PageIndex;
    std::string text;
    // Tested before the switch, so the user is not asked for a text or a file that could not be
    // used afterwards.
    if (ToolUnavailable(tool))
      throw Exception(ZpTrFmt("Befehl „%s“ ist in dieser Ausgabe nicht verfügbar.", {"tool." + std::string(ZpToolName(tool))}));
    switch (tool) {
      case ztNote:
        // Accepting the dialog is enough here, so a note may be empty; the text box below requires
        // a text, and the callout one that is not just blanks.
        if (ZpAskText(ZpTr("Notiz"), ZpTr("Text der Notiz:"), text, true)) ZpAddNote(doc, page, AGesture.FromPt, text, FStyle);
        break;
      case ztFreeText:
        if (ZpAskText(ZpTr("Textfeld"), ZpTr("Text:"), text, true) && !text.empty())
          ZpAddFreeText(doc, page, AGesture.Rect, text, FStyle);
        break;
      case ztHighlight: {
        // Takes only its colour from the window; the other values are the defaults, not those of
        // FStyle.
        TzpAnnotStyle style = TzpAnnotStyle::Default();
        style.Color = FHighlight;
        ZpAddMarkup(doc, page, akHighlight, AGesture.Lines, style, AGesture.SelectedText);
        break;
      }
      case ztUnderline:
      case ztStrikeOut:
        ZpAddMarkup(doc, page, tool == ztUnderline ? akUnderline : akStrikeOut, AGesture.Lines, FStyle,
                    AGesture.SelectedText);
        break;
      case ztInk:
        ZpAddInk(doc, page, AGesture.Strokes, FStyle);
        break;
      case ztRect:
      case ztEllipse:
        ZpAddShape(doc, page, AGesture.Rect, tool == ztEllipse, FStyle);
        break;
      case ztLine:
        ZpAddLine(doc, page, AGesture.FromPt, AGesture.ToPt, FStyle);
        break;
      case ztStamp: {
        const std::vector<std::string> stamps = {ZpTr("GENEHMIGT"), ZpTr("GEPRÜFT"), ZpTr("ENTWURF"),
                                                 ZpTr("VERTRAULICH"), ZpTr("BEZAHLT"), ZpTr("ABGELEHNT")};
        std::vector<TzpField> rows = {TzpField::Choice(ZpTr("Stempel"), stamps, stamps[1]),
                                      TzpField::Text(ZpTr("oder eigener Text"), "")};
        if (!ZpAsk(ZpTr("Stempel"), rows)) break;
        // A text typed by the user beats the chosen stamp; blanks alone count as none, and the
        // choice then applies.
        const std::string own = Trim(rows[1].Value);
        ZpAddStamp(doc, page, AGesture.Rect, own.empty() ? rows[0].Value : own, FStyle);
        break;
      }
      case ztPolygon:
      case ztCloud:
      case ztPolyline:
      case ztArea: {
        // Fewer than three recorded points end the gesture without a message. The test also
        // protects the access to Strokes[0] when no stroke was recorded.
        if (AGesture.Strokes.empty() || AGesture.Strokes[0].size() < 3) break;
        const std::vector<TpdfPoint> points = ZpSimplifyPoints(AGesture.Strokes[0], 3);
        // MeasureFactor is a length per point, not an area per square point, the same value the
        // distance tool passes.
        if (tool == ztArea)
          ZpAddAreaMeasure(doc, page, points, MeasureFactor(), ZpSettings().GetString("measure.unit", "cm"), FStyle);
        else
          ZpAddPolygon(doc, page, points, tool != ztPolyline, tool == ztCloud, FStyle);
        break;
      }
      case ztDistance:
        ZpAddDistance(doc, page, AGesture.FromPt, AGesture.ToPt, MeasureFactor(),
                      ZpSettings().GetString("measure.unit", "cm"), FStyle);
        break;
      case ztCallout:
        if (ZpAskText(ZpTr("Legende"), ZpTr("Text:"), text, true) && !Trim(text).empty())
          ZpAddCallout(doc, page, AGesture.FromPt, AGesture.ToPt, text, FStyle);
        break;
      case ztCaret:
        if (ZpAskText(ZpTr("Text einfügen"), ZpTr("Einzufügender Text:"), text, true))
          ZpAddCaret(doc, page, AGesture.FromPt, text, FStyle);
        break;
      case ztText: {
        const std::vector<std::string> sizes = {"8", "9", "10", "11", "12", "14", "16", "18", "24", "32"};
        std::vector<TzpField> rows = {TzpField::Memo(ZpTr("Text"), ""),
                                      TzpField::Choice(ZpTr("Schriftgröße"), sizes, "11")};
        // The size is chosen as text and read with ZpTypedDecimal, which falls back to 11, the
        // same value as the preset.
        if (!ZpAsk(ZpTr("Text hinzufügen"), rows) || Trim(rows[0].Value).empty()) break;
        ZpAddPageText(doc, page, AGesture.Rect, rows[0].Value, ZpTypedDecimal(rows[1].Value, 11), TpdfColor::Black());
        break;
      }
      case ztImage: {
        std::string file;
        if (ZpOpenFile(ZpTr("Bild einfügen"), ZpFilterImage(), file, false))
          ZpAddPageImage(doc, page, AGesture.Rect, ReadAllBytes(file));
        break;
      }
      case ztRedact: {
        const std::vector<std::string> kinds = {ZpTr("Schwärzen (Inhalt entfernen)"), ZpTr("Nur abdecken"),
                                                ZpTr("Abdecken und Inhalt entfernen (Seite wird Bild)")};
        std::vector<TzpField> rows = {TzpField::Choice(ZpTr("Art"), kinds, kinds[0])};
        // The order matters: the question about signatures comes only once the kind has been
        // accepted, and refusing either one leaves the document unchanged.
        if (!ZpAsk(ZpTr("Bereich abdecken"), rows) || !ZpConfirmSignaturesLost(doc)) break;
        // The kind is recognised by its translated text, which is why the dialog and the
        // comparisons share the list kinds. Only the first kind returns a report to show; the
        // other two go to ZpRedact and differ in the flag, true for the third.
        if (rows[0].Value == kinds[0])
          ZpInfo(ZpRedactContent(doc, page, {AGesture.Rect}));
        else
          ZpRedact(doc, page, {AGesture.Rect}, rows[0].Value == kinds[2], 200);
        break;
      }
      case ztEdit:
        EditContentAt(doc, ASender, AGesture);
        break;
      case ztField:
        AddFieldAt(doc, page, AGesture.Rect);
        break;
      case ztSign:
        SignAt(&doc, page, AGesture.Rect, false);
        break;
      case ztSigField:
        // The field is created while the message is being put together, so the message appears
        // only if that succeeded, with the name it returned.
        ZpInfo(ZpTrFmt("Signaturfeld \"%s\" angelegt.", {ZpAddSigField(doc, page, AGesture.Rect)}));
        break;
      default:
        break;
    }
  });
  // Stands outside the guarded block and applies to every case: a tool that is not persistent
  // serves one gesture, then selecting is active again.
  if (!ZpIsPersistentTool(tool)) SetTool(ztSelect);
}

// An event that arrives without an active document is dropped. The page and number come from the
// event, not from the selection.
void TzpMainForm::AnnotMoved(int32_t APage, int32_t ANum, double ADX, double ADY) {
  if (!FActive) return;
  Guarded([&] { ZpMoveAnnotation(*FActive->Doc, APage, ANum, ADX, ADY); });
}

void TzpMainForm::AnnotResized(int32_t APage, int32_t ANum, const TpdfRect& ARect) {
  if (!FActive) return;
  Guarded([&] { ZpResizeAnnotation(*FActive->Doc, APage, ANum, ARect); });
}

void TzpMainForm::LinkClicked(const TpdfDestination& ADest, const std::string& AUri) {
  // An address wins over a destination inside the document. The user sees the full address and
  // confirms it first; OpenLink checks the scheme only after that.
  if (!AUri.empty()) {
    if (ZpConfirm(ZpTr("Verknüpfung im Browser öffnen?") + "\n" + AUri)) OpenLink(AUri);
    return;
  }
  if (FActive && FActive->View) FActive->View->GoToDestination(ADest);
}

void TzpMainForm::MediaClicked(int32_t APage, int32_t ANum) {
  if (!FActive) return;
  TpdfDocument* pdf = FActive->Doc->Pdf();
  TpdfMediaItem item;
  // item is filled only when the lookup succeeds, so nothing below may run without this test.
  if (!pdf || !PdfMediaItemAt(pdf, APage, ANum, item)) return;
  // Everything except 3D models is played; a model is offered as a file instead.
  if (item.Kind != mk3D) {
    ZpPlayMedia(pdf, item);
    return;
  }
  if (!ZpConfirm(ZpTr("3D-Modelle zeigt zefPDF nicht an. Modell als Datei speichern, um es in einem 3D-Programm zu "
                      "öffnen?")))
    return;
  SaveMedia(item);
}

void TzpMainForm::FieldClicked(TzpPageView* AView, const std::string& AName, const std::string& AValue,
                               bool AToggle) {
  // The message is shared beyond this call, so it is emptied first; otherwise a text left by an
  // earlier field would be shown again.
  ZpFormMessage.clear();
  // The view's own document: an editor committed while closing may belong to another tab.
  TzpDocument* doc = AView && AView->Document() ? AView->Document() : CurrentDocument();
  // When setting the field fails, the function ends here and shows no form message on top. After a
  // success the message is shown only if one was left.
  if (!Guarded([&] { ZpSetField(*doc, AName, AValue, AToggle); })) return;
  if (!ZpFormMessage.empty()) ZpInfo(ZpFormMessage);
}
