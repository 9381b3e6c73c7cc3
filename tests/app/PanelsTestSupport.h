// A host for panel tests: it hands out the document and view the test sets and records what
// the panels send.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "app/window/zefPDFApp.Panels.h"
#include "tests/common/TestSupport.h"

namespace zef::test {

class TFakeHost : public TzpHost {
 public:
  TzpDocument* Doc = nullptr;
  TzpPageView* View = nullptr;
  std::vector<std::string> Commands;
  std::vector<std::pair<std::string, TBytes>> Opened;
  std::vector<std::string> Errors;
  TzpDocument* ActiveDocument() override { return Doc; }
  TzpPageView* ActiveView() override { return View; }
  void Execute(const std::string& ACommand) override { Commands.push_back(ACommand); }
  void OpenData(const std::string& AName, const TBytes& AData) override { Opened.emplace_back(AName, AData); }
  void ShowError(const std::string& AText) override { Errors.push_back(AText); }
};

// A PDF with one page per size (width, height in points), each with a black square of a
// quarter of the page's width at its lower left corner.
inline std::string PagesPdf(const std::vector<std::pair<double, double>>& ASizes) {
  std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
  std::string kids;
  for (size_t i = 0; i < ASizes.size(); ++i) {
    const size_t page = objs.size() + 1;
    const auto num = [](double v) { return std::to_string(static_cast<long long>(v)); };
    const std::string side = num(ASizes[i].first / 4);
    const std::string content = "0 g 0 0 " + side + " " + side + " re f";
    objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + num(ASizes[i].first) + " " +
                   num(ASizes[i].second) + "] /Contents " + std::to_string(page + 1) + " 0 R >>");
    objs.push_back("<< /Length " + std::to_string(content.size()) + " >>stream\n" + content + "\nendstream");
    kids += std::to_string(page) + " 0 R ";
  }
  objs[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(ASizes.size()) + " >>";
  return MakePdf(objs);
}

inline std::string Stream(const std::string& AContent, const std::string& AExtra = "") {
  return "<< /Length " + std::to_string(AContent.size()) + AExtra + " >>stream\n" + AContent + "\nendstream";
}

// Page text under two marked sequences, a role-mapped element, a figure with alternative text.
inline std::string TaggedPdf(const std::string& ALongText) {
  const std::string content = "/P <</MCID 0>> BDC BT /F1 10 Tf 10 250 Td (" + ALongText +
                              ") Tj ET EMC /Kasten <</MCID 1>> BDC BT /F1 10 Tf 10 150 Td (Titel) Tj ET EMC";
  return MakePdf({"<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 5 0 R /MarkInfo << /Marked true >> >>",
                  "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 300] /Contents 4 0 R /StructParents 0 "
                  "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >>",
                  Stream(content), "<< /Type /StructTreeRoot /K 6 0 R /RoleMap << /Kasten /H1 >> >>",
                  "<< /Type /StructElem /S /Document /P 5 0 R /K [7 0 R 8 0 R 9 0 R] >>",
                  "<< /Type /StructElem /S /P /P 6 0 R /Pg 3 0 R /K 0 >>",
                  "<< /Type /StructElem /S /Kasten /P 6 0 R /Pg 3 0 R /K 1 >>",
                  "<< /Type /StructElem /S /Figure /P 6 0 R /Alt (Ein Bild\nmit Umbruch) >>"});
}

// Two groups, the second nested under the first, a label with a third group below it; a red
// square on the page belongs to the first group.
inline std::string LayeredPdf() {
  return MakePdf({"<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R 6 0 R 7 0 R] "
                  "/D << /Order [5 0 R [6 0 R] [(Gruppe) 7 0 R]] >> >> >>",
                  "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
                  "/Resources << /Properties << /L1 5 0 R >> >> >>",
                  Stream("/OC /L1 BDC 1 0 0 rg 0 0 100 100 re f EMC"), "<< /Type /OCG /Name (Oben) >>",
                  "<< /Type /OCG /Name (Unten) >>", "<< /Type /OCG /Name (Dritte) >>"});
}

// Two pages: a link, a form field, a pop-up and a note on the first, a highlight with two
// lines of contents and an author on the second.
inline std::string CommentsPdf() {
  return MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Annots [5 0 R 6 0 R 7 0 R 8 0 R] >>",
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Annots [9 0 R] >>",
                "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] >>",
                "<< /Type /Annot /Subtype /Widget /Rect [0 0 10 10] /FT /Tx /T (feld) >>",
                "<< /Type /Annot /Subtype /Popup /Rect [0 0 10 10] >>",
                "<< /Type /Annot /Subtype /Text /Rect [20 300 40 320] >>",
                "<< /Type /Annot /Subtype /Highlight /Rect [10 200 100 220] /QuadPoints [10 220 100 220 10 200 100 200] "
                "/Contents (Zeile eins\\r\\nZeile zwei) /T (Anna) >>"});
}

}  // namespace zef::test
