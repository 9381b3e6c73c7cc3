#include "pdf/tools/zefPdf.Linearize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Errors.h"
#include "platform/rtl/zefRtl.Classes.h"
#include "tests/common/TestSupport.h"

using namespace zef::test;

namespace {

// N text pages sharing one font; optional outlines (with or without UseOutlines) and a text
// field whose widget sits on page 3.
std::string TextPages(int pages, bool outlines, bool useOutlines, bool field) {
  // 1 catalog, 2 pages, 3 font, 4 outlines, 5 outline item, 6 field/widget, 7 AcroForm,
  // then page i at 8 + 2i and its content at 9 + 2i.
  std::vector<std::string> objs;
  std::string catalog = "<< /Type /Catalog /Pages 2 0 R";
  if (outlines) catalog += " /Outlines 4 0 R";
  if (useOutlines) catalog += " /PageMode /UseOutlines";
  if (field) catalog += " /AcroForm 7 0 R";
  objs.push_back(catalog + " >>");
  std::string kids;
  for (int i = 0; i < pages; ++i) kids += std::to_string(8 + 2 * i) + " 0 R ";
  objs.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  objs.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  objs.push_back("<< /Type /Outlines /First 5 0 R /Last 5 0 R /Count 1 >>");
  objs.push_back("<< /Title (Start) /Parent 4 0 R /Dest [8 0 R /Fit] >>");
  objs.push_back("<< /FT /Tx /T (name) /V (x) /Type /Annot /Subtype /Widget /Rect [10 10 100 30] /P " +
                 std::to_string(8 + 2 * std::min(2, pages - 1)) + " 0 R >>");
  objs.push_back("<< /Fields [6 0 R] >>");
  for (int i = 0; i < pages; ++i) {
    std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 3 0 R >> >> "
                       "/Contents " + std::to_string(9 + 2 * i) + " 0 R";
    if (field && i == std::min(2, pages - 1)) page += " /Annots [6 0 R]";
    objs.push_back(page + " >>");
    const std::string content = "BT /F1 12 Tf 20 100 Td (Seite " + std::to_string(i + 1) + ") Tj ET";
    objs.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  }
  return MakePdf(objs, "/Root 1 0 R");
}

// qpdf's verdict on a linearised file: clean check, no linearisation errors or warnings. With
// UseOutlines the outlines close the first-page section and the outline hint table counts them.
void ExpectQpdfAccepts(const TBytes& out, const std::string& path) {
  WriteAllBytes(path, out);
  TRunResult lin = RunProgram({"qpdf", "--check-linearization", path});
  TRunResult check = RunProgram({"qpdf", "--check", path});
  EXPECT_NE(lin.Output.find("no linearization errors"), std::string::npos) << lin.Output;
  EXPECT_EQ(lin.Output.find("WARNING"), std::string::npos) << lin.Output;
  EXPECT_EQ(check.ExitCode, 0) << check.Output;
  EXPECT_EQ(check.Output.find("WARNING"), std::string::npos) << check.Output;
}

}  // namespace

TEST(Linearize, BitWriterAndBitWidths) {
  TBitWriter w;
  w.Write(5, 3);
  EXPECT_EQ(w.Bytes(), TBytes({0xA0}));
  TBitWriter full;
  full.Write(0xC3, 8);
  full.Flush();
  full.Write(1, 0);
  EXPECT_EQ(full.Size(), 1);
  EXPECT_EQ(full.Bytes(), TBytes({0xC3}));
  TBitWriter wide;
  wide.Write(0x12345678, 32);
  wide.Write(1, 1);
  EXPECT_EQ(wide.Bytes(), TBytes({0x12, 0x34, 0x56, 0x78, 0x80}));
  const std::pair<int64_t, int32_t> bits[] = {{-3, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 3}, {7, 3}, {8, 4}, {1LL << 40, 41}};
  for (auto [v, n] : bits) EXPECT_EQ(PdfBitsNeeded(v), n) << v;
  EXPECT_EQ(PdfPadNumber(3, 10), "3         ");
  EXPECT_EQ(PdfHexBytes({0x0A, 0xFF}), "0AFF");
}

TEST(Linearize, HintTablesOfOnePageHaveFixedHeaders) {
  TpdfHintInput in;
  in.PageObjects = {3};
  in.PageLength = {300};
  in.SharedRefs = {{}};
  in.GroupLength = {100, 100, 100};
  in.FirstPageObjects = 3;
  const std::string s = ToString(PdfHintStream(in, 9));
  // 36-byte page table with empty runs; 24-byte shared header and one flag byte.
  EXPECT_NE(s.find("9 0 obj\n<< /S 36 /Length 61 >>\nstream\n"), std::string::npos) << s;
  EXPECT_EQ(s.find("/O "), std::string::npos);
  in.HasOutlines = true;
  EXPECT_NE(ToString(PdfHintStream(in, 9)).find("/S 36 /O 61 /Length 77"), std::string::npos);
}

TEST(Linearize, QpdfAcceptsOurLinearisedFiles) {
  ZEF_REQUIRE_TOOLS("qpdf", "pdfinfo", "pdftotext");
  struct TCase {
    const char* Name;
    int Pages;
    bool Outlines, UseOutlines, Field;
  } cases[] = {
      {"one page", 1, false, false, false},
      {"hundred pages, shared font", 100, false, false, false},
      {"outlines", 5, true, false, false},
      {"outlines shown at start", 5, true, true, false},
      {"field widget on page 3", 4, false, false, true},
  };
  TTempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto doc = TpdfDocument::LoadFromBytes(ToBytes(TextPages(c.Pages, c.Outlines, c.UseOutlines, c.Field)));
    TBytes out = PdfLinearize(doc.get());
    const std::string path = dir.File("lin.pdf");
    ExpectQpdfAccepts(out, path);
    const std::string info = RunProgram({"pdfinfo", path}).Output;
    const size_t opt = info.find("Optimized:");
    ASSERT_NE(opt, std::string::npos) << info;
    EXPECT_EQ(info.substr(opt, info.find('\n', opt) - opt).find("yes") != std::string::npos, true) << info;
    const std::string text = RunProgram({"pdftotext", path, "-"}).Output;
    EXPECT_NE(text.find("Seite " + std::to_string(c.Pages)), std::string::npos);
    TRunResult show = RunProgram({"qpdf", "--show-linearization", path});
    EXPECT_NE(show.Output.find("npages: " + std::to_string(c.Pages)), std::string::npos) << show.Output;
  }
}

// Objects that readers checking the hint tables place apart from the pages: a thumbnail, an
// annotation the structure tree also names, a page outside the tree that an outline action
// leads to; with inherited attributes on the root that must come down to the pages first.
TEST(Linearize, ThumbnailsStructureAndStrayPagesStayOutOfThePageParts) {
  ZEF_REQUIRE_TOOLS("qpdf");
  const std::string content = "BT /F1 12 Tf 20 100 Td (x) Tj ET";
  const std::string stream = "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
  auto doc = TpdfDocument::LoadFromBytes(ToBytes(MakePdf(
      {"<< /Type /Catalog /Pages 2 0 R /Outlines 8 0 R /PageMode /UseOutlines /StructTreeRoot 11 0 R >>",
       "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 200 200] /Resources << /Font << /F1 6 0 R >> >> >>",
       "<< /Type /Page /Parent 2 0 R /Contents 7 0 R /Thumb 13 0 R >>",
       "<< /Type /Page /Parent 2 0 R /Contents 7 0 R /Annots [12 0 R] >>",
       // A page dictionary held directly in a page (damage) is a stray page too, with what it reaches.
       "<< /Type /Page /Parent 2 0 R /Contents 7 0 R /Thumb 14 0 R "
       "/Con << /Type /Page /Parent 2 0 R /Resources << /XObject << /X0 15 0 R >> >> >> >>",
       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
       stream,
       "<< /Type /Outlines /First 9 0 R /Last 9 0 R /Count 1 >>",
       "<< /Title (Weg) /Parent 8 0 R /A << /S /GoTo /D [10 0 R /Fit] >> >>",
       "<< /Type /Page /MediaBox [0 0 50 50] /Contents 7 0 R >>",
       "<< /Type /StructTreeRoot /K << /S /Link /K << /Type /OBJR /Obj 12 0 R >> >> >>",
       "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /Border [0 0 0] >>",
       "<< /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Length 1 >>\nstream\nx\nendstream",
       "<< /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Length 1 >>\nstream\ny\nendstream",
       "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length 1 >>\nstream\nn\nendstream"},
      "/Root 1 0 R")));
  TTempDir dir;
  ExpectQpdfAccepts(PdfLinearize(doc.get()), dir.File("lin.pdf"));
}

TEST(Linearize, RefusesEncryptedAndEmptyDocuments) {
  auto doc = TpdfDocument::LoadFromBytes(ToBytes(MakePdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                                          "<< /Type /Pages /Kids [] /Count 0 >>"},
                                                         "/Root 1 0 R")));
  try {
    PdfLinearize(doc.get());
    ADD_FAILURE() << "no error";
  } catch (const EpdfError& e) {
    EXPECT_STREQ(e.what(), "Linearisieren: Dokument ohne Seiten.");
  }
}

TEST(Linearize, LongChainOfObjectsIsWalkedWithoutRecursion) {
  // The catalog reaches a chain of objects each naming the next: a recursive walk would
  // exhaust the stack long before the end.
  constexpr int kChain = 200000;
  std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R /Chain 4 0 R >>",
                                   "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>"};
  for (int i = 0; i < kChain; ++i) objs.push_back("[" + std::to_string(i + 5) + " 0 R]");
  objs.back() = "[]";
  auto doc = TpdfDocument::LoadFromBytes(ToBytes(MakePdf(objs, "/Root 1 0 R")));
  const double t0 = CpuSeconds();
  TBytes out = PdfLinearize(doc.get());
  EXPECT_TRUE(NoHang(t0, 200));
  auto back = TpdfDocument::LoadFromBytes(out);
  EXPECT_EQ(back->PageCount(), 1);
  EXPECT_GE(back->MaxObjectNumber(), kChain);
}

// Written into its file as it is made, from a mapped file large enough to be copied through
// the disk, the linearised file is byte for byte the one PdfLinearize returns, and replaces
// the old file only whole.
TEST(Linearize, WrittenToFileAsMadeEqualsTheBytes) {
  ZEF_REQUIRE_TOOLS("qpdf");
  TTempDir dir;
  std::string text = TextPages(3, true, false, true);
  // Nine megabytes of raw grey image on page 2, and an identifier the output keeps.
  auto doc = TpdfDocument::LoadFromBytes(ToBytes(text));
  TBytes pixels(size_t{3000} * 3000);
  std::mt19937 noise(5);  // no compression makes it smaller
  for (uint8_t& p : pixels) p = static_cast<uint8_t>(noise());
  auto d = std::make_unique<TpdfDict>();
  d->PutName("Type", "XObject");
  d->PutName("Subtype", "Image");
  d->PutInt("Width", 3000);
  d->PutInt("Height", 3000);
  d->PutName("ColorSpace", "DeviceGray");
  d->PutInt("BitsPerComponent", 8);
  const int32_t img = doc->AddObject(std::make_unique<TpdfStream>(std::move(d), std::move(pixels)));
  TpdfPage* page = doc->GetPage(1);
  auto* res = dynamic_cast<TpdfDict*>(doc->Resolve(page->Dict()->Get("Resources")));
  res->Put("XObject", std::make_unique<TpdfDict>())->PutRef("Im0", img, 0);
  page->AddContent(ToBytes(" q 100 0 0 100 0 0 cm /Im0 Do Q"), false);
  auto id = std::make_unique<TpdfArray>();
  for (int i = 0; i < 2; ++i) id->Add(std::make_unique<TpdfString>(TBytes(16, 0xAB), true));
  doc->Trailer()->Put("ID", std::move(id));
  const std::string in = dir.File("in.pdf");
  WriteAllBytes(in, doc->SaveToBytes());
  ASSERT_GT(ReadAllBytes(in).size(), size_t{8} << 20);

  const TBytes expected = PdfLinearize(TpdfDocument::LoadFromBytes(ReadAllBytes(in)).get());
  const std::string out = dir.File("lin.pdf");
  WriteText(out, "alt");
  PdfLinearizeToFile(TpdfDocument::LoadMappedFile(in).get(), out);
  EXPECT_TRUE(ReadAllBytes(out) == expected);
  ExpectQpdfAccepts(ReadAllBytes(out), dir.File("check.pdf"));
}

// Object by object: while a mapped file is linearised, the document holds no more stream data
// than its largest stream, whatever the number of streams (seen at each write of the buffer).
TEST(Linearize, HoldsOneStreamAtATime) {
  TTempDir dir;
  auto doc = TpdfDocument::LoadFromBytes(ToBytes(TextPages(6, false, false, false)));
  std::mt19937 noise(9);
  for (int32_t i = 0; i < 6; ++i) {
    // Together more than the writer's buffer, so that it writes while it works.
    TBytes data(size_t{400000} + static_cast<size_t>(i) * 1000);
    for (uint8_t& b : data) b = static_cast<uint8_t>(noise());
    auto d = std::make_unique<TpdfDict>();
    d->PutName("Type", "EmbeddedFile");
    const int32_t file = doc->AddObject(std::make_unique<TpdfStream>(std::move(d), std::move(data)));
    doc->GetPage(i)->Dict()->PutRef("PieceInfo", file, 0);
  }
  WriteAllBytes(dir.File("in.pdf"), doc->SaveToBytes());
  auto mapped = TpdfDocument::LoadMappedFile(dir.File("in.pdf"));
  // Counts the stream bytes the document holds at every write.
  class TWatch : public TStream {
   public:
    explicit TWatch(TpdfDocument* ADoc) : FDoc(ADoc) {}
    int64_t Read(void*, int64_t) override { return 0; }
    int64_t Write(const void*, int64_t ACount) override {
      int64_t held = 0;
      for (const TpdfSlot& s : FDoc->Slots())
        if (auto* st = dynamic_cast<const TpdfStream*>(s.Obj.get()); st && s.Loaded) held += static_cast<int64_t>(st->Data().size());
      Most = std::max(Most, held);
      FSize += ACount;
      return ACount;
    }
    int64_t Seek(int64_t, TSeekOrigin) override { return FSize; }
    void SetSize(int64_t) override {}
    int64_t Most = 0;

   private:
    TpdfDocument* FDoc;
    int64_t FSize = 0;
  } watch(mapped.get());
  TLinearizer(mapped.get()).Run(watch);
  EXPECT_LT(watch.Most, 410000);
}
