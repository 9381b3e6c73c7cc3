// The new-invoice dialog: four pages (header, seller, buyer, lines) fill an invoice draft that
// is written as XRechnung, Peppol or ZUGFeRD, saved and opened as a further document.
#include <array>

#include "app/document/zefPDFApp.InvoiceEditor.h"
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/window/zefPDFApp.Main.h"
#include "einvoice/model/zefEInvoice.Model.h"

namespace {
// Leads the user through four pages that all fill one local draft, then turns the draft into
// bytes, saves them and opens the result. Cancelling a page or the save dialog leaves the method
// without a file. Field values are read back by their position in the list, so the order in which
// a page is built and the indexes that read it must change together. Dates travel as text through
// ZpDraftDateText and ZpParseDraftDate, with 0 standing for no date.
std::string TwoDigits(int32_t v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// Each entry must begin with its three-digit code and a space: EditInvoiceDraft finds the preset
// by that prefix and cuts the first three characters back out. Only the part after the dash is
// translated.
std::vector<std::string> DocumentTypes() {
  return {"380 – " + ZpTr("Rechnung"), "381 – " + ZpTr("Gutschrift"), "384 – " + ZpTr("Korrekturrechnung"),
          "326 – " + ZpTr("Teilrechnung"), "875 – " + ZpTr("Abschlagsrechnung")};
}

// The position of an entry is cast to TzpInvoiceOutput, so reordering this list changes which
// format gets written.
const std::vector<std::string>& Outputs() {
  static const std::vector<std::string> o{"XRechnung (CII)", "XRechnung (UBL)", "Peppol BIS Billing",
                                          "ZUGFeRD / Factur-X (PDF)"};
  return o;
}

// A buyer gets eight fields (0 to 7), a seller three more (8 to 10). ReadPartyFields relies on
// exactly this order.
std::vector<TzpField> PartyFields(const TzpPartyDraft& P, bool ASeller) {
  std::vector<TzpField> f{TzpField::Text(ZpTr("Name / Firma"), P.Name),
                          TzpField::Text(ZpTr("Straße und Hausnummer"), P.Street),
                          TzpField::Text(ZpTr("Postleitzahl"), P.PostCode),
                          TzpField::Text(ZpTr("Ort (Stadt)"), P.City),
                          TzpField::Text(ZpTr("Land (ISO-Code, z. B. DE)"), P.Country),
                          TzpField::Text(ZpTr("USt-IdNr."), P.VatId),
                          TzpField::Text(ZpTr("E-Mail"), P.Email),
                          TzpField::Text(ZpTr("Elektronische Adresse (E-Mail oder Peppol-ID)"), P.ElectronicAddress)};
  if (ASeller) {
    f.push_back(TzpField::Text(ZpTr("Steuernummer"), P.TaxNumber));
    f.push_back(TzpField::Text(ZpTr("Ansprechpartner"), P.Contact));
    f.push_back(TzpField::Text(ZpTr("Telefon"), P.Phone));
  }
  return f;
}

// F needs at least 8 entries, or 11 for a seller. Entries behind those are ignored here and left
// to the caller.
void ReadPartyFields(const std::vector<TzpField>& F, TzpPartyDraft& P, bool ASeller) {
  P.Name = F[0].Value;
  P.Street = F[1].Value;
  P.PostCode = F[2].Value;
  P.City = F[3].Value;
  P.Country = F[4].Value;
  P.VatId = F[5].Value;
  P.Email = F[6].Value;
  P.ElectronicAddress = F[7].Value;
  if (ASeller) {
    P.TaxNumber = F[8].Value;
    P.Contact = F[9].Value;
    P.Phone = F[10].Value;
  }
}
}  // namespace

std::string ZpDraftDateText(TDateTime ADate) {
  // No date gives empty text, which ZpParseDraftDate turns back into 0.
  if (ADate <= 0) return {};
  int32_t y, mo, d, h, mi, s, ms;
  DecodeDateTime(ADate, y, mo, d, h, mi, s, ms);
  std::string year = std::to_string(y);
  while (year.size() < 4) year = "0" + year;
  return TwoDigits(d) + "." + TwoDigits(mo) + "." + year;
}

TDateTime ZpParseDraftDate(const std::string& AText) {
  std::string t = Trim(AText);
  // With one separator, "5/3/2024", "5-3-2024" and "5.3.2024" all split alike.
  for (char& c : t)
    if (c == '-' || c == '/') c = '.';
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t dot = t.find('.', start);
    parts.push_back(t.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  if (parts.size() != 3) return 0;
  // A first part of four characters means year first: "2024-03-05" and "5.3.2024" both give 5
  // March 2024.
  const bool yearFirst = parts[0].size() == 4;
  int32_t y = StrToIntDef(parts[yearFirst ? 0 : 2], 0), m = StrToIntDef(parts[1], 0),
          d = StrToIntDef(parts[yearFirst ? 2 : 0], 0);
  // Two-digit years belong to this century: 24 becomes 2024 and 99 becomes 2099.
  if (y >= 0 && y < 100) y += 2000;
  TDateTime v = 0;
  // Rejects days the calendar does not have, such as 31.02.2024, and parts that are not numbers,
  // which arrive here as 0.
  if (!TryEncodeDateTime(y, m, d, 0, 0, 0, 0, v)) return 0;
  return v;
}

void TzpMainForm::EditInvoiceDraft(const TeiInvoice* AInvoice) {
  TzpInvoiceDraft draft;
  if (AInvoice) {
    draft = ZpDraftFromInvoice(*AInvoice);
  } else {
    draft = TzpInvoiceDraft::Default();
    ZpLoadSellerDraft(draft);
  }

  const std::vector<std::string> types = DocumentTypes();
  // A type code that is not in the list preselects the first entry, 380.
  std::string typePreset = types.front();
  for (const std::string& t : types)
    if (t.rfind(draft.TypeCode + " ", 0) == 0) typePreset = t;
  std::vector<TzpField> head{TzpField::Text(ZpTr("Rechnungsnummer"), draft.Number),
                             TzpField::Text(ZpTr("Rechnungsdatum"), ZpDraftDateText(draft.IssueDate)),
                             TzpField::Text(ZpTr("Fällig am"), ZpDraftDateText(draft.DueDate)),
                             TzpField::Text(ZpTr("Leistungsdatum"), ZpDraftDateText(draft.DeliveryDate)),
                             TzpField::Choice(ZpTr("Rechnungsart"), types, typePreset),
                             TzpField::Text(ZpTr("Währung"), draft.Currency),
                             TzpField::Text(ZpTr("Leitweg-ID bzw. Käuferreferenz"), draft.BuyerReference),
                             TzpField::Text(ZpTr("Bestellnummer"), draft.OrderReference),
                             TzpField::Memo(ZpTr("Bemerkung"), draft.Note)};
  if (!ZpAsk(ZpTr("Rechnung (1/4): Kopf"), head)) return;
  draft.Number = head[0].Value;
  draft.IssueDate = ZpParseDraftDate(head[1].Value);
  draft.DueDate = ZpParseDraftDate(head[2].Value);
  draft.DeliveryDate = ZpParseDraftDate(head[3].Value);
  // "381 – Gutschrift" goes back to "381".
  draft.TypeCode = head[4].Value.substr(0, 3);
  draft.Currency = head[5].Value;
  draft.BuyerReference = head[6].Value;
  draft.OrderReference = head[7].Value;
  draft.Note = head[8].Value;
  if (Trim(draft.Number).empty()) throw Exception(ZpTr("Bitte eine Rechnungsnummer angeben."));
  // 0 covers both an empty and an unreadable date. The exception leaves the method, so the page is
  // not asked again.
  if (draft.IssueDate == 0) throw Exception(ZpTr("Bitte ein gültiges Rechnungsdatum angeben (TT.MM.JJJJ)."));

  const std::vector<std::string> yesNo{ZpTr("Nein"), ZpTr("Ja")};
  std::vector<TzpField> seller = PartyFields(draft.Seller, true);
  // These four follow the eleven seller fields and so take the indexes 11 to 14 read below.
  seller.push_back(TzpField::Text(ZpTr("IBAN"), draft.Iban));
  seller.push_back(TzpField::Text(ZpTr("BIC"), draft.Bic));
  seller.push_back(TzpField::Text(ZpTr("Kontoinhaber"), draft.AccountName));
  seller.push_back(TzpField::Choice(ZpTr("Verkäuferangaben für neue Rechnungen merken"), yesNo, yesNo[1]));
  if (!ZpAsk(ZpTr("Rechnung (2/4): Verkäufer"), seller)) return;
  ReadPartyFields(seller, draft.Seller, true);
  draft.Iban = seller[11].Value;
  draft.Bic = seller[12].Value;
  draft.AccountName = seller[13].Value;
  // Saved at once, so the seller details stay remembered even if a later page is cancelled.
  if (seller[14].Value == yesNo[1]) ZpSaveSellerDraft(draft.Seller, draft.Iban, draft.Bic, draft.AccountName);

  std::vector<TzpField> buyer = PartyFields(draft.Buyer, false);
  if (!ZpAsk(ZpTr("Rechnung (3/4): Käufer"), buyer)) return;
  ReadPartyFields(buyer, draft.Buyer, false);
  const std::string& address = draft.Buyer.ElectronicAddress;
  // An address with an @ counts as e-mail and skips the Peppol test. The message is only a hint,
  // and the dialog goes on.
  if (!address.empty() && address.find('@') == std::string::npos && !ZpPeppolIdValid(address))
    ZpInfo(ZpTr("Hinweis: Die elektronische Adresse des Käufers ist keine gültige Peppol-ID (Schema:Wert, z. B. "
                "0204:Leitweg-ID)."));

  int32_t output = 0;
  while (true) {
    // Built anew in each round from the draft, so the typed lines and payment terms are still
    // there after a failed check.
    std::vector<TzpField> lines{
        TzpField::Memo(ZpTr("Positionen (je Zeile: Bezeichnung; Menge; Einheit; Einzelpreis; USt-%)"), draft.Lines),
        TzpField::Text(ZpTr("Zahlungsbedingungen"), draft.PaymentTerms),
        TzpField::Choice(ZpTr("Ausgabe"), Outputs(), Outputs().front())};
    if (!ZpAsk(ZpTr("Rechnung (4/4): Positionen"), lines)) return;
    draft.Lines = lines[0].Value;
    draft.PaymentTerms = lines[1].Value;
    // An empty text means the lines passed; otherwise the problem is shown and the page comes up
    // again.
    if (const std::string problem = ZpCheckDraftLines(draft.Lines); !problem.empty()) {
      ZpError(problem);
      continue;
    }
    for (size_t i = 0; i < Outputs().size(); ++i)
      if (Outputs()[i] == lines[2].Value) output = static_cast<int32_t>(i);
    break;
  }

  std::string ext, summary;
  // Runs before the save dialog because ext, filled in here, decides the file filter and the
  // suggested name.
  const TBytes bytes = ZpCreateInvoice(draft, static_cast<TzpInvoiceOutput>(output), ext, summary);
  const bool pdf = ext == ".pdf";
  std::string file;
  if (!ZpSaveFile(ZpTr("Rechnung speichern"), pdf ? ZpFilterPdf() : ZpFilterXml(), draft.Number + (pdf ? ".pdf" : ".xml"),
                  file))
    return;
  WriteAllBytes(file, bytes);
  OpenBytes(file, bytes, "");
  ZpInfo(summary);
}
