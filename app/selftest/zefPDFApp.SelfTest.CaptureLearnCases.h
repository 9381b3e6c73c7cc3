// Catalogue bodies of positions 19, 20, 24 to 28 and 38.
#pragma once

class TzpDocument;
class TzpSelfTest;

// Registers the bodies with the runner; called once before a run.
void ZpRegisterSelfTestCaptureLearnCases();

namespace zef::app::detail_capture_learn_cases {
// The window-free parts of the print and update cases, for tests.
void PrintPlanningChecks(TzpSelfTest& T, TzpDocument* ADoc);
void UpdateSignatureChecks(TzpSelfTest& T);
void UpdateOfferChecks(TzpSelfTest& T);
// The document commands case; without the window its one ribbon command is left out.
void DocumentCommandChecks(TzpSelfTest& T, bool AWithWindow);
}  // namespace zef::app::detail_capture_learn_cases
