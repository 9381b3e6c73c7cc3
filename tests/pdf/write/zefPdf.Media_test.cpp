/*
 * Builds small PDF files from text and checks how media annotations are listed, extracted and
 * inserted. AnnotDoc loads the objects it is given, PdfListMedia describes the media found there,
 * and PdfMediaData takes such an item back to the same document to fetch its bytes. The insertion
 * test goes the whole way round: insert, list, extract, save, check with qpdf and load again.
 */
#include "pdf/write/zefPdf.Media.h"

#include <gtest/gtest.h>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Errors.h"
#include "pdf/core/zefPdf.Objects.h"
#include "tests/common/TestSupport.h"
#include "tests/pdf/ToolOracle.h"

namespace zefPdf_Media_test {

using namespace zef::test;

namespace {

// The length is counted from the string, so samples with zero bytes need a string built with an
// explicit size. The line break before endstream is not counted.
std::string Stream(const std::string& dict, const std::string& data) {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// One page whose Annots are the objects from 4 on (given as AAnnots), more objects after.
std::unique_ptr<TpdfDocument> AnnotDoc(const std::string& AAnnots, const std::vector<std::string>& AMore) {
  // Catalog, page tree and page take numbers 1 to 3, so AMore starts at object 4. The references
  // written in the tests rely on this order.
  std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Annots [" + AAnnots + "] >>"};
  objs.insert(objs.end(), AMore.begin(), AMore.end());
  return TpdfDocument::LoadFromBytes(ToBytes(MakePdf(objs)), "");
}

}  // namespace

TEST(Media, MimeTypesTable) {
  // "a.b/ton.WAV" shows that a dot in the directory does not count and that upper case is
  // accepted. An unknown or absent extension gives an empty type, which PdfMediaKindOf turns into
  // mkOther.
  struct {
    const char* Name;
    const char* Mime;
    TpdfMediaKind Kind;
  } cases[] = {{"Film.MP4", "video/mp4", mkVideo}, {"clip.mpeg", "video/mpeg", mkVideo},
               {"a.b/ton.WAV", "audio/wav", mkAudio}, {"teil.prc", "model/prc", mk3D},
               {"noext", "", mkOther},               {"x.txt", "", mkOther}};
  for (const auto& c : cases) {
    EXPECT_EQ(PdfMediaMimeType(c.Name), c.Mime) << c.Name;
    EXPECT_EQ(PdfMediaKindOf(PdfMediaMimeType(c.Name)), c.Kind) << c.Name;
  }
}

// Selector renditions two levels deep, the PV action, a RichMedia preference, a cycle.
TEST(Media, ListsAnnotationKinds) {
  // The extension .bin is no media extension, so the expected video/mp4 has to come from the
  // clip's /CT entry.
  const std::string clip = "<< /S /MR /C << /S /MCD /CT (video/mp4) /D << /F (film.bin) >> >> >>";
  // The strings become objects 4 to 9. Object 4 nests two selectors, with a bare number to skip
  // before the inner one. Object 6 offers a 3D file and a video, and the video is expected. Object
  // 7 leads to selector 9, whose only entry is 9 itself, so it adds no item.
  auto doc = AnnotDoc(
      "4 0 R 5 0 R 6 0 R 7 0 R",
      {"<< /Type /Annot /Subtype /Screen /Rect [1 2 3 4] /A << /S /Rendition /R << /S /SR /R [ 8 << /S /SR /R [" +
           clip + "] >> ] >> >> >>",
       "<< /Type /Annot /Subtype /Screen /Rect [0 0 1 1] /AA << /PV << /S /Rendition /R << /S /MR /C << /S /MCD "
       "/D (ton.mp3) >> >> >> >> >>",
       "<< /Type /Annot /Subtype /RichMedia /Rect [0 0 1 1] /RichMediaContent << /Assets << /Names [(a.u3d) << /F "
       "(a.u3d) >> (b.mp4) << /F (b.mp4) >>] >> >> >>",
       "<< /Type /Annot /Subtype /Screen /Rect [0 0 1 1] /A << /S /Rendition /R 9 0 R >> >>",
       "<< >>", "<< /S /SR /R [9 0 R] >>"});
  const auto items = PdfListMedia(doc.get());
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].AnnotNum, 4);
  EXPECT_EQ(items[0].FileName, "film.bin");
  EXPECT_EQ(items[0].MimeType, "video/mp4");
  EXPECT_FALSE(items[0].Embedded);
  EXPECT_DOUBLE_EQ(items[0].Rect.Top, 4);
  EXPECT_EQ(items[1].FileName, "ton.mp3");
  EXPECT_EQ(items[1].Kind, mkAudio);
  EXPECT_EQ(items[2].FileName, "b.mp4");
  EXPECT_EQ(items[2].Kind, mkVideo);
  // The clip names film.bin but embeds nothing, so the result is empty.
  EXPECT_TRUE(PdfMediaData(doc.get(), items[0]).empty());
  TpdfMediaItem item;
  EXPECT_FALSE(PdfMediaItemAt(doc.get(), 0, 7, item));  // the selector cycle ends
  EXPECT_FALSE(PdfMediaItemAt(doc.get(), 0, 99, item));
}

TEST(Media, SoundToWavTable) {
  ZEF_REQUIRE_PYTHON_MODULE("wave");
  // WAV keeps 8-bit samples unsigned and 16-bit samples signed, low byte first. Signed 8-bit input
  // therefore moves by 128: hex 00 becomes 80 and 7f becomes ff. The 16-bit rows are unsigned,
  // high byte first: hex 1234 less 8000 is 9234 in 16 bits, written as 34 92.
  struct {
    std::string Dict;
    std::string Samples;
    std::string Expect;  // the samples after the header
    int Rate, Channels, Bits;
  } cases[] = {
      {"/R 8000 /B 8 /E /Signed", std::string("\x00\x7f\x80", 3), std::string("\x80\xff\x00", 3), 8000, 1, 8},
      {"/R 11025 /B 16 /C 2", std::string("\x80\x00\x12\x34", 4), std::string("\x00\x00\x34\x92", 4), 11025, 2, 16},
      {"", "ab", "ab", 22050, 1, 8},
      // Hostile values are clamped instead of overflowing the header.
      {"/R 1000000000000000000000000000000 /C 2147483648 /B 16", std::string("\x00\x00", 2), std::string("\x00\x80", 2), 4000000, 64, 16},
  };
  TTempDir dir;
  for (const auto& c : cases) {
    auto doc = AnnotDoc("4 0 R", {"<< /Type /Annot /Subtype /Sound /Rect [0 0 1 1] /Sound 5 0 R >>",
                                  Stream("/Type /Sound " + c.Dict, c.Samples)});
    const auto items = PdfListMedia(doc.get());
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].FileName, "ton.wav");
    const TBytes wav = PdfMediaData(doc.get(), items[0]);
    ASSERT_EQ(wav.size(), 44 + c.Samples.size());
    EXPECT_EQ(ToString(TBytes(wav.begin() + 44, wav.end())), c.Expect) << c.Dict;
    const std::string path = dir.File("s.wav");
    WriteText(path, ToString(wav));
    const TRunResult r = RunProgram({"/usr/bin/python3", "-c",
                                     "import wave,sys\nw=wave.open(sys.argv[1])\n"
                                     "print(w.getframerate(), w.getnchannels(), w.getsampwidth() * 8)",
                                     path});
    EXPECT_EQ(Trim(r.Output), std::to_string(c.Rate) + " " + std::to_string(c.Channels) + " " + std::to_string(c.Bits))
        << c.Dict << r.Output;
  }
}

TEST(Media, InsertListExtract) {
  ZEF_REQUIRE_TOOLS("qpdf");
  TTempDir dir;
  auto doc = AnnotDoc("", {});
  doc->SetVersion("1.4");
  // A name without extension is refused, and the object count of 3 shows that nothing was added
  // before the exception.
  EXPECT_THROW(PdfInsertMedia(doc.get(), 0, TpdfRect::Create(100, 100, 300, 250), "liesmich", ToBytes("x"), nullptr),
               EpdfError);
  EXPECT_EQ(doc->ObjectCount(), 3);
  // The literal is split because the f of ftyp would otherwise continue the hex escape. The size
  // 22 keeps the leading zero bytes: 4 + 16 + 2.
  const TBytes video = ToBytes(std::string("\x00\x00\x00\x18" "ftypmp42 binary \x01\x02", 22));
  const int32_t num =
      PdfInsertMedia(doc.get(), 0, TpdfRect::Create(100, 100, 300, 250), "/tmp/x/Urlaubsfilm-mit-langem-Namen-2024.mp4",
                     video, nullptr);
  const int32_t model = PdfInsertMedia(doc.get(), 0, TpdfRect::Create(300, 300, 400, 330), "teil.u3d", ToBytes("U3D"), nullptr);
  // Inserting raises 1.4 to 1.7, while the 2.0 document below keeps its version.
  EXPECT_EQ(doc->Version(), "1.7");
  const auto items = PdfListMedia(doc.get());
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].AnnotNum, num);
  EXPECT_EQ(items[0].FileName, "Urlaubsfilm-mit-langem-Namen-2024.mp4");
  EXPECT_TRUE(items[0].Embedded);
  EXPECT_EQ(PdfMediaData(doc.get(), items[0]), video);
  EXPECT_EQ(items[1].AnnotNum, model);
  EXPECT_EQ(items[1].Kind, mk3D);
  EXPECT_EQ(ToString(PdfMediaData(doc.get(), items[1])), "U3D");

  const std::string path = dir.File("m.pdf");
  doc->SaveToFile(path);
  EXPECT_EQ(RunProgram({"qpdf", "--check", path}).ExitCode, 0);
  // qpdf's JSON puts u: before text strings, so 15 characters cover that mark and the fixed start
  // of the annotation name.
  const TRunResult q = QpdfJsonQuery(
      path, "a = get(get(get(cat['/Pages'])['/Kids'][0])['/Annots'][0])\n"
            "print(a['/Subtype'], a['/A']['/S'], a['/A']['/R']['/C']['/S'], a['/NM'][:15])");
  EXPECT_EQ(Trim(q.Output), "/Screen /Rendition /MCD u:zefpdf-media-") << q.Output;
  auto newer = AnnotDoc("", {});
  newer->SetVersion("2.0");
  PdfInsertMedia(newer.get(), 0, TpdfRect::Create(0, 0, 50, 50), "a.wav", ToBytes("RIFF"), nullptr);
  EXPECT_EQ(newer->Version(), "2.0");
  auto again = TpdfDocument::LoadFromFile(path);
  const auto reread = PdfListMedia(again.get());
  ASSERT_EQ(reread.size(), 2u);
  EXPECT_EQ(PdfMediaData(again.get(), reread[0]), video);
}

}  // namespace zefPdf_Media_test
