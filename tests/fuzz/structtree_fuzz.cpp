// A document's structure tree loaded from arbitrary bytes, its pages' marked content
// analysed, texts and hits asked for, then saved and the document written.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/write/zefPdf.StructTree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 18)) return 0;
  std::unique_ptr<TpdfDocument> doc;
  try {
    doc = TpdfDocument::LoadFromBytes(TBytes(data, data + size), "");
  } catch (const EpdfError&) {
    return 0;
  }
  try {
    TpdfStructTree tree(doc.get());
    const int32_t pages = std::min(doc->PageCount(), 4);
    for (int32_t i = 0; i < pages; ++i) {
      (void)tree.ContentKeys(i);
      (void)tree.NextMcid(i, 0);
      (void)tree.ElementAt(i, TpdfPoint{100, 100});
    }
    (void)tree.ElementText(tree.Root(), 200);
    for (TpdfStructElement* e : tree.AllElements()) (void)e->StandardType();
    tree.Save();
    (void)doc->SaveToBytes();
  } catch (const EpdfError&) {
  }
  return 0;
}
