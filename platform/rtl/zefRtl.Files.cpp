#include "platform/rtl/zefRtl.Files.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <mutex>
#include <random>
#include <utility>

std::string ErrnoText(int AErrno) {
  switch (AErrno) {
    case ENOENT: return "Datei oder Ordner nicht gefunden";
    case EACCES:
    case EPERM: return "Zugriff verweigert";
    case EISDIR: return "ist ein Ordner";
    case ENOTDIR: return "ein Teil des Pfads ist kein Ordner";
    case ENOSPC: return "kein Platz auf dem Datenträger";
    case EFBIG: return "Datei zu groß";
    case EDQUOT: return "Speicherkontingent erschöpft";
    case EROFS: return "schreibgeschütztes Dateisystem";
    case ENAMETOOLONG: return "Pfad zu lang";
    case EMFILE:
    case ENFILE: return "zu viele offene Dateien";
    default: return std::strerror(AErrno);
  }
}

namespace {

enum class TNewFile { Written, Taken, NoUnnamedFiles };

// The folder part of a path, with its slash ("" for a bare name).
std::string FolderOf(const std::string& APath) {
  const size_t slash = APath.find_last_of('/');
  return slash == std::string::npos ? std::string() : APath.substr(0, slash + 1);
}

bool WriteAll(int AFd, const TBytes& AData, int& AErrno) {
  size_t done = 0;
  while (done < AData.size()) {
    const ssize_t n = ::write(AFd, AData.data() + done, AData.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      AErrno = errno;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// A large replacement is written in pieces, and the disk starts on each piece as the next one
// is written: the flush before the rename then waits for the last piece only, and the machine
// never holds the whole file unwritten.
bool WriteAllStartingToDisk(int AFd, const TBytes& AData, int& AErrno) {
  constexpr size_t kPiece = size_t{8} << 20;
  if (AData.size() <= kPiece) return WriteAll(AFd, AData, AErrno);
  for (size_t done = 0; done < AData.size();) {
    const size_t piece = std::min(kPiece, AData.size() - done);
    for (size_t k = 0; k < piece;) {
      const ssize_t n = ::write(AFd, AData.data() + done + k, piece - k);
      if (n < 0) {
        if (errno == EINTR) continue;
        AErrno = errno;
        return false;
      }
      k += static_cast<size_t>(n);
    }
    // An error shows again at the flush.
    (void)::sync_file_range(AFd, static_cast<off_t>(done), static_cast<off_t>(piece), SYNC_FILE_RANGE_WRITE);
    done += piece;
  }
  return true;
}

// The bytes go into an unnamed file, which gets its name once synced: one change to the folder
// instead of a create and a rename, which a batch of workers writing into one folder queue for.
// Taken when the name exists meanwhile; errors of writing itself are thrown.
TNewFile WriteNewFileUnnamed(const std::string& ATarget, const TBytes& AData) {
  const std::unique_ptr<TPendingNewFile> file = TPendingNewFile::Write(ATarget, AData);
  if (!file) return TNewFile::NoUnnamedFiles;
  switch (file->Link()) {
    case TPendingNewFile::lkNamed: return TNewFile::Written;
    case TPendingNewFile::lkTaken: return TNewFile::Taken;
    case TPendingNewFile::lkNotNamed: break;
  }
  return TNewFile::NoUnnamedFiles;
}

// Names of files of our own that a signal should not leave behind: a file written under a
// name of its own where the folder has no unnamed files, or for the moment between its name
// and the rename over the target. The slots hold the paths themselves, so the handler reads
// no memory that a thread frees meanwhile.
constexpr size_t kTempSlots = 64;
struct TTempSlot {
  std::atomic<int> State{0};  // 0 free, 1 being filled, 2 a path to remove
  char Path[PATH_MAX]{};
};
// Zero at load time (in .bss): a constructor run at start would touch all 256 KB of them.
constinit TTempSlot GTempSlots[kTempSlots];

extern "C" void RemoveTempsAndDie(int ASignal) {
  for (TTempSlot& slot : GTempSlots)
    if (slot.State.load(std::memory_order_acquire) == 2) ::unlink(slot.Path);
  ::signal(ASignal, SIG_DFL);
  ::raise(ASignal);
}

// Only signals that would end the process as they stand: a program that handles one itself
// keeps its handler.
void WatchSignals() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGXFSZ}) {
      struct sigaction old {};
      if (::sigaction(sig, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL) continue;
      struct sigaction act {};
      act.sa_handler = RemoveTempsAndDie;
      sigemptyset(&act.sa_mask);
      ::sigaction(sig, &act, nullptr);
    }
  });
}

// The slot of a temporary file, or -1 when all are taken (the file then goes without).
int RegisterTemp(const std::string& APath) {
  if (APath.size() >= PATH_MAX) return -1;
  WatchSignals();
  for (size_t i = 0; i < kTempSlots; ++i) {
    int expected = 0;
    if (!GTempSlots[i].State.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) continue;
    std::memcpy(GTempSlots[i].Path, APath.c_str(), APath.size() + 1);
    GTempSlots[i].State.store(2, std::memory_order_release);
    return static_cast<int>(i);
  }
  return -1;
}

void UnregisterTemp(int& ASlot) {
  if (ASlot >= 0) GTempSlots[ASlot].State.store(0, std::memory_order_release);
  ASlot = -1;
}

// A fresh name beside the target for a file of our own: hidden, with the process and a count,
// and short enough for any file system however long the target's name is.
std::string TempNameBeside(const std::string& AFolder, const std::string& ABase) {
  static std::atomic<uint32_t> counter{0};
  static const uint32_t salt = std::random_device{}();
  constexpr size_t kBaseAtMost = 160;
  size_t keep = std::min(ABase.size(), kBaseAtMost);
  while (keep > 0 && keep < ABase.size() && (static_cast<unsigned char>(ABase[keep]) & 0xC0) == 0x80) --keep;
  return AFolder + "." + ABase.substr(0, keep) + "." + std::to_string(::getpid()) + "-" +
         std::to_string(salt % 100000) + "-" + std::to_string(counter++) + ".tmp";
}

// A file of our own beside the target, created with O_EXCL under a fresh name (never one that
// someone else placed there); -1 with errno set when none can be made.
int CreateTempBeside(const std::string& AFolder, const std::string& ABase, std::string& ATemp) {
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    ATemp = TempNameBeside(AFolder, ABase);
    fd = ::open(ATemp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  return fd;
}

mode_t FileMode(int AFd) {
  struct stat st {};
  return ::fstat(AFd, &st) == 0 ? st.st_mode & 07777 : 0600;
}

// An unnamed file in the folder, readable too (for ReadBack); -1 where the folder has none.
int OpenUnnamedIn(const std::string& AFolder) {
#ifdef O_TMPFILE
  return ::open(AFolder.empty() ? "." : AFolder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
#else
  (void)AFolder;
  errno = EOPNOTSUPP;
  return -1;
#endif
}

}  // namespace

std::unique_ptr<TPendingNewFile> TPendingNewFile::Write(const std::string& ATarget, const TBytes& AData) {
  const int fd = OpenUnnamedIn(FolderOf(ATarget));
  if (fd < 0) return nullptr;
  std::unique_ptr<TPendingNewFile> file(new TPendingNewFile(ATarget, fd));
  file->FSize = AData.size();
  if (int e = 0; !WriteAll(fd, AData, e))
    throw EWriteError("Datei " + ATarget + " kann nicht geschrieben werden: " + ErrnoText(e) + ".");
  return file;
}

std::unique_ptr<TPendingNewFile> TPendingNewFile::BeginReplacement(const std::string& AFileName) {
  std::string target = AFileName;
  struct stat st {};
  const bool exists = ::stat(AFileName.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode))
    throw EFCreateError("Datei " + AFileName + " kann nicht erstellt werden: " + ErrnoText(EISDIR) + ".");
  struct stat lst {};
  if (exists && ::lstat(AFileName.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
    if (char* real = ::realpath(AFileName.c_str(), nullptr)) {
      target = real;
      std::free(real);
    }
  }
  std::unique_ptr<TPendingNewFile> file(new TPendingNewFile(AFileName, -1));
  file->FReplaces = true;
  file->FReplacesFile = exists;
  file->FRenameTo = target;
  // A device or a pipe (standard output, say) cannot be replaced, nor holds anything to lose:
  // it gets the bytes itself at the Link.
  if (exists && !S_ISREG(st.st_mode)) {
    file->FToDevice = true;
    return file;
  }
  // The old content goes with the rename: its cached pages make room for the new ones now, as a
  // file written in place would have freed them.
  if (exists && st.st_size >= off_t{1} << 20)
    if (const int old = ::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); old >= 0) {
      (void)::posix_fadvise(old, 0, 0, POSIX_FADV_DONTNEED);
      ::close(old);
    }
  const std::string folder = FolderOf(target);
  // Unnamed while it is written: a process killed meanwhile leaves nothing behind.
  file->FFd = OpenUnnamedIn(folder);
  if (file->FFd < 0) {
    file->FFd = CreateTempBeside(folder, target.substr(folder.size()), file->FTemp);
    if (file->FFd < 0)
      throw EFCreateError("Datei " + AFileName + " kann nicht erstellt werden: " + ErrnoText(errno) + ".");
    file->FTempSlot = RegisterTemp(file->FTemp);
  }
  int e = 0;
  if (exists) {
    // The replacement keeps what the user set on the file: its permission bits and, where
    // allowed, its owner and group.
    if (::fchmod(file->FFd, st.st_mode & 07777) != 0) e = errno;
    if (e == 0 && (st.st_uid != ::geteuid() || st.st_gid != ::getegid())) (void)::fchown(file->FFd, st.st_uid, st.st_gid);
  }
  if (e != 0) throw EWriteError("Datei " + AFileName + " kann nicht geschrieben werden: " + ErrnoText(e) + ".");
  return file;
}

void TPendingNewFile::Append(const uint8_t* AData, size_t ACount) {
  if (ACount == 0) return;
  if (FToDevice) {
    FDirect.insert(FDirect.end(), AData, AData + ACount);
    FSize += ACount;
    return;
  }
  constexpr size_t kPiece = size_t{8} << 20;
  for (size_t done = 0; done < ACount;) {
    const ssize_t n = ::write(FFd, AData + done, ACount - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EWriteError("Datei " + FTarget + " kann nicht geschrieben werden: " + ErrnoText(errno) + ".");
    }
    done += static_cast<size_t>(n);
  }
  // The disk starts on each full piece as the next is written (see WriteAllStartingToDisk).
  const size_t before = FSize;
  FSize += ACount;
  if (FSize / kPiece != before / kPiece) {
    const size_t start = (FSize / kPiece - 1) * kPiece;
    (void)::sync_file_range(FFd, static_cast<off_t>(start), static_cast<off_t>(kPiece), SYNC_FILE_RANGE_WRITE);
  }
}

std::unique_ptr<TPendingNewFile> TPendingNewFile::WriteReplacement(const std::string& AFileName, const TBytes& AData) {
  std::unique_ptr<TPendingNewFile> file = BeginReplacement(AFileName);
  if (file->FToDevice) {
    file->FDirect = AData;
    file->FSize = AData.size();
    return file;
  }
  int e = 0;
  if (!WriteAllStartingToDisk(file->FFd, AData, e))
    throw EWriteError("Datei " + AFileName + " kann nicht geschrieben werden: " + ErrnoText(e) + ".");
  file->FSize = AData.size();
  return file;
}

TReplacingFileStream::TReplacingFileStream(const std::string& AFileName)
    : FFile(TPendingNewFile::BeginReplacement(AFileName)) {
  FBuffer.reserve(kBufferSize);
}

TReplacingFileStream::~TReplacingFileStream() = default;

int64_t TReplacingFileStream::Write(const void* ABuffer, int64_t ACount) {
  if (ACount <= 0) return 0;
  if (!FFile) throw EWriteError("Stream-Schreibfehler");
  const auto* p = static_cast<const uint8_t*>(ABuffer);
  const auto count = static_cast<size_t>(ACount);
  if (FBuffer.size() + count > kBufferSize) FlushBuffer();
  // A piece larger than the buffer goes straight to the file: it is never held twice.
  if (count >= kBufferSize) FFile->Append(p, count);
  else FBuffer.insert(FBuffer.end(), p, p + count);
  FWritten += ACount;
  return ACount;
}

int64_t TReplacingFileStream::Seek(int64_t AOffset, TSeekOrigin AOrigin) {
  // Written front to back only: the position may be asked, nothing else.
  if (AOffset != 0 || AOrigin != soCurrent) throw EWriteError("Stream-Schreibfehler");
  return FWritten;
}

void TReplacingFileStream::SetSize(int64_t) { throw EWriteError("Stream-Schreibfehler"); }

void TReplacingFileStream::FlushBuffer() {
  if (FBuffer.empty()) return;
  FFile->Append(FBuffer.data(), FBuffer.size());
  FBuffer.clear();
}

void TReplacingFileStream::Commit() {
  if (!FFile) return;
  FlushBuffer();
  FFile->Link();
  FFile.reset();
}

TPendingNewFile::~TPendingNewFile() {
  if (FFd >= 0) ::close(FFd);
  if (!FTemp.empty()) ::unlink(FTemp.c_str());
  UnregisterTemp(FTempSlot);
}

TPendingNewFile::TLink TPendingNewFile::Link() {
  if (FToDevice) {
    const int fd = ::open(FRenameTo.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    int e = fd < 0 ? errno : 0;
    if (fd >= 0 && !WriteAll(fd, FDirect, e)) ::close(fd);
    else if (fd >= 0 && ::close(fd) != 0 && e == 0) e = errno;
    if (e != 0) throw EWriteError("Datei " + FTarget + " kann nicht geschrieben werden: " + ErrnoText(e) + ".");
    return lkNamed;
  }
  if (FFd >= 0) Flush();
  const std::string self = "/proc/self/fd/" + std::to_string(FFd);
  if (!FReplaces) {
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, FTarget.c_str(), AT_SYMLINK_FOLLOW) == 0) return lkNamed;
    return errno == EEXIST ? lkTaken : lkNotNamed;
  }
  if (FTemp.empty()) {
    // A free name takes the file at once. Otherwise it gets a name of its own beside the target
    // first, as no call gives an unnamed file a name that is taken; a file that was there when
    // the bytes were written is taken to be there still (the rename replaces it either way).
    int e = EEXIST;
    if (!FReplacesFile) {
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, FRenameTo.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        ::close(std::exchange(FFd, -1));
        return lkNamed;
      }
      e = errno;
    }
    NameBeside(e);
  }
  if (FFd >= 0 && ::close(std::exchange(FFd, -1)) != 0)
    throw EWriteError("Datei " + FTarget + " kann nicht geschrieben werden: " + ErrnoText(errno) + ".");
  if (::rename(FTemp.c_str(), FRenameTo.c_str()) != 0)
    throw EFCreateError("Datei " + FTarget + " kann nicht erstellt werden: " + ErrnoText(errno) + ".");
  FTemp.clear();  // it has the name now
  UnregisterTemp(FTempSlot);
  return lkNamed;
}

void TPendingNewFile::Flush() {
  // After the flush of the whole file system, the file's own writes still tell of an error
  // there; where they cannot tell, the file is flushed on its own.
  constexpr unsigned kWriteAndWait = SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
  if (FError == 0 && FSynced && ::sync_file_range(FFd, 0, 0, kWriteAndWait) != 0) {
    FSynced = false;
    if (errno == EIO || errno == ENOSPC || errno == EDQUOT) FError = errno;
  }
  if (FError == 0 && !FSynced && ::fsync(FFd) != 0) FError = errno;
  FSynced = true;
  if (FError != 0)
    throw EWriteError("Datei " + FTarget + " kann nicht geschrieben werden: " + ErrnoText(FError) + ".");
}

void TPendingNewFile::NameBeside(int AFirst) {
  const std::string self = "/proc/self/fd/" + std::to_string(FFd);
  const std::string folder = FolderOf(FRenameTo);
  int e = AFirst;
  for (int attempt = 0; attempt < 100 && e == EEXIST; ++attempt) {
    std::string temp = TempNameBeside(folder, FRenameTo.substr(folder.size()));
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      FTemp = std::move(temp);
      FTempSlot = RegisterTemp(FTemp);
      e = 0;
    } else {
      e = errno;
    }
  }
  if (e != 0 && e != EEXIST) {
    // No way to the unnamed file (no /proc): its bytes go into a file of our own by name.
    const TBytes data = ReadBack();
    const int fd = CreateTempBeside(folder, FRenameTo.substr(folder.size()), FTemp);
    if (fd < 0) {
      FTemp.clear();
      throw EFCreateError("Datei " + FTarget + " kann nicht erstellt werden: " + ErrnoText(errno) + ".");
    }
    FTempSlot = RegisterTemp(FTemp);
    e = 0;
    if (!WriteAll(fd, data, e) || ::fchmod(fd, FileMode(FFd)) != 0 || ::fsync(fd) != 0) e = e ? e : errno;
    if (::close(fd) != 0 && e == 0) e = errno;
    if (e != 0) throw EWriteError("Datei " + FTarget + " kann nicht geschrieben werden: " + ErrnoText(e) + ".");
  }
  if (e != 0) throw EFCreateError("Datei " + FTarget + " kann nicht erstellt werden: " + ErrnoText(e) + ".");
}

void TPendingNewFile::Park() {
  if (FToDevice || !FReplaces || FFd < 0) return;
  Flush();
  if (FTemp.empty()) NameBeside(EEXIST);
  if (::close(std::exchange(FFd, -1)) != 0)
    throw EWriteError("Datei " + FTarget + " kann nicht geschrieben werden: " + ErrnoText(errno) + ".");
}

void TPendingNewFile::StartWriting() {
  // An error shows again at the flush; nothing to keep here.
  if (FFd >= 0 && !FSynced) (void)::sync_file_range(FFd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

TBytes TPendingNewFile::ReadBack() const {
  if (FToDevice) return FDirect;
  struct stat st {};
  if (::fstat(FFd, &st) != 0)
    throw EReadError("Datei " + FTarget + " kann nicht gelesen werden: " + ErrnoText(errno) + ".");
  TBytes data(static_cast<size_t>(st.st_size));
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::pread(FFd, data.data() + done, data.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw EReadError("Datei " + FTarget + " kann nicht gelesen werden: " + ErrnoText(n < 0 ? errno : EIO) + ".");
    done += static_cast<size_t>(n);
  }
  return data;
}

namespace {

// What the machine has written but not yet put on disk (dirty or being written back), in bytes;
// -1 when unknown.
int64_t UnwrittenBytes() {
  FILE* info = std::fopen("/proc/meminfo", "re");
  if (!info) return -1;
  int64_t total = 0;
  int found = 0;
  char line[128];
  while (found < 2 && std::fgets(line, sizeof line, info)) {
    long long kb = 0;
    if (std::sscanf(line, "Dirty: %lld kB", &kb) == 1 || std::sscanf(line, "Writeback: %lld kB", &kb) == 1) {
      total += kb * 1024;
      ++found;
    }
  }
  std::fclose(info);
  return found == 2 ? total : -1;
}

}  // namespace

void SyncPendingNewFiles(const std::vector<TPendingNewFile*>& AFiles) {
  std::vector<std::pair<TPendingNewFile*, dev_t>> open;
  int64_t own = 0;
  for (TPendingNewFile* f : AFiles)
    if (struct stat st {}; !f->FSynced && ::fstat(f->FFd, &st) == 0) {
      open.emplace_back(f, st.st_dev);
      own += st.st_size;
    }
  // A flush of a whole file system also waits for whatever others wrote to it: beside a large
  // copy that is far more than the group, and each file is better flushed on its own at its Link.
  constexpr int64_t kOthersAtMost = int64_t{16} << 20;
  if (const int64_t unwritten = UnwrittenBytes(); unwritten < 0 || unwritten > own + kOthersAtMost) return;
  std::vector<dev_t> synced, failed;
  for (const auto& [f, dev] : open) {
    if (std::find(failed.begin(), failed.end(), dev) != failed.end()) continue;
    if (std::find(synced.begin(), synced.end(), dev) == synced.end()) {
      // Where the file system cannot be flushed as a whole, each file is flushed at its Link.
      if (::syncfs(f->FFd) != 0) {
        failed.push_back(dev);
        continue;
      }
      synced.push_back(dev);
    }
    f->FSynced = true;
  }
}

void ReserveOpenFiles(size_t ACount) {
  const int probe = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (probe < 0) return;
  rlimit limit{};
  size_t want = static_cast<size_t>(probe) + ACount;
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    want = std::min<size_t>(want, static_cast<size_t>(limit.rlim_cur) - 1);
  // A number that high takes the table to its size; closing it leaves the table as it is.
  const int high = ::fcntl(probe, F_DUPFD_CLOEXEC, static_cast<int>(want));
  if (high >= 0) ::close(high);
  ::close(probe);
}

bool WriteNewFileBytes(const std::string& fileName, const TBytes& data) {
  const std::string folder = FolderOf(fileName);
  switch (WriteNewFileUnnamed(fileName, data)) {
    case TNewFile::Written: return true;
    case TNewFile::Taken: return false;
    case TNewFile::NoUnnamedFiles: break;
  }
  // No unnamed files here: a synced file of our own, then a hard link, which fails on a taken name.
  std::string temp;
  const int fd = CreateTempBeside(folder, fileName.substr(folder.size()), temp);
  if (fd < 0)
    throw EFCreateError("Datei " + fileName + " kann nicht erstellt werden: " + ErrnoText(errno) + ".");
  struct TForget {
    int Slot;
    ~TForget() { UnregisterTemp(Slot); }
  } forget{RegisterTemp(temp)};
  int e = 0;
  if (WriteAll(fd, data, e) && ::fsync(fd) != 0) e = errno;
  if (::close(fd) != 0 && e == 0) e = errno;
  if (e != 0) {
    ::unlink(temp.c_str());
    throw EWriteError("Datei " + fileName + " kann nicht geschrieben werden: " + ErrnoText(e) + ".");
  }
  const bool linked = ::link(temp.c_str(), fileName.c_str()) == 0;
  e = errno;
  // No hard links on this file system (FAT, exFAT): the file of our own takes the name itself.
  if (!linked && (e == EPERM || e == EOPNOTSUPP || e == ENOTSUP)) {
    bool named = false;
    try {
      named = RenameToNewName(temp, fileName);
    } catch (...) {
      ::unlink(temp.c_str());
      throw;
    }
    if (!named) ::unlink(temp.c_str());
    return named;
  }
  ::unlink(temp.c_str());
  if (linked) return true;
  if (e == EEXIST) return false;
  throw EFCreateError("Datei " + fileName + " kann nicht erstellt werden: " + ErrnoText(e) + ".");
}

bool RenameToNewName(const std::string& AFrom, const std::string& ATo) {
  if (::renameat2(AT_FDCWD, AFrom.c_str(), AT_FDCWD, ATo.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) return false;
  if (errno == EINVAL || errno == ENOSYS) {
    // A file system that knows no such rename: the name is looked at first (a file that takes it
    // in between is replaced, as a plain rename would).
    struct stat st {};
    if (::lstat(ATo.c_str(), &st) == 0) return false;
    if (::rename(AFrom.c_str(), ATo.c_str()) == 0) return true;
  }
  throw EFCreateError("Datei " + ATo + " kann nicht erstellt werden: " + ErrnoText(errno) + ".");
}

void ReplaceFileBytes(const std::string& fileName, const TBytes& data) {
  TPendingNewFile::WriteReplacement(fileName, data)->Link();
}

void LinkPendingReplacements(const std::vector<std::unique_ptr<TPendingNewFile>>& AFiles) {
  std::vector<TPendingNewFile*> group;
  group.reserve(AFiles.size());
  for (const auto& f : AFiles) group.push_back(f.get());
  SyncPendingNewFiles(group);
  for (TPendingNewFile* f : group) f->Link();
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  return a == b;
}

bool ReadFileInsideFolder(const std::string& AFolder, const std::string& APath, uint64_t AMaxBytes, TBytes& AData) {
  AData.clear();
  if (AFolder.empty() || APath.empty()) return false;
  auto real = [](const std::string& p) {
    std::string r;
    if (char* s = ::realpath(p.c_str(), nullptr)) {
      r = s;
      std::free(s);
    }
    return r;
  };
  std::string folder = real(AFolder);
  const std::string file = real(APath);
  if (folder.empty() || file.empty()) return false;
  if (folder.back() != '/') folder += '/';
  if (file.size() <= folder.size() || file.compare(0, folder.size(), folder) != 0) return false;
  return ReadRegularFile(file, AMaxBytes, AData);
}

bool ReadRegularFile(const std::string& APath, uint64_t AMaxBytes, TBytes& AData) {
  AData.clear();
  const int fd = ::open(APath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= AMaxBytes;
  if (ok) {
    // The file may grow while it is read: never take more than the limit.
    AData.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < AData.size()) {
      const ssize_t n = ::read(fd, AData.data() + done, AData.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    AData.resize(done);
  }
  ::close(fd);
  if (!ok) AData.clear();
  return ok;
}

bool ReadRegularFile(const std::string& APath, uint64_t AMaxBytes, std::string& AText) {
  TBytes data;
  const bool ok = ReadRegularFile(APath, AMaxBytes, data);
  AText.assign(data.begin(), data.end());
  return ok;
}

bool WriteNewOwnerOnlyFile(const std::string& APath, std::string_view AData, bool ASync) {
  const int fd = ::open(APath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) return false;
  bool ok = true;
  size_t done = 0;
  while (ok && done < AData.size()) {
    const ssize_t n = ::write(fd, AData.data() + done, AData.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<size_t>(n);
  }
  if (ok && ASync) ok = ::fsync(fd) == 0;
  return ::close(fd) == 0 && ok;
}

namespace {

std::string SystemTempFolder() {
  const char* dir = std::getenv("TMPDIR");
  std::string s = (dir && *dir == '/') ? dir : "/tmp";
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// A folder we made for ourselves: a real folder (no link), ours, reachable by nobody else.
bool OwnPrivateFolder(const std::string& APath) {
  struct stat st {};
  if (::lstat(APath.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
  if ((st.st_mode & 0777) != 0700 && ::chmod(APath.c_str(), 0700) != 0) return false;
  return true;
}

}  // namespace

std::string PrivateTempFolder() {
  const std::string base = SystemTempFolder();
  const std::string path = base + "/zefPDF-" + std::to_string(::geteuid());
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
    throw EFCreateError("Temporärer Ordner " + path + " kann nicht angelegt werden: " + ErrnoText(errno));
  if (OwnPrivateFolder(path)) return path;
  // Someone else holds the name: a folder of the process's own instead.
  static std::mutex lock;
  static std::string fallback;
  std::lock_guard<std::mutex> guard(lock);
  if (fallback.empty() || !OwnPrivateFolder(fallback)) {
    std::string tmpl = base + "/zefPDF-XXXXXX";
    if (!::mkdtemp(tmpl.data()))
      throw EFCreateError("Temporärer Ordner in " + base + " kann nicht angelegt werden: " + ErrnoText(errno));
    fallback = tmpl;
  }
  return fallback;
}

std::string CreatePrivateTempFile(const std::string& APrefix, const std::string& ASuffix) {
  const std::string folder = PrivateTempFolder();
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  for (int attempt = 0; attempt < 16; ++attempt) {
    const uint64_t a = rng(), b = rng();
    char guid[40];
    std::snprintf(guid, sizeof guid, "%08X-%04X-%04X-%04X-%012llX", static_cast<unsigned>(a >> 32),
                  static_cast<unsigned>((a >> 16) & 0xFFFF), static_cast<unsigned>((a & 0x0FFF) | 0x4000),
                  static_cast<unsigned>(((b >> 48) & 0x3FFF) | 0x8000),
                  static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFull));
    const std::string path = folder + "/" + APrefix + guid + ASuffix;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    if (errno != EEXIST) throw EFCreateError("Datei " + path + " kann nicht angelegt werden: " + ErrnoText(errno));
  }
  throw EFCreateError("Keine freie temporäre Datei in " + folder + ".");
}

std::unique_ptr<TMappedFile> TMappedFile::Open(const std::string& APath) {
  const int fd = ::open(APath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  void* at = MAP_FAILED;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    at = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);  // the mapping keeps the file
  if (at == MAP_FAILED) return nullptr;
  return std::unique_ptr<TMappedFile>(new TMappedFile(static_cast<const uint8_t*>(at), static_cast<size_t>(st.st_size)));
}

TMappedFile::~TMappedFile() { ::munmap(const_cast<uint8_t*>(FData), FSize); }

void TMappedFile::DropResident() {
  // Read-only pages of a private mapping are never copied: dropping them loses nothing.
  ::madvise(const_cast<uint8_t*>(FData), FSize, MADV_DONTNEED);
}
