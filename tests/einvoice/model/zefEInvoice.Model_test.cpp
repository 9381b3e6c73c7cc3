// Invoice model and its calculation: documented cases and totals recomputed by Python.
#include "einvoice/model/zefEInvoice.Model.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/einvoice/EInvoiceTestSupport.h"

namespace {
TeiDecimal D(const char* s) { return TeiDecimal::Parse(s); }
}  // namespace

TEST(EiModel, NewInvoiceLinesKindsAndParties) {
  TeiInvoice inv;
  EXPECT_EQ(inv.TypeCode, "380");
  EXPECT_EQ(inv.CurrencyCode, "EUR");
  // The party objects exist from the start and are merely empty, so a missing party is found with
  // IsEmpty, not by a null test.
  for (TeiParty* p : {inv.Seller.get(), inv.Buyer.get(), inv.Payee.get(), inv.TaxRepresentative.get(),
                      inv.ShipFrom.get(), inv.Invoicer.get(), inv.Invoicee.get()})
    EXPECT_TRUE(p->IsEmpty());
  // Totals are empty, not 0, until they are set or calculated.
  EXPECT_TRUE(inv.PayableAmount.IsEmpty());
  EXPECT_EQ(inv.IssueDate, 0);
  EXPECT_TRUE(inv.Payment->IsEmpty());

  EXPECT_EQ(inv.AddLine()->Id, "1");
  EXPECT_EQ(inv.AddLine()->Id, "2");
  EXPECT_EQ(inv.AddLine()->Id, "3");
  inv.Lines().erase(inv.Lines().begin());
  EXPECT_EQ(inv.AddLine()->Id, "3");  // the count, not the highest id

  for (const char* code : {"381", "261", "396", "81", "83", "532"}) {
    inv.TypeCode = code;
    EXPECT_EQ(inv.Kind(), ikCreditNote) << code;
  }
  // The code is matched as exact text: a leading blank or zero makes 381 an ordinary invoice, as
  // does an empty code.
  for (const char* code : {" 381", "0381", "380", ""}) {
    inv.TypeCode = code;
    EXPECT_EQ(inv.Kind(), ikInvoice) << code;
  }

  // A scheme without a value does not count as an address, so the party stays empty.
  inv.Buyer->ElectronicAddress = TeiId::Create("", "0204");
  EXPECT_TRUE(inv.Buyer->IsEmpty());
  TeiParty src, dst;
  src.Identifiers = {TeiId::Create("a", "0088"), TeiId::Create("b", "")};
  // The target starts with more identifiers than the source, so entries left over from a merge
  // would show in the size.
  dst.Identifiers = {TeiId::Create("x", ""), TeiId::Create("y", ""), TeiId::Create("z", "")};
  src.Address->City = "Köln";
  // Assign copies into the existing address object instead of replacing it, so pointers to it stay
  // valid.
  TeiAddress* keep = dst.Address.get();
  dst.Assign(src);
  ASSERT_EQ(dst.Identifiers.size(), 2u);
  EXPECT_EQ(dst.Identifiers[1].Value, "b");
  EXPECT_EQ(dst.Address.get(), keep);
  EXPECT_EQ(dst.Address->City, "Köln");
  EXPECT_EQ(dst.FirstIdentifier().Scheme, "0088");
  // With no identifiers the result is an empty id, so callers need not check the list first.
  EXPECT_TRUE(TeiParty().FirstIdentifier().IsEmpty());
}

TEST(EiModel, DeepSubLineTreeIsFreedWithoutRecursion) {
  auto inv = std::make_unique<TeiInvoice>();
  TeiInvoiceLine* line = inv->AddLine();
  // Builds a chain a million levels deep, each line owned by its parent's SubLines. The allowance
  // on each level makes the teardown free other owned objects as well.
  for (int i = 0; i < 1000000; ++i) {
    line->SubLines.push_back(std::make_unique<TeiInvoiceLine>());
    line->AllowanceCharges.push_back(std::make_unique<TeiAllowanceCharge>());
    line = line->SubLines.back().get();
  }
  inv.reset();  // a recursive destructor would overflow the stack here
  // Getting here is the whole check; a failure would be a crash, not a failed expectation.
  SUCCEED();
}

// One row per documented case: the invoice is built by the lambda, the expected values
// are read from it after Calculate.
TEST(EiCalculate, DocumentedCases) {
  struct Case {
    const char* Name;
    std::function<void(TeiInvoice&)> Build;
    std::function<void(const TeiInvoice&)> Check;
  };
  // An empty string leaves the field unset, so that a case can tell an absent value from a zero
  // one.
  auto line = [](TeiInvoice& inv, const char* qty, const char* price, const char* base, const char* cat = "S",
                 const char* rate = "19") {
    TeiInvoiceLine* l = inv.AddLine();
    if (*qty) l->Quantity = D(qty);
    if (*price) l->NetPrice = D(price);
    if (*base) l->PriceBaseQuantity = D(base);
    l->VatCategory = cat;
    if (*rate) l->VatRate = D(rate);
    return l;
  };
  // A line's net amount is quantity times price divided by the base quantity: 2.5 x 10 / 100 =
  // 0.25. A base of 0 is treated as not given, so 2 x 10 stays 20 and nothing is divided by zero.
  const std::vector<Case> cases = {
      {"qty x price", [&](TeiInvoice& i) { line(i, "3", "9.99", ""); },
       [](const TeiInvoice& i) { EXPECT_EQ(i.Lines()[0]->NetAmount.ToString(), "29.97"); }},
      {"base quantity", [&](TeiInvoice& i) { line(i, "2.5", "10", "100"); },
       [](const TeiInvoice& i) { EXPECT_EQ(i.Lines()[0]->NetAmount.ToString(), "0.25"); }},
      {"base quantity zero is absent", [&](TeiInvoice& i) { line(i, "2", "10", "0"); },
       [](const TeiInvoice& i) { EXPECT_EQ(i.Lines()[0]->NetAmount.ToString(), "20"); }},
      {"given net amount keeps its line allowance out",
       [&](TeiInvoice& i) {
         auto* l = line(i, "1", "100", "");
         // A net amount that is already set is taken as final; subtracting the allowance again
         // would give 90.
         l->NetAmount = 100;
         l->AllowanceCharges.push_back(std::make_unique<TeiAllowanceCharge>());
         l->AllowanceCharges.back()->Amount = 10;
         // The same line without a preset amount is computed: 1 x 100 - 10 = 90.
         auto* m = line(i, "1", "100", "");
         m->AllowanceCharges.push_back(std::make_unique<TeiAllowanceCharge>());
         m->AllowanceCharges.back()->Amount = 10;
       },
       [](const TeiInvoice& i) {
         EXPECT_EQ(i.Lines()[0]->NetAmount.ToString(), "100");
         EXPECT_EQ(i.Lines()[1]->NetAmount.ToString(), "90");
       }},
      {"no price", [&](TeiInvoice& i) { line(i, "4", "", ""); },
       [](const TeiInvoice& i) {
         // The line's amount stays empty because it cannot be computed, yet the total over the
         // lines is a real 0.
         EXPECT_TRUE(i.Lines()[0]->NetAmount.IsEmpty());
         EXPECT_EQ(i.LineTotal.ToString(), "0");
       }},
      {"document allowance by percentage",
       [&](TeiInvoice& i) {
         line(i, "1", "200", "");
         // No amount is given, so it is derived: 2.5 % of 200 = 5.
         auto* a = i.AddAllowanceCharge(false);
         a->BaseAmount = 200;
         a->Percentage = D("2.5");
         a->VatCategory = "S";
         a->VatRate = 19;
         // A given amount wins over base and percentage: 3 stays, not 50 % of 200 = 100. Both
         // allowances make 8, and 200 - 8 = 192.
         auto* b = i.AddAllowanceCharge(false);
         b->Amount = 3;
         b->BaseAmount = 200;
         b->Percentage = 50;
         b->VatCategory = "S";
         b->VatRate = 19;
       },
       [](const TeiInvoice& i) {
         EXPECT_EQ(i.AllowanceCharges[0]->Amount.ToString(2), "5.00");
         EXPECT_EQ(i.AllowanceCharges[1]->Amount.ToString(), "3");
         EXPECT_EQ(i.AllowanceTotal.ToString(), "8");
         EXPECT_EQ(i.TaxExclusiveAmount.ToString(), "192");
       }},
      {"groups by category and rate value",
       [&](TeiInvoice& i) {
         line(i, "1", "10", "", "S", "19");
         // Rates are grouped by value, not by text, so 19.00 joins 19 and the group reaches 20.
         line(i, "1", "10", "", "S", "19.00");
         // A missing rate under S counts as 0 and shares the group of the next line, whereas
         // category O keeps its rate empty.
         line(i, "1", "10", "", "S", "");
         line(i, "1", "10", "", "S", "0");
         line(i, "1", "10", "", "O", "");
       },
       [](const TeiInvoice& i) {
         ASSERT_EQ(i.VatBreakdown.size(), 3u);
         EXPECT_EQ(i.VatBreakdown[0]->TaxableAmount.ToString(), "20");
         EXPECT_EQ(i.VatBreakdown[1]->Rate.ToString(), "0");
         EXPECT_EQ(i.VatBreakdown[1]->TaxableAmount.ToString(), "20");
         EXPECT_TRUE(i.VatBreakdown[2]->Rate.IsEmpty());
         // A group without a rate still gets a tax amount of zero, not an empty one.
         EXPECT_EQ(i.VatBreakdown[2]->TaxAmount.ToString(2), "0.00");
       }},
      {"first-seen order over lines then document entries",
       [&](TeiInvoice& i) {
         line(i, "1", "10", "", "Z", "0");
         line(i, "1", "10", "", "S", "7");
         // The charge is added before the last line but forms the last group, because all lines
         // are gone through before the document entries. The last line falls into the Z group
         // opened by the first.
         auto* c = i.AddAllowanceCharge(true);
         c->Amount = 5;
         c->VatCategory = "S";
         c->VatRate = 19;
         line(i, "1", "10", "", "Z", "0");
       },
       [](const TeiInvoice& i) {
         ASSERT_EQ(i.VatBreakdown.size(), 3u);
         EXPECT_EQ(i.VatBreakdown[0]->Category, "Z");
         EXPECT_EQ(i.VatBreakdown[1]->Rate.ToString(), "7");
         EXPECT_EQ(i.VatBreakdown[2]->Rate.ToString(), "19");
         EXPECT_EQ(i.ChargeTotal.ToString(), "5");
       }},
      {"carry-over of exemption data",
       [&](TeiInvoice& i) {
         line(i, "1", "10", "", "E", "");
         // Calculate rebuilds the breakdown from the lines but takes over the exemption texts of a
         // matching old entry. The line has no rate and the entry has 0; they still match.
         auto* old = i.AddVat();
         old->Category = "E";
         old->Rate = TeiDecimal::Zero();
         old->ExemptionReason = "Steuerfrei";
         old->ExemptionCode = "VATEX-EU-132";
         // No line uses category K, so this entry disappears from the new breakdown.
         auto* gone = i.AddVat();
         gone->Category = "K";
       },
       [](const TeiInvoice& i) {
         ASSERT_EQ(i.VatBreakdown.size(), 1u);
         EXPECT_EQ(i.VatBreakdown[0]->ExemptionReason, "Steuerfrei");
         EXPECT_EQ(i.VatBreakdown[0]->ExemptionCode, "VATEX-EU-132");
       }},
      {"preset allowance total without document entries",
       [&](TeiInvoice& i) {
         line(i, "1", "10", "");
         // With no document entries to add up, the preset total is kept, but it is not deducted:
         // the amount before tax remains the line total of 10.
         i.AllowanceTotal = 5;
       },
       [](const TeiInvoice& i) {
         EXPECT_EQ(i.AllowanceTotal.ToString(), "5");
         EXPECT_EQ(i.TaxExclusiveAmount.ToString(), i.LineTotal.ToString());
       }},
      {"prepaid, rounding and third-party payments",
       [&](TeiInvoice& i) {
         line(i, "1", "100", "");
         i.PrepaidAmount = 10;
         i.RoundingAmount = D("0.01");
         i.ThirdPartyPayments.push_back({"X", 20, ""});
       },
       [](const TeiInvoice& i) {
         EXPECT_EQ(i.TaxInclusiveAmount.ToString(), "119");
         // 119 - 10 prepaid + 0.01 rounding + 20 for the third party = 129.01.
         EXPECT_EQ(i.PayableAmount.ToString(), "129.01");
       }},
      {"tax on the rounded taxable amount",
       [&](TeiInvoice& i) {
         TeiInvoiceLine* l = line(i, "", "", "", "S", "50");
         // The amount is rounded before the tax is taken: 10.005 becomes 10.01, half of it is
         // 5.005, which rounds to 5.01. Half of the unrounded amount is 5.0025 and would give
         // 5.00.
         l->NetAmount = D("10.005");
       },
       [](const TeiInvoice& i) {
         EXPECT_EQ(i.VatBreakdown[0]->TaxableAmount.ToString(), "10.01");
         EXPECT_EQ(i.VatBreakdown[0]->TaxAmount.ToString(), "5.01");  // not 5.00 from 10.005
         EXPECT_EQ(i.LineTotal.ToString(), "10.01");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TeiInvoice inv;
    c.Build(inv);
    inv.Calculate();
    c.Check(inv);
  }
}

// Doubling the largest mantissa cannot be stored; the error must leave Calculate and not end as a
// wrong total.
TEST(EiCalculate, OverflowPropagates) {
  TeiInvoice inv;
  TeiInvoiceLine* l = inv.AddLine();
  l->Quantity = D("9223372036854775807");
  l->NetPrice = 2;
  EXPECT_THROW(inv.Calculate(), EeiDecimalError);
}

// Random invoices, described as plain text for calc_oracle.py, which recomputes the totals
// and breakdown with Python's decimal module.
TEST(EiCalculate, AgreesWithPythonDecimal) {
  ZEF_REQUIRE(zef::test::HavePython(), "/usr/bin/python3");
  // The fixed seed gives the same invoices on each run. The draws use rng() % n because the
  // standard distributions may differ between libraries; adding or moving a draw changes all the
  // invoices after it.
  std::mt19937 rng(74);
  // The returned pointer outlives the list, since it points to a string literal.
  auto pick = [&](std::initializer_list<const char*> xs) { return *(xs.begin() + rng() % xs.size()); };
  // The mantissa lies between -300000 and 1699999 and the scale between 0 and maxDecimals: 1234567
  // at scale 2 is 12345.67. Callers that need no negative values apply Abs.
  auto amount = [&](int maxDecimals) {
    const int64_t m = static_cast<int64_t>(rng() % 2000000) - 300000;
    return TeiDecimal::Create(m, static_cast<int32_t>(rng() % (maxDecimals + 1)));
  };
  // The dash keeps an empty field in its place in the blank-separated row and distinct from 0.
  auto text = [](const TeiDecimal& v) { return v.IsEmpty() ? std::string("-") : v.ToString(); };
  std::vector<std::unique_ptr<TeiInvoice>> invoices;
  std::string desc;
  for (int n = 0; n < 200; ++n) {
    auto inv = std::make_unique<TeiInvoice>();
    desc += "invoice\n";
    // Zero lines is a wanted case: the totals must then come from document entries alone, or be
    // zero.
    const int lines = static_cast<int>(rng() % 6);
    for (int k = 0; k < lines; ++k) {
      TeiInvoiceLine* l = inv->AddLine();
      if (rng() % 4) l->Quantity = amount(3);
      if (rng() % 5) l->NetPrice = amount(4).Abs();
      // A third of the base quantities that are set are 0, to cover the rule that 0 counts as not
      // given.
      if (rng() % 3 == 0) l->PriceBaseQuantity = TeiDecimal::FromInt(rng() % 3 == 0 ? 0 : 1 + rng() % 100);
      if (rng() % 6 == 0) l->NetAmount = amount(2);
      l->VatCategory = pick({"S", "S", "Z", "E", "O", "AE"});
      // 19 and 19.00 both appear as "19" in the description, so the script sees one rate and the
      // model must group them alike.
      const char* rate = pick({"19", "19.00", "7", "0", "", "20.5"});
      if (*rate) l->VatRate = D(rate);
      // The inputs are written down before Calculate runs, as it fills in net amounts that the
      // script has to work out itself.
      desc += "line " + text(l->Quantity) + " " + text(l->NetPrice) + " " + text(l->PriceBaseQuantity) + " " +
              text(l->NetAmount) + " " + l->VatCategory + " " + text(l->VatRate);
      for (unsigned a = rng() % 3; a > 0; --a) {
        l->AllowanceCharges.push_back(std::make_unique<TeiAllowanceCharge>());
        auto& ac = *l->AllowanceCharges.back();
        ac.IsCharge = rng() % 2;
        if (rng() % 4) ac.Amount = amount(2).Abs();
        desc += std::string(ac.IsCharge ? " c " : " a ") + text(ac.Amount);
      }
      desc += "\n";
    }
    for (unsigned a = rng() % 3; a > 0; --a) {
      TeiAllowanceCharge* ac = inv->AddAllowanceCharge(rng() % 2);
      // Amount, base and percentage are drawn independently, so entries with a given amount, a
      // derivable one and neither all occur.
      if (rng() % 2) ac->Amount = amount(2).Abs();
      if (rng() % 2) ac->BaseAmount = amount(2).Abs();
      if (rng() % 2) ac->Percentage = amount(3).Abs().Round(2);
      ac->VatCategory = pick({"S", "Z"});
      const char* rate = pick({"19", "7", ""});
      if (*rate) ac->VatRate = D(rate);
      desc += std::string("doc ") + (ac->IsCharge ? "c " : "a ") + text(ac->Amount) + " " + text(ac->BaseAmount) +
              " " + text(ac->Percentage) + " " + ac->VatCategory + " " + text(ac->VatRate) + "\n";
    }
    if (rng() % 3 == 0) {
      inv->PrepaidAmount = amount(2).Abs();
      desc += "prepaid " + text(inv->PrepaidAmount) + "\n";
    }
    if (rng() % 4 == 0) {
      // Between -0.04 and 0.04.
      inv->RoundingAmount = TeiDecimal::Create(static_cast<int64_t>(rng() % 9) - 4, 2);
      desc += "rounding " + text(inv->RoundingAmount) + "\n";
    }
    if (rng() % 5 == 0) {
      // No Abs here: third-party amounts may be negative.
      inv->ThirdPartyPayments.push_back({"T", amount(2), ""});
      desc += "third " + text(inv->ThirdPartyPayments.back().Amount) + "\n";
    }
    desc += "end\n";
    invoices.push_back(std::move(inv));
  }
  zef::test::TTempDir tmp;
  zef::test::WriteText(tmp.File("invoices.txt"), desc);
  const auto r = zef::test::RunProgram(
      {"/usr/bin/python3", zef::test::EinvoiceTestDir() + "/calc_oracle.py", tmp.File("invoices.txt")});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  // The script must print one row per invoice in the order described, as rows are matched by
  // position.
  std::istringstream expected(r.Output);
  for (size_t n = 0; n < invoices.size(); ++n) {
    TeiInvoice& inv = *invoices[n];
    inv.Calculate();
    std::string got = inv.LineTotal.ToString() + " " + inv.TaxExclusiveAmount.ToString() + " " +
                      inv.TaxTotal.ToString() + " " + inv.TaxInclusiveAmount.ToString() + " " +
                      inv.PayableAmount.ToString();
    // The groups are appended in the model's order, so a different order of the breakdown fails as
    // well as a wrong amount.
    for (const auto& g : inv.VatBreakdown)
      got += " " + g->Category + "/" + text(g->Rate) + "/" + g->TaxableAmount.ToString() + "/" +
             g->TaxAmount.ToString();
    std::string want;
    // If the script's output ends early, want stays empty and the comparison fails.
    std::getline(expected, want);
    EXPECT_EQ(got, want) << "invoice " << n;
  }
}
