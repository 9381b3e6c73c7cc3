// Script text lexed, parsed, checked and run under small limits; every failure must
// be an engine error, never a crash, hang or runaway allocation.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pascalscript/zefPascalScript.Compiler.h"
#include "pascalscript/zefPascalScript.Interpreter.h"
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
    TzpsHostRegistry host, std;
    auto sink = [](const std::vector<TzpsValue>& a) {
      for (const TzpsValue& v : a) (void)v.AsString();
      return TzpsValue::Null();
    };
    std.AddFunction(u"WriteLn", 0, -1, sink, true);
    std.AddFunction(u"Write", 0, -1, sink, true);
    TzpsCompiler(program.get(), &host, &std).Compile();
    TzpsInterpreter interp(program.get(), &host, &std);
    interp.MaxSteps = 20000;
    interp.MaxBytes = 16 << 20;
    interp.RunMain();
  } catch (const EzpsError&) {
  }
  return 0;
}
