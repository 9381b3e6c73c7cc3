// The scanner interface: the first local SANE device, when the SANE library is installed.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/zefRtl.SysUtils.h"

enum TzpScanMode : uint8_t { smColor = 0, smGray, smLineart };

// True when the SANE library can be loaded; whether a scanner is attached shows when scanning.
bool ZpScanAvailable();
bool ZpScanHasSystemDialog();
// False with the reason in AError and no image.
// AImage is a PNG at ADpi.
bool ZpScan(TzpScanMode AMode, int32_t ADpi, TBytes& AImage, std::string& AError);

// One frame as the scanner described it: one or three channels of 1, 8 or 16 bits.
struct TzpScanFrame {
  int32_t PixelsPerLine = 0, BytesPerLine = 0, Lines = 0, Channels = 1, Depth = 8;
};
// The frame's bytes as RGBA; false for a description the bytes do not fill or an image beyond
// the bound, without reading past the data.
bool ZpScanToRgba(const TzpScanFrame& AFrame, const TBytes& AData, TBytes& ARgba);
