// The startup-script pass against jsdom (Debian node-jsdom) on pages of the statement forms the
// pass knows: the same pages run in jsdom with timers recorded and run after the load up to the
// script delay; both bodies are compared in one canonical form (attributes sorted, style as
// sorted declarations, white space collapsed). Pages where the pass differs on purpose stand in
// script_pass_jsdom_differences.txt with the reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerJavaScriptEngine_StartupJsdom_test {

using zef::test::html::U;
using zef::test::html::U8;

// Each page: a name and its body. The names key the list of intended differences.
struct TPage {
  // Serves as the key in script_pass_jsdom_differences.txt, where a line is cut at its first
  // space. A name must therefore hold no space and be unique in the table.
  const char* Name;
  // Markup between the body tags, kept free of line breaks. The pages travel in one file separated
  // by a line of equals signs, so no body may hold such a line.
  const char* Body;
};

// The position in this array ties a page to its line in the jsdom output, so both sides rely on
// the same order. Two pages worth tracing: class-list goes from 'b c' to 'b c d', 'c d', 'c d e'
// and ends as 'd e'. In timer-order the 10 ms timer runs first although it is registered second,
// so the text ends as 'zwei'; running the timers in source order would leave 'eins'.
const TPage kPages[] = {
    {"text", "<p id=a>x</p><script>document.getElementById('a').textContent = 'neu';</script>"},
    {"text-node", "<div id=a>x</div><script>var d = document.getElementById('a'); var t = document.createTextNode('neu');"
                  "d.appendChild(t); var b = document.createElement('b'); b.textContent = 'fett'; d.prepend(b);</script>"},
    {"attributes", "<a id=a href=x>l</a><script>var l = document.getElementById('a'); l.setAttribute('href', 'y');"
                   "l.setAttribute('title', 'T'); l.removeAttribute('id');</script>"},
    {"case-only", "<input id=a value=abc><script>document.getElementById('a').setAttribute('value', 'ABC');</script>"},
    {"class-list", "<p id=a class='b c'>x</p><script>var p = document.getElementById('a'); p.classList.add('d');"
                   "p.classList.remove('b'); p.classList.toggle('e'); p.classList.toggle('c');</script>"},
    {"class-name", "<p id=a class=b>x</p><script>var p = document.getElementById('a'); p.className = 'z y';</script>"},
    {"dataset", "<p id=a>x</p><script>var p = document.getElementById('a'); p.dataset.userName = 'u';"
                "p.dataset.k = '1';</script>"},
    {"style", "<p id=a style='color: red'>x</p><script>var p = document.getElementById('a');"
              "p.style.fontSize = '12px'; p.style.color = 'blue'; p.style.marginTop = '3px';</script>"},
    {"style-upper", "<p id=a style='FONT-SIZE: 10pt'>x</p><script>document.getElementById('a').style.color = 'red';</script>"},
    {"hidden", "<p id=a>x</p><p id=b hidden>y</p><script>document.getElementById('a').hidden = true;"
               "document.getElementById('b').hidden = false;</script>"},
    {"reflected", "<a id=a>l</a><img id=i><script>document.getElementById('a').href = 'http://h/';"
                  "document.getElementById('a').title = 't'; document.getElementById('i').alt = 'b';</script>"},
    {"create-append", "<ul id=u><li>a</li></ul><script>var li = document.createElement('li');"
                      "li.textContent = 'b'; var u = document.getElementById('u'); u.appendChild(li);</script>"},
    {"create-classes", "<div id=d></div><script>var s = document.createElement('span'); s.className = 'k';"
                       "s.setAttribute('data-x', '1'); var d = document.getElementById('d'); d.appendChild(s);</script>"},
    {"insert-before", "<ul id=u><li id=b>b</li></ul><script>var li = document.createElement('li');"
                      "li.textContent = 'a'; var u = document.getElementById('u');"
                      "var b = document.getElementById('b'); u.insertBefore(li, b);</script>"},
    {"remove", "<div><p id=a>x</p><p id=b>y</p></div><script>var a = document.getElementById('a'); a.remove();</script>"},
    {"remove-child", "<div id=d><p id=a>x</p><p>y</p></div><script>var d = document.getElementById('d');"
                     "var a = document.getElementById('a'); d.removeChild(a);</script>"},
    {"query-selector", "<div class=k><p>a</p><p>b</p></div><script>document.querySelector('.k p').textContent = 'c';"
                       "</script>"},
    {"query-all", "<ul><li>a</li><li>b</li><li>c</li></ul><script>document.querySelectorAll('li').forEach("
                  "function (el) { el.classList.add('on'); });</script>"},
    {"dom-content-loaded", "<p id=a>x</p><script>document.addEventListener('DOMContentLoaded', function () {"
                           "document.getElementById('a').textContent = 'geladen'; });</script>"},
    {"timers", "<p id=a>x</p><p id=b>x</p><p id=c>x</p><script>"
               "setTimeout(function () { document.getElementById('a').textContent = 'frueh'; }, 10);"
               "setTimeout(function () { document.getElementById('b').textContent = 'spaet'; }, 5000);"
               "setTimeout(function () { document.getElementById('c').textContent = 'null'; }, 0);</script>"},
    {"timer-order", "<p id=a>x</p><script>"
                    "setTimeout(function () { document.getElementById('a').textContent = 'zwei'; }, 20);"
                    "setTimeout(function () { document.getElementById('a').textContent = 'eins'; }, 10);</script>"},
    {"microtask", "<p id=a>x</p><script>queueMicrotask(function () { document.getElementById('a').title = 'm'; });"
                  "</script>"},
    {"variables", "<p id=a>x</p><script>const t = 'Wert'; let p = document.getElementById('a');"
                  "p.textContent = t; p.setAttribute('data-v', t);</script>"},
    {"two-scripts", "<p id=a>x</p><script>var g = 'eins';</script><script>document.getElementById('a').textContent = g;"
                    "</script>"},
    {"clone", "<ul id=u><li class=k>a</li></ul><script>var u = document.getElementById('u'); var f = u.firstElementChild;"
              "var c = f.cloneNode(true); c.textContent = 'b'; u.append(c); var n = u.children[0]; n.id = 'erst';</script>"},
    {"append-text", "<p id=a>x</p><script>document.getElementById('a').append('y');</script>"},
    {"body-append", "<p>x</p><script>var d = document.createElement('div'); d.id = 'n'; d.textContent = 'neu';"
                    "var b = document.body; b.appendChild(d);</script>"},
    {"disabled", "<input id=a><button id=b disabled>b</button><script>document.getElementById('a').disabled = true;"
                 "document.getElementById('b').disabled = false;</script>"},
    {"checked", "<input id=a type=checkbox><script>var c = document.getElementById('a'); c.setAttribute('checked', ''); c.toggleAttribute('required');"
                "c.removeAttribute('type');</script>"},
};

// Reduces a style attribute to sorted name:value pairs, so neither declaration order nor spacing
// can cause a mismatch. For example 'FONT-SIZE: 10pt; color: red' becomes
// 'color:red;font-size:10pt'. Repeated properties are kept, so a declaration added beside the old
// one instead of replacing it still shows. The text is split at every semicolon, so a value must
// not contain one.
std::string CanonicalStyle(const std::string& AText) {
  std::vector<std::string> declarations;
  std::stringstream in(AText);
  for (std::string d; std::getline(in, d, ';');) {
    const size_t colon = d.find(':');
    // Also drops the blank piece that a space after the last semicolon leaves behind.
    if (colon == std::string::npos) continue;
    auto trim = [](std::string s) {
      // With nothing but white space the search returns npos and the erase empties the string. The
      // next line then gets npos + 1, which is 0, and erases from the start of an empty string,
      // which is allowed.
      s.erase(0, s.find_first_not_of(" \t\r\n"));
      s.erase(s.find_last_not_of(" \t\r\n") + 1);
      return s;
    };
    std::string name = trim(d.substr(0, colon));
    // Only the property name is lowercased. The value keeps its case, so a change of case there
    // counts as a difference.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    std::string value;
    // Within the value a run of white space becomes one space: a white space character is skipped
    // when the last one written is already a space.
    for (char c : trim(d.substr(colon + 1)))
      if (!(std::isspace(static_cast<unsigned char>(c)) && !value.empty() && value.back() == ' '))
        value += std::isspace(static_cast<unsigned char>(c)) ? ' ' : c;
    declarations.push_back(name + ":" + value);
  }
  std::sort(declarations.begin(), declarations.end());
  std::string out;
  for (const std::string& d : declarations) out += (out.empty() ? "" : ";") + d;
  return out;
}

// JSON.stringify of a text as node writes it for these pages (quotes and backslashes escaped).
std::string Quoted(const std::string& AText) {
  std::string out = "\"";
  for (char c : AText) {
    // The escape goes in before the character, so a"b is written as "a\"b". Control characters are
    // not escaped, so values must not contain line breaks.
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Writes a node and its subtree as one line that can be compared as a string, e.g. <p
// id="a">"neu"</p>. Text is quoted to keep it apart from tags, and neighbouring text nodes each
// get their own quotes.
std::string Canonical(const THtmlNode& ANode) {
  if (ANode.Kind == hnText) {
    std::string t;
    for (char c : U8(ANode.Text)) {
      // The cast matters for UTF-8: bytes above 127 can be negative as char, and std::isspace is
      // undefined for such values.
      const bool space = std::isspace(static_cast<unsigned char>(c));
      // An empty t counts like a trailing space, which drops leading white space as well. A text
      // of white space only therefore ends up empty and vanishes from the result.
      if (space && (t.empty() || t.back() == ' ')) continue;
      t += space ? ' ' : c;
    }
    if (!t.empty() && t.back() == ' ') t.pop_back();
    return t.empty() ? "" : Quoted(t);
  }
  // Comments and the document node itself give nothing, not even their children. That is why the
  // caller looks up the body first and starts from its children.
  if (ANode.Kind != hnElement) return "";
  std::string tag = U8(ANode.TagName);
  std::transform(tag.begin(), tag.end(), tag.begin(), [](unsigned char c) { return std::tolower(c); });
  // The script under test sits inside the body. Leaving script elements out keeps the comparison
  // to what the script did, whether or not its element remains in the output.
  if (tag == "script") return "";
  std::vector<std::string> attributes;
  for (size_t i = 0; i < ANode.Attributes.Count(); ++i) {
    const std::string name = U8(ANode.Attributes.Names(i));
    const std::string value = U8(ANode.Attributes.ValueFromIndex(i));
    // The name must be exactly 'style' in lower case to get the style treatment; other values are
    // compared character by character, white space included.
    attributes.push_back(name + "=" + Quoted(name == "style" ? CanonicalStyle(value) : value));
  }
  // An attribute that a script adds may land at a different place than in jsdom; sorting makes the
  // order irrelevant.
  std::sort(attributes.begin(), attributes.end());
  std::string out = "<" + tag;
  for (const std::string& a : attributes) out += " " + a;
  out += ">";
  for (const auto& child : ANode.Children) out += Canonical(*child);
  // The end tag is written for void elements too, so an input appears as <input ...></input>. The
  // other side has to write the same.
  return out + "</" + tag + ">";
}

// Depth-first search in document order that returns the first body element, or null without one.
// The pointer refers into the tree passed in and is valid only as long as that tree.
const THtmlNode* FindBody(const THtmlNode& ANode) {
  if (ANode.Kind == hnElement && ANode.TagName == u"body") return &ANode;
  for (const auto& child : ANode.Children)
    if (const THtmlNode* found = FindBody(*child)) return found;
  return nullptr;
}

// Runs the whole pass on one page and parses its output again, so the serialised HTML is what gets
// compared, not the tree the pass worked on. The result covers the children of the body but not
// the attributes of the body itself.
std::string PassBody(const std::string& APage) {
  THtmlViewerPrepareOptions o = DefaultPipelineOptions(800);
  o.EnableJavaScriptEngine = true;
  THtmlViewerJavaScriptResult r;
  // The return value is not needed: a page on which nothing was applied is still compared.
  RunInternalJavaScriptPass(U(APage), o, r);
  const auto root = BuildHtmlNodeTree(r.OutputHtml, true);
  const THtmlNode* body = FindBody(*root);
  std::string out;
  if (body)
    for (const auto& child : body->Children) out += Canonical(*child);
  return out;
}

// Both engines get exactly this string. The doctype keeps the page out of quirks mode, where class
// and id selectors would ignore case.
std::string Page(const TPage& APage) {
  return std::string("<!DOCTYPE html><html><head></head><body>") + APage.Body + "</body></html>";
}

TEST(HtmlScriptStartupJsdom, BodiesAgreeWithJsdom) {
  ZEF_REQUIRE_TOOLS("node");
  ZEF_REQUIRE_FILES("/usr/share/nodejs/jsdom");
  std::string input;
  // The separator goes only between pages, because an extra one at the start would shift every
  // result by one.
  for (const TPage& p : kPages) input += (input.empty() ? "" : "\n=====\n") + Page(p);
  zef::test::TTempDir dir;
  zef::test::WriteText(dir.File("in.txt"), input);
  // Node resolves require() through NODE_PATH, and the child process inherits it from here, so it
  // must be set before the program starts. It stays set for the rest of this test process.
  setenv("NODE_PATH", "/usr/share/nodejs", 1);
  const auto r = zef::test::RunProgram({"node", std::string(ZEF_SOURCE_DIR) + "/tests/htmlviewer/script_pass_jsdom.js",
                                        dir.File("in.txt"), dir.File("out.txt")});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  std::vector<std::string> want;
  std::stringstream lines(zef::test::ReadText(dir.File("out.txt")));
  for (std::string l; std::getline(lines, l);) want.push_back(l);
  // The results are matched by index, so a different count must end the test here before want[i]
  // reads past the end or compares the wrong page.
  ASSERT_EQ(want.size(), std::size(kPages));

  std::set<std::string> intended;
  std::ifstream differences(std::string(ZEF_SOURCE_DIR) + "/tests/htmlviewer/script_pass_jsdom_differences.txt");
  // The page name is everything up to the first space; the rest of the line is the reason. If the
  // file cannot be opened the set stays empty, and each page then has to agree.
  for (std::string l; std::getline(differences, l);)
    if (!l.empty() && l[0] != '#') intended.insert(l.substr(0, l.find(' ')));
  size_t agreed = 0;
  for (size_t i = 0; i < std::size(kPages); ++i) {
    const std::string got = PassBody(Page(kPages[i]));
    if (intended.count(kPages[i].Name)) {
      // Listed as a difference: it must still be one, or the list is out of date.
      EXPECT_NE(got, want[i]) << kPages[i].Name << " now agrees with jsdom; take it off the list";
      continue;
    }
    EXPECT_EQ(got, want[i]) << kPages[i].Name;
    agreed += got == want[i];
  }
  // With 29 pages and 2 names on the list at least 27 must agree. A name that stands twice on the
  // list counts once, as it is held in a set.
  EXPECT_GE(agreed, std::size(kPages) - intended.size());
}

}  // namespace uHtmlViewerJavaScriptEngine_StartupJsdom_test
