// A small PKI made by openssl at test time for the revocation and signing tests: root,
// intermediate, signer, a revoked leaf, delegated OCSP responders with and without the
// OCSP-signing usage and a TSA; CRLs from `openssl ca -gencrl`, OCSP answers from
// `openssl ocsp`, tokens from `openssl ts -reply`, all reached through a fake HTTP callback.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pdf/pki/zefPdf.CryptoPk.h"
#include "pdf/pki/zefPdf.CryptoX509.h"
#include "pdf/pki/zefPdf.Signature.h"
#include "tests/pdf/CryptoOracle.h"

namespace zef::test {

// Runs a two-level certificate authority through the openssl program and answers revocation,
// time-stamp and issuer requests from it without a network. The constructor issues the
// certificates and enters them in an index file for each CA; Crl and Ocsp later read their status
// from those indexes. Http returns a callback that records the address and passes the request to
// Answer, which picks the matching method. One shared instance serves the whole process, so its
// files and the Calls list carry over from test to test.
class TSignPki {
 public:
  // Null when openssl is missing.
  static TSignPki* Get() {
    static std::unique_ptr<TSignPki> s;
    if (!s && HaveProgram("openssl")) s.reset(new TSignPki());
    return s.get();
  }

  std::string File(const std::string& AName) const { return FDir.File(AName); }
  static std::string Run(const std::vector<std::string>& AArgs) { return Openssl(AArgs); }
  // Takes the bare name, such as "signer", and adds the extension itself; Key does the same.
  TBytes Der(const std::string& AName) const {
    const std::string out = File(AName + ".der");
    Run({"x509", "-in", File(AName + ".crt"), "-outform", "DER", "-out", out});
    return ReadBytes(out);
  }
  std::unique_ptr<TpdfCertificate> Cert(const std::string& AName) const {
    return std::make_unique<TpdfCertificate>(Der(AName));
  }
  TpdfPrivateKey Key(const std::string& AName) const {
    const std::string out = File(AName + ".p8");
    Run({"pkey", "-in", File(AName + ".key"), "-outform", "DER", "-out", out});
    return TpdfPrivateKey::FromDer(ReadBytes(out));
  }

  // A CRL of the intermediate (version 2 with a CRL number) or of the root (version 1).
  TBytes Crl(const std::string& ACa) const {
    // Builds a new list from the CA's index at each call, so revocations made up to then appear in
    // it. For the intermediate openssl also advances the CRL number, so two calls give different
    // lists.
    Run({"ca", "-gencrl", "-config", File(ACa + ".cnf"), "-out", File(ACa + ".crl.pem")});
    Run({"crl", "-in", File(ACa + ".crl.pem"), "-outform", "DER", "-out", File(ACa + ".crl")});
    return ReadBytes(File(ACa + ".crl"));
  }
  // openssl's OCSP answer to ARequest, signed by AResponder (a name of the PKI) for ACa.
  TBytes Ocsp(const TBytes& ARequest, const std::string& ACa, const std::string& AResponder,
              bool ANextUpdate = true) const {
    // The request and answer files have fixed names and are overwritten by each call, so calls
    // must not overlap.
    WriteBytes(File("ocsp.req"), ARequest);
    // The index decides the status and the responder only signs, so a test can pass "ocspbad" to
    // get a correct status signed by a certificate without the OCSP usage.
    std::vector<std::string> args{"ocsp", "-index", File(ACa + ".idx"), "-rsigner", File(AResponder + ".crt"),
                                  "-rkey", File(AResponder + ".key"), "-CA", File(ACa + ".crt"), "-reqin",
                                  File("ocsp.req"), "-respout", File("ocsp.resp")};
    // Without -ndays openssl leaves nextUpdate out of the answer.
    if (ANextUpdate) args.insert(args.end(), {"-ndays", "1"});
    Run(args);
    return ReadBytes(File("ocsp.resp"));
  }
  // openssl's time-stamp reply to a request.
  TBytes Tsr(const TBytes& ARequest) const {
    WriteBytes(File("ts.req"), ARequest);
    Run({"ts", "-reply", "-config", File("tsa.cnf"), "-queryfile", File("ts.req"), "-out", File("ts.resp")});
    return ReadBytes(File("ts.resp"));
  }

  // The fake network: web addresses of the PKI answered through openssl. Every call is
  // recorded in Calls.
  TpdfHttpFunc Http() {
    // The callback holds a plain pointer to this object and must not outlive it. The address is
    // recorded before it is answered, so requests that end in an exception count too.
    return [this](const std::string& AUrl, const std::string& AType, const TBytes& ABody) -> TBytes {
      Calls.push_back(AUrl);
      return Answer(AUrl, AType, ABody);
    };
  }
  // Addresses must match exactly. The OCSP and time-stamp services also check the content type,
  // and a wrong one falls through to the exception; downloads ignore type and body.
  TBytes Answer(const std::string& AUrl, const std::string& AType, const TBytes& ABody) {
    if (AUrl == "http://tsa.test/" && AType == "application/timestamp-query") return Tsr(ABody);
    if (AUrl == "http://ocsp.test/inter" && AType == "application/ocsp-request") return Ocsp(ABody, "inter", "ocsp");
    // The root signs its OCSP answers itself, while the intermediate uses the delegated responder
    // "ocsp".
    if (AUrl == "http://ocsp.test/root" && AType == "application/ocsp-request") return Ocsp(ABody, "root", "root");
    if (AUrl == "http://pki.test/inter.crl") return Crl("inter");
    if (AUrl == "http://pki.test/root.crl") return Crl("root");
    if (AUrl == "http://pki.test/inter.cer") return Der("inter");
    if (AUrl == "http://pki.test/root.cer") return Der("root");
    throw Exception("404 " + AUrl);
  }
  // Grows over the whole process; a test that counts requests has to clear it or remember its size
  // first.
  std::vector<std::string> Calls;

 private:
  TSignPki() {
    auto f = [this](const std::string& n) { return File(n); };
    auto ecKey = [&](const std::string& n) {
      Run({"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", f(n + ".key")});
    };
    // A CA (or responder) database: openssl ca keeps its index, openssl ocsp answers from it.
    auto caConfig = [&](const std::string& ACa, bool ACrlNumber) {
      // openssl ca expects its database file to exist, so an empty one is created.
      WriteText(f(ACa + ".idx"), "");
      std::string conf = "[ ca ]\ndefault_ca = d\n[ d ]\ndatabase = " + f(ACa + ".idx") +
                         "\ncertificate = " + f(ACa + ".crt") + "\nprivate_key = " + f(ACa + ".key") +
                         "\ndefault_md = sha256\ndefault_crl_days = 7\nunique_subject = no\n";
      // The CRL extension section makes openssl write version 2 lists; without it they are version
      // 1.
      if (ACrlNumber) {
        WriteText(f(ACa + ".crlnum"), "01\n");
        conf += "crlnumber = " + f(ACa + ".crlnum") + "\ncrl_extensions = crl_ext\n[ crl_ext ]\n"
                "authorityKeyIdentifier = keyid:always\n";
      }
      WriteText(f(ACa + ".cnf"), conf);
    };
    // Needs the subject's key file and the issuer's certificate, key and configuration to be in
    // place, which sets the order of the calls below.
    auto issue = [&](const std::string& AName, const std::string& ASubject, const std::string& ACa,
                     const std::string& AExt, const std::string& ASerial) {
      WriteText(f(AName + ".ext"), AExt);
      Run({"req", "-new", "-key", f(AName + ".key"), "-subj", ASubject, "-out", f(AName + ".csr")});
      Run({"x509", "-req", "-in", f(AName + ".csr"), "-CA", f(ACa + ".crt"), "-CAkey", f(ACa + ".key"), "-days",
           "30", "-set_serial", ASerial, "-sha256", "-extfile", f(AName + ".ext"), "-out", f(AName + ".crt")});
      // The x509 command does not touch the CA's index. This step enters the certificate as valid;
      // without it an OCSP answer would report it as unknown.
      Run({"ca", "-config", f(ACa + ".cnf"), "-valid", f(AName + ".crt")});
    };

    ecKey("root");
    Run({"req", "-x509", "-key", f("root.key"), "-subj", "/C=DE/O=Sign Test/CN=Sign Root", "-days", "60", "-addext",
         "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign", "-addext",
         "subjectKeyIdentifier=hash", "-out", f("root.crt")});
    caConfig("root", false);
    ecKey("inter");
    // The intermediate names an OCSP address and its issuer's certificate but no CRL address, so
    // its own status is found through OCSP.
    issue("inter", "/C=DE/O=Sign Test/CN=Sign Intermediate", "root",
          "basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n"
          "subjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid\n"
          "authorityInfoAccess=OCSP;URI:http://ocsp.test/root,caIssuers;URI:http://pki.test/root.cer\n",
          "0x1001");
    caConfig("inter", true);
    // The signer has an RSA key, while the other certificates here use P-256.
    Run({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", f("signer.key")});
    // Shared by the good and the revoked leaf, so both lead to the same OCSP service, CRL and
    // issuer certificate and differ in their status.
    const std::string leafExt =
        "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,nonRepudiation\n"
        "subjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid\n"
        "authorityInfoAccess=OCSP;URI:http://ocsp.test/inter,caIssuers;URI:http://pki.test/inter.cer\n"
        "crlDistributionPoints=URI:http://pki.test/inter.crl\n";
    issue("signer", "/C=DE/O=Sign Test/CN=Erika Mustermann", "inter", leafExt, "0x2001");
    ecKey("revoked");
    issue("revoked", "/C=DE/O=Sign Test/CN=Revoked Leaf", "inter", leafExt, "0x2002");
    // Changes the entry in the intermediate's index, so later CRLs and OCSP answers both show
    // serial 0x2002 as revoked for keyCompromise.
    Run({"ca", "-config", f("inter.cnf"), "-revoke", f("revoked.crt"), "-crl_reason", "keyCompromise"});
    ecKey("ocsp");
    // The noCheck extension tells clients not to check the responder's own revocation, which would
    // otherwise lead back to the same responder.
    issue("ocsp", "/C=DE/O=Sign Test/CN=Sign OCSP", "inter",
          "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=OCSPSigning\n"
          "noCheck=ignored\nsubjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid\n",
          "0x3001");
    ecKey("ocspbad");
    // Same issuer as "ocsp" but without OCSPSigning, so it is not authorised to answer for the
    // intermediate. Answer does not use it; it has to be named in a direct call of Ocsp.
    issue("ocspbad", "/C=DE/O=Sign Test/CN=Sign OCSP Without Usage", "inter",
          "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
          "subjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid\n",
          "0x3002");
    ecKey("tsa");
    // Issued by the root and carrying only a CRL address, so checking it takes the root's version
    // 1 list and no OCSP request.
    issue("tsa", "/C=DE/O=Sign Test/CN=Sign TSA", "root",
          "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=critical,timeStamping\n"
          "subjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid\n"
          "crlDistributionPoints=URI:http://pki.test/root.crl\n",
          "0x4001");
    // openssl takes the token's serial number from this file and advances it, so successive tokens
    // differ.
    WriteText(f("tsaserial"), "01\n");
    // The digests line lists the hash algorithms a request may use; openssl rejects others. The
    // token itself is signed with SHA-256.
    WriteText(f("tsa.cnf"), "[ tsa ]\ndefault_tsa = t\n[ t ]\nserial = " + f("tsaserial") +
                                "\ncrypto_device = builtin\nsigner_cert = " + f("tsa.crt") +
                                "\ncerts = " + f("root.crt") + "\nsigner_key = " + f("tsa.key") +
                                "\nsigner_digest = sha256\ndefault_policy = 1.2.3.4.5\n"
                                "digests = sha1, sha256, sha384, sha512\naccuracy = secs:1\n"
                                "ess_cert_id_alg = sha256\n");
  }
  TTempDir FDir;
};

}  // namespace zef::test
