// The size-limited fetches of a browsing session: a navigation (GET or form POST) that is either
// a document to show, an answer without content or a file to save, and plain downloads into a
// folder. Received bodies wait in protected ".zefbrowser-*.part" files of the download folder
// and get their final, unique name only when everything succeeded.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "htmlviewer/prepare/uHtmlViewerBrowserDownloadNames.h"
#include "htmlviewer/prepare/uHtmlViewerBrowserResources.h"
#include "platform/rtl/zefRtl.Classes.h"

namespace zef::html {

// Navigation bodies stay in memory up to this size, then move to the temporary file.
inline constexpr int64_t kHtmlNavigationMemoryThreshold = 1048576;
inline constexpr char kHtmlBrowserTempPrefix[] = ".zefbrowser-";
inline constexpr char kHtmlBrowserTempSuffix[] = ".part";

enum THtmlBrowserNavigationResourceKind : uint8_t { hbnrkNone = 0, hbnrkDocument = 1, hbnrkDownload = 2 };

struct THtmlBrowserDownloadResult {
  std::u16string FileName;
  std::u16string FullPath;
  std::u16string FinalUrl;
  std::u16string MimeType;
  int64_t Size = 0;
  int32_t StatusCode = 0;
};

struct THtmlBrowserNavigationResourceResult {
  THtmlBrowserNavigationResourceKind Kind = hbnrkNone;
  std::u16string Html;
  std::u16string FinalUrl;
  std::u16string MimeType;  // without parameters, lower case
  int32_t StatusCode = 0;
  THtmlBrowserDownloadResult Download;  // for hbnrkDownload
};

// A response body, first in memory and beyond the threshold in a temporary file of the folder.
class THtmlBrowserResponseCapture {
 public:
  THtmlBrowserResponseCapture(std::u16string_view ADirectory, int64_t AMemoryThreshold);
  ~THtmlBrowserResponseCapture();
  THtmlBrowserResponseCapture(const THtmlBrowserResponseCapture&) = delete;
  THtmlBrowserResponseCapture& operator=(const THtmlBrowserResponseCapture&) = delete;

  // The client's chunk hook.
  void ReceiveData(int64_t AContentLength, int64_t AReadCount, const uint8_t* AChunk, uint32_t AChunkLength,
                   bool& AAbort);
  // The whole body when 0 < Size <= AMaxBytes (and at most 2 GiB - 1).
  bool ReadBytes(int64_t AMaxBytes, TBytes& ABytes);
  // The temporary file, closed and complete (made now when the body was still in memory).
  std::string PrepareFileForCommit();
  // Forgets the temporary file, so that destruction keeps it.
  void DetachCommittedFile() { FTempPath.clear(); }
  int64_t Size() const;
  const std::string& TempPath() const { return FTempPath; }

 private:
  void SpillToFile();
  std::string FDirectory;
  std::unique_ptr<TStream> FFileStream;
  std::unique_ptr<TMemoryStream> FMemoryStream;
  int64_t FMemoryThreshold;
  std::string FTempPath;
};

// A stream that counts what it is given and keeps nothing.
class THtmlBrowserSinkStream : public TStream {
 public:
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void* ABuffer, int64_t ACount) override;
  int64_t Seek(int64_t AOffset, TSeekOrigin AOrigin) override;
  int64_t Size() override { return FSize; }
  void SetSize(int64_t ANewSize) override { FSize = ANewSize < 0 ? 0 : ANewSize; }

 private:
  int64_t FPosition = 0;
  int64_t FSize = 0;
};

std::u16string MediaTypeOf(std::u16string_view AContentType);
bool IsAttachmentDisposition(std::u16string_view AValue);
bool IsTextualMediaType(std::u16string_view AContentType);
bool LooksLikeHtmlDocument(const TBytes& ABytes);
// The text to show, decoded by the content type's charset or a byte-order mark (else UTF-8): HTML
// as it is, any other text escaped in a wrapped pre block.
std::u16string DocumentHtmlFromBytes(const TBytes& ABytes, std::u16string_view AContentType);
bool IsRenderableCachedDocument(const THtmlBrowserBinaryResource& AEntry);
// A data: URL's bytes (at most AMaxBytes) and its media type as written ("text/plain" when none).
bool DecodeDataUrl(std::u16string_view AUrl, int64_t AMaxBytes, TBytes& ABytes, std::u16string& AMimeType);
// "%XX" escapes to bytes, other text as UTF-8; false beyond AMaxBytes or for a bad escape.
bool PercentDecodeToBytes(std::u16string_view AText, int64_t AMaxBytes, TBytes& ABytes);
// ".zefbrowser-<random>.part" inside the folder.
std::string NewBrowserTempPath(const std::string& ADirectory);
// The absolute, normal form of a folder (no "." or "..", no trailing separator); empty for none.
std::string FullDirectoryPath(std::u16string_view ADirectory);

}  // namespace zef::html
