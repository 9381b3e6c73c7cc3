#include <gtest/gtest.h>

#include <map>

#include "learn/zefLearn.Answer.h"
#include "platform/rtl/zefRtl.SysUtils.h"

namespace {

using Terms = std::vector<std::string>;

TEST(AnswerEngine, NormalizesFoldsAndRewrites) {
  TzlAnswerEngine e;
  EXPECT_EQ(e.Normalize("Häuser"), e.Normalize("Haeuser"));
  EXPECT_EQ(e.Normalize("Häuser"), "haeuser");
  EXPECT_EQ(e.Normalize("Café"), "cafe");
  EXPECT_EQ(e.Normalize("É"), "e");          // lower-cased first, then folded
  EXPECT_EQ(e.Normalize("Straße"), "strasse");
  EXPECT_EQ(e.Normalize("Ωmega łódź"), "ωmega lodz");  // letters outside the table stay
  EXPECT_EQ(e.Normalize("  PDF/A-3b,,  ok? "), " pdf a 3b ok ");  // runs collapse, no trim
  EXPECT_EQ(e.Normalize("x²½"), "x²½");  // Unicode numbers are kept
  e.AddCompound("e-rechnung", "erechnung");  // rewrites see the text before punctuation goes
  e.AddCompound("(\\w+)-datei", "$1datei");
  EXPECT_EQ(e.Normalize("E-Rechnung als XML-Datei"), "erechnung als xmldatei");
}

TEST(AnswerEngine, StemsAndDropsStopWords) {
  struct Case {
    const char* word;
    const char* stem;
  } cases[] = {{"rechnungen", "rechn"}, {"seiten", "seit"}, {"daten", "date"}, {"haus", "haus"},
               {"drucker", "druck"},    {"kosten", "kost"}, {"hauses", "haus"}, {"buch", "buch"}};
  for (const auto& c : cases) EXPECT_EQ(TzlAnswerEngine::Stem(c.word), c.stem) << c.word;
  TzlAnswerEngine e;
  EXPECT_EQ(e.Terms("Wie kann ich die Rechnungen drucken?"), (Terms{"rechn", "druck"}));
  EXPECT_TRUE(e.Terms("Wie kann man das in der?").empty());
  e.AddDocument("k", "", "Drucken", "Seiten drucken", akHowTo);
  EXPECT_TRUE(e.Ask("wie kann man das in der", 5, nullptr).empty());
  EXPECT_TRUE(e.Ask("   ", 5, nullptr).empty());
}

TEST(AnswerEngine, OptimalStringAlignmentDistance) {
  struct Case {
    const char* a;
    const char* b;
    int32_t max;
    int32_t distance;
  } cases[] = {
      {"CA", "ABC", 3, 3},  // no edit inside a transposed pair
      {"ca", "ac", 2, 1},
      {"signatru", "signatur", 2, 1},
      {"kitten", "sitting", 3, 3},
      {"same", "same", 0, 0},
      {"", "abc", 5, 3},
      {"abcdef", "uvwxyz", 2, 3},  // a row above the bound stops early with max + 1
      {"a", "abcd", 1, 2},         // lengths too far apart
      {"häuser", "hauser", 1, 1},  // characters, not bytes
  };
  for (const auto& c : cases) EXPECT_EQ(ZlEditDistance(c.a, c.b, c.max), c.distance) << c.a << " / " << c.b;
}

TEST(AnswerEngine, CorrectsOnlyLongWordsWithoutDigits) {
  TzlAnswerEngine e;
  e.AddDocument("sig", "", "Signatur", "Haus signatur pruefen", akHowTo);
  e.AddDocument("sig2", "", "Stempel", "signatur stempel", akHowTo);
  EXPECT_EQ(e.CorrectedTerms("signatru"), (Terms{"signatru"}));  // no vocabulary before Build
  e.Build();
  struct Case {
    const char* question;
    Terms terms;
  } cases[] = {
      {"signatru", {"signatur"}},
      {"sgnatur", {"signatur"}},
      {"signat1r", {"signat1r"}},  // a digit: never corrected
      {"hous", {"hous"}},          // four letters: never corrected
      {"stemple", {"stempel"}},
      {"zzzzzzzz", {"zzzzzzzz"}},
  };
  for (const auto& c : cases) EXPECT_EQ(e.CorrectedTerms(c.question), c.terms) << c.question;
  // The plural of a short word the stemmer leaves alone is the word; an unknown one stays.
  TzlAnswerEngine pdf;
  pdf.AddDocument("merge", "", "Zwei PDF zusammenfügen", "PDF Dateien", akHowTo);
  pdf.Build();
  EXPECT_EQ(pdf.CorrectedTerms("PDFs IDs"), (Terms{"pdf", "ids"}));
  const auto hits = e.Ask("signatru haus", 5, nullptr);
  ASSERT_FALSE(hits.empty());
  EXPECT_EQ(hits[0].UnknownWords, "");
  EXPECT_EQ(e.Ask("signatur qwertz", 5, nullptr)[0].UnknownWords, "„qwertz“");
}

TEST(AnswerEngine, Bm25MatchesHandWorkedValues) {
  TzlAnswerEngine e;
  e.AddDocument("d0", "", "", "rot rot blau", akHowTo);
  e.AddDocument("d1", "", "", "rot gelb", akHowTo);
  e.AddDocument("d2", "", "", "lila gelb blau lila", akHowTo);
  // N = 3, average length 3; idf(rot) = ln(1.5 / 2.5 + 1), idf(lila) = ln(2.5 / 1.5 + 1).
  const auto rot = e.Bm25("rot");
  ASSERT_EQ(rot.size(), 3u);
  EXPECT_NEAR(rot[0], 0.64625499, 1e-7);
  EXPECT_NEAR(rot[1], 0.54421473, 1e-7);
  EXPECT_EQ(rot[2], 0.0);
  EXPECT_NEAR(e.Bm25("rot lila")[2], 1.23304249, 1e-7);
  // A synonym counts with weight 0.6.
  TzlAnswerEngine s;
  s.AddSynonyms("rot lila");
  s.AddDocument("d0", "", "", "rot rot blau", akHowTo);
  s.AddDocument("d1", "", "", "rot gelb", akHowTo);
  s.AddDocument("d2", "", "", "lila gelb blau lila", akHowTo);
  EXPECT_NEAR(s.Bm25("rot")[2], 0.6 * 1.23304249, 1e-7);
}

// Two documents that differ only in the rule under test.
struct TRulePair {
  TzlAnswerEngine e;
  TRulePair(TzlAnswerKind AKindA, TzlAnswerKind AKindB) {
    e.AddDocument("a", "Ablage", "Archiv", "Dateien dauerhaft sicher ablegen und finden", AKindA);
    e.AddDocument("b", "Ablage", "Archiv", "Dateien dauerhaft sicher ablegen und finden", AKindB);
    e.AddDocument("c", "Farben", "Farbraum", "Farben und Profile pruefen", akHowTo);
  }
  double ScoreOf(const std::string& AQuestion, const std::string& AKey) {
    for (const auto& h : e.Ask(AQuestion, 5, nullptr))
      if (h.Key == AKey) return h.Score;
    return 0;
  }
};

TEST(AnswerEngine, RankingRules) {
  // Equal documents: the first hit is Unsure; a clear winner is not.
  TRulePair same(akHowTo, akHowTo);
  auto hits = same.e.Ask("archiv dateien ablegen", 5, nullptr);
  ASSERT_GE(hits.size(), 2u);
  EXPECT_TRUE(hits[0].Unsure);
  EXPECT_FALSE(hits[1].Unsure);
  hits = same.e.Ask("farbraum profile", 5, nullptr);
  ASSERT_FALSE(hits.empty());
  EXPECT_EQ(hits[0].Key, "c");
  EXPECT_FALSE(hits[0].Unsure);
  // Mostly unknown words make the answer doubtful too.
  EXPECT_TRUE(same.e.Ask("farbraum qqqqq wwwww", 5, nullptr)[0].Unsure);

  // Knowledge entries rise for a definition question and sink otherwise.
  TRulePair kinds(akHowTo, akKnowledge);
  EXPECT_GT(kinds.ScoreOf("was ist ein archiv", "b"), kinds.ScoreOf("was ist ein archiv", "a"));
  EXPECT_LT(kinds.ScoreOf("archiv dateien", "b"), kinds.ScoreOf("archiv dateien", "a"));

  // A requirement none of whose stems is asked keeps 40 %.
  TRulePair req(akHowTo, akHowTo);
  req.e.SetRequire("b", {"Rechnungen", "Belege"});
  EXPECT_LT(req.ScoreOf("archiv dateien", "b"), req.ScoreOf("archiv dateien", "a"));
  EXPECT_NEAR(req.ScoreOf("archiv dateien belege", "b"), req.ScoreOf("archiv dateien belege", "a"), 0.05);
  req.e.SetRequire("unknown", {"x"});  // nothing happens

  // AMax bounds the list, and no hit is 0.05 or less.
  EXPECT_EQ(same.e.Ask("archiv dateien", 1, nullptr).size(), 1u);
  for (const auto& q : {"archiv", "farben", "dateien finden", "qqqqqq"})
    for (const auto& h : same.e.Ask(q, 10, nullptr)) EXPECT_GT(h.Score, 0.05) << q;
}

// Without titles the question's features never reached the classifier, whose 22 classes then
// stay below the 0.1 it needs; the final scores are BM25 and the rules alone, worked out here.
TEST(AnswerEngine, KnowledgeAndRequirementFactorsExactly) {
  TzlAnswerEngine e;
  e.AddDocument("h", "", "", "archiv dateien ablegen und suchen", akHowTo);
  e.AddDocument("k", "", "", "archiv dateien", akKnowledge);
  for (int i = 0; i < 20; ++i) e.AddDocument("f" + std::to_string(i), "", "Fuell" + std::to_string(i), "anderes thema", akHowTo);
  auto finalScores = [&](const std::string& q) {
    std::map<std::string, double> out;
    for (const auto& h : e.Ask(q, 30, nullptr)) out[h.Key] = h.Score;
    return out;
  };
  const auto bm = e.Bm25("archiv dateien");
  const double m = std::max(bm[0], bm[1]);
  auto plain = finalScores("archiv dateien");
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_NEAR(plain["h"], bm[0] / m, 1e-9);
  EXPECT_NEAR(plain["k"], bm[1] / m * 0.6, 1e-9);
  // A definition question: × 1.6 + 0.3, then everything divided by the new top score.
  const auto bmDef = e.Bm25("was ist archiv dateien");
  const double kDef = bmDef[1] / m * 1.6 + 0.3;
  const double top = std::max(kDef, bmDef[0] / m);
  auto def = finalScores("was ist archiv dateien");
  EXPECT_NEAR(def["k"], kDef / top, 1e-9);
  EXPECT_NEAR(def["h"], bmDef[0] / m / top, 1e-9);
  e.SetRequire("h", {"Belege", "Quittung"});
  EXPECT_NEAR(finalScores("archiv dateien")["h"], bm[0] / m * 0.4, 1e-9);
  EXPECT_NEAR(finalScores("archiv dateien quittung")["h"] , e.Bm25("archiv dateien quittung")[0] /
              std::max(e.Bm25("archiv dateien quittung")[0], e.Bm25("archiv dateien quittung")[1]), 1e-9);
  // Unsure exactly when the lead is below 0.06.
  const auto hits = e.Ask("archiv dateien", 2, nullptr);
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].Unsure, hits[0].Score - hits[1].Score < 0.06);
}

// A learner that is sure of one class.
class TFixedLearner : public IzlLearner {
 public:
  explicit TFixedLearner(std::string AClass) : FClass(std::move(AClass)) {}
  TzlPrediction Predict(const std::vector<TzlFeature>&) override { return {FClass, 1.0, {{FClass, 1.0}}}; }
  void Learn(const std::vector<TzlFeature>&, const std::string&, double, const std::string&) override {}
  std::vector<TzlContribution> Explain(const std::vector<TzlFeature>&, const std::string&) override { return {}; }
  std::vector<std::string> ClassNames() override { return {FClass}; }
  bool Ready() override { return true; }

 private:
  std::string FClass;
};

TEST(AnswerEngine, ClassifierQuestionsAndLearner) {
  TzlAnswerEngine e;
  e.AddDocument("print", "Drucken", "Seiten drucken", "Drucker waehlen und Seiten ausgeben", akHowTo);
  e.AddDocument("sign", "Signieren", "Dokument signieren", "Zertifikat waehlen und unterschreiben", akHowTo);
  e.AddQuestions("sign", "Wie unterschreibe ich digital?; ;Wie setze ich meine Unterschrift?");
  e.AddQuestions("missing", "ignored");
  e.Build();
  EXPECT_TRUE(e.Built());
  EXPECT_EQ(e.ExampleCount(), 4);  // two questions, two titles
  EXPECT_EQ(e.Ask("Unterschrift setzen", 5, nullptr)[0].Key, "sign");
  // The learner adds 1.5 × p even where BM25 finds nothing.
  TFixedLearner learner("print");
  const auto hits = e.Ask("voellig fremde woerter", 5, &learner);
  ASSERT_FALSE(hits.empty());
  EXPECT_EQ(hits[0].Key, "print");
  const auto f = e.Features("Seiten drucken");
  ASSERT_EQ(f.size(), 3u);
  EXPECT_EQ(f[0].Key, "w:seit");
  EXPECT_EQ(f[2].Key, "ww:seit_druck");
  e.AddDocument("more", "", "Neu", "neu", akHowTo);
  EXPECT_FALSE(e.Built());
  EXPECT_THROW(e.GetKey(7), EListError);
}

TEST(AnswerEngine, BadPatternsRaise) {
  TzlAnswerEngine e;
  e.AddCompound("(unclosed", "x");
  EXPECT_THROW(e.Normalize("text"), ERegularExpressionError);
  TzlAnswerEngine d;
  d.AddDocument("k", "", "Titel", "Text des Dokuments", akHowTo);
  d.SetDefinePattern("(a+)+$");
  EXPECT_THROW(d.Ask(std::string(40, 'a') + "!", 5, nullptr), ERegularExpressionError);
}

TEST(AnswerEngine, StripHtml) {
  EXPECT_EQ(ZlStripHtml("<p>A&amp;B</p>\n<p>x&nbsp;&lt;y&gt; &quot;z&quot; &#39;q&#39;</p>"), "A&B x <y> \"z\" 'q'");
  EXPECT_EQ(ZlStripHtml("  <br>  "), "");
  EXPECT_EQ(ZlStripHtml("&amp;lt;"), "<");  // decoded in a fixed order, "&amp;" first
}

TEST(AnswerEngine, OneMegabyteQuestionStaysBounded) {
  TzlAnswerEngine e;
  e.AddDocument("k", "", "Signatur", "Signatur pruefen", akHowTo);
  std::string q;
  for (int i = 0; q.size() < 1000000; ++i) q += "signatrux" + std::to_string(i % 7) + " wortfehlerx ";
  const auto hits = e.Ask(q, 5, nullptr);
  EXPECT_LE(hits.size(), 1u);
}

}  // namespace
