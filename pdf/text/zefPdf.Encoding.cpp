/*
 * Fills the 256 glyph names of a simple font and turns glyph names into UTF-8 text. Init writes
 * all entries from a base table, so it must run before ApplyDifferences, which overwrites single
 * codes. PdfGlyphNameToUnicode drops a suffix, splits the rest at underscores and lets
 * MapComponent resolve each piece through the glyph lists or its hex digits. A name that cannot be
 * resolved adds no text and raises no error.
 */
#include "pdf/text/zefPdf.Encoding.h"

#include <cstring>

#include "pdf/core/zefPdf.Objects.h"
#include "pdf/text/zefPdf.FontData.h"
#include "pdf/text/zefPdf.GlyphList.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// Names are ASCII, so byte order is the ordinal UTF-16 order of the tables.
const char* Lookup(const TpdfGlyphTable& t, std::string_view name) {
  // Binary search over the half-open range from lo to hi; it relies on the table being sorted by
  // bytes.
  size_t lo = 0, hi = t.Count;
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    const char* n = t.Names[mid];
    size_t nl = std::strlen(n);
    int c = std::memcmp(n, name.data(), std::min(nl, name.size()));
    // The view has no terminator, so only the shared length was compared. On a tie the shorter
    // name sorts first: "a" comes before "ab".
    if (c == 0) c = nl < name.size() ? -1 : (nl > name.size() ? 1 : 0);
    if (c == 0) return t.Text[mid];
    if (c < 0) lo = mid + 1;
    else hi = mid;
  }
  return nullptr;
}

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool AllHex(std::string_view s) {
  for (char c : s)
    if (Hex(c) < 0) return false;
  return true;
}

// True means the piece was recognised, not that text was added: a surrogate value returns true and
// leaves out unchanged. The main list comes before the hex forms, the dingbats last.
bool MapComponent(std::string_view c, std::string& out) {
  if (c.empty()) return false;
  if (const char* t = Lookup(PdfAglTable, c)) {
    out += t;
    return true;
  }
  // Takes one or more groups of four digits: "uni00410042" gives "AB". A surrogate group is
  // skipped and the others are kept.
  if (c.size() > 6 && c.substr(0, 3) == "uni" && (c.size() - 3) % 4 == 0 && AllHex(c.substr(3))) {
    for (size_t i = 3; i < c.size(); i += 4) {
      char32_t v = 0;
      for (size_t k = 0; k < 4; ++k) v = v * 16 + Hex(c[i + k]);
      if (v < 0xD800 || v > 0xDFFF) AppendUtf8(out, v);
    }
    return true;
  }
  // Four to six digits form one code point: "u1F600" gives U+1F600. Six digits can exceed
  // 0x10FFFF, hence the range test below.
  if (c[0] == 'u' && c.size() >= 5 && c.size() <= 7 && AllHex(c.substr(1))) {
    char32_t v = 0;
    for (size_t i = 1; i < c.size(); ++i) v = v * 16 + Hex(c[i]);
    if ((v >= 0xD800 && v <= 0xDFFF) || v > 0x10FFFF) return true;
    AppendUtf8(out, v);
    return true;
  }
  if (const char* t = Lookup(PdfZapfTable, c)) {
    out += t;
    return true;
  }
  return false;
}

}  // namespace

void TpdfSimpleEncoding::Init(TpdfBaseEncoding ABase) {
  const char* const* table = nullptr;
  switch (ABase) {
    case beStandard: table = PdfStandardEncodingNames; break;
    case beWinAnsi: table = PdfWinAnsiEncodingNames; break;
    case beMacRoman: table = PdfMacRomanEncodingNames; break;
    // The remaining bases have no table here; the loop then clears every name, including those of
    // an earlier Init.
    default: break;
  }
  for (int i = 0; i < 256; ++i) {
    if (table) Names[i] = table[i];
    else Names[i].clear();
  }
}

void TpdfSimpleEncoding::ApplyDifferences(const TpdfArray* ADifferences) {
  if (!ADifferences) return;
  int64_t code = 0;
  for (int32_t i = 0; i < ADifferences->Count(); ++i) {
    TpdfObject* item = ADifferences->Items(i);
    if (const auto* n = PdfCast<TpdfNumber>(item)) {
      // A real number (not allowed here) counts as code 0, as its integer form is unset.
      code = n->IsInt() ? n->IntValue() : 0;
    } else if (const auto* nm = PdfCast<TpdfName>(item)) {
      // A number sets the position and each name takes it and moves on: [65 /A /B 97 /a] names 65,
      // 66 and 97. A name outside 0 to 255 is dropped but still advances, so after -1 the second
      // name lands on code 0.
      if (code >= 0 && code <= 255) Names[code] = nm->Value();
      // Stops at the maximum because a signed overflow would be undefined.
      if (code < INT64_MAX) ++code;
    }
  }
}

// An empty AGlyph finds the first code without a name.
int32_t TpdfSimpleEncoding::Code(std::string_view AGlyph) const {
  for (int i = 0; i < 256; ++i)
    if (Names[i] == AGlyph) return i;
  return -1;
}

bool PdfBaseEncodingByName(std::string_view AName, TpdfBaseEncoding& ABase) {
  if (AName == "WinAnsiEncoding") ABase = beWinAnsi;
  else if (AName == "MacRomanEncoding") ABase = beMacRoman;
  else if (AName == "StandardEncoding" || AName == "MacExpertEncoding") ABase = beStandard;
  else return false;
  return true;
}

std::string PdfGlyphNameToUnicode(std::string_view AGlyphName) {
  std::string out;
  if (AGlyphName.empty()) return out;
  size_t dot = AGlyphName.find('.');
  // "A.sc" is read as "A", while a name that starts with a dot, such as ".notdef", has no text.
  if (dot == 0) return out;
  std::string_view rest = AGlyphName.substr(0, dot);
  if (rest.find('_') == std::string_view::npos) {
    MapComponent(rest, out);
    return out;
  }
  size_t p = 0;
  // For "f_f_i" the pieces f, f and i are appended in turn. An empty piece, as after a trailing
  // underscore, adds nothing, and p passes the size after the last piece, which ends the loop.
  while (p <= rest.size()) {
    size_t u = rest.find('_', p);
    if (u == std::string_view::npos) u = rest.size();
    MapComponent(rest.substr(p, u - p), out);
    p = u + 1;
  }
  return out;
}
