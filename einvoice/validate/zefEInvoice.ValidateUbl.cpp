/*
 * Judges a UBL invoice or credit note against the EN 16931 business rules and returns what it
 * finds. EiJudgeUbl sorts the root's children by name, publishes that index to its own thread,
 * runs TUblJudge and then appends the syntax findings to the same list. The judge's constructor
 * gathers lines, allowances, charges and VAT entries; Run then goes through the rule groups, which
 * read those lists and share the cache behind Cat. Small path helpers look elements up and accept
 * a null node, so a missing party yields no match instead of a crash. The judge keeps pointers
 * into the tree, which must outlive it unchanged.
 */
#include "einvoice/validate/zefEInvoice.ValidateUbl.h"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "einvoice/model/zefEInvoice.CodeLists.h"
#include "einvoice/model/zefEInvoice.Decimal.h"
#include "einvoice/syntax/zefEInvoice.Ubl.h"
#include "einvoice/model/zefEInvoice.Util.h"
#include "einvoice/validate/zefEInvoice.ValidateJudge.h"
#include "einvoice/validate/zefEInvoice.ValidateSyntax.h"
#include "einvoice/syntax/zefEInvoice.Xml.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Translate.h"

namespace {

using namespace zefEiJudge;
using N = const TeiXmlNode*;
using TNodes = std::vector<N>;

// The prefixes in the path strings are a fixed notation for these two namespaces. They are
// unrelated to the prefixes a document declares, since elements are compared by namespace URI.
const std::string kCac(kEiUblCac), kCbc(kEiUblCbc);

// The children of the document element by local name, so that the many rules asking there
// do not scan every line each time; set for the run of one judge on its thread.
struct TRootIndex {
  // Matching is by node identity: for a node other than this one the helpers scan the children
  // directly.
  N Root = nullptr;
  // By local name, in document order within a name.
  std::vector<std::pair<std::string_view, N>> Children;
  // Relies on Children being sorted by name, because the search is binary. It compares local names
  // only, so callers must still check the namespace.
  template <typename F>
  void ForName(std::string_view ALocal, F&& AVisit) const {
    auto it = std::lower_bound(Children.begin(), Children.end(), ALocal,
                               [](const auto& AEntry, std::string_view AKey) { return AEntry.first < AKey; });
    // Equal names stand next to each other after the sort, so the first different name ends the
    // run.
    for (; it != Children.end() && it->first == ALocal; ++it) AVisit(it->second);
  }
};
// Null except while EiJudgeUbl is at work on this thread. The helpers then fall back to a plain
// scan with the same matches, so the index changes speed and not results.
thread_local const TRootIndex* tRootIndex = nullptr;

// Child steps "cac:A/cbc:B"; every step may match several elements, each is handed to AVisit
// in document order.
template <typename F>
void Each(N ANode, std::string_view APath, F&& AVisit) {
  // A null node has no matches. Callers use this to pass an absent party or category without
  // testing it first.
  if (!ANode) return;
  // An exhausted path means the node itself is the match; this ends the recursion.
  if (APath.empty()) {
    AVisit(ANode);
    return;
  }
  // For "cac:Price/cbc:PriceAmount" the slash is at 9, which gives the step "cac:Price" and the
  // rest "cbc:PriceAmount". The last step has no slash, and substr(0, npos) then takes all of it.
  const size_t slash = APath.find('/');
  const std::string_view step = APath.substr(0, slash);
  const std::string_view rest = slash == std::string_view::npos ? std::string_view() : APath.substr(slash + 1);
  // A prefix other than "cac:" is read as cbc. Each step needs its four-character prefix, as
  // substr(4) throws on a shorter one.
  const std::string& ns = step.substr(0, 4) == "cac:" ? kCac : kCbc;
  const std::string_view local = step.substr(4);
  // Only the first step from the document element can use the index; deeper steps scan, as their
  // parent is another node.
  if (tRootIndex && ANode == tRootIndex->Root) {
    tRootIndex->ForName(local, [&](N c) {
      if (c->NamespaceURI() == ns) Each(c, rest, AVisit);
    });
    return;
  }
  for (int32_t i = 0; i < ANode->Count(); ++i) {
    N c = ANode->Children(i);
    if (c->LocalName() == local && c->NamespaceURI() == ns) Each(c, rest, AVisit);
  }
}

// Appends to AOut without clearing it, so results of several walks can be gathered in one list.
void Walk(N ANode, std::string_view APath, TNodes& AOut) {
  Each(ANode, APath, [&AOut](N AFound) { AOut.push_back(AFound); });
}

// Gives an empty list for a null node or when nothing matches, so a loop over it simply does not
// run.
TNodes All(N ANode, std::string_view APath) {
  TNodes r;
  Walk(ANode, APath, r);
  return r;
}

// The first match in document order, without collecting the others.
N First(N ANode, std::string_view APath) {
  // Covers both the null node, which is returned as null, and the end of the path, where the node
  // itself is the answer.
  if (!ANode || APath.empty()) return ANode;
  const size_t slash = APath.find('/');
  const std::string_view step = APath.substr(0, slash);
  const std::string_view rest = slash == std::string_view::npos ? std::string_view() : APath.substr(slash + 1);
  const std::string& ns = step.substr(0, 4) == "cac:" ? kCac : kCbc;
  const std::string_view local = step.substr(4);
  // Null from a deeper step lets the search go on with the next sibling. For "cac:A/cbc:B" a first
  // A without B therefore does not hide the B of a second A.
  auto Try = [&](N c) -> N { return c->LocalName() == local && c->NamespaceURI() == ns ? First(c, rest) : nullptr; };
  if (tRootIndex && ANode == tRootIndex->Root) {
    // ForName cannot be stopped early, so this variable keeps the first match and makes the later
    // visits do nothing.
    N found = nullptr;
    tRootIndex->ForName(local, [&](N c) {
      if (!found) found = Try(c);
    });
    return found;
  }
  for (int32_t i = 0; i < ANode->Count(); ++i)
    if (N r = Try(ANode->Children(i))) return r;
  return nullptr;
}

// Tests presence only: an element that stands there empty counts. Rules that need content ask
// Filled instead.
bool Has(N ANode, std::string_view APath) { return First(ANode, APath) != nullptr; }

// Some element of the path has a text: the binding's "path != ''".
bool Filled(N ANode, std::string_view APath) {
  // One filled match among several is enough. An element with child elements counts as filled even
  // when its own text is empty.
  bool filled = false;
  Each(ANode, APath, [&filled](N n) { filled = filled || !n->Text().empty() || n->Count() > 0; });
  return filled;
}

// A missing element and an empty one both give an empty string; where the difference matters,
// callers ask Has first.
std::string Text(N ANode, std::string_view APath) {
  N n = First(ANode, APath);
  return n ? n->Text() : std::string();
}

// The first element's number; empty when missing or no number.
TeiDecimal Num(N ANode, std::string_view APath) {
  // The result of TryParse is not looked at: callers test HasValue, or take OrZero where a missing
  // number may count as zero.
  TeiDecimal d;
  if (N n = First(ANode, APath)) TeiDecimal::TryParse(n->Text(), d);
  return d;
}

// Adds one number per node, the first match of the path below it. A missing or unreadable one
// counts as zero: 10.00, nothing and 2.50 give 12.50.
TeiDecimal Sum(const TNodes& ANodes, std::string_view APath) {
  TeiDecimal s = TeiDecimal::Zero();
  for (N n : ANodes) s = s + Num(n, APath).OrZero();
  return s;
}

// The text of the path's first element as a view into the tree; empty when missing.
std::string_view TextView(N ANode, std::string_view APath) {
  // The view refers to text held by the tree, so it must not be kept beyond the tree's life, and
  // Text() must go on returning a reference.
  N n = First(ANode, APath);
  return n ? std::string_view(n->Text()) : std::string_view();
}

// Case and surrounding blanks do not matter, so " vat " is the VAT scheme too.
bool IsVatScheme(N ATaxCategory) { return IsWordNoCase(TrimmedView(TextView(ATaxCategory, "cac:TaxScheme/cbc:ID")), "VAT"); }

// BT-118 / BT-151 / BT-95 / BT-102: the ID of a tax category of the VAT scheme.
std::string CategoryOf(N ATaxCategory) {
  // The empty string stands for three cases alike: no category, a category of another tax scheme,
  // and a VAT category without ID. Callers that must tell them apart look at the node.
  return ATaxCategory && IsVatScheme(ATaxCategory) ? std::string(TrimmedView(TextView(ATaxCategory, "cbc:ID"))) : "";
}

// Categories of other tax schemes are passed over, even when they come first. Null means that none
// belongs to VAT.
N VatCategory(N ANode, std::string_view APath) {
  for (N c : All(ANode, APath))
    if (IsVatScheme(c)) return c;
  return nullptr;
}

// There are three outcomes, not two: with a missing indicator or a text such as "TRUE" the answer
// is false for both values of ACharge. "Not a charge" therefore does not prove an allowance.
bool ChargeIndicatorIs(N AAllowanceCharge, bool ACharge) {
  const std::string_view v = TrimmedView(TextView(AAllowanceCharge, "cbc:ChargeIndicator"));
  return ACharge ? v == "true" || v == "1" : v == "false" || v == "0";
}

// Construct it on a non-null root and call Run once; the findings are then in Out of the base
// class. It holds node pointers and no copies of elements, and it is meant for one thread, as its
// cache and the root index are not shared.
class TUblJudge : public TJudgeBase {
 public:
  // The root's name alone decides the kind of document here; EiJudgeUbl has checked name and
  // namespace together before.
  explicit TUblJudge(N ARoot) : R(ARoot), FCredit(ARoot->LocalName() == "CreditNote") {
    Lines = All(R, FCredit ? "cac:CreditNoteLine" : "cac:InvoiceLine");
    // Line elements of the kind that does not fit the document. They get no line rules of their
    // own, but rule 08 in Category may sum them.
    OtherLines = All(R, FCredit ? "cac:InvoiceLine" : "cac:CreditNoteLine");
    AllCharges = All(R, "cac:AllowanceCharge");
    // Whatever is not clearly a charge goes to Allowances, also an entry without a readable
    // indicator. Code that needs certain allowances must ask ChargeIndicatorIs(a, false) again.
    for (N a : AllCharges) (ChargeIndicatorIs(a, true) ? Charges : Allowances).push_back(a);
    Subtotals = All(R, "cac:TaxTotal/cac:TaxSubtotal");
    // Only the first party is kept if there are several; it stays null if there is none.
    FSupplier = First(R, "cac:AccountingSupplierParty/cac:Party");
    FCustomer = First(R, "cac:AccountingCustomerParty/cac:Party");
    FRepresentative = First(R, "cac:TaxRepresentativeParty");
    // Room for one cache entry per element avoids rehashing on large invoices. It is no limit: Cat
    // may add more, for instance for OtherLines.
    FCats.reserve(Lines.size() + Allowances.size() + Charges.size() + Subtotals.size());
    for (N l : Lines) {
      N c = Cat(l).Node;
      // Exactly one item is pushed per line, also without category or amount, so Items[i] belongs
      // to Lines[i]. OwnLinesSum depends on that, and so the lines must go in before anything
      // else.
      Items.push_back({CategoryOf(c), Num(c, "cbc:Percent"), Num(l, "cbc:LineExtensionAmount").OrZero()});
    }
    // Allowances enter negated, so that adding up the items gives the taxable base: lines of
    // 100.00, an allowance of 10.00 and a charge of 5.00 make 95.00. An entry that is neither kind
    // adds no item.
    for (N a : AllCharges) {
      N c = Cat(a).Node;
      const TeiDecimal amount = Num(a, "cbc:Amount").OrZero();
      if (ChargeIndicatorIs(a, true))
        Items.push_back({CategoryOf(c), Num(c, "cbc:Percent"), amount});
      else if (ChargeIndicatorIs(a, false))
        Items.push_back({CategoryOf(c), Num(c, "cbc:Percent"), amount.Negate()});
    }
  }

  // The sequence only sets the order of the findings. The groups do not use each other's results;
  // they share the lists from the constructor and the category cache.
  void Run() {
    Core();
    Lines_();
    AllowancesAndCharges();
    Breakdown();
    Payment();
    Totals();
    Decimals();
    CodeLists();
    Categories();
  }

 private:
  N R;
  bool FCredit;
  // AllCharges holds every document-level entry in document order; Allowances and Charges split it
  // in two, with no entry in both.
  TNodes Lines, OtherLines, AllCharges, Allowances, Charges, Subtotals;
  // Lines, then document-level allowances (negative) and charges: category, rate, amount.
  struct TItem {
    // Empty when the element has no VAT category or the category has no ID.
    std::string Code;
    // Without value when no readable percentage is given, which is not the same as a rate of 0.
    TeiDecimal Rate;
    TeiDecimal Amount;
  };
  std::vector<TItem> Items;
  // The VAT tax category of a line, allowance or charge, or breakdown entry, and its code.
  struct TCat {
    // Null when the element has no category of the VAT scheme. A set node with an empty code means
    // that the category is there but its ID is not.
    N Node = nullptr;
    std::string Code;
  };
  // Keyed by node address, which is sound only while the tree is neither changed nor freed.
  std::unordered_map<N, TCat> FCats;
  // Looks the category up once per element and answers from the cache afterwards, as nearly all
  // rule groups ask for it. The search finding nothing is cached as well.
  const TCat& Cat(N ANode) {
    auto it = FCats.find(ANode);
    if (it != FCats.end()) return it->second;
    // Lines keep their category under the item, while allowances, charges and breakdown entries
    // hold it directly. Both line names are tested because OtherLines come here too.
    const bool line = ANode && (ANode->LocalName() == "InvoiceLine" || ANode->LocalName() == "CreditNoteLine");
    TCat c;
    c.Node = VatCategory(ANode, line ? "cac:Item/cac:ClassifiedTaxCategory" : "cac:TaxCategory");
    c.Code = CategoryOf(c.Node);
    // Returning a reference is sound: an unordered_map keeps its elements in place when it grows,
    // so earlier results survive later calls.
    return FCats.emplace(ANode, std::move(c)).first->second;
  }

  N FSupplier = nullptr, FCustomer = nullptr, FRepresentative = nullptr;
  // The last currency code that CurrencyIds found in the list; empty until there is one.
  std::string FLastCurrency;
  N Supplier() const { return FSupplier; }
  N Customer() const { return FCustomer; }
  N Representative() const { return FRepresentative; }
  // BT-31, BT-48, BT-63: the company id of the party's tax scheme VAT.
  static bool HasVatId(N AParty) {
    // Scheme and company id must stand in the same cac:PartyTaxScheme. An id under another scheme
    // next to a VAT scheme without id does not count.
    for (N s : All(AParty, "cac:PartyTaxScheme"))
      if (IsVatScheme(s) && Has(s, "cbc:CompanyID")) return true;
    return false;
  }
  // BT-31 or BT-32: any company id of the seller's tax schemes.
  bool SellerRegistered() const { return Has(Supplier(), "cac:PartyTaxScheme/cbc:CompanyID"); }

  // The rules on the document as a whole. Some ask for content with Filled and others only for
  // presence with Has, so an empty element can satisfy one rule and break another; keep the two
  // apart when changing a line.
  void Core() {
    Require(Filled(R, "cbc:CustomizationID"), "BR-01", RtlTrMark("Die Spezifikationskennung muss angegeben sein."), "BT-24");
    Require(Filled(R, "cbc:ID"), "BR-02", RtlTrMark("Die Rechnungsnummer muss angegeben sein."), "BT-1");
    Require(Filled(R, "cbc:IssueDate"), "BR-03", RtlTrMark("Das Rechnungsdatum muss angegeben sein."), "BT-2");
    Require(Filled(R, FCredit ? "cbc:CreditNoteTypeCode" : "cbc:InvoiceTypeCode"), "BR-04",
            RtlTrMark("Der Rechnungstyp muss angegeben sein."), "BT-3");
    Require(Filled(R, "cbc:DocumentCurrencyCode"), "BR-05", RtlTrMark("Die Rechnungswährung muss angegeben sein."), "BT-5");
    Require(Filled(Supplier(), "cac:PartyLegalEntity/cbc:RegistrationName"), "BR-06",
            RtlTrMark("Der Name des Verkäufers muss angegeben sein."), "BT-27");
    Require(Filled(Customer(), "cac:PartyLegalEntity/cbc:RegistrationName"), "BR-07",
            RtlTrMark("Der Name des Käufers muss angegeben sein."), "BT-44");
    Require(Has(Supplier(), "cac:PostalAddress"), "BR-08",
            RtlTrMark("Die Anschrift des Verkäufers muss angegeben sein."), "BG-5");
    // Judged per address found, so a seller without any address gets BR-08 and not BR-09 on top.
    for (N a : All(Supplier(), "cac:PostalAddress"))
      Require(Filled(a, "cac:Country/cbc:IdentificationCode"), "BR-09",
              RtlTrMark("Der Ländercode des Verkäufers muss angegeben sein."), "BT-40");
    Require(Has(Customer(), "cac:PostalAddress"), "BR-10",
            RtlTrMark("Die Anschrift des Käufers muss angegeben sein."), "BG-8");
    for (N a : All(Customer(), "cac:PostalAddress"))
      Require(Filled(a, "cac:Country/cbc:IdentificationCode"), "BR-11", RtlTrMark("Der Ländercode des Käufers muss angegeben sein."),
              "BT-55");
    // Each total is judged by itself. These four rules ask only for presence; whether the numbers
    // can be read and agree is left to Totals.
    for (N t : All(R, "cac:LegalMonetaryTotal")) {
      Require(Has(t, "cbc:LineExtensionAmount"), "BR-12", RtlTrMark("Die Summe der Positionsnettobeträge muss angegeben sein."),
              "BT-106");
      Require(Has(t, "cbc:TaxExclusiveAmount"), "BR-13", RtlTrMark("Der Gesamtbetrag ohne USt muss angegeben sein."), "BT-109");
      Require(Has(t, "cbc:TaxInclusiveAmount"), "BR-14", RtlTrMark("Der Gesamtbetrag mit USt muss angegeben sein."), "BT-112");
      Require(Has(t, "cbc:PayableAmount"), "BR-15", RtlTrMark("Der fällige Betrag muss angegeben sein."), "BT-115");
    }
    Require(!Lines.empty(), "BR-16", RtlTrMark("Die Rechnung muss mindestens eine Position enthalten."), "BG-25");
    // A payee with the seller's name or one of its identifiers is the seller itself, which the
    // payee group must not repeat.
    for (N p : All(R, "cac:PayeeParty")) {
      // One equal pair is enough, and texts are compared exactly as written, with case and blanks.
      // A payee whose name is given but equals the seller's therefore fails BR-17 just like one
      // without a name.
      bool same = false;
      for (N n : All(p, "cac:PartyName/cbc:Name"))
        for (N m : All(Supplier(), "cac:PartyName/cbc:Name")) same = same || n->Text() == m->Text();
      for (N i : All(p, "cac:PartyIdentification/cbc:ID"))
        for (N j : All(Supplier(), "cac:PartyIdentification/cbc:ID")) same = same || i->Text() == j->Text();
      Require(Has(p, "cac:PartyName/cbc:Name") && !same, "BR-17", RtlTrMark("Der Name des Zahlungsempfängers muss angegeben sein."),
              "BT-59");
    }
    for (N t : All(R, "cac:TaxRepresentativeParty")) {
      Require(Filled(t, "cac:PartyName/cbc:Name"), "BR-18", RtlTrMark("Der Name des Steuervertreters muss angegeben sein."),
              "BT-62");
      Require(Has(t, "cac:PostalAddress"), "BR-19", RtlTrMark("Die Anschrift des Steuervertreters muss angegeben sein."), "BG-12");
      for (N a : All(t, "cac:PostalAddress"))
        Require(Filled(a, "cac:Country/cbc:IdentificationCode"), "BR-20",
                RtlTrMark("Der Ländercode des Steuervertreters muss angegeben sein."), "BT-69");
      Require(HasVatId(t), "BR-56",
              RtlTrMark("Die USt-IdNr. des Steuervertreters muss angegeben sein."), "BT-63");
    }
    for (N p : All(R, "cac:InvoicePeriod")) {
      Period(p, "BR-29", RtlTrMark("Das Ende des Abrechnungszeitraums liegt vor dem Beginn."), "BG-14", "");
      // A description code alone is enough for the document's period. The line rule BR-CO-20 does
      // not accept it.
      Require(Has(p, "cbc:StartDate") || Has(p, "cbc:EndDate") || Has(p, "cbc:DescriptionCode"), "BR-CO-19",
              RtlTrMark("Ein Abrechnungszeitraum braucht ein Anfangs- oder Enddatum."), "BG-14");
    }
    for (N d : All(R, "cac:AdditionalDocumentReference"))
      Require(Filled(d, "cbc:ID"), "BR-52", RtlTrMark("Jeder zusätzliche Beleg braucht eine Kennung."), "BT-122");
    if (Has(R, "cbc:TaxCurrencyCode")) {
      // Any VAT total of the document may carry the tax currency. Code and attribute are compared
      // untrimmed, so "EUR" and " EUR" differ.
      const std::string c = Text(R, "cbc:TaxCurrencyCode");
      bool found = false;
      for (N t : All(R, "cac:TaxTotal/cbc:TaxAmount")) found = found || t->Attr("currencyID") == c;
      Require(found, "BR-53", RtlTrMark("Bei abweichender Steuerwährung muss der Steuerbetrag in dieser Währung angegeben sein."),
              "BT-111");
    }
    for (N b : All(R, "cac:BillingReference"))
      Require(Has(b, "cac:InvoiceDocumentReference/cbc:ID"), "BR-55",
              RtlTrMark("Jede vorherige Rechnung braucht eine Kennung."), "BT-25");
    for (N a : All(R, "cac:Delivery/cac:DeliveryLocation/cac:Address"))
      Require(Filled(a, "cac:Country/cbc:IdentificationCode"), "BR-57", RtlTrMark("Die Lieferanschrift braucht einen Ländercode."),
              "BT-80");
    for (N e : All(Supplier(), "cbc:EndpointID"))
      Require(e->HasAttr("schemeID"), "BR-62", RtlTrMark("Die elektronische Adresse des Verkäufers braucht eine Schema-Kennung."),
              "BT-34-1");
    for (N e : All(Customer(), "cbc:EndpointID"))
      Require(e->HasAttr("schemeID"), "BR-63", RtlTrMark("Die elektronische Adresse des Käufers braucht eine Schema-Kennung."),
              "BT-49-1");
    // The two are alternatives: either alone or neither is fine, and only both together break the
    // rule.
    Require(!(Has(R, "cbc:TaxPointDate") && Has(R, "cac:InvoicePeriod/cbc:DescriptionCode")), "BR-CO-03",
            RtlTrMark("Steuerdatum (BT-7) und Steuerdatumscode (BT-8) schließen sich aus."), "BT-7");
    // Checks each company id of each VAT scheme of the party. A null party or one without VAT id
    // gives no finding, since whether an id is needed is decided elsewhere, for the seller in
    // BR-CO-26 and per category in Category.
    auto prefix = [this](N AParty, const char* ATerm) {
      for (N s : All(AParty, "cac:PartyTaxScheme"))
        if (IsVatScheme(s))
          for (N c : All(s, "cbc:CompanyID"))
            Require(EiHasVatCountryPrefix(c->Text()), "BR-CO-09", RtlTrMark("Die USt-IdNr. muss mit einem Ländercode beginnen."),
                    ATerm);
    };
    prefix(Supplier(), "BT-31");
    prefix(Customer(), "BT-48");
    prefix(Representative(), "BT-63");
    Require(Has(R, "cac:TaxTotal/cac:TaxSubtotal"), "BR-CO-18", RtlTrMark("Die Rechnung braucht mindestens eine USt-Aufschlüsselung."),
            "BG-23");
    // A credit note's amount is owed to the buyer: no due date of the seller's is asked for.
    const TeiDecimal payable = Num(R, "cac:LegalMonetaryTotal/cbc:PayableAmount");
    // At zero, below zero or without a readable amount nothing is due, so the rule stays silent.
    // Otherwise one of the three places is enough.
    if (!FCredit && payable.HasValue() && payable.Sign() > 0)
      Require(Has(R, "cbc:DueDate") || Has(R, "cac:PaymentMeans/cbc:PaymentDueDate") || Has(R, "cac:PaymentTerms/cbc:Note"),
              "BR-CO-25", RtlTrMark("Bei positivem Zahlbetrag muss ein Fälligkeitsdatum oder eine Zahlungsbedingung angegeben sein."),
              "BT-9");
    for (N s : All(R, "cac:AccountingSupplierParty")) {
      // Null if the supplier has no party element; the helpers below then find nothing, and
      // BR-CO-26 is reported.
      N p = First(s, "cac:Party");
      bool vat = false;
      for (N t : All(p, "cac:PartyTaxScheme")) vat = vat || (IsVatScheme(t) && Has(t, "cbc:CompanyID"));
      // An identifier of scheme SEPA is the creditor reference (BT-90), no seller identifier.
      bool id = false;
      // An identifier without scheme counts, as only the text SEPA excludes it. One ordinary
      // identifier beside a SEPA one is enough.
      for (N i : All(p, "cac:PartyIdentification/cbc:ID")) id = id || TrimmedView(AttrView(i, "schemeID")) != "SEPA";
      Require(id || Has(p, "cac:PartyLegalEntity/cbc:CompanyID") || vat,
              "BR-CO-26", RtlTrMark("Der Verkäufer muss über Kennung, Registernummer oder USt-IdNr. identifizierbar sein."), "BT-29");
    }
  }

  // BR-29/BR-30: both dates given, the end not before the start (ISO dates compare as text).
  void Period(N APeriod, const char* ARule, const char* AText, const char* ATerm, const std::string& ALoc) {
    // With one date missing there is nothing to compare; other rules ask for the dates themselves.
    if (!Has(APeriod, "cbc:StartDate") || !Has(APeriod, "cbc:EndDate")) return;
    // Year, month and day have a fixed width and stand in falling weight, so "2024-02-01" is
    // greater than "2024-01-31" as text too. Equal dates pass, a period of one day being allowed.
    Require(Text(APeriod, "cbc:EndDate") >= Text(APeriod, "cbc:StartDate"), ARule, AText, ATerm, ALoc);
  }

  // The rules on each line, reported with the line's location, which LineLoc makes from the index
  // in Lines. Changing the order of Lines would make the locations point to the wrong line.
  void Lines_() {
    const char* quantity = FCredit ? "cbc:CreditedQuantity" : "cbc:InvoicedQuantity";
    for (size_t n = 0; n < Lines.size(); ++n) {
      N l = Lines[n];
      const std::string loc = LineLoc(n);
      Require(Filled(l, "cbc:ID"), "BR-21", RtlTrMark("Jede Position braucht eine Kennung."), "BT-126", loc);
      Require(Has(l, quantity), "BR-22", RtlTrMark("Jede Position braucht eine Menge."), "BT-129", loc);
      // A line without quantity breaks BR-22 and BR-23 alike, because the unit is an attribute of
      // the missing element.
      N q = First(l, quantity);
      Require(q && q->HasAttr("unitCode"), "BR-23", RtlTrMark("Jede Position braucht eine Mengeneinheit."), "BT-130", loc);
      Require(Has(l, "cbc:LineExtensionAmount"), "BR-24", RtlTrMark("Jede Position braucht einen Nettobetrag."), "BT-131", loc);
      Require(Filled(l, "cac:Item/cbc:Name"), "BR-25", RtlTrMark("Jede Position braucht eine Artikelbezeichnung."), "BT-153", loc);
      Require(Has(l, "cac:Price/cbc:PriceAmount"), "BR-26", RtlTrMark("Jede Position braucht einen Nettopreis."), "BT-146", loc);
      const TeiDecimal price = Num(l, "cac:Price/cbc:PriceAmount");
      // A missing or unreadable price fails here as well, so a line without price gets BR-26 and
      // BR-27. A price of 0 passes.
      Require(price.HasValue() && price.Sign() >= 0, "BR-27", RtlTrMark("Der Nettopreis darf nicht negativ sein."), "BT-146", loc);
      // A price discount without a gross price is none of this rule's business; of several gross
      // prices one that is not negative is enough, as the binding compares the sequence.
      bool grossGiven = false, grossNonNegative = false;
      // Gross prices of -5 and 12 pass, because one of them fits. A single -5 fails, and so does a
      // single text that is no number.
      Each(l, "cac:Price/cac:AllowanceCharge/cbc:BaseAmount", [&](N b) {
        TeiDecimal gross;
        grossGiven = true;
        grossNonNegative = grossNonNegative || (TeiDecimal::TryParse(b->Text(), gross) && gross.Sign() >= 0);
      });
      Require(!grossGiven || grossNonNegative, "BR-28", RtlTrMark("Der Bruttopreis darf nicht negativ sein."), "BT-148", loc);
      for (N p : All(l, "cac:InvoicePeriod")) {
        Period(p, "BR-30", RtlTrMark("Das Ende des Positionszeitraums liegt vor dem Beginn."), "BG-26", loc);
        Require(Has(p, "cbc:StartDate") || Has(p, "cbc:EndDate"), "BR-CO-20",
                RtlTrMark("Ein Positionszeitraum braucht ein Anfangs- oder Enddatum."), "BG-26", loc);
      }
      // Cat finds categories of the VAT scheme only, so a category of another scheme does not
      // satisfy this rule.
      Require(Cat(l).Node &&
                  Has(Cat(l).Node, "cbc:ID"),
              "BR-CO-04", RtlTrMark("Jede Position braucht eine USt-Kategorie."), "BT-151", loc);
      for (N a : All(l, "cac:AllowanceCharge")) {
        // The reason feeds two rules with the same condition, so one missing reason gives two
        // findings, for a charge BR-44 and BR-CO-24. An entry that is neither charge nor allowance
        // is judged by none of these rules.
        const bool reason = Has(a, "cbc:AllowanceChargeReason") || Has(a, "cbc:AllowanceChargeReasonCode");
        if (ChargeIndicatorIs(a, true)) {
          Require(Has(a, "cbc:Amount"), "BR-43", RtlTrMark("Ein Positionszuschlag braucht einen Betrag."), "BT-141", loc);
          Require(reason, "BR-44", RtlTrMark("Ein Positionszuschlag braucht einen Grund oder Grundcode."), "BT-144", loc);
          Require(reason, "BR-CO-24", RtlTrMark("Ein Positionszuschlag braucht einen Grund oder Grundcode."), "BT-144", loc);
        } else if (ChargeIndicatorIs(a, false)) {
          Require(Has(a, "cbc:Amount"), "BR-41", RtlTrMark("Ein Positionsabschlag braucht einen Betrag."), "BT-136", loc);
          Require(reason, "BR-42", RtlTrMark("Ein Positionsabschlag braucht einen Grund oder Grundcode."), "BT-139", loc);
          Require(reason, "BR-CO-23", RtlTrMark("Ein Positionsabschlag braucht einen Grund oder Grundcode."), "BT-139", loc);
        }
      }
      for (N a : All(l, "cac:Item/cac:AdditionalItemProperty"))
        Require(Has(a, "cbc:Name") && Has(a, "cbc:Value"), "BR-54", RtlTrMark("Artikeleigenschaften brauchen Name und Wert."),
                "BG-32", loc);
      // Judges only identifiers that exist; a line without a standard item id has nothing to prove
      // here. The classification rule below works the same way.
      for (N i : All(l, "cac:Item/cac:StandardItemIdentification/cbc:ID"))
        Require(i->HasAttr("schemeID"), "BR-64", RtlTrMark("Die Artikelkennung braucht eine Schema-Kennung."), "BT-157-1", loc);
      for (N c : All(l, "cac:Item/cac:CommodityClassification/cbc:ItemClassificationCode"))
        Require(c->HasAttr("listID"), "BR-65", RtlTrMark("Die Artikelklassifikation braucht eine Schema-Kennung."), "BT-158-1",
                loc);
    }
  }

  void AllowancesAndCharges() {
    for (N a : Allowances) {
      // Needed because the list also holds entries whose indicator is missing or unreadable, and
      // these rules apply to declared allowances only. Charges needs no such test, as only true
      // indicators get there.
      if (!ChargeIndicatorIs(a, false)) continue;
      Require(Has(a, "cbc:Amount"), "BR-31", RtlTrMark("Ein Abschlag auf Belegebene braucht einen Betrag."), "BT-92");
      N c = Cat(a).Node;
      Require(c && Has(c, "cbc:ID"), "BR-32", RtlTrMark("Ein Abschlag auf Belegebene braucht eine USt-Kategorie."), "BT-95");
      const bool reason = Has(a, "cbc:AllowanceChargeReason") || Has(a, "cbc:AllowanceChargeReasonCode");
      Require(reason, "BR-33", RtlTrMark("Ein Abschlag braucht einen Grund oder Grundcode."), "BT-97");
      Require(reason, "BR-CO-21", RtlTrMark("Ein Abschlag braucht einen Grund oder Grundcode."), "BT-97");
    }
    for (N a : Charges) {
      Require(Has(a, "cbc:Amount"), "BR-36", RtlTrMark("Ein Zuschlag auf Belegebene braucht einen Betrag."), "BT-99");
      N c = Cat(a).Node;
      Require(c && Has(c, "cbc:ID"), "BR-37", RtlTrMark("Ein Zuschlag auf Belegebene braucht eine USt-Kategorie."), "BT-102");
      const bool reason = Has(a, "cbc:AllowanceChargeReason") || Has(a, "cbc:AllowanceChargeReasonCode");
      Require(reason, "BR-38", RtlTrMark("Ein Zuschlag braucht einen Grund oder Grundcode."), "BT-104");
      Require(reason, "BR-CO-22", RtlTrMark("Ein Zuschlag braucht einen Grund oder Grundcode."), "BT-104");
    }
  }

  void Breakdown() {
    // The index is needed for VatLoc, which names the entry in the finding, so Subtotals must keep
    // its document order.
    for (size_t n = 0; n < Subtotals.size(); ++n) {
      N s = Subtotals[n];
      const std::string loc = VatLoc(n);
      Require(Has(s, "cbc:TaxableAmount"), "BR-45", RtlTrMark("Die Steuerbemessungsgrundlage muss angegeben sein."), "BT-116", loc);
      Require(Has(s, "cbc:TaxAmount"), "BR-46", RtlTrMark("Der Steuerbetrag muss angegeben sein."), "BT-117", loc);
      N c = Cat(s).Node;
      Require(c && Has(c, "cbc:ID"), "BR-47", RtlTrMark("Die USt-Kategorie muss angegeben sein."), "BT-118", loc);
      // Only category O may go without a rate. An entry without VAT category breaks this rule and
      // BR-47 together.
      Require(c && (Has(c, "cbc:Percent") || CategoryOf(c) == "O"), "BR-48",
              RtlTrMark("Der USt-Satz muss angegeben sein (außer Kategorie O)."), "BT-119", loc);
    }
  }

  void Payment() {
    for (N m : All(R, "cac:PaymentMeans")) {
      Require(Has(m, "cbc:PaymentMeansCode"), "BR-49", RtlTrMark("Die Zahlungsart muss angegeben sein."), "BT-81");
      // A view without blanks, so that " 58 " is recognised as code 58 below.
      const std::string_view code = TrimmedView(TextView(m, "cbc:PaymentMeansCode"));
      // BR-50 judges each account that is given, BR-61 asks for at least one with an ID element.
      // No account at all breaks only BR-61; an account with an empty ID breaks only BR-50.
      if (code == "30" || code == "58") {
        for (N a : All(m, "cac:PayeeFinancialAccount"))
          Require(Filled(a, "cbc:ID"), "BR-50", RtlTrMark("Bei Überweisung muss die Kontokennung angegeben sein."), "BT-84");
        Require(Has(m, "cac:PayeeFinancialAccount/cbc:ID"), "BR-61",
                RtlTrMark("Bei Überweisung (Code 30/58) muss die Kontokennung des Zahlungsempfängers angegeben sein."), "BT-84");
      }
      // A full card number must never travel in an invoice: more than the first six and last
      // four digits are reported.
      for (N c : All(m, "cac:CardAccount/cbc:PrimaryAccountNumberID"))
        if (TrimmedView(c->Text()).size() > 10)
          Fail("BR-51", RtlTrMark("Bei Kartenzahlung müssen die letzten 4–6 Ziffern angegeben sein."), "BT-87", "", svWarning);
    }
  }

  void Totals() {
    // Compares the stated totals with what the document adds up to. Equality is exact after
    // rounding the computed side; only the tax of a breakdown entry has a tolerance.
    for (N t : All(R, "cac:LegalMonetaryTotal")) {
      const TeiDecimal lineTotal = Num(t, "cbc:LineExtensionAmount");
      // Only the computed sum is rounded and the stated total is taken as it is. A line without
      // amount counts as zero in the sum.
      const TeiDecimal sum = Cents(Sum(Lines, "cbc:LineExtensionAmount"));
      Require(lineTotal.HasValue() && lineTotal == sum, "BR-CO-10",
              "Summe der Positionsnettobeträge " + lineTotal.OrZero().ToString() + " ≠ " + sum.ToString() + ".",
              "BT-106");
      const TeiDecimal allowances = Num(t, "cbc:AllowanceTotalAmount"), charges = Num(t, "cbc:ChargeTotalAmount");
      // The rule applies if either side exists. Allowances of 5.00 and 2.50 without a stated total
      // fail, as the total has no value, while a stated 0 without allowances passes.
      if (Has(t, "cbc:AllowanceTotalAmount") || !Allowances.empty())
        Require(allowances.HasValue() && allowances == Cents(Sum(Allowances, "cbc:Amount")), "BR-CO-11",
                RtlTrMark("Summe der Abschläge stimmt nicht."), "BT-107");
      if (Has(t, "cbc:ChargeTotalAmount") || !Charges.empty())
        Require(charges.HasValue() && charges == Cents(Sum(Charges, "cbc:Amount")), "BR-CO-12",
                RtlTrMark("Summe der Zuschläge stimmt nicht."), "BT-108");
      // A total that is given but no number leaves the sum without value: the rule fails.
      const TeiDecimal exclusive = Num(t, "cbc:TaxExclusiveAmount");
      // Worked example: lines of 200.00, allowances of 20.00 and charges of 5.00 need a net total
      // of 185.00. An absent allowance or charge total counts as zero, but one that is present and
      // unreadable fails the rule.
      bool ok = exclusive.HasValue() && lineTotal.HasValue() &&
                (!Has(t, "cbc:AllowanceTotalAmount") || allowances.HasValue()) &&
                (!Has(t, "cbc:ChargeTotalAmount") || charges.HasValue());
      // Without allowances and charges nothing is computed, so nothing is rounded.
      if (ok)
        ok = exclusive == (allowances.HasValue() || charges.HasValue()
                               ? Cents(lineTotal - allowances.OrZero() + charges.OrZero())
                               : lineTotal);
      Require(ok, "BR-CO-13", RtlTrMark("Gesamtbetrag ohne USt ≠ Positionssumme − Abschläge + Zuschläge."), "BT-109");
      const TeiDecimal inclusive = Num(t, "cbc:TaxInclusiveAmount"), payable = Num(t, "cbc:PayableAmount");
      const TeiDecimal prepaid = Num(t, "cbc:PrepaidAmount"), rounding = Num(t, "cbc:PayableRoundingAmount");
      // Payable and gross amount are required. Prepaid amount and rounding may be absent, but must
      // be numbers when they stand there.
      ok = payable.HasValue() && inclusive.HasValue() && (!Has(t, "cbc:PrepaidAmount") || prepaid.HasValue()) &&
           (!Has(t, "cbc:PayableRoundingAmount") || rounding.HasValue());
      // Example: gross 100.00, prepaid 30.00, rounding 0.05 and payable 70.05 agree, since 70.05 -
      // 0.05 and 100.00 - 30.00 are both 70.00. Rounding is taken off the payable side, prepaid
      // off the gross side.
      if (ok)
        // Only a computed side is rounded: without prepaid amount and rounding the two are equal.
        ok = (rounding.HasValue() ? Cents(payable - rounding) : payable) ==
             (prepaid.HasValue() ? Cents(inclusive - prepaid) : inclusive);
      Require(ok, "BR-CO-16", RtlTrMark("Fälliger Betrag ≠ Betrag mit USt − Vorauszahlung + Rundung."), "BT-115");
    }
    // BR-CO-14: a VAT total with breakdown is the sum of its entries.
    for (N t : All(R, "cac:TaxTotal")) {
      const TNodes subs = All(t, "cac:TaxSubtotal");
      // A VAT total may come without entries, such as the one in the tax currency; it has no sum
      // to be compared with.
      if (subs.empty()) continue;
      const TeiDecimal total = Num(t, "cbc:TaxAmount"), sum = Cents(Sum(subs, "cbc:TaxAmount"));
      Require(total.HasValue() && total == sum, "BR-CO-14",
              "USt-Gesamtbetrag " + total.OrZero().ToString() + " ≠ Summe der Steuerbeträge " + sum.ToString() + ".",
              "BT-110");
    }
    // BR-CO-15: exactly one VAT total in the invoice currency, and the gross total is net plus it.
    for (N c : All(R, "cbc:DocumentCurrencyCode")) {
      // The VAT totals whose currency equals the document currency, both taken as written. None or
      // more than one breaks the rule whatever the amounts are.
      TNodes inCurrency;
      for (N a : All(R, "cac:TaxTotal/cbc:TaxAmount"))
        if (a->Attr("currencyID") == c->Text()) inCurrency.push_back(a);
      bool ok = inCurrency.size() == 1;
      if (ok) {
        TeiDecimal tax, inclusive = Num(R, "cac:LegalMonetaryTotal/cbc:TaxInclusiveAmount"),
                        exclusive = Num(R, "cac:LegalMonetaryTotal/cbc:TaxExclusiveAmount");
        // An unreadable tax amount leaves tax without value, which the next line turns into a
        // failure. With 100.00 net and 19.00 tax the gross total must be 119.00.
        TeiDecimal::TryParse(inCurrency[0]->Text(), tax);
        ok = tax.HasValue() && inclusive.HasValue() && exclusive.HasValue() && inclusive == Cents(exclusive + tax);
      }
      Require(ok, "BR-CO-15", RtlTrMark("Gesamtbetrag mit USt ≠ Betrag ohne USt + USt."), "BT-112");
    }
    // BR-CO-17: an entry's tax is its base times its rate, less than 1.00 apart; at a rate that
    // rounds to zero (or none) the tax rounds to zero.
    for (size_t n = 0; n < Subtotals.size(); ++n) {
      N s = Subtotals[n];
      const TeiDecimal tax = Num(s, "cbc:TaxAmount"), base = Num(s, "cbc:TaxableAmount");
      // Without a VAT category the node is null and the rate has no value, which leads to the
      // zero-tax branch below.
      const TeiDecimal rate = Num(Cat(s).Node, "cbc:Percent");
      // Base 200.00 at 19 gives 38.00. Absolute values are used so that corrections work: base
      // -200.00 with tax -38.00 also compares 38.00 with 38.00.
      const TeiDecimal e = (base.OrZero().Abs() * rate.OrZero()).Divide(TeiDecimal::FromInt(100), 2);
      const std::string text = "Steuerbetrag " + tax.OrZero().ToString() + " ≠ Bemessungsgrundlage × Satz = " +
                               e.ToString() + ".";
      // A missing rate is treated like a rate of zero here; that it is missing is for BR-48 to
      // report. The other branch gives Tolerate the difference, or a decimal without value when
      // base or tax is missing.
      if (!rate.HasValue() || RoundsToZero(rate))
        Require(tax.HasValue() && RoundsToZero(tax), "BR-CO-17", text, "BT-117", VatLoc(n));
      else
        Tolerate(base.HasValue() && tax.HasValue() ? tax.Abs() - e : TeiDecimal(), "BR-CO-17", text, "BT-117",
                 VatLoc(n));
    }
  }

  // Judges the text of every match as it is written and not the parsed number. An absent element
  // gives no finding.
  void Dec(N ANode, std::string_view APath, const char* ARule, const char* ATerm, const std::string& ALoc = "") {
    Each(ANode, APath, [&](N e) {
      if (DecimalsOf(e->Text()) > 2)
        Fail(ARule, "Höchstens zwei Nachkommastellen erlaubt (" + e->Text() + ").", ATerm, ALoc);
    });
  }

  // Limits amounts to two decimals. Prices and quantities are not among the paths, so they may
  // have more.
  void Decimals() {
    for (N a : Allowances) {
      Dec(a, "cbc:Amount", "BR-DEC-01", "BT-92");
      Dec(a, "cbc:BaseAmount", "BR-DEC-02", "BT-93");
    }
    for (N a : Charges) {
      Dec(a, "cbc:Amount", "BR-DEC-05", "BT-99");
      Dec(a, "cbc:BaseAmount", "BR-DEC-06", "BT-100");
    }
    Dec(R, "cac:LegalMonetaryTotal/cbc:LineExtensionAmount", "BR-DEC-09", "BT-106");
    Dec(R, "cac:LegalMonetaryTotal/cbc:AllowanceTotalAmount", "BR-DEC-10", "BT-107");
    Dec(R, "cac:LegalMonetaryTotal/cbc:ChargeTotalAmount", "BR-DEC-11", "BT-108");
    Dec(R, "cac:LegalMonetaryTotal/cbc:TaxExclusiveAmount", "BR-DEC-12", "BT-109");
    // Absent codes give empty strings. The tax currency needs the extra test for empty below, or a
    // VAT total without currency would match it.
    const std::string currency = Text(R, "cbc:DocumentCurrencyCode"), taxCurrency = Text(R, "cbc:TaxCurrencyCode");
    for (N t : All(R, "cac:TaxTotal/cbc:TaxAmount")) {
      // Most totals are in order, so this leaves early before the currency is read. If both codes
      // name the same currency, a too precise amount is reported under both rules.
      if (DecimalsOf(t->Text()) <= 2) continue;
      const std::string c = t->Attr("currencyID");
      if (c == currency) Fail("BR-DEC-13", "Höchstens zwei Nachkommastellen erlaubt (" + t->Text() + ").", "BT-110");
      if (!taxCurrency.empty() && c == taxCurrency)
        Fail("BR-DEC-15", "Höchstens zwei Nachkommastellen erlaubt (" + t->Text() + ").", "BT-111");
    }
    Dec(R, "cac:LegalMonetaryTotal/cbc:TaxInclusiveAmount", "BR-DEC-14", "BT-112");
    Dec(R, "cac:LegalMonetaryTotal/cbc:PrepaidAmount", "BR-DEC-16", "BT-113");
    Dec(R, "cac:LegalMonetaryTotal/cbc:PayableRoundingAmount", "BR-DEC-17", "BT-114");
    Dec(R, "cac:LegalMonetaryTotal/cbc:PayableAmount", "BR-DEC-18", "BT-115");
    for (size_t n = 0; n < Subtotals.size(); ++n) {
      Dec(Subtotals[n], "cbc:TaxableAmount", "BR-DEC-19", "BT-116", VatLoc(n));
      Dec(Subtotals[n], "cbc:TaxAmount", "BR-DEC-20", "BT-117", VatLoc(n));
    }
    for (size_t n = 0; n < Lines.size(); ++n) {
      const std::string loc = LineLoc(n);
      Dec(Lines[n], "cbc:LineExtensionAmount", "BR-DEC-23", "BT-131", loc);
      for (N a : All(Lines[n], "cac:AllowanceCharge")) {
        const bool charge = ChargeIndicatorIs(a, true);
        // An entry that is not clearly a charge is reported under the allowance's rule and term.
        Dec(a, "cbc:Amount", charge ? "BR-DEC-27" : "BR-DEC-24", charge ? "BT-141" : "BT-136", loc);
        Dec(a, "cbc:BaseAmount", charge ? "BR-DEC-28" : "BR-DEC-25", charge ? "BT-142" : "BT-137", loc);
      }
    }
  }

  // Sends the trimmed text of each match to the base class's check against the list. The rule
  // judges what is there; a missing element is no finding of it.
  void Codes(N ANode, std::string_view APath, TeiCodeList AList, const char* ARule, const char* ATerm,
             const std::string& ALoc = "") {
    Each(ANode, APath, [&](N e) { Code(AList, TrimmedView(e->Text()), ARule, ATerm, ALoc); });
  }
  // As Codes, for an attribute. Elements without the attribute are skipped, so that a missing
  // scheme is reported once, by rules such as BR-62 or BR-64.
  void AttrCodes(N ANode, std::string_view APath, const char* AAttr, TeiCodeList AList, const char* ARule,
                 const char* ATerm, const std::string& ALoc = "") {
    Each(ANode, APath, [&](N e) {
      if (e->HasAttr(AAttr)) Code(AList, TrimmedView(AttrView(e, AAttr)), ARule, ATerm, ALoc);
    });
  }

  // BR-CL-03: every amount, anywhere in the document, names its currency.
  void CurrencyIds(N ANode, bool AInPrice = false, int ADepth = 0) {
    // Bounds the recursion and with it the stack used; elements nested deeper than the limit are
    // not judged.
    if (ADepth > kEiXmlMaxDepth) return;
    for (int32_t i = 0; i < ANode->Count(); ++i) {
      N c = ANode->Children(i);
      const std::string& name = c->LocalName();
      // Takes every cbc element whose name ends in "Amount": for "TaxAmount", of 9 characters, the
      // comparison starts at 3. The length test must come first, as size() - 6 would wrap around
      // for shorter names.
      if (name.size() >= 6 && name.compare(name.size() - 6, 6, "Amount") == 0 && c->NamespaceURI() == kCbc) {
        // Amounts mostly repeat one currency: the last one found valid is not looked up again.
        std::string_view currency;
        // Only an attribute without namespace counts. The view points into the attribute's value,
        // so nothing is copied unless a lookup is needed.
        for (const TeiXmlAttribute& a : c->Attributes())
          if (a.LocalName == "currencyID" && a.NamespaceURI.empty()) currency = TrimmedView(a.Value);
        // Only a valid code is remembered. A missing or wrong currency is thus looked up, and
        // reported, for every amount that has it, while a valid one repeated a thousand times
        // costs one lookup.
        if (currency.empty() || currency != FLastCurrency) {
          Code(clCurrencies, std::string(currency), "BR-CL-03", "BT-5");
          if (EiInCodeList(clCurrencies, currency)) FLastCurrency = std::string(currency);
        }
      }
      // Amounts stand at many depths, so every element with children is entered, also one whose
      // own name ends in "Amount".
      if (c->Count() > 0) CurrencyIds(c, AInPrice || (name == "Price" && c->NamespaceURI() == kCac), ADepth + 1);
    }
  }

  void CodeLists() {
    // A credit note takes the credit-note types of UNTDID 1001, an invoice the others.
    for (N t : All(R, FCredit ? "cbc:CreditNoteTypeCode" : "cbc:InvoiceTypeCode")) {
      const std::string code = Trim(t->Text());
      // Built once and shared by all threads; the language makes the initialisation of a local
      // static thread-safe, and the set is only read afterwards.
      static const std::set<std::string> kCredit = {"81",  "83",  "261", "262", "296", "308", "381",
                                                    "396", "420", "458", "502", "503", "532"};
      const bool credit = kCredit.count(code) > 0;
      // Code 381 passes in a credit note and fails in an invoice. An invoice's code must also
      // stand in clInvoiceTypes, whereas for a credit note the set alone decides.
      if (FCredit ? !credit : (credit || !EiInCodeList(clInvoiceTypes, code)))
        Fail("BR-CL-01", "\"" + code + "\" ist kein gültiger Wert der Liste " + EiCodeListName(clInvoiceTypes) + ".",
             "BT-3");
    }
    Codes(R, "cbc:DocumentCurrencyCode", clCurrencies, "BR-CL-04", "BT-5");
    CurrencyIds(R);
    Codes(R, "cbc:TaxCurrencyCode", clCurrencies, "BR-CL-05", "BT-6");
    Codes(R, "cac:InvoicePeriod/cbc:DescriptionCode", clVatPointDate, "BR-CL-06", "BT-8");
    // Only references with document type code 130 have the scheme of their ID checked here; for
    // other references the attribute is left alone.
    for (N d : All(R, "cac:AdditionalDocumentReference"))
      if (TrimmedView(TextView(d, "cbc:DocumentTypeCode")) == "130")
        AttrCodes(d, "cbc:ID", "schemeID", clObjectSchemes, "BR-CL-07", "BT-18-1");
    for (N note : All(R, "cbc:Note")) {
      std::string code, text;
      // Splits the note into subject code and text. A note without a code is plain text and is not
      // judged.
      EiSplitNoteSubject(note->Text(), code, text);
      if (!code.empty()) Code(clNoteSubjects, code, "BR-CL-08", "BT-21");
    }
    // One row per party whose identifiers are checked: where it stands, the terms to report, and
    // whether the scheme SEPA is accepted. For the buyer it is not, so SEPA is looked up in the
    // list there like any other value.
    struct TParty {
      const char* Path;
      const char* IdTerm;
      const char* LegalTerm;
      bool Sepa;
    } parties[] = {{"cac:AccountingSupplierParty/cac:Party", "BT-29-1", "BT-30-1", true},
                   {"cac:AccountingCustomerParty/cac:Party", "BT-46-1", "BT-47-1", false},
                   {"cac:PayeeParty", "BT-60-1", "BT-61-1", true}};
    for (const TParty& p : parties)
      for (N party : All(R, p.Path)) {
        for (N id : All(party, "cac:PartyIdentification/cbc:ID"))
          if (id->HasAttr("schemeID") && !(p.Sepa && TrimmedView(AttrView(id, "schemeID")) == "SEPA"))
            Code(clIcd, TrimmedView(AttrView(id, "schemeID")), "BR-CL-10", p.IdTerm);
        AttrCodes(party, "cac:PartyLegalEntity/cbc:CompanyID", "schemeID", clIcd, "BR-CL-11", p.LegalTerm);
      }
    Codes(Supplier(), "cac:PostalAddress/cac:Country/cbc:IdentificationCode", clCountries,
          "BR-CL-14", "BT-40");
    Codes(Customer(), "cac:PostalAddress/cac:Country/cbc:IdentificationCode", clCountries,
          "BR-CL-14", "BT-55");
    Codes(R, "cac:TaxRepresentativeParty/cac:PostalAddress/cac:Country/cbc:IdentificationCode", clCountries, "BR-CL-14",
          "BT-69");
    Codes(R, "cac:Delivery/cac:DeliveryLocation/cac:Address/cac:Country/cbc:IdentificationCode", clCountries,
          "BR-CL-14", "BT-80");
    Codes(R, "cac:PaymentMeans/cbc:PaymentMeansCode", clPaymentMeans, "BR-CL-16", "BT-81");
    // The category ID is judged whatever its tax scheme, unlike Cat, which sees VAT categories
    // only. The list includes entries without a clear indicator, which are thus held to the
    // allowance reasons.
    for (N a : Allowances) {
      Codes(a, "cac:TaxCategory/cbc:ID", clVatCategories, "BR-CL-17", "BT-95");
      Codes(a, "cbc:AllowanceChargeReasonCode", clAllowanceReasons, "BR-CL-19", "BT-98");
    }
    for (N a : Charges) {
      Codes(a, "cac:TaxCategory/cbc:ID", clVatCategories, "BR-CL-17", "BT-102");
      Codes(a, "cbc:AllowanceChargeReasonCode", clChargeReasons, "BR-CL-20", "BT-105");
    }
    for (size_t n = 0; n < Subtotals.size(); ++n) {
      const std::string loc = VatLoc(n);
      Codes(Subtotals[n], "cac:TaxCategory/cbc:ID", clVatCategories, "BR-CL-17", "BT-118", loc);
      // The exemption reason code is looked up in upper case.
      for (N e : All(Subtotals[n], "cac:TaxCategory/cbc:TaxExemptionReasonCode"))
        if (!EiInCodeList(clVatex, UpperCase(Trim(e->Text()))))
          Fail("BR-CL-22", "\"" + e->Text() + "\" ist kein gültiger Wert der Liste " + EiCodeListName(clVatex) + ".",
               "BT-121", loc);
    }
    for (N d : All(R, "cac:AdditionalDocumentReference/cac:Attachment/cbc:EmbeddedDocumentBinaryObject"))
      if (d->HasAttr("mimeCode")) Code(clMimeCodes, TrimmedView(AttrView(d, "mimeCode")), "BR-CL-24", "BT-125-1");
    AttrCodes(Supplier(), "cbc:EndpointID", "schemeID", clEas, "BR-CL-25", "BT-34-1");
    AttrCodes(Customer(), "cbc:EndpointID", "schemeID", clEas, "BR-CL-25", "BT-49-1");
    AttrCodes(R, "cac:Delivery/cac:DeliveryLocation/cbc:ID", "schemeID", clIcd, "BR-CL-26", "BT-71-1");
    // The unit attribute is read from the quantity element of the document's own kind, so a
    // quantity under the other name is not looked at.
    const char* quantity = FCredit ? "cbc:CreditedQuantity" : "cbc:InvoicedQuantity";
    for (size_t n = 0; n < Lines.size(); ++n) {
      N l = Lines[n];
      const std::string loc = LineLoc(n);
      AttrCodes(l, quantity, "unitCode", clUnits, "BR-CL-23", "BT-130", loc);
      AttrCodes(l, "cac:Price/cbc:BaseQuantity", "unitCode", clUnits, "BR-CL-23", "BT-150", loc);
      Codes(l, "cac:Item/cac:ClassifiedTaxCategory/cbc:ID", clVatCategories, "BR-CL-18", "BT-151", loc);
      for (N d : All(l, "cac:DocumentReference"))
        if (TrimmedView(TextView(d, "cbc:DocumentTypeCode")) == "130")
          AttrCodes(d, "cbc:ID", "schemeID", clObjectSchemes, "BR-CL-07", "BT-128-1", loc);
      AttrCodes(l, "cac:Item/cac:StandardItemIdentification/cbc:ID", "schemeID", clIcd, "BR-CL-21", "BT-157-1", loc);
      AttrCodes(l, "cac:Item/cac:CommodityClassification/cbc:ItemClassificationCode", "listID", clItemClassifications,
                "BR-CL-13", "BT-158-1", loc);
      Codes(l, "cac:Item/cac:OriginCountry/cbc:IdentificationCode", clCountries, "BR-CL-15", "BT-159", loc);
      for (N a : All(l, "cac:AllowanceCharge")) {
        if (ChargeIndicatorIs(a, true))
          Codes(a, "cbc:AllowanceChargeReasonCode", clChargeReasons, "BR-CL-20", "BT-145", loc);
        else
          Codes(a, "cbc:AllowanceChargeReasonCode", clAllowanceReasons, "BR-CL-19", "BT-140", loc);
      }
    }
    // Comes after the loop over the lines, which has already judged their categories; the walk
    // leaves those lines out.
    StrayItemCategories(R);
  }

  // The line amounts of a category: of the lines of the document's kind, and of the other kind.
  TeiDecimal OwnLinesSum(const std::string& ACode) const {
    TeiDecimal r = TeiDecimal::Zero();
    // Only the first Lines.size() items are lines; the allowances and charges behind them must
    // stay out of this sum.
    for (size_t i = 0; i < Lines.size(); ++i)
      if (Items[i].Code == ACode) r = r + Items[i].Amount;
    return r;
  }
  // These lines are not in Items, so their amounts are read from the tree on each call. It cannot
  // be const because Cat may add to the cache.
  TeiDecimal OtherLinesSum(const std::string& ACode) {
    TeiDecimal r = TeiDecimal::Zero();
    for (N l : OtherLines)
      if (CategoryOf(Cat(l).Node) == ACode) r = r + Num(l, "cbc:LineExtensionAmount").OrZero();
    return r;
  }

  // BR-CL-18 takes every item category of the document, also of lines the reader does not take
  // for lines (an invoice line in a credit note); those of the lines are judged with them.
  void StrayItemCategories(N ANode, int ADepth = 0) {
    if (ADepth > kEiXmlMaxDepth) return;
    for (int32_t i = 0; i < ANode->Count(); ++i) {
      N c = ANode->Children(i);
      // Lines are direct children of the root, so depth 0 is the only place to look for them.
      // Without this skip each wrong category of a line would be reported twice.
      if (ADepth == 0 && std::find(Lines.begin(), Lines.end(), c) != Lines.end()) continue;
      if (c->LocalName() == "ClassifiedTaxCategory" && c->NamespaceURI() == kCac)
        Codes(c, "cbc:ID", clVatCategories, "BR-CL-18", "BT-151");
      if (c->Count() > 0) StrayItemCategories(c, ADepth + 1);
    }
  }

  // The rules of each VAT category that the document names anywhere.
  void Categories() {
    // The vector keeps the codes in order of first appearance, which gives the findings a stable
    // order; the set only filters repeats. Lines with S, S and E lead to one run for S and one for
    // E.
    std::vector<std::string> codes;
    std::unordered_set<std::string> seen;
    auto add = [&](const std::string& C) {
      if (!C.empty() && seen.insert(C).second) codes.push_back(C);
    };
    for (N l : Lines) add(Cat(l).Code);
    for (N a : AllCharges) add(Cat(a).Code);
    for (N s : Subtotals) add(Cat(s).Code);
    // Codes without a rule family are passed over. Category relies on this test, as it builds a
    // string from the family without checking it.
    for (const std::string& c : codes)
      if (FamilyOf(c)) Category(c);
    // Category B has rules of its own shape, so it is handled apart from the common scheme.
    if (std::find(codes.begin(), codes.end(), "B") != codes.end()) SplitPayment();
  }

  // Split payment: a domestic Italian invoice without anything standard rated.
  void SplitPayment() {
    // Read from the first address that has a country code; a missing one is empty and fails the
    // comparison with "IT".
    const std::string sellerCountry =
        Trim(Text(Supplier(), "cac:PostalAddress/cac:Country/cbc:IdentificationCode"));
    const std::string buyerCountry = Trim(Text(Customer(), "cac:PostalAddress/cac:Country/cbc:IdentificationCode"));
    Require(sellerCountry == "IT" && buyerCountry == "IT", "BR-B-01",
            RtlTrMark("Eine Rechnung mit Kategorie B (Split Payment) muss eine inländische italienische Rechnung sein."), "BT-40");
    // Looks at lines, allowances, charges and the breakdown, so an S in any one of them breaks
    // BR-B-02.
    bool standard = false;
    for (N l : Lines) standard = standard || Cat(l).Code == "S";
    for (N a : AllCharges) standard = standard || Cat(a).Code == "S";
    for (N s : Subtotals) standard = standard || Cat(s).Code == "S";
    Require(!standard, "BR-B-02", RtlTrMark("Kategorie B (Split Payment) darf nicht mit S kombiniert werden."), "BT-151");
  }

  // Runs the rules that the categories have in common, numbered 01 to 10, then the extra ones of O
  // and K. C must be a code in use that has a family; the flags set first steer how each common
  // rule treats it.
  void Category(const std::string& C) {
    const std::string family = FamilyOf(C);
    // Family "O" and "01" give "BR-O-01". The result is a temporary string, so c_str() of it may
    // be used within the same call but must not be stored.
    auto id = [&family](const char* ANumber) { return "BR-" + family + "-" + ANumber; };
    // Tolerant marks the categories that can have several rates: their bases are summed per rate
    // and their tax is compared with a tolerance. The others have a single breakdown entry and
    // zero tax.
    const bool isO = C == "O", openRate = C == "L" || C == "M", tolerant = C == "S" || openRate;
    // These categories may not state an exemption reason; the remaining ones must, see rule 10.
    const bool reasonForbidden = C == "S" || C == "Z" || openRate;
    const char* wording = C == "S" ? "größer als 0" : openRate ? "0 oder größer" : isO ? "nicht angegeben" : "0";
    // O must have no percentage at all, so even 0 is wrong there. S needs more than 0, L and M
    // accept 0 or more, and the others need a stated 0: a missing rate fails for them.
    auto rateFits = [&](N ACategory) {
      const TeiDecimal r = Num(ACategory, "cbc:Percent");
      if (isO) return !Has(ACategory, "cbc:Percent");
      if (C == "S") return r.HasValue() && r.Sign() > 0;
      if (openRate) return r.HasValue() && r.Sign() >= 0;
      return r.HasValue() && r.IsZero();
    };
    N seller = Supplier(), buyer = Customer(), rep = Representative();
    // The seller's side takes any of its tax registrations, as the binding reads BT-31.
    const bool sellerVat = SellerRegistered() || HasVatId(rep);
    // What identifies the parties depends on the category. O forbids VAT ids on every side. AE
    // takes any seller registration but also needs the buyer's VAT or company id. K needs VAT ids
    // on both sides and G one on the seller's. Otherwise any registration of the seller or the
    // representative's VAT id will do.
    bool idsFit;
    if (isO)
      idsFit = !HasVatId(seller) && !HasVatId(rep) && !HasVatId(buyer);
    else if (C == "AE")
      idsFit = sellerVat && (HasVatId(buyer) || Has(buyer, "cac:PartyLegalEntity/cbc:CompanyID"));
    else if (C == "K")
      idsFit = (HasVatId(seller) || HasVatId(rep)) && HasVatId(buyer);
    else if (C == "G")
      idsFit = HasVatId(seller) || HasVatId(rep);
    else
      idsFit = SellerRegistered() || HasVatId(rep);
    const std::string idsText = isO ? std::string("Bei Kategorie O dürfen keine USt-IdNrn. angegeben sein.")
                                    : "Für Kategorie " + C + " fehlen die nötigen USt-Kennungen.";

    // Rule 01: a category in use has its breakdown entry, exactly one for the categories of a
    // single rate; an entry of a category of several rates needs something that uses it.
    size_t used = 0, entries = 0;
    // Each comparison adds 0 or 1. Allowances and charges count as use just like lines do.
    for (N l : Lines) used += Cat(l).Code == C;
    for (N a : AllCharges) used += Cat(a).Code == C;
    for (N s : Subtotals) entries += Cat(s).Code == C;
    const bool single = !tolerant;
    // Two lines with Z and two Z entries fail, as a single rate needs one entry; S used with
    // entries at 19 and 7 passes. An S entry that nothing uses fails, while an unused Z entry
    // passes.
    Require(used > 0 ? (single ? entries == 1 : entries > 0) : (!tolerant || entries == 0), id("01").c_str(),
            "Kategorie " + C + " wird verwendet, aber es gibt keine USt-Aufschlüsselung dafür.", "BG-23");

    for (size_t n = 0; n < Lines.size(); ++n) {
      N c = Cat(Lines[n]).Node;
      if (CategoryOf(c) != C) continue;
      // Location and rule id are built only for lines that fail, which matters with thousands of
      // lines.
      if (!idsFit) Fail(id("02"), idsText, "BT-31", LineLoc(n));
      if (!rateFits(c))
        Fail(id("05"), "USt-Satz der Position muss bei Kategorie " + C + " " + wording + " sein.", "BT-152", LineLoc(n));
    }
    for (N a : AllCharges) {
      N c = Cat(a).Node;
      if (CategoryOf(c) != C) continue;
      // An entry without a clear indicator is treated as an allowance here and gets the
      // allowance's rule numbers.
      const bool charge = ChargeIndicatorIs(a, true);
      Require(idsFit, id(charge ? "04" : "03").c_str(), idsText, "BT-31");
      Require(rateFits(c), id(charge ? "07" : "06").c_str(),
              "USt-Satz des Zu-/Abschlags muss bei Kategorie " + C + " " + wording + " sein.",
              charge ? "BT-103" : "BT-96");
    }

    // The amounts the lines and document-level allowances and charges of the category give, in
    // one pass: in all, and by rate where the category has several.
    TeiDecimal whole = TeiDecimal::Zero();
    // Keyed by the normalised rate as text, so that 19 and 19.00 fall into one sum. The lookup for
    // rule 08 must form its key the same way.
    std::unordered_map<std::string, TeiDecimal> byRate;
    for (const TItem& it : Items) {
      if (it.Code != C) continue;
      whole = whole + it.Amount;
      // An item without rate still counts in whole but belongs to no rate, so it is missing from
      // every per-rate base.
      if (tolerant && it.Rate.HasValue()) {
        TeiDecimal& r = byRate[it.Rate.Normalized().ToString()];
        // A new map entry has no value yet, hence OrZero. At rate 19, lines of 100.00 and 50.00
        // and an allowance of 10.00 leave 140.00.
        r = r.OrZero() + it.Amount;
      }
    }
    // True only if each breakdown entry is category O; an entry without a code counts against it.
    // It does not depend on the entry at hand, so it is worked out once before the loop.
    const bool onlyO = std::all_of(Subtotals.begin(), Subtotals.end(),
                                   [this](N X) { return Cat(X).Code == "O"; });

    for (size_t n = 0; n < Subtotals.size(); ++n) {
      N s = Subtotals[n];
      N c = Cat(s).Node;
      if (CategoryOf(c) != C) continue;
      const std::string loc = VatLoc(n);
      const TeiDecimal base = Num(s, "cbc:TaxableAmount"), tax = Num(s, "cbc:TaxAmount"), rate = Num(c, "cbc:Percent");
      // Rule 08: the base is what the lines and allowances/charges of the category give, of its
      // rate where the category has several rates (S, L, M).
      TeiDecimal sum = TeiDecimal::Zero();
      // For a category of several rates the sum stays zero when nothing has the entry's rate, so a
      // stated base is then compared with zero.
      if (!tolerant) {
        sum = whole;
      } else if (rate.HasValue()) {
        auto it = byRate.find(rate.Normalized().ToString());
        if (it != byRate.end()) sum = it->second;
      }
      // The fallback for the other kind of lines swaps the line part only. If whole is 95.00 from
      // own lines of 100.00, an allowance of 10.00 and a charge of 5.00, then other lines of 40.00
      // give 95.00 - 100.00 + 40.00 = 35.00. The escaped bytes in the text are the sign ≠ in
      // UTF-8.
      const std::string baseText = "Bemessungsgrundlage " + base.OrZero().ToString() + " für Kategorie " + C +
                                   " \xE2\x89\xA0 Summe " + sum.ToString() + ".";
      // Without any line there is no sum of line amounts to compare with. The binding sums the
      // invoice lines or the credit-note lines, whichever the document holds, whatever its kind.
      if (!tolerant)
        Require(base.HasValue() && ((!Lines.empty() && base == sum) || (!OtherLines.empty() && base == sum - OwnLinesSum(C) + OtherLinesSum(C))),
                id("08").c_str(), baseText, "BT-116", loc);
      else if (rate.HasValue() && C != "S" && Lines.empty())
        Fail(id("08").c_str(), baseText, "BT-116", loc);
      else if (rate.HasValue())
        Tolerate(base.HasValue() ? base - sum : TeiDecimal(), id("08").c_str(), baseText, "BT-116", loc);
      // Rule 09: zero tax, or base times rate less than 1.00 apart (a missing base counting as
      // zero; without a rate there is nothing to compute).
      if (!tolerant) {
        Require(tax.HasValue() && tax.IsZero(), id("09").c_str(), "Steuerbetrag für Kategorie " + C + " muss 0 sein.",
                "BT-117", loc);
      } else {
        // At base 1000.00 and rate 19 the expected tax is 190.00, so 190.90 is close enough and
        // 191.00 is not. As in BR-CO-17, absolute values let negative entries compare.
        const TeiDecimal e = (base.OrZero().Abs() * rate.OrZero()).Divide(TeiDecimal::FromInt(100), 2);
        // If one of the three is missing, Tolerate gets a decimal without value instead of a
        // difference computed from zeros.
        const bool computable = tax.HasValue() && rate.HasValue() && base.HasValue();
        Tolerate(computable ? tax.Abs() - e : TeiDecimal(), id("09").c_str(),
                 "Steuerbetrag für Kategorie " + C + " muss " + e.ToString() + " sein.", "BT-117", loc);
      }
      // Either form will do, and presence is enough: an empty element already counts as a reason.
      const bool reason = Has(c, "cbc:TaxExemptionReason") || Has(c, "cbc:TaxExemptionReasonCode");
      if (reasonForbidden)
        Require(!reason, id("10").c_str(), "Für Kategorie " + C + " darf kein Befreiungsgrund angegeben sein.", "BT-120",
                loc);
      else
        Require(reason, id("10").c_str(),
                "Für Kategorie " + C + " muss ein Befreiungsgrund (Text oder Code) angegeben sein.", "BT-120", loc);
      if (isO) {
        // A tax category other than O counts against these, one without code too.
        auto other = [this](N ACategory) { return ACategory && CategoryOf(ACategory) != "O"; };
        // Runs only where the breakdown has an O entry. A line without any VAT category is not
        // counted here; BR-CO-04 reports it.
        Require(std::none_of(Lines.begin(), Lines.end(),
                             [&](N L) { return other(Cat(L).Node); }),
                "BR-O-12", RtlTrMark("Bei Kategorie O dürfen Positionen keine andere USt-Kategorie haben."), "BT-151");
        auto allO = [&](const TNodes& AList) {
          return std::none_of(AList.begin(), AList.end(), [&](N A) { return other(Cat(A).Node); });
        };
        Require(allO(Allowances), "BR-O-13", RtlTrMark("Bei Kategorie O dürfen Abschläge keine andere USt-Kategorie haben."),
                "BT-95");
        Require(allO(Charges), "BR-O-14", RtlTrMark("Bei Kategorie O dürfen Zuschläge keine andere USt-Kategorie haben."),
                "BT-102");
      }
      if (isO)
        Require(onlyO, "BR-O-11",
                RtlTrMark("Rechnungen mit Kategorie O dürfen keine anderen USt-Kategorien enthalten."), "BG-23");
    }
    // Tied to a breakdown entry: if K is used on lines only, rule 01 reports the missing entry and
    // these two stay silent.
    if (C == "K" && entries > 0) {
      // The invoicing period of the document; a line's period does not count.
      bool period = false;
      // A period element without children does not count, but one child of whatever name is
      // enough.
      for (N p : All(R, "cac:InvoicePeriod")) period = period || p->Count() > 0;
      // A date or country code of one character does not count.
      Require(TextView(R, "cac:Delivery/cbc:ActualDeliveryDate").size() > 1 || period, "BR-IC-11",
              RtlTrMark("Bei innergemeinschaftlicher Lieferung muss Lieferdatum oder Abrechnungszeitraum angegeben sein."), "BT-72");
      Require(TextView(R, "cac:Delivery/cac:DeliveryLocation/cac:Address/cac:Country/cbc:IdentificationCode").size() > 1, "BR-IC-12",
              RtlTrMark("Bei innergemeinschaftlicher Lieferung muss das Lieferland angegeben sein."), "BT-80");
    }
  }
};

}  // namespace

// Entry point. Null means that the root is not a UBL invoice or credit note, which differs from a
// result without findings; name and namespace must match as a pair.
std::shared_ptr<const TeiDocumentFindings> EiJudgeUbl(const TeiXmlDocument& ADoc) {
  N r = ADoc.Root();
  if (!r || !((r->LocalName() == "Invoice" && r->NamespaceURI() == kEiUblInvoice) ||
              (r->LocalName() == "CreditNote" && r->NamespaceURI() == kEiUblCreditNote)))
    return nullptr;
  // Declared before the scope object on purpose: locals are destroyed in reverse order, so the
  // thread's pointer is cleared before the index it points to goes away.
  TRootIndex index;
  index.Root = r;
  index.Children.reserve(size_t(r->Count()));
  // The names are views into the tree's own strings, so the index is valid only as long as the
  // document is.
  for (int32_t i = 0; i < r->Count(); ++i) index.Children.emplace_back(r->Children(i)->LocalName(), r->Children(i));
  // The sort must be stable: it keeps elements of one name in document order, on which First and
  // the numbering of lines and VAT entries depend.
  std::stable_sort(index.Children.begin(), index.Children.end(),
                   [](const auto& A, const auto& B) { return A.first < B.first; });
  // Clears the pointer on every way out, also when an exception passes. It sets null and not the
  // earlier value, so a judge must not be started inside another one on the same thread.
  struct TScope {
    explicit TScope(const TRootIndex* AIndex) { tRootIndex = AIndex; }
    ~TScope() { tRootIndex = nullptr; }
  } scope(&index);
  auto out = std::make_shared<TeiDocumentFindings>();
  // A decimal overflow ends the judgement and is handed back as text in Overflow. Other exceptions
  // go on to the caller.
  try {
    TUblJudge j(r);
    j.Run();
    // Moved only once Run has finished, so an overflow during the business rules leaves Findings
    // empty and not half filled. It also has to come before the syntax rules, which append to the
    // same list.
    out->Findings = std::move(j.Out);
    EiJudgeSyntax(sbUbl, r, out->Findings);
  } catch (const EeiDecimalError& e) {
    out->Overflow = e.what();
  }
  return out;
}
