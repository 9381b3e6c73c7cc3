/*
 * Checks how values read from an invoice are compared with truth values from a structured invoice,
 * and how the outcomes are counted, stored, reported and gated. Field texts come from
 * EiInvoiceFieldText in a normal form, and EiSameFieldValue decides with a rule per field whether
 * a reading agrees with such a text. The tally tests skip that step: they build scores by hand
 * with Score, add them to a TeiTruthTally and look at its counters, JSON, report and regression
 * verdict. The last test runs the tally tool over a folder of PDFs and covers the whole path,
 * including its exit codes.
 */
#include "einvoice/recognize/zefEInvoice.Truth.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/syntax/zefEInvoice.Cii.h"
#include "einvoice/model/zefEInvoice.Util.h"
#include "einvoice/syntax/zefEInvoice.Xml.h"
#include "platform/rtl/zefRtl.Json.h"
#include "einvoice/syntax/zefEInvoice.Formats.h"
#include "einvoice/syntax/zefEInvoice.Ubl.h"
#include "tests/einvoice/CiiTestInvoice.h"
#include "tests/einvoice/HybridTestPdf.h"
#include "tests/einvoice/TermsOracle.h"
#include "tests/common/TestPaths.h"

namespace {

TDate Day(const char* s) { return EiParseDate(s); }

// Builds a credit transfer invoice whose values need tidying: outer spaces, lower case, grouped
// digits and amounts with a third decimal. The blank account between the two real ones must not
// leave an empty entry in the joined IBAN text. The first payment term has no due date, so a
// lookup that stops at the first term finds nothing. The caller owns the result and may change it,
// as several tests do.
std::unique_ptr<TeiInvoice> TwoIbanInvoice() {
  auto inv = std::make_unique<TeiInvoice>();
  inv->Id = "  RE-2024-001 ";
  inv->TypeCode = "381";
  inv->CurrencyCode = " eur";
  inv->IssueDate = Day("2024-03-05");
  inv->Seller->Name = " Müller GmbH ";
  inv->Seller->VatId = "de 123 456 789";
  inv->Buyer->Name = "Muster AG";
  inv->Payment->CreditTransfers.push_back({"de89 3704 0044 0532 0130 00", "", ""});
  inv->Payment->CreditTransfers.push_back({"   ", "", ""});
  inv->Payment->CreditTransfers.push_back({"AT61 1904 3002 3457 3201", "", ""});
  TeiPaymentTerm first, second;
  second.DueDate = Day("2024-04-04");
  inv->PaymentTerms = {first, second};
  inv->TaxExclusiveAmount = TeiDecimal::Parse("-1000");
  inv->TaxTotal = TeiDecimal::Parse("-190.005");
  inv->TaxInclusiveAmount = TeiDecimal::Parse("-1190.005");
  inv->PayableAmount = TeiDecimal::Parse("0.004");
  return inv;
}

// Pins the normal form per field: names and numbers are trimmed, the currency is upper case, VAT
// id and IBANs lose their spaces, several IBANs are joined with '|' and amounts get two decimals.
// A payable amount of 0.004 is present and gives "0.00", while a field without a value gives an
// empty text.
TEST(EiFieldReference, InvoiceFieldTexts) {
  const auto inv = TwoIbanInvoice();
  const std::vector<std::pair<TeiFieldKey, std::string>> cases = {
      {fkDocumentType, "381"},
      {fkNumber, "RE-2024-001"},
      {fkIssueDate, "2024-03-05"},
      {fkDueDate, "2024-04-04"},  // from the second payment term
      {fkCurrency, "EUR"},
      {fkSellerName, "Müller GmbH"},
      {fkBuyerName, "Muster AG"},
      {fkSellerVatId, "DE123456789"},
      {fkIban, "DE89370400440532013000|AT611904300234573201"},
      {fkNetTotal, "-1000.00"},
      {fkTaxTotal, "-190.01"},  // half away from zero
      {fkGrossTotal, "-1190.01"},
      {fkPayable, "0.00"},
      {fkOrderReference, ""},
      {fkBic, ""},
  };
  for (const auto& [key, text] : cases) EXPECT_EQ(EiInvoiceFieldText(inv.get(), key), text) << EiFieldNames[key];
  EXPECT_EQ(EiInvoiceFieldText(nullptr, fkNumber), "");

  // The invoice's own due date wins over the payment terms, which still hold 2024-04-04 here. Only
  // after it is set back to 0, the unset date, and the terms are cleared does the text become
  // empty.
  inv->DueDate = Day("2024-05-01");
  EXPECT_EQ(EiInvoiceFieldText(inv.get(), fkDueDate), "2024-05-01");
  inv->DueDate = 0;
  inv->PaymentTerms.clear();
  EXPECT_EQ(EiInvoiceFieldText(inv.get(), fkDueDate), "");
  // An empty reference never agrees with a reading, even for a date that was right before the
  // terms were cleared.
  EXPECT_FALSE(EiSameFieldValue(fkDueDate, "2024-04-04", EiInvoiceFieldText(inv.get(), fkDueDate)));
  // A default TeiDecimal means "not given" and yields an empty text, which keeps it apart from a
  // real zero.
  inv->TaxTotal = TeiDecimal();
  EXPECT_EQ(EiInvoiceFieldText(inv.get(), fkTaxTotal), "");
  EXPECT_EQ(EiIsoDateText(0), "");
  EXPECT_EQ(EiAmountCompareText(TeiDecimal::Parse("-3")), "-3.00");
}

TEST(EiFieldReference, SameFieldValue) {
  // One comparison: A is the single reading, B the reference text, which for IBANs may be a '|'
  // list.
  struct TCase {
    TeiFieldKey Key;
    const char* A;
    const char* B;
    bool Same;
  };
  // An IBAN has to equal one list entry in full, so the one that lacks its last digit fails
  // although it is a prefix. Names agree when one key contains the other, in either direction:
  // "mueller" lies within "muellerag". A name of only "&&" leaves an empty key, which would be
  // contained in any name and therefore must be refused. Amounts agree at two decimals: 1190.001
  // equals 1190.00, but 12.344 becomes 12.34 and differs from 12.35. Invoice numbers ignore case
  // but not separators, and type codes agree by group, so 384 fits 380 while 381 does not.
  const TCase cases[] = {
      {fkIban, "AT61 1904 3002 3457 3201", "DE89370400440532013000|AT611904300234573201", true},
      {fkIban, "de89370400440532013000", "DE89370400440532013000|AT611904300234573201", true},
      {fkIban, "DE8937040044053201300", "DE89370400440532013000|AT611904300234573201", false},
      {fkSellerName, "Muster GmbH", "Muster GmbH & Co. KG", true},
      {fkBuyerName, "Muster GmbH & Co. KG", "Muster GmbH", true},
      {fkSellerName, "Müller", "Mueller AG", true},
      {fkSellerName, "Schmidt", "Mueller AG", false},
      {fkSellerName, "&&", "Mueller AG", false},  // no key left
      {fkGrossTotal, "1190.00", "1190.001", true},
      {fkGrossTotal, "1.190,00", "1190.00", false},
      {fkPayable, "-5", "-5.00", true},
      {fkPrepaid, "12.344", "12.35", false},
      {fkSellerVatId, "de 123456789", "DE123456789", true},
      {fkNumber, "re 2024 001", "RE-2024-001", false},
      {fkNumber, "re-2024-001", "RE-2024-001", true},
      {fkDocumentType, "384", "380", true},
      {fkDocumentType, "381", "380", false},
      {fkDocumentType, "381", "261", true},
      {fkNumber, "", "RE-1", false},
      {fkNumber, "RE-1", "", false},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(EiSameFieldValue(c.Key, c.A, c.B), c.Same) << EiFieldNames[c.Key] << " " << c.A << " / " << c.B;
  // The key folds case, writes "Ü" as "ue" and drops spaces, '&' and '.', so different spellings
  // of a company name meet in one form.
  EXPECT_EQ(EiNameKey("MÜLLER GMBH & Co. KG"), "muellergmbhcokg");
}

// Compares the C++ field texts with those of a Python script that reads the same XML files through
// lxml. An error in the C++ reader therefore shows up even where the C++ writer makes the matching
// mistake. One fixture file joins the four written ones, so the input is not limited to this
// writer's habits.
TEST(EiFieldReference, EqualsLxmlOverCiiAndUbl) {
  ZEF_REQUIRE(zef::test::HavePythonModule("lxml"), "python3-lxml");
  zef::test::TTempDir dir;
  const auto full = zef::test::MakeFullInvoice(true);
  const auto two = TwoIbanInvoice();
  two->Payment->MeansCode = "58";
  std::vector<std::string> files{std::string(ZEF_SOURCE_DIR) + "/tests/fixtures/einvoice/cii/foreign-habits.xml"};
  // Takes over the document, writes it into the temporary folder and notes the path for the
  // comparison. The folder object has to live until the comparison is done.
  auto save = [&](std::unique_ptr<TeiXmlDocument> ADoc, const std::string& AName) {
    files.push_back(dir.File(AName));
    ADoc->SaveToFile(files.back());
  };
  save(EiWriteCii(*full, csFull, nullptr), "full-cii.xml");
  save(EiWriteCii(*two, csFull, nullptr), "two-cii.xml");
  save(EiWriteUbl(*full, false), "full-ubl.xml");
  save(EiWriteUbl(*two, true), "two-ubl.xml");
  zef::test::CompareTermsWithScript(
      "reference_fields.py", files,
      [](const std::string& AFile) {
        const auto inv = EiReadInvoice(*TeiXmlDocument::LoadFromFile(AFile));
        zef::test::TTerms terms;
        for (TeiFieldKey k : EiTruthFields) terms[EiFieldNames[k]] = {'s', EiInvoiceFieldText(inv.get(), k)};
        return terms;
      },
      60);
}

// Makes a score without any recognition. Fields that are not listed count as not given, and the
// numbers follow the order truth lines, recognised lines, correct amounts, correct quantities.
TeiTruthScore Score(std::initializer_list<std::pair<TeiFieldKey, TeiTruthOutcome>> AOutcomes, int32_t ATruth = 0,
                    int32_t ARecognized = 0, int32_t AAmounts = 0, int32_t AQuantities = 0) {
  TeiTruthScore s;
  for (const auto& [k, o] : AOutcomes) s.Outcome[k] = o;
  s.LinesTruth = ATruth;
  s.LinesRecognized = ARecognized;
  s.LineAmountsOk = AAmounts;
  s.LineQuantitiesOk = AQuantities;
  return s;
}

TEST(EiTruthTally, AddCountsScores) {
  TeiTruthTally t;
  t.Add(Score({}));  // nothing given: only a document
  EXPECT_EQ(t.Documents(), 1);
  // A document without given values raises no other counter; it must not pass as header correct
  // just because nothing was wrong.
  EXPECT_EQ(t.HeaderCorrectDocs() + t.AllCorrectDocs() + t.LineDocs() + t.Cases(fkNumber), 0);

  const TeiTruthScore mixed = Score({{fkNumber, toCorrect}, {fkPayable, toWrong}});
  EXPECT_FALSE(mixed.HeaderCorrect());
  // A field that is not given does not spoil the header: only missing and wrong outcomes do.
  const TeiTruthScore good = Score({{fkNumber, toCorrect}, {fkIban, toNotGiven}});
  EXPECT_TRUE(good.HeaderCorrect());
  EXPECT_TRUE(good.AllCorrect());
  // A key outside the 13 tallied ones still decides header correctness.
  EXPECT_FALSE(Score({{fkNumber, toCorrect}, {fkBic, toMissing}}).HeaderCorrect());

  t.Add(mixed);
  t.Add(good);
  t.Add(Score({{fkNumber, toMissing}}, 3, 3, 3, 2));  // lines: count ok, not complete
  t.Add(Score({{fkNumber, toCorrect}}, 2, 2, 2, 2));  // lines complete
  // Of the five documents four have a number in the truth: three correct and one missing, which
  // gives 3 / 4 = 75 %. The IBAN has no cases, and its rate is 0 instead of a division by zero.
  // Both documents with lines match in count, but the first has only 2 of 3 quantities right and
  // so is not complete.
  EXPECT_EQ(t.Documents(), 5);
  EXPECT_EQ(t.Correct(fkNumber), 3);
  EXPECT_EQ(t.Missing(fkNumber), 1);
  EXPECT_EQ(t.Wrong(fkPayable), 1);
  EXPECT_EQ(t.Cases(fkNumber), 4);
  EXPECT_DOUBLE_EQ(t.Rate(fkNumber), 75.0);
  EXPECT_DOUBLE_EQ(t.Rate(fkIban), 0.0);
  EXPECT_EQ(t.HeaderCorrectDocs(), 2);
  EXPECT_EQ(t.AllCorrectDocs(), 2);
  EXPECT_EQ(t.LineDocs(), 2);
  EXPECT_EQ(t.LineCountOkDocs(), 2);
  EXPECT_EQ(t.LinesCompleteDocs(), 1);
  EXPECT_EQ(t.LinesTruth(), 5);
  EXPECT_EQ(t.LineQuantitiesOk(), 4);

  t.SetCorpus("c1");
  // Clear resets the counters but keeps the corpus name.
  t.Clear();
  EXPECT_EQ(t.Documents(), 0);
  EXPECT_EQ(t.Correct(fkNumber), 0);
  EXPECT_EQ(t.Corpus(), "c1");
}

TEST(EiTruthTally, JsonRoundTripAndRefusals) {
  TeiTruthTally t;
  t.SetLabelText("Lauf \"A\"");
  t.SetCorpus("korpus-1");
  t.Add(Score({{fkNumber, toCorrect}, {fkPayable, toWrong}, {fkIban, toMissing}}, 4, 3, 2, 1));
  t.Add(Score({{fkNumber, toCorrect}}));
  const std::string json = t.ToJson();
  // The length 60 is exactly that of the expected text with its escaped quotes, so a changed label
  // or schema needs a new length here. In the next check count_ok_docs is 0 because 3 lines were
  // recognised where the truth has 4.
  EXPECT_EQ(json.substr(0, 60), "{\n \"schema\": \"zefEInvoice-truth/1\",\n \"label\": \"Lauf \\\"A\\\"\",\n");
  EXPECT_NE(json.find("\n \"lines\": {\n  \"documents\": 1,\n  \"count_ok_docs\": 0,"), std::string::npos) << json;
  EXPECT_NE(json.find("  \"payable\": {\n   \"correct\": 0,\n   \"missing\": 0,\n   \"wrong\": 1\n  }\n }\n}"),
            std::string::npos)
      << json;
  // All 13 fields, in order, also those without cases.
  size_t last = 0;
  for (TeiFieldKey k : EiTruthFields) {
    const size_t at = json.find(std::string("\"") + EiFieldNames[k] + "\"");
    ASSERT_NE(at, std::string::npos) << EiFieldNames[k];
    EXPECT_GT(at, last);
    last = at;
  }

  TeiTruthTally back;
  // Leading byte order marks are skipped, even two in a row, and writing the loaded tally again
  // must give the same text byte for byte.
  ASSERT_TRUE(back.LoadFromJson("\xEF\xBB\xBF\xEF\xBB\xBF" + json));
  EXPECT_EQ(back.ToJson(), json);
  EXPECT_EQ(back.LabelText(), "Lauf \"A\"");
  EXPECT_EQ(back.Missing(fkIban), 1);
  EXPECT_EQ(back.LinesRecognized(), 3);

  // Four refusals: another schema version, a root that is no object, broken JSON and a schema that
  // is no string. LoadFromJson has to decide before it touches the tally, as the check after the
  // loop compares the full content.
  std::string v2 = json;
  v2.replace(v2.find("truth/1"), 7, "truth/2");
  for (const std::string& bad : {v2, std::string("[]"), std::string("{"), std::string("{\"schema\": 1}")})
    EXPECT_FALSE(back.LoadFromJson(bad)) << bad;
  EXPECT_EQ(back.ToJson(), json);  // unchanged by refusals

  // Lenient members: unknown names ignored, any of the 45 keys taken, bad counters are 0.
  ASSERT_TRUE(back.LoadFromJson(R"({"schema":"zefEInvoice-truth/1","documents":"7","header_correct_docs":2,
      "lines":[1],"fields":{"bic":{"correct":4,"wrong":true},"nonsense":{"correct":9},"number":3},"x":1})"));
  EXPECT_EQ(back.Documents(), 0);
  EXPECT_EQ(back.HeaderCorrectDocs(), 2);
  EXPECT_EQ(back.Correct(fkBic), 4);
  EXPECT_EQ(back.Wrong(fkBic), 0);
  EXPECT_EQ(back.Correct(fkNumber), 0);
  // The label absent from this JSON ends up empty although the tally held one before: an accepted
  // load replaces the old state and does not merge into it.
  EXPECT_EQ(back.LabelText(), "");
}

// Pins the report text. Fields without cases get no row, and a share of nothing is shown as a dash
// instead of 0 %.
TEST(EiTruthTally, ReportWithNumberSettings) {
  TeiTruthTally empty;
  TFormatSettings comma = TFormatSettings::German();
  EXPECT_EQ(empty.Report(comma),
            "Prüfkorpus: 0 Rechnungen mit Sollwerten\n"
            "  Feld                       richtig  fehlt falsch  Quote\n"
            "  Kopffelder alle richtig: 0 von 0 (–)\n"
            "  Positionen (in 0 Rechnungen angegeben): Anzahl gleich 0 (–), Beträge 0 von 0 (–), davon Mengen 0 "
            "(–), vollständig 0 (–); erkannt insgesamt 0\n"
            "  Ohne jede Korrektur: 0 von 0 (–)\n");

  TeiTruthTally t;
  t.SetLabelText("nightly");
  // Only the second document has a correct header, hence 1 of 3. Line shares relate to the 3 truth
  // lines (2 amounts give 66.7 %, 1 quantity 33.3 %), while the line count relates to the one
  // document that has lines.
  t.Add(Score({{fkNumber, toCorrect}, {fkPayable, toWrong}}, 3, 3, 2, 1));
  t.Add(Score({{fkNumber, toCorrect}}));
  t.Add(Score({{fkNumber, toMissing}}));
  const std::string expectedPoint =
      "Prüfkorpus: 3 Rechnungen mit Sollwerten (nightly)\n"
      "  Feld                       richtig  fehlt falsch  Quote\n"
      "  Rechnungsnummer                  2      1      0  66.7 %\n"
      "  Zahlbetrag                       0      0      1  0.0 %\n"
      "  Kopffelder alle richtig: 1 von 3 (33.3 %)\n"
      "  Positionen (in 1 Rechnungen angegeben): Anzahl gleich 1 (100.0 %), Beträge 2 von 3 (66.7 %), davon "
      "Mengen 1 (33.3 %), vollständig 0 (0.0 %); erkannt insgesamt 3\n"
      "  Ohne jede Korrektur: 1 von 3 (33.3 %)\n";
  EXPECT_EQ(t.Report(TFormatSettings::Invariant()), expectedPoint);
  std::string expectedComma = expectedPoint;
  // Derives the comma report from the point report by changing just the decimals before " %". The
  // search for "0.0 %" also hits the end of "100.0 %", which does no harm because that number
  // needs the same change.
  for (const char* p : {"66.7", "0.0", "33.3", "100.0"})
    for (size_t at = expectedComma.find(std::string(p) + " %"); at != std::string::npos;
         at = expectedComma.find(std::string(p) + " %", at + 1))
      expectedComma[expectedComma.find('.', at)] = ',';
  EXPECT_EQ(t.Report(comma), expectedComma);
}

// Gives a tally of ADocs documents with one number each, the first AHits of them correct and the
// others wrong. Header correct documents therefore equal AHits too.
TeiTruthTally WithNumberHits(int32_t ADocs, int32_t AHits, const std::string& ACorpus = "") {
  TeiTruthTally t;
  t.SetCorpus(ACorpus);
  for (int32_t i = 0; i < ADocs; ++i)
    t.Add(Score({{fkNumber, i < AHits ? toCorrect : toWrong}}));
  return t;
}

TEST(EiTruthTally, RegressionGate) {
  const TeiTruthTally base = WithNumberHits(50, 40, "k");
  // Without a baseline there is nothing to fall behind, so the gate passes.
  EXPECT_TRUE(base.CompareWith(nullptr, 0, nullptr));

  // Same corpus: the cases are compared with the tolerance.
  std::vector<std::string> msgs;
  // Within one corpus the limit is 40 - 1 = 39 hits: 39 still passes, and 38 below is a
  // regression.
  EXPECT_TRUE(WithNumberHits(50, 39, "k").CompareWith(&base, 1, &msgs));
  // Stops the test here if lines are lacking, since the checks below index into the messages.
  ASSERT_GE(msgs.size(), 3u);
  EXPECT_EQ(msgs.front(), "Regressionstor: gleicher Prüfkorpus (50 Rechnungen), Vergleich der Fälle, Toleranz 1");
  EXPECT_EQ(msgs[1], "  Rechnungsnummer               40 →    39");
  EXPECT_EQ(msgs.back(), "Ergebnis: kein Rückschritt");
  msgs.clear();
  EXPECT_FALSE(WithNumberHits(50, 38, "").CompareWith(&base, 1, &msgs));  // an empty corpus counts as the same
  EXPECT_EQ(msgs[1], "  Rechnungsnummer               40 →    38  RÜCKSCHRITT");
  EXPECT_EQ(msgs.back(), "Ergebnis: RÜCKSCHRITT – nicht übernehmen");
  // The verdict is the same when no messages are wanted.
  EXPECT_FALSE(WithNumberHits(50, 38, "k").CompareWith(&base, 1, nullptr));

  // Different corpus: rates with the tolerance in points of the base cases.
  const TeiTruthTally base100 = WithNumberHits(100, 80);
  msgs.clear();
  // The document counts differ, so rates decide. The base has 80 %, and a tolerance of 2 out of
  // 100 base cases is 2 points, which puts the limit at 78 %. 93 of 120 is 77.5 % and fails, 94 of
  // 120 is 78.3 % and passes.
  EXPECT_FALSE(WithNumberHits(120, 93).CompareWith(&base100, 2, &msgs));
  EXPECT_EQ(msgs.front(), "Regressionstor: Prüfkorpus verschieden (100 → 120 Rechnungen), Vergleich der Quoten");
  EXPECT_NE(msgs[1].find("80"), std::string::npos);
  EXPECT_NE(msgs[1].find("77"), std::string::npos);
  EXPECT_NE(msgs[1].find("RÜCKSCHRITT"), std::string::npos);
  EXPECT_TRUE(WithNumberHits(120, 94).CompareWith(&base100, 2, nullptr));
  // Same count, different corpus names: compared as rates too.
  msgs.clear();
  WithNumberHits(50, 40, "other").CompareWith(&base, 1, &msgs);
  EXPECT_NE(msgs.front().find("verschieden (50 → 50"), std::string::npos);

  // A measure without cases in the base: listed with base 0 for the same corpus, never a
  // regression for a different corpus.
  TeiTruthTally lineBase = WithNumberHits(2, 2);
  // Both tallies end up with three documents and no corpus name and thus count as the same corpus,
  // but only this one has a document with lines.
  TeiTruthTally lines = WithNumberHits(2, 2);
  lines.Add(Score({{fkNumber, toCorrect}}, 2, 2, 2, 2));
  lineBase.Add(Score({{fkNumber, toCorrect}}));
  msgs.clear();
  EXPECT_TRUE(lines.CompareWith(&lineBase, 0, &msgs));
  bool listed = false;
  for (const std::string& m : msgs) listed = listed || m.find("Positionen: Anzahl gleich") != std::string::npos;
  EXPECT_TRUE(listed);
  // A fourth document makes the counts differ and switches the comparison to rates, where the line
  // measures have no base rate to fall below.
  lines.Add(Score({{fkNumber, toCorrect}}));
  EXPECT_TRUE(lines.CompareWith(&lineBase, 0, nullptr));
}

// Runs the tool on two equal hybrid PDFs, whose embedded XML gives the truth and whose page text
// is what can be recognised, plus one broken PDF. The broken one neither fails the run nor counts
// as a document. Exit codes seen here are 0 for success, 1 for a regression and 2 for an unusable
// option or folder.
TEST(EiTruthTally, ToolOverHybridFolder) {
  zef::test::TTempDir dir;
  auto inv = TwoIbanInvoice();
  inv->PayableAmount = TeiDecimal::Parse("-1190.01");
  const std::string xml = EiWriteCii(*inv, csFull, nullptr)->SaveToString(false);
  for (const char* name : {"a.pdf", "b.pdf"})
    zef::test::WriteText(dir.File(name), zef::test::HybridPdf({{"Gutschrift RE-2024-001 vom 05.03.2024"}}, xml));
  zef::test::WriteText(dir.File("kaputt.pdf"), "%PDF-1.7 nichts");
  const std::string json = dir.File("lauf.json");
  // The calibration minimum of 2 is just met by the two documents; a higher one would leave no
  // usable level for the number.
  auto run = zef::test::RunProgram({ZEF_TRUTH_TALLY, dir.Path(), "--out=" + json, "--label=leer",
                                    "--calibration=" + dir.File("kal.json"), "--calibration-min=2"});
  EXPECT_EQ(run.ExitCode, 0) << run.Output;
  // Both numbers were right at the same confidence: one level at rate 1, the others unusable.
  TJsonValue cal;
  ASSERT_TRUE(JsonTryParse(zef::test::ReadText(dir.File("kal.json")), cal));
  EXPECT_EQ(ZpJsonStr(cal, "schema"), "zefEInvoice-calibration/1");
  const TJsonValue* number = JsonPath(cal, "fields.number");
  ASSERT_TRUE(number && number->IsArray() && number->Count() == 11);
  std::vector<double> rates;
  // A level marked -1 has no usable rate, so it is left out before the comparison.
  for (size_t i = 0; i < 11; ++i)
    if (number->Item(i).AsNumber() != -1) rates.push_back(number->Item(i).AsNumber());
  EXPECT_EQ(rates, std::vector<double>{1.0});
  EXPECT_EQ(zef::test::RunProgram({ZEF_TRUTH_TALLY, dir.Path(), "--calibration-min=0"}).ExitCode, 2);
  // The recogniser reads the number beside the heading; the buyer's name stands nowhere.
  EXPECT_NE(run.Output.find("Prüfkorpus: 2 Rechnungen mit Sollwerten (leer)"), std::string::npos) << run.Output;
  TeiTruthTally t;
  ASSERT_TRUE(t.LoadFromJson(zef::test::ReadText(json)));
  EXPECT_EQ(t.Documents(), 2);
  EXPECT_EQ(t.Correct(fkNumber), 2);
  EXPECT_EQ(t.Missing(fkBuyerName), 2);
  // The invoice has no lines, so the truth has none to count.
  EXPECT_EQ(t.LineDocs(), 0);

  // Against a better baseline of the same corpus the gate fails.
  TeiTruthTally base;
  base.LoadFromJson(zef::test::ReadText(json));
  std::string better = base.ToJson();
  // Raises the first field with no hits to 2 in the baseline, so that the unchanged folder falls
  // behind it. Search text and replacement are both 12 characters long, which keeps the JSON
  // valid.
  better.replace(better.find("\"correct\": 0"), 12, "\"correct\": 2");
  zef::test::WriteText(dir.File("base.json"), better);
  auto gate = zef::test::RunProgram({ZEF_TRUTH_TALLY, dir.Path(), "--baseline=" + dir.File("base.json")});
  EXPECT_EQ(gate.ExitCode, 1) << gate.Output;
  EXPECT_NE(gate.Output.find("Ergebnis: RÜCKSCHRITT – nicht übernehmen"), std::string::npos) << gate.Output;
  EXPECT_EQ(zef::test::RunProgram({ZEF_TRUTH_TALLY, dir.File("fehlt")}).ExitCode, 2);
}

}  // namespace
