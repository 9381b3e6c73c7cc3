#include "CairoDraw.h"

#include <cairo-pdf.h>
#include <cairo.h>

namespace zef::test {

namespace {

void Linear(cairo_t* cr) {
  cairo_pattern_t* p = cairo_pattern_create_linear(20, 0, 180, 0);
  cairo_pattern_add_color_stop_rgb(p, 0, 1, 0, 0);
  cairo_pattern_add_color_stop_rgb(p, 0.5, 1, 1, 0);
  cairo_pattern_add_color_stop_rgb(p, 1, 0, 0, 1);
  cairo_rectangle(cr, 10, 10, 180, 60);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  // Reflected extension with a translucent stop.
  p = cairo_pattern_create_linear(40, 80, 80, 140);
  cairo_pattern_add_color_stop_rgba(p, 0, 0, 0.6, 0, 1);
  cairo_pattern_add_color_stop_rgba(p, 1, 0, 0, 0.8, 0.4);
  cairo_pattern_set_extend(p, CAIRO_EXTEND_REFLECT);
  cairo_rectangle(cr, 10, 80, 180, 60);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
}

void Radial(cairo_t* cr) {
  cairo_pattern_t* p = cairo_pattern_create_radial(70, 60, 5, 100, 75, 70);
  cairo_pattern_add_color_stop_rgb(p, 0, 1, 1, 1);
  cairo_pattern_add_color_stop_rgb(p, 0.4, 0.9, 0.3, 0.1);
  cairo_pattern_add_color_stop_rgb(p, 1, 0.1, 0.1, 0.5);
  cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
  cairo_rectangle(cr, 0, 0, 200, 150);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
}

void Group(cairo_t* cr) {
  cairo_set_source_rgb(cr, 0.2, 0.4, 0.9);
  cairo_rectangle(cr, 10, 10, 120, 80);
  cairo_fill(cr);
  cairo_push_group(cr);
  cairo_set_source_rgb(cr, 1, 0, 0);
  cairo_rectangle(cr, 60, 40, 120, 80);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0, 0.7, 0);
  cairo_arc(cr, 120, 80, 40, 0, 6.2831853);
  cairo_fill(cr);
  cairo_pop_group_to_source(cr);
  cairo_paint_with_alpha(cr, 0.5);
}

void Mask(cairo_t* cr) {
  cairo_set_source_rgb(cr, 0.9, 0.9, 0.2);
  cairo_rectangle(cr, 0, 0, 200, 150);
  cairo_fill(cr);
  cairo_pattern_t* m = cairo_pattern_create_linear(0, 0, 200, 0);
  cairo_pattern_add_color_stop_rgba(m, 0, 0, 0, 0, 1);
  cairo_pattern_add_color_stop_rgba(m, 1, 0, 0, 0, 0);
  cairo_set_source_rgb(cr, 0.1, 0.2, 0.8);
  cairo_mask(cr, m);
  cairo_pattern_destroy(m);
  // A radial mask over a red square.
  m = cairo_pattern_create_radial(100, 75, 0, 100, 75, 50);
  cairo_pattern_add_color_stop_rgba(m, 0, 0, 0, 0, 1);
  cairo_pattern_add_color_stop_rgba(m, 1, 0, 0, 0, 0);
  cairo_set_source_rgb(cr, 1, 0, 0);
  cairo_mask(cr, m);
  cairo_pattern_destroy(m);
}

void Operator(cairo_t* cr, int op) {
  cairo_set_source_rgb(cr, 0.2, 0.6, 0.9);
  cairo_rectangle(cr, 10, 10, 110, 90);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0.9, 0.8, 0.1);
  cairo_rectangle(cr, 130, 10, 60, 130);
  cairo_fill(cr);
  cairo_set_operator(cr, static_cast<cairo_operator_t>(op));
  cairo_set_source_rgba(cr, 0.9, 0.2, 0.3, 0.8);
  cairo_rectangle(cr, 60, 50, 120, 80);
  cairo_fill(cr);
}

}  // namespace

int CairoOperatorCount() { return CAIRO_OPERATOR_HSL_LUMINOSITY + 1; }

bool MakeCairoScenePdf(const std::string& path, const std::string& scene, std::string& error) {
  cairo_surface_t* s = cairo_pdf_surface_create(path.c_str(), 200, 150);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    error = cairo_status_to_string(cairo_surface_status(s));
    cairo_surface_destroy(s);
    return false;
  }
  cairo_t* cr = cairo_create(s);
  if (scene == "linear") Linear(cr);
  else if (scene == "radial") Radial(cr);
  else if (scene == "group") Group(cr);
  else if (scene == "mask") Mask(cr);
  else if (scene.rfind("operator-", 0) == 0) Operator(cr, std::stoi(scene.substr(9)));
  else error = "unknown scene " + scene;
  cairo_show_page(cr);
  cairo_status_t st = cairo_status(cr);
  cairo_destroy(cr);
  cairo_surface_finish(s);
  if (st == CAIRO_STATUS_SUCCESS) st = cairo_surface_status(s);
  cairo_surface_destroy(s);
  if (st != CAIRO_STATUS_SUCCESS) error = cairo_status_to_string(st);
  return error.empty();
}

}  // namespace zef::test
