// The 8-bit library lives in its own unit: PCRE2 picks its code unit width per unit.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "platform/rtl/zefRtl.RegularExpressions.h"

namespace {

std::string PcreMessage8(int ACode) {
  PCRE2_UCHAR8 buf[256];
  // The length excludes the terminating zero; a negative result means there is no usable text, and
  // the code's number is shown instead.
  int n = pcre2_get_error_message(ACode, buf, 256);
  if (n < 0) return "Fehler " + std::to_string(ACode);
  return std::string(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
}

}  // namespace

TRegEx8::TRegEx8(std::string_view APattern, uint32_t AOptions) : FOptions(AOptions) {
  // Malformed UTF-8 in a subject is matched around instead of reported as an error. Of the
  // options, the case and line ones take effect here, and roNotEmpty is applied at match time.
  uint32_t opts = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
  if (AOptions & roIgnoreCase) opts |= PCRE2_CASELESS;
  if (AOptions & roMultiLine) opts |= PCRE2_MULTILINE;
  int err = 0;
  PCRE2_SIZE off = 0;
  // The pattern is passed with its length and needs no terminating zero, as a string_view does not
  // promise one. The reported offset counts bytes.
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(APattern.data()), APattern.size(), opts, &err, &off, nullptr);
  if (!code)
    throw ERegularExpressionError("Fehler im regulären Ausdruck: " + PcreMessage8(err) + " an Position " + std::to_string(off));
  FCode = code;
  uint32_t groups = 0;
  pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &groups);
  FGroups = static_cast<int32_t>(groups);
  // One result block per object, sized for the pattern's groups and overwritten by each search, so
  // calls to Match on one object must not overlap.
  FData = pcre2_match_data_create_from_pattern(code, nullptr);
  pcre2_match_context* ctx = pcre2_match_context_create(nullptr);
  pcre2_set_match_limit(ctx, TRegEx16::kMatchLimit);
  pcre2_set_depth_limit(ctx, TRegEx16::kDepthLimit);
  FContext = ctx;
}

TRegEx8::~TRegEx8() {
  pcre2_match_context_free(static_cast<pcre2_match_context*>(FContext));
  pcre2_match_data_free(static_cast<pcre2_match_data*>(FData));
  pcre2_code_free(static_cast<pcre2_code*>(FCode));
}

bool TRegEx8::Match(std::string_view ASubject, size_t AStart, std::vector<int64_t>& AGroups) const {
  // Set up before the first return, so a failed search leaves -1 in every entry.
  AGroups.assign(2 * (static_cast<size_t>(FGroups) + 1), -1);
  // Start equal to the length is valid, as an empty match may lie at the end.
  if (AStart > ASubject.size()) return false;
  auto* data = static_cast<pcre2_match_data*>(FData);
  uint32_t opts = (FOptions & roNotEmpty) ? PCRE2_NOTEMPTY : 0;
  int rc = pcre2_match(static_cast<pcre2_code*>(FCode), reinterpret_cast<PCRE2_SPTR>(ASubject.data()), ASubject.size(),
                       AStart, opts, data, static_cast<pcre2_match_context*>(FContext));
  if (rc == PCRE2_ERROR_NOMATCH) return false;
  // The codes for a search that was cut short say nothing about whether the text matches, so they
  // raise an exception instead of returning false.
  if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT)
    throw ERegularExpressionError("Fehler im regulären Ausdruck: Suchlimit überschritten");
  if (rc < 0) throw ERegularExpressionError("Fehler im regulären Ausdruck: " + PcreMessage8(rc));
  PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
  uint32_t pairs = pcre2_get_ovector_count(data);
  for (size_t i = 0; i < AGroups.size() / 2 && i < pairs; ++i) {
    // A group that took no part keeps its -1 pair.
    if (ov[2 * i] == PCRE2_UNSET) continue;
    AGroups[2 * i] = static_cast<int64_t>(ov[2 * i]);
    AGroups[2 * i + 1] = static_cast<int64_t>(ov[2 * i + 1]);
  }
  return true;
}

bool TRegEx8::IsMatch(std::string_view ASubject) const {
  std::vector<int64_t> groups;
  return Match(ASubject, 0, groups);
}

std::string TRegEx8::Escape(std::string_view AText) {
  std::string out;
  out.reserve(AText.size() * 2);
  for (char c : AText) {
    const auto u = static_cast<unsigned char>(c);
    // "a.b" becomes "a\.b", while non-ASCII bytes pass through so that UTF-8 characters stay
    // whole.
    const bool plain = u >= 0x80 || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!plain) out += '\\';
    out += c;
  }
  return out;
}
