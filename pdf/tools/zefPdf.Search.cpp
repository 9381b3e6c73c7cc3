/*
 * Turns text into a folded search form and uses it two ways: for a word index over a folder tree,
 * and for a direct search of documents that returns snippets and page positions. In the index,
 * Update walks the folder, compares file stamps and reads what changed, and each folded word
 * collects numbers that pack a file slot and a page; Search intersects those numbers. The slot
 * number ties FFiles, FStamps and the postings in FWords together, so slots are never renumbered.
 * The direct search folds page text with a position map, so that matches found in folded text
 * point back into the source text.
 */
#include "pdf/tools/zefPdf.Search.h"

#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <unordered_set>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Errors.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/forms/zefPdf.Annotations.h"
#include "pdf/write/zefPdf.Attachments.h"
#include "pdf/write/zefPdf.Outline.h"
#include "platform/rtl/zefRtl.Files.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace fs = std::filesystem;

namespace {

// Base letters of the Latin letters with diacritics between U+00E0 and U+017E (0: none).
struct TLatinFold {
  // Indexed by the code unit minus 0xE0, so it covers 0xE0 to 0x17E: 0x101 sits at entry 33. The
  // table is filled at compile time, where a unit outside that range would be a compile error and
  // not a stray write. Entries left at 0 mean the unit has no single base letter here.
  char16_t Table[0x17F - 0xE0] = {};
  constexpr TLatinFold() {
    auto set = [this](char16_t base, std::initializer_list<char16_t> units) {
      for (char16_t u : units) Table[u - 0xE0] = base;
    };
    set(u'a', {0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0x101, 0x103, 0x105});
    set(u'c', {0xE7, 0x107, 0x109, 0x10B, 0x10D});
    set(u'd', {0x10F, 0x111});
    set(u'e', {0xE8, 0xE9, 0xEA, 0xEB, 0x113, 0x115, 0x117, 0x119, 0x11B});
    set(u'g', {0x11D, 0x11F, 0x121, 0x123});
    set(u'h', {0x125, 0x127});
    set(u'i', {0xEC, 0xED, 0xEE, 0xEF, 0x129, 0x12B, 0x12D, 0x12F, 0x131});
    set(u'j', {0x135});
    set(u'k', {0x137});
    set(u'l', {0x13A, 0x13C, 0x13E, 0x140, 0x142});
    set(u'n', {0xF1, 0x144, 0x146, 0x148});
    set(u'o', {0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF8, 0x14D, 0x14F, 0x151});
    set(u'r', {0x155, 0x157, 0x159});
    set(u's', {0x15B, 0x15D, 0x15F, 0x161});
    set(u't', {0x163, 0x165, 0x167});
    set(u'u', {0xF9, 0xFA, 0xFB, 0xFC, 0x169, 0x16B, 0x16D, 0x16F, 0x171, 0x173});
    set(u'w', {0x175});
    set(u'y', {0xFD, 0xFF, 0x177});
    set(u'z', {0x17A, 0x17C, 0x17E});
  }
};
constexpr TLatinFold kLatinFold;

// The fold of one unit into AOut; false when the unit folds to itself.
bool FoldInto(char16_t C, std::u16string& AOut) {
  // Everything below 0xDF leaves early, including the capitals from 0xC0 on. Capitals have no
  // entries in the switch or the table, so callers must lower the text first or go through the
  // upper-case branch of PdfFoldText.
  if (C < 0xDF) return false;
  // The switch comes first because it holds folds that give two letters, which the table with its
  // one base per unit cannot express, and units beyond the table's end.
  switch (C) {
    case 0xDF: AOut += u"ss"; return true;
    case 0xE6: AOut += u"ae"; return true;
    case 0x153: AOut += u"oe"; return true;
    case 0xFE: AOut += u"th"; return true;
    case 0xF0: AOut += u'd'; return true;
    case 0x219: AOut += u's'; return true;
    case 0x21B: AOut += u't'; return true;
    // Greek with tonos or dialytika
    case 0x3AC: AOut += u'\u03B1'; return true;
    case 0x3AD: AOut += u'\u03B5'; return true;
    case 0x3AE: AOut += u'\u03B7'; return true;
    case 0x3AF: case 0x3CA: case 0x390: AOut += u'\u03B9'; return true;
    case 0x3CC: AOut += u'\u03BF'; return true;
    case 0x3CD: case 0x3CB: case 0x3B0: AOut += u'\u03C5'; return true;
    case 0x3CE: AOut += u'\u03C9'; return true;
    // Cyrillic
    case 0x451: AOut += u'\u0435'; return true;
    case 0x439: AOut += u'\u0438'; return true;
    case 0x453: AOut += u'\u0433'; return true;
    case 0x457: AOut += u'\u0456'; return true;
    case 0x45C: AOut += u'\u043A'; return true;
    case 0x45E: AOut += u'\u0443'; return true;
    default: break;
  }
  // The upper bound matches the table size; 0x17F itself would read one entry past the end.
  if (C >= 0xE0 && C < 0x17F) {
    char16_t base = kLatinFold.Table[C - 0xE0];
    if (base) {
      AOut += base;
      return true;
    }
  }
  return false;
}

void AppendFold(char16_t C, std::u16string& AOut) {
  if (!FoldInto(C, AOut)) AOut += C;
}

// Full case mapping by ICU, which may change the length of the text. The empty locale name selects
// ICU's root rules, so the result does not depend on the language settings of the machine. On an
// ICU error the text comes back unchanged.
std::u16string IcuCase(std::u16string_view AText, bool AUpper) {
  if (AText.empty()) return {};
  // Eight spare units let the usual small growth succeed at the first attempt.
  std::u16string out(AText.size() + 8, u'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode err = U_ZERO_ERROR;
    int32_t n = AUpper ? u_strToUpper(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                                      reinterpret_cast<const UChar*>(AText.data()),
                                      static_cast<int32_t>(AText.size()), "", &err)
                       : u_strToLower(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                                      reinterpret_cast<const UChar*>(AText.data()),
                                      static_cast<int32_t>(AText.size()), "", &err);
    // On overflow ICU reports the length it needs, so the second attempt has exactly enough room.
    // A result that fills the buffer with no space for a terminator is only a warning to ICU and
    // passes the failure test below.
    if (err == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<size_t>(n), u'\0');
      continue;
    }
    if (U_FAILURE(err)) return std::u16string(AText);
    out.resize(static_cast<size_t>(n));
    return out;
  }
  return std::u16string(AText);
}

// Lower case of a whole text; ASCII without a round trip through ICU.
std::u16string LowerText(std::u16string_view AText) {
  bool ascii = std::all_of(AText.begin(), AText.end(), [](char16_t c) { return c < 0x80; });
  if (!ascii) return IcuCase(AText, false);
  std::u16string out(AText);
  for (char16_t& c : out)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return out;
}

// Title-case letters do not count as upper case here.
bool IsUpperLetter(char16_t C) {
  if (C < 0x80) return C >= u'A' && C <= u'Z';
  return u_charType(C) == U_UPPERCASE_LETTER;
}

// The fold of one source unit with the options, appended to AOut: the per-unit form of
// PdfFoldText without an allocation. A single unit's full lower case equals its simple one
// except for U+0130, which goes the long way.
void FoldUnitInto(char16_t C, bool ACaseSensitive, bool AIgnoreAccents, std::u16string& AOut) {
  if (C < 0x80) {
    if (!ACaseSensitive && C >= u'A' && C <= u'Z') C = static_cast<char16_t>(C + 32);
    AOut += C;
    return;
  }
  // U+0130 lowers to two units, an i and a combining dot, while u_tolower would give only the i.
  // Surrogates also go through PdfFoldText, since half a pair has no case of its own.
  if (C == 0x130 || (C >= 0xD800 && C <= 0xDFFF)) {
    AOut += PdfFoldText(std::u16string_view(&C, 1), ACaseSensitive, AIgnoreAccents);
    return;
  }
  if (!ACaseSensitive) C = static_cast<char16_t>(u_tolower(C));
  if (!AIgnoreAccents) {
    AOut += C;
  } else if (ACaseSensitive && IsUpperLetter(C)) {
    AOut += PdfFoldText(std::u16string_view(&C, 1), true, true);
  } else {
    AppendFold(C, AOut);
  }
}

}  // namespace

std::u16string PdfFoldChar(char16_t C) {
  std::u16string out;
  AppendFold(C, out);
  return out;
}

// Lowering comes before the accent fold because the fold tables know lower-case letters only. With
// case kept, capitals are handled one at a time in the loop, so "Éa" becomes "Ea" and "Æ" becomes
// "AE".
std::u16string PdfFoldText(std::u16string_view AText, bool ACaseSensitive, bool AIgnoreAccents) {
  std::u16string lowered = ACaseSensitive ? std::u16string(AText) : LowerText(AText);
  if (!AIgnoreAccents) return lowered;
  std::u16string out;
  out.reserve(lowered.size() + lowered.size() / 8);
  for (char16_t c : lowered) {
    if (IsUpperLetter(c)) {
      // Only reached with ACaseSensitive: fold the lower form and give back its upper case.
      std::u16string lower = IcuCase(std::u16string_view(&c, 1), false);
      std::u16string folded;
      for (char16_t l : lower) AppendFold(l, folded);
      out += IcuCase(folded, true);
    } else {
      AppendFold(c, out);
    }
  }
  return out;
}

bool PdfIsWordChar(char16_t C) {
  if (C < 0x80)
    return (C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z') || (C >= u'0' && C <= u'9') || C == u'_';
  if (C >= 0xD800 && C <= 0xDFFF) return false;  // a surrogate is no letter of its own
  switch (u_charType(C)) {
    case U_UPPERCASE_LETTER:
    case U_LOWERCASE_LETTER:
    case U_TITLECASE_LETTER:
    case U_MODIFIER_LETTER:
    case U_OTHER_LETTER:
    case U_DECIMAL_DIGIT_NUMBER:
      return true;
    default:
      return false;
  }
}

// The text is folded before it is split, so the minimum length of two applies to the folded form:
// a lone "é" becomes "e" and is dropped, while a lone "æ" becomes "ae" and is kept. Index and
// query both come through here, which is what makes their words comparable.
std::vector<std::u16string> PdfSplitWords(std::u16string_view AText) {
  std::vector<std::u16string> words;
  std::u16string folded = PdfFoldText(AText, false, true);
  size_t i = 0, n = folded.size();
  while (i < n) {
    while (i < n && !PdfIsWordChar(folded[i])) ++i;
    size_t start = i;
    while (i < n && PdfIsWordChar(folded[i])) ++i;
    if (i - start >= 2) words.emplace_back(folded, start, i - start);
  }
  return words;
}

// ---------------------------------------------------------------------------------------------
// Folder index

namespace {

constexpr const char* kIndexHeader = "zefpdf-index 1";
// The largest page index a posting can hold, 1048575, with all low 20 bits set. It serves both as
// the limit when indexing and as the mask that takes the page out of a posting again.
constexpr int64_t kMaxPage = (int64_t{1} << TpdfSearchIndex::kPageBits) - 1;

std::string JoinPath(const std::string& AFolder, const std::string& AName) {
  if (AFolder.empty() || AFolder.back() == '/') return AFolder + AName;
  return AFolder + "/" + AName;
}

bool HasPdfExtension(const std::string& AName) {
  if (AName.size() < 4) return false;
  std::string ext = AName.substr(AName.size() - 4);
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return ext == ".pdf";
}

// A line of the index file cannot carry these in a file name.
bool FitsIndexLine(const std::string& AName) {
  return AName.find_first_of("\t\r\n") == std::string::npos;
}

// A name from the index file that stays inside the folder: relative and without "..".
bool SafeRelativeName(const std::string& AName) {
  if (AName.empty() || AName.front() == '/' || AName.find('\0') != std::string::npos) return false;
  size_t pos = 0;
  while (pos <= AName.size()) {
    size_t slash = AName.find('/', pos);
    if (slash == std::string::npos) slash = AName.size();
    if (AName.compare(pos, slash - pos, "..") == 0 && slash - pos == 2) return false;
    pos = slash + 1;
  }
  return true;
}

// The whole text must be a number that fits 64 bits. A minus sign is accepted, but empty text,
// spaces, a plus sign, trailing characters and overflow all raise EConvertError.
int64_t ParseDecimal(std::string_view AText) {
  int64_t v = 0;
  auto [end, ec] = std::from_chars(AText.data(), AText.data() + AText.size(), v);
  if (ec != std::errc() || end != AText.data() + AText.size() || AText.empty())
    throw EConvertError("'" + std::string(AText) + "' ist kein gültiger Integerwert");
  return v;
}

// Ordinal order with the ASCII letters compared without case.
bool LessIgnoringAsciiCase(const std::string& A, const std::string& B) {
  size_t n = std::min(A.size(), B.size());
  for (size_t i = 0; i < n; ++i) {
    // Bytes are compared as unsigned, so UTF-8 names sort by code point, after the ASCII ones.
    // With a signed char the non-ASCII bytes would come first.
    unsigned char a = static_cast<unsigned char>(A[i]), b = static_cast<unsigned char>(B[i]);
    if (a >= 'A' && a <= 'Z') a = static_cast<unsigned char>(a + 32);
    if (b >= 'A' && b <= 'Z') b = static_cast<unsigned char>(b + 32);
    if (a != b) return a < b;
  }
  return A.size() < B.size();
}

// The slash is added to the prefix before comparing, so folder "/data/a" does not claim
// "/data/ab/x.pdf". For a path under the folder the rest is cut out as text: "/data/a/b/x.pdf"
// gives "b/x.pdf".
std::string Relative(const std::string& AFolder, const std::string& APath) {
  std::string prefix = AFolder;
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  if (APath.compare(0, prefix.size(), prefix) == 0) return APath.substr(prefix.size());
  return fs::path(APath).lexically_relative(AFolder).string();
}

}  // namespace

TpdfSearchIndex::TpdfSearchIndex(std::string AFolder) : FFolder(std::move(AFolder)) {}
TpdfSearchIndex::~TpdfSearchIndex() = default;

void TpdfSearchIndex::Clear() {
  FWords.clear();
  FFiles.clear();
  FStamps.clear();
}

// Slots of vanished files keep an empty name and are not counted, so this can be less than the
// number of slots.
int32_t TpdfSearchIndex::FileCount() const {
  return static_cast<int32_t>(std::count_if(FFiles.begin(), FFiles.end(), [](const std::string& s) { return !s.empty(); }));
}

std::string TpdfSearchIndex::DefaultFileName(const std::string& AFolder) {
  return JoinPath(AFolder, ".zefpdf-index");
}

// Visits every posting of every word, however few files are given, which is why callers should
// collect the files and call it once. Words left without postings stay in FWords and still count
// in WordCount.
void TpdfSearchIndex::RemoveFiles(const std::unordered_set<int32_t>& AFileIndices) {
  if (AFileIndices.empty()) return;
  for (auto& [word, postings] : FWords)
    std::erase_if(postings, [&](int64_t p) { return AFileIndices.count(static_cast<int32_t>(p >> kPageBits)) > 0; });
}

// Adds one posting for each page and distinct word. The caller must have removed older postings of
// this slot, because nothing here looks for them.
void TpdfSearchIndex::IndexDocument(int32_t AFileIndex, TpdfDocument* ADocument) {
  TpdfTextExtractor extractor(ADocument);
  int32_t pages = ADocument->PageCount();
  std::unordered_set<std::string> seen;
  for (int32_t p = 0; p < pages && p <= kMaxPage; ++p) {
    TpdfPage* page = ADocument->GetPage(p);
    std::u16string text = Utf8ToUtf16(extractor.PageText(page));
    extractor.ReleasePage(page);
    // Cleared for each page: a word repeated on one page gives one posting, while the same word on
    // the next page gives another.
    seen.clear();
    // The slot goes above the low 20 bits and the page into them. Slot 3 and page 5 give 3 *
    // 1048576 + 5 = 3145733.
    int64_t posting = (static_cast<int64_t>(AFileIndex) << kPageBits) | p;
    for (const std::u16string& w : PdfSplitWords(text)) {
      std::string word = Utf16ToUtf8(w);
      if (!seen.insert(word).second) continue;
      FWords[word].push_back(posting);
    }
  }
}

// Works in a fixed order: walk the folder, match the files found with known slots, drop the
// postings of vanished and changed files, then read what has no current stamp. The index in memory
// changes, but nothing is written until SaveToFile is called.
int32_t TpdfSearchIndex::Update(const TpdfSearchProgress& AProgress) {
  std::error_code ec;
  if (!fs::is_directory(FFolder, ec))
    throw EFOpenError("Ordner nicht gefunden: " + FFolder);
  std::vector<std::string> found = PdfFindPdfFiles(FFolder, true);

  // What the walk found is what exists: names from the index file are never probed themselves.
  struct TFound {
    std::string Rel, Stamp;
    // -1 marks a file that the index does not know yet.
    int32_t Slot = -1;
  };
  std::vector<TFound> items(found.size());
  std::unordered_map<std::string, int32_t> slotOf;
  for (int32_t i = 0; i < static_cast<int32_t>(FFiles.size()); ++i)
    if (!FFiles[i].empty()) slotOf[FFiles[i]] = i;
  std::vector<bool> present(FFiles.size(), false);
  for (size_t i = 0; i < found.size(); ++i) {
    TFound& f = items[i];
    f.Rel = Relative(FFolder, found[i]);
    if (auto it = slotOf.find(f.Rel); it != slotOf.end()) {
      f.Slot = it->second;
      present[static_cast<size_t>(f.Slot)] = true;
    }
  }
  // Vanished and changed files lose their postings in one pass over the dictionary. A changed
  // file keeps its old stamp until it has been read, so a cancelled run reads it next time.
  std::unordered_set<int32_t> stale;
  for (int32_t i = static_cast<int32_t>(FFiles.size()) - 1; i >= 0; --i) {
    if (FFiles[i].empty() || present[static_cast<size_t>(i)]) continue;
    stale.insert(i);
    // A vanished file's slot is emptied but not removed or reused. Erasing the entry would shift
    // all later slots, and their postings would then name the wrong files.
    slotOf.erase(FFiles[i]);
    FFiles[i].clear();
    FStamps[i].clear();
  }
  // Only the stamps are compared here. New files have no slot and thus nothing to remove; a file
  // without a readable stamp keeps an empty one and is skipped in the reading loop.
  for (size_t i = 0; i < found.size(); ++i) {
    TFound& f = items[i];
    try {
      f.Stamp = PdfFileStamp(found[i]);
    } catch (const std::exception&) {
      continue;  // gone since the walk; the next update sees it vanished
    }
    if (f.Slot >= 0 && FStamps[f.Slot] != f.Stamp) stale.insert(f.Slot);
  }
  RemoveFiles(stale);

  int32_t readAnew = 0;
  int32_t count = static_cast<int32_t>(found.size());
  for (int32_t i = 0; i < count; ++i) {
    const std::string& path = found[i];
    if (AProgress) {
      bool cancel = false;
      AProgress(path, i, count, cancel);
      // Files read so far keep their new postings and stamps. Changed files that were not reached
      // have already lost their old postings, so they give no results until a later run reads
      // them.
      if (cancel) break;
    }
    TFound& f = items[i];
    if (!FitsIndexLine(f.Rel) || f.Stamp.empty()) continue;  // the line format cannot hold the name
    if (f.Slot >= 0 && FStamps[f.Slot] == f.Stamp) continue;
    // The slot is taken before the file is opened because postings need its number. Its stamp
    // stays empty until reading succeeds, and since a real stamp is never empty, a file that fails
    // to load is seen as changed next time.
    if (f.Slot < 0) {
      f.Slot = static_cast<int32_t>(FFiles.size());
      FFiles.push_back(f.Rel);
      FStamps.emplace_back();
    }
    std::unique_ptr<TpdfDocument> doc;
    try {
      doc = TpdfDocument::LoadFromFile(path, "");
    } catch (const std::exception&) {
      continue;  // tried again by the next update
    }
    IndexDocument(f.Slot, doc.get());
    // Set only after all pages are indexed, so the stamp stands for a finished read.
    FStamps[f.Slot] = f.Stamp;
    ++readAnew;
  }
  return readAnew;
}

// Every query word must match on the same page, not just somewhere in the file. Each one matches
// as a prefix, so "rech" finds a page holding "rechnung". Query words of one letter are dropped by
// PdfSplitWords, and a query with nothing left returns no files.
std::vector<TpdfIndexEntry> TpdfSearchIndex::Search(std::string_view AQuery) const {
  std::vector<std::u16string> query = PdfSplitWords(Utf8ToUtf16(AQuery));
  if (query.empty()) return {};
  std::vector<std::unordered_set<int64_t>> sets;
  sets.reserve(query.size());
  for (const std::u16string& q16 : query) {
    std::string q = Utf16ToUtf8(q16);
    // A set, because several dictionary words can share the prefix on the same page and would each
    // bring the same posting. Finding them takes a scan of the whole dictionary for each query
    // word.
    std::unordered_set<int64_t> set;
    for (const auto& [word, postings] : FWords)
      if (word.compare(0, q.size(), q) == 0) set.insert(postings.begin(), postings.end());
    sets.push_back(std::move(set));
  }
  std::unordered_map<int64_t, std::vector<int32_t>> byFile;
  // The first word's pages are the candidates, and each must also be in the sets of all other
  // words. Survivors are split again into slot and page, so 3145733 becomes page 5 of slot 3.
  for (int64_t p : sets[0]) {
    bool all = true;
    for (size_t k = 1; k < sets.size() && all; ++k) all = sets[k].count(p) > 0;
    if (all) byFile[p >> kPageBits].push_back(static_cast<int32_t>(p & kMaxPage));
  }
  std::vector<TpdfIndexEntry> result;
  for (auto& [file, pages] : byFile) {
    // Skips postings whose slot is out of range or has no name, since there is no path to report
    // for them.
    if (file < 0 || file >= static_cast<int64_t>(FFiles.size()) || FFiles[file].empty()) continue;
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    result.push_back({JoinPath(FFolder, FFiles[file]), std::move(pages)});
  }
  std::sort(result.begin(), result.end(),
            [](const TpdfIndexEntry& a, const TpdfIndexEntry& b) { return LessIgnoringAsciiCase(a.FileName, b.FileName); });
  return result;
}

// Writes a byte order mark, the header line, the number of slots, one line for each slot with
// stamp and name, then one line for each word with its postings, separated by tabs. Words need no
// escaping, as they hold only letters, digits and underscores.
void TpdfSearchIndex::SaveToFile(const std::string& AFileName) const {
  std::string text = "\xEF\xBB\xBF";
  text += kIndexHeader;
  text += '\n';
  text += std::to_string(FFiles.size());
  text += '\n';
  // Emptied slots are written too, as a line with just a tab. The line position is the slot
  // number, so leaving one out would shift the files that follow.
  for (size_t i = 0; i < FFiles.size(); ++i) {
    text += FStamps[i];
    text += '\t';
    text += FFiles[i];
    text += '\n';
  }
  // Large enough for any 64-bit number, which takes at most 20 characters with its sign.
  char num[24];
  for (const auto& [word, postings] : FWords) {
    // Words whose files have all gone are dropped here, so saving and loading again also shrinks
    // the dictionary.
    if (postings.empty()) continue;
    text += word;
    for (int64_t p : postings) {
      text += '\t';
      auto r = std::to_chars(num, num + sizeof num, p);
      text.append(num, r.ptr);
    }
    text += '\n';
  }
  // A crash or a full disk while writing leaves the old index in place.
  ReplaceFileBytes(AFileName, TBytes(text.begin(), text.end()));
}

// The old contents are cleared before the file is opened. After an exception the object therefore
// holds nothing, or only the part read so far, and not its former index.
void TpdfSearchIndex::LoadFromFile(const std::string& AFileName) {
  Clear();
  std::ifstream in(AFileName, std::ios::binary);
  if (!in) throw EFOpenError("Datei kann nicht geöffnet werden: " + AFileName);
  std::string line;
  auto next = [&](std::string& ALine) {
    if (!std::getline(in, ALine)) return false;
    if (!ALine.empty() && ALine.back() == '\r') ALine.pop_back();
    return true;
  };
  // The header is read with a bound, so a large file of another kind is not taken in whole.
  std::string header;
  // The loop also consumes the line break, so the next read starts at the slot count. The 32
  // characters leave room for the byte order mark, the header and a carriage return, 18 in all; a
  // longer first line is cut off and fails the comparison.
  for (int c; header.size() < 32 && (c = in.get()) != EOF && c != '\n';) header += static_cast<char>(c);
  if (!header.empty() && header.back() == '\r') header.pop_back();
  if (header.compare(0, 3, "\xEF\xBB\xBF") == 0) header.erase(0, 3);
  std::string countLine;
  if (header != kIndexHeader || !next(countLine)) throw EpdfError("Kein zefPDF-Index.");
  int64_t n = ParseDecimal(countLine);
  // Slot numbers are 32-bit throughout the class, so a larger count cannot be used.
  if (n < 0 || n > INT32_MAX) throw EConvertError("'" + countLine + "' ist kein gültiger Integerwert");
  for (int64_t i = 0; i < n; ++i) {
    // Slots are added as their lines arrive and no space is reserved from the count, so an
    // overstated count ends here at the first missing line.
    if (!next(line)) throw EpdfError("Der Index ist unvollständig: " + AFileName);
    std::string_view rest(line);
    size_t tab = rest.find('\t');
    std::string_view stamp = rest.substr(0, tab);
    std::string name;
    // The name ends at the next tab if there is one, and whatever follows on the line is ignored.
    if (tab != std::string_view::npos) name = std::string(rest.substr(tab + 1, rest.find('\t', tab + 1) - tab - 1));
    // A name that leaves the folder is never followed; its slot stays so indices hold.
    if (!name.empty() && !SafeRelativeName(name)) {
      FStamps.emplace_back();
      FFiles.emplace_back();
      continue;
    }
    FStamps.emplace_back(stamp);
    FFiles.push_back(std::move(name));
  }
  const int64_t slots = static_cast<int64_t>(FFiles.size());
  while (next(line)) {
    std::string_view rest(line);
    size_t tab = rest.find('\t');
    if (tab == std::string_view::npos) continue;
    std::vector<int64_t> postings;
    while (tab != std::string_view::npos) {
      size_t end = rest.find('\t', tab + 1);
      // Each field runs to the next tab or the end of the line. An empty field, such as one left
      // by a trailing tab, is not a number and ends the load with EConvertError.
      int64_t p = ParseDecimal(rest.substr(tab + 1, end == std::string_view::npos ? end : end - tab - 1));
      // Only postings of a named slot count: one naming a later slot would otherwise pass its
      // pages to whatever file gets that slot next.
      int64_t file = p >> kPageBits;
      if (file >= 0 && file < slots && !FFiles[static_cast<size_t>(file)].empty()) postings.push_back(p);
      tab = end;
    }
    // If a word appears on several lines, the last one replaces the earlier postings.
    FWords[std::string(rest.substr(0, rest.find('\t')))] = std::move(postings);
  }
}

// A path to a regular file is returned whatever its extension, while files in a folder must end in
// ".pdf". A path that is neither gives an empty list and no exception.
std::vector<std::string> PdfFindPdfFiles(const std::string& APath, bool ARecursive) {
  std::error_code ec;
  if (fs::is_regular_file(APath, ec)) return {APath};
  std::vector<std::string> files;
  if (!fs::is_directory(APath, ec)) return files;
  auto consider = [&](const fs::directory_entry& e) {
    // A separate error code for each entry: the loops below stop when ec is set, so using it here
    // would let one unreadable entry end the walk. Links to files are followed and count as files.
    std::error_code fec;
    if (e.is_regular_file(fec) && HasPdfExtension(e.path().filename().string())) files.push_back(e.path().string());
  };
  if (ARecursive) {
    // Links to folders are not followed, so a link loop stays finite.
    fs::recursive_directory_iterator it(APath, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec)) consider(*it);
  } else {
    fs::directory_iterator it(APath, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec)) consider(*it);
  }
  // Directory order is unspecified, so sorting is what makes the order of progress calls and new
  // slots repeatable.
  std::sort(files.begin(), files.end());
  return files;
}

std::string PdfFileStamp(const std::string& AFileName) {
  struct stat st {};
  if (stat(AFileName.c_str(), &st) != 0) throw EFOpenError("Datei nicht gefunden: " + AFileName);
  // UTC keeps the stamp of an untouched file the same when the time zone or daylight saving
  // changes; local time would make the whole index look out of date.
  std::tm tm{};
  time_t t = st.st_mtime;
  gmtime_r(&t, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d|%lld", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<long long>(st.st_size));
  return buf;
}

// ---------------------------------------------------------------------------------------------
// Document search

std::u16string PdfFoldTextMapped(std::u16string_view AText, const TpdfSearchOptions& AOptions,
                                 std::vector<int32_t>& AMap) {
  std::u16string out;
  out.reserve(AText.size());
  AMap.clear();
  AMap.reserve(AText.size());
  for (size_t k = 0; k < AText.size(); ++k) {
    size_t before = out.size();
    FoldUnitInto(AText[k], AOptions.CaseSensitive, AOptions.IgnoreAccents, out);
    // Repeats the source position once for each unit the fold produced, which keeps AMap as long
    // as the folded text. "Straße" becomes "strasse" with the map 0, 1, 2, 3, 4, 4, 5, both "s"
    // pointing at the "ß".
    AMap.insert(AMap.end(), out.size() - before, static_cast<int32_t>(k));
  }
  return out;
}

std::vector<TpdfSearchMatch> PdfFindMatches(std::u16string_view AText, std::u16string_view AQuery,
                                            const TpdfSearchOptions& AOptions) {
  std::vector<TpdfSearchMatch> matches;
  if (AQuery.empty()) return matches;
  std::vector<int32_t> map;
  std::u16string folded = PdfFoldTextMapped(AText, AOptions, map);
  std::u16string q = PdfFoldText(AQuery, AOptions.CaseSensitive, AOptions.IgnoreAccents);
  if (q.empty()) return matches;
  size_t pos = folded.find(q);
  while (pos != std::u16string::npos) {
    // Positions go from the folded text back to the source. The end comes from the last matched
    // unit plus one, not from the query length: "ss" found at 4 in "strasse" gives start 4 and end
    // 5, so the match covers the single "ß" of "Straße".
    int32_t start = map[pos];
    int32_t end = map[pos + q.size() - 1] + 1;
    bool keep = true;
    // The neighbours are looked up in the source text, just outside the match. "stra" in "Straße"
    // ends before "ß", a letter, and is dropped; the start and end of the text count as word
    // borders.
    if (AOptions.WholeWords) {
      if (start > 0 && PdfIsWordChar(AText[start - 1])) keep = false;
      if (end < static_cast<int32_t>(AText.size()) && PdfIsWordChar(AText[end])) keep = false;
    }
    if (keep) matches.push_back({start, end - start});
    // Moves on by one unit and not by the query length, so overlapping occurrences are found: "aa"
    // in "aaa" matches at 0 and at 1.
    pos = folded.find(q, pos + 1);
  }
  return matches;
}

// Clips the context to the text. A match at 100 of length 5 in a text of 300 units gives units 60
// to 144 with an ellipsis at both ends, while a match at 10 starts at 0 without a leading one.
std::u16string PdfMakeSnippet(std::u16string_view AText, int32_t AStart, int32_t ALength) {
  int32_t len = static_cast<int32_t>(AText.size());
  int32_t from = std::max(0, AStart - 40);
  int32_t to = std::min(len, AStart + ALength + 40);
  std::u16string s;
  if (from > 0) s += u'\u2026';
  for (int32_t i = from; i < to; ++i) {
    char16_t c = AText[i];
    s += (c == u'\r' || c == u'\n' || c == u'\f') ? u' ' : c;
  }
  if (to < len) s += u'\u2026';
  return s;
}

namespace {

// State of one document's search, shared by the page loop and the item searches. Options and
// FileName are references, so the caller's objects must outlive the run.
struct TSearchRun {
  const TpdfSearchOptions& Options;
  std::u16string Query;
  const std::string& FileName;
  int32_t Hits = 0;
  std::vector<TpdfSearchHit> Result;

  // Only the page loop asks this; AddItemHit adds its hit regardless. Comment hits raise the same
  // counter, though, so they also bring the end of the page loop nearer.
  bool HitLimit() const { return Options.MaxHits > 0 && Hits >= Options.MaxHits; }

  // Gives at most one hit for an item, with a snippet around its first match, however often the
  // query occurs in it. Quads stay empty, as an item has no position in the page text.
  void AddItemHit(TpdfSearchSource ASource, int32_t APageIndex, const std::string& AText) {
    std::u16string text = Utf8ToUtf16(AText);
    std::vector<TpdfSearchMatch> m = PdfFindMatches(text, Query, Options);
    if (m.empty()) return;
    TpdfSearchHit hit;
    hit.FileName = FileName;
    hit.PageIndex = APageIndex;
    hit.Source = ASource;
    hit.Context = Utf16ToUtf8(PdfMakeSnippet(text, m[0].Start, m[0].Length));
    Result.push_back(std::move(hit));
    ++Hits;
  }

  // Depth first, parents before their children, without recursion.
  void SearchOutline(const TpdfOutlineItem& ARoot) {
    // Each entry holds an item and the index of its next child. The explicit stack keeps a deeply
    // nested outline from using up the call stack. The root itself is not searched, only its
    // descendants.
    std::vector<std::pair<const TpdfOutlineItem*, size_t>> stack{{&ARoot, 0}};
    while (!stack.empty()) {
      auto& [item, next] = stack.back();
      if (next >= item->Children().size()) {
        stack.pop_back();
        continue;
      }
      // The child is fetched and the index advanced before emplace_back, which may move the
      // stack's storage and leave item and next dangling. Neither may be used after that call.
      const TpdfOutlineItem* child = item->Children()[next++].get();
      AddItemHit(ssBookmark, child->Destination.PageIndex, child->Title);
      stack.emplace_back(child, 0);
    }
  }
};

}  // namespace

std::vector<TpdfSearchHit> PdfSearchDocument(TpdfDocument* ADocument, std::string_view AQuery,
                                             const TpdfSearchOptions& AOptions,
                                             const std::string& AFileName) {
  TSearchRun run{AOptions, Utf8ToUtf16(AQuery), AFileName};
  if (run.Query.empty()) return {};
  TpdfTextExtractor extractor(ADocument);
  int32_t pages = ADocument->PageCount();
  for (int32_t i = 0; i < pages && !run.HitLimit(); ++i) {
    // Declared outside the try block so that the page is released even when extraction throws. It
    // stays null if GetPage itself fails, and then there is nothing to release.
    TpdfPage* page = nullptr;
    try {
      page = ADocument->GetPage(i);
      std::unique_ptr<TpdfPageText> text = extractor.Extract(page);
      const std::u16string& t = text->Text();
      for (const TpdfSearchMatch& m : PdfFindMatches(t, run.Query, AOptions)) {
        // Tested before each hit, since a single page can hold more matches than the limit still
        // allows.
        if (run.HitLimit()) break;
        TpdfSearchHit hit;
        hit.FileName = AFileName;
        hit.PageIndex = i;
        hit.Source = ssText;
        hit.Context = Utf16ToUtf8(PdfMakeSnippet(t, m.Start, m.Length));
        hit.Quads = text->QuadsFor(m.Start, m.Length);
        run.Result.push_back(std::move(hit));
        ++run.Hits;
      }
    } catch (const std::exception&) {
      // A page whose text cannot be read loses its own hits only.
    }
    if (page) extractor.ReleasePage(page);
    // Runs even if the page's text failed or reached the limit, so the comments of the last page
    // visited are still searched.
    if (AOptions.Comments) {
      std::vector<TpdfAnnotation> annots;
      try {
        annots = PdfReadAnnotations(ADocument, i);
      } catch (const std::exception&) {
      }
      // Links and form widgets are also annotations, but their contents are not reported as
      // comments.
      for (const TpdfAnnotation& a : annots)
        if (!a.Contents.empty() && a.Kind != akLink && a.Kind != akWidget) run.AddItemHit(ssComment, i, a.Contents);
    }
  }
  if (AOptions.Bookmarks) {
    std::unique_ptr<TpdfOutlineItem> root = PdfReadOutline(ADocument);
    if (root) run.SearchOutline(*root);
  }
  // File name and description are searched as one text, so an attachment gives one hit at most.
  // Its page index is -1 because it belongs to no page.
  if (AOptions.Attachments)
    for (const TpdfAttachment& a : PdfListAttachments(ADocument))
      run.AddItemHit(ssAttachment, -1, a.FileName + " " + a.Description);
  if (AOptions.Properties) {
    if (TpdfDict* info = ADocument->InfoDict(false)) {
      for (int32_t k = 0; k < info->Count(); ++k) {
        TpdfObject* v = info->Values(k);
        // Entries that are missing or not strings are passed over. The key is part of the searched
        // text, so a query can match a property's name as well as its value.
        if (!v || v->Kind() != okString) continue;
        run.AddItemHit(ssProperty, -1, info->Keys(k) + ": " + static_cast<TpdfString*>(v)->AsText());
      }
    }
  }
  // Result is a member of run and not a local variable, so without std::move it would be copied.
  return std::move(run.Result);
}

// AErrors is emptied first and then holds only this run's failures. Cancelling returns the hits of
// the files finished so far. The hit limit applies to each document separately, not to the whole
// list.
std::vector<TpdfSearchHit> PdfSearchFiles(const std::vector<std::string>& AFiles, std::string_view AQuery,
                                          const TpdfSearchOptions& AOptions,
                                          const TpdfSearchProgress& AProgress,
                                          std::vector<std::string>& AErrors) {
  std::vector<TpdfSearchHit> result;
  AErrors.clear();
  int32_t count = static_cast<int32_t>(AFiles.size());
  for (int32_t i = 0; i < count; ++i) {
    if (AProgress) {
      bool cancel = false;
      AProgress(AFiles[i], i, count, cancel);
      if (cancel) break;
    }
    try {
      std::unique_ptr<TpdfDocument> doc = TpdfDocument::LoadFromFile(AFiles[i], "");
      std::vector<TpdfSearchHit> hits = PdfSearchDocument(doc.get(), AQuery, AOptions, AFiles[i]);
      // Hits are added only once the whole document has been searched, so a file that fails midway
      // appears in AErrors and leaves no partial hits in the result.
      result.insert(result.end(), std::make_move_iterator(hits.begin()), std::make_move_iterator(hits.end()));
    } catch (const std::exception&) {
      // One bad file does not end the search of the others.
      AErrors.push_back(AFiles[i]);
    }
  }
  return result;
}
