// The local time-stamp authority of the signature case against openssl's time-stamp client, and
// the signature lists of the closing cases.
#include <gtest/gtest.h>

#include <regex>
#include <set>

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

// The signature lists of positions 39 to 65: their lengths as the catalogue fixes them, and
// each entry a dotted routine name with its parameter types, without blanks.
TEST(SelfTestCatalogue, SignatureListsOfTheClosingCases) {
  static const std::pair<int32_t, size_t> kCounts[] = {
      {39, 26}, {40, 12}, {41, 15}, {42, 9},  {43, 4},  {44, 2}, {45, 8}, {46, 6}, {47, 6},
      {48, 18}, {49, 9},  {50, 14}, {51, 34}, {52, 5},  {53, 10}, {54, 6}, {55, 10}, {56, 2},
      {57, 1},  {58, 2},  {59, 14}, {60, 7},  {61, 2},  {62, 3},  {63, 4}, {64, 2}, {65, 1}};
  const std::vector<TzpCatalogueCase>& catalogue = ZpSelfTestCatalogue();
  ASSERT_EQ(catalogue.size(), 65u);
  const std::regex form(R"(^[A-Za-z][A-Za-z0-9]*(\.[A-Za-z][A-Za-z0-9]*)+\((|[A-Za-z][A-Za-z0-9<>, ]*)\)$)");
  for (const auto& [position, count] : kCounts) {
    const TzpCatalogueCase& c = catalogue[static_cast<size_t>(position - 1)];
    EXPECT_EQ(c.Ids.size(), count) << position << " " << c.Title;
    std::set<std::string> seen;
    for (const std::string& id : c.Ids) {
      EXPECT_TRUE(std::regex_match(id, form)) << position << ": " << id;
      // "array of string" is the one type with blanks; a blank elsewhere breaks the rule.
      std::string rest = id;
      for (size_t at; (at = rest.find("array of ")) != std::string::npos;) rest.erase(at, 9);
      EXPECT_EQ(rest.find(' '), std::string::npos) << position << ": " << id;
      EXPECT_EQ(rest.find(", "), std::string::npos) << position << ": " << id;
      EXPECT_TRUE(seen.insert(id).second) << position << " lists twice: " << id;
    }
  }
}

}  // namespace
