// Supplier memory of invoice capture: the master data of every supplier whose invoice was
// confirmed, stored as "zefEInvoice-supplier/1" documents under "vat:" and "iban:" keys of a
// template storage. Nothing here raises: lookups and learning report false instead.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "einvoice/recognize/zefEInvoice.Template.h"

struct TeiSupplierInfo {
  std::string VatId, Iban, Bic, Name, Street, PostCode, City, Country, Email, Phone, TaxNumber;
  int32_t TermsDays = -1;  // issue date to due date, 0 to 180; -1 when not known
  int32_t Seen = 0;
  std::string Updated;  // ISO 8601 UTC with milliseconds

  static TeiSupplierInfo Create() { return {}; }
  bool IsEmpty() const { return Name.empty() && VatId.empty() && Iban.empty(); }
  // Compact JSON, every character outside printable ASCII escaped.
  std::string ToJson() const;
  // False for another schema or text that is no object, and for a record without name, VAT
  // id and IBAN (whose other fields are still read).
  static bool FromJson(std::string_view AText, TeiSupplierInfo& AInfo);
};

inline constexpr const char* kEiSupplierSchema = "zefEInvoice-supplier/1";

// Upper case, only 0-9 and A-Z kept.
std::string EiCompactId(std::string_view AText);
std::string EiSupplierKey(std::string_view AVatId);
std::string EiSupplierIbanKey(std::string_view AIban);
// The one unit-wide storage reference (nullptr switches the memory off); guarded by a mutex.
void EiSetSupplierStorage(std::shared_ptr<IeiTemplateStorage> AStorage);
std::shared_ptr<IeiTemplateStorage> EiSupplierStorage();
bool EiReadSupplier(const std::string& AKey, TeiSupplierInfo& AInfo);
// By VAT id first, then by IBAN.
bool EiFindSupplier(std::string_view AVatId, std::string_view AIban, TeiSupplierInfo& AInfo);
TeiSupplierInfo EiSupplierFromExtraction(const TeiExtractedInvoice& AExtracted);
// Stores a confirmed draft's supplier, merged with what was known; true when stored.
bool EiLearnSupplier(const TeiExtractedInvoice* AExtracted);
