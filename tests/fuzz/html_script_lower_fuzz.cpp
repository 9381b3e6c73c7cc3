// Helper bodies lowered into one expression, and one reference scan over a small known array
// and rest object. Inputs are cut to 16 KB so that the fuzzer explores shapes, not sizes; the
// hostile sizes have tests of their own. Lines starting with "%%" separate bodies.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.h"
#include "tests/fuzz/HtmlFuzzText.h"

namespace {

constexpr size_t kFuzzMaxBody = 16384;

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

void LowerBody(const std::u16string& ABody) {
  std::u16string expression;
  if (TryLowerBodyToExpression(ABody, u"e", expression)) {
    // A lowered body is one expression within the bound, never the sentinel.
    Check(expression.size() <= kLoweringMaxText || expression.size() <= ABody.size());
    Check(expression.find(kLoweringUnsupported) == std::u16string::npos);
  }
  static const std::vector<std::u16string> kArray = {u"1", u"'a'", u"x + 1"};
  static const std::vector<std::u16string> kRest = {kLoweringObjectRest, u"a", u"1", u"b", u"'b'"};
  for (const auto* elements : {&kArray, &kRest}) {
    std::u16string text;
    if (LowerLocalArrayReferences(ABody, u"xs", *elements, true, text))
      Check(text.size() <= ABody.size() + kLoweringMaxText);
    else
      Check(text.empty());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > kFuzzMaxBody) return 0;
  const std::u16string text = zef::test::fuzz::DecodeHtmlFuzzText(data, size);
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(u"\n%%", start);
    if (end == std::u16string::npos) end = text.size();
    std::u16string body = text.substr(start, end - start);
    if (body.starts_with(u"%%")) {
      const size_t line = body.find(u'\n');
      body.erase(0, line == std::u16string::npos ? body.size() : line + 1);
    }
    LowerBody(body);
    start = end + 1;
  }
  return 0;
}
