// A digital ID made with `openssl req` and `openssl pkcs12 -export` (RSA, issued by a small
// CA), a time-stamp authority of that CA, and a loopback responder (sign_responder.py) that
// answers time-stamp and OCSP requests through openssl. The signer's certificate names the
// responder as its OCSP service.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/app/AppTestSupport.h"
#include "tests/common/TestSupport.h"

namespace zef::test {

// Sets up a small certificate authority by running openssl in a temporary directory and starts a
// loopback server on that same directory. Get() builds the one instance on its first call and
// hands it out afterwards. The constructor starts the server before anything else, because the
// signer's certificate has to name the server's port, then makes the authority, the signer, the
// time-stamp certificate and the PKCS#12 file in turn. Files in the directory are the shared
// state: the methods return paths into it, and Requests() reads a log there.
class TSignTestPki {
 public:
  // Null when openssl or Debian's python3 is missing, or the responder did not start.
  static TSignTestPki* Get() {
    // Both statics last for the whole process: a failed set-up is not tried again, and later calls
    // return null at once.
    static std::unique_ptr<TSignTestPki> s;
    static bool tried = false;
    if (!tried) {
      tried = true;
      if (HaveProgram("openssl") && FileExists("/usr/bin/python3")) {
        auto p = std::unique_ptr<TSignTestPki>(new TSignTestPki());
        // An instance whose set-up failed is destroyed at the end of this block, so callers never
        // see a half-built one.
        if (p->FOk) s = std::move(p);
      }
    }
    return s.get();
  }

  // The PKCS#12 file of the signer (password Password()).
  std::string IdFile() const { return FDir.File("id.p12"); }
  static std::string Password() { return "geheim"; }
  std::string File(const std::string& AName) const { return FDir.File(AName); }
  // APath must bring its own leading slash, as "/ocsp" does, since it is joined directly to the
  // port.
  std::string Url(const std::string& APath) const { return "http://127.0.0.1:" + FServer->Port() + APath; }
  // The paths requested so far, in order.
  std::vector<std::string> Requests() const {
    std::vector<std::string> out;
    std::string text;
    try {
      text = ReadText(FDir.File("requests.log"));
    } catch (...) {
      // A log that cannot be read counts as no requests.
      return out;
    }
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      out.push_back(text.substr(start, end - start));
      // Skips the line break. With "/tsa\n/ocsp\n" start goes 0, 5, 11 and the loop ends, so the
      // final break adds no empty entry.
      start = end + 1;
    }
    return out;
  }

 private:
  static bool Openssl(const std::vector<std::string>& AArgs) {
    std::vector<std::string> argv{"openssl"};
    argv.insert(argv.end(), AArgs.begin(), AArgs.end());
    return RunProgram(argv).ExitCode == 0;
  }

  TSignTestPki() {
    FServer = std::make_unique<TLoopbackServer>(
        std::vector<std::string>{"/usr/bin/python3", std::string(ZEF_SOURCE_DIR) + "/tests/app/sign_responder.py",
                                 FDir.Path()});
    // FOk is still false here, which makes Get() return null.
    if (FServer->Port().empty()) return;
    auto f = [this](const std::string& n) { return FDir.File(n); };
    bool ok = Openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", f("ca.key"), "-subj",
                       "/C=DE/O=Signaturtest/CN=Signaturtest CA", "-days", "30", "-addext",
                       "basicConstraints=critical,CA:TRUE", "-addext",
                       "keyUsage=critical,keyCertSign,cRLSign,digitalSignature", "-out", f("ca.crt")});
    // "openssl ca" needs its database to exist, even if empty, before the first entry is recorded.
    WriteText(f("ca.idx"), "");
    WriteText(f("ca.cnf"), "[ ca ]\ndefault_ca = d\n[ d ]\ndatabase = " + f("ca.idx") + "\ncertificate = " +
                               f("ca.crt") + "\nprivate_key = " + f("ca.key") +
                               "\ndefault_md = sha256\nunique_subject = no\n");
    // The extensions go through a file because "x509 -req" does not take them from the request by
    // default. The closing "ca -valid" enters the finished certificate in the index as valid.
    auto issue = [&](const std::string& AName, const std::string& ASubject, const std::string& AExt,
                     const std::string& ASerial) {
      WriteText(f(AName + ".ext"), AExt);
      return Openssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", f(AName + ".key"), "-subj", ASubject, "-out",
                      f(AName + ".csr")}) &&
             Openssl({"x509", "-req", "-in", f(AName + ".csr"), "-CA", f("ca.crt"), "-CAkey", f("ca.key"), "-days",
                      "30", "-set_serial", ASerial, "-sha256", "-extfile", f(AName + ".ext"), "-out",
                      f(AName + ".crt")}) &&
             Openssl({"ca", "-config", f("ca.cnf"), "-valid", f(AName + ".crt")});
    };
    ok = ok && issue("signer", "/C=DE/O=Signaturtest/CN=Erika Signer",
                     "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,nonRepudiation,keyEncipherment\n"
                     "authorityInfoAccess=OCSP;URI:" + Url("/ocsp") + "\n",
                     "0x1001");
    // A time-stamp certificate must carry timeStamping as its sole extended usage, marked
    // critical, or verifiers reject its tokens.
    ok = ok && issue("tsa", "/C=DE/O=Signaturtest/CN=Signaturtest TSA",
                     "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                     "extendedKeyUsage=critical,timeStamping\n",
                     "0x2001");
    // openssl's time-stamp command reads the serial number from this file and writes the next one
    // back.
    WriteText(f("tsaserial"), "01\n");
    WriteText(f("tsa.cnf"), "[ tsa ]\ndefault_tsa = t\n[ t ]\nserial = " + f("tsaserial") +
                                "\ncrypto_device = builtin\nsigner_cert = " + f("tsa.crt") + "\ncerts = " +
                                f("ca.crt") + "\nsigner_key = " + f("tsa.key") +
                                "\nsigner_digest = sha256\ndefault_policy = 1.2.3.4.5\n"
                                "digests = sha1, sha256, sha384, sha512\naccuracy = secs:1\n"
                                "ess_cert_id_alg = sha256\n");
    ok = ok && Openssl({"pkcs12", "-export", "-inkey", f("signer.key"), "-in", f("signer.crt"), "-certfile",
                        f("ca.crt"), "-name", "Erika", "-passout", "pass:" + Password(), "-out", f("id.p12")});
    FOk = ok;
  }

  // Declared before FServer, so it is built first and destroyed last: the server never outlives
  // its directory.
  TTempDir FDir;
  std::unique_ptr<TLoopbackServer> FServer;
  bool FOk = false;
};

}  // namespace zef::test
