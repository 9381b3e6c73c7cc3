// Documents from arbitrary bytes: metadata and embedded files read, changed and written.
#include <cstddef>
#include <cstdint>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/write/zefPdf.Attachments.h"
#include "pdf/write/zefPdf.Metadata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  try {
    auto doc = TpdfDocument::LoadFromBytes(TBytes(data, data + size), "");
    TpdfMetadata m;
    try {
      m.Load(doc.get());
    } catch (const EArgumentOutOfRangeException&) {
      // a character reference in the packet to a surrogate or beyond U+10FFFF
    }
    auto list = PdfListAttachments(doc.get());
    TBytes bytes;
    for (size_t i = 0; i < list.size() && i < 50; ++i) {
      (void)PdfExtractAttachment(doc.get(), list[i].FileName, bytes);
      (void)PdfSafeAttachmentFileName(list[i].FileName);
    }
    if (!list.empty()) (void)PdfRemoveAttachment(doc.get(), list.front().Key);
    PdfAddAttachment(doc.get(), "neu.xml", TBytes{'<', 'a', '/', '>'}, "text/xml", "", afrData, true);
    m.Title = "Titel";
    m.Save(doc.get(), true);
    (void)doc->SaveToBytes();
  } catch (const EpdfError&) {
  }
  return 0;
}
