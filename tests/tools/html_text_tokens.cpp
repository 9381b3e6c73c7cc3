// Lays a text out as the HTML viewer does and writes its tokens as JSON and the drawn lines as a
// PNG, to see what line layout and painting make of a script or an emoji (a developer tool, built
// with the tests; not installed).
//
// Usage: zefpdf_html_text_tokens [--width PX] [--family NAME] [--size PX] [--dir ltr|rtl|auto]
//                                [--emoji FOLDER_OR_ZIP] TEXT_FILE OUT_BASE
// Each line of the UTF-8 text file is a paragraph. Writes OUT_BASE.json and OUT_BASE.png. Emoji
// images come from --emoji, else ZEFMAIL_EMOJI_ASSETS, else the build's archive beside the program.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "htmlviewer/paint/uEmojiImageRenderer.h"
#include "htmlviewer/paint/uHtmlViewerTextDraw.h"
#include "htmlviewer/textlayout/uHtmlViewerTextLayoutCore.h"
#include "htmlviewer/text/uHtmlViewerTextMetrics.h"
#include "platform/rtl/zefRtl.Json.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// The largest picture the tool draws; a longer text is cut off at the bottom.
constexpr int32_t kMaxPictureSide = 16384;

class TToolMetrics : public IHtmlTextLayoutMetrics {
 public:
  explicit TToolMetrics(float AWidth) : FWidth(AWidth) {}
  float MeasureTextWidth(std::u16string_view AText, THtmlFontStyles AStyles, std::u16string_view AFamily,
                         float AFontSize, float ALetterSpacing) override {
    return MeasureHtmlTextWidth(nullptr, AText, AStyles, AFamily, AFontSize, ALetterSpacing);
  }
  float MeasureTextHeight(std::u16string_view AText, THtmlFontStyles AStyles, std::u16string_view AFamily,
                          float AMaxWidth, float AFontSize) override {
    return MeasureHtmlTextHeight(nullptr, AText, AStyles, AFamily, AMaxWidth, AFontSize);
  }
  float GetDocumentViewportWidth() override { return FWidth; }
  void ResolveInlineImageDimensions(const std::u16string&, float& AWidth, float& AHeight, float ADeclaredWidth,
                                    float ADeclaredHeight) override {
    AWidth = ADeclaredWidth;
    AHeight = ADeclaredHeight;
  }

 private:
  float FWidth;
};

const char* DirectionName(THtmlTextDirectionKind d) { return d == mtdRtl ? "rtl" : d == mtdLtr ? "ltr" : "auto"; }

int Usage() {
  std::cerr << "Usage: zefpdf_html_text_tokens [--width PX] [--family NAME] [--size PX] [--dir ltr|rtl|auto] "
               "TEXT_FILE OUT_BASE\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  float width = 400, size = 16;
  std::string family = "DejaVu Sans";
  THtmlTextDirectionKind direction = mtdAuto;
  std::vector<std::string> files;
  std::string emoji;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "--width" && hasValue) {
      width = std::strtof(argv[++i], nullptr);
    } else if (a == "--size" && hasValue) {
      size = std::strtof(argv[++i], nullptr);
    } else if (a == "--family" && hasValue) {
      family = argv[++i];
    } else if (a == "--emoji" && hasValue) {
      emoji = argv[++i];
    } else if (a == "--dir" && hasValue) {
      const std::string d = argv[++i];
      direction = d == "rtl" ? mtdRtl : d == "ltr" ? mtdLtr : mtdAuto;
    } else if (!a.empty() && a[0] == '-') {
      return Usage();
    } else {
      files.push_back(a);
    }
  }
  if (files.size() != 2 || !(width >= 1 && width <= kMaxPictureSide) || !(size > 0 && size <= 500)) return Usage();
  std::ifstream in(files[0], std::ios::binary);
  if (!in) {
    std::cerr << "Cannot read " << files[0] << "\n";
    return 1;
  }
  if (emoji.empty() && !std::getenv("ZEFMAIL_EMOJI_ASSETS")) {
    std::error_code ec;
    const auto built = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().parent_path() /
                       "Assets/Emojis/zefmail-emojis.zip";
    if (!ec && std::filesystem::exists(built, ec)) emoji = built.string();
  }
  if (!emoji.empty()) TEmojiImageRenderer::ConfigureAssetSource(Utf8ToUtf16(emoji));
  std::vector<THtmlParagraph> paragraphs;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    THtmlParagraphFragment f;
    f.Text = Utf8ToUtf16(Utf8Sanitized(line));
    f.FontFamily = Utf8ToUtf16(family);
    f.FontSize = size;
    f.FontColor = 0xFF000000;
    f.TextDirection = direction;
    AppendHtmlParagraph(paragraphs, {f}, mpbParagraph, 0, 0);
    paragraphs.back().Direction = direction;
  }
  TToolMetrics metrics(width);
  float height = 0;
  const std::vector<THtmlTextLayoutToken> tokens =
      LayoutHtmlParagraphs(&metrics, paragraphs, {0, 0, width, 1e6f}, Utf8ToUtf16(family), 0xFF000000, mtaAuto, {},
                           height, size, 0, 0);

  TJsonWriteOptions options;
  options.Indent = 1;
  TJsonWriter json(options);
  json.BeginObject();
  json.Key("width");
  json.Number(width);
  json.Key("height");
  json.Number(height);
  json.Key("emojiAssets");
  json.String(Utf16ToUtf8(TEmojiImageRenderer::AssetSourcePath()));
  json.Key("tokens");
  json.BeginArray();
  for (const THtmlTextLayoutToken& t : tokens) {
    json.BeginObject();
    json.Key("text");
    json.String(Utf16ToUtf8(t.Text));
    json.Key("rect");
    json.BeginArray();
    for (const float v : {t.Rect.Left, t.Rect.Top, t.Rect.Right, t.Rect.Bottom}) json.Number(v);
    json.EndArray();
    json.Key("paragraph");
    json.Integer(t.SourceParagraphIndex);
    json.Key("direction");
    json.String(DirectionName(t.TextDirection));
    json.Key("bidiLevel");
    json.Integer(t.BidiLevel);
    json.Key("script");
    json.String(Utf16ToUtf8(t.Shaping.Script()));
    json.Key("family");
    json.String(Utf16ToUtf8(ResolveTextFontFamily(t.Style().FontFamily, t.Text)));
    json.Key("clusters");
    json.Integer(t.ClusterCount);
    json.Key("shapingRuns");
    json.Integer(t.ShapingRunCount);
    json.Key("complex");
    json.Bool(t.NeedsComplexShaping);
    json.Key("collapsibleSpace");
    json.Bool(t.IsCollapsibleWhitespace);
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
  std::ofstream(files[1] + ".json") << json.Text() << "\n";

  const int32_t h = std::min<int32_t>(kMaxPictureSide, std::max<int32_t>(1, int32_t(height + 1)));
  TBitmap picture(int32_t(width + 0.5f), h);
  picture.Canvas().Clear(0xFFFFFFFF);
  DrawHtmlTextTokens(nullptr, &picture.Canvas(), tokens);
  const std::vector<uint8_t> png = picture.EncodePng();
  std::ofstream(files[1] + ".png", std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  std::cout << tokens.size() << " tokens, " << height << " px high: " << files[1] << ".json, " << files[1]
            << ".png\n";
  return 0;
}
