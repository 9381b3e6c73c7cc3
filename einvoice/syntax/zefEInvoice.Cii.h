// UN/CEFACT Cross Industry Invoice D16B (Factur-X/ZUGFeRD 2, XRechnung CII): the writer
// in the full scope or one of the five profiles, and the tolerant reader.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "einvoice/syntax/zefEInvoice.CiiProfiles.h"

class TeiInvoice;
class TeiInvoiceLine;
class TeiParty;
class TeiAddress;
class TeiXmlDocument;
class TeiXmlNode;
struct TeiId;
struct TeiDecimal;
struct TeiCreditTransfer;

inline constexpr std::string_view kEiCiiRsm = "urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100";
inline constexpr std::string_view kEiCiiQdt = "urn:un:unece:uncefact:data:standard:QualifiedDataType:100";
inline constexpr std::string_view kEiCiiRam =
    "urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100";
inline constexpr std::string_view kEiCiiUdt = "urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100";

// csFull writes everything the model holds; the others follow the profile of the same name.
enum TeiCiiScope : uint8_t { csFull, csMinimum, csBasicWL, csBasic, csEN16931, csExtended };

// Sub-lines read from "ParentLineID" nest at most this many levels (top level included);
// a line whose parent sits at the last level becomes a top-level line.
inline constexpr int32_t kEiCiiMaxLineDepth = 32;

// The scope of a guideline identifier (BT-24), ASCII case ignored.
TeiCiiScope EiCiiScopeOf(std::string_view ASpecification);

// Writes one invoice; lives for one call. Notes on dropped content go to the caller's
// list (nullptr collects nothing), each text once.
class TCiiWriter {
 public:
  std::unique_ptr<TeiXmlDocument> Run(const TeiInvoice& AInvoice, TeiCiiScope AScope,
                                      std::vector<std::string>* AWarnings);

 private:
  const TeiInvoice* FInv = nullptr;
  TeiCiiScope FScope = csFull;
  std::vector<std::string>* FWarnings = nullptr;

  bool Admits(TeiCiiScope ALevel) const { return FScope == csFull || FScope >= ALevel; }
  void WriteLines(TeiXmlNode* ATransaction);
  void WriteLine(TeiXmlNode* ATransaction, const TeiInvoiceLine& L, const std::string* AParentId);
  void WriteAgreement(TeiXmlNode* ATransaction);
  void WriteDelivery(TeiXmlNode* ATransaction);
  void WriteSettlement(TeiXmlNode* ATransaction);
  void WriteParty(TeiXmlNode* AParent, const char* AName, const TeiParty& P, bool ADetails, bool AAddress);
  void WritePaymentMeans(TeiXmlNode* ASettlement, const TeiCreditTransfer* ATransfer);
};

std::unique_ptr<TeiXmlDocument> EiWriteCii(const TeiInvoice& AInvoice, TeiCiiScope AScope,
                                           std::vector<std::string>* AWarnings);

// Root "CrossIndustryInvoice" in the rsm namespace; false for nullptr or no root.
bool EiIsCii(const TeiXmlDocument* ADoc);
// Raises EeiXmlError "Kein CII-Rechnungsdokument (CrossIndustryInvoice)" for another
// root; content never fails (absent or malformed values leave fields empty).
std::unique_ptr<TeiInvoice> EiReadCii(const TeiXmlDocument& ADoc);
