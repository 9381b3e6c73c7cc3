/*
 * Judges a parsed CII invoice tree against the EN 16931 rules directly on its XML nodes, without
 * building the invoice model. EiJudgeCii sets a TCiiJudge on the document root; the constructor
 * finds the header nodes by path and walks the tree once, sorting elements into lists by name and
 * parent. Run then works through the rule groups, which read those lists and add findings to Out,
 * and the syntax check appends its own. Nodes are borrowed pointers, so the document must outlive
 * the judge. A decimal overflow breaks the run off and is reported in place of the rule findings.
 */
#include "einvoice/validate/zefEInvoice.ValidateCii.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "einvoice/syntax/zefEInvoice.Cii.h"
#include "einvoice/model/zefEInvoice.CodeLists.h"
#include "einvoice/model/zefEInvoice.Decimal.h"
#include "einvoice/validate/zefEInvoice.ValidateJudge.h"
#include "einvoice/validate/zefEInvoice.ValidateSyntax.h"
#include "einvoice/syntax/zefEInvoice.Xml.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Translate.h"

namespace {

using namespace zefEiJudge;
using N = const TeiXmlNode*;
using TNodes = std::vector<N>;

// Kept as strings with static lifetime because NsOf hands out references to them.
const std::string kRam(kEiCiiRam), kRsm(kEiCiiRsm), kUdt(kEiCiiUdt), kQdt(kEiCiiQdt);

// The prefix is passed with its colon, four characters long. An unknown prefix raises no error but
// is taken as qdt, so a misspelt path is looked up in the wrong namespace instead of failing
// loudly.
const std::string& NsOf(std::string_view APrefix) {
  if (APrefix == "ram:") return kRam;
  if (APrefix == "udt:") return kUdt;
  if (APrefix == "rsm:") return kRsm;
  return kQdt;
}

// Knows the ram namespace alone; an element of rsm, such as ExchangedDocument in Collect, has to
// be compared by hand.
bool Is(N ANode, std::string_view ALocal) { return ANode->LocalName() == ALocal && ANode->NamespaceURI() == kRam; }

// Child steps "ram:A/udt:B"; every step may match several elements, each is handed to AVisit
// in document order.
template <typename F>
void Each(N ANode, std::string_view APath, F&& AVisit) {
  // A null start node visits nothing, which lets callers pass header nodes that the document lacks
  // without testing them first.
  if (!ANode) return;
  // The used-up path ends the recursion: the node reached is itself the match.
  if (APath.empty()) {
    AVisit(ANode);
    return;
  }
  // For "ram:A/udt:B" the step is "ram:A" and the rest "udt:B"; without a slash the whole path is
  // the step and the rest is empty.
  const size_t slash = APath.find('/');
  const std::string_view step = APath.substr(0, slash);
  const std::string_view rest = slash == std::string_view::npos ? std::string_view() : APath.substr(slash + 1);
  // Each step needs its four-character prefix: the local name starts at offset 4, and a step
  // shorter than that makes substr throw.
  const std::string& ns = NsOf(step.substr(0, 4));
  const std::string_view local = step.substr(4);
  for (int32_t i = 0; i < ANode->Count(); ++i) {
    N c = ANode->Children(i);
    if (c->LocalName() == local && c->NamespaceURI() == ns) Each(c, rest, AVisit);
  }
}

// Collects what Each would visit, for callers that need a loop with early exits, a count or a copy
// to extend.
TNodes All(N ANode, std::string_view APath) {
  TNodes r;
  Each(ANode, APath, [&r](N AFound) { r.push_back(AFound); });
  return r;
}

N First(N ANode, std::string_view APath) {
  // An empty path returns the node itself, which ends the recursion, and a null node comes back as
  // null.
  if (!ANode || APath.empty()) return ANode;
  const size_t slash = APath.find('/');
  const std::string_view step = APath.substr(0, slash);
  const std::string_view rest = slash == std::string_view::npos ? std::string_view() : APath.substr(slash + 1);
  const std::string& ns = NsOf(step.substr(0, 4));
  const std::string_view local = step.substr(4);
  // The search backtracks: when the first ram:A has no matching udt:B below it, the next ram:A is
  // tried. The result is the first complete match in document order, not a match below the first
  // child alone.
  for (int32_t i = 0; i < ANode->Count(); ++i) {
    N c = ANode->Children(i);
    if (c->LocalName() == local && c->NamespaceURI() == ns)
      if (N r = First(c, rest)) return r;
  }
  return nullptr;
}

// Presence alone; an empty element counts as present. Rules that need content use Filled instead,
// and swapping the two changes what a rule accepts.
bool Has(N ANode, std::string_view APath) { return First(ANode, APath) != nullptr; }

// The element's text with that of its descendants has something besides blanks.
bool NotBlank(N ANode, int ADepth = 0) {
  if (!TrimmedView(ANode->Text()).empty()) return true;
  // Below the depth limit content counts as blank, which bounds the recursion on deeply nested
  // input.
  if (ADepth > kEiXmlMaxDepth) return false;
  for (int32_t i = 0; i < ANode->Count(); ++i)
    if (NotBlank(ANode->Children(i), ADepth + 1)) return true;
  return false;
}

// The binding's "normalize-space(path) != ''", on the first element of the path.
bool Filled(N ANode, std::string_view APath) {
  // A blank first match is not made good by a filled second one, because First stops at the first
  // complete match.
  N n = First(ANode, APath);
  return n && NotBlank(n);
}

bool AttrFilled(N ANode, std::string_view AAttr) { return ANode && !TrimmedView(AttrView(ANode, AAttr)).empty(); }

// A missing and an empty element both give "", so callers that must tell them apart ask Has as
// well, as Sums does for the tax currency.
std::string Text(N ANode, std::string_view APath) {
  N n = First(ANode, APath);
  return n ? n->Text() : std::string();
}

// xs:decimal of the first element of the path; empty when missing or no number.
TeiDecimal Num(N ANode, std::string_view APath) {
  // Absent and unreadable look the same here. Rules that let an amount be left out but not be
  // malformed therefore pair this with Has, as BR-CO-13 and BR-CO-16 do.
  TeiDecimal d;
  if (N n = First(ANode, APath)) TeiDecimal::TryParse(n->Text(), d);
  return d;
}

// Amounts that the binding adds up untyped are added as doubles and rounded as doubles.
double Dbl(N ANode) {
  // The view is copied because strtod needs a terminated string.
  const std::string t(TrimmedView(ANode->Text()));
  char* end = nullptr;
  const double d = std::strtod(t.c_str(), &end);
  // The whole text must be consumed, so "1.5x" and blank text give NaN. NaN makes ==, < and >=
  // false and spreads through a sum, so an unreadable amount fails its rule without a separate
  // test.
  return end && *end == 0 && !t.empty() ? d : std::nan("");
}
std::string DblText(double AValue) {
  // Serves message texts. Below 1e15 the value in cents stays under 1e17, well inside 64 bits; a
  // NaN or larger value is shown as "?".
  return std::isfinite(AValue) && std::fabs(AValue) < 1e15 ? TeiDecimal::FromDouble(AValue, 2).ToString() : "?";
}
// Halves go towards plus infinity, as XPath's round does: 2.5 becomes 3 and -2.5 becomes -2.
// std::round would differ on the negative side.
double RoundDbl(double AValue) { return std::floor(AValue + 0.5); }
// round(x * 10 * 10) div 100 on doubles.
double CentsDbl(double AValue) { return RoundDbl(AValue * 10 * 10) / 100; }

// The double's exact value rounded half up to cents (the binding adds the line amounts as
// doubles and rounds their exact decimal value); empty when not finite or too large.
TeiDecimal ExactCents(double AValue) {
  if (!std::isfinite(AValue)) return {};
  if (AValue == 0) return TeiDecimal::Create(0, 2);
  int exp = 0;
  // A double has 53 significant bits, so scaling the fraction by 2^53 gives an exact integer m,
  // and the value equals m times 2^exp once 53 is taken off the exponent.
  const double f = std::frexp(AValue, &exp);
  const int64_t m = int64_t(std::ldexp(f, 53));
  exp -= 53;
  // Cents as an exact integer before the power of two is applied. For 0.125, m is 2^52 and exp is
  // -55, so x is 100 * 2^52.
  __int128 x = __int128(m) * 100;
  if (exp >= 0) {
    if (exp > 40) return {};
    return TeiDecimal::Create(int64_t(x << exp), 2);
  }
  const int shift = -exp;
  // x is below 2^60 in size, so a shift beyond 120 leaves far less than half a cent. The early
  // return also keeps the shifts below the width of the type.
  if (shift > 120) return TeiDecimal::Create(0, 2);
  // The right shift rounds down for negative values too, so rest is never negative. 0.125 gives q
  // = 12 with rest exactly half, hence 13 and 0.13; -0.125 gives q = -13, again with half left,
  // hence -12 and -0.12.
  const __int128 q = x >> shift, rest = x - (q << shift);
  const __int128 half = __int128(1) << (shift - 1);
  return TeiDecimal::Create(int64_t(rest >= half ? q + 1 : q), 2);
}

// "ChargeIndicator/udt:Indicator = true()" and its false() twin read the text as a boolean.
int BoolIndicator(N AAllowanceCharge) {
  // Gives 1 for a charge, 0 for an allowance and -1 when the first indicator is missing or reads
  // otherwise. Callers have to handle -1 before using the result as a condition, since it would
  // count as true.
  N n = First(AAllowanceCharge, "ram:ChargeIndicator/udt:Indicator");
  const std::string_view v = n ? TrimmedView(n->Text()) : std::string_view();
  if (v == "true" || v == "1") return 1;
  if (v == "false" || v == "0") return 0;
  return -1;
}

// "@currencyID = x": an attribute that is missing equals nothing.
bool CurrencyIs(N AAmount, const std::string& ACurrency) {
  // The presence test matters when the currency element itself is missing: ACurrency is then
  // empty, and a missing attribute must not be taken for a match.
  return AAmount->HasAttr("currencyID") && AttrView(AAmount, "currencyID") == ACurrency;
}

// Compares the scheme exactly and does not look at the identifier's content. A null party has no
// registration, so an absent tax representative simply gives false.
bool HasRegistration(N AParty, std::string_view AScheme) {
  for (N i : All(AParty, "ram:SpecifiedTaxRegistration/ram:ID"))
    if (AttrView(i, "schemeID") == AScheme) return true;
  return false;
}

// "ram:CategoryCode = 'X'": some category code of the tax is exactly X.
bool CodeIs(N ATax, std::string_view ACode) {
  // The text is compared untrimmed, and a tax with several codes belongs to each of them.
  bool found = false;
  Each(ATax, "ram:CategoryCode", [&](N c) { found = found || c->Text() == ACode; });
  return found;
}

// A tax of the VAT scheme: upper-case(ram:TypeCode) = 'VAT'.
bool IsVat(N ATax) {
  // The first type code decides and is passed on untrimmed, whereas TaxOfRate trims it before the
  // same comparison.
  N t = First(ATax, "ram:TypeCode");
  return t && IsWordNoCase(t->Text(), "VAT");
}

// Made for one document and one Run; a second Run on the same object would add its findings to
// those already in Out.
class TCiiJudge : public TJudgeBase {
 public:
  // The lookups build on each other, so their order matters: Settlement needs Tx, and
  // HeaderCharges and Totals need Settlement. A missing parent leaves null pointers and empty
  // lists behind, which the path helpers treat as absent.
  explicit TCiiJudge(N ARoot) : R(ARoot) {
    Tx = First(R, "rsm:SupplyChainTradeTransaction");
    Agreement = First(Tx, "ram:ApplicableHeaderTradeAgreement");
    Delivery = First(Tx, "ram:ApplicableHeaderTradeDelivery");
    Settlement = First(Tx, "ram:ApplicableHeaderTradeSettlement");
    Seller = First(Agreement, "ram:SellerTradeParty");
    Buyer = First(Agreement, "ram:BuyerTradeParty");
    Representative = First(Agreement, "ram:SellerTaxRepresentativeTradeParty");
    Lines = All(Tx, "ram:IncludedSupplyChainTradeLineItem");
    HeaderCharges = All(Settlement, "ram:SpecifiedTradeAllowanceCharge");
    Totals = All(Settlement, "ram:SpecifiedTradeSettlementHeaderMonetarySummation");
    // The stack of ancestors starts empty, which is how Collect recognises the root.
    std::vector<N> path;
    Collect(R, path);
  }

  void Run() {
    // The order of the groups is the order of the findings in the result. The groups depend on the
    // constructor's lists and not on each other.
    Document();
    LineRules();
    AllowancesAndCharges();
    Breakdown();
    Payment();
    Sums();
    CodeLists();
    // Category B is not in this list; its two rules look at the whole invoice and stand in
    // Document.
    for (const char* code : {"S", "Z", "E", "AE", "K", "G", "O", "L", "M"}) Category(code);
  }

 private:
  // Null when the document lacks the element.
  N R, Tx = nullptr, Agreement = nullptr, Delivery = nullptr, Settlement = nullptr;
  N Seller = nullptr, Buyer = nullptr, Representative = nullptr;
  // Found by path from the header nodes, so they hold direct children alone. A line's index in
  // Lines also names it in the finding's location.
  TNodes Lines, HeaderCharges, Totals;
  // Gathered from the whole document, as the rules with "//" contexts see it.
  TNodes HeaderTaxes, LineTaxes, AllTaxes, CategoryTaxes, CategoryCodes, CountryIds, Cards, References, Characteristics,
      Classifications, Payees, Representatives, Sellers, VatIds, LineCharges, LinePeriods, HeaderPeriods, PaymentMeans;
  // Code-list contexts in document order: element and the rule that judges it.
  std::vector<std::pair<N, int>> FCoded;
  // The currencyID last found in the list. CodeLists skips the lookup while the same code repeats;
  // a code that fails is not stored here.
  std::string FLastCurrency;

  // Tells CodeLists which list and rule apply to an entry of FCoded. A new kind needs its own case
  // there, because the default branch drops it silently.
  enum : int {
    cTypeCode, cTaxCurrencyId, cInvoiceCurrency, cTaxCurrency, cDueDateType, cReferenceType, cSubject, cGlobalId,
    cSchemeId, cClass, cCountry, cOrigin, cMeans, cCategoryTax, cApplicableTax, cAllowanceReason, cChargeReason,
    cProductId, cExemption, cUnit, cMime, cUri, cShipToId
  };

  // The elements the rules with "//" contexts look at, by local name in the ram namespace.
  enum TElement : uint8_t {
    // eOther also stands for elements outside the ram namespace, whatever their name.
    eOther, eApplicableTradeTax, eCategoryTradeTax, eCategoryCode, eCountryId, eCard, eReference, eCharacteristic,
    eClassification, ePayee, eRepresentative, eSeller, eMeans, eAllowanceCharge, ePeriod, eId, eTypeCode,
    eTaxTotalAmount, eInvoiceCurrency, eTaxCurrency, eDueDateType, eReferenceType, eSubject, eGlobalId, eClassCode,
    eReasonCode, eExemption, eQuantity, eAttachment, eUriId, eTaxRegistration, eProduct, eShipTo
  };
  // Knows local names alone, so the caller must have checked the namespace. The map is built on
  // the first call, and its keys view string literals, which stay valid.
  static TElement ElementOf(const std::string& ALocal) {
    static const std::unordered_map<std::string_view, TElement> kNames = {
        {"ApplicableTradeTax", eApplicableTradeTax},
        {"CategoryTradeTax", eCategoryTradeTax},
        {"CategoryCode", eCategoryCode},
        {"CountryID", eCountryId},
        {"ApplicableTradeSettlementFinancialCard", eCard},
        {"AdditionalReferencedDocument", eReference},
        {"ApplicableProductCharacteristic", eCharacteristic},
        {"DesignatedProductClassification", eClassification},
        {"PayeeTradeParty", ePayee},
        {"SellerTaxRepresentativeTradeParty", eRepresentative},
        {"SellerTradeParty", eSeller},
        {"SpecifiedTradeSettlementPaymentMeans", eMeans},
        {"SpecifiedTradeAllowanceCharge", eAllowanceCharge},
        {"BillingSpecifiedPeriod", ePeriod},
        {"ID", eId},
        {"TypeCode", eTypeCode},
        {"TaxTotalAmount", eTaxTotalAmount},
        {"InvoiceCurrencyCode", eInvoiceCurrency},
        {"TaxCurrencyCode", eTaxCurrency},
        {"DueDateTypeCode", eDueDateType},
        {"ReferenceTypeCode", eReferenceType},
        {"SubjectCode", eSubject},
        {"GlobalID", eGlobalId},
        {"ClassCode", eClassCode},
        {"ReasonCode", eReasonCode},
        {"ExemptionReasonCode", eExemption},
        {"BasisQuantity", eQuantity},
        {"BilledQuantity", eQuantity},
        {"AttachmentBinaryObject", eAttachment},
        {"URIID", eUriId},
        {"SpecifiedTaxRegistration", eTaxRegistration},
        {"SpecifiedTradeProduct", eProduct},
        {"ShipToTradeParty", eShipTo},
    };
    // Names missing from the map become eOther: Collect files nothing for them but still descends
    // into their children.
    auto it = kNames.find(ALocal);
    return it == kNames.end() ? eOther : it->second;
  }
  // Ancestors some contexts exclude or require, counted on the way down.
  int FInRegistration = 0, FInProduct = 0, FInShipTo = 0;

  void Collect(N ANode, std::vector<N>& APath) {
    // Elements nested beyond the limit are dropped together with their subtree, which bounds the
    // recursion.
    if (APath.size() > size_t(kEiXmlMaxDepth)) return;
    // APath holds the ancestors without ANode itself, so its last entry is the parent; it is null
    // for the root.
    N parent = APath.empty() ? nullptr : APath.back();
    auto parentIs = [&](std::string_view ALocal) { return parent && Is(parent, ALocal); };
    const bool ram = ANode->NamespaceURI() == kRam;
    const TElement e = ram ? ElementOf(ANode->LocalName()) : eOther;
    switch (e) {
      case eOther: break;
      case eApplicableTradeTax:
        // A tax under some other parent still lands in AllTaxes, which the date conflict in
        // Breakdown and the category O rules scan.
        AllTaxes.push_back(ANode);
        if (parentIs("ApplicableHeaderTradeSettlement")) HeaderTaxes.push_back(ANode);
        if (parentIs("SpecifiedLineTradeSettlement")) LineTaxes.push_back(ANode);
        break;
      case eCategoryTradeTax: CategoryTaxes.push_back(ANode); break;
      case eCategoryCode:
        CategoryCodes.push_back(ANode);
        // A code under another parent goes into CategoryCodes alone: it counts for split payment
        // but gets no code-list check.
        if (parentIs("CategoryTradeTax")) FCoded.push_back({ANode, cCategoryTax});
        else if (parentIs("ApplicableTradeTax")) FCoded.push_back({ANode, cApplicableTax});
        break;
      case eCountryId:
        CountryIds.push_back(ANode);
        FCoded.push_back({ANode, cCountry});
        break;
      case eCard: Cards.push_back(ANode); break;
      case eReference: References.push_back(ANode); break;
      case eCharacteristic: Characteristics.push_back(ANode); break;
      case eClassification: Classifications.push_back(ANode); break;
      case ePayee: Payees.push_back(ANode); break;
      case eRepresentative: Representatives.push_back(ANode); break;
      case eSeller: Sellers.push_back(ANode); break;
      case eMeans: PaymentMeans.push_back(ANode); break;
      case eAllowanceCharge:
        if (parentIs("SpecifiedLineTradeSettlement")) LineCharges.push_back(ANode);
        break;
      case ePeriod:
        if (parentIs("SpecifiedLineTradeSettlement")) LinePeriods.push_back(ANode);
        if (parentIs("ApplicableHeaderTradeSettlement")) HeaderPeriods.push_back(ANode);
        break;
      case eId:
        // The scheme must be exactly "VA"; other registrations are not held to the country prefix
        // of BR-CO-09.
        if (parentIs("SpecifiedTaxRegistration") && AttrView(ANode, "schemeID") == "VA") VatIds.push_back(ANode);
        // Schemes inside a tax registration, such as VA and FC, are not looked up in the
        // identifier scheme list, hence the ancestor count. The else branch takes an origin
        // country's ID as a country code.
        if (ANode->HasAttr("schemeID") && FInRegistration == 0) FCoded.push_back({ANode, cSchemeId});
        else if (parentIs("OriginTradeCountry")) FCoded.push_back({ANode, cOrigin});
        break;
      case eTypeCode:
        // A TypeCode means different things by parent: a payment means here, the invoice type
        // below. The type code of a tax matches neither and is not filed.
        if (parentIs("SpecifiedTradeSettlementPaymentMeans")) FCoded.push_back({ANode, cMeans});
        if (parent && parent->LocalName() == "ExchangedDocument" && parent->NamespaceURI() == kRsm)
          FCoded.push_back({ANode, cTypeCode});
        break;
      case eTaxTotalAmount:
        if (ANode->HasAttr("currencyID")) FCoded.push_back({ANode, cTaxCurrencyId});
        break;
      case eInvoiceCurrency: FCoded.push_back({ANode, cInvoiceCurrency}); break;
      case eTaxCurrency: FCoded.push_back({ANode, cTaxCurrency}); break;
      case eDueDateType: FCoded.push_back({ANode, cDueDateType}); break;
      case eReferenceType: FCoded.push_back({ANode, cReferenceType}); break;
      case eSubject: FCoded.push_back({ANode, cSubject}); break;
      case eGlobalId:
        if (ANode->HasAttr("schemeID")) {
          // A global identifier falls under one of three rules: outside products and ship-to
          // parties, directly on a product, or directly on the ship-to party of the header
          // delivery. One on a line's ship-to party matches none and is left out.
          if (FInProduct == 0 && FInShipTo == 0) FCoded.push_back({ANode, cGlobalId});
          else if (parentIs("SpecifiedTradeProduct")) FCoded.push_back({ANode, cProductId});
          else if (parentIs("ShipToTradeParty") && APath.size() >= 2 &&
                   Is(APath[APath.size() - 2], "ApplicableHeaderTradeDelivery"))
            FCoded.push_back({ANode, cShipToId});
        }
        break;
      case eClassCode:
        if (ANode->HasAttr("listID")) FCoded.push_back({ANode, cClass});
        break;
      case eReasonCode:
        if (parentIs("SpecifiedTradeAllowanceCharge")) {
          // Allowances and charges have separate reason lists, so the parent's indicator picks the
          // rule. With an unreadable indicator (-1) the code is filed under neither.
          const int b = BoolIndicator(parent);
          if (b == 0) FCoded.push_back({ANode, cAllowanceReason});
          if (b == 1) FCoded.push_back({ANode, cChargeReason});
        }
        break;
      case eExemption: FCoded.push_back({ANode, cExemption}); break;
      case eQuantity:
        if (ANode->HasAttr("unitCode")) FCoded.push_back({ANode, cUnit});
        break;
      case eAttachment:
        if (ANode->HasAttr("mimeCode")) FCoded.push_back({ANode, cMime});
        break;
      case eUriId:
        if (parentIs("URIUniversalCommunication") && ANode->HasAttr("schemeID")) FCoded.push_back({ANode, cUri});
        break;
      case eTaxRegistration: case eProduct: case eShipTo: break;
    }
    if (ANode->Count() == 0) return;
    // For elements that are not counted the reference binds to FInShipTo merely as a placeholder;
    // it is changed only when counted is true.
    int& within = e == eTaxRegistration ? FInRegistration : e == eProduct ? FInProduct : FInShipTo;
    const bool counted = e == eTaxRegistration || e == eProduct || e == eShipTo;
    // Counters instead of flags let such elements nest: leaving the inner one keeps the outer one
    // in force. Nothing may return between this line and the matching decrement, or later elements
    // would be judged as still inside.
    if (counted) ++within;
    // Pushed after the switch, so that the switch sees the real parent and the children see this
    // node as theirs. The pop below restores the caller's path.
    APath.push_back(ANode);
    for (int32_t i = 0; i < ANode->Count(); ++i) Collect(ANode->Children(i), APath);
    APath.pop_back();
    if (counted) --within;
  }

  static std::string LineOf(size_t AIndex) { return LineLoc(AIndex); }

  void Document() {
    N ctx = First(R, "rsm:ExchangedDocumentContext"), doc = First(R, "rsm:ExchangedDocument");
    Require(Filled(ctx, "ram:GuidelineSpecifiedDocumentContextParameter/ram:ID"), "BR-01",
            RtlTrMark("Die Spezifikationskennung muss angegeben sein."), "BT-24");
    Require(Filled(doc, "ram:ID"), "BR-02", RtlTrMark("Die Rechnungsnummer muss angegeben sein."), "BT-1");
    // Takes the first date in format 102 (yyyymmdd) and ignores other formats. If that one is
    // blank, BR-03 fails even when a later one is filled.
    N date = nullptr;
    for (N d : All(doc, "ram:IssueDateTime/udt:DateTimeString"))
      if (!date && AttrView(d, "format") == "102") date = d;
    Require(date && NotBlank(date), "BR-03", RtlTrMark("Das Rechnungsdatum muss angegeben sein."), "BT-2");
    Require(Filled(doc, "ram:TypeCode"), "BR-04", RtlTrMark("Der Rechnungstyp muss angegeben sein."), "BT-3");
    Require(Filled(Settlement, "ram:InvoiceCurrencyCode"), "BR-05", RtlTrMark("Die Rechnungswährung muss angegeben sein."),
            "BT-5");
    Require(Filled(Seller, "ram:Name"), "BR-06", RtlTrMark("Der Name des Verkäufers muss angegeben sein."), "BT-27");
    Require(Filled(Buyer, "ram:Name"), "BR-07", RtlTrMark("Der Name des Käufers muss angegeben sein."), "BT-44");
    // Tested for presence alone; its country code is a rule of its own, so a missing address fails
    // both BR-08 and BR-09.
    Require(Has(Seller, "ram:PostalTradeAddress"), "BR-08", RtlTrMark("Die Anschrift des Verkäufers muss angegeben sein."),
            "BG-5");
    Require(Filled(Seller, "ram:PostalTradeAddress/ram:CountryID"), "BR-09",
            RtlTrMark("Der Ländercode des Verkäufers muss angegeben sein."), "BT-40");
    Require(Has(Buyer, "ram:PostalTradeAddress"), "BR-10", RtlTrMark("Die Anschrift des Käufers muss angegeben sein."), "BG-8");
    Require(Filled(Buyer, "ram:PostalTradeAddress/ram:CountryID"), "BR-11",
            RtlTrMark("Der Ländercode des Käufers muss angegeben sein."), "BT-55");
    Require(!Lines.empty(), "BR-16", RtlTrMark("Die Rechnung muss mindestens eine Position enthalten."), "BG-25");
    // Only the first electronic address counts.
    if (N u = First(Seller, "ram:URIUniversalCommunication"))
      Require(AttrFilled(First(u, "ram:URIID"), "schemeID"), "BR-62",
              RtlTrMark("Die elektronische Adresse des Verkäufers braucht eine Schema-Kennung."), "BT-34-1");
    if (N u = First(Buyer, "ram:URIUniversalCommunication"))
      Require(AttrFilled(First(u, "ram:URIID"), "schemeID"), "BR-63",
              RtlTrMark("Die elektronische Adresse des Käufers braucht eine Schema-Kennung."), "BT-49-1");
    for (N p : Payees) {
      // A payee with the seller's name or one of its identifiers is the seller itself.
      bool same = false;
      // The names are compared in every pairing and as exact text, and one match is enough. The
      // identifiers and the legal registration below add to the same flag.
      for (N n : All(p, "ram:Name"))
        for (N m : All(Seller, "ram:Name")) same = same || n->Text() == m->Text();
      for (N n : All(p, "ram:ID"))
        for (N m : All(Seller, "ram:ID")) same = same || n->Text() == m->Text();
      for (N n : All(p, "ram:SpecifiedLegalOrganization/ram:ID"))
        for (N m : All(Seller, "ram:SpecifiedLegalOrganization/ram:ID")) same = same || n->Text() == m->Text();
      // One rule covers two failures: a payee without a name element, and a payee that is really
      // the seller.
      Require(Has(p, "ram:Name") && !same, "BR-17", RtlTrMark("Der Name des Zahlungsempfängers muss angegeben sein."), "BT-59");
    }
    for (N t : Representatives) {
      Require(Filled(t, "ram:Name"), "BR-18", RtlTrMark("Der Name des Steuervertreters muss angegeben sein."), "BT-62");
      Require(Has(t, "ram:PostalTradeAddress"), "BR-19", RtlTrMark("Die Anschrift des Steuervertreters muss angegeben sein."),
              "BG-12");
      Require(Filled(t, "ram:PostalTradeAddress/ram:CountryID"), "BR-20",
              RtlTrMark("Der Ländercode des Steuervertreters muss angegeben sein."), "BT-69");
      // The first VA registration stands for the representative; a tax number alone does not
      // satisfy BR-56.
      N vat = nullptr;
      for (N i : All(t, "ram:SpecifiedTaxRegistration/ram:ID"))
        if (!vat && AttrView(i, "schemeID") == "VA") vat = i;
      Require(vat && NotBlank(vat), "BR-56", RtlTrMark("Die USt-IdNr. des Steuervertreters muss angegeben sein."), "BT-63");
    }
    for (N d : References)
      Require(Filled(d, "ram:IssuerAssignedID"), "BR-52", RtlTrMark("Jeder zusätzliche Beleg braucht eine Kennung."), "BT-122");
    for (N b : All(Settlement, "ram:InvoiceReferencedDocument"))
      Require(Filled(b, "ram:IssuerAssignedID"), "BR-55", RtlTrMark("Jede vorherige Rechnung braucht eine Kennung."), "BT-25");
    // The country code is asked for only when a delivery address is given; an invoice without one
    // passes.
    if (Delivery && Has(Delivery, "ram:ShipToTradeParty/ram:PostalTradeAddress"))
      Require(Filled(Delivery, "ram:ShipToTradeParty/ram:PostalTradeAddress/ram:CountryID"), "BR-57",
              RtlTrMark("Die Lieferanschrift braucht einen Ländercode."), "BT-80");
    for (N p : HeaderPeriods) {
      // The two checks do not overlap: Period stays silent unless both dates are given, and
      // BR-CO-19 fails only when neither is.
      Period(p, "BR-29", RtlTrMark("Das Ende des Abrechnungszeitraums liegt vor dem Beginn."), "");
      Require(Has(p, "ram:StartDateTime") || Has(p, "ram:EndDateTime"), "BR-CO-19",
              RtlTrMark("Ein Abrechnungszeitraum braucht ein Anfangs- oder Enddatum."), "BG-14");
    }
    // Every VAT identifier begins with a country code (the first two characters).
    for (N i : VatIds) {
      // An identifier shorter than two characters just gives a shorter prefix. EL (Greece) and XI
      // (Northern Ireland) are accepted separately because they are VAT prefixes rather than ISO
      // country codes.
      const std::string prefix = i->Text().substr(0, 2);
      Require(EiInCodeList(clCountries, prefix) || prefix == "EL" || prefix == "XI", "BR-CO-09",
              RtlTrMark("Die USt-IdNr. muss mit einem Ländercode beginnen."), "BT-31");
    }
    for (N s : Sellers)
      Require(Has(s, "ram:ID") || Has(s, "ram:GlobalID") || Has(s, "ram:SpecifiedLegalOrganization/ram:ID") ||
                  HasRegistration(s, "VA"),
              "BR-CO-26", RtlTrMark("Der Verkäufer muss über Kennung, Registernummer oder USt-IdNr. identifizierbar sein."), "BT-29");
    for (N t : Totals) {
      // Zero, a negative amount (a refund) and a missing or unreadable amount need no payment
      // terms. Otherwise a due date or a description is enough.
      const TeiDecimal payable = Num(t, "ram:DuePayableAmount");
      if (payable.HasValue() && payable.Sign() > 0)
        Require(Has(Settlement, "ram:SpecifiedTradePaymentTerms/ram:DueDateDateTime") ||
                    Has(Settlement, "ram:SpecifiedTradePaymentTerms/ram:Description"),
                "BR-CO-25",
                RtlTrMark("Bei positivem Zahlbetrag muss ein Fälligkeitsdatum oder eine Zahlungsbedingung angegeben sein."), "BT-9");
    }
    // Split payment: a domestic Italian invoice (every country code IT) without anything
    // standard rated.
    bool split = false, standard = false, foreign = false;
    // Codes from lines, allowances, charges and breakdown count alike, so one B anywhere makes the
    // invoice a split-payment one.
    for (N c : CategoryCodes) {
      split = split || c->Text() == "B";
      standard = standard || c->Text() == "S";
    }
    // Country codes of the whole document are compared as exact text, so a foreign delivery
    // address also breaks BR-B-01. With no country code at all the flag stays false.
    for (N c : CountryIds) foreign = foreign || c->Text() != "IT";
    if (split) {
      Require(!foreign, "BR-B-01",
              RtlTrMark("Eine Rechnung mit Kategorie B (Split Payment) muss eine inländische italienische Rechnung sein."), "BT-40");
      Require(!standard, "BR-B-02", RtlTrMark("Kategorie B (Split Payment) darf nicht mit S kombiniert werden."), "BT-151");
    }
  }

  // BR-29/BR-30: both dates given, the end not before the start (dates of format 102 compare
  // as text); a period without both dates of that format cannot be compared and fails.
  void Period(N APeriod, const char* ARule, const char* AText, const std::string& ALoc) {
    // With one date or none there is no order to judge; BR-CO-19 and BR-CO-20 deal with a period
    // that has neither.
    if (!Has(APeriod, "ram:StartDateTime") || !Has(APeriod, "ram:EndDateTime")) return;
    bool ok = false;
    // One fitting pair of end and start is enough. "20240201" sorts after "20240131" because the
    // year comes first, and equal dates pass as a period of one day.
    for (N e : All(APeriod, "ram:EndDateTime/udt:DateTimeString"))
      for (N s : All(APeriod, "ram:StartDateTime/udt:DateTimeString"))
        ok = ok || (AttrView(e, "format") == "102" && AttrView(s, "format") == "102" && e->Text() >= s->Text());
    Require(ok, ARule, AText, "BG-14", ALoc);
  }

  void LineRules() {
    for (size_t n = 0; n < Lines.size(); ++n) {
      N l = Lines[n];
      const std::string loc = LineOf(n);
      Require(Filled(l, "ram:AssociatedDocumentLineDocument/ram:LineID"), "BR-21", RtlTrMark("Jede Position braucht eine Kennung."),
              "BT-126", loc);
      // Presence is enough for the quantity, while the line identifier above must have content.
      Require(Has(l, "ram:SpecifiedLineTradeDelivery/ram:BilledQuantity"), "BR-22", RtlTrMark("Jede Position braucht eine Menge."),
              "BT-129", loc);
      // One quantity with the attribute is enough; whether the unit is a valid code is judged
      // separately as BR-CL-23.
      bool unit = false;
      Each(l, "ram:SpecifiedLineTradeDelivery/ram:BilledQuantity", [&](N q) { unit = unit || q->HasAttr("unitCode"); });
      Require(unit, "BR-23", RtlTrMark("Jede Position braucht eine Mengeneinheit."), "BT-130", loc);
      Require(Has(l, "ram:SpecifiedLineTradeSettlement/ram:SpecifiedTradeSettlementLineMonetarySummation/"
                     "ram:LineTotalAmount"),
              "BR-24", RtlTrMark("Jede Position braucht einen Nettobetrag."), "BT-131", loc);
      Require(Filled(l, "ram:SpecifiedTradeProduct/ram:Name"), "BR-25", RtlTrMark("Jede Position braucht eine Artikelbezeichnung."),
              "BT-153", loc);
      Require(Has(l, "ram:SpecifiedLineTradeAgreement/ram:NetPriceProductTradePrice/ram:ChargeAmount"), "BR-26",
              RtlTrMark("Jede Position braucht einen Nettopreis."), "BT-146", loc);
      // Some net price is a number not below zero; without one the comparison fails.
      bool net = false;
      Each(l, "ram:SpecifiedLineTradeAgreement/ram:NetPriceProductTradePrice/ram:ChargeAmount",
           [&](N p) { net = net || Dbl(p) >= 0; });
      Require(net, "BR-27", RtlTrMark("Der Nettopreis darf nicht negativ sein."), "BT-146", loc);
      // The gross price is optional, so a second flag records whether there was one. An unreadable
      // gross price counts as given and fails, since NaN >= 0 is false.
      bool gross = false, anyGross = false;
      Each(l, "ram:SpecifiedLineTradeAgreement/ram:GrossPriceProductTradePrice/ram:ChargeAmount", [&](N p) {
        anyGross = true;
        gross = gross || Dbl(p) >= 0;
      });
      Require(gross || !anyGross, "BR-28", RtlTrMark("Der Bruttopreis darf nicht negativ sein."), "BT-148", loc);
      if (N g = First(l, "ram:SpecifiedTradeProduct/ram:GlobalID"))
        Require(AttrFilled(g, "schemeID"), "BR-64", RtlTrMark("Die Artikelkennung braucht eine Schema-Kennung."), "BT-157-1", loc);
      // The VAT scheme and the category code must sit on the same tax element; spread over two
      // they do not count.
      bool vatCategory = false;
      Each(l, "ram:SpecifiedLineTradeSettlement/ram:ApplicableTradeTax",
           [&](N t) { vatCategory = vatCategory || (IsVat(t) && Has(t, "ram:CategoryCode")); });
      Require(vatCategory, "BR-CO-04", RtlTrMark("Jede Position braucht eine USt-Kategorie."), "BT-151", loc);
      Require(!HeaderTaxes.empty(), "BR-CO-18", RtlTrMark("Die Rechnung braucht mindestens eine USt-Aufschlüsselung."), "BG-23");
      DecOf(l, "ram:SpecifiedLineTradeSettlement/ram:SpecifiedTradeSettlementLineMonetarySummation/ram:LineTotalAmount",
            "BR-DEC-23", "BT-131", loc);
    }
    for (N p : LinePeriods) {
      Period(p, "BR-30", RtlTrMark("Das Ende des Positionszeitraums liegt vor dem Beginn."), "");
      // Catches a period with neither date, which Period lets pass.
      Require(Has(p, "ram:StartDateTime") || Has(p, "ram:EndDateTime"), "BR-CO-20",
              RtlTrMark("Ein Positionszeitraum braucht ein Anfangs- oder Enddatum."), "BG-26");
    }
    for (N a : Characteristics)
      Require(Has(a, "ram:Description") && Has(a, "ram:Value"), "BR-54", RtlTrMark("Artikeleigenschaften brauchen Name und Wert."),
              "BG-32");
    for (N c : Classifications)
      if (N code = First(c, "ram:ClassCode"))
        Require(AttrFilled(code, "listID"), "BR-65", RtlTrMark("Die Artikelklassifikation braucht eine Schema-Kennung."),
                "BT-158-1");
  }

  // An allowance or charge is judged through its indicator's text "true" or "false".
  static bool IndicatorText(N AAllowanceCharge, const char* AText) {
    // Compares the exact text, unlike BoolIndicator, which trims and also takes "1" and "0". An
    // indicator "1" thus enters the sums and the category rules but not the rules guarded by this
    // test, so the two readings are not interchangeable.
    bool found = false;
    Each(AAllowanceCharge, "ram:ChargeIndicator/udt:Indicator", [&](N i) { found = found || i->Text() == AText; });
    return found;
  }

  void DecOf(N ANode, std::string_view APath, const char* ARule, const char* ATerm, const std::string& ALoc = "") {
    // A missing amount passes; whether it must be there is for other rules. The text is handed
    // over as written, not as a parsed number.
    if (N n = First(ANode, APath)) DecText(n->Text(), ARule, ATerm, ALoc);
  }

  void AllowancesAndCharges() {
    for (N a : HeaderCharges) {
      const bool reason = Has(a, "ram:Reason") || Has(a, "ram:ReasonCode");
      bool vatCategory = false;
      // As on the lines, scheme and category code must belong to the same CategoryTradeTax.
      Each(a, "ram:CategoryTradeTax", [&](N t) { vatCategory = vatCategory || (IsVat(t) && Has(t, "ram:CategoryCode")); });
      if (IndicatorText(a, "false")) {
        Require(Has(a, "ram:ActualAmount"), "BR-31", RtlTrMark("Ein Abschlag auf Belegebene braucht einen Betrag."), "BT-92");
        Require(vatCategory, "BR-32", RtlTrMark("Ein Abschlag auf Belegebene braucht eine USt-Kategorie."), "BT-95");
        // Two rules demand the same thing, so a missing reason is reported under both numbers; the
        // charges and the line level below do likewise.
        Require(reason, "BR-33", RtlTrMark("Ein Abschlag braucht einen Grund oder Grundcode."), "BT-97");
        Require(reason, "BR-CO-21", RtlTrMark("Ein Abschlag braucht einen Grund oder Grundcode."), "BT-97");
        DecOf(a, "ram:ActualAmount", "BR-DEC-01", "BT-92");
        DecOf(a, "ram:BasisAmount", "BR-DEC-02", "BT-93");
      }
      if (IndicatorText(a, "true")) {
        Require(Has(a, "ram:ActualAmount"), "BR-36", RtlTrMark("Ein Zuschlag auf Belegebene braucht einen Betrag."), "BT-99");
        Require(vatCategory, "BR-37", RtlTrMark("Ein Zuschlag auf Belegebene braucht eine USt-Kategorie."), "BT-102");
        Require(reason, "BR-38", RtlTrMark("Ein Zuschlag braucht einen Grund oder Grundcode."), "BT-104");
        Require(reason, "BR-CO-22", RtlTrMark("Ein Zuschlag braucht einen Grund oder Grundcode."), "BT-104");
        DecOf(a, "ram:ActualAmount", "BR-DEC-05", "BT-99");
        DecOf(a, "ram:BasisAmount", "BR-DEC-06", "BT-100");
      }
    }
    // On line level there is no test for a VAT category; otherwise the rules mirror those of the
    // document level.
    for (N a : LineCharges) {
      const bool reason = Has(a, "ram:Reason") || Has(a, "ram:ReasonCode");
      if (IndicatorText(a, "false")) {
        Require(Has(a, "ram:ActualAmount"), "BR-41", RtlTrMark("Ein Positionsabschlag braucht einen Betrag."), "BT-136");
        Require(reason, "BR-42", RtlTrMark("Ein Positionsabschlag braucht einen Grund oder Grundcode."), "BT-139");
        Require(reason, "BR-CO-23", RtlTrMark("Ein Positionsabschlag braucht einen Grund oder Grundcode."), "BT-139");
        DecOf(a, "ram:ActualAmount", "BR-DEC-24", "BT-136");
        DecOf(a, "ram:BasisAmount", "BR-DEC-25", "BT-137");
      }
      if (IndicatorText(a, "true")) {
        Require(Has(a, "ram:ActualAmount"), "BR-43", RtlTrMark("Ein Positionszuschlag braucht einen Betrag."), "BT-141");
        Require(reason, "BR-44", RtlTrMark("Ein Positionszuschlag braucht einen Grund oder Grundcode."), "BT-144");
        Require(reason, "BR-CO-24", RtlTrMark("Ein Positionszuschlag braucht einen Grund oder Grundcode."), "BT-144");
        DecOf(a, "ram:ActualAmount", "BR-DEC-27", "BT-141");
        DecOf(a, "ram:BasisAmount", "BR-DEC-28", "BT-142");
      }
    }
  }

  void Breakdown() {
    bool pointDate = false, dueCode = false;
    // Collected over the taxes of the whole document: a tax point date in one entry conflicts with
    // a due date code in another, and each entry judged below then reports it.
    for (N t : AllTaxes) {
      pointDate = pointDate || Has(t, "ram:TaxPointDate");
      dueCode = dueCode || Has(t, "ram:DueDateTypeCode");
    }
    for (size_t n = 0; n < HeaderTaxes.size(); ++n) {
      N t = HeaderTaxes[n];
      // The location uses the index among all entries, so it stays right although some entries are
      // skipped.
      const std::string loc = VatLoc(n);
      const bool vat = IsVat(t);
      // An entry of category O, L or M of the VAT scheme is judged by its category's rules
      // alone: the binding tests each entry in one context only.
      if (vat && (CodeIs(t, "O") || CodeIs(t, "L") || CodeIs(t, "M"))) continue;
      Require(Has(t, "ram:BasisAmount"), "BR-45", RtlTrMark("Die Steuerbemessungsgrundlage muss angegeben sein."), "BT-116", loc);
      Require(Has(t, "ram:CalculatedAmount"), "BR-46", RtlTrMark("Der Steuerbetrag muss angegeben sein."), "BT-117", loc);
      Require(vat && Has(t, "ram:CategoryCode"), "BR-47", RtlTrMark("Die USt-Kategorie muss angegeben sein."), "BT-118", loc);
      Require(vat && (Has(t, "ram:RateApplicablePercent") || CodeIs(t, "O")), "BR-48",
              RtlTrMark("Der USt-Satz muss angegeben sein (außer Kategorie O)."), "BT-119", loc);
      Require(!(pointDate && dueCode), "BR-CO-03", RtlTrMark("Steuerdatum (BT-7) und Steuerdatumscode (BT-8) schließen sich aus."),
              "BT-7", loc);
      TaxOfRate(t, loc);
      DecOf(t, "ram:BasisAmount", "BR-DEC-19", "BT-116", loc);
      DecOf(t, "ram:CalculatedAmount", "BR-DEC-20", "BT-117", loc);
    }
  }

  // BR-CO-17: the tax of an entry is its base times its rate, 1.00 either way tolerated; at a
  // rate that rounds to zero, or none of the VAT scheme, the tax rounds to zero.
  void TaxOfRate(N ATax, const std::string& ALoc) {
    const TeiDecimal tax = Num(ATax, "ram:CalculatedAmount"), base = Num(ATax, "ram:BasisAmount");
    // Stays empty for a tax outside the VAT scheme, which leads into the zero branch below
    // whatever percentage the entry states.
    TeiDecimal rate;
    if (N t = First(ATax, "ram:TypeCode"); t && IsWordNoCase(TrimmedView(t->Text()), "VAT")) rate = Num(ATax, "ram:RateApplicablePercent");
    const auto roundsToZero = [](const TeiDecimal& V) { return V.HasValue() && RoundHalfUp(V, 0).IsZero(); };
    // Base 200.00 at 19 gives 38.00. The division keeps twelve places so that rounding to cents
    // happens once, at the end. The base enters without its sign, as the tax does below, so credit
    // entries with negative amounts compare alike.
    const TeiDecimal e =
        base.HasValue() && rate.HasValue() ? Cents((base.Abs() * rate).Divide(TeiDecimal::FromInt(100), 12)) : TeiDecimal();
    const std::string text = "Steuerbetrag " + tax.OrZero().ToString() + " ≠ Bemessungsgrundlage × Satz = " +
                             e.OrZero().ToString() + ".";
    // A rate of 0.4 rounds to zero, so a tax of 0.49 passes and 0.50 fails. A missing tax fails
    // too, since roundsToZero needs a value.
    if (!rate.HasValue() || roundsToZero(rate)) {
      Require(roundsToZero(tax), "BR-CO-17", text, "BT-117", ALoc);
      return;
    }
    if (!tax.HasValue() || !e.HasValue()) return Fail("BR-CO-17", text, "BT-117", ALoc);
    // With 38.00 expected, 38.00 gives nothing, 38.50 and even 39.00 a warning, and 39.01 an
    // error. The limit is inclusive here, unlike rule 09 of category S.
    const TeiDecimal d = (tax.Abs() - e).Abs();
    if (d.Compare(TeiDecimal::FromInt(1)) > 0)
      Fail("BR-CO-17", text, "BT-117", ALoc);
    else if (!d.IsZero())
      Fail("BR-CO-17", text + " (Abweichung unter 1,00, toleriert)", "BT-117", ALoc, svWarning);
  }

  void Payment() {
    for (N m : PaymentMeans) {
      Require(Has(m, "ram:TypeCode"), "BR-49", RtlTrMark("Die Zahlungsart muss angegeben sein."), "BT-81");
      // Codes 30 and 58 are the credit transfers, compared as exact text; the account rules do not
      // apply to other means of payment.
      bool transfer = false;
      Each(m, "ram:TypeCode", [&](N c) { transfer = transfer || c->Text() == "30" || c->Text() == "58"; });
      if (transfer)
        for (N a : All(m, "ram:PayeePartyCreditorFinancialAccount")) {
          // The two rules differ in strictness: an empty IBANID element satisfies BR-61, which
          // asks for presence, but fails BR-50, which asks for content.
          Require(Filled(a, "ram:IBANID") || Filled(a, "ram:ProprietaryID"), "BR-50",
                  RtlTrMark("Bei Überweisung muss die Kontokennung angegeben sein."), "BT-84");
          Require(Has(a, "ram:IBANID") || Has(a, "ram:ProprietaryID"), "BR-61",
                  RtlTrMark("Bei Überweisung (Code 30/58) muss die Kontokennung des Zahlungsempfängers angegeben sein."), "BT-84");
        }
    }
    // A full card number must never travel in an invoice: more than the first six and last
    // four digits are refused.
    for (N c : Cards) {
      // A card without an ID passes. Otherwise the trimmed length counts, so ten characters pass
      // and a full sixteen-digit number fails.
      N id = First(c, "ram:ID");
      Require(!id || TrimmedView(id->Text()).size() <= 10, "BR-51",
              RtlTrMark("Bei Kartenzahlung müssen die letzten 4–6 Ziffern angegeben sein."), "BT-87");
    }
  }

  void Sums() {
    // Empty when the element is missing, which is why the checks further down also ask whether it
    // exists.
    const std::string currency = Text(Settlement, "ram:InvoiceCurrencyCode");
    const bool hasTaxCurrency = Has(Settlement, "ram:TaxCurrencyCode");
    const std::string taxCurrency = Text(Settlement, "ram:TaxCurrencyCode");
    for (N t : Totals) {
      Require(Has(t, "ram:LineTotalAmount"), "BR-12", RtlTrMark("Die Summe der Positionsnettobeträge muss angegeben sein."),
              "BT-106");
      Require(Has(t, "ram:TaxBasisTotalAmount"), "BR-13", RtlTrMark("Der Gesamtbetrag ohne USt muss angegeben sein."), "BT-109");
      Require(Has(t, "ram:GrandTotalAmount"), "BR-14", RtlTrMark("Der Gesamtbetrag mit USt muss angegeben sein."), "BT-112");
      Require(Has(t, "ram:DuePayableAmount"), "BR-15", RtlTrMark("Der fällige Betrag muss angegeben sein."), "BT-115");
      if (hasTaxCurrency) {
        // Two conditions in one rule: some VAT total carries the tax currency, and that currency
        // differs from the invoice currency.
        bool found = false;
        Each(t, "ram:TaxTotalAmount", [&](N a) { found = found || CurrencyIs(a, taxCurrency); });
        Require(found && taxCurrency != currency, "BR-53",
                RtlTrMark("Bei abweichender Steuerwährung muss der Steuerbetrag in dieser Währung angegeben sein."), "BT-111");
      }
      // BR-CO-10: the line total is the sum of the lines' net amounts, rounded to cents.
      const TeiDecimal lineTotal = Num(t, "ram:LineTotalAmount");
      // The decimal sum only refuses amounts whose sum overflows.
      double lines = 0;
      // Kept beside the double sum for its side effect: an addition that overflows throws and ends
      // the judgement. Unreadable amounts count as zero here; they fail through the NaN in the
      // double sum instead.
      TeiDecimal exact = TeiDecimal::Zero();
      for (N l : Lines)
        Each(l, "ram:SpecifiedLineTradeSettlement/ram:SpecifiedTradeSettlementLineMonetarySummation/ram:LineTotalAmount",
             [&](N a) {
               lines += Dbl(a);
               TeiDecimal d;
               TeiDecimal::TryParse(a->Text(), d);
               exact = exact + d.OrZero();
             });
      // 0.1 + 0.2 is slightly above 0.3 as a double, and its exact value still rounds to 0.30. An
      // unreadable line amount makes the sum NaN, the result empty and the rule below fail.
      const TeiDecimal sum = ExactCents(lines);
      Require(lineTotal.HasValue() && sum.HasValue() && lineTotal == sum, "BR-CO-10",
              "Summe der Positionsnettobeträge " + lineTotal.OrZero().ToString() + " ≠ " + sum.OrZero().ToString() + ".",
              "BT-106");
      // BR-CO-11/12: given or needed, the totals of allowances and charges are their sums.
      for (const bool charge : {false, true}) {
        // First pass allowances, second pass charges; entries with an unreadable indicator enter
        // neither sum.
        double sum = 0;
        bool any = false;
        for (N a : HeaderCharges)
          if (BoolIndicator(a) == int(charge)) {
            any = true;
            if (N amount = First(a, "ram:ActualAmount")) sum += Dbl(amount);
          }
        N total = First(t, charge ? "ram:ChargeTotalAmount" : "ram:AllowanceTotalAmount");
        // Nothing to compare when there is neither such an entry nor a total. Entries without a
        // total go on and fail, because no amount then sets ok.
        if (!any && !total) continue;
        bool ok = false;
        // Comparing doubles with == works here: whole cents divided by 100 give the double nearest
        // to the two-place number, which is also what reading its text gives.
        Each(t, charge ? "ram:ChargeTotalAmount" : "ram:AllowanceTotalAmount",
             [&](N a) { ok = ok || Dbl(a) == CentsDbl(sum); });
        Require(ok, charge ? "BR-CO-12" : "BR-CO-11",
                charge ? "Summe der Zuschläge stimmt nicht." : "Summe der Abschläge stimmt nicht.",
                charge ? "BT-108" : "BT-107");
      }
      // BR-CO-13: net total = line total - allowances + charges, rounded to cents; an amount
      // that is not given is left out of the sum.
      const TeiDecimal allowances = Num(t, "ram:AllowanceTotalAmount"), charges = Num(t, "ram:ChargeTotalAmount");
      const TeiDecimal exclusive = Num(t, "ram:TaxBasisTotalAmount");
      const bool hasA = Has(t, "ram:AllowanceTotalAmount"), hasC = Has(t, "ram:ChargeTotalAmount");
      // An absent amount counts as zero, but one that is given and unreadable fails the rule
      // instead of being left out quietly.
      bool ok = exclusive.HasValue() && lineTotal.HasValue() && (!hasA || allowances.HasValue()) &&
                (!hasC || charges.HasValue());
      // A line total of 100.00 less 10.00 allowances plus 5.00 charges must give 95.00.
      if (ok) ok = exclusive == Cents(lineTotal - allowances.OrZero() + charges.OrZero());
      Require(ok, "BR-CO-13", RtlTrMark("Gesamtbetrag ohne USt ≠ Positionssumme − Abschläge + Zuschläge."), "BT-109");
      // BR-CO-16: amount due = gross total - prepaid + rounding, unrounded.
      const TeiDecimal inclusive = Num(t, "ram:GrandTotalAmount"), payable = Num(t, "ram:DuePayableAmount");
      const TeiDecimal prepaid = Num(t, "ram:TotalPrepaidAmount"), rounding = Num(t, "ram:RoundingAmount");
      // The same distinction as for BR-CO-13: absent prepaid and rounding amounts are zero,
      // unreadable ones fail.
      ok = payable.HasValue() && inclusive.HasValue() && (!Has(t, "ram:TotalPrepaidAmount") || prepaid.HasValue()) &&
           (!Has(t, "ram:RoundingAmount") || rounding.HasValue());
      // 119.00 with 19.00 prepaid and 0.01 rounding leaves 100.01. Nothing is rounded, so extra
      // decimals on either side count as a difference.
      if (ok) ok = payable == inclusive - prepaid.OrZero() + rounding.OrZero();
      Require(ok, "BR-CO-16", RtlTrMark("Fälliger Betrag ≠ Betrag mit USt − Vorauszahlung + Rundung."), "BT-115");
      // BR-CO-14: the VAT total in the invoice currency is the sum of the breakdown's amounts.
      double breakdown = 0;
      for (N x : HeaderTaxes)
        Each(x, "ram:CalculatedAmount", [&](N a) { breakdown += Dbl(a); });
      Each(t, "ram:TaxTotalAmount", [&](N a) {
        // This return skips the one amount and not the rest of the totals: VAT totals in another
        // currency are not compared with the breakdown.
        if (!CurrencyIs(a, currency) || !Has(Settlement, "ram:InvoiceCurrencyCode")) return;
        Require(Dbl(a) == CentsDbl(breakdown), "BR-CO-14",
                "USt-Gesamtbetrag " + a->Text() + " ≠ Summe der Steuerbeträge " +
                    DblText(CentsDbl(breakdown)) + ".",
                "BT-110");
      });
      // The decimal rules of the totals; the VAT totals count their value's cents.
      DecOf(t, "ram:LineTotalAmount", "BR-DEC-09", "BT-106");
      DecOf(t, "ram:AllowanceTotalAmount", "BR-DEC-10", "BT-107");
      DecOf(t, "ram:ChargeTotalAmount", "BR-DEC-11", "BT-108");
      DecOf(t, "ram:TaxBasisTotalAmount", "BR-DEC-12", "BT-109");
      DecOf(t, "ram:GrandTotalAmount", "BR-DEC-14", "BT-112");
      DecOf(t, "ram:TotalPrepaidAmount", "BR-DEC-16", "BT-113");
      DecOf(t, "ram:RoundingAmount", "BR-DEC-17", "BT-114");
      DecOf(t, "ram:DuePayableAmount", "BR-DEC-18", "BT-115");
      const TNodes taxTotals = All(t, "ram:TaxTotalAmount");
      if (!taxTotals.empty()) {
        const bool hasCurrency = Has(Settlement, "ram:InvoiceCurrencyCode");
        // Judges the value and not the way it is written: 10.100 passes, 10.105 does not. An
        // unreadable amount fails because NaN does not equal itself.
        auto cents = [](N A) { return Dbl(A) == RoundDbl(Dbl(A) * 100) / 100; };
        // Without a tax currency BR-DEC-15 has nothing to judge and starts out fulfilled.
        bool ok13 = false, ok15 = !hasTaxCurrency;
        for (N a : taxTotals) {
          const bool inCurrency = hasCurrency && CurrencyIs(a, currency);
          // One fitting amount is enough for each flag. For BR-DEC-13 an amount in another
          // currency fits as well.
          ok13 = ok13 || !inCurrency || cents(a);
          ok15 = ok15 || (CurrencyIs(a, taxCurrency) && cents(a));
        }
        const std::string text = "Höchstens zwei Nachkommastellen erlaubt (" + taxTotals.front()->Text() + ").";
        Require(ok13, "BR-DEC-13", text, "BT-110");
        Require(ok15, "BR-DEC-15", text, "BT-111");
      }
    }
    // BR-CO-15: for the invoice currency exactly one VAT total, and the gross total is the net
    // total plus it (or, without VAT, the net total).
    for (N c : All(Settlement, "ram:InvoiceCurrencyCode")) {
      // The VAT totals are gathered over all summations, while the gross and net totals below come
      // from the first one.
      TNodes inCurrency;
      for (N t : Totals)
        Each(t, "ram:TaxTotalAmount", [&](N a) {
          if (CurrencyIs(a, c->Text())) inCurrency.push_back(a);
        });
      N first = Totals.empty() ? nullptr : Totals.front();
      const TeiDecimal inclusive = Num(first, "ram:GrandTotalAmount"), exclusive = Num(first, "ram:TaxBasisTotalAmount");
      // Equal gross and net totals pass at once, whatever VAT totals are given.
      bool ok = inclusive.HasValue() && exclusive.HasValue() && inclusive == exclusive;
      // None or several VAT totals in this currency leave the rule failed, since it would be
      // unclear which one to add. With one, 100.00 + 19.00 must give 119.00.
      if (!ok && inCurrency.size() == 1 && inclusive.HasValue() && exclusive.HasValue()) {
        TeiDecimal tax;
        TeiDecimal::TryParse(inCurrency[0]->Text(), tax);
        ok = tax.HasValue() && inclusive == Cents(exclusive + tax);
      }
      Require(ok, "BR-CO-15", RtlTrMark("Gesamtbetrag mit USt ≠ Betrag ohne USt + USt."), "BT-112");
    }
  }

  void CodeLists() {
    for (const auto& [e, kind] : FCoded) {
      // The trimmed element text serves the kinds that judge content; those that judge an
      // attribute read it in their own case.
      const std::string_view v = TrimmedView(e->Text());
      switch (kind) {
        case cTypeCode: Code(clInvoiceTypes, v, "BR-CL-01", "BT-3"); break;
        case cTaxCurrencyId: {
          const std::string_view id = TrimmedView(AttrView(e, "currencyID"));
          if (id != FLastCurrency) {
            Code(clCurrencies, id, "BR-CL-03", "BT-110");
            // A failed code is deliberately not remembered, so its next occurrence is looked up
            // again.
            if (EiInCodeList(clCurrencies, id)) FLastCurrency = std::string(id);
          }
          break;
        }
        case cInvoiceCurrency: Code(clCurrencies, v, "BR-CL-04", "BT-5"); break;
        case cTaxCurrency: Code(clCurrencies, v, "BR-CL-05", "BT-6"); break;
        case cDueDateType: Code(clVatPointDate2475, v, "BR-CL-06", "BT-8"); break;
        case cReferenceType: Code(clObjectSchemes, v, "BR-CL-07", "BT-18-1"); break;
        case cSubject: Code(clNoteSubjects, v, "BR-CL-08", "BT-21"); break;
        case cGlobalId: Code(clIcd, TrimmedView(AttrView(e, "schemeID")), "BR-CL-10", "BT-29-1"); break;
        case cSchemeId: Code(clIcd, TrimmedView(AttrView(e, "schemeID")), "BR-CL-11", "BT-30-1"); break;
        case cClass: Code(clItemClassifications, TrimmedView(AttrView(e, "listID")), "BR-CL-13", "BT-158-1"); break;
        case cCountry: Code(clCountries, v, "BR-CL-14", "BT-40"); break;
        case cOrigin: Code(clCountries, v, "BR-CL-15", "BT-159"); break;
        case cMeans: Code(clPaymentMeans, v, "BR-CL-16", "BT-81"); break;
        case cCategoryTax: Code(clVatCategories, v, "BR-CL-17", "BT-95"); break;
        case cApplicableTax: Code(clVatCategories, v, "BR-CL-18", "BT-151"); break;
        case cAllowanceReason: Code(clAllowanceReasons, v, "BR-CL-19", "BT-98"); break;
        case cChargeReason: Code(clChargeReasons, v, "BR-CL-20", "BT-105"); break;
        case cProductId: Code(clIcd, TrimmedView(AttrView(e, "schemeID")), "BR-CL-21", "BT-157-1"); break;
        // Builds its message by hand so that it quotes the code as the invoice has it and not the
        // upper-case form used for the lookup.
        case cExemption:
          // The exemption reason code is looked up in upper case.
          if (!EiInCodeList(clVatex, UpperCase(v)))
            Fail("BR-CL-22", "\"" + e->Text() + "\" ist kein gültiger Wert der Liste " + EiCodeListName(clVatex) + ".",
                 "BT-121");
          break;
        case cUnit: Code(clUnits, TrimmedView(AttrView(e, "unitCode")), "BR-CL-23", "BT-130"); break;
        case cMime: Code(clMimeCodes, TrimmedView(AttrView(e, "mimeCode")), "BR-CL-24", "BT-125-1"); break;
        case cUri: Code(clEas, TrimmedView(AttrView(e, "schemeID")), "BR-CL-25", "BT-34-1"); break;
        case cShipToId: Code(clIcd, TrimmedView(AttrView(e, "schemeID")), "BR-CL-26", "BT-71-1"); break;
        default: break;
      }
    }
  }

  // The rules of one VAT category. The breakdown counts and the sums take every tax of the
  // code; the rules on a line, an allowance or charge and most on an entry only those of the
  // VAT scheme.
  void Category(const std::string& C) {
    // Rule numbers carry the family and not the code: the fixed rules for K further down, for
    // example, are named BR-IC.
    const std::string family = FamilyOf(C);
    // Returns a temporary string; the c_str() taken from it is valid until the end of the call it
    // is passed to, so it must not be stored.
    auto id = [&family](const char* ANumber) { return "BR-" + family + "-" + ANumber; };
    // These categories may appear with several rates, so the breakdown may hold several entries of
    // the code and the sums are formed per rate.
    const bool isO = C == "O", byRate = C == "S" || C == "L" || C == "M";
    const bool reasonForbidden = C == "S" || C == "Z" || C == "L" || C == "M";
    size_t header = 0, line = 0, category = 0;
    for (N t : HeaderTaxes) header += CodeIs(t, C);
    for (N t : LineTaxes) line += CodeIs(t, C);
    for (N t : CategoryTaxes) category += CodeIs(t, C);
    // A category that occurs nowhere in these taxes yields no findings at all.
    if (header + line + category == 0) return;

    // Rule 01: the breakdown holds the category; once for a category of one rate.
    bool present;
    if (byRate)
      present = (line + header >= 2 || line == 0) && (category + header >= 2 || category == 0);
    else if (isO)
      present = header == 0 || (header == 1 && (line > 0 || category > 0));
    else
      present = header == 1 && (line > 0 || category > 0);
    Require(present, id("01").c_str(),
            "Kategorie " + C + " wird verwendet, aber es gibt keine USt-Aufschlüsselung dafür.", "BG-23");

    // Rules 02-04: the identifiers the category needs.
    const bool repVat = HasRegistration(Representative, "VA");
    // A tax number (FC) is enough for S, Z, E, L and M; the other categories look at different
    // identifiers below.
    const bool sellerAny = HasRegistration(Seller, "VA") || HasRegistration(Seller, "FC") || repVat;
    // These flags look at each seller and representative in the document, while sellerAny takes
    // the header's parties alone.
    bool sellerVatAnywhere = false, buyerVatAnywhere = false, buyerLegalAnywhere = false;
    for (N s : Sellers) sellerVatAnywhere = sellerVatAnywhere || HasRegistration(s, "VA");
    for (N r : Representatives) sellerVatAnywhere = sellerVatAnywhere || HasRegistration(r, "VA");
    bool sellerAnyAnywhere = sellerVatAnywhere;
    for (N s : Sellers) sellerAnyAnywhere = sellerAnyAnywhere || HasRegistration(s, "FC");
    for (const N b : BuyersAnywhere()) {
      buyerVatAnywhere = buyerVatAnywhere || HasRegistration(b, "VA");
      buyerLegalAnywhere = buyerLegalAnywhere || Has(b, "ram:SpecifiedLegalOrganization/ram:ID");
    }
    // O is the reverse case: it fits when no VAT identifier is given, and a seller's tax number
    // does no harm. AE accepts the buyer's legal registration in place of a VAT identifier; K does
    // not.
    bool idsFit;
    if (isO)
      idsFit = !HasRegistration(Seller, "VA") && !repVat && !buyerVatAnywhere;
    else if (C == "AE")
      idsFit = sellerAnyAnywhere && (buyerVatAnywhere || buyerLegalAnywhere);
    else if (C == "K")
      idsFit = sellerVatAnywhere && buyerVatAnywhere;
    else if (C == "G")
      idsFit = sellerVatAnywhere;
    else
      idsFit = sellerAny;
    const std::string idsText = isO ? std::string("Bei Kategorie O dürfen keine USt-IdNrn. angegeben sein.")
                                    : "Für Kategorie " + C + " fehlen die nötigen USt-Kennungen.";
    const char* wording = C == "S" || C == "L" ? "größer als 0" : C == "M" ? "0 oder größer" : isO ? "nicht angegeben" : "0";
    auto rateFits = [&](N ATax) {
      // One fitting rate is enough. A missing or unreadable rate fits no category but O, and O
      // fits only when no rate element exists.
      bool fits = false, any = false;
      Each(ATax, "ram:RateApplicablePercent", [&](N r) {
        any = true;
        const double v = Dbl(r);
        fits = fits || (C == "S" || C == "L" ? v > 0 : C == "M" ? v >= 0 : v == 0);
      });
      return isO ? !any : fits;
    };
    for (size_t n = 0; n < Lines.size(); ++n)
      Each(Lines[n], "ram:SpecifiedLineTradeSettlement/ram:ApplicableTradeTax", [&](N t) {
        // Leaves this one tax and goes on with the next one of the line.
        if (!CodeIs(t, C) || !IsVat(t)) return;
        if (!idsFit) Fail(id("02"), idsText, "BT-31", LineLoc(n));
        if (!rateFits(t))
          Fail(id("05"), "USt-Satz der Position muss bei Kategorie " + C + " " + wording + " sein.", "BT-152",
               LineLoc(n));
      });
    for (N a : AllChargesWithTax()) {
      const int b = BoolIndicator(a);
      // Without a readable indicator it is open whether the allowance or the charge rule applies,
      // so neither is used. From here on b is 0 or 1 and can serve as a condition.
      if (b < 0) continue;
      Each(a, "ram:CategoryTradeTax", [&](N t) {
        if (!CodeIs(t, C) || !IsVat(t)) return;
        Require(idsFit, id(b ? "04" : "03").c_str(), idsText, "BT-31");
        Require(rateFits(t), id(b ? "07" : "06").c_str(),
                "USt-Satz des Zu-/Abschlags muss bei Kategorie " + C + " " + wording + " sein.", b ? "BT-103" : "BT-96");
      });
    }

    // The sums of the lines and of the document's allowances and charges of the category (of
    // one rate where the category has several), each rounded to cents.
    auto sumsOf = [&](const TeiDecimal* ARate) {
      auto rateIs = [&](N ATax) {
        // Without a rate the tax of each rate counts; this is how the categories of one rate call
        // it.
        if (!ARate) return true;
        bool same = false;
        Each(ATax, "ram:RateApplicablePercent", [&](N r) {
          TeiDecimal v;
          same = same || (TeiDecimal::TryParse(r->Text(), v) && v == *ARate);
        });
        return same;
      };
      TeiDecimal lines = TeiDecimal::Zero(), charges = TeiDecimal::Zero(), allowances = TeiDecimal::Zero();
      for (N l : Lines)
        Each(l, "ram:SpecifiedLineTradeSettlement", [&](N s) {
          // Settled once per line settlement, so a line whose taxes match twice is still added
          // once.
          bool match = false;
          Each(s, "ram:ApplicableTradeTax", [&](N t) { match = match || (CodeIs(t, C) && rateIs(t)); });
          if (!match) return;
          Each(s, "ram:SpecifiedTradeSettlementLineMonetarySummation/ram:LineTotalAmount", [&](N a) {
            TeiDecimal d;
            TeiDecimal::TryParse(a->Text(), d);
            // A missing or unreadable amount adds nothing; BR-24 and BR-CO-10 report those.
            lines = lines + d.OrZero();
          });
        });
      // Document level alone: the allowances and charges of a line are already part of its net
      // amount.
      for (N a : HeaderCharges) {
        const int b = BoolIndicator(a);
        bool match = false;
        Each(a, "ram:CategoryTradeTax", [&](N t) { match = match || (CodeIs(t, C) && rateIs(t)); });
        if (b < 0 || !match) continue;
        const TeiDecimal amount = Num(a, "ram:ActualAmount").OrZero();
        (b ? charges : allowances) = (b ? charges : allowances) + amount;
      }
      // Rounded before they are combined, which can matter: 1.004 of lines and 1.004 of charges
      // give 2.00 this way, but 2.01 if added first.
      return Cents(lines) + Cents(charges) - Cents(allowances);
    };

    for (size_t n = 0; n < HeaderTaxes.size(); ++n) {
      N s = HeaderTaxes[n];
      if (!CodeIs(s, C)) continue;
      // S and Z judge every entry of their code, the others those of the VAT scheme.
      if (C != "S" && C != "Z" && !IsVat(s)) continue;
      const std::string loc = VatLoc(n);
      const TeiDecimal base = Num(s, "ram:BasisAmount");
      // Rule 08: the base is the category's sum (of each rate the entry names, exactly; for
      // the categories of one rate 1.00 either way is tolerated, for O none).
      if (C == "L" || C == "M") {
        // The binding asks for the rates of the breakdown's parent, which has none: the sums
        // of these categories are never compared.
      } else if (byRate) {
        // Each rate has a sum of its own: with 19 and 7 in use, the entry for 19 is held against
        // the lines, charges and allowances at 19. An unreadable rate is skipped.
        for (N r : All(s, "ram:RateApplicablePercent")) {
          TeiDecimal rate;
          if (!TeiDecimal::TryParse(r->Text(), rate)) continue;
          const TeiDecimal sum = sumsOf(&rate);
          Require(base.HasValue() && base == sum, id("08").c_str(),
                  "Bemessungsgrundlage " + base.OrZero().ToString() + " für Kategorie " + C + " \xE2\x89\xA0 Summe " +
                      sum.ToString() + ".",
                  "BT-116", loc);
        }
      } else {
        const TeiDecimal sum = sumsOf(nullptr);
        const std::string text = "Bemessungsgrundlage " + base.OrZero().ToString() + " für Kategorie " + C +
                                 " \xE2\x89\xA0 Summe " + sum.ToString() + ".";
        if (isO) {
          Require(base.HasValue() && base == sum, id("08").c_str(), text, "BT-116", loc);
        } else {
          // With a sum of 500.00 a base of 500.40 passes and gives a warning below, while 501.00
          // is an error, since the difference must stay under 1.
          bool within = false;
          Each(s, "ram:BasisAmount", [&](N b) {
            TeiDecimal v;
            within = within || (TeiDecimal::TryParse(b->Text(), v) && (v - sum).Abs().Compare(TeiDecimal::FromInt(1)) < 0);
          });
          Require(within, id("08").c_str(), text, "BT-116", loc);
          if (within && base.HasValue() && base != sum)
            Fail(id("08"), text + " (Abweichung unter 1,00, toleriert)", "BT-116", loc, svWarning);
        }
      }
      // Rule 09: the tax; S: base times rate with less than 1.00 off, L and M: not judged.
      if (C == "S") {
        const TeiDecimal tax = Num(s, "ram:CalculatedAmount");
        bool ok = false;
        TeiDecimal e;
        Each(s, "ram:RateApplicablePercent", [&](N r) {
          TeiDecimal rate;
          if (!TeiDecimal::TryParse(r->Text(), rate) || !base.HasValue() || !tax.HasValue()) return;
          // The product is rounded to a whole number before the division, which is rounding to
          // cents: 123.45 * 19 = 2345.55 becomes 2346 and then 23.46.
          e = RoundHalfUp(base.Abs() * rate, 0).Divide(TeiDecimal::FromInt(100), 2);
          // Strictly less than 1: with 23.46 expected, 24.45 passes and 24.46 fails. The signs are
          // ignored on both sides, as in TaxOfRate.
          ok = ok || (tax.Abs() - e).Abs().Compare(TeiDecimal::FromInt(1)) < 0;
        });
        Require(ok, id("09").c_str(), "Steuerbetrag für Kategorie " + C + " muss " + e.OrZero().ToString() + " sein.",
                "BT-117", loc);
      } else if (C != "L" && C != "M") {
        // The amount must be given and be zero; a missing or unreadable one leaves the flag false.
        bool zero = false;
        Each(s, "ram:CalculatedAmount", [&](N a) { zero = zero || Dbl(a) == 0; });
        Require(zero, id("09").c_str(), "Steuerbetrag für Kategorie " + C + " muss 0 sein.", "BT-117", loc);
      }
      // An element without content also counts as a reason, both where one is forbidden and where
      // it is needed.
      const bool reason = Has(s, "ram:ExemptionReason") || Has(s, "ram:ExemptionReasonCode");
      if (reasonForbidden)
        Require(!reason, id("10").c_str(), "Für Kategorie " + C + " darf kein Befreiungsgrund angegeben sein.", "BT-120",
                loc);
      else
        Require(reason, id("10").c_str(),
                "Für Kategorie " + C + " muss ein Befreiungsgrund (Text oder Code) angegeben sein.", "BT-120", loc);
      if (isO) {
        // A tax with a code other than O anywhere counts against these.
        const bool otherTax = std::any_of(AllTaxes.begin(), AllTaxes.end(), [](N T) {
          bool other = false;
          Each(T, "ram:CategoryCode", [&](N c) { other = other || c->Text() != "O"; });
          return other;
        });
        const bool otherCategory = std::any_of(CategoryTaxes.begin(), CategoryTaxes.end(), [](N T) {
          bool other = false;
          Each(T, "ram:CategoryCode", [&](N c) { other = other || c->Text() != "O"; });
          return other;
        });
        Require(!otherTax, "BR-O-11", RtlTrMark("Rechnungen mit Kategorie O dürfen keine anderen USt-Kategorien enthalten."), "BG-23");
        Require(!otherTax, "BR-O-12", RtlTrMark("Bei Kategorie O dürfen Positionen keine andere USt-Kategorie haben."), "BT-151");
        Require(!otherCategory, "BR-O-13", RtlTrMark("Bei Kategorie O dürfen Abschläge keine andere USt-Kategorie haben."), "BT-95");
        Require(!otherCategory, "BR-O-14", RtlTrMark("Bei Kategorie O dürfen Zuschläge keine andere USt-Kategorie haben."), "BT-102");
      }
      if (C == "K") {
        // One of the three is enough: a delivery date, or the start or the end of the invoicing
        // period.
        Require(Has(Delivery, "ram:ActualDeliverySupplyChainEvent/ram:OccurrenceDateTime/udt:DateTimeString") ||
                    Has(Settlement, "ram:BillingSpecifiedPeriod/ram:StartDateTime") ||
                    Has(Settlement, "ram:BillingSpecifiedPeriod/ram:EndDateTime"),
                "BR-IC-11",
                RtlTrMark("Bei innergemeinschaftlicher Lieferung muss Lieferdatum oder Abrechnungszeitraum angegeben sein."), "BT-72");
        Require(Has(Delivery, "ram:ShipToTradeParty/ram:PostalTradeAddress/ram:CountryID"), "BR-IC-12",
                RtlTrMark("Bei innergemeinschaftlicher Lieferung muss das Lieferland angegeben sein."), "BT-80");
      }
    }
  }

  // Looks at the direct children of the header agreement and not at the whole document.
  TNodes BuyersAnywhere() const { return All(Agreement, "ram:BuyerTradeParty"); }
  TNodes AllChargesWithTax() const {
    // Works on a copy, so HeaderCharges keeps the document level alone for Sums and sumsOf.
    // Document-level entries come first, which also orders the findings.
    TNodes r = HeaderCharges;
    r.insert(r.end(), LineCharges.begin(), LineCharges.end());
    return r;
  }
};

}  // namespace

std::shared_ptr<const TeiDocumentFindings> EiJudgeCii(const TeiXmlDocument& ADoc) {
  // Null means the document is not CII, which is different from a result without findings.
  if (!EiIsCii(&ADoc)) return nullptr;
  auto out = std::make_shared<TeiDocumentFindings>();
  try {
    // The constructor already walks the tree, so the judge is created inside the try block
    // together with its run.
    TCiiJudge j(ADoc.Root());
    j.Run();
    // Moved out after the whole run: an overflow inside Run leaves the findings empty, without a
    // partial list. The syntax check comes second because it appends to this list.
    out->Findings = std::move(j.Out);
    EiJudgeSyntax(sbCii, ADoc.Root(), out->Findings);
  } catch (const EeiDecimalError& e) {
    // The caller has to look at Overflow before reading an empty list of findings as a valid
    // invoice.
    out->Overflow = e.what();
  }
  return out;
}
