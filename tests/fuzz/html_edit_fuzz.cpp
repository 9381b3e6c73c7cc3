// The editing operations over a parsed document: the input is the HTML (UTF-8) up to the first
// zero byte, then eight bytes per editing step (range replacements between any positions,
// anchors, tabs, character and paragraph formatting, paragraph and line breaks, deletion steps,
// structural tabs, plain-text pastes, list commands; tables, images, links, copy and paste). After
// every step the document must hold its invariants and every caret an operation reports must be a
// position of the document.
#include <cstddef>
#include <cstdint>
#include <string>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "tests/htmlviewer/HtmlEditStructureTestSupport.h"
#include "tests/htmlviewer/HtmlEditTestSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 14)) return 0;
  size_t end = 0;
  while (end < size && data[end] != 0) ++end;
  auto doc = ParseHtmlDocument(Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data), end)));
  using namespace zef::test::html::edit;
  for (size_t at = end + 1, steps = 0; at + 8 <= size && steps < 64; at += 8, ++steps) {
    uint64_t seed = 0;
    for (size_t i = 0; i < 8; ++i) seed = seed << 8 | data[at + i];
    TRandom rnd(seed);
    const auto grids = TablesWithGrid(*doc);
    const std::string what = rnd.Pick(3) == 0 ? RandomStructureEdit(*doc, rnd) : RandomEdit(*doc, rnd);
    if (what.find("CARET:") != std::string::npos || what.find("FAULT:") != std::string::npos) __builtin_trap();
    if (!CheckInvariants(*doc, grids).empty()) __builtin_trap();
  }
  return 0;
}
