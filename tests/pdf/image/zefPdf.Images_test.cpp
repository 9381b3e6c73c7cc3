/*
 * Turns hand-built image records into image XObjects and checks the result. A record goes to
 * PdfAddImageXObject together with a document, and the returned object number is used to read the
 * stream back. The tests compare the start of the dictionary text, the stream bytes and the
 * numbers given to new objects. The JPEG and PNG signature checks stand apart and need no
 * document.
 */
#include "pdf/image/zefPdf.Images.h"

#include <gtest/gtest.h>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Filters.h"
#include "pdf/core/zefPdf.Objects.h"

namespace {

// The six data bytes are the same for every record, so they fit the declared size only for 2 x 1
// pixels of three 8-bit components. The other cases still expect all six back.
TpdfImage Record(TpdfImageKind kind, int32_t components, int32_t bits) {
  TpdfImage r;
  r.Kind = kind;
  r.Width = 2;
  r.Height = 1;
  r.Components = components;
  r.BitsPerComponent = bits;
  r.Data = {1, 2, 3, 4, 5, 6};
  return r;
}

}  // namespace

TEST(ImagesTest, Signatures) {
  EXPECT_FALSE(PdfIsJpeg(TBytes{0xFF, 0xD8, 0xFF}));
  EXPECT_TRUE(PdfIsJpeg(TBytes{0xFF, 0xD8, 0xFF, 0xE0}));
  EXPECT_FALSE(PdfIsJpeg(TBytes{0xFF, 0xD9, 0xFF, 0xE0}));
  // The bare eight-byte signature is too short to pass. The next case has nine bytes with zeros
  // after the fourth, so the values after the first four do not matter.
  EXPECT_FALSE(PdfIsPng(TBytes{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}));
  EXPECT_TRUE(PdfIsPng(TBytes{0x89, 0x50, 0x4E, 0x47, 0, 0, 0, 0, 0}));
  EXPECT_FALSE(PdfIsPng(TBytes{}));
}

TEST(ImagesTest, ImageDictionaries) {
  struct TCase {
    const char* Name;
    TpdfImage Image;
    std::string Dict;
  };
  TpdfImage cmykAdobe = Record(ikJpeg, 4, 8);
  cmykAdobe.AdobeInverted = true;
  TpdfImage rgbAdobe = Record(ikJpeg, 3, 8);
  rgbAdobe.AdobeInverted = true;
  TpdfImage noHeight = Record(ikJpeg, 1, 8);
  noHeight.Height = 0;
  TpdfImage palette = Record(ikRaw, 1, 8);
  // 768 bytes make 256 RGB entries, so the highest index written is 255.
  palette.Palette = TBytes(768, 7);
  TpdfImage oddPalette = Record(ikRaw, 1, 8);
  // Four bytes hold one whole RGB entry, so the highest index is 4 / 3 - 1 = 0, yet all four bytes
  // appear in the hex string.
  oddPalette.Palette = {0xAB, 0xCD, 0xEF, 0x01};
  const std::string jpegHead = "<</Type /XObject/Subtype /Image/Width 2/Height 1/BitsPerComponent ";
  std::vector<TCase> cases = {
      {"gray jpeg", Record(ikJpeg, 1, 8), jpegHead + "8/ColorSpace /DeviceGray/Filter /DCTDecode"},
      {"12-bit jpeg", Record(ikJpeg, 3, 12), jpegHead + "12/ColorSpace /DeviceRGB/Filter /DCTDecode"},
      {"adobe cmyk", cmykAdobe, jpegHead + "8/ColorSpace /DeviceCMYK/Filter /DCTDecode/Decode [1 0 1 0 1 0 1 0]"},
      {"cmyk", Record(ikJpeg, 4, 8), jpegHead + "8/ColorSpace /DeviceCMYK/Filter /DCTDecode"},
      {"adobe rgb", rgbAdobe, jpegHead + "8/ColorSpace /DeviceRGB/Filter /DCTDecode"},
      {"height 0",
       noHeight,
       "<</Type /XObject/Subtype /Image/Width 2/Height 0/BitsPerComponent 8/ColorSpace /DeviceGray/Filter /DCTDecode"},
      {"two components", Record(ikRaw, 2, 8), jpegHead + "8/ColorSpace /DeviceRGB/Filter /FlateDecode"},
      {"palette", palette, jpegHead + "8/ColorSpace [/Indexed /DeviceRGB 255 <"},
      {"odd palette", oddPalette, jpegHead + "8/ColorSpace [/Indexed /DeviceRGB 0 <ABCDEF01>]/Filter /FlateDecode"},
  };
  for (auto& c : cases) {
    auto doc = TpdfDocument::Create();
    const int32_t before = doc->MaxObjectNumber();
    const int32_t num = PdfAddImageXObject(doc.get(), c.Image);
    EXPECT_EQ(num, before + 1) << c.Name;
    auto* s = PdfCast<TpdfStream>(doc->GetObject(num));
    ASSERT_TRUE(s) << c.Name;
    EXPECT_EQ(s->Dict()->ToPdfString().substr(0, c.Dict.size()), c.Dict) << c.Name;
    // JPEG bytes go in unchanged, raw samples come back through the filter.
    if (c.Image.Kind == ikJpeg) EXPECT_EQ(s->Data(), c.Image.Data);
    else EXPECT_EQ(doc->StreamData(s), c.Image.Data);
  }
}

TEST(ImagesTest, SoftMaskComesFirst) {
  auto doc = TpdfDocument::Create();
  for (TpdfImageKind kind : {ikRaw, ikJpeg}) {
    TpdfImage r = Record(kind, 3, 8);
    r.Alpha = {0, 255};
    const int32_t before = doc->MaxObjectNumber();
    const int32_t num = PdfAddImageXObject(doc.get(), r);
    // The mask takes before + 1 and the image before + 2. Both rounds share one document, so the
    // numbers are taken relative to its current maximum.
    EXPECT_EQ(num, before + 2);
    TpdfDict* d = doc->ResolveDict(doc->GetObject(num));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->Get("SMask")->ToPdfString(), std::to_string(before + 1) + " 0 R");
    auto* mask = PdfCast<TpdfStream>(doc->GetObject(before + 1));
    ASSERT_TRUE(mask);
    const std::string want =
        "<</Type /XObject/Subtype /Image/Width 2/Height 1/BitsPerComponent 8/ColorSpace /DeviceGray/Filter /FlateDecode";
    EXPECT_EQ(mask->Dict()->ToPdfString().substr(0, want.size()), want);
    EXPECT_EQ(doc->StreamData(mask), r.Alpha);
  }
}
