// Fuzz target for the font readers: the first byte chooses the sfnt reader with its
// glyf outlines, cmap and post lookups and subsetting, the CFF program or the Type 1
// program; the rest is the font data.
#include <cstddef>
#include <cstdint>

#include "pdf/text/zefPdf.FontProgram.h"
#include "pdf/text/zefPdf.TrueType.h"

namespace {

constexpr int32_t kMaxGlyphs = 300;

void Outlines(TpdfFontProgram& p) {
  TpdfPath path;
  const int32_t n = p.GlyphCount() < kMaxGlyphs ? p.GlyphCount() : kMaxGlyphs;
  for (int32_t g = -1; g <= n; ++g) {
    p.GlyphPath(g, path);
    p.Advance(g);
    p.GlyphName(g);
  }
  p.GidByName("A");
  for (int32_t c : {0, 65, 255, 300}) p.GidByCode(c);
  p.GidByCid(1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 18)) return 0;
  TBytes bytes(data + 1, data + size);
  try {
    switch (data[0] % 3) {
      case 0: {
        auto font = std::make_unique<TpdfTrueType>(bytes, data[0] / 3);
        const TpdfTrueType& f = *font;
        f.GlyphToUnicode();
        uint16_t g;
        f.CmapLookup(3, 1, 65, g);
        f.CmapLookup(1, 0, 65, g);
        if (!f.IsCFF()) {
          const uint16_t glyphs[] = {1, 2, 3, 5, 8, 13};
          const int32_t advances[] = {500, -1, 700};
          TpdfTrueType sub(f.Subset(glyphs, {}, advances));
        }
        TpdfTrueTypeProgram prog(std::move(font));
        Outlines(prog);
        break;
      }
      case 1: {
        TpdfCffProgram prog(bytes);
        Outlines(prog);
        break;
      }
      default: {
        TpdfType1Program prog(bytes, 0);
        Outlines(prog);
        break;
      }
    }
  } catch (const EpdfError&) {
  } catch (const EConvertError&) {
  }
  return 0;
}
