/*
 * Fetches web addresses for a browser and decides from the response whether the body is shown as a
 * document, saved as a file or has no content. A navigation first tries the loader's cache, then
 * sends one request whose chunks go to a capture that moves from memory to a temporary file when
 * it grows; the status, headers and sometimes the first bytes then pick the outcome. A plain
 * download writes straight to a temporary file, and a data: URL is decoded without the network.
 * Both paths share the name rules, the per-transfer client and tracker, and one order: create the
 * temporary file, fill it, close it, move it to its target, then give up ownership of the old
 * path.
 */
#include "htmlviewer/prepare/uHtmlViewerBrowserNavigation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "htmlviewer/dom/uHtmlViewerRegEx.h"
#include "platform/rtl/zefRtl.Base64.h"
#include "platform/rtl/zefRtl.Http.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "platform/rtl/zefRtl.WebText.h"

namespace zef::html {

using namespace detail_browser;

namespace detail_navigation {

constexpr int64_t kCopyBlockBytes = 1048576;
constexpr int64_t kMaxInt32 = 2147483647;
constexpr size_t kSniffBytes = 1024;

// A file created exclusively with owner-only rights, as a stream.
class TOwnerOnlyFileStream : public TStream {
 public:
  explicit TOwnerOnlyFileStream(const std::string& APath) : FPath(APath) {
    // O_EXCL makes the open fail when the name already exists, so this stream never writes into a
    // file it did not create. O_CLOEXEC keeps the descriptor out of programs started by this
    // process.
    FHandle = open(APath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (FHandle < 0)
      throw EInOutError("Could not create temporary download file: " + std::string(std::strerror(errno)));
  }
  ~TOwnerOnlyFileStream() override {
    if (FHandle >= 0) close(FHandle);
  }
  int64_t Read(void* ABuffer, int64_t ACount) override {
    // A negative count is read as zero, since the cast to size_t would otherwise turn it into a
    // huge length.
    const ssize_t n = read(FHandle, ABuffer, static_cast<size_t>(std::max<int64_t>(ACount, 0)));
    return n < 0 ? 0 : n;
  }
  int64_t Write(const void* ABuffer, int64_t ACount) override {
    auto* p = static_cast<const uint8_t*>(ABuffer);
    int64_t done = 0;
    // write may accept only part of the buffer, so the loop continues at p + done until all is
    // written. An interrupted call is repeated; another failure ends the loop and the caller gets
    // the shorter count.
    while (done < ACount) {
      const ssize_t n = write(FHandle, p + done, static_cast<size_t>(ACount - done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += n;
    }
    return done;
  }
  int64_t Seek(int64_t AOffset, TSeekOrigin AOrigin) override {
    const int whence = AOrigin == soBeginning ? SEEK_SET : AOrigin == soCurrent ? SEEK_CUR : SEEK_END;
    const off_t r = lseek(FHandle, AOffset, whence);
    return r < 0 ? 0 : r;
  }
  void SetSize(int64_t ANewSize) override {
    // ftruncate leaves the file position where it was, so a caller that shrinks the file has to
    // seek before it writes again.
    if (ftruncate(FHandle, ANewSize) != 0) throw EWriteError("Could not resize " + FPath);
  }

 private:
  std::string FPath;
  int FHandle = -1;
};

bool FileExists(const std::string& APath) {
  // Only a regular file counts; a folder with the same name gives false.
  struct stat st {};
  return stat(APath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int64_t FileSizeOf(const std::string& APath) {
  struct stat st {};
  // -1 marks a file that cannot be examined and stays distinct from 0, the size of an empty file.
  return stat(APath.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

void DeleteQuietly(const std::string& APath) {
  // The result of unlink is ignored on purpose: this runs during cleanup, where a file that is
  // already gone is no error.
  if (!APath.empty()) unlink(APath.c_str());
}

// The part after the last slash, so "/home/files/a.pdf" gives "a.pdf"; a path without a slash is
// returned whole.
std::u16string NamePart(const std::string& APath) {
  const size_t slash = APath.rfind('/');
  return Utf8ToUtf16(slash == std::string::npos ? APath : APath.substr(slash + 1));
}

// Both encodings must fit the limit, because one UTF-16 unit can take up to three UTF-8 bytes: "ü"
// counts once in the first test and twice in the second. The cheap test comes first and spares the
// conversion of a text that is already too long.
bool TooLongHeader(std::u16string_view AText) {
  return AText.size() > kHtmlDispositionMaxLength || Utf16ToUtf8(AText).size() > kHtmlDispositionMaxLength;
}

// Works character by character on the input, so an "&" that belongs to an inserted entity is never
// escaped again: "<&" becomes "&lt;&amp;".
std::u16string EscapeHtmlText(std::u16string_view AText) {
  std::u16string out;
  out.reserve(AText.size() + AText.size() / 8);
  for (char16_t c : AText) {
    switch (c) {
      case u'&': out += u"&amp;"; break;
      case u'<': out += u"&lt;"; break;
      case u'>': out += u"&gt;"; break;
      case u'"': out += u"&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Lets the cache rules read a client response through the loader's UTF-16 header interface. It
// holds only a reference, so the response must outlive the view.
class TClientHeadersView : public THtmlResponseHeaders {
 public:
  explicit TClientHeadersView(const THttpClientResult& AResult) : FResult(AResult) {}
  std::u16string Header(std::u16string_view AName) const override {
    return Utf8ToUtf16(FResult.Header(Utf16ToUtf8(AName)));
  }

 private:
  const THttpClientResult& FResult;
};

// Tests the scheme prefix and nothing else; the rest of the address is not validated here.
bool IsWebUrl16(std::u16string_view AUrl) {
  return BrowserStartsWithNoCase(AUrl, u"http://") || BrowserStartsWithNoCase(AUrl, u"https://");
}

}  // namespace detail_navigation

using namespace detail_navigation;

// ---- small rules ----

std::u16string MediaTypeOf(std::u16string_view AContentType) {
  // " Text/HTML; charset=utf-8" is trimmed and lowered, cut at the semicolon and trimmed again,
  // which leaves "text/html". An empty or blank value gives an empty string, which callers take as
  // "no type announced".
  std::u16string s = BrowserLowerAscii(BrowserTrim(AContentType));
  const size_t semi = s.find(u';');
  if (semi != std::u16string::npos) s.resize(semi);
  return BrowserTrim(s);
}

// Compares only the word before the first semicolon, so 'Attachment; filename="a.txt"' is true,
// while "inline" and an empty value are false.
bool IsAttachmentDisposition(std::u16string_view AValue) {
  std::u16string s = BrowserTrim(AValue);
  const size_t semi = s.find(u';');
  if (semi != std::u16string::npos) s.resize(semi);
  return BrowserLowerAscii(BrowserTrim(s)) == u"attachment";
}

// An empty type is not textual; callers that want to accept such a body have to look at its bytes
// with LooksLikeHtmlDocument.
bool IsTextualMediaType(std::u16string_view AContentType) {
  const std::u16string m = MediaTypeOf(AContentType);
  if (m.starts_with(u"text/")) return true;
  for (const char16_t* t : {u"application/xhtml+xml", u"application/xml", u"application/json", u"application/ld+json",
                            u"application/javascript", u"application/ecmascript"})
    if (m == t) return true;
  return false;
}

bool LooksLikeHtmlDocument(const TBytes& ABytes) {
  if (ABytes.empty()) return false;
  // The markers sought stand at the very start, so a short prefix is enough and a large body is
  // not converted as a whole. A character cut in half at the end of the prefix does not matter for
  // the same reason.
  const size_t n = std::min(ABytes.size(), kSniffBytes);
  std::u16string s = Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(ABytes.data()), n));
  auto dropLeading = [&] {
    size_t i = 0;
    while (i < s.size() && s[i] <= 32) ++i;
    s.erase(0, i);
  };
  dropLeading();
  s = BrowserLowerAscii(s);
  // The byte-order mark is above 32 and stops the first dropLeading, so it is removed here and the
  // white space behind it is dropped in a second pass. A mark, a line break and "<HTML>" therefore
  // still count as HTML.
  if (!s.empty() && s.front() == 0xFEFF) {
    s.erase(0, 1);
    dropLeading();
  }
  for (const char16_t* start : {u"<!doctype html", u"<html", u"<head", u"<body", u"<!--"})
    if (s.starts_with(start)) return true;
  return false;
}

std::u16string DocumentHtmlFromBytes(const TBytes& ABytes, std::u16string_view AContentType) {
  // The announced charset or a byte-order mark, else UTF-8.
  const std::u16string text = DecodeWebText(ABytes, CharsetFromContentType(Utf16ToUtf8(AContentType)));
  // The bytes are sniffed only when no type was announced. A body sent as text/plain is shown
  // escaped even if it starts with "<html", and so are JSON and plain XML.
  const std::u16string m = MediaTypeOf(AContentType);
  if (m == u"text/html" || m == u"application/xhtml+xml" || (m.empty() && LooksLikeHtmlDocument(ABytes))) return text;
  return u"<!doctype html><html><head><meta charset=\"utf-8\"></head><body><pre "
         u"style=\"white-space:pre-wrap;overflow-wrap:anywhere\">" +
         EscapeHtmlText(text) + u"</pre></body></html>";
}

// Applies to a stored entry before it may answer a navigation: an entry of another kind, such as
// an image, must not be decoded as text.
bool IsRenderableCachedDocument(const THtmlBrowserBinaryResource& AEntry) {
  if (IsAttachmentDisposition(AEntry.ContentDisposition)) return false;
  if (IsTextualMediaType(AEntry.MimeType)) return true;
  return MediaTypeOf(AEntry.MimeType).empty() && LooksLikeHtmlDocument(AEntry.Bytes);
}

// ABytes is filled only on success and is empty after every failure, because the result is built
// in a local buffer. With AMaxBytes 3, "a%20b" gives the bytes 61 20 62; with 2, the "b" would be
// the third byte and the call returns false.
bool PercentDecodeToBytes(std::u16string_view AText, int64_t AMaxBytes, TBytes& ABytes) {
  ABytes.clear();
  if (AMaxBytes < 0 || AMaxBytes > kMaxInt32) return false;
  auto hex = [](char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
  };
  TBytes out;
  size_t i = 0;
  while (i < AText.size()) {
    if (AText[i] == u'%') {
      // Two digits must follow the percent sign, so a text that ends in "%" or "%4" is refused
      // before they are read.
      if (i + 2 >= AText.size()) return false;
      const int hi = hex(AText[i + 1]), lo = hex(AText[i + 2]);
      if (hi < 0 || lo < 0 || static_cast<int64_t>(out.size()) >= AMaxBytes) return false;
      out.push_back(static_cast<uint8_t>(hi * 16 + lo));
      i += 3;
      continue;
    }
    // Takes everything up to the next percent sign, or to the end, in one piece. Converting the
    // run as a whole keeps surrogate pairs together, which a conversion unit by unit would break.
    const size_t next = std::min(AText.find(u'%', i), AText.size());
    const std::string run = Utf16ToUtf8(AText.substr(i, next - i));
    if (static_cast<int64_t>(out.size() + run.size()) > AMaxBytes) return false;
    out.insert(out.end(), run.begin(), run.end());
    i = next;
  }
  ABytes = std::move(out);
  return true;
}

// Both outputs are cleared first and set only at the end, so a failure leaves them empty.
// "data:text/html;base64,PGI+" has the meta part "text/html;base64" and the payload "PGI+", which
// decodes to the three bytes of "<b>".
bool DecodeDataUrl(std::u16string_view AUrl, int64_t AMaxBytes, TBytes& ABytes, std::u16string& AMimeType) {
  ABytes.clear();
  AMimeType.clear();
  if (!BrowserStartsWithNoCase(AUrl, u"data:")) return false;
  const size_t comma = AUrl.find(u',', 5);
  if (comma == std::u16string_view::npos) return false;
  const std::u16string meta(AUrl.substr(5, comma - 5));
  const std::u16string_view payload = AUrl.substr(comma + 1);
  std::u16string mime = BrowserTrim(std::u16string_view(meta).substr(0, meta.find(u';')));
  if (mime.empty()) mime = u"text/plain";
  // The word must be a complete parameter between semicolons or at an end of the meta part, so a
  // parameter like "xbase64" does not switch the decoding on.
  const bool base64 = TCachedRegEx::IsMatch(meta, u"(?i)(?:^|;)base64(?:;|$)");
  int64_t limit = AMaxBytes;
  // Base64 text is longer than its bytes, four characters for three, so the raw limit is twice the
  // wanted size plus room for padding: 3 bytes allow 10 characters. The comparison keeps the
  // doubled value from exceeding kMaxInt32, above which PercentDecodeToBytes refuses to work.
  if (base64) limit = AMaxBytes < 1073741822 ? AMaxBytes * 2 + 4 : kMaxInt32;
  TBytes raw;
  if (!PercentDecodeToBytes(payload, limit, raw)) return false;
  TBytes bytes;
  if (base64) {
    if (!Base64TryDecode(std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()), bytes)) return false;
  } else {
    bytes = std::move(raw);
  }
  // The raw limit for Base64 is generous, so the decoded size has to be checked against the real
  // limit here.
  if (static_cast<int64_t>(bytes.size()) > AMaxBytes) return false;
  ABytes = std::move(bytes);
  AMimeType = mime;
  return true;
}

std::string NewBrowserTempPath(const std::string& ADirectory) {
  std::string guid = GUIDToString(CreateGUID());
  // GUIDToString may put braces around the value; they are removed to keep them out of the file
  // name.
  guid.erase(std::remove_if(guid.begin(), guid.end(), [](char c) { return c == '{' || c == '}'; }), guid.end());
  return ADirectory + "/" + kHtmlBrowserTempPrefix + guid + kHtmlBrowserTempSuffix;
}

std::string FullDirectoryPath(std::u16string_view ADirectory) {
  const std::u16string trimmed = BrowserTrim(ADirectory);
  if (trimmed.empty()) return {};
  std::error_code ec;
  // The path is normalized as text only, without resolving links or requiring that the folder
  // exists: "/a/b/../c/" becomes "/a/c/", and the loop below makes it "/a/c". The root "/" keeps
  // its slash.
  std::string full = std::filesystem::absolute(Utf16ToUtf8(trimmed), ec).lexically_normal().string();
  if (ec) return {};
  while (full.size() > 1 && full.back() == '/') full.pop_back();
  return full;
}

// ---- capture and sink ----

THtmlBrowserResponseCapture::THtmlBrowserResponseCapture(std::u16string_view ADirectory, int64_t AMemoryThreshold)
    : FDirectory(Utf16ToUtf8(BrowserTrim(ADirectory))),
      FMemoryStream(std::make_unique<TMemoryStream>()),
      FMemoryThreshold(std::max<int64_t>(AMemoryThreshold, 0)) {}

// The stream is closed before the file is deleted. FTempPath is empty when nothing was spilled or
// when DetachCommittedFile was called, and then no file is touched.
THtmlBrowserResponseCapture::~THtmlBrowserResponseCapture() {
  FFileStream.reset();
  FMemoryStream.reset();
  if (!FTempPath.empty()) DeleteQuietly(FTempPath);
}

// After PrepareFileForCommit both streams are gone and this returns 0, so a caller that needs the
// size has to ask before.
int64_t THtmlBrowserResponseCapture::Size() const {
  if (FFileStream) return FFileStream->Size();
  return FMemoryStream ? FMemoryStream->Size() : 0;
}

// Moves the body collected so far into a new temporary file; while that file is open, further
// calls do nothing. A failure is thrown, and the destructor then removes whatever file was
// created.
void THtmlBrowserResponseCapture::SpillToFile() {
  if (FFileStream) return;
  if (FDirectory.empty()) throw EInOutError("A download directory is required");
  FDirectory = FullDirectoryPath(Utf8ToUtf16(FDirectory));
  std::error_code ec;
  // The error code is not examined, because a folder that could not be made lets the file creation
  // below fail with an exception.
  std::filesystem::create_directories(FDirectory, ec);
  const std::string path = NewBrowserTempPath(FDirectory);
  auto file = std::make_unique<TOwnerOnlyFileStream>(path);
  // Recorded only after the exclusive creation succeeded, so the destructor can never delete a
  // file that someone else owns under this name.
  FTempPath = path;
  if (!RestrictFileToOwner(FTempPath)) throw EInOutError("Could not protect temporary download file");
  if (FMemoryStream) {
    const TBytes& data = FMemoryStream->Bytes();
    // Copies in blocks of at most 1 MiB: 2621440 bytes go out as two full blocks and one of
    // 524288.
    for (int64_t at = 0; at < static_cast<int64_t>(data.size()); at += kCopyBlockBytes)
      file->WriteBuffer(data.data() + at, std::min<int64_t>(kCopyBlockBytes, static_cast<int64_t>(data.size()) - at));
    FMemoryStream.reset();
  }
  // Set last, since a non-null FFileStream tells the other methods that the file holds the
  // complete body so far.
  FFileStream = std::move(file);
}

void THtmlBrowserResponseCapture::ReceiveData(int64_t, int64_t, const uint8_t* AChunk, uint32_t AChunkLength,
                                              bool& AAbort) {
  if (AAbort || !AChunk || AChunkLength == 0) return;
  // The test includes the incoming chunk, so memory never holds more than the threshold. With
  // 1048576 allowed, 1000000 bytes held and 50000 arriving, the body moves to the file first and
  // the chunk follows it there; a total exactly at the threshold stays in memory.
  if (!FFileStream && FMemoryStream && FMemoryStream->Size() + static_cast<int64_t>(AChunkLength) > FMemoryThreshold)
    SpillToFile();
  if (FFileStream)
    FFileStream->WriteBuffer(AChunk, AChunkLength);
  else
    FMemoryStream->WriteBuffer(AChunk, AChunkLength);
}

bool THtmlBrowserResponseCapture::ReadBytes(int64_t AMaxBytes, TBytes& ABytes) {
  ABytes.clear();
  const int64_t size = Size();
  if (AMaxBytes <= 0 || size <= 0 || size > AMaxBytes || size > kMaxInt32) return false;
  if (FFileStream) {
    ABytes.resize(static_cast<size_t>(size));
    FFileStream->Seek(0, soBeginning);
    FFileStream->ReadBuffer(ABytes.data(), size);
    // Returns to the end, so that a chunk received after this read is appended instead of
    // overwriting the body.
    FFileStream->Seek(0, soEnd);
  } else {
    ABytes = FMemoryStream->Bytes();
  }
  return true;
}

// A small body still in memory is written out here, so the caller gets a path in either case. The
// stream is closed before the path is returned; the capture still owns the file until
// DetachCommittedFile, and no more data may be received.
std::string THtmlBrowserResponseCapture::PrepareFileForCommit() {
  SpillToFile();
  FFileStream.reset();
  return FTempPath;
}

// Reports the full count as written, so the writer sees no short write. The size grows only when
// the position passes it: after 10 bytes, a seek to 4 and 3 more bytes, the position is 7 and the
// size stays 10.
int64_t THtmlBrowserSinkStream::Write(const void*, int64_t ACount) {
  const int64_t n = std::max<int64_t>(0, ACount);
  FPosition += n;
  if (FSize < FPosition) FSize = FPosition;
  return n;
}

int64_t THtmlBrowserSinkStream::Seek(int64_t AOffset, TSeekOrigin AOrigin) {
  int64_t p;
  switch (AOrigin) {
    case soBeginning: p = AOffset; break;
    case soCurrent: p = FPosition + AOffset; break;
    case soEnd: p = FSize + AOffset; break;
    default: return FPosition;
  }
  // A target before the start is raised to 0. One beyond the end is kept, and the size follows
  // only with the next write.
  FPosition = std::max<int64_t>(p, 0);
  return FPosition;
}

// One transfer's pooled client (handed back at the end) and its tracker, which reports redirects
// to the loader's observer.
class THtmlBrowserTransfer {
 public:
  THtmlBrowserTransfer(THtmlBrowserResourceLoader& ALoader, const std::u16string& AUrl,
                       const THtmlBrowserCancelQuery& AShouldCancel, int64_t ALimit)
      : Client(ALoader.AcquireHttpClient()), Tracker(AUrl, AShouldCancel, ALimit), FLoader(ALoader) {
    {
      // The observer is taken over under the loader's lock, since another thread may be replacing
      // it; the transfer then uses its own tracker without holding that lock.
      std::lock_guard guard(ALoader.FObserverLock);
      Tracker.OnRedirect = ALoader.FRedirectObserver;
    }
    Client->Options().MaxBody = static_cast<size_t>(ALimit);
  }
  // Runs on early returns and exceptions too, so the client always goes back to the loader.
  ~THtmlBrowserTransfer() { FLoader.ReleaseHttpClient(std::move(Client)); }
  THtmlBrowserTransfer(const THtmlBrowserTransfer&) = delete;
  THtmlBrowserTransfer& operator=(const THtmlBrowserTransfer&) = delete;

  std::unique_ptr<THttpClient> Client;
  THtmlBrowserRedirectTracker Tracker;

 private:
  THtmlBrowserResourceLoader& FLoader;
};

// ---- navigation ----

bool THtmlBrowserResourceLoader::FetchNavigationOrDownload(const std::u16string& AUrl,
                                                           const std::u16string& ADownloadDirectory,
                                                           THtmlBrowserNavigationResourceResult& AResult,
                                                           int64_t AMaxDocumentBytes, int64_t AMaxDownloadBytes,
                                                           const THtmlBrowserCancelQuery& AShouldCancel) {
  return FetchNavigationRequest(AUrl, ADownloadDirectory, u"GET", u"", {}, AResult, AMaxDocumentBytes,
                                AMaxDownloadBytes, AShouldCancel);
}

bool THtmlBrowserResourceLoader::FetchNavigationRequest(const std::u16string& AUrl,
                                                        const std::u16string& ADownloadDirectory,
                                                        const std::u16string& AMethod,
                                                        const std::u16string& AContentType, const TBytes& ABody,
                                                        THtmlBrowserNavigationResourceResult& AResult,
                                                        int64_t AMaxDocumentBytes, int64_t AMaxDownloadBytes,
                                                        const THtmlBrowserCancelQuery& AShouldCancel) {
  // Reset first, so an early false never leaves values from a previous call.
  AResult = {};
  const std::u16string url = BrowserTrim(AUrl);
  std::u16string method = BrowserTrim(AMethod);
  // ASCII upper case only, so " post " is accepted as POST; an empty method means GET, and others
  // are refused below.
  for (char16_t& c : method)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  if (method.empty()) method = u"GET";
  const bool isGet = method == u"GET";
  if (!IsWebUrl16(url) || BrowserTrim(ADownloadDirectory).empty() || (!isGet && method != u"POST") ||
      AMaxDocumentBytes <= 0 || AMaxDownloadBytes <= 0 || IsCancelRequested(AShouldCancel))
    return false;

  // The same accept text goes into the cache key, the Vary comparison and the request header.
  // These must agree, or a stored answer could be matched to a request that was not sent that way.
  const std::u16string accept = DefaultAcceptHeader(hbrkDocument);
  const std::u16string key = BuildResourceCacheKey(url, hbrkDocument, accept);
  auto fillDocument = [&](const THtmlBrowserBinaryResource& AEntry) {
    AResult.Kind = hbnrkDocument;
    // Decoding needs the full type with its charset, while the result carries the bare media type.
    // An empty text makes the lambda, and with it the fetch, return false.
    AResult.Html = DocumentHtmlFromBytes(AEntry.Bytes, AEntry.MimeType);
    AResult.FinalUrl = BrowserTrim(AEntry.FinalUrl);
    if (AResult.FinalUrl.empty()) AResult.FinalUrl = url;
    AResult.MimeType = MediaTypeOf(AEntry.MimeType);
    AResult.StatusCode = AEntry.StatusCode;
    return !AResult.Html.empty();
  };
  THtmlBrowserBinaryResource cached;
  // Only a GET may use the cache. A usable entry that is no longer fresh is not dropped: its ETag
  // and date go into the request below, and a 304 answer brings it back.
  const bool hasCandidate = isGet && TryGetCachedResource(key, cached) && CachedVaryMatches(cached, url, accept) &&
                            IsRenderableCachedDocument(cached);
  if (hasCandidate && IsCachedResourceFresh(cached)) {
    if (IsCancelRequested(AShouldCancel)) return false;
    return fillDocument(cached);
  }

  const std::string dir = FullDirectoryPath(ADownloadDirectory);
  // Whether the body is a document or a download is known only after it has arrived, so the
  // transfer allows the larger limit and each outcome checks its own later. With limits of 10 and
  // 100, a text of 50 bytes is received completely and then refused by ReadBytes.
  const int64_t limit = std::max(AMaxDocumentBytes, AMaxDownloadBytes);
  THtmlBrowserTransfer transfer(*this, url, AShouldCancel, limit);
  THttpClient* client = transfer.Client.get();
  THtmlBrowserRedirectTracker& tracker = transfer.Tracker;
  THtmlBrowserResponseCapture capture(Utf8ToUtf16(dir), kHtmlNavigationMemoryThreshold);
  THtmlBrowserSinkStream sink;

  const std::string url8 = Utf16ToUtf8(url);
  // Taken before sending, because the response may change the cookies and the cache rules need
  // those that belonged to this request.
  const std::u16string cookieHeader = Utf8ToUtf16(FCookieManager->CookieHeaderFor(url8));
  THttpClientRequest request;
  request.Method = isGet ? "GET" : "POST";
  request.Headers.push_back("Accept: " + Utf16ToUtf8(accept));
  if (hasCandidate && !cached.ETag.empty()) request.Headers.push_back("If-None-Match: " + Utf16ToUtf8(cached.ETag));
  if (hasCandidate && !cached.LastModified.empty())
    request.Headers.push_back("If-Modified-Since: " + Utf16ToUtf8(cached.LastModified));
  if (!isGet) {
    const std::u16string type = BrowserTrim(AContentType);
    if (!type.empty()) request.Headers.push_back("Content-Type: " + Utf16ToUtf8(type));
    request.Body = ABody;
  }
  // These hooks refer to local objects by reference, so the request must not be used after this
  // function returns.
  request.Redirect = [&](const std::string& AFrom, const std::string& ATo) { return tracker.Redirect(AFrom, ATo); };
  request.Receive = [&](int64_t ALength, int64_t ARead, bool& AAbort) { tracker.ReceiveData(ALength, ARead, AAbort); };
  // The sink discards the content; the chunk hook below hands the same data to the capture, which
  // is the only place that keeps it.
  request.Content = &sink;
  request.Chunk = [&](int64_t ALength, int64_t ARead, const uint8_t* AData, uint32_t ALen, bool& AAbort) {
    capture.ReceiveData(ALength, ARead, AData, ALen, AAbort);
  };
  THttpClientResult response;
  try {
    response = client->Send(url8, request);
    PersistCookiesAfterResponse(&response);
  } catch (const EInOutError&) {
    throw;
  } catch (const std::exception&) {
    if (tracker.ResponseTooLarge() || IsCancelRequested(AShouldCancel)) return false;
    throw;
  }
  if (tracker.ResponseTooLarge() || IsCancelRequested(AShouldCancel) || response.Status == 0 || response.Aborted ||
      response.TooLarge || response.RedirectRefused || response.TooManyRedirects)
    return false;

  std::u16string finalUrl = BrowserTrim(tracker.FinalUrl());
  if (finalUrl.empty()) finalUrl = url;
  const std::u16string disposition = BrowserTrim(Utf8ToUtf16(response.Header("Content-Disposition")));
  // Refuses an oversized header before its file name is parsed.
  if (TooLongHeader(disposition)) return false;
  const TClientHeadersView headers(response);
  const std::u16string contentType = BrowserTrim(Utf8ToUtf16(response.ContentType));
  // The key was built from the requested address, so an answer reached through redirects is stored
  // under the address that was asked for. When the response headers forbid storing, an older entry
  // under that key is removed as well.
  auto storeOrRemove = [&](THtmlBrowserBinaryResource& AEntry, bool ARevalidation) {
    if (ApplyResponseCacheHeaders(AEntry, headers, ARevalidation, accept, cookieHeader))
      StoreCachedResource(key, AEntry);
    else
      RemoveCachedResource(key);
  };

  // Not modified: the stored bytes are shown with the new final address, and with the new content
  // type if one was sent. StatusCode stays that of the stored entry, so the caller does not see
  // 304. Without a candidate there is nothing to show.
  if (isGet && response.Status == 304) {
    if (!hasCandidate || cached.Bytes.empty()) return false;
    THtmlBrowserBinaryResource entry = cached;
    entry.FinalUrl = finalUrl;
    if (!contentType.empty()) entry.MimeType = contentType;
    storeOrRemove(entry, true);
    return fillDocument(entry);
  }

  // From here on a false return can leave these three fields filled, so the caller has to go by
  // the return value.
  AResult.FinalUrl = finalUrl;
  AResult.MimeType = MediaTypeOf(contentType);
  AResult.StatusCode = response.Status;
  // Handled before the size test below, which treats an empty body as a failure; for these two
  // statuses it is the expected answer.
  if (response.Status == 204 || response.Status == 205) {
    AResult.Kind = hbnrkNone;
    return true;
  }
  if (response.Status < 200 || response.Status > 299 || capture.Size() == 0) return false;

  TBytes bytes;
  bool renderable = !IsAttachmentDisposition(disposition) && IsTextualMediaType(AResult.MimeType);
  if (!renderable && AResult.MimeType.empty() && capture.Size() <= AMaxDocumentBytes &&
      capture.ReadBytes(AMaxDocumentBytes, bytes))
    renderable = LooksLikeHtmlDocument(bytes);
  if (renderable) {
    // The bytes are already loaded when the type had to be sniffed. A document larger than
    // AMaxDocumentBytes ends the fetch with false and is not turned into a download.
    if (bytes.empty() && !capture.ReadBytes(AMaxDocumentBytes, bytes)) return false;
    THtmlBrowserBinaryResource entry;
    entry.Bytes = std::move(bytes);
    entry.FinalUrl = finalUrl;
    entry.MimeType = contentType;  // with its charset, as the loader's entries keep it
    entry.StatusCode = response.Status;
    if (isGet) storeOrRemove(entry, false);
    return fillDocument(entry);
  }

  if (capture.Size() > AMaxDownloadBytes) return false;
  const std::u16string urlName = ChooseDownloadFileName(FileNameFromUrl(finalUrl), u"download");
  std::u16string name;
  // A name from the header wins over one taken from the final address. The winner passes through
  // ChooseDownloadFileName with the address name as its fallback, and that name in turn falls back
  // to "download".
  if (!TryGetContentDispositionFileName(disposition, name)) name = urlName;
  name = ChooseDownloadFileName(name, urlName);
  // Has to be read before PrepareFileForCommit, which closes the stream and makes Size return 0.
  const int64_t expected = capture.Size();
  const std::string temp = capture.PrepareFileForCommit();
  const std::string target = MoveToUniqueDownloadTarget(temp, dir, name);
  // Called only after the move succeeded; if the move throws, the capture still owns the temporary
  // file and deletes it.
  capture.DetachCommittedFile();
  AResult.Kind = hbnrkDownload;
  AResult.Download.FileName = NamePart(target);
  AResult.Download.FullPath = Utf8ToUtf16(target);
  AResult.Download.FinalUrl = finalUrl;
  AResult.Download.MimeType = AResult.MimeType;
  AResult.Download.Size = std::max<int64_t>(FileSizeOf(target), 0);
  AResult.Download.StatusCode = response.Status;
  // The file is measured again at its final place and must have exactly the captured size. On a
  // mismatch, or a cancel that came in during the move, the target is deleted and the result is
  // set back to no download.
  const bool ok = FileExists(target) && FileSizeOf(target) == expected;
  if (!ok || IsCancelRequested(AShouldCancel)) {
    DeleteQuietly(target);
    AResult.Kind = hbnrkNone;
    AResult.Download = {};
    return false;
  }
  return true;
}

// ---- downloads ----

bool THtmlBrowserResourceLoader::DownloadToDirectory(const std::u16string& AUrl, const std::u16string& ADirectory,
                                                     THtmlBrowserDownloadResult& ADownload, int64_t AMaxBytes,
                                                     const std::u16string& AFallbackFileName,
                                                     const THtmlBrowserCancelQuery& AShouldCancel) {
  ADownload = {};
  const std::u16string url = BrowserTrim(AUrl);
  if (url.empty() || BrowserTrim(ADirectory).empty() || AMaxBytes <= 0 || IsCancelRequested(AShouldCancel))
    return false;
  const std::string dir = FullDirectoryPath(ADirectory);
  if (dir.empty()) return false;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);

  std::string temp;
  // Holds a reference to temp, so it acts on the value at the time of exit: a path set later is
  // deleted on any early return or exception, and an empty one means nothing is left to remove.
  struct TDeleteTempOnExit {
    std::string& Path;
    ~TDeleteTempOnExit() {
      if (!Path.empty()) unlink(Path.c_str());
    }
  } cleanup{temp};

  if (BrowserStartsWithNoCase(url, u"data:")) {
    TBytes bytes;
    std::u16string mime;
    if (!DecodeDataUrl(url, AMaxBytes, bytes, mime) || IsCancelRequested(AShouldCancel)) return false;
    {
      const std::string path = NewBrowserTempPath(dir);
      TOwnerOnlyFileStream file(path);
      temp = path;  // ours only once created: a name taken by another file is never deleted
      if (!RestrictFileToOwner(temp)) return false;
      file.WriteBytes(bytes);
    }
    if (IsCancelRequested(AShouldCancel)) return false;
    const std::string target = MoveToUniqueDownloadTarget(temp, dir, ChooseDownloadFileName(AFallbackFileName, u"download"));
    temp.clear();
    ADownload.FileName = NamePart(target);
    ADownload.FullPath = Utf8ToUtf16(target);
    ADownload.FinalUrl = url;
    ADownload.MimeType = mime;
    ADownload.Size = static_cast<int64_t>(bytes.size());
    // No server answers a data: URL, so success is reported as 200.
    ADownload.StatusCode = 200;
    return FileExists(target) && FileSizeOf(target) == ADownload.Size;
  }
  if (!IsWebUrl16(url)) return false;

  THtmlBrowserTransfer transfer(*this, url, AShouldCancel, AMaxBytes);
  THttpClient* client = transfer.Client.get();
  THtmlBrowserRedirectTracker& tracker = transfer.Tracker;
  const std::string path = NewBrowserTempPath(dir);
  // Declared after the cleanup object and therefore destroyed before it, so the file is closed by
  // the time it is deleted.
  auto file = std::make_unique<TOwnerOnlyFileStream>(path);
  temp = path;
  if (!RestrictFileToOwner(temp)) return false;
  THttpClientRequest request;
  request.Headers.push_back("Accept: */*");
  request.Redirect = [&](const std::string& AFrom, const std::string& ATo) { return tracker.Redirect(AFrom, ATo); };
  request.Receive = [&](int64_t ALength, int64_t ARead, bool& AAbort) { tracker.ReceiveData(ALength, ARead, AAbort); };
  request.Content = file.get();
  THttpClientResult response;
  try {
    response = client->Send(Utf16ToUtf8(url), request);
    PersistCookiesAfterResponse(&response);
  } catch (const std::exception&) {
    if (tracker.ResponseTooLarge() || IsCancelRequested(AShouldCancel)) return false;
    throw;
  }
  // Closed before it is measured and moved.
  file.reset();
  const int64_t size = FileSizeOf(temp);
  // The size is checked on disk as well, independent of the tracker's count. A successful answer
  // with an empty body is accepted here, unlike in a navigation, and produces an empty file.
  if (tracker.ResponseTooLarge() || IsCancelRequested(AShouldCancel) || response.Status == 0 || response.Aborted ||
      response.TooLarge || response.RedirectRefused || response.TooManyRedirects || response.Status < 200 ||
      response.Status > 299 || size < 0 || size > AMaxBytes)
    return false;
  ADownload.Size = size;
  ADownload.StatusCode = response.Status;
  ADownload.FinalUrl = BrowserTrim(tracker.FinalUrl());
  if (ADownload.FinalUrl.empty()) ADownload.FinalUrl = url;
  // Keeps parameters such as the charset, whereas a navigation's download reports the bare media
  // type.
  ADownload.MimeType = BrowserTrim(Utf8ToUtf16(response.ContentType));
  const std::u16string disposition = BrowserTrim(Utf8ToUtf16(response.Header("Content-Disposition")));
  const std::u16string urlName = ChooseDownloadFileName(FileNameFromUrl(ADownload.FinalUrl), u"download");
  std::u16string name;
  // The order is the name from the header, then the caller's fallback, then the name from the
  // final address.
  if (!TryGetContentDispositionFileName(disposition, name))
    name = BrowserTrim(AFallbackFileName).empty() ? urlName : ChooseDownloadFileName(AFallbackFileName, urlName);
  name = ChooseDownloadFileName(name, urlName);
  const std::string target = MoveToUniqueDownloadTarget(temp, dir, name);
  // The file now belongs to the target path, so the cleanup has to let go of the old one.
  temp.clear();
  ADownload.FullPath = Utf8ToUtf16(target);
  ADownload.FileName = NamePart(target);
  return FileExists(target) && FileSizeOf(target) == ADownload.Size;
}

}  // namespace zef::html
