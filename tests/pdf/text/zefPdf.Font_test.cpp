/*
 * Builds small PDFs in memory, constructs a TpdfFont from the dictionary in object 3, and checks
 * the text, widths, metrics and code splitting it reports. Fallback order is the main subject:
 * what a font answers when its encoding, widths, CMap or embedded program is missing, partial or
 * damaged. Expected values are mostly written out by hand; the last test instead compares the font
 * with a reference map filled alongside random input. Two tests also read a DejaVu font from the
 * system font directory.
 */
#include "pdf/text/zefPdf.Font.h"

#include <gtest/gtest.h>

#include <map>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/text/zefPdf.CMap.h"
#include "pdf/text/zefPdf.TrueType.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "tests/common/TestSupport.h"

using zef::test::MakePdf;
using zef::test::ToBytes;

namespace {

// A document whose object 3 is the font dictionary under test (1 catalog, 2 pages).
struct TFontDoc {
  // Doc is declared before Font so that it is destroyed after it; Font is constructed with a raw
  // pointer to this document.
  std::unique_ptr<TpdfDocument> Doc;
  std::unique_ptr<TpdfFont> Font;
  explicit TFontDoc(const std::string& fontDict, std::vector<std::string> more = {}) {
    std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>", fontDict};
    // Extra objects follow the font dictionary, so the first is object 4, the next 5, and so on.
    // The "4 0 R" references in the tests depend on that order.
    for (auto& m : more) objs.push_back(m);
    Doc = TpdfDocument::LoadFromBytes(ToBytes(MakePdf(objs)), "");
    Font = std::make_unique<TpdfFont>(Doc.get(), Doc->ResolveDict(Doc->GetObject(3)));
  }
  TpdfFont& operator*() { return *Font; }
  TpdfFont* operator->() { return Font.get(); }
};

// Length is taken from data.size(), so data may hold zero bytes, as the binary maps and font
// programs below do.
std::string Stream(const std::string& dict, const std::string& data) {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

}  // namespace

TEST(Font, SimpleFontsAndStandardWidths) {
  TFontDoc unk("<< /BaseFont /Helvetica >>");
  EXPECT_EQ(unk->Kind(), fkUnknown);
  EXPECT_EQ(unk->Unicode(65), "A");
  EXPECT_EQ(unk->Width(65), 667);

  TFontDoc arial("<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Arial,Bold >>");
  // The six-letter subset tag and its plus sign are dropped from the name. The rest still selects
  // a standard bold face, hence 722 for "A" against 667 in the regular face above.
  EXPECT_EQ(arial->BaseFont(), "Arial,Bold");
  EXPECT_EQ(arial->Std14Index(), 1);
  EXPECT_EQ(arial->Width(65), 722);
  EXPECT_TRUE(arial->IsBold());
  // Not symbolic: WinAnsi, and a TrueType font gives its own code.
  EXPECT_EQ(arial->GlyphName(128), "Euro");
  EXPECT_EQ(arial->Unicode(128), "\u20AC");
  EXPECT_EQ(arial->GlyphName(129), "");
  // Code 129 has no glyph name, so the text falls back to the code itself, U+0081.
  EXPECT_EQ(arial->Unicode(129), "\u0081");

  TFontDoc sym("<< /Type /Font /Subtype /Type1 /BaseFont /Symbol >>");
  // Symbol yields text and widths without glyph names, and although its widths are known it has no
  // Std14Index.
  EXPECT_EQ(sym->GlyphName(97), "");
  EXPECT_EQ(sym->Unicode(97), "\u03B1");
  EXPECT_EQ(sym->Width(97), 631);
  EXPECT_EQ(sym->Std14Index(), -1);
  EXPECT_TRUE(sym->IsSymbolic());

  TFontDoc diff("<< /Type /Font /Subtype /Type1 /BaseFont /Foo /Encoding << /Differences [65 /g123 66 /adieresis] >> >>");
  // A glyph name that maps to no character gives empty text in a Type1 font, while the same
  // Differences entry in a TrueType font falls back to the code, "A".
  EXPECT_EQ(diff->Unicode(65), "");
  EXPECT_EQ(diff->Unicode(66), "\u00E4");
  EXPECT_TRUE(diff->HasEncoding());
  TFontDoc difftt("<< /Type /Font /Subtype /TrueType /BaseFont /Foo /Encoding << /Differences [65 /g123] >> >>");
  EXPECT_EQ(difftt->Unicode(65), "A");
  TFontDoc plain("<< /Type /Font /Subtype /Type1 /BaseFont /Foo >>");
  EXPECT_EQ(plain->Unicode(65), "A");
  EXPECT_EQ(plain->Unicode(39), "\u2019");  // StandardEncoding's quoteright

  // Widths starts at FirstChar: code 33 is entry 33 - 32 = 1, so 600, and code 34 lies past the
  // end and takes MissingWidth. An Ascent of 0 is replaced by the top of FontBBox, 900, and a
  // positive Descent is negated. Flags 34 is 2 + 32, serif and nonsymbolic.
  TFontDoc w("<< /Type /Font /Subtype /Type1 /BaseFont /Foo /FirstChar 32 /Widths [500 600] /FontDescriptor 4 0 R >>",
             {"<< /Type /FontDescriptor /MissingWidth 321 /Flags 34 /Ascent 0 /Descent 150 /FontBBox [0 -210 1000 900] >>"});
  EXPECT_EQ(w->Width(33), 600);
  EXPECT_EQ(w->Width(34), 321);
  EXPECT_EQ(w->Ascent(), 900);
  EXPECT_EQ(w->Descent(), -150);
  EXPECT_TRUE(w->IsSerif());
  EXPECT_TRUE(w->IsSymbolic() == false);
  // Outside its Widths a font takes MissingWidth, 0 when absent, even a standard font.
  TFontDoc w2("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 33 /Widths [500] >>");
  EXPECT_EQ(w2->Width(32), 0);
  EXPECT_EQ(w2->Width(65), 0);
  TFontDoc w3("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  EXPECT_EQ(w3->Width(32), 278);

  // Type3 widths are in glyph space and are scaled by FontMatrix to thousandths: 50 * 0.01 * 1000
  // = 500.
  TFontDoc t3("<< /Type /Font /Subtype /Type3 /FontMatrix [0.01 0 0 0.01 0 0] /FirstChar 7 /Widths [50] >>");
  EXPECT_DOUBLE_EQ(t3->Width(7), 500);
}

TEST(Font, CompositeFonts) {
  // W mixes both forms: "1 [500 600]" sets CIDs 1 and 2, "10 20 300" sets a whole range. The last
  // range, 0 to 200000, must be ignored; otherwise CIDs 2, 3 and 15 would all read 100.
  TFontDoc f("<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+Foo /Encoding /Identity-H /DescendantFonts [4 0 R] >>",
             {"<< /Type /Font /Subtype /CIDFontType2 /DW 700 /W [1 [500 600] 10 20 300 0 200000 100] /CIDToGIDMap 5 0 R >>",
              Stream("", std::string("\x00\x01\x00\x02\x00\x03\x00\x04\x00\x07", 10))});
  EXPECT_EQ(f->Kind(), fkType0);
  EXPECT_EQ(f->CMap()->Name(), "Identity-H");
  EXPECT_FALSE(f->Vertical());
  EXPECT_EQ(f->Width(2), 600);
  EXPECT_EQ(f->Width(15), 300);
  EXPECT_EQ(f->Width(3), 700);
  EXPECT_EQ(f->Width(150000), 700);
  // CIDToGIDMap holds two big-endian bytes per CID, so CID 4 reads bytes 8 and 9, giving 7. CID 5
  // is past the end and gives 0.
  EXPECT_EQ(f->Gid(4), 7u);
  EXPECT_EQ(f->Gid(5), 0u);
  // The bytes split into 00 20 and a lone 41. A two-byte 0x20 is not a word space, and the cut
  // final code is still returned, with the full Length of 2.
  auto codes = f->ReadCodes(TBytes{0x00, 0x20, 0x41});
  ASSERT_EQ(codes.size(), 2u);
  EXPECT_EQ(codes[0].Code, 0x20u);
  EXPECT_FALSE(codes[0].IsWordSpace);
  EXPECT_EQ(codes[1].Code, 0x41u);
  EXPECT_EQ(codes[1].Length, 2);
  EXPECT_EQ(f->Unicode(0x41), "");

  TFontDoc v("<< /Subtype /Type0 /Encoding /Identity-V /DescendantFonts [] >>");
  EXPECT_TRUE(v->Vertical());
  // A predefined name not found (poppler-data missing or no such CMap) reads as identity.
  TFontDoc ucs("<< /Subtype /Type0 /Encoding /NoSuchCMap-V >>");
  // The fallback keeps the writing direction: a name ending in -V becomes Identity-V.
  EXPECT_EQ(ucs->CMap()->Name(), "Identity-V");
  EXPECT_TRUE(ucs->Vertical());

  std::string cmap = "/CMapName /Adobe-Identity-UCS2 def 1 begincodespacerange <0000> <FFFF> endcodespacerange";
  TFontDoc emb("<< /Subtype /Type0 /Encoding 4 0 R >>", {Stream("", cmap)});
  EXPECT_EQ(emb->Unicode(0x4E2D), "\u4E2D");
  EXPECT_EQ(emb->UnicodeStrict(0x4E2D), "\u4E2D");
  // The string opened here never closes; the font must still end up with a CMap object.
  TFontDoc broken("<< /Subtype /Type0 /Encoding 4 0 R >>", {Stream("", "begincodespacerange (")});
  EXPECT_TRUE(broken->CMap() != nullptr);

  TFontDoc one("<< /Subtype /Type0 /Encoding 4 0 R /ToUnicode 5 0 R >>",
               {Stream("", "/CMapName /OneByteIdentityH def 1 begincodespacerange <00> <FF> endcodespacerange"),
                Stream("", "1 beginbfchar <41> <00DF> endbfchar")});
  EXPECT_EQ(one->Unicode(0x41), "\u00DF");
  // Code 0x42 is not in ToUnicode, so Unicode falls back to the code, and a control code such as
  // 0x05 becomes U+FFFD. UnicodeStrict makes no such guess and returns nothing.
  EXPECT_EQ(one->Unicode(0x42), "B");
  EXPECT_EQ(one->Unicode(0x05), "\uFFFD");
  EXPECT_EQ(one->UnicodeStrict(0x42), "");
}

TEST(Font, CacheKeepsOneFontPerDictionary) {
  // Both dictionaries have the same content, so the inequality below shows that the cache goes by
  // dictionary object and not by what it contains.
  TFontDoc f("<< /Subtype /Type1 /BaseFont /Courier >>", {"<< /Subtype /Type1 /BaseFont /Courier >>"});
  TpdfFontCache cache(f.Doc.get());
  TpdfDict* a = f.Doc->ResolveDict(f.Doc->GetObject(3));
  TpdfDict* b = f.Doc->ResolveDict(f.Doc->GetObject(4));
  EXPECT_EQ(cache.Get(a), cache.Get(a));
  EXPECT_NE(cache.Get(a), cache.Get(b));
  EXPECT_EQ(cache.Get(nullptr), nullptr);
  EXPECT_TRUE(cache.Get(a)->IsFixedPitch());
}

TEST(Font, EmbeddedTrueTypeReverseMap) {
  const char* path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  ZEF_REQUIRE_FILES(path);
  TBytes ttf = ReadAllBytes(path);
  uint16_t gidA = 0;
  {
    TpdfTrueType tt(ttf, 0);
    ASSERT_TRUE(tt.CmapLookup(3, 1, 0xDF, gidA));
  }
  std::string data(ttf.begin(), ttf.end());
  TFontDoc f("<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [4 0 R] >>",
             {"<< /Subtype /CIDFontType2 /FontDescriptor 5 0 R >>", "<< /Type /FontDescriptor /FontFile2 6 0 R >>",
              Stream("", data)});
  EXPECT_EQ(f->FontFileKind(), ffTrueType);
  // With Identity-H and no CIDToGIDMap the code is the glyph index, so the text can come from
  // reading the program's cmap backwards. UnicodeStrict does not accept that source.
  EXPECT_EQ(f->Unicode(gidA), "\u00DF");
  EXPECT_EQ(f->UnicodeStrict(gidA), "");

  // A font program whose table offsets point past its end: no reverse map, no failure.
  std::string bad = data.substr(0, 12 + 16 * 4);
  TFontDoc g("<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [4 0 R] >>",
             {"<< /Subtype /CIDFontType2 /FontDescriptor 5 0 R >>", "<< /Type /FontDescriptor /FontFile2 6 0 R >>",
              Stream("", bad)});
  EXPECT_EQ(g->Unicode(gidA), "");
}

// Without Widths the embedded program's advances count; a program that is missing, cut or
// not a font leaves the width the caller had, asked once or again.
TEST(Font, ProgramWidthOfFontsWithoutWidths) {
  const char* path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  ZEF_REQUIRE_FILES(path);
  const TBytes ttf = ReadAllBytes(path);
  const std::string data(ttf.begin(), ttf.end());
  const struct {
    const char* Name;
    std::string Descriptor, Program;
    double M;  // the width of code 77 (M) for a caller's 500
  } cases[] = {
      {"TrueType", "/FontFile2 5 0 R", Stream("", data), 862.79},
      {"TrueType cut after its table directory", "/FontFile2 5 0 R", Stream("", data.substr(0, 12 + 16 * 4)), 500},
      {"CFF of garbage", "/FontFile3 5 0 R", Stream("/Subtype /Type1C", "not a font at all"), 500},
      {"no program", "", "<< >>", 500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TFontDoc f("<< /Type /Font /Subtype /TrueType /BaseFont /Custom /FontDescriptor 4 0 R /Encoding /WinAnsiEncoding >>",
               {"<< /Type /FontDescriptor /FontName /Custom /Flags 32 " + c.Descriptor + " >>", c.Program});
    ASSERT_TRUE(f->LacksWidths());
    EXPECT_NEAR(f->ProgramWidth(77, 500), c.M, 0.01);
    // The repeat checks that a remembered result, failed loads included, matches the first answer.
    EXPECT_NEAR(f->ProgramWidth(77, 500), c.M, 0.01);
    // Code 300 does not fit in one byte, so even the intact program leaves the caller's 500.
    EXPECT_EQ(f->ProgramWidth(300, 500), 500);
  }
}

TEST(Font, OverlappingWidthEntriesLaterWins) {
  // Random W arrays against a per-CID reference of "later entries overwrite earlier ones".
  unsigned seed = 7;
  // A fixed seed and wrapping unsigned arithmetic give the same arrays on every run, so a failure
  // can be reproduced. The shift uses the upper bits because the low bits of such a generator
  // repeat quickly.
  auto rnd = [&seed](unsigned n) {
    seed = seed * 1103515245 + 12345;
    return (seed >> 16) % n;
  };
  for (int round = 0; round < 40; ++round) {
    std::map<int, int> expect;
    std::string w = "[";
    for (int e = 0; e < 8; ++e) {
      int c = static_cast<int>(rnd(60));
      if (rnd(2)) {
        int n = 1 + static_cast<int>(rnd(5));
        w += std::to_string(c) + " [";
        for (int k = 0; k < n; ++k) {
          // Values run from 100 to 999 and so never equal the default of 77, which keeps an unset
          // CID distinguishable from a set one.
          int v = 100 + static_cast<int>(rnd(900));
          w += std::to_string(v) + " ";
          expect[c + k] = v;
        }
        w += "] ";
      } else {
        int last = c + static_cast<int>(rnd(20));
        int v = 100 + static_cast<int>(rnd(900));
        w += std::to_string(c) + " " + std::to_string(last) + " " + std::to_string(v) + " ";
        for (int k = c; k <= last; ++k) expect[k] = v;
      }
    }
    w += "]";
    TFontDoc f("<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [4 0 R] >>",
               {"<< /Subtype /CIDFontType0 /DW 77 /W " + w + " >>"});
    // The highest CID an entry can set is 59 + 19 = 78, so the loop also covers CIDs that must
    // take the default.
    for (int cid = 0; cid < 100; ++cid) {
      auto it = expect.find(cid);
      ASSERT_EQ(f->Width(static_cast<uint32_t>(cid)), it == expect.end() ? 77 : it->second) << w << " cid " << cid;
    }
  }
}
