/*
 * Rebuilds an invoice tree whose root is CrossIndustryDocument as a CII tree with new names and
 * namespaces, so that EiReadCii can read it. EiReadZugferd1 calls EiZugferd1ToCii, which rejects
 * another root and then copies node by node. ConvertNamespace and ConvertName choose the new
 * names, and CopyContent takes over attributes and text. The source tree is only read, and names
 * without a mapping pass unchanged.
 */
#include "einvoice/syntax/zefEInvoice.Zugferd1.h"

#include <string>
#include <string_view>
#include <vector>

#include "einvoice/syntax/zefEInvoice.Cii.h"
#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/syntax/zefEInvoice.Xml.h"

namespace {

// The data type namespaces are matched by prefix, so the version after the last colon does not
// matter: the ReusableAggregateBusinessInformationEntity URI ending in ":12" becomes kEiCiiRam.
std::string ConvertNamespace(const std::string& AUri) {
  static constexpr std::string_view kPrefixes[][2] = {
      {"urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:", kEiCiiRam},
      {"urn:un:unece:uncefact:data:standard:UnqualifiedDataType:", kEiCiiUdt},
      {"urn:un:unece:uncefact:data:standard:QualifiedDataType:", kEiCiiQdt}};
  if (AUri == "urn:ferd:CrossIndustryDocument:invoice:1p0") return std::string(kEiCiiRsm);
  for (const auto& p : kPrefixes)
    if (AUri.starts_with(p[0])) return std::string(p[1]);
  return AUri;
}

std::string ConvertName(const std::string& AName, const std::string& AParent, bool ALine) {
  static constexpr std::string_view kNames[][2] = {
      {"CrossIndustryDocument", "CrossIndustryInvoice"},
      {"SpecifiedExchangedDocumentContext", "ExchangedDocumentContext"},
      {"HeaderExchangedDocument", "ExchangedDocument"},
      {"SpecifiedSupplyChainTradeTransaction", "SupplyChainTradeTransaction"},
      {"ApplicableSupplyChainTradeAgreement", "ApplicableHeaderTradeAgreement"},
      {"ApplicableSupplyChainTradeDelivery", "ApplicableHeaderTradeDelivery"},
      {"ApplicableSupplyChainTradeSettlement", "ApplicableHeaderTradeSettlement"},
      {"SpecifiedSupplyChainTradeAgreement", "SpecifiedLineTradeAgreement"},
      {"SpecifiedSupplyChainTradeDelivery", "SpecifiedLineTradeDelivery"},
      {"SpecifiedSupplyChainTradeSettlement", "SpecifiedLineTradeSettlement"},
      {"ApplicablePercent", "RateApplicablePercent"},
      {"DeliveryNoteReferencedDocument", "DespatchAdviceReferencedDocument"}};
  // Compared with the parent's name in the source, before renaming. That is why
  // DeliveryNoteReferencedDocument stands here and not DespatchAdviceReferencedDocument.
  static constexpr std::string_view kIdParents[] = {
      "BuyerOrderReferencedDocument",   "ContractReferencedDocument",       "DeliveryNoteReferencedDocument",
      "AdditionalReferencedDocument",   "CustomerOrderReferencedDocument", "InvoiceReferencedDocument"};
  // One source name has two targets; ALine tells whether the sums belong to a line item or to the
  // whole invoice.
  if (AName == "SpecifiedTradeSettlementMonetarySummation")
    return ALine ? "SpecifiedTradeSettlementLineMonetarySummation" : "SpecifiedTradeSettlementHeaderMonetarySummation";
  if (AName == "ID") {
    for (std::string_view p : kIdParents)
      if (AParent == p) return "IssuerAssignedID";
    return AName;
  }
  for (const auto& n : kNames)
    if (AName == n[0]) return std::string(n[1]);
  return AName;
}

void CopyContent(const TeiXmlNode& ASource, TeiXmlNode& ATarget) {
  // Only the namespace of an attribute is converted; its local name stays as it is.
  for (const TeiXmlAttribute& a : ASource.Attributes())
    ATarget.SetAttr(ConvertNamespace(a.NamespaceURI), a.LocalName, a.Value);
  ATarget.SetText(ASource.Text());
}

}  // namespace

bool EiIsZugferd1(const TeiXmlDocument* ADoc) {
  const TeiXmlNode* r = ADoc ? ADoc->Root() : nullptr;
  return r && r->LocalName() == "CrossIndustryDocument";
}

std::unique_ptr<TeiXmlDocument> EiZugferd1ToCii(const TeiXmlDocument& ADoc) {
  if (!EiIsZugferd1(&ADoc)) throw EeiXmlError("Keine ZUGFeRD-1.0-Datei (CrossIndustryDocument)");
  auto doc = std::make_unique<TeiXmlDocument>();
  TeiXmlNode* root = doc->CreateRoot(std::string(kEiCiiRsm), "CrossIndustryInvoice");
  CopyContent(*ADoc.Root(), *root);
  // Explicit stack: the parsed tree may be as deep as the parser allows.
  struct TItem {
    const TeiXmlNode* Source;
    TeiXmlNode* Target;
    bool Line;
  };
  std::vector<TItem> stack{{ADoc.Root(), root, false}};
  while (!stack.empty()) {
    // A copy, not a reference: the push_back below may move the vector's storage.
    const TItem item = stack.back();
    stack.pop_back();
    for (int32_t i = 0; i < item.Source->Count(); ++i) {
      const TeiXmlNode* child = item.Source->GetChild(i);
      // Once set, the flag passes down to the whole subtree, so a summation nested at any depth in
      // a line item gets the line name.
      const bool line = item.Line || child->LocalName() == "IncludedSupplyChainTradeLineItem";
      TeiXmlNode* target = item.Target->Add(ConvertNamespace(child->NamespaceURI()),
                                            ConvertName(child->LocalName(), item.Source->LocalName(), line));
      CopyContent(*child, *target);
      // All children of a node are added in one pass, so siblings keep their order although the
      // stack takes the last one first.
      stack.push_back({child, target, line});
    }
  }
  return doc;
}

std::unique_ptr<TeiInvoice> EiReadZugferd1(const TeiXmlDocument& ADoc) {
  const std::unique_ptr<TeiXmlDocument> cii = EiZugferd1ToCii(ADoc);
  return EiReadCii(*cii);
}
