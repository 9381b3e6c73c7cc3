// Catalogue bodies of positions 19, 20 and 24 to 28.
#pragma once

class TzpDocument;
class TzpSelfTest;

// Registers the bodies with the runner; called once before a run.
void ZpRegisterSelfTestCases190();

namespace zef::app::detail_cases190 {
// The window-free parts of the print and update cases, for tests.
void PrintPlanningChecks(TzpSelfTest& T, TzpDocument* ADoc);
void UpdateSignatureChecks(TzpSelfTest& T);
void UpdateOfferChecks(TzpSelfTest& T);
}  // namespace zef::app::detail_cases190
