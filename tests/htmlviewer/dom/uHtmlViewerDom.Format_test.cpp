// Character formatting: formats read from tags and inline styles, and applied by wrapping the
// selected text in new spans.
#include <gtest/gtest.h>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlEditTestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerDom_Format_test {

using zef::test::html::U;
using zef::test::html::U8;
using zef::test::html::edit::CheckInvariants;
using zef::test::html::edit::FindText;

// Names the two ends by the text of their nodes, as ids are not known until the fixture is parsed.
// The ends may be given in reverse order.
struct TRange {
  std::string Start;
  int32_t StartOffset;
  std::string End;
  int32_t EndOffset;
};

// The texts within a fixture differ from each other, so a text picks out one node. A text that
// does not occur leads to the refusal of an unknown id, as in the row that asks for "nothing".
uint64_t IdOf(const THtmlDomDocument& doc, const std::string& text) {
  const THtmlNode* n = FindText(doc, U(text));
  return n == nullptr ? 999999 : n->NodeId;  // an id no node has
}

TEST(HtmlEditorFormat, QueryReadsTagsAndNearestStyle) {
  // Result tells whether the range could be read at all, Any whether some of its characters have
  // the format and All whether none lacks it. The nearest element that says something about the
  // format decides: italic, then an em set back to normal, then an i reads as italic. For numeric
  // weights 500 and 650.5 are not bold and 700 is.
  const struct {
    const char* Html;
    TRange Range;
    THtmlEditorInlineFormat Format;
    bool Result, Any, All;
  } kCases[] = {
      {"<p><b>abc</b></p>", {"abc", 0, "abc", 3}, heifBold, true, true, true},
      {"<p><b><span style=\"font-weight: normal\">abc</span></b></p>", {"abc", 0, "abc", 3}, heifBold, true, false, false},
      {"<p><span style=\"font-weight: 700 !important\">abc</span></p>", {"abc", 0, "abc", 3}, heifBold, true, true, true},
      {"<p><span style=\"font-weight:500\">abc</span></p>", {"abc", 0, "abc", 3}, heifBold, true, false, false},
      {"<p><span style=\"font-weight:650.5\">abc</span></p>", {"abc", 1, "abc", 2}, heifBold, true, false, false},
      {"<p><span style=\"FONT-WEIGHT:Bolder\">abc</span></p>", {"abc", 1, "abc", 2}, heifBold, true, true, true},
      {"<h2>abc</h2>", {"abc", 2, "abc", 1}, heifBold, true, true, true},
      // The last declaration of a style wins; a style on the same element overrides its tag.
      {"<p><span style=\"font-weight:bold;font-weight:normal\">abc</span></p>", {"abc", 0, "abc", 1}, heifBold, true,
       false, false},
      {"<p><strong style=\"font-weight:400\">abc</strong></p>", {"abc", 0, "abc", 1}, heifBold, true, false, false},
      {"<p><a href=x>abc</a></p>", {"abc", 0, "abc", 3}, heifUnderline, true, true, true},
      {"<p><u style=\"text-decoration: none\">abc</u></p>", {"abc", 0, "abc", 3}, heifUnderline, true, false, false},
      {"<p><span style=\"text-decoration-line:underline line-through\">abc</span></p>", {"abc", 0, "abc", 3},
       heifStrikeThrough, true, true, true},
      {"<p><del>abc</del></p>", {"abc", 0, "abc", 1}, heifStrikeThrough, true, true, true},
      {"<p><span style=\"font-style:italic\"><em style=\"font-style:normal\"><i>abc</i></em></span></p>",
       {"abc", 0, "abc", 1}, heifItalic, true, true, true},
      {"<p><i><span style=\"font-style: Oblique\">abc</span></i></p>", {"abc", 0, "abc", 1}, heifItalic, true, true,
       true},
      {"<p><b>ab</b>cd</p>", {"ab", 0, "cd", 2}, heifBold, true, true, false},
      {"<p><b>ab</b>cd</p>", {"cd", 2, "ab", 0}, heifBold, true, true, false},
      // Only the pieces that hold characters take part.
      {"<p><b>ab</b>cd</p>", {"ab", 2, "cd", 2}, heifBold, true, false, false},
      {"<p><b>ab</b>cd</p>", {"ab", 0, "cd", 0}, heifBold, true, true, true},
      // Text the editor leaves alone does not count.
      {"<p><b>ab</b></p><div contenteditable=false>cd</div><textarea>ef</textarea>", {"ab", 0, "ef", 2}, heifBold,
       true, true, true},
      {"<div contenteditable=false><b>ab</b></div>", {"ab", 0, "ab", 2}, heifBold, false, false, false},
      // Refused: collapsed, no piece with characters, bad positions.
      {"<p><b>abc</b></p>", {"abc", 1, "abc", 1}, heifBold, false, false, false},
      {"<p><b>ab</b>cd</p>", {"ab", 2, "cd", 0}, heifBold, false, false, false},
      {"<p><b>abc</b></p>", {"abc", 0, "abc", 4}, heifBold, false, false, false},
      {"<p><b>abc</b></p>", {"abc", -1, "abc", 2}, heifBold, false, false, false},
      {"<p><b>abc</b></p>", {"abc", 0, "nothing", 2}, heifBold, false, false, false},
  };
  for (const auto& c : kCases) {
    auto doc = ParseHtmlDocument(U(c.Html));
    // Both start as true, so the refused rows also prove that the call sets them to false.
    bool any = true, all = true;
    const bool r = doc->QueryInlineFormatById(IdOf(*doc, c.Range.Start), c.Range.StartOffset, IdOf(*doc, c.Range.End),
                                              c.Range.EndOffset, c.Format, any, all);
    EXPECT_EQ(r, c.Result) << c.Html << " " << c.Range.StartOffset;
    EXPECT_EQ(any, c.Any) << c.Html << " " << c.Range.StartOffset;
    EXPECT_EQ(all, c.All) << c.Html << " " << c.Range.StartOffset;
    // Reading a format must not mark the document as changed.
    EXPECT_FALSE(doc->Modified());
  }
}

TEST(HtmlEditorFormat, StyleLookupForReading) {
  // Names match without regard to case, and values lose their outer spaces and a trailing
  // !important. A declaration is split at its first colon, so "a:b:c" gives "b:c", and one with no
  // colon is ignored. In the quoted font-family the text is cut at the semicolon, and the second
  // part yields the value bold with the closing quote still attached.
  const struct {
    const char* Style;
    const char* Name;
    bool Found;
    const char* Value;
  } kCases[] = {
      {"color: red ; Font-Weight : bold !IMPORTANT ", "font-weight", true, "bold"},
      {"font-weight:bold;font-weight:  300  ", "font-weight", true, "300"},
      {"font-weight;color:red", "font-weight", false, ""},
      {"a:b:c", "a", true, "b:c"},
      // Quotes do not protect a ";" on the reading side.
      {"font-family:\"x;font-weight:bold\"", "font-weight", true, "bold\""},
      {"", "color", false, ""},
  };
  for (const auto& c : kCases) {
    // Starts with leftover content, so a lookup that finds nothing must be seen to empty it.
    std::u16string v = u"stale";
    EXPECT_EQ(GetInlineStyleValue(U(c.Style), U(c.Name), v), c.Found) << c.Style;
    EXPECT_EQ(U8(v), c.Value) << c.Style;
  }
  std::u16string v;
  // The two decoration properties are treated as one, and the later declaration wins whichever of
  // the names it uses.
  EXPECT_TRUE(GetTextDecorationValue(u"text-decoration-line:underline;text-decoration: none", v));
  EXPECT_EQ(v, u"none");
}

// One call to ApplyInlineFormatById with its expected outcome. Without Force, a range that is
// already in the wanted state is refused; with it, the text is wrapped anyway. FormattedStart and
// FormattedEnd are the texts of the first and last nodes formatted, and they keep their empty
// defaults in the refused rows.
struct TApplyCase {
  const char* Html;
  TRange Range;
  THtmlEditorInlineFormat Format;
  bool Enabled;
  bool Force;
  std::string Want;  // ToHtml afterwards; empty: refused and unchanged
  const char* FormattedStart = "";
  const char* FormattedEnd = "";
};

TEST(HtmlEditorFormat, SwitchingOneFormat) {
  // Switching off does not take the b away: a span with the normal weight goes inside it, around
  // the selected text, and as the nearer element it wins. Underline and strike-through share one
  // property, so the new span has to repeat the one to be kept: taking the underline off text
  // inside s and u writes line-through again. Force does not help a collapsed or locked range,
  // which is refused either way.
  const TApplyCase kCases[] = {
      {"<p>abc</p>", {"abc", 1, "abc", 2}, heifBold, true, false,
       "<p>a<span style=\"font-weight:bold\">b</span>c</p>", "b", "b"},
      {"<p>abc</p>", {"abc", 3, "abc", 0}, heifItalic, true, false,
       "<p><span style=\"font-style:italic\">abc</span></p>", "abc", "abc"},
      {"<p><b>abc</b></p>", {"abc", 0, "abc", 3}, heifBold, true, false, ""},
      {"<p><b>abc</b></p>", {"abc", 0, "abc", 3}, heifBold, true, true,
       "<p><b><span style=\"font-weight:bold\">abc</span></b></p>", "abc", "abc"},
      {"<p><b>abc</b></p>", {"abc", 0, "abc", 2}, heifBold, false, false,
       "<p><b><span style=\"font-weight:normal\">ab</span>c</b></p>", "ab", "ab"},
      {"<p>abc</p>", {"abc", 0, "abc", 3}, heifBold, false, false, ""},
      {"<p>abc</p>", {"abc", 0, "abc", 3}, heifBold, false, true,
       "<p><span style=\"font-weight:normal\">abc</span></p>", "abc", "abc"},
      // The decoration the call does not name is kept from the ancestors.
      {"<p><s><u>abc</u></s></p>", {"abc", 0, "abc", 3}, heifUnderline, false, false,
       "<p><s><u><span style=\"text-decoration-line:line-through\">abc</span></u></s></p>", "abc", "abc"},
      {"<p><a href=x>abc</a></p>", {"abc", 1, "abc", 3}, heifStrikeThrough, true, false,
       "<p><a href=\"x\">a<span style=\"text-decoration-line:underline line-through\">bc</span></a></p>", "bc", "bc"},
      // Partly bold: switching on wraps every piece, the bold one too.
      {"<p>ab<i>cd</i>ef</p>", {"ab", 1, "ef", 1}, heifItalic, true, false,
       "<p>a<span style=\"font-style:italic\">b</span><i><span style=\"font-style:italic\">cd</span></i>"
       "<span style=\"font-style:italic\">e</span>f</p>",
       "b", "e"},
      {"<p>ab</p><p>cd</p>", {"ab", 1, "cd", 1}, heifUnderline, true, false,
       "<p>a<span style=\"text-decoration-line:underline\">b</span></p><p>"
       "<span style=\"text-decoration-line:underline\">c</span>d</p>",
       "b", "c"},
      // Locked text and a textarea's text (no markup) stay as they are.
      {"<p>ab</p><div contenteditable=\"false\">cd</div><textarea>ef</textarea><p>gh</p>", {"ab", 1, "gh", 1}, heifBold,
       true, false,
       "<p>a<span style=\"font-weight:bold\">b</span></p><div contenteditable=\"false\">cd</div><textarea>ef</textarea>"
       "<p><span style=\"font-weight:bold\">g</span>h</p>",
       "b", "g"},
      {"<div contenteditable=false>abc</div>", {"abc", 0, "abc", 3}, heifBold, true, true, ""},
      {"<p>abc</p>", {"abc", 2, "abc", 2}, heifBold, true, true, ""},
      {"<p>abc</p>", {"abc", 2, "abc", 2}, heifBold, false, true, ""},
  };
  for (const TApplyCase& c : kCases) {
    auto doc = ParseHtmlDocument(U(c.Html));
    // Pointers that are not null and offsets of 7 show that a refused call clears all four
    // outputs. They are compared but never followed, since a refused row leaves the loop early.
    THtmlNode* fs = reinterpret_cast<THtmlNode*>(1);
    THtmlNode* fe = reinterpret_cast<THtmlNode*>(1);
    int32_t fso = 7, feo = 7;
    const bool r = doc->ApplyInlineFormatById(IdOf(*doc, c.Range.Start), c.Range.StartOffset, IdOf(*doc, c.Range.End),
                                              c.Range.EndOffset, c.Format, c.Enabled, c.Force, fs, fso, fe, feo);
    // Some fixtures appear in several rows, so the format number is added to tell failures apart.
    const std::string where = std::string(c.Html) + " format " + std::to_string(c.Format);
    if (c.Want.empty()) {
      EXPECT_FALSE(r) << where;
      EXPECT_FALSE(doc->Modified()) << where;
      EXPECT_TRUE(fs == nullptr && fe == nullptr && fso == 0 && feo == 0) << where;
      // The returned nodes are null in this case, and the checks below would read through them.
      continue;
    }
    ASSERT_TRUE(r) << where;
    EXPECT_EQ(U8(doc->ToHtml()), c.Want) << where;
    ASSERT_TRUE(fs != nullptr && fe != nullptr) << where;
    EXPECT_EQ(U8(fs->Text), c.FormattedStart) << where;
    EXPECT_EQ(U8(fe->Text), c.FormattedEnd) << where;
    EXPECT_EQ(fso, 0);
    // The selected part has become a text node of its own, so the returned range covers whole
    // nodes: for "abc" from 1 to 2 the node is "b", with offsets 0 and 1.
    EXPECT_EQ(feo, static_cast<int32_t>(fe->Text.size()));
    EXPECT_EQ(CheckInvariants(*doc), "") << where;
    // The formatted range reads back as formatted (or not) for the editor to select.
    bool any = false, all = false;
    EXPECT_TRUE(doc->QueryInlineFormatById(fs->NodeId, fso, fe->NodeId, feo, c.Format, any, all));
    EXPECT_EQ(all, c.Enabled) << where;
    // Any is compared as well as All: after switching off, All would be false even if part of the
    // range had kept the format, and Any rules that out.
    EXPECT_EQ(any, c.Enabled) << where;
  }
}

TEST(HtmlEditorFormat, CharacterStyles) {
  THtmlEditorCharacterStyle family;
  // The family is declared as defined but its value stays empty. That is enough for the style not
  // to count as empty, so the text is wrapped, yet there is nothing to write and the span has no
  // style attribute.
  family.FontFamilyDefined = true;
  THtmlEditorCharacterStyle full;
  // DefinedFormats lists what the style decides, EnabledFormats what it turns on. Bold is in both
  // and is written as bold; italic and underline are defined but not enabled, so they are turned
  // off. Strike-through is enabled without being defined and has no say: the line-through in the
  // result comes from the s around the text.
  full.DefinedFormats = {heifBold, heifUnderline, heifItalic};
  full.EnabledFormats = {heifBold, heifStrikeThrough};
  full.FontFamilyDefined = full.FontSizeDefined = full.FontColorDefined = full.BackgroundColorDefined = true;
  // The quotes are part of the CSS value and come out as &quot; in the style attribute.
  full.FontFamilyCss = u"\"Noto Sans\", serif";
  // The leading space is kept in the output, as "font-size: 12pt" shows: a value is tested for
  // being blank but not trimmed.
  full.FontSizeCss = u" 12pt";
  full.FontColorCss = u"#f00";
  full.BackgroundColorCss = u"  ";  // blank: left out
  // Underline is not defined by this style, so it is taken over from the u and written along with
  // line-through.
  THtmlEditorCharacterStyle strikeOnly;
  strikeOnly.DefinedFormats = {heifStrikeThrough};
  strikeOnly.EnabledFormats = {heifStrikeThrough};
  THtmlEditorCharacterStyle empty;
  // An enabled format that is not defined and a size without its flag both count for nothing, so
  // this style is empty in spite of its contents.
  empty.EnabledFormats = {heifBold};
  empty.FontSizeCss = u"12pt";
  const struct {
    const THtmlEditorCharacterStyle* Style;
    const char* Html;
    std::string Want;
  } kCases[] = {
      {&family, "<p>abc</p>", "<p>a<span>b</span>c</p>"},
      {&full, "<p><s>abc</s></p>",
       "<p><s>a<span style=\"font-weight:bold;font-style:normal;text-decoration-line:line-through;"
       "font-family:&quot;Noto Sans&quot;, serif;font-size: 12pt;color:#f00\">b</span>c</s></p>"},
      {&strikeOnly, "<p><u>abc</u></p>", "<p><u>a<span style=\"text-decoration-line:underline line-through\">b</span>c</u></p>"},
      {&empty, "<p>abc</p>", ""},
  };
  for (const auto& c : kCases) {
    auto doc = ParseHtmlDocument(U(c.Html));
    THtmlNode *fs = nullptr, *fe = nullptr;
    int32_t fso = 0, feo = 0;
    const bool r = doc->ApplyCharacterStyleById(IdOf(*doc, "abc"), 1, IdOf(*doc, "abc"), 2, *c.Style, fs, fso, fe, feo);
    // The helper and the call must agree: the style reported as empty is the one whose application
    // is refused.
    EXPECT_EQ(IsCharacterStyleEmpty(*c.Style), c.Want.empty());
    if (c.Want.empty()) {
      EXPECT_FALSE(r);
      EXPECT_FALSE(doc->Modified());
      continue;
    }
    ASSERT_TRUE(r) << c.Html;
    EXPECT_EQ(U8(doc->ToHtml()), c.Want);
    // One piece of one text node is formatted, so both ends of the result are the same node.
    EXPECT_EQ(fs, fe);
    EXPECT_EQ(U8(fs->Text), "b");
    EXPECT_EQ(CheckInvariants(*doc), "");
  }
}

TEST(HtmlEditorFormat, WrapOneTextPiece) {
  auto doc = ParseHtmlDocument(u"<p>abc</p>");
  THtmlNode* t = FindText(*doc, u"abc");
  THtmlEditorCharacterStyle bold;
  bold.DefinedFormats = bold.EnabledFormats = {heifBold};
  // The three refused ranges are an empty one, one that ends at 4 in a text of length 3, and one
  // that starts below 0.
  EXPECT_EQ(ApplyCharacterStyleToText(bold, t, 2, 2), nullptr);
  EXPECT_EQ(ApplyCharacterStyleToText(bold, t, 2, 4), nullptr);
  EXPECT_EQ(ApplyCharacterStyleToText(bold, t, -1, 1), nullptr);
  // When the whole text is covered nothing is split: the same node is moved into the new span, so
  // pointers to it remain good.
  EXPECT_EQ(ApplyCharacterStyleToText(bold, t, 0, 3), t);
  // A single span around the text also shows that the refused calls left nothing behind.
  EXPECT_EQ(SerializeHtmlNode(doc->Root(), false, false), u"<p><span style=\"font-weight:bold\">abc</span></p>");
}

// Formatting a selection over 100,000 text nodes, half of them siblings in one paragraph, all
// 200 elements deep: every child list is rebuilt once and every ancestor read once.
TEST(HtmlEditorFormat, HostileHundredThousandTextNodes) {
  const double start = zef::test::CpuSeconds();
  std::u16string html;
  for (int i = 0; i < 200; ++i) html += u"<span>";
  html += u"<p>";
  // Each round adds two text nodes, the "a" directly in the paragraph and the "b" inside its own
  // element. With the closing "z" that makes the 100,001 expected below, and the paragraph has as
  // many children.
  for (int i = 0; i < 50000; ++i) html += u"a<b>b</b>";
  html += u"z</p>";
  auto doc = ParseHtmlDocument(html);
  std::vector<THtmlNode*> texts;
  CollectTextNodes(doc->Root(), texts);
  ASSERT_GE(texts.size(), 100001u);
  // Each text is one character long, so the range from offset 0 in the first to offset 1 in the
  // last takes in all of them.
  const uint64_t first = texts.front()->NodeId, last = texts.back()->NodeId;
  bool any = false, all = false;
  ASSERT_TRUE(doc->QueryInlineFormatById(first, 0, last, 1, heifBold, any, all));
  EXPECT_TRUE(any);
  // The texts inside b are bold and the ones beside them are not, so the range is partly bold.
  EXPECT_FALSE(all);
  // The limit is about 400,000 steps. Climbing through the 200 outer spans afresh for each text
  // would take over 20 million, so what was learned about shared ancestors has to be reused.
  EXPECT_LE(zef::html::detail::LastFormatWork().AncestorSteps, 4 * texts.size());
  THtmlNode *fs = nullptr, *fe = nullptr;
  int32_t fso = 0, feo = 0;
  ASSERT_TRUE(doc->ApplyInlineFormatById(first, 0, last, 1, heifItalic, true, fs, fso, fe, feo));
  // Queries and edits write the same work record, so these figures are checked before the next
  // query is run.
  const auto& work = zef::html::detail::LastFormatWork();
  EXPECT_LE(work.AncestorSteps, 4 * texts.size());
  // Rebuilding the paragraph's list of 100,001 entries once for each wrapped child would cost
  // billions of entries; the limit allows about five per text.
  EXPECT_LE(work.ChildEntries, 5 * texts.size());
  // Texts covered as a whole are kept and moved into their spans, so the nodes collected before
  // the edit are still the ends of the range, and the ids taken from them serve for the query that
  // follows.
  EXPECT_EQ(fs, texts.front());
  EXPECT_EQ(fe, texts.back());
  ASSERT_TRUE(doc->QueryInlineFormatById(first, 0, last, 1, heifItalic, any, all));
  EXPECT_TRUE(all);
  EXPECT_EQ(CheckInvariants(*doc, {}, {.ExportShape = false}), "");
  EXPECT_TRUE(zef::test::NoHang(start));
}

}  // namespace uHtmlViewerDom_Format_test
