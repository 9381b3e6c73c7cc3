// Drawing 10,000 laid-out tokens of mixed kinds (Latin, Arabic with complex shaping, emoji from
// images, letter-spaced words, backgrounds, dot leaders) on a 1920 x 1080 canvas.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "htmlviewer/paint/uEmojiImageRenderer.h"
#include "htmlviewer/paint/uHtmlViewerTextDraw.h"
#include "htmlviewer/text/uHtmlViewerTextMetrics.h"

namespace {

// Times the drawing of a prepared token list on a full HD canvas. Tokens cycle through six kinds
// and are placed here by a simple line filler instead of the layout engine. Before drawing, a
// generated emoji tile is written to a temporary directory that the emoji renderer is pointed at;
// afterwards the renderer setting is replaced and the directory deleted.
std::vector<THtmlTextLayoutToken> MixedTokens(int32_t ACount) {
  const std::u16string words[] = {u"Rechnung", u"\u0645\u0631\u062D\u0628\u0627", u"\U0001F600", u"spaced",
                                  u"Gr\u00FC\u00DFe", u"tab"};
  std::vector<THtmlTextLayoutToken> tokens;
  float x = 0, y = 0;
  for (int32_t i = 0; i < ACount; ++i) {
    const int kind = i % 6;
    THtmlTextLayoutToken t;
    t.Text = words[kind];
    {
      auto style = t.EditStyle();
      style.FontSize = 12;
      style.FontFamily = u"DejaVu Sans";
      style.FontColor = 0xFF202020;
    }
    if (kind == 1) {
      t.TextDirection = mtdRtl;
      t.NeedsComplexShaping = true;
      t.ShapingRunCount = 1;
    }
    if (kind == 3) t.EditStyle()->LetterSpacing = 1.5f;
    if (kind == 4) t.EditStyle()->BackgroundColor = 0xFFFFFF80;
    if (kind == 5) {
      t.IsTabStop = true;
      t.TabLeader = hetlDots;
    }
    // Comes after the kind settings because the width depends on the letter spacing; tab tokens
    // get a fixed 60 px for their leader.
    const float w =
        kind == 5 ? 60 : MeasureHtmlTextWidth(nullptr, t.Text, 0, t.Style().FontFamily, 12, t.Style().LetterSpacing);
    if (x + w > 1920) x = 0, y += 16;
    // Lines are 16 px apart, so the last one starts at 1056; the next would need 1072 + 16 = 1088
    // px, and filling restarts at the top over earlier tokens.
    if (y + 16 > 1080) y = 0;
    t.Rect = {x, y, x + w, y + 15};
    x += w + 4;
    tokens.push_back(std::move(t));
  }
  return tokens;
}

void BM_DrawMixedTokens(benchmark::State& state) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "zefpdf_textpaint_bench";
  std::filesystem::create_directories(dir);
  {
    TBitmap tile(72, 72);
    tile.Canvas().Clear(0xFFFFCC00);
    const std::vector<uint8_t> png = tile.EncodePng();
    // The file name is the code point of the emoji token, U+1F600. The temporary stream closes at
    // the end of this statement, so the file is complete before the renderer is configured.
    std::ofstream((dir / "1f600.png").string(), std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  }
  TEmojiImageRenderer::ConfigureAssetSource(std::u16string(dir.u16string()));
  const std::vector<THtmlTextLayoutToken> tokens = MixedTokens(10000);
  TBitmap canvas(1920, 1080);
  for (auto _ : state) {
    canvas.Canvas().Clear(0xFFFFFFFF);
    DrawHtmlTextTokens(nullptr, &canvas.Canvas(), tokens);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(tokens.size()));
  // The asset source is static and outlasts this function, so it is changed before the directory
  // it names is removed.
  TEmojiImageRenderer::ConfigureAssetSource(u"");
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_DrawMixedTokens)->Unit(benchmark::kMillisecond);

}  // namespace
