// The one in-memory form of an electronic invoice (EN 16931 terms and a few extras).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "einvoice/model/zefEInvoice.Decimal.h"
#include "platform/rtl/zefRtl.DateUtils.h"

struct TeiId {
  std::string Value, Scheme, SchemeVersion;
  static TeiId Create(std::string AValue, std::string AScheme) {
    return TeiId{std::move(AValue), std::move(AScheme), std::string()};
  }
  bool IsEmpty() const { return Value.empty(); }
};

struct TeiNote {
  std::string SubjectCode, Text;
};

struct TeiPrecedingInvoice {
  std::string Id;
  TDate IssueDate = 0;
};

struct TeiCreditTransfer {
  std::string AccountId, AccountName, ServiceProviderId;
};

struct TeiPaymentTerm {
  std::string Description;
  TDate DueDate = 0;
  int32_t DiscountDays = 0;
  TeiDecimal DiscountPercent, DiscountBase, DiscountAmount;
  int32_t PenaltyDays = 0;
  TeiDecimal PenaltyPercent;
};

struct TeiThirdPartyPayment {
  std::string TypeId;
  TeiDecimal Amount;
  std::string Description;
};

struct TeiItemAttribute {
  std::string Name, Value;
};

class TeiAddress {
 public:
  std::string Line1, Line2, Line3, City, PostCode, Subdivision, CountryCode;
  bool IsEmpty() const;
  void Assign(const TeiAddress& ASource) { *this = ASource; }
};

class TeiContact {
 public:
  std::string Name, Phone, Email;
  bool IsEmpty() const { return Name.empty() && Phone.empty() && Email.empty(); }
  void Assign(const TeiContact& ASource) { *this = ASource; }
};

class TeiParty {
 public:
  TeiParty();
  TeiParty(const TeiParty&) = delete;
  TeiParty& operator=(const TeiParty&) = delete;

  std::string Name;
  std::string TradingName;
  std::vector<TeiId> Identifiers;
  TeiId LegalRegistration;
  std::string VatId;
  std::string TaxRegistrationId;
  std::string LegalInfo;
  TeiId ElectronicAddress;
  // Owned; the instances stay the same for the party's life (Assign copies into them).
  std::unique_ptr<TeiAddress> Address;
  std::unique_ptr<TeiContact> Contact;

  bool IsEmpty() const;
  TeiId FirstIdentifier() const;
  void Assign(const TeiParty& ASource);
};

class TeiPayment {
 public:
  std::string MeansCode, MeansText, RemittanceInfo;
  std::vector<TeiCreditTransfer> CreditTransfers;
  std::string CardPan, CardHolder, MandateId, CreditorId, DebitedAccount;
  bool IsEmpty() const;
};

class TeiAllowanceCharge {
 public:
  bool IsCharge = false;
  TeiDecimal Amount, BaseAmount, Percentage;
  std::string VatCategory;
  TeiDecimal VatRate;
  std::string Reason, ReasonCode;
  void Assign(const TeiAllowanceCharge& ASource) { *this = ASource; }
};

class TeiVatBreakdown {
 public:
  TeiDecimal TaxableAmount, TaxAmount;
  std::string Category;
  TeiDecimal Rate;
  std::string ExemptionReason, ExemptionCode, DueDateCode;
};

class TeiDocumentReference {
 public:
  std::string Id, TypeCode, Description, ExternalUri;
  TBytes Content;
  std::string MimeCode, FileName;
};

class TeiInvoiceLine {
 public:
  TeiInvoiceLine() = default;
  // Frees the sub-line tree without recursion, however deep it is.
  ~TeiInvoiceLine();
  TeiInvoiceLine(const TeiInvoiceLine&) = delete;
  TeiInvoiceLine& operator=(const TeiInvoiceLine&) = delete;

  std::string Id;
  std::string Note;
  TeiId ObjectId;
  TeiDecimal Quantity;
  std::string UnitCode;
  TeiDecimal NetAmount;
  std::string OrderLineReference;
  std::string AccountingReference;
  TDate PeriodStart = 0, PeriodEnd = 0;
  std::vector<std::unique_ptr<TeiAllowanceCharge>> AllowanceCharges;
  TeiDecimal NetPrice;
  TeiDecimal PriceDiscount;
  TeiDecimal GrossPrice;
  TeiDecimal PriceBaseQuantity;
  std::string PriceBaseUnitCode;
  std::string VatCategory;
  TeiDecimal VatRate;
  std::string ItemName;
  std::string ItemDescription;
  std::string SellerItemId;
  std::string BuyerItemId;
  TeiId StandardItemId;
  std::vector<TeiId> Classifications;
  std::string OriginCountry;
  std::vector<TeiItemAttribute> Attributes;
  std::vector<std::unique_ptr<TeiInvoiceLine>> SubLines;
  std::string LineStatusCode;
};

enum TeiInvoiceKind : uint8_t { ikInvoice = 0, ikCreditNote };

// True for the credit-note type codes (exact text, no trimming).
bool EiIsCreditNoteCode(const std::string& ACode);

class TeiDocumentFindings;

class TeiInvoice {
 public:
  TeiInvoice();
  ~TeiInvoice();
  TeiInvoice(const TeiInvoice&) = delete;
  TeiInvoice& operator=(const TeiInvoice&) = delete;

  std::vector<std::unique_ptr<TeiInvoiceLine>>& Lines() { return FLines; }
  const std::vector<std::unique_ptr<TeiInvoiceLine>>& Lines() const { return FLines; }

  std::string Id;
  TDate IssueDate = 0;
  std::string TypeCode = "380";
  std::string CurrencyCode = "EUR";
  std::string TaxCurrencyCode;
  TDate TaxPointDate = 0;
  std::string VatPointDateCode;
  TDate DueDate = 0;
  std::string BuyerReference;
  std::string ProjectReference;
  std::string ProjectName;
  std::string ContractReference;
  std::string PurchaseOrderReference;
  std::string SalesOrderReference;
  std::string ReceivingAdviceReference;
  std::string DespatchAdviceReference;
  std::string TenderOrLotReference;
  TeiId InvoicedObject;
  std::string BuyerAccountingReference;
  std::string PaymentTermsText;
  std::vector<TeiNote> Notes;
  std::string BusinessProcess;
  std::string GuidelineId;
  std::vector<TeiPrecedingInvoice> PrecedingInvoices;
  std::unique_ptr<TeiParty> Seller;
  std::unique_ptr<TeiParty> Buyer;
  std::unique_ptr<TeiParty> Payee;
  std::unique_ptr<TeiParty> TaxRepresentative;
  std::string DeliverToName;
  TeiId DeliverToLocation;
  TDate ActualDeliveryDate = 0;
  TDate PeriodStart = 0, PeriodEnd = 0;
  std::unique_ptr<TeiAddress> DeliverToAddress;
  std::unique_ptr<TeiPayment> Payment;
  std::vector<TeiPaymentTerm> PaymentTerms;
  std::vector<TeiThirdPartyPayment> ThirdPartyPayments;
  std::vector<std::unique_ptr<TeiAllowanceCharge>> AllowanceCharges;
  TeiDecimal LineTotal;
  TeiDecimal AllowanceTotal;
  TeiDecimal ChargeTotal;
  TeiDecimal TaxExclusiveAmount;
  TeiDecimal TaxTotal;
  TeiDecimal TaxTotalInTaxCurrency;
  TeiDecimal TaxInclusiveAmount;
  TeiDecimal PrepaidAmount;
  TeiDecimal RoundingAmount;
  TeiDecimal PayableAmount;
  std::vector<std::unique_ptr<TeiVatBreakdown>> VatBreakdown;
  std::vector<std::unique_ptr<TeiDocumentReference>> AdditionalDocuments;
  std::unique_ptr<TeiParty> ShipFrom;
  std::unique_ptr<TeiParty> Invoicer;
  std::unique_ptr<TeiParty> Invoicee;
  std::map<std::string, std::string> Extensions;
  // The EN 16931 findings of the XML the invoice was read from, judged on that XML; nullptr
  // for an invoice built otherwise. Whoever edits a read invoice and validates it again
  // clears it.
  std::shared_ptr<const TeiDocumentFindings> SourceFindings;
  // The fatal XML error the source's reading passed over (TeiXmlDocument::Fault) and its line;
  // empty for a well-formed source. Validation makes it an error: repaired bytes never pass.
  std::string SourceXmlFault;
  int32_t SourceXmlFaultLine = 0;
  // The bytes the invoice was read from, for the check against its syntax's schema; nullptr for
  // an invoice built otherwise. Cleared with SourceFindings by whoever edits the invoice.
  std::shared_ptr<const std::vector<uint8_t>> SourceXml;
  // The first date the reader found that is no calendar date ("2026-02-30"), as written.
  std::string SourceDateFault;
  // The source's only order reference was the placeholder "NA" of UBL, which the reader clears:
  // an order reference was given all the same (PEPPOL-EN16931-R003 sees it).
  bool OrderReferencePlaceholder = false;

  // The returned objects stay owned by the invoice.
  TeiInvoiceLine* AddLine();
  TeiVatBreakdown* AddVat();
  TeiAllowanceCharge* AddAllowanceCharge(bool AIsCharge);
  TeiDocumentReference* AddDocument();
  void AddNote(const std::string& AText, const std::string& ASubjectCode);
  TeiInvoiceKind Kind() const { return EiIsCreditNoteCode(TypeCode) ? ikCreditNote : ikInvoice; }
  // Fills line amounts, the VAT breakdown and the totals; raises EeiDecimalError on
  // overflow, leaving what was written so far.
  void Calculate();

 private:
  std::vector<std::unique_ptr<TeiInvoiceLine>> FLines;
};

// Group key of the VAT breakdown: category, "|", canonical rate (empty as zero).
std::string EiVatBreakdownKey(const std::string& ACategory, const TeiDecimal& ARate);
