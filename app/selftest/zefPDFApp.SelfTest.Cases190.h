// Catalogue bodies of positions 19 to 28 and 38.
#pragma once

// Registers the bodies with the runner; called once before a run.
void ZpRegisterSelfTestCases190();
