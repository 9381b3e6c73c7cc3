#include "pdf/zefPdf.Jpx.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using zef::pdf::detail::kMqStates;

// Straightforward MQ encoder (15444-1 C.2) to produce data for the decoder.
class TMqEncoder {
 public:
  TMqEncoder() { FOut.push_back(0); }  // the byte before the first one, dropped at the end
  void Encode(int d, uint8_t& cx) {
    const auto& s = kMqStates[cx & 0x7F];
    int mps = cx >> 7;
    if (d == mps) {
      FA -= s.Qe;
      if ((FA & 0x8000) == 0) {
        if (FA < s.Qe) FA = s.Qe; else FC += s.Qe;
        cx = static_cast<uint8_t>((mps << 7) | s.Nmps);
        Renorm();
      } else {
        FC += s.Qe;
      }
    } else {
      FA -= s.Qe;
      if (FA < s.Qe) FC += s.Qe; else FA = s.Qe;
      if (s.Switch) mps = 1 - mps;
      cx = static_cast<uint8_t>((mps << 7) | s.Nlps);
      Renorm();
    }
  }
  TBytes Finish() {
    uint32_t t = FC + FA;
    FC |= 0xFFFF;
    if (FC >= t) FC -= 0x8000;
    FC <<= FCT;
    ByteOut();
    FC <<= FCT;
    ByteOut();
    TBytes r(FOut.begin() + 1, FOut.end());
    if (!r.empty() && r.back() == 0xFF) r.pop_back();
    return r;
  }

 private:
  void Renorm() {
    do {
      FA <<= 1;
      FC <<= 1;
      if (--FCT == 0) ByteOut();
    } while ((FA & 0x8000) == 0);
  }
  void ByteOut() {
    uint8_t& b = FOut.back();
    if (b == 0xFF) {
      FOut.push_back(static_cast<uint8_t>(FC >> 20));
      FC &= 0xFFFFF;
      FCT = 7;
    } else if (FC < 0x8000000) {
      FOut.push_back(static_cast<uint8_t>(FC >> 19));
      FC &= 0x7FFFF;
      FCT = 8;
    } else {
      ++b;
      if (b == 0xFF) {
        FC &= 0x7FFFFFF;
        FOut.push_back(static_cast<uint8_t>(FC >> 20));
        FC &= 0xFFFFF;
        FCT = 7;
      } else {
        FOut.push_back(static_cast<uint8_t>(FC >> 19));
        FC &= 0x7FFFF;
        FCT = 8;
      }
    }
  }
  TBytes FOut;
  uint32_t FA = 0x8000, FC = 0;
  int FCT = 12;
};

TEST(JpxMqDecoder, DecodesTheT88TestSequence) {
  // ITU-T T.88 H.2: 256 decisions in one context.
  const TBytes coded = {0x84, 0xC7, 0x3B, 0xFC, 0xE1, 0xA1, 0x43, 0x04, 0x02, 0x20, 0x00,
                        0x00, 0x41, 0x0D, 0xBB, 0x86, 0xF4, 0x31, 0x7F, 0xFF, 0x88, 0xFF,
                        0x37, 0x47, 0x1A, 0xDB, 0x6A, 0xDF, 0xFF, 0xAC};
  const uint8_t plain[32] = {0x00, 0x02, 0x00, 0x51, 0x00, 0x00, 0x00, 0xC0, 0x03, 0x52, 0x87,
                             0x2A, 0xAA, 0xAA, 0xAA, 0xAA, 0x82, 0xC0, 0x20, 0x00, 0xFC, 0xD7,
                             0x9E, 0xF6, 0xBF, 0x7F, 0xED, 0x90, 0x4F, 0x46, 0xA3, 0xBF};
  TpdfMqDecoder mq;
  mq.Init(coded, 0, static_cast<int64_t>(coded.size()));
  uint8_t cx = 0;
  for (int i = 0; i < 256; ++i) {
    int expected = (plain[i / 8] >> (7 - i % 8)) & 1;
    ASSERT_EQ(mq.Decode(cx), expected) << "decision " << i;
  }
}

TEST(JpxMqDecoder, RoundTripsSkewedDecisionsInManyContexts) {
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    std::vector<int> bits, ctxs;
    const int n = 5000;
    for (int i = 0; i < n; ++i) {
      int c = static_cast<int>(rng() % 19);
      // Each context has its own skew so that states climb and switch MPS.
      bool one = (rng() % 100) < static_cast<uint32_t>(c * 5 + round % 3);
      bits.push_back(one ? 1 : 0);
      ctxs.push_back(c);
    }
    uint8_t enc[19] = {}, dec[19] = {};
    enc[0] = dec[0] = 4;
    enc[17] = dec[17] = 3;
    enc[18] = dec[18] = 46;
    TMqEncoder e;
    for (int i = 0; i < n; ++i) e.Encode(bits[i], enc[ctxs[i]]);
    TBytes data = e.Finish();
    // Placed inside a larger buffer: the decoder must stay in its range.
    TBytes buf = {0x12, 0x12, 0x12};
    for (uint8_t b : data) buf.push_back(b);
    buf.push_back(0x00);
    TpdfMqDecoder mq;
    mq.Init(buf, 3, static_cast<int64_t>(data.size()));
    for (int i = 0; i < n; ++i) ASSERT_EQ(mq.Decode(dec[ctxs[i]]), bits[i]) << i;
    for (int c = 0; c < 19; ++c) EXPECT_EQ(enc[c], dec[c]);
  }
}

TEST(JpxMqDecoder, EmptyAndOutOfRangeSegmentsDecodeWithoutFault) {
  TBytes data = {0xFF, 0xFF, 0x00};
  for (auto [start, len] : std::vector<std::pair<int64_t, int64_t>>{
           {0, 0}, {0, 3}, {2, 100}, {-5, 2}, {10, 10}, {0, INT64_MAX}}) {
    TpdfMqDecoder mq;
    mq.Init(data, start, len);
    uint8_t cx = 0;
    int ones = 0;
    for (int i = 0; i < 1000; ++i) ones += mq.Decode(cx);
    EXPECT_LE(ones, 1000);
  }
}

}  // namespace
