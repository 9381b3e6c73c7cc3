// UBL 2.1 invoices and credit notes in the EN 16931 binding: one writer for every UBL profile
// and its reader.
#pragma once

#include <memory>
#include <string>
#include <string_view>

class TeiInvoice;
class TeiInvoiceLine;
class TeiParty;
class TeiAddress;
class TeiXmlDocument;
class TeiXmlNode;
class TeiAllowanceCharge;
struct TeiCreditTransfer;
struct TeiDecimal;

// The UBL 2 namespace names, which the schemas fix word for word.
inline constexpr std::string_view kEiUblInvoice = "urn:oasis:names:specification:ubl:schema:xsd:Invoice-2";
inline constexpr std::string_view kEiUblCreditNote = "urn:oasis:names:specification:ubl:schema:xsd:CreditNote-2";
inline constexpr std::string_view kEiUblCac =
    "urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2";
inline constexpr std::string_view kEiUblCbc = "urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2";
inline constexpr std::string_view kEiUblExt =
    "urn:oasis:names:specification:ubl:schema:xsd:CommonExtensionComponents-2";

// Builds one document per Run. The private methods append to the tree and share the fields that
// Run sets anew each time, so an instance can be used again, but not by two threads at once.
class TUblWriter {
 public:
  // ACredit alone picks the root and the element names; the kind stated by the invoice is not
  // consulted.
  std::unique_ptr<TeiXmlDocument> Run(const TeiInvoice& AInv, bool ACredit);

 private:
  // Borrowed from the caller of Run, not owned.
  const TeiInvoice* FInv = nullptr;
  bool FCredit = false;
  // The currencyID that Amount writes unless its caller names another currency.
  std::string FCur;

  void Amount(TeiXmlNode* N, const char* AName, const TeiDecimal& V, int32_t AMinDecimals = 2,
              const std::string* ACurrency = nullptr);
  void WriteParty(TeiXmlNode* AParent, const TeiParty& P, bool ASeller);
  void WritePayee(TeiXmlNode* ARoot);
  void WritePaymentMeans(TeiXmlNode* ARoot, const TeiCreditTransfer* ATransfer, bool AFirst);
  void WriteAllowanceCharge(TeiXmlNode* AParent, const TeiAllowanceCharge& A, bool ADocumentLevel);
  TeiXmlNode* WriteLine(TeiXmlNode* AParent, const TeiInvoiceLine& L, bool ASub);
  // ADepth counts from 0 for a line directly below the root.
  void WriteLineTree(TeiXmlNode* AParent, const TeiInvoiceLine& L, int32_t ADepth);
};

std::unique_ptr<TeiXmlDocument> EiWriteUbl(const TeiInvoice& AInv, bool ACredit);
std::unique_ptr<TeiXmlDocument> EiInvoiceToUbl(const TeiInvoice& AInv);

// Accepts null and answers false for it.
bool EiIsUbl(const TeiXmlDocument* ADoc);
// Throws EeiXmlError if EiIsUbl refuses the document.
std::unique_ptr<TeiInvoice> EiReadUbl(const TeiXmlDocument& ADoc);
