// Lowered helper bodies against node (Debian nodejs): node evaluates the original function and
// our lowered expression on the same arguments, and the results agree, or our side refused, or
// the case is in the committed list of intended differences. Hand-written cases cover the
// shapes of the lowering; a seeded generator adds thousands of helpers over numbers, strings,
// array and object literals, destructuring, if statements and the array built-ins.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlScriptLoweringCases.h"
#include "tests/htmlviewer/HtmlScriptNodeSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerJavaScriptEngine_NodeLowering_test {

using zef::test::html::U;
using zef::test::html::U8;

// One helper to compare. Key ties the lowered expression sent to node to the verdict that comes
// back, so it must be unique within a run and hold no tab. Each inner list of Args is one call
// with one entry per name in Params, and each entry is JavaScript source text: a string argument
// carries its own quotes, as in "'ab'", and "undefined" can be passed as such.
struct TLoweringCase {
  std::string Key;
  std::vector<std::string> Params;
  std::string Body;
  std::vector<std::vector<std::string>> Args;
};

constexpr auto Json = zef::test::html::ScriptJsonString;

// Each item goes over as a JSON string, so source text that JSON has no form for, such as
// undefined, still gets through. An empty list gives "[]".
std::string JsonList(const std::vector<std::string>& AItems) {
  std::string out = "[";
  for (size_t i = 0; i < AItems.size(); ++i) out += (i ? "," : "") + Json(AItems[i]);
  return out + "]";
}

// Lowers every case; node compares the lowered ones. Returns key to node's verdict, and the
// number of refusals in ARefused.
std::map<std::string, std::string> CompareWithNode(const std::vector<TLoweringCase>& ACases, size_t& ARefused,
                                                   const std::u16string& AEventArgument = u"event") {
  ARefused = 0;
  std::string json = "[";
  bool first = true;
  for (const TLoweringCase& c : ACases) {
    std::u16string expression;
    // A refused case is left out of the JSON, so its key is missing from the returned map. The
    // callers rely on that to tell a refusal from a wrong result.
    if (!TryLowerBodyToExpression(U(c.Body), AEventArgument, expression)) {
      ++ARefused;
      continue;
    }
    std::string args = "[";
    for (size_t i = 0; i < c.Args.size(); ++i) args += (i ? "," : "") + JsonList(c.Args[i]);
    // The comma depends on whether an entry was written before, not on the loop index, because the
    // first cases may have been refused.
    json += std::string(first ? "" : ",\n") + "{\"key\":" + Json(c.Key) + ",\"params\":" + JsonList(c.Params) +
            ",\"body\":" + Json(c.Body) + ",\"lowered\":" + Json(U8(expression)) + ",\"args\":" + args + "]}";
    first = false;
  }
  zef::test::TTempDir dir;
  // The closing bracket is added here, so the file is a valid empty array even when every case was
  // refused.
  zef::test::WriteText(dir.File("in.json"), json + "]");
  const auto r = zef::test::RunProgram({"node", zef::test::html::kScriptNodeFolder + "script_node_lowering.js",
                                        dir.File("in.json"), dir.File("out.txt")});
  // This has to be a non-fatal check: the ASSERT macros return without a value and so cannot be
  // used in a function that returns a map.
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  std::map<std::string, std::string> out;
  for (const std::string& line : zef::test::html::ScriptLines(zef::test::ReadText(dir.File("out.txt")))) {
    // Only the first tab separates key and verdict, so a verdict may contain tabs itself. A line
    // without a tab is dropped, and its case then looks refused to the callers.
    const size_t tab = line.find('\t');
    if (tab != std::string::npos) out[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return out;
}

// Arguments for a and b that cover equal values, a below b, a negative number, and a fraction
// above a negative number. The body "if (a > b) return a; return b;" gives 0, 2, 7 and 2.5 for
// them, so both paths are taken.
const std::vector<std::vector<std::string>> kNumberArgs = {{"0", "0"}, {"1", "2"}, {"-3", "7"}, {"2.5", "-1"}};

TEST(HtmlScriptNodeLowering, HandWrittenCasesAgree) {
  ZEF_REQUIRE_TOOLS("node");
  // Each body mixes several features, so one wrong step shows in the result. For a = 1 and b = 2,
  // "locals" has x = 2, y = 4 and n = 1 + 4 + 1 = 6, and returns 4. With the same arguments
  // "object-pattern" has x = 1, z = 5 and a rest object {w: 2, v: -1}, and returns the text
  // "7w|vfalse".
  const std::vector<TLoweringCase> cases = {
      {"locals", {"a", "b"}, "const x = a + 1, y = x * b; let n = 1; n += y; n++; return n - x;", kNumberArgs},
      {"if-return", {"a", "b"}, "if (a > b) return a; return b;", kNumberArgs},
      {"if-else-return", {"a", "b"}, "if (a > b) { return a - b; } else { return b - a; }", kNumberArgs},
      {"if-assign", {"a", "b"}, "let s = 'x'; let t = 1; if (a < b) { s = 'y'; } else { t = b; } return s + t;",
       kNumberArgs},
      {"member-length", {"s"}, "const length = 3; return s.length < length;", {{"'ab'"}, {"'abcd'"}}},
      {"array-pattern", {"a", "b"}, "const [p, , q = 4, ...r] = [a, b, undefined, a, b]; return p + q + r.length + r[1];",
       kNumberArgs},
      {"named-pattern", {"a", "b"}, "const xs = [a, b]; const [p = 9, ...r] = xs; return p * r[0] + r.length;",
       kNumberArgs},
      {"object-pattern", {"a", "b"},
       "const {x, y: z = 5, ...rest} = {x: a, w: b, v: a - b}; return x + z + rest.w + rest['v'] + "
       "Object.keys(rest).join('|') + rest.hasOwnProperty('x');",
       kNumberArgs},
      {"object-values", {"a", "b"},
       "const o = {p: a, q: b, p: b}; return Object.values(o).indexOf(2) + Object.values(o).includes(3) + "
       "Object.keys(o).length + Object.values(o).reduce((s, v) => s + v, 0);",
       kNumberArgs},
      {"predicates", {"a", "b"},
       "const xs = [a, b, a * b]; return [xs.some(x => x > 2), xs.every(function (x, i) { return x + i > 0; }), "
       "xs.find(x => x < 0), xs.findIndex((x, i) => x === i)].join();",
       kNumberArgs},
      {"reduce", {"a", "b"},
       "const xs = [a, b, 3]; return xs.reduce((acc, x, i) => acc + x * i, 0) - xs.reduceRight((acc, x) => acc + '' + x, '');",
       kNumberArgs},
      {"reduce-names-outer", {"acc", "b"}, "const xs = [acc, b]; return xs.reduce((acc, x) => acc * 10 + x, 1);",
       kNumberArgs},
      {"search", {"a", "b"},
       "const xs = [a, b, 1]; return xs.includes(1) + ':' + xs.indexOf(0) + ':' + xs.lastIndexOf(1) + ':' + "
       "xs.at(-1) + xs.at(5) + xs[0] + xs[7] + xs.length;",
       kNumberArgs},
      {"concat-slice", {"a", "b"},
       "const xs = [a, b]; const ys = xs.concat([3], xs); const zs = ys.slice(1, -1).slice(1); return ys.join('-') + zs.join();",
       kNumberArgs},
      {"member-names", {"o"},
       "const target = [5]; const value = 2; return o.target.length + target[0] + o.value + value + o. target[1];",
       {{"{target: [1, 2], value: 7}"}, {"{target: [], value: 'v'}"}}},
      {"join-null", {"a"}, "const xs = [null, a, undefined]; return xs.join('+');", {{"1"}, {"null"}}},
      {"literal-default-skipped", {"a"}, "const [p = 5] = [a]; return p;", {{"1"}, {"undefined"}}},
  };
  size_t refused = 0;
  const auto node = CompareWithNode(cases, refused);
  // Refusals are not tolerated for these cases. The loop below names the refused ones, which the
  // bare count does not.
  EXPECT_EQ(refused, 0u);
  for (const TLoweringCase& c : cases)
    if (!node.count(c.Key)) ADD_FAILURE() << "refused: " << c.Key;
  const auto intended = zef::test::html::ReadScriptNodeDifferences("script_node_lowering_differences.txt");
  for (const TLoweringCase& c : cases) {
    const auto it = node.find(c.Key);
    // A refused case was already reported above, and it has no verdict to look at.
    if (it == node.end()) continue;
    if (intended.count(c.Key)) {
      // A listed case must still differ, so an entry whose difference has gone has to be taken off
      // the list.
      EXPECT_NE(it->second, "agree") << c.Key << " is listed but agrees";
    } else {
      EXPECT_EQ(it->second, "agree") << c.Key << ": " << c.Body;
    }
  }
}

TEST(HtmlScriptNodeLowering, GoldenTablesAgree) {
  ZEF_REQUIRE_TOOLS("node");
  // The free names of the tables are properties of one scope object; a name it lacks throws on
  // both sides.
  const std::vector<std::string> params = {"__scope"};
  // Three calls, each passing one object literal as the scope. The same names hold numbers in one
  // and strings or Booleans in another, and the members of o and the length of the target value
  // change too, so an expression that is right for one type only does not pass.
  const std::vector<std::vector<std::string>> args = {
      {"{a: 0, b: 0, c: false, x: 0, acc: 0, e: {target: {value: 'abc'}}, o: {a: 1}, k: 'a', i: 1}"},
      {"{a: 1, b: 2, c: true, x: -3, acc: 5, e: {target: {value: ''}}, o: {}, k: 'b', i: 0}"},
      {"{a: 's', b: 2.5, c: 1, x: 7, acc: 't', e: {target: {value: 'abcd'}}, o: {a: 'z'}, k: 'a', i: 2}"}};
  std::vector<TLoweringCase> cases;
  for (const auto& table : {zef::test::html::LoweringStatementCases(), zef::test::html::LoweringDeclaratorCases(),
                            zef::test::html::LoweringArrayBuiltinCases(), zef::test::html::LoweringRestObjectCases()})
    for (const auto& c : table)
      if (c.Expected) cases.push_back({"t" + std::to_string(cases.size()), params, c.Body, args});
  size_t refused = 0;
  // The table bodies call the event e, as the scope objects do, so the default name "event" would
  // not fit here.
  const auto node = CompareWithNode(cases, refused, u"e");
  EXPECT_EQ(refused, 0u);
  for (const TLoweringCase& c : cases) {
    const auto it = node.find(c.Key);
    // This check is fatal because the next line reads through the iterator. No list of intended
    // differences is consulted: every table entry has to agree.
    ASSERT_NE(it, node.end()) << c.Body;
    EXPECT_EQ(it->second, "agree") << c.Body;
  }
}

// Helpers of a few statements over the numbers a and b and the string s.
class TLoweringGenerator {
 public:
  // The seed fixes the sequence of the engine, and Body continues that sequence from one call to
  // the next, so a single generator yields a different helper each time.
  explicit TLoweringGenerator(uint32_t ASeed) : FRandom(ASeed) {}

  std::string Body() {
    // The name lists start afresh, so a body refers only to its parameters and to names it has
    // declared itself. FNumbers is never empty, which the random index in Number needs.
    FNumbers = {"a", "b"};
    FLets.clear();
    FArrays.clear();
    FRests.clear();
    FCounter = 0;
    std::string body;
    const int count = Pick(1, 4);
    // Statement records the names it declares, so the order of the calls matters: a later
    // statement and the final return can use what an earlier one introduced.
    for (int i = 0; i < count; ++i) body += Statement() + " ";
    // One body in four ends in two returns, the first behind a condition, so early returns are
    // mixed with every kind of declaration.
    if (Pick(0, 3) == 0) return body + "if (" + Condition() + ") return " + Number(2) + "; return " + Number(2) + ";";
    return body + "return " + Number(2) + ";";
  }

 private:
  // Both ends are included. How the distribution maps engine output to the range is left to the
  // standard library, so the same seed can give other bodies with another library.
  int Pick(int ALow, int AHigh) { return std::uniform_int_distribution<int>(ALow, AHigh)(FRandom); }
  std::string Fresh() { return "v" + std::to_string(FCounter++); }

  std::string Number(int ADepth) {
    // At depth 0 only the literal and the names are left, which ends the recursion. Above that,
    // kinds 7 to 9 leave the switch and read from a rest object or an array below.
    const int kind = Pick(0, ADepth > 0 ? 9 : 2);
    switch (kind) {
      case 0: return std::to_string(Pick(-3, 9));
      case 1: case 2: return FNumbers[Pick(0, static_cast<int>(FNumbers.size()) - 1)];
      case 3: return "(" + Number(ADepth - 1) + " + " + Number(ADepth - 1) + ")";
      case 4: return "(" + Number(ADepth - 1) + " * " + Number(ADepth - 1) + ")";
      case 5: return "(" + Condition() + " ? " + Number(ADepth - 1) + " : " + Number(ADepth - 1) + ")";
      case 6: return "s.length";
      default: break;
    }
    // Every rest object comes from the object pattern in Statement, which takes k1 and k3 out, so
    // it holds exactly k2 and k4. For k2 = 5 and k4 = 2 the number of keys is 2, and indexOf(2) on
    // the values is 1.
    if (!FRests.empty() && Pick(0, 2) == 0) {
      const std::string& r = FRests[Pick(0, static_cast<int>(FRests.size()) - 1)];
      switch (Pick(0, 3)) {
        case 0: return "Object.keys(" + r + ").length";
        case 1: return "(" + r + ".k2 || 0)";
        case 2: return "Object.values(" + r + ").reduce((t, w) => t + w, " + Number(0) + ")";
        default: return "Object.values(" + r + ").indexOf(" + std::to_string(Pick(0, 3)) + ")";
      }
    }
    // Without an array to read, a plain literal or name stands in, so the result is a number
    // either way.
    if (FArrays.empty()) return Number(0);
    const std::string& xs = FArrays[Pick(0, static_cast<int>(FArrays.size()) - 1)];
    const std::string lit = std::to_string(Pick(-1, 4));
    switch (Pick(0, 17)) {
      case 10: return xs + ".filter(x => x > " + lit + ").length";
      // The callback index counts before the slice: [3, 4, 5] maps to [0, 4, 10], the slice keeps
      // [4, 10], and the reduce adds 14 to its start value.
      case 11: return xs + ".map((x, i) => x * i).slice(1).reduce((acc, x) => acc + x, " + Number(0) + ")";
      // The filter has removed the very value that is searched for, so the answer is -1 for any
      // array.
      case 12: return xs + ".filter(x => x !== " + lit + ").slice(-2).indexOf(" + lit + ")";
      case 13: return xs + ".map(x => x + 1).filter((x, i) => i % 2 === 0).join('-').length";
      // Here the index belongs to the mapped array: [1, 2, 3] becomes [2, 3, 4], positions 0 and 2
      // stay, and "2-4" has length 3.
      case 14: return "(" + xs + ".filter(x => x > " + lit + ").at(-1) ?? 7)";
      case 15: return "(" + xs + ".map(x => x * 2).find(x => x > " + lit + ") ?? 0)";
      case 16: return xs + ".filter(x => x > " + lit + ").findIndex((x, i) => x < 5 + i)";
      case 17:
        // For [1, 2, 3] the first part is -2 and the second is 1 - 3 - 2 - 1 = -5, so the sum is
        // -7.
        return "(" + xs + ".slice(1).map(x => -x)[0] ?? 4) + " + xs + ".filter(x => x).reduceRight((acc, x) => acc - x, 1)";
      case 0: return xs + ".length";
      case 1: return "(" + xs + "[" + std::to_string(Pick(0, 3)) + "] ?? 0)";
      case 2: return "(" + xs + ".at(" + std::to_string(Pick(-3, 2)) + ") ?? 1)";
      case 3: return xs + ".reduce((acc, x, i) => acc + x * i, " + Number(0) + ")";
      // The callback depends on the order of the elements: [1, 2] with start 1 gives 0 and then -1
      // from the right, but 1 and then 0 from the left.
      case 4: return xs + ".reduceRight((acc, x) => acc * 2 - x, " + Number(0) + ")";
      case 5: return xs + ".findIndex(x => x > " + lit + ")";
      case 6: return "(" + xs + ".find((x, i) => x + i > " + lit + ") ?? -5)";
      case 7: return "(" + xs + ".some(x => x === " + lit + ") ? 1 : 2)";
      // The sum has no brackets of its own, so inside a product such as (xs.indexOf(1) +
      // xs.lastIndexOf(1) * b) only the second call is multiplied.
      case 8: return xs + ".indexOf(" + lit + ") + " + xs + ".lastIndexOf(" + lit + ")";
      // An empty array satisfies every, so it gives 3 here. This branch also covers the function
      // form of a callback.
      default: return "(" + xs + ".every(function (x) { return x < " + lit + "; }) ? 3 : " + xs + ".join('').length)";
    }
  }

  std::string Condition() {
    static const char* kOps[] = {" < ", " > ", " === ", " !== ", " <= "};
    return Number(0) + kOps[Pick(0, 4)] + Number(0);
  }

  // A count of zero gives an empty text, which the caller's brackets turn into an empty array.
  std::string Elements(int ACount) {
    std::string out;
    for (int i = 0; i < ACount; ++i) out += (i ? ", " : "") + Number(1);
    return out;
  }

  std::string Statement() {
    switch (Pick(0, 7)) {
      case 0: case 1: {
        const std::string name = Fresh();
        const bool let = Pick(0, 1) == 0;
        // The text is built before the name is recorded. The other way round, an initializer could
        // read its own variable, which throws in JavaScript.
        const std::string text = std::string(let ? "let " : "const ") + name + " = " + Number(2) + ";";
        FNumbers.push_back(name);
        // Only let names may be assigned later; writing to a const would throw.
        if (let) FLets.push_back(name);
        return text;
      }
      case 2: {
        const std::string name = Fresh();
        const std::string text = "const " + name + " = [" + Elements(Pick(0, 4)) + "];";
        FArrays.push_back(name);
        return text;
      }
      case 3: {
        const std::string p = Fresh(), q = Fresh();
        // The gap in the pattern skips the second element: [7, 8, 9] gives p = 7 and q = 9. At
        // least three elements are written, so the default of q is part of the text but is not
        // taken.
        const std::string text = "const [" + p + ", , " + q + " = " + Number(0) + "] = [" + Elements(Pick(3, 4)) + "];";
        FNumbers.push_back(p);
        FNumbers.push_back(q);
        return text;
      }
      case 4: {
        const std::string p = Fresh(), rest = Fresh();
        // The literal has no k3, so its default is always taken, while k2 and k4 are left for the
        // rest object.
        const std::string text = "const {k1: " + p + ", k3 = " + Number(0) + ", ..." + rest + "} = {k1: " + Number(1) +
                                 ", k2: " + Number(1) + ", k4: " + Number(1) + "};";
        FNumbers.push_back(p);
        FNumbers.push_back("k3");
        FRests.push_back(rest);
        return text;
      }
      case 5: {
        // Another statement is drawn when there is no array yet. Kinds 0 to 4 need nothing
        // declared before them, so the retry finds one.
        if (FArrays.empty()) return Statement();
        const std::string source = FArrays[Pick(0, static_cast<int>(FArrays.size()) - 1)];
        const std::string name = Fresh();
        if (Pick(0, 2) == 0) {
          const std::string alias = "const " + name + " = " + source + ".map(x => x + " + Number(0) + ");";
          FArrays.push_back(name);
          return alias;
        }
        // Derived arrays are recorded like literal ones, so later statements can build chains on
        // them. A slice can leave nothing: slice(2) of a single element is empty.
        const std::string text = Pick(0, 1) == 0
                                     ? "const " + name + " = " + source + ".slice(" + std::to_string(Pick(-2, 2)) + ");"
                                     : "const " + name + " = " + source + ".concat([" + Elements(1) + "]);";
        FArrays.push_back(name);
        return text;
      }
      default: {
        if (FLets.empty()) return Statement();
        const std::string& target = FLets[Pick(0, static_cast<int>(FLets.size()) - 1)];
        if (Pick(0, 2) == 0) return target + (Pick(0, 1) ? "++;" : " -= " + Number(1) + ";");
        // Both branches write the same variable, one replacing it and one adding to it, so the
        // value after the if depends on the condition.
        return "if (" + Condition() + ") { " + target + " = " + Number(1) + "; } else { " + target + " += " +
               Number(1) + "; }";
      }
    }
  }

  std::mt19937 FRandom;
  // Names declared so far in the current body, by what they hold. Each name in FLets is also in
  // FNumbers.
  std::vector<std::string> FNumbers, FLets, FArrays, FRests;
  int FCounter = 0;
};

TEST(HtmlScriptNodeLowering, SeededHelpersAgree) {
  ZEF_REQUIRE_TOOLS("node");
  TLoweringGenerator generator(1650);
  std::vector<TLoweringCase> cases;
  // Five calls with a equal to, below and above b, and with strings of length 0, 2, 3, 1 and 0.
  const std::vector<std::vector<std::string>> args = {
      {"0", "0", "''"}, {"1", "2", "'ab'"}, {"-3", "7", "'xyz'"}, {"4", "-1", "'q'"}, {"2", "2", "''"}};
  for (int i = 0; i < 3000; ++i)
    cases.push_back({"g" + std::to_string(i), {"a", "b", "s"}, generator.Body(), args});
  size_t refused = 0;
  const auto node = CompareWithNode(cases, refused);
  // The generator stays inside the lowered subset, so nearly every helper is lowered.
  EXPECT_LT(refused, cases.size() / 10);
  for (const TLoweringCase& c : cases) {
    const auto it = node.find(c.Key);
    // A case without a verdict was refused, which the limit above already accounts for.
    if (it != node.end()) {
      EXPECT_EQ(it->second, "agree") << c.Key << ": " << c.Body;
    }
  }
}

}  // namespace uHtmlViewerJavaScriptEngine_NodeLowering_test
