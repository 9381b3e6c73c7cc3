// The fixture files of the self-test (a three-page PDF, a picture, an e-invoice and two PDFs
// written by hand as text) and small probes the case bodies share.
#include <filesystem>

#include "app/document/zefPDFApp.Document.h"
#include "app/selftest/zefPDFApp.SelfTest.h"
#include "einvoice/syntax/zefEInvoice.Formats.h"
#include "einvoice/model/zefEInvoice.Model.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/forms/zefPdf.Annotations.h"
#include "pdf/write/zefPdf.Outline.h"
#include "pdf/write/zefPdf.Writer.h"
#include "platform/rtl/zefRtl.DateUtils.h"
#include "platform/rtl/zefRtl.Files.h"
#include "platform/rtl/zefRtl.StrUtils.h"
#include "platform/skia/zefSkia.h"

namespace {

// Builds the self-test's input files and offers small text and list probes. One PDF goes through
// the program's own writer classes, while the layer and XFA files are typed as PDF text, which
// gives full control over their objects. Those two hand numbered object bodies to BuildRawPdf,
// with RawStream wrapping stream data and TenDigits formatting the cross-reference offsets. The
// invoice is built as a model first and turned into XML in a second step, so a case can use either
// form. Nothing is cached: each call builds its fixture anew.
TDateTime FixtureDate(int32_t AYear, int32_t AMonth, int32_t ADay) {
  TDateTime d = 0;
  TryEncodeDateTime(AYear, AMonth, ADay, 0, 0, 0, 0, d);
  return d;
}

// Left-pads with zeros to ten digits, the fixed offset width of a classic cross-reference entry:
// 57 becomes "0000000057". A longer number comes back uncut, because the pad length is then 0
// rather than a wrapped-around difference.
std::string TenDigits(size_t AValue) {
  std::string s = std::to_string(AValue);
  return std::string(s.size() < 10 ? 10 - s.size() : 0, '0') + s;
}

}  // namespace

// Draws three A4 pages in points, with y growing upwards from the bottom edge. Only the middle
// page (index 1) carries the "Geheim 4711" line; the first and third carry "Suchwort", so a search
// for that word should hit two pages. Changing these texts or positions changes what the cases can
// find.
void TzpSelfTest::WriteFixturePdf(const std::string& AFileName) {
  std::unique_ptr<TpdfDocument> doc = TpdfDocument::Create();
  TpdfWriterFonts fonts;
  TpdfWriterFont* font = fonts.System("Helvetica", false, false);
  for (int32_t i = 0; i < 3; ++i) {
    TpdfPage* page = doc->InsertPage(i, TpdfRect{0, 0, 595.28, 841.89});
    TpdfCanvas canvas(&fonts, page);
    canvas.SetFont(font, 18);
    canvas.Text(72, 770, Format("zefPDF Selbsttest Seite %d", {i + 1}));
    canvas.SetFont(font, 12);
    canvas.Text(72, 740, i == 1 ? "Geheim 4711 – wird abgedeckt." : "Hier steht das Suchwort für die Suche.");
    canvas.Text(72, 700, "Zweite Zeile mit etwas Text zum Markieren.");
    canvas.SetStrokeColor(0.07, 0.39, 0.64);
    canvas.SetLineWidth(2);
    canvas.Rectangle(TpdfRect{72, 400, 300, 600}, false, true);
    // Each page's canvas is finished inside its own loop pass, before the next page is inserted.
    canvas.Finish();
  }
  // The font set is shared by all three pages, so it is finished once, after the last text has
  // been drawn with it and before the document is saved.
  fonts.Finish();
  {
    TpdfAnnotator annots(doc.get(), nullptr);
    TpdfDestination dest;
    dest.PageIndex = 2;
    dest.Kind = "XYZ";
    // The link area spans y 690 to 715 and thus encloses the second text line with its baseline at
    // 700. It sits on the first page and leads to index 2, the third.
    annots.AddLink(0, TpdfRect{72, 690, 400, 715}, dest);
    annots.Finish();
  }
  doc->SaveToFile(AFileName);
}

// Rewrites the file before loading it, so changes an earlier case saved under the same name don't
// carry over. The caller owns the returned document.
std::unique_ptr<TzpDocument> TzpSelfTest::OpenFixture(const std::string& AName) {
  const std::string path = FixturePath(AName);
  WriteFixturePdf(path);
  auto doc = std::make_unique<TzpDocument>();
  doc->LoadPdf(path, ReadAllBytes(path), "");
  return doc;
}

void WriteFixturePng(const std::string& AFileName) {
  ISkSurface surface = TSkSurface::MakeRaster(80, 60);
  if (!surface) throw Exception("Bild kann nicht angelegt werden");
  const ISkCanvas& canvas = surface->Canvas();
  // The colour is ARGB: opaque, with red 0x12, green 0x64 and blue 0xA3, which stands out clearly
  // from the white circle.
  canvas->Clear(0xFF1264A3);
  // A circle of radius 20 around (40, 30) from four cubic arcs.
  constexpr float kArc = 0.5522848f * 20;
  TSkPathBuilder b;
  // The path starts at the rightmost point and passes (40, 50), (20, 30) and (40, 10) before
  // closing. kArc is about 11.05, so the first control point is (60, 41.05); this distance makes a
  // cubic curve follow a quarter circle closely.
  b.MoveTo(60, 30)
      .CubicTo(60, 30 + kArc, 40 + kArc, 50, 40, 50)
      .CubicTo(40 - kArc, 50, 20, 30 + kArc, 20, 30)
      .CubicTo(20, 30 - kArc, 40 - kArc, 10, 40, 10)
      .CubicTo(40 + kArc, 10, 60, 30 - kArc, 60, 30)
      .Close();
  TSkPaint white;
  white.SetColor(0xFFFFFFFF);
  canvas->DrawPath(b.Detach(), white);
  const std::vector<uint8_t> png = surface->MakeImageSnapshot()->Encode(TSkEncodedImageFormat::PNG, 80);
  WriteAllBytes(AFileName, TBytes(png.begin(), png.end()));
}

// Fills a complete one-line invoice with fixed values, so results are repeatable from run to run.
// The caller owns it and may alter fields before writing it.
std::unique_ptr<TeiInvoice> FixtureInvoice() {
  auto inv = std::make_unique<TeiInvoice>();
  // Guideline and process come from the same profile entry that WriteFixtureInvoice later names
  // for the XML; the two places have to change together.
  inv->GuidelineId = EiProfileInfo(epXRechnungUbl).GuidelineId;
  inv->BusinessProcess = EiProfileInfo(epXRechnungUbl).Process;
  inv->Id = "ST-2026-001";
  inv->IssueDate = FixtureDate(2026, 10, 9);
  inv->TypeCode = "380";
  inv->CurrencyCode = "EUR";
  // Exactly 30 days after the issue date of 9 October, in agreement with the payment terms text
  // below.
  inv->DueDate = FixtureDate(2026, 11, 8);
  inv->BuyerReference = "04011000-12345-34";
  inv->PaymentTermsText = "Zahlbar innerhalb von 30 Tagen.";
  TeiParty& seller = *inv->Seller;
  seller.Name = "Muster Software GmbH";
  seller.VatId = "DE123456789";
  seller.ElectronicAddress = TeiId::Create("rechnung@muster-software.example", "EM");
  seller.Address->Line1 = "Hauptstraße 1";
  seller.Address->City = "Köln";
  seller.Address->PostCode = "50667";
  seller.Address->CountryCode = "DE";
  seller.Contact->Name = "Erika Mustermann";
  seller.Contact->Phone = "+49 221 123456";
  seller.Contact->Email = "erika.mustermann@muster-software.example";
  TeiParty& buyer = *inv->Buyer;
  buyer.Name = "Beispiel Behörde";
  buyer.ElectronicAddress = TeiId::Create("04011000-12345-34", "0204");
  buyer.Address->Line1 = "Rathausplatz 5";
  buyer.Address->City = "Bonn";
  buyer.Address->PostCode = "53111";
  buyer.Address->CountryCode = "DE";
  inv->Payment->MeansCode = "58";
  TeiCreditTransfer transfer;
  transfer.AccountId = "DE02120300000000202051";
  transfer.AccountName = "Muster Software GmbH";
  inv->Payment->CreditTransfers.push_back(transfer);
  TeiInvoiceLine* line = inv->AddLine();
  line->Id = "1";
  // Amounts are parsed from text into decimals, so 49.50 is not first rounded to a binary
  // fraction.
  line->Quantity = TeiDecimal::Parse("2");
  line->UnitCode = "C62";
  line->NetPrice = TeiDecimal::Parse("49.50");
  line->VatCategory = "S";
  line->VatRate = TeiDecimal::Parse("19");
  line->ItemName = "zefPDF Testlizenz";
  // 2 × 49.50 gives 99.00, rounded to two places. The line amount is set here, ahead of
  // Calculate().
  line->NetAmount = (line->Quantity * line->NetPrice).Round(2);
  inv->Calculate();
  // Has to follow Calculate(), so that the total it copies belongs to the finished line. The full
  // gross amount is payable, with nothing deducted.
  inv->PayableAmount = inv->TaxInclusiveAmount;
  return inv;
}

void WriteFixtureInvoice(const std::string& AFileName) {
  std::unique_ptr<TeiInvoice> inv = FixtureInvoice();
  WriteAllBytes(AFileName, EiInvoiceToXml(*inv, epXRechnungUbl, nullptr));
}

// /Length counts the bytes of AData only, not the line breaks around it: "q Q" yields /Length 3.
// The data is stored as given, so a filter named in AEntries would need data already encoded to
// match.
std::string RawStream(const std::string& AEntries, const std::string& AData) {
  return "<< " + AEntries + " /Length " + std::to_string(AData.size()) + " >>\nstream\n" + AData + "\nendstream";
}

// Body i becomes object i + 1 with generation 0, and references inside the bodies must use those
// numbers. The first body has to be the catalogue, because the trailer names 1 0 R as the root.
TBytes BuildRawPdf(const std::vector<std::string>& ABodies) {
  std::string out = "%PDF-1.7\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < ABodies.size(); ++i) {
    // The offset is taken before the object is appended, so it points at the object's number. The
    // header line is 9 bytes long, which puts object 1 at offset 9.
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + ABodies[i] + "\nendobj\n";
  }
  const size_t xref = out.size();
  // Entry 0 is the head of the free list, hence one entry more than there are bodies. Each entry
  // must be exactly 20 bytes, which is why these lines end in \r\n while the rest of the file uses
  // \n.
  out += "xref\n0 " + std::to_string(ABodies.size() + 1) + "\n0000000000 65535 f\r\n";
  for (size_t o : offsets) out += TenDigits(o) + " 00000 n\r\n";
  out += "trailer\n<< /Size " + std::to_string(ABodies.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return TBytes(out.begin(), out.end());
}

// One page of 200 by 200 points whose red square, from 20 to 180 in both directions, belongs to
// the layer in object 5. The page centre at (100, 100) lies inside it, so PageCentreIsRed can tell
// whether the layer is drawn.
TBytes LayerFixturePdf() {
  return BuildRawPdf({"<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R] /D << /Order [5 0 R] /ON [5 0 R] >> >> >>",
                      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Properties << /L1 5 0 R >> >> "
                      "/Contents 4 0 R >>",
                      RawStream("", "/OC /L1 BDC 1 0 0 rg 20 20 160 160 re f EMC"),
                      "<< /Type /OCG /Name (Selbsttest-Ebene) >>"});
}

// The form exists only as XFA: the page content "q Q" paints nothing and the AcroForm has no
// fields. The data nests Kunde in Daten in Formular, the same names as the template's subforms and
// field, which is how the value "Beispiel AG" finds its field.
TBytes XfaFixturePdf() {
  const std::vector<std::string> lines = {
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
      "<xdp:xdp xmlns:xdp=\"http://ns.adobe.com/xdp/\">",
      "<template xmlns=\"http://www.xfa.org/schema/xfa-template/3.3/\">",
      " <subform name=\"Formular\" layout=\"tb\" locale=\"de_DE\">",
      "  <pageSet>",
      "   <pageArea name=\"Seite\" id=\"Seite1\">",
      "    <contentArea x=\"0.5in\" y=\"1in\" w=\"7in\" h=\"9in\"/>",
      "    <medium stock=\"a4\" short=\"210mm\" long=\"297mm\"/>",
      "    <draw name=\"Kopf\" x=\"0.5in\" y=\"0.4in\" w=\"7in\" h=\"0.4in\">",
      "     <value><text>Selbsttest-Formular</text></value>",
      "     <font typeface=\"Arial\" size=\"14pt\"/>",
      "    </draw>",
      "   </pageArea>",
      "  </pageSet>",
      "  <subform name=\"Daten\" layout=\"position\" w=\"7in\" h=\"1in\">",
      "   <field name=\"Kunde\" x=\"0in\" y=\"0in\" w=\"4.5in\" h=\"0.3in\">",
      "    <ui><textEdit/></ui>",
      "    <caption reserve=\"1in\"><value><text>Kunde:</text></value></caption>",
      "   </field>",
      "  </subform>",
      " </subform>",
      "</template>",
      "<xfa:datasets xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\">",
      " <xfa:data><Formular><Daten><Kunde>Beispiel AG</Kunde></Daten></Formular></xfa:data>",
      "</xfa:datasets>",
      "</xdp:xdp>"};
  std::string xdp;
  // Line breaks go between the lines only, so the packet begins directly with the XML declaration.
  for (size_t i = 0; i < lines.size(); ++i) xdp += (i ? "\n" : "") + lines[i];
  return BuildRawPdf({"<< /Type /Catalog /Pages 2 0 R /AcroForm 5 0 R /NeedsRendering true >>",
                      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R >>",
                      RawStream("", "q Q"), "<< /Fields [] /XFA 6 0 R >>", RawStream("", xdp)});
}

// Counts without overlap, since the search resumes behind each hit: "aa" occurs once in "aaa". An
// empty part returns 0 at once; otherwise the search would stay in place forever.
int32_t CountOccurrences(const std::string& AText, const std::string& APart) {
  if (APart.empty()) return 0;
  int32_t n = 0;
  for (size_t at = AText.find(APart); at != std::string::npos; at = AText.find(APart, at + APart.size())) ++n;
  return n;
}

bool TextInList(const std::vector<std::string>& AList, const std::string& AText) {
  for (const std::string& s : AList)
    if (SameText(s, AText)) return true;
  return false;
}

// Length and order count: {1, 2} and {2, 1} differ.
bool SameIntArrays(const std::vector<int32_t>& A, const std::vector<int32_t>& B) { return A == B; }
