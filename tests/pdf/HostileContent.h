// Crafted content that every reader of content streams must end on within its limits: deep
// and cyclic forms, fan-out, operands by the hundred thousand, unbalanced q/Q, broken inline images.
#pragma once

#include <string>
#include <vector>

#include "tests/common/TestSupport.h"

namespace zef::test {

struct THostileContent {
  const char* Name;
  std::string File;
};

// A page (object 3) with content AContent, Helvetica as /F1 (object 4) and the forms given,
// objects 6 on, each named /X<i> in the page's and in every form's resources.
inline std::string HostileContentFile(const std::string& AContent, const std::vector<std::string>& AForms) {
  auto stream = [](const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
  };
  std::string names;
  for (size_t i = 0; i < AForms.size(); ++i) names += "/X" + std::to_string(i) + " " + std::to_string(6 + i) + " 0 R ";
  const std::string res = "<< /Font << /F1 4 0 R >> /XObject << " + names + ">> >>";
  std::vector<std::string> objs = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources " + res + " /Contents 5 0 R >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", stream("", AContent)};
  for (const std::string& f : AForms)
    objs.push_back(stream("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Resources " + res, f));
  return MakePdf(objs);
}

inline std::vector<THostileContent> HostileContentFiles() {
  const std::string text = "BT /F1 12 Tf 10 10 Td (Hallo) Tj ET 0 0 10 10 re f 0 5 m 100 5 l S ";
  std::vector<THostileContent> files;
  // Two hundred forms, each drawing the next.
  std::vector<std::string> chain;
  for (int i = 0; i < 200; ++i) chain.push_back("q 1 0 0 1 0.1 0.1 cm " + text + "/X" + std::to_string(i + 1) + " Do Q");
  files.push_back({"deep forms", HostileContentFile("/X0 Do", chain)});
  // A form drawing itself, and two drawing each other.
  files.push_back({"cycles", HostileContentFile("/X0 Do /X1 Do", {text + "/X0 Do", text + "/X2 Do", text + "/X1 Do"})});
  // Each form draws the next one twice: 2^24 walks without a budget.
  std::vector<std::string> fan;
  for (int i = 0; i < 24; ++i) {
    const std::string next = "/X" + std::to_string(i + 1) + " Do ";
    fan.push_back(text + next + next);
  }
  fan.push_back(text);
  files.push_back({"fan-out", HostileContentFile("/X0 Do", fan)});
  // Operands by the hundred thousand, before an operator and at the end without one.
  std::string many;
  for (int i = 0; i < 100000; ++i) many += "1 ";
  std::string strings;
  for (int i = 0; i < 20000; ++i) strings += "(a) ";
  files.push_back(
      {"operands", HostileContentFile(many + "cm BT /F1 12 Tf " + strings + "Tj [" + strings + "] TJ ET " + many, {})});
  // Restores without saves, saves without restores, in the page and in a form.
  std::string unbalanced;
  for (int i = 0; i < 5000; ++i) unbalanced += "Q ";
  for (int i = 0; i < 6000; ++i) unbalanced += "q ";
  files.push_back(
      {"unbalanced q/Q", HostileContentFile(unbalanced + text + "/X0 Do " + text, {"q q q " + text + unbalanced})});
  // Inline images cut short, without data, or with nonsense sizes.
  files.push_back({"inline images",
                   HostileContentFile("q BI /W 0 /H -5 /BPC 99 ID EI Q BI ID\nEI BI /W 100000 /H 100000 /BPC 8 /CS "
                                      "/RGB /F /Fl ID \x01\x02 EI " + text + "BI /W 100 /H 100 /BPC 8 /CS /RGB ID \x01\x02",
                                      {})});
  return files;
}

}  // namespace zef::test
