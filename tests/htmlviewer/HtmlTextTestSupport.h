// Helpers of the text metrics' tests: a cache that records its traffic, hb-shape as the judge of
// widths, and small web fonts cut from a DejaVu file with fontTools.
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "htmlviewer/text/uHtmlViewerTextMetrics.h"
#include "platform/fmx/graphics/zefFmx.TextEngine.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "platform/skia/zefSkia.Text.h"
#include "tests/common/TestSupport.h"

namespace zef::test::html::text {

inline const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class TRecordingCache : public IHtmlTextMeasureCache {
 public:
  bool TryGetValue(const std::u16string& AKey, float& AValue) override {
    std::lock_guard g(FLock);
    ++Gets;
    const auto it = Values.find(AKey);
    if (it == Values.end()) return false;
    AValue = it->second;
    return true;
  }
  void StoreValue(const std::u16string& AKey, float AValue) override {
    std::lock_guard g(FLock);
    ++Stores;
    Values[AKey] = AValue;
  }
  std::map<std::u16string, float> Values;
  int Gets = 0, Stores = 0;

 private:
  std::mutex FLock;
};

// The font files the text engine shapes the text with in the family.
inline std::vector<std::string> EngineFontFiles(std::u16string_view AFamily, std::u16string_view AText, float ASize) {
  TFont font;
  font.Family = Utf16ToUtf8(AFamily);
  font.Size = ASize;
  font.Style = 0;
  return FmxBuildText(font, Utf16ToUtf8(AText), 0)->RunFontFiles();
}

// The sum of hb-shape's advances for the text in the font file, at the size; negative when the
// tools fail.
inline double HbShapeWidth(const std::string& AFontFile, std::u16string_view AText, double ASize) {
  const TRunResult upem = RunProgram({"/usr/bin/python3", "-c",
                                      "import sys\nfrom fontTools.ttLib import TTFont\n"
                                      "print(TTFont(sys.argv[1], fontNumber=0)['head'].unitsPerEm)",
                                      AFontFile});
  const TRunResult shaped =
      RunProgram({"hb-shape", "--no-glyph-names", "--no-clusters", AFontFile, Utf16ToUtf8(AText)});
  if (upem.ExitCode != 0 || shaped.ExitCode != 0) return -1;
  // [gid=cluster@dx,dy+advance|...], with --no-clusters: [gid@dx,dy+advance|...]
  double units = 0;
  std::stringstream ss(shaped.Output);
  for (std::string item; std::getline(ss, item, '|');) {
    const size_t plus = item.rfind('+');
    if (plus == std::string::npos) return -1;
    units += std::stod(item.substr(plus + 1));
  }
  return units * ASize / std::stod(upem.Output);
}

// A subset of DejaVu Sans with the glyphs of the text, as TrueType ("") or in a web-font
// container ("woff", "woff2"); empty when fontTools fails.
inline TBytes SubsetFont(const TTempDir& ADir, const std::string& AText, const std::string& AFlavor = "") {
  const std::string out = ADir.File("subset-" + std::to_string(std::hash<std::string>()(AText + AFlavor)) + ".font");
  std::vector<std::string> argv = {"/usr/bin/python3", "-m", "fontTools.subset", kDejaVuSans,
                                   "--text=" + AText, "--output-file=" + out};
  if (!AFlavor.empty()) argv.push_back("--flavor=" + AFlavor);
  if (RunProgram(argv).ExitCode != 0) return {};
  return ToBytes(ReadText(out));
}

// As SubsetFont, changed by Python statements on the fontTools font "f" before it is saved.
inline TBytes EditedFont(const TTempDir& ADir, const std::string& AText, const std::string& AEdit) {
  const std::string out = ADir.File("edited-" + std::to_string(std::hash<std::string>()(AText + AEdit)) + ".ttf");
  const TRunResult r = RunProgram({"/usr/bin/python3", "-c",
                                   "import sys\nfrom fontTools.ttLib import TTFont\nfrom fontTools import subset\n"
                                   "f = TTFont(sys.argv[1])\ns = subset.Subsetter()\ns.populate(text=sys.argv[2])\n"
                                   "s.subset(f)\n" + AEdit + "\nf.save(sys.argv[3])",
                                   kDejaVuSans, AText, out});
  if (r.ExitCode != 0) return {};
  return ToBytes(ReadText(out));
}

// The code points of the font's cmap as fontTools reads it.
inline std::set<char32_t> CmapOf(const TTempDir& ADir, const TBytes& AFont) {
  const std::string path = ADir.File("cmap.ttf");
  WriteText(path, ToString(AFont));
  const TRunResult r = RunProgram({"/usr/bin/python3", "-c",
                                   "import sys\nfrom fontTools.ttLib import TTFont\n"
                                   "print(' '.join(str(c) for c in TTFont(sys.argv[1]).getBestCmap()))",
                                   path});
  std::set<char32_t> cps;
  std::stringstream ss(r.Output);
  for (unsigned long c; ss >> c;) cps.insert(static_cast<char32_t>(c));
  return cps;
}

}  // namespace zef::test::html::text
