// The two resource libraries, found beside the program (then in ../lib/zefpdf/), loaded once
// and read by resource name. A missing or unusable library reads as empty.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/zefRtl.SysUtils.h"

enum TzpLibraryKind : uint8_t { zlkLanguages, zlkResources };

// True with the bytes when the resource exists (also when it is empty); false and empty else.
bool ZpLibraryRead(TzpLibraryKind AKind, std::string_view AName, TBytes& ABytes);
// The resource names in the library's index order; empty without the library.
std::vector<std::string> ZpLibraryNames(TzpLibraryKind AKind);
// A resource of the resources library as UTF-8 text (a BOM stays); empty when unreadable.
std::string ZpResourceText(std::string_view AName);
// The loaded library's path; empty when it is not loaded.
std::string ZpLibraryFile(TzpLibraryKind AKind);
// Every path tried, each followed by "; ", then "nicht ladbar" or "ABI falsch" on failure.
std::string ZpLibraryProbe(TzpLibraryKind AKind);

// "lib" + base name + ".so".
std::string ZpLibraryFileName(std::string_view ABaseName);
// The running program's folder, ending with "/".
std::string ZpExecutableDir();
// Beside the program, then "../lib/zefpdf/" from there: the first existing file, every
// candidate appended to the probe text; empty when none exists.
std::string ZpFindLibraryFile(std::string_view ABaseName, std::string& AProbe, const std::string& AExeDir);

namespace zef::app::detail {
// Tests: look in this folder instead of the program's and forget earlier attempts.
void ResetLibrariesForTests(const std::string& AExeDir);
}  // namespace zef::app::detail
