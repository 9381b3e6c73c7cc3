// Finding and redacting text, and removing hidden information, as document operations.
#include "app/document/zefPDFApp.Commands.h"
#include "app/document/zefPDFApp.Document.h"
#include "app/services/zefPDFApp.I18n.h"
#include "pdf/tools/zefPdf.Redact.h"

int32_t ZpSearchRedact(TzpDocument& ADoc, const std::vector<std::string>& ATerms, TpdfRedactPatterns APatterns) {
  TpdfDocument* pdf = &zef::app::detail::PdfOf(ADoc);
  const std::vector<TpdfRedactArea> areas = PdfFindRedactAreas(pdf, ATerms, APatterns, false);
  // Bookmarks, comments, form values and metadata hold the terms as well as the pages.
  if (areas.empty() && PdfRedactDocumentTexts(pdf, ATerms, APatterns, false, true) == 0) return 0;
  TzpChange change(ADoc);
  for (const TpdfRedactArea& a : areas) PdfRedact(pdf, a.PageIndex, a.Rects, TpdfRedactOptions::Default());
  PdfRedactDocumentTexts(pdf, ATerms, APatterns, false, false);
  return static_cast<int32_t>(areas.size());
}

std::string ZpSanitize(TzpDocument& ADoc) {
  TpdfDocument* pdf = &zef::app::detail::PdfOf(ADoc);
  std::vector<std::string> removed;
  {
    TzpChange change(ADoc);
    removed = PdfSanitize(pdf, {siMetadata, siAttachments, siComments, siJavaScript, siFormData, siHiddenLayers,
                                siThumbnails, siPrivateData});
  }
  if (removed.empty()) return ZpTr("Keine verborgenen Informationen gefunden.");
  std::string text;
  for (const std::string& r : removed) text += (text.empty() ? "- " : "\n- ") + r;
  return text;
}
