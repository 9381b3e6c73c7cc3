// PDF/A findings as text and the validation of one part.
#include "pdf/zefPdf.PdfA.h"

#include "pdf/zefPdf.PdfAConvert.h"
#include "pdf/zefPdf.PdfAValidate.h"

// Test numbers start at 1, so a smaller value yields the bare clause: "6.1.2" with Test 3 gives
// "6.1.2-3", with Test 0 just "6.1.2".
std::string TpdfAIssue::Rule() const {
  if (Test < 1) return Clause;
  return Clause + "-" + std::to_string(Test);
}

std::string PdfAIssuesText(const std::vector<TpdfAIssue>& AIssues) {
  std::string out;
  for (const TpdfAIssue& i : AIssues) out += i.Clause + ": " + i.Message + "\n";
  return out;
}

std::vector<TpdfAIssue> PdfValidateAPart(TpdfDocument* ADocument, int32_t APart) {
  // Part 4 is checked without a conformance level by default, the others at level B. The
  // document's own claim replaces this only when its part equals APart: a 2U claim is checked as
  // 2U for part 2, but as 3B for part 3.
  TpdfAFlavour flavour = TpdfAFlavour::Make(APart, APart == 4 ? u'\0' : u'B');
  TpdfAFlavour claimed;
  if (PdfClaimedA(ADocument, claimed) && claimed.Part == APart) flavour = claimed;
  return PdfValidateA(ADocument, flavour);
}

void PdfMakeA(TpdfDocument* ADocument, const TpdfAOptions& AOptions) {
  char16_t level = AOptions.Part == 4 ? u'\0' : u'B';
  // Only the first character counts. The cast keeps a byte above 0x7F from being sign-extended.
  if (!AOptions.Conformance.empty()) level = static_cast<unsigned char>(AOptions.Conformance[0]);
  TpdfAConvertOptions options = TpdfAConvertOptions::Create(TpdfAFlavour::Make(AOptions.Part, level));
  options.XmpExtra = AOptions.XmpExtra;
  options.Producer = AOptions.Producer;
  PdfConvertAWith(ADocument, options);
}
