// A document loaded from arbitrary bytes, changed, saved incrementally and rewritten
// (with object streams and new encryption), and the results loaded again.
#include <cstddef>
#include <cstdint>

#include "pdf/core/zefPdf.Document.h"

namespace {
void Reload(const TBytes& bytes, const std::string& password) {
  try {
    auto again = TpdfDocument::LoadFromBytes(bytes, password);
    (void)again->PageCount();
  } catch (const EpdfError&) {
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 18)) return 0;
  std::unique_ptr<TpdfDocument> doc;
  try {
    doc = TpdfDocument::LoadFromBytes(TBytes(data, data + size), "");
  } catch (const EpdfError&) {
    return 0;
  }
  try {
    (void)doc->PageCount();
    if (TpdfDict* info = doc->InfoDict(true)) info->PutText("Title", "Fuzz");
    Reload(doc->SaveToBytes(TpdfSaveOptions::Incremental()), "");
    TpdfSaveOptions opt;
    opt.ObjectStreams = true;
    Reload(doc->SaveToBytes(opt), "");
    // New AES-256 keys cost a few thousand AES blocks each: one input in eight pays.
    if (size % 8 == 0) {
      doc->SetEncryption("u", "o", {});
      Reload(doc->SaveToBytes(), "u");
    }
  } catch (const EpdfError&) {
  }
  return 0;
}
