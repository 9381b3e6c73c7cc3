// An invoice that fills every field the CII writer carries, shared by the CII tests.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/model/zefEInvoice.Util.h"

namespace zef::test {

// Builds one densely filled invoice in memory. MakeFullInvoice sets the header, passes its parties
// to FillParty and its lines to FillLine, then adds payment, totals, VAT entries and documents.
// Amounts are fixed literals that agree with each other for two lines; nothing is computed, so
// changing one figure means changing those that depend on it. Dec and Day turn the literals into
// decimals and dates.
inline TeiDecimal Dec(const char* s) { return TeiDecimal::Parse(s); }
inline TDate Day(const char* s) { return EiParseDate(s); }

// The tag goes into the name, registration and mail address, so a party written in another party's
// place shows up in a comparison. The VAT id and postal address are the same for each party and
// cannot reveal such a mix-up.
inline void FillParty(TeiParty& P, const std::string& tag, bool withIds) {
  P.Name = tag + " GmbH";
  P.TradingName = tag + " Handel";
  if (withIds) {
    // One identifier without a scheme and one with a scheme, so that both forms get written.
    P.Identifiers.push_back(TeiId::Create(tag + "-1", ""));
    P.Identifiers.push_back(TeiId::Create("4000001123452", "0088"));
  }
  P.LegalRegistration = TeiId::Create("HRB " + tag, "0002");
  P.VatId = "DE123456789";
  P.LegalInfo = "Geschäftsführer: A. Muster";
  P.ElectronicAddress = TeiId::Create(tag + "@example.com", "EM");
  P.Address->Line1 = "Hauptstraße 1";
  P.Address->Line2 = "Hinterhaus";
  P.Address->Line3 = "3. OG";
  P.Address->City = "Berlin";
  P.Address->PostCode = "10115";
  P.Address->Subdivision = "BE";
  P.Address->CountryCode = "DE";
  P.Contact->Name = "Erika " + tag;
  P.Contact->Phone = "+49 30 123456";
  P.Contact->Email = "erika@example.com";
}

// The figures fit together: 2.5 × 100.00 = 250, less the 5 allowance, gives the net amount 245.00.
// The net price is the gross price 110.5 less the discount 10.5.
inline void FillLine(TeiInvoiceLine& L, const std::string& id) {
  L.Id = id;
  L.Note = "Hinweis zu " + id;
  L.ObjectId = TeiId::Create("OBJ-" + id, "AAB");
  L.Quantity = Dec("2.5");
  L.UnitCode = "HUR";
  L.NetAmount = Dec("245.00");
  L.OrderLineReference = "7";
  L.AccountingReference = "4711";
  L.PeriodStart = Day("2024-01-01");
  L.PeriodEnd = Day("2024-01-31");
  auto ac = std::make_unique<TeiAllowanceCharge>();
  ac->IsCharge = false;
  // 2 % of the base 250 is 5. Changing it shifts NetAmount here and LineTotal in MakeFullInvoice.
  ac->Amount = Dec("5");
  ac->BaseAmount = Dec("250");
  ac->Percentage = Dec("2");
  ac->Reason = "Rabatt";
  ac->ReasonCode = "95";
  // The line takes ownership here; ac is null afterwards.
  L.AllowanceCharges.push_back(std::move(ac));
  L.NetPrice = Dec("100.00");
  L.GrossPrice = Dec("110.5");
  L.PriceDiscount = Dec("10.5");
  L.PriceBaseQuantity = Dec("1");
  L.PriceBaseUnitCode = "HUR";
  L.VatCategory = "S";
  L.VatRate = Dec("19");
  L.ItemName = "Beratung " + id;
  L.ItemDescription = "Beratung vor Ort";
  L.SellerItemId = "S-" + id;
  L.BuyerItemId = "B-" + id;
  L.StandardItemId = TeiId::Create("4012345000001", "0160");
  L.Classifications.push_back(TeiId{"73110000", "STI", "1.0"});
  L.OriginCountry = "DE";
  L.Attributes.push_back({"Farbe", "blau"});
}

// AWithSubLines gives line 2 two sub-lines, the first with a sub-line of its own.
inline std::unique_ptr<TeiInvoice> MakeFullInvoice(bool AWithSubLines, int ALines = 2) {
  auto inv = std::make_unique<TeiInvoice>();
  TeiInvoice& I = *inv;
  I.Id = "RE-2024-0001";
  I.IssueDate = Day("2024-01-15");
  I.TypeCode = "380";
  I.CurrencyCode = "EUR";
  I.TaxCurrencyCode = "USD";
  I.TaxPointDate = Day("2024-01-14");
  I.VatPointDateCode = "432";
  I.DueDate = Day("2024-02-15");
  I.BuyerReference = "04011000-12345-03";
  I.ProjectReference = "PRJ-1";
  I.ProjectName = "Neubau";
  I.ContractReference = "V-2023-7";
  I.PurchaseOrderReference = "PO-99";
  I.SalesOrderReference = "SO-42";
  I.ReceivingAdviceReference = "WE-5";
  I.DespatchAdviceReference = "LS-17";
  I.TenderOrLotReference = "LOS-3";
  I.InvoicedObject = TeiId::Create("ZAEHLER-1", "AUN");
  I.BuyerAccountingReference = "KST-100";
  I.PaymentTermsText = "Zahlbar innerhalb 30 Tagen";
  I.AddNote("Es gelten unsere AGB.", "AAI");
  I.AddNote("Lieferung frei Haus", "");
  I.BusinessProcess = "urn:fdc:peppol.eu:2017:poacc:billing:01:1.0";
  I.GuidelineId = "urn:cen.eu:en16931:2017";
  I.PrecedingInvoices.push_back({"RE-2023-0099", Day("2023-12-01")});
  FillParty(*I.Seller, "Verkaeufer", true);
  I.Seller->TaxRegistrationId = "201/113/40209";
  FillParty(*I.Buyer, "Kaeufer", true);
  FillParty(*I.Payee, "Zahlungsempfaenger", true);
  // Leaves a contact with phone and email but no name. It must follow FillParty, which would set
  // the name again.
  I.Payee->Contact->Name.clear();
  // A scheme-carrying identifier before a plain one still gives a valid document.
  std::swap(I.Payee->Identifiers[0], I.Payee->Identifiers[1]);
  // The one party filled without identifiers.
  FillParty(*I.TaxRepresentative, "Vertreter", false);
  FillParty(*I.ShipFrom, "Versender", true);
  FillParty(*I.Invoicer, "Rechnungssteller", true);
  FillParty(*I.Invoicee, "Rechnungsempfaenger", true);
  I.DeliverToName = "Lager Nord";
  I.DeliverToLocation = TeiId::Create("4000001000005", "0088");
  I.ActualDeliveryDate = Day("2024-01-10");
  I.PeriodStart = Day("2024-01-01");
  I.PeriodEnd = Day("2024-01-31");
  I.DeliverToAddress->Line1 = "Lagerweg 5";
  I.DeliverToAddress->City = "Hamburg";
  I.DeliverToAddress->PostCode = "20095";
  I.DeliverToAddress->CountryCode = "DE";
  TeiPayment& P = *I.Payment;
  P.MeansCode = "58";
  P.MeansText = "SEPA-Überweisung";
  P.RemittanceInfo = "RE-2024-0001";
  P.CreditTransfers.push_back({"DE02120300000000202051", "Verkaeufer GmbH", "BYLADEM1001"});
  // A bare account number with no provider id, next to a complete IBAN and BIC pair.
  P.CreditTransfers.push_back({"12345", "Verkaeufer GmbH", ""});
  P.CardPan = "1234";
  P.CardHolder = "E. Muster";
  P.MandateId = "MANDAT-1";
  P.CreditorId = "DE98ZZZ09999999999";
  P.DebitedAccount = "DE75512108001245126199";
  TeiPaymentTerm term;
  term.Description = "2 % Skonto bei Zahlung binnen 10 Tagen";
  // Ten days after the issue date of 2024-01-15, matching DiscountDays; 2 % of 500.00 gives the
  // discount of 10.00.
  term.DueDate = Day("2024-01-25");
  term.DiscountDays = 10;
  term.DiscountPercent = Dec("2");
  term.DiscountBase = Dec("500.00");
  term.DiscountAmount = Dec("10.00");
  I.PaymentTerms.push_back(term);
  TeiAllowanceCharge* ac = I.AddAllowanceCharge(true);
  // 10 % of the base 100.00; this is also the whole of ChargeTotal below.
  ac->Amount = Dec("10.00");
  ac->BaseAmount = Dec("100.00");
  ac->Percentage = Dec("10");
  ac->VatCategory = "S";
  ac->VatRate = Dec("19");
  ac->Reason = "Versand";
  ac->ReasonCode = "DL";
  for (int i = 1; i <= ALines; ++i) FillLine(*I.AddLine(), std::to_string(i));
  // The parent is the second line, so with fewer than two lines the flag has no effect.
  if (AWithSubLines && ALines >= 2) {
    TeiInvoiceLine& parent = *I.Lines()[1];
    for (const char* id : {"2.1", "2.2"}) {
      parent.SubLines.push_back(std::make_unique<TeiInvoiceLine>());
      FillLine(*parent.SubLines.back(), id);
    }
    // Makes a third level, 2 → 2.1 → 2.1.1. Sub-lines carry the same 245.00 as their parent but
    // are not counted in LineTotal.
    parent.SubLines[0]->SubLines.push_back(std::make_unique<TeiInvoiceLine>());
    FillLine(*parent.SubLines[0]->SubLines.back(), "2.1.1");
  }
  // These totals hold for the default of two lines and do not follow ALines: 2 × 245.00 = 490.00,
  // plus the charge of 10.00 gives 500.00, and 19 % tax of 95.00 makes 595.00.
  I.LineTotal = Dec("490.00");
  I.AllowanceTotal = Dec("0.00");
  I.ChargeTotal = Dec("10.00");
  I.TaxExclusiveAmount = Dec("500.00");
  I.TaxTotal = Dec("95.00");
  I.TaxTotalInTaxCurrency = Dec("103.55");
  I.TaxInclusiveAmount = Dec("595.00");
  I.PrepaidAmount = Dec("100.00");
  I.RoundingAmount = Dec("0.004");
  // 595.00 − 100.00 prepaid + 0.004 rounding = 495.004. The third decimal shows whether a writer
  // or reader cuts amounts to two places.
  I.PayableAmount = Dec("495.004");
  TeiVatBreakdown* v = I.AddVat();
  v->TaxableAmount = Dec("500.00");
  v->TaxAmount = Dec("95.00");
  v->Category = "S";
  v->Rate = Dec("19");
  // A zero-rated entry with no line behind it, so that the exemption fields are filled without
  // disturbing the totals.
  TeiVatBreakdown* e = I.AddVat();
  e->TaxableAmount = Dec("0");
  e->TaxAmount = Dec("0");
  e->Category = "E";
  e->Rate = Dec("0");
  e->ExemptionReason = "Steuerfrei nach § 4 UStG";
  e->ExemptionCode = "VATEX-EU-132";
  e->DueDateCode = "3";
  TeiDocumentReference* d = I.AddDocument();
  d->Id = "ANL-1";
  d->TypeCode = "916";
  d->Description = "Stundennachweis";
  // The zero byte, 0xff and newline make the content binary, so handling it as C text would cut or
  // change it.
  d->Content = {'%', 'P', 'D', 'F', '-', 0, 0xff, '\n'};
  d->MimeCode = "application/pdf";
  d->FileName = "nachweis.pdf";
  // Refers to its content by address and embeds none, the counterpart of the first document.
  TeiDocumentReference* u = I.AddDocument();
  u->Id = "ANL-2";
  u->ExternalUri = "https://example.com/anl2";
  return inv;
}

}  // namespace zef::test
