// The e-invoice, properties and text panels.
#include "app/capture/zefPDFApp.InvoiceCapture.h"
#include "app/document/zefPDFApp.Document.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/window/zefPDFApp.Panels.h"
#include "app/window/zefPDFApp.PanelsSupport.h"
#include "einvoice/recognize/zefEInvoice.Consistency.h"
#include "einvoice/syntax/zefEInvoice.Formats.h"
#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/validate/zefEInvoice.Validate.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/write/zefPdf.Metadata.h"
#include "platform/fmx/zefFmx.CheckListBox.h"
#include "platform/fmx/zefFmx.StdCtrls.h"
#include "platform/fmx/zefFmx.StyledMemo.h"
#include "platform/fmx/zefFmx.WrapLabel.h"
#include "platform/os/zefOs.Locale.h"
#include "platform/rtl/zefRtl.DateUtils.h"

namespace {
// Opaque ARGB fills of the status bar. kDiffers is laid over either of the other two when the
// visible page and the XML disagree.
constexpr TAlphaColor kValid = 0xFF2E7D32, kInvalid = 0xFFB00020, kDiffers = 0xFFD9822B;

// The table is indexed by the enum value, so its order must follow TeiSyntax. A value beyond its
// end falls back to the first entry.
std::string SyntaxName(TeiSyntax ASyntax) {
  static const char* const kNames[] = {"unbekannt",      "UBL 2.1",         "UN/CEFACT CII D16B", "FatturaPA 1.2.2",
                                       "Facturae 3.2.2", "ebInterface 6.1", "KSeF FA(3)",         "ISDOC 6.0.2",
                                       "Finvoice 3.0",   "OIOUBL 2.1",      "ZUGFeRD 1.0 (CII D13B)"};
  const size_t i = static_cast<size_t>(ASyntax);
  return i < std::size(kNames) ? kNames[i] : kNames[0];
}

// Information and any unlisted value end in the same text. Without a default label, compilers can
// warn when a new severity is not handled.
std::string SeverityName(TeiSeverity ASeverity) {
  switch (ASeverity) {
    case svError: return ZpTr("Fehler");
    case svWarning: return ZpTr("Warnung");
    case svInfo: break;
  }
  return ZpTr("Hinweis");
}
}  // namespace

// --- E-invoice ---

TzpInvoicePanel::TzpInvoicePanel(TComponent* AOwner, TzpHost* AHost) : TzpPanel(AOwner, AHost) {
  // The status bar and the facts are stacked at the top in the order they are created, and the
  // list takes the remaining height. The theme is applied last because it styles the list and the
  // facts, which must exist by then.
  AddCommandButton("checkmark_circle", ZpTr("Erneut prüfen"), "invoice.validate");
  AddCommandButton("code", ZpTr("XML anzeigen"), "invoice.showxml");
  AddCommandButton("Save", ZpTr("XML speichern unter"), "invoice.savexml");
  AddCommandButton("document_bullet_list", ZpTr("Prüfbericht speichern"), "invoice.report");
  AddCommandButton("arrow_swap", ZpTr("In anderes Format umwandeln"), "invoice.convert");
  FStatus = new TRectangle(this);
  FStatus->SetParent(this);
  FStatus->SetMargins({8, 8, 8, 0});
  FStatus->SetHeight(34);
  FStatus->XRadius = FStatus->YRadius = 4;
  FStatus->Stroke.Kind = bkNone;
  StackTop(FStatus);
  FStatusText = new TLabel(this);
  FStatusText->SetParent(FStatus);
  FStatusText->SetAlign(TAlignLayout::Client);
  FStatusText->SetMargins({10, 0, 0, 0});
  FStatusText->Font().Style = fsBold;
  FStatusText->FontChanged();
  FInfo = new TWrapLabel(this);
  FInfo->SetParent(this);
  FInfo->SetHitTest(false);
  FInfo->SetMargins({10, 8, 8, 4});
  FInfo->SetHeight(150);
  FInfo->SetVertTextAlign(taLeading);
  StackTop(FInfo);
  FList = new TCheckListBox(this);
  FList->SetParent(this);
  FList->SetMargins({4, 4, 4, 4});
  FList->SetAlign(TAlignLayout::Client);
  // A finding is a sentence or two: it wraps in the panel instead of running out of it.
  FList->SetWordWrap(true);
  ApplyTheme(FPalette);
}

TzpInvoicePanel::~TzpInvoicePanel() = default;

void TzpInvoicePanel::ApplyTheme(const TzpPalette& P) {
  // The status colours follow at the next refresh.
  TzpPanel::ApplyTheme(P);
  // The checks allow a call before the controls have been created.
  if (FList) zef::app::StyleList(*FList, P);
  if (FInfo) FInfo->SetFontColor(P.Text);
}

// These accessors read the controls themselves, so they return what the last ShowState put on
// screen and not the document's present state.
std::string TzpInvoicePanel::StatusText() const { return FStatusText->Text(); }
TAlphaColor TzpInvoicePanel::StatusColor() const { return FStatus->Fill.Color; }
std::string TzpInvoicePanel::InfoText() const { return FInfo->Text(); }
int32_t TzpInvoicePanel::FindingCount() const { return FList->Count(); }
std::string TzpInvoicePanel::FindingText(int32_t AIndex) const { return FList->Items(AIndex).Text; }

// Gathers a snapshot of the active document and leaves the display to ShowState. Without a host or
// document the state stays at its defaults, and without an invoice only the error text is carried
// over.
void TzpInvoicePanel::RefreshContent() {
  TzpInvoiceState state;
  TzpDocument* doc = FHost ? FHost->ActiveDocument() : nullptr;
  // Declared outside the blocks below because state keeps a pointer to it, which must stay valid
  // until ShowState returns.
  TeiConsistencyReport consistency;
  if (doc) {
    state.HasDocument = true;
    state.Error = doc->InvoiceError();
    if (doc->HasInvoice()) {
      state.Invoice = doc->Invoice();
      state.Validation = doc->Validation();
      state.Syntax = doc->InvoiceSyntax();
      // The page is compared with the XML only when the invoice is embedded in a PDF; otherwise
      // both pointers keep their defaults and ShowState leaves those lines out.
      if (doc->Hybrid().Found) {
        state.Hybrid = &doc->Hybrid();
        consistency = doc->Consistency();
        state.Consistency = &consistency;
      }
    }
  }
  ShowState(state);
}

// Shows one of three cases: an invoice with its findings, an error for an invoice that could not
// be read, or a hint that there is none. It works from AState alone, apart from the palette and
// locale. The list is filled between BeginUpdate and EndUpdate, so both branches must reach the
// end.
void TzpInvoicePanel::ShowState(const TzpInvoiceState& AState) {
  FList->BeginUpdate();
  FList->Clear();
  if (AState.Invoice) {
    const TeiInvoice& inv = *AState.Invoice;
    FStatusText->SetFontColor(TAlphaColors::White);
    // Without a validation result both counts are 0 and the invoice is shown as valid.
    const int32_t errors = AState.Validation ? AState.Validation->ErrorCount() : 0;
    const int32_t warnings = AState.Validation ? AState.Validation->WarningCount() : 0;
    std::string status;
    if (!AState.Validation || AState.Validation->IsValid()) {
      FStatus->Fill.Color = kValid;
      status = ZpTrFmt("Gültig – %d Warnungen", {warnings});
    } else {
      FStatus->Fill.Color = kInvalid;
      // With 2 errors and 1 warning the text reads "Ungültig – 2 Fehler, 1 Warnungen".
      status = ZpTrFmt("Ungültig – %d Fehler, %d Warnungen", {errors, warnings});
    }
    const TFormatSettings fs = OsFormatSettings();
    std::vector<std::string> lines;
    lines.push_back(ZpTrFmt("Format: %s", {SyntaxName(AState.Syntax)}));
    if (AState.Hybrid)
      lines.push_back(ZpTrFmt("Anlage: %s, Profil %s %s",
                              {AState.Hybrid->FileName, AState.Hybrid->XmpConformance, AState.Hybrid->XmpVersion}));
    lines.push_back(ZpTrFmt("Rechnung %s vom %s", {inv.Id, FormatDateTime("ddddd", inv.IssueDate, fs)}));
    lines.push_back(ZpTrFmt("Verkäufer: %s", {inv.Seller ? inv.Seller->Name : std::string()}));
    lines.push_back(ZpTrFmt("Käufer: %s", {inv.Buyer ? inv.Buyer->Name : std::string()}));
    // An invoice without a payable amount shows zero instead of a blank.
    const TeiDecimal amount = inv.PayableAmount.IsEmpty() ? TeiDecimal::Zero() : inv.PayableAmount;
    // The exact decimal in the user's style (no rounding through a double).
    const std::string shown = OsFormatDecimal(amount.ToString(2));
    lines.push_back(ZpTrFmt("Zahlbetrag: %s %s", {shown, inv.CurrencyCode}));
    std::string facts;
    // Line breaks go between the lines only, so the consistency summary can be added with its own
    // break.
    for (size_t i = 0; i < lines.size(); ++i) facts += (i ? "\n" : "") + lines[i];
    if (AState.Hybrid && AState.Consistency) {
      facts += "\n" + ZpConsistencySummary(*AState.Consistency);
      // A difference replaces the colour, even that of an invalid invoice, while the text keeps
      // the validation result: "Gültig – 0 Warnungen · Sichtdarstellung weicht ab".
      if (AState.Consistency->Differences() > 0) {
        FStatus->Fill.Color = kDiffers;
        status += " · " + ZpTr("Sichtdarstellung weicht ab");
      }
      // Differences are listed ahead of the validation findings and carry their own prefix in
      // place of a rule id.
      for (const std::string& line : ZpConsistencyLines(*AState.Consistency)) FList->Add("[PDF ↔ XML] " + line);
    }
    FStatusText->SetText(status);
    FInfo->SetText(facts);
    // A finding reads like "[rule] Fehler: text – location"; the dash is left out when it has no
    // location. The text is translated here, at display time.
    if (AState.Validation)
      for (const TeiFinding& f : AState.Validation->Findings())
        FList->Add(Format("[%s] %s: %s", {f.RuleId, SeverityName(f.Severity), ZpTr(f.Text)}) +
                   (f.Location.empty() ? std::string() : " – " + f.Location));
  } else {
    // Both colours are set again because an earlier invoice may have left a coloured bar with
    // white text.
    FStatus->Fill.Color = FPalette.Navigation;
    FStatusText->SetFontColor(FPalette.Text);
    // An error counts only with a document open; otherwise the general hint is shown.
    if (AState.HasDocument && !AState.Error.empty()) {
      FStatusText->SetText(ZpTr("Rechnung nicht lesbar"));
      FInfo->SetText(AState.Error);
    } else {
      FStatusText->SetText(ZpTr("Keine E-Rechnung"));
      FInfo->SetText(
          ZpTr("Das Dokument enthält keine ZUGFeRD-/Factur-X-Rechnung. Über „E-Rechnung > ZUGFeRD erzeugen“ lässt sich eine XML-Rechnung einbetten."));
    }
  }
  FStatus->Repaint();
  FList->EndUpdate();
}

// --- Properties ---

TzpPropsPanel::TzpPropsPanel(TComponent* AOwner, TzpHost* AHost) : TzpPanel(AOwner, AHost) {
  // Each field takes 48 units: an 18 high caption, a 24 high edit and a gap of 6. The captions
  // start at 8, 56, 104 and 152, leaving y at 200, so the button lies at 204 and the facts at 240.
  float y = 8;
  // Addresses of the members, so the loop can store each new edit. Their order must match
  // captions.
  TEdit** edits[] = {&FTitle, &FAuthor, &FSubject, &FKeywords};
  const std::string captions[] = {ZpTr("Titel"), ZpTr("Autor"), ZpTr("Thema"), ZpTr("Stichwörter")};
  for (size_t i = 0; i < 4; ++i) {
    auto* caption = new TLabel(this);
    caption->SetParent(this);
    caption->SetBounds(10, y, 200, 18);
    caption->SetText(captions[i]);
    caption->SetFontColor(ZpPalette().TextGedaempft);
    auto* edit = new TEdit(this);
    edit->SetParent(this);
    edit->SetBounds(10, y + 18, 280, 24);
    *edits[i] = edit;
    y += 48;
  }
  auto* apply = new TButton(this);
  apply->SetParent(this);
  apply->SetBounds(10, y + 4, 120, 26);
  apply->SetText(ZpTr("Übernehmen"));
  // Capturing this is sound because the panel owns the button, which does not outlive it.
  apply->OnClick = [this](TControl*) { Apply(); };
  FInfo = new TWrapLabel(this);
  FInfo->SetParent(this);
  FInfo->SetHitTest(false);
  FInfo->SetBounds(10, y + 40, 300, 200);
  FInfo->SetVertTextAlign(taLeading);
  FInfo->SetFontColor(FPalette.Text);
}

TzpPropsPanel::~TzpPropsPanel() = default;

void TzpPropsPanel::Resized() {
  TzpPanel::Resized();
  // A resize can arrive before the edits have been created.
  if (!FKeywords) return;
  // The edits keep a margin of 10 on each side within 60 to 280: a panel 200 wide gives 180, one
  // 400 wide gives 280, and one 50 wide gives 60.
  const float w = std::max(60.0f, std::min(280.0f, Width() - 20));
  for (TEdit* e : {FTitle, FAuthor, FSubject, FKeywords}) e->SetWidth(w);
  // The facts keep their left and top and follow the right edge.
  FInfo->SetWidth(std::max(0.0f, Width() - 20));
}

// Fills the edits only; the document changes when Apply runs.
void TzpPropsPanel::SetValues(const std::string& ATitle, const std::string& AAuthor, const std::string& ASubject,
                              const std::string& AKeywords) {
  FTitle->SetText(ATitle);
  FAuthor->SetText(AAuthor);
  FSubject->SetText(ASubject);
  FKeywords->SetText(AKeywords);
}

// Sends the fields as one command instead of writing the metadata here. The order title, author,
// subject, keywords must match the one in which ZpApplyMetadataCommand splits the argument.
void TzpPropsPanel::Apply() {
  if (!FHost) return;
  FHost->Execute("doc.metadata:" + FTitle->Text() + "\t" + FAuthor->Text() + "\t" + FSubject->Text() + "\t" +
                 FKeywords->Text());
}

std::string TzpPropsPanel::InfoText() const { return FInfo->Text(); }

// Reloads the fields from the document, so input that was not applied is replaced. Without a PDF
// the fields and facts are emptied, so nothing of the previous document remains.
void TzpPropsPanel::RefreshContent() {
  TzpDocument* doc = FHost ? FHost->ActiveDocument() : nullptr;
  if (!doc || !doc->Pdf()) {
    SetValues("", "", "", "");
    FInfo->SetText("");
    return;
  }
  TpdfDocument* pdf = doc->Pdf();
  TpdfMetadata meta;
  meta.Load(pdf);
  SetValues(meta.Title, meta.Author, meta.Subject, meta.Keywords);
  const TFormatSettings fs = OsFormatSettings();
  std::string facts;
  // Ends every fact with a line break, so optional facts can be left out without leaving gaps.
  auto line = [&facts](const std::string& s) { facts += s + "\n"; };
  line(ZpTrFmt("Datei: %s", {doc->FileName().empty() ? ZpTr("(nicht gespeichert)") : doc->FileName()}));
  line(Format("PDF %s, %s", {pdf->Version(), ZpTrCount("%d Seite|%d Seiten", pdf->PageCount())}));
  if (!meta.Producer.empty()) line(ZpTrFmt("Erzeugt mit: %s", {meta.Producer}));
  if (!meta.Creator.empty()) line(ZpTrFmt("Anwendung: %s", {meta.Creator}));
  // A creation date of 0 means there is none. The suffix tells the reader that the time is not
  // local.
  if (meta.CreationDate != 0) line(ZpTrFmt("Erstellt: %s", {FormatDateTime("c", meta.CreationDate, fs) + " UTC"}));
  // Part 3 with conformance B reads "PDF/A-3B"; a part of 0 or less leaves the line out.
  if (meta.PdfAPart > 0) line(Format("PDF/A-%d%s", {meta.PdfAPart, meta.PdfAConformance}));
  if (pdf->IsEncrypted()) line(ZpTr("Verschlüsselt"));
  if (pdf->Repaired()) line(ZpTr("Datei war beschädigt und wurde repariert"));
  FInfo->SetText(facts);
}

// --- Text ---

TzpTextPanel::TzpTextPanel(TComponent* AOwner, TzpHost* AHost) : TzpPanel(AOwner, AHost) {
  // A fixed-width font without wrapping keeps indentation and columns as they are in the text;
  // long lines run past the edge. The memo is read-only because the panel just displays text.
  FMemo = new TStyledMemo(this);
  FMemo->SetParent(this);
  FMemo->SetAlign(TAlignLayout::Client);
  FMemo->SetReadOnly(true);
  FMemo->WordWrap = false;
  FMemo->FontFamily = "DejaVu Sans Mono";
  FMemo->FontSize = 12;
}

TzpTextPanel::~TzpTextPanel() = default;

void TzpTextPanel::SetText(const std::string& AText) { FMemo->SetText(AText); }
std::string TzpTextPanel::Text() const { return FMemo->Text(); }
