/*
 * Checks the recogniser that turns a page layout into an invoice draft, both whole through
 * EiRecognize and step by step through TStepRun, which lays its state open. Pages are written by
 * hand with TLayoutBuilder as texts at positions, a larger baseline standing higher on the page
 * and pages counted from 0. A step test sets by hand what an earlier step would have left, such as
 * FStyle or FRowLines, and then calls the step. Order matters: DetectLanguage fixes how dates and
 * amounts are read before FindLabelledValues runs, and FindDocumentType builds on the number that
 * step left. The own company names and the trace switch are global, so the test that changes them
 * puts them back.
 */
#include "einvoice/recognize/zefEInvoice.Recognize.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <tuple>
#include <string>
#include <vector>

#include "einvoice/recognize/zefEInvoice.Consistency.h"
#include "platform/rtl/zefRtl.RegularExpressions.h"
#include "tests/einvoice/RecognizeTestLayout.h"

namespace zefEInvoice_Recognize_test {

using zef::test::TLayoutBuilder;

namespace {

// A learner answering every feature list through a function.
class TFakeLearner : public IzlLearner {
 public:
  explicit TFakeLearner(std::function<TzlPrediction(const std::vector<TzlFeature>&)> AAnswer)
      : FAnswer(std::move(AAnswer)) {}
  // An exception from the answer function leaves Predict unchanged, which the test of a raising
  // step needs.
  TzlPrediction Predict(const std::vector<TzlFeature>& AFeatures) override { return FAnswer(AFeatures); }
  // Learning is ignored, so the answers stay the same however often a recognition runs.
  void Learn(const std::vector<TzlFeature>&, const std::string&, double, const std::string&) override {}
  std::vector<TzlContribution> Explain(const std::vector<TzlFeature>&, const std::string&) override { return {}; }
  std::vector<std::string> ClassNames() override { return {}; }
  // Always ready, so a caller that asks this first still goes on to Predict.
  bool Ready() override { return true; }

 private:
  std::function<TzlPrediction(const std::vector<TzlFeature>&)> FAnswer;
};

// Compares the full key including its prefix, as in "wert:betrag", and looks at nothing else of
// the feature.
bool HasFeature(const std::vector<TzlFeature>& AFeatures, const std::string& AKey) {
  for (const TzlFeature& f : AFeatures)
    if (f.Key == AKey) return true;
  return false;
}

using TStepRun = zef::test::TRecognizerRun;

// Seven and four characters on two pages are too little to count as a text layer. The result is
// still a draft and not null: it carries the page count and asks for OCR, with all its fields left
// unset.
TEST(Recognize, LayoutWithoutTextComesBackForTextRecognition) {
  TLayoutBuilder b;
  // The last argument puts the second text on page 1, counted from 0, which is why the page count
  // below is 2.
  b.Add("Seite 1", 50, 800).Add("kurz", 50, 700, 10, false, 1);
  const auto layout = b.Build();
  const auto draft = EiRecognize(*layout, nullptr, nullptr, nullptr, nullptr);
  EXPECT_TRUE(draft->NeedsOcr);
  EXPECT_EQ(draft->TextSource, tsNone);
  EXPECT_EQ(draft->PageCount, 2);
  for (const TeiField& f : draft->Fields) EXPECT_FALSE(f.IsSet());
}

TEST(Recognize, GermanInvoiceBecomesDraftWithSourcesRulesAndConfidences) {
  TLayoutBuilder b;
  zef::test::AddGermanInvoicePage(b, 0, "RE-2024-0815");
  const auto layout = b.Build();
  const auto draft = EiRecognize(*layout, nullptr, nullptr, nullptr, nullptr);
  EXPECT_FALSE(draft->NeedsOcr);
  EXPECT_EQ(draft->TextSource, tsPdfText);
  EXPECT_EQ(draft->Language, "de");
  EXPECT_TRUE(draft->DecimalComma);
  // The rule tells how a value was found and, after the colon, by which label, in lower case. One
  // label can fill two fields: the service period gives both its start and its end.
  struct {
    TeiFieldKey Key;
    const char* Value;
    const char* Rule;
  } want[] = {{fkDocumentType, "380", "heading"},
              {fkNumber, "RE-2024-0815", "label-inline:rechnungsnummer"},
              {fkIssueDate, "2024-03-12", "label-inline:rechnungsdatum"},
              {fkCustomerNumber, "K-4711", "label-inline:kundennummer"},
              {fkPeriodStart, "2024-03-01", "label-inline:leistungszeitraum"},
              {fkPeriodEnd, "2024-03-31", "label-inline:leistungszeitraum"},
              {fkCurrency, "EUR", "symbol"}};
  // Besides value and rule, these fields must carry a place on the page and a confidence above 0,
  // so a value that was found but lost its source fails here.
  for (const auto& w : want) {
    const TeiField& f = draft->Fields[w.Key];
    EXPECT_EQ(f.Value, w.Value) << EiFieldNames[w.Key];
    EXPECT_EQ(f.Rule, w.Rule) << EiFieldNames[w.Key];
    EXPECT_EQ(f.State, fsRecognized);
    EXPECT_TRUE(f.Source.HasValue()) << EiFieldNames[w.Key];
    EXPECT_GT(f.Confidence, 0);
  }
  EXPECT_EQ(draft->Fields[fkPaymentTerms].Rule, "sentence");
  EXPECT_EQ(draft->Fields[fkDocumentType].Confidence, 85);
  EXPECT_EQ(draft->Fields[fkCurrency].Confidence, 85);
  // The source text is the whole printed segment, label included, while the value holds the number
  // alone.
  EXPECT_EQ(draft->Fields[fkNumber].SourceText, "Rechnungsnummer: RE-2024-0815");
  // The consistency check and the tally run the same recogniser.
  EXPECT_EQ(EiRecognizeLayout(*layout)->Get(fkNumber), "RE-2024-0815");
}

// Covers the state kept around the steps: locked keys, the clamping done by SetField, the list of
// own companies and the trace. The parts build on each other, so their order has to stay.
TEST(Recognize, DriverStateLocksOwnNamesAndTrace) {
  TLayoutBuilder b;
  zef::test::AddGermanInvoicePage(b, 0, "A-1");
  TStepRun run(b);
  // SetField must drop a value for a locked key without an error, so the number stays unset after
  // the next call.
  run.R->FLocked.Include(fkNumber);
  run.R->SetField(fkNumber, "X", nullptr, TeiRect::Empty(), "rule", 80);
  EXPECT_FALSE(run.F(fkNumber).IsSet());
  // A confidence of 180 is cut to 100. With a null third argument and an empty rectangle the field
  // has a value but no source: page -1 and an empty source text.
  run.R->SetField(fkBuyerReference, "Y", nullptr, TeiRect::Empty(), "rule", 180);
  EXPECT_EQ(run.F(fkBuyerReference).Confidence, 100);
  EXPECT_EQ(run.F(fkBuyerReference).Source.Page, -1);
  EXPECT_EQ(run.F(fkBuyerReference).SourceText, "");

  // A locked key keeps its value through the label step.
  run.R->FInv->SetRecognized(fkNumber, "T-1", EiNoSource(), "", "template", 90);
  // Unlike SetField on the recogniser, SetRecognized on FInv is not stopped by the lock, so "T-1"
  // is in place before the label step meets the number printed on the page. The issue date is not
  // locked and is filled as usual, which shows that the step did run.
  run.R->DetectLanguage();
  run.R->FindLabelledValues();
  EXPECT_EQ(run.F(fkNumber).Value, "T-1");
  EXPECT_EQ(run.F(fkIssueDate).Value, "2024-03-12");

  // The two-letter "AB" is dropped and the other name is kept in lower case. Matching then ignores
  // case and also finds the name inside a longer text, here one with a street after it.
  EiSetOwnCompanyNames({"AB", "Muster GmbH"});
  EXPECT_EQ(EiOwnCompanyNames(), std::vector<std::string>{"muster gmbh"});
  EXPECT_TRUE(EiMatchesOwnCompany("MUSTER GMBH, Hauptstraße 1"));
  // Has to be made before the global list is emptied: a recogniser takes its own copy of the names
  // when it is made, so a later change of the list does not reach it.
  TStepRun copy(b);
  EiSetOwnCompanyNames({});
  EXPECT_FALSE(EiMatchesOwnCompany("Muster GmbH"));
  EXPECT_TRUE(copy.R->MatchesOwnCompany("Muster GmbH"));  // the copy taken when it was made

  EXPECT_EQ(EiRecognizeTrace(), nullptr);
  EXPECT_FALSE(run.R->Tracing());
  // The switch is read when a recogniser is made. The one created next goes on tracing after the
  // switch is off again, while the earlier one is not affected.
  EiSetRecognizeTraceOn(true);
  TStepRun traced(b);
  traced.R->Trace("Zeile");
  // Switched off before the assertions, because a failing ASSERT leaves the test at once and would
  // otherwise leave tracing on for the tests after it.
  EiSetRecognizeTraceOn(false);
  ASSERT_TRUE(traced.R->Tracing());
  EXPECT_EQ(EiRecognizeTrace(), nullptr);
}

TEST(Recognize, StepThatRaisesPropagatesAndRunsOnlyOnce) {
  TLayoutBuilder b;
  zef::test::AddGermanInvoicePage(b, 0, "A-1");
  const auto layout = b.Build();
  auto thrower = std::make_shared<TFakeLearner>([](const std::vector<TzlFeature>&) -> TzlPrediction {
    throw std::runtime_error("Lerner kaputt");
  });
  // The learner's error has to reach the caller with its type, instead of ending in a draft that
  // merely has fewer fields.
  EXPECT_THROW(EiRecognize(*layout, nullptr, nullptr, thrower, nullptr), std::runtime_error);
  // One recogniser serves one run: the first call returns a draft and the second raises. Another
  // recognition needs a new object.
  TRecognizer r(*layout, nullptr, nullptr, nullptr);
  EXPECT_NE(r.Run(), nullptr);
  EXPECT_THROW(r.Run(), Exception);
}

// NormalizeValue takes the raw text after a label and either rewrites it in place to the stored
// form or refuses it. The same text can pass for one key and fail for another: "12.03.2024" is a
// date, yet neither a document number nor a buyer reference.
TEST(Recognize, NormalizeValueAcceptsOnlyWhatFitsTheKey) {
  TLayoutBuilder b;
  b.Add("Rechnung Nummer 1", 50, 700);
  TStepRun run(b);
  // Set by hand because DetectLanguage is not run here. The comma style is what makes "1.234,56 €"
  // come out as 1234.56.
  run.R->FStyle = dsComma;
  // A period with two dates comes back as both joined by a slash, and with one date as that date
  // alone. A number is cut before what follows it, so "Nr. 4711, vom 1.2.2024" gives 4711, but an
  // amount is refused as a number. The minus before an amount to pay is dropped, so "- 12,00"
  // gives 12.
  struct {
    TeiFieldKey Key;
    const char* In;
    bool Ok;
    const char* Out;
  } cases[] = {
      {fkNumber, ": RE-2024-0815", true, "RE-2024-0815"},
      {fkNumber, "vom 12.03.2024", false, ""},
      {fkNumber, "Nr. 4711, vom 1.2.2024", true, "4711"},
      {fkNumber, "1.234,56", false, ""},
      {fkBuyerReference, "Projekt Nord", true, "Projekt Nord"},
      {fkBuyerReference, "12.03.2024", false, ""},
      {fkIssueDate, "am 12. März 2024", true, "2024-03-12"},
      {fkDueDate, "sofort ohne Abzug", false, ""},
      {fkPeriodStart, "01.03.2024 bis 31.03.2024", true, "2024-03-01/2024-03-31"},
      {fkPeriodStart, "ab 01.03.2024", true, "2024-03-01"},
      {fkCurrency, "Euro €", true, "EUR"},
      {fkIban, "DE89 3704 0044 0532 0130 00", true, "DE89370400440532013000"},
      {fkSellerPhone, "+49 30 123456", true, "+49 30 123456"},
      {fkSellerPhone, "Tel. 030", false, ""},
      {fkNetTotal, "1.234,56 €", true, "1234.56"},
      {fkPayable, "- 12,00", true, "12"},
      // No name, street, postcode, city or country from a label: "12345" is no seller name and
      // "01067" keeps its zero elsewhere.
      {fkSellerName, "12345", false, ""},
      {fkSellerPostCode, "01067", false, ""},
      {fkBuyerCountry, "276", false, ""},
      {fkPaymentMeans, "058", true, "058"},
      {fkPaymentMeans, "Überweisung", false, ""},
      {fkPaymentTerms, "x", false, ""},
      {fkNumber, "   ", false, ""},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case, since the call changes its argument.
    std::string v = c.In;
    EXPECT_EQ(run.R->NormalizeValue(c.Key, v), c.Ok) << EiFieldNames[c.Key] << " " << c.In;
    // The text is compared only after success; what a refused call leaves in the string is not
    // laid down.
    if (c.Ok) {
      EXPECT_EQ(v, c.Out) << c.In;
    }
  }
}

// The base is nine tenths of the score, rounded and capped at 95. Standing alone, or beside a
// rival with the same value, adds 15, again up to 95. A close rival with another value takes off
// 25: scores 120 and 117 give 95 - 25 = 70. A gap of 10 still counts as close, one of 15 does not
// and leaves the base as it is.
TEST(Recognize, BestCandidateConfidence) {
  using C = TRecognizer::TCandidate;
  // The default rule is a label's, so a rival made without a rule counts in full. A rule starting
  // with "model:" marks the learner's candidates, which neither raise nor lower the confidence
  // when they come second.
  auto cand = [](const char* v, int32_t s, const char* rule = "label-inline:x") { return C{v, s, {}, "", rule}; };
  struct {
    std::vector<C> List;
    int32_t Index;
    int32_t Conf;
  } cases[] = {
      {{}, -1, 0},
      {{cand("a", 125)}, 0, 95},                                   // alone: 113 capped, +15 capped
      {{cand("a", 60)}, 0, 69},                                    // 54 + 15
      {{cand("a", 50), cand("b", 40)}, 0, 20},                     // 45 - 25, at least 20
      {{cand("a", 120), cand("b", 117)}, 0, 70},                   // close and different
      {{cand("a", 100), cand("a", 99)}, 0, 95},                    // same value agrees
      {{cand("a", 100), cand("b", 85)}, 0, 90},                    // far enough: stays
      {{cand("a", 100), cand("b", 95, "model:95")}, 0, 90},        // a model runner-up does not count
      {{cand("b", 95, "model:95"), cand("a", 95)}, 0, 61},         // first of equal scores wins
      {{cand("a", 55)}, 0, 65},                                    // 49.5 rounds to even 50
  };
  for (const auto& c : cases) {
    // Starts at -1 so that an empty list, which has to give index -1 and confidence 0, also proves
    // that the confidence is written.
    int32_t conf = -1;
    EXPECT_EQ(TRecognizer::BestCandidate(c.List, conf), c.Index);
    EXPECT_EQ(conf, c.Conf) << (c.List.empty() ? 0 : c.List[0].Score);
  }
}

// The helpers that split a label from its value, called directly and without a layout.
TEST(Recognize, LabelWordsValuesAfterLabelsAndBilingualLabels) {
  int32_t n = -1;
  // The label is given in lower case without punctuation, and the count returned is in printed
  // words, not label words: "Rechnungs-Nr.:" covers both "rechnungs" and "nr" and still counts as
  // 1. The caller can therefore use the count to find where the value starts.
  EXPECT_TRUE(TRecognizer::MatchLabelWords({"Rechnungs-Nr.:", "4711"}, "rechnungs nr", n));
  EXPECT_EQ(n, 1);
  EXPECT_TRUE(TRecognizer::MatchLabelWords({"Invoice", "number", "7"}, "invoice number", n));
  EXPECT_EQ(n, 2);
  // The beginning of a longer label is no match, and a failed match sets the count to 0 instead of
  // leaving the old one.
  EXPECT_FALSE(TRecognizer::MatchLabelWords({"Rechnung", "7"}, "rechnungsnummer", n));
  EXPECT_EQ(n, 0);
  EXPECT_FALSE(TRecognizer::MatchLabelWords({}, "nr", n));

  // Without a colon, or with nothing after it, the whole text comes back, so a result equal to the
  // input means that no value was split off. The cut is not made at the first colon: "Beleg a:b:
  // 17" gives "17" and not "b: 17".
  EXPECT_EQ(TRecognizer::ValueAfterLabel("Rechnungsnummer: RE-1"), "RE-1");
  EXPECT_EQ(TRecognizer::ValueAfterLabel("Rechnungsnummer"), "Rechnungsnummer");
  EXPECT_EQ(TRecognizer::ValueAfterLabel("Beleg a:b: 17"), "17");
  EXPECT_EQ(TRecognizer::ValueAfterLabel("17:"), "17:");

  // The part before the slash is taken only for a known label. Other text with a slash comes back
  // whole, so a value such as "Hallo / Welt" is not cut.
  EXPECT_EQ(EiBilingualLabel("Rechnungsnummer / Invoice number:"), "Rechnungsnummer");
  EXPECT_EQ(EiBilingualLabel("Hallo / Welt"), "Hallo / Welt");
  EXPECT_TRUE(EiIsLabelText("Datum"));
  EXPECT_TRUE(EiIsLabelText("Nettobetrag"));
  EXPECT_FALSE(EiIsLabelText("Beratung"));
  EXPECT_FALSE(EiIsLabelText(""));
}

TEST(Recognize, LanguageStyleAndMonthFirstDates) {
  // The first two cases differ only in the currency: the dollar sign makes 03/04/2024 the 4th of
  // March, while with EUR it is the 3rd of April although the page is English. A page without any
  // evidence has no language and falls back to the decimal comma. Each case needs at least two
  // lines, because the messages below read the second one.
  struct {
    std::vector<std::string> Lines;
    const char* Lang;
    TeiDecimalStyle Style;
    bool Us;
    const char* Date;
  } cases[] = {
      {{"Invoice date: 03/04/2024", "Total $ 1,234.50", "Due date: 03/05/2024"}, "en", dsPoint, true, "2024-03-04"},
      {{"Invoice date: 03/04/2024", "Total EUR 1,234.50", "Due date: 03/05/2024"}, "en", dsPoint, false, "2024-04-03"},
      {{"Rechnungsdatum: 03.04.2024", "Summe 1.234,50 €", "Fällig am 03.05.2024"}, "de", dsComma, false, "2024-04-03"},
      // No number evidence: more English than other label hits gives points.
      {{"Invoice date: 03/04/2024", "Due date: 03/05/2024"}, "en", dsPoint, false, "2024-04-03"},
      {{"nothing of note here", "nor here at all"}, "", dsComma, false, ""},
  };
  for (const auto& c : cases) {
    TLayoutBuilder b;
    double y = 760;
    // The baseline is lowered before it is used, so the first line stands at 740.
    for (const std::string& l : c.Lines) b.Add(l, 50, y -= 20);
    TStepRun run(b);
    run.R->DetectLanguage();
    EXPECT_EQ(run.R->FInv->Language, c.Lang) << c.Lines[0];
    EXPECT_EQ(run.R->FStyle, c.Style) << c.Lines[0];
    EXPECT_EQ(run.R->FInv->DecimalComma, c.Style == dsComma);
    EXPECT_EQ(run.R->FUsDates, c.Us) << c.Lines[1];
    // Has to follow DetectLanguage, whose choice of month-first dates decides how the same printed
    // date is read.
    run.R->FindLabelledValues();
    EXPECT_EQ(run.F(fkIssueDate).Value, c.Date) << c.Lines[1];
  }
}

TEST(Recognize, LabelledValuesInlineRightBelowAndTheirScores) {
  {  // inline, the only candidate: 20 x 3 + 65 = 125
    TLayoutBuilder b;
    b.Add("Rechnungsnummer: RE-2024-0815", 50, 700);
    TStepRun run(b);
    run.R->FindLabelledValues();
    EXPECT_EQ(run.F(fkNumber).Value, "RE-2024-0815");
    EXPECT_EQ(run.F(fkNumber).Rule, "label-inline:rechnungsnummer");
    EXPECT_EQ(run.F(fkNumber).Confidence, 95);
  }
  {  // right and below disagree closely: 95 - 25
    TLayoutBuilder b;
    // Two dates compete for one label, one to its right and one just below. The right one wins,
    // but the other is close in score and differs in value, which costs the 25 points.
    b.Add("Rechnungsdatum", 50, 700).Add("12.03.2024", 300, 700).Add("13.03.2024", 50, 688);
    TStepRun run(b);
    run.R->FindLabelledValues();
    EXPECT_EQ(run.F(fkIssueDate).Value, "2024-03-12");
    EXPECT_EQ(run.F(fkIssueDate).Rule, "label-right:rechnungsdatum");
    EXPECT_EQ(run.F(fkIssueDate).Confidence, 70);
  }
  {  // below alone, next part of a segment, a label text as value, a due text
    TLayoutBuilder b;
    b.Add("Kundennummer", 50, 700).Add("K-77", 50, 688);
    // The bar splits one segment into parts, and the part after the label is treated like a value
    // to its right.
    b.Add("Bestellnummer | B-9", 50, 640);
    b.Add("Ihre Referenz: Datum", 50, 600);
    // A due label followed by words instead of a date fills the payment terms, and the due date
    // stays unset rather than holding text.
    b.Add("Fällig am: sofort nach Erhalt", 50, 560);
    TStepRun run(b);
    run.R->FindLabelledValues();
    EXPECT_EQ(run.F(fkCustomerNumber).Value, "K-77");
    EXPECT_EQ(run.F(fkCustomerNumber).Rule, "label-below:kundennummer");
    // The source is the place of the value, here the second line, and not that of its label.
    EXPECT_EQ(run.F(fkCustomerNumber).Source.R.Top, run.Layout->Pages()[0]->Lines()[1]->R.Top);
    EXPECT_EQ(run.F(fkOrderReference).Value, "B-9");
    // A search from position 0 that has to return 0 tests the start of the rule only and leaves
    // open which label matched.
    EXPECT_EQ(run.F(fkOrderReference).Rule.rfind("label-right:", 0), 0u);
    EXPECT_FALSE(run.F(fkBuyerReference).IsSet());  // a label text is no value
    EXPECT_EQ(run.F(fkPaymentTerms).Value, "sofort nach Erhalt");
    EXPECT_EQ(run.F(fkPaymentTerms).Rule, "due-text");
    EXPECT_FALSE(run.F(fkDueDate).IsSet());
  }
  {  // a colon standing apart between label and value, as OCR reads monospaced type
    TLayoutBuilder b;
    // The lone colon is the nearest text to the right of the label. It has to be stepped over, or
    // it would be tried as the value in place of the number.
    b.Add("Beleg-Nr", 50, 700).Add(":", 150, 700).Add("KR87654321012", 200, 700);
    TStepRun run(b);
    run.R->FindLabelledValues();
    EXPECT_EQ(run.F(fkNumber).Value, "KR87654321012");
    EXPECT_EQ(run.F(fkNumber).Rule.rfind("label-right:", 0), 0u);
  }
  {  // the bare label "Nr" is capped at 50
    TLayoutBuilder b;
    b.Add("Nr. 2024-17", 50, 700);
    TStepRun run(b);
    run.R->FindLabelledValues();
    EXPECT_EQ(run.F(fkNumber).Value, "2024-17");
    EXPECT_EQ(run.F(fkNumber).Rule, "label-inline:nr");
    EXPECT_EQ(run.F(fkNumber).Confidence, 50);
  }
}

TEST(Recognize, TableLinesGiveNoOrWeakerCandidates) {
  TLayoutBuilder b;
  b.Add("Zahlbar innerhalb 14 Tagen", 50, 700).Add("Datum: 12.03.2024", 50, 680);
  TStepRun head(b);
  // With every line of the page marked as a table header, neither the labelled date nor the
  // payment sentence may give a value. The set holds bare pointers to lines that belong to the
  // run's layout.
  for (const auto& l : head.Layout->Pages()[0]->Lines()) head.R->FHeaderLines.Add(l.get());
  head.R->FindLabelledValues();
  EXPECT_FALSE(head.F(fkPaymentTerms).IsSet());
  EXPECT_FALSE(head.F(fkIssueDate).IsSet());

  TStepRun row(b);
  TStepRun plain(b);
  // The second line is the one with the date. Only this run marks it as a table row; the run
  // called plain reads the same page unmarked for comparison.
  row.R->FRowLines.Add(row.Layout->Pages()[0]->Lines()[1].get());
  row.R->FindLabelledValues();
  plain.R->FindLabelledValues();
  EXPECT_EQ(row.F(fkIssueDate).Value, "2024-03-12");
  EXPECT_EQ(plain.F(fkIssueDate).Confidence, 91);  // 85 x 0.9 + 15
  // The 30 points come off the score and not off the confidence: 85 - 30 = 55, nine tenths of that
  // is 49.5, rounded to even 50, and standing alone adds 15. Unmarked, 76.5 rounds to 76 and gives
  // 91.
  EXPECT_EQ(row.F(fkIssueDate).Confidence, 65);    // 30 points lower
  EXPECT_EQ(plain.F(fkPaymentTerms).Rule, "sentence");
}

// First the learner as one more source of candidates in the label step, then FindLearnedFields as
// a step of its own that may replace weak fields. The second half works on the fields the first
// half left in the draft.
TEST(Recognize, FieldLearnerCandidatesAndLearnedFields) {
  TLayoutBuilder b;
  b.Add("Beleg", 50, 760).Add("RE-55", 300, 760);
  b.Add("Netto 100,00", 50, 700).Add("USt: 19,00", 50, 686).Add("xyz", 50, 672).Add("119,00", 300, 672);
  auto learner = std::make_shared<TFakeLearner>([](const std::vector<TzlFeature>& f) {
    TzlPrediction p;
    if (HasFeature(f, "wert:kennung")) {
      p.Best = "number";
      p.Confidence = 0.8;
    } else if (HasFeature(f, "inline:ust")) {
      p.Best = "taxTotal";
      p.Confidence = 0.9;
    } else if (HasFeature(f, "wert:betrag")) {
      p.Best = "grossTotal";
      p.Confidence = 0.7;
    } else {
      p.Best = "sonst";
      p.Confidence = 0.9;
    }
    return p;
  });
  TStepRun run(b, dsAuto, learner);
  run.R->FStyle = dsComma;
  run.R->FindLabelledValues();
  EXPECT_EQ(run.F(fkNumber).Value, "RE-55");
  // The number in the rule is the learner's confidence in percent, 0.8 giving 80.
  EXPECT_EQ(run.F(fkNumber).Rule, "model:80");
  EXPECT_EQ(run.F(fkTaxTotal).Rule, "model:90");  // scored at most 70
  EXPECT_EQ(run.F(fkTaxTotal).Value, "19");
  EXPECT_FALSE(run.F(fkGrossTotal).IsSet());  // never from the model among the label candidates

  // Learned fields: a strong field stays, a manual one stays, a weak gross is replaced only
  // when net + tax equals it.
  run.R->FInv->SetRecognized(fkNetTotal, "100", EiNoSource(), "", "x", 40);
  run.R->FInv->SetRecognized(fkGrossTotal, "120", EiNoSource(), "", "x", 40);
  // A confidence of 60 is enough to protect a field from the learner, while the gross total at 40
  // may still be replaced.
  run.R->FInv->SetRecognized(fkNumber, "STRONG", EiNoSource(), "", "x", 60);
  run.R->FindLearnedFields();
  EXPECT_EQ(run.F(fkNumber).Value, "STRONG");
  // The learner's 119 is accepted because the net of 100 and the tax of 19 found before add up to
  // it. Its confidence is the learner's 0.7.
  EXPECT_EQ(run.F(fkGrossTotal).Value, "119");
  EXPECT_EQ(run.F(fkGrossTotal).Rule, "learned");
  EXPECT_EQ(run.F(fkGrossTotal).Confidence, 70);

  run.R->FInv->SetRecognized(fkGrossTotal, "120", EiNoSource(), "", "x", 40);
  // Breaks the sum on purpose: the gross is as weak as before, but now nothing confirms the
  // learner's 119.
  run.R->FInv->SetRecognized(fkTaxTotal, "18", EiNoSource(), "", "x", 40);
  run.R->FInv->SetManual(fkNumber, "M-1");
  run.R->FindLearnedFields();
  EXPECT_EQ(run.F(fkGrossTotal).Value, "120");  // 100 + 18 is not 119
  EXPECT_EQ(run.F(fkNumber).Value, "M-1");
}

TEST(Recognize, DocumentTypeFromHeadings) {
  struct TLine {
    const char* Text;
    double Y;
    double Size;
    bool Bold;
  };
  // A bold 14 point line near the top gives 85, while the same word opening a plain sentence low
  // on the page gives only 35. A credit note wins over an invoice heading above it. A kind that is
  // not supported is kept as its printed word under a rule of its own, and "Lieferschein-Nr.:
  // 4711" is a reference that must not count as a heading.
  struct {
    std::vector<TLine> Lines;
    const char* Type;
    const char* Rule;
    int32_t Conf;
  } cases[] = {
      {{{"Rechnung", 760, 14, true}}, "380", "heading", 85},
      {{{"Rechnung für die Arbeiten im März", 200, 10, false}}, "380", "heading", 35},
      {{{"Rechnung", 760, 14, true}, {"Gutschrift", 730, 14, true}}, "381", "heading", 90},
      {{{"Lieferschein", 760, 14, true}}, "Lieferschein", "heading-unsupported", 90},
      {{{"Lieferschein-Nr.: 4711", 760, 10, false}, {"Rechnung", 700, 14, true}}, "380", "heading", 85},
      {{{"Guten Tag, hier steht nichts", 760, 10, false}}, "", "", 0},
  };
  for (const auto& c : cases) {
    TLayoutBuilder b;
    for (const TLine& l : c.Lines) b.Add(l.Text, 50, l.Y, l.Size, l.Bold);
    b.Add("Beratung und Umsetzung der Arbeiten laut Auftrag", 50, 400);
    TStepRun run(b);
    run.R->FindDocumentType();
    EXPECT_EQ(run.F(fkDocumentType).Value, c.Type) << c.Lines[0].Text;
    EXPECT_EQ(run.F(fkDocumentType).Rule, c.Rule) << c.Lines[0].Text;
    EXPECT_EQ(run.F(fkDocumentType).Confidence, c.Conf) << c.Lines[0].Text;
  }
}

// Shows how the heading step and the label step share the number. Where only FindDocumentType
// runs, the number can come from nowhere but the heading; elsewhere the label step has to run
// first, because the heading step keeps, strengthens or uses what it finds.
TEST(Recognize, NumberBesideTheHeadingAndFromItsLabel) {
  {
    TLayoutBuilder b;
    b.Add("Rechnung 2024-0815", 50, 760, 14, true);
    TStepRun run(b);
    run.R->FindDocumentType();
    EXPECT_EQ(run.F(fkNumber).Value, "2024-0815");
    EXPECT_EQ(run.F(fkNumber).Rule, "heading-number");
    EXPECT_EQ(run.F(fkNumber).Confidence, 72);
  }
  {  // a segment on the heading's height
    TLayoutBuilder b;
    // Same baseline as the heading but a segment of its own, far to the right and in smaller type.
    b.Add("Rechnung", 50, 760, 14, true).Add("R-99/2024", 400, 760, 10);
    TStepRun run(b);
    run.R->FindDocumentType();
    EXPECT_EQ(run.F(fkNumber).Value, "R-99/2024");
  }
  {  // a full label keeps its number
    TLayoutBuilder b;
    b.Add("Rechnung 2024-0815", 50, 760, 14, true).Add("Rechnungsnummer: 77-A", 50, 700);
    TStepRun run(b);
    run.R->FindLabelledValues();
    run.R->FindDocumentType();
    EXPECT_EQ(run.F(fkNumber).Value, "77-A");
    EXPECT_EQ(run.F(fkNumber).Rule, "label-inline:rechnungsnummer");
  }
  {  // "Nr." just below the heading
    TLayoutBuilder b;
    // The bare "Nr." alone is worth at most 50. The heading 16 units above it lifts the confidence
    // to 72, the same as for a number in the heading itself, and adds its mark to the rule.
    b.Add("Rechnung", 50, 760, 14, true).Add("Nr. 2024-17", 50, 744);
    TStepRun run(b);
    run.R->FindLabelledValues();
    run.R->FindDocumentType();
    EXPECT_EQ(run.F(fkNumber).Confidence, 72);
    EXPECT_EQ(run.F(fkNumber).Rule, "label-inline:nr+heading");
  }
  {  // no heading: the number's label
    TLayoutBuilder b;
    // "Beleg" names no kind of document, so the type has to come from the label that gave the
    // number: "gutschriftsnummer" makes it 381. Such a type is derived and not read, so it has no
    // source and a confidence of only 60.
    b.Add("Beleg", 50, 700).Add("Gutschriftsnummer: G-12", 300, 700);
    b.Add("Beratung und Umsetzung der Arbeiten im Mai", 50, 400);
    TStepRun run(b);
    run.R->FindLabelledValues();
    run.R->FindDocumentType();
    EXPECT_EQ(run.F(fkNumber).Rule, "label-inline:gutschriftsnummer");
    EXPECT_EQ(run.F(fkDocumentType).Value, "381");
    EXPECT_EQ(run.F(fkDocumentType).Rule, "number-label");
    EXPECT_EQ(run.F(fkDocumentType).Confidence, 60);
    EXPECT_EQ(run.F(fkDocumentType).Source.Page, -1);
  }
}

TEST(Recognize, DocumentNumberShapes) {
  // A trailing colon does no harm. Refused are texts that are too short or too long (31
  // characters), have no digit or start with a hyphen, and those with the shape of something else:
  // a date, an amount, a VAT ID, an IBAN or a postcode with its city.
  struct {
    const char* Text;
    bool Ok;
  } cases[] = {{"RE-2024/0815", true}, {"4711A", true},         {"2024-0815:", true},
               {"12", false},          {"12.03.2024", false},   {"1.234,56", false},
               {"1234,5", false},      {"DE123456789", false},  {"DE89370400440532013000", false},
               {"Rechnung", false},    {"-12345", false},       {"12345 Berlin", false},
               {"1234567890123456789012345678901", false}};
  for (const auto& c : cases) EXPECT_EQ(EiLooksLikeDocumentNumber(c.Text), c.Ok) << c.Text;
}

TEST(Recognize, CurrencyFromSymbolsNeverOverwrites) {
  // Three euro amounts outvote one "USD 5", but the disagreement lowers the confidence from 85 to
  // 60. A page without a currency leaves the field unset.
  struct {
    std::vector<std::string> Segments;
    const char* Code;
    int32_t Conf;
  } cases[] = {{{"100,00 €", "20,00 €", "Summe 120,00 €", "USD 5"}, "EUR", 60},
               {{"100,00 €", "20,00 €"}, "EUR", 85},
               {{"Total USD 100"}, "USD", 85},
               {{"keine Währung"}, "", 0}};
  for (const auto& c : cases) {
    TLayoutBuilder b;
    double y = 700;
    for (const std::string& s : c.Segments) b.Add(s, 50, y -= 20);
    TStepRun run(b);
    run.R->FindCurrencySymbol();
    EXPECT_EQ(run.F(fkCurrency).Value, c.Code);
    EXPECT_EQ(run.F(fkCurrency).Confidence, c.Conf);
    if (c.Conf) {
      // The source is the first segment that names the currency, which in these cases is also the
      // first on the page.
      EXPECT_EQ(run.F(fkCurrency).SourceText, c.Segments[0]);
    }
    run.R->FInv->SetManual(fkCurrency, "CHF");
    // The second run meets a value entered by hand and must leave it alone, although most of these
    // pages name another currency.
    run.R->FindCurrencySymbol();
    EXPECT_EQ(run.F(fkCurrency).Value, "CHF");
  }
}

// EiLocateFieldSources looks up values that have no place on the page yet, such as those entered
// by hand, and returns how many it found. EiFieldsRect then joins the places of several fields.
TEST(Recognize, LocateFieldSourcesAndFieldRects) {
  TLayoutBuilder b;
  b.Add("Muster GmbH", 50, 760).Add("RE-1", 50, 740).Add("Muster GmbH", 50, 720).Add("RE-1", 50, 700);
  b.Add("Berlin Mitte 380", 50, 680).Add("12345 Berlin", 50, 660).Add("Summe", 50, 640).Add("1.234,50", 300, 640);
  const auto layout = b.Build();
  TeiExtractedInvoice draft;
  draft.SetManual(fkSellerName, "Muster GmbH");
  draft.SetManual(fkNumber, "RE-1");
  draft.SetManual(fkDocumentType, "380");
  draft.SetManual(fkSellerCity, "Berlin");
  draft.SetManual(fkNetTotal, "1234.5");
  draft.SetRecognized(fkIssueDate, "2024-01-01", EiSourceOf(0, TeiRect::Create(1, 1, 2, 2)), "x", "r", 33);
  // The three are seller name, seller city and net total. The number is printed twice and stays
  // without a source, the type code is not taken from "Berlin Mitte 380", and the issue date
  // already has a source and is not counted.
  EXPECT_EQ(EiLocateFieldSources(layout.get(), &draft), 3);
  EXPECT_EQ(EiLocateFieldSources(nullptr, &draft), 0);
  EXPECT_EQ(EiLocateFieldSources(layout.get(), nullptr), 0);
  const auto& lines = layout->Pages()[0]->Lines();
  EXPECT_EQ(draft.Fields[fkSellerName].Source.R.Top, lines[0]->R.Top);  // the first of two
  EXPECT_EQ(draft.Fields[fkSellerName].Rule, "manual");
  EXPECT_FALSE(draft.Fields[fkNumber].Source.HasValue());  // twice: no source
  EXPECT_FALSE(draft.Fields[fkDocumentType].Source.HasValue());
  // "Berlin Mitte 380" stands higher on the page, but the segment with the postcode is the one
  // chosen.
  EXPECT_EQ(draft.Fields[fkSellerCity].SourceText, "12345 Berlin");
  // Amounts are matched by value and not by spelling: "1.234,50" is found for 1234.5, and the
  // stored value is not rewritten.
  EXPECT_EQ(draft.Fields[fkNetTotal].SourceText, "1.234,50");
  EXPECT_EQ(draft.Fields[fkNetTotal].Value, "1234.5");
  EXPECT_EQ(draft.Fields[fkIssueDate].Confidence, 33);

  TeiRect r;
  // Starts with a page that does not exist here, so the check for -1 proves that it is set when no
  // field has a source.
  int32_t page = 7;
  const TeiFieldKey none[] = {fkBuyerName, fkNumber};
  EiFieldsRect(draft, none, r, page);
  EXPECT_EQ(page, -1);
  EXPECT_TRUE(r.IsEmpty());
  // The number has no source and is passed over. The others lie on page 0, and the result reaches
  // from the seller name at the top to the issue date's hand-made rectangle at the bottom.
  const TeiFieldKey keys[] = {fkNumber, fkSellerName, fkNetTotal, fkIssueDate};
  EiFieldsRect(draft, keys, r, page);
  EXPECT_EQ(page, 0);
  EXPECT_EQ(r.Top, lines[0]->R.Top);
  EXPECT_EQ(r.Bottom, draft.Fields[fkIssueDate].Source.R.Bottom);

  // Exactly half is enough: a shift of 5 on a width of 10 leaves 50 of 100, a shift of 6 only 40.
  // An empty rectangle or one without width is never covered, although the last one lies inside
  // the first.
  struct {
    TeiRect A, B;
    bool Want;
  } covers[] = {{TeiRect::Create(0, 0, 10, 10), TeiRect::Create(5, 0, 15, 10), true},
                {TeiRect::Create(0, 0, 10, 10), TeiRect::Create(6, 0, 16, 10), false},
                {TeiRect::Create(0, 0, 10, 10), TeiRect::Empty(), false},
                {TeiRect::Create(0, 0, 10, 10), TeiRect::Create(2, 2, 2, 8), false}};
  for (const auto& c : covers) EXPECT_EQ(EiCoversHalf(c.A, c.B), c.Want);
}

TEST(RecognizeHostile, ManyLabelLinesHugeSegmentAndMetacharacters) {
  {
    TLayoutBuilder b;
    // Sixty lines to a page, 12 units apart, so 5000 labels fill 84 pages. All score alike; the
    // first one wins, and its rivals bring the capped 95 down to 70.
    for (int32_t i = 0; i < 5000; ++i)
      b.Add("Rechnungsnummer: R-" + std::to_string(i), 50, 800 - (i % 60) * 12, 10, false, i / 60);
    const auto layout = b.Build();
    const auto draft = EiRecognize(*layout, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(draft->Get(fkNumber), "R-0");
    EXPECT_EQ(draft->Fields[fkNumber].Confidence, 70);  // close rivals with other values
  }
  {
    // One segment of more than 1 MiB, full of characters that mean something in a pattern. The
    // recognition has to finish and still find the currency on the other line.
    std::string huge = "Rechnungsnummer: ";
    while (huge.size() < (1u << 20)) huge += "ab1(?:x)*+ [\\Q\\E] ";
    TLayoutBuilder b;
    b.Add(huge, 50, 700, 10).Add("Summe 10,00 €", 50, 600);
    const auto layout = b.Build();
    const auto draft = EiRecognize(*layout, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(draft->Get(fkCurrency), "EUR");
  }
  {  // a number full of metacharacters goes into a pattern only quoted
    const std::string number = R"(A.*+?^$()[]{}\Q\E-1)";
    TLayoutBuilder b;
    b.Add("Rechnungsnummer: " + number, 50, 700);
    const auto layout = b.Build();
    const auto draft = EiRecognize(*layout, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(draft->Get(fkNumber), number);
    // The second text holds a "\E", which would end a quoted stretch early, then a zero byte and a
    // line break. The zero byte is appended as a character, since inside a C string it would end
    // the text.
    for (const std::string& text : {number, std::string(R"q(x|y\E(?{)q") + '\0' + "\n"}) {
      const TRegEx8 re("^" + TRegEx8::Escape(text) + "$", roNone);
      EXPECT_TRUE(re.IsMatch(text));
      // The pattern is anchored at the start, so one more character in front must make it fail; a
      // quoting mistake that matched too much would show here.
      EXPECT_FALSE(re.IsMatch("A" + text));
    }
  }
}

}  // namespace

}  // namespace zefEInvoice_Recognize_test

namespace {

// Layouts whose invoice number, parties and amounts are easy to take from the wrong place: the
// stylesheet form of the German samples (party blocks that open with "Nummer : ..." and an
// identifier line), the same written with no-break spaces, labels in one column and values in
// the next, and a document of decimal commas among many dotted dates.
struct TLayoutCase {
  const char* Name;
  std::vector<std::tuple<std::string, double, double>> Lines;  // text, left, baseline
  std::string Number, Seller, Buyer, Gross;
};

}  // namespace

TEST(Recognize, KindsOfLayoutGiveNumberPartiesAndTotals) {
  // Takes the place of the blanks in the second case, where words have to be separated and labels
  // found as with plain blanks.
  const std::string nb = "\u00a0";
  // In the party blocks "Nummer" gives 549910, the party's own number, which must not replace the
  // one in the heading; nor may it or an identifier line become the party's name. In the last case
  // the dots of eleven dates must not outweigh the single comma of "380,00" when the decimal style
  // is chosen.
  const std::vector<TLayoutCase> cases = {
      {"stylesheet blocks",
       {{"Handelsrechnung Nr. 471102 vom 05.03.2018", 50, 760},
        {"Verkäufer:", 50, 700},
        {"Nummer        : 549910", 50, 688},
        {"Globale Nummer: 4000001123452 (GTIN)", 50, 676},
        {"Lieferant GmbH", 50, 664},
        {"Lieferantenstraße 20", 50, 652},
        {"DE 80333 München", 50, 640},
        {"Käufer/Leistungsempfänger:", 50, 600},
        {"Steuernummer : 201/113/40209", 50, 588},
        {"Kunden AG Mitte", 50, 576},
        {"Kundenstraße 15", 50, 564},
        {"DE 69876 Frankfurt", 50, 552},
        {"Bruttosumme  235,62", 300, 300}},
       "471102", "Lieferant GmbH", "Kunden AG Mitte", "235.62"},
      {"no-break spaces",
       {{"Handelsrechnung" + nb + "Nr." + nb + "471102" + nb + "vom" + nb + "05.03.2018", 50, 760},
        {"Verkäufer:", 50, 700},
        {"Nummer" + nb + nb + nb + nb + ":" + nb + "549910", 50, 688},
        {"Lieferant GmbH", 50, 676},
        {"Lieferantenstraße 20", 50, 664},
        {"DE 80333 München", 50, 652},
        {"Bruttosumme  235,62", 300, 300}},
       "471102", "Lieferant GmbH", "", "235.62"},
      {"labels beside values",
       {{"Handelsrechnung (380) Nr. 280081 vom 13.07.2018", 50, 760},
        {"Verkäufer", 50, 700},
        {"Nummer:", 50, 688}, {"549910", 300, 688},
        {"Name:", 50, 676}, {"Lieferant GmbH", 300, 676},
        {"Anschrift:", 50, 664}, {"Lieferantenstraße 20", 300, 664},
        {"DE 80333 München", 300, 652},
        {"Käufer", 50, 620},
        {"Name:", 50, 608}, {"Kunden AG Mitte", 300, 608},
        {"Anschrift:", 50, 596}, {"Kundenstraße 15", 300, 596},
        {"DE 69876 Frankfurt", 300, 584},
        {"Bruttosumme", 300, 300}, {"235,62", 450, 300}},
       "280081", "Lieferant GmbH", "Kunden AG Mitte", "235.62"},
      {"decimal commas among dates",
       {{"Rechnung Nr. R18-31 vom 03.10.2018", 50, 760},
        {"Termine: 11.09.2018; 14.09.2018; 19.09.2018; 24.09.2018; 27.09.2018", 50, 700},
        {"11.10.2018; 15.10.2018; 17.10.2018; 22.10.2018; 30.10.2018", 50, 688},
        {"Bruttosumme  380,00", 300, 300}},
       "R18-31", "", "", "380"},
  };
  for (const auto& c : cases) {
    TLayoutBuilder b;
    for (const auto& [text, left, baseline] : c.Lines) b.Add(text, left, baseline);
    const auto layout = b.Build();
    const auto draft = EiRecognize(*layout, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(draft->Get(fkNumber), c.Number) << c.Name;
    // An empty name in the table means that the party is not checked, not that it has to be empty.
    if (!c.Seller.empty()) {
      EXPECT_EQ(draft->Get(fkSellerName), c.Seller) << c.Name;
    }
    if (!c.Buyer.empty()) {
      EXPECT_EQ(draft->Get(fkBuyerName), c.Buyer) << c.Name;
    }
    EXPECT_EQ(draft->Get(fkGrossTotal), c.Gross) << c.Name;
    EXPECT_TRUE(draft->DecimalComma) << c.Name;
  }
}

// "Amount" over the quantities and "Total" over the line totals: quantity × price gives the
// totals, so the quantities are not taken for them.
TEST(Recognize, QuantitiesUnderAnAmountHeadingAreNoLineTotals) {
  TLayoutBuilder b;
  b.Add("Invoice # RE-508", 50, 760, 14, true);
  b.Add("Amount", 50, 600).Add("Product", 120, 600).Add("VAT", 330, 600).Add("Price", 400, 600).Add("Total", 480, 600);
  // Price times quantity gives each total, as in 400 x 0.79 = 316, and the totals add up to the
  // net total of 496. The price 0.025 fits only if its point is read as a decimal point and not as
  // a thousands mark.
  const struct {
    const char *Qty, *Name, *Price, *Total;
  } rows[] = {{"1.00", "Design (hours)", "160.00", "160.00"},
              {"400.00", "Ballons", "0.79", "316.00"},
              {"800.00", "Hot air (litres)", "0.025", "20.00"}};
  double y = 585;
  for (const auto& r : rows) {
    b.Add(r.Qty, 50, y).Add(r.Name, 120, y).Add("19%", 330, y).Add(r.Price, 400, y).Add(r.Total, 480, y);
    y -= 15;
  }
  b.Add("Net total: 496.00", 300, 500);
  const auto layout = b.Build();
  const auto draft = EiRecognize(*layout, nullptr, nullptr, nullptr, nullptr);
  // An ASSERT, because the loop below reads three lines by index and must not start with fewer.
  ASSERT_EQ(draft->Lines().size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    // Compared as decimals, so "1.00" on the page equals a stored "1".
    TeiDecimal q, t;
    ASSERT_TRUE(TeiDecimal::TryParse(rows[i].Qty, q));
    ASSERT_TRUE(TeiDecimal::TryParse(rows[i].Total, t));
    EXPECT_EQ(draft->Lines()[i]->Fields[lkQuantity].Decimal().Compare(q), 0) << i;
    EXPECT_EQ(draft->Lines()[i]->Fields[lkNetAmount].Decimal().Compare(t), 0) << i;
  }
}

// A row wrapped before its total (the amount alone on the line below): one item with its total.
TEST(Recognize, AmountOnTheLineBelowBelongsToTheRowAbove) {
  TLayoutBuilder b;
  b.Add("Rechnung Nr. 4711 vom 01.10.2018", 50, 760, 14, true);
  b.Add("Pos", 50, 600).Add("Beschreibung", 120, 600).Add("Nettopreis", 300, 600).Add("Menge", 380, 600);
  b.Add("Steuersatz", 430, 600).Add("Nettobetrag", 500, 600);
  const struct {
    const char *Pos, *Name, *Price, *Qty, *Total;
  } rows[] = {{"1", "Miettage", "86,5500", "2", "173,10"}, {"2", "Vollkasko", "23,1000", "2", "46,20"}};
  // Each total stands 11 units below its own row and 15 above the next one, under the heading of
  // the net amounts. It has to join the row above.
  double y = 585;
  for (const auto& r : rows) {
    b.Add(r.Pos, 50, y).Add(r.Name, 120, y).Add(r.Price, 300, y).Add(r.Qty, 390, y).Add("19 %", 440, y);
    b.Add(r.Total, 520, y - 11);
    y -= 26;
  }
  b.Add("Positionssumme  219,30", 380, 480);
  const auto layout = b.Build();
  const auto draft = EiRecognize(*layout, nullptr, nullptr, nullptr, nullptr);
  // Two rows and not four: an amount alone on its line must not become an item of its own.
  ASSERT_EQ(draft->Lines().size(), 2u);
  // The value is stored without trailing zeros, so the printed "173,10" reads 173.1.
  EXPECT_EQ(draft->Lines()[0]->Fields[lkNetAmount].Value, "173.1");
  EXPECT_EQ(draft->Lines()[1]->Fields[lkNetAmount].Value, "46.2");
}
