// A table cell that is one image: the image found below the cell (through links and one-cell
// wrapper tables, past tracking pixels) and the margins and paddings that wrap it. Both walks
// stop at kHtmlMaxNesting levels.
#include <algorithm>
#include <cmath>

#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/layout/uHtmlViewerLayout.h"

using std::u16string;
using zef::html::detail::IsTag;
using zef::html::detail::TrimmedView;

namespace uHtmlViewerLayout_CellImages {

bool IsImageElement(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle) {
  return IsTag(ANode, u"img") || AStyle.Display == mdImage;
}

// AWrapperImage: the image of the innermost wrapper table the search is in, nil outside one.
void Extract(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet,
             const THtmlImageTakenTest& ATaken, THtmlCellImage& AImage, const THtmlNode* AWrapperImage,
             size_t ADepth) {
  if (!ANode || ANode->Kind != hnElement || !TrimmedView(AImage.Url).empty()) return;
  if (ADepth > kHtmlMaxNesting) return;
  std::optional<THtmlResolvedStyle> sScratch;
  const THtmlResolvedStyle& s = ResolveHtmlNodeStyleRef(ANode, AStyle, ASheet, sScratch);
  if (s.Display == mdHidden) return;
  if (IsTag(ANode, u"table")) {
    const THtmlNode* cell = nullptr;
    if (!zef::html::layout::detail::IsImageWrapperTableWithin(ANode, AWrapperImage) || !TryGetSoleCell(ANode, cell))
      return;
    const THtmlNode* image = AWrapperImage ? AWrapperImage : zef::html::layout::detail::ImageOfWrapperTable(ANode);
    Extract(cell, s, ASheet, ATaken, AImage, image, ADepth + 1);
    return;
  }
  if (IsTag(ANode, u"a") && TrimmedView(AImage.LinkHref).empty()) AImage.LinkHref = ANode->Attr(u"href");
  if (!IsImageElement(ANode, s)) {
    for (const auto& c : ANode->Children) {
      Extract(c.get(), s, ASheet, ATaken, AImage, AWrapperImage, ADepth + 1);
      if (TrimmedView(AImage.Url).empty()) continue;
      // The innermost inline block of a set width that holds the image.
      if (AImage.LinkBoxWidth <= 0 && s.IsInlineBlock && s.WidthPx > 0 && std::isfinite(s.WidthPx))
        AImage.LinkBoxWidth = s.WidthPx;
      // A wrapper table's cell of a set width holds the picture: it is no wider than that cell.
      if (AWrapperImage && (IsTag(ANode, u"td") || IsTag(ANode, u"th")) && s.WidthPx > 0 &&
          std::isfinite(s.WidthPx) && !(s.WidthPercent > 0))
        AImage.MaxWidthPx = AImage.MaxWidthPx > 0 ? std::min(AImage.MaxWidthPx, s.WidthPx) : s.WidthPx;
      return;
    }
    return;
  }
  if (!ATaken || !ATaken(ANode, AStyle)) return;
  AImage.Width = ParseCssPixelLength(ANode->Attr(u"width"), s.WidthPx);
  AImage.Url = ResolveImageSourceUrl(ANode, s, std::max(AImage.Width, s.WidthPx));
  AImage.Alt = ANode->Attr(u"alt");
  AImage.AltEmpty = ANode->Attributes.IndexOfName(u"alt") >= 0 && TrimmedView(AImage.Alt).empty();
  AImage.SourceNodeId = ANode->NodeId;
  AImage.Height = ResolveDeclaredHeightPx(ANode, s);
  // An automatic height keeps the shape of the size attributes (a picture that does not load
  // keeps that box, one that loads has that shape), also under a width in per cent.
  // A rule's automatic height over both attributes does so too, at the width the layout gives it.
  const bool autoOverAttributes = !(s.HeightPx > 0) && s.HasAspectRatio;
  if ((AImage.Height <= 0 || autoOverAttributes) && AImage.Width > 0) {
    const float w = ParseCssPixelLength(ANode->Attr(u"width"), 0), h = ParseCssPixelLength(ANode->Attr(u"height"), 0);
    if (w > 0 && h > 0 && std::isfinite(w) && std::isfinite(h)) {
      AImage.Height = AImage.Width * h / w;
      AImage.HeightAuto = true;
    }
  }
  if (!AImage.HeightAuto && AImage.Height > 0 && std::isfinite(AImage.Height) && s.HasAspectRatio &&
      s.AspectRatioWidth > 0.001f && s.AspectRatioHeight > 0.001f)
    AImage.RatioWidth = std::min(AImage.Height * s.AspectRatioWidth / s.AspectRatioHeight, 100000.0f);
  // A height that follows the attributes' shape is a set box too.
  AImage.KeepsSetBox = ImageKeepsDeclaredBoxWhenBroken(ANode, s, AImage.Width, AImage.Height);
  AImage.WidthPercent = s.WidthPercent;
  AImage.MaxWidthPercent = s.MaxWidthPercent;
  AImage.MaxWidthPx = s.MaxWidthPx;
  AImage.MaxHeightPx = s.HasMaxHeightPx ? s.MaxHeightPx : 0;
  AImage.BorderRadius = std::max(0.0f, s.BorderRadius);
  AImage.Block = s.ReplacedIsBlock;
  // A picture displayed inline-block keeps its set width when its alternative text shows: the
  // text wraps in that box as in a link's round it.
  if (s.IsInlineBlock && !s.ReplacedIsBlock && !(s.WidthPercent > 0) && AImage.Width > 0 && std::isfinite(AImage.Width))
    AImage.LinkBoxWidth = AImage.Width;
  AImage.OnBaseline = !s.ReplacedIsBlock && s.VerticalAlign == mvaUnset && s.FloatKind == mfNone &&
                      s.PositionKind == mpStatic;
  AImage.FontSize = std::isfinite(s.FontSize) ? std::max(0.0f, s.FontSize) : 0.0f;
  AImage.LineHeight = std::isfinite(s.LineHeight) ? std::max(0.0f, s.LineHeight) : 0.0f;
  AImage.FontColor = s.FontColor;
  AImage.FontFamily = s.FontFamily;
  AImage.LetterSpacing = std::isfinite(s.LetterSpacing) ? s.LetterSpacing : 0.0f;
  AImage.AltBreaksAnywhere = !s.NoWrapText && (s.WordBreakKind == mwbBreakAll || s.OverflowWrapKind == mowAnywhere);
  if (s.TextAlign != mtaAuto) AImage.Align = s.TextAlign;
  if (IsTrackingPixelImage(AImage.Url, AImage.Alt, AImage.Width, AImage.Height)) {
    // A pixel is no picture: clear it so that a later image can still be found.
    const u16string link = AImage.LinkHref;
    const THtmlTextAlign align = AImage.Align;
    AImage = THtmlCellImage{};
    AImage.LinkHref = link;
    AImage.Align = align;
  }
}

// The width of one side of the box's border: a side list where one is given, else the border's
// width on the sides it names (all when it names none).
float BorderSide(const THtmlResolvedStyle& AStyle, THtmlBorderEdge AEdge) {
  const auto nn = [](float v) { return std::isfinite(v) ? std::max(0.0f, v) : 0.0f; };
  if (!(AStyle.BorderWidth > 0)) return 0;
  if (!(AStyle.BorderEdges.Empty() || AStyle.BorderEdges.Contains(AEdge))) return 0;
  const bool sided =
      std::any_of(AStyle.BorderSideWidths.begin(), AStyle.BorderSideWidths.end(), [](float w) { return w > 0; });
  return sided ? nn(AStyle.BorderSideWidths[AEdge]) : nn(AStyle.BorderWidth);
}

void AddBox(const THtmlResolvedStyle& AStyle, float& ALeft, float& ATop, float& ARight, float& ABottom) {
  ALeft += std::max(0.0f, AStyle.MarginLeft) + std::max(0.0f, AStyle.PaddingLeft);
  ATop += std::max(0.0f, AStyle.MarginTop) + std::max(0.0f, AStyle.PaddingTop);
  ARight += std::max(0.0f, AStyle.MarginRight) + std::max(0.0f, AStyle.PaddingRight);
  ABottom += std::max(0.0f, AStyle.MarginBottom) + std::max(0.0f, AStyle.PaddingBottom);
}

// The height an empty block beside the picture takes (a spacer div, an empty caption of paddings):
// its paddings, borders and set height; nothing for one that holds text, a picture or a table.
// Out of line: its resolved style stays out of the frames of the walk that calls it.
[[gnu::noinline]] float EmptyBlockBesideHeight(const THtmlNode* ANode, const THtmlResolvedStyle& AParent,
                                             THtmlCssStylesheet* ASheet) {
  if (ANode->Kind != hnElement || !AsciiMatchText(ANode->TagName, {u"div", u"p"})) return 0;
  std::optional<THtmlResolvedStyle> sScratch;
  const THtmlResolvedStyle& s = ResolveHtmlNodeStyleRef(ANode, AParent, ASheet, sScratch);
  if (s.Display != mdBlock || s.IsInlineBlock || s.FloatKind != mfNone || s.PositionKind != mpStatic) return 0;
  if (!zef::html::detail::TrimmedView(zef::html::layout::NodeTextContent(ANode)).empty() ||
      CountDescendantTags(ANode, u"img", 1) > 0 || ContainsTable(ANode))
    return 0;
  const auto nn = [](float v) { return std::isfinite(v) ? std::max(0.0f, v) : 0.0f; };
  const float chrome = nn(s.PaddingTop) + nn(s.PaddingBottom) + BorderSide(s, hbeTop) + BorderSide(s, hbeBottom);
  const float set = std::max(nn(s.HeightPx), nn(s.MinHeightPx));
  return s.BoxSizingKind == mbxBorderBox ? std::max(chrome, set) : chrome + set;
}

// The empty blocks before and after the child at AIndex, which holds the picture.
void AddEmptyBlocksBeside(const THtmlNode* ANode, size_t AIndex, const THtmlResolvedStyle& AStyle,
                          THtmlCssStylesheet* ASheet, float& ATop, float& ABottom) {
  for (size_t i = 0; i < ANode->Children.size(); ++i)
    if (i != AIndex) (i < AIndex ? ATop : ABottom) += EmptyBlockBesideHeight(ANode->Children[i].get(), AStyle, ASheet);
}

// The margin box's height of a block of a set height (min-height and max-height respected, its
// box sizing honoured), 0 for any other box.
float SetBlockOuterHeight(const THtmlResolvedStyle& AStyle) {
  const auto nn = [](float v) { return std::isfinite(v) ? std::max(0.0f, v) : 0.0f; };
  if (AStyle.Display != mdBlock || AStyle.IsInlineBlock || AStyle.FloatKind != mfNone ||
      AStyle.PositionKind != mpStatic || AStyle.IsFlexContainer || AStyle.IsGridContainer || !(nn(AStyle.HeightPx) > 0))
    return 0;
  float h = nn(AStyle.HeightPx);
  if (AStyle.HasMaxHeightPx) h = std::min(h, nn(AStyle.MaxHeightPx));
  h = std::max(h, nn(AStyle.MinHeightPx));
  const float chrome =
      nn(AStyle.PaddingTop) + nn(AStyle.PaddingBottom) + BorderSide(AStyle, hbeTop) + BorderSide(AStyle, hbeBottom);
  h = AStyle.BoxSizingKind == mbxBorderBox ? std::max(h, chrome) : h + chrome;
  return h + nn(AStyle.MarginTop) + nn(AStyle.MarginBottom);
}

bool InsetWalk(const THtmlNode* ANode, const THtmlResolvedStyle& AParent, THtmlCssStylesheet* ASheet,
               THtmlTextAlign& AAlign, float& ALeft, float& ATop, float& ARight, float& ABottom, float& AHeld,
               float& AHeldInsets, size_t ADepth) {
  if (ANode->Kind != hnElement || ADepth > kHtmlMaxNesting) return false;
  std::optional<THtmlResolvedStyle> sScratch;
  const THtmlResolvedStyle& s = ResolveHtmlNodeStyleRef(ANode, AParent, ASheet, sScratch);
  if (s.Display == mdHidden) return false;
  if (IsImageElement(ANode, s)) {
    AddBox(s, ALeft, ATop, ARight, ABottom);
    // A block picture's negative top or bottom margin pulls the cell's content edge over it: the
    // cell holds less than the picture's height (its caller keeps the cell's padding from going
    // below 0).
    const auto pull = [](float v) { return std::isfinite(v) && v < 0 ? std::max(v, -10000.0f) : 0.0f; };
    if (s.ReplacedIsBlock) {
      ATop += pull(s.MarginTop);
      ABottom += pull(s.MarginBottom);
    }
    // The picture's own border lies outside its box as its padding does.
    ALeft += BorderSide(s, hbeLeft);
    ATop += BorderSide(s, hbeTop);
    ARight += BorderSide(s, hbeRight);
    ABottom += BorderSide(s, hbeBottom);
    if (s.TextAlign != mtaAuto) AAlign = s.TextAlign;
    return true;
  }
  for (size_t i = 0; i < ANode->Children.size(); ++i) {
    if (!InsetWalk(ANode->Children[i].get(), s, ASheet, AAlign, ALeft, ATop, ARight, ABottom, AHeld, AHeldInsets,
                   ADepth + 1))
      continue;
    if (AsciiMatchText(ANode->TagName, {u"a", u"div", u"p", u"center", u"span", u"picture", u"table", u"thead",
                                        u"tbody", u"tfoot", u"tr", u"td", u"th"})) {
      AddBox(s, ALeft, ATop, ARight, ABottom);
      if (AAlign == mtaAuto && s.TextAlign != mtaAuto) AAlign = s.TextAlign;
    }
    // A wrapper table's border spacing lies round its one cell.
    if (IsTag(ANode, u"table")) {
      const float across = std::max(0.0f, ResolveTableCellSpacing(ANode, s));
      const float down = std::max(0.0f, ResolveTableRowSpacing(ANode, s));
      ALeft += across;
      ARight += across;
      ATop += down;
      ABottom += down;
    }
    // A wrapping cell's border lies round the picture as its padding does.
    if (AsciiMatchText(ANode->TagName, {u"td", u"th"})) {
      ALeft += BorderSide(s, hbeLeft);
      ATop += BorderSide(s, hbeTop);
      ARight += BorderSide(s, hbeRight);
      ABottom += BorderSide(s, hbeBottom);
    }
    if (AsciiMatchText(ANode->TagName, {u"a", u"div", u"center", u"td", u"th"}))
      AddEmptyBlocksBeside(ANode, i, s, ASheet, ATop, ABottom);
    // A block of a set height keeps it round the picture's line: the line and its strut overflow
    // it or leave it partly empty. The outermost one decides.
    if (AsciiMatchText(ANode->TagName, {u"a", u"div", u"p", u"center"}))
      if (const float held = SetBlockOuterHeight(s); held > 0) {
        AHeld = held;
        AHeldInsets = ATop + ABottom;
      }
    return true;
  }
  return false;
}

}  // namespace uHtmlViewerLayout_CellImages

void ExtractCellImage(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* AStylesheet,
                      const THtmlImageTakenTest& ATaken, THtmlCellImage& AImage) {
  uHtmlViewerLayout_CellImages::Extract(ANode, AStyle, AStylesheet, ATaken, AImage, nullptr, 0);
}

bool SingleImageCellInsets(const THtmlNode* ACell, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* AStylesheet,
                           THtmlTextAlign& AAlign, float& ALeft, float& ATop, float& ARight, float& ABottom,
                           float* AHeldHeight, float* AHeldInsets) {
  AAlign = mtaAuto;
  ALeft = ATop = ARight = ABottom = 0;
  float held = 0, heldInsets = 0;
  if (AHeldHeight) *AHeldHeight = 0;
  if (AHeldInsets) *AHeldInsets = 0;
  if (!ACell) return false;
  for (size_t i = 0; i < ACell->Children.size(); ++i)
    if (uHtmlViewerLayout_CellImages::InsetWalk(ACell->Children[i].get(), AStyle, AStylesheet, AAlign, ALeft, ATop,
                                                ARight, ABottom, held, heldInsets, 0)) {
      if (AHeldHeight) *AHeldHeight = held;
      if (AHeldInsets) *AHeldInsets = heldInsets;
      uHtmlViewerLayout_CellImages::AddEmptyBlocksBeside(ACell, i, AStyle, AStylesheet, ATop, ABottom);
      return true;
    }
  return false;
}
