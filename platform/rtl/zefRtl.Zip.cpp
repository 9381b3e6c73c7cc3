/*
 * Builds ZIP archives in memory and reads them back through libzip. Writing first gathers copies
 * of the entries; libzip is not touched until Finish, which moves them out, writes them into a
 * memory source and reads that source back as bytes. Reading opens the archive once in the
 * constructor, and the other methods query that one handle by index; a lookup by name first turns
 * the name into an index. Failures leave as EZipException, after the libzip objects in use were
 * released.
 */
#include "platform/rtl/zefRtl.Zip.h"

#include <zip.h>

#include <unordered_set>

namespace {

// 1980-01-01 00:00, the first DOS date: every entry carries it, whatever the clock and the
// time zone say, so that the same parts always give the same archive.
constexpr zip_uint16_t kDosTime = 0;
// DOS dates pack the years since 1980 from bit 9, the month from bit 5 and the day from bit 0: 0 |
// 32 | 1 = 33.
constexpr zip_uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;

// The end record of an archive without entries (libzip writes nothing for one).
constexpr uint8_t kEmptyArchive[22] = {0x50, 0x4B, 0x05, 0x06};

// Takes AError over when given: its text is copied before zip_error_fini, which may free the
// storage behind it.
[[noreturn]] void RaiseZip(const std::string& AWhat, zip_error_t* AError) {
  std::string msg = "ZIP: " + AWhat;
  if (AError) {
    msg += ": ";
    msg += zip_error_strerror(AError);
    zip_error_fini(AError);
  }
  throw EZipException(msg);
}

}  // namespace

// ---- writer ---------------------------------------------------------------------------------

TZipWriter::TZipWriter() = default;
TZipWriter::~TZipWriter() = default;

void TZipWriter::Add(std::string_view AName, std::span<const uint8_t> AData) {
  // libzip takes names as C strings, so a name with a zero byte inside would be cut there.
  if (AName.empty() || AName.find('\0') != std::string_view::npos) throw EZipException("ZIP: ungültiger Eintragsname");
  FEntries.push_back({std::string(AName), TBytes(AData.begin(), AData.end())});
}

void TZipWriter::Add(std::string_view AName, std::string_view AText) {
  Add(AName, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(AText.data()), AText.size()));
}

TBytes TZipWriter::Finish() {
  // Moved out first, so the writer is empty even when a later step throws. The views in names
  // point into this vector, which must not change while they are in use.
  std::vector<TEntry> entries = std::move(FEntries);
  FEntries.clear();
  if (entries.empty()) return TBytes(std::begin(kEmptyArchive), std::end(kEmptyArchive));
  std::unordered_set<std::string_view> names;
  for (const TEntry& e : entries)
    if (!names.insert(e.Name).second) throw EZipException("ZIP: doppelter Eintrag " + e.Name);

  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &err);
  if (!src) RaiseZip("Speicher", &err);
  // On success the archive takes src over; after a failure it is still ours to free.
  zip_t* za = zip_open_from_source(src, ZIP_TRUNCATE, &err);
  if (!za) {
    zip_source_free(src);
    RaiseZip("Archiv anlegen", &err);
  }
  // The archive lives in src; keep it past zip_close, which would free it otherwise.
  zip_source_keep(src);
  // Copies the message before zip_discard frees za, then drops the extra reference to src. It
  // throws, so code after a call may rely on success.
  auto fail = [&](const std::string& what) {
    std::string msg = what + ": " + zip_strerror(za);
    zip_discard(za);
    zip_source_free(src);
    throw EZipException("ZIP: " + msg);
  };
  for (const TEntry& e : entries) {
    // The entry bytes stay in `entries` until zip_close has read them.
    zip_source_t* s = zip_source_buffer(za, e.Data.empty() ? nullptr : e.Data.data(), e.Data.size(), 0);
    if (!s) fail(e.Name);
    // On success the archive owns s; on failure it has to be freed here.
    const zip_int64_t idx = zip_file_add(za, e.Name.c_str(), s, ZIP_FL_ENC_UTF_8);
    if (idx < 0) {
      zip_source_free(s);
      fail(e.Name);
    }
    const auto i = static_cast<zip_uint64_t>(idx);
    if (zip_set_file_compression(za, i, ZIP_CM_DEFLATE, 0) < 0 || zip_file_set_dostime(za, i, kDosTime, kDosDate, 0) < 0)
      fail(e.Name);
  }
  // Compression and writing happen here. A failed zip_close leaves za open, so fail can still
  // discard it; after success za is gone and src alone is left to release.
  if (zip_close(za) < 0) fail("Schreiben");

  TBytes out;
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_source_open(src) < 0) {
    zip_source_free(src);
    RaiseZip("Lesen", nullptr);
  }
  if (zip_source_stat(src, &st) < 0 || !(st.valid & ZIP_STAT_SIZE)) {
    zip_source_close(src);
    zip_source_free(src);
    RaiseZip("Lesen", nullptr);
  }
  out.resize(st.size);
  const zip_int64_t n = zip_source_read(src, out.data(), out.size());
  zip_source_close(src);
  zip_source_free(src);
  if (n < 0 || static_cast<zip_uint64_t>(n) != st.size) RaiseZip("Lesen", nullptr);
  return out;
}

// ---- reader ---------------------------------------------------------------------------------

struct TZipFile::TImpl {
  zip_t* Zip = nullptr;
  ~TImpl() {
    if (Zip) zip_discard(Zip);
  }
};

TZipFile::TZipFile(std::span<const uint8_t> AData) : FImpl(std::make_unique<TImpl>()) {
  // libzip takes empty input for an empty archive; nothing shorter than the end record is one.
  if (AData.size() < sizeof kEmptyArchive) throw EZipException("ZIP: kein gültiges Archiv");
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(AData.empty() ? nullptr : AData.data(), AData.size(), 0, &err);
  if (!src) RaiseZip("Speicher", &err);
  // The handle owns src once this succeeds, so zip_discard in ~TImpl releases both and writes
  // nothing.
  FImpl->Zip = zip_open_from_source(src, ZIP_RDONLY, &err);
  if (!FImpl->Zip) {
    zip_source_free(src);
    RaiseZip("kein gültiges Archiv", &err);
  }
}

TZipFile::~TZipFile() = default;

int32_t TZipFile::Count() const {
  const zip_int64_t n = zip_get_num_entries(FImpl->Zip, 0);
  return n < 0 ? 0 : static_cast<int32_t>(std::min<zip_int64_t>(n, INT32_MAX));
}

std::string TZipFile::FileName(int32_t AIndex) const {
  // The sign is tested before the cast, which would turn -1 into a huge index.
  const char* name = AIndex < 0 ? nullptr : zip_get_name(FImpl->Zip, static_cast<zip_uint64_t>(AIndex), 0);
  if (!name) throw EZipException("ZIP: kein Eintrag " + std::to_string(AIndex));
  return name;
}

int32_t TZipFile::IndexOf(std::string_view AName) const {
  if (AName.find('\0') != std::string_view::npos) return -1;
  const zip_int64_t i = zip_name_locate(FImpl->Zip, std::string(AName).c_str(), 0);
  return i < 0 || i > INT32_MAX ? -1 : static_cast<int32_t>(i);
}

TBytes TZipFile::Read(int32_t AIndex, uint64_t AMaxSize) const {
  if (AIndex < 0 || AIndex >= Count()) throw EZipException("ZIP: kein Eintrag " + std::to_string(AIndex));
  const auto i = static_cast<zip_uint64_t>(AIndex);
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(FImpl->Zip, i, 0, &st) < 0) RaiseZip(zip_strerror(FImpl->Zip), nullptr);
  if ((st.valid & ZIP_STAT_SIZE) && st.size > AMaxSize) throw EZipException("ZIP: Eintrag zu groß");
  zip_file_t* f = zip_fopen_index(FImpl->Zip, i, 0);
  if (!f) RaiseZip(zip_strerror(FImpl->Zip), nullptr);
  TBytes out;
  out.reserve(static_cast<size_t>(std::min<uint64_t>((st.valid & ZIP_STAT_SIZE) ? st.size : 0, AMaxSize)));
  uint8_t buf[65536];
  // The declared size may lie: stop at the limit whatever the header said.
  for (;;) {
    const zip_int64_t n = zip_fread(f, buf, sizeof buf);
    if (n < 0) {
      std::string msg = zip_file_strerror(f);
      zip_fclose(f);
      throw EZipException("ZIP: " + msg);
    }
    if (n == 0) break;
    // Checked before the bytes are appended, so out never grows past AMaxSize. With a limit of
    // 100000, chunks of 65536 and 34464 bytes just fit; one more byte raises.
    if (out.size() + static_cast<uint64_t>(n) > AMaxSize) {
      zip_fclose(f);
      throw EZipException("ZIP: Eintrag zu groß");
    }
    out.insert(out.end(), buf, buf + n);
  }
  zip_fclose(f);
  return out;
}

// A missing entry and an empty one look the same here; IndexOf tells them apart.
TBytes TZipFile::Read(std::string_view AName, uint64_t AMaxSize) const {
  const int32_t i = IndexOf(AName);
  return i < 0 ? TBytes() : Read(i, AMaxSize);
}
