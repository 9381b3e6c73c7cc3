// The commands of the tags and bookmark panels, and the page commands that ask for files:
// insert another PDF, extract pages, split the document into parts.
#include <cstdio>

#include "app/document/zefPDFApp.Commands.h"
#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.PageView.h"
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/window/zefPDFApp.Main.h"
#include "app/window/zefPDFApp.Panels.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/write/zefPdf.Outline.h"
#include "pdf/write/zefPdf.StructTree.h"

bool ZpRemoveOutlineItem(TpdfOutlineItem& AParent, const TpdfOutlineItem* AItem) {
  TpdfOutlineItems& kids = AParent.Children();
  for (auto it = kids.begin(); it != kids.end(); ++it)
    if (it->get() == AItem) {
      kids.erase(it);
      return true;
    }
  for (auto& kid : kids)
    if (ZpRemoveOutlineItem(*kid, AItem)) return true;
  return false;
}

std::vector<std::vector<int32_t>> ZpSplitParts(int32_t APageCount, int32_t APagesPerFile) {
  const int32_t per = std::max(1, APagesPerFile);
  std::vector<std::vector<int32_t>> parts;
  parts.reserve(static_cast<size_t>(APageCount / per + 1));
  for (int32_t first = 0; first < APageCount; first += per) {
    std::vector<int32_t>& part = parts.emplace_back();
    for (int32_t p = first; p < std::min(APageCount, first + per); ++p) part.push_back(p);
  }
  return parts;
}

namespace {
const std::vector<std::string>& StructureTypes() {
  static const std::vector<std::string> types = {
      "P",    "H1",   "H2",    "H3",      "H4",        "H5",      "H6",     "L",          "LI",   "Lbl",  "LBody",  "Table",
      "THead", "TBody", "TFoot", "TR",     "TH",        "TD",      "Figure", "Formula",    "Caption", "Link", "Note", "Reference",
      "Quote", "BlockQuote", "Span", "Code", "TOC",     "TOCI",    "Sect",   "Div",        "Art",  "Document"};
  return types;
}
}  // namespace

void TzpMainForm::CmdTags(const std::string& AName) {
  TzpDocument& doc = *CurrentDocument();
  auto* panel = dynamic_cast<TzpTagsPanel*>(SidePanel("tags"));
  if (panel) panel->Refresh(false);
  TpdfStructElement* e = panel ? panel->SelectedElement() : nullptr;
  if (!e || !panel->Structure()) {
    ZpInfo(ZpTr("Bitte im Fenster Tags ein Element auswählen."));
    return;
  }
  if (AName == "type") {
    std::vector<TzpField> f = {TzpField::Choice(ZpTr("Typ"), StructureTypes(), e->StructType())};
    if (!ZpAsk(ZpTr("Typ ändern"), f) || f[0].Value.empty()) return;
    e->SetStructType(f[0].Value);
  } else if (AName == "alt") {
    std::vector<TzpField> f = {TzpField::Memo(ZpTr("Alternativtext"), e->Alt())};
    if (!ZpAsk(ZpTr("Alternativtext"), f)) return;
    e->SetAlt(Trim(f[0].Value));
  } else if (AName == "up") {
    const int32_t at = e->Parent() ? e->IndexInParent() : 0;
    if (at <= 0) return;
    e->MoveTo(e->Parent(), at - 1);
  } else if (AName == "down") {
    if (!e->Parent()) return;
    e->MoveTo(e->Parent(), e->IndexInParent() + 2);
  } else if (AName == "delete") {
    e->Remove(true);
  } else {
    return;
  }
  {
    TzpChange change(doc);
    panel->Structure()->Save();
  }
  panel->Refresh(true);
}

void TzpMainForm::CmdOutline(const std::string& AName) {
  TzpDocument& doc = *CurrentDocument();
  TzpPageView* view = CurrentView();
  if (AName == "add") {
    std::string title = ZpTrFmt("Seite %d", {view->CurrentPage() + 1});
    if (view->HasSelection()) {
      const std::string text = view->SelectedText();
      title = text.substr(0, text.find_first_of("\r\n"));
    }
    if (ZpAskText(ZpTr("Lesezeichen"), ZpTr("Titel:"), title) && !title.empty())
      ZpAddBookmark(doc, title, view->CurrentPage());
    ShowPanel("outline");
    return;
  }
  auto* panel = dynamic_cast<TzpOutlinePanel*>(SidePanel("outline"));
  if (panel) panel->Refresh(false);
  TpdfOutlineItem* item = panel ? panel->SelectedItem() : nullptr;
  if (!item || !panel->Root()) throw Exception(ZpTr("Bitte zuerst ein Lesezeichen auswählen."));
  if (AName == "rename") {
    std::string title = item->Title;
    if (!ZpAskText(ZpTr("Lesezeichen"), ZpTr("Titel:"), title) || title.empty()) return;
    item->Title = title;
    ZpSetBookmarks(doc, *panel->Root());
  } else if (AName == "delete") {
    ZpRemoveOutlineItem(*panel->Root(), item);
    ZpSetBookmarks(doc, *panel->Root());
  }
}

void TzpMainForm::PageFileCommand(const std::string& AName, int32_t ACurrent) {
  TzpDocument& doc = *CurrentDocument();
  TpdfDocument& pdf = zef::app::detail::PdfOf(doc);
  const std::string base = ZpTitleWithoutExtension(doc.Title());
  if (AName == "insertfile") {
    std::string files;
    if (!ZpOpenFile(ZpTr("PDF einfügen (nach der aktuellen Seite)"), ZpFilterPdf(), files, true)) return;
    int32_t at = ACurrent + 1;
    for (size_t start = 0; start <= files.size();) {
      size_t end = files.find('\n', start);
      if (end == std::string::npos) end = files.size();
      if (const std::string name = files.substr(start, end - start); !name.empty()) {
        const int32_t before = pdf.PageCount();
        ZpInsertPdf(doc, ReadAllBytes(name), "", at);
        at += pdf.PageCount() - before;
      }
      start = end + 1;
    }
  } else if (AName == "extract") {
    std::vector<TzpField> f = {TzpField::Text(ZpTr("Seiten (z. B. 1-3, 5)"), std::to_string(ACurrent + 1))};
    if (!ZpAsk(ZpTr("Seiten herausziehen"), f)) return;
    const std::vector<int32_t> pages = ZpParsePageRange(f[0].Value, pdf.PageCount());
    std::string target;
    if (!ZpSaveFile(ZpTr("Seiten speichern unter"), ZpFilterPdf(), base + "-Auszug.pdf", target)) return;
    WriteAllBytes(target, ZpExtractPages(doc, pages));
  } else if (AName == "split") {
    std::vector<TzpField> f = {TzpField::Text(ZpTr("Seiten je Datei"), "1")};
    if (!ZpAsk(ZpTr("Dokument teilen"), f)) return;
    const int32_t per = std::max(1, ZpTypedInteger(f[0].Value, 1));
    std::string target;
    if (!ZpSaveFile(ZpTr("Teile speichern (Name wird nummeriert)"), ZpFilterPdf(), base + ".pdf", target)) return;
    const std::string stem = ZpTitleWithoutExtension(target);
    const std::vector<std::vector<int32_t>> parts = ZpSplitParts(pdf.PageCount(), per);
    for (size_t k = 0; k < parts.size(); ++k) {
      char number[16];
      std::snprintf(number, sizeof number, "-%.3d.pdf", static_cast<int>(k + 1));
      WriteAllBytes(stem + number, ZpExtractPages(doc, parts[k]));
    }
    const size_t slash = stem.find_last_of("/\\");
    ZpInfo(ZpTrFmt("%d Dateien geschrieben (%s-001.pdf …).",
                   {static_cast<int32_t>(parts.size()), slash == std::string::npos ? stem : stem.substr(slash + 1)}));
  }
}
