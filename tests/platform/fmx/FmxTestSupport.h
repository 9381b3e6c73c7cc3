// Reference images for the user-interface tests: a grabbed PNG is compared with a committed one
// with a tolerance for anti-aliasing. With ZEF_WRITE_REFERENCES=1 the references are written.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/fmx/graphics/zefFmx.Graphics.h"

class IFMXSystemFontService;
class TListBox;

namespace zef::test {
// Every new font is AFamily at ASize while this lives (pictures that keep to the canvas's
// default font, whichever font an earlier test of the process installed); then the previous
// default again.
class TScopedDefaultFont {
 public:
  TScopedDefaultFont(const std::string& AFamily, float ASize);
  ~TScopedDefaultFont();
  TScopedDefaultFont(const TScopedDefaultFont&) = delete;
  TScopedDefaultFont& operator=(const TScopedDefaultFont&) = delete;

 private:
  std::shared_ptr<IFMXSystemFontService> FPrevious;
};

// Empty when the image matches tests/fixtures/fmx/<name>.png, else what differs.
std::string CompareWithReference(const TBitmap& AImage, const std::string& AName);

// A double click as the toolkit gets it (press and release, then the double click and release)
// in the middle of the list's row ARow; -1 aims below the last row.
void DoubleClickListRow(TListBox* AList, int ARow);
}  // namespace zef::test
