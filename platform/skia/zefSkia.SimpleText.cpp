// One-line user-interface text through cairo's font selection (fontconfig and FreeType), with
// fixed font options so that measuring and painting give the same advances.
#include <cairo.h>

#include "platform/rtl/zefRtl.Unicode.h"
#include "platform/skia/zefSkia.h"

namespace {

void SelectFont(cairo_t* cr, const TSkFontSpec& font) {
  cairo_select_font_face(cr, font.Family.c_str(), font.Italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                         font.Bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  // A size of zero or below, and NaN too, becomes 1.
  cairo_set_font_size(cr, font.Size > 0 ? font.Size : 1);
  cairo_font_options_t* o = cairo_font_options_create();
  cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
  // Without metric hinting the advances are not rounded to whole pixels, so they scale evenly with
  // the font size.
  cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr, o);
  cairo_font_options_destroy(o);
}

// A measuring context per thread: measuring happens on workers too (layout of reports).
cairo_t* MeasureContext() {
  // The surface is never drawn on; cairo just needs one for a context. Both are freed when the
  // thread ends, the context first.
  thread_local struct TCtx {
    cairo_surface_t* Surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* Cr = cairo_create(Surface);
    ~TCtx() {
      cairo_destroy(Cr);
      cairo_surface_destroy(Surface);
    }
  } ctx;
  return ctx.Cr;
}

}  // namespace

TSkTextMetrics SkMeasureText(const TSkFontSpec& AFont, std::string_view AText) {
  cairo_t* cr = MeasureContext();
  // The context is shared by all measurements of the thread, so the font is set on every call.
  SelectFont(cr, AFont);
  const std::string text = Utf8Sanitized(AText);
  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  cairo_text_extents_t te;
  cairo_text_extents(cr, text.c_str(), &te);
  // The width is the advance, not the inked box, so trailing blanks count. Ascent and descent come
  // from the font and are the same for any text.
  return {static_cast<float>(te.x_advance), static_cast<float>(fe.ascent), static_cast<float>(fe.descent)};
}

void TSkCanvas::DrawSimpleText(std::string_view AText, float x, float y, const TSkFontSpec& AFont,
                               const TSkPaint& APaint) {
  if (AText.empty()) return;
  cairo_t* cr = static_cast<cairo_t*>(FCr);
  cairo_save(cr);
  SelectFont(cr, AFont);
  ApplySource(APaint);
  cairo_move_to(cr, x, y);
  cairo_show_text(cr, Utf8Sanitized(AText).c_str());
  // cairo_restore does not bring back the path, and cairo_show_text leaves a current point behind.
  cairo_new_path(cr);
  cairo_restore(cr);
}
