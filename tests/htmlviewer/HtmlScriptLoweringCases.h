// The golden tables of the lowering: a helper body and its expected expression, or nullptr when
// the body is refused. The lowering tests check the texts; the node comparison runs the lowered
// ones. Free names stand for the helper's parameters.
#pragma once

#include <vector>

namespace zef::test::html {

// Pairs small JavaScript function bodies with the single expression each should be lowered to. The
// four functions build their tables afresh on each call and differ only in the language features
// covered: statements, declarations with destructuring, array methods, and objects with their keys
// and values. Since the expected texts are compared as texts, brackets and spaces count, and a
// change in how the lowering spells its output means changing the rows too. Rows with a null
// expectation matter as much as the others, as they mark where the lowering must give up rather
// than produce a wrong expression.
struct TLoweringBodyCase {
  // The statements between the braces of a function. A name the body doesn't declare, like a in
  // "return a + b;", goes into the result as it is.
  const char* Body;
  // A local's value is put in brackets where the name is read, to keep its precedence: b = a + 1
  // with a = 1 becomes "((1) + 1)", so a later b * 2 would still multiply the whole sum. Check for
  // null before making a string of it.
  const char* Expected;  // nullptr: the body is refused
};

// Locals vanish by substitution, and an assignment replaces the text held for the name. For "let n
// = 1; n += 2; n++;" that text goes from 1 to (1)+(2), then gets a unary plus and +1, because ++
// converts to a number where a bare + could join strings. An if turns into a conditional for each
// variable it assigns; when only one branch sets t, the other side keeps its earlier value, as in
// ((c)?(1):(3)).
inline std::vector<TLoweringBodyCase> LoweringStatementCases() {
  // Among the refused rows are assignments to a const or an undeclared name, a name declared
  // twice, a call as a statement, an empty branch, an else-if chain and a body that returns
  // nothing. A missing last semicolon is accepted for a lone return, but not after a declaration.
  return {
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
      {"let a = 1; a == 2; return a;", nullptr},
      {"let a = 1; a === 2; return a;", nullptr},
      {"let a = [1]; a[0] = 1; return a;", nullptr},
      {"const a = 1; const a = 2; return a;", nullptr},
      {"const E = 1; return E;", nullptr},
      {"const a = 1, a = 2; return a;", nullptr},
      {"if (a) return 1; else if (b) return 2; else return 3;", nullptr},
      {"if (a) { const t = 1; return t; } return 2;", nullptr},
      {"if (a) { if (b) { x = 1; } } return 1;", nullptr},
      {"const x = 1;", nullptr},
      {"const t = c ? [1] : [2]; return t;", nullptr},
  };
}

// Destructuring is worked out from literals whose shape is known. In "[a, b = 2] = [1]" there is
// no second element, so b is 2 outright, while a default against an element of a named array
// yields a test for undefined. For objects the last of two equal keys wins, so "{a: 1, b, a: 3}"
// gives a as 3, and a rest object lacks the keys already taken, so rest.a is undefined.
inline std::vector<TLoweringBodyCase> LoweringDeclaratorCases() {
  // Slice bounds count as in JavaScript: slice(-2) of three elements keeps 2 and 3, and slice(3,
  // 1) is empty. A bound that is a variable or a hex number is refused. Two chained concat calls
  // pass and three are refused. The long join row tests each element for null and undefined, since
  // join writes those as empty text.
  return {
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
  };
}

// With the number of elements known, a callback is written out once per element: some joins the
// copies with ||, every with &&, and find nests conditionals that end in undefined. On an empty
// array, every is true and some is false. The index becomes a plain number, and reduceRight goes
// from the end, so [1, 2] with a + i from '' adds 1, then 0.
inline std::vector<TLoweringBodyCase> LoweringArrayBuiltinCases() {
  // A filter's length depends on values, so it is a sum of ones and zeros: [1, 2] with x > 1 adds
  // 0 and 1. In the slice(1, -1) row only index 1 meets both i >= 1 and i + 1 < 3, which makes the
  // length 1.
  return {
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
  };
}

// Keys are known strings, so on {a: 1, b: 2} a search among them folds to a constant:
// includes('a') is true and indexOf("b") is 1. Values may be arbitrary expressions and keep their
// comparisons.
inline std::vector<TLoweringBodyCase> LoweringRestObjectCases() {
  // A local named Object hides the global one, so Object.keys is refused there. The index
  // 2147483648 is one more than a signed 32-bit integer holds.
  return {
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
  };
}

}  // namespace zef::test::html
