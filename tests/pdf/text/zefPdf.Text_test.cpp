#include "pdf/text/zefPdf.Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "CairoPdf.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/text/zefPdf.CMap.h"
#include "pdf/text/zefPdf.Font.h"
#include "pdf/text/zefPdf.TrueType.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "tests/common/TestSupport.h"

namespace zefPdf_Text_test {

using namespace zef::test;

namespace {

std::string Stream(const std::string& dict, const std::string& data) {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// One page with Helvetica as F1 (object 4), content object 5 and extra objects from 6 on.
std::unique_ptr<TpdfDocument> PageDoc(const std::string& content, const std::string& extraRes = "",
                                      std::vector<std::string> more = {}) {
  std::vector<std::string> objs = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Resources << /Font << /F1 4 0 R >> " + extraRes +
          " >> /Contents 5 0 R >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", Stream("", content)};
  for (auto& m : more) objs.push_back(m);
  return TpdfDocument::LoadFromBytes(ToBytes(MakePdf(objs)), "");
}

std::unique_ptr<TpdfPageText> Extract(TpdfDocument& d) {
  TpdfTextExtractor x(&d);
  return x.Extract(d.GetPage(0));
}

std::string U8(const std::u16string& s) { return Utf16ToUtf8(s); }

TpdfTextChar Glyph(std::string text, double x, double y, double w = 10, double h = 10) {
  TpdfTextChar c;
  c.Text = std::move(text);
  c.Quad = TpdfQuad::FromRect(TpdfRect::Create(x, y, x + w, y + h));
  c.Origin = {x, y};
  c.Advance = {x + w, y};
  return c;
}

}  // namespace

TEST(PageText, Assembly) {
  struct {
    const char* Name;
    double X, Y;  // second glyph's origin; the first is at (0, 0), 10 wide and 10 high
    const char* Second;
    const char* Text;
  } cases[] = {
      {"gap 0.1 h", 11, 0, "b", "ab"},          {"gap 0.2 h", 12, 0, "b", "a b"},
      {"space at joint", 12, 0, " b", "a b"},   {"above baseline", 10, 6, "b", "a\nb"},
      {"slightly above", 10, 4, "b", "ab"},     {"2 h to the left", -10, 0, "b", "a\nb"},
      {"1 h to the left", 0, 0, "b", "ab"},
  };
  for (const auto& c : cases) {
    TpdfTextChar chars[] = {Glyph("a", 0, 0), Glyph(c.Second, c.X, c.Y)};
    auto t = TpdfPageText::FromChars(chars);
    EXPECT_EQ(U8(t->Text()), c.Text) << c.Name;
  }
  // A zero-width, zero-height glyph: direction (1, 0), height 0.1.
  TpdfTextChar z[] = {Glyph("a", 0, 0, 0, 0), Glyph("b", 0.01, 0), Glyph("c", 12.5, 0)};
  EXPECT_EQ(U8(TpdfPageText::FromChars(z)->Text()), "ab c");
  // Index per UTF-16 unit: a character outside the basic plane takes two.
  TpdfTextChar e[] = {Glyph("\U0001F600", 0, 0), Glyph("x", 20, 0)};
  auto t = TpdfPageText::FromChars(e);
  EXPECT_EQ(t->CharIndex(), (std::vector<int32_t>{0, 0, -1, 1}));
}

TEST(PageText, FindQuadsAndHits) {
  TpdfTextChar chars[] = {Glyph("a", 0, 100), Glyph("B", 10, 100), Glyph("a", 30, 100), Glyph("a", 40, 100),
                          Glyph("a", 0, 50),  Glyph("a", 10, 50)};
  auto t = TpdfPageText::FromChars(chars);
  EXPECT_EQ(U8(t->Text()), "aB aa\naa");
  auto m = t->Find(std::string_view("Ab"), false);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].Start, 0);
  EXPECT_TRUE(t->Find(std::string_view("Ab"), true).empty());
  auto aa = t->Find(std::string_view("aa"), true);
  ASSERT_EQ(aa.size(), 2u);
  EXPECT_EQ(aa[0].Start, 3);
  EXPECT_EQ(aa[1].Start, 6);
  // "aa aa" crosses the line break, which searches as a space: two quads.
  auto cross = t->Find(std::string_view("aa aa"), true);
  ASSERT_EQ(cross.size(), 1u);
  ASSERT_EQ(cross[0].Quads.size(), 2u);
  EXPECT_EQ(cross[0].Quads[0].Bounds().Left, 30);
  EXPECT_EQ(cross[0].Quads[0].Bounds().Right, 50);
  EXPECT_EQ(cross[0].Quads[1].Bounds().Right, 20);
  EXPECT_TRUE(t->QuadsFor(2, 1).empty());
  EXPECT_TRUE(t->Find(std::string_view(""), true).empty());
  EXPECT_EQ(t->CharAt({10, 105}), 0);  // shared edge: the first box wins
  EXPECT_EQ(t->CharAt({25, 105}), -1);
  EXPECT_EQ(t->TextInRect(TpdfRect::Create(0, 0, 20, 200)), "aB\naa");
  TpdfTextChar g[] = {Glyph("\u00DC", 0, 0), Glyph("\u00DF", 10, 0)};
  EXPECT_EQ(TpdfPageText::FromChars(g)->Find(std::string_view("\u00FC\u00DF"), false).size(), 1u);
}

TEST(TextExtractor, OperatorsAndGeometry) {
  auto d = PageDoc("BT /F1 10 Tf 100 700 Td [(A) -250 (B)] TJ 0 -20 Td (C) Tj 2 Tz 12 TL T* (D) ' ET");
  auto t = Extract(*d);
  ASSERT_EQ(t->Chars().size(), 4u);
  const auto& a = t->Chars()[0];
  const auto& b = t->Chars()[1];
  EXPECT_DOUBLE_EQ(a.Origin.X, 100);
  EXPECT_DOUBLE_EQ(a.Advance.X, 106.67);
  EXPECT_DOUBLE_EQ(b.Origin.X, 106.67 + 2.5);
  EXPECT_NEAR(a.Quad.P1.Y, 698, 1e-9);  // no descriptor: descent -200
  EXPECT_NEAR(a.Quad.P4.Y, 708, 1e-9);
  EXPECT_DOUBLE_EQ(a.FontSize, 10);
  EXPECT_EQ(a.FontName, "Helvetica");
  EXPECT_EQ(a.OpIndex, 3);
  EXPECT_EQ(t->Chars()[2].OpIndex, 5);
  EXPECT_EQ(t->Chars()[3].OpIndex, 9);
  EXPECT_DOUBLE_EQ(t->Chars()[3].Origin.Y, 656);  // T* and ' each step down
  EXPECT_EQ(U8(t->Text()), "A B\nC\nD");
}

TEST(TextExtractor, MarkedContentActualTextAndForms) {
  auto d = PageDoc(
      "/Span << /ActualText (Stra\\337e) /MCID 3 >> BDC BT /F1 10 Tf 10 10 Td (Str) Tj "
      "/Span << /ActualText (x) >> BDC (asse) Tj EMC EMC "
      "/Artifact BMC (Z) Tj EMC ET q 1 0 0 1 0 100 cm /Fm Do Q /Fm Do",
      "/XObject << /Fm 6 0 R >>",
      {Stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /StructParents 7 /Resources << /Font << /F2 4 0 R >> >>",
              "/P << /MCID 9 >> BDC BT /F2 10 Tf (f) Tj ET EMC BT /F2 10 Tf (g) Tj ET")});
  auto t = Extract(*d);
  ASSERT_EQ(t->Chars().size(), 6u);
  const auto& s = t->Chars()[0];
  EXPECT_EQ(s.Text, "Stra\u00DFe");
  EXPECT_EQ(s.MCID, 3);
  EXPECT_FALSE(s.Synthetic);
  EXPECT_DOUBLE_EQ(s.Quad.Bounds().Left, 10);
  EXPECT_GT(s.Quad.Bounds().Right, 40);
  EXPECT_TRUE(t->Chars()[1].Artifact);
  EXPECT_EQ(t->Chars()[1].MCID, -1);
  // The form drawn twice: the characters carry the "Do"'s index and the form's owner.
  const auto& f1 = t->Chars()[2];
  EXPECT_EQ(f1.Text, "f");
  EXPECT_EQ(f1.MCOwner, 6);
  EXPECT_EQ(f1.MCID, 9);
  EXPECT_EQ(t->Chars()[3].MCID, -1);
  EXPECT_DOUBLE_EQ(f1.Origin.Y, 100);
  EXPECT_EQ(t->Chars()[4].OpIndex, t->Chars()[5].OpIndex);
  EXPECT_NE(f1.OpIndex, t->Chars()[4].OpIndex);
  EXPECT_DOUBLE_EQ(t->Chars()[4].Origin.Y, 0);
  // The text-only path reuses its character list from page to page.
  TpdfTextExtractor x(d.get());
  EXPECT_EQ(x.PageText(d->GetPage(0)), U8(t->Text()));
  EXPECT_EQ(x.PageText(d->GetPage(0)), U8(t->Text()));
}

TEST(TextExtractor, HostileContent) {
  // Unbalanced q/Q and BT/ET, a missing font, an endless inline image, a form that draws itself.
  auto d = PageDoc("Q Q ET ET BT /F9 12 Tf (gone) Tj /F1 10 Tf (ok) Tj ET Q q q q BT EMC EMC /Fm Do BI /W 9 /H 9 ID xyz",
                   "/XObject << /Fm 6 0 R >>", {Stream("/Subtype /Form /Resources << /XObject << /Fm 6 0 R >> >>", "/Fm Do")});
  auto t = Extract(*d);
  EXPECT_EQ(U8(t->Text()), "ok");
  auto none = PageDoc("BT /F9 12 Tf (gone) Tj ET");
  EXPECT_EQ(U8(Extract(*none)->Text()), "");

  // A form drawing itself twice is walked once; a chain of 24 forms each drawing the next
  // twice (2^24 walks as written) stays within the page's budget of form walks.
  auto self = PageDoc("BT /F1 10 Tf /Fm Do ET", "/XObject << /Fm 6 0 R >>",
                      {Stream("/Subtype /Form /Resources << /Font << /F1 4 0 R >> /XObject << /Fm 6 0 R >> >>",
                              "(x) Tj /Fm Do /Fm Do")});
  EXPECT_EQ(U8(Extract(*self)->Text()), "x");
  std::vector<std::string> chain;
  for (int i = 0; i < 24; ++i)
    chain.push_back(Stream("/Subtype /Form /Resources << /XObject << /N " + std::to_string(7 + i) + " 0 R >> >>",
                           "/N Do /N Do"));
  auto blow = PageDoc("/N Do", "/XObject << /N 6 0 R >>", chain);
  EXPECT_EQ(U8(Extract(*blow)->Text()), "");

  // One form of 20,000 operators drawn 10,000 times: the walk ends at the renderer's
  // budget of 4,000,000 operators, after about 200 walks, instead of running for minutes.
  std::string form = "(a) Tj";
  for (int i = 0; i < 20000; ++i) form += " 1 w";
  std::string page = "BT /F1 1 Tf";
  for (int i = 0; i < 10000; ++i) page += " /Fm Do";
  auto fan = PageDoc(page + " ET", "/XObject << /Fm 6 0 R >>", {Stream("/Subtype /Form", form)});
  const size_t walks = Extract(*fan)->Chars().size();
  EXPECT_GT(walks, 150u);
  EXPECT_LT(walks, 250u);
}

TEST(TextExtractor, DocumentTextHasFormFeeds) {
  std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>",
                                   "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 "
                                   "/Resources << /Font << /F1 7 0 R >> >> >>",
                                   "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>",
                                   "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>",
                                   "<< /Type /Page /Parent 2 0 R >>",
                                   Stream("", "BT /F1 12 Tf (Seite) Tj ET"),
                                   "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>"};
  auto d = TpdfDocument::LoadFromBytes(ToBytes(MakePdf(objs)), "");
  EXPECT_EQ(PdfDocumentText(d.get()), "Seite\fSeite\f");
}

// Extraction gives the memory of each page back as it moves on: content streams are read
// afresh when asked for again, changed ones stay, a logo that every page shows stays once
// it came back, and fonts of their own on every page do not pile up.
TEST(TextExtractor, DocumentTextReleasesPageState) {
  constexpr int kPages = 300;  // more fonts than the extractor keeps
  const std::string logo = std::to_string(3 + 3 * kPages);
  std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
  std::string kids, expected;
  for (int p = 0; p < kPages; ++p) {
    const int page = 3 + 3 * p;
    kids += std::to_string(page) + " 0 R ";
    objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents " + std::to_string(page + 1) +
                   " 0 R /Resources << /Font << /F1 " + std::to_string(page + 2) + " 0 R >> /XObject << /Logo " +
                   logo + " 0 R >> >> >>");
    objs.push_back(Stream("", "q /Logo Do Q BT /F1 12 Tf 10 10 Td (P" + std::to_string(p) + ") Tj ET"));
    objs.push_back(p % 2 ? "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
                         : "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>");
    expected += (p ? "\f" : "") + std::string(p == 1 ? "Neu" : "P" + std::to_string(p));
  }
  objs[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) + " >>";
  objs.push_back(Stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8",
                        "abcd"));
  auto d = TpdfDocument::LoadFromBytes(ToBytes(MakePdf(objs)), "");
  auto* first = PdfCast<TpdfStream>(d->GetObject(4));
  auto* changed = PdfCast<TpdfStream>(d->GetObject(7));
  ASSERT_TRUE(first && changed);
  const TBytes firstData = first->Data();
  changed->SetData(ToBytes("BT /F1 12 Tf 10 10 Td (Neu) Tj ET"));
  EXPECT_EQ(PdfDocumentText(d.get()), expected);
  // The old object keeps its dictionary for whoever still holds it; a new lookup reads the file.
  EXPECT_TRUE(first->Data().empty());
  ASSERT_NE(first->Dict(), nullptr);
  auto* again = PdfCast<TpdfStream>(d->GetObject(4));
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again, first);
  EXPECT_EQ(again->Data(), firstData);
  EXPECT_EQ(d->GetObject(7), changed);
  {
    // The logo goes back after the first page, is read again on the second and kept then.
    TpdfTextExtractor x(d.get());
    TpdfObject* kept = nullptr;
    for (int32_t i = 0; i < 3; ++i) {
      x.PageText(d->GetPage(i));
      if (i == 1) kept = d->GetObject(std::stoi(logo));
      x.ReleasePage(d->GetPage(i));
    }
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(d->GetObject(std::stoi(logo)), kept);
    EXPECT_EQ(PdfCast<TpdfStream>(kept)->Data(), ToBytes("abcd"));
  }
  // Text again, and a save, see every page as it was read or changed.
  EXPECT_EQ(PdfDocumentText(d.get()), expected);
  auto saved = TpdfDocument::LoadFromBytes(d->SaveToBytes(), "");
  EXPECT_EQ(PdfDocumentText(saved.get()), expected);
}

// ---- independent producers and pdftotext as the judge -----------------------------------

namespace {

std::vector<std::string> Lines(const std::string& s) {
  std::vector<std::string> out;
  std::string line;
  std::istringstream in(s);
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    if (!line.empty()) out.push_back(line);
  }
  return out;
}

// Our text of every page against pdftotext -raw, page by page and line by line.
void ExpectSameAsPdftotext(const std::string& pdf, size_t minLines) {
  auto r = RunProgram({"pdftotext", "-raw", "-enc", "UTF-8", pdf, "-"});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  auto doc = TpdfDocument::LoadFromBytes(ReadAllBytes(pdf), "");
  std::string ours = PdfDocumentText(doc.get());
  std::vector<std::string> theirPages, ourPages;
  std::string cur;
  for (char c : r.Output) {
    if (c == '\f') {
      theirPages.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) theirPages.push_back(cur);
  std::string p;
  for (char c : ours) {
    if (c == '\f') {
      ourPages.push_back(p);
      p.clear();
    } else {
      p += c;
    }
  }
  ourPages.push_back(p);
  ASSERT_EQ(ourPages.size(), theirPages.size());
  size_t total = 0;
  for (size_t i = 0; i < ourPages.size(); ++i) {
    auto a = Lines(ourPages[i]), b = Lines(theirPages[i]);
    EXPECT_EQ(a, b) << "page " << i + 1;
    total += a.size();
  }
  EXPECT_GE(total, minLines);
}

const char* kT1 = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";
const char* kT1Serif = "/usr/share/fonts/type1/urw-base35/NimbusRoman-Italic.t1";
const char* kTT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* kOtf = "/usr/share/fonts/opentype/urw-base35/NimbusRoman-Regular.otf";

}  // namespace

// CID fonts of Adobe's four collections without ToUnicode (nothing embedded, Identity-H):
// their CIDs read through the collection's table of poppler-data, as pdftotext reads them. A
// registry other than Adobe names no known collection and gives no text.
TEST(TextOracle, CollectionCidsWithoutToUnicodeAsPdftotext) {
  ZEF_REQUIRE_TOOLS("pdftotext");
  ZEF_REQUIRE_FILES("/usr/share/poppler/cidToUnicode/Adobe-Japan1", "/usr/share/poppler/cidToUnicode/Adobe-GB1",
                    "/usr/share/poppler/cidToUnicode/Adobe-CNS1", "/usr/share/poppler/cidToUnicode/Adobe-Korea1");
  TTempDir dir;
  auto page = [](const std::string& registry, const std::string& ordering, std::vector<std::pair<int, int>> cids) {
    std::string hex;
    char buf[8];
    for (const auto& [from, to] : cids)
      for (int c = from; c <= to; ++c) std::snprintf(buf, sizeof buf, "%04X", c), hex += buf;
    const std::string content = "BT /F1 12 Tf 72 700 Td <" + hex + "> Tj ET";
    return MakePdf({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R] /Count 1>>",
                    "<</Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources <</Font <</F1 5 0 R>> >> /Contents 4 0 R>>",
                    "<</Length " + std::to_string(content.size()) + ">>stream\n" + content + "\nendstream",
                    "<</Type /Font /Subtype /Type0 /BaseFont /Cjk /Encoding /Identity-H /DescendantFonts [6 0 R]>>",
                    "<</Type /Font /Subtype /CIDFontType0 /BaseFont /Cjk /CIDSystemInfo <</Registry (" + registry +
                        ") /Ordering (" + ordering + ") /Supplement 0>> /FontDescriptor 7 0 R>>",
                    "<</Type /FontDescriptor /FontName /Cjk /Flags 4 /FontBBox [0 -120 1000 880] /ItalicAngle 0 "
                    "/Ascent 880 /Descent -120 /CapHeight 700 /StemV 80>>"});
  };
  const struct {
    const char* Ordering;
    std::vector<std::pair<int, int>> Cids;
  } cases[] = {{"Japan1", {{842, 861}, {1200, 1209}}}, {"GB1", {{814, 840}}}, {"CNS1", {{595, 620}}},
               {"Korea1", {{1086, 1110}}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Ordering);
    const std::string pdf = dir.File(std::string(c.Ordering) + ".pdf");
    WriteText(pdf, page("Adobe", c.Ordering, c.Cids));
    ExpectSameAsPdftotext(pdf, 1);
  }
  auto other = TpdfDocument::LoadFromBytes(ToBytes(page("Zefwerk", "Japan1", {{842, 861}})), "");
  EXPECT_EQ(PdfDocumentText(other.get()), "");
}

namespace {

// One line of hex-coded text in a Type 0 font of an Adobe collection under a named encoding,
// nothing embedded.
std::string CjkPage(const std::string& encoding, const std::string& ordering, const std::string& hex,
                    const std::string& toUnicode = "") {
  const std::string content = "BT /F1 12 Tf 72 700 Td <" + hex + "> Tj ET";
  std::vector<std::string> objs = {"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R] /Count 1>>",
                  "<</Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources <</Font <</F1 5 0 R>> >> /Contents 4 0 R>>",
                  "<</Length " + std::to_string(content.size()) + ">>stream\n" + content + "\nendstream",
                  "<</Type /Font /Subtype /Type0 /BaseFont /Cjk /Encoding /" + encoding + " /DescendantFonts [6 0 R]" +
                      (toUnicode.empty() ? "" : " /ToUnicode 8 0 R") + ">>",
                  "<</Type /Font /Subtype /CIDFontType0 /BaseFont /Cjk /CIDSystemInfo <</Registry (Adobe) /Ordering (" +
                      ordering + ") /Supplement 0>> /FontDescriptor 7 0 R>>",
                  "<</Type /FontDescriptor /FontName /Cjk /Flags 4 /FontBBox [0 -120 1000 880] /ItalicAngle 0 "
                  "/Ascent 880 /Descent -120 /CapHeight 700 /StemV 80>>"};
  if (!toUnicode.empty()) objs.push_back("<</Length " + std::to_string(toUnicode.size()) + ">>stream\n" + toUnicode + "\nendstream");
  return MakePdf(objs);
}

std::string NoSpace(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != ' ' && c != '\n' && c != '\f' && c != '\r') out += c;
  return out;
}

}  // namespace

// Fonts under the predefined CJK encodings (Shift-JIS, EUC, UHC, Big Five, the Unicode forms):
// codes through poppler-data's CMaps and collection tables give the text pdftotext reads.
TEST(TextOracle, PredefinedCMapsAsPdftotext) {
  ZEF_REQUIRE_TOOLS("pdftotext");
  ZEF_REQUIRE_FILES("/usr/share/poppler/cMap/Adobe-Japan1/90ms-RKSJ-H", "/usr/share/poppler/cidToUnicode/Adobe-Japan1");
  TTempDir dir;
  const struct {
    const char* Encoding;
    const char* Ordering;
    const char* Hex;
    const char* Text;
  } cases[] = {
      {"90ms-RKSJ-H", "Japan1", "4162632093fa967b8cea82cc8365834c835883678141834a835e834a8369", "Abc日本語のテキスト、カタカナ"},
      {"90ms-RKSJ-V", "Japan1", "93fa967b8cea", "日本語"},
      {"UniJIS-UTF16-H", "Japan1", "65e5672c8a9e306e30c630ad30b930c8", "日本語のテキスト"},
      {"GBK-EUC-H", "GB1", "d6d0cec4cec4b1beb2e2cad4", "中文文本测试"},
      {"UniGB-UTF8-H", "GB1", "e4b8ade69687e69687e69cac", "中文文本"},
      {"KSCms-UHC-H", "Korea1", "c7d1b1b9beee20c5d8bdbac6ae", "한국어텍스트"},
      {"UniKS-UTF32-H", "Korea1", "0000d55c0000ad6d0000c5b4", "한국어"},
      {"ETen-B5-H", "CNS1", "c163c5e9a4a4a4e5b4fab8d5", "繁體中文測試"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Encoding);
    const std::string pdf = dir.File(std::string(c.Encoding) + ".pdf");
    WriteText(pdf, CjkPage(c.Encoding, c.Ordering, c.Hex));
    auto r = RunProgram({"pdftotext", "-enc", "UTF-8", pdf, "-"});
    ASSERT_EQ(r.ExitCode, 0) << r.Output;
    auto doc = TpdfDocument::LoadFromBytes(ReadAllBytes(pdf), "");
    std::vector<std::string> warnings;
    std::string ours;
    PdfDocumentText(doc.get(), [&](std::string_view p) { ours += p; }, &warnings);
    EXPECT_EQ(NoSpace(ours), c.Text);
    EXPECT_EQ(NoSpace(r.Output), c.Text);
    EXPECT_TRUE(warnings.empty());
  }
  // A ToUnicode map that only names the collection's CID map keys CIDs, not Shift-JIS codes:
  // the text still comes through the CIDs (pdftotext takes the codes for CIDs and gives other
  // characters here).
  const std::string usesUcs2 = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /Adobe-Japan1-UCS2 usecmap "
                               "/CMapName /Sjis-UCS2 def /CMapType 2 def endcmap CMapName currentdict /CMap defineresource pop end end";
  auto doc = TpdfDocument::LoadFromBytes(ToBytes(CjkPage("90ms-RKSJ-H", "Japan1", cases[0].Hex, usesUcs2)), "");
  EXPECT_EQ(NoSpace(PdfDocumentText(doc.get())), cases[0].Text);
}

// Without poppler-data such text cannot be read: the run says so once instead of passing
// two-byte identity codes off as text.
TEST(TextOracle, CjkDataMissingIsSaid) {
  TTempDir dir;
  const std::string before = PdfCjkDataFolder();
  PdfSetCjkDataFolder(dir.Path());
  std::vector<std::string> warnings;
  for (const char* encoding : {"90ms-RKSJ-H", "Identity-H"}) {
    auto doc = TpdfDocument::LoadFromBytes(ToBytes(CjkPage(encoding, "Japan1", "93fa967b8cea")), "");
    PdfDocumentText(doc.get(), [](std::string_view) {}, &warnings);
  }
  auto plain = PageDoc("BT /F1 12 Tf 72 700 Td (Hallo) Tj ET");
  std::vector<std::string> none;
  PdfDocumentText(plain.get(), [](std::string_view) {}, &none);
  PdfSetCjkDataFolder(before);
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0], warnings[1]);
  EXPECT_NE(warnings[0].find("poppler-data"), std::string::npos) << warnings[0];
  EXPECT_TRUE(none.empty());
}

TEST(TextOracle, CairoType1TrueTypeAndCidFonts) {
  ZEF_REQUIRE_TOOLS("pdftotext");
  ZEF_REQUIRE_FILES(kT1, kT1Serif, kTT, kOtf);
  TTempDir dir;
  std::string pdf = dir.File("cairo.pdf");
  std::vector<std::vector<TCairoRun>> pages = {
      {{kT1, 12, 72, 100, "Grüße aus Köln: Äpfel, Öl und Übermut, ß.", false},
       {kT1, 12, 72, 120, "Die Schiffe finden flache Häfen.", true},
       {kT1Serif, 11, 72, 140, "Kursiv: „Anführungszeichen“ – Gedankenstrich … €", false},
       {kTT, 10, 72, 170, "TrueType: Größenänderung der Maßstäbe", false},
       {kOtf, 14, 72, 200, "OpenType CFF: Straße, Fluss und Fähre", true}},
      {{kTT, 12, 72, 100, "CID: Größe → Maß ≠ Ω", false},
       {kOtf, 12, 72, 130, "CFF CID: Fuß → Ωmega ∑ öffnen", true},
       {kTT, 9, 300, 160, "Ελληνικά και Русский текст", false}},
  };
  std::string err;
  ASSERT_TRUE(MakeCairoPdf(pdf, pages, err)) << err;
  ExpectSameAsPdftotext(pdf, 8);
}

TEST(TextOracle, GhostscriptStandardFonts) {
  ZEF_REQUIRE_TOOLS("pdftotext", "ps2pdf");
  TTempDir dir;
  std::string ps = dir.File("t.ps"), pdf = dir.File("t.pdf");
  WriteText(ps,
            "%!PS\n"
            "/reencode { findfont dup length dict begin { 1 index /FID ne { def } { pop pop } ifelse } forall "
            "/Encoding ISOLatin1Encoding def currentdict end definefont pop } def\n"
            "/TR /Times-Roman reencode /HB /Helvetica-Bold reencode /CO /Courier reencode\n"
            "/TR findfont 12 scalefont setfont\n"
            "72 700 moveto (Gr\\374\\337e aus M\\374nchen, \\334bel \\326l \\304rger) show\n"
            "72 680 moveto (Zweite Zeile mit Stra\\337e und Ma\\337) show\n"
            "/HB findfont 14 scalefont setfont 72 650 moveto (Fette \\334berschrift) show\n"
            "/CO findfont 10 scalefont setfont 72 630 moveto (Courier: 1234 \\344\\366\\374) show\n"
            "showpage\n"
            "/TR findfont 12 scalefont setfont 72 700 moveto (Zweite Seite) show showpage\n");
  auto r = RunProgram({"ps2pdf", ps, pdf});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  ExpectSameAsPdftotext(pdf, 5);
}

// Simple fonts whose glyph names come from elsewhere than the dictionary: a Type 3 font
// naming its procedures /G41 or /a49 (no text in the names: the code stands for itself),
// and an embedded Type 1 program without Encoding whose own encoding puts Greek letters
// at the Latin codes, as TeX's math fonts do (the program's encoding decides).
TEST(TextOracle, GlyphNamesFromType3KeysAndBuiltInEncodings) {
  ZEF_REQUIRE_TOOLS("pdftotext");
  const std::string symbolT1 = "/usr/share/fonts/type1/urw-base35/StandardSymbolsPS.t1";
  ZEF_REQUIRE_FILES(symbolT1);
  const std::string program = ToString(ReadAllBytes(symbolT1));
  const size_t length1 = program.find("eexec") + 6;
  struct {
    const char* Name;
    std::string Font;
    std::vector<std::string> More;  // objects 7 and on
    const char* Text;
  } cases[] = {
      {"Type 3 keys",
       "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 100 100] /FontMatrix [0.01 0 0 0.01 0 0] /CharProcs 7 0 R "
       "/Encoding << /Differences [65 /G41 /G42 /a49 /g68 /c69 /x70 /glyph1] >> /FirstChar 65 /LastChar 71 "
       "/Widths [100 100 100 100 100 100 100] >>",
       {"<< /G41 8 0 R /G42 8 0 R /a49 8 0 R /g68 8 0 R /c69 8 0 R /x70 8 0 R /glyph1 8 0 R >>",
        Stream("", "100 0 0 0 100 100 d1 0 0 100 100 re f")},
       "ABCDEFG"},
      {"built-in encoding",
       "<< /Type /Font /Subtype /Type1 /BaseFont /CMSY10 /FirstChar 65 /LastChar 71 "
       "/Widths [700 700 700 700 700 700 700] /FontDescriptor 7 0 R >>",
       {"<< /Type /FontDescriptor /FontName /CMSY10 /Flags 4 /FontBBox [0 -200 1000 900] /ItalicAngle 0 "
        "/Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 /FontFile 8 0 R >>",
        Stream("/Length1 " + std::to_string(length1) + " /Length2 " + std::to_string(program.size() - length1) +
                   " /Length3 0",
               program)},
       "ΑΒΧ∆ΕΦΓ"},  // the glyph list gives Delta as U+2206
      {"built-in encoding under Differences",
       "<< /Type /Font /Subtype /Type1 /BaseFont /CMSY10 /FirstChar 65 /LastChar 71 "
       "/Widths [700 700 700 700 700 700 700] /FontDescriptor 7 0 R /Encoding << /Differences [66 /A] >> >>",
       {"<< /Type /FontDescriptor /FontName /CMSY10 /Flags 4 /FontBBox [0 -200 1000 900] /ItalicAngle 0 "
        "/Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 /FontFile 8 0 R >>",
        Stream("/Length1 " + std::to_string(length1) + " /Length2 " + std::to_string(program.size() - length1) +
                   " /Length3 0",
               program)},
       "ΑAΧ∆ΕΦΓ"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::string> objs = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << /Font << /F1 4 0 R /X 6 0 R >> >> "
        "/Contents 5 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", Stream("", "BT /X 20 Tf 20 100 Td (ABCDEFG) Tj ET"),
        c.Font};
    objs.insert(objs.end(), c.More.begin(), c.More.end());
    TTempDir dir;
    const std::string pdf = dir.File("t.pdf");
    WriteText(pdf, MakePdf(objs));
    auto d = TpdfDocument::LoadFromBytes(ReadAllBytes(pdf), "");
    EXPECT_EQ(U8(Extract(*d)->Text()), c.Text);
    ExpectSameAsPdftotext(pdf, 1);
  }
}


// WinAnsiEncoding's unused codes 127, 129, 141, 143, 144 and 157 read as the bullet, as pdftotext
// reads them, in simple fonts that name WinAnsiEncoding; a Differences entry that names such a
// code wins. Other encodings, and the WinAnsi default of a TrueType font without one, keep them
// empty, as in poppler and MuPDF.
TEST(TextOracle, UnusedWinAnsiCodesReadAsTheBullet) {
  ZEF_REQUIRE_TOOLS("pdftotext");
  const std::string codes = "(a\x7F\x81\x8D\x8F\x90\x9D b) Tj";
  struct {
    const char* Font;
    const char* Text;
  } cases[] = {
      {"/Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding", "a\u2022\u2022\u2022\u2022\u2022\u2022 b"},
      {"/Subtype /Type1 /BaseFont /Helvetica /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [127 /A 141 /B] >>",
       "aA\u2022B\u2022\u2022\u2022 b"},
      {"/Subtype /TrueType /BaseFont /Arial /FirstChar 32 /LastChar 157 /Widths [] /FontDescriptor << /Type "
       "/FontDescriptor /FontName /Arial /Flags 32 /FontBBox [0 -200 1000 900] /ItalicAngle 0 /Ascent 900 "
       "/Descent -200 /CapHeight 700 /StemV 80 >>",
       nullptr},
      {"/Subtype /Type1 /BaseFont /Helvetica /Encoding /MacRomanEncoding", nullptr},
  };
  TTempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Font);
    const std::string pdf = dir.File("winansi.pdf");
    WriteText(pdf, MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 100] /Resources << /Font << /F1 << "
                            "/Type /Font " + std::string(c.Font) + " >> >> >> /Contents 4 0 R >>",
                            Stream("", "BT /F1 20 Tf 10 50 Td " + codes + " ET")}));
    auto doc = TpdfDocument::LoadFromFile(pdf, "");
    const std::string ours = U8(Extract(*doc)->Text());
    if (c.Text) {
      EXPECT_EQ(ours, c.Text);
      ExpectSameAsPdftotext(pdf, 1);
    } else {
      EXPECT_EQ(ours.find("\u2022"), std::string::npos) << ours;
    }
  }
}

namespace {

// The non-empty lines of a text, trimmed at the end; form feeds end lines too.
std::vector<std::string> TextLines(std::string s) {
  for (char& c : s)
    if (c == '\f') c = '\n';
  return Lines(s);
}

std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

std::string PdfStream(const std::string& ADict, const std::string& AData) {
  return "<< " + ADict + " /Length " + std::to_string(AData.size()) + " >>\nstream\n" + AData + "\nendstream";
}

}  // namespace

// Simple fonts that embed their program but give no Widths (CFF, TrueType, Type 1) are spaced
// by the program's advances, and text in an Identity-V font stands in columns read top to
// bottom, each column a line. Each fixture is laid beside pdftotext and mutool: mutool keeps
// the order of the content, as we do, pdftotext orders columns right to left by itself, so
// against it the lines count, not their order. "Mill" then "Wim" a quarter em after it, and W, M,
// W set one by one at their advances: by 500 units each the first two words run together and
// the last is split.
TEST(TextOracle, FontsWithoutWidthsAndVerticalWritingAsPopplerAndMuPdf) {
  ZEF_REQUIRE_TOOLS("pdftotext", "mutool");
  const std::string sansOtf = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
  const std::string romanT1 = "/usr/share/fonts/type1/urw-base35/NimbusRoman-Regular.t1";
  ZEF_REQUIRE_FILES(kTT, sansOtf, romanT1);
  const TBytes cffData = TpdfTrueType::LoadFromFile(sansOtf)->TableData("CFF ");
  const TBytes ttData = ReadAllBytes(kTT), t1Data = ReadAllBytes(romanT1);
  const std::string cff(cffData.begin(), cffData.end()), tt(ttData.begin(), ttData.end()),
      t1(t1Data.begin(), t1Data.end());
  size_t length1 = t1.find("eexec") + 5;
  while (length1 < t1.size() && (t1[length1] == '\r' || t1[length1] == '\n')) ++length1;
  // The installed programs' advances of M, i, l, W and m.
  struct TAdvances {
    double M, i, l, W;
  };
  auto spaced = [](const TAdvances& w, const std::string& AMill, const std::string& AWim, const std::string& AW,
                   const std::string& AM) {
    const double size = 20, mill = (w.M + w.i + 2 * w.l) * size / 1000 + 0.25 * size;
    return "BT /F1 20 Tf 10 60 Td <" + AMill + "> Tj " + FloatToStr(mill) + " 0 Td <" + AWim + "> Tj ET BT /F1 20 Tf 10 20 Td <" +
           AW + "> Tj " + FloatToStr(w.W * size / 1000) + " 0 Td <" + AM + "> Tj " + FloatToStr(w.M * size / 1000) + " 0 Td <" +
           AW + "> Tj ET";
  };
  const std::string customFont = "<< /Type /Font /Subtype /Type1 /BaseFont /Custom /FontDescriptor 6 0 R /Encoding "
                                 "<< /Differences [1 /M /i /l /W /m] >> >>";
  const std::string customDescriptor = "<< /Type /FontDescriptor /FontName /Custom /Flags 32 /FontBBox [-200 -300 1000 1000] "
                                       "/ItalicAngle 0 /Ascent 700 /Descent -200 /CapHeight 700 /StemV 80 /FontFile3 7 0 R >>";
  const std::string ttFont =
      "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FontDescriptor 6 0 R /Encoding /WinAnsiEncoding >>";
  const std::string ttDescriptor = "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] "
                                   "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 7 0 R >>";
  const std::string t1Font = "<< /Type /Font /Subtype /Type1 /BaseFont /NimbusRoman-Regular /FontDescriptor 6 0 R >>";
  const std::string t1Descriptor = "<< /Type /FontDescriptor /FontName /NimbusRoman-Regular /Flags 34 /FontBBox [-168 -281 1000 924] "
                                   "/ItalicAngle 0 /Ascent 683 /Descent -217 /CapHeight 662 /StemV 84 /FontFile 7 0 R >>";
  // DejaVu Sans by glyph index (A is 36, a is 68, x is 91), with a ToUnicode map for the peers.
  const std::string verticalFont = "<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-V "
                                   "/DescendantFonts [6 0 R] /ToUnicode 9 0 R >>";
  auto verticalCid = [](const std::string& AMetrics) {
    return "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDSystemInfo << /Registry (Adobe) "
           "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R /CIDToGIDMap /Identity "
           "/W [36 [684 686 698] 91 [592 592 525]] " + AMetrics + " >>";
  };
  const std::string verticalDescriptor = "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 4 /FontBBox [-1021 -463 1793 1232] "
                                         "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 8 0 R >>";
  const std::string toUnicode = PdfStream("", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /U def "
                                              "1 begincodespacerange <0000> <FFFF> endcodespacerange 1 beginbfrange "
                                              "<0024> <005D> <0041> endbfrange endcmap CMapName currentdict /CMap "
                                              "defineresource pop end end");
  const std::vector<std::string> vertical = {verticalFont, "", verticalDescriptor, PdfStream("", tt), toUnicode};
  auto withCid = [&](const std::string& AMetrics) {
    std::vector<std::string> v = vertical;
    v[1] = verticalCid(AMetrics);
    return v;
  };
  const std::vector<std::string> spacedLines = {"Mill Wim", "WMW"};
  const struct {
    const char* Name;
    std::string Content;
    std::vector<std::string> Objects;  // 5 and on
    std::vector<std::string> Lines;    // ours and mutool's, in this order
  } cases[] = {
      {"CFF without Widths", spaced({833, 222, 222, 944}, "01020303", "040205", "04", "01"),
       {customFont, customDescriptor, PdfStream("/Subtype /Type1C", cff)}, spacedLines},
      {"TrueType without Widths", spaced({862.8, 277.8, 277.8, 988.8}, "4D696C6C", "57696D", "57", "4D"),
       {ttFont, ttDescriptor, PdfStream("", tt)}, spacedLines},
      {"Type 1 without Widths", spaced({889, 278, 278, 944}, "4D696C6C", "57696D", "57", "4D"),
       {t1Font, t1Descriptor,
        "<< /Length1 " + std::to_string(length1) + " /Length2 " + std::to_string(t1.size() - length1) +
            " /Length3 0 /Length " + std::to_string(t1.size()) + " >>\nstream\n" + t1 + "\nendstream"},
       spacedLines},
      // Columns from right to left, the second one with character spacing.
      {"vertical columns, default metrics",
       "BT /F1 20 Tf 150 180 Td <0024002500260027> Tj ET BT /F1 20 Tf 100 180 Td 4 Tc <002800290044> Tj ET "
       "BT /F1 20 Tf 50 180 Td <00450046> Tj ET",
       withCid(""), {"ABCD", "EFa", "bc"}},
      // Left to right, with W2 and DW2, a TJ offset inside a column and a Td down the next one.
      {"vertical columns, W2 and DW2",
       "BT /F1 30 Tf 40 180 Td <002400250026> Tj ET BT /F1 30 Tf 120 180 Td [<005B> 50 <005C005D>] TJ ET "
       "BT /F1 20 Tf 170 190 Td <0024> Tj 0 -22 Td <0025> Tj ET",
       withCid("/DW2 [900 -1100] /W2 [91 [-700 296 800] 92 92 -1000 296 880]"), {"ABC", "xyz", "AB"}},
  };
  TTempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::string> objs = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        PdfStream("", c.Content)};
    objs.insert(objs.end(), c.Objects.begin(), c.Objects.end());
    const std::string pdf = dir.File("t.pdf"), pop = dir.File("pop.txt"), mu = dir.File("mu.txt");
    WriteText(pdf, MakePdf(objs));
    auto doc = TpdfDocument::LoadFromFile(pdf, "");
    EXPECT_EQ(TextLines(PdfDocumentText(doc.get())), c.Lines);
    ASSERT_EQ(RunProgram({"pdftotext", "-enc", "UTF-8", pdf, pop}).ExitCode, 0);
    ASSERT_EQ(RunProgram({"mutool", "draw", "-q", "-F", "txt", "-o", mu, pdf}).ExitCode, 0);
    EXPECT_EQ(TextLines(ReadText(mu)), c.Lines) << "mutool";
    EXPECT_EQ(Sorted(TextLines(ReadText(pop))), Sorted(c.Lines)) << "pdftotext";
  }
}

// Lines of two sizes and word gaps, laid beside mutool and pdftotext -raw (which keeps the
// content order, as we do). A large word with a small line under it at the same left edge, and
// the words right of them drawn after (content order Big, Small, Text, Text): the small line is
// a line of its own, not a continuation of the large word; a subscript stays on its line. A
// kerning gap inside a word counts in font sizes, whatever the font's ascent and descent span:
// 0.13 em joins, 0.17 em splits.
TEST(TextOracle, MixedSizesAndWordGapsAsPopplerAndMuPdf) {
  ZEF_REQUIRE_TOOLS("pdftotext", "mutool");
  auto courier = [](int AAscent, int ADescent) {
    return std::vector<std::string>{
        "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /FirstChar 32 /LastChar 90 /Widths [" +
            [] {
              std::string w;
              for (int i = 0; i < 59; ++i) w += "600 ";
              return w;
            }() +
            "] /FontDescriptor 6 0 R >>",
        "<< /Type /FontDescriptor /FontName /Courier /Flags 32 /FontBBox [-100 -300 1000 1000] /ItalicAngle 0 /Ascent " +
            std::to_string(AAscent) + " /Descent " + std::to_string(ADescent) + " /CapHeight 600 /StemV 80 >>"};
  };
  const std::string helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  const struct {
    const char* Name;
    std::string Content;
    std::vector<std::string> Objects;  // 5 and on
    std::vector<std::string> Lines;
  } cases[] = {
      {"small line under a large word",
       "BT /F1 36 Tf 10 100 Td (Big) Tj ET BT /F1 10 Tf 10 88 Td (Small) Tj ET BT /F1 10 Tf 100 100 Td (Text) Tj ET "
       "BT /F1 10 Tf 100 88 Td (Text) Tj ET",
       {helvetica}, {"Big", "Small", "Text", "Text"}},
      {"large word under a small line",
       "BT /F1 10 Tf 10 100 Td (Small) Tj ET BT /F1 30 Tf 10 80 Td (Big) Tj ET", {helvetica}, {"Small", "Big"}},
      {"subscript", "BT /F1 10 Tf 10 100 Td (H) Tj /F1 6 Tf -2 Ts (2) Tj /F1 10 Tf 0 Ts (O) Tj ET", {helvetica},
       {"H2O"}},
      {"0.13 em, short ascent", "BT /F1 20 Tf 10 100 Td [(BUTTO) -130 (N)] TJ ET", courier(700, -100), {"BUTTON"}},
      {"0.17 em, tall ascent", "BT /F1 20 Tf 10 100 Td [(BUTTO) -170 (N)] TJ ET", courier(1000, -300),
       {"BUTTO N"}},
  };
  TTempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::string> objs = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        PdfStream("", c.Content)};
    objs.insert(objs.end(), c.Objects.begin(), c.Objects.end());
    const std::string pdf = dir.File("t.pdf"), pop = dir.File("pop.txt"), mu = dir.File("mu.txt");
    WriteText(pdf, MakePdf(objs));
    auto doc = TpdfDocument::LoadFromFile(pdf, "");
    EXPECT_EQ(TextLines(PdfDocumentText(doc.get())), c.Lines);
    ASSERT_EQ(RunProgram({"pdftotext", "-raw", "-enc", "UTF-8", pdf, pop}).ExitCode, 0);
    ASSERT_EQ(RunProgram({"mutool", "draw", "-q", "-F", "txt", "-o", mu, pdf}).ExitCode, 0);
    EXPECT_EQ(TextLines(ReadText(mu)), c.Lines) << "mutool";
    EXPECT_EQ(TextLines(ReadText(pop)), c.Lines) << "pdftotext";
  }
}

// A font that lists its widths gives the codes outside the list its MissingWidth, 0 when absent,
// not the standard font's width: the glyphs stand where MuPDF places them (its stext
// positions), with and without a MissingWidth.
TEST(TextOracle, CodesOutsideTheWidthsTakeMissingWidth) {
  ZEF_REQUIRE_TOOLS("mutool");
  // Helvetica's own widths for H (72) to r (114); the space (32) lies outside.
  std::string widths;
  for (int code = 72; code <= 114; ++code)
    widths += std::string(code == 72 ? "722" : code == 101 || code == 111 || code == 100 ? "556"
                          : code == 108 ? "222" : code == 87 ? "944" : code == 114 ? "333" : "500") + " ";
  const struct {
    const char* Name;
    std::string Descriptor;
    double SpaceWidth;
  } cases[] = {
      {"no MissingWidth", "", 0},
      {"MissingWidth 600", " /FontDescriptor << /Type /FontDescriptor /FontName /Helvetica /Flags 32 /MissingWidth 600 "
                           "/FontBBox [0 -200 1000 900] /ItalicAngle 0 /Ascent 718 /Descent -207 /CapHeight 718 /StemV 88 >>",
       600},
  };
  TTempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string pdf = dir.File("w.pdf");
    WriteText(pdf, MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 100] /Resources << /Font << /F1 << /Type "
                            "/Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 72 /LastChar 114 /Widths [" + widths +
                                "]" + c.Descriptor + " >> >> >> /Contents 4 0 R >>",
                            Stream("", "BT /F1 20 Tf 10 40 Td (Hello World) Tj ET")}));
    auto doc = TpdfDocument::LoadFromFile(pdf, "");
    auto t = Extract(*doc);
    const std::string mu = dir.File("w.xml");
    ASSERT_EQ(RunProgram({"mutool", "draw", "-q", "-F", "stext", "-o", mu, pdf}).ExitCode, 0);
    const std::string xml = ReadText(mu);
    const size_t w = xml.find("c=\"W\"");
    ASSERT_NE(w, std::string::npos);
    const size_t x = xml.rfind(" x=\"", w);
    ASSERT_NE(x, std::string::npos);
    const double theirs = std::stod(xml.substr(x + 4));
    const auto it = std::find_if(t->Chars().begin(), t->Chars().end(), [](const TpdfTextChar& ch) { return ch.Text == "W"; });
    ASSERT_NE(it, t->Chars().end());
    EXPECT_NEAR(it->Origin.X, theirs, 0.01);
    EXPECT_NEAR(it->Origin.X, 10 + (722 + 556 + 222 + 222 + 556 + c.SpaceWidth) * 0.02, 0.01);
  }
}

// Text shown wholly off the page (the crop box) is left out, as pdftotext and MuPDF leave it:
// the other half of a two-page spread placed by a form of half its width, either way; a glyph
// that reaches onto the page stays. Text that a form's bounding box cuts on the page stays too,
// as both peers keep it; the crop box is the page, as MuPDF has it.
TEST(TextOracle, TextOffThePageIsLeftOutAsPopplerAndMuPdf) {
  ZEF_REQUIRE_TOOLS("pdftotext", "mutool");
  const std::string spread = "BT /F1 20 Tf 20 100 Td (Left page words) Tj 300 0 Td (Right page words) Tj ET";
  auto page = [&](const std::string& AMedia, const std::string& AContent, const std::string& ABBox,
                  const std::string& AMatrix) {
    return MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                    "<< /Type /Page /Parent 2 0 R /MediaBox " + AMedia + " /Resources << /Font << /F1 4 0 R >> "
                    "/XObject << /H 6 0 R /S 7 0 R >> >> /Contents 5 0 R >>",
                    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", Stream("", AContent),
                    Stream("/Type /XObject /Subtype /Form /BBox [" + ABBox + "] /Matrix [" + AMatrix +
                               "] /Resources << /XObject << /S 7 0 R >> >>",
                           "q /S Do Q"),
                    Stream("/Type /XObject /Subtype /Form /BBox [0 0 600 200] /Resources << /Font << /F1 4 0 R >> >>",
                           spread)});
  };
  const struct {
    const char* Name;
    std::string Pdf;
    std::vector<std::string> Lines;
    bool Poppler = true;  // pdftotext judges (it keeps what lies outside a crop box)
  } cases[] = {
      {"left half of the spread", page("[0 0 300 200]", "q /H Do Q", "0 0 300 200", "1 0 0 1 0 0"),
       {"Left page words"}},
      {"right half of the spread", page("[0 0 300 200]", "q /H Do Q", "300 0 600 200", "1 0 0 1 -300 0"),
       {"Right page words"}},
      {"a crop box", page("[0 0 600 200] /CropBox [300 0 600 200]", "q /S Do Q", "0 0 1 1", "1 0 0 1 0 0"),
       {"Right page words"}, false},
      {"hidden by the form's box, on the page", page("[0 0 600 200]", "q /H Do Q", "0 0 300 200", "1 0 0 1 0 0"),
       {"Left page words Right page words"}},
      {"glyphs reaching onto the page",
       page("[0 0 300 200]", "BT /F1 20 Tf 262 100 Td (ABCDEFGH) Tj ET BT /F1 20 Tf -30 150 Td (WXYZabc) Tj ET",
            "0 0 1 1", "1 0 0 1 0 0"),
       {"ABC", "XYZabc"}},
  };
  TTempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string pdf = dir.File("s.pdf");
    WriteText(pdf, c.Pdf);
    auto doc = TpdfDocument::LoadFromFile(pdf, "");
    EXPECT_EQ(Lines(PdfDocumentText(doc.get())), c.Lines) << "ours";
    const std::string mu = dir.File("s.txt");
    ASSERT_EQ(RunProgram({"mutool", "draw", "-q", "-F", "txt", "-o", mu, pdf}).ExitCode, 0);
    // The tools end a page with a form feed.
    auto lines = [](std::string AText) {
      std::erase(AText, '\f');
      return Lines(AText);
    };
    // MuPDF breaks the two halves of a line into two lines; their words are what counts.
    std::string ours, muWords;
    for (const std::string& l : c.Lines) ours += l + " ";
    for (const std::string& l : lines(ReadText(mu))) muWords += l + " ";
    EXPECT_EQ(muWords, ours) << "mutool";
    if (!c.Poppler) continue;
    auto r = RunProgram({"pdftotext", "-raw", "-enc", "UTF-8", pdf, "-"});
    ASSERT_EQ(r.ExitCode, 0);
    EXPECT_EQ(lines(r.Output), c.Lines) << "pdftotext";
  }
}

}  // namespace zefPdf_Text_test
