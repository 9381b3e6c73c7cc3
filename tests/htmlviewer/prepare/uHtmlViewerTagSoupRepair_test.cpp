// Tag-soup repair: the three token passes as before/after token sequences, the clean-up
// rewrites as before/after pairs, and the whole repair's mends.
#include <gtest/gtest.h>

#include "htmlviewer/prepare/uHtmlViewerPrepareText.h"
#include "htmlviewer/prepare/uHtmlViewerTagSoupRepair.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerTagSoupRepair_test {

using zef::test::html::U;
using zef::test::html::U8;

struct TPair {
  const char* In;
  const char* Out;
};

TEST(HtmlTagSoupRepair, FormattingPass) {
  const TPair rows[] = {
      {"<b><i>x</b>y</i>", "<b><i>x</i></b><i>y</i>"},
      {"x</span>y", "xy"},
      {"<b>x</B>", "<b>x</b>"},
      {"<p>a<div>b</div>", "<p>a</p><div>b</div>"},
      {"<p>a<p>b", "<p>a</p><p>b</p>"},
      {"<a href=1>x<a href=2>y</a>", "<a href=1>x</a><a href=2>y</a>"},
      {"<a href=1>x<table><tr><td><a href=2>y</a>", "<a href=1>x<table><tr><td><a href=2>y</a></td></tr></table></a>"},
      {"<b><table><tr><td>x</td></tr></table>", "<b></b><table><tr><td>x</td></tr></table><b></b>"},
      // A span shown inline-block is the box its table stands in: it stays open around the table.
      {"<span style=\"display: inline-block\"><table><tr><td>x</td></tr></table></span>",
       "<span style=\"display: inline-block\"><table><tr><td>x</td></tr></table></span>"},
      {"<b><span style=\"DISPLAY:inline-block\"><table><tr><td>x</td></tr></table>",
       "<b><span style=\"DISPLAY:inline-block\"><table><tr><td>x</td></tr></table></span></b>"},
      {"<span style=\"display:inline\"><table><tr><td>x</td></tr></table>",
       "<span style=\"display:inline\"></span><table><tr><td>x</td></tr></table><span style=\"display:inline\"></span>"},
      {"<b><div>x</b>y</div>", "<b><div>x</div></b><div>y</div>"},
      // Void and self-closing tags are not kept open; a tag without a name passes as written.
      {"<p>a<br>b<img src=x/>c</p>", "<p>a<br>b<img src=x/>c</p>"},
      {"a</ >b", "a</ >b"},
      // A "<" that starts no tag is text, also at the end.
      {"<p>a < b</p>c<", "<p>a &lt; b</p>c&lt;"},
      {"1<2 and <3>", "1&lt;2 and &lt;3>"},
      // "</br>" is a line break, not a stray end tag to drop.
      {"<b>a<br></br>b</b>", "<b>a<br></br>b</b>"},
      // A "</p>" with no paragraph open is an empty paragraph, as browsers build it.
      {"<div><p>a</p></p></div>", "<div><p>a</p><p></p></div>"},
      {"<p>a<div>b</div></p>", "<p>a</p><div>b</div><p></p>"},
      {"<p>a<table><tr><td>b</td></tr></table></p>", "<p>a</p><table><tr><td>b</td></tr></table><p></p>"},
  };
  for (const auto& r : rows) EXPECT_EQ(U8(RepairFormattingNesting(U(r.In))), r.Out) << r.In;
}

TEST(HtmlTagSoupRepair, TablePass) {
  const TPair rows[] = {
      {"<table><tr>x<td>y</td></tr></table>", "<table><tr><td>x</td><td>y</td></tr></table>"},
      {"<tbody><span>z</span></tbody>", "<tbody><tr><td><span>z</span></td></tr></tbody>"},
      {"<table><tr><img src=a></tr></table>", "<table><tr><td><img src=a></td></tr></table>"},
      {"<table>x<span>y</span></table>", "<table>x<span>y</span></table>"},
      {"<table><colgroup><col><tr>", "<table><colgroup><col></colgroup><tr>"},
      {"<tbody><b>text</b></tbody>", "<tbody><tr><td><b>text</b></td></tr></tbody>"},
      {"x</td>y", "xy"},
      // A table where a cell belongs ends the open table instead of getting a cell of its own;
      // inside a cell it nests, and a section without its table wraps it as before.
      {"<table><tbody><tr><table><tr><td>a</td></tr></table></tr></tbody></table>",
       "<table><tbody><tr></tr></tbody></table><table><tr><td>a</td></tr></table>"},
      {"<table><tr><td><table><tbody><table>", "<table><tr><td><table><tbody></tbody></table><table>"},
      {"<tbody><table>", "<tbody><tr><td><table>"},
      // Blocks written straight into a row of a table get no invented cell: the tree builder
      // fosters them before the table, stacked, as browsers parse them. Outside a table they are
      // wrapped as before.
      {"<table><tr><p>a</p><p>b</p></tr></table>", "<table><tr><p>a</p><p>b</p></tr></table>"},
      {"<table><tbody><div>x</div><tr><td>y</td></tr></tbody></table>",
       "<table><tbody><div>x</div><tr><td>y</td></tr></tbody></table>"},
      {"<tbody><p>z</p></tbody>", "<tbody><tr><td><p>z</p></td></tr></tbody>"},
  };
  for (const auto& r : rows) EXPECT_EQ(U8(RepairTableNesting(U(r.In))), r.Out) << r.In;
}

TEST(HtmlTagSoupRepair, AnchorPass) {
  const TPair rows[] = {
      {"<table><tr><td><a href=u>x</a></td></tr></table> <table><tr><td>y</td></tr></table>z",
       "<table><tr><td><a href=u>x</td></tr></table> <table><tr><td>y</td></tr></table></a>z"},
      // Text or another element before the next table: the link ends where it was.
      {"<table><tr><td><a href=u>x</a></td></tr></table>t<table></table>",
       "<table><tr><td><a href=u>x</a></td></tr></table>t<table></table>"},
      {"<table><tr><td><a href=u>x</a></td></tr></table><div>", "<table><tr><td><a href=u>x</a></td></tr></table><div>"},
      // Outside a cell nothing moves.
      {"<a href=u>x</a></div><table>", "<a href=u>x</a></div><table>"},
      {"<div><a href=u>x</a></td> <table></table></div>", "<div><a href=u>x</a></td> <table></table></div>"},
      // Without an end of a link that a table follows, the text is written as read, its stray
      // "<" as "&lt;"; with one, the same goes for the text around the carried link.
      {"a < b<a href=u>x</A><p>1<2</p>", "a &lt; b<a href=u>x</A><p>1&lt;2</p>"},
      {"1<2<table><tr><td><a href=u>x</A></td></tr></table><table></table>3<4",
       "1&lt;2<table><tr><td><a href=u>x</td></tr></table><table></table></a>3&lt;4"},
  };
  for (const auto& r : rows) EXPECT_EQ(U8(RepairAnchorAcrossTables(U(r.In))), r.Out) << r.In;
}

TEST(HtmlTagSoupRepair, CleanUpRewrites) {
  using F = std::u16string (*)(const std::u16string&);
  struct {
    F Rule;
    const char* In;
    const char* Out;
  } rows[] = {
      {RepairQuotedTagNames, "<div\"\" class=a>x</div'>", "<span class=a>x</span>"},
      {RepairStyleTagAttributeText, "<style> type=\"text/css\" id=\"s\">p{}", "<style>p{}"},
      {StripXmlScriptAndOfficeMarkup, "<p>a<!-- c -->b</p>", "<p>a b</p>"},
      {StripXmlScriptAndOfficeMarkup, "<![if !vml]><img src=a><![endif]><!--[if gte vml 1]><v:x/><![endif]-->",
       "<img src=a> "},
      {StripXmlScriptAndOfficeMarkup, "<html xmlns:o=\"urn:o\"><st1:place>Ulm</st1:place><o:p>k</o:p><script>s</script>",
       "<html> k "},
      {RemoveEmptyContainerWrappers, "<div class=\"body-container-wrapper\"> </div>x", "x"},
      {RemoveTrackingPixelImages, "<img src=\"https://t.example/open.aspx?i=1\" width=\"1\" height=\"1\">", " "},
      {RemoveTrackingPixelImages, "<img src=\"https://t.example/open.aspx?i=1\" width=\"10\" height=\"1\">",
       "<img src=\"https://t.example/open.aspx?i=1\" width=\"10\" height=\"1\">"},
      // Only a zero opacity hides: 0.5 is half transparent.
      {RemoveTrackingPixelImages, "<img style=\"opacity:0.5\" src=a>", "<img style=\"opacity:0.5\" src=a>"},
      {RemoveTrackingPixelImages, "<img style=\"opacity: 0.05;\" src=a>", "<img style=\"opacity: 0.05;\" src=a>"},
      {RemoveTrackingPixelImages, "<img style=\"opacity:0\">|<img style=\"opacity:0.0\">|<img style='opacity:.0'>|"
                                  "<img style=\"opacity:0%;\">|<img style=\"display:none\">",
       " | | | | "},
      {RepairAnchorEndTags, "<div class=x> </a> <a href=y>", "<div class=x> <a href=y>"},
      {RepairAnchorEndTags, "</table> </a><span>", "</table> <span>"},
      {RepairAnchorEndTags, "Unsub </a> <a href=y>", "Unsub <a href=y>"},
      {RepairZeroLineHeightParagraphs, "<p style=\"color:red; line-height:0px; margin:0\">",
       "<p style=\"color:red; line-height:1.25em; margin:0\">"},
      {RemoveImageMaps, "<img usemap=\"#m\" src=a><map name=m><area href=x></map><area>", "<img src=a>  "},
      {CollapseStrayCellEndInEmptyRows, "<tr class=r> </td> </tr>", "<tr class=r></tr>"},
      {WrapStrayTableBodyContent, "<tbody><tr><td>a</td></tr><img src=b></tbody>",
       "<tbody><tr><td>a</td></tr><tr><td><img src=b></td></tr></tbody>"},
      {CenterAlignTemplateTables, "<table id=\"TemplateTable\" border=0><table id=x><table id=templateTable align=left>",
       "<table id=\"TemplateTable\" border=0 align=\"center\"><table id=x><table id=templateTable align=left>"},
      {CenterAlignTemplateTables, "<td id=\"contentCell\"/>", "<td id=\"contentCell\" align=\"center\"/>"},
      // A rewrite runs only where its literal stands, found as its pattern finds it: in any case,
      // with U+017F for s; without the literal (or without a "</tbody>") the text stays as it is.
      {RemoveImageMaps, "<img u\xC5\xBF" "emap=\"#m\" src=a><AREA>", "<img src=a> "},
      {RepairAnchorEndTags, "Un\xC5\xBFub </a> <a href=y>", "Un\xC5\xBFub <a href=y>"},
      {StripXmlScriptAndOfficeMarkup, "<html XMLN\xC5\xBF:o=\"urn:o\">k", "<html>k"},
      {RepairZeroLineHeightParagraphs, "<P STYLE=\"LINE-HEIGHT:0\">", "<P STYLE=\"line-height:1.25em;\">"},
      {RemoveTrackingPixelImages, "<IMG style=\"display:none\">", " "},
      {RepairStyleTagAttributeText, "<style> TYPE=\"text/css\">p{}", "<style>p{}"},
      {RepairStyleTagAttributeText, "<!DOCTYPE html><\xC5\xBFtyle> type='a'>p{}", "<!DOCTYPE html><\xC5\xBFtyle>p{}"},
      {RepairStyleTagAttributeText, "<!DOCTYPE html><style>p{}</style> type='a'>", "<!DOCTYPE html><style>p{}</style> type='a'>"},
      {RemoveEmptyContainerWrappers, "<DIV CLASS='FOOTER-CONTAINER-WRAPPER'></DIV>x", "x"},
      {RemoveEmptyContainerWrappers, "<div class='footer-wrapper'></div>x", "<div class='footer-wrapper'></div>x"},
      {WrapStrayTableBodyContent, "<tbody><tr><td>a</td></tr><img src=b>", "<tbody><tr><td>a</td></tr><img src=b>"},
  };
  for (const auto& r : rows) EXPECT_EQ(U8(r.Rule(U(r.In))), r.Out) << r.In;

  const TPair forms[] = {
      {"<form action=x><input type=text><button>Go</button></form>", "   Go  "},
      {"<span> <table><tr><td>t</td></tr></table> </span>", "<table><tr><td>t</td></tr></table> "},
      {"<span style=\"display:inline-block\"><table><tr><td>t</td></tr></table></span>",
       "<span style=\"display:inline-block\"><table><tr><td>t</td></tr></table></span>"},
      {"<span class=\"inline-block\"><table><tr><td>t</td></tr></table></span>", "<table><tr><td>t</td></tr></table>"},
      {"<!DOCTYPE html><html><head><title>t</title></head><body>b<style>@font-face{}</style>", "    b "},
      // Check boxes and radio buttons keep their tags, however the type is written; other inputs go.
      {"<li><input type=\"checkbox\" disabled checked> Done</li>", "<li><input type=\"checkbox\" disabled checked> Done</li>"},
      {"<INPUT class=x TYPE=Radio/><input type='checkbox'>", "<INPUT class=x TYPE=Radio/><input type='checkbox'>"},
      {"<input type=checkboxes><input type=text value=checkbox><input>", "   "},
      {"<input data-type=checkbox type=text>", " "},
  };
  for (const auto& r : forms) EXPECT_EQ(U8(StripDocumentShellAndForms(U(r.In), false)), r.Out) << r.In;
  EXPECT_EQ(U8(StripDocumentShellAndForms(U(forms[0].In), true)), forms[0].In);
}

TEST(HtmlTagSoupRepair, StartTagParsing) {
  std::u16string name;
  THtmlStartTagAttributes attributes;
  bool selfClosing = true;
  ASSERT_TRUE(ParseHtmlStartTag(u"<TD ID='a b' Class=x empty= nov checked align=\"\" id=dup />", name, attributes,
                                selfClosing));
  EXPECT_EQ(name, u"td");
  EXPECT_TRUE(selfClosing);
  // One pair per name, later values replacing earlier ones; empty values absent.
  const THtmlStartTagAttributes want{{u"id", u"dup"}, {u"class", u"x"}, {u"empty", u"nov"}};
  EXPECT_EQ(attributes, want);
  for (const char16_t* bad : {u"</td>", u"<!-- x -->", u"<?php ?>", u"td", u"< >"})
    EXPECT_FALSE(ParseHtmlStartTag(bad, name, attributes, selfClosing)) << U8(bad);
  EXPECT_EQ(ExtractRepairTagName(u" < / TD\tclass=x>"), u"td");
  EXPECT_EQ(ExtractRepairTagName(u"<br/>"), u"br");
}

TEST(HtmlTagSoupRepair, WholeRepair) {
  EXPECT_EQ(RepairHtmlTagSoup(u" \r\n\t ", false), u"");
  const TPair rows[] = {
      // Two line breaks become one space; a single one stays.
      {"<p>a\n\nb\nc</p>", "<p>a b\nc</p>"},
      // Preformatted text keeps its white space.
      {"<pre>  1\n\n  2</pre>  <textarea>a\n\n b</textarea>", "<pre>  1\n\n  2</pre> <textarea>a\n\n b</textarea>"},
      // A less-than sign in text stays as text and does not swallow the end tag.
      {"<p>a < b</p><p>c</p>", "<p>a &lt; b</p><p>c</p>"},
      // The table pass drops the stray "</i>" (its "</b>" closed both); the formatting pass then
      // reopens the italic after "</b>" and around the table.
      {"<html><body><b><i>x</b></i><table><tr>y<td>z</td></tr></table></body></html>",
       " <b><i>x</i></b><i></i><table><tr><td>y</td><td>z</td></tr></table><i> </i>"},
      {"<p>x<img src=\"https://p.example/pixel.gif\" width=\"1\" height=\"1\">y", "<p>x y</p>"},
  };
  for (const auto& r : rows) EXPECT_EQ(U8(RepairHtmlTagSoup(U(r.In), true)), r.Out) << r.In;
}

// The passes one after the other, each checking its input for unpaired surrogates itself.
std::u16string RepairPassByPass(const std::u16string& AHtml) {
  std::u16string s = TrimHtmlText(SanitizeUtf16(AHtml));
  if (s.empty()) return s;
  const bool quirks = HtmlDocumentModeOf(s) == hdmQuirks;
  for (auto pass : {RepairQuotedTagNames, RepairStyleTagAttributeText, StripXmlScriptAndOfficeMarkup})
    s = pass(s);
  s = StripDocumentShellAndForms(s, false);
  for (auto pass : {RemoveEmptyContainerWrappers, RemoveTrackingPixelImages, RepairAnchorEndTags,
                    RepairAnchorAcrossTables, RepairZeroLineHeightParagraphs, RemoveImageMaps,
                    CenterAlignTemplateTables, CollapseStrayCellEndInEmptyRows, WrapStrayTableBodyContent,
                    RepairTableNesting})
    s = pass(s);
  s = RepairFormattingNesting(s, quirks);
  return CollapseWhitespaceOutsidePreformatted(s);
}

bool HasUnpairedSurrogate(const std::u16string& s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] >= 0xD800 && s[i] <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      ++i;
      continue;
    }
    if (s[i] >= 0xD800 && s[i] <= 0xDFFF) return true;
  }
  return false;
}

// The whole repair scans for unpaired surrogates once, at its start: what the passes cut and
// insert keeps the text well-formed, so it gives what the passes give one by one, each scanning.
TEST(HtmlTagSoupRepair, OneSurrogateScanGivesThePassesResult) {
  const std::u16string hi(1, char16_t{0xD83D}), lo(1, char16_t{0xDE00}), pair = hi + lo;
  const std::u16string rows[] = {
      u"<p>a" + hi + u"b</p><p>" + lo + u"c" + pair + u"</p>",
      u"<b" + hi + u" title=\"" + lo + u"\">x" + pair + u"</b" + hi + u"><i>y</b></i>",
      u"<table><tr>" + pair + u"<td>" + hi + u"</td></tr>" + lo + u"</table><a href=x>" + pair + u"<table></table></a>",
      // Pairs and lone units next to what the rewrites cut: comments, scripts, tag names, "<".
      u"<!--" + pair + u"-->" + hi + u"<\u017Fcript>" + lo + u"</\u017Fcript><script>" + pair + u"</script>" + hi,
      u"<span" + pair + u"\"><tbody>" + hi + u"<div>" + lo + u"</div></tbody>" + pair + u"<" + hi + u"x",
      u"<p style=\"line-height:0\">" + pair + u"</p><img src=\"//t/pixel\" width=1 height=1>" + hi + u"\u212A",
  };
  for (const std::u16string& in : rows) {
    const std::u16string out = RepairHtmlTagSoup(in, false);
    EXPECT_EQ(out, RepairPassByPass(in)) << U8(in);
    EXPECT_FALSE(HasUnpairedSurrogate(out)) << U8(in);
  }
}

// The preparation does not collapse the repair's text a second time: collapsing it again must
// change nothing, next to preformatted text too (closed, unclosed, nested, in any case).
TEST(HtmlTagSoupRepair, RepairedTextCollapsesToItself) {
  const char16_t* rows[] = {
      u"<p>a \t\n b</p>  \r\n  <div> x\f\f y </div>",
      u"<pre>  1\n\n  2</pre>  a  <textarea>a\n\n b</textarea>  b",
      u"<PRE>  x  </pre >  y  <pre>unclosed  \n\n  z",
      u"<pre>a  <pre>b  </pre>  c  </pre>   d",
      u"<pre  class=x>a\t\tb</PRE>\t\t<preview>  q  </preview>",
      u"<table>  <tr>  x  <td>  y  </td></tr></table>  <b>  <i>  z</b>  </i>",
      u"a \u00A0 \u00A0 b\u2003\u2003c  \u3000\u3000  d",
  };
  for (const char16_t* in : rows)
    for (bool keepForms : {false, true}) {
      const std::u16string out = RepairHtmlTagSoup(in, keepForms);
      EXPECT_EQ(CollapseWhitespaceOutsidePreformatted(out), out) << U8(in);
    }
}

size_t CountOf(const std::u16string& s, std::u16string_view what) {
  size_t n = 0;
  for (size_t p = s.find(what); p != std::u16string::npos; p = s.find(what, p + 1)) ++n;
  return n;
}

TEST(HtmlTagSoupRepair, OpenElementLimit) {
  // Up to the limit every element is tracked and closed; deeper start tags are written but not
  // tracked, so their end tags close nothing and go.
  for (size_t depth : {kMaxRepairStackDepth, kMaxRepairStackDepth + 88}) {
    std::u16string in;
    for (size_t i = 0; i < depth; ++i) in += u"<b>";
    in += u"x";
    for (size_t i = 0; i < depth; ++i) in += u"</b>";
    const std::u16string out = RepairFormattingNesting(in);
    EXPECT_EQ(CountOf(out, u"<b>"), depth);
    EXPECT_EQ(CountOf(out, u"</b>"), kMaxRepairStackDepth);
  }
}

}  // namespace uHtmlViewerTagSoupRepair_test
