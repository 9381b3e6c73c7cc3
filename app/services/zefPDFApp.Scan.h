// The scanner interface; no scanner is reachable on this platform.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/zefRtl.SysUtils.h"

enum TzpScanMode : uint8_t { smColor = 0, smGray, smLineart };

bool ZpScanAvailable();
bool ZpScanHasSystemDialog();
// False with the reason in AError and no image.
bool ZpScan(TzpScanMode AMode, int32_t ADpi, TBytes& AImage, std::string& AError);
