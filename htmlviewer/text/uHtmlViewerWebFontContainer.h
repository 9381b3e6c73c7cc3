// Compressed web-font containers (WOFF, WOFF2): recognised by the registration and refused.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

// No container is decoded: always empties ADecoded and returns false. A decoder can take its
// place without changing the registration.
bool TryDecodeWebFontContainer(std::span<const uint8_t> AData, std::vector<uint8_t>& ADecoded);
