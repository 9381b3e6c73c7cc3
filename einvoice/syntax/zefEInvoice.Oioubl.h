// Danish OIOUBL 2.1: the UBL tree rewritten with Danish codes, and read back into EN 16931 terms.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TeiInvoice;
class TeiXmlDocument;

// A version-4 GUID in upper case, 8-4-4-4-12; tests pass a fixed one.
using TOioublGuidSource = std::string (*)();
std::string OioublRandomGuid();

std::string OioublCvr(std::string_view AText);
std::string OioublVatScheme(std::string_view AVatId);
std::string OioublScheme(const std::string& AScheme, const std::string& AValue, const std::string& ACountry,
                         bool AAllowEmpty, std::string& ANewValue);
std::string OioublTaxCategory(const std::string& ACode);
std::string OioublEnScheme(const std::string& AScheme, std::string& AValue);
std::string OioublEnTaxCategory(const std::string& AName);

std::unique_ptr<TeiXmlDocument> EiWriteOioubl(const TeiInvoice& AInv, std::vector<std::string>* AWarnings,
                                              TOioublGuidSource AGuid = OioublRandomGuid);
std::unique_ptr<TeiInvoice> EiReadOioubl(const TeiXmlDocument& ADoc);
