// The invoice draft's JSON form from arbitrary bytes, then everything that reads the draft:
// totals, the issue list, the conversion and saving again. Only the loader's errors and the
// decimal overflow may leave it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/recognize/zefEInvoice.Extract.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  TeiExtractedInvoice X;
  try {
    X.LoadFromString(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const Exception&) {
    // A partly loaded draft is still a draft: the readers below must cope with it.
  }
  (void)X.SaveToString();
  try {
    (void)X.ComputedPayable();
    for (TeiTarget t : {etXRechnungUbl, etXRechnungCii, etZugferd}) {
      (void)X.Issues(t);
      (void)X.ToInvoice(t);
    }
  } catch (const EeiDecimalError&) {
  }
  return 0;
}
