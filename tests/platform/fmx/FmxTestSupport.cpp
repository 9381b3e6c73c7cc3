/*
 * Gives user-interface tests a fixed default font, a picture check against stored PNGs and a
 * synthetic double click on a list row. The font is process-wide state: a scope object swaps the
 * service in and puts the old one back, so nested scopes must end in reverse order. The picture
 * check reports through its string, where empty means a match.
 */
#include "tests/platform/fmx/FmxTestSupport.h"

#include <QCoreApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <cstdlib>

#include "platform/fmx/zefFmx.StdCtrls.h"
#include "platform/fmx/graphics/zefFmx.TextEngine.h"
#include "tests/common/TestSupport.h"

namespace zef::test {

namespace {
class TFixedFontService : public IFMXSystemFontService {
 public:
  TFixedFontService(std::string AFamily, float ASize) : FFamily(std::move(AFamily)), FSize(ASize) {}
  std::string GetDefaultFontFamilyName() override { return FFamily; }
  float GetDefaultFontSize() override { return FSize; }

 private:
  std::string FFamily;
  float FSize;
};
}  // namespace

// FPrevious is read in the initializer list, before the body installs the new service; read later
// it would hold the replacement, and the destructor would restore nothing.
TScopedDefaultFont::TScopedDefaultFont(const std::string& AFamily, float ASize) : FPrevious(FmxSystemFontService()) {
  FmxSetSystemFontService(std::make_shared<TFixedFontService>(AFamily, ASize));
}

TScopedDefaultFont::~TScopedDefaultFont() { FmxSetSystemFontService(FPrevious); }

std::string CompareWithReference(const TBitmap& AImage, const std::string& AName) {
  std::string path = ZEF_SOURCE_DIR;
  path.append("/tests/fixtures/fmx/").append(AName).append(".png");
  const char* write = std::getenv("ZEF_WRITE_REFERENCES");
  // Write mode overwrites the reference and reports a match, so a test passes here whatever its
  // picture shows.
  if (write && std::string(write) == "1") {
    WriteAllBytes(path, AImage.EncodePng());
    return {};
  }
  if (!FileExists(path)) return "no reference image " + path;
  const TBytes bytes = ReadAllBytes(path);
  ISkImage ref = TSkImage::MakeFromEncoded(bytes);
  if (!ref) return "reference not readable";
  // The loops below index AImage by the reference's size, so unequal sizes must end here.
  if (ref->Width() != AImage.Width() || ref->Height() != AImage.Height())
    return "size " + std::to_string(AImage.Width()) + "x" + std::to_string(AImage.Height()) + " against " +
           std::to_string(ref->Width()) + "x" + std::to_string(ref->Height());
  std::vector<uint8_t> px(static_cast<size_t>(ref->Width()) * static_cast<size_t>(ref->Height()) * 4);
  ref->ReadPixels(TSkColorType::BGRA8888, TSkAlphaType::Premul, px.data(), static_cast<size_t>(ref->Width()) * 4, 0,
                  0, ref->Width(), ref->Height());
  // Text may shift by a fraction of a pixel between FreeType builds: allow a few differing pixels.
  size_t off = 0;
  for (int32_t y = 0; y < ref->Height(); ++y) {
    // Rows of AImage are Stride() bytes apart, while px is packed at four bytes per pixel.
    const uint8_t* row = AImage.Pixels() + static_cast<size_t>(y) * static_cast<size_t>(AImage.Stride());
    for (int32_t x = 0; x < ref->Width(); ++x) {
      const uint8_t* a = row + x * 4;
      const uint8_t* b = px.data() + (static_cast<size_t>(y) * static_cast<size_t>(ref->Width()) + x) * 4;
      int d = 0;
      for (int c = 0; c < 4; ++c) d = std::max(d, std::abs(a[c] - b[c]));
      // A pixel counts once, by its worst channel: a difference of 40 passes, 41 counts.
      if (d > 40) ++off;
    }
  }
  const size_t total = static_cast<size_t>(ref->Width()) * static_cast<size_t>(ref->Height());
  // Up to one percent may differ: of 360 x 300 = 108000 pixels, 1080 pass and 1081 fail.
  if (off * 100 > total) {
    // The grab beside the reference shows at once what differs.
    const char* tmp = std::getenv("TMPDIR");
    const std::string got = std::string(tmp && *tmp ? tmp : "/tmp") + "/zef-grab-" + AName + ".png";
    WriteAllBytes(got, AImage.EncodePng());
    return std::to_string(off) + " of " + std::to_string(total) + " pixels differ (the grab: " + got + ")";
  }
  return {};
}

void DoubleClickListRow(TListBox* AList, int ARow) {
  auto* l = static_cast<QListWidget*>(AList->Widget());
  l->doItemsLayout();
  const QRect last = l->count() > 0 ? l->visualItemRect(l->item(l->count() - 1)) : QRect();
  // In an empty list last is a null rectangle whose bottom is -1, so the point is (10, 9).
  const QPoint at = ARow >= 0 ? l->visualItemRect(l->item(ARow)).center() : QPoint(10, last.bottom() + 10);
  QWidget* v = l->viewport();
  for (const QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonDblClick}) {
    QMouseEvent down(t, at, v->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(v, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, at, v->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(v, &up);
  }
}
}  // namespace zef::test
