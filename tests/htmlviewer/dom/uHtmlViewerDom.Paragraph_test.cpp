// Paragraph formatting: block styles for alignment, line height, spacing and indents, and the
// paragraph style as the blocks' tag.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlEditTestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerDom_Paragraph_test {

using zef::test::html::U;
using zef::test::html::U8;
using zef::test::html::edit::CheckInvariants;
using zef::test::html::edit::FindElement;
using zef::test::html::edit::FindText;
using zef::test::html::edit::TablesWithGrid;

// One operation over the selection from the start of the first text to the given offset of the
// last one; the document's HTML afterwards, or "" when it answered False. A refusal must leave
// the document as it was.
using TOp = std::function<bool(THtmlDomDocument&, uint64_t, int32_t, uint64_t, int32_t)>;

// Every outcome comes back as one string, so a table row needs a single comparison: a missing
// text, a change made despite a refusal, a broken invariant and the resulting HTML all differ from
// each other. An expected "" therefore claims two things, that the operation answered False and
// that Modified() stayed false.
std::string RunOp(const std::string& html, const TOp& op, const char* first, const char* last, int32_t lastOffset = 1) {
  auto doc = ParseHtmlDocument(U(html));
  // Taken before the operation runs, because CheckInvariants needs the tables as they were to
  // judge the document afterwards.
  const auto grids = TablesWithGrid(*doc);
  const THtmlNode* s = FindText(*doc, U(first));
  const THtmlNode* e = FindText(*doc, U(last));
  if (s == nullptr || e == nullptr) return "no such text";
  if (!op(*doc, s->NodeId, 0, e->NodeId, lastOffset)) {
    if (doc->Modified()) return "refused but modified";
    return "";
  }
  // Reached only after a success. The fault text takes the place of the HTML, so it shows up in
  // the failed comparison of the calling test.
  const std::string faults = CheckInvariants(*doc, grids);
  if (!faults.empty()) return faults;
  return U8(doc->ToHtml());
}

// This and the factories below capture by value: the returned lambda runs long after the factory's
// parameters are gone, so a capture by reference would dangle.
TOp Spacing(float lh, float before, float after) {
  return [=](THtmlDomDocument& d, uint64_t a, int32_t ao, uint64_t b, int32_t bo) {
    return d.ApplyParagraphSpacingById(a, ao, b, bo, lh, before, after);
  };
}

// The last three arguments end up as margin-left, margin-right and text-indent, in that order.
TOp Layout(float lh, float before, float after, float left, float right, float first) {
  return [=](THtmlDomDocument& d, uint64_t a, int32_t ao, uint64_t b, int32_t bo) {
    return d.ApplyParagraphLayoutById(a, ao, b, bo, lh, before, after, left, right, first);
  };
}

// The enumerator is passed on unchecked, which lets a row hand in a value outside the enum, such
// as 4, and expect a refusal.
TOp Align(THtmlEditorParagraphAlignment al) {
  return [=](THtmlDomDocument& d, uint64_t a, int32_t ao, uint64_t b, int32_t bo) {
    return d.ApplyParagraphAlignmentById(a, ao, b, bo, al);
  };
}

// Unlike Spacing, this takes a step relative to the line height each block already has, not the
// new value.
TOp StepLineHeight(float delta) {
  return [=](THtmlDomDocument& d, uint64_t a, int32_t ao, uint64_t b, int32_t bo) {
    return d.AdjustParagraphLineHeightById(a, ao, b, bo, delta);
  };
}

TOp StepIndent(int32_t delta) {
  return [=](THtmlDomDocument& d, uint64_t a, int32_t ao, uint64_t b, int32_t bo) {
    return d.AdjustParagraphIndentById(a, ao, b, bo, delta);
  };
}

TOp Retag(THtmlEditorParagraphStyle s) {
  return [=](THtmlDomDocument& d, uint64_t a, int32_t ao, uint64_t b, int32_t bo) {
    return d.ApplyParagraphStyleById(a, ao, b, bo, s);
  };
}

// Results are compared as text, so the order of the declarations matters. The trailing semicolon
// lets a row append its margins or paddings directly.
const std::string kSpacing15 = "line-height:1.5;mso-line-height-rule:auto;height:auto;min-height:0;";

// An alignment already in place counts as nothing to do and is answered False. Where text-align
// exists, its value is replaced in position and the other declarations stay:
// "color:red;text-align: left" becomes "color:red;text-align:justify".
TEST(HtmlEditorParagraph, AlignmentAndTheBlocksOfASelection) {
  const struct {
    std::string Html;
    THtmlEditorParagraphAlignment Alignment;
    const char* First;
    const char* Last;
    int32_t LastOffset;
    std::string Want;
  } kCases[] = {
      {"<p>ab</p>", hepaCenter, "ab", "ab", 1, "<p style=\"text-align:center\">ab</p>"},
      {"<p style=\"text-align:center\">ab</p>", hepaCenter, "ab", "ab", 1, ""},
      {"<p style=\"color:red;text-align: left\">ab</p>", hepaJustify, "ab", "ab", 1,
       "<p style=\"color:red;text-align:justify\">ab</p>"},
      // Offset 0 of the next paragraph's first text takes that paragraph in.
      {"<p>ab</p><p>cd</p>", hepaRight, "ab", "cd", 0,
       "<p style=\"text-align:right\">ab</p><p style=\"text-align:right\">cd</p>"},
      // Cells, definitions and the nearest block of nested ones.
      {"<table><tbody><tr><td>ab</td><th>cd</th></tr></tbody></table>", hepaCenter, "ab", "cd", 1,
       "<table><tbody><tr><td style=\"text-align:center\">ab</td><th style=\"text-align:center\">cd</th></tr></tbody>"
       "</table>"},
      {"<dl><dt>ab</dt><dd><span>cd</span></dd></dl>", hepaLeft, "ab", "cd", 1,
       "<dl><dt style=\"text-align:left\">ab</dt><dd style=\"text-align:left\"><span>cd</span></dd></dl>"},
      {"<div>ab<p>cd</p>ef</div>", hepaCenter, "ab", "ef", 1,
       "<div style=\"text-align:center\">ab<p style=\"text-align:center\">cd</p>ef</div>"},
      // Text outside any block has no block to format.
      {"<span>ab</span>", hepaCenter, "ab", "ab", 1, ""},
      {"<p>ab</p>", THtmlEditorParagraphAlignment(4), "ab", "ab", 1, ""},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(RunOp(c.Html, Align(c.Alignment), c.First, c.Last, c.LastOffset), c.Want) << c.Html;

  // One atom selected; ends that are not positions; a reversed selection.
  auto doc = ParseHtmlDocument(u"<p>a<img src=x>b</p><p>cd</p>");
  // An image has no text, so offsets 0 and 1 stand for its two sides.
  THtmlNode* img = FindElement(*doc, u"img");
  std::vector<THtmlNode*> blocks;
  // Both ends lie on the same image, in reverse order, and the enclosing paragraph is still found,
  // once.
  EXPECT_TRUE(doc->CollectParagraphFormatBlocks(img->NodeId, 1, img->NodeId, 0, blocks));
  EXPECT_EQ(blocks, std::vector<THtmlNode*>{FindElement(*doc, u"p")});
  // The same image end is refused when the other end lies in a text. The vector still holds the
  // paragraph from the call before, so the emptiness check below proves that a refusal clears it.
  EXPECT_FALSE(doc->CollectParagraphFormatBlocks(img->NodeId, 0, FindText(*doc, u"cd")->NodeId, 1, blocks));
  EXPECT_TRUE(blocks.empty());
  // An id far above any that this small document hands out, so neither end can be found.
  EXPECT_FALSE(doc->CollectParagraphFormatBlocks(999999, 0, 999999, 0, blocks));
  // The start lies behind the end here, yet the blocks must come out in document order, first
  // paragraph before second.
  EXPECT_TRUE(doc->CollectParagraphFormatBlocks(FindText(*doc, u"cd")->NodeId, 2, FindText(*doc, u"a")->NodeId, 0,
                                                blocks));
  EXPECT_EQ(blocks, (std::vector<THtmlNode*>{FindElement(*doc, u"p"), FindElement(*doc, u"p", 1)}));
}

// Numbers are written with at most three decimals, and zero without a unit: 1.23456 gives "1.235",
// 0.0004 gives "0", 7.25 gives "7.25px". Declarations that exist are rewritten where they stand
// and new ones are appended, which is why the cell that starts with height:20px ends up with
// height:auto first.
TEST(HtmlEditorParagraph, SpacingAndLineHeight) {
  // The refused rows sit just outside the accepted ranges: 0.49 and 4.01 for the line height, -1
  // and 32768 for the spacing before and after. NaN and infinity need rows of their own, since NaN
  // fails every ordered comparison and can slip through a range test written the wrong way round.
  const struct {
    std::string Html;
    TOp Op;
    std::string Want;
  } kCases[] = {
      {"<p>ab</p>", Spacing(1.5f, 6, 0), "<p style=\"" + kSpacing15 + "margin-top:6px;margin-bottom:0\">ab</p>"},
      {"<p>ab</p>", Spacing(1.23456f, 0.0004f, 7.25f),
       "<p style=\"line-height:1.235;mso-line-height-rule:auto;height:auto;min-height:0;margin-top:0;"
       "margin-bottom:7.25px\">ab</p>"},
      // A cell takes paddings; its row and the cell lose their heights.
      {"<table><tbody><tr height=\"30\"><td height=\"20\" style=\"height:20px\">ab</td></tr></tbody></table>", Spacing(1.5f, 6, 0),
       "<table><tbody><tr height=\"30\" style=\"height:auto;min-height:0\"><td style=\"height:auto;line-height:1.5;"
       "mso-line-height-rule:auto;min-height:0;padding-top:6px;padding-bottom:0\">ab</td></tr></tbody></table>"},
      // A paragraph in a cell: the cell and the row are neutralised, the paragraph takes margins.
      {"<table><tbody><tr><td><p>ab</p></td></tr></tbody></table>", Spacing(2, 0, 0),
       "<table><tbody><tr style=\"height:auto;min-height:0\"><td style=\"height:auto;min-height:0\"><p style=\"line-height:2;"
       "mso-line-height-rule:auto;height:auto;min-height:0;margin-top:0;margin-bottom:0\">ab</p></td></tr></tbody></table>"},
      // Inline elements inside the block follow its line height.
      {"<p>ab<span style=\"line-height:30px\">b</span><q style=\"LINE-HEIGHT:9px\">c</q><q>d</q></p>", Spacing(1.5f, 0, 0),
       "<p style=\"" + kSpacing15 + "margin-top:0;margin-bottom:0\">ab<span style=\"line-height:1.5;"
       "mso-line-height-rule:auto\">b</span><q style=\"LINE-HEIGHT:1.5;mso-line-height-rule:auto\">c</q><q>d</q></p>"},
      // Already so: nothing to write.
      {"<p style=\"" + kSpacing15 + "margin-top:0;margin-bottom:0\">ab</p>", Spacing(1.5f, 0, 0), ""},
      // Only a height attribute left to remove still counts as a change.
      {"<table><tbody><tr style=\"height:auto;min-height:0\"><td height=\"5\" style=\"" + kSpacing15 +
           "padding-top:0;padding-bottom:0\">ab</td></tr></tbody></table>",
       Spacing(1.5f, 0, 0),
       "<table><tbody><tr style=\"height:auto;min-height:0\"><td style=\"" + kSpacing15 +
           "padding-top:0;padding-bottom:0\">ab</td></tr></tbody></table>"},
      {"<p style=\"margin-top:12px\">ab</p>",
       [](THtmlDomDocument& d, uint64_t a, int32_t ao, uint64_t b, int32_t bo) {
         // Setting the line height alone also resets the spacing: the 12px margin on top becomes 0
         // in its old position, and a zero bottom margin is added.
         return d.ApplyParagraphLineHeightById(a, ao, b, bo, 2);
       },
       "<p style=\"margin-top:0;line-height:2;mso-line-height-rule:auto;height:auto;min-height:0;margin-bottom:0\">"
       "ab</p>"},
      // Refused numbers.
      {"<p>ab</p>", Spacing(0.49f, 0, 0), ""},
      {"<p>ab</p>", Spacing(4.01f, 0, 0), ""},
      {"<p>ab</p>", Spacing(NAN, 0, 0), ""},
      {"<p>ab</p>", Spacing(1e30f, 0, 0), ""},
      {"<p>ab</p>", Spacing(1.5f, -1, 0), ""},
      {"<p>ab</p>", Spacing(1.5f, 0, 32768), ""},
      {"<p>ab</p>", Spacing(1.5f, INFINITY, 0), ""},
      {"<p>ab</p>", Spacing(1.5f, 0, NAN), ""},
  };
  // The default end offset of 1 selects only the "a" of "ab"; the whole block is formatted all the
  // same.
  for (const auto& c : kCases) EXPECT_EQ(RunOp(c.Html, c.Op, "ab", "ab"), c.Want) << c.Html;
}

// Indents may be negative, unlike the spacing before and after: -20 and -7.5 are written as they
// are, while -32768 is already out of range.
TEST(HtmlEditorParagraph, FullLayout) {
  // No semicolon at the end here, because the string must also match a style that ends with the
  // margins; the rows add the separator themselves.
  const std::string spacing = kSpacing15 + "margin-top:0;margin-bottom:0";
  const struct {
    TOp Op;
    std::string Want;
  } kCases[] = {
      {Layout(1.5f, 0, 0, -20, 0, 0), "<p style=\"" + spacing + ";margin-left:-20px;margin-right:0;text-indent:0\">ab</p>"},
      {Layout(1.5f, 0, 0, 0.0004f, 12, -7.5f),
       "<p style=\"" + spacing + ";margin-left:0;margin-right:12px;text-indent:-7.5px\">ab</p>"},
      // A refused spacing does not stop the indents.
      {Layout(9, 0, 0, 10, 0, 0), "<p style=\"margin-left:10px;margin-right:0;text-indent:0\">ab</p>"},
      // A refused indent stops everything.
      {Layout(1.5f, 0, 0, 40000, 0, 0), ""},
      {Layout(1.5f, 0, 0, 0, -32768, 0), ""},
      {Layout(1.5f, 0, 0, 0, 0, NAN), ""},
      {Layout(1.5f, 0, 0, 1e30f, 0, 0), ""},
      {Layout(1.5f, 0, 0, -INFINITY, 0, 0), ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(RunOp("<p>ab</p>", c.Op, "ab", "ab"), c.Want);
}

TEST(HtmlEditorParagraph, SteppedLineHeightAndIndent) {
  // Indents are converted to px before the step is added: 12pt is 16px, plus 40 gives 56px. The
  // result is held between 0 and 1920, so 30 - 100 gives "0px" and 1900 + 40 gives "1920px". A
  // margin that is no finite length is refused, including 1e308in, which overflows a double once
  // multiplied by 96.
  const struct {
    const char* Style;
    TOp Op;
    std::string Want;  // the style afterwards; empty: refused
  } kCases[] = {
      {"", StepLineHeight(0.5f), "line-height:1.5;margin-top:0;margin-bottom:0"},
      {"", StepLineHeight(5), "line-height:3.0;margin-top:0;margin-bottom:0"},
      {"line-height:2.5", StepLineHeight(-5), "line-height:1.0;margin-top:0;margin-bottom:0"},
      {"line-height:24px", StepLineHeight(0.5f), "line-height:1.5;margin-top:0;margin-bottom:0"},
      {"line-height:nan", StepLineHeight(0.5f), "line-height:1.5;margin-top:0;margin-bottom:0"},
      {"line-height:1.25", StepLineHeight(0.1f), "line-height:1.4;margin-top:0;margin-bottom:0"},
      {"line-height:3.0;margin-top:0;margin-bottom:0", StepLineHeight(0.5f), ""},
      {"", StepLineHeight(0.0005f), ""},
      {"", StepLineHeight(NAN), ""},
      {"", StepLineHeight(INFINITY), ""},
      {"margin-left:12pt", StepIndent(40), "margin-left:56px"},
      {"margin-left:30px", StepIndent(-100), "margin-left:0px"},
      {"margin-left:1900px", StepIndent(40), "margin-left:1920px"},
      {"margin-left:1920px", StepIndent(40), ""},
      {"margin-left:auto", StepIndent(40), ""},
      {"margin-left:infpx", StepIndent(40), ""},
      {"margin-left:1e308in", StepIndent(40), ""},
      {"", StepIndent(40), "margin-left:40px"},
      {"", StepIndent(INT32_MIN), ""},
      {"margin-left: 2.54CM", StepIndent(4), "margin-left:100px"},
      {"", StepIndent(0), ""},
  };
  for (const auto& c : kCases) {
    // An empty Style means a paragraph without any style attribute, not one with an empty
    // attribute.
    const std::string html = *c.Style ? "<p style=\"" + std::string(c.Style) + "\">ab</p>" : "<p>ab</p>";
    // An empty Want has to become RunOp's "" for a refusal; otherwise the row would ask for a
    // paragraph with an empty style.
    EXPECT_EQ(RunOp(html, c.Op, "ab", "ab"), c.Want.empty() ? "" : "<p style=\"" + c.Want + "\">ab</p>") << c.Style;
  }
  // One block whose indent cannot be read stops the others too.
  EXPECT_EQ(RunOp("<p>ab</p><p style=\"margin-left:5%\">cd</p>", StepIndent(40), "ab", "cd"), "");
}

// Absolute units follow 96px to the inch: 12pt is 12 * 96 / 72 = 16 and 1mm is 96 / 25.4. A bare
// number counts as px; letter case and blanks, even between number and unit, do not matter. Units
// relative to a font or container are refused.
TEST(HtmlEditorParagraph, EditorLengths) {
  const struct {
    const char* Text;
    bool Ok;
    double Px;
  } kCases[] = {
      {"7", true, 7},        {" 12PT ", true, 16},   {"1.5pc", true, 24}, {"1in", true, 96},
      {"3 mm", true, 3 * 3.7795275590551185},       {"-2px", true, -2}, {"px", false, 0},
      {"2em", false, 0},     {"5%", false, 0},       {"auto", false, 0},  {"1,5px", false, 0},
      {"nan", false, 0},     {"", false, 0},
  };
  for (const auto& c : kCases) {
    // Starts at -1 so that the refused rows, which expect 0, prove that a failure still writes the
    // output.
    double px = -1;
    EXPECT_EQ(ParseEditorLengthPx(U(c.Text), px), c.Ok) << c.Text;
    EXPECT_NEAR(px, c.Px, 1e-9) << c.Text;
  }
  // Rounding to three decimals would give -0.001, so values this close to zero are cut to a plain
  // "0", without sign or unit.
  EXPECT_EQ(FormatSpacingPx(-0.0009), u"0");
  EXPECT_EQ(FormatSpacingPx(12), u"12px");
  EXPECT_EQ(FormatSpacingPx(-7.5), u"-7.5px");
}

// A list item or table cell in the selection turns the answer to False, but the style is still
// written: with a pre before the cell it is hepsPreformatted, with a list item first it is
// hepsNormal.
TEST(HtmlEditorParagraph, QueryParagraphStyle) {
  const struct {
    const char* Html;
    const char* First;
    const char* Last;
    bool Result;
    THtmlEditorParagraphStyle Style;
  } kCases[] = {
      {"<h2>ab</h2><p>cd</p>", "ab", "cd", true, hepsMixed},
      {"<p>ab</p><ul><li>cd</li></ul>", "ab", "cd", false, hepsNormal},
      {"<ul><li>ab</li></ul><p>cd</p>", "ab", "cd", false, hepsNormal},
      {"<div>ab</div>", "ab", "ab", true, hepsNormal},
      {"<h3>ab</h3><h3>cd</h3>", "ab", "cd", true, hepsHeading3},
      {"<blockquote>ab</blockquote>", "ab", "ab", true, hepsQuote},
      {"<PRE>ab</PRE>", "ab", "ab", true, hepsPreformatted},
      {"<h1>ab</h1><h6>cd</h6><td>ef", "ab", "ef", true, hepsMixed},
      {"<pre>ab</pre><table><tbody><tr><td>cd</td></tr></tbody></table>", "ab", "cd", false, hepsPreformatted},
  };
  for (const auto& c : kCases) {
    auto doc = ParseHtmlDocument(U(c.Html));
    // No row expects hepsHeading5, so a call that leaves the style unwritten fails the check
    // below.
    THtmlEditorParagraphStyle style = hepsHeading5;
    EXPECT_EQ(doc->QueryParagraphStyleById(FindText(*doc, U(c.First))->NodeId, 0, FindText(*doc, U(c.Last))->NodeId,
                                           1, style),
              c.Result)
        << c.Html;
    EXPECT_EQ(style, c.Style) << c.Html;
  }
}

// Only the tag changes; attributes and their order survive. A div is reported as hepsNormal by the
// query above, yet applying hepsNormal still turns it into a p, while a p is left alone and
// answered False.
TEST(HtmlEditorParagraph, ApplyParagraphStyle) {
  const struct {
    const char* Html;
    THtmlEditorParagraphStyle Style;
    const char* First;
    const char* Last;
    std::string Want;
  } kCases[] = {
      {"<p style=\"color:red\" id=\"x\">ab</p>", hepsHeading1, "ab", "ab", "<h1 style=\"color:red\" id=\"x\">ab</h1>"},
      {"<div>ab</div>", hepsNormal, "ab", "ab", "<p>ab</p>"},
      {"<p>ab</p>", hepsNormal, "ab", "ab", ""},
      {"<h2>ab</h2><p>cd</p>", hepsPreformatted, "ab", "cd", "<pre>ab</pre><pre>cd</pre>"},
      {"<h2>ab</h2><p>cd</p>", hepsQuote, "cd", "cd", "<h2>ab</h2><blockquote>cd</blockquote>"},
      // A block holding blocks, a block inside another, a list item: refused as a whole.
      {"<div>ab<p>cd</p></div>", hepsHeading2, "ab", "ab", ""},
      {"<blockquote>ab<p>cd</p></blockquote>", hepsQuote, "ab", "cd", ""},
      {"<p>ab</p><ul><li>cd</li></ul>", hepsNormal, "ab", "cd", ""},
      {"<p>ab</p>", hepsMixed, "ab", "ab", ""},
      {"<p>ab</p>", THtmlEditorParagraphStyle(42), "ab", "ab", ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(RunOp(c.Html, Retag(c.Style), c.First, c.Last), c.Want) << c.Html;
}

// 10,000 levels of `chain` elements; each level holds a text "q" (inside a `leaf` element when
// one is named) and an empty span.
std::unique_ptr<THtmlDomDocument> Nested(std::u16string_view chain, std::u16string_view leaf, size_t& nodes) {
  // The tree is built by hand, so its depth does not depend on the parser.
  auto root = std::make_unique<THtmlNode>(hnDocument);
  THtmlNode* at = root.get();
  // Counts the document node. In total there are 1 + 3 * 10,000 nodes, or 1 + 4 * 10,000 when a
  // leaf wraps each text; the visit limit in the test is measured against this.
  nodes = 1;
  auto add = [&](THtmlNode* parent, THtmlNodeKind kind, std::u16string_view s) {
    auto n = std::make_unique<THtmlNode>(kind);
    (kind == hnText ? n->Text : n->TagName) = s;
    ++nodes;
    return parent->AppendChild(std::move(n));
  };
  for (int i = 0; i < 10000; ++i) {
    at = add(at, hnElement, chain);
    // The text is appended before the next level is, so document order runs from the outermost
    // text to the deepest one.
    add(leaf.empty() ? at : add(at, hnElement, leaf), hnText, u"q");
    add(at, hnElement, u"span");
  }
  return std::make_unique<THtmlDomDocument>(u"", std::move(root));
}

// Deep nesting: collecting the blocks, their inline elements and their ancestors is one walk of
// the tree, not one per block or per text.
TEST(HtmlEditorParagraph, HostileTenThousandLevels) {
  // Taken before the first tree is built, so the time judged at the end covers building and
  // checking all the cases, not just the operations.
  const double start = zef::test::CpuSeconds();
  const struct {
    const char16_t* Chain;
    const char16_t* Leaf;
    TOp Op;
    bool Result;
  } kCases[] = {
      // Every block holds all deeper ones: their inline elements are met once.
      {u"blockquote", u"", Spacing(1.5f, 0, 0), true},
      // Same tag everywhere, so only the nesting refuses it.
      {u"blockquote", u"", Retag(hepsQuote), false},
      // 10,000 paragraphs, each below all the sections above it.
      {u"section", u"p", Retag(hepsHeading1), true},
      // One paragraph far above 10,000 texts.
      {u"span", u"", Align(hepaCenter), true},
  };
  for (const auto& c : kCases) {
    size_t nodes = 0;
    auto doc = Nested(c.Chain, c.Leaf, nodes);
    // A chain of spans has no block to align and would be refused, so it is put inside one
    // paragraph here.
    if (AsciiSameText(c.Chain, u"span")) {
      auto p = std::make_unique<THtmlNode>(hnElement);
      p->TagName = u"p";
      // Moving the only child out leaves a null pointer in Children, which is why the list is
      // cleared before the paragraph is added.
      p->AppendChild(std::move(doc->Root()->Children[0]));
      doc->Root()->Children.clear();
      doc->Root()->AppendChild(std::move(p));
      // The paragraph was created after the document, and operations address nodes by id. The ids
      // must be settled before those of the texts are read below.
      doc->AssignNodeIds(doc->Root());
    }
    std::vector<THtmlNode*> texts;
    CollectTextNodes(doc->Root(), texts);
    // Called directly instead of through RunOp, so the result, the work done and the invariants
    // are checked here, but not the HTML. First and last text together span all the levels.
    EXPECT_EQ(c.Op(*doc, texts.front()->NodeId, 0, texts.back()->NodeId, 1), c.Result) << U8(c.Chain);
    // The limit grows linearly: about 150,000 visits for 30,001 nodes. Walking the subtree of each
    // nested block anew would take around 150 million.
    EXPECT_LE(zef::html::detail::LastParagraphWork().Visits, 5 * nodes) << U8(c.Chain);
    EXPECT_EQ(CheckInvariants(*doc, {}, {.ExportShape = false}), "");
  }
  EXPECT_TRUE(zef::test::NoHang(start));
}

}  // namespace uHtmlViewerDom_Paragraph_test
