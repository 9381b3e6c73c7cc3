// The scanner interface: the first local SANE device, when the SANE library is installed.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/zefRtl.SysUtils.h"

enum TzpScanMode : uint8_t { smColor = 0, smGray, smLineart };

// True when the SANE library can be loaded and the scan helper is installed; whether a scanner
// is attached shows when scanning.
bool ZpScanAvailable();
bool ZpScanHasSystemDialog();
// False with the reason in AError and no image.
// AImage is a PNG at ADpi. The scan runs in the helper zefPDFScan, a process of its own.
bool ZpScan(TzpScanMode AMode, int32_t ADpi, TBytes& AImage, std::string& AError);

// One frame as the scanner described it: one or three channels of 1, 8 or 16 bits.
struct TzpScanFrame {
  int32_t PixelsPerLine = 0, BytesPerLine = 0, Lines = 0, Channels = 1, Depth = 8;
};
// The frame's bytes as RGBA; false for a description the bytes do not fill or an image beyond
// the bound, without reading past the data.
bool ZpScanToRgba(const TzpScanFrame& AFrame, const TBytes& AData, TBytes& ARgba);

// The helper's reply on its standard output, in host byte order: kScanReplyMagic, then records
// of one kind byte each. A frame record carries five int32 (channels, depth, pixels per line,
// bytes per line, lines as the device gave them, -1 when unknown), a data or status record an
// int32 length and that many bytes (image bytes; SANE's status text). A reply ends with one of
// end (after a frame and its data), status, unavailable, no scanner or unreadable.
inline constexpr char kScanReplyMagic[] = "ZPSC";
inline constexpr char kScanReplyFrame = 'F', kScanReplyData = 'D', kScanReplyEnd = 'E', kScanReplyStatus = 'S',
                      kScanReplyUnavailable = 'U', kScanReplyNoScanner = 'N', kScanReplyUnreadable = 'R';

struct TzpScanReply {
  enum TKind : uint8_t { srIncomplete, srBroken, srImage, srStatus, srUnavailable, srNoScanner, srUnreadable };
  TKind Kind = srIncomplete;
  TzpScanFrame Frame;  // Lines as the device gave them
  TBytes Data;
  std::string Status;
};

// Reads the reply as it arrives. It is broken when its records are out of order or larger than
// a helper writes them; more image bytes than ALimit make it unreadable.
class TzpScanReplyReader {
 public:
  explicit TzpScanReplyReader(int64_t ALimit) : FLimit(ALimit) {}
  // False once the reply is complete or broken: the rest is not read.
  bool Take(const uint8_t* ABytes, size_t ASize);
  // At the end of the output: a reply that stopped early is broken.
  TzpScanReply& Finish();

 private:
  int64_t FLimit;
  bool FMagic = false, FFrame = false;
  TBytes FPending;
  size_t FAt = 0;
  TzpScanReply FReply;
};
