// The generated corpus of ordinary PDF invoices with known answers, recognised by the tally tool
// and gated on the committed baseline tally.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "einvoice/recognize/zefEInvoice.Extract.h"
#include "einvoice/syntax/zefEInvoice.Hybrid.h"
#include "einvoice/recognize/zefEInvoice.Parse.h"
#include "einvoice/recognize/zefEInvoice.Truth.h"
#include "tests/common/TestSupport.h"
#include "tests/einvoice/CiiTestInvoice.h"
#include "learn/zefLearn.Model.h"
#include "tests/common/TestPaths.h"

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

// The tally compares line amounts and quantities; the descriptions of the table family are
// compared here, in order: nine in ten must come out as printed (wrapped lines joined).
void ExpectTableDescriptions(const std::string& AKorpus, const std::string& ADrafts, int32_t ACount) {
  int32_t truthLines = 0, same = 0;
  for (int32_t i = 0; i < ACount; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "tab%03d", i);
    TeiExtractedInvoice truth, got;
    truth.LoadFromString(zef::test::ReadText(AKorpus + "/" + name + ".truth.json"));
    got.LoadFromString(zef::test::ReadText(ADrafts + "/" + name + ".draft.json"));
    truthLines += static_cast<int32_t>(truth.Lines().size());
    for (size_t k = 0; k < truth.Lines().size() && k < got.Lines().size(); ++k)
      same += truth.Lines()[k]->Description() == got.Lines()[k]->Description();
  }
  EXPECT_GT(truthLines, 0);
  EXPECT_GE(same * 10, truthLines * 9) << same << " of " << truthLines;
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
  EXPECT_EQ(t.Documents(), 102);
  // Every recognised draft was written and reads back.
  TeiExtractedInvoice draft;
  draft.LoadFromString(zef::test::ReadText(dir.File("entwuerfe") + "/inv000.draft.json"));
  EXPECT_EQ(draft.SourceFile, "inv000.pdf");
  EXPECT_TRUE(draft.Fields[fkNumber].IsSet());
  ExpectTableDescriptions(dir.File("korpus"), dir.File("entwuerfe"), 12);
  CheckPartiesFamily(dir.File("korpus"), dir.File("entwuerfe"));
}

TEST(RecognizeCorpus, TruthDraftsTrainTheThreeSeeds) {
  ZEF_REQUIRE_PYTHON_MODULE("reportlab");
  zef::test::TTempDir dir;
  const std::string src = ZEF_SOURCE_DIR;
  const auto gen = zef::test::RunProgram(
      {"/usr/bin/python3", src + "/tests/einvoice/invoice_corpus.py", dir.File("korpus"), "--seed=7", "--count=6"});
  ASSERT_EQ(gen.ExitCode, 0) << gen.Output;
  const auto run = zef::test::RunProgram(
      {ZEF_TRUTH_TALLY, dir.File("korpus"), "--seeds=" + dir.File("saat"), "--seed-version=korpus-7"});
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  struct TSeed {
    const char* File;
    const char* Version;
    const char* Class;  // a class the corpus must have taught; its truths hold no line items
  } seeds[] = {{"LERN_PARTEIEN.json", "parteien/korpus-7", "verkaeufer"},
               {"LERN_FELDER.json", "felder/korpus-7", "number"},
               {"LERN_SPALTEN.json", "spalten/korpus-7", nullptr}};
  for (const TSeed& s : seeds) {
    SCOPED_TRACE(s.File);
    TzlClassifier model(16, 0);
    model.LoadFromJson(zef::test::ReadText(dir.File("saat") + "/" + s.File));
    EXPECT_EQ(model.Version(), s.Version);
    if (!s.Class) continue;
    EXPECT_GE(model.ClassIndex(s.Class), 0);
    EXPECT_GT(model.Steps(), 0);
  }
}

}  // namespace
