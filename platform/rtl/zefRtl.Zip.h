// Run-time library layer: ZIP archives in memory, on libzip. The writer adds entries in
// order with Deflate and one fixed entry time, so that equal input gives equal bytes; the
// reader lists entries by their exact names and hands out their bytes within a size limit.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/zefRtl.SysUtils.h"

// Failures of the ZIP facility (a damaged archive, an entry over the limit, libzip errors).
ZEF_DECLARE_EXCEPTION(EZipException, Exception)

class TZipWriter {
 public:
  TZipWriter();
  ~TZipWriter();
  TZipWriter(const TZipWriter&) = delete;
  TZipWriter& operator=(const TZipWriter&) = delete;

  // Adds an entry after the ones added before; the bytes are copied. Raises EZipException
  // for an empty name or a name already present.
  void Add(std::string_view AName, std::span<const uint8_t> AData);
  void Add(std::string_view AName, std::string_view AText);
  // The finished archive; the writer is empty afterwards. Raises EZipException when libzip fails.
  TBytes Finish();

 private:
  struct TEntry {
    std::string Name;
    TBytes Data;
  };
  std::vector<TEntry> FEntries;
};

// Reader over an archive held in memory (the bytes are borrowed: they must outlive the reader).
class TZipFile {
 public:
  // Entries larger than this when unpacked are refused: a small archive can claim gigabytes.
  static constexpr uint64_t kDefaultMaxEntrySize = 512ull * 1024 * 1024;

  // Raises EZipException when the bytes are no ZIP archive.
  explicit TZipFile(std::span<const uint8_t> AData);
  ~TZipFile();
  TZipFile(const TZipFile&) = delete;
  TZipFile& operator=(const TZipFile&) = delete;

  int32_t Count() const;
  std::string FileName(int32_t AIndex) const;
  // The index of the entry named exactly AName (case-sensitive), -1 when there is none.
  int32_t IndexOf(std::string_view AName) const;
  // The unpacked bytes of an entry; raises EZipException for a bad index, a damaged entry or
  // one larger than AMaxSize.
  TBytes Read(int32_t AIndex, uint64_t AMaxSize = kDefaultMaxEntrySize) const;
  // The bytes of the entry named AName; empty bytes when there is no such entry.
  TBytes Read(std::string_view AName, uint64_t AMaxSize = kDefaultMaxEntrySize) const;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};
