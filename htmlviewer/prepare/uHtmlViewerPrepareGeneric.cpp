#include "htmlviewer/prepare/uHtmlViewerPrepareGeneric.h"

#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/dom/uHtmlViewerRegEx.h"
#include "htmlviewer/prepare/uHtmlViewerNewsletterText.h"
#include "htmlviewer/prepare/uHtmlViewerPrepareText.h"
#include "htmlviewer/prepare/uHtmlViewerTagSoupRepair.h"

std::u16string PrepareHtmlForViewer(const std::u16string& AHtml, const THtmlViewerPrepareOptions& AOptions,
                                    THtmlViewerJavaScriptResult& AJavaScriptResult) {
  AJavaScriptResult = THtmlViewerJavaScriptResult{};
  std::u16string repaired;
  std::u16string text = TrimHtmlText(SanitizedUtf16(AHtml, repaired));
  if (text.empty()) return WrapPlainTextDocument(u"", false);
  if (LooksLikePlainText(text)) return PlainTextToHtmlDocument(text);
  if (RunInternalJavaScriptPass(text, AOptions, AJavaScriptResult) && AJavaScriptResult.Applied)
    text = SanitizeUtf16(AJavaScriptResult.OutputHtml);

  std::u16string bodyAttributes;
  const TMatch bodyTag = PrepMatch(text, u"(?is)<body\\b([^>]*)>");
  if (bodyTag.Success && bodyTag.Groups.size() > 1) bodyAttributes = TrimHtmlText(bodyTag.Groups[1].Value);
  // The document is written anew from its body: the root's direction passes to the body, which
  // would have inherited it.
  const TMatch rootDir = PrepMatch(text, u"(?is)<html\\b[^>]*?\\sdir\\s*=\\s*[\"']?(rtl|ltr)\\b");
  if (rootDir.Success && rootDir.Groups.size() > 1 && !PrepMatch(bodyAttributes, u"(?is)(^|\\s)dir\\s*=").Success)
    bodyAttributes += u" dir=\"" + AsciiLowerText(rootDir.Groups[1].Value) + u"\"";
  // The root keeps its own declarations: its box (padding, border) holds the body's.
  std::u16string rootStyle;
  const TMatch rootTag = PrepMatch(text, u"(?is)<html\\b[^>]*?\\sstyle\\s*=\\s*(\"[^\"]*\"|'[^']*')");
  if (rootTag.Success && rootTag.Groups.size() > 1) rootStyle = u" style=" + rootTag.Groups[1].Value;
  const std::u16string styles = CollectStyleBlocks(text);

  text = StripOfficeMarkup(text);
  text = RepairHtmlTagSoup(text, AOptions.ContentProfile == hvcpGeneric);
  text = SanitizeUtf16(std::move(text));
  if (IsLinklessVmlFragment(text)) return WrapPlainTextDocument(NormalizeNewsletterText(text), false);

  // Body elements left after the repair give their content, joined by rules.
  std::u16string body = text;
  bool joined = false;
  if (AsciiContainsText(text, u"<body")) {
    const std::vector<THtmlBodySpan> bodies = FindHtmlBodyElements(text);
    if (!bodies.empty()) {
      joined = true;
      body.clear();
      for (const THtmlBodySpan& b : bodies) {
        if (!body.empty()) body += u"<hr/>";
        body.append(text, b.ContentStart, b.ContentLength);
      }
    }
  }
  // A run of eight question marks or more becomes one space: the text gets shorter by each.
  const size_t unreplaced = body.size();
  body = PrepReplace(std::move(body), u"(?is)(?:\\?\\s*){8,}", u" ");
  // The repair's text has its white space collapsed already, and collapsing twice gives what
  // collapsing once gives: only joined bodies or a replaced run need it again.
  if (joined || body.size() != unreplaced) body = CollapseWhitespaceOutsidePreformatted(body);
  if (!bodyAttributes.empty()) bodyAttributes.insert(0, u" ");
  std::u16string out = u"<html" + rootStyle + u"><head><meta charset=\"utf-8\">";
  out.reserve(out.size() + styles.size() + bodyAttributes.size() + body.size() + 40);
  out.append(styles).append(u"</head><body").append(bodyAttributes).append(u">").append(body).append(u"</body></html>");
  return out;
}
