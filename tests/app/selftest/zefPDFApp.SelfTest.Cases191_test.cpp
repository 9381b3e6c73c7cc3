// The local time-stamp authority of the signature case against openssl's time-stamp client.
#include <gtest/gtest.h>

#include "app/selftest/zefPDFApp.SelfTest.h"
#include "pdf/pki/zefPdf.CryptoX509.h"
#include "tests/common/TestSupport.h"

namespace {

// One authority for the whole suite: a 2048-bit key takes a while to make.
const TzpLocalTsa& SharedTsa() {
  static const TzpLocalTsa tsa = TzpLocalTsa::Create();
  return tsa;
}

TEST(SelfTestLocalTsa, OpensslAcceptsTheAnswerToItsQuery) {
  ZEF_REQUIRE_TOOLS("openssl", "curl");
  const TzpLocalTsa& tsa = SharedTsa();
  TzpLocalHttp server([&tsa](const std::string& APath, const TBytes& ABody) { return tsa.Answer(APath, ABody); });
  zef::test::TTempDir dir;
  zef::test::WriteText(dir.File("daten.txt"), "Zu stempelnde Daten aus dem Test\n");
  zef::test::WriteText(dir.File("tsa.pem"), tsa.Certificate->ToPem());
  // With and without a nonce: the answer must carry the request's nonce exactly when it has one.
  for (const char* nonce : {"", "-no_nonce"}) {
    SCOPED_TRACE(*nonce ? nonce : "with nonce");
    std::vector<std::string> query = {"openssl", "ts",    "-query", "-data", dir.File("daten.txt"), "-sha256",
                                      "-cert",   "-out", dir.File("anfrage.tsq")};
    if (*nonce) query.push_back(nonce);
    const zef::test::TRunResult q = zef::test::RunProgram(query);
    ASSERT_EQ(q.ExitCode, 0) << q.Output;
    const zef::test::TRunResult post = zef::test::RunProgram(
        {"curl", "-s", "-f", "--max-time", "20", "-H", "Content-Type: application/timestamp-query", "--data-binary",
         "@" + dir.File("anfrage.tsq"), "-o", dir.File("antwort.tsr"), server.Url("/tsa")});
    ASSERT_EQ(post.ExitCode, 0) << post.Output;
    EXPECT_EQ(server.LastContentType(), "application/timestamp-query");
    const zef::test::TRunResult verify =
        zef::test::RunProgram({"openssl", "ts", "-verify", "-in", dir.File("antwort.tsr"), "-queryfile",
                               dir.File("anfrage.tsq"), "-CAfile", dir.File("tsa.pem")});
    EXPECT_EQ(verify.ExitCode, 0) << verify.Output;
    const zef::test::TRunResult text =
        zef::test::RunProgram({"openssl", "ts", "-reply", "-in", dir.File("antwort.tsr"), "-text"});
    EXPECT_NE(text.Output.find("Status: Granted"), std::string::npos) << text.Output;
    EXPECT_NE(text.Output.find("Serial number: 0x1267"), std::string::npos) << text.Output;
    // openssl names the policy 1.2.3.4.1 "tsa_policy1".
    EXPECT_TRUE(text.Output.find("Policy OID: 1.2.3.4.1") != std::string::npos ||
                text.Output.find("Policy OID: tsa_policy1") != std::string::npos)
        << text.Output;
  }
  // Data other than the queried bytes must not verify against the same answer.
  zef::test::WriteText(dir.File("anders.txt"), "Andere Daten\n");
  const zef::test::TRunResult other =
      zef::test::RunProgram({"openssl", "ts", "-verify", "-in", dir.File("antwort.tsr"), "-data",
                             dir.File("anders.txt"), "-CAfile", dir.File("tsa.pem")});
  EXPECT_NE(other.ExitCode, 0) << other.Output;
}

TEST(SelfTestLocalTsa, AnswersByPath) {
  const TzpLocalTsa& tsa = SharedTsa();
  EXPECT_EQ(zef::test::ToString(tsa.Answer("/hallo", {})), "Hallo vom Testserver");
  const TBytes body = {1, 2, 3, 250};
  EXPECT_EQ(tsa.Answer("/echo", body), body);
  EXPECT_TRUE(tsa.Answer("/anderswo", body).empty());
  EXPECT_TRUE(tsa.Answer("/hallo/", {}).empty());
  // A body that is no time-stamp query gets no token; the server then answers with an error.
  bool refused = false;
  try {
    refused = tsa.Answer("/tsa", zef::test::ToBytes("kein DER")).empty();
  } catch (const std::exception&) {
    refused = true;
  }
  EXPECT_TRUE(refused);
}

}  // namespace
