// Business terms of invoice files: a Python lxml script prints them, the test's model side gives
// the same keys, and every printed term must equal the model read from that file.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "einvoice/model/zefEInvoice.Util.h"
#include "tests/einvoice/EInvoiceTestSupport.h"

namespace zef::test {

// Kind ('s' text, 'd' decimal, 'D' date) and value per key.
using TTerms = std::map<std::string, std::pair<char, std::string>>;

// Runs the script over the files (its output: "# FILE" then "kind key value" rows) and compares.
inline void CompareTermsWithScript(const std::string& AScript, const std::vector<std::string>& AFiles,
                                   const std::function<TTerms(const std::string&)>& AModelOf, int AMinCompared) {
  std::vector<std::string> argv{"/usr/bin/python3", EinvoiceTestDir() + "/" + AScript};
  argv.insert(argv.end(), AFiles.begin(), AFiles.end());
  const auto r = RunProgram(argv);
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  std::istringstream in(r.Output);
  std::string row, file;
  TTerms model;
  int compared = 0;
  while (std::getline(in, row)) {
    std::istringstream rs(row);
    std::string kind, key, value;
    rs >> kind >> key;
    std::getline(rs, value);
    if (!value.empty() && value[0] == ' ') value.erase(0, 1);
    if (kind == "#") {
      file = key;
      model = AModelOf(file);
      continue;
    }
    ASSERT_TRUE(model.count(key)) << file << " " << key;
    const std::string& mvalue = model[key].second;
    if (kind == "d")
      EXPECT_EQ(EiDecimalOf(value), EiDecimalOf(mvalue)) << file << " " << key << ": " << value << " vs " << mvalue;
    else
      EXPECT_EQ(value, mvalue) << file << " " << key;
    ++compared;
  }
  EXPECT_GT(compared, AMinCompared);
}

}  // namespace zef::test
