#include "htmlviewer/scene/uHtmlViewerSceneModel.h"

#include <algorithm>

TRectF VerticallyAlignHtmlRect(const TRectF& ABox, THtmlVerticalAlign AAlign, float AContentHeight) {
  const float boxHeight = ABox.Height();
  if (AContentHeight > 0 && AContentHeight < boxHeight) {
    float top = ABox.Top;
    if (AAlign == mvaMiddle) top = ABox.Top + (boxHeight - AContentHeight) / 2;
    else if (AAlign == mvaBottom) top = ABox.Bottom - AContentHeight;
    return {ABox.Left, top, ABox.Right, top + AContentHeight};
  }
  return {ABox.Left, ABox.Top, ABox.Right, ABox.Top + std::max(boxHeight, AContentHeight)};
}

void THtmlLayoutFragment::SetEffects(const THtmlTransformFilterFields& AEffects) {
  static const THtmlSceneTransformFilterFields kFresh;
  if (AEffects == static_cast<const THtmlTransformFilterFields&>(kFresh))
    EffectsRecord = {};
  else
    static_cast<THtmlTransformFilterFields&>(EffectsRecord.Mut()) = AEffects;
}

void THtmlLayoutFragment::SetSource(THtmlLayoutFragmentSource&& ASource) {
  const THtmlLayoutFragmentSource none;
  const THtmlTextLayoutBreakToken& a = ASource.TextBreakToken;
  const THtmlTextLayoutBreakToken& b = none.TextBreakToken;
  const bool plainToken = a.ParagraphIndex == b.ParagraphIndex && a.FragmentIndex == b.FragmentIndex &&
                          a.FragmentTextOffset == b.FragmentTextOffset &&
                          a.FragmentTextLength == b.FragmentTextLength && a.TextDirection == b.TextDirection &&
                          a.EmbeddingLevelHint == b.EmbeddingLevelHint && a.BidiContextDepth == b.BidiContextDepth;
  const bool plain = plainToken && !ASource.HasTextBreakToken && ASource.Text.empty() && ASource.Url.empty() &&
                     ASource.SourceParagraphIndex == none.SourceParagraphIndex &&
                     ASource.SourceFragmentIndex == none.SourceFragmentIndex &&
                     ASource.SourceTextOffset == none.SourceTextOffset &&
                     ASource.SourceTextLength == none.SourceTextLength;
  if (plain)
    SourceRecord = {};
  else
    SourceRecord.Mut() = std::move(ASource);
}
