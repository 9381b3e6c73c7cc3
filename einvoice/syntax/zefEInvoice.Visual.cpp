#include "einvoice/syntax/zefEInvoice.Visual.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "einvoice/model/zefEInvoice.Decimal.h"
#include "einvoice/model/zefEInvoice.Model.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/write/zefPdf.Metadata.h"
#include "pdf/write/zefPdf.Writer.h"
#include "platform/rtl/zefRtl.SysUtils.h"

namespace {

// A4 in points, origin bottom left.
constexpr double kPageW = 595.28;
constexpr double kPageH = 841.89;
constexpr double kTop = 785.89;
constexpr double kLeft = 56.7;
constexpr double kRight = 538.6;
constexpr double kBottom = 70;
constexpr double kFooterRule = 52;
constexpr double kFieldX = 356.7;
constexpr double kTextW = 481.9;
// Column right edges of the line table.
constexpr double kColQty = 356.7;
constexpr double kColPrice = 428.7;
constexpr double kColVat = 466.7;
constexpr double kColAmount = 536.6;
// Past this indent the description column would shrink to nothing.
constexpr double kMaxIndent = 200;

std::string Amount(const TeiDecimal& AValue) {
  return AValue.HasValue() ? EiVisualAmount(AValue.ToString(), 2) : std::string();
}
std::string Number(const TeiDecimal& AValue) {
  return AValue.HasValue() ? EiVisualAmount(AValue.ToString(), 0) : std::string();
}
std::string Rate(const TeiDecimal& ARate, const std::string& ACategory) {
  return ARate.HasValue() ? Number(ARate) + " %" : ACategory;
}
std::string PostCodeCity(const TeiAddress& A) { return Trim(A.PostCode + " " + A.City); }

void AddLine(std::string& AText, const std::string& ALine) {
  if (!ALine.empty()) AText += "\n" + ALine;
}

class TRenderer {
 public:
  std::unique_ptr<TpdfDocument> Run(const TeiInvoice& AInvoice, const TeiVisualOptions& AOptions);

 private:
  void DrawText(const std::string& AText, bool ABold, double X, double Y, double ASize);
  void DrawTextRight(const std::string& AText, bool ABold, double AXRight, double Y, double ASize);
  double DrawParagraph(const std::string& AText, bool ABold, double X, double AWidth, double ASize);
  void DrawField(const std::string& ALabel, const std::string& AValue);
  void DrawBoldField(const std::string& ALabel, const std::string& AValue, double ASize, double AStep);
  void EnsureSpace(double AHeight);
  void NewPage();
  void FinishPage();
  void DrawFooter();
  void DrawTableHeader();
  void DrawItem(const TeiInvoiceLine& L, double AIndent);
  void DrawLines();
  void DrawDocumentAllowances();
  void DrawTotals();
  void DrawSections();
  void Grey(double ALevel) { FCanvas->SetFillColor(ALevel, ALevel, ALevel); }

  const TeiInvoice* FInv = nullptr;
  std::unique_ptr<TpdfDocument> FDoc;
  std::unique_ptr<TpdfWriterFonts> FFonts;
  TpdfWriterFont* FRegular = nullptr;
  TpdfWriterFont* FBold = nullptr;
  std::unique_ptr<TpdfCanvas> FCanvas;
  double FY = kTop;
  int32_t FPageNo = 0;
  const TeiParty* FSeller = nullptr;
};

const TeiParty& EmptyParty() {
  static const TeiParty party;
  return party;
}

void TRenderer::DrawText(const std::string& AText, bool ABold, double X, double Y, double ASize) {
  if (AText.empty()) return;
  FCanvas->SetFont(ABold ? FBold : FRegular, ASize);
  FCanvas->Text(X, Y, AText);
}

void TRenderer::DrawTextRight(const std::string& AText, bool ABold, double AXRight, double Y, double ASize) {
  if (AText.empty()) return;
  FCanvas->SetFont(ABold ? FBold : FRegular, ASize);
  FCanvas->Text(AXRight - FCanvas->TextWidth(AText), Y, AText);
}

double TRenderer::DrawParagraph(const std::string& AText, bool ABold, double X, double AWidth, double ASize) {
  FCanvas->SetFont(ABold ? FBold : FRegular, ASize);
  if (AText.empty()) return 0;
  const double h = FCanvas->TextBox(TpdfRect::Create(X, FY - 2000, X + AWidth, FY), AText, taLeft, 1.2);
  return h + 0.35 * ASize;
}

void TRenderer::DrawField(const std::string& ALabel, const std::string& AValue) {
  if (AValue.empty()) return;
  DrawText(ALabel, false, kFieldX, FY, 8.5);
  DrawTextRight(AValue, false, kRight, FY, 8.5);
  FY -= 11.5;
}

void TRenderer::DrawBoldField(const std::string& ALabel, const std::string& AValue, double ASize, double AStep) {
  DrawText(ALabel, true, kFieldX, FY, ASize);
  DrawTextRight(AValue, true, kRight, FY, ASize);
  FY -= AStep;
}

void TRenderer::EnsureSpace(double AHeight) {
  if (FY - AHeight < kBottom) NewPage();
}

void TRenderer::NewPage() {
  FinishPage();
  TpdfPage* page = FDoc->InsertPage(FDoc->PageCount(), TpdfRect::Create(0, 0, kPageW, kPageH));
  FCanvas = TpdfCanvas::Create(FFonts.get(), page);
  ++FPageNo;
  FY = kTop;
  if (FPageNo < 2) return;
  DrawText(EiDocumentTitle(FInv->TypeCode) + " " + FInv->Id + " (Fortsetzung)", true, kLeft, FY, 9);
  FY -= 20;
  DrawTableHeader();
}

void TRenderer::FinishPage() {
  if (!FCanvas) return;
  DrawFooter();
  FCanvas->Finish();
  FCanvas.reset();
}

void TRenderer::DrawFooter() {
  FCanvas->SetStrokeColor(0.6, 0.6, 0.6);
  FCanvas->SetLineWidth(0.5);
  FCanvas->Line(kLeft, kFooterRule, kRight, kFooterRule);
  Grey(0.35);
  std::string line = FSeller->Name;
  if (!FSeller->VatId.empty()) line += " · USt-IdNr. " + FSeller->VatId;
  if (!FSeller->TaxRegistrationId.empty()) line += " · Steuernr. " + FSeller->TaxRegistrationId;
  if (!FSeller->LegalRegistration.Value.empty()) line += " · " + FSeller->LegalRegistration.Value;
  DrawText(line, false, kLeft, 42, 7);
  DrawText(FSeller->LegalInfo, false, kLeft, 33, 7);
  DrawTextRight("Seite " + IntToStr(FPageNo), false, kRight, 42, 7);
  Grey(0);
}

void TRenderer::DrawTableHeader() {
  Grey(0.92);
  FCanvas->Rectangle(TpdfRect::Create(kLeft, FY - 4, kRight, FY + 11), true, false);
  Grey(0);
  DrawText("Pos.", true, 58.7, FY, 8);
  DrawText("Bezeichnung", true, 88.7, FY, 8);
  DrawTextRight("Menge", true, kColQty, FY, 8);
  DrawTextRight("Einzelpreis", true, kColPrice, FY, 8);
  DrawTextRight("USt", true, kColVat, FY, 8);
  DrawTextRight("Betrag", true, kColAmount, FY, 8);
  FY -= 16;
}

void TRenderer::DrawItem(const TeiInvoiceLine& L, double AIndent) {
  std::string text = L.ItemName;
  AddLine(text, L.ItemDescription);
  AddLine(text, L.Note);
  if (L.PeriodStart != 0 || L.PeriodEnd != 0)
    text += "\nZeitraum " + EiVisualDate(L.PeriodStart) + " – " + EiVisualDate(L.PeriodEnd);
  for (const auto& ac : L.AllowanceCharges)
    text += std::string("\n") + (ac->IsCharge ? "Zuschlag " : "Abschlag ") + ac->Reason + ": " + Amount(ac->Amount);

  const double width = 255 - AIndent;
  FCanvas->SetFont(FRegular, 8.5);
  const double h = static_cast<double>(FCanvas->WrapText(text, width).size()) * 10.2 + 4;
  EnsureSpace(h);
  const double y = FY;
  DrawText(L.Id, false, AIndent + 58.7, y, 8.5);
  FY = y + 8.5;
  DrawParagraph(text, false, AIndent + 88.7, width, 8.5);
  FY = y;
  DrawTextRight(L.Quantity.HasValue() ? Number(L.Quantity) + " " + EiUnitName(L.UnitCode) : std::string(), false,
                kColQty, y, 8.5);
  std::string price = Amount(L.NetPrice);
  if (L.PriceBaseQuantity.HasValue() && L.PriceBaseQuantity != TeiDecimal::FromInt(1))
    price += " / " + Number(L.PriceBaseQuantity);
  DrawTextRight(price, false, kColPrice, y, 8.5);
  DrawTextRight(Rate(L.VatRate, L.VatCategory), false, kColVat, y, 8.5);
  DrawTextRight(Amount(L.NetAmount), false, kColAmount, y, 8.5);
  FY -= h;
  FCanvas->SetStrokeColor(0.85, 0.85, 0.85);
  FCanvas->SetLineWidth(0.4);
  FCanvas->Line(kLeft, FY + 6, kRight, FY + 6);
}

void TRenderer::DrawLines() {
  // Depth first in list order, on an explicit stack: an invoice built in memory may nest
  // sub-lines deeper than any reader would.
  std::vector<std::pair<const TeiInvoiceLine*, int32_t>> stack;
  const auto& lines = FInv->Lines();
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) stack.emplace_back(it->get(), 0);
  while (!stack.empty()) {
    const auto [line, depth] = stack.back();
    stack.pop_back();
    DrawItem(*line, std::min(10.0 * depth, kMaxIndent));
    for (auto it = line->SubLines.rbegin(); it != line->SubLines.rend(); ++it) stack.emplace_back(it->get(), depth + 1);
  }
}

void TRenderer::DrawDocumentAllowances() {
  for (const auto& ac : FInv->AllowanceCharges) {
    EnsureSpace(14);
    std::string text = ac->IsCharge ? "Zuschlag" : "Abschlag";
    if (!ac->Reason.empty()) text += ": " + ac->Reason;
    if (ac->Percentage.HasValue()) text += " (" + Number(ac->Percentage) + " % von " + Amount(ac->BaseAmount) + ")";
    DrawText(text, false, 88.7, FY, 8.5);
    DrawTextRight(Rate(ac->VatRate, ac->VatCategory), false, kColVat, FY, 8.5);
    DrawTextRight((ac->IsCharge ? "" : "-") + Amount(ac->Amount), false, kColAmount, FY, 8.5);
    FY -= 12;
  }
}

void TRenderer::DrawTotals() {
  const TeiInvoice& I = *FInv;
  const std::string cur = " " + I.CurrencyCode;
  EnsureSpace(120);
  FY -= 6;
  FCanvas->SetStrokeColor(0, 0, 0);
  FCanvas->SetLineWidth(0.6);
  FCanvas->Line(kFieldX, FY + 9, kRight, FY + 9);
  DrawField("Summe Positionen", Amount(I.LineTotal) + cur);
  if (I.AllowanceTotal.HasValue()) DrawField("Abschläge", "-" + Amount(I.AllowanceTotal) + cur);
  if (I.ChargeTotal.HasValue()) DrawField("Zuschläge", Amount(I.ChargeTotal) + cur);
  DrawField("Nettobetrag", Amount(I.TaxExclusiveAmount) + cur);
  for (const auto& v : I.VatBreakdown)
    DrawField("USt " + Number(v->Rate) + " % (" + v->Category + ") auf " + Amount(v->TaxableAmount),
              Amount(v->TaxAmount) + cur);
  FCanvas->Line(kFieldX, FY + 9, kRight, FY + 9);
  DrawBoldField("Gesamtbetrag", Amount(I.TaxInclusiveAmount) + cur, 9.5, 13);
  if (I.PrepaidAmount.HasValue()) DrawField("Bereits gezahlt", "-" + Amount(I.PrepaidAmount) + cur);
  if (I.RoundingAmount.HasValue()) DrawField("Rundung", Amount(I.RoundingAmount) + cur);
  for (const auto& t : I.ThirdPartyPayments) DrawField("Drittzahlung " + t.TypeId, Amount(t.Amount));
  DrawBoldField("Zahlbetrag", Amount(I.PayableAmount) + cur, 10.5, 22);
}

void TRenderer::DrawSections() {
  const TeiInvoice& I = *FInv;
  for (const auto& v : I.VatBreakdown) {
    if (v->ExemptionReason.empty() && v->ExemptionCode.empty()) continue;
    EnsureSpace(14);
    const double h = DrawParagraph(
        "Kategorie " + v->Category + ": " + Trim(v->ExemptionReason + " " + v->ExemptionCode), false, kLeft, kTextW, 8);
    FY -= h + 8;
  }

  const TeiPayment* pay = I.Payment.get();
  if ((pay && !pay->IsEmpty()) || !I.PaymentTermsText.empty()) {
    EnsureSpace(60);
    DrawText("Zahlung", true, kLeft, FY, 9);
    FY -= 12;
    std::string text;
    if (pay) {
      text = pay->MeansText;
      if (text.empty() && !pay->MeansCode.empty()) text = "Zahlungsart " + pay->MeansCode;
      for (const auto& ct : pay->CreditTransfers) {
        std::string line = "IBAN " + ct.AccountId;
        if (!ct.ServiceProviderId.empty()) line += " · BIC " + ct.ServiceProviderId;
        if (!ct.AccountName.empty()) line += " · " + ct.AccountName;
        text += "\n" + line;
      }
      if (!pay->RemittanceInfo.empty()) text += "\nVerwendungszweck: " + pay->RemittanceInfo;
      if (!pay->MandateId.empty()) {
        std::string line = "Lastschrift, Mandat " + pay->MandateId;
        if (!pay->CreditorId.empty()) line += ", Gläubiger-ID " + pay->CreditorId;
        if (!pay->DebitedAccount.empty()) line += ", Konto " + pay->DebitedAccount;
        text += "\n" + line;
      }
      if (!pay->CardPan.empty()) text += "\nKarte …" + pay->CardPan;
    }
    AddLine(text, I.PaymentTermsText);
    for (const auto& t : I.PaymentTerms) text += "\n" + t.Description;
    if (I.Payee && !I.Payee->IsEmpty()) text += "\nZahlungsempfänger: " + I.Payee->Name;
    const double h = DrawParagraph(Trim(text), false, kLeft, kTextW, 8.5);
    FY -= h + 8;
  }

  if (!I.Notes.empty()) {
    EnsureSpace(30);
    DrawText("Bemerkungen", true, kLeft, FY, 9);
    FY -= 12;
    for (const auto& note : I.Notes) {
      FCanvas->SetFont(FRegular, 8.5);
      EnsureSpace(static_cast<double>(FCanvas->WrapText(note.Text, kTextW).size()) * 10.2 + 4);
      const double h = DrawParagraph(note.Text, false, kLeft, kTextW, 8.5);
      FY -= h + 4;
    }
    FY -= 6;
  }

  const bool hasAddress = I.DeliverToAddress && !I.DeliverToAddress->IsEmpty();
  if (hasAddress || !I.DeliverToName.empty()) {
    EnsureSpace(40);
    DrawText("Lieferanschrift", true, kLeft, FY, 9);
    FY -= 12;
    const TeiAddress empty;
    const TeiAddress& a = hasAddress ? *I.DeliverToAddress : empty;
    const double h = DrawParagraph(Trim(I.DeliverToName + "\n" + a.Line1 + "\n" + PostCodeCity(a)), false, kLeft,
                                   kTextW, 8.5);
    FY -= h + 4;
  }
}

std::unique_ptr<TpdfDocument> TRenderer::Run(const TeiInvoice& AInvoice, const TeiVisualOptions& AOptions) {
  FInv = &AInvoice;
  const TeiInvoice& I = AInvoice;
  FSeller = I.Seller ? I.Seller.get() : &EmptyParty();
  const TeiParty& seller = *FSeller;
  const TeiParty& buyer = I.Buyer ? *I.Buyer : EmptyParty();
  const TeiAddress noAddress;
  const TeiContact noContact;
  const TeiAddress& sa = seller.Address ? *seller.Address : noAddress;
  const TeiAddress& ba = buyer.Address ? *buyer.Address : noAddress;
  const TeiContact& sc = seller.Contact ? *seller.Contact : noContact;
  const TeiContact& bc = buyer.Contact ? *buyer.Contact : noContact;

  FDoc = TpdfDocument::Create();
  FFonts = std::make_unique<TpdfWriterFonts>();
  FRegular = AOptions.FontFile.empty() ? FFonts->System("Helvetica", false, false)
                                       : FFonts->FromFile(AOptions.FontFile, 0);
  if (!AOptions.BoldFontFile.empty())
    FBold = FFonts->FromFile(AOptions.BoldFontFile, 0);
  else if (!AOptions.FontFile.empty())
    FBold = FRegular;
  else
    FBold = FFonts->System("Helvetica", true, false);
  NewPage();

  // Sender line above the address window.
  Grey(0.35);
  std::string sender = seller.Name;
  if (!sa.Line1.empty()) sender += " · " + sa.Line1;
  sender += " · " + PostCodeCity(sa);
  DrawText(sender, false, kLeft, FY - 70, 7);
  Grey(0);

  // Address window.
  const double y0 = FY;
  FY = y0 - 76;
  std::string window = buyer.Name;
  AddLine(window, bc.Name);
  AddLine(window, ba.Line1);
  AddLine(window, ba.Line2);
  window += "\n" + PostCodeCity(ba);
  if (!ba.CountryCode.empty() && ba.CountryCode != sa.CountryCode) window += "\n" + ba.CountryCode;
  DrawParagraph(window, false, kLeft, 240, 10);
  FY = y0;

  // Seller block.
  DrawText(seller.Name, true, kFieldX, FY, 11);
  FY -= 13;
  FY += 8;
  std::string block = sa.Line1;
  AddLine(block, sa.Line2);
  block += "\n" + PostCodeCity(sa);
  if (!sc.Phone.empty()) block += "\nTel. " + sc.Phone;
  AddLine(block, sc.Email);
  FY -= DrawParagraph(block, false, kFieldX, 238, 8.5) + 14;

  const std::string title = AOptions.Title.empty() ? EiDocumentTitle(I.TypeCode) : AOptions.Title;
  DrawText(title, true, kFieldX, FY, 14);
  FY -= 18;

  DrawField("Nummer", I.Id);
  DrawField("Datum", EiVisualDate(I.IssueDate));
  DrawField("Fällig", EiVisualDate(I.DueDate));
  DrawField("Lieferdatum", EiVisualDate(I.ActualDeliveryDate));
  if (I.PeriodStart != 0 || I.PeriodEnd != 0)
    DrawField("Zeitraum", EiVisualDate(I.PeriodStart) + " – " + EiVisualDate(I.PeriodEnd));
  DrawField("Käuferreferenz", I.BuyerReference);
  DrawField("Bestellung", I.PurchaseOrderReference);
  DrawField("Auftrag", I.SalesOrderReference);
  DrawField("Vertrag", I.ContractReference);
  DrawField("Projekt", I.ProjectReference);
  DrawField("Lieferschein", I.DespatchAdviceReference);
  DrawField("Kundennr.", buyer.FirstIdentifier().Value);
  DrawField("USt-IdNr. Käufer", buyer.VatId);
  for (const auto& p : I.PrecedingInvoices)
    DrawField("Bezug", p.Id + (p.IssueDate != 0 ? " vom " + EiVisualDate(p.IssueDate) : std::string()));

  FY = std::min(FY, 541.89) - 10;
  DrawTableHeader();
  DrawLines();
  FY -= 4;
  DrawDocumentAllowances();
  DrawTotals();
  DrawSections();

  FinishPage();
  FFonts->Finish();
  TpdfMetadata meta;
  meta.Title = title + " " + I.Id;
  meta.Author = seller.Name;
  meta.Subject = "E-Rechnung " + I.Id;
  meta.Creator = "zefEInvoice";
  meta.Producer = "zefPdf";
  meta.Save(FDoc.get(), true);
  FFonts.reset();
  return std::move(FDoc);
}

}  // namespace

std::string EiVisualAmount(std::string_view AText, int32_t AMinDigits) {
  if (AText.empty()) return {};
  TeiDecimal value;
  if (!TeiDecimal::TryParse(AText, value)) return std::string(AText);
  std::string s = value.ToString(AMinDigits);
  const bool negative = !s.empty() && s[0] == '-';
  if (negative) s.erase(0, 1);
  const size_t dot = s.find('.');
  const std::string whole = s.substr(0, dot);
  const std::string frac = dot == std::string::npos ? std::string() : s.substr(dot + 1);
  std::string out;
  out.reserve(s.size() + s.size() / 3 + 2);
  for (size_t i = 0; i < whole.size(); ++i) {
    if (i > 0 && (whole.size() - i) % 3 == 0) out += '.';
    out += whole[i];
  }
  if (!frac.empty()) out += "," + frac;
  return negative ? "-" + out : out;
}

std::string EiVisualDate(TDate ADate) {
  if (ADate == 0) return {};
  return FormatDateTime("dd\".\"mm\".\"yyyy", ADate);
}

std::string EiUnitName(const std::string& ACode) {
  static const std::pair<const char*, const char*> kUnits[] = {
      {"C62", "Stk"}, {"H87", "Stk"},   {"XPP", "Stk"},  {"EA", "Stk"}, {"HUR", "Std"}, {"DAY", "Tag"},
      {"MON", "Monat"}, {"ANN", "Jahr"}, {"KGM", "kg"},  {"GRM", "g"},  {"TNE", "t"},   {"MTR", "m"},
      {"KMT", "km"},  {"MTK", "m²"},    {"MTQ", "m³"},   {"LTR", "l"},  {"SET", "Set"}, {"MIN", "Min"}};
  for (const auto& [code, name] : kUnits)
    if (ACode == code) return name;
  return ACode;
}

std::string EiDocumentTitle(const std::string& ATypeCode) {
  static const std::pair<const char*, const char*> kTitles[] = {{"380", "Rechnung"},
                                                                {"381", "Gutschrift"},
                                                                {"384", "Korrigierte Rechnung"},
                                                                {"386", "Vorauszahlungsrechnung"},
                                                                {"389", "Gutschrift (Selbstfakturierung)"},
                                                                {"326", "Teilrechnung"},
                                                                {"875", "Teilrechnung (Bau)"},
                                                                {"876", "Teilschlussrechnung"},
                                                                {"877", "Schlussrechnung"},
                                                                {"751", "Buchungsbeleg"}};
  for (const auto& [code, title] : kTitles)
    if (ATypeCode == code) return title;
  return "Rechnung (" + ATypeCode + ")";
}

std::unique_ptr<TpdfDocument> EiRenderInvoice(const TeiInvoice& AInvoice) {
  return EiRenderInvoiceWith(AInvoice, TeiVisualOptions::Default());
}

std::unique_ptr<TpdfDocument> EiRenderInvoiceWith(const TeiInvoice& AInvoice, const TeiVisualOptions& AOptions) {
  TRenderer renderer;
  return renderer.Run(AInvoice, AOptions);
}
