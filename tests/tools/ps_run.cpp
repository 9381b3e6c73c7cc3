// Runs a script file through the script engine and prints its output; on an error
// prints the message to stderr and exits with 1 (run by hand:
// build/tests/zefpdf_ps_run file.pas).
#include <fstream>
#include <iostream>
#include <sstream>

#include "pascalscript/zefPascalScript.Engine.h"
#include "platform/rtl/zefRtl.Unicode.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "Aufruf: zefpdf_ps_run Skript.pas\n";
    return 2;
  }
  std::ifstream f(argv[1], std::ios::binary);
  if (!f) {
    std::cerr << "Datei nicht lesbar: " << argv[1] << "\n";
    return 2;
  }
  std::stringstream ss;
  ss << f.rdbuf();
  TzefPascalScript engine;
  engine.OnOutput = [](TzefPascalScript&, const std::u16string& line) { std::cout << Utf16ToUtf8(line) << "\n"; };
  engine.SetScriptText(Utf8ToUtf16(ss.str()));
  bool ok = engine.Run();
  if (!engine.PendingOutput().empty()) std::cout << Utf16ToUtf8(engine.PendingOutput()) << "\n";
  if (!ok) {
    std::cerr << engine.LastError().FullMessage << "\n";
    return 1;
  }
  return 0;
}
