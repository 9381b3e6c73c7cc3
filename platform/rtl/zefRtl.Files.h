// Run-time library layer: replacing files safely, file identity, and German reasons of failed
// file operations.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/zefRtl.Classes.h"
#include "platform/rtl/zefRtl.SysUtils.h"

// German reason for a failed file operation (an errno value).
std::string ErrnoText(int AErrno);
// Replaces the file's whole content without ever leaving it half written: the bytes go into a
// new file in the same folder, which is flushed to disk and then renamed over the target, so the
// name shows the old file or the new one, whole, and never a part. A failure (no right to write
// the folder, a full disk) raises EFCreateError or EWriteError naming the file and leaves an
// existing file untouched; a process killed meanwhile leaves nothing behind. An existing file
// keeps its permission bits (and its owner where allowed); a symbolic link is followed, so the
// link stays a link. A device or pipe under the name is written to as it is.
void ReplaceFileBytes(const std::string& fileName, const TBytes& data);
// Writes a new file under a name no file holds, flushed to disk before it gets the name, so the
// name never shows a partial file. False, with nothing written under the name, when the name is
// taken (a link too, even a dangling one). Failures raise as ReplaceFileBytes's do.
bool WriteNewFileBytes(const std::string& fileName, const TBytes& data);
// Renames AFrom to ATo only where no file (nor link, nor folder) holds ATo: false, with AFrom
// left as it is, when one does. Other failures raise EFCreateError naming ATo.
bool RenameToNewName(const std::string& AFrom, const std::string& ATo);
// A new file of a batch, written now and named once it is on disk. Its bytes go at once into an
// unnamed file in the target's folder; SyncPendingNewFiles then puts a whole group on disk with
// one flush per file system, where a flush per file cost a run of small files more than making
// them. The name is given last, so it never shows a partial file.
class TPendingNewFile {
 public:
  enum TLink { lkNamed, lkTaken, lkNotNamed };
  // Nullptr where the folder has no unnamed files (write the bytes with WriteNewFileBytes
  // instead). A failed write raises EWriteError naming the target.
  static std::unique_ptr<TPendingNewFile> Write(const std::string& ATarget, const TBytes& AData);
  // The bytes that replace AFileName, in a file of our own beside it that has no name while it
  // is written (so a kill leaves nothing), renamed over it at Link (as ReplaceFileBytes does:
  // the permission bits kept, a symbolic link followed; a device or pipe gets the bytes itself
  // at Link). Raises as ReplaceFileBytes does.
  static std::unique_ptr<TPendingNewFile> WriteReplacement(const std::string& AFileName, const TBytes& AData);
  // The same, with the bytes still to come through Append; raises as WriteReplacement does.
  static std::unique_ptr<TPendingNewFile> BeginReplacement(const std::string& AFileName);
  // More bytes of a replacement begun; a failed write raises EWriteError naming the file.
  void Append(const uint8_t* AData, size_t ACount);
  ~TPendingNewFile();  // a file never named goes with its bytes
  TPendingNewFile(const TPendingNewFile&) = delete;
  TPendingNewFile& operator=(const TPendingNewFile&) = delete;
  const std::string& Target() const { return FTarget; }
  size_t Size() const { return FSize; }
  // Gives the file its name, flushing it first where no group sync did: lkTaken when a file
  // holds the name by now (it stays as it is), lkNotNamed when no name can be given this way
  // (ReadBack and write the bytes another way). Bytes that did not reach the disk raise
  // EWriteError. A replacement is always lkNamed; a failed rename raises EFCreateError.
  TLink Link();
  TBytes ReadBack() const;
  // A replacement whose file waits under a name of its own beside the target instead of open
  // and unnamed: flushed and closed now, renamed over the target at Link. For many files that
  // must be named together, more than the process may hold open. A signal the program sees
  // removes the name; a kill leaves the hidden file, never the target changed. Raises as Link.
  void Park();
  // Asks the disk to start on the bytes now, without waiting: the flush later finds them
  // written or on their way. May wait while the disk's queue is full.
  void StartWriting();

 private:
  TPendingNewFile(std::string ATarget, int AFd) : FTarget(std::move(ATarget)), FFd(AFd) {}
  // The bytes on the disk, or EWriteError naming the target.
  void Flush();
  // Gives the open file a name of its own beside the target (FTemp); AFirst the error of a
  // first try to name it (EEXIST: none).
  void NameBeside(int AFirst);
  friend void SyncPendingNewFiles(const std::vector<TPendingNewFile*>& AFiles);
  std::string FTarget;
  int FFd;
  std::string FTemp;      // a name of our own the file has before the rename, if any
  std::string FRenameTo;  // a replacement: the file it is renamed over
  TBytes FDirect;         // a replacement of a device or pipe: the bytes it gets at Link
  bool FReplaces = false, FReplacesFile = false, FToDevice = false;
  int FTempSlot = -1;     // FTemp's entry among the names a signal removes
  size_t FSize = 0;
  bool FSynced = false;
  int FError = 0;
};
// A file's new content written as it is made, for outputs too large to build in memory first:
// the bytes go through a buffer into a replacement (TPendingNewFile::BeginReplacement) that
// Commit flushes and renames over the file. Destroyed without a Commit (a failure on the way),
// it leaves the old file as it was and nothing beside it. Written front to back: Seek only
// answers the position.
class TReplacingFileStream : public TStream {
 public:
  // Raises EFCreateError or EWriteError naming the file.
  explicit TReplacingFileStream(const std::string& AFileName);
  ~TReplacingFileStream() override;
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void* ABuffer, int64_t ACount) override;
  int64_t Seek(int64_t AOffset, TSeekOrigin AOrigin) override;
  int64_t Size() override { return FWritten; }
  void SetSize(int64_t) override;
  void Commit();
  // The most bytes the stream holds itself at any time: a quarter megabyte, whose writes cost
  // little, where a megabyte (and glibc's heap raised to it) stayed resident.
  static constexpr size_t kBufferSize = size_t{1} << 18;
  size_t Buffered() const { return FBuffer.size(); }

 private:
  void FlushBuffer();
  std::unique_ptr<TPendingNewFile> FFile;
  TBytes FBuffer;
  int64_t FWritten = 0;
};
// Puts the bytes of the files on disk with one flush per file system; each file's Link then
// checks its own writes without a flush of its own, and raises when its bytes failed. While the
// machine holds much more unwritten data than the files' own, which such a flush would wait for
// too, nothing is flushed here and each Link flushes its file.
void SyncPendingNewFiles(const std::vector<TPendingNewFile*>& AFiles);
// Names the replacements of one output (the pages of an export): one flush for all, then each
// Link in order. Nothing is named before all are written; a failed Link raises.
void LinkPendingReplacements(const std::vector<std::unique_ptr<TPendingNewFile>>& AFiles);
// Makes room for ACount more open files in the process's table now. The kernel grows the table
// by doubling, and in a process with threads every growth waits for all processors to pass a
// quiescent point, which took a batch's workers tens of milliseconds each time.
void ReserveOpenFiles(size_t ACount);
// The two paths name the same file: same device and inode when both exist, otherwise the
// same path text (letter case counts).
bool SameFile(const std::string& a, const std::string& b);
// Reads APath only when it resolves (after "..", "." and symbolic links) to a regular file
// inside AFolder and holds at most AMaxBytes; devices, pipes, folders and anything outside
// give false with AData empty. Never blocks on a FIFO.
bool ReadFileInsideFolder(const std::string& AFolder, const std::string& APath, uint64_t AMaxBytes, TBytes& AData);
// Reads APath when it is a regular file of at most AMaxBytes (devices, pipes and folders give
// false with AData empty; never blocks on a FIFO).
bool ReadRegularFile(const std::string& APath, uint64_t AMaxBytes, TBytes& AData);
bool ReadRegularFile(const std::string& APath, uint64_t AMaxBytes, std::string& AText);
// Creates APath exclusively with mode 0600 (never an existing file, never through a symbolic
// link) and writes AData, flushed to disk when ASync; false on any failure (a partly written
// file may remain for the caller to delete).
bool WriteNewOwnerOnlyFile(const std::string& APath, std::string_view AData, bool ASync);
// The user's private temporary folder (mode 0700, owned by the user) below the system's
// temporary folder ($TMPDIR, else /tmp): "zefPDF-<uid>", checked on every call; when that name
// is taken by anything else, a fresh folder of the process. Raises EFCreateError when none can
// be made.
std::string PrivateTempFolder();
// A new empty file in the private temporary folder named APrefix + a random GUID + ASuffix,
// created exclusively (mode 0600); its path.
std::string CreatePrivateTempFile(const std::string& APrefix, const std::string& ASuffix);

// A regular file mapped read-only into memory, for readers that take a span: its pages are read
// as they are touched and can be given back while the mapping stays, so a long run over a large
// file holds only what it reads now. Truncating the file while it is mapped is not supported.
class TMappedFile {
 public:
  // Nullptr when the path names no regular, non-empty file that can be mapped; the caller then
  // reads the file as usual (and gets the usual error for a missing one).
  static std::unique_ptr<TMappedFile> Open(const std::string& APath);
  ~TMappedFile();
  TMappedFile(const TMappedFile&) = delete;
  TMappedFile& operator=(const TMappedFile&) = delete;
  const uint8_t* Data() const { return FData; }
  size_t Size() const { return FSize; }
  // Gives back the pages read so far; they are read again from the file when touched.
  void DropResident();

 private:
  TMappedFile(const uint8_t* AData, size_t ASize) : FData(AData), FSize(ASize) {}
  const uint8_t* FData;
  size_t FSize;
};
