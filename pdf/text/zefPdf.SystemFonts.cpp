#include "pdf/text/zefPdf.SystemFonts.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/os/zefOs.Fonts.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

constexpr uint32_t kMaxNameTable = 1000000;
constexpr uint32_t kMaxCollectionFaces = 64;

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
    out.resize(n);
    size_t done = 0;
    while (done < n) {
      const ssize_t r = ::pread(FFd, out.data() + done, n - done, static_cast<off_t>(offset + done));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;
      done += static_cast<size_t>(r);
    }
    return true;
  }

 private:
  int FFd;
};

uint16_t Be16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] << 8 | b[at + 1]); }
uint32_t Be32(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 |
         static_cast<uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

std::string Utf16BeText(const std::vector<uint8_t>& b, size_t at, size_t len) {
  std::u16string s;
  for (size_t i = 0; i + 1 < len; i += 2) s.push_back(static_cast<char16_t>(b[at + i] << 8 | b[at + i + 1]));
  return Utf16ToUtf8(s);
}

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
  if (!f.Read(nameOff, nameLen, name) || name.size() < 6) return;
  std::string id1, id2, id6, id16;
  const uint32_t count = Be16(name, 2);
  const uint32_t strOff = Be16(name, 4);
  for (uint32_t i = 0; i < count && size_t(12) * i + 18 <= name.size(); ++i) {
    const size_t r = 6 + size_t(12) * i;
    const uint16_t platform = Be16(name, r), language = Be16(name, r + 4), nameId = Be16(name, r + 6);
    const uint16_t len = Be16(name, r + 8), off = Be16(name, r + 10);
    if (platform != 3) continue;
    const size_t at = size_t(strOff) + off;
    if (at + len > name.size()) continue;
    std::string* field = nameId == 1 ? &id1 : nameId == 2 ? &id2 : nameId == 6 ? &id6 : nameId == 16 ? &id16 : nullptr;
    if (!field) continue;
    const bool english = language == 1033;
    if (english || nameId == 2 || nameId == 6 || field->empty()) *field = Utf16BeText(name, at, len);
  }
  TpdfFontFace face;
  face.Family = id16.empty() ? id1 : id16;
  face.LegacyFamily = id1;
  face.PostScriptName = id6;
  if (face.Family.empty()) return;
  uint16_t weight = 400, fsSelection = 0, macStyle = 0;
  std::vector<uint8_t> buf;
  if (haveOs2 && f.Read(os2Off, 64, buf)) {
    weight = Be16(buf, 4);
    fsSelection = Be16(buf, 62);
  }
  if (haveHead && f.Read(headOff, 54, buf)) macStyle = Be16(buf, 44);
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

TpdfSystemFonts::TpdfSystemFonts() : FFolders(OsFontFolders()) {}
TpdfSystemFonts::TpdfSystemFonts(std::vector<std::string> AFolders) : FFolders(std::move(AFolders)) {}
TpdfSystemFonts::~TpdfSystemFonts() = default;

void TpdfSystemFonts::EnsureScanned() const {
  std::call_once(FScanOnce, [this] {
    namespace fs = std::filesystem;
    for (const std::string& folder : FFolders) {
      std::error_code ec;
      if (!fs::is_directory(folder, ec)) continue;
      // The whole listing first, then the files; a listing error drops the folder.
      std::vector<std::string> files;
      bool failed = false;
      fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
      if (ec) continue;
      for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec) {
          failed = true;
          break;
        }
        std::error_code fe;
        if (it->is_regular_file(fe) && IsFontFile(it->path())) files.push_back(it->path().string());
      }
      if (failed) continue;
      for (const auto& file : files) ReadFontFile(file, FFaces);
    }
    FScanned = true;
  });
}

const std::vector<TpdfFontFace>& TpdfSystemFonts::Faces() const {
  EnsureScanned();
  return FFaces;
}

bool TpdfSystemFonts::FindExact(std::string_view AFamily, bool ABold, bool AItalic, TpdfFontFace& AFace) const {
  int best = -1;
  const TpdfFontFace* hit = nullptr;
  for (const auto& f : FFaces) {
    const bool legacy = SameText(f.LegacyFamily, AFamily);
    if (!legacy && !SameText(f.Family, AFamily) && !SameText(f.PostScriptName, AFamily)) continue;
    const int score = (legacy ? 8 : 0) + (f.Bold == ABold ? 2 : 0) + (f.Italic == AItalic ? 2 : 0) +
                      (HasTtfExtension(f.FileName) ? 1 : 0);
    if (score > best) {
      best = score;
      hit = &f;
    }
  }
  if (!hit) return false;
  AFace = *hit;
  return true;
}

bool TpdfSystemFonts::Find(std::string_view AFamily, bool ABold, bool AItalic, TpdfFontFace& AFace) const {
  EnsureScanned();
  if (FindExact(AFamily, ABold, AItalic, AFace)) return true;
  // Names of fonts this platform does not ship reach their installed twins.
  for (const std::string& alias : OsFontAliases(AFamily))
    if (FindExact(alias, ABold, AItalic, AFace)) return true;
  return false;
}

bool TpdfSystemFonts::FindWithFallback(std::string_view AFamily, bool ABold, bool AItalic,
                                       TpdfFontFace& AFace) const {
  if (Find(AFamily, ABold, AItalic, AFace)) return true;
  const std::string up = UpperCase(AFamily);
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
  for (const char* s : subs)
    if (Find(s, ABold, AItalic, AFace)) return true;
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
  std::stable_sort(r.begin(), r.end(), lessText);
  r.erase(std::unique(r.begin(), r.end(), [](const std::string& a, const std::string& b) { return SameText(a, b); }),
          r.end());
  return r;
}

TpdfSystemFonts& PdfSystemFonts() {
  static TpdfSystemFonts instance;
  return instance;
}
