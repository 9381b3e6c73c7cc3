// Hostile input through the whole preparation: each completes with a result whose size stays
// linear in the input; the run's time-out is the only hang check besides the far guard.
#include <gtest/gtest.h>

#include "htmlviewer/prepare/uHtmlViewerPrepareGeneric.h"
#include "htmlviewer/prepare/uHtmlViewerTagSoupRepair.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerPrepare_Hostile_test {

std::u16string Repeat(std::u16string_view s, size_t n) {
  std::u16string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

std::u16string Prepare(const std::u16string& html) {
  THtmlViewerPrepareOptions o;
  THtmlViewerJavaScriptResult js;
  return PrepareHtmlForViewer(html, o, js);
}

size_t Count(const std::u16string& s, std::u16string_view what) {
  size_t n = 0;
  for (size_t p = s.find(what); p != std::u16string::npos; p = s.find(what, p + 1)) ++n;
  return n;
}

TEST(HtmlPrepareHostile, ManyBodiesWithoutEnd) {
  const double start = zef::test::CpuSeconds();
  const std::u16string in = u"<p>a</p>" + Repeat(u"<body x>wort", 200000);
  const std::u16string out = Prepare(in);
  EXPECT_TRUE(zef::test::NoHang(start));
  EXPECT_EQ(Count(out, u"wort"), 200000u);
  EXPECT_LT(out.size(), 2 * in.size());
}

TEST(HtmlPrepareHostile, DeepFormattingNesting) {
  const double start = zef::test::CpuSeconds();
  // Misnested end tags and blocks make the passes close and reopen what is open.
  const std::u16string in = u"<p>" + Repeat(u"<b>", 100000) + u"x" + Repeat(u"<div>wort</b>", 500);
  const std::u16string out = Prepare(in);
  EXPECT_TRUE(zef::test::NoHang(start));
  EXPECT_EQ(Count(out, u"wort"), 500u);
  // Reopening is bounded: the output stays within a small multiple of the input.
  EXPECT_LT(out.size(), 4 * in.size() + 4 * kRepairReopenSlack);
}

TEST(HtmlPrepareHostile, UnclosedHugeComment) {
  const double start = zef::test::CpuSeconds();
  const std::u16string in = u"<p>vorher</p><!--" + Repeat(u"kommentar ", 400000) + u"<b>fett</b>";
  const std::u16string out = Prepare(in);
  EXPECT_TRUE(zef::test::NoHang(start));
  EXPECT_NE(out.find(u"vorher"), std::u16string::npos);
  EXPECT_LT(out.size(), 2 * in.size());
}

TEST(HtmlPrepareHostile, ManyTableBodiesWithStrayContent) {
  const double start = zef::test::CpuSeconds();
  const std::u16string in = u"<table>" + Repeat(u"<tbody><tr><td>a</td></tr><img src=x></tbody>", 10000) + u"</table>";
  const std::u16string out = WrapStrayTableBodyContent(in);
  EXPECT_TRUE(zef::test::NoHang(start));
  EXPECT_EQ(Count(out, u"<tr><td><img"), 10000u);
  const std::u16string prepared = Prepare(in + Repeat(u"<tbody><div>lose", 10000));
  EXPECT_TRUE(zef::test::NoHang(start));
  EXPECT_EQ(Count(prepared, u"lose"), 10000u);
}

TEST(HtmlPrepareHostile, LoneSurrogates) {
  const double start = zef::test::CpuSeconds();
  std::u16string in = u"<p>";
  for (size_t i = 0; i < 200000; ++i) in += static_cast<char16_t>(i % 2 ? 0xDC00 + i % 1024 : 0xD800 + i % 1024);
  in += u"\xDC01</p>";
  const std::u16string out = Prepare(in);
  EXPECT_TRUE(zef::test::NoHang(start));
  EXPECT_EQ(Count(out, u"?"), 1u);  // the pairs stay, the lone low surrogate at the end goes
  EXPECT_EQ(Count(Prepare(Repeat(u"\xDC00", 100000) + u"<b>x</b>"), u"?"), 100000u);
}

}  // namespace uHtmlViewerPrepare_Hostile_test
