#include "platform/rtl/zefRtl.Files.h"

#include <fcntl.h>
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

std::string ErrnoText(int AErrno) {
  switch (AErrno) {
    case ENOENT: return "Datei oder Ordner nicht gefunden";
    case EACCES:
    case EPERM: return "Zugriff verweigert";
    case EISDIR: return "ist ein Ordner";
    case ENOTDIR: return "ein Teil des Pfads ist kein Ordner";
    case ENOSPC: return "kein Platz auf dem Datenträger";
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

// A file of our own beside the target, created with O_EXCL under a fresh name (never one that
// someone else placed there); -1 with errno set when none can be made.
int CreateTempBeside(const std::string& AFolder, const std::string& ABase, std::string& ATemp) {
  static std::atomic<uint32_t> counter{0};
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    ATemp = AFolder + "." + ABase + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
    fd = ::open(ATemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  return fd;
}

}  // namespace

std::unique_ptr<TPendingNewFile> TPendingNewFile::Write(const std::string& ATarget, const TBytes& AData) {
#ifdef O_TMPFILE
  const std::string folder = FolderOf(ATarget);
  // Readable too, for ReadBack.
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  std::unique_ptr<TPendingNewFile> file(new TPendingNewFile(ATarget, fd));
  file->FSize = AData.size();
  if (int e = 0; !WriteAll(fd, AData, e))
    throw EWriteError("Datei " + ATarget + " kann nicht geschrieben werden: " + ErrnoText(e) + ".");
  return file;
#else
  (void)ATarget;
  (void)AData;
  return nullptr;
#endif
}

std::unique_ptr<TPendingNewFile> TPendingNewFile::WriteReplacement(const std::string& AFileName, const TBytes& AData) {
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
  const std::string folder = FolderOf(target);
  std::string temp;
  const int fd = CreateTempBeside(folder, target.substr(folder.size()), temp);
  if (fd < 0)
    throw EFCreateError("Datei " + AFileName + " kann nicht erstellt werden: " + ErrnoText(errno) + ".");
  std::unique_ptr<TPendingNewFile> file(new TPendingNewFile(AFileName, fd));
  file->FTemp = temp;
  file->FRenameTo = target;
  file->FSize = AData.size();
  int e = 0;
  if (WriteAll(fd, AData, e) && exists && ::fchmod(fd, st.st_mode & 07777) != 0) e = errno;
  if (e != 0) throw EWriteError("Datei " + AFileName + " kann nicht geschrieben werden: " + ErrnoText(e) + ".");
  return file;
}

TPendingNewFile::~TPendingNewFile() {
  if (FFd >= 0) ::close(FFd);
  if (!FTemp.empty()) ::unlink(FTemp.c_str());
}

TPendingNewFile::TLink TPendingNewFile::Link() {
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
  if (!FTemp.empty()) {
    const int fd = FFd;
    FFd = -1;
    if (::close(fd) != 0)
      throw EWriteError("Datei " + FTarget + " kann nicht geschrieben werden: " + ErrnoText(errno) + ".");
    if (::rename(FTemp.c_str(), FRenameTo.c_str()) != 0)
      throw EFCreateError("Datei " + FTarget + " kann nicht erstellt werden: " + ErrnoText(errno) + ".");
    FTemp.clear();  // it has the name now
    return lkNamed;
  }
  const std::string self = "/proc/self/fd/" + std::to_string(FFd);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, FTarget.c_str(), AT_SYMLINK_FOLLOW) == 0) return lkNamed;
  return errno == EEXIST ? lkTaken : lkNotNamed;
}

void TPendingNewFile::StartWriting() {
  // An error shows again at the flush; nothing to keep here.
  if (FFd >= 0 && !FSynced) (void)::sync_file_range(FFd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

TBytes TPendingNewFile::ReadBack() const {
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
  struct stat st {};
  if (::stat(fileName.c_str(), &st) != 0 && WriteNewFileUnnamed(fileName, data) == TNewFile::Written) return;
  TPendingNewFile::WriteReplacement(fileName, data)->Link();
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
