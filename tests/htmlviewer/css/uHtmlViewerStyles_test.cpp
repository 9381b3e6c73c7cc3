#include "htmlviewer/css/uHtmlViewerStyles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "htmlviewer/css/uHtmlViewerCssSelectors.h"
#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerStyles_test {

using zef::test::html::U;
using zef::test::html::U8;
using zef::html::detail::StylesheetWork;

// A rule as the document's rule builder makes it: filed by the classification of its key
// compound, mskComplex when that fails.
THtmlCssRule MakeRule(std::u16string_view ASelector, std::u16string_view AStyle = u"color: red") {
  THtmlCssRule r;
  r.Selector = std::u16string(ASelector);
  r.StyleText = std::u16string(AStyle);
  r.Specificity = CssSelectorSpecificity(ASelector);
  if (!ClassifyCssKeyCompound(ExtractCssKeyCompound(ASelector), r.SelectorKind, r.TagName, r.ClassName, r.IdName)) {
    r.SelectorKind = mskComplex;
    r.TagName.clear();
    r.ClassName.clear();
    r.IdName.clear();
  }
  return r;
}

std::unique_ptr<THtmlNode> Element(std::u16string_view ATag, std::initializer_list<std::pair<const char16_t*, const char16_t*>> AAttrs = {}) {
  auto n = std::make_unique<THtmlNode>(hnElement);
  n->TagName = std::u16string(ATag);
  for (const auto& [name, value] : AAttrs) n->Attributes.Add(name, value);
  return n;
}

// The selectors of a candidate list, joined by " , " for readable failures.
std::string Selectors(const THtmlCssStylesheet& ASheet, const std::vector<int32_t>& AList) {
  std::string out;
  for (int32_t i : AList) out += (out.empty() ? "" : " , ") + U8(ASheet.FRules[static_cast<size_t>(i)].Selector);
  return out;
}

// A unique cache namespace per call, so that entries of earlier tests in the process never answer.
std::u16string FreshNamespace(const char* what) {
  static int counter = 0;
  return U(std::string(what) + "-" + std::to_string(++counter));
}

TEST(HtmlResolvedStyle, InitialValues) {
  const THtmlResolvedStyle d = DefaultHtmlResolvedStyle();
  // The fields whose initial value is not the empty one; every other field equals a
  // value-initialised record's.
  THtmlResolvedStyle expected{};
  expected.FontSize = 16;
  expected.FontFamily = u"Times New Roman";
  expected.FontColor = 0xFF000000;
  expected.LinearGradientAngleDeg = 180;
  expected.Opacity = 1;
  expected.TransformScaleX = expected.TransformScaleY = 1;
  expected.TransformOriginX = expected.TransformOriginY = 50;
  expected.TransformOriginXIsPercent = expected.TransformOriginYIsPercent = true;
  expected.FilterBrightness = 1;
  expected.ObjectPositionX = expected.ObjectPositionY = mbpCenter;
  expected.HasObjectPositionXPercent = expected.HasObjectPositionYPercent = true;
  expected.ObjectPositionXPercent = expected.ObjectPositionYPercent = 50;
  expected.FlexShrink = 1;
  expected.GridColumnSpan = expected.GridRowSpan = 1;
  EXPECT_TRUE(d == expected);

  // The values later Parts rely on being the first of their enumeration or cleared.
  EXPECT_EQ(d.Display, mdInline);
  EXPECT_EQ(d.TextAlign, mtaAuto);
  EXPECT_EQ(d.VerticalAlign, mvaUnset);  // a cell then takes its row's
  EXPECT_EQ(d.ListStyleType, mlstDisc);
  EXPECT_EQ(d.BackgroundRepeat, mbrRepeat);
  EXPECT_EQ(d.BackgroundPositionX, mbpAuto);
  EXPECT_FALSE(d.HasBackgroundPositionXPercent || d.HasBackgroundPositionXPx || d.HasObjectPositionXPx);
  EXPECT_EQ(d.BackgroundColor, 0u);
  EXPECT_TRUE(d.BorderEdges.Empty());
  for (int e = hbeTop; e <= hbeLeft; ++e) {
    EXPECT_EQ(d.BorderSideWidths[e], 0.0f);
    EXPECT_EQ(d.BorderSideColors[e], 0u);
  }
  EXPECT_EQ(d.WidthIntrinsicSize, THtmlIntrinsicSizeSpec{});
  EXPECT_EQ(d.WidthIntrinsicSize.Kind, misNone);

  // The border sides are one byte, top as bit 0 to left as bit 3.
  static_assert(sizeof(THtmlBorderEdges) == 1);
  THtmlBorderEdges edges;
  edges.Include(hbeLeft).Include(hbeTop);
  EXPECT_EQ(edges.Bits(), 9u);
  EXPECT_EQ((THtmlBorderEdges{hbeTop, hbeRight, hbeBottom, hbeLeft}).Bits(), 15u);
  edges.Exclude(hbeLeft);
  EXPECT_EQ(edges.Bits(), 1u);
}

TEST(HtmlCssStylesheet, ClassifyKeyCompound) {
  struct Row {
    const char* Compound;
    bool Ok;
    THtmlCssSelectorKind Kind;
    const char* Tag;
    const char* Class;
    const char* Id;
  };
  const Row rows[] = {
      {"p", true, mskTag, "p", "", ""},
      {"DIV", true, mskTag, "div", "", ""},
      {" \tp\n", true, mskTag, "p", "", ""},
      {".Note", true, mskClass, "", "note", ""},
      {"#Main", true, mskId, "", "", "main"},
      {"P.Note", true, mskTagClass, "p", "note", ""},
      {"p#main", true, mskTagId, "p", "", "main"},
      {"*", true, mskUniversal, "", "", ""},
      {"*.x", false, mskComplex, "", "", ""},
      {"**", false, mskComplex, "", "", ""},
      {"p.a.b", false, mskComplex, "", "", ""},
      {".a.b", false, mskClass, "", "a.b", ""},
      {"#x.y", false, mskId, "", "", "x.y"},
      {"p#a.b", false, mskComplex, "", "", ""},
      {"p#a#b", false, mskComplex, "", "", ""},
      {"a[href]", false, mskComplex, "", "", ""},
      {"li:first-child", false, mskComplex, "", "", ""},
      {"div p", false, mskComplex, "", "", ""},
      {"p>", false, mskComplex, "", "", ""},
      {".", false, mskClass, "", "", ""},
      {"#", false, mskId, "", "", ""},
      {"p.", false, mskTagClass, "p", "", ""},
      {".p", true, mskClass, "", "p", ""},
      {"", false, mskComplex, "", "", ""},
  };
  for (const Row& r : rows) {
    THtmlCssSelectorKind kind = mskTag;
    std::u16string tag = u"old", cls = u"old", id = u"old";
    EXPECT_EQ(ClassifyCssKeyCompound(U(r.Compound), kind, tag, cls, id), r.Ok) << r.Compound;
    EXPECT_EQ(kind, r.Kind) << r.Compound;
    EXPECT_EQ(U8(tag), r.Tag) << r.Compound;
    EXPECT_EQ(U8(cls), r.Class) << r.Compound;
    EXPECT_EQ(U8(id), r.Id) << r.Compound;
  }
}

TEST(HtmlCssStylesheet, CandidateOrder) {
  THtmlCssStylesheet sheet;
  for (const char16_t* sel : {u"p", u".note", u"p", u"div p.note", u"p.a.b", u"li:first-child", u"*", u"#x.y",
                              u"*.x", u"a[href]", u".a", u"span.note", u"#x", u"p#x", u"P.NOTE"})
    sheet.AddRule(MakeRule(sel));
  // A rule filed under an empty key stays in the rules but is never offered.
  THtmlCssRule nameless = MakeRule(u".gone");
  nameless.ClassName.clear();
  sheet.AddRule(nameless);
  // Keys compare with A-Z folded: a second spelling of a key joins its list.
  THtmlCssRule upper = MakeRule(u"p");
  upper.TagName = u"P";
  sheet.AddRule(upper);
  EXPECT_EQ(sheet.FTagKeys, (std::vector<std::u16string>{u"p"}));
  EXPECT_EQ(sheet.FTagRules, (std::vector<std::vector<int32_t>>{{0, 2, 16}}));
  EXPECT_EQ(sheet.FTagClassKeys, (std::vector<std::u16string>{u"p|note", u"span|note"}));
  EXPECT_TRUE(sheet.FClassKeys == (std::vector<std::u16string>{u"note", u"a"}));
  EXPECT_EQ(sheet.FRules.size(), 17u);

  struct Row {
    std::unique_ptr<THtmlNode> Node;
    const char* Expected;
  };
  const Row rows[] = {
      // Specificity first (p 1 before .note 100), then the order added.
      {Element(u"p", {{u"class", u"note"}}),
       "* , p , p , p , .note , *.x , li:first-child , a[href] , P.NOTE , div p.note , p.a.b , #x.y"},
      // A class written twice is looked up twice, its rules offered once; case does not count.
      {Element(u"SPAN", {{u"class", u" A  a  NOTE "}}),
       "* , .note , *.x , .a , li:first-child , a[href] , span.note , p.a.b , #x.y"},
      // No key of its own: exactly the universal list in cascade order.
      {Element(u"em"), "* , *.x , li:first-child , a[href] , p.a.b , #x.y"},
      {Element(u"p", {{u"id", u" X "}}), "* , p , p , p , *.x , li:first-child , a[href] , p.a.b , #x , p#x , #x.y"},
      // A class followed by a line feed still finds its rules, as the class test matches it.
      {Element(u"b", {{u"class", u"x\n  a"}}), "* , *.x , .a , li:first-child , a[href] , p.a.b , #x.y"},
  };
  for (const Row& r : rows) EXPECT_EQ(Selectors(sheet, *sheet.GetCandidateRuleIndexes(r.Node.get())), r.Expected);
  EXPECT_TRUE(MatchesCssSelector(u".a", rows[4].Node.get()));
  EXPECT_TRUE(sheet.GetCandidateRuleIndexes(nullptr)->empty());
}

TEST(HtmlCssStylesheet, CandidateCache) {
  THtmlCssStylesheet sheet;
  for (const char16_t* sel : {u"p", u".a", u"#x", u"div > *"}) sheet.AddRule(MakeRule(sel));
  const auto p1 = Element(u"p", {{u"class", u"a"}});
  const auto p2 = Element(u"p", {{u"class", u"a"}, {u"title", u"other"}});
  auto& work = StylesheetWork();

  // No namespace: every call gathers.
  work = {};
  const THtmlCssCandidateList first = sheet.GetCandidateRuleIndexes(p1.get());
  const THtmlCssCandidateList again = sheet.GetCandidateRuleIndexes(p2.get());
  EXPECT_EQ(work.Gathers, 2u);
  EXPECT_EQ(work.CacheHits, 0u);
  EXPECT_NE(first.get(), again.get());

  // With one, an element of the same tag, id and class text gets the cached list itself.
  sheet.FCacheNamespace = FreshNamespace("cache");
  work = {};
  const THtmlCssCandidateList a = sheet.GetCandidateRuleIndexes(p1.get());
  const THtmlCssCandidateList b = sheet.GetCandidateRuleIndexes(p2.get());
  EXPECT_EQ(work.Gathers, 1u);
  EXPECT_EQ(work.CacheHits, 1u);
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(*a, *first);
  EXPECT_TRUE(zef::html::detail::CandidateCacheHolds(sheet.FCacheNamespace + u"|p||a"));

  // A sheet without rules (a fragment without style elements) answers every element with the
  // empty list: nothing gathered, no key looked up or kept.
  THtmlCssStylesheet empty;
  empty.FCacheNamespace = FreshNamespace("empty");
  const size_t held = zef::html::detail::CandidateCacheCount();
  work = {};
  EXPECT_TRUE(empty.GetCandidateRuleIndexes(p1.get())->empty());
  EXPECT_TRUE(empty.GetCandidateRuleIndexes(p2.get())->empty());
  EXPECT_EQ(work.Gathers + work.CacheHits, 0u);
  EXPECT_EQ(zef::html::detail::CandidateCacheCount(), held);

  // A key beyond the named length is answered alike but never kept.
  std::u16string classes;
  while (classes.size() <= THtmlCssStylesheet::kCandidateCacheMaxKeyLength) classes += u"a ";
  const auto longNode = Element(u"p", {{u"class", classes.c_str()}});
  const size_t units = zef::html::detail::CandidateCacheKeyUnits();
  work = {};
  EXPECT_EQ(*sheet.GetCandidateRuleIndexes(longNode.get()), *a);
  EXPECT_EQ(*sheet.GetCandidateRuleIndexes(longNode.get()), *a);
  EXPECT_EQ(work.Gathers, 2u);
  EXPECT_EQ(zef::html::detail::CandidateCacheKeyUnits(), units);
}

// Every list repeats a sheet's universal rules: a thread's own copies stay bounded by the indexes
// they hold, however many rules and keys a page brings.
TEST(HtmlCssStylesheet, OwnCandidateCopiesStayBounded) {
  for (const int universal : {1000, 20000}) {
    THtmlCssStylesheet sheet;
    for (int r = 0; r < universal; ++r) sheet.AddRule(MakeRule(u"*"));
    sheet.FCacheNamespace = FreshNamespace("own");
    auto node = Element(u"p");
    size_t most = 0;
    for (int i = 0; i < 600; ++i) {
      node->Attributes.SetValues(u"id", U("k" + std::to_string(i)));
      EXPECT_EQ(sheet.GetCandidateRuleIndexes(node.get())->size(), static_cast<size_t>(universal));
      most = std::max(most, zef::html::detail::OwnCandidateIndexes());
    }
    EXPECT_LE(most, size_t{1} << 18) << universal;
  }
}

TEST(HtmlCssStylesheet, Evictions) {
  // The candidate cache keeps the newest 8,192 keys.
  THtmlCssStylesheet sheet;
  sheet.AddRule(MakeRule(u"p"));
  sheet.FCacheNamespace = FreshNamespace("evict");
  auto node = Element(u"p");
  const auto keyOf = [&](int i) { return sheet.FCacheNamespace + u"|p|n" + U(std::to_string(i)) + u"|"; };
  const int total = static_cast<int>(THtmlCssStylesheet::kCandidateCacheMaxEntries) + 1;
  for (int i = 0; i < total; ++i) {
    node->Attributes.SetValues(u"id", U("n" + std::to_string(i)));
    sheet.GetCandidateRuleIndexes(node.get());
    if (i == total - 2) {
      EXPECT_TRUE(zef::html::detail::CandidateCacheHolds(keyOf(0)));
    }
  }
  EXPECT_FALSE(zef::html::detail::CandidateCacheHolds(keyOf(0)));
  EXPECT_TRUE(zef::html::detail::CandidateCacheHolds(keyOf(1)));
  EXPECT_TRUE(zef::html::detail::CandidateCacheHolds(keyOf(total - 1)));
  EXPECT_EQ(zef::html::detail::CandidateCacheCount(), THtmlCssStylesheet::kCandidateCacheMaxEntries);

  // The resolved-style cache keeps at most 512, the newest of each share, and never replaces a
  // stored style.
  THtmlResolvedStyle style = DefaultHtmlResolvedStyle();
  const uint64_t stored = 8 * THtmlCssStylesheet::kResolvedCacheMaxEntries;
  for (uint64_t i = 0; i < stored; ++i) {
    style.ZIndex = static_cast<int32_t>(i);
    sheet.StoreResolvedStyle({i, ~i}, style);
  }
  const uint64_t last = stored - 1;
  style.ZIndex = -1;
  sheet.StoreResolvedStyle({last, ~last}, style);
  THtmlResolvedStyle got = DefaultHtmlResolvedStyle();
  EXPECT_FALSE(sheet.TryGetResolvedStyle({0, ~uint64_t{0}}, got));
  EXPECT_TRUE(got == THtmlResolvedStyle{});  // emptied on a miss, not the initial style
  EXPECT_FALSE(sheet.TryGetResolvedStyle({last, last}, got));  // both halves count
  ASSERT_TRUE(sheet.TryGetResolvedStyle({last, ~last}, got));
  EXPECT_EQ(got.ZIndex, static_cast<int32_t>(last));
  EXPECT_EQ(got.FontFamily, u"Times New Roman");
  EXPECT_EQ(sheet.ResolvedCacheSize(), THtmlCssStylesheet::kResolvedCacheMaxEntries);
  size_t newest = 0;
  for (uint64_t i = stored - 64; i < stored; ++i) newest += sheet.TryGetResolvedStyle({i, ~i}, got) ? 1 : 0;
  EXPECT_EQ(newest, 64u);
  // A record this thread read from one sheet is no answer for another sheet under the same key,
  // nor for a later sheet in the same place.
  THtmlCssStylesheet other;
  EXPECT_FALSE(other.TryGetResolvedStyle({last, ~last}, got));
  for (int round = 0; round < 2; ++round) {
    auto later = std::make_unique<THtmlCssStylesheet>();
    style.ZIndex = 7 + round;
    later->StoreResolvedStyle({5, 6}, style);
    ASSERT_TRUE(later->TryGetResolvedStyle({5, 6}, got));
    EXPECT_EQ(got.ZIndex, 7 + round);
  }
}

TEST(HtmlCssStylesheet, CloneRulesOnly) {
  THtmlCssStylesheet sheet;
  for (const char16_t* sel : {u"p", u".a", u"#x", u"p.a", u"p#x", u"ul li"}) sheet.AddRule(MakeRule(sel));
  sheet.FViewportWidth = 640;
  sheet.StoreResolvedStyle({1, 2}, DefaultHtmlResolvedStyle());
  const std::unique_ptr<THtmlCssStylesheet> clone = sheet.CloneRulesOnly();
  EXPECT_EQ(clone->FRules.size(), 6u);
  EXPECT_EQ(clone->FTagIdKeys, sheet.FTagIdKeys);
  EXPECT_EQ(clone->FViewportWidth, 640.0f);
  EXPECT_EQ(clone->ResolvedCacheSize(), 0u);
  const auto node = Element(u"p", {{u"class", u"a"}, {u"id", u"x"}});
  EXPECT_EQ(*clone->GetCandidateRuleIndexes(node.get()), *sheet.GetCandidateRuleIndexes(node.get()));
  // Independent: a rule added to either shows only there, also through the key lookups.
  clone->AddRule(MakeRule(u"p.a"));
  sheet.AddRule(MakeRule(u".a"));
  EXPECT_EQ(Selectors(*clone, *clone->GetCandidateRuleIndexes(node.get())),
            "p , .a , p.a , p.a , #x , p#x");
  EXPECT_EQ(Selectors(sheet, *sheet.GetCandidateRuleIndexes(node.get())), "p , .a , .a , p.a , #x , p#x");
}

// Random sheets over random trees: every rule whose selector matches a node is among the node's
// candidates, which come in (specificity, rule index) order without repeats; the hashed key
// lookups answer what linear scans of the key arrays answer; cached lists equal uncached ones.
TEST(HtmlCssStylesheet, CandidatesHoldEveryMatchingRule) {
  std::mt19937 rng(142);
  const auto pick = [&](std::initializer_list<const char*> l) { return std::string(l.begin()[rng() % l.size()]); };
  const auto compound = [&]() {
    switch (rng() % 9) {
      case 0: return pick({"div", "p", "SPAN", "li", "a", "*"});
      case 1: return "." + pick({"a", "b", "C", "note"});
      case 2: return "#" + pick({"x", "Y", "z"});
      case 3: return pick({"p", "div", "li"}) + "." + pick({"a", "b", "note"});
      case 4: return pick({"p", "a", "span"}) + "#" + pick({"x", "y"});
      case 5: return pick({"p", "*", ".a"}) + pick({":first-child", ":last-child", ":nth-child(2)", "[title]"});
      case 6: return "." + pick({"a", "b"}) + "." + pick({"b", "note"});
      case 7: return pick({"li", ""}) + ":not(." + pick({"a", "b"}) + ")";
      default: return ":is(" + pick({"p", ".a", "#x"}) + "," + pick({"li", ".b"}) + ")";
    }
  };
  const auto selector = [&]() {
    std::string s = compound();
    for (unsigned k = rng() % 3; k > 0; --k) s = compound() + pick({" ", " > ", " + ", " ~ "}) + s;
    return U(s);
  };
  const auto linear = [](const std::vector<std::u16string>& keys, const std::vector<std::vector<int32_t>>& lists,
                         const std::u16string& key, std::set<int32_t>& out) {
    for (size_t k = 0; k < keys.size(); ++k)
      if (AsciiSameText(keys[k], key)) {
        out.insert(lists[k].begin(), lists[k].end());
        return;
      }
  };
  size_t matched = 0;
  for (int round = 0; round < 60; ++round) {
    THtmlCssStylesheet sheet;
    for (unsigned n = 5 + rng() % 30; n > 0; --n) {
      THtmlCssRule r = MakeRule(selector());
      // AddRule takes names as given; the builder lower-cases them, a hand-made rule may not.
      if (rng() % 4 == 0)
        for (char16_t& c : r.TagName) c = (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
      sheet.AddRule(r);
    }
    const std::unique_ptr<THtmlCssStylesheet> cached = sheet.CloneRulesOnly();
    cached->FCacheNamespace = FreshNamespace("property");

    THtmlNode root(hnDocument);
    std::vector<THtmlNode*> nodes;
    std::vector<THtmlNode*> open{&root};
    for (unsigned n = 10 + rng() % 30; n > 0; --n) {
      const auto parent = open[rng() % open.size()];
      auto e = Element(U(pick({"div", "p", "span", "li", "a", "P"})));
      if (rng() % 2) e->Attributes.Add(u"class", U(pick({"a", "b", "A b", "note", " a  a ", "b\tnote", "a\n  b", "C"})));
      if (rng() % 3 == 0) e->Attributes.Add(u"id", U(pick({"x", "Y", " z "})));
      if (rng() % 4 == 0) e->Attributes.Add(u"title", u"t");
      if (rng() % 5 == 0) parent->AppendChild(std::make_unique<THtmlNode>(hnText))->Text = u"text";
      THtmlNode* added = parent->AppendChild(std::move(e));
      nodes.push_back(added);
      open.push_back(added);
    }
    for (THtmlNode* node : nodes) {
      const std::vector<int32_t> got = *sheet.GetCandidateRuleIndexes(node);
      EXPECT_EQ(*cached->GetCandidateRuleIndexes(node), got);
      EXPECT_EQ(*cached->GetCandidateRuleIndexes(node), got);
      for (size_t k = 1; k < got.size(); ++k) {
        const auto& a = sheet.FRules[static_cast<size_t>(got[k - 1])];
        const auto& b = sheet.FRules[static_cast<size_t>(got[k])];
        EXPECT_TRUE(a.Specificity < b.Specificity || (a.Specificity == b.Specificity && got[k - 1] < got[k]));
      }
      for (size_t i = 0; i < sheet.FRules.size(); ++i)
        if (MatchesCssSelector(sheet.FRules[i].Selector, node)) {
          ++matched;
          EXPECT_TRUE(std::count(got.begin(), got.end(), static_cast<int32_t>(i)))
              << U8(sheet.FRules[i].Selector) << " on <" << U8(node->TagName) << " class='" << U8(node->Attr(u"class"))
              << "' id='" << U8(node->Attr(u"id")) << "'>";
        }
      // The same candidates from linear scans of the key arrays.
      std::set<int32_t> expect(sheet.FUniversalRules.begin(), sheet.FUniversalRules.end());
      std::u16string tag = node->TagName, id = node->Attr(u"id"), cls = node->Attr(u"class");
      for (auto* s : {&tag, &id, &cls})
        for (char16_t& c : *s) c = AsciiLowerChar(c);
      linear(sheet.FTagKeys, sheet.FTagRules, tag, expect);
      if (!id.empty()) {
        linear(sheet.FIdKeys, sheet.FIdRules, id, expect);
        linear(sheet.FTagIdKeys, sheet.FTagIdRules, tag + u"|" + id, expect);
      }
      size_t from = 0;
      while (from < cls.size()) {
        size_t sp = cls.find(u' ', from);
        if (sp == std::u16string::npos) sp = cls.size();
        std::u16string part = cls.substr(from, sp - from);
        while (!part.empty() && part.back() <= u' ') part.pop_back();
        while (!part.empty() && part.front() <= u' ') part.erase(0, 1);
        from = sp + 1;
        if (part.empty()) continue;
        linear(sheet.FClassKeys, sheet.FClassRules, part, expect);
        linear(sheet.FTagClassKeys, sheet.FTagClassRules, tag + u"|" + part, expect);
      }
      EXPECT_EQ(std::set<int32_t>(got.begin(), got.end()), expect);
    }
  }
  EXPECT_GT(matched, 500u);  // the random sheets do match, so the property is exercised
}

// Hostile sheets: 100,000 rules with distinct classes file and answer in bounded work, and
// candidate lists of long class texts or of many universal rules keep nothing unbounded alive.
TEST(HtmlCssStylesheet, HostileSheets) {
  const double start = zef::test::CpuSeconds();
  auto& work = StylesheetWork();
  constexpr int kRules = 100000;
  THtmlCssStylesheet sheet;
  std::u16string all;
  for (int i = 0; i < kRules; ++i) {
    // Filed as the rule builder files ".cN", without parsing 100,000 selectors.
    const std::u16string cls = U("c" + std::to_string(i));
    THtmlCssRule rule;
    rule.Selector = u"." + cls;
    rule.SelectorKind = mskClass;
    rule.ClassName = cls;
    rule.Specificity = 100;
    sheet.AddRule(rule);
    all += cls + u" ";
  }
  sheet.FCacheNamespace = FreshNamespace("hostile");
  EXPECT_EQ(sheet.FClassKeys.size(), static_cast<size_t>(kRules));
  const size_t entries = zef::html::detail::CandidateCacheCount();
  const size_t units = zef::html::detail::CandidateCacheKeyUnits();

  // One element with every class: all rules, in the order added, and the 700,000-unit key is
  // not kept.
  const auto everything = Element(u"p", {{u"class", all.c_str()}});
  work = {};
  const THtmlCssCandidateList list = sheet.GetCandidateRuleIndexes(everything.get());
  ASSERT_EQ(list->size(), static_cast<size_t>(kRules));
  EXPECT_TRUE(std::is_sorted(list->begin(), list->end()));
  EXPECT_EQ(work.GatheredIndexes, static_cast<uint64_t>(kRules));
  EXPECT_EQ(zef::html::detail::CandidateCacheCount(), entries);

  // A thousand elements with long distinct class texts leave the cache as it was.
  work = {};
  for (int i = 0; i < 1000; ++i) {
    std::u16string text;
    for (int k = 0; k < 200; ++k) text += U("c" + std::to_string((i * 37 + k) % 90000 + 10000)) + u" ";
    const auto node = Element(u"div", {{u"class", text.c_str()}});
    EXPECT_EQ(sheet.GetCandidateRuleIndexes(node.get())->size(), 200u);
  }
  EXPECT_EQ(work.GatheredIndexes, 1000u * 200u);
  EXPECT_EQ(zef::html::detail::CandidateCacheCount(), entries);
  EXPECT_EQ(zef::html::detail::CandidateCacheKeyUnits(), units);

  // 100,000 universal rules over distinct elements: the cache drops its oldest lists to stay
  // within its index budget.
  THtmlCssStylesheet wide;
  const THtmlCssRule universal = MakeRule(u"div *");
  for (int i = 0; i < kRules; ++i) wide.AddRule(universal);
  wide.FCacheNamespace = FreshNamespace("wide");
  auto node = Element(u"b");
  const int distinct = static_cast<int>(THtmlCssStylesheet::kCandidateCacheMaxIndexes / kRules) + 8;
  for (int i = 0; i < distinct; ++i) {
    node->Attributes.SetValues(u"id", U("w" + std::to_string(i)));
    EXPECT_EQ(wide.GetCandidateRuleIndexes(node.get())->size(), static_cast<size_t>(kRules));
  }
  EXPECT_LE(zef::html::detail::CandidateCacheIndexes(), THtmlCssStylesheet::kCandidateCacheMaxIndexes);
  EXPECT_FALSE(zef::html::detail::CandidateCacheHolds(wide.FCacheNamespace + u"|b|w0|"));
  EXPECT_TRUE(zef::html::detail::CandidateCacheHolds(wide.FCacheNamespace + u"|b|w" + U(std::to_string(distinct - 1)) + u"|"));
  EXPECT_TRUE(zef::test::NoHang(start));
}

// Eight threads, each with its own copy of one sheet (as the style extraction hands them out),
// share the candidate cache while one of them keeps evicting: every answer equals the uncached one.
TEST(HtmlCssStylesheet, ThreadsShareTheCandidateCache) {
  const double start = zef::test::CpuSeconds();
  THtmlCssStylesheet source;
  for (const char16_t* sel : {u"p", u".a", u".b", u"#x", u"p.a", u"li#x", u"div > *", u"ul li:first-child", u"*"})
    source.AddRule(MakeRule(sel));
  std::vector<std::unique_ptr<THtmlNode>> nodes;
  for (const char16_t* tag : {u"p", u"li", u"div", u"span"})
    for (const char16_t* cls : {u"", u"a", u"b", u"a b", u"b a"})
      for (const char16_t* id : {u"", u"x", u"y"}) nodes.push_back(Element(tag, {{u"class", cls}, {u"id", id}}));
  std::vector<std::vector<int32_t>> expected;
  for (const auto& n : nodes) expected.push_back(*source.GetCandidateRuleIndexes(n.get()));
  source.FCacheNamespace = FreshNamespace("threads");

  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      const std::unique_ptr<THtmlCssStylesheet> sheet = source.CloneRulesOnly();
      auto churn = Element(u"em");
      for (int round = 0; round < 300; ++round)
        for (size_t i = 0; i < nodes.size(); ++i) {
          const size_t k = (i + static_cast<size_t>(t) * 7) % nodes.size();
          if (*sheet->GetCandidateRuleIndexes(nodes[k].get()) != expected[k]) ++wrong;
          if (t == 0) {  // distinct keys, so that entries are evicted while the others read
            churn->Attributes.SetValues(u"id", U("c" + std::to_string(round * 1000 + static_cast<int>(i))));
            sheet->GetCandidateRuleIndexes(churn.get());
          }
        }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_LE(zef::html::detail::CandidateCacheCount(), THtmlCssStylesheet::kCandidateCacheMaxEntries);
  EXPECT_TRUE(zef::test::NoHang(start));
}

}  // namespace uHtmlViewerStyles_test
