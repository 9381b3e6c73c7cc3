// "--validate" and "--rechnungen" give the engine's verdicts: the same invoices of several
// rule families, broken and whole, once through the command line and once through
// EiValidate on the file's bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>

#include "einvoice/syntax/zefEInvoice.Cii.h"
#include "einvoice/syntax/zefEInvoice.Formats.h"
#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/syntax/zefEInvoice.Ubl.h"
#include "einvoice/validate/zefEInvoice.Validate.h"
#include "einvoice/syntax/zefEInvoice.Xml.h"
#include "tests/common/TestSupport.h"
#include "tests/einvoice/RuleTestInvoice.h"

namespace zefPDFApp_Cli_ValidateVerdicts_test {

namespace {

using zef::test::ProgramPath;
using zef::test::RunProgram;
using zef::test::TTempDir;

struct TFile {
  std::string Name;
  std::string Xml;
};

std::vector<TFile> Files() {
  struct Case {
    const char* Name;
    const char* Spec;
    std::function<void(TeiInvoice&)> Break;
  } cases[] = {
      {"en16931", "urn:cen.eu:en16931:2017", [](TeiInvoice&) {}},
      {"no-id", "urn:cen.eu:en16931:2017", [](TeiInvoice& I) { I.Id.clear(); }},
      {"sum", "urn:cen.eu:en16931:2017", [](TeiInvoice& I) { I.PayableAmount = TeiDecimal::Parse("1.00"); }},
      {"tolerated", "urn:cen.eu:en16931:2017",
       [](TeiInvoice& I) { I.VatBreakdown[0]->TaxAmount = I.VatBreakdown[0]->TaxAmount + TeiDecimal::Parse("0.01"); }},
      {"unit", "urn:cen.eu:en16931:2017", [](TeiInvoice& I) { I.Lines()[0]->UnitCode = "XXX"; }},
      {"eas-9958", "urn:cen.eu:en16931:2017",
       [](TeiInvoice& I) { I.Seller->ElectronicAddress = TeiId::Create("DE123456789", "9958"); }},
      {"xrechnung", zef::test::kXRechnung, [](TeiInvoice&) {}},
      {"xrechnung-no-route", zef::test::kXRechnung, [](TeiInvoice& I) { I.BuyerReference.clear(); }},
      {"peppol", zef::test::kPeppol, [](TeiInvoice& I) { zef::test::AddPeppolParticipants(I); }},
  };
  std::vector<TFile> out;
  for (const Case& c : cases) {
    auto I = zef::test::MakeRuleTestInvoice(c.Spec);
    c.Break(*I);
    out.push_back({std::string(c.Name) + "-cii.xml", EiWriteCii(*I, csFull, nullptr)->SaveToString(true)});
    out.push_back({std::string(c.Name) + "-ubl.xml", EiWriteUbl(*I, false)->SaveToString(true)});
  }
  // The booking-aid profiles of ZUGFeRD 2.0 and Factur-X hold no lines.
  for (auto [name, spec] : {std::pair{"zugferd20-minimum-cii.xml", "urn:zugferd.de:2p0:minimum"},
                            std::pair{"facturx-basicwl-cii.xml", "urn:factur-x.eu:1p0:basicwl"}}) {
    auto I = zef::test::MakeRuleTestInvoice(spec);
    out.push_back({name, EiWriteCii(*I, EiCiiScopeOf(spec), nullptr)->SaveToString(true)});
  }
  return out;
}

std::string EngineVerdict(const std::string& AXml, std::vector<std::string>* AFindings) {
  auto inv = EiLoadInvoice(zef::test::ToBytes(AXml));
  const auto result = EiValidate(*inv);
  if (AFindings)
    for (const TeiFinding& f : result->Findings()) AFindings->push_back(f.ToString());
  char buf[80];
  if (result->IsValid())
    std::snprintf(buf, sizeof buf, "gültig (%d Warnungen)", result->WarningCount());
  else
    std::snprintf(buf, sizeof buf, "UNGÜLTIG: %d Fehler, %d Warnungen", result->ErrorCount(), result->WarningCount());
  return inv->Id + " – " + buf;
}

TEST(CliValidateVerdicts, FolderAndFileAgreeWithTheEngine) {
  TTempDir dir;
  const auto files = Files();
  int valid = 0;
  for (const TFile& f : files) {
    zef::test::WriteText(dir.File(f.Name), f.Xml);
    valid += EngineVerdict(f.Xml, nullptr).find("gültig (") != std::string::npos;
  }
  ASSERT_GT(valid, 4);
  ASSERT_LT(valid, int(files.size()));

  const auto folder = RunProgram({ProgramPath(), "--rechnungen", dir.Path()});
  EXPECT_EQ(folder.ExitCode, 1) << folder.Output;
  EXPECT_EQ(folder.Output.rfind(std::to_string(valid) + " von " + std::to_string(files.size()) + " Rechnungen gültig.\n", 0),
            0u)
      << folder.Output;
  for (const TFile& f : files) {
    const std::string line = "\n" + f.Name + " – " + EngineVerdict(f.Xml, nullptr) + "\n";
    EXPECT_NE(folder.Output.find(line), std::string::npos) << line << folder.Output;
  }

  // One file at a time: the exit code and every finding line as the engine words it.
  for (const TFile& f : files) {
    std::vector<std::string> findings;
    const bool isValid = EngineVerdict(f.Xml, &findings).find("gültig (") != std::string::npos;
    const auto one = RunProgram({ProgramPath(), "--validate", dir.File(f.Name)});
    EXPECT_EQ(one.ExitCode, isValid ? 0 : 1) << f.Name << "\n" << one.Output;
    std::vector<std::string> lines;
    std::istringstream in(one.Output);
    for (std::string line; std::getline(in, line);)
      if (line.rfind("  [", 0) == 0) lines.push_back(line.substr(2));
    EXPECT_EQ(lines, findings) << f.Name;
  }
}

// Invoices whose bytes decide the verdict, each with the finding lines it must give (in "[id]"
// form, a prefix each) and whether it is valid. The reader stays lenient (it shows and converts
// them), but XML 1.0 makes a duplicate attribute, bytes that are no UTF-8 and an encoding the
// reader does not know fatal errors, which xmllint confirms: never "gültig", always the line.
// The placeholder "NA", the only order reference of a Peppol UBL invoice, is an order
// reference all the same.
TEST(CliValidateVerdicts, VerdictsFollowTheBytesAsWritten) {
  ZEF_REQUIRE_TOOLS("xmllint");
  auto peppol = zef::test::MakeRuleTestInvoice(zef::test::kPeppol);
  zef::test::AddPeppolParticipants(*peppol);
  peppol->BuyerReference.clear();
  const std::string sound = EiWriteUbl(*peppol, false)->SaveToString(true);
  peppol->SalesOrderReference = "AB-1";
  std::string placeholder = EiWriteUbl(*peppol, false)->SaveToString(true);
  const size_t sales = placeholder.find("<cbc:SalesOrderID>AB-1</cbc:SalesOrderID>");
  ASSERT_NE(sales, std::string::npos) << placeholder;
  placeholder.erase(sales, std::string("<cbc:SalesOrderID>AB-1</cbc:SalesOrderID>").size());
  ASSERT_NE(placeholder.find("<cbc:ID>NA</cbc:ID>"), std::string::npos);
  auto en = zef::test::MakeRuleTestInvoice("urn:cen.eu:en16931:2017");
  const std::string base = EiWriteUbl(*en, false)->SaveToString(true);
  // The line of the first occurrence of AText in AXml.
  auto lineOf = [](const std::string& AXml, const std::string& AText) {
    const size_t at = AXml.find(AText);
    return at == std::string::npos ? -1 : 1 + static_cast<int>(std::count(AXml.begin(), AXml.begin() + at, '\n'));
  };
  auto edited = [&](const std::string& AFrom, const std::string& ATo) {
    std::string xml = base;
    const size_t at = xml.find(AFrom);
    EXPECT_NE(at, std::string::npos) << AFrom;
    if (at != std::string::npos) xml.replace(at, AFrom.size(), ATo);
    return xml;
  };
  const std::string seller = en->Seller->Name;
  struct TCase {
    const char* Name;
    std::string Xml;
    bool Valid;
    std::string Finding;  // a finding line begins so; empty: no such line
    std::string Absent;   // no finding line begins so
  };
  const std::string payable = "<cbc:PayableAmount currencyID=\"EUR\"";
  const std::vector<TCase> cases = {
      {"Peppol, no order reference", sound, false, "[PEPPOL-EN16931-R003] Fehler", ""},
      {"Peppol, only the order reference NA", placeholder, true, "", "[PEPPOL-EN16931-R003]"},
      {"duplicate attribute", edited(payable, payable + " currencyID=\"EUR\""), false,
       "[XML] Fehler: XML-Fehler in Zeile " + std::to_string(lineOf(base, payable)) + ": Attribut currencyID doppelt", ""},
      {"malformed UTF-8", edited(seller, seller + "\xC3\x28"), false,
       "[XML] Fehler: XML-Fehler in Zeile " + std::to_string(lineOf(base, seller)) + ": Bytes, die kein UTF-8 sind", ""},
      {"Latin-1 in UTF-8", edited(seller, seller + " M\xFCnchen"), false,
       "[XML] Fehler: XML-Fehler in Zeile " + std::to_string(lineOf(base, seller)) + ": Bytes, die kein UTF-8 sind", ""},
      {"unknown encoding", edited("encoding=\"UTF-8\"", "encoding=\"x-unbekannt\""), false,
       "[XML] Fehler: XML-Fehler in Zeile 1: unbekannte Kodierung x-unbekannt", ""},
  };
  TTempDir dir;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = dir.File("rechnung.xml");
    zef::test::WriteText(file, c.Xml);
    const bool wellFormed = RunProgram({"xmllint", "--noout", file}).ExitCode == 0;
    EXPECT_EQ(wellFormed, c.Finding.rfind("[XML]", 0) != 0) << "xmllint";
    std::vector<std::string> findings;
    const std::string verdict = EngineVerdict(c.Xml, &findings);
    EXPECT_EQ(verdict.find("gültig (") != std::string::npos, c.Valid) << verdict;
    const auto one = RunProgram({ProgramPath(), "--validate", file});
    EXPECT_EQ(one.ExitCode, c.Valid ? 0 : 1) << one.Output;
    std::vector<std::string> lines;
    std::istringstream in(one.Output);
    for (std::string line; std::getline(in, line);)
      if (line.rfind("  [", 0) == 0) lines.push_back(line.substr(2));
    EXPECT_EQ(lines, findings);
    auto has = [&](const std::string& APrefix) {
      return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(APrefix, 0) == 0; });
    };
    if (!c.Finding.empty()) EXPECT_TRUE(has(c.Finding)) << c.Finding << "\n" << one.Output;
    if (!c.Absent.empty()) EXPECT_FALSE(has(c.Absent)) << one.Output;
    // Shown and converted all the same: the reader is lenient.
    EXPECT_EQ(RunProgram({ProgramPath(), "--info", file}).ExitCode, 0);
  }
}

}  // namespace

}  // namespace zefPDFApp_Cli_ValidateVerdicts_test
