// The process-wide settings of the application's tests live in a private folder.
#pragma once

class TzpSettings;

namespace zef::test {
// ZpSettings(), created on first call in a temporary folder that lives as long as the tests.
TzpSettings& AppTestSettings();
// A made-up language whose every text is twice as long (format marks only in the first half).
void UseDoubledLanguage();
}  // namespace zef::test
