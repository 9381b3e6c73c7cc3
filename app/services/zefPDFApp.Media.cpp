/*
 * Writes a medium embedded in a PDF to a private temporary folder and opens it with the desktop's
 * default program. Playing first settles that the medium is embedded, has a known type and yields
 * data; each of these refusals raises a translated message before the file is written. The file
 * name is built from the medium's own name, reduced to harmless characters, and its annotation
 * number.
 */
#include "app/services/zefPDFApp.Media.h"

#include <filesystem>
#include <utility>

#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Update.h"
#include "platform/rtl/zefRtl.Files.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// A type without a row here counts as unplayable. Keys must be lower case, because the type is
// lowered before the comparison.
const std::pair<const char*, const char*> kExtensions[] = {
    {"video/mp4", ".mp4"},      {"video/quicktime", ".mov"}, {"video/webm", ".webm"},   {"video/x-msvideo", ".avi"},
    {"video/avi", ".avi"},      {"video/x-ms-wmv", ".wmv"},  {"video/mpeg", ".mpg"},    {"video/x-flv", ".flv"},
    {"audio/mpeg", ".mp3"},     {"audio/mp3", ".mp3"},       {"audio/wav", ".wav"},     {"audio/x-wav", ".wav"},
    {"audio/mp4", ".m4a"},      {"audio/aac", ".m4a"},       {"audio/ogg", ".ogg"},     {"audio/flac", ".flac"},
    {"audio/x-ms-wma", ".wma"},
};

constexpr size_t kMaxNameChars = 60;

}  // namespace

std::string ZpMediaExtension(const TpdfMediaItem& AItem) {
  std::string type = LowerCase(AItem.MimeType);
  // The file name decides only when no type is declared; a declared but unknown type is not tried
  // again by name.
  if (type.empty()) type = PdfMediaMimeType(AItem.FileName);
  for (const auto& [mime, extension] : kExtensions)
    if (type == mime) return extension;
  return "";
}

std::string ZpMediaFileName(const TpdfMediaItem& AItem, const std::string& AExtension) {
  std::string name = AItem.FileName;
  // Backslashes become slashes so that Windows paths lose their folders too: "C:\clips\a.b.mp4"
  // shrinks to "a.b", the filter leaves "ab", and annotation 7 gives "ab-7.mp4".
  for (char& c : name)
    if (c == '\\') c = '/';
  if (const size_t slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
  if (const size_t dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);
  // Only letters, digits, blanks, "-" and "_": no separator or dot can reach the path.
  std::u32string kept;
  // The limit counts code points, not bytes, so a multi-byte letter is never split.
  for (const char32_t cp : Utf8ToUtf32(name))
    if ((UnicodeIsLetter(cp) || UnicodeIsDecimalDigit(cp) || cp == U' ' || cp == U'-' || cp == U'_') && kept.size() < kMaxNameChars)
      kept.push_back(cp);
  const std::string base = kept.empty() ? std::string("medium") : Utf32ToUtf8(kept);
  // The number keeps media of the same name apart when their annotations differ; playing the same
  // one again replaces its file.
  return base + "-" + std::to_string(AItem.AnnotNum) + AExtension;
}

std::string ZpMediaFolder() {
  const std::filesystem::path folder = std::filesystem::path(PrivateTempFolder()) / "Medien";
  std::filesystem::create_directories(folder);
  return folder.string();
}

void ZpPlayMedia(TpdfDocument* ADoc, const TpdfMediaItem& AItem) {
  if (!AItem.Embedded) throw Exception(ZpTr("Das Medium ist nicht im Dokument enthalten (Verweis auf eine externe Datei)."));
  const std::string extension = ZpMediaExtension(AItem);
  if (extension.empty()) throw Exception(ZpTr("Dieses Medienformat kann zefPDF nicht wiedergeben."));
  const TBytes data = PdfMediaData(ADoc, AItem);
  if (data.empty()) throw Exception(ZpTr("Das Medium konnte nicht gelesen werden."));
  const std::string path = (std::filesystem::path(ZpMediaFolder()) / ZpMediaFileName(AItem, extension)).string();
  ReplaceFileBytes(path, data);
  ZpOpenWithSystem(path);
}

void ZpOpenWithSystem(const std::string& APath) {
  // An absolute path cannot be read as an option by xdg-open.
  ZpStartProgram({"xdg-open", std::filesystem::absolute(APath).string()}, true);
}
