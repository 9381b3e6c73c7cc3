/*
 * Loads two shared libraries on first use and reads named resources from them through five C
 * functions. Every public read goes through Load, which fills one record per library and remembers
 * failure as well as success. Names cross the library boundary as UTF-16 and are UTF-8 on this
 * side. The records are shared global state without a lock.
 */
#include "app/services/zefPDFApp.Modules.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <filesystem>

#include "app/services/zefPDFApp.Settings.h"
#include "platform/os/zefOs.Modules.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

using TAbi = int32_t (*)();
using TCount = int32_t (*)();
using TName = int32_t (*)(int32_t, char16_t*, int32_t);
using TSize = int64_t (*)(const char16_t*);
using TRead = int64_t (*)(const char16_t*, uint8_t*, int64_t);

// Resources are read whole into memory; the largest shipped one is a few megabytes.
constexpr int64_t kMaxResourceBytes = int64_t{512} << 20;
constexpr int32_t kNameCapacity = 256;

// Handle is set only after all functions were found, so the function pointers may be called
// whenever Load returns true.
struct TLibrary {
  bool Tried = false;
  void* Handle = nullptr;
  std::string Path;
  std::string Probe;
  TCount Count = nullptr;
  TName Name = nullptr;
  TSize Size = nullptr;
  TRead Read = nullptr;
};

// Indexed by the TzpLibraryKind value, so a new kind needs a larger array.
std::array<TLibrary, 2> GLibraries;
std::string GExeDirOverride;

const char* BaseName(TzpLibraryKind kind) { return kind == zlkLanguages ? "zefPDFLanguages" : "zefPDFResources"; }

bool Load(TzpLibraryKind kind) {
  TLibrary& lib = GLibraries[kind];
  if (lib.Tried) return lib.Handle != nullptr;
  // Set before the attempt, so a failed load is not repeated and the probe text is not appended
  // twice.
  lib.Tried = true;
  lib.Path = ZpFindLibraryFile(BaseName(kind), lib.Probe, ZpExecutableDir());
  if (lib.Path.empty()) return false;
  void* h = dlopen(lib.Path.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (!h) {
    lib.Probe += "nicht ladbar";
    return false;
  }
  auto abi = reinterpret_cast<TAbi>(dlsym(h, "zplib_abi"));
  auto count = reinterpret_cast<TCount>(dlsym(h, "zplib_count"));
  auto name = reinterpret_cast<TName>(dlsym(h, "zplib_name"));
  auto size = reinterpret_cast<TSize>(dlsym(h, "zplib_size"));
  auto read = reinterpret_cast<TRead>(dlsym(h, "zplib_read"));
  // The null test comes first because abi is called right after it. On a mismatch the library is
  // closed before any of its pointers is stored.
  if (!abi || abi() != 1 || !count || !name || !size || !read) {
    dlclose(h);
    lib.Probe += "ABI falsch";
    return false;
  }
  lib.Handle = h;
  lib.Count = count;
  lib.Name = name;
  lib.Size = size;
  lib.Read = read;
  return true;
}

}  // namespace

std::string ZpLibraryFileName(std::string_view ABaseName) { return OsModuleFileName(ABaseName); }

std::string ZpExecutableDir() {
  if (!GExeDirOverride.empty()) return GExeDirOverride;
  std::string path;
  char buf[PATH_MAX];
  // readlink adds no terminating zero, so the text is taken by its returned length.
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) path.assign(buf, static_cast<size_t>(n));
  // Without the link the first program argument serves; a relative one is resolved against the
  // current folder.
  if (path.empty() && !ZpProgramArgs().empty()) path = ZpProgramArgs()[0];
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  std::string dir = p.parent_path().string();
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

std::string ZpFindLibraryFile(std::string_view ABaseName, std::string& AProbe, const std::string& AExeDir) {
  return OsFindModuleFile(ABaseName, AProbe, AExeDir);
}

bool ZpLibraryRead(TzpLibraryKind AKind, std::string_view AName, TBytes& ABytes) {
  ABytes.clear();
  if (!Load(AKind)) return false;
  const TLibrary& lib = GLibraries[AKind];
  const std::u16string name = Utf8ToUtf16(AName);
  const int64_t size = lib.Size(name.c_str());
  // Checked before the buffer is allocated: a negative size or one above 512 MiB (536870912 bytes)
  // reads as not found.
  if (size < 0 || size > kMaxResourceBytes) return false;
  ABytes.resize(static_cast<size_t>(size));
  // An empty resource exists, so this succeeds without calling Read.
  if (size == 0) return true;
  // A partial read is discarded, so callers get the whole resource or nothing.
  if (lib.Read(name.c_str(), ABytes.data(), size) != size) {
    ABytes.clear();
    return false;
  }
  return true;
}

std::vector<std::string> ZpLibraryNames(TzpLibraryKind AKind) {
  std::vector<std::string> out;
  if (!Load(AKind)) return out;
  const TLibrary& lib = GLibraries[AKind];
  const int32_t count = lib.Count();
  char16_t buf[kNameCapacity];
  for (int32_t i = 0; i < count; ++i) {
    buf[0] = 0;
    // Entries with a result of 1 or less are left out. The last slot is then forced to zero, so
    // the conversion stops inside the buffer even when a name fills it.
    if (lib.Name(i, buf, kNameCapacity) > 1) {
      buf[kNameCapacity - 1] = 0;
      out.push_back(Utf16ToUtf8(buf));
    }
  }
  return out;
}

std::string ZpResourceText(std::string_view AName) {
  TBytes b;
  if (!ZpLibraryRead(zlkResources, AName, b)) return {};
  return std::string(b.begin(), b.end());
}

std::string ZpLibraryFile(TzpLibraryKind AKind) { return Load(AKind) ? GLibraries[AKind].Path : std::string(); }

std::string ZpLibraryProbe(TzpLibraryKind AKind) {
  // The result is ignored because the probe text is wanted after a failure too.
  Load(AKind);
  return GLibraries[AKind].Probe;
}

namespace zef::app::detail {
void ResetLibrariesForTests(const std::string& AExeDir) {
  // Loaded libraries stay mapped, as in the program: only the records are forgotten.
  GLibraries = {};
  // An empty folder switches back to the running program's own.
  GExeDirOverride = AExeDir;
}
}  // namespace zef::app::detail
