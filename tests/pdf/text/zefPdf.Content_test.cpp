/*
 * Feeds short content streams to the parser and compares the operators, operands and byte ranges
 * it returns, then checks the builder's output against exact text. Each Next moves the parser to
 * one more operator and replaces the operands, so they are read before the next call. The ellipse
 * test joins both halves by parsing what the builder wrote.
 */
#include "pdf/text/zefPdf.Content.h"

#include <gtest/gtest.h>

#include "platform/rtl/zefRtl.SysUtils.h"

namespace {

struct TParsedOp {
  std::string Op;
  int Start, End;
  size_t Operands;
};

// Also requires that one more Next after the end still fails and leaves op empty, so its callers
// check that as well.
std::vector<TParsedOp> ParseAll(std::string_view s) {
  TpdfContentParser p(PdfBytes(s));
  std::vector<TParsedOp> out;
  std::string op;
  while (p.Next(op)) out.push_back({op, p.OpStart(), p.OpEnd(), p.Operands().size()});
  EXPECT_FALSE(p.Next(op));
  EXPECT_EQ(op, "");
  return out;
}

std::string Built(const TpdfContentBuilder& b) {
  TBytes x = b.Bytes();
  return std::string(x.begin(), x.end());
}

}  // namespace

TEST(ContentParser, OperandsAndAccessors) {
  TpdfContentParser p(PdfBytes("1 0 0 1 50 50 cm /F#201 12 Tf true false null xyz [(a) (b) 3] TJ 5 0 R"));
  std::string op;
  ASSERT_TRUE(p.Next(op));
  EXPECT_EQ(op, "cm");
  ASSERT_EQ(p.Operands().size(), 6u);
  EXPECT_EQ(p.Number(4, 0), 50);
  // Index 6 is past the six operands, so the passed default 7 comes back.
  EXPECT_EQ(p.Number(6, 7), 7);
  EXPECT_EQ(p.Name(0), "");
  ASSERT_TRUE(p.Next(op));
  EXPECT_EQ(op, "Tf");
  // #20 is the hex escape for a space, so F#201 reads as F, space, 1.
  EXPECT_EQ(p.Name(0), "F 1");
  EXPECT_EQ(p.Number(1, 0), 12);
  ASSERT_TRUE(p.Next(op));
  EXPECT_EQ(op, "xyz");
  ASSERT_EQ(p.Operands().size(), 3u);
  EXPECT_TRUE(PdfCast<TpdfBool>(p.Operands()[0].get())->Value());
  EXPECT_FALSE(PdfCast<TpdfBool>(p.Operands()[1].get())->Value());
  EXPECT_TRUE(p.Operands()[2]->IsNull());
  ASSERT_TRUE(p.Next(op));
  EXPECT_EQ(op, "TJ");
  ASSERT_EQ(p.Operands().size(), 1u);
  EXPECT_EQ(PdfCast<TpdfArray>(p.Operands()[0].get())->Count(), 3);
  // Operands behind the last operator are dropped, a reference is read whole.
  EXPECT_FALSE(p.Next(op));
  EXPECT_TRUE(p.Operands().empty());
}

TEST(ContentParser, StrayTokensAndRanges) {
  // Stray closers and braces are dropped without counting as operands, so m has just 1 and 2. Its
  // range still starts at 0 and takes in the comment and strays before it.
  auto ops = ParseAll("  % c\n] ) 1 2 m } >> 3 4 l ID EI");
  ASSERT_EQ(ops.size(), 4u);
  EXPECT_EQ(ops[0].Op, "m");
  EXPECT_EQ(ops[0].Operands, 2u);
  EXPECT_EQ(ops[0].Start, 0);
  EXPECT_EQ(ops[1].Op, "l");
  EXPECT_EQ(ops[2].Op, "ID");
  EXPECT_EQ(ops[3].Op, "EI");
  // Operations cover the data without gaps.
  for (size_t i = 1; i < ops.size(); ++i) EXPECT_EQ(ops[i].Start, ops[i - 1].End);
  // 1 0 R folds into one reference operand; with 2, 3 and 4 that makes four.
  auto refs = ParseAll("1 0 R 2 3 4 Do");
  ASSERT_EQ(refs.size(), 1u);
  EXPECT_EQ(refs[0].Operands, 4u);
}

// Damaged numbers read as poppler reads them: a lone "." is 0, a second dot starts a number of
// its own; words with letters or signs inside stay operators.
TEST(ContentParser, DamagedNumbers) {
  struct {
    const char* Content;
    std::vector<double> Numbers;
    const char* Op;
  } cases[] = {
      {". .59 .84 rg", {0, 0.59, 0.84}, "rg"},
      {"-. +.5 . rg", {0, 0.5, 0}, "rg"},
      {"1.2.3 g", {1.2, 0.3}, "g"},
      {"-1.5.25 5.. g", {-1.5, 0.25, 5, 0}, "g"},
      {"..5 g", {0, 0.5}, "g"},
  };
  for (const auto& c : cases) {
    TpdfContentParser p(PdfBytes(c.Content));
    std::string op;
    ASSERT_TRUE(p.Next(op)) << c.Content;
    EXPECT_EQ(op, c.Op) << c.Content;
    ASSERT_EQ(p.Operands().size(), c.Numbers.size()) << c.Content;
    for (size_t i = 0; i < c.Numbers.size(); ++i)
      EXPECT_DOUBLE_EQ(p.Number(static_cast<int32_t>(i), -1), c.Numbers[i]) << c.Content << " #" << i;
  }
  // Not numbers: operators as before.
  for (const char* word : {"1.2e3", "5-3", "+", "-", "1.2.x"}) {
    TpdfContentParser p(PdfBytes(std::string(word) + " m"));
    std::string op;
    ASSERT_TRUE(p.Next(op));
    EXPECT_EQ(op, word);
  }
}

TEST(ContentParser, InlineImages) {
  // Computed length: the data may contain "EI".
  std::string s = "q BI /W 2 /H 2 /BPC 8 /CS /G ID \x01" "EI\x02 EI Q";
  // 2 x 2 pixels of one 8-bit gray component make 4 bytes: 01, E, I, 02. The EI among them
  // therefore cannot end the image.
  TpdfContentParser p(PdfBytes(s));
  std::string op;
  ASSERT_TRUE(p.Next(op));
  ASSERT_TRUE(p.Next(op));
  EXPECT_EQ(op, "BI");
  ASSERT_EQ(p.Operands().size(), 1u);
  auto* st = PdfCast<TpdfStream>(p.Operands()[0].get());
  ASSERT_TRUE(st);
  EXPECT_EQ(st->Dict()->Count(), 4);
  EXPECT_EQ(st->Dict()->NameValue("CS", ""), "G");
  // The literal is split because the E would otherwise be read as a further digit of the hex
  // escape.
  EXPECT_EQ(st->Data(), PdfBytes("\x01" "EI\x02"));
  EXPECT_EQ(p.OpEnd(), static_cast<int>(s.find(" Q")));
  ASSERT_TRUE(p.Next(op));
  EXPECT_EQ(op, "Q");

  // With a filter: the first EI after white space that is followed by a delimiter ends it.
  TpdfContentParser f(PdfBytes("BI /F /AHx ID 41xEI 42\nEI/x Do"));
  // The EI in 41xEI follows an x and does not count. The one after the line break does, and that
  // break is not part of the data.
  ASSERT_TRUE(f.Next(op));
  st = PdfCast<TpdfStream>(f.Operands()[0].get());
  EXPECT_EQ(st->Data(), PdfBytes("41xEI 42"));
  ASSERT_TRUE(f.Next(op));
  EXPECT_EQ(op, "Do");

  // Data that never ends takes the rest of the content.
  TpdfContentParser u(PdfBytes("BI /W 100 /H 100 ID abcdef"));
  ASSERT_TRUE(u.Next(op));
  EXPECT_EQ(PdfCast<TpdfStream>(u.Operands()[0].get())->Data(), PdfBytes("abcdef"));
  EXPECT_FALSE(u.Next(op));
  // Without ID either.
  TpdfContentParser v(PdfBytes("BI /W 1 /H"));
  ASSERT_TRUE(v.Next(op));
  EXPECT_FALSE(v.Next(op));
}

TEST(ContentParser, HostileNestingAndGarbage) {
  // At this depth, one recursive call per bracket could exhaust the stack; the parser must get
  // through and still find Tj.
  std::string deep = std::string(100000, '[') + std::string(100000, ']') + " Tj";
  auto ops = ParseAll(deep);
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].Op, "Tj");
  std::string junk;
  for (int i = 0; i < 5000; ++i) junk += "<<<] }{ (";
  ParseAll(junk);  // must end
}

TEST(ContentBuilder, Lines) {
  TpdfContentBuilder b;
  b.LineCap(1);
  double pat[] = {3, 2};
  b.Dash({}, 0);
  b.Dash(pat, 1.5);
  // Line breaks become spaces, since a break would end the PDF comment and turn the rest into
  // content.
  b.Comment("a\nb\rc");
  b.ClipRect(1, 2, 3, 4);
  b.Font("F 1", 12.5);
  b.ShowBytes({0x41, 0xFF});
  b.BeginMarkedProps("Span", "MC0");
  b.Transform(TpdfMatrix::Create(1, 0, 0, 1, 0.25, -3));
  EXPECT_EQ(Built(b), "1 J\n[] 0 d\n[3 2] 1.5 d\n% a b c\n1 2 3 4 re\nW n\n/F#201 12.5 Tf\n<41FF> Tj\n/Span /MC0 BDC\n1 0 0 1 0.25 -3 cm\n");
  b.Clear();
  // Append adds a line end only where one is missing, and nothing for empty data.
  b.Append(PdfBytes("q\n"));
  b.Append(PdfBytes("Q"));
  b.Append({});
  EXPECT_EQ(Built(b), "q\nQ\n");
  b.Clear();
  // The path starts at the middle of the right side, hence 2 1 m.
  b.Ellipse(0, 0, 2, 2);
  // Round trip through the parser: the ellipse is m, four c, h.
  auto ops = ParseAll(Built(b));
  ASSERT_EQ(ops.size(), 6u);
  EXPECT_EQ(ops[0].Op, "m");
  EXPECT_EQ(ops[4].Op, "c");
  EXPECT_EQ(ops[5].Op, "h");
  EXPECT_EQ(Built(b).substr(0, 6), "2 1 m\n");
}
