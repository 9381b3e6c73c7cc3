// Files dropped onto a form from the desktop: Qt's file URLs as local paths.
#pragma once

#include <functional>
#include <string>
#include <vector>

class TCommonCustomForm;

using TFmxDropAccept = std::function<bool(const std::vector<std::string>& AFiles)>;
using TFmxDropFiles = std::function<void(const std::vector<std::string>& AFiles)>;

// The form accepts a drag that carries local files when AAccept says so (copy), and hands the
// files of a drop to ADrop. Drags without files are left to the framework.
void FmxInstallFileDrop(TCommonCustomForm* AForm, TFmxDropAccept AAccept, TFmxDropFiles ADrop);
