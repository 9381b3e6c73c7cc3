/*
 * Makes font files and an application font known to the shaping engine's registry, to fontconfig
 * and to Qt. The first two are served at once, while work that needs a Qt application object is
 * parked in one static record. FmxApplyPendingAppFonts later adds the parked files before it sets
 * the parked font, so that the family names can already be resolved.
 */
#include "platform/fmx/zefFmx.AppFonts.h"

#include <fontconfig/fontconfig.h>

#include <QApplication>
#include <QByteArray>
#include <QFont>
#include <QFontDatabase>
#include <QStringList>

#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/fmx/zefFmx.QtText.h"
#include "platform/fmx/graphics/zefFmx.TextEngine.h"
#include "platform/skia/zefSkia.Text.h"

namespace {

struct TPending {
  std::vector<QByteArray> Files;
  std::string Families;
  float PixelSize = 0;
};

TPending& Pending() {
  static TPending p;
  return p;
}

using zef::fmx_qt::Q;

void ApplyFont(const std::string& AFamilies, float APixelSize) {
  QFont f = QApplication::font();
  QStringList families;
  for (const std::string& fam : FmxFontFamilies(AFamilies)) families << Q(fam);
  f.setFamilies(families);
  // A size of zero or less keeps the current font's size; 13.5 becomes 14 pixels.
  if (APixelSize > 0) f.setPixelSize(static_cast<int>(std::lround(APixelSize)));
  QApplication::setFont(f);
}

}  // namespace

bool FmxRegisterFontFile(const std::string& APath) {
  std::ifstream in(APath, std::ios::binary);
  if (!in) return false;
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Qt gets the bytes, not the path: it reads an added file only when a text first needs it.
  QByteArray bytes(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
  // The copy in bytes has to be made before this line, since the move empties data.
  if (!SkDefaultTypefaceProvider()->RegisterTypeface(std::move(data))) return false;
  FcConfigAppFontAddFile(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(APath.c_str()));
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) QFontDatabase::addApplicationFontFromData(bytes);
  else Pending().Files.push_back(std::move(bytes));
  return true;
}

void FmxSetApplicationFont(const std::string& AFamilies, float APixelSize) {
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
    ApplyFont(AFamilies, APixelSize);
    return;
  }
  // A later call before the application starts replaces this request.
  Pending().Families = AFamilies;
  Pending().PixelSize = APixelSize;
}

void FmxApplyPendingAppFonts() {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  TPending& p = Pending();
  for (const QByteArray& f : p.Files) QFontDatabase::addApplicationFontFromData(f);
  p.Files.clear();
  if (!p.Families.empty()) ApplyFont(p.Families, p.PixelSize);
  // Emptied like the file list, so that a second call repeats nothing.
  p.Families.clear();
}
