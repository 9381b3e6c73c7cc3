// The page commands that ask for files: insert another PDF, extract pages, split the document
// into parts; and the removal of a bookmark from its tree.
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

// Searches depth first by address, not by title, so of two bookmarks with equal text only the one
// passed in goes. Its whole subtree leaves the tree with it. False means the item is nowhere below
// AParent; AParent itself is never matched.
bool ZpRemoveOutlineItem(TpdfOutlineItem& AParent, const TpdfOutlineItem* AItem) {
  TpdfOutlineItems& kids = AParent.Children();
  for (auto it = kids.begin(); it != kids.end(); ++it)
    if (it->get() == AItem) {
      // Erasing invalidates the iterator, so the search has to end here.
      kids.erase(it);
      return true;
    }
  for (auto& kid : kids)
    if (ZpRemoveOutlineItem(*kid, AItem)) return true;
  return false;
}

// Page numbers in the parts count from 0, and the last part takes the remainder: 10 pages at 3 per
// file give 0-2, 3-5, 6-8 and 9. No pages give no parts, and a size below 1 counts as 1.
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

// Needs an open document, since the current one is dereferenced unchecked. Cancelling a dialog
// returns before anything is changed or written.
void TzpMainForm::PageFileCommand(const std::string& AName, int32_t ACurrent) {
  TzpDocument& doc = *CurrentDocument();
  TpdfDocument& pdf = zef::app::detail::PdfOf(doc);
  const std::string base = ZpTitleWithoutExtension(doc.Title());
  if (AName == "insertfile") {
    std::string files;
    if (!ZpOpenFile(ZpTr("PDF einfügen (nach der aktuellen Seite)"), ZpFilterPdf(), files, true)) return;
    int32_t at = ACurrent + 1;
    // The chosen names arrive in one string, separated by line feeds; empty pieces are skipped.
    for (size_t start = 0; start <= files.size();) {
      size_t end = files.find('\n', start);
      if (end == std::string::npos) end = files.size();
      if (const std::string name = files.substr(start, end - start); !name.empty()) {
        const int32_t before = pdf.PageCount();
        ZpInsertPdf(doc, ReadAllBytes(name), "", at);
        // Moving on by the pages actually gained keeps the files in their listed order: from
        // position 3, a file of 4 pages puts the next at 7.
        at += pdf.PageCount() - before;
      }
      start = end + 1;
    }
  } else if (AName == "extract") {
    // ACurrent counts from 0, the user from 1.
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
      // Three digits are a minimum: part 1 ends in "-001.pdf", part 1000 in "-1000.pdf".
      std::snprintf(number, sizeof number, "-%.3d.pdf", static_cast<int>(k + 1));
      WriteAllBytes(stem + number, ZpExtractPages(doc, parts[k]));
    }
    const size_t slash = stem.find_last_of("/\\");
    ZpInfo(ZpTrFmt("%d Dateien geschrieben (%s-001.pdf …).",
                   {static_cast<int32_t>(parts.size()), slash == std::string::npos ? stem : stem.substr(slash + 1)}));
  }
}
