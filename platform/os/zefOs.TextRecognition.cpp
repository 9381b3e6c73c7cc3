#include "platform/os/zefOs.TextRecognition.h"
#include "platform/rtl/zefRtl.Checked.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <string_view>
#include <sys/stat.h>

// Tesseract runs its loops on OpenMP threads that spin while they wait: on a busy machine a page
// took minutes instead of seconds. With dynamic adjustment the runtime sizes every team by the
// idle processors, so a loaded machine recognises on one thread.
extern "C" void omp_set_dynamic(int);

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
  if (AWidth <= 0 || AHeight <= 0 || !CheckedProduct({AWidth, AHeight}, kMaxPixels) ||
      APixels.size() < static_cast<size_t>(AWidth) * static_cast<size_t>(AHeight) * 4)
    throw Exception("Texterkennung: Ungültiges Bild.");
  const std::string langs = OsOcrLanguages(ALanguage.empty() ? std::string("de") : ALanguage);
  const std::string folder = DataFolderFor(SplitPlus(langs));
  if (folder.empty()) throw Exception("Texterkennung: Sprache " + langs + " ist nicht installiert.");

  // Initialising loads the language models (a large part of a page's time): one engine per
  // thread and language set serves every later page.
  thread_local std::map<std::string, std::unique_ptr<tesseract::TessBaseAPI>> engines;
  auto& api = engines[folder + "\n" + langs];
  if (!api) {
    auto fresh = std::make_unique<tesseract::TessBaseAPI>();
    if (fresh->Init(folder.c_str(), langs.c_str(), tesseract::OEM_DEFAULT) != 0)
      throw Exception("Texterkennung: Sprache " + langs + " ist nicht installiert.");
    // The library's own default reads the page as one block of text; the page layout analysis of
    // the tesseract command finds the columns, rotated sidebars and table cells of a page.
    fresh->SetPageSegMode(tesseract::PSM_AUTO);
    api = std::move(fresh);
  }
  // Without a resolution Tesseract guesses one from the glyph sizes and warns on stderr.
  const int dpi = ADpi >= 70 && ADpi <= 2400 ? static_cast<int>(ADpi) : 300;
  omp_set_dynamic(1);
  api->SetImage(APixels.data(), AWidth, AHeight, 4, AWidth * 4);
  api->SetSourceResolution(dpi);
  TpdfOcrResult result;
  result.Width = AWidth;
  result.Height = AHeight;
  if (api->Recognize(nullptr) != 0) {
    api->Clear();
    throw Exception("Texterkennung (Tesseract) fehlgeschlagen.");
  }
  std::unique_ptr<tesseract::ResultIterator> it(api->GetIterator());
  if (it && !it->Empty(tesseract::RIL_WORD)) {
    size_t lineStart = 0;
    double lineHeight = 0;
    do {
      if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
        RepairGaps(result.Words, lineStart, lineHeight);
        lineStart = result.Words.size();
        int l = 0, t = 0, r = 0, b = 0;
        lineHeight = it->BoundingBox(tesseract::RIL_TEXTLINE, &l, &t, &r, &b) ? b - t : 0;
      }
      std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_WORD));
      int l = 0, t = 0, r = 0, b = 0;
      if (!text || !it->BoundingBox(tesseract::RIL_WORD, &l, &t, &r, &b)) continue;
      result.Words.push_back({text.get(), double(l), double(t), double(r), double(b)});
    } while (it->Next(tesseract::RIL_WORD));
    RepairGaps(result.Words, lineStart, lineHeight);
  }
  it.reset();
  api->Clear();
  return result;
}

TpdfOcrEngine OsOcrEngine(double ADpi) {
  return [ADpi](const TBytes& APixels, int32_t AWidth, int32_t AHeight, const std::string& ALanguage) {
    return OsRecognizeText(APixels, AWidth, AHeight, ALanguage, ADpi);
  };
}
