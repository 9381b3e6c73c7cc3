// The legal texts ship in the resources library with a small JSON record of their versions; the
// acceptance lives in three settings. The window shows them as one page in the HTML viewer, one
// tab per document.
#include "app/services/zefPDFApp.Legal.h"

#include <cstdio>
#include <ctime>

#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Modules.h"
#include "app/services/zefPDFApp.Settings.h"
#include "app/services/zefPDFApp.ThemeApply.h"
#include "app/services/zefPDFApp.Update.h"
#include "help/zefHelp.Types.h"
#include "htmlviewer/viewer/uHtmlViewer.h"
#include "platform/fmx/zefFmx.DialogService.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "platform/fmx/zefFmx.Layouts.h"
#include "platform/fmx/zefFmx.StdCtrls.h"
#include "platform/rtl/zefRtl.Hash.h"
#include "platform/rtl/zefRtl.Json.h"
#include "platform/rtl/zefRtl.StrUtils.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// The static is handed out by reference so that SetLegalResourcesForTests can replace it; while it
// holds no function, Resource reads from the library.
std::function<std::string(std::string_view)>& Source() {
  static std::function<std::string(std::string_view)> s;
  return s;
}

std::string Resource(std::string_view AName) { return Source() ? Source()(AName) : ZpResourceText(AName); }

// Only a to z change: resource names are ASCII.
std::string UpperAscii(std::string AText) {
  for (char& c : AText)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return AText;
}

// Hashes the bytes as they are, so even a changed blank or line ending gives another digest.
std::string Sha256Hex(std::string_view AText) {
  return BytesToHex(SHA256({reinterpret_cast<const uint8_t*>(AText.data()), AText.size()}));
}

// The window: the page in the HTML viewer (band, tabs, document), accept and decline below.
class TzpLegalForm : public TForm {
 public:
  TzpLegalForm(bool AForAcceptance, TzpLegalDoc ADoc) : TForm(nullptr), FAccept(AForAcceptance) {
      SetCaption(ZpTrFmt("%s: Lizenzbedingungen", {"zefPDF"}));
    BorderStyle = TFmxFormBorderStyle::Sizeable;
    // For acceptance the window cannot be closed from its title bar.
    BorderIcons = AForAcceptance ? TBorderIcons(0) : TBorderIcons(biSystemMenu);
    // A window manager may still offer to close it: for acceptance only the two buttons end it.
    if (AForAcceptance)
      OnCloseQuery = [](TCommonCustomForm* AForm, bool& ACanClose) { ACanClose = AForm->ModalResult() != mrNone; };
    Position = TFormPosition::MainFormCenter;
    SetClientWidth(820);
    SetClientHeight(640);
    auto* bottom = new TLayout(this);
    bottom->SetParent(this);
    bottom->SetAlign(TAlignLayout::Bottom);
    bottom->SetHeight(56);
    bottom->SetPadding({16, 10, 16, 12});
    FAcceptBtn = ZpDialogBarButton(this, bottom, AForAcceptance ? ZpTr("Akzeptieren") : ZpTr("Schließen"));
    FAcceptBtn->SetWidth(210);
    // ZpShowLegalDialog compares the dialog's result with this value, and the close query lets the
    // window go once a result other than mrNone is set.
    FAcceptBtn->ModalResult = mrOk;
    FAcceptBtn->Default = true;
    FDeclineBtn = ZpDialogBarButton(this, bottom, ZpTr("Ablehnen"));
    FDeclineBtn->SetWidth(150);
    FDeclineBtn->ModalResult = mrCancel;
    // The button is created in both modes and merely hidden for reading, so ButtonsShown can use
    // the pointer without a null test.
    FDeclineBtn->SetVisible(AForAcceptance);
    // When reading, Escape triggers the only visible button and therefore also ends with mrOk; for
    // acceptance no button is bound to Escape.
    if (!AForAcceptance) FAcceptBtn->Cancel = true;
    FViewer = new THtmlViewer(this);
    FViewer->SetParent(this);
    FViewer->SetAlign(TAlignLayout::Client);
    // Remote images and scripts stay off whatever the document fragment contains. The tabs work
    // without scripts because LinkActivate handles their links.
    FViewer->SetAllowRemoteImages(false);
    FViewer->SetPreferDeferredFirstPaint(false);
    FViewer->SetEnableJavaScriptEngine(false);
    FViewer->Handlers().OnLinkActivate = [this](TComponent*, const THtmlViewerLinkActivation& ALink) {
      LinkActivate(Utf16ToUtf8(ALink.Href));
    };
    // The theme is applied once all controls exist, and ShowDoc comes last because it loads the
    // page into FViewer.
    ZpThemeAufObjektAnwenden(this);
    ShowDoc(ADoc);
  }
  // A tab switch still waiting in the queue holds this form's pointer; without the removal it
  // would run ShowDoc on a destroyed form.
  ~TzpLegalForm() override { TThread::RemoveQueuedEvents(this); }
  const char* ClassName() const override { return "TzpLegalForm"; }

  // The page text is kept in FLastHtml so that the self-check can search it without asking the
  // viewer.
  void ShowDoc(TzpLegalDoc ADoc) {
    FDoc = ADoc;
    FLastHtml = ZpLegalPageHtml(ADoc, FAccept);
    FViewer->LoadHtml(Utf8ToUtf16(FLastHtml));
  }
  // A tab switch waits until the viewer's link event has returned: the viewer is never
  // reloaded from inside its own event.
  void LinkActivate(const std::string& ALink) {
    // Only meaningful after llShowDoc, since other links leave it untouched. The queued lambda
    // copies it because this local is gone by the time the lambda runs.
    TzpLegalDoc doc = ldLicense;
    switch (ZpLegalLinkKind(ALink, doc)) {
      case llShowDoc: TThread::ForceQueue(this, [this, doc] { ShowDoc(doc); }); break;
      case llExternal: ZpOpenExternalUrl(Trim(ALink)); break;
      case llIgnore: break;
    }
  }
  const std::string& LastHtml() const { return FLastHtml; }
  TzpLegalDoc Doc() const { return FDoc; }
  bool ButtonsShown() const { return FAcceptBtn->Visible() && FDeclineBtn->Visible(); }

 private:
  std::string FLastHtml;
  bool FAccept;
  TzpLegalDoc FDoc = ldLicense;
  TButton* FAcceptBtn = nullptr;
  TButton* FDeclineBtn = nullptr;
  THtmlViewer* FViewer = nullptr;
};

}  // namespace

// The name is used as JSON key, as link target, in the stored acceptance and, in upper case, in
// resource names. Changing it breaks the lookups and makes stored acceptances differ.
std::string ZpLegalDocName(TzpLegalDoc ADoc) { return ADoc == ldLicense ? "lizenzbedingungen" : "agb"; }

// Joins the versions in a fixed order, which matters because ZpLegalNeedsAcceptance compares the
// whole string. Unreadable JSON gives an empty string.
std::string ZpLegalVersions() {
  TJsonValue info;
  if (!JsonTryParse(Resource("LEGAL_INFO"), info) || !info.IsObject()) return {};
  std::string out;
  for (TzpLegalDoc d : {ldLicense, ldTerms}) {
    const TJsonValue* doc = info.Find(ZpLegalDocName(d));
    // A document without an object entry is left out, while an entry without a version still
    // counts: with only an empty "agb" object the result is "agb=".
    if (!doc || !doc->IsObject()) continue;
    const TJsonValue* version = doc->Find("version");
    if (!out.empty()) out += ";";
    out += ZpLegalDocName(d) + "=" + (version ? version->Text() : std::string());
  }
  return out;
}

// An empty code means the current interface language. Only the licence text is probed and its
// answer holds for both documents: if LEGAL_LIZENZBEDINGUNGEN_FR is empty, "fr" becomes "en" for
// the terms as well. German is returned without a lookup, as it is the last fallback in
// ZpLegalHtml.
std::string ZpLegalLanguage(const std::string& ACode) {
  const std::string code = ACode.empty() ? ZpLanguageCurrent() : ACode;
  if (code == "de") return code;
  if (Resource("LEGAL_LIZENZBEDINGUNGEN_" + UpperAscii(code)).empty()) return "en";
  return code;
}

std::string ZpLegalHtml(TzpLegalDoc ADoc, const std::string& ACode) {
  const std::string prefix = "LEGAL_" + UpperAscii(ZpLegalDocName(ADoc)) + "_";
  std::string html = Resource(prefix + UpperAscii(ZpLegalLanguage(ACode)));
  if (html.empty()) html = Resource(prefix + "DE");
  return html;
}

std::string ZpLegalAcceptedVersions() { return ZpSettings().GetString("rechtliches.akzeptiert", ""); }

// Compares for equality, not for newer: with "lizenzbedingungen=1.0;agb=1.0" stored, a built-in
// "agb=1.1" asks again, and so would a lower version.
bool ZpLegalNeedsAcceptance() {
  const std::string versions = ZpLegalVersions();
  return !versions.empty() && versions != ZpLegalAcceptedVersions();
}

// Reads the texts again instead of taking them from the window, so it must run while the interface
// language is still the one the user read. With a German interface both hashes of a document are
// equal.
std::string ZpLegalAcceptanceDigest() {
  std::string out;
  const std::string shown = ZpLegalLanguage("");
  for (TzpLegalDoc d : {ldLicense, ldTerms})
    out += ZpLegalDocName(d) + "=" + Sha256Hex(ZpLegalHtml(d, "de")) + "/" + shown + ":" +
           Sha256Hex(ZpLegalHtml(d, "")) + ";";
  return out;
}

// Writes the time in UTC with milliseconds. tm_year counts from 1900 and tm_mon from 0, so 125 and
// 0 become "2025-01"; 7500000 nanoseconds become ".007".
void ZpLegalRecordAcceptance() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::tm utc{};
  ::gmtime_r(&now.tv_sec, &utc);
  char stamp[96];
  std::snprintf(stamp, sizeof stamp, "%.4d-%.2d-%.2dT%.2d:%.2d:%.2d.%.3dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(now.tv_nsec / 1000000));
  // This is the value ZpLegalNeedsAcceptance compares later. Save follows only after all three
  // settings are set, so versions, time and digest are stored together.
  ZpSettings().SetString("rechtliches.akzeptiert", ZpLegalVersions());
  ZpSettings().SetString("rechtliches.akzeptiert.zeit", stamp);
  ZpSettings().SetString("rechtliches.akzeptiert.sha256", ZpLegalAcceptanceDigest());
  ZpSettings().Save();
}

// The classes band, tabs, doc and hinweis are written by ZpLegalPageHtml, so a rename has to
// happen in both places.
std::string ZpLegalCss() {
  return "body{font-family:\"Zefwerk Sans\",Arial,sans-serif;color:#1F2933;margin:0;padding:0;font-size:13px;"
         "line-height:1.45}.band{background:#2B5797;color:#FFFFFF;padding:12px 22px}.band b{font-size:18px}"
         ".band span{font-size:13px;color:#D8E6F7}.tabs{padding:8px 22px 0 22px;border-bottom:1px solid #D0D8E2}"
         ".tabs a{display:inline-block;padding:6px 14px;margin-right:4px;color:#2B5797;text-decoration:none;"
         "font-weight:bold}.tabs span{display:inline-block;padding:6px 14px;margin-right:4px;border-bottom:3px "
         "solid #2B5797;font-weight:bold}.doc{padding:6px 24px 16px 24px}h1{font-size:18px;margin:12px 0 4px 0}"
         "h2{font-size:14px;margin:14px 0 4px 0}h3{font-size:13px}p{margin:4px 0}ol,ul{margin:4px 0 4px 22px;"
         "padding:0}li{margin:2px 0}.hinweis{background:#FFF7E0;border-left:3px solid #E0A800;padding:6px 10px;"
         "margin:8px 0}.adresse{background:#F3F6FA;border-left:3px solid #2B5797;padding:8px 12px;margin:10px 0;"
         "line-height:1.5}";
}

// Titles, subtitle, tab labels and note are escaped because they are plain text; the document goes
// in unescaped because it is already an HTML fragment.
std::string ZpLegalPageHtml(TzpLegalDoc ADoc, bool AForAcceptance) {
  const std::string versions = ZpLegalVersions();
  // Without documents in force (the owner's placeholder texts) there is no version to name.
  const std::string subtitle =
      AForAcceptance    ? ZpTr("Bitte lesen und bestätigen Sie die Bedingungen, um zefPDF zu verwenden.")
      : versions.empty() ? ZpTr("Platzhaltertexte des Inhabers: Eine gültige Fassung ist noch nicht eingetragen.")
                         : ZpTrFmt("Gültige Fassung: %s", {StringReplaceAll(versions, ";", " · ")});
  std::string page = "<html><head><style>" + ZpLegalCss() + "</style></head><body><div class=\"band\"><b>" +
                     HelpHtmlEscape(ZpTr("Lizenz- und Nutzungsbedingungen, AGB")) + "</b><br><span>" +
                     HelpHtmlEscape(subtitle) + "</span></div><div class=\"tabs\">";
  for (TzpLegalDoc d : {ldLicense, ldTerms}) {
    const std::string label =
        HelpHtmlEscape(d == ldLicense ? ZpTr("Lizenz- und Nutzungsbedingungen") : ZpTr("AGB"));
    // The shown document gets no link, so a click can only lead to the other one. The href must
    // stay exactly what ZpLegalLinkKind compares with.
    page += d == ADoc ? "<span>" + label + "</span>" : "<a href=\"legal:" + ZpLegalDocName(d) + "\">" + label + "</a>";
  }
  // The same opening is used again for the acceptance note, which gives it the same width and
  // padding as the document.
  const std::string table = "<table width=\"100%\" style=\"border-collapse:collapse\"><tr><td class=\"doc\">";
  page += "</div>" + table + ZpLegalHtml(ADoc, "") + "</td></tr></table>";
  if (AForAcceptance)
    page += table + "<div class=\"hinweis\">" +
            HelpHtmlEscape(ZpTr("Mit „Akzeptieren“ bestätigen Sie, die Lizenz- und Nutzungsbedingungen sowie die AGB "
                                "gelesen zu haben und anzuerkennen. Maßgeblich ist die deutsche Fassung.")) +
            "</div></td></tr></table>";
  return page + "</body></html>";
}

TzpLegalLinkKind ZpLegalLinkKind(const std::string& ALink, TzpLegalDoc& ADoc) {
  const std::string link = Trim(ALink);
  for (TzpLegalDoc d : {ldLicense, ldTerms})
    if (link == "legal:" + ZpLegalDocName(d)) {
      ADoc = d;
      return llShowDoc;
    }
  if (StartsText("https://", link) || StartsText("mailto:", link)) return llExternal;
  return llIgnore;
}

// Stops at once when no versions are built in. German is put in front and skipped in the loop, so
// it is tested exactly once even if the language list lacks it. The texts come through
// ZpLegalHtml, so its fallbacks apply here too.
std::string ZpLegalDialogProblems() {
  if (ZpLegalVersions().empty()) return "keine Rechtstexte eingebaut (LEGAL_INFO fehlt)";
  std::string out;
  std::vector<std::string> langs{"de"};
  for (const TzpLanguage& l : ZpLanguages())
    if (l.Tag != "de") langs.push_back(l.Tag);
  for (const std::string& lang : langs)
    for (TzpLegalDoc d : {ldLicense, ldTerms})
      if (ZpLegalHtml(d, lang).find("<h1>") == std::string::npos) out += ZpLegalDocName(d) + "/" + lang + " fehlt; ";
  Application().Initialize();
  // Built for acceptance, because ButtonsShown needs the decline button visible. The window is
  // shown without a modal loop, so the check does not wait for a user.
  TzpLegalForm form(true, ldLicense);
  form.Show();
  Application().ProcessMessages();
  // The shown document's tab is plain text, so each page can only prove the other tab's link; that
  // is why both documents are shown in turn.
  if (form.LastHtml().find("legal:agb") == std::string::npos) out += "Reiter AGB fehlt; ";
  form.ShowDoc(ldTerms);
  if (form.LastHtml().find("legal:lizenzbedingungen") == std::string::npos) out += "Reiter Lizenzbedingungen fehlt; ";
  if (!form.ButtonsShown()) out += "Knöpfe Akzeptieren/Ablehnen fehlen; ";
  form.Hide();
  return out;
}

// A waiting script entry answers in place of the window: it confirms when it is not a cancel and
// has no values or "ja" first, in any letter case. A first value of "nein" gives false.
bool ZpShowLegalDialog(bool AForAcceptance, TzpLegalDoc ADoc) {
  bool ok = false;
  TScriptEntry e;
  if (ZpScriptNext(e)) {
    ok = !e.Cancel && (e.Values.empty() || LowerCase(e.Values.front()) == "ja");
  } else {
    Application().Initialize();
    TzpLegalForm form(AForAcceptance, ADoc);
    ok = zef::app::detail::RunDialog(form) == mrOk;
  }
  // Scripted confirmations are recorded like real ones. Closing the reading window also returns
  // true but leaves the settings alone, as does declining.
  if (ok && AForAcceptance) ZpLegalRecordAcceptance();
  return ok;
}

namespace zef::app::detail {

void SetLegalResourcesForTests(std::function<std::string(std::string_view)> ASource) {
  Source() = std::move(ASource);
}

}  // namespace zef::app::detail
