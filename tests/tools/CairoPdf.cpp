#include "CairoPdf.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <map>
#include <memory>

namespace zef::test {

namespace {
const cairo_user_data_key_t kFaceKey{};
}

bool MakeCairoPdf(const std::string& path, const std::vector<std::vector<TCairoRun>>& pages, std::string& error) {
  FT_Library lib;
  if (FT_Init_FreeType(&lib)) {
    error = "FreeType";
    return false;
  }
  cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 595, 842);
  cairo_t* cr = cairo_create(surface);
  std::map<std::string, std::pair<FT_Face, cairo_font_face_t*>> faces;
  bool ok = true;
  for (const auto& page : pages) {
    for (const auto& run : page) {
      auto it = faces.find(run.FontFile);
      if (it == faces.end()) {
        FT_Face face;
        if (FT_New_Face(lib, run.FontFile.c_str(), 0, &face)) {
          error = "cannot open " + run.FontFile;
          ok = false;
          break;
        }
        cairo_font_face_t* cf = cairo_ft_font_face_create_for_ft_face(face, 0);
        cairo_font_face_set_user_data(cf, &kFaceKey, face, nullptr);
        it = faces.emplace(run.FontFile, std::make_pair(face, cf)).first;
      }
      cairo_set_font_face(cr, it->second.second);
      cairo_set_font_size(cr, run.Size);
      cairo_scaled_font_t* sf = cairo_get_scaled_font(cr);
      cairo_glyph_t* glyphs = nullptr;
      int nglyphs = 0;
      cairo_text_cluster_t* clusters = nullptr;
      int nclusters = 0;
      cairo_text_cluster_flags_t flags{};
      if (cairo_scaled_font_text_to_glyphs(sf, run.X, run.Y, run.Text.data(), static_cast<int>(run.Text.size()), &glyphs,
                                           &nglyphs, &clusters, &nclusters, &flags) != CAIRO_STATUS_SUCCESS) {
        error = "text_to_glyphs";
        ok = false;
        break;
      }
      std::vector<cairo_glyph_t> g(glyphs, glyphs + nglyphs);
      std::vector<cairo_text_cluster_t> c(clusters, clusters + nclusters);
      if (run.Ligatures) {
        FT_Face face = it->second.first;
        FT_UInt fi = FT_Get_Name_Index(face, const_cast<char*>("fi"));
        FT_UInt fl = FT_Get_Name_Index(face, const_cast<char*>("fl"));
        std::vector<cairo_glyph_t> g2;
        std::vector<cairo_text_cluster_t> c2;
        // One cluster per character and glyph here: the toy text path maps them one to one.
        size_t bytePos = 0;
        for (size_t i = 0; i < c.size(); ++i) {
          char ch = run.Text[bytePos];
          char nx = (i + 1 < c.size()) ? run.Text[bytePos + c[i].num_bytes] : 0;
          FT_UInt lig = (ch == 'f' && nx == 'i') ? fi : (ch == 'f' && nx == 'l') ? fl : 0;
          if (lig && c[i].num_glyphs == 1 && c[i + 1].num_glyphs == 1) {
            cairo_glyph_t x = g[i];
            x.index = lig;
            g2.push_back(x);
            c2.push_back({c[i].num_bytes + c[i + 1].num_bytes, 1});
            bytePos += c[i].num_bytes + c[i + 1].num_bytes;
            ++i;
            continue;
          }
          g2.push_back(g[i]);
          c2.push_back(c[i]);
          bytePos += c[i].num_bytes;
        }
        g = g2;
        c = c2;
      }
      cairo_show_text_glyphs(cr, run.Text.data(), static_cast<int>(run.Text.size()), g.data(), static_cast<int>(g.size()),
                             c.data(), static_cast<int>(c.size()), flags);
      cairo_glyph_free(glyphs);
      cairo_text_cluster_free(clusters);
    }
    if (!ok) break;
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  if (ok && cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    error = cairo_status_to_string(cairo_surface_status(surface));
    ok = false;
  }
  cairo_surface_destroy(surface);
  for (auto& [name, f] : faces) cairo_font_face_destroy(f.second);
  for (auto& [name, f] : faces) FT_Done_Face(f.first);
  FT_Done_FreeType(lib);
  return ok;
}

}  // namespace zef::test
