/*
 * Builds PDF functions and colour spaces from document objects, then turns colour components into
 * RGB or into the amount of a single ink. Two short-lived loaders walk the object graph with depth
 * limits; a function that can't be built becomes null, while a colour space falls back to RGB. A
 * colour space may own a base space and a tint function, so converting Indexed, Separation and
 * DeviceN colours recurses through Convert. Plate mode is per-thread state set between
 * PdfBeginPlateMode and PdfEndPlateMode; while it is active, ToRGB returns the grey of one ink's
 * plate instead of the colour.
 */
#include "pdf/image/zefPdf.Color.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Filters.h"
#include "pdf/core/zefPdf.Grid.h"
#include "pdf/core/zefPdf.Limits.h"
#include "pdf/core/zefPdf.Matrix3.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/core/zefPdf.Parser.h"
#include "pdf/image/zefPdf.CmykTable.h"
#include "pdf/image/zefPdf.ColorMath.h"
#include "pdf/image/zefPdf.Icc.h"
#include "platform/rtl/zefRtl.Math.h"

namespace {

// Sampled functions: inputs (each adds a factor of 2 to the corners interpolated) and bits
// per sample; the samples kept are bounded with the other colour limits.
constexpr size_t kMaxSampledInputs = 12;
// Evaluate adds one axis per input to a TGridCell, so the input limit checked while loading must
// fit the axes a cell can hold. Twelve inputs already mean 4096 corners for each evaluation.
static_assert(kMaxSampledInputs <= zef::pdf::TGridCell::kMaxAxes);
// Samples wider than 32 bits are accepted up to this width, but only their low 32 bits are used.
constexpr int32_t kMaxSampleBits = 65535;

using zef::pdf::color_math::Clamp;
using zef::pdf::color_math::Clamp01;

// Document access that also serves direct objects without a document.
TpdfObject* Res(TpdfDocument* doc, TpdfObject* o) {
  // Without a document there is nothing to look references up in, so a reference becomes null and
  // a direct object is returned as it is.
  if (doc) return doc->Resolve(o);
  return PdfCast<TpdfRef>(o) ? nullptr : o;
}
// A stream is accepted where a dictionary is expected and stands for its own dictionary.
TpdfDict* ResDict(TpdfDocument* doc, TpdfObject* o) {
  o = Res(doc, o);
  if (auto* d = PdfCast<TpdfDict>(o)) return d;
  if (auto* s = PdfCast<TpdfStream>(o)) return s->Dict();
  return nullptr;
}
TpdfArray* ResArray(TpdfDocument* doc, TpdfObject* o) { return PdfCast<TpdfArray>(Res(doc, o)); }
TpdfStream* ResStream(TpdfDocument* doc, TpdfObject* o) { return PdfCast<TpdfStream>(Res(doc, o)); }
// A missing entry and one of another type both give def, so callers can't tell them apart.
double ResNumber(TpdfDocument* doc, TpdfObject* o, double def) {
  auto* n = PdfCast<TpdfNumber>(Res(doc, o));
  return n ? n->Value() : def;
}
// Decoding can throw; each caller in the loaders catches Exception and picks its own fallback.
// Without a document, references met while decoding resolve to null.
TBytes StreamBytes(TpdfDocument* doc, TpdfStream* s) {
  if (doc) return doc->StreamData(s);
  return PdfDecodeStreamData(s, [](TpdfObject* o) -> TpdfObject* { return PdfCast<TpdfRef>(o) ? nullptr : o; });
}

// Rounds in 64 bits before narrowing, so 3000000000 becomes 2147483647 instead of wrapping to a
// negative number.
int32_t RoundToInt32(double v) {
  int64_t r = RoundHalfEven(v);
  return static_cast<int32_t>(std::clamp<int64_t>(r, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// Lets colours and inputs with too few components be read without a length check at each use; the
// missing ones count as def.
double At(std::span<const double> v, size_t i, double def = 0) { return i < v.size() ? v[i] : def; }

// Pairs are (min, max) for each value. Values without a full pair stay unclamped: three values
// with four limits have only the first two clamped, and an empty limit list changes nothing.
void ClampPairs(std::vector<double>& v, const std::vector<double>& pairs) {
  size_t n = std::min(v.size(), pairs.size() / 2);
  for (size_t i = 0; i < n; ++i) v[i] = Clamp(v[i], pairs[2 * i], pairs[2 * i + 1]);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Functions

TpdfFunction::~TpdfFunction() = default;

// Range holds two numbers per output, so six numbers mean three outputs and a missing Range means
// none.
int32_t TpdfFunction::OutputCount() const { return static_cast<int32_t>(FRange.size() / 2); }

void TpdfFunction::ClampToDomain(std::vector<double>& v) const { ClampPairs(v, FDomain); }
void TpdfFunction::ClampToRange(std::vector<double>& v) const { ClampPairs(v, FRange); }

TFuncStitch::TFuncStitch() = default;
TFuncStitch::~TFuncStitch() = default;
TFuncArray::TFuncArray() = default;
TFuncArray::~TFuncArray() = default;

// Builds one function tree. One loader serves one top-level call, because the node budget is spent
// across the whole tree and isn't refilled.
class TFunctionLoader {
 public:
  explicit TFunctionLoader(TpdfDocument* doc) : FDoc(doc) {}

  // Depth stops functions that contain themselves, and the budget stops shallow trees that fan out
  // widely. Both are checked before the object is resolved, so a null result also ends such a
  // cycle.
  std::unique_ptr<TpdfFunction> Load(TpdfObject* object, int depth) {
    if (depth > TpdfColourLimits::kFunctionDepth || --FBudget < 0) return nullptr;
    TpdfObject* o = Res(FDoc, object);
    if (auto* arr = PdfCast<TpdfArray>(o)) {
      auto f = std::make_unique<TFuncArray>();
      // Each element supplies one output channel, so a single element that fails to load rejects
      // the whole array instead of shifting the channels after it.
      for (int32_t i = 0; i < arr->Count(); ++i) {
        auto sub = Load(arr->Items(i), depth + 1);
        if (!sub) return nullptr;
        f->FFunctions.push_back(std::move(sub));
      }
      return f;
    }
    // Types 0 and 4 need the stream's data and fail on a plain dictionary; types 2 and 3 read only
    // dictionary entries, so either object will do.
    auto* stream = PdfCast<TpdfStream>(o);
    TpdfDict* dict = stream ? stream->Dict() : PdfCast<TpdfDict>(o);
    if (!dict) return nullptr;
    // A missing or non-numeric FunctionType reads as -1 and ends in the default branch.
    switch (RoundHalfEven(ResNumber(FDoc, dict->Get("FunctionType"), -1))) {
      case 0:
        return stream ? LoadSampled(stream, dict) : nullptr;
      case 2: {
        auto f = std::make_unique<TFuncExp>();
        f->FDomain = Numbers(dict, "Domain");
        f->FRange = Numbers(dict, "Range");
        f->FC0 = Numbers(dict, "C0");
        f->FC1 = Numbers(dict, "C1");
        // With neither C0 nor C1 given, the function has one output running from 0 to 1. C0 must
        // not stay empty, since its length sets the number of outputs Evaluate returns.
        if (f->FC0.empty()) f->FC0 = {0};
        if (f->FC1.empty()) f->FC1 = {1};
        f->FN = ResNumber(FDoc, dict->Get("N"), 1);
        return f;
      }
      case 3: {
        auto f = std::make_unique<TFuncStitch>();
        f->FDomain = Numbers(dict, "Domain");
        f->FRange = Numbers(dict, "Range");
        f->FBounds = Numbers(dict, "Bounds");
        f->FEncode = Numbers(dict, "Encode");
        if (TpdfArray* subs = ResArray(FDoc, dict->Get("Functions"))) {
          for (int32_t i = 0; i < subs->Count(); ++i)
            if (auto sub = Load(subs->Items(i), depth + 1)) f->FFunctions.push_back(std::move(sub));
        }
        // At least one part must have loaded, because a stitching function only selects a part and
        // has no values of its own.
        if (f->FFunctions.empty()) return nullptr;
        return f;
      }
      case 4: {
        if (!stream) return nullptr;
        TBytes code;
        try {
          code = StreamBytes(FDoc, stream);
        } catch (const Exception&) {
          return nullptr;
        }
        auto f = std::make_unique<TFuncPostScript>(code);
        // The constructor can't report failure, so nesting past the limit is asked for afterwards,
        // before the object is handed out.
        if (f->TooDeep()) return nullptr;
        f->FDomain = Numbers(dict, "Domain");
        f->FRange = Numbers(dict, "Range");
        return f;
      }
      default:
        return nullptr;
    }
  }

 private:
  // Entries that aren't numbers become 0 rather than being dropped, which keeps min and max paired
  // at even and odd positions. A missing array gives an empty vector, which callers use to apply
  // defaults.
  std::vector<double> Numbers(TpdfDict* dict, std::string_view key) {
    std::vector<double> out;
    if (TpdfArray* a = ResArray(FDoc, dict->Get(key))) {
      out.reserve(a->Count());
      for (int32_t i = 0; i < a->Count(); ++i) out.push_back(ResNumber(FDoc, a->Items(i), 0));
    }
    return out;
  }

  std::unique_ptr<TpdfFunction> LoadSampled(TpdfStream* stream, TpdfDict* dict) {
    auto f = std::make_unique<TFuncSampled>();
    f->FDomain = Numbers(dict, "Domain");
    f->FRange = Numbers(dict, "Range");
    // The output count comes from Range alone and must be known before the total below, as each
    // grid point stores one sample per output.
    f->FOutputs = static_cast<int32_t>(f->FRange.size() / 2);
    std::vector<double> size = Numbers(dict, "Size");
    if (size.size() > kMaxSampledInputs) return nullptr;
    int64_t total = f->FOutputs;
    // Multiplies the grid out to the number of samples it needs. Four inputs of size 9 with three
    // outputs give 9 * 9 * 9 * 9 * 3 = 19683. A size below 1 counts as 1, as it does in Evaluate.
    for (double s : size) {
      int64_t r = RoundHalfEven(s);
      if (r > std::numeric_limits<int32_t>::max() || r < std::numeric_limits<int32_t>::min()) return nullptr;
      f->FSize.push_back(static_cast<int32_t>(r));
      // A grid whose sample count overflows is no function.
      if (__builtin_mul_overflow(total, std::max<int64_t>(r, 1), &total)) return nullptr;
    }
    int64_t bits = RoundHalfEven(ResNumber(FDoc, dict->Get("BitsPerSample"), 8));
    // Rejects zero and negative widths before bits is used as a divisor below.
    if (bits < 1 || bits > kMaxSampleBits) return nullptr;
    f->FBits = static_cast<int32_t>(bits);
    f->FEncode = Numbers(dict, "Encode");
    // The default Encode maps each input onto its whole axis, so a size of 5 gives the pair 0, 4.
    // FSize has to be complete by now.
    if (f->FEncode.empty())
      for (int32_t s : f->FSize) f->FEncode.insert(f->FEncode.end(), {0.0, static_cast<double>(s) - 1});
    f->FDecode = Numbers(dict, "Decode");
    // Without Decode the normalised samples are spread over Range.
    if (f->FDecode.empty()) f->FDecode = f->FRange;

    TBytes data;
    try {
      data = StreamBytes(FDoc, stream);
    } catch (const Exception&) {
      return nullptr;
    }
    // Samples past the data are 0, which is what a missing sample adds, so only the ones
    // the data reaches are kept.
    const int64_t dataBits = static_cast<int64_t>(data.size()) * 8;
    // Rounds up so that a partly present last sample is kept. Ten bytes of 12-bit samples give (80
    // + 11) / 12 = 7; the seventh has 8 real bits followed by 4 zero bits.
    const int64_t stored = std::min(total, (dataBits + bits - 1) / bits);
    // The limit applies to the samples kept, not to the declared grid, so a huge grid with little
    // data still loads.
    if (stored > TpdfColourLimits::kFunctionSamples) return nullptr;
    f->FSamples.resize(static_cast<size_t>(stored));
    // For 8-bit samples stored is at most data.size(), so this loop needs no check against the end
    // of the data.
    if (bits == 8) {
      for (int64_t i = 0; i < stored; ++i) f->FSamples[i] = data[i] / 255.0;
    } else {
      // Reads bits from the most significant end of each byte, with zeros past the data to
      // complete a truncated last sample.
      auto bitAt = [&](int64_t pos) -> uint32_t {
        return pos < dataBits ? (data[pos >> 3] >> (7 - (pos & 7))) & 1u : 0u;
      };
      const int64_t width = std::min<int64_t>(bits, 32);
      // The largest sample value, which brings samples to 0..1: 4095 for 12 bits. Widths from 32
      // up use the constant, because the shift would be undefined from 64 on.
      const double scale = bits >= 32 ? 4294967295.0 : static_cast<double>((uint64_t(1) << bits) - 1);
      for (int64_t i = 0; i < stored; ++i) {
        // A sample wider than 32 bits contributes its last 32 bits.
        int64_t pos = i * bits + (bits - width);
        uint64_t v = 0;
        // Samples that start on a byte boundary and fill whole bytes are read bytewise. The last
        // condition keeps these reads inside the data; a truncated sample takes the bitwise path
        // instead.
        if ((pos & 7) == 0 && (width & 7) == 0 && pos + width <= dataBits) {
          for (int64_t b = 0; b < width; b += 8) v = (v << 8) | data[(pos + b) >> 3];
        } else {
          for (int64_t b = 0; b < width; ++b) v = (v << 1) | bitAt(pos + b);
        }
        f->FSamples[i] = static_cast<double>(v) / scale;
      }
    }
    return f;
  }

  TpdfDocument* FDoc;
  // Counts every node visited, array elements and stitched parts included, not just nesting
  // levels.
  int FBudget = TpdfColourLimits::kFunctionNodes;
};

// Running out of memory is passed on, as it says nothing about the function. Other exceptions of
// type Exception become null, the same answer as for an unusable object.
std::unique_ptr<TpdfFunction> TpdfFunction::Load(TpdfDocument* document, TpdfObject* object) {
  try {
    return TFunctionLoader(document).Load(object, 0);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const Exception&) {
    return nullptr;
  }
}

// Interpolates linearly between the surrounding grid points on every axis. With one input, domain
// 0..1 and a size of 5, an input of 0.6 encodes to 2.4, so point 2 weighs 0.6 and point 3 weighs
// 0.4.
std::vector<double> TFuncSampled::Evaluate(std::span<const double> in) const {
  const size_t m = FSize.size();
  std::vector<double> x(m);
  for (size_t i = 0; i < m; ++i) x[i] = At(in, i);
  ClampToDomain(x);

  zef::pdf::TGridCell cell;
  // Index distance between neighbours on the current axis. It starts at 1 and grows by each size,
  // so the first input varies fastest in the sample data.
  int64_t stride = 1;
  for (size_t i = 0; i < m; ++i) {
    const int32_t size = std::max(FSize[i], 1);
    const double dmin = 2 * i + 1 < FDomain.size() ? FDomain[2 * i] : 0;
    const double dmax = 2 * i + 1 < FDomain.size() ? FDomain[2 * i + 1] : 1;
    const double emin = 2 * i + 1 < FEncode.size() ? FEncode[2 * i] : 0;
    const double emax = 2 * i + 1 < FEncode.size() ? FEncode[2 * i + 1] : size - 1;
    // An empty domain interval would divide by zero, so it maps to the start of Encode.
    double e = dmax == dmin ? emin : emin + (x[i] - dmin) * (emax - emin) / (dmax - dmin);
    // Encode may point outside the grid, and the indices below rely on e lying within it.
    e = Clamp(e, 0, size - 1);
    // The lower corner stops at size - 2 so that an upper neighbour exists. At the far end of a
    // 5-point axis e = 4 gives b = 3 with fraction 1, which is exactly the last point.
    const int32_t b = size == 1 ? 0 : std::min(static_cast<int32_t>(std::floor(e)), std::max(size - 2, 0));
    // The upper corner is the lower one when the grid has a single point on this axis.
    cell.AddAxis(b, size > 1 ? e - b : 0, stride);
    stride *= size;
  }

  std::vector<double> sum(FOutputs, 0.0);
  const int64_t stored = static_cast<int64_t>(FSamples.size());
  cell.ForEachCorner([&](int64_t idx, double w) {
    // The outputs of one grid point lie next to each other, so a grid index becomes a sample index
    // by multiplying by the output count.
    const int64_t first = idx * FOutputs;
    for (int32_t j = 0; j < FOutputs; ++j)
      if (first + j < stored) sum[j] += w * FSamples[first + j];
  });
  // The sums are still normalised to 0..1 here. Each output is stretched to its Decode pair, or to
  // its Range pair, or left as it is when neither has one.
  for (int32_t j = 0; j < FOutputs; ++j) {
    double lo = 0, hi = 1;
    if (2 * size_t(j) + 1 < FDecode.size()) {
      lo = FDecode[2 * j];
      hi = FDecode[2 * j + 1];
    } else if (2 * size_t(j) + 1 < FRange.size()) {
      lo = FRange[2 * j];
      hi = FRange[2 * j + 1];
    }
    sum[j] = lo + sum[j] * (hi - lo);
  }
  ClampToRange(sum);
  return sum;
}

// Computes C0 + x^N * (C1 - C0) for each output. With C0 = 0, C1 = 0.8, N = 2 and x = 0.5 the
// power is 0.25 and the result 0.2.
std::vector<double> TFuncExp::Evaluate(std::span<const double> in) const {
  double x = At(in, 0);
  if (FDomain.size() >= 2) x = Clamp(x, FDomain[0], FDomain[1]);
  double y;
  // Zero to a negative power would be infinite and spread into every output. Negative inputs are
  // mirrored through zero, because pow gives NaN for a negative base with a fractional exponent.
  if (x == 0 && FN < 0)
    y = 0;
  else if (x < 0)
    y = -std::pow(-x, FN);
  else
    y = std::pow(x, FN);
  std::vector<double> out(FC0.size());
  // An output with no C1 entry stays constant at its C0 value.
  for (size_t i = 0; i < FC0.size(); ++i) out[i] = i < FC1.size() ? FC0[i] + y * (FC1[i] - FC0[i]) : FC0[i];
  ClampToRange(out);
  return out;
}

// The first part speaks for all of them; Range only clamps here and doesn't set the count.
int32_t TFuncStitch::OutputCount() const { return FFunctions.empty() ? 0 : FFunctions[0]->OutputCount(); }

// Picks the part whose interval holds x, maps x into that part's Encode pair and evaluates it.
// With bounds {0.5}, domain 0..1 and a second Encode pair of 1, 0, an input of 0.75 selects part 1
// and passes 1 + 0.25 * -1 / 0.5 = 0.5.
std::vector<double> TFuncStitch::Evaluate(std::span<const double> in) const {
  if (FFunctions.empty()) return {};
  double x = At(in, 0);
  const double dmin = FDomain.size() >= 2 ? FDomain[0] : 0, dmax = FDomain.size() >= 2 ? FDomain[1] : 1;
  if (FDomain.size() >= 2) x = Clamp(x, dmin, dmax);
  size_t i = 0;
  while (i < FBounds.size() && FBounds[i] <= x) ++i;
  // An input equal to a bound belongs to the part after it. The cap keeps the index valid when
  // there are more bounds than parts allow.
  i = std::min(i, FFunctions.size() - 1);
  const double lo = i == 0 ? dmin : FBounds[i - 1];
  const double hi = i < FBounds.size() ? FBounds[i] : dmax;
  double e0 = 0, e1 = 1;
  if (2 * i + 1 < FEncode.size()) {
    e0 = FEncode[2 * i];
    e1 = FEncode[2 * i + 1];
  }
  // Two equal bounds leave an interval of zero width, which takes the start of Encode instead of
  // dividing by zero.
  const double xs = hi == lo ? e0 : e0 + (x - lo) * (e1 - e0) / (hi - lo);
  std::vector<double> out = FFunctions[i]->Evaluate(std::span<const double>(&xs, 1));
  ClampToRange(out);
  return out;
}

// Every function receives all the inputs, but only its first output is used. A function without
// outputs contributes 0, so the result always has one value per function.
std::vector<double> TFuncArray::Evaluate(std::span<const double> in) const {
  std::vector<double> out(FFunctions.size());
  for (size_t i = 0; i < FFunctions.size(); ++i) {
    std::vector<double> r = FFunctions[i]->Evaluate(in);
    out[i] = r.empty() ? 0 : r[0];
  }
  return out;
}

// ---------------------------------------------------------------------------------------
// The PostScript calculator

namespace {

// Operator codes fixed at compile time, so that running a program switches on integers instead of
// comparing names. The conditionals have no code here, since CompileBlock turns them into op
// kinds.
enum TPsCode : int32_t {
  psAdd, psSub, psMul, psDiv, psIdiv, psMod, psNeg, psAbs, psCeiling, psFloor, psRound, psTruncate, psCvi, psCvr,
  psSqrt, psSin, psCos, psAtan, psExp, psLn, psLog, psDup, psPop, psExch, psCopy, psIndex, psRoll, psTrue, psFalse,
  psEq, psNe, psGt, psGe, psLt, psLe, psAnd, psOr, psXor, psNot, psBitshift
};

// Gives -1 for unknown names, which Operator then ignores. The linear search runs only while
// compiling.
int32_t PsCode(std::string_view name) {
  static constexpr std::pair<std::string_view, TPsCode> kNames[] = {
      {"add", psAdd},     {"sub", psSub},         {"mul", psMul},       {"div", psDiv},     {"idiv", psIdiv},
      {"mod", psMod},     {"neg", psNeg},         {"abs", psAbs},       {"ceiling", psCeiling},
      {"floor", psFloor}, {"round", psRound},     {"truncate", psTruncate},
      {"cvi", psCvi},     {"cvr", psCvr},         {"sqrt", psSqrt},     {"sin", psSin},     {"cos", psCos},
      {"atan", psAtan},   {"exp", psExp},         {"ln", psLn},         {"log", psLog},     {"dup", psDup},
      {"pop", psPop},     {"exch", psExch},       {"copy", psCopy},     {"index", psIndex}, {"roll", psRoll},
      {"true", psTrue},   {"false", psFalse},     {"eq", psEq},         {"ne", psNe},       {"gt", psGt},
      {"ge", psGe},       {"lt", psLt},           {"le", psLe},         {"and", psAnd},     {"or", psOr},
      {"xor", psXor},     {"not", psNot},         {"bitshift", psBitshift}};
  for (const auto& [n, c] : kNames)
    if (n == name) return c;
  return -1;
}

constexpr double kDegPerRad = 180.0 / std::numbers::pi;

}  // namespace

// Code that doesn't start with a brace leaves no blocks; Evaluate then runs nothing and takes its
// outputs straight from the inputs on the stack.
TFuncPostScript::TFuncPostScript(std::span<const uint8_t> code) {
  FStack.resize(100);
  TpdfLexer lexer(code, 0);
  TpdfToken t = lexer.NextToken();
  if (t.Kind != tkBraceStart) return;
  CompileBlock(lexer, 1);
  // Compilation was abandoned midway, so the partly filled blocks are dropped.
  if (FTooDeep) FBlocks.clear();
}

TFuncPostScript::~TFuncPostScript() = default;

// Compiles one brace pair into its own block and returns its index. In "{ dup 0 lt { neg } if }"
// block 0 becomes dup, 0, lt, if with Block1 = 1, and block 1 holds neg.
int32_t TFuncPostScript::CompileBlock(TpdfLexer& lexer, int32_t depth) {
  // The index is reserved before nested blocks are compiled, which makes the outermost block
  // number 0, the one Evaluate starts with.
  const int32_t id = static_cast<int32_t>(FBlocks.size());
  FBlocks.emplace_back();
  if (depth > TpdfColourLimits::kCalculatorNesting) {
    FTooDeep = true;
    return id;
  }
  // The ops are gathered locally and stored at the end, because compiling nested blocks grows
  // FBlocks and would invalidate a reference into it.
  std::vector<TPsOp> ops;
  // Nested blocks that no conditional has claimed yet. A block still here at the end is never run.
  std::vector<int32_t> pending;
  for (;;) {
    TpdfToken t = lexer.NextToken();
    // The end of the data closes a block just as a brace does, so a missing closing brace is
    // tolerated.
    if (t.Kind == tkEof || t.Kind == tkBraceEnd) break;
    if (t.Kind == tkNumber) {
      TPsOp op;
      op.Kind = 0;
      op.Value = t.IsInt ? static_cast<double>(t.IntValue) : t.RealValue;
      ops.push_back(op);
    } else if (t.Kind == tkBraceStart) {
      pending.push_back(CompileBlock(lexer, depth + 1));
      if (FTooDeep) return id;
    } else if (t.Kind == tkKeyword) {
      TPsOp op;
      // A conditional without enough blocks before it falls through to the last branch, where its
      // name has no code and it does nothing at run time.
      if (t.Text == "if" && !pending.empty()) {
        op.Kind = 2;
        op.Block1 = pending.back();
        pending.pop_back();
      } else if (t.Text == "ifelse" && pending.size() >= 2) {
        // The last two blocks belong to ifelse, and the earlier of them is the one taken when the
        // condition is true.
        op.Kind = 3;
        op.Block1 = pending[pending.size() - 2];
        op.Block2 = pending.back();
        pending.resize(pending.size() - 2);
      } else {
        op.Kind = 1;
        op.Name = t.Text;
        op.Code = PsCode(t.Text);
      }
      ops.push_back(std::move(op));
    }
  }
  FBlocks[id] = std::move(ops);
  return id;
}

// The stack starts at 100 entries and doubles on demand up to the ceiling. FSP is the index of the
// next free slot.
void TFuncPostScript::Push(double v) const {
  if (FSP >= static_cast<int32_t>(FStack.size())) {
    if (FSP >= TpdfColourLimits::kCalculatorStack) return;  // past the ceiling values are dropped
    FStack.resize(std::min<size_t>(FStack.size() * 2, TpdfColourLimits::kCalculatorStack));
  }
  FStack[FSP++] = v;
}

// Popping an empty stack gives 0, so programs with too few operands keep running on zeros.
double TFuncPostScript::Pop() const { return FSP > 0 ? FStack[--FSP] : 0.0; }

// Runs on a stack kept in the object even though the method is const, so one function object can
// serve only one evaluation at a time.
std::vector<double> TFuncPostScript::Evaluate(std::span<const double> in) const {
  std::vector<double> x(in.begin(), in.end());
  ClampToDomain(x);
  FSP = 0;
  for (double v : x) Push(v);
  if (!FBlocks.empty()) RunBlock(0);
  std::vector<double> out(OutputCount());
  // The last output is on top of the stack, so the results are filled from the end. Surplus values
  // below them are ignored and missing ones are 0.
  for (size_t i = out.size(); i-- > 0;) out[i] = Pop();
  ClampToRange(out);
  return out;
}

void TFuncPostScript::RunBlock(int32_t block) const {
  // Blocks only name procedures nested inside them, so the recursion is as deep as the
  // nesting that compiling allowed.
  for (const TPsOp& op : FBlocks[block]) {
    // Kind 0 pushes a number, 2 is if, 3 is ifelse, and the remaining kind is a named operator. A
    // conditional pops its condition, where any nonzero value is true.
    switch (op.Kind) {
      case 0:
        Push(op.Value);
        break;
      case 2:
        if (Pop() != 0) RunBlock(op.Block1);
        break;
      case 3:
        RunBlock(Pop() != 0 ? op.Block1 : op.Block2);
        break;
      default:
        Operator(op.Code);
        break;
    }
  }
}

void TFuncPostScript::Operator(int32_t code) const {
  auto truncInt = [](double v) { return Trunc(v); };
  auto bin = [&](auto f) {
    // The right operand is on top and must be popped first: 7 2 sub gives a = 7, b = 2 and the
    // result 5.
    double b = Pop(), a = Pop();
    Push(f(a, b));
  };
  auto un = [&](auto f) { Push(f(Pop())); };
  // Operands of the integer operators are truncated towards zero before use, so 7.9 counts as 7.
  auto ibin = [&](auto f) {
    int64_t b = truncInt(Pop()), a = truncInt(Pop());
    Push(static_cast<double>(f(a, b)));
  };
  switch (code) {
    case psAdd: bin([](double a, double b) { return a + b; }); break;
    case psSub: bin([](double a, double b) { return a - b; }); break;
    case psMul: bin([](double a, double b) { return a * b; }); break;
    // Division by zero gives 0 so that no infinity or NaN enters the colour calculation; the
    // square root and the logarithms below bound their operands for the same reason.
    case psDiv: bin([](double a, double b) { return b == 0 ? 0.0 : a / b; }); break;
    case psIdiv:
      ibin([](int64_t a, int64_t b) -> double {
        if (b == 0) return 0;
        if (b == -1) return -static_cast<double>(a);  // INT64_MIN / -1 would overflow
        return static_cast<double>(a / b);
      });
      break;
    case psMod:
      ibin([](int64_t a, int64_t b) -> double {
        // A remainder by -1 is always 0, and computing it for INT64_MIN would overflow.
        if (b == 0 || b == -1) return 0;
        return static_cast<double>(a % b);
      });
      break;
    case psNeg: un([](double a) { return -a; }); break;
    case psAbs: un([](double a) { return std::fabs(a); }); break;
    case psCeiling: un([](double a) { return std::ceil(a); }); break;
    case psFloor: un([](double a) { return std::floor(a); }); break;
    // Halves round upwards: 2.5 becomes 3 and -2.5 becomes -2, where std::round would give -3.
    case psRound: un([](double a) { return std::floor(a + 0.5); }); break;
    case psTruncate:
    case psCvi: un([](double a) { return std::trunc(a); }); break;
    case psCvr: un([](double a) { return a; }); break;
    case psSqrt: un([](double a) { return std::sqrt(std::max(a, 0.0)); }); break;
    // Angles are in degrees on the stack and are converted for the library calls.
    case psSin: un([](double a) { return std::sin(a / kDegPerRad); }); break;
    case psCos: un([](double a) { return std::cos(a / kDegPerRad); }); break;
    case psAtan:
      bin([](double num, double den) {
        double d = std::atan2(num, den) * kDegPerRad;
        // Moves the result into 0..360: a numerator of -1 over 0 gives -90 and therefore 270.
        return d < 0 ? d + 360 : d;
      });
      break;
    case psExp: bin([](double a, double b) { return std::pow(a, b); }); break;
    case psLn: un([](double a) { return a <= 0 ? 0.0 : std::log(a); }); break;
    case psLog: un([](double a) { return a <= 0 ? 0.0 : std::log10(a); }); break;
    case psDup: {
      double a = Pop();
      Push(a);
      Push(a);
      break;
    }
    case psPop: Pop(); break;
    case psExch: {
      double b = Pop(), a = Pop();
      Push(b);
      Push(a);
      break;
    }
    case psCopy: {
      int64_t n = truncInt(Pop());
      // A count outside the current stack leaves the values alone, but the count itself has been
      // consumed. Push may reallocate the stack, so the loop addresses it by index.
      if (n > 0 && n <= FSP) {
        const int32_t from = FSP - static_cast<int32_t>(n);
        for (int32_t i = 0; i < n; ++i) Push(FStack[from + i]);
      }
      break;
    }
    case psIndex: {
      int64_t n = truncInt(Pop());
      // Index 0 repeats the top value. An invalid index is consumed without a replacement.
      if (n >= 0 && n < FSP) Push(FStack[FSP - 1 - n]);
      break;
    }
    case psRoll: {
      // The shift is on top and the count below it. For a b c with 3 1 roll, shift is 1 and the
      // rotation starts at the third value, giving c a b; with -1 the shift becomes 2, giving b c
      // a.
      int64_t j = truncInt(Pop()), n = truncInt(Pop());
      if (n > 0 && n <= FSP) {
        const int32_t first = FSP - static_cast<int32_t>(n);
        int64_t shift = j % n;
        if (shift < 0) shift += n;
        // Position k moves to (k + j) mod n: a right rotation by j.
        std::rotate(FStack.begin() + first, FStack.begin() + first + (n - shift), FStack.begin() + FSP);
      }
      break;
    }
    case psTrue: Push(1); break;
    case psFalse: Push(0); break;
    case psEq: bin([](double a, double b) { return a == b ? 1.0 : 0.0; }); break;
    case psNe: bin([](double a, double b) { return a != b ? 1.0 : 0.0; }); break;
    case psGt: bin([](double a, double b) { return a > b ? 1.0 : 0.0; }); break;
    case psGe: bin([](double a, double b) { return a >= b ? 1.0 : 0.0; }); break;
    case psLt: bin([](double a, double b) { return a < b ? 1.0 : 0.0; }); break;
    case psLe: bin([](double a, double b) { return a <= b ? 1.0 : 0.0; }); break;
    case psAnd: ibin([](int64_t a, int64_t b) { return a & b; }); break;
    case psOr: ibin([](int64_t a, int64_t b) { return a | b; }); break;
    case psXor: ibin([](int64_t a, int64_t b) { return a ^ b; }); break;
    case psNot: {
      double a = Pop();
      // Booleans share the stack with numbers as 1 and 0, so those two values are negated
      // logically and others bitwise: 52 becomes -53.
      Push(a == 0 || a == 1 ? 1 - a : static_cast<double>(~truncInt(a)));
      break;
    }
    case psBitshift:
      ibin([](int64_t a, int64_t s) -> int64_t {
        // Shifting as unsigned keeps left shifts defined for negative values and fills right
        // shifts with zeros. A positive count shifts left: 1 by 3 gives 8, and 8 by -2 gives 2.
        const uint64_t u = static_cast<uint64_t>(a);
        if (s >= 0) return static_cast<int64_t>(u << (s % 64));
        // -s of INT64_MIN overflows; its remainder by 64 is 0 either way.
        const uint64_t count = s == std::numeric_limits<int64_t>::min() ? 0 : static_cast<uint64_t>(-s) % 64;
        return static_cast<int64_t>(u >> count);
      });
      break;
    default:
      break;  // operators outside the table do nothing
  }
}

// ---------------------------------------------------------------------------------------
// Colour spaces

namespace {

// The calling thread's plate mode; zero when a thread starts.
struct TPlateState {
  bool Active = false;
  // Compared exactly with colourant names. It keeps its last value after plate mode ends, but is
  // read only while Active is set.
  std::string Ink;
  // When set, a spot colour also counts towards the process inks by way of its alternate space.
  bool SpotsToProcess = false;
  const TpdfIccReverse* Output = nullptr;  // the caller's, alive until PdfEndPlateMode
  // Stored inverted so that a new thread starts with skipping enabled. Neither beginning nor
  // ending plate mode changes it.
  bool OverprintOff = false;
};

// One state per thread, so threads can produce different plates at once. A thread that converts
// colours for a plate has to begin the mode itself.
thread_local TPlateState tPlate;

// Bradford cone response matrix; its inverse is computed, not rounded, so that a white
// adapted to itself stays exactly that white.
constexpr double kBradford[9] = {0.8951, 0.2664, -0.1614, -0.7502, 1.7135, 0.0367, 0.0389, -0.0685, 1.0296};
// The white that the sRGB matrix below maps to (1, 1, 1), a hair above.
constexpr double kD65[3] = {0.9505, 1, 1.089};

using zef::pdf::color_math::LabFInv;

using zef::pdf::color_math::SRgbEncode;

std::unique_ptr<TpdfColorSpace> MakeDevice(TpdfColorSpaceKind kind);

}  // namespace

TpdfColorSpace::TpdfColorSpace(TpdfColorSpaceKind kind, int32_t components) : FKind(kind), FComponents(components) {}

TpdfColorSpace::~TpdfColorSpace() = default;

std::unique_ptr<TpdfColorSpace> TpdfColorSpace::Gray() { return std::unique_ptr<TpdfColorSpace>(new TpdfColorSpace(csGray, 1)); }
std::unique_ptr<TpdfColorSpace> TpdfColorSpace::RGB() { return std::unique_ptr<TpdfColorSpace>(new TpdfColorSpace(csRGB, 3)); }
std::unique_ptr<TpdfColorSpace> TpdfColorSpace::CMYK() { return std::unique_ptr<TpdfColorSpace>(new TpdfColorSpace(csCMYK, 4)); }

namespace {
// Any kind other than grey and CMYK gives RGB.
std::unique_ptr<TpdfColorSpace> MakeDevice(TpdfColorSpaceKind kind) {
  switch (kind) {
    case csGray: return TpdfColorSpace::Gray();
    case csCMYK: return TpdfColorSpace::CMYK();
    default: return TpdfColorSpace::RGB();
  }
}
}  // namespace

// Sets the white together with the adaptation matrix derived from it; Convert uses both, so
// changing FWhite alone would leave them out of step.
void TpdfColorSpace::SetWhite(const std::array<double, 3>& white) {
  FWhite = white;
  // Bradford: from the space's white to the white of the sRGB matrix.
  double src[3], dst[3];
  for (int i = 0; i < 3; ++i) {
    src[i] = kBradford[3 * i] * white[0] + kBradford[3 * i + 1] * white[1] + kBradford[3 * i + 2] * white[2];
    dst[i] = kBradford[3 * i] * kD65[0] + kBradford[3 * i + 1] * kD65[1] + kBradford[3 * i + 2] * kD65[2];
  }
  // These responses are divisors below. The negated comparison also catches NaN, which would pass
  // a plain "less than" test.
  for (double s : src)
    if (!(std::fabs(s) > 1e-9) || !std::isfinite(s)) {
      FLabAdapt = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // a degenerate white is taken as it is
      return;
    }
  std::array<double, 9> inv{};
  PdfInvert3(kBradford, inv);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      double s = 0;
      // Entry of inverse * diag(dst / src) * Bradford: into cone responses, scaled by the ratio of
      // the whites, and back. With equal whites the ratios are 1 and the product is the identity.
      for (int k = 0; k < 3; ++k) s += inv[3 * r + k] * (dst[k] / src[k]) * kBradford[3 * k + c];
      FLabAdapt[3 * r + c] = s;
    }
}

// Builds a colour space and the spaces nested in it. No path returns null, so callers, including
// the recursive ones here, use the result without a check.
class TColorSpaceLoader {
 public:
  explicit TColorSpaceLoader(TpdfDocument* doc) : FDoc(doc) {}

  std::unique_ptr<TpdfColorSpace> Load(TpdfObject* object, TpdfDict* resources, int depth) {
    // A space that contains itself as base or alternate ends here as RGB.
    if (depth > TpdfColourLimits::kSpaceDepth) return TpdfColorSpace::RGB();
    TpdfObject* o = Res(FDoc, object);
    if (auto* name = PdfCast<TpdfName>(o)) return LoadName(name->Value(), resources, depth);
    auto* arr = PdfCast<TpdfArray>(o);
    if (!arr || arr->Count() == 0) return TpdfColorSpace::RGB();
    auto* familyName = PdfCast<TpdfName>(Res(FDoc, arr->Items(0)));
    const std::string family = familyName ? familyName->Value() : std::string();
    // Missing entries read as null, so short arrays need no length check before each access.
    auto item = [&](int32_t i) -> TpdfObject* { return i < arr->Count() ? arr->Items(i) : nullptr; };

    // Calibrated grey and RGB are treated as their device counterparts; their dictionaries aren't
    // read.
    if (family == "CalGray" || family == "DeviceGray") return TpdfColorSpace::Gray();
    if (family == "CalRGB" || family == "DeviceRGB") return TpdfColorSpace::RGB();
    if (family == "DeviceCMYK") return TpdfColorSpace::CMYK();
    if (family == "ICCBased") return LoadIcc(ResStream(FDoc, item(1)), resources, depth);
    if (family == "Lab") {
      auto cs = New(csLab, 3);
      std::array<double, 3> white = cs->FWhite;
      if (TpdfDict* d = ResDict(FDoc, item(1))) {
        std::vector<double> w, r;
        // A white point is taken only as exactly three numbers, and a Range only as four;
        // otherwise the defaults of the new space stay.
        if (Numbers(d->Get("WhitePoint"), w) && w.size() == 3) white = {w[0], w[1], w[2]};
        if (Numbers(d->Get("Range"), r) && r.size() == 4) cs->FLabRange = {r[0], r[1], r[2], r[3]};
      }
      cs->SetWhite(white);
      return cs;
    }
    if (family == "Indexed" || family == "I") {
      auto cs = New(csIndexed, 1);
      // An array that is too short gets an RGB base and no table, so all its colours have zero
      // components.
      if (arr->Count() >= 4) {
        cs->FBase = Load(item(1), resources, depth + 1);
        cs->FHiVal = RoundToInt32(ResNumber(FDoc, item(2), 0));
        TpdfObject* lookup = Res(FDoc, item(3));
        if (auto* s = PdfCast<TpdfString>(lookup)) {
          cs->FLookup = s->Bytes();
        } else if (auto* st = PdfCast<TpdfStream>(lookup)) {
          try {
            cs->FLookup = StreamBytes(FDoc, st);
          } catch (const Exception&) {
            // An unreadable table is left empty, which IndexedValues reads as zeros; the space
            // itself stays usable.
            cs->FLookup.clear();
          }
        }
      } else {
        cs->FBase = TpdfColorSpace::RGB();
      }
      return cs;
    }
    if (family == "Pattern") {
      // A pattern has no components of its own. The optional second entry is the space for the
      // colour given along with a pattern.
      auto cs = New(csPattern, 0);
      if (arr->Count() >= 2) cs->FBase = Load(item(1), resources, depth + 1);
      return cs;
    }
    if (family == "Separation" || family == "DeviceN") {
      std::unique_ptr<TpdfColorSpace> cs;
      if (family == "Separation") {
        cs = New(csSeparation, 1);
        if (arr->Count() >= 2) {
          auto* n = PdfCast<TpdfName>(Res(FDoc, item(1)));
          cs->FNames = {n ? n->Value() : std::string()};
          cs->FNone = n && n->Value() == "None";
        }
      } else {
        // The single component holds only until the names are read, and remains when they aren't
        // an array.
        cs = New(csDeviceN, 1);
        if (TpdfArray* names = ResArray(FDoc, item(1))) {
          cs->FNames.reserve(names->Count());
          for (int32_t i = 0; i < names->Count(); ++i) {
            auto* n = PdfCast<TpdfName>(Res(FDoc, names->Items(i)));
            // An entry that isn't a name is kept as an empty string, since names and components
            // are matched by position.
            cs->FNames.push_back(n ? n->Value() : std::string());
          }
          cs->FComponents = static_cast<int32_t>(cs->FNames.size());
          // The space paints nothing only if every name is None. The test for an empty list is
          // needed because all_of is true for one.
          cs->FNone = !cs->FNames.empty() &&
                      std::all_of(cs->FNames.begin(), cs->FNames.end(), [](const std::string& s) { return s == "None"; });
        }
      }
      if (arr->Count() >= 4) {
        cs->FBase = Load(item(2), resources, depth + 1);
        // A tint function that fails to load stays null, and Convert then shows the first
        // component as a plain tint.
        cs->FTint = TpdfFunction::Load(FDoc, item(3));
      } else {
        cs->FBase = TpdfColorSpace::Gray();
      }
      return cs;
    }
    return TpdfColorSpace::RGB();
  }

 private:
  static std::unique_ptr<TpdfColorSpace> New(TpdfColorSpaceKind kind, int32_t components) {
    return std::unique_ptr<TpdfColorSpace>(new TpdfColorSpace(kind, components));
  }

  // True when the value is an array of numbers only.
  bool Numbers(TpdfObject* o, std::vector<double>& out) {
    TpdfArray* a = ResArray(FDoc, o);
    if (!a) return false;
    for (int32_t i = 0; i < a->Count(); ++i) {
      auto* n = PdfCast<TpdfNumber>(Res(FDoc, a->Items(i)));
      // Values read before the failure stay in out, so callers must test the result before looking
      // at the size.
      if (!n) return false;
      out.push_back(n->Value());
    }
    return true;
  }

  // The device names and their short forms win over resources, so a resource entry with such a
  // name is never looked up.
  std::unique_ptr<TpdfColorSpace> LoadName(const std::string& name, TpdfDict* resources, int depth) {
    if (name == "DeviceGray" || name == "G" || name == "CalGray") return TpdfColorSpace::Gray();
    if (name == "DeviceRGB" || name == "RGB" || name == "CalRGB") return TpdfColorSpace::RGB();
    if (name == "DeviceCMYK" || name == "CMYK") return TpdfColorSpace::CMYK();
    if (name == "Pattern") return New(csPattern, 0);
    // A bare name carries neither a base nor a table, so no indexed space can be built from it.
    if (name == "Indexed" || name == "I") return TpdfColorSpace::RGB();
    if (resources) {
      if (TpdfDict* spaces = ResDict(FDoc, resources->Get("ColorSpace"))) {
        // Loaded without resources: a definition naming another resource falls back.
        if (TpdfObject* def = spaces->Get(name)) return Load(def, nullptr, depth + 1);
      }
    }
    return TpdfColorSpace::RGB();
  }

  // Tries the profile, then the Alternate space, then the device space for N components.
  std::unique_ptr<TpdfColorSpace> LoadIcc(TpdfStream* stream, TpdfDict* resources, int depth) {
    if (!stream) return TpdfColorSpace::RGB();
    TpdfDict* dict = stream->Dict();
    const bool hasN = dict->Has("N");
    const int64_t n = RoundHalfEven(ResNumber(FDoc, dict->Get("N"), 3));
    std::shared_ptr<const TpdfIccTransform> icc;
    try {
      icc = PdfCachedIccTransform(StreamBytes(FDoc, stream));
    } catch (const Exception&) {
      icc.reset();
    }
    // The profile must agree with N, because colours and image samples come with N components. The
    // result is a device space with the transform attached, so code that switches on the kind
    // still works, and Convert prefers the transform.
    if (icc && icc->Channels() == n && (n == 1 || n == 3 || n == 4)) {
      auto cs = MakeDevice(n == 1 ? csGray : n == 4 ? csCMYK : csRGB);
      cs->FIcc = std::move(icc);
      return cs;
    }
    if (dict->Has("Alternate")) {
      auto alt = Load(dict->Get("Alternate"), resources, depth + 1);
      // With N = 4 and an RGB alternate the counts differ, so the alternate is dropped and CMYK is
      // used. Without N the alternate is taken as it is.
      if (!hasN || alt->Components() == n) return alt;
    }
    return MakeDevice(n == 1 ? csGray : n == 4 ? csCMYK : csRGB);
  }

  TpdfDocument* FDoc;
};

// An Exception during loading gives RGB, as unknown spaces do; only running out of memory is
// passed on.
std::unique_ptr<TpdfColorSpace> TpdfColorSpace::Load(TpdfDocument* document, TpdfObject* object, TpdfDict* resources) {
  try {
    return TColorSpaceLoader(document).Load(object, resources, 0);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const Exception&) {
    return RGB();
  }
}

namespace {

// Base components of an Indexed colour; on the stack for the usual bases, since image
// decoders convert palettes and pixels through here.
class TBaseValues {
 public:
  // Returns n zeroed values. The span points into this object, so it lasts only as long as the
  // object and until the next Resize.
  std::span<double> Resize(size_t n) {
    if (n <= std::size(FLocal)) {
      std::fill_n(FLocal, n, 0.0);
      return {FLocal, n};
    }
    FHeap.assign(n, 0.0);
    return FHeap;
  }

 private:
  double FLocal[16];
  std::vector<double> FHeap;
};

// The base components that an Indexed colour stands for; false without base or components.
bool IndexedValues(const TpdfColorSpace& cs, std::span<const double> comps, TBaseValues& store,
                   std::span<double>& values) {
  const TpdfColorSpace* base = cs.Base();
  if (!base || comps.empty()) return false;
  int64_t index = RoundHalfEven(comps[0]);
  // Out-of-range indices are clamped to the ends of the palette, not rejected.
  if (index < 0) index = 0;
  if (index > cs.HiVal()) index = cs.HiVal();
  const int64_t n = std::max(base->Components(), 0);
  const TBytes& lookup = cs.Lookup();
  values = store.Resize(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    const int64_t pos = index * n + i;
    // Colour index * n + i is the table position, so index 2 of a three-component base reads bytes
    // 6, 7 and 8. Positions outside the table keep the 0 set by Resize; the lower test matters
    // when HiVal is negative.
    if (pos >= 0 && pos < static_cast<int64_t>(lookup.size())) values[i] = lookup[pos] / 255.0;
  }
  // Table bytes span the component ranges of a Lab base, not 0..1. Byte 255 is L = 100, and with a
  // range of -100..100 byte 128 gives about 0.39.
  if (base->Kind() == csLab && values.size() >= 3) {
    const auto& r = base->LabRange();
    values[0] = 100 * values[0];
    values[1] = r[0] + values[1] * (r[1] - r[0]);
    values[2] = r[2] + values[2] * (r[3] - r[2]);
  }
  return true;
}

}  // namespace

// Plate mode is applied only here. InkAmount and the base conversions call Convert instead;
// calling ToRGB from them would recurse or turn a plate's grey into ink a second time.
TpdfRGB TpdfColorSpace::ToRGB(std::span<const double> comps) const {
  if (tPlate.Active) {
    // Plate grey: black is full ink.
    const double v = 1 - InkAmount(comps, tPlate.Ink, tPlate.SpotsToProcess, tPlate.Output);
    return {v, v, v};
  }
  return Convert(comps);
}

TpdfRGB TpdfColorSpace::Convert(std::span<const double> comps) const {
  // An attached profile takes precedence over the kind.
  if (FIcc) {
    double r, g, b;
    FIcc->ToSRGB(comps, r, g, b);
    return {Clamp01(r), Clamp01(g), Clamp01(b)};
  }
  switch (FKind) {
    case csGray: {
      if (comps.empty()) return {};
      const double g = Clamp01(comps[0]);
      return {g, g, g};
    }
    case csRGB:
      return {Clamp01(At(comps, 0)), Clamp01(At(comps, 1)), Clamp01(At(comps, 2))};
    case csCMYK:
      return PdfCmykToRgb(At(comps, 0), At(comps, 1), At(comps, 2), At(comps, 3));
    case csLab: {
      const double L = At(comps, 0), a = At(comps, 1), b = At(comps, 2);
      // Undoes the Lab encoding to get values relative to white, scales them by the space's white,
      // adapts them to the white of the sRGB matrix and encodes the result. L = 100 with a = b = 0
      // gives the white itself and so (1, 1, 1).
      const double fy = (L + 16) / 116, fx = fy + a / 500, fz = fy - b / 200;
      const double x0 = LabFInv(fx) * FWhite[0], y0 = LabFInv(fy) * FWhite[1], z0 = LabFInv(fz) * FWhite[2];
      const auto& m = FLabAdapt;
      const double x = m[0] * x0 + m[1] * y0 + m[2] * z0;
      const double y = m[3] * x0 + m[4] * y0 + m[5] * z0;
      const double z = m[6] * x0 + m[7] * y0 + m[8] * z0;
      return {SRgbEncode(3.2406 * x - 1.5372 * y - 0.4986 * z), SRgbEncode(-0.9689 * x + 1.8758 * y + 0.0415 * z),
              SRgbEncode(0.0557 * x - 0.2040 * y + 1.0570 * z)};
    }
    case csIndexed: {
      TBaseValues store;
      std::span<double> values;
      if (!IndexedValues(*this, comps, store, values)) return {};
      return FBase->Convert(values);
    }
    case csSeparation:
    case csDeviceN: {
      if (FNone) return {};
      // The tint function yields components of the alternate space, which is then converted like
      // any other colour.
      if (FTint && FBase) return FBase->Convert(FTint->Evaluate(comps));
      if (comps.empty()) return {};
      // Without a usable tint function the first component acts as an amount of black: a tint of
      // 0.25 gives grey 0.75.
      const double v = 1 - Clamp01(comps[0]);
      return {v, v, v};
    }
    default:
      return {};
  }
}

// Starting colours: black for CMYK, full tint for Separation and DeviceN, zeros elsewhere. The
// default branch returns at least one value, even for a pattern space without components.
std::vector<double> TpdfColorSpace::InitialColor() const {
  switch (FKind) {
    case csCMYK: return {0, 0, 0, 1};
    case csLab: return {0, 0, 0};
    case csIndexed: return {0};
    case csSeparation:
    case csDeviceN: return std::vector<double>(static_cast<size_t>(std::max(FComponents, 0)), 1.0);
    default: return std::vector<double>(static_cast<size_t>(std::max(FComponents, 1)), 0.0);
  }
}

std::vector<double> TpdfColorSpace::DefaultDecode(int32_t bits) const {
  // Makes a decoded sample equal its palette index: 8 bits give 0..255, so sample 17 stays 17.
  if (FKind == csIndexed) return {0, std::ldexp(1.0, bits) - 1};
  if (FKind == csLab) return {0, 100, FLabRange[0], FLabRange[1], FLabRange[2], FLabRange[3]};
  std::vector<double> d;
  d.reserve(static_cast<size_t>(std::max(FComponents, 0)) * 2);
  for (int32_t i = 0; i < FComponents; ++i) d.insert(d.end(), {0.0, 1.0});
  return d;
}

bool TpdfColorSpace::IccIsSRgb() const { return FIcc && FIcc->Profile().IsSRgbLike(); }

namespace {

// The table's colour at grid cells AIdx with fractions AF inside them, as sums of 0..255.
inline void CmykInterpolate(const int32_t* AIdx, const double* AF, double& r, double& g, double& b) {
  // The 16 corners as 4 (C, M) times 4 (Y, K); image decoders call this once per pixel.
  const double wCM[4] = {(1 - AF[0]) * (1 - AF[1]), (1 - AF[0]) * AF[1], AF[0] * (1 - AF[1]), AF[0] * AF[1]};
  const double wYK[4] = {(1 - AF[2]) * (1 - AF[3]), (1 - AF[2]) * AF[3], AF[2] * (1 - AF[3]), AF[2] * AF[3]};
  // The table has 9 points per ink with K varying fastest, so one step is 1 in K, 9 in Y, 81 in M
  // and 729 in C. The offsets are listed in the same order as the weights above.
  static constexpr int32_t kOffCM[4] = {0, 81, 729, 810};
  static constexpr int32_t kOffYK[4] = {0, 1, 9, 10};
  const int32_t base = AIdx[0] * 729 + AIdx[1] * 81 + AIdx[2] * 9 + AIdx[3];
  r = g = b = 0;
  for (int i = 0; i < 4; ++i) {
    // Colours on grid lines have many zero weights, and skipping them saves table reads.
    if (wCM[i] == 0) continue;
    for (int j = 0; j < 4; ++j) {
      const double w = wCM[i] * wYK[j];
      if (w == 0) continue;
      const uint8_t* e = PdfCmykTable[base + kOffCM[i] + kOffYK[j]];
      r += w * e[0];
      g += w * e[1];
      b += w * e[2];
    }
  }
}

// Splits 0..1 into 8 cells between 9 grid points: 0.3 gives cell 2 and fraction 0.4. A value of 1
// stays in cell 7 with fraction 1, so the upper neighbour is still inside the table.
inline void CmykCell(double v, int32_t& AIdx, double& AF) {
  v = Clamp01(v);
  AIdx = std::min(static_cast<int32_t>(v * 8), 7);
  AF = v * 8 - AIdx;
}

}  // namespace

TpdfRGB PdfCmykToRgb(double c, double m, double y, double k) {
  const double v[4] = {c, m, y, k};
  int32_t idx[4];
  double f[4];
  for (int i = 0; i < 4; ++i) CmykCell(v[i], idx[i], f[i]);
  double r, g, b;
  CmykInterpolate(idx, f, r, g, b);
  // The table stores bytes, so the weighted sums are brought from 0..255 to 0..1.
  return {Clamp01(r / 255), Clamp01(g / 255), Clamp01(b / 255)};
}

// Converts ACount pixels of four sample bytes into three bytes each, so ARgb needs room for 3 *
// ACount bytes. The cells for all 256 byte values are worked out once per call, leaving only table
// lookups and interpolation per pixel. A reversed decode pair such as 1, 0 works too: byte 255
// then means no ink.
void PdfCmykToRgbRow8(const uint8_t* ASamples, uint8_t* ARgb, size_t ACount, std::span<const double, 8> ADecode) {
  // Per component and sample byte: the grid cell and the fraction inside it of the decoded value.
  int32_t cell[4][256];
  double frac[4][256];
  for (int c = 0; c < 4; ++c)
    for (int v = 0; v < 256; ++v)
      CmykCell(ADecode[2 * c] + v * (ADecode[2 * c + 1] - ADecode[2 * c]) / 255, cell[c][v], frac[c][v]);
  // Brings an interpolated sum back to a byte, rounding halves to even.
  auto put = [](double x) { return static_cast<uint8_t>(std::clamp<int64_t>(RoundHalfEven(Clamp01(x / 255) * 255), 0, 255)); };
  for (size_t p = 0; p < ACount; ++p, ASamples += 4, ARgb += 3) {
    const int32_t idx[4] = {cell[0][ASamples[0]], cell[1][ASamples[1]], cell[2][ASamples[2]], cell[3][ASamples[3]]};
    const double f[4] = {frac[0][ASamples[0]], frac[1][ASamples[1]], frac[2][ASamples[2]], frac[3][ASamples[3]]};
    double r, g, b;
    CmykInterpolate(idx, f, r, g, b);
    ARgb[0] = put(r);
    ARgb[1] = put(g);
    ARgb[2] = put(b);
  }
}

// ---------------------------------------------------------------------------------------
// Ink amounts and the plate mode

int32_t PdfProcessInkIndex(std::string_view ink) {
  // The result doubles as the component position in a CMYK colour, which InkAmount and PaintsInk
  // rely on. Names must match exactly, including case.
  if (ink == "Cyan") return 0;
  if (ink == "Magenta") return 1;
  if (ink == "Yellow") return 2;
  if (ink == "Black") return 3;
  return -1;
}

bool PdfIsProcessInk(std::string_view ink) { return PdfProcessInkIndex(ink) >= 0; }

void PdfRgbToCmyk(double r, double g, double b, const TpdfIccReverse* output, double& c, double& m, double& y,
                  double& k) {
  // A reverse profile is used only if it produces four channels; otherwise the simple formula
  // below applies.
  if (output && output->Channels() == 4) {
    double out[4];
    output->FromSRGB(r, g, b, out);
    c = out[0];
    m = out[1];
    y = out[2];
    k = out[3];
    return;
  }
  // Takes the grey part shared by all three complements out as black. For (0.2, 0.5, 0.6) the
  // complements are 0.8, 0.5 and 0.4, so k = 0.4, c = 0.4 / 0.6 = 0.67, m = 0.17 and y = 0.
  const double cc = 1 - Clamp01(r), mm = 1 - Clamp01(g), yy = 1 - Clamp01(b);
  k = std::min({cc, mm, yy});
  // Pure black would make the divisor 1 - k zero.
  if (k >= 1) {
    c = m = y = 0;
    k = 1;
    return;
  }
  c = (cc - k) / (1 - k);
  m = (mm - k) / (1 - k);
  y = (yy - k) / (1 - k);
}

// Returns how much of one ink, from 0 to 1, a colour puts on its plate. Inks the colour doesn't
// use give 0; PaintsInk tells whether such a zero still replaces what is on the plate.
double TpdfColorSpace::InkAmount(std::span<const double> comps, std::string_view ink, bool spotsToProcess,
                                 const TpdfIccReverse* output) const {
  const int32_t p = PdfProcessInkIndex(ink);
  switch (FKind) {
    case csGray:
      // Grey goes to the black plate alone: grey 0.25 is 0.75 black.
      return ink == "Black" ? (comps.empty() ? 0.0 : 1 - Clamp01(comps[0])) : 0.0;
    case csCMYK:
      return p >= 0 ? Clamp01(At(comps, p)) : 0.0;
    case csIndexed: {
      TBaseValues store;
      std::span<double> values;
      if (!IndexedValues(*this, comps, store, values)) return 0;
      return FBase->InkAmount(values, ink, spotsToProcess, output);
    }
    case csSeparation:
    case csDeviceN: {
      if (FNone || comps.empty()) return 0;
      // The colourant All puts the same tint on every plate, spot plates included.
      if (FKind == csSeparation && !FNames.empty() && FNames[0] == "All") return Clamp01(comps[0]);
      bool holdsSpot = false;
      const size_t n = std::min(FNames.size(), comps.size());
      for (size_t i = 0; i < n; ++i) {
        // An ink named by the space takes its tint directly, without the alternate space.
        if (FNames[i] == ink) return Clamp01(comps[i]);
        if (FNames[i] != "None" && !PdfIsProcessInk(FNames[i])) holdsSpot = true;
      }
      // From here on the ink isn't named. Only a process ink can still receive something, by
      // converting the tint through the alternate space, and a spot colour allows this only with
      // spotsToProcess.
      if (p < 0 || (holdsSpot && !spotsToProcess) || !FTint || !FBase) return 0;
      // A space naming any process ink already states its process amounts, so the unnamed ones get
      // nothing: Cyan plus a spot colour leaves Black at 0.
      for (const std::string& name : FNames)
        if (PdfIsProcessInk(name)) return 0;
      return FBase->InkAmount(FTint->Evaluate(comps), ink, spotsToProcess, output);
    }
    case csRGB:
    case csLab: {
      if (p < 0) return 0;
      // Goes through RGB and splits that into four inks; spot plates were already answered with 0.
      const TpdfRGB rgb = Convert(comps);
      double cmyk[4];
      PdfRgbToCmyk(rgb.R, rgb.G, rgb.B, output, cmyk[0], cmyk[1], cmyk[2], cmyk[3]);
      return cmyk[p];
    }
    default:
      return 0;
  }
}

// Tells whether a colour changes a plate at all, even if only to clear it. A false result means
// the plate keeps what lies beneath, which is how overprinting works.
bool TpdfColorSpace::PaintsInk(std::span<const double> comps, std::string_view ink, bool spotsToProcess,
                               int32_t opm) const {
  const int32_t p = PdfProcessInkIndex(ink);
  switch (FKind) {
    case csPattern:
      // A pattern's colours aren't known here, so it counts as painting every plate.
      return true;
    case csGray:
    case csRGB:
    case csLab:
      // These spaces affect all four process plates, even where the amount is 0: grey clears the
      // cyan plate beneath it.
      return p >= 0;
    case csCMYK:
      if (p < 0) return false;
      // In overprint mode 1 a zero component leaves its plate alone, so (0, 0, 0, 1) touches only
      // Black. This holds for CMYK without a profile.
      if (opm == 1 && !FIcc) return Clamp01(At(comps, p)) != 0;
      return true;
    case csIndexed:
      // The answer depends on the base space, not on the palette entry; the empty colour and mode
      // 0 keep component values out of it.
      return FBase && FBase->PaintsInk({}, ink, spotsToProcess, 0);
    case csSeparation:
    case csDeviceN: {
      if (FNone) return false;
      if (FKind == csSeparation && !FNames.empty() && FNames[0] == "All") return true;
      bool holdsSpot = false;
      for (const std::string& name : FNames) {
        if (name == ink) return true;
        if (name != "None" && !PdfIsProcessInk(name)) holdsSpot = true;
      }
      // A spot colour reaches a process plate only when spots are converted, and then the
      // alternate space decides.
      return p >= 0 && holdsSpot && spotsToProcess && FBase && FBase->PaintsInk({}, ink, spotsToProcess, 0);
    }
    default:
      return false;
  }
}

// Changes what ToRGB returns for every colour space on this thread until PdfEndPlateMode. Calls
// don't nest: a second one replaces the settings of the first.
void PdfBeginPlateMode(std::string_view ink, bool spotsToProcess, const TpdfIccReverse* output) {
  // The ink is kept as a short string of at most 255 bytes.
  tPlate.Ink.assign(ink.substr(0, 255));
  tPlate.SpotsToProcess = spotsToProcess;
  tPlate.Output = output;
  tPlate.Active = true;
}

void PdfEndPlateMode() {
  tPlate.Active = false;
  // The pointer is borrowed, so it is dropped here and the caller may release the object
  // afterwards.
  tPlate.Output = nullptr;
}

// Disabling overprint makes PdfPlateSkipsColor answer false, so every colour is painted onto the
// plate, including those that leave it empty.
void PdfSetPlateOverprint(bool enabled) { tPlate.OverprintOff = !enabled; }

bool PdfPlateModeActive() { return tPlate.Active; }

// True when the current plate should be left untouched by this colour. It is false outside plate
// mode and for a null space, so ordinary rendering skips nothing.
bool PdfPlateSkipsColor(const TpdfColorSpace* space, std::span<const double> comps, int32_t opm) {
  return tPlate.Active && !tPlate.OverprintOff && space &&
         !space->PaintsInk(comps, tPlate.Ink, tPlate.SpotsToProcess, opm);
}
