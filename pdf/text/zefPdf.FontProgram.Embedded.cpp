#include <algorithm>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Filters.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/text/zefPdf.Font.h"
#include "pdf/text/zefPdf.FontProgram.h"
#include "pdf/text/zefPdf.Encoding.h"
#include "pdf/text/zefPdf.TrueType.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// The glyph a simple font draws for a code; WinAnsiEncoding's unused codes draw the bullet.
std::string GlyphNameOf(TpdfFont* AFont, uint32_t ACode) {
  return AFont->WinAnsiBullet(ACode) ? std::string("bullet") : AFont->GlyphName(ACode);
}

uint32_t FirstCodePoint(const std::string& s) {
  if (s.empty()) return 0;
  size_t pos = 0;
  return Utf8Next(s, pos);
}

}  // namespace

std::unique_ptr<TpdfFontProgram> PdfLoadEmbeddedProgram(TpdfFont* AFont) {
  TpdfStream* ff = AFont ? AFont->FontFile() : nullptr;
  if (!ff) return nullptr;
  TpdfDocument* doc = AFont->Document();
  TBytes data = doc->StreamData(ff, kPdfMaxFontBytes);
  switch (AFont->FontFileKind()) {
    case ffType1:
      // A Length1 outside int32 or below 0 is unknown.
      return std::make_unique<TpdfType1Program>(data, std::max(0, doc->ResolveInt(ff->Dict()->Get("Length1"), 0)));
    case ffTrueType:
    case ffOpenType:
      return std::make_unique<TpdfTrueTypeProgram>(std::make_unique<TpdfTrueType>(std::move(data), 0));
    case ffCFF:
    case ffCIDCFF:
      return std::make_unique<TpdfCffProgram>(std::move(data));
    default:
      return nullptr;
  }
}

int32_t PdfEmbeddedGid(TpdfFont* AFont, TpdfFontProgram* AProgram, uint32_t ACode) {
  auto* tt = dynamic_cast<TpdfTrueTypeProgram*>(AProgram);
  auto* cff = dynamic_cast<TpdfCffProgram*>(AProgram);
  int32_t gid = -1;
  if (AFont->Kind() == fkType0) {
    uint32_t cid = AFont->Cid(ACode);
    gid = cff ? cff->GidByCid(static_cast<int32_t>(cid)) : static_cast<int32_t>(AFont->Gid(cid));
  } else if (AFont->Kind() == fkTrueType) {
    if (tt) {
      const TpdfTrueType& f = tt->Font();
      uint16_t g = 0;
      if (f.HasCmap(3, 0))
        for (uint32_t off : {0u, 0xF000u, 0xF100u, 0xF200u})
          if (f.CmapLookup(3, 0, ACode + off, g) && g != 0) {
            gid = g;
            break;
          }
      const std::string name = GlyphNameOf(AFont, ACode);
      std::string v = name.empty() ? std::string() : PdfGlyphNameToUnicode(name);
      if (gid <= 0 && !v.empty() && f.CmapLookup(3, 1, FirstCodePoint(v) & 0xFFFF, g) && g != 0) gid = g;
      if (gid <= 0 && !name.empty() && tt->GidByName(name) > 0) gid = tt->GidByName(name);
      if (gid <= 0 && f.CmapLookup(1, 0, ACode, g) && g != 0) gid = g;
      if (gid <= 0 && v.empty()) {
        std::string u = AFont->UnicodeStrict(ACode);
        if (!u.empty() && f.CmapLookup(3, 1, FirstCodePoint(u) & 0xFFFF, g) && g != 0) gid = g;
      }
      if (gid <= 0) gid = f.GlyphIndex(ACode);
    }
  } else {
    const std::string name = GlyphNameOf(AFont, ACode);
    if (AFont->HasEncoding() && !name.empty()) gid = AProgram->GidByName(name);
    if (gid < 0) gid = AProgram->GidByCode(static_cast<int32_t>(ACode));
    if (gid < 0 && !name.empty()) gid = AProgram->GidByName(name);
    if (gid < 0 && cff && !cff->CIDKeyed()) gid = static_cast<int32_t>(ACode);
  }
  return gid;
}
