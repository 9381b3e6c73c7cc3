// The flow of a table cell's content: its image, text and nested HTML as measured blocks.
#pragma once

#include <cstdint>

// What one block of a cell's content is; the intrinsic width fragments use the same kinds.
enum THtmlCellFragmentKind : uint8_t { mcfText = 0, mcfImage = 1, mcfNestedHtml = 2 };
