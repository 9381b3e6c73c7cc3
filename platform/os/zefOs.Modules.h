// Our own shared modules (libzefPDF*.so), found beside the program or in ../lib/zefpdf, and
// loaded when first needed, so that a start maps only the libraries its work uses.
#pragma once

#include <string>
#include <string_view>

// "libNAME.so".
std::string OsModuleFileName(std::string_view ABaseName);
// The program's folder with a trailing "/".
std::string OsExecutableDir();
// The module's path in AExeDir or AExeDir/../lib/zefpdf/, "" when it is in neither; AProbe
// gets every path tried ("path; ").
std::string OsFindModuleFile(std::string_view ABaseName, std::string& AProbe, const std::string& AExeDir);
// The module loaded from beside the program (once; later calls give the same handle), or
// nullptr with AError naming what is missing: "libNAME.so fehlt: <paths tried>".
void* OsLoadModule(std::string_view ABaseName, std::string& AError);
