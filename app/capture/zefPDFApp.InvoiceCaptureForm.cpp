/*
 * Shows a PDF beside an editable invoice draft, lets the user correct it by typing or by marking
 * text on the page, and exports it as an e-invoice. The constructor loads its own copy of the
 * document, builds the controls and then runs recognition. FExtract is the single source of truth:
 * handlers write to it, withdraw the confirmation where they call Unconfirm, and refresh texts,
 * frames and issues from it. FFilling marks changes made by the program, so that the handlers do
 * not take them for input. A second dialog edits one line and writes back on OK.
 */
#include "app/capture/zefPDFApp.InvoiceCaptureForm.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <utility>
#include <vector>

#include "app/capture/zefPDFApp.InvoiceCapture.h"
#include "app/capture/zefPDFApp.Learn.h"
#include "app/capture/zefPDFApp.LearnShare.h"
#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.Ocr.h"
#include "app/document/zefPDFApp.PageView.h"
#include "app/services/zefPDFApp.About.h"
#include "app/services/zefPDFApp.Busy.h"
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.Feedback.h"
#include "app/services/zefPDFApp.FeedbackForm.h"
#include "app/services/zefPDFApp.Help.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Settings.h"
#include "app/services/zefPDFApp.Theme.h"
#include "app/services/zefPDFApp.ThemeApply.h"
#include "einvoice/model/zefEInvoice.Decimal.h"
#include "einvoice/recognize/zefEInvoice.Layout.h"
#include "einvoice/recognize/zefEInvoice.Parse.h"
#include "einvoice/recognize/zefEInvoice.Recognize.h"
#include "einvoice/recognize/zefEInvoice.Template.h"
#include "pdf/core/zefPdf.Document.h"
#include "platform/fmx/zefFmx.ExtCtrls.h"
#include "platform/fmx/zefFmx.Focus.h"
#include "platform/fmx/zefFmx.WrapLabel.h"
#include "platform/fmx/zefFmx.Keys.h"
#include "platform/fmx/zefFmx.Layouts.h"
#include "platform/fmx/zefFmx.StdCtrls.h"
#include "platform/fmx/zefFmx.WindowState.h"
#include "platform/rtl/zefRtl.DateUtils.h"
#include "platform/fmx/zefFmx.DialogService.h"

namespace {

constexpr TAlphaColor kReviewColor = 0xFFD32F2F;
// The splitter keeps the field rows usable: caption 200, state 158 and "PDF" 54 beside an editor
// of about 120, with the panel's space and scroll bar; and the page.
constexpr float kMinFieldPanelWidth = 560;
constexpr float kMinPageWidth = 240;

// Decides three things at once: how typed and marked text is parsed, which prompt the box shows,
// and which fields are compared with the sums of the lines.
const TeiFieldKeys kAmountKeys{fkNetTotal, fkAllowanceTotal, fkChargeTotal, fkTaxTotal,
                               fkGrossTotal, fkPrepaid,        fkRounding,    fkPayable};
const TeiFieldKeys kDateKeys{fkIssueDate, fkDeliveryDate, fkPeriodStart, fkPeriodEnd, fkDueDate};
const TeiFieldKeys kCountryKeys{fkSellerCountry, fkBuyerCountry};
// A field of this set is framed for review while it is unset; the other fields may stay empty
// without a frame.
const TeiFieldKeys kRequiredKeys{fkNumber,        fkIssueDate,  fkCurrency,   fkSellerName, fkSellerCountry,
                                 fkBuyerName,     fkBuyerCountry, fkNetTotal, fkGrossTotal, fkPayable};

// The order is shared: ZpDocumentTypeCaption pairs it with its names by index, and the type box
// shows entry i at index i + 1. The loops over it count to 5, so a new code needs changes there
// too.
const char* const kDocTypes[] = {"380", "381", "384", "326", "875"};
// The index is also the index in the VAT box. The empty code at 0 stands for an invoice with VAT;
// the loops and clamps assume seven entries.
const char* const kVatCodes[] = {"", "E", "AE", "K", "G", "O", "Z"};

// Relies on the order of the enumeration: the keys from lkUnitPrice to lkNetAmount count as
// numbers, so a text column inserted between them would be parsed as an amount.
bool IsNumericLineKey(TeiLineKey K) { return K == lkQuantity || (K >= lkUnitPrice && K <= lkNetAmount); }

// Each break character is replaced by itself, so "A\r\nB" turns into "A  B" with two spaces.
// Trimming comes last and also removes breaks at the ends.
std::string OneLine(std::string AText) {
  for (char& c : AText)
    if (c == '\r' || c == '\n') c = ' ';
  return Trim(AText);
}

// The amount text of a field: its number in the user's format, else the value as it stands.
std::string FieldAmountText(const TeiField& AField) {
  if (!AField.IsSet()) return {};
  const TeiDecimal d = AField.Decimal();
  // A value that cannot be read as a number is shown as it stands, so the user sees what has to be
  // corrected.
  return d.IsEmpty() ? AField.Value : EiAmountText(d);
}

// The draft's lines as copies, to put back changed (the draft offers adding and clearing only).
std::vector<TeiExtractedLine> CopyLines(const TeiExtractedInvoice& ADraft) {
  std::vector<TeiExtractedLine> r;
  r.reserve(ADraft.Lines().size());
  for (const auto& l : ADraft.Lines()) r.push_back(*l);
  return r;
}

// The draft is emptied before it is refilled, so references to its former lines must not be used
// after this call. Callers therefore change copies and look lines up again by index.
void PutLines(TeiExtractedInvoice& ADraft, const std::vector<TeiExtractedLine>& ALines) {
  ADraft.ClearLines();
  for (const TeiExtractedLine& l : ALines) ADraft.AddLine()->Assign(l);
}

std::string FileNamePart(const std::string& APath) { return std::filesystem::path(APath).filename().string(); }

}  // namespace

// Puts the code in front of the name, as in "380 – Rechnung". TypeChange reads the first three
// characters back, so this form must not change on its own. An unknown code is returned as it is.
std::string ZpDocumentTypeCaption(const std::string& ACode) {
  static const char* const names[] = {ZpTrMark("Rechnung"), ZpTrMark("Gutschrift"), ZpTrMark("Korrekturrechnung"),
                                      ZpTrMark("Teilrechnung"), ZpTrMark("Abschlagsrechnung")};
  for (int i = 0; i < 5; ++i)
    if (ACode == kDocTypes[i]) return ACode + " – " + ZpTr(names[i]);
  return ACode;
}

std::string ZpVatCategoryCaption(const std::string& ACode) {
  if (ACode.empty()) return ZpTr("mit Umsatzsteuer – Sätze aus den Positionen");
  static const std::pair<const char*, const char*> names[] = {
      {"E", ZpTrMark("steuerfrei (z. B. Kleinunternehmer § 19 UStG)")},
      {"AE", ZpTrMark("Steuerschuldnerschaft des Leistungsempfängers (Reverse Charge)")},
      {"K", ZpTrMark("innergemeinschaftliche Lieferung")},
      {"G", ZpTrMark("steuerfreie Ausfuhr")},
      {"O", ZpTrMark("nicht steuerbar")},
      {"Z", ZpTrMark("Nullsatz 0 %")}};
  // The table holds the German keys and translation happens here, on each call, so the caption
  // follows the language in use at that moment.
  for (const auto& [code, text] : names)
    if (ACode == code) return ACode + " – " + ZpTr(text);
  return ACode;
}

// Besides filling the box, this text serves as a mark: VatCategoryChange compares with it to find
// out whether a reason is a preset or the user's own. Categories without a preset give an empty
// text.
std::string ZpDefaultExemptionReason(const std::string& ACode) {
  if (ACode == "E") return ZpTr("Steuerfreie Leistung gemäß § 19 UStG (Kleinunternehmer)");
  if (ACode == "AE") return ZpTr("Steuerschuldnerschaft des Leistungsempfängers (§ 13b UStG, Reverse Charge)");
  if (ACode == "K") return ZpTr("Steuerfreie innergemeinschaftliche Lieferung (§ 4 Nr. 1b UStG)");
  if (ACode == "G") return ZpTr("Steuerfreie Ausfuhrlieferung (§ 4 Nr. 1a UStG)");
  if (ACode == "O") return ZpTr("Nicht steuerbarer Umsatz");
  return {};
}

namespace {

// A refusal or a failure of a button's work (an export the writer refuses, a file that cannot
// be written) is told to the user as a message; the window and the draft stay as they were.
void ZpCaptureGuard(const std::function<void()>& AWork) {
  try {
    AWork();
  } catch (const EAbort&) {
  } catch (const std::bad_alloc&) {
    // Has to stand before the handler for std::exception, its base class, or running out of memory
    // would be shown as an ordinary message. EAbort above ends the work silently.
    throw;
  } catch (const std::exception& e) {
    ZpError(e.what());
  }
}

// The rule ids named in a text: "BR-DE-5" in "Telefon des Verkäufers fehlt (BR-DE-5).".
std::vector<std::string> RuleIdsIn(const std::string& AText) {
  std::vector<std::string> out;
  // The search goes on behind the prefix just found, so a text with several ids yields them in
  // their order, repeats included.
  for (size_t at = AText.find("BR-"); at != std::string::npos; at = AText.find("BR-", at + 3)) {
    size_t end = at + 3;
    while (end < AText.size() && (std::isalnum(static_cast<unsigned char>(AText[end])) || AText[end] == '-')) ++end;
    while (end > at + 3 && AText[end - 1] == '-') --end;
    // The id ends at the first character that is neither a letter, a digit nor a hyphen, and
    // hyphens at its end are dropped: "(BR-CO-26)." gives "BR-CO-26". A bare "BR-" leaves nothing
    // and is skipped.
    if (end > at + 3) out.push_back(AText.substr(at, end - at));
  }
  return out;
}

// The field of a business term the rules report names ("(BT-41)"), as EN 16931 numbers them.
bool FieldOfTerm(int32_t ATerm, TeiFieldKey& AKey) {
  static const std::pair<int32_t, TeiFieldKey> kTerms[] = {
      {1, fkNumber},          {2, fkIssueDate},         {3, fkDocumentType},   {5, fkCurrency},
      {9, fkDueDate},         {10, fkBuyerReference},   {13, fkOrderReference}, {20, fkPaymentTerms},
      {27, fkSellerName},     {31, fkSellerVatId},      {32, fkSellerTaxNumber}, {34, fkSellerElectronicAddress},
      {35, fkSellerStreet},   {37, fkSellerCity},       {38, fkSellerPostCode}, {40, fkSellerCountry},
      {41, fkSellerContact},  {42, fkSellerPhone},      {43, fkSellerEmail},   {44, fkBuyerName},
      {48, fkBuyerVatId},     {49, fkBuyerElectronicAddress}, {50, fkBuyerStreet}, {52, fkBuyerCity},
      {53, fkBuyerPostCode},  {55, fkBuyerCountry},     {58, fkBuyerEmail},    {72, fkDeliveryDate},
      {73, fkPeriodStart},    {74, fkPeriodEnd},        {81, fkPaymentMeans},  {84, fkIban},
      {85, fkAccountName},    {86, fkBic},              {109, fkNetTotal},     {110, fkTaxTotal},
      {112, fkGrossTotal},    {113, fkPrepaid},         {114, fkRounding},     {115, fkPayable}};
  // AKey is written on a hit only. Callers have to test the result before they read the key, which
  // may still be uninitialised.
  for (const auto& [term, key] : kTerms)
    if (term == ATerm) {
      AKey = key;
      return true;
    }
  return false;
}

// Looks for the whole id: after a match the next character must not continue it. Without that test
// "BR-DE-1" would be found inside "BR-DE-15" and point the user to the wrong field.
bool ReportNamesRule(const std::string& AReport, const std::string& ARule) {
  for (size_t at = AReport.find(ARule); at != std::string::npos; at = AReport.find(ARule, at + 1)) {
    const size_t end = at + ARule.size();
    if (end >= AReport.size() || !(std::isalnum(static_cast<unsigned char>(AReport[end])) || AReport[end] == '-'))
      return true;
  }
  return false;
}

}  // namespace

// ---- Construction ----

TzpInvoiceCaptureForm::TzpInvoiceCaptureForm(TzpDocument* /*ADoc*/, const TBytes& AOriginal,
                                             const std::string& APassword, const std::string& AFileName,
                                             TzpOpenProc AOpen)
    : TForm(nullptr), FOriginal(AOriginal), FPassword(APassword), FFileName(AFileName), FOpen(std::move(AOpen)) {
  Application().Initialize();
  SetCaption(ZpTr("PDF in E-Rechnung umwandeln") + " – " + FileNamePart(AFileName));
  BorderStyle = TFmxFormBorderStyle::Sizeable;
  FmxSetMinimumClientSize(*this, 900, 560);
  const TzpSettings& s = ZpSettings();
  const int32_t w = s.GetInt("erfassen.breite", 1320), h = s.GetInt("erfassen.hoehe", 860);
  const int32_t l = s.GetInt("erfassen.links", -1), t = s.GetInt("erfassen.oben", -1);
  // The default of -1 means that no position was stored. A negative position or a size below the
  // minimum drops the saved place: a stored width of 800 opens a centred window 900 wide.
  if (l < 0 || t < 0 || w < 900 || h < 560) {
    Position = TFormPosition::MainFormCenter;
    SetClientWidth(std::max(w, 900));
    SetClientHeight(std::max(h, 560));
  } else {
    Position = TFormPosition::Designed;
    SetBounds(l, t, w, h);
  }
  OnClose = [this](TCommonCustomForm*, TCloseAction&) { FormClose(); };
  OnKeyDown = [this](TCommonCustomForm*, uint16_t& AKey, char32_t& AChar, TShiftState AShift) {
    if (AKey == vk::F1) {
      // Clearing both key and character marks the key as used up, so the focused control does not
      // handle it a second time.
      AKey = 0;
      AChar = 0;
      ZpShowHelp("e-rechnung-pruefen");
    } else if (AKey == vk::Escape && AShift == 0) {
      // As every other window of the program: Escape closes it, the way the close button does.
      AKey = 0;
      AChar = 0;
      Close();
    }
  };
  // The window works on its own document loaded from the original bytes. The one passed as the
  // first parameter is not used, so selections and highlights here do not show up in the caller's
  // view.
  FDoc = std::make_unique<TzpDocument>();
  FDoc->LoadPdf(AFileName, AOriginal, APassword);
  // The order matters: the view needs FDoc, and Recognize writes into the controls, so loading
  // comes first and recognition last.
  BuildWindow();
  // A field's box taking the focus makes it the field that "Auswahl übernehmen" fills.
  FmxOnFocusChanged(this) = [this](TCommonCustomForm*) {
    TControl* c = FmxFocusedControl(this);
    // While the window is being built there is no draft yet, and a focus change at that time would
    // read through a null pointer.
    if (!c || !FExtract) return;
    if (c == FTypeBox) return FieldEnter(fkDocumentType);
    // Finds the field by comparing control pointers. The document type is tested beforehand
    // because it has a combo box and no entry in FEdits.
    for (int k = 0; k < kEiFieldKeyCount; ++k)
      if (FEdits[k] == c) return FieldEnter(static_cast<TeiFieldKey>(k));
  };
  ZpThemeAufObjektAnwenden(this);
  Recognize();
}

TzpInvoiceCaptureForm::~TzpInvoiceCaptureForm() {
  // The handler captures this, so it is removed before the form is taken apart and focus moves
  // during destruction cannot call it.
  FmxOnFocusChanged(this) = nullptr;
  // The form's members, FDoc among them, are destroyed before its base class. Detaching the view
  // first keeps it from reaching a document that is already gone.
  if (FView) FView->SetDocument(nullptr);
}

TControl* TzpInvoiceCaptureForm::AddRow(float AHeight) {
  auto* row = new TLayout(FScroll);
  row->SetParent(FScroll);
  row->SetAlign(TAlignLayout::Top);
  row->SetHeight(AHeight);
  // Every row ends clear of the scroll bar, which lies over the panel's right edge.
  row->SetPadding({0, 0, 16, 0});
  return row;
}

namespace {
// A button is at least as wide as its caption in the interface's language, with room on both
// sides; the given width stays the least.
float ButtonWidth(TButton& AButton, float AWidth) {
  // The 24 leaves 12 on either side of the caption: a text 150 wide in a button meant to be 140
  // gives 174, while a short text keeps the 140.
  return std::max(AWidth, ZpDialogTextWidth(AButton.Text(), false, AButton.Font().Size) + 24);
}

// Places the row's shown buttons from its right edge leftwards in the order they were made, each
// ARowHeight high with its margins; a button that would pass the left edge starts a further row
// below. Returns the height the rows take.
float ArrangeFromTheRight(TControl& ARow, float ARowHeight) {
  const float left = ARow.Padding().Left, right = ARow.Width() - ARow.Padding().Right;
  float x = right, y = 0;
  // Keeps a button wider than the whole row from wrapping: it is placed in the empty row anyway,
  // as a new row would give it no more room.
  bool rowEmpty = true;
  for (int32_t i = 0; i < ARow.ChildrenCount(); ++i) {
    auto* c = dynamic_cast<TControl*>(ARow.Children(i));
    // Hidden buttons take no space, so the row has to be arranged again when one of them is shown
    // or hidden.
    if (!c || !c->Visible()) continue;
    const TBounds& m = c->Margins();
    // The small tolerance keeps rounding errors of the float widths from pushing a button that
    // just fits into a further row.
    if (!rowEmpty && x - m.Right - c->Width() - m.Left < left - 0.001f) {
      x = right;
      y += ARowHeight;
    }
    // The margins are taken off the row height: in a row of 44 with 7 above and below, a button is
    // 30 high.
    c->SetBounds(x - m.Right - c->Width(), y + m.Top, c->Width(), ARowHeight - m.Top - m.Bottom);
    x -= m.Right + c->Width() + m.Left;
    rowEmpty = false;
  }
  // y is the top of the last row, so one row of 44 gives 44 and a single wrap gives 88.
  return y + ARowHeight;
}

}  // namespace

// Aligned layouts keep the order the controls are made in, so rows and buttons need no
// positions of their own to stay in order.
TButton* TzpInvoiceCaptureForm::AddButton(TControl* ARow, const std::string& ACaption, std::function<void()> AHandler,
                                          float AWidth) {
  auto* b = new TButton(ARow);
  b->SetParent(ARow);
  b->SetAlign(TAlignLayout::Left);
  b->SetMargins({0, 7, 8, 7});
  b->SetText(ACaption);
  b->SetWidth(ButtonWidth(*b, AWidth));
  // The handler runs inside ZpCaptureGuard, so the click methods may throw to refuse something and
  // the user gets the text as a message.
  b->OnClick = [h = std::move(AHandler)](TControl*) { ZpCaptureGuard(h); };
  return b;
}

void TzpInvoiceCaptureForm::AddHeading(const std::string& AText) {
  TControl* row = AddRow(30);
  auto* l = new TLabel(row);
  l->SetParent(row);
  l->SetAlign(TAlignLayout::Client);
  l->SetMargins({0, 8, 0, 0});
  // Without taking the style out of StyledSettings the theme would set the font style itself and
  // the bold face would be lost.
  l->StyledSettings = static_cast<TStyledSettings>(l->StyledSettings & ~ssStyle);
  l->Font().Style = fsBold;
  l->FontChanged();
  l->SetText(AText);
}

void TzpInvoiceCaptureForm::AddListSection(const std::string& AText, TListBox* AList, float AHeight) {
  AddHeading(AText);
  TControl* row = AddRow(AHeight);
  row->SetPadding({0, 0, 16, 0});
  // The list is made by the caller and gets its place only here, inside the row below its heading.
  AList->SetParent(row);
  AList->SetAlign(TAlignLayout::Client);
}

// Builds one row and registers its controls under the key in FStates, FFrames and FEdits. The
// document type gets FTypeBox instead of an edit, so code that goes through FEdits has to test for
// null.
void TzpInvoiceCaptureForm::AddFieldRow(TeiFieldKey AKey) {
  TControl* row = AddRow(28);
  row->SetPadding({0, 0, 16, 0});
  auto* cap = new TLabel(row);
  cap->SetParent(row);
  cap->SetAlign(TAlignLayout::Left);
  cap->SetWidth(200);
  cap->SetText(ZpFieldCaption(AKey));
  auto* state = new TLabel(row);
  state->SetParent(row);
  state->SetAlign(TAlignLayout::Right);
  state->SetWidth(150);
  state->SetMargins({8, 0, 0, 0});
  // The size is taken out of the styled settings so that the smaller font set next is kept.
  state->StyledSettings = static_cast<TStyledSettings>(state->StyledSettings & ~ssSize);
  state->Font().Size = 11;
  state->FontChanged();
  FStates[AKey] = state;
  auto* pdf = new TButton(row);
  pdf->SetParent(row);
  pdf->SetAlign(TAlignLayout::Right);
  pdf->SetWidth(46);
  pdf->SetMargins({4, 2, 4, 2});
  pdf->SetText(ZpTr("PDF"));
  pdf->SetHint(ZpTr("Wert im PDF markieren und übernehmen"));
  pdf->SetShowHint(true);
  pdf->Tag = AKey;
  // The key is captured by value: each button knows its field without looking at Tag or at the
  // focus.
  pdf->OnClick = [this, AKey](TControl*) { PickFieldClick(AKey); };
  auto* frame = new TRectangle(row);
  frame->SetParent(row);
  frame->SetAlign(TAlignLayout::Client);
  frame->SetMargins({0, 2, 0, 2});
  // The editor is kept 2 away from the edge, as wide as the stroke, so the red frame is not
  // covered by the box inside it.
  frame->SetPadding({2, 2, 2, 2});
  frame->Fill.Kind = bkNone;
  // The frame starts invisible. Its colour and thickness are set once here, and FillIssues later
  // switches nothing but the stroke kind.
  frame->Stroke.Kind = bkNone;
  frame->Stroke.Color = kReviewColor;
  frame->Stroke.Thickness = 2;
  frame->XRadius = frame->YRadius = 3;
  // The frame is decoration; clicks have to pass through it to the editor.
  frame->SetHitTest(false);
  FFrames[AKey] = frame;
  if (AKey == fkDocumentType) {
    FTypeBox = new TComboBox(frame);
  FTypeBox->WheelNeedsFocus = true;
    FTypeBox->SetParent(frame);
    FTypeBox->SetAlign(TAlignLayout::Client);
    // The blank first entry stands for "no type" and shifts the codes by one, which FillControls
    // and TypeChange take into account.
    std::vector<std::string> items{""};
    for (const char* c : kDocTypes) items.push_back(ZpDocumentTypeCaption(c));
    FTypeBox->SetItems(items);
    FTypeBox->OnChange = [this](TControl*) { TypeChange(); };
    return;
  }
  auto* e = new TEdit(frame);
  e->SetParent(frame);
  e->SetAlign(TAlignLayout::Client);
  e->SetCanFocus(true);
  e->Tag = AKey;
  if (kDateKeys.Contains(AKey)) e->SetTextPrompt(ZpTr("JJJJ-MM-TT"));
  else if (kAmountKeys.Contains(AKey)) e->SetTextPrompt("0.00");
  else if (kCountryKeys.Contains(AKey)) e->SetTextPrompt("DE");
  else if (AKey == fkCurrency) e->SetTextPrompt("EUR");
  else if (AKey == fkPaymentMeans) e->SetTextPrompt("58");
  e->OnChange = [this, AKey](TControl*) { FieldChange(AKey); };
  FEdits[AKey] = e;
}

void TzpInvoiceCaptureForm::BuildWindow() {
  auto bar = [this](TAlignLayout AAlign, float AHeight) {
    auto* b = new TLayout(this);
    b->SetParent(this);
    b->SetAlign(AAlign);
    b->SetHeight(AHeight);
    b->SetPadding({12, 0, 12, 0});
    return b;
  };
  auto rightButton = [](TControl* ARow, const std::string& AText, float AWidth, std::function<void()> AClick) {
    auto* b = new TButton(ARow);
    b->SetParent(ARow);
    b->SetAlign(TAlignLayout::Right);
    b->SetMargins({8, 7, 0, 7});
    b->SetText(AText);
    b->SetWidth(ButtonWidth(*b, AWidth));
    b->OnClick = [c = std::move(AClick)](TControl*) { ZpCaptureGuard(c); };
    return b;
  };

  TLayout* top = bar(TAlignLayout::Top, 44);
  // Right-aligned controls line up from the right edge in the order they are made: the last
  // made stands leftmost.
  rightButton(top, ZpTr("Vorlagen …"), 100, [this] { TemplatesClick(); });
  rightButton(top, ZpTr("Vorlage speichern …"), 140, [this] { SaveTemplateClick(); });
  rightButton(top, ZpTr("Entwurf speichern …"), 140, [this] { SaveDraftClick(); });
  rightButton(top, ZpTr("Entwurf laden …"), 120, [this] { LoadDraftClick(); });
  // Kept as a member because it is usable only while text is marked and a field is chosen;
  // ViewSelectionChange switches it.
  FTakeSelection = rightButton(top, ZpTr("Auswahl übernehmen"), 150, [this] { TakeSelectionClick(); });
  FTakeSelection->SetEnabled(false);
  FOcrButton = rightButton(top, ZpTr("Text erkennen (OCR)"), 150, [this] { OcrClick(); });
  // Placed by the row itself: at the window's least width a longer language needs a second row,
  // where aligned buttons would pass the window's left edge, cut off.
  for (int32_t i = 0; i < top->ChildrenCount(); ++i)
    if (auto* c = dynamic_cast<TControl*>(top->Children(i))) c->SetAlign(TAlignLayout::None);
  // Arranges the buttons and takes the row's height from the result, so the content below moves
  // down when a second row is needed.
  top->OnResize = [](TControl* ARow) {
    const float h = ArrangeFromTheRight(*ARow, 44);
    // Setting the height can raise this event again. The comparison ends the chain as soon as the
    // height fits.
    if (std::abs(ARow->Height() - h) > 0.5f) ARow->SetHeight(h);
  };
  // Called once by hand, so the buttons have their places before the first resize arrives.
  top->OnResize(top);
  // The state line has a row of its own: beside the buttons a longer language leaves it no room.
  TLayout* state = bar(TAlignLayout::Top, 22);
  FStatus = new TLabel(state);
  FStatus->SetParent(state);
  FStatus->SetAlign(TAlignLayout::Client);

  TLayout* bottom = bar(TAlignLayout::Bottom, 50);
  auto* tl = new TLabel(bottom);
  tl->SetParent(bottom);
  tl->SetAlign(TAlignLayout::Left);
  tl->SetText(ZpTr("Zielformat"));
  // As wide as its caption in the language shown ("Format docelowy" is wider than 90).
  tl->SetWidth(std::max(90.0f, ZpDialogTextWidth(tl->Text(), false, tl->Font().Size) + 12));
  FTarget = new TComboBox(bottom);
  FTarget->WheelNeedsFocus = true;
  FTarget->SetParent(bottom);
  FTarget->SetAlign(TAlignLayout::Left);
  FTarget->SetWidth(290);
  FTarget->SetMargins({0, 11, 12, 11});
  // Target() turns the index straight into a TeiTarget, so the order of these items has to match
  // the enumeration.
  FTarget->SetItems({ZpTargetName(etXRechnungUbl), ZpTargetName(etXRechnungCii), ZpTargetName(etZugferd)});
  FTarget->SetItemIndex(std::clamp<int32_t>(ZpCaptureTarget(), 0, 2));
  // Attached after the stored target was selected, so building the window does not write the
  // setting back.
  FTarget->OnChange = [this](TControl*) { TargetChange(); };
  rightButton(bottom, ZpTr("Prüfen"), 100, [this] { CheckClick(); });
  rightButton(bottom, ZpTr("E-Rechnung erzeugen …"), 170, [this] { ExportClick(); })->Default = true;
  rightButton(bottom, ZpTr("Schließen"), 110, [this] { Close(); });
  FConfirm = new TCheckBox(bottom);
  FConfirm->SetParent(bottom);
  FConfirm->SetAlign(TAlignLayout::Client);
  FConfirm->SetMargins({8, 0, 0, 0});
  FConfirm->SetText(ZpTr("Ich habe die Daten mit dem Dokument verglichen und bestätige sie."));
  FConfirm->OnChange = [this](TControl*) { ConfirmChange(); };
  // The box stays hidden, yet its state follows the draft. The user's confirmation is asked for by
  // a question in ExportClick.
  FConfirm->SetVisible(false);

  auto* left = new TLayout(this);
  left->SetParent(this);
  left->SetAlign(TAlignLayout::Left);
  left->SetWidth(600);
  left->SetPadding({12, 0, 0, 8});
  FScroll = new TVertScrollBox(left);
  FScroll->SetParent(left);
  FScroll->SetAlign(TAlignLayout::Client);
  FScroll->SetShowScrollBars(true);
  // Dragging the bar trades width between the fields and the page; neither gets too narrow to use.
  FSplitter = new TSplitter(this);
  FSplitter->SetParent(this);
  FSplitter->SetAlign(TAlignLayout::Left);
  FSplitter->SetWidth(6);
  FSplitter->SetControl(left);
  FSplitter->SetMinSize(kMinFieldPanelWidth);
  FSplitter->SetMinRestSize(kMinPageWidth + 12);  // the page and the space right of it
  auto* right = new TLayout(this);
  right->SetParent(this);
  right->SetAlign(TAlignLayout::Client);
  right->SetPadding({0, 0, 12, 8});
  FView = new TzpPageView(right);
  FView->SetParent(right);
  FView->SetAlign(TAlignLayout::Client);
  FView->ApplyTheme(ZpPalette());
  // The view borrows the document and does not own it, which is why the destructor detaches it.
  FView->SetDocument(FDoc.get());
  FView->SetZoomMode(zmFitWidth);
  FView->SetCtrlPans(true);
  FView->OnSelectionChange = [this](TzpPageView*) { ViewSelectionChange(); };

  AddHeading(ZpTr("Rechnung"));
  // The sections run over ranges of the enumeration, so a key added between the two ends gets a
  // row here by itself, and one added outside gets none.
  for (int k = fkDocumentType; k <= fkPaymentMeans; ++k) AddFieldRow(static_cast<TeiFieldKey>(k));
  AddHeading(ZpTr("Verkäufer"));
  for (int k = fkSellerName; k <= fkSellerElectronicScheme; ++k) AddFieldRow(static_cast<TeiFieldKey>(k));
  AddHeading(ZpTr("Käufer"));
  for (int k = fkBuyerName; k <= fkBuyerElectronicScheme; ++k) AddFieldRow(static_cast<TeiFieldKey>(k));
  AddHeading(ZpTr("Zahlung"));
  for (TeiFieldKey k : {fkIban, fkBic, fkAccountName}) AddFieldRow(k);

  FLines = new TListBox(FScroll);
  AddListSection(ZpTr("Positionen"), FLines, 170);
  FLines->OnChange = [this](TControl*) { LinesChange(); };
  FLines->OnDblClick = [this](TListBox*) { EditLineClick(); };
  TControl* lrow = AddRow(34);
  AddButton(lrow, ZpTr("Neu"), [this] { NewLineClick(); }, 60);
  AddButton(lrow, ZpTr("Bearbeiten"), [this] { EditLineClick(); }, 90);
  AddButton(lrow, ZpTr("Löschen"), [this] { DeleteLineClick(); }, 80);
  AddButton(lrow, ZpTr("Zusammenführen"), [this] { MergeLineClick(); }, 120);
  AddButton(lrow, ZpTr("Teilen"), [this] { SplitLineClick(); }, 70);
  // The order and the column to pick go below: one row of them all is wider than the panel.
  lrow = AddRow(34);
  AddButton(lrow, "▲", [this] { LineUpClick(); }, 36);
  AddButton(lrow, "▼", [this] { LineDownClick(); }, 36);
  FLineKeyBox = new TComboBox(lrow);
  FLineKeyBox->WheelNeedsFocus = true;
  FLineKeyBox->SetParent(lrow);
  FLineKeyBox->SetAlign(TAlignLayout::Left);
  FLineKeyBox->SetWidth(130);
  FLineKeyBox->SetMargins({8, 7, 0, 7});
  std::vector<std::string> cols;
  // The items stand in the order of TeiLineKey, because the index of the box is cast to the key
  // when a value is picked.
  for (int k = 0; k < kEiLineKeyCount; ++k) cols.push_back(ZpLineCaption(static_cast<TeiLineKey>(k)));
  FLineKeyBox->SetItems(cols);
  FLineKeyBox->SetItemIndex(lkNetAmount);
  AddButton(lrow, ZpTr("PDF"), [this] { PickLineValueClick(); }, 46)->SetMargins({8, 7, 8, 7});

  FAllowances = new TListBox(FScroll);
  AddListSection(ZpTr("Zu-/Abschläge auf Rechnungsebene"), FAllowances, 70);
  TControl* arow = AddRow(34);
  AddButton(arow, ZpTr("Neu"), [this] { NewAllowanceClick(); }, 60);
  AddButton(arow, ZpTr("Löschen"), [this] { DeleteAllowanceClick(); }, 80);

  AddHeading(ZpTr("Beträge (erkannt | berechnet aus den Positionen)"));
  auto captionRow = [this](const std::string& ACaption) {
    TControl* row = AddRow(28);
    auto* l = new TLabel(row);
    l->SetParent(row);
    l->SetAlign(TAlignLayout::Left);
    l->SetWidth(200);
    l->SetText(ACaption);
    return row;
  };
  TControl* vrow = captionRow(ZpTr("Umsatzsteuer"));
  FVatBox = new TComboBox(vrow);
  FVatBox->WheelNeedsFocus = true;
  FVatBox->SetParent(vrow);
  FVatBox->SetAlign(TAlignLayout::Client);
  FVatBox->SetMargins({0, 2, 0, 2});
  std::vector<std::string> cats;
  // One item per entry of kVatCodes in the same order; VatCategoryChange uses the index to find
  // the code.
  for (const char* c : kVatCodes) cats.push_back(ZpVatCategoryCaption(c));
  FVatBox->SetItems(cats);
  FVatBox->SetItemIndex(0);
  FVatBox->OnChange = [this](TControl*) { VatCategoryChange(); };
  TControl* rrow = captionRow(ZpTr("Befreiungsgrund"));
  FVatReason = new TEdit(rrow);
  FVatReason->SetParent(rrow);
  FVatReason->SetAlign(TAlignLayout::Client);
  FVatReason->SetMargins({0, 2, 0, 2});
  FVatReason->SetCanFocus(true);
  FVatReason->SetTextPrompt(ZpTr("nur bei steuerfreien Rechnungen, z. B. „Kleinunternehmer gemäß § 19 UStG“"));
  FVatReason->OnChange = [this](TControl*) { VatReasonChange(); };
  for (int k = fkNetTotal; k <= fkPayable; ++k) AddFieldRow(static_cast<TeiFieldKey>(k));

  FIssues = new TListBox(FScroll);
  AddListSection(ZpTr("Hinweise und Prüfung"), FIssues, 150);
  FIssues->OnChange = [this](TControl*) { IssuesChange(); };
  TControl* prow = AddRow(34);
  AddButton(prow, ZpTr("PDF einreichen …"), [this] { ReportClick(); }, 150);
  // Raises the row from the usual 34 to 44, which gives the wrapped text beside the button room
  // for more than one line.
  prow->SetHeight(44);
  auto* pl = new TWrapLabel(prow);
  pl->SetParent(prow);
  pl->SetAlign(TAlignLayout::Client);
  pl->SetMargins({8, 4, 0, 4});
  pl->SetText(ZpTr("Erkennung dieser Rechnung an Zef-Werk melden, damit sie beim nächsten Mal besser erkannt wird."));
}

// Fills FExtract and FLayout from the text layer. Unlike the OCR button it starts no text
// recognition by itself and just tells the user when it is needed.
void TzpInvoiceCaptureForm::Recognize() {
  std::string note;
  ZpBusy(
      ZpTr("Rechnungsdaten erkennen"),
      [&] { FExtract = ZpCaptureInvoice(FDoc->Pdf(), FFileName, FLayout, note); }, true);
  // Guarantees a draft from here on, so the handlers can use FExtract without a null test and the
  // user can enter the data by hand.
  if (!FExtract) FExtract = std::make_unique<TeiExtractedInvoice>();
  FOcrButton->SetVisible(ZpOcrAvailable());
  // A change of visibility alone does not resize the row, so its arrangement is run by hand to
  // close or open the gap of the OCR button.
  if (TControl* row = FOcrButton->ParentControl(); row && row->OnResize) row->OnResize(row);
  // Comes before the status texts below: filling the controls may itself write the number of
  // errors into the status line, and the result of the recognition should be what is read last.
  FillControls();
  if (FExtract->NeedsOcr)
    FStatus->SetText(ZpTr("Keine Textebene: Texterkennung (OCR) ausführen oder Daten manuell erfassen."));
  else if (!note.empty())
    FStatus->SetText(note);
  else
    FStatus->SetText(ZpTrFmt("%d Positionen erkannt. Bitte alle Angaben prüfen.",
                             {static_cast<int64_t>(FExtract->Lines().size())}));
}

// ---- Field panel ----

TeiTarget TzpInvoiceCaptureForm::Target() const {
  // A box without a selection answers -1, which the clamp turns into the first target instead of
  // an invalid enumeration value.
  return static_cast<TeiTarget>(std::clamp<int32_t>(FTarget->ItemIndex(), 0, 2));
}

// Turns typed amounts into the notation the draft stores. A text that already parses is kept
// character by character, and one that cannot be read is returned unchanged, so nothing the user
// typed is lost.
std::string TzpInvoiceCaptureForm::PlainAmount(const std::string& AText) const {
  TeiDecimal d;
  if (AText.empty() || TeiDecimal::TryParse(AText, d)) return AText;
  // Typed text is read in the notation the window shows its amounts in (decimal comma), whatever
  // the document wrote: "0,79" is 0.79.
  if (EiParseAmountIn(AText, true, d)) return d.ToString();
  return AText;
}

void TzpInvoiceCaptureForm::Unconfirm() {
  FExtract->Confirmed = false;
  // The former value is kept and put back, since this can be called while a fill is running;
  // resetting to false would end the outer protection too early.
  const bool was = FFilling;
  FFilling = true;
  FConfirm->SetIsChecked(false);
  FFilling = was;
}

void TzpInvoiceCaptureForm::FillControls() {
  // Setting a text or an index can raise the change handlers. While this flag is set they return
  // at once, so recognised values do not turn into manual ones.
  FFilling = true;
  try {
    for (int k = 0; k < kEiFieldKeyCount; ++k)
      if (FEdits[k]) FEdits[k]->SetText(FExtract->Get(static_cast<TeiFieldKey>(k)));
    std::vector<std::string> items{""};
    for (const char* c : kDocTypes) items.push_back(ZpDocumentTypeCaption(c));
    const std::string type = FExtract->Get(fkDocumentType);
    int32_t index = 0;
    // Index i + 1 because of the blank entry in front: "380" is at 1 and "875" at 5.
    for (int i = 0; i < 5; ++i)
      if (type == kDocTypes[i]) index = i + 1;
    // A type outside the known codes is appended so that it stays visible. The blank and five
    // codes take 0 to 5, so the new item has index 6.
    if (index == 0 && !type.empty()) {
      items.push_back(type);
      index = 6;
    }
    FTypeBox->SetItems(items);
    FTypeBox->SetItemIndex(index);
    FConfirm->SetIsChecked(FExtract->Confirmed);
    int32_t vat = 0;
    // A category that is not in the table leaves the index at 0, the entry for an invoice with
    // VAT.
    for (int i = 0; i < 7; ++i)
      if (FExtract->VatCategory == kVatCodes[i]) vat = i;
    FVatBox->SetItemIndex(vat);
    FVatReason->SetText(FExtract->VatExemptionReason);
  } catch (...) {
    // Reset on failure too, or the window would ignore the user's input from then on.
    FFilling = false;
    throw;
  }
  FFilling = false;
  // The lines and allowances manage their own state. RefreshStates comes last, as it compares the
  // amounts with sums over those lines and rebuilds the issues.
  FillLines();
  FillAllowances();
  RefreshStates();
}

// Recomputes everything derived from the draft: the state texts, the set of fields to review, and
// through FillIssues the issue list and the red frames. Changes to the draft have to be followed
// by this call to become visible.
void TzpInvoiceCaptureForm::RefreshStates() {
  // The set is rebuilt from nothing, so marks added by RefuseByRules last until the next refresh.
  FReview = {};
  const bool hasLines = !FExtract->Lines().empty();
  for (int i = 0; i < kEiFieldKeyCount; ++i) {
    const auto k = static_cast<TeiFieldKey>(i);
    const TeiField& f = FExtract->Fields[k];
    std::string text = ZpStateText(f);
    // Recognised values need a look up to a confidence of 69: 69 is framed, 70 is not. Manual
    // values are not judged by confidence.
    if ((!f.IsSet() && kRequiredKeys.Contains(k)) || (f.State == fsRecognized && f.Confidence <= 69))
      FReview.Include(k);
    // Without lines the computed sums would say nothing about the invoice, so the plain state text
    // stays.
    if (kAmountKeys.Contains(k) && hasLines) {
      TeiDecimal computed;
      try {
        switch (k) {
          case fkNetTotal: computed = FExtract->ComputedNetTotal(); break;
          case fkAllowanceTotal: computed = FExtract->ComputedAllowanceTotal(); break;
          case fkChargeTotal: computed = FExtract->ComputedChargeTotal(); break;
          case fkTaxTotal: computed = FExtract->ComputedTaxTotal(); break;
          case fkGrossTotal: computed = FExtract->ComputedGrossTotal(); break;
          case fkPayable: computed = FExtract->ComputedPayable(); break;
          // The prepaid amount and the rounding cannot be derived from the lines; computed stays
          // empty for them and they keep their state text.
          default: break;
        }
      } catch (const std::exception&) {
        computed = {};  // an overflow of hostile amounts leaves the recognised state
      }
      if (!computed.IsEmpty()) {
        // An unset amount stays empty here and takes the branch below that shows the computed
        // value without calling it a difference.
        const TeiDecimal value = f.IsSet() ? f.Decimal() : TeiDecimal();
        // Both sides are rounded to two decimals first, so 119.001 and 119.00 count as equal while
        // 119.00 against 118.99 is marked.
        if (!value.IsEmpty() && value.Round(2) != computed.Round(2)) {
          text = "≠ " + EiAmountText(computed);
          FReview.Include(k);
        } else {
          text = "= " + EiAmountText(computed);
        }
      }
    }
    if (FStates[k]) FStates[k]->SetText(text);
  }
  // Has to come last: it adds the fields named by issues to the set begun above and only then
  // paints the frames.
  FillIssues();
}

// Builds the list and, in step with it, FIssueNumbers, which tells a click where to go: the key
// plus 1 for a field, minus the line number for a line, 0 for neither.
void TzpInvoiceCaptureForm::FillIssues() {
  const std::vector<TeiIssue> issues = FExtract->Issues(Target());
  std::vector<std::string> items;
  items.reserve(issues.size() + 1);
  FIssueNumbers.clear();
  int64_t errors = 0;
  for (const TeiIssue& i : issues) {
    const char* sym = i.Severity == isError ? "✖ " : i.Severity == isWarning ? "⚠ " : "ℹ ";
    if (i.Severity == isError) ++errors;
    items.push_back(sym + ZpIssueText(i));
    if (i.HasField) {
      // The 1 is added because the first key could be 0, which already means "no target".
      // IssuesChange takes it off again.
      FIssueNumbers.push_back(i.Field + 1);
      // A value the user entered gets no frame through this line, though the issue itself stays in
      // the list. Hints do not frame a field either.
      if (i.Severity != isInfo && FExtract->Fields[i.Field].State != fsManual) FReview.Include(i.Field);
    } else {
      // The line with index 2 is stored as -3; the shift by one keeps the first line apart from 0.
      FIssueNumbers.push_back(i.Line >= 0 ? -(i.Line + 1) : 0);
    }
  }
  if (issues.empty()) {
    items.push_back("✔ " + ZpTr("Keine Hinweise. Die Daten können bestätigt und exportiert werden."));
    // The message that nothing was found is a list entry too and needs its number, or the two
    // lists would run out of step.
    FIssueNumbers.push_back(0);
  }
  const bool was = FFilling;
  FFilling = true;
  FIssues->SetItems(items);
  FFilling = was;
  for (int k = 0; k < kEiFieldKeyCount; ++k) {
    if (!FFrames[k]) continue;
    const TBrushKind want = FReview.Contains(static_cast<TeiFieldKey>(k)) ? bkSolid : bkNone;
    // Repaints only the frames whose state changes, since this runs after each edit and over all
    // the fields.
    if (FFrames[k]->Stroke.Kind != want) {
      FFrames[k]->Stroke.Kind = want;
      FFrames[k]->Repaint();
    }
  }
  // Written only when there are errors. Otherwise the status keeps what the last action reported.
  if (errors > 0) FStatus->SetText(ZpTrFmt("%d Fehler – der Export ist gesperrt, bis sie behoben sind.", {errors}));
}

void TzpInvoiceCaptureForm::IssuesChange() {
  if (FFilling) return;
  const int32_t i = FIssues->ItemIndex();
  // The test against FIssueNumbers guards the access below, should the list and its numbers differ
  // in length.
  if (i < 0 || i >= static_cast<int32_t>(FIssueNumbers.size())) return;
  const int32_t n = FIssueNumbers[i];
  if (n > 0) {
    const auto k = static_cast<TeiFieldKey>(n - 1);
    if (k == fkDocumentType) FTypeBox->SetFocus();
    else if (FEdits[k]) FEdits[k]->SetFocus();
    // Set here as well and not left to the focus event, which does not come if the box already had
    // the focus.
    FFocusKey = k;
    FHasFocusKey = true;
    ShowSource(FExtract->Fields[k].Source);
  } else if (n < 0) {
    // Undoes the shift from FillIssues: -3 leads back to index 2.
    const int32_t line = -n - 1;
    if (line < static_cast<int32_t>(FExtract->Lines().size())) {
      FLines->SetItemIndex(line);
      ShowSource(FExtract->Lines()[line]->Source);
    }
  }
}

// A source on a page this document does not have, as a loaded draft may name, is treated like a
// missing one. The old highlight is then removed so that it does not seem to belong to the new
// field.
void TzpInvoiceCaptureForm::ShowSource(const TeiFieldSource& ASource) {
  if (ASource.HasValue() && ASource.Page < FDoc->Pdf()->PageCount())
    FView->ShowHit(ASource.Page, {ZpQuadOf(FDoc->Pdf(), ASource)});
  else
    FView->ClearSearch();
}

// Remembers the field beyond the loss of focus: marking text moves the focus to the page, and
// "Auswahl übernehmen" still has to know the target.
void TzpInvoiceCaptureForm::FieldEnter(TeiFieldKey AKey) {
  FFocusKey = AKey;
  FHasFocusKey = true;
  ShowSource(FExtract->Fields[AKey].Source);
}

// Brings the typed text into the stored form for its kind of field and marks it as manual. The box
// keeps the text as typed, while the draft gets the normalised one.
void TzpInvoiceCaptureForm::FieldChange(TeiFieldKey AKey) {
  if (FFilling || !FEdits[AKey]) return;
  std::string v = Trim(FEdits[AKey]->Text());
  if (kAmountKeys.Contains(AKey)) {
    v = PlainAmount(v);
  } else if (kCountryKeys.Contains(AKey)) {
    const std::string code = v.empty() ? std::string() : EiCountryCodeOf(v);
    // A country that is recognised is replaced by its code; other text is stored in capitals, so
    // "de" is accepted as it is meant.
    v = code.empty() ? UpperCase(v) : code;
  } else if (AKey == fkCurrency) {
    v = UpperCase(v);
  }
  const TeiField& f = FExtract->Fields[AKey];
  // Leaving a box without a real change must not turn a recognised value into a manual one or
  // withdraw the confirmation.
  if ((v.empty() && !f.IsSet()) || v == FExtract->Get(AKey)) return;
  FExtract->SetManual(AKey, v);
  Unconfirm();
  RefreshStates();
}

void TzpInvoiceCaptureForm::TypeChange() {
  if (FFilling) return;
  const int32_t i = FTypeBox->ItemIndex();
  // The code is the first three characters of the caption, "380" from "380 – Rechnung". The blank
  // entry, or none at all, gives an empty code.
  const std::string code = i <= 0 ? std::string() : FTypeBox->Items()[i].substr(0, 3);
  if (code == FExtract->Get(fkDocumentType)) return;
  FExtract->SetManual(fkDocumentType, code);
  RefreshStates();
}

void TzpInvoiceCaptureForm::VatCategoryChange() {
  if (FFilling) return;
  const int32_t i = std::clamp<int32_t>(FVatBox->ItemIndex(), 0, 6);
  const std::string code = kVatCodes[i];
  if (code == FExtract->VatCategory) return;
  const std::string reason = Trim(FExtract->VatExemptionReason);
  // A reason is replaced only if it is empty or still the preset of the former category: changing
  // from E to AE swaps the text, but wording of the user's own stays. This has to run before
  // VatCategory is overwritten below.
  if (reason.empty() || reason == ZpDefaultExemptionReason(FExtract->VatCategory)) {
    FExtract->VatExemptionReason = ZpDefaultExemptionReason(code);
    // The text is set by the program here, so VatReasonChange must not treat it as typed.
    FFilling = true;
    FVatReason->SetText(FExtract->VatExemptionReason);
    FFilling = false;
  }
  FExtract->VatCategory = code;
  FExtract->Modified = NowLocal();
  Unconfirm();
  RefreshStates();
}

void TzpInvoiceCaptureForm::VatReasonChange() {
  if (FFilling) return;
  const std::string v = Trim(FVatReason->Text());
  // Returns on an unchanged text, so passing through the box does not withdraw the confirmation.
  if (v == FExtract->VatExemptionReason) return;
  FExtract->VatExemptionReason = v;
  FExtract->Modified = NowLocal();
  Unconfirm();
  RefreshStates();
}

// Starts a pick: the next text marked in the page goes to this field. The work itself is done by
// ViewSelectionChange.
void TzpInvoiceCaptureForm::PickFieldClick(TeiFieldKey AKey) {
  FPickKey = AKey;
  FPicking = true;
  FFocusKey = AKey;
  FHasFocusKey = true;
  // Just one kind of pick can be pending; starting this one ends a pick for a line.
  FPickingLine = false;
  // An old selection is removed first, so the one that arrives next is known to be meant for this
  // field.
  FView->ClearSelection();
  ShowSource(FExtract->Fields[AKey].Source);
  FStatus->SetText(ZpTrFmt("Markieren Sie im PDF den Wert für „%s“ – er wird beim Loslassen übernommen.",
                           {ZpFieldCaption(AKey)}));
  FView->SetFocus();
}

void TzpInvoiceCaptureForm::ViewSelectionChange() {
  const bool sel = FView->HasSelection();
  FTakeSelection->SetEnabled(sel && FHasFocusKey);
  if (FPicking && sel) {
    // Cleared before the value is taken, because taking it clears the selection and raises this
    // event again.
    FPicking = false;
    TakeSelection(FPickKey);
    FStatus->SetText(ZpTrFmt("%s aus dem PDF übernommen.", {ZpFieldCaption(FPickKey)}));
  } else if (FPickingLine && sel) {
    FPickingLine = false;
    // The column is read when the mark is made, so a change of the box after the start of the pick
    // still counts.
    const int32_t ki = FLineKeyBox->ItemIndex();
    const auto key = static_cast<TeiLineKey>(ki < 0 ? 0 : ki);
    // The line and the column are copied first, so the status text names the same target as the
    // one written to.
    const int32_t line = FPickLine;
    TakeLineSelection(line, key);
    FStatus->SetText(ZpTrFmt("Position %d: %s aus dem PDF übernommen.",
                             {static_cast<int64_t>(line + 1), ZpLineCaption(key)}));
  }
}

void TzpInvoiceCaptureForm::TakeSelectionClick() {
  if (FHasFocusKey && FView->HasSelection()) TakeSelection(FFocusKey);
}

bool TzpInvoiceCaptureForm::SelectionText(std::string& AText, TeiFieldSource& ASource) {
  if (!FView->HasSelection()) return false;
  AText = FView->SelectedText();
  // The emptiness test uses the cleaned text, but AText keeps the raw one with its line breaks,
  // which is stored as the source text.
  const std::string text = OneLine(AText);
  const std::vector<TpdfRect> lines = FView->SelectionLines();
  if (text.empty() || lines.empty()) return false;
  // A mark over several lines becomes one rectangle around them, since a source has a single
  // place.
  TpdfRect r = lines.front();
  for (const TpdfRect& l : lines) r = r.Union(l);
  ASource = ZpSourceOf(FDoc->Pdf(), FView->SelectionPage(), r);
  return true;
}

void TzpInvoiceCaptureForm::TakeSelection(TeiFieldKey AKey) {
  // The field in focus is put back at the end, so picking a value for one field does not change
  // the one that "Auswahl übernehmen" fills.
  const TeiFieldKey oldFocus = FFocusKey;
  const bool oldHas = FHasFocusKey;
  FFocusKey = AKey;
  FHasFocusKey = true;
  std::string raw;
  TeiFieldSource source;
  if (SelectionText(raw, source)) {
    std::string v = OneLine(raw);
    if (kAmountKeys.Contains(AKey)) {
      TeiDecimal d;
      // Marked text follows the notation of the document, so the draft's DecimalComma decides
      // here, whereas typed amounts are read with a decimal comma. If the text is no amount, it is
      // taken as it stands.
      if (EiParseAmountIn(v, FExtract->DecimalComma, d)) v = d.ToString();
    } else if (kDateKeys.Contains(AKey)) {
      std::string iso;
      if (EiParseAnyDate(v, iso)) v = iso;
    }
    FExtract->SetManual(AKey, v);
    // Set after SetManual, so that the value now marked as manual also carries the place it was
    // taken from.
    FExtract->Fields[AKey].Source = source;
    FExtract->Fields[AKey].SourceText = raw;
    if (AKey == fkDocumentType) {
      // The document type has no edit; filling anew rebuilds its list, which also gives a text
      // outside the known codes an entry.
      FillControls();
    } else if (FEdits[AKey]) {
      // Keeps FieldChange from reading the normalised value as typed input.
      FFilling = true;
      FEdits[AKey]->SetText(v);
      FFilling = false;
    }
    FView->ClearSelection();
    RefreshStates();
  }
  FFocusKey = oldFocus;
  FHasFocusKey = oldHas;
}

// ---- Line items and allowances ----

std::string TzpInvoiceCaptureForm::TestLineText(int32_t AIndex) {
  // Builds the row of the list and also serves the tests. An index out of range is an error of the
  // caller and raises an exception instead of returning an empty text.
  if (AIndex < 0 || AIndex >= static_cast<int32_t>(FExtract->Lines().size()))
    throw Exception(ZpTrFmt("Position %d gibt es nicht.", {static_cast<int64_t>(AIndex + 1)}));
  const TeiExtractedLine& l = *FExtract->Lines()[AIndex];
  std::string s = std::to_string(AIndex + 1) + "  " + l.Description();
  const auto& F = l.Fields;
  if (!F[lkQuantity].Value.empty()) s += "   " + F[lkQuantity].Value + " " + F[lkUnit].Value;
  if (!F[lkUnitPrice].Value.empty()) s += " × " + FieldAmountText(F[lkUnitPrice]);
  if (!F[lkDiscount].Value.empty()) s += " − " + FieldAmountText(F[lkDiscount]);
  if (!F[lkCharge].Value.empty()) s += " + " + FieldAmountText(F[lkCharge]);
  if (!F[lkNetAmount].Value.empty()) {
    s += " = " + FieldAmountText(F[lkNetAmount]);
  } else {
    // A missing net amount is shown computed and in brackets, as " = (…)", so it cannot be
    // mistaken for a value the document states. If the computation fails, the part is left out.
    TeiDecimal net;
    try {
      net = l.ComputedNet();
    } catch (const std::exception&) {
      net = {};
    }
    if (!net.IsEmpty()) s += " = (" + EiAmountText(net) + ")";
  }
  if (!F[lkVatRate].Value.empty()) s += "  " + F[lkVatRate].Value + " %";
  // The mark goes in front of the number so that uncertain lines stand out at the start of the
  // row.
  if (l.Uncertain) s = "? " + s;
  return s;
}

void TzpInvoiceCaptureForm::FillLines() {
  // The selection is kept by index, not by line. Callers that move, merge or add lines therefore
  // select the right one themselves afterwards.
  const int32_t sel = FLines->ItemIndex();
  std::vector<std::string> items;
  const int32_t n = static_cast<int32_t>(FExtract->Lines().size());
  items.reserve(n);
  for (int32_t i = 0; i < n; ++i) items.push_back(TestLineText(i));
  const bool was = FFilling;
  FFilling = true;
  FLines->SetItems(std::move(items));
  // After a deletion the index may lie past the end; the list then stays without a selection.
  if (sel >= 0 && sel < n) FLines->SetItemIndex(sel);
  FFilling = was;
}

void TzpInvoiceCaptureForm::FillAllowances() {
  std::vector<std::string> items;
  // The items follow the order of the draft's allowances, because DeleteAllowanceClick uses the
  // index of the list directly.
  for (const TeiExtractedAllowance& a : FExtract->Allowances()) {
    std::string s = (a.IsCharge ? ZpTr("Zuschlag") : ZpTr("Abschlag")) + ": " + a.Reason + "  " +
                    FieldAmountText(a.Amount);
    if (!a.VatRate.Value.empty()) s += "  (" + a.VatRate.Value + " %)";
    items.push_back(std::move(s));
  }
  FAllowances->SetItems(std::move(items));
}

void TzpInvoiceCaptureForm::LinesChange() {
  if (FFilling) return;
  const int32_t i = FLines->ItemIndex();
  if (i >= 0 && i < static_cast<int32_t>(FExtract->Lines().size())) ShowSource(FExtract->Lines()[i]->Source);
}

// Stores an answer of the scripted dialog in the line. An emptied field counts as a manual entry
// as well, but a field that was unset and stays empty remains unset.
void TzpInvoiceCaptureForm::SetLineValue(TeiExtractedLine& ALine, TeiLineKey AKey, const std::string& AText) {
  std::string v = Trim(AText);
  TeiField& f = ALine.Fields[AKey];
  if (v.empty() && !f.IsSet()) return;
  if (IsNumericLineKey(AKey) && AKey != lkDescription) v = PlainAmount(v);
  // An unchanged value keeps its state, confidence and rule, so going through the dialog does not
  // relabel what was recognised.
  if (v == f.Value && f.IsSet()) return;
  f.Value = v;
  f.State = fsManual;
  f.Confidence = 100;
  f.Rule = "manual";
}

bool TzpInvoiceCaptureForm::EditLine(TeiExtractedLine& ALine, const std::string& ATitle) {
  // With a script active the answers come through ZpAsk instead of the window with the page view;
  // both ways change the line and end in the same steps.
  if (ZpScriptActive()) return EditLineScripted(ALine, ATitle);
  TzpLineEditForm dialog(FDoc.get(), FExtract.get(), &ALine, ATitle);
  if (dialog.ShowModal() != mrOk) return false;
  // Runs after OK only. Until then the dialog holds its own values, so a cancel leaves the line as
  // it was.
  dialog.Apply();
  // With OK the user has vouched for the line, so the question mark and the note go. The invoice
  // as a whole has to be confirmed again.
  ALine.Uncertain = false;
  ALine.Note.clear();
  Unconfirm();
  return true;
}

bool TzpInvoiceCaptureForm::EditLineScripted(TeiExtractedLine& ALine, const std::string& ATitle) {
  std::vector<std::string> units = ZpUnitChoices();
  const std::string current = ZpUnitChoiceOfCode(ALine.Fields[lkUnit].Value);
  // A unit outside the usual choices is added, since otherwise the current value could not be
  // shown or kept.
  if (!current.empty() && std::find(units.begin(), units.end(), current) == units.end()) units.push_back(current);
  std::vector<TzpField> fields;
  for (int k = lkDescription; k <= lkNetAmount; ++k) {
    const auto key = static_cast<TeiLineKey>(k);
    std::string caption = ZpLineCaption(key);
    if (key == lkNetAmount) caption += " (" + ZpTr("leer = berechnen") + ")";
    if (key == lkUnit) fields.push_back(TzpField::Choice(caption, units, current));
    else fields.push_back(TzpField::Text(caption, ALine.Fields[key].Value));
  }
  if (!ZpAsk(ATitle, fields)) return false;
  for (int k = lkDescription; k <= lkNetAmount; ++k) {
    const auto key = static_cast<TeiLineKey>(k);
    // The fields were added from lkDescription onwards, so the first answer has index 0 and the
    // offset has to be taken off.
    const std::string& answer = fields[k - lkDescription].Value;
    SetLineValue(ALine, key, key == lkUnit ? ZpUnitCodeOfChoice(answer) : answer);
  }
  ALine.Uncertain = false;
  ALine.Note.clear();
  Unconfirm();
  return true;
}

void TzpInvoiceCaptureForm::NewLineClick() {
  // Edited as a local object first: a cancelled dialog then leaves no empty line in the draft.
  TeiExtractedLine line;
  if (!EditLine(line, ZpTr("Neue Position"))) return;
  FExtract->AddLine()->Assign(line);
  FillLines();
  FLines->SetItemIndex(static_cast<int32_t>(FExtract->Lines().size()) - 1);
  RefreshStates();
}

void TzpInvoiceCaptureForm::EditLineClick() {
  const int32_t i = FLines->ItemIndex();
  if (i < 0 || i >= static_cast<int32_t>(FExtract->Lines().size())) return;
  // The line is edited in place in the draft, so no copying and putting back is needed as it is
  // for deleting or moving.
  if (!EditLine(*FExtract->Lines()[i], ZpTrFmt("Position %d bearbeiten", {static_cast<int64_t>(i + 1)}))) return;
  FillLines();
  RefreshStates();
}

void TzpInvoiceCaptureForm::DeleteLineClick() {
  const int32_t i = FLines->ItemIndex();
  if (i < 0 || i >= static_cast<int32_t>(FExtract->Lines().size())) return;
  std::vector<TeiExtractedLine> lines = CopyLines(*FExtract);
  // The erase works on the copies; the draft itself gets the shortened list in one go from
  // PutLines.
  lines.erase(lines.begin() + i);
  PutLines(*FExtract, lines);
  Unconfirm();
  FillLines();
  RefreshStates();
}

void TzpInvoiceCaptureForm::MergeLineClick() {
  const int32_t i = FLines->ItemIndex();
  // Joins the selected line with the one after it, so the last line has no partner and is left
  // alone.
  if (i < 0 || i + 1 >= static_cast<int32_t>(FExtract->Lines().size())) return;
  std::vector<TeiExtractedLine> lines = CopyLines(*FExtract);
  TeiExtractedLine& a = lines[i];
  const TeiExtractedLine& b = lines[i + 1];
  // Copied before it is overwritten: the new manual description would otherwise lose the place of
  // the first one.
  const TeiField desc = a.Fields[lkDescription];
  a.Fields[lkDescription] = TeiField::Manual(Trim(a.Description() + " " + b.Description()));
  a.Fields[lkDescription].Source = desc.Source;
  // The first line wins and the second fills its gaps. Quantities are not added: 2 and 3 give 2,
  // and an unset quantity takes the 3. This suits an item whose text was read as two lines.
  for (int k = 0; k < kEiLineKeyCount; ++k)
    if (k != lkDescription && !a.Fields[k].IsSet() && b.Fields[k].IsSet()) a.Fields[k] = b.Fields[k];
  // A rectangle belongs to one page, so places on different pages cannot be united; the first
  // line's place then stays.
  if (a.Source.HasValue() && b.Source.HasValue() && a.Source.Page == b.Source.Page)
    a.Source.R = a.Source.R.Union(b.Source.R);
  a.Uncertain = false;
  lines.erase(lines.begin() + i + 1);
  PutLines(*FExtract, lines);
  Unconfirm();
  FillLines();
  FLines->SetItemIndex(i);
  RefreshStates();
}

void TzpInvoiceCaptureForm::SplitLineClick() {
  const int32_t i = FLines->ItemIndex();
  if (i < 0 || i >= static_cast<int32_t>(FExtract->Lines().size())) return;
  // Used for the two proposals in the dialog only. After PutLines this reference would no longer
  // be valid.
  const TeiExtractedLine& s0 = *FExtract->Lines()[i];
  std::vector<TzpField> fields{TzpField::Text(ZpTr("Bezeichnung der neuen Position"), s0.Description()),
                               TzpField::Text(ZpTr("Menge, die bei der ersten Position bleibt"),
                                              s0.Fields[lkQuantity].Value)};
  if (!ZpAsk(ZpTrFmt("Position %d teilen", {static_cast<int64_t>(i + 1)}), fields)) return;
  std::vector<TeiExtractedLine> lines = CopyLines(*FExtract);
  TeiExtractedLine& s = lines[i];
  std::string kText = Trim(fields[1].Value);
  // Quantities may be typed with a decimal comma: "2,5" is parsed as 2.5.
  std::replace(kText.begin(), kText.end(), ',', '.');
  TeiDecimal k;
  const TeiDecimal q = s.Fields[lkQuantity].IsSet() ? s.Fields[lkQuantity].Decimal() : TeiDecimal();
  // If either number cannot be read, the quantities are left alone and the line is simply doubled
  // with the new description.
  const bool changeQuantities = TeiDecimal::TryParse(kText, k) && !q.IsEmpty();
  // The part kept must leave something for the new line: a negative or zero remainder would
  // make an invalid invoice line.
  if (changeQuantities && (k >= q || k <= TeiDecimal())) {
    // Thrown before a line is changed, so the draft stays as it was and the button's guard shows
    // the text.
    throw Exception(ZpTrFmt("Die Menge der ersten Position muss größer als 0 und kleiner als %s sein.",
                            {s.Fields[lkQuantity].Value}));
  }
  TeiExtractedLine n = s;
  n.Fields[lkDescription] = TeiField::Manual(fields[0].Value);
  if (changeQuantities) {
    // Together the two parts keep the old quantity: from 10 with 4 kept, the new line gets 6.
    s.Fields[lkQuantity] = TeiField::Manual(k.ToString());
    n.Fields[lkQuantity] = TeiField::Manual((q - k).ToString());
    // The old net amount covered the whole quantity. Unset, it is computed again for each part
    // from its own quantity.
    s.Fields[lkNetAmount] = TeiField::Unset();
    n.Fields[lkNetAmount] = TeiField::Unset();
  }
  // Marks the new line with a question mark in the list until it has been edited, because its
  // other values are copies.
  n.Uncertain = true;
  n.Note = ZpTr("geteilt");
  // The insert may move the elements of the vector, so the reference s must not be used after it.
  lines.insert(lines.begin() + i + 1, std::move(n));
  PutLines(*FExtract, lines);
  Unconfirm();
  FillLines();
  RefreshStates();
}

void TzpInvoiceCaptureForm::LineUpClick() {
  const int32_t i = FLines->ItemIndex();
  // The first line cannot go up; the test for i < 1 also covers the case that none is selected.
  if (i < 1 || i >= static_cast<int32_t>(FExtract->Lines().size())) return;
  std::vector<TeiExtractedLine> lines = CopyLines(*FExtract);
  std::swap(lines[i], lines[i - 1]);
  PutLines(*FExtract, lines);
  FillLines();
  // The selection follows the moved line, so repeated clicks carry the same line further.
  FLines->SetItemIndex(i - 1);
}

void TzpInvoiceCaptureForm::LineDownClick() {
  const int32_t i = FLines->ItemIndex();
  if (i < 0 || i + 1 >= static_cast<int32_t>(FExtract->Lines().size())) return;
  std::vector<TeiExtractedLine> lines = CopyLines(*FExtract);
  std::swap(lines[i], lines[i + 1]);
  PutLines(*FExtract, lines);
  FillLines();
  // As with moving up, the line and not the place stays selected.
  FLines->SetItemIndex(i + 1);
}

void TzpInvoiceCaptureForm::PickLineValueClick() {
  const int32_t i = FLines->ItemIndex();
  if (i < 0 || i >= static_cast<int32_t>(FExtract->Lines().size())) {
    FStatus->SetText(ZpTr("Bitte zuerst eine Position in der Liste wählen."));
    return;
  }
  // The line is remembered by index, because the list may lose its selection while the user marks
  // text in the page.
  FPickLine = i;
  FPickingLine = true;
  FPicking = false;
  FView->ClearSelection();
  ShowSource(FExtract->Lines()[i]->Source);
  const int32_t ki = FLineKeyBox->ItemIndex();
  FStatus->SetText(ZpTrFmt("Markieren Sie im PDF den Wert „%s“ für Position %d – er wird beim Loslassen "
                           "übernommen.",
                           {ZpLineCaption(static_cast<TeiLineKey>(ki < 0 ? 0 : ki)), static_cast<int64_t>(i + 1)}));
  FView->SetFocus();
}

void TzpInvoiceCaptureForm::TakeLineSelection(int32_t ALine, TeiLineKey AKey) {
  // Tested again at this point: between the start of the pick and the mark, lines may have been
  // deleted.
  if (ALine < 0 || ALine >= static_cast<int32_t>(FExtract->Lines().size())) return;
  std::string raw;
  TeiFieldSource source;
  if (!SelectionText(raw, source)) return;
  std::string v = OneLine(raw);
  if (IsNumericLineKey(AKey)) {
    std::string t = v;
    // Removes the sign of a marked rate, so "19 %" can be parsed as 19.
    t.erase(std::remove(t.begin(), t.end(), '%'), t.end());
    t = Trim(t);
    TeiDecimal d;
    if (EiParseAmountIn(t, FExtract->DecimalComma, d)) v = d.ToString();
  } else if (AKey == lkUnit) {
    v = EiUnitCode(v);
  }
  TeiExtractedLine& line = *FExtract->Lines()[ALine];
  line.Fields[AKey] = TeiField::Manual(v);
  line.Fields[AKey].Source = source;
  line.Fields[AKey].SourceText = raw;
  // A line entered by hand has no place in the document. The first value picked gives it one, so a
  // click on the line can show it.
  if (!line.Source.HasValue()) line.Source = source;
  FView->ClearSelection();
  FillLines();
  FLines->SetItemIndex(ALine);
  RefreshStates();
}

void TzpInvoiceCaptureForm::NewAllowanceClick() {
  const std::string allowance = ZpTr("Abschlag"), charge = ZpTr("Zuschlag");
  std::vector<TzpField> fields{TzpField::Choice(ZpTr("Art"), {allowance, charge}, allowance),
                               TzpField::Text(ZpTr("Betrag"), ""), TzpField::Text(ZpTr("Grund"), ""),
                               TzpField::Text(ZpTr("USt-%"), "")};
  if (!ZpAsk(ZpTr("Zu-/Abschlag"), fields)) return;
  TeiExtractedAllowance a;
  a.IsCharge = fields[0].Value == charge;
  TeiDecimal amount;
  if (!EiParseAmountIn(Trim(fields[1].Value), true, amount))
    throw Exception(ZpTr("Bitte einen gültigen Betrag angeben."));
  // The sign is carried by IsCharge alone: "-5" entered as an allowance is stored as 5 and is not
  // turned into a charge.
  a.Amount = TeiField::Manual(amount.Abs().ToString());
  a.Reason = fields[2].Value;
  TeiDecimal rate;
  std::string rateText = Trim(fields[3].Value);
  rateText.erase(std::remove(rateText.begin(), rateText.end(), '%'), rateText.end());
  // The rate is optional: left empty or unreadable, it stays unset and the list shows none.
  if (EiParseAmountIn(Trim(rateText), true, rate)) a.VatRate = TeiField::Manual(rate.ToString());
  FExtract->Allowances().push_back(std::move(a));
  Unconfirm();
  FillAllowances();
  RefreshStates();
}

void TzpInvoiceCaptureForm::DeleteAllowanceClick() {
  const int32_t i = FAllowances->ItemIndex();
  auto& list = FExtract->Allowances();
  if (i < 0 || i >= static_cast<int32_t>(list.size())) return;
  list.erase(list.begin() + i);
  Unconfirm();
  FillAllowances();
  RefreshStates();
}

// ---- Tools ----

void TzpInvoiceCaptureForm::AdoptLayout(std::unique_ptr<TeiDocumentLayout> ALayout) {
  // Recognises a new layout and exchanges draft and layout together, because the places in a draft
  // refer to the layout it was read from. If recognition throws, both stay as they were.
  std::string note;
  std::unique_ptr<TeiExtractedInvoice> draft = ZpRecognizeLayout(*ALayout, FFileName, note);
  if (!draft) return;
  FExtract = std::move(draft);
  FLayout = std::move(ALayout);
  FillControls();
  if (!note.empty()) FStatus->SetText(note);
}

void TzpInvoiceCaptureForm::OcrClick() {
  std::vector<std::string> langs = ZpOcrLanguages();
  // The choice needs at least one entry, since the dialog proposes the first.
  if (langs.empty()) langs = {"de"};
  std::vector<TzpField> fields{TzpField::Choice(ZpTr("Sprache"), langs, langs.front())};
  if (!ZpAsk(ZpTr("Text erkennen (OCR)"), fields)) return;
  std::unique_ptr<TeiDocumentLayout> layout;
  ZpBusy(
      ZpTr("Text erkennen (OCR)"), [&] { layout = ZpCaptureOcrLayout(FDoc->Pdf(), fields[0].Value); }, true);
  if (!layout) {
    ZpInfo(ZpTr("Auf diesem Rechner ist keine Texterkennung verfügbar."));
    return;
  }
  AdoptLayout(std::move(layout));
  // Set after the new draft is in place, as they describe that draft: its text came from OCR, and
  // it must not be asked for again.
  FExtract->TextSource = tsOcr;
  FExtract->NeedsOcr = false;
  FStatus->SetText(ZpTrFmt("Texterkennung abgeschlossen: %d Positionen erkannt. Bitte alle Angaben prüfen.",
                           {static_cast<int64_t>(FExtract->Lines().size())}));
  // The issues were built before the two flags above changed, so they have to be built once more.
  // If errors remain, their count replaces the status text just written.
  RefreshStates();
}

namespace {
std::string DraftFilter() { return ZpTr("Rechnungsentwürfe") + " (*.json)|*.json"; }
}  // namespace

std::string TzpInvoiceCaptureForm::DraftFileProposal() const {
  // The last extension is replaced: "beleg.pdf" proposes "beleg.rechnungsentwurf.json".
  return std::filesystem::path(FFileName).replace_extension(".rechnungsentwurf.json").string();
}

void TzpInvoiceCaptureForm::SaveDraftTo(const std::string& APath) {
  FExtract->Modified = NowLocal();
  // Written with a UTF-8 byte order mark, which LoadDraftFrom takes off again.
  const std::string text = "\xEF\xBB\xBF" + FExtract->SaveToString();
  WriteAllBytes(APath, TBytes(text.begin(), text.end()));
  FStatus->SetText(ZpTrFmt("Entwurf gespeichert: %s", {FileNamePart(APath)}));
}

void TzpInvoiceCaptureForm::LoadDraftFrom(const std::string& APath) {
  const TBytes bytes = ReadAllBytes(APath);
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // The mark is optional on reading, so a draft saved by another editor without it loads as well.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  auto draft = std::make_unique<TeiExtractedInvoice>();
  // Read into a separate object first: a damaged file throws here and the draft in the window is
  // kept.
  draft->LoadFromString(text);
  FExtract = std::move(draft);
  FillControls();
  FStatus->SetText(ZpTrFmt("Entwurf geladen: %s", {FileNamePart(APath)}));
}

void TzpInvoiceCaptureForm::SaveDraftClick() {
  std::string path;
  if (ZpSaveFile(ZpTr("Entwurf speichern"), DraftFilter(), FileNamePart(DraftFileProposal()), path))
    SaveDraftTo(path);
}

void TzpInvoiceCaptureForm::LoadDraftClick() {
  std::string path;
  if (ZpOpenFile(ZpTr("Entwurf laden"), DraftFilter(), path)) LoadDraftFrom(path);
}

void TzpInvoiceCaptureForm::SaveTemplateClick() {
  // A template is made from the draft and its layout together, so without a layout there is
  // nothing to store.
  if (!FLayout) return;
  std::string name = FExtract->Get(fkSellerName);
  if (!ZpAskText(ZpTr("Belegvorlage speichern"), ZpTr("Name der Vorlage (meist der Absender)"), name)) return;
  name = Trim(name);
  if (name.empty()) return;
  const std::string stored = ZpSaveTemplate(*FExtract, *FLayout, name);
  FStatus->SetText(ZpTrFmt("Vorlage „%s“ gespeichert. Sie wird bei künftigen Belegen dieses Absenders angewandt.",
                           {stored}));
}

void TzpInvoiceCaptureForm::TemplatesClick() {
  std::unique_ptr<TeiTemplateStore> store = ZpTemplateStore();
  const std::vector<std::unique_ptr<TeiTemplate>> list = store->List();
  if (list.empty()) {
    ZpInfo(ZpTr("Es sind noch keine Belegvorlagen gespeichert. Nach einer Korrektur lässt sich die Erkennung mit "
                "„Vorlage speichern“ merken."));
    return;
  }
  std::vector<std::string> shown;
  for (const auto& t : list)
    shown.push_back(Format("%s (v%d, %s)", {t->Name, static_cast<int64_t>(t->Version),
                                             FormatDateTime("yyyy-mm-dd", t->Modified)}));
  const std::string apply = ZpTr("Auf dieses Dokument anwenden"), remove = ZpTr("Löschen");
  std::vector<TzpField> fields{TzpField::Choice(ZpTr("Vorlage"), shown, shown.front()),
                               TzpField::Choice(ZpTr("Aktion"), {apply, remove}, apply)};
  if (!ZpAsk(ZpTr("Belegvorlagen"), fields)) return;
  // The dialog returns the text of the choice, so the template is found again through it; both
  // lists have the same order, and the index carries over.
  const auto it = std::find(shown.begin(), shown.end(), fields[0].Value);
  if (it == shown.end()) return;
  const TeiTemplate& chosen = *list[it - shown.begin()];
  if (fields[1].Value == remove) {
    if (ZpConfirm(ZpTrFmt("Vorlage „%s“ löschen?", {chosen.Name}))) store->Delete(chosen.Id);
    return;
  }
  if (fields[1].Value != apply || !FLayout) return;
  ZpApplyOwnParty();
  // Applies the template at the user's wish without the fitting test that the automatic search
  // makes. No learners are passed, so the result comes from the template and the built-in
  // recognition.
  std::unique_ptr<TeiExtractedInvoice> draft = EiRecognize(*FLayout, &chosen, nullptr, nullptr, nullptr);
  if (!draft) return;
  draft->SourceFile = FFileName;
  FExtract = std::move(draft);
  FillControls();
  FStatus->SetText(ZpTrFmt("Vorlage „%s“ angewandt.", {chosen.Name}));
}

// Puts together the parts of a report without showing or sending anything. The result tells
// whether the PDF may be attached; the text says the same to the user.
bool TzpInvoiceCaptureForm::ReportParts(std::string& ASubject, std::string& AText, std::string& AContext,
                                        std::string& AAttachName) {
  RefreshStates();
  const std::string name = FileNamePart(FFileName);
  AText = ZpTrFmt("Rechnung „%s“ wird nicht vollständig erkannt.", {name}) + "\n";
  std::string codes;
  for (const TeiIssue& i : FExtract->Issues(Target())) {
    AText += "- " + ZpIssueText(i) + "\n";
    if (!codes.empty()) codes += ' ';
    codes += i.Code;
    // Joins code and detail with a slash and separates the issues by spaces, as in "missing/field
    // format/date".
    if (!i.Detail.empty()) codes += "/" + i.Detail;
  }
  int64_t recognized = 0, unset = 0;
  for (const TeiField& f : FExtract->Fields) {
    // A comparison counts as 0 or 1, so the two sums count the fields by state. Manual fields
    // appear in neither.
    recognized += f.State == fsRecognized;
    unset += f.State == fsUnset;
  }
  AText += "\n" +
           ZpTr("Bitte beschreiben Sie Aufbau und Beschriftungen der Rechnung (Absender, Sprache, Besonderheiten):") +
           "\n";
  AAttachName = name.empty() ? "rechnung.pdf" : name;
  // 10485760 is 10 × 1024 × 1024 bytes; a file of exactly that size is still attached.
  const bool attach = FOriginal.size() <= 10485760;
  if (!attach) {
    AText += "\n" + ZpTr("(Die PDF ist größer als 10 MB und wird nicht angehängt.)") + "\n";
  } else {
    // The invoice names third parties: the sender should know before it leaves the machine.
    AText += "\n" + ZpTr("(Die Rechnung wird als PDF angehängt; sie enthält personenbezogene Daten Dritter. Wer sie "
                         "nicht mitschicken will, entfernt den Haken bei „Datei anhängen“.)") +
             "\n";
  }
  ASubject = ZpTrFmt("Erkennung verbessern: %s", {name});
  // The list alternates between names and values, so additions have to come in pairs. The codes
  // are cut at 400 characters to keep the context short on invoices with many issues.
  AContext = ZpFeedbackContext({"feature", "invoice.frompdf", "pages", std::to_string(FDoc->Pdf()->PageCount()),
                                "text_layer", FLayout && FLayout->HasText() ? "yes" : "no", "fields_recognized",
                                std::to_string(recognized), "fields_unset", std::to_string(unset), "lines",
                                std::to_string(FExtract->Lines().size()), "issues", codes.substr(0, 400), "template",
                                FExtract->TemplateId});
  return attach;
}

void TzpInvoiceCaptureForm::ReportClick() {
  std::string subject, text, context, attachName;
  const bool attach = ReportParts(subject, text, context, attachName);
  // If the file is too large, name and bytes are both passed empty, so the dialog has no
  // attachment to offer.
  ZpShowFeedbackDialog(fbBug, subject, text, context, true, attach ? attachName : std::string(),
                       attach ? FOriginal : TBytes());
}

// ---- Target, check, export, closing ----

void TzpInvoiceCaptureForm::TargetChange() {
  // The choice is stored at once. The issues are rebuilt afterwards because each target has its
  // own mandatory fields.
  ZpSetCaptureTarget(Target());
  RefreshStates();
}

void TzpInvoiceCaptureForm::ConfirmChange() {
  // The program sets this box too, in FillControls, Unconfirm and TestConfirm; only a change by
  // the user may alter the draft here.
  if (FFilling) return;
  FExtract->Confirmed = FConfirm->IsChecked();
}

void TzpInvoiceCaptureForm::CheckClick() {
  RefreshStates();
  // The business rules are not run on a draft with errors, where missing data would cause a flood
  // of further messages.
  if (FExtract->HasErrors(Target())) {
    ZpShowText(ZpTr("Prüfung"), ZpTr("Es gibt noch Fehler (siehe Hinweise). Die Geschäftsregeln der EN 16931 werden "
                                     "erst geprüft, wenn alle Pflichtangaben vorhanden sind."));
    return;
  }
  int32_t errors = 0;
  ZpShowText(ZpTr("Prüfung") + " – " + ZpTargetName(Target()),
             ZpCaptureValidationReport(*FExtract, Target(), errors));
}

// Works from the cheapest test to the write: draft errors, business rules, confirmation, export,
// file. Each refusal returns before something is written, and the window stays open.
void TzpInvoiceCaptureForm::ExportClick() {
  RefreshStates();
  if (FExtract->HasErrors(Target())) {
    ZpShowText(ZpTr("E-Rechnung erzeugen"),
               ZpTr("Es gibt noch Fehler (rot umrandete Felder und Hinweise). Bitte zuerst beheben."));
    return;
  }
  // The writer's rules are checked before anything is asked or written: a refused invoice names
  // the fields to complete and puts the cursor into the first.
  int32_t ruleErrors = 0;
  std::string report;
  try {
    report = ZpCaptureValidationReport(*FExtract, Target(), ruleErrors);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    ZpError(e.what());
    return;
  }
  if (ruleErrors > 0) {
    RefuseByRules(report);
    return;
  }
  if (!FExtract->Confirmed) {
    if (!ZpConfirm(ZpTr("Alle Angaben mit dem Dokument verglichen? Die E-Rechnung wird jetzt mit diesen Daten "
                        "erzeugt.")))
      return;
    // Sets the box and the draft together, so the confirmation gate in ZpExportCapturedInvoice
    // lets the invoice pass.
    TestConfirm(true);
  }
  TzpCaptureResult r;
  try {
    r = ZpExportCapturedInvoice(*FExtract, Target(), FOriginal, FPassword);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    // The writer's refusal (a rule, the PDF/A-3 check) is the user's to read, not a crash.
    ZpError(e.what());
    return;
  }
  // The name depends on the extension of the result, so it can be formed only after the export.
  const std::string path = ZpCaptureOutputName(FFileName, FExtract->Get(fkNumber), r.Ext);
  // If writing fails, the exception leaves this method: nothing is learned from the invoice, and
  // the window stays open for another try.
  WriteAllBytes(path, r.Bytes);
  FLastExport = path;
  std::string status = ZpTrFmt("Gespeichert: %s", {FileNamePart(path)});
  // Comes after the file is written and before learning, which uses the places of the values. A
  // value typed by hand may have none until it is looked up in the layout.
  EiLocateFieldSources(FLayout.get(), FExtract.get());
  ZpLearnFromExtraction(FLayout.get(), FExtract.get());
  ZpLearnShareAfterExport();
  // An empty result alone is not a failure, as there may have been no name to store under. A
  // message is added only if an error text is there as well.
  if (ZpAutoTemplate(FExtract.get(), FLayout.get()).empty() && !ZpTemplateLastError().empty())
    status += " – " + ZpTrFmt("Vorlage nicht angelegt: %s", {ZpTemplateLastError()});
  FStatus->SetText(status);
  if (r.VisualReplaced)
    ZpInfo(ZpTr("Hinweis: Das Original-PDF ließ sich nicht als PDF/A-3 übernehmen. Die sichtbare Rechnung wurde aus "
                "den bestätigten Daten neu erzeugt.") +
           "\n\n" + r.Report);
  if (FOpen) FOpen(path, r.Bytes);
  // Ends a modal window. One shown without ShowModal is still visible and is closed by the next
  // line.
  SetModalResult(mrOk);
  if (Visible()) Close();
}

std::vector<TeiFieldKey> TzpInvoiceCaptureForm::RuleFields(const std::string& AReport) const {
  // Keeps the order of discovery without repeats: the first entry is the field that RefuseByRules
  // puts the cursor into.
  std::vector<TeiFieldKey> out;
  // The terms on the report's error lines first, then the fields whose issues name a reported rule.
  size_t start = 0;
  while (start < AReport.size()) {
    size_t end = AReport.find('\n', start);
    if (end == std::string::npos) end = AReport.size();
    const std::string line = AReport.substr(start, end - start);
    start = end + 1;
    // Lines without the word "Fehler" are passed over, so a warning does not send the user to a
    // field that does not block the export.
    if (line.find("Fehler") == std::string::npos) continue;
    for (size_t at = line.find("BT-"); at != std::string::npos; at = line.find("BT-", at + 3)) {
      int32_t term = 0;
      // Reads the digits behind the prefix: "BT-41" gives 41, the seller's contact. A prefix
      // without digits or a term without a field in this window is skipped.
      size_t i = at + 3;
      while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) term = term * 10 + (line[i++] - '0');
      TeiFieldKey key;
      if (i > at + 3 && FieldOfTerm(term, key) && std::find(out.begin(), out.end(), key) == out.end())
        out.push_back(key);
    }
  }
  // A rule may name no term in the report. The issues then serve as a bridge: if an issue's text
  // cites a rule that the report names, its field is added.
  for (const TeiIssue& issue : FExtract->Issues(Target())) {
    if (!issue.HasField || std::find(out.begin(), out.end(), issue.Field) != out.end()) continue;
    for (const std::string& rule : RuleIdsIn(issue.Text))
      if (ReportNamesRule(AReport, rule)) {
        out.push_back(issue.Field);
        // One matching rule is enough; going on would add the same field again.
        break;
      }
  }
  return out;
}

void TzpInvoiceCaptureForm::RefuseByRules(const std::string& AReport) {
  const std::vector<TeiFieldKey> fields = RuleFields(AReport);
  std::string text = ZpTr("Die Rechnung verstößt gegen Geschäftsregeln der EN 16931:") + "\n" + AReport;
  if (!fields.empty()) {
    std::string names;
    for (TeiFieldKey k : fields) {
      names += "– " + ZpFieldCaption(k) + "\n";
      // These marks are painted here directly, as a refresh would rebuild the set without them.
      // They go with the next RefreshStates.
      FReview.Include(k);
      if (FFrames[k]) {
        FFrames[k]->Stroke.Kind = bkSolid;
        FFrames[k]->Repaint();
      }
    }
    text += "\n\n" + ZpTr("Der Export ist gesperrt, bis diese Punkte behoben sind:") + "\n" + names;
  }
  // The message is shown before the focus is set, since a window opening afterwards would take the
  // focus away from the field.
  ZpError(text);
  if (!fields.empty()) {
    const TeiFieldKey k = fields.front();
    if (k == fkDocumentType && FTypeBox)
      FTypeBox->SetFocus();
    else if (FEdits[k])
      FEdits[k]->SetFocus();
    // Set by hand as well, so "Auswahl übernehmen" fills this field even if the focus was there
    // already.
    FFocusKey = k;
    FHasFocusKey = true;
  }
}

void TzpInvoiceCaptureForm::FormClose() {
  // A maximised or minimised window keeps the values stored earlier; its present size would
  // otherwise come back as the normal one.
  if (FmxWindowState(*this) != TWindowState::wsNormal) return;
  TzpSettings& s = ZpSettings();
  s.SetInt("erfassen.breite", Width());
  s.SetInt("erfassen.hoehe", Height());
  s.SetInt("erfassen.links", Left());
  s.SetInt("erfassen.oben", Top());
}

// ---- Test hooks ----

void TzpInvoiceCaptureForm::TestSetField(TeiFieldKey AKey, const std::string& AValue) {
  if (FEdits[AKey]) {
    FEdits[AKey]->SetText(AValue);
    // Called directly so that the test does not depend on the box raising its event. If it did,
    // the second run finds the value unchanged and returns.
    FieldChange(AKey);
    return;
  }
  // The document type has no edit, so the value goes straight into the draft and the controls are
  // filled from there.
  FExtract->SetManual(AKey, AValue);
  FillControls();
}

int32_t TzpInvoiceCaptureForm::TestIssueCount(bool AErrorsOnly) {
  int32_t n = 0;
  for (const TeiIssue& i : FExtract->Issues(Target()))
    if (!AErrorsOnly || i.Severity == isError) ++n;
  return n;
}

std::string TzpInvoiceCaptureForm::TestExport(TeiTarget ATarget, const std::string& AFileName) {
  // Goes through the same gates as the button: a draft with errors or without confirmation raises
  // here as well.
  const TzpCaptureResult r = ZpExportCapturedInvoice(*FExtract, ATarget, FOriginal, FPassword);
  WriteAllBytes(AFileName, r.Bytes);
  FLastExport = AFileName;
  return r.Report;
}

std::string TzpInvoiceCaptureForm::TestStateText(TeiFieldKey AKey) {
  return FStates[AKey] ? FStates[AKey]->Text() : std::string();
}

void TzpInvoiceCaptureForm::TestConfirm(bool AValue) {
  // Used by ExportClick too. The flag silences ConfirmChange, and the draft is set directly below,
  // so both agree in either case.
  FFilling = true;
  FConfirm->SetIsChecked(AValue);
  FFilling = false;
  FExtract->Confirmed = AValue;
}

// ---- Line edit dialog ----

TzpLineEditForm::TzpLineEditForm(TzpDocument* ADoc, TeiExtractedInvoice* AExtract, TeiExtractedLine* ALine,
                                 const std::string& ATitle)
    : TForm(nullptr), FDoc(ADoc), FExtract(AExtract), FLine(ALine) {
  Application().Initialize();
  BuildControls(ATitle);
  // The dialog works on copies of the places and texts. The line itself stays unchanged until
  // Apply, which makes cancelling free of side effects.
  for (int k = 0; k < kEiLineKeyCount; ++k) {
    FSources[k] = FLine->Fields[k].Source;
    FSourceTexts[k] = FLine->Fields[k].SourceText;
    if (FEdits[k]) FEdits[k]->SetText(FLine->Fields[k].Value);
  }
  const std::string choice = ZpUnitChoiceOfCode(FLine->Fields[lkUnit].Value);
  SelectUnit(choice);
  // A line without a unit starts with the first choice, and OK then stores it as the user's
  // answer.
  if (FUnitBox->ItemIndex() < 0 && !FUnits.empty()) FUnitBox->SetItemIndex(0);
  ZpThemeAufObjektAnwenden(this);
  ShowLineSource();
}

// The document belongs to the window that opened this dialog. Detaching ends the view's use of it
// before the controls go.
TzpLineEditForm::~TzpLineEditForm() {
  if (FView) FView->SetDocument(nullptr);
}

void TzpLineEditForm::SelectUnit(const std::string& AChoice) {
  if (AChoice.empty()) return;
  auto it = std::find(FUnits.begin(), FUnits.end(), AChoice);
  if (it == FUnits.end()) {
    FUnits.push_back(AChoice);
    FUnitBox->SetItems(FUnits);
    // Appending may move the vector's elements and invalidate the iterator, so it is set anew to
    // the last entry.
    it = FUnits.end() - 1;
  }
  FUnitBox->SetItemIndex(static_cast<int32_t>(it - FUnits.begin()));
}

void TzpLineEditForm::BuildControls(const std::string& ATitle) {
  SetCaption(ATitle);
  BorderStyle = TFmxFormBorderStyle::Sizeable;
  Position = TFormPosition::MainFormCenter;
  SetClientWidth(1100);
  SetClientHeight(560);
  FmxSetMinimumClientSize(*this, 800, 420);
  auto* left = new TLayout(this);
  left->SetParent(this);
  left->SetAlign(TAlignLayout::Left);
  left->SetWidth(440);
  left->SetPadding({12, 8, 8, 8});
  auto* buttons = new TLayout(left);
  buttons->SetParent(left);
  buttons->SetAlign(TAlignLayout::Bottom);
  buttons->SetHeight(36);
  // Made before the OK button, and therefore the rightmost of the two, as right-aligned controls
  // line up from the edge.
  auto* cancel = new TButton(buttons);
  cancel->SetParent(buttons);
  cancel->SetAlign(TAlignLayout::Right);
  cancel->SetWidth(100);
  cancel->SetMargins({8, 0, 0, 0});
  cancel->SetText(ZpTr("Abbrechen"));
  // Escape presses this button and Enter the one marked as Default.
  cancel->Cancel = true;
  cancel->OnClick = [this](TControl*) { SetModalResult(mrCancel); };
  auto* ok = new TButton(buttons);
  ok->SetParent(buttons);
  ok->SetAlign(TAlignLayout::Right);
  ok->SetWidth(100);
  ok->SetText(ZpTr("OK"));
  ok->Default = true;
  ok->OnClick = [this](TControl*) { SetModalResult(mrOk); };
  FStatus = new TLabel(left);
  FStatus->SetParent(left);
  FStatus->SetAlign(TAlignLayout::Bottom);
  FStatus->SetHeight(40);
  FStatus->SetText(
      ZpTr("„PDF“: den Wert rechts im Ausschnitt mit der Maus markieren, er wird beim Loslassen übernommen."));
  // Has to be filled before the loop, which hands the list to the unit box.
  FUnits = ZpUnitChoices();
  for (int k = lkDescription; k <= lkNetAmount; ++k) {
    const auto key = static_cast<TeiLineKey>(k);
    auto* row = new TLayout(left);
    row->SetParent(left);
    row->SetAlign(TAlignLayout::Top);
    row->SetHeight(32);
    auto* cap = new TLabel(row);
    cap->SetParent(row);
    cap->SetAlign(TAlignLayout::Left);
    cap->SetWidth(150);
    std::string caption = ZpLineCaption(key);
    if (key == lkNetAmount) caption += " (" + ZpTr("leer = berechnen") + ")";
    cap->SetText(caption);
    auto* pdf = new TButton(row);
    pdf->SetParent(row);
    pdf->SetAlign(TAlignLayout::Right);
    pdf->SetWidth(46);
    pdf->SetMargins({4, 3, 0, 3});
    pdf->SetText(ZpTr("PDF"));
    pdf->Tag = key;
    pdf->OnClick = [this, key](TControl*) { PickClick(key); };
    // The unit is chosen from a list, so its entry in FEdits stays null; the loops over the
    // columns test for that.
    if (key == lkUnit) {
      FUnitBox = new TComboBox(row);
  FUnitBox->WheelNeedsFocus = true;
      FUnitBox->SetParent(row);
      FUnitBox->SetAlign(TAlignLayout::Client);
      FUnitBox->SetMargins({0, 3, 0, 3});
      FUnitBox->SetItems(FUnits);
    } else {
      auto* e = new TEdit(row);
      e->SetParent(row);
      e->SetAlign(TAlignLayout::Client);
      e->SetMargins({0, 3, 0, 3});
      e->SetCanFocus(true);
      e->Tag = key;
      FEdits[key] = e;
    }
  }
  auto* right = new TLayout(this);
  right->SetParent(this);
  right->SetAlign(TAlignLayout::Client);
  right->SetPadding({0, 8, 12, 8});
  FView = new TzpPageView(right);
  FView->SetParent(right);
  FView->SetAlign(TAlignLayout::Client);
  FView->ApplyTheme(ZpPalette());
  FView->SetDocument(FDoc);
  FView->SetZoomMode(zmFitWidth);
  FView->SetCtrlPans(true);
  FView->OnSelectionChange = [this](TzpPageView*) { ViewSelectionChange(); };
}

void TzpLineEditForm::ShowLineSource() {
  // The line's own place is preferred. Without one, the first column that has a page stands in, so
  // the dialog still opens near the item.
  TeiFieldSource place = FLine->Source;
  if (!place.HasValue())
    for (const TeiFieldSource& s : FSources)
      if (s.Page >= 0) {
        place = s;
        break;
      }
  // Without a usable place the view stays where it is; the page test covers drafts made from a
  // longer document.
  if (!place.HasValue() || !FDoc || place.Page >= FDoc->Pdf()->PageCount()) return;
  const TpdfQuad quad = ZpQuadOf(FDoc->Pdf(), place);
  FView->GoToPage(place.Page, place.R.Top + 40);
  FView->ShowHit(place.Page, {quad});
}

void TzpLineEditForm::PickClick(TeiLineKey AKey) {
  FPickKey = AKey;
  FPicking = true;
  // Removes an older mark, so that the next one is known to belong to this column.
  FView->ClearSelection();
  FStatus->SetText(ZpTrFmt("Markieren Sie im Ausschnitt den Wert für „%s“.", {ZpLineCaption(AKey)}));
  FView->SetFocus();
}

void TzpLineEditForm::ViewSelectionChange() {
  if (!FPicking || !FView->HasSelection()) return;
  // Reset at once, because clearing the selection further down raises this event again. A mark
  // without text thus ends the pick too, and leaves the column as it was.
  FPicking = false;
  const std::string raw = FView->SelectedText();
  const std::string text = OneLine(raw);
  const std::vector<TpdfRect> lines = FView->SelectionLines();
  if (text.empty() || lines.empty()) return;
  TpdfRect r = lines.front();
  for (const TpdfRect& l : lines) r = r.Union(l);
  const TeiLineKey k = FPickKey;
  FSources[k] = ZpSourceOf(FDoc->Pdf(), FView->SelectionPage(), r);
  FSourceTexts[k] = raw;
  // Tells Apply to store the column even if the text is the same as before, since its place in the
  // document is new.
  FPicked[k] = true;
  std::string v = text;
  if (IsNumericLineKey(k)) {
    std::string t = v;
    t.erase(std::remove(t.begin(), t.end(), '%'), t.end());
    TeiDecimal d;
    // Marked text is read in the notation of the document, while Apply reads typed text with a
    // decimal comma. By then the value is already in plain form and parses directly.
    if (EiParseAmountIn(Trim(t), FExtract->DecimalComma, d)) v = d.ToString();
  }
  if (k == lkUnit) {
    std::string choice = ZpUnitChoiceOfCode(EiUnitCode(v));
    // A text that leads to no known unit is offered as it was marked, so the user sees it and can
    // choose another.
    if (choice.empty()) choice = v;
    SelectUnit(choice);
  } else if (FEdits[k]) {
    FEdits[k]->SetText(v);
  }
  FView->ClearSelection();
  FStatus->SetText(ZpTrFmt("%s aus dem PDF übernommen.", {ZpLineCaption(k)}));
}

// Writes the dialog's values into the line, column by column. Untouched values keep their state
// and confidence; changed or picked ones become manual.
void TzpLineEditForm::Apply() {
  for (int i = lkPosition; i <= lkNetAmount; ++i) {
    const auto k = static_cast<TeiLineKey>(i);
    std::string v;
    if (k == lkUnit) {
      const int32_t sel = FUnitBox->ItemIndex();
      // Without a valid selection the unit of the line is left alone.
      if (sel < 0 || sel >= static_cast<int32_t>(FUnitBox->Items().size())) continue;
      v = ZpUnitCodeOfChoice(FUnitBox->Items()[sel]);
      if (v.empty() && sel > 0) v = FUnitBox->Items()[sel];
    } else if (!FEdits[k]) {
      continue;
    } else {
      v = Trim(FEdits[k]->Text());
    }
    TeiField& f = FLine->Fields[k];
    // An unset column that stayed empty is skipped, so it does not become a manual empty value; a
    // net amount left blank is then computed.
    if (v.empty() && !f.IsSet() && !FPicked[k]) continue;
    if (IsNumericLineKey(k) && !v.empty()) {
      TeiDecimal d;
      // Typed in the window's notation (decimal comma), as the line list shows the amounts.
      if (!TeiDecimal::TryParse(v, d) && EiParseAmountIn(v, true, d)) v = d.ToString();
    }
    // A shown unit counts as confirmed by "OK": the user saw it and left it.
    if (v == f.Value && f.IsSet() && !FPicked[k]) continue;
    f.Value = v;
    f.State = fsManual;
    f.Confidence = 100;
    f.Rule = "manual";
    // Only a picked value brings a place with it. A typed one keeps the source the field had, so
    // it can still be shown in the page.
    if (FPicked[k]) {
      f.Source = FSources[k];
      f.SourceText = FSourceTexts[k];
      // Gives a line without a place the first one picked, as TakeLineSelection does in the main
      // window.
      if (!FLine->Source.HasValue()) FLine->Source = FSources[k];
    }
  }
}

TzpInvoiceCaptureForm* ZpShowInvoiceCapture(TzpDocument* ADoc, const TBytes& AOriginal, const std::string& APassword,
                                            TzpOpenProc AOpen, bool AModal) {
  // Held by a unique_ptr until it is shown, so an exception on the way frees the form. Without a
  // document the file name is empty.
  auto form = std::make_unique<TzpInvoiceCaptureForm>(ADoc, AOriginal, APassword, ADoc ? ADoc->FileName() : "",
                                                      std::move(AOpen));
  // Owned by the main window: it opens over it and takes the keyboard.
  form->SetOwnerForm(Application().MainForm(), true);
  if (AModal) {
    // Returns after the window was closed. The form is then freed on leaving this function, so
    // there is nothing to hand back.
    form->ShowModal();
    return nullptr;
  }
  form->Show();
  form->Activate();
  // The window is still open, so it must outlive this function: the pointer is released and no
  // longer freed here.
  return form.release();
}
