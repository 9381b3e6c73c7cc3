// The simple invoice editor: a form-like draft with header, parties, bank account and line
// items as plain text rows, turned into an invoice of the invoice model, validated and written
// as XRechnung (CII or UBL), Peppol BIS Billing or ZUGFeRD/Factur-X; the seller can be
// remembered in the settings for the next invoice.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "einvoice/model/zefEInvoice.Decimal.h"
#include "platform/rtl/zefRtl.DateUtils.h"
#include "platform/rtl/zefRtl.SysUtils.h"

class TeiInvoice;
class TeiParty;

struct TzpPartyDraft {
  std::string Name, Street, PostCode, City, Country, VatId, TaxNumber, Email, Phone, Contact;
  // "0204:991-12345-06" (four-digit scheme, colon, identifier) or an e-mail address alone.
  std::string ElectronicAddress;
};

struct TzpInvoiceDraft {
  std::string Number;
  TDate IssueDate = 0, DueDate = 0, DeliveryDate = 0;  // 0: no date
  std::string TypeCode, Currency, BuyerReference, OrderReference, Note;
  TzpPartyDraft Seller, Buyer;
  std::string Iban, Bic, AccountName, PaymentTerms;
  // One item per row: "Bezeichnung; Menge; Einheit; Einzelpreis; USt-%".
  std::string Lines;

  // Issued today, due in 14 days, invoice "380" in EUR, both parties in "DE".
  static TzpInvoiceDraft Default();
};

enum TzpInvoiceOutput : uint8_t { ioXRechnungCii, ioXRechnungUbl, ioPeppol, ioZugferd };

TzpInvoiceDraft ZpDraftFromInvoice(const TeiInvoice& AInvoice);
// The caller owns the invoice; rows with fewer than five parts are skipped.
std::unique_ptr<TeiInvoice> ZpInvoiceFromDraft(const TzpInvoiceDraft& ADraft, TzpInvoiceOutput AOutput);
// The file's bytes; AMessage is the validation summary (findings do not stop the file).
TBytes ZpCreateInvoice(const TzpInvoiceDraft& ADraft, TzpInvoiceOutput AOutput, std::string& AExtension,
                       std::string& AMessage);
// "" when the line text is usable, else the message of the first bad row.
std::string ZpCheckDraftLines(const std::string& ALines);
bool ZpLeitwegIdValid(const std::string& AId);
bool ZpPeppolIdValid(const std::string& AId);
// The 14 "Rechnung.Verkaeufer." settings (the file is written with the store's next save).
void ZpSaveSellerDraft(const TzpPartyDraft& AParty, const std::string& AIban, const std::string& ABic,
                       const std::string& AAccountName);
void ZpLoadSellerDraft(TzpInvoiceDraft& ADraft);

// Helpers of the conversions.
// Trimmed, "," read as ".", no thousands separators; empty when no number.
TeiDecimal ZpDraftDecimal(const std::string& AText);
std::string ZpDecimalText(const TeiDecimal& AValue);
// Rows without carriage returns; blank rows dropped, kept rows not trimmed.
std::vector<std::string> ZpDraftLineRows(const std::string& AText);
// ISO 7064 MOD 97-10 over a digit text.
int32_t ZpMod97(const std::string& AText);
TzpPartyDraft ZpPartyDraftOf(const TeiParty* AParty);
void ZpApplyPartyDraft(TeiParty& AParty, const TzpPartyDraft& ADraft);
