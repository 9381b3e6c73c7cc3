// The MQ arithmetic encoder (ITU-T T.88 Annex E, ISO/IEC 15444-1 C.2) that JBIG2 and
// JPEG 2000 share, to produce coded data for the decoders under test.
#pragma once

#include <cstdint>

#include "pdf/image/zefPdf.Jpx.h"
#include "platform/rtl/zefRtl.SysUtils.h"

namespace zef::test {

class TMqEncoder {
 public:
  TMqEncoder() { FOut.push_back(0); }  // the byte before the first one, absorbing no carry

  // Codes decision d in context cx (state in the low 7 bits, MPS in the top bit).
  void Encode(uint8_t& cx, int d) {
    const auto& s = zef::pdf::detail::kMqStates[cx & 0x7F];
    int mps = cx >> 7;
    const uint32_t qe = s.Qe;
    FA -= qe;
    if (d == mps) {
      if ((FA & 0x8000) == 0) {
        if (FA < qe)
          FA = qe;
        else
          FC += qe;
        cx = static_cast<uint8_t>((mps << 7) | s.Nmps);
        Renorm();
      } else {
        FC += qe;
      }
    } else {
      if (FA < qe)
        FC += qe;
      else
        FA = qe;
      if (s.Switch) mps = 1 - mps;
      cx = static_cast<uint8_t>((mps << 7) | s.Nlps);
      Renorm();
    }
  }

  // The coded bytes as a JPEG 2000 code-block ends them: a last 0xFF is dropped.
  TBytes FinishCodeBlock() {
    Flush();
    TBytes r(FOut.begin() + 1, FOut.end());
    if (!r.empty() && r.back() == 0xFF) r.pop_back();
    return r;
  }

  // The coded bytes as a JBIG2 region ends them: with the marker 0xFF 0xAC.
  TBytes FinishWithMarker() {
    Flush();
    if (FOut.back() != 0xFF) FOut.push_back(0xFF);
    FOut.push_back(0xAC);
    return TBytes(FOut.begin() + 1, FOut.end());
  }

 private:
  void Flush() {
    const uint32_t t = FC + FA;
    FC |= 0xFFFF;
    if (FC >= t) FC -= 0x8000;
    FC <<= FCT;
    ByteOut();
    FC <<= FCT;
    ByteOut();
  }
  void Renorm() {
    do {
      FA <<= 1;
      FC <<= 1;
      if (--FCT == 0) ByteOut();
    } while ((FA & 0x8000) == 0);
  }
  void High() {
    FOut.push_back(static_cast<uint8_t>(FC >> 20));
    FC &= 0xFFFFF;
    FCT = 7;
  }
  void Low() {
    FOut.push_back(static_cast<uint8_t>(FC >> 19));
    FC &= 0x7FFFF;
    FCT = 8;
  }
  void ByteOut() {
    if (FOut.back() == 0xFF) {
      High();
    } else if (FC < 0x8000000) {
      Low();
    } else {
      ++FOut.back();
      if (FOut.back() == 0xFF) {
        FC &= 0x7FFFFFF;
        High();
      } else {
        Low();
      }
    }
  }

  TBytes FOut;
  uint32_t FA = 0x8000, FC = 0;
  int FCT = 12;
};

}  // namespace zef::test
