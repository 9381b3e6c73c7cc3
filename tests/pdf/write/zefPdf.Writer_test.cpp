#include "pdf/write/zefPdf.Writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <sstream>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Filters.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/image/zefPdf.Images.h"
#include "pdf/image/zefPdf.Jpeg.h"
#include "pdf/render/zefPdf.Render.Skia.h"
#include "pdf/text/zefPdf.SystemFonts.h"
#include "pdf/text/zefPdf.TrueType.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "tests/common/RenderCompare.h"
#include "tests/common/SfntBuilder.h"
#include "tests/common/TestSupport.h"

using namespace zef::test;

namespace {

const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kLiberation = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

struct TFontSpec {
  uint16_t FsType = 0;
  std::string PostScriptName = "Test Font";
  std::string FullName = "Test Font Regular";
  bool Cff = false;
};

// 400 glyphs, advance 500 + glyph number; space -> 3, A..Z -> 10.., a..z -> 40..,
// Ä -> 70, U+1F600 -> 71, U+4E00.. -> 100.. (250 characters); A and U+0391 share glyph 10.
TBytes TestFont(const TFontSpec& spec = {}) {
  std::vector<TBytes> glyphs(400);
  glyphs[10] = SimpleGlyph({{{0, 0, true}, {400, 0, true}, {200, 700, true}}});
  TSfntOptions o;
  for (uint16_t g = 0; g < 400; ++g) o.Advances.push_back(500 + g);
  o.Cmap = CmapTable({{3, 10,
                       CmapFormat12({{0x20, 0x20, 3},
                                     {0x41, 0x5A, 10},
                                     {0x61, 0x7A, 40},
                                     {0xC4, 0xC4, 70},
                                     {0x391, 0x391, 10},
                                     {0x4E00, 0x4E00 + 249, 100},
                                     {0x1F600, 0x1F600, 71}})}});
  std::vector<TNameRecord> names;
  if (!spec.FullName.empty()) names.push_back({3, 1, 1033, 4, spec.FullName});
  if (!spec.PostScriptName.empty()) names.push_back({3, 1, 1033, 6, spec.PostScriptName});
  o.Name = NameTable(names);
  TBe os2;
  os2.U16(1).S16(500).U16(400).U16(5).U16(spec.FsType).Zeros(60);
  o.Os2 = os2.B;
  if (spec.Cff) o.Extra["CFF "] = TBytes{1, 0, 4, 1, 0, 0, 0, 0};
  return MakeGlyfFont(glyphs, o);
}

// A document with one empty A4 page.
std::unique_ptr<TpdfDocument> NewDoc() {
  auto doc = TpdfDocument::Create();
  doc->InsertPage(-1, TpdfRect::Create(0, 0, 595, 842));
  return doc;
}

std::string Content(const TpdfCanvas& c) { return ToString(c.ContentBytes()); }

// The Type0 dictionary a page resource name stands for.
TpdfDict* PageFont(TpdfDocument& doc, int page, const std::string& name) {
  TpdfDict* fonts = doc.DictDict(doc.GetPage(page)->Resources(), "Font");
  return doc.ResolveDict(fonts ? fonts->Get(name) : nullptr);
}

TpdfDict* Descendant(TpdfDocument& doc, TpdfDict* type0) {
  TpdfArray* a = doc.DictArray(type0, "DescendantFonts");
  return a ? doc.ResolveDict(a->Items(0)) : nullptr;
}

std::string StreamText(TpdfDocument& doc, TpdfObject* o) { return ToString(doc.StreamData(doc.ResolveStream(o))); }

std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "";
}

// Pixels that are clearly not white; a text-only page covers little of its area, so
// render differences are weighed against this.
double InkFraction(const TBytes& ARgba) {
  size_t ink = 0;
  for (size_t i = 0; i + 3 < ARgba.size(); i += 4)
    if (ARgba[i + 3] > 128 && std::min({ARgba[i], ARgba[i + 1], ARgba[i + 2]}) < 160) ++ink;
  return ARgba.empty() ? 0 : static_cast<double>(ink) / static_cast<double>(ARgba.size() / 4);
}

// Our rendering against poppler's (and MuPDF's): differences stay a small part of what was drawn.
void ExpectRendersLikePoppler(const std::string& APdf, const std::string& APrefix) {
  auto loaded = TpdfDocument::LoadFromFile(APdf);
  std::vector<std::string> warnings;
  ISkImage img = PdfRenderPageToImage(loaded.get(), 0, &warnings, 1);
  ASSERT_TRUE(img);
  EXPECT_TRUE(warnings.empty());
  const TBytes px = PdfSkImagePixels(img);
  const double ink = InkFraction(px);
  EXPECT_GT(ink, 0.001);
  for (bool mupdf : {false, true}) {
    if (mupdf && !zef::test::HaveOracle("mutool")) continue;
    const std::string ref =
        mupdf ? RenderWithMutool(APdf, 0, 72, APrefix + "-mu") : RenderWithPdftoppm(APdf, 0, 72, APrefix);
    ASSERT_FALSE(ref.empty());
    const TImageDiff d = CompareWithPng(px, img->Width(), img->Height(), ref);
    ASSERT_TRUE(d.SameSize) << d.Message;
    // Glyph edges are smoothed a little differently; a missing or wrong glyph differs in
    // most of its pixels.
    EXPECT_LT(d.DifferentFraction, ink / 3) << "ink " << ink << (mupdf ? " mutool" : " pdftoppm");
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Writer fonts

TEST(WriterFontsTest, CacheKeysAndFaces) {
  ZEF_REQUIRE_FILES(kDejaVu);
  TpdfWriterFonts fonts;
  TpdfWriterFont* a = fonts.FromFile(kDejaVu, 0);
  EXPECT_EQ(fonts.FromFile(kDejaVu, 0), a);
  const TBytes data = TestFont();
  EXPECT_NE(fonts.FromData("key", data, 0), fonts.FromData("KEY", data, 0));
  // A cached key does not look at the data again.
  EXPECT_EQ(fonts.FromData("key", TBytes(), 0), fonts.FromData("key", data, 0));
  const TBytes ttc = MakeCollection({TestFont({0, "FaceZero"}), TestFont({0, "FaceOne"})});
  TpdfWriterFont* f0 = fonts.FromData("ttc", ttc, 0);
  TpdfWriterFont* f1 = fonts.FromData("ttc", ttc, 1);
  ASSERT_NE(f0, f1);
  EXPECT_EQ(f1->Font().PostScriptName(), "FaceOne");
  // Unreadable data adds nothing.
  const int32_t before = fonts.Count();
  EXPECT_EQ(ErrorOf([&] { fonts.FromData("bad", TBytes(5, 0), 0); }), "Schriftdatei ist zu kurz.");
  EXPECT_EQ(fonts.Count(), before);
}

// Jobs of one process (a folder run) share a font file's parsed face and its compressed
// subsets; a file written anew between jobs is a new face.
TEST(WriterFontsTest, JobsShareFontFilesUntilTheyChange) {
  TTempDir dir;
  const std::string file = dir.File("font.ttf");
  WriteAllBytes(file, TestFont({0, "FirstFace"}));
  struct TJob {
    const TpdfTrueType* Face = nullptr;
    std::string Name;
    TBytes Program;
    int64_t Length1 = 0;
  };
  auto job = [&](const std::string& AText) {
    auto doc = NewDoc();
    TpdfWriterFonts fonts;
    TpdfWriterFont* f = fonts.FromFile(file, 0);
    TpdfCanvas c(&fonts, doc->GetPage(0));
    c.SetFont(f, 12);
    c.Text(10, 10, AText);
    c.Finish();
    fonts.Finish();
    TJob r;
    r.Face = &f->Font();
    r.Name = f->Font().PostScriptName();
    TpdfDict* fd = doc->DictDict(Descendant(*doc, PageFont(*doc, 0, "NF1")), "FontDescriptor");
    TpdfStream* program = fd ? doc->ResolveStream(fd->Get("FontFile2")) : nullptr;
    if (program) {
      r.Program = doc->StreamData(program);
      r.Length1 = program->Dict()->IntValue("Length1", 0);
    }
    return r;
  };
  const TJob first = job("A"), second = job("A"), other = job("B");
  EXPECT_EQ(second.Face, first.Face);
  ASSERT_FALSE(first.Program.empty());
  EXPECT_EQ(second.Program, first.Program);
  EXPECT_EQ(first.Length1, static_cast<int64_t>(first.Program.size()));
  EXPECT_EQ(TpdfTrueType(first.Program).NumGlyphs(), 400);
  // Another glyph set is a subset of its own.
  EXPECT_EQ(other.Face, first.Face);
  EXPECT_NE(other.Program, first.Program);
  EXPECT_FALSE(TpdfTrueType(first.Program).GlyphSpan(10).empty());
  EXPECT_TRUE(TpdfTrueType(other.Program).GlyphSpan(10).empty());
  WriteAllBytes(file, TestFont({0, "SecondFaceWithALongerName"}));
  const TJob changed = job("A");
  EXPECT_EQ(changed.Name, "SecondFaceWithALongerName");
}

TEST(WriterFontsTest, EmbeddingPermission) {
  struct TCase {
    uint16_t FsType;
    bool Refused;
  } cases[] = {{2, true}, {0x0102, true}, {0, false}, {4, false}, {8, false}, {0x0100, false}};
  for (const auto& c : cases) {
    TpdfWriterFonts fonts;
    const std::string err = ErrorOf([&] { fonts.FromData("f", TestFont({c.FsType}), 0); });
    if (c.Refused)
      EXPECT_EQ(err, "Die Schrift \"Test Font Regular\" darf laut Lizenz nicht eingebettet werden.") << c.FsType;
    else
      EXPECT_EQ(err, "") << c.FsType;
    // A refused font is parsed and refused again on the next request.
    EXPECT_EQ(ErrorOf([&] { fonts.FromData("f", TestFont({c.FsType}), 0); }), err);
  }
}

TEST(WriterFontsTest, EncodeMeasureAndMissing) {
  TpdfWriterFonts fonts;
  TpdfWriterFont* f = fonts.FromData("t", TestFont(), 0);
  // U+1F600 is one character and one code; Ä maps to 70.
  EXPECT_EQ(f->Encode("A\xC3\x84\xF0\x9F\x98\x80"), (TBytes{0, 10, 0, 70, 0, 71}));
  // Characters without glyphs give 0000 and are not recorded.
  TpdfWriterFonts fonts2;
  TpdfWriterFont* g = fonts2.FromData("t", TestFont(), 0);
  EXPECT_EQ(g->Encode("\xC3\xA9!"), (TBytes{0, 0, 0, 0}));
  EXPECT_TRUE(g->Used().empty());
  // Two characters on one glyph: the first one encoded wins.
  g->Encode("\xCE\x91");  // U+0391
  g->Encode("A");
  EXPECT_EQ(g->Used().at(10), U'\u0391');
  // Width in thousandths of an em times size / 1000; a missing glyph counts with glyph 0.
  EXPECT_DOUBLE_EQ(f->TextWidth("AB", 10), (510 + 511) * 10 / 1000.0);
  EXPECT_DOUBLE_EQ(f->TextWidth("\xC3\xA9", 10), 500 * 10 / 1000.0);
  EXPECT_EQ(f->Missing("A\xC3\xA9\n\xC3\xA9!"), "\xC3\xA9\xC3\xA9!");
  EXPECT_EQ(f->Missing("AB"), "");
  EXPECT_DOUBLE_EQ(f->Ascent(10), 0.8 * 10 * 1000 / 1000);
}

TEST(WriterFontsTest, TrueTypeFontObjects) {
  auto doc = NewDoc();
  TpdfWriterFonts fonts;
  TpdfWriterFont* f = fonts.FromData("t", TestFont(), 0);
  TpdfCanvas c(&fonts, doc->GetPage(0));
  c.SetFont(f, 12);
  c.Text(10, 10, "ABC I\xF0\x9F\x98\x80");  // glyphs 3, 10, 11, 12, 18, 71
  c.Finish();
  fonts.Finish();
  TpdfDict* type0 = PageFont(*doc, 0, "NF1");
  ASSERT_TRUE(type0);
  EXPECT_EQ(type0->NameValue("Subtype", ""), "Type0");
  EXPECT_EQ(type0->NameValue("Encoding", ""), "Identity-H");
  const std::string base = type0->NameValue("BaseFont", "");
  EXPECT_EQ(base, f->SubsetTag({3, 10, 11, 12, 18, 71}) + "+TestFont");
  EXPECT_EQ(base.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), 6u);
  TpdfDict* cid = Descendant(*doc, type0);
  ASSERT_TRUE(cid);
  EXPECT_EQ(cid->NameValue("Subtype", ""), "CIDFontType2");
  EXPECT_EQ(cid->NameValue("CIDToGIDMap", ""), "Identity");
  EXPECT_EQ(cid->Get("W")->ToPdfString(), "[3 [503] 10 [510 511 512] 18 [518] 71 [571]]");
  TpdfDict* fd = doc->DictDict(cid, "FontDescriptor");
  ASSERT_TRUE(fd);
  EXPECT_EQ(fd->IntValue("Flags", 0), 32);
  EXPECT_EQ(fd->IntValue("StemV", 0), 80);
  const std::string cmap = StreamText(*doc, type0->Get("ToUnicode"));
  EXPECT_NE(cmap.find("6 beginbfchar\n<0003> <0020>\n<000A> <0041>\n"), std::string::npos) << cmap;
  EXPECT_NE(cmap.find("<0047> <D83DDE00>\n"), std::string::npos) << cmap;
  // The embedded subset keeps the used outlines under their numbers and drops the others.
  TpdfStream* file = doc->ResolveStream(fd->Get("FontFile2"));
  ASSERT_TRUE(file);
  const TBytes program = doc->StreamData(file);
  EXPECT_EQ(file->Dict()->IntValue("Length1", 0), static_cast<int64_t>(program.size()));
  TpdfTrueType sub(program);
  EXPECT_EQ(sub.NumGlyphs(), 400);
  EXPECT_FALSE(sub.GlyphSpan(10).empty());
  // The same glyph set gives the same tag in another run.
  TpdfWriterFonts again;
  EXPECT_EQ(again.FromData("t", TestFont(), 0)->SubsetTag({3, 10, 11, 12, 18, 71}), base.substr(0, 6));
}

TEST(WriterFontsTest, ToUnicodeBlocksAndEmptyFonts) {
  auto doc = NewDoc();
  TpdfWriterFonts fonts;
  TpdfWriterFont* many = fonts.FromData("many", TestFont(), 0);
  TpdfWriterFont* none = fonts.FromData("none", TestFont({0, "", ""}), 0);
  std::string cjk;
  for (char32_t cp = 0x4E00; cp < 0x4E00 + 250; ++cp) AppendUtf8(cjk, cp);
  TpdfCanvas c(&fonts, doc->GetPage(0));
  c.SetFont(many, 10);
  c.Text(0, 0, cjk);
  c.SetFont(none, 10);
  c.Text(0, 20, "\xC3\xA9");
  c.Finish();
  fonts.Finish();
  const std::string cmap = StreamText(*doc, PageFont(*doc, 0, "NF1")->Get("ToUnicode"));
  const auto count = [&](const std::string& what) {
    int n = 0;
    for (size_t at = cmap.find(what); at != std::string::npos; at = cmap.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("\n100 beginbfchar\n"), 2);
  EXPECT_EQ(count("\n50 beginbfchar\n"), 1);
  EXPECT_EQ(count("endbfchar"), 3);
  // No glyph used: empty W, no bfchar block, base name "Font" with a tag.
  TpdfDict* empty = PageFont(*doc, 0, "NF2");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->NameValue("BaseFont", "").substr(6), "+Font");
  EXPECT_EQ(Descendant(*doc, empty)->Get("W")->ToPdfString(), "[]");
  EXPECT_EQ(StreamText(*doc, empty->Get("ToUnicode")).find("beginbfchar"), std::string::npos);
}

TEST(WriterFontsTest, WholeFontsWhenSubsettingIsRefusedOrOutlinesAreCff) {
  auto doc = NewDoc();
  TpdfWriterFonts fonts;
  TpdfWriterFont* noSubset = fonts.FromData("ns", TestFont({0x0100}), 0);
  // A CFF face inside a collection: only that face is embedded.
  const TBytes otc = MakeCollection({TestFont({0, "CffZero", "Cff Zero", true}), TestFont({0, "CffOne", "Cff One", true})});
  TpdfWriterFont* cff = fonts.FromData("otc", otc, 1);
  TpdfCanvas c(&fonts, doc->GetPage(0));
  c.SetFont(noSubset, 10);
  c.Text(0, 0, "A");
  c.SetFont(cff, 10);
  c.Text(0, 20, "B");
  c.Finish();
  fonts.Finish();

  TpdfDict* whole = PageFont(*doc, 0, "NF1");
  EXPECT_EQ(whole->NameValue("BaseFont", "").substr(6), "+TestFont");
  TpdfDict* fd = doc->DictDict(Descendant(*doc, whole), "FontDescriptor");
  EXPECT_EQ(doc->StreamData(doc->ResolveStream(fd->Get("FontFile2"))), noSubset->Font().Data());

  TpdfDict* otf = PageFont(*doc, 0, "NF2");
  EXPECT_EQ(otf->NameValue("BaseFont", ""), "CffOne");
  TpdfDict* cid = Descendant(*doc, otf);
  EXPECT_EQ(cid->NameValue("Subtype", ""), "CIDFontType0");
  EXPECT_FALSE(cid->Has("CIDToGIDMap"));
  TpdfDict* cfd = doc->DictDict(cid, "FontDescriptor");
  TpdfStream* file = doc->ResolveStream(cfd->Get("FontFile3"));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->Dict()->NameValue("Subtype", ""), "OpenType");
  const TBytes program = doc->StreamData(file);
  ASSERT_GT(program.size(), 4u);
  EXPECT_NE(std::string(program.begin(), program.begin() + 4), "ttcf");
  EXPECT_LT(program.size(), otc.size() * 2 / 3);
  TpdfTrueType face(program);
  EXPECT_EQ(face.PostScriptName(), "CffOne");
  EXPECT_TRUE(face.IsCFF());
  EXPECT_EQ(face.Advance(71), 571);
}

// Tables of a crafted face that overlap to claim more than the file: the face is not
// copied out table by table (which could take gigabytes), the file is kept as it is.
TEST(WriterFontsTest, CraftedCollectionFaceIsNotBlownUp) {
  TFontSpec spec;
  spec.Cff = true;
  TBytes face = TestFont(spec);
  TBytes otc = MakeCollection({face});
  const uint32_t at = uint32_t(otc[12]) << 24 | uint32_t(otc[13]) << 16 | uint32_t(otc[14]) << 8 | otc[15];
  const uint32_t tables = uint32_t(otc[at + 4]) << 8 | otc[at + 5];
  for (uint32_t i = 0; i < tables; ++i) {
    const size_t rec = at + 12 + 16 * size_t(i);
    const std::string tag(otc.begin() + rec, otc.begin() + rec + 4);
    if (tag != "CFF " && tag != "post") continue;
    for (int k = 0; k < 4; ++k) otc[rec + 8 + k] = 0;  // offset 0
    const uint32_t len = static_cast<uint32_t>(otc.size());
    for (int k = 0; k < 4; ++k) otc[rec + 12 + k] = static_cast<uint8_t>(len >> (24 - 8 * k));
  }
  TpdfTrueType t(otc, 0);
  ASSERT_TRUE(t.IsCFF());
  EXPECT_EQ(t.FaceData(), otc);
  // An honest collection face comes out as a font file of its own.
  EXPECT_EQ(TpdfTrueType(MakeCollection({face, face}), 1).FaceData().size(), face.size());
}

TEST(WriterFontsTest, OneCollectionForTwoDocuments) {
  auto doc1 = NewDoc();
  auto doc2 = NewDoc();
  TpdfWriterFonts fonts;
  TpdfWriterFont* f = fonts.FromData("t", TestFont(), 0);
  for (TpdfDocument* d : {doc1.get(), doc2.get()}) {
    TpdfCanvas c(&fonts, d->GetPage(0));
    c.SetFont(f, 10);
    c.Text(0, 0, d == doc1.get() ? "A" : "B");
    c.Finish();
  }
  fonts.Finish();
  for (TpdfDocument* d : {doc1.get(), doc2.get()}) {
    TpdfDict* type0 = PageFont(*d, 0, "NF1");
    ASSERT_TRUE(type0) << "a document was left with a null font object";
    // The record is not reset: both subsets hold both glyphs.
    EXPECT_EQ(Descendant(*d, type0)->Get("W")->ToPdfString(), "[10 [510 511]]");
  }
  // A second Finish changes nothing.
  const int32_t count = doc1->ObjectCount();
  fonts.Finish();
  EXPECT_EQ(doc1->ObjectCount(), count);
  // Documents made, written and freed one after the other (a new one may take the old
  // one's address) each get their font.
  for (int round = 0; round < 3; ++round) {
    auto doc = NewDoc();
    TpdfCanvas c(&fonts, doc->GetPage(0));
    c.SetFont(f, 10);
    c.Text(0, 0, "C");
    c.Finish();
    fonts.Finish();
    EXPECT_TRUE(PageFont(*doc, 0, "NF1")) << round;
  }
}

TEST(WriterFontsTest, SystemPrefersTrueTypeTwins) {
  ZEF_REQUIRE_FILES(kLiberation, "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf");
  TpdfWriterFonts fonts;
  TpdfWriterFont* h = fonts.System("Helvetica", false, false);
  EXPECT_FALSE(h->Font().IsCFF());
  EXPECT_EQ(h->Font().PostScriptName(), "LiberationSans");
  EXPECT_EQ(fonts.System("Arial", false, false), h);
  EXPECT_EQ(fonts.System("Helvetica", true, false)->Font().PostScriptName(), "LiberationSans-Bold");
  // A CFF family without a TrueType twin stays what it is (embedded whole).
  EXPECT_TRUE(fonts.System("Nimbus Sans", false, false)->Font().IsCFF());
}

// ---------------------------------------------------------------------------------------
// Canvas

TEST(CanvasTest, ContentLines) {
  auto doc = NewDoc();
  TpdfWriterFonts fonts;
  TpdfWriterFont* f = fonts.FromData("t", TestFont(), 0);
  TpdfCanvas c(&fonts, doc->GetPage(0));
  EXPECT_EQ(Content(c), "q\n");
  c.SetFont(f, 10);
  c.Text(72, 700, "Ab");
  c.Text(72, 680, "");
  c.Text(72, 660, "A");
  EXPECT_EQ(Content(c),
            "q\n0 0 0 rg\nBT\n/NF1 10 Tf\n72 700 Td\n<000A0029> Tj\nET\n"
            "0 0 0 rg\nBT\n/NF1 10 Tf\n72 660 Td\n<000A> Tj\nET\n");

  TpdfCanvas s(&fonts, doc->GetPage(0));
  s.SetFont(f, 10);
  s.SetHorizontalScaling(5);
  EXPECT_EQ(s.HorizontalScaling(), 10);
  s.SetHorizontalScaling(2000);
  EXPECT_EQ(s.HorizontalScaling(), 1000);
  s.SetHorizontalScaling(50);
  EXPECT_DOUBLE_EQ(s.TextWidth("AB"), f->TextWidth("AB", 10) / 2);
  s.SetFillCMYK(0, 0.5, 1, 0);
  s.Text(0, 0, "A");
  s.SetStrokeColor(1, 0, 0);
  s.SetLineWidth(0.25);
  s.Line(0, 0, 10, 10);
  s.Rectangle(TpdfRect::Create(1, 2, 4, 6), false, false);
  s.Rectangle(TpdfRect::Create(1, 2, 4, 6), true, true);
  s.SetDash({3, 2});
  s.SetDash({});
  s.Ellipse(TpdfRect::Create(0, 0, 2, 2), false, true);
  EXPECT_EQ(Content(s),
            "q\n0 0.5 1 0 k\nBT\n/NF1 10 Tf\n50 Tz\n0 0 Td\n<000A> Tj\nET\n"
            "1 0 0 RG\n0.25 w\n0 0 m\n10 10 l\nS\n"
            "1 2 3 4 re\nn\n"
            "0 0.5 1 0 k\n1 0 0 RG\n0.25 w\n1 2 3 4 re\nB\n"
            "[3 2] 0 d\n[] 0 d\n"
            "1 0 0 RG\n0.25 w\n2 1 m\n2 1.552285 1.552285 2 1 2 c\n0.447715 2 0 1.552285 0 1 c\n"
            "0 0.447715 0.447715 0 1 0 c\n1.552285 0 2 0.447715 2 1 c\nh\nS\n");
}

TEST(CanvasTest, PageAppendAndResourceNames) {
  auto doc = NewDoc();
  TpdfPage* page = doc->GetPage(0);
  TpdfWriterFonts fonts;
  {
    TpdfCanvas c(&fonts, page);
    c.Finish();
  }
  EXPECT_EQ(ToString(page->ContentData()), "q\nQ\n");
  // The page now holds a font named NF1 from elsewhere: a new canvas takes NF2 and leaves it.
  page->ResourcesForWrite()->Put("Font", std::make_unique<TpdfDict>())->PutRef("NF1", 99, 0);
  TpdfWriterFont* f = fonts.FromData("t", TestFont(), 0);
  TpdfCanvas c(&fonts, page);
  c.SetFont(f, 10);
  c.Text(1, 1, "A");
  c.Finish();
  TpdfDict* fontRes = doc->DictDict(page->Resources(), "Font");
  EXPECT_EQ(fontRes->Get("NF1")->ToPdfString(), "99 0 R");
  ASSERT_TRUE(fontRes->Get("NF2"));
  // The old content is enclosed in its own q/Q (streams joined by LF); a second flush appends again.
  EXPECT_EQ(ToString(page->ContentData()), "q\n\nq\nQ\n\n\nQ\nq\n0 0 0 rg\nBT\n/NF2 10 Tf\n1 1 Td\n<000A> Tj\nET\nQ\n");
  EXPECT_EQ(Content(c), "q\n");
  // Errors.
  auto form = TpdfCanvas::CreateForm(&fonts, doc.get(), TpdfRect::Create(0, 0, 10, 10));
  EXPECT_EQ(ErrorOf([&] { form->Finish(); }), "Zeichenfläche ohne Seite: FinishForm verwenden.");
}

TEST(CanvasTest, OpacityStatesAndForms) {
  auto doc = NewDoc();
  TpdfWriterFonts fonts;
  TpdfWriterFont* f = fonts.FromData("t", TestFont(), 0);
  auto form = TpdfCanvas::CreateForm(&fonts, doc.get(), TpdfRect::Create(0, 0, 100, 50.5));
  form->SetOpacity(0.5);
  form->SetOpacity(0.5);
  form->SetOpacity(0.5000001);
  form->SetOpacity(0.25);
  form->SetFont(f, 10);
  form->Text(0, 0, "A");
  form->Image(77, TpdfRect::Create(0, 0, 10, 20));
  form->Image(77, TpdfRect::Create(5, 5, 10, 20));
  EXPECT_EQ(Content(*form),
            "q\n/NG1 gs\n/NG1 gs\n/NG1 gs\n/NG2 gs\n0 0 0 rg\nBT\n/NF1 10 Tf\n0 0 Td\n<000A> Tj\nET\n"
            "q\n10 0 0 20 0 0 cm\n/NI1 Do\nQ\nq\n5 0 0 15 5 5 cm\n/NI1 Do\nQ\n");
  const int32_t first = form->FinishForm();
  // The second form uses only the state made for the first one.
  form->SetOpacity(0.5);
  form->Rectangle(TpdfRect::Create(0, 0, 1, 1), true, false);
  const int32_t second = form->FinishForm();
  ASSERT_NE(first, second);
  fonts.Finish();
  for (int32_t num : {first, second}) {
    TpdfStream* s = doc->ResolveStream(doc->GetObject(num));
    ASSERT_TRUE(s);
    TpdfDict* d = s->Dict();
    EXPECT_EQ(d->NameValue("Subtype", ""), "Form");
    EXPECT_EQ(d->Get("BBox")->ToPdfString(), "[0 0 100 50.5]");
    TpdfDict* res = doc->DictDict(d, "Resources");
    ASSERT_TRUE(res);
    TpdfDict* gs = doc->DictDict(res, "ExtGState");
    ASSERT_TRUE(gs) << num;
    EXPECT_EQ(gs->Get("NG1")->ToPdfString(), "<</Type /ExtGState/ca 0.5/CA 0.5>>");
    EXPECT_TRUE(gs->Has("NG2"));
    // Every font and image named on the canvas is listed again.
    EXPECT_EQ(doc->DictDict(res, "XObject")->Get("NI1")->ToPdfString(), "77 0 R");
    EXPECT_TRUE(doc->ResolveDict(doc->DictDict(res, "Font")->Get("NF1")));
  }
  EXPECT_EQ(StreamText(*doc, doc->GetObject(second)), "q\n/NG1 gs\n0 0 0 rg\n0 0 1 1 re\nf\nQ\n");
}

TEST(CanvasTest, ImagesFromRecords) {
  auto doc = NewDoc();
  TpdfWriterFonts fonts;
  TpdfCanvas c(&fonts, doc->GetPage(0));
  TpdfImage img;
  img.Width = img.Height = 1;
  img.Components = 3;
  img.BitsPerComponent = 8;
  img.Data = {255, 0, 0};
  c.Image(img, TpdfRect::Create(0, 0, 10, 10));
  c.Image(img, TpdfRect::Create(0, 0, 10, 10));
  EXPECT_EQ(Content(c), "q\nq\n10 0 0 10 0 0 cm\n/NI1 Do\nQ\nq\n10 0 0 10 0 0 cm\n/NI2 Do\nQ\n");
  c.Finish();
  TpdfDict* xo = doc->DictDict(doc->GetPage(0)->Resources(), "XObject");
  ASSERT_TRUE(xo);
  EXPECT_NE(xo->Get("NI1")->ToPdfString(), xo->Get("NI2")->ToPdfString());
}

TEST(CanvasTest, WrapText) {
  TpdfWriterFonts fonts;
  TpdfWriterFont* f = fonts.FromData("t", TestFont(), 0);
  TpdfCanvas c(&fonts, nullptr);
  c.SetFont(f, 1);  // widths: space 0.503, A 0.51, B 0.511, ..., a 0.54, b 0.541
  struct TCase {
    std::string Text;
    double Width;
    std::vector<std::string> Lines;
    std::vector<bool> Ends;
  } cases[] = {
      {"", 10, {}, {}},
      {"a\n", 10, {"a", ""}, {true, true}},
      {"a\r\nb\nc\rd", 10, {"a", "b", "c", "d"}, {true, true, true, true}},
      {"AB AB AB", 2.6, {"AB AB", "AB"}, {false, true}},
      {"  AB", 10, {"AB"}, {true}},  // leading spaces of a paragraph vanish
      {"AB  ", 10, {"AB  "}, {true}},
      {"ABCDEFG", 1.6, {"ABC", "DEF", "G"}, {false, false, true}},
      {"ABCDEFG AB", 1.6, {"ABC", "DEF", "G", "AB"}, {false, false, false, true}},
      {"A B", 0.1, {"A", "B"}, {false, true}},  // a character wider than the line stays alone
  };
  for (const auto& t : cases) {
    std::vector<bool> ends;
    EXPECT_EQ(c.WrapText(t.Text, t.Width, ends), t.Lines) << t.Text;
    EXPECT_EQ(ends, t.Ends) << t.Text;
    EXPECT_EQ(c.WrapText(t.Text, t.Width), t.Lines);
  }
  TpdfCanvas noFont(&fonts, nullptr);
  EXPECT_EQ(noFont.WrapText("AB AB AB\nA", 0.1), (std::vector<std::string>{"AB AB AB", "A"}));
}

TEST(CanvasTest, TextBoxAndTextInBox) {
  auto doc = NewDoc();
  TpdfWriterFonts fonts;
  TpdfWriterFont* f = fonts.FromData("t", TestFont(), 0);
  TpdfCanvas c(&fonts, doc->GetPage(0));
  EXPECT_EQ(c.TextBox(TpdfRect::Create(0, 0, 100, 100), "A", taLeft, 1), 0);  // no font
  c.SetFont(f, 10);
  // Width 26 at size 10: "AB AB" is 25.35 wide, so "AB AB AB" wraps after two words.
  const double h = c.TextBox(TpdfRect::Create(0, 0, 26, 100), "AB AB AB\nAB AB", taJustify, 1.5);
  EXPECT_DOUBLE_EQ(h, 3 * 15);
  const std::string justified = Content(c);
  // Only the first line (not a paragraph end) is stretched, word by word.
  EXPECT_NE(justified.find("BT\n/NF1 10 Tf\n1 0 0 1 0 92 Tm\n<000A000B> Tj\n1 0 0 1 15.79 92 Tm\n<000A000B> Tj\nET\n"),
            std::string::npos)
      << justified;
  EXPECT_NE(justified.find("0 77 Td\n<000A000B> Tj\n"), std::string::npos);
  EXPECT_NE(justified.find("0 62 Td\n<000A000B0003000A000B> Tj\n"), std::string::npos);
  TpdfCanvas r(&fonts, doc->GetPage(0));
  r.SetFont(f, 10);
  EXPECT_EQ(r.TextBox(TpdfRect::Create(0, 0, 30, 5), "A", taRight, 1), 0);  // first baseline below
  EXPECT_EQ(Content(r), "q\n");
  EXPECT_DOUBLE_EQ(r.TextBox(TpdfRect::Create(0, 0, 30, 20), "A", taRight, 1), 10);
  EXPECT_NE(Content(r).find("24.9 12 Td\n"), std::string::npos) << Content(r);

  TpdfCanvas t(&fonts, doc->GetPage(0));
  t.SetFont(f, 10);
  t.TextInBox({10, 10}, {10, 30}, {0, 10}, "", true);
  t.TextInBox({10, 10}, {20, 10}, {10, 20}, "AB", false);
  t.TextInBox({10, 10}, {10, 30}, {0, 10}, "A", true);
  EXPECT_EQ(Content(t),
            "q\n0 0 0 rg\nBT\n/NF1 1 Tf\n9.794319 0 0 10 10 12 Tm\n<000A000B> Tj\nET\n"
            "0 0 0 rg\nBT\n/NF1 1 Tf\n3 Tr\n0 39.215686 -10 0 8 10 Tm\n<000A> Tj\nET\n");
}

// ---------------------------------------------------------------------------------------
// Other readers as judges

namespace {

// A page of text in two real fonts, shapes, opacity, images and a form, as the oracle
// tests need it; returns the lines of text written, in order.
std::vector<std::string> DrawSamplePage(TpdfDocument& doc, TpdfWriterFonts& fonts, int32_t page) {
  std::vector<std::string> lines = {
      "Gr\u00fc\u00dfe aus K\u00f6ln: \u00c4pfel, \u00d6l und \u00dcberma\u00df f\u00fcr 12,50 \u20ac",
      "Stra\u00dfe \u00e4\u00f6\u00fc \u00c4\u00d6\u00dc \u00df \u20ac 0123456789",
      "DejaVu: Quittung \u00fcber \u20ac 3,99 (Gr\u00f6\u00dfe XL)",
      "Unsichtbare Textebene \u00fcber dem Scan",
  };
  TpdfCanvas c(&fonts, doc.GetPage(page));
  c.SetFillColor(0.9, 0.2, 0.2);
  c.Rectangle(TpdfRect::Create(40, 600, 200, 700), true, false);
  c.SetStrokeColor(0, 0, 1);
  c.SetLineWidth(4);
  c.Line(40, 580, 500, 560);
  // Readers convert CMYK each their own way; RGB keeps the comparison about the writer.
  c.SetFillColor(0, 0.7, 0.8);
  c.Ellipse(TpdfRect::Create(300, 600, 500, 700), true, true);
  c.SaveState();
  c.SetOpacity(0.5);
  c.SetFillColor(0, 0.6, 0);
  c.Rectangle(TpdfRect::Create(150, 620, 350, 680), true, false);
  c.RestoreState();
  // A 2x2 RGB image with alpha and a grey JPEG made by our encoder.
  TpdfImage rgb;
  rgb.Width = rgb.Height = 2;
  rgb.Components = 3;
  rgb.BitsPerComponent = 8;
  rgb.Data = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};
  rgb.Alpha = {255, 255, 255, 255};
  c.Image(rgb, TpdfRect::Create(40, 420, 140, 520));
  TBytes grey(64 * 64);
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<uint8_t>((i % 64) * 4);
  TpdfImage jpeg;
  jpeg.Kind = ikJpeg;
  jpeg.Data = PdfJpegEncode(grey, 64, 64, 1, 90);
  jpeg.Width = jpeg.Height = 64;
  jpeg.Components = 1;
  jpeg.BitsPerComponent = 8;
  c.Image(jpeg, TpdfRect::Create(160, 420, 260, 520));
  // A form over the unit square, which Image scales like a picture, drawn twice.
  auto form = TpdfCanvas::CreateForm(&fonts, &doc, TpdfRect::Create(0, 0, 1, 1));
  form->SetFillColor(0.2, 0.2, 0.8);
  form->Rectangle(TpdfRect::Create(0, 0, 1, 0.5), true, false);
  form->SetOpacity(0.4);
  form->Ellipse(TpdfRect::Create(0, 0, 1, 1), true, false);
  const int32_t formNum = form->FinishForm();
  c.Image(formNum, TpdfRect::Create(300, 420, 400, 520));
  c.Image(formNum, TpdfRect::Create(420, 420, 520, 470));

  c.SetFillColor(0, 0, 0);
  c.SetFont(fonts.System("Helvetica", false, false), 14);
  c.Text(40, 300, lines[0]);
  c.SetFont(fonts.System("Helvetica", true, false), 12);
  c.Text(40, 270, lines[1]);
  c.SetFont(fonts.FromFile(kDejaVu, 0), 12);
  c.Text(40, 240, lines[2]);
  // The text layer of a scanned page: invisible, but found by search and extraction.
  c.TextInBox({40, 208}, {300, 208}, {40, 220}, lines[3], true);
  c.Finish();
  return lines;
}

}  // namespace

TEST(CanvasOracle, QpdfPdffontsPdftotextAndRendering) {
  ZEF_REQUIRE_TOOLS("qpdf", "pdffonts", "pdftotext", "pdftoppm");
  ZEF_REQUIRE_FILES(kDejaVu, kLiberation);
  TTempDir dir;
  auto doc = NewDoc();
  TpdfWriterFonts fonts;
  const std::vector<std::string> lines = DrawSamplePage(*doc, fonts, 0);
  fonts.Finish();
  const std::string pdf = dir.File("canvas.pdf");
  doc->SaveToFile(pdf);

  const TRunResult check = RunProgram({"qpdf", "--check", pdf});
  EXPECT_EQ(check.ExitCode, 0) << check.Output;

  // Every font an embedded subset with a ToUnicode map.
  const TRunResult pf = RunProgram({"pdffonts", pdf});
  ASSERT_EQ(pf.ExitCode, 0) << pf.Output;
  int fontsListed = 0;
  std::istringstream rows(pf.Output);
  std::string row;
  while (std::getline(rows, row)) {
    if (row.find("CID TrueType") == std::string::npos) continue;
    ++fontsListed;
    EXPECT_NE(row.find("Identity-H       yes yes yes"), std::string::npos) << row;
    EXPECT_EQ(row[6], '+') << row;
  }
  EXPECT_EQ(fontsListed, 3) << pf.Output;

  const TRunResult text = RunProgram({"pdftotext", "-enc", "UTF-8", pdf, "-"});
  ASSERT_EQ(text.ExitCode, 0);
  std::string expected;
  for (const auto& l : lines) expected += l + "\n";
  std::string got = text.Output;
  while (!got.empty() && (got.back() == '\f' || got.back() == '\n')) got.pop_back();
  EXPECT_EQ(got + "\n", expected);

  // poppler draws the page as our own renderer does.
  ExpectRendersLikePoppler(pdf, dir.File("ref"));
}

// A CJK line in an installed CJK font.
TEST(CanvasOracle, CjkTextRoundTrip) {
  ZEF_REQUIRE_TOOLS("qpdf", "pdffonts", "pdftotext");
  const std::string text = "\u4e2d\u6587\u6587\u672c \u65e5\u672c\u8a9e";
  TpdfFontFace cjk;
  for (const auto& face : PdfSystemFonts().Faces()) {
    try {
      TpdfTrueType t(ReadAllBytes(face.FileName), face.Index);
      if (!t.IsCFF() && t.HasChar(0x4E2D) && t.HasChar(0x8A9E)) {
        cjk = face;
        break;
      }
    } catch (const Exception&) {
    }
  }
  ZEF_REQUIRE(!cjk.FileName.empty(), "a TrueType CJK font (fonts-wqy-microhei)");
  TTempDir dir;
  auto doc = NewDoc();
  TpdfWriterFonts fonts;
  {
    TpdfCanvas c(&fonts, doc->GetPage(0));
    c.SetFont(fonts.FromFile(cjk.FileName, cjk.Index), 16);
    c.Text(40, 700, text);
    c.Finish();
  }
  fonts.Finish();
  const std::string pdf = dir.File("cjk.pdf");
  doc->SaveToFile(pdf);
  EXPECT_EQ(RunProgram({"qpdf", "--check", pdf}).ExitCode, 0);
  std::string got = RunProgram({"pdftotext", "-enc", "UTF-8", pdf, "-"}).Output;
  while (!got.empty() && (got.back() == '\f' || got.back() == '\n')) got.pop_back();
  EXPECT_EQ(got, text);
}

// A CFF font given by file is embedded whole as OpenType; readers must still show and
// extract its text.
TEST(CanvasOracle, CffFontEmbeddedWhole) {
  ZEF_REQUIRE_TOOLS("qpdf", "pdffonts", "pdftotext", "pdftoppm");
  const std::string otf = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
  ZEF_REQUIRE_FILES(otf);
  const std::string text = "Gr\u00fc\u00dfe \u00c4\u00d6\u00dc \u20ac 12,50";
  TTempDir dir;
  auto doc = NewDoc();
  TpdfWriterFonts fonts;
  {
    TpdfCanvas c(&fonts, doc->GetPage(0));
    c.SetFont(fonts.FromFile(otf, 0), 24);
    c.Text(40, 700, text);
    c.Finish();
  }
  fonts.Finish();
  const std::string pdf = dir.File("cff.pdf");
  doc->SaveToFile(pdf);
  EXPECT_EQ(RunProgram({"qpdf", "--check", pdf}).ExitCode, 0);
  const std::string pf = RunProgram({"pdffonts", pdf}).Output;
  EXPECT_NE(pf.find("NimbusSans-Regular                   CID Type 0C (OT)  Identity-H       yes no  yes"),
            std::string::npos)
      << pf;
  std::string got = RunProgram({"pdftotext", "-enc", "UTF-8", pdf, "-"}).Output;
  while (!got.empty() && (got.back() == '\f' || got.back() == '\n')) got.pop_back();
  EXPECT_EQ(got, text);
  ExpectRendersLikePoppler(pdf, dir.File("ref"));
}
