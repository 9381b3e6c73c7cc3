// A host for panel tests: it hands out the document and view the test sets and records what
// the panels send.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "app/zefPDFApp.Panels.h"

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

}  // namespace zef::test
