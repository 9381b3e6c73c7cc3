// The commands of the document as a whole: properties, redacting, flattening, scanning, text
// recognition, export, optimising, comparing ("doc."), media, attachments, the structure tags and
// the batch actions.
#include <algorithm>

#include "app/document/zefPDFApp.Commands.h"
#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.PageView.h"
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Media.h"
#include "app/window/zefPDFApp.CommandTable.h"
#include "app/window/zefPDFApp.Main.h"
#include "app/window/zefPDFApp.PanelCommands.h"
#include "app/window/zefPDFApp.Panels.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/tools/zefPdf.Redact.h"
#include "pdf/write/zefPdf.Media.h"
#include "pdf/write/zefPdf.StructTree.h"
#include "platform/rtl/zefRtl.SysUtils.h"

namespace {
// The structure types the tag dialog offers.
const std::vector<std::string>& StructureTypes() {
  // Built on first use and kept for the rest of the run, so the returned reference stays valid.
  // The order is the one the dialog shows.
  static const std::vector<std::string> types = {
      "P",     "H1",    "H2",    "H3",     "H4",      "H5",      "H6",   "L",         "LI",
      "Lbl",   "LBody", "Table", "THead",  "TBody",   "TFoot",   "TR",   "TH",        "TD",
      "Figure", "Formula", "Caption", "Link", "Note", "Reference", "Quote", "BlockQuote", "Span",
      "Code",  "TOC",   "TOCI",  "Sect",   "Div",     "Art",     "Document"};
  return types;
}
}  // namespace

// Enters the document-wide commands. The handlers fetch the document when a command runs, not when
// it is registered, so they work on the one that is current at that moment.
void TzpMainCommands::Document(TzpCommandTable& T) {
  using P = const TzpCommandParts&;
  T.Add("doc.metadata:", "Dokumenteigenschaften",
        [](TzpMainForm& F, P C) { ZpApplyMetadataCommand(*F.CurrentDocument(), C.Argument); });
  // Both ask first: the file is then rewritten whole, so a signed document's signatures cannot stay valid.
  T.Add("doc.redactsearch", "Suchen und schwärzen", [](TzpMainForm& F, P) {
    TzpDocument& doc = *F.CurrentDocument();
    const std::string no = ZpTr("Nein");
    // The order of the fields is a contract with the code below: field 0 holds the terms, fields 1
    // to 5 the yes/no answers. Each pattern starts at no, so only what the user switches on is
    // searched besides the terms.
    std::vector<TzpField> f{TzpField::Memo(ZpTr("Begriffe (je Zeile einer)"), ""),
                            TzpField::Choice(ZpTr("E-Mail-Adressen"), ZpYesNoChoices(), no),
                            TzpField::Choice(ZpTr("IBAN"), ZpYesNoChoices(), no),
                            TzpField::Choice(ZpTr("Telefonnummern"), ZpYesNoChoices(), no),
                            TzpField::Choice(ZpTr("Kreditkartennummern"), ZpYesNoChoices(), no),
                            TzpField::Choice(ZpTr("Datumsangaben"), ZpYesNoChoices(), no)};
    if (!ZpAsk(ZpTr("Suchen und schwärzen"), f)) return;
    static const TpdfRedactPattern kPatterns[] = {rpEmail, rpIban, rpPhone, rpCard, rpDate};
    TpdfRedactPatterns patterns;
    // Pattern i belongs to field i + 1: a yes in the IBAN field, f[2], is met at i = 1 and
    // includes rpIban. A new pattern needs its field, its place in kPatterns and a higher bound
    // here.
    for (size_t i = 0; i < 5; ++i)
      if (ZpIsYes(f[i + 1].Value)) patterns.Include(kPatterns[i]);
    std::string text = f[0].Value;
    // Removes carriage returns, so that a term from text with "\r\n" line ends does not carry an
    // invisible character that would spoil its match.
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    std::vector<std::string> terms;
    // Splits at line feeds. "A\nB" gives "A" with end at 1, continues at 2, finds no further line
    // feed, adds "B" and stops. "A\n" gives "A" and an empty term, and an empty memo gives one
    // empty term.
    for (size_t start = 0;;) {  // empty lines stay as empty terms
      const size_t end = text.find('\n', start);
      terms.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    // Asked after the search is described and before anything is changed, so refusing leaves the
    // document as it was.
    if (!ZpConfirmSignaturesLost(doc)) return;
    // The redaction itself runs here, while the message's argument is worked out; its result is
    // the number of places.
    ZpInfo(ZpTrFmt("%d Fundstellen geschwärzt. Erst beim Speichern ist der Inhalt dauerhaft entfernt.",
                   {ZpSearchRedact(doc, terms, patterns)}));
  });
  T.Add("doc.sanitize", "Verborgenes entfernen", [](TzpMainForm& F, P) {
    TzpDocument& doc = *F.CurrentDocument();
    // The second question comes up only when the first was accepted, and either refusal ends the
    // command before the document is touched.
    if (!ZpConfirm(ZpTr("Metadaten, Anhänge, Kommentare, JavaScript, Formulareingaben und private Daten aus dem "
                        "Dokument entfernen?")) ||
        !ZpConfirmSignaturesLost(doc))
      return;
    ZpInfo(ZpSanitize(doc));
  });
  T.Add("doc.flatten", "Felder fixieren", [](TzpMainForm& F, P) {
    TzpDocument& doc = *F.CurrentDocument();
    if (!ZpConfirm(ZpTr("Formularfelder fest in die Seiten übernehmen? Sie sind danach nicht mehr ausfüllbar.")))
      return;
    // As with the comments, the step works on the document handed to it, which need not be the one
    // captured outside.
    F.RunConversion(ZpTr("Felder fixieren"), "flat", &doc, [](TzpDocument& d) { ZpFlattenForm(d); }, false);
    // The note is made to follow a sentence, as "annot.flatten" uses it. Here it stands alone, so
    // it is trimmed, and an empty note shows no message at all.
    if (const std::string note = F.ConversionSavedNote(); !note.empty()) ZpInfo(Trim(note));
  });
  // This command and the next create a document, so unlike those after them they do not ask for an
  // open one.
  T.Add("doc.fromscanner", "PDF aus Scanner", [](TzpMainForm& F, P) { F.ScanDocument(); });
  T.Add("doc.fromimages", "PDF aus Bildern", [](TzpMainForm& F, P) { F.DocumentFromImages(); });
  T.Add("doc.ocr", "Text erkennen (OCR)", [](TzpMainForm& F, P) { F.OcrDocument(F.CurrentDocument()); });
  T.Add("doc.export", "Exportieren", [](TzpMainForm& F, P) { F.ExportDocument(F.CurrentDocument()); });
  T.Add("doc.optimize", "Dateigröße verringern", [](TzpMainForm& F, P) { F.OptimizeDocument(F.CurrentDocument()); });
  T.Add("doc.compare", "Fassungen vergleichen", [](TzpMainForm& F, P) { F.CompareDocument(F.CurrentDocument()); });
  // Other names only need the open document.
  T.AddGroup("doc", [](TzpMainForm& F, P) { F.CurrentDocument(); });

  T.Add("media.insert", "Medium einfügen", [](TzpMainForm& F, P) {
    TzpDocument& doc = *F.CurrentDocument();
    // The medium goes onto the page shown in the current view. The dialogs are passed in, so the
    // insert code does not depend on particular ones.
    ZpMediaInsert(doc, F.CurrentView()->CurrentPage(), zef::app::detail::MainCommandDialogs());
  });
  // The media of the document: one is played or saved; a 3D model is always saved, never played.
  const auto mediaList = [](TzpMainForm& F, P) {
    TzpDocument& doc = *F.CurrentDocument();
    // A document without a PDF counts as one without media and ends with the message below.
    const std::vector<TpdfMediaItem> items = doc.Pdf() ? PdfListMedia(doc.Pdf()) : std::vector<TpdfMediaItem>();
    if (items.empty()) {
      ZpInfo(ZpTr("Das Dokument enthält keine Medien."));
      return;
    }
    // Runs parallel to items: line i describes item i, and the choice is mapped back by that
    // position, so no item may be skipped here. Page numbers count from 1 for the user, so page
    // index 0 reads "Seite 1".
    std::vector<std::string> lines;
    lines.reserve(items.size());
    for (const TpdfMediaItem& item : items)
      lines.push_back(ZpTrFmt("Seite %d: %s", {item.PageIndex + 1, ZpBareFileName(item.FileName)}));
    const std::string play = ZpTr("Abspielen"), save = ZpTr("Speichern");
    std::vector<TzpField> f = {TzpField::Choice(ZpTr("Medium"), lines, lines.front()),
                               TzpField::Choice(ZpTr("Aktion"), {play, save}, play)};
    if (!ZpAsk(ZpTr("Medien im Dokument"), f)) return;
    const auto chosen = std::find(lines.begin(), lines.end(), f[0].Value);
    // An answer that is none of the lines ends quietly; without this the index below would lie
    // past the end of items.
    if (chosen == lines.end()) return;
    const TpdfMediaItem& item = items[static_cast<size_t>(chosen - lines.begin())];
    if (f[1].Value != save && item.Kind != mk3D)
      ZpPlayMedia(doc.Pdf(), item);
    else
      F.SaveMedia(item);
  };
  T.Add("media.list", "Medien im Dokument", mediaList);
  // Any other name lists the media.
  T.AddGroup("media", mediaList);

  // The attachment commands work on the one the attachments panel has selected.
  const auto selectedAttachment = [](TzpMainForm& F) {
    // Demands an open document first. A missing panel, or one of another type, gives an empty
    // name, which the attachment commands receive like any other.
    F.CurrentDocument();
    auto* list = dynamic_cast<TzpAttachPanel*>(F.SidePanel("attachments"));
    return list ? list->SelectedName() : std::string();
  };
  T.Add("attach.add", "Anhang hinzufügen", [](TzpMainForm& F, P) {
    // The panel comes forward only when at least one attachment was added, so a cancelled dialog
    // leaves the window as it was.
    if (ZpAttachAdd(*F.CurrentDocument(), zef::app::detail::MainCommandDialogs()) > 0) F.ShowPanel("attachments");
  });
  T.Add("attach.remove", "Anhang entfernen", [selectedAttachment](TzpMainForm& F, P) {
    const std::string selected = selectedAttachment(F);
    ZpAttachRemove(*F.CurrentDocument(), selected, zef::app::detail::MainCommandDialogs());
  });
  T.Add("attach.save", "Anhang speichern", [selectedAttachment](TzpMainForm& F, P) {
    const std::string selected = selectedAttachment(F);
    ZpAttachSave(*F.CurrentDocument(), selected, zef::app::detail::MainCommandDialogs());
  });
  T.Add("attach.open", "Anhang öffnen", [selectedAttachment](TzpMainForm& F, P) {
    const std::string selected = selectedAttachment(F);
    // Decides how the content is shown: as a document of its own in the program, or as text in a
    // panel. Both use the data held in o, so the attachment is read once.
    TzpAttachmentOpen o = ZpAttachOpen(*F.CurrentDocument(), selected);
    if (o.AsDocument)
      F.OpenBytes(o.Name, o.Data, "");
    else
      F.ShowTextPanel(o.Name, ZpAttachmentText(o.Data));
  });
  T.AddGroup("attach", [](TzpMainForm& F, P) { F.CurrentDocument(); });

  // The tags commands work on the element the tags panel has selected; a step that changed it
  // stores the structure as one undo step.
  using TzpTagStep = bool (*)(TpdfStructElement& AElement);
  // Wraps a step into a full command: find the selected element, let the step change it, save the
  // structure and refresh the panel. Steps are plain function pointers, so their lambdas cannot
  // capture; the handler keeps a copy of the pointer.
  const auto tagStep = [](TzpTagStep AStep) -> TzpCommandHandler {
    return [AStep](TzpMainForm& F, P) {
      TzpDocument& doc = *F.CurrentDocument();
      auto* panel = dynamic_cast<TzpTagsPanel*>(F.SidePanel("tags"));
      // Has to come before the selection is read, since the element pointer taken next must belong
      // to the tree the panel then holds.
      if (panel) panel->Refresh(false);
      TpdfStructElement* e = panel ? panel->SelectedElement() : nullptr;
      // Covers three cases with one message: no tags panel, nothing selected and no structure. The
      // test of e comes first and guards the use of panel, as e is null without a panel.
      if (!e || !panel->Structure()) {
        ZpInfo(ZpTr("Bitte im Fenster Tags ein Element auswählen."));
        return;
      }
      // False means cancelled or nothing to do. Returning here avoids an undo step that would undo
      // nothing.
      if (!AStep(*e)) return;
      {
        // The inner block ends the change before the panel is refreshed, so the undo step is
        // complete by then. Only the saving lies inside it; the element itself was changed by the
        // step before.
        TzpChange change(doc);
        panel->Structure()->Save();
      }
      // The element pointer is not used from here on, as the refresh may rebuild the tree it
      // belongs to.
      panel->Refresh(true);
    };
  };
  T.Add("tags.type", "Typ ändern", tagStep([](TpdfStructElement& e) {
          std::vector<TzpField> f = {TzpField::Choice(ZpTr("Typ"), StructureTypes(), e.StructType())};
          // An empty answer is treated like a cancelled dialog, so an element cannot lose its type
          // this way.
          if (!ZpAsk(ZpTr("Typ ändern"), f) || f[0].Value.empty()) return false;
          e.SetStructType(f[0].Value);
          return true;
        }));
  T.Add("tags.alt", "Alternativtext", tagStep([](TpdfStructElement& e) {
          std::vector<TzpField> f = {TzpField::Memo(ZpTr("Alternativtext"), e.Alt())};
          if (!ZpAsk(ZpTr("Alternativtext"), f)) return false;
          // Clearing the memo is a valid answer: it stores an empty alternative text and still
          // counts as a change.
          e.SetAlt(Trim(f[0].Value));
          return true;
        }));
  T.Add("tags.up", "Nach oben", tagStep([](TpdfStructElement& e) {
          // A root element without a parent is given 0, the same as a first child, so both stop at
          // the test below. An element at 3 moves to 2.
          const int32_t at = e.Parent() ? e.IndexInParent() : 0;
          if (at <= 0) return false;
          e.MoveTo(e.Parent(), at - 1);
          return true;
        }));
  T.Add("tags.down", "Nach unten", tagStep([](TpdfStructElement& e) {
          if (!e.Parent()) return false;
          // An element at 1 asks for position 3. That is the gap behind its next sibling as long
          // as the element still counts at its old place, which is why the step down is 2 and the
          // step up is 1.
          e.MoveTo(e.Parent(), e.IndexInParent() + 2);
          return true;
        }));
  T.Add("tags.delete", "Löschen", tagStep([](TpdfStructElement& e) {
          // There is no question before deleting; the undo step made by the wrapper is the way
          // back. The element must not be used after this call.
          e.Remove(true);
          return true;
        }));
  // Other names only ask for a selected element.
  T.AddGroup("tags", tagStep([](TpdfStructElement&) { return false; }));

  // Run and edit share one handler, and CmdActions tells them apart by the command's name, so a
  // new action name needs its case there.
  const auto action = [](TzpMainForm& F, P C) { F.CmdActions(C.Name); };
  T.Add("action.run", "Aktion ausführen", action);
  T.Add("action.edit", "Aktionen bearbeiten", action);
  // Any other name runs an action.
  T.AddGroup("action", action);
}
