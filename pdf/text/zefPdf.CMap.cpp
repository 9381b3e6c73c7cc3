#include "pdf/text/zefPdf.CMap.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>

#include "pdf/core/zefPdf.Parser.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

std::string GCjkFolder = "/usr/share/poppler";
// Predefined CMaps by name, nullptr for those not found; guarded by GPredefinedLock, which a
// usecmap chain takes again while its first CMap is being read.
std::recursive_mutex GPredefinedLock;
std::map<std::string, std::shared_ptr<const TpdfCMap>> GPredefined;
std::set<std::string> GLoading;  // names being read: a chain that comes back to one stops there

// The largest of poppler-data's CMaps is about 300 KB.
constexpr std::uintmax_t kMaxPredefinedBytes = std::uintmax_t{4} << 20;
const char* const kCollections[] = {"Adobe-Japan1", "Adobe-GB1", "Adobe-CNS1", "Adobe-Korea1", "Adobe-KR", "Adobe-Japan2"};

// A name from a file becomes part of a path only when it is a plain CMap name.
bool PlainCMapName(const std::string& AName) {
  if (AName.empty() || AName.size() > 64 || AName[0] == '-') return false;
  return std::all_of(AName.begin(), AName.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

// Ranges in order of priority (the first that holds a code wins) made disjoint and sorted,
// so that the lookup stays a binary search when a CMap overrides the one it uses.
void Disjoin(std::vector<TpdfCidRange>& ranges) {
  std::map<uint32_t, TpdfCidRange> runs;
  auto rest = [](const TpdfCidRange& r, uint32_t from) { return TpdfCidRange{from, r.High, r.Cid + (from - r.Low)}; };
  // Backwards, each range replacing what it overlaps: the earlier ranges end up on top.
  for (auto r = ranges.rbegin(); r != ranges.rend(); ++r) {
    if (r->High < r->Low) continue;
    auto it = runs.lower_bound(r->Low);
    if (it != runs.begin()) {
      auto prev = std::prev(it);
      if (prev->second.High >= r->Low) {
        const TpdfCidRange old = prev->second;
        prev->second.High = r->Low - 1;
        if (old.High > r->High) runs[r->High + 1] = rest(old, r->High + 1);
      }
    }
    it = runs.lower_bound(r->Low);
    while (it != runs.end() && it->first <= r->High) {
      const TpdfCidRange old = it->second;
      it = runs.erase(it);
      if (old.High > r->High) {
        runs[r->High + 1] = rest(old, r->High + 1);
        break;
      }
    }
    runs[r->Low] = *r;
  }
  ranges.clear();
  ranges.reserve(runs.size());
  for (const auto& [low, r] : runs) ranges.push_back(r);
}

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

const std::string& PdfCjkDataFolder() { return GCjkFolder; }

void PdfSetCjkDataFolder(const std::string& AFolder) {
  std::lock_guard<std::recursive_mutex> guard(GPredefinedLock);
  GCjkFolder = AFolder;
  GPredefined.clear();
}

bool PdfCjkDataInstalled() {
  std::error_code ec;
  return std::filesystem::is_directory(GCjkFolder + "/cMap", ec) &&
         std::filesystem::is_directory(GCjkFolder + "/cidToUnicode", ec);
}

std::shared_ptr<const TpdfCMap> TpdfCMap::Predefined(const std::string& AName) { return PredefinedAt(AName, 0); }

std::shared_ptr<const TpdfCMap> TpdfCMap::PredefinedAt(const std::string& AName, int32_t ADepth) {
  if (!PlainCMapName(AName) || AName == "Identity-H" || AName == "Identity-V") return nullptr;
  std::lock_guard<std::recursive_mutex> guard(GPredefinedLock);
  if (auto it = GPredefined.find(AName); it != GPredefined.end()) return it->second;
  if (ADepth > kMaxUseDepth || GLoading.count(AName)) return nullptr;
  GLoading.insert(AName);
  std::shared_ptr<const TpdfCMap> found;
  try {
    for (const char* collection : kCollections) {
      const std::string path = GCjkFolder + "/cMap/" + collection + "/" + AName;
      std::error_code ec;
      const std::uintmax_t size = std::filesystem::file_size(path, ec);
      if (ec) continue;
      if (size > kMaxPredefinedBytes) break;
      std::ifstream in(path, std::ios::binary);
      TBytes data(static_cast<size_t>(size));
      if (!in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(size))) break;
      try {
        found = ParseAt(data, ADepth + 1, true);
      } catch (const std::bad_alloc&) {
        throw;
      } catch (const std::exception&) {
        // An unreadable file counts as missing.
      }
      break;
    }
  } catch (...) {
    GLoading.erase(AName);
    throw;
  }
  GLoading.erase(AName);
  GPredefined[AName] = found;
  return found;
}

uint64_t TpdfCMap::LargestCid() const {
  uint64_t out = 0;
  for (const TpdfCidRange& r : FCidRanges)
    if (r.High >= r.Low) out = std::max<uint64_t>(out, uint64_t{r.Cid} + (r.High - r.Low));
  return out;
}

void TpdfCMap::Use(const TpdfCMap& ABase) {
  if (ABase.FIdentity) FIdentity = true;
  for (const auto& r : ABase.FCodeRanges)
    if (FCodeRanges.size() < kMaxCodeRanges) FCodeRanges.push_back(r);
  // The program's own entries come first and so win over the base's.
  FCidRanges.insert(FCidRanges.end(), ABase.FCidRanges.begin(), ABase.FCidRanges.end());
  for (const auto& [code, text] : ABase.FUniChars) FUniChars.try_emplace(code, text);
  FUniRanges.insert(FUniRanges.end(), ABase.FUniRanges.begin(), ABase.FUniRanges.end());
  if (FName.empty()) FName = ABase.FName;
}

std::unique_ptr<TpdfCMap> TpdfCMap::Parse(std::span<const uint8_t> AData, bool AUsePredefined) {
  return ParseAt(AData, 0, AUsePredefined);
}

std::unique_ptr<TpdfCMap> TpdfCMap::ParseAt(std::span<const uint8_t> AData, int32_t ADepth, bool AUsePredefined) {
  auto m = std::make_unique<TpdfCMap>();
  std::vector<std::shared_ptr<const TpdfCMap>> bases;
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
      } else if (AUsePredefined && bases.size() < 4) {
        if (auto base = PredefinedAt(lastName, ADepth)) bases.push_back(std::move(base));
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
  for (const auto& base : bases) m->Use(*base);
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
  if (!m->FCidSorted && m->FCidRanges.size() > 8) {
    Disjoin(m->FCidRanges);
    m->FCidSorted = true;
  }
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
