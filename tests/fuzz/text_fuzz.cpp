// Page content walked by the text extractor: fonts of every kind, a self-drawing form,
// then the page text assembled, searched and queried. Input that starts as a PDF file
// is loaded whole and the text of its first pages extracted.
#include <cstddef>
#include <cstdint>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Parser.h"
#include "pdf/text/zefPdf.Text.h"

namespace {

// The parser works on a span over the caller's characters, so the text must outlive this call. The
// temporary strings passed below do, as they live to the end of the full expression.
TpdfObjectPtr Parse(std::string_view s) {
  TpdfParser p(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size()), 0);
  return p.ParseObject();
}

// Reads at most ten pages to bound the time for one input. An EpdfError on one page also gives up
// the pages after it.
void WholeFile(const uint8_t* data, size_t size) {
  try {
    auto doc = TpdfDocument::LoadFromBytes(TBytes(data, data + size), "");
    TpdfTextExtractor x(doc.get());
    for (int32_t i = 0; i < doc->PageCount() && i < 10; ++i) (void)x.PageText(doc->GetPage(i));
  } catch (const EpdfError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  // The length test comes first so that the five-byte view never reaches past the input.
  if (size >= 5 && std::string_view(reinterpret_cast<const char*>(data), 5) == "%PDF-") {
    WholeFile(data, size);
    return 0;
  }
  auto doc = TpdfDocument::Create();
  // Two-byte codes 0000 to 00FF map to characters from U+0041 on, so code 0001 reads as U+0042.
  // Codes above that range are valid but have no mapping.
  int32_t tu = doc->AddObject(std::make_unique<TpdfStream>(
      nullptr, PdfBytes("1 begincodespacerange <0000> <FFFF> endcodespacerange "
                        "1 beginbfrange <0000> <00FF> <0041> endbfrange")));
  // CIDs 1 and 2 are 500 and 600 wide, CIDs 10 to 2000 are 300, and the others fall back to 800.
  int32_t cid = doc->AddObject(Parse("<< /Subtype /CIDFontType2 /W [1 [500 600] 10 2000 300] /DW 800 >>"));
  // The ToUnicode stream and the CID font are added before this text is built because their object
  // numbers are spliced into it.
  std::string fonts = "<< /F1 << /Subtype /Type1 /BaseFont /Helvetica >> "
                      "/F2 << /Subtype /Type0 /Encoding /Identity-H /ToUnicode " + std::to_string(tu) +
                      " 0 R /DescendantFonts [" + std::to_string(cid) + " 0 R] >> "
                      "/F3 << /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FirstChar 0 /Widths [1 2 3] >> "
                      "/F4 << /Subtype /TrueType /BaseFont /Symbol /Encoding << /Differences [0 /a /uni0041 /f_i] >> >> >>";
  // The form's content is the same bytes as the page's. With its own name among its resources, a
  // "/Fm Do" in the input makes the form draw itself, and the extractor has to end that recursion.
  int32_t form = doc->AddObject(std::make_unique<TpdfStream>(nullptr, TBytes(data, data + size)));
  auto* fd = PdfCast<TpdfStream>(doc->GetObject(form))->Dict();
  fd->PutName("Subtype", "Form");
  fd->PutInt("StructParents", 1);
  TpdfPage* page = doc->InsertPage(0, TpdfRect::Create(0, 0, 600, 800));
  TpdfDict* res = page->ResourcesForWrite();
  res->Put("Font", Parse(fonts));
  res->Put("XObject", Parse("<< /Fm " + std::to_string(form) + " 0 R >>"));
  res->Put("Properties", Parse("<< /P0 << /MCID 4 /ActualText (x) >> >>"));
  // Cloned after the three entries are in, so the form's content finds the same fonts, properties
  // and /Fm as the page does.
  fd->Put("Resources", res->Clone());
  page->SetContentData(TBytes(data, data + size), false);
  // Only extraction and the queries may raise an EpdfError; one thrown while the document is being
  // built above is not caught.
  try {
    TpdfTextExtractor x(doc.get());
    auto t = x.Extract(doc->GetPage(0));
    (void)t->Find(std::string_view("a"), false);
    (void)t->QuadsFor(0, static_cast<int32_t>(t->Text().size()));
    (void)t->TextInRect(TpdfRect::Create(0, 0, 600, 800));
    (void)t->CharAt({10, 10});
  } catch (const EpdfError&) {
  }
  return 0;
}
