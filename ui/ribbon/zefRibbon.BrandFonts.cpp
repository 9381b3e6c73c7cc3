/*
 * Locates the folder holding four font files, registers them with the application and installs a
 * font service that makes them the default. Registration runs the directory search itself and
 * keeps the folder and a success flag in one process-wide state, so calls after a success return
 * at once.
 */
#include "ui/ribbon/zefRibbon.BrandFonts.h"

#include <unistd.h>

#include <array>
#include <filesystem>
#include <memory>

#include "platform/fmx/zefFmx.AppFonts.h"
#include "ui/ribbon/zefRibbon.Types.h"

namespace {

namespace fs = std::filesystem;

constexpr std::array<const char*, 4> kFiles = {"ZefwerkSans-Regular.ttf", "ZefwerkSans-Italic.ttf",
                                               "ZefwerkSans-Bold.ttf", "ZefwerkSans-BoldItalic.ttf"};

struct TBrandState {
  std::string Directory;
  bool Registered = false;
};

TBrandState& State() {
  static TBrandState s;
  return s;
}

std::string ExecutableFolder() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::current_path(ec).string() : self.parent_path().string();
}

// Makes the path absolute and normalized without a trailing slash: "/opt/app/" becomes "/opt/app",
// while the root "/" stays as it is.
std::string FullPath(const fs::path& p) {
  std::error_code ec;
  std::string s = fs::absolute(p, ec).lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

bool Exists(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

bool AllFilesIn(const fs::path& dir) {
  for (const char* f : kFiles)
    if (!Exists(dir / f)) return false;
  return true;
}

std::string_view TrimBlanks(std::string_view s) {
  // The unsigned cast keeps UTF-8 bytes from 0x80 up from counting as blanks where char is signed.
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string ZefRibbonFindBrandFontDirectory(std::string_view ABase) {
  const std::string_view base = TrimBlanks(ABase);
  const fs::path dir = base.empty() ? fs::path(ExecutableFolder()) : fs::path(std::string(base));
  fs::path candidate = dir / "Fonts" / "ZefwerkSans";
  // The first file alone decides which candidate is taken; if that one then lacks any of the four,
  // the result is the base folder itself.
  if (!Exists(candidate / kFiles[0])) candidate = dir / ".." / "share" / "zefpdf" / "Fonts" / "ZefwerkSans";
  return FullPath(AllFilesIn(candidate) ? candidate : dir);
}

bool ZefRibbonRegisterBrandFonts(std::string_view ABase) {
  TBrandState& s = State();
  if (s.Registered) return true;
  // Stored before the files are checked, so the directory getter reports the last folder tried
  // even after a failure.
  s.Directory = ZefRibbonFindBrandFontDirectory(ABase);
  const fs::path dir(s.Directory);
  if (!AllFilesIn(dir)) return false;
  // Files registered before a failure stay registered; the next call tries again.
  for (const char* f : kFiles)
    if (!FmxRegisterFontFile((dir / f).string())) return false;
  // The size is read before the service is replaced below, so the new default font keeps the
  // platform's size.
  const auto platform = FmxSystemFontService();
  const float size = platform ? platform->GetDefaultFontSize() : 12.0f;
  auto service = std::make_shared<TZefwerkFontService>(size);
  FmxSetApplicationFont(service->GetDefaultFontFamilyName(), size);
  FmxSetSystemFontService(std::move(service));
  // Measurements and layouts made with the previous default font no longer hold.
  ZefRibbonClearTextCaches();
  s.Registered = true;
  return true;
}

std::string ZefRibbonBrandFontDirectory() { return State().Directory; }
