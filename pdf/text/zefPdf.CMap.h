// CMaps: encoding CMaps of composite fonts and ToUnicode maps.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

struct TpdfCodeRange {
  uint32_t Low = 0, High = 0;
  int32_t Bytes = 1;
};

struct TpdfCidRange {
  uint32_t Low = 0, High = 0;
  uint32_t Cid = 0;  // CID of Low
};

struct TpdfUniRange {
  uint32_t Low = 0, High = 0;
  std::u16string Base;  // text of Low
};

// The folder of Debian's poppler-data, whose predefined CMaps (cMap/<collection>/<name>) and
// collection tables (cidToUnicode/<collection>) composite fonts read at run time.
const std::string& PdfCjkDataFolder();
// Tests point the readers elsewhere; tables read before are dropped.
void PdfSetCjkDataFolder(const std::string& AFolder);
// True when both parts of the package are there.
bool PdfCjkDataInstalled();

// Read-only after construction.
class TpdfCMap {
 public:
  TpdfCMap() = default;
  static std::unique_ptr<TpdfCMap> CreateIdentity(bool AVertical);
  // Interprets a CMap program; lexer errors propagate. A "usecmap" of a predefined CMap
  // takes that CMap's ranges, which the program's own ones override; with AUsePredefined
  // false it contributes nothing (a ToUnicode map naming Adobe-Japan1-UCS2 maps CIDs, not
  // the font's codes, so the collection's table is used through the CIDs instead).
  static std::unique_ptr<TpdfCMap> Parse(std::span<const uint8_t> AData, bool AUsePredefined = true);
  // A predefined CMap by name (such as 90ms-RKSJ-H) from the poppler-data folder, read once;
  // nullptr for Identity-H/V, a name that is no plain CMap name, a missing or unreadable file.
  static std::shared_ptr<const TpdfCMap> Predefined(const std::string& AName);
  // Deepest chain of "usecmap" references followed; the real ones are two deep.
  static constexpr int32_t kMaxUseDepth = 8;

  // The next code at APos and its length (at least 1).
  uint32_t ReadCode(std::span<const uint8_t> AData, int32_t APos, int32_t& ALength) const;
  uint32_t CodeToCid(uint32_t ACode) const;
  // UTF-8 text of a code; false with "" when none.
  bool CodeToUnicode(uint32_t ACode, std::string& AText) const;
  bool HasUnicode() const { return !FUniChars.empty() || !FUniRanges.empty(); }

  const std::string& Name() const { return FName; }
  bool Vertical() const { return FVertical; }
  bool IsIdentity() const { return FIdentity; }
  const std::vector<TpdfCodeRange>& CodeRanges() const { return FCodeRanges; }
  // The largest CID the program's cidchar and cidrange entries give (0 for none).
  uint64_t LargestCid() const;

 private:
  static std::unique_ptr<TpdfCMap> ParseAt(std::span<const uint8_t> AData, int32_t ADepth, bool AUsePredefined);
  static std::shared_ptr<const TpdfCMap> PredefinedAt(const std::string& AName, int32_t ADepth);
  void Use(const TpdfCMap& ABase);
  std::string FName;
  bool FVertical = false;
  bool FIdentity = false;
  std::vector<TpdfCodeRange> FCodeRanges;
  std::vector<TpdfCidRange> FCidRanges;
  std::unordered_map<uint32_t, std::string> FUniChars;
  std::vector<TpdfUniRange> FUniRanges;
  int32_t FMinBytes = 1;
  bool FCidSorted = false;  // CID ranges sorted by Low and disjoint
  bool FUniSorted = false;
};
