// Form JavaScript: helpers shared by the built-in library's units (not for host code).
#pragma once

#include "pdf/script/zefPdf.JScript.h"

// The array object This holds; raises TypeError "Kein Array" otherwise.
TjsObject* JsThisArray(TjsEngine* E, const TjsValue& AThis);
// Item I of an array, bounds-checked: past the end raises the list-index error.
const TjsValue& JsItem(TjsObject* A, size_t I);
// split, replace, match and search on String.prototype.
void JsAddPatternMethods(TjsEngine* E, TjsObject* AStringProto);
// Number.prototype.toFixed and toString(radix) texts.
std::u16string JsToFixed(double AValue, int32_t ADigits);
std::u16string JsToRadix(double AValue, int32_t ARadix);
// The first occurrence of a non-empty AText in ASubject at or after AFrom, or npos, in
// linear time: texts of millions of units must not make a search quadratic.
size_t JsFind(const std::u16string& ASubject, const std::u16string& AText, size_t AFrom = 0);
// The last occurrence of a non-empty AText, or npos, in linear time.
size_t JsFindLast(const std::u16string& ASubject, const std::u16string& AText);
