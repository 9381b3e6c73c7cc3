// Test harness: compiles a script against a small host and runs it, with the
// output of Print(...) collected line by line.
#pragma once

#include <memory>
#include <string>

#include "pascalscript/zefPascalScript.Compiler.h"
#include "pascalscript/zefPascalScript.Interpreter.h"
#include "pascalscript/zefPascalScript.Parser.h"
#include "platform/rtl/zefRtl.Unicode.h"

struct TzpsTestRun {
  TzpsHostRegistry Host;
  TzpsHostRegistry Std;
  std::string Out;
  std::unique_ptr<TzpsProgram> Program;
  std::unique_ptr<TzpsInterpreter> Interp;

  TzpsTestRun() {
    Std.AddFunction(
        u"Print", 0, -1,
        [this](const std::vector<TzpsValue>& a) {
          for (size_t i = 0; i < a.size(); ++i) Out += (i ? " " : "") + Utf16ToUtf8(a[i].AsString());
          Out += "|";
          return TzpsValue::Null();
        },
        true);
    Std.AddFunction(u"IntToStr", 1, 1, [](const std::vector<TzpsValue>& a) {
      return TzpsValue::FromString(TzpsValue::FromInt(a[0].AsInt()).AsString());
    });
    Std.AddFunction(u"Length", 1, 1, [](const std::vector<TzpsValue>& v) {
      return TzpsValue::FromInt(v[0].Kind == zkArray ? v[0].Array()->GetCount() : static_cast<int64_t>(v[0].S.size()));
    });
    // Enough of Format for the tests: %d and %s in order, the values from an array.
    Std.AddFunction(u"Format", 2, 2, [](const std::vector<TzpsValue>& a) {
      std::u16string pat = a[0].AsString(), r;
      int32_t next = 0;
      for (size_t i = 0; i < pat.size(); ++i) {
        if (pat[i] == u'%' && i + 1 < pat.size()) {
          r += a[1].Array()->ItemPtr(next++)->AsString();
          ++i;
        } else {
          r += pat[i];
        }
      }
      return TzpsValue::FromString(r);
    });
  }

  // Parses and checks; the interpreter is ready afterwards.
  void Compile(const std::u16string& src) {
    TzpsParser p(src);
    Program = p.Parse();
    TzpsCompiler c(Program.get(), &Host, &Std);
    c.Compile();
    Interp = std::make_unique<TzpsInterpreter>(Program.get(), &Host, &Std);
  }

  // The output, or the error message after "!".
  std::string Run(const std::u16string& src) {
    try {
      Compile(src);
      Interp->RunMain();
    } catch (const EzpsError& e) {
      return Out + "!" + e.Message();
    }
    return Out;
  }
};

inline std::string U8(const std::u16string& s) { return Utf16ToUtf8(s); }
