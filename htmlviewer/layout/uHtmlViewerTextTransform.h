// The CSS text-transform kinds applied to run text. Letters take their simple Unicode case
// mapping unit by unit, so the text keeps its length.
#pragma once

#include <string>
#include <string_view>

#include "htmlviewer/css/uHtmlViewerStyles.h"

std::u16string ApplyHtmlTextTransform(std::u16string_view AText, THtmlTextTransformKind AKind);

