// Script engine: the standard library every script can call without declaring it
// (output, text, conversions, German number, money and date formatting, arithmetic,
// random numbers, dates, array helpers).
#pragma once

#include <functional>
#include <string>

#include "pascalscript/zefPascalScript.Host.h"
#include "platform/rtl/zefRtl.SysUtils.h"

// Receives what Write (newLine false) and WriteLn (newLine true) print.
using TzpsOutputProc = std::function<void(const std::u16string& text, bool newLine)>;

// German separators, date formats, currency and month and day names.
TFormatSettings ZpsGermanFormatSettings();

// Registers the 98 standard routines in their fixed order. settings is read at every
// call (a change applies to later calls) and must outlive the registry.
void ZpsRegisterStandardLibrary(TzpsHostRegistry& registry, const TFormatSettings* settings, TzpsOutputProc output);
