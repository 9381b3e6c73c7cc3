// Multimedia of a document: listing media annotations (Screen, RichMedia, 3D, Movie,
// Sound), extracting their bytes (sound as WAV) and inserting a medium with a poster.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pdf/core/zefPdf.Types.h"
#include "platform/rtl/zefRtl.SysUtils.h"

class TpdfDocument;
class TpdfStream;
class TpdfWriterFonts;

enum TpdfMediaKind : uint8_t { mkVideo = 0, mkAudio, mk3D, mkOther };

struct TpdfMediaItem {
  int32_t PageIndex = 0;
  int32_t AnnotNum = -1;  // -1: a direct dictionary in the Annots array
  TpdfRect Rect;
  std::string Subtype;
  TpdfMediaKind Kind = mkOther;
  // Taken from the file: data only, never a path component.
  std::string FileName;
  std::string MimeType;
  bool Embedded = false;
};

// By extension, case-insensitive; empty for types not supported.
std::string PdfMediaMimeType(const std::string& FileName);
TpdfMediaKind PdfMediaKindOf(const std::string& MimeType);
std::vector<TpdfMediaItem> PdfListMedia(TpdfDocument* Doc);
bool PdfMediaItemAt(TpdfDocument* Doc, int32_t PageIndex, int32_t AnnotNum, TpdfMediaItem& Item);
// The medium's bytes; empty when they are not in the document.
TBytes PdfMediaData(TpdfDocument* Doc, const TpdfMediaItem& Item);
// Adds a Screen (or 3D) annotation with the embedded medium and a poster; returns its
// object number. Raises EpdfError "Dateityp wird als Medium nicht unterstützt." for a
// type outside the table. Fonts may be nullptr (a collection of its own is used then).
int32_t PdfInsertMedia(TpdfDocument* Doc, int32_t PageIndex, const TpdfRect& Rect, const std::string& FileName,
                       const TBytes& Data, TpdfWriterFonts* Fonts);
// A WAV file of a Sound stream's samples; rate, channels and bits are clamped to sane ranges.
TBytes SoundToWav(TpdfDocument* Doc, TpdfStream* Sound);
