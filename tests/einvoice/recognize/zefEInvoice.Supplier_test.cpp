/*
 * Learns supplier records from confirmed invoices and looks them up again, against an in-memory
 * store. A draft becomes a TeiSupplierInfo, which is saved as JSON under one key made from the VAT
 * id and another made from the IBAN; a later invoice is merged into what is stored. The storage is
 * global state, so a test that needs one installs it through TStorageScope. Payment terms are
 * cross-checked against Python's date arithmetic.
 */
#include "einvoice/recognize/zefEInvoice.Supplier.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/TestSupport.h"
#include "tests/einvoice/MemoryStorage.h"

namespace {


// Installs a fresh storage for one test and removes it afterwards.
struct TStorageScope {
  std::shared_ptr<TMemoryStorage> Storage = std::make_shared<TMemoryStorage>();
  TStorageScope() { EiSetSupplierStorage(Storage); }
  // Without this reset the storage would leak into later tests, and LearnMergeAndFind needs none
  // to be installed when it starts.
  ~TStorageScope() { EiSetSupplierStorage(nullptr); }
};

std::unique_ptr<TeiExtractedInvoice> Draft(const std::map<TeiFieldKey, std::string>& AValues, bool AConfirmed = true) {
  auto X = std::make_unique<TeiExtractedInvoice>();
  X->Confirmed = AConfirmed;
  for (const auto& [k, v] : AValues) X->SetManual(k, v);
  return X;
}

TEST(TeiSupplierInfo, KeysAndJson) {
  EXPECT_EQ(EiSupplierKey("de 123.456.789"), "vat:DE123456789");
  EXPECT_EQ(EiSupplierIbanKey("DE89 3704 0044 0532 0130 00"), "iban:DE89370400440532013000");
  // Compaction keeps ASCII letters and digits only and upper-cases them, so the ä vanishes along
  // with the hyphen and the blank.
  EXPECT_EQ(EiCompactId("aT-u 1ä2"), "ATU12");
  // Empty strings are left out of the JSON, while the two numbers are written even at their
  // defaults; -1 means no known terms.
  EXPECT_EQ(TeiSupplierInfo::Create().ToJson(), R"({"schema":"zefEInvoice-supplier/1","termsDays":-1,"seen":0})");

  TeiSupplierInfo S = TeiSupplierInfo::Create();
  S.Name = "Müller\tGmbH";
  S.City = "Köln";
  S.Iban = "DE89";
  S.TermsDays = 14;
  S.Seen = 3;
  S.Updated = "2024-05-02T12:03:11.250Z";
  const std::string json = S.ToJson();
  EXPECT_EQ(json, R"({"schema":"zefEInvoice-supplier/1","iban":"DE89","name":"M\u00fcller\u0009GmbH","city":"K\u00f6ln",)"
                  R"("termsDays":14,"seen":3,"updated":"2024-05-02T12:03:11.250Z"})");
  TeiSupplierInfo R;
  ASSERT_TRUE(TeiSupplierInfo::FromJson(json, R));
  EXPECT_EQ(R.Name, S.Name);
  EXPECT_EQ(R.City, "Köln");
  EXPECT_EQ(R.TermsDays, 14);
  EXPECT_EQ(R.Seen, 3);
  EXPECT_EQ(R.Updated, S.Updated);

  // False does not mean that R is untouched: a record with nothing but a BIC is filled in and
  // still reported as unusable.
  EXPECT_FALSE(TeiSupplierInfo::FromJson(R"({"schema":"zefEInvoice-supplier/1","bic":"MARKDEF1"})", R));
  EXPECT_EQ(R.Bic, "MARKDEF1");
  // R still holds the BIC from above, so IsEmpty also proves that a rejected text clears the old
  // content.
  for (const char* bad : {"", "[]", R"({"name":"x"})", R"({"schema":"zefEInvoice-supplier/2","name":"x"})"}) {
    EXPECT_FALSE(TeiSupplierInfo::FromJson(bad, R)) << bad;
    EXPECT_TRUE(R.IsEmpty());
  }
  ASSERT_TRUE(TeiSupplierInfo::FromJson(R"({"schema":"zefEInvoice-supplier/1","name":7,"vatId":"DE1","seen":"x"})", R));
  EXPECT_EQ(R.Name, "");
  EXPECT_EQ(R.Seen, 0);
  EXPECT_EQ(R.TermsDays, -1);
}

TEST(TeiSupplierInfo, TermsDaysAgreeWithPython) {
  // The limits are 0 and 180 days. 2023-12-01 to 2024-05-29 gives 180, one day more gives -1, and
  // so does a due date before the issue date.
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"2024-01-31", "2024-03-01"}, {"2024-02-28", "2024-03-01"}, {"2023-12-01", "2024-05-29"},
      {"2023-12-01", "2024-05-30"}, {"2024-03-10", "2024-03-10"}, {"2024-03-10", "2024-03-09"},
      {"2024-10-27", "2024-11-10"}, {"2024-03-31", "2024-04-30"}};
  ZEF_REQUIRE_FILES("/usr/bin/python3");
  std::string script = "import datetime as d\nfor a,b in [";
  for (const auto& [a, b] : pairs) script += "('" + a + "','" + b + "'),";
  script += "]:\n n=(d.date.fromisoformat(b)-d.date.fromisoformat(a)).days\n print(n if 0<=n<=180 else -1)\n";
  auto run = zef::test::RunProgram({"/usr/bin/python3", "-c", script});
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  std::istringstream in(run.Output);
  for (const auto& [a, b] : pairs) {
    int want = 0;
    in >> want;
    auto X = Draft({{fkIssueDate, a}, {fkDueDate, b}});
    EXPECT_EQ(EiSupplierFromExtraction(*X).TermsDays, want) << a << " " << b;
  }
  EXPECT_EQ(EiSupplierFromExtraction(*Draft({{fkIssueDate, "31.01.2024"}, {fkDueDate, "2024-03-01"}})).TermsDays, -1);
}

TEST(TeiSupplierInfo, LearnMergeAndFind) {
  auto X = Draft({{fkSellerName, " Muster GmbH "}, {fkSellerVatId, "DE 123 456 789"}, {fkIban, "DE89 3704 0044 0532 0130 00"},
                  {fkSellerStreet, "Alte Str. 1"}, {fkSellerCity, "Stadt"}, {fkIssueDate, "2024-01-31"},
                  {fkDueDate, "2024-03-01"}});
  TeiSupplierInfo I;
  EXPECT_FALSE(EiLearnSupplier(X.get()));
  EXPECT_FALSE(EiFindSupplier("DE123456789", "", I));

  TStorageScope scope;
  EXPECT_FALSE(EiLearnSupplier(nullptr));
  EXPECT_FALSE(EiLearnSupplier(Draft({{fkSellerName, "A"}, {fkSellerVatId, "DE1"}}, false).get()));
  EXPECT_FALSE(EiLearnSupplier(Draft({{fkSellerName, "Ohne Kennung"}}).get()));
  EXPECT_FALSE(EiLearnSupplier(Draft({{fkSellerVatId, "DE999"}}).get()));
  EXPECT_TRUE(scope.Storage->Docs.empty());

  ASSERT_TRUE(EiLearnSupplier(X.get()));
  // One invoice writes two equal documents, so either id alone finds the supplier later.
  EXPECT_EQ(scope.Storage->Docs.size(), 2u);
  EXPECT_EQ(scope.Storage->Docs["vat:DE123456789"], scope.Storage->Docs["iban:DE89370400440532013000"]);
  // Second invoice: new street, no city, a due date too far out.
  X->SetManual(fkSellerStreet, "Neue Str. 2");
  // An empty value does not erase a stored one. The new due date lies 181 days after the issue
  // date, which yields -1, so the learned 30 days stay as well.
  X->SetManual(fkSellerCity, "");
  X->SetManual(fkDueDate, "2024-07-30");
  ASSERT_TRUE(EiLearnSupplier(X.get()));
  ASSERT_TRUE(EiLearnSupplier(X.get()));
  ASSERT_TRUE(EiFindSupplier("de123456789", "", I));
  EXPECT_EQ(I.Seen, 3);
  EXPECT_EQ(I.Name, "Muster GmbH");
  EXPECT_EQ(I.Street, "Neue Str. 2");
  EXPECT_EQ(I.City, "Stadt");
  EXPECT_EQ(I.TermsDays, 30);
  EXPECT_EQ(I.VatId, "DE123456789");
  EXPECT_EQ(I.Updated.size(), 24u);
  EXPECT_EQ(I.Updated.back(), 'Z');

  // A one-character VAT id is not looked up; the IBAN is.
  ASSERT_TRUE(EiFindSupplier("X", "de89 3704 0044 0532 0130 00", I));
  EXPECT_EQ(I.Seen, 3);
  EXPECT_FALSE(EiFindSupplier("", "", I));
  EXPECT_FALSE(EiReadSupplier("vat:", I));

  // An unreadable document counts as not found, and a failed write is reported by the return
  // value.
  scope.Storage->Docs["vat:DE222222222"] = "kaputt";
  EXPECT_FALSE(EiFindSupplier("DE222222222", "", I));
  scope.Storage->FailWrites = true;
  EXPECT_FALSE(EiLearnSupplier(X.get()));
}

}  // namespace
