// The glyph lists as constant sorted tables (the data lives in the generated .cpp).
#pragma once

#include <cstddef>

// Names sorted by ordinal comparison; Text holds each name's Unicode string as UTF-8.
struct TpdfGlyphTable {
  const char* const* Names;
  const char* const* Text;
  size_t Count;
};

// The Adobe Glyph List 2.0 (4281 entries).
extern const TpdfGlyphTable PdfAglTable;
// The ITC Zapf Dingbats glyph list (201 entries).
extern const TpdfGlyphTable PdfZapfTable;
