/*
 * Decides which CII elements each of the five profiles admits and cuts a finished tree down to one
 * of them. BuildRows pairs element paths with the lowest profile that admits them, and Whitelists
 * turns these rows on first use into five cumulative path sets that later calls share read-only.
 * EiCiiApplyProfile hands the set of its profile to Prune, which walks down from the root, builds
 * the same kind of path from local names and removes what the set lacks. EiCiiProfileAllows looks
 * up a single path in the same sets. Paths carry neither namespace nor position, so repeated
 * elements share one rule.
 */
#include "einvoice/syntax/zefEInvoice.CiiProfiles.h"

#include <array>
#include <unordered_set>
#include <utility>

#include "einvoice/model/zefEInvoice.Util.h"
#include "einvoice/syntax/zefEInvoice.Xml.h"

namespace {


// The transparent hash, together with std::equal_to<>, lets find() take a std::string_view
// directly. Without is_transparent in both, a lookup would need a std::string key.
struct TPathHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using TWhitelist = std::unordered_set<std::string, TPathHash, std::equal_to<>>;

// Collects (first profile, path) rows; a profile's list holds every row up to its level.
class TRows {
 public:
  // The order of the rows has no effect, because they end up in sets; a path added twice is
  // harmless, and the lower of its levels decides.
  std::vector<std::pair<TeiCiiProfile, std::string>> Items;
  void Add(TeiCiiProfile AProfile, const std::string& APath) { Items.emplace_back(AProfile, APath); }
  // Adds only the paths below ABase, not ABase itself, so the caller needs a separate row for the
  // base. A name may hold several steps, such as "ID" or "SpecifiedTaxRegistration/ID", but each
  // step in between needs its own row too.
  void Add(TeiCiiProfile AProfile, const std::string& ABase, std::initializer_list<const char*> ANames) {
    for (const char* n : ANames) Add(AProfile, ABase + "/" + n);
  }
  // "PostalTradeAddress" with its parts at the given levels.
  void Address(const std::string& AParty, TeiCiiProfile ABlock, TeiCiiProfile AParts, TeiCiiProfile ACountry) {
    const std::string a = AParty + "/PostalTradeAddress";
    Add(ABlock, a);
    Add(AParts, a, {"PostcodeCode", "LineOne", "LineTwo", "LineThree", "CityName", "CountrySubDivisionName"});
    Add(ACountry, a + "/CountryID");
  }
  // Every element of a party block at one level.
  void WholeParty(const std::string& P, TeiCiiProfile L) {
    Add(L, P);
    Add(L, P, {"ID", "GlobalID", "Name", "Description", "SpecifiedLegalOrganization",
               "SpecifiedLegalOrganization/ID", "SpecifiedLegalOrganization/TradingBusinessName",
               "DefinedTradeContact", "DefinedTradeContact/PersonName", "DefinedTradeContact/DepartmentName",
               "DefinedTradeContact/TelephoneUniversalCommunication",
               "DefinedTradeContact/TelephoneUniversalCommunication/CompleteNumber",
               "DefinedTradeContact/EmailURIUniversalCommunication",
               "DefinedTradeContact/EmailURIUniversalCommunication/URIID", "URIUniversalCommunication",
               "URIUniversalCommunication/URIID", "SpecifiedTaxRegistration", "SpecifiedTaxRegistration/ID"});
    Address(P, L, L, L);
  }
  // Seller and buyer: the levels of the MINIMUM to EXTENDED lists.
  void MainParty(const std::string& P) {
    Add(cpMinimum, P);
    Add(cpMinimum, P, {"Name", "SpecifiedLegalOrganization", "SpecifiedLegalOrganization/ID",
                       "SpecifiedTaxRegistration", "SpecifiedTaxRegistration/ID"});
    Address(P, cpMinimum, cpBasicWL, cpMinimum);
    Add(cpBasicWL, P, {"ID", "GlobalID", "SpecifiedLegalOrganization/TradingBusinessName",
                       "URIUniversalCommunication", "URIUniversalCommunication/URIID"});
    Add(cpEN16931, P, {"Description", "DefinedTradeContact", "DefinedTradeContact/PersonName",
                       "DefinedTradeContact/DepartmentName", "DefinedTradeContact/TelephoneUniversalCommunication",
                       "DefinedTradeContact/TelephoneUniversalCommunication/CompleteNumber",
                       "DefinedTradeContact/EmailURIUniversalCommunication",
                       "DefinedTradeContact/EmailURIUniversalCommunication/URIID"});
  }
  // Fits containers whose value sits in DateTimeString. TaxPointDate holds a DateString instead
  // and therefore has its own rows.
  void Date(TeiCiiProfile L, const std::string& AContainer) {
    Add(L, AContainer);
    Add(L, AContainer + "/DateTimeString");
  }
};

// Each path is listed once, under the first profile that admits it. Every ancestor of a path needs
// a row at the same or a lower level: Prune removes an unlisted container with its whole subtree,
// so a row below it would never take effect in a tree, although EiCiiProfileAllows would still
// return true for it.
TRows BuildRows() {
  TRows r;
  const std::string R = "CrossIndustryInvoice";
  const std::string Ctx = R + "/ExchangedDocumentContext";
  const std::string Doc = R + "/ExchangedDocument";
  const std::string T = R + "/SupplyChainTradeTransaction";
  const std::string A = T + "/ApplicableHeaderTradeAgreement";
  const std::string D = T + "/ApplicableHeaderTradeDelivery";
  const std::string S = T + "/ApplicableHeaderTradeSettlement";
  const std::string L = T + "/IncludedSupplyChainTradeLineItem";

  // MINIMUM (the whole list).
  r.Add(cpMinimum, R);
  r.Add(cpMinimum, Doc);
  r.Add(cpMinimum, Doc, {"ID", "IssueDateTime", "IssueDateTime/DateTimeString", "TypeCode"});
  r.Add(cpMinimum, Ctx);
  r.Add(cpMinimum, Ctx, {"BusinessProcessSpecifiedDocumentContextParameter",
                         "BusinessProcessSpecifiedDocumentContextParameter/ID",
                         "GuidelineSpecifiedDocumentContextParameter",
                         "GuidelineSpecifiedDocumentContextParameter/ID"});
  r.Add(cpMinimum, T);
  r.Add(cpMinimum, A);
  r.Add(cpMinimum, A, {"BuyerOrderReferencedDocument", "BuyerOrderReferencedDocument/IssuerAssignedID",
                       "BuyerReference"});
  r.MainParty(A + "/BuyerTradeParty");
  r.MainParty(A + "/SellerTradeParty");
  r.Add(cpMinimum, D);
  r.Add(cpMinimum, S);
  r.Add(cpMinimum, S, {"InvoiceCurrencyCode", "SpecifiedTradeSettlementHeaderMonetarySummation"});
  // The summation grows with the profiles: these four totals from MINIMUM, four more from BASIC
  // WL, and RoundingAmount from EN 16931. The later rows rely on the container admitted here.
  r.Add(cpMinimum, S + "/SpecifiedTradeSettlementHeaderMonetarySummation",
        {"DuePayableAmount", "GrandTotalAmount", "TaxBasisTotalAmount", "TaxTotalAmount"});

  // BASIC WL: header details.
  r.Add(cpBasicWL, Doc, {"IncludedNote", "IncludedNote/Content", "IncludedNote/SubjectCode"});
  const std::string Rep = A + "/SellerTaxRepresentativeTradeParty";
  r.Add(cpBasicWL, Rep);
  r.Add(cpBasicWL, Rep, {"Name", "SpecifiedTaxRegistration", "SpecifiedTaxRegistration/ID"});
  r.Address(Rep, cpBasicWL, cpBasicWL, cpBasicWL);
  r.Add(cpBasicWL, A, {"ContractReferencedDocument", "ContractReferencedDocument/IssuerAssignedID"});
  const std::string ShipTo = D + "/ShipToTradeParty";
  r.Add(cpBasicWL, ShipTo);
  r.Add(cpBasicWL, ShipTo, {"ID", "GlobalID", "Name"});
  r.Address(ShipTo, cpBasicWL, cpBasicWL, cpBasicWL);
  r.Add(cpBasicWL, D + "/ActualDeliverySupplyChainEvent");
  r.Date(cpBasicWL, D + "/ActualDeliverySupplyChainEvent/OccurrenceDateTime");
  r.Add(cpBasicWL, D, {"DespatchAdviceReferencedDocument", "DespatchAdviceReferencedDocument/IssuerAssignedID"});
  r.Add(cpBasicWL, S, {"CreditorReferenceID", "PaymentReference", "TaxCurrencyCode"});
  // No later block adds rows for the payee, so its address, contact and tax registration are
  // dropped even in EXTENDED.
  const std::string Payee = S + "/PayeeTradeParty";
  r.Add(cpBasicWL, Payee);
  r.Add(cpBasicWL, Payee, {"ID", "GlobalID", "Name", "SpecifiedLegalOrganization", "SpecifiedLegalOrganization/ID"});
  const std::string Means = S + "/SpecifiedTradeSettlementPaymentMeans";
  r.Add(cpBasicWL, Means);
  r.Add(cpBasicWL, Means, {"TypeCode", "PayerPartyDebtorFinancialAccount", "PayerPartyDebtorFinancialAccount/IBANID",
                           "PayeePartyCreditorFinancialAccount", "PayeePartyCreditorFinancialAccount/IBANID",
                           "PayeePartyCreditorFinancialAccount/ProprietaryID"});
  const std::string Tax = S + "/ApplicableTradeTax";
  r.Add(cpBasicWL, Tax);
  r.Add(cpBasicWL, Tax, {"CalculatedAmount", "TypeCode", "ExemptionReason", "BasisAmount", "CategoryCode",
                         "ExemptionReasonCode", "DueDateTypeCode", "RateApplicablePercent"});
  // Date() adds only the start and end containers with their strings, so the period itself needs
  // this row first.
  r.Add(cpBasicWL, S + "/BillingSpecifiedPeriod");
  r.Date(cpBasicWL, S + "/BillingSpecifiedPeriod/StartDateTime");
  r.Date(cpBasicWL, S + "/BillingSpecifiedPeriod/EndDateTime");
  const std::string Ac = S + "/SpecifiedTradeAllowanceCharge";
  r.Add(cpBasicWL, Ac);
  r.Add(cpBasicWL, Ac, {"ChargeIndicator", "ChargeIndicator/Indicator", "CalculationPercent", "BasisAmount",
                        "ActualAmount", "ReasonCode", "Reason", "CategoryTradeTax", "CategoryTradeTax/TypeCode",
                        "CategoryTradeTax/CategoryCode", "CategoryTradeTax/RateApplicablePercent"});
  const std::string Terms = S + "/SpecifiedTradePaymentTerms";
  r.Add(cpBasicWL, Terms);
  r.Add(cpBasicWL, Terms, {"Description", "DirectDebitMandateID"});
  r.Date(cpBasicWL, Terms + "/DueDateDateTime");
  r.Add(cpBasicWL, S + "/SpecifiedTradeSettlementHeaderMonetarySummation",
        {"LineTotalAmount", "ChargeTotalAmount", "AllowanceTotalAmount", "TotalPrepaidAmount"});
  r.Add(cpBasicWL, S, {"InvoiceReferencedDocument", "InvoiceReferencedDocument/IssuerAssignedID",
                       "ReceivableSpecifiedTradeAccountingAccount", "ReceivableSpecifiedTradeAccountingAccount/ID"});
  r.Date(cpBasicWL, S + "/InvoiceReferencedDocument/FormattedIssueDateTime");

  // BASIC: the lines.
  r.Add(cpBasic, L);
  const std::string LDoc = L + "/AssociatedDocumentLineDocument";
  r.Add(cpBasic, LDoc);
  r.Add(cpBasic, LDoc, {"LineID", "IncludedNote", "IncludedNote/Content"});
  const std::string Prod = L + "/SpecifiedTradeProduct";
  r.Add(cpBasic, Prod);
  r.Add(cpBasic, Prod, {"GlobalID", "Name"});
  const std::string LAgr = L + "/SpecifiedLineTradeAgreement";
  r.Add(cpBasic, LAgr);
  // Both prices share the amount and the base quantity. Only the gross price gets the allowance
  // rows that follow, so an allowance under the net price is removed in every profile.
  for (const char* price : {"/GrossPriceProductTradePrice", "/NetPriceProductTradePrice"}) {
    r.Add(cpBasic, LAgr + price);
    r.Add(cpBasic, LAgr + price, {"ChargeAmount", "BasisQuantity"});
  }
  r.Add(cpBasic, LAgr + "/GrossPriceProductTradePrice",
        {"AppliedTradeAllowanceCharge", "AppliedTradeAllowanceCharge/ChargeIndicator",
         "AppliedTradeAllowanceCharge/ChargeIndicator/Indicator", "AppliedTradeAllowanceCharge/ActualAmount"});
  r.Add(cpBasic, L + "/SpecifiedLineTradeDelivery");
  r.Add(cpBasic, L + "/SpecifiedLineTradeDelivery/BilledQuantity");
  const std::string LSet = L + "/SpecifiedLineTradeSettlement";
  r.Add(cpBasic, LSet);
  r.Add(cpBasic, LSet, {"ApplicableTradeTax", "ApplicableTradeTax/TypeCode", "ApplicableTradeTax/CategoryCode",
                        "ApplicableTradeTax/RateApplicablePercent", "BillingSpecifiedPeriod",
                        "SpecifiedTradeAllowanceCharge", "SpecifiedTradeAllowanceCharge/ChargeIndicator",
                        "SpecifiedTradeAllowanceCharge/ChargeIndicator/Indicator",
                        "SpecifiedTradeAllowanceCharge/CalculationPercent", "SpecifiedTradeAllowanceCharge/BasisAmount",
                        "SpecifiedTradeAllowanceCharge/ActualAmount", "SpecifiedTradeAllowanceCharge/ReasonCode",
                        "SpecifiedTradeAllowanceCharge/Reason", "SpecifiedTradeSettlementLineMonetarySummation",
                        "SpecifiedTradeSettlementLineMonetarySummation/LineTotalAmount"});
  r.Date(cpBasic, LSet + "/BillingSpecifiedPeriod/StartDateTime");
  r.Date(cpBasic, LSet + "/BillingSpecifiedPeriod/EndDateTime");

  // EN 16931.
  r.Add(cpEN16931, Prod, {"SellerAssignedID", "BuyerAssignedID", "Description", "ApplicableProductCharacteristic",
                          "ApplicableProductCharacteristic/Description", "ApplicableProductCharacteristic/Value",
                          "DesignatedProductClassification", "DesignatedProductClassification/ClassCode",
                          "OriginTradeCountry", "OriginTradeCountry/ID"});
  r.Add(cpEN16931, LAgr, {"BuyerOrderReferencedDocument", "BuyerOrderReferencedDocument/LineID"});
  // The line-level document reference has fewer parts than the header one below: URIID, Name and
  // AttachmentBinaryObject have no row here and are dropped from lines in every profile.
  r.Add(cpEN16931, LSet, {"AdditionalReferencedDocument", "AdditionalReferencedDocument/IssuerAssignedID",
                          "AdditionalReferencedDocument/TypeCode", "AdditionalReferencedDocument/ReferenceTypeCode",
                          "ReceivableSpecifiedTradeAccountingAccount", "ReceivableSpecifiedTradeAccountingAccount/ID"});
  r.Add(cpEN16931, A, {"SellerOrderReferencedDocument", "SellerOrderReferencedDocument/IssuerAssignedID",
                       "AdditionalReferencedDocument", "AdditionalReferencedDocument/IssuerAssignedID",
                       "AdditionalReferencedDocument/URIID", "AdditionalReferencedDocument/TypeCode",
                       "AdditionalReferencedDocument/Name", "AdditionalReferencedDocument/AttachmentBinaryObject",
                       "AdditionalReferencedDocument/ReferenceTypeCode", "SpecifiedProcuringProject",
                       "SpecifiedProcuringProject/ID", "SpecifiedProcuringProject/Name"});
  r.Add(cpEN16931, D, {"ReceivingAdviceReferencedDocument", "ReceivingAdviceReferencedDocument/IssuerAssignedID"});
  // AccountName extends the creditor account already admitted from BASIC WL; the financial card
  // and the institution are new containers and bring their own rows.
  r.Add(cpEN16931, Means, {"Information", "ApplicableTradeSettlementFinancialCard",
                           "ApplicableTradeSettlementFinancialCard/ID",
                           "ApplicableTradeSettlementFinancialCard/CardholderName",
                           "PayeePartyCreditorFinancialAccount/AccountName",
                           "PayeeSpecifiedCreditorFinancialInstitution",
                           "PayeeSpecifiedCreditorFinancialInstitution/BICID"});
  r.Add(cpEN16931, Tax, {"TaxPointDate", "TaxPointDate/DateString"});
  r.Add(cpEN16931, S + "/SpecifiedTradeSettlementHeaderMonetarySummation/RoundingAmount");

  // EXTENDED.
  r.Add(cpExtended, LDoc, {"ParentLineID", "LineStatusReasonCode"});
  r.WholeParty(D + "/ShipFromTradeParty", cpExtended);
  r.WholeParty(S + "/InvoicerTradeParty", cpExtended);
  r.WholeParty(S + "/InvoiceeTradeParty", cpExtended);
  r.Add(cpExtended, Terms, {"ApplicableTradePaymentDiscountTerms",
                            "ApplicableTradePaymentDiscountTerms/BasisPeriodMeasure",
                            "ApplicableTradePaymentDiscountTerms/BasisAmount",
                            "ApplicableTradePaymentDiscountTerms/CalculationPercent",
                            "ApplicableTradePaymentDiscountTerms/ActualDiscountAmount"});
  const std::string Logi = S + "/SpecifiedLogisticsServiceCharge";
  r.Add(cpExtended, Logi);
  r.Add(cpExtended, Logi, {"Description", "AppliedAmount", "AppliedTradeTax", "AppliedTradeTax/TypeCode",
                           "AppliedTradeTax/CategoryCode", "AppliedTradeTax/RateApplicablePercent"});
  return r;
}

const std::array<TWhitelist, 5>& Whitelists() {
  // Built once; C++ makes the first initialisation thread-safe.
  static const std::array<TWhitelist, 5> lists = [] {
    std::array<TWhitelist, 5> l;
    const TRows rows = BuildRows();
    // A row enters the set of its own level and of each higher one. A cpBasic row (2) goes into
    // sets 2, 3 and 4, so a lookup needs just one set. This relies on the enum running from the
    // smallest to the largest profile without gaps.
    for (const auto& [level, path] : rows.Items)
      for (int p = level; p <= cpExtended; ++p) l[p].insert(path);
    return l;
  }();
  return lists;
}

// APath is the path of ANode itself, which the caller has already accepted; only its children are
// tested. An admitted container stays even when all its children are removed, and is then left
// empty.
void Prune(TeiXmlNode* ANode, const std::string& APath, const TWhitelist& AList,
           std::vector<std::string>* AWarnings) {
  // Runs backwards so that removing a child does not shift the indices still to be visited. As a
  // result, notes arise from the last sibling to the first.
  for (int32_t i = ANode->Count() - 1; i >= 0; --i) {
    TeiXmlNode* child = ANode->GetChild(i);
    std::string path = APath + "/" + child->LocalName();
    if (AList.find(std::string_view(path)) != AList.end()) {
      // Admitted paths are at most a dozen levels deep, which bounds the recursion.
      Prune(child, path, AList, AWarnings);
      continue;
    }
    // Checked before the removal, while the child can still be read. The note names only the
    // topmost removed element, not its descendants; an element with neither text nor children goes
    // silently, even if it has attributes.
    if (!child->Text().empty() || child->Count() > 0)
      EiAddWarning(AWarnings, "Im Profil nicht vorgesehen, weggelassen: " + path);
    ANode->RemoveChild(child);
  }
}

}  // namespace

bool EiCiiProfileAllows(TeiCiiProfile AProfile, std::string_view APath) {
  // Values above cpExtended would index past the five sets. The underlying type is unsigned, so no
  // lower check is needed.
  if (AProfile > cpExtended) return false;
  const TWhitelist& list = Whitelists()[AProfile];
  return list.find(APath) != list.end();
}

void EiCiiApplyProfile(TeiXmlNode* ARoot, TeiCiiProfile AProfile, std::vector<std::string>* AWarnings) {
  // TeiCiiScope does not share these numbers: csMinimum is 1 while cpMinimum is 0. A scope cast
  // without subtracting 1 would select the next larger profile, and csExtended (5) would end here
  // with the tree unchanged and no note.
  if (!ARoot || AProfile > cpExtended) return;
  // The root's own name starts the path and is never tested. All listed paths begin with
  // "CrossIndustryInvoice", so under a root of another name every child would be removed and just
  // the root kept.
  Prune(ARoot, ARoot->LocalName(), Whitelists()[AProfile], AWarnings);
}
