// The writers' round trip: a document read from arbitrary bytes is written as the writing
// commands write it (a rewrite after the page-tree rebuild, optimisation, linearisation, PDF/A)
// and read again. What a writer hands back must read with the pages it was given and a page
// tree without faults; anything else stops the run.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/pdfa/zefPdf.PdfAConvert.h"
#include "pdf/tools/zefPdf.Linearize.h"
#include "pdf/tools/zefPdf.Optimize.h"

namespace {

std::unique_ptr<TpdfDocument> Read(const TBytes& ABytes) {
  try {
    return TpdfDocument::LoadFromBytes(ABytes, "");
  } catch (const EpdfError&) {
    return nullptr;
  }
}

// The written bytes must load, list APages pages and hold a sound tree.
void ExpectSound(const TBytes& AWritten, int32_t APages) {
  std::unique_ptr<TpdfDocument> back = Read(AWritten);
  if (!back || back->PageCount() != APages || !back->PageTreeFaults().empty()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 17)) return 0;
  const TBytes input(data, data + size);
  std::unique_ptr<TpdfDocument> doc = Read(input);
  if (!doc) return 0;
  int32_t pages = 0;
  try {
    pages = doc->PageCount();
    doc->RebuildPageTree();
    if (doc->PageCount() != pages || !doc->PageTreeFaults().empty()) __builtin_trap();
    ExpectSound(doc->SaveToBytes(), pages);
  } catch (const EpdfError&) {
    return 0;
  }
  // Each writer on a fresh copy, as the commands read their input afresh.
  if (auto copy = Read(input)) {
    try {
      TpdfOptimizeReport report;
      ExpectSound(PdfOptimize(copy.get(), TpdfOptimizeOptions::Default(), report), pages);
    } catch (const std::exception&) {
    }
  }
  if (auto copy = Read(input)) {
    try {
      // Refusals (no pages, encryption) raise; what comes back must be sound.
      ExpectSound(PdfLinearize(copy.get()), pages);
    } catch (const std::exception&) {
    }
  }
  if (auto copy = Read(input); copy && size <= (1 << 16)) {
    try {
      PdfConvertA(copy.get(), TpdfAFlavour::Make(2, u'B'));
      ExpectSound(copy->SaveToBytes(), pages);
    } catch (const std::exception&) {
    }
  }
  return 0;
}
