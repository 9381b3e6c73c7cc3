// A complete German invoice for the rule-family tests of the validator and the command line,
// and the guideline identifiers (BT-24) of the families.
#pragma once

#include <memory>

#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/model/zefEInvoice.Util.h"

namespace zef::test {

inline constexpr char kXRechnung[] = "urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0";
inline constexpr char kXRechnungExt[] =
    "urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0#conformant#urn:xeinkauf.de:kosit:"
    "extension:xrechnung_3.0";
inline constexpr char kPeppol[] = "urn:cen.eu:en16931:2017#compliant#urn:fdc:peppol.eu:2017:poacc:billing:3.0";
inline constexpr char kNlCius[] = "urn:cen.eu:en16931:2017#compliant#urn:fdc:nen.nl:nlcius:v1.0";
inline constexpr char kCiusRo[] = "urn:cen.eu:en16931:2017#compliant#urn:efactura.mfinante.ro:CIUS-RO:1.0.1";

// Every group accepts it: full seller contact and addresses, transfer to a valid IBAN, one
// line at 19 %.
inline std::unique_ptr<TeiInvoice> MakeRuleTestInvoice(const char* ASpec) {
  auto inv = std::make_unique<TeiInvoice>();
  TeiInvoice& I = *inv;
  I.GuidelineId = ASpec;
  I.Id = "RE-2024-1";
  I.IssueDate = EiParseDate("2024-03-01");
  I.DueDate = EiParseDate("2024-03-31");
  I.ActualDeliveryDate = EiParseDate("2024-02-28");
  I.BuyerReference = "04011000-12345-34";
  I.Seller->Name = "Verkäufer GmbH";
  I.Seller->VatId = "DE123456789";
  *I.Seller->Address = TeiAddress{"Hauptstr. 1", "", "", "Berlin", "10115", "", "DE"};
  *I.Seller->Contact = TeiContact{"Erika Muster", "+49 30 123456", "rechnung@verkaeufer.de"};
  I.Buyer->Name = "Käufer AG";
  *I.Buyer->Address = TeiAddress{"Ring 2", "", "", "Hamburg", "20095", "", "DE"};
  I.Payment->MeansCode = "58";
  I.Payment->CreditTransfers.push_back({"DE02120300000000202051", "", ""});
  TeiInvoiceLine* L = I.AddLine();
  L->Quantity = TeiDecimal::Parse("3");
  L->UnitCode = "C62";
  L->NetPrice = TeiDecimal::Parse("9.99");
  L->ItemName = "Artikel";
  L->VatCategory = "S";
  L->VatRate = TeiDecimal::Parse("19");
  I.Calculate();
  return inv;
}

// What a Peppol invoice adds: the business process and electronic addresses (GLN, Norwegian
// organisation number).
inline void AddPeppolParticipants(TeiInvoice& I) {
  I.BusinessProcess = "urn:fdc:peppol.eu:2017:poacc:billing:01:1.0";
  I.Seller->ElectronicAddress = TeiId::Create("4000001123452", "0088");
  I.Buyer->ElectronicAddress = TeiId::Create("923609016", "0192");
}

}  // namespace zef::test
