/*
 * Fixes the behaviour of the PDF object classes without a document or parser around them. Objects
 * are built by hand, edited through their containers and turned into PDF syntax with ToPdfString,
 * ToPdfBytes or a TpdfOutput on a memory stream; most checks compare that text exactly, so spacing
 * and number format count as part of the contract. Further cases cover who owns a stored object,
 * what typed readers return on a missing or unsuitable entry, and how text is carried over to
 * string bytes and back.
 */
#include "pdf/core/zefPdf.Objects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/rtl/zefRtl.Classes.h"

namespace {

TBytes B(std::initializer_list<uint8_t> l) { return TBytes(l); }

TEST(PdfObjects, ContainersWriteCompactSyntax) {
  TpdfDict d;
  EXPECT_EQ(d.ToPdfString(), "<<>>");
  EXPECT_EQ(TpdfArray().ToPdfString(), "[]");
  d.PutName("Type", "Page");
  EXPECT_EQ(d.ToPdfString(), "<</Type /Page>>");
  d.PutRef("Parent", 3, 0);
  d.Put("Kids", TpdfArray::FromNumbers({1, 2.5, -3}));
  // A space separates a key from its value, but none stands before the next key, whose slash
  // already ends the value.
  EXPECT_EQ(d.ToPdfString(), "<</Type /Page/Parent 3 0 R/Kids [1 2.5 -3]>>");
}

TEST(PdfObjects, DictPutKeepsPositionAndOwnership) {
  TpdfDict d;
  d.PutInt("A", 1);
  d.PutInt("B", 2);
  // Writing an existing key replaces the value in its old place, so A stays in front of B and the
  // count stays 2.
  d.PutInt("A", 3);
  ASSERT_EQ(d.Count(), 2);
  EXPECT_EQ(d.Keys(0), "A");
  EXPECT_EQ(d.IntValue("A", 0), 3);
  // Storing the object that is already stored frees nothing.
  TpdfObject* b = d.Get("B");
  // The dictionary still owns b when a second unique_ptr to it is made here. Put has to notice
  // that the pointer is the one it holds; freeing the old value first would leave it with a
  // dangling object.
  d.Put("B", std::unique_ptr<TpdfObject>(b));
  EXPECT_EQ(d.Get("B"), b);
  EXPECT_EQ(d.ToPdfString(), "<</A 3/B 2>>");
  EXPECT_EQ(d.Get("a"), nullptr);  // keys are case-sensitive
  // Extract hands the object to the caller and takes the entry out, so the count falls to 1.
  // Removing an unknown key afterwards is no error, unlike an index out of range.
  auto x = d.Extract("A");
  ASSERT_TRUE(x);
  EXPECT_EQ(d.Count(), 1);
  d.Remove("nothing");
  EXPECT_THROW(d.Keys(5), EArgumentOutOfRangeException);
  EXPECT_THROW(d.Values(-1), EArgumentOutOfRangeException);
}

TEST(PdfObjects, DictTypedReaders) {
  TpdfDict d;
  d.PutReal("R", 2.5);
  d.PutReal("S", 3.5);
  d.PutName("N", "X");
  d.PutBool("F", true);
  d.PutText("T", "Grüße");
  d.PutName("Type", "Font");
  EXPECT_EQ(d.IntValue("R", 0), 2);  // halves to even
  EXPECT_EQ(d.IntValue("S", 0), 4);
  // A value of the wrong kind gives the default, just as a missing key does. TextValue is wider
  // than that and accepts a name as well as a string.
  EXPECT_EQ(d.IntValue("N", 7), 7);
  EXPECT_EQ(d.NameValue("N", ""), "X");
  EXPECT_EQ(d.TextValue("N", ""), "X");
  EXPECT_EQ(d.TextValue("T", ""), "Grüße");
  EXPECT_TRUE(d.BoolValue("F", false));
  EXPECT_DOUBLE_EQ(d.NumberValue("missing", 1.5), 1.5);
  EXPECT_TRUE(d.IsType("Font"));
  EXPECT_FALSE(d.IsType("font"));
}

TEST(PdfObjects, ArrayEditingAndBounds) {
  TpdfArray a;
  a.AddInt(1)->AddReal(0.5)->AddName("N");
  a.Insert(0, std::make_unique<TpdfBool>(false));
  EXPECT_EQ(a.ToPdfString(), "[false 1 0.5 /N]");
  TpdfObject* second = a.Items(1);
  EXPECT_EQ(a.IndexOf(second), 1);
  a.Put(1, std::unique_ptr<TpdfObject>(second));  // same object: kept
  EXPECT_EQ(a.Items(1), second);
  auto e = a.Extract(0);
  EXPECT_EQ(e->Kind(), okBool);
  a.Delete(0);
  EXPECT_EQ(a.ToPdfString(), "[0.5 /N]");
  EXPECT_DOUBLE_EQ(a.NumberAt(0, -1), 0.5);
  // NumberAt gives the default both for the name at index 1 and for index 9, which does not exist.
  // Items, Insert and Delete throw on a bad index instead.
  EXPECT_DOUBLE_EQ(a.NumberAt(1, -1), -1);
  EXPECT_DOUBLE_EQ(a.NumberAt(9, -1), -1);
  EXPECT_THROW(a.Items(2), EArgumentOutOfRangeException);
  EXPECT_THROW(a.Insert(3, std::make_unique<TpdfNull>()), EArgumentOutOfRangeException);
  EXPECT_THROW(a.Delete(-1), EArgumentOutOfRangeException);
}

TEST(PdfObjects, FromNumbersChoosesIntegers) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  auto a = TpdfArray::FromNumbers({0, 612, 792.5, 1e15, -4, nan});
  EXPECT_TRUE(PdfCast<TpdfNumber>(a->Items(0))->IsInt());
  EXPECT_TRUE(PdfCast<TpdfNumber>(a->Items(1))->IsInt());
  EXPECT_FALSE(PdfCast<TpdfNumber>(a->Items(2))->IsInt());
  // 1e15 is a whole number and still stored as a real, though it is written without a fraction.
  // NaN is stored as a real too and comes out as 0, as PDF has no notation for it.
  EXPECT_FALSE(PdfCast<TpdfNumber>(a->Items(3))->IsInt());
  EXPECT_TRUE(PdfCast<TpdfNumber>(a->Items(4))->IsInt());
  EXPECT_FALSE(PdfCast<TpdfNumber>(a->Items(5))->IsInt());
  EXPECT_EQ(a->ToPdfString(), "[0 612 792.5 1000000000000000 -4 0]");
}

TEST(PdfObjects, FormatReal) {
  struct { double v; const char* s; } cases[] = {
      {0.1, "0.1"}, {-0.0000004, "0"}, {2.5, "2.5"}, {1e13, "10000000000000"}, {1.0 / 3, "0.333333"},
      {12.0, "12"}, {-1.25, "-1.25"}, {0.000001, "0.000001"}, {0.0000005, "0"}, {0.0000015, "0.000002"},
      {-9e12, "-9000000000000"}, {std::numeric_limits<double>::infinity(), "0"}, {100, "100"},
      // Beyond what readers take as an integer: the largest they do.
      {99999999999999999999.0, "9223372036854775807"}, {-1e300, "-9223372036854775807"},
      {9.2e18, "9200000000000000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(PdfFormatReal(c.v), c.s) << c.v;
}

TEST(PdfObjects, NamesAreEscaped) {
  // Bytes that would end the name or start another token have to be written as # and two hex
  // digits, and so does # itself. Non-ASCII text goes byte by byte through UTF-8: Ä is C3 84.
  EXPECT_EQ(TpdfName("A B").ToPdfString(), "/A#20B");
  EXPECT_EQ(TpdfName("Ä").ToPdfString(), "/#C3#84");
  EXPECT_EQ(TpdfName("#").ToPdfString(), "/#23");
  EXPECT_EQ(TpdfName("a/b(c)").ToPdfString(), "/a#2Fb#28c#29");
  EXPECT_EQ(TpdfName("").ToPdfString(), "/");
}

TEST(PdfObjects, StringForms) {
  TBytes low;
  for (uint8_t i = 0; i < 10; ++i) low.push_back(i);
  // The hex flag is false, yet ten control bytes out of ten come out as hex. Below, three such
  // bytes among 25, and one among five, stay literal. With the flag true even plain ab is written
  // as hex.
  EXPECT_EQ(TpdfString(low, false).ToPdfString(), "<00010203040506070809>");
  EXPECT_EQ(TpdfString(PdfBytes("Hello (x)"), false).ToPdfString(), "(Hello \\(x\\))");
  EXPECT_EQ(TpdfString({}, false).ToPdfString(), "()");
  EXPECT_EQ(TpdfString({}, true).ToPdfString(), "<>");
  EXPECT_EQ(TpdfString(PdfBytes("ab"), true).ToPdfString(), "<6162>");
  // Few bytes outside the printable range stay literal, with escapes.
  EXPECT_EQ(TpdfString(PdfBytes("a\nb\\c\td\xFF"
                                "efghijklmnopqrstu"), false)
                .ToPdfBytes(),
            PdfBytes("(a\\nb\\\\c\\td\\377efghijklmnopqrstu)"));
  EXPECT_EQ(TpdfString(B({0, 'a', 'b', 'c', 'd'}), false).ToPdfBytes(), PdfBytes("(\\000abcd)"));
}

TEST(PdfObjects, StreamWritesItsLength) {
  auto dict = std::make_unique<TpdfDict>();
  dict->PutInt("Length", 5);
  dict->PutName("Filter", "X");
  TpdfStream s(std::move(dict), PdfBytes("1234567"));
  // The stale Length 5 gives way to the real size 7 and keeps its place before Filter. The
  // dictionary holds the new value afterwards as well, not just the written text.
  EXPECT_EQ(s.ToPdfString(), "<</Length 7/Filter /X>>\nstream\n1234567\nendstream");
  EXPECT_EQ(s.Dict()->IntValue("Length", 0), 7);
  TpdfStream empty(nullptr, {});
  EXPECT_EQ(empty.ToPdfString(), "<</Length 0>>\nstream\n\nendstream");
}

TEST(PdfObjects, OutputCallbacks) {
  TMemoryStream ms;
  TpdfOutput out(ms);
  out.SetEncryptString([](const TBytes& b) {
    TBytes r = b;
    for (auto& x : r) x = static_cast<uint8_t>(x + 1);
    return r;
  });
  out.SetMapRef([](int32_t& n, int32_t& g) { n += 100; g = 0; });
  TpdfDict sig;
  sig.Put("ByteRange", TpdfArray::FromNumbers({0, 1, 2, 3}));
  sig.Put("Contents", std::make_unique<TpdfString>(PdfBytes("AB"), true));
  sig.Put("Name", std::make_unique<TpdfString>(PdfBytes("AB"), false));
  sig.PutRef("P", 5, 2);
  // References pass through the mapping, so 5 2 R leaves as 105 0 R. The string callback adds one
  // to every byte and turns AB into BC, but Contents beside a ByteRange stays 4142, since a
  // signature value must not be encrypted.
  sig.WriteTo(out);
  EXPECT_EQ(std::string(ms.Bytes().begin(), ms.Bytes().end()),
            "<</ByteRange [0 1 2 3]/Contents <4142>/Name (BC)/P 105 0 R>>");
  EXPECT_TRUE(static_cast<bool>(out.EncryptString()));  // restored after Contents
}

TEST(PdfObjects, CloneIsDeep) {
  TpdfDict d;
  d.Put("A", TpdfArray::FromNumbers({1, 2}));
  d.Put("S", std::make_unique<TpdfStream>(nullptr, PdfBytes("xy")));
  d.PutRef("R", 4, 1);
  auto c = d.Clone();
  auto* cd = PdfCast<TpdfDict>(c.get());
  ASSERT_TRUE(cd);
  EXPECT_NE(cd->Get("A"), d.Get("A"));
  // Growing the original array after cloning shows that the copy shares nothing with it: it still
  // has two items.
  PdfCast<TpdfArray>(d.Get("A"))->AddInt(3);
  EXPECT_EQ(PdfCast<TpdfArray>(cd->Get("A"))->Count(), 2);
  EXPECT_EQ(PdfCast<TpdfStream>(cd->Get("S"))->Data(), PdfBytes("xy"));
  EXPECT_EQ(PdfCast<TpdfRef>(cd->Get("R"))->Num(), 4);
}

TEST(PdfObjects, TextStrings) {
  EXPECT_EQ(TpdfString(B({0xFE, 0xFF, 0x00, 0x41}), false).AsText(), "A");
  // A lone FE is no byte order mark, so it is read by PDFDocEncoding as þ. The marks for UTF-16 in
  // both byte orders and for UTF-8 are recognised and do not appear in the text.
  EXPECT_EQ(TpdfString(B({0xFE}), false).AsText(), "þ");
  EXPECT_EQ(TpdfString(B({0xFF, 0xFE, 0x41, 0x00}), false).AsText(), "A");
  EXPECT_EQ(TpdfString(B({0xEF, 0xBB, 0xBF, 0xC3, 0xA4}), false).AsText(), "ä");
  EXPECT_EQ(TpdfString(B({0x80, 0x9F, 0xA0, 0x18, 0x7F, 0xAD}), false).AsText(), "•\uFFFD€˘\x7F\u00AD");
  EXPECT_EQ(PdfEncodeTextString("€"), B({0xA0}));
  // One character outside PDFDocEncoding switches the whole string to UTF-16 with a leading FE FF.
  // The emoji further down needs a surrogate pair, D83D DE00, and its neighbour a then takes two
  // bytes too.
  EXPECT_EQ(PdfEncodeTextString("→"), B({0xFE, 0xFF, 0x21, 0x92}));
  EXPECT_EQ(PdfEncodeTextString("aß"), B({'a', 0xDF}));
  EXPECT_EQ(PdfEncodeTextString("a😀"), B({0xFE, 0xFF, 0x00, 0x61, 0xD8, 0x3D, 0xDE, 0x00}));
  uint8_t b = 0;
  // U+FFFD is what undefined bytes decode to, so it must not be encodable itself.
  EXPECT_FALSE(PdfDocEncodeChar(0xFFFD, b));
  EXPECT_TRUE(PdfDocEncodeChar(0x02DC, b));
  EXPECT_EQ(b, 0x1F);
  EXPECT_EQ(TpdfString::CreateText("Grüße")->AsText(), "Grüße");
}

TEST(PdfObjects, ByteHelpers) {
  EXPECT_EQ(PdfBytesToString(B({0x41, 0xE9})), "Aé");
  EXPECT_EQ(PdfBytesToString(B({1, 0x41, 0x42, 2}), 1, 2), "AB");
  // A start beyond the data gives an empty string, not an error.
  EXPECT_EQ(PdfBytesToString(B({0x41}), 5, 2), "");
  EXPECT_EQ(PdfAsciiBytes("Aé"), B({0x41, 0xE9}));
  EXPECT_TRUE(PdfBytesEqual({}, {}));
  EXPECT_FALSE(PdfBytesEqual(B({1}), B({1, 2})));
  TMemoryStream ms;
  TpdfOutput out(ms);
  out.WriteRaw("x\xC4\x80");  // U+0100 keeps its low byte
  // The arguments after the data are start and count: from {1, 2, 3} this writes just the 2, and a
  // count of 0 writes nothing. Position ends at 3, the number of bytes written.
  out.WriteBytes(B({1, 2, 3}), 1, 1);
  out.WriteBytes(B({1, 2, 3}), 0, 0);
  EXPECT_EQ(ms.Bytes(), B({'x', 0x00, 2}));
  EXPECT_EQ(out.Position(), 3);
}

}  // namespace
