// The application's side of the PKI: the process-wide trust store (system CA bundle, the
// "trusted" folder, "eutl.pem"), trusting single certificates, chains from the store,
// digital IDs from files and newly made ones, and the one HTTP function of the program.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pdf/pki/zefPdf.CryptoX509.h"
#include "pdf/pki/zefPdf.Signature.h"

struct THttpOptions;
struct TpdfPkcs12;

// One state of the trust store. A reload makes a new one; callers that still hold the old
// one keep it alive, so a reload never frees a list in use.
struct TzpTrust {
  TpdfCertificateList Trusted;
  TpdfCertificateList Intermediate;
};

// GET for an empty body, else POST; a status other than 200 raises "%s: HTTP %d".
TpdfHttpFunc ZpHttp();
// The same with other client options (tests give their own CA file).
TpdfHttpFunc ZpHttpWith(const THttpOptions& AOptions);

std::string ZpTrustedDir();
std::string ZpEuTrustListFile();
// The system CA bundle files read as anchors, in order.
const std::vector<std::string>& ZpSystemBundles();

void ZpReloadTrust();
std::shared_ptr<const TzpTrust> ZpTrust();
std::shared_ptr<const TpdfCertificateList> ZpTrustedCertificates();
std::shared_ptr<const TpdfCertificateList> ZpIntermediateCertificates();
// Adds a bundle file's certificates block by block: a faulty block is skipped, the others count.
void ZpAddCertificateFile(const std::string& AFileName, TpdfCertificateList& AList);
// Stores the certificate as DER in the trusted folder and reloads.
void ZpTrustCertificate(const TpdfCertificate& ACertificate);
// Issuers of ACert from the store, nearest first, at most 10; copies the caller owns.
std::vector<std::unique_ptr<TpdfCertificate>> ZpBuildChain(const TpdfCertificate& ACert);

// Where the EU list of trusted lists comes from: its address, the certificates it must be
// signed with (settings "eutl.address" and "eutl.signers", PEM) and the HTTP function.
struct TzpEuListSource {
  std::string Url;
  std::vector<TBytes> Signers;
  TpdfHttpFunc Http;
};
TzpEuListSource ZpEuListSource();
// Fetches the list of lists and the national lists it points to, keeps only lists whose
// XML signature over the whole document verifies with their signer certificates, and
// writes the certificates of qualified services as PEM to ATarget, or to "eutl.pem" with
// a reload when ATarget is empty. Returns their number; raises when the list of lists
// fails, "EU-Vertrauensliste ohne Zertifikate." when nothing usable is found.
int32_t ZpUpdateEuTrustList(const std::string& ATarget);
int32_t ZpUpdateEuTrustListFrom(const TzpEuListSource& ASource, const std::string& ATarget);

// The operating system's certificate store exists only on other platforms.
struct TzpStoreId {
  std::unique_ptr<TpdfCertificate> Certificate;
  int32_t Index = 0;
  std::string Caption() const;
};
std::vector<TzpStoreId> ZpStoreIds();
void ZpFreeStoreIds(std::vector<TzpStoreId>& AIds);
// Raises "Zertifikatsspeicher nur unter Windows.".
TpdfSigner ZpStoreSigner(const TzpStoreId& AId);
void ZpRegisterStoreDecryptors();

// The signer of a PKCS#12 file; AId keeps the certificates the signer borrows.
TpdfSigner ZpFileSigner(const std::string& AFileName, const std::string& APassword, TpdfPkcs12& AId);
// A self-signed digital ID (RSA 2048, document signing and e-mail protection) in a PKCS#12 file.
void ZpCreateDigitalId(const std::string& ACommonName, const std::string& AOrganization, const std::string& AEmail,
                       const std::string& AFileName, const std::string& APassword);
