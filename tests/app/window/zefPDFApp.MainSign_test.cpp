// The window's signing, encryption and layer commands with scripted dialog answers.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/document/zefPDFApp.Commands.h"
#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.PageView.h"
#include "app/services/zefPDFApp.Busy.h"
#include "app/services/zefPDFApp.Certs.h"
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.Settings.h"
#include "app/window/zefPDFApp.Main.h"
#include "app/window/zefPDFApp.Panels.h"
#include "app/window/zefPDFApp.SignDialogs.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/forms/zefPdf.Forms.h"
#include "pdf/pki/zefPdf.CryptoPkcs12.h"
#include "pdf/pki/zefPdf.CryptoPubSec.h"
#include "pdf/pki/zefPdf.Signature.h"
#include "pdf/write/zefPdf.Layers.h"
#include "platform/rtl/zefRtl.DateUtils.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/SignTestPki.h"
#include "tests/common/TestSupport.h"
#include "ui/dock/zefDockManager.Manager.h"
#include "ui/dock/zefDockManager.Panel.h"

using namespace zef::test;

namespace {

std::string OnePage() {
  return MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"},
                 "/Root 1 0 R");
}

class SignWindow : public TMainWindowTest {
 protected:
  void PrepareSettings() override {
    for (const char* key : {"sign.pfx", "sign.reason", "sign.location", "sign.tsa"}) ZpSettings().SetString(key, "");
    ZpSettings().SetInt("sign.idindex", 0);
    ZpSettings().SetInt("sign.level", 0);
  }
  void AfterClose() override { PdfClearPubSecIdentities(); }
  TzpDocument* Open(const std::string& AName, const std::string& AContent) {
    const std::string p = Dir.File(AName);
    WriteText(p, AContent);
    F->OpenPath(p);
    return F->ActiveTab()->Doc.get();
  }
  TTempDir Dir;
};

}  // namespace

// The first signing offers only another file; after it the stored file comes first and is
// preselected. The signed copy replaces the document as one undo step and the status line
// follows the document's version.
TEST_F(SignWindow, FirstSigningThenTheStoredIdComesFirst) {
  TSignTestPki* pki = TSignTestPki::Get();
  ZEF_REQUIRE(pki != nullptr, "openssl and python3 for the test PKI");
  EXPECT_EQ(ZpSignIdChoices({}), std::vector<std::string>{ZpOtherIdFile()});
  TzpDocument* d = Open("Rechnung.pdf", OnePage());
  EXPECT_EQ(ZpSignedFileProposal(*d), "Rechnung_signiert.pdf");
  const std::string out = Dir.File("Rechnung_signiert.pdf");
  ZpScriptAnswer({ZpOtherIdFile(), TSignTestPki::Password(), "", "", ZpSignFormats()[0], "  http://tsa.example/  "});
  ZpScriptAnswer({pki->IdFile()});
  ZpScriptAnswer({out});
  F->ExecuteCommand("sign.invisible");
  EXPECT_EQ(LastMessage().rfind("Info: Das Dokument wurde signiert und gespeichert.\nSigniert: ", 0), 0u)
      << LastMessage();
  EXPECT_EQ(d->FileName(), out);
  EXPECT_FALSE(d->Modified());
  EXPECT_TRUE(PdfHasSignatures(d->Pdf()));
  EXPECT_EQ(ZpSettings().GetString("sign.pfx", ""), pki->IdFile());
  EXPECT_EQ(ZpSettings().GetString("sign.tsa", ""), "http://tsa.example/");
  EXPECT_EQ(ZpSignIdChoices({}), (std::vector<std::string>{"id.p12", ZpOtherIdFile()}));
  TzpSignAnswers a;
  ZpScriptAnswer({});
  ASSERT_TRUE(ZpAskSign(false, ZpSignIdChoices({}), a));
  EXPECT_EQ(a.IdIndex, 0);

  FlushQueued();
  EXPECT_EQ(F->ActiveTab()->SigSummary.rfind("Signiert: ", 0), 0u) << F->ActiveTab()->SigSummary;
  F->ExecuteCommand("edit.undo");
  FlushQueued();
  EXPECT_FALSE(PdfHasSignatures(d->Pdf()));
  EXPECT_EQ(F->ActiveTab()->SigSummary, "");
}

// Presets from the settings, the appearance text, and a wrong ID password that writes no
// setting and no file.
TEST_F(SignWindow, PresetsAppearanceAndAWrongPassword) {
  ZpSettings().SetInt("sign.level", 7);
  TzpSignAnswers a;
  ZpScriptAnswer({});
  ASSERT_TRUE(ZpAskSign(true, {ZpOtherIdFile()}, a));
  EXPECT_EQ(a.Format, 3);
  EXPECT_EQ(a.Certify, 1);
  TDateTime t = 0;
  ASSERT_TRUE(TryEncodeDateTime(2026, 3, 4, 9, 5, 0, 0, t));
  EXPECT_EQ(ZpSignAppearanceText("Erika Signer", t, "", ""), "Digital signiert von Erika Signer\nDatum: 04.03.2026 09:05");
  EXPECT_EQ(ZpSignAppearanceText("E", t, "Freigabe", "Köln"),
            "Digital signiert von E\nDatum: 04.03.2026 09:05\nGrund: Freigabe\nOrt: Köln");

  TSignTestPki* pki = TSignTestPki::Get();
  ZEF_REQUIRE(pki != nullptr, "openssl and python3 for the test PKI");
  ZpSettings().SetString("sign.reason", "alt");
  Open("a.pdf", OnePage());
  ZpScriptAnswer({ZpOtherIdFile(), "falsch", "neu", "Bonn", ZpSignFormats()[1], ""});
  ZpScriptAnswer({pki->IdFile()});
  EXPECT_NE(MessageOf([&] { F->ExecuteCommand("sign.certify"); }), "");
  EXPECT_EQ(ZpSettings().GetString("sign.reason", ""), "alt");
  EXPECT_EQ(ZpSettings().GetString("sign.pfx", ""), "");
  EXPECT_EQ(ZpSettings().GetInt("sign.level", 0), 7);
  EXPECT_FALSE(F->ActiveTab()->Doc->CanUndo());
}

// Encrypted for the own ID alone: one recipient; the file then opens only through the
// digital-ID question.
TEST_F(SignWindow, CertificateEncryptionForOneRecipient) {
  TSignTestPki* pki = TSignTestPki::Get();
  ZEF_REQUIRE(pki != nullptr, "openssl and python3 for the test PKI");
  Open("brief.pdf", OnePage());
  const std::string out = Dir.File("brief_verschluesselt.pdf");
  ZpScriptAnswer({ZpOtherIdFile(), TSignTestPki::Password(), "Lesen und drucken"});
  ZpScriptAnswer({pki->IdFile()});
  ZpScriptCancel();  // no further recipients
  ZpScriptAnswer({out});
  F->ExecuteCommand("doc.certencrypt");
  EXPECT_EQ(LastMessage(), "Info: Das Dokument ist für 1 Empfänger verschlüsselt.");
  F->CloseTab(F->ActiveTab());
  FlushQueued();
  PdfClearPubSecIdentities();
  EXPECT_TRUE(TpdfDocument::NeedsCertificate(ReadAllBytes(out)));

  ZpScriptCancel();
  EXPECT_THROW(F->OpenPath(out), EAbort);
  EXPECT_EQ(F->TabCount(), 0);
  ZpScriptAnswer({pki->IdFile()});
  ZpScriptAnswer({TSignTestPki::Password()});
  F->OpenPath(out);
  ASSERT_EQ(F->TabCount(), 1);
  EXPECT_EQ(F->ActiveTab()->Doc->Pdf()->PageCount(), 1);
}

// Password protection: the two refusals, then encryption and its removal, each one undo step.
TEST_F(SignWindow, PasswordProtectionCommands) {
  TzpDocument* d = Open("p.pdf", OnePage());
  ZpScriptAnswer({"a", "b", "", "Nur lesen"});
  EXPECT_EQ(MessageOf([&] { F->ExecuteCommand("doc.encrypt"); }), "Die Kennwörter stimmen nicht überein.");
  ZpScriptAnswer({"", "", "", "Nur lesen"});
  EXPECT_EQ(MessageOf([&] { F->ExecuteCommand("doc.encrypt"); }), "Bitte ein Kennwort eingeben.");
  EXPECT_FALSE(d->CanUndo());
  ZpScriptAnswer({"a", "a", "", "Nur lesen"});
  F->ExecuteCommand("doc.encrypt");
  EXPECT_TRUE(d->Pdf()->IsEncrypted());
  EXPECT_EQ(LastMessage(), "Info: Das Dokument wird beim Speichern mit AES-256 verschlüsselt.");
  F->ExecuteCommand("doc.decrypt");
  EXPECT_FALSE(d->Pdf()->IsEncrypted());
  EXPECT_EQ(LastMessage(), "Info: Der Kennwortschutz wird beim Speichern entfernt.");
  d->Undo();
  EXPECT_TRUE(d->Pdf()->IsEncrypted());
}

// "layers.showall" changes only the view; "layers.default" writes the view's state as the
// file's default in one undo step (qpdf reads the OFF list).
TEST_F(SignWindow, LayerCommands) {
  ZEF_REQUIRE_TOOLS("qpdf");
  const std::string pdf =
      MakePdf({"<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [4 0 R 5 0 R] /D << /Order [4 0 R 5 0 R] "
               "/ON [4 0 R] /OFF [5 0 R] >> >> >>",
               "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
               "<< /Type /OCG /Name (Text) >>", "<< /Type /OCG /Name (Masse) >>"},
              "/Root 1 0 R");
  TzpDocument* d = Open("ebenen.pdf", pdf);
  F->ExecuteCommand("layers.showall");
  EXPECT_TRUE(d->LayerVisible(4));
  EXPECT_TRUE(d->LayerVisible(5));
  EXPECT_FALSE(d->CanUndo());
  d->SetLayerVisible(4, false);
  F->ExecuteCommand("layers.default");
  EXPECT_TRUE(d->CanUndo());
  const std::string file = Dir.File("ebenen2.pdf");
  WriteAllBytes(file, d->Pdf()->SaveToBytes(TpdfSaveOptions::Incremental()));
  const TRunResult r = RunProgram({"qpdf", "--json", file});
  const size_t off = r.Output.find("\"/OFF\": [");
  ASSERT_NE(off, std::string::npos) << r.Output;
  const std::string list = r.Output.substr(off, r.Output.find(']', off) - off);
  EXPECT_NE(list.find("4 0 R"), std::string::npos) << list;
  EXPECT_EQ(list.find("5 0 R"), std::string::npos) << list;
  // Undo parses a full rewrite: the groups are found by name.
  d->Undo();
  for (const TpdfLayer& l : PdfReadLayers(d->Pdf())) EXPECT_EQ(l.DefaultVisible, l.Name == "Text") << l.Name;
}

// "sign.ltv" needs signatures; "sign.timestamp" works on an unsigned document, stores the
// trimmed address and appends the time stamp to the document's own file.
TEST_F(SignWindow, ValidationDataAndTimestampCommands) {
  TSignTestPki* pki = TSignTestPki::Get();
  ZEF_REQUIRE(pki != nullptr, "openssl and python3 for the test PKI");
  TzpDocument* d = Open("z.pdf", OnePage());
  F->ExecuteCommand("sign.ltv");
  EXPECT_EQ(LastMessage(), "Info: Das Dokument enthält keine Signaturen.");
  ZpScriptAnswer({"  " + pki->Url("/tsa") + " "});
  F->ExecuteCommand("sign.timestamp");
  EXPECT_EQ(LastMessage(), "Info: Der Dokument-Zeitstempel wurde hinzugefügt.");
  EXPECT_EQ(ZpSettings().GetString("sign.tsa", ""), pki->Url("/tsa"));
  EXPECT_EQ(ReadText(Dir.File("z.pdf")).rfind(OnePage(), 0), 0u);
  const auto infos = PdfVerifySignatures(d->Pdf(), {});
  ASSERT_EQ(infos.size(), 1u);
  EXPECT_TRUE(infos[0].IsDocTimestamp && infos[0].TimestampValid);
}

namespace {
std::string FormPdf() {
  return MakePdf({"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>",
                  "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] >>",
                  "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Name) /V (Erika) /Ff 3 /TU (Ihr Name) "
                  "/Rect [10 10 110 30] /P 3 0 R >>"},
                 "/Root 1 0 R");
}
}  // namespace

// Editing presets the field's flags (/Ff 3: both rows "Ja"); form data goes out as XFDF that
// xmllint accepts, or as FDF for a capital .FDF name, and comes back in.
TEST_F(SignWindow, FormCommands) {
  ZEF_REQUIRE_TOOLS("xmllint", "qpdf");
  TzpDocument* d = Open("formular.pdf", FormPdf());
  ZpScriptAnswer({"Name"});
  ZpScriptAnswer({});
  F->ExecuteCommand("form.edit");
  auto fields = PdfReadFields(d->Pdf());
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(fields[0].Flags & 3, 3);
  ZpScriptAnswer({"Name"});
  ZpScriptAnswer({" Kunde ", "Tipp", "Nein", "Ja"});
  F->ExecuteCommand("form.edit");
  fields = PdfReadFields(d->Pdf());
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(fields[0].FullName, "Kunde");
  EXPECT_EQ(fields[0].Flags & 3, 1);

  const std::string xfdf = Dir.File("daten");
  ZpScriptAnswer({xfdf});
  F->ExecuteCommand("form.export");
  EXPECT_EQ(RunProgram({"xmllint", "--noout", xfdf}).ExitCode, 0) << ReadText(xfdf);
  const std::string fdf = Dir.File("DATEN.FDF");
  ZpScriptAnswer({fdf});
  F->ExecuteCommand("form.export");
  EXPECT_EQ(ReadText(fdf).rfind("%FDF", 0), 0u);

  ZpSetField(*d, "Kunde", "Zwischenwert", false);
  ZpScriptAnswer({xfdf});
  F->ExecuteCommand("form.import");
  EXPECT_EQ(LastMessage(), "Info: 1 Felder übernommen.");
  const std::string saved = Dir.File("saved.pdf");
  WriteAllBytes(saved, d->Pdf()->SaveToBytes());
  const TRunResult r = RunProgram({"qpdf", "--json", saved});
  EXPECT_NE(r.Output.find("\"/V\": \"u:Erika\""), std::string::npos) << r.Output;
  EXPECT_EQ(r.Output.find("Zwischenwert"), std::string::npos);

  ZpScriptAnswer({"Kunde"});
  F->ExecuteCommand("form.delete");
  EXPECT_TRUE(PdfReadFields(d->Pdf()).empty());
  F->ExecuteCommand("form.delete");
  EXPECT_EQ(LastMessage(), "Info: Das Dokument enthält keine Formularfelder.");
}

// "sign.newid" and "sign.eutl" need no document; a blank name is refused even with matching
// passwords; the new ID signs and becomes the stored ID file.
TEST_F(SignWindow, NewDigitalIdAndTrustListQuestion) {
  ZpScriptAnswer({"   ", "", "", "a", "a"});
  EXPECT_EQ(MessageOf([&] { F->ExecuteCommand("sign.newid"); }), "Bitte einen Namen angeben.");
  ZpScriptAnswer({"Max", "", "", "a", "b"});
  EXPECT_EQ(MessageOf([&] { F->ExecuteCommand("sign.newid"); }), "Die Kennwörter stimmen nicht überein oder sind leer.");
  const std::string id = Dir.File("Max.pfx");
  ZpScriptAnswer({" Max Muster ", "Zef", "max@example.org", "pw", "pw"});
  ZpScriptAnswer({id});
  F->ExecuteCommand("sign.newid");
  EXPECT_EQ(ZpSettings().GetString("sign.pfx", ""), id);
  TpdfPkcs12 p12;
  const TpdfSigner signer = ZpFileSigner(id, "pw", p12);
  EXPECT_EQ(signer.Certificate->DisplayName(), "Max Muster");

  const size_t messages = ZpScriptMessages().size();
  ZpScriptAnswer({"Nein"});
  F->ExecuteCommand("sign.eutl");
  EXPECT_EQ(ZpScriptMessages().size(), messages);
}

// "sign.trust" offers the signers by field and subject; after "Ja" the certificate is trusted
// and the status line is verified again.
TEST_F(SignWindow, TrustingASigner) {
  TSignTestPki* pki = TSignTestPki::Get();
  ZEF_REQUIRE(pki != nullptr, "openssl and python3 for the test PKI");
  TzpDocument* d = Open("t.pdf", OnePage());
  F->ExecuteCommand("sign.trust");
  EXPECT_EQ(LastMessage(), "Info: Das Dokument enthält keine Signaturen.");
  TpdfPkcs12 id;
  const TpdfSigner signer = ZpFileSigner(pki->IdFile(), TSignTestPki::Password(), id);
  {
    TzpChange change(*d);
    d->ReloadFrom(ZpSignDocument(*d, signer, TpdfSignOptions::Default()), "");
  }
  FlushQueued();
  const std::string before = F->ActiveTab()->SigSummary;
  EXPECT_EQ(before, "Signiert: Identität des Unterzeichners nicht bestätigt");
  // "sign.verify" shows the report in a closable panel "text_" + number.
  const int32_t n = std::stoi(F->ActiveTab()->Id.substr(4));
  F->ExecuteCommand("sign.verify");
  ASSERT_NE(F->Dock()->FindPanel("text_" + std::to_string(n + 1)), nullptr);
  const std::string label = "Signatur1: " + ZpVerifySignatures(*d, false)[0].Subject;
  ZpScriptAnswer({label});
  ZpScriptAnswer({"Ja"});
  F->ExecuteCommand("sign.trust");
  EXPECT_NE(F->ActiveTab()->SigSummary, before);
  EXPECT_FALSE(std::filesystem::is_empty(ZpTrustedDir()));
  // The other tests see the test PKI untrusted again.
  std::filesystem::remove_all(ZpTrustedDir());
  ZpReloadTrust();
}

// The signature-field tool adds a numbered field where the rectangle was dragged; the
// signature tool signs visibly there; both return to the select tool.
TEST_F(SignWindow, SignatureTools) {
  TSignTestPki* pki = TSignTestPki::Get();
  ZEF_REQUIRE(pki != nullptr, "openssl and python3 for the test PKI");
  TzpDocument* d = Open("w.pdf", OnePage());
  TzpPageView* v = F->CurrentView();
  const TPointF a = v->PdfToView(0, {20, 150}), b = v->PdfToView(0, {120, 100});
  F->ExecuteCommand("tool:sigfield");
  v->TestPointer(0, a.X, a.Y);
  v->TestPointer(1, b.X, b.Y);
  v->TestPointer(2, b.X, b.Y);
  EXPECT_EQ(LastMessage(), "Info: Signaturfeld \"Signatur1\" angelegt.");
  EXPECT_EQ(v->Tool(), ztSelect);

  F->ExecuteCommand("tool:sign");
  ZpScriptAnswer({ZpOtherIdFile(), TSignTestPki::Password(), "Prüfung", "", ZpSignFormats()[0], ""});
  ZpScriptAnswer({pki->IdFile()});
  ZpScriptAnswer({Dir.File("w_signiert.pdf")});
  const TPointF c = v->PdfToView(0, {20, 90}), e = v->PdfToView(0, {180, 30});
  v->TestPointer(0, c.X, c.Y);
  v->TestPointer(1, e.X, e.Y);
  v->TestPointer(2, e.X, e.Y);
  EXPECT_EQ(LastMessage().rfind("Info: Das Dokument wurde signiert und gespeichert.", 0), 0u) << LastMessage();
  EXPECT_EQ(v->Tool(), ztSelect);
  const auto infos = ZpVerifySignatures(*d, false);
  ASSERT_EQ(infos.size(), 1u);
  EXPECT_EQ(infos[0].FieldName, "Signatur2");
  EXPECT_EQ(infos[0].Reason, "Prüfung");
}

// Signed from the window with the ID the window made: pdfsig accepts the signature; one byte
// changed inside the signed range makes pdfsig and "sign.verify" call it broken. The busy panel
// of "sign.verify" says that the check goes online.
TEST_F(SignWindow, WindowSignatureJudgedByPdfsig) {
  ZEF_REQUIRE_TOOLS("pdfsig");
  const std::string id = Dir.File("Max.pfx");
  ZpScriptAnswer({"Max Muster", "", "", "pw", "pw"});
  ZpScriptAnswer({id});
  F->ExecuteCommand("sign.newid");
  Open("vertrag.pdf", OnePage());
  const std::string out = Dir.File("vertrag_signiert.pdf");
  ZpScriptAnswer({"Max.pfx", "pw", "", "", ZpSignFormats()[0], ""});
  ZpScriptAnswer({out});
  F->ExecuteCommand("sign.invisible");
  ASSERT_EQ(LastMessage().rfind("Info: Das Dokument wurde signiert und gespeichert.", 0), 0u) << LastMessage();
  auto good = RunProgram({"pdfsig", out});
  EXPECT_NE(good.Output.find("Signature Validation: Signature is Valid."), std::string::npos) << good.Output;

  std::string bytes = ReadText(out);
  const size_t at = bytes.find("/MediaBox [0 0 200 200]");
  ASSERT_NE(at, std::string::npos);
  bytes[at + 21] = '1';
  const std::string broken = Dir.File("veraendert.pdf");
  WriteText(broken, bytes);
  auto bad = RunProgram({"pdfsig", broken});
  EXPECT_EQ(bad.Output.find("Signature Validation: Signature is Valid."), std::string::npos) << bad.Output;
  F->OpenPath(broken);
  const int32_t n = std::stoi(F->ActiveTab()->Id.substr(4));
  F->ExecuteCommand("sign.verify");
  EXPECT_NE(ZpBusyLastText().find("Online-Prüfung"), std::string::npos) << ZpBusyLastText();
  TzefDockPanel* panel = F->Dock()->FindPanel("text_" + std::to_string(n + 1));
  ASSERT_NE(panel, nullptr);
  auto* text = dynamic_cast<TzpTextPanel*>(panel->Content());
  ASSERT_NE(text, nullptr);
  EXPECT_NE(text->Text().find("“: UNGÜLTIG"), std::string::npos) << text->Text();
}
