// Test helper: writes vector drawings (gradients, groups, masks, operators) through cairo's PDF surface.
#pragma once

#include <string>

namespace zef::test {

// Number of cairo compositing operators a scene can use ("operator-N" for N below it).
int CairoOperatorCount();

// One page of 200 × 150 points showing the named scene: "linear", "radial", "group", "mask",
// "operator-N" (cairo_operator_t N over a coloured backdrop). False with a message on failure.
bool MakeCairoScenePdf(const std::string& path, const std::string& scene, std::string& error);

}  // namespace zef::test
