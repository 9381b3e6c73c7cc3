/*
 * Turns chat content into HTML strings in two layers: the small builders escape question,
 * paragraph and caption text as they insert it, and the page frame joins the finished pieces
 * unchanged. Text that has been through a builder must therefore not be escaped again.
 */
#include "help/zefHelp.Renderer.h"

#include "help/zefHelp.Types.h"
#include "platform/rtl/zefRtl.StrUtils.h"
#include "platform/rtl/zefRtl.SysUtils.h"

std::string ChatQuestionHtml(std::string_view AQuestion) {
  return "<div class=\"chat-q\"><p>" + HelpHtmlEscape(AQuestion) + "</p></div>";
}

std::string ChatTextHtml(std::string_view AText) {
  static constexpr std::string_view kBullet = "•";
  // A written-out backslash and "n" becomes a real line feed first, so the loop has only real
  // breaks to look for.
  const std::string text = StringReplaceAll(AText, "\\n", "\n");
  std::string out;
  bool inList = false;
  size_t start = 0;
  // With "<=", an empty text still runs once, finds a blank line and adds nothing.
  while (start <= text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string_view raw = std::string_view(text).substr(start, end - start);
    // A CR LF pair is one line break.
    start = end + ((end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') ? 2 : 1);
    const std::string line = Trim(raw);
    if (line.empty()) continue;
    if (line.compare(0, kBullet.size(), kBullet) == 0) {
      if (!inList) out += "<ul>";
      inList = true;
      out += "<li>" + HelpHtmlEscape(Trim(std::string_view(line).substr(kBullet.size()))) + "</li>";
    } else {
      if (inList) out += "</ul>";
      inList = false;
      out += "<p>" + HelpHtmlEscape(line) + "</p>";
    }
  }
  // Closes a list that runs to the end of the text.
  if (inList) out += "</ul>";
  return out;
}

std::string ChatLinkHtml(std::string_view AScheme, std::string_view ATarget, std::string_view ACaption) {
  return "<a href=\"" + std::string(AScheme) + ":" + HelpHtmlEscape(ATarget) + "\">" + HelpHtmlEscape(ACaption) + "</a>";
}

// Matches the exact tag text ChatLinkHtml writes, so both must change together.
std::string ChatJoinLinks(std::string_view AHtml) { return StringReplaceAll(AHtml, "</a><a href=", "</a> · <a href="); }

std::string ChatPageHtml(std::string_view AHeadHtml, std::string_view ACss, const std::vector<std::string>& ATurns) {
  std::string out = "<html><head>" + std::string(AHeadHtml) + "<style>" + std::string(ACss) + "</style></head><body>";
  for (const auto& t : ATurns) out += t;
  return out + "</body></html>";
}
