// Report engine: the two facts a report needs of a font file before embedding it: the
// family name and the embedding permission (OS/2 fsType), from TrueType and OpenType
// files and the first font of a collection.
#pragma once

#include <cstdint>
#include <span>
#include <string>

struct TzrFontInfo {
  std::string Family;  // UTF-8
  uint16_t FsType = 0;
  bool HasOS2 = false;
};

// True for a readable font with a family name; AInfo holds what was read, also on false.
// Never raises for malformed data.
bool ZrReadFontInfo(std::span<const uint8_t> AData, TzrFontInfo& AInfo);
// True when the flags allow embedding; otherwise false with the German refusal.
bool ZrCheckFontEmbedding(const TzrFontInfo& AInfo, std::string& AMessage);
