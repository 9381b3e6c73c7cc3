// Certificates and keys made by openssl at test time, shared by the certificate and CMS
// tests: a CA with a rich leaf, keys in PKCS#8 DER for our signing code.
#pragma once

#include <memory>
#include <string>

#include "pdf/pki/zefPdf.CryptoX509.h"
#include "tests/pdf/CryptoOracle.h"

namespace zef::test {

// Creates a set of keys and certificates with the openssl program and hands them out as DER bytes
// or parsed private keys. Get builds the set on first use, and later calls share it together with
// its temporary directory. The constructor runs in dependency order: keys first, then the CA
// certificate, then requests and the certificates issued from them. Der and Key convert the stored
// PEM files on each call.
class TPkiFixtures {
 public:
  // Null when openssl is missing (the caller skips or fails).
  static TPkiFixtures* Get() {
    // One set for the whole process, as generating RSA keys is slow. Without openssl the pointer
    // stays null and the next call looks again.
    static std::unique_ptr<TPkiFixtures> s;
    if (!s && HaveProgram("openssl")) s.reset(new TPkiFixtures());
    return s.get();
  }

  std::string File(const std::string& AName) const { return FDir.File(AName); }
  // Takes the full file name with its extension, so "leaf.crt" is converted into "leaf.crt.der"
  // beside it.
  TBytes Der(const std::string& APemName) const {
    const std::string out = File(APemName + ".der");
    Run({"x509", "-in", File(APemName), "-outform", "DER", "-out", out});
    return ReadBytes(out);
  }
  TpdfPrivateKey Key(const std::string& APemName) const {
    const std::string out = File(APemName + ".p8");
    Run({"pkey", "-in", File(APemName), "-outform", "DER", "-out", out});
    return TpdfPrivateKey::FromDer(ReadBytes(out));
  }
  static std::string Run(const std::vector<std::string>& AArgs) { return Openssl(AArgs); }

 private:
  TPkiFixtures() {
    // FDir is a member and therefore exists before this body runs, so paths can be formed here.
    auto f = [this](const std::string& n) { return File(n); };
    Run({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", f("ca.key")});
    Run({"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", f("leaf.key")});
    Run({"genpkey", "-algorithm", "ed25519", "-out", f("ed.key")});
    Run({"req", "-x509", "-key", f("ca.key"), "-subj", "/C=DE/O=Test CA GmbH/CN=Test Root", "-days", "30",
         "-addext", "basicConstraints=critical,CA:TRUE,pathlen:1", "-addext", "keyUsage=critical,keyCertSign,cRLSign",
         "-out", f("ca.crt")});
    WriteText(f("leaf.ext"),
              "basicConstraints=CA:FALSE\n"
              "keyUsage=critical,digitalSignature,nonRepudiation\n"
              "extendedKeyUsage=emailProtection,1.3.6.1.4.1.311.10.3.12\n"
              "subjectAltName=email:max@example.org,DNS:example.org,email:second@example.org\n"
              "authorityInfoAccess=OCSP;URI:http://ocsp.example.org,caIssuers;URI:http://ca.example.org/ca.cer\n"
              "crlDistributionPoints=URI:http://crl.example.org/a.crl,URI:http://crl.example.org/b.crl\n"
              "certificatePolicies=1.2.3.4,2.5.29.32.0\n"
              "subjectKeyIdentifier=hash\n"
              "authorityKeyIdentifier=keyid\n"
              // QcStatements with QcCompliance
              "1.3.6.1.5.5.7.1.3=DER:300A3008060604008E460101\n");
    // The slashes separate the subject's parts, so the comma and the ampersand stay literal
    // characters of the organisation name, which a reader must escape or keep when it prints the
    // name.
    Run({"req", "-new", "-key", f("leaf.key"), "-subj",
         "/C=DE/O=Beispiel, Muster & Co/2.5.4.65=Pseudo/CN=Max Muster/emailAddress=max@example.org", "-out",
         f("leaf.csr")});
    // The serial number takes nine bytes, more than a 64-bit integer holds, so code that reads it
    // as a plain number would lose digits.
    Run({"x509", "-req", "-in", f("leaf.csr"), "-CA", f("ca.crt"), "-CAkey", f("ca.key"), "-days", "10",
         "-set_serial", "0x0123456789ABCDEF01", "-sha384", "-extfile", f("leaf.ext"), "-out", f("leaf.crt")});
    Run({"req", "-new", "-key", f("leaf.key"), "-subj", "/CN=Version One", "-out", f("v1.csr")});
    // Signed with the same key as the request, hence self-signed, and no extension file is passed.
    Run({"x509", "-req", "-in", f("v1.csr"), "-key", f("leaf.key"), "-days", "1", "-out", f("v1.crt")});
    Run({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", f("tsa.key")});
    Run({"req", "-new", "-key", f("tsa.key"), "-subj", "/C=DE/O=Zeit GmbH/CN=Test TSA", "-out", f("tsa.csr")});
    // A time-stamping certificate must carry timeStamping as its sole extended usage, and that
    // extension must be critical (RFC 3161).
    WriteText(f("tsa.ext"), "extendedKeyUsage=critical,timeStamping\nkeyUsage=critical,digitalSignature\n"
                            "subjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid\n");
    Run({"x509", "-req", "-in", f("tsa.csr"), "-CA", f("ca.crt"), "-CAkey", f("ca.key"), "-days", "10", "-extfile",
         f("tsa.ext"), "-out", f("tsa.crt")});
    // Ed25519 fixes its own hash, so no digest option is given.
    Run({"req", "-x509", "-key", f("ed.key"), "-subj", "/O=Edwards/CN=Ed Key", "-days", "1", "-out", f("ed.crt")});
  }
  TTempDir FDir;
};

}  // namespace zef::test
