// The commands of electronic invoices: writing, capturing, checking, converting, embedding and
// signing them, and the settings of the capture from printed invoices.
#include "app/document/zefPDFApp.Document.h"
#include "app/window/zefPDFApp.CommandTable.h"
#include "app/window/zefPDFApp.Main.h"

namespace {
bool WithInvoice(const TzpDocument* D) { return D && D->HasInvoice(); }
}  // namespace

void TzpMainCommands::Invoice(TzpCommandTable& T) {
  using P = const TzpCommandParts&;
  const auto invoice = [](TzpMainForm& F, P C) { F.CmdInvoice(C.Name); };
  // Writing by hand, checking a folder and the invoice files' signatures need no open document.
  T.Add("invoice.new", "Neue Rechnung", [](TzpMainForm& F, P) { F.EditInvoiceDraft(nullptr); }, ZpEnabledAlways);
  T.Add("invoice.batch", "Ordner prüfen", [](TzpMainForm& F, P) { F.BatchValidateInvoices(); }, ZpEnabledAlways);
  T.Add("invoice.sign", "Rechnung signieren", [](TzpMainForm& F, P) { F.SignInvoiceXml(); }, ZpEnabledAlways);
  T.Add("invoice.verifysig", "Signatur prüfen", [](TzpMainForm& F, P) { F.VerifyInvoiceSignature(); },
        ZpEnabledAlways);
  // The others work on the open document, most of them on its invoice.
  T.Add("invoice.embed", "ZUGFeRD erzeugen", invoice);
  T.Add("invoice.frompdf", "Aus PDF erfassen", invoice,
        [](const TzpDocument* D) { return D && (D->Kind() == dkPdf || D->HasInvoice()); });
  static const std::pair<const char*, const char*> kOnInvoice[] = {
      {"edit", "Rechnung bearbeiten"}, {"validate", "E-Rechnung prüfen"}, {"report", "Prüfbericht"},
      {"showxml", "XML anzeigen"},     {"savexml", "XML speichern"},      {"convert", "Umwandeln"},
      {"visual", "Sichtdarstellung"}};
  for (const auto& [name, caption] : kOnInvoice) T.Add(std::string("invoice.") + name, caption, invoice, WithInvoice);
  T.AddGroup("invoice", invoice, WithInvoice);
  T.Add("file.invoicesettings", "E-Rechnung aus PDF", [](TzpMainForm& F, P) { F.ShowInvoiceSettings(); });
}
