// The window's e-invoice commands: embedding, checking again, the XML, the report, conversion,
// the visual rendering, checking a folder, and signing invoice files and checking them.
#include <filesystem>

#include "app/capture/zefPDFApp.InvoiceCaptureForm.h"
#include "app/document/zefPDFApp.Document.Report.h"
#include "app/document/zefPDFApp.Commands.h"
#include "app/document/zefPDFApp.Document.h"
#include "app/services/zefPDFApp.Busy.h"
#include "app/services/zefPDFApp.Certs.h"
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Settings.h"
#include "app/window/zefPDFApp.Main.h"
#include "app/window/zefPDFApp.SignDialogs.h"
#include "einvoice/syntax/zefEInvoice.Formats.h"
#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/sign/zefEInvoice.Sign.h"
#include "einvoice/syntax/zefEInvoice.Visual.h"
#include "einvoice/syntax/zefEInvoice.Xml.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/pki/zefPdf.CryptoCms.h"
#include "pdf/pki/zefPdf.CryptoPkcs12.h"
#include "pdf/pki/zefPdf.CryptoX509.h"
#include "platform/rtl/zefRtl.DateUtils.h"
#include "platform/rtl/zefRtl.Files.h"

namespace fs = std::filesystem;

namespace {
std::string BareName(const std::string& APath) { return fs::path(APath).filename().string(); }
std::string StemOf(const std::string& AName) { return fs::path(AName).stem().string(); }
// AExt brings its own dot. Only the last extension is replaced, and a name without one gets it
// appended.
std::string WithExt(const std::string& AName, const std::string& AExt) {
  return fs::path(AName).replace_extension(AExt).string();
}

std::string JoinLines(const std::vector<std::string>& ALines) {
  std::string out;
  for (const std::string& l : ALines) out += (out.empty() ? "" : "\n") + l;
  return out;
}

// Takes both strings by value because it lowers them in place. Only A to Z are folded, so umlauts
// have to match exactly, and the result does not depend on the system locale.
bool LowerAsciiEquals(std::string a, std::string b) {
  auto low = [](std::string& s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  };
  low(a);
  low(b);
  return a == b;
}

// The byte order mark goes first so that programs opening the report recognise it as UTF-8 and
// show the umlauts correctly.
void WriteUtf8Bom(const std::string& APath, const std::string& AText) {
  const std::string all = "\xEF\xBB\xBF" + AText;
  const TBytes b(all.begin(), all.end());
  WriteAllBytes(APath, b);
}

std::string LocalTimeText(TDateTime AUtc) {
  const int64_t utc = DateTimeToUnix(AUtc);
  // The offset is looked up for the moment itself and not for today, so a signature made in summer
  // shows summer time even when read in winter. With an offset of 7200 seconds 10:00 UTC becomes
  // 12:00.
  return FormatDateTime("dd.mm.yyyy hh:nn:ss", UnixToDateTime(utc + LocalOffsetAt(utc)));
}

// Whether the signer leads, through the container's and the store's certificates, to a trust
// anchor, and whether that chain holds now. A mathematically sound signature by anyone at all
// proves nothing about who signed.
bool SignerTrusted(const TpdfCms& ACms, std::string& AProblem) {
  const TpdfCertificate* leaf = ACms.SignerCertificate();
  if (!leaf) {
    AProblem = ZpTr("Kein Zertifikat des Unterzeichners.");
    return false;
  }
  const auto trust = ZpTrust();
  // Gathers every certificate that may serve as a link. Being in the pool gives no trust: the
  // container's certificates come from the file itself, and only those in trust->Trusted can
  // anchor the chain below.
  TpdfCertificateList pool;
  for (TpdfCertificate* c : ACms.Certificates()) pool.AddUnique(c);
  for (TpdfCertificate* c : trust->Intermediate) pool.AddUnique(c);
  for (TpdfCertificate* c : trust->Trusted) pool.AddUnique(c);
  std::vector<const TpdfCertificate*> chain{leaf};
  bool anchored = false;
  // The limit ends the walk even if certificates name each other as issuers in a circle. The first
  // round tests the signer, the tenth the ninth issuer above it; an anchor further up is not
  // reached and the chain counts as untrusted.
  for (int32_t guard = 0; guard < 10; ++guard) {
    const TpdfCertificate* cur = chain.back();
    // The anchor test comes before the search for an issuer, so a signer's certificate that is
    // itself on the trusted list gives a chain of one.
    for (const TpdfCertificate* t : trust->Trusted)
      if (t->SameAs(cur)) anchored = true;
    if (anchored) break;
    const TpdfCertificate* issuer = pool.FindIssuerOf(*cur);
    // A self-signed root finds itself as issuer. Stopping here keeps it from being added again and
    // again; since it was not an anchor, the signer stays untrusted.
    if (!issuer || issuer->SameAs(cur)) break;
    chain.push_back(issuer);
  }
  if (!anchored) {
    AProblem = ZpTr("Das Zertifikat führt zu keinem vertrauenswürdigen Aussteller.");
    return false;
  }
  // Reaching an anchor is not enough. The chain is also checked for the present moment, and a
  // failure there is explained in AProblem.
  return PdfCheckChain(chain, NowUTC(), "", AProblem);
}

// DER, or text of nothing but the Base64 alphabet and white space that decodes to DER: an XML
// file is never taken for a container, while a damaged container still reaches the parser.
bool LooksLikeCms(const TBytes& AData) {
  if (AData.empty()) return false;
  // 0x30 is the tag of an ASN.1 SEQUENCE, with which a DER encoded container begins.
  if (AData[0] == 0x30) return true;
  // One character outside the alphabet settles it. An XML file already fails at its "<", so it is
  // never decoded.
  for (const uint8_t c : AData) {
    const bool b64 = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                     c == '/' || c == '=' || c == '\r' || c == '\n' || c == ' ' || c == '\t';
    if (!b64) return false;
  }
  // Plain words are Base64 too: only a decoded DER sequence counts.
  try {
    const TBytes der = EiUnbase64(std::string_view(reinterpret_cast<const char*>(AData.data()), AData.size()));
    // Base64 text beginning with "MII" decodes to 0x30 0x82 and passes. Text that cannot be
    // decoded throws and is reported as no container instead of as an error.
    return !der.empty() && der[0] == 0x30;
  } catch (const std::exception&) {
    return false;
  }
}

// Does no check of its own: it is meant for data that LooksLikeCms has already accepted as Base64
// text.
TBytes Base64Text(const TBytes& AData) {
  return EiUnbase64(std::string_view(reinterpret_cast<const char*>(AData.data()), AData.size()));
}
}  // namespace

// Decides by a plain, case-sensitive search of the whole text, without parsing it, and "facturae"
// is tested first. The first entry returned is the one SignInvoiceXml preselects, and the CAdES
// caption is compared there word for word, so both places have to use the same text.
std::vector<std::string> ZpInvoiceSignKinds(const std::string& AXml) {
  if (AXml.find("facturae") != std::string::npos) return {ZpTr("XAdES-EPES (Facturae 3.1)")};
  if (AXml.find("fatturapa") != std::string::npos || AXml.find("FatturaElettronica") != std::string::npos)
    return {ZpTr("CAdES (.p7m)"), ZpTr("XAdES-BES")};
  return {ZpTr("XAdES-BES")};
}

// For "RE1.xml" CAdES gives "RE1.xml.p7m", Facturae "RE1.xsig" and the rest "RE1-signiert.xml".
// Thus no proposal equals the name of the unsigned XML file. ACades takes precedence over
// AFacturae.
std::string ZpSignedInvoiceProposal(const std::string& AFileName, bool ACades, bool AFacturae) {
  if (ACades) return AFileName + ".p7m";
  if (AFacturae) return WithExt(AFileName, ".xsig");
  return StemOf(AFileName) + "-signiert.xml";
}

std::string ZpConvertedInvoiceProposal(const std::string& ATitle, const std::string& AProfileCountry) {
  std::string country = AProfileCountry;
  // A slash would act as a path separator in the file name. "Rechnung.pdf" with "DE/FR" therefore
  // becomes "Rechnung-DEFR.xml".
  std::erase(country, '/');
  return StemOf(ATitle) + "-" + country + ".xml";
}

// The commands on the open document; writing by hand, checking a folder and the invoice files'
// signatures have rows of their own in the command table.
void TzpMainForm::CmdInvoice(const std::string& AName) {
  TzpDocument* d = CurrentDocument();
  // The commands edit, frompdf and embed stand before the general check for an invoice further
  // down: the first has its own check and the other two also serve a PDF that carries no invoice
  // yet.
  if (AName == "edit") {
    if (!d->Invoice()) throw Exception(ZpTr("Das Dokument enthält keine E-Rechnung."));
    return EditInvoiceDraft(d->Invoice());
  }
  if (AName == "frompdf") {
    if (d->Kind() == dkInvoiceXml) throw Exception(ZpTr("Bitte eine PDF-Rechnung öffnen."));
    // Only a notice: the capture opens all the same. It works on the bytes of the document's
    // present state, and whatever it hands to the callback is opened in this window.
    if (d->HasInvoice())
      ZpInfo(ZpTr("Dieses PDF enthält bereits eine E-Rechnung (ZUGFeRD/Factur-X). Die Erfassung liest nur den "
                  "sichtbaren Text."));
    ZpShowInvoiceCapture(d, d->SaveToBytes(), d->Password(),
                         [this](const std::string& AFile, const TBytes& ABytes) { OpenBytes(AFile, ABytes, ""); },
                         true);
    return;
  }
  if (AName == "embed") {
    std::vector<std::string> notes;
    // An open XML invoice is embedded from its own bytes. For any other document the XML file is
    // asked for first, and cancelling there leaves the document unchanged.
    if (d->Kind() == dkInvoiceXml) {
      ZpEmbedInvoice(*d, d->InvoiceXml(), &notes);
    } else {
      std::string file;
      if (!ZpOpenFile(ZpTr("XML-Rechnung einbetten"), ZpFilterXml(), file)) return;
      ZpEmbedInvoice(*d, ReadAllBytes(file), &notes);
    }
    ShowPanel("invoice");
    if (notes.empty())
      ZpInfo(ZpTr("ZUGFeRD-Rechnung erzeugt (PDF/A-3b). Bitte speichern."));
    else
      ZpInfo(ZpTr("ZUGFeRD-Rechnung erzeugt. Hinweise:") + "\n" + JoinLines(notes));
    return;
  }
  // From here on every command needs a readable invoice, so the branches below use its XML without
  // asking again.
  if (!d->HasInvoice()) throw Exception(ZpTr("Das Dokument enthält keine lesbare E-Rechnung."));
  if (AName == "validate") {
    // The stored bytes, not the file: it may have changed on disk since it was opened.
    if (d->Kind() == dkInvoiceXml) {
      // Held in a variable of its own, so the bytes stay intact while loading replaces the
      // document's invoice.
      const TBytes xml = d->InvoiceXml();
      d->LoadInvoiceXml(d->FileName(), xml);
    } else {
      d->RefreshInvoice();
    }
    d->Changed();
    ShowPanel("invoice");
  } else if (AName == "showxml") {
    // What is shown is written anew from the parsed tree and may differ from the file in layout;
    // "savexml" below writes the stored bytes unchanged.
    auto xml = TeiXmlDocument::Parse(d->InvoiceXml());
    ShowTextPanel(ZpTr("XML – ") + d->Title(), xml->SaveToString(true));
  } else if (AName == "savexml") {
    // The name of the embedded file is preferred. Where there is none, the document's title with
    // the extension .xml is proposed.
    std::string proposal = d->Hybrid().FileName;
    if (proposal.empty()) proposal = WithExt(d->Title(), ".xml");
    std::string file;
    if (!ZpSaveFile(ZpTr("XML speichern"), ZpFilterXml(), proposal, file)) return;
    WriteAllBytes(file, d->InvoiceXml());
  } else if (AName == "report") {
    std::string file;
    if (!ZpSaveFile(ZpTr("Prüfbericht speichern"), ZpFilterHtml(), StemOf(d->Title()) + "-Pruefbericht.html", file))
      return;
    // The extension chosen in the dialog selects the format: .txt in any letter case gives the
    // plain report, everything else the HTML one.
    const bool text = LowerAsciiEquals(fs::path(file).extension().string(), ".txt");
    WriteUtf8Bom(file, text ? ZpValidationReport(*d) : ZpValidationReportHtml(*d));
  } else if (AName == "convert") {
    std::vector<std::string> names;
    // The names are added in the order of the enumeration, so a position in the list is also the
    // profile's number. The loop after the question relies on this to turn the chosen name back
    // into a profile; a name not found leaves XRechnung UBL.
    for (int32_t i = 0; i < kEiProfileCount; ++i) names.push_back(EiProfileInfo(static_cast<TeiProfile>(i)).Name);
    std::vector<TzpField> f{TzpField::Choice(ZpTr("Zielformat"), names, EiProfileInfo(epXRechnungUbl).Name)};
    if (!ZpAsk(ZpTr("Rechnung umwandeln"), f)) return;
    TeiProfile target = epXRechnungUbl;
    for (int32_t i = 0; i < kEiProfileCount; ++i)
      if (names[static_cast<size_t>(i)] == f[0].Value) target = static_cast<TeiProfile>(i);
    // Writing applies the profile to the invoice: a copy read from the stored XML takes it,
    // so the open document keeps showing what it carries.
    std::unique_ptr<TeiInvoice> copy;
    {
      // The parsed XML lives only inside this block, while the invoice read from it is used after
      // the block has ended.
      auto xml = TeiXmlDocument::Parse(d->InvoiceXml());
      copy = EiReadInvoice(*xml);
    }
    std::vector<std::string> notes;
    // The conversion runs before the file is asked for, so if it throws, no name has been chosen
    // and nothing written.
    const TBytes out = ZpConvertInvoice(*copy, target, &notes);
    std::string file;
    if (!ZpSaveFile(ZpTr("Umgewandelte Rechnung speichern"), ZpFilterXml(),
                    ZpConvertedInvoiceProposal(d->Title(), EiProfileInfo(target).Country), file))
      return;
    WriteAllBytes(file, out);
    if (!notes.empty()) ZpInfo(ZpTr("Umgewandelt. Hinweise:") + "\n" + JoinLines(notes));
    if (ZpConfirm(ZpTr("Umgewandelte Rechnung öffnen?"))) OpenPath(file);
  } else if (AName == "visual") {
    TBytes pdf;
    {
      // The rendering is turned into bytes and released before these are opened. The view becomes
      // a document of its own; nothing is written to disk and the invoice's document stays as it
      // is.
      std::unique_ptr<TpdfDocument> rendered = EiRenderInvoice(*d->Invoice());
      pdf = rendered->SaveToBytes();
    }
    OpenBytes(ZpTrFmt("Sicht – %s", {WithExt(d->Title(), ".pdf")}), pdf, "");
  }
}

void TzpMainForm::BatchValidateInvoices() {
  struct {
    int LCount = 0, LValid = 0;
    std::string LDir, LReport;
  } c;
  if (!ZpSelectFolder(ZpTr("Ordner mit Rechnungen wählen"), c.LDir)) return;
  // The work fills c by reference, and the report is read right after the call. That holds only as
  // long as ZpBusy returns after the work is finished.
  ZpBusy(ZpTr("Ordner prüfen"), [&c] { c.LReport = ZpBatchValidateInvoices(c.LDir, true, c.LValid, c.LCount); });
  ShowTextPanel(ZpTr("Ordnerprüfung"), c.LReport);
}

// Works on a file chosen here, not on the open document. The steps are: read the XML, offer the
// identities and the kinds that suit it, sign in memory, then ask where to save. The signed file
// is written only at the end.
void TzpMainForm::SignInvoiceXml() {
  std::string file;
  if (!ZpOpenFile(ZpTr("Rechnung signieren"), ZpFilterXml(), file)) return;
  struct {
    bool LFacturae = false, LCades = false;
    TpdfSigner LSigner;
    TBytes LXml, LSigned;
  } c;
  c.LXml = ReadAllBytes(file);
  const std::string text(c.LXml.begin(), c.LXml.end());
  const std::vector<std::string> kinds = ZpInvoiceSignKinds(text);
  // The same search as in ZpInvoiceSignKinds, so the flag is set exactly when the Facturae kind is
  // the one offered.
  c.LFacturae = text.find("facturae") != std::string::npos;
  // The store list and a read ID file go with these objects on every path, cancel included.
  std::vector<TzpStoreId> store = ZpStoreIds();
  TpdfPkcs12 id;
  // Declared after store and id, so its destructor runs before theirs, on an exception too. The
  // signer is built from these objects, so signing has to be finished before this scope ends.
  struct TCleanup {
    std::vector<TzpStoreId>& S;
    TpdfPkcs12& Id;
    ~TCleanup() {
      Id.FreeCertificates();
      ZpFreeStoreIds(S);
    }
  } cleanup{store, id};
  std::vector<std::string> ids;
  for (const TzpStoreId& s : store) ids.push_back(s.Caption());
  // The list is built in a fixed order: store identities, the remembered file if it still exists,
  // and last the entry for another file. With two store identities and a remembered file the
  // positions are 0 and 1, 2, and 3; the branches below depend on this layout.
  const std::string remembered = ZpSettings().GetString("sign.pfx", "");
  const bool hasRemembered = !remembered.empty() && FileExists(remembered);
  if (hasRemembered) ids.push_back(BareName(remembered));
  ids.push_back(ZpOtherIdFile());
  const int32_t last = static_cast<int32_t>(ids.size()) - 1;
  // The saved position may come from a time when the list was longer. A saved 5 with last at 3 is
  // clamped to 3, the entry for another file, instead of reading past the end.
  const int32_t preset = std::clamp(ZpSettings().GetInt("sign.idindex", 0), 0, last);
  std::vector<TzpField> f{TzpField::Choice(ZpTr("Digitale ID"), ids, ids[static_cast<size_t>(preset)]),
                          TzpField::Password(ZpTr("Kennwort der ID-Datei")),
                          TzpField::Choice(ZpTr("Signaturart"), kinds, kinds.front())};
  if (!ZpAsk(ZpTr("Rechnung signieren"), f)) return;
  int32_t k = -1;
  // The answer is matched by caption, and the first match wins when two identities share one. If
  // nothing matches, k stays -1 and an ID file is asked for.
  for (int32_t i = 0; i <= last; ++i)
    if (LowerAsciiEquals(ids[static_cast<size_t>(i)], f[0].Value)) {
      k = i;
      break;
    }
  const int32_t storeCount = static_cast<int32_t>(store.size());
  // The last entry has to be tested before the comparison with storeCount. Without a remembered
  // file both numbers are equal, and the other order would try to open an empty path.
  if (k < 0 || k == last) {
    std::string idFile;
    if (!ZpOpenFile(ZpTr("Digitale ID öffnen"), ZpTr("Digitale IDs") + " (*.pfx;*.p12)|*.pfx;*.p12", idFile)) return;
    c.LSigner = ZpFileSigner(idFile, f[1].Value, id);
    // Stored only after the signer was made, so a file on which ZpFileSigner throws does not
    // replace the remembered one.
    ZpSettings().SetString("sign.pfx", idFile);
  } else if (k >= storeCount) {
    c.LSigner = ZpFileSigner(remembered, f[1].Value, id);
  } else {
    c.LSigner = ZpStoreSigner(store[static_cast<size_t>(k)]);
  }
  // Settings are saved before signing, so the chosen identity is preselected next time even if
  // signing fails or the save dialog is cancelled. The password is not among the stored values.
  ZpSettings().SetInt("sign.idindex", std::max(k, 0));
  ZpSettings().Save();
  c.LCades = f[2].Value == ZpTr("CAdES (.p7m)");
  ZpBusy(ZpTr("Rechnung signieren"), [&c] {
    c.LSigned = c.LCades ? EiSignP7m(c.LXml, c.LSigner)
                         : EiSignXml(c.LXml, c.LSigner, c.LFacturae ? TeiXadesOptions::Facturae() : TeiXadesOptions::Bes());
  });
  const std::string name = BareName(file);
  const std::string proposal = ZpSignedInvoiceProposal(name, c.LCades, c.LFacturae);
  std::string out;
  // The signature already exists at this point but only in memory; cancelling discards it.
  if (!ZpSaveFile(ZpTr("Signierte Rechnung speichern"), ZpFilterAll(), proposal, out)) return;
  WriteAllBytes(out, c.LSigned);
  if (c.LCades) {
    ZpInfo(ZpTrFmt("Die Rechnung wurde mit CAdES signiert und als „%s“ gespeichert.", {BareName(out)}));
  } else {
    // The file is read again from disk, so the check covers what was really written and not just
    // the bytes in memory. No trusted certificates are passed here, so the message speaks of the
    // signature and not of the signer's trust.
    const bool ok = EiVerifyXmlSignature(ReadAllBytes(out)).Valid;
    ZpInfo(ZpTrFmt("Die Rechnung wurde signiert und als „%s“ gespeichert.", {BareName(out)}) + "\n" +
           (ok ? ZpTr("Kontrolle: Signatur gültig.") : ZpTr("Kontrolle: Signatur ungültig!")));
  }
}

// Sorts the file into a CMS container or XML and reports signer, time and result for either. Both
// branches use the same three grades: invalid, mathematically valid without a trusted chain, and
// valid with one.
void TzpMainForm::VerifyInvoiceSignature() {
  std::string file;
  if (!ZpOpenFile(ZpTr("Signatur prüfen"),
                  ZpTr("Signierte Rechnungen") + " (*.xml;*.xsig;*.p7m)|*.xml;*.xsig;*.p7m|" + ZpFilterAll(), file))
    return;
  const TBytes bytes = ReadAllBytes(file);
  // Content stays empty when the file does not look like a container or unwrapping yields nothing;
  // both cases go on to the XML check below.
  const TBytes content = LooksLikeCms(bytes) ? EiUnwrapP7m(bytes) : TBytes();
  std::string text;
  const std::string sep = ": ";
  if (!content.empty()) {
    // The container may be stored as DER or as Base64 text. TpdfCms is given DER in both cases, so
    // data not starting with 0x30 is decoded first.
    const TBytes der = !bytes.empty() && bytes[0] != 0x30 ? Base64Text(bytes) : bytes;
    const TpdfCms cms(der);
    // Both tests have to hold. A sound signature alone would not show that it belongs to the
    // content unwrapped here; the digest makes that link.
    const bool valid = cms.VerifySignature(nullptr) && cms.DigestMatches(cms.HashContent(content));
    text = ZpTr("CAdES-Signatur (.p7m)") + "\n";
    if (const TpdfCertificate* signer = cms.SignerCertificate())
      text += ZpTr("Unterzeichner") + sep + signer->DisplayName() + "\n";
    // A time of 0 counts as not stated, and the line is left out.
    if (cms.SigningTime() > 0) text += ZpTr("Zeitpunkt") + sep + LocalTimeText(cms.SigningTime()) + "\n";
    if (!valid) {
      text += ZpTr("Die Signatur ist ungültig oder der Inhalt wurde verändert.");
    } else {
      // Sound mathematics alone names nobody: "gültig" needs a chain to a trusted anchor.
      std::string problem;
      if (SignerTrusted(cms, problem))
        text += ZpTr("Die Signatur ist gültig, der Inhalt unverändert.") + "\n" +
                ZpTr("Vertrauenskette: vertrauenswürdig.");
      else
        text += ZpTr("Die Signatur ist mathematisch gültig, der Inhalt unverändert.") + "\n" +
                ZpTr("Vertrauenskette") + sep + problem;
    }
  } else {
    // The list is kept in a variable because only a plain pointer is passed on; it has to live
    // until the check has returned.
    const auto trusted = ZpTrustedCertificates();
    const TeiSignatureCheck r = EiVerifyXmlSignature(bytes, trusted.get(), NowUTC());
    if (r.Found) {
      text = ZpTr("XML-Signatur (XAdES)") + "\n";
      if (!r.Signer.empty()) text += ZpTr("Unterzeichner") + sep + r.Signer + "\n";
      if (!r.SigningTime.empty()) text += ZpTr("Zeitpunkt") + sep + r.SigningTime + "\n";
      if (!r.PolicyId.empty()) text += ZpTr("Signaturrichtlinie") + sep + r.PolicyId + "\n";
      // Validity is judged before trust, so a changed invoice is reported as invalid even when its
      // signer is trusted. For a valid but untrusted one the reason is added, or "nicht geprüft"
      // if none was given.
      if (!r.Valid)
        text += ZpTr("Die Signatur ist ungültig oder der Inhalt wurde verändert.") + "\n" + JoinLines(r.Messages);
      else if (r.Trust == tsTrusted)
        text += ZpTr("Die Signatur ist gültig, der Inhalt unverändert.") + "\n" +
                ZpTr("Vertrauenskette: vertrauenswürdig.");
      else
        text += ZpTr("Die Signatur ist mathematisch gültig, der Inhalt unverändert.") + "\n" + ZpTr("Vertrauenskette") +
                sep + (r.TrustProblem.empty() ? ZpTr("nicht geprüft") : r.TrustProblem);
    } else {
      text = ZpTr("Die Datei enthält keine XML-Signatur.");
    }
  }
  ZpInfo(text);
}
