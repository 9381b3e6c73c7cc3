// Files that another program (or a damaged disk) left behind: the input as the cookie file,
// read into a fresh jar and written back, and as an image cache description beside a data file
// of the size it may claim.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "htmlviewer/prepare/uHtmlViewerBrowserResources.h"
#include "htmlviewer/prepare/uHtmlViewerPersistentImageCache.h"
#include "platform/rtl/zefRtl.Files.h"
#include "platform/rtl/zefRtl.Http.h"
#include "platform/rtl/zefRtl.Unicode.h"

using namespace zef::html;

namespace {

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

void WriteBytes(const std::string& APath, const uint8_t* AData, size_t ASize) {
  std::FILE* f = std::fopen(APath.c_str(), "wb");
  if (!f) return;
  if (ASize) std::fwrite(AData, 1, ASize, f);
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  static const std::string folder = PrivateTempFolder() + "/resources-fuzz-" + std::to_string(getpid());
  static const bool made = [] {
    std::error_code ec;
    std::filesystem::create_directories(folder + "/cache", ec);
    return !ec;
  }();
  if (!made) return 0;
  const std::string cookies = folder + "/cookies.json";
  WriteBytes(cookies, data, size);
  {
    THtmlBrowserResourceLoader loader(0, 0);
    loader.ConfigurePersistentCookies(Utf8ToUtf16(cookies));
    Check(loader.CookieJar().List().size() <= kHtmlCookieFileMaxCookies);
    loader.ClearCookies();
    loader.ConfigurePersistentCookies(u"");
  }
  const std::u16string url = u"https://fuzz.test/image.png";
  SetPersistentImageCacheDirectory(folder + "/cache");
  const std::string key = PersistentImageCacheKey(url);
  WriteBytes(folder + "/cache/" + key + ".json", data, size);
  WriteBytes(folder + "/cache/" + key + ".data", data, size > 64 ? 64 : size);
  TBytes bytes;
  std::u16string finalUrl, type;
  if (TryReadPersistentHtmlImage(url, bytes, finalUrl, type)) Check(!bytes.empty() && bytes.size() <= 64);
  CleanupPersistentImageCache(NowUTC());
  SetPersistentImageCacheDirectory("");
  return 0;
}
