// Lowering of helper bodies into one expression: the text routines, the static pipeline,
// declarators, statements and the array built-ins, as tables of bodies and their expected
// expressions (nullptr: refused), plus hostile inputs that must be refused promptly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.h"
#include "tests/htmlviewer/HtmlScriptLoweringCases.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerJavaScriptEngine_Lowering_test {

using zef::test::html::U;
using zef::test::html::U8;

using namespace zef::test::html;

void ExpectBodies(const std::vector<TLoweringBodyCase>& ACases) {
  for (const TLoweringBodyCase& c : ACases) {
    std::u16string expression;
    const bool lowered = TryLowerBodyToExpression(U(c.Body), u"e", expression);
    if (!c.Expected) {
      EXPECT_FALSE(lowered) << c.Body << " gave " << U8(expression);
    } else {
      EXPECT_TRUE(lowered) << c.Body;
      if (lowered) {
        EXPECT_EQ(U8(expression), c.Expected) << c.Body;
      }
    }
  }
}

TEST(HtmlScriptLowering, TextRoutines) {
  const struct {
    const char* Source;
    const char* Name;
    const char* Replacement;
    const char* Expected;
  } replaces[] = {
      // A member name behind one dot stays; a name behind a spread is replaced.
      {"a.b + b", "b", "(1)", "a.b + (1)"},
      {"e.target.value.length < length", "length", "(3)", "e.target.value.length < (3)"},
      {"f(...b)", "b", "(1)", "f(...(1))"},
      {"'b' + \"b\" + `b` + ab + b", "b", "(1)", "'b' + \"b\" + `b` + ab + (1)"},
      {"'it\\'s b' + b", "b", "(1)", "'it\\'s b' + (1)"},
      {"b // b", "b", "(1)", "(1) // (1)"},
      {"b + b", "b", "b", "b + b"},
  };
  for (const auto& c : replaces)
    EXPECT_EQ(U8(ReplaceScriptIdentifier(U(c.Source), U(c.Name), U(c.Replacement))), c.Expected) << c.Source;
  // One pass: text inserted for a is not rewritten for b.
  std::u16string out;
  ASSERT_TRUE(ReplaceScriptIdentifiers(u"a + b", {{u"a", u"(b)"}, {u"b", u"(1)"}}, 100, out));
  EXPECT_EQ(U8(out), "(b) + (1)");
  EXPECT_FALSE(ReplaceScriptIdentifiers(u"a + a", {{u"a", u"(123456)"}}, 10, out));
  EXPECT_TRUE(out.empty());

  const struct {
    const char* Text;
    const char* Expected;
  } returns[] = {{"return x;", "x"}, {"  return x ;  ", "x"}, {"return x", "x"},
                 {"RETURN x;", "x"}, {"return(x);", nullptr}, {"return  ", nullptr}};
  for (const auto& c : returns) {
    std::u16string e;
    EXPECT_EQ(TryExtractReturnExpression(U(c.Text), e), c.Expected != nullptr) << c.Text;
    if (c.Expected) {
      EXPECT_EQ(U8(e), c.Expected) << c.Text;
    }
  }

  const struct {
    const char* Text;
    std::vector<std::string> Items;  // empty: the split fails
  } splits[] = {
      {"", {""}},
      {"a,", {"a", ""}},
      {"f(a, b), [c, d], {e: 1, f: 2}", {"f(a, b)", "[c, d]", "{e: 1, f: 2}"}},
      {"'x,y', z", {"'x,y'", "z"}},
      {"a)", {}},
      {"(a", {}},
      {"'a, b", {}},
  };
  for (const auto& c : splits) {
    std::vector<std::u16string> items;
    const bool ok = SplitTopLevelScriptList(U(c.Text), items);
    EXPECT_EQ(ok, !c.Items.empty()) << c.Text;
    std::vector<std::string> got;
    for (const auto& item : items) got.push_back(U8(item));
    if (ok) {
      EXPECT_EQ(got, c.Items) << c.Text;
    }
  }
}

TEST(HtmlScriptLowering, Pipeline) {
  EXPECT_EQ(U8(ApplyStaticPipeline(u"n * n", nullptr, nullptr)), "n * n");
  const TLoweringValues values{{u"n", u"2"}};
  const TLoweringArrays arrays{{u"xs", {u"1", u"2", u"3"}}};
  EXPECT_EQ(U8(ApplyStaticPipeline(u"n * n", &values, nullptr)), "(2) * (2)");
  EXPECT_EQ(U8(ApplyStaticPipeline(u"xs.length + n", &values, &arrays)), "3 + (2)");
  EXPECT_EQ(ApplyStaticPipeline(u"f(xs)", &values, &arrays), kLoweringUnsupported);
  // Aliases that keep rewriting each other end in the sentinel instead of looping.
  const TLoweringArrays loop{{u"p", {kLoweringPipelineAlias, u"q.x"}}, {u"q", {kLoweringPipelineAlias, u"p.x"}}};
  EXPECT_EQ(ApplyStaticPipeline(u"p", nullptr, &loop), kLoweringUnsupported);
}

TEST(HtmlScriptLowering, Statements) { ExpectBodies(LoweringStatementCases()); }

TEST(HtmlScriptLowering, Declarators) { ExpectBodies(LoweringDeclaratorCases()); }

TEST(HtmlScriptLowering, ArrayBuiltins) { ExpectBodies(LoweringArrayBuiltinCases()); }

TEST(HtmlScriptLowering, RestObjectForms) { ExpectBodies(LoweringRestObjectCases()); }

TEST(HtmlScriptLowering, ParameterLists) {
  std::vector<std::u16string> names, defaults;
  int32_t rest = 0;
  ASSERT_TRUE(ParseScriptParameterList(u"a, b = 2, ...rest", names, defaults, rest));
  EXPECT_EQ(names, (std::vector<std::u16string>{u"a", u"b", u"rest"}));
  EXPECT_EQ(defaults, (std::vector<std::u16string>{u"", u"2", u""}));
  EXPECT_EQ(rest, 2);
  ASSERT_TRUE(ParseScriptParameterList(u"  ", names, defaults, rest));
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(rest, -1);
  for (const char* bad : {"...a, b", "a, ...b = 1", "a, ...b, c", "a, a", "a,", "a = ", "[a]"})
    EXPECT_FALSE(ParseScriptParameterList(U(bad), names, defaults, rest)) << bad;
}

TEST(HtmlScriptLowering, HostileInput) {
  std::u16string e;
  // Each local doubles the text: refused once it would pass the bound, never truncated.
  std::string body = "const a0 = 'xxxxxxxxxxxxxxxx';";
  for (int i = 1; i <= 16; ++i)
    body += " const a" + std::to_string(i) + " = a" + std::to_string(i - 1) + " + a" + std::to_string(i - 1) + ";";
  EXPECT_FALSE(TryLowerBodyToExpression(U(body + " return a16;"), u"e", e));
  EXPECT_TRUE(TryLowerBodyToExpression(U("const a0 = 1; const a1 = a0 + a0; return a1;"), u"e", e));

  const std::u16string nested = u"return " + std::u16string(100000, u'(') + u"1" + std::u16string(100000, u')') + u";";
  EXPECT_TRUE(TryLowerBodyToExpression(nested, u"e", e));
  const std::u16string unbalanced = u"const x = " + std::u16string(100000, u'[') + u"; return x;";
  EXPECT_FALSE(TryLowerBodyToExpression(unbalanced, u"e", e));

  EXPECT_FALSE(TryLowerBodyToExpression(u"const s = 'a" + std::u16string(1 << 20, u'x') + u"; return s;", u"e", e));
  EXPECT_FALSE(TryLowerBodyToExpression(u"const s = 1; /*" + std::u16string(1 << 20, u'x'), u"e", e));

  std::string literal = "const xs = [";
  for (int i = 0; i < 300; ++i) literal += (i ? ", " : "") + std::to_string(i);
  EXPECT_FALSE(TryLowerBodyToExpression(U(literal + "]; return xs.length;"), u"e", e));
  std::string fits = "const xs = [";
  for (int i = 0; i < 256; ++i) fits += (i ? ", " : "") + std::to_string(i);
  ASSERT_TRUE(TryLowerBodyToExpression(U(fits + "]; return xs.length;"), u"e", e));
  EXPECT_EQ(U8(e), "256");

  // A lone surrogate passes the patterns and comes out as it went in.
  const std::u16string lone = std::u16string(u"const s = '") + char16_t(0xD800) + u"'; return s + s;";
  ASSERT_TRUE(TryLowerBodyToExpression(lone, u"e", e));
  EXPECT_EQ(e, std::u16string(u"('") + char16_t(0xD800) + u"') + ('" + char16_t(0xD800) + u"')");

  // Every statement runs the pipeline over all known locals, so a body has a bounded count.
  std::string many;
  for (int i = 0; i < 300; ++i) many += "const x" + std::to_string(i) + " = [" + std::to_string(i) + "]; ";
  EXPECT_FALSE(TryLowerBodyToExpression(U(many + "return x0[0];"), u"e", e));

  // A reduce whose callback names its own accumulator in the initial value: the initial
  // text is inserted once and never rewritten again.
  ASSERT_TRUE(TryLowerBodyToExpression(u"const xs = [1, 2]; return xs.reduce((a, x) => a + x, a);", u"e", e));
  EXPECT_EQ(U8(e), "(((((a)) + ((1)))) + ((2)))");
}

}  // namespace uHtmlViewerJavaScriptEngine_Lowering_test
