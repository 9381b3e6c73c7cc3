// The generated corpus of ordinary PDF invoices with known answers, recognised by the tally tool
// and gated on the committed baseline tally.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "einvoice/zefEInvoice.Extract.h"
#include "einvoice/zefEInvoice.Hybrid.h"
#include "einvoice/zefEInvoice.Parse.h"
#include "einvoice/zefEInvoice.Truth.h"
#include "tests/common/TestSupport.h"
#include "tests/einvoice/CiiTestInvoice.h"

namespace {

// The second family: invoices drawn by the visual invoice renderer, their embedded XML the truth.
void AddRenderedInvoices(const std::string& AFolder, int32_t ACount) {
  uint32_t seed = 93;
  auto next = [&seed](uint32_t AMod) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % AMod;
  };
  const char* currencies[] = {"EUR", "EUR", "CHF", "USD"};
  for (int32_t i = 0; i < ACount; ++i) {
    auto inv = zef::test::MakeFullInvoice(false, 1 + static_cast<int>(next(4)));
    inv->Id = "R" + std::to_string(1000 + next(90000)) + "-" + std::to_string(i);
    inv->IssueDate = inv->IssueDate + next(300);
    inv->DueDate = inv->IssueDate + 30;
    inv->CurrencyCode = currencies[next(4)];
    inv->Calculate();
    const TBytes pdf = EiCreateHybridPdf(*inv, hvFacturX, nullptr);
    zef::test::WriteText(AFolder + "/rend" + std::to_string(100 + i) + ".pdf", std::string(pdf.begin(), pdf.end()));
  }
}

// The parties family: exemption notes give their category, a seller VAT id with one digit changed
// keeps at most the capped confidence, an IBAN with one digit changed is not taken, and an
// own-account IBAN never is.
void CheckPartiesFamily(const std::string& AKorpus, const std::string& ADrafts) {
  namespace fs = std::filesystem;
  int32_t badVat = 0, badIban = 0, documents = 0;
  for (const auto& e : fs::directory_iterator(AKorpus)) {
    const std::string stem = e.path().stem().string();
    if (e.path().extension() != ".pdf" || stem.rfind("par", 0) != 0) continue;
    ++documents;
    TeiExtractedInvoice truth, draft;
    truth.LoadFromString(zef::test::ReadText(AKorpus + "/" + stem + ".truth.json"));
    draft.LoadFromString(zef::test::ReadText(ADrafts + "/" + stem + ".draft.json"));
    // Small-business and reverse-charge notes give their exemption category.
    if (truth.VatCategory != "S") {
      EXPECT_EQ(draft.VatCategory, truth.VatCategory) << stem;
    }
    const std::string vat = truth.Get(fkSellerVatId);
    if (!EiVatIdChecksumOk(vat)) {
      ++badVat;
      if (draft.Get(fkSellerVatId) == vat) {
        EXPECT_LE(draft.Fields[fkSellerVatId].Confidence, 45) << stem;
      }
    }
    if (truth.Get(fkIban).empty()) {
      ++badIban;
      EXPECT_EQ(draft.Get(fkIban), "") << stem;
    } else if (draft.Fields[fkIban].IsSet()) {
      EXPECT_EQ(draft.Get(fkIban), truth.Get(fkIban)) << stem;
    }
  }
  EXPECT_EQ(documents, 30);
  EXPECT_GT(badVat, 0);
  EXPECT_GT(badIban, 0);
}

TEST(RecognizeCorpus, GeneratedInvoicesHoldTheBaseline) {
  ZEF_REQUIRE_TOOLS("pdftotext");
  ZEF_REQUIRE_PYTHON_MODULE("reportlab");
  zef::test::TTempDir dir;
  const std::string src = ZEF_SOURCE_DIR;
  const auto gen = zef::test::RunProgram(
      {"/usr/bin/python3", src + "/tests/einvoice/invoice_corpus.py", dir.File("korpus"), "--seed=93", "--count=50",
       "--parties=30"});
  ASSERT_EQ(gen.ExitCode, 0) << gen.Output;
  AddRenderedInvoices(dir.File("korpus"), 10);
  const std::string baseline = src + "/tests/fixtures/einvoice/recognize-corpus.tally.json";
  // ZEF_CORPUS_KEEP names a folder that receives the corpus, to run the tally tool by hand.
  if (const char* keep = std::getenv("ZEF_CORPUS_KEEP"); keep != nullptr && *keep)
    std::filesystem::copy(dir.File("korpus"), keep, std::filesystem::copy_options::recursive |
                                                       std::filesystem::copy_options::overwrite_existing);
  const auto run = zef::test::RunProgram({ZEF_TRUTH_TALLY, dir.File("korpus"), "--out=" + dir.File("lauf.json"),
                                          "--baseline=" + baseline, "--drafts=" + dir.File("entwuerfe"),
                                          "--corpus=generiert"});
  EXPECT_EQ(run.ExitCode, 0) << run.Output;
  TeiTruthTally t;
  ASSERT_TRUE(t.LoadFromJson(zef::test::ReadText(dir.File("lauf.json"))));
  EXPECT_EQ(t.Documents(), 90);
  // Every recognised draft was written and reads back.
  TeiExtractedInvoice draft;
  draft.LoadFromString(zef::test::ReadText(dir.File("entwuerfe") + "/inv000.draft.json"));
  EXPECT_EQ(draft.SourceFile, "inv000.pdf");
  EXPECT_TRUE(draft.Fields[fkNumber].IsSet());
  CheckPartiesFamily(dir.File("korpus"), dir.File("entwuerfe"));
}

}  // namespace
