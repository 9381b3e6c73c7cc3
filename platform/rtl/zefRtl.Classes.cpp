/*
 * Moves bytes through one stream interface over memory, files, a borrowed range and a write buffer
 * in front of another stream. The base class builds its size query, exact transfers and
 * read-to-end from the virtual Read, Write and Seek. Those report a short count, which ReadBuffer
 * and WriteBuffer turn into an exception. Whoever writes through the append buffer must call Flush
 * at the end, since destroying it writes nothing.
 */
#include "platform/rtl/zefRtl.Classes.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/rtl/zefRtl.Files.h"


// Moves the position to the end and back. On a file that cannot seek, TFileStream::Seek gives -1,
// and so does this; ReadToEnd then goes straight to its chunks.
int64_t TStream::Size() {
  int64_t pos = Seek(0, soCurrent);
  int64_t end = Seek(0, soEnd);
  Seek(pos, soBeginning);
  return end;
}

void TStream::ReadBuffer(void* buffer, int64_t count) {
  if (count > 0 && Read(buffer, count) != count) throw EReadError("Stream-Lesefehler");
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  if (count > 0 && Write(buffer, count) != count) throw EWriteError("Stream-Schreibfehler");
}

int64_t TAppendBufferStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  const auto* p = static_cast<const uint8_t*>(buffer);
  // A write of a piece or more goes straight on after what waits: the buffer never grows past a
  // piece (an image's megabytes copied into it doubled it, and it stayed that large).
  if (static_cast<size_t>(count) >= kPiece) {
    // What waits must go out first, or the large write would overtake earlier bytes.
    if (!FBuffer.empty()) Flush();
    FTarget.WriteBuffer(p, count);
    FWritten += count;
    return count;
  }
  if (FBuffer.capacity() < kPiece) FBuffer.reserve(kPiece);
  FBuffer.insert(FBuffer.end(), p, p + count);
  // Counts bytes accepted, flushed or not, so Seek and Size answer as if the buffer were not
  // there.
  FWritten += count;
  if (FBuffer.size() >= kPiece) Flush();
  return count;
}

int64_t TAppendBufferStream::Seek(int64_t offset, TSeekOrigin origin) {
  if (offset != 0 || origin != soCurrent) throw EWriteError("Stream-Schreibfehler");
  return FWritten;
}

void TAppendBufferStream::SetSize(int64_t) { throw EWriteError("Stream-Schreibfehler"); }

void TAppendBufferStream::Flush() {
  // If the target raises, the clear below is not reached and the bytes stay held. An empty buffer
  // writes nothing.
  FTarget.WriteBuffer(FBuffer.data(), static_cast<int64_t>(FBuffer.size()));
  FBuffer.clear();
}

TBytes TStream::ReadToEnd() {
  int64_t pos = Position();
  int64_t size = Size();
  TBytes r;
  if (size > pos) {
    r.resize(static_cast<size_t>(size - pos));
    int64_t got = Read(r.data(), static_cast<int64_t>(r.size()));
    // Cuts the buffer to what really arrived, for instance when a file shrank after its size was
    // taken.
    r.resize(static_cast<size_t>(std::max<int64_t>(got, 0)));
  }
  // Streams that cannot tell their size (pipes) are read in chunks.
  uint8_t buf[65536];
  // For a stream of known size this loop normally ends at the first Read, but it also picks up
  // bytes added in the meantime.
  for (;;) {
    int64_t n = Read(buf, sizeof buf);
    if (n <= 0) break;
    r.insert(r.end(), buf, buf + n);
  }
  return r;
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  if (count <= 0 || FPos >= Size()) return 0;
  int64_t n = std::min(count, Size() - FPos);
  std::memcpy(buffer, FData.data() + FPos, static_cast<size_t>(n));
  FPos += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  size_t end = static_cast<size_t>(FPos + count);
  auto* p = static_cast<const uint8_t*>(buffer);
  // At the end the capacity at least doubles when it runs out, so many small appends do not copy
  // the data each time.
  if (static_cast<size_t>(FPos) == FData.size()) {
    // Appending: no zero-fill before the copy.
    if (end > FData.capacity()) FData.reserve(std::max(end, FData.capacity() * 2));
    FData.insert(FData.end(), p, p + count);
  } else {
    // A position past the end leaves a gap of zeros: with 4 bytes held and the position at 6,
    // writing 2 grows the data to 8 and bytes 4 and 5 are 0.
    if (end > FData.size()) FData.resize(end);
    std::memcpy(FData.data() + FPos, buffer, static_cast<size_t>(count));
  }
  FPos += count;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? FPos : Size();
  // Only the lower bound is enforced; a position past the end is kept, Read then returns 0 and
  // Write fills the gap.
  FPos = std::max<int64_t>(0, base + offset);
  return FPos;
}

void TMemoryStream::SetSize(int64_t newSize) {
  FData.resize(static_cast<size_t>(std::max<int64_t>(0, newSize)));
  if (FPos > newSize) FPos = newSize;
}

TBytes TMemoryStream::TakeBytes() {
  TBytes r = std::move(FData);
  // A moved-from vector has no promised content, so it is emptied explicitly.
  FData.clear();
  FPos = 0;
  return r;
}

void TMemoryStream::SaveToFile(const std::string& fileName) const { WriteAllBytes(fileName, FData); }

void TMemoryStream::LoadFromFile(const std::string& fileName) {
  FData = ReadAllBytes(fileName);
  FPos = 0;
}

TFileStream::TFileStream(const std::string& fileName, uint16_t mode) : FFileName(fileName) {
  // The mask lets fmCreate be combined with bits of the low byte.
  if (mode == fmCreate || (mode & 0xFF00) == fmCreate) {
    FHandle = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (FHandle < 0)
      throw EFCreateError("Datei " + fileName + " kann nicht erstellt werden: " + ErrnoText(errno) + ".");
    return;
  }
  int flags = O_CLOEXEC;
  switch (mode & 0x3) {
    case fmOpenWrite: flags |= O_WRONLY; break;
    case fmOpenReadWrite: flags |= O_RDWR; break;
    default: flags |= O_RDONLY; break;
  }
  FHandle = ::open(fileName.c_str(), flags);
  if (FHandle < 0) throw EFOpenError("Datei " + fileName + " kann nicht geöffnet werden: " + ErrnoText(errno) + ".");
  struct stat st {};
  // Opening a directory for reading succeeds on Linux, so it is caught here. The handle is closed
  // by hand because the destructor does not run when a constructor throws.
  if (::fstat(FHandle, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(FHandle);
    FHandle = -1;
    throw EFOpenError("Datei " + fileName + " kann nicht geöffnet werden: " + ErrnoText(EISDIR) + ".");
  }
}

TFileStream::~TFileStream() {
  if (FHandle >= 0) ::close(FHandle);
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
  int64_t done = 0;
  auto* p = static_cast<uint8_t*>(buffer);
  while (done < count) {
    ssize_t n = ::read(FHandle, p + done, static_cast<size_t>(count - done));
    // A signal may interrupt the call before any byte moves; that is no error and the read is
    // repeated. A real error ends the loop like the end of the file, and the caller sees a short
    // count.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
  int64_t done = 0;
  auto* p = static_cast<const uint8_t*>(buffer);
  while (done < count) {
    ssize_t n = ::write(FHandle, p + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
  off_t r = ::lseek(FHandle, static_cast<off_t>(offset), whence);
  return r < 0 ? -1 : static_cast<int64_t>(r);
}

void TFileStream::SetSize(int64_t newSize) {
  if (::ftruncate(FHandle, static_cast<off_t>(newSize)) != 0) throw EWriteError("Stream-Schreibfehler");
}

int64_t TBytesReadStream::Read(void* buffer, int64_t count) {
  if (count <= 0 || FPos >= FSize) return 0;
  int64_t n = std::min(count, FSize - FPos);
  std::memcpy(buffer, FData + FPos, static_cast<size_t>(n));
  FPos += n;
  return n;
}

int64_t TBytesReadStream::Write(const void*, int64_t) { throw EWriteError("Stream ist schreibgeschützt"); }

int64_t TBytesReadStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? FPos : FSize;
  // Unlike the memory stream, this one holds the position within 0 and FSize, as the range cannot
  // grow.
  FPos = std::clamp<int64_t>(base + offset, 0, FSize);
  return FPos;
}

void TBytesReadStream::SetSize(int64_t) { throw EWriteError("Stream ist schreibgeschützt"); }
