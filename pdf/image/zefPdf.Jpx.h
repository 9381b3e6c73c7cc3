// JPEG 2000 decoding (code-streams and JP2 files) and the MQ arithmetic decoder that the
// JPEG 2000 and JBIG2 decoders share.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pdf/core/zefPdf.Errors.h"
#include "platform/rtl/zefRtl.SysUtils.h"

ZEF_DECLARE_EXCEPTION(EpdfJpxError, EpdfError)

namespace zef::pdf::detail {
// Probability estimation of the MQ coder: Qe, next state after MPS / LPS, MPS switch.
struct TMqState {
  uint32_t Qe;
  uint8_t Nmps;
  uint8_t Nlps;
  uint8_t Switch;
};
extern const TMqState kMqStates[47];
}  // namespace zef::pdf::detail

// MQ arithmetic decoder (ISO/IEC 15444-1 Annex C, ITU-T T.88 Annex E). A context is one
// byte owned by the caller: bit 7 the more probable symbol, bits 0..6 the state index
// (0..46); a zero byte is the initial state. Bytes at or past the segment's end read as
// 0xFF, so decoding past the end never fails.
struct TpdfMqDecoder {
  const uint8_t* FData = nullptr;  // borrowed: the caller's bytes outlive the decoding
  int32_t FPos = 0;
  int32_t FEnd = 0;
  uint32_t FA = 0;
  uint32_t FC = 0;
  int32_t FCT = 0;

  // Starts decoding AData[AStart .. AStart + ALength - 1]; a range outside the data is
  // cut to it.
  void Init(std::span<const uint8_t> AData, int64_t AStart, int64_t ALength);
  void Init(const TBytes& AData, int64_t AStart, int64_t ALength) {
    Init(std::span<const uint8_t>(AData), AStart, ALength);
  }
  // One decision, 0 or 1, in context ACx; updates the context.
  inline int32_t Decode(uint8_t& ACx);

 private:
  inline uint32_t ByteAt(int32_t p) const { return p < FEnd ? FData[p] : 0xFFu; }
  void ByteIn();
  // The exchanges and renormalisation, after A has been reduced (and C, on the MPS path).
  int32_t DecodeSlow(uint8_t& ACx, bool ALps);
};

inline int32_t TpdfMqDecoder::Decode(uint8_t& ACx) {
  const zef::pdf::detail::TMqState& s = zef::pdf::detail::kMqStates[ACx & 0x7F];
  FA -= s.Qe;
  if ((FC >> 16) >= s.Qe) {
    FC -= s.Qe << 16;
    // The common case: the more probable symbol without renormalisation.
    if (FA & 0x8000) return ACx >> 7;
    return DecodeSlow(ACx, false);
  }
  return DecodeSlow(ACx, true);
}

// ---------------------------------------------------------------------------------------
// JPEG 2000 code-stream decoder

namespace zef::pdf::jpx {

// One image component of the SIZ segment.
struct TComp {
  int32_t Depth = 8;  // bits, 1..38
  bool Signed = false;
  int32_t Dx = 1;  // subsampling, >= 1
  int32_t Dy = 1;
};

struct TStep {
  int32_t Expn = 0;
  int32_t Mant = 0;  // 11 bits
};

// Coding and quantisation parameters of one (tile-)component.
struct TCompParams {
  int32_t Levels = 5;
  int32_t CbW = 6;  // code-block size exponents
  int32_t CbH = 6;
  int32_t CbStyle = 0;
  bool Reversible = true;
  uint8_t PPx[33] = {15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,
                     15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15};
  uint8_t PPy[33] = {15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,
                     15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15};
  int32_t QStyle = 0;  // 0 none, 1 scalar derived, 2 scalar expounded
  int32_t Guard = 0;
  std::vector<TStep> Steps;
  int32_t RoiShift = 0;
};

// One progression order change.
struct TPoc {
  int32_t RS = 0;
  int32_t CS = 0;
  int32_t LYE = 0;
  int32_t RE = 0;
  int32_t CE = 0;
  int32_t Order = 0;
};

struct TTileInfo {
  TBytes Data;     // bodies of all tile-parts, joined in the order read
  TBytes Headers;  // packed packet headers (PPT, or this tile's share of PPM), joined
  int32_t ProgOrder = 0;
  int32_t Layers = 1;
  int32_t Mct = 0;
  bool Sop = false;
  bool Eph = false;
  std::vector<TCompParams> Params;  // one per component
  std::vector<TPoc> Pocs;
  int32_t Parts = 0;
};

class TTileComp;
class TResolution;
class TPrecinct;
class TBitReader;

}  // namespace zef::pdf::jpx

// Decodes one raw code-stream into one plane of unsigned samples per component.
class TJpxDecoder {
 public:
  // Keeps a reference to the bytes, which must outlive the decoder.
  explicit TJpxDecoder(std::span<const uint8_t> ACodestream);
  ~TJpxDecoder();
  TJpxDecoder(const TJpxDecoder&) = delete;
  TJpxDecoder& operator=(const TJpxDecoder&) = delete;

  // Parses the code-stream and decodes every tile into FOut; raises EpdfJpxError.
  void Decode();
  void ParseHeaders();
  void DecodeTile(int32_t ATile);

  std::span<const uint8_t> FCs;
  int64_t FPos = 0;
  int64_t FXsiz = 0, FYsiz = 0, FXO = 0, FYO = 0, FXT = 0, FYT = 0, FXTO = 0, FYTO = 0;
  std::vector<zef::pdf::jpx::TComp> FComps;
  int32_t FProgOrder = 0;
  int32_t FLayers = 1;
  int32_t FMct = 0;
  bool FSop = false;
  bool FEph = false;
  std::vector<zef::pdf::jpx::TCompParams> FParams;
  std::vector<zef::pdf::jpx::TPoc> FPocs;
  std::vector<TBytes> FPpm;
  std::vector<zef::pdf::jpx::TTileInfo> FTiles;
  int32_t FTilesX = 0;
  int32_t FTilesY = 0;
  std::vector<std::vector<int32_t>> FOut;  // per component, unsigned samples
  std::vector<int32_t> FOutW;
  std::vector<int32_t> FOutH;

 private:
  void ReadMarkerSegments(int64_t AEnd, zef::pdf::jpx::TTileInfo* ATile, bool AMain);
  void BuildTileComp(zef::pdf::jpx::TTileComp& ATc, int32_t AComp, int64_t tx0, int64_t ty0,
                     int64_t tx1, int64_t ty1, int64_t& ABudget);
  void DecodePackets(int32_t ATile, std::vector<zef::pdf::jpx::TTileComp>& ATileComps);
  void DecodePacket(zef::pdf::jpx::TTileComp& ATc, zef::pdf::jpx::TResolution& ARes,
                    zef::pdf::jpx::TPrecinct& APrec, int32_t ALayer,
                    zef::pdf::jpx::TBitReader& ABits, int64_t& APos, const TBytes& ABody,
                    bool APacked, bool ASop, bool AEph);
  void StoreTile(std::vector<zef::pdf::jpx::TTileComp>& ATileComps,
                 const zef::pdf::jpx::TTileInfo& ATile, int64_t tx0, int64_t ty0);
  std::vector<int32_t> FTilePartOrder;  // tile index of every tile-part, in code-stream order
};

// The result of decoding a JPEG 2000 image: 8-bit samples, rows from the top.
struct TpdfJpxImage {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Components = 0;  // colour components, alpha excluded
  TBytes Samples;          // Width * Height * Components, pixel-interleaved
  TBytes Alpha;            // Width * Height when the image has an opacity channel
  std::string ColorSpace;  // "DeviceGray", "DeviceRGB", "DeviceCMYK" or empty
  TBytes IccProfile;
  int32_t BitDepth = 0;  // of the first component after palette mapping
};

// Decodes a JP2 file or a raw code-stream; raises EpdfJpxError saying why it cannot.
// Running out of memory propagates.
TpdfJpxImage DecodeJpxImage(std::span<const uint8_t> Data);
// The same as a yes or no: False (and an empty image) where DecodeJpxImage raises
// EpdfJpxError or gives no pixels.
bool PdfJpxDecode(std::span<const uint8_t> Data, TpdfJpxImage& Image);
inline bool PdfJpxDecode(const TBytes& Data, TpdfJpxImage& Image) {
  return PdfJpxDecode(std::span<const uint8_t>(Data), Image);
}
