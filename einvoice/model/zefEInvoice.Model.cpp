/*
 * Creates the parts an invoice owns, tells whether they hold data, and computes the amounts from
 * the lines and the document-level allowances and charges. The constructors allocate the single
 * sub-objects up front, so emptiness checks and copies can dereference them without a null test.
 * The Add methods append an owned object and hand back a raw pointer for the caller to fill.
 * Calculate runs after that filling: it groups by VAT category and rate, replaces the breakdown
 * with those groups and derives each total from the ones before it.
 */
#include "einvoice/model/zefEInvoice.Model.h"

#include <unordered_map>

bool TeiAddress::IsEmpty() const {
  return Line1.empty() && Line2.empty() && Line3.empty() && City.empty() && PostCode.empty() &&
         Subdivision.empty() && CountryCode.empty();
}

// IsEmpty and Assign dereference both pointers unchecked, so neither may be reset or moved away
// while the party is in use.
TeiParty::TeiParty() : Address(std::make_unique<TeiAddress>()), Contact(std::make_unique<TeiContact>()) {}

bool TeiParty::IsEmpty() const {
  return Name.empty() && TradingName.empty() && VatId.empty() && TaxRegistrationId.empty() &&
         LegalInfo.empty() && Identifiers.empty() && LegalRegistration.IsEmpty() &&
         ElectronicAddress.IsEmpty() && Address->IsEmpty() && Contact->IsEmpty();
}

// Returns a copy; without identifiers it is a blank TeiId, so callers test IsEmpty() on the result
// instead of the vector.
TeiId TeiParty::FirstIdentifier() const {
  return Identifiers.empty() ? TeiId::Create("", "") : Identifiers.front();
}

void TeiParty::Assign(const TeiParty& ASource) {
  if (&ASource == this) return;
  Name = ASource.Name;
  TradingName = ASource.TradingName;
  Identifiers = ASource.Identifiers;
  LegalRegistration = ASource.LegalRegistration;
  VatId = ASource.VatId;
  TaxRegistrationId = ASource.TaxRegistrationId;
  LegalInfo = ASource.LegalInfo;
  ElectronicAddress = ASource.ElectronicAddress;
  Address->Assign(*ASource.Address);
  Contact->Assign(*ASource.Contact);
}

bool TeiPayment::IsEmpty() const {
  return MeansCode.empty() && MeansText.empty() && RemittanceInfo.empty() && CreditTransfers.empty() &&
         CardPan.empty() && CardHolder.empty() && MandateId.empty() && CreditorId.empty() &&
         DebitedAccount.empty();
}

TeiInvoiceLine::~TeiInvoiceLine() {
  // Sub-lines are moved onto an explicit stack so that a deep tree costs heap, not stack.
  std::vector<std::unique_ptr<TeiInvoiceLine>> pending = std::move(SubLines);
  while (!pending.empty()) {
    std::unique_ptr<TeiInvoiceLine> line = std::move(pending.back());
    pending.pop_back();
    for (auto& sub : line->SubLines) pending.push_back(std::move(sub));
    // Moving the children out leaves null pointers behind. Without this clear, the destructor of
    // line would put those nulls on its own stack and dereference them.
    line->SubLines.clear();
  }
}

// Kind() rests on this list alone: a type code not named here, including an empty one, counts as
// an ordinary invoice.
bool EiIsCreditNoteCode(const std::string& ACode) {
  return ACode == "381" || ACode == "396" || ACode == "81" || ACode == "83" || ACode == "532" ||
         ACode == "261";
}

TeiInvoice::TeiInvoice()
    : Seller(std::make_unique<TeiParty>()),
      Buyer(std::make_unique<TeiParty>()),
      Payee(std::make_unique<TeiParty>()),
      TaxRepresentative(std::make_unique<TeiParty>()),
      DeliverToAddress(std::make_unique<TeiAddress>()),
      Payment(std::make_unique<TeiPayment>()),
      ShipFrom(std::make_unique<TeiParty>()),
      Invoicer(std::make_unique<TeiParty>()),
      Invoicee(std::make_unique<TeiParty>()) {}

TeiInvoice::~TeiInvoice() = default;

TeiInvoiceLine* TeiInvoice::AddLine() {
  auto line = std::make_unique<TeiInvoiceLine>();
  // The Id is the 1-based position at the time of adding ("1" for the first line); it is not
  // renumbered when FLines changes later.
  line->Id = std::to_string(FLines.size() + 1);
  FLines.push_back(std::move(line));
  // The vector holds pointers, so this address stays valid while further lines are added.
  return FLines.back().get();
}

TeiVatBreakdown* TeiInvoice::AddVat() {
  VatBreakdown.push_back(std::make_unique<TeiVatBreakdown>());
  return VatBreakdown.back().get();
}

TeiAllowanceCharge* TeiInvoice::AddAllowanceCharge(bool AIsCharge) {
  AllowanceCharges.push_back(std::make_unique<TeiAllowanceCharge>());
  AllowanceCharges.back()->IsCharge = AIsCharge;
  return AllowanceCharges.back().get();
}

TeiDocumentReference* TeiInvoice::AddDocument() {
  AdditionalDocuments.push_back(std::make_unique<TeiDocumentReference>());
  return AdditionalDocuments.back().get();
}

void TeiInvoice::AddNote(const std::string& AText, const std::string& ASubjectCode) {
  Notes.push_back(TeiNote{ASubjectCode, AText});
}

std::string EiVatBreakdownKey(const std::string& ACategory, const TeiDecimal& ARate) {
  // An absent rate and a rate of zero give the same key, so both fall into one group. Grouping
  // relies on equal rates yielding equal text.
  return ACategory + "|" + ARate.OrZero().ToString();
}

namespace {

// Groups of one Calculate call in the order their keys were first seen.
struct TGroups {
  // Non-owning pointers to the entries in Ordered. Growth of Ordered moves only the unique_ptrs,
  // so these stay valid.
  std::unordered_map<std::string, TeiVatBreakdown*> ByKey;
  std::vector<std::unique_ptr<TeiVatBreakdown>> Ordered;
};

// Finds the group or creates it on first sight. The first item of a key fixes the Rate the group
// shows; later items with the same key only add to its amounts.
TeiVatBreakdown& EiVatBreakdownFor(TGroups& AGroups, const std::string& ACategory, const TeiDecimal& ARate) {
  const std::string key = EiVatBreakdownKey(ACategory, ARate);
  auto it = AGroups.ByKey.find(key);
  if (it != AGroups.ByKey.end()) return *it->second;
  auto entry = std::make_unique<TeiVatBreakdown>();
  entry->Category = ACategory;
  // "Not subject to VAT" has no rate; every other category reads an absent rate as 0.
  if (ARate.HasValue())
    entry->Rate = ARate;
  else if (ACategory != "O")
    entry->Rate = TeiDecimal::Zero();
  entry->TaxableAmount = TeiDecimal::Zero();
  TeiVatBreakdown* raw = entry.get();
  AGroups.Ordered.push_back(std::move(entry));
  AGroups.ByKey.emplace(key, raw);
  return *raw;
}

}  // namespace

// Computes in dependency order: line nets, document allowances and charges, tax per group, then
// totals. Only the top-level lines count; SubLines take no part. Example: 3 x 9.99 at 19 % gives
// net 29.97, tax 5.69 and 35.66 including tax.
void TeiInvoice::Calculate() {
  const TeiDecimal hundred = 100;
  TGroups groups;
  TeiDecimal lineSum = TeiDecimal::Zero(), allowanceSum = TeiDecimal::Zero(),
             chargeSum = TeiDecimal::Zero(), taxSum = TeiDecimal::Zero();

  for (auto& line : FLines) {
    // An existing NetAmount is kept, so a second run does not follow a changed quantity or price
    // unless NetAmount is emptied first.
    if (line->NetAmount.IsEmpty() && line->Quantity.HasValue() && line->NetPrice.HasValue()) {
      const TeiDecimal gross = line->Quantity * line->NetPrice;
      // The price may apply to several units: 250 pieces at 12.00 per 100 are 3000 / 100 = 30.00.
      // An absent or zero base means a price per single unit, which also avoids dividing by zero.
      TeiDecimal net = line->PriceBaseQuantity.IsEmpty() || line->PriceBaseQuantity.IsZero()
                           ? gross.Round(2)
                           : gross.Divide(line->PriceBaseQuantity, 2);
      for (const auto& ac : line->AllowanceCharges)
        net = ac->IsCharge ? net + ac->Amount.OrZero() : net - ac->Amount.OrZero();
      line->NetAmount = net;
    }
    lineSum = lineSum + line->NetAmount.OrZero();
    TeiVatBreakdown& g = EiVatBreakdownFor(groups, line->VatCategory, line->VatRate);
    g.TaxableAmount = g.TaxableAmount + line->NetAmount.OrZero();
  }

  for (auto& ac : AllowanceCharges) {
    // A missing amount is derived and stored in the object: 5 % of 200.00 is 1000 / 100 = 10.00. A
    // given amount takes precedence over base and percentage.
    if (ac->Amount.IsEmpty() && ac->BaseAmount.HasValue() && ac->Percentage.HasValue())
      ac->Amount = (ac->BaseAmount * ac->Percentage).Divide(hundred, 2);
    TeiVatBreakdown& g = EiVatBreakdownFor(groups, ac->VatCategory, ac->VatRate);
    if (ac->IsCharge) {
      chargeSum = chargeSum + ac->Amount;
      g.TaxableAmount = g.TaxableAmount + ac->Amount;
    } else {
      allowanceSum = allowanceSum + ac->Amount;
      g.TaxableAmount = g.TaxableAmount - ac->Amount;
    }
  }

  // Exemption texts and due date codes cannot be computed, so they are carried over from the old
  // entry of the same category and rate. This must happen before the clear below frees the old
  // entries; if several match, the last one wins.
  for (const auto& old : VatBreakdown)
    for (auto& g : groups.Ordered)
      if (old->Category == g->Category && old->Rate.OrZero().Compare(g->Rate.OrZero()) == 0) {
        g->ExemptionReason = old->ExemptionReason;
        g->ExemptionCode = old->ExemptionCode;
        g->DueDateCode = old->DueDateCode;
      }
  VatBreakdown.clear();

  for (auto& g : groups.Ordered) {
    g->TaxableAmount = g->TaxableAmount.Round(2);
    // Tax is rounded once per group, not per line. Two lines of 0.03 at 19 % form a group of 0.06
    // with tax 0.01, whereas rounding each line would give 0.02.
    g->TaxAmount = (g->TaxableAmount * g->Rate.OrZero()).Divide(hundred, 2);
    taxSum = taxSum + g->TaxAmount;
    // Ownership passes to the invoice and leaves nulls in groups.Ordered, so the groups cannot be
    // read after this loop.
    VatBreakdown.push_back(std::move(g));
  }

  LineTotal = lineSum.Round(2);
  const TeiDecimal allowances = allowanceSum.Round(2), charges = chargeSum.Round(2);
  // Without allowances or charges the two fields stay untouched, so a new invoice keeps them
  // empty; the formula below uses the local zeros instead.
  if (!AllowanceCharges.empty()) {
    AllowanceTotal = allowances;
    ChargeTotal = charges;
  }
  TaxExclusiveAmount = LineTotal - allowances + charges;
  TaxTotal = taxSum;
  TaxInclusiveAmount = TaxExclusiveAmount + TaxTotal;
  // Prepaid and rounding amounts are inputs that Calculate never writes. With 119.00 including tax
  // and 19.00 prepaid, 100.00 remains payable before third-party payments are added.
  PayableAmount = TaxInclusiveAmount - PrepaidAmount.OrZero() + RoundingAmount.OrZero();
  for (const auto& p : ThirdPartyPayments) PayableAmount = PayableAmount + p.Amount;
}
