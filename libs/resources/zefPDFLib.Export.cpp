/*
 * Serves named blobs linked into the library through plain C functions. Size and read requests
 * scan the embedded table through Find, while count and name requests use a list parsed once from
 * a table entry that is itself a text index. Callers ask for a length first, then pass a buffer of
 * that size. The exported functions that do any work catch exceptions and return their failure
 * value instead.
 */
#include "libs/resources/zefPDFLib.Export.h"

#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"

#ifndef ZPLIB_KIND
#error "ZPLIB_KIND names the library's kind"
#endif

// The embedded resources, from the generated assembler file: names in lower case.
extern "C" {
// Must match the records the assembler file emits, in field order and width; Name has to end in
// NUL because Find compares it as a C string.
struct TzplibEntry {
  const char* Name;
  const uint8_t* Data;
  int64_t Size;
};
extern const TzplibEntry zplib_table[];
extern const int64_t zplib_table_count;
}

namespace {

// Long enough for every real name; longer input cannot match and is not read further.
constexpr size_t kMaxNameUnits = 4096;

const std::u16string& Kind() {
  static const std::u16string kind = Utf8ToUtf16(ZPLIB_KIND);
  return kind;
}

std::vector<std::u16string>* GNames = nullptr;
bool GNamesLoaded = false;

// Only the request is folded, so a table name containing capitals would never match. Null,
// non-ASCII or overlong names give null, like unknown ones.
const TzplibEntry* Find(const char16_t* name) {
  if (!name) return nullptr;
  std::string folded;
  for (size_t i = 0; name[i] != 0; ++i) {
    if (i >= kMaxNameUnits || name[i] > 0x7F) return nullptr;
    char c = static_cast<char>(name[i]);
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    folded += c;
  }
  for (int64_t i = 0; i < zplib_table_count; ++i) {
    if (folded == zplib_table[i].Name) return &zplib_table[i];
  }
  return nullptr;
}

const std::vector<std::u16string>& Names() {
  if (!GNamesLoaded) {
    GNamesLoaded = true;
    GNames = new std::vector<std::u16string>();
    // Without an index entry the list stays empty and the count is 0.
    if (const TzplibEntry* index = Find(u"ZPLIB_INDEX")) {
      const std::string text(reinterpret_cast<const char*>(index->Data), static_cast<size_t>(index->Size));
      size_t start = 0;
      // "a\r\nb" splits into "a", "" and "b"; the empty piece between CR and LF is dropped below.
      // At the end of the text, start becomes size + 1 and ends the loop.
      while (start <= text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        const std::string line = Trim(std::string_view(text).substr(start, end - start));
        if (!line.empty()) GNames->push_back(Utf8ToUtf16(line));
        start = end + 1;
      }
    }
  }
  return *GNames;
}

// "languages" with capacity 5 stores "lang" plus NUL and returns 10; a null buffer only asks for
// the length.
int32_t CopyText(const std::u16string& text, char16_t* buffer, int32_t capacity) {
  const auto len = static_cast<int32_t>(text.size());
  if (buffer && capacity > 0) {
    const int32_t n = len < capacity - 1 ? len : capacity - 1;
    std::memcpy(buffer, text.data(), static_cast<size_t>(n) * sizeof(char16_t));
    buffer[n] = 0;
  }
  return len + 1;
}

// The library's lifetime: the names list goes with it.
struct TUnload {
  ~TUnload() {
    delete GNames;
    GNames = nullptr;
  }
} GUnload;

}  // namespace

extern "C" {

int32_t zplib_abi() { return 1; }

int32_t zplib_kind(char16_t* ABuffer, int32_t ACapacity) {
  try {
    return CopyText(Kind(), ABuffer, ACapacity);
  } catch (...) {
    return 0;
  }
}

int32_t zplib_count() {
  try {
    return static_cast<int32_t>(Names().size());
  } catch (...) {
    return 0;
  }
}

int32_t zplib_name(int32_t AIndex, char16_t* ABuffer, int32_t ACapacity) {
  try {
    const auto& names = Names();
    // 0 is unambiguous, since even an empty text makes CopyText return 1.
    if (AIndex < 0 || static_cast<size_t>(AIndex) >= names.size()) return 0;
    return CopyText(names[static_cast<size_t>(AIndex)], ABuffer, ACapacity);
  } catch (...) {
    return 0;
  }
}

int64_t zplib_size(const char16_t* AName) {
  try {
    const TzplibEntry* e = Find(AName);
    return e ? e->Size : -1;
  } catch (...) {
    return -1;
  }
}

int64_t zplib_read(const char16_t* AName, uint8_t* ABuffer, int64_t ACapacity) {
  try {
    const TzplibEntry* e = Find(AName);
    if (!e) return -1;
    // A null or short buffer stays untouched, yet the full size is returned, so the caller must
    // compare it with its capacity.
    if (ABuffer && e->Size > 0 && ACapacity >= e->Size) std::memcpy(ABuffer, e->Data, static_cast<size_t>(e->Size));
    return e->Size;
  } catch (...) {
    return -1;
  }
}

}  // extern "C"
