// Reference images for the user-interface tests: a grabbed PNG is compared with a committed one
// with a tolerance for anti-aliasing. With ZEF_WRITE_REFERENCES=1 the references are written.
#pragma once

#include <string>
#include <vector>

#include "platform/fmx/zefFmx.Graphics.h"

namespace zef::test {
// Empty when the image matches tests/fixtures/fmx/<name>.png, else what differs.
std::string CompareWithReference(const TBitmap& AImage, const std::string& AName);
}  // namespace zef::test
