// Text extraction: positioned characters of a page, the assembled page text and searches.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "pdf/core/zefPdf.Types.h"

class TpdfDocument;
class TpdfPage;
class TpdfFontCache;
namespace zef::pdf::detail {
class TCharList;
// The lower case of one UTF-16 unit that searches without regard to case compare.
char16_t PdfSearchLower(char16_t c);
}

struct TpdfQuad {
  TpdfPoint P1, P2, P3, P4;  // lower start, lower end, upper end, upper start
  static TpdfQuad FromRect(const TpdfRect& R);
  TpdfRect Bounds() const;
};

struct TpdfTextChar {
  std::string Text;  // UTF-8; several code points for ligatures and ActualText
  TpdfQuad Quad;
  TpdfPoint Origin;
  TpdfPoint Advance;
  double FontSize = 0;
  std::string FontName;
  bool Synthetic = false;
  int32_t MCID = -1;
  int32_t MCOwner = 0;
  bool Artifact = false;
  int32_t OpIndex = -1;
};

struct TpdfTextMatch {
  int32_t Start = 0;   // UTF-16 position in the page text
  int32_t Length = 0;  // UTF-16 units
  std::vector<TpdfQuad> Quads;
};

// The characters of a page and the text assembled from them; positions count UTF-16 units.
class TpdfPageText {
 public:
  TpdfPageText() = default;
  static std::unique_ptr<TpdfPageText> FromChars(std::span<const TpdfTextChar> AChars);
  const std::vector<TpdfTextChar>& Chars() const { return FChars; }
  const std::u16string& Text() const { return FText; }
  // Per UTF-16 unit of Text: the index in Chars, -1 for an inserted space or line feed.
  const std::vector<int32_t>& CharIndex() const { return FCharIndex; }
  std::vector<TpdfTextMatch> Find(std::u16string_view ASearch, bool ACaseSensitive) const;
  std::vector<TpdfTextMatch> Find(std::string_view ASearchUtf8, bool ACaseSensitive) const;
  std::vector<TpdfQuad> QuadsFor(int32_t AStart, int32_t ALength) const;
  int32_t CharAt(const TpdfPoint& P) const;
  // UTF-8 text of the characters whose box centre lies in R.
  std::string TextInRect(const TpdfRect& R) const;

 private:
  friend class TpdfTextExtractor;
  void BuildText();
  // The page text of the characters; AIndex (may be nullptr) receives the char index per unit.
  static void Assemble(std::span<const TpdfTextChar> AChars, std::u16string& AText, std::vector<int32_t>* AIndex);
  std::vector<TpdfTextChar> FChars;
  std::u16string FText;
  std::vector<int32_t> FCharIndex;
};

// What the text of one page and of one document may grow to. The content budget bounds the
// operators, but one operator shows a whole string: a form of 22,800 lines drawn 10,000 times
// stayed within it and still made 6 GB of characters. Past a limit the text is cut, a warning
// says so, and the run goes on with the next page.
struct TpdfTextLimits {
  static constexpr int64_t kMaxPageGlyphs = 500000;              // characters of one page
  static constexpr int64_t kMaxPageTextBytes = int64_t{8} << 20;  // UTF-8 bytes of one page
  static constexpr int64_t kMaxDocumentGlyphs = 50000000;
  static constexpr int64_t kMaxDocumentTextBytes = int64_t{256} << 20;
};

class TpdfTextExtractor {
 public:
  // With AFonts nullptr the extractor makes and owns a font cache of the document.
  TpdfTextExtractor(TpdfDocument* ADocument, TpdfFontCache* AFonts = nullptr);
  ~TpdfTextExtractor();
  TpdfTextExtractor(const TpdfTextExtractor&) = delete;
  TpdfTextExtractor& operator=(const TpdfTextExtractor&) = delete;
  // Errors of the document layer propagate.
  std::unique_ptr<TpdfPageText> Extract(TpdfPage* APage);
  // UTF-8 text of the page.
  std::string PageText(TpdfPage* APage);
  // Done with the page: the memory of its content streams and of the images and forms of
  // its resources goes back to the document, and an own font cache that grew past its
  // bound starts afresh. Long documents stay flat in memory this way; a stream that comes
  // back on a later page (a letterhead) is shared and stays loaded from then on.
  void ReleasePage(TpdfPage* APage);
  // German warnings of the pages extracted so far (text cut at a limit), each once.
  const std::vector<std::string>& Warnings() const { return FWarnings; }
  // Characters and UTF-8 bytes extracted so far; past the document's limits pages give no text.
  int64_t Glyphs() const { return FGlyphs; }
  int64_t TextBytes() const { return FTextBytes; }

 private:
  void Walk(TpdfPage* APage, zef::pdf::detail::TCharList* AOut);
  std::vector<std::string> FWarnings;
  int64_t FGlyphs = 0, FTextBytes = 0;
  bool FDocumentFull = false;
  TpdfDocument* FDocument;  // outlives the extractor
  TpdfFontCache* FFonts;
  std::unique_ptr<TpdfFontCache> FOwnedFonts;
  std::unique_ptr<zef::pdf::detail::TCharList> FScratch;  // reused by PageText
  std::u16string FScratchText;
  std::unordered_set<int32_t> FReleased;  // streams given back once by ReleasePage
};

// UTF-8 text of all pages, a form feed between pages.
std::string PdfDocumentText(TpdfDocument* ADocument);
// The same in pieces (page texts and the form feeds between them), handed to ASink in order
// as the pages are read; per-page state is released as extraction moves on.
// AWarnings (may be nullptr) receives the extractor's warnings.
void PdfDocumentText(TpdfDocument* ADocument, const std::function<void(std::string_view)>& ASink,
                     std::vector<std::string>* AWarnings = nullptr);
