// The program's cairo is loaded at its first call: the forwarders generated from cairo.h
// (scripts/gen/gen_lazy_cairo.py) ask here for the library's functions. A start that draws
// nothing (the help, the text of a page) never maps cairo, pixman and the X11 libraries.
#include "app/lazy_library.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

void* ZefLazyLibrary(const char* ASoName) {
  void* h = dlopen(ASoName, RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    std::fprintf(stderr, "%s\n", dlerror());
    std::abort();
  }
  return h;
}

void* ZefLazySymbol(void* ALibrary, const char* ASoName, const char* AName) {
  void* symbol = dlsym(ALibrary, AName);
  if (!symbol) {
    std::fprintf(stderr, "%s: %s\n", ASoName, dlerror());
    std::abort();
  }
  return symbol;
}

void* ZefLazyCairoSymbol(const char* AName) {
  static void* const library = ZefLazyLibrary("libcairo.so.2");
  return ZefLazySymbol(library, "libcairo.so.2", AName);
}
