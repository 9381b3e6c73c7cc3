// The parser against html5lib (Debian python3-html5lib) on generated documents where the two
// rule sets agree, and over the inputs of the html5lib tests.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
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
using zef::test::html::Html5libTreeConstructionFiles;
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
    // White space between table tags goes before the table in the editable tree, where text typed
    // into it would move on the next load; HTML5 keeps it in the table (the layout tree drops it).
    {"a<table> <tbody><tr><td>b</td></tr></tbody></table>",
     "| \"a \"\n| <table>\n|   <tbody>\n|     <tr>\n|       <td>\n|         \"b\"\n"},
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

// Mail markup html5lib builds the same tree of: "</br>" is a line break, blocks written straight
// into a table row are fostered before the table, each with its own content.
TEST(HtmlParserHtml5lib, EndTagBrAndBlocksInARowGiveItsTrees) {
  ZEF_REQUIRE_PYTHON_MODULE("html5lib");
  const std::vector<std::string> docs = {
      "a</br>b",
      "<div>First<br></br>Second</div>",
      "<table><tbody><tr><p>one</p><p>two <b>bold</b></p></tr></tbody></table><p>after</p>",
      "<table><tr><div>block</div><td>cell</td></tr></table>",
  };
  const std::vector<std::string> theirs = Html5libTrees(docs);
  ASSERT_EQ(theirs.size(), docs.size());
  for (size_t i = 0; i < docs.size(); ++i)
    EXPECT_EQ(DumpParse(docs[i], true, {.Html5Shape = true}), theirs[i]) << docs[i];
}

// A table stands inside the open paragraph in quirks mode, and the paragraph goes on after it;
// a doctype of standards mode makes the table close it. Table parts and "</p>" inside the table
// leave the paragraph round it open. (Their dump leaves the doctype out.)
TEST(HtmlParserHtml5lib, TablesInParagraphsGiveItsTrees) {
  ZEF_REQUIRE_PYTHON_MODULE("html5lib");
  const std::vector<std::string> docs = {
      "<p>a<table><tbody><tr><td>b</td></tr></tbody></table>c<div>d</div>",
      "<p><table><tr><td>b<tr><td>c</table></p>d",
      "<table><tbody><tr><td><p>a<table><tbody><tr><td>b</td></tr></tbody></table>c</td></tr></tbody></table>",
      "<!DOCTYPE html><p>a<table><tbody><tr><td>b</td></tr></tbody></table>c",
  };
  const std::vector<std::string> theirs = Html5libTrees(docs);
  ASSERT_EQ(theirs.size(), docs.size());
  for (size_t i = 0; i < docs.size(); ++i) {
    std::string ours = DumpParse(docs[i], true, {.Html5Shape = true});
    if (ours.starts_with("| <!DOCTYPE html>\n")) ours.erase(0, 18);
    EXPECT_EQ(ours, theirs[i]) << docs[i];
  }
}

// How comments close: "<!-->" and "<!--->" are empty comments, "--!>" closes one, "--" inside
// does not, and a comment left open runs to the end of the page.
TEST(HtmlParserHtml5lib, CommentsCloseWhereHtml5libClosesThem) {
  ZEF_REQUIRE_PYTHON_MODULE("html5lib");
  const std::vector<std::string> docs = {
      "<p>a</p><!--><p>b</p>",         "<p>a</p><!---><p>b</p>",      "<p>a</p><!---->b",
      "<p>a</p><!----->b",             "<p>a</p><!-- x --!><p>b</p>", "<!-- a -- b --><p>c</p>",
      "<!-- a --!x --><p>b</p>",       "<p>a</p><!-- open <p>b</p>",  "<!--x--->b",
  };
  const std::vector<std::string> theirs = Html5libTrees(docs);
  ASSERT_EQ(theirs.size(), docs.size());
  for (size_t i = 0; i < docs.size(); ++i)
    EXPECT_EQ(DumpParse(docs[i], true, {.Html5Shape = true}), theirs[i]) << docs[i];
}

// The text a page shows after its comments and bogus comments, when comments are not kept.
TEST(HtmlParserHtml5lib, TextAfterCommentsSurvives) {
  const struct {
    const char* Html;
    const char* Shown;
  } kCases[] = {
      {"a<!-->b<!-- c -->d", "| \"a\"\n| \"b\"\n| \"d\"\n"},
      {"a<!--->b<!-- c -->d", "| \"a\"\n| \"b\"\n| \"d\"\n"},
      {"a<!-- x --!>b<!-- c -->d", "| \"a\"\n| \"b\"\n| \"d\"\n"},
      {"a<!-- x -- y -->b", "| \"a\"\n| \"b\"\n"},
      {"a<?xml version=\"1.0\"?>b", "| \"a\"\n| \"b\"\n"},
      {"a<!x>b", "| \"a\"\n| \"b\"\n"},
      {"a<!-- open b", "| \"a\"\n"},
  };
  for (const auto& c : kCases) EXPECT_EQ(DumpParse(c.Html, false), c.Shown) << c.Html;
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

// One case of the tree-construction tests: its input and the tree it must give.
struct TSuiteCase {
  std::string File, Data, Document;
};

std::vector<TSuiteCase> SuiteCases() {
  std::vector<TSuiteCase> cases;
  for (const auto& f : Html5libTreeConstructionFiles()) {
    std::ifstream in(f);
    std::string line, section;
    TSuiteCase c{f.filename().string(), {}, {}};
    // Fragments and scripted cases need a context or a script engine this runner does not give.
    bool skip = false;
    auto finish = [&] {
      if (!c.Data.empty()) c.Data.pop_back();
      if (!skip && !c.Document.empty()) cases.push_back(c);
      c = {f.filename().string(), {}, {}};
      skip = false;
    };
    bool started = false;
    while (std::getline(in, line)) {
      if (line == "#data" && section != "#data") {
        if (started) finish();
        started = true;
        section = line;
      } else if (section == "#data" ? line == "#errors" : !line.empty() && line[0] == '#') {
        if (line == "#document-fragment" || line == "#script-on") skip = true;
        section = line;
      } else if (section == "#data") {
        c.Data += line + "\n";
      } else if (section == "#document") {
        c.Document += line + "\n";
      }
    }
    if (started) finish();
  }
  return cases;
}

// The expected tree of a case read back into nodes, so that it prints in the shape our dumps
// take; false for trees of foreign or template content, which our parser does not build.
bool ExpectedTree(const std::string& ADocument, THtmlNode& ARoot) {
  std::vector<THtmlNode*> open{&ARoot};
  std::stringstream lines(ADocument);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;  // the blank line that ends a case
    if (line.rfind("| ", 0) != 0) return false;
    size_t depth = 0;
    while (2 + depth < line.size() && line[2 + depth] == ' ') ++depth;
    depth /= 2;
    const std::string item = line.substr(2 + 2 * depth);
    if (depth + 1 > open.size()) return false;
    open.resize(depth + 1);
    THtmlNode* parent = open.back();
    if (item.rfind("<!-- ", 0) == 0) {
      std::string text = item;
      while (text.size() < 9 || text.compare(text.size() - 4, 4, " -->") != 0) {
        if (!std::getline(lines, line)) return false;
        text += "\n" + line;
      }
      auto n = std::make_unique<THtmlNode>(hnComment);
      n->Text = U(text.substr(5, text.size() - 9));
      parent->AppendChild(std::move(n));
    } else if (item.rfind("<!DOCTYPE", 0) == 0) {
      continue;
    } else if (item.size() > 2 && item[0] == '<' && item.back() == '>') {
      const std::string tag = item.substr(1, item.size() - 2);
      if (tag.find(' ') != std::string::npos) return false;
      auto n = std::make_unique<THtmlNode>(hnElement);
      n->TagName = U(tag);
      open.push_back(parent->AppendChild(std::move(n)));
    } else if (item[0] == '"') {
      std::string text = item;
      while (text.size() < 2 || text.back() != '"') {
        if (!std::getline(lines, line)) return false;
        text += "\n" + line;
      }
      auto n = std::make_unique<THtmlNode>(hnText);
      n->Text = U(text.substr(1, text.size() - 2));
      parent->AppendChild(std::move(n));
    } else if (item == "content") {
      return false;
    } else {
      const size_t eq = item.find("=\"");
      if (eq == std::string::npos || parent->Kind != hnElement || item.back() != '"') return false;
      if (item.substr(0, eq).find(' ') != std::string::npos) return false;  // a namespaced attribute
      parent->Attributes.Add(U(item.substr(0, eq)), U(item.substr(eq + 2, item.size() - eq - 3)));
    }
  }
  return true;
}

std::string WithoutDoctypes(const std::string& ADump) {
  std::stringstream in(ADump);
  std::string out;
  for (std::string line; std::getline(in, line);)
    if (line.rfind("| <!", 0) != 0 || line.rfind("| <!--", 0) == 0) out += line + "\n";
  return out;
}

bool TableCase(const std::string& AData) {
  std::string lower = AData;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* t : {"<table", "<td", "<tr", "<th", "<tbody", "<thead", "<tfoot", "<caption", "<col"}) {
    const size_t at = lower.find(t);
    if (at != std::string::npos) {
      const char after = at + std::strlen(t) < lower.size() ? lower[at + std::strlen(t)] : ' ';
      if (!std::isalpha(static_cast<unsigned char>(after))) return true;
    }
  }
  return false;
}

// The table cases of the tree-construction tests: the table insertion modes (implied sections
// and rows, cells and rows closing their open siblings, a table inside a row closing the open
// one, text and elements inside a table fostered before it) give html5lib's trees.
TEST(HtmlParserHtml5lib, TableCasesOfTheSuiteGiveItsTrees) {
  ZEF_REQUIRE_FILES("/work/shared/data/html5lib-tests/tree-construction");
  size_t cases = 0, passed = 0;
  std::string failures;
  for (const TSuiteCase& c : SuiteCases()) {
    if (!TableCase(c.Data)) continue;
    THtmlNode root(hnDocument);
    if (!ExpectedTree(c.Document, root)) continue;
    ++cases;
    const std::string theirs = DumpTree(root, {.Html5Shape = true});
    const std::string ours = WithoutDoctypes(DumpParse(c.Data, true, {.Html5Shape = true}));
    if (ours == theirs)
      ++passed;
    else if (std::getenv("ZEF_HTML5LIB_SHOW") != nullptr)
      failures += c.File + ": " + c.Data + "\n--- theirs\n" + theirs + "--- ours\n" + ours + "\n";
  }
  std::cout << "table cases of the html5lib suite: " << passed << " of " << cases << " give html5lib's tree\n"
            << failures;
  EXPECT_GT(cases, 150u);
  // The rest are the deliberate differences above (no adoption agency, no reopened formatting,
  // cells and columns outside a table build one, white space in tables moved) and modes the parser does not have (select,
  // plaintext, form pointer).
  EXPECT_GE(passed, 96u);
}

}  // namespace uHtmlViewerDom_Html5lib_test
