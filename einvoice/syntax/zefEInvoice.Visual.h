// The visual invoice: a TeiInvoice drawn as a readable German A4 invoice on new PDF pages,
// with the German amount, date, unit and title texts it uses.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/rtl/zefRtl.DateUtils.h"

class TeiInvoice;
class TpdfDocument;

struct TeiVisualOptions {
  std::string FontFile;      // regular text; empty for the installed Helvetica
  std::string BoldFontFile;  // bold text; empty for the regular file, else Helvetica bold
  std::string Title;         // heading instead of the type code's title; empty for that
  static TeiVisualOptions Default() { return {}; }
};

// A decimal's canonical text with at least AMinDigits fractional digits in German form:
// "." between groups of three, "," before the fraction (1234.5, 2 -> "1.234,50"). Text that
// is no decimal comes back unchanged; empty text gives empty text.
std::string EiVisualAmount(std::string_view AText, int32_t AMinDigits);
// "dd.mm.yyyy"; the empty date (0) gives the empty text.
std::string EiVisualDate(TDate ADate);
// German short name of a UN/ECE unit code; other codes come back unchanged.
std::string EiUnitName(const std::string& ACode);
// German title of an UNTDID 1001 document type code.
std::string EiDocumentTitle(const std::string& ATypeCode);

// The drawn document (pages, fonts and information written, not saved) for the caller.
// Font errors pass to the caller before any page is drawn.
std::unique_ptr<TpdfDocument> EiRenderInvoice(const TeiInvoice& AInvoice);
std::unique_ptr<TpdfDocument> EiRenderInvoiceWith(const TeiInvoice& AInvoice, const TeiVisualOptions& AOptions);
