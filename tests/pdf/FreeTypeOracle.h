// FreeType as an independent judge of our font readers (tests only).
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BBOX_H

#include <string>

#include "platform/rtl/zefRtl.SysUtils.h"

namespace zef::test {

// One face loaded by FreeType from a file or from bytes that the object keeps.
class TFreeTypeFace {
 public:
  explicit TFreeTypeFace(const std::string& fileName) {
    if (FT_Init_FreeType(&FLib) == 0) FOk = FT_New_Face(FLib, fileName.c_str(), 0, &FFace) == 0;
  }
  explicit TFreeTypeFace(TBytes data) : FData(std::move(data)) {
    if (FT_Init_FreeType(&FLib) == 0)
      FOk = FT_New_Memory_Face(FLib, FData.data(), static_cast<FT_Long>(FData.size()), 0, &FFace) == 0;
  }
  ~TFreeTypeFace() {
    if (FFace) FT_Done_Face(FFace);
    if (FLib) FT_Done_FreeType(FLib);
  }
  TFreeTypeFace(const TFreeTypeFace&) = delete;
  TFreeTypeFace& operator=(const TFreeTypeFace&) = delete;
  bool Ok() const { return FOk; }
  FT_Face Face() const { return FFace; }

  // Loads a glyph unscaled and unhinted; false when FreeType refuses it.
  bool Load(unsigned gid) const { return FOk && FT_Load_Glyph(FFace, gid, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0; }
  // The exact bounding box of the loaded glyph's outline, in font units.
  FT_BBox ExactBox() const {
    FT_BBox b{};
    FT_Outline_Get_BBox(&FFace->glyph->outline, &b);
    return b;
  }
  long Advance() const { return FFace->glyph->metrics.horiAdvance; }
  int Points() const { return FFace->glyph->outline.n_points; }

 private:
  TBytes FData;
  FT_Library FLib = nullptr;
  FT_Face FFace = nullptr;
  bool FOk = false;
};

}  // namespace zef::test
