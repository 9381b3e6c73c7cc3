// Message-level repair of mail HTML (duplicated tails, cid: images, quoted-printable debris,
// placeholders, Outlook conditional comments) before the generic preparation.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "htmlviewer/prepare/uZefMailViewerDto.h"
#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.h"

// PrepareHtmlForViewer of ApplyMailMessageFixes.
std::u16string PrepareMailHtmlForViewer(const std::u16string& AHtml, const TMailViewerMessageDto& AMessage,
                                        const THtmlViewerPrepareOptions& AOptions,
                                        THtmlViewerJavaScriptResult& AJavaScriptResult);
// The retry after a code-page failure: the lenient preparation (forms dropped) of the fixed message.
std::u16string PrepareMailHtmlForViewerLenient(const std::u16string& AHtml, const TMailViewerMessageDto& AMessage);
// The steps below in order, with SanitizeUtf16 after the first and at the end.
std::u16string ApplyMailMessageFixes(const std::u16string& AHtml, const TMailViewerMessageDto& AMessage);

// A second document after 16 or more line-break tags is cut off, with the first one's open
// body and html elements closed.
std::u16string TrimDuplicatedDocumentTail(const std::u16string& AHtml);
// "cid:" references to the message's attachments as data URLs or file paths, HTML-escaped.
std::u16string InlineCidImages(std::u16string AHtml, const TMailViewerMessageDto& AMessage);
bool HasQuotedPrintableArtefacts(const std::u16string& AHtml);
// Soft line breaks and "=XX" runs decoded outside attribute assignments, "3D&quot;" values
// requoted; white space then collapsed outside pre and textarea. Expects well-formed UTF-16.
std::u16string RepairQuotedPrintableArtefacts(std::u16string AHtml);
// UTF-8, else Windows-1252 (its five undefined bytes as U+FFFD).
std::u16string DecodeMailBytes(std::span<const uint8_t> ABytes);
// "__ZEFMAIL_UTF32_XXXXXX__" as its character; invalid placeholders stay.
std::u16string DecodeUtf32Placeholders(std::u16string AHtml);
// Expects well-formed UTF-16.
std::u16string StripConditionalComments(const std::u16string& AHtml);
