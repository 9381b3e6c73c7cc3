/*
 * Builds small PDF documents in memory, runs the optimiser or one of its steps on them, and checks
 * the report, the resulting objects and the saved bytes. The helpers supply grey or RGB test
 * images and resource dictionaries; a test places an image with a cm matrix, and its pixel width
 * against its drawn width in points decides whether it is made smaller. Results are judged by qpdf
 * and the poppler tools, by pixels decoded separately, or by running the same input down two
 * paths. Two tests replace the process-wide JPEG decoder hooks and one changes LC_ALL, so they put
 * the old values back before they end.
 */
#include "pdf/tools/zefPdf.Optimize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <regex>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Filters.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/image/zefPdf.ImageDecode.h"
#include "pdf/image/zefPdf.Jpeg.h"
#include "pdf/tools/zefPdf.Linearize.h"
#include "platform/os/zefOs.Locale.h"
#include "tests/common/TestSupport.h"

using namespace zef::test;

namespace {

TBytes Bytes(std::string_view s) { return TBytes(s.begin(), s.end()); }

// A grey image with a smooth pattern, stored as Flate.
int32_t AddGreyImage(TpdfDocument* doc, int32_t w, int32_t h, bool rgb = false, int32_t shift = 0) {
  // Rows are packed without padding, one byte per sample. The cast comes first so that the product
  // is computed in size_t and not in 32 bits.
  TBytes px(static_cast<size_t>(w) * h * (rgb ? 3 : 1));
  // The value stays between 28 and 232 (128 plus or minus 100, plus 0 to 4), so the cast to a byte
  // cannot overflow. A different shift moves the wave sideways and gives other pixels under the
  // same dictionary, which the merging tests rely on.
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // Smooth like a photograph: no exact repetition for Flate to find.
      const auto v =
          static_cast<uint8_t>(128 + 100 * std::sin((x + shift) / 23.0) * std::cos(y / 17.0) + (x * 7 + y * 13) % 5);
      if (rgb) {
        // Red and green can never be equal here, since v = 255 - v has no whole solution. The
        // image therefore holds no grey pixel and cannot be reduced to one channel.
        uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 3];
        p[0] = v;
        p[1] = static_cast<uint8_t>(255 - v);
        p[2] = static_cast<uint8_t>(x & 0xFF);
      } else {
        px[static_cast<size_t>(y) * w + x] = v;
      }
    }
  auto d = std::make_unique<TpdfDict>();
  d->PutName("Type", "XObject");
  d->PutName("Subtype", "Image");
  d->PutInt("Width", w);
  d->PutInt("Height", h);
  d->PutName("ColorSpace", rgb ? "DeviceRGB" : "DeviceGray");
  d->PutInt("BitsPerComponent", 8);
  // The stream starts empty and PdfSetStreamData fills it, so the callers need not set a filter or
  // a length themselves.
  auto s = std::make_unique<TpdfStream>(std::move(d), TBytes{});
  PdfSetStreamData(s.get(), px, true);
  return doc->AddObject(std::move(s));
}

// Leaves out Filter and Length: the caller adds both, matching the bytes it has already encoded,
// before it makes the stream.
std::unique_ptr<TpdfDict> ImageDictFor(int32_t w, int32_t h, const char* AColourSpace) {
  auto d = std::make_unique<TpdfDict>();
  d->PutName("Type", "XObject");
  d->PutName("Subtype", "Image");
  d->PutInt("Width", w);
  d->PutInt("Height", h);
  d->PutName("ColorSpace", AColourSpace);
  d->PutInt("BitsPerComponent", 8);
  return d;
}

// Returns the sub-dictionary under the key, creating an empty one if there is none, so repeated
// calls with one key add to the same dictionary. A reference under the key is not followed: it
// fails the cast and is replaced by a new dictionary. The result belongs to res.
TpdfDict* Sub(TpdfDict* res, const char* key) {
  if (auto* d = dynamic_cast<TpdfDict*>(res->Get(key))) return d;
  return res->Put(key, std::make_unique<TpdfDict>());
}

// Two pages showing one 1200 × 1200 grey image 4 inches wide (300 ppi), each with its own
// copy of one identical text stream as a second content stream.
std::unique_ptr<TpdfDocument> TwoPagesOneImage() {
  auto doc = TpdfDocument::Create();
  const int32_t img = AddGreyImage(doc.get(), 1200, 1200);
  for (int i = 0; i < 2; ++i) {
    TpdfPage* page = doc->InsertPage(i, TpdfRect::Create(0, 0, 612, 792));
    page->SetContentData(Bytes("q 288 0 0 288 72 400 cm /Im0 Do Q"), true);
    Sub(page->ResourcesForWrite(), "XObject")->PutRef("Im0", img, 0);
  }
  // Saved and loaded again after the footers as well, so that the returned document was itself
  // read from bytes: the caller takes its OriginalData as the input file and as the size before
  // optimising.
  auto reloaded = TpdfDocument::LoadFromBytes(doc->SaveToBytes());
  for (int i = 0; i < 2; ++i) reloaded->GetPage(i)->AddContent(Bytes("BT ET % a repeated footer"), false);
  return TpdfDocument::LoadFromBytes(reloaded->SaveToBytes());
}

}  // namespace

TEST(Optimize, TwoPagesSharingALargeImageShrinkBelowQpdfAndStayValid) {
  ZEF_REQUIRE_TOOLS("qpdf", "pdfimages", "pdftoppm");
  TTempDir dir;
  auto doc = TwoPagesOneImage();
  const std::string in = dir.File("in.pdf");
  WriteAllBytes(in, TBytes(doc->OriginalData().begin(), doc->OriginalData().end()));
  TpdfOptimizeReport report;
  TBytes out = PdfOptimize(doc.get(), TpdfOptimizeOptions::Default(), report);
  // The count is of image objects, not of places where they are drawn: two pages show this one
  // image and it counts once.
  EXPECT_EQ(report.ImagesDownsampled, 1);
  EXPECT_GE(report.Duplicates, 1);
  EXPECT_EQ(report.BytesAfter, static_cast<int64_t>(out.size()));
  EXPECT_EQ(report.BytesBefore, static_cast<int64_t>(doc->OriginalData().size()));
  const std::string outPath = dir.File("out.pdf");
  WriteAllBytes(outPath, out);

  TRunResult check = RunProgram({"qpdf", "--check", outPath});
  EXPECT_EQ(check.ExitCode, 0) << check.Output;
  EXPECT_EQ(check.Output.find("WARNING"), std::string::npos) << check.Output;
  // An entry listed as compressed lies inside an object stream. These exist from PDF 1.5 on, which
  // is why the header is checked for at least that version next.
  TRunResult xref = RunProgram({"qpdf", "--show-xref", outPath});
  EXPECT_NE(xref.Output.find("compressed"), std::string::npos) << xref.Output;
  EXPECT_TRUE(ToString(out).rfind("%PDF-1.5", 0) == 0 || ToString(out).rfind("%PDF-1.6", 0) == 0 ||
              ToString(out).rfind("%PDF-1.7", 0) == 0);

  // One image object, JPEG, 150 ppi across the shown width.
  TRunResult list = RunProgram({"pdfimages", "-list", outPath});
  std::string text = list.Output;
  int rows = 0;
  // Matches one row of the pdfimages table. The groups are 1 width, 2 height, 3 encoding, 4 object
  // number and 5 horizontal ppi; the type must be "image", so a soft mask would not count as a
  // row.
  const std::regex row(R"(\n\s*\d+\s+\d+\s+image\s+(\d+)\s+(\d+)\s+\w+\s+\d+\s+\d+\s+(\w+)\s+\w+\s+(\d+)\s+\d+\s+(\d+))");
  for (std::sregex_iterator it(text.begin(), text.end(), row), end; it != end; ++it) {
    ++rows;
    // Drawn 288 points wide, which is 4 inches, the image needs 4 × 150 = 600 pixels, half of its
    // 1200.
    EXPECT_EQ((*it)[1], "600");
    EXPECT_EQ((*it)[3], "jpeg");
    EXPECT_LE(std::stoi((*it)[5]), 225);
  }
  EXPECT_EQ(rows, 2) << text;  // both pages show it

  // No larger than qpdf's best generic effort on the same input.
  TRunResult q = RunProgram({"qpdf", "--object-streams=generate", "--compress-streams=y", "--recompress-flate",
                             "--compression-level=9", in, dir.File("q.pdf")});
  ASSERT_EQ(q.ExitCode, 0) << q.Output;
  EXPECT_LE(out.size(), ReadAllBytes(dir.File("q.pdf")).size());

  // The smaller file linearises into one qpdf accepts.
  auto again = TpdfDocument::LoadFromBytes(out);
  WriteAllBytes(dir.File("lin.pdf"), PdfLinearize(again.get()));
  TRunResult lin = RunProgram({"qpdf", "--check-linearization", dir.File("lin.pdf")});
  EXPECT_NE(lin.Output.find("no linearization errors"), std::string::npos) << lin.Output;
  EXPECT_EQ(lin.Output.find("WARNING"), std::string::npos) << lin.Output;

  // The page looks as before: the mean difference of the renders is small.
  RunProgram({"pdftoppm", "-r", "20", "-gray", "-f", "1", "-l", "1", in, dir.File("a")});
  RunProgram({"pdftoppm", "-r", "20", "-gray", "-f", "1", "-l", "1", outPath, dir.File("b")});
  TBytes a = ReadAllBytes(dir.File("a-1.pgm")), b = ReadAllBytes(dir.File("b-1.pgm"));
  ASSERT_EQ(a.size(), b.size());
  // Whole PGM files are compared, header included; with equal page sizes the headers are the same
  // and add nothing. The bytes are promoted to int before the subtraction, so a negative
  // difference does not wrap. At 20 dpi many pixels fall into one, which evens out the small
  // errors JPEG leaves.
  double diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff += std::abs(a[i] - b[i]);
  EXPECT_LT(diff / static_cast<double>(a.size()), 3.0);
}

// The page offers F1, F2, GS0, Fm and CS0. Text with F1 leaves F2, GS0 and Fm unused, so three go.
// Drawing Fm when the form has resources of its own leaves F1, F2 and GS0 unused, again three. A
// form without resources looks its names up in the page's, so nothing may be removed then.
TEST(Optimize, UnusedPageResourcesGoExceptWhereTheyMayBeNeeded) {
  struct TCase {
    const char* What;
    const char* Content;
    bool FormWithoutResources;
    int Removed;
  } cases[] = {
      {"unused font, state and form removed", "BT /F1 12 Tf ET", false, 3},
      {"form without resources keeps everything", "/Fm Do", true, 0},
      {"form with resources: its own names do not count", "/Fm Do", false, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    auto doc = TpdfDocument::Create();
    TpdfPage* page = doc->InsertPage(0, TpdfRect::Create(0, 0, 200, 200));
    auto fd = std::make_unique<TpdfDict>();
    fd->PutName("Type", "XObject");
    fd->PutName("Subtype", "Form");
    // Even an empty dictionary counts as the form's own resources: F2 and GS0 in its content are
    // then looked up there and no longer keep the page's entries alive.
    if (!c.FormWithoutResources) fd->Put("Resources", std::make_unique<TpdfDict>());
    auto form = std::make_unique<TpdfStream>(std::move(fd), TBytes{});
    PdfSetStreamData(form.get(), Bytes("BT /F2 9 Tf ET /GS0 gs"), false);
    const int32_t formNum = doc->AddObject(std::move(form));
    page->SetContentData(Bytes(c.Content), false);
    TpdfDict* res = page->ResourcesForWrite();
    // The entries all point at the form object, whatever their category. That is enough here,
    // because the removal is decided by the names used in the content, not by what the references
    // lead to.
    Sub(res, "Font")->PutRef("F1", formNum, 0);
    Sub(res, "Font")->PutRef("F2", formNum, 0);
    Sub(res, "ExtGState")->PutRef("GS0", formNum, 0);
    Sub(res, "XObject")->PutRef("Fm", formNum, 0);
    Sub(res, "ColorSpace")->PutName("CS0", "DeviceRGB");
    TpdfOptimizeOptions o;
    o.ImageDpi = 0;
    TpdfOptimizeReport r = OptimizeObjects(doc.get(), o);
    EXPECT_EQ(r.ResourcesRemoved, c.Removed);
    // No content names CS0, yet it has to survive in all three cases: unused colour spaces are not
    // removed.
    EXPECT_TRUE(Sub(doc->GetPage(0)->Resources(), "ColorSpace")->Has("CS0"));
  }
}

TEST(Optimize, CanRecompressTable) {
  struct TCase {
    const char* Entries;
    bool Expected;
  } cases[] = {
      {"/ColorSpace /DeviceRGB", true},
      {"/ColorSpace /DeviceGray /Filter /DCTDecode", true},
      {"/ColorSpace /DeviceRGB /Filter [/FlateDecode /DCTDecode]", true},
      {"/ColorSpace /DeviceCMYK", false},
      {"/ColorSpace /DeviceRGB /BitsPerComponent 16", false},
      {"/ColorSpace /DeviceRGB /Decode [1 0 1 0 1 0]", false},
      {"/ColorSpace /DeviceRGB /Mask [0 0 0 0 0 0]", false},
      {"/ColorSpace /DeviceGray /Filter /JPXDecode", false},
      {"/ColorSpace /DeviceGray /Filter /CCITTFaxDecode", false},
      {"/ColorSpace [/ICCBased 2 0 R]", true},
      {"/ColorSpace [/ICCBased 3 0 R]", false},
      {"/ColorSpace [/ICCBased]", false},
      {"/ColorSpace [/Separation /A /DeviceGray 4 0 R]", false},
      {"/ImageMask true", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Entries);
    // Object 2 is a profile of three components, object 3 one of four and object 4 the image, so
    // [/ICCBased 2 0 R] can be recompressed and [/ICCBased 3 0 R] cannot. The image data is empty,
    // so the answer has to come from the dictionary. The case's entries follow BitsPerComponent 8,
    // so the 16 in one of them is a second value for the same key and has to win.
    const std::string pdf = MakePdf({"<< /Type /Catalog >>", "<< /N 3 /Length 0 >>\nstream\n\nendstream",
                                     "<< /N 4 /Length 0 >>\nstream\n\nendstream",
                                     std::string("<< /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 ") +
                                         c.Entries + " /Length 0 >>\nstream\n\nendstream"},
                                    "/Root 1 0 R");
    auto doc = TpdfDocument::LoadFromBytes(ToBytes(pdf));
    auto* img = dynamic_cast<TpdfStream*>(doc->GetObject(4));
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(CanRecompress(doc.get(), img), c.Expected);
  }
}

// Resolution is width / (points / 72). 3000 pixels over 720 points are 300 ppi and shrink to 10
// inches × 150 = 1500 pixels; over 1008 points, 14 inches, they are about 214 ppi and stay. 600
// pixels over one inch shrink to 150. 16 pixels over one point are 1152 ppi, but the image is too
// small to be touched.
TEST(Optimize, DownsamplingThresholdAndCalibratedColourKept) {
  struct TCase {
    int32_t Width;
    double ShownPt;
    bool OutputIntent;
    bool Rgb;
    int32_t ExpectWidth;  // 0: left unchanged
  } cases[] = {
      {3000, 720, false, false, 1500},  // 300 ppi > 225
      {3000, 1008, false, false, 0},    // ~214 ppi
      {16, 1, false, false, 0},         // never below 17 pixels
      {600, 72, true, false, 0},        // calibrated grey in a file with an output intent
      {600, 72, false, false, 150},     // the same without
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Width);
    auto doc = TpdfDocument::Create();
    const int32_t img = AddGreyImage(doc.get(), c.Width, 20, c.Rgb);
    // Both cases of width 600 get the same CalGray colour space, so the output intent is the one
    // thing that differs between them and must be what decides.
    if (c.OutputIntent || c.Width == 600) {
      auto* d = dynamic_cast<TpdfStream*>(doc->GetObject(img))->Dict();
      auto cs = std::make_unique<TpdfArray>();
      cs->AddName("CalGray");
      auto* wp = cs->Add(std::make_unique<TpdfDict>())->Put("WhitePoint", std::make_unique<TpdfArray>());
      wp->AddReal(0.9505);
      wp->AddInt(1);
      wp->AddReal(1.089);
      d->Put("ColorSpace", std::move(cs));
    }
    if (c.OutputIntent) doc->Catalog()->Put("OutputIntents", std::make_unique<TpdfArray>());
    TpdfPage* page = doc->InsertPage(0, TpdfRect::Create(0, 0, 2000, 2000));
    // The height never triggers the change: 20 pixels over 10 points are 144 ppi, below the limit,
    // so the width alone decides.
    page->SetContentData(Bytes("q " + std::to_string(c.ShownPt) + " 0 0 10 0 0 cm /I Do Q"), false);
    Sub(page->ResourcesForWrite(), "XObject")->PutRef("I", img, 0);
    TpdfOptimizeOptions o;
    // Without this, an image left at its size could still be rewritten as JPEG, and the cases
    // expected to stay unchanged would no longer test the threshold alone.
    o.RecompressImages = false;
    TpdfOptimizeReport r = OptimizeObjects(doc.get(), o);
    auto* now = dynamic_cast<TpdfStream*>(doc->GetObject(img));
    if (c.ExpectWidth == 0) {
      EXPECT_EQ(r.ImagesDownsampled, 0);
      EXPECT_EQ(now->Dict()->IntValue("Width", 0), c.Width);
    } else {
      EXPECT_EQ(r.ImagesDownsampled, 1);
      EXPECT_EQ(now->Dict()->IntValue("Width", 0), c.ExpectWidth);
      // The new pixels are stored as plain grey, so a CalGray array must be gone from the
      // dictionary as well.
      EXPECT_EQ(now->Dict()->NameValue("ColorSpace", ""), "DeviceGray");
      EXPECT_EQ(now->Dict()->NameValue("Filter", ""), "DCTDecode");
    }
  }
}

TEST(Optimize, DedupeMergesOnlyIdenticallyWrittenStreams) {
  const std::string pdf = MakePdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents [4 0 R 5 0 R 6 0 R] >>",
       "<< /A 1 /B 2 /Length 3 >>\nstream\nq Q\nendstream", "<< /A 1 /B 2 /Length 3 >>\nstream\nq Q\nendstream",
       "<< /B 2 /A 1 /Length 3 >>\nstream\nq Q\nendstream"},
      "/Root 1 0 R");
  auto doc = TpdfDocument::LoadFromBytes(ToBytes(pdf));
  // Objects 4 and 5 are written alike and merge. Object 6 has the same entries and data but in
  // another order, so its bytes differ and it stays.
  EXPECT_EQ(DedupeStreams(doc.get()), 1);
  auto* contents = dynamic_cast<TpdfArray*>(doc->GetPage(0)->Dict()->Get("Contents"));
  ASSERT_NE(contents, nullptr);
  // The array keeps its three entries and only the reference to 5 now names 4, the lower number.
  // Dropping the entry instead would change what the page draws, because the same content is meant
  // to run twice.
  EXPECT_EQ(dynamic_cast<TpdfRef*>(contents->Items(1))->Num(), 4);
  EXPECT_EQ(dynamic_cast<TpdfRef*>(contents->Items(2))->Num(), 6);
}

TEST(Optimize, SummaryGroupsThousandsAndRoundsHalfToEven) {
  // With both sizes still zero the summary ends after the counts; the size part appears once they
  // are set.
  TpdfOptimizeReport r;
  r.ImagesDownsampled = 2;
  r.Duplicates = 3;
  EXPECT_EQ(r.Summary("."), "Bilder verkleinert: 2, neu komprimiert: 0, doppelte Objekte: 3, unbenutzte Ressourcen: 0");
  // 2048000 / 1024 is 2000 KB and 819200 / 1024 is 800 KB, which makes 40 %.
  r.BytesBefore = 2048000;
  r.BytesAfter = 819200;
  EXPECT_EQ(r.Summary("."), "Bilder verkleinert: 2, neu komprimiert: 0, doppelte Objekte: 3, unbenutzte Ressourcen: 0"
                            "; Größe: 2.000 KB → 800 KB (40 %)");
  r.BytesBefore = 200;
  r.BytesAfter = 5;  // 2.5 % rounds to 2
  EXPECT_NE(r.Summary("\xE2\x80\xAF").find("(2 %)"), std::string::npos);
  r.BytesBefore = 1024 * 1234567;
  r.BytesAfter = 1024;
  // The literals are split because a hex escape takes in every hex digit that follows: written in
  // one piece, \xAF234 would be read as a single escape.
  EXPECT_NE(r.Summary("\xE2\x80\xAF").find("1\xE2\x80\xAF" "234\xE2\x80\xAF" "567 KB"), std::string::npos);

  // The value is copied into a string before setenv runs, since that call may invalidate the
  // pointer getenv returned. Afterwards the pointer serves only to tell whether the variable was
  // set.
  const char* saved = std::getenv("LC_ALL");
  const std::string keep = saved ? saved : "";
  // The C locale defines no thousands separator, so the function has to fall back to the point.
  setenv("LC_ALL", "C", 1);
  EXPECT_EQ(OsThousandsSeparator(), ".");
  if (saved) setenv("LC_ALL", keep.c_str(), 1);
  else unsetenv("LC_ALL");
}

TEST(Optimize, ResampleBoxAveragesWholeBlocks) {
  // 4 × 1 pixels of R 0, 100, 200, 255 down to 2 × 1.
  TBytes px = {0, 0, 0, 255, 100, 0, 0, 255, 200, 0, 0, 255, 255, 0, 0, 255};
  // The first block is (0 + 100) / 2 = 50, the second (200 + 255) / 2 = 227.5, which is cut to 227
  // and not rounded up. With four bytes per pixel, out[4] is the red of the second pixel and
  // out[3] the alpha of the first.
  TBytes out = ResampleBox(px, 4, 1, 2, 1);
  ASSERT_EQ(out.size(), 8u);
  EXPECT_EQ(out[0], 50);
  EXPECT_EQ(out[4], 227);
  EXPECT_EQ(out[3], 255);
  // 4 × 2 pixels need 32 bytes and px has 16: the answer is an empty result, not a read past the
  // end.
  EXPECT_TRUE(ResampleBox(px, 4, 2, 2, 1).empty());  // too few pixels for the size
}

TEST(Optimize, HostileInputs) {
  // A page tree that loops, an SMask that is its own image and a stream dictionary of
  // 10,000 entries: each ends with a result, none crashes or hangs.
  {
    // Object 2 lists itself as its first child, so a walk of the page tree that does not remember
    // its path would never end. The real page behind it keeps the document from being empty.
    const std::string pdf = MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [2 0 R 3 0 R] /Count 2 >>",
                                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>"},
                                    "/Root 1 0 R");
    auto doc = TpdfDocument::LoadFromBytes(ToBytes(pdf));
    TpdfOptimizeReport r;
    EXPECT_FALSE(PdfOptimize(doc.get(), TpdfOptimizeOptions::Default(), r).empty());
  }
  {
    auto doc = TpdfDocument::Create();
    const int32_t img = AddGreyImage(doc.get(), 400, 40);
    // Drawn 20 points wide, the 400 pixels are 1440 ppi, so the image is a candidate for shrinking
    // and its mask, the image itself, comes into play.
    dynamic_cast<TpdfStream*>(doc->GetObject(img))->Dict()->PutRef("SMask", img, 0);
    TpdfPage* page = doc->InsertPage(0, TpdfRect::Create(0, 0, 200, 200));
    page->SetContentData(Bytes("q 20 0 0 2 0 0 cm /I Do Q"), false);
    Sub(page->ResourcesForWrite(), "XObject")->PutRef("I", img, 0);
    TpdfOptimizeReport r;
    TBytes out = PdfOptimize(doc.get(), TpdfOptimizeOptions::Default(), r);
    EXPECT_FALSE(out.empty());
    EXPECT_NO_THROW(TpdfDocument::LoadFromBytes(out));
  }
  {
    std::string dict = "<<";
    for (int i = 0; i < 10000; ++i) dict += " /K" + std::to_string(i) + " " + std::to_string(i);
    dict += " /Length 3 >>\nstream\nq Q\nendstream";
    const std::string pdf = MakePdf({"<< /Type /Catalog >>", dict, dict}, "/Root 1 0 R");
    auto doc = TpdfDocument::LoadFromBytes(ToBytes(pdf));
    // Reading the object before the clock starts also makes sure that a dictionary of this size is
    // accepted at all; otherwise there would be nothing to merge.
    ASSERT_NE(doc->GetObject(3), nullptr);
    const double t0 = CpuSeconds();
    EXPECT_EQ(DedupeStreams(doc.get()), 1);
    EXPECT_TRUE(NoHang(t0));
  }
}

// What a writer refuses or repairs in page content, and what it must leave alone: the bytes of
// an inline image are no tokens, whatever they look like.
TEST(Optimize, ReadableContentRepairsTokensOutsideInlineImages) {
  struct TCase {
    const char* Name;
    std::string Content;
    bool Refused;
    std::string Written;  // empty: written as it was
  };
  // In a name, # must be followed by two hex digits, so a bare one is written as #23, the code of
  // # itself. Broken hex strings and a stray > are refused. In the last case BI is text inside a
  // string: taking it for the operator would skip the bad <zz> as image data and accept the page.
  const std::vector<TCase> cases = {
      {"plain", "q 1 0 0 1 0 0 cm (a > b) Tj Q", false, ""},
      {"broken hex", "BT <4a zz> Tj ET", true, ""},
      {"stray >", "BT (x) Tj > ET", true, ""},
      {"name with a bare #", "/A#G gs", false, "/A#23G gs"},
      {"image bytes like a broken hex string", std::string("q BI /W 2 /H 1 /CS /G /BPC 8 ID <>") + " EI Q", false, ""},
      {"image bytes like a bare #", std::string("BI /W 3 /H 1 /CS /G /BPC 8 ID /#G EI /A#G gs"), false,
       "BI /W 3 /H 1 /CS /G /BPC 8 ID /#G EI /A#23G gs"},
      {"the letters BI in a string only", "BT (BI) Tj <zz> Tj ET", true, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto doc = TpdfDocument::Create();
    doc->InsertPage(0, TpdfRect::Create(0, 0, 100, 100))->SetContentData(Bytes(c.Content), false);
    if (c.Refused) {
      EXPECT_THROW(PdfRequireReadableContent(doc.get()), EpdfError);
      continue;
    }
    EXPECT_TRUE(PdfRequireReadableContent(doc.get()).empty());
    // Read back from the document, because the repair is made in the page itself.
    const TBytes data = doc->GetPage(0)->ContentData();
    EXPECT_EQ(std::string(data.begin(), data.end()), c.Written.empty() ? c.Content : c.Written);
  }
}

// A form drawn thousands of times, drawing another form thousands of times: each is walked once
// for the resources it is drawn with and scaled at every draw, so the image's largest size comes
// out right without draws × operations of work; a page that outruns the content budget says so.
TEST(Optimize, FormsDrawnManyTimesAreWalkedOnce) {
  // Returns a document whose page draws form A the given number of times, A draws form B 3000
  // times and B draws the image once among 100 strokes. The image's number comes with it, since
  // that is the key to look for in the placements.
  auto build = [](int32_t APageDraws) {
    auto doc = TpdfDocument::Create();
    const int32_t img = AddGreyImage(doc.get(), 40, 40);
    auto form = [&](const std::string& AContent, const std::string& AName, int32_t ANum) {
      auto d = std::make_unique<TpdfDict>();
      d->PutName("Type", "XObject");
      d->PutName("Subtype", "Form");
      d->Put("BBox", TpdfArray::FromNumbers({0, 0, 100, 100}));
      auto res = std::make_unique<TpdfDict>();
      auto xo = std::make_unique<TpdfDict>();
      xo->PutRef(AName, ANum, 0);
      res->Put("XObject", std::move(xo));
      d->Put("Resources", std::move(res));
      auto s = std::make_unique<TpdfStream>(std::move(d), Bytes(AContent));
      PdfSetStreamData(s.get(), Bytes(AContent), false);
      return doc->AddObject(std::move(s));
    };
    std::string inner = "q 10 0 0 5 0 0 cm /I Do Q";
    for (int i = 0; i < 100; ++i) inner += " 0 0 m 1 1 l S";
    const int32_t b = form(inner, "I", img);
    // With 3000 draws on the page, B would be walked 9 million times if each draw were followed,
    // and with some 300 operators in B that is over two billion steps.
    std::string middle;
    for (int i = 0; i < 3000; ++i) middle += "/B Do\n";
    const int32_t a = form(middle, "B", b);
    std::string page = "q 2 0 0 2 0 0 cm\n";
    for (int32_t i = 0; i < APageDraws; ++i) page += "/A Do\n";
    page += "Q";
    TpdfPage* p = doc->InsertPage(0, TpdfRect::Create(0, 0, 200, 200));
    p->SetContentData(Bytes(page), false);
    Sub(p->ResourcesForWrite(), "XObject")->PutRef("A", a, 0);
    return std::make_pair(std::move(doc), img);
  };
  {
    auto [doc, img] = build(3000);
    TPlacements placements;
    // Starts as the opposite of the expected answer, here and in the second block, so the check
    // also proves that CollectPlacements sets it.
    bool incomplete = true;
    const double t0 = CpuSeconds();
    TpdfPage* page = doc->GetPage(0);
    CollectPlacements(doc.get(), page->ContentData(), page->Resources(), TpdfMatrix::Identity(), placements, 0, nullptr,
                      &incomplete);
    EXPECT_TRUE(NoHang(t0));
    EXPECT_FALSE(incomplete);
    // Must hold before the entry is read: on a map, the index operator would add an empty entry
    // for a missing image instead of failing.
    ASSERT_EQ(placements.count(img), 1u);
    // B draws the image 10 × 5 and the page scales by 2, so it appears at 20 × 10. The scale
    // belongs to the draw in the page and has to be applied to the result kept for the form.
    EXPECT_DOUBLE_EQ(placements[img].Width, 20);
    EXPECT_DOUBLE_EQ(placements[img].Height, 10);
  }
  {
    // 70,000 draws of a form cost more than one page's budget.
    auto [doc, img] = build(70000);
    TPlacements placements;
    bool incomplete = false;
    TpdfPage* page = doc->GetPage(0);
    CollectPlacements(doc.get(), page->ContentData(), page->Resources(), TpdfMatrix::Identity(), placements, 0, nullptr,
                      &incomplete);
    EXPECT_TRUE(incomplete);
    // The whole optimisation still ends, with the image left at its size.
    TpdfOptimizeReport r;
    EXPECT_FALSE(PdfOptimize(doc.get(), TpdfOptimizeOptions::Default(), r).empty());
    EXPECT_EQ(r.ImagesDownsampled, 0);
  }
}

namespace {
// The bytes without the trailer's identifier, new at every save.
std::string WithoutId(const TBytes& ABytes) {
  // Removes the text from /ID to the first closing bracket, so the identifier's strings must not
  // contain one.
  return std::regex_replace(std::string(ABytes.begin(), ABytes.end()), std::regex(R"(/ID\s*\[[^\]]*\])"), "");
}
}  // namespace

// Written into its file as it is made, the optimised file is the one PdfOptimize returns (but
// for the fresh identifier), whole and valid, though its new images waited on disk: identical
// ones merge, the same dictionary over other pixels does not. The images read only to be
// judged are given back, so a mapped file's images are never all held at once.
TEST(Optimize, WrittenToFileAsMadeHoldsNoImageItKeeps) {
  ZEF_REQUIRE_TOOLS("qpdf");
  TTempDir dir;
  auto doc = TpdfDocument::Create();
  // At 300 pixels over 300 points the images have 72 ppi and none is made smaller, so the counts
  // below come from recompression and merging alone.
  for (int i = 0; i < 5; ++i) {
    // Even pages: an RGB photograph that recompresses, the last one as the first; odd: a grey
    // one with a Decode array, which no recompression may touch.
    const int32_t img = AddGreyImage(doc.get(), 300, 200, i % 2 == 0, i == 2 ? 7 : 0);
    if (i % 2 == 1) dynamic_cast<TpdfStream*>(doc->GetObject(img))->Dict()->Put("Decode", TpdfArray::FromNumbers({1.0, 0.0}));
    TpdfPage* page = doc->InsertPage(i, TpdfRect::Create(0, 0, 612, 792));
    page->SetContentData(Bytes("q 300 0 0 200 72 400 cm /Im0 Do Q"), true);
    Sub(page->ResourcesForWrite(), "XObject")->PutRef("Im0", img, 0);
  }
  const std::string in = dir.File("in.pdf");
  WriteAllBytes(in, doc->SaveToBytes());
  // The target already exists with other content, which the finished file has to replace entirely.
  WriteText(dir.File("aus.pdf"), "alt");

  TpdfOptimizeReport inMemory;
  // Loaded separately for the two runs, because optimising changes the document it works on.
  const TBytes expected = PdfOptimize(TpdfDocument::LoadMappedFile(in).get(), TpdfOptimizeOptions::Default(), inMemory);
  auto mapped = TpdfDocument::LoadMappedFile(in);
  TpdfOptimizeReport report;
  PdfOptimizeToFile(mapped.get(), TpdfOptimizeOptions::Default(), report, dir.File("aus.pdf"));
  const TBytes written = ReadAllBytes(dir.File("aus.pdf"));
  EXPECT_EQ(report.ImagesRecompressed, 3);
  // Page 4 repeats the photograph of page 0 and page 3 the grey image of page 1, which makes the
  // two images. The one on page 2 has an equal dictionary but shifted pixels and must not merge.
  EXPECT_EQ(report.Duplicates, 6);  // four of the five equal contents, two images
  EXPECT_EQ(inMemory.Duplicates, 6);
  EXPECT_EQ(report.BytesAfter, static_cast<int64_t>(written.size()));
  EXPECT_EQ(report.BytesBefore, inMemory.BytesBefore);
  EXPECT_EQ(WithoutId(written), WithoutId(expected));
  TRunResult check = RunProgram({"qpdf", "--check", dir.File("aus.pdf")});
  EXPECT_EQ(check.ExitCode, 0) << check.Output;

  // After the image step alone: the kept images are read no more than the file holds them.
  auto again = TpdfDocument::LoadMappedFile(in);
  std::vector<int32_t> kept;
  for (int32_t i = 1; i < again->PageCount(); i += 2) {
    auto* xobjects = dynamic_cast<TpdfDict*>(again->Resolve(again->GetPage(i)->Resources()->Get("XObject")));
    ASSERT_NE(xobjects, nullptr);
    // The number is taken from the reference without resolving it, so the test does not load the
    // image whose state it checks afterwards.
    kept.push_back(dynamic_cast<TpdfRef*>(xobjects->Get("Im0"))->Num());
  }
  ASSERT_EQ(kept.size(), 2u);
  OptimizeObjects(again.get(), TpdfOptimizeOptions::Default());
  for (const int32_t num : kept) {
    SCOPED_TRACE(num);
    // A slot that is not loaded holds no stream data. The optimiser had to look at the image to
    // decide to keep it, and must have released it after that.
    EXPECT_FALSE(again->Slots()[static_cast<size_t>(num)].Loaded);
  }
}

// Bare Flate RGB and grey images are recompressed from their samples without the decoder's
// RGBA copy; the JPEG must be the one the decoder's pixels give, cut data, predictors and
// filter chains included.
TEST(Optimize, PlainImagesRecompressAsTheDecoderReadsThem) {
  struct TCase {
    const char* Name;
    bool Rgb, GreyRgb, Png, Hex;
    double Cut;  // share of the samples stored
  } cases[] = {
      {"rgb", true, false, false, false, 1.0},      {"rgb all grey", true, true, false, false, 1.0},
      {"grey", false, false, false, false, 1.0},    {"rgb cut mid-pixel", true, false, false, false, 0.61},
      {"png predictor", true, false, true, false, 1.0}, {"hex then flate", true, false, false, true, 1.0},
  };
  const int32_t w = 301, h = 203;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const int32_t n = c.Rgb ? 3 : 1;
    TBytes raw;
    for (int32_t y = 0; y < h; ++y) {
      // With a PNG predictor each row begins with a byte naming its filter; 0 means the samples
      // are stored as they are.
      if (c.Png) raw.push_back(0);
      for (int32_t x = 0; x < w; ++x) {
        const auto v = static_cast<uint8_t>(128 + 100 * std::sin(x / 19.0) * std::cos(y / 13.0) + (x * 7 + y) % 5);
        raw.push_back(v);
        if (c.Rgb) {
          raw.push_back(c.GreyRgb ? v : static_cast<uint8_t>(255 - v));
          raw.push_back(c.GreyRgb ? v : static_cast<uint8_t>(x & 0xFF));
        }
      }
    }
    // Cuts the samples before they are compressed, so the Flate data itself is whole but yields
    // too little. 301 × 203 × 3 = 183309 bytes become 111818, which is 37272 pixels and two bytes
    // of the next.
    raw.resize(static_cast<size_t>(raw.size() * c.Cut));
    TBytes stored = PdfDeflate(raw, 6);
    auto d = std::make_unique<TpdfDict>();
    d->PutName("Type", "XObject");
    d->PutName("Subtype", "Image");
    d->PutInt("Width", w);
    d->PutInt("Height", h);
    d->PutName("ColorSpace", c.Rgb ? "DeviceRGB" : "DeviceGray");
    d->PutInt("BitsPerComponent", 8);
    if (c.Hex) {
      static const char* digits = "0123456789ABCDEF";
      TBytes hex;
      for (uint8_t b : stored) {
        hex.push_back(static_cast<uint8_t>(digits[b >> 4]));
        hex.push_back(static_cast<uint8_t>(digits[b & 15]));
      }
      hex.push_back('>');
      stored = std::move(hex);
      // Filters are listed in the order of decoding: the hex digits were put on last and come off
      // first.
      auto f = std::make_unique<TpdfArray>();
      f->AddName("ASCIIHexDecode");
      f->AddName("FlateDecode");
      d->Put("Filter", std::move(f));
    } else {
      d->PutName("Filter", "FlateDecode");
    }
    if (c.Png) {
      auto* p = d->Put("DecodeParms", std::make_unique<TpdfDict>());
      // From 10 on the predictor is a PNG one, and the filter byte of each row says which. Colors
      // and Columns both default to 1, so without them the row length would be wrong.
      p->PutInt("Predictor", 15);
      p->PutInt("Colors", n);
      p->PutInt("Columns", w);
    }
    d->PutInt("Length", static_cast<int64_t>(stored.size()));
    auto doc = TpdfDocument::Create();
    const int32_t img = doc->AddObject(std::make_unique<TpdfStream>(std::move(d), std::move(stored)));
    TpdfPage* page = doc->InsertPage(0, TpdfRect::Create(0, 0, 612, 792));
    page->SetContentData(Bytes("q 301 0 0 203 0 0 cm /I Do Q"), false);
    Sub(page->ResourcesForWrite(), "XObject")->PutRef("I", img, 0);

    // What the decoder's pixels give.
    TpdfBitmap bmp = PdfDecodeImage(doc.get(), dynamic_cast<TpdfStream*>(doc->GetObject(img)), nullptr);
    ASSERT_EQ(bmp.Width, w);
    const TBytes& px = *bmp.Pixels;
    bool grey = true;
    // One pixel with unequal channels is enough to keep three channels; an RGB image whose pixels
    // are all grey is expected to come out as DeviceGray.
    for (size_t i = 0; i + 3 < px.size(); i += 4) grey = grey && px[i] == px[i + 1] && px[i] == px[i + 2];
    EXPECT_EQ(grey, !c.Rgb || c.GreyRgb);
    TBytes samples;
    for (size_t i = 0; i + 3 < px.size(); i += 4)
      for (int k = 0; k < (grey ? 1 : 3); ++k) samples.push_back(px[i + k]);
    const TpdfOptimizeOptions o;
    const TBytes expected = PdfJpegEncode(samples, w, h, grey ? 1 : 3, o.JpegQuality);

    TpdfOptimizeReport r = OptimizeObjects(doc.get(), o);
    EXPECT_EQ(r.ImagesRecompressed, 1);
    auto* now = dynamic_cast<TpdfStream*>(doc->GetObject(img));
    EXPECT_EQ(now->Dict()->NameValue("ColorSpace", ""), grey ? "DeviceGray" : "DeviceRGB");
    // The parameters described the old Flate data; left in place they would be applied to the
    // JPEG.
    EXPECT_FALSE(now->Dict()->Has("DecodeParms"));
    EXPECT_TRUE(now->Data() == expected);
  }
}

// A JPEG made smaller is averaged down from its rows as they are decoded, and one kept at its
// size is recompressed from them: the new image is the one the whole image's pixels give, and
// the whole-image decoder is not asked for it (a mask keeps the whole decoding, which combines it).
TEST(Optimize, JpegsRecompressedFromTheirRows) {
  ASSERT_TRUE(PdfJpegDecoder());
  ASSERT_TRUE(PdfJpegRowDecoder());
  struct TCase {
    const char* Name;
    int32_t W, H;
    bool Rgb;
    double Kept;    // share of the JPEG's bytes stored
    double Points;  // drawn width
    bool Masked, ByRows;
  } cases[] = {
      {"rgb, uneven ratio", 997, 661, true, 1.0, 130, false, true},
      {"grey", 640, 481, false, 1.0, 100, false, true},
      {"two rows left", 900, 40, true, 1.0, 20, false, true},
      {"cut file", 800, 600, true, 0.4, 100, false, false},
      {"soft mask", 500, 300, true, 1.0, 60, true, false},
      {"rgb at its size", 301, 203, true, 1.0, 301, false, true},
      {"grey at its size", 120, 90, false, 1.0, 120, false, true},
  };
  // Copies, not references to the hooks: the counting function calls the copy, and through a
  // reference it would end up calling itself.
  const TpdfJpegDecoder whole = PdfJpegDecoder();
  const TpdfJpegRowDecoder rows = PdfJpegRowDecoder();
  // Puts the hooks back on every way out, also when an ASSERT returns early. The counting function
  // refers to locals of this test, so it must not stay installed after them. The struct holds
  // references, so the two copies have to be declared before it.
  struct TRestore {
    const TpdfJpegDecoder& Whole;
    const TpdfJpegRowDecoder& Rows;
    ~TRestore() {
      PdfJpegDecoder() = Whole;
      PdfJpegRowDecoder() = Rows;
    }
  } restore{whole, rows};
  int32_t wholeCalls = 0;
  PdfJpegDecoder() = [&](const TBytes& AData, TpdfBitmap& ABitmap, int32_t AReduce) {
    ++wholeCalls;
    return whole(AData, ABitmap, AReduce);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const int32_t n = c.Rgb ? 3 : 1;
    TBytes px(static_cast<size_t>(c.W) * c.H * n);
    for (int32_t y = 0; y < c.H; ++y)
      for (int32_t x = 0; x < c.W; ++x)
        for (int32_t k = 0; k < n; ++k)
          px[(static_cast<size_t>(y) * c.W + x) * n + k] =
              static_cast<uint8_t>(128 + 90 * std::sin((x + 40 * k) / 17.0) * std::cos(y / 11.0) + (x * 3 + y) % 7);
    TBytes jpeg = PdfJpegEncode(px, c.W, c.H, n, 90);
    jpeg.resize(static_cast<size_t>(jpeg.size() * c.Kept));
    auto doc = TpdfDocument::Create();
    auto d = std::make_unique<TpdfDict>();
    d->PutName("Type", "XObject");
    d->PutName("Subtype", "Image");
    d->PutInt("Width", c.W);
    d->PutInt("Height", c.H);
    d->PutName("ColorSpace", c.Rgb ? "DeviceRGB" : "DeviceGray");
    d->PutInt("BitsPerComponent", 8);
    d->PutName("Filter", "DCTDecode");
    if (c.Masked) d->PutRef("SMask", AddGreyImage(doc.get(), c.W, c.H), 0);
    d->PutInt("Length", static_cast<int64_t>(jpeg.size()));
    const int32_t img = doc->AddObject(std::make_unique<TpdfStream>(std::move(d), std::move(jpeg)));
    TpdfPage* page = doc->InsertPage(0, TpdfRect::Create(0, 0, 612, 792));
    page->SetContentData(Bytes("q " + std::to_string(c.Points) + " 0 0 50 72 400 cm /I Do Q"), false);
    Sub(page->ResourcesForWrite(), "XObject")->PutRef("I", img, 0);
    // Saved once, so that both passes start from the same bytes and any difference comes from the
    // decoder they use.
    const TBytes file = doc->SaveToBytes();

    // Once as the rows come, once through the whole image's pixels.
    TBytes made[2];
    int32_t changed[2] = {0, 0};
    // The same rule as the optimiser's: 997 pixels over 130 points are about 552 ppi and shrink,
    // 301 over 301 points are 72 ppi and are only recompressed. In "two rows left", 900 pixels
    // over 20 points come down to about 42, which leaves about two of the 40 rows.
    const bool down = c.W / (c.Points / 72.0) > 225;
    for (int pass = 0; pass < 2; ++pass) {
      // An empty row decoder in the second pass forces the way through the whole image.
      PdfJpegRowDecoder() = pass == 0 ? rows : TpdfJpegRowDecoder();
      wholeCalls = 0;
      auto copy = TpdfDocument::LoadFromBytes(file);
      const TpdfOptimizeReport r = OptimizeObjects(copy.get(), TpdfOptimizeOptions::Default());
      EXPECT_EQ(r.ImagesDownsampled, down ? 1 : 0);
      changed[pass] = r.ImagesDownsampled + r.ImagesRecompressed;
      if (pass == 0 && c.ByRows) EXPECT_EQ(wholeCalls, 0);
      if (pass == 0 && c.Masked) EXPECT_GE(wholeCalls, 1);
      const TpdfObject* now = nullptr;
      // Searches by filter and colour space instead of using the old object number. A source JPEG
      // left as it was matches too, so there is something to compare even when nothing was
      // rewritten.
      for (int32_t num = 1; num <= copy->MaxObjectNumber(); ++num)
        if (auto* s = dynamic_cast<TpdfStream*>(copy->GetObject(num));
            s && s->Dict()->NameValue("Filter", "") == "DCTDecode" && s->Dict()->Has("ColorSpace"))
          now = s;
      ASSERT_NE(now, nullptr);
      made[pass] = now->ToPdfBytes();
    }
    EXPECT_TRUE(made[0] == made[1]);
    // A complete JPEG counts exactly once, as downsampled or as recompressed, never as both. For
    // the cut file it is enough that the two passes agree.
    EXPECT_EQ(changed[0], c.Kept < 1 ? changed[1] : 1);
    EXPECT_EQ(changed[0], changed[1]);
  }
}

// A large plain image kept at its size is recompressed from slices of its inflated samples:
// what it holds is a small part of its samples (a grey RGB one keeps only its grey bytes), and
// the JPEG is the one its whole samples give.
TEST(Optimize, LargePlainImagesRecompressFromSlices) {
  const int32_t w = 1200, h = 800;
  for (const bool greyRgb : {false, true}) {
    SCOPED_TRACE(greyRgb ? "grey rgb" : "rgb");
    TBytes px(static_cast<size_t>(w) * h * 3);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const auto v = static_cast<uint8_t>(128 + 100 * std::sin(x / 29.0) * std::cos(y / 21.0) + (x * 7 + y) % 5);
        uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 3];
        p[0] = v;
        p[1] = greyRgb ? v : static_cast<uint8_t>(255 - v);
        p[2] = greyRgb ? v : static_cast<uint8_t>(x & 0xFF);
      }
    TBytes samples = px;
    if (greyRgb) {
      samples.resize(static_cast<size_t>(w) * h);
      // The three channels are equal, so every third byte gives the grey samples the JPEG should
      // be made from.
      for (size_t i = 0; i < samples.size(); ++i) samples[i] = px[i * 3];
    }
    const TpdfOptimizeOptions o;
    const TBytes expected = PdfJpegEncode(samples, w, h, greyRgb ? 1 : 3, o.JpegQuality);
    auto doc = TpdfDocument::Create();
    auto d = ImageDictFor(w, h, "DeviceRGB");
    TBytes stored = PdfDeflate(px, 6);
    d->PutName("Filter", "FlateDecode");
    d->PutInt("Length", static_cast<int64_t>(stored.size()));
    const int32_t img = doc->AddObject(std::make_unique<TpdfStream>(std::move(d), std::move(stored)));
    TpdfPage* page = doc->InsertPage(0, TpdfRect::Create(0, 0, 612, 792));
    // 1200 pixels over 500 points are about 173 ppi, below 225, so the image keeps its size and is
    // only recompressed.
    page->SetContentData(Bytes("q 500 0 0 333 0 0 cm /I Do Q"), false);
    Sub(page->ResourcesForWrite(), "XObject")->PutRef("I", img, 0);
    const TpdfOptimizeReport r = OptimizeObjects(doc.get(), o);
    EXPECT_EQ(r.ImagesRecompressed, 1);
    EXPECT_TRUE(dynamic_cast<TpdfStream*>(doc->GetObject(img))->Data() == expected);
    const auto all = static_cast<int64_t>(px.size());
    // The RGB image has 2,880,000 sample bytes, of which at most 360,000 may be held at once. The
    // grey one may hold its 960,000 grey bytes plus 384 KB of working space.
    EXPECT_LE(r.SamplesHeld, greyRgb ? all / 3 + 384 * 1024 : all / 8) << r.SamplesHeld << " of " << all;
    // A count of zero would pass the limit above without anything having been measured.
    EXPECT_GT(r.SamplesHeld, 0);
  }
}

// Copies of one JPEG drawn at one size are made once and come out alike; drawn at another size,
// or the same dictionary over other bytes, they are decoded for themselves.
TEST(Optimize, IdenticalImagesAtOneSizeDecodedOnce) {
  ASSERT_TRUE(PdfJpegRowDecoder());
  const TpdfJpegRowDecoder rows = PdfJpegRowDecoder();
  struct TRestore {
    const TpdfJpegRowDecoder& Rows;
    ~TRestore() { PdfJpegRowDecoder() = Rows; }
  } restore{rows};
  int32_t calls = 0;
  PdfJpegRowDecoder() = [&](const TBytes& AData, const TpdfJpegStart& AStart, const TpdfJpegRow& ARow) {
    ++calls;
    return rows(AData, AStart, ARow);
  };
  const int32_t w = 900, h = 600;
  const auto jpeg = [&](int32_t AShift) {
    TBytes px(static_cast<size_t>(w) * h * 3);
    // i % 2700 is the position within a row of 900 × 3 bytes, so the rows are all alike; AShift
    // moves the wave and gives other pixels at the same size.
    for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(128 + 90 * std::sin((i % 2700 + AShift) / 37.0));
    return PdfJpegEncode(px, w, h, 3, 90);
  };
  const TBytes logo = jpeg(0), other = jpeg(5);
  // The fourth page proves something only if the two pictures really differ in their bytes.
  ASSERT_EQ(logo.size() == other.size() && logo == other, false);
  auto doc = TpdfDocument::Create();
  // Pages: the logo at 100 pt, its copy at 100 pt, a copy at 60 pt, another picture at 100 pt.
  const std::pair<const TBytes*, int> pages[] = {{&logo, 100}, {&logo, 100}, {&logo, 60}, {&other, 100}};
  std::vector<int32_t> nums;
  for (size_t i = 0; i < std::size(pages); ++i) {
    auto d = ImageDictFor(w, h, "DeviceRGB");
    d->PutName("Filter", "DCTDecode");
    d->PutInt("Length", static_cast<int64_t>(pages[i].first->size()));
    nums.push_back(doc->AddObject(std::make_unique<TpdfStream>(std::move(d), *pages[i].first)));
    TpdfPage* page = doc->InsertPage(static_cast<int32_t>(i), TpdfRect::Create(0, 0, 612, 792));
    page->SetContentData(Bytes("q " + std::to_string(pages[i].second) + " 0 0 60 72 400 cm /I Do Q"), false);
    Sub(page->ResourcesForWrite(), "XObject")->PutRef("I", nums.back(), 0);
  }
  const TpdfOptimizeReport r = OptimizeObjects(doc.get(), TpdfOptimizeOptions::Default());
  // Decoded are the logo at 100 points, the logo at 60 points and the other picture; the second
  // page takes over the result of the first. A copied image still counts as downsampled, hence 4
  // below.
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(r.ImagesCopied, 1);
  EXPECT_EQ(r.ImagesDownsampled, 4);
  // Compares dictionary and data together, as they would be written to the file.
  const auto data = [&](size_t i) { return dynamic_cast<TpdfStream*>(doc->GetObject(nums[i]))->ToPdfBytes(); };
  EXPECT_TRUE(data(0) == data(1));
  EXPECT_FALSE(data(0) == data(2));
  EXPECT_FALSE(data(0) == data(3));
}
