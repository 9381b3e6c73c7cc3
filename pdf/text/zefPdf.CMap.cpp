#include "pdf/text/zefPdf.CMap.h"

#include <algorithm>

#include "pdf/core/zefPdf.Parser.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// Real codespaces have a handful of ranges (at most 100 per block); every code read scans
// them, so a program with millions of ranges would make reading text quadratic.
constexpr size_t kMaxCodeRanges = 256;

// Ranges sorted by Low that do not overlap answer the first-match lookup by binary search.
template <typename R>
bool SortDisjoint(std::vector<R>& ranges) {
  std::vector<R> s = ranges;
  std::stable_sort(s.begin(), s.end(), [](const R& a, const R& b) { return a.Low < b.Low; });
  for (size_t i = 1; i < s.size(); ++i)
    if (s[i].Low <= s[i - 1].High) return false;
  ranges = std::move(s);
  return true;
}

template <typename R>
const R* FindRange(const std::vector<R>& ranges, bool sorted, uint32_t code) {
  if (sorted) {
    auto it = std::upper_bound(ranges.begin(), ranges.end(), code, [](uint32_t c, const R& r) { return c < r.Low; });
    if (it == ranges.begin()) return nullptr;
    --it;
    return code <= it->High ? &*it : nullptr;
  }
  for (const auto& r : ranges)
    if (r.Low <= code && code <= r.High) return &r;
  return nullptr;
}

bool IsStr(const TpdfToken& t) { return t.Kind == tkString || t.Kind == tkHexString; }

// Big-endian value of the bytes in 32 bits (longer strings keep their last four).
uint32_t CodeOf(const TBytes& b) {
  uint32_t v = 0;
  for (uint8_t x : b) v = (v << 8) | x;
  return v;
}

std::u16string Utf16Be(const TBytes& b) {
  std::u16string s;
  s.reserve((b.size() + 1) / 2);
  size_t i = 0;
  for (; i + 1 < b.size(); i += 2) s += static_cast<char16_t>((b[i] << 8) | b[i + 1]);
  if (i < b.size()) s += static_cast<char16_t>(b[i]);
  return s;
}

}  // namespace

std::unique_ptr<TpdfCMap> TpdfCMap::CreateIdentity(bool AVertical) {
  auto m = std::make_unique<TpdfCMap>();
  m->FIdentity = true;
  m->FVertical = AVertical;
  m->FName = AVertical ? "Identity-V" : "Identity-H";
  m->FCodeRanges.push_back({0, 0xFFFF, 2});
  m->FMinBytes = 2;
  return m;
}

std::unique_ptr<TpdfCMap> TpdfCMap::Parse(std::span<const uint8_t> AData) {
  auto m = std::make_unique<TpdfCMap>();
  TpdfLexer lx(AData, 0);
  std::string lastName;
  // Every token is consumed, so the loops below end with the data.
  for (;;) {
    TpdfToken t = lx.NextToken();
    if (t.Kind == tkEof) break;
    if (t.Kind == tkName) {
      if (t.Text == "CMapName") {
        TpdfToken v = lx.NextToken();
        if (v.Kind == tkName) m->FName = v.Text;
        else if (v.Kind == tkEof) break;
        continue;
      }
      if (t.Text == "WMode") {
        TpdfToken v = lx.NextToken();
        m->FVertical = v.Kind == tkNumber && v.IsInt && v.IntValue == 1;
        if (v.Kind == tkEof) break;
        continue;
      }
      lastName = std::move(t.Text);
      continue;
    }
    if (t.Kind != tkKeyword) continue;
    const std::string& k = t.Text;
    if (k == "usecmap") {
      if (lastName == "Identity-H" || lastName == "Identity-V") {
        m->FIdentity = true;
        m->FCodeRanges.push_back({0, 0xFFFF, 2});
      }
      continue;
    }
    int arity;
    if (k == "begincodespacerange" || k == "begincidchar" || k == "beginbfchar") arity = 2;
    else if (k == "begincidrange" || k == "beginbfrange") arity = 3;
    else continue;
    const char kind = k == "begincodespacerange" ? 's' : k == "begincidchar" ? 'c' : k == "beginbfchar" ? 'b'
                    : k == "begincidrange" ? 'r' : 'u';
    for (;;) {
      TpdfToken a = lx.NextToken();
      if (a.Kind == tkEof || a.Kind == tkKeyword) break;
      TpdfToken b = lx.NextToken();
      if (b.Kind == tkEof) break;
      if (arity == 2) {
        switch (kind) {
          case 's':
            if (a.Kind == tkHexString && b.Kind == tkHexString && !a.Bytes.empty() &&
                m->FCodeRanges.size() < kMaxCodeRanges)
              m->FCodeRanges.push_back({CodeOf(a.Bytes), CodeOf(b.Bytes), static_cast<int32_t>(a.Bytes.size())});
            break;
          case 'c':
            if (a.Kind == tkHexString && b.Kind == tkNumber) {
              uint32_t c = CodeOf(a.Bytes);
              m->FCidRanges.push_back({c, c, static_cast<uint32_t>(b.IntValue)});
            }
            break;
          default:  // bfchar
            if (IsStr(a)) {
              if (IsStr(b)) m->FUniChars[CodeOf(a.Bytes)] = Utf16ToUtf8(Utf16Be(b.Bytes));
              else if (b.Kind == tkName) m->FUniChars[CodeOf(a.Bytes)] = b.Text;
            }
            break;
        }
        continue;
      }
      TpdfToken c = lx.NextToken();
      if (c.Kind == tkEof) break;
      if (kind == 'r') {
        if (a.Kind == tkHexString && b.Kind == tkHexString && c.Kind == tkNumber)
          m->FCidRanges.push_back({CodeOf(a.Bytes), CodeOf(b.Bytes), static_cast<uint32_t>(c.IntValue)});
        continue;
      }
      // bfrange
      bool strs = IsStr(a) && IsStr(b);
      uint32_t lo = strs ? CodeOf(a.Bytes) : 0, hi = strs ? CodeOf(b.Bytes) : 0;
      if (c.Kind == tkArrayStart) {
        // An array is read (or skipped) up to its closing bracket even for a dropped entry,
        // so that its items never pass for entries.
        bool use = strs && hi >= lo;
        uint64_t k2 = 0;
        for (;;) {
          TpdfToken e = lx.NextToken();
          if (e.Kind == tkEof || e.Kind == tkArrayEnd) break;
          if (use && IsStr(e) && lo + k2 <= 0xFFFFFFFFull)
            m->FUniChars[static_cast<uint32_t>(lo + k2)] = Utf16ToUtf8(Utf16Be(e.Bytes));
          ++k2;
        }
        continue;
      }
      if (strs && hi >= lo && IsStr(c)) {
        std::u16string base = Utf16Be(c.Bytes);
        if (!base.empty()) m->FUniRanges.push_back({lo, hi, std::move(base)});
      }
    }
  }
  if (m->FCodeRanges.empty()) {
    bool oneByte = !m->FUniChars.empty();
    for (const auto& [code, text] : m->FUniChars)
      if (code > 255) oneByte = false;
    for (const auto& r : m->FUniRanges)
      if (r.High >= 256) oneByte = false;
    if (oneByte) m->FCodeRanges.push_back({0, 0xFF, 1});
    else m->FCodeRanges.push_back({0, 0xFFFF, 2});
  }
  m->FCidSorted = m->FCidRanges.size() > 8 && SortDisjoint(m->FCidRanges);
  m->FUniSorted = m->FUniRanges.size() > 8 && SortDisjoint(m->FUniRanges);
  int32_t mn = INT32_MAX;
  for (const auto& r : m->FCodeRanges) mn = std::min(mn, r.Bytes);
  m->FMinBytes = std::max(1, mn);
  return m;
}

uint32_t TpdfCMap::ReadCode(std::span<const uint8_t> AData, int32_t APos, int32_t& ALength) const {
  const int64_t size = static_cast<int64_t>(AData.size());
  uint32_t code = 0;
  for (int i = 1; i <= 4; ++i) {
    int64_t p = static_cast<int64_t>(APos) + i - 1;
    if (p < 0 || p >= size) break;
    code = (code << 8) | AData[p];
    for (const auto& r : FCodeRanges) {
      if (r.Bytes == i && r.Low <= code && code <= r.High) {
        ALength = i;
        return code;
      }
    }
  }
  int32_t n = FCodeRanges.empty() ? 1 : FMinBytes;
  code = 0;
  for (int32_t i = 0; i < n; ++i) {
    int64_t p = static_cast<int64_t>(APos) + i;
    if (p < 0 || p >= size) continue;
    code = (code << 8) | AData[p];
  }
  ALength = n;
  return code;
}

uint32_t TpdfCMap::CodeToCid(uint32_t ACode) const {
  if (FIdentity || FCidRanges.empty()) return ACode;
  const TpdfCidRange* r = FindRange(FCidRanges, FCidSorted, ACode);
  return r ? r->Cid + (ACode - r->Low) : 0;
}

bool TpdfCMap::CodeToUnicode(uint32_t ACode, std::string& AText) const {
  AText.clear();
  if (!FUniChars.empty()) {
    auto it = FUniChars.find(ACode);
    if (it != FUniChars.end()) {
      AText = it->second;
      return true;
    }
  }
  const TpdfUniRange* r = FindRange(FUniRanges, FUniSorted, ACode);
  if (!r) return false;
  std::u16string s = r->Base;
  s.back() = static_cast<char16_t>(s.back() + (ACode - r->Low));
  AText = Utf16ToUtf8(s);
  return true;
}
