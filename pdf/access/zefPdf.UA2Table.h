// The containment rules of the PDF/UA-2 validator as row strings whose fields are separated
// by "|": pair rows (parent, child, rule id), content rows (parent, rule id) and root rows
// (type, rule id). Generated at build time from zefPdf.UA2Table.txt by scripts/gen/ua2_table.py.
#pragma once

#include <array>
#include <string_view>

// Every standard type a parent may not contain, ascending by parent and then child.
extern const std::array<std::string_view, 1483> kUA2MayNotContain;
// Children a parent may not contain unless it is grouping.
extern const std::array<std::string_view, 51> kUA2NotGrouping;
// Children a parent may contain at most once.
extern const std::array<std::string_view, 32> kUA2AtMostOne;
// Children a grouping parent may contain at most once.
extern const std::array<std::string_view, 4> kUA2AtMostOneGrouping;
// Parents that may not hold marked content directly.
extern const std::array<std::string_view, 14> kUA2NoContent;
// Types not allowed directly under the structure tree root; the Document row comes last.
extern const std::array<std::string_view, 52> kUA2NotUnderRoot;
