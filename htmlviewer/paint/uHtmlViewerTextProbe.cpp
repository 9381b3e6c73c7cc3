#include "htmlviewer/paint/uHtmlViewerTextProbe.h"

#include <algorithm>

#include "htmlviewer/paint/uHtmlViewerTextPaint.h"

namespace zef::html::detail_textprobe {

bool HasProbeArea(const TRectF& ARect) { return double(ARect.Width()) * double(ARect.Height()) > 0.05; }

bool IsProbeBlank(char16_t c) { return c <= u' ' || c == u'\u00A0'; }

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

void AddPaintItemProbes(const THtmlPaintItem& AItem, std::vector<THtmlSceneProbe>& ATextProbes,
                        std::vector<THtmlSceneProbe>& AImageProbes) {
  if (AItem.TextTokens.empty()) {
    AddTextProbe(ATextProbes, AItem.Text, AItem.Url, AItem.Rect);
    return;
  }
  for (const THtmlTextLayoutToken& t : MergeAdjacentTextRuns(AItem.TextTokens)) {
    if (t.Kind == mlrImage)
      AddSceneProbe(AImageProbes, t.Item().ImageAlt, u"", t.Item().ImageKey, t.Style().LinkHref, t.Rect);
    else
      AddTextProbe(ATextProbes, t.Text, t.Style().LinkHref, t.Rect);
  }
}
