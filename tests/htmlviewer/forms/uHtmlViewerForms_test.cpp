// Form controls as read from the tree: control types, select rows and widest texts, text content.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/forms/uHtmlViewerForms.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerForms_test {

using zef::test::html::U;
using zef::test::html::U8;

using zef::test::html::ElementById;

TEST(HtmlForms, ControlTypes) {
  // Textarea and select are known by their tag, whatever its case. For the others the type is
  // trimmed and lower-cased, and an unknown one falls back to submit on a button and text on an
  // input, as menu and datetime do. An element that is no control gives an empty type.
  const std::pair<const char*, const char*> cases[] = {
      {"<textarea id=x></textarea>", "textarea"},
      {"<SELECT id=x></SELECT>", "select"},
      {"<button id=x>b</button>", "submit"},
      {"<button id=x type=' RESET '>b</button>", "reset"},
      {"<button id=x type=menu>b</button>", "submit"},
      {"<input id=x type=Checkbox>", "checkbox"},
      {"<input id=x type=datetime-local>", "datetime-local"},
      {"<input id=x type=datetime>", "text"},
      {"<input id=x>", "text"},
      {"<div id=x type=text></div>", ""},
  };
  for (const auto& [html, want] : cases) {
    // The tree has to be kept in a variable: the element looked up next is a plain pointer into
    // it.
    const auto root = ParseHtmlTree(U(html));
    EXPECT_EQ(U8(FormControlInputTypeOfNode(ElementById(root.get(), u"x"))), want) << html;
  }
  EXPECT_EQ(FormControlInputTypeOfNode(nullptr), u"");
}

// The kind and the caption an element shows before any form state exists.
TEST(HtmlForms, ControlKindsAndCaptions) {
  // Caption is the text drawn in the control, which may come from its value, its placeholder, its
  // content or a built-in default.
  struct TCase {
    const char* Html;
    THtmlViewerFormControlKind Kind;
    const char* Caption;
  };
  // A value wins over a placeholder, and a password shows one bullet per character but its
  // placeholder in clear. An empty submit button gets a default caption, an empty plain button
  // none. A file input ignores its value attribute. Button text is trimmed, textarea text is not.
  // A selected option inside a disabled group is passed over, so the select shows yes.
  const TCase cases[] = {
      {"<input id=x type=DATE value=2026-01-02>", hfckText, "2026-01-02"},
      {"<input id=x placeholder=Name>", hfckText, "Name"},
      {"<input id=x type=password value=abc placeholder=P>", hfckPassword, "\u2022\u2022\u2022"},
      {"<input id=x type=password placeholder=Kennwort>", hfckPassword, "Kennwort"},
      {"<input id=x type=hidden value=v>", hfckHidden, ""},
      {"<input id=x type=checkbox value=v>", hfckCheckbox, ""},
      {"<input id=x type=radio>", hfckRadio, ""},
      {"<button id=x>  Senden  </button>", hfckSubmit, "Senden"},
      {"<button id=x></button>", hfckSubmit, "Submit"},
      {"<input id=x type=reset>", hfckReset, "Reset"},
      {"<button id=x type=button></button>", hfckButton, ""},
      {"<input id=x type=image>", hfckImageSubmit, "Submit"},
      {"<input id=x type=image alt=Los>", hfckImageSubmit, "Los"},
      {"<input id=x type=file value=a.txt>", hfckFile, "Choose file"},
      {"<textarea id=x>  a\n </textarea>", hfckTextarea, "  a\n "},
      {"<textarea id=x placeholder=Text></textarea>", hfckTextarea, "Text"},
      {"<select id=x><option></option><option disabled>d</option><option>first</option><option selected>sel</option>"
       "</select>",
       hfckSelect, "sel"},
      {"<select id=x><optgroup disabled><option selected>no</option></optgroup><option>yes</option></select>", hfckSelect,
       "yes"},
      {"<div id=x>text</div>", hfckNone, ""},
  };
  for (const TCase& c : cases) {
    const auto root = ParseHtmlTree(U(c.Html));
    const THtmlNode* n = ElementById(root.get(), u"x");
    EXPECT_EQ(FormControlKindOfNode(n), c.Kind) << c.Html;
    EXPECT_EQ(U8(FormControlDisplayTextOfNode(n)), c.Caption) << c.Html;
  }
  EXPECT_EQ(FormControlKindOfNode(nullptr), hfckNone);
  EXPECT_EQ(FormControlDisplayTextOfNode(nullptr), u"");
}

TEST(HtmlForms, SelectRowsAndListBoxes) {
  // Each row gives the visible rows and whether the select is a list box. A size that is 0,
  // negative or followed by other characters is ignored, leaving 4 rows with multiple and 1
  // without; a huge one is capped at 1000. Multiple makes a list box even with a single row.
  const std::tuple<const char*, int, bool> cases[] = {
      {"<select id=x></select>", 1, false},
      {"<select id=x multiple></select>", 4, true},
      {"<select id=x size=3></select>", 3, true},
      {"<select id=x size=' 1 ' multiple></select>", 1, true},
      {"<select id=x size=0 multiple></select>", 4, true},
      {"<select id=x size=-2></select>", 1, false},
      {"<select id=x size=2x></select>", 1, false},
      {"<select id=x size=99999999999999999999></select>", 1000, true},
      {"<div id=x size=5 multiple></div>", 1, false},
  };
  for (const auto& [html, rows, listBox] : cases) {
    const auto root = ParseHtmlTree(U(html));
    const THtmlNode* n = ElementById(root.get(), u"x");
    EXPECT_EQ(SelectVisibleOptionCountOfNode(n), rows) << html;
    EXPECT_EQ(IsListBoxSelectElement(n), listBox) << html;
  }
  EXPECT_EQ(SelectVisibleOptionCountOfNode(nullptr), 1);
}

TEST(HtmlForms, WidestOptionTextAndTextContent) {
  // The candidates after trimming are abc, the group label wxyz, pqrs and xy, since the comment
  // inside the last option does not count. Two of them have four characters, which shows how a tie
  // is settled.
  const auto root = ParseHtmlTree(
      u"<select id=s><option> <b>ab</b>c </option><optgroup label=' wxyz '><option>pqrs</option></optgroup>"
      u"<option>x<!-- long comment -->y</option></select>"
      u"<select id=e></select><p id=p> a <i>b</i> <!--c--></p>");
  EXPECT_EQ(U8(SelectOptionTexts(ElementById(root.get(), u"s"))), "wxyz");  // the first of the longest
  // A select without options and an element that is no select both give an empty text.
  EXPECT_EQ(SelectOptionTexts(ElementById(root.get(), u"e")), u"");
  EXPECT_EQ(SelectOptionTexts(ElementById(root.get(), u"p")), u"");
  // The pieces " a ", "b" and " " are joined as they stand and the comment is skipped; the trimmed
  // variant then removes only the outer spaces.
  EXPECT_EQ(U8(NodeTextContent(ElementById(root.get(), u"p"))), " a b ");
  EXPECT_EQ(U8(NodeTrimmedTextContent(ElementById(root.get(), u"p"))), "a b");
  // The attribute name asked for is trimmed and compared without regard to case.
  EXPECT_TRUE(NodeHasAttribute(ElementById(root.get(), u"s"), u" ID "));
  EXPECT_FALSE(NodeHasAttribute(ElementById(root.get(), u"s"), u"multiple"));
  EXPECT_FALSE(NodeHasAttribute(nullptr, u"id"));
  EXPECT_EQ(NodeTextContent(nullptr), u"");
}

TEST(HtmlForms, DeepTreesNeedNoDeepStack) {
  // 100,000 nested elements inside an option and a paragraph.
  auto select = std::make_unique<THtmlNode>(hnElement);
  select->TagName = u"select";
  THtmlNode* option = select->AppendChild(std::make_unique<THtmlNode>(hnElement));
  option->TagName = u"option";
  THtmlNode* at = option;
  for (int i = 0; i < 100000; ++i) {
    // AppendChild takes ownership and returns the plain pointer, so each round hangs the new span
    // below the previous one and the chain grows by one level.
    at = at->AppendChild(std::make_unique<THtmlNode>(hnElement));
    at->TagName = u"span";
  }
  auto text = std::make_unique<THtmlNode>(hnText);
  // The only text sits at the very bottom with spaces around it, so a walk that stops early finds
  // nothing, and the two results differ only in the trimming.
  text->Text = u" deep ";
  at->AppendChild(std::move(text));
  EXPECT_EQ(U8(SelectOptionTexts(select.get())), "deep");
  EXPECT_EQ(U8(NodeTextContent(select.get())), " deep ");
  // Free the chain from the bottom so the test itself needs no deep stack either.
  while (at != select.get()) {
    // The parent must be read first, because clearing its children destroys the node that at
    // points to. That node has already lost its own children, so each round frees a single node
    // and no chain of nested destructors builds up.
    THtmlNode* parent = at->Parent;
    parent->Children.clear();
    at = parent;
  }
}

}  // namespace uHtmlViewerForms_test
