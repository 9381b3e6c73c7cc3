/*
 * Builds and serves a table of SVG texts by key, together with one sorted list of glyph names. The
 * first lookup inflates the embedded zlib stream and passes each record to ZefRibbonRegisterGlyph,
 * which stores the drawing and inserts the name at its sorted place. A failure during the build
 * drops the half-filled table, so the next call starts again. The calls share GTable without a
 * lock and so belong on one thread.
 */
#include "ui/ribbon/zefRibbon.GlyphData.h"

#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "platform/rtl/zefRtl.SysUtils.h"

// The generated table, embedded by the assembler: the uncompressed size (4 bytes, little
// endian), then the zlib stream of the records key, name, SVG text in registration order.
extern "C" const char zefRibbonGlyphData[];
// Marks the position just past the last byte; the data's size is the distance between the two
// symbols.
extern "C" const char zefRibbonGlyphDataEnd[];

namespace {

// Used just to reserve buckets. The number of records that are read comes from the data itself.
constexpr size_t kGlyphCount = 6154;

struct TGlyphTable {
  std::unordered_map<std::string, std::string> Svg;
  std::vector<std::string> Names;  // sorted by the collator, one per case-insensitive name
};

std::unique_ptr<TGlyphTable> GTable;
void (*GBuildHook)() = nullptr;

// Orders names through ICU, or by lower-cased bytes when no collator could be opened. The name
// list is searched by bisection, so the order must stay the same for as long as the table lives.
class TCollator {
 public:
  TCollator() {
    UErrorCode err = U_ZERO_ERROR;
    // The POSIX locale collates by code (capitals apart from small letters): take the root order.
    const std::string locale = uloc_getDefault();
    // An empty locale name asks ICU for the root order, a null one for the default locale.
    FCollator = ucol_open(locale.rfind("en_US_POSIX", 0) == 0 ? "" : nullptr, &err);
    if (U_FAILURE(err)) {
      FCollator = nullptr;
      return;
    }
    // Secondary strength: letter case makes no difference.
    ucol_setStrength(FCollator, UCOL_SECONDARY);
  }
  ~TCollator() {
    if (FCollator) ucol_close(FCollator);
  }
  int Compare(const std::string& A, const std::string& B) const {
    // Names that differ only in the case of their letters are settled here as equal, without
    // asking ICU.
    if (SameText(A, B)) return 0;
    if (FCollator) {
      UErrorCode err = U_ZERO_ERROR;
      const UCollationResult r = ucol_strcollUTF8(FCollator, A.data(), static_cast<int32_t>(A.size()), B.data(),
                                                  static_cast<int32_t>(B.size()), &err);
      if (U_SUCCESS(err)) return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
    }
    const std::string a = LowerCase(A), b = LowerCase(B);
    return a < b ? -1 : a > b ? 1 : 0;
  }

 private:
  static bool SameText(const std::string& A, const std::string& B) {
    if (A.size() != B.size()) return false;
    for (size_t i = 0; i < A.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(A[i])) != std::tolower(static_cast<unsigned char>(B[i]))) return false;
    return true;
  }
  UCollator* FCollator = nullptr;
};

const TCollator& Collator() {
  static const TCollator c;
  return c;
}

// Reads a little-endian number of width bytes and moves at past it: the bytes 34 12 (hex) give
// 0x1234, which is 4660. Width may be at most 4. On a short buffer it raises and leaves at
// unchanged.
uint32_t ReadU32(const std::string& s, size_t& at, size_t width) {
  if (at + width > s.size()) throw Exception("Die Glyph-Tabelle ist beschädigt");
  uint32_t v = 0;
  for (size_t i = 0; i < width; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(s[at + i])) << (8 * i);
  at += width;
  return v;
}

std::string ReadText(const std::string& s, size_t& at, size_t width) {
  const uint32_t n = ReadU32(s, at, width);
  // ReadU32 has made sure that at is not past the end, so the subtraction cannot wrap, whereas at
  // + n could where size_t has 32 bits.
  if (n > s.size() - at) throw Exception("Die Glyph-Tabelle ist beschädigt");
  std::string out = s.substr(at, n);
  at += n;
  return out;
}

void RegisterEmbeddedGlyphs() {
  const size_t size = static_cast<size_t>(zefRibbonGlyphDataEnd - zefRibbonGlyphData);
  if (size < 4) throw Exception("Die Glyph-Tabelle ist beschädigt");
  size_t at = 0;
  const std::string head(zefRibbonGlyphData, 4);
  // Goes into uncompress as the buffer's capacity and comes back as the number of bytes written. A
  // stream that yields fewer bytes than announced is therefore rejected too.
  uLongf rawSize = ReadU32(head, at, 4);
  std::string raw(rawSize, '\0');
  if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &rawSize,
                 reinterpret_cast<const Bytef*>(zefRibbonGlyphData + 4), static_cast<uLong>(size - 4)) != Z_OK ||
      rawSize != raw.size())
    throw Exception("Die Glyph-Tabelle ist beschädigt");
  // From here on at counts in the inflated text, which starts with a 4-byte record count. Key and
  // name carry 2-byte lengths, the SVG text a 4-byte one.
  at = 0;
  const uint32_t count = ReadU32(raw, at, 4);
  for (uint32_t i = 0; i < count; ++i) {
    std::string key = ReadText(raw, at, 2);
    std::string name = ReadText(raw, at, 2);
    std::string svg = ReadText(raw, at, 4);
    ZefRibbonRegisterGlyph(key, name, svg);
  }
}

}  // namespace

namespace zef::ribbon::detail {
bool GlyphTableBuilt() { return GTable != nullptr; }
void ResetGlyphTable() { GTable.reset(); }
// The hook stays set for later builds until it is replaced; null turns it off.
void SetGlyphTableBuildHook(void (*AHook)()) { GBuildHook = AHook; }
bool GlyphNameLess(const std::string& A, const std::string& B) { return Collator().Compare(A, B) < 0; }
}  // namespace zef::ribbon::detail

// Needs a table that already exists, and does not create one itself. Keys must be unique, but a
// name may come again under another key: after "Add", a later "add" stores its drawing and leaves
// the name list alone.
void ZefRibbonRegisterGlyph(const std::string& AKey, const std::string& AName, const std::string& ASvg) {
  if (!GTable) throw Exception("Die Glyph-Tabelle ist nicht angelegt");
  if (!GTable->Svg.emplace(AKey, ASvg).second) throw Exception("Doppelter Glyph-Schlüssel: " + AKey);
  std::vector<std::string>& names = GTable->Names;
  const TCollator& c = Collator();
  const auto at = std::lower_bound(names.begin(), names.end(), AName,
                                   [&c](const std::string& a, const std::string& b) { return c.Compare(a, b) < 0; });
  if (at != names.end() && c.Compare(*at, AName) == 0) return;  // the form added first stays
  names.insert(at, AName);
}

void ZefRibbonEnsureGlyphTable() {
  if (GTable) return;
  // The table has to exist before the hook and the registrations run, as both may call
  // ZefRibbonRegisterGlyph. A non-null GTable also counts as fully built, which is why a failed
  // build must reset it.
  GTable = std::make_unique<TGlyphTable>();
  GTable->Svg.reserve(kGlyphCount);
  try {
    if (GBuildHook) GBuildHook();
    RegisterEmbeddedGlyphs();
  } catch (...) {
    GTable.reset();
    throw;
  }
}

std::string ZefRibbonGlyphSvg(const std::string& AKey) {
  if (AKey.empty()) return {};
  ZefRibbonEnsureGlyphTable();
  const auto it = GTable->Svg.find(AKey);
  return it == GTable->Svg.end() ? std::string() : it->second;
}

// Entries already in AList stay in front; the names are added behind them without merging or
// re-sorting.
void ZefRibbonGlyphNames(std::vector<std::string>* AList) {
  if (!AList) return;
  ZefRibbonEnsureGlyphTable();
  AList->insert(AList->end(), GTable->Names.begin(), GTable->Names.end());
}
