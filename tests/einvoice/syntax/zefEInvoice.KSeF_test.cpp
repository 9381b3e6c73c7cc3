// KSeF FA(3) writer and reader: Polish rate codes and sums, identification variants,
// corrections, settlement, the creation time, and round trips through both.
#include "einvoice/syntax/zefEInvoice.KSeF.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/syntax/zefEInvoice.Xml.h"
#include "tests/einvoice/CiiTestInvoice.h"
#include "tests/einvoice/NationalTestSupport.h"

namespace zefEInvoice_KSeF_test {

namespace {

using zef::test::ChildNames;
using zef::test::Day;
using zef::test::Dec;
using zef::test::Has;
using zef::test::TextAt;
using V = std::vector<std::string>;

// The fixed time makes DataWytworzeniaFa predictable, so the header test can compare the whole
// text instead of a pattern.
int64_t FixedClock() { return 1751357109; }  // 2025-07-01T08:05:09Z

// A small Polish invoice: seller and buyer in PL, one line at 23 %.
std::unique_ptr<TeiInvoice> Polish() {
  // The figures agree with each other: 2 × 500 = 1000 net, 23 % of it is 230, together 1230.
  // Nothing recalculates them when a test changes a field, so a case that alters rates or amounts
  // has to set the dependent totals itself wherever it checks them.
  auto inv = std::make_unique<TeiInvoice>();
  TeiInvoice& I = *inv;
  I.Id = "FV/2025/07/1";
  I.IssueDate = Day("2025-07-01");
  I.CurrencyCode = "PLN";
  I.Seller->Name = "Sprzedawca Sp. z o.o.";
  I.Seller->VatId = "PL1234567890";
  I.Seller->Address->Line1 = "ul. Prosta 1";
  I.Seller->Address->City = "Warszawa";
  I.Seller->Address->PostCode = "00-950";
  I.Seller->Address->CountryCode = "PL";
  I.Buyer->Name = "Nabywca S.A.";
  I.Buyer->VatId = "PL9876543210";
  I.Buyer->Address->Line1 = "ul. Długa 5";
  I.Buyer->Address->City = "Kraków";
  I.Buyer->Address->PostCode = "30-001";
  I.Buyer->Address->CountryCode = "PL";
  TeiInvoiceLine& L = *I.AddLine();
  L.ItemName = "Usługa";
  L.Quantity = Dec("2");
  L.UnitCode = "H87";
  L.NetPrice = Dec("500");
  L.NetAmount = Dec("1000");
  L.VatCategory = "S";
  L.VatRate = Dec("23");
  TeiVatBreakdown* v = I.AddVat();
  v->Category = "S";
  v->Rate = Dec("23");
  v->TaxableAmount = Dec("1000.00");
  v->TaxAmount = Dec("230.00");
  I.LineTotal = Dec("1000");
  I.TaxExclusiveAmount = Dec("1000");
  I.TaxTotal = Dec("230");
  I.TaxInclusiveAmount = Dec("1230");
  I.PayableAmount = Dec("1230");
  return inv;
}

// Callers that don't care about the writer's messages leave notes null. The clock is passed here
// so that documents from this helper don't depend on the time of the run.
std::unique_ptr<TeiXmlDocument> Write(const TeiInvoice& inv, V* notes = nullptr) {
  return EiWriteKSeF(inv, notes, FixedClock);
}

// The body is pasted in as raw XML and inherits the default namespace, so unprefixed elements in
// it land in ns. It must be well-formed by itself. Passing another ns is how the reader tests
// imitate older or unrelated schemas.
std::unique_ptr<TeiXmlDocument> Faktura(const std::string& body, const std::string& ns = std::string(kEiKsefNamespace)) {
  return TeiXmlDocument::ParseString("<Faktura xmlns=\"" + ns + "\">" + body + "</Faktura>");
}

TEST(KSeF, CodeMaps) {
  struct TCase {
    const char *Cat, *Rate;
    bool Eu;
    const char *Suffix, *Code;
  };
  // The Eu flag matters for AE: with it the result is suffix 9 and "np II", without it 10 and
  // "oo". For S the rate is compared as a number, so 23.00 matches 23. Whatever has no Polish
  // rate, such as S at 19, L at 7 or an empty category, lands in suffix 5 with an empty code.
  const TCase cases[] = {
      {"S", "23.00", false, "1", "23"}, {"S", "22", false, "1", "22"},  {"S", "8", false, "2", "8"},
      {"S", "7", true, "2", "7"},       {"S", "5", false, "3", "5"},    {"S", "4", false, "4", "4"},
      {"S", "3", false, "4", "3"},      {"S", "19", false, "5", ""},    {"S", "8.5", false, "5", ""},
      {"S", "", false, "5", ""},        {"Z", "0", false, "6_1", "0 KR"}, {"K", "0", true, "6_2", "0 WDT"},
      {"G", "0", false, "6_3", "0 EX"}, {"E", "0", false, "7", "zw"},   {"O", "", false, "8", "np I"},
      {"AE", "0", true, "9", "np II"},  {"AE", "0", false, "10", "oo"}, {"L", "7", false, "5", ""},
      {"", "23", false, "5", ""},
  };
  for (const TCase& c : cases) {
    // An empty Rate in the table stands for a decimal without a value, which is not the same input
    // as zero.
    const TeiDecimal rate = *c.Rate ? Dec(c.Rate) : TeiDecimal();
    EXPECT_EQ(EiKsefSumSuffix(c.Cat, rate, c.Eu), c.Suffix) << c.Cat << " " << c.Rate;
    EXPECT_EQ(EiKsefRateCode(c.Cat, rate, c.Eu), c.Code) << c.Cat << " " << c.Rate;
  }
  struct TBack {
    const char *Code, *Cat, *Rate;
  };
  // The way back is not an exact inverse. "oo" and "np II" both become AE, so the EU distinction
  // is lost, and "np I" gives rate 0 even when the rate was empty before. Codes are
  // case-sensitive: "ZW" is not "zw" and falls through to S without a rate, while a numeric text
  // such as 8.5 is taken as the rate of S.
  const TBack back[] = {{"0 KR", "Z", "0"}, {"0 WDT", "K", "0"}, {"0 EX", "G", "0"}, {"zw", "E", "0"},
                        {"oo", "AE", "0"},  {"np II", "AE", "0"}, {"np I", "O", "0"}, {"23", "S", "23"},
                        {"8.5", "S", "8.5"}, {"ZW", "S", ""},     {"np", "S", ""}};
  for (const TBack& b : back) {
    // Both outputs are declared inside the loop, so a value left over from the previous code can't
    // satisfy the check.
    std::string cat;
    TeiDecimal rate;
    EiKsefRateCodeCategory(b.Code, cat, rate);
    EXPECT_EQ(cat, b.Cat) << b.Code;
    EXPECT_EQ(rate.ToString(), b.Rate) << b.Code;
  }
  // Greece is accepted under both EL and GR, and Poland itself counts as an EU country.
  for (const char* c : {"DE", "EL", "GR", "PL", "SK", "CY"}) EXPECT_TRUE(EiKsefIsEuCountry(c)) << c;
  // The test is for exact upper-case codes: "de" fails although "DE" passes, and an empty country
  // is not in the EU.
  for (const char* c : {"CH", "GB", "de", "", "NO", "XI"}) EXPECT_FALSE(EiKsefIsEuCountry(c)) << c;
}

TEST(KSeFWriter, HeaderAndCreationTimeInUtc) {
  const auto inv = Polish();
  const auto d = Write(*inv);
  EXPECT_EQ(d->Root()->NamespaceURI(), kEiKsefNamespace);
  EXPECT_EQ(TextAt(*d, "Naglowek/KodFormularza"), "FA");
  // The attributes carry no namespace of their own, even under a default xmlns, so they are looked
  // up with an empty one.
  EXPECT_EQ(zef::test::NationalAt(d->Root(), "Naglowek/KodFormularza")->Attr("", "kodSystemowy"), "FA (3)");
  EXPECT_EQ(zef::test::NationalAt(d->Root(), "Naglowek/KodFormularza")->Attr("", "wersjaSchemy"), "1-0E");
  EXPECT_EQ(TextAt(*d, "Naglowek/WariantFormularza"), "3");
  EXPECT_EQ(TextAt(*d, "Naglowek/DataWytworzeniaFa"), "2025-07-01T08:05:09Z");
  EXPECT_EQ(TextAt(*d, "Naglowek/SystemInfo"), "zefEInvoice");
  // ChildNames returns the names in document order, so this checks the sequence of the blocks as
  // well as their presence.
  EXPECT_EQ(ChildNames(*d, ""), (V{"Naglowek", "Podmiot1", "Podmiot2", "Fa"}));
  // The repeated hour at the end of summer time in Warsaw: 00:30 and 01:30 UTC are both
  // 02:30 local time, and each keeps its own UTC text whatever the local zone.
  const char* old = std::getenv("TZ");
  // The value is copied before setenv runs, because the pointer from getenv may no longer be valid
  // once the environment changes.
  const std::string saved = old ? old : "";
  setenv("TZ", "Europe/Warsaw", 1);
  // The C library takes over a changed TZ reliably after tzset; without it the timestamps below
  // might still be formed under the previous zone.
  tzset();
  // This value and the next are 3600 seconds apart, one on each side of the clock change at 01:00
  // UTC. A conversion through local time would give both the same hour.
  EXPECT_EQ(EiKsefTimestamp(1761438600), "2025-10-26T00:30:00Z");
  EXPECT_EQ(EiKsefTimestamp(1761442200), "2025-10-26T01:30:00Z");
  EXPECT_EQ(EiKsefTimestamp(0), "1970-01-01T00:00:00Z");
  // An unset TZ and an empty one mean different things, so the variable is removed again if it was
  // not there before. The checks above are EXPECT, which carry on after a failure, so the zone is
  // restored in that case too.
  if (old)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
  // The system clock gives the current time.
  const std::time_t before = std::time(nullptr);
  // With the clock argument left out the writer falls back to the system time, which can't be
  // compared exactly; the test settles for the length and the year.
  const std::string now = TextAt(*EiWriteKSeF(*inv, nullptr), "Naglowek/DataWytworzeniaFa");
  const std::time_t after = std::time(nullptr);
  // YYYY-MM-DDTHH:MM:SSZ has 20 characters: 10 for the date, 8 for the time, plus T and Z.
  EXPECT_EQ(now.size(), 20u);
  // The year may turn between the reads.
  EXPECT_TRUE(now.substr(0, 4) == EiKsefTimestamp(before).substr(0, 4) || now.substr(0, 4) == EiKsefTimestamp(after).substr(0, 4)) << now;
}

TEST(KSeFWriter, SellerNipAndBuyerIdentification) {
  struct TSeller {
    const char *VatId, *TaxReg, *Prefix, *Nip;
    bool Note;
  };
  // The rows cover where the number comes from and how it is cleaned. Blanks and hyphens go, and a
  // PL prefix in either case moves to PrefiksPodatnika. With an empty VatId, or one that is just
  // "PL", the digits come from TaxRegistrationId. A foreign number is written whole, without a
  // prefix element but with a note.
  const TSeller sellers[] = {
      {"PL 123-456-78-90", "", "PL", "1234567890", false},
      {"DE123456789", "", "<missing>", "DE123456789", true},
      {"", "123-45-67-890", "<missing>", "1234567890", false},
      {"PL", "123-45-67-890", "PL", "1234567890", false},
      {"pl1234567890", "", "PL", "1234567890", false},
  };
  for (const TSeller& s : sellers) {
    auto inv = Polish();
    inv->Seller->VatId = s.VatId;
    inv->Seller->TaxRegistrationId = s.TaxReg;
    V notes;
    const auto d = Write(*inv, &notes);
    EXPECT_EQ(TextAt(*d, "Podmiot1/PrefiksPodatnika"), s.Prefix) << s.VatId;
    EXPECT_EQ(TextAt(*d, "Podmiot1/DaneIdentyfikacyjne/NIP"), s.Nip) << s.VatId;
    // The whole list is compared, so in a row with Note set an additional message would fail as
    // well.
    EXPECT_EQ(notes == V{"KSeF verlangt die zehnstellige NIP des Verkäufers."}, s.Note) << s.VatId;
  }
  struct TBuyer {
    const char *Country, *VatId, *Legal, *Expect;  // expected children of DaneIdentyfikacyjne
  };
  // The identification depends on country and available numbers. PL gives a bare NIP; another EU
  // country gives its code plus the number without prefix, with GR turned into EL. Elsewhere the
  // VAT number stays complete, and the legal registration steps in if there is none. With neither,
  // a US buyer gets BrakID, but a Polish one just the name. Without a country, the PL prefix alone
  // is enough for a NIP.
  const TBuyer buyers[] = {
      {"PL", "PL1234567890", "", "NIP=1234567890 Nazwa=N"},
      {"DE", "DE123456789", "", "KodUE=DE NrVatUE=123456789 Nazwa=N"},
      {"GR", "GR123456789", "", "KodUE=EL NrVatUE=123456789 Nazwa=N"},
      {"CH", "CHE-123.456.789", "", "KodKraju=CH NrID=CHE-123.456.789 Nazwa=N"},
      {"US", "", "LEI-1", "KodKraju=US NrID=LEI-1 Nazwa=N"},
      {"US", "", "", "BrakID=1 Nazwa=N"},
      {"PL", "", "", "Nazwa=N"},
      {"", "PL111-222-33-44", "", "NIP=1112223344 Nazwa=N"},
  };
  for (const TBuyer& b : buyers) {
    auto inv = Polish();
    inv->Buyer->Name = "N";
    inv->Buyer->Address->CountryCode = b.Country;
    inv->Buyer->VatId = b.VatId;
    inv->Buyer->LegalRegistration = TeiId::Create(b.Legal, "");
    const auto d = Write(*inv);
    std::string got;
    const TeiXmlNode* n = zef::test::NationalAt(d->Root(), "Podmiot2/DaneIdentyfikacyjne");
    // The children are joined in document order, so a wrong sequence, an extra element or a
    // missing one shows up in a single comparison.
    for (int32_t i = 0; i < n->Count(); ++i)
      got += (i ? " " : "") + n->GetChild(i)->LocalName() + "=" + n->GetChild(i)->Text();
    EXPECT_EQ(got, b.Expect) << b.Country << " " << b.VatId;
    EXPECT_EQ(TextAt(*d, "Podmiot2/JST"), "2");
    EXPECT_EQ(TextAt(*d, "Podmiot2/GV"), "2");
  }
}

TEST(KSeFWriter, SumsByPolishRateInFixedOrder) {
  auto inv = Polish();
  // The 23 % entry from Polish() would otherwise be counted on top of the table below. The invoice
  // totals are left as they were, since this test looks at the sums per rate and not at them.
  inv->VatBreakdown.clear();
  struct TEntry {
    const char *Cat, *Rate, *Net, *Tax, *Reason;
  };
  // The entries are deliberately out of order and partly share a suffix. S at 23 and 22 both go to
  // suffix 1: 1000 + 10 = 1010 net and 230 + 2.2 = 232.2 tax. The two E entries add up to 50 + 5 =
  // 55.
  const TEntry entries[] = {{"E", "0", "50", "0", "art. 43 ust. 1 pkt 37"}, {"Z", "0", "40", "0", ""},
                            {"S", "8", "100", "8", ""},    {"S", "22", "10", "2.2", ""},
                            {"S", "23", "1000.00", "230.00", ""}, {"S", "19", "10", "1.9", ""},
                            {"AE", "0", "70", "0", ""},    {"E", "0", "5", "0", "  i inne  "}};
  for (const TEntry& e : entries) {
    TeiVatBreakdown* v = inv->AddVat();
    v->Category = e.Cat;
    v->Rate = Dec(e.Rate);
    v->TaxableAmount = Dec(e.Net);
    v->TaxAmount = Dec(e.Tax);
    v->ExemptionReason = e.Reason;
  }
  // A rate of 19 has no Polish code, so the line has to use P_12_XII in place of P_12.
  inv->Lines()[0]->VatRate = Dec("19");
  const auto d = Write(*inv);
  V sums;
  // Calling rfind with position 0 is a starts-with test. It picks the net and tax sums out of Fa
  // in the order written: each net amount comes directly before its tax, and the zero-rated,
  // exempt and reverse charge suffixes have no P_14 element.
  for (const std::string& n : ChildNames(*d, "Fa"))
    if (n.rfind("P_13", 0) == 0 || n.rfind("P_14", 0) == 0) sums.push_back(n + "=" + TextAt(*d, "Fa/" + n));
  EXPECT_EQ(sums, (V{"P_13_1=1010", "P_14_1=232.2", "P_13_2=100", "P_14_2=8", "P_13_5=10", "P_14_5=1.9",
                     "P_13_6_1=40", "P_13_7=55", "P_13_10=70"}));
  EXPECT_EQ(TextAt(*d, "Fa/FaWiersz/P_12_XII"), "19");
  EXPECT_FALSE(Has(*d, "Fa/FaWiersz/P_12"));
  EXPECT_EQ(TextAt(*d, "Fa/Adnotacje/P_18"), "1");  // reverse charge for a buyer outside the EU list
  EXPECT_EQ(TextAt(*d, "Fa/Adnotacje/Zwolnienie/P_19"), "1");
  // The reasons of both E entries are joined by one blank. The second one keeps its two leading
  // blanks, which makes three in the middle, while its trailing blanks are gone.
  EXPECT_EQ(TextAt(*d, "Fa/Adnotacje/Zwolnienie/P_19A"), "art. 43 ust. 1 pkt 37   i inne");
  EXPECT_EQ(ChildNames(*d, "Fa/Adnotacje"),
            (V{"P_16", "P_17", "P_18", "P_18A", "Zwolnienie", "NoweSrodkiTransportu", "P_23", "PMarzy"}));
  // Reverse charge for an EU buyer, and no exemption at all.
  inv = Polish();
  // The EU branch needs the buyer's country as well as category AE. The category is set on the
  // breakdown and on the line, because P_13_9 comes from the former and P_12 from the latter. The
  // line's rate is still 23, which shows that the category decides the code.
  inv->Buyer->Address->CountryCode = "DE";
  inv->Buyer->VatId = "DE123456789";
  inv->VatBreakdown[0]->Category = "AE";
  inv->VatBreakdown[0]->Rate = Dec("0");
  inv->Lines()[0]->VatCategory = "AE";
  const auto eu = Write(*inv);
  EXPECT_EQ(TextAt(*eu, "Fa/P_13_9"), "1000");
  EXPECT_EQ(TextAt(*eu, "Fa/FaWiersz/P_12"), "np II");
  EXPECT_EQ(TextAt(*eu, "Fa/Adnotacje/P_18"), "2");
  EXPECT_EQ(TextAt(*eu, "Fa/Adnotacje/Zwolnienie/P_19N"), "1");
  // An exempt entry without a reason gets the statutory default.
  inv = Polish();
  // Changing the category alone is enough: the rate of 23 still in the entry doesn't stop it from
  // being treated as exempt.
  inv->VatBreakdown[0]->Category = "E";
  EXPECT_EQ(TextAt(*Write(*inv), "Fa/Adnotacje/Zwolnienie/P_19A"), "art. 43 ust. 1 ustawy o VAT");
}

TEST(KSeFWriter, ForeignCurrency) {
  auto inv = Polish();
  inv->CurrencyCode = "EUR";
  // The tax amount is in the invoice currency. At the rate of 4.3 set below, 23 EUR become 23 ×
  // 4.3 = 98.9 PLN in P_14_1W, while P_14_1 keeps the 23.
  inv->VatBreakdown[0]->TaxAmount = Dec("23");
  inv->Extensions["PL.KursWaluty"] = "4.3";
  V notes;
  auto d = Write(*inv, &notes);
  EXPECT_EQ(TextAt(*d, "Fa/P_14_1"), "23");
  EXPECT_EQ(TextAt(*d, "Fa/P_14_1W"), "98.9");
  EXPECT_EQ(TextAt(*d, "Fa/KursWalutyZ"), "4.3");
  EXPECT_TRUE(notes.empty());
  // A missing rate doesn't stop the writer. It leaves out both the converted tax and the rate
  // element and reports that through notes, which was still empty after the first run.
  inv->Extensions.clear();
  d = Write(*inv, &notes);
  EXPECT_FALSE(Has(*d, "Fa/P_14_1W"));
  EXPECT_FALSE(Has(*d, "Fa/KursWalutyZ"));
  EXPECT_EQ(notes, V{"KSeF: bei Fremdwährung muss der Steuerbetrag in PLN angegeben werden (Kurs PL.KursWaluty fehlt)."});
  inv->Extensions["PL.KursWaluty"] = "abc";  // not a number: counts as zero
  EXPECT_EQ(TextAt(*Write(*inv), "Fa/P_14_1W"), "0");
}

TEST(KSeFWriter, KindsCorrectionsAndNotes) {
  struct TCase {
    const char* Type;
    int Preceding;
    const char* Kind;
    const char* Note;
  };
  // 381 and 384 both become KOR; a correction without a preceding invoice is still written, but
  // with a note. A preceding invoice alone doesn't make a correction, as the 380 row shows. 386 is
  // downgraded to VAT with a note, and 389 stays VAT but switches P_17 to 1.
  const TCase cases[] = {
      {"381", 2, "KOR", nullptr},
      {"384", 0, "KOR", "KSeF: Korrektur ohne Bezug auf die ursprüngliche Rechnung (BG-3)."},
      {"386", 0, "VAT", "KSeF: Vorauszahlungsrechnungen (ZAL) brauchen Bestelldaten; als VAT geschrieben."},
      {"380", 1, "VAT", nullptr},
      {"389", 0, "VAT", nullptr},
  };
  for (const TCase& c : cases) {
    auto inv = Polish();
    inv->TypeCode = c.Type;
    // Just the first reference gets a date. The second has 0, meaning none, and so exercises the
    // fallback to the invoice's own issue date, 2025-07-01.
    for (int i = 0; i < c.Preceding; ++i)
      inv->PrecedingInvoices.push_back({"FV/" + std::to_string(i), i == 0 ? Day("2025-06-01") : 0});
    V notes;
    const auto d = Write(*inv, &notes);
    EXPECT_EQ(TextAt(*d, "Fa/RodzajFaktury"), c.Kind) << c.Type;
    EXPECT_EQ(notes, c.Note ? V{c.Note} : V{}) << c.Type;
    EXPECT_EQ(TextAt(*d, "Fa/Adnotacje/P_17"), std::string(c.Type) == "389" ? "1" : "2");
    if (std::string(c.Kind) == "KOR") {
      EXPECT_EQ(TextAt(*d, "Fa/PrzyczynaKorekty"), "Korekta");
      EXPECT_EQ(TextAt(*d, "Fa/TypKorekty"), "1");
      const auto refs = TeiXmlNode::FindAll(zef::test::NationalAt(d->Root(), "Fa"), kEiKsefNamespace, "DaneFaKorygowanej");
      // This must be an ASSERT, because the checks below index into refs and would read past the
      // end if one were missing.
      ASSERT_EQ(refs.size(), static_cast<size_t>(c.Preceding));
      if (c.Preceding == 2) {
        EXPECT_EQ(refs[0]->ChildText(kEiKsefNamespace, "DataWystFaKorygowanej"), "2025-06-01");
        EXPECT_EQ(refs[1]->ChildText(kEiKsefNamespace, "DataWystFaKorygowanej"), "2025-07-01");  // own date
        EXPECT_EQ(refs[1]->ChildText(kEiKsefNamespace, "NrFaKorygowanej"), "FV/1");
        EXPECT_EQ(refs[1]->ChildText(kEiKsefNamespace, "NrKSeFN"), "1");
      }
    }
  }
  auto inv = Polish();
  // A note without a subject code needs some key, for which the writer puts in "Uwagi"; a given
  // code is used as the key unchanged.
  inv->AddNote("Bez subject", "");
  inv->AddNote("Z kodem", "AAI");
  const auto d = Write(*inv);
  const auto notes = TeiXmlNode::FindAll(zef::test::NationalAt(d->Root(), "Fa"), kEiKsefNamespace, "DodatkowyOpis");
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0]->ChildText(kEiKsefNamespace, "Klucz"), "Uwagi");
  EXPECT_EQ(notes[1]->ChildText(kEiKsefNamespace, "Klucz"), "AAI");
  EXPECT_EQ(notes[1]->ChildText(kEiKsefNamespace, "Wartosc"), "Z kodem");
}

TEST(KSeFWriter, LinesSettlementAndPayment) {
  auto inv = Polish();
  TeiInvoiceLine& L = *inv->Lines()[0];
  // These values test the number formats. Trailing zeros go, so 2.5000 becomes 2.5, and the price
  // is brought to a single unit: 10 / 3 is written with eight decimals. P_11 still shows 1000,
  // since the net amount is copied from the line and not worked out from quantity and price.
  L.Quantity = Dec("2.5000");
  L.NetPrice = Dec("10.00");
  L.PriceBaseQuantity = Dec("3");
  L.ItemDescription = "opis";
  L.StandardItemId = TeiId::Create("4012345000001", "0160");
  // FA(3) lines are written flat, so a single empty sub-line is enough to trigger the note checked
  // below.
  L.SubLines.push_back(std::make_unique<TeiInvoiceLine>());
  // The first pass adds an allowance of 5, the second a charge of 2. P_10 holds one net discount,
  // so the line gets 5 - 2 = 3.
  for (bool charge : {false, true}) {
    auto ac = std::make_unique<TeiAllowanceCharge>();
    ac->IsCharge = charge;
    ac->Amount = Dec(charge ? "2" : "5");
    L.AllowanceCharges.push_back(std::move(ac));
  }
  V notes;
  auto d = Write(*inv, &notes);
  EXPECT_EQ(TextAt(*d, "Fa/FaWiersz/NrWierszaFa"), "1");
  EXPECT_EQ(TextAt(*d, "Fa/FaWiersz/P_7"), "Usługa - opis");
  EXPECT_EQ(TextAt(*d, "Fa/FaWiersz/GTIN"), "4012345000001");
  EXPECT_EQ(TextAt(*d, "Fa/FaWiersz/P_8B"), "2.5");
  EXPECT_EQ(TextAt(*d, "Fa/FaWiersz/P_9A"), "3.33333333");
  EXPECT_EQ(TextAt(*d, "Fa/FaWiersz/P_10"), "3");
  EXPECT_EQ(TextAt(*d, "Fa/FaWiersz/P_11"), "1000");
  EXPECT_EQ(TextAt(*d, "Fa/FaWiersz/P_12"), "23");
  EXPECT_EQ(notes, V{"Unterpositionen werden in KSeF nicht abgebildet."});
  // With the allowance removed the charge of 2 is left, and a surcharge appears as a negative
  // discount. L must not be used after this check: the loop below replaces the invoice it refers
  // to.
  L.AllowanceCharges.erase(L.AllowanceCharges.begin());
  EXPECT_EQ(TextAt(*Write(*inv), "Fa/FaWiersz/P_10"), "-2");

  struct TSettle {
    const char *Prepaid, *Rounding, *Expect;
  };
  // A positive rounding is a charge under Obciazenia. A negative one joins the prepaid amount as a
  // deduction: 10 + 0.03 = 10.03. DoZaplaty stays at 1230 throughout, as it is copied from
  // PayableAmount and not calculated. If both amounts are zero or empty, the block is left out.
  const TSettle settle[] = {
      {"50", "", "Odliczenia(50,Zapłacono) SumaOdliczen=50 DoZaplaty=1230"},
      {"", "0.02", "Obciazenia(0.02,Zaokrąglenie) SumaObciazen=0.02 DoZaplaty=1230"},
      {"10", "-0.03", "Odliczenia(10.03,Zapłacono) SumaOdliczen=10.03 DoZaplaty=1230"},
      {"", "-0.03", "Odliczenia(0.03,Zapłacono) SumaOdliczen=0.03 DoZaplaty=1230"},
      {"0", "0.00", ""},
      {"", "", ""},
  };
  for (const TSettle& s : settle) {
    inv = Polish();
    // The table separates an empty amount from a zero one, because the writer has to treat both as
    // nothing to settle.
    inv->PrepaidAmount = *s.Prepaid ? Dec(s.Prepaid) : TeiDecimal();
    inv->RoundingAmount = *s.Rounding ? Dec(s.Rounding) : TeiDecimal();
    d = Write(*inv);
    std::string got;
    // The pointer is null if the block was not written. The loop condition tests for that, so got
    // stays empty and matches the empty expectation.
    const TeiXmlNode* r = zef::test::NationalAt(d->Root(), "Fa/Rozliczenie");
    for (int32_t i = 0; r && i < r->Count(); ++i) {
      const TeiXmlNode* c = r->GetChild(i);
      // A child with children of its own is one deduction or charge and is shown as
      // name(amount,reason); a plain sum is shown as name=text.
      got += (i ? " " : "") + c->LocalName() +
             (c->Count() ? "(" + c->ChildText(kEiKsefNamespace, "Kwota") + "," + c->ChildText(kEiKsefNamespace, "Powod") + ")"
                         : "=" + c->Text());
    }
    EXPECT_EQ(got, s.Expect) << s.Prepaid << " " << s.Rounding;
  }

  struct TPay {
    const char *Means, *Due, *Forma;
    bool Block;
  };
  // Several transfer codes, 48, 54 and 55, share form 2. A due date alone opens the block without
  // a FormaPlatnosci. The last row has neither a code nor a date and gets no block, although a
  // bank account is present.
  const TPay pays[] = {{"10", "", "1", true},      {"48", "", "2", true}, {"54", "", "2", true},
                       {"55", "", "2", true},      {"20", "", "4", true}, {"58", "", "6", true},
                       {"", "2025-07-15", "<missing>", true}, {"", "", "", false}};
  for (const TPay& p : pays) {
    inv = Polish();
    inv->Payment->MeansCode = p.Means;
    inv->DueDate = *p.Due ? Day(p.Due) : 0;
    // The account number contains blanks on purpose; the writer has to remove them for NrRB.
    inv->Payment->CreditTransfers.push_back({"PL61 1090 1014 0000 0712 1981 2874", "Bank", "WBKPPLPP"});
    d = Write(*inv);
    EXPECT_EQ(Has(*d, "Fa/Platnosc"), p.Block) << p.Means;
    if (!p.Block) continue;
    EXPECT_EQ(TextAt(*d, "Fa/Platnosc/FormaPlatnosci"), p.Forma) << p.Means;
    EXPECT_EQ(TextAt(*d, "Fa/Platnosc/TerminPlatnosci/Termin"), *p.Due ? p.Due : "<missing>");
    EXPECT_EQ(TextAt(*d, "Fa/Platnosc/RachunekBankowy/NrRB"), "PL61109010140000071219812874");
    EXPECT_EQ(TextAt(*d, "Fa/Platnosc/RachunekBankowy/SWIFT"), "WBKPPLPP");
  }
}

TEST(KSeFReader, RootTestAndEdgeCases) {
  // A null pointer and a document without a root must both answer false, so callers can probe any
  // input before they read it.
  EXPECT_FALSE(EiIsKSeF(nullptr));
  TeiXmlDocument empty;
  EXPECT_FALSE(EiIsKSeF(&empty));
  EXPECT_TRUE(EiIsKSeF(Faktura("").get()));
  // The namespace is compared without regard to case and by its beginning, so other versions below
  // the same wzor path are accepted. The two checks after this one show the limits: another path
  // on the same host is refused, and so is a root element in lower case.
  EXPECT_TRUE(EiIsKSeF(Faktura("", "HTTP://CRD.GOV.PL/WZOR/2023/06/29/12648/").get()));
  EXPECT_FALSE(EiIsKSeF(Faktura("", "http://crd.gov.pl/xml/schematy/").get()));
  EXPECT_FALSE(EiIsKSeF(TeiXmlDocument::ParseString("<faktura xmlns=\"http://crd.gov.pl/wzor/\"/>").get()));
  // Unlike the probe, the reader throws on a foreign root. FAIL is reached if it returns normally,
  // which would otherwise pass unnoticed.
  try {
    EiReadKSeF(*TeiXmlDocument::ParseString("<Faktura/>"));
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Keine KSeF-Rechnung (Faktura)");
  }
  // An older FA version reads with the same names and still names FA(3).
  auto inv = EiReadKSeF(*Faktura(
      "<Podmiot1><DaneIdentyfikacyjne><NIP>1234567890</NIP></DaneIdentyfikacyjne>"
      "<Adres><KodKraju>PL</KodKraju><AdresL1>ul. A 1</AdresL1><AdresL2>00-950 Warszawa</AdresL2></Adres></Podmiot1>"
      "<Podmiot2><DaneIdentyfikacyjne><NrID>X-1</NrID></DaneIdentyfikacyjne>"
      "<Adres><AdresL2>Warszawa 00-950</AdresL2></Adres><NrKlienta>K7</NrKlienta></Podmiot2>"
      "<Fa><KodWaluty>PLN</KodWaluty><P_2>F1</P_2><P_13_1>1000</P_13_1><P_14_1>230</P_14_1>"
      "<P_13_5>10</P_13_5><P_14_5>0.4</P_14_5><P_13_6_1>5</P_13_6_1><P_13_7>7</P_13_7><P_13_8>8</P_13_8>"
      "<P_13_9>9</P_13_9><P_13_10>10</P_13_10><P_15>1279.4</P_15>"
      "<Adnotacje><Zwolnienie><P_19>1</P_19><P_19A>art. 43 ust. 1 pkt 37</P_19A></Zwolnienie></Adnotacje>"
      "<RodzajFaktury>UPR</RodzajFaktury>"
      "<FaWiersz><NrWierszaFa>1</NrWierszaFa><P_7>A - b</P_7><P_10>-2.505</P_10><P_11>100</P_11><P_12>22</P_12></FaWiersz>"
      "<FaWiersz><NrWierszaFa>2</NrWierszaFa><P_10>3</P_10><P_11>-51</P_11><P_12_XII>19</P_12_XII></FaWiersz>"
      "<Platnosc><FormaPlatnosci>3</FormaPlatnosci></Platnosc></Fa>",
      "http://crd.gov.pl/wzor/2023/06/29/12648/"));
  EXPECT_EQ(inv->GuidelineId, "ksef:FA(3)");
  // UPR is not among the kinds the reader translates, so it falls back to an ordinary invoice,
  // 380.
  EXPECT_EQ(inv->TypeCode, "380");
  // The NIP is stored without a country, and the reader puts the PL prefix back in front of it.
  EXPECT_EQ(inv->Seller->VatId, "PL1234567890");
  EXPECT_EQ(inv->Seller->Address->PostCode, "00-950");
  EXPECT_EQ(inv->Seller->Address->City, "Warszawa");
  EXPECT_EQ(inv->Buyer->VatId, "");
  // An NrID is not known to be a VAT number, so it goes to the legal registration and VatId stays
  // empty.
  EXPECT_EQ(inv->Buyer->LegalRegistration.Value, "X-1");
  // AdresL2 is split when it begins with a post code, as for the seller. Here the code comes last,
  // so the whole line is kept as the city.
  EXPECT_EQ(inv->Buyer->Address->PostCode, "");
  EXPECT_EQ(inv->Buyer->Address->City, "Warszawa 00-950");
  ASSERT_EQ(inv->Buyer->Identifiers.size(), 1u);
  EXPECT_EQ(inv->Buyer->Identifiers[0].Value, "K7");
  // The writer joins name and description with " - ", but the reader doesn't split them again, as
  // the dash could belong to the name.
  EXPECT_EQ(inv->Lines()[0]->ItemName, "A - b");
  ASSERT_EQ(inv->Lines()[0]->AllowanceCharges.size(), 1u);
  EXPECT_TRUE(inv->Lines()[0]->AllowanceCharges[0]->IsCharge);
  // P_10 was -2.505. The minus sign makes it a charge, and the amount is stored as positive and
  // rounded to two decimals, with the half going up to 2.51.
  EXPECT_EQ(inv->Lines()[0]->AllowanceCharges[0]->Amount.ToString(), "2.51");
  EXPECT_EQ(inv->Lines()[0]->AllowanceCharges[0]->Reason, "Narzut");
  EXPECT_FALSE(inv->Lines()[1]->AllowanceCharges[0]->IsCharge);
  EXPECT_EQ(inv->Lines()[1]->AllowanceCharges[0]->Reason, "Rabat");
  EXPECT_EQ(inv->Lines()[1]->VatCategory, "S");
  EXPECT_EQ(inv->Lines()[1]->VatRate.ToString(), "19");
  // One string per breakdown entry keeps order and content in one comparison. Exempt entries take
  // their reason from P_19A, while Z, O and AE get a generated one naming the category, and S gets
  // none.
  std::string vat;
  for (const auto& v : inv->VatBreakdown)
    vat += v->Category + ":" + v->Rate.ToString() + ":" + v->TaxableAmount.ToString() + ":" + v->TaxAmount.ToString() +
           ":" + v->ExemptionReason + ";";
  // Suffix 1 takes the 22 % of the only line under it; suffix 5 the 19 % line.
  EXPECT_EQ(vat, "S:22:1000:230:;S:19:10:0.4:;Z:0:5:0:KSeF P_13 (Z);E:0:7:0:art. 43 ust. 1 pkt 37;"
                 "O::8:0:KSeF P_13 (O);AE:0:9:0:KSeF P_13 (AE);AE:0:10:0:KSeF P_13 (AE);");
  // Form 3 has no counterpart in the reader's table. It becomes ZZZ, so that a stated but unknown
  // form differs from a missing one, which gives an empty code.
  EXPECT_EQ(inv->Payment->MeansCode, "ZZZ");
  // Totals: 49 of lines against 1049 of sums gives one charge of 1000 at the first entry.
  EXPECT_EQ(inv->LineTotal.ToString(), "49");
  // The net total is the sum of the P_13 fields: 1000 + 10 + 5 + 7 + 8 + 9 + 10 = 1049.
  EXPECT_EQ(inv->TaxExclusiveAmount.ToString(), "1049");
  EXPECT_EQ(inv->TaxTotal.ToString(), "230.4");
  ASSERT_EQ(inv->AllowanceCharges.size(), 1u);
  EXPECT_TRUE(inv->AllowanceCharges[0]->IsCharge);
  EXPECT_EQ(inv->AllowanceCharges[0]->Amount.ToString(), "1000");
  // The balancing charge needs a VAT rate, and it takes the 22 of the first breakdown entry.
  EXPECT_EQ(inv->AllowanceCharges[0]->VatRate.ToString(), "22");
  EXPECT_EQ(inv->ChargeTotal.ToString(), "1000");
  // The total on the unused side stays empty and is not set to zero. The allowance of 3 on the
  // second line isn't counted here, since these totals concern the document level.
  EXPECT_TRUE(inv->AllowanceTotal.IsEmpty());
  EXPECT_EQ(inv->PayableAmount.ToString(), "1279.4");

  // Default rates without lines, means codes, kinds and settlement.
  struct TCase {
    const char *Body, *Expect;
  };
  // Without lines there is no rate to look up, so fixed defaults apply: 23, 8, 5, 4 and 4 for
  // suffixes 1 to 5. The suffixes 6_2 and 6_3 determine category and rate by themselves.
  const TCase cases[] = {
      {"<Fa><P_13_1>1</P_13_1></Fa>", "S:23"},
      {"<Fa><P_13_2>1</P_13_2><P_13_3>1</P_13_3><P_13_4>1</P_13_4><P_13_5>1</P_13_5></Fa>", "S:8 S:5 S:4 S:4"},
      {"<Fa><P_13_6_2>1</P_13_6_2><P_13_6_3>1</P_13_6_3></Fa>", "K:0 G:0"},
  };
  for (const TCase& c : cases) {
    const auto r = EiReadKSeF(*Faktura(c.Body));
    std::string got;
    for (const auto& v : r->VatBreakdown) got += (got.empty() ? "" : " ") + v->Category + ":" + v->Rate.ToString();
    EXPECT_EQ(got, c.Expect) << c.Body;
  }
  const std::pair<const char*, const char*> forms[] = {{"1", "10"}, {"2", "48"}, {"4", "20"}, {"6", "58"}, {"7", "ZZZ"}, {"", ""}};
  for (const auto& [f, m] : forms)
    EXPECT_EQ(EiReadKSeF(*Faktura(std::string("<Fa><Platnosc><FormaPlatnosci>") + f + "</FormaPlatnosci></Platnosc></Fa>"))
                  ->Payment->MeansCode,
              m)
        << f;
  EXPECT_EQ(EiReadKSeF(*Faktura("<Fa/>"))->Payment->MeansCode, "");
  // KOR comes back as 381, whether the writer started from 381 or 384. The correction case in the
  // round trips therefore uses 381.
  const std::pair<const char*, const char*> kinds[] = {{"KOR", "381"}, {"ZAL", "386"}, {"VAT", "380"}, {"", "380"}};
  for (const auto& [k, t] : kinds)
    EXPECT_EQ(EiReadKSeF(*Faktura(std::string("<Fa><RodzajFaktury>") + k + "</RodzajFaktury></Fa>"))->TypeCode, t);
  // If DoZaplaty is present it takes precedence over P_15 as the payable amount. The figures add
  // up, 123 - 50 = 73, and no rounding is recorded.
  const auto s = EiReadKSeF(*Faktura(
      "<Fa><P_15>123</P_15><Rozliczenie><SumaOdliczen>50</SumaOdliczen><DoZaplaty>73</DoZaplaty></Rozliczenie></Fa>"));
  EXPECT_EQ(s->PrepaidAmount.ToString(), "50");
  EXPECT_EQ(s->PayableAmount.ToString(), "73");
  EXPECT_TRUE(s->RoundingAmount.IsEmpty());
  EXPECT_EQ(EiReadKSeF(*Faktura("<Fa><P_15>123</P_15></Fa>"))->PayableAmount.ToString(), "123");
}

// Writer then reader over a table of invoices: what FA(3) carries comes back.
TEST(KSeF, RoundTrips) {
  // Change is a plain function pointer, so the lambdas in the table can't capture anything; each
  // one has to work on the invoice it is given.
  struct TCase {
    const char* Name;
    void (*Change)(TeiInvoice&);
  };
  const TCase cases[] = {
      {"domestic", [](TeiInvoice&) {}},
      {"foreign buyer, EUR, reverse charge",
       [](TeiInvoice& I) {
         I.CurrencyCode = "EUR";
         // The rate has to return under the same key, because the extensions are compared as a
         // whole further down.
         I.Extensions["PL.KursWaluty"] = "4.2512";
         I.Buyer->Address->CountryCode = "DE";
         I.Buyer->VatId = "DE123456789";
         I.Lines()[0]->VatCategory = "AE";
         I.Lines()[0]->VatRate = Dec("0");
         I.VatBreakdown[0]->Category = "AE";
         I.VatBreakdown[0]->Rate = Dec("0");
         I.VatBreakdown[0]->TaxAmount = Dec("0");
         I.TaxTotal = Dec("0");
         I.TaxInclusiveAmount = I.PayableAmount = Dec("1000");
       }},
      {"several rates, one without a Polish code",
       [](TeiInvoice& I) {
         TeiInvoiceLine& L = *I.AddLine();
         L.ItemName = "Książka";
         L.Quantity = Dec("1");
         L.NetPrice = L.NetAmount = Dec("100");
         L.VatCategory = "S";
         L.VatRate = Dec("5");
         TeiInvoiceLine& M = *I.AddLine();
         M.ItemName = "Import";
         M.Quantity = Dec("1");
         M.NetPrice = M.NetAmount = Dec("10");
         M.VatCategory = "S";
         // The rate 19 survives because the reader takes it from the line: suffix 5 alone would
         // give the default of 4.
         M.VatRate = Dec("19");
         for (const char* r : {"5", "19"}) {
           TeiVatBreakdown* v = I.AddVat();
           v->Category = "S";
           v->Rate = Dec(r);
           v->TaxableAmount = Dec(r[0] == '5' ? "100" : "10");
           v->TaxAmount = Dec(r[0] == '5' ? "5" : "1.9");
         }
         // Base invoice plus the two new lines: 1000 + 100 + 10 = 1110 net, 230 + 5 + 1.9 = 236.9
         // tax, 1346.9 together.
         I.LineTotal = I.TaxExclusiveAmount = Dec("1110");
         I.TaxTotal = Dec("236.9");
         I.TaxInclusiveAmount = I.PayableAmount = Dec("1346.9");
       }},
      {"correction",
       [](TeiInvoice& I) {
         I.TypeCode = "381";
         I.PrecedingInvoices.push_back({"FV/2025/06/9", Day("2025-06-30")});
       }},
      {"prepaid and rounding",
       [](TeiInvoice& I) {
         I.PrepaidAmount = Dec("200");
         I.RoundingAmount = Dec("0.3");
         // 1230 - 200 + 0.3 = 1030.3. The rounding is positive, so it travels as a charge beside
         // the deduction.
         I.PayableAmount = Dec("1030.3");
       }},
      {"document allowance",
       [](TeiInvoice& I) {
         // The line stays at 1000 while the sum drops to 900 with 207 tax. On reading, a gap
         // between lines and sums becomes a document allowance or charge, here the 100.
         I.VatBreakdown[0]->TaxableAmount = Dec("900");
         I.VatBreakdown[0]->TaxAmount = Dec("207");
         I.TaxExclusiveAmount = Dec("900");
         I.TaxTotal = Dec("207");
         I.TaxInclusiveAmount = I.PayableAmount = Dec("1107");
         TeiAllowanceCharge* a = I.AddAllowanceCharge(false);
         a->Amount = Dec("100");
         a->Reason = "Rabat";
         a->VatCategory = "S";
         a->VatRate = Dec("23");
         I.AllowanceTotal = Dec("100");
       }},
      {"sub-lines and payment",
       [](TeiInvoice& I) {
         // The sub-line is lost on the way, so the comparison below looks at top-level lines and
         // doesn't descend into them.
         I.Lines()[0]->SubLines.push_back(std::make_unique<TeiInvoiceLine>());
         I.DueDate = Day("2025-07-31");
         I.Payment->MeansCode = "48";
         I.Payment->CreditTransfers.push_back({"PL61109010140000071219812874", "Bank", "WBKPPLPP"});
         I.ContractReference = "U-1";
         I.PurchaseOrderReference = "Z-2";
         I.Seller->LegalInfo = "KRS 0000123456";
         I.PeriodStart = Day("2025-06-01");
         I.PeriodEnd = Day("2025-06-30");
       }},
  };
  std::vector<std::string> texts;
  for (const TCase& c : cases) {
    auto inv = Polish();
    c.Change(*inv);
    // The document goes through text and a fresh parse, so escaping and namespaces are covered
    // along with the mapping. The texts are kept for the check after the loop.
    texts.push_back(Write(*inv)->SaveToString(true));
    const auto back = EiReadKSeF(*TeiXmlDocument::ParseString(texts.back()));
    const TeiInvoice& I = *inv;
    const TeiInvoice& B = *back;
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(B.Id, I.Id);
    EXPECT_EQ(B.IssueDate, I.IssueDate);
    EXPECT_EQ(B.CurrencyCode, I.CurrencyCode);
    EXPECT_EQ(B.TypeCode, I.TypeCode);
    EXPECT_EQ(B.Seller->VatId, I.Seller->VatId);
    EXPECT_EQ(B.Seller->Name, I.Seller->Name);
    EXPECT_EQ(B.Seller->Address->City, I.Seller->Address->City);
    EXPECT_EQ(B.Seller->Address->PostCode, I.Seller->Address->PostCode);
    EXPECT_EQ(B.Seller->LegalInfo, I.Seller->LegalInfo);
    EXPECT_EQ(B.Buyer->VatId, I.Buyer->VatId);
    EXPECT_EQ(B.Buyer->Address->CountryCode, I.Buyer->Address->CountryCode);
    EXPECT_EQ(B.Extensions, I.Extensions);
    // A different number of lines ends the test here, before the indexed comparisons could run
    // past the shorter list.
    ASSERT_EQ(B.Lines().size(), I.Lines().size());
    for (size_t i = 0; i < I.Lines().size(); ++i) {
      EXPECT_EQ(B.Lines()[i]->ItemName, I.Lines()[i]->ItemName);
      // Amounts are compared by value, as the text may differ: 1000.00 is written as 1000.
      EXPECT_EQ(B.Lines()[i]->NetAmount.Compare(I.Lines()[i]->NetAmount), 0);
      EXPECT_EQ(B.Lines()[i]->VatCategory, I.Lines()[i]->VatCategory);
      EXPECT_EQ(B.Lines()[i]->VatRate.Compare(I.Lines()[i]->VatRate), 0);
    }
    // The entries are matched by position, and the writer sorts them by suffix. A new case
    // therefore has to add its breakdown in that order, as the 23, 5 and 19 above do with suffixes
    // 1, 3 and 5.
    ASSERT_EQ(B.VatBreakdown.size(), I.VatBreakdown.size());
    for (size_t i = 0; i < I.VatBreakdown.size(); ++i) {
      EXPECT_EQ(B.VatBreakdown[i]->Category, I.VatBreakdown[i]->Category);
      EXPECT_EQ(B.VatBreakdown[i]->Rate.Compare(I.VatBreakdown[i]->Rate), 0);
      EXPECT_EQ(B.VatBreakdown[i]->TaxableAmount.Compare(I.VatBreakdown[i]->TaxableAmount), 0);
      EXPECT_EQ(B.VatBreakdown[i]->TaxAmount.Compare(I.VatBreakdown[i]->TaxAmount), 0);
    }
    EXPECT_EQ(B.TaxExclusiveAmount.Compare(I.TaxExclusiveAmount), 0);
    EXPECT_EQ(B.TaxTotal.Compare(I.TaxTotal), 0);
    EXPECT_EQ(B.TaxInclusiveAmount.Compare(I.TaxInclusiveAmount), 0);
    EXPECT_EQ(B.PayableAmount.Compare(I.PayableAmount), 0);
    EXPECT_EQ(B.PrepaidAmount.Compare(I.PrepaidAmount), 0);
    EXPECT_EQ(B.AllowanceCharges.size(), I.AllowanceCharges.size());
    EXPECT_EQ(B.AllowanceTotal.Compare(I.AllowanceTotal), 0);
    ASSERT_EQ(B.PrecedingInvoices.size(), I.PrecedingInvoices.size());
    for (size_t i = 0; i < I.PrecedingInvoices.size(); ++i) {
      EXPECT_EQ(B.PrecedingInvoices[i].Id, I.PrecedingInvoices[i].Id);
      EXPECT_EQ(B.PrecedingInvoices[i].IssueDate, I.PrecedingInvoices[i].IssueDate);
    }
    EXPECT_EQ(B.DueDate, I.DueDate);
    EXPECT_EQ(B.PeriodStart, I.PeriodStart);
    EXPECT_EQ(B.ContractReference, I.ContractReference);
    EXPECT_EQ(B.PurchaseOrderReference, I.PurchaseOrderReference);
    EXPECT_EQ(B.Payment->CreditTransfers.size(), I.Payment->CreditTransfers.size());
    EXPECT_EQ(B.Payment->MeansCode, I.Payment->MeansCode);
  }
  zef::test::ExpectWellFormed(texts);
}

TEST(KSeF, TenThousandLinesStayLinear) {
  // Polish() already brings one line, so the loop starts at 1 and adds 9999 more to reach 10000.
  auto inv = Polish();
  for (int i = 1; i < 10000; ++i) {
    TeiInvoiceLine& L = *inv->AddLine();
    L.ItemName = "Pozycja " + std::to_string(i);
    L.Quantity = Dec("1");
    L.NetAmount = Dec("1");
    L.VatCategory = "S";
    L.VatRate = Dec("8");
  }
  const std::string text = Write(*inv)->SaveToString(false);
  const auto back = EiReadKSeF(*TeiXmlDocument::ParseString(text));
  EXPECT_EQ(back->Lines().size(), 10000u);
  EXPECT_EQ(back->Lines().back()->Id, "10000");
  // 1000 from the first line plus 9999 × 1. The total comes from the lines: the breakdown was not
  // extended and still says 1000.
  EXPECT_EQ(back->LineTotal.ToString(), "10999");
}

}  // namespace

}  // namespace zefEInvoice_KSeF_test
