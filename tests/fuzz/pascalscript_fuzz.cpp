// Script text lexed and parsed; every failure must be a compile error, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pascalscript/zefPascalScript.Parser.h"
#include "platform/rtl/zefRtl.Unicode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  std::u16string source = Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
  try {
    TzpsParser parser(source);
    std::unique_ptr<TzpsProgram> program = parser.Parse();
    for (auto& [name, value] : program->Consts) (void)value.AsString();
    (void)program->FindRoutine(u"main");
  } catch (const EzpsCompileError&) {
  }
  return 0;
}
