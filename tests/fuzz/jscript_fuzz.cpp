// Form scripts from arbitrary bytes: tokens, tree and a run on a small budget.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pdf/script/zefPdf.JScript.h"
#include "platform/rtl/zefRtl.Unicode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  std::u16string src = Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
  try {
    TjsLexer lex(src);
    for (size_t i = 0; i <= src.size() + 1; ++i)
      if (lex.Next().Kind == tkEof) break;
  } catch (const Exception&) {
  }
  TjsEngine engine;
  // Small limits keep each input fast; the limits themselves are what is under test.
  engine.SetMaxSteps(20000);
  engine.SetMaxMemory(int64_t(8) << 20);
  try {
    TjsParser parser(&engine, src);
    (void)JsDumpTree(parser.Program_());
  } catch (const Exception&) {
  }
  try {
    TjsValue v = engine.Eval(src);
    (void)v.ToStr();
  } catch (const Exception&) {
  }
  return 0;
}
