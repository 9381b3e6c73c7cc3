// The showcase's output folder as the arguments name it; the run itself is judged by
// scripts/showcase-check after the tests.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/window/zefPDFApp.Showcase.h"
#include "platform/rtl/zefRtl.Files.h"

TEST(Showcase, OutputFolder) {
  const std::string cwd = std::filesystem::current_path().string();
  struct {
    std::vector<std::string> Args;
    std::string Folder;
  } const cases[] = {
      {{"zefPDF", "--screenshots"}, PrivateTempFolder() + "/zefPDF-screenshots/"},
      {{"zefPDF", "--SCREENSHOTS=\"/tmp/a b\""}, "/tmp/a b/"},
      {{"zefPDF", "--screenshots=/tmp/x", "--screenshots=/tmp/y/"}, "/tmp/y/"},
      {{"zefPDF", "--screenshots=rel/../bilder"}, cwd + "/bilder/"},
      // The program's own path is no argument.
      {{"--screenshots=/tmp/z"}, PrivateTempFolder() + "/zefPDF-screenshots/"},
  };
  for (const auto& c : cases) EXPECT_EQ(ZpShowcaseFolder(c.Args), c.Folder) << c.Args.back();
}
