// Form calculations: the built-in evaluator behind a failing script host, number reading
// and writing, calculation order, and the script host on a chain.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/forms/zefPdf.FormDesign.h"
#include "tests/common/TestSupport.h"
#include "tests/pdf/FormOracle.h"

using namespace zef::test;
using zef::pdf::detail::PdfRunFormCalculationsWith;

namespace {

// The page is 800 high because Text places its rows between y 35 and y 780.
std::unique_ptr<TpdfDocument> OnePage() {
  auto doc = TpdfDocument::Create();
  doc->InsertPage(-1, TpdfRect::Create(0, 0, 400, 800));
  return doc;
}

// Shared by the tests of one run, so a field's row depends on how many fields came before it. No
// expectation may rest on a field's position.
int32_t Added = 0;

// Rows are 25 apart and 20 high, starting at y 760. The thirtieth lies at 760 - 25 * 29 = 35, and
// the next one returns to 760 and overlaps the first.
TpdfNewField Text(const std::string& AName, const std::string& AValue = "") {
  const double y = 760 - 25 * (Added++ % 30);
  TpdfNewField f = TpdfNewField::Create(ftText, AName, 0, TpdfRect::Create(10, y, 200, y + 20));
  f.Value = AValue;
  return f;
}

// ADecimals of -1 means no number format, so the result is stored as a plain number such as
// "1234.5". Operand names are passed on unchecked, which lets a test name a field that does not
// exist.
TpdfNewField Calculated(const std::string& AName, TpdfFieldCalc ACalc, std::vector<std::string> AOperands,
                        int32_t ADecimals = -1, const std::string& ACurrency = "") {
  TpdfNewField f = Text(AName);
  f.Calc = ACalc;
  f.CalcFields = std::move(AOperands);
  f.Decimals = ADecimals;
  f.Currency = ACurrency;
  return f;
}

std::string Value(TpdfDocument* ADoc, const std::string& AName) {
  for (const TpdfField& f : PdfReadFields(ADoc))
    if (f.FullName == AName) return f.Value;
  return "<none>";
}

int32_t FailingHost(TpdfDocument*) { throw EpdfError("Skript-Host nicht verfügbar"); }

// A host that stores one value before it fails.
int32_t HostFailingAfterAStore(TpdfDocument* ADoc) {
  // The filler is finished before the throw, so the value is already in the document when the host
  // fails.
  TpdfFormFiller filler(ADoc, nullptr);
  filler.SetText("note", "vom Skript");
  filler.Finish();
  // Not an EpdfError, unlike the one FailingHost throws: the fallback has to take over for other
  // exceptions too.
  throw std::runtime_error("mitten im Lauf");
}

// Returns the number of fields the evaluator wrote. An unchanged field is not counted, which is
// how the tests see that a calculation has settled.
int32_t Fallback(TpdfDocument* ADoc) { return PdfRunFormCalculationsWith(ADoc, FailingHost); }

}  // namespace

TEST(FormCalcTest, ParseAndFormatNumbers) {
  // With both separators present, the last one is the decimal sign. A repeated dot groups, so
  // "1.234.567" is 1234567, while a single dot is decimal: "1.234" reads as 1.234.
  const std::pair<const char*, double> reads[] = {
      {"1,234.56", 1234.56}, {"1.234,56", 1234.56}, {"-3,5", -3.5},           {"12 EUR", 12},
      {"1.234.567", 1234567}, {"1.234", 1.234},     {"1.244,50 EUR", 1244.5}, {"-0,50 EUR", -0.5},
  };
  for (const auto& [text, expected] : reads) {
    double v = 0;
    EXPECT_TRUE(PdfParseFormNumber(text, v)) << text;
    EXPECT_DOUBLE_EQ(v, expected) << text;
  }
  // Text without a digit is refused, and so is a minus between digits.
  for (const char* bad : {"abc", "", "-", "1-2", "EUR"}) {
    double v = 0;
    EXPECT_FALSE(PdfParseFormNumber(bad, v)) << bad;
  }
  // A field with the German format writes "1.234" for 1234: "." groups there.
  double v = 0;
  EXPECT_TRUE(zef::pdf::detail::PdfParseFormNumberAs("1.234", true, v));
  EXPECT_DOUBLE_EQ(v, 1234);

  struct TFormat {
    int32_t Decimals;
    const char* Currency;
    double Value;
    const char* Text;
  };
  // Halves round away from zero, so 2.5 gives "3". A negative count of decimals acts like 0, and a
  // huge one is capped instead of writing a million digits.
  const TFormat formats[] = {
      {0, "", 1234.4, "1.234"},          {2, "EUR", -0.5, "-0,50 EUR"},  {2, "", 1234567.891, "1.234.567,89"},
      {1, "€", 0.05, "0,1 €"},           {0, "", 0, "0"},                {-3, "", 2.5, "3"},
      {1000000, "", 1.5, "1,500000000000000"},
  };
  for (const TFormat& f : formats) EXPECT_EQ(PdfFormatFormNumber(f.Decimals, f.Currency, f.Value), f.Text) << f.Value;
}

TEST(FormCalcTest, EvaluatorBehindAFailingHost) {
  auto doc = OnePage();
  PdfAddField(doc.get(), Text("a", "1.234,50"));
  PdfAddField(doc.get(), Text("b", "10"));
  PdfAddField(doc.get(), Text("empty"));
  PdfAddField(doc.get(), Calculated("c", fcSum, {"a", "b"}, 2, "EUR"));
  // An empty operand counts as 0, so the product is 1234.5 * 0 = 0. An unknown operand is left out
  // instead, as the average shows.
  PdfAddField(doc.get(), Calculated("prd", fcProduct, {"a", "empty"}));
  PdfAddField(doc.get(), Calculated("avg", fcAverage, {"a", "b", "unbekannt"}, 2));
  PdfAddField(doc.get(), Calculated("min", fcMin, {"b", "a"}));
  PdfAddField(doc.get(), Calculated("max", fcMax, {"b", "a"}));
  PdfAddField(doc.get(), Calculated("nothing", fcSum, {"unbekannt"}));

  // Six fields are calculated but five are written: "nothing" has no known operand and keeps its
  // empty value.
  EXPECT_EQ(Fallback(doc.get()), 5);
  EXPECT_EQ(Value(doc.get(), "c"), "1.244,50 EUR");
  EXPECT_EQ(Value(doc.get(), "prd"), "0");
  // (1234.5 + 10) / 2 = 622.25, written with a comma because the field has a number format.
  EXPECT_EQ(Value(doc.get(), "avg"), "622,25");  // divided by the two known operands
  EXPECT_EQ(Value(doc.get(), "min"), "10");
  EXPECT_EQ(Value(doc.get(), "max"), "1234.5");
  EXPECT_EQ(Value(doc.get(), "nothing"), "");
  // Nothing changed since: the second run writes nothing.
  EXPECT_EQ(Fallback(doc.get()), 0);

  // What the host stored before it failed stays.
  PdfAddField(doc.get(), Text("note"));
  // The count leaves out what the host itself stored, so it is 0 although "note" has changed.
  EXPECT_EQ(PdfRunFormCalculationsWith(doc.get(), HostFailingAfterAStore), 0);
  EXPECT_EQ(Value(doc.get(), "note"), "vom Skript");

  TTempDir dir;
  doc->SaveToFile(dir.File("calc.pdf"));
  if (HaveOracle("qpdf")) {
    ExpectQpdfClean(dir.File("calc.pdf"));
    const TRunResult json = RunProgram({"qpdf", "--json", "--json-key=acroform", dir.File("calc.pdf")});
    EXPECT_NE(json.Output.find("\"value\": \"u:1.244,50 EUR\""), std::string::npos) << json.Output;
  }
}

TEST(FormCalcTest, ZeroDecimalChainAboveThousandAndCalculationOrder) {
  auto doc = OnePage();
  // c is listed in CO before b: one pass reads the b of before the pass.
  PdfAddField(doc.get(), Text("a", "1234.4"));
  PdfAddField(doc.get(), Calculated("c", fcSum, {"b"}, 0));
  PdfAddField(doc.get(), Calculated("b", fcSum, {"a"}, 0));
  PdfAddField(doc.get(), Text("big", "1.234.567"));
  PdfAddField(doc.get(), Calculated("d", fcSum, {"c", "big"}, 0, "EUR"));

  // The first pass takes the empty b as 0 for c, rounds 1234.4 to "1.234" for b, and adds 0 +
  // 1234567 for d.
  EXPECT_EQ(Fallback(doc.get()), 3);
  EXPECT_EQ(Value(doc.get(), "b"), "1.234");
  EXPECT_EQ(Value(doc.get(), "c"), "0");
  EXPECT_EQ(Value(doc.get(), "d"), "1.234.567 EUR");
  // Now c reads b as 1234 and d becomes 1234 + 1234567 = 1235801. The value of b is the same as
  // before, so only two fields are written.
  EXPECT_EQ(Fallback(doc.get()), 2);
  EXPECT_EQ(Value(doc.get(), "c"), "1.234");  // "1.234" of a German field is 1234, not 1.234
  EXPECT_EQ(Value(doc.get(), "d"), "1.235.801 EUR");
  EXPECT_EQ(Fallback(doc.get()), 0);
}

TEST(FormCalcTest, ScriptAsUtf8StreamAndWrongTarget) {
  auto doc = OnePage();
  PdfAddField(doc.get(), Text("Größe", "7"));
  PdfAddField(doc.get(), Text("summe"));
  TpdfDict* summe = PdfFindFieldDict(doc.get(), "summe");
  // Both quote styles must be understood, and the UTF-8 names must match the field. The operand is
  // listed twice and counts twice: 7 + 7 = 14.
  const std::string script = "AFSimple_Calculate(\"SUM\", new Array(\"Größe\", 'Größe'));";
  auto stream = std::make_unique<TpdfStream>(nullptr, TBytes(script.begin(), script.end()));
  auto action = std::make_unique<TpdfDict>();
  action->PutName("S", "JavaScript");
  action->Put("JS", doc->AddRef(std::move(stream)));
  auto aa = std::make_unique<TpdfDict>();
  aa->Put("C", std::move(action));
  summe->Put("AA", std::move(aa));
  // Carrying a script under AA is not enough: the calculation order in CO decides which fields are
  // calculated, so the hand-made field has to be entered there.
  PdfEnsureAcroForm(doc.get())->Put("CO", std::make_unique<TpdfArray>())->Add(
      std::make_unique<TpdfRef>(doc->ObjectNumber(summe), 0));

  EXPECT_EQ(PdfFieldActionScript(doc.get(), summe, "C"), script);
  EXPECT_EQ(PdfFieldActionScript(doc.get(), summe, "F"), "");
  EXPECT_EQ(PdfRunSimpleCalculations(doc.get()), 1);
  EXPECT_EQ(Value(doc.get(), "summe"), "14");

  // A calculated check box is no place for a number.
  TpdfNewField box = TpdfNewField::Create(ftCheckBox, "box", 0, TpdfRect::Create(250, 700, 270, 720));
  PdfAddField(doc.get(), box);
  TpdfDict* boxDict = PdfFindFieldDict(doc.get(), "box");
  // A dictionary owns its entries, so the box gets a copy of the actions instead of sharing those
  // of "summe".
  boxDict->Put("AA", summe->Get("AA")->Clone());
  doc->DictArray(PdfEnsureAcroForm(doc.get()), "CO")->Add(std::make_unique<TpdfRef>(doc->ObjectNumber(boxDict), 0));
  try {
    // The host fails first, then the evaluator meets the check box. Its own error must reach the
    // caller and not be swallowed like the host's.
    Fallback(doc.get());
    ADD_FAILURE() << "no error";
  } catch (const EpdfError& e) {
    EXPECT_EQ(e.Message(), "Feld \"box\" ist kein Textfeld.");
  }
}

TEST(FormCalcTest, ScriptHostRunsTheChain) {
  auto doc = OnePage();
  PdfAddField(doc.get(), Text("a", "1234.4"));
  PdfAddField(doc.get(), Calculated("b", fcSum, {"a"}, 0));
  PdfAddField(doc.get(), Calculated("c", fcSum, {"b", "a"}, 2, "EUR"));
  // One run is enough because b stands before c in the calculation order.
  EXPECT_EQ(PdfRunFormCalculations(doc.get()), 2);
  // The host keeps the number and shows it formatted.
  EXPECT_EQ(Value(doc.get(), "b"), "1234.4");
  // 1234.4 + 1234.4: the host adds the unrounded b, where the evaluator would have stored and read
  // back "1.234".
  EXPECT_EQ(Value(doc.get(), "c"), "2468.8");
  EXPECT_EQ(PdfRunFormCalculations(doc.get()), 0);
}
