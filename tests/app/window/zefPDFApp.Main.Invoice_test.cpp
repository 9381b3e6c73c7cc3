// The window's e-invoice commands with scripted dialog answers, judged by xmllint, qpdf,
// pdfdetach and xmlsec1 where they are installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "app/capture/zefPDFApp.InvoiceCapture.h"
#include "app/capture/zefPDFApp.InvoiceCaptureForm.h"
#include "app/document/zefPDFApp.Document.h"
#include "app/services/zefPDFApp.Certs.h"
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.Settings.h"
#include "app/window/zefPDFApp.Main.h"
#include "app/window/zefPDFApp.Panels.h"
#include "app/window/zefPDFApp.SignDialogs.h"
#include "einvoice/syntax/zefEInvoice.Cii.h"
#include "einvoice/syntax/zefEInvoice.Formats.h"
#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/sign/zefEInvoice.Sign.h"
#include "einvoice/model/zefEInvoice.Util.h"
#include "einvoice/syntax/zefEInvoice.Xml.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/pki/zefPdf.CryptoPubSec.h"
#include "pdf/pki/zefPdf.CryptoX509.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "platform/fmx/zefFmx.StdCtrls.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/CaptureTestSupport.h"
#include "tests/app/SignTestPki.h"
#include "tests/common/TestSupport.h"
#include "ui/dock/zefDockManager.Manager.h"
#include "ui/dock/zefDockManager.Panel.h"

using namespace zef::test;

namespace zefPDFApp_Main_Invoice_test {

namespace fs = std::filesystem;

std::string OnePage() {
  return MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"},
                 "/Root 1 0 R");
}

// An XRechnung invoice written by our CII writer; AFault leaves out the invoice number.
std::string CiiInvoice(bool AFault, const std::string& ANumber = "RE-7") {
  TeiInvoice I;
  I.GuidelineId = "urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0";
  I.Id = AFault ? "" : ANumber;
  I.BuyerReference = "04011000-12345-03";
  I.IssueDate = EiParseDate("2024-03-01");
  I.DueDate = EiParseDate("2024-03-31");
  I.Payment->MeansCode = "58";
  I.Payment->CreditTransfers.push_back({"DE02120300000000202051", "", ""});
  I.Seller->Name = "Verkäufer GmbH";
  I.Seller->VatId = "DE123456789";
  I.Seller->ElectronicAddress = TeiId::Create("rechnung@verkaeufer.de", "EM");
  I.Seller->Address->Line1 = "Hauptstr. 1";
  I.Seller->Address->PostCode = "10115";
  I.Seller->Address->City = "Berlin";
  I.Seller->Address->CountryCode = "DE";
  I.Seller->Contact->Name = "Erika";
  I.Seller->Contact->Phone = "+49 30 1234";
  I.Seller->Contact->Email = "erika@verkaeufer.de";
  I.Buyer->Name = "Käufer AG";
  I.Buyer->ElectronicAddress = TeiId::Create("einkauf@kaeufer.de", "EM");
  I.Buyer->Address->Line1 = "Ring 2";
  I.Buyer->Address->PostCode = "50667";
  I.Buyer->Address->City = "Köln";
  I.Buyer->Address->CountryCode = "DE";
  TeiInvoiceLine* L = I.AddLine();
  L->Id = "1";
  L->Quantity = TeiDecimal::Parse("3");
  L->UnitCode = "C62";
  L->NetPrice = TeiDecimal::Parse("12.50");
  L->ItemName = "Artikel";
  L->VatCategory = "S";
  L->VatRate = TeiDecimal::Parse("19");
  I.Calculate();
  return EiWriteCii(I, csFull, nullptr)->SaveToString(true);
}

class InvoiceWindow : public TMainWindowTest {
 protected:
  void PrepareSettings() override {
    ZpSettings().SetString("sign.pfx", "");
    ZpSettings().SetInt("sign.idindex", 0);
  }
  void AfterClose() override { PdfClearPubSecIdentities(); }
  TzpDocument* Open(const std::string& AName, const std::string& AContent) {
    const std::string p = Dir.File(AName);
    WriteText(p, AContent);
    F->OpenPath(p);
    return F->ActiveTab()->Doc.get();
  }
  // The newest text panel, or null.
  TzefDockPanel* LastTextPanel() const {
    TzefDockPanel* last = nullptr;
    for (int32_t n = 1; n < 500; ++n)
      if (TzefDockPanel* p = F->Dock()->FindPanel("text_" + std::to_string(n))) last = p;
    return last;
  }
  std::string LastText() const {
    TzefDockPanel* p = LastTextPanel();
    auto* t = p ? dynamic_cast<TzpTextPanel*>(p->Content()) : nullptr;
    return t ? t->Text() : "";
  }
  TTempDir Dir;
};



// The requirements are checked before any dialog opens.
TEST_F(InvoiceWindow, RequirementsComeBeforeAnyDialog) {
  EXPECT_EQ(MessageOf([&] { F->ExecuteCommand("invoice.validate"); }), "Kein Dokument geöffnet.");
  Open("leer.pdf", OnePage());
  for (const char* c : {"invoice.validate", "invoice.showxml", "invoice.savexml", "invoice.report", "invoice.convert",
                        "invoice.visual"})
    EXPECT_EQ(MessageOf([&] { F->ExecuteCommand(c); }), "Das Dokument enthält keine lesbare E-Rechnung.") << c;
  TzpDocument* d = F->ActiveTab()->Doc.get();
  ZpScriptCancel();
  F->ExecuteCommand("invoice.embed");
  EXPECT_FALSE(d->CanUndo());
  EXPECT_TRUE(ZpScriptMessages().empty());
}

// "invoice.frompdf": no document and an invoice XML are refused before any window; a printed
// invoice opens the capture window modally, and its export opens the written e-invoice. That
// ZUGFeRD PDF captured again is told that only its visible text is read.
TEST_F(InvoiceWindow, CaptureFromPdfOpensTheExportedInvoice) {
  const TeiTarget target = ZpCaptureTarget();
  ZpSetCaptureTarget(etZugferd);
  ZpSettings().SetString("erfassen.ordner", Dir.File("erfasst"));
  EXPECT_EQ(MessageOf([&] { F->ExecuteCommand("invoice.frompdf"); }), "Kein Dokument geöffnet.");
  Open("rechnung.xml", CiiInvoice(false));
  EXPECT_EQ(MessageOf([&] { F->ExecuteCommand("invoice.frompdf"); }), "Bitte eine PDF-Rechnung öffnen.");

  const std::string printed = Dir.File("druck.pdf");
  WriteAllBytes(printed, PrintedInvoicePdf(CompleteEditorDraft()));
  F->OpenPath(printed);
  ASSERT_EQ(F->TabCount(), 2);
  std::vector<std::string> templates;
  for (const auto& t : ZpTemplateStore()->List()) templates.push_back(t->Id);
  std::string caption, number;
  WhenModal([&](TCommonCustomForm& AForm) {
    auto* c = dynamic_cast<TzpInvoiceCaptureForm*>(&AForm);
    if (!c) return false;
    caption = c->Caption();
    number = c->FEdits[fkNumber]->Text();
    c->TestConfirm(true);
    c->ExportClick();
    return true;
  });
  F->ExecuteCommand("invoice.frompdf");
  // The sender's automatic template must not meet later recognitions of this process.
  for (const auto& t : ZpTemplateStore()->List())
    if (std::find(templates.begin(), templates.end(), t->Id) == templates.end()) ZpTemplateStore()->Delete(t->Id);
  EXPECT_EQ(caption, "PDF in E-Rechnung umwandeln – druck.pdf");
  EXPECT_EQ(number, "RE-2024-0815");
  ASSERT_EQ(F->TabCount(), 3) << F->LastError();
  TzpDocument* written = F->ActiveTab()->Doc.get();
  EXPECT_EQ(written->FileName(), Dir.File("erfasst/druck_ZUGFeRD.pdf"));
  EXPECT_TRUE(FileExists(written->FileName()));
  EXPECT_TRUE(written->HasInvoice());
  EXPECT_TRUE(ZpScriptMessages().empty());

  bool shown = false;
  WhenModal([&](TCommonCustomForm& AForm) {
    if (!dynamic_cast<TzpInvoiceCaptureForm*>(&AForm)) return false;
    shown = true;
    AForm.SetModalResult(mrCancel);
    return true;
  });
  F->ExecuteCommand("invoice.frompdf");
  EXPECT_TRUE(shown);
  EXPECT_EQ(F->TabCount(), 3);
  EXPECT_EQ(LastMessage(),
            "Info: Dieses PDF enthält bereits eine E-Rechnung (ZUGFeRD/Factur-X). Die Erfassung liest nur den "
            "sichtbaren Text.");
  ZpSetCaptureTarget(target);
  ZpSettings().SetString("erfassen.ordner", "");
}

// An invoice XML document: the XML, the text report under ".TXT", conversion to Peppol and
// XRechnung UBL (schema-valid), the rendering, embedding into a PDF that qpdf accepts and
// pdfdetach lists, and checking again from the stored bytes.
TEST_F(InvoiceWindow, XmlDocumentRoundTrip) {
  const std::string xml = CiiInvoice(false);
  TzpDocument* d = Open("rechnung.xml", xml);
  ASSERT_TRUE(d->HasInvoice()) << d->InvoiceError();

  F->ExecuteCommand("invoice.showxml");
  ASSERT_NE(LastTextPanel(), nullptr);
  EXPECT_EQ(LastTextPanel()->Caption(), "XML – rechnung.xml");
  EXPECT_NE(LastText().find("RE-7"), std::string::npos);

  ZpScriptAnswer({Dir.File("kopie.xml")});
  F->ExecuteCommand("invoice.savexml");
  EXPECT_EQ(ReadText(Dir.File("kopie.xml")), xml);

  ZpScriptAnswer({Dir.File("bericht.TXT")});
  F->ExecuteCommand("invoice.report");
  const std::string txt = ReadText(Dir.File("bericht.TXT"));
  EXPECT_EQ(txt.rfind("\xEF\xBB\xBFPrüfbericht zefPDF – rechnung.xml\n", 0), 0u) << txt;
  ZpScriptAnswer({Dir.File("bericht.html")});
  F->ExecuteCommand("invoice.report");
  EXPECT_NE(ReadText(Dir.File("bericht.html")).find("<!doctype html>"), std::string::npos);

  struct TCase {
    TeiProfile Profile;
    std::string Ending;
  };
  for (const TCase& c : {TCase{epPeppol, "-EU.xml"}, TCase{epXRechnungUbl, "-DE.xml"}}) {
    const std::string name = EiProfileInfo(c.Profile).Name;
    const std::string proposal = ZpConvertedInvoiceProposal(d->Title(), EiProfileInfo(c.Profile).Country);
    EXPECT_EQ(proposal, "rechnung" + c.Ending);
    const std::string out = Dir.File(proposal);
    ZpScriptAnswer({name});
    ZpScriptAnswer({out});
    ZpScriptAnswer({"nein"});
    ZpScriptMessages().clear();
    F->ExecuteCommand("invoice.convert");
    const std::string written = ReadText(out);
    EXPECT_NE(written.find("<Invoice"), std::string::npos) << name;
    EXPECT_NE(written.find("RE-7"), std::string::npos) << name;
    if (HaveProgram("xmllint")) {
      auto lint = RunProgram({"xmllint", "--noout", "--schema",
                              std::string(ZEF_SOURCE_DIR) + "/einvoice/schemas/ubl-2.5/maindoc/UBL-Invoice-2.5.xsd",
                              out});
      EXPECT_EQ(lint.ExitCode, 0) << name << lint.Output;
    }
  }
  // The open document still shows its own invoice, unchanged by the conversions.
  EXPECT_EQ(d->InvoiceXml(), TBytes(xml.begin(), xml.end()));

  // Checking again reads the stored bytes, not the file that changed since.
  WriteText(Dir.File("rechnung.xml"), CiiInvoice(true));
  F->ExecuteCommand("invoice.validate");
  ASSERT_TRUE(d->HasInvoice());
  EXPECT_EQ(d->Invoice()->Id, "RE-7");

  const int32_t tabs = F->TabCount();
  F->ExecuteCommand("invoice.visual");
  ASSERT_EQ(F->TabCount(), tabs + 1);
  EXPECT_EQ(F->ActiveTab()->Doc->Title(), "Sicht – rechnung.pdf");
  EXPECT_EQ(F->ActiveTab()->Doc->FileName().find('/'), std::string::npos);

  // Embedding into a PDF: the chosen XML becomes a hybrid invoice, one undo step.
  TzpDocument* pdf = Open("brief.pdf", OnePage());
  WriteText(Dir.File("einbetten.xml"), xml);
  ZpScriptAnswer({Dir.File("einbetten.xml")});
  ZpScriptMessages().clear();
  F->ExecuteCommand("invoice.embed");
  EXPECT_EQ(LastMessage(), "Info: ZUGFeRD-Rechnung erzeugt (PDF/A-3b). Bitte speichern.");
  EXPECT_TRUE(pdf->CanUndo());
  ASSERT_TRUE(pdf->HasInvoice()) << pdf->InvoiceError();
  EXPECT_EQ(pdf->Invoice()->Id, "RE-7");
  const std::string saved = Dir.File("zugferd.pdf");
  pdf->SaveTo(saved, false);
  if (HaveProgram("qpdf")) {
    auto q = RunProgram({"qpdf", "--check", saved});
    EXPECT_EQ(q.ExitCode, 0) << q.Output;
  }
  if (HaveProgram("pdfdetach")) {
    auto l = RunProgram({"pdfdetach", "-list", saved});
    EXPECT_NE(l.Output.find("xrechnung.xml"), std::string::npos) << l.Output;
  }
  const std::string raw = ReadText(saved);
  EXPECT_NE(raw.find("/AFRelationship"), std::string::npos);
  EXPECT_NE(raw.find("pdfaid:part"), std::string::npos);
}

// A folder of 1,000 invoices with three broken ones: every file is listed, none stops the run.
TEST_F(InvoiceWindow, FolderOfAThousandWithBrokenOnes) {
  const std::string folder = Dir.File("ordner");
  std::filesystem::create_directories(folder + "/unter");
  const std::string good = CiiInvoice(false);
  for (int i = 0; i < 997; ++i) WriteText(folder + "/r" + std::to_string(1000 + i) + ".xml", good);
  WriteText(folder + "/kaputt.xml", "<rsm:CrossIndustryInvoice xmlns:rsm=\"x\"><a></b>");
  WriteText(folder + "/unter/leer.xml", "");
  WriteText(folder + "/unter/ohne-nummer.xml", CiiInvoice(true));
  ZpScriptAnswer({folder});
  F->ExecuteCommand("invoice.batch");
  ASSERT_NE(LastTextPanel(), nullptr);
  EXPECT_EQ(LastTextPanel()->Caption(), "Ordnerprüfung");
  const std::string report = LastText();
  EXPECT_EQ(report.rfind("997 von 1000 Rechnungen gültig.", 0), 0u) << report.substr(0, 200);
  for (const char* f : {"r1000.xml", "r1996.xml", "kaputt.xml", "unter/leer.xml", "unter/ohne-nummer.xml"})
    EXPECT_NE(report.find(f), std::string::npos) << f;
  // Cancelling the folder choice does nothing.
  const TzefDockPanel* before = LastTextPanel();
  ZpScriptCancel();
  F->ExecuteCommand("invoice.batch");
  EXPECT_EQ(LastTextPanel(), before);
}

// Kinds and proposals by the file's content.
TEST(InvoiceSignChoices, KindsAndProposals) {
  struct TCase {
    std::string Content, File;
    std::vector<std::string> Kinds;
    std::string Proposal;  // of the preset kind
  };
  const TCase cases[] = {
      {"<fe:Facturae xmlns:fe=\"http://www.facturae.es/Facturae/2014/v3.2.1/Facturae\">", "f.xml",
       {"XAdES-EPES (Facturae 3.1)"}, "f.xsig"},
      {"<p:FatturaElettronica>", "IT01_1.xml", {"CAdES (.p7m)", "XAdES-BES"}, "IT01_1.xml.p7m"},
      {"<x xmlns=\"http://ivaservizi.agenziaentrate.gov.it/docs/xsd/fatture/v1.2\" a=\"fatturapa\"/>", "a.b.xml",
       {"CAdES (.p7m)", "XAdES-BES"}, "a.b.xml.p7m"},
      {"<Invoice/>", "rechnung.xml", {"XAdES-BES"}, "rechnung-signiert.xml"},
      {"<FACTURAE/>", "x.xml", {"XAdES-BES"}, "x-signiert.xml"},
  };
  for (const TCase& c : cases) {
    const auto kinds = ZpInvoiceSignKinds(c.Content);
    EXPECT_EQ(kinds, c.Kinds) << c.Content;
    const bool cades = kinds.front() == "CAdES (.p7m)", facturae = c.Content.find("facturae") != std::string::npos;
    EXPECT_EQ(ZpSignedInvoiceProposal(c.File, cades, facturae), c.Proposal) << c.Content;
  }
}

// XAdES from the window, checked by xmlsec1 and by "invoice.verifysig"; CAdES of a FatturaPA
// file; a sound signature is only "mathematisch gültig" until its issuer is trusted; a changed
// Base64 container is broken; an unsigned file has no signature.
TEST_F(InvoiceWindow, SignAndVerifyInvoiceFiles) {
  TSignTestPki* pki = TSignTestPki::Get();
  ZEF_REQUIRE(pki != nullptr, "openssl and python3 for the test PKI");
  const std::string in = Dir.File("rechnung.xml");
  WriteText(in, CiiInvoice(false));
  const std::string signedXml = Dir.File("rechnung-signiert.xml");
  ZpScriptAnswer({in});
  ZpScriptAnswer({ZpOtherIdFile(), TSignTestPki::Password(), "XAdES-BES"});
  ZpScriptAnswer({pki->IdFile()});
  ZpScriptAnswer({signedXml});
  F->ExecuteCommand("invoice.sign");
  EXPECT_EQ(LastMessage(),
            "Info: Die Rechnung wurde signiert und als „rechnung-signiert.xml“ gespeichert.\nKontrolle: Signatur gültig.");
  EXPECT_EQ(ZpSettings().GetString("sign.pfx", ""), pki->IdFile());
  // The list held "Andere Datei …" alone.
  EXPECT_EQ(ZpSettings().GetInt("sign.idindex", -1), 0);
  if (HaveProgram("xmlsec1")) {
    auto x = RunProgram({"xmlsec1", "--verify", "--trusted-pem", pki->File("ca.crt"), signedXml});
    EXPECT_EQ(x.ExitCode, 0) << x.Output;
  }
  auto verify = [&](const std::string& AFile) {
    ZpScriptAnswer({AFile});
    F->ExecuteCommand("invoice.verifysig");
    return LastMessage();
  };
  std::string m = verify(signedXml);
  EXPECT_EQ(m.rfind("Info: XML-Signatur (XAdES)\nUnterzeichner: ", 0), 0u) << m;
  EXPECT_NE(m.find("Die Signatur ist mathematisch gültig, der Inhalt unverändert.\nVertrauenskette: "),
            std::string::npos)
      << m;

  // FatturaPA: the preset kind is CAdES; the remembered ID is now preset.
  const std::string fattura = Dir.File("IT01234567890_00001.xml");
  WriteText(fattura, "<?xml version=\"1.0\"?><p:FatturaElettronica xmlns:p=\"urn:x\"><a>1</a></p:FatturaElettronica>");
  const std::string p7m = Dir.File("IT01234567890_00001.xml.p7m");
  ZpScriptAnswer({fattura});
  ZpScriptAnswer({"id.p12", TSignTestPki::Password()});
  ZpScriptAnswer({p7m});
  F->ExecuteCommand("invoice.sign");
  EXPECT_EQ(LastMessage(),
            "Info: Die Rechnung wurde mit CAdES signiert und als „IT01234567890_00001.xml.p7m“ gespeichert.");
  m = verify(p7m);
  EXPECT_EQ(m.rfind("Info: CAdES-Signatur (.p7m)\nUnterzeichner: ", 0), 0u) << m;
  EXPECT_NE(m.find("\nZeitpunkt: "), std::string::npos) << m;
  EXPECT_NE(m.find("Die Signatur ist mathematisch gültig, der Inhalt unverändert.\nVertrauenskette: "),
            std::string::npos)
      << m;
  if (HaveProgram("openssl")) {
    auto o = RunProgram({"openssl", "cms", "-verify", "-inform", "DER", "-in", p7m, "-CAfile", pki->File("ca.crt"),
                         "-purpose", "any", "-out", Dir.File("inhalt.xml")});
    EXPECT_EQ(o.ExitCode, 0) << o.Output;
  }

  // Trusting the issuing CA makes both signatures "gültig".
  ZpTrustCertificate(*PdfCertificatesFromBytes(ReadAllBytes(pki->File("ca.crt"))).front());
  EXPECT_NE(verify(p7m).find("Die Signatur ist gültig, der Inhalt unverändert.\nVertrauenskette: vertrauenswürdig."),
            std::string::npos)
      << LastMessage();
  EXPECT_NE(verify(signedXml).find("Die Signatur ist gültig, der Inhalt unverändert."), std::string::npos)
      << LastMessage();
  std::filesystem::remove_all(ZpTrustedDir());
  ZpReloadTrust();

  // A Base64 container whose content was changed after signing.
  TBytes der = ReadAllBytes(p7m);
  const std::string needle = "<a>1</a>";
  auto at = std::search(der.begin(), der.end(), needle.begin(), needle.end());
  ASSERT_NE(at, der.end());
  at[3] = '2';
  const std::string b64 = Dir.File("geaendert.p7m");
  WriteText(b64, EiBase64(der));
  EXPECT_NE(verify(b64).find("Die Signatur ist ungültig oder der Inhalt wurde verändert."), std::string::npos)
      << LastMessage();
  // A changed byte in the signed XML.
  std::string x = ReadText(signedXml);
  x.replace(x.find("RE-7"), 4, "RE-8");
  WriteText(Dir.File("geaendert.xml"), x);
  EXPECT_NE(verify(Dir.File("geaendert.xml")).find("Die Signatur ist ungültig oder der Inhalt wurde verändert.\n"),
            std::string::npos)
      << LastMessage();
  EXPECT_EQ(verify(in), "Info: Die Datei enthält keine XML-Signatur.");
  // Neither container nor signed XML, or a damaged container: a message, never a crash.
  struct THostile {
    std::string Content;
    bool Raises;
  };
  const THostile hostile[] = {{"", false},
                              {"Hallo Welt", false},
                              {std::string("\x30\x82\xff\xff\x02\x01", 6), true},
                              {EiBase64(TBytes(der.begin(), der.begin() + 40)), true}};
  for (const THostile& h : hostile) {
    WriteText(Dir.File("feindlich.p7m"), h.Content);
    ZpScriptMessages().clear();
    ZpScriptAnswer({Dir.File("feindlich.p7m")});
    const std::string error = MessageOf([&] { F->ExecuteCommand("invoice.verifysig"); });
    EXPECT_EQ(error.empty(), !h.Raises) << error;
    if (!h.Raises) {
      EXPECT_EQ(LastMessage(), "Info: Die Datei enthält keine XML-Signatur.");
    }
  }
}

// "sign.idindex" past the list presets the last entry; a wrong password three times raises each
// time and changes neither setting nor writes a file.
TEST_F(InvoiceWindow, IdPresetAndWrongPasswords) {
  TSignTestPki* pki = TSignTestPki::Get();
  ZEF_REQUIRE(pki != nullptr, "openssl and python3 for the test PKI");
  const std::string in = Dir.File("rechnung.xml");
  WriteText(in, CiiInvoice(false));
  ZpSettings().SetString("sign.pfx", pki->IdFile());
  ZpSettings().SetInt("sign.idindex", 99);
  // Presets kept: "Andere Datei …" asks for a file; cancelling it ends the command.
  ZpScriptAnswer({in});
  ZpScriptAnswer({});
  ZpScriptCancel();
  F->ExecuteCommand("invoice.sign");
  EXPECT_TRUE(ZpScriptMessages().empty());
  EXPECT_EQ(ZpSettings().GetInt("sign.idindex", -1), 99);

  for (int i = 0; i < 3; ++i) {
    ZpScriptAnswer({in});
    ZpScriptAnswer({"id.p12", "falsch" + std::to_string(i)});
    ZpScriptAnswer({Dir.File("nie.xml")});
    EXPECT_NE(MessageOf([&] { F->ExecuteCommand("invoice.sign"); }), "") << i;
    ZpScriptClear();
    EXPECT_EQ(ZpSettings().GetInt("sign.idindex", -1), 99);
    EXPECT_EQ(ZpSettings().GetString("sign.pfx", ""), pki->IdFile());
  }
  EXPECT_FALSE(FileExists(Dir.File("nie.xml")));
}

// The dates of the dialog, written and read back.
TEST(InvoiceDraftDates, WrittenAndRead) {
  TDateTime want = 0;
  ASSERT_TRUE(TryEncodeDateTime(2026, 12, 16, 0, 0, 0, 0, want));
  for (const char* t : {"2026-12-16", "16/12/2026", "16.12.26", "16-12-2026", " 16.12.2026 "})
    EXPECT_EQ(ZpParseDraftDate(t), want) << t;
  for (const char* t : {"31.02.2026", "", "16.12", "1.2.3.4", "xx.12.2026", "2026.13.01"})
    EXPECT_EQ(ZpParseDraftDate(t), 0) << t;
  EXPECT_EQ(ZpDraftDateText(want), "16.12.2026");
  EXPECT_EQ(ZpDraftDateText(0), "");
}

const std::vector<std::string>& SellerAnswers() {
  static const std::vector<std::string> a{"Verkäufer GmbH", "Hauptstr. 1", "10115", "Berlin", "DE", "DE123456789",
                                          "info@verkaeufer.de", "rechnung@verkaeufer.de", "30/123/45678", "Erika",
                                          "+49 30 1234", "DE02120300000000202051", "BYLADEM1001", "Verkäufer GmbH",
                                          "Ja"};
  return a;
}
const std::vector<std::string>& BuyerAnswers() {
  static const std::vector<std::string> a{"Käufer AG", "Ring 2", "50667", "Köln", "DE", "DE987654321",
                                          "einkauf@kaeufer.de", "einkauf@kaeufer.de"};
  return a;
}

// A new invoice written in the four pages and saved in each syntax passes the official schemas
// (xmllint), our validator, and for ZUGFeRD qpdf and pdfdetach; the file is opened at once.
// Bad lines show the page again; a buyer address that is no Peppol ID only gives a hint; the
// seller is remembered for the next invoice.
TEST_F(InvoiceWindow, NewInvoiceInFourPagesPerOutput) {
  const std::string fx = std::string(ZEF_SOURCE_DIR) + "/einvoice/schemas/";
  struct TCase {
    std::string Output, Number, Schema;
  };
  const TCase cases[] = {
      {"XRechnung (CII)", "RE-2026-1", fx + "cii-d16b/CrossIndustryInvoice_100pD16B.xsd"},
      {"XRechnung (UBL)", "RE-2026-2", fx + "ubl-2.5/maindoc/UBL-Invoice-2.5.xsd"},
      {"Peppol BIS Billing", "RE-2026-3", fx + "ubl-2.5/maindoc/UBL-Invoice-2.5.xsd"},
      {"ZUGFeRD / Factur-X (PDF)", "RE-2026-4", ""},
  };
  bool first = true;
  for (const TCase& c : cases) {
    ZpScriptMessages().clear();
    ZpScriptAnswer({c.Number, "16.12.2026", "30.12.2026", "", "380 – Rechnung", "EUR", "04011000-12345-03", "B-7", ""});
    // Peppol takes no e-mail addresses: both parties get VAT-based Peppol IDs.
    const bool peppol = c.Output == "Peppol BIS Billing";
    std::vector<std::string> seller = SellerAnswers();
    if (peppol) seller[7] = "9930:DE123456789";
    if (first || peppol)
      ZpScriptAnswer(seller);
    else
      ZpScriptAnswer({});  // the remembered seller fills the page
    std::vector<std::string> buyer = BuyerAnswers();
    if (first) buyer[7] = "0204:04011000-12345-99";  // a wrong check digit
    if (peppol) buyer[7] = "9930:DE987654321";
    ZpScriptAnswer(buyer);
    if (first) ZpScriptAnswer({"Beratung; zwei; h; 100; 19", "", c.Output});
    ZpScriptAnswer({"Beratung; 2; HUR; 100; 19\nReise; 1; C62; 50,5; 19", "14 Tage netto", c.Output});
    const std::string out = Dir.File(c.Number + (c.Schema.empty() ? ".pdf" : ".xml"));
    ZpScriptAnswer({out});
    const int32_t tabs = F->TabCount();
    F->ExecuteCommand("invoice.new");
    const auto& msgs = ZpScriptMessages();
    ASSERT_FALSE(msgs.empty()) << c.Output;
    EXPECT_EQ(msgs.back().rfind("Info: Die Rechnung ist gültig (EN 16931).", 0), 0u) << c.Output << msgs.back();
    if (first) {
      ASSERT_GE(msgs.size(), 3u);
      EXPECT_EQ(msgs[0].rfind("Info: Hinweis: Die elektronische Adresse des Käufers ist keine gültige Peppol-ID", 0), 0u)
          << msgs[0];
      EXPECT_EQ(msgs[1], "Fehler: Position 1: Menge, Einzelpreis und USt-Satz müssen Zahlen sein.");
    }
    ASSERT_EQ(F->TabCount(), tabs + 1) << c.Output;
    TzpDocument* d = F->ActiveTab()->Doc.get();
    ASSERT_TRUE(d->HasInvoice()) << c.Output << d->InvoiceError();
    EXPECT_EQ(d->Invoice()->Id, c.Number);
    EXPECT_EQ(d->Invoice()->Lines().size(), 2u);
    EXPECT_EQ(d->FileName(), out);
    if (!c.Schema.empty() && HaveProgram("xmllint")) {
      auto lint = RunProgram({"xmllint", "--noout", "--schema", c.Schema, out});
      EXPECT_EQ(lint.ExitCode, 0) << c.Output << lint.Output;
    }
    if (c.Schema.empty()) {
      if (HaveProgram("qpdf")) {
        auto q = RunProgram({"qpdf", "--check", out});
        EXPECT_EQ(q.ExitCode, 0) << q.Output;
      }
      if (HaveProgram("pdfdetach")) {
        auto l = RunProgram({"pdfdetach", "-list", out});
        EXPECT_NE(l.Output.find(".xml"), std::string::npos) << l.Output;
      }
      const std::string raw = ReadText(out);
      EXPECT_NE(raw.find("/AFRelationship"), std::string::npos);
      EXPECT_NE(raw.find("pdfaid:part"), std::string::npos);
    }
    first = false;
  }
  EXPECT_EQ(ZpSettings().GetString("Rechnung.Verkaeufer.Name", ""), "Verkäufer GmbH");
}

// Page 1 refuses a missing number and an impossible date; "invoice.edit" pre-fills every page
// from the document's invoice (a credit note stays one) and leaves the open document alone;
// "Nein" on page 2 keeps the remembered seller.
TEST_F(InvoiceWindow, HeaderChecksAndEditing) {
  ZpScriptAnswer({"  ", "16.12.2026"});
  EXPECT_EQ(MessageOf([&] { F->ExecuteCommand("invoice.new"); }), "Bitte eine Rechnungsnummer angeben.");
  ZpScriptAnswer({"R-1", "31.02.2026"});
  EXPECT_EQ(MessageOf([&] { F->ExecuteCommand("invoice.new"); }),
            "Bitte ein gültiges Rechnungsdatum angeben (TT.MM.JJJJ).");
  Open("leer.pdf", OnePage());
  EXPECT_EQ(MessageOf([&] { F->ExecuteCommand("invoice.edit"); }), "Das Dokument enthält keine E-Rechnung.");

  std::string xml = CiiInvoice(false, "GS-9");
  const size_t at = xml.find(">380<");
  ASSERT_NE(at, std::string::npos);
  xml.replace(at, 5, ">381<");
  TzpDocument* d = Open("gutschrift.xml", xml);
  ASSERT_TRUE(d->HasInvoice());
  ZpSettings().SetString("Rechnung.Verkaeufer.Name", "Alt GmbH");
  const std::string out = Dir.File("GS-9-neu.xml");
  ZpScriptAnswer({});
  ZpScriptAnswer({"", "", "", "", "", "", "", "", "", "", "", "", "", "", "Nein"});
  ZpScriptAnswer({});
  ZpScriptAnswer({});
  ZpScriptAnswer({out});
  // The seller page came back empty but for "Nein": only what was kept counts.
  F->ExecuteCommand("invoice.edit");
  EXPECT_EQ(ZpSettings().GetString("Rechnung.Verkaeufer.Name", ""), "Alt GmbH");
  TzpDocument* e = F->ActiveTab()->Doc.get();
  ASSERT_NE(e, d);
  ASSERT_TRUE(e->HasInvoice()) << e->InvoiceError();
  EXPECT_EQ(e->Invoice()->Id, "GS-9");
  EXPECT_EQ(e->Invoice()->TypeCode, "381");
  EXPECT_EQ(e->Invoice()->Lines().size(), 1u);
  EXPECT_EQ(d->InvoiceXml(), TBytes(xml.begin(), xml.end()));
  EXPECT_FALSE(d->CanUndo());
}

// 10,000 lines typed into the lines page make one invoice of 10,000 lines.
TEST_F(InvoiceWindow, TenThousandLines) {
  std::string lines;
  for (int i = 0; i < 10000; ++i) lines += "Teil " + std::to_string(i) + "; 1; C62; 1,25; 19\n";
  ZpScriptAnswer({"RE-10000", "16.12.2026"});
  ZpScriptAnswer(SellerAnswers());
  ZpScriptAnswer(BuyerAnswers());
  ZpScriptAnswer({lines, "", "XRechnung (CII)"});
  const std::string out = Dir.File("RE-10000.xml");
  ZpScriptAnswer({out});
  F->ExecuteCommand("invoice.new");
  TzpDocument* d = F->ActiveTab()->Doc.get();
  ASSERT_TRUE(d->HasInvoice()) << d->InvoiceError();
  EXPECT_EQ(d->Invoice()->Lines().size(), 10000u);
}

}  // namespace zefPDFApp_Main_Invoice_test
