// The slow path of the generated library stubs (scripts/gen/gen_lazy_stubs.py): the library
// opened at the first call of any of its functions, then the function's address in its slot,
// where the stub finds it from then on.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "app/lazy_library.h"

// Slot 0 holds the library, the others its functions; the names are one block, the soname first.
extern "C" void* ZefLazyStubResolve(void** ATable, const char* ANames, const uint32_t* AOffsets, uint32_t AIndex) {
  void* library = __atomic_load_n(&ATable[0], __ATOMIC_ACQUIRE);
  if (!library) {
    // Two threads may both open it: the loader counts, and both get the same handle.
    library = ZefLazyLibrary(ANames + AOffsets[0]);
    __atomic_store_n(&ATable[0], library, __ATOMIC_RELEASE);
  }
  void* f = ZefLazySymbol(library, ANames + AOffsets[0], ANames + AOffsets[AIndex]);
  __atomic_store_n(&ATable[AIndex], f, __ATOMIC_RELEASE);
  return f;
}
