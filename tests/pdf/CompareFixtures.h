// Small documents for the comparison tests: pages of text lines in Helvetica, optionally
// with extra raw content (rectangles, an image) and a page rotation.
#pragma once

#include <string>
#include <vector>

#include "tests/common/TestSupport.h"

namespace zef::test {

struct TFixPage {
  std::vector<std::string> Lines;  // WinAnsi bytes; one text line each
  std::string Extra;               // raw content after the text ("/Im1 Do" draws the image)
  double Width = 595, Height = 842;
  int Rotate = 0;
  std::string PageEntries;  // more entries of the page dictionary
};

// Object 3 is the font, object 4 a 4 x 4 grey image; then a page and its content per page.
inline std::string CompareFixture(const std::vector<TFixPage>& APages) {
  std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                   "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
                                   "<< /Type /XObject /Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceGray "
                                   "/BitsPerComponent 8 /Length 16 >>\nstream\n" +
                                       std::string(16, '\x40') + "\nendstream"};
  std::string kids;
  for (size_t p = 0; p < APages.size(); ++p) {
    const TFixPage& page = APages[p];
    const int pageNum = static_cast<int>(objs.size()) + 1;
    kids += std::to_string(pageNum) + " 0 R ";
    std::string content;
    if (!page.Lines.empty()) {
      content = "BT /F1 11 Tf 14 TL 56 " + std::to_string(static_cast<int>(page.Height) - 60) + " Td\n";
      for (size_t i = 0; i < page.Lines.size(); ++i) content += (i ? "T* " : "") + PdfLiteral(page.Lines[i]) + " Tj\n";
      content += "ET\n";
    }
    content += page.Extra;
    objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(page.Width) + " " +
                   std::to_string(page.Height) + "] /Rotate " + std::to_string(page.Rotate) + " " + page.PageEntries +
                   " /Resources << /Font << /F1 3 0 R >> /XObject << /Im1 4 0 R >> >> /Contents " +
                   std::to_string(pageNum + 1) + " 0 R >>");
    objs.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  }
  objs[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(APages.size()) + " >>";
  return MakePdf(objs, "/Root 1 0 R");
}

// One page per group of at most 50 lines.
inline std::vector<TFixPage> LinePages(const std::vector<std::string>& ALines) {
  std::vector<TFixPage> pages;
  for (size_t i = 0; i < ALines.size(); i += 50)
    pages.push_back({std::vector<std::string>(ALines.begin() + i, ALines.begin() + std::min(ALines.size(), i + 50))});
  if (pages.empty()) pages.push_back({});
  return pages;
}

}  // namespace zef::test
