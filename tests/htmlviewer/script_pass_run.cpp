// zefpdf_script_pass: runs the internal startup-script pass over an HTML file, as a document
// prepared with scripts on would, and prints the diagnostic line and then the output HTML. Not
// shipped.
//   zefpdf_script_pass page.html|- [delay ms, default 1200] [viewport width, default 800]
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.h"
#include "platform/rtl/zefRtl.Unicode.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4 || std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help") {
    const bool bad = argc < 2 || argc > 4;
    (bad ? std::cerr : std::cout) << "usage: zefpdf_script_pass page.html|- [delay ms, default 1200] "
                                     "[viewport width, default 800]\n"
                                     "  prints the pass's diagnostic line, then the HTML it gives back\n";
    return bad ? 2 : 0;
  }
  std::string text;
  if (std::string(argv[1]) != "-") {
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
      std::cerr << "cannot read " << argv[1] << "\n";
      return 2;
    }
    text.assign(std::istreambuf_iterator<char>(in), {});
  } else {
    text.assign(std::istreambuf_iterator<char>(std::cin), {});
  }
  THtmlViewerPrepareOptions options = DefaultPipelineOptions(800);
  try {
    if (argc > 2) options.JavaScriptDelayMs = std::stoi(argv[2]);
    if (argc > 3) options.ViewportWidth = std::stof(argv[3]);
  } catch (const std::exception&) {
    std::cerr << "the delay and the width must be numbers\n";
    return 2;
  }
  options.EnableJavaScriptEngine = true;
  options.JavaScriptEngine = hjseInternal;
  THtmlViewerJavaScriptResult result;
  RunInternalJavaScriptPass(Utf8ToUtf16(text), options, result);
  std::cout << Utf16ToUtf8(result.DiagnosticText) << "\n" << Utf16ToUtf8(result.OutputHtml);
  return 0;
}
