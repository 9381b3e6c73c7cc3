#include "htmlviewer/layout/uHtmlViewerTextTransform.h"

#include "platform/rtl/zefRtl.Unicode.h"

namespace {

bool IsWordUnit(char16_t c) { return UnicodeIsLetter(c) || UnicodeIsDecimalDigit(c); }

// Apostrophes and full stops stay inside a word: only these start a new one.
bool StartsWord(char16_t c) {
  switch (c) {
    case u'\t': case u'\n': case u'\r': case u' ': case u'(': case u'-': case u'/': case u'[': return true;
    default: return false;
  }
}

}  // namespace

std::u16string ApplyHtmlTextTransform(std::u16string_view AText, THtmlTextTransformKind AKind) {
  std::u16string out(AText);
  switch (AKind) {
    case mttUppercase:
      for (char16_t& c : out)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
      break;
    case mttLowercase:
      for (char16_t& c : out)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
      break;
    case mttCapitalize: {
      bool wordStart = true;
      for (char16_t& c : out) {
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
        if (IsWordUnit(c)) {
          if (wordStart && c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
          wordStart = false;
        } else {
          wordStart = StartsWord(c);
        }
      }
      break;
    }
    default: break;
  }
  return out;
}
