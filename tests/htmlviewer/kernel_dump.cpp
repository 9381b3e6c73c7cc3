// zefpdf_kernel_dump: a block list in JSON (file argument or standard input) becomes the layout
// kernel in JSON on standard output, to look at what the kernel makes of a page. Not shipped.
//   zefpdf_kernel_dump blocks.json [width]
// The input is {"width": 800, "blocks": [{"Kind": "Paragraph", "SourceNodePath": "p[0]", ...}]};
// see tests/htmlviewer/HtmlKernelJson.h for the fields read.
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "tests/htmlviewer/HtmlKernelJson.h"

int main(int argc, char** argv) {
  if (argc > 3 || (argc > 1 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help"))) {
    std::cerr << "usage: zefpdf_kernel_dump [blocks.json|-] [viewport width]\n"
                 "  reads {\"width\": 800, \"blocks\": [{\"Kind\": \"Paragraph\", \"SourceNodePath\": \"p[0]\", ...}]}\n"
                 "  and prints the layout kernel (constraint spaces, fragments, block to fragment map) as JSON\n";
    return argc > 3 ? 2 : 0;
  }
  std::string text;
  if (argc > 1 && std::string(argv[1]) != "-") {
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
      std::cerr << "cannot read " << argv[1] << "\n";
      return 2;
    }
    text.assign(std::istreambuf_iterator<char>(in), {});
  } else {
    text.assign(std::istreambuf_iterator<char>(std::cin), {});
  }
  std::vector<THtmlLayoutBlock> blocks;
  float width = 800;
  std::string error;
  if (!zef::test::html::ReadKernelBlocksJson(text, blocks, width, error)) {
    std::cerr << "bad block list: " << error << "\n";
    return 1;
  }
  if (argc > 2) width = std::stof(argv[2]);
  std::cout << zef::test::html::KernelToJson(BuildLayoutKernel(blocks, width)) << "\n";
  return 0;
}
