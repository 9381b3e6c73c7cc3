#include "htmlviewer/dom/uHtmlViewerDom.h"

#include <gtest/gtest.h>

#include <thread>

#include "htmlviewer/dom/uZefMailComponentLog.h"
#include "htmlviewer/layout/uHtmlViewerDomSerialization.h"
#include "tests/htmlviewer/HtmlLogTestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerDom_test {

using zef::test::html::DumpParse;
using zef::test::html::DumpTree;
using zef::test::html::U;
using zef::test::html::U8;

struct TParseCase {
  const char* Html;
  const char* WithSource;  // KeepSource on
  const char* Lean;        // KeepSource off; nullptr: as WithSource
};

// The repair rules, each in both modes.
const TParseCase kParseCases[] = {
    {"", "", nullptr},
    {"a<b>c", "| \"a\"\n| <b>\n|   \"c\"\n", nullptr},
    {"a< b>c", "| \"a\"\n| <b>\n|   \"c\"\n", nullptr},
    {"x<y", "| \"x\"\n| \"<y\"\n", nullptr},
    {"<p>one<p>two", "| <p>\n|   \"one\"\n| <p>\n|   \"two\"\n", nullptr},
    {"<p>a<div>b", "| <p>\n|   \"a\"\n| <div>\n|   \"b\"\n", nullptr},
    {"<td>x", "| <table>\n|   <tbody>\n|     <tr>\n|       <td>\n|         \"x\"\n", nullptr},
    // The table end closes a cell whose end tag was left out, as browsers do; what follows
    // stands after the table, nested tables included.
    {"<table><tr><td>a</table>b",
     "| <table>\n|   <tbody>\n|     <tr>\n|       <td>\n|         \"a\"\n| \"b\"\n", nullptr},
    {"<table><tr><td>a<table><tr><td>x</table>y</table>b",
     "| <table>\n|   <tbody>\n|     <tr>\n|       <td>\n|         \"a\"\n|         <table>\n|           <tbody>\n"
     "|             <tr>\n|               <td>\n|                 \"x\"\n|         \"y\"\n| \"b\"\n",
     nullptr},
    {"<table><div>d</div><tr><td>c",
     "| <div>\n|   \"d\"\n| <table>\n|   <tbody>\n|     <tr>\n|       <td>\n|         \"c\"\n", nullptr},
    {"<table>\n<tr><td>c", "| \"\n\"\n| <table>\n|   <tbody>\n|     <tr>\n|       <td>\n|         \"c\"\n",
     "| <table>\n|   <tbody>\n|     <tr>\n|       <td>\n|         \"c\"\n"},
    {"<ul><li>a<ul><li>b</ul>c",
     "| <ul>\n|   <li>\n|     \"a\"\n|     <ul>\n|       <li>\n|         \"b\"\n|     \"c\"\n", nullptr},
    // A list's end tag closes its own open item only, never the item of an outer list.
    {"<ul><li>a<ol></ol>b", "| <ul>\n|   <li>\n|     \"a\"\n|     <ol>\n|     \"b\"\n", nullptr},
    {"<ul><li><ol><li>a</li></ol>b</li></ul>", "| <ul>\n|   <li>\n|     <ol>\n|       <li>\n|         \"a\"\n|     \"b\"\n", nullptr},
    {"<select><option>A<select><b>B</select>C</select>",
     "| <select>\n|   <option>\n|     \"A\"\n|     <select>\n|       <b>\n|         \"B\"\n|     \"C\"\n", nullptr},
    {"<dl><dd><dl><dd>a</dl>b</dl>", "| <dl>\n|   <dd>\n|     <dl>\n|       <dd>\n|         \"a\"\n|     \"b\"\n", nullptr},
    {"<dl><dt>t<dd>d<dt>u</dl>x",
     "| <dl>\n|   <dt>\n|     \"t\"\n|   <dd>\n|     \"d\"\n|   <dt>\n|     \"u\"\n| \"x\"\n", nullptr},
    {"<select><option>a<option>b<optgroup><option>c</select>",
     "| <select>\n|   <option>\n|     \"a\"\n|   <option>\n|     \"b\"\n|   <optgroup>\n|     <option>\n|       \"c\"\n",
     nullptr},
    {"<table><col><tr><td>1<td>2<tr><th>3</table>",
     "| <table>\n|   <colgroup>\n|     <col>\n|   <tbody>\n|     <tr>\n|       <td>\n|         \"1\"\n|       <td>\n|   "
     "      \"2\"\n|     <tr>\n|       <th>\n|         \"3\"\n",
     nullptr},
    {"<table><td>a</td></table><table><thead><tr><td>b<tbody><tr><td>c",
     "| <table>\n|   <tbody>\n|     <tr>\n|       <td>\n|         \"a\"\n| <table>\n|   <thead>\n|     <tr>\n|   "
     "    <td>\n|         \"b\"\n|   <tbody>\n|     <tr>\n|       <td>\n|         \"c\"\n",
     nullptr},
    // A repeated attribute is dropped: the first value stands, also an empty one.
    {"<p CLASS = 'a b' title=x title=y data-e>", "| <p>\n|   class=\"a b\"\n|   data-e=\"\"\n|   title=\"x\"\n", nullptr},
    {"<p data-e title=\" &lt;t&#x20AC; \" data-e=v>", "| <p>\n|   data-e=\"\"\n|   title=\"<t\u20AC\"\n", nullptr},
    {"<p =x class=y>z", "| <p>\n|   \"z\"\n", nullptr},
    // A value whose closing quote was left out ends at the next quote; a quote outside a value
    // belongs to a name, so the tag still ends at its ">" and what follows stays markup.
    {"<img src=\"a.jpg border=\"0\" alt=\"\" /><p>t", "| <img>\n|   0\"=\"\"\n|   alt=\"\"\n|   src=\"a.jpg border=\"\n| <p>\n|   \"t\"\n",
     nullptr},
    {"<br>x<br/>y", "| <br>\n| \"x\"\n| <br>\n| \"y\"\n", nullptr},
    {"<div/>x", "| <div>\n| \"x\"\n", nullptr},
    {"<a href=/>t", "| <a>\n|   href=\"/\"\n| \"t\"\n", nullptr},
    // "<!--->" is an empty comment: what follows it is text.
    {"<!--->x-->y", "| <!--  -->\n| \"x-->y\"\n", "| \"x-->y\"\n"},
    {"<!--->x", "| <!--  -->\n| \"x\"\n", "| \"x\"\n"},
    {"<!DOCTYPE html><?php x ?>", "| <!DOCTYPE html>\n| <?php x ?>\n", ""},
    {"< >x", "| \"x\"\n", nullptr},
    {"</>x</nope>y", "| \"x\"\n| \"y\"\n", nullptr},
    {"<script>if(a<p)x</script><p>t", "| <script>\n|   \"if(a<p)x\"\n| <p>\n|   \"t\"\n", "| <p>\n|   \"t\"\n"},
    {"<style>p{}</STYLE >x", "| <style>\n|   \"p{}\"\n| \"x\"\n", "| \"x\"\n"},
    {"<script>a</scripts>b", "| <script>\n|   \"a</scripts>b\"\n", ""},
    // "/>" does not end a script or style: both modes read raw text up to the end tag.
    {"<style/><p>x</style>y", "| <style>\n|   \"<p>x\"\n| \"y\"\n", "| \"y\"\n"},
    {"<script src=a />b<i>c", "| <script>\n|   src=\"a\"\n|   \"b<i>c\"\n", ""},
    {"<head><title>t</title></head><p>x", "| <head>\n|   <title>\n|     \"t\"\n| <p>\n|   \"x\"\n", "| <p>\n|   \"x\"\n"},
    // A missing head end tag drops only the start tag; "</header>" is no head end tag.
    {"<head><header>h</header><p>x", "| <head>\n|   <header>\n|     \"h\"\n|   <p>\n|     \"x\"\n",
     "| <header>\n|   \"h\"\n| <p>\n|   \"x\"\n"},
    // The head's end is looked for outside its comments, scripts and styles.
    {"<head><style>p{} </head> x{a:b}</style><!--</head>--><title>t</title></head><p>x",
     "| <head>\n|   <style>\n|     \"p{} </head> x{a:b}\"\n|   <!-- </head> -->\n|   <title>\n|     \"t\"\n| <p>\n|   \"x\"\n",
     "| <p>\n|   \"x\"\n"},
    {"<div data-htmlviewer-inherit=\"1\"><table><div>x</div><td>y",
     "| <div>\n|   data-htmlviewer-inherit=\"1\"\n|   <table>\n|     <div>\n|       \"x\"\n|     <tbody>\n|       <tr>\n|   "
     "      <td>\n|           \"y\"\n",
     nullptr},
    // Only a start tag carries the marker: page text that names it changes nothing.
    {"<p>data-htmlviewer-inherit=\"1\"</p><table><div>x</div>",
     "| <p>\n|   \"data-htmlviewer-inherit=\"1\"\"\n| <div>\n|   \"x\"\n| <table>\n", nullptr},
    {"<div>p{color:red} word</div>", "| <div>\n|   \"p{color:red} word\"\n", "| <div>\n|   \"word\"\n"},
    {"<div>@media print {}</div>", "| <div>\n|   \"@media print {}\"\n", "| <div>\n"},
    // Code samples stay: no CSS filter inside literal-text elements.
    {"<pre>a{b:c}{d:e}</pre><code>p{color:red} x</code>",
     "| <pre>\n|   \"a{b:c}{d:e}\"\n| <code>\n|   \"p{color:red} x\"\n", nullptr},
    // A line feed right after a pre start tag is no content; the source keeps it.
    {"<pre>\nA\n</pre><pre>\n</pre><pre><b>\nC</b></pre>",
     "| <pre>\n|   \"\nA\n\"\n| <pre>\n|   \"\n\"\n| <pre>\n|   <b>\n|     \"\nC\"\n",
     "| <pre>\n|   \"A\n\"\n| <pre>\n| <pre>\n|   <b>\n|     \"\nC\"\n"},
    // White space inside a phrasing element stays: it parts the words around the element.
    {"<span> </span><p> </p>", "| <span>\n|   \" \"\n| <p>\n|   \" \"\n", nullptr},
    {"<p>a&amp;b&nbsp;&NBSP;&auml;&euro;&amp</p>", "| <p>\n|   \"a&b\u00A0\u00A0\u00E4\u20AC&amp\"\n",
     "| <p>\n|   \"a&amp;b&nbsp;&NBSP;&auml;&euro;&amp\"\n"},
    {"<!-- zefmail-layout-text-source-id=42 --><!--x-->", "| <!--  zefmail-layout-text-source-id=42  -->\n| <!-- x -->\n",
     "| <!--  zefmail-layout-text-source-id=42  -->\n"},
};

TEST(HtmlParser, RepairRulesInBothModes) {
  for (const TParseCase& c : kParseCases) {
    EXPECT_EQ(DumpParse(c.Html, true), c.WithSource) << c.Html;
    EXPECT_EQ(DumpParse(c.Html, false), c.Lean ? c.Lean : c.WithSource) << c.Html;
  }
}

// A text that begins with a line feed right after a pre start tag keeps it through writing and
// reading again: the writer puts in the line feed the reader drops.
TEST(HtmlParser, PreTextOfALeadingLineFeedSurvivesARoundTrip) {
  for (const bool withId : {true, false}) {
    auto tree = ParseHtmlTree(u"<pre>\n\nB</pre>");
    THtmlNode* text = nullptr;
    for (const THtmlNode* n : HtmlNodesInPreOrder(tree.get()))
      if (n->Kind == hnText) text = const_cast<THtmlNode*>(n);
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(U8(text->Text), "\nB");
    if (!withId) text->NodeId = 0;
    const auto again = ParseHtmlTree(SerializeNodeHtml(tree.get()));
    std::string read;
    for (const THtmlNode* n : HtmlNodesInPreOrder(again.get()))
      if (n->Kind == hnText) read += U8(n->Text);
    EXPECT_EQ(read, "\nB") << withId;
  }
}

TEST(HtmlParser, SourceIdsAgreeBetweenModesAndParses) {
  EXPECT_EQ(DumpParse("<p>ab", true, {.Ids = true}), "| <p> #10\n|   \"ab\" #11\n");
  EXPECT_EQ(DumpParse("<p>ab", false, {.Ids = true}), "| <p> #10\n|   \"ab\" #11\n");
  // Raw text counts from the character after ">"; implied elements get none.
  EXPECT_EQ(DumpParse("x<script>a<b</script><td>", true, {.Ids = true}),
            "| \"x\" #3\n| <script> #10\n|   \"a<b\" #14\n| <table> #0\n|   <tbody> #0\n|     <tr> #0\n|       <td> #34\n");
  EXPECT_EQ(MakeSourceNodeId(0, hnElement), 0u);  // no build running
  EXPECT_EQ(MakeSourceNodeId(kHtmlNoPosition, hnElement), 0u);
}

TEST(HtmlParser, KeepsSourceTokensAsWritten) {
  auto root = BuildHtmlNodeTree(u"<P Class=x>a&amp;b</P ><!--c--><br/>", true);
  const THtmlNode& p = *root->Children[0];
  EXPECT_EQ(p.SourceOpenToken, u"<P Class=x>");
  EXPECT_EQ(p.SourceCloseToken, u"</P >");
  EXPECT_EQ(p.Children[0]->SourceText, u"a&amp;b");
  EXPECT_EQ(p.Children[0]->Text, u"a&b");
  EXPECT_EQ(root->Children[1]->SourceText, u"<!--c-->");
  auto lean = ParseHtmlTree(u"<P Class=x>a&amp;b</P >");
  EXPECT_TRUE(lean->Children[0]->SourceOpenToken.empty());
  EXPECT_TRUE(lean->Children[0]->SourceCloseToken.empty());
  EXPECT_EQ(lean->Children[0]->Children[0]->Text, u"a&amp;b");
  EXPECT_TRUE(lean->Children[0]->Children[0]->SourceText.empty());
}

TEST(HtmlParser, CssFilters) {
  EXPECT_EQ(StripLeadingCssRules(u"  p{a:b} .x{c:d}\n word"), u"word");
  EXPECT_EQ(StripLeadingCssRules(u"p{a} word"), u"p{a} word");      // no property
  EXPECT_EQ(StripLeadingCssRules(u"p{a:b"), u"p{a:b");              // unclosed
  EXPECT_EQ(StripLeadingCssRules(u"p\n{a:b} w"), u"p\n{a:b} w");    // selector over a line break
  EXPECT_EQ(StripLeadingCssRules(u"a{b:{c}} d{e} f"), u"d{e} f");
  EXPECT_TRUE(LooksLikeCssText(u" #OUTLOOK a "));
  EXPECT_TRUE(LooksLikeCssText(u".a{color:red} .b{margin:0}"));
  EXPECT_TRUE(LooksLikeCssText(u"{}{x:y}"));
  EXPECT_FALSE(LooksLikeCssText(u"{}{}:"));  // the colon stands outside every block
  EXPECT_FALSE(LooksLikeCssText(u"{}{}"));
  EXPECT_FALSE(LooksLikeCssText(u"{}{:"));
  // Template placeholders and a colon in the sentence: text a mail shows.
  EXPECT_FALSE(LooksLikeCssText(u"{{inviter}} with {{team}} has invited you to get started:"));
  EXPECT_FALSE(LooksLikeCssText(u"Hi {name}, your {plan} ends on: Monday"));
  // Placeholders of template languages and data objects stay the mail's text; the CSS before
  // them still goes.
  const struct {
    const char16_t* Text;
    const char16_t* Kept;
  } templates[] = {
      {u"Hi {{ subscriber.first_name | default: \"there\" }}, welcome", nullptr},
      {u"Hi {{${first_name} | default: 'friend'}}!", nullptr},
      {u"Dear {$name|default:'reader'}, thanks", nullptr},
      {u"Hello {% if vip %}friend{% endif %}: enjoy", nullptr},
      {u"curl -d '{\"name\":\"signup\",\"plan\":{\"id\":7}}' https://api.example", nullptr},
      {u"p{margin:0} Hi {{ name | default: \"you\" }}", u"Hi {{ name | default: \"you\" }}"},
  };
  for (const auto& c : templates) {
    EXPECT_EQ(StripLeadingCssRules(c.Text), c.Kept ? c.Kept : c.Text);
    EXPECT_FALSE(LooksLikeCssText(c.Kept ? c.Kept : c.Text));
  }
  // The markers are seen wherever they stand: in the first eight units, across the boundaries of
  // the blocks of eight the scan reads at once, or in the rest after the last block.
  const struct {
    const char16_t* Text;
    bool Css;
  } rows[] = {{u"@media x", true},           {u"font-family: Arial", true}, {u"#outlook a", true},
              {u"a{color:red} b{margin:0}", true}, {u"{x:y}{}", true},     {u"{{name}} at: noon", false},
              {u"@mediation", true},         {u"a:b # c", false}};
  for (const auto& r : rows)
    for (size_t pad = 0; pad < 20; ++pad) {
      const std::u16string before(pad, u'w'), after(pad % 7, u'w');
      EXPECT_EQ(LooksLikeCssText(before + u" " + r.Text + u" " + after), r.Css) << pad;
    }
}

TEST(HtmlParser, NestingLimitKeepsContent) {
  std::u16string html;
  for (size_t i = 0; i < kHtmlMaxNesting + 100; ++i) html += u"<div>";
  html += u"deep";
  for (bool keep : {true, false}) {
    auto root = BuildHtmlNodeTree(html, keep);
    size_t depth = 0, divs = 0;
    const THtmlNode* n = root.get();
    while (!n->Children.empty() && !n->Children[0]->Children.empty()) {
      n = n->Children[0].get();
      ++depth;
    }
    EXPECT_EQ(depth, kHtmlMaxNesting) << keep;
    // The deeper start tags and the text are the children of the element at the limit.
    for (const auto& c : n->Children) divs += c->Kind == hnElement;
    EXPECT_EQ(divs, 100u);
    EXPECT_EQ(n->Children.back()->Text, u"deep");
  }
}

TEST(HtmlParser, InputLengthLimitGivesEmptyTreeAndLogLine) {
  std::vector<std::u16string> lines;
  const std::u16string big(kHtmlMaxInputLength + 1, u'a');
  {
    zef::test::html::TScopedComponentLog log(
        [&](const std::u16string& cat, const std::u16string& msg) { lines.push_back(cat + u":" + msg); },
        zef::test::html::TScopedComponentLog::tlThisThread);
    auto doc = ParseHtmlDocument(big);
    EXPECT_TRUE(doc->Root()->Children.empty());
    EXPECT_EQ(doc->ToHtml().size(), big.size());
    EXPECT_TRUE(ParseHtmlTree(big)->Children.empty());
  }
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(AsciiStartsText(u"MAILHTML:", lines[0]));
  // At the limit the text is still parsed.
  EXPECT_EQ(ParseHtmlTree(std::u16string_view(big).substr(1))->Children.size(), 1u);
}

TEST(HtmlComponentLog, HooksDecideAboutDelivery) {
  int calls = 0;
  EXPECT_FALSE(ComponentLogEnabled());
  ComponentLog(u"MAILHTML", u"x");
  // Workers of earlier tests may still log: only this thread's calls count.
  const std::thread::id self = std::this_thread::get_id();
  ComponentLogProc = [&](const std::u16string&, const std::u16string&) { calls += std::this_thread::get_id() == self; };
  EXPECT_TRUE(ComponentLogEnabled());
  ComponentLog(u"MAILHTML", u"x");
  ComponentLogEnabledFunc = []() -> bool { throw std::runtime_error("filter"); };
  EXPECT_FALSE(ComponentLogEnabled());
  ComponentLog(u"MAILHTML", u"x");
  ComponentLogEnabledFunc = nullptr;
  ComponentLogProc = nullptr;
  EXPECT_EQ(calls, 1);
}

TEST(HtmlDocument, IdsAttributesAndChanges) {
  auto empty = ParseHtmlDocument(u"");
  EXPECT_EQ(empty->Root()->NodeId, 16u);
  EXPECT_EQ(empty->ToHtml(), u"");
  // Ten characters: the root gets 96, the implied elements the next ids in pre-order.
  auto ten = ParseHtmlDocument(u"<td>x</td>");
  EXPECT_EQ(ten->Root()->NodeId, 96u);
  EXPECT_EQ(ten->Root()->Children[0]->NodeId, 97u);
  EXPECT_EQ(ten->FindNodeById(97), ten->Root()->Children[0].get());
  EXPECT_EQ(ten->FindNodeById(0), nullptr);

  auto doc = ParseHtmlDocument(u"<p CLASS=\" a b \" title=x>t</p><p classname=c \u00E4=1>u</p>");
  THtmlNode* p = doc->Root()->Children[0].get();
  THtmlNode* q = doc->Root()->Children[1].get();
  EXPECT_EQ(p->Attr(u"class"), u"a b");
  EXPECT_EQ(p->Attr(u"ClAsS"), u"a b");
  EXPECT_EQ(q->Attr(u"class"), u"");
  EXPECT_EQ(q->Attr(u"\u00C4"), u"");
  EXPECT_EQ(q->Attr(u"\u00E4"), u"1");
  EXPECT_EQ(p->Attr(u""), u"");

  doc->SetAttribute(p, u" Title ", u"x");
  EXPECT_EQ(doc->Revision(), 0u);
  EXPECT_FALSE(doc->Modified());
  doc->SetAttribute(p, u" Title ", u"y");
  EXPECT_EQ(p->Attributes.Values(u"title"), u"y");
  EXPECT_TRUE(p->SyntaxModified);
  EXPECT_EQ(doc->Revision(), 1u);
  doc->SetAttribute(p, u"class", u"");
  EXPECT_EQ(p->Attributes.IndexOfName(u"class"), -1);
  doc->SetAttribute(q, u"id", u"");  // nothing to delete: still a change
  EXPECT_TRUE(q->SyntaxModified);
  EXPECT_EQ(doc->Revision(), 3u);
  doc->RemoveAttribute(q, u"nope");
  doc->RemoveAttribute(q->Children[0].get(), u"classname");
  doc->SetAttribute(q->Children[0].get(), u"a", u"b");
  doc->SetAttribute(q, u"  ", u"b");
  EXPECT_EQ(doc->Revision(), 3u);
  doc->RemoveAttribute(q, u" CLASSNAME");
  EXPECT_EQ(q->Attributes.Count(), 1u);
  EXPECT_EQ(doc->Revision(), 4u);

  // SetNodeText changes the text but leaves the index as it is.
  THtmlNode* t = p->Children[0].get();
  EXPECT_EQ(doc->FindNodeById(t->NodeId), t);
  doc->SetNodeText(p, u"no");
  doc->SetNodeText(t, u"t");
  EXPECT_EQ(doc->Revision(), 4u);
  const uint64_t oldId = t->NodeId;
  t->NodeId = 5000;
  doc->SetNodeText(t, u"new");
  EXPECT_EQ(doc->Revision(), 5u);
  EXPECT_EQ(doc->FindNodeById(5000), nullptr);
  EXPECT_EQ(doc->FindNodeById(oldId), t);
  doc->MarkModified();
  EXPECT_EQ(doc->FindNodeById(5000), t);

  // A node appended without ids cannot be found; AssignNodeIds gives it the next id and skips
  // over a larger one it meets.
  THtmlNode* added = q->AppendChild(std::make_unique<THtmlNode>(hnText));
  auto carried = std::make_unique<THtmlNode>(hnElement);
  carried->NodeId = doc->NextNodeId() + 50;
  THtmlNode* c = q->AppendChild(std::move(carried));
  c->AppendChild(std::make_unique<THtmlNode>(hnText));
  doc->AssignNodeIds(q);
  EXPECT_NE(added->NodeId, 0u);
  EXPECT_EQ(c->Children[0]->NodeId, c->NodeId + 1);
  EXPECT_EQ(doc->FindNodeById(c->NodeId), c);
  // Two nodes with one id: the later one in pre-order wins.
  added->NodeId = c->NodeId;
  doc->MarkModified();
  EXPECT_EQ(doc->FindNodeById(c->NodeId), c);
}

TEST(HtmlSerializer, UnchangedEditedAndExported) {
  const std::u16string src = u"<td>x<div id=a><P Class=x>t&amp;</P></div>";
  auto doc = ParseHtmlDocument(src);
  EXPECT_EQ(doc->ToHtml(), src);
  EXPECT_EQ(doc->ToHtmlForExport(),
            u"<table><tbody><tr><td>x<div id=a><P Class=x>t&amp;</P></div></td></tr></tbody></table>");
  THtmlNode* p = doc->Root()->Children[0]->Children[0]->Children[0]->Children[0]->Children[1]->Children[0].get();
  ASSERT_EQ(p->TagName, u"p");
  doc->SetAttribute(p, u"title", u"a\"b'<");
  EXPECT_EQ(SerializeHtmlNode(doc->Root()->Children[0]->Children[0]->Children[0]->Children[0]->Children[1].get(), false, false),
            u"<div id=a><p class=\"x\" title=\"a&quot;b'&lt;\">t&amp;</p></div>");
  doc->SetNodeText(p->Children[0].get(), u"<&>");
  // Only the edited nodes are generated; the implied table elements get their tags.
  EXPECT_EQ(doc->ToHtml(), u"<table><tbody><tr><td>x<div id=a><p class=\"x\" title=\"a&quot;b'&lt;\">&lt;&amp;&gt;</p>"
                           u"</div></td></tr></tbody></table>");

  auto ed = ParseHtmlDocument(
      u"<div><p data-zef-editor-placeholder=\"1\">ph</p><div data-zef-editor-scaffold=\"1\">s</div>"
      u"<li data-zef-editor-list-source-tag=\"p\" class=k>i</li><img data-zef-object-w=\"3\" src=a></div>");
  EXPECT_EQ(ed->ToHtmlForExport(), u"<div><li class=\"k\">i</li><img data-zef-object-w=\"3\" src=a></div>");
  THtmlNode* img = ed->Root()->Children[0]->Children[3].get();
  ed->SetAttribute(img, u"alt", u"x");
  img->AppendChild(std::make_unique<THtmlNode>(hnText))->Text = u"never";
  EXPECT_EQ(ed->ToHtmlForExport(), u"<div><li class=\"k\">i</li><img src=\"a\" alt=\"x\"></div>");
  EXPECT_EQ(ed->ToHtmlForDocumentExport(), u"<div><li class=\"k\">i</li><img data-zef-object-w=\"3\" src=\"a\" alt=\"x\"></div>");
  EXPECT_TRUE(AsciiContainsText(ed->ToHtml(), u"data-zef-editor-placeholder"));
  // A self-closed element copied from its source gets no end tag, which would close its parent.
  auto selfClosed = ParseHtmlDocument(u"<div><div/>x</div>y");
  EXPECT_EQ(selfClosed->ToHtmlForExport(), u"<div><div/>x</div>y");
  selfClosed->TouchNode(selfClosed->Root()->Children[0]->Children[0].get());
  EXPECT_EQ(selfClosed->ToHtml(), u"<div><div></div>x</div>y");
  // Generated nodes of every kind.
  THtmlNode* root = ed->Root();
  auto add = [&](THtmlNodeKind k, std::u16string_view text) { root->AppendChild(std::make_unique<THtmlNode>(k))->Text = text; };
  add(hnComment, u"<c>");
  add(hnDoctype, u"!x");
  add(hnRawText, u"a<b");
  EXPECT_TRUE(AsciiEndsText(u"<!--<c>--><!x>a<b", ed->ToHtml()));
}

TEST(HtmlSerializer, TextNodeSpans) {
  auto doc = ParseHtmlDocument(u"<p>a&amp;b</p><td>c");
  std::u16string html = u"x";
  size_t start = 1, length = 1;
  EXPECT_FALSE(doc->TryGetSerializedTextNodeSpan(doc->Root()->Children[0]->NodeId, html, start, length));
  EXPECT_TRUE(html.empty());
  EXPECT_EQ(start, kHtmlNoPosition);
  EXPECT_EQ(length, 0u);
  EXPECT_FALSE(doc->TryGetSerializedTextNodeSpan(123456, html, start, length));
  const THtmlNode* t = doc->Root()->Children[0]->Children[0].get();
  ASSERT_TRUE(doc->TryGetSerializedTextNodeSpan(t->NodeId, html, start, length));
  EXPECT_EQ(html.substr(start, length), u"a&amp;b");
  EXPECT_EQ(start, 3u);
  // The span is that of the serialised form, which differs from the stored text here.
  const THtmlNode* c = doc->Root()->Children[1]->Children[0]->Children[0]->Children[0]->Children[0].get();
  ASSERT_TRUE(doc->TryGetSerializedTextNodeSpan(c->NodeId, html, start, length));
  EXPECT_EQ(html, u"<p>a&amp;b</p><table><tbody><tr><td>c</td></tr></tbody></table>");
  EXPECT_EQ(html.substr(start, length), u"c");
}

TEST(HtmlSerializer, DeepEditedTreesAndFreeing) {
  // Far deeper than any parse: building, serialising and freeing must not recurse.
  auto doc = ParseHtmlDocument(u"");
  THtmlNode* n = doc->Root();
  for (int i = 0; i < 200000; ++i) {
    auto e = std::make_unique<THtmlNode>(hnElement);
    e->TagName = u"b";
    n = n->AppendChild(std::move(e));
  }
  doc->AssignNodeIds(doc->Root());
  doc->MarkModified();
  EXPECT_NE(doc->FindNodeById(n->NodeId), nullptr);
  EXPECT_EQ(doc->ToHtml().size(), 200000u * 7);
}

}  // namespace uHtmlViewerDom_test
