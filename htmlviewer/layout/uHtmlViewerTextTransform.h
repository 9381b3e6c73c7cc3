// The CSS text-transform kinds applied to run text. Only the ASCII letters change case; other
// letters keep theirs (for capitalize they still count as word characters).
#pragma once

#include <string>
#include <string_view>

#include "htmlviewer/css/uHtmlViewerStyles.h"

std::u16string ApplyHtmlTextTransform(std::u16string_view AText, THtmlTextTransformKind AKind);
