// Small PDFs whose pages show given text lines (Helvetica, WinAnsi bytes), and the hybrid
// invoice made of such a PDF with an invoice XML attached as factur-x.xml.
#pragma once

#include <string>
#include <vector>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/write/zefPdf.Attachments.h"
#include "tests/common/TestSupport.h"

namespace zef::test {

// One page per entry, each line 14 points below the previous one.
inline std::string TextPdf(const std::vector<std::vector<std::string>>& APages) {
  std::vector<std::string> objs = {"<</Type /Catalog /Pages 2 0 R>>", "",
                                   "<</Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding>>"};
  std::string kids;
  for (size_t p = 0; p < APages.size(); ++p) {
    const size_t pageObj = objs.size() + 1;
    std::string content = "BT /F1 10 Tf 14 TL 50 800 Td\n";
    for (const std::string& line : APages[p]) content += PdfLiteral(line) + " Tj T*\n";
    content += "ET";
    objs.push_back("<</Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources <</Font <</F1 3 0 R>>>> "
                   "/Contents " + std::to_string(pageObj + 1) + " 0 R>>");
    objs.push_back("<</Length " + std::to_string(content.size()) + ">>\nstream\n" + content + "\nendstream");
    kids += std::to_string(pageObj) + " 0 R ";
  }
  objs[1] = "<</Type /Pages /Kids [" + kids + "] /Count " + std::to_string(APages.size()) + ">>";
  return MakePdf(objs);
}

inline std::string HybridPdf(const std::vector<std::vector<std::string>>& APages, const std::string& AXml) {
  const std::string pdf = TextPdf(APages);
  auto doc = TpdfDocument::LoadFromBytes(TBytes(pdf.begin(), pdf.end()), "");
  PdfAddAttachment(doc.get(), "factur-x.xml", TBytes(AXml.begin(), AXml.end()), "text/xml", "", afrAlternative, true);
  const TBytes out = doc->SaveToBytes();
  return std::string(out.begin(), out.end());
}

}  // namespace zef::test
