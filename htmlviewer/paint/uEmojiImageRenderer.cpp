/*
 * Finds the picture for an emoji cluster and draws it, keeping what it has decoded for later
 * calls. TryGetBitmap is the hub: it turns a cluster into candidate keys, lets EnsureSource settle
 * on a folder or archive, then asks the cache, the set of known misses and finally LoadAsset.
 * TryDrawCluster and PreloadText both go through it. The shared state lives in one TState, and the
 * helpers that take a TState& rely on their caller holding its Lock.
 */
#include "htmlviewer/paint/uEmojiImageRenderer.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <vector>

#include "htmlviewer/text/uEmojiCore.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "platform/rtl/zefRtl.Zip.h"
#include "platform/skia/zefSkia.Image.h"

namespace fs = std::filesystem;

namespace zef::html::detail_emoji_images {

// A key sits in Bitmaps after a successful load or in Missing after a failed one, so neither
// outcome is worked out again before a reset.
struct TState {
  std::mutex Lock;
  // The bitmaps live on the heap, so a pointer handed out stays valid while later entries are
  // added.
  std::map<std::string, std::unique_ptr<TBitmap>> Bitmaps;
  std::set<std::string> Missing;
  // The archive reader borrows its bytes: both live and die together.
  TBytes ArchiveBytes;
  // Declared after ArchiveBytes because members are destroyed in reverse order: the reader goes
  // before the bytes it borrows.
  std::unique_ptr<TZipFile> Archive;
  // Lower-case base name without extension, to entry number in the archive.
  std::map<std::string, int32_t> ArchiveIndex;
  std::string SourcePath;  // UTF-8
  // True once SourcePath is settled, even if it is empty, so a fruitless discovery is not
  // repeated.
  bool SourceKnown = false;
};

// Built on first use, so it does not depend on the start-up order of other statics.
TState& State() {
  static TState s;
  return s;
}

// Changes only A to Z, whatever the locale; other UTF-8 bytes pass through.
std::string AsciiLower(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

// The error_code overload makes a failed lookup count as "no folder" instead of throwing.
bool IsFolder(const std::string& APath) {
  std::error_code ec;
  return !APath.empty() && fs::is_directory(fs::path(APath), ec);
}

// Only regular files are read: a FIFO or device named like an asset would block or never end.
bool IsRegularFile(const std::string& APath, uint64_t& ASize) {
  std::error_code ec;
  ASize = 0;
  if (APath.empty() || !fs::is_regular_file(fs::path(APath), ec)) return false;
  const auto n = fs::file_size(fs::path(APath), ec);
  if (ec) return false;
  ASize = n;
  return true;
}

bool ExistsAsFileOrFolder(const std::string& APath) {
  std::error_code ec;
  return !APath.empty() && fs::exists(fs::path(APath), ec);
}

// Reads at most AMaxBytes + 1, so a file that grows while read cannot blow the limit.
bool ReadBoundedFile(const std::string& APath, uint64_t AMaxBytes, TBytes& AData) {
  AData.clear();
  uint64_t size = 0;
  if (!IsRegularFile(APath, size) || size > AMaxBytes) return false;
  std::ifstream in(fs::path(APath), std::ios::binary);
  if (!in) return false;
  AData.resize(static_cast<size_t>(size));
  in.read(reinterpret_cast<char*>(AData.data()), static_cast<std::streamsize>(size));
  // A file that shrank after its size was taken gives a short read and is refused.
  if (static_cast<uint64_t>(in.gcount()) != size) return false;
  // One more byte here means the file grew, so the data would be cut off.
  return in.peek() == std::char_traits<char>::eof();
}

// Bytes 00 00 01 00 give 256; the casts come first so that the top byte is not shifted into a sign
// bit.
uint32_t BigEndian32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// A PNG whose header names a size within the side limit; everything else is refused before
// the decoder sees it.
bool PngHeaderWithinLimits(const TBytes& AData) {
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // 24 bytes cover the signature (8), the chunk length (4), the chunk type (4), the width (4) and
  // the height (4).
  if (AData.size() < 24 || !std::equal(kSignature, kSignature + 8, AData.begin())) return false;
  if (AData[12] != 'I' || AData[13] != 'H' || AData[14] != 'D' || AData[15] != 'R') return false;
  const uint32_t w = BigEndian32(&AData[16]), h = BigEndian32(&AData[20]);
  return w > 0 && h > 0 && w <= uint32_t(kMaxEmojiAssetSide) && h <= uint32_t(kMaxEmojiAssetSide);
}

// Gives premultiplied BGRA pixels, or null when the header check, decoding or the pixel copy
// fails.
std::unique_ptr<TBitmap> DecodeAsset(const TBytes& AData) {
  if (!PngHeaderWithinLimits(AData)) return nullptr;
  const ISkImage img = SkDecodeImage(AData);
  if (!img || img->Width() <= 0 || img->Height() <= 0) return nullptr;
  // Four bytes per pixel and no padding: a 72 by 72 image has a stride of 288 and needs 20736
  // bytes.
  const size_t stride = size_t(img->Width()) * 4;
  std::vector<uint8_t> px(stride * size_t(img->Height()));
  if (!img->ReadPixels(TSkColorType::BGRA8888, TSkAlphaType::Premul, px.data(), stride, 0, 0, img->Width(),
                       img->Height()))
    return nullptr;
  auto bmp = std::make_unique<TBitmap>(TBitmap::FromPixels(img->Width(), img->Height(), px.data(), stride));
  if (bmp->IsEmpty()) return nullptr;
  return bmp;
}

void CloseArchive(TState& s) {
  // The reader must go before the bytes it points into.
  s.Archive.reset();
  s.ArchiveBytes.clear();
  s.ArchiveIndex.clear();
}

// Discovers the source at most once per configuration and opens an archive on first need. A folder
// needs no preparation.
void EnsureSource(TState& s) {
  if (!s.SourceKnown) {
    s.SourcePath = Utf16ToUtf8(DiscoverEmojiAssetSource());
    s.SourceKnown = true;
  }
  if (s.SourcePath.empty() || s.Archive || IsFolder(s.SourcePath)) return;
  // A broken archive (or anything that is neither folder nor archive) disables the images
  // until the next configuration.
  try {
    TBytes bytes;
    // Throwing sends an unreadable or oversized file down the same path as a malformed archive.
    if (!ReadBoundedFile(s.SourcePath, kMaxEmojiArchiveBytes, bytes)) throw EZipException("emoji archive");
    // The bytes move to their lasting place before the reader is built; a reader over the local
    // would outlive them.
    s.ArchiveBytes = std::move(bytes);
    s.Archive = std::make_unique<TZipFile>(s.ArchiveBytes);
    const int32_t n = s.Archive->Count();
    for (int32_t i = 0; i < n; ++i) {
      std::string name = s.Archive->FileName(i);
      for (char& c : name)
        if (c == '\\') c = '/';
      // Folders inside the archive do not count: "Set\1F600.PNG" gets the key "1f600".
      const size_t slash = name.rfind('/');
      const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
      const size_t dot = base.rfind('.');
      if (dot == std::string::npos || AsciiLower(base.substr(dot)) != ".png") continue;
      const std::string key = AsciiLower(base.substr(0, dot));
      // When two entries share a base name, the later one wins.
      if (!key.empty()) s.ArchiveIndex[key] = i;
    }
  } catch (const std::exception&) {
    CloseArchive(s);
    // With SourceKnown still true, the empty path makes later calls return early instead of
    // reading the broken file again.
    s.SourcePath.clear();
  }
}

std::unique_ptr<TBitmap> LoadAsset(TState& s, const std::string& AKey) {
  // Matches the lower-case index; in a folder, the file names must be lower-case where the file
  // system tells case apart.
  const std::string key = AsciiLower(AKey);
  try {
    TBytes data;
    if (s.Archive) {
      const auto it = s.ArchiveIndex.find(key);
      if (it == s.ArchiveIndex.end()) return nullptr;
      data = s.Archive->Read(it->second, kMaxEmojiAssetBytes);
    } else if (IsFolder(s.SourcePath)) {
      // Keeps the key a plain file name, so the path built below stays directly inside the source
      // folder.
      if (key.find('/') != std::string::npos || key.find("..") != std::string::npos) return nullptr;
      if (!ReadBoundedFile((fs::path(s.SourcePath) / (key + ".png")).string(), kMaxEmojiAssetBytes, data))
        return nullptr;
    } else {
      return nullptr;
    }
    return DecodeAsset(data);
  } catch (const std::exception&) {
    return nullptr;
  }
}

// Empty when the link cannot be read; discovery then skips the places beside the program.
std::string ExecutableFolder() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.parent_path().string();
}

// Normalises by text alone, without following links: "/opt/bin/../share" becomes "/opt/share".
std::string FullPath(const std::string& APath) {
  std::error_code ec;
  const fs::path p = fs::absolute(fs::path(APath), ec);
  return (ec ? fs::path(APath) : p).lexically_normal().string();
}

}  // namespace zef::html::detail_emoji_images

using namespace zef::html::detail_emoji_images;

// The first existing candidate wins, the environment variable ahead of the rest; a variable naming
// a missing path falls through to the others.
std::u16string DiscoverEmojiAssetSource() {
  std::vector<std::string> candidates;
  if (const char* env = std::getenv("ZEFMAIL_EMOJI_ASSETS")) candidates.push_back(Trim(env));
  const std::string exe = ExecutableFolder();
  std::error_code ec;
  const std::string cwd = fs::current_path(ec).string();
  if (!exe.empty()) {
    candidates.push_back(exe + "/Assets/Emojis/zefmail-emojis.zip");
    // The installed layout keeps shared data beside bin/, where a bundle has its Resources.
    candidates.push_back(exe + "/../share/zefPDF/Assets/Emojis/zefmail-emojis.zip");
    candidates.push_back(exe + "/Assets/Emojis/72x72");
  }
  if (!ec && !cwd.empty()) candidates.push_back(cwd + "/Images/Emojis/72x72");
  for (const std::string& c : candidates)
    if (ExistsAsFileOrFolder(c)) return Utf8ToUtf16(FullPath(c));
  return {};
}

void TEmojiImageRenderer::ConfigureAssetSource(std::u16string_view APath) {
  TState& s = State();
  std::lock_guard g(s.Lock);
  CloseArchive(s);
  s.Bitmaps.clear();
  s.Missing.clear();
  s.SourcePath = Trim(Utf16ToUtf8(APath));
  // A given path is accepted without a look at the disk; it is first checked on use.
  s.SourceKnown = !s.SourcePath.empty();
}

// Bitmap pointers handed out earlier end here, as they do in ConfigureAssetSource.
void TEmojiImageRenderer::Clear() {
  TState& s = State();
  std::lock_guard g(s.Lock);
  s.Bitmaps.clear();
  s.Missing.clear();
}

std::u16string TEmojiImageRenderer::AssetSourcePath() {
  TState& s = State();
  std::lock_guard g(s.Lock);
  EnsureSource(s);
  return Utf8ToUtf16(s.SourcePath);
}

int32_t TEmojiImageRenderer::AssetCount() {
  TState& s = State();
  std::lock_guard g(s.Lock);
  EnsureSource(s);
  if (s.Archive) return static_cast<int32_t>(s.ArchiveIndex.size());
  if (!IsFolder(s.SourcePath)) return 0;
  int32_t n = 0;
  std::error_code ec;
  // An error while listing ends the loop, and the files counted so far are returned.
  for (fs::directory_iterator it(fs::path(s.SourcePath), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0) ++n;
  }
  return n;
}

// The candidates are tried in order and the first one with an image wins; AResolvedKey tells
// which.
bool TEmojiImageRenderer::TryGetBitmap(std::u16string_view ACluster, const TBitmap*& ABitmap,
                                       std::string& AResolvedKey) {
  ABitmap = nullptr;
  AResolvedKey.clear();
  if (!IsEmojiCluster(ACluster)) return false;
  const std::vector<std::string> keys = EmojiAssetKeyCandidates(ACluster);
  TState& s = State();
  std::lock_guard g(s.Lock);
  EnsureSource(s);
  for (const std::string& key : keys) {
    if (const auto it = s.Bitmaps.find(key); it != s.Bitmaps.end()) {
      ABitmap = it->second.get();
    } else if (s.Missing.count(key)) {
      continue;
    } else if (auto bmp = LoadAsset(s, key)) {
      // The address is taken before the move; ownership passes to the map but the bitmap stays
      // where it is.
      ABitmap = bmp.get();
      s.Bitmaps.emplace(key, std::move(bmp));
    } else {
      s.Missing.insert(key);
      continue;
    }
    AResolvedKey = key;
    return true;
  }
  return false;
}

bool TEmojiImageRenderer::TryDrawCluster(TCanvas* ACanvas, std::u16string_view ACluster, const TRectF& ADestination,
                                         float AOpacity) {
  // Written as negated comparisons so that a NaN size is refused too.
  if (!ACanvas || !(ADestination.Width() > 0) || !(ADestination.Height() > 0)) return false;
  const TBitmap* bmp = nullptr;
  std::string key;
  if (!TryGetBitmap(ACluster, bmp, key)) return false;
  ACanvas->DrawBitmap(*bmp, TRectF{0, 0, float(bmp->Width()), float(bmp->Height())}, ADestination, AOpacity, true);
  return true;
}

void TEmojiImageRenderer::PreloadText(std::u16string_view AText) {
  for (const TEmojiTextRun& run : SplitEmojiTextRuns(AText)) {
    if (run.Kind != etrEmoji) continue;
    const TBitmap* bmp = nullptr;
    std::string key;
    // The result is dropped: the call is made for what it leaves in Bitmaps and Missing.
    TryGetBitmap(run.Text, bmp, key);
  }
}
