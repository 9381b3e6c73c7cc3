// A host for panel tests: it hands out the document and view the test sets and records what
// the panels send.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "app/zefPDFApp.Panels.h"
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

}  // namespace zef::test
