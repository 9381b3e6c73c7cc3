#include "platform/os/ocr/zefOs.TextRecognition.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string_view>

#include "platform/os/zefOs.OcrModule.h"
#include "platform/os/zefOs.Modules.h"
#include "platform/rtl/zefRtl.Checked.h"

namespace {

// Two-letter codes of the languages the capture offers, to Tesseract's names.
constexpr std::pair<std::string_view, std::string_view> kLanguages[] = {
    {"de", "deu"}, {"en", "eng"}, {"fr", "fra"}, {"it", "ita"}, {"es", "spa"}, {"nl", "nld"},
    {"pl", "pol"}, {"pt", "por"}, {"cs", "ces"}, {"da", "dan"}, {"sv", "swe"}, {"fi", "fin"},
    {"no", "nor"}, {"hu", "hun"}, {"ro", "ron"}, {"sk", "slk"}, {"sl", "slv"}, {"hr", "hrv"},
    {"el", "ell"}, {"tr", "tur"}, {"ru", "rus"}, {"uk", "ukr"}, {"bg", "bul"}, {"et", "est"},
    {"lv", "lav"}, {"lt", "lit"}, {"ja", "jpn"}, {"zh", "chi_sim"}, {"ko", "kor"}, {"ar", "ara"},
};

// Larger rasters are refused rather than handed to the engine: 600 dpi on A0 stays below.
constexpr int64_t kMaxPixels = 300000000;

bool IsFile(const std::string& APath) {
  struct stat st{};
  return stat(APath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<std::string> SplitPlus(const std::string& AText) {
  std::vector<std::string> r;
  size_t pos = 0;
  while (pos <= AText.size()) {
    size_t hit = AText.find('+', pos);
    if (hit == std::string::npos) hit = AText.size();
    if (hit > pos) r.push_back(AText.substr(pos, hit - pos));
    pos = hit + 1;
  }
  return r;
}

// The folder holding every language's data, "" when one is missing everywhere.
// A TESSDATA_PREFIX that is set is the only place looked at, as Tesseract itself does.
std::vector<std::string> DataFolders() {
  if (const char* prefix = std::getenv("TESSDATA_PREFIX"); prefix && *prefix)
    return {prefix, std::string(prefix) + "/tessdata"};
  return {"/usr/share/tesseract-ocr/5/tessdata", "/usr/share/tesseract-ocr/4.00/tessdata"};
}

std::string DataFolderFor(const std::vector<std::string>& ALanguages) {
  for (const auto& folder : DataFolders()) {
    bool all = !ALanguages.empty();
    for (const auto& lang : ALanguages) all = all && IsFile(folder + "/" + lang + ".traineddata");
    if (all) return folder;
  }
  return {};
}

// Words of one line whose boxes touch get a gap of 35 % of the line height, so that text
// selection and extraction see separate words; each keeps at least 60 % of its width.
void RepairGaps(std::vector<TpdfOcrWord>& AWords, size_t AFrom, double ALineHeight) {
  const double g = ALineHeight * 0.35;
  for (size_t i = AFrom; i + 1 < AWords.size(); ++i) {
    TpdfOcrWord& w = AWords[i];
    const TpdfOcrWord& next = AWords[i + 1];
    if (next.Left - w.Right < g) w.Right = std::max(w.Left + 0.6 * (w.Right - w.Left), next.Left - g);
  }
}

using TRecognize = decltype(&zefpdf_ocr_recognize);

// Tesseract is a module loaded at the first recognition; a missing module is an error of the
// recognition, not of the program's start.
TRecognize RecognizeEntry() {
  static TRecognize entry = nullptr;
  static std::string error;
  static std::once_flag once;
  std::call_once(once, [] {
    // Read once, when the module's OpenMP runtime starts: one thread per recognition unless the
    // user says otherwise (see the module).
    ::setenv("OMP_THREAD_LIMIT", "1", 0);
    void* module = OsLoadModule("zefPDFOcr", error);
    if (!module) return;
    auto abi = reinterpret_cast<decltype(&zefpdf_ocr_abi)>(dlsym(module, "zefpdf_ocr_abi"));
    entry = reinterpret_cast<TRecognize>(dlsym(module, "zefpdf_ocr_recognize"));
    if (!abi || abi() != kZefOcrAbi || !entry) {
      entry = nullptr;
      error = OsModuleFileName("zefPDFOcr") + ": ABI falsch";
    }
  });
  if (!entry) throw Exception("Texterkennung nicht verfügbar: " + error);
  return entry;
}

struct TWordCollector {
  TpdfOcrResult* Result;
  size_t LineStart = 0;
  double LineHeight = 0;
};

void CollectWord(void* AContext, const char* AText, int ALeft, int ATop, int ARight, int ABottom, int ALineStart,
                 int ALineHeight) {
  auto* c = static_cast<TWordCollector*>(AContext);
  std::vector<TpdfOcrWord>& words = c->Result->Words;
  if (ALineStart) {
    RepairGaps(words, c->LineStart, c->LineHeight);
    c->LineStart = words.size();
    c->LineHeight = ALineHeight;
  }
  if (AText) words.push_back({AText, double(ALeft), double(ATop), double(ARight), double(ABottom)});
}

}  // namespace

std::vector<std::string> OsOcrInstalledLanguages() {
  std::vector<std::string> r;
  for (const auto& folder : DataFolders())
    for (const auto& [two, three] : kLanguages)
      if (IsFile(folder + "/" + std::string(three) + ".traineddata") &&
          std::find(r.begin(), r.end(), two) == r.end())
        r.emplace_back(two);
  return r;
}

std::string OsOcrLanguages(const std::string& ALanguage) {
  std::string r;
  for (const auto& code : SplitPlus(ALanguage)) {
    std::string name = LowerCase(Trim(code));
    for (const auto& [two, three] : kLanguages)
      if (name == two) name = std::string(three);
    if (name.empty()) continue;
    if (!r.empty()) r += '+';
    r += name;
  }
  return r;
}

bool OsOcrAvailable(const std::string& ALanguage) {
  return !DataFolderFor(SplitPlus(OsOcrLanguages(ALanguage))).empty();
}

TpdfOcrResult OsRecognizeText(const TBytes& APixels, int32_t AWidth, int32_t AHeight, const std::string& ALanguage,
                              double ADpi) {
  if (AWidth <= 0 || AHeight <= 0 || !CheckedProduct({AWidth, AHeight}, kMaxPixels))
    throw Exception("Texterkennung: Ungültiges Bild.");
  const size_t area = static_cast<size_t>(AWidth) * static_cast<size_t>(AHeight);
  const int bytesPerPixel = APixels.size() == area ? 1 : 4;
  if (APixels.size() < area * static_cast<size_t>(bytesPerPixel)) throw Exception("Texterkennung: Ungültiges Bild.");
  const std::string langs = OsOcrLanguages(ALanguage.empty() ? std::string("de") : ALanguage);
  const std::string folder = DataFolderFor(SplitPlus(langs));
  if (folder.empty()) throw Exception("Texterkennung: Sprache " + langs + " ist nicht installiert.");

  // Without a resolution Tesseract guesses one from the glyph sizes and warns on stderr.
  const int dpi = ADpi >= 70 && ADpi <= 2400 ? static_cast<int>(ADpi) : 300;
  const TRecognize recognize = RecognizeEntry();
  TpdfOcrResult result;
  result.Width = AWidth;
  result.Height = AHeight;
  TWordCollector collector{&result};
  const int status = recognize(APixels.data(), AWidth, AHeight, bytesPerPixel, folder.c_str(), langs.c_str(), dpi,
                               CollectWord, &collector);
  if (status == kZefOcrNoLanguage) throw Exception("Texterkennung: Sprache " + langs + " ist nicht installiert.");
  if (status != kZefOcrOk) throw Exception("Texterkennung (Tesseract) fehlgeschlagen.");
  RepairGaps(result.Words, collector.LineStart, collector.LineHeight);
  return result;
}

TpdfOcrEngine OsOcrEngine(double ADpi) {
  return [ADpi](const TBytes& APixels, int32_t AWidth, int32_t AHeight, const std::string& ALanguage) {
    return OsRecognizeText(APixels, AWidth, AHeight, ALanguage, ADpi);
  };
}
