/*
 * Turns drawing calls into PDF content and fonts into embedded font objects. A canvas collects
 * operators in its builder; text is encoded through a writer font, which remembers the glyphs it
 * showed. Finishing a page or form enters resources that point at reserved font objects, and
 * TpdfWriterFonts::Finish later fills those with programs, widths and text maps. It therefore has
 * to come after the last text, because a finished reservation is not written again. Parsed faces
 * and compressed subsets are shared by the whole process behind one mutex.
 */
#include "pdf/write/zefPdf.Writer.h"

#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <iterator>
#include <mutex>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Filters.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/image/zefPdf.Images.h"
#include "pdf/text/zefPdf.Content.h"
#include "pdf/text/zefPdf.SystemFonts.h"
#include "pdf/text/zefPdf.TrueType.h"
#include "pdf/write/zefPdf.StructTree.h"
#include "platform/os/zefOs.Fonts.h"
#include "platform/rtl/zefRtl.Math.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// ToUnicode entries per bfchar block, as the CMap syntax allows.
constexpr size_t kBfCharBlock = 100;

std::u32string CodePoints(std::string_view AText) {
  // The byte count is an upper bound, as a code point takes at least one byte, so the string does
  // not grow again. Utf8Next moves pos forward itself.
  std::u32string r;
  r.reserve(AText.size());
  size_t pos = 0;
  while (pos < AText.size()) r.push_back(Utf8Next(AText, pos));
  return r;
}

std::string WithoutSpaces(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
  return s;
}

// Writes the low 16 bits as four digits, high digit first: 0x41 becomes "0041".
void AppendHex4(std::string& s, uint32_t v) {
  static const char* kHex = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) s.push_back(kHex[(v >> shift) & 0xF]);
}

// Maps glyph codes back to text so that readers can search and copy. AGlyphs must be keys of
// AUsed, since the lookup throws on a missing one; WriteInto derives both from the same map.
std::string ToUnicodeCMap(const std::vector<uint16_t>& AGlyphs, const std::unordered_map<uint16_t, char32_t>& AUsed) {
  std::string s =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  // 250 glyphs give blocks of 100, 100 and 50; no glyphs give no block at all, which leaves a map
  // with just its code space.
  for (size_t start = 0; start < AGlyphs.size(); start += kBfCharBlock) {
    const size_t n = std::min(kBfCharBlock, AGlyphs.size() - start);
    s += std::to_string(n) + " beginbfchar\n";
    for (size_t i = start; i < start + n; ++i) {
      s += '<';
      AppendHex4(s, AGlyphs[i]);
      s += "> <";
      std::u16string units;
      // A character above U+FFFF needs two UTF-16 units, written back to back: U+1F600 becomes
      // D83DDE00.
      AppendUtf16(units, AUsed.at(AGlyphs[i]));
      for (char16_t u : units) AppendHex4(s, u);
      s += ">\n";
    }
    s += "endbfchar\n";
  }
  s += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  return s;
}

std::unique_ptr<TpdfStream> CompressedStream(TBytes AData) {
  auto s = std::make_unique<TpdfStream>(nullptr, TBytes());
  PdfSetStreamData(s.get(), std::move(AData), true);
  return s;
}

// A folder run stamps the same text in the same face into every file: the parsed faces of
// font files and their compressed subsets are shared by every job of the process, the
// newest few of each kept. Faces are only read once parsed, so threads share them.
constexpr size_t kSharedFaces = 8;
constexpr size_t kSharedFaceBytes = 64u << 20;  // a larger file is parsed per job
constexpr size_t kSharedPrograms = 32;
constexpr size_t kSharedProgramBytes = 32u << 20;  // all kept subsets together

// One compressed font program. Key and Glyphs together identify it, and Length1 is its size before
// compression. It is shared as const, so a job holding one keeps it intact after the cache has
// dropped it.
struct TSharedProgram {
  std::string Key;
  std::vector<uint16_t> Glyphs;
  TBytes Compressed;
  int64_t Length1 = 0;
};

// Both queues run from oldest to newest by insertion; a lookup does not move an entry, so a much
// used face still leaves in its turn. Lock guards all members, and ProgramBytes must equal the sum
// of the compressed sizes in Programs.
struct TSharedFonts {
  std::mutex Lock;
  std::deque<std::pair<std::string, std::shared_ptr<const TpdfTrueType>>> Faces;
  std::deque<std::shared_ptr<const TSharedProgram>> Programs;
  size_t ProgramBytes = 0;
};

TSharedFonts& SharedFonts() {
  static TSharedFonts shared;
  return shared;
}

// The file's path, face, size and modification time: a changed file is a new face.
std::string FaceFileKey(const std::string& AFileName, int32_t AIndex) {
  struct stat st {};
  // An empty key tells the callers not to share: the file cannot be queried, is not a regular
  // file, or exceeds 64 MiB. FromFile then parses it for this registry alone.
  if (::stat(AFileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  if (static_cast<uint64_t>(st.st_size) > kSharedFaceBytes) return {};
  return AFileName + "#" + std::to_string(AIndex) + "#" + std::to_string(st.st_size) + "#" +
         std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
}

// Returns a counted reference taken under the lock, so the face outlives its removal from the
// queue by another thread.
std::shared_ptr<const TpdfTrueType> SharedFace(const std::string& AKey) {
  TSharedFonts& s = SharedFonts();
  std::lock_guard<std::mutex> guard(s.Lock);
  for (const auto& [key, face] : s.Faces)
    if (key == AKey) return face;
  return nullptr;
}

void KeepSharedFace(const std::string& AKey, std::shared_ptr<const TpdfTrueType> AFace) {
  TSharedFonts& s = SharedFonts();
  std::lock_guard<std::mutex> guard(s.Lock);
  // Parsing happens outside the lock, so two threads may bring the same face. The first one kept
  // stays, and the second job goes on with its own copy.
  for (const auto& [key, face] : s.Faces)
    if (key == AKey) return;
  s.Faces.emplace_back(AKey, std::move(AFace));
  if (s.Faces.size() > kSharedFaces) s.Faces.pop_front();
}

// Compares the glyph lists element by element, so callers pass them sorted; WriteInto does, which
// makes equal sets match whatever order the text used them in.
std::shared_ptr<const TSharedProgram> SharedProgram(const std::string& AKey, const std::vector<uint16_t>& AGlyphs) {
  TSharedFonts& s = SharedFonts();
  std::lock_guard<std::mutex> guard(s.Lock);
  for (const auto& p : s.Programs)
    if (p->Key == AKey && p->Glyphs == AGlyphs) return p;
  return nullptr;
}

void KeepSharedProgram(std::shared_ptr<const TSharedProgram> AProgram) {
  // A program above 4 MiB, an eighth of the budget, is not kept, so a single large one cannot push
  // out many small ones.
  if (AProgram->Compressed.size() > kSharedProgramBytes / 8) return;
  TSharedFonts& s = SharedFonts();
  std::lock_guard<std::mutex> guard(s.Lock);
  // The size is read before the pointer is moved into the queue. The eviction below subtracts the
  // same figure, which keeps the total exact.
  s.ProgramBytes += AProgram->Compressed.size();
  s.Programs.push_back(std::move(AProgram));
  // May drop several old entries for one new one, since either the count or the byte total can be
  // over its limit.
  while (s.Programs.size() > kSharedPrograms || s.ProgramBytes > kSharedProgramBytes) {
    s.ProgramBytes -= s.Programs.front()->Compressed.size();
    s.Programs.pop_front();
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------
// TpdfWriterFont

TpdfWriterFont::TpdfWriterFont(std::shared_ptr<const TpdfTrueType> AFont) : FFont(std::move(AFont)) {
  // Refuses the face before the font is registered: FromFile and FromData add it to their lists
  // only after construction, so a refused face leaves no entry there.
  if (!FFont->CanEmbed())
    throw EpdfError(Format("Die Schrift \"%s\" darf laut Lizenz nicht eingebettet werden.", {FFont->FullName()}));
}

TpdfWriterFont::~TpdfWriterFont() = default;

namespace {
// Latin, Greek, Cyrillic, the punctuation and currency blocks.
constexpr char32_t kGlyphCacheSize = 0x3000;
}  // namespace

// Although const, this fills a cache without a lock, so calls on one writer font must not overlap
// between threads. In the cache -1 means not asked yet, while 0, the missing glyph, is a stored
// answer and is not looked up again.
uint16_t TpdfWriterFont::Glyph(char32_t ACodePoint) const {
  if (ACodePoint >= kGlyphCacheSize) return FFont->GlyphIndex(ACodePoint);
  // The table is allocated at the first lookup, so a font that is opened but not used costs no
  // cache memory.
  if (FGlyphCache.empty()) FGlyphCache.assign(kGlyphCacheSize, -1);
  int32_t& g = FGlyphCache[ACodePoint];
  if (g < 0) g = FFont->GlyphIndex(ACodePoint);
  return static_cast<uint16_t>(g);
}

double TpdfWriterFont::GlyphAdvance1000(uint16_t AGlyph) const {
  if (AGlyph >= FAdvanceCache.size()) {
    // A number outside the face is passed on and never cached, which also keeps the index into the
    // table below its size. Valid glyphs size the table once for the whole face.
    if (AGlyph >= FFont->NumGlyphs()) return FFont->Advance1000(AGlyph);
    FAdvanceCache.resize(static_cast<size_t>(FFont->NumGlyphs()), -1);
  }
  double& a = FAdvanceCache[AGlyph];
  if (a < 0) a = FFont->Advance1000(AGlyph);
  return a;
}

// Writes two bytes per character, high byte first, as the Identity-H encoding expects: glyph
// 0x0123 becomes 01 23. It also records what was shown, and that record decides which glyphs are
// embedded, so text that bypasses it would lack its outlines.
TBytes TpdfWriterFont::Encode(std::string_view AText) {
  TBytes r;
  r.reserve(AText.size() * 2);
  size_t pos = 0;
  while (pos < AText.size()) {
    const char32_t cp = Utf8Next(AText, pos);
    const uint16_t g = Glyph(cp);
    r.push_back(static_cast<uint8_t>(g >> 8));
    r.push_back(static_cast<uint8_t>(g));
    // The first text seen for a glyph is the one the ToUnicode map reports.
    if (g == 0) continue;
    // The flags are a quick test in front of the map, so repeated characters cost one vector read.
    // Glyph 0 was skipped above: it is written to the text but enters neither the widths nor the
    // Unicode map.
    if (g >= FUsedFlags.size()) FUsedFlags.resize(size_t(g) + 1, false);
    if (FUsedFlags[g]) continue;
    FUsedFlags[g] = true;
    FUsed.try_emplace(g, cp);
  }
  return r;
}

// Adds plain advances without kerning, which matches how the encoded bytes are shown. WrapText
// relies on such sums being additive.
double TpdfWriterFont::Advance1000Sum(std::u32string_view ACodePoints) const {
  double sum = 0;
  for (char32_t cp : ACodePoints) sum += GlyphAdvance1000(Glyph(cp));
  return sum;
}

double TpdfWriterFont::TextWidth(std::string_view AText, double ASize) const {
  // Advances are in thousandths of an em: a sum of 2500 at size 12 is 30 units wide.
  return Advance1000Sum(CodePoints(AText)) * ASize / 1000;
}

double TpdfWriterFont::Ascent(double ASize) const { return FFont->Ascender() * ASize / FFont->UnitsPerEm(); }
double TpdfWriterFont::Descent(double ASize) const { return FFont->Descender() * ASize / FFont->UnitsPerEm(); }
// The descender is negative for a depth below the baseline, so subtracting it adds. With 1000
// units per em, ascender 800, gap 0 and descender -200, the height equals the font size.
double TpdfWriterFont::LineHeight(double ASize) const {
  return (FFont->Ascender() + FFont->LineGap() - FFont->Descender()) * ASize / FFont->UnitsPerEm();
}

std::string TpdfWriterFont::Missing(std::string_view AText) const {
  std::string r;
  size_t pos = 0;
  while (pos < AText.size()) {
    const char32_t cp = Utf8Next(AText, pos);
    // Control characters are not reported, since they are not expected to have a glyph. A missing
    // character is listed as often as it occurs.
    if (cp >= 32 && Glyph(cp) == 0) AppendUtf8(r, cp);
  }
  return r;
}

// Reserves an object number with a null placeholder, so pages can refer to the font before the set
// of used glyphs is known. Later calls for the same document return the same number.
int32_t TpdfWriterFont::ObjectNumber(TpdfDocument* ADocument) {
  // A reservation counts only while its object is still there: a later document may
  // get the address of a freed one.
  for (const TReservation& r : FReservations)
    if (r.Document == ADocument && ADocument->GetObject(r.Num) == r.Object) return r.Num;
  // The old entry belongs to a document that is gone or whose object was replaced elsewhere;
  // leaving it would make Finish write over an unrelated object.
  std::erase_if(FReservations, [&](const TReservation& r) { return r.Document == ADocument; });
  auto placeholder = std::make_unique<TpdfNull>();
  TpdfObject* raw = placeholder.get();
  const int32_t num = ADocument->AddObject(std::move(placeholder));
  FReservations.push_back({ADocument, num, raw, false});
  return num;
}

// Writes the font into each document that reserved it, so those documents must still exist.
// Calling it again skips finished entries.
void TpdfWriterFont::Finish() {
  for (TReservation& r : FReservations) {
    if (r.Finished) continue;
    r.Finished = true;
    // The stored pointer moves on from the placeholder to the real dictionary; otherwise
    // ObjectNumber would no longer recognise its reservation and would make a second font object.
    r.Object = WriteInto(*r.Document, r.Num);
  }
}

// Derives six capital letters from the glyph set and the font name, so the same subset gets the
// same tag in each run and different subsets of one face are very likely to differ. The glyphs
// must be sorted for that.
std::string TpdfWriterFont::SubsetTag(const std::vector<uint16_t>& AGlyphs) const {
  TBytes b;
  b.reserve(AGlyphs.size() * 2 + FFont->PostScriptName().size());
  for (uint16_t g : AGlyphs) {
    b.push_back(static_cast<uint8_t>(g >> 8));
    b.push_back(static_cast<uint8_t>(g));
  }
  b.insert(b.end(), FFont->PostScriptName().begin(), FFont->PostScriptName().end());
  // Any stable hash makes a tag; a digest of the crypto library would load it into every run
  // that writes text, for a third of a one-file job's time.
  uint64_t h = 14695981039346656037ull;  // 64-bit FNV-1a
  for (uint8_t c : b) {
    h ^= c;
    h *= 1099511628211ull;
  }
  std::string tag;
  // Takes base-26 digits, lowest first: a hash of 27 would give B, B, then A four times.
  for (size_t i = 0; i < 6; ++i, h /= 26) tag.push_back(static_cast<char>('A' + h % 26));
  return tag;
}

// Builds the objects from the font program upwards, so each reference is made from a number that
// already exists, and puts the top dictionary in place of the placeholder last. Returns that
// dictionary for the reservation.
TpdfObject* TpdfWriterFont::WriteInto(TpdfDocument& ADocument, int32_t ANum) {
  const TpdfTrueType& f = *FFont;
  std::vector<uint16_t> glyphs;
  glyphs.reserve(FUsed.size());
  for (const auto& [g, cp] : FUsed) glyphs.push_back(g);
  // FUsed has no order to rely on here. The width runs, the subset tag and the shared program
  // lookup all need ascending glyph numbers.
  std::sort(glyphs.begin(), glyphs.end());

  std::string base = WithoutSpaces(f.PostScriptName());
  if (base.empty()) base = WithoutSpaces(f.FullName());
  if (base.empty()) base = "Font";
  // Font units are converted to thousandths of an em: with 2048 units per em, 1024 becomes 500.
  const double s = 1000.0 / f.UnitsPerEm();
  const auto scaled = [s](double v) { return RoundHalfEven(v * s); };
  const bool cff = f.IsCFF();

  // The font program. A face of a collection is cut out of it, never embedded whole.
  std::unique_ptr<TpdfStream> file;
  // CFF faces go in without subsetting and so carry no subset tag in their name.
  if (cff) {
    file = CompressedStream(f.FaceData());
    file->Dict()->PutName("Subtype", "OpenType");
  } else {
    base = SubsetTag(glyphs) + "+" + base;
    // Fonts made by FromData have no program key, so their subsets are built for this document and
    // not offered to other jobs.
    std::shared_ptr<const TSharedProgram> program = FProgramKey.empty() ? nullptr : SharedProgram(FProgramKey, glyphs);
    if (!program) {
      auto made = std::make_shared<TSharedProgram>();
      TBytes data = f.CanSubset() ? f.Subset(glyphs) : f.FaceData();
      // Length1 must be the uncompressed size, so it is taken before deflating.
      made->Length1 = static_cast<int64_t>(data.size());
      made->Compressed = PdfDeflate(data, 6);
      made->Key = FProgramKey;
      made->Glyphs = glyphs;
      program = made;
      if (!FProgramKey.empty()) KeepSharedProgram(program);
    }
    file = std::make_unique<TpdfStream>(nullptr, program->Compressed);
    // The bytes are already deflated, so filter and length are entered by hand; passing them
    // through CompressedStream would compress them a second time.
    file->Dict()->PutName("Filter", "FlateDecode");
    file->Dict()->PutInt("Length", static_cast<int64_t>(program->Compressed.size()));
    file->Dict()->PutInt("Length1", program->Length1);
  }

  auto descriptor = std::make_unique<TpdfDict>();
  descriptor->PutName("Type", "FontDescriptor");
  descriptor->PutName("FontName", base);
  // Flag bits of the PDF format: 32 for nonsymbolic, 1 for fixed pitch, 64 for italic. A
  // fixed-pitch italic face gives 97.
  descriptor->PutInt("Flags", 32 + (f.FixedPitch() ? 1 : 0) + (f.IsItalic() ? 64 : 0));
  auto bbox = std::make_unique<TpdfArray>();
  for (int32_t v : {f.XMin(), f.YMin(), f.XMax(), f.YMax()}) bbox->AddInt(scaled(v));
  descriptor->Put("FontBBox", std::move(bbox));
  descriptor->PutReal("ItalicAngle", f.ItalicAngle());
  descriptor->PutInt("Ascent", scaled(f.Ascender()));
  descriptor->PutInt("Descent", scaled(f.Descender()));
  descriptor->PutInt("CapHeight", scaled(f.CapHeight()));
  // An estimate by weight, as the stem width is not measured from the outlines.
  descriptor->PutInt("StemV", f.IsBold() ? 140 : 80);
  descriptor->PutRef(cff ? "FontFile3" : "FontFile2", ADocument.AddObject(std::move(file)), 0);

  // Runs of consecutive glyph numbers: first [w w ...].
  auto widths = std::make_unique<TpdfArray>();
  // Glyphs 3, 4, 5 and 9 produce 3 [w w w] 9 [w]. The inner loop compares neighbours, so the
  // ascending order from above is what makes the runs long.
  for (size_t i = 0; i < glyphs.size();) {
    size_t j = i + 1;
    while (j < glyphs.size() && glyphs[j] == glyphs[j - 1] + 1) ++j;
    widths->AddInt(glyphs[i]);
    auto run = std::make_unique<TpdfArray>();
    run->Reserve(j - i);
    for (size_t k = i; k < j; ++k) run->AddInt(scaled(f.Advance(glyphs[k])));
    widths->Add(std::move(run));
    i = j;
  }

  auto systemInfo = std::make_unique<TpdfDict>();
  systemInfo->Put("Registry", TpdfString::FromAscii("Adobe"));
  systemInfo->Put("Ordering", TpdfString::FromAscii("Identity"));
  systemInfo->PutInt("Supplement", 0);

  auto descendant = std::make_unique<TpdfDict>();
  descendant->PutName("Type", "Font");
  descendant->PutName("Subtype", cff ? "CIDFontType0" : "CIDFontType2");
  descendant->PutName("BaseFont", base);
  descendant->Put("CIDSystemInfo", std::move(systemInfo));
  descendant->PutRef("FontDescriptor", ADocument.AddObject(std::move(descriptor)), 0);
  // Applies to codes without an entry in W, such as glyph 0, which Encode writes without
  // recording.
  descendant->PutInt("DW", 1000);
  descendant->Put("W", std::move(widths));
  // The two-byte codes in the text are glyph numbers themselves, so the mapping from CID to glyph
  // is the identity.
  if (!cff) descendant->PutName("CIDToGIDMap", "Identity");

  auto toUnicode = CompressedStream(PdfBytes(ToUnicodeCMap(glyphs, FUsed)));

  auto type0 = std::make_unique<TpdfDict>();
  type0->PutName("Type", "Font");
  type0->PutName("Subtype", "Type0");
  type0->PutName("BaseFont", base);
  type0->PutName("Encoding", "Identity-H");
  auto descendants = std::make_unique<TpdfArray>();
  descendants->Add(std::make_unique<TpdfRef>(ADocument.AddObject(std::move(descendant)), 0));
  type0->Put("DescendantFonts", std::move(descendants));
  type0->PutRef("ToUnicode", ADocument.AddObject(std::move(toUnicode)), 0);
  TpdfObject* raw = type0.get();
  // Keeps the number handed out by ObjectNumber, so the references already written into page and
  // form resources now reach the finished font.
  ADocument.ReplaceObject(ANum, std::move(type0));
  return raw;
}

// ---------------------------------------------------------------------------------------
// TpdfWriterFonts

TpdfWriterFonts::TpdfWriterFonts() = default;
TpdfWriterFonts::~TpdfWriterFonts() {
  // The lookup table holds bare pointers into FFonts, so it is emptied before the owners go.
  FByKey.clear();
  FFonts.clear();
}

// Looks in two places: first this registry by path and face index, then the process-wide cache by
// a key that also carries size and modification time. A path already opened here returns the same
// font even if the file has changed since.
TpdfWriterFont* TpdfWriterFonts::FromFile(const std::string& AFileName, int32_t AIndex) {
  const std::string key = AFileName + "#" + std::to_string(AIndex);
  if (auto it = FByKey.find(key); it != FByKey.end()) return it->second;
  const std::string fileKey = FaceFileKey(AFileName, AIndex);
  std::shared_ptr<const TpdfTrueType> face = fileKey.empty() ? nullptr : SharedFace(fileKey);
  if (!face) {
    face = std::make_shared<const TpdfTrueType>(ReadAllBytes(AFileName), AIndex);
    if (!fileKey.empty()) KeepSharedFace(fileKey, face);
  }
  auto font = std::make_unique<TpdfWriterFont>(std::move(face));
  // Links the font to the shared subsets of the same file state. An empty key keeps its subsets
  // private.
  font->SetProgramKey(fileKey);
  TpdfWriterFont* raw = font.get();
  FFonts.push_back(std::move(font));
  FByKey.emplace(key, raw);
  return raw;
}

// AKey has to stand for exactly this data: when it is known already, the earlier font is returned
// and AData is not looked at. The keys share one table with file names, so a key must not equal a
// path in use.
TpdfWriterFont* TpdfWriterFonts::FromData(const std::string& AKey, const TBytes& AData, int32_t AIndex) {
  const std::string key = AKey + "#" + std::to_string(AIndex);
  if (auto it = FByKey.find(key); it != FByKey.end()) return it->second;
  auto font = std::make_unique<TpdfWriterFont>(std::make_unique<TpdfTrueType>(AData, AIndex));
  TpdfWriterFont* raw = font.get();
  FFonts.push_back(std::move(font));
  FByKey.emplace(key, raw);
  return raw;
}

TpdfWriterFont* TpdfWriterFonts::System(const std::string& AFamily, bool ABold, bool AItalic) {
  TpdfFontFace face;
  if (!PdfSystemFonts().FindWithFallback(AFamily, ABold, AItalic, face))
    throw EpdfError(Format("Keine Schrift für \"%s\" gefunden.", {AFamily}));
  TpdfWriterFont* font = FromFile(face.FileName, face.Index);
  if (!font->Font().IsCFF()) return font;
  // Only TrueType outlines are embedded as subsets; a metric twin with them (Liberation
  // Sans for Helvetica) keeps files small and renders the same in every reader.
  for (const std::string& alias : OsFontAliases(AFamily)) {
    TpdfFontFace twin;
    // A twin in the same file is skipped because that face has just turned out to be CFF. If no
    // twin qualifies, the CFF face is used after all.
    if (!PdfSystemFonts().Find(alias, ABold, AItalic, twin) || twin.FileName == face.FileName) continue;
    TpdfWriterFont* t = FromFile(twin.FileName, twin.Index);
    if (!t->Font().IsCFF()) return t;
  }
  return font;
}

// Finds a font for a character the canvas font lacks, first among the fallbacks already open, then
// by opening further families. Returns null when none has it.
TpdfWriterFont* TpdfWriterFonts::Fallback(char32_t ACodePoint) {
  if (auto it = FFallbackOf.find(ACodePoint); it != FFallbackOf.end()) return it->second;
  // TrueType outlines only: those are embedded as subsets, where a CFF CJK face would go in
  // whole (many megabytes). Loaded one at a time, when the ones before lack a character.
  static const char* const kFamilies[] = {"DejaVu Sans", "WenQuanYi Micro Hei", "WenQuanYi Zen Hei",
                                          "Droid Sans Fallback", "Symbola", "FreeSerif"};
  TpdfWriterFont* found = nullptr;
  for (TpdfWriterFont* f : FFallbacks)
    if (f->HasGlyph(ACodePoint)) {
      found = f;
      break;
    }
  while (!found && FFallbackNext < std::size(kFamilies)) {
    TpdfFontFace face;
    // The position moves on even when a family is absent or fails to load, so each is tried once
    // per registry and later calls continue from there.
    if (!PdfSystemFonts().Find(kFamilies[FFallbackNext++], false, false, face)) continue;
    try {
      TpdfWriterFont* f = FromFile(face.FileName, face.Index);
      // Two family names can lead to the same face, which FromFile returns as the same pointer;
      // listing it twice would only repeat the glyph test.
      if (f->Font().IsCFF() || std::find(FFallbacks.begin(), FFallbacks.end(), f) != FFallbacks.end()) continue;
      FFallbacks.push_back(f);
      if (f->HasGlyph(ACodePoint)) found = f;
    } catch (const EpdfError&) {
      // Unreadable or not embeddable: the next face.
    }
  }
  // A null result is remembered too, so a character without any font is searched for just once.
  FFallbackOf.emplace(ACodePoint, found);
  return found;
}

// Call after the last text is drawn on any canvas using these fonts and after the canvases are
// finished, since that is when the object numbers get reserved.
void TpdfWriterFonts::Finish() {
  for (const auto& f : FFonts) f->Finish();
}

// ---------------------------------------------------------------------------------------
// TpdfCanvas

TpdfCanvas::TpdfCanvas(TpdfWriterFonts* AFonts, TpdfPage* APage)
    : FPage(APage),
      FDocument(APage ? APage->Document() : nullptr),
      FFonts(AFonts),
      FBuilder(std::make_unique<TpdfContentBuilder>()) {
  // Opens an outer graphics state that Finish or FinishForm closes again, so colours, dashes and
  // transforms set here do not leak into other content of the page.
  FBuilder->SaveState();
}

TpdfCanvas::~TpdfCanvas() = default;

std::unique_ptr<TpdfCanvas> TpdfCanvas::Create(TpdfWriterFonts* AFonts, TpdfPage* APage) {
  return std::make_unique<TpdfCanvas>(AFonts, APage);
}

// A canvas without a page takes its document from here, as the constructor can derive it only from
// a page. Its resources collect in a dictionary of its own until FinishForm moves them into the
// form.
std::unique_ptr<TpdfCanvas> TpdfCanvas::CreateForm(TpdfWriterFonts* AFonts, TpdfDocument* ADocument,
                                                   const TpdfRect& ABBox) {
  auto c = std::make_unique<TpdfCanvas>(AFonts, nullptr);
  c->FDocument = ADocument;
  c->FFormResources = std::make_unique<TpdfDict>();
  c->FFormBBox = ABBox;
  return c;
}

TBytes TpdfCanvas::ContentBytes() const { return FBuilder->Bytes(); }

TpdfDict* TpdfCanvas::ResourceDict() {
  if (FFormResources) return FFormResources.get();
  return FPage ? FPage->ResourcesForWrite() : nullptr;
}

namespace {

// The sub-dictionary under AKey, resolved; a new direct one when missing or of another kind.
TpdfDict* SubDict(TpdfDocument* ADocument, TpdfDict* AResources, std::string_view AKey) {
  // Without a document an indirect reference cannot be followed, so just a direct dictionary
  // counts as present.
  TpdfDict* d = ADocument ? ADocument->DictDict(AResources, AKey) : PdfCast<TpdfDict>(AResources->Get(AKey));
  return d ? d : AResources->Put(AKey, std::make_unique<TpdfDict>());
}

std::unique_ptr<TpdfDict> OpacityState(double AAlpha) {
  auto g = std::make_unique<TpdfDict>();
  g->PutName("Type", "ExtGState");
  // The lower-case key governs filling and the upper-case one stroking, so a single opacity covers
  // both.
  g->PutReal("ca", AAlpha);
  g->PutReal("CA", AAlpha);
  return g;
}

}  // namespace

std::string TpdfCanvas::NewResourceName(std::string_view ACategory, std::string_view APrefix) {
  TpdfDict* resources = ResourceDict();
  const TpdfDict* sub = nullptr;
  if (resources)
    sub = FDocument ? FDocument->DictDict(resources, ACategory) : PdfCast<TpdfDict>(resources->Get(ACategory));
  // Every number below the hint is taken already (by the resources or by this canvas),
  // so a page with many images does not test NI1, NI2, ... again for each new one.
  int32_t& next = FNextFree.try_emplace(std::string(APrefix), 1).first->second;
  for (int32_t n = next;; ++n) {
    std::string name = std::string(APrefix) + std::to_string(n);
    // Names handed out but not yet entered in the resources are found in FNamesGiven; fonts and
    // XObjects are entered only by WriteResources. If the page already has NI1, the first image
    // gets NI2 and the hint becomes 3.
    if ((sub && sub->Has(name)) || FNamesGiven.contains(name)) continue;
    next = n + 1;
    FNamesGiven.insert(name);
    return name;
  }
}

std::string TpdfCanvas::FontResourceName(TpdfWriterFont* AFont) {
  if (auto it = FFontNames.find(AFont); it != FFontNames.end()) return it->second;
  std::string name = NewResourceName("Font", "NF");
  FFontNames.emplace(AFont, name);
  // The order list makes the resources come out in order of first use, independent of how the map
  // arranges its pointers.
  FFontOrder.push_back(AFont);
  return name;
}

std::string TpdfCanvas::XObjectResourceName(int32_t ANum) {
  if (auto it = FXObjects.find(ANum); it != FXObjects.end()) return it->second;
  std::string name = NewResourceName("XObject", "NI");
  FXObjects.emplace(ANum, name);
  FXObjectOrder.push_back(ANum);
  return name;
}

// Enters what the canvas has used under the names already written into the content. Fonts get
// their object number here, still a placeholder until the font itself is finished. The order lists
// are not cleared, so each later form names the earlier fonts and images again, and its content
// may reuse those names.
void TpdfCanvas::WriteResources() {
  TpdfDict* resources = ResourceDict();
  if (!resources) return;
  if (!FFontOrder.empty()) {
    TpdfDict* fonts = SubDict(FDocument, resources, "Font");
    for (TpdfWriterFont* f : FFontOrder) fonts->PutRef(FFontNames.at(f), f->ObjectNumber(FDocument), 0);
  }
  if (!FXObjectOrder.empty()) {
    TpdfDict* xobjects = SubDict(FDocument, resources, "XObject");
    for (int32_t num : FXObjectOrder) xobjects->PutRef(FXObjects.at(num), num, 0);
  }
  // A form made after an earlier FinishForm starts with empty resources, yet its content
  // may name a state made before: enter every state again where it is missing.
  if (!FGStateOrder.empty()) {
    TpdfDict* states = SubDict(FDocument, resources, "ExtGState");
    for (const std::string& key : FGStateOrder) {
      const TGState& g = FGStates.at(key);
      if (!states->Has(g.Name)) states->Put(g.Name, OpacityState(g.Alpha));
    }
  }
}

void TpdfCanvas::Finish() {
  if (!FPage) throw EpdfError("Zeichenfläche ohne Seite: FinishForm verwenden.");
  // Both checks come before any change, so after an exception the canvas can still be completed
  // and finished.
  if (FTagDepth > 0) throw EpdfError("BeginTag/BeginArtifact ohne EndTag/EndArtifact.");
  // Balances the outer state from the constructor; it must be in the builder before the bytes are
  // taken.
  FBuilder->RestoreState();
  WriteResources();
  FPage->AddContent(FBuilder->Bytes(), false);
  // Empties the builder and opens a new outer state, so drawing can go on and a later Finish
  // appends just the new operators.
  FBuilder->Clear();
  FBuilder->SaveState();
  // The tree's analysis of this page no longer matches its content.
  if (FTagTree) FTagTree->InvalidateContent(FPage->Index());
}

// Packs the collected operators into a form XObject and returns its object number, which Image can
// draw. The canvas then starts afresh for the next form with the same box.
int32_t TpdfCanvas::FinishForm() {
  if (!FFormResources) FFormResources = std::make_unique<TpdfDict>();
  FBuilder->RestoreState();
  WriteResources();
  auto form = std::make_unique<TpdfStream>(nullptr, TBytes());
  TpdfDict* d = form->Dict();
  d->PutName("Type", "XObject");
  d->PutName("Subtype", "Form");
  d->Put("BBox", FFormBBox.ToArray());
  // The move leaves FFormResources empty, so WriteResources has to run before it and a new
  // dictionary is made before any further drawing.
  d->Put("Resources", std::move(FFormResources));
  PdfSetStreamData(form.get(), FBuilder->Bytes(), true);
  const int32_t num = FDocument->AddObject(std::move(form));
  FBuilder->Clear();
  FBuilder->SaveState();
  FFormResources = std::make_unique<TpdfDict>();
  // The new resources are empty: numbers below the hints may be free again.
  FNextFree.clear();
  return num;
}

// Only remembers the choice; the font operator is written with each text object. Like the colours
// and the line width, it can be changed without adding to the content.
void TpdfCanvas::SetFont(TpdfWriterFont* AFont, double ASize) {
  FFont = AFont;
  FFontSize = ASize;
}

// The number of components later selects the colour space: three mean RGB, four CMYK.
void TpdfCanvas::SetFillColor(double R, double G, double B) { FFill = {R, G, B}; }
void TpdfCanvas::SetFillCMYK(double C, double M, double Y, double K) { FFill = {C, M, Y, K}; }
void TpdfCanvas::SetStrokeColor(double R, double G, double B) { FStroke = {R, G, B}; }
void TpdfCanvas::SetStrokeCMYK(double C, double M, double Y, double K) { FStroke = {C, M, Y, K}; }
void TpdfCanvas::SetLineWidth(double AWidth) { FLineWidth = AWidth; }
// Keeps the factor between 10 and 1000 percent, so a request of 5 becomes 10 and text cannot
// collapse to zero width or be mirrored.
void TpdfCanvas::SetHorizontalScaling(double APercent) { FHScale = std::clamp(APercent, 10.0, 1000.0); }
// Unlike colours and line width, the dash goes into the content at once and stays in force until
// changed or until the graphics state is restored.
void TpdfCanvas::SetDash(const std::vector<double>& APattern) { FBuilder->Dash(APattern, 0); }
// Saves the state of the content stream, not the fields of the canvas: after RestoreState the last
// chosen colours, width and font still apply to the next drawing call, which writes them again.
void TpdfCanvas::SaveState() { FBuilder->SaveState(); }
void TpdfCanvas::RestoreState() { FBuilder->RestoreState(); }

void TpdfCanvas::SetOpacity(double AAlpha) {
  // The printed number is the key, so values that format alike share one graphics state instead of
  // adding near duplicates.
  const std::string key = PdfFormatReal(AAlpha);
  auto it = FGStates.find(key);
  if (it == FGStates.end()) {
    it = FGStates.emplace(key, TGState{NewResourceName("ExtGState", "NG"), AAlpha}).first;
    FGStateOrder.push_back(key);
    // Entered at once for the current page or form; WriteResources adds it again to later forms
    // that start with empty resources.
    if (TpdfDict* resources = ResourceDict())
      SubDict(FDocument, resources, "ExtGState")->Put(it->second.Name, OpacityState(AAlpha));
  }
  FBuilder->GState(it->second.Name);
}

void TpdfCanvas::ApplyFill() {
  if (FFill.size() == 4) FBuilder->FillCMYK(FFill[0], FFill[1], FFill[2], FFill[3]);
  else FBuilder->FillRGB(FFill[0], FFill[1], FFill[2]);
}

void TpdfCanvas::ApplyStroke() {
  if (FStroke.size() == 4) FBuilder->StrokeCMYK(FStroke[0], FStroke[1], FStroke[2], FStroke[3]);
  else FBuilder->StrokeRGB(FStroke[0], FStroke[1], FStroke[2]);
  FBuilder->LineWidth(FLineWidth);
}

// Needs a font to be set. Control characters stay with the canvas font, and so does a character no
// fallback has, which then shows as the missing glyph.
TpdfWriterFont* TpdfCanvas::FontFor(char32_t ACodePoint) const {
  if (!FGlyphFallback || ACodePoint < 32 || FFont->HasGlyph(ACodePoint)) return FFont;
  TpdfWriterFont* f = FFonts ? FFonts->Fallback(ACodePoint) : nullptr;
  return f ? f : FFont;
}

double TpdfCanvas::Advance1000(char32_t ACodePoint) const {
  return FontFor(ACodePoint)->Advance1000Sum(std::u32string_view(&ACodePoint, 1));
}

double TpdfCanvas::Width(std::u32string_view ACodePoints) const {
  if (!FFont) return 0;
  double sum = 0;
  if (!FGlyphFallback) sum = FFont->Advance1000Sum(ACodePoints);
  else
    for (char32_t cp : ACodePoints) sum += Advance1000(cp);
  // The scaling is a percentage: a sum of 2000 at size 10 is 20 units, and at 50 percent it is 10.
  return sum * FFontSize / 1000 * FHScale / 100;
}

// Splits the text into stretches that share a font and switches fonts between them. Expects an
// open text object with the canvas font selected. Text with one foreign character in the middle
// gives three runs: canvas font, fallback, canvas font.
void TpdfCanvas::ShowRuns(std::string_view AText) {
  if (!FGlyphFallback) {
    FBuilder->ShowBytes(FFont->Encode(AText));
    return;
  }
  TpdfWriterFont* shown = FFont;
  size_t pos = 0;
  while (pos < AText.size()) {
    const size_t start = pos;
    TpdfWriterFont* f = FontFor(Utf8Next(AText, pos));
    size_t end = pos;
    while (end < AText.size()) {
      size_t next = end;
      // Looks one character ahead with its own position, so the character that needs another font
      // is left for the next run.
      if (FontFor(Utf8Next(AText, next)) != f) break;
      end = next;
    }
    if (f != shown) {
      FBuilder->Font(FontResourceName(f), FFontSize);
      shown = f;
    }
    FBuilder->ShowBytes(f->Encode(AText.substr(start, end - start)));
    pos = end;
  }
  // The next run starts with the canvas font selected, as it expects.
  if (shown != FFont) FBuilder->Font(FontResourceName(FFont), FFontSize);
}

double TpdfCanvas::TextWidth(std::string_view AText) const { return Width(CodePoints(AText)); }

// Draws one line with its baseline at Y. Without a font or text it writes nothing. AWordSpacing is
// extra width added at each space, on top of the space's own advance.
void TpdfCanvas::DrawTextLine(std::string_view AText, double X, double Y, double AWordSpacing) {
  if (!FFont || AText.empty()) return;
  ApplyFill();
  FBuilder->BeginText();
  FBuilder->Font(FontResourceName(FFont), FFontSize);
  if (FHScale != 100) FBuilder->HorizontalScaling(FHScale);
  if (AWordSpacing == 0) {
    FBuilder->TextPos(X, Y);
    ShowRuns(AText);
  } else {
    // Each word placed by itself, so the stretch does not depend on the font having a
    // one-byte space code (Tw never applies to two-byte codes).
    double x = X;
    size_t start = 0;
    while (true) {
      const size_t space = AText.find(' ', start);
      const std::string_view word = AText.substr(start, space == std::string_view::npos ? space : space - start);
      FBuilder->TextMatrix(TpdfMatrix::Create(1, 0, 0, 1, x, Y));
      ShowRuns(word);
      std::u32string withSpace = CodePoints(word);
      // The space is measured but not shown, so the pen moves by word, space and stretch. Two
      // spaces in a row yield an empty word, which still moves the pen, as the width count in
      // TextBox assumes.
      withSpace.push_back(U' ');
      x += Width(withSpace) + AWordSpacing;
      if (space == std::string_view::npos) break;
      start = space + 1;
    }
  }
  FBuilder->EndText();
}

void TpdfCanvas::Text(double X, double Y, std::string_view AText) { DrawTextLine(AText, X, Y, 0); }

// Fits a line into a possibly rotated or skewed box given by its origin and the ends of its two
// sides. The text is stretched to the full length of the first side, which suits an invisible text
// layer over a scan.
void TpdfCanvas::TextInBox(const TpdfPoint& AOrigin, const TpdfPoint& AXEnd, const TpdfPoint& AYEnd,
                           std::string_view AText, bool AInvisible) {
  if (!FFont || AText.empty()) return;
  const double w = FFont->TextWidth(AText, 1);
  // Written as a negated test so that a NaN is caught as well; the width is a divisor below.
  if (!(w > 0)) return;
  const double dx1 = AXEnd.X - AOrigin.X, dy1 = AXEnd.Y - AOrigin.Y;
  const double dx2 = AYEnd.X - AOrigin.X, dy2 = AYEnd.Y - AOrigin.Y;
  ApplyFill();
  FBuilder->BeginText();
  // Size 1 leaves all scaling to the matrix. With a width of 2.5 at that size and a side 50 long,
  // the horizontal factor is 20, and the text ends exactly at AXEnd.
  FBuilder->Font(FontResourceName(FFont), 1);
  if (AInvisible) FBuilder->RenderMode(3);
  // One em is the box height; the baseline a fifth above the lower side leaves room for
  // descenders.
  FBuilder->TextMatrix(
      TpdfMatrix::Create(dx1 / w, dy1 / w, dx2, dy2, AOrigin.X + 0.2 * dx2, AOrigin.Y + 0.2 * dy2));
  // Bypasses the fallback fonts because the width was measured with the canvas font alone; other
  // advances would miss the end of the box.
  FBuilder->ShowBytes(FFont->Encode(AText));
  FBuilder->EndText();
}

std::vector<std::string> TpdfCanvas::WrapText(std::string_view AText, double AWidth) const {
  std::vector<bool> paraEnd;
  return WrapText(AText, AWidth, paraEnd);
}

// Breaks text into lines at line ends, spaces and, where a word is too long, between characters.
// AParaEnd runs parallel to the result and marks the last line of each paragraph, which
// justification leaves unstretched. Empty text gives no lines, while "a" followed by a line feed
// gives "a" and an empty line.
std::vector<std::string> TpdfCanvas::WrapText(std::string_view AText, double AWidth,
                                              std::vector<bool>& AParaEnd) const {
  std::vector<std::string> lines;
  AParaEnd.clear();
  if (AText.empty()) return lines;
  // Widths are sums of advances taken from the left, so adding a word's advances to the
  // line's running sum gives exactly the width of the joined text, without measuring it
  // again from the start.
  const double scale = FFont ? FFontSize / 1000 * FHScale / 100 : 0;
  const auto advance = [this](char32_t cp) { return FFont ? Advance1000(cp) : 0.0; };
  const auto tooWide = [&](double sum) { return sum * scale > AWidth; };
  const auto sumOf = [&](std::u32string_view s) {
    double sum = 0;
    for (char32_t c : s) sum += advance(c);
    return sum;
  };
  const auto emit = [&](const std::u32string& line, bool paraEnd) {
    lines.push_back(Utf32ToUtf8(line));
    AParaEnd.push_back(paraEnd);
  };

  std::u32string text = CodePoints(AText);
  const double spaceAdvance = advance(U' ');
  size_t paraStart = 0;
  while (true) {
    size_t paraEndPos = paraStart;
    while (paraEndPos < text.size() && text[paraEndPos] != U'\n' && text[paraEndPos] != U'\r') ++paraEndPos;
    const std::u32string_view para(text.data() + paraStart, paraEndPos - paraStart);
    std::u32string line;
    double lineSum = 0;
    size_t wordStart = 0;
    while (true) {
      const size_t space = para.find(U' ', wordStart);
      const std::u32string_view word = para.substr(wordStart, space == para.npos ? para.npos : space - wordStart);
      // An empty line takes the word without a space before it, so leading spaces of a paragraph
      // vanish. Further spaces inside a line are kept, because each empty word still adds one.
      if (!line.empty()) {
        double joined = lineSum + spaceAdvance;
        for (char32_t c : word) joined += advance(c);
        if (tooWide(joined)) {
          // The space at the break belongs to neither line, so the finished line does not end in
          // it.
          emit(line, false);
          line.assign(word);
          lineSum = sumOf(line);
        } else {
          line.push_back(U' ');
          line.append(word);
          lineSum = joined;
        }
      } else {
        line.assign(word);
        lineSum = sumOf(line);
      }
      // Cuts a word wider than the line. If three characters fit, "abcdefgh" becomes abc, def and
      // gh, with gh left open for the next word. A single character is let through even if too
      // wide, otherwise the loop would not end for a very small width.
      while (tooWide(lineSum) && line.size() > 1) {
        // The longest prefix that fits, at least one character.
        size_t k = 1;
        double prefix = advance(line[0]);
        while (k < line.size() && !tooWide(prefix + advance(line[k]))) prefix += advance(line[k++]);
        emit(line.substr(0, k), false);
        line.erase(0, k);
        lineSum = sumOf(line);
      }
      if (space == para.npos) break;
      wordStart = space + 1;
    }
    emit(line, true);
    if (paraEndPos >= text.size()) break;
    // CR LF, LF and a lone CR each end a paragraph.
    paraStart = paraEndPos + (text[paraEndPos] == U'\r' && paraEndPos + 1 < text.size() && text[paraEndPos + 1] == U'\n' ? 2 : 1);
  }
  return lines;
}

double TpdfCanvas::TextBox(const TpdfRect& R, std::string_view AText, TpdfTextAlign AAlign, double ALineSpacing) {
  if (!FFont) return 0;
  std::vector<bool> paraEnd;
  const std::vector<std::string> lines = WrapText(AText, R.Right - R.Left, paraEnd);
  const double lineHeight = FFontSize * ALineSpacing;
  // The first baseline lies one ascent below the top edge, so the text hangs from the top of the
  // box.
  double y = R.Top - FFont->Ascent(FFontSize);
  int32_t drawn = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    // Stops at the first baseline below the box and drops the remaining lines; the margin of 0.01
    // absorbs rounding, so a line exactly on the edge is drawn. Descenders may reach past the
    // lower edge.
    if (y < R.Bottom - 0.01) break;
    const std::string& line = lines[i];
    const double w = TextWidth(line);
    double x = R.Left;
    if (AAlign == taCenter) x = R.Left + (R.Right - R.Left - w) / 2;
    else if (AAlign == taRight) x = R.Right - w;
    double extra = 0;
    if (AAlign == taJustify && !paraEnd[i]) {
      const auto spaces = std::count(line.begin(), line.end(), ' ');
      // Shares the free width among the spaces: a box 200 wide, a line of 180 and four spaces give
      // 5 each. A line without spaces stays at the left.
      if (spaces > 0) extra = (R.Right - R.Left - w) / static_cast<double>(spaces);
    }
    DrawTextLine(line, x, y, extra);
    y -= lineHeight;
    ++drawn;
  }
  // The height taken up by the lines actually drawn, for placing what follows: three lines at size
  // 10 and spacing 1.2 give 36.
  return drawn * FFontSize * ALineSpacing;
}

void TpdfCanvas::PaintPath(bool AFill, bool AStroke) {
  if (AFill && AStroke) FBuilder->FillStroke();
  else if (AFill) FBuilder->Fill();
  else if (AStroke) FBuilder->Stroke();
  else FBuilder->EndPath();
}

// Colour and width are written before the path begins, because PDF allows no such operators
// between building a path and painting it. The shapes below keep the same order.
void TpdfCanvas::Line(double X1, double Y1, double X2, double Y2) {
  ApplyStroke();
  FBuilder->MoveTo(X1, Y1);
  FBuilder->LineTo(X2, Y2);
  FBuilder->Stroke();
}

void TpdfCanvas::Rectangle(const TpdfRect& R, bool AFill, bool AStroke) {
  if (AFill) ApplyFill();
  if (AStroke) ApplyStroke();
  // The builder takes the lower left corner with width and height, while the rectangle stores its
  // edges, hence the differences.
  FBuilder->Rect(R.Left, R.Bottom, R.Right - R.Left, R.Top - R.Bottom);
  PaintPath(AFill, AStroke);
}

void TpdfCanvas::Ellipse(const TpdfRect& R, bool AFill, bool AStroke) {
  if (AFill) ApplyFill();
  if (AStroke) ApplyStroke();
  FBuilder->Ellipse(R.Left, R.Bottom, R.Right - R.Left, R.Top - R.Bottom);
  PaintPath(AFill, AStroke);
}

void TpdfCanvas::Image(int32_t AXObjectNum, const TpdfRect& R) {
  const std::string name = XObjectResourceName(AXObjectNum);
  FBuilder->SaveState();
  // An image fills the unit square, so the matrix scales and shifts that square onto R: left 10,
  // bottom 20, right 110 and top 70 give a scale of 100 by 50 at (10, 20). The saved state around
  // it keeps the transform off later drawing.
  FBuilder->Transform(TpdfMatrix::Create(R.Right - R.Left, 0, 0, R.Top - R.Bottom, R.Left, R.Bottom));
  FBuilder->DrawXObject(name);
  FBuilder->RestoreState();
}

// Adds the image to the document first and then draws it by number. To show one picture
// repeatedly, draw its number through the other overload, which reuses the resource name.
void TpdfCanvas::Image(const TpdfImage& AImage, const TpdfRect& R) {
  Image(PdfAddImageXObject(FDocument, AImage), R);
}
