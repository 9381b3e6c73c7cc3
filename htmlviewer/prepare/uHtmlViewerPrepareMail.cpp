/*
 * Repairs the HTML of a mail message and then hands it to the general preparation.
 * ApplyMailMessageFixes holds the order of the steps: cut a repeated document, put attachments in
 * place of cid references, decode quoted-printable remains and character placeholders, and remove
 * conditional comments, with sanitizing passes after the cut and at the end. Each step takes the
 * whole text and returns a whole text, sharing no state but constants. Both entry points at the
 * end run these same fixes and differ in the preparation that follows.
 */
#include "htmlviewer/prepare/uHtmlViewerPrepareMail.h"

#include <string_view>
#include <utility>
#include <vector>

#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/prepare/uHtmlViewerPrepareGeneric.h"
#include "htmlviewer/prepare/uHtmlViewerPrepareText.h"
#include "htmlviewer/prepare/uHtmlViewerPrimaryContent.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace zef::html::detail_mail {

char16_t MailLower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

// Only s is folded, so the needle must be lower case. A needle that would run past the end is a
// mismatch, not an error.
bool MailEqualsAt(std::u16string_view s, size_t pos, std::u16string_view lowerNeedle) {
  if (pos + lowerNeedle.size() > s.size()) return false;
  for (size_t i = 0; i < lowerNeedle.size(); ++i)
    if (MailLower(s[pos + i]) != lowerNeedle[i]) return false;
  return true;
}

// The vector scan of the fast text search: a page of megabytes is searched for a second doctype.
size_t MailFind(std::u16string_view s, std::u16string_view lowerNeedle, size_t from) {
  return AsciiPosText(lowerNeedle, s, from);
}

// The length test comes first, as the subtraction would wrap for a text shorter than the suffix.
bool MailEndsWith(std::u16string_view s, std::u16string_view lowerSuffix) {
  return s.size() >= lowerSuffix.size() && MailEqualsAt(s, s.size() - lowerSuffix.size(), lowerSuffix);
}

std::u16string MailLowerText(std::u16string_view s) {
  std::u16string r(s);
  for (auto& c : r) c = MailLower(c);
  return r;
}

// Every occurrence of ANeedle (A-Z case ignored) replaced, in one pass.
std::u16string MailReplaceAll(const std::u16string& s, const std::u16string& needle, const std::u16string& by) {
  const std::u16string lower = MailLowerText(needle);
  std::u16string out;
  size_t pos = 0;
  for (;;) {
    const size_t hit = MailFind(s, lower, pos);
    if (hit == std::u16string::npos) break;
    out.append(s, pos, hit - pos);
    out += by;
    pos = hit + needle.size();
  }
  // Any hit moves pos past the needle, so 0 means there was none.
  if (pos == 0) return s;
  out.append(s, pos, std::u16string::npos);
  return out;
}

// Attribute values may be quoted either way, so both quotes are written as references.
std::u16string MailEscapeAttribute(std::u16string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (char16_t c : s) {
    switch (c) {
      case u'&': out += u"&amp;"; break;
      case u'<': out += u"&lt;"; break;
      case u'>': out += u"&gt;"; break;
      case u'"': out += u"&quot;"; break;
      case u'\'': out += u"&#39;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// Returns -1 for anything but a hex digit, which callers use as the validity test.
int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Used to tell the "=" of an attribute from the "=" of an encoded byte.
bool IsAttributeNameChar(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' ||
         c == u':' || c == u'_';
}

// Windows-1252 at 0x80..0x9F; 0xFFFD for the five bytes it leaves undefined.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// Six hex digits and two underscores must follow this marker; it is matched with exact case.
constexpr std::u16string_view kPlaceholderMarker = u"__ZEFMAIL_UTF32_";

}  // namespace zef::html::detail_mail

using namespace zef::html::detail_mail;

// Cuts the text at its second doctype, but only when at least 16 br tags stand before it;
// otherwise the text is returned unchanged.
std::u16string TrimDuplicatedDocumentTail(const std::u16string& AHtml) {
  const size_t first = MailFind(AHtml, u"<!doctype", 0);
  if (first == std::u16string::npos) return AHtml;
  // 9 is the length of the doctype marker, so the search goes on behind the first one.
  const size_t second = MailFind(AHtml, u"<!doctype", first + 9);
  if (second == std::u16string::npos) return AHtml;
  const std::u16string_view head(AHtml.data(), second);
  int breaks = 0;
  for (size_t p = MailFind(head, u"<br", 0); p != std::u16string::npos && breaks < 16; p = MailFind(head, u"<br", p + 3))
    ++breaks;
  if (breaks < 16) return AHtml;
  std::u16string text(head);
  // White space and breaks can alternate at the end, so each round strips the spaces and then one
  // break, until no break is left.
  for (;;) {
    while (!text.empty() && text.back() <= u' ') text.pop_back();
    size_t cut = 0;
    if (MailEndsWith(text, u"<br>")) cut = 4;
    else if (MailEndsWith(text, u"<br/>")) cut = 5;
    else if (MailEndsWith(text, u"<br />")) cut = 6;
    else if (MailEndsWith(text, u"</br>")) cut = 5;
    if (cut == 0) break;
    text.resize(text.size() - cut);
  }
  // The end tags may have stood behind the cut. They are added only when the start tag is present
  // and the end tag is not, body before html so that they nest.
  if (MailFind(text, u"<body", 0) != std::u16string::npos && MailFind(text, u"</body", 0) == std::u16string::npos)
    text += u"</body>";
  if (MailFind(text, u"<html", 0) != std::u16string::npos && MailFind(text, u"</html", 0) == std::u16string::npos)
    text += u"</html>";
  return text;
}

std::u16string InlineCidImages(std::u16string AHtml, const TMailViewerMessageDto& AMessage) {
  std::u16string result = std::move(AHtml);
  for (const TMailViewerAttachmentDto& a : AMessage.Attachments) {
    std::u16string id;
    // The id may be written with angle brackets: "<logo1>" becomes "logo1", and both spellings of
    // the reference are replaced below.
    for (char16_t c : TrimHtmlText(a.ContentId))
      if (c != u'<' && c != u'>') id.push_back(c);
    // An empty id would match the bare "cid:" of every reference.
    if (id.empty()) continue;
    std::u16string replacement;
    const std::u16string content = TrimHtmlText(a.ContentBase64);
    const std::u16string path = TrimHtmlText(a.FilePath);
    // Embedded content wins over a file path. An attachment with neither leaves its references in
    // place.
    if (!content.empty())
      replacement = u"data:" + TrimHtmlText(a.MimeType) + u";base64," + content;
    else if (!path.empty())
      replacement = path;
    else
      continue;
    // The reference sits inside an attribute: nothing of the attachment may end it.
    replacement = MailEscapeAttribute(replacement);
    result = MailReplaceAll(result, u"cid:" + id, replacement);
    result = MailReplaceAll(result, u"cid:<" + id + u">", replacement);
  }
  return result;
}

// Counts different markers, not occurrences: a page with many "=3D" alone is left untouched, since
// one such text can be genuine. "=3D&quot;" already meets two of them.
bool HasQuotedPrintableArtefacts(const std::u16string& AHtml) {
  int found = 0;
  for (std::u16string_view marker : {u"=3D", u"3D&quot;", u"=E2=80", u"?=\"\"", u"=C2="})
    if (FindText(AHtml, marker) != kHtmlNoPosition) ++found;
  return found >= 2;
}

std::u16string DecodeMailBytes(std::span<const uint8_t> ABytes) {
  if (ABytes.empty()) return {};
  const std::string_view text(reinterpret_cast<const char*>(ABytes.data()), ABytes.size());
  // Bytes that are not valid UTF-8, or that decode to the replacement character, are read as
  // Windows-1252 one by one. E2 80 99 gives U+2019 here, while a lone 93 goes to the table at
  // index 19 and gives U+201C.
  if (IsValidUtf8(text)) {
    std::u16string utf16 = Utf8ToUtf16(text);
    if (utf16.find(u'\xFFFD') == std::u16string::npos) return utf16;
  }
  std::u16string out;
  out.reserve(ABytes.size());
  for (uint8_t b : ABytes) out.push_back(b >= 0x80 && b <= 0x9F ? kCp1252High[b - 0x80] : static_cast<char16_t>(b));
  return out;
}

std::u16string RepairQuotedPrintableArtefacts(std::u16string AHtml) {
  if (!HasQuotedPrintableArtefacts(AHtml)) return AHtml;
  const size_t n = AHtml.size();
  std::u16string out;
  out.reserve(n);
  bool inTag = false;
  std::vector<uint8_t> bytes;
  size_t i = 0;
  while (i < n) {
    const char16_t c = AHtml[i];
    if (c == u'<') inTag = true;
    if (c == u'=') {
      // A "=" at a line end is a soft break: it goes together with all line breaks after it,
      // inside tags too.
      if (i + 1 < n && (AHtml[i + 1] == u'\r' || AHtml[i + 1] == u'\n')) {
        ++i;
        while (i < n && (AHtml[i] == u'\r' || AHtml[i] == u'\n')) ++i;
        continue;
      }
      // Inside a tag, "=" after a name character is an assignment and is kept, even when two hex
      // digits follow as in width=20. The patterns after the loop handle encoded quotes in that
      // position.
      const bool assignment = inTag && i > 0 && IsAttributeNameChar(AHtml[i - 1]);
      if (!assignment) {
        // Collects a whole run of encoded bytes before decoding, because one character may take
        // several: "=E2=80=99" must become one apostrophe, not three characters.
        bytes.clear();
        size_t j = i;
        for (;;) {
          if (j + 2 < n && AHtml[j] == u'=' && HexValue(AHtml[j + 1]) >= 0 && HexValue(AHtml[j + 2]) >= 0) {
            bytes.push_back(static_cast<uint8_t>(HexValue(AHtml[j + 1]) * 16 + HexValue(AHtml[j + 2])));
            j += 3;
            continue;
          }
          // A soft line break inside a run may split one character's bytes: the run goes on.
          size_t k = j + 1;
          if (j + 1 >= n || AHtml[j] != u'=' || (AHtml[k] != u'\r' && AHtml[k] != u'\n')) break;
          while (k < n && (AHtml[k] == u'\r' || AHtml[k] == u'\n')) ++k;
          // The run crosses the break only if another encoded byte follows. Otherwise j stays at
          // the "=" and the main loop removes the break.
          if (!(k + 2 < n && AHtml[k] == u'=' && HexValue(AHtml[k + 1]) >= 0 && HexValue(AHtml[k + 2]) >= 0)) break;
          j = k;
        }
        if (!bytes.empty()) {
          out += DecodeMailBytes(bytes);
          i = j;
          continue;
        }
      }
    }
    out.push_back(c);
    if (c == u'>') inTag = false;
    ++i;
  }
  // These run on the finished text, where the loop has left encoded quotes after attribute names.
  // The first handles a value quoted once more around them; the second turns
  // class=3D&quot;box&quot; into class="box".
  out = PrepReplace(std::move(out), u"(?is)=\\s*\"3D&quot;([^<>\"\\r\\n]*?)&quot;\"=?", u"=\"$1\"");
  out = PrepReplace(std::move(out), u"(?is)\\b([a-zA-Z_:][a-zA-Z0-9_:\\-]*)\\s*=\\s*3D&quot;([^<>\"\\r\\n]*?)&quot;", u"$1=\"$2\"");
  out = PrepReplace(std::move(out), u"(?is)\\?=\"\"", u"");
  // Preformatted text keeps its spacing; everything else loses the soft-break debris.
  return CollapseWhitespaceOutsidePreformatted(out);
}

std::u16string DecodeUtf32Placeholders(std::u16string AHtml) {
  size_t hit = AHtml.find(kPlaceholderMarker);
  if (hit == std::u16string::npos) return AHtml;
  std::u16string out;
  out.reserve(AHtml.size());
  size_t pos = 0;
  while (hit != std::u16string::npos) {
    out.append(AHtml, pos, hit - pos);
    const size_t digits = hit + kPlaceholderMarker.size();
    uint32_t value = 0;
    // The length test comes first so that the two underscores and the digits can be read.
    bool valid = digits + 8 <= AHtml.size() && AHtml[digits + 6] == u'_' && AHtml[digits + 7] == u'_';
    for (size_t k = 0; valid && k < 6; ++k) {
      const int h = HexValue(AHtml[digits + k]);
      valid = h >= 0;
      value = value * 16 + static_cast<uint32_t>(h < 0 ? 0 : h);
    }
    // Surrogates and values above the Unicode range are refused, so no half pair is written.
    valid = valid && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
    if (valid) {
      if (value < 0x10000) {
        out.push_back(static_cast<char16_t>(value));
      } else {
        // For 01F600 v is F600: the upper ten bits, 3D, give D83D and the lower ten, 200, give
        // DE00.
        const uint32_t v = value - 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
      }
      pos = digits + 8;
    } else {
      // An invalid placeholder stays as text. The search resumes right behind the marker, so a
      // valid one that follows is still found.
      out.append(kPlaceholderMarker);
      pos = digits;
    }
    hit = AHtml.find(kPlaceholderMarker, pos);
  }
  out.append(AHtml, pos, std::u16string::npos);
  return out;
}

// A block whose condition does not start with "!" is removed with its content. For a negated
// condition only the markers go and the content stays: a block for "mso" vanishes, one for "!mso"
// keeps its text. The last two patterns remove the markers written without comment dashes.
std::u16string StripConditionalComments(const std::u16string& AHtml) {
  std::u16string out = AHtml;
  for (const char16_t* pattern : {u"(?is)<!--\\s*\\[if\\s+(?!\\!)[^\\]]+\\]\\s*>.*?<!\\[\\s*endif\\s*\\]\\s*-->",
                                  u"(?is)<!--\\s*\\[if\\s+![^\\]]+\\]\\s*>\\s*(?:<!-->|<!---->)",
                                  u"(?is)<!--\\s*<!\\[endif\\]\\s*-->", u"(?is)<!\\[\\s*if\\s+![^\\]]+\\]\\s*>",
                                  u"(?is)<!\\[\\s*endif\\s*\\]>"})
    out = PrepReplace(std::move(out), pattern, u"");
  return out;
}

std::u16string ApplyMailMessageFixes(const std::u16string& AHtml, const TMailViewerMessageDto& AMessage) {
  std::u16string s = TrimDuplicatedDocumentTail(AHtml);
  s = SanitizeUtf16(std::move(s));
  s = InlineCidImages(std::move(s), AMessage);
  s = RepairQuotedPrintableArtefacts(std::move(s));
  s = DecodeUtf32Placeholders(std::move(s));
  s = StripConditionalComments(s);
  // Sanitized once more, as the decoders above can bring in characters that the first pass did not
  // see.
  return SanitizeUtf16(std::move(s));
}

// AJavaScriptResult is reset and filled by the general preparation; the mail fixes do not touch
// it.
std::u16string PrepareMailHtmlForViewer(const std::u16string& AHtml, const TMailViewerMessageDto& AMessage,
                                        const THtmlViewerPrepareOptions& AOptions,
                                        THtmlViewerJavaScriptResult& AJavaScriptResult) {
  return PrepareHtmlForViewer(ApplyMailMessageFixes(AHtml, AMessage), AOptions, AJavaScriptResult);
}

// Takes no options and reports no script result.
std::u16string PrepareMailHtmlForViewerLenient(const std::u16string& AHtml, const TMailViewerMessageDto& AMessage) {
  return PrepareHtmlForViewerLenient(ApplyMailMessageFixes(AHtml, AMessage), false);
}
