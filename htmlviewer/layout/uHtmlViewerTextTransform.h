// The CSS text-transform kinds applied to run text. Upper and lower case take the full Unicode
// mappings (the length may change); capitalize maps one unit in place.
#pragma once

#include <string>
#include <string_view>

#include "htmlviewer/css/uHtmlViewerStyles.h"

std::u16string ApplyHtmlTextTransform(std::u16string_view AText, THtmlTextTransformKind AKind);

