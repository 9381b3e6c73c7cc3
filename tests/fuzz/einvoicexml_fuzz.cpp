// Invoice XML parsed from arbitrary bytes, written again and read back; the same bytes
// as decimal text.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "einvoice/model/zefEInvoice.Decimal.h"
#include "einvoice/syntax/zefEInvoice.Xml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  TeiDecimal d;
  if (TeiDecimal::TryParse(text, d)) {
    // What was read prints and reads back to the same value.
    TeiDecimal back;
    if (!TeiDecimal::TryParse(d.ToString(), back) || !(back == d)) std::abort();
  }
  std::unique_ptr<TeiXmlDocument> doc;
  try {
    doc = TeiXmlDocument::Parse(std::span<const uint8_t>(data, size));
  } catch (const EeiXmlError&) {
    return 0;
  }
  // Whatever was read is written as XML that reads again, as long as its names are XML
  // names: the reader does not check names, and a local name such as "a:b" (read from
  // ":a:b") or "?x" cannot be written back as one.
  auto plainName = [](const std::string& s) {
    if (s.empty() || s[0] == '-' || s[0] == '.' || (s[0] >= '0' && s[0] <= '9')) return false;
    for (unsigned char c : s)
      if (!(c >= 0x80 || std::isalnum(c) || c == '_' || c == '-' || c == '.')) return false;
    return true;
  };
  bool plain = true;
  std::vector<const TeiXmlNode*> stack{doc->Root()};
  while (!stack.empty() && plain) {
    const TeiXmlNode* n = stack.back();
    stack.pop_back();
    plain = plainName(n->LocalName());
    for (const auto& a : n->Attributes()) plain = plain && plainName(a.LocalName);
    for (int32_t i = 0; i < n->Count(); ++i) stack.push_back(n->GetChild(i));
  }
  for (bool indent : {false, true}) {
    if (!plain) break;
    const std::string out = doc->SaveToString(indent);
    try {
      (void)TeiXmlDocument::ParseString(out);
    } catch (const EeiXmlError&) {
      std::abort();
    }
  }
  return 0;
}
