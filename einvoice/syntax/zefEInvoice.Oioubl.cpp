/*
 * Turns invoices into Danish OIOUBL and back by way of plain UBL. Writing builds the UBL tree with
 * EiWriteUbl, then edits that tree in place: header, parties, payment data, tax totals and finally
 * the lines. Reading runs EiReadUbl first and then maps schemes, categories, percentages and
 * totals in the resulting invoice. The code mappings come in pairs, one per direction, and share
 * one country table. The tree edits depend on order, because several steps test or copy EN codes
 * that a later step overwrites.
 */
#include "einvoice/syntax/zefEInvoice.Oioubl.h"

#include <sys/random.h>

#include <cstdint>
#include <initializer_list>

#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/syntax/zefEInvoice.Ubl.h"
#include "einvoice/model/zefEInvoice.Util.h"
#include "einvoice/syntax/zefEInvoice.Xml.h"

namespace {

const std::string kCac(kEiUblCac), kCbc(kEiUblCbc);

struct TVatScheme {
  const char* Country;
  const char* Scheme;
};

// Used in both directions: the reader takes the scheme number, while the writer only asks whether
// the country is listed. Denmark has no row because its numbers are handled separately as DK:CVR,
// DK:SE and DK:P.
const TVatScheme kVatSchemes[] = {
    {"AD", "9922"}, {"AL", "9923"}, {"AT", "9914"}, {"BA", "9924"}, {"BE", "9925"}, {"BG", "9926"},
    {"CH", "9927"}, {"CY", "9928"}, {"CZ", "9929"}, {"DE", "9930"}, {"EE", "9931"}, {"ES", "9920"},
    {"FI", "0213"}, {"GB", "9932"}, {"GR", "9933"}, {"HR", "9934"}, {"HU", "9910"}, {"IE", "9935"},
    {"IT", "0211"}, {"LI", "9936"}, {"LT", "9937"}, {"LU", "9938"}, {"LV", "9939"}, {"MC", "9940"},
    {"ME", "9941"}, {"MK", "9942"}, {"MT", "9943"}, {"NL", "9944"}, {"PL", "9945"}, {"PT", "9946"},
    {"RO", "9947"}, {"RS", "9948"}, {"SI", "9949"}, {"SK", "9950"}, {"SM", "9951"},
};

// Compares case-sensitively, so callers pass the two letters in upper case. An unlisted country
// gives nullptr, which both callers test.
const char* VatSchemeOf(std::string_view ACountry) {
  for (const TVatScheme& r : kVatSchemes)
    if (ACountry == r.Country) return r.Scheme;
  return nullptr;
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

const char* const kAgency = "320";
const char* const kWarnEndpoint = "OIOUBL: Endpunkt ohne passendes Schema.";
const char* const kWarnPrice = "OIOUBL: Positionsrabatte wurden in den Preis eingerechnet.";
const char* const kWarnSubLines = "OIOUBL: Unterpositionen werden nicht abgebildet.";
const char* const kWarnCategory = "OIOUBL: mehrere Steuersätze in einer Kategorie sind nicht zulässig (F-LIB315).";

TeiXmlNode* C(const TeiXmlNode* N, std::string_view AName) { return TeiXmlNode::Find(N, kCbc, AName); }
TeiXmlNode* A(const TeiXmlNode* N, std::string_view AName) { return TeiXmlNode::Find(N, kCac, AName); }

std::unique_ptr<TeiXmlNode> NewText(const char* AName, std::string AText) {
  auto n = std::make_unique<TeiXmlNode>(kCbc, AName);
  n->SetText(std::move(AText));
  return n;
}

// Inserts behind the last child named one of ANames, or first when there is none.
TeiXmlNode* InsertAfterLast(TeiXmlNode* AParent, std::initializer_list<std::string_view> ANames,
                            std::unique_ptr<TeiXmlNode> ANode) {
  // The scan covers all children, so the last match counts whatever the order of ANames. With
  // children ID, Note, Item and the names ID and Note, at ends as 2, between Note and Item.
  int32_t at = 0;
  for (int32_t i = 0; i < AParent->Count(); ++i)
    for (std::string_view n : ANames)
      if (AParent->GetChild(i)->LocalName() == n) at = i + 1;
  return AParent->InsertNode(at, std::move(ANode));
}

TeiXmlNode* InsertBehind(TeiXmlNode* AParent, const TeiXmlNode* AAnchor, std::unique_ptr<TeiXmlNode> ANode) {
  return AParent->InsertNode(AParent->IndexOfChild(AAnchor) + 1, std::move(ANode));
}

// Edits one finished UBL tree, once. A second Run would add the header fields again and divide the
// percentages by 100 again. The invoice is held by reference and must outlive the object.
class TRewrite {
 public:
  TRewrite(const TeiInvoice& AInv, std::vector<std::string>* AWarnings)
      : FInv(AInv), FWarnings(AWarnings), FCur(AInv.CurrencyCode) {}

  void Run(TeiXmlNode* R, bool ACredit, const std::string& AGuid);

 private:
  const TeiInvoice& FInv;
  std::vector<std::string>* FWarnings;
  std::string FCur;

  void Warn(const char* AText) { EiAddWarning(FWarnings, AText); }
  std::unique_ptr<TeiXmlNode> NewAmount(const char* AName, const TeiDecimal& V) {
    auto n = NewText(AName, V.ToString(2));
    n->SetAttr("currencyID", FCur);
    return n;
  }
  void TaxScheme(TeiXmlNode* S);
  void TaxCategory(TeiXmlNode* T);
  void Address(TeiXmlNode* Ad);
  void Party(TeiXmlNode* P, const TeiParty& AParty, bool ACustomer);
  void Line(TeiXmlNode* L);
};

// Replaces the ID "VAT" with "63", so any test for "VAT" has to come before this call. A missing
// scheme or ID is left alone.
void TRewrite::TaxScheme(TeiXmlNode* S) {
  TeiXmlNode* id = C(S, "ID");
  if (!id) return;
  id->SetText("63");
  id->SetAttr("schemeAgencyID", kAgency);
  id->SetAttr("schemeID", "urn:oioubl:id:taxschemeid-1.1");
  if (!C(S, "Name")) InsertBehind(S, id, NewText("Name", "Moms"));
}

// Call it once per node: the mapping knows only EN codes, so a second pass would turn
// "StandardRated" into "ZeroRated". Code that needs the EN code must read it beforehand.
void TRewrite::TaxCategory(TeiXmlNode* T) {
  if (!T) return;
  if (TeiXmlNode* id = C(T, "ID")) {
    id->SetText(OioublTaxCategory(id->Text()));
    id->SetAttr("schemeAgencyID", kAgency);
    id->SetAttr("schemeID", "urn:oioubl:id:taxcategoryid-1.1");
  }
  if (TeiXmlNode* code = C(T, "TaxExemptionReasonCode")) T->RemoveChild(code);
  TaxScheme(A(T, "TaxScheme"));
}

void TRewrite::Address(TeiXmlNode* Ad) {
  if (!Ad) return;
  TeiXmlNode* f = Ad->InsertNode(0, NewText("AddressFormatCode", "StructuredLax"));
  f->SetAttr("listAgencyID", kAgency);
  f->SetAttr("listID", "urn:oioubl:codelist:addressformatcode-1.1");
  // The extra address line is folded into AdditionalStreetName: "Hof 2" and "Etage 3" become "Hof
  // 2, Etage 3". Without that element a new one goes behind the street, or at least behind the
  // format code inserted above.
  TeiXmlNode* line = A(Ad, "AddressLine");
  if (!line) return;
  const std::string text = TeiXmlNode::ChildText(line, kCbc, "Line");
  if (TeiXmlNode* add = C(Ad, "AdditionalStreetName")) add->SetText(add->Text() + ", " + text);
  else InsertAfterLast(Ad, {"AddressFormatCode", "Postbox", "StreetName"}, NewText("AdditionalStreetName", text));
  Ad->RemoveChild(line);
}

// Rewrites the party element P; AParty supplies what the tree may lack, namely the country, the
// VAT id and the name. A missing element is skipped.
void TRewrite::Party(TeiXmlNode* P, const TeiParty& AParty, bool ACustomer) {
  if (!P) return;
  const std::string& country = AParty.Address->CountryCode;
  if (TeiXmlNode* e = C(P, "EndpointID")) {
    std::string value;
    // Passing true makes an unknown scheme come back empty instead of "ZZZ", which triggers the
    // fallback to the VAT id below.
    std::string scheme = OioublScheme(e->Attr("", "schemeID"), e->Text(), country, true, value);
    if (scheme.empty()) {
      if (!AParty.VatId.empty()) {
        scheme = OioublVatScheme(AParty.VatId);
        value = AParty.VatId;
      } else {
        scheme = "DK:CVR";
        Warn(kWarnEndpoint);
      }
    }
    e->SetText(value);
    e->SetAttr("schemeID", scheme);
    e->SetAttr("schemeAgencyID", "9");
  }
  for (TeiXmlNode* pi : TeiXmlNode::FindAll(P, kCac, "PartyIdentification"))
    if (TeiXmlNode* id = C(pi, "ID")) {
      // Only the scheme of an identification changes; its text stays as written, so the normalised
      // value is dropped.
      std::string ignored;
      id->SetAttr("schemeID", OioublScheme(id->Attr("", "schemeID"), id->Text(), country, false, ignored));
    }
  if (!A(P, "PartyName")) {
    auto name = std::make_unique<TeiXmlNode>(kCac, "PartyName");
    name->AddNode(NewText("Name", AParty.Name));
    InsertAfterLast(P, {"EndpointID", "PartyIdentification"}, std::move(name));
  }
  Address(A(P, "PostalAddress"));
  const auto schemes = TeiXmlNode::FindAll(P, kCac, "PartyTaxScheme");
  // The list holds the nodes found before the loop, so removing a child does not disturb the
  // iteration.
  for (auto it = schemes.rbegin(); it != schemes.rend(); ++it) {
    TeiXmlNode* ts = *it;
    // This test relies on the original ID and must precede the TaxScheme call below, which
    // replaces "VAT" by "63".
    if (TeiXmlNode::ChildText(A(ts, "TaxScheme"), kCbc, "ID") != "VAT") {
      P->RemoveChild(ts);
      continue;
    }
    if (TeiXmlNode* id = C(ts, "CompanyID")) id->SetAttr("schemeID", OioublCvr(id->Text()).empty() ? "ZZZ" : "DK:SE");
    TaxScheme(A(ts, "TaxScheme"));
  }
  if (TeiXmlNode* le = A(P, "PartyLegalEntity")) {
    if (TeiXmlNode* id = C(le, "CompanyID")) {
      // Only a party in Denmark gets its number normalised, for example "12 34 56 78" to
      // "DK12345678". Other numbers keep their text and are marked "ZZZ".
      const std::string cvr = country == "DK" ? OioublCvr(id->Text()) : std::string();
      if (!cvr.empty()) id->SetText(cvr);
      id->SetAttr("schemeID", cvr.empty() ? "ZZZ" : "DK:CVR");
    }
    if (TeiXmlNode* form = C(le, "CompanyLegalForm")) le->RemoveChild(form);
  }
  if (ACustomer) {
    TeiXmlNode* contact = A(P, "Contact");
    if (!contact) contact = P->Add(kCac, "Contact");
    // The contact's ID carries the buyer reference, with "n/a" when there is none, so a customer
    // party ends up with a contact ID in either case.
    contact->InsertNode(0, NewText("ID", FInv.BuyerReference.empty() ? std::string("n/a") : FInv.BuyerReference));
  }
}

void TRewrite::Line(TeiXmlNode* L) {
  const TeiDecimal amount = EiDecimalOf(TeiXmlNode::ChildText(L, kCbc, "LineExtensionAmount")).OrZero();
  TeiXmlNode* q = C(L, "InvoicedQuantity");
  if (!q) q = C(L, "CreditedQuantity");
  const TeiDecimal qty = q ? EiDecimalOf(q->Text()).OrZero() : TeiDecimal::Zero();
  const auto charges = TeiXmlNode::FindAll(L, kCac, "AllowanceCharge");
  if (!charges.empty()) {
    // The line amount already includes these allowances and charges and stays unchanged, so the
    // price has to absorb them once they are gone.
    for (TeiXmlNode* ac : charges) L->RemoveChild(ac);
    if (TeiXmlNode* price = A(L, "Price")) {
      TeiDecimal base = TeiDecimal::FromInt(1);
      if (TeiXmlNode* b = C(price, "BaseQuantity")) base = EiDecimalOf(b->Text()).OrZero();
      // New price = line amount * base quantity / quantity, to four decimals. Ten pieces at 10.00
      // less 5.00 give the amount 95.00 and a price of 9.5; with a base quantity of 100 the price
      // is 950.
      TeiXmlNode* pa = C(price, "PriceAmount");
      // A missing price amount or quantity leaves the price as written.
      if (pa && !qty.IsZero()) pa->SetText(EiDecimalText((amount * base).Divide(qty, 4)));
      // The price's own discount goes too, since the recomputed price is already net.
      if (TeiXmlNode* pac = A(price, "AllowanceCharge")) price->RemoveChild(pac);
    }
    Warn(kWarnPrice);
  }
  TeiXmlNode* item = A(L, "Item");
  TeiXmlNode* cat = A(item, "ClassifiedTaxCategory");
  // A missing percentage counts as 0 and yields zero tax. An amount of 95.00 at 19 percent gives
  // 18.05.
  const TeiDecimal rate = EiDecimalOf(TeiXmlNode::ChildText(cat, kCbc, "Percent")).OrZero();
  const TeiDecimal tax = (amount * rate).Divide(TeiDecimal::FromInt(100), 2);
  auto total = std::make_unique<TeiXmlNode>(kCac, "TaxTotal");
  total->AddNode(NewAmount("TaxAmount", tax));
  TeiXmlNode* sub = total->Add(kCac, "TaxSubtotal");
  sub->AddNode(NewAmount("TaxableAmount", amount));
  sub->AddNode(NewAmount("TaxAmount", tax));
  TeiXmlNode* tc = sub->Add(kCac, "TaxCategory");
  // Copies the EN code while cat still holds it; cat itself is converted only further down.
  // Converting cat first would make the call on tc map an already Danish name.
  tc->AddNode(NewText("ID", TeiXmlNode::ChildText(cat, kCbc, "ID")));
  tc->AddNode(NewText("Percent", EiDecimalText(rate)));
  // "VAT" is only a starting value: TaxCategory turns it into the Danish ID, and it needs an ID
  // node to work on.
  tc->Add(kCac, "TaxScheme")->AddNode(NewText("ID", "VAT"));
  TaxCategory(tc);
  // The names are those that may stand before TaxTotal in a line, so the new element lands behind
  // whichever of them comes last.
  InsertAfterLast(L,
                  {"ID", "Note", "InvoicedQuantity", "CreditedQuantity", "LineExtensionAmount", "AccountingCost",
                   "InvoicePeriod", "OrderLineReference", "DocumentReference", "AllowanceCharge"},
                  std::move(total));
  if (TeiXmlNode* oc = A(item, "OriginCountry")) item->RemoveChild(oc);
  TaxCategory(cat);
  for (const char* name : {"SubInvoiceLine", "SubCreditNoteLine"})
    for (TeiXmlNode* s : TeiXmlNode::FindAll(L, kCac, name)) {
      L->RemoveChild(s);
      Warn(kWarnSubLines);
    }
}

// Works on the root R in document order, each header field anchored on the one before it. ACredit
// must match the kind of tree that was built, because it selects the type code element.
void TRewrite::Run(TeiXmlNode* R, bool ACredit, const std::string& AGuid) {
  R->InsertNode(0, NewText("UBLVersionID", "2.1"));
  TeiXmlNode* custom = C(R, "CustomizationID");
  if (!custom) custom = R->InsertNode(1, NewText("CustomizationID", ""));
  custom->SetText("OIOUBL-2.1");
  TeiXmlNode* profile = C(R, "ProfileID");
  if (!profile) profile = InsertBehind(R, custom, NewText("ProfileID", ""));
  profile->SetText("Procurement-BilSim-1.0");
  profile->SetAttr("schemeAgencyID", kAgency);
  profile->SetAttr("schemeID", "urn:oioubl:id:profileid-1.2");
  TeiXmlNode* id = C(R, "ID");
  TeiXmlNode* copy = InsertBehind(R, id ? id : profile, NewText("CopyIndicator", "false"));
  InsertBehind(R, copy, NewText("UUID", AGuid));
  if (TeiXmlNode* tc = C(R, ACredit ? "CreditNoteTypeCode" : "InvoiceTypeCode")) {
    tc->SetAttr("listAgencyID", kAgency);
    tc->SetAttr("listID", "urn:oioubl:codelist:invoicetypecode-1.1");
  }
  for (TeiXmlNode* n : TeiXmlNode::FindAll(R, kCbc, "Note")) n->SetAttr("languageID", "de");
  for (TeiXmlNode* d : TeiXmlNode::FindAll(R, kCac, "AdditionalDocumentReference"))
    if (!C(d, "DocumentTypeCode") && !C(d, "DocumentType")) {
      TeiXmlNode* did = C(d, "ID");
      if (did) InsertBehind(d, did, NewText("DocumentType", "Bilag"));
      else d->InsertNode(0, NewText("DocumentType", "Bilag"));
    }
  Party(A(A(R, "AccountingSupplierParty"), "Party"), *FInv.Seller, false);
  Party(A(A(R, "AccountingCustomerParty"), "Party"), *FInv.Buyer, true);
  // Payee identifiers get "ZZZ" whatever their scheme was; no mapping is tried here.
  if (TeiXmlNode* payee = A(R, "PayeeParty")) {
    for (TeiXmlNode* pi : TeiXmlNode::FindAll(payee, kCac, "PartyIdentification"))
      if (TeiXmlNode* pid = C(pi, "ID")) pid->SetAttr("schemeID", "ZZZ");
    if (TeiXmlNode* cid = C(A(payee, "PartyLegalEntity"), "CompanyID")) cid->SetAttr("schemeID", "ZZZ");
  }
  if (TeiXmlNode* rep = A(R, "TaxRepresentativeParty")) {
    Address(A(rep, "PostalAddress"));
    for (TeiXmlNode* ts : TeiXmlNode::FindAll(rep, kCac, "PartyTaxScheme")) {
      if (TeiXmlNode* cid = C(ts, "CompanyID")) cid->SetAttr("schemeID", "ZZZ");
      TaxScheme(A(ts, "TaxScheme"));
    }
  }
  if (TeiXmlNode* d = A(R, "Delivery")) Address(A(A(d, "DeliveryLocation"), "Address"));
  // The terms element has to exist from here on: it receives the payable amount and is the anchor
  // for PrepaidPayment.
  TeiXmlNode* terms = A(R, "PaymentTerms");
  if (!terms)
    terms = InsertAfterLast(R,
                            {"AccountingSupplierParty", "AccountingCustomerParty", "PayeeParty",
                             "TaxRepresentativeParty", "Delivery", "DeliveryTerms", "PaymentMeans"},
                            std::make_unique<TeiXmlNode>(kCac, "PaymentTerms"));
  terms->AddNode(NewAmount("Amount", FInv.PayableAmount.OrZero()));
  // Credit notes and zero or missing prepayments get no PrepaidPayment. EiReadOioubl recognises
  // the entry by the ID "Forudbetaling", so both places must use the same text.
  if (FInv.PrepaidAmount.HasValue() && !FInv.PrepaidAmount.IsZero() && !ACredit) {
    auto pp = std::make_unique<TeiXmlNode>(kCac, "PrepaidPayment");
    pp->AddNode(NewText("ID", "Forudbetaling"));
    pp->AddNode(NewAmount("PaidAmount", FInv.PrepaidAmount));
    InsertBehind(R, terms, std::move(pp));
  }
  for (TeiXmlNode* ac : TeiXmlNode::FindAll(R, kCac, "AllowanceCharge")) {
    if (TeiXmlNode* m = C(ac, "MultiplierFactorNumeric")) {
      const TeiDecimal v = EiDecimalOf(m->Text());
      // The percentage becomes a factor, 12.5 to 0.125; the reader multiplies by 100 again.
      // Unreadable text stays as it is.
      if (v.HasValue()) m->SetText(EiDecimalText(v.Divide(TeiDecimal::FromInt(100), 4)));
    }
    TaxCategory(A(ac, "TaxCategory"));
  }
  TeiDecimal sum = TeiDecimal::Zero();
  for (TeiXmlNode* tt : TeiXmlNode::FindAll(R, kCac, "TaxTotal")) {
    // Collects the categories of one TaxTotal. The bars keep one name from matching inside
    // another.
    std::string seen;
    for (TeiXmlNode* s : TeiXmlNode::FindAll(tt, kCac, "TaxSubtotal")) {
      sum = sum + EiDecimalOf(TeiXmlNode::ChildText(s, kCbc, "TaxAmount")).OrZero();
      TeiXmlNode* cat = A(s, "TaxCategory");
      TaxCategory(cat);
      // Read after the conversion, so codes that share a Danish name collide too: S at 19 and S at
      // 7 percent trigger the warning, and so do Z and E.
      const std::string key = "|" + TeiXmlNode::ChildText(cat, kCbc, "ID") + "|";
      if (seen.find(key) != std::string::npos) Warn(kWarnCategory);
      seen += key;
    }
  }
  // This field takes the sum of the tax amounts, not the net amount: subtotals of 19.00 and 7.00
  // give 26.00. The reader therefore recomputes the net value.
  if (TeiXmlNode* tx = C(A(R, "LegalMonetaryTotal"), "TaxExclusiveAmount")) tx->SetText(sum.ToString(2));
  for (const char* name : {"InvoiceLine", "CreditNoteLine"})
    for (TeiXmlNode* l : TeiXmlNode::FindAll(R, kCac, name)) Line(l);
}

// The value is passed by reference because OioublEnScheme may strip its "DK" prefix.
void MapId(TeiId& AId) { AId.Scheme = OioublEnScheme(AId.Scheme, AId.Value); }

void MapParty(TeiParty& P) {
  MapId(P.ElectronicAddress);
  for (TeiId& id : P.Identifiers) MapId(id);
  MapId(P.LegalRegistration);
  // A tax number found only as registration id moves to VatId, and the source is cleared so that
  // it is not held twice.
  if (P.VatId.empty() && !P.TaxRegistrationId.empty()) {
    P.VatId = P.TaxRegistrationId;
    P.TaxRegistrationId.clear();
  }
}

}  // namespace

std::string OioublRandomGuid() {
  uint8_t b[16];
  size_t got = 0;
  // getrandom blocks only until the pool is seeded once at boot; a short read is retried.
  while (got < sizeof b) {
    const ssize_t n = getrandom(b + got, sizeof b - got, 0);
    if (n > 0) got += static_cast<size_t>(n);
  }
  // Sets the version bits to 4 and, in the next line, the variant bits to binary 10; the other
  // bits stay random. 0xFF becomes 0x4F here and 0xBF there.
  b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);
  static const char kHex[] = "0123456789ABCDEF";
  std::string s;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) s += '-';
    s += kHex[b[i] >> 4];
    s += kHex[b[i] & 15];
  }
  return s;
}

// Returns "DK" plus eight digits, or an empty string when the text is no such number; callers use
// the empty result as a test. Blanks and a "DK" prefix in either case are accepted: "dk 12 34 56
// 78" gives "DK12345678", "1234567" gives "".
std::string OioublCvr(std::string_view AText) {
  std::string s;
  for (char c : AText)
    if (c != ' ') s += c;
  if (s.size() >= 2 && Upper(s[0]) == 'D' && Upper(s[1]) == 'K') s.erase(0, 2);
  if (s.size() != 8) return std::string();
  for (char c : s)
    if (c < '0' || c > '9') return std::string();
  return "DK" + s;
}

// "DE123456789" gives "DE:VAT". Countries outside the table end as "EU:VAT", as does a "DK" id
// without eight digits.
std::string OioublVatScheme(std::string_view AVatId) {
  std::string country(AVatId.substr(0, 2));
  for (char& c : country) c = Upper(c);
  if (country == "DK" && !OioublCvr(AVatId).empty()) return "DK:CVR";
  if (country.size() == 2 && VatSchemeOf(country)) return country + ":VAT";
  return "EU:VAT";
}

std::string OioublScheme(const std::string& AScheme, const std::string& AValue, const std::string& ACountry,
                         bool AAllowEmpty, std::string& ANewValue) {
  // Set first, so the value is valid on every return; only a well-formed 0184 number replaces it.
  // A malformed one falls through to the end.
  ANewValue = AValue;
  if (AScheme == "0088") return "GLN";
  if (AScheme == "0184") {
    const std::string cvr = OioublCvr(AValue);
    if (!cvr.empty()) {
      ANewValue = cvr;
      return "DK:CVR";
    }
  }
  if (AScheme == "0198") return "DK:SE";
  if (AScheme == "0096") return "DK:P";
  if (AScheme == "0060") return "DUNS";
  // A scheme such as 9930 counts as a VAT number only if the value starts with the party's own
  // country code. "DE123456789" for a party in DE becomes "DE:VAT"; without the prefix it is
  // treated as unknown.
  if (AScheme.size() == 4 && AScheme[0] == '9' && AValue.size() >= 2 && AValue.compare(0, 2, ACountry) == 0 &&
      ACountry.size() == 2)
    return OioublVatScheme(AValue);
  return AAllowEmpty ? std::string() : std::string("ZZZ");
}

// Not reversible: every code except S and AE becomes "ZeroRated", which reads back as Z.
std::string OioublTaxCategory(const std::string& ACode) {
  if (ACode == "S") return "StandardRated";
  if (ACode == "AE") return "ReverseCharge";
  return "ZeroRated";
}

// Reverse of OioublScheme. It changes AValue only for DK:CVR, where the "DK" prefix is removed:
// "DK12345678" becomes "12345678" under 0184.
std::string OioublEnScheme(const std::string& AScheme, std::string& AValue) {
  if (AScheme == "GLN") return "0088";
  if (AScheme == "DK:CVR") {
    if (AValue.size() >= 2 && Upper(AValue[0]) == 'D' && Upper(AValue[1]) == 'K') AValue.erase(0, 2);
    return "0184";
  }
  if (AScheme == "DK:SE") return "0198";
  if (AScheme == "DK:P") return "0096";
  if (AScheme == "DUNS") return "0060";
  if (AScheme.size() == 6 && AScheme.ends_with(":VAT")) {
    const char* s = VatSchemeOf(std::string_view(AScheme).substr(0, 2));
    // "DE:VAT" gives 9930. "EU:VAT" names no listed country, so its number is left without a
    // scheme.
    return s ? s : "";
  }
  if (AScheme == "ZZZ") return std::string();
  // Other schemes pass unchanged, so an identifier that already carries an EN code keeps it.
  return AScheme;
}

std::string OioublEnTaxCategory(const std::string& AName) {
  if (AName == "StandardRated") return "S";
  if (AName == "ReverseCharge") return "AE";
  if (AName == "ZeroRated") return "Z";
  return AName;
}

std::unique_ptr<TeiXmlDocument> EiWriteOioubl(const TeiInvoice& AInv, std::vector<std::string>* AWarnings,
                                              TOioublGuidSource AGuid) {
  const bool credit = EiIsCreditNoteCode(AInv.TypeCode);
  auto doc = EiWriteUbl(AInv, credit);
  // A null AGuid falls back to the random source. The same credit flag goes to the UBL writer and
  // to Run, so the element names agree.
  TRewrite(AInv, AWarnings).Run(doc->Root(), credit, (AGuid ? AGuid : OioublRandomGuid)());
  return doc;
}

std::unique_ptr<TeiInvoice> EiReadOioubl(const TeiXmlDocument& ADoc) {
  auto inv = EiReadUbl(ADoc);
  TeiInvoice& I = *inv;
  for (auto& v : I.VatBreakdown) {
    v->Category = OioublEnTaxCategory(v->Category);
    // A non-zero rate contradicts a zero-rated category, so the rate decides and the entry becomes
    // S.
    if (v->Category == "Z" && v->Rate.HasValue() && !v->Rate.IsZero()) v->Category = "S";
  }
  for (auto& l : I.Lines()) l->VatCategory = OioublEnTaxCategory(l->VatCategory);
  for (auto& ac : I.AllowanceCharges) {
    ac->VatCategory = OioublEnTaxCategory(ac->VatCategory);
    if (ac->Percentage.HasValue()) ac->Percentage = ac->Percentage * TeiDecimal::FromInt(100);
  }
  // All four parties are dereferenced without a test, so EiReadUbl has to deliver each of them,
  // even when empty.
  for (TeiParty* p : {I.Seller.get(), I.Buyer.get(), I.Payee.get(), I.TaxRepresentative.get()}) MapParty(*p);
  // The document's own field holds the tax sum, so the net total is rebuilt from its parts: 100 -
  // 10 + 5 = 95.
  I.TaxExclusiveAmount = I.LineTotal.OrZero() - I.AllowanceTotal.OrZero() + I.ChargeTotal.OrZero();
  // The writer states the prepaid amount twice; keeping both would subtract it twice on Calculate.
  std::erase_if(I.ThirdPartyPayments, [&](const TeiThirdPartyPayment& p) {
    // Both the ID and the amount must match, so other third-party payments and a differing
    // prepayment are kept.
    return p.TypeId == "Forudbetaling" && I.PrepaidAmount.HasValue() && p.Amount == I.PrepaidAmount;
  });
  I.Extensions["DK.Profile"] = I.BusinessProcess;
  return inv;
}
