// The line layout on the paragraphs of the 200 KB help page at 800 px: headings, paragraphs,
// list items and table cells each one paragraph, laid out with the real measurement behind a
// warm cache (the first round fills it). Reported in tokens per second.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "HtmlBenchCache.h"
#include "HtmlBenchPages.h"
#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/textlayout/uHtmlViewerTextLayoutCore.h"
#include "htmlviewer/textlayout/uHtmlViewerTextModel.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// Lays out the text of a parsed help page again and again and reports token throughput. The page
// is parsed into a tree, its headings, paragraphs, list items and cells become a flat list of
// paragraphs, and that list goes through the layout with metrics that share one measurement cache.
// One untimed layout fills the cache first, so the timed rounds repeat measurements already made.
class TCachedMetrics : public IHtmlTextLayoutMetrics {
 public:
  float MeasureTextWidth(std::u16string_view AText, THtmlFontStyles AStyles, std::u16string_view AFamily, float ASize,
                         float ALetterSpacing) override {
    return MeasureHtmlTextWidth(&FCache, AText, AStyles, AFamily, ASize, ALetterSpacing);
  }
  float MeasureTextHeight(std::u16string_view AText, THtmlFontStyles AStyles, std::u16string_view AFamily,
                          float AMaxWidth, float ASize) override {
    return MeasureHtmlTextHeight(&FCache, AText, AStyles, AFamily, AMaxWidth, ASize);
  }
  // Must agree with the 800 px wide rectangle passed to the layout below.
  float GetDocumentViewportWidth() override { return 800; }
  void ResolveInlineImageDimensions(const std::u16string&, float& AWidth, float& AHeight, float ADeclaredWidth,
                                    float ADeclaredHeight) override {
    // The declared size is taken as it is, with no image loaded; the paragraphs built here hold
    // text fragments alone.
    AWidth = ADeclaredWidth;
    AHeight = ADeclaredHeight;
  }

 private:
  zef::bench::TMapMeasureCache FCache;
};

bool IsParagraphTag(const THtmlNode& ANode) {
  return ANode.Kind == hnElement && (ANode.TagName == u"h2" || ANode.TagName == u"p" || ANode.TagName == u"li" ||
                                     ANode.TagName == u"td" || ANode.TagName == u"th");
}

// The text below a paragraph element, without the paragraphs nested in it (the page leaves
// list items and cells unclosed).
void CollectText(const THtmlNode& ANode, std::u16string& AText) {
  if (ANode.Kind == hnText) AText += ANode.Text;
  // The tag test is made on the children and not on the node itself, because the caller starts at
  // a paragraph element. For a cell holding a list item, the item's text is left out here and
  // collected when the walk reaches the item.
  for (const auto& c : ANode.Children)
    if (!IsParagraphTag(*c)) CollectText(*c, AText);
}

std::vector<THtmlParagraph> HelpParagraphs() {
  const auto tree = ParseHtmlTree(Utf8ToUtf16(zef::bench::HelpPage()));
  std::vector<THtmlParagraph> out;
  // The stack holds plain pointers into the tree, which stays alive until the function returns.
  std::vector<const THtmlNode*> stack{tree.get()};
  while (!stack.empty()) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    const bool heading = n->Kind == hnElement && n->TagName == u"h2";
    if (IsParagraphTag(*n)) {
      THtmlParagraphFragment f;
      CollectText(*n, f.Text);
      f.FontFamily = u"Arial";
      f.FontSize = heading ? 24 : 16;
      f.FontStyles = heading ? kHtmlFontBold : 0;
      f.FontColor = 0xFF000000;
      // Elements without text of their own, such as a cell that wraps nothing but a paragraph, add
      // no entry.
      if (!f.Text.empty()) AppendHtmlParagraph(out, {f}, mpbParagraph, 0, 0);
    }
    // Children are pushed last to first so that the first is popped first, which keeps the
    // paragraphs in document order. Paragraph elements are descended into as well, so nested ones
    // get their own entry.
    for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back(it->get());
  }
  return out;
}

void BM_HelpParagraphsAt800(benchmark::State& state) {
  const std::vector<THtmlParagraph> paragraphs = HelpParagraphs();
  TCachedMetrics metrics;
  size_t tokens = 0;
  const auto layout = [&] {
    float height = 0;
    bool hasBreak = false;
    THtmlTextLayoutBreakToken brk;
    return LayoutHtmlParagraphs(&metrics, paragraphs, {0, 0, 800, 0}, u"Arial", 0xFF000000, mtaAuto, {}, height, 16, 0,
                                0, 0, hasBreak, brk, false, {});
  };
  tokens = layout().size();  // fills the cache
  for (auto _ : state) benchmark::DoNotOptimize(layout());
  state.counters["paragraphs"] = static_cast<double>(paragraphs.size());
  state.counters["tokens"] = static_cast<double>(tokens);
  // kIsRate divides by the elapsed time, so the value must be the tokens of all iterations: 5,000
  // tokens over 10 iterations enter as 50,000.
  state.counters["tokens_per_s"] =
      benchmark::Counter(static_cast<double>(tokens) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HelpParagraphsAt800)->Unit(benchmark::kMillisecond);

}  // namespace
