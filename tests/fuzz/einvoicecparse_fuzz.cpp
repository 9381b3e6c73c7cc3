// The signature tree's parser from arbitrary bytes, then every canonical form of what it
// read. Only the parser's own errors may leave it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "einvoice/sign/zefEInvoice.Sign.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  std::unique_ptr<TCDoc> doc;
  try {
    doc = CParse(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const Exception&) {
    return 0;
  }
  for (TeiC14nMethod m : {ecInclusive, ecInclusiveComments, ecExclusive, ecExclusiveComments}) {
    (void)CCanonBytes(*doc, m, nullptr, nullptr, {});
    (void)CCanonBytes(*doc, m, nullptr, doc->Root, {u"", u"p"});
  }
  (void)CPrefixList(doc->Root);
  (void)CFindById(doc->Root, u"a");
  (void)CTextOf(doc->Root);
  return 0;
}
