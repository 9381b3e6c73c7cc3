// The startup pass's appliers: statements about one variable against the attribute lines they
// leave and the mutations they count, the inline-style model, and the two mended faults (a
// letter-case change is a change; capitals of a style text are not hyphenated).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerJavaScriptEngine_Appliers_test {

using zef::test::html::U;
using zef::test::html::U8;

// An element from "name=value" lines separated by "|".
std::unique_ptr<THtmlNode> MakeElement(const std::string& ALines) {
  // Builds a detached div, so a row can state only its attributes. The caller owns the node, and
  // passes `get()` to the appliers, which therefore work on it while the `unique_ptr` keeps it
  // alive.
  auto node = std::make_unique<THtmlNode>(hnElement);
  node->TagName = u"div";
  size_t start = 0;
  // An empty string never enters the loop and gives an element without attributes, which is how
  // the rows with an empty Before start.
  while (start < ALines.size()) {
    size_t end = ALines.find('|', start);
    // The last item has no separator after it. Taking the string's size as its end makes the next
    // start one past the size, which ends the loop.
    if (end == std::string::npos) end = ALines.size();
    const std::string line = ALines.substr(start, end - start);
    // The first '=' splits name from value, so a value may hold further '=' signs but no '|'.
    // Write "hidden=" for an attribute with an empty value: an item without '=' would get its
    // whole text as both name and value, since `npos + 1` wraps to 0.
    const size_t eq = line.find('=');
    node->Attributes.Add(U(line.substr(0, eq)), U(line.substr(eq + 1)));
    start = end + 1;
  }
  return node;
}

// The reverse of `MakeElement`, in the order `Items()` gives, so the expectations check attribute
// order too. An attribute with an empty value still prints as "title=", which keeps it distinct
// from a missing attribute, printed as nothing.
std::string AttributeLines(const THtmlNode& ANode) {
  std::string out;
  for (const auto& e : ANode.Attributes.Items()) {
    if (!out.empty()) out += '|';
    out += U8(e.Name) + "=" + U8(e.Value);
  }
  return out;
}

// Before and After use the notation of `MakeElement`, and Count is the number of real changes, not
// of statements. Setting color to red twice, for example, expects 1. Both statement tests share
// this type.
struct TStatementCase {
  const char* Before;
  const char* Script;
  const char* After;
  int Count;
};

// The rows also fix the order of work: `el.style.color='red'` followed by a `cssText` assignment
// ends as "margin: 0; color: red;", so `cssText` is applied first although it comes second in the
// script. A refused statement leaves the attribute text exactly as it was, as in "style=color:
// red" without a closing semicolon, whereas an applied one rewrites the whole style with
// semicolons.
TEST(HtmlScriptAppliers, StatementsOnOneVariable) {
  const TStatementCase cases[] = {
      {"style=margin: 0", "el.style.cssText = 'color:red';", "style=color: red;", 1},
      {"style=margin: 0", "el.style.cssText = '';", "", 1},
      {"", "el.style.cssText = '';", "", 0},
      {"style=color: red; margin: 0", "el.style.color = 'blue';", "style=color: blue; margin: 0;", 1},
      {"", "el.style.color = 'red'; el.style.color = 'red';", "style=color: red;", 1},
      {"style=color: red", "el.style.setProperty('color', 'red', 'IMPORTANT');", "style=color: red !important;", 1},
      {"style=color: red", "el.style.setProperty('color', 'blue', 'high');", "style=color: red", 0},
      {"style=color: red", "el.style.setProperty('color', '');", "", 1},
      {"style=color: red; margin: 0", "el.style.removeProperty('color');", "style=margin: 0;", 1},
      {"style=margin: 0", "el.style.removeProperty('color');", "style=margin: 0", 0},
      {"", "el.style.backgroundColor = 'red'; el.style.cssFloat = 'left';",
       "style=background-color: red; float: left;", 2},
      {"", "el.style.setProperty('--Main-Color', 'red');", "style=--Main-Color: red;", 1},
      {"", "el.style.cssText = 'a: b; c: d';", "", 0},
      {"style=width: calc(1px))", "el.style.color = 'red'; el.style.setProperty('color', 'red');",
       "style=width: calc(1px))", 0},
      {"style=background: url(a;b)", "el.style.color = 'red';", "style=background: url(a;b); color: red;", 1},
      {"", "EL.Style.color = 'red'; El.TITLE = 'x';", "style=color: red;|title=x", 2},
      {"", "el.style.color='red'; el.style.cssText='margin: 0';", "style=margin: 0; color: red;", 2},
      {"", "const C = 'navy'; el.style.color = C;", "style=color: navy;", 1},
      {"", "el.style.color = missing;", "", 0},
      {"", "el.dataset.userId = '7';", "data-user-id=7", 1},
      {"", "el.dataset['user-id'] = '7'; el.dataset.$x = '7';", "", 0},
      {"", "el.dataset['userId'] = '7';", "data-user-id=7", 1},
      {"data-user-id=7", "delete el.dataset.userId;", "", 1},
      {"title=x", "el.title = '';", "title=", 1},
      {"", "el.title = '';", "title=", 1},
      {"", "el.htmlFor = 'x'; el.TabIndex = '1';", "for=x|tabindex=1", 2},
      {"", "el.hidden = true; el.hidden = true;", "hidden=", 1},
      {"hidden=", "el.hidden = false;", "", 1},
      {"hidden=", "el.hidden = !true;", "", 1},
      {"", "el.readOnly = true;", "readonly=", 1},
      {"title=Foo ", "el.title = 'Foo';", "title=Foo ", 0},
      // A change of letter case is a change.
      {"title=foo ", "el.title = 'Foo';", "title=Foo", 1},
      {"value=abc", "el.value = 'ABC';", "value=ABC", 1},
      // Capitals of a style text are CSS names, not script names.
      {"style=FONT-SIZE: 10pt", "el.style.color = 'red';", "style=font-size: 10pt; color: red;", 1},
      {"", "other.title = 'x'; xel.title = 'y';", "", 0},
  };
  for (const TStatementCase& c : cases) {
    SCOPED_TRACE(c.Script);
    // A new element and a zero count for each row keep one row's changes from reaching the next.
    auto node = MakeElement(c.Before);
    int32_t count = 0;
    // The same text goes in as first and third argument, so the row that declares `const C` works
    // on a script holding both the declaration and its use.
    ApplyStyleMutations(U(c.Script), u"el", U(c.Script), {node.get()}, count, 800);
    EXPECT_EQ(AttributeLines(*node), c.After);
    EXPECT_EQ(count, c.Count);
    // The modified flag has to agree with the count: a statement that changes nothing must not
    // mark the node.
    EXPECT_EQ(node->SyntaxModified, c.Count > 0);
  }
}

TEST(HtmlScriptAppliers, CountsEveryNodeAndSkipsNonElements) {
  auto a = MakeElement("");
  // This element already has the title the script sets, so the first call may count only the
  // change on the other element: 1, not 2.
  auto b = MakeElement("title=x");
  THtmlNode text(hnText);
  int32_t count = 0;
  ApplyStyleMutations(u"el.title = 'x';", u"el", u"el.title = 'x';", {a.get(), b.get(), &text, nullptr}, count, 800);
  EXPECT_EQ(count, 1);
  // Starting again from zero makes the next expectation hold for that call alone. Neither element
  // has a lang yet, so both count.
  count = 0;
  ApplyStyleMutations(u"el.lang = 'de';", u"el", u"el.lang = 'de';", {a.get(), b.get()}, count, 800);
  EXPECT_EQ(count, 2);
  EXPECT_FALSE(text.SyntaxModified);
  // A variable name with metacharacters matches literally.
  auto c = MakeElement("");
  count = 0;
  ApplyStyleMutations(u"a.b.title = 'x'; axb.title = 'y';", u"a.b", u"a.b.title = 'x'; axb.title = 'y';", {c.get()},
                      count, 800);
  // If the dot in "a.b" matched any character, the statement on `axb` would apply as well and
  // could leave the title as y.
  EXPECT_EQ(AttributeLines(*c), "title=x");
}

// Two kinds of bad input are told apart. A malformed declaration such as "margin:" or "1x: y" is
// dropped and parsing still succeeds, while an open quote or an unbalanced parenthesis fails the
// whole text. A repeated property keeps its last value at its last position, so the first row
// writes margin before color. Names compare without regard to case, except those starting with
// "--".
TEST(HtmlScriptAppliers, StyleModel) {
  struct TCase {
    const char* Text;
    bool Ok;
    const char* Written;
  };
  const TCase cases[] = {
      {"color: red; margin: 0; color: blue", true, "margin: 0; color: blue;"},
      {"color:red;;", true, "color: red;"},
      {"color: red !important", true, "color: red !important;"},
      {"color: !important; : x; margin:; 1x: y", true, ""},
      {"content: 'a;b'; color: red", true, "content: 'a;b'; color: red;"},
      {"content: 'a\\'; b'", true, "content: 'a\\'; b';"},
      {"content: 'open", false, ""},
      {"width: calc(1px", false, ""},
      {"width: 1px)", false, ""},
      {"--X: 1; --x: 2", true, "--X: 1; --x: 2;"},
      {"Color: red; COLOR: blue", true, "color: blue;"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    TSimpleDomStyleDeclarations list;
    EXPECT_EQ(ParseStyleDeclarations(U(c.Text), &list), c.Ok);
    // After a failed parse the contents of the list are left unchecked, so Written has no meaning
    // in those rows.
    if (c.Ok) {
      EXPECT_EQ(U8(SerializeStyleDeclarations(list)), c.Written);
    }
  }
  // The text itself is well formed here; the missing list alone makes the call return false.
  EXPECT_FALSE(ParseStyleDeclarations(u"a: b", nullptr));
  TSimpleDomStyleDeclarations list;
  // "color: red" has 10 characters, so the padding brings the text to exactly
  // `kStartupMaxStyleText`, which is still accepted. The next call is one character longer and is
  // refused, so trailing spaces count towards the limit.
  EXPECT_TRUE(ParseStyleDeclarations(u"color: red" + std::u16string(kStartupMaxStyleText - 10, u' '), &list));
  EXPECT_FALSE(ParseStyleDeclarations(u"color: red" + std::u16string(kStartupMaxStyleText - 9, u' '), &list));
}

// An empty expected name means refusal: the function must return false and leave the output empty.
// In script names a capital becomes a hyphen and its small letter, which turns "BACKGROUND" into
// "-b-a-c-k-g-r-o-u-n-d", while names starting with "--" pass through unchanged.
TEST(HtmlScriptAppliers, Names) {
  const std::pair<const char*, const char*> style[] = {
      {"backgroundColor", "background-color"}, {"WebkitTransform", "-webkit-transform"},
      {"webkitTransform", "webkit-transform"}, {"msTransform", "-ms-transform"},
      {"font-size", "font-size"},              {"BACKGROUND", "-b-a-c-k-g-r-o-u-n-d"},
      {"CSSFLOAT", "float"},                   {"--Main-Color", "--Main-Color"},
      {"font_size", ""},                       {"1x", ""},
      {"--1x", ""},                            {"", ""}};
  for (const auto& [in, out] : style) {
    std::u16string name;
    EXPECT_EQ(NormalizeStylePropertyName(U(in), name), *out != 0) << in;
    EXPECT_EQ(U8(name), out) << in;
  }
  std::u16string name;
  // The longest accepted name has 128 characters.
  EXPECT_TRUE(NormalizeStylePropertyName(std::u16string(128, u'a'), name));
  EXPECT_FALSE(NormalizeStylePropertyName(std::u16string(129, u'a'), name));

  // The hyphen for a capital comes on top of the one in "data-", hence the double hyphen for
  // "URL". A key that already contains a hyphen is refused.
  const std::pair<const char*, const char*> dataset[] = {
      {"userId", "data-user-id"}, {"URL", "data--u-r-l"}, {"x_y", "data-x_y"}, {"user-id", ""}, {"$x", ""}, {"", ""}};
  for (const auto& [in, out] : dataset) {
    // Here `name` is shared between rows and still holds the previous result. After "x_y" it is
    // "data-x_y", so the "user-id" row passes only if a refusal clears the output.
    EXPECT_EQ(DatasetKeyToAttributeName(U(in), name), *out != 0) << in;
    EXPECT_EQ(U8(name), out) << in;
  }
  // The left side of && runs first and fills `name`, so the comparison sees the new value. Lookup
  // ignores case and the result is in small letters.
  EXPECT_TRUE(TryGetReflectedAttributeName(u"HTMLFOR", name) && name == u"for");
  EXPECT_TRUE(TryGetReflectedAttributeName(u"contentEditable", name) && name == u"contenteditable");
  EXPECT_FALSE(TryGetReflectedAttributeName(u"className", name));
  EXPECT_TRUE(TryGetBooleanAttributeName(u"READONLY", name) && name == u"readonly");
  EXPECT_FALSE(TryGetBooleanAttributeName(u"inert", name));
  // The priority comes back without its quotes, and is empty when the call has no third argument.
  EXPECT_EQ(ExtractSetPropertyPriority(u"el.style.setProperty('color', C, \"important\");"), u"important");
  EXPECT_EQ(ExtractSetPropertyPriority(u"el.style.setProperty('color', C);"), u"");
}

// The steps build on one node, so their order matters: each expected attribute line includes what
// the earlier calls left.
TEST(HtmlScriptAppliers, Primitives) {
  auto node = MakeElement("Title=a|hidden=");
  // The attribute is found regardless of case and keeps its own spelling and place; only the value
  // changes.
  EXPECT_TRUE(SetDomAttribute(node.get(), u"TITLE", u"b"));
  EXPECT_EQ(AttributeLines(*node), "Title=b|hidden=");
  EXPECT_FALSE(RemoveDomAttribute(node.get(), u"lang"));
  // A blank name is refused. With both flags false the call flips the attribute: " Hidden " is
  // trimmed, found and removed, and "open" is missing and gets added.
  EXPECT_FALSE(ToggleDomAttribute(node.get(), u"  ", false, false));
  EXPECT_TRUE(ToggleDomAttribute(node.get(), u" Hidden ", false, false));
  EXPECT_TRUE(ToggleDomAttribute(node.get(), u"open", false, false));
  // With both flags true the attribute must be present, and it already is, so nothing changes and
  // the result is false.
  EXPECT_FALSE(ToggleDomAttribute(node.get(), u"open", true, true));
  EXPECT_EQ(AttributeLines(*node), "Title=b|open=");
  // An empty value keeps (or makes) the attribute with no value; an empty one stays as it is.
  EXPECT_TRUE(SetDomAttribute(node.get(), u"disabled", u""));
  EXPECT_FALSE(SetDomAttribute(node.get(), u"disabled", u""));
  EXPECT_TRUE(SetDomAttribute(node.get(), u"title", u""));
  // Setting an empty value does not keep the place as a non-empty one does: "Title" was first and
  // is now last, in the spelling of the call.
  EXPECT_EQ(AttributeLines(*node), "open=|disabled=|title=");
  EXPECT_FALSE(SetDomAttribute(nullptr, u"a", u"b"));
  THtmlNode text(hnText);
  // Each || goes on only while the result is false, so a passing check means that all four calls
  // ran and refused the text node.
  EXPECT_FALSE(SetDomAttribute(&text, u"a", u"b") || ToggleDomAttribute(&text, u"a", false, false) ||
               SetStyleCssText(&text, u"color: red") || SetDatasetValue(&text, u"a", u"b"));
}

// Children as "text" / <tag> items joined by "|".
std::string ChildLines(const THtmlNode& ANode) {
  // Text is put in quotes, so an empty text child shows as "" and differs from having no children.
  // Any other kind of node is written by its tag name.
  std::string out;
  for (const auto& c : ANode.Children) {
    if (!out.empty()) out += '|';
    out += c->Kind == hnText ? "\"" + U8(c->Text) + "\"" : "<" + U8(c->TagName) + ">";
  }
  return out;
}

// Some rows differ by very little. A space before the parenthesis stops `removeAttribute` but not
// `classList.add`, and `TRUE` is not read as a force value, so the attribute flips. Class edits
// also rewrite the list: adding a to "a  a b" gives "a b" and counts once, and replacing a by b in
// "a b" leaves a single b.
TEST(HtmlScriptAppliers, AttributeClassAndTextStatements) {
  const TStatementCase cases[] = {
      {"", "el.setAttribute('title', \"it's\"); el.setAttribute(\"alt\", 'say \"hi\"');",
       "title=it's|alt=say \"hi\"", 2},
      {"class=a", "el.setAttribute('class', '');", "class=", 1},
      {"", "el.setAttribute('class', ''); el.setAttribute('hidden', '');", "class=|hidden=", 2},
      {"title=x", "el.removeAttribute ('title');", "title=x", 0},
      {"title=x", "el.removeAttribute('TITLE');", "", 1},
      {"", "el.toggleAttribute('hidden');", "hidden=", 1},
      {"hidden=", "el.toggleAttribute('hidden');", "", 1},
      {"hidden=", "el.toggleAttribute('hidden', true);", "hidden=", 0},
      {"hidden=", "el.toggleAttribute('hidden', TRUE);", "", 1},
      {"class=b", "el.classList.add ('a');", "class=b a", 1},
      {"class=b", "el.classList.remove('b');", "class=", 1},
      {"", "el.classList.remove('b'); el.classList.toggle('a', false);", "", 0},
      {"class=b", "el.classList.add('a b');", "class=b", 0},
      {"class=a  a b", "el.classList.add('a');", "class=a b", 1},
      {"class=a b", "el.classList.replace('a', 'b');", "class=b", 1},
      {"class=a c", "el.classList.replace('a', 'b');", "class=b c", 1},
      {"class=c", "el.classList.replace('a', 'b');", "class=c", 0},
      {"class=a", "el.classList.toggle('a'); el.classList.toggle('b', true);", "class=b", 2},
      {"id=1|class=a|title=t", "el.classList.remove('a');", "id=1|class=|title=t", 1},
      // Form order, not text order: the removal runs first.
      {"class=y", "el.classList.add('x'); el.removeAttribute('class');", "class=x", 2},
      {"", "el.setAttribute('title', 'x'); el.style.color = 'red';", "title=x|style=color: red;", 2},
  };
  for (const TStatementCase& c : cases) {
    SCOPED_TRACE(c.Script);
    auto node = MakeElement(c.Before);
    int32_t count = 0;
    ApplyAttributeMutations(U(c.Script), u"el", U(c.Script), {node.get()}, count, 800);
    EXPECT_EQ(AttributeLines(*node), c.After);
    EXPECT_EQ(count, c.Count);
  }
}

// Assigning text equal to the current text counts as no change, but appending the same text twice
// adds two children and counts twice. Assigning an empty string leaves one empty text child. An
// undeclared variable, as in `el.innerText = title`, leaves the old child alone.
TEST(HtmlScriptAppliers, TextAndChildStatements) {
  struct TCase {
    const char* Script;
    const char* Children;
    int Count;
  };
  const TCase cases[] = {
      {"el.textContent = 'x';", "\"x\"", 1},
      {"el.textContent = 'old';", "\"old\"", 0},
      {"el.textContent = '';", "\"\"", 1},
      {"const title = 'T'; el.innerText = title;", "\"T\"", 1},
      {"el.innerText = title;", "\"old\"", 0},
      {"el.append('x'); el.append('x');", "\"old\"|\"x\"|\"x\"", 2},
      {"el.append(); el.append(other);", "\"old\"", 0},
      {"el.prepend('a');", "\"a\"|\"old\"", 1},
      {"el.replaceChildren('n');", "\"n\"", 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Script);
    auto node = MakeElement("");
    // `AppendChild` takes over the node and returns a pointer to it, through which the text is set
    // afterwards.
    node->AppendChild(std::make_unique<THtmlNode>(hnText))->Text = u"old";
    int32_t count = 0;
    ApplyAttributeMutations(U(c.Script), u"el", U(c.Script), {node.get()}, count, 800);
    EXPECT_EQ(ChildLines(*node), c.Children);
    EXPECT_EQ(count, c.Count);
    for (const auto& child : node->Children) {
      // New children must point back to the element, and text nodes the script made must be
      // flagged as modified. The original "old" child is exempt, since it may survive untouched.
      EXPECT_EQ(child->Parent, node.get());
      EXPECT_TRUE(child->Text == u"old" || child->SyntaxModified);
    }
  }
  // Replacing an element child frees it; the new text child is written from its Text.
  auto node = MakeElement("");
  node->AppendChild(std::make_unique<THtmlNode>(hnElement))->TagName = u"b";
  EXPECT_TRUE(SetDomTextContent(node.get(), u"<x>"));
  // The text is stored as given and escaped only on writing, so "<x>" cannot turn into a tag.
  EXPECT_EQ(U8(SerializeHtmlNode(node.get(), false, false)), "<div>&lt;x&gt;</div>");
}

// When the condition can be decided, the result is the inside of the chosen braces with its
// spaces, and statements before the `if` are gone, as the first row shows. A false condition
// without an `else` gives an empty string. A condition that cannot be decided returns the body
// unchanged.
TEST(HtmlScriptAppliers, IfBranchSelection) {
  struct TCase {
    const char* Body;
    const char* Result;
  };
  const TCase cases[] = {
      {"a.title = 'x'; if (true) { a.hidden = true; }", " a.hidden = true; "},
      {"if (false) { a.x = 1; } else { a.y = 2; }", " a.y = 2; "},
      {"if (!true) { a.x = 1; }", ""},
      {"if (ON) { a.x = 1; }", " a.x = 1; "},
      {"if (flag) { a.x = 1; }", "if (flag) { a.x = 1; }"},
      {"if (window.matchMedia('(max-width: 600px)').matches) { a.x = 1; }",
       "if (window.matchMedia('(max-width: 600px)').matches) { a.x = 1; }"},
  };
  for (const TCase& c : cases) {
    // `ON` is declared only in the first argument, so its row passes only if constants are looked
    // up there and not in the body.
    EXPECT_EQ(U8(SelectIfStatementBranch(u"const ON = true;", U(c.Body), 800)), c.Result) << c.Body;
  }
}

}  // namespace uHtmlViewerJavaScriptEngine_Appliers_test
