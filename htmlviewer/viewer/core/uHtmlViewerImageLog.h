// The image and nested-scene log lines of the viewer: the component log with the category
// "MAILHTML", formatted only while the log is enabled; URLs cut to their first 180 characters.
#pragma once

#include <exception>
#include <string>
#include <string_view>

void LogViewerImage(const std::string& AMessage);
// The first 180 UTF-16 units of the URL, as UTF-8.
std::string ViewerLogUrl(std::u16string_view AUrl);
// The demangled class name of the exception.
std::string ViewerExceptionClassName(const std::exception& AError);
// Lower-case hexadecimal MD5 of the UTF-8 bytes: the digest in cache keys and trace lines.
std::string ViewerMd5Hex(std::u16string_view AText);
