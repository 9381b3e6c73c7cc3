// The licence and usage terms and the terms of business: their built-in versions, the language
// they are shown in, the record of the user's acceptance in the settings, and the window that
// shows them for reading or for acceptance.
#pragma once

#include <functional>
#include <string>
#include <string_view>

enum TzpLegalDoc : uint8_t { ldLicense, ldTerms };

// "lizenzbedingungen" or "agb".
std::string ZpLegalDocName(TzpLegalDoc ADoc);
// "lizenzbedingungen=1.0;agb=1.0" from LEGAL_INFO; empty when no document has a version entry.
std::string ZpLegalVersions();
// German stays German; another language without its own licence text reads English.
std::string ZpLegalLanguage(const std::string& ACode);
// The document's HTML fragment in that language, else the German one.
std::string ZpLegalHtml(TzpLegalDoc ADoc, const std::string& ACode);
std::string ZpLegalAcceptedVersions();
// The built-in versions differ from the accepted ones (never without versions).
bool ZpLegalNeedsAcceptance();
// "name=<sha256 de>/<lang>:<sha256 shown>;" for both documents.
std::string ZpLegalAcceptanceDigest();
// Sets the three acceptance settings and saves them at once, so a crash right after accepting
// keeps the acceptance.
void ZpLegalRecordAcceptance();
// The legal window's page: the band with title and subtitle, the two tabs (the shown document as
// text, the other as a "legal:" link), the document and, for acceptance, the note below it.
std::string ZpLegalPageHtml(TzpLegalDoc ADoc, bool AForAcceptance);
// The page's style sheet.
std::string ZpLegalCss();
enum TzpLegalLinkKind : uint8_t { llIgnore, llShowDoc, llExternal };
// What a link of the legal page does: "legal:" + a document name shows it (ADoc), https and
// mailto open outside, anything else (plain http included) is ignored.
TzpLegalLinkKind ZpLegalLinkKind(const std::string& ALink, TzpLegalDoc& ADoc);
// Self-check of the texts in every installed language and of the window; empty when all is well.
std::string ZpLegalDialogProblems();
// Shows the texts modally, starting with ADoc; true when confirmed with the first button. For
// acceptance a confirmation is recorded.
bool ZpShowLegalDialog(bool AForAcceptance, TzpLegalDoc ADoc = ldLicense);

namespace zef::app::detail {
// Tests: where the legal resources come from (null: the resources library).
void SetLegalResourcesForTests(std::function<std::string(std::string_view)> ASource);
}  // namespace zef::app::detail
