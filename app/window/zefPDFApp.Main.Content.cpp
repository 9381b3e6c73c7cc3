// The edit and field tools of the page view: changing a block of existing page content at the
// pointed place, and a new form field in the dragged rectangle.
#include <algorithm>
#include <cmath>
#include <memory>

#include "app/document/zefPDFApp.Commands.h"
#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.PageView.h"
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/window/zefPDFApp.Main.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/forms/zefPdf.FormDesign.h"
#include "platform/rtl/zefRtl.SysUtils.h"

namespace {

// Exact, case-sensitive search from the front, so a caption listed twice yields its first
// position. The dialogs hand a choice back as its caption; this turns it into the index that the
// code below switches and casts on. -1 means the value is not in the list, and callers decide what
// that stands for.
int32_t IndexOf(const std::vector<std::string>& AChoices, const std::string& AValue) {
  for (size_t i = 0; i < AChoices.size(); ++i)
    if (AChoices[i] == AValue) return static_cast<int32_t>(i);
  return -1;
}

// Parts between ";", trimmed, empty ones dropped.
std::vector<std::string> SemicolonList(const std::string& AText) {
  std::vector<std::string> out;
  size_t start = 0;
  // The bound is inclusive so that the part after a trailing ";" is still visited. For "A;B;"
  // start runs 0, 2, 4: at 4, which equals the size, substr yields an empty part that is dropped,
  // and the missing separator ends the loop.
  while (start <= AText.size()) {
    const size_t end = AText.find(';', start);
    const std::string part = Trim(AText.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (!part.empty()) out.push_back(part);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

}  // namespace

// One gesture covers three cases, tested in this order: a drag moves the block whatever its kind,
// a click on text edits it, a click on anything else offers the object actions. With a view the
// text is edited in place; without one a dialog asks for it.
void TzpMainForm::EditContentAt(TzpDocument& ADoc, TzpPageView* AView, const TzpToolGesture& AGesture) {
  zef::app::detail::TzpPageBlocks blocks(ADoc, AGesture.PageIndex);
  const zef::app::detail::TzpBlockInfo block = blocks.At(AGesture.FromPt);
  const int32_t i = block.Index;
  // A negative index means there is no block under the starting point. The message appears only
  // when no view was passed; with a view the click simply does nothing.
  if (i < 0) {
    if (!AView) ZpInfo(ZpTr("An dieser Stelle ist kein bearbeitbarer Inhalt."));
    return;
  }
  const TpdfRect& b = block.Box;
  const double dx = AGesture.ToPt.X - AGesture.FromPt.X, dy = AGesture.ToPt.Y - AGesture.FromPt.Y;
  // The sum of both distances separates a click from a drag. An offset of 2 and -1 gives 3 and
  // still counts as a click, 2 and -1.5 gives 3.5 and moves the block. The test has to come before
  // the text cases, or dragging a text block would open its editor.
  if (std::fabs(dx) + std::fabs(dy) > 3) {
    blocks.Move(i, TpdfRect::Create(b.Left + dx, b.Bottom + dy, b.Right + dx, b.Top + dy));
    return;
  }
  if (block.IsText && AView) {
    AView->BeginTextEdit(AGesture.PageIndex, b, AGesture.FromPt, block.Text, block.Family,
                         static_cast<float>(block.FontSize), block.Color, block.Bold, block.Italic);
    return;
  }
  if (block.IsText) {
    const std::vector<std::string> sizes = {"6",  "7",  "8",  "9",  "10", "11", "12", "14",
                                            "16", "18", "20", "24", "28", "32", "36", "48"};
    const std::vector<std::string> aligns = {ZpTr("Links"), ZpTr("Zentriert"), ZpTr("Rechts"), ZpTr("Blocksatz")};
    // The answers are read back by position: row 0 is the text, row 1 the size, row 2 the
    // alignment. A row inserted here shifts the indexes used after the question.
    std::vector<TzpField> rows = {TzpField::Memo(ZpTr("Text"), block.Text),
                                  TzpField::Choice(ZpTr("Schriftgröße"), sizes, FormatFloat("0.#", block.FontSize)),
                                  TzpField::Choice(ZpTr("Ausrichtung"), aligns, aligns[0])};
    if (!ZpAsk(ZpTr("Text bearbeiten"), rows)) return;
    // The alignment is passed as its position in aligns, so "Rechts" becomes 2. A value that is
    // not in the list gives -1, which max turns into 0, left aligned.
    blocks.ReplaceText(i, rows[0].Value, ZpTypedDecimal(rows[1].Value, block.FontSize),
                       std::max(0, IndexOf(aligns, rows[2].Value)));
    return;
  }
  // The order of these captions fixes the case numbers of the switch below; a new action has to be
  // added in both places.
  const std::vector<std::string> actions = {ZpTr("Bild ersetzen …"), ZpTr("Um 90° drehen"), ZpTr("Größe ändern …"),
                                            ZpTr("Löschen")};
  std::vector<TzpField> rows = {TzpField::Choice(ZpTr("Aktion"), actions, actions[0])};
  if (!ZpAsk(ZpTr("Objekt bearbeiten"), rows)) return;
  // Unlike the alignment above, an unlisted answer is not mapped to the first entry: -1 falls into
  // default, so no image is replaced or deleted by accident.
  switch (IndexOf(actions, rows[0].Value)) {
    case 0: {
      std::string file;
      if (ZpOpenFile(ZpTr("Bild einfügen"), ZpFilterImage(), file, false)) blocks.ReplaceImage(i, ReadAllBytes(file));
      break;
    }
    case 1:
      blocks.Rotate(i);
      break;
    case 2: {
      const std::vector<std::string> percents = {"25", "50", "75", "90", "110", "125", "150", "200", "300"};
      std::vector<TzpField> size = {TzpField::Choice(ZpTr("Größe in Prozent"), percents, "125")};
      if (!ZpAsk(ZpTr("Größe ändern"), size)) return;
      // Scaling keeps the top left corner in place and moves the right and bottom edges. With
      // "150" f is 1.5, and a box from 100 to 200 across and 600 to 700 up becomes 100 to 250 and
      // 550 to 700.
      const double f = ZpTypedDecimal(size[0].Value, 100) / 100;
      blocks.Move(i, TpdfRect::Create(b.Left, b.Top - (b.Top - b.Bottom) * f, b.Left + (b.Right - b.Left) * f, b.Top));
      break;
    }
    case 3:
      blocks.Delete(i);
      break;
    default:
      break;
  }
}

void TzpMainForm::TextEdited(TzpPageView* AView, int32_t APage, const TpdfPoint& AAt, const std::string& AText,
                             float ASize, int32_t AAlign) {
  Guarded([&] {
    // The view's own document: an edit committed while its tab closes may belong to another.
    TzpDocument* doc = AView && AView->Document() ? AView->Document() : CurrentDocument();
    // The page index was taken when editing began, and the document may since have been closed or
    // lost pages, so it is checked again before the blocks are read. These returns only leave the
    // lambda and drop the edit without a message.
    if (!doc || !doc->Pdf() || APage < 0 || APage >= doc->Pdf()->PageCount()) return;
    zef::app::detail::TzpPageBlocks blocks(*doc, APage);
    // The block is looked up afresh by its point instead of by a remembered index, since the page
    // content may have changed while the text was being typed. If the point now hits nothing or an
    // object that is not text, the edit is dropped.
    const zef::app::detail::TzpBlockInfo block = blocks.At(AAt);
    if (block.Index < 0 || !block.IsText) return;
    blocks.ReplaceText(block.Index, AText, ASize, AAlign);
  });
}

// Asks for all properties in one dialog, turns the answers into a field description and hands that
// to ZpAddFormField. Nothing in the document is touched before that last call, so cancelling
// leaves it as it was.
void TzpMainForm::AddFieldAt(TzpDocument& ADoc, int32_t APageIndex, const TpdfRect& ARect) {
  // The positions in this list carry meaning: they index kTypes and are tested as k below, 1 for
  // multiline, 6 for reset and 7 for print. Reordering the captions means changing those places
  // too.
  const std::vector<std::string> kinds = {ZpTr("Textfeld"),        ZpTr("Mehrzeiliges Textfeld"),
                                          ZpTr("Kontrollkästchen"), ZpTr("Optionsfeld"),
                                          ZpTr("Kombinationsfeld"), ZpTr("Listenfeld"),
                                          ZpTr("Schaltfläche Zurücksetzen"), ZpTr("Schaltfläche Drucken")};
  const std::vector<std::string> formats = {ZpTr("Ohne"), ZpTr("Zahl (2 Nachkommastellen)"), ZpTr("Ganzzahl"),
                                            ZpTr("Betrag in Euro")};
  const std::vector<std::string> calcs = {ZpTr("Keine"),        ZpTr("Summe"),   ZpTr("Produkt"),
                                          ZpTr("Durchschnitt"), ZpTr("Minimum"), ZpTr("Maximum")};
  // Only the proposed name uses the count: with three fields present it is "Feld4". The user may
  // overwrite it.
  const int32_t count = static_cast<int32_t>(ZpFormFieldNames(ADoc).size());
  std::vector<TzpField> rows = {
      TzpField::Choice(ZpTr("Art"), kinds, kinds[0]),
      TzpField::Text(ZpTr("Feldname"), ZpTrFmt("Feld%d", {count + 1})),
      TzpField::Text(ZpTr("Optionen bzw. Wert beim Ankreuzen (mit ; getrennt)"), ""),
      TzpField::Text(ZpTr("Vorgabewert"), ""),
      TzpField::Text(ZpTr("QuickInfo"), ""),
      TzpField::Choice(ZpTr("Pflichtfeld"), ZpYesNoChoices(), ZpTr("Nein")),
      TzpField::Choice(ZpTr("Zahlenformat"), formats, formats[0]),
      TzpField::Choice(ZpTr("Berechnung"), calcs, calcs[0]),
      TzpField::Text(ZpTr("Felder der Berechnung (mit ; getrennt)"), "")};
  if (!ZpAsk(ZpTr("Feld hinzufügen"), rows)) return;
  // Runs parallel to kinds. Entries 0 and 1 are both text fields, told apart by Multiline; entries
  // 6 and 7 are both push buttons, told apart by their Button value.
  static const TpdfFieldType kTypes[] = {ftText,  ftText, ftCheckBox,   ftRadio,
                                         ftCombo, ftList, ftPushButton, ftPushButton};
  const int32_t k = std::max(0, IndexOf(kinds, rows[0].Value));
  TpdfNewField f = TpdfNewField::Create(kTypes[k], Trim(rows[1].Value), APageIndex, ARect);
  f.Multiline = k == 1;
  // The comma joins both assignments into one statement, so the condition governs the caption as
  // well as the button action.
  if (k == 6) f.Button = fbReset, f.Caption = ZpTr("Zurücksetzen");
  if (k == 7) f.Button = fbPrint, f.Caption = ZpTr("Drucken");
  // The third row serves two purposes. For a combo or list field it is split, so "Rot; ;Blau"
  // gives the two options Rot and Blau; for a check box or radio button the whole trimmed text
  // becomes the export value, and a blank one keeps what Create has set.
  if (f.FieldType == ftCombo || f.FieldType == ftList) f.Options = SemicolonList(rows[2].Value);
  if ((f.FieldType == ftCheckBox || f.FieldType == ftRadio) && !Trim(rows[2].Value).empty())
    f.ExportValue = Trim(rows[2].Value);
  f.Value = rows[3].Value;
  f.Tooltip = rows[4].Value;
  f.Required = ZpIsYes(rows[5].Value);
  // The cases follow the order of formats. "Ohne" and an unlisted value both leave Decimals and
  // Currency as Create set them.
  switch (IndexOf(formats, rows[6].Value)) {
    case 1: f.Decimals = 2; break;
    case 2: f.Decimals = 0; break;
    case 3: f.Decimals = 2, f.Currency = "€"; break;
    default: break;
  }
  // The index is cast straight to the enumeration, so calcs has to list the calculations in the
  // order of TpdfFieldCalc. An unlisted value becomes 0.
  f.Calc = static_cast<TpdfFieldCalc>(std::max(0, IndexOf(calcs, rows[7].Value)));
  f.CalcFields = SemicolonList(rows[8].Value);
  // A negative count stands for no chosen number format. A calculated field then gets two
  // decimals, while "Ganzzahl" with "Summe" keeps its 0.
  if (f.Calc != fcNone && f.Decimals < 0) f.Decimals = 2;
  ZpAddFormField(ADoc, f);
}
