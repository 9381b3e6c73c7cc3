// Lowering of helper bodies into one expression: the text routines, the static pipeline,
// declarators, statements and the array built-ins, as tables of bodies and their expected
// expressions (nullptr: refused), plus hostile inputs that must be refused promptly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerJavaScriptEngine_Lowering_test {

using zef::test::html::U;
using zef::test::html::U8;

// Feeds small JavaScript function bodies to the lowering, which folds locals, branches and array
// calls into one expression, and compares the exact text that comes out. Most tests are tables of
// TBodyCase rows run through ExpectBodies, where a null expectation means that the body must be
// refused. The text routines, the static pipeline and the parameter list parser are also called
// directly, because a wrong result there is easier to locate than in a whole body. The last test
// checks size, nesting and count bounds with generated input.
struct TBodyCase {
  const char* Body;
  const char* Expected;  // nullptr: the body is refused
};

// Every body is lowered with e as the parameter name, so e in a row means the helper's own
// argument. The comparison is on exact text, parentheses included, so a change in how values are
// wrapped shows up here even if the meaning stays the same.
void ExpectBodies(const std::vector<TBodyCase>& ACases) {
  for (const TBodyCase& c : ACases) {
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
  // Names inside quotes, template text and comments stay, and so do longer names such as ab. The
  // row that replaces b by b shows that inserted text is not scanned again, which would otherwise
  // never end.
  for (const auto& c : replaces)
    EXPECT_EQ(U8(ReplaceScriptIdentifier(U(c.Source), U(c.Name), U(c.Replacement))), c.Expected) << c.Source;
  // One pass: text inserted for a is not rewritten for b.
  std::u16string out;
  ASSERT_TRUE(ReplaceScriptIdentifiers(u"a + b", {{u"a", u"(b)"}, {u"b", u"(1)"}}, 100, out));
  EXPECT_EQ(U8(out), "(b) + (1)");
  // The limit applies to the resulting text: two copies of the eight-character replacement plus
  // the three characters between them make 19, above 10. On failure the output is left empty, not
  // half written.
  EXPECT_FALSE(ReplaceScriptIdentifiers(u"a + a", {{u"a", u"(123456)"}}, 10, out));
  EXPECT_TRUE(out.empty());

  // The keyword is matched in any letter case and the semicolon is optional, but return must be
  // followed by white space and then by some text, so return(x) is not recognised.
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

  // An empty list text still yields one empty item, so an empty Items can stand for failure
  // without ambiguity. Failures are a closing bracket without an opener, an opener left open and
  // an unterminated quote.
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
  // Values are inserted in parentheses so that operators around the name keep their grouping: with
  // n standing for a + 1, a bare n * n would multiply only the inner 1 and a.
  EXPECT_EQ(U8(ApplyStaticPipeline(u"n * n", &values, nullptr)), "(2) * (2)");
  EXPECT_EQ(U8(ApplyStaticPipeline(u"xs.length + n", &values, &arrays)), "3 + (2)");
  // An array name can be resolved only in forms that reduce to an expression, such as length. Left
  // whole as an argument it has no such form, so the sentinel is returned instead of a text that
  // still names a vanished local.
  EXPECT_EQ(ApplyStaticPipeline(u"f(xs)", &values, &arrays), kLoweringUnsupported);
  // Aliases that keep rewriting each other end in the sentinel instead of looping.
  const TLoweringArrays loop{{u"p", {kLoweringPipelineAlias, u"q.x"}}, {u"q", {kLoweringPipelineAlias, u"p.x"}}};
  EXPECT_EQ(ApplyStaticPipeline(u"p", nullptr, &loop), kLoweringUnsupported);
}

// Each assignment replaces the text known for its local. For n, the text goes from 1 to (1)+(2)
// and then to (+((1)+(2)))+1, where the unary plus keeps the numeric conversion of ++, so that a
// string '1' would become 2 and not '11'. An if that assigns becomes a conditional per local, and
// a branch that leaves a local alone supplies its previous value: with s and t both 1, s becomes
// c?2:1 and t becomes c?1:3.
TEST(HtmlScriptLowering, Statements) {
  // Refused rows are bodies whose effect one expression would lose or change, such as a bare call,
  // a write to an element, or an assignment to a const or to an undeclared name. A let inside a
  // block disappears with the block, but a var there belongs to the whole function and is refused.
  // The final semicolon may be missing only when the return is the whole body.
  ExpectBodies({
      {"return a + b;", "a + b"},
      {"const x = 2; return x * x;", "(2) * (2)"},
      {"let n = 1; n += 2; n++; return n;", "((+((1)+(2)))+1)"},
      {"let n = 5; --n; return n;", "((+(5))-1)"},
      {"if (a) return 1; return 2;", "((a)?(1):(2))"},
      {"if (a) { return 1; } else { return 2; }", "((a)?(1):(2))"},
      {"let s = 'x'; if (a) { s = 'y'; } return s;", "(((a)?('y'):('x')))"},
      {"let s = 1; if (c) { s = 2; } else { s = 3; } return s;", "(((c)?(2):(3)))"},
      {"let s = 1; let t = 1; if (c) { s = 2; } else { t = 3; } return s + t;",
       "(((c)?(2):(1))) + (((c)?(1):(3)))"},
      {"const a = 1, b = a + 1; return b;", "((1) + 1)"},
      {"let a; return a;", "(undefined)"},
      {"var a = 1; return a;", "(1)"},
      {"if (c) { let t = 1; } return 1;", "1"},
      {"const length = 3; return e.target.value.length < length;", "e.target.value.length < (3)"},
      {"return x", "x"},
      {"const x = 1; return x", nullptr},
      {"foo(); return 1;", nullptr},
      {"if (a) {} return 1;", nullptr},
      {"if (a) return 1; const x = 2; return x;", nullptr},
      {"if (a) return 1; else return 2; x = 3;", nullptr},
      {"const a; return a;", nullptr},
      {"let a = 1; if (c) { var b = 2; } return a;", nullptr},
      {"const a = 1; a = 2; return a;", nullptr},
      {"b = 1; return b;", nullptr},
      {"let a = [1]; a[0] = 1; return a;", nullptr},
      {"const a = 1; const a = 2; return a;", nullptr},
      {"const E = 1; return E;", nullptr},
      {"const a = 1, a = 2; return a;", nullptr},
      {"if (a) return 1; else if (b) return 2; else return 3;", nullptr},
      {"if (a) { const t = 1; return t; } return 2;", nullptr},
      {"if (a) { if (b) { x = 1; } } return 1;", nullptr},
      {"const x = 1;", nullptr},
      {"const t = c ? [1] : [2]; return t;", nullptr},
  });
}

// Destructuring picks elements by position, so a hole skips one: [a, , b] over 1, 2, 3 binds 1 and
// 3. A default against a literal is settled during lowering, giving 7 for [a = 5] = [7], while
// against a named array the element is tested for undefined in the output. An object rest leaves
// out the names already taken, so rest.a reads as undefined. With duplicate keys the last one
// wins, as in JavaScript.
TEST(HtmlScriptLowering, Declarators) {
  // A source array must be known element by element, so results of calls, let arrays, holes and
  // spreads are refused. Slice bounds must be plain decimal integers: -2 on three elements starts
  // at index 1, and a start past the end gives an empty array. Concat splices known arrays and
  // appends x + 1 as a single element, which holds because the + operator never yields an array.
  // Join writes null and undefined as empty text, hence the test around each element.
  ExpectBodies({
      {"const [a, , b] = [1, 2, 3]; return a + b;", "(1) + (3)"},
      {"const [a, b = 2] = [1]; return a + b;", "(1) + (2)"},
      {"const [a = 5] = [7]; return a;", "(7)"},
      {"const xs = [1, 2, 3]; const [a = 5] = xs; return a;", "(((((1))===undefined)?(5):((1))))"},
      {"const xs = [1, 2, 3]; const [first, ...others] = xs; return first + others.length;", "((1)) + 2"},
      {"const [...r] = []; return r.length;", "0"},
      {"const xs = [1, 2, 3]; const [a, ...r, b] = xs; return a;", nullptr},
      {"const xs = [1, 2, 3]; const [a, [b]] = xs; return a;", nullptr},
      {"const [a] = f(); return a;", nullptr},
      {"let ys = [1]; const [a] = ys; return a;", nullptr},
      {"const {x, y: z = 0} = {x: 1}; return x + z;", "(1) + (0)"},
      {"const {a, ...rest} = {a: 1, b: 2, c: 3}; return a + rest.b + rest['c'] + rest.a;",
       "(1) + (2) + (3) + undefined"},
      {"const {a} = {}; return a;", nullptr},
      {"const {a} = {...o}; return a;", nullptr},
      {"const {a: {b}} = o; return b;", nullptr},
      {"const {'a': b} = {a: 1}; return b;", nullptr},
      {"const o = {a: 1, b, a: 3}; return o.a + o.b;", "(3) + (b)"},
      {"const o = {__proto__: 1}; return 1;", nullptr},
      {"const o = {}; return o.hasOwnProperty('a');", "false"},
      {"const o = {a: 1}; return o.hasOwnProperty('a') && !o.hasOwnProperty(\"z\");", "true && !false"},
      {"const o = {hasOwnProperty: 1}; return o.hasOwnProperty('a');", nullptr},
      {"const ys = []; return ys.length;", "0"},
      {"const ys = [1, , 2]; return 1;", nullptr},
      {"const ys = [1, 2,]; return 1;", nullptr},
      {"const a = [1]; const b = [2]; const c = a.concat([3, 4], b, x + 1); return c.join('-');",
       "(\"\"+(((1)===null||(1)===undefined)?\"\":(1))+('-')+(((3)===null||(3)===undefined)?\"\":(3))"
       "+('-')+(((4)===null||(4)===undefined)?\"\":(4))+('-')+(((2)===null||(2)===undefined)?\"\":(2))"
       "+('-')+(((x + 1)===null||(x + 1)===undefined)?\"\":(x + 1)))"},
      {"const a = [1]; const c = a.concat([2]).concat([3]); return c.length;", "3"},
      {"const a = [1]; const c = a.concat([2]).concat([3]).concat([4]); return c.length;", nullptr},
      {"const a = [1, 2]; const c = a.concat(); return c.length;", "2"},
      {"const xs = [1, 2, 3]; const s = xs.slice(-2); return s[0] + s[1];", "(2) + (3)"},
      {"const xs = [1, 2, 3]; const s = xs.slice(1).slice(0, 1); return s.length + s[0];", "1 + (2)"},
      {"const xs = [1, 2, 3]; const s = xs.slice(3, 1); return s.length;", "0"},
      {"const xs = [1, 2, 3]; const s = xs.slice(i); return 1;", nullptr},
      {"const xs = [1, 2, 3]; const s = xs.slice(1, 2, 3); return 1;", nullptr},
      {"const xs = [1, 2, 3]; const s = xs.slice(0x1); return 1;", nullptr},
      {"const xs = [1, 2]; const ys = xs; return ys[1];", "(2)"},
      {"const xs = [1, 2]; let ys = xs; return ys;", nullptr},
      // A name read in its own initializer would throw in the helper.
      {"const x = x + 1; return 1;", nullptr},
      {"const v0 = []; const v1 = v0.concat([v1.length]); return 1;", nullptr},
      {"const {a: b = b} = {}; return 1;", nullptr},
  });
}

// Callbacks are expanded once per element: some becomes a chain of ||, every a chain of &&, and
// the find forms nested conditionals that end in undefined or -1. Reduce nests from the initial
// value outward, so 0 over 1 and 2 gives ((0)+(1))+(2), and reduceRight visits index 1 before
// index 0. Empty arrays yield the neutral results, true for every and false for some. Reduce
// without an initial value is refused even when the array has elements.
TEST(HtmlScriptLowering, ArrayBuiltins) {
  // The length after a filter is a sum of ones and zeros. For slice(1, -1) on a mapped array of
  // three, index i counts when i>=1 and i+1<3, so only index 1 remains and the sum is 1. An index
  // past the end gives undefined, but arr[-1] is refused although at(-1) works, since brackets do
  // not count from the end in JavaScript. Searched values and join separators must be literals,
  // and a name after a dot is a member even with a space between them.
  ExpectBodies({
      {"const arr = [1, 2]; return arr.some(x => x > 1);", "(((1) > 1)||((2) > 1))"},
      {"const arr = [1, 2]; return arr.every(function (x) { return x > 1; });", "(((1) > 1)&&((2) > 1))"},
      {"const arr = []; return arr.every(x => x) && !arr.some(x => x);", "(true) && !(false)"},
      {"const arr = [1, 2]; return arr.findIndex(x => x > 1);", "(((1) > 1)?0:(((2) > 1)?1:-1))"},
      {"const arr = [1, 2]; return arr.find((x, i) => i > 0);", "((0 > 0)?(1):((1 > 0)?(2):undefined))"},
      {"const arr = [1, 2]; return arr.reduce((a, x) => a + x, 0);", "(((((0)) + ((1)))) + ((2)))"},
      {"const arr = [1, 2]; return arr.reduceRight((a, x, i) => a + i, '');", "((((('')) + 1)) + 0)"},
      {"const arr = []; return arr.reduce((a, x) => a + x, 5);", "(5)"},
      {"const arr = [1, 2]; return arr.reduce((a, x) => a + x);", nullptr},
      {"const arr = [1, 2]; return arr.some(x => { return x > 1; });", nullptr},
      {"const arr = [1, 2]; return arr.some((x, x) => x);", nullptr},
      {"const arr = [1, 2]; return arr.some(function f(x) { return x; });", nullptr},
      {"const arr = [1, 2]; return arr.includes(2);", "(false||(((1))===(2))||(((2))===(2)))"},
      {"const arr = [1, 2]; return arr.indexOf(2);", "((((1))===(2))?0:((((2))===(2))?1:-1))"},
      {"const arr = [1, 2]; return arr.lastIndexOf(1);", "((((2))===(1))?1:((((1))===(1))?0:-1))"},
      {"const arr = [1, 2]; return arr.includes(x);", nullptr},
      {"const arr = [1, 2]; return arr[1] + arr[2] + arr.at(-1) + arr.at(-3);", "(2) + undefined + (2) + undefined"},
      {"const arr = [1, 2]; return arr[-1];", nullptr},
      {"const arr = [1, 2]; return arr[i];", nullptr},
      {"const arr = []; return arr.join();", "(\"\")"},
      {"const arr = [1]; return arr.join(sep);", nullptr},
      {"const arr = [1]; return arr.join(`-`);", nullptr},
      {"const arr = [1]; return arr?.length;", nullptr},
      {"const target = [1]; return e.target.length + e. target[0] + target.length;", "e.target.length + e. target[0] + 1"},
      {"const arr = [1]; return arr.pop();", nullptr},
      {"const arr = [1]; return 'arr' + arr2 /* arr */ + arr.length;", "'arr' + arr2 /* arr */ + 1"},
      {"const a = [1, 2]; return a.filter(x => x > 1).length;", "(0+((((1)) > 1)?1:0)+((((2)) > 1)?1:0))"},
      {"const a = [1, 2, 3]; return a.map(x => x * 2).at(-1) + a.map(x => x).at(-4);", "(((3)) * 2) + undefined"},
      {"const a = [1, 2, 3]; const ys = a.map(x => x * 2); return ys.length;", "3"},
      {"const a = []; return a.map(x => x).join() + a.filter(x => x).some(x => x) + a.map(x => x).findIndex(x => x);",
       "(\"\") + (false) + -1"},
      {"const a = [1, 2, 3]; return a.slice(1, -1).map(x => x).length;",
       "(0+(((((0)>=1)&&(((0)+1<(3)))))?1:0)+(((((1)>=1)&&(((1)+1<(3)))))?1:0)"
       "+(((((2)>=1)&&(((2)+1<(3)))))?1:0))"},
      {"const a = [1]; return a.map(x => x).map(x => x).filter(x => x).length;", nullptr},
      {"const a = [1]; return a.map(x => x).push(2);", nullptr},
      {"const a = [1]; const b = a.map(x => x).map(x => x).map(x => x); return 1;", nullptr},
      // The element text names the accumulator: one-pass substitution keeps it.
      {"const xs = [acc, 2]; return xs.reduce((acc, x) => acc + x, 0);", "(((((0)) + ((acc)))) + ((2)))"},
  });
}

// Keys become quoted texts in declaration order and values become the element expressions, after
// which both behave like known arrays. Searching keys for a literal is settled at once, as in true
// + 1, because both sides are known strings, and joining them needs no null test for the same
// reason.
TEST(HtmlScriptLowering, RestObjectForms) {
  // A local called Object hides the built-in, so Object.keys can no longer be expanded and the
  // body is refused. Since r is an object, r.length is an ordinary absent key and reads as
  // undefined.
  ExpectBodies({
      {"const r = {a: 1, b: 2}; return Object.values(r).indexOf(2);", "((((1))===(2))?0:((((2))===(2))?1:-1))"},
      {"const r = {a: 1, b: 2}; return Object.keys(r).find(k => k === 'b');",
       "(((\"a\") === 'b')?\"a\":(((\"b\") === 'b')?\"b\":undefined))"},
      {"const r = {a: 1, b: 2}; return Object.keys(r).length + Object.keys(r)[1] + Object.keys(r).at(-1);",
       "2 + \"b\" + \"b\""},
      {"const r = {a: 1, b: 2}; return Object.keys(r).includes('a') + Object.keys(r).indexOf(\"b\");", "true + 1"},
      {"const r = {a: 1, b: 2}; return Object.keys(r).join('+');", "(\"\"+\"a\"+('+')+\"b\")"},
      {"const r = {a: 1, b: 2}; return Object.values(r).reduce((s, v) => s + v, 0);",
       "(((((0)) + ((1)))) + ((2)))"},
      {"const r = {a: 1}; return Object.keys(r).includes(k);", nullptr},
      {"const r = {a: 1}; return Object.keys(r)[2147483648];", nullptr},
      {"const r = {a: 1}; return r['a b'];", nullptr},
      {"const r = {a: 1}; return r[ 'a' ] + r.length;", "(1) + undefined"},
      {"const Object = 1; const r = {a: 1}; return Object.keys(r).length;", nullptr},
  });
}

TEST(HtmlScriptLowering, ParameterLists) {
  std::vector<std::u16string> names, defaults;
  // The names and defaults lists run in parallel, with an empty text where a parameter has no
  // default. The rest value is an index into names, here 2, or -1 when there is no rest parameter.
  int32_t rest = 0;
  ASSERT_TRUE(ParseScriptParameterList(u"a, b = 2, ...rest", names, defaults, rest));
  EXPECT_EQ(names, (std::vector<std::u16string>{u"a", u"b", u"rest"}));
  EXPECT_EQ(defaults, (std::vector<std::u16string>{u"", u"2", u""}));
  EXPECT_EQ(rest, 2);
  // The vectors still hold the previous result, so this also checks that a successful parse
  // replaces old content.
  ASSERT_TRUE(ParseScriptParameterList(u"  ", names, defaults, rest));
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(rest, -1);
  // A rest parameter must come last and may not have a default. Duplicates, a trailing comma, an
  // empty default and a destructuring pattern are refused as well.
  for (const char* bad : {"...a, b", "a, ...b = 1", "a, ...b, c", "a, a", "a,", "a = ", "[a]"})
    EXPECT_FALSE(ParseScriptParameterList(U(bad), names, defaults, rest)) << bad;
}

TEST(HtmlScriptLowering, HostileInput) {
  std::u16string e;
  // Each local doubles the text: refused once it would pass the bound, never truncated.
  std::string body = "const a0 = 'xxxxxxxxxxxxxxxx';";
  // Each local holds the previous text twice, so a16 would contain 2^16 = 65536 copies of the
  // literal, over a million characters.
  for (int i = 1; i <= 16; ++i)
    body += " const a" + std::to_string(i) + " = a" + std::to_string(i - 1) + " + a" + std::to_string(i - 1) + ";";
  EXPECT_FALSE(TryLowerBodyToExpression(U(body + " return a16;"), u"e", e));
  // One doubling in the same form is accepted, which shows that the size and not the pattern
  // causes the refusal above.
  EXPECT_TRUE(TryLowerBodyToExpression(U("const a0 = 1; const a1 = a0 + a0; return a1;"), u"e", e));

  // Deep but balanced nesting must succeed; code that recursed once per bracket could run out of
  // stack here.
  const std::u16string nested = u"return " + std::u16string(100000, u'(') + u"1" + std::u16string(100000, u')') + u";";
  EXPECT_TRUE(TryLowerBodyToExpression(nested, u"e", e));
  const std::u16string unbalanced = u"const x = " + std::u16string(100000, u'[') + u"; return x;";
  EXPECT_FALSE(TryLowerBodyToExpression(unbalanced, u"e", e));

  // The quote never closes, so the scan has to reach the end of a million characters and report
  // failure without treating the rest as a string. The next line does the same for an open
  // comment.
  EXPECT_FALSE(TryLowerBodyToExpression(u"const s = 'a" + std::u16string(1 << 20, u'x') + u"; return s;", u"e", e));
  EXPECT_FALSE(TryLowerBodyToExpression(u"const s = 1; /*" + std::u16string(1 << 20, u'x'), u"e", e));

  std::string literal = "const xs = [";
  for (int i = 0; i < 300; ++i) literal += (i ? ", " : "") + std::to_string(i);
  EXPECT_FALSE(TryLowerBodyToExpression(U(literal + "]; return xs.length;"), u"e", e));
  std::string fits = "const xs = [";
  // The 256 elements here are accepted and the 300 above are not, so the bound on array literals
  // lies between them. The length is then folded to a plain number.
  for (int i = 0; i < 256; ++i) fits += (i ? ", " : "") + std::to_string(i);
  ASSERT_TRUE(TryLowerBodyToExpression(U(fits + "]; return xs.length;"), u"e", e));
  EXPECT_EQ(U8(e), "256");

  // Every statement runs the pipeline over all known locals, so a body has a bounded count.
  std::string many;
  for (int i = 0; i < 300; ++i) many += "const x" + std::to_string(i) + " = [" + std::to_string(i) + "]; ";
  EXPECT_FALSE(TryLowerBodyToExpression(U(many + "return x0[0];"), u"e", e));

  // A reduce whose callback names its own accumulator in the initial value: the initial
  // text is inserted once and never rewritten again.
  ASSERT_TRUE(TryLowerBodyToExpression(u"const xs = [1, 2]; return xs.reduce((a, x) => a + x, a);", u"e", e));
  // The innermost a is the outer name given as initial value. The callback's a is replaced by the
  // text built so far, and its x by 1 and then by 2.
  EXPECT_EQ(U8(e), "(((((a)) + ((1)))) + ((2)))");
}

}  // namespace uHtmlViewerJavaScriptEngine_Lowering_test
