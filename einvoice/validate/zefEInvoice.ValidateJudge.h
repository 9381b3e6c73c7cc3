// What the judges of the UBL and the CII document share: the findings they collect, the
// arithmetic of the binding (cents rounded half up, the tolerance of 1.00, rates that round to
// zero), decimal places of a text and the code-list lookup; both syntaxes word their rules the
// same way, only the paths differ.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "einvoice/model/zefEInvoice.CodeLists.h"
#include "einvoice/model/zefEInvoice.Decimal.h"
#include "einvoice/validate/zefEInvoice.Validate.h"
#include "einvoice/syntax/zefEInvoice.Xml.h"

namespace zefEiJudge {

// Rounded to cents, half up (towards plus infinity) as the binding's arithmetic rounds.
inline TeiDecimal Cents(const TeiDecimal& AValue) {
  TeiDecimal r = AValue.Round(2);
  if (AValue.Sign() < 0 && (AValue - r).Abs() == TeiDecimal::Create(5, 3)) r = r + TeiDecimal::Create(1, 2);
  return r;
}

// Rounded to ADecimals, half up (towards plus infinity) as the binding's round() does.
inline TeiDecimal RoundHalfUp(const TeiDecimal& AValue, int32_t ADecimals) {
  TeiDecimal r = AValue.Round(ADecimals);
  if (AValue.Sign() < 0 && r < AValue && (AValue - r) * TeiDecimal::FromInt(2) == TeiDecimal::Create(1, ADecimals))
    r = r + TeiDecimal::Create(1, ADecimals);
  return r;
}

// Rounded half up to a whole number, zero: -0.5 <= x < 0.5.
inline bool RoundsToZero(const TeiDecimal& AValue) {
  const TeiDecimal half = TeiDecimal::Create(5, 1);
  return AValue.Compare(half.Negate()) >= 0 && AValue.Compare(half) < 0;
}

inline std::string_view TrimmedView(std::string_view S) {
  while (!S.empty() && static_cast<unsigned char>(S.front()) <= 32) S.remove_prefix(1);
  while (!S.empty() && static_cast<unsigned char>(S.back()) <= 32) S.remove_suffix(1);
  return S;
}

inline int DecimalsOf(std::string_view AText) {
  const size_t dot = AText.find('.');
  return dot == std::string_view::npos ? 0 : int(AText.size() - dot - 1);
}

// The value of an attribute without namespace, as a view into the node; empty when missing.
inline std::string_view AttrView(const TeiXmlNode* ANode, std::string_view ALocal) {
  if (ANode)
    for (const TeiXmlAttribute& a : ANode->Attributes())
      if (a.LocalName == ALocal && a.NamespaceURI.empty()) return a.Value;
  return {};
}

// Equal to an upper-case ASCII word with ASCII letters of either case.
inline bool IsWordNoCase(std::string_view AText, std::string_view AUpper) {
  if (AText.size() != AUpper.size()) return false;
  for (size_t i = 0; i < AText.size(); ++i) {
    const char c = AText[i] >= 'a' && AText[i] <= 'z' ? char(AText[i] - 32) : AText[i];
    if (c != AUpper[i]) return false;
  }
  return true;
}

// The family of a category code in rule ids; nullptr for codes without category rules.
inline const char* FamilyOf(std::string_view ACode) {
  static const std::pair<std::string_view, const char*> kFamilies[] = {
      {"S", "S"}, {"Z", "Z"}, {"E", "E"}, {"AE", "AE"}, {"K", "IC"}, {"G", "G"}, {"O", "O"}, {"L", "AF"}, {"M", "AG"}};
  for (const auto& [Code, Family] : kFamilies)
    if (Code == ACode) return Family;
  return nullptr;
}

// The findings of one judge run and the ways rules add them.
class TJudgeBase {
 public:
  std::vector<TeiFinding> Out;

 protected:
  void Fail(std::string_view ARule, std::string_view AText, const char* ATerm, std::string_view ALocation = {},
            TeiSeverity ASeverity = svError) {
    Out.push_back({std::string(ARule), ASeverity, std::string(AText), ATerm, std::string(ALocation)});
  }
  void Require(bool ACondition, std::string_view ARule, std::string_view AText, const char* ATerm,
               std::string_view ALocation = {}) {
    if (!ACondition) Fail(ARule, AText, ATerm, ALocation);
  }
  static std::string LineLoc(size_t AIndex) { return "BG-25[" + std::to_string(AIndex + 1) + "]"; }
  static std::string VatLoc(size_t AIndex) { return "BG-23[" + std::to_string(AIndex + 1) + "]"; }

  // A difference of 1.00 or more (or none computable) is an error; a smaller one is tolerated
  // with a warning.
  void Tolerate(const TeiDecimal& ADifference, const char* ARule, const std::string& AText, const char* ATerm,
                const std::string& ALoc) {
    if (ADifference.HasValue() && ADifference.IsZero()) return;
    if (!ADifference.HasValue() || ADifference.Abs().Compare(TeiDecimal::FromInt(1)) >= 0)
      Fail(ARule, AText, ATerm, ALoc);
    else
      Fail(ARule, AText + " (Abweichung unter 1,00, toleriert)", ATerm, ALoc, svWarning);
  }

  void Code(TeiCodeList AList, std::string_view AValue, const char* ARule, const char* ATerm,
            const std::string& ALoc = "") {
    if (EiInCodeList(AList, AValue)) return;
    Fail(ARule, "\"" + std::string(AValue) + "\" ist kein gültiger Wert der Liste " + EiCodeListName(AList) + ".",
         ATerm, ALoc);
  }

  // Decimal places of an amount's text beyond two.
  void DecText(const std::string& AText, const char* ARule, const char* ATerm, const std::string& ALoc = "") {
    if (DecimalsOf(AText) > 2)
      Fail(ARule, "Höchstens zwei Nachkommastellen erlaubt (" + AText + ").", ATerm, ALoc);
  }
};

}  // namespace zefEiJudge
