// Hostile pages for the event runtime: many unclosed script tags, one huge script of listener
// calls, a very deep tree, a long propagation path, and load-time dispatches that each reach a
// looping listener. Each must finish with bounded work and sane results.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/script/uHtmlViewerJavaScriptEventRuntime.h"
#include "htmlviewer/script/uHtmlViewerJavaScriptEventRuntime.Internal.h"
#include "tests/htmlviewer/HtmlEventRuntimeTestSupport.h"

namespace uHtmlViewerJavaScriptEventRuntime_Hostile_test {

using zef::test::html::TEventPage;
using zef::test::html::U;
using zef::test::html::U8;

TEST(HtmlEventRuntimeHostile, ManyUnclosedScriptTags) {
  std::string html = "<html><body>";
  for (int i = 0; i < 100000; ++i) html += "<script>x=1;";
  html.resize(2 << 20, ' ');
  const std::u16string text = U(html);
  EXPECT_TRUE(zef::html::detail_events::FindScriptElementSpans(text).empty());
  THtmlViewerJavaScriptEventRuntime runtime;
  runtime.LoadHtml(text);
  EXPECT_EQ(runtime.ListenerCount(), 0);
}

TEST(HtmlEventRuntimeHostile, HundredThousandListenerCalls) {
  // A hundred script elements of a thousand calls each, every one under the analysis limit.
  std::string html = "<html><body><div id=\"d\"></div><script>function h(e) { e.preventDefault(); }</script>";
  for (int block = 0; block < 100; ++block) {
    html += "<script>const d = document.getElementById('d');\n";
    for (int i = 0; i < 1000; ++i) html += "d.addEventListener('e" + std::to_string(block * 1000 + i) + "', h);\n";
    html += "</script>";
  }
  TEventPage page(html + "</body></html>");
  EXPECT_EQ(page.Runtime.ListenerCount(), 100000);
  EXPECT_TRUE(page.Runtime.DiagnosticText().empty());
  const auto r = page.Dispatch("e99999", "d");
  EXPECT_EQ(page.Order(r), "d:T");
  EXPECT_TRUE(r.DefaultPrevented);
  // The dispatch looks at the listeners of its type on the path, not at the whole list.
  EXPECT_LT(page.Runtime.ListenerVisits(), 10u);
}

TEST(HtmlEventRuntimeHostile, OneMegabyteScriptIsSkipped) {
  std::string script = "function h(e) { e.preventDefault(); } const d = document.getElementById('d');\n";
  for (int i = 0; i < 50000; ++i) script += "d.addEventListener('e" + std::to_string(i) + "', h);\n";
  ASSERT_GT(script.size(), size_t{1} << 20);
  TEventPage page("<html><body><div id=\"d\"></div><script>d0 = 1;</script><script>" + script +
                  "</script><script>document.getElementById('d').addEventListener('k', function (e) {});</script>"
                  "</body></html>");
  EXPECT_EQ(page.Listeners(), "d:k:inline");
  EXPECT_EQ(U8(page.Runtime.DiagnosticText()), "Script element 2 skipped: " + std::to_string(script.size()) +
                                                   " code units exceed the analysis limit of 65536\n");
}

// A chain of nested elements built by hand, deeper than any parse nests; listeners on the
// deepest element and on the document.
struct TDeepTree {
  std::unique_ptr<THtmlNode> Root = std::make_unique<THtmlNode>(hnDocument);
  uint64_t Deepest = 0;
  explicit TDeepTree(int32_t ADepth) {
    Root->NodeId = 1;
    THtmlNode* parent = Root.get();
    for (int32_t i = 0; i < ADepth; ++i) {
      auto child = std::make_unique<THtmlNode>(hnElement);
      child->TagName = u"div";
      child->NodeId = static_cast<uint64_t>(i) + 2;
      if (i == ADepth - 1) child->Attributes.Add(u"id", u"deep");
      child->Parent = parent;
      THtmlNode* next = child.get();
      parent->Children.push_back(std::move(child));
      parent = next;
    }
    Deepest = parent->NodeId;
  }
};

TEST(HtmlEventRuntimeHostile, DocumentFiveThousandElementsDeep) {
  TDeepTree tree(5000);
  THtmlViewerJavaScriptEventRuntime runtime;
  runtime.LoadDocument(u"<script>document.getElementById('deep').addEventListener('x', function (e) {});"
                       u"document.addEventListener('x', function (e) {}, true);</script>",
                       tree.Root.get());
  uint64_t id = 0;
  ASSERT_TRUE(runtime.TryFindElementNodeId(u"deep", id));
  EXPECT_EQ(id, tree.Deepest);
  EXPECT_EQ(runtime.ListenerCount(), 2);
  THtmlViewerDomEventResult r;
  ASSERT_TRUE(runtime.DispatchEvent(u"x", tree.Deepest, true, true, r));
  // The path stops after 256 nodes, far below the document.
  ASSERT_EQ(r.Invocations.size(), 1u);
  EXPECT_EQ(r.Invocations[0].Phase, hdepAtTarget);
}

TEST(HtmlEventRuntimeHostile, DispatchPathOverTwoHundredFiftySixNodes) {
  // 300 nested elements parse as they are written; ancestors from the 256th node up are not visited.
  std::string open, close;
  for (int i = 0; i < 300; ++i) {
    open += "<div id=\"n" + std::to_string(i) + "\">";
    close += "</div>";
  }
  const std::string script = "document.getElementById('n299').addEventListener('x', function (a) {}, true);"
                             "document.getElementById('n44').addEventListener('x', function (b) {}, true);"
                             "document.getElementById('n43').addEventListener('x', function (c) {}, true);"
                             "document.getElementById('n44').addEventListener('x', function (d) {});";
  TEventPage page("<html><body>" + open + close + "<script>" + script + "</script></body></html>");
  const auto r = page.Dispatch("x", "n299");
  // Path: n299 .. n44 are 256 nodes; n43 lies beyond.
  EXPECT_EQ(page.Order(r), "n44:C n299:T n44:B");
}

TEST(HtmlEventRuntimeHostile, StartupDispatchesReachingALoopingListener) {
  std::string script = "const d = document.getElementById('d'); "
                       "d.addEventListener('x', function (e) { while (true) { } });\n";
  for (int i = 0; i < 1000; ++i) script += "d.dispatchEvent(new Event('x'));\n";
  zef::html::detail::ScriptWork() = {};
  TEventPage page("<html><body><div id=\"d\"></div><script>" + script + "</script></body></html>");
  ASSERT_EQ(page.Runtime.StartupDispatchCount(), 1000);
  for (const int32_t i : {0, 999}) {
    THtmlViewerDomEventResult r;
    ASSERT_TRUE(page.Runtime.TryGetStartupDispatch(i, r));
    EXPECT_EQ(r.Invocations.size(), 1u);
    EXPECT_EQ(zef::test::html::U8(r.DiagnosticText),
              "Listener execution stopped after an invalid local binding operation; DOM event x dispatched to 1 "
              "listener(s), defaultPrevented=False");
  }
  // Each run ends at the listener budget.
  EXPECT_LT(zef::html::detail::ScriptWork().Evaluations, uint64_t{1000} * (kScriptListenerBudget + 8) * 4);
}

TEST(HtmlEventRuntimeHostile, OneDispatchReachingFiveThousandListeners) {
  // Ten script elements of 500 listeners, each under the analysis limit.
  std::string html = "<html><body><div id=\"d\"></div>";
  for (int i = 0; i < 5000; ++i) {
    if (i % 500 == 0) html += std::string(i ? "</script>" : "") + "<script>const d = document.getElementById('d');\n";
    html += "d.addEventListener('x', function (e" + std::to_string(i) + ") { if (e" + std::to_string(i) +
            ".type === 'x') { e" + std::to_string(i) + ".preventDefault(); } });\n";
  }
  TEventPage page(html + "</script></body></html>");
  ASSERT_EQ(page.Runtime.ListenerCount(), 5000);
  const auto r = page.Dispatch("x", "d");
  EXPECT_EQ(r.Invocations.size(), 5000u);
  EXPECT_TRUE(r.DefaultPrevented);
}

TEST(HtmlEventRuntimeHostile, UnclosedBlocksInScriptsAtTheLimit) {
  // Every definition and inline listener opens a block that never closes, and every helper call
  // a parenthesis: each search for its end would run to the end of the text.
  std::string script;
  const size_t limit = kScriptMaxAnalysedLength - 100;
  while (script.size() < limit)
    script += "function a(e) { document.addEventListener('x', function (e) { const f = (e) => { ";
  // And one listener whose body is a script's worth of helper calls that never close.
  std::string calls = "function h(e) { }\ndocument.addEventListener('y', function (event) { ";
  while (calls.size() < limit) calls += "h(event, ";
  calls += "});";
  THtmlViewerJavaScriptEventRuntime runtime;
  runtime.LoadHtml(U("<html><body><script>" + script + "</script><script>" + calls + "</script></body></html>"));
  EXPECT_EQ(runtime.ListenerCount(), 1);
}

TEST(HtmlEventRuntimeHostile, ManyUnknownReceiversAndCreatedElements) {
  // Every receiver is a name no statement binds, and every created element gets no id: each would
  // be searched for in the rest of the script.
  std::string script = "function h(e) {}\nconst known = document.getElementById('d');\n";
  for (int i = 0; script.size() < kScriptMaxAnalysedLength - 100; ++i)
    script += "u" + std::to_string(i) + ".addEventListener('x', h); const c" + std::to_string(i) +
              " = document.createElement('p');\n";
  script += "known.addEventListener('y', h);\n";
  TEventPage page("<html><body><div id=\"d\"></div><script>" + script + "</script></body></html>");
  EXPECT_EQ(page.Listeners(), "d:y:function");
}

TEST(HtmlEventRuntimeHostile, HelpersCallingHelpersManyTimes) {
  // Each of eight helpers calls the next one twenty times: expanded in full, the listener body
  // would hold 20^7 copies of the last one.
  std::string script;
  for (int i = 1; i <= 8; ++i) {
    script += "function f" + std::to_string(i) + "(e) { ";
    for (int k = 0; k < 20; ++k) script += i < 8 ? "f" + std::to_string(i + 1) + "(e); " : "e.preventDefault(); ";
    script += "}\n";
  }
  script += "document.getElementById('d').addEventListener('x', function (e) { f1(e); });";
  TEventPage page("<html><body><div id=\"d\"></div><script>" + script + "</script></body></html>");
  ASSERT_EQ(page.Runtime.Listeners().size(), 1u);
  EXPECT_LE(page.Runtime.Listeners()[0].BodyText.size(), kLoweringMaxText);
  EXPECT_EQ(page.Order(page.Dispatch("x", "d")), "d:T");
}

TEST(HtmlEventRuntimeHostile, LoneSurrogatesInScriptText) {
  // The pattern engine refuses ill-formed UTF-16; the load must neither raise nor lose the page.
  std::u16string html = u"<html><body><div id=\"d\"></div><script>const s = '\xD800';\n"
                        u"document.getElementById('d').addEventListener('x', function (e) { e.preventDefault(); '\xDC00'; });"
                        u"</script></body></html>";
  THtmlViewerJavaScriptEventRuntime runtime;
  runtime.LoadHtml(html);
  ASSERT_EQ(runtime.ListenerCount(), 1);
  uint64_t id = 0;
  ASSERT_TRUE(runtime.TryFindElementNodeId(u"d", id));
  THtmlViewerDomEventResult r;
  ASSERT_TRUE(runtime.DispatchEvent(u"x", id, true, true, r));
  EXPECT_TRUE(r.DefaultPrevented);
}

}  // namespace uHtmlViewerJavaScriptEventRuntime_Hostile_test
