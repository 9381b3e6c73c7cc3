/*
 * Turns an invoice model into a Cross Industry Invoice XML tree and reads such a tree back into a
 * model. TCiiWriter::Run stores the invoice, scope and warning list in the writer, builds the
 * header, then lets the section writers append agreement, delivery and settlement in the order the
 * schema prescribes; Admits decides by scope which parts appear. A scope other than csFull gets a
 * final profile pass over the finished tree. EiReadCii goes the other way with free functions that
 * fill one TeiInvoice section by section. Writer and reader mirror each other in type codes,
 * scheme codes and fallbacks, so a change on one side usually needs its counterpart on the other.
 */
#include "einvoice/syntax/zefEInvoice.Cii.h"

#include <charconv>
#include <unordered_map>

#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/syntax/zefEInvoice.SourceRules.h"
#include "einvoice/model/zefEInvoice.Util.h"
#include "einvoice/syntax/zefEInvoice.Xml.h"
#include "platform/rtl/zefRtl.Base64.h"

namespace {

// The namespaces are held as std::string because helpers such as DateIn take the namespace by
// string reference.
const std::string kRsm(kEiCiiRsm), kQdt(kEiCiiQdt), kRam(kEiCiiRam), kUdt(kEiCiiUdt);

// ---- writing ----

void Text(TeiXmlNode* N, const char* AName, const std::string& AText) { N->AddText(kRam, AName, AText); }

// An unset value leaves the element out, unless AOrZero is set; then "0.00" is written. Callers
// set the flag for amounts that must be present even when the model has none.
void Amount(TeiXmlNode* N, const char* AName, const TeiDecimal& V, bool AOrZero = false) {
  if (V.HasValue()) N->AddText(kRam, AName, V.ToString(2));
  else if (AOrZero) N->AddText(kRam, AName, "0.00");
}

// Differs from Amount in asking for no fixed number of decimals, because a unit price may need
// more than two.
void Price(TeiXmlNode* N, const char* AName, const TeiDecimal& V, bool AOrZero = false) {
  if (V.HasValue()) N->AddText(kRam, AName, V.ToString());
  else if (AOrZero) N->AddText(kRam, AName, "0");
}

// Returns the new element so that the caller can attach a unit code, or nullptr when the value is
// unset and AOrZero is false. Callers without AOrZero that use the result must test it.
TeiXmlNode* Number(TeiXmlNode* N, const char* AName, const TeiDecimal& V, bool AOrZero = false) {
  if (V.HasValue()) return N->AddText(kRam, AName, EiDecimalText(V));
  return AOrZero ? N->AddText(kRam, AName, "0") : nullptr;
}

// Format code 102 means year, month and day without separators, so 5 March 2024 has the form
// 20240305. The namespace is a parameter because the date of a preceding invoice sits in the qdt
// namespace and the others in udt. A zero date is not caught here; callers test for it first.
void DateIn(TeiXmlNode* AContainer, const std::string& ANs, const char* AName, TDate ADate) {
  TeiXmlNode* d = AContainer->Add(ANs, AName);
  d->SetAttr("format", "102");
  d->SetText(EiCompactDate(ADate));
}

// Zero stands for "no date". The test comes before the wrapper element is added, so a missing date
// leaves no empty wrapper behind.
void Date(TeiXmlNode* N, const char* AName, TDate ADate) {
  if (ADate != 0) DateIn(N->Add(kRam, AName), kUdt, "DateTimeString", ADate);
}

void Indicator(TeiXmlNode* N, bool AIsCharge) {
  N->Add(kRam, "ChargeIndicator")->AddText(kUdt, "Indicator", AIsCharge ? "true" : "false");
}

// The scheme is attached only if AddText has returned a node, so an identifier that yields no
// element cannot cause a null access.
void Id(TeiXmlNode* N, const char* AName, const TeiId& AId) {
  TeiXmlNode* e = N->AddText(kRam, AName, AId.Value);
  if (e && !AId.Scheme.empty()) e->SetAttr("schemeID", AId.Scheme);
}

// The order of the calls is the order of the XML sequence, which puts the postcode before the
// address lines and the city after them. An empty address adds no element at all.
void AddressBlock(TeiXmlNode* N, const TeiAddress& A) {
  if (A.IsEmpty()) return;
  TeiXmlNode* a = N->Add(kRam, "PostalTradeAddress");
  Text(a, "PostcodeCode", A.PostCode);
  Text(a, "LineOne", A.Line1);
  Text(a, "LineTwo", A.Line2);
  Text(a, "LineThree", A.Line3);
  Text(a, "CityName", A.City);
  Text(a, "CountryID", A.CountryCode);
  Text(a, "CountrySubDivisionName", A.Subdivision);
}

// The model and CII use different code lists for the VAT due date: 3, 35 and 432 in the model
// become 5, 29 and 72 in the file. Other codes, the empty one included, pass through unchanged.
std::string ToUntdid2475(const std::string& ACode) {
  if (ACode == "3") return "5";
  if (ACode == "35") return "29";
  if (ACode == "432") return "72";
  return ACode;
}

// Reverse table of ToUntdid2475, used on reading: 29 comes back as 35. A pair added to one
// function has to be added to the other.
std::string FromUntdid2475(const std::string& ACode) {
  if (ACode == "5") return "3";
  if (ACode == "29") return "35";
  if (ACode == "72") return "432";
  return ACode;
}

// Tests the shape only, not the check digits: at least 15 characters, two capital letters, then
// two digits. The length is tested first, which keeps the index accesses in range. Lower-case
// letters or a leading blank fail the test, and the account is then written as a proprietary
// number.
bool IsIban(const std::string& A) {
  auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  return A.size() >= 15 && upper(A[0]) && upper(A[1]) && digit(A[2]) && digit(A[3]);
}

// Works by position: csMinimum maps to profile value 0, the next scope to 1, and so on. Both
// enumerations must therefore keep the same order. csFull has no profile here, which is why Run
// tests for it before calling.
TeiCiiProfile ProfileOf(TeiCiiScope AScope) { return static_cast<TeiCiiProfile>(AScope - csMinimum); }

}  // namespace

// Derives the scope from the guideline identifier by looking for a profile marker anywhere in the
// text, after lowering ASCII letters. An identifier without a known marker, an empty one included,
// gives csFull, for which Run skips the profile pass.
TeiCiiScope EiCiiScopeOf(std::string_view ASpecification) {
  std::string s(ASpecification);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (s.find(":minimum") != std::string::npos) return csMinimum;
  // Must be tested before ":basic", which is also contained in ":basicwl"; the other way round, an
  // identifier ending in ":basicwl" would be taken for csBasic.
  if (s.find(":basicwl") != std::string::npos) return csBasicWL;
  if (s.find(":basic") != std::string::npos) return csBasic;
  if (s.find(":extended") != std::string::npos) return csExtended;
  // Compared as a whole, not searched for, because other specifications begin with the same text.
  // An identifier that continues with "#compliant#" and a national rule set falls through to
  // csFull, while one that continues with an ":extended" marker has already been matched above.
  if (s == "urn:cen.eu:en16931:2017") return csEN16931;
  return csFull;
}

// Builds the whole document and hands its ownership to the caller. The invoice and the warning
// list are kept as plain pointers, so both must outlive the call. These three fields have to be
// set before the first Admits or Write call, since the section writers take their input from them;
// as they are set anew here, one writer can serve several runs.
std::unique_ptr<TeiXmlDocument> TCiiWriter::Run(const TeiInvoice& AInvoice, TeiCiiScope AScope,
                                                std::vector<std::string>* AWarnings) {
  FInv = &AInvoice;
  FScope = AScope;
  FWarnings = AWarnings;
  const TeiInvoice& I = AInvoice;
  auto doc = std::make_unique<TeiXmlDocument>();
  doc->DeclarePrefix("rsm", kRsm);
  doc->DeclarePrefix("qdt", kQdt);
  doc->DeclarePrefix("ram", kRam);
  doc->DeclarePrefix("udt", kUdt);
  TeiXmlNode* root = doc->CreateRoot(kRsm, "CrossIndustryInvoice");

  TeiXmlNode* ctx = root->Add(kRsm, "ExchangedDocumentContext");
  if (!I.BusinessProcess.empty())
    Text(ctx->Add(kRam, "BusinessProcessSpecifiedDocumentContextParameter"), "ID", I.BusinessProcess);
  Text(ctx->Add(kRam, "GuidelineSpecifiedDocumentContextParameter"), "ID", I.GuidelineId);

  TeiXmlNode* ed = root->Add(kRsm, "ExchangedDocument");
  Text(ed, "ID", I.Id);
  Text(ed, "TypeCode", I.TypeCode);
  // The wrapper is added even when the invoice has no date; only the inner date string depends on
  // it. DateOf reads such an empty wrapper back as 0.
  TeiXmlNode* issue = ed->Add(kRam, "IssueDateTime");
  if (I.IssueDate != 0) DateIn(issue, kUdt, "DateTimeString", I.IssueDate);
  if (Admits(csBasicWL))
    for (const TeiNote& n : I.Notes) {
      TeiXmlNode* note = ed->Add(kRam, "IncludedNote");
      Text(note, "Content", n.Text);
      Text(note, "SubjectCode", n.SubjectCode);
    }

  TeiXmlNode* tx = root->Add(kRsm, "SupplyChainTradeTransaction");
  // The line items have to stand before the three header sections in the transaction, so this call
  // cannot move below them.
  if (Admits(csBasic)) WriteLines(tx);
  WriteAgreement(tx);
  WriteDelivery(tx);
  WriteSettlement(tx);
  // Runs last because it works on the completed tree. csFull is left out since ProfileOf has no
  // value for it.
  if (FScope != csFull) EiCiiApplyProfile(root, ProfileOf(FScope), FWarnings);
  return doc;
}

// CII has no nested lines: the items are siblings, and a sub-line names its parent by
// ParentLineID. Writing a parent before its sub-lines matters for ReadLines, which finds a parent
// only among the lines it has already read.
void TCiiWriter::WriteLines(TeiXmlNode* ATransaction) {
  // Depth first with an explicit stack: a model's sub-line tree may be of any depth.
  struct TItem {
    const TeiInvoiceLine* Line;
    // Points at the Id string inside the parent line of the model, or is null for a top-level
    // line. It stays valid because the invoice is not changed during the run.
    const std::string* ParentId;
  };
  std::vector<TItem> stack;
  for (const auto& top : FInv->Lines()) {
    stack.push_back({top.get(), nullptr});
    while (!stack.empty()) {
      // Taken as a copy, since pop_back destroys the stack entry and the later push_back calls may
      // move the storage.
      const TItem item = stack.back();
      stack.pop_back();
      WriteLine(ATransaction, *item.Line, item.ParentId);
      const auto& subs = item.Line->SubLines;
      if (subs.empty()) continue;
      // This also holds for csFull. As sub-lines are not pushed here, nothing below this line is
      // visited, and a top-level line with sub-lines gives one warning however deep its tree goes.
      if (FScope != csExtended) {
        EiAddWarning(FWarnings, "Unterpositionen (Position " + item.Line->Id +
                                    ") sind in CII nur im Profil EXTENDED möglich und wurden weggelassen.");
        continue;
      }
      for (auto it = subs.rbegin(); it != subs.rend(); ++it) stack.push_back({it->get(), &item.Line->Id});
    }
  }
}

// Appends one item, without its sub-lines; WriteLines takes care of those. AParentId is null for a
// top-level line. The blocks follow the schema sequence: document, product, agreement, delivery,
// settlement.
void TCiiWriter::WriteLine(TeiXmlNode* ATransaction, const TeiInvoiceLine& L, const std::string* AParentId) {
  TeiXmlNode* item = ATransaction->Add(kRam, "IncludedSupplyChainTradeLineItem");
  TeiXmlNode* ld = item->Add(kRam, "AssociatedDocumentLineDocument");
  Text(ld, "LineID", L.Id);
  if (AParentId) Text(ld, "ParentLineID", *AParentId);
  // The status comes from the position in the tree, not from L.LineStatusCode. Having sub-lines
  // wins over being one, so a middle line is a GROUP; a leaf below a parent is a DETAIL, and a
  // top-level line without sub-lines gets no code.
  if (!L.SubLines.empty() && FScope == csExtended) Text(ld, "LineStatusReasonCode", "GROUP");
  else if (AParentId) Text(ld, "LineStatusReasonCode", "DETAIL");
  if (!L.Note.empty()) Text(ld->Add(kRam, "IncludedNote"), "Content", L.Note);

  TeiXmlNode* prod = item->Add(kRam, "SpecifiedTradeProduct");
  Id(prod, "GlobalID", L.StandardItemId);
  Text(prod, "SellerAssignedID", L.SellerItemId);
  Text(prod, "BuyerAssignedID", L.BuyerItemId);
  Text(prod, "Name", L.ItemName);
  Text(prod, "Description", L.ItemDescription);
  for (const TeiItemAttribute& a : L.Attributes) {
    TeiXmlNode* c = prod->Add(kRam, "ApplicableProductCharacteristic");
    Text(c, "Description", a.Name);
    Text(c, "Value", a.Value);
  }
  for (const TeiId& cls : L.Classifications) {
    TeiXmlNode* c = prod->Add(kRam, "DesignatedProductClassification");
    // The list attributes belong to the ClassCode element, so they are set only when that element
    // was created.
    if (TeiXmlNode* code = c->AddText(kRam, "ClassCode", cls.Value)) {
      if (!cls.Scheme.empty()) code->SetAttr("listID", cls.Scheme);
      if (!cls.SchemeVersion.empty()) code->SetAttr("listVersionID", cls.SchemeVersion);
    }
  }
  if (!L.OriginCountry.empty()) Text(prod->Add(kRam, "OriginTradeCountry"), "ID", L.OriginCountry);

  TeiXmlNode* agr = item->Add(kRam, "SpecifiedLineTradeAgreement");
  if (!L.OrderLineReference.empty())
    Text(agr->Add(kRam, "BuyerOrderReferencedDocument"), "LineID", L.OrderLineReference);
  // Gross and net price share the model's one base quantity, so the same basis is written under
  // both. Without a base quantity there is no element to carry the unit code.
  auto basis = [&](TeiXmlNode* APrice) {
    if (TeiXmlNode* q = Number(APrice, "BasisQuantity", L.PriceBaseQuantity)) q->SetAttr("unitCode", L.PriceBaseUnitCode);
  };
  // The discount is nested in the gross price: a discount on a line without a gross price is not
  // written. Its indicator is false because a price discount is an allowance.
  if (L.GrossPrice.HasValue()) {
    TeiXmlNode* gp = agr->Add(kRam, "GrossPriceProductTradePrice");
    Price(gp, "ChargeAmount", L.GrossPrice);
    basis(gp);
    if (L.PriceDiscount.HasValue()) {
      TeiXmlNode* ac = gp->Add(kRam, "AppliedTradeAllowanceCharge");
      Indicator(ac, false);
      Price(ac, "ActualAmount", L.PriceDiscount);
    }
  }
  TeiXmlNode* np = agr->Add(kRam, "NetPriceProductTradePrice");
  // The net price is written as "0" when unset, so the price element is never left without an
  // amount.
  Price(np, "ChargeAmount", L.NetPrice, true);
  basis(np);

  // With AOrZero set, Number writes "0" for an unset quantity rather than returning nullptr. The
  // next line relies on that when it uses q without a test.
  TeiXmlNode* q = Number(item->Add(kRam, "SpecifiedLineTradeDelivery"), "BilledQuantity", L.Quantity, true);
  if (!L.UnitCode.empty()) q->SetAttr("unitCode", L.UnitCode);

  TeiXmlNode* set = item->Add(kRam, "SpecifiedLineTradeSettlement");
  TeiXmlNode* tax = set->Add(kRam, "ApplicableTradeTax");
  Text(tax, "TypeCode", "VAT");
  Text(tax, "CategoryCode", L.VatCategory);
  Number(tax, "RateApplicablePercent", L.VatRate);
  if (L.PeriodStart != 0 || L.PeriodEnd != 0) {
    TeiXmlNode* p = set->Add(kRam, "BillingSpecifiedPeriod");
    Date(p, "StartDateTime", L.PeriodStart);
    Date(p, "EndDateTime", L.PeriodEnd);
  }
  for (const auto& a : L.AllowanceCharges) {
    TeiXmlNode* ac = set->Add(kRam, "SpecifiedTradeAllowanceCharge");
    Indicator(ac, a->IsCharge);
    Number(ac, "CalculationPercent", a->Percentage);
    Amount(ac, "BasisAmount", a->BaseAmount);
    Amount(ac, "ActualAmount", a->Amount);
    Text(ac, "ReasonCode", a->ReasonCode);
    Text(ac, "Reason", a->Reason);
  }
  Amount(set->Add(kRam, "SpecifiedTradeSettlementLineMonetarySummation"), "LineTotalAmount", L.NetAmount, true);
  // Type code 130 marks this reference as the invoiced object; ReadLine looks for the same code to
  // fill ObjectId again.
  if (!L.ObjectId.Value.empty()) {
    TeiXmlNode* d = set->Add(kRam, "AdditionalReferencedDocument");
    Text(d, "IssuerAssignedID", L.ObjectId.Value);
    Text(d, "TypeCode", "130");
    Text(d, "ReferenceTypeCode", L.ObjectId.Scheme);
  }
  if (!L.AccountingReference.empty())
    Text(set->Add(kRam, "ReceivableSpecifiedTradeAccountingAccount"), "ID", L.AccountingReference);
}

// ADetails adds the legal text, the contact and the electronic address, and lets a trading name
// alone open the organisation block; seller and buyer are written with it, the other callers pass
// false. AAddress controls the postal address by itself, so that the buyer can go without one in
// the smallest scope.
void TCiiWriter::WriteParty(TeiXmlNode* AParent, const char* AName, const TeiParty& P, bool ADetails,
                            bool AAddress) {
  TeiXmlNode* n = AParent->Add(kRam, AName);
  if (Admits(csBasicWL)) {
    // Two passes put identifiers without a scheme ahead of those with one, the same order the
    // payee needs in WriteSettlement. Within each group the model's order is kept.
    for (const TeiId& id : P.Identifiers)
      if (id.Scheme.empty()) Text(n, "ID", id.Value);
    for (const TeiId& id : P.Identifiers)
      if (!id.Scheme.empty()) Id(n, "GlobalID", id);
  }
  Text(n, "Name", P.Name);
  if (ADetails && Admits(csEN16931)) Text(n, "Description", P.LegalInfo);
  // The condition keeps the organisation element from being opened with nothing to put in it:
  // either there is a registration number, or the trading name is both present and admitted.
  if (!P.LegalRegistration.Value.empty() || (ADetails && Admits(csEN16931) && !P.TradingName.empty())) {
    TeiXmlNode* org = n->Add(kRam, "SpecifiedLegalOrganization");
    Id(org, "ID", P.LegalRegistration);
    if (Admits(csEN16931)) Text(org, "TradingBusinessName", P.TradingName);
  }
  if (ADetails && Admits(csEN16931) && !P.Contact->IsEmpty()) {
    TeiXmlNode* c = n->Add(kRam, "DefinedTradeContact");
    Text(c, "PersonName", P.Contact->Name);
    if (!P.Contact->Phone.empty())
      Text(c->Add(kRam, "TelephoneUniversalCommunication"), "CompleteNumber", P.Contact->Phone);
    if (!P.Contact->Email.empty())
      Text(c->Add(kRam, "EmailURIUniversalCommunication"), "URIID", P.Contact->Email);
  }
  if (AAddress) AddressBlock(n, *P.Address);
  if (ADetails && Admits(csBasicWL) && !P.ElectronicAddress.Value.empty())
    Id(n->Add(kRam, "URIUniversalCommunication"), "URIID", P.ElectronicAddress);
  // The test for a filled VAT number also protects the chained SetAttr call, which uses the result
  // of AddText without a null test. ReadParty uses the scheme to tell the two registrations apart:
  // "FC" goes to the tax number, other values to the VAT number.
  if (!P.VatId.empty()) n->Add(kRam, "SpecifiedTaxRegistration")->AddText(kRam, "ID", P.VatId)->SetAttr("schemeID", "VA");
  // AName is wrapped in a string_view so that the text is compared; comparing the bare pointer
  // with a literal would compare addresses.
  if (std::string_view(AName) == "SellerTradeParty" && !P.TaxRegistrationId.empty())
    n->Add(kRam, "SpecifiedTaxRegistration")->AddText(kRam, "ID", P.TaxRegistrationId)->SetAttr("schemeID", "FC");
}

void TCiiWriter::WriteAgreement(TeiXmlNode* ATransaction) {
  const TeiInvoice& I = *FInv;
  TeiXmlNode* a = ATransaction->Add(kRam, "ApplicableHeaderTradeAgreement");
  Text(a, "BuyerReference", I.BuyerReference);
  WriteParty(a, "SellerTradeParty", *I.Seller, true, true);
  // The smallest scope carries the buyer without an address, while the seller keeps one in every
  // scope.
  WriteParty(a, "BuyerTradeParty", *I.Buyer, true, FScope != csMinimum);
  // Written by hand instead of through WriteParty, because the representative is reduced to name,
  // address and VAT number here.
  if (Admits(csBasicWL) && !I.TaxRepresentative->IsEmpty()) {
    const TeiParty& P = *I.TaxRepresentative;
    TeiXmlNode* r = a->Add(kRam, "SellerTaxRepresentativeTradeParty");
    Text(r, "Name", P.Name);
    AddressBlock(r, *P.Address);
    if (!P.VatId.empty())
      r->Add(kRam, "SpecifiedTaxRegistration")->AddText(kRam, "ID", P.VatId)->SetAttr("schemeID", "VA");
  }
  if (Admits(csEN16931) && !I.SalesOrderReference.empty())
    Text(a->Add(kRam, "SellerOrderReferencedDocument"), "IssuerAssignedID", I.SalesOrderReference);
  if (!I.PurchaseOrderReference.empty())
    Text(a->Add(kRam, "BuyerOrderReferencedDocument"), "IssuerAssignedID", I.PurchaseOrderReference);
  if (Admits(csBasicWL) && !I.ContractReference.empty())
    Text(a->Add(kRam, "ContractReferencedDocument"), "IssuerAssignedID", I.ContractReference);
  // One element name serves three purposes below: supporting documents, the tender or lot (type
  // code 50) and the invoiced object (130). ReadAgreement tells them apart by the type code alone
  // and treats other codes as documents. A document without a code gets 916, which a later read
  // then returns as its TypeCode.
  if (Admits(csEN16931)) {
    for (const auto& d : I.AdditionalDocuments) {
      TeiXmlNode* r = a->Add(kRam, "AdditionalReferencedDocument");
      Text(r, "IssuerAssignedID", d->Id);
      Text(r, "URIID", d->ExternalUri);
      Text(r, "TypeCode", d->TypeCode.empty() ? std::string("916") : d->TypeCode);
      Text(r, "Name", d->Description);
      if (!d->Content.empty()) {
        TeiXmlNode* b = r->AddText(kRam, "AttachmentBinaryObject", Base64Encode(d->Content));
        b->SetAttr("mimeCode", d->MimeCode);
        b->SetAttr("filename", d->FileName);
      }
    }
    if (!I.TenderOrLotReference.empty()) {
      TeiXmlNode* r = a->Add(kRam, "AdditionalReferencedDocument");
      Text(r, "IssuerAssignedID", I.TenderOrLotReference);
      Text(r, "TypeCode", "50");
    }
    if (!I.InvoicedObject.Value.empty()) {
      TeiXmlNode* r = a->Add(kRam, "AdditionalReferencedDocument");
      Text(r, "IssuerAssignedID", I.InvoicedObject.Value);
      Text(r, "TypeCode", "130");
      Text(r, "ReferenceTypeCode", I.InvoicedObject.Scheme);
    }
    if (!I.ProjectReference.empty()) {
      TeiXmlNode* p = a->Add(kRam, "SpecifiedProcuringProject");
      Text(p, "ID", I.ProjectReference);
      // A project without a name gets a fixed text, so the name element is filled whenever a
      // project is written. Reading the file back returns that text as ProjectName.
      Text(p, "Name", I.ProjectName.empty() ? std::string("Project reference") : I.ProjectName);
    }
  }
}

// The section element is added before the scope test, so the transaction has one in every scope,
// if need be an empty one.
void TCiiWriter::WriteDelivery(TeiXmlNode* ATransaction) {
  const TeiInvoice& I = *FInv;
  TeiXmlNode* d = ATransaction->Add(kRam, "ApplicableHeaderTradeDelivery");
  if (!Admits(csBasicWL)) return;
  if (!I.DeliverToName.empty() || !I.DeliverToLocation.Value.empty() || !I.DeliverToAddress->IsEmpty()) {
    TeiXmlNode* s = d->Add(kRam, "ShipToTradeParty");
    // A location goes into one element only: GlobalID if it has a scheme, a plain ID otherwise.
    // ReadDelivery accepts either and prefers the plain one.
    if (!I.DeliverToLocation.Scheme.empty()) Id(s, "GlobalID", I.DeliverToLocation);
    else Text(s, "ID", I.DeliverToLocation.Value);
    Text(s, "Name", I.DeliverToName);
    AddressBlock(s, *I.DeliverToAddress);
  }
  if (Admits(csExtended) && !I.ShipFrom->IsEmpty()) WriteParty(d, "ShipFromTradeParty", *I.ShipFrom, false, true);
  if (I.ActualDeliveryDate != 0)
    Date(d->Add(kRam, "ActualDeliverySupplyChainEvent"), "OccurrenceDateTime", I.ActualDeliveryDate);
  if (!I.DespatchAdviceReference.empty())
    Text(d->Add(kRam, "DespatchAdviceReferencedDocument"), "IssuerAssignedID", I.DespatchAdviceReference);
  if (Admits(csEN16931) && !I.ReceivingAdviceReference.empty())
    Text(d->Add(kRam, "ReceivingAdviceReferencedDocument"), "IssuerAssignedID", I.ReceivingAdviceReference);
}

// Writes one complete payment means element for a single transfer; ATransfer is null when the
// invoice lists none. Means code, card and debited account belong to the payment as a whole and
// are therefore repeated in each element, which ReadSettlement folds into one payment again.
void TCiiWriter::WritePaymentMeans(TeiXmlNode* ASettlement, const TeiCreditTransfer* ATransfer) {
  const TeiPayment& P = *FInv->Payment;
  TeiXmlNode* m = ASettlement->Add(kRam, "SpecifiedTradeSettlementPaymentMeans");
  Text(m, "TypeCode", P.MeansCode);
  if (Admits(csEN16931)) Text(m, "Information", P.MeansText);
  if (Admits(csEN16931) && !P.CardPan.empty()) {
    TeiXmlNode* card = m->Add(kRam, "ApplicableTradeSettlementFinancialCard");
    Text(card, "ID", P.CardPan);
    Text(card, "CardholderName", P.CardHolder);
  }
  if (!P.DebitedAccount.empty()) Text(m->Add(kRam, "PayerPartyDebtorFinancialAccount"), "IBANID", P.DebitedAccount);
  if (ATransfer && !ATransfer->AccountId.empty()) {
    TeiXmlNode* acc = m->Add(kRam, "PayeePartyCreditorFinancialAccount");
    // The flag is tested twice because the account name has to stand between the two possible
    // numbers: IBANID comes before it, ProprietaryID after it.
    const bool iban = IsIban(ATransfer->AccountId);
    if (iban) Text(acc, "IBANID", ATransfer->AccountId);
    if (Admits(csEN16931)) Text(acc, "AccountName", ATransfer->AccountName);
    if (!iban) Text(acc, "ProprietaryID", ATransfer->AccountId);
  }
  if (ATransfer && Admits(csEN16931) && !ATransfer->ServiceProviderId.empty())
    Text(m->Add(kRam, "PayeeSpecifiedCreditorFinancialInstitution"), "BICID", ATransfer->ServiceProviderId);
}

// The order of the blocks is the sequence the schema demands, which is why the scope tests recur
// instead of being gathered into one block. Blocks the scope does not admit are skipped; the
// currency and the closing totals are written in every scope.
void TCiiWriter::WriteSettlement(TeiXmlNode* ATransaction) {
  const TeiInvoice& I = *FInv;
  const TeiPayment& pay = *I.Payment;
  TeiXmlNode* s = ATransaction->Add(kRam, "ApplicableHeaderTradeSettlement");
  const bool w = Admits(csBasicWL);
  if (w) {
    Text(s, "CreditorReferenceID", pay.CreditorId);
    Text(s, "PaymentReference", pay.RemittanceInfo);
    Text(s, "TaxCurrencyCode", I.TaxCurrencyCode);
  }
  Text(s, "InvoiceCurrencyCode", I.CurrencyCode);
  if (Admits(csExtended)) {
    if (!I.Invoicer->IsEmpty()) WriteParty(s, "InvoicerTradeParty", *I.Invoicer, false, true);
    if (!I.Invoicee->IsEmpty()) WriteParty(s, "InvoiceeTradeParty", *I.Invoicee, false, true);
  }
  if (w && !I.Payee->IsEmpty()) {
    const TeiParty& P = *I.Payee;
    TeiXmlNode* p = s->Add(kRam, "PayeeTradeParty");
    // The schema wants every "ID" before the first "GlobalID", whatever the list order.
    for (const TeiId& id : P.Identifiers)
      if (id.Scheme.empty()) Text(p, "ID", id.Value);
    for (const TeiId& id : P.Identifiers)
      if (!id.Scheme.empty()) Id(p, "GlobalID", id);
    Text(p, "Name", P.Name);
    if (!P.LegalRegistration.Value.empty()) Id(p->Add(kRam, "SpecifiedLegalOrganization"), "ID", P.LegalRegistration);
  }
  if (w && !pay.MeansCode.empty()) {
    // A payment without transfers, such as one by card, still needs one element for its means
    // code. With three transfers there are three elements and no extra one.
    if (pay.CreditTransfers.empty()) WritePaymentMeans(s, nullptr);
    for (const TeiCreditTransfer& t : pay.CreditTransfers) WritePaymentMeans(s, &t);
  }
  if (w) {
    // The tax point date belongs to the invoice, not to a VAT entry, so it is written once, in the
    // first entry. The reader takes the first date it finds.
    bool first = true;
    for (const auto& v : I.VatBreakdown) {
      TeiXmlNode* t = s->Add(kRam, "ApplicableTradeTax");
      Amount(t, "CalculatedAmount", v->TaxAmount, true);
      Text(t, "TypeCode", "VAT");
      Text(t, "ExemptionReason", v->ExemptionReason);
      Amount(t, "BasisAmount", v->TaxableAmount, true);
      Text(t, "CategoryCode", v->Category);
      Text(t, "ExemptionReasonCode", v->ExemptionCode);
      if (first && I.TaxPointDate != 0) DateIn(t->Add(kRam, "TaxPointDate"), kUdt, "DateString", I.TaxPointDate);
      first = false;
      // An entry's own code wins; an empty one takes the code of the invoice. With 35 on the
      // invoice and none on the entry, 29 is written. ReadSettlement undoes this by clearing entry
      // codes equal to the invoice's.
      Text(t, "DueDateTypeCode", ToUntdid2475(v->DueDateCode.empty() ? I.VatPointDateCode : v->DueDateCode));
      Number(t, "RateApplicablePercent", v->Rate);
    }
    if (I.PeriodStart != 0 || I.PeriodEnd != 0) {
      TeiXmlNode* p = s->Add(kRam, "BillingSpecifiedPeriod");
      Date(p, "StartDateTime", I.PeriodStart);
      Date(p, "EndDateTime", I.PeriodEnd);
    }
    for (const auto& a : I.AllowanceCharges) {
      TeiXmlNode* ac = s->Add(kRam, "SpecifiedTradeAllowanceCharge");
      Indicator(ac, a->IsCharge);
      Number(ac, "CalculationPercent", a->Percentage);
      Amount(ac, "BasisAmount", a->BaseAmount);
      Amount(ac, "ActualAmount", a->Amount);
      Text(ac, "ReasonCode", a->ReasonCode);
      Text(ac, "Reason", a->Reason);
      TeiXmlNode* ct = ac->Add(kRam, "CategoryTradeTax");
      Text(ct, "TypeCode", "VAT");
      Text(ct, "CategoryCode", a->VatCategory);
      Number(ct, "RateApplicablePercent", a->VatRate);
    }
    // This block holds the plain terms, the due date and the direct debit mandate. It goes ahead
    // of the extended terms below because ReadSettlement takes a first block without a discount
    // for the invoice's own terms.
    if (!I.PaymentTermsText.empty() || I.DueDate != 0 || !pay.MandateId.empty()) {
      TeiXmlNode* t = s->Add(kRam, "SpecifiedTradePaymentTerms");
      Text(t, "Description", I.PaymentTermsText);
      Date(t, "DueDateDateTime", I.DueDate);
      Text(t, "DirectDebitMandateID", pay.MandateId);
    }
  }
  if (Admits(csExtended))
    for (const TeiPaymentTerm& pt : I.PaymentTerms) {
      TeiXmlNode* t = s->Add(kRam, "SpecifiedTradePaymentTerms");
      Text(t, "Description", pt.Description);
      Date(t, "DueDateDateTime", pt.DueDate);
      if (pt.DiscountPercent.HasValue()) {
        TeiXmlNode* d = t->Add(kRam, "ApplicableTradePaymentDiscountTerms");
        // Zero days means that no period is known, so the measure is left out; reading gives 0
        // again.
        if (pt.DiscountDays > 0)
          d->AddText(kRam, "BasisPeriodMeasure", std::to_string(pt.DiscountDays))->SetAttr("unitCode", "DAY");
        Amount(d, "BasisAmount", pt.DiscountBase);
        Number(d, "CalculationPercent", pt.DiscountPercent);
        Amount(d, "ActualDiscountAmount", pt.DiscountAmount);
      }
    }
  if (!I.ThirdPartyPayments.empty())
    EiAddWarning(FWarnings, "Drittzahlungen (BG-DEX-09) gibt es nur in XRechnung UBL; sie wurden weggelassen.");

  // Amounts with the final true are written as 0.00 when unset: line total, tax basis, grand total
  // and amount due. The others appear only when the model has a value. The sequence is fixed, with
  // the rounding amount between the tax totals and the grand total.
  TeiXmlNode* sum = s->Add(kRam, "SpecifiedTradeSettlementHeaderMonetarySummation");
  if (w) {
    Amount(sum, "LineTotalAmount", I.LineTotal, true);
    Amount(sum, "ChargeTotalAmount", I.ChargeTotal);
    Amount(sum, "AllowanceTotalAmount", I.AllowanceTotal);
  }
  Amount(sum, "TaxBasisTotalAmount", I.TaxExclusiveAmount, true);
  // Up to two elements of this name may follow each other, one in the invoice currency and one in
  // the tax currency. The currencyID attribute is what tells them apart on reading, so both carry
  // it.
  if (I.TaxTotal.HasValue()) sum->AddText(kRam, "TaxTotalAmount", I.TaxTotal.ToString(2))->SetAttr("currencyID", I.CurrencyCode);
  if (I.TaxTotalInTaxCurrency.HasValue() && !I.TaxCurrencyCode.empty())
    sum->AddText(kRam, "TaxTotalAmount", I.TaxTotalInTaxCurrency.ToString(2))->SetAttr("currencyID", I.TaxCurrencyCode);
  if (Admits(csEN16931)) Amount(sum, "RoundingAmount", I.RoundingAmount);
  Amount(sum, "GrandTotalAmount", I.TaxInclusiveAmount, true);
  if (w) Amount(sum, "TotalPrepaidAmount", I.PrepaidAmount);
  Amount(sum, "DuePayableAmount", I.PayableAmount, true);

  if (I.PrecedingInvoices.size() > 1)
    EiAddWarning(FWarnings, "CII erlaubt nur eine vorherige Rechnung (BG-3); weitere wurden weggelassen.");
  if (w && !I.PrecedingInvoices.empty()) {
    const TeiPrecedingInvoice& p = I.PrecedingInvoices.front();
    TeiXmlNode* r = s->Add(kRam, "InvoiceReferencedDocument");
    Text(r, "IssuerAssignedID", p.Id);
    if (p.IssueDate != 0) DateIn(r->Add(kRam, "FormattedIssueDateTime"), kQdt, "DateTimeString", p.IssueDate);
  }
  if (w && !I.BuyerAccountingReference.empty())
    Text(s->Add(kRam, "ReceivableSpecifiedTradeAccountingAccount"), "ID", I.BuyerAccountingReference);
}

// Creates a new writer for the call, so no state is shared between calls. The caller owns the
// returned document.
std::unique_ptr<TeiXmlDocument> EiWriteCii(const TeiInvoice& AInvoice, TeiCiiScope AScope,
                                           std::vector<std::string>* AWarnings) {
  TCiiWriter writer;
  return writer.Run(AInvoice, AScope, AWarnings);
}

// ---- reading ----

namespace {

using N = const TeiXmlNode*;

// Calls are nested, as in F(F(E, "x"), "y"), so the reader depends on Find taking a null node when
// an optional element is missing.
N F(N ANode, std::string_view AName) { return TeiXmlNode::Find(ANode, kRam, AName); }

// Text of the first element along a "/"-separated path of ram names.
std::string T(N ANode, std::string_view APath) {
  // For "A/B" the first round steps to child A and cuts the path to "B"; the second finds no slash
  // and returns the text of that child. A missing step makes ANode null, which ends the loop with
  // an empty string, as does a null start node. The walk follows the first match at each step and
  // does not go back to try a second A.
  while (ANode) {
    const size_t slash = APath.find('/');
    if (slash == std::string_view::npos) return TeiXmlNode::ChildText(ANode, kRam, APath);
    ANode = F(ANode, APath.substr(0, slash));
    APath.remove_prefix(slash + 1);
  }
  return std::string();
}

TeiDecimal Dec(N ANode, std::string_view APath) { return EiDecimalOf(T(ANode, APath)); }

// Gives 0 for a missing element, the model's value for "no date". The three lookups cover the
// places DateIn writes to: the usual date string, the tax point date's DateString and the
// preceding invoice's string in the qdt namespace.
TDate DateOf(N E) {
  if (!E) return 0;
  N d = TeiXmlNode::Find(E, kUdt, "DateTimeString");
  if (!d) d = TeiXmlNode::Find(E, kUdt, "DateString");
  if (!d) d = TeiXmlNode::Find(E, kQdt, "DateTimeString");
  if (!d) return 0;
  // A month (610) or week (616) is no day, and no faulty one either.
  const std::string format = d->Attr("format");
  // A month such as "202403" with format 610 has six characters and gives 0. Text of eight or more
  // characters is parsed whatever the format says, and text without a format goes to the parser at
  // any length.
  if (!format.empty() && format != "102" && d->Text().size() < 8) return 0;
  return EiParseDate(d->Text());
}

TeiId IdOf(N E) { return E ? TeiId::Create(E->Text(), E->Attr("", "schemeID")) : TeiId(); }

// Only "true", in any letter case, counts as a charge. A missing indicator or other text makes the
// entry an allowance.
bool IsChargeOf(N E) {
  const std::string t = TeiXmlNode::ChildText(F(E, "ChargeIndicator"), kUdt, "Indicator");
  if (t.size() != 4) return false;
  std::string low = t;
  for (char& c : low)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return low == "true";
}

// A missing block leaves the address untouched; a present one overwrites every field, with empty
// text for missing elements.
void ReadAddress(N E, TeiAddress& A) {
  if (!E) return;
  A.PostCode = T(E, "PostcodeCode");
  A.Line1 = T(E, "LineOne");
  A.Line2 = T(E, "LineTwo");
  A.Line3 = T(E, "LineThree");
  A.City = T(E, "CityName");
  A.CountryCode = T(E, "CountryID");
  A.Subdivision = T(E, "CountrySubDivisionName");
}

// Identifiers are appended, not replaced, so the party is expected to be new. Those from ID come
// before those from GlobalID, matching the order WriteParty uses.
void ReadParty(N E, TeiParty& P) {
  if (!E) return;
  for (N id : TeiXmlNode::FindAll(E, kRam, "ID")) P.Identifiers.push_back(IdOf(id));
  for (N id : TeiXmlNode::FindAll(E, kRam, "GlobalID")) P.Identifiers.push_back(IdOf(id));
  P.Name = T(E, "Name");
  P.LegalInfo = T(E, "Description");
  if (N org = F(E, "SpecifiedLegalOrganization")) {
    if (N id = F(org, "ID")) P.LegalRegistration = IdOf(id);
    P.TradingName = T(org, "TradingBusinessName");
  }
  if (N c = F(E, "DefinedTradeContact")) {
    P.Contact->Name = T(c, "PersonName");
    // The department stands in when no person is named; it is not kept as a field of its own.
    if (P.Contact->Name.empty()) P.Contact->Name = T(c, "DepartmentName");
    P.Contact->Phone = T(c, "TelephoneUniversalCommunication/CompleteNumber");
    P.Contact->Email = T(c, "EmailURIUniversalCommunication/URIID");
  }
  ReadAddress(F(E, "PostalTradeAddress"), *P.Address);
  if (N uri = F(F(E, "URIUniversalCommunication"), "URIID")) P.ElectronicAddress = IdOf(uri);
  for (N reg : TeiXmlNode::FindAll(E, kRam, "SpecifiedTaxRegistration")) {
    N id = F(reg, "ID");
    if (!id) continue;
    if (id->Attr("", "schemeID") == "FC") P.TaxRegistrationId = id->Text();
    else P.VatId = id->Text();
  }
}

// Shared by line and document level. It leaves the VAT category and rate alone, because at
// document level ReadSettlement reads them from an element that lines do not have read.
void ReadAllowanceCharge(N E, TeiAllowanceCharge& A) {
  A.IsCharge = IsChargeOf(E);
  A.Percentage = Dec(E, "CalculationPercent");
  A.BaseAmount = Dec(E, "BasisAmount");
  A.Amount = Dec(E, "ActualAmount");
  A.ReasonCode = T(E, "ReasonCode");
  A.Reason = T(E, "Reason");
}

// Called for the gross price first and the net price second, so the net price's basis wins where
// both give one. Where the net price has none, the one from the gross price remains, because
// nothing is assigned without a BasisQuantity.
void ReadPriceBasis(N APrice, TeiInvoiceLine& L) {
  if (N q = F(APrice, "BasisQuantity")) {
    L.PriceBaseQuantity = EiDecimalOf(q->Text());
    L.PriceBaseUnitCode = q->Attr("", "unitCode");
  }
}

// Fills one line from its own element and takes no notice of nesting; ReadLines looks up the
// parent afterwards. Blocks missing from the file leave their fields as the model initialised
// them.
void ReadLine(N E, TeiInvoiceLine& L) {
  N ld = F(E, "AssociatedDocumentLineDocument");
  L.Id = T(ld, "LineID");
  L.LineStatusCode = T(ld, "LineStatusReasonCode");
  L.Note = T(ld, "IncludedNote/Content");
  if (N p = F(E, "SpecifiedTradeProduct")) {
    if (N g = F(p, "GlobalID")) L.StandardItemId = IdOf(g);
    L.SellerItemId = T(p, "SellerAssignedID");
    L.BuyerItemId = T(p, "BuyerAssignedID");
    L.ItemName = T(p, "Name");
    L.ItemDescription = T(p, "Description");
    for (N c : TeiXmlNode::FindAll(p, kRam, "ApplicableProductCharacteristic"))
      L.Attributes.push_back({T(c, "Description"), T(c, "Value")});
    for (N c : TeiXmlNode::FindAll(p, kRam, "DesignatedProductClassification"))
      if (N code = F(c, "ClassCode"))
        L.Classifications.push_back(TeiId{code->Text(), code->Attr("", "listID"), code->Attr("", "listVersionID")});
    L.OriginCountry = T(p, "OriginTradeCountry/ID");
  }
  if (N a = F(E, "SpecifiedLineTradeAgreement")) {
    L.OrderLineReference = T(a, "BuyerOrderReferencedDocument/LineID");
    if (N gp = F(a, "GrossPriceProductTradePrice")) {
      L.GrossPrice = Dec(gp, "ChargeAmount");
      if (N ac = F(gp, "AppliedTradeAllowanceCharge")) L.PriceDiscount = Dec(ac, "ActualAmount");
      ReadPriceBasis(gp, L);
    }
    if (N np = F(a, "NetPriceProductTradePrice")) {
      L.NetPrice = Dec(np, "ChargeAmount");
      ReadPriceBasis(np, L);
    }
  }
  if (N q = F(F(E, "SpecifiedLineTradeDelivery"), "BilledQuantity")) {
    L.Quantity = EiDecimalOf(q->Text());
    L.UnitCode = q->Attr("", "unitCode");
  }
  if (N s = F(E, "SpecifiedLineTradeSettlement")) {
    if (N tax = F(s, "ApplicableTradeTax")) {
      L.VatCategory = T(tax, "CategoryCode");
      L.VatRate = Dec(tax, "RateApplicablePercent");
    }
    if (N per = F(s, "BillingSpecifiedPeriod")) {
      L.PeriodStart = DateOf(F(per, "StartDateTime"));
      L.PeriodEnd = DateOf(F(per, "EndDateTime"));
    }
    for (N ac : TeiXmlNode::FindAll(s, kRam, "SpecifiedTradeAllowanceCharge")) {
      L.AllowanceCharges.push_back(std::make_unique<TeiAllowanceCharge>());
      ReadAllowanceCharge(ac, *L.AllowanceCharges.back());
    }
    L.NetAmount = Dec(s, "SpecifiedTradeSettlementLineMonetarySummation/LineTotalAmount");
    // References with other type codes are skipped at line level. If several carry 130, the last
    // one is kept.
    for (N d : TeiXmlNode::FindAll(s, kRam, "AdditionalReferencedDocument"))
      if (T(d, "TypeCode") == "130") L.ObjectId = TeiId::Create(T(d, "IssuerAssignedID"), T(d, "ReferenceTypeCode"));
    L.AccountingReference = T(s, "ReceivableSpecifiedTradeAccountingAccount/ID");
  }
}

// Rebuilds the tree from the flat list in one pass, with a map from line number to the line read
// last under it. A line whose parent is empty, unknown, itself or listed further down becomes a
// top-level line, so no line is lost.
void ReadLines(N ATransaction, TeiInvoice& I) {
  struct TEntry {
    TeiInvoiceLine* Line;
    int32_t Depth;  // 0 for a top-level line
  };
  std::unordered_map<std::string, TEntry> byId;
  for (N e : TeiXmlNode::FindAll(ATransaction, kRam, "IncludedSupplyChainTradeLineItem")) {
    auto line = std::make_unique<TeiInvoiceLine>();
    ReadLine(e, *line);
    const std::string parentId = T(F(e, "AssociatedDocumentLineDocument"), "ParentLineID");
    // The plain pointer is taken before the line is moved away. It stays valid because moving a
    // unique_ptr, or growing the vector that holds it, does not move the line itself.
    TeiInvoiceLine* raw = line.get();
    int32_t depth = 0;
    // The end iterator stands for "no parent". For a limit of 3, depths 0 to 2 are possible: a
    // child of a line at depth 1 gets depth 2, while a child of a line at depth 2 goes to the top
    // and starts again at 0.
    auto parent = parentId.empty() || parentId == line->Id ? byId.end() : byId.find(parentId);
    // A parent at the last level would nest the line too deep: it stays at the top.
    if (parent != byId.end() && parent->second.Depth < kEiCiiMaxLineDepth - 1) {
      depth = parent->second.Depth + 1;
      parent->second.Line->SubLines.push_back(std::move(line));
    } else {
      I.Lines().push_back(std::move(line));
    }
    // Entered after the parent lookup, so a line cannot find itself. A repeated number replaces
    // the earlier entry, and sub-lines that follow are attached to the later line.
    byId[raw->Id] = TEntry{raw, depth};
  }
}

void ReadAgreement(N A, TeiInvoice& I) {
  I.BuyerReference = T(A, "BuyerReference");
  ReadParty(F(A, "SellerTradeParty"), *I.Seller);
  ReadParty(F(A, "BuyerTradeParty"), *I.Buyer);
  ReadParty(F(A, "SellerTaxRepresentativeTradeParty"), *I.TaxRepresentative);
  I.SalesOrderReference = T(A, "SellerOrderReferencedDocument/IssuerAssignedID");
  I.PurchaseOrderReference = T(A, "BuyerOrderReferencedDocument/IssuerAssignedID");
  I.ContractReference = T(A, "ContractReferencedDocument/IssuerAssignedID");
  for (N d : TeiXmlNode::FindAll(A, kRam, "AdditionalReferencedDocument")) {
    // The code decides where the reference goes: 50 and 130 fill single fields, so a later one
    // overwrites an earlier one, while other codes, the empty one included, add a supporting
    // document.
    const std::string code = T(d, "TypeCode");
    if (code == "50") {
      I.TenderOrLotReference = T(d, "IssuerAssignedID");
    } else if (code == "130") {
      I.InvoicedObject = TeiId::Create(T(d, "IssuerAssignedID"), T(d, "ReferenceTypeCode"));
    } else {
      TeiDocumentReference* r = I.AddDocument();
      r->Id = T(d, "IssuerAssignedID");
      r->TypeCode = code;
      r->ExternalUri = T(d, "URIID");
      r->Description = T(d, "Name");
      if (N b = F(d, "AttachmentBinaryObject")) {
        // Undecodable text gives an attachment without content.
        r->Content = Base64Decode(b->Text());
        r->MimeCode = b->Attr("", "mimeCode");
        r->FileName = b->Attr("", "filename");
      }
    }
  }
  if (N p = F(A, "SpecifiedProcuringProject")) {
    I.ProjectReference = T(p, "ID");
    I.ProjectName = T(p, "Name");
  }
}

void ReadDelivery(N D, TeiInvoice& I) {
  if (!D) return;
  if (N s = F(D, "ShipToTradeParty")) {
    N loc = F(s, "ID");
    if (!loc) loc = F(s, "GlobalID");
    if (loc) I.DeliverToLocation = IdOf(loc);
    I.DeliverToName = T(s, "Name");
    ReadAddress(F(s, "PostalTradeAddress"), *I.DeliverToAddress);
  }
  ReadParty(F(D, "ShipFromTradeParty"), *I.ShipFrom);
  I.ActualDeliveryDate = DateOf(F(F(D, "ActualDeliverySupplyChainEvent"), "OccurrenceDateTime"));
  I.DespatchAdviceReference = T(D, "DespatchAdviceReferencedDocument/IssuerAssignedID");
  I.ReceivingAdviceReference = T(D, "ReceivingAdviceReferencedDocument/IssuerAssignedID");
}

// The currencies near the top must be read before the totals at the end, which compare their own
// currency with them. A missing section leaves the invoice as it is.
void ReadSettlement(N S, TeiInvoice& I) {
  if (!S) return;
  TeiPayment& pay = *I.Payment;
  pay.CreditorId = T(S, "CreditorReferenceID");
  pay.RemittanceInfo = T(S, "PaymentReference");
  I.TaxCurrencyCode = T(S, "TaxCurrencyCode");
  I.CurrencyCode = T(S, "InvoiceCurrencyCode");
  ReadParty(F(S, "InvoicerTradeParty"), *I.Invoicer);
  ReadParty(F(S, "InvoiceeTradeParty"), *I.Invoicee);
  ReadParty(F(S, "PayeeTradeParty"), *I.Payee);
  // Several elements are merged into one payment: the means code comes from the last one, the text
  // from the last that has one, and each payee account adds a transfer. This reverses
  // WriteSettlement, which repeats the element for each transfer.
  for (N m : TeiXmlNode::FindAll(S, kRam, "SpecifiedTradeSettlementPaymentMeans")) {
    pay.MeansCode = T(m, "TypeCode");
    if (std::string info = T(m, "Information"); !info.empty()) pay.MeansText = std::move(info);
    if (N card = F(m, "ApplicableTradeSettlementFinancialCard")) {
      pay.CardPan = T(card, "ID");
      pay.CardHolder = T(card, "CardholderName");
    }
    if (N debtor = F(m, "PayerPartyDebtorFinancialAccount")) pay.DebitedAccount = T(debtor, "IBANID");
    if (N acc = F(m, "PayeePartyCreditorFinancialAccount")) {
      TeiCreditTransfer t;
      t.AccountId = T(acc, "IBANID");
      // Both kinds of account number end up in AccountId; WritePaymentMeans decides again by shape
      // which element to use.
      if (t.AccountId.empty()) t.AccountId = T(acc, "ProprietaryID");
      t.AccountName = T(acc, "AccountName");
      t.ServiceProviderId = T(m, "PayeeSpecifiedCreditorFinancialInstitution/BICID");
      pay.CreditTransfers.push_back(std::move(t));
    }
  }
  for (N tax : TeiXmlNode::FindAll(S, kRam, "ApplicableTradeTax")) {
    TeiVatBreakdown* v = I.AddVat();
    v->TaxAmount = Dec(tax, "CalculatedAmount");
    v->ExemptionReason = T(tax, "ExemptionReason");
    v->TaxableAmount = Dec(tax, "BasisAmount");
    v->Category = T(tax, "CategoryCode");
    v->ExemptionCode = T(tax, "ExemptionReasonCode");
    v->DueDateCode = FromUntdid2475(T(tax, "DueDateTypeCode"));
    v->Rate = Dec(tax, "RateApplicablePercent");
    if (I.TaxPointDate == 0) I.TaxPointDate = DateOf(F(tax, "TaxPointDate"));
    // The first code found becomes the invoice's, and the loop below clears it from the entries
    // that share it. File codes 29, 29 and 5 become 35, 35 and 3, giving 35 for the invoice, two
    // empty entries and one with its own 3.
    if (I.VatPointDateCode.empty()) I.VatPointDateCode = v->DueDateCode;
  }
  for (auto& v : I.VatBreakdown)
    if (v->DueDateCode == I.VatPointDateCode) v->DueDateCode.clear();
  if (N per = F(S, "BillingSpecifiedPeriod")) {
    I.PeriodStart = DateOf(F(per, "StartDateTime"));
    I.PeriodEnd = DateOf(F(per, "EndDateTime"));
  }
  for (N e : TeiXmlNode::FindAll(S, kRam, "SpecifiedTradeAllowanceCharge")) {
    // The false is provisional: ReadAllowanceCharge sets IsCharge from the indicator in the file.
    TeiAllowanceCharge* a = I.AddAllowanceCharge(false);
    ReadAllowanceCharge(e, *a);
    a->VatCategory = T(e, "CategoryTradeTax/CategoryCode");
    a->VatRate = Dec(e, "CategoryTradeTax/RateApplicablePercent");
  }
  // The model has no type for logistics charges, so they are stored as ordinary charges, and the
  // writer would put them out as SpecifiedTradeAllowanceCharge.
  for (N e : TeiXmlNode::FindAll(S, kRam, "SpecifiedLogisticsServiceCharge")) {
    TeiAllowanceCharge* a = I.AddAllowanceCharge(true);
    a->IsCharge = true;
    a->Amount = Dec(e, "AppliedAmount");
    a->Reason = T(e, "Description");
    a->VatCategory = T(e, "AppliedTradeTax/CategoryCode");
    a->VatRate = Dec(e, "AppliedTradeTax/RateApplicablePercent");
  }
  bool first = true;
  for (N e : TeiXmlNode::FindAll(S, kRam, "SpecifiedTradePaymentTerms")) {
    N disc = F(e, "ApplicableTradePaymentDiscountTerms");
    // A first block without a discount supplies the invoice's own terms and is not added to
    // PaymentTerms. A first block with a discount does both: it fills the invoice's text and due
    // date and is kept as a term. Later blocks are only added to the list.
    if (first && !disc) {
      I.PaymentTermsText = T(e, "Description");
      I.DueDate = DateOf(F(e, "DueDateDateTime"));
      if (std::string m = T(e, "DirectDebitMandateID"); !m.empty()) pay.MandateId = std::move(m);
      first = false;
      continue;
    }
    TeiPaymentTerm t;
    t.Description = T(e, "Description");
    t.DueDate = DateOf(F(e, "DueDateDateTime"));
    if (first) {
      if (I.PaymentTermsText.empty()) I.PaymentTermsText = t.Description;
      if (I.DueDate == 0) I.DueDate = t.DueDate;
      first = false;
    }
    if (disc) {
      const std::string days = T(disc, "BasisPeriodMeasure");
      int32_t d = 0;
      // The whole text has to be an integer: "14" gives 14, while "14 days", "14.0" and an empty
      // text give 0, which the writer treats as no period.
      const auto res = std::from_chars(days.data(), days.data() + days.size(), d);
      t.DiscountDays = res.ec == std::errc() && res.ptr == days.data() + days.size() ? d : 0;
      t.DiscountBase = Dec(disc, "BasisAmount");
      t.DiscountPercent = Dec(disc, "CalculationPercent");
      t.DiscountAmount = Dec(disc, "ActualDiscountAmount");
    }
    I.PaymentTerms.push_back(std::move(t));
  }
  if (N sum = F(S, "SpecifiedTradeSettlementHeaderMonetarySummation")) {
    I.LineTotal = Dec(sum, "LineTotalAmount");
    I.ChargeTotal = Dec(sum, "ChargeTotalAmount");
    I.AllowanceTotal = Dec(sum, "AllowanceTotalAmount");
    I.TaxExclusiveAmount = Dec(sum, "TaxBasisTotalAmount");
    I.RoundingAmount = Dec(sum, "RoundingAmount");
    I.TaxInclusiveAmount = Dec(sum, "GrandTotalAmount");
    I.PrepaidAmount = Dec(sum, "TotalPrepaidAmount");
    I.PayableAmount = Dec(sum, "DuePayableAmount");
    for (N t : TeiXmlNode::FindAll(sum, kRam, "TaxTotalAmount")) {
      const std::string cur = t->Attr("", "currencyID");
      // Profiles without "TaxCurrencyCode" still carry the second total: its own
      // currency then names the tax currency, so the amount is not taken for the
      // invoice-currency total.
      if (I.TaxCurrencyCode.empty() && !cur.empty() && cur != I.CurrencyCode) I.TaxCurrencyCode = cur;
      // With EUR as invoice currency and no tax currency in the file, a total in EUR goes to
      // TaxTotal; one in USD then sets the tax currency to USD and goes to TaxTotalInTaxCurrency.
      // A total without a currency, or a tax currency equal to the invoice currency, ends in
      // TaxTotal.
      if (!I.TaxCurrencyCode.empty() && cur == I.TaxCurrencyCode && cur != I.CurrencyCode)
        I.TaxTotalInTaxCurrency = EiDecimalOf(t->Text());
      else
        I.TaxTotal = EiDecimalOf(t->Text());
    }
  }
  for (N r : TeiXmlNode::FindAll(S, kRam, "InvoiceReferencedDocument"))
    I.PrecedingInvoices.push_back({T(r, "IssuerAssignedID"), DateOf(F(r, "FormattedIssueDateTime"))});
  I.BuyerAccountingReference = T(S, "ReceivableSpecifiedTradeAccountingAccount/ID");
}

}  // namespace

// Compares namespace and local name, so the prefix used in the file does not matter. A null
// document or one without a root gives false.
bool EiIsCii(const TeiXmlDocument* ADoc) {
  const TeiXmlNode* r = ADoc ? ADoc->Root() : nullptr;
  return r && r->NamespaceURI() == kEiCiiRsm && r->LocalName() == "CrossIndustryInvoice";
}

// Throws EeiXmlError for another root element; beyond that, missing sections leave their part of
// the model unfilled. If a step throws, the partly filled invoice is freed with its unique_ptr.
// The caller owns the result.
std::unique_ptr<TeiInvoice> EiReadCii(const TeiXmlDocument& ADoc) {
  if (!EiIsCii(&ADoc)) throw EeiXmlError("Kein CII-Rechnungsdokument (CrossIndustryInvoice)");
  auto inv = std::make_unique<TeiInvoice>();
  TeiInvoice& I = *inv;
  N root = ADoc.Root();
  N ctx = TeiXmlNode::Find(root, kRsm, "ExchangedDocumentContext");
  I.BusinessProcess = T(ctx, "BusinessProcessSpecifiedDocumentContextParameter/ID");
  I.GuidelineId = T(ctx, "GuidelineSpecifiedDocumentContextParameter/ID");
  N ed = TeiXmlNode::Find(root, kRsm, "ExchangedDocument");
  I.Id = T(ed, "ID");
  I.TypeCode = T(ed, "TypeCode");
  I.IssueDate = DateOf(F(ed, "IssueDateTime"));
  for (N n : TeiXmlNode::FindAll(ed, kRam, "IncludedNote")) I.AddNote(T(n, "Content"), T(n, "SubjectCode"));
  N tx = TeiXmlNode::Find(root, kRsm, "SupplyChainTradeTransaction");
  ReadLines(tx, I);
  ReadAgreement(F(tx, "ApplicableHeaderTradeAgreement"), I);
  ReadDelivery(F(tx, "ApplicableHeaderTradeDelivery"), I);
  ReadSettlement(F(tx, "ApplicableHeaderTradeSettlement"), I);
  // Works on the XML document, not on the model, because details such as the original wording of a
  // value or repeated elements are no longer visible in the filled invoice.
  inv->SourceFindings = EiJudgeCiiSource(ADoc);
  return inv;
}
