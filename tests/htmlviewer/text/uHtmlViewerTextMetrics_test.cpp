// Scripts, family resolution, bidi classes and shaping runs of the viewer's text metrics.
#include "htmlviewer/text/uHtmlViewerTextMetrics.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "htmlviewer/text/uHtmlViewerTextMetrics.Internal.h"
#include "platform/rtl/zefRtl.Hash.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerTextMetrics_test {

using zef::test::html::U8;

// The family fontconfig's own configuration picks for a name, as fc-match tells it.
std::string FontconfigFamilyOf(const std::string& AName) {
  if (!zef::test::HaveProgram("fc-match")) return {};
  return zef::test::RunProgram({"fc-match", "-f", "%{family[0]}", AName}).Output;
}

TEST(HtmlTextFonts, ScriptsOfCodePointsAndTexts) {
  const struct {
    char32_t Cp;
    std::u16string_view Script;
  } kCases[] = {{0x0301, u"inherited"}, {0xFE0F, u"inherited"}, {0xE0100, u"inherited"}, {0x1F3FB, u"inherited"},
                {0x200D, u"inherited"}, {0x200C, u"inherited"},  {0x2067, u"inherited"}, {0x061C, u"inherited"},
                {0xFEFF, u"inherited"},
                {0x1F600, u"emoji"},    {0x2764, u"common"},     {0x2705, u"emoji"},     {0x05D0, u"hebrew"},
                {0xFB1D, u"hebrew"},
                {0x0627, u"arabic"},    {0xFEFC, u"arabic"},     {0x0915, u"indic"},     {0x0D7F, u"indic"},
                {0x0E01, u"thai"},      {0x0E81, u"lao"},        {0x1000, u"myanmar"},   {0xAA60, u"myanmar"},
                {0x1780, u"khmer"},     {0x6F22, u"cjk"},        {0x3042, u"cjk"},       {0xAC00, u"cjk"},
                {0xFF21, u"cjk"},       {'7', u"latin"},         {0x024F, u"latin"},     {0x0250, u"common"},
                {' ', u"common"},       {0x20000, u"common"},    {0xFF61, u"common"}};
  for (const auto& c : kCases) EXPECT_EQ(HtmlScriptOfCodePoint(c.Cp), c.Script) << std::hex << uint32_t(c.Cp);
  const struct {
    std::u16string Text;
    std::u16string_view Script;
  } kTexts[] = {{u"", u"common"},
                {u"\u200D", u"common"},
                {u"12\u0645\u0631", u"latin"},  // ASCII digits are latin and come first
                {u"\u200F\u202B \u05E9", u"hebrew"},
                {u"- \u0E2A", u"thai"}};
  for (const auto& t : kTexts) EXPECT_EQ(HtmlPrimaryScriptOfText(t.Text), t.Script) << U8(t.Text);
  EXPECT_TRUE(IsComplexShapingScript(u"Thai") && IsComplexShapingScript(u"arabic"));
  EXPECT_FALSE(IsComplexShapingScript(u"hebrew") || IsComplexShapingScript(u"cjk"));
  EXPECT_TRUE(IsNeutralScript(u"common") && IsNeutralScript(u"inherited") && !IsNeutralScript(u"latin"));

  const std::u16string mixed = u"a\u202Ab\u200Ec\u2069\u061C\U0001F600";
  EXPECT_EQ(StripBidiControls(mixed), u"abc\U0001F600");
  EXPECT_EQ(StripBidiEmbeddingControls(mixed), u"ab\u200Ec\u061C\U0001F600");
  EXPECT_TRUE(IsOnlyBidiControls(u"\u200E\u202A") && IsOnlyBidiEmbeddingControls(u"\u2066\u202E"));
  EXPECT_FALSE(IsOnlyBidiControls(u"") || IsOnlyBidiEmbeddingControls(u"\u200E") || IsOnlyBidiControls(u"\u200Ex"));
}

TEST(HtmlTextFonts, FamilyListsResolveWithAliasesAndFallbacks) {
  const struct {
    std::u16string List, Text, Family;
  } kCases[] = {
      {u"", u"Hello", u""},
      {u"", u"\u0E2A\u0E27\u0E31\u0E2A", u"Leelawadee UI"},
      {u" , ,", u"Hello", u""},
      {u"sans-serif", u"Hello", u"Arial"},
      {u"MonoSpace", u"x", u"Consolas"},
      {u"serif", u"x", u"Times New Roman"},
      {u"system-ui", u"x", u"Segoe UI"},
      {u"ui-serif", u"x", u"Times New Roman"},  // not installed, no generic: the default
      {u"'Open Sans', sans-serif", u"x", u"Open Sans"},
      {u"'Nunito Sans', sans-serif", u"x", u"Arial"},  // not installed: the next family
      {u"Inter, Helvetica, sans-serif", u"x", u"Helvetica"},  // installed through its stand-in
      {u"\"Open Sans\"", u"x", u"Open Sans"},
      {u"\"Nunito Sans\"", u"x", u"Times New Roman"},  // alone and not installed: the default
      {u"'Open Sans\"", u"x", u"Times New Roman"},  // quotes that do not match stay, and match nothing
      {u"Arial", u"\u0645\u0631\u062D\u0628\u0627", u"Segoe UI"},
      {u"DejaVu Serif", u"\u0645\u0631\u062D\u0628\u0627", u"DejaVu Serif"},
      {u"Arial", u"Hi \U0001F600", u"Apple Color Emoji"},
      {u"Noto Color Emoji", u"\U0001F600", u"Noto Color Emoji"},
      {u"Apple Symbols", u"\u2705", u"Apple Color Emoji"},  // a stand-in only: the emoji fallback
      {u"Tahoma", u"\u6F22\u5B57", u"Yu Gothic UI"},
      {u"Consolas", u"\u0915", u"Nirmala UI"},
      {u"Segoe UI", u"\u05E9\u05DC\u05D5\u05DD", u"Segoe UI"},  // the Hebrew fallback is Segoe UI itself
      {u"Arial", u"\u1780", u"Khmer UI"},
      // A family installed only through an interface stand-in (Segoe UI: Noto Sans, Tahoma:
      // DejaVu Sans) or a name of a wider family (Arial Black) is skipped as a browser skips it;
      // a metric twin is taken (Helvetica, Calibri: Liberation Sans, Carlito).
      {u"'Segoe UI', Helvetica, Arial", u"x", u"Helvetica"},
      {u"-apple-system, BlinkMacSystemFont, 'Segoe UI', 'Nunito Sans', Arial", u"x", u"Arial"},
      {u"Tahoma, 'Segoe UI', sans-serif", u"x", u"Arial"},
      {u"Tahoma, Calibri", u"x", u"Calibri"},
      {u"'Segoe UI', Tahoma", u"x", u"Times New Roman"},
      {u"Tahoma", u"x", u"Times New Roman"},
      {u"Tahoma, 'Nunito Sans'", u"x", u"Times New Roman"},
      {u"Consolas, Monaco", u"x", u"Times New Roman"},
      // A family the resolution hands out (system-ui, monospace) resolves to itself: runs measure
      // again with their resolved family.
      {u"Segoe UI", u"x", u"Segoe UI"},
      {u"Consolas", u"x", u"Consolas"},
      // Quoted, such a name is an author's: skipped as any stand-in, for the default.
      {u"\"Segoe UI\"", u"x", u"Times New Roman"},
      {u"'Consolas'", u"x", u"Times New Roman"},
      {u"'Helvetica Neue'", u"x", u"Times New Roman"},
      {u"'Arial Black', 'Arial Narrow', HelveticaNeue", u"x", u"Times New Roman"},
      {u"Lato", u"x", u"Times New Roman"},
      {u"Aptos, Quicksand", u"x", u"Times New Roman"},
      {u"cursive", u"x", u"Times New Roman"},
      // A quoted generic keyword names a family: "sans-serif" is none, so the next one is taken.
      {u"Verdana, \"sans-serif\"", u"x", u"Times New Roman"},
      {u"'sans-serif', Arial", u"x", u"Arial"},
      {u"\"system-ui\"", u"x", u"Times New Roman"},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(ResolveTextFontFamily(c.List, c.Text), c.Family) << U8(c.List) << " / " << U8(c.Text);
  // The names fontconfig itself answers for take its choice, as the browser does.
  for (const auto& [list, name] : {std::pair{u"'serif'", "serif"}, {u"Sans, Arial", "sans"}, {u"\"Serif\"", "serif"},
                                   {u"'monospace'", "monospace"}}) {
    const std::string want = FontconfigFamilyOf(name);
    ASSERT_FALSE(want.empty()) << name;
    EXPECT_EQ(U8(ResolveTextFontFamily(list, u"x")), want) << U8(list);
  }
  EXPECT_EQ(UnquoteFontFamilyName(u"  ' Inter '  "), u"Inter");
  EXPECT_EQ(UnquoteFontFamilyName(u"'"), u"'");
  EXPECT_EQ(GenericFontFamilyOf(u"ui-monospace"), u"");
  EXPECT_EQ(FallbackFamilyForScript(u"latin"), u"");
  EXPECT_EQ(EmojiFallbackFamily(), u"Apple Color Emoji");
  EXPECT_FALSE(IsFontFamilyAvailable(u" Anything ") || IsFontFamilyAvailable(u"  "));
  EXPECT_TRUE(IsFontFamilyAvailable(u"dejavu sans") && IsFontFamilyAvailable(u"Arial"));
  EXPECT_TRUE(IsFontFamilyInstalledAsNamed(u"Arial") && IsFontFamilyInstalledAsNamed(u"Times New Roman"));
  EXPECT_TRUE(IsFontFamilyAvailable(u"Segoe UI") && !IsFontFamilyInstalledAsNamed(u"Segoe UI"));
  EXPECT_TRUE(IsHandedOutStandInFamily(u"Segoe UI") && !IsHandedOutStandInFamily(u"Arial") &&
              !IsHandedOutStandInFamily(u"Tahoma"));
  EXPECT_FALSE(IsRegisteredWebFontFamily(u"") || IsRegisteredWebFontFamily(u"Arial"));
  EXPECT_TRUE(TypefaceCoversText(u"Arial", u"\U0010FFFF"));  // no web font: no glyph test
  // Faces are sized in 64ths of a pixel, cut down: 13.35 px is 854/64, a whole size stays.
  EXPECT_EQ(HtmlCanvasFontSize(13.35f), 854.0f / 64);
  EXPECT_EQ(HtmlCanvasFontSize(16.0f), 16.0f);
  EXPECT_EQ(HtmlTextFontDiagnostics(), u"");
}

TEST(HtmlTextFonts, TenThousandFamilyNamesResolve) {
  std::u16string list;
  for (int i = 0; i < 10000; ++i) list += u"'Family " + zef::test::html::U(std::to_string(i)) + u"', ";
  const double start = zef::test::CpuSeconds();
  EXPECT_EQ(ResolveTextFontFamily(list, u"Hello"), u"Times New Roman");
  // Every name asked about once more than the availability answers that are kept: the answers
  // stay the same past the bound.
  for (int i = 0; i < 10000; ++i)
    ASSERT_FALSE(IsFontFamilyAvailable(u"Other " + zef::test::html::U(std::to_string(i))));
  EXPECT_FALSE(IsFontFamilyAvailable(u"Family 9999"));
  EXPECT_TRUE(zef::test::NoHang(start));
}

TEST(HtmlTextBidi, EveryAssignedCodePointKeepsItsClass) {
  std::ifstream in("/usr/share/unicode/UnicodeData.txt");
  ASSERT_TRUE(in) << "unicode-data is missing";
  const std::map<std::string, THtmlUnicodeBidiClass> kClasses = {
      {"L", hubcStrongLtr},         {"R", hubcStrongRtl},         {"AL", hubcArabicLetter},
      {"EN", hubcEuropeanNumber},   {"AN", hubcArabicNumber},     {"ES", hubcEuropeanSeparator},
      {"ET", hubcEuropeanTerminator}, {"CS", hubcCommonSeparator}, {"NSM", hubcNonSpacingMark},
      {"WS", hubcWhitespace},       {"BN", hubcBoundaryNeutral},  {"B", hubcNeutral},
      {"S", hubcNeutral},           {"ON", hubcNeutral},          {"LRE", hubcBoundaryNeutral},
      {"LRO", hubcBoundaryNeutral}, {"RLE", hubcBoundaryNeutral}, {"RLO", hubcBoundaryNeutral},
      {"PDF", hubcBoundaryNeutral}, {"LRI", hubcBoundaryNeutral}, {"RLI", hubcBoundaryNeutral},
      {"FSI", hubcBoundaryNeutral}, {"PDI", hubcBoundaryNeutral}};
  // What Unicode 16.0 changed against the 15.0 file: U+1171E became a spacing mark (L), and the
  // mathematical nablas became other neutrals.
  const std::map<char32_t, THtmlUnicodeBidiClass> kChanged = {
      {0x1171E, hubcStrongLtr}, {0x1D6C1, hubcNeutral}, {0x1D6FB, hubcNeutral},
      {0x1D735, hubcNeutral},   {0x1D76F, hubcNeutral}, {0x1D7A9, hubcNeutral}};
  size_t assigned = 0, changed = 0;
  std::string line;
  char32_t rangeStart = 0;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream ss(line);
    for (std::string part; std::getline(ss, part, ';');) f.push_back(part);
    ASSERT_GE(f.size(), 5u) << line;
    const char32_t cp = static_cast<char32_t>(std::stoul(f[0], nullptr, 16));
    if (f[1].find(", First>") != std::string::npos) {
      rangeStart = cp;
      continue;
    }
    const char32_t from = f[1].find(", Last>") != std::string::npos ? rangeStart : cp;
    const auto want = kClasses.find(f[4]);
    ASSERT_NE(want, kClasses.end()) << line;
    for (char32_t c = from; c <= cp; ++c) {
      ++assigned;
      const auto moved = kChanged.find(c);
      changed += moved != kChanged.end();
      const THtmlUnicodeBidiClass expected = moved != kChanged.end() ? moved->second : want->second;
      if (HtmlUnicodeBidiClassOf(c) != expected) ADD_FAILURE() << std::hex << uint32_t(c) << " " << f[4];
    }
  }
  EXPECT_EQ(assigned, 288767u);
  EXPECT_EQ(changed, 6u);
  const struct {
    char32_t Cp;
    THtmlUnicodeBidiClass Class;
  } kCases[] = {{0x0009, hubcNeutral},         {0x000A, hubcNeutral},          {0x200D, hubcBoundaryNeutral},
                {0x2067, hubcBoundaryNeutral}, {0x00A0, hubcCommonSeparator},  {0x10FFFD, hubcStrongLtr},
                {0x0860, hubcArabicLetter},    {0x0661, hubcArabicNumber}};
  for (const auto& c : kCases) EXPECT_EQ(HtmlUnicodeBidiClassOf(c.Cp), c.Class) << std::hex << uint32_t(c.Cp);
}

TEST(HtmlTextBidi, DirectionsOfCodePointsAndTexts) {
  const struct {
    char32_t Cp;
    THtmlTextDirectionKind Dir;
  } kCases[] = {{0x200E, mtdLtr},  {0x200F, mtdRtl}, {0x061C, mtdRtl}, {'5', mtdLtr},    {0x0665, mtdLtr},
                {0x06F5, mtdLtr},  {0x05D0, mtdRtl}, {0x0627, mtdRtl}, {0xFB1D, mtdRtl},  {0xFEFC, mtdRtl},
                {'q', mtdLtr},     {0x0E01, mtdLtr}, {0x6F22, mtdLtr}, {' ', mtdAuto},    {'!', mtdAuto},
                {0x1F600, mtdAuto}, {0x10400, mtdAuto},  // letters above the BMP are no strong direction
                {0xFEFF, mtdAuto}};
  for (const auto& c : kCases) EXPECT_EQ(HtmlDirectionOfCodePoint(c.Cp), c.Dir) << std::hex << uint32_t(c.Cp);
  EXPECT_EQ(FirstStrongCodePointDirection(u"\u202B \u05D0a"), mtdRtl);
  EXPECT_EQ(FirstStrongCodePointDirection(u"\u202E\u200Ea"), mtdLtr);  // direction marks are not skipped
  EXPECT_EQ(FirstStrongCodePointDirection(u"!? "), mtdAuto);
  EXPECT_EQ(FirstStrongCodePointDirection(u"\uFEFFHello"), mtdLtr);  // a byte order mark before the text
  EXPECT_TRUE(HasVariationSelectorOrJoiner(u"a\u200C") && HasVariationSelectorOrJoiner(u"\U000E0100"));
  EXPECT_FALSE(HasVariationSelectorOrJoiner(u"a\u0301"));
  EXPECT_TRUE(HasComplexClusters(u"e\u0301") && HasComplexClusters(u"\U00020000"));
  EXPECT_FALSE(HasComplexClusters(u"") || HasComplexClusters(u"abc"));
  EXPECT_TRUE(ClusterNeedsComplexShaping(u"\u0E01") && !ClusterNeedsComplexShaping(u"a"));
}

struct TRunWant {
  std::u16string Text, Script, Family;
  THtmlTextDirectionKind Dir;
  int32_t Clusters;
  bool Complex;
  bool operator==(const TRunWant&) const = default;
};

std::ostream& operator<<(std::ostream& os, const TRunWant& r) {
  return os << "{" << U8(r.Text) << ", " << U8(r.Script) << ", " << U8(r.Family) << ", " << int(r.Dir) << ", "
            << r.Clusters << ", " << r.Complex << "}";
}

TEST(HtmlTextRuns, TextsCutIntoRunsOfOneScriptFamilyAndDirection) {
  const struct {
    std::u16string Text, List;
    THtmlTextDirectionKind Base;
    std::vector<TRunWant> Runs;
  } kCases[] = {
      {u"\u200E\u202B\u2069", u"Arial", mtdAuto, {}},
      {u"abc", u"", mtdAuto, {{u"abc", u"latin", u"", mtdLtr, 3, false}}},
      {u"abc", u"Arial", mtdRtl, {{u"abc", u"latin", u"Arial", mtdLtr, 3, false}}},
      {u"Hi \u05E9\u05DC", u"Arial",
       mtdAuto,
       {{u"Hi ", u"latin", u"Arial", mtdLtr, 3, false}, {u"\u05E9\u05DC", u"hebrew", u"Segoe UI", mtdRtl, 2, false}}},
      {u"\u0E01\u0E34", u"Arial", mtdAuto, {{u"\u0E01\u0E34", u"thai", u"Leelawadee UI", mtdLtr, 2, true}}},
      {u"\U0001F468\u200D\U0001F469\u200D\U0001F467", u"Arial",
       mtdAuto,
       {{u"\U0001F468\u200D\U0001F469\u200D\U0001F467", u"emoji", u"Apple Color Emoji", mtdLtr, 1, true}}},
      {u"\u0645\u0631 12 \u0645\u0631", u"Arial",
       mtdAuto,
       {{u"\u0645\u0631 ", u"arabic", u"Segoe UI", mtdRtl, 3, true},
        {u"12 ", u"latin", u"Arial", mtdLtr, 3, false},
        {u"\u0645\u0631", u"arabic", u"Segoe UI", mtdRtl, 2, true}}},
      // Neutral clusters before any script take the next one's script and, having none of their
      // own, that script's family.
      {u"... \u0E01", u"Georgia",
       mtdAuto,
       {{u"... \u0E01", u"thai", u"Leelawadee UI", mtdLtr, 5, true}}},
      {u"!?", u"", mtdAuto, {{u"!?", u"common", u"", mtdLtr, 2, false}}},
  };
  for (const auto& c : kCases) {
    std::vector<TRunWant> got;
    for (const auto& r : BuildHtmlTextShapingRuns(c.Text, c.List, c.Base))
      got.push_back({r.Text, r.ScriptTag, r.FontFamily, r.TextDirection, r.ClusterCount, r.NeedsComplexShaping});
    EXPECT_EQ(got, c.Runs) << U8(c.Text);
  }
}

TEST(HtmlTextRuns, SignatureDigestsTheRunDescription) {
  const auto runs = BuildHtmlTextShapingRuns(u"abc", u"Arial", mtdAuto);
  const std::string text = "base=1|count=1|r=" + HtmlTextDigest(u"abc") + ":latin:arial:1:3:0";
  const std::string want = Hash64Hex(FastHash64(text)) + Hash64Hex(FastHash64(text, 1));
  EXPECT_EQ(HtmlShapingRunSignature(runs, mtdAuto), want);
  EXPECT_EQ(HtmlShapingRunSignature(runs, mtdLtr), want);
  EXPECT_NE(HtmlShapingRunSignature(runs, mtdRtl), want);
  // Two independent halves over the UTF-16 units: equal texts agree, one unit apart do not.
  EXPECT_EQ(HtmlTextDigest(u"abc"), Hash64Hex(FastHash64(std::u16string_view(u"abc"))) +
                                        Hash64Hex(FastHash64(std::u16string_view(u"abc"), 1)));
  EXPECT_NE(HtmlTextDigest(u"abc"), HtmlTextDigest(u"abd"));
  EXPECT_EQ(HtmlTextDigest(u"\xD800").size(), 32u);
}

TEST(HtmlTextRuns, TabledUnitsCutAsTheirClustersDo) {
  // Every unit below U+0300 alone and between neighbours that change its script, direction or
  // cluster: CR LF, combining marks, keycaps, bidi controls, Hebrew and Arabic, emoji.
  std::vector<std::u16string> texts;
  for (char16_t u = 0; u < 0x300; ++u) {
    texts.push_back(std::u16string(1, u));
    texts.push_back(u"\u05D0" + std::u16string(1, u) + u"1");
    texts.push_back(std::u16string(1, u) + u"\u0301x\u0645");
  }
  for (std::u16string_view t :
       {u"a\r\nb", u"\r", u"1\uFE0F\u20E3 #\uFE0F *", u"Nr. 12345.", u"12,50\u00A0\u20AC", u"\u00C4rger \u00DF\u00F8",
        u"\u202Eabc\u202C 12", u"\u2067\u05E9 12\u2069 x", u"\u0645\u0631 12 \u0645\u0631", u"... \u0E01",
        u"\U0001F600 ok", u"a\u200Db", u"soft\u00ADhyphen", u"\u200F-5", u"(\u05D0)", u"e\u0301\u0302", u"!?"})
    texts.emplace_back(t);
  size_t runs = 0;
  for (const std::u16string& t : texts)
    for (std::u16string_view family : {u"", u"Arial", u"'Noto Sans', serif", u"Apple Color Emoji"})
      for (THtmlTextDirectionKind base : {mtdAuto, mtdLtr, mtdRtl}) {
        const auto got = BuildHtmlTextShapingRuns(t, family, base);
        const auto want = zef::html::text::BuildHtmlTextShapingRunsClusterByCluster(t, family, base);
        ASSERT_EQ(got.size(), want.size()) << U8(t);
        for (size_t i = 0; i < got.size(); ++i) {
          EXPECT_EQ(got[i].Text, want[i].Text) << U8(t);
          EXPECT_EQ(got[i].ScriptTag, want[i].ScriptTag) << U8(t);
          EXPECT_EQ(got[i].FontFamily, want[i].FontFamily) << U8(t);
          EXPECT_EQ(got[i].TextDirection, want[i].TextDirection) << U8(t);
          EXPECT_EQ(got[i].ClusterCount, want[i].ClusterCount) << U8(t);
          EXPECT_EQ(got[i].NeedsComplexShaping, want[i].NeedsComplexShaping) << U8(t);
        }
        EXPECT_EQ(HtmlShapingRunSignature(got, base), HtmlShapingRunSignature(want, base));
        runs += got.size();
      }
  EXPECT_GT(runs, texts.size());
}

TEST(HtmlTextRuns, SignatureKeepsItsDescriptionOfManyRuns) {
  // Scripts and families trimmed and lowered, non-ASCII names in UTF-8, numbers in decimal.
  std::vector<THtmlTextShapingRun> runs(3);
  runs[0] = {u"ab", u" Latin ", u"  DejaVu Sans\t", mtdLtr, 2, false};
  runs[1] = {u"\u05D0\u05D1", u"hebrew", u"N\u00D6TO Sans", mtdRtl, 2, true};
  runs[2] = {u"", u"", u"", mtdLtr, -7, true};
  std::string text = "base=2|count=3";
  for (const auto& r : runs)
    text += "|r=" + HtmlTextDigest(r.Text) + ":" + Utf16ToUtf8(zef::html::text::TrimmedLower(r.ScriptTag)) + ":" +
            Utf16ToUtf8(zef::html::text::TrimmedLower(r.FontFamily)) + ":" +
            std::to_string(static_cast<int>(r.TextDirection)) + ":" + std::to_string(r.ClusterCount) + ":" +
            (r.NeedsComplexShaping ? "1" : "0");
  EXPECT_EQ(HtmlShapingRunSignature(runs, mtdRtl), Hash64Hex(FastHash64(text)) + Hash64Hex(FastHash64(text, 1)));
  EXPECT_NE(text.find(":latin:dejavu sans:1:2:0"), std::string::npos);
  EXPECT_NE(text.find(":n\xC3\x96to sans:2:2:1"), std::string::npos);
}

TEST(HtmlTextRuns, LongNeutralTextsAreCutInLinearWork) {
  // Every cluster of a text without a script looks for a neighbour's script on both sides.
  const std::u16string text = std::u16string(50000, u'.') + u"\u05D0";
  const double start = zef::test::CpuSeconds();
  const auto runs = BuildHtmlTextShapingRuns(text, u"Arial", mtdAuto);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].ScriptTag, u"hebrew");
  EXPECT_EQ(runs[0].ClusterCount, 50001);
  EXPECT_TRUE(zef::test::NoHang(start));
}

}  // namespace uHtmlViewerTextMetrics_test
