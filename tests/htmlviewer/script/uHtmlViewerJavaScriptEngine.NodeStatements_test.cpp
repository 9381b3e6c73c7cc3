// Listener bodies against node (Debian nodejs): each body ends its output with "__out(v);" lines,
// which the executor leaves in the residual text with v's literal and node prints in the same
// source-text form; the thrown value, the return and early errors are compared too. The corpus
// agrees except for the committed list of intended differences; seeded bodies inside the shared
// subset (whole numbers, strings, plain-name loop targets, Booleans only in conditions) agree
// exactly.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlScriptListenerRun.h"
#include "tests/htmlviewer/HtmlScriptNodeSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerJavaScriptEngine_NodeStatements_test {

using zef::test::html::RunScriptListenerBody;
using zef::test::html::ScriptListenerOutcome;
using zef::test::html::U;
using zef::test::html::U8;

const std::string& kHere = zef::test::html::kScriptNodeFolder;
constexpr auto Lines = zef::test::html::ScriptLines;

// Runs one body through the executor and puts the residual text and the outcome on one line with a
// tab between them, the form that is compared with node's line. An empty outcome stands for a body
// that ran to its end and is written as "normal".
std::string Ours(const std::string& ABody) {
  const auto run = RunScriptListenerBody(U(ABody));
  std::string outcome = U8(ScriptListenerOutcome(run));
  if (outcome.empty()) outcome = "normal";
  return U8(run.Residual) + "\t" + outcome;
}

constexpr auto JsonString = zef::test::html::ScriptJsonString;

// Returns node's lines in the order of the bodies. Results are matched by position alone, so
// callers check that the counts are equal before they index. The bodies travel as JSON strings
// because they can span several lines.
std::vector<std::string> Node(const std::vector<std::string>& ABodies) {
  zef::test::TTempDir dir;
  std::string json = "[";
  for (size_t i = 0; i < ABodies.size(); ++i) json += (i ? ",\n" : "") + JsonString(ABodies[i]);
  zef::test::WriteText(dir.File("in.json"), json + "]");
  const auto r = zef::test::RunProgram({"node", kHere + "script_node_run.js", dir.File("in.json"), dir.File("out.txt")});
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  return Lines(zef::test::ReadText(dir.File("out.txt")));
}

TEST(HtmlScriptNodeStatements, CorpusAgreesExceptTheListedDifferences) {
  ZEF_REQUIRE_TOOLS("node");
  std::vector<std::string> names, bodies;
  for (const std::string& line : Lines(zef::test::ReadText(kHere + "script_corpus/bodies.txt"))) {
    // A line that starts with "%% " names a new body, and the lines up to the next such line are
    // its text. Anything before the first name is ignored, since there is no body to add it to.
    if (line.starts_with("%% ")) {
      names.push_back(line.substr(3));
      bodies.emplace_back();
    } else if (!bodies.empty()) {
      // The line break goes between lines only, so the lines "a" and "b" give "a\nb" with none at
      // the end.
      bodies.back() += (bodies.back().empty() ? "" : "\n") + line;
    }
  }
  std::map<std::string, std::string> intended = zef::test::html::ReadScriptNodeDifferences("script_node_body_differences.txt");
  const std::vector<std::string> node = Node(bodies);
  ASSERT_EQ(node.size(), bodies.size());
  for (size_t i = 0; i < bodies.size(); ++i) {
    const std::string ours = Ours(bodies[i]);
    const auto listed = intended.find(names[i]);
    if (listed == intended.end()) {
      EXPECT_EQ(ours, node[i]) << names[i] << ": " << bodies[i];
    } else {
      // A listed difference that went away is a change of behaviour too.
      EXPECT_NE(ours, node[i]) << names[i] << " is listed: " << listed->second;
      // Used entries are removed so that whatever remains names no body. Corpus names must
      // therefore be unique: a second body with a listed name would be expected to agree.
      intended.erase(listed);
    }
  }
  for (const auto& [name, reason] : intended) ADD_FAILURE() << "listed but not in the corpus: " << name;
}

// Bodies inside the shared subset: three whole-number variables, one string, and statements that
// keep every loop short, so that the budget is never reached.
class TBodyGen {
 public:
  explicit TBodyGen(uint64_t ASeed) : FRng(ASeed) {}

  std::string Body() {
    // Numbering restarts with each body. Within a body no name is given out twice, so nested and
    // neighbouring declarations cannot clash.
    FNames = 0;
    std::string s = "let a = " + std::to_string(Pick(5)) + "; let b = " + std::to_string(Pick(5)) +
                    "; let c = 0; let s = '';\n";
    const int n = 2 + Pick(4);
    for (int i = 0; i < n; ++i) s += Statement(3) + "\n";
    // The final values are printed last. A return or an uncaught throw skips these lines, and then
    // the earlier output and the outcome are what is compared.
    return s + "__out(a); __out(b); __out(c); __out(s);";
  }

 private:
  // Gives 0 to n - 1, and n must be above zero. The output of this engine is fixed by the C++
  // standard, so the numbers drawn do not depend on the library.
  int Pick(int n) { return static_cast<int>(FRng() % static_cast<uint64_t>(n)); }
  // Only a, b and c are offered as targets, never a loop counter or a const. The loops depend on
  // this, as a nested statement cannot reset their counters.
  std::string Var() { return std::string(1, "abc"[Pick(3)]); }
  std::string Fresh() { return "n" + std::to_string(FNames++); }

  std::string Int(int d) {
    switch (d <= 0 ? Pick(2) : Pick(5)) {
      case 0: return std::to_string(Pick(10));
      case 1: return Var();
      case 2: return "(" + Int(d - 1) + (Pick(2) ? " + " : " - ") + Int(d - 1) + ")";
      case 3: return "(" + Cond(d - 1) + " ? " + Int(d - 1) + " : " + Int(d - 1) + ")";
      // The index is 0 or 1 in a literal of two elements, so the result is always defined.
      default: return "[" + Int(d - 1) + ", " + Int(d - 1) + "][" + std::to_string(Pick(2)) + "]";
    }
  }

  std::string Cond(int d) {
    static const char* const kRel[] = {" < ", " <= ", " > ", " >= ", " == ", " != ", " === ", " !== "};
    switch (d <= 0 ? 0 : Pick(4)) {
      case 0:
      case 1: return Int(0) + kRel[Pick(8)] + Int(0);
      case 2: return "(" + Cond(d - 1) + (Pick(2) ? " && " : " || ") + Cond(d - 1) + ")";
      // The brackets are needed because "!" binds tighter than a comparison: !a < b would compare
      // the Boolean !a with b.
      default: return "!(" + Cond(d - 1) + ")";
    }
  }

  std::string Block(int d) {
    std::string s = "{ ";
    const int n = 1 + Pick(3);
    for (int i = 0; i < n; ++i) s += Statement(d) + " ";
    return s + "}";
  }

  std::string Statement(int d) {
    // At depth 0 only the five simple statements are left. Compound ones pass on a smaller depth,
    // so the nesting ends.
    switch (d <= 0 ? Pick(5) : Pick(14)) {
      case 0: return Var() + " = " + Int(2) + ";";
      case 1: return Var() + (Pick(2) ? " += " : " -= ") + Int(1) + ";";
      case 2: return Pick(2) ? Var() + "++;" : "--" + Var() + ";";
      // Adding a number to s appends its digits, so c = 3 adds the text "3".
      case 3: return "s += " + (Pick(2) ? Var() : std::string("'x'")) + ";";
      case 4: return "__out(" + Var() + ");";
      case 5: return "if (" + Cond(2) + ") " + Block(d - 1) + (Pick(2) ? " else " + Block(d - 1) : "");
      case 6: {
        const std::string i = Fresh();
        // At most three passes. With a limit of 3 the counter adds 0 + 1 + 2 to a, so a wrong
        // number of passes shows in the output.
        return "for (let " + i + " = 0; " + i + " < " + std::to_string(Pick(4)) + "; " + i + "++) { a += " + i +
               "; " + Statement(d - 1) + " }";
      }
      case 7: {
        const std::string w = Fresh();
        // The counter goes up before the continue; after it, the loop would stay at 2 for ever.
        // With a limit of 3 and the continue present, the nested statement runs for counter values
        // 1 and 3 only.
        return "let " + w + " = 0; while (" + w + " < " + std::to_string(Pick(4)) + ") { " + w + "++; " +
               (Pick(3) == 0 ? "if (" + w + " == 2) continue; " : "") + Statement(d - 1) + " }";
      }
      case 8: {
        const std::string v = Fresh();
        // With the break only the first element is added to b: [2, 5] adds 2 instead of 7.
        return "for (const " + v + " of [" + Int(1) + ", " + Int(1) + "]) { b += " + v + "; " + Statement(d - 1) +
               (Pick(3) == 0 ? " break;" : "") + " }";
      }
      case 9:
        // The second case has no break and runs on into default; the first does so when its break
        // is left out. All arms share one scope, which works because declared names are unique.
        return "switch (" + Int(1) + ") { case 1: " + Statement(d - 1) + (Pick(2) ? " break;" : "") + " case 2: " +
               Statement(d - 1) + " default: " + Statement(d - 1) + " }";
      case 10: {
        const std::string e = Fresh();
        // The nested statements can throw as well, and every thrown value is a whole number, so c
        // stays one after the catch. The finally adds its letter to s even when a nested return
        // leaves the body.
        return "try { " + Statement(d - 1) + " if (" + Cond(1) + ") throw " + Int(1) + "; " + Statement(d - 1) +
               " } catch (" + e + ") { c = " + e + "; }" + (Pick(2) ? " finally { s += 'f'; }" : "");
      }
      case 11: {
        const std::string k = Fresh();
        return "const " + k + " = " + Int(1) + "; c += " + k + ";";
      }
      case 12: {
        const std::string x = Fresh();
        // The counter is declared outside because the condition of a do loop cannot see names from
        // its block. The limit is 1 to 3, and the body runs at least once.
        return "let " + x + " = 0; do { " + x + "++; " + Statement(d - 1) + " } while (" + x + " < " +
               std::to_string(1 + Pick(3)) + ");";
      }
      // Ends the body early with a bare return or a thrown number, unless an enclosing try catches
      // the number.
      default: return "if (" + Cond(1) + ") " + (Pick(2) ? "return;" : "throw " + Int(1) + ";");
    }
  }

  std::mt19937_64 FRng;
  int FNames = 0;
};

TEST(HtmlScriptNodeStatements, GeneratedBodiesAgree) {
  ZEF_REQUIRE_TOOLS("node");
  TBodyGen gen(162);
  std::vector<std::string> bodies;
  for (int i = 0; i < 400; ++i) bodies.push_back(gen.Body());
  const std::vector<std::string> node = Node(bodies);
  ASSERT_EQ(node.size(), bodies.size());
  size_t differed = 0;
  for (size_t i = 0; i < bodies.size(); ++i) {
    const std::string ours = Ours(bodies[i]);
    // Only the first ten differences are printed in full, while the counter goes on, so the check
    // below reports the total.
    if (ours != node[i] && ++differed <= 10) ADD_FAILURE() << bodies[i] << "\nours: " << ours << "\nnode: " << node[i];
  }
  EXPECT_EQ(differed, 0u);
}

}  // namespace uHtmlViewerJavaScriptEngine_NodeStatements_test
