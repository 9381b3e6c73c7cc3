// Invoice draft: exact totals, the issue list per target, the conversion that the validator
// and the writers (judged by xmllint) accept, and the JSON form with hostile input.
#include "einvoice/recognize/zefEInvoice.Extract.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <random>

#include "einvoice/syntax/zefEInvoice.Cii.h"
#include "einvoice/syntax/zefEInvoice.Ubl.h"
#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/model/zefEInvoice.Util.h"
#include "einvoice/validate/zefEInvoice.Validate.h"
#include "einvoice/syntax/zefEInvoice.Xml.h"
#include "platform/rtl/zefRtl.Json.h"
#include "tests/einvoice/EInvoiceTestSupport.h"

namespace zefEInvoice_Extract_test {

namespace {

using zef::test::RunProgram;

// Empty or unreadable text gives an empty decimal, so D("") serves as the expected value where
// nothing can be computed.
TeiDecimal D(const char* s) { return EiDecimalOf(s); }

void SetLine(TeiExtractedLine& L, std::initializer_list<std::pair<TeiLineKey, const char*>> AValues) {
  // Sets the listed fields and leaves the others alone, so calling it on a filled line changes
  // that line instead of replacing it.
  for (const auto& [k, v] : AValues) L.Fields[k] = TeiField::Manual(v);
}

std::vector<std::string> Details(const std::vector<TeiIssue>& AIssues) {
  std::vector<std::string> out;
  // Makes one comparable string per issue, such as "E missing/field:number": severity, code,
  // detail and, if the issue belongs to a header field, its name. The order is kept, so tests that
  // compare the whole list also pin the order of the checks.
  for (const TeiIssue& I : AIssues)
    out.push_back((I.Severity == isError ? "E " : "W ") + I.Code + "/" + I.Detail +
                  (I.HasField ? std::string(":") + EiFieldNames[I.Field] : std::string()));
  return out;
}

// A draft that every target accepts without errors.
void FillComplete(TeiExtractedInvoice& X) {
  // Currency, seller country and IBAN are deliberately not in their final form ("eur", "de",
  // blanks in the IBAN); the conversion has to tidy them. The totals at the end must match what
  // the lines and allowances below add up to, otherwise each test built on this draft would get
  // extra issues.
  const std::pair<TeiFieldKey, const char*> values[] = {
      {fkDocumentType, "380"},
      {fkNumber, "RE-2024-17"},
      {fkIssueDate, "2024-03-01"},
      {fkCurrency, "eur"},
      {fkBuyerReference, "991-12345-67"},
      {fkDeliveryDate, "2024-02-28"},
      {fkDueDate, "2024-03-31"},
      {fkPaymentTerms, "Zahlbar binnen 30 Tagen"},
      {fkIban, "DE89 3704 0044 0532 0130 00"},
      {fkBic, "COBADEFFXXX"},
      {fkAccountName, "Muster GmbH"},
      {fkSellerName, "Muster GmbH"},
      {fkSellerStreet, "Hauptstraße 1"},
      {fkSellerPostCode, "10115"},
      {fkSellerCity, "Berlin"},
      {fkSellerCountry, "de"},
      {fkSellerVatId, "DE123456789"},
      {fkSellerEmail, "rechnung@muster.de"},
      {fkSellerPhone, "+49 30 123456"},
      {fkSellerContact, "Erika Muster"},
      {fkSellerElectronicAddress, "rechnung@muster.de"},
      {fkBuyerName, "Stadt Beispiel"},
      {fkBuyerStreet, "Rathausplatz 2"},
      {fkBuyerPostCode, "20095"},
      {fkBuyerCity, "Hamburg"},
      {fkBuyerCountry, "DE"},
      {fkBuyerElectronicAddress, "0204:991-12345-67"},
      {fkNetTotal, "200.00"},
      {fkTaxTotal, "35.60"},
      {fkGrossTotal, "235.60"},
      {fkPayable, "235.60"},
  };
  for (const auto& [k, v] : values) X.SetManual(k, v);
  // The first line is 2 × 90 = 180.00 at 19 %, which gives 34.20 tax.
  SetLine(*X.AddLine(), {{lkDescription, "Beratung"}, {lkQuantity, "2"}, {lkUnit, "HUR"}, {lkUnitPrice, "90"},
                         {lkVatRate, "19"}});
  // Discount and charge cancel out, as the minus of the discount is ignored: 20 - 2 + 2 = 20.00 at
  // 7 %, which gives 1.40 tax. With the first line that makes 200.00 net, 35.60 tax and 235.60
  // gross.
  SetLine(*X.AddLine(), {{lkDescription, "Fachbuch"}, {lkQuantity, "1"}, {lkUnit, "C62"}, {lkUnitPrice, "20"},
                         {lkVatRate, "7"}, {lkDiscount, "-2"}, {lkCharge, "2"}});
  // An allowance and a charge of 10 at the same rate also cancel out, so both paths are used
  // without moving the totals. The leading flag is true for a charge.
  X.Allowances().push_back({false, TeiField::Manual("10"), "Treuerabatt", TeiField::Manual("19")});
  X.Allowances().push_back({true, TeiField::Manual("10"), "Versand", TeiField::Manual("19")});
}

// ------------------------------------------------------------------------------------------
// Model

TEST(ExtractModel, LineNetCases) {
  // The net is quantity × price / base quantity, less the discount, plus the charge. For 3 × 250
  // per 100 that is 7.50; a base quantity of 0 counts as 1. A discount is subtracted whatever its
  // sign, while a charge keeps its sign, so -5 lowers the net in both cases. Halves round away
  // from zero: 0.005 gives 0.01 and -0.005 gives -0.01. A missing or unreadable quantity or price
  // gives an empty result, not zero.
  struct TCase {
    std::initializer_list<std::pair<TeiLineKey, const char*>> Values;
    const char* Net;  // "" for empty
  } cases[] = {
      {{{lkQuantity, "3"}, {lkUnitPrice, "19.99"}}, "59.97"},
      {{{lkQuantity, "3"}, {lkUnitPrice, "250"}, {lkBaseQuantity, "100"}}, "7.50"},
      {{{lkQuantity, "3"}, {lkUnitPrice, "19.99"}, {lkBaseQuantity, "0"}}, "59.97"},
      {{{lkQuantity, "1"}, {lkUnitPrice, "20"}, {lkDiscount, "-5"}}, "15"},
      {{{lkQuantity, "1"}, {lkUnitPrice, "20"}, {lkDiscount, "5"}}, "15"},
      {{{lkQuantity, "1"}, {lkUnitPrice, "20"}, {lkCharge, "-5"}}, "15"},
      {{{lkQuantity, "1"}, {lkUnitPrice, "20"}, {lkCharge, "5"}}, "25"},
      {{{lkQuantity, "0.333"}, {lkUnitPrice, "0.015"}}, "0.00"},
      {{{lkQuantity, "1"}, {lkUnitPrice, "0.005"}}, "0.01"},
      {{{lkQuantity, "1"}, {lkUnitPrice, "-0.005"}}, "-0.01"},
      {{{lkUnitPrice, "20"}}, ""},
      {{{lkQuantity, "1"}, {lkUnitPrice, "1,5"}}, ""},
  };
  for (const TCase& c : cases) {
    TeiExtractedLine L;
    SetLine(L, c.Values);
    EXPECT_EQ(L.ComputedNet(), D(c.Net)) << c.Net;
  }
}

TEST(ExtractModel, TotalsAndTaxPerRate) {
  TeiExtractedInvoice X;
  // A draft without lines totals zero, not empty.
  EXPECT_EQ(X.ComputedLineTotal(), D("0"));
  EXPECT_EQ(X.ComputedTaxTotal(), D("0"));
  for (int i = 0; i < 3; ++i) SetLine(*X.AddLine(), {{lkNetAmount, "0.03"}, {lkVatRate, "19"}});
  EXPECT_EQ(X.ComputedTaxTotal(), D("0.02"));  // 0.09 × 19 % = 0.0171, not 3 × 0.01
  // A recognised net amount wins over quantity × price; "19.0" shares the 19 % group.
  SetLine(*X.AddLine(), {{lkNetAmount, "100"}, {lkQuantity, "9"}, {lkUnitPrice, "10"}, {lkVatRate, "19.0"}});
  SetLine(*X.AddLine(), {{lkQuantity, "1"}});  // adds nothing
  EXPECT_EQ(X.ComputedLineTotal(), D("100.09"));
  EXPECT_EQ(X.ComputedTaxTotal(), D("19.02"));
  // The minus of the allowance is ignored and it counts as 10. The unreadable "x" is passed over.
  // The net is then 100.09 - 10 + 5 = 95.09, and the allowances change the tax base of their own
  // rate.
  X.Allowances().push_back({false, TeiField::Manual("-10"), "", TeiField::Manual("19")});
  X.Allowances().push_back({true, TeiField::Manual("5"), "", TeiField::Manual("19.00")});
  X.Allowances().push_back({true, TeiField::Manual("x"), "", TeiField::Manual("19")});
  EXPECT_EQ(X.ComputedAllowanceTotal(), D("10"));
  EXPECT_EQ(X.ComputedChargeTotal(), D("5"));
  EXPECT_EQ(X.ComputedNetTotal(), D("95.09"));
  EXPECT_EQ(X.ComputedTaxTotal(), D("18.07"));  // 95.09 × 19 % = 18.0671
  EXPECT_EQ(X.ComputedGrossTotal(), D("113.16"));
  EXPECT_EQ(X.ComputedPayable(), D("113.16"));
  // The prepaid amount is subtracted and the rounding added: 113.16 - 100 + 0.01 = 13.17.
  X.SetManual(fkPrepaid, "100");
  X.SetManual(fkRounding, "0.01");
  EXPECT_EQ(X.ComputedPayable(), D("13.17"));
}

TEST(ExtractModel, AmountTextAndRateCategory) {
  // The display form has a decimal comma, grouping points and two decimals, rounded half away from
  // zero: -123456.005 becomes "-123.456,01". An empty decimal stays empty text and does not turn
  // into "0,00".
  const std::pair<const char*, const char*> amounts[] = {
      {"1234567.891", "1.234.567,89"}, {"-0.5", "-0,50"}, {"999", "999,00"}, {"1000", "1.000,00"},
      {"-123456.005", "-123.456,01"},  {"0", "0,00"},     {"", ""},
  };
  for (const auto& [in, out] : amounts) EXPECT_EQ(EiAmountText(D(in)), out) << in;
  // The category follows from the number and not its spelling, so "0.00" counts as zero. Without a
  // rate there is no category to derive.
  EXPECT_EQ(EiRateCategory(D("0.00")), "Z");
  EXPECT_EQ(EiRateCategory(D("7")), "S");
  EXPECT_EQ(EiRateCategory(TeiDecimal::Empty()), "");
  TeiFieldKey k{};
  // Field names are matched with their exact case; "Number" is not "number".
  EXPECT_TRUE(EiFieldKeyByName("payable", k));
  EXPECT_EQ(k, fkPayable);
  EXPECT_FALSE(EiFieldKeyByName("Number", k));
  // The confidence is limited to 0 to 100 when a recognised field is created. Loading from JSON
  // does not do this.
  EXPECT_EQ(TeiField::Recognized("x", EiNoSource(), "", "r", 250).Confidence, 100);
  EXPECT_EQ(TeiField::Recognized("x", EiNoSource(), "", "r", -3).Confidence, 0);
}

TEST(ExtractModel, SetManualKeepsOrDropsTheSource) {
  TeiExtractedInvoice X;
  const TeiFieldSource src = EiSourceOf(0, TeiRect::Create(10, 10, 100, 20));
  X.SetRecognized(fkSellerName, "Muster GmbH", src, "Firma MUSTER GMBH", "label", 80);
  // 1.0 is a marker that no current time can equal, so any new time stamp shows up as a change.
  X.Modified = 1.0;
  // Entering the recognised value again confirms it: the field becomes manual with full confidence
  // but keeps its place on the page.
  X.SetManual(fkSellerName, "Muster GmbH");
  EXPECT_EQ(X.Fields[fkSellerName].Source, src);
  EXPECT_EQ(X.Fields[fkSellerName].Rule, "manual");
  EXPECT_EQ(X.Fields[fkSellerName].Confidence, 100);
  EXPECT_NE(X.Modified, 1.0);
  X.Modified = 1.0;
  X.SetManual(fkSellerName, "Muster GmbH");  // same manual value: nothing changes
  EXPECT_EQ(X.Modified, 1.0);
  X.SetManual(fkSellerName, "  ");  // blank keeps the place
  EXPECT_EQ(X.Fields[fkSellerName].Source, src);
  EXPECT_EQ(X.Fields[fkSellerName].Value, "  ");
  // A different value no longer belongs to the recognised place, so the source and its text are
  // dropped.
  X.SetManual(fkSellerName, "Other AG");
  EXPECT_EQ(X.Fields[fkSellerName].Source.Page, -1);
  EXPECT_EQ(X.Fields[fkSellerName].SourceText, "");
  // A later recognition overwrites a manual entry; SetRecognized does not protect it.
  X.SetRecognized(fkSellerName, "Neu", src, "Neu", "label", 70);
  EXPECT_EQ(X.Fields[fkSellerName].State, fsRecognized);
  EXPECT_EQ(X.Get(fkNumber), "");

  TeiExtractedInvoice Y;
  FillComplete(X);
  X.AddLine()->Note = "n";
  // Assign copies the lines into objects of their own, so editing one draft leaves the other
  // alone. The time stamp is copied too, not renewed.
  Y.Assign(X);
  ASSERT_EQ(Y.Lines().size(), X.Lines().size());
  EXPECT_EQ(Y.Lines()[0]->Fields, X.Lines()[0]->Fields);
  EXPECT_NE(Y.Lines()[0].get(), X.Lines()[0].get());
  EXPECT_EQ(Y.Fields, X.Fields);
  EXPECT_EQ(Y.Allowances(), X.Allowances());
  EXPECT_EQ(Y.Modified, X.Modified);
}

// Random drafts against Python's decimal (ROUND_HALF_UP) as the independent judge.
TEST(ExtractModel, TotalsMatchPythonDecimal) {
  ZEF_REQUIRE(zef::test::HavePython(), "python3");
  // The fixed seed produces the same drafts on each run with the same standard library, so the
  // draft number in a failure message can be looked up again.
  std::mt19937 rng(89);
  // Builds the number as text with exactly the wanted decimals, so trailing zeros and forms like
  // "-0.00" occur as well. A signed number is negative about half of the time.
  auto num = [&rng](int AMaxInt, int ADecimals, bool ASigned) {
    std::string s = std::to_string(std::uniform_int_distribution<int>(0, AMaxInt)(rng));
    if (ADecimals > 0) {
      s += ".";
      for (int i = 0; i < ADecimals; ++i) s += char('0' + rng() % 10);
    }
    return (ASigned && rng() % 2 ? "-" : "") + s;
  };
  const char* rates[] = {"19", "7", "0", "19.00", "5.5"};
  zef::test::TTempDir dir;
  std::string input;
  std::vector<std::unique_ptr<TeiExtractedInvoice>> drafts;
  for (int d = 0; d < 200; ++d) {
    auto X = std::make_unique<TeiExtractedInvoice>();
    const int lines = 1 + rng() % 6;
    for (int i = 0; i < lines; ++i) {
      TeiExtractedLine* L = X->AddLine();
      L->Fields[lkQuantity] = TeiField::Manual(num(50, rng() % 4, false));
      L->Fields[lkUnitPrice] = TeiField::Manual(num(500, rng() % 5, rng() % 5 == 0));
      // The range includes zero, so some drafts also go through the case of a base quantity of 0.
      if (rng() % 3 == 0) L->Fields[lkBaseQuantity] = TeiField::Manual(num(100, rng() % 2, false));
      if (rng() % 3 == 0) L->Fields[lkDiscount] = TeiField::Manual(num(20, rng() % 3, true));
      if (rng() % 4 == 0) L->Fields[lkCharge] = TeiField::Manual(num(20, rng() % 3, true));
      if (rng() % 4 == 0) L->Fields[lkNetAmount] = TeiField::Manual(num(900, rng() % 3, true));
      // "19" and "19.00" are both in the list, which makes lines of equal rate and different
      // spelling meet in one tax group. About one line in eight has no rate.
      if (rng() % 8 != 0) L->Fields[lkVatRate] = TeiField::Manual(rates[rng() % 5]);
    }
    for (int i = rng() % 3; i > 0; --i)
      X->Allowances().push_back({rng() % 2 == 0, TeiField::Manual(num(30, rng() % 3, true)), "",
                                 TeiField::Manual(rates[rng() % 5])});
    if (rng() % 2) X->SetManual(fkPrepaid, num(100, 2, false));
    // Whole part 0 with two random decimals gives a rounding between -0.99 and 0.99.
    if (rng() % 2) X->SetManual(fkRounding, num(0, 2, true));
    // The drafts are separated by the control character 0x1E on a line of its own. JSON does not
    // allow it unescaped inside a string, so it cannot be mistaken for draft content.
    input += X->SaveToString() + "\n\x1e\n";
    drafts.push_back(std::move(X));
  }
  zef::test::WriteText(dir.File("drafts.txt"), input);
  const auto r = RunProgram({"/usr/bin/python3", zef::test::EinvoiceTestDir() + "/draft_totals_oracle.py",
                             dir.File("drafts.txt")});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  std::vector<std::string> rows;
  size_t pos = 0;
  while (pos < r.Output.size()) {
    const size_t nl = r.Output.find('\n', pos);
    // If the last row has no line break, nl is npos and the count is larger than the rest; substr
    // then takes what is left, and pos moves to the end of the output.
    rows.push_back(r.Output.substr(pos, nl - pos));
    pos = nl == std::string::npos ? r.Output.size() : nl + 1;
  }
  // The rows are matched to the drafts by position, so a different count ends the test before any
  // index is used.
  ASSERT_EQ(rows.size(), drafts.size());
  for (size_t i = 0; i < drafts.size(); ++i) {
    const auto& X = *drafts[i];
    // The seven totals have to stand in the same order as in the script's rows, from the line
    // total to the payable amount, each with two decimals.
    const std::string ours = X.ComputedLineTotal().ToString(2) + " " + X.ComputedAllowanceTotal().ToString(2) + " " +
                             X.ComputedChargeTotal().ToString(2) + " " + X.ComputedNetTotal().ToString(2) + " " +
                             X.ComputedTaxTotal().ToString(2) + " " + X.ComputedGrossTotal().ToString(2) + " " +
                             X.ComputedPayable().ToString(2);
    EXPECT_EQ(ours, rows[i]) << "draft " << i;
  }
}

// ------------------------------------------------------------------------------------------
// Issues

TEST(ExtractIssues, EmptyDraftPerTarget) {
  TeiExtractedInvoice X;
  // These ten fields are errors for each target. The strings are in the order in which the issues
  // are reported, because the lists are compared as a whole.
  const std::vector<std::string> required = {
      "E missing/field:number",     "E missing/field:issueDate",     "E missing/field:currency",
      "E missing/field:sellerName", "E missing/field:sellerCountry", "E missing/field:buyerName",
      "E missing/field:buyerCountry", "E missing/field:netTotal",    "E missing/field:grossTotal",
      "E missing/field:payable"};
  std::vector<std::string> xr = {"E missing/field:documentType"};
  xr.insert(xr.end(), required.begin(), required.end());
  // The copy is taken before the XRechnung entries are added. From here the lists part: an
  // incomplete seller address is an error for XRechnung but a warning for ZUGFeRD, and the
  // contact, reference and payment checks exist for XRechnung alone.
  std::vector<std::string> zf = xr;
  xr.insert(xr.end(), {"E missing/sellerTaxOrVat:sellerVatId", "E missing/sellerAddress:sellerCity",
                       "W missing/buyerAddress:buyerCity", "E missing/xrBuyerRef:buyerReference",
                       "E missing/xrSellerEmail:sellerEmail", "W missing/xrSellerContact:sellerContact",
                       "W missing/xrSellerPhone:sellerPhone",
                       "W missing/xrSellerElectronic:sellerElectronicAddress",
                       "W missing/xrBuyerElectronic:buyerElectronicAddress", "E missing/xrPayment:iban",
                       "E missing/noLines"});
  zf.insert(zf.end(), {"E missing/sellerTaxOrVat:sellerVatId", "W missing/sellerAddress:sellerCity",
                       "W missing/buyerAddress:buyerCity", "E missing/noLines"});
  EXPECT_EQ(Details(X.Issues(etXRechnungUbl)), xr);
  EXPECT_EQ(Details(X.Issues(etXRechnungCii)), xr);
  EXPECT_EQ(Details(X.Issues(etZugferd)), zf);
  const auto list = X.Issues(etXRechnungUbl);
  // The document type and the ten required fields take places 0 to 10, so 11 is the tax number and
  // 12 the seller address. The address text names its rule for XRechnung only.
  EXPECT_EQ(list[1].Text, "Rechnungsnummer fehlt.");
  EXPECT_EQ(list[12].Text, "Verkäufer: Anschrift unvollständig (PLZ, Ort; BR-DE-3/4).");
  EXPECT_EQ(X.Issues(etZugferd)[12].Text, "Verkäufer: Anschrift unvollständig (PLZ, Ort).");
  // Missing lines concern the draft as a whole, so the issue points neither to a line nor to a
  // field.
  EXPECT_EQ(list.back().Line, -1);
  EXPECT_FALSE(list.back().HasField);
}

TEST(ExtractIssues, CompleteDraftHasNoErrors) {
  TeiExtractedInvoice X;
  FillComplete(X);
  for (TeiTarget t : {etXRechnungUbl, etXRechnungCii, etZugferd}) {
    EXPECT_FALSE(X.HasErrors(t)) << testing::PrintToString(Details(X.Issues(t)));
    // The list has to be free of warnings as well, not just of errors. The next test relies on
    // this: whatever it finds after a change was caused by that change.
    EXPECT_TRUE(X.Issues(t).empty()) << testing::PrintToString(Details(X.Issues(t)));
  }
}

// One row per step: the smallest change to a complete draft that triggers it.
TEST(ExtractIssues, EachStepWithItsText) {
  struct TCase {
    std::function<void(TeiExtractedInvoice&)> Change;
    std::string Text;
    std::vector<std::string> Args;
    int32_t Line;
  };
  // Gives the row functions the first line of the draft, which is 2 × 90. It captures nothing, so
  // each row can hold its own copy.
  auto line0 = [](TeiExtractedInvoice& X) -> TeiExtractedLine& { return *X.Lines()[0]; };
  // Args repeats the pieces inserted into the text, already formatted: a net of 180.01 against 2 ×
  // 90 gives "180,01" and "180,00". Texts count lines from 1 while Line counts from 0, so
  // "Position 1" goes with 0; -1 means the whole draft. A confidence of 59 lies just below the
  // limit for being certain.
  const TCase cases[] = {
      {[](auto& X) { X.VatCategory = "E"; X.VatExemptionReason = " "; },
       "Steuerbefreiung: Befreiungsgrund fehlt (z. B. „Kleinunternehmer gemäß § 19 UStG“).", {}, -1},
      {[](auto& X) { X.NeedsOcr = true; X.ClearLines(); },
       "Das Dokument enthält keine Textebene. Texterkennung (OCR) oder manuelle Erfassung nötig.", {}, -1},
      {[](auto& X) { X.Fields[fkDocumentType] = TeiField::Unset(); }, "Dokumentart fehlt (Rechnung oder Gutschrift).", {}, -1},
      {[](auto& X) { X.SetManual(fkDocumentType, "380 "); },
       "Dokumentart 380  wird nicht unterstützt (nur Rechnung 380 und Gutschrift 381). Anzahlungs-, Schluss- und "
       "Korrekturrechnungen bitte manuell behandeln.",
       {"380 "}, -1},
      {[](auto& X) { X.SetManual(fkNumber, ""); }, "Rechnungsnummer fehlt.", {}, -1},
      {[](auto& X) { X.SetRecognized(fkBuyerEmail, "a@b.de", EiNoSource(), "Mail: a@b.de", "r", 59); },
       "Käufer: E-Mail: unsicher erkannt („Mail: a@b.de“, 59 %).", {"Mail: a@b.de", "59"}, -1},
      {[](auto& X) { X.SetManual(fkPrepaid, "1,5"); }, "Anzahlung: kein gültiger Betrag.", {}, -1},
      {[](auto& X) { X.SetManual(fkDueDate, "31.03.2024"); }, "Fällig am: kein gültiges Datum (JJJJ-MM-TT).", {}, -1},
      {[](auto& X) { X.SetManual(fkSellerVatId, ""); }, "Verkäufer: USt-IdNr. oder Steuernummer fehlt (BR-CO-26).", {}, -1},
      {[](auto& X) { X.SetManual(fkSellerPostCode, ""); }, "Verkäufer: Anschrift unvollständig (PLZ, Ort; BR-DE-3/4).", {}, -1},
      {[](auto& X) { X.SetManual(fkBuyerCity, ""); }, "Käufer: Anschrift unvollständig (PLZ, Ort).", {}, -1},
      {[](auto& X) { X.SetManual(fkBuyerReference, ""); }, "XRechnung: Käuferreferenz (Leitweg-ID) fehlt (BR-DE-15).", {}, -1},
      {[](auto& X) { X.SetManual(fkSellerEmail, ""); }, "XRechnung: E-Mail des Verkäufers fehlt (BR-DE-6 Kontakt).", {}, -1},
      {[](auto& X) { X.SetManual(fkSellerContact, ""); }, "XRechnung: Ansprechpartner des Verkäufers fehlt (BR-DE-2).", {}, -1},
      {[](auto& X) { X.SetManual(fkSellerPhone, ""); }, "XRechnung: Telefon des Verkäufers fehlt (BR-DE-5).", {}, -1},
      {[](auto& X) { X.SetManual(fkSellerElectronicAddress, ""); }, "XRechnung: elektronische Adresse des Verkäufers fehlt.", {}, -1},
      {[](auto& X) { X.SetManual(fkBuyerElectronicAddress, ""); }, "XRechnung: elektronische Adresse des Käufers fehlt.", {}, -1},
      {[](auto& X) { X.SetManual(fkIban, ""); }, "XRechnung: Zahlungsangaben fehlen (IBAN oder Zahlungsart, BR-DE-1).", {}, -1},
      {[line0](auto& X) { line0(X).Uncertain = true; line0(X).Note = "Spalten verschoben"; },
       "Position 1: Zuordnung unsicher – Spalten verschoben.", {"Spalten verschoben"}, 0},
      {[line0](auto& X) { line0(X).Fields[lkDescription] = TeiField::Manual(" "); }, "Position 1: Bezeichnung fehlt.", {}, 0},
      {[line0](auto& X) { line0(X).Fields[lkUnit] = TeiField::Unset(); },
       "Position 1: Einheit fehlt (z. B. C62 Stück, HUR Stunde).", {}, 0},
      {[line0](auto& X) { line0(X).Fields[lkVatRate] = TeiField::Unset(); },
       "Position 1: Steuersatz fehlt (bei Rechnungen ohne Umsatzsteuer: Steuerkategorie wählen).", {}, 0},
      {[line0](auto& X) { line0(X).Fields[lkBaseQuantity] = TeiField::Manual("1 Stk"); },
       "Position 1: Preisbasis ist keine Zahl.", {"baseQuantity"}, 0},
      {[line0](auto& X) { line0(X).Fields[lkNetAmount] = TeiField::Manual("180.01"); },
       "Position 1: Netto erkannt 180,01, berechnet 180,00 (Menge × Preis).", {"180,01", "180,00"}, 0},
      {[](auto& X) { X.SetManual(fkSellerVatId, "DE1"); }, "Verkäufer: USt-IdNr. ist zu kurz.", {}, -1},
      {[](auto& X) { X.SetManual(fkNetTotal, "1190"); }, "Nettobetrag: erkannt 1.190,00, berechnet 200,00.",
       {"1.190,00", "200,00"}, -1},
  };
  for (const TCase& c : cases) {
    // Each row starts from a new complete draft, so the changes do not add up.
    TeiExtractedInvoice X;
    FillComplete(X);
    c.Change(X);
    const auto list = X.Issues(etXRechnungUbl);
    // The issue is searched by its text because one change may raise several. Removing the lines,
    // for example, also leaves the totals without a basis.
    const auto hit = std::find_if(list.begin(), list.end(), [&c](const TeiIssue& I) { return I.Text == c.Text; });
    ASSERT_NE(hit, list.end()) << c.Text << "\n" << testing::PrintToString(Details(list));
    EXPECT_EQ(hit->Args, c.Args) << c.Text;
    EXPECT_EQ(hit->Line, c.Line) << c.Text;
  }
}

TEST(ExtractIssues, Subtleties) {
  TeiExtractedInvoice X;
  FillComplete(X);
  // Confidence 60 is sure enough; manual fields are never uncertain.
  X.SetRecognized(fkBuyerEmail, "a@b.de", EiNoSource(), "a@b.de", "r", 60);
  // An empty value is reported as missing and not also as uncertain, even with a confidence of 10.
  X.SetRecognized(fkNumber, "", EiNoSource(), "", "r", 10);  // only "missing"
  auto list = X.Issues(etZugferd);
  ASSERT_EQ(list.size(), 1u) << testing::PrintToString(Details(list));
  EXPECT_EQ(list[0].Text, "Rechnungsnummer fehlt.");
  // A net of 100.004 rounds to the computed 100.00; a quantity that is no number gives two issues.
  TeiExtractedInvoice Y;
  FillComplete(Y);
  // The first line now counts 100.00 instead of 180.00. The totals below follow: 120 net, and
  // 19.00 + 1.40 = 20.40 tax. The recognised net is compared after rounding to cents, so 100.004
  // raises no issue.
  SetLine(*Y.Lines()[0], {{lkQuantity, "1"}, {lkUnitPrice, "100"}, {lkNetAmount, "100.004"}});
  Y.SetManual(fkNetTotal, "120");
  Y.SetManual(fkTaxTotal, "20.40");
  Y.SetManual(fkGrossTotal, "140.40");
  Y.SetManual(fkPayable, "140.40");
  EXPECT_TRUE(Y.Issues(etZugferd).empty()) << testing::PrintToString(Details(Y.Issues(etZugferd)));
  // The net amount of 20 stands in for the product that "zwei" makes impossible. The totals
  // therefore stay right, and the two issues about the quantity are the only ones left.
  Y.Lines()[1]->Fields[lkNetAmount] = TeiField::Manual("20");
  Y.Lines()[1]->Fields[lkQuantity] = TeiField::Manual("zwei");
  EXPECT_EQ(Details(Y.Issues(etZugferd)), (std::vector<std::string>{"E missing/quantity", "E format/notNumber"}));
  // An exemption category covers lines without rate.
  Y.Lines()[1]->Fields[lkQuantity] = TeiField::Manual("1");
  // The rate is removed from a line at a time when the draft as a whole has an exemption category,
  // which takes the place of the rate.
  Y.Lines()[0]->Fields[lkVatRate] = TeiField::Unset();
  Y.VatCategory = "E";
  Y.VatExemptionReason = "Kleinunternehmer";
  for (const TeiIssue& I : Y.Issues(etZugferd)) EXPECT_NE(I.Detail, "vatRate");
  Y.SetManual(fkDocumentType, "384");
  EXPECT_FALSE(Y.TypeSupported());
}

// ------------------------------------------------------------------------------------------
// Conversion

std::string Ubl(const TeiInvoice& I) { return EiInvoiceToUbl(I)->SaveToString(true); }
std::string Cii(const TeiInvoice& I) {
  // The scope of the written data is derived from the invoice's own guideline id, so ToInvoice has
  // to have set that id for the target.
  return EiWriteCii(I, EiCiiScopeOf(I.GuidelineId), nullptr)->SaveToString(true);
}

TEST(ExtractConversion, CompleteDraftIsValidPerTargetAndPassesTheSchemas) {
  ZEF_REQUIRE(zef::test::HaveProgram("xmllint"), "xmllint");
  const std::string fixtures = std::string(ZEF_SOURCE_DIR) + "/tests/fixtures/einvoice/";
  zef::test::TTempDir dir;
  TeiExtractedInvoice X;
  FillComplete(X);
  // The files are collected per schema and appended to the command, so xmllint runs once for each
  // schema and not once per file.
  std::vector<std::string> ubl{"xmllint", "--noout", "--schema", std::string(ZEF_SOURCE_DIR) + "/einvoice/schemas/ubl-2.5/maindoc/UBL-Invoice-2.5.xsd"};
  std::vector<std::string> cii{"xmllint", "--noout", "--schema",
                               std::string(ZEF_SOURCE_DIR) + "/einvoice/schemas/cii-d16b/CrossIndustryInvoice_100pD16B.xsd"};
  for (TeiTarget t : {etXRechnungUbl, etXRechnungCii, etZugferd}) {
    const auto inv = X.ToInvoice(t);
    ASSERT_NE(inv, nullptr);
    // The validator and the schema check complement each other: the first judges the invoice model
    // before writing, the second the XML that the writer made of it.
    const auto result = EiValidate(*inv);
    EXPECT_TRUE(result->IsValid()) << int(t) << "\n" << result->Report();
    EXPECT_EQ(inv->TaxExclusiveAmount, D("200.00"));
    EXPECT_EQ(inv->TaxTotal, D("35.60"));
    EXPECT_EQ(inv->PayableAmount, D("235.60"));
    const std::string f = dir.File("t" + std::to_string(t) + ".xml");
    // The target decides the syntax: one of the three is written as UBL, the other two as CII, and
    // the file joins the matching command.
    zef::test::WriteText(f, t == etXRechnungUbl ? Ubl(*inv) : Cii(*inv));
    (t == etXRechnungUbl ? ubl : cii).push_back(f);
  }
  // A credit note goes out as a UBL CreditNote.
  X.SetManual(fkDocumentType, "381");
  const auto credit = X.ToInvoice(etXRechnungUbl);
  EXPECT_TRUE(EiValidate(*credit)->IsValid()) << EiValidate(*credit)->Report();
  zef::test::WriteText(dir.File("credit.xml"), Ubl(*credit));
  std::vector<std::string> creditArgv{"xmllint", "--noout", "--schema",
                                            std::string(ZEF_SOURCE_DIR) + "/einvoice/schemas/ubl-2.5/maindoc/UBL-CreditNote-2.5.xsd", dir.File("credit.xml")};
  for (const auto* argv : {&ubl, &cii, &creditArgv}) {
    const auto r = RunProgram(*argv);
    // xmllint ends with an error code if any of its files breaks the schema, so one exit code
    // covers them all; the output names the file.
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
  }
}

TEST(ExtractConversion, FieldMapping) {
  TeiExtractedInvoice X;
  FillComplete(X);
  auto inv = X.ToInvoice(etXRechnungCii);
  EXPECT_EQ(inv->CurrencyCode, "EUR");
  EXPECT_EQ(inv->TypeCode, "380");
  EXPECT_EQ(inv->BusinessProcess, "urn:fdc:peppol.eu:2017:poacc:billing:01:1.0");
  EXPECT_EQ(inv->Seller->Address->CountryCode, "DE");
  // The scheme of an electronic address is worked out from its text. An e-mail address gets "EM",
  // while "0204:991-12345-67" is split at the colon into scheme and value.
  EXPECT_EQ(inv->Seller->ElectronicAddress.Scheme, "EM");
  EXPECT_EQ(inv->Seller->ElectronicAddress.Value, "rechnung@muster.de");
  EXPECT_EQ(inv->Buyer->ElectronicAddress.Scheme, "0204");
  EXPECT_EQ(inv->Buyer->ElectronicAddress.Value, "991-12345-67");
  ASSERT_EQ(inv->Payment->CreditTransfers.size(), 1u);
  // The blanks of the typed IBAN are gone. The means code was not set in the draft and is filled
  // in by the conversion.
  EXPECT_EQ(inv->Payment->CreditTransfers[0].AccountId, "DE89370400440532013000");
  EXPECT_EQ(inv->Payment->MeansCode, "58");
  ASSERT_EQ(inv->Notes.size(), 1u);
  EXPECT_EQ(inv->Notes[0].Text, "Daten aus dem PDF-Dokument übernommen und vom Benutzer geprüft (zefPDF).");
  const auto& l1 = *inv->Lines()[1];
  // The discount of "-2" becomes an allowance of 2.00 and the sign is expressed by IsCharge. The
  // discount comes before the charge, and both get a default reason because the draft has no field
  // for one.
  ASSERT_EQ(l1.AllowanceCharges.size(), 2u);
  EXPECT_FALSE(l1.AllowanceCharges[0]->IsCharge);
  EXPECT_EQ(l1.AllowanceCharges[0]->Amount, D("2.00"));
  EXPECT_EQ(l1.AllowanceCharges[0]->Reason, "Rabatt");
  EXPECT_EQ(l1.AllowanceCharges[1]->Reason, "Zuschlag");

  // Defaults, schemes, a credited line, exemption category and overriding means code.
  TeiExtractedInvoice Y;
  // "12345" has neither a prefix nor the form of an e-mail address, so no scheme can be found and
  // the address is left out of the invoice.
  Y.SetManual(fkSellerElectronicAddress, "12345");
  // The scheme is given twice, in the value and in its own field. The prefix must then be cut off,
  // leaving "DE123".
  Y.SetManual(fkBuyerElectronicAddress, "9930:DE123");
  Y.SetManual(fkBuyerElectronicScheme, "9930");
  Y.SetManual(fkIban, "DE89 3704");
  // A payment means set in the draft wins over the one that would otherwise be filled in beside an
  // IBAN.
  Y.SetManual(fkPaymentMeans, "30");
  Y.VatCategory = "E";
  Y.VatExemptionReason = "Kleinunternehmer";
  // A negative price is turned into a negative quantity: 2 × -5 becomes -2 × 5, with the same net
  // of -10. The discount of 0 must not produce an empty allowance.
  SetLine(*Y.AddLine(), {{lkDescription, "A"}, {lkQuantity, "2"}, {lkUnitPrice, "-5"}, {lkDiscount, "0"}});
  // Without a quantity there is nothing to carry the sign, so the price stays negative. The unit
  // of the line is also used for the base quantity of the price.
  SetLine(*Y.AddLine(), {{lkDescription, "B"}, {lkUnitPrice, "-5"}, {lkBaseQuantity, "10"}, {lkUnit, "KGM"}});
  inv = Y.ToInvoice(etZugferd);
  // Type and currency were not set in the draft, so these are the defaults. The business process
  // stays empty for this target, unlike for XRechnung.
  EXPECT_EQ(inv->TypeCode, "380");
  EXPECT_EQ(inv->CurrencyCode, "EUR");
  EXPECT_EQ(inv->BusinessProcess, "");
  EXPECT_EQ(inv->GuidelineId, "urn:cen.eu:en16931:2017");
  EXPECT_TRUE(inv->Seller->ElectronicAddress.IsEmpty());
  EXPECT_EQ(inv->Buyer->ElectronicAddress.Value, "DE123");
  EXPECT_EQ(inv->Payment->MeansCode, "30");
  EXPECT_EQ(inv->Payment->CreditTransfers.size(), 1u);
  EXPECT_EQ(inv->Lines()[0]->Quantity, D("-2"));
  EXPECT_EQ(inv->Lines()[0]->NetPrice, D("5"));
  EXPECT_TRUE(inv->Lines()[0]->AllowanceCharges.empty());
  EXPECT_EQ(inv->Lines()[0]->VatCategory, "E");
  EXPECT_EQ(inv->Lines()[1]->NetPrice, D("-5"));
  EXPECT_EQ(inv->Lines()[1]->PriceBaseUnitCode, "KGM");
  // Neither line has a rate. The category of the draft puts both into one tax group, which also
  // carries the exemption reason.
  ASSERT_EQ(inv->VatBreakdown.size(), 1u);
  EXPECT_EQ(inv->VatBreakdown[0]->Category, "E");
  EXPECT_EQ(inv->VatBreakdown[0]->ExemptionReason, "Kleinunternehmer");
}

TEST(ExtractConversion, OverflowReturnsNothing) {
  TeiExtractedInvoice X;
  SetLine(*X.AddLine(), {{lkQuantity, "9000000000000000000"}, {lkUnitPrice, "9000000000000000000"}});
  // The product of the two numbers is too large for the decimal type. The conversion passes the
  // exception on, so a caller gets no invoice and has to handle EeiDecimalError.
  EXPECT_THROW(X.ToInvoice(etZugferd), EeiDecimalError);
}

// ------------------------------------------------------------------------------------------
// JSON

TEST(ExtractJson, SaveAndLoadGiveTheSameDraft) {
  TeiExtractedInvoice X;
  FillComplete(X);
  // The coordinates are multiples of an eighth, which a double holds exactly, so the comparison
  // after loading needs no tolerance.
  X.SetRecognized(fkOrderReference, "PO-1", EiSourceOf(1, TeiRect::Create(10.25, 700.5, 88.125, 712)), "Best.-Nr. PO-1",
                  "label", 73);
  X.Fields[fkBic].Source = EiSourceOf(3, TeiRect::Empty());  // a page without box is not kept
  X.Lines()[0]->Source = EiSourceOf(0, TeiRect::Create(1, 2, 3, 4));
  X.Lines()[0]->Uncertain = true;
  X.Lines()[0]->Note = "Spalten „unsicher“";
  X.Taxes().push_back({TeiField::Manual("19"), TeiField::Unset(), TeiField::Manual("3.80"), "S", ""});
  X.SourceFile = "/tmp/rechnung ä.pdf";
  X.PageCount = 3;
  X.TextSource = tsOcr;
  X.NeedsOcr = true;
  X.Language = "de";
  X.DecimalComma = false;
  X.TemplateId = "t1";
  X.TemplateName = "Muster";
  X.VatCategory = "E";
  X.VatExemptionReason = "§ 19";
  X.Confirmed = true;
  // Forces the milliseconds to 123. The JSON form keeps three decimals of a second, so a finer
  // fraction would be lost, and a fixed value other than zero shows that the milliseconds are
  // really stored.
  X.Modified = MillisecondsToDateTime(DateTimeToMilliseconds(NowLocal()) / 1000 * 1000 + 123);
  const std::string text = X.SaveToString();
  TeiExtractedInvoice Y;
  Y.LoadFromString(text);
  // Saving the loaded draft again must give the same text. This does not show what saving leaves
  // out, which is why single members are compared below as well.
  EXPECT_EQ(Y.SaveToString(), text);
  EXPECT_EQ(DateTimeToMilliseconds(Y.Modified), DateTimeToMilliseconds(X.Modified));
  EXPECT_EQ(Y.Fields[fkOrderReference], X.Fields[fkOrderReference]);
  // The page number 3 was dropped on saving because the source had no box, so the two drafts
  // differ here on purpose.
  EXPECT_EQ(Y.Fields[fkBic].Source.Page, -1);
  ASSERT_EQ(Y.Lines().size(), X.Lines().size());
  for (size_t i = 0; i < X.Lines().size(); ++i) {
    EXPECT_EQ(Y.Lines()[i]->Fields, X.Lines()[i]->Fields);
    EXPECT_EQ(Y.Lines()[i]->Source, X.Lines()[i]->Source);
    EXPECT_EQ(Y.Lines()[i]->Note, X.Lines()[i]->Note);
  }
  EXPECT_EQ(Y.Taxes(), X.Taxes());
  EXPECT_EQ(Y.Allowances(), X.Allowances());
  EXPECT_EQ(Y.TextSource, tsOcr);
  EXPECT_FALSE(Y.DecimalComma);
  EXPECT_EQ(Y.VatExemptionReason, "§ 19");
  EXPECT_TRUE(Y.Confirmed);
}

TEST(ExtractJson, JqSeesMemberNamesAndTypes) {
  ZEF_REQUIRE(zef::test::HaveProgram("jq"), "jq");
  TeiExtractedInvoice X;
  FillComplete(X);
  X.SetRecognized(fkOrderReference, "PO-1", EiSourceOf(1, TeiRect::Create(10, 700, 88, 712)), "PO-1", "label", 73);
  zef::test::TTempDir dir;
  zef::test::WriteText(dir.File("d.json"), X.SaveToString());
  // keys_unsorted keeps the order of the file, so the test pins the order of the members as well
  // as their names. The field with a source is used to see its complete set of members, including
  // page and box. The last part checks that the time stamp has milliseconds and a time zone.
  const auto r = RunProgram(
      {"jq", "-r",
       "[keys_unsorted[]] + [.fields.orderReference | to_entries[] | .key + \":\" + (.value | type)] + "
       "[.lines[1] | keys_unsorted | join(\",\")] + [.allowances[0] | keys_unsorted | join(\",\")] + "
       "[.modified | test(\"^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\\\.[0-9]{3}(Z|[+-][0-9]{2}:[0-9]{2})$\") "
       "| tostring] | join(\" \")",
       dir.File("d.json")});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  // The line lists just the fields that were set: unset ones such as the net amount, the empty
  // note and the missing source are not written.
  EXPECT_EQ(r.Output,
            "schema sourceFile pageCount textSource needsOcr language decimalComma templateId templateName confirmed "
            "vatCategory vatExemptionReason modified fields lines taxes allowances value:string state:number "
            "page:number box:array sourceText:string rule:string confidence:number "
            "description,quantity,unit,unitPrice,discount,charge,vatRate,uncertain isCharge,amount,reason,vatRate "
            "true\n");
}

TEST(ExtractJson, DefaultsClampsAndErrors) {
  TeiExtractedInvoice X;
  // The schema name is all a draft needs. The other members take their defaults, and the time
  // stamp becomes a current one: day 40000 lies in the year 2009.
  X.LoadFromString(R"({"schema":"zefEInvoice-extraction/1"})");
  EXPECT_TRUE(X.DecimalComma);
  EXPECT_EQ(X.PageCount, 0);
  EXPECT_GT(X.Modified, 40000.0);
  EXPECT_TRUE(X.Lines().empty());

  // Members of the wrong type or out of range are treated as absent: "7" as text leaves the page
  // count at 0, null leaves the decimal comma on, and -1 becomes tsNone. State 7 is read as
  // manual. A page without a box gives no source, for fields and lines alike. A field that is
  // plain text instead of an object stays unset, and unknown names are ignored.
  X.LoadFromString(R"({"schema":"zefEInvoice-extraction/1","textSource":-1,"pageCount":"7","decimalComma":null,
    "fields":{"number":{"value":"1","state":7,"page":2,"confidence":250},"Number":{"value":"x","state":1},
              "currency":"EUR"},
    "lines":[{"quantity":{"value":"2","state":1,"page":0,"box":[1,2,3,4]},"source":{"page":1}}],
    "taxes":[{"category":"E"}],"allowances":[{"amount":{"value":"5","state":2}}]})");
  EXPECT_EQ(X.TextSource, tsNone);
  EXPECT_EQ(X.PageCount, 0);
  EXPECT_TRUE(X.DecimalComma);
  EXPECT_EQ(X.Fields[fkNumber].State, fsManual);
  EXPECT_EQ(X.Fields[fkNumber].Source.Page, -1);
  // Loading keeps the number as it stands, so code reading a loaded draft cannot rely on the range
  // of 0 to 100.
  EXPECT_EQ(X.Fields[fkNumber].Confidence, 250);
  EXPECT_FALSE(X.Fields[fkCurrency].IsSet());
  ASSERT_EQ(X.Lines().size(), 1u);
  EXPECT_EQ(X.Lines()[0]->Fields[lkQuantity].Source, EiSourceOf(0, TeiRect::Create(1, 2, 3, 4)));
  EXPECT_EQ(X.Lines()[0]->Source.Page, -1);
  ASSERT_EQ(X.Taxes().size(), 1u);
  EXPECT_FALSE(X.Taxes()[0].Rate.IsSet());
  ASSERT_EQ(X.Allowances().size(), 1u);
  EXPECT_FALSE(X.Allowances()[0].IsCharge);

  // The saved text serves as a snapshot: a load refused for bad JSON or a wrong schema must leave
  // the draft as it was.
  const std::string before = X.SaveToString();
  const std::pair<const char*, const char*> bad[] = {
      {"[]", "Kein gültiger Rechnungsentwurf (JSON)."},
      {"{", "Kein gültiger Rechnungsentwurf (JSON)."},
      {R"({"schema":"zefEInvoice-template/1"})", "Unbekanntes Entwurfsformat: zefEInvoice-template/1"},
      {"{}", "Unbekanntes Entwurfsformat: "},
  };
  for (const auto& [text, message] : bad) {
    try {
      X.LoadFromString(text);
      // Reached only when the load did not throw; without it a text that is wrongly accepted would
      // go unnoticed until the comparison below.
      ADD_FAILURE() << text;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), message);
    }
    EXPECT_EQ(X.SaveToString(), before);
  }
  TeiExtractedInvoice E;
  const std::string empty = E.SaveToString();
  // Empty collections are written out and not left away, so a reader of the file finds the members
  // even in a new draft.
  EXPECT_NE(empty.find("\"fields\": {}"), std::string::npos) << empty;
  EXPECT_NE(empty.find("\"lines\": []"), std::string::npos) << empty;
  EXPECT_NE(empty.find("\"decimalComma\": true"), std::string::npos) << empty;
}

TEST(ExtractJson, HostileInput) {
  // 100,000 lines load in linear time.
  std::string big = R"({"schema":"zefEInvoice-extraction/1","lines":[)";
  for (int i = 0; i < 100000; ++i) big += std::string(i ? "," : "") + R"({"quantity":{"value":"1","state":1}})";
  big += "]}";
  TeiExtractedInvoice X;
  X.LoadFromString(big);
  EXPECT_EQ(X.Lines().size(), 100000u);
  // Deep nesting is refused cleanly.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // The text is refused while being parsed, before the draft is touched, so the 100,000 lines from
  // the load before are still there.
  EXPECT_THROW(X.LoadFromString(deep), Exception);
  EXPECT_EQ(X.Lines().size(), 100000u);
  // A line that is no object ends the load with the conversion error; earlier lines stay.
  EXPECT_THROW(X.LoadFromString(R"({"schema":"zefEInvoice-extraction/1","lines":[{},3]})"), EInvalidCast);
  // This error comes later than the ones above, while the lines are being taken over. The old
  // lines are already gone and the one empty line is in, so after EInvalidCast the draft holds
  // part of the new file.
  EXPECT_EQ(X.Lines().size(), 1u);
  // The coordinates of a box are read strictly: the text "2" raises an error, while text in place
  // of the page count just falls back to the default.
  EXPECT_THROW(X.LoadFromString(R"({"schema":"zefEInvoice-extraction/1","lines":[{"source":{"box":[1,"2",3,4]}}]})"),
               EConvertError);
}

}  // namespace

}  // namespace zefEInvoice_Extract_test
