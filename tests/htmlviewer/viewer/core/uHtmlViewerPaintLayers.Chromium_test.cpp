// Stacking order and layer effects against Chromium: the same boxes as absolutely positioned
// CSS, screenshotted headless, and as a hand-made scene painted through its layers; colours are
// compared at probe points away from edges (antialiasing and blur kernels differ).
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "htmlviewer/viewer/core/uHtmlViewerPaintLayers.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"
#include "tests/htmlviewer/HtmlLayerPaintTestSupport.h"

namespace uHtmlViewerPaintLayers_Chromium_test {

constexpr int kWidth = 300, kHeight = 300;

struct TBox {
  const char* Css;
  TRectF Rect;
  TAlphaColor Color;
  int32_t Parent;  // index of the enclosing box, -1 for the page
  void (*Style)(THtmlPaintItem&);
};

std::string CssColor(TAlphaColor c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%06x", c & 0xFFFFFF);
  return buf;
}

}  // namespace uHtmlViewerPaintLayers_Chromium_test

using namespace uHtmlViewerPaintLayers_Chromium_test;

TEST(HtmlPaintLayersChromium, StackingAndEffectsLookLikeTheBrowsers) {
  const std::string missing = zef::test::MissingPrograms({"chromium"}) + zef::test::MissingPythonModule("PIL");
  if (!missing.empty()) {
    if (zef::test::OnCi()) FAIL() << missing;
    GTEST_SKIP() << missing;
  }
  const std::vector<TBox> boxes = {
      // Stacking: green (z 2) first in the source, blue (z auto), red (z -1) last.
      {"z-index:2", {90, 20, 140, 70}, 0xFF00A000, -1, [](THtmlPaintItem& i) { i.PositionKind = mpAbsolute, i.ZIndex = 2; }},
      {"", {10, 10, 110, 110}, 0xFF0000FF, -1, [](THtmlPaintItem& i) { i.PositionKind = mpAbsolute; }},
      {"z-index:-1", {60, 60, 130, 130}, 0xFFFF0000, -1, [](THtmlPaintItem& i) { i.PositionKind = mpAbsolute, i.ZIndex = -1; }},
      // A translucent group: its child composites with it.
      {"opacity:0.5", {170, 10, 290, 110}, 0xFF0000FF, -1, [](THtmlPaintItem& i) { i.PositionKind = mpAbsolute, i.Opacity = 0.5f; }},
      {"", {190, 30, 250, 90}, 0xFFFF0000, 3, [](THtmlPaintItem& i) { i.PositionKind = mpAbsolute; }},
      // A rounded clip of an isolated box: the child is cut by the box and its corner. (A box
      // that opens no stacking context rounds only its own background.)
      {"overflow:hidden;border-radius:30px;isolation:isolate", {10, 140, 110, 210}, 0xFFFFD000, -1,
       [](THtmlPaintItem& i) {
         i.PositionKind = mpAbsolute, i.OverflowHidden = true, i.CornerRadius = 30, i.EditEffects().IsolationIsolate = true;
       }},
      {"", {60, 160, 170, 240}, 0xFF000000, 5, [](THtmlPaintItem& i) { i.PositionKind = mpAbsolute; }},
      // Grayscale and brightness on a box of its own. The grey weighs the channels 0.299, 0.587,
      // 0.114 where the browser takes 0.2126, 0.7152, 0.0722: a colour both turn into nearly the
      // same grey.
      {"filter:grayscale(1)", {190, 140, 240, 190}, 0xFFB478A0, -1,
       [](THtmlPaintItem& i) { i.PositionKind = mpAbsolute, i.EditEffects().HasFilter = true, i.EditEffects().FilterGrayscale = 1; }},
      {"filter:brightness(0.5)", {245, 140, 290, 190}, 0xFF00C8FF, -1,
       [](THtmlPaintItem& i) { i.PositionKind = mpAbsolute, i.EditEffects().HasFilter = true, i.EditEffects().FilterBrightness = 0.5f; }},
      // Transforms about the box centre, one kind each; a blur.
      {"transform:translate(20px,5px)", {10, 225, 40, 255}, 0xFF8000FF, -1,
       [](THtmlPaintItem& i) { i.PositionKind = mpAbsolute, i.EditEffects().HasTransform = true, i.EditEffects().TransformTranslateX = 20, i.EditEffects().TransformTranslateY = 5; }},
      {"transform:scale(1.5)", {80, 230, 110, 260}, 0xFF00A0A0, -1,
       [](THtmlPaintItem& i) { i.PositionKind = mpAbsolute, i.EditEffects().HasTransform = true, i.EditEffects().TransformScaleX = i.EditEffects().TransformScaleY = 1.5f; }},
      {"transform:rotate(45deg)", {140, 230, 180, 270}, 0xFFA05000, -1,
       [](THtmlPaintItem& i) { i.PositionKind = mpAbsolute, i.EditEffects().HasTransform = true, i.EditEffects().TransformRotationDeg = 45; }},
      {"transform:skewX(30deg);transform-origin:0 0", {200, 230, 230, 270}, 0xFF5050A0, -1,
       [](THtmlPaintItem& i) {
         i.PositionKind = mpAbsolute, i.EditEffects().HasTransform = true, i.EditEffects().TransformSkewXDeg = 30;
         i.EditEffects().TransformOriginX = i.EditEffects().TransformOriginY = 0, i.EditEffects().TransformOriginXIsPercent = i.EditEffects().TransformOriginYIsPercent = false;
       }},
      {"filter:blur(3px)", {245, 230, 290, 290}, 0xFF000000, -1,
       [](THtmlPaintItem& i) { i.PositionKind = mpAbsolute, i.EditEffects().HasFilter = true, i.EditEffects().FilterBlurPx = 3; }},
  };
  // The page: nested boxes are positioned inside their parent box.
  std::string page = "<!DOCTYPE html><html><head><style>body{margin:0;background:#fff} div{position:absolute}"
                     "</style></head><body>";
  std::vector<int> open;
  const auto closeTo = [&](int parent) {
    while (!open.empty() && open.back() != parent) {
      page += "</div>";
      open.pop_back();
    }
  };
  for (size_t i = 0; i < boxes.size(); ++i) {
    const TBox& b = boxes[i];
    closeTo(b.Parent);
    const float px = b.Parent >= 0 ? boxes[static_cast<size_t>(b.Parent)].Rect.Left : 0;
    const float py = b.Parent >= 0 ? boxes[static_cast<size_t>(b.Parent)].Rect.Top : 0;
    page += "<div style=\"left:" + std::to_string(static_cast<int>(b.Rect.Left - px)) +
            "px;top:" + std::to_string(static_cast<int>(b.Rect.Top - py)) +
            "px;width:" + std::to_string(static_cast<int>(b.Rect.Width())) +
            "px;height:" + std::to_string(static_cast<int>(b.Rect.Height())) + "px;background:" + CssColor(b.Color) +
            ";" + b.Css + "\">";
    open.push_back(static_cast<int>(i));
  }
  closeTo(-1);
  page += "</body></html>";

  // The scene: one kernel box per item, under its parent's box.
  THtmlSceneStructure scene;
  scene.Blocks.resize(boxes.size());
  auto kernel = std::make_shared<THtmlLayoutKernel>();
  for (size_t i = 0; i < boxes.size(); ++i) {
    THtmlNgFragment f;
    f.BlockIndex = static_cast<int32_t>(i);
    f.ParentIndex = boxes[i].Parent;
    f.Bounds = boxes[i].Rect;
    kernel->Fragments.push_back(f);
    kernel->BlockToFragmentIndexes.push_back(static_cast<int32_t>(i));
    THtmlPaintItem item;
    item.Kind = mpiRule;
    item.Rect = boxes[i].Rect;
    item.FillColor = boxes[i].Color;
    item.SourceBlockIndex = static_cast<int32_t>(i);
    item.PaintOrder = static_cast<int32_t>(i);
    boxes[i].Style(item);
    scene.Items.Edit().push_back(item);
  }
  scene.LayoutKernel = kernel;
  BuildPaintLayers(scene, false);
  zef::test::html::TBoxLayerPaintHost host;  // each item a filled box, as a CSS background paints
  host.Height = kHeight;
  THtmlLayerBitmapCache cache;
  THtmlLayerPainter painter(scene, host, cache);
  TBitmap ours(kWidth, kHeight);
  ours.Canvas().Clear(0xFFFFFFFF);
  painter.PaintSceneLayers(&ours.Canvas(), {0, 0, kWidth, kHeight}, {0, 0});

  zef::test::TTempDir dir;
  ASSERT_TRUE(zef::test::html::ChromiumScreenshot(page, kWidth, kHeight, dir.File("shot.png")));
  const auto read = zef::test::RunProgram({"/usr/bin/python3",
                                           std::string(ZEF_SOURCE_DIR) + "/tests/htmlviewer/png_pixels.py",
                                           dir.File("shot.png"), dir.File("shot.txt")});
  ASSERT_EQ(read.ExitCode, 0) << read.Output;
  std::ifstream in(dir.File("shot.txt"));
  int w = 0, h = 0;
  in >> w >> h;
  ASSERT_EQ(w, kWidth);
  ASSERT_EQ(h, kHeight);
  std::vector<std::string> rows(static_cast<size_t>(h));
  for (std::string& row : rows) in >> row;
  const auto theirs = [&](int x, int y) {
    return static_cast<uint32_t>(std::stoul(rows[static_cast<size_t>(y)].substr(static_cast<size_t>(x) * 6, 6), nullptr, 16));
  };
  struct TProbe {
    const char* What;
    int X, Y;
  } probes[] = {
      {"blue above red (z auto over z -1)", 100, 100}, {"red alone", 120, 125},
      {"green above blue (z 2)", 100, 40},             {"translucent blue", 180, 20},
      {"translucent group's red child", 220, 60},      {"clip's yellow", 30, 160},
      {"clipped black child inside", 90, 190},         {"black child cut by the box", 140, 190},
      {"rounded corner cuts the child", 107, 207},     {"grayscale", 215, 165},
      {"darkened cyan", 267, 165},                     {"page", 150, 135},
      {"moved box", 55, 245},                          {"moved box's left part", 35, 240},                          {"where it was", 15, 235},
      {"scaled box beyond its edge", 112, 245},        {"scaled box's centre", 95, 245},
      {"rotated corner gone", 142, 232},               {"rotated point on the diagonal", 160, 230},
      {"skewed box moved right at its foot", 238, 266},{"skewed box left of its foot", 203, 266},
      {"blur keeps the middle", 267, 260},             {"blur spreads outwards", 243, 260},
  };
  for (const TProbe& p : probes) {
    const uint32_t a = ours.Pixel(p.X, p.Y) & 0xFFFFFF, b = theirs(p.X, p.Y);
    for (int shift : {0, 8, 16})
      EXPECT_NEAR(static_cast<int>((a >> shift) & 255), static_cast<int>((b >> shift) & 255), 12)
          << p.What << std::hex << " ours " << a << " chromium " << b;
  }
}
