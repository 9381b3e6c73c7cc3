// Calls of page functions inlined into listener bodies: pattern parameters flattened against the
// call's literal arguments, parameters bound in one pass, rest parameters, the size cap, and the
// prepared bodies checked against node running the original function.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.h"
#include "htmlviewer/script/uHtmlViewerJavaScriptEventRuntime.Internal.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlEventRuntimeTestSupport.h"
#include "tests/htmlviewer/HtmlScriptNodeSupport.h"

namespace uHtmlViewerJavaScriptEventRuntime_Patterns_test {

using zef::test::html::TEventPage;
using zef::test::html::U;
using zef::test::html::U8;

// Binder name, parameters, tail; expected parameters and tail, or "FAIL".
struct TBindCase {
  const char* Binder;  // "array" or "object"
  const char* Parameters;
  const char* Tail;
  const char* NewParameters;
  const char* NewTail;
};

TEST(HtmlEventPatternBinding, FlattensPatternsAgainstLiterals) {
  const TBindCase cases[] = {
      {"array", "e, [a, b]", ",[1, 2]", "e,a,b", ",1,2"},
      {"array", "e, [a, , c = 3]", ",[1, 2]", "FAIL", ""},
      {"array", "e, [a, , c = 3]", ",[1, 2, 4]", "e,a,__zbs_array_hole_1_1,c = 3", ",1,2,4"},
      {"array", "e, [a, ...rest]", ",[1, 2, 3]", "e,a,...rest", ",1,2,3"},
      {"array", "e, [a, ...rest]", ",[1]", "e,a,...rest", ",1"},
      {"array", "e, [a, ...rest], b", ",[1, 2], 3", "FAIL", ""},
      {"array", "e, [...rest]", ",[1]", "FAIL", ""},  // a rest needs another element
      {"array", "e, x, [a, [b, ], {k}]", ",9, [1, [2, 3], {k: 4}], 5", "e,x,a,b,__zbs_nested_array_hole_2_1_1,k",
       ",9,1,2,3,4,5"},
      {"array", "e, [{p: [q, ]}]", ",[{p: [1, 2]}]", "e,q,__zbs_array_object_array_hole_1_0_0_1", ",1,2"},
      {"array", "e, [a]", ",arr", "FAIL", ""},  // a variable is no literal
      {"array", "[a], b", ",1", "FAIL", ""},
      {"array", "e, a, b = 2", ",1", "e, a, b = 2", ",1"},  // no pattern: unchanged
      {"object", "e, {id, label: text = 'none'}", ",{id: 7}", "e,id,text='none'", ",7,undefined"},
      {"object", "e, {id, label: text = 'none'}", ",{id: 7, extra: 1}", "FAIL", ""},
      {"object", "e, {id, label: text = 'none'}", ",{}", "FAIL", ""},
      {"object", "e, {a: [x, y]}", ",{a: [1, 2]}", "e,x,y", ",1,2"},
      {"object", "e, {a: [, {b}]}", ",{a: [1, {b: 2}]}", "e,__zbs_object_array_hole_1_0_0,b", ",1,2"},
      {"object", "e, {o: {p: [m, ]}, n}", ",{n: 1, o: {p: [2, 3]}}", "e,m,__zbs_object_object_array_hole_1_0_0_1,n",
       ",2,3,1"},
      {"object", "e, {a, a}", ",{a: 1}", "FAIL", ""},
      {"object", "e, {a}", ",{a: 1, a: 2}", "FAIL", ""},
      {"object", "e, {a}", ",{'a': 1}", "FAIL", ""},
  };
  for (const TBindCase& c : cases) {
    std::u16string parameters, tail;
    const bool array = std::string(c.Binder) == "array";
    const bool bound = array ? zef::html::detail_events::BindArrayPatternParameters(U(c.Parameters), U(c.Tail),
                                                                                      parameters, tail)
                             : zef::html::detail_events::BindObjectPatternParameters(U(c.Parameters), U(c.Tail),
                                                                                       parameters, tail);
    const std::string got = bound ? U8(parameters) + " | " + U8(tail) : "FAIL";
    const std::string want = std::string(c.NewParameters) == "FAIL" ? "FAIL" : std::string(c.NewParameters) + " | " + c.NewTail;
    EXPECT_EQ(got, want) << c.Binder << ": " << c.Parameters << " / " << c.Tail;
  }
}

std::string Page(const std::string& AScript) {
  return "<html><body><div id=\"d\"></div><script>" + AScript + "</script></body></html>";
}

std::string PreparedBody(const std::string& AScript) {
  TEventPage page(Page(AScript));
  if (page.Runtime.Listeners().size() != 1) return "listeners: " + std::to_string(page.Runtime.Listeners().size());
  return U8(page.Runtime.Listeners()[0].BodyText);
}

TEST(HtmlEventPatternBinding, ListenerBodiesInlinePatternAndRestCalls) {
  struct TCase {
    const char* Helper;
    const char* Listener;
    const char* Body;
  };
  const TCase cases[] = {
      // One pass: the argument "b" is not rewritten as the parameter b.
      {"function add(e, a, b) { return a + b; }", "if (add(event, b, 1) > 2) event.preventDefault();",
       "if (((b) + (1)) > 2) event.preventDefault();"},
      // A default naming an earlier parameter whose argument names a later one.
      {"function f(e, a, b, c = a + b) { return c; }", "return f(event, b, 1);", "return (((b) + (1)));"},
      // The default's own event name becomes the caller's event argument.
      {"function f(e, n = e.detail) { return n * 2; }", "return f(ev);", "return ((ev.detail) * 2);"},
      {"function show(e, [first, , third], {id, label: text = 'none'}) { return first + third + id + text; }",
       "return show(event, [1, 2, 3], {id: 7});", "return ((1) + (3) + (7) + ('none'));"},
      {"function sum(e, ...xs) { return xs.length; }", "return sum(event, 4, 5, 6);", "return (3);"},
      {"function first(e, [a, ...more]) { return more.length + a; }", "return first(event, [1, 2, 3]);",
       "return (2 + (1));"},
      // Patterns that do not fit leave the call as written.
      {"function show(e, [a, b]) { return a; }", "return show(event, arr);", "return show(event, arr);"},
      {"function show(e, {a}) { return a; }", "return show(event, {a: 1, b: 2});", "return show(event, {a: 1, b: 2});"},
  };
  for (const TCase& c : cases) {
    const std::string script =
        std::string(c.Helper) + " document.getElementById('d').addEventListener('x', function (" +
        (std::string(c.Listener).find("ev)") != std::string::npos ? "ev" : "event") + ") {" + c.Listener + "});";
    EXPECT_EQ(PreparedBody(script), c.Body) << c.Helper;
  }
}

TEST(HtmlEventPatternBinding, FanOutIsCappedByThePreparedBodySize) {
  // Eight helpers, each calling the next ten times, would expand to 10^7 copies. Past the cap a
  // valued call becomes the poison statement and the listener is refused when it runs; a
  // statement call stays as written and the listener still runs.
  for (const bool valued : {true, false}) {
    std::string script;
    for (int i = 1; i <= 8; ++i) {
      script += "function f" + std::to_string(i) + "(e) { ";
      if (valued) {
        script += "return ";
        for (int k = 0; k < 10; ++k)
          script += (k ? " + " : "") + (i < 8 ? "f" + std::to_string(i + 1) + "(e)" : std::string("e.detail"));
        script += "; }\n";
      } else {
        for (int k = 0; k < 10; ++k) script += i < 8 ? "f" + std::to_string(i + 1) + "(e); " : "e.preventDefault(); ";
        script += "}\n";
      }
    }
    script += std::string("document.getElementById('d').addEventListener('x', function (e) { ") +
              (valued ? "if (f1(e) > 0) e.preventDefault();" : "f1(e);") + " });";
    TEventPage page(Page(script));
    ASSERT_EQ(page.Runtime.Listeners().size(), 1u);
    const std::u16string& body = page.Runtime.Listeners()[0].BodyText;
    EXPECT_LE(body.size(), kLoweringMaxText);
    const auto r = page.Dispatch("x", "d");
    if (valued) {
      EXPECT_NE(body.find(u"const __zbs_invalid_helper_return;"), std::u16string::npos);
      EXPECT_EQ(U8(r.DiagnosticText), "Listener execution rejected by a declaration early error; DOM event x "
                                      "dispatched to 1 listener(s), defaultPrevented=False");
    } else {
      EXPECT_TRUE(r.DefaultPrevented) << U8(r.DiagnosticText);
    }
  }
}

// Node runs the page function and the original listener body, and our prepared body, on random
// event values; both must give the same result.
TEST(HtmlEventPatternBinding, PreparedBodiesAgreeWithNode) {
  ZEF_REQUIRE_TOOLS("node");
  const char* helpers[] = {
      "function h(e, a, b) { return a * 10 + b; }",
      "function h(e, a, b = a + e.detail) { return b - a; }",
      "function h(e, [a, , c], {k, w: v = 3}) { return a + c * k - v + e.detail; }",
      "function h(e, {o: {p: [m, n]}}, q) { return m * n + q; }",
      "function h(e, ...xs) { return xs.length + xs[0] + e.detail; }",
      "function h(e, [a, ...xs]) { return a + xs.length; }",
      "const h = (e, a) => a > e.detail ? e.target.value : a;",
      "function g(e, x) { return x + 1; } function h(e, a) { return g(e, a) * g(e, e.detail); }",
  };
  const char* calls[] = {
      "h(event, b, 1)", "h(event, 4)", "h(event, [1, 2, 3], {k: b})", "h(event, {o: {p: [2, b]}}, 5)",
      "h(event, b, 2, 3)", "h(event, [b, 2, 3])", "h(event, b)", "h(event, b + 1)",
  };
  std::mt19937 random(1660);
  std::string json = "[";
  for (size_t i = 0; i < std::size(helpers); ++i) {
    const std::string listener = std::string("return ") + calls[i] + ";";
    const std::string body = PreparedBody(std::string(helpers[i]) +
                                          " document.getElementById('d').addEventListener('x', function (event) {" +
                                          listener + "});");
    ASSERT_TRUE(body.starts_with("return ") && body.ends_with(";")) << helpers[i] << " -> " << body;
    ASSERT_EQ(body.find("h("), std::string::npos) << helpers[i] << " -> " << body;
    std::string args = "[";
    for (int k = 0; k < 6; ++k) {
      const std::string event = "{detail: " + std::to_string(static_cast<int>(random() % 21) - 10) +
                                ", target: {value: 'v" + std::to_string(random() % 100) + "'}}";
      args += std::string(k ? "," : "") + "[" + zef::test::html::ScriptJsonString(event) + "," +
              zef::test::html::ScriptJsonString(std::to_string(static_cast<int>(random() % 9) - 4)) + "]";
    }
    json += std::string(i ? ",\n" : "") + "{\"key\":\"case" + std::to_string(i) +
            "\",\"params\":[\"event\",\"b\"],\"body\":" + zef::test::html::ScriptJsonString(std::string(helpers[i]) +
                                                                                          " " + listener) +
            ",\"lowered\":" + zef::test::html::ScriptJsonString(body.substr(7, body.size() - 8)) +
            ",\"args\":" + args + "]}";
  }
  zef::test::TTempDir dir;
  zef::test::WriteText(dir.File("in.json"), json + "]");
  const auto r = zef::test::RunProgram({"node", zef::test::html::kScriptNodeFolder + "script_node_lowering.js",
                                        dir.File("in.json"), dir.File("out.txt")});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  const auto lines = zef::test::html::ScriptLines(zef::test::ReadText(dir.File("out.txt")));
  ASSERT_EQ(lines.size(), std::size(helpers));
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], "case" + std::to_string(i) + "\tagree") << helpers[i];
}

}  // namespace uHtmlViewerJavaScriptEventRuntime_Patterns_test

namespace uHtmlViewerJavaScriptEventRuntime_Patterns_test {

// Scripts that never close a brace, a template or a call, and a listener that dispatches to its
// own target: the load ends, and a dispatch reaches only what was registered.
TEST(HtmlEventPatternBinding, BrokenScriptsAndSelfDispatch) {
  struct TCase {
    const char* Script;
    const char* Listeners;
    const char* Order;  // of a dispatch of "x" to d
  };
  const TCase cases[] = {
      {"const d = document.getElementById('d'); d.addEventListener('x', function (e) { if (e) { { { ",
       "", ""},
      {"const d = document.getElementById('d'); d.addEventListener('x', function (e) { e.preventDefault(); });"
       " const t = `never closed ${d.addEventListener('y', function (e) {});",
       "d:x:inline d:y:inline", "d:T"},  // the analysis reads calls, not templates
      {"function show(e, [a, b]) { return a; } const d = document.getElementById('d');"
       " d.addEventListener('x', function (e) { show(e, [1, 2 ; });",
       "d:x:inline", "d:T"},  // the unclosed call stays as written
      {"const d = document.getElementById('d');"
       " d.addEventListener('x', function (e) { d.dispatchEvent(new Event('x')); e.preventDefault(); });"
       " d.dispatchEvent(new Event('x'));",
       "d:x:inline", "d:T"},
  };
  for (const TCase& c : cases) {
    TEventPage page(Page(c.Script));
    EXPECT_EQ(page.Listeners(), c.Listeners) << c.Script;
    EXPECT_EQ(page.Order(page.Dispatch("x", "d")), c.Order) << c.Script;
  }
}

}  // namespace uHtmlViewerJavaScriptEventRuntime_Patterns_test
