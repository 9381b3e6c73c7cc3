// The static DOM queries against jsdom (Debian node-jsdom) on seeded random pages: the
// selection of simple and CSS selectors, closest, querySelector from every element, and the
// element navigation properties. Every element carries a data-i number to compare by; names
// and values are lower case, so the case-insensitive matches of the simple selectors, which
// jsdom does not share, never come up.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerJavaScriptEngine_Jsdom_test {

using zef::test::html::U;
using zef::test::html::U8;

const char* const kSelectors[] = {
    "p",           "li",           "span",          "[data-k]",        "[data-k=v1]",
    "p[data-k='v2']", "input[type=\"text\"]", "a[href]", "section[name=n1]", "div > p",
    "ul li",       "li + li",      "p ~ span",      ".c1",             "#i2",
    "div.c1 > span", "section p",
};

class TGen {
 public:
  explicit TGen(uint64_t seed) : FRng(seed) {}
  int Pick(int n) { return static_cast<int>(FRng() % static_cast<uint64_t>(n)); }
  std::string Tree(int depth) {
    std::string s;
    const int kids = depth >= 5 ? 0 : Pick(5);
    for (int i = 0; i < kids; ++i) {
      static const char* const kTags[] = {"div", "p", "span", "section", "ul", "li", "a", "input"};
      const std::string tag = kTags[Pick(8)];
      s += "<" + tag + " data-i=" + std::to_string(++FNext);
      if (Pick(3) == 0) s += " data-k=v" + std::to_string(1 + Pick(3));
      if (Pick(4) == 0) s += " class='c" + std::to_string(1 + Pick(2)) + "'";
      if (Pick(6) == 0) s += " id=i" + std::to_string(Pick(4));
      if (tag == "a" && Pick(2)) s += " href=u";
      if (tag == "input") s += Pick(2) ? " type=text" : " type=checkbox";
      if (tag == "section" && Pick(2)) s += " name=n" + std::to_string(1 + Pick(2));
      s += ">";
      if (tag == "input") continue;
      if (Pick(3) == 0) s += "t";
      // p, span, a and li hold no elements, so that no end tag is implied and both parsers
      // build the same tree.
      s += (tag == "p" || tag == "span" || tag == "a" || tag == "li") ? std::string() : Tree(depth + 1);
      s += "</" + tag + ">";
    }
    return s;
  }

 private:
  std::mt19937_64 FRng;
  int FNext = 0;
};

std::string Id(const THtmlNode* n) {
  const std::u16string v = n ? n->Attr(u"data-i") : std::u16string();
  return v.empty() ? "-" : U8(v);
}

std::string Ids(const std::vector<THtmlNode*>& nodes) {
  std::string out;
  for (const THtmlNode* n : nodes)
    if (Id(n) != "-") out += (out.empty() ? "" : ",") + Id(n);
  return out.empty() ? "-" : out;
}

TEST(HtmlScriptJsdom, QueriesAgreeOnRandomPages) {
  ZEF_REQUIRE_TOOLS("node");
  ZEF_REQUIRE_FILES("/usr/share/nodejs/jsdom");
  size_t compared = 0;
  for (uint64_t seed = 1; seed <= 6; ++seed) {
    const std::string html = "<!DOCTYPE html><html><head></head><body>" + TGen(seed).Tree(0) + "</body></html>";
    std::string input = html + "\n";
    for (const char* s : kSelectors) input += std::string(s) + "\n";
    zef::test::TTempDir dir;
    zef::test::WriteText(dir.File("in.txt"), input);
    // Debian's modules folder, for a node that does not look there itself.
    setenv("NODE_PATH", "/usr/share/nodejs", 1);
    const auto r = zef::test::RunProgram({"node", std::string(ZEF_SOURCE_DIR) + "/tests/htmlviewer/script_jsdom_query.js",
                                          dir.File("in.txt"), dir.File("out.txt")});
    ASSERT_EQ(r.ExitCode, 0) << r.Output;
    std::vector<std::string> want;
    std::stringstream lines(zef::test::ReadText(dir.File("out.txt")));
    for (std::string l; std::getline(lines, l);) want.push_back(l);

    const auto root = BuildHtmlNodeTree(U(html), true);
    std::vector<std::string> got;
    for (const char* s : kSelectors) got.push_back(Ids(SelectHtmlNodes(root.get(), U(s))));
    for (THtmlNode* e : SelectHtmlNodes(root.get(), u"[data-i]")) {
      for (const char* s : kSelectors)
        got.push_back(Id(ClosestHtmlElement(e, U(s))) + " " + Id(SelectFirstHtmlNode(e, U(s))));
      std::string nav;
      for (const char16_t* name : {u"parentElement", u"firstElementChild", u"lastElementChild",
                                   u"previousElementSibling", u"nextElementSibling"}) {
        THtmlNode* target = nullptr;
        EXPECT_TRUE(TryGetDomNavigationProperty(e, name, target));
        nav += Id(target) + " ";
      }
      THtmlNode* child = nullptr;
      EXPECT_TRUE(TryGetDomChildAt(e, u"children", 1, child));
      got.push_back(nav + Id(child));
    }
    ASSERT_EQ(got.size(), want.size()) << html;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i], want[i]) << "line " << i << " of " << html;
      ++compared;
    }
  }
  EXPECT_GT(compared, 1000u);
}

}  // namespace uHtmlViewerJavaScriptEngine_Jsdom_test
