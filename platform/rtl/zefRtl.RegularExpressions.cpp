#define PCRE2_CODE_UNIT_WIDTH 16
#include "platform/rtl/zefRtl.RegularExpressions.h"

#include <pcre2.h>

#include "platform/rtl/zefRtl.Unicode.h"

namespace {

std::string PcreMessage(int ACode) {
  PCRE2_UCHAR16 buf[256];
  int n = pcre2_get_error_message(ACode, buf, 256);
  if (n < 0) return "Fehler " + std::to_string(ACode);
  return Utf16ToUtf8(std::u16string(reinterpret_cast<const char16_t*>(buf), static_cast<size_t>(n)));
}

}  // namespace

TRegEx16::TRegEx16(const std::u16string& APattern, uint32_t AOptions) : FOptions(AOptions) {
  uint32_t opts = PCRE2_UTF;
  if (!(AOptions & roWellFormed)) opts |= PCRE2_MATCH_INVALID_UTF;
  if (AOptions & roIgnoreCase) opts |= PCRE2_CASELESS;
  if (AOptions & roMultiLine) opts |= PCRE2_MULTILINE;
  int err = 0;
  PCRE2_SIZE off = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(APattern.data()), APattern.size(), opts, &err, &off, nullptr);
  if (!code)
    throw ERegularExpressionError("Fehler im regulären Ausdruck: " + PcreMessage(err) + " an Position " + std::to_string(off));
  FCode = code;
  uint32_t groups = 0;
  pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &groups);
  FGroups = static_cast<int32_t>(groups);
  FData = pcre2_match_data_create_from_pattern(code, nullptr);
  pcre2_match_context* ctx = pcre2_match_context_create(nullptr);
  pcre2_set_match_limit(ctx, kMatchLimit);
  pcre2_set_depth_limit(ctx, kDepthLimit);
  FContext = ctx;
  // Well-formed subjects are the parsers' many short lines: compiled to machine code when the
  // library can, otherwise interpreted as before.
  if (AOptions & roWellFormed) pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
}

TRegEx16::~TRegEx16() {
  pcre2_match_context_free(static_cast<pcre2_match_context*>(FContext));
  pcre2_match_data_free(static_cast<pcre2_match_data*>(FData));
  pcre2_code_free(static_cast<pcre2_code*>(FCode));
}

bool TRegEx16::Match(const std::u16string& ASubject, size_t AStart, std::vector<int64_t>& AGroups) const {
  AGroups.assign(2 * (static_cast<size_t>(FGroups) + 1), -1);
  if (AStart > ASubject.size()) return false;
  auto* data = static_cast<pcre2_match_data*>(FData);
  uint32_t opts = (FOptions & roNotEmpty) ? PCRE2_NOTEMPTY : 0;
  if (FOptions & roWellFormed) opts |= PCRE2_NO_UTF_CHECK;
  int rc = pcre2_match(static_cast<pcre2_code*>(FCode), reinterpret_cast<PCRE2_SPTR>(ASubject.data()), ASubject.size(),
                       AStart, opts, data, static_cast<pcre2_match_context*>(FContext));
  if (rc == PCRE2_ERROR_NOMATCH) return false;
  if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT ||
      rc == PCRE2_ERROR_JIT_STACKLIMIT)
    throw ERegularExpressionError("Fehler im regulären Ausdruck: Suchlimit überschritten");
  if (rc < 0) throw ERegularExpressionError("Fehler im regulären Ausdruck: " + PcreMessage(rc));
  PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
  uint32_t pairs = pcre2_get_ovector_count(data);
  for (size_t i = 0; i < AGroups.size() / 2 && i < pairs; ++i) {
    if (ov[2 * i] == PCRE2_UNSET) continue;
    AGroups[2 * i] = static_cast<int64_t>(ov[2 * i]);
    AGroups[2 * i + 1] = static_cast<int64_t>(ov[2 * i + 1]);
  }
  return true;
}

int32_t TRegEx16::GroupNumber(const std::u16string& AName) const {
  int n = pcre2_substring_number_from_name(static_cast<pcre2_code*>(FCode), reinterpret_cast<PCRE2_SPTR>(AName.c_str()));
  return n < 0 ? -1 : n;
}
