// FreeType faces, HarfBuzz shaping, ICU bidi and line breaking, fontconfig lookup and
// fallback; glyphs are painted through cairo's FreeType font faces.
#include "platform/skia/zefSkia.Text.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <hb.h>
#include <unicode/ubidi.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <unordered_map>

#include "platform/os/zefOs.Fonts.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// One loaded font as FreeType and HarfBuzz see it. Both read Data in place, so the bytes must
// neither change nor be freed while the face is in use.
struct TFace {
  std::vector<uint8_t> Data;
  FT_Face Ft = nullptr;
  hb_font_t* Hb = nullptr;
  std::string Family;
  std::string Path;  // empty for a face from memory
  int32_t Weight = 400;
  bool Italic = false;
  // Font units per em, the divisor that turns font units into fractions of the font size.
  double Upem = 1000;
  // In units of the em: ascent and descent positive, underline below and strike above the baseline.
  double Ascent = 0.9, Descent = 0.2, UnderlinePos = 0.1, UnderlineThickness = 0.05, StrikePos = 0.3,
         StrikeThickness = 0.05;
  bool HasChar(char32_t cp) const {
    // Glyph 0 is the font's sign for a missing character, so a mapping to it does not count.
    hb_codepoint_t g = 0;
    return hb_font_get_nominal_glyph(Hb, cp, &g) && g != 0;
  }
  // Whether shaping draws cp in this face: HarfBuzz gives a non-breaking hyphen the hyphen's
  // glyph where the face has no glyph of its own, as browsers draw it.
  bool Draws(char32_t cp) const { return HasChar(cp) || (cp == 0x2011 && HasChar(0x2010)); }
  // Made at the first drawing: measuring and shaping never load cairo.
  cairo_font_face_t* Cairo() {
    // Paragraphs on several threads may share a face; call_once makes the cairo face a single time
    // for all of them.
    std::call_once(FCairoOnce, [this] { FCairo = cairo_ft_font_face_create_for_ft_face(Ft, FT_LOAD_TARGET_LIGHT); });
    return FCairo;
  }

 private:
  std::once_flag FCairoOnce;
  cairo_font_face_t* FCairo = nullptr;
};

// Letters outside ASCII keep their case, so the bytes of UTF-8 names stay intact and the locale
// has no say.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
std::string Lower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = LowerAscii(c);
  return r;
}

// How far an installed weight lies from the one asked for, in the order browsers try weights:
// from 400 up to 500 first, then lighter, then heavier; below 400 lighter first; above 500
// heavier first. A nearest-number choice would take Bold for 800 where Black is installed.
int CssWeightDistance(int32_t AWanted, int32_t AHave) {
  // The steps of 1000 keep the three groups apart. For 400 wanted, 500 scores 100, 300 scores 1100
  // and 700 scores 2300.
  if (AWanted >= 400 && AWanted <= 500) {
    if (AHave >= AWanted && AHave <= 500) return AHave - AWanted;
    if (AHave < AWanted) return 1000 + AWanted - AHave;
    return 2000 + AHave - AWanted;
  }
  // For 300 wanted, 200 scores 100 and 400 scores 1100.
  if (AWanted < 400) return AHave <= AWanted ? AWanted - AHave : 1000 + AHave - AWanted;
  // For 800 wanted, 900 scores 100 and 700 scores 1100, so the heavier face wins at equal
  // distance.
  return AHave >= AWanted ? AHave - AWanted : 1000 + AWanted - AHave;
}

// The installed weight of the family that the weight asked for resolves to, among the faces of
// normal width and the slant asked for (any slant when the family has none of it); the weight
// itself when the family lists no face.
int32_t InstalledFamilyWeight(const std::string& AFamily, int32_t AWeight, bool AItalic) {
  FcPattern* p = FcPatternCreate();
  FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(AFamily.c_str()));
  FcObjectSet* os = FcObjectSetBuild(FC_WEIGHT, FC_SLANT, FC_WIDTH, nullptr);
  // FcFontList returns only faces that really carry the name; it substitutes nothing, unlike
  // FcFontMatch.
  FcFontSet* set = FcFontList(nullptr, p, os);
  FcObjectSetDestroy(os);
  FcPatternDestroy(p);
  int32_t best = AWeight;
  int bestScore = std::numeric_limits<int>::max();
  for (int i = 0; set && i < set->nfont; ++i) {
    int w = 0, slant = 0, width = FC_WIDTH_NORMAL;
    if (FcPatternGetInteger(set->fonts[i], FC_WEIGHT, 0, &w) != FcResultMatch) continue;  // a variable range
    FcPatternGetInteger(set->fonts[i], FC_SLANT, 0, &slant);
    FcPatternGetInteger(set->fonts[i], FC_WIDTH, 0, &width);
    // fontconfig counts weights on a scale of its own, where bold is 200; the distance needs the
    // 100 to 1000 scale, where it is 700.
    const int32_t have = FcWeightToOpenType(w);
    // Width outweighs slant and slant outweighs any weight distance, which stays below 10000. For
    // an upright 400, an upright 700 scores 2300 and beats an italic 400 at 10000.
    const int score = CssWeightDistance(AWeight, have) + (((slant != FC_SLANT_ROMAN) != AItalic) ? 10000 : 0) +
                      (width != FC_WIDTH_NORMAL ? 100000 : 0);
    if (have > 0 && score < bestScore) {
      bestScore = score;
      best = have;
    }
  }
  if (set) FcFontSetDestroy(set);
  return best;
}

// fontconfig's match for a family (empty: the default), of a weight and slant when given.
FcPattern* FontconfigMatch(const std::string& AFamily, const int32_t* AWeight, bool AItalic) {
  // The caller destroys the returned pattern. Without AWeight the slant is not asked for either,
  // and AItalic has no effect.
  FcPattern* p = FcPatternCreate();
  if (!AFamily.empty()) FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(AFamily.c_str()));
  if (AWeight) {
    FcPatternAddInteger(p, FC_WEIGHT, FcWeightFromOpenType(*AWeight));
    FcPatternAddInteger(p, FC_SLANT, AItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  }
  FcPatternAddBool(p, FC_SCALABLE, FcTrue);
  // FcFontMatch expects both substitutions to have run. They also bring in the configured
  // replacements, so the match may well belong to another family.
  FcConfigSubstitute(nullptr, p, FcMatchPattern);
  FcDefaultSubstitute(p);
  FcResult res;
  FcPattern* m = FcFontMatch(nullptr, p, &res);
  FcPatternDestroy(p);
  return m;
}

// Faces live for the whole process: paragraphs, cairo font faces and the registry point at them.
class TFaceStore {
 public:
  static TFaceStore& Get() {
    static TFaceStore* s = new TFaceStore();  // never destroyed: cairo may still hold the faces
    return *s;
  }
  // The methods below do not lock; their callers hold this around each call and around Resolved.
  // It is not recursive, and the lock of a font provider is never held together with it.
  std::mutex Lock;

  // nullptr for empty or unreadable bytes and for fonts with bitmaps only. Every success adds a
  // face for good, even for bytes loaded before.
  TFace* Load(std::vector<uint8_t> data, int index) {
    auto f = std::make_unique<TFace>();
    // Moved into the face first, because FreeType keeps the pointer it is given in the next step.
    f->Data = std::move(data);
    if (f->Data.empty() || FT_New_Memory_Face(FLib, f->Data.data(), static_cast<FT_Long>(f->Data.size()), index, &f->Ft))
      return nullptr;
    if (!FT_IS_SCALABLE(f->Ft)) {
      FT_Done_Face(f->Ft);
      return nullptr;
    }
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(f->Data.data()),
                                     static_cast<unsigned>(f->Data.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* hf = hb_face_create(blob, static_cast<unsigned>(index));
    // HarfBuzz counts references: the font keeps its face and the face its blob, so the local
    // handles can be let go.
    hb_blob_destroy(blob);
    f->Hb = hb_font_create(hf);
    hb_face_destroy(hf);
    f->Upem = f->Ft->units_per_EM > 0 ? f->Ft->units_per_EM : 1000;
    // With the scale at units per em, HarfBuzz returns positions in font units. Shape and
    // SkTabularFiguresExtraWidth rely on that when they multiply by size / Upem.
    hb_font_set_scale(f->Hb, static_cast<int>(f->Upem), static_cast<int>(f->Upem));
    f->Family = f->Ft->family_name ? f->Ft->family_name : "";
    f->Italic = (f->Ft->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    f->Weight = (f->Ft->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400;
    const double u = f->Upem;
    // Values with an unexpected sign or zero leave the defaults of TFace in place.
    if (f->Ft->ascender > 0) f->Ascent = f->Ft->ascender / u;
    if (f->Ft->descender < 0) f->Descent = -f->Ft->descender / u;
    if (f->Ft->underline_thickness > 0) {
      // FreeType counts the position upwards from the baseline, hence the sign: -100 at 1000 units
      // per em becomes 0.1 below it.
      f->UnderlinePos = -f->Ft->underline_position / u;
      f->UnderlineThickness = f->Ft->underline_thickness / u;
    }
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f->Ft, FT_SFNT_OS2))) {
      // The weight class is finer than the bold flag read above: a face of class 600 would
      // otherwise count as 400 or 700.
      if (os2->usWeightClass >= 100 && os2->usWeightClass <= 1000) f->Weight = os2->usWeightClass;
      if (os2->yStrikeoutSize > 0) {
        f->StrikePos = os2->yStrikeoutPosition / u;
        f->StrikeThickness = os2->yStrikeoutSize / u;
      }
    }
    // The vector may move its pointers when it grows, but the faces stay where they are.
    FFaces.push_back(std::move(f));
    return FFaces.back().get();
  }

  TFace* LoadFile(const std::string& path, int index) {
    const std::string key = path + "#" + std::to_string(index);
    // A null entry counts as a hit as well: a file that failed to load is not read again.
    if (auto it = FByFile.find(key); it != FByFile.end()) return it->second;
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives no bytes, which Load answers with nullptr.
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    TFace* f = Load(std::move(data), index);
    if (f) f->Path = path;
    FByFile[key] = f;
    return f;
  }

  // fontconfig's best installed face for the family; AExact: only when the family matches.
  TFace* Match(const std::string& family, int32_t weight, bool italic, bool exact) {
    // The weight is settled by the CSS order first, so that fontconfig is asked for one the family
    // has and does not choose the nearest number.
    if (exact) weight = InstalledFamilyWeight(family, weight, italic);
    FcPattern* m = FontconfigMatch(family, &weight, italic);
    if (!m) return nullptr;
    TFace* f = nullptr;
    FcChar8* file = nullptr;
    FcChar8* fam = nullptr;
    int index = 0;
    FcPatternGetInteger(m, FC_INDEX, 0, &index);
    bool familyOk = !exact;
    // A face can list several family names, for instance in different languages; any of them may
    // be the one asked for.
    for (int i = 0; exact && FcPatternGetString(m, FC_FAMILY, i, &fam) == FcResultMatch; ++i)
      if (Lower(reinterpret_cast<const char*>(fam)) == Lower(family)) familyOk = true;
    if (familyOk && FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch)
      f = LoadFile(reinterpret_cast<const char*>(file), index);
    // The file name belongs to the pattern, so the pattern goes only after LoadFile.
    FcPatternDestroy(m);
    return f;
  }

  // Searches the installed fonts for one with the character, closest to the weight and slant
  // first; nullptr when none is found.
  TFace* ForChar(char32_t cp, int32_t weight, bool italic) {
    // The lowest bit is the slant, the next 11 the weight, and the code point lies above. U+0041
    // upright at 400 gives 0x41000 | 0x320 = 0x41320.
    const uint64_t key = (static_cast<uint64_t>(cp) << 12) | (static_cast<uint64_t>(weight & 0x7FF) << 1) | italic;
    if (auto it = FByChar.find(key); it != FByChar.end()) return it->second;
    TFace* found = nullptr;
    FcPattern* p = FcPatternCreate();
    FcCharSet* cs = FcCharSetCreate();
    FcCharSetAddChar(cs, cp);
    FcPatternAddCharSet(p, FC_CHARSET, cs);
    FcPatternAddInteger(p, FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddInteger(p, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(p, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    FcResult res;
    FcFontSet* set = FcFontSort(nullptr, p, FcFalse, nullptr, &res);
    // Only the first 64 fonts of the sorted list are tried, which bounds the search for a
    // character that hardly any font has.
    for (int i = 0; set && i < set->nfont && i < 64 && !found; ++i) {
      FcCharSet* fcs = nullptr;
      if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &fcs) != FcResultMatch || !FcCharSetHasChar(fcs, cp))
        continue;
      FcChar8* file = nullptr;
      int index = 0;
      FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
      if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch) {
        TFace* f = LoadFile(reinterpret_cast<const char*>(file), index);
        // fontconfig's character set is not enough: the loaded face itself must map the character
        // to a glyph.
        if (f && f->HasChar(cp)) found = f;
      }
    }
    if (set) FcFontSetDestroy(set);
    FcCharSetDestroy(cs);
    FcPatternDestroy(p);
    // Failures are remembered too. Once the map is full, further characters are still looked up,
    // only without being kept.
    if (FByChar.size() < 65536) FByChar[key] = found;
    return found;
  }

  // Installed faces by style key, filled by ResolveStyleFace and ListFamilyFace under Lock.
  // Entries are never dropped, so a choice stays for the process, nullptr included.
  std::map<std::string, TFace*> Resolved;

 private:
  TFaceStore() {
    FT_Init_FreeType(&FLib);
    FcInit();
  }
  FT_Library FLib = nullptr;
  std::vector<std::unique_ptr<TFace>> FFaces;
  std::unordered_map<std::string, TFace*> FByFile;
  std::unordered_map<uint64_t, TFace*> FByChar;
};

// The no-break space is not among them, so it keeps its width at the end of a line.
bool IsWhite(char16_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0x3000 || c == 0x2028; }

}  // namespace

namespace {

// One fontconfig list query: is there a scalable face whose family is the name itself?
bool FontconfigHasFamily(const std::string& AFamily) {
  if (AFamily.empty()) return false;
  FcPattern* p = FcPatternCreate();
  FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(AFamily.c_str()));
  FcPatternAddBool(p, FC_SCALABLE, FcTrue);
  FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, nullptr);
  // A list query does no substitution, so any result means that the name itself is installed.
  FcFontSet* set = FcFontList(nullptr, p, os);
  const bool found = set && set->nfont > 0;
  if (set) FcFontSetDestroy(set);
  FcObjectSetDestroy(os);
  FcPatternDestroy(p);
  return found;
}

}  // namespace

// Looks at installed fonts only; typefaces registered with a provider do not count.
bool SkIsFontFamilyInstalled(const std::string& AFamily, bool AMetricTwinsOnly) {
  {
    auto& store = TFaceStore::Get();  // initialises fontconfig
    std::lock_guard g(store.Lock);
    if (FontconfigHasFamily(AFamily)) return true;
    // A family of a style sheet is a whole name: only its own alias counts as its twin.
    for (const auto& alias : AMetricTwinsOnly ? OsFontMetricAliases(AFamily, false) : OsFontAliases(AFamily))
      if (FontconfigHasFamily(alias)) return true;
  }
  return false;
}

// The first family name of the match, which may differ from the one asked for; empty when
// fontconfig finds nothing. The lock keeps this query apart from the store's own.
std::string SkFontconfigChoiceFor(const std::string& AFamily) {
  auto& store = TFaceStore::Get();  // initialises fontconfig
  std::lock_guard g(store.Lock);
  FcPattern* m = FontconfigMatch(AFamily, nullptr, false);
  std::string family;
  FcChar8* fam = nullptr;
  if (m && FcPatternGetString(m, FC_FAMILY, 0, &fam) == FcResultMatch) family = reinterpret_cast<const char*>(fam);
  if (m) FcPatternDestroy(m);
  return family;
}

// ---- typeface registry ------------------------------------------------------------------

struct TSkTypefaceFontProvider::TImpl {
  // Guards Faces. The TFace pointers handed out stay valid after unlocking, since the store never
  // frees a face.
  mutable std::mutex Lock;
  struct TEntry {
    std::string Family;  // lower-cased
    TFace* Face;
    bool Replaceable;  // registered to be replaced (fonts of documents), never the program's own
  };
  std::vector<TEntry> Faces;

  // The registered face of that name with the lowest score, or nullptr when the name is unknown.
  // On a tie the first registered wins.
  TFace* Find(const std::string& family, int32_t weight, bool italic) const {
    std::lock_guard g(Lock);
    const std::string key = Lower(family);
    TFace* best = nullptr;
    int bestScore = std::numeric_limits<int>::max();
    for (const auto& [fam, face, replaceable] : Faces) {
      if (fam != key) continue;
      // A document's font under the name of one of the program's own never takes its place.
      const int score = CssWeightDistance(weight, face->Weight) + (face->Italic != italic ? 10000 : 0) +
                        (replaceable ? 100000 : 0);
      if (score < bestScore) {
        bestScore = score;
        best = face;
      }
    }
    return best;
  }
};

TSkTypefaceFontProvider::TSkTypefaceFontProvider() : F(std::make_unique<TImpl>()) {}
TSkTypefaceFontProvider::~TSkTypefaceFontProvider() = default;

// Takes the first face of the bytes. Without AFamily it is listed under the name the font gives
// itself.
bool TSkTypefaceFontProvider::RegisterTypeface(std::vector<uint8_t> AData, std::string AFamily) {
  TFace* f;
  {
    auto& store = TFaceStore::Get();
    // This lock ends with the block, before the provider's own is taken.
    std::lock_guard g(store.Lock);
    f = store.Load(std::move(AData), 0);
  }
  if (!f) return false;
  std::lock_guard g(F->Lock);
  F->Faces.push_back({Lower(AFamily.empty() ? f->Family : AFamily), f, false});
  return true;
}

struct TSkTypeface::TImpl {
  TFace* Face;  // owned by the face store, which lives for the process
};

TSkTypeface::TSkTypeface(std::unique_ptr<TImpl> AImpl) : F(std::move(AImpl)) {}
TSkTypeface::~TSkTypeface() = default;

// The typeface is not found by name until it is registered with a provider. Destroying it frees
// only the handle, not the loaded font.
ISkTypeface TSkTypeface::MakeFromData(std::vector<uint8_t> AData) {
  TFace* f;
  {
    auto& store = TFaceStore::Get();
    std::lock_guard g(store.Lock);
    f = store.Load(std::move(AData), 0);
  }
  if (!f) return nullptr;
  return std::make_shared<const TSkTypeface>(std::make_unique<TImpl>(TImpl{f}));
}

// 0 when the face does not map the code point.
uint32_t TSkTypeface::GlyphId(char32_t ACodePoint) const {
  hb_codepoint_t g = 0;
  return hb_font_get_nominal_glyph(F->Face->Hb, ACodePoint, &g) ? g : 0;
}

void TSkTypefaceFontProvider::RegisterTypeface(const ISkTypeface& ATypeface, std::string AFamily, bool AReplace) {
  if (!ATypeface) return;
  TFace* f = ATypeface->Impl().Face;
  const std::string key = Lower(AFamily.empty() ? f->Family : AFamily);
  std::lock_guard g(F->Lock);
  // Leaves at most one replaceable entry per family. The face removed from the list stays loaded,
  // so paragraphs shaped with it can still be painted.
  if (AReplace)
    std::erase_if(F->Faces, [&](const TImpl::TEntry& e) { return e.Replaceable && e.Family == key; });
  F->Faces.push_back({key, f, AReplace});
}

ISkTypefaceFontProvider SkDefaultTypefaceProvider() {
  static const ISkTypefaceFontProvider provider = std::make_shared<TSkTypefaceFontProvider>();
  return provider;
}

int32_t TSkTypefaceFontProvider::Count() const {
  std::lock_guard g(F->Lock);
  return static_cast<int32_t>(F->Faces.size());
}

// ---- paragraphs -------------------------------------------------------------------------

namespace {

// One shaped glyph, with its measures already scaled to the font size. Several glyphs can share a
// cluster, and one glyph can stand for several units of text.
struct TGlyph {
  uint32_t Id;
  uint32_t Cluster;  // UTF-16 index
  float Advance, XOffset, YOffset;
};

// A stretch of text with one style, face and bidi level; an odd level runs right to left. Face is
// null where no font was found, and such a run has no glyphs and no width.
struct TRun {
  size_t Start, End;  // UTF-16
  int Style;
  TFace* Face;
  uint8_t Level;
  std::vector<TGlyph> Glyphs;  // visual order within the run
};

struct TLine {
  TSkLineMetrics M;
  // Added after each blank of a justified line; 0 on all other lines.
  double ExtraPerSpace = 0;
};

}  // namespace

// Build fills the text, runs, sums and breaks once; Layout rewrites only the lines and the sizes
// taken from them. That is why a paragraph can be laid out again at another width without shaping.
struct TSkParagraph::TImpl {
  std::u16string Text;
  std::vector<TSkTextStyle> Styles;
  TSkParagraphStyle ParaStyle;
  std::vector<TRun> Runs;
  // The advance of a glyph is booked at the first unit of its cluster. An fi ligature puts its
  // whole width on the f and 0 on the i.
  std::vector<double> Advance;   // per UTF-16 unit
  // One entry more than the text has units: advances of 5, 6 and 7 give 0, 5, 11, 18.
  std::vector<double> Prefix;    // prefix sums of Advance
  std::vector<size_t> TrimEnd;   // TrimEnd[p]: end of the text before p without trailing white space
  // In ascending order, and the last one is the end of the text; Layout depends on both.
  std::vector<std::pair<size_t, bool>> Breaks;  // line break opportunities (position, hard)
  TFace* DefaultFace = nullptr;
  std::vector<TLine> Lines;
  double Height = 0, MaxIntrinsic = 0, Longest = 0, LayoutWidth = 0;

  // A difference of two sums, so the cost does not grow with the text. With the sums 0, 5, 11, 18,
  // units 1 to 3 take 13. A reversed range is 0 wide.
  double Width(size_t s, size_t e) const { return e > s ? Prefix[e] - Prefix[s] : 0; }
};

TSkParagraph::TSkParagraph() : F(std::make_unique<TImpl>()) {}
TSkParagraph::~TSkParagraph() = default;

namespace {

// Tries the registered faces, then the remembered answers, then the installed families and their
// aliases, and last fontconfig's nearest choice.
TFace* ResolveStyleFace(const TSkTextStyle& st, const ISkTypefaceFontProvider& provider, bool fallback) {
  const int32_t weight = std::clamp(st.FontStyle.Weight, 1, 1000);
  const bool italic = st.FontStyle.Italic;
  // The registry is asked before the cache, so that a typeface registered later takes effect at
  // once. All families pass through it first: a registered second family wins over an installed
  // first one.
  for (const auto& fam : st.FontFamilies) {
    if (provider)
      if (TFace* f = provider->Impl().Find(fam, weight, italic)) return f;
  }
  auto& store = TFaceStore::Get();
  std::lock_guard g(store.Lock);
  // For 700 italic with fallback and the family Arial the key is 700if|arial.
  std::string key = std::to_string(weight) + (italic ? "i" : "r") + (fallback ? "f" : "n");
  for (const auto& fam : st.FontFamilies) key += "|" + Lower(fam);
  if (auto it = store.Resolved.find(key); it != store.Resolved.end()) return it->second;
  TFace* face = nullptr;
  // Without fallback the installed families are not searched one by one; only the nearest choice
  // at the end remains.
  if (fallback) {
    for (const auto& fam : st.FontFamilies) {
      // The break in the alias loop leaves only that loop, so a face found there has to end the
      // outer one here.
      if (face) break;
      if ((face = store.Match(fam, weight, italic, true))) break;
      for (const auto& alias : OsFontAliases(fam))
        if ((face = store.Match(alias, weight, italic, true))) break;
    }
  }
  // Found nowhere: the installed default.
  if (!face) face = store.Match(st.FontFamilies.empty() ? "sans-serif" : st.FontFamilies[0], weight, italic, false);
  if (store.Resolved.size() < 4096) store.Resolved[key] = face;
  return face;
}

// The face of one later family of the style's list, or null where neither the registry nor the
// installed fonts hold that family (no default stands in for it).
TFace* ListFamilyFace(const std::string& AFamily, int32_t AWeight, bool AItalic,
                      const ISkTypefaceFontProvider& provider) {
  const int32_t weight = std::clamp(AWeight, 1, 1000);
  if (provider)
    if (TFace* f = provider->Impl().Find(AFamily, weight, AItalic)) return f;
  auto& store = TFaceStore::Get();
  std::lock_guard g(store.Lock);
  // The x keeps these answers apart from those of ResolveStyleFace: here nullptr for a missing
  // family is a valid result, there a default takes its place.
  const std::string key = std::to_string(weight) + (AItalic ? "i" : "r") + "x|" + Lower(AFamily);
  if (auto it = store.Resolved.find(key); it != store.Resolved.end()) return it->second;
  TFace* face = store.Match(AFamily, weight, AItalic, true);
  for (const auto& alias : OsFontAliases(AFamily))
    if (!face) face = store.Match(alias, weight, AItalic, true);
  if (store.Resolved.size() < 4096) store.Resolved[key] = face;
  return face;
}

// The face that draws a character the style's own face lacks: the first later family of the
// style's list that has it, as a browser walks a font list per character, else the installed
// fonts' choice for the character.
TFace* FallbackFace(const TSkTextStyle& st, char32_t cp, TFace* own, const ISkTypefaceFontProvider& provider) {
  // The first family is left out because ResolveStyleFace has already dealt with it.
  // ListFamilyFace takes the store's lock itself, so it must not be held during this loop.
  for (size_t i = 1; i < st.FontFamilies.size(); ++i)
    if (TFace* f = ListFamilyFace(st.FontFamilies[i], st.FontStyle.Weight, st.FontStyle.Italic, provider);
        f && f != own && f->Draws(cp))
      return f;
  auto& store = TFaceStore::Get();
  std::lock_guard g(store.Lock);
  return store.ForChar(cp, st.FontStyle.Weight, st.FontStyle.Italic);
}

// Reads one code point and sets len to its units. An unpaired surrogate comes back as it is with
// length 1, so a caller's loop always moves on. D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
// 0x1F600.
char32_t CodePointAt(const std::u16string& t, size_t i, size_t& len) {
  const char16_t c = t[i];
  if (c >= 0xD800 && c < 0xDC00 && i + 1 < t.size() && t[i + 1] >= 0xDC00 && t[i + 1] < 0xE000) {
    len = 2;
    return 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (t[i + 1] - 0xDC00);
  }
  len = 1;
  return c;
}

// Finds the face of each style, the bidi levels, then the runs, and shapes each run. It needs
// Text, Styles and ParaStyle, and fills DefaultFace, Runs and Advance.
void Shape(TSkParagraph::TImpl& P, const ISkTypefaceFontProvider& provider, bool fallback,
           const std::vector<std::pair<size_t, int>>& styleAt) {
  const std::u16string& t = P.Text;
  const size_t n = t.size();
  std::vector<TFace*> styleFaces(P.Styles.size(), nullptr);
  for (size_t i = 0; i < P.Styles.size(); ++i) styleFaces[i] = ResolveStyleFace(P.Styles[i], provider, fallback);
  // Set before the return for empty text, because LineExtent takes the height of an empty
  // paragraph from it.
  P.DefaultFace = styleFaces.empty() ? nullptr : styleFaces[0];
  P.Advance.assign(n, 0);
  if (n == 0) return;
  // Embedding levels.
  std::vector<UBiDiLevel> levels(n, P.ParaStyle.TextDirection == TSkTextDirection::RTL ? 1 : 0);
  // ICU counts in int32_t. For longer text, or when ICU fails, every unit keeps the level of the
  // paragraph's direction.
  if (n < static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    UErrorCode err = U_ZERO_ERROR;
    UBiDi* bidi = ubidi_openSized(static_cast<int32_t>(n), 0, &err);
    if (U_SUCCESS(err)) {
      ubidi_setPara(bidi, reinterpret_cast<const UChar*>(t.data()), static_cast<int32_t>(n),
                    P.ParaStyle.TextDirection == TSkTextDirection::RTL ? 1 : 0, nullptr, &err);
      const UBiDiLevel* lv = U_SUCCESS(err) ? ubidi_getLevels(bidi, &err) : nullptr;
      if (lv && U_SUCCESS(err)) std::copy(lv, lv + n, levels.begin());
    }
    if (bidi) ubidi_close(bidi);
  }
  // Runs of one style, face and level; line feeds stay outside runs.
  size_t si = 0;
  // Style -1 means that no run is open.
  TRun cur{0, 0, -1, nullptr, 0, {}};
  auto flush = [&](size_t end) {
    if (cur.Style >= 0 && end > cur.Start) {
      cur.End = end;
      P.Runs.push_back(std::move(cur));
    }
    cur = TRun{end, end, -1, nullptr, 0, {}};
  };
  TFace* prevFace = nullptr;
  for (size_t i = 0; i < n;) {
    while (si + 1 < styleAt.size() && styleAt[si + 1].first <= i) ++si;
    const int style = styleAt.empty() ? 0 : styleAt[si].second;
    size_t len;
    const char32_t cp = CodePointAt(t, i, len);
    // These characters get no glyph and an advance of 0, so they never widen a line. The next run
    // starts behind them.
    if (cp == '\n' || cp == '\r' || cp == 0x2029) {
      flush(i);
      cur.Start = i + len;
      i += len;
      prevFace = nullptr;
      continue;
    }
    TFace* face = styleFaces[static_cast<size_t>(style)];
    const int8_t cat = u_charType(static_cast<UChar32>(cp));
    // Marks, the zero width joiner and variation selectors only combine with their base when both
    // are shaped in one run, so they keep the face before them even if that is a fallback.
    const bool mark = cat == U_NON_SPACING_MARK || cat == U_ENCLOSING_MARK || cat == U_COMBINING_SPACING_MARK ||
                      cp == 0x200D || (cp >= 0xFE00 && cp <= 0xFE0F);
    if (mark && prevFace) {
      face = prevFace;
    } else if (face && !face->Draws(cp) && fallback && cp > ' ' && !u_isUWhiteSpace(static_cast<UChar32>(cp))) {
      // White space never gets here: a blank the face lacks would otherwise split the run for
      // nothing visible.
      if (TFace* fb = FallbackFace(P.Styles[static_cast<size_t>(style)], cp, face, provider)) face = fb;
    }
    if (cur.Style != style || cur.Face != face || cur.Level != levels[i]) {
      flush(i);
      cur.Style = style;
      cur.Face = face;
      cur.Level = levels[i];
    }
    prevFace = face;
    i += len;
  }
  flush(n);
  hb_buffer_t* buf = hb_buffer_create();
  for (TRun& r : P.Runs) {
    if (!r.Face) continue;
    hb_buffer_clear_contents(buf);
    // HarfBuzz gets the whole text and the run as a part of it. It can thus see the neighbours,
    // which matters for joined scripts, and its cluster values are indexes into the whole text.
    hb_buffer_add_utf16(buf, reinterpret_cast<const uint16_t*>(t.data()), static_cast<int>(n),
                        static_cast<unsigned>(r.Start), static_cast<int>(r.End - r.Start));
    // Set before the guess, which fills in only what is still open: script and language, not the
    // direction found by ICU.
    hb_buffer_set_direction(buf, (r.Level & 1) ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_guess_segment_properties(buf);
    hb_shape(r.Face->Hb, buf, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &count);
    // Font units to the units of the font size: at size 16 and 2048 units per em, an advance of
    // 1024 becomes 8.
    const double k = P.Styles[static_cast<size_t>(r.Style)].FontSize / r.Face->Upem;
    r.Glyphs.reserve(count);
    for (unsigned g = 0; g < count; ++g) {
      TGlyph gl{info[g].codepoint, info[g].cluster, static_cast<float>(pos[g].x_advance * k),
                static_cast<float>(pos[g].x_offset * k), static_cast<float>(pos[g].y_offset * k)};
      if (gl.Cluster < n) P.Advance[gl.Cluster] += gl.Advance;
      r.Glyphs.push_back(gl);
    }
  }
  hb_buffer_destroy(buf);
}

// The summed advance of the text shaped in the face, with or without tabular figures (font units).
double ShapedAdvance(TFace* AFace, std::u16string_view AText, bool ATabular) {
  hb_buffer_t* buf = hb_buffer_create();
  hb_buffer_add_utf16(buf, reinterpret_cast<const uint16_t*>(AText.data()), static_cast<int>(AText.size()), 0,
                      static_cast<int>(AText.size()));
  hb_buffer_set_direction(buf, HB_DIRECTION_LTR);
  hb_buffer_guess_segment_properties(buf);
  const hb_feature_t tnum{HB_TAG('t', 'n', 'u', 'm'), 1, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END};
  // A face without the tnum feature ignores the request, and both calls then give the same sum.
  hb_shape(AFace->Hb, buf, ATabular ? &tnum : nullptr, ATabular ? 1 : 0);
  unsigned count = 0;
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &count);
  double sum = 0;
  for (unsigned g = 0; g < count; ++g) sum += pos[g].x_advance;
  hb_buffer_destroy(buf);
  return sum;
}

void FindBreaks(TSkParagraph::TImpl& P) {
  const size_t n = P.Text.size();
  // A single break at the end is enough for Layout, which cuts a stretch that is too wide between
  // code points.
  if (n == 0 || n >= static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    P.Breaks.push_back({n, false});
    return;
  }
  // Opening a line break iterator loads its rules, which costs more than breaking a caption:
  // one iterator per thread takes each paragraph's text in turn.
  thread_local struct TLineBreaker {
    UBreakIterator* Bi = nullptr;
    ~TLineBreaker() {
      if (Bi) ubrk_close(Bi);
    }
  } breaker;
  UErrorCode err = U_ZERO_ERROR;
  if (!breaker.Bi) breaker.Bi = ubrk_open(UBRK_LINE, "", nullptr, 0, &err);
  UBreakIterator* bi = breaker.Bi;
  if (bi && U_SUCCESS(err))
    ubrk_setText(bi, reinterpret_cast<const UChar*>(P.Text.data()), static_cast<int32_t>(n), &err);
  if (U_FAILURE(err) || !bi) {
    P.Breaks.push_back({n, false});
    return;
  }
  // Starts behind position 0, which would give an empty line.
  for (int32_t p = ubrk_following(bi, 0); p != UBRK_DONE; p = ubrk_next(bi)) {
    // ICU's status is not enough: the unit before the break must also be one of these four. A form
    // feed is therefore only a place where the line may break.
    const bool hard = ubrk_getRuleStatus(bi) >= UBRK_LINE_HARD && p > 0 &&
                      (P.Text[p - 1] == '\n' || P.Text[p - 1] == '\r' || P.Text[p - 1] == 0x2029 ||
                       P.Text[p - 1] == 0x2028);
    P.Breaks.push_back({static_cast<size_t>(p), hard});
  }
  // The iterator must not keep pointing at the paragraph's text.
  static const UChar kEmpty[1] = {0};
  ubrk_setText(bi, kEmpty, 0, &err);
  // Layout takes the end of the text from the last break, so there has to be one.
  if (P.Breaks.empty() || P.Breaks.back().first != n) P.Breaks.push_back({n, false});
}

// Ascent and descent of the faces in [s, e) (or of the style at s for an empty line).
void LineExtent(const TSkParagraph::TImpl& P, size_t s, size_t e, size_t& runCursor, double& asc, double& desc) {
  asc = desc = 0;
  while (runCursor < P.Runs.size() && P.Runs[runCursor].End <= s) ++runCursor;
  bool any = false;
  // For an empty range the bound s + 1 still lets in a run that starts at s.
  for (size_t r = runCursor; r < P.Runs.size() && P.Runs[r].Start < std::max(e, s + 1); ++r) {
    const TRun& run = P.Runs[r];
    if (!run.Face) continue;
    const double size = P.Styles[static_cast<size_t>(run.Style)].FontSize;
    asc = std::max(asc, run.Face->Ascent * size);
    desc = std::max(desc, run.Face->Descent * size);
    any = true;
  }
  if (!any) {
    // An empty line takes its height from the run that follows, else from the last run. Without
    // any run the default face at the paragraph's own size is used.
    const TRun* near = runCursor < P.Runs.size() ? &P.Runs[runCursor] : (P.Runs.empty() ? nullptr : &P.Runs.back());
    TFace* face = near ? near->Face : P.DefaultFace;
    const double size = near ? P.Styles[static_cast<size_t>(near->Style)].FontSize : P.ParaStyle.TextStyle.FontSize;
    if (face) {
      asc = face->Ascent * size;
      desc = face->Descent * size;
    }
  }
}

}  // namespace

// Takes for each line the last break that fits, then aligns the finished lines. May be called
// again at any time, and must have run before Paint has anything to draw.
void TSkParagraph::Layout(float AWidth) {
  TImpl& P = *F;
  // A negative width counts as 0, which puts one code point on each line. Infinity and NaN mean no
  // limit, so only hard breaks end a line.
  const double W = std::isfinite(AWidth) ? std::max(0.0f, AWidth) : std::numeric_limits<double>::infinity();
  P.LayoutWidth = W;
  P.Lines.clear();
  P.Height = P.Longest = 0;
  const size_t n = P.Text.size();
  size_t s = 0, bi = 0, runCursor = 0;
  double y = 0;
  auto emit = [&](size_t start, size_t end, bool hard, size_t endWithNewline) {
    TLine L;
    L.M.StartIndex = start;
    L.M.EndIndex = end;
    L.M.EndIncludingNewline = endWithNewline;
    // On a line of blanks TrimEnd can point into an earlier line; the maximum keeps the range from
    // reversing.
    L.M.EndExcludingWhitespaces = std::max(start, P.TrimEnd[end]);
    L.M.HardBreak = hard;
    L.M.Width = P.Width(start, L.M.EndExcludingWhitespaces);
    LineExtent(P, start, L.M.EndExcludingWhitespaces, runCursor, L.M.Ascent, L.M.Descent);
    L.M.Height = L.M.Ascent + L.M.Descent;
    L.M.Baseline = y + L.M.Ascent;
    L.M.LineNumber = P.Lines.size();
    y += L.M.Height;
    P.Longest = std::max(P.Longest, L.M.Width);
    P.Lines.push_back(L);
  };
  // At the end of the text another line follows only when there is none yet or the last ended in a
  // hard break: "a" and a line feed give two lines, the second empty.
  while (s < n || (s == n && (n == 0 || P.Lines.empty() || P.Lines.back().M.HardBreak))) {
    if (s == n) {  // empty text, or the empty line after a final line feed
      emit(n, n, false, n);
      break;
    }
    while (bi < P.Breaks.size() && P.Breaks[bi].first <= s) ++bi;
    size_t best = std::string::npos, j = bi;
    bool hard = false;
    for (; j < P.Breaks.size(); ++j) {
      const size_t p = P.Breaks[j].first;
      // Trailing white space may hang over the edge, and 1e-6 absorbs rounding. With "aaa bbb ccc"
      // at 10 a character and a width of 75, the break at 8 fits, as its text without the blank is
      // 70 wide, and the one at 11 needs 110.
      if (P.Width(s, std::max(s, P.TrimEnd[p])) <= W + 1e-6 || best == std::string::npos) {
        if (P.Width(s, std::max(s, P.TrimEnd[p])) > W + 1e-6) break;
        best = p;
        hard = P.Breaks[j].second;
        if (hard) break;
      } else {
        break;
      }
    }
    if (best == std::string::npos) {
      // The first word alone is too wide: cut it between code points, at least one per line.
      const size_t p1 = j < P.Breaks.size() ? P.Breaks[j].first : n;
      size_t q = s, len;
      CodePointAt(P.Text, q, len);
      // The first code point is taken without measuring, so each line moves on even when nothing
      // fits.
      q += len;
      while (q < p1) {
        CodePointAt(P.Text, q, len);
        if (P.Width(s, q + len) > W + 1e-6) break;
        q += len;
      }
      best = q;
      // A line cut inside the word is soft; only when the cut reaches the break does that break's
      // kind count.
      hard = q == p1 && j < P.Breaks.size() && P.Breaks[j].second;
    }
    size_t end = best;
    // The line feed stays out of EndIndex but is part of EndIncludingNewline. Both units of a CR
    // LF pair are removed.
    if (hard)
      while (end > s && (P.Text[end - 1] == '\n' || P.Text[end - 1] == '\r' || P.Text[end - 1] == 0x2029 ||
                         P.Text[end - 1] == 0x2028))
        --end;
    emit(s, end, hard, best);
    s = best;
    if (s == n && !hard) break;
  }
  P.Height = y;
  // Alignment.
  TSkTextAlign align = P.ParaStyle.TextAlign;
  const bool rtl = P.ParaStyle.TextDirection == TSkTextDirection::RTL;
  if (align == TSkTextAlign::Start) align = rtl ? TSkTextAlign::Right : TSkTextAlign::Left;
  if (align == TSkTextAlign::End) align = rtl ? TSkTextAlign::Left : TSkTextAlign::Right;
  // Without a width limit the longest line is the box in which the others are aligned.
  const double avail = std::isfinite(W) ? W : P.Longest;
  for (size_t i = 0; i < P.Lines.size(); ++i) {
    TLine& L = P.Lines[i];
    const double free = avail - L.M.Width;
    TSkTextAlign a = align;
    if (a == TSkTextAlign::Justify) {
      // The last line and a line before a hard break keep their natural width, as usual in
      // justified text.
      const bool last = i + 1 == P.Lines.size() || L.M.HardBreak;
      size_t spaces = 0;
      // Paint widens the blanks under the same condition, a plain blank before the trimmed end.
      // The two must agree, or the line misses the right edge.
      for (size_t k = L.M.StartIndex; k < L.M.EndExcludingWhitespaces; ++k) spaces += P.Text[k] == ' ';
      if (!last && spaces > 0 && free > 0) {
        // 30 left over and 3 blanks give 10 more for each.
        L.ExtraPerSpace = free / static_cast<double>(spaces);
        L.M.Width = avail;
        a = TSkTextAlign::Left;
      } else {
        a = rtl ? TSkTextAlign::Right : TSkTextAlign::Left;
      }
    }
    // A line wider than the box has a negative rest, so when right-aligned or centred it starts to
    // the left of the box.
    L.M.Left = a == TSkTextAlign::Right ? free : a == TSkTextAlign::Center ? free / 2 : 0;
  }
}

// How much wider the text gets with figures of equal width, at the style's size. 80 more font
// units at size 16 and 1000 units per em are 1.28. Empty text and text over 64 units give 0.
float SkTabularFiguresExtraWidth(const TSkTextStyle& AStyle, std::u16string_view AText) {
  if (AText.empty() || AText.size() > 64) return 0;
  TFace* face = ResolveStyleFace(AStyle, SkDefaultTypefaceProvider(), true);
  if (!face || !face->Hb || !(face->Upem > 0)) return 0;
  const double extra = ShapedAdvance(face, AText, true) - ShapedAdvance(face, AText, false);
  return static_cast<float>(extra * AStyle.FontSize / face->Upem);
}

// The families that Shape would fall back to for this text, each once and in order of first use.
// Empty text, text over 1024 units and a style without a face give an empty list.
std::vector<std::string> SkFallbackFamiliesFor(const TSkTextStyle& AStyle, std::u16string_view AText) {
  std::vector<std::string> families;
  if (AText.empty() || AText.size() > 1024) return families;
  TFace* face = ResolveStyleFace(AStyle, SkDefaultTypefaceProvider(), true);
  if (!face) return families;
  const std::u16string text(AText);
  for (size_t i = 0, len = 1; i < text.size(); i += len) {
    const char32_t cp = CodePointAt(text, i, len);
    const int8_t cat = u_charType(static_cast<UChar32>(cp));
    // As shaping does: marks stay with the face before them, spaces with the style's face.
    if (cat == U_NON_SPACING_MARK || cat == U_ENCLOSING_MARK || cat == U_COMBINING_SPACING_MARK || cp == 0x200D ||
        (cp >= 0xFE00 && cp <= 0xFE0F) || cp <= ' ' || u_isUWhiteSpace(static_cast<UChar32>(cp)) || face->Draws(cp))
      continue;
    TFace* fb = FallbackFace(AStyle, cp, face, SkDefaultTypefaceProvider());
    if (fb && fb != face && std::find(families.begin(), families.end(), fb->Family) == families.end())
      families.push_back(fb->Family);
  }
  return families;
}

// The characters that the style's own face cannot draw, each once, whether or not a fallback
// could. Without a face all visible characters are lacking.
std::u32string SkCodePointsLackedBy(const TSkTextStyle& AStyle, std::u16string_view AText) {
  std::u32string lacked;
  if (AText.empty()) return lacked;
  TFace* face = ResolveStyleFace(AStyle, SkDefaultTypefaceProvider(), true);
  const std::u16string text(AText);
  for (size_t i = 0, len = 1; i < text.size(); i += len) {
    const char32_t cp = CodePointAt(text, i, len);
    const int8_t cat = u_charType(static_cast<UChar32>(cp));
    if (cat == U_NON_SPACING_MARK || cat == U_ENCLOSING_MARK || cat == U_COMBINING_SPACING_MARK || cat == U_CONTROL_CHAR ||
        cat == U_FORMAT_CHAR || (cp >= 0xFE00 && cp <= 0xFE0F) || cp <= ' ' || u_isUWhiteSpace(static_cast<UChar32>(cp)))
      continue;
    if ((!face || !face->Draws(cp)) && lacked.find(cp) == std::u32string::npos) lacked += cp;
  }
  return lacked;
}

float TSkParagraph::Height() const { return static_cast<float>(F->Height); }
float TSkParagraph::MaxIntrinsicWidth() const { return static_cast<float>(F->MaxIntrinsic); }
float TSkParagraph::LongestLine() const { return static_cast<float>(F->Longest); }
const std::u16string& TSkParagraph::Text() const { return F->Text; }
// The width of the text before AEnd in text order, without regard to lines; an end beyond the text
// is brought back to it.
float TSkParagraph::PrefixWidth(size_t AEnd) const {
  return static_cast<float>(F->Prefix[std::min(AEnd, F->Text.size())]);
}

// Each path once, in run order. A face loaded from memory, or a run without a face, shows up as an
// empty string.
std::vector<std::string> TSkParagraph::RunFontFiles() const {
  std::vector<std::string> r;
  for (const TRun& run : F->Runs) {
    const std::string path = run.Face ? run.Face->Path : std::string();
    if (std::find(r.begin(), r.end(), path) == r.end()) r.push_back(path);
  }
  return r;
}

std::vector<TSkLineMetrics> TSkParagraph::LineMetrics() const {
  std::vector<TSkLineMetrics> r;
  r.reserve(F->Lines.size());
  for (const auto& l : F->Lines) r.push_back(l.M);
  return r;
}

namespace {

// The color is 0xAARRGGBB: 0x80FF0000 is full red at an alpha of 128 / 255.
void SetColor(cairo_t* cr, TAlphaColor c) {
  cairo_set_source_rgba(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0,
                        (c >> 24) / 255.0);
}

// Glyphs of one run piece with the text they stand for, so that PDF readers get the text back.
void ShowGlyphs(cairo_t* cr, const std::u16string& text, size_t s, size_t e, bool rtl,
                const std::vector<cairo_glyph_t>& glyphs, const std::vector<uint32_t>& clusters) {
  // Groups of equal cluster values in glyph order, monotonic in the run's direction.
  std::vector<std::pair<uint32_t, int>> groups;
  for (size_t i = 0; i < clusters.size(); ++i) {
    if (groups.empty() || groups.back().first != clusters[i]) groups.push_back({clusters[i], 0});
    ++groups.back().second;
  }
  // cairo needs text and glyphs to advance together, strictly up or, right to left, strictly down.
  // Otherwise the glyphs are drawn without their text.
  bool monotonic = true;
  for (size_t i = 1; i < groups.size(); ++i)
    if (rtl ? groups[i].first >= groups[i - 1].first : groups[i].first <= groups[i - 1].first) monotonic = false;
  if (!monotonic || groups.empty()) {
    cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
    return;
  }
  std::vector<cairo_text_cluster_t> cl(groups.size());
  std::string utf8;
  // Logical order of the groups: backwards for right-to-left runs.
  std::vector<size_t> order(groups.size());
  for (size_t i = 0; i < groups.size(); ++i) order[i] = rtl ? groups.size() - 1 - i : i;
  for (size_t k = 0; k < order.size(); ++k) {
    const size_t gi = order[k];
    // The first group reaches back to s and the last one on to e, so the clusters cover every byte
    // of the piece, as cairo demands. "fix" with an fi ligature gives 2 bytes for one glyph and 1
    // byte for the next.
    const size_t from = k == 0 ? s : groups[gi].first;
    const size_t to = k + 1 < order.size() ? groups[order[k + 1]].first : e;
    const std::string part = Utf16ToUtf8(std::u16string_view(text).substr(from, to > from ? to - from : 0));
    utf8 += part;
    // cairo takes the clusters in text order; with the backward flag the first one covers the
    // end of the glyphs. Clusters out of that order put the cairo context into an error state
    // in which nothing more is drawn.
    cl[k].num_bytes = static_cast<int>(part.size());
    cl[k].num_glyphs = groups[gi].second;
  }
  cairo_show_text_glyphs(cr, utf8.data(), static_cast<int>(utf8.size()), glyphs.data(), static_cast<int>(glyphs.size()),
                         cl.data(), static_cast<int>(cl.size()),
                         rtl ? CAIRO_TEXT_CLUSTER_FLAG_BACKWARD : static_cast<cairo_text_cluster_flags_t>(0));
}

}  // namespace

void TSkParagraph::Paint(TSkCanvas& ACanvas, float AX, float AY) const {
  const TImpl& P = *F;
  cairo_t* cr = static_cast<cairo_t*>(ACanvas.Handle());
  cairo_save(cr);
  cairo_font_options_t* opts = cairo_font_options_create();
  cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_SLIGHT);
  // The glyph positions come from HarfBuzz unrounded, so cairo must not round its metrics either.
  cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_antialias(opts, CAIRO_ANTIALIAS_GRAY);
  cairo_set_font_options(cr, opts);
  cairo_font_options_destroy(opts);
  cairo_matrix_t ctm;
  cairo_get_matrix(cr, &ctm);
  // The root of the determinant is the mean scale of the two axes: 2 for a plain doubling, 1 for a
  // rotation.
  const double deviceScale = std::sqrt(std::fabs(ctm.xx * ctm.yy - ctm.xy * ctm.yx));
  size_t runCursor = 0;
  std::vector<cairo_glyph_t> glyphs;
  std::vector<uint32_t> clusters;
  for (const TLine& L : P.Lines) {
    const size_t ls = L.M.StartIndex, le = L.M.EndIndex;
    while (runCursor < P.Runs.size() && P.Runs[runCursor].End <= ls) ++runCursor;
    std::vector<size_t> pieces;
    std::vector<UBiDiLevel> levels;
    for (size_t r = runCursor; r < P.Runs.size() && P.Runs[r].Start < le; ++r) {
      pieces.push_back(r);
      levels.push_back(P.Runs[r].Level);
    }
    std::vector<int32_t> visual(pieces.size());
    // The order is found line by line, since it depends on which runs share the line. Two runs of
    // level 1 change places.
    if (!pieces.empty()) ubidi_reorderVisual(levels.data(), static_cast<int32_t>(levels.size()), visual.data());
    double pen = AX + L.M.Left;
    const double baseline = AY + L.M.Baseline;
    for (int32_t vi : visual) {
      const TRun& run = P.Runs[pieces[static_cast<size_t>(vi)]];
      if (!run.Face) continue;
      const TSkTextStyle& st = P.Styles[static_cast<size_t>(run.Style)];
      // A run can go on over several lines; each line paints the glyphs whose cluster lies in its
      // part.
      const size_t s = std::max(run.Start, ls), e = std::min(run.End, le);
      glyphs.clear();
      clusters.clear();
      const double startPen = pen;
      for (const TGlyph& g : run.Glyphs) {
        if (g.Cluster < s || g.Cluster >= e) continue;
        // HarfBuzz offsets point upwards while cairo's y grows downwards.
        glyphs.push_back({g.Id, pen + g.XOffset, baseline - g.YOffset});
        clusters.push_back(g.Cluster);
        pen += g.Advance;
        if (L.ExtraPerSpace > 0 && P.Text[g.Cluster] == ' ' && g.Cluster < L.M.EndExcludingWhitespaces)
          pen += L.ExtraPerSpace;
      }
      // FreeType cannot size a face beyond 16,384 pixels (cairo then leaks its half-made font);
      // such glyphs are larger than any page.
      const double devSize = st.FontSize * deviceScale;
      // The pen has already moved on, so the runs after a skipped one keep their places.
      // Decorations are skipped with the glyphs.
      if (glyphs.empty() || !(devSize > 0) || devSize > 16384) continue;
      SetColor(cr, st.Color);
      cairo_set_font_face(cr, run.Face->Cairo());
      cairo_set_font_size(cr, st.FontSize);
      ShowGlyphs(cr, P.Text, s, e, (run.Level & 1) != 0, glyphs, clusters);
      // Keeps a decoration from running on under the blanks at the end of the line. A piece made
      // only of such blanks gets a bar of width 0.
      const double endPen = std::min(pen, AX + L.M.Left + std::max(L.M.Width, 0.0) + 1e-3);
      auto bar = [&](double offset, double thickness) {
        cairo_rectangle(cr, startPen, baseline + offset, std::max(0.0, endPen - startPen),
                        std::max(thickness * st.FontSize, 0.05));
        cairo_fill(cr);
      };
      // UnderlinePos is positive downwards; the strike position and the ascent count upwards and
      // are negated below.
      if (st.Decorations & tdUnderline) bar(run.Face->UnderlinePos * st.FontSize, run.Face->UnderlineThickness);
      if (st.Decorations & tdLineThrough)
        bar(-run.Face->StrikePos * st.FontSize, run.Face->StrikeThickness);
      if (st.Decorations & tdOverline) bar(-run.Face->Ascent * st.FontSize, run.Face->UnderlineThickness);
    }
  }
  cairo_restore(cr);
}

// ---- builder ----------------------------------------------------------------------------

struct TSkParagraphBuilder::TImpl {
  TSkParagraphStyle Style;
  ISkTypefaceFontProvider Provider;
  bool Fallback;
  // Index 0 is the paragraph's own style. Styles are only added, so the indexes in Stack and
  // StyleAt stay right after a Pop.
  std::vector<TSkTextStyle> Styles;
  std::vector<int> Stack;  // indexes into Styles
  std::u16string Text;
  std::vector<std::pair<size_t, int>> StyleAt;  // (start, style) in text order
};

TSkParagraphBuilder::TSkParagraphBuilder(const TSkParagraphStyle& AStyle, ISkTypefaceFontProvider AProvider,
                                         bool AFontFallback)
    : F(std::make_unique<TImpl>()) {
  F->Style = AStyle;
  F->Provider = std::move(AProvider);
  F->Fallback = AFontFallback;
  F->Styles.push_back(AStyle.TextStyle);
  F->Stack.push_back(0);
}

TSkParagraphBuilder::~TSkParagraphBuilder() = default;

void TSkParagraphBuilder::PushStyle(const TSkTextStyle& AStyle) {
  F->Styles.push_back(AStyle);
  F->Stack.push_back(static_cast<int>(F->Styles.size() - 1));
}

void TSkParagraphBuilder::Pop() {
  // The paragraph's own style stays at the bottom, so AddText always finds a style, even after one
  // Pop too many.
  if (F->Stack.size() > 1) F->Stack.pop_back();
}

void TSkParagraphBuilder::AddText(std::string_view AUtf8) { AddText(Utf8ToUtf16(AUtf8)); }

void TSkParagraphBuilder::AddText(std::u16string_view AText) {
  if (AText.empty()) return;
  const int style = F->Stack.back();
  // Neighbouring texts of one style share an entry, so shaping does not start a new run between
  // them.
  if (F->StyleAt.empty() || F->StyleAt.back().second != style) {
    if (!F->StyleAt.empty() && F->StyleAt.back().first == F->Text.size()) F->StyleAt.back().second = style;
    else F->StyleAt.push_back({F->Text.size(), style});
  }
  F->Text.append(AText);
}

// The steps build on each other: Shape gives the advances, these the prefix sums, and the widest
// line needs the sums and TrimEnd. Lines are left to Layout.
std::unique_ptr<TSkParagraph> TSkParagraphBuilder::Build() {
  std::unique_ptr<TSkParagraph> p(new TSkParagraph());
  TSkParagraph::TImpl& P = *p->F;
  // The text moves into the paragraph, so the builder serves for one Build.
  P.Text = std::move(F->Text);
  P.ParaStyle = F->Style;
  // Only the styles in use are kept, renumbered.
  std::vector<int> map(F->Styles.size(), -1);
  // Kept even when no text uses it, since an empty paragraph takes its default face from
  // Styles[0].
  P.Styles.push_back(F->Styles[0]);
  map[0] = 0;
  std::vector<std::pair<size_t, int>> styleAt;
  for (auto [start, st] : F->StyleAt) {
    // Numbered by first use: if the text uses style 3 and then style 1, they become 1 and 2.
    if (map[static_cast<size_t>(st)] < 0) {
      map[static_cast<size_t>(st)] = static_cast<int>(P.Styles.size());
      P.Styles.push_back(F->Styles[static_cast<size_t>(st)]);
    }
    styleAt.push_back({start, map[static_cast<size_t>(st)]});
  }
  Shape(P, F->Provider, F->Fallback, styleAt);
  const size_t n = P.Text.size();
  P.Prefix.assign(n + 1, 0);
  for (size_t i = 0; i < n; ++i) P.Prefix[i + 1] = P.Prefix[i] + P.Advance[i];
  P.TrimEnd.assign(n + 1, 0);
  // White space takes over the value before it: for "ab", two blanks and "c", TrimEnd[4] is 2 and
  // TrimEnd[5] is 5.
  for (size_t i = 1; i <= n; ++i) P.TrimEnd[i] = IsWhite(P.Text[i - 1]) ? P.TrimEnd[i - 1] : i;
  FindBreaks(P);
  // The widest line between hard breaks.
  size_t s = 0;
  // Runs one step past the text, so that the last line is measured without a line feed behind it.
  for (size_t i = 0; i <= n; ++i)
    if (i == n || P.Text[i] == '\n' || P.Text[i] == 0x2029 || P.Text[i] == '\r') {
      P.MaxIntrinsic = std::max(P.MaxIntrinsic, P.Width(s, std::max(s, P.TrimEnd[i])));
      s = i + 1;
    }
  return p;
}
