// The parser against html5lib (Debian python3-html5lib) on generated documents where the two
// rule sets agree, and over the inputs of the html5lib tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerDom_Html5lib_test {

using zef::test::html::DumpParse;
using zef::test::html::DumpTree;
using zef::test::html::Html5libTrees;
using zef::test::html::Html5libTestInputs;
using zef::test::html::U;
using zef::test::html::U8;

// Documents from a grammar inside the common ground of our rules and HTML5: every element
// closed, tables with explicit sections, rows and cells, unique lower-case attributes,
// references that end in ";", block content only where HTML5 takes it.
class TDocumentGrammar {
 public:
  explicit TDocumentGrammar(uint64_t seed) : FState(seed) {}

  // HTML5 drops white space (also after comments) before the body begins: a word opens it.
  std::string Document() { return "Anfang" + Flow(0, false); }

 private:
  uint64_t FState;

  uint32_t Next() {
    FState = FState * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(FState >> 33);
  }
  size_t Pick(size_t n) { return Next() % n; }
  std::string Space() { return Pick(3) == 0 ? (Pick(2) ? "\n" : " ") : ""; }

  std::string Text() {
    static const char* const kWords[] = {"word", "Gr\xC3\xBC\xC3\x9F\x65", "a&amp;b", "&lt;x&gt;", "&auml;", "&euro;",
                                         "&#228;", "&#x20AC;", "&#X41;", "&nbsp;", "&NotEqualTilde;", "&quot;q&apos;",
                                         "x > y", "  two  words ", "\n", "&#128;", "&#0;"};
    std::string s;
    for (size_t n = 1 + Pick(3); n-- > 0;) s += kWords[Pick(std::size(kWords))] + std::string(Pick(2) ? " " : "");
    return s;
  }

  std::string Attrs(bool link) {
    static const char* const kNames[] = {"class", "id", "title", "data-x", "lang"};
    static const char* const kValues[] = {"v1", "a b", "x&amp;y", "&euro;5", "q&quot;", "&lt;tag&gt;"};
    std::string s;
    if (link) s += " href=\"/p?a=1&amp;b=2\"";
    for (size_t i = 0; i < std::size(kNames); ++i) {
      if (Pick(4) != 0) continue;
      const char* v = kValues[Pick(std::size(kValues))];
      switch (Pick(4)) {
        case 0: s += std::string(" ") + kNames[i] + "='" + v + "'"; break;
        case 1: s += std::string(" ") + kNames[i]; break;
        default: s += std::string(" ") + kNames[i] + "=\"" + v + "\""; break;
      }
    }
    return s;
  }

  std::string Element(const char* tag, const std::string& attrs, const std::string& content) {
    return std::string("<") + tag + attrs + ">" + content + "</" + tag + ">";
  }

  std::string Inline(int depth, bool inLink) {
    std::string s;
    for (size_t n = 1 + Pick(3); n-- > 0;) {
      const size_t k = depth > 4 ? 0 : Pick(9);
      if (k <= 2) s += Text();
      else if (k == 3) s += "<!--" + std::string(Pick(2) ? " note " : "x-y") + "-->";
      else if (k == 4) s += Pick(2) ? "<br>" : "<img src=\"i.png\" alt=\"\">";
      else if (k == 5 && !inLink) s += Element("a", Attrs(true), Inline(depth + 1, true));
      else {
        static const char* const kTags[] = {"span", "b", "i", "em", "strong", "code", "small"};
        s += Element(kTags[Pick(std::size(kTags))], Attrs(false), Inline(depth + 1, inLink));
      }
    }
    return s;
  }

  std::string Flow(int depth, bool inLink) {
    std::string s;
    for (size_t n = 1 + Pick(4); n-- > 0;) {
      const size_t k = depth > 4 ? 0 : Pick(8);
      s += Space();
      if (k == 0) s += Inline(depth + 1, inLink);
      else if (k == 1) s += Element("p", Attrs(false), Inline(depth + 1, inLink));
      else if (k == 2) s += Element("div", Attrs(false), Flow(depth + 1, inLink));
      else if (k == 3) s += Element(Pick(2) ? "h2" : "blockquote", Attrs(false), Inline(depth + 1, inLink));
      else if (k == 4) {
        std::string items;
        for (size_t i = 1 + Pick(3); i-- > 0;) items += Space() + Element("li", Attrs(false), Flow(depth + 1, inLink));
        s += Element(Pick(2) ? "ul" : "ol", Attrs(false), items + Space());
      } else if (k == 5) {
        std::string rows;
        for (size_t r = 1 + Pick(2); r-- > 0;) {
          std::string cells;
          for (size_t c = 1 + Pick(3); c-- > 0;) cells += Element(Pick(4) ? "td" : "th", Attrs(false), Flow(depth + 1, inLink));
          rows += Element("tr", "", cells);
        }
        // No white space in the table structure: ours goes before the table, where it would merge
        // with the text before it.
        s += Element("table", Attrs(false), Element("tbody", "", rows));
      } else if (k == 6) {
        s += "<!--" + std::string(Pick(2) ? "block" : "") + "-->";
      } else {
        s += Text();
      }
      s += Space();
    }
    return s;
  }
};

TEST(HtmlParserHtml5lib, GeneratedDocumentsGiveTheSameTree) {
  ZEF_REQUIRE_PYTHON_MODULE("html5lib");
  std::vector<std::string> docs;
  for (uint64_t seed = 1; seed <= 150; ++seed) docs.push_back(TDocumentGrammar(seed).Document());
  const std::vector<std::string> theirs = Html5libTrees(docs);
  ASSERT_EQ(theirs.size(), docs.size());
  size_t nodes = 0, failures = 0, shortest = 0;
  for (size_t i = 0; i < docs.size(); ++i) {
    const std::string ours = DumpParse(docs[i], true, {.Html5Shape = true});
    nodes += static_cast<size_t>(std::count(ours.begin(), ours.end(), '\n'));
    if (ours != theirs[i] && (failures++ == 0 || docs[i].size() < docs[shortest].size())) shortest = i;
  }
  EXPECT_EQ(failures, 0u);
  // The shortest document that differs shows the fault best.
  if (failures != 0) {
    EXPECT_EQ(DumpParse(docs[shortest], true, {.Html5Shape = true}), theirs[shortest]) << docs[shortest];
  }
  EXPECT_GT(nodes, 5000u);  // the grammar reaches deep enough to mean something
}

// Where the rules of our parser deliberately differ from HTML5: the tree each input gets by
// our rules (written from them), and html5lib building a different one.
struct TDifference {
  const char* Html;
  const char* Ours;
};
const TDifference kDifferences[] = {
    // No adoption agency: an end tag closes what it finds open.
    {"<b>1<i>2</b>3</i>", "| <b>\n|   \"1\"\n|   <i>\n|     \"2\"\n| \"3\"\n"},
    // Links nest; HTML5 closes the first.
    {"<a href=x>1<a href=y>2</a>", "| <a>\n|   href=\"x\"\n|   \"1\"\n|   <a>\n|     href=\"y\"\n|     \"2\"\n"},
    // A cell outside a table builds its table; HTML5 drops the tag.
    {"<td>x", "| <table>\n|   <tbody>\n|     <tr>\n|       <td>\n|         \"x\"\n"},
    // A trailing "/" closes any element; HTML5 ignores it on non-void elements.
    {"<div/>x", "| <div>\n| \"x\"\n"},
    // References without ";" stay as written.
    {"<p>&amp &auml x</p>", "| <p>\n|   \"&amp &auml x\"\n"},
    // Attribute values are trimmed.
    {"<p title=\" t \">x</p>", "| <p>\n|   title=\"t\"\n|   \"x\"\n"},
    // A table always closes an open paragraph (HTML5 keeps it open in quirks mode).
    {"<p>a<table><tbody><tr><td>b</td></tr></tbody></table>",
     "| <p>\n|   \"a\"\n| <table>\n|   <tbody>\n|     <tr>\n|       <td>\n|         \"b\"\n"},
    // A stray end tag of a void element is ignored; HTML5 makes a br of "</br>".
    {"a</br>b", "| \"ab\"\n"},
    // "<" before a letter-less name starts a tag up to the next ">".
    {"1 <2 x> 3", "| \"1 \"\n| <2>\n|   x=\"\"\n|   \" 3\"\n"},
};

TEST(HtmlParserHtml5lib, DeliberateDifferences) {
  ZEF_REQUIRE_PYTHON_MODULE("html5lib");
  std::vector<std::string> docs;
  for (const auto& d : kDifferences) docs.push_back(d.Html);
  const std::vector<std::string> theirs = Html5libTrees(docs);
  ASSERT_EQ(theirs.size(), docs.size());
  for (size_t i = 0; i < docs.size(); ++i) {
    EXPECT_EQ(DumpParse(docs[i], true, {.Html5Shape = true}), kDifferences[i].Ours) << docs[i];
    EXPECT_NE(theirs[i], kDifferences[i].Ours) << docs[i];
  }
}

void CollectIds(const THtmlNode& n, std::vector<const THtmlNode*>& out) {
  std::vector<const THtmlNode*> stack{&n};
  while (!stack.empty()) {
    const THtmlNode* c = stack.back();
    stack.pop_back();
    if (c->NodeId != 0) out.push_back(c);
    for (const auto& k : c->Children) stack.push_back(k.get());
  }
}

TEST(HtmlParserHtml5lib, TestSuiteInputsRoundTrip) {
  ZEF_REQUIRE_FILES("/work/shared/data/html5lib-tests/tree-construction");
  const std::vector<std::string> inputs = Html5libTestInputs();
  ASSERT_GT(inputs.size(), 1000u);
  size_t checkedIds = 0;
  for (const std::string& input8 : inputs) {
    const std::u16string input = U(input8);
    auto doc = ParseHtmlDocument(input);
    EXPECT_EQ(doc->ToHtml(), input);
    // Every source node of the lean tree is the same node in the document.
    auto lean = ParseHtmlTree(input);
    std::vector<const THtmlNode*> ids;
    CollectIds(*lean, ids);
    for (const THtmlNode* n : ids) {
      const THtmlNode* d = doc->FindNodeById(n->NodeId);
      ASSERT_NE(d, nullptr) << input8 << " id " << n->NodeId;
      EXPECT_EQ(d->Kind, n->Kind) << input8;
      EXPECT_EQ(d->TagName, n->TagName) << input8;
      ++checkedIds;
    }
    // The export form parses again to the same shape.
    const std::u16string exported = doc->ToHtmlForExport();
    EXPECT_EQ(DumpParse(U8(exported), true, {.MergeText = true}), DumpTree(*doc->Root(), {.MergeText = true}))
        << input8 << "\n=> " << U8(exported);
  }
  EXPECT_GT(checkedIds, 4000u);
}

}  // namespace uHtmlViewerDom_Html5lib_test
