// The schema check before the rules: one broken form of a valid invoice per kind of fault
// (schema, well-formedness, dates), each judged as xmllint judges it, none of them passed.
#include "einvoice/validate/zefEInvoice.Schema.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "einvoice/syntax/zefEInvoice.Cii.h"
#include "einvoice/syntax/zefEInvoice.Formats.h"
#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/syntax/zefEInvoice.Ubl.h"
#include "einvoice/validate/zefEInvoice.Validate.h"
#include "einvoice/syntax/zefEInvoice.Xml.h"
#include "tests/common/TestSupport.h"
#include "tests/einvoice/RuleTestInvoice.h"

namespace zefEInvoice_Schema_test {

using zef::test::RunProgram;
using zef::test::TTempDir;

// The trailing slash matters: the tests append relative schema paths straight to this string, as
// in kSchemas + "ubl-2.5/maindoc/UBL-Invoice-2.5.xsd".
const std::string kSchemas = std::string(ZEF_SOURCE_DIR) + "/einvoice/schemas/";
constexpr char kEn16931[] = "urn:cen.eu:en16931:2017";

// Builds the invoice and writes it anew on each call, so a caller can break its copy without
// touching another case.
std::string CiiXml() {
  return EiWriteCii(*zef::test::MakeRuleTestInvoice(kEn16931), csFull, nullptr)->SaveToString(true);
}
// The false asks for an Invoice document rather than a CreditNote, which is why the cases below
// use the UBL-Invoice schema.
std::string UblXml() { return EiWriteUbl(*zef::test::MakeRuleTestInvoice(kEn16931), false)->SaveToString(true); }

// Replaces the first occurrence only. A missing text fails the test through EXPECT, as ASSERT
// cannot be used in a function that returns a value; the text then comes back unchanged.
std::string Replaced(std::string s, const std::string& from, const std::string& to) {
  const size_t at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

// The text between the start tag of the element and its end tag, both included.
std::string WithoutElement(std::string s, const std::string& qname) {
  // This matches a prefix, without a closing bracket, so that a start tag with attributes is found
  // too. A qname that begins another element's name could hit that one first, so pass names that
  // are unambiguous in the document.
  const size_t from = s.find("<" + qname);
  const std::string close = "</" + qname + ">";
  const size_t to = s.find(close, from);
  EXPECT_NE(from, std::string::npos) << qname;
  // The length runs from the start tag to the end of the end tag: with from 100, to 180 and a
  // close of 10 characters, 90 characters go.
  if (from != std::string::npos && to != std::string::npos) s.erase(from, to + close.size() - from);
  return s;
}

// Goes through the bytes and the loader instead of handing over the model, since faults such as a
// wrong element order or a control character exist only in the text. The loaded invoice is a
// temporary that is gone when this returns; callers keep only the result.
std::unique_ptr<TeiValidationResult> Validated(const std::string& xml) {
  return EiValidate(*EiLoadInvoice(zef::test::ToBytes(xml)));
}

std::string Report(const TeiValidationResult& r) { return r.Report(); }

TEST(EiSchema, ValidInvoicesPassTheirSchema) {
  for (const std::string& xml : {CiiXml(), UblXml()}) {
    const auto r = Validated(xml);
    EXPECT_TRUE(r->IsValid()) << Report(*r);
    // Asked separately from IsValid, so a failure shows whether the schema or another rule
    // objected.
    EXPECT_FALSE(r->HasRule("XSD")) << Report(*r);
  }
}

// Each broken form: what the report must say, and whether xmllint rejects it too (schema faults
// against the syntax's schema, well-formedness faults without one).
TEST(EiSchema, EveryKindOfFaultIsAnError) {
  struct TCase {
    const char* Name;
    // A function, so the document is built inside the loop under SCOPED_TRACE: if the text to
    // replace is no longer there, the failure carries the case's name.
    std::function<std::string()> Xml;
    const char* Rule;
    std::string Text;
    const char* Schema;  // xmllint --schema, "" for well-formedness alone, nullptr: xmllint accepts
    bool LintRejects;
  } cases[] = {
      {"cii-no-delivery", [] { return WithoutElement(CiiXml(), "ram:ApplicableHeaderTradeDelivery"); }, "XSD",
       ": Element 'ram:ApplicableHeaderTradeSettlement': This element is not expected. Expected is ( "
       "ram:ApplicableHeaderTradeDelivery ).",
       "cii-d16b/CrossIndustryInvoice_100pD16B.xsd", true},
      {"ubl-prepaid-after-payable",
       [] {
         // Putting the amount directly before the end tag places it after PayableAmount. The
         // element itself is a known one; the fault is its position in the sequence.
         return Replaced(UblXml(), "</cac:LegalMonetaryTotal>",
                         "<cbc:PrepaidAmount currencyID=\"EUR\">0.00</cbc:PrepaidAmount></cac:LegalMonetaryTotal>");
       },
       "XSD", "Element 'cbc:PrepaidAmount': This element is not expected.", "ubl-2.5/maindoc/UBL-Invoice-2.5.xsd",
       true},
      {"ubl-month-13", [] { return Replaced(UblXml(), "<cbc:IssueDate>2024-03-01", "<cbc:IssueDate>2026-13-05"); },
       "XSD", "Element 'cbc:IssueDate': '2026-13-05' is not a valid value of the local atomic type.",
       "ubl-2.5/maindoc/UBL-Invoice-2.5.xsd", true},
      {"ubl-february-30",
       [] { return Replaced(UblXml(), "<cbc:IssueDate>2024-03-01", "<cbc:IssueDate>2026-02-30"); }, "DATUM",
       "Kein Kalenderdatum: 2026-02-30", "ubl-2.5/maindoc/UBL-Invoice-2.5.xsd", true},
      // Format 102 is text to the schema: the date is the reader's to refuse.
      {"cii-february-30", [] { return Replaced(CiiXml(), ">20240301<", ">20260230<"); }, "DATUM",
       "Kein Kalenderdatum: 20260230", "cii-d16b/CrossIndustryInvoice_100pD16B.xsd", false},
      {"control-character", [] { return Replaced(UblXml(), "Verkäufer GmbH", "Verkäufer\x01GmbH"); }, "XML",
       "unerlaubtes Zeichen U+0001", "", true},
      {"utf-16-declared", [] { return Replaced(CiiXml(), "encoding=\"UTF-8\"", "encoding=\"UTF-16\""); }, "XML",
       "Zeile 1: Kodierung utf-16 widerspricht den Bytes", "", true},
  };
  TTempDir dir;
  // xmllint is optional: without it the validator's own findings are still checked and only the
  // comparison is left out.
  const bool lint = zef::test::HaveOracle("xmllint");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string xml = c.Xml();
    const auto r = Validated(xml);
    EXPECT_FALSE(r->IsValid()) << Report(*r);
    bool found = false;
    // Rule, severity and text must all match in the same finding; other findings beside it do no
    // harm.
    for (const TeiFinding& f : r->Findings())
      if (f.RuleId == c.Rule && f.Severity == svError && f.Text.find(c.Text) != std::string::npos) found = true;
    EXPECT_TRUE(found) << Report(*r);
    if (!lint) continue;
    const std::string file = dir.File(std::string(c.Name) + ".xml");
    zef::test::WriteText(file, xml);
    std::vector<std::string> argv{"xmllint", "--noout", "--nonet"};
    // An empty Schema leaves the option out, so xmllint tests well-formedness alone:
    // "control-character" runs as xmllint --noout --nonet and the file.
    if (*c.Schema) argv.insert(argv.end(), {"--schema", kSchemas + c.Schema});
    argv.push_back(file);
    // Only zero or non-zero counts, as xmllint uses different exit codes for parse and schema
    // errors. For "cii-february-30" zero is expected, although our validator refuses the document.
    EXPECT_EQ(RunProgram(argv).ExitCode != 0, c.LintRejects);
  }
}

// The schema's findings stand before the rules', which still run; each one carries its line and
// the document's own prefixes.
TEST(EiSchema, RulesStillRunAfterTheSchema) {
  // Two independent faults: the missing delivery element is for the schema to find, the buyer name
  // removed next is for BR-07.
  std::string xml = WithoutElement(CiiXml(), "ram:ApplicableHeaderTradeDelivery");
  xml = Replaced(xml, "<ram:Name>Käufer AG</ram:Name>", "");
  const auto r = Validated(xml);
  // ASSERT rather than EXPECT, because the first finding is accessed by index below.
  ASSERT_GE(r->Findings().size(), 2u) << Report(*r);
  EXPECT_EQ(r->Findings()[0].RuleId, "XSD") << Report(*r);
  EXPECT_TRUE(r->HasRule("BR-07")) << Report(*r);
  const std::string first = r->Findings()[0].ToString();
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(first.rfind("[XSD] Fehler: Zeile ", 0), 0u) << first;
  EXPECT_NE(first.find("ram:"), std::string::npos) << first;
  // A brace would mean a name written as {namespace}local instead of with the document's prefix.
  EXPECT_EQ(first.find('{'), std::string::npos) << first;
}

// The profile picks the schema: the booking aids and EXTENDED have their own, and the writer's
// documents of each profile pass theirs, as xmllint says.
TEST(EiSchema, ProfileChoosesTheSchema) {
  // Namespace and root name must fit together: the Invoice namespace with a CreditNote root gives
  // skNone. Within CrossIndustryInvoice the guideline decides.
  const std::string cii(kEiCiiRsm), ubl(kEiUblInvoice), credit(kEiUblCreditNote);
  struct {
    std::string Ns, Root, Guideline;
    TeiSchemaKind Kind;
  } kinds[] = {
      {ubl, "Invoice", kEn16931, skUblInvoice},
      {credit, "CreditNote", kEn16931, skUblCreditNote},
      {ubl, "CreditNote", kEn16931, skNone},
      {cii, "CrossIndustryInvoice", zef::test::kXRechnung, skCii},
      {cii, "CrossIndustryInvoice", "urn:cen.eu:en16931:2017#compliant#urn:factur-x.eu:1p0:basic", skCii},
      {cii, "CrossIndustryInvoice", "urn:factur-x.eu:1p0:minimum", skFacturXMinimum},
      {cii, "CrossIndustryInvoice", "urn:zugferd.de:2p0:basicwl", skFacturXBasicWL},
      {cii, "CrossIndustryInvoice", "urn:cen.eu:en16931:2017#conformant#urn:factur-x.eu:1p0:extended",
       skFacturXExtended},
      {"urn:ferd:CrossIndustryDocument:invoice:1p0", "CrossIndustryDocument", "urn:ferd:...:basic", skZugferd1},
      {"urn:example", "Invoice", kEn16931, skNone},
  };
  for (const auto& k : kinds) EXPECT_EQ(EiSchemaKindOf(k.Ns, k.Root, k.Guideline), k.Kind) << k.Root << " " << k.Guideline;

  TTempDir dir;
  for (const TeiProfile profile : {epFacturXMinimum, epFacturXBasicWL, epFacturXExtended, epFacturXBasic}) {
    auto inv = zef::test::MakeRuleTestInvoice(kEn16931);
    const TBytes bytes = EiInvoiceToXml(*inv, profile, nullptr);
    const auto read = EiLoadInvoice(bytes);
    const auto r = EiValidate(*read);
    // Only schema findings count here; what the business rules say about these profiles does not
    // fail the test.
    EXPECT_FALSE(r->HasRule("XSD")) << EiProfileInfo(profile).Name << "\n" << Report(*r);
    if (!zef::test::HaveOracle("xmllint")) continue;
    const auto doc = TeiXmlDocument::Parse(bytes);
    // The kind is derived from the written document and the guideline read back from it, not from
    // the profile, so a wrong guideline in the output would also lead xmllint to the wrong schema.
    const TeiSchemaKind kind = EiSchemaKindOf(doc->Root()->NamespaceURI(), doc->Root()->LocalName(), read->GuidelineId);
    const std::string file = dir.File("p.xml");
    zef::test::WriteText(file, std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(RunProgram({"xmllint", "--noout", "--schema", kSchemas + EiSchemaFile(kind), file}).ExitCode, 0)
        << EiProfileInfo(profile).Name;
  }
}

// Each schema is compiled once for the process, and only the one a document needs.
TEST(EiSchema, CompiledOncePerKind) {
  const std::string cii = CiiXml(), ubl = UblXml();
  Validated(cii);
  Validated(ubl);
  // Taken after one validation of each syntax, when both schemas are loaded. The number itself is
  // not checked, since other tests in the same process may have compiled further kinds; only
  // growth during the ten validations below would be a failure.
  const int32_t compiled = EiSchemaCompileCount();
  for (int i = 0; i < 5; ++i) {
    Validated(cii);
    Validated(ubl);
  }
  EXPECT_EQ(EiSchemaCompileCount(), compiled);
}

}  // namespace zefEInvoice_Schema_test
