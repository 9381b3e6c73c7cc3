/*
 * Appends pages to the end of an existing document, either one per picture (one per page of a
 * TIFF) or as many as a plain text needs. Both routes insert a page, draw on a canvas bound to it,
 * finish that canvas and finish the fonts last. Picture pages are independent of each other, while
 * text pages share one state object that carries the fonts, the open canvas and the current
 * baseline from page to page.
 */
#include "pdf/prepress/zefPdf.Export.Pages.h"

#include <algorithm>
#include <memory>
#include <string>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/image/zefPdf.Images.h"
#include "pdf/image/zefPdf.Tiff.h"
#include "pdf/write/zefPdf.Writer.h"
#include "platform/rtl/zefRtl.StrUtils.h"

namespace {

constexpr double kTextMargin = 56.7;

// Portrait, from 0, 0.
TpdfRect ImportPageBox(TpdfImportPageSize ASize) {
  return ASize == ipLetter ? TpdfRect::Create(0, 0, 612, 792) : TpdfRect::Create(0, 0, 595.28, 841.89);
}

// A resolution of 1 or less counts as 72 (vertical: as the horizontal).
void AddImagePage(TpdfDocument* ADocument, const TpdfImage& AImage, TpdfImportPageSize ASize, double ADpiX,
                  double ADpiY) {
  // "Not above 1" also catches a resolution that is not a number.
  if (!(ADpiX > 1)) ADpiX = 72;
  // Must follow the horizontal check, so that two unusable values both end as 72.
  if (!(ADpiY > 1)) ADpiY = ADpiX;
  const double w = AImage.Width * 72.0 / ADpiX, h = AImage.Height * 72.0 / ADpiY;
  TpdfRect box, place;
  if (ASize == ipImage) {
    box = place = TpdfRect::Create(0, 0, w, h);
  } else {
    box = ImportPageBox(ASize);
    // A picture wider than it is high turns the page to landscape, A4 becoming 841.89 by 595.28.
    if (w > h) box = TpdfRect::Create(0, 0, box.Height(), box.Width());
    const double W = box.Width(), H = box.Height();
    // Leaves at least 18 points free on each side and never enlarges. For 3000 by 2000 pixels at
    // 96 dpi, w is 2250 and h 1500; on landscape A4 the ratios are about 0.358 and 0.373, so 0.358
    // wins.
    const double s = std::min({(W - 36) / w, (H - 36) / h, 1.0});
    place = TpdfRect::Create((W - w * s) / 2, (H - h * s) / 2, (W + w * s) / 2, (H + h * s) / 2);
  }
  TpdfPage* page = ADocument->InsertPage(ADocument->PageCount(), box);
  TpdfWriterFonts fonts;
  auto canvas = TpdfCanvas::Create(&fonts, page);
  canvas->Image(AImage, place);
  canvas->Finish();
  fonts.Finish();
}

// The state of one PdfAddTextPages call.
struct TTextPages {
  TpdfDocument* Document;
  TpdfRect Box;
  TpdfWriterFonts Fonts;
  TpdfWriterFont* Font = nullptr;
  double FontSize = 0;
  std::unique_ptr<TpdfCanvas> Canvas;
  double Y = 0;
  int32_t LinesOnPage = 0;

  void NewPage() {
    if (Canvas) {
      Canvas->Finish();
      Canvas.reset();
    }
    TpdfPage* page = Document->InsertPage(Document->PageCount(), Box);
    Canvas = TpdfCanvas::Create(&Fonts, page);
    Canvas->SetFont(Font, FontSize);
    Canvas->SetFillColor(0, 0, 0);
    // Y is a baseline measured from the bottom edge: A4 at size 10 starts at 841.89 - 56.7 - 10 =
    // 775.19.
    Y = Box.Height() - kTextMargin - FontSize;
    LinesOnPage = 0;
  }
};

}  // namespace

void PdfAddImagePages(TpdfDocument* ADocument, const std::vector<TBytes>& APictures, TpdfImportPageSize ASize) {
  for (const TBytes& data : APictures) {
    if (PdfIsTiff(data)) {
      for (const TpdfTiffPage& p : PdfReadTiff(data)) AddImagePage(ADocument, p.Image, ASize, p.DpiX, p.DpiY);
    } else {
      AddImagePage(ADocument, PdfLoadImage(data), ASize, 96, 96);
    }
  }
}

void PdfAddTextPages(TpdfDocument* ADocument, std::string_view AText, TpdfImportPageSize ASize, double AFontSize) {
  // Positional initialisation, so the values must keep the order of the fields. Text has no image
  // size to follow, hence A4 for ipImage.
  TTextPages st{ADocument, ImportPageBox(ASize == ipImage ? ipA4 : ASize), {}, nullptr, AFontSize, nullptr, 0, 0};
  // Must be set before the first NewPage, which hands Font to the canvas.
  st.Font = st.Fonts.System("Arial", false, false);
  const double lineDistance = AFontSize * 1.3;
  const double width = st.Box.Width() - 2 * kTextMargin;

  const std::string text = AdjustLineBreaks(AText);
  if (!text.empty()) {
    for (std::string_view section : SplitAt(text, '\f')) {
      st.NewPage();
      // The page made just above stays, blank.
      if (section.empty()) continue;
      for (std::string_view line : SplitAt(section, '\n')) {
        std::vector<std::string> out;
        if (line.empty()) {
          // One empty string makes a blank line still use up its line distance.
          out.emplace_back();
        } else {
          std::string expanded;
          for (char c : line) {
            if (c == '\t')
              expanded += "    ";
            else
              expanded += c;
          }
          out = st.Canvas->WrapText(expanded, width);
          if (out.empty()) out.emplace_back();
        }
        for (const std::string& o : out) {
          // A page takes at least one line: a first baseline below the margin (a huge font)
          // must not leave blank pages behind.
          if (st.Y < kTextMargin && st.LinesOnPage > 0) st.NewPage();
          st.Canvas->Text(kTextMargin, st.Y, o);
          st.Y -= lineDistance;
          ++st.LinesOnPage;
        }
      }
    }
  }
  // Empty text never reaches NewPage, so there is no canvas and no page is added.
  if (st.Canvas) {
    st.Canvas->Finish();
    st.Canvas.reset();
  }
  st.Fonts.Finish();
}
