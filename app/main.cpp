// zefPDF: the light commands of the command line run on the engine alone; any other start
// loads the window module (Qt, text recognition, the network, XML signatures), which runs
// the rest of the command line or the windowed program.
#include <dlfcn.h>

#include <cstdio>

#include "app/cli/zefPDFApp.Cli.h"
#include "app/selftest/zefPDFApp.SelfTest.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Modules.h"
#include "app/services/zefPDFApp.Settings.h"

namespace {

using TWindowMain = int (*)(int, char**);

int RunWindowModule(int argc, char** argv) {
  std::string probe;
  const std::string path = ZpFindLibraryFile("zefPDFWindow", probe, ZpExecutableDir());
  if (path.empty()) {
    std::fprintf(stderr, "%s\n", ZpTrFmt("%s fehlt.", {ZpLibraryFileName("zefPDFWindow")}).c_str());
    std::fprintf(stderr, "%s\n", probe.c_str());
    return 1;
  }
  // Bound lazily, as the program's own libraries were when it linked them all.
  void* module = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
  auto entry = module ? reinterpret_cast<TWindowMain>(dlsym(module, "zefpdf_window_main")) : nullptr;
  if (!entry) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), dlerror());
    return 1;
  }
  return entry(argc, argv);
}

}  // namespace

int main(int argc, char** argv) {
  ZpCliSetArgs(argc, argv);
  ZpSetProgramArgs(argc, argv);
  // "--mapping=" without "--selftest" writes the self-test's mapping before anything else.
  const int32_t mapping = ZpSelfTestMappingDryRun(ZpProgramArgs());
  if (mapping >= 0) return mapping;
  if (ZpRunCliLight()) return ZpCliExitCode();
  return RunWindowModule(argc, argv);
}
