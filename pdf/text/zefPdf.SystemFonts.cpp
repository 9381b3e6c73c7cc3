/*
 * Finds the installed fonts, reads each face's names and style straight from the font tables, and
 * answers lookups by family and style. The first query runs EnsureScanned, which takes the faces
 * from the cache file if its folder times still hold, and otherwise walks the folders and writes a
 * new cache. After that FFaces stays fixed, so indices into it can be memoed in FFound and
 * references to it handed out. Files that cannot be read or parsed are passed over in silence.
 */
#include "pdf/text/zefPdf.SystemFonts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "platform/os/zefOs.Fonts.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// Table lengths and face counts come from the font file itself; these two limits bound the memory
// and work that a damaged file can ask for.
constexpr uint32_t kMaxNameTable = 1000000;
constexpr uint32_t kMaxCollectionFaces = 64;

// Owns one file descriptor and closes it at the end of its life, hence no copying: two owners
// would close it twice. Reads use pread with explicit offsets, so there is no file position to
// keep and tables can be read in any order.
class TFontFile {
 public:
  explicit TFontFile(const std::string& path) : FFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~TFontFile() {
    if (FFd >= 0) ::close(FFd);
  }
  TFontFile(const TFontFile&) = delete;
  TFontFile& operator=(const TFontFile&) = delete;
  bool Ok() const { return FFd >= 0; }
  // Exactly n bytes at offset, or false (a read past the end yields nothing).
  bool Read(uint64_t offset, size_t n, std::vector<uint8_t>& out) const {
    // The buffer is resized before anything is read, so after a false result it still has n bytes,
    // but not the file's. Callers must test the result, not the size.
    out.resize(n);
    size_t done = 0;
    while (done < n) {
      const ssize_t r = ::pread(FFd, out.data() + done, n - done, static_cast<off_t>(offset + done));
      if (r < 0 && errno == EINTR) continue;
      // Zero means the end of the file: a table said to run past it counts as a failure, not as a
      // short read.
      if (r <= 0) return false;
      done += static_cast<size_t>(r);
    }
    return true;
  }

 private:
  int FFd;
};

// Neither Be16 nor Be32 checks bounds; the caller must have made sure that two or four bytes exist
// from at on.
uint16_t Be16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] << 8 | b[at + 1]); }
uint32_t Be32(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 |
         static_cast<uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

// The caller guarantees that at + len lies inside b. An odd last byte is dropped.
std::string Utf16BeText(const std::vector<uint8_t>& b, size_t at, size_t len) {
  std::u16string s;
  for (size_t i = 0; i + 1 < len; i += 2) s.push_back(static_cast<char16_t>(b[at + i] << 8 | b[at + i + 1]));
  return Utf16ToUtf8(s);
}

// Adds one face, or none when the directory or the name table is unusable or holds no family name.
// The path is fixed by the sfnt layout: a 12-byte header with the table count at 4, then 16-byte
// records of tag, checksum, offset and length.
void ReadFace(const TFontFile& f, const std::string& fileName, uint64_t offset, int32_t index,
              std::vector<TpdfFontFace>& faces) {
  std::vector<uint8_t> head;
  if (!f.Read(offset, 12, head)) return;
  const uint32_t numTables = Be16(head, 4);
  std::vector<uint8_t> dir;
  if (!f.Read(offset + 12, size_t(16) * numTables, dir)) return;
  uint32_t nameOff = 0, nameLen = 0, os2Off = 0, headOff = 0;
  bool haveName = false, haveOs2 = false, haveHead = false;
  for (uint32_t i = 0; i < numTables; ++i) {
    const size_t r = size_t(16) * i;
    const std::string_view tag(reinterpret_cast<const char*>(dir.data() + r), 4);
    if (tag == "name") {
      nameOff = Be32(dir, r + 8);
      nameLen = Be32(dir, r + 12);
      haveName = true;
    } else if (tag == "OS/2") {
      os2Off = Be32(dir, r + 8);
      haveOs2 = true;
    } else if (tag == "head") {
      headOff = Be32(dir, r + 8);
      haveHead = true;
    }
  }
  if (!haveName || nameLen == 0 || nameLen > kMaxNameTable) return;
  std::vector<uint8_t> name;
  // Table offsets count from the start of the file, also inside a collection, so the face's own
  // offset is not added here.
  if (!f.Read(nameOff, nameLen, name) || name.size() < 6) return;
  std::string id1, id2, id6, id16;
  const uint32_t count = Be16(name, 2);
  const uint32_t strOff = Be16(name, 4);
  // The second condition keeps a record wholly inside the table whatever count claims. With 42
  // bytes and a count of 100, i = 2 still fits (24 + 18 = 42) and i = 3 does not, so three records
  // are read.
  for (uint32_t i = 0; i < count && size_t(12) * i + 18 <= name.size(); ++i) {
    const size_t r = 6 + size_t(12) * i;
    const uint16_t platform = Be16(name, r), language = Be16(name, r + 4), nameId = Be16(name, r + 6);
    const uint16_t len = Be16(name, r + 8), off = Be16(name, r + 10);
    // Platform 3 is Windows, whose name strings are UTF-16 big-endian, as Utf16BeText expects;
    // other platforms use other encodings.
    if (platform != 3) continue;
    const size_t at = size_t(strOff) + off;
    if (at + len > name.size()) continue;
    std::string* field = nameId == 1 ? &id1 : nameId == 2 ? &id2 : nameId == 6 ? &id6 : nameId == 16 ? &id16 : nullptr;
    if (!field) continue;
    const bool english = language == 1033;
    // For the family names (IDs 1 and 16) US English, language 1033, wins wherever it stands: a
    // German record read first fills the empty field, the English one replaces it, and a later
    // French one changes nothing. For IDs 2 and 6 the last record wins in any language.
    if (english || nameId == 2 || nameId == 6 || field->empty()) *field = Utf16BeText(name, at, len);
  }
  TpdfFontFace face;
  face.Family = id16.empty() ? id1 : id16;
  face.LegacyFamily = id1;
  face.PostScriptName = id6;
  if (face.Family.empty()) return;
  uint16_t weight = 400, fsSelection = 0, macStyle = 0;
  std::vector<uint8_t> buf;
  // 64 bytes reach just past fsSelection at 62. If the table is missing or cannot be read, weight
  // 400 and no flags remain, and the other sources decide the style.
  if (haveOs2 && f.Read(os2Off, 64, buf)) {
    weight = Be16(buf, 4);
    fsSelection = Be16(buf, 62);
  }
  if (haveHead && f.Read(headOff, 54, buf)) macStyle = Be16(buf, 44);
  // One source is enough, since fonts do not set all of them alike: a weight of 600 counts as bold
  // even with both bold bits clear.
  face.Bold = weight >= 600 || (fsSelection & 0x20) || (macStyle & 1);
  face.Italic = (fsSelection & 1) || (macStyle & 2) || id2.find("Italic") != std::string::npos ||
                id2.find("Oblique") != std::string::npos;
  face.FileName = fileName;
  face.Index = index;
  faces.push_back(std::move(face));
}

void ReadFontFile(const std::string& fileName, std::vector<TpdfFontFace>& faces) {
  const TFontFile f(fileName);
  if (!f.Ok()) return;
  std::vector<uint8_t> head;
  if (!f.Read(0, 12, head)) return;
  // A collection starts with this tag, has its face count at 8 and a 4-byte offset for each face
  // from 12 on. The loop position becomes the face's Index, also when an earlier face was skipped,
  // so it still names the right face in the file.
  if (std::string_view(reinterpret_cast<const char*>(head.data()), 4) == "ttcf") {
    const uint32_t count = Be32(head, 8);
    if (count < 1 || count > kMaxCollectionFaces) return;
    std::vector<uint8_t> offsets;
    if (!f.Read(12, size_t(4) * count, offsets)) return;
    for (uint32_t i = 0; i < count; ++i) ReadFace(f, fileName, Be32(offsets, 4 * i), static_cast<int32_t>(i), faces);
  } else {
    ReadFace(f, fileName, 0, 0, faces);
  }
}

bool IsFontFile(const std::filesystem::path& p) {
  const std::string ext = LowerCase(p.extension().string());
  return ext == ".ttf" || ext == ".otf" || ext == ".ttc";
}

bool HasTtfExtension(const std::string& fileName) {
  return LowerCase(std::filesystem::path(fileName).extension().string()) == ".ttf";
}

bool Contains(const std::string& s, const char* what) { return s.find(what) != std::string::npos; }

}  // namespace

std::string PdfFontCacheFile() {
  std::string base;
  if (const char* x = std::getenv("XDG_CACHE_HOME"); x && x[0] == '/')
    base = x;
  else if (const char* home = std::getenv("HOME"); home && home[0] == '/')
    base = std::string(home) + "/.cache";
  else
    return {};
  return base + "/zefPDF/Schriften.cache";
}

TpdfSystemFonts::TpdfSystemFonts() : FFolders(OsFontFolders()), FCacheFile(PdfFontCacheFile()) {}
TpdfSystemFonts::TpdfSystemFonts(std::vector<std::string> AFolders, std::string ACacheFile)
    : FFolders(std::move(AFolders)), FCacheFile(std::move(ACacheFile)) {}
TpdfSystemFonts::~TpdfSystemFonts() = default;

namespace {

// ReadCache compares this line whole. Change it together with the record layout, so that files in
// the old layout are rejected and rebuilt.
constexpr std::string_view kCacheHeader = "zefPDF-Schriften 1";

// Modification time of a folder in nanoseconds, "-" when it is no folder.
std::string FolderStamp(const std::string& APath) {
  // "-" is also written to the cache: a folder that was absent then and still is compares equal,
  // and one created since does not.
  struct stat st{};
  if (::stat(APath.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "-";
  return std::to_string(static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec);
}

// Fields are tab-separated, one record a line: tabs, line breaks and backslashes are escaped.
std::string Escape(std::string_view AText) {
  std::string r;
  for (char c : AText) {
    if (c == '\\') r += "\\\\";
    else if (c == '\t') r += "\\t";
    else if (c == '\n') r += "\\n";
    else if (c == '\r') r += "\\r";
    else r += c;
  }
  return r;
}

// Undoes Escape while splitting: a bare tab ends a field, an escaped one becomes part of it. The
// result has at least one field even for an empty line, so ReadCache may look at f[0] unchecked.
// Empty fields are kept, which the field counts there rely on.
std::vector<std::string> SplitFields(std::string_view ALine) {
  std::vector<std::string> r(1);
  for (size_t i = 0; i < ALine.size(); ++i) {
    const char c = ALine[i];
    if (c == '\t') {
      r.emplace_back();
    } else if (c == '\\' && i + 1 < ALine.size()) {
      const char n = ALine[++i];
      r.back() += n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n;
    } else {
      r.back() += c;
    }
  }
  return r;
}

}  // namespace

// The cache holds the folders asked for, every folder below them with its modification time,
// and the faces in scan order. A font added or removed changes its folder's time, so a start
// that finds every time as recorded reads this one file instead of every font.
bool TpdfSystemFonts::ReadCache() const {
  if (FCacheFile.empty()) return false;
  TBytes data;
  try {
    if (!FileExists(FCacheFile)) return false;
    data = ReadAllBytes(FCacheFile);
  } catch (const Exception&) {
    return false;
  }
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  // Filled apart from FFaces: when a later line is rejected, the scan that follows must start from
  // an empty list, because it appends.
  std::vector<TpdfFontFace> faces;
  size_t folders = 0, pos = 0;
  bool header = false, complete = false;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) return false;  // cut short
    const std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!header) {
      if (line != kCacheHeader) return false;
      header = true;
      continue;
    }
    const std::vector<std::string> f = SplitFields(line);
    // The top folders must be the same ones in the same order; the check after the loop catches a
    // cache that lists fewer.
    if (f[0] == "T" && f.size() == 2) {
      if (folders >= FFolders.size() || FFolders[folders] != f[1]) return false;
      ++folders;
    } else if (f[0] == "D" && f.size() == 3) {
      if (FolderStamp(f[2]) != f[1]) return false;
    } else if (f[0] == "F" && f.size() == 8) {
      TpdfFontFace face;
      face.Bold = f[1] == "1";
      face.Italic = f[2] == "1";
      face.Index = StrToIntDef(f[3], 0);
      face.Family = f[4];
      face.LegacyFamily = f[5];
      face.PostScriptName = f[6];
      face.FileName = f[7];
      faces.push_back(std::move(face));
    } else if (f[0] == "E" && f.size() == 1) {
      // The end mark tells a whole file from one cut exactly at a line break, which the check for
      // a missing newline cannot see.
      complete = true;
    } else {
      return false;
    }
  }
  if (!complete || folders != FFolders.size()) return false;
  FFaces = std::move(faces);
  return true;
}

// Expects FFaces to be complete, and ADirs to hold the top folders and the folders found below
// them. Failures are swallowed: the cache only saves time, and without it the next start scans
// again.
void TpdfSystemFonts::WriteCache(const std::vector<std::string>& ADirs) const {
  if (FCacheFile.empty()) return;
  std::string out(kCacheHeader);
  out += '\n';
  for (const std::string& folder : FFolders) out += "T\t" + Escape(folder) + '\n';
  for (const std::string& dir : ADirs) out += "D\t" + FolderStamp(dir) + '\t' + Escape(dir) + '\n';
  for (const TpdfFontFace& f : FFaces)
    out += "F\t" + std::string(f.Bold ? "1" : "0") + '\t' + (f.Italic ? "1" : "0") + '\t' + std::to_string(f.Index) +
           '\t' + Escape(f.Family) + '\t' + Escape(f.LegacyFamily) + '\t' + Escape(f.PostScriptName) + '\t' +
           Escape(f.FileName) + '\n';
  out += "E\n";
  // Written beside and renamed over, so that a reader never sees half a file.
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path target(FCacheFile);
  fs::create_directories(target.parent_path(), ec);
  // The process ID keeps two programs that scan at once from writing into the same temporary file.
  // It lies in the target's folder so that the rename stays within one file system.
  const std::string temp = FCacheFile + "." + std::to_string(::getpid()) + ".tmp";
  try {
    WriteAllBytes(temp, TBytes(out.begin(), out.end()));
  } catch (const Exception&) {
    fs::remove(temp, ec);
    return;
  }
  fs::rename(temp, target, ec);
  if (ec) fs::remove(temp, ec);
}

void TpdfSystemFonts::EnsureScanned() const {
  std::call_once(FScanOnce, [this] {
    namespace fs = std::filesystem;
    if (ReadCache()) {
      FScanned = true;
      return;
    }
    // Every folder whose time keys the cache, the top folders included (also absent ones:
    // a font folder made later must be seen).
    std::vector<std::string> dirs;
    // A folder that could not be listed whole is not cached: the next start tries again.
    bool cacheable = true;
    for (const std::string& folder : FFolders) {
      dirs.push_back(folder);
      std::error_code ec;
      if (!fs::is_directory(folder, ec)) continue;
      // The whole listing first, then the files; a listing error drops the folder.
      std::vector<std::string> files;
      bool failed = false;
      // Subfolders closed to this user are skipped without an error, so they do not keep the
      // result from being cached.
      fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
      if (ec) {
        cacheable = false;
        continue;
      }
      for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec) {
          failed = true;
          break;
        }
        std::error_code fe;
        // Linked folders are left out because the iterator does not enter them by default. A link
        // to a font file does count, since is_regular_file follows it.
        if (it->is_directory(fe) && !it->is_symlink(fe))
          dirs.push_back(it->path().string());
        else if (it->is_regular_file(fe) && IsFontFile(it->path()))
          files.push_back(it->path().string());
      }
      if (failed) {
        cacheable = false;
        continue;
      }
      // The order of the faces matters later: FindExact keeps the first of equal scores, and
      // FindWithFallback ends with the first face of all. The cache preserves it.
      for (const auto& file : files) ReadFontFile(file, FFaces);
    }
    if (cacheable) WriteCache(dirs);
    FScanned = true;
  });
}

// The reference stays valid as long as the catalogue, as nothing changes FFaces after the scan.
const std::vector<TpdfFontFace>& TpdfSystemFonts::Faces() const {
  EnsureScanned();
  return FFaces;
}

// Reads FFaces without starting the scan, so callers must have run EnsureScanned. Names are
// compared with legacy family, typographic family and PostScript name; style only ranks the
// matches, so a family without a bold face still answers a bold request.
int32_t TpdfSystemFonts::FindExact(std::string_view AFamily, bool ABold, bool AItalic) const {
  int best = -1;
  int32_t hit = -1;
  for (size_t i = 0; i < FFaces.size(); ++i) {
    const TpdfFontFace& f = FFaces[i];
    const bool legacy = SameText(f.LegacyFamily, AFamily);
    if (!legacy && !SameText(f.Family, AFamily) && !SameText(f.PostScriptName, AFamily)) continue;
    // A legacy match outweighs everything else together: 8 with the wrong style beats 2 + 2 + 1 =
    // 5 for a typographic match in the right style from a .ttf file.
    const int score = (legacy ? 8 : 0) + (f.Bold == ABold ? 2 : 0) + (f.Italic == AItalic ? 2 : 0) +
                      (HasTtfExtension(f.FileName) ? 1 : 0);
    // Strictly greater, so that among equals the face scanned first wins and answers do not vary
    // between calls.
    if (score > best) {
      best = score;
      hit = static_cast<int32_t>(i);
    }
  }
  return hit;
}

bool TpdfSystemFonts::Find(std::string_view AFamily, bool ABold, bool AItalic, TpdfFontFace& AFace) const {
  EnsureScanned();
  // The style takes the last two characters, so bold "Arial" becomes "Arialb-". The family is kept
  // as spelled: "arial" gets an entry of its own with the same answer.
  std::string key(AFamily);
  key += ABold ? 'b' : '-';
  key += AItalic ? 'i' : '-';
  int32_t found = -1;
  bool known = false;
  {
    // Held only for the lookup, not during the pass over the faces. Two threads may then work out
    // the same key; both reach the same index, and emplace keeps the first.
    std::lock_guard<std::mutex> guard(FFoundLock);
    if (const auto it = FFound.find(key); it != FFound.end()) {
      found = it->second;
      known = true;
    }
  }
  if (!known) {
    found = FindExact(AFamily, ABold, AItalic);
    // Names of fonts this platform does not ship reach their installed twins.
    for (const std::string& alias : OsFontAliases(AFamily)) {
      // Also ends the loop at once when the name itself was found, so aliases never override a
      // direct match.
      if (found >= 0) break;
      found = FindExact(alias, ABold, AItalic);
    }
    std::lock_guard<std::mutex> guard(FFoundLock);
    if (FFound.size() >= 4096) FFound.clear();  // names from documents: bounded
    // Misses are stored too, as -1, so a font that is not installed costs the full pass and its
    // aliases only once while the entry lasts.
    FFound.emplace(std::move(key), found);
  }
  if (found < 0) return false;
  AFace = FFaces[static_cast<size_t>(found)];
  return true;
}

bool TpdfSystemFonts::FindWithFallback(std::string_view AFamily, bool ABold, bool AItalic,
                                       TpdfFontFace& AFace) const {
  if (Find(AFamily, ABold, AItalic, AFace)) return true;
  const std::string up = UpperCase(AFamily);
  // The tests run in order and the first that fits decides: "Noto Serif Mono" gets the serif list,
  // while "Sans Serif" fails the first test and ends in the last list.
  std::vector<const char*> subs;
  if (Contains(up, "TIMES") || (Contains(up, "SERIF") && !Contains(up, "SANS")))
    subs = {"Times New Roman", "Liberation Serif", "DejaVu Serif", "Noto Serif", "Times"};
  else if (Contains(up, "COURIER") || Contains(up, "MONO"))
    subs = {"Courier New", "Liberation Mono", "DejaVu Sans Mono", "Noto Sans Mono", "Courier"};
  else if (Contains(up, "SYMBOL"))
    subs = {"Symbol", "Segoe UI Symbol", "DejaVu Sans", "Noto Sans Symbols"};
  else if (Contains(up, "DINGBATS"))
    subs = {"Segoe UI Symbol", "DejaVu Sans", "Noto Sans Symbols2", "Wingdings"};
  else
    subs = {"Arial", "Liberation Sans", "Helvetica", "DejaVu Sans", "Noto Sans", "Segoe UI", "FreeSans"};
  // Each substitute goes through Find, so it is memoed as well. The order of names comes before
  // style: a regular face of an earlier name is taken over a bold one of a later name.
  for (const char* s : subs)
    if (Find(s, ABold, AItalic, AFace)) return true;
  // Reading FFaces directly is fine here, because Find has already run the scan.
  if (FFaces.empty()) return false;
  AFace = FFaces.front();
  return true;
}

std::vector<std::string> TpdfSystemFonts::Families() const {
  EnsureScanned();
  std::vector<std::string> r;
  r.reserve(FFaces.size());
  for (const auto& f : FFaces) r.push_back(f.Family);
  const auto lessText = [](const std::string& a, const std::string& b) { return LowerCase(a) < LowerCase(b); };
  // unique removes only neighbours, so spellings that differ in case must be brought together
  // first. The stable sort keeps them in scan order, and the spelling met first is the one
  // returned.
  std::stable_sort(r.begin(), r.end(), lessText);
  r.erase(std::unique(r.begin(), r.end(), [](const std::string& a, const std::string& b) { return SameText(a, b); }),
          r.end());
  return r;
}

TpdfSystemFonts& PdfSystemFonts() {
  // The language makes this initialisation run once even with several threads calling.
  // Construction only stores the folders and the cache path; the scan waits for the first query.
  static TpdfSystemFonts instance;
  return instance;
}
