// The PDF engine's global progress hook: long engine work reports (done, total)
// without knowing about any user interface.
#pragma once

#include <cstdint>
#include <functional>

using TpdfProgressProc = std::function<void(int32_t ADone, int32_t ATotal)>;

// The one installed hook, empty when none; only the busy dialog sets and restores it.
extern TpdfProgressProc PdfProgressHook;

// Calls the hook when one is installed; whatever the hook raises passes through.
void PdfProgress(int32_t ADone, int32_t ATotal);
