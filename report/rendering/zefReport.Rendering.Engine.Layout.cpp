// The layout of one band instance and its splitting at a page break.
#include <algorithm>
#include <cstdlib>

#include "platform/rtl/zefRtl.Unicode.h"
#include "report/core/zefReport.Core.DataObjects.h"
#include "report/core/zefReport.Core.Model.h"
#include "report/rendering/zefReport.Rendering.Engine.h"
#include "report/rendering/zefReport.Rendering.EngineState.h"
#include "report/rendering/zefReport.Rendering.Objects.h"

namespace {

struct TTextStyle {
  uint32_t Color = 0;
  uint32_t Fill = 0;
  bool Bold = false, Italic = false, Underline = false;
};

struct TPlaced {
  TzrObject* Obj = nullptr;
  int64_t Top = 0;
  int64_t Height = 0;
  std::string Text;
  TTextStyle Style;
  bool Prebuilt = false;
  std::vector<TzrDrawItem> Items;
};

TzrDrawItem MakeTextItem(const TzrTextObject& AField, const std::string& AText, int64_t ATop, int64_t AHeight,
                         const TTextStyle& AStyle) {
  TzrDrawItem it;
  it.Kind = zdkText;
  it.Source = AField.Name();
  it.Text = AText;
  it.FontFamily = AField.FFontFamily;
  it.FontSize = AField.FFontSize;
  it.Align = AField.FAlign;
  it.VAlign = AField.FVAlign;
  it.WordWrap = AField.FWordWrap;
  it.TextDirection = AField.FTextDirection;
  it.RichText = AField.FHtml;
  it.Bold = AStyle.Bold;
  it.Italic = AStyle.Italic;
  it.Underline = AStyle.Underline;
  it.TextColor = AStyle.Color;
  it.Left = AField.Left() + AField.FPaddingLeft;
  it.Top = ATop + AField.FPaddingTop;
  it.Width = std::max<int64_t>(0, AField.Width() - AField.FPaddingLeft - AField.FPaddingRight);
  it.Height = std::max<int64_t>(0, AHeight - AField.FPaddingTop - AField.FPaddingBottom);
  return it;
}

void MakeFillItem(const TzrTextObject& AField, int64_t ATop, int64_t AHeight, uint32_t AFill,
                  std::vector<TzrDrawItem>& AItems) {
  if ((AFill >> 24) == 0) return;
  TzrDrawItem it;
  it.Kind = zdkRect;
  it.Left = AField.Left();
  it.Width = AField.Width();
  it.Top = ATop;
  it.Height = AHeight;
  it.FillColor = AFill;
  it.Source = AField.Name();
  AItems.push_back(std::move(it));
}

void MakeBorderItems(const TzrTextObject& AField, int64_t ATop, int64_t AHeight, std::vector<TzrDrawItem>& AItems) {
  if (AField.FBorderSides.Empty() || AField.FBorderWidth <= 0) return;
  const int64_t l = AField.Left(), w = AField.Width();
  struct TSide {
    TzrBorderSide Side;
    int64_t L, T, W, H;
  } sides[] = {{bsLeft, l, ATop, 0, AHeight},
               {bsTop, l, ATop, w, 0},
               {bsRight, l + w, ATop, 0, AHeight},
               {bsBottom, l, ATop + AHeight, w, 0}};
  for (const TSide& s : sides) {
    if (!AField.FBorderSides.Contains(s.Side)) continue;
    TzrDrawItem it;
    it.Kind = zdkLine;
    it.Left = s.L;
    it.Top = s.T;
    it.Width = s.W;
    it.Height = s.H;
    it.StrokeColor = AField.FBorderColor;
    it.StrokeWidth = AField.FBorderWidth;
    it.LineStyle = AField.FBorderStyle;
    it.Source = AField.Name();
    AItems.push_back(std::move(it));
  }
}

}  // namespace

TzrBandInstance TzrRenderEngine::LayoutBand(TzrBand& ABand) {
  TzrBandInstance inst;
  inst.Height = ABand.Height();
  std::vector<std::string> warnings;
  std::vector<TPlaced> placed;
  for (int32_t i = 0; i < ABand.Count(); ++i) {
    TzrObject* obj = ABand.GetObject(i);
    if (FFireObjectEvents && FScript) {
      FScript->SetPage(FContext->FPage, FResult ? FResult->Count() : 0);
      FScript->BeforePrint(*obj);
    }
    if (!obj->Visible()) continue;
    TPlaced p;
    p.Obj = obj;
    p.Top = obj->Top();
    p.Height = obj->Height();
    if (dynamic_cast<TzrTableObject*>(obj) || dynamic_cast<TzrCrossTabObject*>(obj) ||
        dynamic_cast<TzrChartObject*>(obj) || dynamic_cast<TzrSubreportObject*>(obj)) {
      p.Items = LayoutDataObject(*obj, p.Height, warnings);
      p.Prebuilt = true;
    } else if (auto* field = dynamic_cast<TzrTextObject*>(obj)) {
      bool hide = false;
      TTextStyle& st = p.Style;
      st.Color = field->FColor;
      st.Fill = field->FFillColor;
      st.Bold = field->FBold;
      st.Italic = field->FItalic;
      st.Underline = field->FUnderline;
      for (const TzrHighlight& h : field->FHighlights) {
        if (Trim(h.Condition).empty()) continue;
        const TzrExpression* e = CachedExpression(h.Condition, field->Name() + ", bedingte Formatierung");
        if (!e) continue;
        bool on = false;
        try {
          on = e->Evaluate(FContext.get()).AsBool();
        } catch (const Exception& ex) {
          warnings.push_back(field->Name() + ": bedingte Formatierung \"" + h.Condition + "\": " + ex.Message());
        }
        if (!on) continue;
        if (h.SetColor) st.Color = h.Color;
        if (h.SetFill) st.Fill = h.FillColor;
        if (h.SetFont) {
          st.Bold = h.Bold;
          st.Italic = h.Italic;
          st.Underline = h.Underline;
        }
        if (h.Hide) hide = true;
      }
      if (hide) continue;
      p.Text = Expand(field->Text(), field->FDisplayFormat, &warnings, field->FHtml);
      if ((field->FCanGrow || field->FCanShrink) && FMeasurer) {
        const int64_t h =
            FMeasurer->MeasureHeight(MakeTextItem(*field, p.Text, 0, field->Height(), st)) + field->FPaddingTop +
            field->FPaddingBottom;
        if (field->FCanGrow && p.Height < h) p.Height = h;
        if (field->FCanShrink && p.Height > h) p.Height = h;
      }
    }
    placed.push_back(std::move(p));
  }
  for (const std::string& w : warnings) Warn(ABand.Name() + ": " + w);

  // Only the largest change above an object moves it; changes do not add up.
  std::vector<int64_t> tops(placed.size());
  for (size_t i = 0; i < placed.size(); ++i) {
    const TzrObject& po = *placed[i].Obj;
    int64_t delta = 0;
    for (size_t j = 0; j < placed.size(); ++j) {
      if (j == i) continue;
      const TzrObject& qo = *placed[j].Obj;
      if (placed[j].Height == qo.Height() || po.Top() < qo.Top() + qo.Height()) continue;
      const int64_t d = placed[j].Height - qo.Height();
      if (std::llabs(d) > std::llabs(delta)) delta = d;
    }
    tops[i] = std::max<int64_t>(0, po.Top() + delta);
  }
  for (size_t i = 0; i < placed.size(); ++i) {
    TPlaced& p = placed[i];
    p.Top = tops[i];
    const int64_t gap = std::max<int64_t>(0, ABand.Height() - p.Obj->Top() - p.Obj->Height());
    inst.Height = std::max(inst.Height, p.Top + p.Height + gap);
  }

  auto& items = inst.Items;
  const TzrExpandFunc expand = [this, &warnings](const std::string& AText) { return Expand(AText, "", &warnings); };
  for (TPlaced& p : placed) {
    TzrObject& obj = *p.Obj;
    if (p.Prebuilt) {
      for (TzrDrawItem& it : p.Items) {
        it.Top += p.Top;
        items.push_back(std::move(it));
      }
    } else if (auto* field = dynamic_cast<TzrTextObject*>(&obj)) {
      MakeFillItem(*field, p.Top, p.Height, p.Style.Fill, items);
      TzrDrawItem it = MakeTextItem(*field, p.Text, p.Top, p.Height, p.Style);
      if (!field->FHyperlink.empty()) it.Hyperlink = Expand(field->FHyperlink, "", nullptr);
      if (!field->FAnchor.empty()) it.Anchor = Expand(field->FAnchor, "", nullptr);
      items.push_back(std::move(it));
      MakeBorderItems(*field, p.Top, p.Height, items);
    } else if (auto* line = dynamic_cast<TzrLineObject*>(&obj)) {
      TzrDrawItem it;
      it.Kind = zdkLine;
      it.Left = obj.Left();
      it.Width = obj.Width();
      it.Top = p.Top;
      it.Height = p.Height;
      it.StrokeColor = line->FColor;
      it.StrokeWidth = line->FThickness;
      it.LineStyle = line->FStyle;
      it.Source = obj.Name();
      items.push_back(std::move(it));
    } else if (auto* rect = dynamic_cast<TzrRectObject*>(&obj)) {
      TzrDrawItem it;
      it.Kind = zdkRect;
      it.Left = obj.Left();
      it.Width = obj.Width();
      it.Top = p.Top;
      it.Height = p.Height;
      it.FillColor = rect->FFillColor;
      it.StrokeColor = rect->FStrokeColor;
      it.StrokeWidth = rect->FStrokeWidth;
      it.LineStyle = rect->FStrokeStyle;
      it.CornerRadius = rect->FCornerRadius;
      it.Source = obj.Name();
      items.push_back(std::move(it));
    } else if (auto* image = dynamic_cast<TzrImageObject*>(&obj)) {
      if ((image->FFillColor >> 24) != 0) {
        TzrDrawItem it = ZrMakeDrawItem(zdkRect, obj, obj.Left(), p.Top, obj.Width(), p.Height);
        it.FillColor = image->FFillColor;
        items.push_back(std::move(it));
      }
      if (!image->Data().empty()) {
        TzrDrawItem it = ZrMakeDrawItem(zdkImage, obj, obj.Left(), p.Top, obj.Width(), p.Height);
        it.ImageData = image->Data();
        it.ImageMode = image->FMode;
        items.push_back(std::move(it));
      }
    } else {
      const size_t before = warnings.size();
      ZrDrawExtObject(obj, p.Top, p.Height, expand, false, items, &warnings);
      for (size_t w = before; w < warnings.size(); ++w) Warn(ABand.Name() + ": " + warnings[w]);
    }
  }
  return inst;
}

bool TzrRenderEngine::SplitInstance(const TzrBandInstance& AInstance, int64_t AAvail, TzrBandInstance& AFirst,
                                    TzrBandInstance& ARest) {
  AFirst = {};
  ARest = {};
  AFirst.Height = AAvail;
  ARest.Height = std::max<int64_t>(0, AInstance.Height - AAvail);
  std::vector<size_t> stretch;
  for (const TzrDrawItem& it : AInstance.Items) {
    const int64_t bottom = it.Top + it.Height;
    if (bottom <= AAvail) {
      AFirst.Items.push_back(it);
      continue;
    }
    if (it.Top >= AAvail) {
      ARest.Items.push_back(it);
      ARest.Items.back().Top = it.Top - AAvail;
      continue;
    }
    if (it.Kind == zdkText) {
      TzrDrawItem rest = it;
      rest.Top = 0;
      rest.VAlign = vaTop;
      std::string firstText, restText;
      if (FMeasurer && FMeasurer->SplitText(it, AAvail - it.Top, firstText, restText)) {
        TzrDrawItem first = it;
        first.Text = std::move(firstText);
        first.VAlign = vaTop;
        first.Height = AAvail - it.Top;
        AFirst.Items.push_back(std::move(first));
        rest.Text = std::move(restText);
        rest.Height = bottom - AAvail;
        rest.Height = std::max(rest.Height, FMeasurer->MeasureHeight(rest));
      }
      ARest.Height = std::max(ARest.Height, rest.Height);
      ARest.Items.push_back(std::move(rest));
    } else if (it.Kind == zdkRect || it.Width == 0) {
      TzrDrawItem first = it;
      first.Height = AAvail - it.Top;
      AFirst.Items.push_back(std::move(first));
      TzrDrawItem rest = it;
      rest.Top = 0;
      rest.Height = bottom - AAvail;
      stretch.push_back(ARest.Items.size());
      ARest.Items.push_back(std::move(rest));
    } else {
      ARest.Items.push_back(it);
      ARest.Items.back().Top = 0;
    }
  }
  // Frames and vertical rules run on to the bottom of the continued band.
  for (size_t i : stretch) ARest.Items[i].Height = std::max(ARest.Items[i].Height, ARest.Height);
  const int64_t oldRestBottom = AInstance.Height - AAvail;
  for (TzrDrawItem& it : ARest.Items)
    if (it.Kind == zdkLine && it.Height == 0 && it.Top == oldRestBottom) it.Top = ARest.Height;
  return !AFirst.Items.empty();
}
