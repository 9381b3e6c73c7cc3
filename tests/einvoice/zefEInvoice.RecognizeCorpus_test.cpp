// The generated corpus of ordinary PDF invoices with known answers, recognised by the tally tool
// and gated on the committed baseline tally.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "einvoice/zefEInvoice.Extract.h"
#include "einvoice/zefEInvoice.Truth.h"
#include "tests/common/TestSupport.h"

namespace {

TEST(RecognizeCorpus, GeneratedInvoicesHoldTheBaseline) {
  ZEF_REQUIRE_TOOLS("pdftotext");
  ZEF_REQUIRE_PYTHON_MODULE("reportlab");
  zef::test::TTempDir dir;
  const std::string src = ZEF_SOURCE_DIR;
  const auto gen = zef::test::RunProgram(
      {"/usr/bin/python3", src + "/tests/einvoice/invoice_corpus.py", dir.File("korpus"), "--seed=93", "--count=50"});
  ASSERT_EQ(gen.ExitCode, 0) << gen.Output;
  const std::string baseline = src + "/tests/fixtures/einvoice/recognize-corpus.tally.json";
  const auto run = zef::test::RunProgram({ZEF_TRUTH_TALLY, dir.File("korpus"), "--out=" + dir.File("lauf.json"),
                                          "--baseline=" + baseline, "--drafts=" + dir.File("entwuerfe"),
                                          "--corpus=generiert"});
  EXPECT_EQ(run.ExitCode, 0) << run.Output;
  TeiTruthTally t;
  ASSERT_TRUE(t.LoadFromJson(zef::test::ReadText(dir.File("lauf.json"))));
  EXPECT_EQ(t.Documents(), 50);
  // Every recognised draft was written and reads back.
  TeiExtractedInvoice draft;
  draft.LoadFromString(zef::test::ReadText(dir.File("entwuerfe") + "/inv000.draft.json"));
  EXPECT_EQ(draft.SourceFile, "inv000.pdf");
  EXPECT_TRUE(draft.Fields[fkNumber].IsSet());
}

}  // namespace
