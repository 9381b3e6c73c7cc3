// JPEG 2000 decoding (code-streams and JP2 files) and the MQ arithmetic decoder that the
// JPEG 2000 and JBIG2 decoders share.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/rtl/zefRtl.SysUtils.h"

ZEF_DECLARE_EXCEPTION(EpdfJpxError, Exception)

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
  inline void ByteIn();
};

inline void TpdfMqDecoder::ByteIn() {
  if (ByteAt(FPos) == 0xFF) {
    uint32_t b1 = ByteAt(FPos + 1);
    if (b1 > 0x8F) {
      // A marker (or the end of the data): feed 1 bits without moving on.
      FC += 0xFF00;
      FCT = 8;
    } else {
      ++FPos;
      FC += b1 << 9;
      FCT = 7;
    }
  } else {
    ++FPos;
    FC += ByteAt(FPos) << 8;
    FCT = 8;
  }
}

inline int32_t TpdfMqDecoder::Decode(uint8_t& ACx) {
  const zef::pdf::detail::TMqState& s = zef::pdf::detail::kMqStates[ACx & 0x7F];
  uint32_t mps = ACx >> 7;
  uint32_t d;
  FA -= s.Qe;
  if ((FC >> 16) < s.Qe) {
    // LPS exchange: the lower sub-interval belongs to the less probable symbol.
    if (FA < s.Qe) {
      d = mps;
      ACx = static_cast<uint8_t>((mps << 7) | s.Nmps);
    } else {
      d = 1 - mps;
      ACx = static_cast<uint8_t>(((s.Switch ? d : mps) << 7) | s.Nlps);
    }
    FA = s.Qe;
  } else {
    FC -= s.Qe << 16;
    if (FA & 0x8000) return static_cast<int32_t>(mps);
    // MPS exchange
    if (FA < s.Qe) {
      d = 1 - mps;
      ACx = static_cast<uint8_t>(((s.Switch ? d : mps) << 7) | s.Nlps);
    } else {
      d = mps;
      ACx = static_cast<uint8_t>((mps << 7) | s.Nmps);
    }
  }
  do {
    if (FCT == 0) ByteIn();
    FA <<= 1;
    FC <<= 1;
    --FCT;
  } while ((FA & 0x8000) == 0);
  return static_cast<int32_t>(d);
}
