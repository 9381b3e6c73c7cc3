// The one entry point for reading and writing invoices in every syntax: the catalogue of
// the 22 output profiles, syntax detection and dispatch to the readers and writers.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/zefRtl.SysUtils.h"

class TeiInvoice;
class TeiXmlDocument;

enum TeiSyntax : uint8_t {
  esUnknown,
  esUbl,
  esCii,
  esFatturaPA,
  esFacturae,
  esEbInterface,
  esKSeF,
  esIsdoc,
  esFinvoice,
  esOioubl,
  esZugferd1
};

enum TeiProfile : uint8_t {
  epEN16931Ubl,
  epEN16931Cii,
  epXRechnungUbl,
  epXRechnungCii,
  epPeppol,
  epFacturXMinimum,
  epFacturXBasicWL,
  epFacturXBasic,
  epFacturXEN16931,
  epFacturXExtended,
  epNLCius,
  epCiusRO,
  epCiusPT,
  epCiusHR,
  epOioubl3,
  epOioubl21,
  epFatturaPA,
  epFacturae,
  epEbInterface,
  epKSeF,
  epIsdoc,
  epFinvoice
};
inline constexpr int32_t kEiProfileCount = 22;

struct TeiProfileInfo {
  std::string Name;
  std::string Country;
  TeiSyntax Syntax = esUnknown;
  std::string GuidelineId;
  std::string Process;  // empty when the profile prescribes none
};

TeiProfileInfo EiMakeProfileInfo(std::string AName, std::string ACountry, TeiSyntax ASyntax,
                                 std::string ASpecification, std::string AProcess);
// A value outside the enumeration gives Name "?" and esUnknown.
TeiProfileInfo EiProfileInfo(TeiProfile AProfile);
// Case, blanks, "-" and "_" ignored against the enumeration name without "ep".
bool EiProfileByName(std::string_view AName, TeiProfile& AProfile);
// "unbekannt", "UBL 2.1", "UN/CEFACT CII D16B", ...
const char* EiSyntaxDisplayName(TeiSyntax ASyntax);

// By root element and namespace; esUnknown for nullptr, no root or an unknown root.
TeiSyntax EiDetectSyntax(const TeiXmlDocument* ADoc);
// Raises EeiXmlError "Format wird nicht unterstützt: <root> (<namespace>)" for esUnknown.
std::unique_ptr<TeiInvoice> EiReadInvoice(const TeiXmlDocument& ADoc);
// Gives the invoice read from ADoc the document's XML fault (TeiXmlDocument::Fault), which its
// validation reports; EiReadInvoice does it itself. Nothing for nullptr.
void EiNoteSourceXmlFault(TeiInvoice* AInvoice, const TeiXmlDocument& ADoc);
std::unique_ptr<TeiInvoice> EiLoadInvoice(std::span<const uint8_t> AData);
// Writes in the profile's syntax; AApplyProfile sets the profile's guideline (BT-24) and
// process for the call. The invoice's GuidelineId and BusinessProcess are the same
// afterwards, also when the writer raises.
std::unique_ptr<TeiXmlDocument> EiWriteInvoice(TeiInvoice& AInvoice, TeiProfile AProfile,
                                               std::vector<std::string>* AWarnings, bool AApplyProfile);
// Indented UTF-8 without BOM.
TBytes EiInvoiceToXml(TeiInvoice& AInvoice, TeiProfile AProfile, std::vector<std::string>* AWarnings);
