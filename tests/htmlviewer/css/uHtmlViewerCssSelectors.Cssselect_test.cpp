// Our selector matching against cssselect (Debian python3-cssselect with python3-lxml) on
// random trees and random selectors of the dialect's lower-case subset. Single compounds and
// two compounds joined by one combinator agree exactly; longer selectors may only lose matches,
// because we never backtrack. Elements inside body only.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "htmlviewer/css/uHtmlViewerCssSelectors.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerCssSelectors_Cssselect_test {

using zef::test::html::U;

// Left out because the two mean different things by them: ":empty" (we ignore blank text),
// ":link" (we take any element with an href), ":root" (we take the element below the document)
// and empty attribute values (we cannot tell them from absent ones). ":is(" too: cssselect 1.2
// joins its alternatives into the XPath without parentheses, so "[x]:is(a,b)" matches elements
// without x, and counts no specificity for it; our own tables cover it. The generator makes none.
const char* const kLeftOut[] = {":empty", ":link", ":root", "=''", "=\"\"", "=]", ":is("};

class TGen {
 public:
  explicit TGen(uint64_t seed) : FRng(seed) {}
  int Pick(int n) { return static_cast<int>(FRng() % static_cast<uint64_t>(n)); }

  std::string Tree(int depth) {
    std::string s;
    const int kids = depth >= 4 ? 0 : Pick(4);
    for (int i = 0; i < kids; ++i) {
      static const char* const kTags[] = {"div", "span", "em", "b", "section"};
      const std::string tag = kTags[Pick(5)];
      s += "<" + tag;
      if (Pick(3) == 0) s += " id=i" + std::to_string(Pick(5));
      if (Pick(2) == 0) {
        static const char* const kClasses[] = {"c1", "c2", "c1 c2", "c3 c1"};
        s += " class='" + std::string(kClasses[Pick(4)]) + "'";
      }
      if (Pick(2) == 0) s += " data-k='" + std::string(kValues[Pick(5)]) + "'";
      s += ">";
      if (Pick(3) == 0) s += "t";
      s += Tree(depth + 1) + "</" + tag + ">";
    }
    return s;
  }

  std::string Simple() {
    static const char* const kOps[] = {"=", "~=", "|=", "^=", "$=", "*="};
    static const char* const kTests[] = {"v1", "v2", "v1-x", "x"};
    switch (Pick(5)) {
      case 0: return std::string(kTypes[Pick(5)]);
      case 1: return ".c" + std::to_string(1 + Pick(3));
      case 2: return "#i" + std::to_string(Pick(5));
      case 3: return Pick(3) == 0 ? "[data-k]" : "[data-k" + std::string(kOps[Pick(6)]) + kTests[Pick(4)] + "]";
      default: {
        static const char* const kPseudo[] = {"first-child", "last-child", "only-child",
                                              "first-of-type", "last-of-type", "only-of-type"};
        static const char* const kNth[] = {"nth-child", "nth-last-child", "nth-of-type", "nth-last-of-type"};
        static const char* const kArgs[] = {"odd", "even", "1", "2", "3"};
        if (Pick(2) == 0) return ":" + std::string(kPseudo[Pick(6)]);
        return ":" + std::string(kNth[Pick(4)]) + "(" + kArgs[Pick(5)] + ")";
      }
    }
  }

  std::string Compound() {
    std::string s = Pick(2) == 0 ? std::string(kTypes[Pick(6)]) : "";
    const int n = (s.empty() ? 1 : 0) + Pick(3);
    bool hasId = false;
    for (int i = 0; i < n; ++i) {
      std::string simple = Simple();
      // A second id replaces the first with us; cssselect requires both.
      while (hasId && simple[0] == '#') simple = Simple();
      hasId = hasId || simple[0] == '#';
      const bool isType = !simple.empty() && simple[0] >= 'a' && simple[0] <= 'z';
      if (Pick(5) == 0 || isType) simple = ":not(" + simple + ")";  // a bare type name can only lead
      s += simple;
    }
    return s;
  }

  std::string Selector(int& compounds) {
    static const char* const kCombinators[] = {" ", " > ", " + ", " ~ "};
    compounds = 1 + Pick(3);
    std::string s = Compound();
    for (int i = 1; i < compounds; ++i) s += kCombinators[Pick(4)] + Compound();
    return s;
  }

 private:
  static constexpr const char* kTypes[] = {"div", "span", "em", "b", "section", "*"};
  static constexpr const char* kValues[] = {"v1", "v2", "v1-x", "v1 v2", "xv1"};
  std::mt19937_64 FRng;
};

void CollectElements(const THtmlNode* n, std::vector<const THtmlNode*>& out) {
  for (const auto& c : n->Children) {
    if (c->Kind != hnElement) continue;
    out.push_back(c.get());
    CollectElements(c.get(), out);
  }
}

const THtmlNode* FindBody(const THtmlNode* n) {
  if (n->Kind == hnElement && n->TagName == u"body") return n;
  for (const auto& c : n->Children)
    if (const THtmlNode* f = FindBody(c.get())) return f;
  return nullptr;
}

// Our document node has no parent, so it fails every position test and passes their negations;
// cssselect's stand-in element is a root, which passes them. Selectors with a compound that
// matches our document node but not the html element below it are left out: there the two
// walks may end at different ancestors.
bool TellsDocumentFromRoot(const std::string& selector, const THtmlNode* document, const THtmlNode* html) {
  std::stringstream parts(selector);
  for (std::string part; parts >> part;) {
    if (part == ">" || part == "+" || part == "~") continue;
    if (MatchesCompoundSelector(U(part), document) && !MatchesCompoundSelector(U(part), html)) return true;
  }
  return false;
}

TEST(HtmlCssSelectorsCssselect, RandomTreesAndSelectorsAgree) {
  ZEF_REQUIRE_PYTHON_MODULE("cssselect");
  ZEF_REQUIRE_PYTHON_MODULE("html5lib");
  struct TCase {
    std::string Html;
    std::vector<std::string> Selectors;
    std::vector<int> Compounds;
  };
  std::vector<TCase> cases;
  std::string joined;
  for (uint64_t seed = 1; seed <= 60; ++seed) {
    TGen g(seed);
    TCase c;
    c.Html = g.Tree(0) + g.Tree(1);
    for (int i = 0; i < 40; ++i) {
      int n = 0;
      const std::string sel = g.Selector(n);
      bool left = false;
      for (const char* bad : kLeftOut) left = left || sel.find(bad) != std::string::npos;
      ASSERT_FALSE(left) << sel;
      c.Selectors.push_back(sel);
      c.Compounds.push_back(n);
    }
    joined += (seed > 1 ? "\x01" : "") + c.Html;
    for (const std::string& s : c.Selectors) joined += "\n" + s;
    cases.push_back(std::move(c));
  }
  zef::test::TTempDir dir;
  zef::test::WriteText(dir.File("in.txt"), joined);
  const auto r = zef::test::RunProgram({"/usr/bin/python3",
                                        std::string(ZEF_SOURCE_DIR) + "/tests/htmlviewer/cssselect_match.py",
                                        dir.File("in.txt"), dir.File("out.txt")});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  std::vector<std::string> blocks;
  std::stringstream all(zef::test::ReadText(dir.File("out.txt")));
  for (std::string b; std::getline(all, b, '\x01');) blocks.push_back(b);
  ASSERT_EQ(blocks.size(), cases.size());

  size_t compared = 0, exact = 0;
  for (size_t t = 0; t < cases.size(); ++t) {
    const TCase& c = cases[t];
    std::stringstream lines(blocks[t]);
    std::string tags;
    std::getline(lines, tags);
    // With the head kept, as cssselect sees it: body is the second child of html.
    const auto root = BuildHtmlNodeTree(U("<!DOCTYPE html><html><head></head><body>" + c.Html + "</body></html>"), true);
    const THtmlNode* body = FindBody(root.get());
    ASSERT_NE(body, nullptr);
    std::vector<const THtmlNode*> elements;
    CollectElements(body, elements);
    std::string ours;
    for (const THtmlNode* e : elements) ours += (ours.empty() ? "" : " ") + zef::test::html::U8(e->TagName);
    ASSERT_EQ(ours, tags) << c.Html;
    for (size_t s = 0; s < c.Selectors.size(); ++s) {
      std::string line;
      std::getline(lines, line);
      if (line == "ERR") continue;
      std::stringstream fields(line);
      int32_t spec = 0;
      fields >> spec;
      std::vector<bool> theirs(elements.size(), false);
      for (size_t i; fields >> i;) theirs[i] = true;
      const std::u16string sel = U(c.Selectors[s]);
      EXPECT_EQ(CssSelectorSpecificity(sel), spec) << c.Selectors[s];
      if (TellsDocumentFromRoot(c.Selectors[s], root.get(), body->Parent)) continue;
      ++compared;
      for (size_t i = 0; i < elements.size(); ++i) {
        const bool mine = MatchesCssSelector(sel, elements[i]);
        if (c.Compounds[s] <= 2) {
          EXPECT_EQ(mine, theirs[i]) << c.Selectors[s] << " on element " << i << " of " << c.Html;
        } else {
          EXPECT_TRUE(!mine || theirs[i]) << c.Selectors[s] << " on element " << i << " of " << c.Html;
        }
        exact += mine && theirs[i];
      }
    }
  }
  // Most selectors reach the comparison, and enough of them match something.
  EXPECT_GT(compared, cases.size() * 30);
  EXPECT_GT(exact, compared);
}

}  // namespace uHtmlViewerCssSelectors_Cssselect_test
