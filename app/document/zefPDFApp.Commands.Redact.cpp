// New page content (text boxes, pictures), redaction and removing hidden information, as
// document operations.
#include <algorithm>
#include <memory>

#include "app/document/zefPDFApp.Commands.h"
#include "app/document/zefPDFApp.Document.h"
#include "app/services/zefPDFApp.I18n.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/forms/zefPdf.FormDesign.h"
#include "pdf/forms/zefPdf.Forms.h"
#include "pdf/image/zefPdf.Images.h"
#include "pdf/render/zefPdf.Render.Skia.h"
#include "pdf/render/zefPdf.Render.h"
#include "pdf/tools/zefPdf.Redact.h"
#include "pdf/write/zefPdf.Writer.h"

void ZpAddPageText(TzpDocument& ADoc, int32_t APage, const TpdfRect& ARect, const std::string& AText,
                   double AFontSize, const TpdfColor& AColor) {
  TpdfDocument* pdf = &zef::app::detail::PdfOf(ADoc);
  TzpChange change(ADoc);
  TpdfWriterFonts fonts;
  {
    // The canvas draws through the fonts object, so its block ends before fonts.Finish(): the
    // subset to embed depends on the text drawn by then.
    TpdfCanvas canvas(&fonts, pdf->GetPage(APage));
    canvas.SetFont(fonts.System("Helvetica", false, false), AFontSize);
    canvas.SetFillColor(AColor.R, AColor.G, AColor.B);
    canvas.TextBox(ARect, AText, taLeft, 1.2);
    canvas.Finish();
  }
  fonts.Finish();
}

void ZpAddPageImage(TzpDocument& ADoc, int32_t APage, const TpdfRect& ARect, const TBytes& AData) {
  TpdfDocument* pdf = &zef::app::detail::PdfOf(ADoc);
  const TpdfImage image = PdfLoadImage(AData);
  TpdfRect r = ARect;
  // A picture without width or height would divide by zero below; it keeps the full rectangle
  // instead.
  if (image.Width > 0 && image.Height > 0) {
    // The smaller ratio makes both sides fit. A 400 x 200 picture in a 100 x 100 rectangle gives
    // min(0.25, 0.5) = 0.25, so it is drawn 100 x 50 with 25 left free above and below.
    const double s = std::min(ARect.Width() / image.Width, ARect.Height() / image.Height);
    const double w = image.Width * s, h = image.Height * s;
    const double cx = (ARect.Left + ARect.Right) / 2, cy = (ARect.Bottom + ARect.Top) / 2;
    r = TpdfRect::Create(cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2);
  }
  TzpChange change(ADoc);
  TpdfWriterFonts fonts;  // no text: never finished
  TpdfCanvas canvas(&fonts, pdf->GetPage(APage));
  canvas.Image(image, r);
  canvas.Finish();
}

std::string ZpRedactContent(TzpDocument& ADoc, int32_t APage, const std::vector<TpdfRect>& ARects) {
  TpdfDocument* pdf = &zef::app::detail::PdfOf(ADoc);
  TpdfRedactResult r;
  {
    TzpChange change(ADoc);
    r = PdfRedact(pdf, APage, ARects, TpdfRedactOptions::Default());
  }
  return ZpTrFmt("Geschwärzt: %d Zeichen, %d Bilder entfernt, %d Bilder teilweise, %d Grafiken, %d Anmerkungen.",
                 {r.Glyphs, r.Images, r.ImagesCut, r.Paths, r.Annotations});
}

void ZpRedact(TzpDocument& ADoc, int32_t APage, const std::vector<TpdfRect>& ARects, bool APageToImage,
              int32_t ADpi) {
  TpdfDocument* pdf = &zef::app::detail::PdfOf(ADoc);
  // Checked before the change opens, so a refused resolution leaves no undo step. Without
  // APageToImage the value is not used and not checked.
  if (APageToImage && ADpi < 1) throw Exception(ZpTrFmt("Ungültige Auflösung: %d dpi.", {ADpi}));
  TzpChange change(ADoc);
  // What lay under the boxes, or the whole old page, must not survive in an appended update.
  pdf->SetFullSaveOnly();
  TpdfPage* page = pdf->GetPage(APage);
  {
    TpdfWriterFonts fonts;
    TpdfCanvas canvas(&fonts, page);
    // The boxes go into the page content first, so that the rendering below already shows them and
    // the page image carries them.
    canvas.SetFillColor(0, 0, 0);
    for (const TpdfRect& r : ARects) canvas.Rectangle(r, true, false);
    canvas.Finish();
  }
  if (!APageToImage) return;
  TBytes png;
  {
    page->SetRotate(0);  // rendered upright, and it stays so
    TpdfRenderer renderer(pdf);
    TpdfRenderOptions o = TpdfRenderOptions::Default();
    // PDF user space has 72 points to the inch: 144 dpi gives a scale of 2, so a page 595 points
    // wide becomes about 1190 pixels wide.
    o.Scale = ADpi / 72.0;
    o.Annotations = true;
    o.ForPrint = true;
    png = PdfSkImageEncode(PdfRenderPageImage(&renderer, APage, o), false, 0);
  }
  const TpdfRect crop = page->CropBox();
  const TpdfImage image = PdfLoadImage(png);
  // Fields shown only on this page would keep their values in the form after their widgets
  // left the page: they go with it.
  std::vector<std::string> gone;
  for (const TpdfField& f : PdfReadFields(pdf)) {
    // A field without widgets starts as false and stays in the form. One with widgets on this page
    // and on another stays too, as a single widget elsewhere clears the flag.
    bool here = !f.Widgets.empty();
    for (const TpdfWidget& w : f.Widgets) here = here && w.PageIndex == APage;
    if (here) gone.push_back(f.FullName);
  }
  // Deletion waits until the walk is over and works from the collected names, so the form does not
  // change while its fields are being read.
  for (const std::string& name : gone) PdfDeleteField(pdf, name);
  // The page is emptied only now that its picture exists in memory, and before the new canvas
  // draws. Replacing the resources after drawing would take away the entry the picture needs.
  page->SetContentData({}, true);
  page->Dict()->Remove("Annots");
  page->Dict()->Put("Resources", std::make_unique<TpdfDict>());
  TpdfWriterFonts fonts;
  TpdfCanvas canvas(&fonts, page);
  canvas.Image(image, crop);
  canvas.Finish();
}

int32_t ZpSearchRedact(TzpDocument& ADoc, const std::vector<std::string>& ATerms, TpdfRedactPatterns APatterns) {
  TpdfDocument* pdf = &zef::app::detail::PdfOf(ADoc);
  const std::vector<TpdfRedactArea> areas = PdfFindRedactAreas(pdf, ATerms, APatterns, false);
  // Bookmarks, comments, form values and metadata hold the terms as well as the pages.
  if (areas.empty() && PdfRedactDocumentTexts(pdf, ATerms, APatterns, false, true) == 0) return 0;
  TzpChange change(ADoc);
  for (const TpdfRedactArea& a : areas) PdfRedact(pdf, a.PageIndex, a.Rects, TpdfRedactOptions::Default());
  // This call, with false as its last argument, changes the texts. The one above, with true, only
  // looks for matches, and runs only when the pages have none, to decide whether an undo step is
  // needed.
  PdfRedactDocumentTexts(pdf, ATerms, APatterns, false, false);
  // Counts page areas only: a term found just in a bookmark returns 0 although the document
  // changed.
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
  // Two entries give "- a", a line break and "- b", with no break at the end.
  for (const std::string& r : removed) text += (text.empty() ? "- " : "\n- ") + r;
  return text;
}
