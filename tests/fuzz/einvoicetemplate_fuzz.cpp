// A supplier template's JSON form from arbitrary bytes, then matching, saving again and the
// form for sharing. Only the loader's errors may leave it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "einvoice/recognize/zefEInvoice.Template.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  TeiTemplate T;
  try {
    T.LoadFromString(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const Exception&) {
    // A partly loaded template is still matched and saved below.
  }
  TeiDocumentLayout L;
  L.AddPage(595, 842);
  L.AddPage(0, 0);
  TeiTextItem items[] = {{0, "Rechnungsnummer: RE-1 DE123456789", TeiRect::Create(50, 700, 300, 710), 702, 10, false},
                         {1, "Seite 2 von 2", TeiRect::Create(50, 40, 120, 50), 42, 10, false}};
  L.Build(items);
  (void)T.Match(L);
  (void)T.SaveToString();
  (void)EiTemplateShareJson(&T);
  return 0;
}
