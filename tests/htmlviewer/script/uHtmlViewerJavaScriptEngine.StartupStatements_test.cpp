// The variable-bound startup statements: lookups, creation, changes and tree moves through
// variables, what counts, visibility by position, and the text and statement caps.
#include <gtest/gtest.h>

#include <string>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerJavaScriptEngine_StartupStatements_test {

using zef::test::html::U;
using zef::test::html::U8;

// The body's serialisation and the count after the statements ran once.
std::pair<std::string, int32_t> RunStatements(const std::string& ABody, const std::string& AScript) {
  // Calls the statement layer directly, without task extraction or timers, so the count comes from
  // ApplyStartupDomStatements alone.
  auto document = ParseHtmlDocument(U("<html><body>" + ABody + "</body></html>"));
  int32_t count = 0;
  ApplyStartupDomStatements(document->Root(), U(AScript), count, 800);
  document->MarkModified();
  const std::string html = U8(document->ToHtml());
  const size_t a = html.find("<body>");
  const size_t b = html.rfind("</body>");
  // Six is the length of <body>. Without the body tags the whole HTML is returned, which shows up
  // in the failure message.
  return {a == std::string::npos || b == std::string::npos ? html : html.substr(a + 6, b - a - 6), count};
}

TEST(HtmlScriptStartupStatements, Forms) {
  struct TCase {
    const char* Body;
    const char* Script;
    // Exact HTML of the body. Elements that were not changed keep their source form, such as <p
    // id=a>, while changed ones are written with quotes, so this also shows which elements were
    // touched.
    const char* After;
    // Counts changes to the document only. In the ul row, building the list while it is detached
    // adds nothing; after() and remove() make the 2.
    int Count;
  };
  // A variable works only from its declaration onwards, so a use before it changes nothing, and
  // neither does a failed lookup. The semicolon inside 'one; two' must not end the statement. A
  // script element cannot be created, so appending it has no effect. In the last row p is declared
  // in the if block but is still known in the else block: position in the text decides, not block
  // scope.
  const TCase cases[] = {
      {"<p id=a>x</p>", "const p = document.getElementById('A'); p.textContent = 'y';", "<p id=\"a\">y</p>", 1},
      {"<p id=a>x</p>", "p.textContent = 'y'; const p = document.getElementById('a');", "<p id=a>x</p>", 0},
      {"<p id=a>x</p>", "const p = document.getElementById('b'); p.textContent = 'y';", "<p id=a>x</p>", 0},
      {"<p id=a>x</p>", "const p = document.getElementById('a'); p.textContent = 'one; two';",
       "<p id=\"a\">one; two</p>", 1},
      {"<p id=a>x</p>",
       "const p = document.querySelector('#a'); const ul = document.createElement('ul');"
       "const li = document.createElement('li'); li.textContent = 'i'; ul.appendChild(li); ul.className = 'l';"
       "p.after(ul); p.remove();",
       "<ul class=\"l\"><li>i</li></ul>", 2},
      {"<p id=a>x</p>",
       "const s = document.createElement('script'); s.textContent = 'x'; const b = document.body; b.appendChild(s);",
       "<p id=a>x</p>", 0},
      {"<p id=a>x</p>", "const b = document.body; const t = document.createTextNode('t'); b.prepend(t); b.append('u');",
       "t<p id=a>x</p>u", 2},
      {"<p id=a>x</p><p id=b>y</p>", "const b = document.body; const c = b.children[1]; c.hidden = true;",
       "<p id=a>x</p><p id=\"b\" hidden>y</p>", 1},
      {"<p id=a>x</p>", "const b = document.body; const c = b.children[256]; c.hidden = true;", "<p id=a>x</p>", 0},
      {"<p id=a><i>x</i></p>", "const p = document.getElementById('a'); const q = p.cloneNode(true); q.id = 'c';"
       "p.before(q);", "<p id=\"c\"><i>x</i></p><p id=a><i>x</i></p>", 1},
      {"<p id=a>x</p>", "const p = document.getElementById('a'); p.replaceChildren();", "<p id=\"a\"></p>", 1},
      {"<p id=a>x</p>", "const T = 'k'; const p = document.getElementById('a'); p.setAttribute('title', T);"
       "p.style.fontSize = '9pt'; p.dataset.userId = '7'; p.classList.add('on');",
       "<p id=\"a\" title=\"k\" style=\"font-size: 9pt;\" data-user-id=\"7\" class=\"on\">x</p>", 4},
      {"<p id=a>x</p>", "if (x) { const p = document.getElementById('a'); p.title = 'y'; } else { p.lang = 'de'; }",
       "<p id=\"a\" title=\"y\" lang=\"de\">x</p>", 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Script);
    const auto [html, count] = RunStatements(c.Body, c.Script);
    EXPECT_EQ(html, c.After);
    EXPECT_EQ(count, c.Count);
  }
}

TEST(HtmlScriptStartupStatements, Limits) {
  // These are two statements, which is why the loop below that fills up to the statement cap
  // starts at 2.
  const std::string head = "const p = document.getElementById('a'); p.title = 'y';";
  EXPECT_EQ(RunStatements("<p id=a>x</p>", head + std::string(kStartupMaxScriptText - head.size(), ' ')).second, 1);
  // One character over the cap drops the whole script, so even the title at its start is not set.
  EXPECT_EQ(RunStatements("<p id=a>x</p>", head + std::string(kStartupMaxScriptText - head.size() + 1, ' ')).second, 0);
  std::string many = head;
  // q is never bound, so these statements use up the cap without adding to the count.
  for (size_t i = 2; i < kStartupMaxStatements; ++i) many += "q.x = 1;";
  EXPECT_EQ(RunStatements("<p id=a>x</p>", many).second, 1);
  // One statement too many refuses them all, including the valid ones at the start.
  EXPECT_EQ(RunStatements("<p id=a>x</p>", many + "q.x = 1;").second, 0);
  // 257 created nodes: the names run out first (b and e0 to e254), the 257th node is refused, and
  // nodes whose binding was refused are freed.
  std::string created = "const b = document.body;";
  for (int i = 0; i < 257; ++i) created += "const e" + std::to_string(i) + " = document.createElement('i');";
  created += "b.appendChild(e254); b.appendChild(e255); b.appendChild(e256);";
  // Only e254 still got a name, so only its appendChild counts; e255 and e256 are unknown names
  // and their calls do nothing.
  EXPECT_EQ(RunStatements("", created).second, 1);
  // The body removed while a variable holds it; a created node never inserted, then removed.
  EXPECT_EQ(RunStatements("<p id=a>x</p>", "const b = document.body; b.remove(); b.textContent = 'x'; const n = "
                                 "document.createElement('i'); n.remove(); b.appendChild(n);")
                .second,
            1);
}

}  // namespace uHtmlViewerJavaScriptEngine_StartupStatements_test
