// The catalogue of installed fonts: one entry per face of every TrueType, OpenType
// and collection file in the platform's font folders, scanned once, lazily.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct TpdfFontFace {
  std::string Family;        // typographic family (name ID 16), else name ID 1
  std::string LegacyFamily;  // name ID 1
  bool Bold = false;
  bool Italic = false;
  std::string FileName;  // full path
  int32_t Index = 0;     // face in a collection, 0 for a plain file
  std::string PostScriptName;
};

// Scans its folders on the first Find, FindWithFallback, Families or Faces call and
// never again; callers arriving during the scan wait for it. Read-only afterwards but for a
// memo of answers under its own lock, so lookups may run on several threads at once.
class TpdfSystemFonts {
 public:
  // The platform's font folders, with the scan kept in the user's cache folder.
  TpdfSystemFonts();
  // Other folders (tests, benchmarks); with ACacheFile the scan is kept in that file.
  explicit TpdfSystemFonts(std::vector<std::string> AFolders, std::string ACacheFile = {});
  ~TpdfSystemFonts();

  // The best face of a family (also by PostScript or legacy family name, or through
  // the platform's alias table); false when there is none.
  bool Find(std::string_view AFamily, bool ABold, bool AItalic, TpdfFontFace& AFace) const;
  // Find, then substitutes by kind (serif, monospaced, symbol, dingbats, sans), then
  // the first face of all; false only for an empty catalogue.
  bool FindWithFallback(std::string_view AFamily, bool ABold, bool AItalic, TpdfFontFace& AFace) const;
  // Distinct families, sorted without regard to case.
  std::vector<std::string> Families() const;
  const std::vector<TpdfFontFace>& Faces() const;

 private:
  void EnsureScanned() const;
  // The index of the best face, -1 for none.
  int32_t FindExact(std::string_view AFamily, bool ABold, bool AItalic) const;

  bool ReadCache() const;
  void WriteCache(const std::vector<std::string>& ADirs) const;

  std::vector<std::string> FFolders;
  std::string FCacheFile;
  mutable std::vector<TpdfFontFace> FFaces;
  mutable std::once_flag FScanOnce;
  mutable bool FScanned = false;
  // Answers of Find by family and style: the documents of a batch ask for the same few
  // families again and again, and each answer is a pass over every face.
  mutable std::mutex FFoundLock;
  mutable std::unordered_map<std::string, int32_t> FFound;
};

// The file that keeps the scan of the platform's folders: "zefPDF/Schriften.cache" in
// $XDG_CACHE_HOME (when absolute) or ~/.cache; empty without either.
std::string PdfFontCacheFile();

// The process-wide catalogue, created on first use.
TpdfSystemFonts& PdfSystemFonts();
