// Stream filters: Flate (zlib), LZW, ASCIIHex, ASCII85, RunLength and the PNG/TIFF
// predictors; the filter chain of a stream stops at the first image filter.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "pdf/core/zefPdf.Limits.h"
#include "pdf/core/zefPdf.Objects.h"

// Growable output buffer of the decoders: capacity doubles when full. Growing reserves
// rather than resizes, so that no byte is zeroed only to be overwritten.
struct TByteBuilder {
  TBytes Data;        // the bytes written; Count may cut it shorter before Done
  int64_t Count = 0;  // bytes used
  // Doubling stops here (negative: no bound); a decoder with an output limit sets it, so that
  // the last doubling never holds twice the limit.
  int64_t MaxCapacity = -1;
  void Init(int64_t ACapacity);
  void Add(uint8_t B) {
    if (Data.size() == Data.capacity()) Grow(1);
    Data.push_back(B);
    ++Count;
  }
  void AddBytes(std::span<const uint8_t> ABytes);
  void AddBytes(const TBytes& ABytes, int64_t AStart, int64_t ACount);
  // The buffer cut to Count bytes; the builder is empty afterwards.
  TBytes Done();
  void Grow(int64_t AExtra);
};

// The decoders' output limits (kPdfMaxStreamBytes and the others) are in zefPdf.Limits.h.

// A stream whose data decodes to more than the reader's limit; the message names the object
// and the limit. Readers skip the page or object it belongs to.
class EpdfLimitError : public EpdfError {
 public:
  using EpdfError::EpdfError;
};

// A stream's data after its filter chain.
struct TpdfDecodeResult {
  TBytes Data;
  // The filter at which decoding stopped (an image filter; "?" for an empty name); empty when
  // the whole chain ran.
  std::string ImageFilter;
  // That filter's parameters, borrowed from the stream's dictionary or the document; nullptr when none.
  TpdfDict* ImageParams = nullptr;
  // A decoder stopped at the output limit: Data is the first part only.
  bool Exceeded = false;
  // A stage stopped at damage (a bad code, a byte no digit, a truncated Flate stream) or its
  // predictor's parameters describe no row: Data is what the reader makes of it, and a
  // writer that copied the stored bytes would hand the damage on.
  bool Damaged = false;
};

// Maps a value to the one to use instead (the document follows indirect references);
// never called with nullptr. An empty resolver uses values unchanged.
using TpdfResolve = std::function<TpdfObject*(TpdfObject*)>;

// Every routine returns a new array; damaged input never raises, it yields what decoded.
// Raises EpdfError only when zlib cannot be initialised.
// AMaxOut >= 0 stops after that many output bytes; the single decoders run unbounded by
// default (their callers bound them), the chain below never does.
// AComplete (when given) tells whether the data ended as a whole stream (or at AMaxOut).
// AExpected > 0 is the size the caller knows the output to have (an image's samples): the
// buffer starts at that size instead of doubling its way there.
TBytes PdfInflate(std::span<const uint8_t> AData, int64_t AMaxOut = -1, bool* AComplete = nullptr,
                  int64_t AExpected = -1);
// The same bytes written into AOut until it is full: returns how many came. A caller decoding
// one large stream after another keeps one buffer instead of a new one per stream.
size_t PdfInflateInto(std::span<const uint8_t> AData, std::span<uint8_t> AOut);
// The bytes PdfInflateInto would write into ATotal bytes, a slice at a time: each time ASlice is
// full, and once more with what the end left in it, AOnSlice gets how many bytes it holds.
// Returns how many came in all. An image's samples go on without their whole buffer.
size_t PdfInflateSlices(std::span<const uint8_t> AData, size_t ATotal, std::span<uint8_t> ASlice,
                        const std::function<void(size_t)>& AOnSlice);
// zlib format at level ALevel (0..9); the engine's writers use 6.
TBytes PdfDeflate(std::span<const uint8_t> AData, int32_t ALevel);
// AEarlyChange is 0 or 1; AMaxOut as for PdfInflate. AComplete (when given) turns false when
// decoding stopped at a code that the table cannot hold.
TBytes PdfLzwDecode(std::span<const uint8_t> AData, int32_t AEarlyChange, int64_t AMaxOut = -1,
                    bool* AComplete = nullptr);
// AComplete (when given) turns false at a byte that is neither a digit nor white space.
TBytes PdfAsciiHexDecode(std::span<const uint8_t> AData, int64_t AMaxOut = -1, bool* AComplete = nullptr);
TBytes PdfAscii85Decode(std::span<const uint8_t> AData, int64_t AMaxOut = -1, bool* AComplete = nullptr);
TBytes PdfRunLengthDecode(std::span<const uint8_t> AData, int64_t AMaxOut = -1);
TBytes PdfPredictorDecode(std::span<const uint8_t> AData, int32_t APredictor, int32_t AColors,
                          int32_t ABitsPerComponent, int32_t AColumns);
// The predictor named by a filter's parameter dictionary (nullptr allowed).
TBytes PdfApplyPredictor(std::span<const uint8_t> AData, const TpdfDict* AParms);
// Whether AParms names no predictor or one whose rows other readers can form: columns and
// colours at least 1, bits per component 1, 2, 4, 8 or 16, a row of at most 16 MB.
bool PdfPredictorUsable(const TpdfDict* AParms);

// Runs the stream's filter chain up to the first filter it cannot apply. Every stage stops
// after AMaxOut bytes (kPdfMaxStreamBytes when negative) and sets Exceeded when it had more.
// AExpected > 0: the size the whole chain's output should have (an image's samples), for the
// last Flate stage when no image filter follows.
TpdfDecodeResult PdfDecodeStream(const TpdfStream* AStream, const TpdfResolve& AResolve, int64_t AMaxOut = -1,
                                 int64_t AExpected = -1);
TBytes PdfDecodeStreamData(const TpdfStream* AStream, const TpdfResolve& AResolve, int64_t AMaxOut = -1);
// Whether the stored data runs through the general filters without damage (PdfDecodeStream's
// Damaged) and with parameters other readers accept, judged without keeping the output where a
// single Flate stage allows. A stream that decodes to more than kPdfMaxStreamBytes is not judged
// (true). Without AInflate a single Flate stage is judged by its parameters only.
bool PdfStreamDecodes(const TpdfStream* AStream, const TpdfResolve& AResolve, bool AInflate = true);
// Replaces the stream's data and its filter entries (Filter, DecodeParms, DL); with
// ACompress the data is stored deflated at level 6 under FlateDecode. Sets Length.
void PdfSetStreamData(TpdfStream* AStream, TBytes AData, bool ACompress);
