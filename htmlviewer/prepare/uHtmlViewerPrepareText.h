// Text-level building blocks of document preparation: surrogate repair, escaping, plain text as
// a document, the fallback document, Office clean-up and small extractors. Pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "htmlviewer/dom/uHtmlViewerRegEx.h"

class THtmlNode;

// Unpaired UTF-16 surrogates as "?"; the input itself (no copy) when there is none.
std::u16string SanitizeUtf16(const std::u16string& AText);
std::u16string SanitizeUtf16(std::u16string&& AText);
// AText itself when it holds no unpaired surrogate, else its repaired copy in AStorage: the
// passes over a document of megabytes read it without copying it first.
const std::u16string& SanitizedUtf16(const std::u16string& AText, std::u16string& AStorage);
// While one lives on a thread, SanitizedUtf16 takes its text as well-formed without scanning it:
// for passes over text made well-formed once whose rewrites cut and insert only at ASCII units.
class THtmlWellFormedTextScope {
 public:
  THtmlWellFormedTextScope();
  ~THtmlWellFormedTextScope();
  THtmlWellFormedTextScope(const THtmlWellFormedTextScope&) = delete;
  THtmlWellFormedTextScope& operator=(const THtmlWellFormedTextScope&) = delete;

 private:
  bool FOwn;
};
// "&", "<" and ">" as references after SanitizeUtf16; quotes stay.
std::u16string HtmlEscapeText(const std::u16string& AText);
// Tabs as four spaces, then HtmlEscapeText.
std::u16string ExpandTabsAndEscape(const std::u16string& ALine);
// The preformatted document, or the flowing one with line feeds as "<br/>".
std::u16string WrapPlainTextDocument(const std::u16string& AText, bool APreformatted);
// One element per line, at most two blank lines in a row.
std::u16string PlainTextToHtmlDocument(const std::u16string& AText);
// Tags, end tags, comments and declarations: "<" and a letter, "!" or "/" up to a ">".
int32_t CountHtmlTags(const std::u16string& AText);
bool LooksLikePlainText(const std::u16string& AText);
// The document shown when layout yields nothing: the visible text of the HTML, never empty.
std::u16string BuildFallbackDocumentHtml(const std::u16string& AHtml);
// Every style element with its tags, each followed by a line feed.
std::u16string CollectStyleBlocks(const std::u16string& AHtml);
// Comments, noscript, XML islands and Office namespace tags removed, white space collapsed
// outside pre and textarea.
std::u16string StripOfficeMarkup(const std::u16string& AHtml);
// The text between the first body start tag and its end tag (or the end).
std::u16string ExtractBodyInnerHtml(const std::u16string& AHtml);
// Depth-first, the root first: the first element whose tag name equals ATagName as written.
THtmlNode* FindFirstElementByTag(THtmlNode* ARoot, const std::u16string& ATagName);
// Every white-space run as one space, trimmed.
std::u16string NormalizeWhitespaceText(const std::u16string& AText);

// Every run of two or more white-space characters (tab, line feed, vertical tab, form feed,
// carriage return, space) as one space, except inside pre and textarea elements, whose content
// stays as written; an element left open keeps its content to the end of the text.
std::u16string CollapseWhitespaceOutsidePreformatted(const std::u16string& AHtml);
// Character references decoded twice, so that "&amp;lt;" becomes "<".
std::u16string DecodeHtmlReferencesTwice(const std::u16string& AText);
// Trim of the code points up to and including the space at both ends.
std::u16string TrimHtmlText(const std::u16string& AText);
std::u16string_view TrimHtmlView(std::u16string_view AText);

// One body element's content as "(?is)<body\b[^>]*>(.*?)</body>" finds it.
struct THtmlBodySpan {
  size_t ContentStart = 0;
  size_t ContentLength = 0;
};
// Every body element in order, found in one pass over the text (no body end tag after a
// start tag: no element).
std::vector<THtmlBodySpan> FindHtmlBodyElements(const std::u16string& AHtml);

// The patterns of preparation run on text that SanitizeUtf16 made well-formed, so the engine
// skips its validity scan of the rest of the text on every search (which made a text with many
// matches quadratic).
inline constexpr TRegExOptions kPrepareRegExOptions = roNotEmpty | roWellFormed;
std::u16string PrepReplace(const std::u16string& AText, const std::u16string& APattern,
                           const std::u16string& AReplacement);
// The same, keeping AText's buffer when nothing matches: "s = PrepReplace(std::move(s), ...)".
std::u16string PrepReplace(std::u16string&& AText, const std::u16string& APattern,
                           const std::u16string& AReplacement);
TMatchCollection PrepMatches(const std::u16string& AText, const std::u16string& APattern);
TMatch PrepMatch(const std::u16string& AText, const std::u16string& APattern);
bool PrepIsMatch(const std::u16string& AText, const std::u16string& APattern);
// PrepReplace for a pattern whose every match ends with one of AClosers (A-Z case ignored) and
// the next ">": only the text up to the last closer is searched, so start tags left open after it
// never make each search run to the end of the text.
std::u16string PrepReplaceClosed(const std::u16string& AText, const std::u16string& APattern,
                                 const std::u16string& AReplacement, std::initializer_list<std::u16string_view> AClosers);
std::u16string PrepReplaceClosed(std::u16string&& AText, const std::u16string& APattern,
                                 const std::u16string& AReplacement, std::initializer_list<std::u16string_view> AClosers);
// Every comment, closed where the tokenizer closes it, replaced by AReplacement; one left open
// stays. With AKeepConditional a "<!--[if" opens none (conditional comments have their own rules).
std::u16string PrepReplaceComments(std::u16string&& AText, std::u16string_view AReplacement,
                                   bool AKeepConditional = false);
