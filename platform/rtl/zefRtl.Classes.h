// Run-time library layer: byte streams and string lists.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/rtl/zefRtl.SysUtils.h"

enum TSeekOrigin : uint8_t { soBeginning, soCurrent, soEnd };

// Abstract byte stream, as the run-time library's TStream.
class TStream {
 public:
  virtual ~TStream() = default;
  // Reads up to count bytes; returns the number read.
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  // Writes count bytes; returns the number written.
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual int64_t Size();
  virtual void SetSize(int64_t newSize) = 0;
  int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(int64_t p) { Seek(p, soBeginning); }
  // Raise EReadError / EWriteError when fewer bytes move.
  void ReadBuffer(void* buffer, int64_t count);
  void WriteBuffer(const void* buffer, int64_t count);
  void WriteBytes(const TBytes& b) { if (!b.empty()) WriteBuffer(b.data(), static_cast<int64_t>(b.size())); }
  // Reads from the current position to the end.
  TBytes ReadToEnd();
};

class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(TBytes initial) : FData(std::move(initial)) {}
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return static_cast<int64_t>(FData.size()); }
  void SetSize(int64_t newSize) override;
  const TBytes& Bytes() const { return FData; }
  TBytes& Bytes() { return FData; }
  // Moves the bytes out and leaves the stream empty.
  TBytes TakeBytes();
  const uint8_t* Memory() const { return FData.data(); }
  void Clear() { FData.clear(); FPos = 0; }
  void SaveToFile(const std::string& fileName) const;
  void LoadFromFile(const std::string& fileName);

 private:
  TBytes FData;
  int64_t FPos = 0;
};

// Stream over a file. Mode as the run-time library's: fmCreate truncates or creates,
// fmOpenRead/fmOpenWrite/fmOpenReadWrite open an existing file.
enum TFileMode : uint16_t {
  fmOpenRead = 0x0000,
  fmOpenWrite = 0x0001,
  fmOpenReadWrite = 0x0002,
  fmShareDenyWrite = 0x0020,
  fmCreate = 0xFF00,
};

class TFileStream : public TStream {
 public:
  // Raises EFOpenError or EFCreateError with the file name in the message.
  TFileStream(const std::string& fileName, uint16_t mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void SetSize(int64_t newSize) override;
  const std::string& FileName() const { return FFileName; }

 private:
  std::string FFileName;
  int FHandle = -1;
};

// Writes to another stream in large pieces, front to back: Seek only answers the position
// (anything else raises EWriteError), so a writer that asks it where it stands works on a
// file without a system call per small write. Flush writes what the buffer holds.
class TAppendBufferStream : public TStream {
 public:
  explicit TAppendBufferStream(TStream& ATarget) : FTarget(ATarget) {}
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return FWritten; }
  void SetSize(int64_t) override;
  void Flush();
  // A quarter megabyte a write: the piece is the most held, and its writes cost little; a
  // megabyte stayed resident (and raised the heap's threshold for mapped blocks to it).
  static constexpr size_t kPiece = size_t{1} << 18;

 private:
  TStream& FTarget;
  TBytes FBuffer;
  int64_t FWritten = 0;
};

// Stream that reads a borrowed byte range (no copy).
class TBytesReadStream : public TStream {
 public:
  TBytesReadStream(const uint8_t* data, int64_t size) : FData(data), FSize(size) {}
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void*, int64_t) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return FSize; }
  void SetSize(int64_t) override;

 private:
  const uint8_t* FData;  // owned by the caller, outlives the stream
  int64_t FSize;
  int64_t FPos = 0;
};
