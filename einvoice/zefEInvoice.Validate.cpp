/*
 * Checks an electronic invoice against business rules and collects the violations as findings with
 * rule id, severity, German text, business term and location. The specification string of the
 * invoice is mapped to rule sets, a checker runs the groups of checks those sets select, and the
 * caller receives a result object that it owns. The checker borrows the invoice and the result
 * through member pointers set at the start of a run, so its check methods work only within one.
 * The checks read the invoice without changing it and do not stop at the first violation. The
 * number validators for IBAN, GLN and national company numbers are free functions that need no
 * checker.
 */
#include "einvoice/zefEInvoice.Validate.h"

#include <algorithm>

#include "einvoice/zefEInvoice.CodeLists.h"
#include "einvoice/zefEInvoice.Decimal.h"
#include "einvoice/zefEInvoice.Model.h"

namespace {

// The surrounding spaces belong to the separator, so callers add none. The space after \x93 also
// ends the hex escape; a hex digit placed there would be read as part of it.
const char kEnDash[] = " \xE2\x80\x93 ";

// Changes only A to Z and does not depend on the locale, so the bytes of multi-byte UTF-8
// characters pass through unchanged.
std::string FoldAscii(std::string_view S) {
  std::string R(S);
  for (char& C : R)
    if (C >= 'A' && C <= 'Z') C = char(C - 'A' + 'a');
  return R;
}

bool Contains(const std::string& S, std::string_view Part) { return S.find(Part) != std::string::npos; }
// compare() clamps the length to the end of S, so an S shorter than Prefix compares unequal
// instead of throwing.
bool StartsWith(const std::string& S, std::string_view Prefix) { return S.compare(0, Prefix.size(), Prefix) == 0; }

// A plain range test accepts negative char values, which std::isdigit does not allow without a
// cast.
bool IsDigit(char C) { return C >= '0' && C <= '9'; }
// True for an empty string, which is why the callers test the length first.
bool AllDigits(std::string_view S) { return std::all_of(S.begin(), S.end(), IsDigit); }

// A party object that exists but reports itself empty counts as absent, so its follow-up rules are
// not applied.
bool PartyPresent(const std::unique_ptr<TeiParty>& P) { return P && !P->IsEmpty(); }
bool AddressPresent(const std::unique_ptr<TeiAddress>& A) { return A && !A->IsEmpty(); }
// Yields an empty string when the party, its address or the code is missing. The mandatory-field
// rules then report the gap, while CheckCode lets the empty value pass, so one missing country
// gives one finding.
std::string CountryOf(const std::unique_ptr<TeiParty>& P) {
  return P && P->Address ? P->Address->CountryCode : std::string();
}

}  // namespace

const char* EiSeverityWord(TeiSeverity ASeverity) {
  // svInfo leaves the switch and shares the final return with values outside the enumeration.
  // Without a default label, compilers can still warn when a new severity is not handled here.
  switch (ASeverity) {
    case svError: return "Fehler";
    case svWarning: return "Warnung";
    case svInfo: break;
  }
  return "Hinweis";
}

// Term and location are appended only when filled. A missing invoice number gives "[BR-02] Fehler:
// ... (BT-1)"; a finding on the first line also ends with the separator and "BG-25[1]".
std::string TeiFinding::ToString() const {
  std::string S = "[" + RuleId + "] " + EiSeverityWord(Severity) + ": " + Text;
  if (!Term.empty()) S += " (" + Term + ")";
  if (!Location.empty()) S += kEnDash + Location;
  return S;
}

// The strings are taken by value and moved into the list. Findings stay in the order in which they
// were added, and equal ones are not merged.
void TeiValidationResult::Add(std::string ARuleId, TeiSeverity ASeverity, std::string AText, std::string ATerm,
                              std::string ALocation) {
  FFindings.push_back({std::move(ARuleId), ASeverity, std::move(AText), std::move(ATerm), std::move(ALocation)});
}

int32_t TeiValidationResult::ErrorCount() const {
  return int32_t(std::count_if(FFindings.begin(), FFindings.end(),
                               [](const TeiFinding& F) { return F.Severity == svError; }));
}

int32_t TeiValidationResult::WarningCount() const {
  return int32_t(std::count_if(FFindings.begin(), FFindings.end(),
                               [](const TeiFinding& F) { return F.Severity == svWarning; }));
}

// Matches the complete id with exact case, whatever the severity: "BR-5" does not find "BR-51",
// and a rule that gave only a warning counts as present.
bool TeiValidationResult::HasRule(std::string_view ARuleId) const {
  return std::any_of(FFindings.begin(), FFindings.end(), [&](const TeiFinding& F) { return F.RuleId == ARuleId; });
}

// The head line counts errors and warnings only. Findings of severity svInfo still appear in the
// list below it, one finding per line in the order they were added.
std::string TeiValidationResult::Report() const {
  std::string S = IsValid() ? "Gültig" : "Ungültig";
  S += kEnDash + std::to_string(ErrorCount()) + " Fehler, " + std::to_string(WarningCount()) + " Warnungen\n";
  for (const TeiFinding& F : FFindings) S += F.ToString() + "\n";
  return S;
}

TeiRuleSets EiRuleSetsOf(std::string_view ASpecification) {
  // The markers below are written in lower case, so the input has to be folded first or a
  // specification in mixed case would miss them.
  const std::string S = FoldAscii(ASpecification);
  // These formats return a set of their own without rsEN16931, which leads Run to the reduced
  // checks. The short prefixes are tested only at the start of the string, because they could also
  // occur in the middle of another identifier.
  if (Contains(S, "urn:ferd:crossindustrydocument:invoice:1p0") || StartsWith(S, "facturae:") ||
      StartsWith(S, "ebinterface:") || StartsWith(S, "ksef:") || StartsWith(S, "isdoc:") ||
      StartsWith(S, "finvoice:"))
    return {rsZugferd1};
  // This test and the next must come before the general "factur-x.eu:1p0" test further down, which
  // is a substring of both markers and would otherwise classify these profiles as rsFacturX on top
  // of rsEN16931.
  if (Contains(S, "factur-x.eu:1p0:minimum")) return {rsFacturXMinimum};
  if (Contains(S, "factur-x.eu:1p0:basicwl")) return {rsFacturXBasicWL};
  // From here on the sets accumulate on top of the core rules. A string that matches no marker, or
  // an empty one, ends up with rsEN16931 alone, so an invoice without a specification is still
  // checked and gets BR-01.
  TeiRuleSets R{rsEN16931};
  if (Contains(S, "kosit:xrechnung") || Contains(S, "kosit:standard:xrechnung")) {
    R.Include(rsXRechnung);
    // The extension counts only together with the base marker: "kosit:extension:xrechnung" alone
    // does not contain "kosit:xrechnung". When included, it switches off BR-CO-16 in
    // CheckCalculation.
    if (Contains(S, "extension:xrechnung")) R.Include(rsXRechnungExtension);
  }
  if (Contains(S, "fdc:peppol.eu:2017:poacc:billing:3.0") || Contains(S, "peppol")) R.Include(rsPeppol);
  if (Contains(S, "factur-x.eu:1p0") || Contains(S, "zugferd")) R.Include(rsFacturX);
  if (Contains(S, "nen.nl:nlcius")) R.Include(rsNLCius);
  if (Contains(S, "efactura.mfinante.ro")) R.Include(rsCiusRO);
  return R;
}

// Applies the given sets even if they do not fit the specification of the invoice. The sets are
// stored in the result too, so a reader can tell what was tested. The checker lives only for this
// call, and so do its pointers to the invoice and the result.
std::unique_ptr<TeiValidationResult> EiValidateWith(const TeiInvoice& AInvoice, TeiRuleSets ASets) {
  auto R = std::make_unique<TeiValidationResult>();
  R->SetRuleSets(ASets);
  TChecker C;
  C.Run(AInvoice, ASets, *R);
  return R;
}

std::unique_ptr<TeiValidationResult> EiValidate(const TeiInvoice& AInvoice) {
  return EiValidateWith(AInvoice, EiRuleSetsOf(AInvoice.Specification));
}

// A bare prefix such as "DE" fails, as something must follow the two letters; what follows is not
// examined. EL (Greece) and XI (Northern Ireland) are VAT prefixes that differ from the ISO
// country codes, so they are accepted before the list lookup.
bool EiHasVatCountryPrefix(std::string_view AId) {
  if (AId.size() <= 2) return false;
  std::string_view P = AId.substr(0, 2);
  return P == "EL" || P == "XI" || EiInCodeList(clCountries, P);
}

// Validates by the ISO 13616 scheme: normalise, check length and head, move the head to the end
// and test the remainder modulo 97. The length is checked only against the general range, not per
// country.
bool EiIbanValid(std::string_view AIban) {
  std::string S;
  for (char C : AIban) {
    // Spaces are dropped and lower case is raised, so the printed form in groups of four is
    // accepted. Other separators such as a hyphen are kept and make the loop below return false.
    if (C == ' ') continue;
    S += (C >= 'a' && C <= 'z') ? char(C - 'a' + 'A') : C;
  }
  if (S.size() < 15 || S.size() > 34) return false;
  auto IsUpper = [](char C) { return C >= 'A' && C <= 'Z'; };
  if (!IsUpper(S[0]) || !IsUpper(S[1]) || !IsDigit(S[2]) || !IsDigit(S[3])) return false;
  // Country code and check digits go to the end before the remainder is computed. The length test
  // above guarantees that begin() + 4 exists.
  std::rotate(S.begin(), S.begin() + 4, S.end());
  // The number is far too long for an integer, so only the running remainder is kept. A letter
  // stands for two digits, A = 10 to Z = 35, and therefore shifts by 100: with R = 5, a 'B' gives
  // (500 + 11) % 97 = 26. R stays below 97, so no step can overflow.
  int32_t R = 0;
  for (char C : S) {
    if (IsDigit(C))
      R = (R * 10 + (C - '0')) % 97;
    else if (IsUpper(C))
      R = (R * 100 + (C - 'A' + 10)) % 97;
    else
      return false;
  }
  return R == 1;
}

// The first twelve digits are weighted 1, 3, 1, 3 and so on from the left, and the last digit
// fills the sum up to a multiple of ten. For 1234567890128 the sum is 92, so the check digit must
// be 8. The outer % 10 turns a result of 10 into 0 when the sum already is a multiple of ten.
bool EiGlnValid(std::string_view AGln) {
  if (AGln.size() != 13 || !AllDigits(AGln)) return false;
  int32_t Sum = 0;
  for (size_t I = 0; I < 12; ++I) Sum += (AGln[I] - '0') * (I % 2 == 0 ? 1 : 3);
  return AGln[12] - '0' == (10 - Sum % 10) % 10;
}

// Check digit modulo 11 with fixed weights. For 123456785 the weighted sum is 138, the remainder 6
// and the check digit 11 - 6 = 5. Only the nine bare digits are accepted, without spaces or a
// suffix.
bool EiNorwegianOrgNumberValid(std::string_view ANumber) {
  if (ANumber.size() != 9 || !AllDigits(ANumber)) return false;
  static const int32_t kWeights[8] = {3, 2, 7, 6, 5, 4, 3, 2};
  int32_t Sum = 0;
  for (size_t I = 0; I < 8; ++I) Sum += (ANumber[I] - '0') * kWeights[I];
  const int32_t R = Sum % 11;
  // A remainder of 1 would need the check digit 10, which does not fit in one place, so no valid
  // number has it.
  if (R == 1) return false;
  return ANumber[8] - '0' == (R == 0 ? 0 : 11 - R);
}

// The last two digits must equal 97 minus the remainder of the first eight. For 0123456749 the
// remainder of 1234567 is 48, and 97 - 48 = 49. A remainder of 0 requires 97, so the endings 00,
// 98 and 99 never pass. The leading zero must be present, as ten digits are required.
bool EiBelgianEnterpriseNumberValid(std::string_view ANumber) {
  if (ANumber.size() != 10 || !AllDigits(ANumber)) return false;
  int64_t N = 0;
  for (size_t I = 0; I < 8; ++I) N = N * 10 + (ANumber[I] - '0');
  const int64_t K = (ANumber[8] - '0') * 10 + (ANumber[9] - '0');
  return 97 - N % 97 == K;
}

// ---- TChecker ----

void TChecker::Error(const std::string& ARuleId, const std::string& AText, const std::string& ATerm,
                     const std::string& ALocation) {
  // FRes is set by Run; calling this or its siblings on a checker that has not run would
  // dereference an unset result.
  FRes->Add(ARuleId, svError, AText, ATerm, ALocation);
}

void TChecker::Warning(const std::string& ARuleId, const std::string& AText, const std::string& ATerm,
                       const std::string& ALocation) {
  FRes->Add(ARuleId, svWarning, AText, ATerm, ALocation);
}

void TChecker::Info(const std::string& ARuleId, const std::string& AText, const std::string& ATerm,
                    const std::string& ALocation) {
  FRes->Add(ARuleId, svInfo, AText, ATerm, ALocation);
}

// ACondition states what must hold, and a finding is added when it is false. All arguments are
// evaluated before the call, including message texts built from amounts, so callers must guard
// null pointers inside the condition with && or by an if around the call.
void TChecker::Require(bool ACondition, const std::string& ARuleId, const std::string& AText,
                       const std::string& ATerm, const std::string& ALocation) {
  if (!ACondition) Error(ARuleId, AText, ATerm, ALocation);
}

void TChecker::CompareAmounts(const TeiDecimal& AFound, const TeiDecimal& AExpected, const std::string& ARuleId,
                              const std::string& AText, const std::string& ATerm, const std::string& ALocation) {
  // The sign of the difference is irrelevant. Against an expected 18.05, a found 18.50 is 0.45 off
  // and gives a warning, while 19.05 is exactly 1.00 off and already counts as an error.
  const TeiDecimal D = (AFound - AExpected).Abs();
  if (D.IsZero()) return;
  if (D.Compare(TeiDecimal::FromInt(1)) >= 0)
    Error(ARuleId, AText, ATerm, ALocation);
  else
    Warning(ARuleId, AText + " (Abweichung unter 1,00, toleriert)", ATerm, ALocation);
}

// Indexes are zero-based in the code and one-based in the findings: index 0 becomes "BG-25[1]".
std::string TChecker::LineLocation(size_t AIndex) { return "BG-25[" + std::to_string(AIndex + 1) + "]"; }
std::string TChecker::VatLocation(size_t AIndex) { return "BG-23[" + std::to_string(AIndex + 1) + "]"; }

// Collects the distinct non-empty categories in order of first use: lines, then document-level
// allowances and charges, then the VAT breakdown. A category therefore counts as used even if it
// occurs in only one of these places.
std::vector<std::string> TChecker::VatCategories() const {
  std::vector<std::string> R;
  auto Add = [&R](const std::string& C) {
    // Few distinct categories exist, so the linear search stays cheap even for many lines.
    if (!C.empty() && std::find(R.begin(), R.end(), C) == R.end()) R.push_back(C);
  };
  for (const auto& L : FInv->Lines()) Add(L->VatCategory);
  for (const auto& A : FInv->AllowanceCharges) Add(A->VatCategory);
  for (const auto& V : FInv->VatBreakdown) Add(V->Category);
  return R;
}

// Rebuilds the list on every call and compares with exact case; a caller asking for several codes
// in a loop would do better to keep the result of VatCategories.
bool TChecker::UsesVatCategory(std::string_view ACode) const {
  const auto C = VatCategories();
  return std::find(C.begin(), C.end(), ACode) != C.end();
}

// Any one of three entries is enough: the seller's VAT id, the seller's tax registration id, or
// the VAT id of a tax representative.
bool TChecker::SellerVatRegistered() const {
  return (FInv->Seller && (!FInv->Seller->VatId.empty() || !FInv->Seller->TaxRegistrationId.empty())) ||
         (FInv->TaxRepresentative && !FInv->TaxRepresentative->VatId.empty());
}

void TChecker::Run(const TeiInvoice& AInvoice, TeiRuleSets ASets, TeiValidationResult& AResult) {
  // These members have to be set before any check runs, since the checks take no parameters. Only
  // addresses are stored, so invoice and result must outlive the run.
  FInv = &AInvoice;
  FSets = ASets;
  FRes = &AResult;
  // The Factur-X MINIMUM and BASIC WL profile groups are not part of this checker yet.
  if (ASets.Contains(rsFacturXMinimum) || ASets.Contains(rsFacturXBasicWL)) return;
  // The formats mapped to this set get the reduced field check but the same arithmetic and decimal
  // checks. Code lists and the wider field rules are left out, and the return keeps the core
  // checks from running as well.
  if (ASets.Contains(rsZugferd1)) {
    CheckBasic();
    CheckCalculation();
    CheckDecimals();
    return;
  }
  // The order of the calls determines the order of the findings in the report. Missing values are
  // reported by CheckCore; the later groups mostly skip unset values, so that a gap is not
  // reported again.
  if (ASets.Contains(rsEN16931)) {
    CheckCore();
    CheckCalculation();
    CheckDecimals();
    CheckCodeLists();
  }
}

// ---- core rules ----

void TChecker::CheckBasic() {
  const TeiInvoice& I = *FInv;
  Require(!I.Id.empty(), "BR-02", "Die Rechnungsnummer muss angegeben sein.", "BT-1", "");
  Require(I.IssueDate != 0, "BR-03", "Das Rechnungsdatum muss angegeben sein.", "BT-2", "");
  Require(!I.CurrencyCode.empty(), "BR-05", "Die Rechnungswährung muss angegeben sein.", "BT-5", "");
  Require(I.Seller && !I.Seller->Name.empty(), "BR-06", "Der Name des Verkäufers muss angegeben sein.", "BT-27", "");
  Require(I.Buyer && !I.Buyer->Name.empty(), "BR-07", "Der Name des Käufers muss angegeben sein.", "BT-44", "");
}

void TChecker::CheckCore() {
  const TeiInvoice& I = *FInv;
  Require(!I.Specification.empty(), "BR-01", "Die Spezifikationskennung muss angegeben sein.", "BT-24", "");
  Require(!I.Id.empty(), "BR-02", "Die Rechnungsnummer muss angegeben sein.", "BT-1", "");
  Require(I.IssueDate != 0, "BR-03", "Das Rechnungsdatum muss angegeben sein.", "BT-2", "");
  Require(!I.TypeCode.empty(), "BR-04", "Der Rechnungstyp muss angegeben sein.", "BT-3", "");
  Require(!I.CurrencyCode.empty(), "BR-05", "Die Rechnungswährung muss angegeben sein.", "BT-5", "");
  // The null test comes first in the condition, so an invoice without a seller yields a finding
  // here instead of a crash. The buyer and address rules follow the same pattern.
  Require(I.Seller && !I.Seller->Name.empty(), "BR-06", "Der Name des Verkäufers muss angegeben sein.", "BT-27", "");
  Require(I.Buyer && !I.Buyer->Name.empty(), "BR-07", "Der Name des Käufers muss angegeben sein.", "BT-44", "");
  Require(I.Seller && AddressPresent(I.Seller->Address), "BR-08", "Die Anschrift des Verkäufers muss angegeben sein.",
          "BG-5", "");
  Require(!CountryOf(I.Seller).empty(), "BR-09", "Der Ländercode des Verkäufers muss angegeben sein.", "BT-40", "");
  Require(I.Buyer && AddressPresent(I.Buyer->Address), "BR-10", "Die Anschrift des Käufers muss angegeben sein.",
          "BG-8", "");
  Require(!CountryOf(I.Buyer).empty(), "BR-11", "Der Ländercode des Käufers muss angegeben sein.", "BT-55", "");
  Require(I.LineTotal.HasValue(), "BR-12", "Die Summe der Positionsnettobeträge muss angegeben sein.", "BT-106", "");
  Require(I.TaxExclusiveAmount.HasValue(), "BR-13", "Der Gesamtbetrag ohne USt muss angegeben sein.", "BT-109", "");
  Require(I.TaxInclusiveAmount.HasValue(), "BR-14", "Der Gesamtbetrag mit USt muss angegeben sein.", "BT-112", "");
  Require(I.PayableAmount.HasValue(), "BR-15", "Der fällige Betrag muss angegeben sein.", "BT-115", "");
  Require(!I.Lines().empty(), "BR-16", "Die Rechnung muss mindestens eine Position enthalten.", "BG-25", "");
  // The payee is optional: its name is demanded only once some payee data exists. The tax
  // representative below is treated likewise, and then needs name, address, country and VAT id.
  if (PartyPresent(I.Payee))
    Require(!I.Payee->Name.empty(), "BR-17", "Der Name des Zahlungsempfängers muss angegeben sein.", "BT-59", "");
  if (PartyPresent(I.TaxRepresentative)) {
    const TeiParty& T = *I.TaxRepresentative;
    Require(!T.Name.empty(), "BR-18", "Der Name des Steuervertreters muss angegeben sein.", "BT-62", "");
    Require(AddressPresent(T.Address), "BR-19", "Die Anschrift des Steuervertreters muss angegeben sein.", "BG-12", "");
    Require(!CountryOf(I.TaxRepresentative).empty(), "BR-20", "Der Ländercode des Steuervertreters muss angegeben sein.",
            "BT-69", "");
    Require(!T.VatId.empty(), "BR-56", "Die USt-IdNr. des Steuervertreters muss angegeben sein.", "BT-63", "");
  }

  const auto& Lines = I.Lines();
  for (size_t N = 0; N < Lines.size(); ++N) {
    const TeiInvoiceLine& L = *Lines[N];
    const std::string Loc = LineLocation(N);
    Require(!L.Id.empty(), "BR-21", "Jede Position braucht eine Kennung.", "BT-126", Loc);
    Require(L.Quantity.HasValue(), "BR-22", "Jede Position braucht eine Menge.", "BT-129", Loc);
    Require(!L.UnitCode.empty(), "BR-23", "Jede Position braucht eine Mengeneinheit.", "BT-130", Loc);
    Require(L.NetAmount.HasValue(), "BR-24", "Jede Position braucht einen Nettobetrag.", "BT-131", Loc);
    Require(!L.ItemName.empty(), "BR-25", "Jede Position braucht eine Artikelbezeichnung.", "BT-153", Loc);
    Require(L.NetPrice.HasValue(), "BR-26", "Jede Position braucht einen Nettopreis.", "BT-146", Loc);
    Require(L.NetPrice.Sign() >= 0, "BR-27", "Der Nettopreis darf nicht negativ sein.", "BT-146", Loc);
    Require(L.GrossPrice.Sign() >= 0, "BR-28", "Der Bruttopreis darf nicht negativ sein.", "BT-148", Loc);
    // A date of 0 means not given, so a period with an open start or end is accepted. Equal dates
    // pass, which allows a period of one day.
    if (L.PeriodStart != 0 && L.PeriodEnd != 0)
      Require(L.PeriodStart <= L.PeriodEnd, "BR-30", "Das Ende des Positionszeitraums liegt vor dem Beginn.", "BG-26",
              Loc);
    Require(!L.VatCategory.empty(), "BR-CO-04", "Jede Position braucht eine USt-Kategorie.", "BT-151", Loc);
    // Each allowance or charge on a line needs an amount and either a reason text or a reason
    // code. Unlike those on document level further down, they need no VAT category; the line
    // carries it.
    for (const auto& AC : L.AllowanceCharges) {
      const bool HasReason = !AC->Reason.empty() || !AC->ReasonCode.empty();
      if (AC->IsCharge) {
        Require(AC->Amount.HasValue(), "BR-43", "Ein Positionszuschlag braucht einen Betrag.", "BT-141", Loc);
        Require(HasReason, "BR-44", "Ein Positionszuschlag braucht einen Grund oder Grundcode.", "BT-144", Loc);
      } else {
        Require(AC->Amount.HasValue(), "BR-41", "Ein Positionsabschlag braucht einen Betrag.", "BT-136", Loc);
        Require(HasReason, "BR-42", "Ein Positionsabschlag braucht einen Grund oder Grundcode.", "BT-139", Loc);
      }
    }
    for (const TeiItemAttribute& A : L.Attributes)
      Require(!A.Name.empty() && !A.Value.empty(), "BR-54", "Artikeleigenschaften brauchen Name und Wert.", "BG-32",
              Loc);
    // The scheme is demanded only when an identifier is given, as an identifier without its scheme
    // cannot be interpreted. An empty item id stays optional.
    if (!L.StandardItemId.Value.empty())
      Require(!L.StandardItemId.Scheme.empty(), "BR-64", "Die Artikelkennung braucht eine Schema-Kennung.",
              "BT-157-1", Loc);
    for (const TeiId& C : L.Classifications)
      Require(!C.Scheme.empty(), "BR-65", "Die Artikelklassifikation braucht eine Schema-Kennung.", "BT-158-1", Loc);
  }

  if (I.PeriodStart != 0 && I.PeriodEnd != 0)
    Require(I.PeriodStart <= I.PeriodEnd, "BR-29", "Das Ende des Abrechnungszeitraums liegt vor dem Beginn.", "BG-14",
            "");
  for (const auto& AC : I.AllowanceCharges) {
    const bool HasReason = !AC->Reason.empty() || !AC->ReasonCode.empty();
    if (AC->IsCharge) {
      Require(AC->Amount.HasValue(), "BR-36", "Ein Zuschlag auf Belegebene braucht einen Betrag.", "BT-99", "");
      Require(!AC->VatCategory.empty(), "BR-37", "Ein Zuschlag auf Belegebene braucht eine USt-Kategorie.", "BT-102",
              "");
      Require(HasReason, "BR-38", "Ein Zuschlag braucht einen Grund oder Grundcode.", "BT-104", "");
    } else {
      Require(AC->Amount.HasValue(), "BR-31", "Ein Abschlag auf Belegebene braucht einen Betrag.", "BT-92", "");
      Require(!AC->VatCategory.empty(), "BR-32", "Ein Abschlag auf Belegebene braucht eine USt-Kategorie.", "BT-95",
              "");
      Require(HasReason, "BR-33", "Ein Abschlag braucht einen Grund oder Grundcode.", "BT-97", "");
    }
  }

  for (size_t N = 0; N < I.VatBreakdown.size(); ++N) {
    const TeiVatBreakdown& V = *I.VatBreakdown[N];
    const std::string Loc = VatLocation(N);
    Require(V.TaxableAmount.HasValue(), "BR-45", "Die Steuerbemessungsgrundlage muss angegeben sein.", "BT-116", Loc);
    Require(V.TaxAmount.HasValue(), "BR-46", "Der Steuerbetrag muss angegeben sein.", "BT-117", Loc);
    Require(!V.Category.empty(), "BR-47", "Die USt-Kategorie muss angegeben sein.", "BT-118", Loc);
    // Category O marks supplies outside the scope of VAT, which have no rate. An empty category is
    // not exempt, so such an entry gets BR-47 and, if the rate is missing too, BR-48.
    if (V.Category != "O")
      Require(V.Rate.HasValue(), "BR-48", "Der USt-Satz muss angegeben sein (außer Kategorie O).", "BT-119", Loc);
  }

  static const TeiPayment kNoPayment;
  const TeiPayment& P = I.Payment ? *I.Payment : kNoPayment;
  // The means code becomes mandatory as soon as any other payment detail listed here is filled; an
  // invoice without payment details needs none.
  if (!P.MeansText.empty() || !P.CreditTransfers.empty() || !P.CardPan.empty() || !P.MandateId.empty() ||
      !P.DebitedAccount.empty())
    Require(!P.MeansCode.empty(), "BR-49", "Die Zahlungsart muss angegeben sein.", "BT-81", "");
  for (const TeiCreditTransfer& T : P.CreditTransfers)
    Require(!T.AccountId.empty(), "BR-50", "Bei Überweisung muss die Kontokennung angegeben sein.", "BT-84", "");
  // A card holder without a card number also enters this block and then fails the length test.
  if (!P.CardPan.empty() || !P.CardHolder.empty()) {
    Require(P.CardPan.size() >= 4, "BR-51", "Bei Kartenzahlung müssen die letzten 4–6 Ziffern angegeben sein.", "BT-87",
            "");
    // A full card number must never travel in an invoice; more than the first six and
    // last four digits is reported, without making the invoice invalid.
    if (P.CardPan.size() > 10)
      Warning("BR-51", "Die Kartennummer darf höchstens die ersten 6 und letzten 4 Ziffern zeigen.", "BT-87", "");
  }
  for (const auto& D : I.AdditionalDocuments)
    Require(!D->Id.empty(), "BR-52", "Jeder zusätzliche Beleg braucht eine Kennung.", "BT-122", "");
  if (!I.TaxCurrencyCode.empty())
    Require(I.TaxTotalInTaxCurrency.HasValue(), "BR-53",
            "Bei abweichender Steuerwährung muss der Steuerbetrag in dieser Währung angegeben sein.", "BT-111", "");
  for (const TeiPrecedingInvoice& R : I.PrecedingInvoices)
    Require(!R.Id.empty(), "BR-55", "Jede vorherige Rechnung braucht eine Kennung.", "BT-25", "");
  if (AddressPresent(I.DeliverToAddress))
    Require(!I.DeliverToAddress->CountryCode.empty(), "BR-57", "Die Lieferanschrift braucht einen Ländercode.", "BT-80",
            "");
  // BR-50 above checks the account of each transfer entry and says nothing when there are none;
  // this rule covers that case for the two credit transfer codes.
  if (P.MeansCode == "30" || P.MeansCode == "58")
    Require(!P.CreditTransfers.empty(), "BR-61",
            "Bei Überweisung (Code 30/58) muss die Kontokennung des Zahlungsempfängers angegeben sein.", "BT-84", "");
  if (I.Seller && !I.Seller->ElectronicAddress.Value.empty())
    Require(!I.Seller->ElectronicAddress.Scheme.empty(), "BR-62",
            "Die elektronische Adresse des Verkäufers braucht eine Schema-Kennung.", "BT-34-1", "");
  if (I.Buyer && !I.Buyer->ElectronicAddress.Value.empty())
    Require(!I.Buyer->ElectronicAddress.Scheme.empty(), "BR-63",
            "Die elektronische Adresse des Käufers braucht eine Schema-Kennung.", "BT-49-1", "");
  Require(!(I.TaxPointDate != 0 && !I.VatPointDateCode.empty()), "BR-CO-03",
          "Steuerdatum (BT-7) und Steuerdatumscode (BT-8) schließen sich aus.", "BT-7", "");
  // Missing parties and empty ids are skipped, because whether an id is required is decided by
  // other rules. The term is passed in so that the shared rule id still shows which party is
  // meant.
  auto VatPrefix = [this](const std::unique_ptr<TeiParty>& AParty, const char* ATerm) {
    if (AParty && !AParty->VatId.empty())
      Require(EiHasVatCountryPrefix(AParty->VatId), "BR-CO-09", "Die USt-IdNr. muss mit einem Ländercode beginnen.",
              ATerm, "");
  };
  VatPrefix(I.Seller, "BT-31");
  VatPrefix(I.Buyer, "BT-48");
  VatPrefix(I.TaxRepresentative, "BT-63");
  Require(!I.VatBreakdown.empty(), "BR-CO-18", "Die Rechnung braucht mindestens eine USt-Aufschlüsselung.", "BG-23", "");
  // Kept although the current EN 16931 rules dropped it: a payable invoice without any
  // due date or terms leaves the buyer guessing.
  if (I.PayableAmount.Sign() > 0)
    Require(I.DueDate != 0 || !I.PaymentTermsText.empty(), "BR-CO-25",
            "Bei positivem Zahlbetrag muss ein Fälligkeitsdatum oder eine Zahlungsbedingung angegeben sein.", "BT-9", "");
  // One of the three identifications is sufficient. A missing seller fails here too, in addition
  // to the name, address and country rules.
  Require(I.Seller && (!I.Seller->Identifiers.empty() || !I.Seller->LegalRegistration.Value.empty() ||
                       !I.Seller->VatId.empty()),
          "BR-CO-26", "Der Verkäufer muss über Kennung, Registernummer oder USt-IdNr. identifizierbar sein.", "BT-29", "");
}

// ---- calculation and decimal rules ----

void TChecker::CheckCalculation() {
  const TeiInvoice& I = *FInv;
  // R rounds to two places, and Z turns an unset amount into zero so that optional totals can take
  // part in sums.
  auto R = [](const TeiDecimal& X) { return X.Round(2); };
  auto Z = [](const TeiDecimal& X) { return X.OrZero(); };

  TeiDecimal L = TeiDecimal::Zero();
  for (const auto& Line : I.Lines()) L = L + Z(Line->NetAmount);
  // The sum is rounded once at the end, not per line: two lines of 10.004 add up to 20.008 and
  // give 20.01, whereas rounding each line first would give 20.00. The comparison below is exact,
  // without the tolerance used in CompareAmounts.
  L = R(L);
  // Without a stated total or without lines there is nothing to compare; CheckCore reports those
  // gaps where they matter.
  if (I.LineTotal.HasValue() && !I.Lines().empty())
    Require(I.LineTotal == L, "BR-CO-10",
            "Summe der Positionsnettobeträge " + I.LineTotal.ToString() + " ≠ " + L.ToString() + ".", "BT-106", "");

  TeiDecimal A = TeiDecimal::Zero(), C = TeiDecimal::Zero();
  bool AnyAllowance = false, AnyCharge = false;
  for (const auto& AC : I.AllowanceCharges) {
    if (AC->IsCharge) {
      C = C + Z(AC->Amount);
      AnyCharge = true;
    } else {
      A = A + Z(AC->Amount);
      AnyAllowance = true;
    }
  }
  A = R(A);
  C = R(C);
  // The rule applies if either side exists. Entries of 5.00 without a stated total compare 0 with
  // 5.00 and fail, while a stated total of 0.00 without entries passes. Charges work the same way.
  if (AnyAllowance || I.AllowanceTotal.HasValue())
    Require(Z(I.AllowanceTotal) == A, "BR-CO-11", "Summe der Abschläge stimmt nicht.", "BT-107", "");
  if (AnyCharge || I.ChargeTotal.HasValue())
    Require(Z(I.ChargeTotal) == C, "BR-CO-12", "Summe der Zuschläge stimmt nicht.", "BT-108", "");
  // Uses the totals stated in the invoice, not the sums computed above, so a wrong line sum is
  // reported by BR-CO-10 and does not also trip this rule. Example: 100.00 - 10.00 + 5.00 = 95.00.
  if (I.TaxExclusiveAmount.HasValue())
    Require(I.TaxExclusiveAmount == R(Z(I.LineTotal) - Z(I.AllowanceTotal) + Z(I.ChargeTotal)), "BR-CO-13",
            "Gesamtbetrag ohne USt ≠ Positionssumme − Abschläge + Zuschläge.", "BT-109", "");

  TeiDecimal T = TeiDecimal::Zero();
  for (const auto& V : I.VatBreakdown) T = T + Z(V->TaxAmount);
  T = R(T);
  if (I.TaxTotal.HasValue())
    Require(I.TaxTotal == T, "BR-CO-14",
            "USt-Gesamtbetrag " + I.TaxTotal.ToString() + " ≠ Summe der Steuerbeträge " + T.ToString() + ".", "BT-110",
            "");
  // Again compares stated values with each other: 95.00 net and 18.05 tax require 113.05. A
  // missing tax total counts as zero, so gross must then equal net.
  if (I.TaxInclusiveAmount.HasValue())
    Require(I.TaxInclusiveAmount == R(Z(I.TaxExclusiveAmount) + Z(I.TaxTotal)), "BR-CO-15",
            "Gesamtbetrag mit USt ≠ Betrag ohne USt + USt.", "BT-112", "");
  // With 113.05 gross, 13.05 prepaid and no rounding, 100.00 must be payable. The equation is not
  // applied under rsXRechnungExtension.
  if (I.PayableAmount.HasValue() && !FSets.Contains(rsXRechnungExtension))
    Require(I.PayableAmount == R(Z(I.TaxInclusiveAmount) - Z(I.PrepaidAmount) + Z(I.RoundingAmount)), "BR-CO-16",
            "Fälliger Betrag ≠ Betrag mit USt − Vorauszahlung + Rundung.", "BT-115", "");

  for (size_t N = 0; N < I.VatBreakdown.size(); ++N) {
    const TeiVatBreakdown& V = *I.VatBreakdown[N];
    // All three values are needed for the product. This also passes over category O entries that
    // carry no rate, and leaves missing amounts to BR-45 and BR-46.
    if (!V.TaxableAmount.HasValue() || !V.TaxAmount.HasValue() || !V.Rate.HasValue()) continue;
    // The rate is a percentage: 95.00 * 19 / 100 = 18.05, rounded to two places in the division.
    // This is the one comparison here with a tolerance, as tax summed from rounded parts may
    // differ slightly.
    const TeiDecimal E = (V.TaxableAmount * V.Rate).Divide(TeiDecimal::FromInt(100), 2);
    CompareAmounts(V.TaxAmount, E, "BR-CO-17",
                   "Steuerbetrag " + V.TaxAmount.ToString() + " ≠ Bemessungsgrundlage × Satz = " + E.ToString() + ".",
                   "BT-117", VatLocation(N));
  }
}

void TChecker::CheckDecimalPlaces(const TeiDecimal& AValue, const char* ARuleId, const char* ATerm,
                                  const std::string& ALocation) {
  // Unset values pass, so optional amounts can be handed over without a test. 12.345 has three
  // places and is an error.
  if (AValue.HasValue() && AValue.Decimals() > 2)
    Error(ARuleId, "Höchstens zwei Nachkommastellen erlaubt (" + AValue.ToString() + ").", ATerm, ALocation);
}

// Covers amounts only. Quantities, unit prices and VAT rates are deliberately not passed in, as
// they may carry more than two places.
void TChecker::CheckDecimals() {
  const TeiInvoice& I = *FInv;
  for (const auto& AC : I.AllowanceCharges) {
    // Allowances and charges share one list and one type; the flag selects the rule id and the
    // business term, on document level here and per line below.
    if (AC->IsCharge) {
      CheckDecimalPlaces(AC->Amount, "BR-DEC-05", "BT-99", "");
      CheckDecimalPlaces(AC->BaseAmount, "BR-DEC-06", "BT-100", "");
    } else {
      CheckDecimalPlaces(AC->Amount, "BR-DEC-01", "BT-92", "");
      CheckDecimalPlaces(AC->BaseAmount, "BR-DEC-02", "BT-93", "");
    }
  }
  CheckDecimalPlaces(I.LineTotal, "BR-DEC-09", "BT-106", "");
  CheckDecimalPlaces(I.AllowanceTotal, "BR-DEC-10", "BT-107", "");
  CheckDecimalPlaces(I.ChargeTotal, "BR-DEC-11", "BT-108", "");
  CheckDecimalPlaces(I.TaxExclusiveAmount, "BR-DEC-12", "BT-109", "");
  CheckDecimalPlaces(I.TaxTotal, "BR-DEC-13", "BT-110", "");
  CheckDecimalPlaces(I.TaxInclusiveAmount, "BR-DEC-14", "BT-112", "");
  CheckDecimalPlaces(I.TaxTotalInTaxCurrency, "BR-DEC-15", "BT-111", "");
  CheckDecimalPlaces(I.PrepaidAmount, "BR-DEC-16", "BT-113", "");
  CheckDecimalPlaces(I.RoundingAmount, "BR-DEC-17", "BT-114", "");
  CheckDecimalPlaces(I.PayableAmount, "BR-DEC-18", "BT-115", "");
  for (size_t N = 0; N < I.VatBreakdown.size(); ++N) {
    const std::string Loc = VatLocation(N);
    CheckDecimalPlaces(I.VatBreakdown[N]->TaxableAmount, "BR-DEC-19", "BT-116", Loc);
    CheckDecimalPlaces(I.VatBreakdown[N]->TaxAmount, "BR-DEC-20", "BT-117", Loc);
  }
  const auto& Lines = I.Lines();
  for (size_t N = 0; N < Lines.size(); ++N) {
    const TeiInvoiceLine& L = *Lines[N];
    const std::string Loc = LineLocation(N);
    CheckDecimalPlaces(L.NetAmount, "BR-DEC-23", "BT-131", Loc);
    for (const auto& AC : L.AllowanceCharges) {
      if (AC->IsCharge) {
        CheckDecimalPlaces(AC->Amount, "BR-DEC-27", "BT-141", Loc);
        CheckDecimalPlaces(AC->BaseAmount, "BR-DEC-28", "BT-142", Loc);
      } else {
        CheckDecimalPlaces(AC->Amount, "BR-DEC-24", "BT-136", Loc);
        CheckDecimalPlaces(AC->BaseAmount, "BR-DEC-25", "BT-137", Loc);
      }
    }
  }
}

// ---- code-list rules ----

void TChecker::CheckCode(TeiCodeList AList, const std::string& AValue, const char* ARuleId, const char* ATerm,
                         const std::string& ALocation) {
  // An empty code is accepted because the mandatory-field rules decide whether it must exist. This
  // lets CheckCodeLists hand over optional fields unconditionally.
  if (AValue.empty() || EiInCodeList(AList, AValue)) return;
  Error(ARuleId, "\"" + AValue + "\" ist kein gültiger Wert der Liste " + EiCodeListName(AList) + ".", ATerm,
        ALocation);
}

void TChecker::CheckCodeLists() {
  const TeiInvoice& I = *FInv;
  CheckCode(clInvoiceTypes, I.TypeCode, "BR-CL-01", "BT-3", "");
  CheckCode(clCurrencies, I.CurrencyCode, "BR-CL-04", "BT-5", "");
  CheckCode(clCurrencies, I.TaxCurrencyCode, "BR-CL-05", "BT-6", "");
  CheckCode(clVatPointDate, I.VatPointDateCode, "BR-CL-06", "BT-8", "");
  CheckCode(clObjectSchemes, I.InvoicedObject.Scheme, "BR-CL-07", "BT-18-1", "");
  for (const TeiNote& N : I.Notes) CheckCode(clNoteSubjects, N.SubjectCode, "BR-CL-08", "BT-21", "");
  // Seller identifiers with the scheme "sepa", in any letter case, are not looked up in the ICD
  // list. Buyer and payee identifiers have no such exception.
  if (I.Seller)
    for (const TeiId& Id : I.Seller->Identifiers)
      if (FoldAscii(Id.Scheme) != "sepa") CheckCode(clIcd, Id.Scheme, "BR-CL-10", "BT-29-1", "");
  if (I.Buyer)
    for (const TeiId& Id : I.Buyer->Identifiers) CheckCode(clIcd, Id.Scheme, "BR-CL-10", "BT-46-1", "");
  if (I.Payee)
    for (const TeiId& Id : I.Payee->Identifiers) CheckCode(clIcd, Id.Scheme, "BR-CL-10", "BT-60-1", "");
  if (I.Seller) CheckCode(clIcd, I.Seller->LegalRegistration.Scheme, "BR-CL-11", "BT-30-1", "");
  if (I.Buyer) CheckCode(clIcd, I.Buyer->LegalRegistration.Scheme, "BR-CL-11", "BT-47-1", "");
  if (I.Payee) CheckCode(clIcd, I.Payee->LegalRegistration.Scheme, "BR-CL-11", "BT-61-1", "");
  // CountryOf copes with missing parties and addresses by returning an empty code, so unlike the
  // pointer accesses around them these calls need no null test.
  CheckCode(clCountries, CountryOf(I.Seller), "BR-CL-14", "BT-40", "");
  CheckCode(clCountries, CountryOf(I.Buyer), "BR-CL-14", "BT-55", "");
  CheckCode(clCountries, CountryOf(I.TaxRepresentative), "BR-CL-14", "BT-69", "");
  if (I.DeliverToAddress) CheckCode(clCountries, I.DeliverToAddress->CountryCode, "BR-CL-14", "BT-80", "");
  if (I.Payment) CheckCode(clPaymentMeans, I.Payment->MeansCode, "BR-CL-16", "BT-81", "");
  // Reason codes come from separate lists for charges and allowances, so a code valid for one may
  // be rejected for the other. The VAT category uses the same list for both, and only the reported
  // term differs.
  for (const auto& AC : I.AllowanceCharges) {
    CheckCode(clVatCategories, AC->VatCategory, "BR-CL-18", AC->IsCharge ? "BT-102" : "BT-95", "");
    if (AC->IsCharge)
      CheckCode(clChargeReasons, AC->ReasonCode, "BR-CL-20", "BT-105", "");
    else
      CheckCode(clAllowanceReasons, AC->ReasonCode, "BR-CL-19", "BT-98", "");
  }
  for (size_t N = 0; N < I.VatBreakdown.size(); ++N) {
    const std::string Loc = VatLocation(N);
    CheckCode(clVatCategories, I.VatBreakdown[N]->Category, "BR-CL-17", "BT-118", Loc);
    CheckCode(clVatex, I.VatBreakdown[N]->ExemptionCode, "BR-CL-22", "BT-121", Loc);
  }
  // The MIME code matters only for embedded content; a document that is merely referenced is not
  // checked.
  for (const auto& D : I.AdditionalDocuments)
    if (!D->Content.empty()) CheckCode(clMimeCodes, D->MimeCode, "BR-CL-24", "BT-125-1", "");
  if (I.Seller) CheckCode(clEas, I.Seller->ElectronicAddress.Scheme, "BR-CL-25", "BT-34-1", "");
  if (I.Buyer) CheckCode(clEas, I.Buyer->ElectronicAddress.Scheme, "BR-CL-25", "BT-49-1", "");
  CheckCode(clIcd, I.DeliverToLocation.Scheme, "BR-CL-26", "BT-71-1", "");
  const auto& Lines = I.Lines();
  for (size_t N = 0; N < Lines.size(); ++N) {
    const TeiInvoiceLine& L = *Lines[N];
    const std::string Loc = LineLocation(N);
    // The invoiced unit and the unit of the price base quantity are checked against the same list
    // under one rule id, so only the term (BT-130 or BT-150) tells the findings apart.
    CheckCode(clUnits, L.UnitCode, "BR-CL-23", "BT-130", Loc);
    CheckCode(clUnits, L.PriceBaseUnitCode, "BR-CL-23", "BT-150", Loc);
    CheckCode(clVatCategories, L.VatCategory, "BR-CL-18", "BT-151", Loc);
    CheckCode(clObjectSchemes, L.ObjectId.Scheme, "BR-CL-07", "BT-128-1", Loc);
    CheckCode(clIcd, L.StandardItemId.Scheme, "BR-CL-21", "BT-157-1", Loc);
    for (const TeiId& C : L.Classifications) CheckCode(clItemClassifications, C.Scheme, "BR-CL-13", "BT-158-1", Loc);
    CheckCode(clCountries, L.OriginCountry, "BR-CL-15", "BT-159", Loc);
    // Same lists and rule ids as on document level, but with the terms of the line and its
    // location, so that the entry can be traced.
    for (const auto& AC : L.AllowanceCharges) {
      if (AC->IsCharge)
        CheckCode(clChargeReasons, AC->ReasonCode, "BR-CL-20", "BT-145", Loc);
      else
        CheckCode(clAllowanceReasons, AC->ReasonCode, "BR-CL-19", "BT-140", Loc);
    }
  }
}
