// Content signatures of layout runs, text tokens, table cells and paint items: compact texts that
// change with every field that influences measuring or painting and stay put otherwise. They key
// the cell measurement caches and tell which paint items changed between two builds. Most are
// reduced to a 64-bit hash (16 lower-case hex digits); lengths enter as Round(x * 100), ties to
// even, so sub-hundredth jitter keeps a key.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "htmlviewer/layout/uHtmlViewerLayoutModel.h"
#include "htmlviewer/scene/uHtmlViewerSceneModel.h"
#include "htmlviewer/textlayout/uHtmlViewerTextModel.h"

struct THtmlTableModel;

// What a cell signature needs to know of the viewer around it: the embedded style text of the
// nested layout under way and the image generations. Installed per thread for the duration of a
// build (THtmlContentSignatureHostScope); without one the styles are empty and the image
// generations are the current viewport's or the process's.
class IHtmlContentSignatureHost {
 public:
  virtual ~IHtmlContentSignatureHost() = default;
  // MD5 hex of the current nested layout's embedded style text.
  virtual std::string EmbeddedStyleDigest() = 0;
  virtual bool HasIntrinsicImageElements(const std::u16string& AHtml) = 0;
  // The host viewport's image generation for nested HTML (0 when it holds no replaced elements).
  virtual int64_t NestedHtmlImageGeneration(const std::u16string& AHtml) = 0;
  virtual int64_t CurrentImageGeneration() = 0;
};

// Makes a host current on this thread until the scope ends (scopes nest).
class THtmlContentSignatureHostScope {
 public:
  explicit THtmlContentSignatureHostScope(IHtmlContentSignatureHost* AHost);
  ~THtmlContentSignatureHostScope();
  THtmlContentSignatureHostScope(const THtmlContentSignatureHostScope&) = delete;
  THtmlContentSignatureHostScope& operator=(const THtmlContentSignatureHostScope&) = delete;

 private:
  IHtmlContentSignatureHost* FPrevious;
};

// The host installed on this thread, or null.
IHtmlContentSignatureHost* CurrentContentSignatureHost();
// The host's image generation; without a host the current viewport's or the process's.
int64_t CurrentSignatureImageGeneration();

// Image, picture, svg, canvas or video markup, a background attribute or any url( (A-Z folded).
bool HtmlHasImageMarkers(const std::u16string& AHtml);
bool CellReferencesImages(const THtmlLayoutCell& ACell);

// Round(x * 100) with ties to even, as decimal text; non-finite values give 0.
std::string FormatScaledSingle(float AValue);
// Empty for an empty list, else every value scaled and joined by ",".
std::string FormatScaledSingleList(const std::vector<float>& AValues);
// The 64-bit hash of the text's UTF-16 code units as 16 lower-case hex digits.
std::string HashContentText(const std::u16string& AText);
// The digest a signature text is reduced to (the 64-bit hash of its bytes, 16 hex digits).
std::string DigestSignatureText(const std::string& AText);

// Not digested: it is embedded in the cell signature's digest straight away.
std::string BuildLayoutRunSignature(const THtmlLayoutRun& ARun);
std::string BuildTextTokenSignature(const THtmlTextLayoutToken& AToken);
std::string BuildCellContentSignature(const THtmlLayoutCell& ACell, const std::u16string& AExtraText);
// While it lives, the content signatures of the rows' cells are built once and then answered from
// a memo, on whichever thread asks (the rows must stay unchanged meanwhile). Scopes nest.
class THtmlCellSignatureMemoScope {
 public:
  explicit THtmlCellSignatureMemoScope(std::span<const THtmlLayoutBlock> ARows);
  // The cells a table model holds (its copies of the rows' cells).
  explicit THtmlCellSignatureMemoScope(const THtmlTableModel& AModel);
  // Rows copied verbatim from ASources (same shape), or a model built from AModelRows: while a
  // source cell is held, its copy's fields are digested once for both. Copies and sources must
  // stay as copied while the scope lives.
  THtmlCellSignatureMemoScope(std::span<const THtmlLayoutBlock> ARows, std::span<const THtmlLayoutBlock> ASources);
  THtmlCellSignatureMemoScope(const THtmlTableModel& AModel, std::span<const THtmlLayoutBlock> AModelRows);
  ~THtmlCellSignatureMemoScope();
  THtmlCellSignatureMemoScope(const THtmlCellSignatureMemoScope&) = delete;
  THtmlCellSignatureMemoScope& operator=(const THtmlCellSignatureMemoScope&) = delete;

 private:
  std::vector<const THtmlLayoutCell*> FOwned;
};
// How many cell content signatures were built from their fields (not answered by a memo).
int64_t CellContentSignaturesBuilt();
// Hands the digests of the held source cells to the model built from verbatim copies of them.
void CarryCellFieldsDigests(const THtmlTableModel& AModel, std::span<const THtmlLayoutBlock> AModelRows);
// How many times a cell's fields after the text were written out and digested.
int64_t CellContentFieldPasses();
// The content signature plus links, direction, positioning, flow, effects, clip and background.
std::string BuildCellMeasureSignature(const THtmlLayoutCell& ACell, const std::u16string& AExtraText);
// "none", or the seven integers of the token joined by ":".
std::string FormatTextBreakToken(bool AHasToken, const THtmlTextLayoutBreakToken& AToken);
// Equal signatures mean equal content; position and decoration may still differ.
std::string BuildPaintItemSignature(const THtmlPaintItem& AItem);
// The same from the item's token signatures already built (BuildTextTokenSignature of each token,
// in order), so that a caller that needs both builds each once.
std::string BuildPaintItemSignature(const THtmlPaintItem& AItem, const std::vector<std::string>& ATokenSignatures);
// Keys the laid-out paragraphs of a cell at one width.
std::string BuildCellParagraphsCacheKey(const THtmlLayoutCell& ACell, float AWidth);
