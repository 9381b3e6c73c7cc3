// Builds small ICC profiles for tests: a header, a tag table and tag elements.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/zefRtl.SysUtils.h"

namespace zef::test {

// Assembles ICC profiles in memory, byte by byte and big-endian. The static functions encode
// single elements, Tag collects them in call order, and Build lays out the header, the tag table
// and the padded elements in one buffer. Lengths, counts and value ranges are taken as given, so
// the caller answers for them. The free functions below chain these calls into an RGB and a grey
// profile, or read a profile from disk.
class TIccBuilder {
 public:
  explicit TIccBuilder(std::string space, std::string pcs = "XYZ ", std::string cls = "mntr", uint8_t version = 2)
      : FSpace(std::move(space)), FPcs(std::move(pcs)), FClass(std::move(cls)), FVersion(version) {}

  // The signature enters the table exactly as passed, so it must have four characters, trailing
  // spaces included; a shorter one would shift the rest of the table. Repeated signatures are kept
  // as separate entries.
  TIccBuilder& Tag(std::string sig, TBytes body) {
    FTags.emplace_back(std::move(sig), std::move(body));
    return *this;
  }
  // A byte of the header's reserved area, to make otherwise equal profiles differ.
  TIccBuilder& Salt(uint32_t v) {
    FSalt = v;
    return *this;
  }

  TBytes Build() const {
    TBytes d(128, 0);
    d[8] = FVersion;
    Put(d, 12, FClass);
    Put(d, 16, FSpace);
    Put(d, 20, FPcs);
    Put(d, 36, "acsp");
    Set32(d, 100, FSalt);
    Add32(d, static_cast<uint32_t>(FTags.size()));
    // The 128-byte header and the 4-byte tag count make 132, and a table entry takes 12 bytes.
    // With the six tags of SRgbLikeProfile the first element starts at 132 + 72 = 204.
    size_t dataStart = 132 + 12 * FTags.size();
    std::vector<size_t> offsets;
    size_t at = dataStart;
    for (const auto& t : FTags) {
      offsets.push_back(at);
      // Rounds up to a multiple of four, as the padding loop below does; if the two disagreed, the
      // offsets would miss their elements. A 14-byte gamma curve takes 16 bytes.
      at += (t.second.size() + 3) / 4 * 4;
    }
    for (size_t i = 0; i < FTags.size(); ++i) {
      Add(d, FTags[i].first);
      Add32(d, static_cast<uint32_t>(offsets[i]));
      // The size is stored without the padding: 14 for that gamma curve, not 16.
      Add32(d, static_cast<uint32_t>(FTags[i].second.size()));
    }
    for (const auto& t : FTags) {
      d.insert(d.end(), t.second.begin(), t.second.end());
      while (d.size() % 4) d.push_back(0);
    }
    // The total size is known only after the last element is padded, so it is filled in at the
    // end.
    Set32(d, 0, static_cast<uint32_t>(d.size()));
    return d;
  }

  // Elements.
  static TBytes Xyz(double x, double y, double z) {
    TBytes b;
    Add(b, "XYZ ");
    Add32(b, 0);
    AddS15(b, x);
    AddS15(b, y);
    AddS15(b, z);
    return b;
  }
  // The count n is written without comparing it to entries. Readers take 0 as the identity, 1 as a
  // single gamma value and more as a sampled curve.
  static TBytes CurvCount(uint32_t n, const std::vector<uint16_t>& entries) {
    TBytes b;
    Add(b, "curv");
    Add32(b, 0);
    Add32(b, n);
    for (uint16_t e : entries) Add16(b, e);
    return b;
  }
  static TBytes CurvIdentity() { return CurvCount(0, {}); }
  // The gamma is stored in 1/256 steps: 2.2 * 256 = 563.2 becomes 563, which reads back as about
  // 2.199.
  static TBytes CurvGamma(double g) { return CurvCount(1, {static_cast<uint16_t>(std::lround(g * 256))}); }
  // Pass at least two values: a single one yields count 1, which means a gamma and not a table.
  static TBytes CurvTable(const std::vector<double>& values) {
    std::vector<uint16_t> e;
    for (double v : values) e.push_back(static_cast<uint16_t>(std::lround(v * 65535)));
    return CurvCount(static_cast<uint32_t>(e.size()), e);
  }
  static TBytes Para(uint16_t type, const std::vector<double>& params) {
    TBytes b;
    Add(b, "para");
    Add32(b, 0);
    Add16(b, type);
    Add16(b, 0);
    for (double p : params) AddS15(b, p);
    return b;
  }
  static TBytes Desc(const std::string& text) {
    TBytes b;
    Add(b, "desc");
    Add32(b, 0);
    Add32(b, static_cast<uint32_t>(text.size() + 1));
    Add(b, text);
    b.push_back(0);
    return b;
  }
  // "mft2" with two-entry identity input and output tables and an identity matrix; clut
  // holds grid^in * out values 0..1.
  static TBytes Mft2(uint8_t in, uint8_t out, uint8_t grid, const std::vector<double>& clut) {
    TBytes b;
    Add(b, "mft2");
    Add32(b, 0);
    b.push_back(in);
    b.push_back(out);
    b.push_back(grid);
    b.push_back(0);
    // The indexes 0, 4 and 8 are the diagonal of the 3 x 3 matrix.
    for (int i = 0; i < 9; ++i) AddS15(b, i % 4 == 0 ? 1.0 : 0.0);
    Add16(b, 2);
    Add16(b, 2);
    for (int i = 0; i < in; ++i) {
      Add16(b, 0);
      Add16(b, 65535);
    }
    for (double v : clut) Add16(b, static_cast<uint16_t>(std::lround(v * 65535)));
    for (int i = 0; i < out; ++i) {
      Add16(b, 0);
      Add16(b, 65535);
    }
    return b;
  }
  // "mAB " with a 16-bit CLUT (the same grid on every input) and identity B curves.
  static TBytes MAB(uint8_t in, uint8_t out, uint8_t grid, const std::vector<double>& clut) {
    TBytes b;
    Add(b, "mAB ");
    Add32(b, 0);
    b.push_back(in);
    b.push_back(out);
    Add16(b, 0);
    size_t offsets = b.size();
    // Five offset slots for B curves, matrix, M curves, CLUT and A curves, reserved as zero and
    // patched once a part's position is known. A slot left at 0 marks that part as absent.
    for (int i = 0; i < 5; ++i) Add32(b, 0);
    Set32(b, offsets, static_cast<uint32_t>(b.size()));  // B curves
    for (int i = 0; i < out; ++i) Append(b, CurvIdentity());
    Set32(b, offsets + 12, static_cast<uint32_t>(b.size()));  // CLUT
    // The grid field has 16 bytes whatever the input count; unused inputs get 0. The 2 after it
    // says that samples are two bytes wide, and three padding bytes follow.
    for (int i = 0; i < 16; ++i) b.push_back(i < in ? grid : 0);
    b.push_back(2);
    b.push_back(0);
    Add16(b, 0);
    for (double v : clut) Add16(b, static_cast<uint16_t>(std::lround(v * 65535)));
    while (b.size() % 4) b.push_back(0);
    return b;
  }

  static void Add(TBytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
  static void Append(TBytes& b, const TBytes& more) { b.insert(b.end(), more.begin(), more.end()); }
  static void Add16(TBytes& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
  }
  static void Add32(TBytes& b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
  }
  // Signed 16.16 fixed point: 1.0 becomes 0x00010000. The step through int32_t gives negatives
  // their two's complement form, so -0.5 becomes 0xFFFF8000.
  static void AddS15(TBytes& b, double v) { Add32(b, static_cast<uint32_t>(static_cast<int32_t>(std::lround(v * 65536)))); }
  // Overwrites four bytes that must already exist; the buffer does not grow.
  static void Set32(TBytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
  }

 private:
  static void Put(TBytes& b, size_t at, const std::string& s) {
    for (size_t i = 0; i < 4 && i < s.size(); ++i) b[at + i] = static_cast<uint8_t>(s[i]);
  }
  std::string FSpace, FPcs, FClass;
  uint8_t FVersion;
  uint32_t FSalt = 0;
  std::vector<std::pair<std::string, TBytes>> FTags;
};

// A matrix/TRC RGB profile with the D50-adapted sRGB colorants and a gamma of 2.2.
inline TBytes SRgbLikeProfile(uint32_t salt = 0) {
  return TIccBuilder("RGB ")
      .Salt(salt)
      .Tag("rXYZ", TIccBuilder::Xyz(0.4361, 0.2225, 0.0139))
      .Tag("gXYZ", TIccBuilder::Xyz(0.3851, 0.7169, 0.0971))
      .Tag("bXYZ", TIccBuilder::Xyz(0.1431, 0.0606, 0.7141))
      .Tag("rTRC", TIccBuilder::CurvGamma(2.2))
      .Tag("gTRC", TIccBuilder::CurvGamma(2.2))
      .Tag("bTRC", TIccBuilder::CurvGamma(2.2))
      .Build();
}

// A grey profile with a gamma 2.2 kTRC.
inline TBytes GrayProfile(uint32_t salt = 0) {
  return TIccBuilder("GRAY").Salt(salt).Tag("kTRC", TIccBuilder::CurvGamma(2.2)).Build();
}

// The system's copy of a profile file; empty when it is not installed.
inline TBytes SystemProfile(const std::string& path) {
  // Each failure reported as an Exception gives the empty result, not just an absent file.
  try {
    return ReadAllBytes(path);
  } catch (const Exception&) {
    return {};
  }
}

}  // namespace zef::test
