// HTML through the whole layout entry (walk, routes, cells, body insets, table grid) at two
// widths, with and without an extra style. Nothing may crash or hang; every row block keeps its
// cells within the grid limit and its parallel cell lists.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

void CheckBlocks(const std::vector<THtmlLayoutBlock>& ABlocks) {
  for (const THtmlLayoutBlock& b : ABlocks) {
    Check(b.Cells.size() == b.CellItems.size());
    if (b.Kind != mlbTableRow) continue;
    Check(b.Table->TableColumnCount >= 1 && b.Table->TableColumnCount <= kHtmlLayoutMaxColumns);
    for (const THtmlLayoutCell& c : b.CellItems) {
      Check(c.ColumnIndex >= 0 && c.ColumnIndex < kHtmlLayoutMaxColumns);
      Check(c.ColSpan >= 1 && c.ColSpan <= kHtmlLayoutMaxColumns);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  const std::u16string html = Utf8ToUtf16(std::string(reinterpret_cast<const char*>(data), size));
  try {
    CheckBlocks(BuildHtmlLayout(html, u"", 600, 0));
    CheckBlocks(BuildHtmlLayout(html, u"<style>td{padding:4px}</style>", 320, 480));
  } catch (const std::exception&) {
    // A parse failure is an answer; a crash is not.
  }
  return 0;
}
