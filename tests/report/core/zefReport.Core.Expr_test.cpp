/*
 * Pins down the expression language of the reports: operators, functions, aggregates, error
 * messages and the expansion of bracketed expressions inside field texts. An expression is parsed
 * from UTF-16 text and then evaluated against a context, which supplies values for names and
 * results for aggregates. Two small contexts stand in for report data, one with fixed named values
 * and one that steps through three rows. Parse and evaluation errors both arrive as exceptions,
 * whereas text expansion collects them as warnings and goes on.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/rtl/zefRtl.Unicode.h"
#include "report/core/zefReport.Core.Expr.h"

namespace Expr_test {

namespace {

// A context of named values that records every name it is asked for.
class TMapContext : public TzrExpressionContext {
 public:
  std::map<std::u16string, TzrValue> Values;
  std::vector<std::u16string> Asked;
  // The name is recorded before the lookup, so unsuccessful requests are logged too. Returning
  // false makes the evaluation fail with an unknown name.
  bool ResolveName(const std::u16string& AName, TzrValue& AValue) override {
    Asked.push_back(AName);
    auto it = Values.find(AName);
    if (it == Values.end()) return false;
    AValue = it->second;
    return true;
  }
};

// Answers SUM with the argument evaluated over three rows x = 1, 2, 3.
class TRowsContext : public TzrExpressionContext {
 public:
  // Shared by both methods: Aggregate moves it from row to row, and ResolveName hands it out as x.
  int64_t Row = 0;
  bool ResolveName(const std::u16string& AName, TzrValue& AValue) override {
    if (AName != u"x") return false;
    AValue = TzrValue::FromInt(Row);
    return true;
  }
  bool Aggregate(TzrAggregate AKind, const TzrExprNode* AArg, TzrValue& AValue) override {
    // count() comes without an argument, so AArg is null here and must not be evaluated.
    if (AKind == agCount && !AArg) { AValue = TzrValue::FromInt(3); return true; }
    // Returning false tells the evaluator that the aggregate is not available, which it reports as
    // an error; AVG is used for this below.
    if (AKind != agSum) return false;
    int64_t sum = 0;
    // The argument is evaluated anew per row with this same context. For x * 2 that gives 2 + 4 +
    // 6 = 12.
    for (Row = 1; Row <= 3; ++Row) sum += AArg->Evaluate(this).AsInt();
    AValue = TzrValue::FromInt(sum);
    return true;
  }
};

// Without a context, plain expressions still work, but names and aggregates raise errors.
TzrValue Eval(const std::string& text, TzrExpressionContext* ctx = nullptr) {
  return TzrExpression(Utf8ToUtf16(text)).Evaluate(ctx);
}

std::string ErrorOf(const std::string& text, TzrExpressionContext* ctx = nullptr) {
  try {
    Eval(text, ctx);
  } catch (const Exception& e) {
    return e.Message();
  }
  return "";
}

// Kind letter and text: "i:7", "d:3,5", "f:0,5", "s:a1", "b:Ja", "n:".
std::string Show(const TzrValue& v) {
  // The position of a letter is the numeric value of Kind, so the string has to follow the order
  // of the enumeration.
  static const char kinds[] = "nbidfsD";
  return std::string(1, kinds[v.Kind]) + ":" + Utf16ToUtf8(v.AsText());
}

TEST(ReportExpr, EvaluatesTableOfExpressions) {
  TMapContext ctx;
  ctx.Values[u"Kunde.Umsatz"] = TzrValue::FromInt(2000);
  // Decimals are stored with four implied places, so 15000 means 1,5 and doubling it shows "d:3".
  ctx.Values[u"Umsatz 2024"] = TzrValue::FromDecimal(15000);
  // The key holds the plain name; the backquotes that allow a blank in an expression are removed
  // before the context is asked.
  ctx.Values[u"Kunde.Ort Nr"] = TzrValue::FromString(u"7");
  // Division gives a decimal even for integers and rounds to four places, so 2 / 3 is 0,6667. The
  // result of mod takes the sign of the left side. Plus joins as soon as one side is text, but
  // null on one side makes the result null. Integer arithmetic wraps at 64 bits: 3037000500
  // squared is 9223372037000250000, and subtracting 2^64 leaves -9223372036709301616. In "1 = 1 or
  // x" the name x is still unknown, so the case passes only if the right side is not evaluated.
  struct { const char* text; const char* shown; } cases[] = {
      {"1 + 2 * 3", "i:7"},
      {"(1 + 2) * 3", "i:9"},
      {"-2 * 3", "i:-6"},
      {"2 - -1", "i:3"},
      {"7 / 2", "d:3,5"},
      {"1 / 3", "d:0,3333"},
      {"2 / 3", "d:0,6667"},
      {"7 mod -2", "i:1"},
      {"-7 mod 2", "i:-1"},
      {"7.5 mod 2", "d:1,5"},
      {"1.5 + 1", "d:2,5"},
      {"0.1 * 3", "d:0,3"},
      {"1.", "d:1"},
      {"'a' + 1", "s:a1"},
      {"'a' & 1", "s:a1"},
      {"1 + '2'", "s:12"},
      {"null + 'x'", "n:"},
      {"'5' * 2", "d:10"},
      {"-'1,5'", "d:-1,5"},
      {"'It''s'", "s:It's"},
      {"\"say 'hi'\"", "s:say 'hi'"},
      {"TRUE AND not FALSE", "b:Ja"},
      {"null = null", "b:Ja"},
      {"null < 0", "b:Ja"},
      {"'a' = 'A'", "b:Nein"},
      {"1 < 2 < 3", "b:Nein"},  // True against 3 compares "Ja" with "3" as texts
      {"9223372036854775807 + 1", "i:-9223372036854775808"},
      {"-9223372036854775807 - 2", "i:9223372036854775807"},
      {"3037000500 * 3037000500", "i:-9223372036709301616"},
      {"`Umsatz 2024` * 2", "d:3"},
      {"Kunde.`Ort Nr`", "s:7"},
      {"IF(Kunde.Umsatz > 1000, FORMAT(Kunde.Umsatz * 1.19, '#,##0.00'), '-')", "s:2.380,00"},
      {"1 = 1 or x", "b:Ja"},
      {"١٢ + 1", "i:13"},
      {"Straße", "n:"},
  };
  ctx.Values[u"Straße"] = TzrValue::Null();
  for (const auto& c : cases) {
    try {
      EXPECT_EQ(Show(Eval(c.text, &ctx)), c.shown) << c.text;
    } catch (const Exception& e) {
      ADD_FAILURE() << c.text << ": " << e.Message();
    }
  }
  // The loop above has already logged names, so the list is emptied before the order of requests
  // is checked.
  ctx.Asked.clear();
  ctx.Values[u"x"] = TzrValue::FromBool(false);
  EXPECT_EQ(Show(Eval("x and y", &ctx)), "b:Nein");
  // Once x is false the result of "and" is settled, and y, which has no value here, is never asked
  // for.
  EXPECT_EQ(ctx.Asked, std::vector<std::u16string>{u"x"});
}

TEST(ReportExpr, ErrorsCarryTheirMessages) {
  // "not" binds more loosely than a comparison and so cannot follow "=". A plus sign is not
  // allowed in front of a value, unlike a minus. Decimals differ from integers on overflow: adding
  // 1 to the largest decimal, 922337203685477.5807, raises an error instead of wrapping.
  struct { const char* text; const char* message; } cases[] = {
      {"", "Leerer Ausdruck."},
      {"   ", "Leerer Ausdruck."},
      {"1 2", "Unerwartet: \"2\"."},
      {"(1", "\")\" erwartet."},
      {"1)", "Unerwartet: \"\"."},
      {"f(1", "f: \")\" erwartet."},
      {"1 +", "Wert erwartet."},
      {"a = not b", "Unerwartet: \"b\"."},
      {"Kunde.", "Unerwartetes Zeichen \".\"."},
      {"1 != 2", "Unerwartetes Zeichen \"!\"."},
      {"1 == 2", "Wert erwartet."},
      {"+-1", "Wert erwartet."},
      {"'abc", "Text ohne schließendes Anführungszeichen."},
      {"`abc", "Name ohne schließendes `."},
      {"12345678901234567890", "Ungültige Zahl \"12345678901234567890\"."},
      {"1.2.3", "Ungültige Zahl \"1.2.3\"."},
      {"1 / 0", "Division durch null."},
      {"1 / 0.0", "Division durch null."},
      {"5 mod 0", "Division durch null."},
      {"1.5 / 0", "Division durch null."},
      {"'x' * 2", "\"x\" ist keine Zahl."},
      {"x", "Unbekannter Name \"x\"."},
      {"922337203685477.5807 + 1", "Ungültige Gleitkommaoperation"},
      {"99999999999999 * 99999999999999.0", "Ungültige Gleitkommaoperation"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.text), c.message) << c.text;
}

TEST(ReportExpr, NamesAndAggregatesOfTheTree) {
  TzrExpression e(u"IF(a > b, SUM(a), a + c)");
  TzrNameList names;
  e.CollectNames(names);
  // Each name is listed once, in the order of its first use, including those inside an aggregate;
  // function names are left out.
  EXPECT_EQ(names, (TzrNameList{u"a", u"b", u"c"}));
  EXPECT_TRUE(e.HasAggregate());
  EXPECT_FALSE(TzrExpression(u"UPPER(a)").HasAggregate());
  TRowsContext rows;
  // The sum is 12 and the count 3, together 15. The lower-case spelling shows that function names
  // ignore case.
  EXPECT_EQ(Show(Eval("sum(x * 2) + count()", &rows)), "i:15");
  // Without a context there are no rows to sum, and the message comes before the unknown name
  // Betrag is noticed.
  EXPECT_EQ(ErrorOf("sum(Betrag)"), "SUM ist hier nicht möglich (nur im Gruppen- oder Reportfuß).");
  EXPECT_EQ(ErrorOf("avg(x)", &rows), "AVG ist hier nicht möglich (nur im Gruppen- oder Reportfuß).");
  EXPECT_EQ(ErrorOf("sum(1, 2)"), "SUM: falsche Anzahl Argumente (2).");
}

TEST(ReportExpr, Functions) {
  // IF evaluates only the branch it picks, so 1/0 does no harm there. COALESCE skips null but
  // keeps an empty text, although ISNULL('') is true. ROUND moves halves away from zero and treats
  // negative places as none, so 1234.5 with -2 gives 1235, while INT simply cuts. LEN counts
  // UTF-16 units, which makes an emoji 2. MID counts from 1 and takes a start of 0 as 1, and
  // lengths that are too large or negative are limited.
  struct { const char* text; const char* shown; } cases[] = {
      {"if(1 > 0, 'a', 1/0)", "s:a"},
      {"IIF(null, 1, 2)", "i:2"},
      {"COALESCE(null, '', 'x')", "s:"},
      {"COALESCE(null, null)", "n:"},
      {"FORMAT(1234.5, '#,##0.00')", "s:1.234,50"},
      {"FORMAT('abc', '0')", "s:abc"},
      {"FORMAT(3, '')", "s:3"},
      {"FORMATDATE(null, 'dd.mm.yyyy')", "s:"},
      {"FORMATDATE('2025-03-05', 'd. mmmm yyyy')", "s:5. March 2025"},
      {"FORMATDATE('05.03.2025', '')", "s:05.03.2025"},
      {"UPPER('straße')", "s:STRASSE"},
      {"LOWER('ÄÖÜ')", "s:äöü"},
      {"LEFT('abc', 5)", "s:abc"},
      {"LEFT('abc', -1)", "s:"},
      {"RIGHT('abc', 2)", "s:bc"},
      {"RIGHT('abc', 0)", "s:"},
      {"MID('abcdef', 0, 2)", "s:ab"},
      {"MID('abcdef', 3)", "s:cdef"},
      {"MID('abc', 5, 1)", "s:"},
      {"LEN(null)", "i:0"},
      {"LEN(12.50)", "i:4"},
      {"LEN('😀')", "i:2"},
      {"TRIM('  a b  ')", "s:a b"},
      {"ROUND(2.5)", "d:3"},
      {"ROUND(-2.5)", "d:-3"},
      {"ROUND(1.2345, 2)", "d:1,23"},
      {"ROUND(1234.5, -2)", "d:1235"},
      {"ROUND(7, 2)", "i:7"},
      {"ROUND(null)", "n:"},
      {"ABS(-3)", "i:3"},
      {"ABS('-1,5')", "d:1,5"},
      {"INT(-2.7)", "i:-2"},
      {"INT('2,9')", "i:2"},
      {"YEAR('05.03.2025')", "i:2025"},
      {"MONTH(null)", "i:12"},
      {"ISNULL('')", "b:Ja"},
      {"ISNULL(0)", "b:Nein"},
      {"STR(true)", "s:Ja"},
  };
  for (const auto& c : cases) {
    try {
      EXPECT_EQ(Show(Eval(c.text)), c.shown) << c.text;
    } catch (const Exception& e) {
      ADD_FAILURE() << c.text << ": " << e.Message();
    }
  }
  EXPECT_EQ(ErrorOf("IF(1, 2)"), "IF: falsche Anzahl Argumente (2).");
  EXPECT_EQ(ErrorOf("COALESCE()"), "COALESCE: falsche Anzahl Argumente (0).");
  EXPECT_EQ(ErrorOf("FORMATDATE('x', 'yyyy')"), "\"x\" ist kein Datum.");
  EXPECT_EQ(ErrorOf("DAY('x')"), "\"x\" ist kein Datum.");
  // Arguments are evaluated before the function is looked up, so the division fails first and the
  // unknown name FOO is not reported.
  EXPECT_EQ(ErrorOf("FOO(1/0)"), "Division durch null.");
  EXPECT_EQ(ErrorOf("foo(1)"), "Unbekannte Funktion \"FOO\".");
  EXPECT_EQ(ErrorOf("LEFT('a')"), "LEFT: falsche Anzahl Argumente (1).");
}

TEST(ReportExpr, FieldTextsExpand) {
  TMapContext ctx;
  // 12500 stands for 1,25, so the doubled price below is 2,5, or 2,50 with the pattern.
  ctx.Values[u"Preis"] = TzrValue::FromDecimal(12500);
  std::vector<std::u16string> warnings;
  // The list of warnings is shared by the calls and keeps growing, which is why it is checked to
  // be empty before the first faulty text is expanded.
  auto expand = [&](const char* text, const char* pattern = "") {
    return Utf16ToUtf8(ZrExpandText(Utf8ToUtf16(text), &ctx, Utf8ToUtf16(pattern), &warnings));
  };
  EXPECT_EQ(expand("Summe: [Preis * 2] €"), "Summe: 2,5 €");
  EXPECT_EQ(expand("Summe: [Preis * 2] €", "0.00"), "Summe: 2,50 €");
  // A doubled opening bracket stands for a literal one. Closing brackets outside an expression
  // need no doubling and stay as they are.
  EXPECT_EQ(expand("[[Preis]"), "[Preis]");
  EXPECT_EQ(expand("["), "[");
  EXPECT_EQ(expand("a]]b"), "a]]b");
  // A closing bracket inside a quoted text does not end the expression.
  EXPECT_EQ(expand("[IF(Preis > 1, ']', 'b')]"), "]");
  EXPECT_TRUE(warnings.empty());
  // Expressions that fail stay in the result exactly as written, and each adds one warning.
  EXPECT_EQ(expand("x[]y[Nix]"), "x[]y[Nix]");
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(Utf16ToUtf8(warnings[0]), "[]: Leerer Ausdruck.");
  EXPECT_EQ(Utf16ToUtf8(warnings[1]), "[Nix]: Unbekannter Name \"Nix\".");
  // Inner brackets are counted, so the first expression runs to its matching end and reads
  // "b[c]d". The last bracket is never closed and stays literal text.
  auto parts = ZrSplitText(u"a[b[c]d]e[f");
  ASSERT_EQ(parts.size(), 4u);
  EXPECT_TRUE(parts[1].IsExpression);
  EXPECT_EQ(parts[1].Text, u"b[c]d");
  EXPECT_EQ(parts[3].Text, u"[f");
}

TEST(ReportExpr, HostileTextsEndInMessages) {
  const std::string deep = std::string(100000, '(') + "1" + std::string(100000, ')');
  // Nesting has to be stopped by a limit of the parser's own; running out of stack would end the
  // whole process instead of raising an error.
  EXPECT_EQ(ErrorOf(deep), "Ausdruck zu tief verschachtelt.");
  std::string sum = "1";
  sum.reserve(2000000);
  // A long chain of additions counts towards the same limit even without parentheses.
  for (int i = 1; i < 1000000; ++i) sum += "+1";
  EXPECT_EQ(ErrorOf(sum), "Ausdruck zu tief verschachtelt.");
  EXPECT_EQ(ErrorOf(std::string(100000, '-') + "1"), "Ausdruck zu tief verschachtelt.");
  EXPECT_EQ(ErrorOf(std::string(100000, 'f') + std::string(50000, '(')), "Ausdruck zu tief verschachtelt.");
  std::string nots;
  for (int i = 0; i < 50000; ++i) nots += "not ";
  EXPECT_EQ(ErrorOf(nots + "1"), "Ausdruck zu tief verschachtelt.");
  // Within the limit both parsing and evaluation work.
  std::string ok = "1";
  // 199 additions to the first 1 make 200, still within the limit, as are the 200 parentheses
  // below.
  for (int i = 1; i < 200; ++i) ok += "+1";
  EXPECT_EQ(Show(Eval(ok)), "i:200");
  EXPECT_EQ(Show(Eval(std::string(200, '(') + "2" + std::string(200, ')'))), "i:2");
  // A megabyte of "[" expands linearly to half as many literal brackets.
  std::u16string brackets(1 << 20, u'[');
  EXPECT_EQ(ZrExpandText(brackets, nullptr, u"", nullptr).size(), size_t(1) << 19);
  std::u16string open = u"[a" + brackets;
  // Nothing closes the first bracket, so the text of more than a million characters comes back
  // unchanged. Null for context and warnings is accepted here.
  EXPECT_EQ(ZrExpandText(open, nullptr, u"", nullptr), open);
}

}  // namespace

}  // namespace Expr_test
