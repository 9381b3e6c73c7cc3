/*
 * Checks how the values of an invoice are compared with what a page prints, from the text
 * normalisers and variant lists through the search for one value up to whole reports. The pages
 * are either layouts built in memory or small PDFs made on the spot. A value that is not found on
 * the page is judged by the recognised draft: an equal value there gives csSame, another one
 * csDifferent, none csNotShown. Passing an empty draft therefore tests the page search alone,
 * while a null draft makes the check run the recogniser itself. The recogniser is registered
 * globally, so a test that replaces it has to take it out again.
 */
#include "einvoice/recognize/zefEInvoice.Consistency.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "einvoice/recognize/zefEInvoice.Layout.h"
#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/recognize/zefEInvoice.PdfExtract.h"
#include "einvoice/recognize/zefEInvoice.Truth.h"
#include "einvoice/model/zefEInvoice.Util.h"
#include "tests/einvoice/HybridTestPdf.h"

namespace {

// One page, one layout line per text.
std::unique_ptr<TeiDocumentLayout> PageWith(const std::vector<std::string>& ALines) {
  auto doc = std::make_unique<TeiDocumentLayout>();
  doc->AddPage(595, 842);
  std::vector<TeiTextItem> items;
  // PDF coordinates grow upwards, so the first text sits at the top and later ones step down. A
  // step of 20 against a box height of 10 keeps the texts apart as separate layout lines.
  double y = 800;
  for (const std::string& text : ALines) {
    TeiTextItem it;
    it.Text = text;
    it.Baseline = y;
    // The width is 5 points per byte, not per character, so an umlaut widens the box a little:
    // "Müller GmbH" has 11 characters but 12 bytes and gets 60 points. The box reaches 2 points
    // below the baseline and 8 above.
    it.R = TeiRect::Create(50, y - 2, 50 + 5.0 * static_cast<double>(text.size()), y + 8);
    it.FontSize = 10;
    items.push_back(it);
    y -= 20;
  }
  doc->Build(items);
  return doc;
}

std::unique_ptr<TeiInvoice> Invoice() {
  auto inv = std::make_unique<TeiInvoice>();
  inv->Id = "RE-2024-001";
  inv->IssueDate = EiParseDate("2024-03-05");
  inv->Seller->Name = "Müller GmbH";
  inv->Seller->VatId = "DE123456789";
  inv->Buyer->Name = "Muster AG";
  inv->Payment->CreditTransfers.push_back({"DE89370400440532013000", "", ""});
  // The totals are set by hand and fit together: 1037.39 + 197.11 = 1234.50, and the line amounts
  // 1000 + 37.39 give the net. Gross and payable are equal on purpose of the report test, which
  // later changes just one of them.
  inv->TaxExclusiveAmount = TeiDecimal::Parse("1037.39");
  inv->TaxTotal = TeiDecimal::Parse("197.11");
  inv->TaxInclusiveAmount = TeiDecimal::Parse("1234.50");
  inv->PayableAmount = TeiDecimal::Parse("1234.50");
  // The lines at index 0 and 3 have an amount to look for. The zero and the missing amount between
  // them must not produce report items, and must not shift the index of the last line.
  inv->AddLine()->NetAmount = TeiDecimal::Parse("1000");
  inv->AddLine()->NetAmount = TeiDecimal::Parse("0");
  inv->AddLine();  // no net amount
  inv->AddLine()->NetAmount = TeiDecimal::Parse("37.39");
  return inv;
}

bool Shown(TeiFieldKey AKey, const std::string& AValue, const std::string& APage) {
  // The page text is handed over in two normal forms. The compact one keeps punctuation, which
  // amounts and dates need; the other is reduced to letters and digits, so that spacing and
  // punctuation in names do not matter.
  return EiValueShown(AKey, AValue, EiCompactText(APage), EiAlnumKey(APage));
}

TEST(EiConsistency, TextHelpers) {
  // Blanks vanish, including the tab and the no-break, thin, narrow and figure spaces. The various
  // dashes and the minus sign become "-", the curly apostrophe becomes a straight one, and letters
  // turn to lower case, also outside ASCII.
  EXPECT_EQ(EiCompactText("RE\u20132024\u2014001 \u00A0A\u2009B\u202FC\u2007D\tE\u2212F\u2019s \u2010"),
            "re-2024-001abcde-f's-");
  EXPECT_EQ(EiCompactText("MÜLLER"), "müller");
  // Here umlauts are written out ("ü" becomes "ue") and accents dropped ("é" becomes "e"), so both
  // sides of a name comparison must go through this function.
  EXPECT_EQ(EiAlnumKey("MÜLLER GMBH & Co. KG, Café"), "muellergmbhcokgcafe");
  const std::vector<std::pair<std::string, std::string>> groups = {
      {"1234567", "1.234.567"}, {"123456", "123.456"}, {"1234", "1.234"}, {"123", "123"}, {"", ""}};
  for (const auto& [in, out] : groups) EXPECT_EQ(EiGroupThousands(in, "."), out);
  EXPECT_EQ(EiGroupThousands("1234567", "'"), "1'234'567");

  // The sign is left out, so a credit printed with or without a minus can match. One decimal is
  // filled up to two: 1234.5 is searched as 1234,50 and its grouped forms.
  EXPECT_EQ(EiAmountVariants("-1234.5"),
            (std::vector<std::string>{"1.234,50", "1234,50", "1,234.50", "1234.50", "1'234.50", "1'234,50"}));
  // Amounts without cents get two more forms, "1.234,-" and "1.234,--".
  EXPECT_EQ(EiAmountVariants("1234"), (std::vector<std::string>{"1.234,00", "1234,00", "1,234.00", "1234.00",
                                                               "1'234.00", "1'234,00", "1.234,-", "1.234,--"}));
  // Input has to be in the XML's own notation. German amounts or dates and impossible days give an
  // empty list, and so nothing to search for.
  EXPECT_TRUE(EiAmountVariants("1.234,50").empty());
  EXPECT_TRUE(EiDateVariants("05.03.2024").empty());
  EXPECT_TRUE(EiDateVariants("2024-02-30").empty());

  const std::vector<std::string> dates = EiDateVariants("2024-03-05");
  const std::vector<std::string> firstNine = {"05.03.2024", "5.3.2024",   "05.03.24",   "2024-03-05", "05/03/2024",
                                              "03/05/2024", "3/5/2024",   "05-03-2024", "20240305"};
  // There are nine numeric forms, then eight forms with a month name for each of the eight
  // aliases: 9 + 64 = 73.
  ASSERT_EQ(dates.size(), 9u + 8u * 8u);  // eight aliases for March
  EXPECT_EQ(std::vector<std::string>(dates.begin(), dates.begin() + 9), firstNine);
  // The forms are already compacted, without blanks and in lower case, because "5. März 2024" on
  // the page is searched as "5.märz2024".
  EXPECT_EQ(std::vector<std::string>(dates.begin() + 9, dates.begin() + 17),
            (std::vector<std::string>{"5.märz2024", "05.märz2024", "5märz2024", "05märz2024", "märz5,2024",
                                      "märz05,2024", "5.märz.2024", "5-märz-2024"}));
  // A bar separates several accounts, each searched for itself. The empty piece between two bars
  // stays in the list as an empty entry, which the caller has to cope with.
  EXPECT_EQ(EiValueVariants(fkIban, "DE89 37|at61||x"), (std::vector<std::string>{"de8937", "at61", "", "x"}));
  EXPECT_EQ(EiValueVariants(fkBuyerName, "Müller GmbH"), (std::vector<std::string>{"muellergmbh"}));
  EXPECT_EQ(EiValueVariants(fkNumber, "RE 1"), (std::vector<std::string>{"re1"}));
}

TEST(EiConsistency, ValueShownInPageText) {
  struct TCase {
    TeiFieldKey Key;
    const char* Value;
    const char* Page;
    bool Shown;
  };
  // A hit counts only if no digit touches a number's ends: "12" inside "123" or "4512" is
  // rejected, the one before "/" accepted. The same rule rejects "11234,50" for 1234.50. "1.234,5"
  // fails for another reason, since the variants carry two decimals. In "15.03.2024" neither
  // "05.03.2024" nor "5.3.2024" occurs.
  const TCase cases[] = {
      {fkNumber, "RE-2024-001", "Rechnung RE\u20132024\u2013001 vom", true},
      {fkNumber, "12", "Rechnung 123, Kunde 4512", false},
      {fkNumber, "12", "Rechnung 123, Kunde 4512, Nr. 12/", true},
      {fkNumber, "12", "Re-12", true},
      {fkNumber, "12", "12€", true},
      {fkNumber, "11", "111 und 11x", true},  // the overlapping "11" inside "111" fails, the later one counts
      {fkNumber, "121", "12121 ", false},       // overlapping hits all touch digits
      {fkPayable, "1234.50", "Summe 1 234,50 €", true},
      {fkPayable, "1234.50", "Summe 1\u202F234,50\u00A0€", true},
      {fkPayable, "1234.50", "EUR 1,234.50", true},
      {fkPayable, "1234.50", "Summe 1.234,5", false},
      {fkPayable, "1234.50", "Summe 11234,50", false},
      {fkPayable, "-1234.50", "Gutschrift -1.234,50 EUR", true},
      {fkGrossTotal, "1234.00", "Brutto 1.234,-", true},
      {fkGrossTotal, "1234.00", "Brutto 1.234,--", true},
      {fkIssueDate, "2024-03-05", "Datum: 5. März 2024", true},
      {fkIssueDate, "2024-03-05", "Date: 5 March 2024", true},
      {fkIssueDate, "2024-03-05", "05.03.24", true},
      {fkIssueDate, "2024-03-05", "Date: March 5, 2024", true},
      {fkIssueDate, "2024-03-05", "03/05/2024", true},
      {fkIssueDate, "2024-03-05", "2024-03-05", true},
      {fkIssueDate, "2024-03-05", "20240305", true},
      {fkIssueDate, "2024-03-05", "5th March 2024", false},
      {fkIssueDate, "2024-03-05", "März 2024", false},
      {fkIssueDate, "2024-03-05", "15.03.2024", false},
      {fkSellerName, "Müller GmbH", "MÜLLER GMBH & Co. KG", true},
      {fkSellerName, "Müller GmbH", "Müller-Meier GmbH", false},
      {fkIban, "DE89370400440532013000", "IBAN DE89 3704 0044 0532 0130 00", true},
      {fkIban, "DE89370400440532013000|AT611904300234573201", "IBAN AT61 1904 3002 3457 3201", true},
      {fkIban, "DE89370400440532013000|AT611904300234573201", "IBAN AT61 1904 3002 3457 3209", false},
      {fkSellerVatId, "DE123456789", "USt-IdNr. DE 123 456 789", true},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(Shown(c.Key, c.Value, c.Page), c.Shown) << EiFieldNames[c.Key] << " " << c.Value << " in " << c.Page;
}

TEST(EiConsistency, ReportOfAnInvoice) {
  const auto inv = Invoice();
  // The page prints the same facts in other notations than the XML: dashes for hyphens, capitals,
  // a spaced VAT id and IBAN, a month name, and both German and English amounts.
  const auto page = PageWith({"Müller GmbH, Hauptstraße 1, 10115 Berlin", "USt-IdNr. DE 123 456 789",
                              "An: MUSTER AG", "Rechnung RE\u20132024\u2013001 vom 5. März 2024",
                              "Pos 1 Beratung 1.000,00", "Pos 2 Reisekosten 37,39", "Netto 1.037,39",
                              "USt 19 % 197,11", "Gesamt EUR 1,234.50", "IBAN DE89 3704 0044 0532 0130 00"});
  // An empty draft is not the same as null: it says that nothing was recognised, and keeps the
  // recogniser from running on the page.
  TeiExtractedInvoice nothing;
  TeiConsistencyReport r = EiCheckConsistency(inv.get(), page.get(), &nothing);
  ASSERT_TRUE(r.Checked);
  // Ten header values (no due date) and the two lines with an amount other than zero.
  ASSERT_EQ(r.Items.size(), 12u);
  for (const TeiConsistencyItem& item : r.Items) EXPECT_EQ(item.State, csSame) << EiFieldNames[item.Key];
  // The header items come first in a fixed order, with the number at 0 and payable at 9, and the
  // lines follow. The indexes used below rely on that order. A value without a recognised source
  // has page -1.
  EXPECT_EQ(r.Items[0].Key, fkNumber);
  EXPECT_EQ(r.Items[0].XmlValue, "RE-2024-001");
  EXPECT_EQ(r.Items[0].Source.Page, -1);
  EXPECT_EQ(r.Items[10].LineIndex, 0);
  EXPECT_EQ(r.Items[11].LineIndex, 3);
  EXPECT_EQ(r.Items[11].XmlValue, "37.39");
  EXPECT_EQ(r.Count(csSame), 12);
  EXPECT_EQ(r.Differences() + r.NotShown(), 0);

  // Payable changed in the XML: only that item moves; gross keeps its own value.
  inv->PayableAmount = TeiDecimal::Parse("1234.51");
  r = EiCheckConsistency(inv.get(), page.get(), &nothing);
  for (const TeiConsistencyItem& item : r.Items)
    EXPECT_EQ(item.State, item.Key == fkPayable ? csNotShown : csSame) << EiFieldNames[item.Key];

  // The recogniser's value: another number makes a difference, the same value in another
  // form makes it the same, none leaves it not shown.
  TeiExtractedInvoice draft;
  TeiFieldSource src = EiSourceOf(0, TeiRect::Create(10, 10, 50, 20));
  // This draft value equals the changed XML amount although the page prints 1234.50, so payable
  // can become csSame only through the draft. The number gets a draft value that matches neither
  // the XML nor the page.
  draft.SetRecognized(fkPayable, "1234.51", src, "1.234,51", "test", 90);
  draft.SetRecognized(fkNumber, "RE-2024-999", src, "", "test", 90);
  inv->Id = "RE-2024-002";
  r = EiCheckConsistency(inv.get(), page.get(), &draft);
  EXPECT_EQ(r.Items[0].State, csDifferent);
  EXPECT_EQ(r.Items[0].XmlValue, "RE-2024-002");
  EXPECT_EQ(r.Items[0].PdfValue, "RE-2024-999");
  // The place of the recognised value is handed on to the report item, next to the value itself.
  EXPECT_EQ(r.Items[0].Source, src);
  const TeiConsistencyItem& payable = r.Items[9];
  ASSERT_EQ(payable.Key, fkPayable);
  EXPECT_EQ(payable.State, csSame);
  EXPECT_EQ(payable.PdfValue, "1234.51");
  EXPECT_EQ(r.Differences(), 1);
  // With nothing recognised the same mismatch falls back from csDifferent to csNotShown, and the
  // value from the PDF is empty.
  r = EiCheckConsistency(inv.get(), page.get(), &nothing);
  EXPECT_EQ(r.Items[0].State, csNotShown);
  EXPECT_EQ(r.Items[0].PdfValue, "");

  // Without a draft the built-in recogniser reads the page: it finds the printed number and the
  // printed payable amount, neither of which is the XML's any more. The printed dashes read as
  // hyphens.
  r = EiCheckConsistency(inv.get(), page.get(), nullptr);
  EXPECT_EQ(r.Items[0].State, csDifferent);
  EXPECT_EQ(r.Items[0].PdfValue, "RE-2024-001");
  EXPECT_EQ(r.Items[9].State, csDifferent);
  EXPECT_EQ(r.Differences(), 2);

  // A line amount is never a difference.
  inv->Lines()[3]->NetAmount = TeiDecimal::Parse("38");
  r = EiCheckConsistency(inv.get(), page.get(), &draft);
  EXPECT_EQ(r.Items.back().State, csNotShown);
}

std::unique_ptr<TeiExtractedInvoice> FixedDraft(const TeiDocumentLayout&) {
  // The layout is ignored and a fixed number returned, so finding "X-1" in a report proves that
  // the registered function was the one called.
  auto d = std::make_unique<TeiExtractedInvoice>();
  d->SetRecognized(fkNumber, "X-1", EiNoSource(), "", "fixed", 50);
  return d;
}

TEST(EiConsistency, RegisteredRecognizerAndSpecialCases) {
  auto inv = Invoice();
  const auto page = PageWith({"Rechnung X-1 vom 05.03.2024, zahlbar bis 04.04.2024"});
  // The registration holds for the whole process. It is taken out right after the call, because
  // later tests pass a null draft and expect the built-in recogniser to read their pages.
  EiRegisterLayoutRecognizer(&FixedDraft);
  TeiConsistencyReport r = EiCheckConsistency(inv.get(), page.get(), nullptr);
  EiRegisterLayoutRecognizer(nullptr);
  EXPECT_EQ(r.Items[0].State, csDifferent);
  EXPECT_EQ(r.Items[0].PdfValue, "X-1");

  // Due date from a payment term; payable 0.00 gives no item.
  TeiPaymentTerm term;
  // The invoice itself has no due date here, so the item has to come from the payment term.
  term.DueDate = EiParseDate("2024-04-04");
  inv->PaymentTerms.push_back(term);
  // 0.001 rounds to 0.00 at two decimals. The check has to look at the rounded amount to leave the
  // item out.
  inv->PayableAmount = TeiDecimal::Parse("0.001");
  TeiExtractedInvoice nothing;
  r = EiCheckConsistency(inv.get(), page.get(), &nothing);
  bool due = false;
  for (const TeiConsistencyItem& item : r.Items) {
    EXPECT_NE(item.Key, fkPayable);
    if (item.Key == fkDueDate) {
      due = true;
      EXPECT_EQ(item.XmlValue, "2024-04-04");
      EXPECT_EQ(item.State, csSame);
    }
  }
  // Without this flag the loop would also pass if the report held no due date at all.
  EXPECT_TRUE(due);

  // A value at the end of a line stays shown when the next line starts with a digit.
  const auto table = PageWith({"Rechnung Nr. RE-2024-001", "1 Beratung 1.000,00", "4 Reisekosten 37,39"});
  r = EiCheckConsistency(inv.get(), table.get(), &nothing);
  EXPECT_EQ(r.Items[0].State, csSame);
  EXPECT_EQ(r.Items.back().State, csSame);
  EXPECT_EQ(r.Items[r.Items.size() - 2].State, csSame);

  // Too little text, no layout or no invoice: not checked.
  const auto scanned = PageWith({"Seite 1 von 1"});
  for (const TeiConsistencyReport& none :
       {EiCheckConsistency(inv.get(), scanned.get(), nullptr), EiCheckConsistency(inv.get(), nullptr, nullptr),
        EiCheckConsistency(nullptr, page.get(), nullptr)}) {
    EXPECT_FALSE(none.Checked);
    EXPECT_TRUE(none.Items.empty());
    // An unchecked report also counts no differences, so a caller has to look at Checked before
    // reading zero as agreement.
    EXPECT_EQ(none.Differences() + none.NotShown(), 0);
  }
}

// Something was prepaid: the gross, the prepaid amount and the amount due are three totals, and
// each printed one is compared with the XML total of its meaning only. A page that prints the
// gross alone says nothing of the amount due.
TEST(EiConsistency, PrepaidTotalsComparedByMeaning) {
  auto inv = Invoice();
  // The totals add up by the rule for the amount due: 99.99 + 19.00 = 118.99, less 50.00 prepaid,
  // plus 0.01 rounding, gives 69.00.
  inv->TaxExclusiveAmount = TeiDecimal::Parse("99.99");
  inv->TaxTotal = TeiDecimal::Parse("19.00");
  inv->TaxInclusiveAmount = TeiDecimal::Parse("118.99");
  inv->PrepaidAmount = TeiDecimal::Parse("50.00");
  inv->RoundingAmount = TeiDecimal::Parse("0.01");
  inv->PayableAmount = TeiDecimal::Parse("69.00");
  const std::vector<std::string> head = {"Rechnung RE-2024-001 vom 05.03.2024", "Netto 99,99", "USt 19 % 19,00"};
  // Each page shares the head with number, date, net and tax, so the cases differ in the printed
  // totals alone.
  auto withTotals = [&](std::vector<std::string> ATotals) {
    std::vector<std::string> lines = head;
    lines.insert(lines.end(), ATotals.begin(), ATotals.end());
    return PageWith(lines);
  };
  struct {
    std::vector<std::string> Totals;
    TeiConsistencyState Gross, Prepaid, Payable;
  } cases[] = {
      {{"Gesamtbetrag 118,99"}, csSame, csNotShown, csNotShown},
      {{"Gesamtbetrag 118,99", "Anzahlung 50,00", "Rundung 0,01", "Zahlbetrag 69,00"}, csSame, csSame, csSame},
      {{"Gesamtbetrag 118,99", "Anzahlung 50,00", "Zahlbetrag 70,00"}, csSame, csSame, csDifferent},
      {{"Zahlbetrag 69,00"}, csNotShown, csNotShown, csSame},
  };
  for (const auto& c : cases) {
    const auto page = withTotals(c.Totals);
    const TeiConsistencyReport r = EiCheckConsistency(inv.get(), page.get(), nullptr);
    ASSERT_TRUE(r.Checked);
    std::map<TeiFieldKey, TeiConsistencyState> state;
    // Line items are left out so that the map holds header values only. A header value without an
    // item makes at() throw, which fails the test instead of passing unnoticed.
    for (const TeiConsistencyItem& item : r.Items)
      if (item.LineIndex < 0) state[item.Key] = item.State;
    const std::string what = c.Totals.back();
    EXPECT_EQ(state.at(fkGrossTotal), c.Gross) << what;
    EXPECT_EQ(state.at(fkPrepaid), c.Prepaid) << what;
    EXPECT_EQ(state.at(fkPayable), c.Payable) << what;
    EXPECT_EQ(state.at(fkNetTotal), csSame) << what;
  }
}

// An invoice with grouped amounts, printed in other notations than the XML's.
std::unique_ptr<TeiInvoice> PrintedInvoice() {
  auto I = std::make_unique<TeiInvoice>();
  I->Id = "RE-2024-7";
  I->IssueDate = EiParseDate("2024-03-01");
  I->DueDate = EiParseDate("2024-03-31");
  I->Seller->Name = "Verkäufer GmbH";
  I->Seller->VatId = "DE123456789";
  I->Buyer->Name = "Käufer AG";
  I->Payment->CreditTransfers.push_back({"DE89370400440532013000", "", ""});
  TeiInvoiceLine* L = I->AddLine();
  L->Id = "1";
  L->Quantity = TeiDecimal::Parse("100");
  L->UnitCode = "C62";
  L->NetPrice = TeiDecimal::Parse("12.50");
  L->ItemName = "Artikel";
  L->VatCategory = "S";
  L->VatRate = TeiDecimal::Parse("19");
  // No total is typed in: 100 × 12.50 gives 1250.00 net, 19 % of that is 237.50, and the sum is
  // the 1487.50 that the printed lines show.
  I->Calculate();
  return I;
}

// WinAnsi bytes: \x96 en dash, \xE4 ä, \xC4 Ä, \x80 euro sign.
const std::vector<std::string> kPrintedLines = {
    "VERK\xC4UFER GMBH, Hauptstra\xDF" "e 1, Berlin",
    "USt-IdNr. DE 123 456 789",
    "K\xE4ufer AG, Wien",
    "Rechnung RE\x96" "2024\x96" "7 vom 1. M\xE4rz 2024",
    "Zahlbar bis March 31, 2024",
    "1 Artikel 100 x 12,50 1 250,00 \x80",
    "Netto 1 250,00 \x80",
    "USt 19 % EUR 237.50",
    "Gesamt EUR 1,487.50",
    "Zahlbetrag 1.487,50 \x80",
    "IBAN DE89 3704 0044 0532 0130 00"};

TEST(EiPdfConsistency, PagesInOtherNotations) {
  zef::test::TTempDir dir;
  const auto inv = PrintedInvoice();
  ASSERT_EQ(EiAmountCompareText(inv->PayableAmount), "1487.50");
  // The literals of the printed lines are split after \xDF and \x96, because a hex escape would
  // otherwise swallow a following "e" or "2" as further hex digits.
  const std::string pdf = zef::test::TextPdf({kPrintedLines});
  zef::test::WriteText(dir.File("printed.pdf"), pdf);
  auto doc = TpdfDocument::LoadFromBytes(zef::test::ToBytes(pdf), "");

  // No draft is passed here; the check gets the document and has to obtain the page text itself.
  TeiConsistencyReport r = EiPdfConsistency(doc.get(), *inv);
  ASSERT_TRUE(r.Checked);
  ASSERT_EQ(r.Items.size(), 12u);  // eleven header values and one line
  for (const TeiConsistencyItem& item : r.Items)
    EXPECT_EQ(item.State, csSame) << EiFieldNames[item.Key] << " " << item.XmlValue;

  // An independent reader finds the printed forms as they were meant.
  ZEF_REQUIRE_TOOLS("pdftotext");
  const auto text = zef::test::RunProgram({"pdftotext", "-enc", "UTF-8", dir.File("printed.pdf"), "-"});
  for (const char* printed : {"RE\u20132024\u20137", "1. März 2024", "March 31, 2024", "EUR 1,487.50",
                              "1 250,00 €", "VERKÄUFER GMBH", "DE89 3704 0044 0532 0130 00"})
    EXPECT_NE(text.Output.find(printed), std::string::npos) << printed << "\n" << text.Output;

  // The payable amount changed in the XML: the recogniser reads the printed one, so that value
  // alone differs.
  inv->PayableAmount = TeiDecimal::Parse("1487.05");
  r = EiPdfConsistency(doc.get(), *inv);
  for (const TeiConsistencyItem& item : r.Items)
    EXPECT_EQ(item.State, item.Key == fkPayable ? csDifferent : csSame) << EiFieldNames[item.Key];
  EXPECT_EQ(r.Differences(), 1);

  // A PDF without page text cannot be checked.
  auto blank = TpdfDocument::LoadFromBytes(zef::test::ToBytes(zef::test::TextPdf({{}})), "");
  EXPECT_FALSE(EiPdfConsistency(blank.get(), *inv).Checked);
}

// Item rows set in columns: quantity, unit price and amount stand apart on the page, and their
// texts touch once the blanks between them are gone ("5,5027,50").
TEST(EiPdfConsistency, AmountsInTouchingColumns) {
  auto I = std::make_unique<TeiInvoice>();
  I->Id = "RE-2024-9";
  // The line is added before its id is made from the number of lines, so the ids run from "1".
  auto line = [&](const char* AName, const char* AQuantity, const char* APrice) {
    TeiInvoiceLine* L = I->AddLine();
    L->Id = std::to_string(I->Lines().size());
    L->Quantity = TeiDecimal::Parse(AQuantity);
    L->UnitCode = "C62";
    L->NetPrice = TeiDecimal::Parse(APrice);
    L->ItemName = AName;
    L->VatCategory = "S";
    L->VatRate = TeiDecimal::Parse("19");
  };
  line("Artikel A", "5", "5.50");
  line("Artikel B", "2", "3.25");
  I->Calculate();
  // Makes sure the amounts are the ones printed in the table below: 5 × 5.50 = 27.50 and 2 × 3.25
  // = 6.50.
  ASSERT_EQ(EiAmountCompareText(I->Lines()[0]->NetAmount), "27.50");
  ASSERT_EQ(EiAmountCompareText(I->Lines()[1]->NetAmount), "6.50");

  std::string content = "BT /F1 10 Tf\n";
  double y = 760;
  for (const std::vector<std::string>& row : std::vector<std::vector<std::string>>{
           {"Rechnung RE-2024-9 vom Lieferanten", "", "", ""},
           {"Artikel", "Menge", "Preis", "Betrag"},
           {"Artikel A", "5", "5,50", "27,50"},
           {"Artikel B", "2", "3,25", "6,50"},
           {"Summe netto", "", "", "34,00"}}) {
    double x = 50;
    for (const std::string& cell : row) {
      // Each cell is placed by an absolute text matrix, with no blank characters between the
      // cells. An empty cell writes nothing but still moves x on, so the columns stay at 50, 250,
      // 310 and 370.
      if (!cell.empty()) content += "1 0 0 1 " + std::to_string(x) + " " + std::to_string(y) + " Tm (" + cell + ") Tj\n";
      x += x == 50 ? 200 : 60;
    }
    y -= 16;
  }
  content += "ET";
  // The references inside the objects ("3 0 R") follow their position in this list, so the order
  // matters. Length has to be the byte count of the stream content.
  const std::string pdf = zef::test::MakePdf(
      {"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R] /Count 1>>",
       "<</Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources <</Font <</F1 4 0 R>>>> /Contents 5 0 R>>",
       "<</Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding>>",
       "<</Length " + std::to_string(content.size()) + ">>\nstream\n" + content + "\nendstream"});
  auto doc = TpdfDocument::LoadFromBytes(zef::test::ToBytes(pdf), "");
  const TeiConsistencyReport r = EiPdfConsistency(doc.get(), *I);
  ASSERT_TRUE(r.Checked);
  int lines = 0;
  for (const TeiConsistencyItem& item : r.Items) {
    if (item.LineIndex < 0) continue;
    ++lines;
    // Compacted, the row reads "5,5027,50", and a plain digit check would reject 27,50 because of
    // the 0 before it. The amount must be found all the same.
    EXPECT_EQ(item.State, csSame) << item.XmlValue;
  }
  // Guards against a report without line items, for which the loop would have checked nothing.
  EXPECT_EQ(lines, 2);

  // pdftotext sees each amount as a word of its own.
  ZEF_REQUIRE_TOOLS("pdftotext");
  zef::test::TTempDir dir;
  zef::test::WriteText(dir.File("spalten.pdf"), pdf);
  const auto text = zef::test::RunProgram({"pdftotext", "-layout", "-enc", "UTF-8", dir.File("spalten.pdf"), "-"});
  for (const char* amount : {" 27,50\n", " 6,50\n", " 5,50 "})
    EXPECT_NE(text.Output.find(amount), std::string::npos) << amount << "\n" << text.Output;
}

}  // namespace
