// Recognition of real printed invoices: the ZUGFeRD samples of the shared data, each recognised
// from its page text alone and scored against its own embedded XML.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "einvoice/recognize/zefEInvoice.Recognize.h"
#include "learn/zefLearn.Model.h"
#include "tests/common/TestPaths.h"
#include "tests/common/TestSupport.h"
#include "tests/einvoice/RealInvoiceScoring.h"

namespace RecognizeRealInvoices_test {

using namespace zef::test::realinvoices;

// The header fields, the buyer's name and the line items of the real samples reach their bars; no
// field holds the other party's value. Prints the per-field accuracy and every miss.
TEST(RecognizeRealInvoices, ZugferdSamplesFromTheirPageText) {
  ZEF_REQUIRE(std::filesystem::is_directory(kDevFolder), kDevFolder);
  TTally tally;
  int32_t documents = 0, pages = 0;
  double seconds = 0;
  std::string wrongParty;
  for (const std::string& file : DevInvoices()) {
    auto doc = TpdfDocument::LoadFromBytes(ReadAllBytes(file), "");
    TBytes xml;
    ASSERT_TRUE(EmbeddedXml(doc.get(), xml)) << file;
    std::unique_ptr<TeiInvoice> truth;
    try {
      truth = EiReadInvoice(*TeiXmlDocument::Parse(xml));
    } catch (const std::exception& e) {
      // Two samples carry a pre-release ZUGFeRD namespace that no reader takes.
      std::printf("%s: %s\n", file.c_str(), e.what());
      continue;
    }
    const auto start = std::chrono::steady_clock::now();
    const auto layout = EiPdfLayout(doc.get());
    const auto draft = EiRecognizeLayout(*layout);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    pages += static_cast<int32_t>(layout->Pages().size());
    ++documents;
    std::string misses;
    Score(*truth, *draft, EiNameKey(layout->Text()), tally, misses);
    const std::string foreign = WrongParty(*truth, *draft);
    if (!foreign.empty()) wrongParty += std::filesystem::path(file).filename().string() + ":\n" + foreign;
    if (!misses.empty()) std::printf("%s:\n%s", std::filesystem::path(file).filename().string().c_str(), misses.c_str());
  }
  std::printf("Echte Rechnungen: %d, %d Seiten, %.1f ms je Seite (ohne Texterkennung)\n", documents, pages,
              pages ? 1000.0 * seconds / pages : 0.0);
  PrintTally(tally);
  EXPECT_GE(documents, 22);
  EXPECT_EQ(wrongParty, "");
  // The bars, on the values each page prints (the XML of several samples disagrees with its own
  // page): number, issue date and gross total aim at 90 %, the seller's name and VAT id at 85 %;
  // the buyer's name and the lines stand just below what the recogniser reaches.
  const std::pair<TItem, double> bars[] = {{kNumber, 90},     {kIssueDate, 90},    {kGross, 90},
                                           {kSellerName, 85}, {kSellerVat, 85},    {kBuyerName, 95},
                                           {kLineCount, 90},  {kLineQuantity, 90}, {kLinePrice, 95},
                                           {kLineAmount, 95}};
  for (const auto& [item, bar] : bars) EXPECT_GE(tally.PrintedRate(item), bar) << kItemNames[item];
}

namespace {

// The shipped seed of a learner as the recogniser's learner; nullptr for a seed without classes.
IzlLearnerPtr ShippedSeed(const std::string& AFile) {
  auto model = std::make_unique<TzlClassifier>(16, 0);
  model->LoadFromJson(zef::test::ReadText(std::string(ZEF_SOURCE_DIR) + "/libs/resources/learn/" + AFile));
  if (model->ClassCount() == 0) return nullptr;
  return std::make_shared<TzlClassifierLearner>(model.release(), true);
}

}  // namespace

// The shipped seeds take over weakly found parties and columns (and fields, once that seed has
// classes): on the real samples they must cost no item anything and pick no wrong party.
TEST(RecognizeRealInvoices, ShippedSeedsCostNothingOnTheZugferdSamples) {
  ZEF_REQUIRE(std::filesystem::is_directory(kDevFolder), kDevFolder);
  const IzlLearnerPtr parties = ShippedSeed("LERN_PARTEIEN.json"), fields = ShippedSeed("LERN_FELDER.json"),
                      columns = ShippedSeed("LERN_SPALTEN.json");
  ASSERT_TRUE(parties && columns);
  TTally plain, seeded;
  std::string wrongParty;
  for (const std::string& file : DevInvoices()) {
    auto doc = TpdfDocument::LoadFromBytes(ReadAllBytes(file), "");
    TBytes xml;
    ASSERT_TRUE(EmbeddedXml(doc.get(), xml)) << file;
    std::unique_ptr<TeiInvoice> truth;
    try {
      truth = EiReadInvoice(*TeiXmlDocument::Parse(xml));
    } catch (const std::exception&) {
      continue;
    }
    const auto layout = EiPdfLayout(doc.get());
    const std::string pageKey = EiNameKey(layout->Text());
    std::string misses;
    Score(*truth, *EiRecognize(*layout, nullptr, nullptr, nullptr, nullptr), pageKey, plain, misses);
    const auto draft = EiRecognize(*layout, nullptr, parties, fields, columns);
    misses.clear();
    Score(*truth, *draft, pageKey, seeded, misses);
    const std::string foreign = WrongParty(*truth, *draft);
    if (!foreign.empty()) wrongParty += std::filesystem::path(file).filename().string() + ":\n" + foreign;
  }
  EXPECT_EQ(wrongParty, "");
  for (int32_t i = 0; i < kItemCount; ++i) {
    const auto item = static_cast<TItem>(i);
    EXPECT_GE(seeded.PrintedRight[item], plain.PrintedRight[item]) << kItemNames[item];
  }
}

}  // namespace RecognizeRealInvoices_test
