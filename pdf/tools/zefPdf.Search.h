// Full-text search: accent and case folding, the folder index file, and the search of one
// document or a list of files with snippets and page positions.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "pdf/text/zefPdf.Text.h"

class TpdfDocument;

// The search form of one UTF-16 code unit: only lower-case letters of the fold tables change
// (to one or two units); everything else comes back unchanged.
std::u16string PdfFoldChar(char16_t C);
// Lower-cases (unless ACaseSensitive) and then folds accents (when AIgnoreAccents).
std::u16string PdfFoldText(std::u16string_view AText, bool ACaseSensitive, bool AIgnoreAccents);
// Letters, decimal digits and the underscore.
bool PdfIsWordChar(char16_t C);
// The folded words of at least two code units, in text order, duplicates kept.
std::vector<std::u16string> PdfSplitWords(std::u16string_view AText);

// Called before each file; setting ACancel ends the run.
using TpdfSearchProgress =
    std::function<void(const std::string& AFileName, int32_t AIndex, int32_t ACount, bool& ACancel)>;

struct TpdfIndexEntry {
  std::string FileName;        // full path
  std::vector<int32_t> Pages;  // zero-based, ascending
};

// The word index of a folder tree of PDF files, kept in the folder as ".zefpdf-index".
class TpdfSearchIndex {
 public:
  explicit TpdfSearchIndex(std::string AFolder);
  ~TpdfSearchIndex();
  TpdfSearchIndex(const TpdfSearchIndex&) = delete;
  TpdfSearchIndex& operator=(const TpdfSearchIndex&) = delete;

  // Reads new and changed files, forgets vanished ones; returns the number of files read anew.
  int32_t Update(const TpdfSearchProgress& AProgress = nullptr);
  // Files and pages holding, for every query word, a word that begins with it.
  std::vector<TpdfIndexEntry> Search(std::string_view AQuery) const;
  void SaveToFile(const std::string& AFileName) const;
  // Raises EpdfError "Kein zefPDF-Index." for a file without the header.
  void LoadFromFile(const std::string& AFileName);
  int32_t FileCount() const;
  int32_t WordCount() const { return static_cast<int32_t>(FWords.size()); }
  const std::string& Folder() const { return FFolder; }
  static std::string DefaultFileName(const std::string& AFolder);

  // A posting is the file index shifted left by this many bits, or the page index.
  static constexpr int kPageBits = 20;

 private:
  void Clear();
  void IndexDocument(int32_t AFileIndex, TpdfDocument* ADocument);
  // Deletes every posting of these files; the words stay.
  void RemoveFiles(const std::unordered_set<int32_t>& AFileIndices);

  std::string FFolder;
  std::vector<std::string> FFiles;   // relative to the folder; empty for a vanished file
  std::vector<std::string> FStamps;  // parallel to FFiles
  std::unordered_map<std::string, std::vector<int64_t>> FWords;  // folded word (UTF-8)
};

// The file itself when APath names a file; else every "*.pdf" of the folder (any letter case
// of the extension), with subfolders when ARecursive, sorted by path. Links to folders are not
// followed.
std::vector<std::string> PdfFindPdfFiles(const std::string& APath, bool ARecursive);
// Last write time in UTC as "yyyymmddhhnnss", "|", and the size in bytes.
std::string PdfFileStamp(const std::string& AFileName);

struct TpdfSearchOptions {
  bool WholeWords = false;
  bool CaseSensitive = false;
  bool IgnoreAccents = true;
  bool Comments = true;
  bool Bookmarks = true;
  bool Attachments = true;
  bool Properties = true;
  int32_t MaxHits = 1000;  // page-text hits of one document; 0 or less: no limit
  static TpdfSearchOptions Default() { return {}; }
};

enum TpdfSearchSource : uint8_t { ssText = 0, ssComment, ssBookmark, ssAttachment, ssProperty };

struct TpdfSearchHit {
  std::string FileName;
  int32_t PageIndex = -1;
  TpdfSearchSource Source = ssText;
  std::string Context;           // UTF-8 snippet around the occurrence
  std::vector<TpdfQuad> Quads;   // page positions, for text hits only
};

// A match in UTF-16 code units of the unfolded text.
struct TpdfSearchMatch {
  int32_t Start = 0;
  int32_t Length = 0;
};

// Folds one source unit at a time; AMap gives, per folded unit, its source position.
std::u16string PdfFoldTextMapped(std::u16string_view AText, const TpdfSearchOptions& AOptions,
                                 std::vector<int32_t>& AMap);
std::vector<TpdfSearchMatch> PdfFindMatches(std::u16string_view AText, std::u16string_view AQuery,
                                            const TpdfSearchOptions& AOptions);
// 40 units of context on each side, line breaks as spaces, "…" where the text goes on.
std::u16string PdfMakeSnippet(std::u16string_view AText, int32_t AStart, int32_t ALength);

// Page text, then comments, bookmarks, attachments and document properties as the options ask.
// A page whose text cannot be read is passed over.
std::vector<TpdfSearchHit> PdfSearchDocument(TpdfDocument* ADocument, std::string_view AQuery,
                                             const TpdfSearchOptions& AOptions,
                                             const std::string& AFileName);
// Each file in turn; a file that cannot be opened or searched goes to AErrors.
std::vector<TpdfSearchHit> PdfSearchFiles(const std::vector<std::string>& AFiles, std::string_view AQuery,
                                          const TpdfSearchOptions& AOptions,
                                          const TpdfSearchProgress& AProgress,
                                          std::vector<std::string>& AErrors);
