// Converter steps on objects and pages: stream filters, images (JPEG 2000, 16-bit samples,
// image masks, soft masks), forms, ICC profiles, graphics states, page boxes and the
// string and number limits.
#include <algorithm>
#include <cmath>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Filters.h"
#include "pdf/core/zefPdf.Limits.h"
#include "pdf/core/zefPdf.Progress.h"
#include "pdf/image/zefPdf.Jpx.h"
#include "pdf/pdfa/zefPdf.PdfAConvert.h"
#include "platform/rtl/zefRtl.Checked.h"
#include "platform/rtl/zefRtl.Math.h"
#include "platform/rtl/zefRtl.Translate.h"


namespace {

// The list opens and closes with a comma, so each name has a delimiter on both sides. JPXDecode
// counts as allowed here even for part 1; FixStream deals with it in a later step. LZWDecode and
// Crypt are missing, which sends their streams into the filter repair.
constexpr std::string_view kFilters =
    ",ASCIIHexDecode,ASCII85Decode,FlateDecode,RunLengthDecode,CCITTFaxDecode,JBIG2Decode,DCTDecode,JPXDecode,";
// FixGState replaces a blend mode outside this table by Normal. For part 1 it accepts the first
// two entries alone.
constexpr std::string_view kBlendModes[] = {"Normal",     "Compatible", "Multiply",  "Screen",     "Overlay", "Darken",
                                            "Lighten",    "ColorDodge", "ColorBurn", "HardLight",  "SoftLight",
                                            "Difference", "Exclusion",  "Hue",       "Saturation", "Color",
                                            "Luminosity"};
// FixPageBoxes looks up MediaBox through inheritance when the page has none of its own; the other
// four count only when they stand on the page itself.
constexpr std::string_view kBoxes[] = {"MediaBox", "CropBox", "BleedBox", "TrimBox", "ArtBox"};


const char* const kTransparencyNote = RtlTrMark("Transparenz (Füllmethoden, Deckkraft, weiche Masken) entfernt (PDF/A-1).");
const char* const kTooLargeNote = RtlTrMark("Bild zu groß zum Umwandeln; es bleibt unverändert.");
const char* const kUndecodableNote = RtlTrMark("Ein Strom mit unzulässigem Filter ließ sich nicht dekodieren.");

// The stream's data after its non-image filters, within the converter's budget; false when
// they decode to more.
bool DecodeWithin(TpdfDocument* ADoc, const TpdfStream* AStream, TpdfDecodeResult& AResult) {
  // The cap lies one byte above the budget, so data that exactly fills the budget can be told from
  // data that was cut off. A result of kStreamBytes bytes passes, one of kStreamBytes + 1 fails.
  AResult = PdfDecodeStream(AStream, ADoc->Resolver(), TpdfConvertLimits::kStreamBytes + 1);
  return static_cast<int64_t>(AResult.Data.size()) <= TpdfConvertLimits::kStreamBytes;
}

// Width times height that a JPEG 2000 file or code-stream declares; 0 when unreadable.
int64_t JpxDeclaredPixels(std::span<const uint8_t> AData) {
  // Reads a big-endian 32-bit value; the bytes 00 00 02 80 give 640. A read past the end yields 0.
  // The bytes are widened to unsigned before the shift, because a top byte of 0x80 or more would
  // otherwise reach the sign bit of an int.
  auto be32 = [&AData](size_t at) -> int64_t {
    if (at + 4 > AData.size()) return 0;
    return static_cast<int64_t>(static_cast<uint32_t>(AData[at]) << 24 | static_cast<uint32_t>(AData[at + 1]) << 16 |
                                static_cast<uint32_t>(AData[at + 2]) << 8 | AData[at + 3]);
  };
  // A bare code-stream: SOC, then SIZ with Xsiz, Ysiz, XOsiz, YOsiz.
  if (AData.size() >= 24 && AData[0] == 0xFF && AData[1] == 0x4F && AData[2] == 0xFF && AData[3] == 0x51) {
    // The image area is the reference grid less its offset: Xsiz 1000 with XOsiz 200 is 800 pixels
    // wide. The size check of 24 bytes covers the last field, which be32(20) reads from bytes 20
    // to 23. An offset at or beyond the grid size gives 0.
    const int64_t w = be32(8) - be32(16), h = be32(12) - be32(20);
    return w > 0 && h > 0 ? w * h : 0;
  }
  TJpxScan scan;
  scan.Data = AData;
  ScanJpxBoxes(scan, 0, static_cast<int64_t>(AData.size()), 0);
  return scan.Width * scan.Height;
}

}  // namespace

namespace zef::pdf::pdfa {

// ---------------------------------------------------------------------------------------
// Every object

void TConverter::FixStreams() {
  // The upper bound is read once, so objects appended beyond it during the loop, such as a soft
  // mask added by RecodeJpx, get no turn of their own. Object 0 is the head of the free list and
  // is skipped.
  const int32_t max = FDoc->MaxObjectNumber();
  for (int32_t n = 1; n <= max; ++n) {
    TpdfObject* o = FDoc->GetObject(n);
    if (!o) continue;
    // FixStream goes first so that the two scans see the dictionary as it leaves it, including a
    // ColorSpace name that RecodeJpx may have added.
    if (auto* s = PdfCast<TpdfStream>(o)) FixStream(s);
    FixIccProfiles(o, 0);
    ScanColorSpaceNames(o, 0);
  }
}

// The steps build on each other: filters are made legal first, then JPEG 2000 data is recoded, and
// the steps for the subtype run last on the resulting dictionary. The filter names are collected
// before the repair and consulted again afterwards to recognise JPEG 2000.
void TConverter::FixStream(TpdfStream* AStream) {
  TpdfDict* d = AStream->Dict();
  // With /F the data lives in another file, and FFilter and FDecodeParms describe that file alone,
  // so the three entries go together.
  if (d->Has("F")) {
    RemoveEntry(d, "F");
    RemoveEntry(d, "FFilter");
    RemoveEntry(d, "FDecodeParms");
    AddNote(RtlTr("Verweise auf externe Stromdaten (/F) entfernt."));
  }
  std::vector<std::string> names;
  // Filter may be a single name or an array in decoding order. Without the entry the list stays
  // empty, and the stream counts as allowed.
  TpdfObject* filter = FDoc->Resolve(d->Get("Filter"));
  if (auto* n = PdfCast<TpdfName>(filter)) {
    names.push_back(n->Value());
  } else if (auto* a = PdfCast<TpdfArray>(filter)) {
    for (int32_t i = 0; i < a->Count(); ++i) names.push_back(FDoc->ResolveName(a->Items(i), ""));
  }
  const bool disallowed = std::any_of(names.begin(), names.end(), [](const std::string& n) { return !InNameList(kFilters, n); });
  if (disallowed) {
    bool repaired = false;
    try {
      TpdfDecodeResult r;
      // A decode that throws or exceeds the budget leaves the stream as it was; the user then gets
      // the note that it could not be decoded.
      if (DecodeWithin(FDoc, AStream, r)) {
        // An empty ImageFilter means the data was decoded completely and can be stored anew. For
        // LZWDecode alone that is the case; for LZWDecode followed by DCTDecode the result is
        // still JPEG data, and the branch below keeps DCTDecode.
        if (r.ImageFilter.empty()) {
          PdfSetStreamData(AStream, std::move(r.Data), true);
          repaired = true;
        } else if (InNameList(kFilters, r.ImageFilter)) {
          // The image filter stays with its parameters; only the filters before it go.
          TpdfObjectPtr params = r.ImageParams ? r.ImageParams->Clone() : nullptr;
          // The parameters are cloned before this point because they may live inside the
          // DecodeParms entry that is removed next. SetData stores the bytes without touching the
          // dictionary's filter entries, so Filter, DecodeParms and Length are brought into line
          // by hand, with Length taken from the new data.
          AStream->SetData(std::move(r.Data));
          RemoveEntry(d, "DecodeParms");
          RemoveEntry(d, "DL");
          RemoveEntry(d, "Filter");
          d->PutName("Filter", r.ImageFilter);
          if (params) d->Put("DecodeParms", std::move(params));
          d->PutInt("Length", static_cast<int64_t>(AStream->Data().size()));
          repaired = true;
        }
      }
    } catch (const Exception&) {
      repaired = false;
    }
    if (repaired) {
      AddNote(RtlTr("Unzulässige Filter (z. B. LZW) durch Flate ersetzt."));
    } else {
      AddNote(kUndecodableNote);
    }
  }
  const std::string type = FDoc->ResolveName(d->Get("Type"), "");
  // PDF/A-1 forbids a filter on metadata streams, so that the XMP can be found by plain text
  // search. The test comes after the filter repair because that step stores with Flate and would
  // bring a filter back.
  if (FPart == 1 && type == "Metadata" && d->Has("Filter")) {
    TpdfDecodeResult r;
    if (DecodeWithin(FDoc, AStream, r) && r.ImageFilter.empty()) PdfSetStreamData(AStream, std::move(r.Data), false);
  }
  const std::string subtype = FDoc->ResolveName(d->Get("Subtype"), "");
  // An image filter can only be the last one in the chain, so the last name decides. It still
  // holds after a repair, which keeps the image filter and drops those before it.
  if (subtype == "Image" && !names.empty() && names.back() == "JPXDecode") {
    try {
      // JPEG 2000 is not allowed in PDF/A-1, so there each such image is recoded. Later parts
      // accept it, and the image is touched only if JpxProblems finds something; data beyond the
      // budget is left alone.
      bool recode = FPart == 1;
      if (!recode) {
        TpdfDecodeResult r;
        recode = DecodeWithin(FDoc, AStream, r) && !JpxProblems(r.Data, d->Has("ColorSpace")).Empty();
      }
      if (recode) RecodeJpx(AStream);
    } catch (const Exception&) {
      AddNote(RtlTr("JPEG-2000-Bild nicht lesbar."));
    }
  }
  // Images come after the JPEG 2000 step on purpose: FixImage then sees 8-bit samples and also a
  // soft mask that RecodeJpx took from the alpha channel, which part 1 has to blend away.
  if (subtype == "Image") {
    FixImage(AStream);
  } else if (subtype == "Form") {
    FixFormEntries(AStream);
  } else if (subtype == "PS" && (type == "XObject" || !d->Has("Type"))) {
    // The object stays in place as an empty form with a zero bounding box, so content that paints
    // it by name still finds an XObject and draws nothing. A stream without Type is accepted; one
    // with a Type other than XObject is not.
    d->PutName("Subtype", "Form");
    RemoveEntry(d, "BBox");
    d->Put("BBox", TpdfArray::FromNumbers({0, 0, 0, 0}));
    PdfSetStreamData(AStream, TBytes(), false);
    AddNote(RtlTr("PostScript-XObjects durch leere Formen ersetzt."));
  }
}

// Replaces JPEG 2000 data by plain 8-bit samples stored with Flate. Each early return comes before
// the first change to the dictionary, so a refused image keeps its data and entries unchanged.
void TConverter::RecodeJpx(TpdfStream* AStream) {
  TpdfDict* d = AStream->Dict();
  TpdfDecodeResult r;
  if (!DecodeWithin(FDoc, AStream, r)) {
    AddNote(kTooLargeNote);
    return;
  }
  // The decoder would allocate the whole image before it could fail.
  if (JpxDeclaredPixels(r.Data) > TpdfConvertLimits::kDecodePixels) {
    AddNote(kTooLargeNote);
    return;
  }
  TpdfJpxImage img;
  const bool ok = PdfJpxDecode(r.Data, img);
  const int64_t pixels = static_cast<int64_t>(img.Width) * img.Height;
  // A decoder success is not enough: with fewer samples than pixels times components, the resize
  // further down would fill the gap with zeros and show it as image content.
  if (!ok || img.Width <= 0 || img.Height <= 0 || img.Components <= 0 ||
      static_cast<int64_t>(img.Samples.size()) < pixels * img.Components) {
    AddNote(RtlTr("JPEG-2000-Bild nicht dekodierbar; es bleibt unverändert."));
    return;
  }
  // The pixel limit is tested again on the decoded size, because JpxDeclaredPixels returns 0 for a
  // header it cannot read and such data passes the first test.
  if (pixels > TpdfConvertLimits::kDecodePixels) {
    AddNote(kTooLargeNote);
    return;
  }
  // A JPEG 2000 image may leave ColorSpace out because its data carries one; after recoding the
  // dictionary has to name it. If the decoder reports none, the component count decides: 1 gives
  // DeviceGray, 3 DeviceRGB, 4 DeviceCMYK.
  if (!d->Has("ColorSpace")) {
    std::string cs = img.ColorSpace;
    if (cs.empty()) cs = img.Components == 1 ? "DeviceGray" : img.Components == 4 ? "DeviceCMYK" : "DeviceRGB";
    d->PutName("ColorSpace", cs);
    RemoveEntry(d, "Decode");
  }
  // Cuts surplus samples, so the data matches the size entered below. An image of 100 by 50 pixels
  // with 3 components keeps 15000 bytes.
  img.Samples.resize(static_cast<size_t>(pixels * img.Components));
  PdfSetStreamData(AStream, std::move(img.Samples), true);
  d->PutInt("Width", img.Width);
  d->PutInt("Height", img.Height);
  d->PutInt("BitsPerComponent", 8);
  // Alpha from the data becomes a separate gray image of the same size, but only if SMaskInData
  // asked for it. An explicit SMask wins. SMaskInData itself has a meaning for JPEG 2000 data
  // alone and is removed in either case.
  if (static_cast<int64_t>(img.Alpha.size()) >= pixels && FDoc->ResolveNumber(d->Get("SMaskInData"), 0) > 0 &&
      !d->Has("SMask")) {
    auto mask = std::make_unique<TpdfStream>(nullptr, TBytes());
    TpdfDict* md = mask->Dict();
    md->PutName("Type", "XObject");
    md->PutName("Subtype", "Image");
    md->PutInt("Width", img.Width);
    md->PutInt("Height", img.Height);
    md->PutName("ColorSpace", "DeviceGray");
    md->PutInt("BitsPerComponent", 8);
    img.Alpha.resize(static_cast<size_t>(pixels));
    PdfSetStreamData(mask.get(), std::move(img.Alpha), true);
    d->PutRef("SMask", FDoc->AddObject(std::move(mask)), 0);
  }
  RemoveEntry(d, "SMaskInData");
  // Samples deeper than 8 bits were cut: say so instead of calling it lossless.
  if (img.BitDepth > 8)
    AddNote(RtlTr("JPEG-2000-Bilder in Flate umgewandelt; Farbtiefe dabei auf 8 Bit verringert."));
  else
    AddNote(RtlTr("JPEG-2000-Bilder verlustfrei in Flate umgewandelt."));
}

// Handles the dictionary entries first, then the sample depth, then the soft mask. Parts after 1
// keep 16-bit samples and soft masks; the reduction of image masks to one bit applies to all
// parts.
void TConverter::FixImage(TpdfStream* AStream) {
  TpdfDict* d = AStream->Dict();
  if (d->Has("Alternates")) {
    RemoveEntry(d, "Alternates");
    AddNote(RtlTr("Alternative Bilder (/Alternates) entfernt."));
  }
  RemoveEntry(d, "OPI");
  // Only the value true is disallowed, so an explicit false can stay.
  if (auto* b = PdfCast<TpdfBool>(FDoc->Resolve(d->Get("Interpolate"))); b && b->Value()) RemoveEntry(d, "Interpolate");
  // Without an Intent of its own the image uses the rendering intent of the current graphics
  // state.
  if (d->Has("Intent") && !PdfAKnownIntent(FDoc->ResolveName(d->Get("Intent"), ""))) RemoveEntry(d, "Intent");
  auto* maskFlag = PdfCast<TpdfBool>(FDoc->Resolve(d->Get("ImageMask")));
  const bool imageMask = maskFlag && maskFlag->Value();
  if (d->Has("BitsPerComponent")) {
    const double raw = FDoc->ResolveNumber(d->Get("BitsPerComponent"), 0);
    // Values too large to round, and NaN, become 0, which none of the conversions below accepts.
    const int64_t bits = std::abs(raw) < 1e9 ? RoundHalfEven(raw) : 0;
    if (imageMask && bits != 1) {
      // A mask has one bit per pixel: keep the top bit of each sample.
      const int64_t w = RoundHalfEven(std::clamp(FDoc->ResolveNumber(d->Get("Width"), 0), -1.0, 1e9));
      const int64_t h = RoundHalfEven(std::clamp(FDoc->ResolveNumber(d->Get("Height"), 0), -1.0, 1e9));
      // Rows start on a byte boundary: 5 samples of 4 bits are 20 bits and take 3 bytes.
      const int64_t rowBytes = (w * bits + 7) / 8;
      TpdfDecodeResult r;
      // The order of the conditions matters. Depth and size are checked before anything is
      // decoded, and rowBytes * h is computed only after w * h is known to be within the limit.
      // The last condition lets the loops below index without bounds checks.
      const bool fits = (bits == 2 || bits == 4 || bits == 8 || bits == 16) && w > 0 && h > 0 &&
                        CheckedProduct({w, h}, TpdfConvertLimits::kDecodePixels) && DecodeWithin(FDoc, AStream, r) && r.ImageFilter.empty() &&
                        static_cast<int64_t>(r.Data.size()) >= rowBytes * h;
      if (!fits) {
        AddNote(RtlTr("Bildmaske mit mehr als 1 Bit je Pixel nicht umwandelbar; sie bleibt unverändert."));
      } else {
        const int64_t outRow = (w + 7) / 8;
        TBytes out(static_cast<size_t>(outRow * h), 0);
        for (int64_t y = 0; y < h; ++y) {
          const uint8_t* row = r.Data.data() + y * rowBytes;
          for (int64_t x = 0; x < w; ++x) {
            const int64_t bit = x * bits;
            // The top bit splits the range in half, so 4-bit values from 8 to 15 become 1. For
            // bits = 4 and x = 3 the sample begins at bit 12, read as row[1] & 0x08, and sets bit
            // 0x10 in the first output byte of the row.
            if (row[bit / 8] & (0x80 >> (bit % 8))) out[static_cast<size_t>(y * outRow + x / 8)] |= 0x80 >> (x % 8);
          }
        }
        PdfSetStreamData(AStream, std::move(out), true);
        d->PutInt("BitsPerComponent", 1);
      }
    } else if (!imageMask && bits == 16 && FPart == 1) {
      TpdfDecodeResult r;
      if (!DecodeWithin(FDoc, AStream, r)) {
        AddNote(kTooLargeNote);
      } else if (!r.ImageFilter.empty()) {
        AddNote(RtlTr("Bild mit 16 Bit je Farbe in einem Bildformat: nicht umwandelbar."));
      } else {
        // Samples are stored high byte first, so the even positions hold the part worth keeping:
        // 0x12 0x34 becomes 0x12. Neither 16-bit nor 8-bit rows need padding, so the whole buffer
        // can be halved without regard to rows.
        TBytes high(r.Data.size() / 2);
        for (size_t i = 0; i < high.size(); ++i) high[i] = r.Data[2 * i];
        PdfSetStreamData(AStream, std::move(high), true);
        d->PutInt("BitsPerComponent", 8);
        AddNote(RtlTr("Bilder mit 16 Bit je Farbe auf 8 Bit verringert."));
      }
    }
  }
  // This has to follow the depth reduction: BlendImageSMask takes 8-bit images alone, and a 16-bit
  // image qualifies only after the step above.
  if (FPart == 1 && d->Has("SMask")) FlattenImageSMask(AStream);
}

void TConverter::FlattenImageSMask(TpdfStream* AStream) {
  TpdfDict* d = AStream->Dict();
  bool blended = false;
  try {
    blended = BlendImageSMask(AStream);
  } catch (...) {
    // Part 1 allows no soft mask, so it is removed even if blending throws; the exception then
    // travels on to the caller.
    if (d->Has("SMask")) {
      AddNote(RtlTr("Weiche Masken von Bildern entfernt (PDF/A-1 erlaubt keine Transparenz)."));
      RemoveEntry(d, "SMask");
    }
    throw;
  }
  if (!d->Has("SMask")) return;
  // A blended mask is covered by the blending note; every other removal says so itself.
  if (!blended) AddNote(RtlTr("Weiche Masken von Bildern entfernt (PDF/A-1 erlaubt keine Transparenz)."));
  RemoveEntry(d, "SMask");
}

// Composites the image over white using its soft mask. A return of false means the image data was
// not changed, because the new samples are stored only at the very end; FlattenImageSMask then
// removes the mask without blending.
bool TConverter::BlendImageSMask(TpdfStream* AStream) {
  TpdfDict* d = AStream->Dict();
  TpdfStream* m = FDoc->ResolveStream(d->Get("SMask"));
  if (!m) return false;
  TpdfDict* md = m->Dict();
  auto dim = [this](TpdfDict* ADict, const char* AKey) {
    return RoundHalfEven(std::clamp(FDoc->ResolveNumber(ADict->Get(AKey), 0), -1.0, 1e9));
  };
  const int64_t w = dim(d, "Width"), h = dim(d, "Height"), mw = dim(md, "Width"), mh = dim(md, "Height");
  // The arithmetic below works on raw bytes. Other depths would need unpacking, and a Decode array
  // on the image would give its samples another meaning.
  if (dim(d, "BitsPerComponent") != 8 || dim(md, "BitsPerComponent") != 8 || w <= 0 || h <= 0 || mw <= 0 || mh <= 0 ||
      d->Has("Decode"))
    return false;
  std::string cs;
  TpdfObject* c = FDoc->Resolve(d->Get("ColorSpace"));
  if (auto* n = PdfCast<TpdfName>(c)) {
    cs = n->Value();
  } else if (auto* a = PdfCast<TpdfArray>(c); a && a->Count() == 2 && FDoc->ResolveName(a->Items(0), "") == "ICCBased") {
    // For an ICC-based space only the number of components matters, so N is mapped to the device
    // space of the same size. Indexed and other spaces leave cs empty and are refused, since
    // blending palette indices would produce unrelated colours.
    if (TpdfStream* p = FDoc->ResolveStream(a->Items(1))) {
      const int64_t n = p->Dict()->IntValue("N", 0);
      cs = n == 1 ? "DeviceGray" : n == 3 ? "DeviceRGB" : n == 4 ? "DeviceCMYK" : "";
    }
  }
  const int64_t k = cs == "DeviceGray" ? 1 : cs == "DeviceRGB" ? 3 : cs == "DeviceCMYK" ? 4 : 0;
  if (k == 0) return false;
  // Runs before the decoding and bounds both areas, which also keeps w * h * k and mw * mh within
  // 64 bits.
  if (!CheckedProduct({w, h}, TpdfConvertLimits::kDecodePixels) || !CheckedProduct({mw, mh}, TpdfConvertLimits::kDecodePixels)) {
    AddNote(RtlTr("Weiche Maske eines zu großen Bildes nicht verrechnet."));
    return false;
  }
  // White is full intensity in gray and RGB, but no ink in CMYK.
  const int32_t g = k == 4 ? 0 : 255;
  TpdfDecodeResult img, mask;
  if (!DecodeWithin(FDoc, AStream, img) || !DecodeWithin(FDoc, m, mask) || !img.ImageFilter.empty() ||
      !mask.ImageFilter.empty() || static_cast<int64_t>(img.Data.size()) < w * h * k ||
      static_cast<int64_t>(mask.Data.size()) < mw * mh)
    return false;
  uint8_t* p = img.Data.data();
  for (int64_t y = 0; y < h; ++y) {
    // Image and mask may differ in size, so the nearest lower mask row is taken: with h = 100 and
    // mh = 50, row 99 reads mask row 49. Since y is below h, the result stays below mh; columns
    // work the same way.
    const uint8_t* mrow = mask.Data.data() + (y * mh / h) * mw;
    for (int64_t x = 0; x < w; ++x) {
      const int32_t alpha = mrow[x * mw / w];
      // Adding 127 rounds to the nearest value. Alpha 255 returns the sample itself, alpha 0
      // returns white, and alpha 128 over a gray sample of 100 gives (12800 + 32385 + 127) / 255 =
      // 177. The pointer runs straight through because 8-bit rows have no padding.
      for (int64_t i = 0; i < k; ++i, ++p) *p = static_cast<uint8_t>((alpha * *p + g * (255 - alpha) + 127) / 255);
    }
  }
  PdfSetStreamData(AStream, std::move(img.Data), true);
  AddNote(RtlTr("Weiche Masken von Bildern auf weißen Hintergrund verrechnet (PDF/A-1 erlaubt keine Transparenz)."));
  return true;
}

void TConverter::FixFormEntries(TpdfStream* AStream) {
  TpdfDict* d = AStream->Dict();
  if (d->Has("OPI") || d->Has("PS") || FDoc->ResolveName(d->Get("Subtype2"), "") == "PS") {
    RemoveEntry(d, "OPI");
    RemoveEntry(d, "PS");
    RemoveEntry(d, "Subtype2");
    AddNote(RtlTr("PostScript- und OPI-Angaben in Formen entfernt."));
  }
  // A form with Ref stands in for a page of another file. Its own content is the proxy shown when
  // that file is not available, so the form remains usable without the entry.
  if (d->Has("Ref")) {
    RemoveEntry(d, "Ref");
    AddNote(RtlTr("Referenz-XObjects: es bleibt der eingebettete Ersatzinhalt."));
  }
  if (FPart == 1) {
    TpdfDict* group = FDoc->DictDict(d, "Group");
    if (group && FDoc->ResolveName(group->Get("S"), "") == "Transparency") {
      RemoveEntry(d, "Group");
      AddNote(RtlTr("Transparenzgruppen entfernt (PDF/A-1)."));
    }
  }
}

// Walks one object without following references; a referenced object gets its own turn in
// FixStreams. The one exception is the profile stream, which is resolved to be checked. The depth
// limit bounds the recursion.
void TConverter::FixIccProfiles(TpdfObject* AObject, int32_t ADepth) {
  if (!AObject || ADepth > TpdfConvertLimits::kIccDepth) return;
  if (auto* a = PdfCast<TpdfArray>(AObject)) {
    auto* first = a->Count() >= 2 ? PdfCast<TpdfName>(a->Items(0)) : nullptr;
    if (first && first->Value() == "ICCBased") {
      TpdfStream* s = FDoc->ResolveStream(a->Items(1));
      // A profile shared by several colour spaces is checked once. FixForm uses the same set for
      // its streams.
      if (!s || !FStreamDone.insert(s).second) return;
      TpdfDict* d = s->Dict();
      int64_t n = d->IntValue("N", 0);
      std::string cs;
      const TBytes data = PdfDecodeStreamData(s, FDoc->Resolver(), TpdfColourLimits::kProfileBytes + 1);
      const bool usable =
          static_cast<int64_t>(data.size()) <= TpdfColourLimits::kProfileBytes && IccProfileUsable(data, FPart, false, cs);
      // N has to agree with the colour space signature in the profile, which is four characters
      // long and padded with a space. A CMYK profile with N = 3 is therefore replaced although the
      // profile may be sound in itself.
      const bool good = usable && ((n == 1 && cs == "GRAY") || (n == 3 && (cs == "RGB " || cs == "Lab ")) ||
                                   (n == 4 && cs == "CMYK"));
      if (good) return;
      // A valid N is kept even if the profile contradicts it, because the colour values in content
      // and images were written with that many components. Only an impossible N is derived from
      // the profile, for example 0 with a CMYK profile becomes 4.
      if (n != 1 && n != 3 && n != 4) n = cs == "GRAY" ? 1 : cs == "CMYK" ? 4 : 3;
      PdfSetStreamData(s, n == 1 ? IccGrayProfile() : n == 3 ? IccSrgbProfile() : IccCmykProfile(), true);
      d->PutInt("N", n);
      RemoveEntry(d, "Alternate");
      RemoveEntry(d, "Range");
      AddNote(RtlTr("Ungültige oder unpassende ICC-Profile durch eigene ersetzt."));
      return;
    }
    for (int32_t i = 0; i < a->Count(); ++i) FixIccProfiles(a->Items(i), ADepth + 1);
  } else if (auto* d = PdfCast<TpdfDict>(AObject)) {
    for (int32_t i = 0; i < d->Count(); ++i) FixIccProfiles(d->Values(i), ADepth + 1);
  } else if (auto* s = PdfCast<TpdfStream>(AObject)) {
    FixIccProfiles(s->Dict(), ADepth + 1);
  }
}

// ---------------------------------------------------------------------------------------
// Graphics states and forms

void TConverter::FixGState(TpdfDict* AGS) {
  // Each state is handled once, however many resource dictionaries name it. AddDefaultColorSpaces
  // later goes through the same set to reset the overprint mode, so it depends on this step having
  // run.
  if (!AGS || !FGSDone.insert(AGS).second) return;
  RemoveEntry(AGS, "TR");
  // Default is the one value allowed for TR2. Here and below, Forget receives the old value while
  // it is still in the dictionary, before PutName overwrites it.
  if (AGS->Has("TR2") && FDoc->ResolveName(AGS->Get("TR2"), "") != "Default") {
    Forget(AGS->Get("TR2"));
    AGS->PutName("TR2", "Default");
  }
  if (FPart >= 2) RemoveEntry(AGS, "HTP");
  if (FPart == 4) RemoveEntry(AGS, "HTO");
  // Halftone types 1 and 5 may stay without their name. Any other type loses the whole HT entry,
  // which leaves the choice of halftone to the output device.
  if (TpdfDict* ht = FDoc->DictDict(AGS, "HT")) {
    const int64_t type = static_cast<int64_t>(FDoc->ResolveNumber(ht->Get("HalftoneType"), 0));
    if (type == 1 || type == 5)
      RemoveEntry(ht, "HalftoneName");
    else
      RemoveEntry(AGS, "HT");
  }
  // RelativeColorimetric is what a PDF reader falls back to for an intent it does not know, so the
  // replacement keeps the appearance.
  if (AGS->Has("RI") && !PdfAKnownIntent(FDoc->ResolveName(AGS->Get("RI"), ""))) {
    Forget(AGS->Get("RI"));
    AGS->PutName("RI", "RelativeColorimetric");
  }
  TpdfObject* bm = FDoc->Resolve(AGS->Get("BM"));
  // An array lists blend modes in order of preference and is judged by its first entry; if that is
  // refused, Normal takes the place of the whole array.
  if (auto* a = PdfCast<TpdfArray>(bm)) bm = a->Count() > 0 ? FDoc->Resolve(a->Items(0)) : nullptr;
  if (auto* n = PdfCast<TpdfName>(bm)) {
    const std::string& b = n->Value();
    const bool wrong = (FPart == 1 && b != "Normal" && b != "Compatible") || !InNames(kBlendModes, b);
    if (wrong) {
      Forget(AGS->Get("BM"));
      AGS->PutName("BM", "Normal");
      AddNote(FPart == 1 ? kTransparencyNote : RtlTrMark("Unbekannte Füllmethoden durch Normal ersetzt."));
    }
  }
  if (FPart == 1) {
    TpdfObject* sm = FDoc->Resolve(AGS->Get("SMask"));
    auto* smName = PdfCast<TpdfName>(sm);
    if (sm && !(smName && smName->Value() == "None")) {
      Forget(AGS->Get("SMask"));
      AGS->PutName("SMask", "None");
      AddNote(kTransparencyNote);
    }
    // A value that is not a number counts as 1, and the small tolerance accepts rounding in the
    // file. If either constant is transparent both are removed: CA 0.5 with ca 1 leaves neither.
    auto opaque = [this, AGS](const char* AKey) {
      auto* num = PdfCast<TpdfNumber>(FDoc->Resolve(AGS->Get(AKey)));
      return std::abs((num ? num->Value() : 1.0) - 1.0) <= 0.000001;
    };
    bool transparent = AGS->Has("CA") && !opaque("CA");
    if (!transparent) transparent = AGS->Has("ca") && !opaque("ca");
    if (transparent) {
      RemoveEntry(AGS, "CA");
      RemoveEntry(AGS, "ca");
      AddNote(kTransparencyNote);
    }
  } else if (TpdfDict* sm = FDoc->DictDict(AGS, "SMask")) {
    // The group of a soft mask hangs on the graphics state and not on an XObject resource, so it
    // is passed to FixForm from here.
    if (TpdfStream* group = FDoc->ResolveStream(sm->Get("G"))) FixForm(group, nullptr);
  }
  // A font can be selected through a graphics state as an array of font and size. It need not
  // appear in any Font resource, so it is registered here.
  if (auto* f = PdfCast<TpdfArray>(FDoc->Resolve(AGS->Get("Font"))); f && f->Count() > 0)
    RegisterFont(FDoc->ResolveDict(f->Items(0)));
}

void TConverter::FixForm(TpdfStream* AForm, TpdfDict* AParentRes) {
  // The stream is marked as done before its resources are walked, which ends the recursion for
  // forms that refer to themselves.
  if (!AForm || !FStreamDone.insert(AForm).second) return;
  TpdfDict* d = AForm->Dict();
  TpdfDict* res = FDoc->ResolveDict(d->Get("Resources"));
  if (!res) {
    // A form without resources of its own borrows those of the content that paints it. It gets a
    // copy, so later changes to its dictionary do not alter the parent's. An entry that is no
    // dictionary is removed first.
    RemoveEntry(d, "Resources");
    res = d->Put("Resources", std::make_unique<TpdfDict>());
    if (AParentRes)
      for (int32_t i = 0; i < AParentRes->Count(); ++i) res->Put(AParentRes->Keys(i), AParentRes->Values(i)->Clone());
  }
  TBytes data;
  try {
    data = FDoc->StreamData(AForm);
  } catch (const Exception&) {
    return;
  }
  bool changed = false;
  TBytes rewritten = RewriteContent(data, res, changed);
  // With FontsOnly the content is still read, but the rewritten bytes are discarded; owner and
  // resources are recorded in either case.
  if (changed && !FOpt.FontsOnly) PdfSetStreamData(AForm, std::move(rewritten), true);
  AddOwner(nullptr, AForm, res);
  WalkResources(res);
}

void TConverter::RegisterFont(TpdfDict* AFont) {
  // The set filters out null and repeated fonts, while the vector keeps the order in which fonts
  // were first met.
  if (!AFont || !FFontSet.insert(AFont).second) return;
  FFonts.push_back(AFont);
}

// ---------------------------------------------------------------------------------------
// Pages

void TConverter::FixPages() {
  const int32_t count = FDoc->PageCount();
  for (int32_t i = 0; i < count; ++i) {
    PdfProgress(i, count);
    TpdfPage* page = FDoc->GetPage(i);
    TpdfDict* pd = page->Dict();
    // FontsOnly leaves page entries and boxes alone; contents, resources and appearances are still
    // walked below, since they lead to the fonts.
    if (!FOpt.FontsOnly) {
      if (pd->Has("AA")) {
        RemoveEntry(pd, "AA");
        AddNote(RtlTr("Zusatzaktionen (/AA) entfernt."));
      }
      RemoveEntry(pd, "PresSteps");
      if (FPart == 1) {
        TpdfDict* group = FDoc->DictDict(pd, "Group");
        if (group && FDoc->ResolveName(group->Get("S"), "") == "Transparency") {
          RemoveEntry(pd, "Group");
          AddNote(RtlTr("Transparenzgruppen entfernt (PDF/A-1)."));
        }
      }
      FixPageBoxes(page);
    }
    TpdfDict* res = page->ResourcesForWrite();
    bool changed = false;
    TBytes rewritten = RewriteContent(page->ContentData(), res, changed);
    if (changed && !FOpt.FontsOnly) page->SetContentData(rewritten, true);
    AddOwner(page, nullptr, res);
    WalkResources(res);
    if (TpdfArray* annots = page->Annotations(false)) {
      for (int32_t k = 0; k < annots->Count(); ++k) {
        TpdfDict* annot = FDoc->ResolveDict(annots->Items(k));
        TpdfDict* ap = annot ? FDoc->DictDict(annot, "AP") : nullptr;
        if (!ap) continue;
        // The normal appearance is either one form or a dictionary with a form for each state, as
        // in a check box. A state that is no stream resolves to null, which FixForm ignores.
        TpdfObject* n = FDoc->Resolve(ap->Get("N"));
        if (auto* s = PdfCast<TpdfStream>(n)) {
          FixForm(s, nullptr);
        } else if (auto* states = PdfCast<TpdfDict>(n)) {
          for (int32_t j = 0; j < states->Count(); ++j) FixForm(FDoc->ResolveStream(states->Values(j)), nullptr);
        }
      }
    }
  }
}

void TConverter::FixPageBoxes(TpdfPage* APage) {
  TpdfDict* pd = APage->Dict();
  for (std::string_view box : kBoxes) {
    TpdfArray* a = FDoc->ResolveArray(pd->Get(box));
    // An inherited MediaBox that has to be limited is written to the page itself, so the parent
    // node and its other pages stay as they are.
    if (!a && box == "MediaBox") a = PdfCast<TpdfArray>(APage->InheritedValue(box));
    if (!a) continue;
    TpdfRect r = TpdfRect::FromArray(a, TpdfRect::Create(0, 0, 612, 792));
    bool clamped = false;
    // The lower left corner stays fixed and only the far edges move: [0 0 20000 800] becomes [0 0
    // 14400 800], and a box 1 unit wide starting at 10 then ends at 13. The comma makes both
    // assignments depend on the condition.
    if (r.Width() < 3) r.Right = r.Left + 3, clamped = true;
    if (r.Height() < 3) r.Top = r.Bottom + 3, clamped = true;
    if (r.Width() > 14400) r.Right = r.Left + 14400, clamped = true;
    if (r.Height() > 14400) r.Top = r.Bottom + 14400, clamped = true;
    if (!clamped) continue;
    Forget(pd->Get(box));
    pd->Put(box, r.ToArray());
    AddNote(RtlTr("Seitengrößen auf 3 bis 14400 Einheiten begrenzt."));
  }
}

// ---------------------------------------------------------------------------------------
// Strings and numbers

TpdfObjectPtr TConverter::ClampNumber(const TpdfObject* AItem) const {
  // Null means that the number can stay, so the caller replaces an item only if it gets an object
  // back. Part 4 sets no such limits.
  auto* n = PdfCast<TpdfNumber>(AItem);
  if (!n || FPart == 4) return nullptr;
  if (n->IsInt()) {
    const int64_t v = n->IntValue();
    // Integers have to fit into 32 bits: 3000000000 becomes 2147483647. The value -2147483648
    // passes untouched, while anything lower is set to -2147483647.
    if (v > 2147483647 || v < -2147483648LL) return TpdfNumber::CreateInt(std::clamp<int64_t>(v, -2147483647, 2147483647));
  } else if (FPart == 1 && std::abs(n->Value()) > 32767) {
    return TpdfNumber::CreateReal(std::clamp(n->Value(), -32767.0, 32767.0));
  }
  return nullptr;
}

// Numbers are replaced by the array or dictionary that holds them, since ClampNumber returns a new
// object instead of changing the old one. References are not followed, so the walk stays within
// one object.
void TConverter::FixLimits(TpdfObject* AObject, int32_t ADepth) {
  if (!AObject || ADepth > TpdfConvertLimits::kLimitsDepth || FPart == 4) return;
  auto clampNumber = [this](TpdfObject* AItem) { return ClampNumber(AItem); };
  switch (AObject->Kind()) {
    case okString: {
      auto* s = static_cast<TpdfString*>(AObject);
      // The limit counts the bytes of the string itself, not its escaped form in the file. In part
      // 1 a string of 70000 bytes keeps its first 65535.
      const size_t limit = FPart == 1 ? 65535 : 32767;
      if (s->Bytes().size() > limit) {
        TBytes b = s->Bytes();
        b.resize(limit);
        s->SetBytes(std::move(b));
        AddNote(RtlTr("Überlange Zeichenketten gekürzt."));
      }
      break;
    }
    case okArray: {
      auto* a = static_cast<TpdfArray*>(AObject);
      for (int32_t i = 0; i < a->Count(); ++i) {
        TpdfObject* item = a->Items(i);
        if (item && item->Kind() == okNumber) {
          if (TpdfObjectPtr r = clampNumber(item)) a->Put(i, std::move(r));
        } else {
          FixLimits(item, ADepth + 1);
        }
      }
      break;
    }
    case okDict: {
      auto* d = static_cast<TpdfDict*>(AObject);
      for (int32_t i = 0; i < d->Count(); ++i) {
        TpdfObject* item = d->Values(i);
        if (item && item->Kind() == okNumber) {
          if (TpdfObjectPtr r = clampNumber(item)) d->SetValueAt(i, std::move(r));
        } else {
          FixLimits(item, ADepth + 1);
        }
      }
      break;
    }
    case okStream:
      // Only the dictionary is subject to these limits here; the stream data is not looked at.
      FixLimits(static_cast<TpdfStream*>(AObject)->Dict(), ADepth + 1);
      break;
    default:
      break;
  }
}

}  // namespace zef::pdf::pdfa
