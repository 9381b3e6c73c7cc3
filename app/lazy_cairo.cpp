// The program's cairo is loaded at its first call: the forwarders generated from cairo.h
// (scripts/gen/gen_lazy_cairo.py) ask here for the library's functions. A start that draws
// nothing (the help, the text of a page) never maps cairo, pixman and the X11 libraries.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

void* ZefLazyCairoSymbol(const char* AName) {
  static void* const library = [] {
    void* h = dlopen("libcairo.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!h) {
      std::fprintf(stderr, "%s\n", dlerror());
      std::abort();
    }
    return h;
  }();
  void* symbol = dlsym(library, AName);
  if (!symbol) {
    std::fprintf(stderr, "libcairo.so.2: %s\n", dlerror());
    std::abort();
  }
  return symbol;
}
