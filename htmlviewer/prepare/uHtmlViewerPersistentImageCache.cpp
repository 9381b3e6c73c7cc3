/*
 * Keeps image bytes on disk as pairs of files, a .data file and a .json description, named by a
 * hash of the normalised URL. A store writes temporary files and renames them into place; a read
 * checks the description against the data file before loading the bytes. Both first call the
 * scheduler, which wakes a background thread when a cleanup is due. The directory, the thread and
 * the time of the last cleanup sit in one module object under one lock. Until a directory is set,
 * reads and stores return false.
 */
#include "htmlviewer/prepare/uHtmlViewerPersistentImageCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/rtl/zefRtl.Files.h"
#include "platform/rtl/zefRtl.Hash.h"
#include "platform/rtl/zefRtl.Json.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace zef::html {

namespace detail_imagecache {

// Written in front of each description. One that JsonTryParse turns down is deleted on reading, so
// the parser has to accept this mark.
constexpr char kBom[] = "\xEF\xBB\xBF";
constexpr int64_t kDescriptionMaxBytes = 1 << 20;
constexpr int64_t kMsPerHour = 3600000;

// An auto-reset event and the thread that waits on it.
class THtmlPersistentImageCleanupThread {
 public:
  THtmlPersistentImageCleanupThread() = default;
  // Has to join first, since destroying a std::thread that is still joinable ends the process.
  ~THtmlPersistentImageCleanupThread() { Stop(); }
  // Call once per object: assigning to a running std::thread ends the process.
  void Start() { FThread = std::thread([this] { Run(); }); }
  // The flag is set under the lock so that the waiting thread cannot miss it between testing it
  // and falling asleep. Requests made during a cleanup merge into one further pass.
  void RequestCleanup() {
    {
      std::lock_guard guard(FEventLock);
      FSignalled = true;
    }
    FEvent.notify_one();
  }
  // The terminate flag must be set before the wake-up, or the thread could start another cleanup
  // instead of leaving. Calling it again is harmless, as nothing is joinable any more.
  void Stop() {
    FTerminated = true;
    RequestCleanup();
    if (FThread.joinable()) FThread.join();
  }

 private:
  void Run();
  std::thread FThread;
  std::mutex FEventLock;
  std::condition_variable FEvent;
  bool FSignalled = false;
  std::atomic<bool> FTerminated{false};
};

struct TModule {
  std::mutex Lock;
  // Empty means that there is no cache.
  std::string Directory;
  // Zero makes the next scheduling call due at once.
  TDateTime LastCleanup = 0;
  std::unique_ptr<THtmlPersistentImageCleanupThread> Thread;
  // Atomic because the wake counter is read without the lock.
  std::atomic<int64_t> Wakes{0};
  // Set while the thread is being stopped, so that a running cleanup ends between files.
  std::atomic<bool> Stopping{false};
  ~TModule() { StopThread(); }
  // Takes the thread out under the lock but joins it outside: a running cleanup needs the same
  // lock for each file, and joining while holding it would deadlock. Stopping is cleared
  // afterwards so that later cleanups can run.
  void StopThread() {
    std::unique_ptr<THtmlPersistentImageCleanupThread> thread;
    {
      std::lock_guard guard(Lock);
      thread = std::move(Thread);
    }
    Stopping = true;
    thread.reset();
    Stopping = false;
  }
};

TModule& Module() {
  static TModule module;
  return module;
}

void THtmlPersistentImageCleanupThread::Run() {
  while (!FTerminated) {
    {
      std::unique_lock lock(FEventLock);
      FEvent.wait(lock, [this] { return FSignalled; });
      // Cleared before the work starts, so a request that arrives during the cleanup is not lost.
      FSignalled = false;
    }
    // Stop wakes the thread through the same flag, so the reason for waking has to be checked
    // here.
    if (FTerminated) break;
    // An exception leaving a thread function would end the process; a failed cleanup is dropped
    // and the next wake-up tries again.
    try {
      CleanupPersistentImageCache(NowUTC());
    } catch (...) {
    }
  }
}

void RemoveQuietly(const std::string& APath) {
  std::error_code ec;
  std::filesystem::remove(APath, ec);
}

bool Exists(const std::string& APath) {
  struct stat st {};
  return stat(APath.c_str(), &st) == 0;
}

// Minus one for anything but a regular file, which cannot equal a valid byte count of at least 1.
int64_t FileSize(const std::string& APath) {
  struct stat st {};
  if (stat(APath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

struct TEntryPaths {
  std::string Data, Json;
};

TEntryPaths PathsOf(const std::string& ADirectory, const std::string& AKey) {
  return {ADirectory + "/" + AKey + ".data", ADirectory + "/" + AKey + ".json"};
}

void DeleteEntry(const TEntryPaths& APaths) {
  RemoveQuietly(APaths.Data);
  RemoveQuietly(APaths.Json);
}

struct TMetadata {
  std::string DataPath;
  int64_t ByteCount = 0;
  std::u16string FinalUrl, ContentType;
};

// An entry whose age is exactly the retention period has already expired.
bool Expired(TDateTime AStored, TDateTime ANow) {
  return DateTimeToMilliseconds(ANow) >=
         DateTimeToMilliseconds(AStored) + int64_t{24} * PersistentImageRetentionDays * kMsPerHour;
}

// The entry check; the caller holds the module lock. A bad entry is deleted.
bool ReadPersistentImageMetadata(const std::u16string& AUrl, TDateTime ANowUtc, TMetadata& AMeta) {
  AMeta = TMetadata{};
  const std::string& dir = Module().Directory;
  const std::u16string url = NormalizePersistentImageUrl(AUrl);
  if (dir.empty() || url.empty()) return false;
  const TEntryPaths paths = PathsOf(dir, PersistentImageCacheKey(url));
  // Half a pair is a plain miss and is not deleted here; CleanupPersistentImageCache removes such
  // leftovers.
  if (!Exists(paths.Data) || !Exists(paths.Json)) return false;
  try {
    std::string text;
    TJsonValue root;
    if (!ReadRegularFile(paths.Json, kDescriptionMaxBytes, text) || !JsonTryParse(text, root) || !root.IsObject()) {
      DeleteEntry(paths);
      return false;
    }
    int64_t version = 0;
    const TJsonValue* v = root.Member("version");
    // A missing or non-integer version becomes 0 and fails the test below; versions above 1 pass.
    if (!v || !v->TryGetInt64(version)) version = 0;
    const TJsonValue* u = root.Member("url");
    const std::string storedUrl = u && u->IsString() ? u->AsString() : std::string();
    const TJsonValue* s = root.Member("storedAtUtc");
    TDateTime stored = 0;
    const bool storedOk = s && s->IsString() && TryISO8601ToDate(s->AsString(), stored);
    int64_t count = -1;
    const TJsonValue* c = root.Member("byteCount");
    if (!c || !c->TryGetInt64(count)) count = -1;
    // All of these must hold, or the pair is deleted. Comparing the byte count with the real file
    // size catches new bytes beside an old description, which an interruption between the two
    // renames of a store can leave, provided the sizes differ.
    if (version < 1 || storedUrl != Utf16ToUtf8(url) || !storedOk || Expired(stored, ANowUtc) || count < 1 ||
        count > kPersistentImageMaxBytes || FileSize(paths.Data) != count) {
      DeleteEntry(paths);
      return false;
    }
    // These two are optional: if absent or not strings they come back empty, and the entry stays
    // valid.
    const TJsonValue* f = root.Member("finalUrl");
    const TJsonValue* t = root.Member("contentType");
    AMeta.DataPath = paths.Data;
    AMeta.ByteCount = count;
    AMeta.FinalUrl = f && f->IsString() ? Utf8ToUtf16(f->AsString()) : std::u16string();
    AMeta.ContentType = t && t->IsString() ? Utf8ToUtf16(t->AsString()) : std::u16string();
    return true;
  } catch (const std::exception&) {
    DeleteEntry(paths);
    AMeta = TMetadata{};
    return false;
  }
}

// Cuts every code unit up to 32, control characters included; a no-break space stays.
std::u16string TrimSpace16(std::u16string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] <= 32) ++b;
  while (e > b && s[e - 1] <= 32) --e;
  return std::u16string(s.substr(b, e - b));
}

// Pads with zeros, so month 3 is "03" and 7 ms is "007". TryISO8601ToDate must be able to read the
// result, or entries would be deleted on their first read.
std::string FormatStoredAt(TDateTime AValue) {
  int32_t y, mo, d, h, mi, s, ms;
  DecodeDateTime(AValue, y, mo, d, h, mi, s, ms);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.4d-%.2d-%.2dT%.2d:%.2d:%.2d.%.3dZ", y, mo, d, h, mi, s, ms);
  return buf;
}

}  // namespace detail_imagecache

using namespace detail_imagecache;

void SetPersistentImageCacheDirectory(const std::string& ADirectory) {
  std::lock_guard guard(Module().Lock);
  Module().Directory = ADirectory;
  // The new directory gets its cleanup on the next read or store, even if the old one was cleaned
  // today.
  Module().LastCleanup = 0;
}

std::string PersistentImageCacheDirectory() {
  std::lock_guard guard(Module().Lock);
  return Module().Directory;
}

// Line breaks and tabs go from the middle too, while inner spaces and letter case stay. A second
// pass changes nothing, which matters because PersistentImageCacheKey normalises URLs that callers
// have already normalised.
std::u16string NormalizePersistentImageUrl(std::u16string_view AUrl) {
  std::u16string r;
  for (char16_t c : TrimSpace16(AUrl))
    if (c != u'\r' && c != u'\n' && c != u'\t') r += c;
  return r;
}

std::string PersistentImageCacheKey(std::u16string_view AUrl) {
  const std::string utf8 = Utf16ToUtf8(NormalizePersistentImageUrl(AUrl));
  // Gives 64 hex digits. The cleanup compares them exactly with the file name, so the lower case
  // is part of the format.
  return LowerCase(BytesToHex(SHA256(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size()))));
}

// The URL must already be normalised, because the reader compares the stored text with the
// normalised form.
std::string BuildPersistentImageDescription(const std::u16string& ANormalizedUrl, const std::u16string& AFinalUrl,
                                            const std::u16string& AContentType, TDateTime AStoredAtUtc,
                                            int64_t AByteCount) {
  TJsonWriteOptions options;
  options.EscapeNonAscii = true;
  TJsonWriter w(options);
  w.BeginObject();
  w.Key("version");
  w.Integer(1);
  w.Key("url");
  w.String(Utf16ToUtf8(ANormalizedUrl));
  w.Key("finalUrl");
  w.String(Utf16ToUtf8(TrimSpace16(AFinalUrl)));
  w.Key("contentType");
  w.String(Utf16ToUtf8(TrimSpace16(AContentType)));
  w.Key("storedAtUtc");
  w.String(FormatStoredAt(AStoredAtUtc));
  w.Key("byteCount");
  w.Integer(AByteCount);
  w.EndObject();
  return std::string(kBom) + w.TakeText();
}

void SchedulePersistentImageCleanup(TDateTime ANowUtc) {
  std::string dir;
  {
    std::lock_guard guard(Module().Lock);
    TModule& m = Module();
    const bool due = !m.Directory.empty() &&
                     (m.LastCleanup == 0 || static_cast<int64_t>(m.LastCleanup) != static_cast<int64_t>(ANowUtc));
    if (!due) return;
    // Recorded before the directory is examined, so that parallel callers no longer find it due.
    m.LastCleanup = ANowUtc;
    dir = m.Directory;
  }
  std::error_code ec;
  bool any = false;
  // Looks without the lock for a single description; with none, or with an unreadable directory,
  // no thread is started or woken.
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".json") {
      any = true;
      break;
    }
  if (!any) return;
  std::lock_guard guard(Module().Lock);
  TModule& m = Module();
  if (!m.Thread) {
    m.Thread = std::make_unique<THtmlPersistentImageCleanupThread>();
    m.Thread->Start();
  }
  ++m.Wakes;
  m.Thread->RequestCleanup();
}

int64_t PersistentImageCleanupWakeCount() { return Module().Wakes; }

bool PersistentImageCleanupThreadStarted() {
  std::lock_guard guard(Module().Lock);
  return Module().Thread != nullptr;
}

void StopPersistentImageCleanupThread() { Module().StopThread(); }

bool TryReadPersistentHtmlImage(const std::u16string& AUrl, TBytes& ABytes, std::u16string& AFinalUrl,
                                std::u16string& AContentType) {
  // Cleared first, so that every failure leaves the outputs empty.
  ABytes.clear();
  AFinalUrl.clear();
  AContentType.clear();
  const TDateTime now = NowUTC();
  SchedulePersistentImageCleanup(now);
  TMetadata meta;
  {
    // Covers the check alone. The bytes are loaded after the lock is released, so a large image
    // does not hold up other callers.
    std::lock_guard guard(Module().Lock);
    if (!ReadPersistentImageMetadata(AUrl, now, meta)) return false;
  }
  TBytes data;
  // The file may have been replaced or deleted since the check; a different size counts as a miss.
  if (!ReadRegularFile(meta.DataPath, static_cast<uint64_t>(meta.ByteCount), data) ||
      static_cast<int64_t>(data.size()) != meta.ByteCount)
    return false;
  ABytes = std::move(data);
  AFinalUrl = meta.FinalUrl;
  AContentType = meta.ContentType;
  return true;
}

bool StorePersistentHtmlImage(const std::u16string& AUrl, const std::u16string& AFinalUrl,
                              const std::u16string& AContentType, const TBytes& ABytes) {
  const TDateTime now = NowUTC();
  SchedulePersistentImageCleanup(now);
  const std::u16string url = NormalizePersistentImageUrl(AUrl);
  if (url.empty() || ABytes.empty() || static_cast<int64_t>(ABytes.size()) > kPersistentImageMaxBytes) return false;
  std::string dir;
  {
    std::lock_guard guard(Module().Lock);
    if (Module().Directory.empty()) return false;
    dir = Module().Directory;
  }
  const TEntryPaths paths = PathsOf(dir, PersistentImageCacheKey(url));
  std::string guid = GUIDToString(CreateGUID());
  // Drops the braces around the GUID.
  guid = guid.substr(1, guid.size() - 2);
  // The GUID keeps parallel stores of one URL apart. The files lie beside their targets because
  // rename works only within one file system, and the ending lets the cleanup find leftovers.
  const TEntryPaths temp{paths.Data + "." + guid + ".tmp", paths.Json + "." + guid + ".tmp"};
  bool result = false;
  try {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    RemoveQuietly(temp.Data);
    RemoveQuietly(temp.Json);
    const std::string description = BuildPersistentImageDescription(url, AFinalUrl, AContentType, now,
                                                                    static_cast<int64_t>(ABytes.size()));
    if (WriteNewOwnerOnlyFile(temp.Data, std::string_view(reinterpret_cast<const char*>(ABytes.data()), ABytes.size()), false) &&
        WriteNewOwnerOnlyFile(temp.Json, description, false)) {
      // Taken after the slow writing, so the directory has to be compared again: it may have been
      // changed meanwhile.
      std::lock_guard guard(Module().Lock);
      // Directories compare exactly, as Linux paths do.
      if (Module().Directory == dir) {
        // Bytes first, description last: a reader trusts the pair only when both agree.
        if (std::rename(temp.Data.c_str(), paths.Data.c_str()) == 0 &&
            std::rename(temp.Json.c_str(), paths.Json.c_str()) == 0)
          result = Exists(paths.Data) && Exists(paths.Json);
      }
    }
  } catch (const std::exception&) {
    result = false;
  }
  // Does nothing for files already renamed; otherwise it removes what a failed store left.
  RemoveQuietly(temp.Data);
  RemoveQuietly(temp.Json);
  return result;
}

// True means that no file of the entry is left, so it is also true when there was none.
bool RemovePersistentHtmlImage(const std::u16string& AUrl) {
  const std::u16string url = NormalizePersistentImageUrl(AUrl);
  std::lock_guard guard(Module().Lock);
  if (url.empty() || Module().Directory.empty()) return false;
  const TEntryPaths paths = PathsOf(Module().Directory, PersistentImageCacheKey(url));
  DeleteEntry(paths);
  return !Exists(paths.Data) && !Exists(paths.Json);
}

// Works in three passes: bad or expired entries, data files without a description, then old
// temporary files. The lock is taken anew for each file, so reads and stores can slip in between.
void CleanupPersistentImageCache(TDateTime ANowUtc) {
  std::string dir;
  {
    std::lock_guard guard(Module().Lock);
    dir = Module().Directory;
  }
  std::error_code ec;
  if (dir.empty() || !std::filesystem::is_directory(dir, ec)) return;
  // Names are gathered before anything is deleted, because the standard leaves open how a
  // directory iterator reacts to changes.
  auto listing = [&](const char* AExtension) {
    std::vector<std::string> names;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code fec;
      if (it->is_directory(fec)) continue;
      if (it->path().extension() == AExtension) names.push_back(it->path().filename().string());
    }
    return names;
  };
  // False when the cleanup has to end: terminated, or the directory changed.
  auto stillOn = [&]() { return Module().Directory == dir && !Module().Stopping; };
  for (const std::string& name : listing(".json")) {
    std::lock_guard guard(Module().Lock);
    if (!stillOn()) return;
    const std::string key = name.substr(0, name.size() - 5);
    const TEntryPaths paths = PathsOf(dir, key);
    std::string text;
    TJsonValue root;
    std::string url, storedText;
    if (ReadRegularFile(paths.Json, kDescriptionMaxBytes, text) && JsonTryParse(text, root) && root.IsObject()) {
      const TJsonValue* u = root.Member("url");
      const TJsonValue* s = root.Member("storedAtUtc");
      url = u && u->IsString() ? u->AsString() : std::string();
      storedText = s && s->IsString() ? s->AsString() : std::string();
    }
    TDateTime stored = 0;
    TMetadata meta;
    // The key must match the file name before the full check runs: that check finds its files
    // through the URL and would otherwise examine a different pair.
    const bool keep = !url.empty() && TryISO8601ToDate(storedText, stored) && !Expired(stored, ANowUtc) &&
                      PersistentImageCacheKey(Utf8ToUtf16(url)) == key &&
                      ReadPersistentImageMetadata(Utf8ToUtf16(url), ANowUtc, meta);
    if (!keep) DeleteEntry(paths);
  }
  for (const std::string& name : listing(".data")) {
    std::lock_guard guard(Module().Lock);
    if (!stillOn()) return;
    const TEntryPaths paths = PathsOf(dir, name.substr(0, name.size() - 5));
    // A store renames both files under one lock, so a data file whose description is about to
    // follow is not mistaken for a leftover.
    if (!Exists(paths.Json)) RemoveQuietly(paths.Data);
  }
  for (const std::string& name : listing(".tmp")) {
    std::lock_guard guard(Module().Lock);
    if (!stillOn()) return;
    const std::string path = dir + "/" + name;
    struct stat st {};
    // The 24 hours spare the temporary files of a store still in progress.
    if (stat(path.c_str(), &st) == 0 &&
        DateTimeToMilliseconds(UnixToDateTime(st.st_mtime)) < DateTimeToMilliseconds(ANowUtc) - 24 * kMsPerHour)
      RemoveQuietly(path);
  }
  std::lock_guard guard(Module().Lock);
  // Reached only by a complete run; one that ended early leaves the time as it was.
  if (Module().Directory == dir) Module().LastCleanup = ANowUtc;
}

}  // namespace zef::html
