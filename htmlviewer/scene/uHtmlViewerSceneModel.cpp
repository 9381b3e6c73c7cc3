/*
 * Gives the scene's records their storage rule: fields that few boxes set live in side records,
 * held only while something in them differs from a fresh box's values, and reads without a record
 * yield those defaults. Setters of held placements copy the current rare fields, change one part
 * and hand the copy to one gatekeeper, which stores or drops the record as a whole. Resume
 * signatures follow the same idea, packing a hex digest into a number and keeping other text
 * apart. The rest places content vertically in a box and fills a fragment's source from a text
 * token.
 */
#include "htmlviewer/scene/uHtmlViewerSceneModel.h"

#include <algorithm>
#include <bit>

// For a box from 10 to 50, content 20 high gives 20..40 when centred and 30..50 at the bottom; any
// other alignment starts at 10. Content 60 high gives 10..70 whatever the alignment, and a height
// of zero or less gives the whole box.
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

// Only exactly 16 characters of 0-9 and a-f become a number. Upper-case digits stay as text,
// because Text() writes lower case and could not give them back.
void THtmlResumeSignature::Assign(std::u16string_view AText) {
  uint64_t digest = 0;
  bool hex = AText.size() == 16;
  for (size_t i = 0; hex && i < AText.size(); ++i) {
    const char16_t c = AText[i];
    const int v = c >= u'0' && c <= u'9' ? c - u'0' : (c >= u'a' && c <= u'f' ? c - u'a' + 10 : -1);
    hex = v >= 0;
    // The mask turns the -1 of a non-digit into 15, which does no harm: hex is already false, so
    // the loop ends and the digest is dropped.
    digest = digest << 4 | static_cast<uint64_t>(v & 15);
  }
  // A zero digest is held as its text, so that a zero number with nothing held means empty.
  hex = hex && digest != 0;
  // At most one of the two members is filled, so comparing both is enough for equality.
  FDigest = hex ? digest : 0;
  FOther = hex ? std::u16string() : std::u16string(AText);
}

std::u16string THtmlResumeSignature::Text() const {
  if (FDigest == 0) return FOther.Get();
  std::u16string text(16, u'0');
  // The highest four bits go first, and leading zeros are kept: a digest of 0x1f reads as fourteen
  // zeros and then "1f".
  for (int i = 15; i >= 0; --i) text[static_cast<size_t>(15 - i)] = u"0123456789abcdef"[(FDigest >> (4 * i)) & 15];
  return text;
}

// The parts are stored unchecked. With a nonzero digest Text() ignores the other text, so callers
// pass at most one of them.
THtmlResumeSignature THtmlResumeSignature::FromParts(uint64_t ADigest, const std::u16string& AOtherText) {
  THtmlResumeSignature s;
  s.FDigest = ADigest;
  s.FOther = AOtherText;
  return s;
}

int64_t THtmlResumeSignature::HeapBytes() const {
  return FOther.empty() ? 0 : static_cast<int64_t>(sizeof(std::u16string) + (FOther.Get().capacity() + 1) * sizeof(char16_t));
}

void THtmlSceneHeldEffects::SetEffects(const THtmlTransformFilterFields& AEffects) {
  static const THtmlSceneTransformFilterFields kFresh;
  // The comparison is with the scene's defaults, whose origin is 50 percent on both axes, since
  // those are what a read without a record returns.
  if (AEffects == static_cast<const THtmlTransformFilterFields&>(kFresh))
    EffectsRecord = {};
  else
    static_cast<THtmlTransformFilterFields&>(EffectsRecord.Mut()) = AEffects;
}

void THtmlPaintItem::SetBackgroundPlacement(const THtmlPaintBackgroundPlacement& APlacement) {
  static const THtmlPaintBackgroundPlacement kFresh;
  if (APlacement == kFresh)
    BackgroundPlacementRecord = {};
  else
    BackgroundPlacementRecord.Mut() = APlacement;
}

void THtmlPaintItem::SetStrokeSides(const THtmlBorderSideWidths& AWidths, const THtmlBorderSideColors& AColors,
                                    const THtmlBorderSideStyles& AStyles) {
  const THtmlPaintStrokeSides sides{AWidths, AColors, AStyles};
  // One width, colour or style that differs from its default is enough to hold all three sets.
  if (sides == THtmlPaintStrokeSides{})
    StrokeSidesRecord = {};
  else
    StrokeSidesRecord.Mut() = sides;
}

void THtmlPaintItem::SetTextBreakToken(const THtmlTextLayoutBreakToken& AToken) {
  if (AToken == THtmlTextLayoutBreakToken{})
    TextBreakTokenRecord = {};
  else
    TextBreakTokenRecord.Mut() = AToken;
}

namespace {

// Tests the bits, so -0.0 does not count as zero and is held, to be read back exactly.
bool ZeroBits(float A) { return std::bit_cast<uint32_t>(A) == 0; }

bool FreshEffects(const THtmlTransformFilterFields& A) {
  static const THtmlSceneTransformFilterFields kFresh;
  return A == static_cast<const THtmlTransformFilterFields&>(kFresh);
}

}  // namespace

// A record may exist for a z-index or clip alone, so its presence does not prove that there are
// effects.
bool THtmlLayoutHeldPlacement::HasEffects() const { return RareRecord.Has() && !FreshEffects(RareRecord->Effects); }

// Every field of the rare record has to appear in this test: one left out would be lost whenever
// it alone differed from its default. Callers pass a local copy, so replacing the record cannot
// disturb the argument.
void THtmlLayoutHeldPlacement::KeepRare(const THtmlLayoutRarePlacement& A) {
  const TRectF& r = A.Clip.LocalClipRect;
  const bool fresh = A.ZIndex == 0 && std::bit_cast<uint32_t>(A.Opacity) == std::bit_cast<uint32_t>(1.0f) &&
                     ZeroBits(A.Clip.CornerRadius) && !A.Clip.HasLocalClipRect && ZeroBits(r.Left) &&
                     ZeroBits(r.Top) && ZeroBits(r.Right) && ZeroBits(r.Bottom) && FreshEffects(A.Effects) &&
                     A.ResumeSignatureText.empty();
  if (fresh)
    RareRecord = {};
  else
    RareRecord.Mut() = A;
}

void THtmlLayoutHeldPlacement::SetZIndex(int32_t AZIndex) {
  // Zero may be skipped only while no record exists; with one, it must go on to overwrite the old
  // value. Setting 5 and then 0 thus creates a record and drops it again if nothing else needs it.
  if (AZIndex == 0 && !RareRecord.Has()) return;
  THtmlLayoutRarePlacement rare = *RareRecord;
  rare.ZIndex = AZIndex;
  KeepRare(rare);
}

void THtmlLayoutHeldPlacement::SetOpacity(float AOpacity) {
  if (std::bit_cast<uint32_t>(AOpacity) == std::bit_cast<uint32_t>(1.0f) && !RareRecord.Has()) return;
  THtmlLayoutRarePlacement rare = *RareRecord;
  rare.Opacity = AOpacity;
  KeepRare(rare);
}

void THtmlLayoutHeldPlacement::SetClip(const THtmlLayoutFragmentClip& AClip) {
  const TRectF& r = AClip.LocalClipRect;
  if (ZeroBits(AClip.CornerRadius) && !AClip.HasLocalClipRect && ZeroBits(r.Left) && ZeroBits(r.Top) &&
      ZeroBits(r.Right) && ZeroBits(r.Bottom) && !RareRecord.Has())
    return;
  THtmlLayoutRarePlacement rare = *RareRecord;
  rare.Clip = AClip;
  KeepRare(rare);
}

void THtmlLayoutHeldPlacement::SetEffects(const THtmlTransformFilterFields& AEffects) {
  const bool fresh = FreshEffects(AEffects);
  if (fresh && !RareRecord.Has()) return;
  THtmlLayoutRarePlacement rare = *RareRecord;
  // Equal to a fresh box's reads as a fresh box's, as items and objects hold them.
  if (fresh)
    rare.Effects = THtmlSceneTransformFilterFields();
  else
    static_cast<THtmlTransformFilterFields&>(rare.Effects) = AEffects;
  KeepRare(rare);
}

// Effects are not part of the result; whoever copies a box this way has to carry them separately.
THtmlSceneBoxPlacement THtmlLayoutHeldPlacement::Placement() const {
  THtmlSceneBoxPlacement p;
  p.PaintOrder = PaintOrder;
  p.ZIndex = ZIndex();
  p.PositionKind = PositionKind;
  p.OverflowHidden = OverflowHidden;
  p.Opacity = Opacity();
  p.CornerRadius = CornerRadius();
  p.HasLocalClipRect = HasLocalClipRect();
  p.LocalClipRect = LocalClipRect();
  return p;
}

void THtmlLayoutHeldPlacement::CopyPlacementFrom(const THtmlLayoutHeldPlacement& AOther) {
  PaintOrder = AOther.PaintOrder;
  PositionKind = AOther.PositionKind;
  OverflowHidden = AOther.OverflowHidden;
  THtmlLayoutRarePlacement rare = *AOther.RareRecord;
  // The target's own signature text is put back, since its digest is not copied either and the two
  // belong together.
  rare.ResumeSignatureText = RareRecord->ResumeSignatureText;
  KeepRare(rare);
}

void THtmlLayoutFragment::SetResumeSignature(const THtmlResumeSignature& ASignature) {
  ResumeDigest = ASignature.Digest();
  // With a record present the call goes on even for an empty text, so that an older text does not
  // linger beside the new digest.
  if (ASignature.OtherText().empty() && !RareRecord.Has()) return;
  THtmlLayoutRarePlacement rare = *RareRecord;
  rare.ResumeSignatureText = ASignature.OtherText();
  KeepRare(rare);
}

// Effects and signature text stay as they were, as each setter changes only its own part of the
// rare record.
void THtmlLayoutHeldPlacement::SetPlacement(const THtmlSceneBoxPlacement& APlacement) {
  PaintOrder = APlacement.PaintOrder;
  PositionKind = APlacement.PositionKind;
  OverflowHidden = APlacement.OverflowHidden;
  SetZIndex(APlacement.ZIndex);
  SetOpacity(APlacement.Opacity);
  SetClip({APlacement.CornerRadius, APlacement.HasLocalClipRect, APlacement.LocalClipRect});
}

void THtmlLayoutFragmentSource::SetTextBreakToken(const THtmlTextLayoutBreakToken& AToken) {
  if (AToken == THtmlTextLayoutBreakToken{})
    TextBreakTokenRecord = {};
  else
    TextBreakTokenRecord.Mut() = AToken;
}

void THtmlLayoutFragment::SetSource(THtmlLayoutFragmentSource&& ASource) {
  const THtmlLayoutFragmentSource none;
  // The flag is tested besides the token record, because it can be set while the token equals a
  // fresh one and so has no record.
  const bool plain = !ASource.TextBreakTokenRecord.Has() && !ASource.HasTextBreakToken && ASource.Text.empty() && ASource.Url.empty() &&
                     ASource.SourceParagraphIndex == none.SourceParagraphIndex &&
                     ASource.SourceFragmentIndex == none.SourceFragmentIndex &&
                     ASource.SourceTextOffset == none.SourceTextOffset &&
                     ASource.SourceTextLength == none.SourceTextLength;
  if (plain)
    SourceRecord = {};
  else
    SourceRecord.Mut() = std::move(ASource);
}

// Writes straight into the given source without the default check of SetSource(), so a record
// obtained through EditSource() stays held even if the token brings only defaults.
void SetTokenFragmentSource(THtmlLayoutFragmentSource& ASource, const THtmlTextLayoutToken& AToken) {
  ASource.SourceParagraphIndex = AToken.SourceParagraphIndex;
  ASource.SourceFragmentIndex = AToken.SourceFragmentIndex;
  ASource.SourceTextOffset = AToken.SourceTextOffset;
  ASource.SourceTextLength = AToken.SourceTextLength;
  ASource.Text = AToken.Text;
  ASource.Url = AToken.Style().LinkHref;
}
