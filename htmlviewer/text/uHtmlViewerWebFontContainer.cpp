/*
 * Fails every decode without reading the data.
 */
#include "htmlviewer/text/uHtmlViewerWebFontContainer.h"

bool TryDecodeWebFontContainer(std::span<const uint8_t> AData, std::vector<uint8_t>& ADecoded) {
  (void)AData;
  // A reused buffer keeps no earlier bytes.
  ADecoded.clear();
  return false;
}
