/*
 * Small string helpers for the viewer's log and digests. Only LogViewerImage asks whether the log
 * is on; the others do their work on each call, so a caller pays for a message it builds even
 * while the log is off.
 */
#include "htmlviewer/viewer/core/uHtmlViewerImageLog.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "htmlviewer/dom/uZefMailComponentLog.h"
#include "platform/rtl/zefRtl.Hash.h"
#include "platform/rtl/zefRtl.Unicode.h"

void LogViewerImage(const std::string& AMessage) {
  if (!ComponentLogEnabled()) return;
  ComponentLog(u"MAILHTML", Utf8ToUtf16(AMessage));
}

std::string ViewerLogUrl(std::u16string_view AUrl) {
  // A shorter URL passes whole; 180 units ending on a high surrogate become 179.
  std::u16string_view cut = AUrl.substr(0, 180);
  // Never split a surrogate pair.
  if (cut.size() == 180 && cut.back() >= 0xD800 && cut.back() <= 0xDBFF) cut.remove_suffix(1);
  return Utf16ToUtf8(cut);
}

std::string ViewerExceptionClassName(const std::exception& AError) {
  const char* raw = typeid(AError).name();
  int status = 0;
  // The demangler allocates with malloc, so the buffer must go back through free; on failure the
  // mangled name is returned.
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(raw, nullptr, nullptr, &status), std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(raw);
}

std::string ViewerMd5Hex(std::u16string_view AText) {
  const std::string u8 = Utf16ToUtf8(AText);
  return BytesToHex(MD5(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(u8.data()), u8.size())));
}
