#pragma once
#include <cstdint>

// A counter that moves whenever a node is freed or a child list is changed through
// AppendChild/DetachChild: caches keyed by node addresses drop themselves when it has moved.
uint64_t HtmlTreeChangeEpoch();
// Moves the counter by hand, e.g. before a run whose tree may have been edited in place.
void BumpHtmlTreeChangeEpoch();
