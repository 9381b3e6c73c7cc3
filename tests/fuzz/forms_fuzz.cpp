// Forms from arbitrary bytes: fields read, every kind filled, the form flattened and saved.
#include <cstddef>
#include <cstdint>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/forms/zefPdf.Forms.h"

// An EpdfError from loading, flattening or saving ends the input as a normal result, while another
// kind of exception or a crash still reaches the fuzzer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  try {
    auto doc = TpdfDocument::LoadFromBytes(TBytes(data, data + size), "");
    const std::vector<TpdfField> fields = PdfReadFields(doc.get());
    (void)PdfHasFormFields(doc.get());
    TpdfFormFiller filler(doc.get(), nullptr);
    int32_t filled = 0;
    for (const TpdfField& f : fields) {
      if (++filled > 16) break;  // each set operation reads the whole tree again
      // The inner try keeps one refused field from ending the run: the next field is still filled,
      // and Flatten and Finish still work on what was set before.
      try {
        switch (f.FieldType) {
          case ftText: filler.SetText(f.FullName, "Wert 123"); break;
          case ftCheckBox: filler.SetChecked(f.FullName, true); break;
          case ftRadio:
            // A radio field can come without widgets, and then there is no on-state to choose.
            if (!f.Widgets.empty()) filler.SetRadio(f.FullName, f.Widgets[0].OnState);
            break;
          case ftCombo:
          case ftList: filler.SetChoice(f.FullName, f.ExportValues.empty() ? "x" : f.ExportValues.back()); break;
          default: filler.SetTextDisplay(f.FullName, "1", "eins"); break;
        }
      } catch (const EpdfError&) {
      }
    }
    // Flattening follows the filling, so the saved bytes carry the values set above.
    filler.Flatten();
    filler.Finish();
    (void)doc->SaveToBytes();
  } catch (const EpdfError&) {
  }
  return 0;
}
