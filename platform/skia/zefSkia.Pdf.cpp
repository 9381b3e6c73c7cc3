/*
 * Draws pages through a cairo PDF surface, gathers the whole file in memory and hands it to the
 * writer in one call at closing. The constructor opens the surface, BeginPage and EndPage give out
 * one canvas at a time, and Close finishes the surface, patches the bytes and calls the writer.
 * Both patches put the same number of bytes back, because the cross-reference table holds byte
 * offsets. The annotation functions need only a canvas: they turn points and rectangles into
 * device space and write them as cairo tags.
 */
#include "platform/skia/zefSkia.Pdf.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>

#include "platform/rtl/zefRtl.SysUtils.h"

struct TSkPdfDocument::TImpl {
  TWriter Write;
  TSkPdfMetadata Meta;
  // The surface holds a pointer to this string from the constructor on, so it must keep its
  // address and outlive the surface.
  std::string Bytes;
  cairo_surface_t* Surface = nullptr;
  std::unique_ptr<TSkCanvas> Page;
  bool Closed = false;
};

namespace {

cairo_status_t CollectBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// An attribute string of cairo's tags: single quotes, with quote and backslash escaped.
std::string Quoted(std::string_view s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  out += '\'';
  return out;
}

// to_chars writes a point as the decimal sign whatever the locale: 0.5 becomes 0.500.
std::string Num(double v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 3);
  return std::string(buf, r.ptr);
}

bool IsPdf(cairo_t* cr) { return cairo_surface_get_type(cairo_get_target(cr)) == CAIRO_SURFACE_TYPE_PDF; }

// The rectangle in device space (the page's points, top-left origin), as cairo's rect attribute.
std::string DeviceRect(cairo_t* cr, const TRectF& r) {
  double xs[4] = {r.Left, r.Right, r.Right, r.Left}, ys[4] = {r.Top, r.Top, r.Bottom, r.Bottom};
  // Under a rotation any corner can be the outermost, so the box is taken over all four. With a
  // plain scale of 2, the rectangle from 10, 20 to 30, 50 gives rect=[20.000 40.000 40.000
  // 60.000].
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  for (int i = 0; i < 4; ++i) {
    cairo_user_to_device(cr, &xs[i], &ys[i]);
    x0 = std::min(x0, xs[i]);
    y0 = std::min(y0, ys[i]);
    x1 = std::max(x1, xs[i]);
    y1 = std::max(y1, ys[i]);
  }
  return "rect=[" + Num(x0) + " " + Num(y0) + " " + Num(x1 - x0) + " " + Num(y1 - y0) + "]";
}

void Tag(cairo_t* cr, const char* tag, const std::string& attrs) {
  // Coordinates are already in device space.
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_tag_begin(cr, tag, attrs.c_str());
  cairo_tag_end(cr, tag);
  cairo_restore(cr);
}

// cairo 1.16 numbers structure elements for link tags in the cross-reference table but never
// writes them when the document has no structure tree. Their entries become free entries
// (same width, so no offset moves); the parent tree that names them is unreachable anyway.
void FreeUnwrittenObjects(std::string& pdf) {
  const size_t sx = pdf.rfind("startxref");
  if (sx == std::string::npos) return;
  size_t xref = 0;
  const char* p = pdf.data() + sx + 9;
  const char* end = pdf.data() + pdf.size();
  while (p < end && (*p == ' ' || *p == '\r' || *p == '\n')) ++p;
  // Without a classic table at the stated offset the bytes stay untouched.
  if (std::from_chars(p, end, xref).ec != std::errc() || xref >= pdf.size() || pdf.compare(xref, 4, "xref") != 0) return;
  size_t at = xref + 4;
  while (at < pdf.size() && (pdf[at] == '\r' || pdf[at] == '\n' || pdf[at] == ' ')) ++at;
  size_t first = 0, count = 0;
  auto r1 = std::from_chars(pdf.data() + at, end, first);
  if (r1.ec != std::errc()) return;
  auto r2 = std::from_chars(r1.ptr + 1, end, count);
  if (r2.ec != std::errc()) return;
  at = static_cast<size_t>(r2.ptr - pdf.data());
  while (at < pdf.size() && (pdf[at] == '\r' || pdf[at] == '\n' || pdf[at] == ' ')) ++at;
  // An entry takes 20 bytes: ten digits of offset, a blank, five of generation, a blank, the
  // letter n or f, and a line end of two bytes. The letter is therefore at 17.
  for (size_t i = 0; i < count && at + 20 <= pdf.size(); ++i, at += 20) {
    if (pdf[at + 17] != 'n') continue;
    size_t off = 0;
    std::from_chars(pdf.data() + at, pdf.data() + at + 10, off);
    // Entry i belongs to object first + i: with first 0 and i 7, the offset must lead to "7 0
    // obj".
    const std::string head = std::to_string(first + i) + " 0 obj";
    if (off < pdf.size() && pdf.compare(off, head.size(), head) == 0) continue;
    pdf.replace(at, 18, "0000000000 65535 f");
  }
}

// cairo takes the attributes as a C string, so a NUL would cut them off inside the quotes.
bool ValidName(std::string_view s) { return !s.empty() && s.find('\0') == std::string_view::npos; }

}  // namespace

TSkPdfDocument::TSkPdfDocument(TWriter AWrite, TSkPdfMetadata AMeta) : F(std::make_unique<TImpl>()) {
  F->Write = std::move(AWrite);
  F->Meta = std::move(AMeta);
  // This size holds only until BeginPage sets the page's own.
  F->Surface = cairo_pdf_surface_create_for_stream(CollectBytes, &F->Bytes, 612, 792);
  cairo_pdf_surface_restrict_to_version(F->Surface, CAIRO_PDF_VERSION_1_5);
  if (F->Meta.RasterDpi > 0 && std::isfinite(F->Meta.RasterDpi))
    cairo_surface_set_fallback_resolution(F->Surface, F->Meta.RasterDpi, F->Meta.RasterDpi);
  if (!F->Meta.Title.empty()) cairo_pdf_surface_set_metadata(F->Surface, CAIRO_PDF_METADATA_TITLE, F->Meta.Title.c_str());
  if (!F->Meta.Author.empty())
    cairo_pdf_surface_set_metadata(F->Surface, CAIRO_PDF_METADATA_AUTHOR, F->Meta.Author.c_str());
  if (!F->Meta.Subject.empty())
    cairo_pdf_surface_set_metadata(F->Surface, CAIRO_PDF_METADATA_SUBJECT, F->Meta.Subject.c_str());
  if (!F->Meta.Keywords.empty())
    cairo_pdf_surface_set_metadata(F->Surface, CAIRO_PDF_METADATA_KEYWORDS, F->Meta.Keywords.c_str());
  if (!F->Meta.Creator.empty())
    cairo_pdf_surface_set_metadata(F->Surface, CAIRO_PDF_METADATA_CREATOR, F->Meta.Creator.c_str());
}

TSkPdfDocument::~TSkPdfDocument() {
  // The canvas goes before its surface. Without a Close the writer is never called; destroying the
  // surface can still append to Bytes, which lives until F goes.
  F->Page.reset();
  if (F->Surface) cairo_surface_destroy(F->Surface);
}

TSkCanvas* TSkPdfDocument::BeginPage(float AWidth, float AHeight) {
  if (F->Closed) throw Exception("PDF-Dokument ist bereits geschlossen");
  // A page still open is ended first, which invalidates the canvas pointer handed out for it.
  if (F->Page) EndPage();
  // NaN, infinite and smaller sides become 1. The cap at 1e6 below keeps the conversion to int32_t
  // in range.
  const double w = std::isfinite(AWidth) && AWidth >= 1 ? AWidth : 1, h = std::isfinite(AHeight) && AHeight >= 1 ? AHeight : 1;
  cairo_pdf_surface_set_size(F->Surface, w, h);
  F->Page.reset(new TSkCanvas(cairo_create(F->Surface), static_cast<int32_t>(std::min(w, 1e6)),
                              static_cast<int32_t>(std::min(h, 1e6))));
  return F->Page.get();
}

void TSkPdfDocument::EndPage() {
  if (!F->Page) return;
  cairo_show_page(static_cast<cairo_t*>(F->Page->Handle()));
  F->Page.reset();
}

void TSkPdfDocument::Close() {
  if (F->Closed) return;
  EndPage();
  // Set before the steps that throw: a second Close after a failure does nothing, and BeginPage
  // refuses from here on.
  F->Closed = true;
  cairo_surface_finish(F->Surface);
  const cairo_status_t st = cairo_surface_status(F->Surface);
  cairo_surface_destroy(F->Surface);
  F->Surface = nullptr;
  if (st != CAIRO_STATUS_SUCCESS) throw Exception(std::string("PDF-Ausgabe fehlgeschlagen: ") + cairo_status_to_string(st));
  FreeUnwrittenObjects(F->Bytes);
  // The result is not looked at: when the new name is too long, the producer written by cairo
  // stays.
  if (!F->Meta.Producer.empty()) SkPdfReplaceProducer(F->Bytes, F->Meta.Producer);
  std::string bytes = std::move(F->Bytes);
  F->Write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

void SkAnnotateNamedDestination(TSkCanvas& ACanvas, TPointF APoint, std::string_view AName) {
  cairo_t* cr = static_cast<cairo_t*>(ACanvas.Handle());
  if (!IsPdf(cr) || !ValidName(AName)) return;
  double x = APoint.X, y = APoint.Y;
  cairo_user_to_device(cr, &x, &y);
  Tag(cr, CAIRO_TAG_DEST, "name=" + Quoted(AName) + " x=" + Num(x) + " y=" + Num(y));
}

void SkAnnotateLinkToDestination(TSkCanvas& ACanvas, const TRectF& ARect, std::string_view AName) {
  cairo_t* cr = static_cast<cairo_t*>(ACanvas.Handle());
  if (!IsPdf(cr) || !ValidName(AName)) return;
  Tag(cr, CAIRO_TAG_LINK, "dest=" + Quoted(AName) + " " + DeviceRect(cr, ARect));
}

void SkAnnotateRectWithURL(TSkCanvas& ACanvas, const TRectF& ARect, std::string_view AUrl) {
  cairo_t* cr = static_cast<cairo_t*>(ACanvas.Handle());
  if (!IsPdf(cr) || !ValidName(AUrl)) return;
  Tag(cr, CAIRO_TAG_LINK, "uri=" + Quoted(AUrl) + " " + DeviceRect(cr, ARect));
}

bool SkPdfReplaceProducer(std::string& APdf, std::string_view AProducer) {
  // The document information is written last: search from the end.
  const size_t key = APdf.rfind("/Producer");
  if (key == std::string::npos) return false;
  size_t open = key + 9;
  while (open < APdf.size() && (APdf[open] == ' ' || APdf[open] == '\n' || APdf[open] == '\r')) ++open;
  if (open >= APdf.size() || APdf[open] != '(') return false;
  // Parentheses may nest inside a PDF string, and a backslash takes the next character out of the
  // count, so the literal ends where the depth returns to 0.
  int depth = 0;
  size_t close = open;
  for (; close < APdf.size(); ++close) {
    const char c = APdf[close];
    if (c == '\\') {
      ++close;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')' && --depth == 0) {
      break;
    }
  }
  if (close >= APdf.size()) return false;
  std::string lit = "(";
  for (char c : AProducer) {
    if (c == '(' || c == ')' || c == '\\') lit += '\\';
    lit += c;
  }
  lit += ')';
  const size_t oldLen = close - open + 1;
  if (lit.size() > oldLen) return false;
  // Blanks after the closing parenthesis are plain white space to a PDF reader. If the old literal
  // takes 14 bytes and the new one is (Zef), 9 blanks follow it.
  lit.append(oldLen - lit.size(), ' ');
  APdf.replace(open, oldLen, lit);
  return true;
}
