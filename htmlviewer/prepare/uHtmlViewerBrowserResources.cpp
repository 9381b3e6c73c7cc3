/*
 * Turns a URL into bytes or decoded text, taking them from a data: URL, the in-memory cache, a
 * local file or an http(s) request. FetchText and FetchDocument both go through FetchBytes, which
 * refuses unsuitable URLs, looks for a cached entry, then tries a local path and last the network.
 * Response headers become a freshness deadline and a Vary signature inside the cache entry; a
 * later fetch uses them to hand the entry out, revalidate it or ignore it. The cache, the idle
 * clients and the redirect observer each have their own mutex. The clients hold a plain pointer to
 * the loader's cookie jar, so none may be in use once the loader is destroyed.
 */
#include "htmlviewer/prepare/uHtmlViewerBrowserResources.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "htmlviewer/dom/uHtmlViewerRegEx.h"
#include "platform/rtl/zefRtl.Files.h"
#include "platform/rtl/zefRtl.Http.h"
#include "platform/rtl/zefRtl.Json.h"
#include "platform/rtl/zefRtl.Math.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "platform/rtl/zefRtl.Uri.h"
#include "platform/rtl/zefRtl.WebText.h"

namespace zef::html {

namespace detail_resources {

// Strips every code unit up to 32 at both ends, so tabs, line breaks and control characters go
// along with spaces. The result is a copy and outlives the view passed in.
std::u16string Trim16(std::u16string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] <= 32) ++b;
  while (e > b && s[e - 1] <= 32) --e;
  return std::u16string(s.substr(b, e - b));
}

// Folds ASCII letters only; other characters stay as they are and the length never changes.
std::u16string Lower16(std::u16string_view s) {
  std::u16string r(s);
  for (char16_t& c : r)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return r;
}

bool SameText16(std::u16string_view a, std::u16string_view b) { return Lower16(a) == Lower16(b); }

// Both arguments must already be lower case. substr clamps to the text's length, so a text shorter
// than the prefix simply compares unequal.
bool StartsLower16(std::u16string_view ALower, std::u16string_view APrefix) {
  return ALower.substr(0, APrefix.size()) == APrefix;
}

// The parts are views into s and are valid only while its characters live. Empty parts are kept:
// "a,,b" gives three parts and an empty text gives one, so callers must cope with empty ones.
std::vector<std::u16string_view> Split16(std::u16string_view s, char16_t sep) {
  std::vector<std::u16string_view> parts;
  size_t start = 0;
  for (;;) {
    const size_t pos = s.find(sep, start);
    parts.push_back(s.substr(start, pos == std::u16string_view::npos ? pos : pos - start));
    if (pos == std::u16string_view::npos) break;
    start = pos + 1;
  }
  return parts;
}

// The bound of 20 fits the longest int64, a minus sign and 19 digits. A text that is empty, too
// long or not ASCII returns false with v untouched, so callers preset v.
bool TryParseInt64_16(std::u16string_view s, int64_t& v) {
  if (s.empty() || s.size() > 20) return false;
  for (char16_t c : s)
    if (c > 127) return false;
  return TryStrToInt64(Utf16ToUtf8(s), v);
}

// Adds in milliseconds instead of on the TDateTime value itself. A negative count moves back in
// time, which the Expires rule uses to take off the Age.
TDateTime AddSeconds(TDateTime AValue, int64_t ASeconds) {
  return MillisecondsToDateTime(DateTimeToMilliseconds(AValue) + ASeconds * 1000);
}

// Signed: the result is negative when ALater is in fact the earlier one, so callers clamp
// lifetimes at 0.
double SecondsBetween(TDateTime ALater, TDateTime AEarlier) {
  return static_cast<double>(DateTimeToMilliseconds(ALater) - DateTimeToMilliseconds(AEarlier)) / 1000.0;
}

// Lets the cache rules read a client result through the header interface, converting names and
// values between UTF-16 and UTF-8. It keeps only a reference, so the result must outlive it.
class TClientHeaders : public THtmlResponseHeaders {
 public:
  explicit TClientHeaders(const THttpClientResult& AResult) : FResult(AResult) {}
  std::u16string Header(std::u16string_view AName) const override {
    return Utf8ToUtf16(FResult.Header(Utf16ToUtf8(AName)));
  }

 private:
  const THttpClientResult& FResult;
};

std::mutex& TransportLock() {
  static std::mutex lock;
  return lock;
}
// Hold TransportLock for each access; the returned reference is shared by the whole process.
THtmlBrowserTransportForTesting& Transport() {
  static THtmlBrowserTransportForTesting settings;
  return settings;
}

}  // namespace detail_resources

using namespace detail_resources;

// An empty query means "not cancelled"; the test comes first because calling an empty
// std::function throws.
bool IsCancelRequested(const THtmlBrowserCancelQuery& AQuery) { return AQuery && AQuery(); }

// Documents, stylesheets and text share the default branch, and a new kind would get the text
// limit too.
int64_t HtmlResourceSizeLimit(THtmlBrowserResourceKind AKind) {
  switch (AKind) {
    case hbrkImage:
      return kHtmlResourceImageLimit;
    case hbrkBinary:
      return kHtmlResourceBinaryLimit;
    default:
      return kHtmlResourceTextLimit;
  }
}

// Reaches only clients created afterwards, since CreateHttpClient reads the settings once. Clients
// already idle in the pool keep their old options.
void SetHtmlBrowserTransportForTesting(const THtmlBrowserTransportForTesting& ASettings) {
  std::lock_guard guard(TransportLock());
  Transport() = ASettings;
}

// ---- cache validation rules ----

bool HeaderHasDirective(std::u16string_view AHeaderValue, std::u16string_view AName) {
  for (std::u16string_view part : Split16(AHeaderValue, u',')) {
    std::u16string p = Trim16(part);
    const size_t eq = p.find(u'=');
    // Drops the argument, so "max-age=0" is found under the name max-age.
    if (eq != std::u16string::npos) p = Trim16(std::u16string_view(p).substr(0, eq));
    if (SameText16(p, AName)) return true;
  }
  return false;
}

// The first directive of that name with a "=" decides. If its number is malformed or negative the
// result is false and AValue stays 0; later duplicates are not tried. For example public,
// max-age="60" gives 60.
bool TryGetHeaderDirectiveInt64(std::u16string_view AHeaderValue, std::u16string_view AName, int64_t& AValue) {
  AValue = 0;
  for (std::u16string_view part : Split16(AHeaderValue, u',')) {
    const std::u16string p = Trim16(part);
    const size_t eq = p.find(u'=');
    if (eq == std::u16string::npos) continue;
    if (!SameText16(Trim16(std::u16string_view(p).substr(0, eq)), AName)) continue;
    std::u16string v = Trim16(std::u16string_view(p).substr(eq + 1));
    // The size test keeps a lone quote, which is both front and back, from being cut as if it were
    // a pair.
    if (v.size() > 1 && v.front() == u'"' && v.back() == u'"') v = v.substr(1, v.size() - 2);
    int64_t value = 0;
    if (!TryParseInt64_16(v, value) || value < 0) return false;
    AValue = value;
    return true;
  }
  return false;
}

// Accepts the three date forms of HTTP: four-digit year, dashed with a two-digit year, and the one
// with the year at the end. The weekday is matched but not compared with the date. AValue is 0
// whenever the result is false.
bool TryParseHttpDate(std::u16string_view AText, TDateTime& AValue) {
  AValue = 0;
  static const std::u16string kPatterns[3] = {
      uR"(^\s*[A-Za-z]{3},\s*(\d{2})\s+([A-Za-z]{3})\s+(\d{4})\s+(\d{2}):(\d{2}):(\d{2})\s+GMT\s*$)",
      uR"(^\s*[A-Za-z]+,\s*(\d{2})-([A-Za-z]{3})-(\d{2})\s+(\d{2}):(\d{2}):(\d{2})\s+GMT\s*$)",
      uR"(^\s*[A-Za-z]{3}\s+([A-Za-z]{3})\s+(\d{1,2})\s+(\d{2}):(\d{2}):(\d{2})\s+(\d{4})\s*$)"};
  // Longer texts are no date; the bound keeps the patterns cheap on hostile headers.
  if (AText.size() > 128) return false;
  const std::u16string text(AText);
  for (int form = 0; form < 3; ++form) {
    const TMatch m = TCachedRegEx::Match(text, kPatterns[form], roIgnoreCase);
    // Group 0 is the whole match and six captures follow, hence at least seven.
    if (!m.Success || m.Groups.size() < 7) continue;
    auto num = [&](int g) {
      // Stays -1 when the capture does not parse, which the range check below then rejects.
      int64_t v = -1;
      TryParseInt64_16(m.Groups[static_cast<size_t>(g)].Value, v);
      return v;
    };
    int64_t day, year, hour, minute, second;
    std::u16string month;
    // The last form names the month before the day and puts the year last, so its captures need
    // their own mapping.
    if (form == 2) {
      month = m.Groups[1].Value;
      day = num(2);
      hour = num(3);
      minute = num(4);
      second = num(5);
      year = num(6);
    } else {
      day = num(1);
      month = m.Groups[2].Value;
      year = num(3);
      hour = num(4);
      minute = num(5);
      second = num(6);
    }
    // Places a two-digit year in the current century, then steps back one if that lies more than
    // 50 years ahead. In 2030, 85 becomes 2085, which is above 2080, so 1985; 70 stays 2070.
    if (form == 1) {
      int32_t nowYear, mo, d, h, mi, s, ms;
      DecodeDateTime(NowUTC(), nowYear, mo, d, h, mi, s, ms);
      year += 100 * (nowYear / 100);
      if (year > nowYear + 50) year -= 100;
    }
    static const char16_t* const kMonths[12] = {u"jan", u"feb", u"mar", u"apr", u"may", u"jun",
                                                 u"jul", u"aug", u"sep", u"oct", u"nov", u"dec"};
    int32_t monthNo = 0;
    for (int32_t i = 0; i < 12; ++i)
      if (Lower16(month) == kMonths[i]) monthNo = i + 1;
    // A text that matched a form but holds an impossible value ends the search; the other forms
    // are not tried.
    if (monthNo == 0 || day < 1 || day > 31 || year < 1 || year > 9999 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 59)
      return false;
    TDateTime value = 0;
    // The check above lets day 31 pass for each month, so the encoder's refusal has to be honoured
    // as well.
    if (!TryEncodeDateTime(static_cast<int32_t>(year), monthNo, static_cast<int32_t>(day), static_cast<int32_t>(hour),
                           static_cast<int32_t>(minute), static_cast<int32_t>(second), 0, value))
      return false;
    AValue = value;
    return true;
  }
  return false;
}

// Records what the request sent for each header named by Vary, so two requests can be compared as
// plain strings. Lengths precede names and values so that neighbouring fields cannot run together:
// Vary "Cookie" with the cookie "a=1" gives "6:cookie=3:a=1" and a line feed.
std::u16string BuildVaryRequestSignature(std::u16string_view AVary, std::u16string_view AAccept,
                                         std::u16string_view ACookieHeader) {
  std::u16string signature;
  for (std::u16string_view part : Split16(AVary, u',')) {
    const std::u16string name = Lower16(Trim16(part));
    if (name.empty()) continue;
    // The fixed values below must equal what CreateHttpClient sends; change both together. A name
    // outside the list keeps an empty value and is still recorded, with length 0.
    std::u16string value;
    if (name == u"accept") value = AAccept;
    else if (name == u"accept-language") value = kHtmlBrowserAcceptLanguage;
    else if (name == u"accept-encoding") value = u"identity";
    else if (name == u"cookie") value = ACookieHeader;
    else if (name == u"user-agent") value = kHtmlBrowserUserAgent;
    const std::string nameLen = std::to_string(name.size());
    const std::string valueLen = std::to_string(value.size());
    signature += Utf8ToUtf16(nameLen) + u":" + name + u"=" + Utf8ToUtf16(valueLen) + u":" + value + u"\n";
  }
  return signature;
}

// Fills the entry's header fields, deadline and Vary signature, and returns whether it may be
// stored at all. StatusCode must be set before the call, because the estimated lifetime depends on
// it. The entry is filled in even when the result is false.
bool ApplyResponseCacheHeaders(THtmlBrowserBinaryResource& AEntry, const THtmlResponseHeaders& AResponse,
                               bool ARevalidation, std::u16string_view AAccept, std::u16string_view ACookieHeader) {
  const std::pair<const char16_t*, std::u16string THtmlBrowserBinaryResource::*> fields[] = {
      {u"Cache-Control", &THtmlBrowserBinaryResource::CacheControl},
      {u"ETag", &THtmlBrowserBinaryResource::ETag},
      {u"Expires", &THtmlBrowserBinaryResource::ExpiresHeader},
      {u"Last-Modified", &THtmlBrowserBinaryResource::LastModified},
      {u"Vary", &THtmlBrowserBinaryResource::Vary},
      {u"Content-Disposition", &THtmlBrowserBinaryResource::ContentDisposition}};
  for (const auto& [name, field] : fields) {
    const std::u16string value = Trim16(AResponse.Header(name));
    // A revalidation answer may leave headers out, and the stored values then stay. For a new
    // response a missing header clears the field.
    if (!value.empty() || !ARevalidation) AEntry.*field = value;
  }
  std::u16string cc = AEntry.CacheControl;
  if (cc.empty() && SameText16(Trim16(AResponse.Header(u"Pragma")), u"no-cache")) cc = u"no-cache";
  const bool cacheable = !HeaderHasDirective(cc, u"no-store") && !HeaderHasDirective(AEntry.Vary, u"*");
  const TDateTime now = NowUTC();
  AEntry.StoredAtUtc = now;
  // Starts out stale; a branch below has to grant freshness. With no-cache none runs, so the entry
  // can be stored but is revalidated on each use.
  AEntry.FreshUntilUtc = 0;
  AEntry.MustRevalidate = true;
  AEntry.IsLocal = false;
  int64_t age = 0;
  // A missing, malformed or negative Age counts as 0, so it can never lengthen a lifetime.
  if (!TryParseInt64_16(Trim16(AResponse.Header(u"Age")), age) || age < 0) age = 0;
  constexpr int64_t kMaxLifetime = 315360000;  // ten years of 365 days
  constexpr int64_t kMaxHeuristic = 2147483647;
  if (!HeaderHasDirective(cc, u"no-cache")) {
    int64_t maxAge = 0;
    TDateTime expires = 0, date = 0, lastModified = 0;
    // max-age wins over Expires, and Expires over the estimate. With max-age=600 and an Age of 100
    // the entry is fresh for 500 more seconds; an Age above max-age is clamped to 0 and leaves it
    // stale at once.
    if (TryGetHeaderDirectiveInt64(cc, u"max-age", maxAge)) {
      const int64_t lifetime = std::clamp<int64_t>(maxAge - age, 0, kMaxLifetime);
      AEntry.FreshUntilUtc = AddSeconds(now, lifetime);
      AEntry.MustRevalidate = false;
    } else if (TryParseHttpDate(AEntry.ExpiresHeader, expires)) {
      // Measuring Expires against the server's own Date cancels any difference between the two
      // clocks. Expires 300 seconds after Date with an Age of 20 leaves 280 seconds, counted from
      // the local time.
      if (TryParseHttpDate(AResponse.Header(u"Date"), date)) {
        const int64_t lifetime = std::max<int64_t>(RoundHalfEven(SecondsBetween(expires, date)) - age, 0);
        AEntry.FreshUntilUtc = AddSeconds(now, lifetime);
      } else {
        // Without a usable Date the deadline rests on the local clock agreeing with the server's.
        AEntry.FreshUntilUtc = AddSeconds(expires, -age);
      }
      AEntry.MustRevalidate = false;
    } else if (!HeaderHasDirective(cc, u"must-revalidate") &&
               (AEntry.StatusCode == 200 || AEntry.StatusCode == 203 || AEntry.StatusCode == 206) &&
               TryParseHttpDate(AEntry.LastModified, lastModified)) {
      if (!TryParseHttpDate(AResponse.Header(u"Date"), date)) date = now;
      // Estimates the lifetime as a tenth of the time since the last change: a resource changed
      // 1000 seconds before Date, with Age 0, is fresh for 100 seconds. A Last-Modified later than
      // Date goes negative and is clamped to 0.
      const int64_t lifetime =
          std::clamp<int64_t>(RoundHalfEven(SecondsBetween(date, lastModified) / 10.0) - age, 0, kMaxHeuristic);
      AEntry.FreshUntilUtc = AddSeconds(now, lifetime);
      AEntry.MustRevalidate = false;
    }
  }
  // Signs the merged Vary, so after a revalidation without that header the stored Vary is signed
  // again with this request's values.
  AEntry.VaryRequestSignature = BuildVaryRequestSignature(AEntry.Vary, AAccept, ACookieHeader);
  return cacheable;
}

// A local file's entry does not age; it stays fresh until it is evicted, replaced or cleared. For
// the others the comparison is strict, so a lifetime of 0 is never fresh.
bool IsCachedResourceFresh(const THtmlBrowserBinaryResource& AEntry) {
  if (AEntry.IsLocal) return true;
  if (AEntry.MustRevalidate) return false;
  return AEntry.FreshUntilUtc > NowUTC();
}

// ---- loader helpers ----

bool IsFetchableResourceUrl(std::u16string_view AUrl, THtmlBrowserResourceKind AKind, std::u16string_view AOriginUrl) {
  const std::u16string url = Lower16(Trim16(AUrl));
  if (url.empty()) return false;
  for (const char16_t* refused : {u"javascript:", u"mailto:", u"cid:", u"about:"})
    if (StartsLower16(url, refused)) return false;
  // Only image fetches take data: URLs; each other kind refuses them.
  if (StartsLower16(url, u"data:")) return AKind == hbrkImage;
  if (StartsLower16(url, u"http://") || StartsLower16(url, u"https://")) return true;
  // A web page never reads the machine's files.
  const std::u16string origin = Lower16(Trim16(AOriginUrl));
  if (StartsLower16(origin, u"http://") || StartsLower16(origin, u"https://")) return false;
  std::string path;
  // Whatever is left, a plain path or some other scheme, passes only if it names an existing
  // regular file. The path found here is dropped, and FetchBytes resolves it again.
  return TryResolveLocalPath(AUrl, path);
}

bool TryResolveLocalPath(std::u16string_view AUrl, std::string& APath) {
  APath.clear();
  std::string s = Utf16ToUtf8(Trim16(AUrl));
  if (s.empty()) return false;
  if (StartsLower16(Lower16(Trim16(AUrl)), u"file://")) {
    TUri uri;
    if (!UriTryParse(s, uri)) return false;
    s = PercentDecode(uri.Path);
    // Checked after decoding, because "%00" turns into a NUL only then and would cut the name
    // short in the stat call.
    if (s.find('\0') != std::string::npos || !IsValidUtf8(s)) return false;
  }
  if (s.empty() || s.find('\0') != std::string::npos) return false;
  struct stat st {};
  // Directories, devices and pipes are refused along with missing files.
  if (stat(s.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(s, ec);
  if (ec) return false;
  // Removes "." and ".." textually, without going to the disk again.
  APath = full.lexically_normal().string();
  return !APath.empty();
}

// Compares in lower case, so ".PNG" counts as ".png". An unknown or missing extension gives an
// empty type.
std::u16string MimeTypeFromExtension(std::string_view APath) {
  const std::string ext = LowerCase(std::filesystem::path(std::string(APath)).extension().string());
  static const std::pair<const char*, const char16_t*> kTypes[] = {
      {".png", u"image/png"},       {".jpg", u"image/jpeg"},     {".jpeg", u"image/jpeg"},
      {".gif", u"image/gif"},       {".bmp", u"image/bmp"},      {".svg", u"image/svg+xml"},
      {".webp", u"image/webp"},     {".css", u"text/css"},       {".htm", u"text/html"},
      {".html", u"text/html"},      {".js", u"application/javascript"},
      {".json", u"application/json"}, {".txt", u"text/plain"}};
  for (const auto& [e, type] : kTypes)
    if (ext == e) return type;
  return {};
}

// The kind is part of the key because cached bytes are handed out without a second size check: an
// image may have 32 MiB, a text only 16. The URL keeps its letter case, while the Accept value is
// trimmed and lowered.
std::u16string BuildResourceCacheKey(std::u16string_view AUrl, THtmlBrowserResourceKind AKind,
                                     std::u16string_view AAccept) {
  std::u16string key = std::u16string(AUrl) + u"|kind=" + Utf8ToUtf16(std::to_string(static_cast<int>(AKind)));
  const std::u16string accept = Trim16(AAccept);
  if (!accept.empty()) key += u"|accept=" + Lower16(accept);
  return key;
}

std::u16string DefaultAcceptHeader(THtmlBrowserResourceKind AKind) {
  switch (AKind) {
    case hbrkDocument:
      return u"text/html,application/xhtml+xml,application/xml;q=0.9,text/plain;q=0.5,*/*;q=0.2";
    case hbrkStylesheet:
      return u"text/css,*/*;q=0.3";
    case hbrkText:
      return u"text/plain,text/css,text/html,application/xhtml+xml,application/javascript,application/json,*/*;q=0.3";
    case hbrkImage:
      return u"image/png,image/jpeg,image/gif,image/bmp,image/apng,image/*;q=0.8,*/*;q=0.5";
    default:
      return u"*/*";
  }
}

// ---- redirect tracker ----

THtmlBrowserRedirectTracker::THtmlBrowserRedirectTracker(std::u16string_view ARequestedUrl,
                                                         THtmlBrowserCancelQuery AShouldCancel,
                                                         int64_t AMaxResponseBytes)
    : FShouldCancel(std::move(AShouldCancel)), FFinalUrl(Trim16(ARequestedUrl)), FMaxResponseBytes(AMaxResponseBytes) {}

// A cancel refuses the hop. An empty target is let through without being recorded, and a relative
// one is resolved against AFrom; if that fails, the raw target is kept.
bool THtmlBrowserRedirectTracker::Redirect(const std::string& AFrom, const std::string& ATo) {
  if (IsCancelRequested(FShouldCancel)) return false;
  std::string target = Trim(ATo);
  if (target.empty()) return true;
  std::string resolved;
  if (UriTryResolve(AFrom, target, resolved)) target = resolved;
  // Taken before the overwrite so the observer gets the previous address of the chain.
  const std::u16string from = FFinalUrl;
  FFinalUrl = Utf8ToUtf16(target);
  if (OnRedirect) OnRedirect(from, FFinalUrl);
  return true;
}

// A limit of 0 or less turns the size check off, and a body of exactly the limit passes. An
// announced length above the limit aborts before that much has arrived; without one, the received
// count decides. A cancel aborts too but leaves FResponseTooLarge false.
void THtmlBrowserRedirectTracker::ReceiveData(int64_t AContentLength, int64_t AReadCount, bool& AAbort) {
  const bool tooLarge = FMaxResponseBytes > 0 && ((AContentLength > 0 && AContentLength > FMaxResponseBytes) ||
                                                  AReadCount > FMaxResponseBytes);
  FResponseTooLarge = tooLarge;
  AAbort = tooLarge || IsCancelRequested(FShouldCancel);
}

// ---- loader ----

THtmlBrowserResourceLoader::THtmlBrowserResourceLoader(int32_t AMaxCacheEntries, int64_t AMaxCacheBytes)
    : FMaxCacheBytes(std::max<int64_t>(AMaxCacheBytes, 0)),
      FMaxCacheEntries(std::max<int32_t>(AMaxCacheEntries, 0)),
      FCookieManager(std::make_unique<THttpCookieJar>()) {}

// Each fetch must have returned before this runs, since a client still on loan would go on using
// the jar.
THtmlBrowserResourceLoader::~THtmlBrowserResourceLoader() {
  {
    std::lock_guard guard(FCookiePersistenceLock);
    SavePersistentCookies(false);
  }
  FIdleHttpClients.clear();  // before the jar they share
}

// Entries and byte count change under one lock and have to stay in step. Cookies and idle clients
// are not touched.
void THtmlBrowserResourceLoader::ClearCache() {
  std::lock_guard guard(FCacheLock);
  FBinaryCache.clear();
  FCacheByteCount = 0;
}

size_t THtmlBrowserResourceLoader::CacheEntryCount() {
  std::lock_guard guard(FCacheLock);
  return FBinaryCache.size();
}

int64_t THtmlBrowserResourceLoader::CacheByteCount() {
  std::lock_guard guard(FCacheLock);
  return FCacheByteCount;
}

// Clients on loan to a running fetch are not counted.
size_t THtmlBrowserResourceLoader::IdleClientCount() {
  std::lock_guard guard(FHttpClientLock);
  return FIdleHttpClients.size();
}

// A fetch copies the observer when it sets up its transfer, so one already under way keeps the old
// observer.
void THtmlBrowserResourceLoader::SetRedirectObserver(
    std::function<void(const std::u16string&, const std::u16string&)> AObserver) {
  std::lock_guard guard(FObserverLock);
  FRedirectObserver = std::move(AObserver);
}

// Hands out a full copy, so the entry may be evicted while the caller works with it. Freshness and
// Vary are not checked here, and the lookup counts as a use even if the caller then rejects the
// entry.
bool THtmlBrowserResourceLoader::TryGetCachedResource(const std::u16string& AKey, THtmlBrowserBinaryResource& AEntry) {
  std::lock_guard guard(FCacheLock);
  const auto it = FBinaryCache.find(AKey);
  if (it == FBinaryCache.end()) return false;
  it->second.LastAccessSequence = ++FCacheSequence;
  AEntry = it->second;
  return true;
}

void THtmlBrowserResourceLoader::StoreCachedResource(const std::u16string& AKey, THtmlBrowserBinaryResource AEntry) {
  std::lock_guard guard(FCacheLock);
  const auto it = FBinaryCache.find(AKey);
  // The old entry goes first, so a new one that is too large to keep still displaces it. Its size
  // has to be subtracted while the entry exists.
  if (it != FBinaryCache.end()) {
    FCacheByteCount -= static_cast<int64_t>(it->second.Bytes.size());
    FBinaryCache.erase(it);
  }
  if (FMaxCacheEntries <= 0 || FMaxCacheBytes <= 0 || static_cast<int64_t>(AEntry.Bytes.size()) > FMaxCacheBytes)
    return;
  // The highest sequence so far protects the new entry from the trim below: it fits the byte limit
  // by itself, so evicting older ones is always enough.
  AEntry.LastAccessSequence = ++FCacheSequence;
  // Must come before the move, which takes the bytes out of AEntry.
  FCacheByteCount += static_cast<int64_t>(AEntry.Bytes.size());
  FBinaryCache.emplace(AKey, std::move(AEntry));
  TrimBinaryCache();
}

// The caller holds FCacheLock; taking it again here would deadlock. Drops the least recently used
// entry until both limits hold: with room for two and sequences 5, 9 and 10, the one with 5 goes.
// Only body bytes count, not headers or keys.
void THtmlBrowserResourceLoader::TrimBinaryCache() {
  while (!FBinaryCache.empty() &&
         (static_cast<int64_t>(FBinaryCache.size()) > FMaxCacheEntries || FCacheByteCount > FMaxCacheBytes)) {
    auto oldest = FBinaryCache.begin();
    for (auto it = FBinaryCache.begin(); it != FBinaryCache.end(); ++it)
      if (it->second.LastAccessSequence < oldest->second.LastAccessSequence) oldest = it;
    FCacheByteCount -= static_cast<int64_t>(oldest->second.Bytes.size());
    FBinaryCache.erase(oldest);
  }
}

void THtmlBrowserResourceLoader::RemoveCachedResource(const std::u16string& AKey) {
  std::lock_guard guard(FCacheLock);
  const auto it = FBinaryCache.find(AKey);
  if (it == FBinaryCache.end()) return;
  FCacheByteCount -= static_cast<int64_t>(it->second.Bytes.size());
  FBinaryCache.erase(it);
}

// Rebuilds the signature from what a request would send now and compares it with the stored one.
// If Vary names Cookie, a changed cookie therefore rules the entry out. An entry without Vary
// matches without asking the jar.
bool THtmlBrowserResourceLoader::CachedVaryMatches(const THtmlBrowserBinaryResource& AEntry, std::u16string_view AUrl,
                                                   std::u16string_view AAccept) {
  if (Trim16(AEntry.Vary).empty()) return true;
  std::u16string url = Trim16(AEntry.FinalUrl);
  if (url.empty()) url = AUrl;
  const std::u16string cookies = Utf8ToUtf16(FCookieManager->CookieHeaderFor(Utf16ToUtf8(url)));
  return AEntry.VaryRequestSignature == BuildVaryRequestSignature(AEntry.Vary, AAccept, cookies);
}

// Reuses the client returned last. The lock is released before a new one is built, so creation
// does not hold up other fetches.
std::unique_ptr<THttpClient> THtmlBrowserResourceLoader::AcquireHttpClient() {
  {
    std::lock_guard guard(FHttpClientLock);
    if (!FIdleHttpClients.empty()) {
      std::unique_ptr<THttpClient> client = std::move(FIdleHttpClients.back());
      FIdleHttpClients.pop_back();
      return client;
    }
  }
  return CreateHttpClient();
}

// The limit applies to idle clients only; any number may be on loan at once.
void THtmlBrowserResourceLoader::ReleaseHttpClient(std::unique_ptr<THttpClient> AClient) {
  if (!AClient) return;
  std::lock_guard guard(FHttpClientLock);
  if (static_cast<int32_t>(FIdleHttpClients.size()) >= kHtmlIdleHttpClients) return;  // freed here
  FIdleHttpClients.push_back(std::move(AClient));
}

std::unique_ptr<THttpClient> THtmlBrowserResourceLoader::CreateHttpClient() {
  THttpOptions options;
  options.ConnectTimeoutMs = kHtmlConnectTimeoutMs;
  options.ResponseTimeoutMs = kHtmlResponseTimeoutMs;
  options.TotalTimeoutMs = 0;
  options.MaxRedirects = kHtmlMaxRedirects;
  options.UserAgent = Utf16ToUtf8(kHtmlBrowserUserAgent);
  {
    std::lock_guard guard(TransportLock());
    options.CaFile = Transport().CaFile;
    // Replaces the constant set above; the default of the transport settings is that same
    // constant.
    options.ResponseTimeoutMs = Transport().ResponseTimeoutMs;
  }
  // The client gets a plain pointer to the jar, which the loader owns. All clients of one loader
  // thus share their cookies.
  auto client = std::make_unique<THttpClient>(options, FCookieManager.get());
  client->DefaultHeaders() = {"Accept-Language: " + Utf16ToUtf8(kHtmlBrowserAcceptLanguage),
                              "Accept-Encoding: identity"};
  return client;
}

// Tries data:, cache, local file and network in that order. The outputs are cleared first and
// filled only on success. Refusals, limits, cancels, empty bodies and HTTP statuses other than
// success give false, while an exception from the transfer reaches the caller unless the fetch was
// cancelled.
bool THtmlBrowserResourceLoader::FetchBytes(const std::u16string& AUrl, TBytes& ABytes, std::u16string& AFinalUrl,
                                            std::u16string& AMimeType, THtmlBrowserResourceKind AKind,
                                            const std::u16string& AAcceptHeader,
                                            const THtmlBrowserCancelQuery& AShouldCancel,
                                            std::u16string_view AOriginUrl) {
  ABytes.clear();
  AFinalUrl.clear();
  AMimeType.clear();
  if (IsCancelRequested(AShouldCancel)) return false;
  const std::u16string url = Trim16(AUrl);
  if (!IsFetchableResourceUrl(url, AKind, AOriginUrl)) return false;
  const int64_t limit = HtmlResourceSizeLimit(AKind);
  if (StartsLower16(Lower16(url), u"data:")) {
    // Decoded here: libcurl never sees a data: URL.
    TBytes data;
    std::string type;
    // The limit applies to the decoded bytes. data: results never enter the cache.
    if (!::DecodeDataUrl(Utf16ToUtf8(url), data, type) || data.empty() || static_cast<int64_t>(data.size()) > limit ||
        IsCancelRequested(AShouldCancel))
      return false;
    ABytes = std::move(data);
    AFinalUrl = url;
    AMimeType = Utf8ToUtf16(type);
    return true;
  }
  // Filled in before the key is built, so an empty header and the spelled-out default share one
  // entry.
  std::u16string accept = Trim16(AAcceptHeader);
  if (accept.empty()) accept = DefaultAcceptHeader(AKind);
  const std::u16string key = BuildResourceCacheKey(url, AKind, accept);
  THtmlBrowserBinaryResource cached;
  // A stale candidate is still useful, as its validators can earn a 304. cached is also filled
  // when Vary does not match, so test hasCandidate before reading it.
  const bool hasCandidate = TryGetCachedResource(key, cached) && CachedVaryMatches(cached, url, accept);
  // Takes the bytes of a copy that is not needed afterwards.
  auto handOut = [&](THtmlBrowserBinaryResource& AEntry) {
    if (IsCancelRequested(AShouldCancel) || AEntry.Bytes.empty()) return false;
    ABytes = std::move(AEntry.Bytes);
    AFinalUrl = AEntry.FinalUrl;
    AMimeType = AEntry.MimeType;
    return true;
  };
  if (hasCandidate && IsCachedResourceFresh(cached)) return handOut(cached);
  const bool fileUrl = StartsLower16(Lower16(url), u"file:");
  std::string path;
  if (TryResolveLocalPath(url, path)) {
    if (IsCancelRequested(AShouldCancel)) return false;
    THtmlBrowserBinaryResource entry;
    if (!ReadRegularFile(path, static_cast<uint64_t>(limit), entry.Bytes)) return false;
    if (IsCancelRequested(AShouldCancel)) return false;
    entry.FinalUrl = url;
    entry.MimeType = MimeTypeFromExtension(path);
    entry.IsLocal = true;
    // Stores a copy on purpose: moving the entry would leave handOut without bytes.
    StoreCachedResource(key, entry);
    return handOut(entry);
  }
  // A file: URL naming no readable file goes nowhere else.
  if (fileUrl) return false;

  std::unique_ptr<THttpClient> client = AcquireHttpClient();
  THtmlBrowserRedirectTracker tracker(url, AShouldCancel, limit);
  {
    // Copied under the lock, so the lock is not held during the transfer and an observer may
    // replace itself.
    std::lock_guard guard(FObserverLock);
    tracker.OnRedirect = FRedirectObserver;
  }
  // Returns the client to the pool on every way out, exceptions included. It refers to the client
  // variable, so it must be declared after it.
  struct TReleaseOnExit {
    THtmlBrowserResourceLoader* Loader;
    std::unique_ptr<THttpClient>& Client;
    ~TReleaseOnExit() { Loader->ReleaseHttpClient(std::move(Client)); }
  } release{this, client};
  // Set for each fetch, because a pooled client still carries the limit of its previous use.
  client->Options().MaxBody = static_cast<size_t>(limit);
  const std::string url8 = Utf16ToUtf8(url);
  std::u16string cookieHeader;
  THttpClientResult response;
  try {
    // Read before the request, since the response may change the jar and the Vary signature has to
    // describe what was sent.
    cookieHeader = Utf8ToUtf16(FCookieManager->CookieHeaderFor(url8));
    std::vector<std::string> headers{"Accept: " + Utf16ToUtf8(accept)};
    if (hasCandidate && !cached.ETag.empty()) headers.push_back("If-None-Match: " + Utf16ToUtf8(cached.ETag));
    if (hasCandidate && !cached.LastModified.empty())
      headers.push_back("If-Modified-Since: " + Utf16ToUtf8(cached.LastModified));
    response = client->Get(
        url8, headers, [&](const std::string& AFrom, const std::string& ATo) { return tracker.Redirect(AFrom, ATo); },
        [&](int64_t ALength, int64_t ARead, bool& AAbort) { tracker.ReceiveData(ALength, ARead, AAbort); });
    PersistCookiesAfterResponse(&response);
  } catch (const std::exception&) {
    // After a cancel a transfer error is only a consequence, so it becomes a plain false; other
    // errors go on to the caller.
    if (IsCancelRequested(AShouldCancel)) return false;
    throw;
  }
  // Must precede the status checks: an aborted transfer may carry a success status with only part
  // of the body.
  if (IsCancelRequested(AShouldCancel) || response.Aborted || response.TooLarge || response.RedirectRefused ||
      response.TooManyRedirects || tracker.ResponseTooLarge())
    return false;
  const TClientHeaders headers(response);
  const std::u16string contentType = Trim16(Utf8ToUtf16(response.ContentType));
  if (response.Status == 304) {
    // A 304 brings no body, so without stored bytes there is nothing to hand out.
    if (!hasCandidate || cached.Bytes.empty()) return false;
    // The copy keeps its stored StatusCode, so the 304 does not block the estimated lifetime.
    THtmlBrowserBinaryResource entry = cached;
    if (!Trim16(tracker.FinalUrl()).empty()) entry.FinalUrl = Trim16(tracker.FinalUrl());
    if (!contentType.empty()) entry.MimeType = contentType;
    if (ApplyResponseCacheHeaders(entry, headers, true, accept, cookieHeader))
      StoreCachedResource(key, entry);
    else
      RemoveCachedResource(key);
    return handOut(entry);
  }
  // An empty body counts as failure even with a success status.
  if (response.Status < 200 || response.Status > 299 || response.Body.empty()) return false;
  THtmlBrowserBinaryResource entry;
  entry.Bytes = std::move(response.Body);
  entry.FinalUrl = tracker.FinalUrl();
  entry.MimeType = contentType;
  entry.StatusCode = response.Status;
  // The header rules read StatusCode, so it is set first. An answer that may not be stored also
  // removes any older entry under this key.
  if (ApplyResponseCacheHeaders(entry, headers, false, accept, cookieHeader))
    StoreCachedResource(key, entry);
  else
    RemoveCachedResource(key);
  return handOut(entry);
}

namespace detail_resources {
// The charset comes from the content type. Types guessed from a file extension carry none, so the
// decoder has to manage without it.
std::u16string DecodeFetchedText(const TBytes& ABytes, const std::u16string& AMimeType) {
  return DecodeWebText(ABytes, CharsetFromContentType(Utf16ToUtf8(AMimeType)));
}
}  // namespace detail_resources

bool THtmlBrowserResourceLoader::FetchText(const std::u16string& AUrl, std::u16string& AText,
                                           THtmlBrowserResourceKind AKind,
                                           const THtmlBrowserCancelQuery& AShouldCancel,
                                           std::u16string_view AOriginUrl) {
  AText.clear();
  TBytes bytes;
  std::u16string finalUrl, mime;
  // The empty Accept value selects the default for the kind.
  if (!FetchBytes(AUrl, bytes, finalUrl, mime, AKind, u"", AShouldCancel, AOriginUrl)) return false;
  AText = DecodeFetchedText(bytes, mime);
  // Bytes that decode to an empty text count as a failure.
  return !AText.empty();
}

// Also reports the address after redirects. AFinalUrl can be set although the result is false,
// when the bytes arrived but decoded to nothing.
bool THtmlBrowserResourceLoader::FetchDocument(const std::u16string& AUrl, std::u16string& AText,
                                               std::u16string& AFinalUrl,
                                               const THtmlBrowserCancelQuery& AShouldCancel,
                                               std::u16string_view AOriginUrl) {
  AText.clear();
  AFinalUrl.clear();
  TBytes bytes;
  std::u16string mime;
  if (!FetchBytes(AUrl, bytes, AFinalUrl, mime, hbrkDocument, u"", AShouldCancel, AOriginUrl)) return false;
  if (AFinalUrl.empty()) AFinalUrl = Trim16(AUrl);
  AText = DecodeFetchedText(bytes, mime);
  return !AText.empty();
}

// Creates the loader on first use and keeps it until the program's statics are destroyed, when its
// destructor saves the cookies. The lock covers only the creation; after that the loader relies on
// its own locks.
THtmlBrowserResourceLoader& SharedHtmlBrowserResourceLoader() {
  static std::mutex lock;
  static std::unique_ptr<THtmlBrowserResourceLoader> instance;
  std::lock_guard guard(lock);
  if (!instance) instance = std::make_unique<THtmlBrowserResourceLoader>(kHtmlSharedCacheEntries, kHtmlSharedCacheBytes);
  return *instance;
}

}  // namespace zef::html
