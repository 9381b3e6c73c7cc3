// The comment exchange reader from arbitrary bytes: the tree, entities and number lists.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pdf/forms/zefPdf.Comments.h"

using namespace zef::pdf::comments;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto root = PdfXfdfParse(text);
  if (TXNode* x = root->Child("xfdf"))
    if (TXNode* a = x->Child("annots"))
      for (const auto& e : a->Children) {
        (void)PdfXfdfNumbers(e->Attr("rect"));
        (void)PdfXfdfPoints(e->Attr("coords"));
        (void)PdfXfdfColor(e->Attr("color"));
      }
  (void)PdfXfdfDecodeEntities(text);
  return 0;
}
