/*
 * Turns an invoice model into a list of findings by EN 16931 and the national or profile rules
 * that its guideline identifier calls for. EiRuleSetsOf derives the rule sets from the identifier;
 * EiValidate also gathers the schema findings of the source bytes, while EiValidateWith takes the
 * sets from its caller and checks no schema. Both let a fresh TChecker run once. Run stores the
 * invoice, the sets and the result in members that the Check methods share, so it has to come
 * before them. Those methods read the invoice and append findings. The check-digit functions keep
 * no state of their own.
 */
#include "einvoice/validate/zefEInvoice.Validate.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "einvoice/model/zefEInvoice.CodeLists.h"
#include "einvoice/model/zefEInvoice.Decimal.h"
#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/syntax/zefEInvoice.SourceRules.h"
#include "einvoice/model/zefEInvoice.Util.h"
#include "einvoice/validate/zefEInvoice.Schema.h"
#include "einvoice/validate/zefEInvoice.ValidateCii.h"
#include "einvoice/validate/zefEInvoice.ValidateUbl.h"
#include "platform/rtl/zefRtl.RegularExpressions.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Translate.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// The readers of CII and UBL judge what they read with the rules on the XML; whatever validates
// links this unit, so they are installed before anything is read.
[[maybe_unused]] const bool kSourceJudgesInstalled = (EiSetSourceJudges(&EiJudgeCii, &EiJudgeUbl), true);

const char kEnDash[] = " \xE2\x80\x93 ";

// Lowers A to Z byte by byte and leaves other bytes alone, so UTF-8 umlauts pass through unchanged
// and the length stays the same. That is enough for the identifiers, tags and country codes
// compared with it: "NL" and "nl" both become "nl".
std::string FoldAscii(std::string_view S) {
  std::string R(S);
  for (char& C : R)
    if (C >= 'A' && C <= 'Z') C = char(C - 'A' + 'a');
  return R;
}

bool Contains(const std::string& S, std::string_view Part) { return S.find(Part) != std::string::npos; }
bool StartsWith(const std::string& S, std::string_view Prefix) { return S.compare(0, Prefix.size(), Prefix) == 0; }

bool IsDigit(char C) { return C >= '0' && C <= '9'; }
// True for an empty string, as all_of is, so the callers test the length or emptiness before they
// rely on it.
bool AllDigits(std::string_view S) { return std::all_of(S.begin(), S.end(), IsDigit); }

// The parts of an invoice always exist; these keep the rules safe for a hand-made one without.
const TeiParty& PartyOf(const std::unique_ptr<TeiParty>& P) {
  // A function-local static outlives the call, so the returned reference stays valid. It is shared
  // by later calls and const, which keeps one check from changing what another one sees.
  static const TeiParty kNone;
  return P ? *P : kNone;
}
const TeiAddress& AddressOf(const std::unique_ptr<TeiAddress>& A) {
  static const TeiAddress kNone;
  return A ? *A : kNone;
}
const TeiPayment& PaymentOf(const TeiInvoice& I) {
  static const TeiPayment kNone;
  return I.Payment ? *I.Payment : kNone;
}

// A part that exists but holds nothing counts as absent. Testing the pointer alone would make an
// empty payee or tax representative trigger the rules that ask for its name and address.
bool PartyPresent(const std::unique_ptr<TeiParty>& P) { return P && !P->IsEmpty(); }
bool AddressPresent(const std::unique_ptr<TeiAddress>& A) { return A && !A->IsEmpty(); }
// Gives an empty string when the party, its address or the code is missing, so one empty() test
// covers the three cases. CheckCode skips the empty string as well, which leaves an absent country
// to the rules on presence.
std::string CountryOf(const std::unique_ptr<TeiParty>& P) {
  return P && P->Address ? P->Address->CountryCode : std::string();
}

// The published rule family of a VAT category code; nullptr for codes without category rules.
// K, L and M publish as IC (intra-community), AF (IGIC, Canary Islands) and AG (IPSI, Ceuta and Melilla).
const char* VatFamily(std::string_view ACode) {
  // Left is the category code as the invoice carries it, right the part of the rule id it is
  // reported under: an invoice line of category K that lacks the VAT ids is reported as
  // "BR-IC-02", not "BR-K-02". Run skips a code that has no entry here.
  static const std::pair<std::string_view, const char*> kFamilies[] = {
      {"S", "S"}, {"Z", "Z"}, {"E", "E"},  {"AE", "AE"}, {"K", "IC"},
      {"G", "G"}, {"O", "O"}, {"L", "AF"}, {"M", "AG"},  {"B", "B"}};
  for (const auto& [Code, Family] : kFamilies)
    if (Code == ACode) return Family;
  return nullptr;
}

}  // namespace

// Returns the German word, which is only marked for translation here; ToString translates it when
// the finding is shown. svInfo leaves the switch and shares the final return, so a value outside
// the enumeration also reads as a hint.
const char* EiSeverityWord(TeiSeverity ASeverity) {
  switch (ASeverity) {
    case svError: return RtlTrMark("Fehler");
    case svWarning: return RtlTrMark("Warnung");
    case svInfo: break;
  }
  return RtlTrMark("Hinweis");
}

// Builds one line such as "[BR-02] Fehler: Die Rechnungsnummer muss angegeben sein. (BT-1)". The
// term and the location are left out when empty; a location follows after a dash, for example
// "BG-25[3]" for the third line.
std::string TeiFinding::ToString() const {
  // Rule texts are kept in German and shown in the user's language.
  std::string S = "[" + RuleId + "] " + RtlTr(EiSeverityWord(Severity)) + ": " + RtlTr(Text);
  if (!Term.empty()) S += " (" + Term + ")";
  if (!Location.empty()) S += kEnDash + Location;
  return S;
}

// The texts come by value and are moved into the list. Findings keep the order in which they were
// added, and Report prints them in that order, so the sequence of the checks in Run decides how a
// report reads.
void TeiValidationResult::Add(std::string ARuleId, TeiSeverity ASeverity, std::string AText, std::string ATerm,
                              std::string ALocation) {
  FFindings.push_back({std::move(ARuleId), ASeverity, std::move(AText), std::move(ATerm), std::move(ALocation)});
}

// Recounted from the list at each call, so there is no counter to keep in step with Add. Findings
// of severity svInfo enter neither this count nor the one for warnings.
int32_t TeiValidationResult::ErrorCount() const {
  return int32_t(std::count_if(FFindings.begin(), FFindings.end(),
                               [](const TeiFinding& F) { return F.Severity == svError; }));
}

int32_t TeiValidationResult::WarningCount() const {
  return int32_t(std::count_if(FFindings.begin(), FFindings.end(),
                               [](const TeiFinding& F) { return F.Severity == svWarning; }));
}

// Finds the rule at whatever severity it was reported. A tolerated deviation that became a warning
// answers true just like an error, so the result does not tell whether the invoice failed the
// rule.
bool TeiValidationResult::HasRule(std::string_view ARuleId) const {
  return std::any_of(FFindings.begin(), FFindings.end(), [&](const TeiFinding& F) { return F.RuleId == ARuleId; });
}

// The first line gives the verdict and the two counts, for example "Gültig – 0 Fehler, 2
// Warnungen". One line per finding follows, hints included, so there can be more lines than the
// counts add up to.
std::string TeiValidationResult::Report() const {
  std::string S = IsValid() ? RtlTr("Gültig") : RtlTr("Ungültig");
  S += kEnDash + RtlTrFmt("%d Fehler, %d Warnungen", {ErrorCount(), WarningCount()}) + "\n";
  for (const TeiFinding& F : FFindings) S += F.ToString() + "\n";
  return S;
}

// Searches the folded identifier for known parts and returns the sets that Run works through. The
// order of the tests matters: an identifier with "factur-x.eu:1p0:minimum" also contains
// "factur-x.eu:1p0", so MINIMUM and BASIC WL have to return before the general Factur-X test, or
// they would be judged as full EN 16931 invoices.
TeiRuleSets EiRuleSetsOf(std::string_view ASpecification) {
  const std::string S = FoldAscii(ASpecification);
  // The formats named by these prefixes share the set of ZUGFeRD 1.0. Run then checks a few header
  // fields, the sums and the decimal places for them and leaves out the EN 16931 rules on lines,
  // code lists and VAT categories.
  if (Contains(S, "urn:ferd:crossindustrydocument:invoice:1p0") || StartsWith(S, "facturae:") ||
      StartsWith(S, "ebinterface:") || StartsWith(S, "ksef:") || StartsWith(S, "isdoc:") ||
      StartsWith(S, "finvoice:"))
    return {rsZugferd1};
  // ZUGFeRD 2.0 named its booking-aid profiles under its own URN before 2.1 took the Factur-X
  // ones; both are no full EN 16931 invoice.
  if (Contains(S, "factur-x.eu:1p0:minimum") || Contains(S, "zugferd.de:2p0:minimum")) return {rsFacturXMinimum};
  if (Contains(S, "factur-x.eu:1p0:basicwl") || Contains(S, "zugferd.de:2p0:basicwl")) return {rsFacturXBasicWL};
  // From here on the sets add up. An unknown or empty identifier stays with plain EN 16931,
  // whereas one that contains "kosit:xrechnung" gets EN 16931 and XRechnung. The extension is
  // looked for only inside that branch, so rsXRechnungExtension never comes without rsXRechnung
  // from here.
  TeiRuleSets R{rsEN16931};
  if (Contains(S, "kosit:xrechnung") || Contains(S, "kosit:standard:xrechnung")) {
    R.Include(rsXRechnung);
    if (Contains(S, "extension:xrechnung")) R.Include(rsXRechnungExtension);
  }
  if (Contains(S, "fdc:peppol.eu:2017:poacc:billing:3.0") || Contains(S, "peppol")) R.Include(rsPeppol);
  if (Contains(S, "factur-x.eu:1p0") || Contains(S, "zugferd")) R.Include(rsFacturX);
  if (Contains(S, "nen.nl:nlcius")) R.Include(rsNLCius);
  if (Contains(S, "efactura.mfinante.ro")) R.Include(rsCiusRO);
  return R;
}

// Judges by the sets the caller names, whatever the invoice's own identifier says. No schema list
// is handed to Run, so the result holds no schema findings even when the invoice still has its
// source bytes.
std::unique_ptr<TeiValidationResult> EiValidateWith(const TeiInvoice& AInvoice, TeiRuleSets ASets) {
  auto R = std::make_unique<TeiValidationResult>();
  R->SetRuleSets(ASets);
  TChecker C;
  C.Run(AInvoice, ASets, *R);
  return R;
}

std::unique_ptr<TeiValidationResult> EiValidate(const TeiInvoice& AInvoice) {
  const TeiRuleSets sets = EiRuleSetsOf(AInvoice.GuidelineId);
  // A recipient checks the syntax's schema first, then the rules: both are reported.
  std::vector<TeiFinding> schema;
  // An invoice without source bytes, such as one built in memory, has nothing the schema could
  // judge, and the list stays empty. The third argument tells EiCheckSchema that the reader
  // already reported the XML as not well-formed; Run adds that fault itself, so it would otherwise
  // appear twice.
  if (AInvoice.SourceXml)
    EiCheckSchema(*AInvoice.SourceXml, AInvoice.GuidelineId, !AInvoice.SourceXmlFault.empty(), schema);
  auto R = std::make_unique<TeiValidationResult>();
  R->SetRuleSets(sets);
  TChecker C;
  // The schema findings are passed in rather than added to R beforehand, because Run puts the
  // reader's XML fault in front of them. The list has to live until Run returns; it copies the
  // entries into the result.
  C.Run(AInvoice, sets, *R, &schema);
  return R;
}

// Looks at the first two characters only. EL and XI are accepted next to the country list because
// Greece and Northern Ireland use them in VAT numbers although they are not the ISO country codes.
// The prefix alone is no number: "DE" fails on its length, "DE1" passes.
bool EiHasVatCountryPrefix(std::string_view AId) {
  if (AId.size() <= 2) return false;
  std::string_view P = AId.substr(0, 2);
  return P == "EL" || P == "XI" || EiInCodeList(clCountries, P);
}

// Blanks are dropped and small letters raised first, so "de12 3456" is judged as "DE123456". The
// length limits apply to what is left, 15 to 34 characters. Two letters and two digits must lead
// before the checksum is asked at all. Other separators, such as hyphens, are kept and count as
// characters.
bool EiIbanValid(std::string_view AIban) {
  std::string S;
  for (char C : AIban) {
    if (C == ' ') continue;
    S += (C >= 'a' && C <= 'z') ? char(C - 'a' + 'A') : C;
  }
  if (S.size() < 15 || S.size() > 34) return false;
  auto IsUpper = [](char C) { return C >= 'A' && C <= 'Z'; };
  if (!IsUpper(S[0]) || !IsUpper(S[1]) || !IsDigit(S[2]) || !IsDigit(S[3])) return false;
  return EiIbanChecksumOk(S);
}

// Weights the first twelve digits 1, 3, 1, 3 from the left and compares the last digit with what
// is missing to the next ten. For 1234567890128 the sum is 26 + 3 × 22 = 92, so the check digit
// must be 8. The outer modulo turns a 10 into 0 when the sum already ends in 0.
bool EiGlnValid(std::string_view AGln) {
  if (AGln.size() != 13 || !AllDigits(AGln)) return false;
  int32_t Sum = 0;
  for (size_t I = 0; I < 12; ++I) Sum += (AGln[I] - '0') * (I % 2 == 0 ? 1 : 3);
  return AGln[12] - '0' == (10 - Sum % 10) % 10;
}

// Modulo 11 over eight weighted digits. For 123456785 the sum is 138, the remainder 6 and the
// check digit 11 − 6 = 5. A remainder of 1 would call for the check digit 10, which does not fit
// one place, so such a number is refused whatever its last digit is.
bool EiNorwegianOrgNumberValid(std::string_view ANumber) {
  if (ANumber.size() != 9 || !AllDigits(ANumber)) return false;
  static const int32_t kWeights[8] = {3, 2, 7, 6, 5, 4, 3, 2};
  int32_t Sum = 0;
  for (size_t I = 0; I < 8; ++I) Sum += (ANumber[I] - '0') * kWeights[I];
  const int32_t R = Sum % 11;
  if (R == 1) return false;
  return ANumber[8] - '0' == (R == 0 ? 0 : 11 - R);
}

// The last two digits must be 97 minus the remainder of the first eight by 97. For 0123456749 the
// first eight give 1234567, the remainder is 48 and 97 − 48 = 49. A remainder of 0 asks for 97,
// not 00. Leading zeros count towards the ten places, so a number written without them fails.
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
  // FRes is set by Run and belongs to its caller. Error, Warning and Info write through this
  // pointer, so none of them may be called before Run has set it or after the result has gone.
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

// The condition states what must hold, and the finding is added when it does not. The texts are
// built by the caller before the call, even when the condition holds.
void TChecker::Require(bool ACondition, const std::string& ARuleId, const std::string& AText,
                       const std::string& ATerm, const std::string& ALocation) {
  if (!ACondition) Error(ARuleId, AText, ATerm, ALocation);
}

// Grades a deviation by its size: equal amounts report nothing, less than 1 is a warning and 1 or
// more an error. An expected 38.00 against a stated 38.50 is a warning, against 39.00 an error.
// The sign of the difference plays no part. Callers pass amounts that are present or already
// turned into zero.
void TChecker::CompareAmounts(const TeiDecimal& AFound, const TeiDecimal& AExpected, const std::string& ARuleId,
                              const std::string& AText, const std::string& ATerm, const std::string& ALocation) {
  const TeiDecimal D = (AFound - AExpected).Abs();
  if (D.IsZero()) return;
  if (D.Compare(TeiDecimal::FromInt(1)) >= 0)
    Error(ARuleId, AText, ATerm, ALocation);
  else
    Warning(ARuleId, AText + " (Abweichung unter 1,00, toleriert)", ATerm, ALocation);
}

// Locations count from 1 while the loops count from 0, so index 0 becomes "BG-25[1]". VatLocation
// does the same for the VAT breakdown with BG-23.
std::string TChecker::LineLocation(size_t AIndex) { return "BG-25[" + std::to_string(AIndex + 1) + "]"; }
std::string TChecker::VatLocation(size_t AIndex) { return "BG-23[" + std::to_string(AIndex + 1) + "]"; }

// Collects the distinct category codes in order of first appearance: lines first, then document
// allowances and charges, then the breakdown. A code that occurs in just one of the three is
// included, which is how CheckVatCategory comes to notice a category used on a line but missing
// from the breakdown. Empty codes are skipped; other rules report them.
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

// Collects the categories anew at each call, which walks over the whole invoice. It suits a single
// question; inside a loop over lines the result of VatCategories should be kept instead.
bool TChecker::UsesVatCategory(std::string_view ACode) const {
  const auto C = VatCategories();
  return std::find(C.begin(), C.end(), ACode) != C.end();
}

// A tax number is enough for the seller, but the tax representative counts only with a VAT id.
// CheckVatCategory uses this for the categories with no stricter demand, and CheckXRechnung for
// BR-DE-16.
bool TChecker::SellerVatRegistered() const {
  return (FInv->Seller && (!FInv->Seller->VatId.empty() || !FInv->Seller->TaxRegistrationId.empty())) ||
         (FInv->TaxRepresentative && !FInv->TaxRepresentative->VatId.empty());
}

// Sets the shared members, adds what was found before the rules and then picks the checks by rule
// set. The invoice, the result and the schema list are borrowed, not copied, and must outlive the
// call. Faults of the reader and the schema come first and do not stop the run, so a document can
// show schema errors and rule errors side by side.
void TChecker::Run(const TeiInvoice& AInvoice, TeiRuleSets ASets, TeiValidationResult& AResult,
                   const std::vector<TeiFinding>* ASchema) {
  FInv = &AInvoice;
  FSets = ASets;
  FRes = &AResult;
  // Bytes that XML 1.0 refuses were read leniently: the rules below judge what the reader made
  // of them, which no official processor would judge at all.
  if (!AInvoice.SourceXmlFault.empty()) AResult.Add("XML", svError, AInvoice.SourceXmlFault, "", "");
  if (ASchema)
    for (const TeiFinding& F : *ASchema) AResult.Add(F.RuleId, F.Severity, F.Text, F.Term, F.Location);
  // A date the reader could not take is missing to the rules, which may not ask for it.
  if (!AInvoice.SourceDateFault.empty())
    AResult.Add("DATUM", svError, RtlTrFmt("Kein Kalenderdatum: %s", {AInvoice.SourceDateFault}), "", "");
  // The two short profiles and the ZUGFeRD 1.0 set end the run here. If a caller combines one of
  // them with other sets, the others are not looked at; MINIMUM wins over BASIC WL, and both win
  // over ZUGFeRD 1.0.
  if (ASets.Contains(rsFacturXMinimum)) {
    CheckFacturXProfile(false);
    return;
  }
  if (ASets.Contains(rsFacturXBasicWL)) {
    CheckFacturXProfile(true);
    return;
  }
  if (ASets.Contains(rsZugferd1)) {
    // The numbers are those of the BR rules, so BR-02, BR-03, BR-05, BR-06 and BR-07 apply. The
    // invoice type (BR-04), the totals and the addresses are not asked for in this set.
    RequireHeader({2, 3, 5, 6, 7});
    CheckCalculation();
    CheckDecimals();
    return;
  }
  // When the reader left findings made on the XML itself, they take the place of the core,
  // calculation, decimal, code-list and category checks on the model. Running both would report
  // the same rules twice. The national rules below run in either case.
  if (ASets.Contains(rsEN16931) && AInvoice.SourceFindings) {
    // An amount beyond the number range ends the validation with an exception instead of a
    // finding. Results already added are lost to a caller of EiValidate, since the result object
    // is released on the way out.
    if (!AInvoice.SourceFindings->Overflow.empty()) throw EeiDecimalError(AInvoice.SourceFindings->Overflow);
    for (const TeiFinding& F : AInvoice.SourceFindings->Findings)
      // The payable amount of the XRechnung extension also counts third-party payments.
      if (!(F.RuleId == "BR-CO-16" && ASets.Contains(rsXRechnungExtension)))
        AResult.Add(F.RuleId, F.Severity, F.Text, F.Term, F.Location);
  } else if (ASets.Contains(rsEN16931)) {
    CheckCore();
    CheckCalculation();
    CheckDecimals();
    CheckCodeLists();
    // VatCategories returns a fresh list, so the loop is not disturbed by the checks it calls.
    // Codes without a rule family are left to the code-list check before it.
    for (const std::string& Code : VatCategories())
      if (VatFamily(Code)) CheckVatCategory(Code);
  }
  // These sets come on top of EN 16931 and do not exclude one another; an identifier that matches
  // several runs through each of them in this order.
  if (ASets.Contains(rsXRechnung)) CheckXRechnung();
  if (ASets.Contains(rsPeppol)) CheckPeppol();
  if (ASets.Contains(rsNLCius)) CheckNlCius();
  if (ASets.Contains(rsCiusRO)) CheckRoCius();
}

// ---- core rules ----

void TChecker::RequireHeader(std::initializer_list<int> ANumbers) {
  // Lets the core check, the short Factur-X profiles and ZUGFeRD 1.0 share the same header rules
  // while each asks for its own selection. CheckCore calls it in several portions so that its
  // findings appear in the order of the rule numbers. A number without a case is ignored, so a new
  // one needs its case here to have an effect.
  const TeiInvoice& I = *FInv;
  for (int N : ANumbers) {
    switch (N) {
      case 2: Require(!I.Id.empty(), "BR-02", RtlTrMark("Die Rechnungsnummer muss angegeben sein."), "BT-1", ""); break;
      case 3: Require(I.IssueDate != 0, "BR-03", RtlTrMark("Das Rechnungsdatum muss angegeben sein."), "BT-2", ""); break;
      case 4: Require(!I.TypeCode.empty(), "BR-04", RtlTrMark("Der Rechnungstyp muss angegeben sein."), "BT-3", ""); break;
      case 5: Require(!I.CurrencyCode.empty(), "BR-05", RtlTrMark("Die Rechnungswährung muss angegeben sein."), "BT-5", ""); break;
      case 6:
        Require(I.Seller && !I.Seller->Name.empty(), "BR-06", RtlTrMark("Der Name des Verkäufers muss angegeben sein."), "BT-27",
                "");
        break;
      case 7:
        Require(I.Buyer && !I.Buyer->Name.empty(), "BR-07", RtlTrMark("Der Name des Käufers muss angegeben sein."), "BT-44", "");
        break;
      case 9:
        Require(!CountryOf(I.Seller).empty(), "BR-09", RtlTrMark("Der Ländercode des Verkäufers muss angegeben sein."), "BT-40",
                "");
        break;
      case 13:
        Require(I.TaxExclusiveAmount.HasValue(), "BR-13", RtlTrMark("Der Gesamtbetrag ohne USt muss angegeben sein."), "BT-109",
                "");
        break;
      case 14:
        Require(I.TaxInclusiveAmount.HasValue(), "BR-14", RtlTrMark("Der Gesamtbetrag mit USt muss angegeben sein."), "BT-112",
                "");
        break;
      case 15:
        Require(I.PayableAmount.HasValue(), "BR-15", RtlTrMark("Der fällige Betrag muss angegeben sein."), "BT-115", "");
        break;
      default: break;
    }
  }
}

// Goes through the presence and consistency rules of the core: header, parties, lines, document
// allowances and charges, breakdown, payment and references. It asks whether things are there and
// fit each other; sums belong to CheckCalculation, code values to CheckCodeLists. Nothing ends it
// early, so one run reports the gaps together.
void TChecker::CheckCore() {
  const TeiInvoice& I = *FInv;
  Require(!I.GuidelineId.empty(), "BR-01", RtlTrMark("Die Spezifikationskennung muss angegeben sein."), "BT-24", "");
  RequireHeader({2, 3, 4, 5, 6, 7});
  Require(I.Seller && AddressPresent(I.Seller->Address), "BR-08", RtlTrMark("Die Anschrift des Verkäufers muss angegeben sein."),
          "BG-5", "");
  RequireHeader({9});
  Require(I.Buyer && AddressPresent(I.Buyer->Address), "BR-10", RtlTrMark("Die Anschrift des Käufers muss angegeben sein."),
          "BG-8", "");
  Require(!CountryOf(I.Buyer).empty(), "BR-11", RtlTrMark("Der Ländercode des Käufers muss angegeben sein."), "BT-55", "");
  Require(I.LineTotal.HasValue(), "BR-12", RtlTrMark("Die Summe der Positionsnettobeträge muss angegeben sein."), "BT-106", "");
  RequireHeader({13, 14, 15});
  Require(!I.Lines().empty(), "BR-16", RtlTrMark("Die Rechnung muss mindestens eine Position enthalten."), "BG-25", "");
  // A payee is optional, but once one carries some content it needs a name. The tax representative
  // below is handled the same way, with address, country and VAT id added to the demand.
  if (PartyPresent(I.Payee))
    Require(!I.Payee->Name.empty(), "BR-17", RtlTrMark("Der Name des Zahlungsempfängers muss angegeben sein."), "BT-59", "");
  if (PartyPresent(I.TaxRepresentative)) {
    const TeiParty& T = *I.TaxRepresentative;
    Require(!T.Name.empty(), "BR-18", RtlTrMark("Der Name des Steuervertreters muss angegeben sein."), "BT-62", "");
    Require(AddressPresent(T.Address), "BR-19", RtlTrMark("Die Anschrift des Steuervertreters muss angegeben sein."), "BG-12", "");
    Require(!CountryOf(I.TaxRepresentative).empty(), "BR-20", RtlTrMark("Der Ländercode des Steuervertreters muss angegeben sein."),
            "BT-69", "");
    Require(!T.VatId.empty(), "BR-56", RtlTrMark("Die USt-IdNr. des Steuervertreters muss angegeben sein."), "BT-63", "");
  }

  const auto& Lines = I.Lines();
  for (size_t N = 0; N < Lines.size(); ++N) {
    const TeiInvoiceLine& L = *Lines[N];
    const std::string Loc = LineLocation(N);
    Require(!L.Id.empty(), "BR-21", RtlTrMark("Jede Position braucht eine Kennung."), "BT-126", Loc);
    Require(L.Quantity.HasValue(), "BR-22", RtlTrMark("Jede Position braucht eine Menge."), "BT-129", Loc);
    Require(!L.UnitCode.empty(), "BR-23", RtlTrMark("Jede Position braucht eine Mengeneinheit."), "BT-130", Loc);
    Require(L.NetAmount.HasValue(), "BR-24", RtlTrMark("Jede Position braucht einen Nettobetrag."), "BT-131", Loc);
    Require(!L.ItemName.empty(), "BR-25", RtlTrMark("Jede Position braucht eine Artikelbezeichnung."), "BT-153", Loc);
    Require(L.NetPrice.HasValue(), "BR-26", RtlTrMark("Jede Position braucht einen Nettopreis."), "BT-146", Loc);
    Require(L.NetPrice.Sign() >= 0, "BR-27", RtlTrMark("Der Nettopreis darf nicht negativ sein."), "BT-146", Loc);
    Require(L.GrossPrice.Sign() >= 0, "BR-28", RtlTrMark("Der Bruttopreis darf nicht negativ sein."), "BT-148", Loc);
    // Compared only when both ends are given, since 0 stands for a missing date and a period open
    // at one end is allowed. Start and end on the same day pass.
    if (L.PeriodStart != 0 && L.PeriodEnd != 0)
      Require(L.PeriodStart <= L.PeriodEnd, "BR-30", RtlTrMark("Das Ende des Positionszeitraums liegt vor dem Beginn."), "BG-26",
              Loc);
    Require(!L.VatCategory.empty(), "BR-CO-04", RtlTrMark("Jede Position braucht eine USt-Kategorie."), "BT-151", Loc);
    // Allowances and charges of a line have rule numbers of their own, BR-41 to BR-44; those of
    // the document further down use BR-31 to BR-33 and BR-36 to BR-38. Either a text or a code is
    // enough as the reason. The VAT category is asked for at document level only, because a line's
    // amounts follow the category of the line.
    for (const auto& AC : L.AllowanceCharges) {
      const bool HasReason = !AC->Reason.empty() || !AC->ReasonCode.empty();
      if (AC->IsCharge) {
        Require(AC->Amount.HasValue(), "BR-43", RtlTrMark("Ein Positionszuschlag braucht einen Betrag."), "BT-141", Loc);
        Require(HasReason, "BR-44", RtlTrMark("Ein Positionszuschlag braucht einen Grund oder Grundcode."), "BT-144", Loc);
      } else {
        Require(AC->Amount.HasValue(), "BR-41", RtlTrMark("Ein Positionsabschlag braucht einen Betrag."), "BT-136", Loc);
        Require(HasReason, "BR-42", RtlTrMark("Ein Positionsabschlag braucht einen Grund oder Grundcode."), "BT-139", Loc);
      }
    }
    for (const TeiItemAttribute& A : L.Attributes)
      Require(!A.Name.empty() && !A.Value.empty(), "BR-54", RtlTrMark("Artikeleigenschaften brauchen Name und Wert."), "BG-32",
              Loc);
    // An identifier without a scheme cannot be resolved by the receiver. The scheme is asked for
    // only when there is a value, so a line without an article number passes.
    if (!L.StandardItemId.Value.empty())
      Require(!L.StandardItemId.Scheme.empty(), "BR-64", RtlTrMark("Die Artikelkennung braucht eine Schema-Kennung."),
              "BT-157-1", Loc);
    for (const TeiId& C : L.Classifications)
      Require(!C.Scheme.empty(), "BR-65", RtlTrMark("Die Artikelklassifikation braucht eine Schema-Kennung."), "BT-158-1", Loc);
  }

  if (I.PeriodStart != 0 && I.PeriodEnd != 0)
    Require(I.PeriodStart <= I.PeriodEnd, "BR-29", RtlTrMark("Das Ende des Abrechnungszeitraums liegt vor dem Beginn."), "BG-14",
            "");
  for (const auto& AC : I.AllowanceCharges) {
    const bool HasReason = !AC->Reason.empty() || !AC->ReasonCode.empty();
    if (AC->IsCharge) {
      Require(AC->Amount.HasValue(), "BR-36", RtlTrMark("Ein Zuschlag auf Belegebene braucht einen Betrag."), "BT-99", "");
      Require(!AC->VatCategory.empty(), "BR-37", RtlTrMark("Ein Zuschlag auf Belegebene braucht eine USt-Kategorie."), "BT-102",
              "");
      Require(HasReason, "BR-38", RtlTrMark("Ein Zuschlag braucht einen Grund oder Grundcode."), "BT-104", "");
    } else {
      Require(AC->Amount.HasValue(), "BR-31", RtlTrMark("Ein Abschlag auf Belegebene braucht einen Betrag."), "BT-92", "");
      Require(!AC->VatCategory.empty(), "BR-32", RtlTrMark("Ein Abschlag auf Belegebene braucht eine USt-Kategorie."), "BT-95",
              "");
      Require(HasReason, "BR-33", RtlTrMark("Ein Abschlag braucht einen Grund oder Grundcode."), "BT-97", "");
    }
  }

  for (size_t N = 0; N < I.VatBreakdown.size(); ++N) {
    const TeiVatBreakdown& V = *I.VatBreakdown[N];
    const std::string Loc = VatLocation(N);
    Require(V.TaxableAmount.HasValue(), "BR-45", RtlTrMark("Die Steuerbemessungsgrundlage muss angegeben sein."), "BT-116", Loc);
    Require(V.TaxAmount.HasValue(), "BR-46", RtlTrMark("Der Steuerbetrag muss angegeben sein."), "BT-117", Loc);
    Require(!V.Category.empty(), "BR-47", RtlTrMark("Die USt-Kategorie muss angegeben sein."), "BT-118", Loc);
    // Category O means not subject to VAT, and such an entry carries no rate; CheckVatCategory
    // even reports a rate on lines of that category.
    if (V.Category != "O")
      Require(V.Rate.HasValue(), "BR-48", RtlTrMark("Der USt-Satz muss angegeben sein (außer Kategorie O)."), "BT-119", Loc);
  }

  const TeiPayment& P = PaymentOf(I);
  // Payment details of whatever kind need the code that says how they are meant. An invoice
  // without these details may omit the code as far as this rule goes; XRechnung asks for payment
  // instructions separately.
  if (!P.MeansText.empty() || !P.CreditTransfers.empty() || !P.CardPan.empty() || !P.MandateId.empty() ||
      !P.DebitedAccount.empty())
    Require(!P.MeansCode.empty(), "BR-49", RtlTrMark("Die Zahlungsart muss angegeben sein."), "BT-81", "");
  for (const TeiCreditTransfer& T : P.CreditTransfers)
    Require(!T.AccountId.empty(), "BR-50", RtlTrMark("Bei Überweisung muss die Kontokennung angegeben sein."), "BT-84", "");
  // A card holder without a number enters the block too, and the empty number then fails the
  // length test as 0 < 4. Lengths of 4 to 10 pass without a finding, longer ones get the warning.
  if (!P.CardPan.empty() || !P.CardHolder.empty()) {
    Require(P.CardPan.size() >= 4, "BR-51", RtlTrMark("Bei Kartenzahlung müssen die letzten 4–6 Ziffern angegeben sein."), "BT-87",
            "");
    // A full card number must never travel in an invoice; more than the first six and
    // last four digits is reported, without making the invoice invalid.
    if (P.CardPan.size() > 10)
      Warning("BR-51", RtlTrMark("Die Kartennummer darf höchstens die ersten 6 und letzten 4 Ziffern zeigen."), "BT-87", "");
  }
  for (const auto& D : I.AdditionalDocuments)
    Require(!D->Id.empty(), "BR-52", RtlTrMark("Jeder zusätzliche Beleg braucht eine Kennung."), "BT-122", "");
  if (!I.TaxCurrencyCode.empty())
    Require(I.TaxTotalInTaxCurrency.HasValue(), "BR-53",
            RtlTrMark("Bei abweichender Steuerwährung muss der Steuerbetrag in dieser Währung angegeben sein."), "BT-111", "");
  for (const TeiPrecedingInvoice& R : I.PrecedingInvoices)
    Require(!R.Id.empty(), "BR-55", RtlTrMark("Jede vorherige Rechnung braucht eine Kennung."), "BT-25", "");
  if (AddressPresent(I.DeliverToAddress))
    Require(!I.DeliverToAddress->CountryCode.empty(), "BR-57", RtlTrMark("Die Lieferanschrift braucht einen Ländercode."), "BT-80",
            "");
  // This asks for at least one transfer entry, whereas BR-50 above asks that the entries present
  // have an account. An invoice with code 58 and no entry therefore fails here and not there.
  if (P.MeansCode == "30" || P.MeansCode == "58")
    Require(!P.CreditTransfers.empty(), "BR-61",
            RtlTrMark("Bei Überweisung (Code 30/58) muss die Kontokennung des Zahlungsempfängers angegeben sein."), "BT-84", "");
  if (I.Seller && !I.Seller->ElectronicAddress.Value.empty())
    Require(!I.Seller->ElectronicAddress.Scheme.empty(), "BR-62",
            RtlTrMark("Die elektronische Adresse des Verkäufers braucht eine Schema-Kennung."), "BT-34-1", "");
  if (I.Buyer && !I.Buyer->ElectronicAddress.Value.empty())
    Require(!I.Buyer->ElectronicAddress.Scheme.empty(), "BR-63",
            RtlTrMark("Die elektronische Adresse des Käufers braucht eine Schema-Kennung."), "BT-49-1", "");
  // The tax point is given either as a date or as a code that points to another date. Both at once
  // could contradict each other; neither is fine.
  Require(!(I.TaxPointDate != 0 && !I.VatPointDateCode.empty()), "BR-CO-03",
          RtlTrMark("Steuerdatum (BT-7) und Steuerdatumscode (BT-8) schließen sich aus."), "BT-7", "");
  // The same prefix rule serves three parties and differs only in the term it is reported under. A
  // missing VAT id passes, as its presence is a matter for other rules.
  auto VatPrefix = [this](const std::unique_ptr<TeiParty>& AParty, const char* ATerm) {
    if (AParty && !AParty->VatId.empty())
      Require(EiHasVatCountryPrefix(AParty->VatId), "BR-CO-09", RtlTrMark("Die USt-IdNr. muss mit einem Ländercode beginnen."),
              ATerm, "");
  };
  VatPrefix(I.Seller, "BT-31");
  VatPrefix(I.Buyer, "BT-48");
  VatPrefix(I.TaxRepresentative, "BT-63");
  Require(!I.VatBreakdown.empty(), "BR-CO-18", RtlTrMark("Die Rechnung braucht mindestens eine USt-Aufschlüsselung."), "BG-23", "");
  // Kept although the current EN 16931 rules dropped it: a payable invoice without any
  // due date or terms leaves the buyer guessing.
  if (I.PayableAmount.Sign() > 0)
    Require(I.DueDate != 0 || !I.PaymentTermsText.empty(), "BR-CO-25",
            RtlTrMark("Bei positivem Zahlbetrag muss ein Fälligkeitsdatum oder eine Zahlungsbedingung angegeben sein."), "BT-9", "");
  Require(I.Seller && (!I.Seller->Identifiers.empty() || !I.Seller->LegalRegistration.Value.empty() ||
                       !I.Seller->VatId.empty()),
          "BR-CO-26", RtlTrMark("Der Verkäufer muss über Kennung, Registernummer oder USt-IdNr. identifizierbar sein."), "BT-29", "");
}

// ---- calculation and decimal rules ----

void TChecker::CheckCalculation() {
  // Recomputes the sums of the invoice and compares them with those stated. Each step starts from
  // the stated totals of the step before, not from recomputed ones, so a wrong line total is
  // reported once at BR-CO-10 and does not drag the later rules along. R rounds to two places; Z
  // lets a missing amount count as zero.
  const TeiInvoice& I = *FInv;
  auto R = [](const TeiDecimal& X) { return X.Round(2); };
  auto Z = [](const TeiDecimal& X) { return X.OrZero(); };

  TeiDecimal L = TeiDecimal::Zero();
  for (const auto& Line : I.Lines()) L = L + Z(Line->NetAmount);
  L = R(L);
  // Skipped without lines, because the BASIC WL profile states a line total but carries no lines
  // to add up. Lines of 10.10 and 5.25 ask for a total of 15.35, and the comparison allows no
  // tolerance.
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
  // Checked as soon as either side exists. Allowances without a stated total are compared with
  // zero and reported unless they add up to nothing; a stated total without allowances has to be
  // zero. Charges follow the same pattern.
  if (AnyAllowance || I.AllowanceTotal.HasValue())
    Require(Z(I.AllowanceTotal) == A, "BR-CO-11", RtlTrMark("Summe der Abschläge stimmt nicht."), "BT-107", "");
  if (AnyCharge || I.ChargeTotal.HasValue())
    Require(Z(I.ChargeTotal) == C, "BR-CO-12", RtlTrMark("Summe der Zuschläge stimmt nicht."), "BT-108", "");
  // With a line total of 100.00, allowances of 10.00 and charges of 5.00 the amount must be 95.00.
  // The totals used are the ones the invoice states, a missing one as zero.
  if (I.TaxExclusiveAmount.HasValue())
    Require(I.TaxExclusiveAmount == R(Z(I.LineTotal) - Z(I.AllowanceTotal) + Z(I.ChargeTotal)), "BR-CO-13",
            RtlTrMark("Gesamtbetrag ohne USt ≠ Positionssumme − Abschläge + Zuschläge."), "BT-109", "");

  TeiDecimal T = TeiDecimal::Zero();
  for (const auto& V : I.VatBreakdown) T = T + Z(V->TaxAmount);
  T = R(T);
  if (I.TaxTotal.HasValue())
    Require(I.TaxTotal == T, "BR-CO-14",
            "USt-Gesamtbetrag " + I.TaxTotal.ToString() + " ≠ Summe der Steuerbeträge " + T.ToString() + ".", "BT-110",
            "");
  if (I.TaxInclusiveAmount.HasValue())
    Require(I.TaxInclusiveAmount == R(Z(I.TaxExclusiveAmount) + Z(I.TaxTotal)), "BR-CO-15",
            RtlTrMark("Gesamtbetrag mit USt ≠ Betrag ohne USt + USt."), "BT-112", "");
  // Left out for the XRechnung extension, where third-party payments enter the payable amount;
  // CheckXRechnung then checks it as BR-DEX-09.
  if (I.PayableAmount.HasValue() && !FSets.Contains(rsXRechnungExtension)) {
    // A rounding amount of more than two decimals makes the exact sum the one stated.
    const TeiDecimal Due = Z(I.TaxInclusiveAmount) - Z(I.PrepaidAmount) + Z(I.RoundingAmount);
    // With 119.00 including VAT and a rounding amount of 0.004 the exact sum is 119.004. The
    // invoice may state that or the rounded 119.00, and both pass.
    Require(I.PayableAmount == R(Due) || I.PayableAmount == Due, "BR-CO-16",
            RtlTrMark("Fälliger Betrag ≠ Betrag mit USt − Vorauszahlung + Rundung."), "BT-115", "");
  }

  for (size_t N = 0; N < I.VatBreakdown.size(); ++N) {
    const TeiVatBreakdown& V = *I.VatBreakdown[N];
    // An entry that lacks one of the three values cannot be recomputed. CheckCore reports the gaps
    // as BR-45, BR-46 and BR-48, so nothing is added here.
    if (!V.TaxableAmount.HasValue() || !V.TaxAmount.HasValue() || !V.Rate.HasValue()) continue;
    const TeiDecimal E = (V.TaxableAmount * V.Rate).Divide(TeiDecimal::FromInt(100), 2);
    const std::string Text =
        "Steuerbetrag " + V.TaxAmount.ToString() + " ≠ Bemessungsgrundlage × Satz = " + E.ToString() + ".";
    // The CII binding accepts a difference of exactly 1.00 as well, but for a rate of zero.
    const TeiDecimal D = (V.TaxAmount - E).Abs();
    // This case must come before CompareAmounts, which treats a difference of 1 as an error. On a
    // base of 200.00 at 19 percent 38.00 is expected: a stated 39.00 is a warning here, 39.01 goes
    // on to CompareAmounts and is an error. With a rate of zero the difference of 1.00 is an error
    // as well.
    if (D.Compare(TeiDecimal::FromInt(1)) == 0 && !V.Rate.IsZero())
      Warning("BR-CO-17", Text + " (Abweichung unter 1,00, toleriert)", "BT-117", VatLocation(N));
    else
      CompareAmounts(V.TaxAmount, E, "BR-CO-17", Text, "BT-117", VatLocation(N));
  }
}

void TChecker::CheckDecimalPlaces(const TeiDecimal& AValue, const char* ARuleId, const char* ATerm,
                                  const std::string& ALocation) {
  // A missing amount passes, since presence is checked elsewhere. Two decimals are fine, the third
  // one is reported whatever the currency is.
  if (AValue.HasValue() && AValue.Decimals() > 2)
    Error(ARuleId, "Höchstens zwei Nachkommastellen erlaubt (" + AValue.ToString() + ").", ATerm, ALocation);
}

// Covers amounts only: totals, breakdown, net line amounts, allowances and charges with their
// bases. Prices, quantities and rates are not limited here, as they may need more places. Charges
// and allowances look alike in the model but have different rule numbers, hence the branches on
// IsCharge.
void TChecker::CheckDecimals() {
  const TeiInvoice& I = *FInv;
  for (const auto& AC : I.AllowanceCharges) {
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
  // An empty value is no violation, because optional fields would otherwise be reported on nearly
  // each invoice and mandatory ones twice. The callers can therefore pass a field without testing
  // it first.
  if (AValue.empty() || EiInCodeList(AList, AValue)) return;
  Error(ARuleId, "\"" + AValue + "\" ist kein gültiger Wert der Liste " + EiCodeListName(AList) + ".", ATerm,
        ALocation);
}

// Hands the coded fields of the invoice to CheckCode with the list, rule and term that belong to
// them. The same rule number can serve several fields, as BR-CL-14 does for the countries of four
// addresses, so the term is what tells the findings apart.
void TChecker::CheckCodeLists() {
  const TeiInvoice& I = *FInv;
  CheckCode(clInvoiceTypes, I.TypeCode, "BR-CL-01", "BT-3", "");
  CheckCode(clCurrencies, I.CurrencyCode, "BR-CL-04", "BT-5", "");
  CheckCode(clCurrencies, I.TaxCurrencyCode, "BR-CL-05", "BT-6", "");
  CheckCode(clVatPointDate, I.VatPointDateCode, "BR-CL-06", "BT-8", "");
  CheckCode(clObjectSchemes, I.InvoicedObject.Scheme, "BR-CL-07", "BT-18-1", "");
  for (const TeiNote& N : I.Notes) CheckCode(clNoteSubjects, N.SubjectCode, "BR-CL-08", "BT-21", "");
  if (I.Seller)
    for (const TeiId& Id : I.Seller->Identifiers)
      if (FoldAscii(Id.Scheme) != "sepa") CheckCode(clIcd, Id.Scheme, "BR-CL-10", "BT-29-1", "");
  if (I.Buyer)
    for (const TeiId& Id : I.Buyer->Identifiers) CheckCode(clIcd, Id.Scheme, "BR-CL-10", "BT-46-1", "");
  if (I.Payee)
    // SEPA is no ICD code; the creditor identifier may carry it for the seller and payee only.
    for (const TeiId& Id : I.Payee->Identifiers)
      if (Id.Scheme != "SEPA") CheckCode(clIcd, Id.Scheme, "BR-CL-10", "BT-60-1", "");
  if (I.Seller) CheckCode(clIcd, I.Seller->LegalRegistration.Scheme, "BR-CL-11", "BT-30-1", "");
  if (I.Buyer) CheckCode(clIcd, I.Buyer->LegalRegistration.Scheme, "BR-CL-11", "BT-47-1", "");
  if (I.Payee) CheckCode(clIcd, I.Payee->LegalRegistration.Scheme, "BR-CL-11", "BT-61-1", "");
  CheckCode(clCountries, CountryOf(I.Seller), "BR-CL-14", "BT-40", "");
  CheckCode(clCountries, CountryOf(I.Buyer), "BR-CL-14", "BT-55", "");
  CheckCode(clCountries, CountryOf(I.TaxRepresentative), "BR-CL-14", "BT-69", "");
  if (I.DeliverToAddress) CheckCode(clCountries, I.DeliverToAddress->CountryCode, "BR-CL-14", "BT-80", "");
  if (I.Payment) CheckCode(clPaymentMeans, I.Payment->MeansCode, "BR-CL-16", "BT-81", "");
  for (const auto& AC : I.AllowanceCharges) {
    // Allowances and charges share one structure but draw their reason codes from different lists;
    // a code valid for a charge can be wrong on an allowance. The category list is the same for
    // both and only the term changes.
    CheckCode(clVatCategories, AC->VatCategory, "BR-CL-18", AC->IsCharge ? "BT-102" : "BT-95", "");
    if (AC->IsCharge)
      CheckCode(clChargeReasons, AC->ReasonCode, "BR-CL-20", "BT-105", "");
    else
      CheckCode(clAllowanceReasons, AC->ReasonCode, "BR-CL-19", "BT-98", "");
  }
  for (size_t N = 0; N < I.VatBreakdown.size(); ++N) {
    const std::string Loc = VatLocation(N);
    CheckCode(clVatCategories, I.VatBreakdown[N]->Category, "BR-CL-17", "BT-118", Loc);
    // The published rule upper-cases the exemption reason code before the lookup.
    const std::string& Code = I.VatBreakdown[N]->ExemptionCode;
    // Checked here instead of through CheckCode because the lookup uses the raised form while the
    // message quotes the code as the invoice has it.
    if (!Code.empty() && !EiInCodeList(clVatex, UpperCase(Code)))
      Error("BR-CL-22", "\"" + Code + "\" ist kein gültiger Wert der Liste " + EiCodeListName(clVatex) + ".", "BT-121",
            Loc);
  }
  // The type of a document matters only when its content is embedded. A reference without content
  // is not asked for a valid one.
  for (const auto& D : I.AdditionalDocuments)
    if (!D->Content.empty()) CheckCode(clMimeCodes, D->MimeCode, "BR-CL-24", "BT-125-1", "");
  if (I.Seller) CheckCode(clEas, I.Seller->ElectronicAddress.Scheme, "BR-CL-25", "BT-34-1", "");
  if (I.Buyer) CheckCode(clEas, I.Buyer->ElectronicAddress.Scheme, "BR-CL-25", "BT-49-1", "");
  CheckCode(clIcd, I.DeliverToLocation.Scheme, "BR-CL-26", "BT-71-1", "");
  const auto& Lines = I.Lines();
  for (size_t N = 0; N < Lines.size(); ++N) {
    const TeiInvoiceLine& L = *Lines[N];
    const std::string Loc = LineLocation(N);
    CheckCode(clUnits, L.UnitCode, "BR-CL-23", "BT-130", Loc);
    CheckCode(clUnits, L.PriceBaseUnitCode, "BR-CL-23", "BT-150", Loc);
    CheckCode(clVatCategories, L.VatCategory, "BR-CL-18", "BT-151", Loc);
    CheckCode(clObjectSchemes, L.ObjectId.Scheme, "BR-CL-07", "BT-128-1", Loc);
    CheckCode(clIcd, L.StandardItemId.Scheme, "BR-CL-21", "BT-157-1", Loc);
    for (const TeiId& C : L.Classifications) CheckCode(clItemClassifications, C.Scheme, "BR-CL-13", "BT-158-1", Loc);
    CheckCode(clCountries, L.OriginCountry, "BR-CL-15", "BT-159", Loc);
    for (const auto& AC : L.AllowanceCharges) {
      if (AC->IsCharge)
        CheckCode(clChargeReasons, AC->ReasonCode, "BR-CL-20", "BT-145", Loc);
      else
        CheckCode(clAllowanceReasons, AC->ReasonCode, "BR-CL-19", "BT-140", Loc);
    }
  }
}

// ---- VAT category rules ----

void TChecker::CheckVatCategory(const std::string& ACode) {
  // Applies the rules that exist once per category, with the numbers 01 to 10 meaning the same in
  // each family. The flags set up first say in what the categories differ; the code after them is
  // common to all. Run calls this once per category in use.
  const char* Family = VatFamily(ACode);
  if (!Family) return;
  const TeiInvoice& I = *FInv;
  const std::string& C = ACode;
  auto Id = [Family](const char* ANumber) { return std::string("BR-") + Family + "-" + ANumber; };
  // S, L and M are tolerant: their tax is computed and may deviate a little. Z, E, AE, K, G and O
  // must have zero tax. An exemption reason is forbidden for S, Z, L and M and required for E, AE,
  // K, G and O. Category B falls into none of these groups, so neither its rate nor its tax nor a
  // reason is judged here.
  const bool IsB = C == "B", IsO = C == "O";
  const bool OpenRate = C == "L" || C == "M";
  const bool Tolerant = C == "S" || OpenRate;
  const bool ZeroTax = !Tolerant && !IsB;
  const bool ReasonForbidden = C == "S" || C == "Z" || OpenRate;
  const bool ReasonRequired = ZeroTax && C != "Z";

  const char* Wording = C == "S" ? "größer als 0" : OpenRate ? "0 oder größer" : IsO ? "nicht angegeben" : "0";
  // The accepted rates match the wording above: S above zero, L and M zero or more, O no rate at
  // all, the others exactly zero. A missing rate is fine for O alone; for the others it does not
  // count as zero.
  auto RateFits = [&](const TeiDecimal& R) {
    if (C == "S") return R.HasValue() && R.Sign() > 0;
    if (OpenRate) return R.HasValue() && R.Sign() >= 0;
    if (IsO) return !R.HasValue();
    return R.HasValue() && R.IsZero();
  };

  const TeiParty& Seller = PartyOf(I.Seller);
  const TeiParty& Buyer = PartyOf(I.Buyer);
  const TeiParty& Representative = PartyOf(I.TaxRepresentative);
  const bool SellerVatId = !Seller.VatId.empty() || !Representative.VatId.empty();
  // Decided once, as it depends on the parties and not on the line. O forbids the VAT ids of
  // seller, representative and buyer. With AE the buyer may be known by VAT id or legal
  // registration, with K it must be the VAT id, since an intra-community supply needs one on both
  // sides. G asks for the seller's side only, and the rest also accept a tax number.
  bool IdsFit;
  if (IsO)
    IdsFit = Seller.VatId.empty() && Representative.VatId.empty() && Buyer.VatId.empty();
  else if (C == "AE")
    IdsFit = SellerVatId && (!Buyer.VatId.empty() || !Buyer.LegalRegistration.IsEmpty());
  else if (C == "K")
    IdsFit = SellerVatId && !Buyer.VatId.empty();
  else if (C == "G")
    IdsFit = SellerVatId;
  else
    IdsFit = SellerVatRegistered();
  const std::string IdsText = IsO ? std::string("Bei Kategorie O dürfen keine USt-IdNrn. angegeben sein.")
                                  : "Für Kategorie " + C + " fehlen die nötigen USt-Kennungen.";

  // The category is in use somewhere, or Run would not have called. Without a breakdown entry its
  // amounts would have no tax statement, and the checks on entries further down would find nothing
  // to compare.
  Require(std::any_of(I.VatBreakdown.begin(), I.VatBreakdown.end(), [&](const auto& V) { return V->Category == C; }),
          Id("01"), "Kategorie " + C + " wird verwendet, aber es gibt keine USt-Aufschlüsselung dafür.", "BG-23", "");

  const auto& Lines = I.Lines();
  for (size_t N = 0; N < Lines.size(); ++N) {
    const TeiInvoiceLine& L = *Lines[N];
    if (L.VatCategory != C) continue;
    const std::string Loc = LineLocation(N);
    // IdsFit holds for the whole invoice, but the finding is repeated for each line of the
    // category with its location. Document allowances use rule 03 and charges 04 for the same
    // fault.
    Require(IdsFit, Id("02"), IdsText, "BT-31", Loc);
    if (!IsB)
      Require(RateFits(L.VatRate), Id("05"), "USt-Satz der Position muss bei Kategorie " + C + " " + Wording + " sein.",
              "BT-152", Loc);
  }
  for (const auto& A : I.AllowanceCharges) {
    if (A->VatCategory != C) continue;
    Require(IdsFit, Id(A->IsCharge ? "04" : "03"), IdsText, "BT-31", "");
    if (!IsB)
      Require(RateFits(A->VatRate), Id(A->IsCharge ? "07" : "06"),
              "USt-Satz des Zu-/Abschlags muss bei Kategorie " + C + " " + Wording + " sein.",
              A->IsCharge ? "BT-103" : "BT-96", "");
  }

  // The entries to check, the first per rate text; then the amounts they cover from one pass
  // over lines and allowances grouped by rate, so that many rates stay linear. Category O
  // does not compare rates: everything of O counts into one sum.
  auto RateKey = [IsO](const TeiDecimal& ARate) { return IsO ? std::string() : ARate.OrZero().ToString(); };
  std::vector<std::pair<size_t, std::string>> Entries;
  std::unordered_set<std::string> SeenRates;
  std::unordered_map<std::string, TeiDecimal> Covered;
  for (size_t N = 0; N < I.VatBreakdown.size(); ++N) {
    const TeiVatBreakdown& V = *I.VatBreakdown[N];
    if (V.Category != C) continue;
    std::string Text = V.Rate.OrZero().ToString();
    // Insert returns false for a rate text already seen, and the entry is skipped. Together with
    // emplace, which leaves an existing sum alone, this keeps one sum per rate, or one in all for
    // O.
    if (!SeenRates.insert(Text).second) continue;
    Covered.emplace(RateKey(V.Rate), TeiDecimal::Zero());
    Entries.emplace_back(N, std::move(Text));
  }
  if (!Entries.empty()) {
    for (const auto& L : Lines) {
      if (L->VatCategory != C) continue;
      // An amount whose rate has no entry is not counted anywhere. Adding it under a new key would
      // not help, as the loop below visits the entries of the breakdown only.
      auto It = Covered.find(RateKey(L->VatRate));
      if (It != Covered.end()) It->second = It->second + L->NetAmount.OrZero();
    }
    for (const auto& A : I.AllowanceCharges) {
      if (A->VatCategory != C) continue;
      auto It = Covered.find(RateKey(A->VatRate));
      if (It == Covered.end()) continue;
      It->second = A->IsCharge ? It->second + A->Amount.OrZero() : It->second - A->Amount.OrZero();
    }
  }
  for (const auto& [N, Text] : Entries) {
    const TeiVatBreakdown& V = *I.VatBreakdown[N];
    const std::string Loc = VatLocation(N);
    // The lookup cannot fail: the first loop created a sum for each entry it kept, under the same
    // key, which is the rate text or the empty string for O.
    const TeiDecimal& Sum = Covered.at(IsO ? std::string() : Text);
    if (V.TaxableAmount.HasValue()) {
      const std::string Msg = "Bemessungsgrundlage " + V.TaxableAmount.ToString() + " für Kategorie " + C +
                              " \xE2\x89\xA0 Summe " + Sum.ToString() + ".";
      // S, L and M pass a deviation below 1 as a warning, the categories without tax must match
      // exactly. A base of 90.50 against a sum of 90.00 is a warning for S and an error for E.
      if (Tolerant)
        CompareAmounts(V.TaxableAmount, Sum, Id("08"), Msg, "BT-116", Loc);
      else
        Require(V.TaxableAmount == Sum, Id("08"), Msg, "BT-116", Loc);
    }
    if (ZeroTax)
      Require(V.TaxAmount.OrZero().IsZero(), Id("09"), "Steuerbetrag für Kategorie " + C + " muss 0 sein.", "BT-117",
              Loc);
    // Needs the stated base and rate, so the tax is judged against the entry's own base and a
    // wrong base does not cause a second finding here. A missing tax amount counts as zero: with
    // 200.00 at 19 percent it is 38.00 off and becomes an error.
    if (Tolerant && V.TaxableAmount.HasValue() && V.Rate.HasValue()) {
      const TeiDecimal Expected = (V.TaxableAmount * V.Rate).Divide(TeiDecimal::FromInt(100), 2);
      CompareAmounts(V.TaxAmount.OrZero(), Expected, Id("09"),
                     "Steuerbetrag für Kategorie " + C + " muss " + Expected.ToString() + " sein.", "BT-117", Loc);
    }
    // Text or code, one of them is enough where a reason is required, and either one is too much
    // where it is forbidden. Both cases are reported under rule 10 of the family.
    const bool HasReason = !V.ExemptionReason.empty() || !V.ExemptionCode.empty();
    if (ReasonRequired)
      Require(HasReason, Id("10"), "Für Kategorie " + C + " muss ein Befreiungsgrund (Text oder Code) angegeben sein.",
              "BT-120", Loc);
    if (ReasonForbidden)
      Require(!HasReason, Id("10"), "Für Kategorie " + C + " darf kein Befreiungsgrund angegeben sein.", "BT-120", Loc);
  }

  // An intra-community supply is free of tax only because goods go to another country, so the
  // invoice must show when and where to. A delivery date or one end of the billing period is
  // enough for the time.
  if (C == "K") {
    Require(I.ActualDeliveryDate != 0 || I.PeriodStart != 0 || I.PeriodEnd != 0, Id("11"),
            RtlTrMark("Bei innergemeinschaftlicher Lieferung muss Lieferdatum oder Abrechnungszeitraum angegeben sein."), "BT-72",
            "");
    Require(!AddressOf(I.DeliverToAddress).CountryCode.empty(), Id("12"),
            RtlTrMark("Bei innergemeinschaftlicher Lieferung muss das Lieferland angegeben sein."), "BT-80", "");
  }
  // Compares the codes found anywhere in the invoice, so a single line of another category is
  // enough to fail. The list is not empty here, as O itself is in it.
  if (IsO) {
    const auto Codes = VatCategories();
    Require(std::all_of(Codes.begin(), Codes.end(), [](const std::string& X) { return X == "O"; }), "BR-O-11",
            RtlTrMark("Rechnungen mit Kategorie O dürfen keine anderen USt-Kategorien enthalten."), "BG-23", "");
  }
  // The published split-payment rule; its id is also the composed rule 02 of this category.
  if (IsB)
    Require(!UsesVatCategory("S"), "BR-B-02", RtlTrMark("Kategorie B (Split Payment) darf nicht mit S kombiniert werden."),
            "BT-151", "");
}

// ---- XRechnung rules ----

namespace {

// The comparison is exact and case-sensitive. It suits the short code lists written at the call;
// an empty string matches none of them.
bool OneOf(const std::string& S, std::initializer_list<std::string_view> AList) {
  return std::find(AList.begin(), AList.end(), S) != AList.end();
}

bool StartsWithIgnoringCase(std::string_view S, std::string_view Prefix) {
  return S.size() >= Prefix.size() && FoldAscii(S.substr(0, Prefix.size())) == FoldAscii(Prefix);
}

// Removes blanks and control characters at both ends, the carriage return of a Windows line end
// among them. The cast to unsigned matters: where char is signed, the bytes of UTF-8 letters are
// negative and would be cut off as if they were control characters.
std::string_view TrimControls(std::string_view S) {
  while (!S.empty() && static_cast<unsigned char>(S.front()) <= 32) S.remove_prefix(1);
  while (!S.empty() && static_cast<unsigned char>(S.back()) <= 32) S.remove_suffix(1);
  return S;
}

// One at sign with something on both sides, no blank, no full stop at the end.
bool EmailFormAccepted(const std::string& E) {
  const size_t At = E.find('@');
  if (At == std::string::npos || At == 0 || At + 1 >= E.size()) return false;
  return E.find('@', At + 1) == std::string::npos && E.find(' ') == std::string::npos && E.back() != '.';
}

}  // namespace

// Looks at the payment terms line by line and judges only lines that begin with one of the two
// tags, so free text around them is allowed. The tag is recognised in any case but the expression
// demands capitals: "#SKONTO#TAGE=14#PROZENT=2.00#" passes, while "#skonto#TAGE=14#PROZENT=2.00#"
// and a rate written as "2" are errors. Each bad line gives its own finding.
void TChecker::CheckPaymentTermsLines() {
  const std::string& T = FInv->PaymentTermsText;
  // Compiled on the first tagged line; every run owns its expression (the match data is not shared).
  std::unique_ptr<TRegEx16> Re;
  std::vector<int64_t> Groups;
  // B is the start of the current line and E its end. The loop has no condition because the last
  // line usually ends without a line feed: it has to be judged before the missing E stops the
  // loop. An empty text runs through once and reports nothing.
  for (size_t B = 0;;) {
    const size_t E = T.find('\n', B);
    const std::string_view Piece = TrimControls(std::string_view(T).substr(B, E == std::string::npos ? std::string::npos : E - B));
    if (StartsWithIgnoringCase(Piece, "#SKONTO#") || StartsWithIgnoringCase(Piece, "#VERZUG#")) {
      if (!Re)
        Re = std::make_unique<TRegEx16>(
            u"^#(SKONTO|VERZUG)#TAGE=([0-9]+#PROZENT=[0-9]+\\.[0-9]{2})(#BASISBETRAG=-?[0-9]+\\.[0-9]{2})?#$", roNone);
      bool Ok = false;
      try {
        Ok = Re->Match(Utf8ToUtf16(Piece), 0, Groups);
      } catch (const ERegularExpressionError&) {
        Ok = false;  // a line beyond the match limits is no well-formed line
      }
      if (!Ok)
        Error("BR-DE-18", RtlTrMark("Die Skonto-Angabe in den Zahlungsbedingungen hat nicht das vorgeschriebene Format."), "BT-20",
              "");
    }
    if (E == std::string::npos) break;
    B = E + 1;
  }
}

// Adds the German rules to what the core found. They make many optional fields mandatory, such as
// the seller's contact and the buyer reference. Address and Contact of the parties are
// dereferenced without a test, so a TeiParty has to own both, also the empty one that PartyOf
// returns for a missing party.
void TChecker::CheckXRechnung() {
  const TeiInvoice& I = *FInv;
  const TeiPayment& P = PaymentOf(I);
  const TeiParty& Seller = PartyOf(I.Seller);
  const TeiAddress& SellerAddress = *Seller.Address;
  const TeiContact& Contact = *Seller.Contact;
  const TeiAddress& BuyerAddress = *PartyOf(I.Buyer).Address;
  const TeiAddress& Delivery = AddressOf(I.DeliverToAddress);
  const bool Extension = FSets.Contains(rsXRechnungExtension);

  Require(!P.IsEmpty(), "BR-DE-1", RtlTrMark("Zahlungsanweisungen (BG-16) müssen angegeben sein."), "BG-16", "");
  Require(!Contact.IsEmpty(), "BR-DE-2", RtlTrMark("Der Kontakt des Verkäufers (BG-6) muss angegeben sein."), "BG-6", "");
  Require(!SellerAddress.City.empty(), "BR-DE-3", RtlTrMark("Der Ort des Verkäufers muss angegeben sein."), "BT-37", "");
  Require(!SellerAddress.PostCode.empty(), "BR-DE-4", RtlTrMark("Die Postleitzahl des Verkäufers muss angegeben sein."), "BT-38",
          "");
  Require(!Contact.Name.empty(), "BR-DE-5", RtlTrMark("Der Ansprechpartner des Verkäufers muss angegeben sein."), "BT-41", "");
  Require(!Contact.Phone.empty(), "BR-DE-6", RtlTrMark("Die Telefonnummer des Verkäufers muss angegeben sein."), "BT-42", "");
  Require(!Contact.Email.empty(), "BR-DE-7", RtlTrMark("Die E-Mail-Adresse des Verkäufers muss angegeben sein."), "BT-43", "");
  Require(!BuyerAddress.City.empty(), "BR-DE-8", RtlTrMark("Der Ort des Käufers muss angegeben sein."), "BT-52", "");
  Require(!BuyerAddress.PostCode.empty(), "BR-DE-9", RtlTrMark("Die Postleitzahl des Käufers muss angegeben sein."), "BT-53", "");
  // The delivery address is optional, so town and postal code are asked for only when something of
  // it is filled in. For seller and buyer they are required in any case.
  if (!Delivery.IsEmpty()) {
    Require(!Delivery.City.empty(), "BR-DE-10", RtlTrMark("Der Ort der Lieferanschrift muss angegeben sein."), "BT-77", "");
    Require(!Delivery.PostCode.empty(), "BR-DE-11", RtlTrMark("Die Postleitzahl der Lieferanschrift muss angegeben sein."),
            "BT-78", "");
  }
  for (size_t N = 0; N < I.VatBreakdown.size(); ++N)
    Require(I.VatBreakdown[N]->Rate.HasValue(), "BR-DE-14", RtlTrMark("Der USt-Satz muss in jeder Aufschlüsselung angegeben sein."),
            "BT-119", VatLocation(N));
  Require(!I.BuyerReference.empty(), "BR-DE-15", RtlTrMark("Die Käuferreferenz (Leitweg-ID) muss angegeben sein."), "BT-10", "");
  // One category out of this list is enough to need a tax identification, and the break keeps the
  // finding from repeating for the next one. An invoice with category O alone does not need it,
  // and there BR-O-02 forbids the VAT ids.
  for (const std::string& Code : VatCategories())
    if (OneOf(Code, {"S", "Z", "E", "AE", "K", "G", "L", "M"})) {
      Require(SellerVatRegistered(), "BR-DE-16",
              RtlTrMark("USt-IdNr., Steuernummer des Verkäufers oder USt-IdNr. des Steuervertreters muss angegeben sein."), "BT-31",
              "");
      break;
    }
  if (!OneOf(I.TypeCode, {"326", "380", "384", "389", "381", "875", "876", "877"}))
    Warning("BR-DE-17",
            RtlTrMark("Der Rechnungstyp sollte für XRechnung einer der Codes 326, 380, 384, 389, 381, 875, 876, 877 sein."), "BT-3",
            "");
  CheckPaymentTermsLines();
  // Only means code 58 promises an IBAN; with code 30 the account may be in another form and is
  // not tested. The result is a warning, one for each account that does not fit.
  if (P.MeansCode == "58")
    for (const TeiCreditTransfer& T : P.CreditTransfers)
      if (!EiIbanValid(T.AccountId)) Warning("BR-DE-19", RtlTrMark("Die Kontokennung sollte eine gültige IBAN sein."), "BT-84", "");
  if (P.MeansCode == "59" && !P.DebitedAccount.empty() && !EiIbanValid(P.DebitedAccount))
    Warning("BR-DE-20", RtlTrMark("Das belastete Konto sollte eine gültige IBAN sein."), "BT-91", "");
  // Searched in the identifier as it is written, unlike in EiRuleSetsOf, which folds the case. An
  // older XRechnung version is judged by the same rules and gets this warning.
  if (!Contains(I.GuidelineId, "xeinkauf.de:kosit:xrechnung_3.0"))
    Warning("BR-DE-21", RtlTrMark("Die Spezifikationskennung sollte der Syntax XRechnung 3.0 entsprechen."), "BT-24", "");
  std::unordered_set<std::string> Names;
  // Insert fails for a name already seen, so three attachments of one name give two findings.
  // Attachments without a file name are left out and do not clash with each other.
  for (const auto& D : I.AdditionalDocuments)
    if (!D->FileName.empty() && !Names.insert(D->FileName).second)
      Error("BR-DE-22", RtlTrMark("Dateinamen der Anhänge müssen eindeutig sein."), "BT-125-2", "");
  // The means code decides which of the three payment groups belongs to it: transfer BG-17, card
  // BG-18 or direct debit BG-19. Part a of each rule asks for the matching group, part b forbids
  // the other two. Codes outside these three branches are not restricted.
  if (P.MeansCode == "30" || P.MeansCode == "58") {
    Require(!P.CreditTransfers.empty(), "BR-DE-23-a", RtlTrMark("Bei Überweisung muss BG-17 angegeben sein."), "BG-17", "");
    Require(P.CardPan.empty() && P.MandateId.empty() && P.DebitedAccount.empty(), "BR-DE-23-b",
            RtlTrMark("Bei Überweisung dürfen BG-18 und BG-19 nicht angegeben sein."), "BG-18", "");
  }
  if (OneOf(P.MeansCode, {"48", "54", "55"})) {
    Require(!P.CardPan.empty(), "BR-DE-24-a", RtlTrMark("Bei Kartenzahlung muss BG-18 angegeben sein."), "BG-18", "");
    Require(P.CreditTransfers.empty() && P.MandateId.empty(), "BR-DE-24-b",
            RtlTrMark("Bei Kartenzahlung dürfen BG-17 und BG-19 nicht angegeben sein."), "BG-17", "");
  }
  if (P.MeansCode == "59") {
    Require(!P.MandateId.empty(), "BR-DE-25-a", RtlTrMark("Bei Lastschrift muss BG-19 angegeben sein."), "BG-19", "");
    Require(P.CreditTransfers.empty() && P.CardPan.empty(), "BR-DE-25-b",
            RtlTrMark("Bei Lastschrift dürfen BG-17 und BG-18 nicht angegeben sein."), "BG-17", "");
    Require(!P.CreditorId.empty(), "BR-DE-30", RtlTrMark("Bei Lastschrift muss die Gläubiger-ID angegeben sein."), "BT-90", "");
    Require(!P.DebitedAccount.empty(), "BR-DE-31", RtlTrMark("Bei Lastschrift muss das belastete Konto angegeben sein."), "BT-91",
            "");
  }
  if (I.TypeCode == "384" && I.PrecedingInvoices.empty())
    Warning("BR-DE-26", RtlTrMark("Eine korrigierte Rechnung sollte auf die vorherige Rechnung verweisen."), "BG-3", "");
  // Counts digits wherever they stand, so blanks, brackets and a plus sign do no harm, while a
  // placeholder such as "n/a" is noticed. A missing number is BR-DE-6 and not reported again.
  if (!Contact.Phone.empty() && std::count_if(Contact.Phone.begin(), Contact.Phone.end(), IsDigit) < 3)
    Warning("BR-DE-27", RtlTrMark("Die Telefonnummer sollte mindestens drei Ziffern enthalten."), "BT-42", "");
  if (!Contact.Email.empty() && !EmailFormAccepted(Contact.Email))
    Warning("BR-DE-28", RtlTrMark("Die E-Mail-Adresse hat kein gültiges Format."), "BT-43", "");
  const auto& Lines = I.Lines();
  // One date anywhere is enough, even one end of the period of a single line. This is a hint and
  // changes neither the error nor the warning count.
  if (I.ActualDeliveryDate == 0 && I.PeriodStart == 0 && I.PeriodEnd == 0 &&
      std::none_of(Lines.begin(), Lines.end(), [](const auto& L) { return L->PeriodStart != 0 || L->PeriodEnd != 0; }))
    Info("BR-DE-TMP-32",
         RtlTrMark("Liefer-/Leistungsdatum (BT-72), Abrechnungszeitraum (BG-14) oder Positionszeitraum (BG-26) sollte angegeben "
         "sein."),
         "BT-72", "");
  // Sub-lines and third-party payments belong to the extension. In plain XRechnung a receiver need
  // not know them and could overlook amounts, so they are errors there.
  if (!Extension)
    for (size_t N = 0; N < Lines.size(); ++N)
      if (!Lines[N]->SubLines.empty())
        Error("BR-DEX-01", RtlTrMark("Unterpositionen sind nur in der XRechnung-Erweiterung erlaubt."), "BG-DEX-01",
              LineLocation(N));
  if (!Extension && !I.ThirdPartyPayments.empty())
    Error("BR-DEX-09", RtlTrMark("Drittzahlungen sind nur in der XRechnung-Erweiterung erlaubt."), "BG-DEX-09", "");
  // Takes the place of BR-CO-16, which is left out for the extension. With 119.00 including VAT,
  // 19.00 prepaid and 30.00 of third-party payments the payable amount must be 130.00. The sum is
  // not rounded before the comparison.
  if (Extension && I.PayableAmount.HasValue()) {
    TeiDecimal Expected = I.TaxInclusiveAmount.OrZero() - I.PrepaidAmount + I.RoundingAmount;
    for (const TeiThirdPartyPayment& T : I.ThirdPartyPayments) Expected = Expected + T.Amount;
    Require(I.PayableAmount == Expected, "BR-DEX-09",
            RtlTrMark("Fälliger Betrag ≠ Betrag mit USt − Vorauszahlung + Rundung + Drittzahlungen."),
            "BT-115", "");
  }
  if (Extension)
    for (size_t N = 0; N < Lines.size(); ++N) {
      const TeiInvoiceLine& L = *Lines[N];
      // A line without sub-lines has nothing to compare, and one without a net amount is already a
      // case for BR-24. The sum takes the direct sub-lines only and a difference of whatever size
      // is just a warning.
      if (L.SubLines.empty() || !L.NetAmount.HasValue()) continue;
      TeiDecimal Sum = TeiDecimal::Zero();
      for (const auto& Sub : L.SubLines) Sum = Sum + Sub->NetAmount;
      if (L.NetAmount.Compare(Sum) != 0)
        Warning("BR-DEX-02", RtlTrMark("Der Betrag der Position sollte der Summe ihrer Unterpositionen entsprechen."), "BT-131",
                LineLocation(N));
    }
}

// ---- Peppol rules ----

namespace {

// The electronic address schemes Peppol admits, each between blanks.
const char kPeppolEas[] =
    " 0002 0007 0009 0060 0088 0096 0097 0106 0130 0135 0142 0151 0183 0184 0188 0190 0191 0192 0195 0196 0198 0199"
    " 0200 0201 0204 0208 0209 0210 0211 0216 0218 0221 0225 0230 0235 0240 0242 0244 0245 0246 0248 9910 9913 9914"
    " 9915 9918 9919 9920 9922 9923 9924 9925 9926 9927 9928 9929 9930 9931 9932 9933 9934 9935 9936 9937 9938 9939"
    " 9940 9941 9942 9943 9944 9945 9946 9947 9948 9949 9950 9951 9952 9953 9957 9959 ";

// The blanks put around the scheme make it match a whole entry: "002" is not found although "0002"
// contains it. That needs a blank before and after each entry of the list, also where one string
// literal continues the next.
bool PeppolSchemeAdmitted(const std::string& AScheme) {
  return std::string_view(kPeppolEas).find(" " + AScheme + " ") != std::string_view::npos;
}

}  // namespace

// Percentage and base belong together: each asks for the other, and with the amount present the
// three must agree to the cent. A base of 200.00 at 10 percent asks for 20.00. An amount alone
// passes. Used for the document, with an empty location, and for the lines.
void TChecker::CheckPeppolAllowanceCharge(const TeiAllowanceCharge& A, const std::string& ALocation) {
  if (A.Percentage.HasValue() && A.BaseAmount.HasValue() && A.Amount.HasValue())
    Require(A.Amount == (A.BaseAmount * A.Percentage).Divide(TeiDecimal::FromInt(100), 2), "PEPPOL-EN16931-R040",
            RtlTrMark("Zu-/Abschlagsbetrag ≠ Basis × Prozentsatz / 100."), "BT-92", ALocation);
  if (A.Percentage.HasValue())
    Require(A.BaseAmount.HasValue(), "PEPPOL-EN16931-R041", RtlTrMark("Bei Prozentsatz muss die Basis angegeben sein."), "BT-93",
            ALocation);
  if (A.BaseAmount.HasValue())
    Require(A.Percentage.HasValue(), "PEPPOL-EN16931-R042", RtlTrMark("Bei Basis muss der Prozentsatz angegeben sein."), "BT-94",
            ALocation);
}

// A GS1 key of the 0088 scheme as the Peppol rule reads it: digits only once the blanks at
// either end are gone, of any length (GLN, GTIN or a longer key), the last one the GS1 check
// digit of the others, weighted 3 and 1 from the right.
static bool PeppolGs1KeyValid(std::string_view AValue) {
  // Works on a view, so trimming copies nothing. Weights count from the right so that the same
  // loop fits keys of different length: for 96385074 the digits 7, 0, 5, 8, 3, 6, 9 give 21 + 0 +
  // 15 + 8 + 9 + 6 + 27 = 86, and the check digit must be 4. EiGlnValid counts from the left and
  // accepts 13 digits only.
  while (!AValue.empty() && (AValue.front() == ' ' || AValue.front() == '\t' || AValue.front() == '\n' || AValue.front() == '\r'))
    AValue.remove_prefix(1);
  while (!AValue.empty() && (AValue.back() == ' ' || AValue.back() == '\t' || AValue.back() == '\n' || AValue.back() == '\r'))
    AValue.remove_suffix(1);
  if (AValue.empty() || !AllDigits(AValue)) return false;
  int32_t Sum = 0;
  const size_t Body = AValue.size() - 1;
  for (size_t I = 0; I < Body; ++I) Sum += (AValue[Body - 1 - I] - '0') * (I % 2 == 0 ? 3 : 1);
  return AValue[Body] - '0' == (10 - Sum % 10) % 10;
}

// Chooses the check by the scheme of the identifier and lets unknown schemes and empty values
// pass. For 0184 the length alone is tested, not whether the characters are digits. AInGlnContext
// concerns 0088 only; the delivery location passes false and is still checked for the other
// schemes.
void TChecker::CheckPeppolIdentifier(const TeiId& AId, const char* ATerm, bool AInGlnContext) {
  const std::string& V = AId.Value;
  if (V.empty()) return;
  if (AId.Scheme == "0088") {
    // The rule looks at electronic addresses, party identifiers and company identifiers only.
    if (AInGlnContext)
      Require(PeppolGs1KeyValid(V), "PEPPOL-COMMON-R040", RtlTrMark("Die GLN hat eine falsche Prüfziffer."), ATerm, "");
  }
  else if (AId.Scheme == "0192")
    Require(EiNorwegianOrgNumberValid(V), "PEPPOL-COMMON-R041", RtlTrMark("Die norwegische Organisationsnummer ist ungültig."),
            ATerm, "");
  else if (AId.Scheme == "0184")
    Require(V.size() == 8 || V.size() == 10, "PEPPOL-COMMON-R042", RtlTrMark("Die dänische CVR-Nummer muss 8 oder 10 Ziffern haben."),
            ATerm, "");
  else if (AId.Scheme == "0208")
    Require(EiBelgianEnterpriseNumberValid(V), "PEPPOL-COMMON-R043", RtlTrMark("Die belgische Unternehmensnummer ist ungültig."),
            ATerm, "");
}

// Adds the Peppol rules to the core: required references and electronic addresses, line arithmetic
// without tolerance, periods and the check digits of national identifiers. As in CheckXRechnung,
// the seller's Address is used without a test.
void TChecker::CheckPeppol() {
  const TeiInvoice& I = *FInv;
  const TeiParty& Seller = PartyOf(I.Seller);
  const TeiParty& Buyer = PartyOf(I.Buyer);
  Require(!I.BusinessProcess.empty(), "PEPPOL-EN16931-R001", RtlTrMark("Der Geschäftsprozess muss angegeben sein."), "BT-23", "");
  // Sellers with a German address may give several notes, others at most one. A missing country
  // counts as not German, so the limit applies.
  if (FoldAscii(Seller.Address->CountryCode) != "de")
    Require(I.Notes.size() <= 1, "PEPPOL-EN16931-R002", RtlTrMark("Es darf höchstens eine Notiz angegeben sein."), "BG-1", "");
  // The placeholder flag also satisfies the rule. It keeps an invoice from being reported when the
  // model has no order number to show but the flag records that a reference was there.
  Require(!I.BuyerReference.empty() || !I.PurchaseOrderReference.empty() || I.OrderReferencePlaceholder,
          "PEPPOL-EN16931-R003",
          RtlTrMark("Käuferreferenz oder Bestellnummer muss angegeben sein."), "BT-10", "");
  if (!I.TaxCurrencyCode.empty())
    Require(I.TaxCurrencyCode != I.CurrencyCode, "PEPPOL-EN16931-R005",
            RtlTrMark("Die Steuerwährung muss sich von der Rechnungswährung unterscheiden."), "BT-6", "");
  Require(!Buyer.ElectronicAddress.Value.empty(), "PEPPOL-EN16931-R010",
          RtlTrMark("Die elektronische Adresse des Käufers muss angegeben sein."), "BT-49", "");
  Require(!Seller.ElectronicAddress.Value.empty(), "PEPPOL-EN16931-R020",
          RtlTrMark("Die elektronische Adresse des Verkäufers muss angegeben sein."), "BT-34", "");
  // An empty scheme is skipped here because BR-62 and BR-63 of the core already ask for it. This
  // list is narrower than the one behind BR-CL-25, so a scheme can be valid there and still be
  // refused for Peppol.
  if (!Seller.ElectronicAddress.Scheme.empty())
    Require(PeppolSchemeAdmitted(Seller.ElectronicAddress.Scheme), "PEPPOL-EN16931-CL008",
            RtlTrMark("Schema der elektronischen Adresse ist in Peppol nicht zugelassen."), "BT-34-1", "");
  if (!Buyer.ElectronicAddress.Scheme.empty())
    Require(PeppolSchemeAdmitted(Buyer.ElectronicAddress.Scheme), "PEPPOL-EN16931-CL008",
            RtlTrMark("Schema der elektronischen Adresse ist in Peppol nicht zugelassen."), "BT-49-1", "");

  for (const auto& A : I.AllowanceCharges) CheckPeppolAllowanceCharge(*A, "");

  const auto& Lines = I.Lines();
  for (size_t N = 0; N < Lines.size(); ++N) {
    const TeiInvoiceLine& L = *Lines[N];
    const std::string Loc = LineLocation(N);
    for (const auto& A : L.AllowanceCharges) CheckPeppolAllowanceCharge(*A, Loc);
    // The discount is the difference between the two prices, so a gross price of 12.00 with a
    // discount of 2.00 asks for a net price of 10.00. Without a gross price there is nothing to
    // compare.
    if (L.GrossPrice.HasValue() && L.NetPrice.HasValue())
      Require(L.NetPrice == L.GrossPrice - L.PriceDiscount, "PEPPOL-EN16931-R046",
              RtlTrMark("Nettopreis muss Bruttopreis − Preisnachlass sein."), "BT-146", Loc);
    if (L.Quantity.HasValue() && L.NetPrice.HasValue() && L.NetAmount.HasValue()) {
      // A missing or zero base quantity counts as 1, so the division never fails.
      const TeiDecimal Base = L.PriceBaseQuantity.HasValue() && !L.PriceBaseQuantity.IsZero() ? L.PriceBaseQuantity
                                                                                             : TeiDecimal::FromInt(1);
      // A quantity of 250 at 4.00 per 100 pieces gives 250 × 4.00 / 100 = 10.00; a charge of 1.50
      // makes it 11.50. The rounding to two places happens before allowances and charges are
      // added, and the stated amount has to match exactly.
      TeiDecimal Expected = (L.Quantity * L.NetPrice).Divide(Base, 2);
      for (const auto& A : L.AllowanceCharges)
        Expected = A->IsCharge ? Expected + A->Amount : Expected - A->Amount;
      Require(L.NetAmount == Expected, "PEPPOL-EN16931-R120",
              "Positionsbetrag " + L.NetAmount.ToString() + " \xE2\x89\xA0 Menge \xC3\x97 Preis / Basismenge \xC2\xB1 "
              "Zu-/Abschläge = " + Expected.ToString() + ".",
              "BT-131", Loc);
    }
    // Reports the zero or negative base quantity that the calculation above had to get by with. A
    // missing one is allowed and means a price per single unit.
    if (L.PriceBaseQuantity.HasValue())
      Require(L.PriceBaseQuantity.Sign() > 0, "PEPPOL-EN16931-R121", RtlTrMark("Die Basismenge muss positiv sein."), "BT-149", Loc);
    // Each end is compared on its own and only if line and invoice both state it. Equal dates lie
    // inside the period. The end is reported under a rule of its own, R111.
    if (I.PeriodStart != 0 && L.PeriodStart != 0)
      Require(L.PeriodStart >= I.PeriodStart, "PEPPOL-EN16931-R110",
              RtlTrMark("Der Positionszeitraum muss im Abrechnungszeitraum liegen."), "BT-134", Loc);
    if (I.PeriodEnd != 0 && L.PeriodEnd != 0)
      Require(L.PeriodEnd <= I.PeriodEnd, "PEPPOL-EN16931-R111",
              RtlTrMark("Der Positionszeitraum muss im Abrechnungszeitraum liegen."), "BT-135", Loc);
  }

  const TeiPayment& P = PaymentOf(I);
  if (P.MeansCode == "59")
    Require(!P.MandateId.empty(), "PEPPOL-EN16931-R061", RtlTrMark("Bei Lastschrift muss die Mandatsreferenz angegeben sein."),
            "BT-89", "");

  // Party identifiers, legal registrations and electronic addresses of seller and buyer go through
  // the same check and differ in the term reported. A wrong number that is used in two of these
  // places is reported for both.
  for (const TeiId& Id : Seller.Identifiers) CheckPeppolIdentifier(Id, "BT-29");
  for (const TeiId& Id : Buyer.Identifiers) CheckPeppolIdentifier(Id, "BT-46");
  CheckPeppolIdentifier(Seller.LegalRegistration, "BT-30");
  CheckPeppolIdentifier(Buyer.LegalRegistration, "BT-47");
  CheckPeppolIdentifier(Seller.ElectronicAddress, "BT-34");
  CheckPeppolIdentifier(Buyer.ElectronicAddress, "BT-49");
  CheckPeppolIdentifier(I.DeliverToLocation, "BT-71", false);
}

// ---- Factur-X profile rules ----

void TChecker::CheckFacturXProfile(bool ABasicWL) {
  // Says first that the document is no full invoice by design, as a hint that leaves the verdict
  // alone. Both profiles carry header and totals but no lines, hence the ban on lines and no
  // demand for the buyer's address. The sums are recomputed for BASIC WL only, since MINIMUM does
  // not carry the allowances and breakdown they are built from.
  Info("FX-PROFILE",
       std::string("Profil ") + (ABasicWL ? "BASIC WL" : "MINIMUM") + ": keine vollständige Rechnung nach " +
           "EN 16931 (in Deutschland nicht als E-Rechnung zulässig).",
       "BT-24", "");
  RequireHeader({2, 3, 4, 5, 6, 7, 9, 13, 14, 15});
  Require(FInv->Lines().empty(), "FX-SCH-A-000", RtlTrMark("Im Profil MINIMUM/BASIC WL sind keine Positionen erlaubt."), "BG-25",
          "");
  if (ABasicWL) CheckCalculation();
}

// ---- Dutch and Romanian rules ----

namespace {

bool IsDutch(const TeiAddress& A) { return FoldAscii(A.CountryCode) == "nl"; }

// The number counts only with one of the two Dutch schemes, and a value made of blanks or control
// characters counts as missing. Its digits are not verified.
bool HasKvkOrOin(const TeiParty& P) {
  return (P.LegalRegistration.Scheme == "0106" || P.LegalRegistration.Scheme == "0190") &&
         !TrimControls(P.LegalRegistration.Value).empty();
}

bool AddressComplete(const TeiAddress& A) { return !A.Line1.empty() && !A.City.empty() && !A.PostCode.empty(); }

}  // namespace

// A charge is reported as BR-NL-34 wherever it stands. For an allowance the rule depends on the
// place and the document type, so the caller names it: BR-NL-32-1 for the document, BR-NL-32-2 for
// invoice lines and BR-NL-32-3 for credit note lines.
void TChecker::NlReasonCodeWarning(const TeiAllowanceCharge& A, const char* AAllowanceRule,
                                   const std::string& ALocation) {
  if (A.ReasonCode.empty()) return;
  if (A.IsCharge)
    Warning("BR-NL-34", RtlTrMark("Ein Zuschlagsgrund-Code wird nicht empfohlen."), "BT-105", ALocation);
  else
    Warning(AAllowanceRule, RtlTrMark("Ein Abschlagsgrund-Code wird nicht empfohlen."), "BT-98", ALocation);
}

// Has two parts. The rule on order line references applies to a seller of whatever country; the
// rest is for Dutch sellers and is skipped by the early return. Errors cover what has to be there,
// while the warnings name fields that are allowed but not recommended.
void TChecker::CheckNlCius() {
  const TeiInvoice& I = *FInv;
  const auto& Lines = I.Lines();
  for (size_t N = 0; N < Lines.size(); ++N)
    if (!Lines[N]->OrderLineReference.empty())
      Require(!I.PurchaseOrderReference.empty(), "BR-NL-13",
              RtlTrMark("Bei Bestellpositionsverweis muss die Bestellnummer angegeben sein."), "BT-13", LineLocation(N));
  const TeiParty& Seller = PartyOf(I.Seller);
  if (!IsDutch(*Seller.Address)) return;
  const TeiParty& Buyer = PartyOf(I.Buyer);
  const TeiParty& Representative = PartyOf(I.TaxRepresentative);
  const TeiAddress& Delivery = AddressOf(I.DeliverToAddress);
  const TeiPayment& P = PaymentOf(I);
  // A credit note is excused from stating a means of payment below, as the money flows the other
  // way, and its line allowances are reported under a different rule number.
  const bool Credit = EiIsCreditNoteCode(I.TypeCode);

  Require(HasKvkOrOin(Seller), "BR-NL-1", RtlTrMark("Ein niederländischer Verkäufer muss eine KvK- oder OIN-Nummer angeben."),
          "BT-30", "");
  Require(!I.BuyerReference.empty() || !I.PurchaseOrderReference.empty(), "BR-NL-2",
          RtlTrMark("Käuferreferenz oder Bestellnummer muss angegeben sein."), "BT-10", "");
  Require(AddressComplete(*Seller.Address), "BR-NL-3", RtlTrMark("Die Anschrift des Verkäufers braucht Straße, Ort und PLZ."),
          "BG-5", "");
  // The buyer and the tax representative are judged by their own country: a foreign buyer of a
  // Dutch seller needs neither the full address nor a Dutch registration. A missing country counts
  // as foreign.
  if (IsDutch(*Buyer.Address)) {
    Require(AddressComplete(*Buyer.Address), "BR-NL-4", RtlTrMark("Die Anschrift des Käufers braucht Straße, Ort und PLZ."), "BG-8",
            "");
    Require(HasKvkOrOin(Buyer), "BR-NL-10",
            RtlTrMark("Ein niederländischer Käufer muss als Kennung eine KvK- oder OIN-Nummer haben."), "BT-47", "");
  }
  if (IsDutch(*Representative.Address))
    Require(AddressComplete(*Representative.Address), "BR-NL-5",
            RtlTrMark("Die Anschrift des Steuervertreters braucht Straße, Ort und PLZ."), "BG-12", "");
  Require(OneOf(I.TypeCode, {"380", "381", "384", "389"}), "BR-NL-7", RtlTrMark("Rechnungsart muss 380, 381, 384 oder 389 sein."),
          "BT-3", "");
  if (I.TypeCode == "384")
    Require(!I.PrecedingInvoices.empty(), "BR-NL-9", RtlTrMark("Eine korrigierte Rechnung muss auf die Rechnung verweisen."), "BG-3",
            "");
  if (!Credit && I.PayableAmount.Sign() > 0)
    Require(!P.MeansCode.empty(), "BR-NL-11", RtlTrMark("Die Zahlungsart muss angegeben sein."), "BG-16", "");
  // The details are looked at only with a means code present. A missing code is already an error
  // above for an invoice with an amount to pay, and without it the advice on its fields has
  // nothing to refer to.
  if (!P.MeansCode.empty()) {
    Require(OneOf(P.MeansCode, {"30", "48", "49", "57", "58", "59"}), "BR-NL-12",
            RtlTrMark("Zahlungsart muss 30, 48, 49, 57, 58 oder 59 sein."), "BT-81", "");
    if (!P.MeansText.empty()) Warning("BR-NL-29", RtlTrMark("Ein Text zur Zahlungsart wird nicht empfohlen."), "BT-82", "");
    for (const TeiCreditTransfer& T : P.CreditTransfers) {
      if (!T.AccountName.empty()) Warning("BR-NL-30", RtlTrMark("Ein Kontoname wird nicht empfohlen."), "BT-85", "");
      if (!T.ServiceProviderId.empty() && (P.MeansCode == "58" || P.MeansCode == "59"))
        Warning("BR-NL-31", RtlTrMark("Eine Kennung des Zahlungsdienstleisters wird nicht empfohlen."), "BT-86", "");
    }
  }
  if (!I.TaxCurrencyCode.empty()) {
    Warning("BR-NL-19", RtlTrMark("Eine Steuerwährung wird nicht empfohlen."), "BT-6", "");
    if (I.TaxTotalInTaxCurrency.HasValue() && I.TaxCurrencyCode != I.CurrencyCode)
      Warning("BR-NL-33", RtlTrMark("Ein Steuerbetrag in Buchungswährung wird nicht empfohlen."), "BT-111", "");
  }
  if (I.TaxPointDate != 0) Warning("BR-NL-20", RtlTrMark("Ein Steuerdatum wird nicht empfohlen und ignoriert."), "BT-7", "");
  if (!I.VatPointDateCode.empty())
    Warning("BR-NL-21", RtlTrMark("Ein Code für das Steuerdatum wird nicht empfohlen und ignoriert."), "BT-8", "");
  for (const TeiPrecedingInvoice& R : I.PrecedingInvoices)
    if (R.IssueDate != 0) Warning("BR-NL-24", RtlTrMark("Das Datum der vorausgegangenen Rechnung wird nicht empfohlen."), "BT-26", "");
  if (!Seller.TaxRegistrationId.empty())
    Warning("BR-NL-25", RtlTrMark("Eine Steuernummer des Verkäufers wird nicht empfohlen."), "BT-32", "");
  if (!Seller.LegalInfo.empty())
    Warning("BR-NL-26", RtlTrMark("Zusätzliche rechtliche Angaben des Verkäufers werden nicht empfohlen."), "BT-33", "");
  // Bundles an address with the parts of the rule id, text and terms that belong to it, so that
  // one loop serves four addresses. It holds a reference and not a copy; the array must not
  // outlive the invoice, which holds as it stays local to this call.
  struct Place {
    const TeiAddress& Address;
    const char* Suffix;
    const char* Whose;
    const char* Line3Term;
    const char* RegionTerm;
  };
  const Place Places[] = {{*Seller.Address, "1", "des Verkäufers", "BT-162", "BT-39"},
                          {*Buyer.Address, "2", "des Käufers", "BT-163", "BT-54"},
                          {*Representative.Address, "3", "des Steuervertreters", "BT-164", "BT-68"},
                          {Delivery, "4", "der Lieferanschrift", "BT-165", "BT-79"}};
  // The suffix completes the rule id: a third address line of the buyer gives "BR-NL-27-2". The
  // region loop runs separately, so the findings of rule 27 come before those of rule 28.
  for (const Place& X : Places)
    if (!X.Address.Line3.empty())
      Warning(std::string("BR-NL-27-") + X.Suffix, std::string("Adresszeile 3 ") + X.Whose + " wird nicht empfohlen.",
              X.Line3Term, "");
  for (const Place& X : Places)
    if (!X.Address.Subdivision.empty())
      Warning(std::string("BR-NL-28-") + X.Suffix, std::string("Eine Region ") + X.Whose + " wird nicht empfohlen.",
              X.RegionTerm, "");
  for (const auto& A : I.AllowanceCharges) NlReasonCodeWarning(*A, "BR-NL-32-1", "");
  for (size_t N = 0; N < Lines.size(); ++N)
    for (const auto& A : Lines[N]->AllowanceCharges)
      NlReasonCodeWarning(*A, Credit ? "BR-NL-32-3" : "BR-NL-32-2", LineLocation(N));
  for (const auto& V : I.VatBreakdown)
    if (!V->ExemptionCode.empty())
      Warning("BR-NL-35", RtlTrMark("Ein Code für den Befreiungsgrund wird nicht empfohlen."), "BT-121", "");
}

// Asks for the county only when the party's address is in Romania, seller and buyer independently.
// The country must be written exactly "RO"; a lower-case code does not trigger the rule. An
// invoice number of 150 Cyrillic letters takes 300 bytes in UTF-8 but counts as 150 and passes the
// limit of 200.
void TChecker::CheckRoCius() {
  const TeiInvoice& I = *FInv;
  const TeiAddress& Seller = *PartyOf(I.Seller).Address;
  const TeiAddress& Buyer = *PartyOf(I.Buyer).Address;
  if (Seller.CountryCode == "RO")
    Require(!Seller.Subdivision.empty(), "BR-RO-110", RtlTrMark("Ein rumänischer Verkäufer muss den Kreis angeben."), "BT-39", "");
  if (Buyer.CountryCode == "RO")
    Require(!Buyer.Subdivision.empty(), "BR-RO-111", RtlTrMark("Ein rumänischer Käufer muss den Kreis angeben."), "BT-54", "");
  // Counted in code points, so a number in Cyrillic or with diacritics is not cut short.
  Require(CodePointCount(I.Id) <= 200, "BR-RO-L001", RtlTrMark("Die Rechnungsnummer ist zu lang."), "BT-1", "");
}
