// The event runtime: loading the listener statements of a page's script elements, the
// registration rules (duplicates, capture, once, signals, definitions in order), startup
// dispatches, dispatch through the phases with the flags read from the bodies, and listener body
// preparation.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/dom/uHtmlViewerRegEx.h"
#include "htmlviewer/script/uHtmlViewerJavaScriptEventRuntime.h"
#include "htmlviewer/script/uHtmlViewerJavaScriptEventRuntime.Internal.h"
#include "htmlviewer/script/uHtmlViewerJavaScriptFormEvents.h"
#include "tests/htmlviewer/HtmlEventRuntimeTestSupport.h"

namespace uHtmlViewerJavaScriptEventRuntime_test {

using zef::test::html::TEventPage;
using zef::test::html::U;
using zef::test::html::U8;

// Shared page for this test file, with its body left open so that Page can append a script. The
// form's children are i at index 0 and b at index 1, and d stands outside the form. The derived
// binding case counts on that order when it reads children[1], and the dispatch cases count on b
// being nested in f.
const std::string kBody =
    "<html><body><form id=\"f\"><input id=\"i\"><button id=\"b\">go</button></form><div id=\"d\"></div>";

// The script goes after the elements and becomes the page's single script block. Cases that need
// two blocks, or other positions, build their HTML directly.
std::string Page(const std::string& AScript) { return kBody + "<script>" + AScript + "</script></body></html>"; }

// The last two inputs mention a script but hold no complete element. One lacks the closing tag. In
// the other the opening tag has no ">" of its own, so it runs on to the ">" of "</script>", and no
// closing tag is left after it.
TEST(HtmlEventRuntime, EmptyLoadsLeaveTheRuntimeEmpty) {
  for (const char* html : {"", "  \n\t ", "<p>no script</p>", "<script>document.addEventListener('x', function(e){});",
                           "<script document.addEventListener('x', function(e){});</script>"}) {
    THtmlViewerJavaScriptEventRuntime runtime;
    runtime.LoadHtml(U(html));
    EXPECT_EQ(runtime.ListenerCount(), 0) << html;
    EXPECT_EQ(runtime.StartupDispatchCount(), 0) << html;
  }
  THtmlViewerJavaScriptEventRuntime runtime;
  // This load leaves one listener behind, so the next one shows that a load replaces earlier state
  // instead of adding to it. LoadDocument gets HTML with a valid listener but a null document, and
  // the result is an empty runtime whose document id is 0.
  runtime.LoadHtml(U(Page("document.addEventListener('x', function(e){}); document.dispatchEvent(new Event('x'));")));
  ASSERT_EQ(runtime.ListenerCount(), 1);
  runtime.LoadDocument(U(Page("document.addEventListener('x', function(e){});")), nullptr);
  EXPECT_EQ(runtime.ListenerCount(), 0);
  EXPECT_EQ(runtime.StartupDispatchCount(), 0);
  EXPECT_EQ(runtime.DocumentNodeId(), 0u);
}

// Which listeners a page's scripts register, as TEventPage::Listeners prints them.
TEST(HtmlEventRuntime, RegistrationRules) {
  struct TCase {
    const char* Name;
    std::string Html;
    // Space-separated entries in registration order, each written as target:type:kind. Flag
    // letters follow the kind directly: c for capture, o for once, p for passive.
    // "window:k:functionop" is thus a function callback with once and passive set.
    const char* Listeners;
  };
  // In the duplicates case four calls leave two listeners. 'X' with H counts as 'x' with h because
  // case is ignored, and the options form {capture: true} names the same phase as a plain true. In
  // the abort case 'a' is registered and then dropped by c.abort(), 'c' is refused because its
  // signal is already aborted, and 'b' stays because c2 is a separate controller.
  const TCase cases[] = {
      {"inline on a bound variable", Page("const b = document.getElementById('b'); b.addEventListener('click', "
                                          "function (e) { e.preventDefault(); });"),
       "b:click:inline"},
      {"callback of an earlier block, element of an earlier block not carried over",
       kBody + "<script>function h(e) {} const el = document.getElementById('d');</script><script>"
               "document.getElementById('b').addEventListener('click', h); el.addEventListener('click', h);</script>",
       "b:click:function"},
      {"callback of a later block is not seen",
       kBody + "<script>window.addEventListener('load', onLoad);</script><script>function onLoad(e) {}</script>",
       ""},
      {"duplicates once, capture and non-capture twice",
       Page("function h(e) {} const d = document.getElementById('d'); d.addEventListener('x', h); "
            "d.addEventListener('X', H); d.addEventListener('x', h, true); d.addEventListener('x', h, {capture: true});"),
       "d:x:function d:x:functionc"},
      {"once and passive options", Page("function h(e) {} window.addEventListener('k', h, {once: true, passive: true});"),
       "window:k:functionop"},
      {"statements inside a taken range are not top level",
       Page("function f() { document.addEventListener('a', f); document.dispatchEvent(new Event('a')); } "
            "document.addEventListener('b', function (e) { document.addEventListener('c', f); });"),
       "document:b:inline"},
      {"a variable's arrow function is defined in source order",
       Page("document.addEventListener('x', h); const h = (e) => { e.preventDefault(); }; "
            "document.addEventListener('y', h);"),
       "document:y:variable"},
      {"handleEvent objects", Page("const o = { handleEvent(ev) { ev.preventDefault(); } }; "
                                   "window.addEventListener('z', o);"),
       "window:z:object"},
      {"receiver names ignore case", Page("function OnLoad(e) {} WINDOW.addEventListener('load', onload);"),
       "window:load:function"},
      {"aborted before and after registration",
       Page("function h(e) {} const c = new AbortController(); const c2 = new AbortController(); "
            "document.addEventListener('a', h, {signal: c.signal}); window.addEventListener('b', h, {signal: c2.signal});"
            " c.abort(); document.addEventListener('c', h, {signal: c.signal});"),
       "window:b:function"},
      {"a signal of an undeclared controller registers nothing",
       Page("function h(e) {} document.addEventListener('a', h, {signal: nope.signal});"), ""},
      {"removeEventListener removes the same phase only",
       Page("function h(e) {} const d = document.getElementById('d'); d.addEventListener('x', h); "
            "d.addEventListener('x', h, true); d.removeEventListener('x', h);"),
       "d:x:functionc"},
      {"derived bindings: alias written before its source, children and closest",
       Page("const a2 = a1; const a1 = document.getElementById('f'); const c = a1.children[1]; "
            "const up = c.closest('form'); a2.addEventListener('p', function () {}); "
            "c.addEventListener('q', function () {}); up.addEventListener('r', function () {});"),
       "f:p:inline b:q:inline f:r:inline"},
      {"a created element named by a later id assignment or setAttribute",
       Page("const n = document.createElement('div'); n.addEventListener('k', function () {}); n.id = 'd'; "
            "const m = document.createElement('span'); m.setAttribute('id', 'i'); m.addEventListener('m', function () {});"),
       "d:k:inline i:m:inline"},
      {"an unbound receiver and an empty id register nothing",
       Page("const x = document.getElementById(''); x.addEventListener('a', function () {}); "
            "nothing.addEventListener('b', function () {});"),
       ""},
  };
  // Each case gets its own page, so no binding, controller or listener carries over from the case
  // before. The comparison is of the whole printed list, so an extra listener fails a case just as
  // a lost one does.
  for (const TCase& c : cases) {
    TEventPage page(c.Html);
    EXPECT_EQ(page.Listeners(), c.Listeners) << c.Name;
  }
}

TEST(HtmlEventRuntime, PositionsIdentitiesAndOrderFollowTheSource) {
  // The second block's statements come first in the page only through their positions.
  const std::string first = "<script>function h(e) {}\ndocument.addEventListener('late', h);</script>";
  const std::string second = "<script>window.addEventListener('early', function (ev) {});</script>";
  // The block named second is placed in front, so 'early' has to come out as listener 0 although
  // its string is declared later.
  const std::string html = "<html><body>" + second + first + "</body></html>";
  TEventPage page(html);
  const auto& listeners = page.Runtime.Listeners();
  ASSERT_EQ(listeners.size(), 2u);
  // Both bases are one-based positions of the "<script>" tag, not of the text inside it. Starting
  // the second search at base1 is enough to skip the first tag, since base1 already lies one
  // character past that tag's "<".
  const int32_t base1 = static_cast<int32_t>(html.find("<script>")) + 1;
  const int32_t base2 = static_cast<int32_t>(html.find("<script>", base1)) + 1;
  // An identity is the callback kind, the base of its script element, and the one-based position
  // within the script text of the statement that supplies the callback. The inline listener opens
  // its script, hence the 1.
  EXPECT_EQ(U8(listeners[0].CallbackIdentity), "inline:" + std::to_string(base1) + ":1");
  EXPECT_EQ(listeners[0].SourceIndex, base1 + 1);
  EXPECT_EQ(U8(listeners[0].EventObjectName), "ev");
  EXPECT_EQ(U8(listeners[1].CallbackIdentity), "function:" + std::to_string(base2) + ":1");
  // The declaration line with its newline is 17 characters long, so the addEventListener statement
  // starts at one-based position 18 of the script. The identity checked above still ends in 1,
  // because it points at the declaration of h and not at the call that registers it.
  EXPECT_EQ(listeners[1].SourceIndex, base2 + static_cast<int32_t>(std::string("function h(e) {}\n").size()) + 1);
  EXPECT_EQ(listeners[0].Sequence, 0);
  EXPECT_EQ(listeners[1].Sequence, 1);
  // Positions count UTF-16 code units: a character outside the BMP before the script moves them by two.
  TEventPage wide("<html><body><p>\xF0\x9F\x98\x80</p><script>document.addEventListener('a', function () {});"
                  "</script></body></html>");
  ASSERT_EQ(wide.Runtime.Listeners().size(), 1u);
  // "<html><body><p>" takes 15 units, the emoji 2 and "</p>" 4, so the tag sits at index 21, or 22
  // counted from one. Counting UTF-8 bytes would give 24, and counting code points 21.
  EXPECT_EQ(U8(wide.Runtime.Listeners()[0].CallbackIdentity), "inline:22:1");
}

TEST(HtmlEventRuntime, ElementIdsAndTheWindowId) {
  TEventPage page("<html><body><p id=\"Same\">a</p><p id=\" same \">b</p><script></script></body></html>");
  uint64_t id = 0;
  // Both paragraphs have the same id once case and surrounding blanks are ignored. Each spelling
  // asked for has to find the first one in the document, so the second does not replace it.
  for (const char* asked : {"same", "SAME", " Same "}) {
    EXPECT_TRUE(page.Runtime.TryFindElementNodeId(U(asked), id));
    EXPECT_EQ(id, page.Ids.at("Same")) << asked;
  }
  EXPECT_FALSE(page.Runtime.TryFindElementNodeId(u"other", id));
  // The id still held the node found by the loop, so this checks that a failed lookup clears its
  // output to 0.
  EXPECT_EQ(id, 0u);
  // The window has an id of its own, with all 64 bits set, and can be passed as a dispatch target
  // like a node id.
  EXPECT_EQ(THtmlViewerJavaScriptEventRuntime::kWindowNodeId, ~uint64_t{0});
}

TEST(HtmlEventRuntime, StartupDispatches) {
  TEventPage page(Page("const d = document.getElementById('d'); d.dispatchEvent(new Event('ready')); "
                       "d.addEventListener('ready', function (e) { e.preventDefault(); }); "
                       "d.dispatchEvent(new CustomEvent('ready', {bubbles: true, cancelable: true, detail: 'hi'})); "
                       "d.dispatchEvent(new CustomEvent('n', {detail: 2.5e3})); d.dispatchEvent(new Event('n', {detail: 1}));"
                       "missing.dispatchEvent(new Event('ready'));"));
  // The script has five dispatchEvent calls. The one on missing has no bound receiver and is not
  // recorded, which leaves indexes 0 to 3.
  ASSERT_EQ(page.Runtime.StartupDispatchCount(), 4);
  THtmlViewerDomEventResult r;
  ASSERT_TRUE(page.Runtime.TryGetStartupDispatch(0, r));
  // Statements take effect in source order. This dispatch comes before the listener is registered,
  // so it reaches nothing, yet it is recorded and returns true because nothing prevented it.
  EXPECT_TRUE(r.Invocations.empty());
  EXPECT_FALSE(r.IsTrusted);
  EXPECT_TRUE(r.DispatchReturnValue);
  ASSERT_TRUE(page.Runtime.TryGetStartupDispatch(1, r));
  EXPECT_EQ(page.Order(r), "d:T");
  // The options set bubbles and cancelable, while composed was not given and stays false. Because
  // the event is cancelable, preventDefault takes effect and the return value turns false.
  EXPECT_TRUE(r.Bubbles && r.Cancelable && !r.Composed && r.DefaultPrevented && !r.DispatchReturnValue);
  EXPECT_EQ(r.DetailKind, hdedString);
  EXPECT_EQ(U8(r.DetailText), "hi");
  ASSERT_TRUE(page.Runtime.TryGetStartupDispatch(2, r));
  EXPECT_EQ(r.DetailKind, hdedNumber);
  // A numeric detail keeps its source spelling. It is not evaluated and printed again as 2500.
  EXPECT_EQ(U8(r.DetailText), "2.5e3");
  ASSERT_TRUE(page.Runtime.TryGetStartupDispatch(3, r));
  // The fourth dispatch passes a detail too, but to a plain Event, which has no such option, so
  // the kind stays undefined.
  EXPECT_EQ(r.DetailKind, hdedUndefined);
  // The indexes just outside 0 to 3. The stale type is written first so that the check can tell a
  // result that was cleared from one that was left untouched.
  for (const int32_t index : {-1, 4}) {
    r.EventType = u"stale";
    EXPECT_FALSE(page.Runtime.TryGetStartupDispatch(index, r));
    EXPECT_TRUE(r.EventType.empty() && r.Invocations.empty());
  }
}

// Dispatch through the phases with the flags the bodies set; each case loads its own script on
// the same form.
TEST(HtmlEventRuntime, DispatchPhasesAndFlags) {
  // Five listeners with the sequence numbers 0 for f's capture listener, 1 and 2 for b's plain
  // ones, 3 for b's capture listener and 4 for document. The capture listener of b is registered
  // after the plain ones on purpose, so that running order and source order differ at the target.
  const char* const kListeners =
      "const f = document.getElementById('f'); const b = document.getElementById('b'); "
      "f.addEventListener('click', function (e) { %F% }, true); "
      "b.addEventListener('click', function (e) { %B1% }); b.addEventListener('click', function (e) { %B2% }); "
      "b.addEventListener('click', function (e) { %BC% }, true); "
      "document.addEventListener('click', function (e) { });";
  // Fills the four slots in the order form, first, second, capture. The result of find is used
  // unchecked, so every placeholder must be present in kListeners, and an inserted body must not
  // contain a placeholder that is replaced later.
  auto script = [&](std::string f, std::string b1, std::string b2, std::string bc) {
    std::string s = kListeners;
    for (auto [k, v] : {std::pair<std::string, std::string>{"%F%", f}, {"%B1%", b1}, {"%B2%", b2}, {"%BC%", bc}})
      s.replace(s.find(k), k.size(), v);
    return s;
  };
  const std::string plain = script("", "", "", ""), stopForm = script("event.stopPropagation();", "", "", "");
  const std::string stopCapture = script("", "", "", "e.stopPropagation();");
  const std::string immediate = script("", "e.stopImmediatePropagation();", "", "");
  // The call is present in the text but its condition is false. A runtime that merely searched the
  // body for preventDefault would report the event as prevented, whereas taken needs the value of
  // n to be followed to reach the call.
  const std::string notTaken = script("", "if (false) { e.preventDefault(); }", "", "");
  const std::string taken = script("", "let n = 2; if (n > 1) { e.preventDefault(); }", "", "");
  const std::string cancelBubble = script("", "", "e.cancelBubble = true;", "");
  struct TRun {
    const char* Name;
    const std::string* Script;
    bool Bubbles, Cancelable;
    // Entries of node and phase, with C for capture, T for target and B for bubble. A capture
    // listener on the target itself is printed as T, which is why b appears as T three times in a
    // full run.
    const char* Order;
    bool Prevented, Stopped;
  };
  // A plain stop ends the dispatch after the current node, so a stop in b's capture listener still
  // lets both other listeners of b run and keeps the event from document. The immediate stop also
  // cuts the current node short: b's capture listener runs, then the first plain one stops, giving
  // two b:T entries. The same script serves "branch taken" and "not cancelable", so those two
  // differ in the event alone.
  const TRun runs[] = {
      {"capture, target, bubble", &plain, true, true, "f:C b:T b:T b:T document:B", false, false},
      {"not bubbling", &plain, false, true, "f:C b:T b:T b:T", false, false},
      {"stopped in the form's capture listener", &stopForm, true, true, "f:C", false, true},
      {"stopped in the target's capture listener", &stopCapture, true, true, "f:C b:T b:T b:T", false, true},
      {"immediate stop", &immediate, true, true, "f:C b:T b:T", false, true},
      {"branch not taken", &notTaken, true, true, "f:C b:T b:T b:T document:B", false, false},
      {"branch taken", &taken, true, true, "f:C b:T b:T b:T document:B", true, false},
      {"not cancelable", &taken, true, false, "f:C b:T b:T b:T document:B", false, false},
      {"cancelBubble", &cancelBubble, true, true, "f:C b:T b:T b:T", false, true},
  };
  for (const TRun& run : runs) {
    TEventPage page(Page(*run.Script));
    // Starts as false, so the check passes only if Dispatch writes true to it.
    bool ok = false;
    const auto r = page.Dispatch("click", "b", run.Bubbles, run.Cancelable, &ok);
    EXPECT_TRUE(ok) << run.Name;
    EXPECT_EQ(page.Order(r), run.Order) << run.Name;
    EXPECT_EQ(r.DefaultPrevented, run.Prevented) << run.Name;
    EXPECT_EQ(r.DispatchReturnValue, !run.Prevented) << run.Name;
    EXPECT_EQ(r.PropagationStopped, run.Stopped) << run.Name;
  }
  TEventPage page(Page(plain));
  // The capture listener of the target runs first; its Sequence is its place in the source.
  const auto r = page.Dispatch("CLICK", "b");
  ASSERT_EQ(r.Invocations.size(), 5u);
  EXPECT_TRUE(r.Invocations[1].Capture);
  EXPECT_EQ(r.Invocations[1].ListenerSequence, 3);
  EXPECT_EQ(U8(r.EventType), "click");
  EXPECT_EQ(U8(r.DiagnosticText), "DOM event click dispatched to 5 listener(s), defaultPrevented=False");
}

TEST(HtmlEventRuntime, OncePassiveWindowAndRefusedTargets) {
  TEventPage page(Page("window.addEventListener('w', function (e) {}); document.addEventListener('w', function (e) {});"
                       "const i = document.getElementById('i'); "
                       "i.addEventListener('k', function (e) { e.preventDefault(); }, {once: true}); "
                       "i.addEventListener('p', function (e) { e.preventDefault(); }, {passive: true});"));
  // With the window as target, document's listener for the same type does not run. For a target
  // inside the page the window is the last bubbling step, after document, as the next check shows.
  EXPECT_EQ(page.Order(page.Dispatch("w", "window")), "window:T");
  EXPECT_EQ(page.Order(page.Dispatch("w", "i")), "document:B window:B");
  // Taken before the first 'k' dispatch, so the drop to 3 further down can be put down to the once
  // listener being removed after it ran. Its preventDefault still counts for the dispatch that
  // used it up.
  EXPECT_EQ(page.Runtime.ListenerCount(), 4);
  auto r = page.Dispatch("k", "i");
  EXPECT_EQ(page.Order(r), "i:T");
  EXPECT_TRUE(r.DefaultPrevented);
  EXPECT_EQ(page.Runtime.ListenerCount(), 3);
  EXPECT_EQ(page.Order(page.Dispatch("k", "i")), "");
  r = page.Dispatch("p", "i");
  EXPECT_EQ(page.Order(r), "i:T");
  // The listener ran, as its T entry shows, but being passive it cannot cancel. The 'k' dispatch
  // above used the same default arguments and was prevented, so the event itself was cancelable.
  EXPECT_FALSE(r.DefaultPrevented);
  // An empty type on a real element, a proper type on target 0, and a proper type on an id that
  // belongs to no node. All three are refused with the same message, including the first, where
  // the target does exist.
  for (const auto& [type, target] : {std::pair<std::string, uint64_t>{"", page.Ids.at("i")}, {" k ", 0},
                                     {"k", 0x7F00000000000000ull}}) {
    THtmlViewerDomEventResult refused;
    EXPECT_FALSE(page.Runtime.DispatchEvent(U(type), target, true, true, refused));
    EXPECT_EQ(U8(refused.DiagnosticText), "DOM event target is not part of the document");
    // A refusal reports false here, unlike a dispatch that finds no listener and returns true.
    // Callers can't read this flag alone as "default prevented".
    EXPECT_FALSE(refused.DispatchReturnValue);
    EXPECT_TRUE(refused.Invocations.empty());
  }
}

TEST(HtmlEventRuntime, CustomValidityAndListenerFailures) {
  // All listeners sit on the form while the events are sent to the input, so they are reached by
  // bubbling. That makes e.target the input and this the form, and the two setCustomValidity calls
  // land on different nodes.
  TEventPage page(Page(
      "const f = document.getElementById('f'); "
      "f.addEventListener('input', function (e) { e.target.setCustomValidity('Too short'); this.setCustomValidity(''); });"
      "f.addEventListener('t', function (e) { e.preventDefault(); throw new Error('bad'); });"
      "f.addEventListener('l', function (e) { e.preventDefault(); break; });"
      "function check(e) { for (const k of [1]) { log(k); } return true; }"
      "f.addEventListener('p', function (e) { if (check(e)) { e.preventDefault(); } });"));
  auto r = page.Dispatch("input", "i");
  // Changes are listed in the order of the calls. The empty message is kept as an entry too, since
  // an empty string is how a script clears an earlier message.
  ASSERT_EQ(r.CustomValidityChanges.size(), 2u);
  EXPECT_EQ(r.CustomValidityChanges[0].TargetNodeId, page.Ids.at("i"));
  EXPECT_EQ(U8(r.CustomValidityChanges[0].MessageText), "Too short");
  EXPECT_EQ(r.CustomValidityChanges[1].TargetNodeId, page.Ids.at("f"));
  EXPECT_EQ(U8(r.CustomValidityChanges[1].MessageText), "");
  // A throw keeps the flags of what ran before it; a loop control statement outside a loop keeps none.
  r = page.Dispatch("t", "i");
  EXPECT_TRUE(r.DefaultPrevented);
  EXPECT_EQ(U8(r.DiagnosticText), "Listener execution stopped after an uncaught throw: Error: bad; DOM event t "
                                   "dispatched to 1 listener(s), defaultPrevented=True");
  r = page.Dispatch("l", "i");
  EXPECT_FALSE(r.DefaultPrevented);
  EXPECT_EQ(U8(r.DiagnosticText), "Listener execution rejected a loop control statement outside a loop; DOM event l "
                                   "dispatched to 1 listener(s), defaultPrevented=False");
  // A helper with a return value that the lowering cannot make one expression poisons the listener.
  r = page.Dispatch("p", "i");
  // check has a loop in front of its return, so there is no single expression to put into the if
  // condition. The listener is still registered and counted as dispatched to, but its
  // preventDefault has no effect.
  EXPECT_FALSE(r.DefaultPrevented);
  EXPECT_EQ(U8(r.DiagnosticText), "Listener execution rejected by a declaration early error; DOM event p dispatched "
                                   "to 1 listener(s), defaultPrevented=False");
}

TEST(HtmlEventRuntime, ListenerBodiesInlineHelperCalls) {
  struct TCase {
    const char* Script;
    // Compared character for character, blanks included. A helper used as a statement brings the
    // blanks inside its braces with it, and the semicolon of the call stays behind, which gives
    // the "; ;" endings.
    const char* Body;
  };
  // Arguments and returned expressions are put in parentheses so that operators around them cannot
  // regroup, while the event parameter becomes the caller's bare event name. For f(event), a takes
  // its default (1) and b becomes ((1) + 1). For f(event, undefined, 7), undefined also selects
  // the default of a. A helper that calls itself is expanded once, and calls with too many or too
  // few arguments, or made through an object, are left alone.
  const TCase cases[] = {
      {"function isOk(e, n) { return n > 2; } "
       "document.addEventListener('a', function (event) { if (isOk(event, 5)) { event.preventDefault(); } });",
       " if (((5) > 2)) { event.preventDefault(); } "},
      {"function log(e) { console.log(e.type); } document.addEventListener('a', function (ev) { log(ev); });",
       "  console.log(ev.type); ; "},
      {"const f = (e) => e.target.value.length > 3; document.addEventListener('a', function (event) { f(event); });",
       " (event.target.value.length > 3); "},
      {"function self(e) { self(e); } document.addEventListener('a', function (e) { self(e); });",
       "  self(e); ; "},
      {"function f(e, a = 1, b = a + 1) { return a + b; } "
       "document.addEventListener('a', function (event) { let s = f(event); let t = f(event, undefined, 7); });",
       " let s = ((1) + ((1) + 1)); let t = ((1) + (7)); "},
      {"function two(e, a) { x(a); } document.addEventListener('a', function (e) { two(e, 1, 2); two(e); obj.two(e); });",
       " two(e, 1, 2); two(e); obj.two(e); "},
  };
  for (const TCase& c : cases) {
    TEventPage page(Page(c.Script));
    // An assertion rather than an expectation, because the next line indexes the first listener.
    ASSERT_EQ(page.Runtime.Listeners().size(), 1u) << c.Script;
    EXPECT_EQ(U8(page.Runtime.Listeners()[0].BodyText), c.Body) << c.Script;
  }
}

TEST(HtmlEventRuntime, HelperInliningStopsAtTheDepthLimit) {
  // f1 calls f2 ... f9 calls mark: the listener's own body is depth 0, so f1 to f8 are expanded
  // and f8's body keeps its call of f9.
  std::string script;
  // Builds a chain in which each function has the next call as its whole body, and f9 calls the
  // undeclared mark.
  for (int i = 1; i <= 9; ++i)
    script += "function f" + std::to_string(i) + "(e) { " + (i < 9 ? "f" + std::to_string(i + 1) : "mark") + "(e); }\n";
  script += "document.addEventListener('a', function (e) { f1(e); });";
  TEventPage page(Page(script));
  ASSERT_EQ(page.Runtime.Listeners().size(), 1u);
  const std::string body = U8(page.Runtime.Listeners()[0].BodyText);
  // The three checks pin the limit from both sides. A remaining "f8(" would mean expansion ended
  // too early, and "mark" would show that f9 had been expanded as well.
  EXPECT_NE(body.find("f9(e)"), std::string::npos) << body;
  EXPECT_EQ(body.find("f8("), std::string::npos) << body;
  EXPECT_EQ(body.find("mark"), std::string::npos) << body;
}

// The range test is a lookup in merged interiors: it must answer as the test of every recorded
// range (start < position < start + length) does, for nested, touching and empty ranges alike.
TEST(HtmlEventRuntime, SourceRangeTestAgreesWithEveryRange) {
  // A fixed seed repeats the same rounds on each run, so the round and position in a failure
  // message are enough to reproduce it.
  std::mt19937 rng(11);
  for (int round = 0; round < 200; ++round) {
    TScriptLoadContext context;
    const int ranges = static_cast<int>(rng() % 8);
    for (int i = 0; i < ranges; ++i) {
      // The end lies between from - 1, which makes an empty range, and from + 10. The largest
      // possible end is 50, so the positions 0 to 55 tested below extend past every range on both
      // sides.
      const int32_t from = 1 + static_cast<int32_t>(rng() % 40), to = from + static_cast<int32_t>(rng() % 12) - 1;
      AddSourceRange(context, from, to);
    }
    for (int32_t p = 0; p < 56; ++p) {
      bool want = false;
      // Both borders are outside. A range with start 10 and length 5 contains 11 to 14, but
      // neither 10 nor 15. A round with no ranges expects false everywhere.
      for (const auto& [start, length] : context.SourceRanges) want |= start < p && p < start + length;
      ASSERT_EQ(IsInsideSourceRange(context, p), want) << "round " << round << " position " << p;
    }
  }
}

// The one-pass scan finds exactly the script elements that the pattern finds, on random pages
// of tag fragments, including the long s that the pattern's case folding takes for an s.
TEST(HtmlEventRuntime, ScriptElementScanAgreesWithThePattern) {
  // Besides whole tags the list has parts that join up, such as "<script" followed by a newline
  // and ">", and the near miss "<scripts>", which fails the word boundary. The literals are split
  // before "cript" because the c would otherwise be read as another digit of the hex escape.
  const char* const kPieces[] = {"<script>", "</script>", "<SCRIPT type=x>", "</ScRiPt>", "<scripts>", "<script",
                                 ">", "x", "<", "</script", "\xC5\xBF", "<\xC5\xBF" "cript>", "</\xC5\xBF" "cript>", "\n"};
  std::mt19937 rng(7);
  for (int page = 0; page < 400; ++page) {
    std::string html;
    const int pieces = 1 + static_cast<int>(rng() % 14);
    for (int i = 0; i < pieces; ++i) html += kPieces[rng() % std::size(kPieces)];
    const std::u16string text = U(html);
    std::string want, got;
    // The dot also matches newlines, and the lazy group ends at the first closing tag. Each match
    // is written as start, content start and content length, so "<script>x</script>" gives
    // "0/8/1". Agreement therefore covers the content borders as well as the number of elements.
    for (const TMatch& m : TCachedRegEx::Matches(text, u"(?is)<script\\b[^>]*>(.*?)</script>"))
      want += std::to_string(m.Index) + "/" + std::to_string(m.Groups[1].Index) + "/" +
              std::to_string(m.Groups[1].Length) + " ";
    for (const auto& s : zef::html::detail_events::FindScriptElementSpans(text))
      got += std::to_string(s.Start) + "/" + std::to_string(s.ContentStart) + "/" + std::to_string(s.ContentLength) +
             " ";
    EXPECT_EQ(got, want) << html;
  }
}

}  // namespace uHtmlViewerJavaScriptEventRuntime_test

namespace uHtmlViewerJavaScriptEventRuntime_test {

// The runtime behind the form state's hook: a startup dispatch's custom validity reaches the
// control at load, and typing raises "input", whose listener sets the message again.
TEST(HtmlEventRuntime, FormStateThroughTheHook) {
  const std::u16string html = U(
      "<html><body><form id=\"f\"><input id=\"name\" name=\"n\"></form><script>"
      "const n = document.getElementById('name');"
      "n.addEventListener('check', function (e) { e.target.setCustomValidity('Required at start'); });"
      "n.addEventListener('input', function (e) { if (e.type === 'input') { this.setCustomValidity('Too short'); } });"
      "n.dispatchEvent(new Event('check'));</script></body></html>");
  THtmlViewerFormState state;
  // The runtime is installed and script events are switched on before the page is loaded, because
  // the startup dispatch checked below happens during the load.
  state.SetScriptEventRuntime(std::make_unique<THtmlViewerFormScriptEventRuntime>());
  state.SetScriptEventsEnabled(true);
  state.LoadHtml(html, u"");
  ASSERT_EQ(state.ScriptStartupDispatchCount(), 1);
  THtmlViewerFormEventResult startup;
  ASSERT_TRUE(state.TryGetScriptStartupDispatch(0, startup));
  EXPECT_EQ(startup.InvocationCount, 1);
  // The page has a single control, so the front one is the input that the script calls n.
  const uint64_t input = state.Controls().front()->NodeId;
  EXPECT_EQ(U8(state.FindControl(input)->CustomValidityMessage), "Required at start");
  ASSERT_TRUE(state.SetControlValue(input, u"ab"));
  // The control is looked up again after the change. The new text proves that setting the value
  // raised "input" and that the listener's message replaced the one from startup.
  EXPECT_EQ(U8(state.FindControl(input)->CustomValidityMessage), "Too short");
  THtmlViewerFormEventResult r;
  // A target of 0 is refused through the form state just as in the runtime itself, and the
  // diagnostic arrives unchanged.
  EXPECT_FALSE(state.DispatchScriptEvent(u"input", 0, true, true, r));
  EXPECT_EQ(U8(r.DiagnosticText), "DOM event target is not part of the document");
}

}  // namespace uHtmlViewerJavaScriptEventRuntime_test
