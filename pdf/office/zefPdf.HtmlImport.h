// HTML files to PDF pages: the file's bytes to text, a forgiving single-pass reader (a
// stack of styles instead of a DOM, a few inline CSS properties) into a flow document, and
// typesetting into new pages.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pdf/office/zefPdf.Flow.h"
#include "platform/rtl/zefRtl.SysUtils.h"

class TpdfDocument;

// The text of an HTML file: UTF-8 after a BOM, UTF-16 LE after its BOM, else code page 1252
// when the first 2048 bytes name "iso-8859-1", "windows-1252" or "latin1" after "charset=",
// else UTF-8 (ill-formed bytes become U+FFFD).
std::string PdfDecodeHtml(const TBytes& Data);

// The flow document of the HTML text; ABase is the folder (with a trailing "/") that
// local pictures must lie in, empty for none. The caller owns the result.
std::unique_ptr<TpdfFlowDocument> PdfHtmlToFlow(const std::string& AText, const std::string& ABase);

// Converts the HTML text into new pages appended to ADoc, with its title as the document
// title. Font lookup and document errors pass on.
void PdfImportHtml(TpdfDocument& ADoc, const std::string& AText, const std::string& ABase);

struct THtmlToken {
  int32_t Kind = 0;  // 0 text, 1 tag
  bool IsEnd = false;
  bool SelfClosing = false;
  std::string Name;  // lower case
  std::map<std::string, std::string> Attrs;  // lower-case names; values with references decoded
  std::string Text;  // text tokens: references decoded; empty for comments and declarations
};

class THtmlReader {
 public:
  THtmlReader(std::string ASrc, std::string ABase);
  ~THtmlReader();
  THtmlReader(const THtmlReader&) = delete;
  THtmlReader& operator=(const THtmlReader&) = delete;

  // The flow document of the whole text; once per reader.
  std::unique_ptr<TpdfFlowDocument> Read();
  // The next token from FPos; false at the end.
  bool NextToken(THtmlToken& Token);

  // The 63 named references of the import's table, then the XML ones and numeric ones.
  static std::string DecodeEntities(std::string_view AText);
  // R, G, B in 0..1; empty when the text is no colour.
  static std::vector<double> ParseColor(std::string_view AText);
  // Points; ABase when the text is no length.
  static double ParseLength(std::string_view AText, double ABase);

 private:
  struct TListState {
    bool Ordered = false;
    int64_t Counter = 0;
  };
  struct TRowRef {
    TpdfFlowBlock* Table;  // a table of FFlow
    size_t Row;            // index into its rows (the row list grows, so no pointer)
  };

  void HandleText(const std::string& AText);
  void OpenElement(const THtmlToken& T);
  void CloseElement(const THtmlToken& T);
  TpdfFlowAlign CurrentAlign() const;
  void FinishBlock();
  TpdfFlowBlock* NewBlock(double ABefore, double AAfter);
  TpdfFlowBlock* EnsureBlock();
  void ApplyInlineStyle(const std::string& AValue, TpdfFlowStyle& S, std::vector<double>& ABackground,
                        int32_t& AAlign);
  TBytes LoadImageBytes(const std::string& ASrc) const;
  void Image(const THtmlToken& T);

  std::string FSrc;
  size_t FPos = 0;
  std::string FBase;
  std::unique_ptr<TpdfFlowDocument> FFlow;
  std::vector<TpdfFlowStyle> FStyles;
  TpdfFlowStyle FStyle;
  TpdfFlowBlock* FBlock = nullptr;          // the open paragraph, in *FTargets
  std::vector<TpdfFlowBlockList*> FBlocks;  // targets saved by open cells
  TpdfFlowBlockList* FTargets = nullptr;    // FFlow's blocks or an open cell's
  std::vector<TListState> FLists;
  std::vector<TpdfFlowAlign> FAlign;
  int32_t FPre = 0;
  double FIndent = 0;
  std::vector<TpdfFlowBlock*> FTable;
  std::vector<TRowRef> FRow;
  int32_t FSkip = 0;
};
