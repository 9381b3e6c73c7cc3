// The internal startup-script pass end to end: page fixtures against the changed HTML and the
// exact diagnostic line, the load order of statements, microtasks, DOMContentLoaded handlers and
// timers, task extraction, the text cap, and hostile delays and shapes.
#include <gtest/gtest.h>

#include <string>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerJavaScriptEngine_StartupPass_test {

using zef::test::html::U;
using zef::test::html::U8;

// Runs the pass with the engine switched on and checks on each call what callers rely on: the
// return value equals Applied, and a page without an applied change comes back character for
// character.
THtmlViewerJavaScriptResult RunPass(const std::string& AHtml, int32_t ADelay = 1200, float AWidth = 800) {
  THtmlViewerPrepareOptions o = DefaultPipelineOptions(AWidth);
  o.EnableJavaScriptEngine = true;
  o.JavaScriptDelayMs = ADelay;
  THtmlViewerJavaScriptResult r;
  const bool ok = RunInternalJavaScriptPass(U(AHtml), o, r);
  EXPECT_EQ(ok, r.Applied);
  if (!r.Applied) {
    EXPECT_EQ(r.OutputHtml, U(AHtml));
  }
  return r;
}

// The body's text after the pass, for order checks.
std::string BodyOf(const THtmlViewerJavaScriptResult& AResult) {
  const std::string html = U8(AResult.OutputHtml);
  // The pages write id=o without quotes. The quoted form appears once the changed element has been
  // written anew, so an untouched paragraph gives an empty string here.
  const size_t a = html.find("<p id=\"o\">");
  const size_t b = html.find("</p>", a);
  // Ten is the length of <p id="o">, so the cut starts right after the opening tag.
  return a == std::string::npos || b == std::string::npos ? "" : html.substr(a + 10, b - a - 10);
}

TEST(HtmlScriptStartupPass, OutcomesAndDiagnostics) {
  struct TCase {
    const char* Html;
    // Compared as a whole line, so the counts of mutations and startup tasks are checked as well.
    const char* Diagnostic;
    // Text that must occur in the output; an empty string skips that check.
    const char* Contains;
  };
  // Several rows fix the limits of the pass. Writing the text already there counts as no mutation,
  // and the id lookup ignores case. In the class row the result 'a b2' shows that setAttribute
  // takes effect before classList.add, although it stands later in the script. A constant declared
  // after its use is found for textContent but not for setAttribute. In the last row the handler
  // changes nothing, yet it counts as a startup task.
  const TCase cases[] = {
      {"<p>no script</p>", "Internal JS runtime found no script blocks", ""},
      {"<p id=a>x</p><script>var q = 1;</script>", "Internal JS runtime found no supported DOM mutations", ""},
      {"<p id=a>x</p><script>document.getElementById('a').textContent = 'x';</script>",
       "Internal JS runtime found no supported DOM mutations", ""},
      {"<p id=a>x</p><script>document.getElementById('A').textContent = 'y';</script>",
       "Internal JS runtime applied 1 mutation(s), 0 startup task(s)", "<p id=a>y</p>"},
      {"<p id=a class=b>x</p><script>document.getElementById('a').classList.add('b2');"
       "document.getElementById('a').setAttribute('class', 'a');</script>",
       "Internal JS runtime applied 2 mutation(s), 0 startup task(s)", "class=\"a b2\""},
      {"<p id=a>x</p><script>document.getElementById('a').setAttribute('title', T); const T = 'x';</script>",
       "Internal JS runtime found no supported DOM mutations", ""},
      {"<p id=a>x</p><script>document.getElementById('a').textContent = T; const T = 'late';</script>",
       "Internal JS runtime applied 1 mutation(s), 0 startup task(s)", ">late</p>"},
      {"<p id=a>x</p><script>document.getElementById('a').replaceChildren();</script>",
       "Internal JS runtime found no supported DOM mutations", ""},
      {"<ul><li>a</li><li>b</li></ul><script>document.querySelectorAll('li').forEach(function (el) "
       "{ el.classList.add('on'); });</script>",
       "Internal JS runtime applied 2 mutation(s), 0 startup task(s)", "<li class=\"on\">b</li>"},
      {"<ul><li>a</li><li>b</li></ul><script>document.querySelector('li').dataset.k = 'v';</script>",
       "Internal JS runtime applied 1 mutation(s), 0 startup task(s)", "<li data-k=\"v\">a</li><li>b</li>"},
      {"<ul><li>a</li></ul><script>document.querySelectorAll('li').forEach((el) => { el.title = 'x'; });</script>",
       "Internal JS runtime found no supported DOM mutations", ""},
      {"<p id=a>x</p><script>document.addEventListener('DOMContentLoaded', function () { var z = 1; });"
       "document.getElementById('a').hidden = true;</script>",
       "Internal JS runtime applied 1 mutation(s), 1 startup task(s)", "hidden"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Html);
    const THtmlViewerJavaScriptResult r = RunPass(c.Html);
    EXPECT_EQ(U8(r.DiagnosticText), c.Diagnostic);
    // The engine name is set whether or not a mutation was applied.
    EXPECT_EQ(r.EngineName, u"Internal");
    if (*c.Contains) {
      EXPECT_NE(U8(r.OutputHtml).find(c.Contains), std::string::npos) << U8(r.OutputHtml);
    }
  }
  THtmlViewerJavaScriptResult r;
  THtmlViewerPrepareOptions o = DefaultPipelineOptions(800);
  // These calls bypass RunPass because the engine must stay off. Blank input is returned before
  // the switch is even looked at: the engine is off here too, yet no diagnostic is written.
  EXPECT_FALSE(RunInternalJavaScriptPass(u"  ", o, r));
  EXPECT_TRUE(r.DiagnosticText.empty() && r.EngineName.empty() && r.OutputHtml == u"  ");
  EXPECT_FALSE(RunInternalJavaScriptPass(u"<p>", o, r));
  EXPECT_EQ(r.DiagnosticText, u"JavaScript engine disabled");
}

TEST(HtmlScriptStartupPass, LoadOrderAndDelays) {
  // Each step appends a letter; the order of letters is the order the tasks ran.
  const std::string page =
      "<p id=o></p><script>"
      "setTimeout(function () { document.getElementById('o').append('T2'); }, 5);"
      "document.addEventListener('DOMContentLoaded', function () { document.getElementById('o').append('D'); });"
      "queueMicrotask(() => { document.getElementById('o').append('M1'); });"
      "document.getElementById('o').append('S1');"
      "setTimeout(function () { document.getElementById('o').append('T0'); }, 0);"
      "</script><script>document.getElementById('o').append('S2');"
      "setTimeout(function () { document.getElementById('o').append('T5'); }, 5);"
      "setTimeout(function () { document.getElementById('o').append('L'); }, 1201);"
      "setTimeout(function () { document.getElementById('o').append('H'); }, 99999999999999999999);"
      "</script>";
  THtmlViewerJavaScriptResult r = RunPass(page);
  // S1 runs first, and M1 follows before the second script because microtasks run after each
  // script. D comes after both scripts, then the timers by due time. T2 and T5 are both due at 5
  // ms and keep their order of registration. L at 1201 ms lies beyond the 1200 ms limit, and the
  // delay of H, too large for 64 bits, must not wrap round to a small one.
  EXPECT_EQ(BodyOf(r), "S1M1S2DT0T2T5");
  // Seven letters were appended; five of them, M1, D, T0, T2 and T5, came from tasks. The timers
  // that never ran are not counted.
  EXPECT_EQ(U8(r.DiagnosticText), "Internal JS runtime applied 7 mutation(s), 5 startup task(s)");
  // The limit is inclusive: a timer due at exactly 1201 ms runs.
  EXPECT_EQ(BodyOf(RunPass(page, 1201)), "S1M1S2DT0T2T5L");
  // A negative limit still lets a timer with delay 0 run, but not those at 5 ms.
  EXPECT_EQ(BodyOf(RunPass(page, -5)), "S1M1S2DT0");
}

TEST(HtmlScriptStartupPass, TaskExtraction) {
  std::vector<TSimpleScriptTask> tasks;
  // Starting above zero shows that numbering continues from the caller's value, as it must when
  // several scripts share one counter: the three tasks take 3, 4 and 5 and leave 6.
  int32_t sequence = 3;
  const std::u16string rest = ExtractSimpleStartupTasks(
      u"a(); window.addEventListener(\"DOMContentLoaded\", () => { x(); setTimeout(function () { y(); }, 7); });"
      u" b(); setTimeout(f, 10); setInterval(function () { z(); }, 1); obj.queueMicrotask(function () { q(); });",
      tasks, sequence);
  ASSERT_EQ(tasks.size(), 3u);
  EXPECT_EQ(sequence, 6);
  EXPECT_EQ(tasks[0].Kind, sstDomContentLoaded);
  // Tasks are grouped by form, not by place in the source: the microtask comes before the timer
  // although the timer is written earlier.
  EXPECT_EQ(tasks[1].Kind, sstMicrotask);
  EXPECT_EQ(tasks[1].BodyText, u" q(); ");
  EXPECT_EQ(tasks[2].Kind, sstTimer);
  EXPECT_EQ(tasks[2].DueTimeMs, 7);
  EXPECT_EQ(tasks[2].Sequence, 5);
  // A nested registration is a task of its own and stays in the enclosing body.
  EXPECT_EQ(tasks[0].BodyText, u" x(); setTimeout(function () { y(); }, 7); ");
  // Only registrations with an inline function are taken out. The named callback and setInterval
  // stay, and 'obj.' is left over because the match begins at queueMicrotask.
  EXPECT_EQ(rest, u"a();  b(); setTimeout(f, 10); setInterval(function () { z(); }, 1); obj.");
  // A handler is cut at its first "})": what follows stays synchronous text.
  tasks.clear();
  EXPECT_EQ(ExtractSimpleStartupTasks(u"addEventListener('DOMContentLoaded', function () { l.forEach(function (x) "
                                      u"{ y(); }); z(); });",
                                      tasks, sequence),
            u" z(); });");
  ASSERT_EQ(tasks.size(), 1u);
  EXPECT_EQ(tasks[0].BodyText, u" l.forEach(function (x) { y(); ");
}

TEST(HtmlScriptStartupPass, ApproximationsAndLimits) {
  // Both branches of an unknown condition and a loop body apply; nothing crashes.
  const char* approximations[] = {
      "<p id=a>x</p><script>if (unknown) { document.getElementById('a').title = 'y'; } else "
      "{ document.getElementById('a').lang = 'de'; }</script>",
      "<p id=a>x</p><script>for (var i = 0; i < 3; i++) { document.getElementById('a').append('i'); }</script>",
  };
  EXPECT_EQ(U8(RunPass(approximations[0]).DiagnosticText), "Internal JS runtime applied 2 mutation(s), 0 startup task(s)");
  // The loop header is not evaluated, so the body applies once and not three times.
  EXPECT_EQ(U8(RunPass(approximations[1]).DiagnosticText), "Internal JS runtime applied 1 mutation(s), 0 startup task(s)");
  // The text cap: 65,536 characters are read, one more is not.
  const std::string statement = "document.getElementById('a').title = 'y';";
  // Pads the script to exactly the cap. In the second call below a single extra space makes the
  // pass ignore the whole script, not just its tail.
  const std::string pad(kStartupMaxScriptText - statement.size(), ' ');
  EXPECT_TRUE(RunPass("<p id=a>x</p><script>" + statement + pad + "</script>").Applied);
  EXPECT_FALSE(RunPass("<p id=a>x</p><script>" + statement + pad + " </script>").Applied);
  // Ten thousand nested ifs in a forEach body end without a crash.
  std::string nested;
  for (int i = 0; i < 10000; ++i) nested += "if (true) { ";
  nested += "el.title = 'z';";
  for (int i = 0; i < 10000; ++i) nested += " }";
  const THtmlViewerJavaScriptResult r =
      RunPass("<ul><li>a</li></ul><script>document.querySelectorAll('li').forEach(function (el) {" + nested +
              "});</script>");
  // Only the end of the run is checked; whether the innermost title was set is left open.
  EXPECT_FALSE(r.DiagnosticText.empty());
}

}  // namespace uHtmlViewerJavaScriptEngine_StartupPass_test
