// Report engine: the one typeface registry that every report paragraph and SVG uses.
#pragma once

#include "platform/skia/zefSkia.Text.h"

// The process-wide registry, created on first use. Families it lacks come from the installed
// fonts (through the platform's alias table) when paragraphs ask with fallback on.
ISkTypefaceFontProvider ZrSharedFontProvider();
