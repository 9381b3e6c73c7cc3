// Linearised files (fast web view): the first page and what it needs come first, behind a
// linearisation dictionary, a first-page cross-reference section and a hint stream.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/rtl/zefRtl.SysUtils.h"

class TStream;
class TpdfDocument;
class TpdfObject;

// Bits packed most significant first.
class TBitWriter {
 public:
  void Write(int64_t AValue, int32_t ABits);
  void Flush();
  TBytes Bytes();
  int64_t Size() const { return static_cast<int64_t>(FData.size()); }

 private:
  TBytes FData;
  uint32_t FByte = 0;
  int32_t FBits = 0;
};

// 0 for V <= 0, else the bit length of V.
int32_t PdfBitsNeeded(int64_t V);
// Decimal, padded with spaces to AWidth characters.
std::string PdfPadNumber(int64_t AValue, int32_t AWidth);
std::string PdfHexBytes(const TBytes& ABytes);

// The inputs of the primary hint stream; locations are as if the hint stream were absent.
struct TpdfHintInput {
  std::vector<int64_t> PageObjects;
  std::vector<int64_t> PageLength;
  std::vector<std::vector<int64_t>> SharedRefs;
  int64_t FirstPageLocation = 0;
  std::vector<int64_t> GroupLength;
  int64_t FirstPageObjects = 0;  // F
  int64_t SharedFirstNum = 0;
  int64_t SharedFirstLocation = 0;
  bool HasOutlines = false;
  int64_t OutlineNum = 0, OutlineLocation = 0, OutlineCount = 0, OutlineLength = 0;
};

// The complete hint stream object numbered AObjNum.
TBytes PdfHintStream(const TpdfHintInput& AInput, int32_t AObjNum);

class TLinearizer {
 public:
  explicit TLinearizer(TpdfDocument* ADocument) : FDoc(ADocument) {}
  TBytes Run();
  // The same written into AStream as it is made (from its current position).
  void Run(TStream& AStream);

 private:
  void CollectRefs(TpdfObject* AObject, std::vector<int32_t>& AList, bool ANested = false);
  // A stream read only to be walked or measured gives its data back.
  void GiveBack(int32_t ANum);
  std::vector<int32_t> Reachable(int32_t ANum, bool AStopAtPages);
  TpdfDocument* FDoc;
  std::vector<int32_t> FPageNums;
  std::unordered_set<int32_t> FIsPage;
};

// A linearised copy of the document; the document itself is not changed.
// AWarnings (when given) receives what had to be repaired to write the file.
TBytes PdfLinearize(TpdfDocument* ADocument, std::vector<std::string>* AWarnings = nullptr);
// The same written into AFileName as it is made, object by object (the file is never held in
// memory), replacing an existing file only once the new one is whole.
void PdfLinearizeToFile(TpdfDocument* ADocument, const std::string& AFileName,
                        std::vector<std::string>* AWarnings = nullptr);
