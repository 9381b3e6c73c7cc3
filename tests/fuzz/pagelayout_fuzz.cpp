// Page layout analysis of hostile page content: a one-page document around the bytes, with a
// font, an image, a form and marked-content properties to reach every branch of the capture.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "pdf/access/zefPdf.AutoTag.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Errors.h"

namespace {

std::string MakePdf(const std::string& content) {
  // The position in this list fixes the object number: index 0 is object 1, index 4 is the content
  // stream that the page names as 5 0 R. Reordering or inserting entries breaks those references.
  // The form's Length of 24 is the exact byte count of its text and has to follow any edit.
  const std::vector<std::string> objs = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Resources << /Font << /F1 4 0 R >> "
      "/XObject << /Im1 6 0 R /Fm1 7 0 R >> /Properties << /MC0 << /MCID 0 >> >> >> /Contents 5 0 R >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
      "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Length 1 >>\nstream\n\x80\nendstream",
      "<< /Type /XObject /Subtype /Form /BBox [0 0 50 50] /Resources << /Font << /F1 4 0 R >> >> /Length 24 >>\nstream\nBT /F1 9 Tf (Form) Tj ET\nendstream"};
  std::string out = "%PDF-1.7\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objs.size(); ++i) {
    // The offset is taken before the object is appended, so it points at the object's number. The
    // header line has 9 bytes, which puts object 1 at offset 9.
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
  }
  const size_t xref = out.size();
  // Entry 0 is the head of the free list, so seven objects give a table of eight entries, the same
  // count as Size in the trailer.
  out += "xref\n0 " + std::to_string(objs.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t o : offsets) {
    // Cross-reference entries have a fixed length of 20 bytes: offset 9 becomes 0000000009, and
    // the space before the line feed belongs to the entry. The padding relies on offsets of at
    // most 10 digits, which the input limit of 256 KiB ensures.
    std::string n = std::to_string(o);
    out += std::string(10 - n.size(), '0') + n + " 00000 n \n";
  }
  out += "trailer\n<< /Size " + std::to_string(objs.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 18)) return 0;
  const std::string pdf = MakePdf(std::string(reinterpret_cast<const char*>(data), size));
  try {
    auto doc = TpdfDocument::LoadFromBytes(TBytes(pdf.begin(), pdf.end()), "");
    auto layout = PdfAnalyzePage(doc.get(), 0);
    for (const auto& op : layout->Ops)
      if (op.OpStart > op.OpEnd || op.OpEnd > static_cast<int32_t>(layout->Data.size())) std::abort();
    // Each block must name at least one operation, by valid indexes in ascending order; equal
    // neighbours pass.
    for (const auto& b : layout->Blocks) {
      if (b.Ops.empty() || b.Kind == lkTable) std::abort();
      for (size_t i = 0; i < b.Ops.size(); ++i)
        if (b.Ops[i] < 0 || static_cast<size_t>(b.Ops[i]) >= layout->Ops.size() || (i > 0 && b.Ops[i] < b.Ops[i - 1]))
          std::abort();
      // The centre of a block may hit another block or none (-1), so only the range of the answer
      // is checked.
      const int32_t hit = layout->BlockAt({(b.Box.Left + b.Box.Right) / 2, (b.Box.Bottom + b.Box.Top) / 2});
      if (hit < -1 || hit >= static_cast<int32_t>(layout->Blocks.size())) std::abort();
    }
  } catch (const EpdfError&) {
  }
  return 0;
}
