// The evaluator against node (Debian nodejs): the expression corpus agrees except for the
// committed list of intended differences, each with its reason, and seeded random expressions
// inside the shared subset (integers, strings, same-type comparisons, Booleans for "&&" and
// "||", both sides always defined) agree exactly. Values are compared in source-text form.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlScriptNodeSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerJavaScriptEngine_Node_test {

using zef::test::html::U;
using zef::test::html::U8;

const std::string& kHere = zef::test::html::kScriptNodeFolder;
constexpr auto Lines = zef::test::html::ScriptLines;

// Evaluates one expression and returns its value as source text. A refused expression gives
// "FAIL", which is compared like any other answer, so a refusal can also be a listed difference.
std::string Ours(const std::string& AExpression) {
  TSimpleEventValue v;
  if (!EvaluateScriptExpression(U(AExpression), u"", {}, nullptr, v)) return "FAIL";
  return U8(ScriptValueToSourceText(v));
}

// Node's answers, one per expression.
std::vector<std::string> Node(const std::vector<std::string>& AExpressions) {
  zef::test::TTempDir dir;
  std::string all;
  // One expression per line, so an expression must not contain a line break, or every later answer
  // would move out of step.
  for (const std::string& e : AExpressions) all += e + "\n";
  zef::test::WriteText(dir.File("in.txt"), all);
  const auto r = zef::test::RunProgram({"node", kHere + "script_node_eval.js", dir.File("in.txt"), dir.File("out.txt")});
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  return Lines(zef::test::ReadText(dir.File("out.txt")));
}

TEST(HtmlScriptNode, CorpusAgreesExceptTheListedDifferences) {
  ZEF_REQUIRE_TOOLS("node");
  const std::vector<std::string> corpus = Lines(zef::test::ReadText(kHere + "script_corpus/expressions.txt"));
  std::map<std::string, std::string> intended = zef::test::html::ReadScriptNodeDifferences("script_node_differences.txt");
  const std::vector<std::string> node = Node(corpus);
  // Answers are matched by position, so an unequal count has to end the test before node is
  // indexed.
  ASSERT_EQ(node.size(), corpus.size());
  size_t agreed = 0;
  for (size_t i = 0; i < corpus.size(); ++i) {
    const std::string ours = Ours(corpus[i]);
    const auto listed = intended.find(corpus[i]);
    if (listed == intended.end()) {
      EXPECT_EQ(ours, node[i]) << corpus[i];
      // Counts agreements among the unlisted expressions only, adding 1 for true and 0 for false.
      agreed += ours == node[i];
    } else {
      // A listed difference that went away is a change of behaviour too.
      EXPECT_NE(ours, node[i]) << corpus[i] << " is listed: " << listed->second;
      // The expression itself is the key, so a listed one may appear only once in the corpus; a
      // repeat would be expected to agree.
      intended.erase(listed);
    }
  }
  for (const auto& [expression, reason] : intended) ADD_FAILURE() << "listed but not in the corpus: " << expression;
  // More than half of the corpus must agree without being listed, so a long list of differences
  // cannot empty the test of meaning. An empty corpus fails too, as 0 is not above 0.
  EXPECT_GT(agreed, corpus.size() / 2);
}

class TGen {
 public:
  explicit TGen(uint64_t ASeed) : FRng(ASeed) {}
  // Gives 0 to n - 1 for n above zero.
  int Pick(int n) { return static_cast<int>(FRng() % static_cast<uint64_t>(n)); }

  // Whole numbers only. AWhole also keeps "/" out of the left side of "%".
  std::string Int(int d, bool AWhole = false) {
    switch (d <= 0 ? 0 : Pick(8)) {
      case 0:
      case 1: return std::to_string(Pick(100));
      case 2: {
        static const char* const kOps[] = {" + ", " - ", " * "};
        return "(" + Int(d - 1, AWhole) + kOps[Pick(3)] + Int(d - 1, AWhole) + ")";
      }
      case 3:
        // The right side is 1 to 9, so there is never a remainder by zero. The left side is built
        // with AWhole set, which its nested numbers pass on.
        if (AWhole || Pick(2)) return "(" + Int(d - 1, true) + " % " + std::to_string(1 + Pick(9)) + ")";
        {
          // Divisions that come out whole: a fraction turned into text has 15 digits here.
          const std::string k = std::to_string(1 + Pick(9));
          // The same factor is multiplied in and divided out, as in ((12 * 7) / 7), which is 12
          // again.
          return "((" + Int(d - 1) + " * " + k + ") / " + k + ")";
        }
      case 4: return "(" + Bool(d - 1) + " ? " + Int(d - 1, AWhole) + " : " + Int(d - 1, AWhole) + ")";
      // Str returns a literal or a bracketed expression, so ".length" applies to the whole of it:
      // ('a' + 'b').length is 2.
      case 5: return Str(d - 1) + ".length";
      case 6: return "(- " + Int(d - 1, AWhole) + ")";
      default: return "[" + Int(d - 1, AWhole) + ", " + Int(d - 1, AWhole) + "][" + std::to_string(Pick(2)) + "]";
    }
  }

  std::string Str(int d) {
    // The words '10' and '9' tell text order from number order: as strings '10' is below '9'. The
    // last word is a single backslash once JavaScript has read its escape, so its length is 1.
    static const char* const kWords[] = {"'a'", "'b'", "'10'", "'9'", "''", "\"x y\"", "'\\\\'"};
    switch (d <= 0 ? 0 : Pick(5)) {
      case 0:
      case 1: return kWords[Pick(7)];
      case 2: return "(" + Str(d - 1) + " + " + (Pick(2) ? Str(d - 1) : Int(d - 1)) + ")";
      // One side is always a string, so "+" joins instead of adding: ('a' + 5) is 'a5', and (3 +
      // '9') in the last form is '39'.
      case 3: return "(" + Bool(d - 1) + " ? " + Str(d - 1) + " : " + Str(d - 1) + ")";
      default: return "(" + Int(d - 1) + " + " + Str(d - 1) + ")";
    }
  }

  std::string Bool(int d) {
    static const char* const kRel[] = {" < ", " <= ", " > ", " >= ", " == ", " != ", " === ", " !== "};
    // At depth 0 a comparison may still be chosen, but its operands get a negative depth and come
    // out as plain literals, so the recursion ends.
    switch (d <= 0 ? Pick(2) : Pick(6)) {
      case 0: return Pick(2) ? "true" : "false";
      case 1: return "(" + Int(d - 1) + kRel[Pick(8)] + Int(d - 1) + ")";
      case 2: return "(" + Str(d - 1) + kRel[Pick(8)] + Str(d - 1) + ")";
      case 3: return "(" + Bool(d - 1) + (Pick(2) ? " && " : " || ") + Bool(d - 1) + ")";
      // No brackets are needed here: each form is a literal, is bracketed, starts with "!" itself,
      // or is a Set call, and "!" applies to the result of that whole call.
      case 4: return "!" + Bool(d - 1);
      default: return "new Set([" + Int(d - 1) + ", " + Int(d - 1) + "]).has(" + Int(d - 1) + ")";
    }
  }

 private:
  std::mt19937_64 FRng;
};

TEST(HtmlScriptNode, GeneratedExpressionsAgree) {
  ZEF_REQUIRE_TOOLS("node");
  TGen gen(161);
  std::vector<std::string> expressions;
  for (int i = 0; i < 3000; ++i) {
    // The kinds take turns, which gives 1000 expressions each of numbers, strings and Booleans.
    const int kind = i % 3;
    expressions.push_back(kind == 0 ? gen.Int(4) : kind == 1 ? gen.Str(4) : gen.Bool(4));
  }
  const std::vector<std::string> node = Node(expressions);
  ASSERT_EQ(node.size(), expressions.size());
  size_t failed = 0;
  for (size_t i = 0; i < expressions.size(); ++i) {
    const std::string ours = Ours(expressions[i]);
    // A refusal is an error of its own here, as the generated expressions are all meant to be
    // evaluated. It is reported even after the limit of 20 printed differences is reached.
    EXPECT_NE(ours, "FAIL") << expressions[i];
    if (ours != node[i] && ++failed <= 20) ADD_FAILURE() << expressions[i] << ": " << ours << " != " << node[i];
  }
  EXPECT_EQ(failed, 0u);
}

}  // namespace uHtmlViewerJavaScriptEngine_Node_test
