/*
 * Converts between the invoice model and the Polish KSeF XML document "Faktura", variant FA (3).
 * Writing goes through TWriter, which walks the model once and appends elements in call order,
 * while invoice features the format cannot carry are reported as warning texts. Reading goes
 * through TReader, which first checks the root, then fills a new model and derives the totals that
 * the XML does not state. Both directions share the mapping of VAT category and rate to field
 * suffixes and rate codes, so a change to one mapping function needs its counterpart changed too.
 * A round trip is not exact, because several model codes collapse into one KSeF code.
 */
#include "einvoice/syntax/zefEInvoice.KSeF.h"

#include <ctime>
#include <map>

#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/syntax/zefEInvoice.NsReader.h"
#include "einvoice/model/zefEInvoice.Util.h"
#include "einvoice/syntax/zefEInvoice.Xml.h"
#include "platform/rtl/zefRtl.SysUtils.h"

namespace {

const std::string kNs(kEiKsefNamespace);

const char* const kWarnNip = "KSeF verlangt die zehnstellige NIP des Verkäufers.";
const char* const kWarnRate =
    "KSeF: bei Fremdwährung muss der Steuerbetrag in PLN angegeben werden (Kurs PL.KursWaluty fehlt).";
const char* const kWarnCorrection = "KSeF: Korrektur ohne Bezug auf die ursprüngliche Rechnung (BG-3).";
const char* const kWarnPrepayment = "KSeF: Vorauszahlungsrechnungen (ZAL) brauchen Bestelldaten; als VAT geschrieben.";
const char* const kWarnSubLines = "Unterpositionen werden in KSeF nicht abgebildet.";
// Extension key for the exchange rate. The writer emits its text as KursWalutyZ and multiplies tax
// amounts by it; the reader stores KursWalutyZ back under the same key.
const char* const kRateKey = "PL.KursWaluty";

// Payment means to FormaPlatnosci; a code not listed here is written as "6".
const TeiCodePair kFormOfMeans[] = {{"10", "1"}, {"48", "2"}, {"54", "2"}, {"55", "2"}, {"20", "4"}};
// Not an exact inverse of kFormOfMeans: "54" is written as "2" and comes back as "48", and an
// unlisted "30" is written as "6" and comes back as "58".
const TeiCodePair kMeansOfForm[] = {{"1", "10"}, {"2", "48"}, {"4", "20"}, {"6", "58"}};
// Used by the reader; another kind becomes "380". A "384" is written as KOR and therefore comes
// back as "381".
const TeiCodePair kTypeOfKind[] = {{"KOR", "381"}, {"ZAL", "386"}};

std::string RateText(const TeiDecimal& ARate) { return ARate.OrZero().ToString(); }
std::string K(const TeiDecimal& x, int32_t ADigits) { return EiRoundedText(x, ADigits, 0); }
std::string K2(const TeiDecimal& x) { return K(x, 2); }

// Setting bit 0x20 folds ASCII upper case to lower, so "PL", "pl" and "Pl" all match.
bool StartsPL(std::string_view s) { return s.size() >= 2 && (s[0] | 0x20) == 'p' && (s[1] | 0x20) == 'l'; }

// Groups standard rates into the P_13/P_14 field pairs; current and former rates share a pair, so
// 23 and 22 both give "1". The comparison is on text: a rate spelled "8" gives "2", but "8.00"
// would fall through to "5", the group for rates not listed.
std::string StandardSuffix(const std::string& r) {
  if (r == "23" || r == "22") return "1";
  if (r == "8" || r == "7") return "2";
  if (r == "5") return "3";
  if (r == "4" || r == "3") return "4";
  return "5";
}

// Lives for a single Run. It keeps a reference to the invoice, not a copy, so the invoice must
// outlive it.
class TWriter {
 public:
  // Buyer and its Address are dereferenced here and must exist. The flags are fixed once because
  // sums, annotations and line codes have to agree on whether the buyer is an EU buyer outside
  // Poland.
  TWriter(const TeiInvoice& AInv, std::vector<std::string>* ANotes) : I(AInv), FNotes(ANotes) {
    const std::string& c = I.Buyer->Address->CountryCode;
    FEuBuyer = EiKsefIsEuCountry(c) && c != "PL";
    FForeign = I.CurrencyCode != "PLN";
    const auto it = I.Extensions.find(kRateKey);
    // Presence of the key decides, not its content.
    FHasRate = it != I.Extensions.end();
    if (FHasRate) FRate = it->second;
  }
  void Run(TeiXmlDocument& D, int64_t ANow);

 private:
  const TeiInvoice& I;
  std::vector<std::string>* FNotes;
  bool FEuBuyer = false, FForeign = false, FHasRate = false;
  std::string FRate;

  void Warn(const char* AText) { EiAddWarning(FNotes, AText); }
  static TeiXmlNode* T(TeiXmlNode* N, const char* AName, std::string AText) {
    return N->AddText(kNs, AName, std::move(AText));
  }
  static void Address(TeiXmlNode* AParent, const TeiAddress& A);
  static void Contact(TeiXmlNode* AParent, const TeiParty& P);
  void Seller(TeiXmlNode* R);
  void Buyer(TeiXmlNode* R);
  void Sums(TeiXmlNode* F);
  void Annotations(TeiXmlNode* F);
  void Line(TeiXmlNode* F, const TeiInvoiceLine& L, int32_t n);
  void Settlement(TeiXmlNode* F);
  void Payment(TeiXmlNode* F);
};

void TWriter::Address(TeiXmlNode* AParent, const TeiAddress& A) {
  TeiXmlNode* a = AParent->Add(kNs, "Adres");
  // A missing country is written as "PL", and an address without lines gets "-", so neither
  // element is left without text.
  T(a, "KodKraju", A.CountryCode.empty() ? std::string("PL") : A.CountryCode);
  std::string l1 = EiFirstChars(Trim(A.Line1 + " " + A.Line2), 512);
  T(a, "AdresL1", l1.empty() ? std::string("-") : l1);
  // Post code and city share one line, such as "00-950 Warszawa"; TReader::Address splits it again
  // at the first blank.
  T(a, "AdresL2", EiFirstChars(Trim(A.PostCode + " " + A.City), 512));
}

void TWriter::Contact(TeiXmlNode* AParent, const TeiParty& P) {
  if (P.Contact->Email.empty() && P.Contact->Phone.empty()) return;
  TeiXmlNode* c = AParent->Add(kNs, "DaneKontaktowe");
  T(c, "Email", P.Contact->Email);
  T(c, "Telefon", EiFirstChars(P.Contact->Phone, 16));
}

void TWriter::Seller(TeiXmlNode* R) {
  const TeiParty& S = *I.Seller;
  TeiXmlNode* p = R->Add(kNs, "Podmiot1");
  if (StartsPL(S.VatId)) T(p, "PrefiksPodatnika", "PL");
  TeiXmlNode* d = p->Add(kNs, "DaneIdentyfikacyjne");
  const std::string nip = EiKsefNip(S);
  // A NIP of the wrong length only raises the warning; the value is still written and the export
  // goes on.
  if (nip.size() != 10) Warn(kWarnNip);
  T(d, "NIP", nip);
  T(d, "Nazwa", EiFirstChars(S.Name, 512));
  Address(p, *S.Address);
  Contact(p, S);
}

// Picks one way to identify the buyer, and the order of the tests matters: Polish NIP first, then
// EU VAT number, then some other number with its country, and BrakID when there is none. An EU
// buyer without a VAT id but with a legal registration lands in the third branch.
void TWriter::Buyer(TeiXmlNode* R) {
  const TeiParty& B = *I.Buyer;
  TeiXmlNode* p = R->Add(kNs, "Podmiot2");
  TeiXmlNode* d = p->Add(kNs, "DaneIdentyfikacyjne");
  const std::string& country = B.Address->CountryCode;
  const std::string nip = EiKsefNip(B);
  // Without a country code, a buyer that has a number is treated as Polish.
  if (country == "PL" || (country.empty() && !nip.empty())) {
    T(d, "NIP", nip);
  } else if (FEuBuyer && !B.VatId.empty()) {
    std::string code = B.VatId.substr(0, 2);
    // Greek VAT numbers carry the prefix EL instead of the ISO country code, so "GR123456789"
    // becomes KodUE "EL" and NrVatUE "123456789".
    if (code == "GR") code = "EL";
    T(d, "KodUE", code);
    // The length test keeps substr(2) from throwing on a one-character id.
    T(d, "NrVatUE", B.VatId.size() > 2 ? B.VatId.substr(2, 30) : std::string());
  } else if (!B.VatId.empty() || !B.LegalRegistration.Value.empty()) {
    T(d, "KodKraju", country);
    T(d, "NrID", B.VatId.empty() ? B.LegalRegistration.Value : B.VatId);
  } else {
    T(d, "BrakID", "1");
  }
  T(d, "Nazwa", EiFirstChars(B.Name, 512));
  Address(p, *B.Address);
  Contact(p, B);
  T(p, "NrKlienta", B.FirstIdentifier().Value);
  T(p, "JST", "2");
  T(p, "GV", "2");
}

// Adds up the VAT breakdown per field suffix before writing, since several entries can share one.
// Net 100 with tax 23 at 23 % and net 50 with tax 11 at 22 % both have suffix "1" and give P_13_1
// 150.00 and P_14_1 34.00.
void TWriter::Sums(TeiXmlNode* F) {
  struct TSum {
    TeiDecimal Net = TeiDecimal::Zero(), Tax = TeiDecimal::Zero();
  };
  std::map<std::string, TSum> sums;
  for (const auto& v : I.VatBreakdown) {
    TSum& s = sums[EiKsefSumSuffix(v->Category, v->Rate, FEuBuyer)];
    s.Net = s.Net + v->TaxableAmount.OrZero();
    s.Tax = s.Tax + v->TaxAmount.OrZero();
  }
  if (FForeign && !FHasRate) Warn(kWarnRate);
  // The explicit lists fix the output order; iterating over the map would sort the suffixes as
  // text and put "10" before "2".
  for (const char* s : {"1", "2", "3", "4", "5"}) {
    const auto it = sums.find(s);
    if (it == sums.end()) continue;
    T(F, ("P_13_" + std::string(s)).c_str(), K2(it->second.Net));
    T(F, ("P_14_" + std::string(s)).c_str(), K2(it->second.Tax));
    // Foreign-currency invoices repeat the tax converted with the rate: 34.00 at 4.30 gives
    // P_14_1W 146.20. Suffix "5" gets no such field.
    if (FForeign && std::string(s) != "5" && FHasRate)
      T(F, ("P_14_" + std::string(s) + "W").c_str(), K2((it->second.Tax * EiDecimalOf(FRate).OrZero()).Round(2)));
  }
  // These groups carry no tax field, so just the net sum is written.
  for (const char* s : {"6_1", "6_2", "6_3", "7", "8", "9", "10"}) {
    const auto it = sums.find(s);
    if (it != sums.end()) T(F, ("P_13_" + std::string(s)).c_str(), K2(it->second.Net));
  }
}

void TWriter::Annotations(TeiXmlNode* F) {
  bool reverse = false, exempt = false;
  std::string reason;
  for (const auto& v : I.VatBreakdown) {
    // Must match EiKsefSumSuffix and EiKsefRateCode: reverse charge counts as domestic (P_13_10,
    // "oo") unless the buyer is an EU buyer, where it goes to P_13_9 and "np II" and leaves P_18
    // at "2".
    if (v->Category == "AE" && !FEuBuyer) reverse = true;
    if (v->Category == "E") {
      exempt = true;
      // Reasons of several exempt entries are joined with blanks; Trim drops the leading blank of
      // the first one.
      reason = Trim(reason + " " + v->ExemptionReason);
    }
  }
  TeiXmlNode* a = F->Add(kNs, "Adnotacje");
  T(a, "P_16", "2");
  T(a, "P_17", I.TypeCode == "389" ? "1" : "2");
  T(a, "P_18", reverse ? "1" : "2");
  T(a, "P_18A", "2");
  TeiXmlNode* z = a->Add(kNs, "Zwolnienie");
  // Exactly one of P_19 and P_19N is written. An exempt invoice without a reason text gets a
  // general legal reference.
  if (exempt) {
    reason = EiFirstChars(reason, 256);
    T(z, "P_19", "1");
    T(z, "P_19A", reason.empty() ? std::string("art. 43 ust. 1 ustawy o VAT") : reason);
  } else {
    T(z, "P_19N", "1");
  }
  T(a->Add(kNs, "NoweSrodkiTransportu"), "P_22N", "1");
  T(a, "P_23", "2");
  T(a->Add(kNs, "PMarzy"), "P_PMarzyN", "1");
}

void TWriter::Line(TeiXmlNode* F, const TeiInvoiceLine& L, int32_t n) {
  TeiXmlNode* w = F->Add(kNs, "FaWiersz");
  T(w, "NrWierszaFa", std::to_string(n));
  T(w, "P_6A", EiIsoDate(L.PeriodEnd));
  std::string name = EiFirstChars(L.ItemName, 512);
  if (!L.ItemDescription.empty()) name += " - " + L.ItemDescription;
  T(w, "P_7", Trim(name));
  T(w, "Indeks", EiFirstChars(L.SellerItemId, 50));
  if (L.StandardItemId.Scheme == "0160") T(w, "GTIN", EiFirstChars(L.StandardItemId.Value, 20));
  T(w, "P_8A", L.UnitCode);
  T(w, "P_8B", K(L.Quantity, 6));
  TeiDecimal price = L.NetPrice.OrZero();
  // KSeF takes a price per single unit, so a price of 12 for a base quantity of 100 becomes 0.12.
  // An empty or zero base leaves the price as it is and avoids a division by zero.
  if (L.PriceBaseQuantity.HasValue() && !L.PriceBaseQuantity.IsZero()) price = price.Divide(L.PriceBaseQuantity, 8);
  T(w, "P_9A", K(price, 8));
  TeiDecimal d = TeiDecimal::Zero();
  // Folds the line's allowances and charges into one signed discount: an allowance of 5 and a
  // charge of 2 give P_10 = 3. A negative result means a net charge, which is how TReader::Line
  // interprets it.
  for (const auto& ac : L.AllowanceCharges) d = ac->IsCharge ? d - ac->Amount.OrZero() : d + ac->Amount.OrZero();
  if (!d.IsZero()) T(w, "P_10", K(d, 8));
  T(w, "P_11", K2(L.NetAmount));
  const std::string code = EiKsefRateCode(L.VatCategory, L.VatRate, FEuBuyer);
  // An empty code means that no fixed rate code fits, for instance a standard rate of 19; the
  // number then goes to P_12_XII.
  if (!code.empty())
    T(w, "P_12", code);
  else
    T(w, "P_12_XII", RateText(L.VatRate));
  if (!L.SubLines.empty()) Warn(kWarnSubLines);
}

void TWriter::Settlement(TeiXmlNode* F) {
  const TeiDecimal P = I.PrepaidAmount.OrZero(), R = I.RoundingAmount.OrZero();
  if (P.IsZero() && R.IsZero()) return;
  TeiXmlNode* s = F->Add(kNs, "Rozliczenie");
  if (R.Sign() > 0) {
    TeiXmlNode* o = s->Add(kNs, "Obciazenia");
    T(o, "Kwota", K2(R));
    T(o, "Powod", "Zaokrąglenie");
    T(s, "SumaObciazen", K2(R));
  }
  if (!P.IsZero() || R.Sign() < 0) {
    const TeiDecimal D = R.Sign() < 0 ? P - R : P;
    TeiXmlNode* o = s->Add(kNs, "Odliczenia");
    T(o, "Kwota", K2(D));
    T(o, "Powod", "Zapłacono");
    T(s, "SumaOdliczen", K2(D));
  }
  T(s, "DoZaplaty", K2(I.PayableAmount));
}

void TWriter::Payment(TeiXmlNode* F) {
  const TeiPayment& P = *I.Payment;
  // Bank accounts alone do not open the element; a means code or a due date is needed.
  if (P.MeansCode.empty() && I.DueDate == 0) return;
  TeiXmlNode* p = F->Add(kNs, "Platnosc");
  if (I.DueDate != 0) T(p->Add(kNs, "TerminPlatnosci"), "Termin", EiIsoDate(I.DueDate));
  const std::string& m = P.MeansCode;
  if (!m.empty()) T(p, "FormaPlatnosci", EiMapCode(kFormOfMeans, m, "6"));
  for (const TeiCreditTransfer& c : P.CreditTransfers) {
    TeiXmlNode* b = p->Add(kNs, "RachunekBankowy");
    std::string nr;
    // Account numbers are often grouped in fours, so the blanks are taken out.
    for (char ch : c.AccountId)
      if (ch != ' ') nr += ch;
    T(b, "NrRB", nr);
    T(b, "SWIFT", c.ServiceProviderId);
    T(b, "NazwaBanku", c.AccountName);
  }
}

// The calls here set the element order of the document; moving one moves its element in the XML.
void TWriter::Run(TeiXmlDocument& D, int64_t ANow) {
  D.DeclarePrefix("", kNs);
  TeiXmlNode* R = D.CreateRoot(kNs, "Faktura");
  TeiXmlNode* h = R->Add(kNs, "Naglowek");
  TeiXmlNode* kod = T(h, "KodFormularza", "FA");
  kod->SetAttr("kodSystemowy", "FA (3)");
  kod->SetAttr("wersjaSchemy", "1-0E");
  T(h, "WariantFormularza", "3");
  T(h, "DataWytworzeniaFa", EiKsefTimestamp(ANow));
  T(h, "SystemInfo", "zefEInvoice");
  Seller(R);
  Buyer(R);

  TeiXmlNode* F = R->Add(kNs, "Fa");
  T(F, "KodWaluty", I.CurrencyCode);
  T(F, "P_1", EiIsoDate(I.IssueDate));
  T(F, "P_1M", I.Seller->Address->City);
  T(F, "P_2", I.Id);
  T(F, "WZ", I.DespatchAdviceReference);
  // The delivery date takes precedence over the invoicing period, which needs both ends. A date of
  // 0 means not set.
  if (I.ActualDeliveryDate != 0) {
    T(F, "P_6", EiIsoDate(I.ActualDeliveryDate));
  } else if (I.PeriodStart != 0 && I.PeriodEnd != 0) {
    TeiXmlNode* o = F->Add(kNs, "OkresFa");
    T(o, "P_6_Od", EiIsoDate(I.PeriodStart));
    T(o, "P_6_Do", EiIsoDate(I.PeriodEnd));
  }
  Sums(F);
  T(F, "P_15", K2(I.TaxInclusiveAmount));
  if (FHasRate) T(F, "KursWalutyZ", FRate);
  Annotations(F);
  // Credit notes and corrected invoices both become KOR; a missing reference raises a warning and
  // does not stop the export.
  if (EiIsCreditNoteCode(I.TypeCode) || I.TypeCode == "384") {
    T(F, "RodzajFaktury", "KOR");
    T(F, "PrzyczynaKorekty", "Korekta");
    T(F, "TypKorekty", "1");
    if (I.PrecedingInvoices.empty()) Warn(kWarnCorrection);
    for (const TeiPrecedingInvoice& p : I.PrecedingInvoices) {
      TeiXmlNode* k = F->Add(kNs, "DaneFaKorygowanej");
      // Without a date for the original invoice, the issue date of this one is used, and the
      // reader will take it for the original date.
      T(k, "DataWystFaKorygowanej", EiIsoDate(p.IssueDate != 0 ? p.IssueDate : I.IssueDate));
      T(k, "NrFaKorygowanej", p.Id);
      T(k, "NrKSeFN", "1");
    }
  } else {
    if (I.TypeCode == "386") Warn(kWarnPrepayment);
    T(F, "RodzajFaktury", "VAT");
  }
  for (const TeiNote& n : I.Notes) {
    TeiXmlNode* o = F->Add(kNs, "DodatkowyOpis");
    // "Uwagi" stands for a note without subject code, and the reader turns it back into an empty
    // code.
    T(o, "Klucz", n.SubjectCode.empty() ? std::string("Uwagi") : n.SubjectCode);
    T(o, "Wartosc", n.Text);
  }
  // Lines are numbered afresh from 1; the model's own line id is not written.
  int32_t n = 0;
  for (const auto& L : I.Lines()) Line(F, *L, ++n);
  Settlement(F);
  Payment(F);
  // The parent is created only if at least one reference exists, so no empty element appears.
  if (!I.ContractReference.empty() || !I.PurchaseOrderReference.empty()) {
    TeiXmlNode* w = F->Add(kNs, "WarunkiTransakcji");
    if (!I.ContractReference.empty()) T(w->Add(kNs, "Umowy"), "NrUmowy", I.ContractReference);
    if (!I.PurchaseOrderReference.empty()) T(w->Add(kNs, "Zamowienia"), "NrZamowienia", I.PurchaseOrderReference);
  }
  if (!I.Seller->LegalInfo.empty()) T(R->Add(kNs, "Stopka")->Add(kNs, "Informacje"), "StopkaFaktury", I.Seller->LegalInfo);
}

// ---- reader

class TReader : TeiNsReader {
 public:
  // Takes the namespace from the document's root rather than kNs, so other namespaces under the
  // KSeF stem are read as well. Root() must not be null; EiReadKSeF checks that first.
  TReader(const TeiXmlDocument& ADoc, TeiInvoice& AInv)
      : TeiNsReader(ADoc.Root()->NamespaceURI()), R(ADoc.Root()), I(AInv) {}
  void Run();

 private:
  const TeiXmlNode* R;
  TeiInvoice& I;

  void Address(const TeiXmlNode* A, TeiAddress& T) const;
  void Contact(const TeiXmlNode* C, TeiParty& P) const;
  void Line(const TeiXmlNode* W);
  TeiDecimal RateOfSuffix(const std::string& ASuffix, const TeiDecimal& ADefault) const;
};

void TReader::Address(const TeiXmlNode* A, TeiAddress& T) const {
  if (!A) return;
  T.CountryCode = Tx(A, "KodKraju");
  T.Line1 = Tx(A, "AdresL1");
  const std::string l2 = Tx(A, "AdresL2");
  const size_t blank = l2.find(' ');
  // Finding a blank implies that the text is not empty, so l2[0] exists. "00-950 Warszawa" is
  // split, while "SW1A 1AA London" starts with a letter and stays whole in City.
  if (blank != std::string::npos && l2[0] >= '0' && l2[0] <= '9') {
    T.PostCode = l2.substr(0, blank);
    T.City = l2.substr(blank + 1);
  } else {
    T.City = l2;
  }
}

void TReader::Contact(const TeiXmlNode* C, TeiParty& P) const {
  if (!C) return;
  P.Contact->Email = Tx(C, "Email");
  P.Contact->Phone = Tx(C, "Telefon");
}

// The P_13 fields name a rate group, not a rate. The first standard-rated line of that group
// supplies the real one: suffix "1" gives 22 if such a line has 22, and the default 23 if no line
// matches. The lines must therefore be read before the breakdown.
TeiDecimal TReader::RateOfSuffix(const std::string& ASuffix, const TeiDecimal& ADefault) const {
  for (const auto& L : I.Lines())
    if (L->VatCategory == "S" && StandardSuffix(RateText(L->VatRate)) == ASuffix) return L->VatRate;
  return ADefault;
}

void TReader::Line(const TeiXmlNode* W) {
  auto line = std::make_unique<TeiInvoiceLine>();
  TeiInvoiceLine& L = *line;
  // The line is moved into the list before it is filled. The reference stays valid because moving
  // the unique_ptr does not move the object it owns.
  I.Lines().push_back(std::move(line));
  L.Id = Tx(W, "NrWierszaFa");
  L.PeriodEnd = EiParseDate(Tx(W, "P_6A"));
  L.ItemName = Tx(W, "P_7");
  L.SellerItemId = Tx(W, "Indeks");
  if (const std::string g = Tx(W, "GTIN"); !g.empty()) L.StandardItemId = TeiId::Create(g, "0160");
  L.UnitCode = Tx(W, "P_8A");
  L.Quantity = EiDecimalOf(Tx(W, "P_8B"));
  L.NetPrice = EiDecimalOf(Tx(W, "P_9A"));
  if (const std::string p10 = Tx(W, "P_10"); !p10.empty()) {
    const TeiDecimal d = EiDecimalOf(p10);
    auto ac = std::make_unique<TeiAllowanceCharge>();
    // The model keeps the amount positive and the direction in IsCharge, so a P_10 of -2 becomes a
    // charge of 2.00.
    ac->Amount = d.Abs().Round(2);
    ac->IsCharge = d.Sign() < 0;
    ac->Reason = ac->IsCharge ? "Narzut" : "Rabat";
    L.AllowanceCharges.push_back(std::move(ac));
  }
  L.NetAmount = EiDecimalOf(Tx(W, "P_11"));
  if (const std::string code = Tx(W, "P_12"); !code.empty()) {
    EiKsefRateCodeCategory(code, L.VatCategory, L.VatRate);
  } else {
    L.VatCategory = "S";
    L.VatRate = EiDecimalOf(Tx(W, "P_12_XII"));
  }
}

void TReader::Run() {
  I.GuidelineId = "ksef:FA(3)";
  const TeiXmlNode* p1 = F(R, "Podmiot1");
  const TeiXmlNode* d1 = F(p1, "DaneIdentyfikacyjne");
  I.Seller->VatId = "PL" + Tx(d1, "NIP");
  I.Seller->Name = Tx(d1, "Nazwa");
  Address(F(p1, "Adres"), *I.Seller->Address);
  Contact(F(p1, "DaneKontaktowe"), *I.Seller);

  const TeiXmlNode* p2 = F(R, "Podmiot2");
  const TeiXmlNode* d2 = F(p2, "DaneIdentyfikacyjne");
  // First match wins. NIP and EU number restore a VAT id with its prefix; a NrID becomes the legal
  // registration, even if the writer took it from a VAT id.
  if (const std::string nip = Tx(d2, "NIP"); !nip.empty())
    I.Buyer->VatId = "PL" + nip;
  else if (const std::string ue = Tx(d2, "NrVatUE"); !ue.empty())
    I.Buyer->VatId = Tx(d2, "KodUE") + ue;
  else if (const std::string id = Tx(d2, "NrID"); !id.empty())
    I.Buyer->LegalRegistration = TeiId::Create(id, "");
  I.Buyer->Name = Tx(d2, "Nazwa");
  Address(F(p2, "Adres"), *I.Buyer->Address);
  Contact(F(p2, "DaneKontaktowe"), *I.Buyer);
  if (const std::string k = Tx(p2, "NrKlienta"); !k.empty()) I.Buyer->Identifiers.push_back(TeiId::Create(k, ""));

  const TeiXmlNode* fa = F(R, "Fa");
  I.CurrencyCode = Tx(fa, "KodWaluty");
  I.IssueDate = EiParseDate(Tx(fa, "P_1"));
  I.Id = Tx(fa, "P_2");
  I.DespatchAdviceReference = Tx(fa, "WZ");
  I.ActualDeliveryDate = EiParseDate(Tx(fa, "P_6"));
  if (const TeiXmlNode* o = F(fa, "OkresFa")) {
    I.PeriodStart = EiParseDate(Tx(o, "P_6_Od"));
    I.PeriodEnd = EiParseDate(Tx(o, "P_6_Do"));
  }
  if (const std::string k = Tx(fa, "KursWalutyZ"); !k.empty()) I.Extensions[kRateKey] = k;
  I.TypeCode = EiMapCode(kTypeOfKind, Tx(fa, "RodzajFaktury"), "380");
  for (const TeiXmlNode* k : All(fa, "DaneFaKorygowanej"))
    I.PrecedingInvoices.push_back({Tx(k, "NrFaKorygowanej"), EiParseDate(Tx(k, "DataWystFaKorygowanej"))});
  for (const TeiXmlNode* o : All(fa, "DodatkowyOpis")) {
    const std::string key = Tx(o, "Klucz");
    I.AddNote(Tx(o, "Wartosc"), key == "Uwagi" ? std::string() : key);
  }
  // Has to run before the breakdown below, as RateOfSuffix searches these lines.
  for (const TeiXmlNode* w : All(fa, "FaWiersz")) Line(w);

  struct TRow {
    const char* Suffix;
    bool HasTax;
    const char* Category;
    int32_t Rate;  // -1: empty
  };
  // One row per P_13 field, with the category and the rate used when no line tells more. Suffixes
  // "9" and "10" both become AE, so an invoice with both fields gets two AE entries.
  static const TRow kRows[] = {
      {"1", true, "S", 23}, {"2", true, "S", 8},  {"3", true, "S", 5},   {"4", true, "S", 4},
      {"5", true, "S", 4},  {"6_1", false, "Z", 0}, {"6_2", false, "K", 0}, {"6_3", false, "G", 0},
      {"7", false, "E", 0}, {"8", false, "O", -1}, {"9", false, "AE", 0}, {"10", false, "AE", 0},
  };
  for (const TRow& row : kRows) {
    const std::string net = Tx(fa, "P_13_" + std::string(row.Suffix));
    // Only a missing or empty field is skipped; a written "0.00" still creates an entry.
    if (net.empty()) continue;
    TeiVatBreakdown* v = I.AddVat();
    v->Category = row.Category;
    const TeiDecimal rate = row.Rate < 0 ? TeiDecimal() : TeiDecimal(row.Rate);
    v->Rate = row.HasTax ? RateOfSuffix(row.Suffix, rate) : rate;
    v->TaxableAmount = EiDecimalOf(net);
    const std::string tax = row.HasTax ? Tx(fa, "P_14_" + std::string(row.Suffix)) : std::string();
    v->TaxAmount = tax.empty() ? TeiDecimal::Zero() : EiDecimalOf(tax);
  }
  const TeiXmlNode* z = F(F(fa, "Adnotacje"), "Zwolnienie");
  if (Tx(z, "P_19") == "1") {
    const std::string reason = Tx(z, "P_19A") + Tx(z, "P_19B") + Tx(z, "P_19C");
    for (auto& v : I.VatBreakdown)
      if (v->Category == "E") v->ExemptionReason = reason;
  }
  // Fills the gaps left after the P_19 reasons, so it has to come second. Other entries without a
  // reason get a text naming the category, such as "KSeF P_13 (K)".
  for (auto& v : I.VatBreakdown)
    if (v->Category != "S" && v->ExemptionReason.empty()) v->ExemptionReason = "KSeF P_13 (" + v->Category + ")";
  I.TaxInclusiveAmount = EiDecimalOf(Tx(fa, "P_15"));

  if (const TeiXmlNode* p = F(fa, "Platnosc")) {
    I.DueDate = EiParseDate(Tx(F(p, "TerminPlatnosci"), "Termin"));
    const std::string f = Tx(p, "FormaPlatnosci");
    if (!f.empty()) I.Payment->MeansCode = EiMapCode(kMeansOfForm, f, "ZZZ");
    for (const TeiXmlNode* b : All(p, "RachunekBankowy"))
      I.Payment->CreditTransfers.push_back({Tx(b, "NrRB"), Tx(b, "NazwaBanku"), Tx(b, "SWIFT")});
  }
  if (const TeiXmlNode* w = F(fa, "WarunkiTransakcji")) {
    I.ContractReference = Tx(F(w, "Umowy"), "NrUmowy");
    I.PurchaseOrderReference = Tx(F(w, "Zamowienia"), "NrZamowienia");
  }
  I.Seller->LegalInfo = Tx(F(F(R, "Stopka"), "Informacje"), "StopkaFaktury");

  TeiDecimal lines = TeiDecimal::Zero(), net = TeiDecimal::Zero(), tax = TeiDecimal::Zero();
  for (const auto& L : I.Lines()) lines = lines + L->NetAmount.OrZero();
  for (const auto& v : I.VatBreakdown) {
    net = net + v->TaxableAmount.OrZero();
    tax = tax + v->TaxAmount.OrZero();
  }
  I.LineTotal = lines;
  I.TaxExclusiveAmount = net;
  I.TaxTotal = tax;
  // Document-level allowances and charges have no field that is read here, so the gap between line
  // sum and net total is booked as one. Lines of 150 and a net total of 140 give an allowance of
  // 10, with category and rate of the first breakdown entry.
  if (net != lines) {
    const bool charge = net > lines;
    TeiAllowanceCharge* ac = I.AddAllowanceCharge(charge);
    ac->Amount = (net - lines).Abs();
    ac->Reason = charge ? "Narzut" : "Rabat";
    if (!I.VatBreakdown.empty()) {
      ac->VatCategory = I.VatBreakdown[0]->Category;
      ac->VatRate = I.VatBreakdown[0]->Rate;
    }
    (charge ? I.ChargeTotal : I.AllowanceTotal) = ac->Amount;
  }
  // Default for invoices without a settlement; DoZaplaty replaces it below.
  I.PayableAmount = I.TaxInclusiveAmount;
  if (const TeiXmlNode* s = F(fa, "Rozliczenie")) {
    if (const std::string v = Tx(s, "DoZaplaty"); !v.empty()) I.PayableAmount = EiDecimalOf(v);
    if (const std::string v = Tx(s, "SumaOdliczen"); !v.empty()) I.PrepaidAmount = EiDecimalOf(v);
    if (const std::string v = Tx(s, "SumaObciazen"); !v.empty()) I.RoundingAmount = EiDecimalOf(v);
  }
}

}  // namespace

int64_t KsefSystemClock() { return static_cast<int64_t>(std::time(nullptr)); }

// Expects upper-case codes. Both "GR" and "EL" are accepted for Greece, and "PL" is included, so
// callers who mean foreign EU buyers must exclude it themselves.
bool EiKsefIsEuCountry(std::string_view ACode) {
  static const char* const kEu[] = {"AT", "BE", "BG", "CY", "CZ", "DE", "DK", "EE", "ES", "FI",
                                    "FR", "GR", "HR", "HU", "IE", "IT", "LT", "LU", "LV", "MT",
                                    "NL", "PL", "PT", "RO", "SE", "SI", "SK", "EL"};
  for (const char* c : kEu)
    if (ACode == c) return true;
  return false;
}

// Gives the part after "P_13_": S with 23 yields "1", S with 19 yields "5", AE yields "9" or "10"
// depending on the buyer. An unknown category also ends in "5".
std::string EiKsefSumSuffix(const std::string& ACategory, const TeiDecimal& ARate, bool AEuBuyer) {
  if (ACategory == "S") return StandardSuffix(RateText(ARate));
  if (ACategory == "Z") return "6_1";
  if (ACategory == "K") return "6_2";
  if (ACategory == "G") return "6_3";
  if (ACategory == "E") return "7";
  if (ACategory == "O") return "8";
  if (ACategory == "AE") return AEuBuyer ? "9" : "10";
  return "5";
}

// Returns an empty string for a standard rate outside the list and for an unknown category;
// TWriter::Line then writes the plain rate.
std::string EiKsefRateCode(const std::string& ACategory, const TeiDecimal& ARate, bool AEuBuyer) {
  if (ACategory == "S") {
    const std::string r = RateText(ARate);
    for (const char* c : {"23", "22", "8", "7", "5", "4", "3"})
      if (r == c) return r;
    return std::string();
  }
  if (ACategory == "Z") return "0 KR";
  if (ACategory == "K") return "0 WDT";
  if (ACategory == "G") return "0 EX";
  if (ACategory == "E") return "zw";
  if (ACategory == "AE") return AEuBuyer ? "np II" : "oo";
  if (ACategory == "O") return "np I";
  return std::string();
}

// Counterpart of EiKsefRateCode. "oo" and "np II" both become AE, since the model has one category
// for them and the writer decides again by the buyer's country. Codes outside the table are parsed
// as a standard rate.
void EiKsefRateCodeCategory(const std::string& ACode, std::string& ACategory, TeiDecimal& ARate) {
  struct TRow {
    const char* Code;
    const char* Category;
  };
  static const TRow kRows[] = {{"0 KR", "Z"}, {"0 WDT", "K"}, {"0 EX", "G"}, {"zw", "E"},
                               {"oo", "AE"},  {"np II", "AE"}, {"np I", "O"}};
  for (const TRow& r : kRows)
    if (ACode == r.Code) {
      ACategory = r.Category;
      ARate = TeiDecimal::Zero();
      return;
    }
  ACategory = "S";
  ARate = EiDecimalOf(ACode);
}

// Reduces "PL 123-456-32-18" to "1234563218". The tax registration id steps in when the VAT id is
// empty or just "PL". The length is not checked here.
std::string EiKsefNip(const TeiParty& AParty) {
  std::string s = AParty.VatId;
  if (StartsPL(s)) s.erase(0, 2);
  if (s.empty()) s = AParty.TaxRegistrationId;
  std::string r;
  for (char c : s)
    if (c != '-' && c != ' ') r += c;
  return r;
}

// Formats in UTC, as the "Z" requires; 0 gives "1970-01-01T00:00:00Z". gmtime_r fills the local tm
// and so uses no shared static buffer.
std::string EiKsefTimestamp(int64_t AUnixSeconds) {
  const std::time_t t = static_cast<std::time_t>(AUnixSeconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

std::unique_ptr<TeiXmlDocument> EiWriteKSeF(const TeiInvoice& AInvoice, std::vector<std::string>* ANotes,
                                            TKsefClock AClock) {
  auto doc = std::make_unique<TeiXmlDocument>();
  // A null clock falls back to the system clock; passing a fixed one makes the creation time, and
  // so the output, repeatable.
  TWriter(AInvoice, ANotes).Run(*doc, (AClock ? AClock : KsefSystemClock)());
  return doc;
}

bool EiIsKSeF(const TeiXmlDocument* ADoc) {
  if (!ADoc || !ADoc->Root()) return false;
  const TeiXmlNode* r = ADoc->Root();
  return r->LocalName() == "Faktura" && StartsText(kEiKsefStem, r->NamespaceURI());
}

std::unique_ptr<TeiInvoice> EiReadKSeF(const TeiXmlDocument& ADoc) {
  // This check must precede TReader, whose constructor dereferences the root.
  if (!EiIsKSeF(&ADoc)) throw Exception("Keine KSeF-Rechnung (Faktura)");
  auto inv = std::make_unique<TeiInvoice>();
  TReader(ADoc, *inv).Run();
  return inv;
}
