/*
 * Converts between the editor's text draft and the engine's invoice model, writes an invoice as
 * XML or hybrid PDF, and keeps the seller's details in the settings. Invoice lines travel as text,
 * one row per line with five parts split at ';', and building and checking cut that text with the
 * same helpers. ZpCreateInvoice runs the whole path: draft to invoice, validation, then output,
 * with the findings gathered in one message. Building drops rows that are too short without a
 * message, so ZpCheckDraftLines has to be called beforehand if they are to be reported.
 */
#include "app/document/zefPDFApp.InvoiceEditor.h"

#include <cmath>

#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Settings.h"
#include "einvoice/syntax/zefEInvoice.Formats.h"
#include "einvoice/syntax/zefEInvoice.Hybrid.h"
#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/validate/zefEInvoice.Validate.h"

namespace {

// The position is the contract: ZpSaveSellerDraft and ZpLoadSellerDraft list their 14 values in
// this same order, so a key added or moved here must be added or moved in both.
const char* const kSellerKeys[14] = {"Name",  "Street", "PostCode", "City",  "Country",           "VatId", "TaxNumber",
                                     "Email", "Phone",  "Contact",  "ElectronicAddress", "Iban", "Bic", "AccountName"};

std::string SellerKey(int32_t AIndex) { return std::string("Rechnung.Verkaeufer.") + kSellerKeys[AIndex]; }

std::string WithoutSpaces(std::string AText) {
  std::erase(AText, ' ');
  return AText;
}

// Split at ';' with empty parts kept.
std::vector<std::string> SplitParts(const std::string& ARow) {
  std::vector<std::string> parts;
  size_t start = 0;
  // Runs one step past the end so that the last part is stored too: "a;b;" gives "a", "b" and an
  // empty part, and an empty row gives one empty part.
  for (size_t i = 0; i <= ARow.size(); ++i)
    if (i == ARow.size() || ARow[i] == ';') {
      parts.push_back(ARow.substr(start, i - start));
      start = i + 1;
    }
  return parts;
}

// An empty text counts as all digits, which is why the callers test the length as well.
bool AllDigits(std::string_view AText) {
  for (char c : AText)
    if (c < '0' || c > '9') return false;
  return true;
}

// Drops the time of day, so that dates built from it are whole days and adding 14 lands on a date.
TDate Today() { return std::floor(NowLocal()); }

}  // namespace

TzpInvoiceDraft TzpInvoiceDraft::Default() {
  TzpInvoiceDraft d;
  d.IssueDate = Today();
  d.DueDate = d.IssueDate + 14;
  d.TypeCode = "380";
  d.Currency = "EUR";
  d.Seller.Country = "DE";
  d.Buyer.Country = "DE";
  return d;
}

// Turns commas into points before parsing, so "12,5" is read as "12.5". Text that does not parse
// comes back as the empty decimal rather than zero, which lets callers tell a missing number from
// a real 0.
TeiDecimal ZpDraftDecimal(const std::string& AText) {
  std::string t = Trim(AText);
  for (char& c : t)
    if (c == ',') c = '.';
  TeiDecimal d;
  if (!TeiDecimal::TryParse(t, d)) return TeiDecimal::Empty();
  return d;
}

std::string ZpDecimalText(const TeiDecimal& AValue) { return AValue.IsEmpty() ? std::string() : AValue.ToString(); }

// Blank rows are left out and carriage returns dropped, so position numbers derived from the
// result count filled rows only. The rows themselves stay untrimmed.
std::vector<std::string> ZpDraftLineRows(const std::string& AText) {
  std::vector<std::string> rows;
  std::string row;
  auto flush = [&] {
    if (!Trim(row).empty()) rows.push_back(row);
    row.clear();
  };
  for (char c : AText) {
    if (c == '\r') continue;
    if (c == '\n')
      flush();
    else
      row += c;
  }
  // The last row usually has no line break after it and would be lost without this.
  flush();
  return rows;
}

// Takes the remainder digit by digit, so the number may be longer than any integer type holds; r
// stays below 97 and the intermediate value below 970. "123" goes 1, 12, 123 % 97 = 26. The text
// must consist of digits, as nothing is checked here.
int32_t ZpMod97(const std::string& AText) {
  int32_t r = 0;
  for (unsigned char c : AText) r = (r * 10 + (static_cast<int32_t>(c) - 48)) % 97;
  return r;
}

TzpPartyDraft ZpPartyDraftOf(const TeiParty* AParty) {
  TzpPartyDraft p;
  if (!AParty) return p;
  p.Name = AParty->Name;
  if (AParty->Address) {
    p.Street = AParty->Address->Line1;
    p.PostCode = AParty->Address->PostCode;
    p.City = AParty->Address->City;
    p.Country = AParty->Address->CountryCode;
  }
  p.VatId = AParty->VatId;
  p.TaxNumber = AParty->TaxRegistrationId;
  if (AParty->Contact) {
    p.Contact = AParty->Contact->Name;
    p.Email = AParty->Contact->Email;
    p.Phone = AParty->Contact->Phone;
  }
  const TeiId& e = AParty->ElectronicAddress;
  // An "EM" address is shown bare; another scheme is put in front, as in "0204:value", the form
  // that ZpApplyPartyDraft takes apart again.
  if (e.Scheme == "EM")
    p.ElectronicAddress = e.Value;
  else if (!e.IsEmpty())
    p.ElectronicAddress = e.Scheme + ":" + e.Value;
  return p;
}

// Writes through Address and Contact without a test, so the party must already own both.
void ZpApplyPartyDraft(TeiParty& AParty, const TzpPartyDraft& ADraft) {
  AParty.Name = Trim(ADraft.Name);
  AParty.Address->Line1 = Trim(ADraft.Street);
  AParty.Address->PostCode = Trim(ADraft.PostCode);
  AParty.Address->City = Trim(ADraft.City);
  AParty.Address->CountryCode = UpperCase(Trim(ADraft.Country));
  AParty.VatId = WithoutSpaces(Trim(ADraft.VatId));
  AParty.TaxRegistrationId = Trim(ADraft.TaxNumber);
  AParty.Contact->Name = Trim(ADraft.Contact);
  AParty.Contact->Email = Trim(ADraft.Email);
  AParty.Contact->Phone = Trim(ADraft.Phone);
  const std::string& e = ADraft.ElectronicAddress;
  const std::string trimmed = Trim(e);
  if (!trimmed.empty()) {
    // Four characters before the first colon are taken as the scheme: "0088:123" becomes scheme
    // "0088" and value "123". An '@' anywhere marks the whole text as an e-mail address, even if
    // it has a colon at that place.
    if (e.find('@') == std::string::npos && e.find(':') == 4)
      AParty.ElectronicAddress = TeiId::Create(Trim(e.substr(5)), e.substr(0, 4));
    else
      AParty.ElectronicAddress = TeiId::Create(trimmed, "EM");
  } else if (!AParty.Contact->Email.empty()) {
    // With neither an electronic address nor an e-mail in the draft, the party keeps the
    // electronic address it had.
    AParty.ElectronicAddress = TeiId::Create(AParty.Contact->Email, "EM");
  }
}

TzpInvoiceDraft ZpDraftFromInvoice(const TeiInvoice& AInvoice) {
  TzpInvoiceDraft d = TzpInvoiceDraft::Default();
  d.Number = AInvoice.Id;
  // An invoice without an issue date keeps today's date from the defaults. The due date below is
  // copied even when it is 0, so the default of 14 days never stands in for a date the invoice
  // lacks.
  if (AInvoice.IssueDate > 0) d.IssueDate = AInvoice.IssueDate;
  d.DueDate = AInvoice.DueDate;
  d.DeliveryDate = AInvoice.ActualDeliveryDate;
  d.TypeCode = AInvoice.TypeCode.empty() ? std::string("380") : AInvoice.TypeCode;
  d.Currency = AInvoice.CurrencyCode.empty() ? std::string("EUR") : AInvoice.CurrencyCode;
  d.BuyerReference = AInvoice.BuyerReference;
  d.OrderReference = AInvoice.PurchaseOrderReference;
  d.Note.clear();
  // Several notes are joined into one text; ZpInvoiceFromDraft later writes that text back as a
  // single note.
  for (size_t i = 0; i < AInvoice.Notes.size(); ++i) d.Note += (i ? "\n" : "") + AInvoice.Notes[i].Text;
  d.Seller = ZpPartyDraftOf(AInvoice.Seller.get());
  d.Buyer = ZpPartyDraftOf(AInvoice.Buyer.get());
  // The draft has room for one account, so further credit transfers do not survive a round trip
  // through the editor.
  if (AInvoice.Payment && !AInvoice.Payment->CreditTransfers.empty()) {
    const TeiCreditTransfer& t = AInvoice.Payment->CreditTransfers.front();
    d.Iban = t.AccountId;
    d.Bic = t.ServiceProviderId;
    d.AccountName = t.AccountName;
  }
  d.PaymentTerms = AInvoice.PaymentTermsText;
  std::string rows;
  for (const auto& line : AInvoice.Lines()) {
    std::string name = line->ItemName;
    // A semicolon in the name would shift the parts after it: "Kabel; 3 m" becomes "Kabel, 3 m"
    // and stays one part.
    for (char& c : name)
      if (c == ';') c = ',';
    if (!rows.empty()) rows += "\n";
    rows += name + "; " + ZpDecimalText(line->Quantity) + "; " + line->UnitCode + "; " +
            ZpDecimalText(line->NetPrice) + "; " + ZpDecimalText(line->VatRate);
  }
  d.Lines = rows;
  return d;
}

std::unique_ptr<TeiInvoice> ZpInvoiceFromDraft(const TzpInvoiceDraft& ADraft, TzpInvoiceOutput AOutput) {
  auto inv = std::make_unique<TeiInvoice>();
  inv->Id = Trim(ADraft.Number);
  inv->IssueDate = ADraft.IssueDate;
  inv->DueDate = ADraft.DueDate;
  inv->ActualDeliveryDate = ADraft.DeliveryDate;
  inv->TypeCode = ADraft.TypeCode.empty() ? std::string("380") : ADraft.TypeCode;
  inv->CurrencyCode = Trim(ADraft.Currency).empty() ? std::string("EUR") : UpperCase(Trim(ADraft.Currency));
  inv->BuyerReference = Trim(ADraft.BuyerReference);
  inv->PurchaseOrderReference = Trim(ADraft.OrderReference);
  if (const std::string note = Trim(ADraft.Note); !note.empty()) inv->AddNote(note, "");

  switch (AOutput) {
    // Both XRechnung outputs take their identifiers from the same profile entry; the syntax is
    // chosen later, in ZpCreateInvoice.
    case ioXRechnungCii:
    case ioXRechnungUbl:
      inv->GuidelineId = EiProfileInfo(epXRechnungUbl).GuidelineId;
      inv->BusinessProcess = EiProfileInfo(epXRechnungUbl).Process;
      break;
    case ioPeppol:
      inv->GuidelineId = EiProfileInfo(epPeppol).GuidelineId;
      inv->BusinessProcess = EiProfileInfo(epPeppol).Process;
      break;
    default:
      inv->GuidelineId = EiProfileInfo(epEN16931Cii).GuidelineId;
      inv->BusinessProcess.clear();
      break;
  }

  ZpApplyPartyDraft(*inv->Seller, ADraft.Seller);
  ZpApplyPartyDraft(*inv->Buyer, ADraft.Buyer);

  inv->Payment->MeansCode = "58";
  // The means code set above holds only when there is an IBAN; without one it is replaced and no
  // credit transfer is added.
  if (const std::string iban = Trim(ADraft.Iban); !iban.empty()) {
    TeiCreditTransfer t;
    t.AccountId = UpperCase(WithoutSpaces(iban));
    t.ServiceProviderId = UpperCase(Trim(ADraft.Bic));
    t.AccountName = Trim(ADraft.AccountName);
    inv->Payment->CreditTransfers.push_back(t);
  } else {
    inv->Payment->MeansCode = "1";
  }
  inv->Payment->RemittanceInfo = inv->Id;

  inv->PaymentTermsText = Trim(ADraft.PaymentTerms);
  // Terms typed by the user win; the sentence is built only when they are blank and a due date is
  // set.
  if (inv->PaymentTermsText.empty() && ADraft.DueDate > 0)
    inv->PaymentTermsText = ZpTrFmt("Zahlbar bis %s ohne Abzug.", {FormatDateTime("dd.mm.yyyy", ADraft.DueDate)});

  int32_t number = 0;
  for (const std::string& row : ZpDraftLineRows(ADraft.Lines)) {
    const std::vector<std::string> parts = SplitParts(row);
    // Skipped before the counter moves, so line ids stay consecutive. Parts after the fifth are
    // ignored.
    if (parts.size() < 5) continue;
    TeiInvoiceLine* line = inv->AddLine();
    line->Id = IntToStr(++number);
    line->ItemName = Trim(parts[0]);
    line->Quantity = ZpDraftDecimal(parts[1]);
    line->UnitCode = UpperCase(Trim(parts[2]));
    if (line->UnitCode.empty()) line->UnitCode = "C62";
    line->NetPrice = ZpDraftDecimal(parts[3]);
    line->VatRate = ZpDraftDecimal(parts[4]);
    // An empty rate is treated like a rate of zero here.
    line->VatCategory = line->VatRate.IsEmpty() || line->VatRate.IsZero() ? "Z" : "S";
    // Rounded per line to two places: 3 times 0.333 is 0.999 and becomes 1.00. If either factor is
    // empty, no amount is set.
    if (line->Quantity.HasValue() && line->NetPrice.HasValue())
      line->NetAmount = (line->Quantity * line->NetPrice).Round(2);
  }
  // Comes last because it has to see the finished lines with their amounts.
  inv->Calculate();
  return inv;
}

// Returns the message for the first problem found, or an empty string when the rows can be used.
// Unit codes are not checked, since the build fills in a blank one.
std::string ZpCheckDraftLines(const std::string& ALines) {
  const std::vector<std::string> rows = ZpDraftLineRows(ALines);
  if (rows.empty()) return ZpTr("Die Rechnung hat keine Positionen.");
  for (size_t i = 0; i < rows.size(); ++i) {
    const int32_t n = static_cast<int32_t>(i + 1);
    const std::vector<std::string> parts = SplitParts(rows[i]);
    if (parts.size() < 5) return ZpTrFmt("Position %d: erwartet „Bezeichnung; Menge; Einheit; Einzelpreis; USt-%%“.", {n});
    if (Trim(parts[0]).empty()) return ZpTrFmt("Position %d: Bezeichnung fehlt.", {n});
    if (ZpDraftDecimal(parts[1]).IsEmpty() || ZpDraftDecimal(parts[3]).IsEmpty() || ZpDraftDecimal(parts[4]).IsEmpty())
      return ZpTrFmt("Position %d: Menge, Einzelpreis und USt-Satz müssen Zahlen sein.", {n});
  }
  return {};
}

// Validation only fills AMessage; it does not stop the output, so bytes also come back for an
// invoice reported as invalid. Both out parameters are cleared first and hold nothing from an
// earlier call.
TBytes ZpCreateInvoice(const TzpInvoiceDraft& ADraft, TzpInvoiceOutput AOutput, std::string& AExtension,
                       std::string& AMessage) {
  AExtension.clear();
  AMessage.clear();
  std::unique_ptr<TeiInvoice> inv = ZpInvoiceFromDraft(ADraft, AOutput);
  std::vector<std::string> warnings;
  {
    std::unique_ptr<TeiValidationResult> result = EiValidate(*inv);
    AMessage = result->IsValid() ? ZpTr("Die Rechnung ist gültig (EN 16931).") : result->Report();
  }
  // A buyer reference may be free text, so only one with a hyphen is tested as a Leitweg-ID, and a
  // failure adds a hint without blocking.
  if ((AOutput == ioXRechnungCii || AOutput == ioXRechnungUbl) &&
      ADraft.BuyerReference.find('-') != std::string::npos && !ZpLeitwegIdValid(ADraft.BuyerReference))
    AMessage += "\n" + ZpTr("Hinweis: Die Leitweg-ID hat eine ungültige Prüfziffer.");
  TBytes bytes;
  if (AOutput == ioZugferd) {
    bytes = EiCreateHybridPdf(*inv, hvFacturX, &warnings);
    AExtension = ".pdf";
  } else {
    const TeiProfile profile = AOutput == ioXRechnungCii   ? epXRechnungCii
                               : AOutput == ioXRechnungUbl ? epXRechnungUbl
                                                           : epPeppol;
    bytes = EiInvoiceToXml(*inv, profile, &warnings);
    AExtension = ".xml";
  }
  if (!warnings.empty()) {
    std::string text;
    for (const std::string& w : warnings) text += w + "\n";
    AMessage += "\n" + Trim(text);
  }
  return bytes;
}

// Letters count as 10 to 35 and hyphens drop out before the check digits are tested. For "99-A-50"
// the head "99-A" gives "9910", with the check digits "991050", and 991050 % 97 = 1, so it is
// valid.
bool ZpLeitwegIdValid(const std::string& AId) {
  const std::string t = UpperCase(Trim(AId));
  const size_t dash = t.rfind('-');
  if (dash == std::string::npos || dash < 2) return false;
  const std::string head = t.substr(0, dash), check = t.substr(dash + 1);
  if (check.size() != 2 || !AllDigits(check)) return false;
  // Without a second hyphen the whole head is the coarse part, which must be 2 to 12 digits;
  // letters are accepted only after it.
  const std::string coarse = head.substr(0, head.find('-'));
  if (coarse.size() < 2 || coarse.size() > 12 || !AllDigits(coarse)) return false;
  std::string digits;
  for (char c : head) {
    if (c >= '0' && c <= '9')
      digits += c;
    else if (c >= 'A' && c <= 'Z')
      digits += IntToStr(c - 'A' + 10);
    else if (c != '-')
      return false;
  }
  return ZpMod97(digits + check) == 1;
}

// Expects a scheme of four digits, a colon and an identifier. Three schemes have rules of their
// own; for the others only the length is limited.
bool ZpPeppolIdValid(const std::string& AId) {
  const size_t colon = AId.find(':');
  if (colon == std::string::npos || colon < 1) return false;
  const std::string scheme = AId.substr(0, colon), id = Trim(AId.substr(colon + 1));
  if (scheme.size() != 4 || !AllDigits(scheme) || id.empty()) return false;
  if (scheme == "0088") return EiGlnValid(id);
  if (scheme == "0204") return ZpLeitwegIdValid(id);
  if (scheme == "9930") return StartsStr("DE", UpperCase(id)) && id.size() == 11;
  return id.size() <= 50;
}

void ZpSaveSellerDraft(const TzpPartyDraft& AParty, const std::string& AIban, const std::string& ABic,
                       const std::string& AAccountName) {
  const std::string values[14] = {AParty.Name,  AParty.Street, AParty.PostCode, AParty.City,    AParty.Country,
                                  AParty.VatId, AParty.TaxNumber, AParty.Email, AParty.Phone,   AParty.Contact,
                                  AParty.ElectronicAddress, AIban, ABic, AAccountName};
  for (int32_t i = 0; i < 14; ++i) ZpSettings().SetString(SellerKey(i), values[i]);
}

void ZpLoadSellerDraft(TzpInvoiceDraft& ADraft) {
  TzpPartyDraft& p = ADraft.Seller;
  std::string* fields[14] = {&p.Name,  &p.Street,    &p.PostCode, &p.City,    &p.Country,
                             &p.VatId, &p.TaxNumber, &p.Email,    &p.Phone,   &p.Contact,
                             &p.ElectronicAddress,   &ADraft.Iban, &ADraft.Bic, &ADraft.AccountName};
  // The field's present value is handed in as the default, so defaults such as the country "DE"
  // can stand where nothing was stored.
  for (int32_t i = 0; i < 14; ++i) *fields[i] = ZpSettings().GetString(SellerKey(i), *fields[i]);
}
