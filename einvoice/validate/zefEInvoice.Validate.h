// Validation of an invoice against the EN 16931 business rules: findings, the report and
// the checker that runs the rule groups.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TeiInvoice;
class TeiAllowanceCharge;
struct TeiDecimal;
struct TeiId;

enum TeiSeverity : uint8_t { svError, svWarning, svInfo };

enum TeiRuleSet : uint8_t {
  rsEN16931,
  rsXRechnung,
  rsXRechnungExtension,
  rsPeppol,
  rsFacturXMinimum,
  rsFacturXBasicWL,
  rsFacturX,
  rsNLCius,
  rsCiusRO,
  rsZugferd1
};

// A set of rule sets, one bit per member.
class TeiRuleSets {
 public:
  constexpr TeiRuleSets() = default;
  constexpr TeiRuleSets(std::initializer_list<TeiRuleSet> AMembers) {
    for (TeiRuleSet M : AMembers) Include(M);
  }
  constexpr void Include(TeiRuleSet A) { FBits |= uint16_t(1u << A); }
  constexpr bool Contains(TeiRuleSet A) const { return (FBits >> A) & 1u; }
  constexpr bool IsEmpty() const { return FBits == 0; }
  constexpr bool operator==(const TeiRuleSets&) const = default;

 private:
  uint16_t FBits = 0;
};

// "Fehler", "Warnung" or "Hinweis".
const char* EiSeverityWord(TeiSeverity ASeverity);

struct TeiFinding {
  std::string RuleId;
  TeiSeverity Severity = svError;
  std::string Text;
  std::string Term;
  std::string Location;
  // "[id] word: text (term) – location"; the parts in brackets only when set.
  std::string ToString() const;
};

class TeiValidationResult {
 public:
  void Add(std::string ARuleId, TeiSeverity ASeverity, std::string AText, std::string ATerm,
           std::string ALocation);
  int32_t ErrorCount() const;
  int32_t WarningCount() const;
  bool IsValid() const { return ErrorCount() == 0; }
  // Exact, case-sensitive comparison.
  bool HasRule(std::string_view ARuleId) const;
  // Verdict line with the counts, then one line per finding; LF only.
  std::string Report() const;

  const std::vector<TeiFinding>& Findings() const { return FFindings; }
  TeiRuleSets RuleSets() const { return FRuleSets; }
  void SetRuleSets(TeiRuleSets ASets) { FRuleSets = ASets; }

 private:
  std::vector<TeiFinding> FFindings;
  TeiRuleSets FRuleSets;
};

// The rule sets that a guideline identifier (BT-24) selects; never fails.
TeiRuleSets EiRuleSetsOf(std::string_view ASpecification);
// Both raise EeiDecimalError when a sum or product overflows; no result is returned then.
std::unique_ptr<TeiValidationResult> EiValidate(const TeiInvoice& AInvoice);
std::unique_ptr<TeiValidationResult> EiValidateWith(const TeiInvoice& AInvoice, TeiRuleSets ASets);

bool EiHasVatCountryPrefix(std::string_view AId);
bool EiIbanValid(std::string_view AIban);
bool EiGlnValid(std::string_view AGln);
bool EiNorwegianOrgNumberValid(std::string_view ANumber);
// Ten ASCII digits whose last two are the check of the first eight modulo 97.
bool EiBelgianEnterpriseNumberValid(std::string_view ANumber);

enum TeiCodeList : uint8_t;

// Runs the rule groups of one validation; lives for one run.
class TChecker {
 public:
  // ASchema: the findings of the schema check, which stand before the rules' findings.
  void Run(const TeiInvoice& AInvoice, TeiRuleSets ASets, TeiValidationResult& AResult,
           const std::vector<TeiFinding>* ASchema = nullptr);

  void Error(const std::string& ARuleId, const std::string& AText, const std::string& ATerm,
             const std::string& ALocation);
  void Warning(const std::string& ARuleId, const std::string& AText, const std::string& ATerm,
               const std::string& ALocation);
  void Info(const std::string& ARuleId, const std::string& AText, const std::string& ATerm,
            const std::string& ALocation);
  void Require(bool ACondition, const std::string& ARuleId, const std::string& AText,
               const std::string& ATerm, const std::string& ALocation);
  // Equal: nothing; a difference of 1 or more: an error; below 1: a tolerated warning.
  void CompareAmounts(const TeiDecimal& AFound, const TeiDecimal& AExpected, const std::string& ARuleId,
                      const std::string& AText, const std::string& ATerm, const std::string& ALocation);
  static std::string LineLocation(size_t AIndex);
  static std::string VatLocation(size_t AIndex);
  // Distinct non-empty categories of lines, allowances/charges and breakdown, first-seen order.
  std::vector<std::string> VatCategories() const;
  bool UsesVatCategory(std::string_view ACode) const;
  bool SellerVatRegistered() const;

  void CheckCore();
  void CheckCalculation();
  void CheckDecimals();
  void CheckCodeLists();
  // One run per category code in use: breakdown, identifiers, rates, covered sums, exemption.
  void CheckVatCategory(const std::string& ACode);
  void CheckXRechnung();
  void CheckPeppol();
  // The booking-aid profiles: false for MINIMUM, true for BASIC WL (adds the sum rules).
  void CheckFacturXProfile(bool ABasicWL);
  void CheckNlCius();
  void CheckRoCius();

 private:
  const TeiInvoice* FInv = nullptr;
  TeiValidationResult* FRes = nullptr;
  TeiRuleSets FSets;

  // The presence rules of the invoice header, by number (BR-02 … BR-15), in the order given.
  void RequireHeader(std::initializer_list<int> ANumbers);
  void CheckDecimalPlaces(const TeiDecimal& AValue, const char* ARuleId, const char* ATerm,
                          const std::string& ALocation);
  void CheckCode(TeiCodeList AList, const std::string& AValue, const char* ARuleId, const char* ATerm,
                 const std::string& ALocation);
  void CheckPaymentTermsLines();
  void CheckPeppolAllowanceCharge(const TeiAllowanceCharge& A, const std::string& ALocation);
  void CheckPeppolIdentifier(const TeiId& AId, const char* ATerm, bool AInGlnContext = true);
  void NlReasonCodeWarning(const TeiAllowanceCharge& A, const char* AAllowanceRule, const std::string& ALocation);
};
