// PDF/A findings as text and the validation of one part.
#include "pdf/pdfa/zefPdf.PdfA.h"

#include <charconv>

#include "pdf/pdfa/zefPdf.PdfAConvert.h"
#include "pdf/pdfa/zefPdf.PdfAValidate.h"
#include "platform/rtl/zefRtl.Translate.h"

// Turns raw validator hits into a counted list of findings, renders that list as text, and maps a
// part number or an option record onto the flavour-based validator and converter. PdfAddIssue
// keeps list and index in step: the index stores positions, so entries must not be erased or
// reordered while the same index is in use.
std::string TpdfAIssue::Rule() const {
  if (Test < 1) return Clause;
  return Clause + "-" + std::to_string(Test);
}

void PdfAddIssue(std::vector<TpdfAIssue>& AIssues, std::unordered_map<std::string, int32_t>& AIndex,
                 const std::string& ARule, const std::string& AMessage, int32_t ACount) {
  if (auto it = AIndex.find(ARule); it != AIndex.end()) {
    AIssues[it->second].Count += ACount;
    return;
  }
  TpdfAIssue issue;
  // Rule "6.2.11.4.1-2" gives Clause "6.2.11.4.1" and Test 2; "6.1-2x" gives Test 0, because the
  // number must reach the end of the id.
  const size_t dash = ARule.rfind('-');
  issue.Clause = dash == std::string::npos ? ARule : ARule.substr(0, dash);
  if (dash != std::string::npos) {
    const char* first = ARule.data() + dash + 1;
    const char* last = ARule.data() + ARule.size();
    int32_t test = 0;
    const auto [end, ec] = std::from_chars(first, last, test);
    issue.Test = (ec == std::errc() && end == last) ? test : 0;
  }
  issue.Message = AMessage;
  issue.Count = ACount;
  // The size before push_back is the position the new entry gets.
  AIndex.emplace(ARule, static_cast<int32_t>(AIssues.size()));
  AIssues.push_back(std::move(issue));
}

std::string PdfAIssuesText(const std::vector<TpdfAIssue>& AIssues) {
  std::string out;
  for (const TpdfAIssue& i : AIssues) out += i.Clause + ": " + RtlTr(i.Message) + "\n";
  return out;
}

std::vector<TpdfAIssue> PdfValidateAPart(TpdfDocument* ADocument, int32_t APart) {
  TpdfAFlavour flavour = TpdfAFlavour::Make(APart, APart == 4 ? u'\0' : u'B');
  TpdfAFlavour claimed;
  if (PdfClaimedA(ADocument, claimed) && claimed.Part == APart) flavour = claimed;
  return PdfValidateA(ADocument, flavour);
}

void PdfMakeA(TpdfDocument* ADocument, const TpdfAOptions& AOptions) {
  char16_t level = AOptions.Part == 4 ? u'\0' : u'B';
  // Going through unsigned char keeps a byte above 127 from being sign-extended into a wrong
  // char16_t.
  if (!AOptions.Conformance.empty()) level = static_cast<unsigned char>(AOptions.Conformance[0]);
  TpdfAConvertOptions options = TpdfAConvertOptions::Create(TpdfAFlavour::Make(AOptions.Part, level));
  options.XmpExtra = AOptions.XmpExtra;
  options.Producer = AOptions.Producer;
  PdfConvertAWith(ADocument, options);
}
