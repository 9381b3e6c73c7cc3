/*
 * Tests whether a fragment is nearly untagged text, and turns such text into lines and paragraphs
 * by a chain of regular-expression replacements. The two functions do not call each other, but
 * both start with the same sanitising and trimming. In the second, each replacement works on the
 * result of the one before, so their order matters: markup goes first, breaks are inserted next,
 * and surplus white space is reduced last.
 */
#include "htmlviewer/prepare/uHtmlViewerNewsletterText.h"

#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/dom/uHtmlViewerRegEx.h"
#include "htmlviewer/prepare/uHtmlViewerPrepareText.h"

bool IsLinklessVmlFragment(const std::u16string& AHtml) {
  const std::u16string t = TrimHtmlText(SanitizeUtf16(AHtml));
  if (t.empty()) return false;
  if (PrepIsMatch(t, u"(?is)<a\\b[^>]*\\bhref\\s*=")) return false;
  if (CountHtmlTags(t) > 2) return false;
  // Nor one with a picture, which the plain text would lose (its address is no text).
  if (PrepIsMatch(t, u"(?is)<img\\b")) return false;
  return AsciiContainsText(t, u"{behavior:url(#default#VML)}") || t.find(u"&#43;") != std::u16string::npos ||
         AsciiContainsText(t, u"http://") || AsciiContainsText(t, u"https://");
}

std::u16string NormalizeNewsletterText(const std::u16string& AHtml) {
  constexpr TRegExOptions kCase = kPrepareRegExOptions;
  constexpr TRegExOptions kNoCase = kPrepareRegExOptions | roIgnoreCase;
  constexpr TRegExOptions kNoCaseDotAll = kPrepareRegExOptions | roIgnoreCase | roSingleLine;
  std::u16string t = TrimHtmlText(SanitizeUtf16(AHtml));
  t = TCachedRegEx::Replace(t, u"^\\s*(?:[a-z\\\\\\.\\#\\:\\*\\s,_-]+\\{(?=[^{}]*:)[^{}]*\\}\\s*)+", u"", kNoCaseDotAll);
  t = TCachedRegEx::Replace(t, u"<[^>]+>", u" ", kNoCaseDotAll);
  // Decoded only after the tags are gone, so an escaped "&lt;b&gt;" survives as visible text.
  t = DecodeHtmlReferencesTwice(t);
  t = TCachedRegEx::Replace(t, u" -- ", u"\n\n", kCase);
  // Needs a capital and at least three small letters: "Ende. Danach" is split, "z. B. Der" is not.
  t = TCachedRegEx::Replace(t, u"\\.\\s+([A-ZÄÖÜ][a-zäöüß]{3,})", u".\n\n$1", kCase);
  t = TCachedRegEx::Replace(t, u":\\s+([A-ZÄÖÜ][^:]{8,40}\\s+:)", u":\n$1", kNoCase);
  t = TCachedRegEx::Replace(t, u"\\s+(https?://\\S+)", u"\n$1", kNoCase);
  t = TCachedRegEx::Replace(t, u"\\s+([A-Z][a-z]+(?:\\s+[A-Z][a-z]+){0,3}\\s*/\\s*[A-Z][a-z]+)", u"\n$1", kCase);
  t = TCachedRegEx::Replace(t, u"\\s+(E-Mail:\\s*)", u"\n$1", kNoCase);
  t = TCachedRegEx::Replace(t, u"\\s+(Tel\\.:\\s*)", u"\n$1", kNoCase);
  t = TCachedRegEx::Replace(t, u"\\s+(P\\.S\\.:)", u"\n\n$1", kNoCase);
  t = TCachedRegEx::Replace(t, u"\\s+(Sie möchten keine Mails mehr erhalten\\?)", u"\n\n$1", kNoCase);
  t = TCachedRegEx::Replace(t, u"\\s+(Vier Gründe,\\s+warum.*?:)", u"\n\n$1", kNoCase);
  t = TCachedRegEx::Replace(t,
                            u"\\s+((?:Kundenvertrauen stärken|Top-Talente gewinnen|Wettbewerbsdifferenzierung|"
                            u"Digitale Sichtbarkeit erhöhen)\\s*:)",
                            u"\n$1", kNoCase);
  // The greeting starts a line of its own, like the other rules' lines, and a blank line follows.
  t = TCachedRegEx::Replace(t, u"\\s+(Sehr geehrte [^,]+,)\\s*", u"\n$1\n\n", kNoCase);
  // Spaces and tabs only; \s would swallow the line feeds just inserted.
  t = TCachedRegEx::Replace(t, u"[ \\t]{2,}", u" ", kCase);
  // Neighbouring rules can add up to three or more line feeds, which become one blank line.
  t = TCachedRegEx::Replace(t, u"(\\n\\s*){3,}", u"\n\n", kNoCase);
  return TrimHtmlText(t);
}
