/*
 * Builds PDF functions, colour spaces and ICC profiles from object text or raw bytes and compares
 * what they evaluate to with numbers worked out by hand. The helpers chain: text becomes an
 * object, an object becomes a function or colour space, and the result is asked for values, RGB or
 * ink amounts. The document pointer is null in most tests; those about objects that refer to
 * themselves create a real document, because references need object numbers. Plate mode is state
 * kept per thread, so the test that begins it also has to end it. CMYK expectations reuse the grid
 * points of PdfCmykTable.
 */
#include "pdf/image/zefPdf.Color.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Matrix3.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/core/zefPdf.Parser.h"
#include "pdf/image/zefPdf.CmykTable.h"
#include "pdf/image/zefPdf.Icc.h"
#include "tests/common/TestSupport.h"
#include "tests/pdf/IccFixtures.h"
#include "tests/pdf/LcmsOracle.h"

using zef::test::TIccBuilder;

namespace {

using V = std::vector<double>;

// Makes one ParseObject call at offset 0. The byte buffer dies on return, so the returned object
// must not point into it.
TpdfObjectPtr Obj(std::string_view text) {
  TBytes b(text.begin(), text.end());
  TpdfParser p(b, 0);
  return p.ParseObject();
}

// Moves ownership into a pointer of the concrete type. A wrong kind is only recorded as a failure
// and the cast still goes ahead, so pass text that is known to parse to T.
template <typename T>
std::unique_ptr<T> As(TpdfObjectPtr o) {
  EXPECT_TRUE(o && o->Kind() == T::kKind);
  return std::unique_ptr<T>(static_cast<T*>(o.release()));
}

// The dictionary text carries no /Length in these tests; the data is handed over separately,
// exactly as given.
std::unique_ptr<TpdfStream> Stream(std::string_view dict, const TBytes& data) {
  return std::make_unique<TpdfStream>(As<TpdfDict>(Obj(dict)), data);
}
// A plain literal turned into a string_view ends at its first zero byte. Data with embedded zeros
// therefore has to arrive as std::string(literal, count), as the sampled function tests do.
std::unique_ptr<TpdfStream> Stream(std::string_view dict, std::string_view data) {
  return Stream(dict, TBytes(data.begin(), data.end()));
}

// The parsed object is a temporary that is destroyed when the statement ends, so a loaded function
// must own whatever it needs later.
std::unique_ptr<TpdfFunction> Fn(std::string_view text) { return TpdfFunction::Load(nullptr, Obj(text).get()); }
// Wraps the data in a stream, the form that sampled (type 0) and calculator (type 4) functions
// need; as plain dictionaries both are expected to load as null.
std::unique_ptr<TpdfFunction> Fn(std::string_view dict, std::string_view data) {
  return TpdfFunction::Load(nullptr, Stream(dict, data).get());
}
// One input and, by default, one output, with bounds wide enough not to clamp the results tested.
// A program with several results has to pass one Range pair for each, since the pairs set the
// number of outputs.
std::unique_ptr<TpdfFunction> Calc(std::string_view program, std::string_view ranges = "[-1000000 1000000]") {
  return Fn("<< /FunctionType 4 /Domain [-1000000 1000000] /Range " + std::string(ranges) + " >>", program);
}

// The object is gone once this returns, so the colour space cannot rely on it. The resources are
// only lent by the caller.
std::unique_ptr<TpdfColorSpace> Cs(std::string_view text, TpdfDict* resources = nullptr) {
  TpdfObjectPtr o = Obj(text);
  return TpdfColorSpace::Load(nullptr, o.get(), resources);
}

// The tolerance applies to each channel. Passing 0 demands exact equality, which the Lab white
// tests use to prove clamping to 1.
void ExpectRgb(const TpdfRGB& c, double r, double g, double b, double tol = 1e-9) {
  EXPECT_NEAR(c.R, r, tol);
  EXPECT_NEAR(c.G, g, tol);
  EXPECT_NEAR(c.B, b, tol);
}

// A CMYK output profile through a 2-point "mAB " table: paper white at (0,0,0,0),
// darker with every ink.
TBytes CmykProfile() {
  std::vector<double> clut;
  for (int i = 0; i < 16; ++i) {
    // Bit 3 of the index is the first ink and bit 0 is black, which counts double. Index 8 gives
    // ink 1 and y 0.7, index 1 gives ink 2 and y 0.4, and index 15 gives ink 5, where the floor of
    // 0.02 takes over.
    const double ink = ((i >> 3) & 1) + ((i >> 2) & 1) + ((i >> 1) & 1) + 2 * (i & 1);
    const double y = std::max(0.02, 1 - 0.3 * ink);
    // Scales the D50 white by y, then into the ICC 16-bit XYZ encoding, where 1.0 is stored as
    // 32768 of 65535. Every grid point adds three values, 48 in all.
    for (double v : {0.9642 * y, y, 0.8249 * y}) clut.push_back(v * 32768 / 65535);
  }
  // Only the device-to-XYZ direction is present. The ink test for output profiles relies on this
  // to get a profile that cannot convert back.
  return TIccBuilder("CMYK", "XYZ ", "prtr", 4).Tag("A2B0", TIccBuilder::MAB(4, 3, 2, clut)).Build();
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Functions

TEST(PdfFunction, StitchingBoundBelongsToTheRight) {
  auto f = Fn(
      "<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0.3 1] /Functions ["
      "<< /FunctionType 2 /C0 [5] /C1 [5] /N 1 >> << /FunctionType 2 /C0 [0] /C1 [1] /N 1 >> ] >>");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->OutputCount(), 1);
  // The left subfunction is the constant 5, so a bound given to the wrong side would show at once.
  // On the right, 0.5 encodes to 0.3 and 0.75, halfway through the interval, to 0.3 + 0.5 * 0.7 =
  // 0.65.
  EXPECT_DOUBLE_EQ(f->Evaluate(V{0.5})[0], 0.3);
  EXPECT_DOUBLE_EQ(f->Evaluate(V{0.75})[0], 0.65);
  EXPECT_DOUBLE_EQ(f->Evaluate(V{0.2})[0], 5);
  // A subfunction that does not load is left out, the later ones move up.
  auto g = Fn("<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Functions [ << /FunctionType 9 >> "
              "<< /FunctionType 2 /C0 [7] /C1 [7] >> ] >>");
  ASSERT_TRUE(g);
  // 0.1 lies below the bound, so getting 7 means the second subfunction now serves the first
  // interval.
  EXPECT_DOUBLE_EQ(g->Evaluate(V{0.1})[0], 7);
  // With no usable subfunction left, the stitching function itself fails to load.
  EXPECT_EQ(Fn("<< /FunctionType 3 /Domain [0 1] /Functions [ << /FunctionType 9 >> ] >>"), nullptr);
}

TEST(PdfFunction, Exponential) {
  auto inv = Fn("<< /FunctionType 2 /Domain [-1 1] /C0 [0.25 0.5] /C1 [1 1] /N -1 >>");
  ASSERT_TRUE(inv);
  // 0 to the power -1 has no finite value; the result expected here is C0.
  EXPECT_EQ(inv->Evaluate(V{0}), (V{0.25, 0.5}));
  auto sq = Fn("<< /FunctionType 2 /Domain [-1 1] /C0 [0] /C1 [1] /N 2 >>");
  // The sign of the input survives the even exponent: the result is -(0.5 * 0.5), not 0.25.
  EXPECT_DOUBLE_EQ(sq->Evaluate(V{-0.5})[0], -0.25);
  // Defaults C0 (0), C1 (1), N 1; the outputs are clamped to Range.
  auto lin = Fn("<< /FunctionType 2 /Domain [0 1] /Range [0 0.5] >>");
  EXPECT_DOUBLE_EQ(lin->Evaluate(V{0.3})[0], 0.3);
  EXPECT_DOUBLE_EQ(lin->Evaluate(V{0.9})[0], 0.5);
  // C1 shorter than C0: the missing part stays at C0.
  auto shortC1 = Fn("<< /FunctionType 2 /Domain [0 1] /C0 [0.1 0.2] /C1 [1] >>");
  EXPECT_EQ(shortC1->Evaluate(V{1}), (V{1, 0.2}));
}

TEST(PdfFunction, SampledBitDepths) {
  // 1 bit: the byte 0x40 holds the samples 0 and 1.
  auto one = Fn("<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 1 >>", "\x40");
  ASSERT_TRUE(one);
  EXPECT_DOUBLE_EQ(one->Evaluate(V{0.25})[0], 0.25);
  // 12 bits: two samples from three bytes.
  auto twelve = Fn("<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 12 >>",
                   std::string("\xFF\xF0\x00", 3));
  ASSERT_TRUE(twelve);
  EXPECT_DOUBLE_EQ(twelve->Evaluate(V{0})[0], 1);
  // The samples are 0xFFF and 0x000, so the line falls from 1 to 0 and 0.75 gives 0.25.
  EXPECT_DOUBLE_EQ(twelve->Evaluate(V{0.75})[0], 0.25);
  // 32 bits divide by 2^32 - 1; wider samples keep their last 32 bits.
  auto wide = Fn("<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [1] /BitsPerSample 40 >>",
                 std::string("\x12\xFF\xFF\xFF\xFF", 5));
  ASSERT_TRUE(wide);
  // The leading 0x12 is dropped and the remaining 0xFFFFFFFF divided by 2^32 - 1 is exactly 1.
  EXPECT_DOUBLE_EQ(wide->Evaluate(V{0})[0], 1);
  // Bits past the data count as 0.
  auto shortData = Fn("<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [3] /BitsPerSample 16 >>", "\xFF\xFF");
  EXPECT_DOUBLE_EQ(shortData->Evaluate(V{0})[0], 1);
  // 0.75 maps to grid position 1.5, between the second and third samples, and both lie past the
  // two bytes of data.
  EXPECT_DOUBLE_EQ(shortData->Evaluate(V{0.75})[0], 0);
}

TEST(PdfFunction, SampledTwoInputsInterpolateBilinearly) {
  // 2 x 2 grid, first input fastest, two outputs; Decode maps the second output to 0..10.
  auto f = Fn("<< /FunctionType 0 /Domain [0 1 0 1] /Range [0 1 0 10] /Decode [0 1 0 10] /Size [2 2] >>",
              std::string("\x00\x00\xFF\x33\x00\x66\xFF\xFF", 8));
  ASSERT_TRUE(f);
  EXPECT_EQ(f->OutputCount(), 2);
  // The bytes are pairs, one pair per grid point: (0, 0), (1, .2), (0, .4), (1, 1). BitsPerSample
  // is left out and each byte is one sample.
  V out = f->Evaluate(V{0.25, 0.5});
  // Output 0: corners 0, 1, 0, 1 -> 0.25. Output 1: corners 0, .2, .4, 1 -> lerp.
  EXPECT_NEAR(out[0], 0.25, 1e-12);
  const double a = 0 + 0.25 * 0.2, b = 0.4 + 0.25 * 0.6;
  // Interpolating along the first input gives a = 0.05 and b = 0.55; halfway between them is 0.3,
  // which Decode turns into 3.
  EXPECT_NEAR(out[1], 10 * (a + 0.5 * (b - a)), 1e-12);
  // Encode picks the grid row: input 0 maps to row 1.
  auto enc = Fn("<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [3] /Encode [1 2] >>",
               std::string("\x00\x80\xFF", 3));
  // Without Encode, input 0 would read the first sample and give 0 instead of 128 / 255.
  EXPECT_NEAR(enc->Evaluate(V{0})[0], 128 / 255.0, 1e-12);
}

TEST(PdfFunction, SampledHostileSizes) {
  // The grid's sample count overflows 64 bits.
  EXPECT_EQ(Fn("<< /FunctionType 0 /Domain [0 1 0 1 0 1] /Range [0 1 0 1] /Size [2147483647 2147483647 "
               "2147483647] >>",
               "\x01"),
            nullptr);
  EXPECT_EQ(Fn("<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [1000000000000000000000000000000] >>", "\x01"), nullptr);
  // Samples of 0 bits would have a largest value of 2^0 - 1 = 0, leaving nothing to divide by.
  EXPECT_EQ(Fn("<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 0 >>", "\x01"), nullptr);
  // A huge grid over a few bytes: only what the data holds is kept, the rest reads as 0.
  auto big = Fn("<< /FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [100000 100000] >>", "\xFF\xFF");
  ASSERT_TRUE(big);
  EXPECT_DOUBLE_EQ(big->Evaluate(V{0, 0})[0], 1);
  // This corner is the last of 10^10 grid points, far beyond the two bytes supplied.
  EXPECT_DOUBLE_EQ(big->Evaluate(V{1, 1})[0], 0);
  // A plain dictionary has no samples.
  EXPECT_EQ(Fn("<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] >>"), nullptr);
}

// Covers ordinary results and the error rules. Angles are in degrees from 0 to 360, halves round
// upwards (-2.5 gives -2), and impossible arithmetic such as 1 0 div gives 0. Unknown operators
// and a copy count larger than the stack leave the values below them in place, and a block with no
// if after it pushes nothing.
TEST(PdfFunction, CalculatorOperators) {
  struct {
    const char* Program;
    // Booleans come out as 1 and 0. Shifts work on 64 bits: -16 shifted right by 60 fills with
    // zeros and leaves 15, and a count of 66 acts as 2, so 1 becomes 4.
    double Want;
  } cases[] = {
      {"{ 1 0 div }", 0},          {"{ -7 2 mod }", -1},       {"{ -7 2 idiv }", -3},     {"{ 0 -1 atan }", 180},
      {"{ -1 0 atan }", 270},      {"{ 5 not }", -6},          {"{ true not }", 0},       {"{ -2.5 round }", -2},
      {"{ -4 sqrt }", 0},          {"{ 0 ln }", 0},            {"{ 100 log }", 2},        {"{ 2 10 exp }", 1024},
      {"{ 90 sin }", 1},           {"{ 180 cos }", -1},        {"{ -3.7 truncate }", -3}, {"{ -3.2 floor }", -4},
      {"{ -3.2 ceiling }", -3},    {"{ 3.9 cvi }", 3},         {"{ -5 abs neg }", -5},    {"{ 12 10 and }", 8},
      {"{ 12 10 or }", 14},        {"{ 12 10 xor }", 6},       {"{ 1 4 bitshift }", 16},  {"{ -16 -60 bitshift }", 15},
      {"{ 1 66 bitshift }", 4},    {"{ 2 3 gt }", 0},          {"{ 3 3 ge }", 1},         {"{ 2 3 lt 3 2 le add }", 1},
      {"{ 1 2 eq 1 2 ne add }", 1}, {"{ pop pop }", 0},        {"{ dup add }", 0},        {"{ 4 3 exch sub }", -1},
      {"{ 1 2 3 2 index }", 1},    {"{ 1 2 3 3 copy add add add add add }", 12},            {"{ 1 2 3 9 copy }", 3},
      {"{ 1 2 frobnicate }", 2},   {"{ 3 2 sub 1 eq { 8 } if }", 8},                        {"{ 0 { 8 } { 9 } ifelse }", 9},
      {"{ 1 { 2 { 3 } if } if }", 3}, {"{ if 5 }", 5},          {"{ 1 { 2 } }", 1},
  };
  for (const auto& c : cases) {
    auto f = Calc(c.Program);
    ASSERT_TRUE(f) << c.Program;
    // No inputs are passed; the programs bring their own operands, apart from those that test an
    // underfilled stack.
    V out = f->Evaluate({});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NEAR(out[0], c.Want, 1e-9) << c.Program;
  }
}

TEST(PdfFunction, CalculatorStackAndInputs) {
  auto roll = Calc("{ 1 2 3 3 1 roll }", "[-9 9 -9 9 -9 9]");
  // A positive roll moves the top value to the bottom, so 1 2 3 becomes 3 1 2; the negative roll
  // below moves the bottom value to the top.
  EXPECT_EQ(roll->Evaluate({}), (V{3, 1, 2}));
  auto back = Calc("{ 1 2 3 3 -1 roll }", "[-9 9 -9 9 -9 9]");
  EXPECT_EQ(back->Evaluate({}), (V{2, 3, 1}));
  // Inputs are clamped to Domain and pushed in order; the last output is popped first.
  auto f = Fn("<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1] >>", "{ exch }");
  // 2 is clamped to 1 first, so the program sees 1 and 0.25 and swaps them.
  EXPECT_EQ(f->Evaluate(V{2, 0.25}), (V{0.25, 1}));
  // Without "{" nothing runs: the input comes back, clamped to Range.
  auto plain = Fn("<< /FunctionType 4 /Domain [-5 5] /Range [0 1] >>", "1 add");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->Evaluate(V{3}), (V{1}));
  // This input tells the cases apart: if "1 add" had run, 1.5 would have been clamped to 1.
  EXPECT_EQ(plain->Evaluate(V{0.5}), (V{0.5}));
  // A calculator is a stream.
  EXPECT_EQ(Fn("<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>"), nullptr);
  EXPECT_EQ(Fn("<< /FunctionType 7 >>"), nullptr);
  EXPECT_EQ(Fn("42"), nullptr);
}

TEST(PdfFunction, CalculatorHostilePrograms) {
  // "if" blocks a thousand deep: refused, so tint transforms fall back.
  std::string deep = "{ ";
  for (int i = 0; i < 1000; ++i) deep += "1 { ";
  deep += "0.5 ";
  for (int i = 0; i < 1000; ++i) deep += "} if ";
  deep += "}";
  EXPECT_EQ(Calc(deep), nullptr);
  // Deep enough to overflow a native stack if compiling recursed without a limit.
  EXPECT_EQ(Calc(std::string(200000, '{')), nullptr);
  // Nesting within the limit works.
  std::string ok = "{ ";
  for (int i = 0; i < 50; ++i) ok += "1 { ";
  ok += "0.5 ";
  for (int i = 0; i < 50; ++i) ok += "} if ";
  ok += "}";
  auto f = Calc(ok);
  ASSERT_TRUE(f);
  // Each level pushes 1 as its own condition, so 0.5 arrives only if all 50 blocks were entered.
  EXPECT_EQ(f->Evaluate({}), (V{0.5}));
  // "copy" chains double the stack; it stops growing at its ceiling.
  std::string copies = "{ 1 ";
  for (int i = 0; i < 200; ++i) copies += "count 1 copy ";
  // The counts cycle through the powers of two from 1 to 512, so the requests stay large after the
  // stack has grown.
  for (int i = 1; i < 40; ++i) copies += std::to_string(1 << (i % 10)) + " copy ";
  copies += "}";
  auto c = Calc(copies);
  ASSERT_TRUE(c);
  double start = zef::test::CpuSeconds();
  // The values are irrelevant here; only the time for 100 evaluations is checked.
  for (int i = 0; i < 100; ++i) (void)c->Evaluate({});
  EXPECT_TRUE(zef::test::NoHang(start));
}

TEST(PdfFunction, ArraysAndReferences) {
  auto arr = Fn("[ << /FunctionType 2 /C0 [0] /C1 [1] /N 1 >> << /FunctionType 2 /C0 [1] /C1 [0] /N 1 >> ]");
  ASSERT_TRUE(arr);
  EXPECT_EQ(arr->OutputCount(), 2);
  // Each array element receives the same input and supplies one output: the first rises to 0.25,
  // the second falls from 1 to 0.75.
  EXPECT_EQ(arr->Evaluate(V{0.25}), (V{0.25, 0.75}));
  // One element that fails to load rejects the whole array, whereas a stitching function merely
  // drops it.
  EXPECT_EQ(Fn("[ << /FunctionType 2 >> << /FunctionType 5 >> ]"), nullptr);

  // A stitching function that lists itself: loading ends, the self-reference is dropped.
  auto doc = TpdfDocument::Create();
  // The null object reserves a number. That number has to exist before the text that refers to it
  // can be written, so the real definition replaces the placeholder afterwards.
  const int32_t num = doc->AddObject(std::make_unique<TpdfNull>());
  doc->ReplaceObject(num, Obj("<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Functions [ " + std::to_string(num) +
                              " 0 R << /FunctionType 2 /C0 [0.5] /C1 [0.5] >> ] >>"));
  TpdfRef ref(num, 0);
  auto self = TpdfFunction::Load(doc.get(), &ref);
  ASSERT_TRUE(self);
  EXPECT_TRUE(std::isfinite(self->Evaluate(V{0.2})[0]));
  // An array that contains itself fails as a whole.
  const int32_t arrNum = doc->AddObject(std::make_unique<TpdfNull>());
  doc->ReplaceObject(arrNum, Obj("[ " + std::to_string(arrNum) + " 0 R ]"));
  TpdfRef arrRef(arrNum, 0);
  EXPECT_EQ(TpdfFunction::Load(doc.get(), &arrRef), nullptr);
}

// ---------------------------------------------------------------------------------------
// Colour spaces

TEST(ColorSpace, NamesAndFamilies) {
  // Unknown names and malformed definitions end up as RGB with three components, not as a null
  // pointer. A bare /Indexed is one of them because its parameters are missing, while an array
  // naming it keeps the kind even when it is too short. DeviceN has one component per name, and a
  // single name outside an array counts as one.
  struct {
    const char* Text;
    TpdfColorSpaceKind Kind;
    int Components;
  } cases[] = {
      {"/DeviceGray", csGray, 1},  {"/G", csGray, 1},           {"/CalGray", csGray, 1},
      {"/DeviceRGB", csRGB, 3},    {"/RGB", csRGB, 3},          {"/CalRGB", csRGB, 3},
      {"/DeviceCMYK", csCMYK, 4},  {"/CMYK", csCMYK, 4},        {"/Pattern", csPattern, 0},
      {"/Indexed", csRGB, 3},      {"/I", csRGB, 3},            {"/CS0", csRGB, 3},
      {"[/CalRGB << /Gamma [2.2 2.2 2.2] >>]", csRGB, 3},      {"[/CalGray << /Gamma 2.2 >>]", csGray, 1},
      {"[/DeviceCMYK]", csCMYK, 4}, {"[]", csRGB, 3},           {"42", csRGB, 3},
      {"[/Whatever 1 2]", csRGB, 3}, {"[5 /DeviceGray]", csRGB, 3}, {"[/Lab]", csLab, 3},
      {"[/Indexed /DeviceRGB 1]", csIndexed, 1},                 {"[/Pattern /DeviceRGB]", csPattern, 0},
      {"[/Separation /Gold /DeviceCMYK]", csSeparation, 1},      {"[/DeviceN [/A /B /C] /DeviceRGB]", csDeviceN, 3},
      {"[/DeviceN /A /DeviceRGB]", csDeviceN, 1},
  };
  for (const auto& c : cases) {
    auto cs = Cs(c.Text);
    ASSERT_TRUE(cs) << c.Text;
    EXPECT_EQ(cs->Kind(), c.Kind) << c.Text;
    EXPECT_EQ(cs->Components(), c.Components) << c.Text;
    EXPECT_FALSE(cs->HasIcc()) << c.Text;
  }
  // Even a null object yields a usable space, so callers get RGB and not a null result.
  EXPECT_EQ(TpdfColorSpace::Load(nullptr, nullptr, nullptr)->Kind(), csRGB);
  EXPECT_EQ(Cs("[/Pattern /DeviceCMYK]")->Base()->Kind(), csCMYK);
  EXPECT_EQ(Cs("[/Indexed /DeviceGray 1]")->Base()->Kind(), csRGB);  // too short: RGB base
}

TEST(ColorSpace, NamedResources) {
  auto res = As<TpdfDict>(Obj("<< /ColorSpace << /CS0 [/Indexed /DeviceRGB 1 <FF000000FF00>] /CS1 /CS0 "
                              "/CS2 /DeviceCMYK >> >>"));
  EXPECT_EQ(Cs("/CS0", res.get())->Kind(), csIndexed);
  // A definition that names another resource is loaded without resources: RGB.
  EXPECT_EQ(Cs("/CS1", res.get())->Kind(), csRGB);
  EXPECT_EQ(Cs("/CS2", res.get())->Kind(), csCMYK);
  EXPECT_EQ(Cs("/CS9", res.get())->Kind(), csRGB);
  // A base written inside an inline array is still looked up in the resources, unlike the name
  // inside the resource /CS1 above.
  EXPECT_EQ(Cs("[/Indexed /CS2 0 <00000000>]", res.get())->Base()->Kind(), csCMYK);
}

TEST(ColorSpace, IccBased) {
  TBytes cmyk = CmykProfile();
  auto load = [](std::string_view dict, const TBytes& profile) {
    // A stream cannot be written inside an array as object text, so the [/ICCBased stream] pair is
    // assembled by hand. The array owns the stream and both last only for this call.
    auto s = Stream(dict, profile);
    TpdfArray arr;
    arr.AddName("ICCBased");
    arr.Add(std::move(s));
    return TpdfColorSpace::Load(nullptr, &arr, nullptr);
  };
  auto c4 = load("<< /N 4 >>", cmyk);
  EXPECT_EQ(c4->Kind(), csCMYK);
  EXPECT_TRUE(c4->HasIcc());
  ExpectRgb(c4->ToRGB(V{0, 0, 0, 0}), 1, 1, 1);  // paper white
  // Full black is the grid point with y 0.4. Linear 0.4 is about 0.67 in sRGB, so 0.8 leaves a
  // margin.
  EXPECT_LT(c4->ToRGB(V{0, 0, 0, 1}).G, 0.8);
  // Mismatched N, no Alternate: the device space for N, no profile.
  auto c3 = load("<< /N 3 >>", cmyk);
  EXPECT_EQ(c3->Kind(), csRGB);
  EXPECT_FALSE(c3->HasIcc());
  // A damaged profile with an Alternate whose components do not match N: ignored.
  TBytes broken = PdfAsciiBytes("not a profile");
  EXPECT_EQ(load("<< /N 3 /Alternate /DeviceGray >>", broken)->Kind(), csRGB);
  // Without /N the component count has to come from the Alternate, here one for grey.
  EXPECT_EQ(load("<< /Alternate /DeviceGray >>", broken)->Kind(), csGray);
  EXPECT_EQ(load("<< /N 4 /Alternate /DeviceCMYK >>", broken)->Kind(), csCMYK);
  EXPECT_EQ(load("<< /N 1 >>", broken)->Kind(), csGray);
  EXPECT_EQ(load("<< /N 2.5 >>", broken)->Kind(), csRGB);  // rounds to 2: RGB
  // Profiles shared by their bytes; sRGB-like ones can be skipped by image decoders.
  auto g1 = load("<< /N 1 >>", zef::test::GrayProfile(77));
  auto g2 = load("<< /N 1 >>", zef::test::GrayProfile(77));
  EXPECT_EQ(g1->Icc(), g2->Icc());
  EXPECT_TRUE(g1->IccIsSRgb());
  EXPECT_FALSE(c4->IccIsSRgb());
  // The second element is no stream, so there is neither a profile nor an /N and the result is
  // RGB.
  EXPECT_EQ(Cs("[/ICCBased 5]")->Kind(), csRGB);
}

TEST(ColorSpace, Indexed) {
  auto cs = Cs("[/Indexed /DeviceRGB 1 <FF000000FF00>]");
  // Halves round to the even number: 0.5 goes down to 0 and 1.5 up to 2. The two entries are red
  // and green.
  ExpectRgb(cs->ToRGB(V{0.5}), 1, 0, 0);  // rounds to 0
  ExpectRgb(cs->ToRGB(V{1.5}), 0, 1, 0);  // rounds to 2, clamped to 1
  ExpectRgb(cs->ToRGB(V{-7}), 1, 0, 0);
  // A missing index gives black, not entry 0, which would be red.
  ExpectRgb(cs->ToRGB({}), 0, 0, 0);
  ExpectRgb(Cs("[/Indexed /DeviceRGB -1 <FF0000>]")->ToRGB(V{0}), 0, 0, 0);
  // hival 255 over a 3-byte lookup: entries past the table are black.
  auto shortLookup = Cs("[/Indexed /DeviceRGB 255 <00FF00>]");
  ExpectRgb(shortLookup->ToRGB(V{0}), 0, 1, 0);
  ExpectRgb(shortLookup->ToRGB(V{1}), 0, 0, 0);
  ExpectRgb(shortLookup->ToRGB(V{255}), 0, 0, 0);
  // The value does not fit any integer type, so it has to be limited to the table before it
  // becomes an index; entry 255 is past the data and therefore black.
  ExpectRgb(shortLookup->ToRGB(V{1e300}), 0, 0, 0);
  // The lookup may be a stream; a Lab base rescales the bytes to its ranges.
  TpdfArray arr;
  arr.AddName("Indexed");
  arr.Add(Obj("[/Lab << /WhitePoint [0.9642 1 0.8249] /Range [-128 127 -128 127] >>]"));
  arr.AddInt(0);
  arr.Add(Stream("<< >>", std::string("\xFF\x80\x80", 3)));
  auto lab = TpdfColorSpace::Load(nullptr, &arr, nullptr);
  ASSERT_EQ(lab->Kind(), csIndexed);
  // The bytes FF 80 80 rescale to L 100 and a = b = -128 + 128 / 255 * 255 = 0, which is white.
  TpdfRGB white = lab->ToRGB(V{0});
  EXPECT_NEAR(white.R, 1, 0.01);
  EXPECT_NEAR(white.G, 1, 0.01);
  EXPECT_NEAR(white.B, 1, 0.01);
}

TEST(ColorSpace, SeparationAndDeviceN) {
  auto none = Cs("[/Separation /None /DeviceCMYK << /FunctionType 2 /C0 [0 0 0 0] /C1 [1 1 1 1] >>]");
  EXPECT_TRUE(none->IsNone());
  // The tint function would turn 0 into paper white. Black shows that /None does not go through
  // it.
  ExpectRgb(none->ToRGB(V{0}), 0, 0, 0);
  auto noTint = Cs("[/Separation /Spot /DeviceCMYK]");
  EXPECT_FALSE(noTint->IsNone());
  // Without a tint function the colour is grey at 1 - tint, so 0.25 gives 0.75.
  ExpectRgb(noTint->ToRGB(V{0.25}), 0.75, 0.75, 0.75);
  auto badTint = Cs("[/Separation /Spot /DeviceCMYK << /FunctionType 42 >>]");
  EXPECT_EQ(badTint->Tint(), nullptr);
  // A function that cannot be loaded counts as absent, and the same rule gives 1 - 1 = 0.
  ExpectRgb(badTint->ToRGB(V{1}), 0, 0, 0);
  auto cyan = Cs("[/Separation /Spot /DeviceCMYK << /FunctionType 2 /C0 [0 0 0 0] /C1 [1 0 0 0] >>]");
  // Full tint becomes CMYK (1, 0, 0, 0), which is the table's full cyan entry.
  ExpectRgb(cyan->ToRGB(V{1}), 0, 173 / 255.0, 239 / 255.0);
  EXPECT_EQ(cyan->Names(), std::vector<std::string>{"Spot"});

  // DeviceN counts as None only when all its names are /None; one real ink, as in the next line,
  // is enough to make it paint.
  EXPECT_TRUE(Cs("[/DeviceN [/None /None] /DeviceCMYK << /FunctionType 2 >>]")->IsNone());
  EXPECT_FALSE(Cs("[/DeviceN [/Cyan /None] /DeviceCMYK << /FunctionType 2 >>]")->IsNone());
  auto three = Cs("[/DeviceN [/A /B /C] /DeviceGray << /FunctionType 4 /Domain [0 1 0 1 0 1] /Range [0 1] >>]");
  EXPECT_EQ(three->InitialColor(), (V{1, 1, 1}));
}

TEST(ColorSpace, Invert3) {
  const double m[9] = {0.8951, 0.2664, -0.1614, -0.7502, 1.7135, 0.0367, 0.0389, -0.0685, 1.0296};
  std::array<double, 9> inv{};
  ASSERT_TRUE(PdfInvert3(m, inv));
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      // Multiplies row r of the matrix by column c of the inverse, both stored row by row; the
      // product must be the identity.
      double s = 0;
      for (int k = 0; k < 3; ++k) s += m[3 * r + k] * inv[3 * k + c];
      EXPECT_NEAR(s, r == c ? 1 : 0, 1e-12) << r << c;
    }
  // Singular (two equal rows) and NaN matrices are refused and leave the output alone.
  const double singular[9] = {1, 2, 3, 1, 2, 3, 0, 1, 5};
  const double nan[9] = {std::nan(""), 0, 0, 0, 1, 0, 0, 0, 1};
  // The marker value shows whether either refused call below wrote to the output.
  inv.fill(7);
  EXPECT_FALSE(PdfInvert3(singular, inv));
  EXPECT_FALSE(PdfInvert3(nan, inv));
  EXPECT_EQ(inv[0], 7);
}

TEST(ColorSpace, LabWhitePointsComeOutWhite) {
  // The default white: each linear channel lands a hair above 1 and is clamped.
  ExpectRgb(Cs("[/Lab]")->ToRGB(V{100, 0, 0}), 1, 1, 1, 0);
  // The D50 white that real files use: adapted to D65 first, so no yellow cast.
  auto d50 = Cs("[/Lab << /WhitePoint [0.9642 1 0.8249] >>]");
  ExpectRgb(d50->ToRGB(V{100, 0, 0}), 1, 1, 1, 0);
  ExpectRgb(d50->ToRGB(V{0, 0, 0}), 0, 0, 0);
  // Only well-formed entries replace the defaults.
  auto partial = Cs("[/Lab << /WhitePoint [0.9642 1] /Range [-50 50 -60 60] >>]");
  // The white point has only two numbers and is ignored, while the valid Range in the same
  // dictionary is still taken.
  EXPECT_EQ(partial->White(), (std::array<double, 3>{0.9505, 1, 1.089}));
  EXPECT_EQ(partial->LabRange(), (std::array<double, 4>{-50, 50, -60, 60}));
  EXPECT_EQ(partial->DefaultDecode(8), (V{0, 100, -50, 50, -60, 60}));
}

TEST(ColorSpace, LabAgreesWithLittleCms) {
  zef::test::TLcmsToSRgb lcms;
  ASSERT_TRUE(lcms.Ok());
  // Little CMS works with Lab relative to D50, so the space has to declare the same white for the
  // numbers to be comparable.
  auto d50 = Cs("[/Lab << /WhitePoint [0.9642 1 0.8249] >>]");
  const double colours[][3] = {{50, 0, 0},    {75, 20, -30}, {30, -40, 25}, {90, 5, 60},
                               {60, 60, 30},  {20, 10, -50}, {95, -3, -4},  {45, -20, -20}};
  for (const auto& lab : colours) {
    TpdfRGB ours = d50->ToRGB(V{lab[0], lab[1], lab[2]});
    auto want = lcms.Convert(lab);
    // Both sides are scaled to 0..255, so the allowed difference is two 8-bit steps.
    EXPECT_NEAR(ours.R * 255, want[0] * 255, 2.0) << lab[0] << " " << lab[1] << " " << lab[2];
    EXPECT_NEAR(ours.G * 255, want[1] * 255, 2.0) << lab[0] << " " << lab[1] << " " << lab[2];
    EXPECT_NEAR(ours.B * 255, want[2] * 255, 2.0) << lab[0] << " " << lab[1] << " " << lab[2];
  }
}

TEST(ColorSpace, DeviceConversions) {
  // The table has nine steps per ink, so 0.5 falls on step 4 and no interpolation takes place.
  ExpectRgb(PdfCmykToRgb(0, 0, 0, 0.5), 147 / 255.0, 149 / 255.0, 151 / 255.0);
  // Black varies fastest in the table, so indices 4 and 5 are black at 4/8 and 5/8 with no other
  // ink.
  const uint8_t* k4 = PdfCmykTable[4];
  const uint8_t* k5 = PdfCmykTable[5];
  // 0.5625 * 8 = 4.5, halfway between the two entries. Their mean divided by 255 is the sum
  // divided by 510.
  ExpectRgb(PdfCmykToRgb(0, 0, 0, 0.5625), (k4[0] + k5[0]) / 510.0, (k4[1] + k5[1]) / 510.0, (k4[2] + k5[2]) / 510.0);
  ExpectRgb(PdfCmykToRgb(-1, 0, 0, 0), 1, 1, 1);
  ExpectRgb(PdfCmykToRgb(2, 2, 2, 2), 0, 0, 0);
  ExpectRgb(PdfCmykToRgb(0.5, 0.5, 0.5, 0.5), 82 / 255.0, 74 / 255.0, 72 / 255.0);
  // Missing components count as 0, so two values mean full magenta alone.
  ExpectRgb(TpdfColorSpace::CMYK()->ToRGB(V{0, 1}), 236 / 255.0, 0, 139 / 255.0);

  auto gray = TpdfColorSpace::Gray();
  ExpectRgb(gray->ToRGB(V{0.3}), 0.3, 0.3, 0.3);
  ExpectRgb(gray->ToRGB(V{7}), 1, 1, 1);
  ExpectRgb(gray->ToRGB({}), 0, 0, 0);
  ExpectRgb(TpdfColorSpace::RGB()->ToRGB(V{0.2, -1}), 0.2, 0, 0);
  // NaN is taken as 0 in its own channel and leaves the others untouched.
  ExpectRgb(TpdfColorSpace::RGB()->ToRGB(V{std::nan(""), 0.5, 0.5}), 0, 0.5, 0.5);
  ExpectRgb(Cs("/Pattern")->ToRGB(V{1}), 0, 0, 0);
}

TEST(ColorSpace, InitialColorAndDecode) {
  EXPECT_EQ(TpdfColorSpace::CMYK()->InitialColor(), (V{0, 0, 0, 1}));
  EXPECT_EQ(TpdfColorSpace::RGB()->InitialColor(), (V{0, 0, 0}));
  EXPECT_EQ(Cs("[/Lab]")->InitialColor(), (V{0, 0, 0}));
  // Pattern has no components, yet its initial colour still holds a single 0.
  EXPECT_EQ(Cs("/Pattern")->InitialColor(), (V{0}));
  EXPECT_EQ(Cs("[/Indexed /DeviceRGB 1 <00>]")->InitialColor(), (V{0}));
  // Indexed samples are used as indices, so the upper bound is 2^4 - 1 = 15 and not 1.
  EXPECT_EQ(Cs("[/Indexed /DeviceRGB 1 <00>]")->DefaultDecode(4), (V{0, 15}));
  EXPECT_EQ(Cs("[/Lab]")->DefaultDecode(8), (V{0, 100, -100, 100, -100, 100}));
  EXPECT_EQ(TpdfColorSpace::Gray()->DefaultDecode(1), (V{0, 1}));
  EXPECT_EQ(TpdfColorSpace::CMYK()->DefaultDecode(8), (V{0, 1, 0, 1, 0, 1, 0, 1}));
  EXPECT_TRUE(Cs("/Pattern")->DefaultDecode(8).empty());
}

TEST(ColorSpace, SpacesThatContainThemselves) {
  auto doc = TpdfDocument::Create();
  // As with functions, a null object reserves the number that the definition itself will mention.
  const int32_t idx = doc->AddObject(std::make_unique<TpdfNull>());
  doc->ReplaceObject(idx, Obj("[/Indexed " + std::to_string(idx) + " 0 R 1 <FF00>]"));
  const int32_t sep = doc->AddObject(std::make_unique<TpdfNull>());
  doc->ReplaceObject(sep, Obj("[/Separation /S " + std::to_string(sep) + " 0 R << /FunctionType 2 >>]"));
  const int32_t pat = doc->AddObject(std::make_unique<TpdfNull>());
  doc->ReplaceObject(pat, Obj("[/Pattern " + std::to_string(pat) + " 0 R]"));
  for (int32_t num : {idx, sep, pat}) {
    TpdfRef ref(num, 0);
    auto cs = TpdfColorSpace::Load(doc.get(), &ref, nullptr);
    ASSERT_TRUE(cs);
    (void)cs->ToRGB(V{0.5});
    (void)cs->InkAmount(V{0.5}, "Cyan", true, nullptr);
    // The walk ends only if the chain of bases is finite. The last space is RGB, the fallback put
    // in where the space refers back to itself.
    const TpdfColorSpace* leaf = cs.get();
    while (leaf->Base()) leaf = leaf->Base();
    EXPECT_EQ(leaf->Kind(), csRGB);
  }
}

// ---------------------------------------------------------------------------------------
// Ink amounts and the plate mode

TEST(Inks, ProcessNames) {
  EXPECT_EQ(PdfProcessInkIndex("Cyan"), 0);
  EXPECT_EQ(PdfProcessInkIndex("Black"), 3);
  // Process ink names are matched with their exact case.
  EXPECT_EQ(PdfProcessInkIndex("black"), -1);
  EXPECT_FALSE(PdfIsProcessInk("Gold"));
  double c, m, y, k;
  PdfRgbToCmyk(1, 0, 0, nullptr, c, m, y, k);
  EXPECT_EQ((V{c, m, y, k}), (V{0, 1, 1, 0}));
  PdfRgbToCmyk(0, 0, 0, nullptr, c, m, y, k);
  // With K at 1 there is no remainder left to divide by, so the other three inks are 0.
  EXPECT_EQ((V{c, m, y, k}), (V{0, 0, 0, 1}));
  // K is 1 - 0.5 = 0.5, and yellow is (0.5 - 0.25) / 0.5 = 0.5.
  PdfRgbToCmyk(0.5, 0.5, 0.25, nullptr, c, m, y, k);
  EXPECT_NEAR(c, 0, 1e-12);
  EXPECT_NEAR(m, 0, 1e-12);
  EXPECT_NEAR(y, 0.5, 1e-12);
  EXPECT_NEAR(k, 0.5, 1e-12);
}

TEST(Inks, AmountsByKind) {
  auto gray = TpdfColorSpace::Gray();
  EXPECT_DOUBLE_EQ(gray->InkAmount(V{0.25}, "Black", false, nullptr), 0.75);
  EXPECT_DOUBLE_EQ(gray->InkAmount(V{0.25}, "Cyan", false, nullptr), 0);
  // Painting and amount are separate questions: grey puts 0 on the cyan plate but still paints
  // there, covering what lies below.
  for (const char* ink : {"Cyan", "Magenta", "Yellow", "Black"}) EXPECT_TRUE(gray->PaintsInk(V{0.25}, ink, false, 0));
  EXPECT_FALSE(gray->PaintsInk(V{0.25}, "Gold", true, 0));

  auto cmyk = TpdfColorSpace::CMYK();
  EXPECT_DOUBLE_EQ(cmyk->InkAmount(V{0.2, 0, 0.7}, "Yellow", false, nullptr), 0.7);
  EXPECT_TRUE(cmyk->PaintsInk(V{0.2, 0, 0, 0}, "Cyan", false, 1));
  // With a last argument of 1, a CMYK component of 0 leaves its plate alone; with 0, as in the
  // next line, it still paints.
  EXPECT_FALSE(cmyk->PaintsInk(V{0.2, 0, 0, 0}, "Magenta", false, 1));
  EXPECT_TRUE(cmyk->PaintsInk(V{0.2, 0, 0, 0}, "Magenta", false, 0));
  EXPECT_FALSE(cmyk->PaintsInk(V{0.2, 0, 0, 0}, "Gold", false, 0));

  auto all = Cs("[/Separation /All /DeviceCMYK << /FunctionType 2 /C0 [0 0 0 0] /C1 [1 1 1 1] >>]");
  // /All gives its tint to any ink asked for, spot inks included.
  EXPECT_DOUBLE_EQ(all->InkAmount(V{0.6}, "Cyan", false, nullptr), 0.6);
  EXPECT_DOUBLE_EQ(all->InkAmount(V{0.6}, "Gold", false, nullptr), 0.6);
  EXPECT_TRUE(all->PaintsInk(V{0.6}, "Gold", false, 0));

  auto gold = Cs("[/Separation /Gold /DeviceCMYK << /FunctionType 2 /C0 [0 0 0 0] /C1 [0.5 0.2 0.9 0] >>]");
  EXPECT_DOUBLE_EQ(gold->InkAmount(V{0.4}, "Gold", false, nullptr), 0.4);
  EXPECT_DOUBLE_EQ(gold->InkAmount(V{0.4}, "Cyan", false, nullptr), 0);
  // A third argument of true adds the spot colour's share in process inks, taken from the tint
  // function: 0.4 * 0.5 = 0.2. With false, a spot colour appears only under its own name.
  EXPECT_DOUBLE_EQ(gold->InkAmount(V{0.4}, "Cyan", true, nullptr), 0.2);
  EXPECT_DOUBLE_EQ(gold->InkAmount(V{0.4}, "Silver", true, nullptr), 0);
  EXPECT_TRUE(gold->PaintsInk(V{0.4}, "Gold", false, 0));
  EXPECT_FALSE(gold->PaintsInk(V{0.4}, "Cyan", false, 0));
  EXPECT_TRUE(gold->PaintsInk(V{0.4}, "Cyan", true, 0));

  // A type 4 function given as a plain dictionary does not load, so this space has no tint
  // function. Cyan and Magenta are found by name, and Yellow stays at 0 even when conversion is
  // asked for.
  auto cm = Cs("[/DeviceN [/Cyan /Magenta] /DeviceCMYK << /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1] >>]");
  EXPECT_DOUBLE_EQ(cm->InkAmount(V{0.3, 0.6}, "Magenta", false, nullptr), 0.6);
  EXPECT_DOUBLE_EQ(cm->InkAmount(V{0.3, 0.6}, "Yellow", false, nullptr), 0);
  EXPECT_DOUBLE_EQ(cm->InkAmount(V{0.3, 0.6}, "Yellow", true, nullptr), 0);
  EXPECT_FALSE(cm->PaintsInk(V{0.3, 0.6}, "Yellow", true, 0));
  auto none = Cs("[/Separation /None /DeviceCMYK << /FunctionType 2 >>]");
  EXPECT_DOUBLE_EQ(none->InkAmount(V{1}, "Black", true, nullptr), 0);
  EXPECT_FALSE(none->PaintsInk(V{1}, "Black", true, 0));

  auto rgb = TpdfColorSpace::RGB();
  EXPECT_DOUBLE_EQ(rgb->InkAmount(V{1, 0, 0}, "Magenta", false, nullptr), 1);
  EXPECT_DOUBLE_EQ(rgb->InkAmount(V{0, 0, 0}, "Black", false, nullptr), 1);
  EXPECT_DOUBLE_EQ(rgb->InkAmount(V{0, 0, 0}, "Gold", true, nullptr), 0);
  auto idx = Cs("[/Indexed /DeviceCMYK 1 <00000000 00FF0000>]");
  EXPECT_DOUBLE_EQ(idx->InkAmount(V{1}, "Magenta", false, nullptr), 1);
  // Entry 0 holds no magenta, but the rule that skips zero components is for direct CMYK colours
  // and does not reach through a palette.
  EXPECT_TRUE(idx->PaintsInk(V{0}, "Magenta", false, 1));
  EXPECT_DOUBLE_EQ(Cs("/Pattern")->InkAmount(V{1}, "Black", false, nullptr), 0);
  // A pattern paints on any plate although its own ink amount is 0.
  EXPECT_TRUE(Cs("/Pattern")->PaintsInk({}, "Gold", false, 0));
}

TEST(Inks, OutputProfileSeparatesRgb) {
  auto profile = TpdfIccProfile::Load(CmykProfile());
  ASSERT_TRUE(profile);
  // A table-only CMYK profile has no way back; prepress falls back to the formula.
  EXPECT_FALSE(profile->CanFromXYZ());
  ZEF_REQUIRE_FILES("/usr/share/color/icc/ghostscript/default_cmyk.icc");
  TBytes swop = zef::test::SystemProfile("/usr/share/color/icc/ghostscript/default_cmyk.icc");
  TpdfIccReverse reverse(TpdfIccProfile::Load(swop));
  auto rgb = TpdfColorSpace::RGB();
  EXPECT_DOUBLE_EQ(rgb->InkAmount(V{1, 1, 1}, "Cyan", false, &reverse), 0);
  const double k = rgb->InkAmount(V{0, 0, 0}, "Black", false, &reverse);
  EXPECT_GT(k, 0.5);
  EXPECT_LT(k, 1.0);  // a press separates black into rich black, not K alone
}

TEST(PlateMode, ConvertsToInkGreysPerThread) {
  EXPECT_FALSE(PdfPlateModeActive());
  auto gray = TpdfColorSpace::Gray();
  auto rgb = TpdfColorSpace::RGB();
  auto gold = Cs("[/Separation /Gold /DeviceCMYK << /FunctionType 2 /C0 [0 0 0 0] /C1 [0 0 1 0] >>]");
  EXPECT_FALSE(PdfPlateSkipsColor(gold.get(), V{1}, 0));

  // While the mode is on, ToRGB returns the plate's grey, 1 - ink amount, in all three channels.
  PdfBeginPlateMode("Black", false, nullptr);
  EXPECT_TRUE(PdfPlateModeActive());
  ExpectRgb(gray->ToRGB(V{0.25}), 0.25, 0.25, 0.25);
  ExpectRgb(rgb->ToRGB(V{1, 1, 1}), 1, 1, 1);
  ExpectRgb(rgb->ToRGB(V{0, 0, 0}), 0, 0, 0);
  // Gold is made of yellow only, so it leaves no ink on the black plate and comes out white.
  ExpectRgb(gold->ToRGB(V{1}), 1, 1, 1);
  // Gold does not paint on the black plate: left out while overprint is simulated.
  EXPECT_TRUE(PdfPlateSkipsColor(gold.get(), V{1}, 0));
  EXPECT_FALSE(PdfPlateSkipsColor(gray.get(), V{1}, 0));
  // A null colour space is not skipped.
  EXPECT_FALSE(PdfPlateSkipsColor(nullptr, V{1}, 0));
  PdfSetPlateOverprint(false);
  EXPECT_FALSE(PdfPlateSkipsColor(gold.get(), V{1}, 0));
  // Turned back on because the setting belongs to the thread, not to this block.
  PdfSetPlateOverprint(true);

  // Another thread does not see the mode.
  bool otherActive = true;
  TpdfRGB otherGrey;
  std::thread t([&] {
    otherActive = PdfPlateModeActive();
    otherGrey = gray->ToRGB(V{0.25});
  });
  // The thread writes to locals captured by reference, so it must be joined before they are read.
  t.join();
  EXPECT_FALSE(otherActive);
  ExpectRgb(otherGrey, 0.25, 0.25, 0.25);

  // Ending the mode restores normal colours; left on, it would turn later conversions on this
  // thread into plate greys.
  PdfEndPlateMode();
  EXPECT_FALSE(PdfPlateModeActive());
  ExpectRgb(rgb->ToRGB(V{1, 0, 0}), 1, 0, 0);
  EXPECT_FALSE(PdfPlateSkipsColor(gold.get(), V{1}, 0));

  // Spot plates; a name longer than 255 bytes is cut.
  PdfBeginPlateMode("Gold", false, nullptr);
  // The plate now matches the space's own name, so the tint 0.4 leaves grey 0.6. Grey, in the next
  // line, has no share on a spot plate and gives white.
  ExpectRgb(gold->ToRGB(V{0.4}), 0.6, 0.6, 0.6);
  ExpectRgb(gray->ToRGB(V{0}), 1, 1, 1);
  PdfEndPlateMode();
  const std::string longName(300, 'X');
  auto longSpot = Cs("[/Separation /" + longName + " /DeviceGray << /FunctionType 2 >>]");
  PdfBeginPlateMode(longName, false, nullptr);
  // The plate keeps 255 of the 300 characters while the space keeps its full name. A match would
  // have given black for tint 1.
  ExpectRgb(longSpot->ToRGB(V{1}), 1, 1, 1);  // the plate's name no longer matches
  PdfEndPlateMode();
}
