/*
 * Keeps the process-wide trust store as an immutable snapshot behind a mutex: it is loaded on
 * first use, replaced as a whole by a reload, and handed out as shared pointers. Chain building
 * reads such a snapshot, and trusting a certificate writes a file and then reloads, so the disk
 * stays the source of the store. Beside that, the code supplies the HTTP function, which turns any
 * status but 200 into an exception, and makes signers and new digital IDs from PKCS#12 files.
 */
#include "app/services/zefPDFApp.Certs.h"

#include <filesystem>
#include <mutex>

#include "app/services/zefPDFApp.Settings.h"
#include "pdf/pki/zefPdf.CryptoPkcs12.h"
#include "platform/rtl/zefRtl.DateUtils.h"
#include "platform/rtl/zefRtl.Http.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kMaxStoreChain = 10;

// Guards the pointer in TrustState, not the lists behind it, which are no longer changed once
// published. The mutex is not recursive, so ZpReloadTrust must not be called while it is held.
std::mutex& TrustLock() {
  static std::mutex m;
  return m;
}
std::shared_ptr<const TzpTrust>& TrustState() {
  static std::shared_ptr<const TzpTrust> s;
  return s;
}

}  // namespace

TpdfHttpFunc ZpHttpWith(const THttpOptions& AOptions) {
  // The options are captured by value, so the returned function may outlive the caller's AOptions.
  return [AOptions](const std::string& AUrl, const std::string& AContentType, const TBytes& ABody) {
    const THttpResponse r = HttpRequest(AUrl, AContentType, ABody, AOptions);
    if (r.Status != 200) throw Exception(Format("%s: HTTP %d", {AUrl, r.Status}));
    return r.Body;
  };
}

TpdfHttpFunc ZpHttp() { return ZpHttpWith(THttpOptions()); }

std::string ZpTrustedDir() { return (fs::path(ZpSettings().FDir) / "trusted").string(); }
std::string ZpEuTrustListFile() { return (fs::path(ZpSettings().FDir) / "eutl.pem").string(); }

const std::vector<std::string>& ZpSystemBundles() {
  static const std::vector<std::string> files{"/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt",
                                              "/etc/ssl/cert.pem"};
  return files;
}

void ZpAddCertificateFile(const std::string& AFileName, TpdfCertificateList& AList) {
  std::error_code ec;
  if (!fs::is_regular_file(AFileName, ec)) return;
  TBytes bytes;
  try {
    bytes = ReadAllBytes(AFileName);
  } catch (const std::exception&) {
    return;  // unreadable: adds nothing
  }
  auto add = [&AList](const TBytes& ADer) {
    try {
      AList.AddUnique(std::make_unique<TpdfCertificate>(ADer));
    } catch (const std::exception&) {
      // one faulty block: the others of the bundle still count
    }
  };
  // 0x30 is the ASN.1 SEQUENCE tag that opens a DER certificate, whereas PEM is text. A DER file
  // therefore holds one certificate and needs no search for blocks.
  if (!bytes.empty() && bytes[0] == 0x30) {
    add(bytes);
    return;
  }
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  for (const char* label : {"CERTIFICATE", "TRUSTED CERTIFICATE"}) {
    std::vector<TBytes> blocks;
    try {
      blocks = PdfPemDecode(text, label);
    } catch (const std::exception&) {
      // A label that fails to decode does not stop the search for the other one.
      continue;
    }
    for (const TBytes& der : blocks) add(der);
  }
}

void ZpReloadTrust() {
  auto trust = std::make_shared<TzpTrust>();
  for (const std::string& f : ZpSystemBundles()) ZpAddCertificateFile(f, trust->Trusted);
  std::error_code ec;
  const fs::path dir = ZpTrustedDir();
  if (fs::is_directory(dir, ec)) {
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
      const std::string name = e.path().filename().string();
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".cer") == 0) files.push_back(e.path().string());
    }
    for (const std::string& f : files) ZpAddCertificateFile(f, trust->Trusted);
  }
  ZpAddCertificateFile(ZpEuTrustListFile(), trust->Trusted);
  // The slow file reading is done by now, so readers wait just for the pointer swap. If two
  // reloads overlap, the one that gets here last wins.
  std::lock_guard<std::mutex> lock(TrustLock());
  TrustState() = std::move(trust);
}

std::shared_ptr<const TzpTrust> ZpTrust() {
  {
    std::lock_guard<std::mutex> lock(TrustLock());
    // The inner block releases the lock before the reload takes it again; holding it would
    // deadlock. Two threads may both find the store empty and load it twice, which costs time but
    // leaves a complete store.
    if (TrustState()) return TrustState();
  }
  ZpReloadTrust();
  std::lock_guard<std::mutex> lock(TrustLock());
  return TrustState();
}

std::shared_ptr<const TpdfCertificateList> ZpTrustedCertificates() {
  auto t = ZpTrust();
  // The pointer aims at the list but shares ownership of the whole TzpTrust, so the list stays
  // valid after a reload.
  return {t, &t->Trusted};
}

std::shared_ptr<const TpdfCertificateList> ZpIntermediateCertificates() {
  auto t = ZpTrust();
  return {t, &t->Intermediate};
}

void ZpTrustCertificate(const TpdfCertificate& ACertificate) {
  const fs::path dir = ZpTrustedDir();
  fs::create_directories(dir);
  // The name comes from the fingerprint, so trusting the same certificate again overwrites its
  // file. The ".cer" ending is what the reload looks for.
  const std::string name = LowerCase(ACertificate.Fingerprint(haSha256).substr(0, 16)) + ".cer";
  WriteAllBytes((dir / name).string(), ACertificate.Raw());
  ZpReloadTrust();
}

std::vector<std::unique_ptr<TpdfCertificate>> ZpBuildChain(const TpdfCertificate& ACert) {
  // Held until the function returns, so that a reload on another thread cannot free the
  // certificates being walked.
  const auto trust = ZpTrust();
  TpdfCertificateList pool;
  for (TpdfCertificate* c : trust->Intermediate) pool.AddUnique(c);
  for (TpdfCertificate* c : trust->Trusted) pool.AddUnique(c);
  std::vector<std::unique_ptr<TpdfCertificate>> r;
  const TpdfCertificate* current = &ACert;
  while (static_cast<int32_t>(r.size()) < kMaxStoreChain) {
    const TpdfCertificate* issuer = pool.FindIssuerOf(*current);
    // A self-signed certificate is its own issuer and ends the chain. For a certificate issued by
    // a CA under a root, the result is the CA, then the root; for a self-signed ACert it is empty.
    // The length limit also stops CAs that have signed one another in a circle.
    if (!issuer || issuer->SameAs(current)) break;
    r.push_back(issuer->Clone());
    current = issuer;
  }
  return r;
}

std::string TzpStoreId::Caption() const {
  if (!Certificate) return "";
  return Certificate->DisplayName() + " – " + Certificate->IssuerDisplayName() + " (" +
         FormatDateTime("dd.mm.yyyy", Certificate->NotAfter()) + ")";
}

std::vector<TzpStoreId> ZpStoreIds() { return {}; }
void ZpFreeStoreIds(std::vector<TzpStoreId>& AIds) { AIds.clear(); }

TpdfSigner ZpStoreSigner(const TzpStoreId&) {
  ZpTrust();
  throw Exception("Zertifikatsspeicher nur unter Windows.");
}

void ZpRegisterStoreDecryptors() {}

TpdfSigner ZpFileSigner(const std::string& AFileName, const std::string& APassword, TpdfPkcs12& AId) {
  // AId is filled first because the signer is made from it. It must outlive that signer and not be
  // reused for another file meanwhile.
  AId = PdfReadPkcs12(ReadAllBytes(AFileName), APassword);
  return TpdfSigner::FromPkcs12(AId);
}

void ZpCreateDigitalId(const std::string& ACommonName, const std::string& AOrganization, const std::string& AEmail,
                       const std::string& AFileName, const std::string& APassword) {
  const TpdfPrivateKey key = PdfGenerateRsaKey(2048);
  TpdfCertRequest req = TpdfCertRequest::Create(ACommonName);
  req.Organization = AOrganization;
  req.Email = AEmail;
  req.ExtKeyUsage = {"1.3.6.1.4.1.311.10.3.12", "1.3.6.1.5.5.7.3.4"};
  // The null issuer makes the certificate self-signed: the key that signs it is the one whose
  // public half it carries.
  const auto cert = PdfCreateCertificate(req, key.Pub, nullptr, key);
  WriteAllBytes(AFileName, PdfWritePkcs12(key, {cert.get()}, APassword, ACommonName, 10000));
}
