// The window's questions and messages over the dialog service.
#include <cstdio>

#include "app/zefPDFApp.Main.h"

namespace zef::app::detail {

void MainShowError(const std::string& AText) { std::fprintf(stderr, "%s\n", AText.c_str()); }

bool MainOpenFiles(std::string&) { return false; }

bool MainAskPassword(const std::string&, std::string&) { return false; }

int MainConfirmCancel(const std::string&) { return 2; }

bool MainSaveFile(const std::string&, std::string&) { return false; }

}  // namespace zef::app::detail
