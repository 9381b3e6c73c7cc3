// The XFA packet tree: parse, write, parse the written text again and write it once more;
// the second round must give the same text. SOM look-ups run on the data root.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pdf/forms/zefPdf.Xfa.h"

using namespace zef::pdf::xfa;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  const std::string_view x(reinterpret_cast<const char*>(data), size);
  auto doc = XfaParse(x);
  const std::string once = XfaToXml(doc.get());
  const std::string twice = XfaToXml(XfaParse(once).get());
  if (XfaToXml(XfaParse(twice).get()) != twice) std::abort();
  if (TXNode* root = XfaDataRoot(doc.get())) {
    (void)root->InnerText();
    (void)XfaFindBySom(root, XfaSplitSom(std::string(root->LocalName()) + ".b[1].#s.c"));
    root->SetInnerText("a<&>");
  }
  (void)XfaToXml(doc.get());
  (void)XfaDecodeEntities(x);
  return 0;
}
