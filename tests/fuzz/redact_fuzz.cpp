// Page content rewritten by redaction and by text to paths: the input is the content of a
// page that has a font, an image and a form drawing itself; both rewrites must end, stay
// bounded and leave a document that saves.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Errors.h"
#include "pdf/prepress/zefPdf.TextToPaths.h"
#include "pdf/tools/zefPdf.Redact.h"

namespace {

// /Length counts the data alone, not the line break before endstream, so empty data gives /Length
// 0. The dictionary part may be empty too.
std::string Stream(const std::string& dict, const std::string& data) {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// An object's number is its index in the list plus 1, and references such as "5 0 R" are written
// by hand: the fuzz input must stay fifth and the form seventh, or the page and the form's own /X
// point elsewhere.
TBytes PageWith(const uint8_t* data, size_t size) {
  const std::vector<std::string> objs = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Resources << /Font << /F1 4 0 R >> /XObject << /Im 6 "
      "0 R /X 7 0 R >> >> /Contents 5 0 R >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      Stream("", std::string(reinterpret_cast<const char*>(data), size)),
      Stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8", "abcd"),
      Stream("/Type /XObject /Subtype /Form /BBox [0 0 600 800] /Resources << /Font << /F1 4 0 R >> /XObject << /X "
             "7 0 R >> >>",
             "BT /F1 9 Tf 100 100 Td (x) Tj ET /X Do"),
  };
  std::string out = "%PDF-1.7\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objs.size(); ++i) {
    // Taken before the object is appended, so it points at the "1 0 obj" text itself; the first
    // offset is 9, the length of the header line.
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
  }
  const size_t xref = out.size();
  // One entry more than there are objects, for the free entry 0: seven objects give "0 8", and the
  // trailer's /Size has to agree.
  out += "xref\n0 " + std::to_string(objs.size() + 1) + "\n0000000000 65535 f \n";
  char line[32];
  for (size_t o : offsets) {
    // A cross-reference entry is exactly 20 bytes, which the space before the line break
    // completes; with the terminating zero it fits the 32-byte buffer.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objs.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return TBytes(out.begin(), out.end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  const TBytes file = PageWith(data, size);
  try {
    auto doc = TpdfDocument::LoadFromBytes(file);
    TpdfRedactOptions o;
    o.DrawBoxes = false;
    // The form's text starts at 100 100, inside the first rectangle, so content that draws /X
    // unscaled puts text from a nested form under redaction.
    PdfRedact(doc.get(), 0, {TpdfRect::Create(50, 50, 300, 300), TpdfRect::Create(0, 400, 600, 420)}, o);
    doc->SaveToBytes();
    // Loaded afresh from the same bytes, because the first document has already been redacted and
    // text to paths should see the original content.
    auto again = TpdfDocument::LoadFromBytes(file);
    PdfTextToPaths(again.get(), {});
    again->SaveToBytes();
  } catch (const EpdfError&) {
  }
  return 0;
}
