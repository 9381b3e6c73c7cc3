// The writer on arbitrary documents: what loads is saved, and the saved file must load again
// without repair, with the same pages and the same text (the decoding limits kept low).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/text/zefPdf.Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 18)) return 0;
  std::unique_ptr<TpdfDocument> doc;
  std::string text;
  int32_t pages = 0;
  try {
    doc = TpdfDocument::LoadFromBytes(TBytes(data, data + size), "");
    pages = doc->PageCount();
    if (pages > 50) return 0;
    text = PdfDocumentText(doc.get());
  } catch (const EpdfError&) {
    return 0;
  }
  TBytes saved;
  try {
    saved = doc->SaveToBytes();
  } catch (const EpdfError&) {
    return 0;  // refusing to write is an answer; writing damage is not
  }
  try {
    auto again = TpdfDocument::LoadFromBytes(saved, "");
    if (again->Repaired() || again->PageCount() != pages || PdfDocumentText(again.get()) != text) std::abort();
  } catch (const EpdfError&) {
    std::abort();
  }
  return 0;
}
