// Help chat: the HTML of questions, plain answer texts, chat links and the page frame.
#pragma once

#include <string>
#include <string_view>
#include <vector>

std::string ChatQuestionHtml(std::string_view AQuestion);
// Paragraphs and "•" bullet lists of a plain text; a backslash and "n" is a line break.
std::string ChatTextHtml(std::string_view AText);
std::string ChatLinkHtml(std::string_view AScheme, std::string_view ATarget, std::string_view ACaption);
// Links written back to back get " · " between them.
std::string ChatJoinLinks(std::string_view AHtml);
std::string ChatPageHtml(std::string_view AHeadHtml, std::string_view ACss, const std::vector<std::string>& ATurns);
