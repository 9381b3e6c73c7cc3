// zefpdf_layout_dump: the block list of an HTML file at a width, as JSON on standard output, to
// look at what the layout engine makes of a help page or a mail. Not shipped.
//   zefpdf_layout_dump page.html [width] [css width]
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "platform/rtl/zefRtl.Unicode.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4 || std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help") {
    (argc < 2 || argc > 4 ? std::cerr : std::cout) << "usage: zefpdf_layout_dump page.html|- [viewport width, default 800] [css width]\n"
                 "  prints the layout blocks of the HTML file (UTF-8) as JSON\n";
    return argc < 2 || argc > 4 ? 2 : 0;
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
  float width = 800, css = 0;
  try {
    if (argc > 2) width = std::stof(argv[2]);
    if (argc > 3) css = std::stof(argv[3]);
  } catch (const std::exception&) {
    std::cerr << "the width must be a number\n";
    return 2;
  }
  if (!(width > 0) || width > 100000) {
    std::cerr << "the width must be between 0 and 100000\n";
    return 2;
  }
  try {
    std::cout << HtmlLayoutBlocksJson(*BuildHtmlLayoutCached(Utf8ToUtf16(text), u"", width, css)) << "\n";
  } catch (const std::exception& e) {
    std::cerr << "layout failed: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
