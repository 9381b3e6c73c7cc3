// Document-level metadata: the information dictionary and the XMP packet with the PDF/A
// and PDF/UA identification, the PDF and XMP date texts, and XML text escaping.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/rtl/zefRtl.DateUtils.h"

class TpdfDocument;

// PDF date text ("D:" and digits, optional zone) to a UTC value. False, with ADate left
// alone, when the text holds no valid date.
bool PdfParseDate(std::string_view AText, TDateTime& ADate);
// "D:yyyymmddhhnnssZ" of the value, taken as UTC.
std::string PdfDateString(TDateTime ADate);
// ISO 8601 text of an XMP date to a UTC value; false, with ADate left alone, on failure.
bool PdfParseIsoDate(std::string_view AText, TDateTime& ADate);
// "yyyy-mm-ddThh:nn:ssZ" of the value, taken as UTC.
std::string PdfIsoDateString(TDateTime ADate);
// Replaces & < > and the double quote by their entities; nothing else.
std::string PdfXmlEscape(std::string_view AText);
// Decodes numeric character references (left to right, each once), then the five
// predefined entities; other references stay as written. Raises EArgumentOutOfRangeException
// for a reference to U+0000, a surrogate or beyond U+10FFFF.
std::string PdfXmlUnescape(std::string_view AText);

// The information dictionary's texts and dates and the packet's identification, read and
// written together. Dates are UTC day counts, 0 when unset.
class TpdfMetadata {
 public:
  std::string Title;
  std::string Author;
  std::string Subject;
  std::string Keywords;
  std::string Creator;
  std::string Producer;
  TDateTime CreationDate = 0;
  TDateTime ModDate = 0;
  int32_t PdfAPart = 0;
  std::string PdfAConformance;
  int32_t PdfUAPart = 0;
  // Complete rdf:Description elements written after the generated blocks, unchanged.
  std::string XmpExtra;

  // Fills the fields from the information dictionary, then what is still empty from the
  // packet. Errors of the object core pass through.
  void Load(TpdfDocument* ADocument);
  // Writes the fields into the information dictionary and a new packet. Properties of the
  // document's old packet that these fields do not cover (and XmpExtra does not supply)
  // are carried into the new packet.
  void Save(TpdfDocument* ADocument, bool AUpdateModDate);
  // The packet for the current fields alone.
  std::string BuildXmp() const;

  // The document's packet as text; empty when there is none.
  static std::string XmpOf(TpdfDocument* ADocument);
  // A packet's bytes as UTF-8 text: UTF-8, UTF-16 or UTF-32 (with or without byte order
  // mark), else one character per byte.
  static std::string XmpText(std::span<const uint8_t> AData);
  // The value of a property ("prefix:name") found by text search: element content (the
  // first list item of a container) or attribute value; empty when absent.
  static std::string XmpValue(std::string_view AXmp, std::string_view AQName);

 private:
  std::string BuildXmpWith(std::string_view AKept) const;
};

// Adds the PDF/A extension-schema description of the PDF/UA identification schema to a
// packet that mentions the PDF/UA namespace and does not describe it yet.
std::string PdfXmpAddUAExtension(std::string_view AXmp);
// The same for the PDF/X and PDF/VT identification schemas (pdfx, pdfxid, pdfvtid).
std::string PdfXmpAddPrintExtensions(std::string_view AXmp);

namespace zef::pdf::detail {
// The rdf:Description elements of a packet, reduced to the properties that TpdfMetadata
// does not model and that AExtra (rdf:Description text) does not supply, each element
// with the namespace declarations it needs; empty when there is nothing to keep or the
// packet is not well-formed XML.
std::string XmpForeignDescriptions(std::string_view AXmp, std::string_view AExtra);
}  // namespace zef::pdf::detail
