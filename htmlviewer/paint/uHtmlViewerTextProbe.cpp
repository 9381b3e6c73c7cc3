#include "htmlviewer/paint/uHtmlViewerTextProbe.h"

#include <algorithm>
#include <cmath>

#include "htmlviewer/paint/uHtmlViewerTextPaint.h"

namespace zef::html::detail_textprobe {

bool HasProbeArea(const TRectF& ARect) { return double(ARect.Width()) * double(ARect.Height()) > 0.05; }

bool IsProbeBlank(char16_t c) { return c <= u' ' || c == u'\u00A0'; }

bool IsBlankTextToken(const THtmlTextLayoutToken& T) {
  return T.Kind == mlrText && !T.IsStructuralBreak && !T.Text.empty() && T.Rect.Width() > 0 &&
         !HasVisibleProbeText(T.Text.View());
}

// B continues A's text node on A's line, touching it on either side. Text that no longer maps onto
// its node (transformed case, replaced line breaks) has no node id; its fragment stands for the node.
bool ContinuesTextNode(const THtmlTextLayoutToken& A, const THtmlTextLayoutToken& B) {
  const bool sameSource = A.SourceNodeId != 0 ? A.SourceNodeId == B.SourceNodeId
                                              : B.SourceNodeId == 0 && A.SourceParagraphIndex == B.SourceParagraphIndex &&
                                                    A.SourceFragmentIndex == B.SourceFragmentIndex;
  if (!sameSource || A.SourceTextLength <= 0 || int64_t(A.SourceTextOffset) + A.SourceTextLength != B.SourceTextOffset)
    return false;
  if (std::abs(A.Rect.Top - B.Rect.Top) > 0.5f || std::abs(A.Rect.Bottom - B.Rect.Bottom) > 0.5f) return false;
  const float gap = std::max(B.Rect.Left - A.Rect.Right, A.Rect.Left - B.Rect.Right);
  return gap <= std::max(6.0f, 0.75f * std::max(A.Style().FontSize, B.Style().FontSize));
}

bool HoldsNoBreakSpace(std::u16string_view AText) { return AText.find(u'\u00A0') != std::u16string_view::npos; }

TRectF UnitedRect(const TRectF& A, const TRectF& B) {
  return TRectF{std::min(A.Left, B.Left), std::min(A.Top, B.Top), std::max(A.Right, B.Right),
                std::max(A.Bottom, B.Bottom)};
}

// The part of the line the visible token at AIndex takes, with the white space of its text node that is
// laid out beside it: the spaces after it (white space at the end of a line is already gone from the
// line) and, where its node's text starts the run on this line, the no-break spaces before it and the
// spaces that follow them (collapsible spaces before the first no-break space belong to no word).
TRectF TextProbeExtent(const std::vector<THtmlTextLayoutToken>& ATokens, size_t AIndex) {
  TRectF rect = ATokens[AIndex].Rect;
  for (size_t k = AIndex + 1; k < ATokens.size() && IsBlankTextToken(ATokens[k]) &&
                              ContinuesTextNode(ATokens[k - 1], ATokens[k]);
       ++k)
    rect = UnitedRect(rect, ATokens[k].Rect);
  size_t first = AIndex;
  while (first > 0 && IsBlankTextToken(ATokens[first - 1]) && ContinuesTextNode(ATokens[first - 1], ATokens[first]))
    --first;
  if (first == AIndex) return rect;
  // A word of the same node before the blanks already reaches over them.
  if (first > 0 && ATokens[first - 1].Kind == mlrText && ContinuesTextNode(ATokens[first - 1], ATokens[first]))
    return rect;
  while (first < AIndex && !(HoldsNoBreakSpace(ATokens[first].Text.View()) && !ATokens[first].IsCollapsibleWhitespace))
    ++first;
  for (size_t k = first; k < AIndex; ++k) rect = UnitedRect(rect, ATokens[k].Rect);
  return rect;
}

}  // namespace zef::html::detail_textprobe

using namespace zef::html::detail_textprobe;

bool HasVisibleProbeText(std::u16string_view AText) {
  // Trimming removes everything up to U+0020; with U+00A0 as a space nothing else can be blank.
  return std::any_of(AText.begin(), AText.end(), [](char16_t c) { return !IsProbeBlank(c); });
}

void AddTextProbe(std::vector<THtmlSceneProbe>& AProbes, std::u16string_view AText, std::u16string_view AUrl,
                  const TRectF& ARect) {
  if (!HasVisibleProbeText(AText) || !HasProbeArea(ARect)) return;
  THtmlSceneProbe p;
  p.Rect = ARect;
  p.Text = AText;
  p.Url = AUrl;
  AProbes.push_back(std::move(p));
}

void AddSceneProbe(std::vector<THtmlSceneProbe>& AProbes, std::u16string_view AImageAlt,
                   std::u16string_view AImageCaption, std::u16string_view AImageKey, std::u16string_view AUrl,
                   const TRectF& ARect) {
  const auto blank = [](std::u16string_view s) {
    return std::all_of(s.begin(), s.end(), [](char16_t c) { return c <= u' '; });
  };
  if ((blank(AImageAlt) && blank(AImageCaption) && blank(AImageKey) && blank(AUrl)) || !HasProbeArea(ARect)) return;
  THtmlSceneProbe p;
  p.Rect = ARect;
  p.ImageAlt = AImageAlt;
  p.ImageCaption = AImageCaption;
  p.ImageKey = AImageKey;
  p.Url = AUrl;
  AProbes.push_back(std::move(p));
}

void AddTokenProbes(const std::vector<THtmlTextLayoutToken>& ATokens, std::vector<THtmlSceneProbe>& ATextProbes,
                    std::vector<THtmlSceneProbe>& AImageProbes) {
  for (size_t i = 0; i < ATokens.size(); ++i) {
    const THtmlTextLayoutToken& t = ATokens[i];
    if (t.Kind == mlrImage)
      AddSceneProbe(AImageProbes, t.Item().ImageAlt, u"", t.Item().ImageKey, t.Style().LinkHref, t.Rect);
    else if (HasVisibleProbeText(t.Text.View())) {
      const TRectF rect = t.Kind == mlrText ? TextProbeExtent(ATokens, i) : t.Rect;
      // Text of a line height of 0 has a box of no height, yet its glyphs are drawn.
      if (t.Kind == mlrText && IsHtmlZeroLineHeight(t.Style().LineHeight) && rect.Width() > 0 && !HasProbeArea(rect))
        ATextProbes.push_back({.Rect = rect, .Text = std::u16string(t.Text.View()), .Url = t.Style().LinkHref});
      else
        AddTextProbe(ATextProbes, t.Text, t.Style().LinkHref, rect);
    }
  }
}

void AddPaintItemProbes(const THtmlPaintItem& AItem, std::vector<THtmlSceneProbe>& ATextProbes,
                        std::vector<THtmlSceneProbe>& AImageProbes) {
  if (AItem.TextTokens.empty()) {
    AddTextProbe(ATextProbes, AItem.Text, AItem.Url, AItem.Rect);
    return;
  }
  AddTokenProbes(MergeAdjacentTextRuns(AItem.TextTokens), ATextProbes, AImageProbes);
}
