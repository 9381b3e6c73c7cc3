// Dispatch order of the event runtime against jsdom (Debian node-jsdom) on small pages: the same
// listeners record their current target, phase and label there, ours come from the
// invocations. Capture before bubble, stopPropagation, stopImmediatePropagation, once, passive
// listeners, removal, duplicates, signals and the dispatches the scripts make while loading agree,
// except for the committed list of intended differences.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlEventRuntimeTestSupport.h"

namespace uHtmlViewerJavaScriptEventRuntime_Jsdom_test {

using zef::test::html::TEventPage;
using zef::test::html::U8;

// One event fired after the page has loaded. It is passed to node as a line such as "click btn 1
// 0", so neither the type nor the target may contain a space.
struct TDispatch {
  const char* Type;
  // An element id, or the word window or document.
  const char* Target;
  bool Bubbles, Cancelable;
};

// A page run on both sides. Its place in the list pairs it with jsdom's output, and its name
// starts the keys in the differences file, so renaming a page or reordering its dispatches changes
// which entries apply.
struct TOraclePage {
  const char* Name;
  const char* Body;
  const char* Script;
  // Run in this order on one loaded page, so earlier dispatches affect later ones: on the "once"
  // page the first "o" removes its once listener, and the second reaches only o2.
  std::vector<TDispatch> Dispatches;
};

// Listeners get distinct parameter names where the page has to tell them apart, because that name
// is the label in the records: on "nest", b1 and b2 are two bubble listeners of the same button.
const std::vector<TOraclePage>& Pages() {
  // On "patterns" the helper results decide what runs. within gets lo 0, hi 1 and step 4, so 3 <=
  // 4 holds and h2 is never reached. add must read the caller's b, which is 2, before binding its
  // own b to 1: 2 + 1 is 3 and k2 is suppressed, whereas a mixed-up binding would give 1 + 1 and
  // let k2 run. count sees three rest arguments, so the default is prevented.
  static const std::vector<TOraclePage> pages = {
      {"nest", R"(<div id="outer"><div id="mid"><button id="btn">x</button></div></div>)",
       "const outer = document.getElementById('outer'); const mid = document.getElementById('mid');\n"
       "const btn = document.getElementById('btn');\n"
       "window.addEventListener('click', function (wc) {}, true);\n"
       "document.addEventListener('click', function (dc) {}, true);\n"
       "outer.addEventListener('click', function (oc) {}, {capture: true});\n"
       "btn.addEventListener('click', function (b1) {});\n"
       "btn.addEventListener('click', function (bc) {}, true);\n"
       "btn.addEventListener('click', (b2) => {});\n"
       "mid.addEventListener('click', function (mb) {});\n"
       "outer.addEventListener('click', function (ob) {});\n"
       "document.addEventListener('click', function (db) {});\n"
       "window.addEventListener('click', function (wb) {});\n"
       "window.addEventListener('focus', function (wf) {});\n",
       {{"click", "btn", true, true},
        {"click", "btn", false, true},
        {"click", "mid", true, false},
        {"click", "window", true, true},
        {"click", "document", true, true},
        {"focus", "window", false, false}}},
      {"stop", R"(<div id="mid"><button id="btn">x</button></div>)",
       "const mid = document.getElementById('mid'); const btn = document.getElementById('btn');\n"
       "mid.addEventListener('a', function (m1) { m1.stopPropagation(); }, true);\n"
       "btn.addEventListener('a', function (a1) {});\n"
       "btn.addEventListener('b', function (s1) { s1.stopImmediatePropagation(); });\n"
       "btn.addEventListener('b', function (s2) {});\n"
       "mid.addEventListener('b', function (s3) {});\n"
       "btn.addEventListener('c', function (c1) { c1.stopPropagation(); }, true);\n"
       "btn.addEventListener('c', function (c2) {});\n"
       "mid.addEventListener('c', function (c3) {});\n"
       "mid.addEventListener('d', function (d1) { if (false) { d1.stopPropagation(); } });\n"
       "document.addEventListener('d', function (d2) {});\n",
       {{"a", "btn", true, true}, {"b", "btn", true, true}, {"c", "btn", true, true}, {"d", "btn", true, true}}},
      {"once", R"(<button id="btn">x</button>)",
       "const btn = document.getElementById('btn');\n"
       "btn.addEventListener('o', function (o1) { o1.preventDefault(); }, {once: true});\n"
       "btn.addEventListener('o', function (o2) {});\n"
       "btn.addEventListener('p', function (p1) { p1.preventDefault(); }, {passive: true});\n"
       "btn.addEventListener('q', function (q1) { q1.preventDefault(); });\n",
       {{"o", "btn", true, true},
        {"o", "btn", true, true},
        {"p", "btn", true, true},
        {"q", "btn", true, true},
        {"q", "btn", true, false}}},
      // Page functions with array, object and rest parameters decide the flags; "add" binds an
      // argument named like a later parameter.
      {"patterns", R"(<div id="mid"><button id="btn">x</button></div>)",
       "const mid = document.getElementById('mid'); const btn = document.getElementById('btn');\n"
       "function within(e, [lo, hi], {step = 1}) { return 3 >= lo && 3 <= hi * step; }\n"
       "function count(e, ...xs) { return xs.length; }\n"
       "function add(e, a, b) { return a + b; }\n"
       "btn.addEventListener('h', function (h1) { if (within(h1, [0, 1], {step: 4})) { h1.stopPropagation(); } });\n"
       "mid.addEventListener('h', function (h2) {});\n"
       "btn.addEventListener('k', function (k1) { const b = 2; if (add(k1, b, 1) === 3) { "
       "k1.stopImmediatePropagation(); } });\n"
       "btn.addEventListener('k', function (k2) {});\n"
       "btn.addEventListener('r', function (r1) { if (count(r1, 1, 2, 3) > 2) { r1.preventDefault(); } });\n",
       {{"h", "btn", true, true}, {"k", "btn", true, true}, {"r", "btn", true, true}}},
      {"remove", R"(<button id="btn">x</button>)",
       "function h(e) {}\nfunction k(ev) {}\n"
       "const btn = document.getElementById('btn'); const c = new AbortController();\n"
       "btn.addEventListener('r', h); btn.addEventListener('r', h); btn.addEventListener('r', h, true);\n"
       "btn.addEventListener('r', k); btn.removeEventListener('r', h);\n"
       "btn.addEventListener('s', k, {signal: c.signal}); btn.addEventListener('s', h);\n"
       "c.abort();\n"
       "btn.addEventListener('s', k, {signal: c.signal});\n"
       "const o = { handleEvent(hv) {} }; btn.addEventListener('t', o);\n",
       {{"r", "btn", true, true}, {"s", "btn", true, true}, {"t", "btn", true, true}}},
      {"startup", R"(<div id="mid"><button id="btn">x</button></div>)",
       "const btn = document.getElementById('btn'); const mid = document.getElementById('mid');\n"
       "btn.dispatchEvent(new Event('ready'));\n"
       "btn.addEventListener('ready', function (r1) { r1.preventDefault(); });\n"
       "mid.addEventListener('ready', function (r2) {});\n"
       "btn.dispatchEvent(new Event('ready', {bubbles: true, cancelable: true}));\n"
       "btn.dispatchEvent(new CustomEvent('ready', {bubbles: false, detail: 3}));\n",
       {{"ready", "btn", true, true}}},
      {"case", R"(<button id="btn">x</button>)",
       "const btn = document.getElementById('btn');\nbtn.addEventListener('Tap', function (t1) {});\n",
       {{"tap", "btn", true, true}, {"TAP", "btn", true, true}, {"Tap", "btn", true, true}}},
  };
  return pages;
}

// The script follows the body markup, so the elements exist when getElementById looks for them.
// Both engines get exactly this text.
std::string Html(const TOraclePage& APage) {
  return std::string("<!DOCTYPE html><html><head></head><body>") + APage.Body + "<script>\n" + APage.Script +
         "</script></body></html>";
}

// "name:phase" per invocation, with ":label" (the listener's event parameter) when asked.
std::string Records(const TEventPage& APage, const THtmlViewerDomEventResult& AResult, bool ALabels) {
  std::string out;
  for (const auto& i : AResult.Invocations) {
    // The phase is used as an index, so its enum must number capture, target and bubble as 0, 1
    // and 2.
    out += APage.Name(i.CurrentTargetNodeId) + ":" + "CTB"[i.Phase];
    // Works only while ListenerSequence is the listener's position in Listeners(), which doesn't
    // hold for startup dispatches; those are recorded without labels.
    if (ALabels) out += ":" + U8(APage.Runtime.Listeners()[static_cast<size_t>(i.ListenerSequence)].EventObjectName);
    out += " ";
  }
  // The bar and flag are written even when no listener ran, so an event that reached nobody still
  // gives "| 0" to compare.
  return out + "| " + (AResult.DefaultPrevented ? "1" : "0");
}

// Cuts each token at its second colon: "S btn:T:r1 | 1" becomes "S btn:T | 1". Runs of spaces
// shrink to one, so both sides of a comparison should pass through here.
std::string WithoutLabels(const std::string& ALine) {
  std::stringstream in(ALine);
  std::string out;
  for (std::string token; in >> token;) {
    // For a token without a colon, such as "S" or "|", first is npos and first + 1 wraps to 0. The
    // second search then finds nothing either, and the token is kept whole.
    const size_t first = token.find(':'), second = token.find(':', first + 1);
    out += (second == std::string::npos ? token : token.substr(0, second)) + " ";
  }
  return out.empty() ? out : out.substr(0, out.size() - 1);
}

// Maps a key such as "nest D2" to its explanation. Blank lines and lines starting with # are
// skipped, and a repeated key counts once.
std::map<std::string, std::string> IntendedDifferences() {
  std::map<std::string, std::string> out;
  std::stringstream lines(zef::test::ReadText(std::string(ZEF_SOURCE_DIR) + "/tests/htmlviewer/event_jsdom_differences.txt"));
  for (std::string l; std::getline(lines, l);) {
    if (l.empty() || l[0] == '#') continue;
    // Two spaces end the key, because the key itself contains a single one between page name and
    // dispatch number.
    const size_t gap = l.find("  ");
    out[l.substr(0, gap)] = l.substr(gap + 2);
  }
  return out;
}

TEST(HtmlEventRuntimeJsdom, DispatchOrderAgrees) {
  ZEF_REQUIRE_TOOLS("node");
  ZEF_REQUIRE_FILES("/usr/share/nodejs/jsdom");
  const auto differences = IntendedDifferences();
  // All pages in one run of node: jsdom's start-up is most of its time.
  std::string input;
  // Each page is sent as its dispatch lines, a "----" line and the HTML, with "====" between
  // pages.
  for (const TOraclePage& p : Pages()) {
    if (!input.empty()) input += "\n====\n";
    for (const TDispatch& d : p.Dispatches)
      input += std::string(d.Type) + " " + d.Target + " " + (d.Bubbles ? "1" : "0") + " " + (d.Cancelable ? "1" : "0") + "\n";
    input += "----\n" + Html(p);
  }
  const std::string output = zef::test::html::RunJsdomEventDispatch(input);
  ASSERT_FALSE(output.empty());
  std::vector<std::vector<std::string>> wanted;
  std::stringstream lines(output);
  // A line starting with "== " opens the next page's results, and the lines after it are that
  // page's records. Anything printed before the first such line is dropped.
  for (std::string l; std::getline(lines, l);) {
    if (l.starts_with("== "))
      wanted.emplace_back();
    else if (!wanted.empty())
      wanted.back().push_back(l);
  }
  // Has to stop the test, since the loop below indexes wanted by page number.
  ASSERT_EQ(wanted.size(), Pages().size());
  size_t differing = 0;
  for (size_t pageIndex = 0; pageIndex < Pages().size(); ++pageIndex) {
    const TOraclePage& p = Pages()[pageIndex];
    const std::string html = Html(p);
    const std::vector<std::string>& want = wanted[pageIndex];
    TEventPage page(html);
    std::vector<std::string> got;
    // Startup dispatches were made by the page's own script during loading, so their records come
    // before those of the dispatches made from here, and jsdom's lines must arrive in the same
    // order.
    for (int32_t i = 0; i < page.Runtime.StartupDispatchCount(); ++i) {
      THtmlViewerDomEventResult s;
      page.Runtime.TryGetStartupDispatch(i, s);
      // A startup invocation carries the listener's place at the time it ran, not after the load's sort.
      got.push_back("S " + Records(page, s, false));
    }
    for (const TDispatch& d : p.Dispatches)
      got.push_back("D " + Records(page, page.Dispatch(d.Type, d.Target, d.Bubbles, d.Cancelable), true));
    // A different count would pair the wrong records and let the loop read past the end of want.
    ASSERT_EQ(got.size(), want.size()) << p.Name;
    // Startup and host dispatches are numbered separately from 1, so the "startup" page has S1 to
    // S3 and then D1.
    int32_t startup = 0, host = 0;
    for (size_t i = 0; i < got.size(); ++i) {
      const bool isStartup = got[i][0] == 'S';
      const std::string key = std::string(p.Name) + " " + (isStartup ? "S" : "D") +
                              std::to_string(isStartup ? ++startup : ++host);
      // jsdom's records carry labels for startup dispatches too. They are removed because ours
      // have none, so only target, phase and the default flag are compared there.
      const std::string a = isStartup ? WithoutLabels(want[i]) : want[i];
      const std::string b = isStartup ? WithoutLabels(got[i]) : got[i];
      if (differences.contains(key)) {
        // A listed difference must really differ; once the two sides agree, the entry has to leave
        // the file.
        EXPECT_NE(b, a) << key << " is listed as a difference but agrees";
        ++differing;
      } else {
        EXPECT_EQ(b, a) << key << "\n" << html;
      }
    }
  }
  // Catches entries that match no dispatch, for instance after a page was renamed or a dispatch
  // removed, which the loop would never look up.
  EXPECT_EQ(differing, differences.size());
}

}  // namespace uHtmlViewerJavaScriptEventRuntime_Jsdom_test
