/*
 * Pins the exact HTML strings the help and chat helpers produce, so even a changed space or
 * separator fails. Text is escaped on its way into links, questions and paragraphs, while link
 * joining and the page frame work on finished markup. The tests share no state and can run in any
 * order.
 */
#include <gtest/gtest.h>

#include "help/zefHelp.Renderer.h"
#include "help/zefHelp.Types.h"

namespace {

TEST(HelpRenderer, EscapesAndLinkForm) {
  // The apostrophe stays as it is, so escaped text fits only double-quoted attributes.
  EXPECT_EQ(HelpHtmlEscape("a&b<c>\"d'"), "a&amp;b&lt;c&gt;&quot;d'");
  // "&amp;" is undone last, so an escaped entity text comes back as written.
  EXPECT_EQ(HelpHtmlUnescape("&amp;lt; &quot;x&quot; &lt;&gt; &amp;"), "&lt; \"x\" <> &");
  EXPECT_EQ(ChatLinkHtml("frage", "a\"b&c", "<b>x</b>"), "<a href=\"frage:a&quot;b&amp;c\">&lt;b&gt;x&lt;/b&gt;</a>");
  EXPECT_EQ(ChatQuestionHtml("Wie <b>fett</b>?"), "<div class=\"chat-q\"><p>Wie &lt;b&gt;fett&lt;/b&gt;?</p></div>");
  EXPECT_EQ(HelpHtmlEscape(""), "");
}

TEST(HelpRenderer, JoinsOnlyAdjacentLinks) {
  // The separator goes only where one link directly follows another: three links get two, and none
  // precedes the trailing text.
  EXPECT_EQ(ChatJoinLinks("<a href=\"a:1\">x</a><a href=\"b:2\">y</a><a href=\"c:3\">z</a> text"),
            "<a href=\"a:1\">x</a> · <a href=\"b:2\">y</a> · <a href=\"c:3\">z</a> text");
  EXPECT_EQ(ChatJoinLinks("<a href=\"a:1\">x</a>text<a href=\"b:2\">y</a>"),
            "<a href=\"a:1\">x</a>text<a href=\"b:2\">y</a>");
}

TEST(HelpRenderer, TextBecomesParagraphsAndLists) {
  struct Case {
    const char* text;
    const char* html;
  } cases[] = {
      {"Eins\n• a\n  • b ", "<p>Eins</p><ul><li>a</li><li>b</li></ul>"},
      {"• a\\nMitte\\n• b", "<ul><li>a</li></ul><p>Mitte</p><ul><li>b</li></ul>"},
      {"\n  \nx < y", "<p>x &lt; y</p>"},
      {"", ""},
  };
  // The second case holds a backslash followed by n, two characters that also break the line.
  // Blank lines yield nothing, and a plain line between bullets closes the list, so "• b" starts a
  // second one.
  for (const auto& c : cases) EXPECT_EQ(ChatTextHtml(c.text), c.html) << c.text;
}

TEST(HelpRenderer, PageFrame) {
  // Head markup, CSS and body blocks go in unescaped, so callers must escape any text in them
  // beforehand.
  EXPECT_EQ(ChatPageHtml("<meta charset=\"utf-8\">", "p{}", {"<p>1</p>", "<p>2</p>"}),
            "<html><head><meta charset=\"utf-8\"><style>p{}</style></head><body><p>1</p><p>2</p></body></html>");
  EXPECT_EQ(ChatPageHtml("", "", {}), "<html><head><style></style></head><body></body></html>");
}


// This reader's rules for the shared XML decoder, over each kind of reference, well-formed and
// not ("!" marks an error message).
TEST(HelpRenderer, ReferencesDecodeAsBefore) {
  // Only the lowercase amp, lt, gt and quot are decoded; numeric references, even valid ones, stay
  // as written. An undecoded reference does not stop later ones: "&x &amp;" gives "&x &".
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"a&amp;b&lt;&gt;&quot;&apos;", "a&b<>\"&apos;"},
      {"&#65;&#x42;&#X43;&#x1F600;", "&#65;&#x42;&#X43;&#x1F600;"},
      {"&#xD83D;&#xDE00;", "&#xD83D;&#xDE00;"},
      {"&#0;", "&#0;"},
      {"&#x110000;", "&#x110000;"},
      {"&#999999999999;", "&#999999999999;"},
      {"&#00000000065;", "&#00000000065;"},
      {"AT&T", "AT&T"},
      {"&unknown;", "&unknown;"},
      {"&nbsp;", "&nbsp;"},
      {"&AMP;", "&AMP;"},
      {"&euro;", "&euro;"},
      {"&#xG;", "&#xG;"},
      {"&x &amp;", "&x &"},
      {"&#38;lt;", "&#38;lt;"},
      {"a & b; c", "a & b; c"},
      {"&#+65;", "&#+65;"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(HelpHtmlUnescape(in), want) << in;
}

}  // namespace
