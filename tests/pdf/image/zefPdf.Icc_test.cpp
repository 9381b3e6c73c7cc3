/*
 * Checks ICC colour handling from raw bytes to finished colours: parsing a profile, evaluating and
 * inverting curves, converting to XYZ and sRGB, separating sRGB back into device values, and
 * sharing transforms through a cache. Most input is built in memory, often with forged bytes at
 * fixed offsets, while some tests read installed system profiles. On bad data the TpdfIccProfile
 * constructor throws a message where Load and PdfCachedIccTransform give null, so several tests
 * send the same bytes through more than one of them. The cache is shared by the whole process, so
 * its tests compare counters around a call and use profile seeds of their own.
 */
#include "pdf/image/zefPdf.Icc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <set>
#include <thread>

#include "tests/common/TestSupport.h"
#include "tests/pdf/IccFixtures.h"
#include "tests/pdf/LcmsOracle.h"

using zef::test::GrayProfile;
using zef::test::SRgbLikeProfile;
using zef::test::SystemProfile;
using zef::test::TIccBuilder;

namespace {

// Goes through the throwing constructor because Load turns the reason into null. An empty result
// means that the data parsed; an exception of another type is not caught here and fails the test.
std::string ParseError(const TBytes& data) {
  try {
    TpdfIccProfile p(data);
  } catch (const Exception& e) {
    return e.Message();
  }
  return "";
}

// Y equals the curve's output directly, so the curve tests can compare it with plain numbers. The
// profile must have one channel.
double GrayY(const TpdfIccProfile& p, double v) {
  const double in[1] = {v};
  return p.ToXYZ(in).Y;
}

}  // namespace

TEST(IccProfile, RejectsDataThatIsNoProfile) {
  TBytes good = GrayProfile();
  // The 128-byte header and the 4-byte tag count make 132 bytes, so 131 is one short of the
  // smallest readable profile.
  TBytes short131(good.begin(), good.begin() + 131);
  EXPECT_EQ(ParseError(short131), "Kein ICC-Profil.");
  EXPECT_EQ(TpdfIccProfile::Load(short131), nullptr);
  TBytes noSig = good;
  // Bytes 36 to 39 of an ICC header hold the fixed file signature; spoiling one of them is enough
  // for refusal.
  noSig[36] = 'x';
  EXPECT_EQ(ParseError(noSig), "Kein ICC-Profil.");
  EXPECT_EQ(TpdfIccProfile::Load(noSig), nullptr);
  // The unedited bytes parse, so the refusals above come from the cut and the changed byte alone.
  EXPECT_EQ(ParseError(good), "");
}

TEST(IccProfile, HeaderFieldsAndChannels) {
  // Signatures are four bytes long, so the trailing spaces in "RGB " and "Lab " count. The digit
  // in "2CLR" does not set the channel count: 3 is expected there.
  struct {
    const char* Space;
    int Channels;
  } cases[] = {{"GRAY", 1}, {"RGB ", 3}, {"CMYK", 4}, {"Lab ", 3}, {"2CLR", 3}};
  for (const auto& c : cases) {
    // The constructor accepts a profile without any tags. Demanding a usable conversion is left to
    // Load.
    TpdfIccProfile p(TIccBuilder(c.Space, "Lab ", "prtr", 4).Build());
    EXPECT_EQ(p.Channels(), c.Channels) << c.Space;
    EXPECT_EQ(p.ColorSpace(), c.Space);
    EXPECT_EQ(p.Pcs(), "Lab ");
    EXPECT_EQ(p.DeviceClass(), "prtr");
    EXPECT_EQ(p.Version(), 4);
  }
}

TEST(IccProfile, LoadNeedsAWayToThePcs) {
  // Only a PCS-to-device table: nothing converts device colours.
  TBytes onlyB2A = TIccBuilder("RGB ").Tag("B2A0", TIccBuilder::Mft2(3, 3, 2, std::vector<double>(24, 0.5))).Build();
  EXPECT_EQ(TpdfIccProfile::Load(onlyB2A), nullptr);
  // The cache answers null as well, so a caller sees one result for data that is broken and data
  // that cannot convert.
  EXPECT_EQ(PdfCachedIccTransform(onlyB2A), nullptr);

  auto gray = TpdfIccProfile::Load(GrayProfile());
  ASSERT_TRUE(gray);
  EXPECT_EQ(gray->Channels(), 1);
  EXPECT_TRUE(gray->HasGray());
}

TEST(IccProfile, CurveElements) {
  // Gives a pointer that is null when the curve does not parse, hence the ASSERT_TRUE before each
  // use.
  auto grayWith = [](const TBytes& curve) { return TpdfIccProfile::Load(TIccBuilder("GRAY").Tag("kTRC", curve).Build()); };
  auto identity = grayWith(TIccBuilder::CurvIdentity());
  ASSERT_TRUE(identity);
  EXPECT_DOUBLE_EQ(GrayY(*identity, 0.3), 0.3);

  // One entry: u8Fixed8 gamma, 563/256.
  auto gamma = grayWith(TIccBuilder::CurvCount(1, {563}));
  ASSERT_TRUE(gamma);
  // 563/256 is exactly 2.19921875, which allows the tight tolerance. Rounding the gamma to 2.2
  // would move the result by about 1e-4 and fail.
  EXPECT_NEAR(GrayY(*gamma, 0.5), std::pow(0.5, 2.19921875), 1e-12);

  // A sampled table interpolates linearly between its entries.
  auto table = grayWith(TIccBuilder::CurvTable({0, 0.2, 1}));
  ASSERT_TRUE(table);
  // Three entries sit at 0, 0.5 and 1, so 0.25 is halfway between the first two: (0 + 0.2) / 2 =
  // 0.1. Likewise 0.75 gives (0.2 + 1) / 2 = 0.6. The tolerance leaves room for storing entries in
  // 16 bits.
  EXPECT_NEAR(GrayY(*table, 0.25), 0.1, 1e-4);
  EXPECT_NEAR(GrayY(*table, 0.75), 0.6, 1e-4);

  // Function types 0 to 4 are defined for "para", so 5 is the first unknown one.
  EXPECT_EQ(ParseError(TIccBuilder("GRAY").Tag("kTRC", TIccBuilder::Para(5, {1})).Build()), "ICC: unbekannte para-Kurve.");
  TBytes bad = TIccBuilder::CurvIdentity();
  bad[0] = 'x';
  // The message repeats the signature found in the data, here "curv" with its first letter
  // changed.
  EXPECT_EQ(ParseError(TIccBuilder("GRAY").Tag("kTRC", bad).Build()), "ICC: Kurventyp xurv.");
  // A table count past the end of the data.
  EXPECT_EQ(ParseError(TIccBuilder("GRAY").Tag("kTRC", TIccBuilder::CurvCount(0x7FFFFFFF, {1, 2})).Build()),
            "ICC: unerwartetes Ende.");
}

TEST(IccCurve, ParametricFormulas) {
  const double x = 0.6;
  // Filled by hand without a profile. The object is reused, so ParaType and Params must be set as
  // a pair before each evaluation.
  TpdfIccCurve c;
  c.ParaType = 0;
  c.Params = {2.0};
  EXPECT_NEAR(c.Eval(x), 0.36, 1e-12);
  c.ParaType = 1;  // (a x + b)^g for x >= -b/a
  c.Params = {2.0, 1.0, -0.2};
  // 0.6 - 0.2 = 0.4, squared 0.16. The break lies at -b/a = 0.2, so 0.1 on the next check falls
  // below it and gives 0.
  EXPECT_NEAR(c.Eval(x), 0.16, 1e-12);
  EXPECT_EQ(c.Eval(0.1), 0);
  c.ParaType = 2;
  c.Params = {2.0, 1.0, -0.2, 0.1};
  // Type 2 adds c = 0.1 on both sides of the break: 0.16 + 0.1 above it, and c alone below it.
  EXPECT_NEAR(c.Eval(x), 0.26, 1e-12);
  EXPECT_NEAR(c.Eval(0.1), 0.1, 1e-12);
  c.ParaType = 3;  // the sRGB curve
  // The order is g, a, b, c, d. From d upwards the power part applies; below d the line c * x
  // does, which is why 0.02 gives 0.02 / 12.92.
  c.Params = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  EXPECT_NEAR(c.Eval(0.5), 0.214041, 1e-6);
  EXPECT_NEAR(c.Eval(0.02), 0.02 / 12.92, 1e-12);
  c.ParaType = 4;
  c.Params = {1.0, 0.5, 0.0, 2.0, 0.5, 0.1, 0.05};
  // The order is g, a, b, c, d, e, f. Above d = 0.5 the value is 0.5 * 0.8 + e = 0.5; below it, 2
  // * 0.2 + f = 0.45.
  EXPECT_NEAR(c.Eval(0.8), 0.5, 1e-12);
  EXPECT_NEAR(c.Eval(0.2), 0.45, 1e-12);
  // Results are clamped.
  c.Params = {1.0, 2.0, 0.0, 2.0, 0.0, 0.5, 0.0};
  // ParaType is still 4 here: 2 * 0.9 + 0.5 = 2.3, which is cut to 1.
  EXPECT_EQ(c.Eval(0.9), 1);
}

TEST(IccCurve, InverseByBisection) {
  TpdfIccCurve gamma;
  gamma.Gamma = 2;
  // Needs a direct inversion for a plain gamma. Forty halvings end on an odd multiple of 2^-41 and
  // so would miss 0.5 by far more than this comparison allows.
  EXPECT_DOUBLE_EQ(gamma.Inverse(0.25), 0.5);

  TpdfIccCurve table;
  table.Table = {0, 0.1, 0.5, 1};
  // The table rises strictly, so each value has one inverse. The ends 0 and 1 also come back as
  // midpoints close to them, not exactly, which the tolerance covers.
  for (double x : {0.0, 0.2, 0.5, 0.9, 1.0}) EXPECT_NEAR(table.Inverse(table.Eval(x)), x, 1e-11);
  // Exactly 40 halvings: the result is a midpoint of the 2^-40 grid.
  double r = table.Inverse(0.3) * std::ldexp(1.0, 41);
  EXPECT_EQ(r, std::floor(r));
  // Scaled by 2^41, the midpoint after 40 halvings is a whole, odd number. One halving fewer would
  // make it even, one more would leave a fraction of one half.
  EXPECT_NE(std::fmod(r, 2.0), 0.0);

  TpdfIccCurve falling;
  falling.Table = {1, 0};
  // On a falling curve the search has to turn its comparison round: 1 - x = 0.25 gives x = 0.75.
  EXPECT_NEAR(falling.Inverse(0.25), 0.75, 1e-11);
}

TEST(IccProfile, MatrixWinsOverTablesForRgb) {
  TBytes data = TIccBuilder("RGB ")
                    .Tag("A2B0", TIccBuilder::Mft2(3, 3, 2, std::vector<double>(24, 0.25)))
                    .Tag("rXYZ", TIccBuilder::Xyz(0.5, 0.25, 0.0))
                    .Tag("gXYZ", TIccBuilder::Xyz(0.25, 0.5, 0.25))
                    .Tag("bXYZ", TIccBuilder::Xyz(0.0, 0.25, 0.5))
                    .Tag("rTRC", TIccBuilder::CurvIdentity())
                    .Tag("gTRC", TIccBuilder::CurvIdentity())
                    .Tag("bTRC", TIccBuilder::CurvIdentity())
                    .Build();
  TpdfIccProfile p(data);
  ASSERT_TRUE(p.HasMatrixTrc());
  // Both routes are present, so the values below show which one ToXYZ prefers.
  ASSERT_TRUE(p.A2B());
  const double in[3] = {1, 0, 0};
  TpdfXYZ xyz = p.ToXYZ(in);
  // Full red with identity curves picks out the rXYZ column, 0.5, 0.25, 0. The table holds 0.25 in
  // every cell and cannot give these three values.
  EXPECT_NEAR(xyz.X, 0.5, 1e-4);
  EXPECT_NEAR(xyz.Y, 0.25, 1e-4);
  EXPECT_NEAR(xyz.Z, 0.0, 1e-4);
}

TEST(IccProfile, TagsPastTheEndCountAsMissing) {
  TBytes data = SRgbLikeProfile();
  TpdfIccProfile whole(data);
  EXPECT_TRUE(whole.HasMatrixTrc());
  // Point the bTRC entry (the sixth) past the end: the matrix path turns off.
  TIccBuilder::Set32(data, 132 + 12 * 5 + 4, static_cast<uint32_t>(data.size() - 4));
  // A tag entry is 12 bytes: signature, offset, size. The forged offset still lies inside the
  // data, four bytes before its end, so the entry is recognised as bad only when its size is added
  // to the offset.
  TpdfIccProfile damaged(data);
  EXPECT_FALSE(damaged.HasMatrixTrc());
  // Losing one of the six matrix tags closes this profile's only route, so Load refuses it
  // although the constructor does not throw.
  EXPECT_EQ(TpdfIccProfile::Load(data), nullptr);

  // A tag table that claims far more entries than the data holds.
  TBytes huge = GrayProfile();
  TIccBuilder::Set32(huge, 128, 0x7FFFFFFF);
  EXPECT_NO_THROW(TpdfIccProfile p(huge));
  auto p = TpdfIccProfile::Load(huge);
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->HasGray());
  TIccBuilder::Set32(huge, 132 + 4, 0xFFFFFFF0);  // a negative offset
  // The forged entry is the curve tag itself; counted as missing, it leaves no grey route.
  EXPECT_EQ(TpdfIccProfile::Load(huge), nullptr);
}

TEST(IccProfile, HostileTableSizes) {
  // A grid whose size overflows, and grids that promise more entries than the data holds.
  for (uint8_t grid : {255, 200, 17}) {
    // No samples are supplied. 17^8 * 15 is about 1.05e11, which fits in 64 bits but not in the
    // data; 255^8 * 15 is past 2^64, so a wrapped product could look small.
    TBytes lut = TIccBuilder::Mft2(8, 15, grid, {});
    EXPECT_EQ(TpdfIccProfile::Load(TIccBuilder("CMYK", "Lab ", "prtr").Tag("A2B0", lut).Build()), nullptr) << int(grid);
  }
  // Zero channels and more than fifteen outputs.
  EXPECT_EQ(ParseError(TIccBuilder("RGB ").Tag("A2B0", TIccBuilder::Mft2(0, 3, 2, {})).Build()),
            "ICC: ungültige Kanalzahl.");
  EXPECT_EQ(ParseError(TIccBuilder("RGB ").Tag("A2B0", TIccBuilder::Mft2(3, 16, 2, {})).Build()),
            "ICC: ungültige Kanalzahl.");
  TBytes unknown = TIccBuilder::Mft2(3, 3, 2, std::vector<double>(24, 0));
  // Byte 3 is the last letter of the type signature, which the message repeats as "mft9".
  unknown[3] = '9';
  EXPECT_EQ(ParseError(TIccBuilder("RGB ").Tag("A2B0", unknown).Build()), "ICC: LUT-Typ mft9.");
}

TEST(IccProfile, SizesAtTheWrapPointsAreRefused) {
  // The grey profile's one tag entry (kTRC) with a forged offset and size.
  const auto grayEntry = [](uint32_t offset, uint32_t size) {
    // The tag table starts at 132, so the first entry has its signature at 132, its offset at 136
    // and its size at 140.
    TBytes d = GrayProfile();
    TIccBuilder::Set32(d, 136, offset);
    TIccBuilder::Set32(d, 140, size);
    return d;
  };
  const auto grayCurve = [](TBytes curve) { return TIccBuilder("GRAY").Tag("kTRC", std::move(curve)).Build(); };
  // A 2-point "mAB " table, three in and three out, with one field forged: the five element
  // offsets sit at 12..31, its CLUT's grid bytes and precision behind the CLUT offset.
  const auto mab = [](const std::function<void(TBytes&, size_t)>& forge, uint8_t in = 3, uint8_t out = 3) {
    // A 2-point grid has 2^in nodes with out values each: 8 * 3 = 24 for three in and three out,
    // 256 * 15 = 3840 for eight in and fifteen out.
    TBytes lut = TIccBuilder::MAB(in, out, 2, std::vector<double>((size_t(1) << in) * out, 0.5));
    // Read big-endian before forge runs, so a forge that overwrites the CLUT offset does not
    // change the position it is given. Widening each byte to size_t first keeps the shift by 24
    // out of signed int.
    const size_t clut = (size_t(lut[24]) << 24) | (size_t(lut[25]) << 16) | (size_t(lut[26]) << 8) | lut[27];
    forge(lut, clut);
    return TIccBuilder("RGB ", "Lab ").Tag("A2B0", lut).Build();
  };
  const auto mft2 = [](uint8_t in, uint8_t out, uint8_t grid, uint16_t inEntries) {
    TBytes lut = TIccBuilder::Mft2(in, out, grid, {});
    // Bytes 48 and 49 of an "mft2" element hold the number of entries per input table, high byte
    // first.
    lut[48] = uint8_t(inEntries >> 8);
    lut[49] = uint8_t(inEntries);
    return TIccBuilder("CMYK", "Lab ", "prtr").Tag("A2B0", lut).Build();
  };
  struct TCase {
    const char* Name;
    TBytes Data;
  };
  // In 32-bit arithmetic many of these collapse to small numbers: 2^31 + 2^31 is 0, 132 + (2^32 -
  // 1) is 131, and 2^31 entries of two bytes take 0 bytes. Bounds checks must therefore work in a
  // wider type or by subtraction.
  const TCase cases[] = {
      {"tag at 2^31, 2^31 long", grayEntry(0x80000000u, 0x80000000u)},
      {"tag at 2^32 - 1", grayEntry(0xFFFFFFFFu, 1)},
      {"tag 2^32 - 1 long", grayEntry(132, 0xFFFFFFFFu)},
      {"tag at and long 2^32 - 1", grayEntry(0xFFFFFFFFu, 0xFFFFFFFFu)},
      {"curve of 2^31 entries", grayCurve(TIccBuilder::CurvCount(0x80000000u, {1, 2}))},
      {"curve of 2^32 - 1 entries", grayCurve(TIccBuilder::CurvCount(0xFFFFFFFFu, {1, 2}))},
      {"mAB B curves at 2^31", mab([](TBytes& b, size_t) { TIccBuilder::Set32(b, 12, 0x80000000u); })},
      {"mAB CLUT at 2^32 - 1", mab([](TBytes& b, size_t) { TIccBuilder::Set32(b, 24, 0xFFFFFFFFu); })},
      {"mAB matrix at 2^32 - 4", mab([](TBytes& b, size_t) { TIccBuilder::Set32(b, 16, 0xFFFFFFFCu); })},
      {"mAB 255 inputs", mab([](TBytes& b, size_t) { b[8] = 255; })},
      {"mAB 255 outputs", mab([](TBytes& b, size_t) { b[9] = 255; })},
      {"mAB CLUT precision 0", mab([](TBytes& b, size_t c) { b[c + 16] = 0; })},
      {"mAB CLUT precision 64", mab([](TBytes& b, size_t c) { b[c + 16] = 64; })},
      // 255^4 x 3 x 2 bytes is past 2^32; 255^8 x 15 is past 2^63.
      {"mAB grid 255^4", mab([](TBytes& b, size_t c) { std::fill_n(b.begin() + long(c), 4, 255); }, 4, 3)},
      {"mAB grid 255^8 x 15", mab([](TBytes& b, size_t c) { std::fill_n(b.begin() + long(c), 8, 255); }, 8, 15)},
      {"mft2 grid 255^4 x 15", mft2(4, 15, 255, 2)},
      {"mft2 8 x 65535 input entries", mft2(8, 3, 2, 65535)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(TpdfIccProfile::Load(c.Data), nullptr);
    // A refused profile must come back from the cache as null too; an exception escaping here
    // would fail the test.
    EXPECT_EQ(PdfCachedIccTransform(c.Data), nullptr);
  }
  // Null does not tell which check refused the data, so the message is pinned for two of the rows'
  // kinds.
  EXPECT_EQ(ParseError(mab([](TBytes& b, size_t c) { b[c + 16] = 64; })), "ICC: ungültige Genauigkeit.");
  EXPECT_EQ(ParseError(grayCurve(TIccBuilder::CurvCount(0xFFFFFFFFu, {}))), "ICC: unerwartetes Ende.");

  // A tag count of 2^32 - 1 reads the entries that the data holds.
  TBytes manyTags = GrayProfile();
  TIccBuilder::Set32(manyTags, 128, 0xFFFFFFFFu);
  // Taken as a signed number this count would be -1 and no tag would be read, so finding the curve
  // also rules that out.
  auto p = TpdfIccProfile::Load(manyTags);
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->HasGray());

  // Text lengths and offsets at 2^32 - 1: no description.
  TBytes desc = TIccBuilder::Desc("Grau");
  // Byte 8 of a "desc" element is where its text length starts.
  TIccBuilder::Set32(desc, 8, 0xFFFFFFFFu);
  TBytes mluc;
  TIccBuilder::Add(mluc, "mluc");
  for (uint32_t v : {0u, 1u, 12u, 0x64654445u, 0xFFFFFFFEu, 0xFFFFFFFFu}) TIccBuilder::Add32(mluc, v);
  // The curve stays valid in both profiles, so a damaged description must end as an empty string
  // and not as a failed parse.
  for (const TBytes& text : {desc, mluc})
    EXPECT_EQ(TpdfIccProfile(TIccBuilder("GRAY").Tag("kTRC", TIccBuilder::CurvGamma(2.2)).Tag("desc", text).Build())
                  .Description(),
              "");
}

TEST(IccProfile, LegacyLabDecoding) {
  // One-input "mft2" over a Lab PCS whose table always gives L 100, a 0, b 0.
  std::vector<double> white = {65280 / 65535.0, 32768 / 65535.0, 32768 / 65535.0};
  // Both grid points hold the same white, so interpolation returns it for any input. The older
  // 16-bit Lab form writes L 100 as 65280 and a or b 0 as 32768.
  std::vector<double> clut = white;
  clut.insert(clut.end(), white.begin(), white.end());
  TpdfIccProfile p(TIccBuilder("GRAY", "Lab ").Tag("A2B0", TIccBuilder::Mft2(1, 3, 2, clut)).Build());
  ASSERT_TRUE(p.A2B() && p.A2B()->LegacyLab);
  const double in[1] = {0.3};
  TpdfXYZ xyz = p.ToXYZ(in);
  // L 100 with a and b 0 is the D50 white, 0.9642, 1, 0.8249. Scaling by 65535 instead would read
  // 65280 as about L 99.6 and miss Y by far more than 1e-9.
  EXPECT_NEAR(xyz.X, 0.9642, 1e-9);
  EXPECT_NEAR(xyz.Y, 1.0, 1e-9);
  EXPECT_NEAR(xyz.Z, 0.8249, 1e-9);
}

TEST(IccProfile, NoWayToThePcsRaises) {
  // Matrix tags on a CMYK profile load, but the matrix path serves RGB only.
  TBytes data = TIccBuilder("CMYK")
                    .Tag("rXYZ", TIccBuilder::Xyz(0.4, 0.2, 0))
                    .Tag("gXYZ", TIccBuilder::Xyz(0.4, 0.7, 0.1))
                    .Tag("bXYZ", TIccBuilder::Xyz(0.1, 0.1, 0.7))
                    .Tag("rTRC", TIccBuilder::CurvIdentity())
                    .Tag("gTRC", TIccBuilder::CurvIdentity())
                    .Tag("bTRC", TIccBuilder::CurvIdentity())
                    .Build();
  auto p = TpdfIccProfile::Load(data);
  // Load is satisfied by the presence of the matrix tags; the mismatch with four channels shows up
  // on conversion.
  ASSERT_TRUE(p);
  const double in[4] = {0, 0, 0, 0};
  try {
    p->ToXYZ(in);
    // Reached when ToXYZ returns normally, which would otherwise let the test pass without
    // checking the message.
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "ICC: keine Umrechnung zum Verbindungsraum.");
  }
  EXPECT_FALSE(p->CanFromXYZ());
  std::vector<double> out;
  // The reverse direction reports a missing route through its return value, while ToXYZ throws.
  EXPECT_FALSE(p->FromXYZ({0.5, 0.5, 0.5}, out));
  // The cache stores such bytes as unusable instead of failing.
  EXPECT_EQ(PdfCachedIccTransform(data), nullptr);
}

TEST(IccProfile, SRgbLikeAndDescription) {
  EXPECT_TRUE(TpdfIccProfile(SRgbLikeProfile()).IsSRgbLike());
  // This profile has no description, as checked below, so the verdict cannot rest on its name.
  // Gamma 2.2 is near enough to the sRGB curve, the linear one that follows is not.
  EXPECT_TRUE(TpdfIccProfile(GrayProfile()).IsSRgbLike());
  TBytes linear = TIccBuilder("GRAY").Tag("kTRC", TIccBuilder::CurvIdentity()).Tag("desc", TIccBuilder::Desc("Lineares Grau")).Build();
  TpdfIccProfile lin(linear);
  EXPECT_FALSE(lin.IsSRgbLike());
  EXPECT_EQ(lin.Description(), "Lineares Grau");
  EXPECT_EQ(TpdfIccProfile(GrayProfile()).Description(), "");

  // Stands after the in-memory checks, so those have already run when the system files are asked
  // for.
  ZEF_REQUIRE_FILES("/usr/share/color/icc/sRGB.icc", "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc",
                    "/usr/share/color/icc/ghostscript/default_cmyk.icc");
  TBytes srgb = SystemProfile("/usr/share/color/icc/sRGB.icc");
  TBytes adobe = SystemProfile("/usr/share/color/icc/compatibleWithAdobeRGB1998.icc");
  TBytes swop = SystemProfile("/usr/share/color/icc/ghostscript/default_cmyk.icc");
  EXPECT_TRUE(TpdfIccProfile(srgb).IsSRgbLike());
  EXPECT_FALSE(TpdfIccProfile(adobe).IsSRgbLike());
  EXPECT_FALSE(TpdfIccProfile(swop).IsSRgbLike());  // tables only
  EXPECT_EQ(TpdfIccProfile(swop).Description(), "Artifex CMYK SWOP Profile");
  EXPECT_FALSE(TpdfIccProfile(srgb).Description().empty());
}

// ---------------------------------------------------------------------------------------
// Transforms

TEST(IccTransform, GrayInterpolatesBetweenGridPoints) {
  TpdfIccTransform t(TpdfIccProfile::Load(GrayProfile()));
  // The lookups below index points 127 and 128, so a wrong grid size has to stop the test here.
  ASSERT_EQ(t.Grid(), 256);
  ASSERT_EQ(t.Table().size(), 256u * 3);
  const double in[1] = {0.5};
  double r, g, b;
  t.ToSRGB(in, r, g, b);
  // 0.5 lies at 127.5 of 0..255: halfway between points 127 and 128.
  const auto& tab = t.Table();
  EXPECT_NEAR(r, (tab[127 * 3] + tab[128 * 3]) / 2.0, 1e-7);
  EXPECT_NEAR(g, (tab[127 * 3 + 1] + tab[128 * 3 + 1]) / 2.0, 1e-7);
  EXPECT_NEAR(b, (tab[127 * 3 + 2] + tab[128 * 3 + 2]) / 2.0, 1e-7);
  // Gamma 2.2 grey is close to sRGB grey.
  EXPECT_NEAR(r, 0.5, 0.02);
}

TEST(IccTransform, PaperWhiteSnapsOnlyWhenLight) {
  // A CMYK profile whose tables give a fixed colour everywhere except at (0,0,0,0).
  auto profile = [](double r, double g, double b) {
    // The wanted sRGB colour goes in as XYZ, because the profile's tables deliver XYZ.
    TpdfXYZ w = PdfSRgbToXyz(r, g, b);
    std::vector<double> clut;
    for (int i = 0; i < 16; ++i) {
      TpdfXYZ c = i == 0 ? w : TpdfXYZ{0.2, 0.2, 0.2};
      // A 16-bit XYZ table stores 1.0 as 32768/65535, so 0.2 is written as about 0.1.
      for (double v : {c.X, c.Y, c.Z}) clut.push_back(v * 32768 / 65535);
    }
    return TIccBuilder("CMYK", "XYZ ", "prtr", 4).Tag("A2B0", TIccBuilder::MAB(4, 3, 2, clut)).Build();
  };
  TpdfIccTransform light(TpdfIccProfile::Load(profile(0.95, 0.96, 0.97)));
  // Exactly 1 is required in all three channels, although the profile gives 0.95, 0.96 and 0.97.
  EXPECT_EQ(light.Table()[0], 1.0f);
  EXPECT_EQ(light.Table()[1], 1.0f);
  EXPECT_EQ(light.Table()[2], 1.0f);
  TpdfIccTransform dark(TpdfIccProfile::Load(profile(0.79, 0.95, 0.95)));
  // Red at 0.79 is enough to stop the snap for all channels, even with green and blue at 0.95.
  EXPECT_NEAR(dark.Table()[0], 0.79, 0.005);
  EXPECT_NEAR(dark.Table()[1], 0.95, 0.005);
  EXPECT_EQ(dark.Grid(), 17);
  // Four inputs at 17 points each make 17^4 = 83521 nodes with three floats per node.
  EXPECT_EQ(dark.Table().size(), 83521u * 3);
}

TEST(IccTransform, RowConversionMatchesSingleColours) {
  // A CMYK and an RGB profile: each has a row path of its own.
  for (const char* file : {"/usr/share/color/icc/ghostscript/default_cmyk.icc",
                           "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc"}) {
    SCOPED_TRACE(file);
    ZEF_REQUIRE_FILES(file);
    auto t = PdfCachedIccTransform(SystemProfile(file));
    ASSERT_TRUE(t);
    const size_t n = static_cast<size_t>(t->Channels());
    const uint8_t all[] = {0, 0, 0, 0, 255, 0, 0, 0, 10, 200, 30, 77, 128, 128, 128, 128, 255, 255, 255, 255, 3, 250, 129, 64};
    TBytes px;
    // Takes the first n bytes of each group of four, so for RGB the fourth byte is dropped: 10,
    // 200, 30, 77 becomes 10, 200, 30.
    for (size_t i = 0; i + 3 < sizeof all; i += 4) px.insert(px.end(), all + i, all + i + n);
    const size_t count = px.size() / n;
    std::vector<uint8_t> rgb(count * 3);
    t->ToSRGBRow8(px.data(), rgb.data(), count);
    for (size_t i = 0; i < count; ++i) {
      double in[4] = {};
      for (size_t k = 0; k < n; ++k) in[k] = px[i * n + k] / 255.0;
      double r, g, b;
      t->ToSRGB(std::span<const double>(in, n), r, g, b);
      // Equality without tolerance: the row path must round to the nearest level just as clamping
      // and lround do here. A shortcut that differs by one level fails.
      EXPECT_EQ(rgb[3 * i], std::lround(std::clamp(r, 0.0, 1.0) * 255)) << i;
      EXPECT_EQ(rgb[3 * i + 1], std::lround(std::clamp(g, 0.0, 1.0) * 255)) << i;
      EXPECT_EQ(rgb[3 * i + 2], std::lround(std::clamp(b, 0.0, 1.0) * 255)) << i;
    }
  }
}

// The independent check: device colours through real profiles agree with LittleCMS.
TEST(IccTransform, AgreesWithLittleCms) {
  struct TCase {
    const char* Path;
    cmsUInt32Number Format;
    int Channels;
  } profiles[] = {
      {"/usr/share/color/icc/sRGB.icc", TYPE_RGB_DBL, 3},
      {"/usr/share/color/icc/compatibleWithAdobeRGB1998.icc", TYPE_RGB_DBL, 3},
      {"/usr/share/color/icc/Gray.icc", TYPE_GRAY_DBL, 1},
      {"/usr/share/color/icc/ghostscript/default_cmyk.icc", TYPE_CMYK_DBL, 4},
      {"/usr/share/color/icc/ghostscript/default_gray.icc", TYPE_GRAY_DBL, 1},
  };
  const double samples[][4] = {{0.1, 0.2, 0.3, 0.0},  {0.9, 0.5, 0.1, 0.2},  {0.33, 0.66, 0.99, 0.5},
                               {1.0, 0.0, 0.0, 0.0},  {0.0, 1.0, 0.0, 0.0},  {0.0, 0.0, 1.0, 0.0},
                               {0.5, 0.5, 0.5, 0.5},  {0.25, 0.8, 0.6, 0.1}, {0.0, 0.0, 0.0, 1.0},
                               {0.75, 0.1, 0.45, 0.05}};
  // All files are asked for before the first comparison, so no profile is compared until the whole
  // list has been gone through.
  for (const TCase& c : profiles) ZEF_REQUIRE_FILES(c.Path);
  for (const TCase& c : profiles) {
    TBytes data = SystemProfile(c.Path);
    auto t = PdfCachedIccTransform(data);
    ASSERT_TRUE(t) << c.Path;
    ASSERT_EQ(t->Channels(), c.Channels);
    zef::test::TLcmsToSRgb lcms(data, c.Format);
    ASSERT_TRUE(lcms.Ok()) << c.Path;
    for (const auto& s : samples) {
      double in[4], lin[4];
      for (int i = 0; i < 4; ++i) {
        in[i] = s[i];
        // LittleCMS takes CMYK doubles as ink percentages, so 0.25 goes in as 25, while RGB and
        // grey stay in 0..1.
        lin[i] = c.Channels == 4 ? s[i] * 100 : s[i];
      }
      double r, g, b;
      t->ToSRGB(std::span<const double>(in, c.Channels), r, g, b);
      auto want = lcms.Convert(lin);
      // The tolerance is two levels of 255, as the two engines interpolate and round in their own
      // ways.
      EXPECT_NEAR(r * 255, want[0] * 255, 2.0) << c.Path << " " << s[0] << " " << s[1] << " " << s[2] << " " << s[3];
      EXPECT_NEAR(g * 255, want[1] * 255, 2.0) << c.Path << " " << s[0] << " " << s[1] << " " << s[2] << " " << s[3];
      EXPECT_NEAR(b * 255, want[2] * 255, 2.0) << c.Path << " " << s[0] << " " << s[1] << " " << s[2] << " " << s[3];
    }
  }
}

TEST(IccReverse, SeparatesAndRoundTrips) {
  TpdfIccReverse rgb(TpdfIccProfile::Load(SRgbLikeProfile()));
  ASSERT_EQ(rgb.Channels(), 3);
  for (double v : {0.0, 0.2, 0.55, 1.0}) {
    double out[3];
    rgb.FromSRGB(v, 0.5, 1 - v, out);
    // Red and blue run in opposite directions and never meet at these samples, so swapped channels
    // would show up despite the tolerance of 0.03.
    EXPECT_NEAR(out[0], v, 0.03);
    EXPECT_NEAR(out[1], 0.5, 0.03);
    EXPECT_NEAR(out[2], 1 - v, 0.03);
  }

  try {
    // This profile has a device-to-PCS table only, 2^4 * 3 = 48 values. The constructor must
    // refuse it at once, before any colour is asked for.
    TpdfIccReverse none(TpdfIccProfile::Load(TIccBuilder("CMYK", "Lab ", "prtr")
                                                 .Tag("A2B0", TIccBuilder::Mft2(4, 3, 2, std::vector<double>(48, 0.5)))
                                                 .Build()));
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "ICC: Profil ohne Rückrichtung.");
  }

  ZEF_REQUIRE_FILES("/usr/share/color/icc/ghostscript/default_cmyk.icc");
  TBytes swop = SystemProfile("/usr/share/color/icc/ghostscript/default_cmyk.icc");
  auto profile = TpdfIccProfile::Load(swop);
  // Checked before the move below, which leaves this pointer empty.
  ASSERT_TRUE(profile && profile->CanFromXYZ());
  TpdfIccReverse cmyk(std::move(profile));
  double out[4];
  cmyk.FromSRGB(1, 1, 1, out);
  EXPECT_EQ(out[0] + out[1] + out[2] + out[3], 0.0);  // white puts no ink down
  cmyk.FromSRGB(0, 0.68, 0.94, out);                    // a process cyan
  EXPECT_GT(out[0], 0.6);
  EXPECT_LT(out[1], 0.2);
}

// ---------------------------------------------------------------------------------------
// The cache

TEST(IccCache, SameBytesShareOneTransform) {
  TBytes data = GrayProfile(7001);
  auto a = PdfCachedIccTransform(data);
  auto b = PdfCachedIccTransform(data);
  ASSERT_TRUE(a);
  // Compares addresses: the second call must return the stored object, not an equal copy.
  EXPECT_EQ(a.get(), b.get());

  const std::string text = "no profile at all";
  TBytes junk(text.begin(), text.end());
  // Earlier tests have built transforms too, so the counter is compared with its value at this
  // point.
  size_t builds = zef::pdf::detail::IccCacheBuilds();
  EXPECT_EQ(PdfCachedIccTransform(junk), nullptr);
  EXPECT_EQ(PdfCachedIccTransform(junk), nullptr);
  // The failure itself is stored, so the second lookup of the same junk does not parse again.
  EXPECT_EQ(zef::pdf::detail::IccCacheBuilds(), builds + 1);  // parsed once
}

TEST(IccCache, KeyIsHashAndLength) {
  TBytes a = GrayProfile(1), b = GrayProfile(2);
  ASSERT_EQ(a.size(), b.size());
  std::string ka = zef::pdf::detail::IccCacheKey(a), kb = zef::pdf::detail::IccCacheKey(b);
  // The key is 16 upper-case hex digits, a dash, and the length in decimal. Equal lengths give
  // equal tails, so these two profiles are told apart by the hash.
  EXPECT_EQ(ka.substr(16), "-" + std::to_string(a.size()));
  EXPECT_EQ(ka.find_first_not_of("0123456789ABCDEF"), 16u);
  EXPECT_NE(ka.substr(0, 16), kb.substr(0, 16));
  EXPECT_EQ(ka.substr(16), kb.substr(16));
  // FNV-1a of no bytes is the offset basis.
  EXPECT_EQ(zef::pdf::detail::IccCacheKey({}), "CBF29CE484222325-0");
}

TEST(IccCache, EmptiesItselfPastSixtyFourAndKeepsHandedOutTransforms) {
  auto held = PdfCachedIccTransform(GrayProfile(9000));
  ASSERT_TRUE(held);
  int drops = 0;
  for (uint32_t i = 0; i < 140; ++i) {
    // The starting count depends on what ran before, so each step is judged against the count just
    // before it.
    size_t before = zef::pdf::detail::IccCacheCount();
    ASSERT_TRUE(PdfCachedIccTransform(GrayProfile(10000 + i)));
    size_t after = zef::pdf::detail::IccCacheCount();
    if (before > 64) {
      EXPECT_EQ(after, 1u);  // emptied, then the new one stored alone
      ++drops;
    } else {
      EXPECT_EQ(after, before + 1);  // the 65th is still stored without emptying
    }
  }
  // From a count of 1 it takes 64 additions to reach 65, and the next one empties the cache. A
  // full round is 65 additions, so 140 contain at least two drops from any starting count.
  EXPECT_GE(drops, 2);
  // The cache let go of it long ago; its users still hold a working transform.
  const double in[1] = {1.0};
  double r, g, b;
  held->ToSRGB(in, r, g, b);
  EXPECT_EQ(r, 1.0);
  // A fresh object is built after the drop. Since held keeps the old one alive, its address cannot
  // have been reused.
  EXPECT_NE(PdfCachedIccTransform(GrayProfile(9000)).get(), held.get());
}

TEST(IccCache, ThreadsAskingTogetherGetOneTransform) {
  TBytes data = SRgbLikeProfile(4242);
  // Sized up front so that each thread writes to its own slot and the vector needs no lock.
  std::vector<std::shared_ptr<const TpdfIccTransform>> got(8);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      ++ready;
      // Spins until all eight threads have arrived, so that their lookups overlap while the
      // profile is not yet stored.
      while (ready < 8) {
      }
      got[i] = PdfCachedIccTransform(data);
    });
  // Joining first makes the writes to got visible to this thread.
  for (auto& t : threads) t.join();
  std::set<const TpdfIccTransform*> distinct;
  for (auto& g : got) distinct.insert(g.get());
  EXPECT_EQ(distinct.size(), 1u);
  // Eight null results would also count as one distinct pointer, so null is ruled out separately.
  EXPECT_NE(*distinct.begin(), nullptr);
}
