// The C interface of the resource libraries (libzefPDFLanguages, libzefPDFResources). Strings
// are NUL-terminated UTF-16; buffers belong to the caller; nothing raises across the border.
#pragma once

#include <cstdint>

#define ZPLIB_EXPORT __attribute__((visibility("default")))

extern "C" {
// The interface version, 1.
ZPLIB_EXPORT int32_t zplib_abi();
// The kind ("languages" or "resources"); returns its length + 1 and copies what fits.
ZPLIB_EXPORT int32_t zplib_kind(char16_t* ABuffer, int32_t ACapacity);
// The number of names in the library's index.
ZPLIB_EXPORT int32_t zplib_count();
// The index-th name: its length + 1 (0 for an index out of range), copied as far as it fits.
ZPLIB_EXPORT int32_t zplib_name(int32_t AIndex, char16_t* ABuffer, int32_t ACapacity);
// The size in bytes of the named resource (names ignore the case of A-Z); -1 when there is none.
ZPLIB_EXPORT int64_t zplib_size(const char16_t* AName);
// The size of the named resource, or -1; the bytes are copied only when all of them fit.
ZPLIB_EXPORT int64_t zplib_read(const char16_t* AName, uint8_t* ABuffer, int64_t ACapacity);
}
