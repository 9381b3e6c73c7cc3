// Czech ISDOC 6.0.2 invoices: writer and reader.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "einvoice/syntax/zefEInvoice.Oioubl.h"

class TeiInvoice;
class TeiXmlDocument;

inline constexpr std::string_view kEiIsdocNamespace = "http://isdoc.cz/namespace/2013";
inline constexpr std::string_view kEiIsdocStem = "http://isdoc.cz/namespace/";

// "Main Street 12a" -> street and building number (split at the last blank before a digit).
void EiIsdocSplitStreet(const std::string& ALine, std::string& AStreet, std::string& ABuilding);
// The first ten decimal digits of a remittance text.
std::string EiIsdocVariableSymbol(std::string_view AText);

// The GUID source gives the document UUID when "CZ.UUID" is missing (tests fix it).
std::unique_ptr<TeiXmlDocument> EiWriteIsdoc(const TeiInvoice& AInvoice, std::vector<std::string>* ANotes,
                                             TOioublGuidSource AGuid = OioublRandomGuid);

// Root "Invoice" in a namespace under the ISDOC stem (ASCII case ignored); false for nullptr.
bool EiIsIsdoc(const TeiXmlDocument* ADoc);
// Raises EeiXmlError "Keine ISDOC-Datei" for another root.
std::unique_ptr<TeiInvoice> EiReadIsdoc(const TeiXmlDocument& ADoc);
