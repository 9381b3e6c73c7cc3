// Which markup stands for a table cell, and whether the cell is drawn from it alone.
#include <gtest/gtest.h>

#include <string>

#include "htmlviewer/viewer/core/uHtmlViewerCellHeuristics.h"

namespace uHtmlViewerCellHeuristics_test {

std::u16string Repeat(const std::u16string& AText, size_t ACount) {
  std::u16string s;
  s.reserve(AText.size() * ACount);
  for (size_t i = 0; i < ACount; ++i) s += AText;
  return s;
}

std::u16string Padded(std::u16string AHtml, size_t ALength) {
  if (AHtml.size() < ALength) AHtml += std::u16string(ALength - AHtml.size(), u'x');
  return AHtml;
}

TEST(HtmlViewerCellHeuristics, CountsMarkersWithoutOverlapUpToTheStop) {
  const struct { const char16_t* Html; const char16_t* Marker; int32_t Stop, Expected; } cases[] = {
      {u"<TR><td></td><tr>", u"<tr", 32, 2}, {u"aaa", u"aa", 5, 1},   {u"<tr><tr>", u"<tr", 0, 0},
      {u"<tr><tr>", u"<TR", 32, 2},          {u"<tr><tr><tr>", u"<tr", 2, 2}, {u"", u"<tr", 4, 0},
      {u"<tr>", u"", 4, 0},                  {u"\u00c4<TR", u"<tr", 4, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CountHtmlMarkerAnyCase(c.Html, c.Marker, c.Stop), c.Expected) << std::u16string(c.Html).size();
}

TEST(HtmlViewerCellHeuristics, ResolvesTheStructuredHtml) {
  const std::u16string nestedTable = u"<table><tr><td>nested</td></tr></table>";
  const std::u16string image = u"<img src=a.png>";
  THtmlLayoutCell onlyNested;
  onlyNested.NestedHtml = u"  <p>n</p> ";
  THtmlLayoutCell onlyContent;
  onlyContent.ContentHtml = u"\n<p>c</p>\t";
  THtmlLayoutCell tooLong;
  tooLong.ContentHtml = Padded(u"<p>", kCellStructuredContentMaxLength + 1);
  THtmlLayoutCell fallback;
  fallback.ContentHtml = u"<div data-htmlviewer-inlineblock-fallback=1>c</div>";
  fallback.NestedHtml = nestedTable + nestedTable + nestedTable + nestedTable;
  THtmlLayoutCell builder;
  builder.ContentHtml = u"<div class=mj-column-per-50 style='display:inline-block'></div>"
                        u"<div class=mj-column-per-50 style='display: inline-block'></div>";
  builder.NestedHtml = nestedTable;
  THtmlLayoutCell media;
  media.ContentHtml = image + u"<picture></picture>";
  media.NestedHtml = image + Repeat(nestedTable, 5);
  // Exactly 12288 characters with a nested table and far more text than it: the content, since
  // the nested tables alone would lose the text around them.
  THtmlLayoutCell heavy;
  heavy.ContentHtml = Padded(u"<table><tr><td>" + Repeat(u"word ", 100), kCellStructuredHeavyLength);
  heavy.NestedHtml = nestedTable;
  THtmlLayoutCell heavyPlain;
  heavyPlain.ContentHtml =
      u"<table><tr><td>nested" + std::u16string(kCellStructuredHeavyLength, u' ') + u"</td></tr></table>";
  heavyPlain.NestedHtml = nestedTable;
  // Busy content with much more text than the nested table: the content.
  THtmlLayoutCell richer;
  richer.ContentHtml = u"<div><div><table><tr><td>" + Repeat(u"plenty of words here ", 10) + u"</td></tr></table></div></div>";
  richer.NestedHtml = nestedTable;
  const struct { const char* Name; const THtmlLayoutCell& Cell; std::u16string Expected; } cases[] = {
      {"only nested", onlyNested, u"<p>n</p>"},
      {"only content", onlyContent, u"<p>c</p>"},
      {"content too long", tooLong, u""},
      {"fallback marker", fallback, fallback.ContentHtml},
      {"builder columns", builder, builder.ContentHtml},
      {"more media in content", media, media.ContentHtml},
      {"heavy content", heavy, heavy.ContentHtml},
      {"heavy content, no more text", heavyPlain, heavyPlain.NestedHtml},
      {"richer content text", richer, richer.ContentHtml},
  };
  for (const auto& c : cases) EXPECT_EQ(ResolveCellStructuredHtml(c.Cell), c.Expected) << c.Name;
}

// The choice is remembered per pair of texts: asked again, each cell gets its own answer, also a
// cell whose content is one letter apart from another's at the same length.
TEST(HtmlViewerCellHeuristics, RemembersTheChoiceOfEachPairApart) {
  // Long content that loses to its nested table, and the same with a fallback marker, which wins.
  THtmlLayoutCell plain;
  plain.ContentHtml = u"<div data-htmlviewer-inlineblock-fallbackx1>c</div><table><tr><td>x" +
                      std::u16string(kCellStructuredHeavyLength, u' ') + u"</td></tr></table>";
  plain.NestedHtml = u"<table><tr><td>nested</td></tr></table>";
  THtmlLayoutCell marked = plain;
  marked.ContentHtml[41] = u'=';
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(ResolveCellStructuredHtml(plain), plain.NestedHtml) << pass;
    EXPECT_EQ(ResolveCellStructuredHtml(marked), marked.ContentHtml) << pass;
  }
}

TEST(HtmlViewerCellHeuristics, DecidesWhenTheMarkupAloneIsDrawn) {
  THtmlLayoutCell linkedImage;
  linkedImage.TableIsPresentation = true;
  linkedImage.ImageUrl = u"a.png";
  linkedImage.ContentHtml = u"<a href=x><img src=a.png></a>";
  linkedImage.NestedHtml = u"<a href=x><img src=a.png></a>";
  THtmlLayoutCell huge = linkedImage;
  huge.ImageUrl.clear();
  THtmlLayoutCell hugeImageLink = linkedImage;
  THtmlLayoutCell linkedTable;
  linkedTable.TableIsPresentation = true;
  linkedTable.Text = u"A cell text that is long enough";
  THtmlLayoutCell plain;
  const std::u16string hugeHtml = Padded(u"<div>", kCellStructuredHeavyLength);
  const std::u16string hugeImageLinkHtml = Padded(u"<a href=x><img src=a.png></a>", kCellStructuredHeavyLength);
  const struct { const char* Name; const THtmlLayoutCell& Cell; std::u16string Html; bool Expected; } cases[] = {
      {"blank markup", plain, u"   ", false},
      {"single linked image", linkedImage, linkedImage.ContentHtml, false},
      {"heavy markup alone", huge, hugeHtml, true},
      {"heavy single image link", hugeImageLink, hugeImageLinkHtml, false},
      {"linked presentation table", linkedTable, u"<table><tr><td><a href=x>go</a></td></tr></table>", true},
      {"no substance", plain, u"<table><tr><td>x</td></tr></table>", false},
      {"the linked table's markup in a plain cell", plain, u"<table><tr><td><a href=x>go</a></td></tr></table>", false},
  };
  // Asked again, as every measure and paint pass does, each cell keeps its own answer.
  for (int pass = 0; pass < 2; ++pass)
    for (const auto& c : cases)
      EXPECT_EQ(ShouldPreferStructuredCellHtmlOnly(c.Cell, c.Html), c.Expected) << c.Name << " " << pass;
}

// Three million characters of cell markup: the nested HTML wins, no texts are compared, and the
// markup-alone test answers from its bounded counts.
TEST(HtmlViewerCellHeuristics, HugeCellContentIsDecidedByBoundedScans) {
  THtmlLayoutCell cell;
  cell.ContentHtml = Padded(u"<table><tr><td>" + Repeat(u"<p>word</p>", 1000), 3000000);
  cell.NestedHtml = u"<table><tr><td>short</td></tr></table>";
  cell.Text = u"short";
  EXPECT_EQ(ResolveCellStructuredHtml(cell), cell.NestedHtml);
  THtmlLayoutCell onlyContent;
  onlyContent.ContentHtml = cell.ContentHtml;
  EXPECT_EQ(ResolveCellStructuredHtml(onlyContent), u"");
  EXPECT_TRUE(ShouldPreferStructuredCellHtmlOnly(cell, cell.ContentHtml));
}

}  // namespace uHtmlViewerCellHeuristics_test
