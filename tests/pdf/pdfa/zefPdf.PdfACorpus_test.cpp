// The PDF/A and PDF/UA validators over the veraPDF corpus, read in place: a "pass" file must
// come out clean and a "fail" file must carry the rule it tests, for the rules we check. A
// PDF/A fail file's rule comes from its own outline ("expected message: ..."), read by the kinds
// of finding below, else from its name (a PDF/UA fail file's from its outline's wording where a
// kind reads it, else from its name); a rule the clause table has no row for is not checked
// and tests/fixtures/pdf/verapdf_unchecked.tsv names it with the reason. The test fails below the
// bars of each variant. The window and the command line check a document in its saved form: a
// PDF/A verdict may change there only by the file syntax that saving rewrites.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>

#include "pdf/access/zefPdf.PdfUA2Validate.h"
#include "pdf/access/zefPdf.PdfUAValidate.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/pdfa/zefPdf.PdfAValidate.h"
#include "pdf/write/zefPdf.Outline.h"
#include "platform/rtl/zefRtl.Hash.h"
#include "tests/common/TestSupport.h"

namespace zefPdf_PdfACorpus_test {

namespace fs = std::filesystem;

namespace {

const std::string kCorpus = "/work/shared/data/verapdf-dev";

// "veraPDF test suite 6-1-12-t02-fail-a.pdf" tests rule 6.1.12-2, "7.1-t03-fail-a.pdf" rule 7.1-3.
bool RuleOfName(const std::string& AName, std::string& ARule, bool& APass) {
  std::string name = AName;
  if (name.starts_with("veraPDF test suite ")) name.erase(0, 19);
  const size_t t = name.find("-t");
  if (t == std::string::npos || t == 0) return false;
  size_t digits = t + 2;
  while (digits < name.size() && std::isdigit(static_cast<unsigned char>(name[digits]))) ++digits;
  if (digits == t + 2) return false;
  const std::string rest = name.substr(digits);
  if (!rest.starts_with("-pass-") && !rest.starts_with("-fail-")) return false;
  APass = rest.starts_with("-pass-");
  std::string clause = name.substr(0, t);
  // PDF/A names write the clause with dashes, PDF/UA names with dots.
  std::replace(clause.begin(), clause.end(), '-', '.');
  ARule = clause + "-" + std::to_string(std::stoi(name.substr(t + 2, digits - t - 2)));
  return true;
}

// The corpus in two halves by the first hex digit of the MD5 of the file name (even, odd), so
// that agreement is also measured on files a change was not tried on.
int HalfOf(const std::string& AName) {
  const TBytes d = MD5(std::span(reinterpret_cast<const uint8_t*>(AName.data()), AName.size()));
  return (d[0] >> 4) % 2;
}

struct THalf {
  // Verdict: pass files clean and fail files with any finding, unchecked rules included.
  int Agree = 0, Files = 0, Verdict = 0, Judged = 0;
  double Share() const { return Files ? 100.0 * Agree / Files : 100; }
  double VerdictShare() const { return Judged ? 100.0 * Verdict / Judged : 100; }
};

struct TTally {
  THalf Halves[2];
  int PassClean = 0, Pass = 0, FailRule = 0, Fail = 0, Unchecked = 0;
  std::vector<std::string> Wrong;  // what did not agree, for the failure message
  std::vector<std::string> Saved;  // files whose verdict changes when checked in their saved form

  double PassShare() const { return Pass ? 100.0 * PassClean / Pass : 100; }
  double FailShare() const { return Fail ? 100.0 * FailRule / Fail : 100; }
};

// The corpus's own statement of what a file tests: the outline item "expected message: ...".
std::string ExpectedMessage(const fs::path& AFile) {
  std::string out;
  try {
    auto doc = TpdfDocument::LoadFromFile(AFile.string());
    const auto root = PdfReadOutline(doc.get());
    std::function<void(const TpdfOutlineItem&)> walk = [&](const TpdfOutlineItem& AItem) {
      for (const auto& c : AItem.Children()) {
        if (out.empty() && c->Title.starts_with("expected message:")) out = c->Title.substr(17);
        walk(*c);
      }
    };
    walk(*root);
  } catch (const std::exception&) {
  }
  return out;
}

// A PDF/UA fail file whose outline says what it tests, where the corpus's number for that check
// is not the profile's: a Caption out of place in a TOC, Table or L has a rule of its own, apart
// from the rule on which kids the element may hold (7.2-t27-fail-a is "Caption is a last child
// of TOC", test 28 of the profile).
struct TUAKind {
  const char* Variant;
  const char* Pattern;
  const char* Rule;
};

const TUAKind kUAKinds[] = {
    {"PDF_UA-1", "Caption is (a|the) (last|middle|second|third) child of TOC\\b", "7.2-28"},
    {"PDF_UA-1", "Caption is (a|the) (middle|second|third) child of Table\\b", "7.2-16"},
    {"PDF_UA-1", "Caption is (a|the) (last|middle|second|third) child of L\\b", "7.2-40"},
};

// The rule a PDF/UA fail file tests by its outline's wording, empty when no kind applies.
std::string UARuleOfOutline(const std::string& AVariant, const fs::path& AFile) {
  std::vector<std::string> titles;
  try {
    auto doc = TpdfDocument::LoadFromFile(AFile.string());
    std::function<void(const TpdfOutlineItem&)> walk = [&](const TpdfOutlineItem& AItem) {
      for (const auto& c : AItem.Children()) {
        titles.push_back(c->Title);
        walk(*c);
      }
    };
    walk(*PdfReadOutline(doc.get()));
  } catch (const std::exception&) {
  }
  for (const TUAKind& k : kUAKinds) {
    if (AVariant != k.Variant) continue;
    const std::regex re(k.Pattern);
    for (const std::string& t : titles)
      if (std::regex_search(t, re)) return k.Rule;
  }
  return {};
}

// A kind of finding as the corpus's messages word it, and its row of the clause table; a kind
// the table has no row for names its rule per part (PDF/A-1, -2, -3, -4) instead.
struct TKind {
  const char* Pattern;
  int Row;
  const char* Rules[4] = {};
};

const TKind kKinds[] = {
    {"incorrect value (of the|for) (deviceClass|colorSpace)", 30},
    {"DestOutputProfileRef", 32},
    {"rendering intent|Intent key", 58},
    // The corpus names the XObject rules of PDF/A-2 and -3 by subclauses (6.2.9.1, 6.2.9.2) the
    // profiles number as tests of 6.2.9.
    {"form XObject (dictionary )?with (the )?OPI key", 0, {"6.2.4-2", "6.2.9-1", "6.2.9-1", "6.2.8.1-1"}},
    {"form XObject (dictionary )?with (the )?PS key|form XObject with Subtype2", 50},
    {"reference XObject", 51},
    {"stream dictionary contains the F\\b", 9},
    {"PostScript XObject", 52},
    // A property no predefined or extension schema defines.
    {"neither predefined|without definition|is not permitted in|is not defined in XMP", 122},
    {"Widget annotation dictionary contains the AA", 102},
    {"Named action", 99},
    {"\\bHT[PO]\\b", 55},
    {"HalftoneType", 56},
    {"HalftoneName", 57},
    {"TransferFunction key", 147},
    {"colou?rants dictionary", 39},
    // Transparency on a page that has neither a blending space nor an output intent.
    {"blending colou?r space is not defined|undefined blending colou?r space|without colou?r space entry|"
     "does not define the (blending colou?r space|transparency group)|missing in the parent Page|has no Group key|empty OutputIntents",
     60},
    {"bytes attribute", 119},
    {"encoding attribute", 120},
    {"not used in accordance with definition", 123},
    {"\"part\" property is missing", 124},
    {"\"part\" property contains", 125},
    // An identification property present where the part forbids it is the conformance rule.
    {"\"conformance\" property (is missing|contains|is present)", 126},
    // The identification under another prefix is found by its namespace: the prefix rule of its part.
    {"Wrong prefix", 173},
    {"\"rev\" property", 127},
    {"page boundaries", 23},
    {"AFRelationship key is missing", 135},
    {"AF key is not defined", 136},
    {"Order key", 140},
    {"Btn, the value of the N key is an appearance stream", 94},
    {"NeedsRendering", 108},
    {"form field doesn.t have an appe", 97},
    // The corpus names this check test 3 of its clause, the profiles number it 2.
    {"same name but different|Separation arrays .*same name", 171},
    {"Length key does not match", 0, {"6.1.7-1", "6.1.7.1-1", "6.1.7.1-1", "6.1.6.1-1"}},
};

// The rules a PDF/A fail file may be reported under: an uncalibrated device space used where no
// output intent or blending space of its kind stands for it is that space's rule wherever it is
// reached from; otherwise the first kind the message names; otherwise the rule of the file name.
std::set<std::string> ExpectedRules(int ACol, const std::string& AMessage, const std::string& ANameRule) {
  static const std::vector<std::regex> kinds = [] {
    std::vector<std::regex> out;
    for (const TKind& k : kKinds) out.emplace_back(k.Pattern, std::regex::icase);
    return out;
  }();
  static const std::regex space("output ?intent|output ICC|transparency group|blending colou?r space", std::regex::icase);
  static const std::regex device("Device(RGB|CMYK|Gray)|\\b(CMYK|RGB) used");
  const auto cell = [&](int ARow) { return std::string(PdfAClauseCell(ARow, ACol)); };
  if (std::regex_search(AMessage, space)) {
    if (std::regex_search(AMessage, std::regex("uncalibrated colou?r space", std::regex::icase))) return {cell(36), cell(37), cell(38)};
    // The initial fill colour is DeviceGray.
    if (std::regex_search(AMessage, std::regex("default fill colou?r", std::regex::icase))) return {cell(38)};
    if (std::smatch m; std::regex_search(AMessage, m, device)) {
      const std::string s = m[1].matched ? m[1].str() : m[2].str();
      return {cell(s == "RGB" ? 36 : s == "CMYK" ? 37 : 38)};
    }
  }
  // An Info entry and its XMP property that differ: the row of that entry, where the part asks it.
  static const std::regex info("\\b(CreationDate|Title|Author|Subject|Keywords|Creator|Producer|ModDate)\\b");
  static const std::regex infoDict("Info(rmation)? dictionary", std::regex::icase);
  if (std::smatch m; std::regex_search(AMessage, m, info) && std::regex_search(AMessage, infoDict)) {
    static const char* keys[] = {"CreationDate", "Title", "Author", "Subject", "Keywords", "Creator", "Producer", "ModDate"};
    for (int k = 0; k < 8; ++k)
      if (m[1].str() == keys[k] && !cell(111 + k).empty()) return {cell(111 + k)};
  }
  for (size_t i = 0; i < kinds.size(); ++i) {
    if (!std::regex_search(AMessage, kinds[i])) continue;
    const std::string r = kKinds[i].Row ? cell(kKinds[i].Row) : std::string(kKinds[i].Rules[ACol - 1]);
    // A kind the part has no rule for leaves the rule of the name.
    if (!r.empty()) return {r};
  }
  return {ANameRule};
}

// Rules not checked, per variant folder, with the reason; and single files whose rule is not the
// one their name gives where no message says so (variant, file, rule, reason).
struct TListing {
  std::map<std::pair<std::string, std::string>, std::string> Unchecked;
  std::map<std::pair<std::string, std::string>, std::string> Files;
};

TListing ReadListing() {
  TListing out;
  std::ifstream in(std::string(ZEF_SOURCE_DIR) + "/tests/fixtures/pdf/verapdf_unchecked.tsv");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> cells;
    std::stringstream ss(line);
    for (std::string cell; std::getline(ss, cell, '\t');) cells.push_back(cell);
    if (cells.size() == 3) out.Unchecked[{cells[0], cells[1]}] = cells[2];
    if (cells.size() == 4) out.Files[{cells[0], cells[1]}] = cells[2];
  }
  return out;
}

// ASaved: checked as the window and the command line check a document, in its saved form.
std::vector<std::string> RulesOf(const std::string& AVariant, const fs::path& AFile, bool ASaved = false) {
  auto doc = TpdfDocument::LoadFromFile(AFile.string());
  if (ASaved) doc = TpdfDocument::LoadFromBytes(doc->SaveToBytes());
  std::vector<TpdfAIssue> issues;
  if (AVariant == "PDF_UA-1") {
    issues = PdfValidateUA1(doc.get());
  } else if (AVariant == "PDF_UA-2") {
    issues = PdfValidateUA2(doc.get());
  } else {
    TpdfAFlavour f;
    std::string name = AVariant;
    std::replace(name.begin(), name.end(), '_', '/');
    if (!TpdfAFlavour::TryParse(name, f)) throw std::runtime_error("variant " + AVariant);
    issues = PdfValidateA(doc.get(), f);
  }
  std::vector<std::string> out;
  for (const TpdfAIssue& i : issues) out.push_back(i.Rule());
  return out;
}

}  // namespace

TEST(PdfACorpus, VeraPdfAgreement) {
  ZEF_REQUIRE(fs::is_directory(kCorpus), kCorpus);
  // Shares in per cent: pass files clean, fail files with their rule. Raised as the validators
  // come to agree; never lowered.
  struct TBar {
    const char* Variant;
    int Column;  // of the clause table; 0 for the PDF/UA validators
    double Pass, Fail;
  };
  const TBar bars[] = {
      {"PDF_A-1b", 1, 100, 99}, {"PDF_A-2b", 2, 100, 99}, {"PDF_A-3b", 3, 100, 100},
      {"PDF_A-4", 4, 100, 98}, {"PDF_UA-1", 0, 100, 100}, {"PDF_UA-2", 0, 100, 100},
  };
  const auto listing = ReadListing();
  ASSERT_FALSE(listing.Unchecked.empty());
  // ZEF_CORPUS_DUMP=FILE writes per file: variant, path, pass or fail, the rules that count
  // ("|" between them; "-" for a rule not checked) and the rules found.
  std::unique_ptr<std::ofstream> dump;
  if (const char* d = std::getenv("ZEF_CORPUS_DUMP")) dump = std::make_unique<std::ofstream>(d);
  const double cpu = zef::test::CpuSeconds();
  for (const TBar& bar : bars) {
    SCOPED_TRACE(bar.Variant);
    std::set<std::string> column, rewritten;
    for (int row = 1; bar.Column && row <= kPdfAClauseRows; ++row)
      if (const std::string_view cell = PdfAClauseCell(row, bar.Column); !cell.empty()) column.insert(std::string(cell));
    // File header, binary comment, trailer ID, encryption, data after %%EOF, number and string
    // limits, and the lexical syntax of objects, streams, names and cross-reference sections.
    for (int row : {1, 2, 3, 4, 5, 14, 15, 16, 17, 148, 149, 150, 151, 152, 153, 154, 155, 156, 157, 158})
      if (const std::string_view cell = PdfAClauseCell(row, bar.Column); bar.Column && !cell.empty()) rewritten.insert(std::string(cell));
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(kCorpus + "/" + bar.Variant))
      if (e.is_regular_file() && e.path().extension() == ".pdf") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());
    TTally t;
    for (const fs::path& file : files) {
      const std::string name = file.filename().string();
      std::string rule;
      bool pass = false;
      ASSERT_TRUE(RuleOfName(name, rule, pass)) << name;
      std::set<std::string> expected = {rule};
      if (const auto f = listing.Files.find({bar.Variant, name}); !pass && f != listing.Files.end()) expected = {f->second};
      else if (!pass && bar.Column) expected = ExpectedRules(bar.Column, ExpectedMessage(file), rule);
      else if (!pass)
        if (const std::string r = UARuleOfOutline(bar.Variant, file); !r.empty()) expected = {r};
      if (!pass) {
        std::set<std::string> checked;
        for (const std::string& r : expected)
          if (bar.Column ? column.contains(r) : !listing.Unchecked.contains({bar.Variant, r})) checked.insert(r);
        if (checked.empty()) {
          ++t.Unchecked;
          std::string found = "Fehler";
          try {
            THalf& half = t.Halves[HalfOf(name)];
            ++half.Judged;
            const std::vector<std::string> rules = RulesOf(bar.Variant, file);
            if (!rules.empty()) ++half.Verdict;
            found.clear();
            for (const std::string& r : rules) found += (found.empty() ? "" : ",") + r;
          } catch (const std::exception&) {
          }
          if (dump) *dump << bar.Variant << "\t" << file.lexically_relative(kCorpus).string() << "\tfail\t-\t" << found << "\n";
          for (const std::string& r : expected)
            EXPECT_TRUE(listing.Unchecked.contains({bar.Variant, r})) << name << ": " << r << " is missing from the list of unchecked rules";
          continue;
        }
        expected = checked;
        rule = *expected.begin();
        for (const std::string& r : expected) if (r != rule) rule += "|" + r;
      }
      std::vector<std::string> rules;
      try {
        rules = RulesOf(bar.Variant, file);
      } catch (const std::exception& e) {
        rules = {std::string("Fehler: ") + e.what()};
      }
      std::string found;
      for (const std::string& r : rules) found += (found.empty() ? "" : ",") + r;
      if (bar.Column) {
        std::vector<std::string> saved;
        try {
          saved = RulesOf(bar.Variant, file, true);
        } catch (const std::exception& e) {
          saved = {std::string("Fehler: ") + e.what()};
        }
        // Saving writes a new header, trailer and number syntax: only those findings may go.
        const bool syntaxOnly = std::all_of(rules.begin(), rules.end(), [&](const std::string& r) { return rewritten.contains(r); });
        if (saved.empty() != rules.empty() && !syntaxOnly) {
          std::string s;
          for (const std::string& r : saved) s += (s.empty() ? "" : ",") + r;
          t.Saved.push_back(name + ": " + (found.empty() ? "clean" : found) + " as read, " + (s.empty() ? "clean" : s) + " saved");
        }
      }
      const bool hit = std::any_of(rules.begin(), rules.end(), [&](const std::string& r) { return expected.contains(r); });
      if (dump) *dump << bar.Variant << "\t" << file.lexically_relative(kCorpus).string() << "\t" << (pass ? "pass" : "fail") << "\t" << rule << "\t" << found << "\n";
      const bool agrees = pass ? rules.empty() : hit;
      THalf& half = t.Halves[HalfOf(name)];
      ++half.Files;
      if (agrees) ++half.Agree;
      ++half.Judged;
      if (pass == rules.empty()) ++half.Verdict;
      if (pass) {
        ++t.Pass;
        if (rules.empty()) ++t.PassClean;
        else t.Wrong.push_back(name + ": " + found);
      } else {
        ++t.Fail;
        if (hit) ++t.FailRule;
        else t.Wrong.push_back(name + ": " + rule + " expected, found " + (found.empty() ? "nothing" : found));
      }
    }
    std::printf("%-9s pass files clean %3d/%3d = %5.1f %%, fail files with their rule %3d/%3d = %5.1f %% (%d unchecked)\n",
                bar.Variant, t.PassClean, t.Pass, t.PassShare(), t.FailRule, t.Fail, t.FailShare(), t.Unchecked);
    std::printf("%-9s even half %3d/%3d = %5.1f %%, odd half %3d/%3d = %5.1f %%\n", bar.Variant, t.Halves[0].Agree,
                t.Halves[0].Files, t.Halves[0].Share(), t.Halves[1].Agree, t.Halves[1].Files, t.Halves[1].Share());
    std::printf("%-9s verdict even half %3d/%3d = %5.1f %%, odd half %3d/%3d = %5.1f %%\n", bar.Variant, t.Halves[0].Verdict,
                t.Halves[0].Judged, t.Halves[0].VerdictShare(), t.Halves[1].Verdict, t.Halves[1].Judged, t.Halves[1].VerdictShare());
    std::string wrong;
    for (const std::string& w : t.Wrong) wrong += "\n  " + w;
    std::string saved;
    for (const std::string& w : t.Saved) saved += "\n  " + w;
    // ZEF_CORPUS_LIST=1 lists the disagreements even when the bars hold, to find the next gap.
    if (std::getenv("ZEF_CORPUS_LIST")) {
      for (const std::string& w : t.Wrong)
        std::printf("  %s %s\n", HalfOf(w.substr(0, w.find(": "))) ? "odd " : "even", w.c_str());
    }
    EXPECT_TRUE(t.Saved.empty()) << saved;
    EXPECT_GE(t.PassShare(), bar.Pass) << wrong;
    EXPECT_GE(t.FailShare(), bar.Fail) << wrong;
    // Both halves agree as well, and alike: a check written for the files at hand would not.
    EXPECT_GE(t.Halves[0].Share(), 98) << wrong;
    EXPECT_GE(t.Halves[1].Share(), 98) << wrong;
    EXPECT_LE(std::abs(t.Halves[0].Share() - t.Halves[1].Share()), 2.0);
    EXPECT_GE(t.Halves[0].VerdictShare(), 99) << wrong;
    EXPECT_GE(t.Halves[1].VerdictShare(), 99) << wrong;
  }
  EXPECT_TRUE(zef::test::NoHang(cpu));
}

}  // namespace zefPdf_PdfACorpus_test
