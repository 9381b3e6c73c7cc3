// Document structures from arbitrary bytes: outline, destinations, name and number trees and
// optional content, read, rewritten and switched.
#include <cstddef>
#include <cstdint>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.NameTree.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/render/zefPdf.Render.h"
#include "pdf/write/zefPdf.Layers.h"
#include "pdf/write/zefPdf.Outline.h"

// One try block holds the load and every step after it, so an EpdfError at any point ends this
// input quietly and the remaining steps are skipped. Any other exception escapes and stops the
// run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  try {
    auto doc = TpdfDocument::LoadFromBytes(TBytes(data, data + size), "");
    TpdfDict* cat = doc->Catalog();
    TpdfDict* names = doc->DictDict(cat, "Names");
    (void)PdfReadNameTree(doc.get(), doc->DictDict(names, "EmbeddedFiles"));
    (void)PdfLookupName(doc.get(), doc->DictDict(names, "Dests"), PdfBytes("a"));
    (void)PdfReadNumberTree(doc.get(), doc->DictDict(doc->DictDict(cat, "StructTreeRoot"), "ParentTree"));
    (void)PdfReadNumberTree(doc.get(), doc->DictDict(cat, "PageLabels"));
    auto outline = PdfReadOutline(doc.get());
    // With a catalog present, the outline just read is written back into the same document and
    // read again, so the second read meets the writer's own output.
    if (cat) {
      PdfWriteOutline(doc.get(), outline.get());
      (void)PdfReadOutline(doc.get());
    }
    auto layers = PdfReadLayers(doc.get());
    // Only the first layer that is not a label is flipped: for a label, a visible and a hidden
    // layer, the second is switched off and the third stays as it was. The hidden layers are asked
    // for after the switch.
    for (const TpdfLayer& l : layers) {
      if (l.IsLabel) continue;
      PdfSetLayerVisible(doc.get(), l.Num, !l.DefaultVisible);
      break;
    }
    (void)PdfDefaultHiddenLayers(doc.get());
  } catch (const EpdfError&) {
  }
  return 0;
}
