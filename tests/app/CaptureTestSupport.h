// Invoices for the capture and editor tests: a complete editor draft, the printed PDF of it
// (visible pages only, no embedded XML) and a capture draft that passes every gate.
#pragma once

#include <memory>
#include <string>

#include "app/document/zefPDFApp.InvoiceEditor.h"
#include "einvoice/recognize/zefEInvoice.Extract.h"
#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/model/zefEInvoice.Util.h"
#include "einvoice/syntax/zefEInvoice.Visual.h"
#include "pdf/core/zefPdf.Document.h"

namespace zef::test {

// Each call returns a fresh draft by value, so a test can spoil single fields without touching
// others.
inline TzpInvoiceDraft CompleteEditorDraft(const std::string& ANumber = "RE-2024-0815") {
  TzpInvoiceDraft d = TzpInvoiceDraft::Default();
  d.Number = ANumber;
  d.IssueDate = EiParseDate("2024-03-05");
  d.DueDate = EiParseDate("2024-03-19");
  d.BuyerReference = "04011000-12345-03";
  // The party's fields are filled by position, so the empty strings hold the places of fields left
  // out; a field added in the middle of the type would shift all that follow.
  d.Seller = {"Muster GmbH", "Hauptstraße 1", "10115", "Berlin", "DE", "DE136695976", "", "rechnung@muster.de",
              "+49 30 123456", "Erika Muster", ""};
  d.Buyer = {"Stadtwerke Neudorf GmbH", "Bahnhofstr. 12", "1010", "Wien", "AT", "ATU13585627", "", "einkauf@neudorf.de",
             "", "", ""};
  d.Iban = "DE89370400440532013000";
  d.Bic = "COBADEFFXXX";
  d.AccountName = "Muster GmbH";
  // One invoice line per text line, its fields separated by semicolons and prices written with a
  // decimal comma. The net sum is 2 × 95.50 + 480 = 671.00, and 19 % tax adds 127.49 to make
  // 798.49.
  d.Lines = "Beratung; 2; HUR; 95,50; 19\nSoftwarelizenz; 1; C62; 480; 19";
  d.Note = "Ansprechpartner: Erika Muster";
  return d;
}

// The visible invoice alone, as a printer would have made it.
inline TBytes PrintedInvoicePdf(const TzpInvoiceDraft& ADraft) {
  std::unique_ptr<TeiInvoice> inv = ZpInvoiceFromDraft(ADraft, ioXRechnungUbl);
  std::unique_ptr<TpdfDocument> doc = EiRenderInvoice(*inv);
  return doc->SaveToBytes();
}

// A confirmed capture draft without error issues for every target.
inline std::unique_ptr<TeiExtractedInvoice> CompleteCapture(const std::string& ANumber = "RE-2024-0815") {
  // The values are entered as a user would by hand. Unlike the editor draft, amounts here have a
  // decimal point, and the buyer is in Germany rather than Austria.
  auto d = std::make_unique<TeiExtractedInvoice>();
  const std::pair<TeiFieldKey, const char*> values[] = {
      {fkDocumentType, "380"},       {fkIssueDate, "2024-03-05"},
      {fkCurrency, "EUR"},           {fkBuyerReference, "04011000-12345-03"},
      {fkDueDate, "2024-03-19"},     {fkIban, "DE89370400440532013000"},
      {fkPaymentMeans, "58"},        {fkSellerName, "Muster GmbH"},
      {fkSellerStreet, "Hauptstraße 1"}, {fkSellerPostCode, "10115"},
      {fkSellerCity, "Berlin"},      {fkSellerCountry, "DE"},
      {fkSellerVatId, "DE136695976"}, {fkSellerEmail, "rechnung@muster.de"},
      {fkSellerPhone, "+49 30 123456"}, {fkSellerContact, "Erika Muster"},
      {fkBuyerName, "Stadtwerke Neudorf GmbH"}, {fkBuyerStreet, "Bahnhofstr. 12"},
      {fkBuyerPostCode, "80331"},    {fkBuyerCity, "München"},
      {fkBuyerCountry, "DE"},        {fkNetTotal, "100.00"},
      {fkTaxTotal, "19.00"},         {fkGrossTotal, "119.00"},
      {fkPayable, "119.00"},
  };
  // The number is set apart from the table because it comes from the caller.
  d->SetManual(fkNumber, ANumber);
  for (const auto& [key, value] : values) d->SetManual(key, value);
  // The amounts must agree with the totals above: 1 × 100.00 gives net 100.00, 19 % of it is
  // 19.00, and both make 119.00 gross and payable. Changing the quantity, price or rate means
  // changing these totals too.
  TeiExtractedLine* line = d->AddLine();
  line->Fields[lkPosition] = TeiField::Manual("1");
  line->Fields[lkDescription] = TeiField::Manual("Beratung");
  line->Fields[lkQuantity] = TeiField::Manual("1");
  line->Fields[lkUnit] = TeiField::Manual("C62");
  line->Fields[lkUnitPrice] = TeiField::Manual("100.00");
  line->Fields[lkVatRate] = TeiField::Manual("19");
  line->Fields[lkNetAmount] = TeiField::Manual("100.00");
  // A test that needs an unconfirmed draft can clear this flag on the result.
  d->Confirmed = true;
  return d;
}

}  // namespace zef::test
