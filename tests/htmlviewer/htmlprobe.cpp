// A developer's probe of document preparation (not installed, not part of the product's command
// line): "htmlprobe prepare FILE [--width=N] [--profile=email|generic] [--out=PATH]" writes the
// prepared HTML to PATH (FILE.prepared.html by default) and a JSON summary to standard output;
// "htmlprobe scene FILE [--width=N]" prints each paint item of the document's scene: its kind,
// rectangle and text.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "htmlviewer/prepare/uHtmlViewerPreparePipeline.h"
#include "htmlviewer/tables/uHtmlViewerLayoutKernel.h"
#include "htmlviewer/viewer/uHtmlViewerSceneBuilder.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// Input files above this size are refused rather than read.
constexpr std::streamoff kProbeMaxInputBytes = std::streamoff{256} << 20;

std::string JsonText(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

int Usage() {
  std::cerr << "usage: htmlprobe prepare FILE [--width=N] [--profile=email|generic] [--out=PATH]\n"
               "       htmlprobe scene FILE [--width=N]\n";
  return 2;
}

const char* ItemKindName(THtmlPaintItemKind AKind) {
  static const char* kNames[] = {"text", "rule", "image", "table-row", "table-group", "container"};
  return AKind <= mpiContainer ? kNames[AKind] : "unknown";
}

// One line per item: kind, left,top, widthxheight and the text (line ends shown as spaces).
void PrintScene(const THtmlPreparedDocument& ADoc, float AWidth) {
  const THtmlLayoutKernel kernel = BuildHtmlLayoutKernel(ADoc.Blocks, AWidth);
  std::vector<THtmlPaintItem> items;
  const float height = BuildSceneItemsFromBlocks(ADoc.Blocks, kSceneModeDocument, nullptr, kernel, items, AWidth);
  for (const THtmlPaintItem& item : items) {
    std::u16string text = item.Text;
    if (text.empty())
      for (const THtmlTextLayoutToken& t : item.TextTokens) text += t.Text;
    for (char16_t& c : text)
      if (c == u'\n' || c == u'\r' || c == u'\t') c = u' ';
    char rect[96];
    std::snprintf(rect, sizeof rect, "%.1f,%.1f %.1fx%.1f", item.Rect.Left, item.Rect.Top, item.Rect.Width(),
                  item.Rect.Height());
    std::cout << ItemKindName(item.Kind) << " " << rect << " " << JsonText(Utf16ToUtf8(text)) << "\n";
  }
  std::cout << "items=" << items.size() << " height=" << height << " blocks=" << ADoc.Blocks.size() << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string command = argv[1];
  if (command != "prepare" && command != "scene") return Usage();
  const std::string file = argv[2];
  std::string out = file + ".prepared.html";
  THtmlViewerPrepareOptions options;
  options.ViewportWidth = 800;
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.starts_with("--width=")) {
      char* end = nullptr;
      const double w = std::strtod(a.c_str() + 8, &end);
      if (!end || *end || !(w > 0 && w <= 100000)) return Usage();
      options.ViewportWidth = static_cast<float>(w);
    } else if (command == "scene") {
      return Usage();
    } else if (a == "--profile=email") {
      options.ContentProfile = hvcpEmail;
    } else if (a == "--profile=generic") {
      options.ContentProfile = hvcpGeneric;
    } else if (a.starts_with("--out=") && a.size() > 6) {
      out = a.substr(6);
    } else {
      return Usage();
    }
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::cerr << "htmlprobe: cannot read " << file << "\n";
    return 1;
  }
  in.seekg(0, std::ios::end);
  if (in.tellg() > kProbeMaxInputBytes) {
    std::cerr << "htmlprobe: " << file << " is larger than 256 MB\n";
    return 1;
  }
  in.seekg(0);
  std::stringstream bytes;
  bytes << in.rdbuf();
  try {
    const THtmlPreparedDocument doc = PrepareHtmlDocument(Utf8ToUtf16(bytes.str()), options);
    if (command == "scene") {
      PrintScene(doc, options.ViewportWidth);
      return 0;
    }
    std::ofstream html(out, std::ios::binary | std::ios::trunc);
    html << Utf16ToUtf8(doc.PreparedHtml);
    if (!html.flush()) {
      std::cerr << "htmlprobe: cannot write " << out << "\n";
      return 1;
    }
    static const char* kKinds[] = {"unknown", "stylesheet", "image", "script", "font"};
    std::string j = "{\"prepared\":" + JsonText(out) + ",\"preparedChars\":" + std::to_string(doc.PreparedHtml.size()) +
                    ",\"blocks\":" + std::to_string(doc.Blocks.size()) +
                    ",\"fallback\":" + (doc.UsedFallback ? "true" : "false") + ",\"hints\":[";
    for (size_t i = 0; i < doc.PreloadHints.size(); ++i) {
      const auto& h = doc.PreloadHints[i];
      j += std::string(i ? "," : "") + "{\"url\":" + JsonText(Utf16ToUtf8(h.Url)) + ",\"kind\":\"" + kKinds[h.Kind] +
           "\"}";
    }
    j += "],\"timings\":{\"prepareMs\":" + std::to_string(doc.PrepareElapsedMs) +
         ",\"layoutMs\":" + std::to_string(doc.LayoutElapsedMs) + ",\"totalMs\":" + std::to_string(doc.TotalElapsedMs) +
         "}}";
    std::cout << j << "\n";
  } catch (const std::exception& e) {
    std::cerr << "htmlprobe: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
