// The validator's verdicts against independent computations: the totals rules against
// Python's decimal module, the identifier checks against python-stdnum.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/validate/zefEInvoice.Validate.h"
#include "tests/einvoice/EInvoiceTestSupport.h"

namespace {

// An empty text gives no parts at all, not one empty part, so an empty list field adds no lines to
// the invoice. Empty parts inside a text are kept: "1,,2" gives "1", "" and "2".
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  if (s.empty()) return out;
  size_t b = 0;
  for (size_t e; (e = s.find(sep, b)) != std::string::npos; b = e + 1) out.push_back(s.substr(b, e - b));
  out.push_back(s.substr(b));
  return out;
}

// Empty text becomes a default TeiDecimal, so a total the oracle leaves blank stays unset instead
// of being parsed.
TeiDecimal D(const std::string& s) { return s.empty() ? TeiDecimal() : TeiDecimal::Parse(s); }

// Our BR-CO-10 to BR-CO-17 findings in the oracle's notation.
std::string Verdicts(const TeiInvoice& inv) {
  std::string out;
  const auto result = EiValidateWith(inv, {rsEN16931});
  for (const TeiFinding& f : result->Findings()) {
    // Plain string comparison is enough because the ids share one width: "BR-CO-09" sorts below
    // the range, "BR-CO-18" and "BR-S-08" above it.
    if (f.RuleId < "BR-CO-10" || f.RuleId > "BR-CO-17") continue;
    std::string v = f.RuleId;
    // The entry's position is cut out of the location at fixed offsets: "BG-23[12]" has 9
    // characters, so substr(6, 2) gives "12" and the verdict starts with "BR-CO-17#12".
    if (f.RuleId == "BR-CO-17") v += "#" + f.Location.substr(6, f.Location.size() - 7);
    v += f.Severity == svError ? ":E" : ":W";
    // Verdicts keep the order of the findings, and the caller compares whole strings, so a change
    // in the validator's rule order shows up as a failure.
    out += (out.empty() ? "" : ",") + v;
  }
  return out;
}

TEST(ValidateOracle, TotalsAgreeWithPythonDecimal) {
  ZEF_REQUIRE(zef::test::HavePython(), "/usr/bin/python3");
  const auto r = zef::test::RunProgram(
      {"/usr/bin/python3", zef::test::EinvoiceTestDir() + "/totals_oracle.py", "20261217", "600"});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  std::istringstream in(r.Output);
  std::string line;
  int checked = 0, failures = 0, disturbed = 0;
  // After ten mismatches the loop gives up to keep the log short; the count of 600 below then
  // normally fails as well.
  while (std::getline(in, line) && failures < 10) {
    std::map<std::string, std::string> f;
    for (const std::string& part : Split(line, ';')) {
      const size_t eq = part.find('=');
      // Only the first '=' separates key and value. A part without one ends up as both key and
      // value, because npos + 1 wraps to 0.
      f[part.substr(0, eq)] = part.substr(eq + 1);
    }
    TeiInvoice inv;
    for (const std::string& a : Split(f["lines"], ',')) inv.AddLine()->NetAmount = D(a);
    for (const std::string& a : Split(f["allow"], ',')) inv.AddAllowanceCharge(false)->Amount = D(a);
    for (const std::string& a : Split(f["charge"], ',')) inv.AddAllowanceCharge(true)->Amount = D(a);
    for (const std::string& v : Split(f["vat"], '|')) {
      // Each entry needs two colons, since three parts are read by index. Split keeps empty
      // fields, so "100:19:" still yields a third part, which D turns into an unset tax amount.
      const auto p = Split(v, ':');
      TeiVatBreakdown* b = inv.AddVat();
      b->TaxableAmount = D(p[0]);
      b->Rate = D(p[1]);
      b->TaxAmount = D(p[2]);
    }
    inv.LineTotal = D(f["LT"]);
    inv.AllowanceTotal = D(f["AT"]);
    inv.ChargeTotal = D(f["CT"]);
    inv.TaxExclusiveAmount = D(f["TE"]);
    inv.TaxTotal = D(f["TT"]);
    inv.TaxInclusiveAmount = D(f["TI"]);
    inv.PrepaidAmount = D(f["PP"]);
    inv.RoundingAmount = D(f["RA"]);
    inv.PayableAmount = D(f["PA"]);
    const std::string got = Verdicts(inv);
    if (got != f["expect"]) {
      ++failures;
      ADD_FAILURE() << line << "\n got: " << got;
    }
    // Counts the invoices for which the oracle expects at least one finding.
    disturbed += !f["expect"].empty();
    ++checked;
  }
  // Guards against a run that passes because the oracle printed little or nothing.
  EXPECT_EQ(checked, 600);
  // Without enough invoices that break a rule, a validator that reports nothing could agree with
  // the oracle throughout.
  EXPECT_GT(disturbed, 100);
}

TEST(ValidateOracle, IdentifiersAgreeWithStdnum) {
  ZEF_REQUIRE(zef::test::HavePython(), "/usr/bin/python3");
  ZEF_REQUIRE_PYTHON_MODULE("stdnum");
  // Valid numbers are built with stdnum's own check digits; each is also given with one
  // digit changed, and stdnum's verdict on every text is the expectation.
  const char* script = R"PY(
import random
from stdnum import iban, ean
from stdnum.no import orgnr
from stdnum.be import vat
rnd = random.Random(85)
def digits(n): return ''.join(rnd.choice('0123456789') for _ in range(n))
def corrupt(s):
    i = rnd.choice([k for k, c in enumerate(s) if c.isdigit()])
    return s[:i] + str((int(s[i]) + rnd.randint(1, 9)) % 10) + s[i + 1:]
for _ in range(300):
    body = 'DE00' + digits(18)
    num = 'DE' + iban.calc_check_digits(body) + body[4:]
    gln = digits(12); gln += ean.calc_check_digit(gln)
    org = digits(8)
    try: org += orgnr.calc_check_digit(org)
    except Exception: org += '0'
    be = '0' + digits(7); be += '%02d' % (97 - int(be) % 97)
    for kind, mod, text in (('iban', iban, num), ('gln', ean, gln), ('no', orgnr, org), ('be', vat, be)):
        for t in (text, corrupt(text)):
            ok = mod.is_valid(t) and (kind != 'gln' or len(t) == 13)
            print(kind, t, int(ok))
)PY";
  // 300 rounds of four kinds with two texts each give the 2400 checks below. The changed digit is
  // shifted by 1 to 9 modulo 10, so it always differs from the old one. The GLN verdict also
  // demands 13 digits, because stdnum's ean module accepts shorter codes too.
  const auto r = zef::test::RunProgram({"/usr/bin/python3", "-c", script});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  std::istringstream in(r.Output);
  std::string kind, text;
  int expected = 0, checked = 0;
  // Fields are read by whitespace, so the script must print numbers without blanks. A kind with no
  // branch below would leave got at false.
  while (in >> kind >> text >> expected) {
    bool got = false;
    if (kind == "iban") got = EiIbanValid(text);
    if (kind == "gln") got = EiGlnValid(text);
    if (kind == "no") got = EiNorwegianOrgNumberValid(text);
    if (kind == "be") got = EiBelgianEnterpriseNumberValid(text);
    EXPECT_EQ(got, expected == 1) << kind << " " << text;
    ++checked;
  }
  EXPECT_EQ(checked, 2400);
}

}  // namespace
