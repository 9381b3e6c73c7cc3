// Converter: fonts. Every font shown gets embedded (an installed TrueType face stands in
// for a missing program), Unicode maps where the level asks for them, and the entries
// whose rules differ between the parts.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Filters.h"
#include "pdf/pdfa/zefPdf.PdfAConvert.h"
#include "pdf/text/zefPdf.Content.h"
#include "pdf/text/zefPdf.Encoding.h"
#include "pdf/text/zefPdf.Font.h"
#include "pdf/text/zefPdf.FontProgram.h"
#include "pdf/text/zefPdf.Std14.h"
#include "pdf/text/zefPdf.SystemFonts.h"
#include "pdf/text/zefPdf.TrueType.h"
#include "pdf/write/zefPdf.Writer.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "platform/rtl/zefRtl.Translate.h"

namespace {

// Repairs the fonts of a document being converted, so that text draws from embedded programs and
// maps to Unicode where the level asks for it. FixFonts passes each registered font to FixFont,
// which sends it by kind to a repair of Type 3, Type 0 or embedded simple fonts, or to a
// substitution if it is shown but not embedded. FUsed, which holds the shown codes per font
// dictionary, decides whether a font is worth replacing and which codes need a Unicode value. The
// free functions build the byte formats this takes: cmap tables, ToUnicode text, subset tags and
// descriptors. Dictionary edits come before the TpdfFont objects that must see them.
constexpr int32_t kFlagFixedPitch = 1;
// Bits of the descriptor's Flags entry. Symbolic and nonsymbolic exclude each other, so a switch
// has to clear both before it sets one.
constexpr int32_t kFlagSymbolic = 4;
constexpr int32_t kFlagNonsymbolic = 32;
constexpr int32_t kFlagItalic = 64;
// A bfchar block of a CMap holds at most 100 entries, so longer maps are split into several
// blocks.
constexpr size_t kBfCharBlock = 100;

// Valid for k from 1 to 31; at 0 or 32 one of the shifts would be as wide as the type, which is
// undefined.
uint32_t Rot(uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }

// Tests that a program entry is present, not that the program can be read; a missing descriptor
// counts as not embedded.
bool Embedded(TpdfDict* ADescriptor) {
  return ADescriptor && (ADescriptor->Has("FontFile") || ADescriptor->Has("FontFile2") || ADescriptor->Has("FontFile3"));
}

// The code's Unicode without the characters a ToUnicode map must not carry.
std::u16string CleanUnicode(TpdfFont& AFont, uint32_t ACode) {
  std::u16string u = Utf8ToUtf16(AFont.UnicodeStrict(ACode));
  std::erase_if(u, [](char16_t c) { return c == 0 || c == 0xFEFF || c == 0xFFFE; });
  return u;
}

// True when the code has no Unicode at all or when one unit of it is unwanted, even if
// CleanUnicode would still leave a usable rest. The view is given its length of 3 because the
// literal starts with a zero character, at which a plain C string would end.
bool HasBadUnicode(TpdfFont& AFont, uint32_t ACode) {
  const std::u16string u = Utf8ToUtf16(AFont.UnicodeStrict(ACode));
  return u.empty() || u.find_first_of(std::u16string_view(u"\u0000\uFEFF\uFFFE", 3)) != std::u16string::npos;
}

bool ContainsNoCase(std::string_view AText, std::string_view AWord) {
  return LowerCase(AText).find(LowerCase(AWord)) != std::string::npos;
}

// Under the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int32_t RoundEven(double AValue) { return static_cast<int32_t>(std::nearbyint(AValue)); }

// The free TrueType face (Debian's fonts-opensymbol) that stands in for Symbol and ZapfDingbats
// when the installed look-alikes carry CFF outlines, which a substitute may not.
constexpr std::string_view kFreeSymbolFamily = "OpenSymbol";

// Characters of the Symbol and ZapfDingbats encodings that the free face lacks, each with the
// character whose glyph it has in their place: the pieces of large brackets at Adobe's
// private-use positions, rules for the extenders, and look-alikes of the dingbats that check
// boxes and lists use.
// The Unicode map keeps the original character. Sorted by the first column.
constexpr std::pair<char16_t, char16_t> kSymbolLookAlikes[] = {
    {0x203E, 0x00AF}, {0x2044, 0x2215}, {0x239B, 0xF8EB}, {0x239C, 0xF8EC}, {0x239D, 0xF8ED}, {0x239E, 0xF8F6},
    {0x239F, 0xF8F7}, {0x23A0, 0xF8F8}, {0x23A1, 0xF8EE}, {0x23A2, 0xF8EF}, {0x23A3, 0xF8F0}, {0x23A4, 0xF8F9},
    {0x23A5, 0xF8FA}, {0x23A6, 0xF8FB}, {0x23A7, 0xF8F1}, {0x23A8, 0xF8F2}, {0x23A9, 0xF8F3}, {0x23AA, 0xF8F4},
    {0x23AB, 0xF8FC}, {0x23AC, 0xF8FD}, {0x23AD, 0xF8FE}, {0x23AE, 0xF8F5}, {0x23AF, 0x2014}, {0x23D0, 0x007C},
    {0x25C6, 0x2666}, {0x2605, 0x272D}, {0x2701, 0x2702}, {0x2703, 0x2702}, {0x2704, 0x2702}, {0x2764, 0x2665},
    {0x2776, 0x278A}, {0x2777, 0x278B}, {0x2778, 0x278C}, {0x2779, 0x278D}, {0x277A, 0x278E}, {0x277B, 0x278F},
    {0x277C, 0x2790}, {0x277D, 0x2791}, {0x277E, 0x2792}, {0x277F, 0x2793},
};
// The lookup below is a binary search, so an entry added out of order would make it miss
// characters; this stops the build instead.
static_assert(std::is_sorted(std::begin(kSymbolLookAlikes), std::end(kSymbolLookAlikes)));

char16_t SymbolLookAlike(char32_t ACodePoint) {
  const auto* end = std::end(kSymbolLookAlikes);
  const auto* it = std::lower_bound(std::begin(kSymbolLookAlikes), end, ACodePoint,
                                    [](const auto& e, char32_t cp) { return e.first < cp; });
  return it != end && it->first == ACodePoint ? it->second : 0;
}

// Returns the number of the new object, for use in a reference; the document takes ownership of
// the stream.
int32_t NewStreamObject(TpdfDocument* ADoc, TBytes AData, std::unique_ptr<TpdfDict> ADict = nullptr) {
  auto s = std::make_unique<TpdfStream>(std::move(ADict), TBytes());
  PdfSetStreamData(s.get(), std::move(AData), true);
  return ADoc->AddObject(std::move(s));
}

// A font descriptor of an installed face, its metrics in thousandths, referring to its embedded
// program under AFileKey.
int32_t AddFaceDescriptor(TpdfDocument* ADoc, const TpdfTrueType& AFace, const std::string& AName, int32_t AFlags,
                          int32_t AStemV, std::string_view AFileKey, int32_t AFileNum) {
  // Font units become thousandths of an em: an ascender of 1854 at 2048 units per em gives 905. A
  // face that reports no positive size is taken as 1000 units, which also avoids a division by
  // zero.
  const double scale = 1000.0 / (AFace.UnitsPerEm() > 0 ? AFace.UnitsPerEm() : 1000);
  auto fd = std::make_unique<TpdfDict>();
  fd->PutName("Type", "FontDescriptor");
  fd->PutName("FontName", AName);
  fd->PutInt("Flags", AFlags);
  auto bbox = std::make_unique<TpdfArray>();
  for (int32_t v : {AFace.XMin(), AFace.YMin(), AFace.XMax(), AFace.YMax()}) bbox->AddInt(RoundEven(v * scale));
  fd->Put("FontBBox", std::move(bbox));
  fd->PutReal("ItalicAngle", AFace.ItalicAngle());
  fd->PutInt("Ascent", RoundEven(AFace.Ascender() * scale));
  fd->PutInt("Descent", RoundEven(AFace.Descender() * scale));
  // A face without a cap height of its own gets its ascender instead, so the entry is not written
  // as 0 for want of data.
  fd->PutInt("CapHeight", RoundEven((AFace.CapHeight() != 0 ? AFace.CapHeight() : AFace.Ascender()) * scale));
  fd->PutInt("StemV", AStemV);
  fd->PutRef(std::string(AFileKey), AFileNum, 0);
  return ADoc->AddObject(std::move(fd));
}

}  // namespace

namespace zef::pdf::pdfa {

// Bob Jenkins' lookup3 hash in its byte-wise little-endian form. The result feeds the subset tag,
// so any change to the constants or the order of the steps changes font names between runs of
// different builds.
uint32_t HashLittle(std::span<const uint8_t> AKey, uint32_t AInit) {
  uint32_t a, b, c;
  a = b = c = 0xdeadbeefu + static_cast<uint32_t>(AKey.size()) + AInit;
  const uint8_t* k = AKey.data();
  size_t length = AKey.size();
  // Assembles up to four bytes with the lowest first, whatever the byte order or alignment of the
  // machine; bytes beyond n count as zero.
  auto word = [](const uint8_t* p, size_t n) {
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
    return v;
  };
  // The test is greater than 12, not at least 12, so that a last block of 1 to 12 bytes remains
  // for the final mixing. A key of 24 bytes takes one round here and leaves 12.
  while (length > 12) {
    a += word(k, 4);
    b += word(k + 4, 4);
    c += word(k + 8, 4);
    a -= c; a ^= Rot(c, 4);  c += b;
    b -= a; b ^= Rot(a, 6);  a += c;
    c -= b; c ^= Rot(b, 8);  b += a;
    a -= c; a ^= Rot(c, 16); c += b;
    b -= a; b ^= Rot(a, 19); a += c;
    c -= b; c ^= Rot(b, 4);  b += a;
    length -= 12;
    k += 12;
  }
  // Reached with zero only for an empty key, as the loop leaves at least one byte of any other;
  // the start value is then returned unmixed.
  if (length == 0) return c;
  a += word(k, std::min<size_t>(length, 4));
  if (length > 4) b += word(k + 4, std::min<size_t>(length - 4, 4));
  if (length > 8) c += word(k + 8, length - 8);
  c ^= b; c -= Rot(b, 14);
  a ^= c; a -= Rot(c, 11);
  b ^= a; b -= Rot(a, 25);
  c ^= b; c -= Rot(b, 16);
  a ^= c; a -= Rot(c, 4);
  b ^= a; b -= Rot(a, 14);
  c ^= b; c -= Rot(b, 24);
  return c;
}

// Makes the six capital letters before the plus sign of a subset font's name. The same key gives
// the same tag, so repeated conversions with the same input name the font alike.
std::string SubsetTag(std::string_view AKey) {
  TBytes bytes;
  // The key is hashed as UTF-16 with the low byte first, not as the UTF-8 it arrives in.
  for (char16_t u : Utf8ToUtf16(AKey)) {
    bytes.push_back(static_cast<uint8_t>(u & 0xFF));
    bytes.push_back(static_cast<uint8_t>(u >> 8));
  }
  uint32_t h = HashLittle(bytes, 0);
  std::string tag;
  for (uint32_t i = 1; i <= 6; ++i) {
    tag += static_cast<char>('A' + h % 26);
    // Each letter is a remainder by 26, and the round's multiple of 7919 is added to the quotient.
    // A hash of 1000 gives 12, an M; then 1000 / 26 + 7919 = 7957 leaves 1, a B.
    h = h / 26 + i * 7919u;
  }
  return tag;
}

// Font tables store numbers with the high byte first. Only the low 16 bits are written, so a
// negative number comes out in two's complement.
void PutU16(TBytes& AData, int32_t AValue) {
  AData.push_back(static_cast<uint8_t>((AValue >> 8) & 0xFF));
  AData.push_back(static_cast<uint8_t>(AValue & 0xFF));
}

// One segment of a format-4 cmap subtable: codes Start to End map to code + Delta.
struct TCmapSegment {
  uint32_t Start, End;
  // The sum is taken modulo 65536, so a negative difference works once it is cut to 16 bits.
  int32_t Delta;
};

// A cmap table of one Windows (3, AEncoding) subtable of format 4 with the segments, in code
// order, without the closing one.
TBytes Format4Cmap(int32_t AEncoding, std::vector<TCmapSegment> ASegments) {
  // The format demands a last segment that ends at 0xFFFF. With a delta of 1 that code becomes
  // 0x10000, which wraps to glyph 0. Callers must therefore keep 0xFFFF out of their own segments.
  ASegments.push_back({0xFFFF, 0xFFFF, 1});
  const int32_t segCount = static_cast<int32_t>(ASegments.size());
  // p becomes the largest power of two not above segCount and log2 its exponent, for the binary
  // search fields of the header. Five segments, the closing one included, give p = 4 and log2 = 2,
  // so the fields are 8, 2 and a rest of 2.
  int32_t p = 1, log2 = 0;
  while (p * 2 <= segCount) p *= 2, ++log2;
  TBytes d;
  PutU16(d, 0);
  PutU16(d, 1);
  PutU16(d, 3);
  PutU16(d, AEncoding);
  PutU16(d, 0);
  // The subtable starts at byte 12, after 4 bytes of table header and one 8-byte encoding record.
  PutU16(d, 12);
  PutU16(d, 4);
  // The length counts 14 bytes of header, 2 of padding and 8 for each segment: 56 for five
  // segments. It has to fit in 16 bits, so the segment count must stay below 8190.
  PutU16(d, 16 + 8 * segCount);
  PutU16(d, 0);
  PutU16(d, 2 * segCount);
  PutU16(d, 2 * p);
  PutU16(d, log2);
  PutU16(d, 2 * segCount - 2 * p);
  // The four arrays follow in the fixed order of ends, starts, deltas and range offsets, with a
  // zero word after the ends. Range offsets of 0 mean that the glyph is computed from the delta
  // alone.
  for (const TCmapSegment& g : ASegments) PutU16(d, static_cast<int32_t>(g.End));
  PutU16(d, 0);
  for (const TCmapSegment& g : ASegments) PutU16(d, static_cast<int32_t>(g.Start));
  for (const TCmapSegment& g : ASegments) PutU16(d, g.Delta & 0xFFFF);
  for (int32_t i = 0; i < segCount; ++i) PutU16(d, 0);
  return d;
}

// The symbol table (3, 0): code c at 0xF000 + c.
TBytes BuildSymbolCmap(const std::array<uint16_t, 256>& AGlyphOfCode) {
  // Each code with a glyph gets a segment of its own, at most 256 and the closing one. Code 0x41
  // with glyph 5 has the delta 5 - 0xF000 - 65 = -61500, stored as 4036; 0xF041 + 4036 wraps to 5
  // again.
  std::vector<TCmapSegment> segs;
  for (int32_t c = 0; c < 256; ++c)
    if (const uint16_t g = AGlyphOfCode[static_cast<size_t>(c)]; g != 0)
      segs.push_back({0xF000u + c, 0xF000u + c, static_cast<int32_t>(g) - 0xF000 - c});
  return Format4Cmap(0, std::move(segs));
}

// The Unicode table (3, 1) of the characters and glyphs given (at most a few hundred): one segment
// per run of consecutive characters whose glyphs follow one another.
TBytes BuildUnicodeCmap(std::vector<std::pair<uint32_t, uint16_t>> APairs) {
  // Sorting puts the characters in the order the format needs and brings duplicates together.
  // Since pairs also sort by glyph, the lowest glyph of a repeated character is the one that
  // unique keeps.
  std::sort(APairs.begin(), APairs.end());
  APairs.erase(std::unique(APairs.begin(), APairs.end(),
                           [](const auto& a, const auto& b) { return a.first == b.first; }),
               APairs.end());
  std::vector<TCmapSegment> segs;
  for (const auto& [code, glyph] : APairs) {
    // Format 4 has 16-bit codes and 0xFFFF belongs to the closing segment, so characters from
    // there up are left out.
    if (code >= 0xFFFF || glyph == 0) continue;
    const int32_t delta = static_cast<int32_t>(glyph) - static_cast<int32_t>(code);
    // A run goes on while both the character and its glyph advance by one, which leaves the delta
    // the same. The pairs (0x41, 10), (0x42, 11) and (0x43, 20) have the deltas -55, -55 and -47
    // and so make two segments.
    if (!segs.empty() && segs.back().End + 1 == code && segs.back().Delta == delta)
      segs.back().End = code;
    else
      segs.push_back({code, code, delta});
  }
  return Format4Cmap(1, std::move(segs));
}

// Writes four hex digits per UTF-16 unit, so a character above U+FFFF becomes its two surrogates:
// U+1F600 gives D83DDE00.
std::string HexUtf16(std::u16string_view AText) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string s;
  for (char16_t u : AText)
    for (int shift = 12; shift >= 0; shift -= 4) s += kHex[(u >> shift) & 0xF];
  return s;
}

// ACodeBytes is the length of a code in the shown text, and both the codespace range and the
// padding of the codes follow it. If they disagreed with the font's real code length, readers
// would split the text wrongly.
std::string ToUnicodeCMapText(const std::map<uint32_t, std::u16string>& AMap, int32_t ACodeBytes) {
  std::string t =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n1 begincodespacerange\n";
  t += ACodeBytes == 1 ? "<00> <FF>\n" : "<0000> <FFFF>\n";
  t += "endcodespacerange\n";
  size_t inBlock = 0;
  auto it = AMap.begin();
  while (it != AMap.end()) {
    // Each block states its count before its entries, so the size is settled first: 250 codes make
    // blocks of 100, 100 and 50, and an empty map makes none.
    const size_t n = std::min<size_t>(kBfCharBlock, static_cast<size_t>(std::distance(it, AMap.end())));
    t += std::to_string(n) + " beginbfchar\n";
    for (inBlock = 0; inBlock < n; ++inBlock, ++it) {
      char buf[16];
      const auto r = std::to_chars(buf, buf + sizeof buf, it->first, 16);
      std::string hex(buf, r.ptr);
      for (char& ch : hex) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      const size_t width = ACodeBytes == 1 ? 2 : 4;
      // Pads to the full code length, so code 7 is written as 07 for one byte and 0007 for two.
      // Longer codes are not cut, so the caller must pass codes that fit.
      if (hex.size() < width) hex.insert(0, width - hex.size(), '0');
      t += "<" + hex + "> <" + HexUtf16(it->second) + ">\n";
    }
    t += "endbfchar\n";
  }
  t += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  return t;
}

void TConverter::WriteToUnicode(TpdfDict* AFont, const std::map<uint32_t, std::u16string>& AMap, int32_t ACodeBytes) {
  const std::string text = ToUnicodeCMapText(AMap, ACodeBytes);
  AFont->PutRef("ToUnicode", NewStreamObject(FDoc, TBytes(text.begin(), text.end())), 0);
}

// One-byte codes 0-255: the cleaned Unicode, else a private-use value for a code content shows.
void TConverter::WriteSimpleToUnicode(TpdfDict* AFont, TpdfFont& AInfo, const std::unordered_set<uint32_t>& AUsed) {
  std::map<uint32_t, std::u16string> map;
  for (uint32_t code = 0; code < 256; ++code) {
    std::u16string u = CleanUnicode(AInfo, code);
    // A shown code without usable Unicode still needs a value, and code 0x41 gets U+E041. Codes
    // that are neither shown nor mapped stay out of the map.
    if (u.empty() && AUsed.contains(code)) u = std::u16string(1, static_cast<char16_t>(0xE000 + code));
    if (!u.empty()) map.emplace(code, std::move(u));
  }
  WriteToUnicode(AFont, map, 1);
  AddNote(RtlTr("Unicode-Zuordnung (/ToUnicode) für Schriften ergänzt."));
}

void TConverter::FixFonts() {
  if (FWriterFonts) {
    // The writer's fonts must be finished before the scan, which then picks up their Type0
    // dictionaries from the document's objects and registers them for the same repairs as the
    // rest.
    FWriterFonts->Finish();
    const int32_t max = FDoc->MaxObjectNumber();
    for (int32_t n = 1; n <= max; ++n) {
      auto* d = PdfCast<TpdfDict>(FDoc->GetObject(n));
      if (d && d->NameValue("Type", "") == "Font" && d->NameValue("Subtype", "") == "Type0") RegisterFont(d);
    }
  }
  // The count is taken after that registration and before the repairs, so a font appended while
  // they run is not visited.
  const size_t count = FFonts.size();
  for (size_t i = 0; i < count; ++i) {
    TpdfDict* font = FFonts[i];
    // A failure is confined to one font: it becomes a note and the loop goes on. Changes made to
    // that font before the exception stay in place.
    try {
      FixFont(font);
    } catch (const Exception& e) {
      AddNote(RtlTrFmt("Schrift \"%s\" nicht bearbeitbar: %s", {FDoc->ResolveName(font->Get("BaseFont"), ""), e.Message()}));
    }
  }
}

void TConverter::FixFont(TpdfDict* AFont) {
  const std::string subtype = FDoc->ResolveName(AFont->Get("Subtype"), "");
  if (!AFont->Has("Type")) AFont->PutName("Type", "Font");
  // Type 3 and Type 0 have to be told apart before the test for a program, because a Type 3 font
  // draws with content streams and a Type 0 font has its descriptor on the descendant.
  if (subtype == "Type3") {
    FixType3Font(AFont);
  } else if (subtype == "Type0") {
    FixType0Font(AFont);
  } else if (Embedded(FDoc->DictDict(AFont, "FontDescriptor"))) {
    FixEmbeddedFont(AFont);
  } else if (FUsed.contains(AFont) && (!FOpt.EmbedFonts || !SubstituteFont(AFont))) {
    AddNote(RtlTrFmt("Schrift \"%s\" ist nicht eingebettet und konnte nicht ersetzt werden.", {PdfStripSubsetPrefix(FDoc->ResolveName(AFont->Get("BaseFont"), ""))}));
  }
}

void TConverter::FixType3Font(TpdfDict* AFont) {
  TpdfFont font(FDoc, AFont);
  bool widthsChanged = false;
  if (TpdfArray* widths = FDoc->ResolveArray(AFont->Get("Widths"))) {
    // Clamping before the cast keeps a nonsensical FirstChar within the range of the integer.
    const auto first =
        static_cast<int32_t>(std::nearbyint(std::clamp(FDoc->ResolveNumber(AFont->Get("FirstChar"), 0), 0.0, 65535.0)));
    TpdfDict* procs = FDoc->DictDict(AFont, "CharProcs");
    for (int32_t i = 0; i < widths->Count() && procs; ++i) {
      TpdfStream* proc = FDoc->ResolveStream(procs->Get(font.GlyphName(static_cast<uint32_t>(first + i))));
      if (!proc) continue;
      double w = -1;
      try {
        // The first operator of a glyph procedure should be d0 or d1, whose first operand is the
        // advance. If it is something else, w stays at -1 and the entry is left as it is.
        TpdfContentParser p(FDoc->StreamData(proc));
        std::string op;
        if (p.Next(op) && (PdfOpOf(op) == TpdfOp::d0 || PdfOpOf(op) == TpdfOp::d1) && !p.Operands().empty())
          if (auto* n = PdfCast<TpdfNumber>(p.Operands()[0].get())) w = n->Value();
      } catch (const Exception&) {
        continue;  // an unreadable procedure says nothing about its width
      }
      if (w < 0) continue;
      auto* entry = PdfCast<TpdfNumber>(FDoc->Resolve(widths->Items(i)));
      // Differences of up to one unit are tolerated. An entry that is not a number counts as -1,
      // so any advance above 0 replaces it.
      if (std::fabs((entry ? entry->Value() : -1) - w) > 1.0) {
        widths->Put(i, TpdfNumber::CreateReal(w));
        widthsChanged = true;
      }
    }
  }
  // An existing map is kept here; one is added only at levels A and U and only for a font whose
  // codes are shown.
  if ((FLevel == u'A' || FLevel == u'U') && !AFont->Has("ToUnicode"))
    if (auto used = FUsed.find(AFont); used != FUsed.end()) {
      WriteSimpleToUnicode(AFont, font, used->second);
    }
  if (widthsChanged) AddNote(RtlTr("Zeichenbreiten an die eingebetteten Schriftprogramme angepasst."));
}

void TConverter::FixType0Font(TpdfDict* AFont) {
  TpdfArray* desc = FDoc->DictArray(AFont, "DescendantFonts");
  if (!desc || desc->Count() == 0) return;
  TpdfDict* cid = FDoc->ResolveDict(desc->Items(0));
  if (!cid) return;
  if (!cid->Has("Type")) cid->PutName("Type", "Font");
  TpdfDict* fd = FDoc->DictDict(cid, "FontDescriptor");
  // An embedded TrueType descendant without a map gets the identity written out. This has to
  // happen before the TpdfFont below is built, which is later asked whether the mapping is the
  // identity.
  if (FDoc->ResolveName(cid->Get("Subtype"), "") == "CIDFontType2" && !cid->Has("CIDToGIDMap") && fd &&
      fd->Has("FontFile2"))
    cid->PutName("CIDToGIDMap", "Identity");
  if (!Embedded(fd)) {
    if (FUsed.contains(AFont))
      AddNote(RtlTrFmt("CID-Schrift \"%s\" ist nicht eingebettet und kann nicht ersetzt werden.", {PdfStripSubsetPrefix(FDoc->ResolveName(AFont->Get("BaseFont"), ""))}));
    return;
  }
  TpdfFont font(FDoc, AFont);
  std::unique_ptr<TpdfTrueType> tt;
  if (font.FontFile() && (font.FontFileKind() == ffTrueType || font.FontFileKind() == ffOpenType))
    tt = std::make_unique<TpdfTrueType>(FDoc->StreamData(font.FontFile()), 0);
  const bool glyf = tt && !tt->IsCFF();
  const std::string base = FDoc->ResolveName(AFont->Get("BaseFont"), "");
  // A subset name has six characters, a plus sign and at least one more character, as in
  // ABCDEF+Name.
  const bool subset = base.size() > 7 && base[6] == '+';
  if (fd->Has("CIDSet") || (FPart == 1 && subset)) {
    // With an identity mapping CIDs equal glyph numbers, so the set can be written from the glyph
    // count alone.
    if (FPart == 1 && glyf && font.CidToGidIdentity()) {
      const int32_t glyphs = std::max(tt->NumGlyphs(), 0);
      // One bit per glyph, the highest bit of each byte first, rounded up to whole bytes: 10
      // glyphs give two bytes, FF and C0.
      TBytes bits((static_cast<size_t>(glyphs) + 7) / 8, 0);
      for (int32_t i = 0; i < glyphs; ++i) bits[static_cast<size_t>(i) / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
      fd->PutRef("CIDSet", NewStreamObject(FDoc, std::move(bits)), 0);
    } else if (FPart == 2 || FPart == 3) {
      RemoveEntry(fd, "CIDSet");
    }
  }
  if (FLevel != u'A' && FLevel != u'U' && FPart != 4) return;
  auto used = FUsed.find(AFont);
  if (used == FUsed.end()) return;
  // Levels A and U need a value for each shown code. At part 4 without such a level a missing
  // value is accepted, and only an unwanted character forces a new map.
  const bool strict = FLevel == u'A' || FLevel == u'U';
  bool rebuild = false;
  for (uint32_t code : used->second) {
    const std::u16string u = Utf8ToUtf16(font.UnicodeStrict(code));
    if ((u.empty() && strict) ||
        u.find_first_of(std::u16string_view(u"\u0000\uFEFF\uFFFE", 3)) != std::u16string::npos) {
      rebuild = true;
      break;
    }
  }
  if (!rebuild) return;
  // Glyph -> the first code point that reaches it, for codes without any Unicode.
  std::unordered_map<uint32_t, char16_t> owner;
  // Walks the characters upwards, and emplace keeps the first one found, so a glyph reached by
  // several gets the lowest. The counter is 32 bits wide because a 16-bit one would wrap at 65535
  // and never end the loop.
  if (glyf)
    for (uint32_t cp = 32; cp <= 65535; ++cp)
      if (const uint16_t g = tt->GlyphIndex(cp); g != 0) owner.emplace(g, static_cast<char16_t>(cp));
  std::map<uint32_t, std::u16string> map;
  for (uint32_t code : used->second) {
    std::u16string u = CleanUnicode(font, code);
    if (u.empty() && glyf)
      if (auto it = owner.find(font.Gid(font.Cid(code))); it != owner.end()) u = std::u16string(1, it->second);
    // The last resort is a private-use value from the low 12 bits of the code, so 0x1234 gives
    // U+E234. Codes that differ by a multiple of 4096 share a value, but none leaves the range
    // U+E000 to U+EFFF.
    if (u.empty()) u = std::u16string(1, static_cast<char16_t>(0xE000 | (code & 0xFFF)));
    map.emplace(code, std::move(u));
  }
  WriteToUnicode(AFont, map, 2);
  AddNote(RtlTr("Unicode-Zuordnung (/ToUnicode) für Schriften ergänzt."));
}

void TConverter::FixEmbeddedFont(TpdfDict* AFont) {
  TpdfDict* fd = FDoc->DictDict(AFont, "FontDescriptor");
  if (!fd) return;
  {
    TpdfFont font(FDoc, AFont);
    if (!font.FontFile()) return;
    // Parts 2 and 3 lose the optional glyph list, while part 1 gets a fresh one for Type 1 subsets
    // below.
    if (FPart == 2 || FPart == 3) RemoveEntry(fd, "CharSet");
    std::unique_ptr<TpdfTrueType> tt;
    std::unique_ptr<TpdfFontProgram> program;
    LoadFontProgram(FDoc, &font, tt, program);
    if (!tt && !program) {
      AddNote(RtlTrFmt("Eingebettete Schrift \"%s\" nicht lesbar.", {font.BaseFont()}));
      return;
    }
    const std::string base = FDoc->ResolveName(AFont->Get("BaseFont"), "");
    if (FPart == 1 && font.Kind() == fkType1 && program && base.size() > 7 && base[6] == '+') {
      std::string charSet;
      // Starts at 1 because glyph 0 is .notdef, which the list leaves out. The names are joined
      // with a slash before each, as in /A/B.
      for (int32_t g = 1; g < program->GlyphCount(); ++g) {
        const std::string name = program->GlyphName(g);
        if (!name.empty() && name != ".notdef") charSet += "/" + name;
      }
      if (!charSet.empty()) fd->Put("CharSet", TpdfString::FromAscii(charSet));
    }
    // Has to come before the encoding rules, which ask for a (3, 1) table. It may also replace the
    // object behind tt, which is why the next test looks at tt again.
    if (FDoc->ResolveName(AFont->Get("Subtype"), "") == "TrueType" && tt && !tt->IsCFF())
      AddReaderCmap(&font, tt);
    if (FDoc->ResolveName(AFont->Get("Subtype"), "") == "TrueType" && tt && !tt->IsCFF()) {
      TpdfObject* enc = FDoc->Resolve(AFont->Get("Encoding"));
      auto* encDict = PdfCast<TpdfDict>(enc);
      std::string encName;
      if (auto* n = PdfCast<TpdfName>(enc))
        encName = n->Value();
      else if (encDict)
        encName = FDoc->ResolveName(encDict->Get("BaseEncoding"), "");
      const int32_t flags = FDoc->ResolveInt(fd->Get("Flags"), 0);
      const bool known = encName == "WinAnsiEncoding" || encName == "MacRomanEncoding";
      // A symbolic TrueType font should carry no Encoding. It is dropped if it is not one of the
      // two standard ones, if no (3, 1) table can serve it, or if part 1 meets Differences.
      // Otherwise the encoding stays and the font is declared nonsymbolic: flags 5 become 33, with
      // the fixed-pitch bit kept.
      if (flags & kFlagSymbolic) {
        if (enc) {
          if (!known || !tt->HasCmap(3, 1) || (FPart == 1 && encDict && encDict->Has("Differences")))
            RemoveEntry(AFont, "Encoding");
          else
            fd->PutInt("Flags", (flags & ~(kFlagSymbolic | kFlagNonsymbolic)) | kFlagNonsymbolic);
        }
      } else if (!known) {
        // A nonsymbolic font needs a standard base encoding. A dictionary keeps its Differences
        // and only gets a new base; anything else is replaced by the plain name.
        if (encDict)
          encDict->PutName("BaseEncoding", "WinAnsiEncoding");
        else
          AFont->PutName("Encoding", "WinAnsiEncoding");
      }
    }
    // Widths the program contradicts by more than a unit take the program's advance.
    if (AFont->Has("Widths")) {
      const auto first = static_cast<int32_t>(std::nearbyint(std::clamp(FDoc->ResolveNumber(AFont->Get("FirstChar"), 0), 0.0, 65535.0)));
      // A missing LastChar counts as -1, which lies below any FirstChar and so skips the width
      // check.
      const auto last = static_cast<int32_t>(std::nearbyint(std::clamp(FDoc->ResolveNumber(AFont->Get("LastChar"), -1), -1.0, 65535.0)));
      TpdfArray* widths = FDoc->ResolveArray(AFont->Get("Widths"));
      if (widths && last >= first) {
        // Built anew because the steps above may have changed the encoding and flags, which decide
        // the glyph that a code reaches.
        TpdfFont again(FDoc, AFont);
        std::vector<double> list(static_cast<size_t>(last - first + 1));
        // An array whose length does not fit the code range is rewritten even if no width differs.
        bool changed = widths->Count() != static_cast<int32_t>(list.size());
        for (int32_t c = first; c <= last; ++c) {
          double& entry = list[static_cast<size_t>(c - first)];
          entry = again.Width(static_cast<uint32_t>(c));
          double w = -1;
          ProgramGlyph(&again, tt.get(), program.get(), static_cast<uint32_t>(c), w);
          // w stays at -1 when the program yields no advance, and the dictionary's width then
          // stands. With 500 in the dictionary an advance of 500.8 changes nothing, while 502.6
          // sets the entry to 503.
          if (w >= 0 && std::fabs(entry - w) > 1.0) {
            entry = RoundEven(w);
            changed = true;
          }
        }
        if (changed) {
          // A new array is put into this font instead of editing the old one, so another font that
          // refers to the same array keeps its widths.
          auto a = std::make_unique<TpdfArray>();
          for (double w : list) a->AddReal(w);
          AFont->Put("Widths", std::move(a));
          AddNote(RtlTr("Zeichenbreiten an die eingebetteten Schriftprogramme angepasst."));
        }
      }
    }
  }
  if (FLevel != u'A' && FLevel != u'U' && FPart != 4) return;
  auto used = FUsed.find(AFont);
  if (used == FUsed.end()) return;
  TpdfFont font(FDoc, AFont);
  bool rebuild = false;
  for (uint32_t code : used->second) rebuild = rebuild || HasBadUnicode(font, code);
  if (!rebuild) return;
  WriteSimpleToUnicode(AFont, font, used->second);
}

// A program whose only character map is a Unicode (platform 0) table shows its text in this
// program's renderer, but PDF readers look simple TrueType glyphs up through the Windows or
// Macintosh tables alone, and without one every code would go as .notdef: the program gets the
// Windows table of the same glyphs, by Unicode for a non-symbolic font and by code for a
// symbolic one, as the page shows them.
void TConverter::AddReaderCmap(TpdfFont* AFont, std::unique_ptr<TpdfTrueType>& ATrueType) {
  TpdfTrueType* tt = ATrueType.get();
  // Leaves the program alone if it already has a table readers use, or if it has no character map
  // from which one could be derived.
  if (tt->HasCmap(3, 1) || tt->HasCmap(3, 0) || tt->HasCmap(1, 0) || tt->Cmap().empty()) return;
  TpdfStream* file = AFont->FontFile();
  if (!file || tt->NumGlyphs() <= 0) return;
  TBytes cmap;
  if (AFont->Flags() & kFlagSymbolic) {
    std::array<uint16_t, 256> glyphOf{};
    bool any = false;
    for (uint32_t code = 0; code < 256; ++code) {
      // The code itself is tried as a character first, then the first character of its glyph name.
      // Numbers beyond the glyph count are treated as missing, so the new table cannot point
      // outside the program.
      uint16_t g = tt->GlyphIndex(code);
      if (g == 0) {
        const std::string name = AFont->GlyphName(code);
        const std::string text = name.empty() ? std::string() : PdfGlyphNameToUnicode(name);
        size_t at = 0;
        if (!text.empty()) g = tt->GlyphIndex(Utf8Next(text, at));
      }
      if (g >= tt->NumGlyphs()) g = 0;
      glyphOf[code] = g;
      any = any || g != 0;
    }
    if (!any) return;
    cmap = BuildSymbolCmap(glyphOf);
  } else {
    // The characters the encoding's glyph names reach, as the renderer finds their glyphs.
    std::vector<std::pair<uint32_t, uint16_t>> pairs;
    for (uint32_t code = 0; code < 256; ++code) {
      const std::string name = AFont->GlyphName(code);
      const std::string text = name.empty() ? std::string() : PdfGlyphNameToUnicode(name);
      size_t at = 0;
      const uint32_t cp = text.empty() ? 0 : static_cast<uint32_t>(Utf8Next(text, at));
      // Character 0 stands for a code without a usable name and is not looked up; the same glyph
      // limit as for symbolic fonts applies.
      if (const uint16_t g = cp ? tt->GlyphIndex(cp) : 0; g != 0 && g < tt->NumGlyphs()) pairs.emplace_back(cp, g);
    }
    if (pairs.empty()) return;
    cmap = BuildUnicodeCmap(std::move(pairs));
  }
  // Lists all glyphs, so that the subsetting drops none and serves only to swap the cmap. The
  // table holds the program's own glyph numbers and so depends on Subset keeping them.
  std::vector<uint16_t> all(static_cast<size_t>(tt->NumGlyphs()));
  for (size_t g = 0; g < all.size(); ++g) all[g] = static_cast<uint16_t>(g);
  TBytes program = tt->Subset(all, cmap);
  // The new program is parsed before the stream is touched, so if that throws the font keeps its
  // old program. Length1 is the unpacked size and has to be read before the bytes are moved away.
  auto fresh = std::make_unique<TpdfTrueType>(program, 0);
  file->Dict()->PutInt("Length1", static_cast<int64_t>(program.size()));
  PdfSetStreamData(file, std::move(program), true);
  // The caller's pointer now owns the new face and the old one is destroyed, so the local tt must
  // not be used after this.
  ATrueType = std::move(fresh);
  AddNote(RtlTrFmt("Schrift \"%s\": fehlende Windows-Zeichentabelle (cmap) aus ihrer Unicode-Tabelle ergänzt.",
                   {PdfStripSubsetPrefix(AFont->BaseFont())}));
}

// The font dictionary of a substitute: its program's kind and name, its widths and descriptor.
void TConverter::PutSubstitute(TpdfDict* AFont, std::string_view ASubtype, const std::string& ABaseFont, int32_t AFirst,
                               int32_t ALast, std::unique_ptr<TpdfArray> AWidths, int32_t AFdNum) {
  AFont->PutName("Type", "Font");
  AFont->PutName("Subtype", std::string(ASubtype));
  AFont->PutName("BaseFont", ABaseFont);
  AFont->PutInt("FirstChar", AFirst);
  AFont->PutInt("LastChar", ALast);
  // The old value is handed to Forget while it is still in the dictionary, because the following
  // Put replaces it. AWidths has to hold one entry for each code from AFirst to ALast; the
  // Encoding is left to the callers.
  Forget(AFont->Get("Widths"));
  AFont->Put("Widths", std::move(AWidths));
  Forget(AFont->Get("FontDescriptor"));
  AFont->PutRef("FontDescriptor", AFdNum, 0);
}

// The simple font AFont drawn with the whole CFF program of AFace, embedded as Type1C; its codes
// keep their glyph names through the differences of an encoding and their widths.
bool TConverter::EmbedCffFace(TpdfDict* AFont, TpdfFont& AInfo, const TpdfTrueType& AFace, const std::string& AName) {
  // Each return of false comes before the font or the document is changed, so the caller can go on
  // to try a TrueType face.
  TBytes cff = AFace.TableData("CFF ");
  if (cff.empty()) return false;
  TpdfCffProgram program(cff);
  // A CID-keyed program has no glyph names, and the encoding built below selects glyphs by name.
  if (program.CIDKeyed()) return false;

  std::array<std::string, 256> names;
  std::map<uint32_t, std::u16string> unicode;
  int32_t first = -1, last = -1;
  for (uint32_t code = 0; code < 256; ++code) {
    std::string glyph = AInfo.GlyphName(code);
    const std::u16string u = Utf8ToUtf16(AInfo.UnicodeStrict(code));
    // A code without a name of the font's own takes the glyph the face maps it to, by code and
    // then by its character, as the renderer draws it.
    if (glyph.empty() || program.GidByName(glyph) < 1) {
      uint16_t g = AFace.GlyphIndex(code);
      if (g == 0 && AFace.SymbolCmap()) AFace.CmapLookup(3, 0, 0xF000 + code, g);
      size_t at = 0;
      const std::string text = Utf16ToUtf8(u);
      if (g == 0 && !text.empty()) g = AFace.GlyphIndex(Utf8Next(text, at));
      glyph = g > 0 && g < program.GlyphCount() ? program.GlyphName(g) : std::string();
    }
    // Glyph 0 is .notdef, so a name counts only if it leads to glyph 1 or higher. Codes that fail
    // this stay without a name and later get width 0.
    if (glyph.empty() || glyph == ".notdef" || program.GidByName(glyph) < 1) continue;
    names[code] = std::move(glyph);
    if (!u.empty() && u[0] != 0) unicode.emplace(code, u);
    if (first < 0) first = static_cast<int32_t>(code);
    last = static_cast<int32_t>(code);
  }
  if (first < 0) return false;
  if (auto used = FUsed.find(AFont); used != FUsed.end())
    for (uint32_t code : used->second)
      if (code > 255 || names[code].empty()) {
        AddNote(RtlTrFmt("Ersatzschrift für \"%s\" enthält nicht alle verwendeten Zeichen.", {AName}));
        break;
      }
  std::string ps = AFace.PostScriptName().empty() ? AName : AFace.PostScriptName();
  std::erase(ps, ' ');

  auto fileDict = std::make_unique<TpdfDict>();
  fileDict->PutName("Subtype", "Type1C");
  const int32_t fileNum = NewStreamObject(FDoc, std::move(cff), std::move(fileDict));
  const int32_t fdNum = AddFaceDescriptor(FDoc, AFace, ps, kFlagSymbolic, 80, "FontFile3", fileNum);

  auto widths = std::make_unique<TpdfArray>();
  auto differences = std::make_unique<TpdfArray>();
  bool run = false;
  for (int32_t code = first; code <= last; ++code) {
    const std::string& glyph = names[static_cast<size_t>(code)];
    // The widths are those of the replaced font, so the text keeps its layout. They must be read
    // before PutSubstitute overwrites the entries.
    widths->AddReal(glyph.empty() ? 0.0 : AInfo.Width(static_cast<uint32_t>(code)));
    if (glyph.empty()) {
      run = false;
      continue;
    }
    // A number is written only where a run of codes starts, and the names after it count upwards.
    // Codes 65, 66 and 68 with the glyphs A, B and D give 65 /A /B 68 /D.
    if (!run) differences->AddInt(code);
    differences->Add(std::make_unique<TpdfName>(glyph));
    run = true;
  }
  auto encoding = std::make_unique<TpdfDict>();
  encoding->PutName("Type", "Encoding");
  encoding->Put("Differences", std::move(differences));
  PutSubstitute(AFont, "Type1", ps, first, last, std::move(widths), fdNum);
  Forget(AFont->Get("Encoding"));
  AFont->Put("Encoding", std::move(encoding));
  WriteToUnicode(AFont, unicode, 1);
  AddNote(RtlTrFmt("Nicht eingebettete Schrift \"%s\" durch \"%s\" ersetzt und eingebettet.",
                   {AName, AFace.FullName().empty() ? ps : AFace.FullName()}));
  return true;
}

// Returns false with the font dictionary unchanged if no face can be embedded or none of the codes
// finds a glyph; FixFont then adds its own note.
bool TConverter::SubstituteFont(TpdfDict* AFont) {
  TpdfFont font(FDoc, AFont);
  const std::string name = PdfStripSubsetPrefix(font.BaseFont());
  // The name is searched as well as the font's own data, so a style that only the name reveals
  // still selects a matching face.
  const bool bold = font.IsBold() || ContainsNoCase(name, "Bold") || ContainsNoCase(name, "Black") ||
                    ContainsNoCase(name, "Heavy");
  const bool italic = font.IsItalic() || ContainsNoCase(name, "Italic") || ContainsNoCase(name, "Oblique");
  // Cuts the style off the name: both Arial-BoldMT and Arial,Bold give Arial. A separator at the
  // very start would leave nothing, so the name is then kept whole.
  const size_t cut = name.find_first_of("-,");
  const std::string family = cut == std::string::npos || cut == 0 ? name : name.substr(0, cut);
  // The catalogue's answer first; for Symbol and ZapfDingbats the free face after it, since
  // the usual look-alikes of those two have CFF outlines.
  const int32_t std14 = PdfStd14Index(name);
  const bool symbolFont = std14 == kStd14Symbol || std14 == kStd14Zapf;
  std::vector<TpdfFontFace> faces;
  TpdfFontFace face;
  // The full name is tried first, and the family with its fallbacks only if that finds nothing.
  if (PdfSystemFonts().Find(name, bold, italic, face) || PdfSystemFonts().FindWithFallback(family, bold, italic, face))
    faces.push_back(face);
  // The second search may return the face already listed; file name and index together identify
  // it, as one file can hold several faces.
  if (symbolFont && PdfSystemFonts().Find(kFreeSymbolFamily, false, false, face) &&
      (faces.empty() || faces.front().FileName != face.FileName || faces.front().Index != face.Index))
    faces.push_back(face);
  if (faces.empty()) return false;
  // Symbol and ZapfDingbats are drawn here with the URW faces, whose CFF program embeds whole:
  // the copy then shows the glyphs this program and other readers show.
  if (symbolFont && !faces.empty()) {
    try {
      std::unique_ptr<TpdfTrueType> t = TpdfTrueType::LoadFromFile(faces.front().FileName, faces.front().Index);
      if (t->IsCFF() && t->CanEmbed() && EmbedCffFace(AFont, font, *t, name)) return true;
    } catch (const Exception&) {
      // an unreadable face leaves the TrueType faces below
    }
  }
  std::unique_ptr<TpdfTrueType> tt;
  std::string refusal;  // why the first face was refused, said only when no face serves
  // Takes the first face that has TrueType outlines and permits embedding. The glyphs are put into
  // a FontFile2 program by Subset, which is why CFF faces are passed over here.
  for (const TpdfFontFace& candidate : faces) {
    std::unique_ptr<TpdfTrueType> t = TpdfTrueType::LoadFromFile(candidate.FileName, candidate.Index);
    if (t->IsCFF()) {
      if (refusal.empty()) refusal = RtlTrFmt("Ersatzschrift für \"%s\" hat CFF-Umrisse und wird nicht eingebettet.", {name});
    } else if (!t->CanEmbed()) {
      if (refusal.empty()) refusal = RtlTrFmt("Ersatzschrift für \"%s\" darf laut Lizenz nicht eingebettet werden.", {name});
    } else {
      tt = std::move(t);
      face = candidate;
      break;
    }
  }
  if (!tt) {
    AddNote(refusal);
    return false;
  }
  std::array<uint16_t, 256> glyphOf{};
  std::map<uint32_t, std::u16string> unicode;
  int32_t first = -1, last = -1;
  for (uint32_t code = 0; code < 256; ++code) {
    const std::u16string u = Utf8ToUtf16(font.UnicodeStrict(code));
    if (u.empty() || (u.size() == 1 && u[0] == 0) || u[0] == 0xFEFF || u[0] == 0xFFFE) continue;
    char32_t cp = u[0];
    // A surrogate pair is joined into one character: D83D and DE00 give 0x10000 + 0xF400 + 0x200 =
    // 0x1F600.
    if (u.size() >= 2 && u[0] >= 0xD800 && u[0] <= 0xDBFF && u[1] >= 0xDC00 && u[1] <= 0xDFFF)
      cp = 0x10000 + ((static_cast<char32_t>(u[0]) - 0xD800) << 10) + (u[1] - 0xDC00);
    uint16_t g = 0;
    // The face's own symbol table is asked first, by code; only then does the character decide,
    // and for the two symbol fonts its look-alike last. The order matters, as a later step runs
    // only while g is still 0.
    if (tt->SymbolCmap()) tt->CmapLookup(3, 0, 0xF000 + code, g);
    if (g == 0) g = tt->GlyphIndex(cp);
    if (g == 0 && u.size() >= 2 && cp < 0x10000) g = tt->GlyphIndex(u[0]);
    if (g == 0 && symbolFont)
      if (const char16_t alike = SymbolLookAlike(cp); alike != 0) g = tt->GlyphIndex(alike);
    if (g == 0) continue;
    glyphOf[code] = g;
    // Stores the original text even if a look-alike supplied the glyph, so copied text keeps the
    // character that was meant.
    unicode.emplace(code, u);
    if (first < 0) first = static_cast<int32_t>(code);
    last = static_cast<int32_t>(code);
  }
  if (first < 0) return false;
  if (auto used = FUsed.find(AFont); used != FUsed.end())
    for (uint32_t code : used->second)
      if (code > 255 || glyphOf[code] == 0) {
        AddNote(RtlTrFmt("Ersatzschrift für \"%s\" enthält nicht alle verwendeten Zeichen.", {name}));
        break;
      }
  std::vector<uint16_t> glyphs;
  // Indexed by glyph, with -1 for a glyph whose advance is not overridden; the Widths below then
  // use the face's own advance.
  std::vector<int32_t> advances(static_cast<size_t>(std::max(tt->NumGlyphs(), 0)), -1);
  const int32_t upem = tt->UnitsPerEm() > 0 ? tt->UnitsPerEm() : 1000;
  for (int32_t code = first; code <= last; ++code) {
    const uint16_t g = glyphOf[static_cast<size_t>(code)];
    if (g == 0) continue;
    glyphs.push_back(g);
    // The first code with a positive width sets the advance of its glyph, and later codes that
    // share the glyph follow it. A width of 556 at 2048 units per em becomes 1139 units, which the
    // Widths array below turns back into about 556.15.
    if (g < advances.size() && advances[g] < 0) {
      const double w = font.Width(static_cast<uint32_t>(code));
      if (w > 0) advances[g] = RoundEven(w * upem / 1000.0);
    }
  }
  const TBytes program = tt->Subset(glyphs, BuildSymbolCmap(glyphOf), advances);
  std::string ps = tt->PostScriptName().empty() ? name : tt->PostScriptName();
  std::erase(ps, ' ');
  // The tag is derived from the old name, the face's file and the number of mapped codes, not from
  // chance, so the same conversion yields the same name.
  const std::string baseFont = SubsetTag(name + face.FileName + std::to_string(glyphs.size())) + "+" + ps;

  auto fileDict = std::make_unique<TpdfDict>();
  fileDict->PutInt("Length1", static_cast<int64_t>(program.size()));
  const int32_t fileNum = NewStreamObject(FDoc, program, std::move(fileDict));

  // The font is marked symbolic because its only character map is the (3, 0) table by code. A
  // fixed-pitch italic face gets 4 + 1 + 64 = 69.
  const int32_t fdNum = AddFaceDescriptor(
      FDoc, *tt, baseFont, kFlagSymbolic | (tt->FixedPitch() ? kFlagFixedPitch : 0) | (italic ? kFlagItalic : 0),
      bold ? 120 : 80, "FontFile2", fileNum);

  auto widths = std::make_unique<TpdfArray>();
  // Covers each code between first and last without gaps, with 0 for codes that have no glyph. The
  // values come from the advances written into the program, so that dictionary and program agree.
  for (int32_t code = first; code <= last; ++code) {
    const uint16_t g = glyphOf[static_cast<size_t>(code)];
    if (g == 0)
      widths->AddInt(0);
    else if (g < advances.size() && advances[g] >= 0)
      widths->AddReal(advances[g] * 1000.0 / upem);
    else
      widths->AddInt(RoundEven(tt->Advance1000(g)));
  }
  PutSubstitute(AFont, "TrueType", baseFont, first, last, std::move(widths), fdNum);
  // The codes reach their glyphs through the symbol table, so an Encoding left over from the old
  // font would contradict it.
  RemoveEntry(AFont, "Encoding");
  WriteToUnicode(AFont, unicode, 1);
  AddNote(RtlTrFmt("Nicht eingebettete Schrift \"%s\" durch \"%s\" ersetzt und eingebettet.", {name, tt->FullName()}));
  return true;
}

}  // namespace zef::pdf::pdfa
