// Making a document smaller: downsampled and recompressed images, merged identical
// streams, unused page resources, thumbnails and private data removed, object streams.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "pdf/core/zefPdf.Types.h"
#include "platform/rtl/zefRtl.SysUtils.h"

class TpdfDocument;
class TpdfDict;
class TpdfObject;
class TpdfPage;
class TpdfStream;
struct TpdfSaveOptions;

struct TpdfOptimizeOptions {
  int32_t ImageDpi = 150;
  int32_t JpegQuality = 75;
  bool RecompressImages = true;
  bool Dedupe = true;
  bool RemoveUnusedResources = true;
  bool RemoveThumbnails = true;
  bool RemovePieceInfo = true;
  bool RemoveMetadata = false;
  static TpdfOptimizeOptions Default() { return {}; }
};

struct TpdfOptimizeReport {
  int32_t ImagesDownsampled = 0;
  int32_t ImagesRecompressed = 0;
  int32_t Duplicates = 0;
  int32_t ResourcesRemoved = 0;
  int64_t BytesBefore = 0;
  int64_t BytesAfter = 0;
  // Images made as an identical one drawn at the same size before them, without decoding.
  int32_t ImagesCopied = 0;
  // The most bytes of one image's samples held at once while it was recompressed at its size.
  int64_t SamplesHeld = 0;
  // What had to be repaired to write the file, one German line each.
  std::vector<std::string> Warnings;
  // The German one-line report; sizes use the user's thousands separator.
  std::string Summary() const;
  // The same with an explicit thousands separator.
  std::string Summary(const std::string& AThousands) const;
};

// The largest size in points at which any page shows one image object.
struct TPlacement {
  int32_t Num = 0;
  double Width = 0;
  double Height = 0;
};

using TPlacements = std::unordered_map<int32_t, TPlacement>;
// "Font/F1", "ExtGState/G0", "XObject/Im3": the names one page's content uses.
using TUsedNames = std::unordered_set<std::string>;

// Changes the document in place and returns it written with object streams.
TBytes PdfOptimize(TpdfDocument* ADocument, const TpdfOptimizeOptions& AOptions, TpdfOptimizeReport& AReport);
// The same written straight into AFileName, object by object: the new file is never held in
// memory, and replaces an existing one only once it is whole on disk (a failed write leaves
// the old file as it was). Raises as PdfOptimize does, and EFCreateError / EWriteError.
void PdfOptimizeToFile(TpdfDocument* ADocument, const TpdfOptimizeOptions& AOptions, TpdfOptimizeReport& AReport,
                       const std::string& AFileName);
// Writers that copy page content unchanged call this first. Names with a "#" that starts no
// escape are written anew as "#23" (the same name to every reader); a content stream in a
// filter no reader knows, or with a broken hexadecimal string, would be written as damage:
// EpdfError naming the page, as would content past the decoding limit. Contents that name no
// stream are removed (the page stays empty) and damaged Flate content is stored anew as what
// decoded; the returned German lines say so.
std::vector<std::string> PdfRequireReadableContent(TpdfDocument* ADocument);
// The lines of PdfRequireReadableContent about Contents that name no stream and about content
// that decodes only in part, with nothing changed. A saved copy has such references as null, which reads as no content at all: writers
// that work on a copy take these lines from the document first and join the copy's to them
// (PdfJoinWarnings leaves out a line that is there already).
std::vector<std::string> PdfMissingContent(TpdfDocument* ADocument);
void PdfJoinWarnings(std::vector<std::string>& AFirst, const std::vector<std::string>& AThen);

TpdfOptimizeReport OptimizeObjects(TpdfDocument* ADocument, const TpdfOptimizeOptions& AOptions);
// Each form is walked once per resources it is drawn with, under the content budget of one page;
// AIncomplete (when given) turns true when the budget ran out before the content did.
void CollectPlacements(TpdfDocument* ADocument, const TBytes& AContent, TpdfDict* AResources,
                       const TpdfMatrix& AMatrix, TPlacements& APlacements, int32_t ADepth, TUsedNames* AUsed,
                       bool* AIncomplete = nullptr);
int32_t RemoveUnusedPageResources(TpdfDocument* ADocument, TpdfPage* APage, const TUsedNames& AUsed);
bool ClaimsPdfA(TpdfDocument* ADocument);
int32_t DedupeStreams(TpdfDocument* ADocument);
std::string StreamKey(const TpdfStream* AStream);
void RemapRefs(TpdfObject* AObject, const std::unordered_map<int32_t, int32_t>& AMap);
TpdfSaveOptions OptimizeSaveOptions();

void ProcessImages(TpdfDocument* ADocument, const TPlacements& APlacements, const TpdfOptimizeOptions& AOptions,
                   TpdfOptimizeReport& AReport);
bool CanRecompress(TpdfDocument* ADocument, TpdfStream* AImage);
// Area average of RGBA pixels to a new size.
TBytes ResampleBox(const TBytes& APixels, int32_t AWidth, int32_t AHeight, int32_t ANewWidth, int32_t ANewHeight);
