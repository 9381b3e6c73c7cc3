// Single declarations of a style attribute read and written in place.
#include <gtest/gtest.h>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerDom_InlineStyle_test {

using zef::test::html::U;
using zef::test::html::U8;

// Whole strings are compared, so untouched declarations must keep their spaces, case and stray
// semicolons. With a duplicate name the first match takes the value and the later one goes:
// "width:1px;color:red;Width:2px" set to 3px gives "width:3px;color:red;". An empty value removes
// the declaration, and removing an absent one changes nothing.
TEST(HtmlInlineStyle, SetLeavesEveryOtherDeclarationAsWritten) {
  // The URL holds a colon and a semicolon inside its parentheses; a splitter that ignored the
  // parentheses would cut the declaration at "base64".
  const std::string data = "background:url(data:image/png;base64,AAA=) no-repeat";
  const struct {
    std::string Style;
    const char* Name;
    const char* Value;
    std::string Want;
  } kCases[] = {
      {"", "width", "10px", "width:10px"},
      {"color:red", "width", "10px", "color:red;width:10px"},
      {"color:red;", "width", "10px", "color:red;width:10px"},
      {"width: 5px; color: red", "WIDTH", "7px", "width:7px; color: red"},
      {"width: 5px; color: red", "width", "", " color: red"},
      {"width:1px;color:red;Width:2px", "width", "3px", "width:3px;color:red;"},
      {"color:red", "width", "", "color:red"},
      {data + ";color:red", "color", "blue", data + ";color:blue"},
      {"font-family:'a;b';color:red", "color", "blue", "font-family:'a;b';color:blue"},
      {"content:\"x\\\";y\";color:red", "color", "blue", "content:\"x\\\";y\";color:blue"},
      {"stray;color:red", "color", "blue", "stray;color:blue"},
      {"a:(b;c:d", "c", "e", "a:(b;c:d;c:e"},  // an open parenthesis hides the rest
      {"x:1;;y:2", "y", "3", "x:1;;y:3"},
      // A comment is part of the name, so this is not a margin declaration.
      {" /* note */ margin : 0 ", "margin", "1px", " /* note */ margin : 0 ;margin:1px"},
      {"margin : 0 ", "margin", "1px", "margin :1px"},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(U8(SetInlineStyleProperty(U(c.Style), U(c.Name), U(c.Value))), c.Want) << c.Style;
}

// Duplicates resolve to the last one, as in CSS, and names match without regard to ASCII case; "Ä"
// and "ä" stay different names.
TEST(HtmlInlineStyle, GetReadsTheLastDeclaration) {
  const struct {
    const char* Style;
    const char* Name;
    // Tells "color:", which is there with an empty value, from a name that is not declared.
    bool Found;
    const char* Value;
  } kCases[] = {
      {"width:1px;WIDTH : 2px ", "width", true, "2px"},
      {"font-size: 12px !important", "font-size", true, "12px !important"},
      {"background:url(a;b:c);color:red", "b", false, ""},
      {"stray;color:red", "stray", false, ""},
      {"x:'a;y:b'", "y", false, ""},
      {"color:", "color", true, ""},
      {"", "color", false, ""},
      {"Ä:1", "ä", false, ""},
  };
  for (const auto& c : kCases) {
    // The old content shows that a miss clears the output.
    std::u16string v = u"old";
    EXPECT_EQ(TryGetInlineStyleProperty(U(c.Style), U(c.Name), v), c.Found) << c.Style;
    EXPECT_EQ(U8(v), c.Value) << c.Style;
  }
}

}  // namespace uHtmlViewerDom_InlineStyle_test
