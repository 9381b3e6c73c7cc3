/*
 * Finds a shared module by its base name, relative to the running executable, and opens it with
 * dlopen, keeping the outcome in a table shared by all threads. OsLoadModule drives the rest: it
 * gets the executable's folder, has the two places probed and loads the first file found.
 */
#include "platform/os/zefOs.Modules.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <mutex>

std::string OsModuleFileName(std::string_view ABaseName) { return "lib" + std::string(ABaseName) + ".so"; }

std::string OsExecutableDir() {
  std::string path;
  char buf[PATH_MAX];
  // readlink writes no terminating zero, so the path is taken by its length n.
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) path.assign(buf, static_cast<size_t>(n));
  std::error_code ec;
  std::string dir = std::filesystem::absolute(path, ec).parent_path().string();
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

std::string OsFindModuleFile(std::string_view ABaseName, std::string& AProbe, const std::string& AExeDir) {
  const std::string file = OsModuleFileName(ABaseName);
  // AExeDir must end with "/", since the file name is appended directly.
  for (const std::string& folder : {AExeDir, AExeDir + "../lib/zefpdf/"}) {
    const std::string candidate = folder + file;
    AProbe += candidate + "; ";
    std::error_code ec;
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
  }
  return {};
}

void* OsLoadModule(std::string_view ABaseName, std::string& AError) {
  struct TLoaded {
    void* Handle = nullptr;
    std::string Error;
  };
  // Held during dlopen too, so threads asking at the same time load a module once. Failures are
  // stored as well: a module installed later stays missing until the program restarts.
  static std::mutex lock;
  static std::map<std::string, TLoaded, std::less<>> loaded;
  std::lock_guard<std::mutex> guard(lock);
  auto it = loaded.find(ABaseName);
  if (it == loaded.end()) {
    TLoaded l;
    std::string probe;
    const std::string path = OsFindModuleFile(ABaseName, probe, OsExecutableDir());
    if (path.empty()) {
      l.Error = OsModuleFileName(ABaseName) + " fehlt: " + probe;
    } else if (!(l.Handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL))) {
      const char* why = dlerror();
      l.Error = path + ": " + (why ? why : "nicht ladbar");
    }
    it = loaded.emplace(std::string(ABaseName), std::move(l)).first;
  }
  AError = it->second.Error;
  return it->second.Handle;
}
