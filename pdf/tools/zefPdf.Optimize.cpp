#include "pdf/tools/zefPdf.Optimize.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <string_view>
#include <unordered_set>

#include "pdf/core/zefPdf.ContentBudget.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Filters.h"
#include "pdf/core/zefPdf.Limits.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/core/zefPdf.Progress.h"
#include "pdf/image/zefPdf.ImageDecode.h"
#include "pdf/image/zefPdf.Jpeg.h"
#include "pdf/text/zefPdf.Content.h"
#include "platform/os/zefOs.Locale.h"
#include "platform/rtl/zefRtl.Classes.h"
#include "platform/rtl/zefRtl.Files.h"
#include "platform/rtl/zefRtl.Hash.h"
#include "platform/rtl/zefRtl.Math.h"

namespace {

// In the used-name set: the page draws something that looks names up in the page's
// resources without naming them in the page content (a form without resources of its
// own, a Type 3 font), so nothing may be removed there.
const std::string kKeepAll = "/";

bool IsTrue(TpdfDocument* ADoc, const TpdfDict* ADict, std::string_view AKey) {
  auto* b = dynamic_cast<TpdfBool*>(ADoc->Resolve(ADict->Get(AKey)));
  return b && b->Value();
}

std::string ColourFamily(TpdfDocument* ADoc, const TpdfDict* ADict, TpdfArray** AArray) {
  TpdfObject* cs = ADoc->Resolve(ADict->Get("ColorSpace"));
  *AArray = nullptr;
  if (auto* n = dynamic_cast<TpdfName*>(cs)) return n->Value();
  if (auto* a = dynamic_cast<TpdfArray*>(cs); a && a->Count() > 0) {
    *AArray = a;
    if (auto* n = dynamic_cast<TpdfName*>(ADoc->Resolve(a->Items(0)))) return n->Value();
  }
  return "";
}

// Device-independent colour that a PDF/A or PDF/X file must keep.
bool KeepsCalibratedColour(TpdfDocument* ADoc, const TpdfDict* AImage) {
  TpdfArray* arr = nullptr;
  const std::string family = ColourFamily(ADoc, AImage, &arr);
  if (family != "ICCBased" && family != "CalRGB" && family != "CalGray" && family != "Indexed") return false;
  TpdfDict* cat = ADoc->Catalog();
  if (cat && cat->Has("OutputIntents")) return true;
  return ClaimsPdfA(ADoc);
}

bool IsGrey(const TBytes& APixels) {
  for (size_t i = 0; i + 3 < APixels.size(); i += 4)
    if (APixels[i] != APixels[i + 1] || APixels[i] != APixels[i + 2]) return false;
  return true;
}

int32_t ScaledSize(int32_t ASize, double AScale) {
  const int64_t v = RoundHalfEven(ASize * AScale);
  return v <= 0 ? 1 : static_cast<int32_t>(std::min<int64_t>(v, ASize));
}

std::unique_ptr<TpdfDict> ImageDict(int32_t AWidth, int32_t AHeight, bool AGrey, const char* AFilter) {
  auto d = std::make_unique<TpdfDict>();
  d->PutName("Type", "XObject");
  d->PutName("Subtype", "Image");
  d->PutInt("Width", AWidth);
  d->PutInt("Height", AHeight);
  d->PutName("ColorSpace", AGrey ? "DeviceGray" : "DeviceRGB");
  d->PutInt("BitsPerComponent", 8);
  d->PutName("Filter", AFilter);
  return d;
}

// A new grey Flate soft mask of the image's new size; 0 when the old mask does not decode.
int32_t ResampledMask(TpdfDocument* ADoc, TpdfStream* AMask, int32_t AWidth, int32_t AHeight) {
  TpdfBitmap m = PdfDecodeImage(ADoc, AMask, nullptr);
  if (TpdfBitmap::IsEmpty(m) || m.Placeholder) return 0;
  TBytes rgba = ResampleBox(*m.Pixels, m.Width, m.Height, AWidth, AHeight);
  TBytes grey(static_cast<size_t>(AWidth) * AHeight);
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = rgba[i * 4];
  auto dict = ImageDict(AWidth, AHeight, true, "FlateDecode");
  TBytes data = PdfDeflate(grey, 9);
  dict->PutInt("Length", static_cast<int64_t>(data.size()));
  return ADoc->AddObject(std::make_unique<TpdfStream>(std::move(dict), std::move(data)));
}

bool IsGeneralFilter(const TpdfObject* AFilter) {
  auto* n = dynamic_cast<const TpdfName*>(AFilter);
  if (!n) return false;
  static const std::set<std::string_view> general = {"FlateDecode",   "Fl",  "LZWDecode",      "LZW", "ASCIIHexDecode",
                                                     "AHx",           "ASCII85Decode", "A85", "RunLengthDecode", "RL"};
  return general.count(n->Value()) > 0;
}

// Rows of one or three components (or RGB and a fourth byte) into PdfJpegEncode's file of the
// whole samples, grey where every pixel is. While every row so far is grey only its grey bytes
// are kept; the first coloured row starts the colour encoder with the rows before it: a strip of
// rows is the most a coloured image holds, and a grey one its grey samples.
class TRecompressRows {
 public:
  TRecompressRows(int32_t AWidth, int32_t AHeight, int32_t AComponents, int32_t AQuality)
      : FWidth(AWidth), FHeight(AHeight), FQuality(AQuality), FStep(static_cast<size_t>(AComponents)),
        FRgb(AComponents >= 3) {
    if (!FRgb) FEnc = PdfJpegRowEncoder(AWidth, AHeight, 1, AQuality);
  }
  // The bytes of samples held for the image at most: the input's buffer, the encoder's strip and
  // the grey rows kept.
  int64_t MostHeld() const { return FMostHeld; }
  void NoteInput(size_t ABytes) {
    FInput = ABytes;
    Note(0);
  }
  void Row(const uint8_t* ARow) {
    const size_t w = static_cast<size_t>(FWidth);
    if (!FRgb || FEnc) {
      FEnc->AddRow(ARow);
      return;
    }
    bool grey = true;
    for (size_t x = 0; x < w && grey; ++x) {
      const uint8_t* p = ARow + x * FStep;
      grey = p[0] == p[1] && p[0] == p[2];
    }
    if (grey) {
      // Room for the whole grey image at once, not doubling towards it.
      if (FGrey.empty()) FGrey.reserve(w * static_cast<size_t>(FHeight));
      for (size_t x = 0; x < w; ++x) FGrey.push_back(ARow[x * FStep]);
      Note(FGrey.capacity());
      return;
    }
    FEnc = PdfJpegRowEncoder(FWidth, FHeight, static_cast<int32_t>(FStep), FQuality);
    TBytes rgb(w * FStep);
    for (size_t at = 0; at < FGrey.size(); at += w) {
      for (size_t x = 0; x < w; ++x) std::fill_n(rgb.begin() + static_cast<std::ptrdiff_t>(x * FStep), 3, FGrey[at + x]);
      FEnc->AddRow(rgb.data());
    }
    Note(FGrey.capacity() + w * FStep);
    FGrey = TBytes();
    FEnc->AddRow(ARow);
  }
  // The JPEG file; AGrey tells whether it is grey.
  TBytes Finish(bool& AGrey) {
    AGrey = !FEnc || !FRgb;
    if (FEnc) return FEnc->Finish();
    const auto grey = PdfJpegRowEncoder(FWidth, FHeight, 1, FQuality);
    Note(FGrey.capacity() + static_cast<size_t>(FWidth) * 8);
    for (size_t at = 0; at < FGrey.size(); at += static_cast<size_t>(FWidth)) grey->AddRow(FGrey.data() + at);
    FGrey = TBytes();
    return grey->Finish();
  }

 private:
  int32_t FWidth, FHeight, FQuality;
  size_t FStep;  // bytes a pixel
  bool FRgb;
  TBytes FGrey;
  std::unique_ptr<TpdfJpegRowEncoder> FEnc;
  size_t FInput = 0;
  int64_t FMostHeld = 0;
  void Note(size_t AOwn) {
    FMostHeld = std::max(FMostHeld, static_cast<int64_t>(FInput + AOwn + static_cast<size_t>(FWidth) * FStep * 16));
  }
};

// Rows inflated at a time into a JPEG: zlib copies its 32 KB window after each slice, so a
// slice of a quarter megabyte keeps that copy small beside the samples.
constexpr size_t kSliceBytes = 256 * 1024;

// The sample rows of a bare 8-bit DeviceRGB or DeviceGray image behind general filters only,
// read as the image decoder reads them (rows without gaps, cut data black) but without its RGBA
// copy, into ARows: a plain Flate image is inflated a slice at a time, so that its samples are
// never whole in memory. Nothing leaves the image to the decoder, with no row given.
std::unique_ptr<TRecompressRows> PlainSampleRows(TpdfDocument* ADoc, TpdfStream* AImage, int32_t AWidth,
                                                 int32_t AHeight, int32_t AQuality) {
  const TpdfDict* d = AImage->Dict();
  if (PdfPlateModeActive() || d->Has("SMask") || d->Has("SMaskInData") || d->Has("Mask") || d->Has("Decode"))
    return nullptr;
  if (AWidth <= 0 || AHeight <= 0 || int64_t{AWidth} * AHeight > kPdfMaxImagePixels) return nullptr;
  auto* cs = dynamic_cast<TpdfName*>(ADoc->Resolve(d->Get("ColorSpace")));
  if (!cs || (cs->Value() != "DeviceRGB" && cs->Value() != "DeviceGray")) return nullptr;
  const int32_t comps = cs->Value() == "DeviceRGB" ? 3 : 1;
  TpdfObject* filter = ADoc->Resolve(d->Get("Filter"));
  if (auto* arr = dynamic_cast<TpdfArray*>(filter)) {
    for (int32_t i = 0; i < arr->Count(); ++i)
      if (!IsGeneralFilter(ADoc->Resolve(arr->Items(i)))) return nullptr;
  } else if (filter && !IsGeneralFilter(filter)) {
    return nullptr;
  }
  const size_t stride = static_cast<size_t>(AWidth) * comps;
  const size_t need = stride * AHeight;
  TBytes whole;
  TBytes slice;
  size_t got = 0;
  auto* flate = dynamic_cast<TpdfName*>(filter);
  const bool sliced = flate && (flate->Value() == "FlateDecode" || flate->Value() == "Fl") &&
                      !d->Has("DecodeParms") && !d->Has("DP") && !d->Has("F");
  if (!sliced) {
    TpdfDecodeResult dec = PdfDecodeStream(
        AImage, ADoc->Resolver(), std::min(static_cast<int64_t>(need) + kPdfImageSlackBytes, kPdfMaxImageBytes));
    if (!dec.ImageFilter.empty()) return nullptr;
    whole = std::move(dec.Data);
    got = std::min(whole.size(), need);
    whole.resize(need);
  }
  auto rows = std::make_unique<TRecompressRows>(AWidth, AHeight, comps, AQuality);
  if (sliced) slice.resize(std::max<size_t>(1, kSliceBytes / stride) * stride);
  rows->NoteInput(sliced ? slice.size() : whole.size());
  int32_t rowsDone = 0;
  if (sliced) {
    // Whole rows, a slice at a time; the last slice may end inside a row.
    got = PdfInflateSlices(AImage->Data(), need, slice, [&](size_t AFilled) {
      for (size_t at = 0; at + stride <= AFilled; at += stride, ++rowsDone) rows->Row(slice.data() + at);
      if (const size_t rest = AFilled % stride) std::memmove(slice.data(), slice.data() + AFilled - rest, rest);
    });
    // A row cut short: what came of it at the slice's start, its whole pixels kept.
    if (got < need) {
      const size_t rest = got % stride;
      std::fill(slice.begin() + static_cast<std::ptrdiff_t>(rest / comps * comps),
                slice.begin() + static_cast<std::ptrdiff_t>(stride), uint8_t{0});
    }
  } else if (got < need) {
    // A pixel cut short reads black as a whole.
    std::fill(whole.begin() + static_cast<std::ptrdiff_t>(got / comps * comps), whole.end(), uint8_t{0});
  }
  for (int32_t y = rowsDone; y < AHeight; ++y) {
    if (sliced) {
      rows->Row(slice.data());
      // Rows after the cut one are black.
      if (y == rowsDone) std::fill(slice.begin(), slice.begin() + static_cast<std::ptrdiff_t>(stride), uint8_t{0});
    } else {
      rows->Row(whole.data() + static_cast<size_t>(y) * stride);
    }
  }
  return rows;
}

void ReplaceWithJpeg(TpdfDocument* ADoc, int32_t ANum, TpdfStream* image, int32_t w, int32_t h, bool grey, bool down,
                     TBytes jpeg);

// ResampleBox of the pixels PdfDecodeImage gives a JPEG image, worked out from its rows as they
// are decoded (each source row and column falls in one target pixel when shrinking); false when
// the image is decoded otherwise or fails, with nothing of it kept.
bool ResampledJpegRows(TpdfDocument* ADoc, TpdfStream* AImage, double AScale, int32_t& AWidth, int32_t& AHeight,
                       TBytes& AOut) {
  int32_t sw = 0, sh = 0;
  std::vector<uint64_t> sums;  // the target row under way, four channels a pixel
  std::vector<int32_t> column;  // the target column of each source column
  std::vector<uint32_t> across;  // the source columns of each target column
  int32_t target = 0, rowsIn = 0;  // the target row under way and its source rows so far
  const auto flush = [&] {
    uint8_t* dst = AOut.data() + static_cast<size_t>(target) * AWidth * 4;
    for (int32_t x = 0; x < AWidth; ++x) {
      const uint64_t n = std::max<uint64_t>(uint64_t{across[static_cast<size_t>(x)]} * static_cast<uint64_t>(rowsIn), 1);
      for (int c = 0; c < 4; ++c) {
        uint64_t& sum = sums[static_cast<size_t>(x) * 4 + c];
        dst[c] = static_cast<uint8_t>(sum / n);
        sum = 0;
      }
      dst += 4;
    }
    ++target;
    rowsIn = 0;
  };
  const TpdfJpegStart start = [&](int32_t AW, int32_t AH) {
    sw = AW;
    sh = AH;
    AWidth = ScaledSize(sw, AScale);
    AHeight = ScaledSize(sh, AScale);
    AOut.assign(static_cast<size_t>(AWidth) * AHeight * 4, 0);
    sums.assign(static_cast<size_t>(AWidth) * 4, 0);
    column.resize(static_cast<size_t>(sw));
    across.assign(static_cast<size_t>(AWidth), 0);
    for (int64_t x = 0; x < AWidth; ++x) {
      const int64_t x0 = x * sw / AWidth;
      const int64_t x1 = std::min<int64_t>(std::max((x + 1) * sw / AWidth, x0 + 1), sw);
      for (int64_t sx = x0; sx < x1; ++sx) column[static_cast<size_t>(sx)] = static_cast<int32_t>(x);
      across[static_cast<size_t>(x)] = static_cast<uint32_t>(x1 - x0);
    }
    return true;
  };
  const TpdfJpegRow row = [&](const uint8_t* ARgba, int32_t AY) {
    // The source rows of target row t start at t * sh / AHeight.
    while (target + 1 < AHeight && AY >= static_cast<int64_t>(target + 1) * sh / AHeight) flush();
    for (int32_t sx = 0; sx < sw; ++sx, ARgba += 4) {
      uint64_t* sum = sums.data() + static_cast<size_t>(column[static_cast<size_t>(sx)]) * 4;
      for (int c = 0; c < 4; ++c) sum[c] += ARgba[c];
    }
    ++rowsIn;
    return true;
  };
  if (!PdfDecodeImageRows(ADoc, AImage, nullptr, start, row) || AWidth > sw || AHeight > sh) {
    AOut = TBytes();
    return false;
  }
  flush();
  return true;
}

// The pixels PdfDecodeImage gives a JPEG image of AWidth x AHeight, recompressed from its rows as
// they are decoded; nothing when the image is decoded otherwise, is of another size or fails.
std::unique_ptr<TRecompressRows> JpegSampleRows(TpdfDocument* ADoc, TpdfStream* AImage, int32_t AWidth,
                                                int32_t AHeight, int32_t AQuality) {
  std::unique_ptr<TRecompressRows> rows;
  const TpdfJpegStart start = [&](int32_t AW, int32_t AH) {
    // Another size than the dictionary's goes the decoder's way, which writes the size it got.
    if (AW != AWidth || AH != AHeight) return false;
    // The decoder's RGBA rows go in as they are: the encoder reads the first three bytes.
    rows = std::make_unique<TRecompressRows>(AW, AH, 4, AQuality);
    rows->NoteInput(static_cast<size_t>(AW) * 4);
    return true;
  };
  const TpdfJpegRow row = [&](const uint8_t* ARgba, int32_t) {
    rows->Row(ARgba);
    return true;
  };
  if (!PdfDecodeImageRows(ADoc, AImage, nullptr, start, row)) return nullptr;
  return rows;
}

// How an image came out: replaced by a JPEG of this size, or left as it was.
struct TImageOutcome {
  bool Replaced = false;
  int32_t Width = 0, Height = 0;
  bool Grey = false, Down = false;
};

void ProcessImage(TpdfDocument* ADoc, const TPlacement& P, const TpdfOptimizeOptions& AOptions,
                  TpdfOptimizeReport& AReport, TImageOutcome& AOutcome, bool loadedBefore) {
  auto* image = dynamic_cast<TpdfStream*>(ADoc->GetObject(P.Num));
  if (!image) return;
  // An image read here only to be judged gives its data back when it stays as it is: the
  // save reads it again, so the file's images are never all held together.
  struct TGiveBack {
    TpdfDocument* Doc;
    int32_t Num;
    bool Keep;
    ~TGiveBack() {
      if (!Keep) Doc->ReleaseStream(Num, true);
    }
  } giveBack{ADoc, P.Num, loadedBefore};
  if (!CanRecompress(ADoc, image) || KeepsCalibratedColour(ADoc, image->Dict())) return;
  const int32_t pw = static_cast<int32_t>(ADoc->ResolveNumber(image->Dict()->Get("Width"), 0));
  const int32_t ph = static_cast<int32_t>(ADoc->ResolveNumber(image->Dict()->Get("Height"), 0));
  const bool keepsSize = !(AOptions.ImageDpi > 0 && pw / std::max(0.01, P.Width / 72.0) > 1.5 * AOptions.ImageDpi &&
                           pw > 16);
  if (keepsSize && pw > 0 && ph > 0) {
    if (!AOptions.RecompressImages) return;
    // Samples of one or three components become a JPEG from their rows, grey where every pixel is.
    const auto replace = [&](TRecompressRows& ARows) {
      bool grey = false;
      TBytes jpeg = ARows.Finish(grey);
      AReport.SamplesHeld = std::max(AReport.SamplesHeld, ARows.MostHeld());
      if (static_cast<double>(jpeg.size()) >= 0.9 * static_cast<double>(image->Data().size())) return;
      giveBack.Keep = true;  // replaced below
      ReplaceWithJpeg(ADoc, P.Num, image, pw, ph, grey, false, std::move(jpeg));
      AOutcome = {true, pw, ph, grey, false};
      ++AReport.ImagesRecompressed;
    };
    if (auto rows = PlainSampleRows(ADoc, image, pw, ph, AOptions.JpegQuality)) {
      replace(*rows);
      return;
    }
    // A JPEG kept at its size goes from its rows into the encoder: its pixels are never whole.
    if (auto rows = JpegSampleRows(ADoc, image, pw, ph, AOptions.JpegQuality)) {
      replace(*rows);
      return;
    }
  }
  // A JPEG made smaller is averaged down as its rows are decoded: its pixels are never held whole.
  int32_t w = 0, h = 0;
  TBytes resampled;
  bool down = !keepsSize && pw > 0 && ph > 0 &&
              ResampledJpegRows(ADoc, image, AOptions.ImageDpi / (pw / std::max(0.01, P.Width / 72.0)), w, h,
                                resampled);
  TpdfBitmap bmp;
  if (!down) {
    bmp = PdfDecodeImage(ADoc, image, nullptr);
    if (TpdfBitmap::IsEmpty(bmp) || bmp.IsStencil || bmp.Placeholder) return;
    const double dpi = bmp.Width / std::max(0.01, P.Width / 72.0);
    w = bmp.Width;
    h = bmp.Height;
    down = AOptions.ImageDpi > 0 && dpi > 1.5 * AOptions.ImageDpi && bmp.Width > 16;
    if (down) {
      const double s = AOptions.ImageDpi / dpi;
      w = ScaledSize(bmp.Width, s);
      h = ScaledSize(bmp.Height, s);
      resampled = ResampleBox(*bmp.Pixels, bmp.Width, bmp.Height, w, h);
    } else if (!AOptions.RecompressImages) {
      return;
    }
  }
  // The decoded pixels are read where they are, and go before the encoder runs: one image's
  // pixels, its samples and its JPEG are the most held at once.
  std::shared_ptr<const TBytes> decoded = std::move(bmp.Pixels);
  const TBytes& pixels = down ? resampled : *decoded;
  const bool grey = IsGrey(pixels);
  const size_t count = static_cast<size_t>(w) * h;
  TBytes samples(count * (grey ? 1 : 3));
  for (size_t i = 0; i < count; ++i) {
    if (grey) {
      samples[i] = pixels[i * 4];
    } else {
      samples[i * 3] = pixels[i * 4];
      samples[i * 3 + 1] = pixels[i * 4 + 1];
      samples[i * 3 + 2] = pixels[i * 4 + 2];
    }
  }
  decoded.reset();
  resampled = TBytes();
  TBytes jpeg = PdfJpegEncode(samples, w, h, grey ? 1 : 3, AOptions.JpegQuality);
  samples = TBytes();
  if (!down && static_cast<double>(jpeg.size()) >= 0.9 * static_cast<double>(image->Data().size())) return;
  giveBack.Keep = true;  // replaced below
  ReplaceWithJpeg(ADoc, P.Num, image, w, h, grey, down, std::move(jpeg));
  AOutcome = {true, w, h, grey, down};
  if (down) ++AReport.ImagesDownsampled;
  else ++AReport.ImagesRecompressed;
}

void ReplaceWithJpeg(TpdfDocument* ADoc, int32_t ANum, TpdfStream* image, int32_t w, int32_t h, bool grey, bool down,
                     TBytes jpeg) {
  const TpdfDict* old = image->Dict();
  auto dict = ImageDict(w, h, grey, "DCTDecode");
  if (TpdfObject* smask = old->Get("SMask")) {
    int32_t maskNum = 0;
    if (down)
      if (auto* mask = ADoc->ResolveStream(smask)) maskNum = ResampledMask(ADoc, mask, w, h);
    if (maskNum > 0) dict->PutRef("SMask", maskNum, 0);
    else dict->Put("SMask", smask->Clone());
  }
  for (const char* key : {"Interpolate", "Intent", "OC", "Metadata", "StructParent", "Alt"})
    if (TpdfObject* v = old->Get(key)) dict->Put(key, v->Clone());
  dict->PutInt("Length", static_cast<int64_t>(jpeg.size()));
  ADoc->ReplaceObject(ANum, std::make_unique<TpdfStream>(std::move(dict), std::move(jpeg)));
  // Written by the save; till then on disk where the writer allows it.
  ADoc->ParkStream(ANum);
}

// Thousands grouping of a whole number with a separator of any length.
std::string Grouped(double AValue, const std::string& ASep) {
  std::string digits = IntToStr(RoundHalfEven(AValue));
  std::string sign;
  if (!digits.empty() && digits[0] == '-') {
    sign = "-";
    digits.erase(0, 1);
  }
  std::string out;
  const size_t n = digits.size();
  for (size_t i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) out += ASep;
    out += digits[i];
  }
  return sign + out;
}

bool IsPdfSpace(uint8_t c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }

bool IsHexDigit(uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

bool IsPdfDelimiter(uint8_t c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/' ||
         c == '%';
}

// The lexical faults of content that other readers report: a hexadecimal string with other
// characters or a lone ">" (ABroken), and names with a "#" that starts no two-digit escape.
// Those names are written anew with "#23", which reads back as the same name (AFixed gets the
// repaired data, empty when nothing needed it). Inline image data is skipped whole.
void ScanContentTokens(const TBytes& AData, bool& ABroken, TBytes& AFixed) {
  ABroken = false;
  AFixed.clear();
  std::vector<std::pair<int64_t, int64_t>> images;
  // Inline images are found by the content parser; content without the bytes "BI" has none.
  static constexpr std::string_view kBeginImage = "BI";
  const std::string_view text(reinterpret_cast<const char*>(AData.data()), AData.size());
  if (text.find(kBeginImage) != std::string_view::npos) {
    TpdfContentParser parser(AData);
    std::string op;
    while (parser.Next(op))
      if (PdfOpOf(op) == TpdfOp::BI) images.emplace_back(parser.OpStart(), parser.OpEnd());
  }
  // Fix-ups of the bytes: at a position, so many bytes replaced by the text.
  struct TEdit {
    int64_t At, Length;
    std::string Text;
  };
  std::vector<TEdit> edits;
  const int64_t n = static_cast<int64_t>(AData.size());
  auto at = [&](int64_t i) { return AData[static_cast<size_t>(i)]; };
  size_t image = 0;
  for (int64_t i = 0; i < n;) {
    if (image < images.size() && i >= images[image].first) {
      i = std::max(i, images[image].second);
      ++image;
      continue;
    }
    const uint8_t c = at(i);
    if (c == '%') {
      while (i < n && at(i) != 10 && at(i) != 13) ++i;
    } else if (c == '(') {
      int32_t depth = 0;
      for (; i < n; ++i) {
        if (at(i) == '\\') {
          ++i;
        } else if (at(i) == '(') {
          ++depth;
        } else if (at(i) == ')' && --depth == 0) {
          ++i;
          break;
        }
      }
    } else if (c == '<' || c == '>') {
      if (i + 1 < n && at(i + 1) == c) {
        i += 2;
        continue;
      }
      if (c == '>') {
        ABroken = true;
        return;
      }
      for (++i; i < n && at(i) != '>'; ++i)
        if (!IsHexDigit(at(i)) && !IsPdfSpace(at(i))) {
          ABroken = true;
          return;
        }
      if (i >= n) {
        ABroken = true;
        return;
      }
      ++i;
    } else if (c == '/') {
      for (++i; i < n && !IsPdfSpace(at(i)) && !IsPdfDelimiter(at(i)); ++i)
        if (at(i) == '#' && !(i + 2 < n && IsHexDigit(at(i + 1)) && IsHexDigit(at(i + 2)))) edits.push_back({i + 1, 0, "23"});
    } else if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
      // An integer beyond 64 bits is an error to readers that take integers so (qpdf): it
      // goes out as the largest they read, as the writer does with numbers of objects.
      const int64_t start = i;
      int64_t digits = 0;
      bool real = false;
      if (c == '+' || c == '-') ++i;
      for (; i < n && ((at(i) >= '0' && at(i) <= '9') || at(i) == '.'); ++i) {
        if (at(i) == '.') real = true;
        else if (digits > 0 || at(i) != '0') ++digits;
      }
      if (!real && digits >= 19) {
        const std::string text(reinterpret_cast<const char*>(AData.data()) + start, static_cast<size_t>(i - start));
        const bool negative = text[0] == '-';
        const std::string body = text.substr(text.find_first_not_of("+-0"));
        if (digits > 19 || body > "9223372036854775807")
          edits.push_back({start, i - start, negative ? "-9223372036854775807" : "9223372036854775807"});
      }
    } else {
      ++i;
    }
  }
  if (edits.empty()) return;
  AFixed.reserve(AData.size() + 2 * edits.size());
  int64_t from = 0;
  for (const TEdit& e : edits) {
    AFixed.insert(AFixed.end(), AData.begin() + from, AData.begin() + e.At);
    AFixed.insert(AFixed.end(), e.Text.begin(), e.Text.end());
    from = e.At + e.Length;
  }
  AFixed.insert(AFixed.end(), AData.begin() + from, AData.end());
}

}  // namespace

std::string TpdfOptimizeReport::Summary() const { return Summary(OsThousandsSeparator()); }

std::string TpdfOptimizeReport::Summary(const std::string& AThousands) const {
  std::string s = Format("Bilder verkleinert: %d, neu komprimiert: %d, doppelte Objekte: %d, unbenutzte Ressourcen: %d",
                         {ImagesDownsampled, ImagesRecompressed, Duplicates, ResourcesRemoved});
  if (BytesBefore > 0) {
    const int64_t pct = RoundHalfEven(static_cast<double>(BytesAfter) * 100.0 / static_cast<double>(BytesBefore));
    s += "; Größe: " + Grouped(BytesBefore / 1024.0, AThousands) + " KB → " + Grouped(BytesAfter / 1024.0, AThousands) +
         " KB (" + IntToStr(pct) + " %)";
  }
  return s;
}

TpdfSaveOptions OptimizeSaveOptions() {
  TpdfSaveOptions o = TpdfSaveOptions::Default();
  o.CompressStreams = true;
  o.ObjectStreams = true;
  o.MinVersion = "1.5";
  return o;
}

namespace {

std::string MissingContentLine(int32_t APage, bool AWhole) {
  return AWhole ? Format("Seite %d: Seiteninhalt fehlt, die Seite bleibt leer.", {int64_t{APage} + 1})
                : Format("Seite %d: Verweis auf fehlenden Seiteninhalt entfernt.", {int64_t{APage} + 1});
}

// What of a page's Contents names no stream: nothing, some items of its array, or all of it.
enum TMissingContent { mcNone, mcSomeItems, mcWhole };

TMissingContent MissingContentOf(TpdfDocument* ADocument, TpdfDict* APage) {
  TpdfObject* contents = ADocument->Resolve(APage->Get("Contents"));
  if (auto* a = PdfCast<TpdfArray>(contents)) {
    for (int32_t k = 0; k < a->Count(); ++k)
      if (!ADocument->ResolveStream(a->Items(k))) return mcSomeItems;
    return mcNone;
  }
  return !PdfCast<TpdfStream>(contents) && APage->Get("Contents") ? mcWhole : mcNone;
}

// The content streams of a page that are not loaded yet: a check that loads them gives them
// back afterwards, so that a long document's content is never held whole.
std::vector<int32_t> UnloadedContent(TpdfDocument* ADocument, TpdfDict* APage) {
  std::vector<int32_t> nums;
  auto note = [&](TpdfObject* AItem) {
    auto* r = PdfCast<TpdfRef>(AItem);
    if (r && r->Num() > 0 && r->Num() <= ADocument->MaxObjectNumber() &&
        !ADocument->Slots()[static_cast<size_t>(r->Num())].Loaded)
      nums.push_back(r->Num());
  };
  TpdfObject* contents = APage->Get("Contents");
  note(contents);
  if (auto* a = PdfCast<TpdfArray>(ADocument->Resolve(contents)))
    for (int32_t k = 0; k < a->Count(); ++k) note(a->Items(k));
  return nums;
}

void ReleaseContent(TpdfDocument* ADocument, const std::vector<int32_t>& ANums) {
  // A stream the check changed stays (ReleaseStream keeps what differs from the file).
  for (int32_t num : ANums) ADocument->ReleaseStream(num);
}

}  // namespace

std::vector<std::string> PdfMissingContent(TpdfDocument* ADocument) {
  std::vector<std::string> lines;
  const int32_t count = ADocument->PageCount();
  for (int32_t i = 0; i < count; ++i) {
    TpdfDict* page = ADocument->GetPage(i)->Dict();
    const std::vector<int32_t> loadedHere = UnloadedContent(ADocument, page);
    const TMissingContent missing = MissingContentOf(ADocument, page);
    if (missing != mcNone) TpdfWarningBudget::Add(lines, MissingContentLine(i, missing == mcWhole));
    // Content that decodes only in part: the copy's writer takes what decodes, so the copy
    // itself no longer shows the damage.
    std::vector<TpdfObject*> items;
    TpdfObject* contents = ADocument->Resolve(page->Get("Contents"));
    if (auto* a = PdfCast<TpdfArray>(contents))
      for (int32_t k = 0; k < a->Count(); ++k) items.push_back(a->Items(k));
    else if (contents)
      items.push_back(page->Get("Contents"));
    for (TpdfObject* item : items) {
      TpdfStream* s = ADocument->ResolveStream(item);
      if (!s || PdfStreamDecodes(s, ADocument->Resolver())) continue;
      auto* ref = PdfCast<TpdfRef>(item);
      TpdfWarningBudget::Add(lines, Format("Seite %d: Seiteninhalt (Objekt %d) beschädigt, lesbarer Teil übernommen.",
                                           {int64_t{i} + 1, ref ? ref->Num() : ADocument->ObjectNumber(s)}));
    }
    ReleaseContent(ADocument, loadedHere);
  }
  return lines;
}

void PdfJoinWarnings(std::vector<std::string>& AFirst, const std::vector<std::string>& AThen) {
  std::unordered_set<std::string> seen(AFirst.begin(), AFirst.end());
  for (const std::string& w : AThen)
    if (seen.insert(w).second) TpdfWarningBudget::Add(AFirst, w);
}

std::vector<std::string> PdfRequireReadableContent(TpdfDocument* ADocument) {
  std::vector<std::string> warnings;
  const int32_t count = ADocument->PageCount();
  for (int32_t i = 0; i < count; ++i) {
    TpdfDict* page = ADocument->GetPage(i)->Dict();
    const std::vector<int32_t> loadedHere = UnloadedContent(ADocument, page);
    const TMissingContent missing = MissingContentOf(ADocument, page);
    if (missing != mcNone) TpdfWarningBudget::Add(warnings, MissingContentLine(i, missing == mcWhole));
    TpdfObject* contents = ADocument->Resolve(page->Get("Contents"));
    std::vector<TpdfStream*> streams;
    if (auto* s = PdfCast<TpdfStream>(contents)) streams.push_back(s);
    if (auto* a = PdfCast<TpdfArray>(contents)) {
      // Items that name no stream (a missing object, a number) are null to every reader: left out.
      auto kept = std::make_unique<TpdfArray>();
      for (int32_t k = 0; k < a->Count(); ++k)
        if (TpdfStream* s = ADocument->ResolveStream(a->Items(k))) {
          streams.push_back(s);
          kept->Add(a->Items(k)->Clone());
        }
      if (missing == mcSomeItems) page->Put("Contents", std::move(kept));
    } else if (missing == mcWhole) {
      // Contents pointing at nothing readable: the page is written empty, as readers show it.
      page->Remove("Contents");
    }
    for (TpdfStream* s : streams) {
      // Decoding stops at the first filter that is none of the general ones.
      TpdfDecodeResult decoded = ADocument->DecodeStream(s, kPdfMaxContentBytes);
      if (decoded.Exceeded)
        throw EpdfLimitError(Format("Seite %d: Der Seiteninhalt ist entpackt größer als %d MB; "
                                    "die Datei kann so nicht geschrieben werden.",
                                    {int64_t{i} + 1, kPdfMaxContentBytes >> 20}));
      if (!decoded.ImageFilter.empty())
        throw EpdfError(Format("Seite %d: Der Seiteninhalt ist mit /%s kodiert, das kein Leseprogramm kennt; "
                               "die Datei kann so nicht fehlerfrei geschrieben werden.",
                               {int64_t{i} + 1, decoded.ImageFilter}));
      bool broken = false;
      TBytes fixed;
      ScanContentTokens(decoded.Data, broken, fixed);
      if (broken)
        throw EpdfError(Format("Seite %d: Der Seiteninhalt enthält eine ungültige Hex-Zeichenkette; "
                               "die Datei kann so nicht fehlerfrei geschrieben werden.",
                               {int64_t{i} + 1}));
      if (!fixed.empty()) {
        PdfSetStreamData(s, std::move(fixed), true);
      } else if (decoded.Damaged) {
        // Copied as stored, the damage would reach every reader: what decoded goes out anew,
        // up to its last whole operation (a cut stream ends inside a token).
        TpdfContentParser parser(decoded.Data);
        std::string op;
        int64_t whole = 0;
        while (parser.Next(op))
          if (!op.empty()) whole = parser.OpEnd();
        decoded.Data.resize(static_cast<size_t>(std::min<int64_t>(whole, static_cast<int64_t>(decoded.Data.size()))));
        const int32_t num = ADocument->ObjectNumber(s);
        TpdfWarningBudget::Add(warnings, Format("Seite %d: Seiteninhalt (Objekt %d) beschädigt, lesbarer Teil übernommen.",
                                             {int64_t{i} + 1, num}));
        PdfSetStreamData(s, std::move(decoded.Data), true);
      }
    }
    ReleaseContent(ADocument, loadedHere);
  }
  return warnings;
}

namespace {

// Everything before the writing; the size the document was loaded from.
int64_t PrepareOptimize(TpdfDocument* ADocument, const TpdfOptimizeOptions& AOptions, TpdfOptimizeReport& AReport) {
  const int64_t before = static_cast<int64_t>(ADocument->OriginalData().size());
  // A damaged page tree would be copied as it stands: the rewrite gets the pages the reader found.
  ADocument->RebuildPageTree();
  std::vector<std::string> warnings = PdfRequireReadableContent(ADocument);
  AReport = OptimizeObjects(ADocument, AOptions);
  AReport.Warnings = std::move(warnings);
  return before;
}

}  // namespace

TBytes PdfOptimize(TpdfDocument* ADocument, const TpdfOptimizeOptions& AOptions, TpdfOptimizeReport& AReport) {
  const int64_t before = PrepareOptimize(ADocument, AOptions, AReport);
  TBytes result = ADocument->SaveToBytes(OptimizeSaveOptions());
  AReport.BytesBefore = before;
  AReport.BytesAfter = static_cast<int64_t>(result.size());
  return result;
}

void PdfOptimizeToFile(TpdfDocument* ADocument, const TpdfOptimizeOptions& AOptions, TpdfOptimizeReport& AReport,
                       const std::string& AFileName) {
  // The new images wait on disk until written: the file's images are never all in memory.
  ADocument->EnableParking();
  const int64_t before = PrepareOptimize(ADocument, AOptions, AReport);
  TReplacingFileStream out(AFileName);
  ADocument->SaveToStream(out, OptimizeSaveOptions());
  out.Commit();
  AReport.BytesBefore = before;
  AReport.BytesAfter = out.Size();
}

// Pages between two returns of a mapped file's pages read so far.
constexpr int32_t kTrimEvery = 16;

TpdfOptimizeReport OptimizeObjects(TpdfDocument* ADocument, const TpdfOptimizeOptions& AOptions) {
  TpdfOptimizeReport report;
  TPlacements placements;
  TUsedNames used;
  // A page whose content outran the budget may draw its images larger than seen: none is
  // made smaller then, and nothing is taken from that page's resources.
  bool incomplete = false;
  const int32_t count = ADocument->PageCount();
  for (int32_t i = 0; i < count; ++i) {
    PdfProgress(i, count);
    used.clear();
    TpdfPage* page = ADocument->GetPage(i);
    if (!page) continue;
    bool cut = false;
    CollectPlacements(ADocument, page->ContentData(), page->Resources(), TpdfMatrix::Identity(), placements, 0, &used,
                      &cut);
    if (cut) {
      incomplete = true;
      used.insert(kKeepAll);
    }
    if (AOptions.RemoveUnusedResources) report.ResourcesRemoved += RemoveUnusedPageResources(ADocument, page, used);
    if (AOptions.RemoveThumbnails) page->Dict()->Remove("Thumb");
    if (AOptions.RemovePieceInfo) page->Dict()->Remove("PieceInfo");
    // What the scan read of a mapped file goes back now and then.
    if (i % kTrimEvery == kTrimEvery - 1) ADocument->TrimFileData();
  }
  TpdfOptimizeOptions imageOptions = AOptions;
  if (incomplete) imageOptions.ImageDpi = 0;
  ProcessImages(ADocument, placements, imageOptions, report);
  TpdfDict* cat = ADocument->Catalog();
  if (AOptions.RemovePieceInfo && cat) cat->Remove("PieceInfo");
  if (AOptions.RemoveMetadata && cat && !ClaimsPdfA(ADocument)) {
    cat->Remove("Metadata");
    if (TpdfDict* info = ADocument->InfoDict(false))
      for (const char* key : {"Creator", "Producer", "Keywords", "Subject", "CreationDate", "ModDate"}) info->Remove(key);
  }
  if (AOptions.Dedupe) report.Duplicates = DedupeStreams(ADocument);
  return report;
}

namespace {

// The largest size each image is drawn at in content and the forms it draws, and the resource
// names the content itself uses. A form drawn many times is walked once per resources it is
// drawn with: what it draws is kept in its own space and scaled at each draw.
class TPlacementScan : public TpdfContentProcessor {
 public:
  // Per image the widths and heights of its draws in a form's own space, the largest of each.
  using TFormImages = std::unordered_map<int32_t, std::pair<double, double>>;
  TPlacementScan(TpdfDocument* ADocument, TPlacements& APlacements)
      : FDoc(ADocument),
        FPlacements(APlacements),
        FWalk(*this, {
            TpdfContentLimits::kOptimizeFormDepth + 1, TpdfContentLimits::kOptimizeFormDepth + 1,
            TpdfContentBudget::kMaxOps}) {}
  void Scan(const TBytes& AContent, TpdfDict* AResources, const TpdfMatrix& AMatrix, int32_t ADepth, TUsedNames* AUsed,
            TFormImages* ASink = nullptr) {
    if (ADepth > TpdfContentLimits::kOptimizeFormDepth) return;
    TStream stream{AMatrix, {}, AResources ? FDoc->DictDict(AResources, "XObject") : nullptr, nullptr, false, AUsed, ADepth, ASink};
    zef::pdf::TKeepValue<TStream*> outer(FStream);
    FStream = &stream;
    FWalk.Walk(AContent, AResources);
  }
  bool Incomplete() const { return FIncomplete; }
  // Unbalanced content cannot grow the stack beyond its own length.
  bool Save() override {
    FStream->Stack.push_back(FStream->Ctm);
    return true;
  }
  void Restore() override {
    FStream->Ctm = FStream->Stack.back();
    FStream->Stack.pop_back();
  }
  void Unclosed(int64_t) override {}
  void BudgetSpent() override { FIncomplete = true; }
  void State(TpdfOp) override {
    const TpdfOp op = FWalk.Op();
    const TpdfContentParser& parser = FWalk.Parser();
    const auto& ops = parser.Operands();
    if (op == TpdfOp::cm && ops.size() >= 6) {
      TpdfMatrix m = TpdfMatrix::Create(parser.Number(0, 1), parser.Number(1, 0), parser.Number(2, 0),
                                        parser.Number(3, 1), parser.Number(4, 0), parser.Number(5, 0));
      FStream->Ctm = m.Multiply(FStream->Ctm);
    } else if (op == TpdfOp::gs && !ops.empty() && FStream->Used) {
      FStream->Used->insert("ExtGState/" + parser.Name(0));
    }
  }
  void Text(TpdfOp) override {
    const TpdfOp op = FWalk.Op();
    const TpdfContentParser& parser = FWalk.Parser();
    TStream& st = *FStream;
    if (op != TpdfOp::Tf || parser.Operands().empty() || !st.Used) return;
    const std::string name = parser.Name(0);
    st.Used->insert("Font/" + name);
    if (!st.FontsLooked) {
      TpdfDict* res = FWalk.Resources();
      st.Fonts = res ? FDoc->DictDict(res, "Font") : nullptr;
      st.FontsLooked = true;
    }
    TpdfDict* font = st.Fonts ? FDoc->ResolveDict(st.Fonts->Get(name)) : nullptr;
    if (font && font->NameValue("Subtype", "") == "Type3" && !FDoc->DictDict(font, "Resources")) st.Used->insert(kKeepAll);
  }
  void XObject(const std::string& AName) override;

 private:
  struct TStream {
    TpdfMatrix Ctm;
    std::vector<TpdfMatrix> Stack;
    TpdfDict* XObjects;
    TpdfDict* Fonts;
    bool FontsLooked;
    TUsedNames* Used;  // the names of the page's own content; nullptr in forms
    int32_t Depth;
    TFormImages* Sink;  // the form being gathered; nullptr for the page itself
  };
  void Place(int32_t ANum, double AWidth, double AHeight) {
    if (TFormImages* sink = FStream->Sink) {
      auto [it, fresh] = sink->try_emplace(ANum, AWidth, AHeight);
      if (!fresh) it->second = {std::max(it->second.first, AWidth), std::max(it->second.second, AHeight)};
      return;
    }
    auto [it, fresh] = FPlacements.try_emplace(ANum, TPlacement{ANum, AWidth, AHeight});
    if (!fresh) {
      it->second.Width = std::max(it->second.Width, AWidth);
      it->second.Height = std::max(it->second.Height, AHeight);
    }
  }
  TpdfDocument* FDoc;
  TPlacements& FPlacements;
  TpdfContentWalker FWalk;
  TStream* FStream = nullptr;
  bool FIncomplete = false;
  using TFormKey = std::pair<const TpdfStream*, const TpdfDict*>;
  std::map<TFormKey, TFormImages> FForms;  // forms gathered, by form and resources
  std::set<TFormKey> FOpen;                // forms being gathered (a form that draws itself)
};

// The largest factor by which the 2 x 2 part of AM stretches any direction: no draw of a
// form's image comes out larger than its size in the form times this.
double Stretch(const TpdfMatrix& AM) {
  const double p = AM.A * AM.A + AM.B * AM.B, q = AM.C * AM.C + AM.D * AM.D, r = AM.A * AM.C + AM.B * AM.D;
  const double half = (p + q) / 2, dev = std::sqrt(std::max(0.0, (p - q) * (p - q) / 4 + r * r));
  return std::sqrt(half + dev);
}

void TPlacementScan::XObject(const std::string& AName) {
  TStream& st = *FStream;
  if (FWalk.Parser().Operands().empty()) return;
  if (st.Used) st.Used->insert("XObject/" + AName);
  TpdfObject* entry = st.XObjects ? st.XObjects->Get(AName) : nullptr;
  auto* ref = dynamic_cast<TpdfRef*>(entry);
  const int32_t num = ref ? ref->Num() : -1;
  const bool loaded = num > 0 && num <= FDoc->MaxObjectNumber() && FDoc->Slots()[static_cast<size_t>(num)].Loaded;
  TpdfStream* xo = entry ? FDoc->ResolveStream(entry) : nullptr;
  if (!xo) return;
  const std::string subtype = FDoc->ResolveName(xo->Dict()->Get("Subtype"), "");
  const TpdfMatrix& ctm = st.Ctm;
  if (subtype == "Image" && num > 0) {
    // Only its dictionary counts here: the pictures of a large file are not all held at once.
    if (!loaded) FDoc->ReleaseStream(num, true);
    Place(num, std::sqrt(ctm.A * ctm.A + ctm.B * ctm.B), std::sqrt(ctm.C * ctm.C + ctm.D * ctm.D));
  } else if (subtype == "Form") {
    TpdfArray* ma = FDoc->DictArray(xo->Dict(), "Matrix");
    TpdfMatrix fm = ma ? TpdfMatrix::FromArray(ma) : TpdfMatrix::Identity();
    TpdfDict* res = FDoc->DictDict(xo->Dict(), "Resources");
    if (!res && st.Used) st.Used->insert(kKeepAll);
    // A form without resources of its own looks names up in those it is drawn with.
    const TFormKey key{xo, res ? res : FWalk.Resources()};
    if (FOpen.count(key)) return;
    auto found = FForms.find(key);
    if (found == FForms.end()) {
      FOpen.insert(key);
      TFormImages images;
      Scan(FDoc->StreamData(xo, kPdfMaxContentBytes), res ? res : FWalk.Resources(), TpdfMatrix::Identity(),
           st.Depth + 1, nullptr, &images);
      FOpen.erase(key);
      found = FForms.emplace(key, std::move(images)).first;
    }
    // Each draw costs as a form does to every content reader, and its images on top.
    if (!FWalk.Spend(TpdfContentBudget::kContentCost + static_cast<int64_t>(found->second.size()))) {
      FIncomplete = true;
      FWalk.Stop();
      return;
    }
    const double stretch = Stretch(fm.Multiply(ctm));
    for (const auto& [image, size] : found->second) Place(image, size.first * stretch, size.second * stretch);
  }
}

}  // namespace

void CollectPlacements(TpdfDocument* ADocument, const TBytes& AContent, TpdfDict* AResources,
                       const TpdfMatrix& AMatrix, TPlacements& APlacements, int32_t ADepth, TUsedNames* AUsed,
                       bool* AIncomplete) {
  TPlacementScan scan(ADocument, APlacements);
  scan.Scan(AContent, AResources, AMatrix, ADepth, AUsed);
  if (AIncomplete) *AIncomplete = scan.Incomplete();
}

int32_t RemoveUnusedPageResources(TpdfDocument* ADocument, TpdfPage* APage, const TUsedNames& AUsed) {
  (void)ADocument;
  if (AUsed.count(kKeepAll)) return 0;
  auto* res = dynamic_cast<TpdfDict*>(APage->Dict()->Get("Resources"));
  if (!res) return 0;
  int32_t removed = 0;
  for (const char* category : {"XObject", "Font", "ExtGState"}) {
    auto* sub = dynamic_cast<TpdfDict*>(res->Get(category));
    if (!sub) continue;
    const std::string prefix = std::string(category) + "/";
    for (int32_t i = sub->Count() - 1; i >= 0; --i) {
      const std::string key = sub->Keys(i);
      if (!AUsed.count(prefix + key)) {
        sub->Remove(key);
        ++removed;
      }
    }
  }
  return removed;
}

bool ClaimsPdfA(TpdfDocument* ADocument) {
  TpdfDict* cat = ADocument->Catalog();
  TpdfStream* meta = cat ? ADocument->ResolveStream(cat->Get("Metadata")) : nullptr;
  if (!meta) return false;
  const TBytes data = ADocument->StreamData(meta);
  static const std::string needle = "pdfaid:part";
  return std::search(data.begin(), data.end(), needle.begin(), needle.end()) != data.end();
}

TBytes StreamDictText(const TpdfStream* AStream) {
  // The dictionary as written, without Length, entry by entry (no copy: building one by
  // keyed insertion costs quadratic time on huge dictionaries).
  const TpdfDict* d = AStream->Dict();
  TMemoryStream ms;
  TpdfOutput out(ms);
  out.WriteAscii("<<");
  for (int32_t i = 0; i < d->Count(); ++i) {
    if (d->Keys(i) == "Length") continue;
    out.WriteAscii("/" + PdfEscapeName(d->Keys(i)) + " ");
    d->Values(i)->WriteTo(out);
    out.WriteAscii(" ");
  }
  out.WriteAscii(">>");
  return ms.TakeBytes();
}

// A stream's identity for dedupe by fast hashes: equal keys are then compared byte for byte,
// so no digest library is loaded and crafted collisions merge nothing.
struct TStreamKey {
  uint64_t Dict = 0, Data = 0;
  size_t Size = 0;
  bool operator==(const TStreamKey&) const = default;
};

struct TStreamKeyHash {
  size_t operator()(const TStreamKey& AKey) const {
    return static_cast<size_t>(AKey.Dict ^ (AKey.Data * 0x9e3779b97f4a7c15ull) ^ AKey.Size);
  }
};

// Whether stream ANum has the dictionary text and stored bytes given; read again for the
// moment when it was given back.
bool SameStream(TpdfDocument* ADocument, int32_t ANum, const TBytes& ADictText, const TBytes& AData) {
  const bool loadedBefore = ADocument->Slots()[static_cast<size_t>(ANum)].Loaded;
  auto* s = dynamic_cast<TpdfStream*>(ADocument->GetObject(ANum));
  if (!s) return false;
  bool same = ADocument->IsParked(ANum) ? ADocument->ParkedData(ANum) == AData : s->Data() == AData;
  same = same && StreamDictText(s) == ADictText;
  if (!loadedBefore) ADocument->ReleaseStream(ANum, true);
  return same;
}

void RemapRefs(TpdfObject* AObject, const std::unordered_map<int32_t, int32_t>& AMap) {
  // An explicit stack: outside data decides how deep arrays and dictionaries nest.
  std::vector<TpdfObject*> todo{AObject};
  while (!todo.empty()) {
    TpdfObject* o = todo.back();
    todo.pop_back();
    if (!o) continue;
    if (auto* r = dynamic_cast<TpdfRef*>(o)) {
      auto it = AMap.find(r->Num());
      if (it != AMap.end()) {
        r->SetNum(it->second);
        r->SetGen(0);
      }
    } else if (auto* a = dynamic_cast<TpdfArray*>(o)) {
      for (int32_t i = 0; i < a->Count(); ++i) todo.push_back(a->Items(i));
    } else if (auto* d = dynamic_cast<TpdfDict*>(o)) {
      for (int32_t i = 0; i < d->Count(); ++i) todo.push_back(d->Values(i));
    } else if (auto* s = dynamic_cast<TpdfStream*>(o)) {
      todo.push_back(s->Dict());
    }
  }
}

// Whether any reference below AObject is one of AMap's.
bool RefersToAny(TpdfObject* AObject, const std::unordered_map<int32_t, int32_t>& AMap) {
  std::vector<TpdfObject*> todo{AObject};
  while (!todo.empty()) {
    TpdfObject* o = todo.back();
    todo.pop_back();
    if (auto* r = dynamic_cast<TpdfRef*>(o)) {
      if (AMap.count(r->Num())) return true;
    } else if (auto* a = dynamic_cast<TpdfArray*>(o)) {
      for (int32_t i = 0; i < a->Count(); ++i) todo.push_back(a->Items(i));
    } else if (auto* d = dynamic_cast<TpdfDict*>(o)) {
      for (int32_t i = 0; i < d->Count(); ++i) todo.push_back(d->Values(i));
    }
  }
  return false;
}

// Different contents compared under one key at most.
constexpr size_t kKeyContents = 4;

int32_t DedupeStreams(TpdfDocument* ADocument) {
  // Per key the first stream of each content met.
  std::unordered_map<TStreamKey, std::vector<int32_t>, TStreamKeyHash> first;
  std::unordered_map<int32_t, int32_t> map;
  // Streams read here only for their key give their data back at once (the dictionary stays):
  // the file's streams are never all held together.
  std::unordered_map<int32_t, TpdfStream*> given;
  const int32_t maxNum = ADocument->MaxObjectNumber();
  for (int32_t n = 1; n <= maxNum; ++n) {
    const bool loadedBefore = ADocument->Slots()[static_cast<size_t>(n)].Loaded;
    auto* s = dynamic_cast<TpdfStream*>(ADocument->GetObject(n));
    if (!s || s->Dict()->NameValue("Type", "") == "XRef") continue;
    // A parked image is keyed by its data, read back for the moment.
    const bool parked = ADocument->IsParked(n);
    if (parked) s->SetData(ADocument->ParkedData(n));
    const TBytes dictText = StreamDictText(s);
    const TBytes& data = s->Data();
    std::vector<int32_t>& met = first[TStreamKey{FastHash64(dictText), FastHash64(data), data.size()}];
    int32_t same = 0;
    for (const int32_t m : met)
      if (SameStream(ADocument, m, dictText, data)) {
        same = m;
        break;
      }
    // Contents that only share a key stay few: a file crafted to collide keeps the rest as they are.
    if (same > 0) map.emplace(n, same);
    else if (met.size() < kKeyContents) met.push_back(n);
    if (parked) s->SetData({});
    if (!loadedBefore && ADocument->ReleaseStream(n, true)) given.emplace(n, s);
  }
  if (map.empty()) return 0;
  for (int32_t n = 1; n <= maxNum; ++n) {
    // One given back is read again only when its dictionary needs a reference changed.
    if (const auto g = given.find(n); g != given.end() && !RefersToAny(g->second->Dict(), map)) continue;
    if (TpdfObject* o = ADocument->GetObject(n)) RemapRefs(o, map);
  }
  RemapRefs(ADocument->Trailer(), map);
  ADocument->InvalidatePages();
  return static_cast<int32_t>(map.size());
}

bool CanRecompress(TpdfDocument* ADocument, TpdfStream* AImage) {
  const TpdfDict* d = AImage->Dict();
  if (IsTrue(ADocument, d, "ImageMask") || d->Has("Mask") || d->Has("Decode")) return false;
  if (static_cast<int64_t>(ADocument->ResolveNumber(d->Get("BitsPerComponent"), 8)) != 8) return false;
  TpdfObject* filter = ADocument->Resolve(d->Get("Filter"));
  if (auto* n = dynamic_cast<TpdfName*>(filter)) {
    if (n->Value() == "JPXDecode" || n->Value() == "JBIG2Decode" || n->Value() == "CCITTFaxDecode") return false;
  } else if (filter && !dynamic_cast<TpdfArray*>(filter)) {
    return false;
  }
  TpdfArray* arr = nullptr;
  const std::string family = ColourFamily(ADocument, d, &arr);
  if (family == "ICCBased") {
    TpdfStream* profile = arr && arr->Count() > 1 ? ADocument->ResolveStream(arr->Items(1)) : nullptr;
    if (!profile) return false;
    const auto comps = static_cast<int64_t>(ADocument->ResolveNumber(profile->Dict()->Get("N"), 3));
    return comps == 1 || comps == 3;
  }
  return family == "DeviceRGB" || family == "DeviceGray" || family == "CalRGB" || family == "CalGray" ||
         family == "Indexed";
}

TBytes ResampleBox(const TBytes& APixels, int32_t AWidth, int32_t AHeight, int32_t ANewWidth, int32_t ANewHeight) {
  if (AWidth <= 0 || AHeight <= 0 || ANewWidth <= 0 || ANewHeight <= 0 ||
      APixels.size() < static_cast<size_t>(AWidth) * AHeight * 4)
    return {};
  TBytes out(static_cast<size_t>(ANewWidth) * ANewHeight * 4);
  for (int64_t y = 0; y < ANewHeight; ++y) {
    const int64_t y0 = y * AHeight / ANewHeight;
    const int64_t y1 = std::min<int64_t>(std::max((y + 1) * AHeight / ANewHeight, y0 + 1), AHeight);
    for (int64_t x = 0; x < ANewWidth; ++x) {
      const int64_t x0 = x * AWidth / ANewWidth;
      const int64_t x1 = std::min<int64_t>(std::max((x + 1) * AWidth / ANewWidth, x0 + 1), AWidth);
      uint64_t sum[4] = {0, 0, 0, 0};
      for (int64_t sy = y0; sy < y1; ++sy) {
        const uint8_t* row = APixels.data() + (sy * AWidth + x0) * 4;
        for (int64_t sx = x0; sx < x1; ++sx, row += 4)
          for (int c = 0; c < 4; ++c) sum[c] += row[c];
      }
      const uint64_t n = std::max<int64_t>((y1 - y0) * (x1 - x0), 1);
      uint8_t* dst = out.data() + (y * ANewWidth + x) * 4;
      for (int c = 0; c < 4; ++c) dst[c] = static_cast<uint8_t>(sum[c] / n);
    }
  }
  return out;
}

namespace {

// Images met before, for copies of them: the same logo in every invoice of a merge is decoded
// once. Only small unmasked images are kept (their dictionary and stored bytes, compared byte
// for byte), a megabyte in all: less than decoding one large image holds.
constexpr size_t kSeenImageBytes = 256 * 1024;
constexpr size_t kSeenBytes = 1024 * 1024;

struct TSeenImage {
  TBytes DictText, Data;
  double Width;  // drawn at, the largest
  int32_t Num;   // the first one
  TImageOutcome Outcome;
};

}  // namespace

void ProcessImages(TpdfDocument* ADocument, const TPlacements& APlacements, const TpdfOptimizeOptions& AOptions,
                   TpdfOptimizeReport& AReport) {
  std::unordered_map<uint64_t, std::vector<TSeenImage>> seen;
  size_t seenBytes = 0;
  for (const auto& [num, placement] : APlacements) {
    const bool loadedBefore = ADocument->Slots()[static_cast<size_t>(num)].Loaded;
    auto* image = dynamic_cast<TpdfStream*>(ADocument->GetObject(num));
    const TpdfDict* d = image ? image->Dict() : nullptr;
    const bool small = d && !ADocument->IsParked(num) && image->Data().size() <= kSeenImageBytes &&
                       !d->Has("SMask") && !d->Has("Mask") && !d->Has("SMaskInData");
    TBytes dictText;
    uint64_t key = 0;
    const TSeenImage* copyOf = nullptr;
    if (small) {
      dictText = StreamDictText(image);
      key = FastHash64(dictText) ^ (FastHash64(image->Data()) * 0x9e3779b97f4a7c15ull) ^
            std::hash<double>()(placement.Width);
      if (const auto it = seen.find(key); it != seen.end())
        for (const TSeenImage& s : it->second)
          if (s.Width == placement.Width && s.Data == image->Data() && s.DictText == dictText) copyOf = &s;
    }
    // The first one's JPEG, where it was replaced.
    const TpdfStream* made =
        copyOf && copyOf->Outcome.Replaced ? dynamic_cast<TpdfStream*>(ADocument->GetObject(copyOf->Num)) : nullptr;
    if (copyOf && copyOf->Outcome.Replaced && !made) copyOf = nullptr;
    if (copyOf) {
      // Made as the first one was: the same JPEG, or left as it is.
      const TImageOutcome& o = copyOf->Outcome;
      if (o.Replaced) {
        TBytes jpeg = ADocument->IsParked(copyOf->Num) ? ADocument->ParkedData(copyOf->Num) : made->Data();
        ReplaceWithJpeg(ADocument, num, image, o.Width, o.Height, o.Grey, o.Down, std::move(jpeg));
        if (o.Down) ++AReport.ImagesDownsampled;
        else ++AReport.ImagesRecompressed;
      } else if (!loadedBefore) {
        ADocument->ReleaseStream(num, true);
      }
      ++AReport.ImagesCopied;
    } else {
      TSeenImage first;
      if (small && seenBytes + image->Data().size() + dictText.size() <= kSeenBytes) {
        first.DictText = std::move(dictText);
        first.Data = image->Data();
      }
      TImageOutcome outcome;
      ProcessImage(ADocument, placement, AOptions, AReport, outcome, loadedBefore);
      if (!first.Data.empty()) {
        seenBytes += first.Data.size() + first.DictText.size();
        first.Width = placement.Width;
        first.Num = num;
        first.Outcome = outcome;
        seen[key].push_back(std::move(first));
      }
    }
    // An image's stored bytes are megabytes of the mapping: given back after each one.
    ADocument->TrimFileData();
  }
}
