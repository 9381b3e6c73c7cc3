/*
 * Runs single steps of the invoice recogniser on small pages built in code and compares the value,
 * rule name and confidence that a step leaves in a field. A case lays out text lines, writes the
 * fields an earlier step would have supplied, calls one step such as FindIssueDate or
 * CheckPlausibility, and reads the result back through F. Seeded values carry the rule "label", so
 * that rule in an expectation means the step kept the field. Supplier storage, own company names,
 * clock and calibration are set through global functions, so a test that changes one has to put it
 * back before it ends.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "einvoice/recognize/zefEInvoice.Learn.h"
#include "einvoice/recognize/zefEInvoice.Recognize.h"
#include "einvoice/recognize/zefEInvoice.Supplier.h"
#include "einvoice/model/zefEInvoice.Util.h"
#include "tests/einvoice/MemoryStorage.h"
#include "tests/einvoice/RecognizeTestLayout.h"

using zef::test::TLayoutBuilder;

namespace {

// Gives the tests access to one recogniser step at a time. The fields a step reads have to be set
// first, because no earlier step has run when a test calls it.
struct TStepRun : zef::test::TRecognizerRun {
  using TRecognizerRun::TRecognizerRun;
  // Writes directly into FInv with no position on the page. ASourceText matters to steps that look
  // at the line a value came from: FindIssueDate searches it for a date after the number, and
  // CheckPlausibility reads it for wording about the customer's own account.
  void Set(TeiFieldKey K, const std::string& V, int32_t AConfidence = 80, const std::string& ASourceText = "") {
    R->FInv->SetRecognized(K, V, EiNoSource(), ASourceText, "label", AConfidence);
  }
};

// Puts the texts in one column at x 50, the first at y 800 and each further one 40 lower (800,
// 760, 720), so y falls down the page. At size 10 the gap is four times the type height, which
// keeps neighbouring lines apart; the BIC test counts on that distance.
TLayoutBuilder Lines(const std::vector<std::string>& ATexts, double ASize = 10) {
  TLayoutBuilder b;
  double y = 800;
  for (const std::string& t : ATexts) {
    b.Add(t, 50, y, ASize);
    y -= 40;
  }
  return b;
}

// A fixed "today" makes the checks for dates in the future give the same result on whatever day
// the tests run.
TDate FixedToday() { return EiParseDate("2024-03-10"); }

// Hooks the fixed clock in for one scope. Because the destructor takes it out again, later tests
// are not left with the fixed day even if the test returns early.
struct TClockGuard {
  TClockGuard() { EiSetRecognizeClock(FixedToday); }
  ~TClockGuard() { EiSetRecognizeClock(nullptr); }
};

// The form expected in the field, without blanks. Pages may print it in groups of four, so a match
// on "DE89 3704 ..." has to be compacted before it is stored.
const char* kIban = "DE89370400440532013000";
// Letters five and six are the country, DE here, and agree with the country of kIban. The
// plausibility test sets a French BIC against the same IBAN to get the opposite case.
const char* kBic = "COBADEFFXXX";

}  // namespace

TEST(RecognizeIds, IbanBicFooterAndOwnAccountSentences) {
  {
    // The first line holds a complete IBAN, but the sentence speaks of the customer's own account.
    // Taking the first match on the page would make the seller's bank account out of the buyer's,
    // so the expected value is the one from the second line.
    TStepRun s(Lines({"Wir buchen den Betrag von Ihrem Konto IBAN DE02120300000000202051 ab.",
                      std::string("IBAN DE89 3704 0044 0532 0130 00  BIC ") + kBic}));
    s.R->FindIdentifiers();
    EXPECT_EQ(s.F(fkIban).Value, kIban);
    EXPECT_EQ(s.F(fkIban).Confidence, 75);
    EXPECT_EQ(s.F(fkIban).Rule, "pattern");
    EXPECT_EQ(s.F(fkBic).Value, kBic);
    EXPECT_EQ(s.F(fkBic).Confidence, 70);
  }
  {
    // A BIC line 12 units below a 10-unit IBAN line counts; one 40 units below does not.
    TLayoutBuilder near;
    near.Add(std::string("IBAN ") + kIban, 50, 100).Add(std::string("BIC: ") + kBic, 50, 88);
    TStepRun a(near);
    a.R->FindIdentifiers();
    EXPECT_EQ(a.F(fkBic).Value, kBic);
    TStepRun b(Lines({std::string("IBAN ") + kIban, std::string("BIC: ") + kBic}));
    b.R->FindIdentifiers();
    EXPECT_FALSE(b.F(fkBic).IsSet());
  }
}

TEST(RecognizeIds, VatIdsEmailTaxNumberAndPhone) {
  // Both VAT lines carry the same label, so only "Ihre" in the second can show that the number is
  // the buyer's. That weaker evidence is worth 65 where the seller's number gets 70.
  TStepRun s(Lines({"USt-IdNr.: DE123456789", "Ihre USt-IdNr.: ATU12345678", "Steuernummer: 12/345/67890",
                    "Tel.: +49 (0) 30 123456", "Mail: info@muster.de"}));
  s.R->FindIdentifiers();
  EXPECT_EQ(s.F(fkSellerVatId).Value, "DE123456789");
  EXPECT_EQ(s.F(fkSellerVatId).Confidence, 70);
  EXPECT_EQ(s.F(fkBuyerVatId).Value, "ATU12345678");
  EXPECT_EQ(s.F(fkBuyerVatId).Confidence, 65);
  EXPECT_EQ(s.F(fkSellerTaxNumber).Value, "12/345/67890");
  // The phone number is kept as printed, with plus sign, "(0)" and blanks; nothing is normalised
  // here.
  EXPECT_EQ(s.F(fkSellerPhone).Value, "+49 (0) 30 123456");
  EXPECT_EQ(s.F(fkSellerEmail).Value, "info@muster.de");

  // Without buyer wording a second number is passed over; label values are kept.
  TStepRun t(Lines({"DE123456789", "ATU12345678", "Tel 0301234567"}));
  // The page offers 0301234567 as well. The value already in the field has to survive, so this
  // step fills gaps and does not overwrite.
  t.Set(fkSellerPhone, "999999");
  t.R->FindIdentifiers();
  EXPECT_EQ(t.F(fkSellerVatId).Value, "DE123456789");
  EXPECT_FALSE(t.F(fkBuyerVatId).IsSet());
  EXPECT_EQ(t.F(fkSellerPhone).Value, "999999");
}

// Three sources for the issue date: the date behind the invoice number in its own source line
// (75), a heading with a single date, and as a last resort the delivery date (40).
TEST(RecognizeIds, IssueDateFromNumberHeadingAndDelivery) {
  {
    TStepRun s(Lines({"Rechnung RE-2024/17 vom 05.03.2024"}));
    // The source text is passed along because the step looks for the date after the number in it.
    // The number's own confidence of 72 is not handed on: the date gets 75.
    s.Set(fkNumber, "RE-2024/17", 72, "Rechnung RE-2024/17 vom 05.03.2024");
    s.R->FindIssueDate();
    EXPECT_EQ(s.F(fkIssueDate).Value, "2024-03-05");
    EXPECT_EQ(s.F(fkIssueDate).Rule, "number-date");
    EXPECT_EQ(s.F(fkIssueDate).Confidence, 75);
  }
  {
    // "." in the number is literal: "RE.2024" must not match "RE-2024".
    TStepRun s(Lines({"x"}));
    // The layout holds only "x", so the source text is the one place a date could come from, and
    // an empty field proves that the number was not found in it.
    s.Set(fkNumber, "RE.2024", 72, "RE-2024 vom 05.03.2024");
    s.R->FindIssueDate();
    EXPECT_FALSE(s.F(fkIssueDate).IsSet());
  }
  struct {
    const char* Line;
    const char* Expected;
  } cases[] = {
      {"Rechnung 12345 05.03.2024 Seite 1", "2024-03-05"},
      {"Beitragsrechnung Nr. 00.123.456.7  11. Marz 2014", "2014-03-11"},  // as OCR reads "März"
      {"Rechnung 12345 05.03.2024 06.03.2024", ""},
      {"Rechnung 12345 vom heutigen Tag am 05.03.2024 Seite 1 von 2", ""},
  };
  for (const auto& c : cases) {
    TStepRun s(Lines({c.Line}));
    s.R->FindIssueDate();
    EXPECT_EQ(s.F(fkIssueDate).Value, c.Expected) << c.Line;
    // The rule is compared only where a date is expected; the empty cases are covered by the
    // value.
    if (*c.Expected) {
      EXPECT_EQ(s.F(fkIssueDate).Rule, "heading-date");
    }
  }
  TStepRun d(Lines({"Lieferschein folgt"}));
  // Neither a number nor a dated heading is on this page, so the delivery date is borrowed. At
  // confidence 40 it ranks well below the 75 of a date found beside the number.
  d.Set(fkDeliveryDate, "2024-03-01");
  d.R->FindIssueDate();
  EXPECT_EQ(d.F(fkIssueDate).Value, "2024-03-01");
  EXPECT_EQ(d.F(fkIssueDate).Confidence, 40);
}

TEST(RecognizeIds, DueDateFromTerms) {
  // Day counts run from the issue date: 5 March plus 30 days is 4 April, as 26 days are left in
  // March and 4 remain. A period tied to a discount is passed over, so "14 Tage 2 % Skonto, 45
  // Tage" gives 19 April. 200 days are refused, and so is a printed date before the issue date.
  // "sofort" means the issue date unless a day count stands beside it. Without an issue date a day
  // count leads nowhere, but a printed date still holds.
  struct {
    const char* Terms;
    const char* Issue;
    const char* Due;
    const char* Rule;
  } cases[] = {
      {"Zahlbar innerhalb von 14 Tagen", "2024-03-05", "2024-03-19", "terms-days"},
      {"Zahlbar: 30 Tage netto, bei Ratenzahlung 60 Tage", "2024-03-05", "2024-04-04", "terms-days"},
      {"Zahlbar 14 Tage 2 % Skonto, 45 Tage", "2024-03-05", "2024-04-19", "terms-days"},
      {"zahlbar in 200 Tagen", "2024-03-05", "", ""},
      {"Zahlbar bis 31.03.2024", "2024-03-05", "2024-03-31", "terms-date"},
      {"Zahlbar bis 01.03.2024", "2024-03-05", "", ""},
      {"Zahlbar sofort ohne Abzug", "2024-03-05", "2024-03-05", "terms-immediate"},
      {"Zahlung sofort, spätestens 10 Tage", "2024-03-05", "2024-03-15", "terms-days"},
      {"Zahlung 30 Tage netto", "", "", ""},
      {"Zahlbar bis 31.03.2024", "", "2024-03-31", "terms-date"},
  };
  for (const auto& c : cases) {
    TStepRun s(Lines({"Rechnung", c.Terms}));
    // An empty Issue stands for a page whose issue date was not recognised, so the field is left
    // unset rather than set to an empty text.
    if (*c.Issue) s.Set(fkIssueDate, c.Issue);
    s.R->FindPaymentTerms();
    // A field that was not set reads as empty in value and rule, so the same two comparisons cover
    // the refused terms too.
    EXPECT_EQ(s.F(fkDueDate).Value, c.Due) << c.Terms;
    EXPECT_EQ(s.F(fkDueDate).Rule, c.Rule) << c.Terms;
  }
}

TEST(RecognizeIds, SupplierDataFillsAndConfirms) {
  auto storage = std::make_shared<TMemoryStorage>();
  // The storage is shared by the whole process; the test takes it out again at its end so that
  // remembered suppliers do not turn up in other tests.
  EiSetSupplierStorage(storage);
  TeiSupplierInfo info;
  info.VatId = "DE123456789";
  info.Name = "Muster GmbH";
  info.Street = "Neue Straße 2";
  info.City = "Berlin";
  info.Iban = kIban;
  info.TermsDays = 10;
  // The record is filed under the key made from the upper-case VAT ID, while the run below carries
  // it in lower case. Finding it shows that the spelling of the ID does not matter to the lookup.
  storage->Docs[EiSupplierKey(info.VatId)] = info.ToJson();
  {
    TStepRun s(Lines({"x"}));
    s.Set(fkSellerVatId, "de123456789", 70);
    // Street and city both differ from the record. The street at 65 gives way, the city at 70 is
    // kept, so the limit lies at 70 and 70 itself holds.
    s.Set(fkSellerStreet, "Alte Straße 1", 65);
    s.Set(fkSellerCity, "Hamburg", 70);
    s.Set(fkIssueDate, "2024-03-05");
    s.R->ApplySupplierData();
    // Agreement with the record raises the confidence to at least 90 but leaves the text as it was
    // read, here in lower case.
    EXPECT_EQ(s.F(fkSellerVatId).Value, "de123456789");
    EXPECT_GE(s.F(fkSellerVatId).Confidence, 90);
    EXPECT_EQ(s.F(fkSellerStreet).Value, "Neue Straße 2");
    EXPECT_EQ(s.F(fkSellerStreet).Rule, "supplier");
    EXPECT_EQ(s.F(fkSellerStreet).Confidence, 85);
    EXPECT_EQ(s.F(fkSellerCity).Value, "Hamburg");
    EXPECT_EQ(s.F(fkSellerName).Value, "Muster GmbH");
    EXPECT_EQ(s.F(fkIban).Value, kIban);
    // The page has neither a due date nor terms, so the remembered ten days are added to the issue
    // date: 5 March becomes 15 March.
    EXPECT_EQ(s.F(fkDueDate).Value, "2024-03-15");
    EXPECT_EQ(s.F(fkDueDate).Rule, "supplier-terms");
  }
  {
    // The user's own company as remembered supplier while it is the buyer: nothing applied.
    EiSetOwnCompanyNames({"Muster GmbH"});
    TStepRun s(Lines({"x"}));
    // The names are in force only while the run is built and are cleared before the step is
    // called, so they cannot leak into later tests.
    EiSetOwnCompanyNames({});
    s.R->FOwnIsBuyer = true;
    s.Set(fkSellerVatId, "DE123456789", 70);
    s.R->ApplySupplierData();
    EXPECT_FALSE(s.F(fkSellerName).IsSet());
  }
  EiSetSupplierStorage(nullptr);
}

TEST(RecognizeIds, SupplierDataByKeyStrengthStateAndIbanLookup) {
  auto storage = std::make_shared<TMemoryStorage>();
  EiSetSupplierStorage(storage);
  TeiSupplierInfo info = TeiSupplierInfo::Create();
  info.Iban = kIban;
  info.Bic = kBic;
  info.Name = "Muster GmbH";
  info.PostCode = "12345";
  info.Country = "DE";
  info.Email = "info@muster.de";
  info.Phone = "030 123456";
  info.TaxNumber = "12/345/67890";
  info.TermsDays = 14;
  storage->Docs[EiSupplierIbanKey(info.Iban)] = info.ToJson();
  // Found by the IBAN alone. Strong keys keep a differing recognised value even when weak; weak
  // keys give way below 70; manual and locked fields are never touched.
  TStepRun s(Lines({"x"}));
  s.Set(fkIban, kIban, 60);
  // A strong key at only 40: the stored BIC differs, yet it neither replaces the value nor raises
  // its confidence.
  s.Set(fkBic, "DEUTDEBBXXX", 40);
  // One below the limit, so the stored post code replaces it at 85; the country in the next line
  // sits on the limit and stays.
  s.Set(fkSellerPostCode, "54321", 69);
  s.Set(fkSellerCountry, "AT", 70);
  // Differs from the record in letter case and a trailing blank. Both are ignored when comparing,
  // so the value counts as confirmed and goes from 50 to 90, but the field keeps the text with its
  // blank.
  s.Set(fkSellerEmail, "INFO@MUSTER.DE ", 50);
  s.R->FInv->SetManual(fkSellerPhone, "0171 999");
  s.R->FInv->SetRecognized(fkSellerTaxNumber, "99/999/99999", EiNoSource(), "", "template", 90);
  // Locks the field, as for a value that came from a template. The stored tax number differs and
  // must not get through.
  s.R->FLocked.Include(fkSellerTaxNumber);
  // Terms read from the page rule out the remembered 14 days, which would otherwise give a due
  // date of 19 March.
  s.Set(fkPaymentTerms, "Zahlbar sofort");
  s.Set(fkIssueDate, "2024-03-05");
  s.R->ApplySupplierData();
  struct {
    TeiFieldKey Key;
    const char* Value;
    const char* Rule;
    int32_t Confidence;
  } want[] = {
      {fkIban, kIban, "label", 90},
      {fkBic, "DEUTDEBBXXX", "label", 40},
      {fkSellerPostCode, "12345", "supplier", 85},
      {fkSellerCountry, "AT", "label", 70},
      {fkSellerEmail, "INFO@MUSTER.DE ", "label", 90},
      {fkSellerPhone, "0171 999", "manual", 100},
      {fkSellerTaxNumber, "99/999/99999", "template", 90},
      {fkSellerName, "Muster GmbH", "supplier", 85},
  };
  for (const auto& w : want) {
    EXPECT_EQ(s.F(w.Key).Value, w.Value) << EiFieldNames[w.Key];
    EXPECT_EQ(s.F(w.Key).Rule, w.Rule) << EiFieldNames[w.Key];
    EXPECT_EQ(s.F(w.Key).Confidence, w.Confidence) << EiFieldNames[w.Key];
  }
  EXPECT_FALSE(s.F(fkDueDate).IsSet()) << "payment terms were read: no remembered day count";
  EiSetSupplierStorage(nullptr);
}

// Some findings only cap the confidence and keep the value for the user to judge; others empty the
// field. Wrong check digits and odd dates are capped, while a foreign account or a due date before
// the issue date is removed.
TEST(RecognizeIds, PlausibilityCapsAndResets) {
  TClockGuard clock;
  TStepRun s(Lines({"x"}));
  s.Set(fkSellerVatId, "DE123456789");  // check digit wrong
  s.Set(fkBuyerVatId, "DE123456788");
  // The source text says the account is the customer's own, so the IBAN is dropped although it is
  // well formed. The BIC has to go with it, since it would otherwise name a bank without an
  // account.
  s.Set(fkIban, kIban, 75, "Abbuchung von Ihrem Konto " + std::string(kIban));
  s.Set(fkBic, kBic);
  s.Set(fkIssueDate, "2024-05-10");
  // Nine days before the issue date, which cannot be right for a due date, so the field is
  // emptied.
  s.Set(fkDueDate, "2024-05-01");
  // More than a year before the issue date: possible, but doubtful, so the value stays at 40.
  s.Set(fkDeliveryDate, "2023-01-01");
  s.R->CheckPlausibility();
  EXPECT_EQ(s.F(fkSellerVatId).Confidence, 45);
  EXPECT_EQ(s.F(fkBuyerVatId).Confidence, 80);
  EXPECT_FALSE(s.F(fkIban).IsSet());
  EXPECT_FALSE(s.F(fkBic).IsSet());
  EXPECT_EQ(s.F(fkIssueDate).Confidence, 35);  // two months after today
  EXPECT_FALSE(s.F(fkDueDate).IsSet());
  EXPECT_EQ(s.F(fkDeliveryDate).Confidence, 40);

  TStepRun t(Lines({"x"}));
  t.Set(fkIban, kIban);
  // A French BIC beside a German IBAN: the countries disagree, so the BIC falls from 80 to 45. The
  // issue date lies nine days before the fixed today and keeps its 80.
  t.Set(fkBic, "BNPAFRPPXXX");
  t.Set(fkIssueDate, "2024-03-01");
  t.R->CheckPlausibility();
  EXPECT_EQ(t.F(fkBic).Confidence, 45);
  EXPECT_EQ(t.F(fkIssueDate).Confidence, 80);
}

TEST(RecognizeIds, ConfirmNumberAndOcrScaling) {
  TLayoutBuilder b = Lines({"Rechnung 4711-2024", "Bitte geben Sie 4711-2024 an"});
  TStepRun s(b);
  // The file name is a second witness. With the number repeated in the text and present in the
  // name, 60 rises to 85; the run below has no such file name and ends at 72.
  s.Layout->SetFileName("/tmp/rechnung_4711-2024.pdf");
  s.Set(fkNumber, "4711-2024", 60);
  s.R->ConfirmNumber();
  EXPECT_EQ(s.F(fkNumber).Confidence, 85);

  // The third line holds the number only as the tail of a longer one, "X4711-2024".
  TStepRun t(Lines({"Rechnung 4711-2024", "Bitte geben Sie 4711-2024 an", "Ref X4711-2024"}));
  t.Set(fkNumber, "4711-2024", 60);
  t.R->ConfirmNumber();
  EXPECT_EQ(t.F(fkNumber).Confidence, 72);

  TStepRun o(Lines({"x"}));
  o.Layout->SetFromOcr(true);
  // A quality of 0.425 halves the confidences: 80 becomes 40, and 75 becomes 37.5 before rounding.
  o.Layout->SetOcrQuality(0.425);
  o.Set(fkNumber, "A", 80);
  o.Set(fkIban, kIban, 75);
  o.R->ScaleForOcr();
  EXPECT_EQ(o.F(fkNumber).Confidence, 40);
  EXPECT_EQ(o.F(fkIban).Confidence, 38);  // 37.5 halves to even
}

TEST(RecognizeIdsHostile, TenThousandDatesAndMegabyteIban) {
  // Ten thousand dates in one line, all before the issue date, so each candidate has to be turned
  // down. The search has to get to the end of the line and still leave the field empty.
  std::string dates = "Zahlbar bis";
  for (int i = 0; i < 10000; ++i) dates += " 01.01.2000";
  TStepRun s(Lines({dates}));
  s.Set(fkIssueDate, "2024-03-05");
  s.R->FindPaymentTerms();
  EXPECT_FALSE(s.F(fkDueDate).IsSet());
  // No expectation follows: the point is that the identifier search also comes to an end on the
  // long line.
  s.R->FindIdentifiers();

  std::string iban = "DE89";
  // More than a million digits behind a valid-looking start. The run must be rejected as a whole,
  // not cut down to the 22 characters of a German IBAN.
  iban.append(1 << 20, '3');
  TStepRun t(Lines({iban}));
  t.R->FindIdentifiers();
  EXPECT_FALSE(t.F(fkIban).IsSet());
}

TEST(RecognizeParties, BlocksScoresAndSideBySideSegments) {
  TLayoutBuilder b;
  // Two addresses printed side by side share their text lines, so the rows have to be split by
  // column before blocks can be formed. The right one has a country line more, which makes its
  // score 7 against 6; the heading of a delivery address pushes the third block down to -10.
  b.Add("Kunde AG", 50, 700).Add("Muster GmbH", 400, 700);
  b.Add("Nebenweg 3", 50, 688).Add("Hauptstraße 5", 400, 688);
  b.Add("54321 Köln", 50, 676).Add("12345 Berlin", 400, 676);
  b.Add("Deutschland", 400, 664);
  b.Add("Lieferadresse", 50, 500).Add("Lagerweg 1", 50, 488).Add("11111 Hamburg", 50, 476);
  TStepRun s(b);
  s.R->BuildBlocks();
  ASSERT_EQ(s.R->FBlocks.size(), 3u);
  // Finds a block by its first line, so the checks do not depend on the order of FBlocks. It
  // returns a reference and therefore has to throw when nothing matches.
  auto block = [&](const std::string& AFirst) -> const TRecognizer::TBlock& {
    for (const auto& b : s.R->FBlocks)
      if (b.Texts.front() == AFirst) return b;
    throw std::runtime_error("no block " + AFirst);
  };
  EXPECT_EQ(block("Kunde AG").Texts, (std::vector<std::string>{"Kunde AG", "Nebenweg 3", "54321 Köln"}));
  EXPECT_EQ(block("Kunde AG").Score, 6);
  EXPECT_EQ(block("Muster GmbH").Score, 7);
  EXPECT_EQ(block("Lieferadresse").Score, -10);
}

TEST(RecognizeParties, ApplyBlockReadsPartyFields) {
  TLayoutBuilder b;
  // The heading is not taken as the name, and "Herrn" in front of the name is dropped. In the
  // second block "Firma" is dropped likewise.
  b.Add("Rechnungsadresse", 50, 700).Add("Herrn Max Mustermann", 50, 688).Add("Hauptstr. 5", 50, 676);
  b.Add("12345 Berlin", 50, 664);
  b.Add("Firma Muster GmbH", 400, 700).Add("z. Hd. Erika Muster", 400, 688).Add("Nebenweg 3", 400, 676);
  b.Add("54321 Köln", 400, 664);
  TStepRun s(b);
  s.R->BuildBlocks();
  ASSERT_EQ(s.R->FBlocks.size(), 2u);
  // The second argument chooses the side: false fills the buyer's fields, true the seller's. The
  // third is the confidence written to the name.
  s.R->ApplyBlock(s.R->FBlocks[0], false, 85, "address-block");
  EXPECT_EQ(s.F(fkBuyerName).Value, "Max Mustermann");
  EXPECT_EQ(s.F(fkBuyerStreet).Value, "Hauptstr. 5");
  EXPECT_EQ(s.F(fkBuyerPostCode).Value, "12345");
  EXPECT_EQ(s.F(fkBuyerCity).Value, "Berlin");
  EXPECT_EQ(s.F(fkBuyerName).Confidence, 85);
  s.R->ApplyBlock(s.R->FBlocks[1], true, 70, "address-block");
  EXPECT_EQ(s.F(fkSellerName).Value, "Muster GmbH");
  EXPECT_EQ(s.F(fkSellerContact).Value, "Erika Muster");
  // The contact behind "z. Hd." gets ten less than the block itself, 60 for 70.
  EXPECT_EQ(s.F(fkSellerContact).Confidence, 60);
  EXPECT_EQ(s.F(fkSellerCity).Value, "Köln");
}

TEST(RecognizeParties, SellerAndBuyerChoiceAndFallbacks) {
  {
    // Buyer in the envelope window, seller letterhead on the right.
    TLayoutBuilder b;
    b.Add("Muster GmbH", 380, 780).Add("Hauptstraße 5", 380, 768).Add("12345 Berlin", 380, 756);
    b.Add("Kunde AG", 60, 660).Add("Nebenweg 3", 60, 648).Add("54321 Köln", 60, 636);
    TStepRun s(b);
    s.R->FindParties();
    EXPECT_EQ(s.F(fkBuyerName).Value, "Kunde AG");
    EXPECT_EQ(s.F(fkBuyerName).Confidence, 70);
    EXPECT_EQ(s.F(fkSellerName).Value, "Muster GmbH");
    EXPECT_EQ(s.F(fkSellerName).Rule, "address-block");
  }
  {
    TLayoutBuilder b;
    b.Add("Rechnung", 50, 700, 10);
    // With no address block on the page, the small line at the foot has to do. It is split at its
    // dots: the first part is the name, the third gives the city, at a confidence of 60.
    b.Add("Muster GmbH · Hauptstraße 5 · 12345 Berlin · Tel. 030 123456", 50, 40, 8);
    TStepRun s(b);
    s.R->FindParties();
    EXPECT_EQ(s.F(fkSellerName).Value, "Muster GmbH");
    EXPECT_EQ(s.F(fkSellerCity).Value, "Berlin");
    EXPECT_EQ(s.F(fkSellerName).Rule, "footer-line");
    EXPECT_EQ(s.F(fkSellerName).Confidence, 60);
  }
  {
    TLayoutBuilder b;
    // No address at all: the text in by far the largest type, 24 against 10, stands in for the
    // seller's name.
    b.Add("Musterfirma", 50, 800, 24).Add("Rechnung", 50, 600, 10).Add("Text", 50, 580, 10);
    TStepRun s(b);
    s.R->FindParties();
    EXPECT_EQ(s.F(fkSellerName).Value, "Musterfirma");
    EXPECT_EQ(s.F(fkSellerName).Rule, "logo-text");
  }
}

TEST(RecognizeParties, CountriesFromVatPrefixes) {
  // The prefix is not always the country code: Greece uses EL but its country is GR, and XI stands
  // for Northern Ireland, which belongs to GB. Both parties go through the same mapping.
  struct {
    const char* Vat;
    const char* Country;
  } cases[] = {{"ATU12345678", "AT"}, {"EL123456789", "GR"}, {"XI123456789", "GB"}};
  for (const auto& c : cases) {
    TStepRun s(Lines({"x"}));
    s.Set(fkSellerVatId, c.Vat);
    s.Set(fkBuyerVatId, c.Vat);
    s.R->FindParties();
    EXPECT_EQ(s.F(fkSellerCountry).Value, c.Country) << c.Vat;
    EXPECT_EQ(s.F(fkBuyerCountry).Value, c.Country) << c.Vat;
    EXPECT_EQ(s.F(fkSellerCountry).Rule, "vat-prefix");
  }
}

TEST(RecognizePartiesHostile, FourHundredAddressBlocks) {
  TLayoutBuilder b;
  // Four columns of a hundred rows fill the page from y 820 down to 28 in tiny type. A text
  // belongs to one block at most, so 400 is the upper bound; mainly the search for parties has to
  // finish on such a page.
  for (int i = 0; i < 400; ++i) {
    const double x = 20 + (i % 4) * 140, y = 820 - (i / 4) * 8;
    b.Add("Firma " + std::to_string(i), x, y, 2);
  }
  TStepRun s(b);
  s.R->FindParties();
  EXPECT_LE(s.R->FBlocks.size(), 400u);
}

TEST(RecognizeIds, ExemptionsOnTheFirstTwoPages) {
  // The number 19 is a trap: it means the small-business exemption only behind the paragraph sign,
  // not as a tax rate or a count of days. "steuerbar" likewise needs its negation to give category
  // O.
  struct {
    const char* Line;
    const char* Category;
  } cases[] = {
      {"Gemäß § 19 UStG wird keine Umsatzsteuer berechnet.", "E"},
      {"Kleinunternehmer, keine USt.", "E"},
      {"Steuerschuldnerschaft des Leistungsempfängers (Reverse Charge)", "AE"},
      {"Leistung nach §13b UStG", "AE"},
      {"Steuerfreie innergemeinschaftliche Lieferung", "K"},
      {"Steuerfreie Ausfuhrlieferung", "G"},
      {"Steuerbarer Umsatz 19 %", ""},
      {"Umsatz nicht steuerbar", "O"},
      {"Zahlbar in 19 Tagen", ""},
  };
  for (const auto& c : cases) {
    TStepRun s(Lines({"Rechnung", c.Line}));
    s.R->FindExemption();
    EXPECT_EQ(s.R->FInv->VatCategory, c.Category) << c.Line;
    if (*c.Category) {
      // The reason is the whole printed line, not just the words that matched.
      EXPECT_EQ(s.R->FInv->VatExemptionReason, c.Line);
    }
  }
  TLayoutBuilder third;
  // The last argument is the page index counted from 0, so 2 is the third page and out of reach.
  third.Add("Rechnung", 50, 800).Add("Reverse Charge", 50, 700, 10, false, 2);
  TStepRun t(third);
  t.R->FindExemption();
  EXPECT_EQ(t.R->FInv->VatCategory, "");
  TStepRun kept(Lines({"Reverse Charge " + std::string(300, 'x')}));
  kept.R->FindExemption();
  // The line has 315 characters and is cut to 250. The length is counted in UTF-16 units, because
  // the size of the UTF-8 string counts bytes and would differ as soon as an umlaut appears.
  EXPECT_EQ(Utf8ToUtf16(kept.R->FInv->VatExemptionReason).size(), 250u);
  TStepRun preset(Lines({"Reverse Charge"}));
  // A category that is already set is not replaced by wording on the page.
  preset.R->FInv->VatCategory = "S";
  preset.R->FindExemption();
  EXPECT_EQ(preset.R->FInv->VatCategory, "S");
}

namespace {

// A party learner that rates a left block outside the envelope window as seller with AProbability.
class TPartyLearner : public IzlLearner {
 public:
  explicit TPartyLearner(double AProbability) : FProbability(AProbability) {}
  // Looks at two features only, so the rating depends on where a block stands and not on its text.
  // Other blocks get 0.01 as seller, below the 0.5 of "sonst", so they offer no learned choice.
  TzlPrediction Predict(const std::vector<TzlFeature>& AFeatures) override {
    TzlPrediction p;
    bool left = false, window = false;
    for (const TzlFeature& f : AFeatures) {
      left = left || f.Key == "lage:links";
      window = window || f.Key == "anschriftfeld";
    }
    const bool hit = left && !window;
    p.Scores = {{"verkaeufer", hit ? FProbability : 0.01}, {"kaeufer", 0.01}, {"sonst", 0.5}};
    return p;
  }
  // The recogniser only asks for predictions in this test; learning and explaining are empty
  // because the interface demands them.
  void Learn(const std::vector<TzlFeature>&, const std::string&, double, const std::string&) override {}
  std::vector<TzlContribution> Explain(const std::vector<TzlFeature>&, const std::string&) override { return {}; }
  std::vector<std::string> ClassNames() override { return {"verkaeufer", "kaeufer", "sonst"}; }
  bool Ready() override { return true; }

 private:
  double FProbability;
};

}  // namespace

TEST(RecognizeParties, LearnerReplacesOnlyAWeakRuleChoice) {
  TLayoutBuilder b;
  b.Add("Muster GmbH", 380, 780).Add("Hauptstraße 5", 380, 768).Add("12345 Berlin", 380, 756);
  b.Add("Kunde AG", 60, 660).Add("Nebenweg 3", 60, 648).Add("54321 Köln", 60, 636);
  // The one block on the left and below the envelope window, hence the one the learner rates as
  // seller. The rules alone prefer the letterhead on the right.
  b.Add("Andere KG", 60, 300).Add("Seitenweg 9", 60, 288).Add("99999 Bonn", 60, 276);
  struct {
    double Probability;
    const char* Seller;
    const char* Rule;
  } cases[] = {{0.95, "Andere KG", "learned"}, {0.85, "Muster GmbH", "address-block"}};
  for (const auto& c : cases) {
    const auto layout = b.Build();
    // Built by hand instead of through TStepRun, because the learner is handed over in the
    // constructor. FInv has to be created as well before FindParties can write into it.
    TRecognizer r(*layout, nullptr, std::make_shared<TPartyLearner>(c.Probability), nullptr);
    r.FInv = std::make_unique<TeiExtractedInvoice>();
    r.FindParties();
    EXPECT_EQ(r.FInv->Get(fkSellerName), c.Seller) << c.Probability;
    EXPECT_EQ(r.FInv->Fields[fkSellerName].Rule, c.Rule) << c.Probability;
  }
}

TEST(RecognizeIds, FinishTrimsPartyValuesAndMarksNamelessLines) {
  TLayoutBuilder b;
  zef::test::AddGermanInvoicePage(b, 0, "A-1");
  TStepRun s(b);
  // Trailing commas, semicolons and blanks are trimmed from party values only. The number keeps
  // its comma, so trimming must not be extended to all fields.
  s.Set(fkSellerName, "Muster GmbH, ;");
  s.Set(fkNumber, "A-1,");
  // The line stays empty on purpose. The pointer is read again after Finish, which therefore has
  // to leave the line object in place and only add the note to it.
  TeiExtractedLine* line = s.R->FInv->AddLine();
  s.R->Finish();
  EXPECT_EQ(s.F(fkSellerName).Value, "Muster GmbH");
  EXPECT_EQ(s.F(fkNumber).Value, "A-1,");
  EXPECT_EQ(line->Note, "keine Bezeichnung erkannt");
  EXPECT_EQ(s.R->FInv->PageCount, 1);
  EXPECT_FALSE(s.R->FInv->NeedsOcr);
}

TEST(RecognizeIds, FinishCalibratesRecognisedButNotTemplateFields) {
  // Eleven values, one per step of ten points. The expected results show a lookup without
  // interpolation: 55 falls in step 5 and becomes 50, 75 in step 7 becomes 70, and 35 in step 3
  // meets 0.35 and stays 35.
  const std::string rising = "[0.1,0.2,0.3,0.35,0.4,0.5,0.6,0.7,0.8,0.9,0.97]";
  ASSERT_TRUE(EiLoadCalibration(R"({"schema":"zefEInvoice-calibration/1","fields":{"number":)" + rising +
                                R"(,"issueDate":)" + rising + R"(,"currency":)" + rising + R"(,"iban":)" + rising +
                                R"(,"orderReference":)" + rising + "}}"));
  TLayoutBuilder b;
  zef::test::AddGermanInvoicePage(b, 0, "A-1");
  TStepRun s(b);
  s.Set(fkNumber, "A-1", 35);
  s.Set(fkIssueDate, "2024-03-01", 55);
  s.Set(fkCurrency, "EUR", 75);
  s.Set(fkIban, kIban, 95);
  s.R->FInv->SetRecognized(fkOrderReference, "B-7", EiNoSource(), "", "template", 90);
  s.R->FLocked.Include(fkOrderReference);
  s.R->Finish();
  // The calibration is global, so it is taken back before the checks; the fields already hold
  // their calibrated figures.
  EiLoadCalibration("");
  EXPECT_EQ(s.F(fkNumber).Confidence, 35);
  EXPECT_EQ(s.F(fkIssueDate).Confidence, 50);
  EXPECT_EQ(s.F(fkCurrency).Confidence, 70);
  EXPECT_EQ(s.F(fkIban).Confidence, 90);
  EXPECT_EQ(s.F(fkOrderReference).Confidence, 90);
}
