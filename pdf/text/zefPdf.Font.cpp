/*
 * Reads a PDF font dictionary and answers, per character code, which text, width, CID and glyph
 * belong to it. The constructor loads ToUnicode, then LoadType0 or LoadSimple reads encoding,
 * descriptor and width tables; the glyph map of the program, the program widths and the collection
 * table wait for the first request. ReadCodes cuts a string into codes, which then go to Unicode,
 * Width or Cid, and a CID goes on to Gid. Damage in embedded maps and programs usually falls back
 * to defaults, but running out of memory is passed on. TpdfFontCache owns the fonts it builds, one
 * per dictionary address.
 */
#include "pdf/text/zefPdf.Font.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <fstream>
#include <map>
#include <mutex>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/text/zefPdf.CMap.h"
#include "pdf/text/zefPdf.FontProgram.h"
#include "pdf/text/zefPdf.GlyphList.h"
#include "pdf/text/zefPdf.TrueType.h"
#include "platform/rtl/zefRtl.Math.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// Adobe's character collections map their CIDs to Unicode in tables that Debian's poppler-data
// ships (one hex value a line, line n for CID n): a font without a usable ToUnicode map names its
// collection, and its CIDs read through that table, as other readers do. Read once per collection;
// without the package such fonts give no text, and the text extraction says why.
constexpr size_t kMaxCollectionCids = 65536;

bool KnownCollection(const std::string& AOrdering) {
  return AOrdering == "Japan1" || AOrdering == "GB1" || AOrdering == "CNS1" || AOrdering == "Korea1";
}

const std::vector<uint32_t>* CollectionUnicode(const std::string& AOrdering) {
  // Only the four collections: the name from the file never becomes a path of its own.
  if (!KnownCollection(AOrdering)) return nullptr;
  static std::mutex lock;
  static std::map<std::string, std::vector<uint32_t>> tables;
  // Held over the file read too, so callers that ask at once load a table only once. The pointer
  // returned stays valid after the lock is gone: map nodes do not move, and a table is not changed
  // or erased once filled.
  std::lock_guard<std::mutex> guard(lock);
  const std::string path = PdfCjkDataFolder() + "/cidToUnicode/Adobe-" + AOrdering;
  // A file that cannot be read leaves an empty entry behind, so it is not tried again and the
  // answer stays nullptr.
  auto [it, fresh] = tables.try_emplace(path);
  if (fresh) {
    std::ifstream in(path);
    std::string line;
    while (it->second.size() < kMaxCollectionCids && std::getline(in, line)) {
      uint32_t u = 0;
      for (char c : line) {
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        // Stops at the first character that is no hex digit. The bound on u keeps the next step
        // within 32 bits.
        if (d < 0 || u > 0x10FFFF) break;
        u = u * 16 + uint32_t(d);
      }
      // The space CIDs of Japan1 say no-break space; a one-byte space code is a word space, as
      // pdftotext reads it.
      if (u == 0xA0) u = 0x20;
      // Every line adds an entry, even an unreadable one, because the position is the CID. 0
      // stands for no text and is tested by the readers of the table.
      it->second.push_back(u <= 0x10FFFF && !(u >= 0xD800 && u <= 0xDFFF) ? u : 0);
    }
  }
  return it->second.empty() ? nullptr : &it->second;
}

// A CID range of W longer than this is not a width table but an attack.
constexpr int64_t kMaxWRange = 100000;

int32_t ToInt(double v) {
  // Rounds first, then clamps: 3000000000 becomes INT32_MAX instead of wrapping to a negative
  // number.
  int64_t r = RoundHalfEven(v);
  if (r > INT32_MAX) return INT32_MAX;
  if (r < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(r);
}

// The one UTF-16 code unit of a text, or -1.
int32_t SingleUnit(const std::string& s) {
  if (s.empty()) return -1;
  size_t p = 0;
  char32_t c = Utf8Next(s, p);
  // Text of several characters, or one beyond U+FFFF that needs two units, gives -1.
  if (p != s.size() || c > 0xFFFF) return -1;
  return static_cast<int32_t>(c);
}

bool InTable(const TpdfGlyphTable& t, const std::string& name) {
  const char* const* end = t.Names + t.Count;
  // The search needs the table in strcmp order; lower_bound may stop at a larger name, hence the
  // equality test after it.
  const char* const* it =
      std::lower_bound(t.Names, end, name, [](const char* a, const std::string& b) { return std::strcmp(a, b.c_str()) < 0; });
  return it != end && name == *it;
}

// A name only the dingbats list knows (a1 ... a191).
bool IsDingbatName(const std::string& name) { return InTable(PdfZapfTable, name) && !InTable(PdfAglTable, name); }

// An embedded Type 1 program whose clear text declares the standard encoding needs no parse.
bool DeclaresStandardEncoding(const TBytes& data) {
  const std::string_view head(reinterpret_cast<const char*>(data.data()), std::min<size_t>(data.size(), 65536));
  const size_t at = head.find("/Encoding");
  // Looks only at the 40 bytes after the first "/Encoding", which is 9 characters long. A later
  // mention of the standard encoding does not count.
  return at != std::string_view::npos && head.substr(at + 9, 40).find("StandardEncoding") != std::string_view::npos;
}

}  // namespace

TpdfFont::TpdfFont(TpdfDocument* ADocument, TpdfDict* ADict) : FDocument(ADocument), FDict(ADict) {
  // Set before the null test, so a font without a dictionary still has a usable matrix and box.
  FFontMatrix = TpdfMatrix::Create(0.001, 0, 0, 0.001, 0, 0);
  FBBox = TpdfRect::Create(0, -200, 1000, 800);
  if (!FDict) return;
  if (const auto* st = PdfCast<TpdfName>(FDict->Get("Subtype"))) FSubtype = st->Value();
  FBaseFont = PdfStripSubsetPrefix(FDocument->ResolveName(FDict->Get("BaseFont"), ""));
  if (FSubtype == "Type0") FKind = fkType0;
  else if (FSubtype == "Type1" || FSubtype == "MMType1") FKind = fkType1;
  else if (FSubtype == "TrueType") FKind = fkTrueType;
  else if (FSubtype == "Type3") FKind = fkType3;
  else FKind = fkUnknown;
  // A broken ToUnicode map only costs the mapping.
  try {
    // Loaded before LoadType0, which asks whether this map has text when it decides if the CJK
    // data is missed.
    if (TpdfStream* tu = FDocument->ResolveStream(FDict->Get("ToUnicode"))) {
      TBytes data = FDocument->StreamData(tu, kPdfMaxFontBytes);
      FToUnicode = TpdfCMap::Parse(data, false);
    }
  } catch (const std::bad_alloc&) {
    // bad_alloc is itself a std::exception, so without this earlier handler the next one would
    // swallow it. The same pair guards the other loads in this file.
    throw;
  } catch (const std::exception&) {
    FToUnicode.reset();
  }
  if (FKind == fkType0) LoadType0();
  else LoadSimple();
}

TpdfFont::~TpdfFont() = default;

// Simple fonts pass their own dictionary, Type0 fonts that of the descendant.
void TpdfFont::LoadDescriptor(TpdfDict* AFontDict) {
  TpdfDict* d = FDocument->ResolveDict(AFontDict->Get("FontDescriptor"));
  if (!d) return;
  FDescriptor = d;
  FFlags = ToInt(FDocument->ResolveNumber(d->Get("Flags"), 0));
  // The present value serves as the default, so an absent key changes nothing.
  FAscent = FDocument->ResolveNumber(d->Get("Ascent"), FAscent);
  FDescent = FDocument->ResolveNumber(d->Get("Descent"), FDescent);
  FCapHeight = FDocument->ResolveNumber(d->Get("CapHeight"), FCapHeight);
  FItalicAngle = FDocument->ResolveNumber(d->Get("ItalicAngle"), 0);
  FMissingWidth = FDocument->ResolveNumber(d->Get("MissingWidth"), 0);
  FBBox = TpdfRect::FromArray(FDocument->ResolveArray(d->Get("FontBBox")), FBBox);
  // Needs FBBox from the line above. A zero Ascent or Descent takes the edge of the box, provided
  // that edge lies on the right side of the baseline.
  if (FAscent == 0 && FBBox.Top > 0) FAscent = FBBox.Top;
  if (FDescent == 0 && FBBox.Bottom < 0) FDescent = FBBox.Bottom;
  // Descent ends up zero or negative: a file that writes 200 gets -200.
  if (FDescent > 0) FDescent = -FDescent;
  // The first of the three keys that resolves to a stream wins, and the kind recorded with it
  // decides later which parser reads the program.
  if (TpdfStream* f = FDocument->ResolveStream(d->Get("FontFile"))) {
    FFontFile = f;
    FFontFileKind = ffType1;
  } else if (TpdfStream* f2 = FDocument->ResolveStream(d->Get("FontFile2"))) {
    FFontFile = f2;
    FFontFileKind = ffTrueType;
  } else if (TpdfStream* f3 = FDocument->ResolveStream(d->Get("FontFile3"))) {
    FFontFile = f3;
    std::string sub = FDocument->ResolveName(f3->Dict()->Get("Subtype"), "");
    FFontFileKind = sub == "OpenType" ? ffOpenType : sub == "CIDFontType0C" ? ffCIDCFF : ffCFF;
  }
}

void TpdfFont::LoadSimple() {
  // Comes first because the flags, the missing width and the font file kind are all used below.
  LoadDescriptor(FDict);
  FStd14 = PdfStd14Index(FBaseFont);
  if (FStd14 == kStd14Symbol) {
    // The two symbol fonts move from FStd14 to FSymbolTable, so at most one of them is active and
    // StandardWidth can test them in turn.
    FSymbolTable = 1;
    FStd14 = -1;
  } else if (FStd14 == kStd14Zapf) {
    FSymbolTable = 2;
    FStd14 = -1;
  }
  // Flag 4 marks a symbolic font, as in IsSymbolic. This is only the starting table: an /Encoding
  // or the program's own encoding may replace it below.
  if (FKind == fkTrueType && (FFlags & 4) == 0) FEncoding.Init(beWinAnsi);
  else if (FSymbolTable > 0) FEncoding.Init(beNone);
  else FEncoding.Init(beStandard);

  TpdfObject* enc = FDocument->Resolve(FDict->Get("Encoding"));
  TpdfBaseEncoding base;
  if (const auto* n = PdfCast<TpdfName>(enc)) {
    if (PdfBaseEncodingByName(n->Value(), base)) {
      FEncoding.Init(base);
      FWinAnsiBase = base == beWinAnsi;
      FHasEncoding = true;
    } else {
      // FHasEncoding stays false here, which lets ComputeUnicode read an unnamed printable ASCII
      // code as itself.
      LoadBuiltinEncoding();
    }
  } else if (const auto* d = PdfCast<TpdfDict>(enc)) {
    if (PdfBaseEncodingByName(FDocument->ResolveName(d->Get("BaseEncoding"), ""), base)) {
      FEncoding.Init(base);
      FWinAnsiBase = base == beWinAnsi;
    } else {
      LoadBuiltinEncoding();
    }
    // Applied last, over whichever base was chosen; a later Init or program encoding would wipe
    // these names.
    FEncoding.ApplyDifferences(FDocument->ResolveArray(d->Get("Differences")));
    FHasEncoding = true;
  } else {
    LoadBuiltinEncoding();
  }

  FFirstChar = ToInt(FDocument->ResolveNumber(FDict->Get("FirstChar"), 0));
  if (TpdfArray* w = FDocument->ResolveArray(FDict->Get("Widths"))) {
    FWidths.reserve(w->Count());
    // Entry i belongs to code FFirstChar + i: with FirstChar 32, code 65 reads entry 33. An
    // unreadable entry still takes a place, so the ones after it do not shift.
    for (int32_t i = 0; i < w->Count(); ++i) FWidths.push_back(FDocument->ResolveNumber(w->Items(i), FMissingWidth));
  }
  if (FKind == fkType3) {
    if (TpdfArray* m = FDocument->ResolveArray(FDict->Get("FontMatrix"))) FFontMatrix = TpdfMatrix::FromArray(m);
  }
}

// Replaces FEncoding as a whole or not at all, so a failure halfway leaves the table LoadSimple
// set up.
void TpdfFont::LoadBuiltinEncoding() {
  // An embedded Type 1 or CFF program brings its own encoding, which then is the base
  // (TeX's math fonts put their symbols there). A damaged program keeps the default.
  if (FKind != fkType1 || FSymbolTable > 0 || (FFontFileKind != ffType1 && FFontFileKind != ffCFF)) return;
  try {
    TBytes data = FDocument->StreamData(FFontFile, kPdfMaxFontBytes);
    std::unique_ptr<TpdfFontProgram> prog;
    if (FFontFileKind == ffType1) {
      // LoadSimple has already filled in the standard names for this kind of font, so there is
      // nothing to do.
      if (DeclaresStandardEncoding(data)) return;
      // A Length1 outside int32 or below 0 is unknown.
      prog = std::make_unique<TpdfType1Program>(
          data, std::max(0, FDocument->ResolveInt(FFontFile->Dict()->Get("Length1"), 0)));
    } else {
      auto cff = std::make_unique<TpdfCffProgram>(std::move(data));
      // A CID-keyed program identifies its glyphs by number and has no glyph names to offer.
      if (cff->CIDKeyed()) return;
      prog = std::move(cff);
    }
    TpdfSimpleEncoding own;
    own.Init(beNone);
    bool any = false;
    for (int32_t code = 0; code < 256; ++code) {
      const int32_t gid = prog->GidByCode(code);
      // Glyph 0 is the missing glyph; its code stays unnamed.
      if (gid <= 0) continue;
      own.Names[static_cast<size_t>(code)] = prog->GlyphName(gid);
      any = any || !own.Names[static_cast<size_t>(code)].empty();
    }
    // A program that names no glyph at all would only erase the default names.
    if (any) FEncoding = std::move(own);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
  }
}

void TpdfFont::LoadType0() {
  if (TpdfArray* df = FDocument->ResolveArray(FDict->Get("DescendantFonts")); df && df->Count() > 0)
    FDescendant = FDocument->ResolveDict(df->Items(0));
  TpdfObject* enc = FDocument->Resolve(FDict->Get("Encoding"));
  if (const auto* n = PdfCast<TpdfName>(enc)) {
    // A predefined CMap comes from poppler-data; one not found reads as two-byte identity.
    FCMap = TpdfCMap::Predefined(n->Value());
    if (!FCMap) {
      // The suffix is kept even when the CMap is not found, so vertical text stays vertical.
      FCMap = TpdfCMap::CreateIdentity(n->Value().ends_with("-V"));
      // The data is reported missing only for a name other than the two identities and only
      // without the package. With the package installed, an unknown name just reads as identity.
      if (n->Value() != "Identity-H" && n->Value() != "Identity-V" && !PdfCjkDataInstalled()) FCjkDataMissing = true;
    }
  } else if (auto* s = PdfCast<TpdfStream>(enc)) {
    try {
      TBytes data = FDocument->StreamData(s, kPdfMaxFontBytes);
      FCMap = TpdfCMap::Parse(data);
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception&) {
      FCMap = TpdfCMap::CreateIdentity(false);
    }
  } else {
    FCMap = TpdfCMap::CreateIdentity(false);
  }
  FVertical = FCMap->Vertical();
  // These defaults precede the return, so a font without a descendant still gives widths and glyph
  // numbers.
  FDefaultWidth = 1000;
  FCidToGidIdentity = true;
  if (!FDescendant) return;
  LoadDescriptor(FDescendant);
  if (TpdfDict* info = FDocument->ResolveDict(FDescendant->Get("CIDSystemInfo"))) {
    // FCollection is set only for an Adobe registry with one of the four known orderings.
    // Otherwise it stays empty and CollectionText returns nothing.
    auto* registry = PdfCast<TpdfString>(FDocument->Resolve(info->Get("Registry")));
    auto* ordering = PdfCast<TpdfString>(FDocument->Resolve(info->Get("Ordering")));
    if (registry && ordering && registry->AsText() == "Adobe" && KnownCollection(ordering->AsText()))
      FCollection = ordering->AsText();
  }
  // Without a text map and a TrueType program to guess from, the text needs the collection's table.
  if (!FCjkDataMissing && !(FToUnicode && FToUnicode->HasUnicode()) && FFontFileKind != ffTrueType &&
      !PdfCjkDataInstalled())
    if (TpdfDict* info = FDocument->ResolveDict(FDescendant->Get("CIDSystemInfo"))) {
      // The font file kind tested above is set by LoadDescriptor, so this check has to follow that
      // call.
      auto* registry = PdfCast<TpdfString>(FDocument->Resolve(info->Get("Registry")));
      auto* ordering = PdfCast<TpdfString>(FDocument->Resolve(info->Get("Ordering")));
      FCjkDataMissing = registry && ordering && registry->AsText() == "Adobe" && KnownCollection(ordering->AsText());
    }
  // Read before ReadW, which uses it for entries it cannot resolve.
  FDefaultWidth = FDocument->ResolveNumber(FDescendant->Get("DW"), 1000);
  ReadW(FDocument->ResolveArray(FDescendant->Get("W")));
  if (FVertical) {
    if (TpdfArray* dw2 = FDocument->ResolveArray(FDescendant->Get("DW2")); dw2 && dw2->Count() >= 2) {
      // The first number is the height of the vertical origin, the second the advance downwards,
      // hence its negative default.
      FDefaultVy = FDocument->ResolveNumber(dw2->Items(0), 880);
      FDefaultW1 = FDocument->ResolveNumber(dw2->Items(1), -1000);
    }
    ReadW2(FDocument->ResolveArray(FDescendant->Get("W2")));
  }
  if (TpdfStream* m = FDocument->ResolveStream(FDescendant->Get("CIDToGIDMap"))) {
    // A map past the font limit is damage: the identity keeps the text readable.
    try {
      // The identity flag falls only after the data has arrived, so a stream over the limit leaves
      // the identity in force.
      FCidToGid = FDocument->StreamData(m, kPdfMaxFontBytes);
      FCidToGidIdentity = false;
    } catch (const EpdfLimitError&) {
    }
  }
}

namespace {

// Disjoint runs of CIDs by first CID, each with its value; a later entry cuts the runs it overlaps.
template <typename V>
void SetCidRun(std::map<uint32_t, std::pair<uint32_t, V>>& ARuns, int64_t ALow, int64_t AHigh, const V& AValue) {
  // Setting 4 to 6 over a run 1 to 10 leaves 1 to 3 and 7 to 10 with the old value and 4 to 6 with
  // the new one.
  if (AHigh < 0 || ALow > UINT32_MAX) return;
  // Clips the range to 32 bits: -2 to 3 becomes 0 to 3.
  const auto a = static_cast<uint32_t>(std::max<int64_t>(ALow, 0));
  const auto b = static_cast<uint32_t>(std::min<int64_t>(AHigh, UINT32_MAX));
  auto it = ARuns.upper_bound(a);
  if (it != ARuns.begin()) {
    auto prev = std::prev(it);
    if (prev->second.first >= a) {
      // Keep the part before a and, when the run reaches past b, the part after b.
      const uint32_t prevHigh = prev->second.first;
      const V prevValue = prev->second.second;
      // A run that starts exactly at a has no part before it, and for a = 0 the value a - 1 would
      // wrap around.
      if (prev->first < a) prev->second.first = a - 1;
      else ARuns.erase(prev);
      // b + 1 cannot overflow, since prevHigh lies above b.
      if (prevHigh > b) ARuns[b + 1] = {prevHigh, prevValue};
    }
  }
  it = ARuns.lower_bound(a);
  // Handles runs that start inside the new range. Those that end inside it go; one that reaches
  // past b is put back from b + 1, and as runs are disjoint, no later run can start in the range.
  while (it != ARuns.end() && it->first <= b) {
    if (it->second.first > b) {
      auto rest = it->second;
      ARuns.erase(it);
      ARuns[b + 1] = rest;
      break;
    }
    it = ARuns.erase(it);
  }
  ARuns[a] = {b, AValue};
}

}  // namespace

// Two forms may be mixed: [10 [500 600] 20 29 700] gives CID 10 the width 500, 11 the width 600
// and 20 to 29 the width 700. Overlaps are settled by SetCidRun, so the later entry wins.
void TpdfFont::ReadW(const TpdfArray* AW) {
  if (!AW) return;
  std::map<uint32_t, std::pair<uint32_t, double>> runs;
  const int32_t n = AW->Count();
  int32_t i = 0;
  while (i < n - 1) {
    int64_t c = RoundHalfEven(FDocument->ResolveNumber(AW->Items(i), 0));
    if (TpdfArray* ws = FDocument->ResolveArray(AW->Items(i + 1))) {
      for (int32_t k = 0; k < ws->Count(); ++k)
        SetCidRun(runs, c + k, c + k, FDocument->ResolveNumber(ws->Items(k), FDefaultWidth));
      i += 2;
      continue;
    }
    // A range cut off at the end of the array is dropped; the entries before it stay.
    if (i + 2 >= n) break;
    int64_t last = RoundHalfEven(FDocument->ResolveNumber(AW->Items(i + 1), 0));
    double w = FDocument->ResolveNumber(AW->Items(i + 2), FDefaultWidth);
    // A reversed range, or one of more than 100000 CIDs, is ignored, but its three items are still
    // consumed so that the next entry is read from the right place.
    if (c <= last && last - c < kMaxWRange) SetCidRun(runs, c, last, w);
    i += 3;
  }
  FCidWidths.reserve(runs.size());
  // The map hands out its runs in ascending, disjoint order, which the binary search in
  // ComputeWidth depends on.
  for (const auto& [lo, r] : runs) FCidWidths.push_back({lo, r.first, r.second});
}

void TpdfFont::ReadW2(const TpdfArray* AW2) {
  if (!AW2) return;
  // "c [w1y vx vy ...]" gives each CID from c on its three numbers; "first last w1y vx vy" a range.
  std::map<uint32_t, std::pair<uint32_t, TpdfVerticalMetrics>> runs;
  auto num = [this](const TpdfArray* a, int32_t k) { return FDocument->ResolveNumber(a->Items(k), 0); };
  const int32_t n = AW2->Count();
  int32_t i = 0;
  while (i < n - 1) {
    const int64_t c = RoundHalfEven(num(AW2, i));
    if (TpdfArray* ms = FDocument->ResolveArray(AW2->Items(i + 1))) {
      // One or two numbers left over at the end do not make an entry. k / 3 counts the CIDs: the
      // group at k = 3 belongs to c + 1.
      for (int32_t k = 0; k + 2 < ms->Count(); k += 3)
        SetCidRun(runs, c + k / 3, c + k / 3, TpdfVerticalMetrics{num(ms, k), num(ms, k + 1), num(ms, k + 2)});
      i += 2;
      continue;
    }
    // A range takes five items, so an incomplete one ends the reading.
    if (i + 4 >= n) break;
    const int64_t last = RoundHalfEven(num(AW2, i + 1));
    if (c <= last && last - c < kMaxWRange)
      SetCidRun(runs, c, last, TpdfVerticalMetrics{num(AW2, i + 2), num(AW2, i + 3), num(AW2, i + 4)});
    i += 5;
  }
  FCidVertical.reserve(runs.size());
  // Ascending order again, this time for the search in VerticalMetrics.
  for (const auto& [lo, r] : runs) FCidVertical.push_back({lo, r.first, r.second});
}

TpdfVerticalMetrics TpdfFont::VerticalMetrics(uint32_t ACode) {
  const uint32_t cid = Cid(ACode);
  // Finds the first run that starts after the CID, so only the run before it can contain the CID.
  // High must be tested because of gaps: with runs 10 to 19 and 30 to 39, CID 25 lands on the
  // first and fails.
  auto it = std::upper_bound(FCidVertical.begin(), FCidVertical.end(), cid,
                             [](uint32_t c, const TVerticalRun& r) { return c < r.Low; });
  if (it != FCidVertical.begin() && cid <= std::prev(it)->High) return std::prev(it)->Metrics;
  // By default the vertical origin lies half the horizontal advance across.
  return {FDefaultW1, Width(ACode) / 2, FDefaultVy};
}

std::vector<TpdfCharCode> TpdfFont::ReadCodes(std::span<const uint8_t> ABytes) const {
  std::vector<TpdfCharCode> out;
  if (FKind == fkType0 && FCMap) {
    // A guess at two bytes per code; the vector grows if codes are shorter.
    out.reserve(ABytes.size() / 2 + 1);
    int32_t pos = 0;
    const int32_t size = static_cast<int32_t>(std::min<size_t>(ABytes.size(), INT32_MAX));
    while (pos < size) {
      int32_t len = 1;
      // ReadCode sets len and the loop advances by it, so len must be at least 1 for the loop to
      // end.
      uint32_t code = FCMap->ReadCode(ABytes, pos, len);
      // Only a one-byte 32 counts as a word space; a two-byte code with the value 32 does not.
      out.push_back({code, len, len == 1 && code == 32});
      pos += len;
    }
    return out;
  }
  out.reserve(ABytes.size());
  for (uint8_t b : ABytes) out.push_back({b, 1, b == 32});
  return out;
}

std::string TpdfFont::Unicode(uint32_t ACode) {
  if (ACode < 256 && FKind != fkType0) {
    // A separate flag marks what is cached, because an empty text is a valid answer and should not
    // be computed again. Type0 codes skip the cache, as their number is not bound to 256.
    if (!FUniCached[ACode]) {
      FUniCache[ACode] = ComputeUnicode(ACode);
      FUniCached[ACode] = true;
    }
    return FUniCache[ACode];
  }
  return ComputeUnicode(ACode);
}

std::string TpdfFont::UnicodeStrict(uint32_t ACode) {
  // Goes past the cache, so a strict answer is not stored for Unicode to return later. The flag
  // matters only for Type0 fonts, where ComputeUnicode then stops before it guesses from the font
  // program or the collection table.
  zef::pdf::TKeepValue<bool> strict(FStrictUnicode, true);
  return ComputeUnicode(ACode);
}

bool TpdfFont::WinAnsiBullet(uint32_t ACode) const {
  // A name from Differences makes the entry non-empty and so overrules the bullet.
  if (!FWinAnsiBase || FKind == fkType0 || ACode > 255 || !FEncoding.Names[ACode].empty()) return false;
  return ACode == 127 || ACode == 129 || ACode == 141 || ACode == 143 || ACode == 144 || ACode == 157;
}

std::string TpdfFont::ShownUnicode(uint32_t ACode) {
  // ToUnicode still goes before the bullet. Unlike Unicode, this gives the text for what the
  // reader sees at these unassigned codes.
  if (WinAnsiBullet(ACode)) {
    std::string text;
    if (FToUnicode && FToUnicode->CodeToUnicode(ACode, text)) return text;
    return "\xE2\x80\xA2";  // U+2022
  }
  return Unicode(ACode);
}

// The first source with an answer wins. After ToUnicode, a Type0 font tries the name of its CMap,
// the glyph map of its program and its collection; a simple font tries its symbol table, the glyph
// name and at last the code itself.
std::string TpdfFont::ComputeUnicode(uint32_t ACode) {
  std::string text;
  if (FToUnicode && FToUnicode->CodeToUnicode(ACode, text)) return text;
  if (FKind == fkType0) {
    const std::string& name = FCMap ? FCMap->Name() : std::string();
    // The Unicode CMaps take the code for the text in their form.
    if (name.find("UCS2") != std::string::npos || name.find("UTF16") != std::string::npos) {
      // Splits the code into two UTF-16 units: 0xD83DDE00 is a surrogate pair and gives U+1F600.
      // For 0x4E00 the upper half is 0, so only the lower unit is used.
      const char16_t pair[2] = {static_cast<char16_t>(ACode >> 16), static_cast<char16_t>(ACode & 0xFFFF)};
      if (pair[0] >= 0xD800 && pair[0] <= 0xDBFF && pair[1] >= 0xDC00 && pair[1] <= 0xDFFF)
        return Utf16ToUtf8(std::u16string_view(pair, 2));
      return Utf16ToUtf8(std::u16string_view(&pair[1], 1));
    }
    if (name.find("UTF32") != std::string::npos) {
      if (ACode <= 0x10FFFF && !(ACode >= 0xD800 && ACode <= 0xDFFF)) return CodePointToUtf8(ACode);
      return {};
    }
    if (name.find("UTF8") != std::string::npos) {
      std::string bytes;
      // Rebuilds the bytes from the top and skips leading zeros: 0xE4B880 becomes E4 B8 80, which
      // is U+4E00. The last byte is kept even when zero, so code 0 still yields one byte.
      for (int shift = 24; shift >= 0; shift -= 8)
        if (uint8_t b = static_cast<uint8_t>(ACode >> shift); b != 0 || !bytes.empty() || shift == 0) bytes += char(b);
      size_t p = 0;
      const char32_t c = Utf8Next(bytes, p);
      // The bytes must form exactly one character; anything left over or malformed gives no text.
      if (p == bytes.size() && c != 0xFFFD) return CodePointToUtf8(c);
      return {};
    }
    if (FStrictUnicode) return {};
    BuildGlyphUnicode();
    if (FGlyphUnicode) {
      uint32_t gid = Gid(Cid(ACode));
      // The map has 16-bit keys, so a larger glyph number would be cut down and find the wrong
      // glyph.
      if (gid <= 0xFFFF) {
        auto it = FGlyphUnicode->find(static_cast<uint16_t>(gid));
        if (it != FGlyphUnicode->end() && it->second <= 0x10FFFF && !(it->second >= 0xD800 && it->second <= 0xDFFF))
          return CodePointToUtf8(it->second);
      }
    }
    if (TpdfDict* info = FDescendant ? FDocument->ResolveDict(FDescendant->Get("CIDSystemInfo")) : nullptr) {
      auto* registry = PdfCast<TpdfString>(FDocument->Resolve(info->Get("Registry")));
      auto* ordering = PdfCast<TpdfString>(FDocument->Resolve(info->Get("Ordering")));
      if (registry && ordering && registry->AsText() == "Adobe")
        if (const std::vector<uint32_t>* table = CollectionUnicode(ordering->AsText())) {
          const uint32_t cid = Cid(ACode);
          // A 0 in the table means the CID has no text, and the search goes on below.
          if (cid < table->size() && (*table)[cid] != 0) return CodePointToUtf8((*table)[cid]);
        }
    }
    if (name.find("OneByteIdentity") != std::string::npos) {
      if (ACode >= 32 && ACode <= 126) return std::string(1, static_cast<char>(ACode));
      return "\xEF\xBF\xBD";
    }
    return {};
  }
  if (ACode > 255) return {};
  if (FSymbolTable > 0) {
    // A code the symbol table does not know falls through to the glyph names.
    if (char16_t u = PdfSymbolUnicode(FSymbolTable, static_cast<uint8_t>(ACode))) return CodePointToUtf8(u);
  }
  const std::string& g = FEncoding.Names[ACode];
  // A Type 3 font names its procedures freely: /a49 there is no dingbat.
  if (!g.empty() && !(FKind == fkType3 && IsDingbatName(g))) {
    text = PdfGlyphNameToUnicode(g);
    if (!text.empty()) return text;
  }
  if (FKind == fkTrueType && ACode >= 32) return CodePointToUtf8(ACode);
  // Type 3 names such as /G41 carry no text: the code stands for itself, as in other readers.
  if (FKind == fkType3 && ACode >= 32 && ACode != 127) return CodePointToUtf8(ACode);
  // The last resort for printable ASCII, taken only when the code has no name and the dictionary
  // gave no usable encoding.
  if (g.empty() && ACode >= 32 && ACode <= 126 && !FHasEncoding) return std::string(1, static_cast<char>(ACode));
  return {};
}

std::string TpdfFont::CollectionText(uint32_t ACode) {
  if (FCollection.empty()) return {};
  if (!FCollectionTried) {
    // Remembers the attempt as well as the table, so a missing one is not asked for, under its
    // lock, at every code.
    FCollectionTried = true;
    FCollectionTable = CollectionUnicode(FCollection);
  }
  const uint32_t cid = Cid(ACode);
  if (!FCollectionTable || cid >= FCollectionTable->size() || (*FCollectionTable)[cid] == 0) return {};
  return CodePointToUtf8((*FCollectionTable)[cid]);
}

void TpdfFont::BuildGlyphUnicode() {
  if (FGlyphUnicodeTried) return;
  // Set before the work, so a program that fails to load is not parsed again for each code.
  FGlyphUnicodeTried = true;
  if (FFontFileKind != ffTrueType || !FFontFile) return;
  try {
    TpdfTrueType tt(FDocument->StreamData(FFontFile, kPdfMaxFontBytes), 0);
    FGlyphUnicode = std::make_unique<std::unordered_map<uint16_t, uint32_t>>(tt.GlyphToUnicode());
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // An unreadable program leaves the codes without this guess.
    FGlyphUnicode.reset();
  }
}

double TpdfFont::ProgramWidth(uint32_t ACode, double AWidth) {
  // Without an embedded program, and for Type0 and Type3 fonts, the caller's width comes back
  // unchanged.
  if (!FFontFile || FKind == fkType0 || FKind == fkType3) return AWidth;
  if (!FProgramTried) {
    FProgramTried = true;
    try {
      FProgram = PdfLoadEmbeddedProgram(this);
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception&) {
      // An unreadable program leaves the widths of the dictionary.
    }
    if (FProgram) {
      FProgramWidths = std::make_unique<std::array<double, 256>>();
      // NaN marks a width not computed yet, and -1 one the program cannot supply. Both differ from
      // real widths, which are above 0.
      FProgramWidths->fill(std::numeric_limits<double>::quiet_NaN());
    }
  }
  if (!FProgram || ACode > 255) return AWidth;
  double& w = (*FProgramWidths)[ACode];
  if (std::isnan(w)) {
    const int32_t gid = PdfEmbeddedGid(this, FProgram.get(), ACode);
    // Scales the advance to thousandths of the text unit: 1024 units with a matrix value of 1/2048
    // give 500.
    const double adv = gid < 0 ? -1 : FProgram->Advance(gid) * FProgram->FontMatrix().A * 1000;
    w = adv > 0 && std::isfinite(adv) ? adv : -1;
  }
  return w > 0 ? w : AWidth;
}

double TpdfFont::Width(uint32_t ACode) {
  if (ACode < 256) {
    // Type0 fonts use this cache as well, since a width depends on the code alone; codes from 256
    // up are computed each time.
    if (!FWidthCached[ACode]) {
      FWidthCache[ACode] = ComputeWidth(ACode);
      FWidthCached[ACode] = true;
    }
    return FWidthCache[ACode];
  }
  return ComputeWidth(ACode);
}

double TpdfFont::ComputeWidth(uint32_t ACode) {
  if (FKind == fkType0) {
    uint32_t cid = Cid(ACode);
    auto it = std::upper_bound(FCidWidths.begin(), FCidWidths.end(), cid,
                               [](uint32_t c, const TCidRun& r) { return c < r.Low; });
    // Same search as in VerticalMetrics: the run before the found one must also reach as far as
    // the CID.
    if (it != FCidWidths.begin() && cid <= std::prev(it)->High) return std::prev(it)->Width;
    return FDefaultWidth;
  }
  // Signed 64-bit, so a code below FFirstChar gives a negative index that the next test rejects.
  int64_t idx = static_cast<int64_t>(ACode) - FFirstChar;
  if (idx >= 0 && idx < static_cast<int64_t>(FWidths.size())) {
    double w = FWidths[idx];
    // Type 3 widths are in the font's own glyph space: a width of 50 with a matrix value of 0.01
    // becomes 500, the scale of the other kinds.
    if (FKind == fkType3) w *= FFontMatrix.A * 1000;
    return w;
  }
  // A font that lists its widths gives every code outside the list its MissingWidth, 0 when
  // absent: a standard font's own widths there would space text the file sets tight.
  if (!FWidths.empty()) return FKind == fkType3 ? FMissingWidth * FFontMatrix.A * 1000 : FMissingWidth;
  // Reached only when the font lists no widths. A negative result means no standard font applies,
  // after which MissingWidth and finally 500 are used.
  double s = StandardWidth(ACode);
  if (s >= 0) return s;
  if (FMissingWidth > 0) return FMissingWidth;
  return 500;
}

double TpdfFont::StandardWidth(uint32_t ACode) {
  if (FSymbolTable > 0) return PdfSymbolWidth(FSymbolTable, static_cast<uint8_t>(ACode & 0xFF));
  if (FStd14 >= 0) {
    // The standard widths are looked up by a single UTF-16 unit, so a code whose text is empty or
    // has several characters gets -1.
    int32_t u = SingleUnit(WinAnsiBullet(ACode) ? std::string("\xE2\x80\xA2") : Unicode(ACode));
    if (u >= 0) return PdfStd14Width(FStd14, static_cast<char16_t>(u));
  }
  return -1;
}

std::string TpdfFont::GlyphName(uint32_t ACode) const {
  if (FKind == fkType0 || ACode > 255) return {};
  return FEncoding.Names[ACode];
}

uint32_t TpdfFont::Cid(uint32_t ACode) const {
  if (FKind == fkType0 && FCMap) return FCMap->CodeToCid(ACode);
  return ACode;
}

uint32_t TpdfFont::Gid(uint32_t ACid) const {
  // An empty map counts as identity, so an empty stream does not send every CID to glyph 0.
  if (!FCidToGidIdentity && !FCidToGid.empty()) {
    // Each CID has two bytes, high byte first: CID 5 reads bytes 10 and 11. The 64-bit product
    // keeps large CIDs from wrapping; a CID past the end gives glyph 0.
    uint64_t p = 2ull * ACid;
    if (p + 1 < FCidToGid.size()) return (static_cast<uint32_t>(FCidToGid[p]) << 8) | FCidToGid[p + 1];
    return 0;
  }
  return ACid;
}

bool TpdfFont::IsBold() const {
  if (FFlags & 0x40000) return true;
  if (FBaseFont.find("Bold") != std::string::npos || FBaseFont.find("Black") != std::string::npos) return true;
  // An absent FontWeight counts as 400, so only a stated weight of 600 or more makes the font
  // bold.
  return FDescriptor && FDocument->ResolveNumber(FDescriptor->Get("FontWeight"), 400) >= 600;
}

bool TpdfFont::IsItalic() const {
  return (FFlags & 0x40) || FItalicAngle != 0 || FBaseFont.find("Italic") != std::string::npos ||
         FBaseFont.find("Oblique") != std::string::npos;
}

bool TpdfFont::IsSymbolic() const { return (FFlags & 4) || FSymbolTable > 0; }

bool TpdfFont::IsFixedPitch() const {
  return (FFlags & 1) || FBaseFont.find("Courier") != std::string::npos || FBaseFont.find("Mono") != std::string::npos;
}

bool TpdfFont::IsSerif() const {
  if (FFlags & 2) return true;
  if (FBaseFont.find("Times") != std::string::npos) return true;
  // Names with "SansSerif" contain "Serif" too, hence the second test.
  return FBaseFont.find("Serif") != std::string::npos && FBaseFont.find("Sans") == std::string::npos;
}

// ---- TpdfFontCache --------------------------------------------------------------

TpdfFontCache::TpdfFontCache(TpdfDocument* ADocument) : FDocument(ADocument) {}
TpdfFontCache::~TpdfFontCache() = default;

// Drops all fonts and the streams they were read from. Pointers handed out by Get are dangling
// afterwards.
void TpdfFontCache::Clear() {
  std::vector<int32_t> streams;
  auto add = [&](TpdfObject* AValue) {
    // Only an indirect reference has an object number to release; a value stored directly is
    // passed over.
    if (auto* r = PdfCast<TpdfRef>(AValue)) streams.push_back(r->Num());
  };
  auto addProgram = [&](const TpdfDict* AFont) {
    if (TpdfDict* d = FDocument->DictDict(AFont, "FontDescriptor"))
      for (const char* k : {"FontFile", "FontFile2", "FontFile3"}) add(d->Get(k));
  };
  // The keys are dereferenced here, so the dictionaries must still be alive when the cache is
  // cleared.
  for (const auto& entry : FFonts) {
    const TpdfDict* d = entry.first;
    add(d->Get("ToUnicode"));
    addProgram(d);
    if (TpdfArray* desc = FDocument->DictArray(d, "DescendantFonts"); desc && desc->Count() > 0)
      addProgram(FDocument->ResolveDict(desc->Items(0)));
  }
  // The fonts go before their streams, because a font keeps a pointer to its font file.
  FFonts.clear();
  for (int32_t n : streams) FDocument->ReleaseStream(n);
}

TpdfFont* TpdfFontCache::Get(TpdfDict* ADict) {
  if (!ADict) return nullptr;
  // Looks up by address, not by content: two equal dictionaries make two fonts.
  auto it = FFonts.find(ADict);
  if (it != FFonts.end()) return it->second.get();
  auto f = std::make_unique<TpdfFont>(FDocument, ADict);
  TpdfFont* raw = f.get();
  // Stored only after construction succeeded, so a constructor that throws leaves no entry. The
  // cache keeps ownership, and the pointer stays valid while other fonts are added.
  FFonts.emplace(ADict, std::move(f));
  return raw;
}
